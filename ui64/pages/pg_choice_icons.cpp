// The preset icon list (type 50) and the check list of bit items (type
// 49): a preset picked from the icon list applied inside an undo level,
// or refused and replaced by the first preset; each icon cell drawn from
// the option values with its preset applied for the drawing only; the
// check list's item ids and their toggling; the name and comment of a
// preset entry read from the settings INI.
//
// Reads the settings INI (preset keys) and the model's rules; writes the
// option items through the preset loader, the item setters and the undo
// levels (each level opened here is closed here on every path), and the
// context's preset snapshots. UI thread only; no lock.

#include <iterator>

#include "option/opt_undo.h"
#include "pg_choice.h"
#include "prn_user_lists.h"
#include "prsht.h"
#include "settings/settings.h"
#include "settings/stg_user_lists.h"

namespace {

// The bit items of the hidden-function check list 2817, one per entry in
// entry order: hidden functions 1-32, 33-64 and 65-96.
struct ItemIdRange {
    uint16_t first;
    uint16_t last;
};
constexpr uint16_t kHiddenFunctionList = 2817;
constexpr ItemIdRange kHiddenFunctionRanges[] = {{349, 380}, {447, 478}, {615, 646}};
constexpr size_t kHiddenFunctionCount = 96;

struct CheckListItems {
    uint16_t ids[kHiddenFunctionCount];
};
constexpr CheckListItems make_hidden_function_items() {
    CheckListItems out{};
    size_t n = 0;
    for (const ItemIdRange& r : kHiddenFunctionRanges)
        for (uint32_t id = r.first; id <= r.last; ++id) out.ids[n++] = static_cast<uint16_t>(id);
    return out;
}
constexpr CheckListItems kHiddenFunctionItems = make_hidden_function_items();
static_assert(kHiddenFunctionItems.ids[0] == 349 && kHiddenFunctionItems.ids[31] == 380 &&
              kHiddenFunctionItems.ids[32] == 447 && kHiddenFunctionItems.ids[64] == 615 &&
              kHiddenFunctionItems.ids[95] == 646);

// The space key that toggles a check list entry.
constexpr WPARAM kSpaceKey = 32;

const WCHAR kNameSuffix[] = TEXT("Name");
const WCHAR kCommentSuffix[] = TEXT("Comment");

bool disabled(const ControlRecord* control) { return PgIsControlDisabled(control) != 0; }

// The item data of list entry index, 0 when there is none.
int64_t entry_data(HWND list, LRESULT index) {
    const LRESULT data = SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
    return data == LB_ERR ? 0 : static_cast<int64_t>(data);
}

// Applies the preset of entry index (its key and its item data into the
// bound item); 0 when the entry has no key.
int apply_entry(DriverContext* ctx, ControlRecord* control, LRESULT index) {
    WCHAR key[PG_PRESET_KEY_CCH];
    if (!PgGetListEntryText(control->window, static_cast<int32_t>(index), key, PG_PRESET_KEY_CCH)) return 0;
    PrnApplyPresetByKey(ctx, key);
    OptSetItemUiValue(ctx, control->item, entry_data(control->window, index));
    return 1;
}

// The option state that drawing must leave as it found it beyond the
// values the undo level brings back: the change marks of every item and
// the dirty flag (a restoring pop clears both).
class ChangeMarks {
public:
    explicit ChangeMarks(DriverContext* ctx) : ctx_(ctx) {
        if (ctx->items == nullptr || ctx->items->rows == nullptr) return;
        count_ = ctx->items->count;
        marks_ = static_cast<uint8_t*>(GlobalAlloc(GPTR, count_ == 0 ? 1 : count_));
        if (marks_ == nullptr) return;
        for (uint16_t i = 0; i < count_; ++i)
            marks_[i] = static_cast<uint8_t>(ctx->items->rows[i].flags & ITEM_CHANGED_MASK);
        dirty_ = ctx->work->dirty;
    }
    ~ChangeMarks() {
        if (marks_ == nullptr) return;
        if (ctx_->items != nullptr && ctx_->items->rows != nullptr && ctx_->items->count == count_) {
            for (uint16_t i = 0; i < count_; ++i)
                ctx_->items->rows[i].flags = (ctx_->items->rows[i].flags & ~ITEM_CHANGED_MASK) | marks_[i];
            ctx_->work->dirty = dirty_;
        }
        GlobalFree(marks_);
    }
    ChangeMarks(const ChangeMarks&) = delete;
    ChangeMarks& operator=(const ChangeMarks&) = delete;

private:
    DriverContext* ctx_;
    uint8_t* marks_ = nullptr;
    uint16_t count_ = 0;
    uint32_t dirty_ = 0;
};

// Toggles the check list's item of the selected entry (click or space):
// 1 for 0, 0 for any other value; then marks the sheet changed.
void toggle_check_entry(DriverContext* ctx, DialogRecord* page, ControlRecord* control) {
    size_t count = 0;
    const uint16_t* ids = PgFindCheckListItems(control->controlId, &count);
    if (ids != nullptr && !disabled(control) && control->window != nullptr) {
        const LRESULT index = SendMessageW(control->window, LB_GETCURSEL, 0, 0);
        if (index >= 0 && static_cast<size_t>(index) < count) {
            const int64_t value = OptGetItemUiValueById(ctx, ids[index], nullptr);
            OptSetItemUiValueById(ctx, ids[index], value == 0 ? 1 : 0);
            InvalidateRect(control->window, nullptr, FALSE);
        }
    }
    if (page != nullptr && page->window != nullptr)
        SendMessageW(GetParent(page->window), PSM_CHANGED, reinterpret_cast<WPARAM>(page->window), 0);
}

}  // namespace

