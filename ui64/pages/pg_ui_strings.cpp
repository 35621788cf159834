// The interface library's completion of UI strings: the expansion table that
// says which strings show current values, and PgExpandUiString, which the
// core's StgLoadUiString calls for every string loaded with decorate once
// the library has registered it (PrnRegisterCoreVariants).
//
// Reads option items (tray and media names, custom sizes, the display unit
// and language), the custom paper cache and the context's active dialog;
// writes only the caller's buffer, never past its size. Texts from the
// resource module and from items are outside input: a range format is
// filled only here, field by field, and never reaches a printf-style
// formatter. No lock.

#include <cstring>
#include <iterator>
#include <string>

#include "option/opt_devmode.h"
#include "option/opt_mod_handlers.h"
#include "option/opt_modules.h"
#include "option/opt_undo.h"
#include "pg_engine.h"
#include "settings/stg_ui_strings.h"
#include "settings/stg_user_lists.h"

namespace {

using WideString = std::basic_string<WCHAR>;

enum UiExpansionKind : int32_t {
    EXPAND_ITEM_TEXT = 1,          // ":" and the item's text
    EXPAND_FREE_SIZE = 2,          // a custom size: "(w x l" + unit name + ")"
    EXPAND_UNIT_NAME = 3,          // the name of the current display unit
    EXPAND_MODULE_TEXT = 4,        // a module writes the text (event 16)
    EXPAND_SIZE_RANGE = 5,         // a format whose two "%s" get the range's minimum and maximum
    EXPAND_CUSTOM_MEDIA_NAME = 6,  // the user's name of a custom media
};

// Expansion table: string id, item (kind 1 and 6: the item whose text is
// shown; kind 2: the custom size, 1-10 the user sizes, 11 the custom paper
// size, 12 the custom print size; else 0), kind. Searched from the top, the
// first row of an id decides; ended by string id 0.
struct UiStringExpansionRow {
    int32_t stringId;
    int32_t item;
    int32_t kind;
};
const UiStringExpansionRow UiStringExpansionTable[] = {
    {29, ITEM_wdmPrintPostTray1Name, EXPAND_ITEM_TEXT},
    {30, ITEM_wdmPrintPostTray1Name + 1, EXPAND_ITEM_TEXT},
    {31, ITEM_wdmPrintPostTray1Name + 2, EXPAND_ITEM_TEXT},
    {32, ITEM_wdmPrintPostTray1Name + 3, EXPAND_ITEM_TEXT},
    {33, ITEM_wdmPrintPostTray1Name + 4, EXPAND_ITEM_TEXT},
    {34, ITEM_wdmPrintPostTray1Name + 5, EXPAND_ITEM_TEXT},
    {35, ITEM_wdmPrintPostTray1Name + 6, EXPAND_ITEM_TEXT},
    {36, ITEM_wdmPrintPostTray1Name + 7, EXPAND_ITEM_TEXT},
    {37, ITEM_wdmPrintPostTray1Name + 8, EXPAND_ITEM_TEXT},
    {813, ITEM_wdmPrintPostTray1Name, EXPAND_ITEM_TEXT},  // IDS_OUTPUT_UPPER1
    {814, ITEM_wdmPrintPostTray1Name + 1, EXPAND_ITEM_TEXT},
    {815, ITEM_wdmPrintPostTray1Name + 2, EXPAND_ITEM_TEXT},
    {816, ITEM_wdmPrintPostTray1Name + 3, EXPAND_ITEM_TEXT},
    {817, ITEM_wdmPrintPostTray1Name + 4, EXPAND_ITEM_TEXT},
    {818, ITEM_wdmPrintPostTray1Name + 5, EXPAND_ITEM_TEXT},
    {819, ITEM_wdmPrintPostTray1Name + 6, EXPAND_ITEM_TEXT},
    {820, ITEM_wdmPrintPostTray1Name + 7, EXPAND_ITEM_TEXT},
    {821, ITEM_wdmPrintPostTray1Name + 8, EXPAND_ITEM_TEXT},  // IDS_OUTPUT_UPPER9
    {50017, ITEM_wdmPrintPostTray1Name, EXPAND_ITEM_TEXT},
    {50018, ITEM_wdmPrintPostTray1Name + 1, EXPAND_ITEM_TEXT},
    {50019, ITEM_wdmPrintPostTray1Name + 2, EXPAND_ITEM_TEXT},
    {50020, ITEM_wdmPrintPostTray1Name + 3, EXPAND_ITEM_TEXT},
    {50021, ITEM_wdmPrintPostTray1Name + 4, EXPAND_ITEM_TEXT},
    {50022, ITEM_wdmPrintPostTray1Name + 5, EXPAND_ITEM_TEXT},
    {50023, ITEM_wdmPrintPostTray1Name + 6, EXPAND_ITEM_TEXT},
    {50024, ITEM_wdmPrintPostTray1Name + 7, EXPAND_ITEM_TEXT},
    {50025, ITEM_wdmPrintPostTray1Name + 8, EXPAND_ITEM_TEXT},
    {109, 1, EXPAND_FREE_SIZE},  // IDS_FREESIZE1
    {110, 2, EXPAND_FREE_SIZE},
    {111, 3, EXPAND_FREE_SIZE},
    {112, 4, EXPAND_FREE_SIZE},
    {113, 5, EXPAND_FREE_SIZE},
    {114, 6, EXPAND_FREE_SIZE},
    {115, 7, EXPAND_FREE_SIZE},
    {116, 8, EXPAND_FREE_SIZE},
    {117, 9, EXPAND_FREE_SIZE},
    {118, 10, EXPAND_FREE_SIZE},     // IDS_FREESIZE10
    {752, 11, EXPAND_FREE_SIZE},     // IDS_FREESIZE_STATUS_PAPER
    {753, 12, EXPAND_FREE_SIZE},     // IDS_FREESIZE_STATUS_PRINT
    {13379, 11, EXPAND_FREE_SIZE},   // custom paper size
    {13383, 12, EXPAND_FREE_SIZE},   // custom print size
    {153, 0, EXPAND_UNIT_NAME},      // millimetres
    {154, 0, EXPAND_UNIT_NAME},      // inches
    {565, 0, EXPAND_MODULE_TEXT},
    {566, 0, EXPAND_MODULE_TEXT},
    {567, 0, EXPAND_MODULE_TEXT},
    {568, 0, EXPAND_MODULE_TEXT},
    {569, 0, EXPAND_MODULE_TEXT},
    {570, 0, EXPAND_MODULE_TEXT},
    {571, 0, EXPAND_MODULE_TEXT},
    {572, 0, EXPAND_MODULE_TEXT},
    {573, 0, EXPAND_MODULE_TEXT},
    {574, 0, EXPAND_MODULE_TEXT},
    {575, 0, EXPAND_MODULE_TEXT},
    {576, 0, EXPAND_MODULE_TEXT},
    {577, 0, EXPAND_MODULE_TEXT},
    {578, 0, EXPAND_MODULE_TEXT},
    {579, 0, EXPAND_MODULE_TEXT},
    {580, 0, EXPAND_MODULE_TEXT},
    {13273, 0, EXPAND_SIZE_RANGE},  // IDS_RANG_MM_LENGTH
    {13274, 0, EXPAND_SIZE_RANGE},  // IDS_RANG_INCH_LENGTH
    {13275, 0, EXPAND_SIZE_RANGE},  // IDS_RANG_MM_WIDTH
    {13276, 0, EXPAND_SIZE_RANGE},  // IDS_RANG_INCH_WIDTH
    {13708, ITEM_wdmCustomMedia1Name, EXPAND_CUSTOM_MEDIA_NAME},  // IDS_MEDIATYPE_CUSTOM1
    {13709, ITEM_wdmCustomMedia1Name + 1, EXPAND_CUSTOM_MEDIA_NAME},
    {13710, ITEM_wdmCustomMedia1Name + 2, EXPAND_CUSTOM_MEDIA_NAME},
    {13711, ITEM_wdmCustomMedia1Name + 3, EXPAND_CUSTOM_MEDIA_NAME},
    {13712, ITEM_wdmCustomMedia1Name + 4, EXPAND_CUSTOM_MEDIA_NAME},
    {13713, ITEM_wdmCustomMedia1Name + 5, EXPAND_CUSTOM_MEDIA_NAME},
    {13714, ITEM_wdmCustomMedia1Name + 6, EXPAND_CUSTOM_MEDIA_NAME},
    {13715, ITEM_wdmCustomMedia1Name + 7, EXPAND_CUSTOM_MEDIA_NAME},
    {13716, ITEM_wdmCustomMedia1Name + 8, EXPAND_CUSTOM_MEDIA_NAME},
    {13717, ITEM_wdmCustomMedia1Name + 9, EXPAND_CUSTOM_MEDIA_NAME},
    {13718, ITEM_wdmCustomMedia1Name + 10, EXPAND_CUSTOM_MEDIA_NAME},
    {13719, ITEM_wdmCustomMedia1Name + 11, EXPAND_CUSTOM_MEDIA_NAME},
    {13720, ITEM_wdmCustomMedia1Name + 12, EXPAND_CUSTOM_MEDIA_NAME},
    {13721, ITEM_wdmCustomMedia1Name + 13, EXPAND_CUSTOM_MEDIA_NAME},
    {13722, ITEM_wdmCustomMedia1Name + 14, EXPAND_CUSTOM_MEDIA_NAME},
    {13723, ITEM_wdmCustomMedia1Name + 15, EXPAND_CUSTOM_MEDIA_NAME},  // IDS_MEDIATYPE_CUSTOM16
    {0, 0, 0},
};
static_assert(std::size(UiStringExpansionTable) == 79 + 1);
static_assert(ITEM_wdmPrintPostTray9Name == ITEM_wdmPrintPostTray1Name + 8);
static_assert(ITEM_wdmCustomMedia16Name == ITEM_wdmCustomMedia1Name + 15);

// Custom sizes of the device mode (table column 11 and 12): width and length items.
constexpr int32_t kCustomPaperSize = 11;
constexpr int32_t kCustomPrintSize = 12;
// The custom media names: build feature 5, model feature bit 12, model flag 1.
constexpr uint16_t kCustomMediaFeature = 5;
constexpr uint32_t kCustomMediaFeatureBit = 12;
constexpr uint32_t kCustomMediaModelFlag = 1;
// The custom-size dialogs whose tray and orientation give the size range.
constexpr uint16_t kFreeSizeDialog = 1017;
constexpr uint16_t kInputFreeSizeDialog = 1041;

const UiStringExpansionRow* find_row(int32_t stringId) {
    for (const UiStringExpansionRow* r = UiStringExpansionTable; r->stringId != 0; ++r)
        if (r->stringId == stringId) return r;
    return nullptr;
}

bool is_high_surrogate(WCHAR c) { return c >= 0xD800 && c <= 0xDBFF; }

// buffer := text cut to size - 1 characters, never after the first half of
// a surrogate pair.
void put(WCHAR* buffer, int32_t size, const WideString& text) {
    int32_t n = 0;
    const int32_t cap = size - 1;
    for (; n < cap && static_cast<size_t>(n) < text.size(); ++n) buffer[n] = text[static_cast<size_t>(n)];
    if (static_cast<size_t>(n) < text.size() && n > 0 && is_high_surrogate(buffer[n - 1])) --n;
    buffer[n] = 0;
}

// The text of a text item ("" for an item of another kind or none).
WideString item_text(DriverContext* ctx, uint16_t itemId) {
    const ItemRecord* item = OptFindItem(ctx, itemId);
    if (item == nullptr) return WideString();
    const uint32_t kind = ItemTypeKind(item->type);
    if (!ItemKindIsAnsiText(kind) && !ItemKindIsWideText(kind)) return WideString();
    // An 8-bit item needs its width in characters, a wide one its width in bytes.
    WideString text(static_cast<size_t>(ItemTypeWidth(item->type)) + 2, TEXT('\0'));
    if (OptGetItemText(ctx, item, text.data()) == nullptr) return WideString();
    text.back() = 0;
    text.resize(static_cast<size_t>(lstrlenW(text.data())));
    return text;
}

// The name of the current display unit (strings 153 and 154, undecorated).
WideString unit_name(DriverContext* ctx) {
    WCHAR unit[UI_UNIT_NAME_CCH + 1] = {};
    StgLoadUiString(ctx, OptIsMetricUnit(ctx) ? UI_STRING_UNIT_MM : UI_STRING_UNIT_INCH, unit, UI_UNIT_NAME_CCH + 1,
                    FALSE);
    return unit;
}

int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v > hi ? hi : v < lo ? lo : v; }

