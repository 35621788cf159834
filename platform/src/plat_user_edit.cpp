// The EDIT class, single-line and ES_MULTILINE: the text (the window text),
// the selection and caret, the limit on what the user enters, typing,
// backspace and delete, the clipboard (cut, copy, paste, clear), password
// characters, ES_NUMBER, ES_READONLY and the modify flag.
//
// Notifications to the parent (WM_COMMAND), in the order Windows sends
// them: a change by the user (typing, paste, cut, clear, EM_REPLACESEL)
// sends EN_MAXTEXT when text was dropped at the limit, then EN_UPDATE and
// EN_CHANGE; WM_SETTEXT of a single-line edit sends EN_UPDATE and
// EN_CHANGE, of a multi-line one nothing. EN_SETFOCUS and EN_KILLFOCUS
// follow WM_SETFOCUS and WM_KILLFOCUS. Characters over the limit are
// dropped with a beep.
//
// A click puts the caret at the end of the text.
//
// Painting: WM_CTLCOLOREDIT (WM_CTLCOLORSTATIC when read-only or disabled)
// to the parent, whose brush fills the inside of the sunken frame (drawn
// for WS_BORDER or WS_EX_CLIENTEDGE) and whose text colour writes the text
// (COLOR_GRAYTEXT when disabled); the selection on COLOR_HIGHLIGHT while
// focused (or with ES_NOHIDESEL); password characters in place of the text;
// the caret is not drawn. The text starts at the left: no horizontal
// scrolling is shown. State in Window::control (EditState) under
// platuser::Lock(); the text itself is Window::text.

#include <algorithm>
#include <cstring>

#include "plat_user_internal.h"
#include "stringapiset.h"
#include "winbase.h"
#include "wingdi.h"

namespace platuser {
namespace {

// What a user's edit may hold when no limit was set.
constexpr size_t kDefaultLimit = 32767;

struct EditState : ControlState {
    size_t anchor = 0;  // the selection runs from anchor to caret
    size_t caret = 0;
    size_t limit = kDefaultLimit;
    WCHAR password = 0;
    bool modified = false;
};

struct Snapshot {
    DWORD style = 0;
    std::u16string text;
    size_t start = 0, end = 0;  // the selection, start <= end
    size_t limit = 0;
    WCHAR password = 0;
};

bool snapshot(HWND h, Snapshot* out) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Window* w = Find(h);
    EditState* s = ControlOf<EditState>(h);
    if (w == nullptr || s == nullptr) return false;
    out->style = w->style;
    out->text = w->text;
    s->anchor = std::min(s->anchor, w->text.size());
    s->caret = std::min(s->caret, w->text.size());
    out->start = std::min(s->anchor, s->caret);
    out->end = std::max(s->anchor, s->caret);
    out->limit = s->limit;
    out->password = s->password;
    return true;
}

void notify_change(HWND h) {
    NotifyParent(h, EN_UPDATE);
    NotifyParent(h, EN_CHANGE);
}

// Replaces the selection with `insert` as the user does: at most what the
// limit leaves room for goes in (the rest is dropped with a beep and
// EN_MAXTEXT), the caret follows it, the edit is modified. Notifies when
// the text changed.
void replace_selection(HWND h, std::u16string insert) {
    Snapshot e;
    if (!snapshot(h, &e)) return;
    if (!(e.style & ES_MULTILINE)) {
        // A single line takes text up to the first line break.
        const size_t brk = insert.find_first_of(u"\r\n");
        if (brk != std::u16string::npos) insert.resize(brk);
    }
    const size_t kept = e.text.size() - (e.end - e.start);
    const size_t room = e.limit > kept ? e.limit - kept : 0;
    const bool dropped = insert.size() > room;
    if (dropped) insert.resize(room);
    const bool changed = !insert.empty() || e.end > e.start;
    if (changed) {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        Window* w = Find(h);
        EditState* s = ControlOf<EditState>(h);
        if (w == nullptr || s == nullptr) return;
        w->text = e.text.substr(0, e.start) + insert + e.text.substr(e.end);
        s->anchor = s->caret = e.start + insert.size();
        s->modified = true;
    }
    if (dropped) {
        MessageBeep(0);
        NotifyParent(h, EN_MAXTEXT);
    }
    if (changed) {
        InvalidateRect(h, nullptr, TRUE);
        notify_change(h);
    }
}

bool read_only(HWND h) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Window* w = Find(h);
    return w == nullptr || (w->style & ES_READONLY) != 0;
}