// ---------------------------------------------------------------- the check list

const uint16_t* PgFindCheckListItems(uint16_t controlId, size_t* count) {
    if (controlId == kHiddenFunctionList) {
        if (count != nullptr) *count = std::size(kHiddenFunctionItems.ids);
        return kHiddenFunctionItems.ids;
    }
    if (count != nullptr) *count = 0;
    return nullptr;
}

int PgPictureList49Message(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message,
                           WPARAM wParam, LPARAM lParam) {
    if (ctx == nullptr || control == nullptr) return 0;
    switch (message) {
    case WM_CTLCOLORLISTBOX: return PgAnswerListColour(ctx, page, control, lParam);
    case WM_DRAWITEM: return PgDrawCheckListEntry(ctx, page, control, wParam, lParam);
    case WM_LBUTTONUP: toggle_check_entry(ctx, page, control); return 0;
    case WM_CHAR:
        if (wParam == kSpaceKey) toggle_check_entry(ctx, page, control);
        return 0;
    default: return 0;
    }
}

// ---------------------------------------------------------------- the preset icon list

int PgIconListCommand(DriverContext* ctx, DialogRecord* page, ControlRecord* control, WPARAM wParam, LPARAM) {
    if (ctx == nullptr || ctx->work == nullptr || control == nullptr || control->item == nullptr ||
        control->window == nullptr || HIWORD(wParam) != LBN_SELCHANGE)
        return 0;
    const LRESULT index = SendMessageW(control->window, LB_GETCURSEL, 0, 0);
    if (index < 0) return 0;
    WCHAR key[PG_PRESET_KEY_CCH];
    if (!PgGetListEntryText(control->window, static_cast<int32_t>(index), key, PG_PRESET_KEY_CCH)) return 0;

    StgPresetSnapshot(ctx, nullptr, PRESET_SNAPSHOT_FREE);
    const BOOL pushed = OptPushUndo(ctx);
    PrnApplyPresetByKey(ctx, key);
    OptSetItemUiValue(ctx, control->item, entry_data(control->window, index));
    const int refused = PgCheckControlChange(ctx, page, control, 0, 0);
    if (refused != 0) {
        if (pushed) OptPopUndo(ctx, 1);
        MessageBeep(0xFFFFFFFF);
        apply_entry(ctx, control, 0);
        if (OptGetItemUiValueById(ctx, ITEM_qdmHiddenFunc13, nullptr) != 0 ||
            OptGetItemUiValueById(ctx, ITEM_qdmHiddenFunc14, nullptr) != 0)
            PgRunNodeActions(ctx, page, control->node, control->builtInCode);
        PgListBoxUpdate(ctx, page, control);
    } else if (pushed) {
        OptPopUndo(ctx, 0);
    }
    PgRefreshPage(ctx, page, 1);
    return 1;
}

int PgIconListMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message, WPARAM,
                      LPARAM lParam) {
    if (ctx == nullptr || ctx->work == nullptr || control == nullptr || message != WM_DRAWITEM || lParam == 0)
        return 0;
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    if (control->window == nullptr || item->hwndItem != control->window) return 0;
    if (!PgDrawItemPaints(item)) {
        PgDrawItemFocus(item);
        return 1;
    }

    // The preset is applied for the drawing only: its values, the change
    // marks and the dirty flag are what they were once the cell is drawn.
    // Without an undo level to bring them back the cell shows the current
    // values.
    ChangeMarks marks(ctx);
    const BOOL pushed = OptPushUndo(ctx);
    if (pushed) {
        WCHAR key[PG_PRESET_KEY_CCH];
        PgGetListEntryText(control->window, static_cast<int32_t>(item->itemID), key, PG_PRESET_KEY_CCH);
        // Every cell shows its preset's own settings, the selected one too:
        // a pick brings every one of them back.
        if (key[0] != 0) PrnApplyPresetByKey(ctx, key);
        // No dialog: a transaction that names one must not open it from
        // inside the drawing (and again at every repaint).
        PgRunNodeActions(ctx, nullptr, control->node, control->builtInCode);
    }
    if (item->itemData != 0) PgDrawIconCell(ctx, page, control, item);
    if (pushed) OptPopUndo(ctx, 1);
    PgDrawItemFocus(item);
    return 1;
}

// ---------------------------------------------------------------- preset entry texts

int FmReadPresetEntryText(DriverContext* ctx, const ControlRecord* list, int32_t index, int part, WCHAR* out) {
    if (out == nullptr) return 0;
    out[0] = 0;
    if (ctx == nullptr || ctx->work == nullptr || list == nullptr || list->window == nullptr) return 0;
    const WCHAR* suffix = part == FM_PRESET_PART_NAME ? kNameSuffix : part == FM_PRESET_PART_COMMENT ? kCommentSuffix
                                                                                                    : nullptr;
    if (suffix == nullptr) return 0;
    WCHAR key[PG_PRESET_KEY_CCH + std::size(kCommentSuffix)];
    if (!PgGetListEntryText(list->window, index, key, PG_PRESET_KEY_CCH) || key[0] == 0) return 0;
    lstrcatW(key, suffix);
    const WCHAR* ini = OptGetSettingsIniPath(ctx);
    const WCHAR* section = PrnGetSettingsSection(ctx);
    if (ini == nullptr || ini[0] == 0 || section == nullptr) return 0;
    StgIniReadString(section, key, TEXT(""), out, static_cast<DWORD>(CONTEXT_TEXT_BUFFER_CCH), ini);
    return 1;
}
