// The page refresh: brings every control of a dialog into line with the
// option model after a change. It drops the selected preset when settings
// moved away from it, re-initialises the controls whose lists depend on
// what changed, decides each control's hidden and disabled state from the
// rules (and the modules), shows, enables and updates the windows, makes
// and destroys the help buttons beside disabled controls, and moves the
// focus off a window it disabled.
//
// Reads the items' change marks and the rules; writes the controls' state
// words, run-time flags and help texts, the pending-update word, the change
// marks (cleared at the end) and the dialog's child windows. Guarded by the
// engine's busy flag and refresh guard: a refresh asked for while one runs,
// or while a page starts, does nothing. UI thread only; no lock.

#include <atomic>
#include <cstring>
#include <iterator>

#include "option/opt_modules.h"
#include "pg_controls.h"
#include "pg_engine.h"
#include "prn_user_lists.h"

namespace {

// Dialogs and controls the refresh treats on their own.
constexpr uint16_t kPresetPageDialog = 1007;     // keeps its preset while the user edits it
constexpr uint16_t kDeviceFirstDialog = 1011;    // first-use set-up when not below an engine page
constexpr uint16_t kPresetSaveDialog = 1032;     // edits the preset's name and comment
constexpr uint16_t kPresetCommentControl = 2146;
constexpr uint16_t kFirstUseHiddenControl = 2;   // hidden on dialog 1011 during first use
constexpr uint16_t kNeverDisabledControl = 2164;
constexpr uint16_t kAlwaysRefreshedControl = 2406;

// qdmPresetNo: 119-134 the presets 0-15, 118 none.
constexpr int64_t kNoPresetUiValue = 118;
constexpr int64_t kFirstPresetUiValue = 119;
constexpr int64_t kLastPresetUiValue = 134;

// Items whose change leaves the selected preset standing: its name and
// comment, the UI mode switch, the user code and the chapter number. The
// copy count is not among them: presets store it.
const uint16_t kPresetNeutralItems[] = {ITEM_wdmPresetName, ITEM_wdmPresetComment, ITEM_qdmUIModeChange,
                                        ITEM_qdmLogCode, ITEM_wdmChapterNum};
// Pending-update bit of the preset editing sheet's own buttons: while it
// is open the user edits the selected preset itself.
constexpr uint32_t kPendingPresetButtons = 0x800000;

// Items a control's refresh depends on beyond its own, by dialog (dialog 0
// ends the table).
struct DialogDependency {
    uint16_t dialogId;
    const uint16_t* items;
    size_t count;
};
const uint16_t kCustomSizeItems[] = {918, 919, 342, 343, 346, 347, 1167, 1168, 1163, 1164, 1165, 1166};
const uint16_t kDialog4024Items[] = {604, 605, 606};
const uint16_t kDialog4031Items[] = {10422};
const DialogDependency kDialogDependencies[] = {
    {1017, kCustomSizeItems, std::size(kCustomSizeItems)},
    {1041, kCustomSizeItems, std::size(kCustomSizeItems)},
    {4024, kDialog4024Items, std::size(kDialog4024Items)},
    {4031, kDialog4031Items, std::size(kDialog4031Items)},
};
// While copy protection is on: items 512-520 and 522-529.
constexpr uint16_t kCopyProtectFirst = 512;
constexpr uint16_t kCopyProtectLast = 529;
constexpr uint16_t kCopyProtectGap = 521;

// Control members read here (u16 words from the start of the member; word 0 is the kind).
constexpr uint16_t kMemberColourSample = 1;  // words 3-8: six items
constexpr uint16_t kMemberTabGroups = 6;     // word 1: group count; pointer at byte 8 to 16-byte groups
constexpr uint16_t kMemberStamp = 8;         // words 1-14: stamp items
constexpr size_t kTabGroupSize = 16;         // u16 label, u16 control count, pointer at byte 8 to u16 ids

// Help buttons: 20 x 20 bordered bitmap statics left of the control.
constexpr int kHelpButtonSize = 20;
constexpr DWORD kStaticBitmapStyle = 0x0000000E;  // SS_BITMAP
constexpr DWORD kBorderStyle = 0x00800000;        // WS_BORDER
constexpr UINT kNoActivate = 0x0010;              // SWP_NOACTIVATE
constexpr int kHelpButtonId = 0xFFFF;             // any id but the control's (IDC_STATIC)

// Platform messages and values the stand-in's headers do not all name yet.
constexpr UINT kTabGetCurSel = 0x130B;        // TCM_GETCURSEL
constexpr UINT kScrollEnableArrows = 0x00E4;  // SBM_ENABLE_ARROWS, what EnableScrollBar(SB_CTL) sends
constexpr UINT kArrowsEnableBoth = 0x0000;    // ESB_ENABLE_BOTH
constexpr UINT kArrowsDisableBoth = 0x0003;   // ESB_DISABLE_BOTH

std::atomic<WNDPROC> g_helpButtonClassProc{nullptr};

uint16_t hidden_bits(const ControlRecord* c) { return static_cast<uint16_t>(c->state & 3); }
uint16_t disabled_bits(const ControlRecord* c) { return static_cast<uint16_t>((c->state >> 2) & 3); }
void set_hidden(ControlRecord* c, int v) { c->state = static_cast<uint16_t>((c->state & ~3u) | (v & 3)); }
void set_disabled(ControlRecord* c, int v) { c->state = static_cast<uint16_t>((c->state & ~0xCu) | ((v & 3) << 2)); }

bool changed(const ItemRecord* item) { return item != nullptr && (item->flags & ITEM_CHANGED_MASK) != 0; }
bool item_changed(const DriverContext* ctx, uint16_t itemId) { return itemId != 0 && changed(OptFindItem(ctx, itemId)); }
bool item_on(const DriverContext* ctx, uint16_t itemId) { return OptGetItemValue(ctx, itemId, nullptr) != 0; }

bool style_visible(HWND window) { return (GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0; }

uint16_t member_word(const ControlMember* member, size_t index) {
    uint16_t v = 0;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(member) + index * sizeof v, sizeof v);
    return v;
}
const uint8_t* member_pointer(const void* record, size_t offset) {
    const uint8_t* p = nullptr;
    std::memcpy(&p, static_cast<const uint8_t*>(record) + offset, sizeof p);
    return p;
}

// The control's member when it is of that kind, else null.
const ControlMember* member_of(const ControlRecord* c, uint16_t kind) {
    return c->member != nullptr && member_word(c->member, 0) == kind ? c->member : nullptr;
}

bool any_member_item_changed(const DriverContext* ctx, const ControlMember* member, size_t first, size_t last) {
    for (size_t i = first; i <= last; ++i)
        if (item_changed(ctx, member_word(member, i))) return true;
    return false;
}

// Whether a control that is neither re-initialised nor forced must still be
// refreshed: an item it depends on changed, or its window needs painting.
bool depends_on_change(DriverContext* ctx, const DialogRecord* page, const ControlRecord* c) {
    if (changed(c->item)) return true;
    if (const ControlMember* m = member_of(c, kMemberColourSample))
        if (any_member_item_changed(ctx, m, 3, 8)) return true;
    if (const ControlMember* m = member_of(c, kMemberStamp)) {
        if (item_changed(ctx, ITEM_qdmFuncSelectWaterMark)) return true;
        if (item_on(ctx, ITEM_qdmFuncSelectWaterMark) && any_member_item_changed(ctx, m, 1, 14)) return true;
    }
    if (item_on(ctx, ITEM_qdmFuncSelectCopyProtect))
        for (uint16_t id = kCopyProtectFirst; id <= kCopyProtectLast; ++id)
            if (id != kCopyProtectGap && item_changed(ctx, id)) return true;
    for (const DialogDependency& d : kDialogDependencies) {
        if (d.dialogId != page->templateId) continue;
        for (size_t i = 0; i < d.count; ++i)
            if (item_changed(ctx, d.items[i])) return true;
    }
    if (c->controlId == kAlwaysRefreshedControl) return true;
    return c->window != nullptr && GetUpdateRect(c->window, nullptr, FALSE) != 0;
}

// The tab groups of the dialog's first tab control, and its window.
struct TabGroups {
    const ControlMember* member = nullptr;
    HWND window = nullptr;
};
TabGroups find_tab_groups(const DialogRecord* page) {
    for (int16_t i = 0; i < page->controlCount; ++i) {
        const ControlRecord* c = &page->controls[i];
        if (c->type != CTL_TAB) continue;
        return TabGroups{member_of(c, kMemberTabGroups), c->window};
    }
    return TabGroups{};
}

// The group index that lists the control id, or -1.
int tab_group_of(const ControlMember* member, uint16_t controlId) {
    const uint16_t count = member_word(member, 1);
    const uint8_t* groups = member_pointer(member, 8);
    if (groups == nullptr) return -1;
    for (uint16_t g = 0; g < count; ++g) {
        const uint8_t* group = groups + g * kTabGroupSize;
        uint16_t n = 0;
        std::memcpy(&n, group + 2, sizeof n);
        const uint8_t* ids = member_pointer(group, 8);
        for (uint16_t k = 0; ids != nullptr && k < n; ++k) {
            uint16_t id = 0;
            std::memcpy(&id, ids + k * sizeof id, sizeof id);
            if (id == controlId) return g;
        }
    }
    return -1;
}

// The first child of the dialog that explains the control (its record as
// user data under another id), or null.
HWND find_help_button(HWND dialog, const ControlRecord* c) {
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        if (GetWindowLongPtrW(child, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(c) &&
            GetDlgCtrlID(child) != c->controlId)
            return child;
    return nullptr;
}

void make_help_button(DriverContext* ctx, HWND dialog, ControlRecord* c) {
    // One button per control: a second request keeps the first.
    if (find_help_button(dialog, c) != nullptr) return;
    RECT r{};
    GetWindowRect(c->window, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    int x = r.left - kHelpButtonSize;
    int y = r.bottom - r.top < kHelpButtonSize ? r.bottom - kHelpButtonSize : r.top;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    HWND button = CreateWindowExW(0, TEXT("STATIC"), nullptr,
                                  WS_CHILD | WS_VISIBLE | kBorderStyle | WS_TABSTOP | kStaticBitmapStyle, x, y,
                                  kHelpButtonSize, kHelpButtonSize, dialog,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(kHelpButtonId)),
                                  StgGetUiResourceModule(ctx), nullptr);
    if (button == nullptr) return;
    SetWindowPos(button, c->window, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | kNoActivate);
    const auto previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PgHelpButtonWindowProc)));
    WNDPROC none = nullptr;
    if (previous != nullptr && previous != PgHelpButtonWindowProc)
        g_helpButtonClassProc.compare_exchange_strong(none, previous);
    SetWindowLongPtrW(button, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(c));
}