// The clipboard's text: CF_UNICODETEXT, else CF_TEXT in the ANSI code
// page; read within the block's size.
std::u16string clipboard_text(HWND h) {
    std::u16string out;
    if (!OpenClipboard(h)) return out;
    if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) {
        const size_t cch = GlobalSize(block) / sizeof(WCHAR);
        if (const WCHAR* p = static_cast<const WCHAR*>(GlobalLock(block))) {
            size_t n = 0;
            while (n < cch && p[n] != 0) ++n;
            out.assign(p, n);
            GlobalUnlock(block);
        }
    } else if (HANDLE text = GetClipboardData(CF_TEXT)) {
        const size_t cb = GlobalSize(text);
        if (const char* p = static_cast<const char*>(GlobalLock(text))) {
            size_t n = 0;
            while (n < cb && p[n] != 0) ++n;
            if (n > 0 && n < 0x7FFFFFFF) {
                const int cch = MultiByteToWideChar(CP_ACP, 0, p, static_cast<int>(n), nullptr, 0);
                if (cch > 0) {
                    out.resize(static_cast<size_t>(cch));
                    MultiByteToWideChar(CP_ACP, 0, p, static_cast<int>(n), out.data(), cch);
                }
            }
            GlobalUnlock(text);
        }
    }
    CloseClipboard();
    return out;
}

HANDLE global_copy(const void* bytes, size_t size) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (block == nullptr) return nullptr;
    void* p = GlobalLock(block);
    if (p == nullptr) {
        GlobalFree(block);
        return nullptr;
    }
    std::memcpy(p, bytes, size);
    GlobalUnlock(block);
    return block;
}

// Puts the selection on the clipboard, as CF_UNICODETEXT and CF_TEXT (the
// stand-in's clipboard converts nothing itself). Nothing for a password
// edit or an empty selection.
void copy_selection(HWND h) {
    Snapshot e;
    if (!snapshot(h, &e) || e.password != 0 || e.end == e.start) return;
    const std::u16string text = e.text.substr(e.start, e.end - e.start);
    if (!OpenClipboard(h)) return;
    EmptyClipboard();
    if (HANDLE wide = global_copy(text.c_str(), (text.size() + 1) * sizeof(WCHAR))) {
        if (SetClipboardData(CF_UNICODETEXT, wide) == nullptr) GlobalFree(wide);
    }
    const int cb = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                       nullptr);
    if (cb > 0) {
        std::string narrow(static_cast<size_t>(cb), '\0');
        WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), narrow.data(), cb, nullptr,
                            nullptr);
        if (HANDLE ansi = global_copy(narrow.c_str(), narrow.size() + 1)) {
            if (SetClipboardData(CF_TEXT, ansi) == nullptr) GlobalFree(ansi);
        }
    }
    CloseClipboard();
}

void set_selection(HWND h, size_t anchor, size_t caret) {
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        Window* w = Find(h);
        EditState* s = ControlOf<EditState>(h);
        if (w == nullptr || s == nullptr) return;
        s->anchor = std::min(anchor, w->text.size());
        s->caret = std::min(caret, w->text.size());
    }
    InvalidateRect(h, nullptr, TRUE);
}

void type_char(HWND h, WCHAR c) {
    Snapshot e;
    if (!snapshot(h, &e)) return;
    switch (c) {
    case 0x01:  // Ctrl+A
        set_selection(h, 0, e.text.size());
        return;
    case 0x03:  // Ctrl+C
        SendMessageW(h, WM_COPY, 0, 0);
        return;
    case 0x16:  // Ctrl+V
        SendMessageW(h, WM_PASTE, 0, 0);
        return;
    case 0x18:  // Ctrl+X
        SendMessageW(h, WM_CUT, 0, 0);
        return;
    default:
        break;
    }
    if (e.style & ES_READONLY) return;
    if (c == VK_BACK) {
        if (e.end == e.start) {
            if (e.start == 0) return;
            // A CR LF pair goes as one.
            size_t from = e.start - 1;
            if (from > 0 && e.text[from] == u'\n' && e.text[from - 1] == u'\r') --from;
            set_selection(h, from, e.start);
        }
        replace_selection(h, u"");
        return;
    }
    const bool multi = (e.style & ES_MULTILINE) != 0;
    if (c == u'\r') {
        if (multi) replace_selection(h, u"\r\n");
        return;
    }
    if (c == u'\t') {
        if (multi) replace_selection(h, u"\t");
        return;
    }
    if (c < 0x20) return;
    if ((e.style & ES_NUMBER) && (c < u'0' || c > u'9')) {
        MessageBeep(0);
        return;
    }
    if ((e.style & ES_UPPERCASE) && c >= u'a' && c <= u'z') c = static_cast<WCHAR>(c - u'a' + u'A');
    if ((e.style & ES_LOWERCASE) && c >= u'A' && c <= u'Z') c = static_cast<WCHAR>(c - u'A' + u'a');
    replace_selection(h, std::u16string(1, c));
}

