// Language codes: help-file names, locales and the language section of a
// context.

#include <string>

#include "plat_test.h"
#include "sample_install.h"
#include "ui_fixture.h"

namespace {

// Checks how a language is chosen from a locale, from a help-file name in printer data and from
// the driver's own help file. Languages are rows of a table, addressed by index or by a two-letter
// code, and an unknown help-file name falls back to "us". The fixture can install a second driver
// and printer whose help file disagrees with the printer data, which shows which source a context
// follows.
class PrnLanguage : public UiPrinterTest {
protected:
    // A second driver whose help file is QMHELPGM.HLP, and its printer "H".
    HANDLE HelpPrinter() {
        WriteHostFile("C/Windows/System32/spool/drivers/x64/3/QMHELPGM.HLP", "help");
        const std::u16string dir = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
        // The driver record holds only pointers into these strings, so they must stay alive until
        // the driver has been added.
        std::u16string driver = dir + u"qumagr.dll", config = dir + u"qumaui.dll", data = dir + u"QMSAMPLE.QPD",
                       help = dir + u"QMHELPGM.HLP";
        DRIVER_INFO_3W di{};
        di.cVersion = 3;
        di.pName = const_cast<LPWSTR>(u"QUMA Help Driver");
        di.pEnvironment = const_cast<LPWSTR>(u"Windows x64");
        di.pDriverPath = driver.data();
        di.pDataFile = data.data();
        di.pConfigFile = config.data();
        di.pHelpFile = help.data();
        EXPECT_TRUE(AddPrinterDriverExW(nullptr, 3, reinterpret_cast<LPBYTE>(&di), APD_COPY_NEW_FILES));
        PRINTER_INFO_2W pi{};
        pi.pPrinterName = const_cast<LPWSTR>(u"H");
        pi.pPortName = const_cast<LPWSTR>(u"FILE:");
        pi.pDriverName = const_cast<LPWSTR>(u"QUMA Help Driver");
        HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
        EXPECT_NE(h, nullptr);
        // The handle from AddPrinterW is used only to see that the printer exists. The test gets a
        // fresh one with full access, because it writes printer data.
        if (h != nullptr) ClosePrinter(h);
        PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
        return Open(u"H", &all);
    }
};

// A locale holds the primary language in its low 10 bits and the sub-language above them: 0x0804
// is primary 4 with sub 2, and 0x0404 is primary 4 with sub 1. Both parts must match a row,
// otherwise the index is 0xFFFF.
TEST_F(PrnLanguage, LocalesFindOnlyRowsOfTheirSubLanguage) {
    const struct {
        LCID lcid;
        uint16_t index;
    } cases[] = {
        {0x0409, 0xFFFF},  // English (US): the "us" row has no sub-language
        {0x0804, 16},      // Chinese, simplified: "cs"
        {0x0404, 17},      // Chinese, traditional: "ct"
        {0x0011, 0},       // Japanese without a sub-language
        {0x0007, 4},
        {0x0419, 0xFFFF},
        {0x0000, 0xFFFF},
    };
    for (const auto& c : cases) EXPECT_EQ(PrnLanguageIndexFromLcid(c.lcid), c.index) << std::hex << c.lcid;
    EXPECT_EQ(PrnFindLanguageRow(0x04, 0), 16);  // sub 0 takes the first row of the primary id
    // 2052 is 0x0804, the simplified Chinese locale of the table above, so the user's index is 16
    // as well.
    PlatSetProfileValue("LCID", "2052");
    EXPECT_EQ(PrnGetUserLanguageIndex(), 16);
    // Row 15 has primary 0x19 but is not found for 0x0419, whose sub-language is 1. An index past
    // the table gives 0.
    EXPECT_EQ(PrnLanguageIndexToPrimaryLangId(15), 0x19);
    EXPECT_EQ(PrnLanguageIndexToPrimaryLangId(99), 0);
}

TEST_F(PrnLanguage, HelpFileNamesGiveTheCode) {
    // No "HelpFileName": "us".
    EXPECT_EQ(std::u16string(PrnGetHelpLanguageCodeOf(printer_)), u"us");
    // The code is the two letters before the extension, in either case. Letters that match no
    // language, and a name too short to hold them, give "us".
    const struct {
        const char16_t* name;
        const char16_t* code;
    } cases[] = {{u"QMHELPFR.HLP", u"fr"}, {u"qmhelpUS.hlp", u"us"}, {u"QMHELPXX.HLP", u"us"}, {u"H.HLP", u"us"}};
    for (const auto& c : cases) {
        // The size is in bytes with the terminator: "QMHELPFR.HLP" has 12 characters, so 26 bytes.
        Write(u"HelpFileName", REG_SZ, c.name, static_cast<DWORD>((lstrlenW(c.name) + 1) * 2));
        EXPECT_EQ(std::u16string(PrnGetHelpLanguageCodeOf(printer_)), std::u16string(c.code)) << Narrow(c.name);
    }
    // The sample driver has no help file: index 1, "us".
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(PrnGetHelpLanguageIndex(ctx), 1);
    EXPECT_EQ(std::u16string(PrnGetHelpLanguageCode(ctx)), u"us");
}

TEST_F(PrnLanguage, ASetUpContextTakesTheDriversHelpFile) {
    HANDLE h = HelpPrinter();
    ASSERT_NE(h, nullptr);
    // Printer data says "FR" while the driver's help file says "GM", so the code a context returns
    // tells which of the two it read.
    const WCHAR other[] = u"QMHELPFR.HLP";
    ASSERT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(u"HelpFileName"), REG_SZ,
                              reinterpret_cast<LPBYTE>(const_cast<WCHAR*>(other)), sizeof other),
              static_cast<DWORD>(ERROR_SUCCESS));
    DriverContext* setup = OptCreateContextEx(h, h, nullptr, 1, CTX_MODE_UI, 0, nullptr);
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(PrnGetHelpLanguageIndex(setup), 4);
    EXPECT_EQ(std::u16string(PrnGetLanguageCode(setup)), u"gm");
    // The chosen code is also kept in the context's work area, not just returned.
    EXPECT_EQ(std::u16string(setup->work->languageCode), u"gm");
    OptReleaseContext(setup, 5);
    // The fourth argument is the only difference from the context above: with 0 the name in
    // printer data wins, with 1 the driver's help file.
    DriverContext* user = OptCreateContextEx(h, h, nullptr, 0, CTX_MODE_UI, 0, nullptr);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(std::u16string(PrnGetLanguageCode(user)), u"fr");
    OptReleaseContext(user, 5);
}

}  // namespace
