// Resource strings and labels on the sample printer: the resource module of
// a context, each kind of label completion, the decimal comma, scaled
// numbers, bitmap files, and a missing module.

#include "settings/stg_ui_strings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "core_flavour.h"
#include "model/model.h"
#include "option/opt_modules.h"
#include "option/option.h"
#include "plat_test.h"
#include "sample_printer_fixture.h"
#include "settings/settings.h"
#include "settings/stg_user_lists.h"
#include "windows.h"

namespace {

const WCHAR kModulePath[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\qx622dus.dll";
constexpr uint16_t kLanguageFrench = 6;  // writes a decimal comma
constexpr uint16_t kLanguageEnglish = 1;

std::u16string Load(DriverContext* ctx, uint32_t id, int32_t size = 256) {
    std::vector<WCHAR> buf(static_cast<size_t>(size) + 1, u'#');
    StgLoadUiString(ctx, id, buf.data(), size, TRUE);
    EXPECT_EQ(buf[static_cast<size_t>(size)], u'#') << "written past the buffer";
    return buf.data();
}

std::u16string Wide(const char* s) { return std::u16string(s, s + std::char_traits<char>::length(s)); }
std::string Narrow(const char16_t* s) { return std::string(s, s + std::char_traits<char16_t>::length(s)); }

// A text before and after an in-place rewrite in a buffer of kRewriteCch characters.
constexpr int32_t kRewriteCch = 32;
struct RewriteCase {
    const char16_t* in;
    const char16_t* out;
};
template <size_t N, class Rewrite>
void ExpectRewrites(const RewriteCase (&cases)[N], Rewrite rewrite) {
    for (const RewriteCase& c : cases) {
        SCOPED_TRACE(Narrow(c.in));
        WCHAR buf[kRewriteCch];
        lstrcpynW(buf, c.in, kRewriteCch);
        rewrite(buf);
        EXPECT_EQ(std::u16string(buf), c.out);
    }
}

// 8.5 x 11 inches in 1200-dpi dots: 215.9 x 279.4 mm exactly.
constexpr int32_t kLetterWidthDots = 10200;
constexpr int32_t kLetterLengthDots = 13200;

class StgUiStrings : public SamplePrinterTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SamplePrinterTest::SetUp());
        ctx_ = Context();
        ASSERT_NE(ctx_, nullptr);
        SetUnit(ctx_, true);
    }

    void TearDown() override {
        SamplePrinterTest::TearDown();
        CoreSetFlavour(CoreFlavour::None);
    }

    static void SetUnit(DriverContext* ctx, bool metric) {
        OptSetItemValue(ctx, ITEM_qdmDspUnit, metric ? 0 : 1);
        OptSetItemValue(ctx, ITEM_qdmLanguageID, kLanguageEnglish);
    }

    DriverContext* ctx_ = nullptr;
};

// ---------------------------------------------------------------- the module

TEST_F(StgUiStrings, ModuleIsLoadedOnceAndFreedWithTheContext) {
    EXPECT_EQ(std::u16string(OptGetResourceModulePath(ctx_)), kModulePath);
    HMODULE module = StgGetUiResourceModule(ctx_);
    ASSERT_NE(module, nullptr) << GetLastError();
    EXPECT_EQ(ctx_->uiModule, module);
    EXPECT_EQ(StgGetUiResourceModule(ctx_), module);
    EXPECT_EQ(Load(ctx_, 100), u"Printer Settings");

    // A second context takes its own reference; releasing it keeps ours.
    DriverContext* other = Context();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(StgGetUiResourceModule(other), module);
    contexts_.pop_back();
    OptReleaseContext(other, 5);
    EXPECT_EQ(GetModuleHandleW(kModulePath), module);

    // Freeing the modules clears the handles, so the release frees nothing twice.
    EXPECT_EQ(StgFreeContextModules(ctx_), ctx_);
    EXPECT_EQ(ctx_->uiModule, nullptr);
    EXPECT_EQ(GetModuleHandleW(kModulePath), nullptr);
    EXPECT_EQ(StgFreeContextModules(ctx_), ctx_);
    EXPECT_EQ(StgFreeContextModules(nullptr), nullptr);

    // Loaded again on the next use; the context release unloads it.
    EXPECT_EQ(Load(ctx_, 153), u"mm");
    ASSERT_NE(GetModuleHandleW(kModulePath), nullptr);
    contexts_.clear();
    OptReleaseContext(ctx_, 5);
    EXPECT_EQ(GetModuleHandleW(kModulePath), nullptr);
}