void destroy_help_button(HWND dialog, const ControlRecord* c) {
    if (HWND button = find_help_button(dialog, c)) DestroyWindow(button);
}

// Step 1: a preset that no longer matches the settings is dropped, in
// either UI mode, so that the preset lists show none selected and a pick of
// that preset applies it again. Not while the editing sheet edits the
// selected preset itself (its overwrite saves into that preset).
void track_preset(DriverContext* ctx, const DialogRecord* page) {
    const uint16_t dialogId = page->templateId;
    if (dialogId == kPresetPageDialog) return;
    ItemRecord* preset = nullptr;
    const int64_t selected = OptGetItemUiValueById(ctx, ITEM_qdmPresetNo, &preset);
    if (preset == nullptr || selected < kFirstPresetUiValue || selected > kLastPresetUiValue) return;
    if (changed(preset) || (OptGetPendingUpdates(ctx) & kPendingPresetButtons) != 0) return;
    if (dialogId == kDeviceFirstDialog && PrnFindPageByWindow(ctx, GetParent(page->window)) == nullptr) return;
    if (dialogId == kPresetSaveDialog) return;
    const ControlRecord* comment = OptFindControl(ctx, nullptr, kPresetCommentControl);
    bool moved = false;
    for (uint16_t i = 0; i < ctx->items->count && !moved; ++i) {
        const ItemRecord* item = &ctx->items->rows[i];
        if (!changed(item) || item == preset || (comment != nullptr && item == comment->item)) continue;
        bool neutral = false;
        for (uint16_t id : kPresetNeutralItems) neutral = neutral || item->id == id;
        moved = !neutral;
    }
    if (!moved) return;
    OptSetItemUiValue(ctx, preset, kNoPresetUiValue);
    // The name and comment are emptied first, so that the name edits the
    // controls show again are empty too.
    PrnApplyPresetSlot(ctx, -1);
    PgReinitPresetControls(ctx);
}

