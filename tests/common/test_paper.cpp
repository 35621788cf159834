// Paper and scaling, character sets, the driver identifier, typed characters,
// setting locks and the language lookups that need a context or the printer.

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "opt_test_context.h"
#include "option/opt_devmode.h"
#include "option/opt_modules.h"
#include "plat_fixture.h"
#include "plat_test.h"
#include "sample_install.h"
#include "settings/settings.h"
#include "windows.h"

namespace {

// Event 54 as the test wants it answered: claimed or not, and the answer
// written (or the slot left as the handler found it).
struct FitAnswer {
    bool claim = false;
    bool write = false;
    uint64_t answer = 0;
    uint64_t seen = 0xDEAD;  // the slot as the handler found it
};
// The handler below is a free function and cannot reach the fixture, so the wanted answer and the
// value it saw travel through this global. The fixture resets it before each test.
FitAnswer g_fit;

// Claiming the event and writing the slot are independent, so a test can claim without answering.
// The slot is recorded before it is overwritten; otherwise the check of its initial value would
// see the test's own answer.
int answer_fit_event(DriverContext*, uint32_t event, void* argument, void*) {
    if (event != OPT_EVENT_FIT_PAPER_CLASS || argument == nullptr) return 0;
    auto* arg = static_cast<ModuleEventAnswer64*>(argument);
    g_fit.seen = arg->answer;
    if (g_fit.write) arg->answer = g_fit.answer;
    return g_fit.claim ? 1 : 0;
}

// Only the event entry does real work; the other entries ignore what they are given, so the module
// affects nothing but the fit question.
const ExtensionModule kFitModule = {0, nullptr, OptIgnoreModuleAction, OptIgnoreUiMessage, answer_fit_event,
                                    OptIgnoreModuleCondition};

class OptPaper : public PlatTest {
protected:
    // The platform is set up first and the module is loaded after the context is known to exist.
    // The answer is reset last, so anything recorded while loading is gone before the test body
    // starts.
    void SetUp() override {
        PlatTest::SetUp();
        ASSERT_NE(ctx_.get(), nullptr);
        ASSERT_TRUE(OptLoadExtensionModules(ctx_, &kFitModule, 1));
        g_fit = FitAnswer{};
    }
    // The module is unloaded while the platform fixture is still up; the context itself lives on
    // until the fixture object is destroyed.
    void TearDown() override {
        OptUnloadExtensionModules(ctx_);
        PlatTest::TearDown();
    }

    void Set(uint16_t item, int64_t value) { OptSetItemValue(ctx_, item, value); }
    int64_t Get(uint16_t item) { return OptGetItemValue(ctx_, item, nullptr); }
    // The field left out of the braces takes its default, so the recorded slot value goes back to
    // 0xDEAD and an event that never arrives can be noticed.
    void AnswerSmall() { g_fit = {true, true, OPT_FIT_PAPER_CLASS_SMALL}; }

    // Fitting active: A3 source, output "same as source", metric region, the
    // module answering the small class (A4).
    void SetUpActiveFit() {
        Set(ITEM_qdmFrontFunc, 0x8);
        Set(ITEM_qdmExtOutput2A4Fit, 1);
        Set(ITEM_qdmOutPaperSize, OUT_PAPER_SAME);
        Set(ITEM_qdmPrnMethod, 0);
        Set(ITEM_qdmFuncSelectScale, 0);
        Set(ITEM_qdmScaleType, 0);
        Set(ITEM_dmPaperSize, PAPER_A3);
        AnswerSmall();
    }