TEST_F(StgUiStrings, MissingModuleOrStringLeavesEmptyUndecoratedText) {
    OptSetItemValue(ctx_, ITEM_qdmPaperFreeSizeWidth, kLetterWidthDots);
    // The context may hold the module already (a text default of its model).
    StgFreeContextModules(ctx_);
    PlatSetModuleMissing(u"qx622dus.dll", TRUE);
    EXPECT_EQ(StgGetUiResourceModule(ctx_), nullptr);
    EXPECT_EQ(Load(ctx_, 752), u"");  // no decoration without the module
    EXPECT_EQ(Load(ctx_, 31), u"");
    PlatSetModuleMissing(u"qx622dus.dll", FALSE);
    // The next call tries again.
    EXPECT_EQ(Load(ctx_, 100), u"Printer Settings");
    // A string the module lacks is empty, and still completed.
    EXPECT_EQ(Load(ctx_, 101), u"");
    // Null and empty buffers are left alone.
    StgLoadUiString(ctx_, 100, nullptr, 10, TRUE);
    WCHAR one[2] = {u'#', u'#'};
    StgLoadUiString(ctx_, 100, one, 0, TRUE);
    EXPECT_EQ(one[0], u'#');
    StgLoadUiString(ctx_, 100, one, 1, TRUE);
    EXPECT_EQ(one[0], 0);
    EXPECT_EQ(one[1], u'#');
    // Another language whose module is not installed.
    OptSetItemValue(ctx_, ITEM_qdmLanguageID, kLanguageFrench);
    DriverContext* fr = Context();
    ASSERT_NE(fr, nullptr);
    lstrcpyW(fr->work->languageCode, u"fr");
    EXPECT_EQ(StgGetUiResourceModule(fr), nullptr);
    EXPECT_EQ(Load(fr, 100), u"");
}

// ---------------------------------------------------------------- label kinds

TEST_F(StgUiStrings, LabelTableRangesAndItems) {
    struct Case {
        uint32_t id;
        UiLabelKind kind;
        uint16_t item;
    };
    const Case kCases[] = {
        {28, UI_LABEL_NONE, 0},
        {29, UI_LABEL_OUTPUT_TRAY, ITEM_wdmPrintPostTray1Name},
        {37, UI_LABEL_OUTPUT_TRAY, ITEM_wdmPrintPostTray9Name},
        {38, UI_LABEL_NONE, 0},
        {813, UI_LABEL_OUTPUT_TRAY, ITEM_wdmPrintPostTray1Name},
        {821, UI_LABEL_OUTPUT_TRAY, ITEM_wdmPrintPostTray9Name},
        {50025, UI_LABEL_OUTPUT_TRAY, ITEM_wdmPrintPostTray9Name},
        {50026, UI_LABEL_NONE, 0},
        {108, UI_LABEL_NONE, 0},
        {109, UI_LABEL_CUSTOM_SIZE, 0},
        {118, UI_LABEL_CUSTOM_SIZE, 0},
        {119, UI_LABEL_NONE, 0},
        {752, UI_LABEL_CUSTOM_SIZE, 0},
        {753, UI_LABEL_CUSTOM_SIZE, 0},
        {13379, UI_LABEL_CUSTOM_SIZE, 0},
        {13383, UI_LABEL_CUSTOM_SIZE, 0},
        {13380, UI_LABEL_NONE, 0},
        {153, UI_LABEL_UNIT_NAME, 0},
        {154, UI_LABEL_UNIT_NAME, 0},
        {565, UI_LABEL_CMM_ENTRY, 0},
        {580, UI_LABEL_CMM_ENTRY, 0},
        {581, UI_LABEL_NONE, 0},
        {13273, UI_LABEL_SIZE_RANGE, 0},
        {13276, UI_LABEL_SIZE_RANGE, 0},
        {13277, UI_LABEL_NONE, 0},
        {13708, UI_LABEL_CUSTOM_MEDIA, ITEM_wdmCustomMedia1Name},
        {13723, UI_LABEL_CUSTOM_MEDIA, ITEM_wdmCustomMedia16Name},
        {13724, UI_LABEL_NONE, 0},
        {0xFFFFFFFF, UI_LABEL_NONE, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.id);
        uint16_t item = 0xBEEF;
        EXPECT_EQ(StgGetUiLabelKind(c.id, &item), c.kind);
        EXPECT_EQ(item, c.item);
    }
    // A string without a row stays exactly as loaded.
    EXPECT_EQ(Load(ctx_, 100), u"Printer Settings");
}

