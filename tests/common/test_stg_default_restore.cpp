// Default restore files: the condition grammar and its evaluation against
// the sample model's installed options, the disable list, the watermark
// rule, adding an accepted file to the preset list, the rebuild of a restore
// file from another, and the import's rebuild of an outdated quality file.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "option/option.h"
#include "sample_printer_fixture.h"
#include "settings/settings.h"
#include "settings/stg_default_restore.h"
#include "settings/stg_restore.h"
#include "settings/stg_user_lists.h"
#include "windows.h"

namespace {

std::string Narrow(const WCHAR* s) {
    std::string out;
    for (; s != nullptr && *s != 0; ++s) out += static_cast<char>(*s);
    return out;
}

// ---------------------------------------------------------------- the term reader

TEST(StgDefaultRestoreTerms, ReadsOneTermAndTheOperatorAfterIt) {
    const std::string longName(300, 'a');
    struct Case {
        std::string text;
        DWORD consumed;
        const char* name;
        BOOL negated;
        BOOL followedByAnd;
        BOOL overlong;
    };
    const Case cases[] = {
        {" \t!Opt_HDD \t& Opt_LCT", 13, "Opt_HDD", TRUE, TRUE, FALSE},
        {"Opt_HDD|Opt_LCT", 8, "Opt_HDD", FALSE, FALSE, FALSE},
        {"Opt_HDD", 7, "Opt_HDD", FALSE, FALSE, FALSE},
        {"Opt_A&", 6, "Opt_A", FALSE, TRUE, FALSE},
        {"  ", 2, "", FALSE, FALSE, FALSE},     // no name: the line ends
        {"!|x", 2, "", TRUE, FALSE, FALSE},     // "!" without a name names nothing
        {longName + "|Opt_HDD", 301, "", FALSE, FALSE, TRUE},
        {std::string(260, 'b') + "&", 261, "", FALSE, TRUE, TRUE},  // 260 bytes and the terminator do not fit
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        ConditionTerm term{};
        EXPECT_EQ(StgNextConditionTerm(c.text.c_str(), &term), c.consumed);
        EXPECT_STREQ(term.name, c.name);
        EXPECT_EQ(term.negated, c.negated);
        EXPECT_EQ(term.followedByAnd, c.followedByAnd);
        EXPECT_EQ(term.overlong, c.overlong);
    }
    ConditionTerm untouched{};
    untouched.negated = 7;
    EXPECT_EQ(StgNextConditionTerm(nullptr, &untouched), 0u);
    EXPECT_EQ(untouched.negated, 7);
    EXPECT_EQ(StgNextConditionTerm("x", nullptr), 0u);
}

// ---------------------------------------------------------------- with the sample printer

class StgDefaultRestore : public SamplePrinterTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SamplePrinterTest::SetUp());
        ctx_ = Context();
        ASSERT_NE(ctx_, nullptr);
        ASSERT_EQ(std::u16string(OptGetPrinterName(ctx_)), u"P1");
        language_ = Narrow(StgGetLanguageSectionName(ctx_));
        ASSERT_FALSE(language_.empty());
        // The finisher is missing (its condition choice is excluded), the
        // hard disk is installed (its choice is not).
        Set(ITEM_qdmOutputOption2TypeFin_QB, 0);
        Set(ITEM_qdmOutputOptionTypeHDD, 1);
    }

    void Set(uint16_t id, int64_t v) const { OptSetItemValue(ctx_, id, v); }
    int64_t Get(uint16_t id) const { return Value(ctx_, id); }
    // A file of the common settings directory: C:\_quma\<leaf>.
    std::u16string Path(const char* leaf) const {
        std::u16string p = u"C:\\_quma\\";
        for (const char* c = leaf; *c != 0; ++c) p += static_cast<char16_t>(*c);
        return p;
    }
    void Put(const char* leaf, const std::string& text) const { WriteHostFile(std::string("C/_quma/") + leaf, text); }
    std::vector<uint8_t> Values() const {
        return std::vector<uint8_t>(ctx_->values, ctx_->values + OptGetValueBlockSize());
    }

    DriverContext* ctx_ = nullptr;
    std::string language_;
};