// Kind 2: the custom size in display units after the entry's name (user
// sizes) or the loaded text (the device mode's custom sizes).
void expand_free_size(DriverContext* ctx, int32_t column, WCHAR* text, int32_t size) {
    int32_t width = 0;
    int32_t length = 0;
    WideString out(text);
    if (column >= 1 && column <= static_cast<int32_t>(FREE_SIZE_COUNT)) {
        const FreeSizeEntry* entry = StgGetFreeSizeEntry(ctx, static_cast<uint32_t>(column - 1));
        if (entry == nullptr) return;
        char name[sizeof entry->userName + 1] = {};
        std::memcpy(name, entry->userName, sizeof entry->userName);
        // A size the user never named keeps the loaded label.
        if (name[0] != 0) {
            WCHAR wide[sizeof name];
            MdlAnsiToWide(wide, name, static_cast<int>(std::size(wide)));
            out = wide;
        }
        width = entry->width;
        length = entry->length;
        const auto tray = static_cast<uint16_t>(entry->tray);
        const auto orientation = static_cast<uint16_t>(entry->orientation);
        int32_t max = 0;
        int32_t min = 0;
        if (OptGetFreeSizeRange(ctx, tray, orientation, &max, &min, FALSE)) width = clamp(width, min, max);
        if (OptGetFreeSizeRange(ctx, tray, orientation, &max, &min, TRUE)) length = clamp(length, min, max);
        width = OptDotsToDisplayUnits(ctx, 0, width);
        length = OptDotsToDisplayUnits(ctx, 0, length);
    } else if (column == kCustomPaperSize) {
        width = OptDotsToDisplayUnits(ctx, ITEM_qdmPaperFreeSizeWidth, 0);
        length = OptDotsToDisplayUnits(ctx, ITEM_qdmPaperFreeSizeLength, 0);
    } else if (column == kCustomPrintSize) {
        width = OptDotsToDisplayUnits(ctx, ITEM_qdmPrintFreeSizeWidth, 0);
        length = OptDotsToDisplayUnits(ctx, ITEM_qdmPrintFreeSizeLength, 0);
    } else {
        return;
    }
    const bool metric = OptIsMetricUnit(ctx) != 0;
    const int32_t div = metric ? 10 : 100;
    WCHAR numbers[64];
    wsprintfW(numbers, metric ? TEXT("(%ld.%01d x %ld.%01d") : TEXT("(%ld.%02d x %ld.%02d"),
              static_cast<LONG>(width / div), static_cast<int>(width % div), static_cast<LONG>(length / div),
              static_cast<int>(length % div));
    out += numbers;
    out += unit_name(ctx);
    out += TEXT(")");
    put(text, size, out);
    if (OptUsesDecimalComma(ctx)) StgUseDecimalComma(text);
}