// Step 2: the dirty flag, which a copy count alone does not set.
bool take_dirty(DriverContext* ctx) {
    const bool dirty = ctx->work->dirty != 0;
    ctx->work->dirty = 0;
    if (!dirty) return false;
    for (uint16_t i = 0; i < ctx->items->count; ++i) {
        const ItemRecord* item = &ctx->items->rows[i];
        if (item->id != ITEM_dmCopies && (item->flags & ITEM_CHANGED_MASK) == ITEM_CHANGED) return true;
    }
    return false;
}

// A control of a device page that a user who may not change the printer
// (qdmNoPermission, from DPS_NOPERMISSION) sees greyed: every one that takes
// input. Texts, pictures, group boxes and tabs stay as they are, so the
// pages can still be looked through.
bool read_only_control(const DriverContext* ctx, const DialogRecord* page, const ControlRecord* c) {
    if ((page->flags & DLG_DEVICE_PAGE) == 0 || OptGetItemValue(ctx, ITEM_qdmNoPermission, nullptr) != 1)
        return false;
    switch (c->type) {
    case CTL_TEXT: case CTL_PICTURE: case CTL_VALUE_BITMAP: case CTL_GROUP: case CTL_TEXT_5: case CTL_TEXT_6:
    case CTL_TEXT_44: case CTL_TEXT_45: case CTL_TEXT_46: case CTL_TEXT_64: case CTL_TEXT_65: case CTL_TEXT_83:
    case CTL_TEXT_101: case CTL_TEXT_102: case CTL_TAB:
        return false;
    default:
        return true;
    }
}