// X is missing (excluded), H is installed (not excluded).
TEST_F(StgDefaultRestore, ConditionGroupsAndLines) {
    const std::string X = "Opt_FINISHER";
    const std::string H = "Opt_HDD";
    struct Case {
        std::string lines;  // the [condition] section's lines
        BOOL expected;
    };
    const std::string overlong(300, 'q');
    const Case cases[] = {
        {"", TRUE},                                                        // no group at all
        {"ConditionOption0_0=" + X + "|" + H + "\r\nConditionOption1_0=!" + H, TRUE},
        {"ConditionOption0_0=" + H + "|" + X + "\r\nConditionOption1_0=!" + X, FALSE},  // !X fails group 1
        {"ConditionOption0_0=" + H + "&" + X + "|" + X, FALSE},            // X&Y|Z with X false: false
        {"ConditionOption0_0=" + X + "|" + H + "&" + H, FALSE},            // X|Y&Z with X true: Z
        {"ConditionOption0_0=" + X + "|" + H + "&" + X, TRUE},
        {"ConditionOption1_0=" + H, FALSE},                                // group 0 absent, group 1 false
        {"ConditionOption1_0=" + X, TRUE},
        {"ConditionOption0_0=Opt_NOSUCH", FALSE},                          // unknown names never hold
        {"ConditionOption0_0=!Opt_NOSUCH", FALSE},
        {"ConditionOption0_0=" + H + "\r\nConditionOption0_1=" + X, TRUE},  // a later line of the group holds
        {"ConditionOption0_0=" + H + "\r\nConditionOption0_2=" + X, FALSE},  // line 1 absent ends the group
        {"ConditionOption0_0= \t!" + H + " \t& " + X + " ", TRUE},
        {"ConditionOption0_0= \t!" + X + " \t& " + X + " ", FALSE},
        {"ConditionOption0_0= \t!" + X + " \t| " + X + " ", TRUE},
        {"ConditionOption0_0=" + overlong + "|" + X, FALSE},  // a line is cut at 259 characters
        {"ConditionOption0_0=!" + overlong, FALSE},
        {"ConditionOption0_0=|", FALSE},                                   // a line without a term
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        Put("cond.rsd", "[condition]\r\n" + cases[i].lines + "\r\n[" + language_ + "]\r\nsetname=x\r\n");
        EXPECT_EQ(StgEvalRestoreConditions(Path("cond.rsd").c_str(), ctx_), cases[i].expected);
    }
    // The same file follows the printer's options.
    Put("cond.rsd", "[condition]\r\nConditionOption0_0=!" + X + "\r\n");
    EXPECT_EQ(StgEvalRestoreConditions(Path("cond.rsd").c_str(), ctx_), FALSE);
    Set(ITEM_qdmOutputOption2TypeFin_QB, 1);
    EXPECT_EQ(StgEvalRestoreConditions(Path("cond.rsd").c_str(), ctx_), TRUE);
}

TEST_F(StgDefaultRestore, DisableListAndWatermarkRule) {
    const std::string driver = Narrow(OptGetDriverName(ctx_));
    ASSERT_FALSE(driver.empty());
    struct DisableCase {
        std::string section;
        BOOL enabled;
    };
    const DisableCase disables[] = {
        {"", TRUE},
        {"[disable]\r\n" + driver + "=1\r\n", FALSE},
        {"[disable]\r\n" + driver + "=0\r\n", TRUE},
        {"[disable]\r\nAnother Driver=1\r\n", TRUE},
    };
    for (size_t i = 0; i < std::size(disables); ++i) {
        SCOPED_TRACE(i);
        Put("dis.rsd", disables[i].section);
        EXPECT_EQ(StgIsRestoreFileEnabled(Path("dis.rsd").c_str(), ctx_), disables[i].enabled);
    }

    struct WatermarkCase {
        const char* leaf;
        std::string text;
        int64_t tint;
        BOOL expected;
    };
    const WatermarkCase marks[] = {
        {"wm.rsr", "[P1]\r\nqdmFuncSelectWaterMark=1\r\n", 0, TRUE},  // the rule is off
        {"wm.rsr", "[P1]\r\nqdmFuncSelectWaterMark=1\r\n", 1, FALSE},
        {"wm.rsr", "[P1]\r\nqdmFuncSelectWaterMark=0\r\n", 1, TRUE},
        {"wm.rsr", "[" + language_ + "]\r\nqdmFuncSelectWaterMark=1\r\n", 1, TRUE},  // rsr: the printer section
        {"wm.rsd", "[" + language_ + "]\r\nqdmFuncSelectWaterMark=1\r\n", 1, FALSE},  // rsd: the language section
        {"wm.rsd", "[P1]\r\nqdmFuncSelectWaterMark=1\r\n", 1, TRUE},
        {"wm.txt", "", 1, FALSE},  // any other extension
    };
    for (size_t i = 0; i < std::size(marks); ++i) {
        SCOPED_TRACE(i);
        Put(marks[i].leaf, marks[i].text);
        Set(ITEM_qdmFunc2SelectTintBlockUI, marks[i].tint);
        EXPECT_EQ(StgCheckRestoreWatermarkRule(Path(marks[i].leaf).c_str(), ctx_), marks[i].expected);
    }
}

