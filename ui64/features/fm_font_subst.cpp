// Font substitution (module 6): the dialogs 1009 and 4004, where the user
// pairs each TrueType family of the system with a printer font.
//
// The pair list 2385 holds one row per TrueType family: its face name padded
// with blanks to 31 characters, " > ", then its printer font, which so always
// starts at character 34. The printer-font list 2384 holds the model's
// printer fonts. A pick in 2384 rewrites the selected pair row and installs a
// new substitution table in the context at once: the pairs whose printer font
// is not the model's first one (the first stands for no substitution). The
// rows are the working copy from the list's start on; undo, Cancel and
// storing the table are the engine's and the settings' affair.
//
// Row texts are built in the work area's text buffer. The module keeps no
// state of its own.

#include <cstdint>
#include <initializer_list>

#include "fm.h"
#include "model/mdl_query.h"
#include "option/option.h"
#include "pg_engine.h"
#include "prn.h"
#include "prsht.h"

namespace {

constexpr uint16_t kDialogTtf = 1009;
constexpr uint16_t kDialogUserTtf = 4004;
constexpr uint16_t kFontList = 2384;       // the printer fonts
constexpr uint16_t kPairList = 2385;       // the pairs
constexpr uint16_t kDefaultButton = 2386;  // dialog 1009's defaults
constexpr uint16_t kSelectEdit = 2383;     // the selected face, dialog 1009
constexpr uint16_t kUserSelectEdit = 2291; // the same, dialog 4004
constexpr WORD kNewSelection = 1;          // LBN_SELCHANGE

// Names of the table's entries and of the printer fonts: 31 characters and a
// terminator.
constexpr int kNameCch = 32;

// The row text buffer of the work area, or null.
WCHAR* row_buffer(DriverContext* ctx) { return ctx != nullptr && ctx->work != nullptr ? ctx->work->textBuffer : nullptr; }

// Text of row index of a list box into text (cch characters with the
// terminator); an empty text when the row is missing or too long.
void list_text(HWND list, LRESULT index, WCHAR* text, int cch) {
    text[0] = 0;
    if (list == nullptr || index < 0) return;
    const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length < 0 || length >= cch) return;
    if (SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)) < 0) text[0] = 0;
}

// The printer font of a pair row: the text from character 34, or "" for a
// shorter row.
const WCHAR* printer_font_of(const WCHAR* row) {
    const int length = lstrlenW(row);
    return length >= FM_FONT_PAIR_FONT_AT ? row + FM_FONT_PAIR_FONT_AT : row + length;
}

HWND control_window(DriverContext* ctx, DialogRecord* page, uint16_t id) {
    if (page == nullptr) return nullptr;
    if (ControlRecord* c = OptFindControl(ctx, page, id); c != nullptr && c->window != nullptr) return c->window;
    return page->window != nullptr ? GetDlgItem(page->window, id) : nullptr;
}

// The face of a row (its first 32 characters: the name and its padding) in
// the edit controls of both dialogs; the one the dialog lacks is skipped.
void show_selected_face(DialogRecord* page, const WCHAR* row) {
    if (page == nullptr || page->window == nullptr) return;
    WCHAR face[kNameCch + 1] = {};
    lstrcpynW(face, row, kNameCch + 1);
    for (uint16_t id : {kSelectEdit, kUserSelectEdit})
        if (GetDlgItem(page->window, id) != nullptr) SetDlgItemTextW(page->window, id, face);
}

void tell_sheet(DialogRecord* page) {
    if (page != nullptr && page->window != nullptr)
        SendMessageW(GetParent(page->window), PSM_CHANGED, reinterpret_cast<WPARAM>(page->window), 0);
}

void set_redraw(HWND window, BOOL on) { SendMessageW(window, WM_SETREDRAW, static_cast<WPARAM>(on), 0); }

// ---------------------------------------------------------------- drawing

// Fills the item and picks its colours: greyed for a disabled list, the
// highlight for the selected row, else the window's. *oldBack: the
// background colour before.
void begin_row(const DRAWITEMSTRUCT* dis, COLORREF* oldBack) {
    int back = COLOR_WINDOW;
    int fore = COLOR_MENUTEXT;
    if (!IsWindowEnabled(dis->hwndItem)) {
        back = COLOR_BTNFACE;
        fore = COLOR_GRAYTEXT;
    } else if ((dis->itemState & ODS_SELECTED) != 0) {
        back = COLOR_HIGHLIGHT;
        fore = COLOR_HIGHLIGHTTEXT;
    }
    RECT area = dis->rcItem;
    PgFillSolidRect(dis->hDC, &area, GetSysColor(back));
    *oldBack = SetBkColor(dis->hDC, GetSysColor(back));
    SetTextColor(dis->hDC, GetSysColor(fore));
}