// The keys a multi-line edit leaves to its dialog, as in a dialog it does
// on Windows: Tab and Shift+Tab (the next control), Esc (Cancel) and Enter
// (the default button) unless the edit asks for it with ES_WANTRETURN;
// their characters too.
bool dialog_key(DWORD style, const MSG* msg) {
    if (msg == nullptr) return false;
    const bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    if (msg->message == WM_KEYDOWN) {
        if (msg->wParam == VK_TAB || msg->wParam == VK_ESCAPE) return true;
        return msg->wParam == VK_RETURN && !control && (style & ES_WANTRETURN) == 0;
    }
    if (msg->message == WM_CHAR) {
        if (msg->wParam == u'\t' || msg->wParam == 0x1B) return true;
        return msg->wParam == u'\r' && !control && (style & ES_WANTRETURN) == 0;
    }
    return false;
}

void key_down(HWND h, WPARAM key) {
    Snapshot e;
    if (!snapshot(h, &e)) return;
    switch (key) {
    case VK_LEFT:
        set_selection(h, e.start == e.end && e.start > 0 ? e.start - 1 : e.start,
                      e.start == e.end && e.start > 0 ? e.start - 1 : e.start);
        break;
    case VK_RIGHT: {
        const size_t to = e.start == e.end ? std::min(e.end + 1, e.text.size()) : e.end;
        set_selection(h, to, to);
        break;
    }
    case VK_HOME:
        set_selection(h, 0, 0);
        break;
    case VK_END:
        set_selection(h, e.text.size(), e.text.size());
        break;
    case VK_DELETE:
        if (e.style & ES_READONLY) return;
        if (e.start == e.end) {
            if (e.end >= e.text.size()) return;
            size_t to = e.end + 1;
            if (e.text[e.end] == u'\r' && to < e.text.size() && e.text[to] == u'\n') ++to;
            set_selection(h, e.start, to);
        }
        replace_selection(h, u"");
        break;
    default:
        break;
    }
}

// The margin between the frame (or the edge) and the text.
constexpr int kMargin = 1;

// One line of text from x, y: the part in [selStart, selEnd) on the
// highlight colour. Positions from the font's extents.
void draw_line(HDC dc, const std::u16string& line, int x, int y, int height, size_t selStart, size_t selEnd,
               COLORREF colour, const RECT& clip) {
    auto width = [&](size_t from, size_t to) {
        SIZE size{0, 0};
        if (to > from) GetTextExtentPoint32W(dc, line.c_str() + from, static_cast<int>(to - from), &size);
        return static_cast<int>(size.cx);
    };
    selStart = std::min(selStart, line.size());
    selEnd = std::min(std::max(selEnd, selStart), line.size());
    const size_t cuts[] = {0, selStart, selEnd, line.size()};
    int at = x;
    for (int part = 0; part < 3; ++part) {
        const size_t from = cuts[part], to = cuts[part + 1];
        if (to <= from) continue;
        const int w = width(from, to);
        const bool selected = part == 1;
        if (selected) {
            RECT band{at, y, at + w, y + height};
            IntersectRect(&band, &band, &clip);
            FillSys(dc, band, COLOR_HIGHLIGHT);
        }
        SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : colour);
        ExtTextOutW(dc, at, y, ETO_CLIPPED, &clip, line.c_str() + from, static_cast<UINT>(to - from), nullptr);
        at += w;
    }
}

