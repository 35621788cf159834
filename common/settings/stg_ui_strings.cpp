// Resource strings of the user interface and the label completions.
//
// Owns the context's UI resource module handle (ctx->uiModule, loaded on
// first use, freed with the context), the label table that says how a
// string is completed, and the number formats of labels. Reads option items
// (sizes, tray and media names, the display unit, the language), the custom
// paper cache and bitmap files; writes only the caller's buffers. Takes no
// lock.

#include "settings/stg_ui_strings.h"

#include <atomic>
#include <cstring>
#include <iterator>

#include "core_flavour.h"
#include "model/mdl_build.h"
#include "option/opt_devmode.h"
#include "option/opt_mod_handlers.h"
#include "option/opt_modules.h"
#include "option/opt_undo.h"
#include "option/option.h"
#include "settings/stg_user_lists.h"
#include "wcrt.h"
#include "windows.h"

namespace {

// Label table, as ranges of consecutive string ids: first id, count, item of
// the first id (the item column steps with the id; 0 for kinds that use no
// item), kind. The ranges do not overlap.
struct UiLabelRange {
    uint32_t firstId;
    uint32_t count;
    uint16_t firstItem;
    UiLabelKind kind;
};
const UiLabelRange kLabelRanges[] = {
    {29, 9, ITEM_wdmPrintPostTray1Name, UI_LABEL_OUTPUT_TRAY},     // output trays 1-9
    {813, 9, ITEM_wdmPrintPostTray1Name, UI_LABEL_OUTPUT_TRAY},    // output trays 1-9, second set
    {50017, 9, ITEM_wdmPrintPostTray1Name, UI_LABEL_OUTPUT_TRAY},  // output trays 1-9, third set
    {UI_STRING_USER_SIZE_FIRST, FREE_SIZE_COUNT, 0, UI_LABEL_CUSTOM_SIZE},  // user sizes 1-10
    {UI_STRING_CUSTOM_PAPER, 1, 0, UI_LABEL_CUSTOM_SIZE},
    {UI_STRING_CUSTOM_PRINT, 1, 0, UI_LABEL_CUSTOM_SIZE},
    {13379, 1, 0, UI_LABEL_CUSTOM_SIZE},                           // custom paper size
    {13383, 1, 0, UI_LABEL_CUSTOM_SIZE},                           // custom print size
    {UI_STRING_UNIT_MM, 2, 0, UI_LABEL_UNIT_NAME},                 // 153 mm, 154 inch
    {565, 16, 0, UI_LABEL_CMM_ENTRY},                              // colour-matching entries
    {13273, 4, 0, UI_LABEL_SIZE_RANGE},                            // 13273-13274 length, 13275-13276 width
    {13708, 16, ITEM_wdmCustomMedia1Name, UI_LABEL_CUSTOM_MEDIA},  // custom media 1-16
};
static_assert(ITEM_wdmPrintPostTray9Name == ITEM_wdmPrintPostTray1Name + 8);
static_assert(ITEM_wdmCustomMedia16Name == ITEM_wdmCustomMedia1Name + 15);

// The two custom sizes of the device mode: string ids and their items.
struct CustomSizeRow {
    uint32_t stringId;
    uint16_t widthItem;
    uint16_t lengthItem;
};
const CustomSizeRow kCustomSizes[] = {
    {UI_STRING_CUSTOM_PAPER, ITEM_qdmPaperFreeSizeWidth, ITEM_qdmPaperFreeSizeLength},
    {13379, ITEM_qdmPaperFreeSizeWidth, ITEM_qdmPaperFreeSizeLength},
    {UI_STRING_CUSTOM_PRINT, ITEM_qdmPrintFreeSizeWidth, ITEM_qdmPrintFreeSizeLength},
    {13383, ITEM_qdmPrintFreeSizeWidth, ITEM_qdmPrintFreeSizeLength},
};

// Longest text item the completions read (custom media names), in characters with the terminator.
constexpr uint32_t kItemTextCch = 257;
// The custom media feature: build feature 5, model feature bit 12, model flag 1.
constexpr uint16_t kCustomMediaFeature = 5;
constexpr uint32_t kCustomMediaFeatureBit = 12;
constexpr uint32_t kCustomMediaModelFlag = 1;
// Bitmap files: offset and value of the information header size.
constexpr LONG kInfoHeaderSizeOffset = 14;
constexpr uint32_t kInfoHeaderSize = 40;

std::atomic<StgUiStringExpander> g_expander{nullptr};

bool is_high_surrogate(WCHAR c) { return c >= 0xD800 && c <= 0xDBFF; }

// Appends text to buf (size characters with the terminator), cutting what
// does not fit, never after the first half of a surrogate pair.
void append(WCHAR* buf, int32_t size, const WCHAR* text) {
    if (buf == nullptr || size < 1 || text == nullptr) return;
    int32_t n = static_cast<int32_t>(wcsnlen_s(buf, static_cast<size_t>(size)));
    if (n >= size) {  // an unterminated buffer: terminate it where it ends
        buf[size - 1] = 0;
        return;
    }
    for (; *text != 0 && n < size - 1; ++text) buf[n++] = *text;
    if (*text != 0 && n > 0 && is_high_surrogate(buf[n - 1])) --n;
    buf[n] = 0;
}

// Replaces buf by text, cut as append does.
void assign(WCHAR* buf, int32_t size, const WCHAR* text) {
    if (buf == nullptr || size < 1) return;
    buf[0] = 0;
    append(buf, size, text);
}

// Fills a label format whose conversions are exactly two "%s" (and "%%" for
// a percent sign) with first and second into out (size characters). Answers
// false, leaving out untouched, for any other conversion or field count.
bool fill_two_fields(const WCHAR* format, const WCHAR* first, const WCHAR* second, WCHAR* out, int32_t size) {
    WCHAR text[CONTEXT_TEXT_BUFFER_CCH] = {};
    int32_t fields = 0;
    const int32_t cap = static_cast<int32_t>(std::size(text));
    for (const WCHAR* p = format; *p != 0; ++p) {
        if (*p != TEXT('%')) {
            const WCHAR one[2] = {*p, 0};
            append(text, cap, one);
            continue;
        }
        if (p[1] == TEXT('%')) {
            append(text, cap, TEXT("%"));
        } else if (p[1] == TEXT('s') && fields < 2) {
            append(text, cap, fields == 0 ? first : second);
            ++fields;
        } else {
            return false;
        }
        ++p;
    }
    if (fields != 2) return false;
    assign(out, size, text);
    return true;
}

// The text of a text item into dst (dstCch characters); "" when the item is
// not a text item or its width needs more room.
void item_text(const DriverContext* ctx, uint16_t itemId, WCHAR* dst, uint32_t dstCch) {
    dst[0] = 0;
    const ItemRecord* item = OptFindItem(ctx, itemId);
    if (item == nullptr) return;
    const uint32_t kind = ItemTypeKind(item->type);
    const uint32_t width = ItemTypeWidth(item->type);
    const bool ansi = ItemKindIsAnsiText(kind);
    if ((!ansi && !ItemKindIsWideText(kind)) || (ansi ? width : width / sizeof(WCHAR)) > dstCch) return;
    if (OptGetItemText(ctx, item, dst) == nullptr) dst[0] = 0;
    dst[dstCch - 1] = 0;
}

// The name of the current display unit ("" without the module).
void unit_name(DriverContext* ctx, WCHAR* dst) {
    const uint32_t id = OptIsMetricUnit(ctx) ? UI_STRING_UNIT_MM : UI_STRING_UNIT_INCH;
    StgLoadUiString(ctx, id, dst, UI_UNIT_NAME_CCH + 1, FALSE);
}

// Kind 1: ":" and the tray's name.
void complete_output_tray(DriverContext* ctx, uint16_t item, WCHAR* buffer, int32_t size) {
    WCHAR name[kItemTextCch];
    item_text(ctx, item, name, kItemTextCch);
    append(buffer, size, TEXT(":"));
    append(buffer, size, name);
}

// Kind 2: the size in display units, the unit name and ")".
void complete_custom_size(DriverContext* ctx, uint32_t stringId, WCHAR* buffer, int32_t size) {
    int32_t width = 0;
    int32_t length = 0;
    if (stringId >= UI_STRING_USER_SIZE_FIRST && stringId < UI_STRING_USER_SIZE_FIRST + FREE_SIZE_COUNT) {
        const FreeSizeEntry* entry = StgGetFreeSizeEntry(ctx, stringId - UI_STRING_USER_SIZE_FIRST);
        if (entry == nullptr) return;
        // The entry's user name, when it has one, stands for the size.
        char name[sizeof entry->userName + 1] = {};
        std::memcpy(name, entry->userName, sizeof entry->userName);
        if (name[0] != 0) {
            WCHAR wide[sizeof name];
            MdlAnsiToWide(wide, name, static_cast<int>(std::size(wide)));
            assign(buffer, size, wide);
        }
        // The size as the custom paper module allows it for its tray and orientation.
        width = entry->width;
        length = entry->length;
        int32_t max = 0;
        int32_t min = 0;
        if (OptGetFreeSizeRange(ctx, static_cast<uint16_t>(entry->tray), static_cast<uint16_t>(entry->orientation),
                                &max, &min, FALSE))
            width = width > max ? max : width < min ? min : width;
        if (OptGetFreeSizeRange(ctx, static_cast<uint16_t>(entry->tray), static_cast<uint16_t>(entry->orientation),
                                &max, &min, TRUE))
            length = length > max ? max : length < min ? min : length;
        width = OptDotsToDisplayUnits(ctx, 0, width);
        length = OptDotsToDisplayUnits(ctx, 0, length);
    } else {
        for (const CustomSizeRow& row : kCustomSizes) {
            if (row.stringId != stringId) continue;
            width = OptDotsToDisplayUnits(ctx, row.widthItem, 0);
            length = OptDotsToDisplayUnits(ctx, row.lengthItem, 0);
        }
    }
    const bool metric = OptIsMetricUnit(ctx) != 0;
    const int32_t div = metric ? 10 : 100;
    WCHAR text[64];
    wsprintfW(text, metric ? TEXT("(%ld.%01d x %ld.%01d") : TEXT("(%ld.%02d x %ld.%02d"), width / div, width % div,
              length / div, length % div);
    append(buffer, size, text);
    WCHAR unit[UI_UNIT_NAME_CCH + 1];
    unit_name(ctx, unit);
    append(buffer, size, unit);
    append(buffer, size, TEXT(")"));
    if (OptUsesDecimalComma(ctx)) StgUseDecimalComma(buffer);
}

// Kind 5: the two limits of the size range into the label format: 13273 and
// 13274 the length range, 13275 and 13276 the width range of the tray and
// orientation that the active custom-size dialog edits. Another dialog, or a
// tray and orientation without a range, fills both fields with the unit's
// placeholder.
void complete_size_range(DriverContext* ctx, uint32_t stringId, WCHAR* buffer, int32_t size) {
    const bool metric = OptIsMetricUnit(ctx) != 0;
    WCHAR low[24];
    WCHAR high[24];
    lstrcpynW(low, metric ? TEXT("0") : TEXT("0.00"), static_cast<int>(std::size(low)));
    lstrcpynW(high, low, static_cast<int>(std::size(high)));
    const uint16_t dialog = static_cast<uint16_t>(ctx->activeDialog & 0xFFFF);
    uint16_t trayItem = ITEM_wdmFreeSizeTray;
    uint16_t orientItem = ITEM_wdmFreeSizeOrient;
    if (dialog == 1041) {
        const bool input = OptGetItemValue(ctx, ITEM_wdmInputFreeSizeType, nullptr) == 1;
        trayItem = input ? ITEM_qdmPaperFreeSizeTray : ITEM_qdmPrintFreeSizeTray;
        orientItem = input ? ITEM_qdmPaperFreeSizeOrient : ITEM_qdmPrintFreeSizeOrient;
    }
    int32_t max = 0;
    int32_t min = 0;
    if ((dialog == 1017 || dialog == 1041) &&
        OptGetFreeSizeRange(ctx, static_cast<uint16_t>(OptGetItemValue(ctx, trayItem, nullptr)),
                            static_cast<uint16_t>(OptGetItemValue(ctx, orientItem, nullptr)), &max, &min,
                            stringId < 13275 ? TRUE : FALSE)) {
        WCHAR* texts[] = {low, high};
        const int32_t dots[] = {min, max};
        for (int i = 0; i < 2; ++i) {
            StgFormatScaledNumber(texts[i], metric ? 10 : 100, OptDotsToDisplayUnits(ctx, 0, dots[i]), ctx);
            // Whole millimetres drop their decimal: 210.0 shows as 210.
            const int len = lstrlenW(texts[i]);
            if (metric && len >= 2 && texts[i][len - 1] == TEXT('0')) texts[i][len - 2] = 0;
        }
    }
    WCHAR format[CONTEXT_TEXT_BUFFER_CCH];
    lstrcpynW(format, buffer, static_cast<int>(std::size(format)));
    fill_two_fields(format, low, high, buffer, size);
}

// Cuts 8-bit text of the system ANSI code page (the one MdlWideToAnsi
// converts to) so that it fits size - 1 bytes without splitting a
// double-byte character: the lead bytes are that code page's own, so a
// single-byte code page never loses a character it does not have to.
void cut_ansi(char* text, int32_t size) {
    const int32_t len = static_cast<int32_t>(std::strlen(text));
    if (len < size) return;
    const UINT codePage = GetACP();
    int32_t pos = 0;
    while (pos < size - 1) {
        const bool lead = IsDBCSLeadByteEx(codePage, static_cast<BYTE>(text[pos])) != 0;
        if (!lead) {
            ++pos;
            continue;
        }
        if (pos >= size - 2) break;
        pos += 2;
    }
    text[pos] = 0;
}

// Kind 6: the user's name of the custom media, when the feature is present
// and the name is not empty.
void complete_custom_media(DriverContext* ctx, uint16_t item, WCHAR* buffer, int32_t size) {
    if (!OptIsFeatureBuilt(ctx, kCustomMediaFeature, 0) || !OptTestFeatureBit(kCustomMediaFeatureBit) ||
        !OptTestModelFlag(ctx, kCustomMediaModelFlag))
        return;
    WCHAR name[kItemTextCch];
    item_text(ctx, item, name, kItemTextCch);
    if (name[0] == 0) return;
    const CoreFlavour flavour = CoreGetFlavour();
    if (flavour == CoreFlavour::Interface || flavour == CoreFlavour::Renderer) {
        assign(buffer, size, name);
        return;
    }
    // The API library hands the name on as 8-bit text: cut it there.
    char ansi[kItemTextCch];
    MdlWideToAnsi(ansi, name, static_cast<int>(sizeof ansi));
    cut_ansi(ansi, size);
    WCHAR wide[kItemTextCch];
    MdlAnsiToWide(wide, ansi, static_cast<int>(std::size(wide)));
    assign(buffer, size, wide);
}

}  // namespace