void end_row(const DRAWITEMSTRUCT* dis, COLORREF oldBack) {
    SetTextColor(dis->hDC, GetSysColor(COLOR_MENUTEXT));
    SetBkColor(dis->hDC, oldBack);
    if ((dis->itemAction & ODA_FOCUS) != 0 || (dis->itemState & ODS_FOCUS) != 0) {
        RECT area = dis->rcItem;
        DrawFocusRect(dis->hDC, &area);
    }
}

// At most count characters of text, clipped to and vertically centred in
// box, from its left edge.
void draw_text(HDC dc, const RECT& box, const WCHAR* text, int count) {
    int n = 0;
    while (n < count && text[n] != 0) ++n;
    SIZE size{};
    GetTextExtentPoint32W(dc, text, n, &size);
    const int y = box.top + ((box.bottom - box.top) - size.cy) / 2;
    ExtTextOutW(dc, box.left, y, ETO_CLIPPED | ETO_OPAQUE, &box, text, static_cast<UINT>(n), nullptr);
}

void draw_font_row(DriverContext* ctx, const DRAWITEMSTRUCT* dis) {
    WCHAR* row = row_buffer(ctx);
    if (row == nullptr) return;
    list_text(dis->hwndItem, static_cast<LRESULT>(dis->itemID), row, static_cast<int>(CONTEXT_TEXT_BUFFER_CCH));
    COLORREF oldBack = 0;
    begin_row(dis, &oldBack);
    draw_text(dis->hDC, dis->rcItem, row, kNameCch);
    end_row(dis, oldBack);
}

void draw_pair_row(DriverContext* ctx, const DRAWITEMSTRUCT* dis) {
    WCHAR* row = row_buffer(ctx);
    if (row == nullptr) return;
    list_text(dis->hwndItem, static_cast<LRESULT>(dis->itemID), row, static_cast<int>(CONTEXT_TEXT_BUFFER_CCH));
    COLORREF oldBack = 0;
    begin_row(dis, &oldBack);
    const RECT& item = dis->rcItem;
    const int middle = item.left + (item.right - item.left) / 2;
    RECT left = item;
    left.right = middle - 1;
    draw_text(dis->hDC, left, row, kNameCch);
    MoveToEx(dis->hDC, middle - 1, item.top, nullptr);
    LineTo(dis->hDC, middle - 1, item.bottom);
    RECT right = item;
    right.left = middle;
    draw_text(dis->hDC, right, printer_font_of(row), kNameCch);
    MoveToEx(dis->hDC, item.left, item.bottom - 1, nullptr);
    LineTo(dis->hDC, item.right, item.bottom - 1);
    end_row(dis, oldBack);
}

int draw_message(DriverContext* ctx, uint16_t id, uint64_t lParam) {
    const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(static_cast<uintptr_t>(lParam));
    if (dis == nullptr || dis->hDC == nullptr) return 1;
    if ((dis->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) == 0) {
        if ((dis->itemAction & ODA_FOCUS) != 0) {
            RECT area = dis->rcItem;
            DrawFocusRect(dis->hDC, &area);
        }
        return 1;
    }
    if (static_cast<int>(dis->itemID) < 0) return 1;
    if (id == kPairList) draw_pair_row(ctx, dis);
    else draw_font_row(ctx, dis);
    return 1;
}

// ---------------------------------------------------------------- printer-font list 2384

void fill_font_list(DriverContext* ctx, HWND list) {
    set_redraw(list, FALSE);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    const uint32_t count = PrnGetFontNameCount(ctx);
    for (uint32_t i = 0; i < count; ++i) {
        WCHAR name[kNameCch + 1] = {};
        lstrcpynW(name, PrnGetFontNameEntry(ctx, i), kNameCch + 1);
        if (name[0] == TEXT('@')) continue;
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    }
    set_redraw(list, TRUE);
    InvalidateRect(list, nullptr, TRUE);
}