TEST_F(StgDefaultRestore, AcceptAndAddChecksOnlyWhenAsked) {
    const std::string driver = Narrow(OptGetDriverName(ctx_));
    Put("off.rsr", "[disable]\r\n" + driver + "=1\r\n");
    const std::u16string off = Path("off.rsr");
    OptClearPresetList(ctx_);
    EXPECT_EQ(StgAcceptAndAddPreset(off.c_str(), u"Off", u"c", PRESET_INST_CHECK, ctx_), TRUE);
    EXPECT_EQ(StgGetPresetCount(ctx_), 0);
    EXPECT_EQ(StgAcceptAndAddPreset(off.c_str(), u"", nullptr, 0, ctx_), TRUE);
    ASSERT_EQ(StgGetPresetCount(ctx_), 1);
    EXPECT_EQ(Ini(u"P1", u"PresetList0", OptGetSettingsIniPath(ctx_)), off);
    EXPECT_EQ(Ini(u"P1", u"PresetList0Name", OptGetSettingsIniPath(ctx_)), u"NoName");
    EXPECT_EQ(Ini(u"P1", u"PresetList0Comment", OptGetSettingsIniPath(ctx_)), u"");
}

TEST_F(StgDefaultRestore, RewriteCarriesSectionsValuesAndReadonlyAndKeepsTheContext) {
    Put("src.rsd", "[condition]\r\nConditionOption0_0=Opt_LCT\r\n[disable]\r\nOld Driver=1\r\n[" + language_ +
                       "]\r\nReadonly=1\r\ndmPrintQuality=1200\r\n");
    Put("dst.rsr", "[condition]\r\nConditionOption0_0=stale\r\nConditionOption0_1=stale\r\n[other]\r\nkeep=1\r\n");
    Set(ITEM_dmPrintQuality, 300);
    const std::vector<uint8_t> before = Values();
    const std::u16string src = Path("src.rsd");
    const std::u16string dst = Path("dst.rsr");

    EXPECT_EQ(StgRewriteRestoreFile(dst.c_str(), src.c_str(), RST_CLASS_PRESET, ctx_), TRUE);
    EXPECT_EQ(Values(), before);
    EXPECT_EQ(Ini(u"condition", u"ConditionOption0_0", dst.c_str()), u"Opt_LCT");
    EXPECT_EQ(Ini(u"condition", u"ConditionOption0_1", dst.c_str()), u"<absent>");
    EXPECT_EQ(Ini(u"disable", u"Old Driver", dst.c_str()), u"1");
    EXPECT_EQ(Ini(u"other", u"keep", dst.c_str()), u"1");
    EXPECT_EQ(Ini(u"P1", u"RstVersion", dst.c_str()), u"322");
    EXPECT_EQ(Ini(u"P1", u"dmPrintQuality", dst.c_str()), u"1200");
    EXPECT_EQ(Ini(u"P1", u"Readonly", dst.c_str()), u"1");
    EXPECT_EQ(StgHasRstVersion(dst.c_str(), ctx_), TRUE);
    EXPECT_EQ(StgHasRstVersion(src.c_str(), ctx_), FALSE);

    // A source without the optional sections takes them out of the target.
    Put("bare.rsd", "[" + language_ + "]\r\ndmPrintQuality=600\r\n");
    EXPECT_EQ(StgRewriteRestoreFile(dst.c_str(), Path("bare.rsd").c_str(), RST_CLASS_PRESET, ctx_), TRUE);
    EXPECT_EQ(Ini(u"condition", u"ConditionOption0_0", dst.c_str()), u"<absent>");
    EXPECT_EQ(Ini(u"disable", u"Old Driver", dst.c_str()), u"<absent>");
    EXPECT_EQ(Ini(u"P1", u"dmPrintQuality", dst.c_str()), u"600");

    // A missing source does nothing at all.
    Put("kept.rsr", "[condition]\r\nConditionOption0_0=Opt_HDD\r\n");
    EXPECT_EQ(StgRewriteRestoreFile(Path("kept.rsr").c_str(), Path("none.rsd").c_str(), RST_CLASS_PRESET, ctx_),
              FALSE);
    EXPECT_EQ(Ini(u"condition", u"ConditionOption0_0", Path("kept.rsr").c_str()), u"Opt_HDD");
    EXPECT_EQ(Values(), before);
}

