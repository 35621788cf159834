// The settings summary (module 7): the text of a summary control built from
// its entry list and the current settings, for the summary dialog 1020 and
// for the other pages whose text controls carry a summary list (the preset
// maintenance dialog, the lock summary, the version page).
//
// Reads option items, the model's feature nodes, the dialog records of the
// context and the resource module's strings; writes only the control's
// window text, and that only when it changed. Sheet thread only.

#include <iterator>

#include "fm.h"
#include "model/mdl_eval.h"
#include "model/mdl_image.h"
#include "model/mdl_query.h"
#include "option/opt_devmode.h"
#include "option/opt_helpers.h"
#include "option/opt_item_ids.h"
#include "prn_sheets.h"
#include "settings/settings.h"
#include "settings/stg_ui_strings.h"

namespace {

constexpr uint16_t kSummaryDialog = 1020;
constexpr uint16_t kSummaryText = 2248;
constexpr uint16_t kMemberListKind = 4;

constexpr int32_t kListCapacity = 10240;   // characters, with a summary list
constexpr int32_t kPlainCapacity = 1025;   // characters, without one
constexpr int32_t kCutOffFree = 256;       // fewer free characters after a line end the text

const WCHAR kLineBreak[] = TEXT("\r\n");
const WCHAR kCutOffText[] = TEXT("\u30fb\u30fb\u30fb\u30fb\u30fbetc");  // ・・・・・etc

// Special lines: the installed options and the trays.
constexpr uint16_t kOptionsLabel = 13442;
constexpr uint16_t kTraysLabel = 13444;
constexpr uint16_t kOptionsDialog = 1011;
constexpr uint16_t kTrayListControl = 2166;
constexpr uint16_t kTrayPaperLabel = 13446;
constexpr uint16_t kTrayMediaLabel = 13447;
constexpr uint16_t kTrayLockLabel = 13448;
constexpr uint16_t kStringTrue = 370;
constexpr uint16_t kStringFalse = 371;
constexpr uint16_t kTrayPaperFirst = 10175;  // qdmTray1Paper + n
constexpr uint16_t kTrayMediaFirst = 10207;  // qdmTray1Media + n
constexpr uint16_t kTrayLockFirst = 10239;   // qdmTrayLock0 + n
constexpr uint32_t kTrayGroups = 32;         // n = 0..31 have items

// The region label, the companion application's label.
constexpr uint16_t kRegionMetricLabel = 13440;
constexpr uint16_t kRegionInchLabel = 13628;
constexpr uint16_t kCompanionLabel = 13420;
constexpr int kCompanionJobBinder = 2;

// ---------------------------------------------------------------- the label conditions

// Kinds 1, 2 and 4: every label of first..last is shown only while item1
// holds value1 and, with item2, item2 holds value2 or value2b (kind 2 and
// kind 1 rows repeat value2), or, on an "outside" row, neither of them.
// Stored values.
struct ValueCondition {
    uint16_t firstLabel;
    uint16_t lastLabel;
    uint16_t item1;
    int32_t value1;
    uint16_t item2;   // 0 = none
    int32_t value2;
    int32_t value2b;
    bool outside;     // item2 must hold neither value2 nor value2b
};
#define ONE(first, last, item, value) {first, last, item, value, 0, 0, 0, false}
#define TWO(first, last, item1, value1, item2, value2) {first, last, item1, value1, item2, value2, value2, false}
const ValueCondition kValueConditions[] = {
    // kind 1: one item equals a value
    ONE(1006, 1007, ITEM_qdmScaleType, 3),
    ONE(1008, 1008, ITEM_qdmScaleType, 1),
    ONE(1010, 1011, ITEM_qdmFuncSelectCover, 1),
    ONE(1127, 1128, ITEM_qdmFuncSelectBack, 1),
    ONE(13097, 13097, ITEM_qdmFuncSelectBack, 1),
    ONE(1016, 1017, ITEM_qdmFuncSelectMark, 1),
    ONE(1140, 1142, ITEM_qdmFuncSelectReverseCover, 1),
    ONE(1020, 1020, ITEM_qdmFuncSelectNup, 1),
    ONE(1037, 1042, ITEM_qdmFuncSelectMargin, 1),
    ONE(1045, 1046, ITEM_qdmFuncSelectMargin, 1),
    ONE(1051, 1053, ITEM_qdmFuncSelectMargin, 1),
    ONE(13077, 13077, ITEM_qdmFuncSelectMargin, 1),
    ONE(1147, 1147, ITEM_qdmExtOutput2SeparationSheet, 1),
    ONE(13123, 13128, ITEM_qdmFuncSelectPanelPriority, 0),
    ONE(13363, 13363, ITEM_qdmFuncSelectPanelPriority, 0),
    ONE(13567, 13567, ITEM_qdmFuncSelectPanelPriority, 0),
    ONE(13164, 13179, ITEM_qdmFuncSelectCopyProtect, 1),
    ONE(13379, 13381, ITEM_dmPaperSize, 256),
    ONE(13383, 13385, ITEM_qdmOutPaperSize, 448),
    ONE(13400, 13400, ITEM_qdmPrnMethod, 5),
    ONE(13386, 13386, ITEM_qdmPrnMethod, 2),
    ONE(13387, 13387, ITEM_qdmPrnMethod, 1),
    ONE(13396, 13396, ITEM_qdmPrnMethod, 1),
    ONE(13391, 13392, ITEM_qdmPrnMethod, 3),
    ONE(13397, 13397, ITEM_qdmPrnMethod, 3),
    ONE(13388, 13388, ITEM_qdmPrnMethod, 8),
    ONE(13393, 13393, ITEM_qdmPrnMethod, 8),
    ONE(13389, 13389, ITEM_qdmPrnMethod, 9),
    ONE(13394, 13394, ITEM_qdmPrnMethod, 9),
    ONE(13398, 13398, ITEM_qdmPrnMethod, 9),
    ONE(13401, 13401, ITEM_qdmPrnMethod, 9),
    ONE(13390, 13390, ITEM_qdmPrnMethod, 10),
    ONE(13395, 13395, ITEM_qdmPrnMethod, 10),
    ONE(13399, 13399, ITEM_qdmPrnMethod, 10),
    ONE(13402, 13402, ITEM_qdmPrnMethod, 10),
    ONE(13452, 13454, ITEM_wdmImageFormJob, 1),
    ONE(13657, 13658, ITEM_qdmFunc2SelectFolding, 1),
    // kind 2: two items equal values
    TWO(1104, 1104, ITEM_qdmColorMatching, 1, ITEM_qdmICMType, 0),
    TWO(1022, 1029, ITEM_qdmFuncSelectWaterMark, 1, ITEM_qdmWmKind, 1),
    TWO(13075, 13075, ITEM_qdmFuncSelectWaterMark, 1, ITEM_qdmWmKind, 1),
    TWO(1034, 1034, ITEM_qdmFuncSelectWaterMark, 1, ITEM_qdmWmKind, 2),
    TWO(13076, 13076, ITEM_qdmFuncSelectWaterMark, 1, ITEM_qdmWmKind, 2),
    TWO(1035, 1036, ITEM_qdmFuncSelectWaterMark, 1, ITEM_qdmWmKind, 3),
    TWO(13287, 13289, ITEM_qdmFuncSelectTonerSave, 1, ITEM_qdmTonerSaveDensityType, 256),
    TWO(13654, 13654, ITEM_qdmFunc2SelectFolding, 1, ITEM_qdmFoldingType, 5),
    TWO(13655, 13655, ITEM_qdmFunc2SelectFolding, 1, ITEM_qdmFoldingType, 6),
    TWO(13656, 13656, ITEM_qdmFunc2SelectFolding, 1, ITEM_qdmFoldingType, 7),
    // kind 4: the shifts, by the sign the job header gives them (it negates
    // the horizontal shift for directions 2 and 4, the vertical one for 3
    // and 4): 1047 and 1049 the shifts it writes as they are, whatever
    // other direction is stored (0 included), 1048 and 1050 the negated.
    {1047, 1047, ITEM_qdmFuncSelectMargin, 1, ITEM_qdmShiftDir, 2, 4, true},
    {1048, 1048, ITEM_qdmFuncSelectMargin, 1, ITEM_qdmShiftDir, 2, 4, false},
    {1049, 1049, ITEM_qdmFuncSelectMargin, 1, ITEM_qdmShiftDir, 3, 4, true},
    {1050, 1050, ITEM_qdmFuncSelectMargin, 1, ITEM_qdmShiftDir, 3, 4, false},
};
#undef ONE
#undef TWO

// Kind 3: the k-th entry of the list that carries the label (k counted from
// 0 over the list, shown or not) is shown only while item1 = value1 and,
// with item2, item2 = value2. Occurrences without a row pass.
struct OccurrenceCondition {
    uint16_t label;
    uint16_t occurrence;
    uint16_t item1;
    int32_t value1;
    uint16_t item2;   // 0 = none
    int32_t value2;
};
#define WM(label, k, kind) {label, k, ITEM_qdmFuncSelectWaterMark, 1, ITEM_qdmWmKind, kind}
#define HF(label, k, item) {label, k, ITEM_qdmFuncSelectMargin, 1, item, 1}
const OccurrenceCondition kOccurrenceConditions[] = {
    {1125, 0, ITEM_qdmColorMatching, 1, ITEM_qdmICMType, 1}, {1125, 1, ITEM_qdmColorMatching, 1, ITEM_qdmICMType, 1},
    {1125, 2, ITEM_qdmColorMatching, 1, ITEM_qdmICMType, 1}, {1125, 3, ITEM_qdmColorMatching, 1, ITEM_qdmICMType, 1},
    WM(1021, 0, 1), WM(1021, 1, 2), WM(1030, 0, 1), WM(1030, 1, 2),
    WM(1031, 0, 1), WM(1031, 1, 2), WM(1032, 0, 1), WM(1032, 1, 2),
    WM(1033, 0, 1), WM(1033, 1, 2), WM(1033, 2, 3), WM(1203, 0, 1),
    {243, 0, ITEM_qdmColorMatching, 0, 0, 0}, {243, 1, ITEM_qdmColorMatching, 0, 0, 0},
    {243, 2, ITEM_qdmColorMatching, 0, 0, 0}, {243, 3, ITEM_qdmColorMatching, 0, 0, 0},
    {1113, 0, ITEM_qdmColorMatching, 1, 0, 0}, {1113, 1, ITEM_qdmColorMatching, 1, 0, 0},
    {1113, 2, ITEM_qdmColorMatching, 1, 0, 0}, {1113, 3, ITEM_qdmColorMatching, 1, 0, 0},
    {1201, 0, ITEM_qdmFuncSelectNup, 1, 0, 0}, {1201, 1, ITEM_qdmFuncSelectNup, 1, 0, 0},
    HF(1043, 0, ITEM_qdmHFFuncSelectDate), HF(1043, 1, ITEM_qdmHFFuncSelectPage), HF(1043, 2, ITEM_qdmHFFuncSelectString),
    HF(1044, 0, ITEM_qdmHFFuncSelectDate), HF(1044, 1, ITEM_qdmHFFuncSelectPage), HF(1044, 2, ITEM_qdmHFFuncSelectString),
};
#undef WM
#undef HF

// Kind 5, label 1145: the entry whose value symbol is the symbol of the
// dialog's control is shown only while the item holds the value; an entry
// 1145 that matches no row passes.
constexpr uint16_t kByControlLabel = 1145;
struct ControlCondition {
    uint16_t dialogId;
    uint16_t controlId;
    uint16_t item;
    int32_t value;
};
const ControlCondition kControlConditions[] = {
    {1030, 2861, ITEM_qdmFuncSelectCover, 1},
    {1031, 2863, ITEM_qdmFuncSelectMark, 1},
    {1043, 2865, ITEM_qdmFuncSelectBack, 1},
    {4014, 2855, ITEM_qdmFuncSelectReverseCover, 1},
};

// Kind 6: the label is shown only while qdmOSKind is one of the values
// (bit v of the mask).
struct OsKindCondition {
    uint16_t label;
    uint32_t kinds;
};
const OsKindCondition kOsKindConditions[] = {
    {1057, 1u << 1},
    {1148, 1u << 1 | 1u << 2}, {13182, 1u << 1 | 1u << 2},
    {1103, 1u << 2 | 1u << 3}, {1104, 1u << 2 | 1u << 3}, {1113, 1u << 2 | 1u << 3},
    {1125, 1u << 2 | 1u << 3}, {13455, 1u << 2 | 1u << 3},
};

// Kind 7: the label is written only while the item's text is not empty; an
// empty text adds a line break and no line. Kind 11: the line is dropped
// while the whole feature of the item's active node is excluded.
struct ItemCondition {
    uint16_t label;
    uint16_t item;
};
const ItemCondition kTextConditions[] = {
    {13333, ITEM_qdmSystemVersion},
    {13334, ITEM_qdmEmulationVersion},
    {13335, ITEM_qdmUserCode},
};
const ItemCondition kFeatureConditions[] = {
    {1058, ITEM_qdmEmulation},       {13422, ITEM_qdmActionSecurity},  {13421, ITEM_qdmActionProof},
    {13423, ITEM_qdmActionStored},   {13420, ITEM_qdmActionMarge},     {13424, ITEM_qdmActionOverlay},
    {13425, ITEM_qdmActionPause},    {13426, ITEM_qdmActionSave},      {13427, ITEM_qdmActionPrintAndSave},
    {13451, ITEM_wdmImageFormJob},   {13460, ITEM_qdmBalanceMacro},
};

int64_t stored(DriverContext* ctx, uint16_t item) { return OptGetItemValue(ctx, item, nullptr); }

bool value_conditions_hold(DriverContext* ctx, uint16_t label) {
    for (const ValueCondition& c : kValueConditions) {
        if (label < c.firstLabel || label > c.lastLabel) continue;
        if (stored(ctx, c.item1) != c.value1) return false;
        if (c.item2 == 0) continue;
        const int64_t v = stored(ctx, c.item2);
        if ((v == c.value2 || v == c.value2b) == c.outside) return false;
    }
    return true;
}

bool occurrence_condition_holds(DriverContext* ctx, const SummaryEntry* entries, int32_t index) {
    const uint16_t label = entries[index].labelId;
    uint16_t occurrence = 0;
    for (int32_t k = 0; k < index; ++k)
        if (entries[k].labelId == label) ++occurrence;
    for (const OccurrenceCondition& c : kOccurrenceConditions) {
        if (c.label != label || c.occurrence != occurrence) continue;
        if (stored(ctx, c.item1) != c.value1) return false;
        if (c.item2 != 0 && stored(ctx, c.item2) != c.value2) return false;
    }
    return true;
}

bool control_condition_holds(DriverContext* ctx, const SummaryEntry& entry) {
    if (entry.labelId != kByControlLabel) return true;
    for (const ControlCondition& c : kControlConditions) {
        const DialogRecord* dialog = OptFindDialog(ctx, c.dialogId);
        const ControlRecord* control = dialog != nullptr ? OptFindControl(ctx, dialog, c.controlId) : nullptr;
        if (control == nullptr || control->symbol != entry.valueSymbol) continue;
        if (stored(ctx, c.item) != c.value) return false;
    }
    return true;
}

bool os_kind_condition_holds(DriverContext* ctx, uint16_t label) {
    for (const OsKindCondition& c : kOsKindConditions) {
        if (c.label != label) continue;
        const int64_t kind = stored(ctx, ITEM_qdmOSKind);
        if (kind < 0 || kind > 31 || (c.kinds & (1u << kind)) == 0) return false;
    }
    return true;
}

// Kinds 1-6, in their order.
bool entry_conditions_hold(DriverContext* ctx, const SummaryEntry* entries, int32_t index) {
    const SummaryEntry& e = entries[index];
    return value_conditions_hold(ctx, e.labelId) && occurrence_condition_holds(ctx, entries, index) &&
           control_condition_holds(ctx, e) && os_kind_condition_holds(ctx, e.labelId);
}

// Kind 7: false when the label's item has an empty text.
bool text_condition_holds(DriverContext* ctx, uint16_t label) {
    for (const ItemCondition& c : kTextConditions) {
        if (c.label != label) continue;
        ItemRecord* item = OptFindItem(ctx, c.item);
        if (item == nullptr) return false;
        // Wide items need width bytes, 8-bit ones width characters.
        WCHAR text[CONTEXT_TEXT_BUFFER_CCH] = {};
        if (ItemTypeWidth(item->type) + 2 > CONTEXT_TEXT_BUFFER_CCH) return true;  // no text item of this size
        if (OptGetItemText(ctx, item, text) == nullptr || text[0] == 0) return false;
    }
    return true;
}

// Kinds 10 and 11.
bool availability_conditions_hold(DriverContext* ctx, uint16_t label) {
    if (label == kCompanionLabel && StgIsCompanionAppInstalled(kCompanionJobBinder, ctx) != 1) return false;
    for (const ItemCondition& c : kFeatureConditions) {
        if (c.label != label) continue;
        const ModelNode* node = MdlGetActiveFeatureNode(c.item, ctx);
        if (node != nullptr && MdlIsChoiceExcluded(node, 0, ctx) == 1) return false;
    }
    return true;
}

// ---------------------------------------------------------------- the text buffer

// The text being built: at most capacity - 1 characters and a terminator.
struct SummaryText {
    WCHAR* chars;
    int32_t capacity;
    int32_t length;