// A printer font picked: the selected pair row takes it, and the table is
// installed.
void take_font_pick(DriverContext* ctx, DialogRecord* page, HWND fontList) {
    HWND pairs = control_window(ctx, page, kPairList);
    WCHAR* row = row_buffer(ctx);
    if (pairs == nullptr || row == nullptr) return;
    const LRESULT pair = SendMessageW(pairs, LB_GETCURSEL, 0, 0);
    const LRESULT font = SendMessageW(fontList, LB_GETCURSEL, 0, 0);
    if (pair < 0 || font < 0) return;
    WCHAR name[kNameCch + 1] = {};
    list_text(fontList, font, name, kNameCch + 1);
    list_text(pairs, pair, row, static_cast<int>(CONTEXT_TEXT_BUFFER_CCH));
    // The first 34 characters (face, padding and " > ") stay; a row without
    // them is not a pair row and stays as it is.
    if (lstrlenW(row) < FM_FONT_PAIR_FONT_AT) return;
    row[FM_FONT_PAIR_FONT_AT] = 0;
    lstrcatW(row, name);
    SendMessageW(pairs, LB_INSERTSTRING, static_cast<WPARAM>(pair), reinterpret_cast<LPARAM>(row));
    SendMessageW(pairs, LB_DELETESTRING, static_cast<WPARAM>(pair + 1), 0);
    SendMessageW(pairs, LB_SETCURSEL, static_cast<WPARAM>(pair), 0);
    FmSaveFontSubstTable(ctx, pairs);
    tell_sheet(page);
}