// Kind 5: the range's two limits into the format's two "%s" ("%%" is a
// percent sign). A format with another field, or not exactly two, stays as
// loaded.
void expand_size_range(DriverContext* ctx, int32_t stringId, WCHAR* text, int32_t size) {
    const bool metric = OptIsMetricUnit(ctx) != 0;
    WideString limits[2] = {metric ? TEXT("0") : TEXT("0.00"), metric ? TEXT("0") : TEXT("0.00")};
    const auto dialog = static_cast<uint16_t>(ctx->activeDialog & 0xFFFF);
    if (dialog == kFreeSizeDialog || dialog == kInputFreeSizeDialog) {
        uint16_t trayItem = ITEM_wdmFreeSizeTray;
        uint16_t orientItem = ITEM_wdmFreeSizeOrient;
        if (dialog == kInputFreeSizeDialog) {
            const bool paper = OptGetItemValue(ctx, ITEM_wdmInputFreeSizeType, nullptr) == 1;
            trayItem = paper ? ITEM_qdmPaperFreeSizeTray : ITEM_qdmPrintFreeSizeTray;
            orientItem = paper ? ITEM_qdmPaperFreeSizeOrient : ITEM_qdmPrintFreeSizeOrient;
        }
        int32_t max = 0;
        int32_t min = 0;
        const BOOL isLength = stringId == 13273 || stringId == 13274 ? TRUE : FALSE;
        if (OptGetFreeSizeRange(ctx, static_cast<uint16_t>(OptGetItemValue(ctx, trayItem, nullptr)),
                                static_cast<uint16_t>(OptGetItemValue(ctx, orientItem, nullptr)), &max, &min,
                                isLength)) {
            const int32_t dots[2] = {min, max};
            for (int i = 0; i < 2; ++i) {
                WCHAR number[UI_SCALED_NUMBER_CCH];
                StgFormatScaledNumber(number, metric ? 10 : 100, OptDotsToDisplayUnits(ctx, 0, dots[i]), ctx);
                WideString s(number);
                // Whole millimetres drop their decimal: 210.0 shows as 210.
                if (metric && s.size() >= 2 && s.back() == TEXT('0')) s.resize(s.size() - 2);
                limits[i] = s;
            }
        }
    }
    WideString out;
    int fields = 0;
    for (const WCHAR* p = text; *p != 0; ++p) {
        if (*p != TEXT('%')) {
            out += *p;
            continue;
        }
        if (p[1] == TEXT('%')) {
            out += TEXT('%');
        } else if (p[1] == TEXT('s') && fields < 2) {
            out += limits[fields++];
        } else {
            return;
        }
        ++p;
    }
    if (fields == 2) put(text, size, out);
}

}  // namespace