    int32_t room() const { return capacity - length; }
    void append(const WCHAR* text) {
        for (const WCHAR* p = text; p != nullptr && *p != 0 && length + 1 < capacity; ++p) chars[length++] = *p;
        chars[length] = 0;
    }
    void append_string(DriverContext* ctx, uint32_t stringId) {
        if (room() < 1) return;
        StgLoadUiString(ctx, stringId, chars + length, room(), TRUE);
        settle();
    }
    void append_value(DriverContext* ctx, int16_t symbol) {
        if (room() < 1) return;
        PrnFormatItemValueText(ctx, static_cast<uint16_t>(symbol), chars + length, room());
        settle();
    }
    // The length after a call wrote into the free part.
    void settle() {
        while (length + 1 < capacity && chars[length] != 0) ++length;
        chars[length] = 0;
    }
};

// The table is one for every model: no machine id is needed.
void append_installed_options(DriverContext* ctx, SummaryText* text) {
    text->append_string(ctx, kOptionsLabel);
    text->append(kLineBreak);
    for (const CheckItem* row = FmGetCheckItemTable(0); row != nullptr && row->checkId != 0; ++row) {
        if (text->room() < kCutOffFree) return;  // the caller ends the text
        if (OptGetItemUiValueById(ctx, static_cast<uint16_t>(row->firstItemId), nullptr) != row->firstValue) continue;
        if (row->secondItemId != 0 &&
            OptGetItemUiValueById(ctx, static_cast<uint16_t>(row->secondItemId), nullptr) != row->secondValue)
            continue;
        text->append_string(ctx, row->checkId);
        text->append(kLineBreak);
    }
}

// The tray list's feature: the control's bound node, or before binding the
// node of its symbol.
const ModelNode* tray_list_node(DriverContext* ctx) {
    const DialogRecord* dialog = OptFindDialog(ctx, kOptionsDialog);
    const ControlRecord* list = dialog != nullptr ? OptFindControl(ctx, dialog, kTrayListControl) : nullptr;
    if (list == nullptr) return nullptr;
    if (list->node != nullptr) return list->node;
    return list->symbol > 0 ? OptFindNodeBySymbol(ctx, static_cast<uint16_t>(list->symbol)) : nullptr;
}

void append_labelled(DriverContext* ctx, SummaryText* text, uint16_t label, uint32_t valueString) {
    text->append_string(ctx, label);
    text->append_string(ctx, valueString);
    text->append(kLineBreak);
}

void append_trays(DriverContext* ctx, SummaryText* text) {
    text->append_string(ctx, kTraysLabel);
    text->append(kLineBreak);
    const ModelNode* node = tray_list_node(ctx);
    if (node == nullptr) return;
    for (const auto* choice = reinterpret_cast<const ChoiceRecord*>(MdlReadRef(node, MDL_NODE_VALUES));
         choice != nullptr; choice = OptGetNextChoice(node, choice)) {
        if (text->room() < kCutOffFree) return;  // the caller ends the text
        const uint16_t tray = PrnResolveControlValueNode(node, choice, nullptr);
        if (tray == 0) break;
        if (PrnGetNodeExcludedState(ctx, node, tray) != 0) continue;
        const TrayGroupEntry* row = FmFindTrayGroupRow(tray);
        // A group past the per-tray items has no paper, media or lock to show.
        if (row == nullptr || row->labelId == 0 || row->group >= kTrayGroups) continue;
        const uint16_t n = static_cast<uint16_t>(row->group);
        text->append_string(ctx, row->labelId);
        text->append(kLineBreak);
        append_labelled(ctx, text, kTrayPaperLabel,
                        static_cast<uint32_t>(OptGetItemUiValueById(ctx, kTrayPaperFirst + n, nullptr)));
        append_labelled(ctx, text, kTrayMediaLabel,
                        static_cast<uint32_t>(OptGetItemUiValueById(ctx, kTrayMediaFirst + n, nullptr)));
        append_labelled(ctx, text, kTrayLockLabel, stored(ctx, kTrayLockFirst + n) != 0 ? kStringTrue : kStringFalse);
    }
}

// One line of an ordinary entry: the label, then the value item's display
// text while the switch item is 1 (no switch counts as 1), else the switch
// item's own.
void append_line(DriverContext* ctx, SummaryText* text, const SummaryEntry& e) {
    uint16_t label = e.labelId;
    if (label == kRegionMetricLabel || label == kRegionInchLabel)
        label = OptIsInchPaperRegion(ctx) ? kRegionInchLabel : kRegionMetricLabel;
    text->append_string(ctx, label);
    const int64_t on =
        e.switchSymbol != 0 ? PrnGetItemUiValueBySymbol(ctx, static_cast<uint16_t>(e.switchSymbol), nullptr) : 1;
    if (on == 1 && e.valueSymbol != 0)
        text->append_value(ctx, e.valueSymbol);
    else if (e.switchSymbol != 0)
        text->append_value(ctx, e.switchSymbol);
}

// Builds the text of the list into text; stops at the cut-off.
void build_list_text(DriverContext* ctx, const ControlMemberList* list, SummaryText* text) {
    const auto* entries = static_cast<const SummaryEntry*>(list->entries);
    const int32_t count = entries != nullptr && list->entryCount > 0 ? list->entryCount : 0;
    for (int32_t i = 0; i < count; ++i) {
        const SummaryEntry& e = entries[i];
        if (!entry_conditions_hold(ctx, entries, i)) continue;
        if (!text_condition_holds(ctx, e.labelId)) {
            text->append(kLineBreak);
            continue;
        }
        if (!availability_conditions_hold(ctx, e.labelId)) continue;
        // The installed options and the trays end with a line break of
        // their own; every entry is followed by the cut-off test.
        if (e.labelId == kOptionsLabel) {
            append_installed_options(ctx, text);
        } else if (e.labelId == kTraysLabel) {
            append_trays(ctx, text);
        } else {
            append_line(ctx, text, e);
            if (i == count - 1) return;
            text->append(kLineBreak);
        }
        if (text->room() < kCutOffFree) {
            text->append(kCutOffText);
            return;
        }
    }
}

// Stored texts mark a line break with a backslash and an n; a multi-line
// edit shows CR LF (the same length, so in place).
void show_line_breaks(WCHAR* text) {
    for (WCHAR* p = text; p[0] != 0; ++p)
        if (p[0] == TEXT('\\') && p[1] == TEXT('n')) {
            p[0] = TEXT('\r');
            p[1] = TEXT('\n');
            ++p;
        }
}

bool same_text(const WCHAR* a, const WCHAR* b) {
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

}  // namespace

// ---------------------------------------------------------------- module 7

int FmSummaryUiHandler(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                       uint64_t wParam, uint64_t lParam, void* state) {
    (void)state;
    if (page != nullptr && page->templateId == kSummaryDialog)
        FmSummaryPageMessage(ctx, page, control, message, wParam, lParam);
    return 0;
}

int FmSummaryPageMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                         uint64_t wParam, uint64_t lParam) {
    (void)wParam;
    (void)lParam;
    if (message == WM_PAINT && control != nullptr && control->controlId == kSummaryText)
        FmBuildSummaryText(ctx, page, control);
    return 0;
}