int font_list_message(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                      uint64_t wParam, uint64_t lParam) {
    HWND list = control->window != nullptr ? control->window : control_window(ctx, page, kFontList);
    switch (message) {
    case WM_INITDIALOG:
        if (list != nullptr) fill_font_list(ctx, list);
        return 1;
    case WM_DRAWITEM:
        return draw_message(ctx, kFontList, lParam);
    case WM_COMMAND:
        if (HIWORD(wParam) != kNewSelection) return 0;
        if (list != nullptr) take_font_pick(ctx, page, list);
        return 1;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------- pair list 2385

// Row 0 of the pairs (or the selected row): its face shown, its printer font
// selected in 2384 (scrolled to the top when 2384 is disabled).
void follow_pair_selection(DriverContext* ctx, DialogRecord* page, HWND pairs) {
    WCHAR* row = row_buffer(ctx);
    const LRESULT pair = SendMessageW(pairs, LB_GETCURSEL, 0, 0);
    if (row == nullptr || pair < 0) return;
    list_text(pairs, pair, row, static_cast<int>(CONTEXT_TEXT_BUFFER_CCH));
    show_selected_face(page, row);
    HWND fonts = control_window(ctx, page, kFontList);
    if (fonts == nullptr) return;
    WCHAR font[kNameCch + 1] = {};
    lstrcpynW(font, printer_font_of(row), kNameCch + 1);
    const LRESULT count = SendMessageW(fonts, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        WCHAR name[kNameCch + 1] = {};
        list_text(fonts, i, name, kNameCch + 1);
        if (lstrcmpW(name, font) != 0) continue;
        SendMessageW(fonts, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
        if (!IsWindowEnabled(fonts)) SendMessageW(fonts, LB_SETTOPINDEX, static_cast<WPARAM>(i), 0);
        return;
    }
}

void fill_pair_list(DriverContext* ctx, DialogRecord* page, ControlRecord* control, HWND pairs) {
    set_redraw(pairs, FALSE);
    SendMessageW(pairs, LB_RESETCONTENT, 0, 0);
    FmFontEnumTarget target{ctx, pairs, control->controlId, row_buffer(ctx)};
    if (HDC screen = GetDC(GetDesktopWindow())) {
        EnumFontFamiliesW(screen, nullptr, FmAddTrueTypeFont, reinterpret_cast<LPARAM>(&target));
        ReleaseDC(GetDesktopWindow(), screen);
    }
    set_redraw(pairs, TRUE);
    SendMessageW(pairs, LB_SETCURSEL, 0, 0);
    WCHAR* row = row_buffer(ctx);
    if (row != nullptr) {
        list_text(pairs, 0, row, static_cast<int>(CONTEXT_TEXT_BUFFER_CCH));
        show_selected_face(page, row);
    }
    if (HWND fonts = control_window(ctx, page, kFontList)) {
        SendMessageW(fonts, LB_SETTOPINDEX, 0, 0);
        SendMessageW(fonts, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    }
    InvalidateRect(pairs, nullptr, TRUE);
}

int pair_list_message(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                      uint64_t wParam, uint64_t lParam) {
    HWND pairs = control->window != nullptr ? control->window : control_window(ctx, page, kPairList);
    switch (message) {
    case WM_INITDIALOG:
        if (pairs != nullptr) fill_pair_list(ctx, page, control, pairs);
        return 1;
    case WM_DRAWITEM:
        return draw_message(ctx, kPairList, lParam);
    case WM_COMMAND:
        if (HIWORD(wParam) != kNewSelection) return 0;
        if (pairs != nullptr) follow_pair_selection(ctx, page, pairs);
        return 1;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------- default button 2386

int default_button_message(DriverContext* ctx, DialogRecord* page, uint32_t message) {
    if (message != WM_COMMAND) return 0;
    PrnReplaceFontSubstTable(ctx, 0, nullptr);
    PgInitControl(ctx, page, OptFindControl(ctx, page, kPairList));
    tell_sheet(page);
    PgRefreshPage(ctx, page, 1);
    return 1;
}

}  // namespace

// ---------------------------------------------------------------- entry points

void FmBuildFontPairRow(WCHAR* row, size_t cch, const WCHAR* face, const WCHAR* printerFont) {
    if (row == nullptr || cch == 0) return;
    row[0] = 0;
    if (cch <= static_cast<size_t>(FM_FONT_PAIR_FONT_AT)) return;
    int n = 0;
    for (; face != nullptr && face[n] != 0 && n < FM_FONT_PAIR_FACE_CCH; ++n) row[n] = face[n];
    for (; n < FM_FONT_PAIR_FACE_CCH; ++n) row[n] = TEXT(' ');
    row[n++] = TEXT(' ');
    row[n++] = TEXT('>');
    row[n++] = TEXT(' ');
    row[n] = 0;
    if (printerFont != nullptr) lstrcpynW(row + n, printerFont, static_cast<int>(cch) - n);
}

int32_t FmSaveFontSubstTable(DriverContext* ctx, HWND pairList) {
    if (ctx == nullptr || ctx->work == nullptr || pairList == nullptr || !IsWindow(pairList)) return -1;
    const LRESULT rows = SendMessageW(pairList, LB_GETCOUNT, 0, 0);
    if (rows < 0) return -1;
    WCHAR none[kNameCch + 1] = {};
    lstrcpynW(none, PrnGetFontNameEntry(ctx, 0), kNameCch + 1);
    WCHAR* row = ctx->work->textBuffer;
    constexpr int kRowCch = static_cast<int>(CONTEXT_TEXT_BUFFER_CCH);
    // A row that names a substitute: its printer font is not entry 0.
    auto substitutes = [&](LRESULT i) {
        list_text(pairList, i, row, kRowCch);
        if (lstrlenW(row) < FM_FONT_PAIR_FONT_AT) return false;
        WCHAR font[kNameCch + 1] = {};
        lstrcpynW(font, printer_font_of(row), kNameCch + 1);
        return lstrcmpW(font, none) != 0;
    };
    uint32_t count = 0;
    for (LRESULT i = 0; i < rows; ++i) count += substitutes(i) ? 1 : 0;
    // No substitute installs an empty table (not the default one); one entry
    // is allocated so that the table exists.
    auto* table = static_cast<FontSubstEntry*>(OptAllocZeroed((count > 0 ? count : 1) * sizeof(FontSubstEntry)));
    if (table == nullptr) return 0;  // the current table stays
    uint32_t n = 0;
    for (LRESULT i = 0; i < rows && n < count; ++i) {
        if (!substitutes(i)) continue;
        lstrcpynW(table[n].secondName, printer_font_of(row), kNameCch);
        row[FM_FONT_PAIR_FACE_CCH + 1] = 0;
        for (int end = FM_FONT_PAIR_FACE_CCH; end >= 0 && (row[end] == TEXT(' ') || row[end] == 0); --end) row[end] = 0;
        lstrcpynW(table[n].firstName, row, kNameCch);
        ++n;
    }
    return PrnReplaceFontSubstTable(ctx, n, table) ? 1 : 0;
}

int FmFontSubstPageMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                           uint64_t wParam, uint64_t lParam) {
    if (ctx == nullptr || control == nullptr) return 0;
    if (message == WM_COMMAND && LOWORD(wParam) != control->controlId) return 0;
    switch (control->controlId) {
    case kFontList:
        return font_list_message(ctx, page, control, message, wParam, lParam);
    case kPairList:
        return pair_list_message(ctx, page, control, message, wParam, lParam);
    case kDefaultButton:
        return default_button_message(ctx, page, message);
    default:
        return 0;
    }
}

int FmFontSubstUiHandler(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                         uint64_t wParam, uint64_t lParam, void*) {
    if (page == nullptr || (page->templateId != kDialogTtf && page->templateId != kDialogUserTtf)) return 0;
    return FmFontSubstPageMessage(ctx, page, control, message, wParam, lParam);
}
