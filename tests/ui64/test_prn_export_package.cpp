// The settings export package: its names (checked against the worked
// example of 2026-12-12 21:10:59), its files, the failure that cleans up,
// the list limit, and a removal that stays inside the package folder.

#include <string>

#include "plat_test.h"
#include "ui_fixture.h"

namespace {

// The names of the package come from this path: its base name "mine" ends the folder name, and the
// list file is mine.lst beside it.
const WCHAR kX[] = u"C:\\Docs\\mine.rst";

// Freezes the clock for each test, because the folder and file names of a package are built from
// the current time and could not be predicted otherwise.
class PrnExportPackage : public UiPrinterTest {
protected:
    void SetUp() override {
        UiPrinterTest::SetUp();
        SYSTEMTIME t = {};
        t.wYear = 2026;
        t.wMonth = 12;
        t.wDay = 12;
        t.wHour = 21;
        t.wMinute = 10;
        t.wSecond = 59;
        PlatSetSystemTime(&t);  // the machine's time zone is UTC
        CreateDirectoryW(u"C:\\Docs", nullptr);
    }
    void TearDown() override {
        // The clock is released before the base class tears down, the reverse of the order in
        // SetUp.
        PlatSetSystemTime(nullptr);
        UiPrinterTest::TearDown();
    }
    // The settings INI's lists: presets and quality sets with their files,
    // the ten user sizes and the stamps (all but `missingStamp`).
    void Lists(int presets, int qualities, int stamps, int missingStamp = -1) const {
        // Everything is collected in one string and written at the end. Each preset and quality
        // file holds its own index, so a test can tell from the content which source a packaged
        // file came from.
        std::string ini = "[P1]\r\nCount=" + std::to_string(presets) + "\r\nQualityCount=" + std::to_string(qualities) +
                          "\r\nStampCount=" + std::to_string(stamps) + "\r\n";
        for (int i = 0; i < presets; ++i) {
            ini += "PresetList" + std::to_string(i) + "=C:\\_quma\\p" + std::to_string(i) + ".rst\r\n";
            ini += "PresetList" + std::to_string(i) + "Name=Preset " + std::to_string(i) + "\r\n";
            WriteHostFile("C/_quma/p" + std::to_string(i) + ".rst", "[P1]\r\nqdmCopies=" + std::to_string(i) + "\r\n");
        }
        for (int i = 0; i < qualities; ++i) {
            ini += "QualityList" + std::to_string(i) + "=C:\\_quma\\q" + std::to_string(i) + ".rsr\r\n";
            ini += "QualityList" + std::to_string(i) + "Name=Quality " + std::to_string(i) + "\r\n";
            WriteHostFile("C/_quma/q" + std::to_string(i) + ".rsr", "[P1]\r\nq=" + std::to_string(i) + "\r\n");
        }
        for (int i = 0; i < 10; ++i) ini += "[FreeSize" + std::to_string(i) + "us]\r\nw=1\r\n";
        // StampCount still includes the stamp left out here, so the settings promise a section
        // that does not exist. That is the failure the clean-up test needs.
        for (int i = 0; i < stamps; ++i)
            if (i != missingStamp) ini += "[Stamp" + std::to_string(i) + "us]\r\nt=1\r\n";
        WriteHostFile("C/_quma/QM52T417.ini", ini);
    }
    // The folder name is the frozen time as year, month, day, hour, minute and second,
    // 20261212211059, followed by the base name of kX.
    static std::string Folder() { return "C/_quma/quma/20261212211059mine/"; }
};

TEST(PrnPackageNames, WorkedExampleAndCarries) {
    SYSTEMTIME t = {};
    t.wYear = 2026;
    t.wMonth = 12;
    t.wDay = 12;
    t.wHour = 21;
    t.wMinute = 10;
    t.wSecond = 59;
    // This count is not Unix time, which would be 1797109859 for the same moment, 385 days less. A
    // standard conversion therefore cannot replace the function.
    EXPECT_EQ(PrnPackageTimeCount(&t), 1830373859u);
    // Six digits and the terminator.
    WCHAR digits[7];
    // The digits U, 9, R, 9, I, B stand for 30, 9, 27, 9, 18 and 11. In base 36 they give
    // 1813985280 + 15116544 + 1259712 + 11664 + 648 + 11 = 1830373859.
    PrnFormatBase36Count(1830373859u, digits);
    EXPECT_EQ(std::u16string(digits), u"U9R9IB");
    // The cases cover a plain step, a carry over two digits, the change from 9 to A, and the wrap
    // from the highest name to the lowest. Each is also stepped back to its start.
    const struct {
        const char16_t* from;
        const char16_t* next;
    } cases[] = {{u"U9R9IB", u"U9R9IC"}, {u"0000ZZ", u"000100"}, {u"000009", u"00000A"}, {u"ZZZZZZ", u"000000"}};
    for (const auto& c : cases) {
        WCHAR d[7];
        lstrcpyW(d, c.from);
        PrnNextPackageName(d);
        EXPECT_EQ(std::u16string(d), c.next);
        PrnPreviousPackageName(d);
        EXPECT_EQ(std::u16string(d), c.from);
    }
}

TEST_F(PrnExportPackage, TwelvePresetsAndTwoQualitySets) {
    Lists(12, 2, 3);
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    ASSERT_TRUE(PrnSaveWithPackage(printer_, kX, ctx));
    EXPECT_TRUE(HostExists(Folder() + "QU9R9IB1.rsb"));
    // The last character is the preset's index as a base 36 digit, so twelve presets run from 0 to
    // B. The quality sets start again at 0 under the next name, U9R9IC.
    const std::string presetChars = "0123456789AB";
    for (char c : presetChars) {
        SCOPED_TRACE(c);
        EXPECT_TRUE(HostExists(Folder() + "QU9R9IB" + c + ".rsd"));
    }
    EXPECT_TRUE(HostExists(Folder() + "QU9R9IC0.rsq"));
    EXPECT_TRUE(HostExists(Folder() + "QU9R9IC1.rsq"));
    const WCHAR list[] = u"C:\\Docs\\mine.lst";
    const std::string dir = "C:\\_quma\\quma\\20261212211059mine\\";
    EXPECT_EQ(Narrow(Ini(u"ScenarioInstallData", u"DefaultRst", list)), dir + "QU9R9IB1.rsb");
    // OtherFiles counts from 1 and runs on through both kinds. Presets 0 to 11 take 1 to 12, the
    // two quality sets take 13 and 14, and 15 must be absent.
    EXPECT_EQ(Narrow(Ini(u"ScenarioInstallData", u"OtherFiles12", list)), dir + "QU9R9IBB.rsd");
    EXPECT_EQ(Narrow(Ini(u"ScenarioInstallData", u"OtherFiles13", list)), dir + "QU9R9IC0.rsq");
    EXPECT_EQ(Narrow(Ini(u"ScenarioInstallData", u"OtherFiles15", list)), "<absent>");
    const std::u16string rsb = u"C:\\_quma\\quma\\20261212211059mine\\QU9R9IB1.rsb";
    // The entries in the .rsb file carry the literal text %sysdir% where the list file has the
    // full package path.
    EXPECT_EQ(Narrow(Ini(u"us", u"Deficonfiles12", rsb.c_str())), "%sysdir%QU9R9IBB.rsd");
    EXPECT_EQ(Narrow(Ini(u"us", u"Defqualityfiles1", rsb.c_str())), "%sysdir%QU9R9IC0.rsq");
    EXPECT_EQ(Narrow(Ini(u"us", u"StampCount", rsb.c_str())), "3");
    EXPECT_EQ(Narrow(Ini(u"Stamp2us", u"t", rsb.c_str())), "1");
    const std::u16string preset = u"C:\\_quma\\quma\\20261212211059mine\\QU9R9IBA.rsd";
    // The file ending in A belongs to index 10. Its values move from section P1 of the source file
    // to section "us".
    EXPECT_EQ(Narrow(Ini(u"us", u"setname", preset.c_str())), "Preset 10");
    EXPECT_EQ(Narrow(Ini(u"us", u"qdmCopies", preset.c_str())), "10");
    EXPECT_EQ(Narrow(Ini(u"ScenarioInstallData", u"DriverType", kX)), "QUMA");
    EXPECT_TRUE(HostExists("C/Docs/mine.rst"));

    // Removing X's package deletes the files its list names, then the folder.
    ASSERT_TRUE(PrnRemoveSettingsPackage(kX, ctx));
    EXPECT_FALSE(HostExists(Folder() + "QU9R9IB1.rsb"));
    EXPECT_FALSE(HostExists(Folder()));
    EXPECT_FALSE(HostExists("C/Docs/mine.lst"));
}

TEST_F(PrnExportPackage, AMissingStampOrTooLongAListFailsAndCleansUp) {
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    // Two presets go with a missing stamp 2. With 37 presets all the stamps are there, but the
    // list is one longer than a single base 36 character can number.
    for (int presets : {2, 37}) {
        SCOPED_TRACE(presets);
        Lists(presets, 1, 3, presets == 2 ? 2 : -1);
        // Success here speaks for kX alone. The failed package shows only in its folder and list
        // file being gone.
        ASSERT_TRUE(PrnSaveWithPackage(printer_, kX, ctx));  // X is written all the same
        EXPECT_TRUE(HostExists("C/Docs/mine.rst"));
        EXPECT_FALSE(HostExists(Folder()));
        EXPECT_FALSE(HostExists("C/Docs/mine.lst"));
    }
}

TEST_F(PrnExportPackage, AListPointingElsewhereDeletesNothingThere) {
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    WriteHostFile("C/Docs/keep.txt", "mine");
    WriteHostFile("C/_quma/quma/20200101000000x/keep.rsb", "x");
    // The first list names files outside the package root. The second starts inside it, but its
    // three ".." lead from other to quma, to _quma and to C:\, so it really means
    // C:\Docs\keep.txt. The third mixes a real package file with an outside one.
    const char* lists[] = {
        "DefaultRst=C:\\Docs\\any.rsb\r\nOtherFiles1=C:\\Docs\\keep.txt\r\n",
        "DefaultRst=C:\\_quma\\quma\\other\\..\\..\\..\\Docs\\keep.txt\r\n",
        "DefaultRst=C:\\_quma\\quma\\20200101000000x\\keep.rsb\r\nOtherFiles1=C:\\Docs\\keep.txt\r\n",
    };
    for (size_t i = 0; i < std::size(lists); ++i) {
        SCOPED_TRACE(i);
        // Written anew in each round, because the removal deletes the list file even when it skips
        // the entries in it.
        WriteHostFile("C/Docs/mine.lst", std::string("[ScenarioInstallData]\r\n") + lists[i]);
        ASSERT_TRUE(PrnRemoveSettingsPackage(kX, ctx));
        EXPECT_EQ(ReadHostFile("C/Docs/keep.txt"), "mine");
        EXPECT_FALSE(HostExists("C/Docs/mine.lst"));
    }
    // The third list named a file of a package folder: that one went.
    EXPECT_FALSE(HostExists("C/_quma/quma/20200101000000x/keep.rsb"));
    EXPECT_TRUE(PrnRemoveSettingsPackage(kX, ctx));  // no list file: nothing to do
}

}  // namespace