UiLabelKind StgGetUiLabelKind(uint32_t stringId, uint16_t* outItem) {
    if (outItem != nullptr) *outItem = 0;
    for (const UiLabelRange& r : kLabelRanges) {
        if (stringId < r.firstId || stringId - r.firstId >= r.count) continue;
        if (outItem != nullptr && r.firstItem != 0)
            *outItem = static_cast<uint16_t>(r.firstItem + (stringId - r.firstId));
        return r.kind;
    }
    return UI_LABEL_NONE;
}

HMODULE StgGetUiResourceModule(DriverContext* ctx) {
    if (ctx == nullptr) return nullptr;
    if (ctx->uiModule != nullptr) return ctx->uiModule;
    const WCHAR* path = OptGetResourceModulePath(ctx);
    if (path == nullptr || path[0] == 0) return nullptr;
    ctx->uiModule = LoadLibraryW(path);
    return ctx->uiModule;
}

DriverContext* StgFreeContextModules(DriverContext* ctx) {
    if (ctx == nullptr) return ctx;
    if (ctx->uiModule != nullptr) FreeLibrary(ctx->uiModule);
    if (ctx->uiModule2 != nullptr) FreeLibrary(ctx->uiModule2);
    ctx->uiModule = nullptr;
    ctx->uiModule2 = nullptr;
    return ctx;
}