    TestOptContext ctx_;
};

TEST_F(OptPaper, InchRegionFollowsDriverTypeLocaleAndTheFlip) {
    struct Case {
        int driverType, locale, hidden16;
        BOOL inch;
    };
    // The result is "driver type and locale both 1", turned round when the hidden function item is
    // 1. Either one alone gives metric, as rows three and four show. With the flip, 0, 0 becomes
    // inch and 1, 1 becomes metric.
    const Case cases[] = {
        {0, 0, 0, FALSE}, {1, 1, 0, TRUE}, {1, 0, 0, FALSE}, {0, 1, 0, FALSE},
        {0, 0, 1, TRUE},  {1, 1, 1, FALSE},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        Set(ITEM_qdmDriverType, cases[i].driverType);
        Set(ITEM_qdmLocaleID, cases[i].locale);
        Set(ITEM_qdmHiddenFunc16, cases[i].hidden16);
        EXPECT_EQ(OptIsInchPaperRegion(ctx_), cases[i].inch);
    }
}

TEST_F(OptPaper, StandardFitPaperByClassAndRegion) {
    struct Case {
        bool inch;
        FitAnswer answer;
        int32_t paper;
    };
    // The class picks the size and the region picks the paper: small is A4 or Letter, large is A3
    // or Tabloid. An answer of 7 in the inch region is not the small class, so it gives Tabloid.
    const Case cases[] = {
        {false, {true, true, OPT_FIT_PAPER_CLASS_SMALL}, PAPER_A4},
        {true, {true, true, OPT_FIT_PAPER_CLASS_SMALL}, PAPER_LETTER},
        {false, {true, true, OPT_FIT_PAPER_CLASS_LARGE}, PAPER_A3},
        {true, {true, true, 7}, PAPER_TABLOID},  // anything but 1 is the large class
        {false, {false, false, 0}, PAPER_A3},    // nobody answers
        {false, {true, false, 0}, PAPER_A3},     // claimed without an answer: the slot's initial value
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // Driver type and locale are left at their starting values, so this item alone switches
        // the region.
        Set(ITEM_qdmHiddenFunc16, cases[i].inch ? 1 : 0);
        g_fit = cases[i].answer;
        EXPECT_EQ(OptGetStandardFitPaper(ctx_), cases[i].paper);
        // The slot must hold the large class when the handler sees it. This is why an unanswered
        // or merely claimed event ends in the large paper.
        EXPECT_EQ(g_fit.seen, OPT_FIT_PAPER_CLASS_LARGE);  // the slot is initialised before the event
    }
}

TEST_F(OptPaper, FitNeedsEveryCondition) {
    struct Case {
        const char* name;
        uint16_t item;  // 0: the base setting unchanged
        int64_t value;
        BOOL fit;
    };
    // Each row changes one setting of a state that fits, so a failure points at one condition. 0x7
    // clears just the needed bit 3, while 0xFFFFFFF8 keeps it and clears the three bits below.
    // Codes 1023 and 1029 lie outside the fit codes, and 1028 is the highest one inside.
    const Case cases[] = {
        {"base", 0, 0, TRUE},
        {"front function bit 3 clear", ITEM_qdmFrontFunc, 0x7, FALSE},
        {"other front bits do not matter", ITEM_qdmFrontFunc, 0xFFFFFFF8, TRUE},
        {"fit extension off", ITEM_qdmExtOutput2A4Fit, 0, FALSE},
        {"fit output code", ITEM_qdmOutPaperSize, 1028, TRUE},
        {"output below the fit codes", ITEM_qdmOutPaperSize, 1023, FALSE},
        {"output above the fit codes", ITEM_qdmOutPaperSize, 1029, FALSE},
        {"print method 5", ITEM_qdmPrnMethod, 5, FALSE},
        {"print method 7", ITEM_qdmPrnMethod, 7, FALSE},
        {"print method 6", ITEM_qdmPrnMethod, 6, TRUE},
        {"source is the fit paper", ITEM_dmPaperSize, PAPER_A4, FALSE},
        {"B4 is in the fit list", ITEM_dmPaperSize, 12, TRUE},
        {"Letter is not in the fit list", ITEM_dmPaperSize, PAPER_LETTER, FALSE},
        {"fit-type scaling", ITEM_qdmScaleType, 2, TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The full state is rebuilt for every case; without it the change made by one row would
        // stay in force for the rows after it.
        SetUpActiveFit();
        if (c.item != 0) Set(c.item, c.value);
        EXPECT_EQ(OptIsFitToStandardPaper(ctx_), c.fit);
    }

    SCOPED_TRACE("free scaling");
    SetUpActiveFit();
    // Scaling blocks the fit only when it is switched on and is of the free type. Type 2 leaves
    // the fit in force with the same switch on.
    Set(ITEM_qdmFuncSelectScale, 1);
    Set(ITEM_qdmScaleType, 1);
    EXPECT_FALSE(OptIsFitToStandardPaper(ctx_));
    Set(ITEM_qdmScaleType, 2);
    EXPECT_TRUE(OptIsFitToStandardPaper(ctx_));

    // The earlier trace is still active in this scope, so a failure from here on prints both
    // labels.
    SCOPED_TRACE("large class: nothing fits A3 without a divider");
    SetUpActiveFit();
    Set(ITEM_dmPaperSize, 12);
    // With the default answer nobody claims the event, so the standard paper is A3. Paper 12 does
    // fit in the table above, where the module answers the small class; only the class differs
    // here.
    g_fit = FitAnswer{};
    EXPECT_FALSE(OptIsFitToStandardPaper(ctx_));
    EXPECT_FALSE(OptIsFitToStandardPaper(nullptr));
}

TEST_F(OptPaper, EffectiveOutputPaper) {
    struct Case {
        const char* name;
        bool active;  // SetUpActiveFit, else fitting switched off by the extension item
        int32_t out;
        bool inch;
        bool small;
        int32_t expected;
    };
    // "Same as source" depends on whether fitting is active: A3 stays A3 or becomes A4. A fit code
    // resolves to the standard paper even with fitting switched off, and any other code is passed
    // through as it is.
    const Case cases[] = {
        {"same as source, fitting inactive", false, OUT_PAPER_SAME, false, true, PAPER_A3},
        {"same as source, fitting active", true, OUT_PAPER_SAME, false, true, PAPER_A4},
        {"fit code, metric, small", false, 1026, false, true, PAPER_A4},
        {"fit code, inch, small", false, 1026, true, true, PAPER_LETTER},
        {"fit code, unanswered", false, 1025, false, false, PAPER_A3},
        {"a plain output paper", false, 9, false, true, 9},
        {"a user size", false, 385, false, true, 385},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This must come first, since it writes the output paper and the module's answer again;
        // the lines below then replace them with the values of the case.
        SetUpActiveFit();
        if (!c.active) Set(ITEM_qdmExtOutput2A4Fit, 0);
        Set(ITEM_qdmOutPaperSize, c.out);
        Set(ITEM_qdmHiddenFunc16, c.inch ? 1 : 0);
        if (!c.small) g_fit = FitAnswer{};
        EXPECT_EQ(OptGetEffectiveOutputPaper(ctx_), c.expected);
    }
    EXPECT_EQ(OptGetEffectiveOutputPaper(nullptr), 0);
}

TEST_F(OptPaper, ScaleFromSourceAndOutputPaper) {
    struct Case {
        const char* name;
        int32_t out;
        int select, type;
        int64_t srcW, srcL, dstW, dstL;
        BOOL written;
        int64_t scale;  // both scales afterwards (they start at 77)
    };
    // The scale is a percentage, the smaller of the two output-to-source ratios. In the first row
    // 500 / 1000 gives 50 and 1500 / 2000 gives 75, so both scales become 50. In the second, 141
    // and 141.4 give 141. A zero size leaves the scales alone, so no division by a zero source
    // takes place.
    const Case cases[] = {
        {"fit code: the smaller ratio", 1025, 0, 0, 1000, 2000, 500, 1500, TRUE, 50},
        {"fit code: enlarging", 1027, 0, 0, 1000, 1000, 1410, 1414, TRUE, 141},
        {"fit-type scaling", 9, 1, 2, 2000, 1000, 1000, 900, TRUE, 50},
        {"zero source width keeps the scales", 1025, 0, 0, 0, 1000, 500, 500, FALSE, 77},
        {"zero source length keeps the scales", 1025, 0, 0, 1000, 0, 500, 500, FALSE, 77},
        {"zero output size keeps the scales", 1025, 0, 0, 1000, 1000, 0, 500, FALSE, 77},
        {"same as source, scaling off", OUT_PAPER_SAME, 0, 0, 1000, 1000, 500, 500, TRUE, 100},
        {"same as source, free scaling", OUT_PAPER_SAME, 1, 1, 1000, 1000, 500, 500, FALSE, 77},
        {"plain output, scaling off", 9, 0, 0, 1000, 1000, 500, 500, FALSE, 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Set(ITEM_qdmOutPaperSize, c.out);
        Set(ITEM_qdmFuncSelectScale, c.select);
        Set(ITEM_qdmScaleType, c.type);
        Set(ITEM_qdmSrcPaperWidthDot, c.srcW);
        Set(ITEM_qdmSrcPaperLengthDot, c.srcL);
        Set(ITEM_qdmDstPaperWidthDot, c.dstW);
        Set(ITEM_qdmDstPaperLengthDot, c.dstL);
        // The value 77 matches none of the computed results, so a scale that was left alone can be
        // told from one that was written.
        Set(ITEM_qdmScaleH, 77);
        Set(ITEM_qdmScaleV, 77);
        // The return value says whether the scales were written, not whether the scale changed the
        // page: "same as source" with scaling off returns TRUE and writes 100.
        EXPECT_EQ(OptRecomputeScale(ctx_), c.written);
        EXPECT_EQ(Get(ITEM_qdmScaleH), c.scale);
        EXPECT_EQ(Get(ITEM_qdmScaleV), c.scale);
    }
    EXPECT_FALSE(OptRecomputeScale(nullptr));
}

TEST_F(OptPaper, RecomputeStepsWithoutTheirPapersChangeNothing) {
    struct Case {
        uint32_t step;
        int32_t paper, out;
    };
    // The user sizes are the codes 384 to 393. In the first two rows the paper that the step does
    // not concern is a valid user size, so a step that looked at the wrong paper would change the
    // values checked below.
    const Case cases[] = {
        {PAPER_STEP_SOURCE_USER_SIZE, 9, 393},   // the source paper is no user size
        {PAPER_STEP_OUTPUT_USER_SIZE, 384, 394},  // 394 is past the ten user sizes
        {2, 385, 385},                            // steps that do nothing
        {5, 385, 385},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        Set(ITEM_dmPaperSize, c.paper);
        Set(ITEM_qdmOutPaperSize, c.out);
        Set(ITEM_qdmScaleH, 77);
        Set(ITEM_wdmFreeSizeWidth, 1234);
        // A step that finds nothing to do still counts as done and returns TRUE; only the missing
        // context below gives FALSE.
        EXPECT_TRUE(OptRecomputePaper(ctx_, c.step));
        EXPECT_EQ(Get(ITEM_qdmScaleH), 77);
        EXPECT_EQ(Get(ITEM_wdmFreeSizeWidth), 1234);
    }
    EXPECT_FALSE(OptRecomputePaper(nullptr, PAPER_STEP_SOURCE_USER_SIZE));
}

TEST_F(OptPaper, InputCharacters) {
    struct Case {
        WCHAR ch;
        BOOL name, text;
    };
    // Printable ASCII is accepted, with the double quote and the colon allowed in texts but not in
    // names. Code 8, backspace, has to pass so that typing can be corrected. The neighbours of the
    // printable range, 31 and 127, are refused, as are characters beyond ASCII.
    const Case cases[] = {
        {u'A', TRUE, TRUE},   {u' ', TRUE, TRUE},    {u'~', TRUE, TRUE},  {u'"', FALSE, TRUE},
        {u':', FALSE, TRUE},  {8, TRUE, TRUE},       {31, FALSE, FALSE},  {127, FALSE, FALSE},
        {0xE9, FALSE, FALSE}, {0x3042, FALSE, FALSE}, {0, FALSE, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.ch));
        EXPECT_EQ(OptIsValidInputChar(c.ch, INPUT_CHAR_NAME), c.name);
        EXPECT_EQ(OptIsValidInputChar(c.ch, INPUT_CHAR_TEXT), c.text);
        // The kinds are not flags to be combined: with 0 or 3 even characters that both kinds
        // accept are refused.
        EXPECT_FALSE(OptIsValidInputChar(c.ch, 0));
        EXPECT_FALSE(OptIsValidInputChar(c.ch, 3));
    }
}

TEST_F(OptPaper, SettingLocks) {
    struct Case {
        uint16_t item;
        BOOL (*single)(const DriverContext*);  // null: only the "any" test reads it
    };
    const Case cases[] = {
        {ITEM_qdmLock000InfoBitDefault, OptIsDefaultLocked},
        {ITEM_qdmLock000InfoBitTray, OptIsTrayLocked},
        {ITEM_qdmLock000InfoBitMedia, OptIsMediaTypeLocked},
        {ITEM_qdmLock000InfoBitNupKind, OptIsNupKindLocked},
        {ITEM_qdmLock000InfoBitNupKindAll, OptIsNupKindAllLocked},
        {ITEM_qdmLock000InfoBitDuplex, OptIsDuplexLocked},
        {ITEM_qdmLock000InfoBitPrintType, OptIsPrintTypeLocked},
        {ITEM_qdmLock000InfoBitResolution, OptIsResolutionLocked},
        {ITEM_qdmLock001InfoBitColor, OptIsColorLocked},
        {ITEM_qdmLock001InfoBit1, nullptr}, {ITEM_qdmLock001InfoBit2, nullptr}, {ITEM_qdmLock001InfoBit3, nullptr},
        {ITEM_qdmLock001InfoBit4, nullptr}, {ITEM_qdmLock001InfoBit5, nullptr}, {ITEM_qdmLock001InfoBit6, nullptr},
        {ITEM_qdmLock001InfoBit7, nullptr},
    };
    // The loop needs a starting state with no lock set; a lock left on would make each "any" check
    // below pass without meaning.
    EXPECT_FALSE(OptIsAnySettingLocked(ctx_));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        Set(c.item, 1);
        EXPECT_TRUE(OptIsAnySettingLocked(ctx_));
        // With a single lock set, each of the nine single tests is asked, and only the one that
        // belongs to the item may say yes. This keeps closely related locks apart, such as the two
        // for n-up kinds. For the seven items without a test of their own, all nine must say no.
        for (const Case& other : cases)
            if (other.single != nullptr) {
                EXPECT_EQ(other.single(ctx_), other.item == c.item ? TRUE : FALSE);
            }
        // The lock is cleared before the next case, and the "any" test must then go back to FALSE,
        // which shows that it reads the item's current value.
        Set(c.item, 0);
        EXPECT_FALSE(OptIsAnySettingLocked(ctx_));
    }
    EXPECT_FALSE(OptIsAnySettingLocked(nullptr));
    EXPECT_FALSE(OptIsColorLocked(nullptr));
}

TEST_F(OptPaper, DriverIdComesFromTheModelIni) {
    // The path is copied into a string because the stored path in the context is emptied further
    // down.
    const std::u16string path = OptGetModelIniPath(ctx_);
    ASSERT_GE(path.size(), 2u);
    // The later part of this test relies on this path having a drive letter; otherwise the first
    // read would already be refused and the two cases could not be told apart.
    ASSERT_EQ(path[1], u':');
    EXPECT_EQ(OptLoadDriverId(ctx_), 0u);  // no model INI yet

    ASSERT_TRUE(WritePrivateProfileStringW(OptGetDriverName(ctx_), u"DriverID", u"7", path.c_str()));
    // A second section with the same key and another value shows that the section named after the
    // driver is read, and not just the first match in the file.
    ASSERT_TRUE(WritePrivateProfileStringW(u"Other", u"DriverID", u"9", path.c_str()));
    EXPECT_EQ(OptLoadDriverId(ctx_), 7u);
    EXPECT_EQ(Get(ITEM_qdmDriverID), 7);

    // A model INI reached through a path without a drive letter is not read.
    lstrcpyW(ctx_->work->driverDirectory, u"\\\\server\\drivers\\");
    // The stored path is emptied as well, so the earlier path with its drive letter cannot be used
    // again.
    ctx_->work->modelIniPath[0] = 0;
    EXPECT_EQ(OptLoadDriverId(ctx_), 0u);
    // A failed load writes 0 over the 7 stored before, so no old id remains in the item.
    EXPECT_EQ(Get(ITEM_qdmDriverID), 0);
    EXPECT_EQ(OptLoadDriverId(nullptr), 0u);
}

// ---------------------------------------------------------------- character sets

class OptPaperCharsets : public PlatTest {};

TEST_F(OptPaperCharsets, IndexOfTheSystemCodePage) {
    struct Case {
        const char* codePage;
        uint16_t index;
    };
    // Index 0 is the answer for whatever the table does not cover, so callers cannot tell an
    // unknown code page from an uncovered character set. Code pages 1361 and 949 share index 13.
    const Case cases[] = {
        {"1252", 2}, {"932", 1},  {"1250", 3},  {"1253", 4},  {"1251", 5}, {"1254", 6}, {"1257", 7},
        {"936", 8},  {"950", 9},  {"1255", 10}, {"1256", 11}, {"874", 12}, {"1361", 13}, {"949", 13},
        {"1258", 0},  // a character set outside the table
        {"437", 0},   // a code page the translation does not know
    };
    TestOptContext ctx;
    ASSERT_NE(ctx.get(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        // The code page changes many times within one process, so the index has to be worked out
        // on each call; a remembered value would fail from the second row on.
        ASSERT_TRUE(PlatSetProfileValue("CodePage", c.codePage));
        EXPECT_EQ(OptGetAnsiCharsetIndex(), c.index);
        OptSetItemToAnsiCharsetIndex(ctx, ITEM_qdmAuthUserNameCharSet);
        EXPECT_EQ(OptGetItemValue(ctx, ITEM_qdmAuthUserNameCharSet, nullptr), c.index);
    }

    ASSERT_TRUE(PlatSetProfileValue("CodePage", "1251"));
    struct MaskCase {
        uint32_t mask;
        int64_t user, password;
    };
    // Bit 0 selects the user name item and bit 1 the password item, so 3 writes both. Mask 4 has
    // neither bit and changes nothing. The written value is 5, the index of code page 1251 set
    // above, and 99 marks an item left alone.
    const MaskCase masks[] = {{0, 99, 99}, {1, 5, 99}, {2, 99, 5}, {3, 5, 5}, {4, 99, 99}};
    for (const MaskCase& m : masks) {
        SCOPED_TRACE(m.mask);
        OptSetItemValue(ctx, ITEM_qdmAuthUserNameCharSet, 99);
        OptSetItemValue(ctx, ITEM_qdmAuthPasswordCharSet, 99);
        OptSetAuthCharsetItems(ctx, m.mask);
        EXPECT_EQ(OptGetItemValue(ctx, ITEM_qdmAuthUserNameCharSet, nullptr), m.user);
        EXPECT_EQ(OptGetItemValue(ctx, ITEM_qdmAuthPasswordCharSet, nullptr), m.password);
    }
    OptSetAuthCharsetItems(nullptr, 3);  // ignored
}

// ---------------------------------------------------------------- languages

class OptPaperLanguages : public PlatTest {
protected:
    void SetUp() override {
        PlatTest::SetUp();
        ASSERT_NE(ctx_.get(), nullptr);
    }
    TestOptContext ctx_;
};

TEST_F(OptPaperLanguages, IndexTables) {
    struct Case {
        uint16_t index;
        bool known;
        uint8_t primary;
        uint16_t sub;
        bool decimalComma;
        const char16_t* code;
    };
    // Indexes 16 and 17 share the primary language 0x04 and differ only in the sublanguage, 2 and
    // 1, so both parts are needed. Index 19 is the first unknown one: its language id is 0, yet
    // the language code falls back to "us".
    const Case cases[] = {
        {0, true, 0x11, 0, false, u"jp"},  {1, true, 0x09, 0, false, u"us"},  {2, true, 0x05, 0, true, u"cz"},
        {6, true, 0x0C, 0, true, u"fr"},   {14, true, 0x1D, 0, true, u"sw"},  {15, true, 0x19, 0, true, u"ru"},
        {16, true, 0x04, 2, false, u"cs"}, {17, true, 0x04, 1, false, u"ct"}, {18, true, 0x12, 0, false, u"kr"},
        {19, false, 0, 0, false, u"us"},   {0xFFFF, false, 0, 0, false, u"us"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(OptIsKnownLanguageIndex(c.index), c.known ? TRUE : FALSE);
        // The starting value is none of the expected ones, which shows that the sublanguage is
        // written even when the index is unknown and the result is 0.
        uint16_t sub = 0xBEEF;
        EXPECT_EQ(OptLanguageIndexToLangId(c.index, &sub), c.primary);
        EXPECT_EQ(sub, c.sub);
        // The output pointer is optional; leaving it out must not change the primary language
        // returned.
        EXPECT_EQ(OptLanguageIndexToLangId(c.index, nullptr), c.primary);
        if (c.index <= 0xFF) {  // qdmLanguageID is one byte
            OptSetItemValue(ctx_, ITEM_qdmLanguageID, c.index);
            EXPECT_EQ(OptUsesDecimalComma(ctx_), c.decimalComma ? TRUE : FALSE);
            EXPECT_EQ(std::u16string(OptGetLanguageCodeOfItem(ctx_)), c.code);
        }
    }
}

TEST_F(OptPaperLanguages, FileNamesAndTheHelpFile) {
    struct Case {
        const char16_t* name;  // null: no name / no printer data
        uint16_t index;
        const char16_t* code;
    };
    // The code is the two characters before the last dot, read without regard to case: HELPFR.CHM
    // gives "fr" and index 6, and Help.KR.chm gives "kr" and 18. Only the part after the last
    // backslash counts, so the dot in x.y is no extension. Whatever yields no known code falls
    // back to index 1, "us".
    const Case cases[] = {
        {u"HELPFR.CHM", 6, u"fr"},
        {u"C:\\Help\\qumagm.chm", 4, u"gm"},
        {u"help.chm", 1, u"us"},        // "lp" is no code
        {u"C:\\x.y\\helpru", 1, u"us"},  // no extension in the leaf
        {u"C:\\dir\\r.chm", 1, u"us"},   // one character before the dot
        {u"Help.KR.chm", 18, u"kr"},
        {nullptr, 1, u"us"},
    };
    std::string error;
    // The driver is installed before the printer, and the printer is added before it is opened by
    // name.
    ASSERT_TRUE(SampleInstallDriver(nullptr, &error)) << error;
    ASSERT_TRUE(SampleAddPrinter(u"P1", nullptr, &error)) << error;
    HANDLE printer = nullptr;
    // Full access is requested because the loop writes and deletes printer data through this
    // handle.
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"P1"), &printer, &defaults));
    // The context only borrows the handle, which the test closes itself at the end.
    ctx_->printer = printer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? SampleNarrow(c.name) : std::string("(none)"));
        EXPECT_EQ(OptLanguageIdFromFileName(c.name, ctx_), c.index);
        if (c.name != nullptr) {
            // The size is in bytes and includes the closing null, as REG_SZ data needs: "help.chm"
            // has 8 characters and gives 18 bytes.
            const DWORD cb = static_cast<DWORD>((std::u16string(c.name).size() + 1) * sizeof(WCHAR));
            ASSERT_EQ(SetPrinterDataW(printer, const_cast<LPWSTR>(u"HelpFileName"), REG_SZ,
                                      reinterpret_cast<LPBYTE>(const_cast<char16_t*>(c.name)), cb),
                      static_cast<DWORD>(ERROR_SUCCESS));
        } else {
            // The value set by the case before is still stored with the printer, so it has to be
            // deleted for the lookup to find no name.
            DeletePrinterDataW(printer, const_cast<LPWSTR>(u"HelpFileName"));
        }
        EXPECT_EQ(OptGetHelpFileLanguageId(ctx_), c.index);
        EXPECT_EQ(std::u16string(OptGetHelpFileLanguageCode(ctx_)), c.code);
    }
    // The pointer is taken out of the context before the handle is closed, so the context does not
    // hold a closed handle when it is destroyed.
    ctx_->printer = nullptr;
    ClosePrinter(printer);
    EXPECT_EQ(OptGetHelpFileLanguageId(nullptr), 1);
    EXPECT_EQ(std::u16string(OptGetHelpFileLanguageCode(nullptr)), u"us");
}

TEST_F(OptPaperLanguages, TrayItems) {
    struct Case {
        uint16_t item;
        BOOL tray;
    };
    // Tray items are scattered over the id range, so no single range test covers them. The refused
    // ids 1004 and 10289 come directly after the accepted 1003 and 10288 and mark where an
    // accepted group ends.
    const Case cases[] = {
        {ITEM_dmDefaultSource, TRUE}, {123, TRUE},  {408, TRUE},   {1003, TRUE}, {1156, TRUE}, {10276, TRUE},
        {10288, TRUE},                {14, FALSE},  {1004, FALSE}, {0, FALSE},   {10289, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(OptIsTrayItem(c.item), c.tray);
    }
}

}  // namespace