// Step 5.9: the window's enabled state and the control's help button.
void apply_enabled_state(DriverContext* ctx, const DialogRecord* page, ControlRecord* c) {
    HWND w = c->window;
    const bool disabled = disabled_bits(c) != 0;
    const bool enabled = IsWindowEnabled(w) != 0;
    if (enabled == disabled) {
        // The installed-options list stays usable, unless the page is read-only.
        if (!disabled || c->controlId != kNeverDisabledControl || read_only_control(ctx, page, c))
            EnableWindow(w, disabled ? FALSE : TRUE);
        if (c->type == CTL_SPIN)
            SendMessageW(w, kScrollEnableArrows, disabled ? kArrowsDisableBoth : kArrowsEnableBoth, 0);
        if (c->type == CTL_ICON_LIST || c->type == CTL_PICTURE_LIST) InvalidateRect(w, nullptr, TRUE);
        if (hidden_bits(c) != 0 || (c->helpStringId == 0 && c->lockStringId == 0)) return;
        // A user without permission on a client of these systems is shown no help or lock texts at all.
        const int64_t os = OptGetItemValue(ctx, ITEM_qdmOSKind, nullptr);
        if ((os == 1 || os == 2) && OptGetItemValue(ctx, ITEM_qdmNoPermission, nullptr) == 1 &&
            OptGetItemValue(ctx, ITEM_qdmCallSrc, nullptr) == 1) {
            c->helpStringId = 0;
            c->lockStringId = 0;
            c->lockItemId = 0;
            return;
        }
        if ((disabled && (c->helpStringId != 0 || (c->runFlags & CRF_LOCK_BUTTON) != 0)) ||
            PrnUseAlternateHelpId(ctx, c))
            make_help_button(ctx, page->window, c);
        else
            destroy_help_button(page->window, c);
        return;
    }
    if (PrnUseAlternateHelpId(ctx, c))
        make_help_button(ctx, page->window, c);
    else if (!disabled || (c->helpStringId == 0 && (c->runFlags & CRF_LOCK_BUTTON) == 0))
        destroy_help_button(page->window, c);
}

// Steps 5.4 to 5.11 for one control that is refreshed.
void refresh_control(DriverContext* ctx, DialogRecord* page, ControlRecord* c, const TabGroups& tabs,
                     const UiWorkArea* ui) {
    c->runFlags &= ~CRF_KEEP_LIST;
    const bool inTabGroup = tabs.member != nullptr && tab_group_of(tabs.member, c->controlId) >= 0;
    if (c->node != nullptr)
        set_hidden(c, PrnGetNodeExcludedState(ctx, c->node, c->controlId) & 3);
    else if (inTabGroup)
        set_hidden(c, 0);  // the tab decides alone
    if (hidden_bits(c) == 0 && inTabGroup && tabs.window != nullptr) {
        const auto current = static_cast<int>(SendMessageW(tabs.window, kTabGetCurSel, 0, 0));
        if (tab_group_of(tabs.member, c->controlId) != current) set_hidden(c, 1);
    }
    ModuleEventDialogControl arg{page, c};
    OptBroadcastModuleEvent(ctx, OPT_EVENT_CONTROL_REFRESHED, &arg);
    if (ui != nullptr && ui->firstUse != 0 && page->templateId == kDeviceFirstDialog &&
        c->controlId == kFirstUseHiddenControl)
        set_hidden(c, 1);
    if (hidden_bits(c) != 0 || read_only_control(ctx, page, c))
        set_disabled(c, 1);
    else
        set_disabled(c, PrnGetControlGreyState(ctx, page, c) & 3);

    apply_enabled_state(ctx, page, c);

    const bool hidden = hidden_bits(c) != 0;
    if (style_visible(c->window) == hidden) ShowWindow(c->window, hidden ? SW_HIDE : SW_SHOW);
    if (!hidden || (c->flags & CF_DISPLAY_UNITS) != 0) {
        if (c->type != CTL_SPIN || disabled_bits(c) != 1) PgUpdateControl(ctx, page, c);
    }
}