void paint(HWND h) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    Snapshot e;
    RECT client{};
    GetClientRect(h, &client);
    if (snapshot(h, &e)) {
        // Read-only and disabled edits are coloured as statics.
        const bool asStatic = (e.style & (ES_READONLY | WS_DISABLED)) != 0;
        HBRUSH brush;
        COLORREF colour = PrepareColours(h, dc, asStatic ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT, COLOR_WINDOWTEXT,
                                         asStatic ? COLOR_3DFACE : COLOR_WINDOW, &brush);
        if (e.style & WS_DISABLED) colour = GetSysColor(COLOR_GRAYTEXT);
        RECT inside = client;
        if ((e.style & WS_BORDER) || (GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_CLIENTEDGE))
            inside = SunkenFrame(dc, client);
        FillRect(dc, &inside, brush);
        RECT text{inside.left + kMargin, inside.top + kMargin, inside.right - kMargin, inside.bottom - kMargin};
        HGDIOBJ old = SelectControlFont(h, dc);
        TEXTMETRICW tm{};
        const int height = GetTextMetricsW(dc, &tm) ? static_cast<int>(tm.tmHeight) : 13;
        // The selection shows while the edit has the focus (always with
        // ES_NOHIDESEL); the caret is not drawn.
        const bool showSelection = GetFocus() == h || (e.style & ES_NOHIDESEL) != 0;
        if (!showSelection) e.start = e.end = 0;
        SetBkMode(dc, TRANSPARENT);
        if (e.password != 0 && !(e.style & ES_MULTILINE)) {
            draw_line(dc, std::u16string(e.text.size(), e.password), text.left, text.top, height, e.start, e.end,
                      colour, text);
        } else if (!(e.style & ES_MULTILINE)) {
            draw_line(dc, e.text, text.left, text.top, height, e.start, e.end, colour, text);
        } else {
            // Lines end at CR LF; a line below the bottom is not drawn.
            size_t from = 0;
            int y = text.top;
            while (from <= e.text.size() && y < text.bottom) {
                size_t to = e.text.find(u"\r\n", from);
                if (to == std::u16string::npos) to = e.text.size();
                const size_t selFrom = e.start > from ? e.start - from : 0;
                const size_t selTo = e.end > from ? e.end - from : 0;
                draw_line(dc, e.text.substr(from, to - from), text.left, y, height, selFrom, selTo, colour, text);
                from = to + 2;
                y += height;
            }
        }
        if (old != nullptr) SelectObject(dc, old);
    }
    EndPaint(h, &ps);
}

}  // namespace