void StgLoadUiString(DriverContext* ctx, uint32_t stringId, WCHAR* dst, int32_t size, BOOL decorate) {
    if (dst == nullptr || size < 1) return;
    dst[0] = 0;
    HMODULE module = StgGetUiResourceModule(ctx);
    if (module == nullptr) return;
    LoadStringW(module, stringId, dst, size);
    if (!decorate) return;
    const StgUiStringExpander expander = g_expander.load();
    if (expander != nullptr) {
        dst[size - 1] = 0;
        expander(ctx, static_cast<int32_t>(stringId), dst, size);
    } else {
        StgDecorateUiString(ctx, stringId, dst, size);
    }
}

StgUiStringExpander StgSetUiStringExpander(StgUiStringExpander expander) { return g_expander.exchange(expander); }

void StgStripMnemonic(WCHAR* text) {
    if (text == nullptr) return;
    WCHAR* out = text;
    for (const WCHAR* in = text; *in != 0; ++in) {
        if (*in == TEXT('&')) {
            if (in[1] != TEXT('&')) continue;
            ++in;
        }
        *out++ = *in;
    }
    *out = 0;
}

BOOL StgIsPlainUiString(uint32_t stringId) {
    return g_expander.load() == nullptr && StgGetUiLabelKind(stringId, nullptr) == UI_LABEL_NONE;
}