void FmBuildSummaryText(DriverContext* ctx, DialogRecord* page, ControlRecord* control) {
    (void)page;
    if (ctx == nullptr || control == nullptr) return;
    const auto* list = reinterpret_cast<const ControlMemberList*>(PgGetControlMember(control, kMemberListKind));
    const int32_t capacity = list != nullptr ? kListCapacity : kPlainCapacity;
    const size_t bytes = static_cast<size_t>(capacity) * sizeof(WCHAR);
    auto* fresh = static_cast<WCHAR*>(OptAllocZeroed(bytes));
    auto* current = static_cast<WCHAR*>(OptAllocZeroed(bytes));
    if (fresh != nullptr && current != nullptr) {
        SummaryText text{fresh, capacity, 0};
        if (list != nullptr) {
            build_list_text(ctx, list, &text);
        } else if (control->item != nullptr && ItemTypeSection(control->item->type) != VALUE_SECTION_NONE) {
            // Wide items need width bytes, 8-bit ones width characters.
            const uint32_t width = ItemTypeWidth(control->item->type);
            if (width + 2 <= static_cast<uint32_t>(capacity)) OptGetItemText(ctx, control->item, current);
            text.append(current);
            current[0] = 0;
        } else if (control->window != nullptr) {
            GetWindowTextW(control->window, fresh, capacity);
        }
        if (control->window != nullptr) {
            GetWindowTextW(control->window, current, capacity);
            if ((GetWindowLongPtrW(control->window, GWL_STYLE) & ES_MULTILINE) != 0) show_line_breaks(fresh);
            if (!same_text(fresh, current)) SetWindowTextW(control->window, fresh);
        }
    }
    if (fresh != nullptr) GlobalFree(fresh);
    if (current != nullptr) GlobalFree(current);
}

const TrayGroupEntry* FmFindTrayGroupRow(uint16_t trayCode) {
    const TrayGroupEntry* row = OptGetTrayGroupTable();
    if (row == nullptr) return nullptr;
    while (row->trayCode != 0 && row->trayCode != trayCode) ++row;
    return row;
}