void PgExpandUiString(DriverContext* ctx, int32_t stringId, WCHAR* text, int32_t size) {
    if (ctx == nullptr || text == nullptr || size < 1) return;
    text[size - 1] = 0;
    const UiStringExpansionRow* row = find_row(stringId);
    if (row == nullptr) return;
    switch (row->kind) {
    case EXPAND_ITEM_TEXT:
        put(text, size, WideString(text) + TEXT(":") + item_text(ctx, static_cast<uint16_t>(row->item)));
        break;
    case EXPAND_FREE_SIZE: expand_free_size(ctx, row->item, text, size); break;
    case EXPAND_UNIT_NAME: put(text, size, unit_name(ctx)); break;
    case EXPAND_MODULE_TEXT: {
        ModuleEventExpandString arg{static_cast<uint16_t>(stringId), text, static_cast<uint32_t>(size)};
        OptBroadcastModuleEvent(ctx, OPT_EVENT_EXPAND_UI_STRING, &arg);
        text[size - 1] = 0;
        break;
    }
    case EXPAND_SIZE_RANGE: expand_size_range(ctx, stringId, text, size); break;
    case EXPAND_CUSTOM_MEDIA_NAME: {
        if (!OptIsFeatureBuilt(ctx, kCustomMediaFeature, 0) || !OptTestFeatureBit(kCustomMediaFeatureBit) ||
            !OptTestModelFlag(ctx, kCustomMediaModelFlag))
            break;
        const WideString name = item_text(ctx, static_cast<uint16_t>(row->item));
        if (!name.empty()) put(text, size, name);
        break;
    }
    default: break;
    }
}
