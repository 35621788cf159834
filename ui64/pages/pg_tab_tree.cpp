// The tab and tree control types. A tab control switches between groups of
// controls of its own dialog (its kind-6 member: one group per tab, the
// tab at index i showing group i); a tree view lists the context's dialogs
// in table order, each with its controls and their current item values.
//
// Reads the control's member, the context's dialog table, the symbol table
// and the items bound to controls; writes only the windows (tabs, items,
// shown and hidden controls). Sheet thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "option/option.h"
#include "pg_controls.h"
#include "prn_sheets.h"
#include "settings/stg_secrets.h"
#include "settings/stg_ui_strings.h"
#include "commctrl.h"  // after the window headers, as on Windows

namespace {

constexpr uint16_t kMemberTabGroups = 6;
constexpr int32_t kTabLabelCch = 260;   // a tab's label, terminator included
constexpr int32_t kTreeTextCch = 260;   // a tree item's text, terminator included
const WCHAR kFullWidthColon = 0xFF1A;   // between a control's symbol and its value
const WCHAR kNoSymbol[] = TEXT("none");

// One tab group, 16 bytes: +0 label string, +2 control count, +8 the ids.
struct TabGroup {
    uint16_t labelId;
    uint16_t controlCount;
    uint32_t reserved;
    const uint16_t* controlIds;
};
static_assert(sizeof(TabGroup) == 16 && offsetof(TabGroup, controlCount) == 2 && offsetof(TabGroup, controlIds) == 8);

// The kind-6 member, 16 bytes: +0 kind, +2 group count, +8 the groups.
struct ControlMemberTabs {
    ControlMember head;
    uint16_t groupCount;
    uint32_t reserved;
    const TabGroup* groups;
};
static_assert(sizeof(ControlMemberTabs) == 16 && offsetof(ControlMemberTabs, groupCount) == 2 &&
              offsetof(ControlMemberTabs, groups) == 8);

const ControlMemberTabs* tabs_of(const ControlRecord* control) {
    if (control == nullptr || control->member == nullptr || control->member->kind != kMemberTabGroups) return nullptr;
    return reinterpret_cast<const ControlMemberTabs*>(control->member);
}

void show_group(HWND dialog, const TabGroup& group, int command, int* shown) {
    for (uint16_t k = 0; group.controlIds != nullptr && k < group.controlCount; ++k) {
        HWND item = GetDlgItem(dialog, group.controlIds[k]);
        if (item == nullptr) continue;
        ShowWindow(item, command);
        if (shown != nullptr) ++*shown;
    }
}

// Appends an ASCII text to out (at *at, the room cch), cut at the end.
void append_ascii(WCHAR* out, int32_t cch, int32_t* at, const char* text) {
    for (; text != nullptr && *text != 0 && *at < cch - 1; ++text) out[(*at)++] = static_cast<unsigned char>(*text);
    out[*at] = 0;
}

// Appends value in decimal, a minus sign first when negative.
void append_decimal(WCHAR* out, int32_t cch, int32_t* at, int64_t value) {
    char digits[24];
    int n = 0;
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) digits[n++] = '-';
    char text[24];
    for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
    text[n] = 0;
    append_ascii(out, cch, at, text);
}