// Step 7: the help buttons repaint with their controls.
void invalidate_help_buttons(const DialogRecord* page) {
    for (HWND child = GetWindow(page->window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        const LONG_PTR data = GetWindowLongPtrW(child, GWLP_USERDATA);
        if (data == 0) continue;
        for (int16_t i = 0; i < page->controlCount; ++i) {
            const ControlRecord* c = &page->controls[i];
            if (data == reinterpret_cast<LONG_PTR>(c) && child != c->window) {
                InvalidateRect(child, nullptr, TRUE);
                break;
            }
        }
    }
}

// Step 8: the focus leaves a window the refresh disabled for the next
// enabled, visible window of its siblings (wrapping once to the first)
// that is a tab stop: a label takes no keys, so the focus passes over it
// (to the first such window when no tab stop is left).
void move_focus_off(HWND focus) {
    if (focus == nullptr || IsWindow(focus) == 0 || IsWindowEnabled(focus) != 0) return;
    HWND fallback = nullptr;
    HWND w = GetWindow(focus, GW_HWNDNEXT);
    for (int pass = 0; pass < 2; ++pass) {
        for (; w != nullptr && w != focus; w = GetWindow(w, GW_HWNDNEXT)) {
            if (IsWindowEnabled(w) == 0 || !style_visible(w)) continue;
            if ((GetWindowLongPtrW(w, GWL_STYLE) & WS_TABSTOP) != 0) {
                SetFocus(w);
                return;
            }
            if (fallback == nullptr) fallback = w;
        }
        if (w == focus) break;
        w = GetWindow(focus, GW_HWNDFIRST);
    }
    if (fallback != nullptr) SetFocus(fallback);
}

}  // namespace

WNDPROC PgGetHelpButtonClassProc() { return g_helpButtonClassProc.load(); }

void PgRefreshPage(DriverContext* ctx, DialogRecord* page, int force) {
    if (ctx == nullptr || page == nullptr || ctx->work == nullptr || ctx->items == nullptr ||
        ctx->items->rows == nullptr)
        return;
    UiWorkArea* ui = PgGetUiWorkArea(ctx);
    if (ui != nullptr && (ui->busyFlag != 0 || ui->refreshGuard != 0)) return;
    HWND focus = GetFocus();
    if (ui != nullptr) ui->refreshGuard = 1;

    track_preset(ctx, page);
    const bool dirty = take_dirty(ctx);
    if (changed(OptFindItem(ctx, ITEM_dmOrientation))) PgReinitOrientationLists(ctx);
    if (force != 0)
        for (uint16_t i = 0; i < ctx->items->count; ++i)
            ctx->items->rows[i].flags = (ctx->items->rows[i].flags & ~ITEM_CHANGED_MASK) | ITEM_CHANGED;

    const TabGroups tabs = find_tab_groups(page);
    for (int16_t i = 0; page->controls != nullptr && i < page->controlCount; ++i) {
        ControlRecord* c = &page->controls[i];
        if (c->window == nullptr) c->window = GetDlgItem(page->window, c->controlId);
        if (c->window == nullptr) continue;
        if ((force != 0 || dirty) && c->type == CTL_ICON_LIST && style_visible(c->window))
            InvalidateRect(c->window, nullptr, TRUE);
        const uint32_t reinit = OptGetPendingUpdates(ctx) & c->flags & CF_REINIT_MASK;
        if (reinit != 0) {
            PgInitControl(ctx, page, c);
            OptClearPendingUpdates(ctx, reinit);
        } else if (PrnControlNeedsGreyRefresh(ctx, page, c) || PrnControlNeedsExcludedRefresh(ctx, c)) {
            if (c->type >= CTL_LISTBOX && c->type <= CTL_PICTURE_LIST_49 && (c->flags & CF_NO_REFILL) == 0 &&
                (c->runFlags & CRF_KEEP_LIST) == 0)
                PgInitControl(ctx, page, c);
        } else if (force == 0 && !depends_on_change(ctx, page, c)) {
            continue;
        }
        refresh_control(ctx, page, c, tabs, ui);
    }

    PgClearItemChanges(ctx);
    invalidate_help_buttons(page);
    move_focus_off(focus);
    if (ui != nullptr) ui->refreshGuard = 0;
}