LRESULT EditProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_NCCREATE: {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        Window* w = Find(h);
        EditState* s = ControlOf<EditState>(h);
        if (w != nullptr && s != nullptr && (w->style & ES_PASSWORD) && !(w->style & ES_MULTILINE)) s->password = u'*';
        return TRUE;
    }
    case WM_GETDLGCODE: {
        Snapshot e;
        if (!snapshot(h, &e)) return 0;
        UINT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        if ((e.style & ES_MULTILINE) && !dialog_key(e.style, reinterpret_cast<const MSG*>(lParam)))
            code |= DLGC_WANTALLKEYS;
        return code;
    }
    case WM_SETTEXT: {
        bool multi;
        {
            std::lock_guard<std::recursive_mutex> guard(Lock());
            Window* w = Find(h);
            EditState* s = ControlOf<EditState>(h);
            if (w == nullptr || s == nullptr) return FALSE;
            w->text = lParam != 0 ? reinterpret_cast<const WCHAR*>(lParam) : u"";
            s->anchor = s->caret = 0;
            s->modified = false;
            multi = (w->style & ES_MULTILINE) != 0;
        }
        InvalidateRect(h, nullptr, TRUE);
        if (!multi) notify_change(h);
        return TRUE;
    }
    case WM_CHAR:
        type_char(h, static_cast<WCHAR>(wParam));
        return 0;
    case WM_KEYDOWN:
        key_down(h, wParam);
        return 0;
    case WM_PASTE:
        if (!read_only(h)) {
            const std::u16string text = clipboard_text(h);
            if (!text.empty()) replace_selection(h, text);
        }
        return 0;
    case WM_COPY:
        copy_selection(h);
        return 0;
    case WM_CUT: {
        Snapshot e;
        if (!snapshot(h, &e) || e.password != 0 || (e.style & ES_READONLY) || e.start == e.end) return 0;
        copy_selection(h);
        replace_selection(h, u"");
        return 0;
    }
    case WM_CLEAR: {
        Snapshot e;
        if (!snapshot(h, &e) || (e.style & ES_READONLY) || e.start == e.end) return 0;
        replace_selection(h, u"");
        return 0;
    }
    case EM_SETSEL: {
        const int start = static_cast<int>(static_cast<INT_PTR>(wParam));
        const int end = static_cast<int>(lParam);
        Snapshot e;
        if (!snapshot(h, &e)) return 0;
        const size_t len = e.text.size();
        if (start == -1) {
            // Drops the selection; the caret stays.
            std::lock_guard<std::recursive_mutex> guard(Lock());
            if (EditState* s = ControlOf<EditState>(h)) s->anchor = s->caret;
            return 0;
        }
        const size_t from = start < 0 ? len : static_cast<size_t>(start);
        const size_t to = end < 0 ? len : static_cast<size_t>(end);
        set_selection(h, from, to);
        return 0;
    }
    case EM_GETSEL: {
        Snapshot e;
        if (!snapshot(h, &e)) return 0;
        if (wParam != 0) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(e.start);
        if (lParam != 0) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(e.end);
        if (e.start > 0xFFFF || e.end > 0xFFFF) return -1;
        return MAKELONG(static_cast<WORD>(e.start), static_cast<WORD>(e.end));
    }
    case EM_REPLACESEL:
        replace_selection(h, lParam != 0 ? reinterpret_cast<const WCHAR*>(lParam) : u"");
        return 0;
    case EM_LIMITTEXT: {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        Window* w = Find(h);
        EditState* s = ControlOf<EditState>(h);
        if (w == nullptr || s == nullptr) return 0;
        if (wParam != 0)
            s->limit = static_cast<size_t>(wParam);
        else
            s->limit = (w->style & ES_MULTILINE) ? 0xFFFFFFFFu : 0x7FFFFFFEu;
        return 0;
    }
    case EM_GETLIMITTEXT: {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        EditState* s = ControlOf<EditState>(h);
        return s != nullptr ? static_cast<LRESULT>(s->limit) : 0;
    }
    case EM_SETPASSWORDCHAR: {
        {
            std::lock_guard<std::recursive_mutex> guard(Lock());
            Window* w = Find(h);
            EditState* s = ControlOf<EditState>(h);
            if (w == nullptr || s == nullptr || (w->style & ES_MULTILINE)) return 0;
            s->password = static_cast<WCHAR>(wParam);
            if (wParam != 0)
                w->style |= ES_PASSWORD;
            else
                w->style &= ~static_cast<DWORD>(ES_PASSWORD);
        }
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    }
    case EM_GETPASSWORDCHAR: {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        EditState* s = ControlOf<EditState>(h);
        return s != nullptr ? s->password : 0;
    }
    case EM_SETREADONLY: {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        Window* w = Find(h);
        if (w == nullptr) return FALSE;
        if (wParam != 0)
            w->style |= ES_READONLY;
        else
            w->style &= ~static_cast<DWORD>(ES_READONLY);
        return TRUE;
    }
    case EM_GETMODIFY: {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        EditState* s = ControlOf<EditState>(h);
        return s != nullptr && s->modified ? TRUE : FALSE;
    }
    case EM_SETMODIFY: {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        if (EditState* s = ControlOf<EditState>(h)) s->modified = wParam != 0;
        return 0;
    }
    case EM_GETLINECOUNT: {
        Snapshot e;
        if (!snapshot(h, &e)) return 1;
        if (!(e.style & ES_MULTILINE)) return 1;
        LRESULT lines = 1;
        for (size_t i = 0; i + 1 < e.text.size(); ++i)
            if (e.text[i] == u'\r' && e.text[i + 1] == u'\n') ++lines;
        return lines;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        SetFocus(h);
        Snapshot e;
        if (snapshot(h, &e)) set_selection(h, e.text.size(), e.text.size());
        return 0;
    }
    case WM_SETFOCUS:
        InvalidateRect(h, nullptr, TRUE);
        NotifyParent(h, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        InvalidateRect(h, nullptr, TRUE);
        NotifyParent(h, EN_KILLFOCUS);
        return 0;
    case WM_ENABLE:
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_PAINT:
        paint(h);
        return 0;
    default:
        return DefWindowProcW(h, msg, wParam, lParam);
    }
}

}  // namespace platuser