void StgDecorateUiString(DriverContext* ctx, uint32_t stringId, WCHAR* buffer, int32_t size) {
    if (ctx == nullptr || buffer == nullptr || size < 1) return;
    buffer[size - 1] = 0;
    uint16_t item = 0;
    switch (StgGetUiLabelKind(stringId, &item)) {
    case UI_LABEL_OUTPUT_TRAY: complete_output_tray(ctx, item, buffer, size); break;
    case UI_LABEL_CUSTOM_SIZE: complete_custom_size(ctx, stringId, buffer, size); break;
    case UI_LABEL_UNIT_NAME: {
        WCHAR unit[UI_UNIT_NAME_CCH + 1];
        unit_name(ctx, unit);
        assign(buffer, size, unit);
        break;
    }
    case UI_LABEL_CMM_ENTRY: {
        ModuleEventExpandString arg{static_cast<uint16_t>(stringId), buffer, static_cast<uint32_t>(size)};
        OptBroadcastModuleEvent(ctx, OPT_EVENT_EXPAND_UI_STRING, &arg);
        buffer[size - 1] = 0;
        break;
    }
    case UI_LABEL_SIZE_RANGE: complete_size_range(ctx, stringId, buffer, size); break;
    case UI_LABEL_CUSTOM_MEDIA: complete_custom_media(ctx, item, buffer, size); break;
    case UI_LABEL_NONE: break;
    }
}