HTREEITEM insert_tree_item(HWND tree, HTREEITEM parent, WCHAR* text, DriverContext* ctx) {
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM;
    insert.item.pszText = text;
    insert.item.lParam = reinterpret_cast<LPARAM>(ctx);
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

// Appends the text item's text, cut at the end.
void append_item_text(DriverContext* ctx, const ItemRecord* item, WCHAR* out, int32_t cch, int32_t* at) {
    // The getter fills up to the item's width in characters (8-bit text)
    // or bytes (UTF-16 text), terminator included.
    std::vector<WCHAR> text(ItemTypeWidth(item->type) + 1, 0);
    if (OptGetItemText(ctx, item, text.data()) == nullptr) return;
    for (const WCHAR* p = text.data(); *p != 0 && *at < cch - 1; ++p) out[(*at)++] = *p;
    out[*at] = 0;
}

// A control's line: "symbol：value", or "none" for a symbol the table lacks.
// The value of a text item is its text; a secret's, and that of a byte
// item, is left out.
void control_line(DriverContext* ctx, const ControlRecord* control, WCHAR* out, int32_t cch) {
    const SymbolEntry* symbol = control->symbol > 0 ? OptFindSymbol(static_cast<uint16_t>(control->symbol)) : nullptr;
    int32_t at = 0;
    out[0] = 0;
    if (symbol == nullptr || symbol->name == nullptr) {
        for (const WCHAR* p = kNoSymbol; *p != 0 && at < cch - 1; ++p) out[at++] = *p;
        out[at] = 0;
        return;
    }
    append_ascii(out, cch, &at, symbol->name);
    if (at < cch - 1) out[at++] = kFullWidthColon;
    out[at] = 0;
    const ItemRecord* item = control->item;
    const uint32_t kind = item != nullptr ? ItemTypeKind(item->type) : 0;
    if (item != nullptr && (ItemKindIsText(kind) || ItemKindIsBytes(kind))) {
        if ((ItemKindIsAnsiText(kind) || ItemKindIsWideText(kind)) &&
            StgIsSecretItem(static_cast<uint16_t>(item->id)) == FALSE)
            append_item_text(ctx, item, out, cch, &at);
        return;
    }
    append_decimal(out, cch, &at, PrnGetControlItemValue(ctx, control));
}

}  // namespace

int PgTabInit(DriverContext* ctx, DialogRecord* page, ControlRecord* control) {
    const ControlMemberTabs* tabs = tabs_of(control);
    if (tabs == nullptr || control->window == nullptr || tabs->groups == nullptr) return 0;
    WCHAR label[kTabLabelCch];
    for (uint16_t g = 0; g < tabs->groupCount; ++g) {
        label[0] = 0;
        StgLoadUiString(ctx, tabs->groups[g].labelId, label, kTabLabelCch, TRUE);
        TCITEMW item{};
        item.mask = TCIF_TEXT | TCIF_PARAM;
        item.pszText = label;
        item.lParam = reinterpret_cast<LPARAM>(ctx);
        SendMessageW(control->window, TCM_INSERTITEMW, g, reinterpret_cast<LPARAM>(&item));
    }
    PgShowTabGroup(page, control, 0);
    return 0;
}

int PgShowTabGroup(DialogRecord* page, ControlRecord* control, int32_t group) {
    if (control == nullptr || control->member == nullptr) return 0;
    const ControlMemberTabs* tabs = tabs_of(control);
    if (tabs == nullptr) return control->member->kind;
    if (page == nullptr || page->window == nullptr || tabs->groups == nullptr) return 0;
    for (uint16_t g = 0; g < tabs->groupCount; ++g)
        if (g != group) show_group(page->window, tabs->groups[g], SW_HIDE, nullptr);
    int shown = 0;
    if (group >= 0 && group < tabs->groupCount) show_group(page->window, tabs->groups[group], SW_SHOW, &shown);
    return shown;
}

int PgTabMessage(DriverContext*, DialogRecord* page, ControlRecord* control, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_NOTIFY || lParam == 0 || control == nullptr || control->window == nullptr) return 0;
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->code != TCN_SELCHANGE) return 0;
    const auto current = static_cast<int32_t>(SendMessageW(control->window, TCM_GETCURSEL, 0, 0));
    PgShowTabGroup(page, control, current);
    return 0;
}

int PgTreeInit(DriverContext* ctx, DialogRecord*, ControlRecord* control) {
    if (ctx == nullptr || control == nullptr || control->window == nullptr) return 0;
    HWND tree = control->window;
    SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    const DialogTable* table = ctx->dialogs;
    if (table == nullptr || table->rows == nullptr) return 0;
    WCHAR text[kTreeTextCch];
    for (uint16_t d = 0; d < table->count; ++d) {
        const DialogRecord& dialog = table->rows[d];
        int32_t at = 0;
        text[0] = 0;
        append_ascii(text, kTreeTextCch, &at, dialog.name);
        HTREEITEM parent = insert_tree_item(tree, TVI_ROOT, text, ctx);
        if (parent == nullptr) continue;
        for (int16_t c = 0; dialog.controls != nullptr && c < dialog.controlCount; ++c) {
            control_line(ctx, &dialog.controls[c], text, kTreeTextCch);
            insert_tree_item(tree, parent, text, ctx);
        }
    }
    return 0;
}

int PgTreeMessage(DriverContext*, DialogRecord*, ControlRecord*, UINT, WPARAM, LPARAM) { return 0; }