TEST_F(StgUiStrings, OutputTrayLabelsGetTheTrayName) {
    OptSetItemText(ctx_, OptFindItem(ctx_, ITEM_wdmPrintPostTray3Name), u"Face Down");
    EXPECT_EQ(Load(ctx_, 31), u"Output Tray 3:Face Down");
    EXPECT_EQ(Load(ctx_, 815), u"Tray 3:Face Down");
    EXPECT_EQ(Load(ctx_, 50019), u"Bin 3:Face Down");
    EXPECT_EQ(Load(ctx_, 32), u"Output Tray 4:");  // no name
    // The completion is cut to the buffer.
    EXPECT_EQ(Load(ctx_, 31, 16), u"Output Tray 3:F");
}

TEST_F(StgUiStrings, CustomSizeLabelsInBothUnitsAndWithDecimalComma) {
    OptSetItemValue(ctx_, ITEM_qdmPaperFreeSizeWidth, kLetterWidthDots);
    OptSetItemValue(ctx_, ITEM_qdmPaperFreeSizeLength, kLetterLengthDots);
    OptSetItemValue(ctx_, ITEM_qdmPrintFreeSizeWidth, kLetterLengthDots);
    OptSetItemValue(ctx_, ITEM_qdmPrintFreeSizeLength, kLetterWidthDots);
    struct Case {
        uint32_t id;
        bool metric;
        uint16_t language;
        const char16_t* label;
    };
    const Case kCases[] = {
        {752, true, kLanguageEnglish, u"Custom Size (215.9 x 279.4mm)"},
        {13379, true, kLanguageEnglish, u"Custom Paper Size (215.9 x 279.4mm)"},
        {753, true, kLanguageEnglish, u"Print Size (279.4 x 215.9mm)"},
        {13383, false, kLanguageEnglish, u"Custom Print Size (11.00 x 8.50inch)"},
        {752, false, kLanguageEnglish, u"Custom Size (8.50 x 11.00inch)"},
        {752, true, kLanguageFrench, u"Custom Size (215,9 x 279,4mm)"},
        {753, false, kLanguageFrench, u"Print Size (11,00 x 8,50inch)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.id);
        OptSetItemValue(ctx_, ITEM_qdmDspUnit, c.metric ? 0 : 1);
        OptSetItemValue(ctx_, ITEM_qdmLanguageID, c.language);
        EXPECT_EQ(Load(ctx_, c.id), c.label);
    }
    // 2100 x 2970 tenths of a millimetre.
    SetUnit(ctx_, true);
    OptSetItemValue(ctx_, ITEM_qdmPaperFreeSizeWidth, OptUserUnitsToDots(UNIT_TENTH_MM, 2100, 1200));
    OptSetItemValue(ctx_, ITEM_qdmPaperFreeSizeLength, OptUserUnitsToDots(UNIT_TENTH_MM, 2970, 1200));
    EXPECT_EQ(Load(ctx_, 752), u"Custom Size (210.0 x 297.0mm)");
    // A small buffer cuts the completion and never writes past it.
    EXPECT_EQ(Load(ctx_, 752, 20), u"Custom Size (210.0 ");
}

TEST_F(StgUiStrings, UserSizeLabelsAndTheCustomPaperCache) {
    FreeSizeEntry* entry = StgGetFreeSizeEntry(ctx_, 2);
    ASSERT_NE(entry, nullptr);
    entry->width = kLetterWidthDots;
    entry->length = kLetterLengthDots;
    EXPECT_EQ(Load(ctx_, 111), u"User Size 3(215.9 x 279.4mm)");  // no user name: the loaded label
    std::strcpy(entry->userName, "Banner");
    EXPECT_EQ(Load(ctx_, 111), u"Banner(215.9 x 279.4mm)");
    // The size shows as the custom paper module allows it for the entry's
    // tray and orientation (tray 4 portrait: 3024-10200 dots wide in inches,
    // 3022-10204 in millimetres; 6600 dots long at least); a tray without a
    // range shows the size as stored.
    const struct {
        int16_t tray, orientation;
        int32_t width, length;
        bool metric;
        const char16_t* shown;
    } sizes[] = {
        {4, 1, 99999, 100, true, u"Banner(216.0 x 139.7mm)"},
        {4, 1, 99999, 100, false, u"Banner(8.50 x 5.50inch)"},
        {1, 2, 1, 99999, false, u"Banner(5.50 x 8.50inch)"},
        {7, 1, 30000, 100, true, u"Banner(635.0 x 2.2mm)"},
    };
    for (const auto& c : sizes) {
        SCOPED_TRACE(Narrow(c.shown));
        entry->tray = c.tray;
        entry->orientation = c.orientation;
        entry->width = c.width;
        entry->length = c.length;
        SetUnit(ctx_, c.metric);
        EXPECT_EQ(Load(ctx_, 111), c.shown);
    }
    SetUnit(ctx_, true);

    // Caching a user size labels its entry (ANSI label and default name).
    OptSetItemText(ctx_, OptFindItem(ctx_, ITEM_wdmFreeSizeName), u"Card");
    OptSetItemValue(ctx_, ITEM_wdmFreeSizeWidth, kLetterWidthDots);
    OptSetItemValue(ctx_, ITEM_wdmFreeSizeLength, kLetterLengthDots);
    StgCacheFreeSize(ctx_, 4);
    const FreeSizeEntry* cached = StgGetFreeSizeEntry(ctx_, 4);
    EXPECT_STREQ(cached->label, "Card(215.9 x 279.4mm)");
    EXPECT_STREQ(cached->defaultName, "Card(215.9 x 279.4mm)");

    // The two custom sizes get a wide label of at most 31 characters.
    OptSetItemValue(ctx_, ITEM_qdmPaperFreeSizeWidth, kLetterWidthDots);
    OptSetItemValue(ctx_, ITEM_qdmPaperFreeSizeLength, kLetterLengthDots);
    EXPECT_EQ(StgCacheCustomPaper(ctx_, 256, 10), 10);
    const FreeSizeEntry* custom = StgGetFreeSizeEntry(ctx_, 10);
    EXPECT_EQ(std::u16string(reinterpret_cast<const WCHAR*>(custom->label)), u"Custom Size (215.9 x 279.4mm)");
    OptSetItemValue(ctx_, ITEM_qdmPrintFreeSizeWidth, 999999);
    OptSetItemValue(ctx_, ITEM_qdmPrintFreeSizeLength, 999999);
    EXPECT_EQ(StgCacheCustomPaper(ctx_, 448, 11), 11);
    custom = StgGetFreeSizeEntry(ctx_, 11);
    const WCHAR* wide = reinterpret_cast<const WCHAR*>(custom->label);
    EXPECT_EQ(std::u16string(wide), u"Print Size (21166.7 x 21166.7mm");  // cut to 31
}

TEST_F(StgUiStrings, UnitNamesAndRangeFormats) {
    EXPECT_EQ(Load(ctx_, 154), u"mm");  // the current unit, whichever id asks
    SetUnit(ctx_, false);
    EXPECT_EQ(Load(ctx_, 153), u"inch");
    EXPECT_EQ(Load(ctx_, 153, 3), u"in");

    // Range labels: the fields get the unit's placeholder.
    EXPECT_EQ(Load(ctx_, 13275), u"Width (0.00 - 0.00)");
    SetUnit(ctx_, true);
    EXPECT_EQ(Load(ctx_, 13273), u"Length (0 - 0)");
    EXPECT_EQ(Load(ctx_, 13274), u"0 to 0");

    // Only two "%s" fields are ever filled; any other format stays as it is.
    const RewriteCase kFormats[] = {
        {u"%s-%s", u"0-0"},
        {u"100%% %s/%s", u"100% 0/0"},
        {u"%s only", u"%s only"},
        {u"%s %s %s", u"%s %s %s"},
        {u"%d %s %s", u"%d %s %s"},
        {u"%ls %s", u"%ls %s"},
        {u"%s %s %", u"%s %s %"},
        {u"no fields", u"no fields"},
    };
    ExpectRewrites(kFormats, [&](WCHAR* buf) { StgDecorateUiString(ctx_, 13276, buf, kRewriteCch); });
}

int g_expandCalls = 0;
int expand_profile_name(DriverContext*, uint32_t event, void* argument, void*) {
    if (event != OPT_EVENT_EXPAND_UI_STRING) return 0;
    ++g_expandCalls;
    auto* arg = static_cast<ModuleEventExpandString*>(argument);
    wsprintfW(arg->buffer, u"Profile #%d (%d)", arg->stringId - 564, static_cast<int>(arg->cchBuffer));
    return 1;
}

TEST_F(StgUiStrings, ColourMatchingEntriesAskTheModules) {
    int32_t count = 0;
    const ExtensionModule* table = OptGetExtensionModuleTable(&count);
    std::vector<ExtensionModule> rows(table, table + count);
    rows[0].pfnOnEvent = expand_profile_name;
    ASSERT_TRUE(OptLoadExtensionModules(ctx_, rows.data(), count));
    g_expandCalls = 0;
    EXPECT_EQ(Load(ctx_, 567, 40), u"Profile #3 (40)");
    EXPECT_EQ(g_expandCalls, 1);
    EXPECT_EQ(Load(ctx_, 100), u"Printer Settings");
    EXPECT_EQ(g_expandCalls, 1);
}

TEST_F(StgUiStrings, CustomMediaNamesAndTheirCut) {
    ctx_->work->modelFlags |= 1;  // the model carries custom media
    ItemRecord* media = OptFindItem(ctx_, ITEM_wdmCustomMedia2Name);
    EXPECT_EQ(Load(ctx_, 13709), u"Custom Media 2");  // no name: as loaded
    OptSetItemText(ctx_, media, u"Glossy Card Stock");
    EXPECT_EQ(Load(ctx_, 13709), u"Glossy Card Stock");
    EXPECT_EQ(Load(ctx_, 13708), u"Custom Media 1");
    // The API library cuts the 8-bit name; the others the wide one.
    CoreSetFlavour(CoreFlavour::Api);
    EXPECT_EQ(Load(ctx_, 13709, 10), u"Glossy Ca");
    CoreSetFlavour(CoreFlavour::Interface);
    EXPECT_EQ(Load(ctx_, 13709, 10), u"Glossy Ca");
    // Without the model flag the label stays as loaded.
    ctx_->work->modelFlags &= ~1u;
    EXPECT_EQ(Load(ctx_, 13709), u"Custom Media 2");
}

TEST_F(StgUiStrings, DoubleByteMediaNameIsCutBetweenCharacters) {
    ASSERT_TRUE(PlatSetProfileValue("CodePage", "932"));
    ctx_->work->modelFlags |= 1;
    std::u16string name(20, u'\u3042');  // twenty double-byte characters (40 bytes)
    OptSetItemText(ctx_, OptFindItem(ctx_, ITEM_wdmCustomMedia5Name), name.c_str());
    CoreSetFlavour(CoreFlavour::Api);
    EXPECT_EQ(Load(ctx_, 13712, 10), std::u16string(4, u'\u3042'));   // 8 bytes
    EXPECT_EQ(Load(ctx_, 13712, 11), std::u16string(5, u'\u3042'));   // 10 bytes
    // A name with single-byte characters in front: "ab" and then pairs.
    OptSetItemText(ctx_, OptFindItem(ctx_, ITEM_wdmCustomMedia5Name), (u"ab" + name).c_str());
    EXPECT_EQ(Load(ctx_, 13712, 10), u"ab" + std::u16string(3, u'\u3042'));
    CoreSetFlavour(CoreFlavour::Renderer);
    EXPECT_EQ(Load(ctx_, 13712, 10), u"ab" + std::u16string(7, u'\u3042'));
}

TEST_F(StgUiStrings, SingleByteMediaNameKeepsEveryByteThatFits) {
    // Code page 1252 has no lead bytes: accented letters in 0x81-0x9F and
    // 0xE0-0xFC (double-byte leads in 932) are one byte each.
    ctx_->work->modelFlags |= 1;
    CoreSetFlavour(CoreFlavour::Api);
    const struct {
        std::u16string name;
        int32_t size;
        std::u16string shown;
    } cases[] = {
        {std::u16string(20, u'\u00E9'), 10, std::u16string(9, u'\u00E9')},          // 0xE9
        {u"a" + std::u16string(20, u'\u0153'), 10, u"a" + std::u16string(8, u'\u0153')},  // 0x9C
        {std::u16string(20, u'\u00FC'), 2, std::u16string(1, u'\u00FC')},          // 0xFC
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        OptSetItemText(ctx_, OptFindItem(ctx_, ITEM_wdmCustomMedia5Name), c.name.c_str());
        EXPECT_EQ(Load(ctx_, 13712, c.size), c.shown);
    }
}

// ---------------------------------------------------------------- numbers

TEST_F(StgUiStrings, ScaledNumbersAndTheDecimalComma) {
    struct Case {
        int32_t scale;
        int32_t value;
        const char* text;
    };
    const Case kCases[] = {
        {10000, 12345, "1.2345"}, {10, 7, "0.7"},       {1, 7, "7"},           {100, 12345, "123.45"},
        {1000, 5, "0.005"},       {10, -7, "-0.7"},     {100, -250, "-2.50"},  {15, 7, "0.7"},
        {0, 42, "42"},            {-10, 42, "42"},      {100000, 5, "5"},      {10, INT32_MIN, "-214748364.8"},
        {10, INT32_MAX, "214748364.7"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        WCHAR buf[UI_SCALED_NUMBER_CCH];
        StgFormatScaledNumber(buf, c.scale, c.value, ctx_);
        EXPECT_EQ(std::u16string(buf), Wide(c.text));
        StgFormatScaledNumber(buf, c.scale, c.value, nullptr);
        EXPECT_EQ(std::u16string(buf), Wide(c.text));
    }
    OptSetItemValue(ctx_, ITEM_qdmLanguageID, kLanguageFrench);
    WCHAR buf[UI_SCALED_NUMBER_CCH];
    StgFormatScaledNumber(buf, 10000, 12345, ctx_);
    EXPECT_EQ(std::u16string(buf), u"1,2345");
    StgFormatScaledNumber(buf, 1, 12345, ctx_);
    EXPECT_EQ(std::u16string(buf), u"12345");

    const RewriteCase kCommas[] = {
        {u"Size 1.5 (2.5 x 3.0", u"Size 1.5 (2,5 x 3,0"},
        {u"1.5", u"1,5"},
        {u".(.", u".(,"},
        {u"a.b(", u"a.b("},
        {u"(.)", u"(,)"},
        {u"", u""},
    };
    ExpectRewrites(kCommas, StgUseDecimalComma);
    StgUseDecimalComma(nullptr);
}

// ---------------------------------------------------------------- bitmap files

std::string BitmapBytes(uint32_t infoSize, size_t total) {
    std::string b(total, '\0');
    b[0] = 'B';
    b[1] = 'M';
    for (int i = 0; i < 4 && 14 + i < static_cast<int>(total); ++i)
        b[static_cast<size_t>(14 + i)] = static_cast<char>((infoSize >> (8 * i)) & 0xFF);
    return b;
}

TEST_F(StgUiStrings, BitmapFilesOpenOnlyWithAnInfoHeader) {
    WriteHostFile("C/bmp/info.bmp", BitmapBytes(40, 60));
    WriteHostFile("C/bmp/core.bmp", BitmapBytes(12, 60));
    WriteHostFile("C/bmp/v5.bmp", BitmapBytes(124, 160));
    WriteHostFile("C/bmp/short.bmp", BitmapBytes(40, 16));
    struct Case {
        const char16_t* path;
        int answer;
    };
    const Case kCases[] = {
        {u"C:\\bmp\\info.bmp", 1}, {u"C:\\bmp\\core.bmp", 0},    {u"C:\\bmp\\v5.bmp", 0},
        {u"C:\\bmp\\short.bmp", 0}, {u"C:\\bmp\\missing.bmp", 0}, {u"", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(Narrow(c.path));
        HFILE file = 12345;
        EXPECT_EQ(StgOpenBitmapFile(c.path, &file), c.answer);
        if (c.answer == 1) {
            ASSERT_NE(file, HFILE_ERROR);
            EXPECT_EQ(_llseek(file, 0, FILE_CURRENT), 18);  // just after the header size
            EXPECT_EQ(_lclose(file), 0);
        } else {
            EXPECT_EQ(file, HFILE_ERROR);
        }
    }
    // A refused file is closed: an exclusive open succeeds.
    HFILE file = 0;
    EXPECT_EQ(StgOpenBitmapFile(u"C:\\bmp\\core.bmp", &file), 0);
    HFILE exclusive = _lopen("C:\\bmp\\core.bmp", OF_READ | OF_SHARE_EXCLUSIVE);
    EXPECT_NE(exclusive, HFILE_ERROR);
    _lclose(exclusive);
    // A path whose ANSI form is longer than MAX_PATH - 1 bytes is refused, not cut.
    std::u16string longPath = u"C:\\" + std::u16string(300, u'a') + u".bmp";
    EXPECT_EQ(StgOpenBitmapFile(longPath.c_str(), &file), 0);
    EXPECT_EQ(StgOpenBitmapFile(nullptr, &file), 0);
    EXPECT_EQ(StgOpenBitmapFile(u"C:\\bmp\\info.bmp", nullptr), 0);
}

TEST(StgStripMnemonic, CaptionsShownAsNamesLoseTheirMarkers) {
    const struct {
        const char16_t* caption;
        const char16_t* name;
    } kCases[] = {
        {u"Feed &long edge first", u"Feed long edge first"},
        {u"&Feed short edge first", u"Feed short edge first"},
        {u"Paper && tray", u"Paper & tray"},       // a literal '&'
        {u"&&&Both", u"&Both"},                    // a literal '&' before a marked letter
        {u"Ends with &", u"Ends with "},           // a last lone '&' marks nothing
        {u"No marker", u"No marker"},
        {u"", u""},
    };
    for (const auto& c : kCases) {
        std::u16string text = c.caption;
        StgStripMnemonic(text.data());
        EXPECT_EQ(std::u16string(text.c_str()), c.name);
    }
    StgStripMnemonic(nullptr);  // nothing to do
}

}  // namespace