void StgLabelFreeSizeEntry(DriverContext* ctx, uint32_t index, uint32_t stringId) {
    FreeSizeEntry* entry = StgGetFreeSizeEntry(ctx, index);
    if (entry == nullptr) return;
    WCHAR text[CONTEXT_TEXT_BUFFER_CCH];
    StgLoadUiString(ctx, stringId, text, static_cast<int32_t>(std::size(text)), TRUE);
    if (stringId >= UI_STRING_USER_SIZE_FIRST && stringId < UI_STRING_USER_SIZE_FIRST + FREE_SIZE_COUNT) {
        MdlWideToAnsi(entry->label, text, static_cast<int>(sizeof entry->label));
        std::memcpy(entry->defaultName, entry->label, sizeof entry->defaultName);
        return;
    }
    WCHAR wide[sizeof entry->label / sizeof(WCHAR)];
    assign(wide, static_cast<int32_t>(std::size(wide)), text);
    std::memset(entry->label, 0, sizeof entry->label);
    std::memcpy(entry->label, wide, (static_cast<size_t>(lstrlenW(wide)) + 1) * sizeof(WCHAR));
}

void StgFormatScaledNumber(WCHAR* dst, int32_t scale, int32_t value, DriverContext* ctx) {
    if (dst == nullptr) return;
    int digits = 0;
    for (int32_t s = scale; s > 1; s /= 10) ++digits;
    static const struct {
        uint32_t divisor;
        const WCHAR* format;
    } kFormats[] = {{10, TEXT("%s%ld.%01u")}, {100, TEXT("%s%ld.%02u")}, {1000, TEXT("%s%ld.%03u")}, {10000, TEXT("%s%ld.%04u")}};
    // The magnitude is formatted with the sign in front, so that -7 at scale
    // 10 reads -0.7 (a remainder is never negative).
    const uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    const WCHAR* sign = value < 0 ? TEXT("-") : TEXT("");
    if (digits >= 1 && digits <= 4) {
        const auto& f = kFormats[digits - 1];
        wsprintfW(dst, f.format, sign, static_cast<LONG>(magnitude / f.divisor), magnitude % f.divisor);
    } else {
        wsprintfW(dst, TEXT("%ld"), value);
    }
    if (ctx != nullptr && OptUsesDecimalComma(ctx)) StgUseDecimalComma(dst);
}

