// The correction of settings that an earlier driver kept in the user's
// low-integrity application data.

#include <string>

#include "plat_test.h"
#include "ui_fixture.h"

namespace {

// Checks the one-time move of a user's settings from the old low-integrity folder into the user's
// own folder. The fixture writes an old INI and two setting files, and the correction copies the
// sections, brings the files along and redirects the paths that pointed into the old folder. Marks
// left in the new INI stop a second run from taking the old values again. List entries past the
// list limits keep their old paths.
const WCHAR kUserIni[] = u"C:\\Users\\User\\_quma\\QM52T417.ini";
const char kOldDir[] = "C/Users/User/AppData/LocalLow/_quma/";

class PrnLocalLow : public UiPrinterTest {
protected:
    // The base set-up comes first because it provides the printer whose record is read at the end.
    void SetUp() override {
        UiPrinterTest::SetUp();
        // PresetList0 points into the old folder and PresetList1 elsewhere, so both the redirected
        // and the untouched path can be checked.
        WriteHostFile(std::string(kOldDir) + "QM52T417.ini",
                      "[P1]\r\nCount=2\r\nPresetList0=C:\\Users\\User\\AppData\\LocalLow\\_quma\\a.rsd\r\n"
                      "PresetList0Name=A\r\nPresetList1=C:\\elsewhere\\b.rsd\r\nPresetList1Name=B\r\n"
                      "QualityCount=1\r\nQualityList0=C:\\Users\\User\\AppData\\LocalLow\\_quma\\q.rsq\r\n"
                      "DrvDefPreviewPath=C:\\Users\\User\\AppData\\LocalLow\\_quma\\preview\r\n"
                      "[us]\r\nStampCount=1\r\nFreeSizeCount=1\r\n[Stamp0usus]\r\nx=1\r\n[Stamp0us]\r\nqdmWmKind=2\r\n"
                      "[FreeSize0us]\r\nwdmFreeSizeName=Card\r\n[PrinterInformation]\r\nModel=1\r\n");
        WriteHostFile(std::string(kOldDir) + "a.rsd", "[P1]\r\nk=1\r\n[condition]\r\nc=1\r\n[disable]\r\nd=1\r\n");
        // It has a condition section like the preset file, so its absence from the copy is a
        // result of the move and not of the input.
        WriteHostFile(std::string(kOldDir) + "q.rsq", "[P1]\r\nk=2\r\n[condition]\r\nc=1\r\n");
        info_ = reinterpret_cast<PRINTER_INFO_2W*>(StgGetPrinterInfo(printer_, 2));
        ASSERT_NE(info_, nullptr);
    }
    void TearDown() override {
        // TearDown also runs after a failed assertion in SetUp, when the record may still be null.
        if (info_ != nullptr) GlobalFree(info_);
        UiPrinterTest::TearDown();
    }
    PRINTER_INFO_2W* info_ = nullptr;
};

TEST_F(PrnLocalLow, OldSettingsMoveIntoTheUsersFolderOnce) {
    ASSERT_TRUE(PrnCorrectLocalLowSettings(printer_, info_));
    // Entries of the old folder point to copies beside the user's INI.
    EXPECT_EQ(Narrow(Ini(u"P1", u"PresetList0", kUserIni)), "C:\\Users\\User\\_quma\\a.rsd");
    // A path outside the old folder is taken over unchanged.
    EXPECT_EQ(Narrow(Ini(u"P1", u"PresetList1", kUserIni)), "C:\\elsewhere\\b.rsd");
    EXPECT_EQ(Narrow(Ini(u"P1", u"QualityList0", kUserIni)), "C:\\Users\\User\\_quma\\q.rsq");
    EXPECT_EQ(Narrow(Ini(u"P1", u"DrvDefPreviewPath", kUserIni)), "C:\\Users\\User\\_quma\\preview");
    const WCHAR moved[] = u"C:\\Users\\User\\_quma\\a.rsd";
    EXPECT_EQ(Ini(u"P1", u"k", moved), u"1");
    EXPECT_EQ(Ini(u"disable", u"d", moved), u"1");
    EXPECT_EQ(Ini(u"condition", u"c", moved), u"1");
    EXPECT_EQ(Ini(u"condition", u"c", u"C:\\Users\\User\\_quma\\q.rsq"), u"<absent>");  // quality: no conditions
    EXPECT_EQ(Ini(u"Stamp0us", u"qdmWmKind", kUserIni), u"2");
    EXPECT_EQ(Ini(u"FreeSize0us", u"wdmFreeSizeName", kUserIni), u"Card");
    EXPECT_EQ(Ini(u"PrinterInformation", u"Model", kUserIni), u"1");
    // The mark is kept per section, one for the printer and one for the language.
    EXPECT_EQ(Ini(u"P1", u"LocalLowCorrectDone", kUserIni), u"1");
    EXPECT_EQ(Ini(u"us", u"LocalLowCorrectDone", kUserIni), u"1");

    // Done once: a later change of the old INI is not taken again.
    WritePrivateProfileStringW(u"P1", u"PresetList0Name", u"Changed", u"C:\\Users\\User\\AppData\\LocalLow\\_quma\\QM52T417.ini");
    ASSERT_TRUE(PrnCorrectLocalLowSettings(printer_, info_));
    // The name is still "A" although the second call succeeded: the mark, not a comparison of
    // values, decides.
    EXPECT_EQ(Ini(u"P1", u"PresetList0Name", kUserIni), u"A");
    // Without the printer's record nothing is done.
    EXPECT_TRUE(PrnCorrectLocalLowSettings(printer_, nullptr));
}

// Counts past the lists: an entry beyond its list is no entry of the
// printer's, and its file is not taken along.
TEST_F(PrnLocalLow, EntriesPastTheListsAreNotMoved) {
    const WCHAR old[] = u"C:\\Users\\User\\AppData\\LocalLow\\_quma\\QM52T417.ini";
    const WCHAR* rsd = u"C:\\Users\\User\\AppData\\LocalLow\\_quma\\a.rsd";
    const WCHAR* rsq = u"C:\\Users\\User\\AppData\\LocalLow\\_quma\\q.rsq";
    // A count of 17 makes index 16 the last entry, one the count admits but the list does not. The
    // quality list is tested the same way with 130 and index 129.
    ASSERT_TRUE(WritePrivateProfileStringW(u"P1", u"Count", u"17", old));
    ASSERT_TRUE(WritePrivateProfileStringW(u"P1", u"PresetList16", rsd, old));
    ASSERT_TRUE(WritePrivateProfileStringW(u"P1", u"QualityCount", u"130", old));
    ASSERT_TRUE(WritePrivateProfileStringW(u"P1", u"QualityList129", rsq, old));
    ASSERT_TRUE(PrnCorrectLocalLowSettings(printer_, info_));
    EXPECT_EQ(Narrow(Ini(u"P1", u"PresetList0", kUserIni)), "C:\\Users\\User\\_quma\\a.rsd");
    // The entry's text is still copied with its section; it just keeps the old path, while index 0
    // above is redirected as usual.
    EXPECT_EQ(Ini(u"P1", u"PresetList16", kUserIni), std::u16string(rsd));
    EXPECT_EQ(Ini(u"P1", u"QualityList129", kUserIni), std::u16string(rsq));
}

}  // namespace
