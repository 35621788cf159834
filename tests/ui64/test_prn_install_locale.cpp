// The install-time locale values: the installer's hand-over in the
// user-code INI taken over once, or derived from the user's country and the
// driver's language and written back; then applied to the items.

#include <string>

#include "plat_test.h"
#include "prn_sheets.h"
#include "ui_fixture.h"

namespace {

const WCHAR kUserCodeIni[] = u"C:\\_quma\\QM00T170.ini";
const char kUserCodeIniHost[] = "C/_quma/QM00T170.ini";

class PrnInstallLocaleTest : public UiPrinterTest {};

TEST_F(PrnInstallLocaleTest, HandOverOrDerivation) {
    struct Case {
        const char* name;
        const char* ini;      // the printer's section, or null for no file
        const char* country;
        int64_t paper, unit, localeClass;
        bool takenOver;
    } cases[] = {
        {"installer's values", "QumaInstDone=0\r\nDispLang=1\r\nDefPaper=9\r\nDefUnit=0\r\nUserCode=1\r\n"
                               "UserCodeString=1234\r\n", "1", 9, 0, 1, true},
        {"taken over before", "QumaInstDone=1\r\nDispLang=1\r\nDefPaper=1\r\nDefUnit=1\r\n", "49", 9, 0, 0, false},
        {"no DispLang", "QumaInstDone=0\r\nDefPaper=9\r\n", "52", 1, 1, 5, false},
        {"no section", nullptr, "2", 1, 1, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.ini != nullptr)
            WriteHostFile(kUserCodeIniHost, std::string("[P1]\r\n") + c.ini);
        else
            WriteHostFile(kUserCodeIniHost, "");
        ASSERT_TRUE(PlatSetProfileValue("Country", c.country));
        DriverContext* ctx = Context();
        ASSERT_NE(ctx, nullptr);
        OptSetItemValue(ctx, ITEM_qdmLogCodeUse, 0);
        PrnApplyInstallLocaleDefaults(ctx);
        EXPECT_EQ(Value(ctx, ITEM_dmPaperSize), c.paper);
        EXPECT_EQ(Value(ctx, ITEM_qdmDspUnit), c.unit);
        EXPECT_EQ(Value(ctx, ITEM_qdmLocaleID), c.localeClass);
        EXPECT_EQ(Value(ctx, ITEM_qdmLanguageID), PrnGetHelpLanguageIndex(ctx));  // the driver's language
        EXPECT_EQ(Value(ctx, ITEM_qdmLogCodeUse), c.takenOver ? 1 : 0);
        if (c.takenOver) {
            EXPECT_EQ(Text(ctx, ITEM_qdmLogCode), u"1234");
            EXPECT_EQ(Ini(u"P1", u"QumaInstDone", kUserCodeIni), u"1");
        } else {
            // Derived values are written back for the installer.
            EXPECT_EQ(Ini(u"P1", u"DefPaper", kUserCodeIni), std::u16string(1, u'0' + (c.paper == 9 ? 9 : 1)));
            EXPECT_EQ(Ini(u"P1", u"DefUnit", kUserCodeIni), std::u16string(1, static_cast<char16_t>(u'0' + c.unit)));
        }
    }
}

TEST_F(PrnInstallLocaleTest, TheInstallersUserCodeIsReadThroughTheSecretsPair) {
    // Sealed by the core before the hand-over is read, or left in clear by
    // the installer: the item gets the code itself, and the file keeps it
    // sealed from then on.
    for (bool sealed : {true, false}) {
        SCOPED_TRACE(sealed);
        WriteHostFile(kUserCodeIniHost, "[P1]\r\nQumaInstDone=0\r\nDispLang=1\r\nUserCode=1\r\n"
                                        "UserCodeString=12345678\r\n");
        if (sealed) {
            ASSERT_TRUE(StgWriteSecretIni(u"P1", u"UserCodeString", u"12345678", STG_SECRET_MACHINE, kUserCodeIni));
        }
        DriverContext* ctx = Context();
        ASSERT_NE(ctx, nullptr);
        PrnApplyInstallLocaleDefaults(ctx);
        EXPECT_EQ(Value(ctx, ITEM_qdmLogCodeUse), 1);
        EXPECT_EQ(Text(ctx, ITEM_qdmLogCode), u"12345678");
        EXPECT_EQ(Ini(u"P1", u"UserCodeString", kUserCodeIni).rfind(u"qsec1:", 0), 0u);
    }
}

TEST_F(PrnInstallLocaleTest, KeyIsSetOnlyWhenPresentAndNotZero) {
    WriteHostFile(kUserCodeIniHost, "[S]\r\nOne=1\r\nZero=0\r\nText=x\r\n");
    EXPECT_TRUE(PrnIniKeyIsSet(kUserCodeIni, u"S", u"One"));
    EXPECT_FALSE(PrnIniKeyIsSet(kUserCodeIni, u"S", u"Zero"));
    EXPECT_FALSE(PrnIniKeyIsSet(kUserCodeIni, u"S", u"Missing"));
    EXPECT_FALSE(PrnIniKeyIsSet(kUserCodeIni, u"S", u"Text"));
}

}  // namespace