void StgUseDecimalComma(WCHAR* text) {
    if (text == nullptr) return;
    for (int32_t i = lstrlenW(text) - 1; i >= 0 && text[i] != TEXT('('); --i)
        if (text[i] == TEXT('.')) text[i] = TEXT(',');
}

int StgOpenBitmapFile(const WCHAR* path, HFILE* out) {
    if (out == nullptr) return 0;
    *out = HFILE_ERROR;
    // A path whose ANSI form does not fit is refused, never opened cut short.
    if (path == nullptr) return 0;
    const int cb = WideCharToMultiByte(CP_ACP, 0, path, -1, nullptr, 0, nullptr, nullptr);
    if (cb <= 1 || cb > MAX_PATH) return 0;
    char ansi[MAX_PATH];
    MdlWideToAnsi(ansi, path, static_cast<int>(sizeof ansi));
    HFILE file = _lopen(ansi, OF_READ);
    if (file == HFILE_ERROR) return 0;
    uint8_t bytes[4] = {};
    uint32_t headerSize = 0;
    if (_llseek(file, kInfoHeaderSizeOffset, FILE_BEGIN) == kInfoHeaderSizeOffset &&
        _lread(file, bytes, sizeof bytes) == sizeof bytes)
        std::memcpy(&headerSize, bytes, sizeof headerSize);
    if (headerSize != kInfoHeaderSize) {
        _lclose(file);
        return 0;
    }
    *out = file;
    return 1;
}