TEST_F(StgDefaultRestore, RewriteCarriesLargeSectionsWholeOrFails) {
    // Lines of about 200 characters: 200 of them outgrow the first read
    // buffer, 700 every buffer the rebuild will take.
    const std::string value(190, 'x');
    auto lines = [&value](int n) {
        std::string text;
        for (int i = 0; i < n; ++i) text += "Key" + std::to_string(i) + "=" + value + "\r\n";
        return text;
    };
    const struct {
        const char* section;
        int lines;
        BOOL result;
    } cases[] = {{"condition", 200, TRUE}, {"disable", 200, TRUE}, {"condition", 700, FALSE}, {"disable", 700, FALSE}};
    const std::u16string dst = Path("dst.rsr");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + " " + std::to_string(c.lines));
        Put("dst.rsr", "[condition]\r\nConditionOption0_0=stale\r\n[disable]\r\nstale=0\r\n");
        Put("big.rsd", std::string("[") + c.section + "]\r\n" + lines(c.lines) + "[" + language_ +
                           "]\r\ndmPrintQuality=1200\r\n");
        const std::u16string section(c.section, c.section + std::strlen(c.section));
        EXPECT_EQ(StgRewriteRestoreFile(dst.c_str(), Path("big.rsd").c_str(), RST_CLASS_PRESET, ctx_), c.result);
        if (c.result) {
            EXPECT_EQ(Ini(section.c_str(), u"Key199", dst.c_str()), std::u16string(value.begin(), value.end()));
            EXPECT_EQ(Ini(u"P1", u"dmPrintQuality", dst.c_str()), u"1200");
        } else {
            // Nothing of the rebuild reaches the target.
            EXPECT_EQ(Ini(u"condition", u"ConditionOption0_0", dst.c_str()), u"stale");
            EXPECT_EQ(Ini(u"disable", u"stale", dst.c_str()), u"0");
            EXPECT_EQ(Ini(u"P1", u"RstVersion", dst.c_str()), u"<absent>");
        }
    }
}

TEST_F(StgDefaultRestore, OutdatedQualityFileIsRebuiltFromTheDefaultQualityFile) {
    // The printer's quality file was written by an older major version; the
    // default quality file of the common settings directory has its leaf.
    ASSERT_TRUE(CreateDirectoryW(u"C:\\_quma\\q", nullptr));
    Put("q/fine.rsq", "[P1]\r\nRstVersion=222\r\nRstMachine=96\r\nRstLanguage=" +
                          std::to_string(Get(ITEM_qdmLanguageID)) + "\r\ndmPrintQuality=300\r\n");
    Put("fine.rsq", "[" + language_ + "]\r\ndmPrintQuality=1200\r\n");
    const std::u16string file = Path("q\\fine.rsq");
    Set(ITEM_dmPrintQuality, 600);

    EXPECT_EQ(StgImportRestoreFile(printer_, file.c_str(), RST_CLASS_QUALITY, ctx_), TRUE);
    EXPECT_EQ(OptGetRestoreResult(ctx_), static_cast<uint32_t>(RST_VERSION_MISMATCH));
    EXPECT_EQ(Get(ITEM_dmPrintQuality), 600);  // the outdated section is not read
    EXPECT_EQ(Ini(u"P1", u"RstVersion", file.c_str()), u"322");
    EXPECT_EQ(Ini(u"P1", u"dmPrintQuality", file.c_str()), u"1200");

    // Now current, the rebuilt file imports.
    EXPECT_EQ(StgImportRestoreFile(printer_, file.c_str(), RST_CLASS_QUALITY, ctx_), TRUE);
    EXPECT_EQ(OptGetRestoreResult(ctx_), static_cast<uint32_t>(RST_OK));
    EXPECT_EQ(Get(ITEM_dmPrintQuality), 1200);

    // Other classes are not rebuilt.
    Put("old.rsr", "[P1]\r\nRstVersion=222\r\nRstMachine=96\r\n");
    EXPECT_EQ(StgImportRestoreFile(printer_, Path("old.rsr").c_str(), RST_CLASS_PRESET, ctx_), TRUE);
    EXPECT_EQ(Ini(u"P1", u"RstVersion", Path("old.rsr").c_str()), u"222");
}

// ---------------------------------------------------------------- a model without the condition feature

class StgDefaultRestoreNoFeature : public ModelContextTest {};

TEST_F(StgDefaultRestoreNoFeature, EveryFilePassesTheConditionTest) {
    WriteHostFile("C/qm/plain.qpd",
                  "*FileVersion: 7.68\n*OpenUI *QPD_Copies: Numeric\n*NumericValue: 0 \"3 1 1 250 0 0 1 1\"\n"
                  "*CloseUI: *QPD_Copies\n");
    ASSERT_NO_FATAL_FAILURE(Use(u"C:\\qm\\plain.qpd"));
    WriteHostFile("C/qm/x.rsd", "[condition]\r\nConditionOption0_0=Opt_NOSUCH\r\n");
    EXPECT_EQ(StgEvalRestoreConditions(u"C:\\qm\\x.rsd", ctx_), TRUE);
}

}  // namespace
