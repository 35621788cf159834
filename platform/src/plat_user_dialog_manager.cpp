// The dialog manager and the resource scripts it reads: dialog templates
// (caption, rectangle, style, controls), icon and cursor ids, per module
// file name; modal and modeless dialogs, EndDialog and the dialog-item
// calls.
//
// The dialog manager's keyboard (IsDialogMessageW, the tab and group
// order, the default push button) is here too; the modal loops of dialogs
// and sheets pass it their keys (plat_user_window.cpp).
//
// A module's script is the one a test registered for its file name, else
// the script the module exports itself (PLAT_RESOURCE_SCRIPT_SYMBOL,
// plat_resource_module.h), read once on first use. A module without either
// gives empty dialogs whose controls come into being as their texts are
// first set. State under platuser::Lock(), dropped when the machine root
// changes.

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "errhandlingapi.h"
#include "libloaderapi.h"
#include "plat_resource_module.h"
#include "plat_internal.h"
#include "plat_user_internal.h"
#include "winbase.h"
#include "winerror.h"
#include "wingdi.h"
#include "winnls.h"

namespace platuser {
namespace {

struct ControlTemplate {
    std::u16string className;
    int id = 0;
    RECT rect{};
    DWORD style = 0;
    std::u16string text;
};

struct DialogTemplate {
    DWORD id = 0;
    RECT rect{};  // dialog units, as the controls' rectangles
    DWORD style = 0;
    std::u16string caption;
    int fontPoints = 0;  // the template's font (0: none, the system font sizes the units)
    std::u16string fontFace;
    std::vector<ControlTemplate> controls;
};

// A bitmap of a script: generated DIB bytes, or the Windows path of a .bmp
// file read at each load.
struct ScriptBitmapEntry {
    std::vector<BYTE> dib;
    std::u16string file;
};

struct ResourceScript {
    std::map<DWORD, std::u16string> strings;
    std::map<DWORD, DialogTemplate> dialogs;
    std::vector<DWORD> icons;
    std::vector<DWORD> cursors;
    std::map<DWORD, std::vector<MenuItemTemplate>> menus;
    std::map<std::u16string, ScriptBitmapEntry> bitmaps;  // by resource key ("#12" or the upper-case name)
};

std::map<std::u16string, ResourceScript> g_scripts;  // by lower-case module file name
std::map<std::u16string, bool> g_exportRead;         // modules whose own script was looked for
std::vector<DWORD> g_missingTemplates;
bool g_hooked = false;

void reset_dialogs() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    g_scripts.clear();
    g_exportRead.clear();
    g_missingTemplates.clear();
}

void ensure_hook() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (g_hooked) return;
    g_hooked = true;
    OnReset(reset_dialogs);
}

// ---- the script's lines: words and double-quoted UTF-8 texts

// Hexadecimal digits, two a byte, into bytes; false for an odd count, another
// character or no digits at all.
bool parse_hex(const std::string& word, std::vector<BYTE>* out) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (word.empty() || word.size() % 2 != 0) return false;
    out->clear();
    out->reserve(word.size() / 2);
    for (size_t i = 0; i < word.size(); i += 2) {
        const int hi = digit(word[i]), lo = digit(word[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out->push_back(static_cast<BYTE>(hi << 4 | lo));
    }
    return true;
}

bool split_line(const std::string& line, std::vector<std::string>* words) {
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '"') {
            std::string text = "\"";
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i++];
                if (d == '\\' && i < line.size()) {
                    text += line[i++];
                } else if (d == '"') {
                    closed = true;
                    break;
                } else {
                    text += d;
                }
            }
            if (!closed) return false;
            words->push_back(text);
            continue;
        }
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        words->push_back(line.substr(start, i - start));
    }
    return true;
}

bool parse_number(const std::string& word, long long* out) {
    if (word.empty() || word[0] == '"') return false;
    char* end = nullptr;
    long long v = std::strtoll(word.c_str(), &end, 0);
    if (end == nullptr || *end != 0) return false;
    *out = v;
    return true;
}

bool parse_text(const std::string& word, std::u16string* out) {
    if (word.empty() || word[0] != '"') return false;
    *out = PlatUtf8ToUtf16(word.substr(1));
    return true;
}

bool parse_numbers(const std::vector<std::string>& w, size_t first, size_t count, long long* out) {
    if (w.size() < first + count) return false;
    for (size_t i = 0; i < count; ++i)
        if (!parse_number(w[first + i], &out[i])) return false;
    return true;
}

bool in_id_range(long long v) { return v >= 0 && v <= 0xFFFF; }

// Parses a whole script; 0 or the first bad line.
DWORD parse_script(const char* text, ResourceScript* out) {
    DWORD lineNo = 0;
    DialogTemplate* open = nullptr;
    std::vector<std::vector<MenuItemTemplate>*> menu;  // the open menu and its open popups, innermost last
    const char* p = text;
    while (*p != 0) {
        const char* nl = std::strchr(p, '\n');
        std::string line = nl != nullptr ? std::string(p, nl) : std::string(p);
        p = nl != nullptr ? nl + 1 : p + line.size();
        ++lineNo;
        std::vector<std::string> w;
        if (!split_line(line, &w)) return lineNo;
        if (w.empty() || w[0][0] == '#') continue;
        long long n[6];
        const std::string& kw = w[0];
        if (!menu.empty()) {
            // Inside a menu: items, separators, popups and their ends.
            MenuItemTemplate item;
            if (kw == "item" && (w.size() == 3 || w.size() == 4) && parse_number(w[1], &n[0]) && in_id_range(n[0]) &&
                n[0] != 0 && parse_text(w[2], &item.text)) {
                item.id = static_cast<UINT>(n[0]);
                if (w.size() == 4) {
                    if (w[3] == "grayed")
                        item.flags = MF_GRAYED;
                    else if (w[3] == "disabled")
                        item.flags = MF_DISABLED;
                    else
                        return lineNo;
                }
                menu.back()->push_back(item);
            } else if (kw == "separator" && w.size() == 1) {
                item.flags = MF_SEPARATOR;
                menu.back()->push_back(item);
            } else if (kw == "popup" && w.size() == 2 && parse_text(w[1], &item.text)) {
                item.flags = MF_POPUP;
                menu.back()->push_back(item);
                menu.push_back(&menu.back()->back().popup);
            } else if (kw == "end" && w.size() == 1) {
                menu.pop_back();
            } else {
                return lineNo;
            }
            continue;
        }
        const bool generated = w.size() == 6 && parse_numbers(w, 2, 4, n);
        const bool fromFile = w.size() == 4 && w[2] == "file";
        const bool fromBytes = w.size() == 4 && w[2] == "bmp";
        if (kw == "bitmap" && open == nullptr && (generated || fromFile || fromBytes)) {
            std::u16string key;
            long long id = 0;
            if (parse_number(w[1], &id) && in_id_range(id)) {
                key = ResourceKey(MAKEINTRESOURCEW(id));
            } else {
                std::u16string name;
                if (!parse_text(w[1], &name) || name.empty()) return lineNo;
                key = ResourceKey(name.c_str());
            }
            ScriptBitmapEntry entry;
            if (fromFile) {
                // A full Windows path: "X:\...".
                if (!parse_text(w[3], &entry.file) || entry.file.size() < 4 || entry.file[1] != u':' ||
                    entry.file[2] != u'\\')
                    return lineNo;
            } else if (fromBytes) {
                // The bytes of a whole .bmp file in hexadecimal, checked as a file is.
                std::vector<BYTE> file;
                if (!parse_hex(w[3], &file) || DibFromBmpFile(file.data(), file.size(), &entry.dib) != ERROR_SUCCESS)
                    return lineNo;
            } else if (!MakeDib(n[0], n[1], n[2], n[3], &entry.dib)) {
                return lineNo;
            }
            out->bitmaps[key] = std::move(entry);
            continue;
        }
        if (kw == "menu" && w.size() == 2 && parse_number(w[1], &n[0]) && in_id_range(n[0]) && open == nullptr) {
            std::vector<MenuItemTemplate>& m = out->menus[static_cast<DWORD>(n[0])];
            m.clear();
            menu.push_back(&m);
        } else if (kw == "string" && w.size() == 3 && parse_number(w[1], &n[0]) && in_id_range(n[0])) {
            if (open != nullptr || !parse_text(w[2], &out->strings[static_cast<DWORD>(n[0])])) return lineNo;
        } else if (kw == "dialog" && (w.size() == 8 || w.size() == 10) && parse_numbers(w, 1, 6, n) &&
                   in_id_range(n[0])) {
            if (open != nullptr) return lineNo;
            DialogTemplate& d = out->dialogs[static_cast<DWORD>(n[0])];
            d = DialogTemplate{};
            d.id = static_cast<DWORD>(n[0]);
            d.rect = RECT{static_cast<LONG>(n[1]), static_cast<LONG>(n[2]), static_cast<LONG>(n[1] + n[3]),
                          static_cast<LONG>(n[2] + n[4])};
            d.style = static_cast<DWORD>(n[5]);
            if (!parse_text(w[7], &d.caption)) return lineNo;
            if (w.size() == 10) {
                // The font: point size (1 to 72) and face.
                if (!parse_number(w[8], &n[0]) || n[0] < 1 || n[0] > 72 || !parse_text(w[9], &d.fontFace) ||
                    d.fontFace.empty() || d.fontFace.size() >= LF_FACESIZE)
                    return lineNo;
                d.fontPoints = static_cast<int>(n[0]);
            }
            open = &d;
        } else if (kw == "control" && w.size() == 9 && open != nullptr && parse_numbers(w, 2, 6, n) &&
                   in_id_range(n[0])) {
            ControlTemplate c;
            c.className = PlatUtf8ToUtf16(w[1]);
            c.id = static_cast<int>(n[0]);
            c.rect = RECT{static_cast<LONG>(n[1]), static_cast<LONG>(n[2]), static_cast<LONG>(n[1] + n[3]),
                          static_cast<LONG>(n[2] + n[4])};
            c.style = static_cast<DWORD>(n[5]);
            if (!parse_text(w[8], &c.text)) return lineNo;
            open->controls.push_back(c);
        } else if (kw == "end" && w.size() == 1 && open != nullptr) {
            open = nullptr;
        } else if ((kw == "icon" || kw == "cursor") && w.size() == 2 && parse_number(w[1], &n[0]) &&
                   in_id_range(n[0]) && open == nullptr) {
            (kw == "icon" ? out->icons : out->cursors).push_back(static_cast<DWORD>(n[0]));
        } else {
            return lineNo;
        }
    }
    return open != nullptr || !menu.empty() ? lineNo + 1 : 0;
}

// Takes the script a module exports when no script is held for its file
// name yet (a test's registered script wins, before or after). Looked for
// once per module name; an exported script that does not parse counts as
// none. The export is read outside the lock: the loader has its own.
void ensure_module_script(HINSTANCE instance) {
    if (instance == nullptr) return;
    ensure_hook();
    const std::u16string key = ModuleKey(instance);
    if (key.empty()) return;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        if (g_scripts.count(key) != 0 || g_exportRead.count(key) != 0) return;
    }
    const DWORD lastError = GetLastError();
    FARPROC proc = GetProcAddress(instance, PLAT_RESOURCE_SCRIPT_SYMBOL);
    SetLastError(lastError);
    ResourceScript parsed;
    const bool ok = proc != nullptr && parse_script(reinterpret_cast<const char*>(proc), &parsed) == 0;
    std::lock_guard<std::recursive_mutex> guard(Lock());
    g_exportRead[key] = true;
    if (ok && g_scripts.count(key) == 0) g_scripts[key] = std::move(parsed);
}

DWORD template_id(const WCHAR* name) {
    return name != nullptr && IS_INTRESOURCE(name) ? static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(name)) : 0;
}

// The control of a dialog by id; an empty dialog makes a STATIC one when
// `make` is set. Null otherwise.
HWND dialog_item(HWND dialog, int id, bool make) {
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        Window* d = Find(dialog);
        if (d == nullptr) return nullptr;
        for (HWND c : d->children) {
            Window* w = Find(c);
            if (w != nullptr && w->id == id) return c;
        }
        if (!make || !d->autoControls) return nullptr;
    }
    return CreateWindowExW(0, u"STATIC", u"", WS_CHILD, 0, 0, 0, 0, dialog,
                           reinterpret_cast<HMENU>(static_cast<LONG_PTR>(id)), nullptr, nullptr);
}

// A resource handle of the script: the id in a handle's bits.
template <typename H>
H script_handle(HINSTANCE instance, const WCHAR* name, bool icon) {
    if (name == nullptr || !IS_INTRESOURCE(name)) return nullptr;
    const DWORD id = template_id(name);
    ensure_module_script(instance);
    std::lock_guard<std::recursive_mutex> guard(Lock());
    auto it = g_scripts.find(ModuleKey(instance));
    if (it == g_scripts.end()) return nullptr;
    const std::vector<DWORD>& ids = icon ? it->second.icons : it->second.cursors;
    for (DWORD v : ids)
        if (v == id) return reinterpret_cast<H>(static_cast<uintptr_t>((icon ? 0x10000u : 0x20000u) + id) << 4);
    return nullptr;
}

// The dialog's font, made from the template's (null: the system font), and
// its base units: the average width of the letters (52 of them, rounded as
// the window system does) and the height of the font.
HFONT dialog_font(const DialogTemplate& t, SIZE* base) {
    HFONT made = nullptr;
    if (t.fontPoints != 0) {
        HDC screen = GetDC(nullptr);
        const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
        if (screen != nullptr) ReleaseDC(nullptr, screen);
        made = CreateFontW(-MulDiv(t.fontPoints, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                           t.fontFace.c_str());
    }
    *base = SIZE{8, 16};
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr) return made;
    HGDIOBJ old = SelectObject(dc, made != nullptr ? static_cast<HGDIOBJ>(made) : GetStockObject(SYSTEM_FONT));
    static const WCHAR kLetters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE extent{};
    TEXTMETRICW tm{};
    if (GetTextExtentPoint32W(dc, kLetters, 52, &extent) && GetTextMetricsW(dc, &tm) && extent.cx > 0 &&
        tm.tmHeight > 0)
        *base = SIZE{(extent.cx / 26 + 1) / 2, tm.tmHeight};
    SelectObject(dc, old);
    DeleteDC(dc);
    return made;
}

// A template rectangle in dialog units, in pixels (MapDialogRect).
RECT dialog_pixels(const RECT& r, const SIZE& base) {
    return RECT{MulDiv(r.left, base.cx, 4), MulDiv(r.top, base.cy, 8), MulDiv(r.right, base.cx, 4),
                MulDiv(r.bottom, base.cy, 8)};
}


// ---- the keyboard: tab order, groups, default button, mnemonics

// The controls of a dialog in tab order (creation order), those of a
// visible child dialog (a property page) in its place.
void tab_order(HWND dialog, std::vector<HWND>* out) {
    std::vector<HWND> children;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        Window* d = Find(dialog);
        if (d == nullptr) return;
        children = d->children;
    }
    for (HWND c : children) {
        bool page;
        {
            std::lock_guard<std::recursive_mutex> guard(Lock());
            Window* w = Find(c);
            if (w == nullptr) continue;
            page = w->dialog && (w->style & WS_CHILD) != 0;
        }
        if (page) {
            if (IsWindowVisible(c)) tab_order(c, out);
        } else {
            out->push_back(c);
        }
    }
}

DWORD style_of(HWND h) { return static_cast<DWORD>(GetWindowLongPtrW(h, GWL_STYLE)); }

bool reachable_control(HWND h) { return IsWindowVisible(h) && IsWindowEnabled(h); }

UINT dialog_code(HWND h, const MSG* msg = nullptr) {
    return static_cast<UINT>(SendMessageW(h, WM_GETDLGCODE, msg != nullptr ? msg->wParam : 0,
                                          reinterpret_cast<LPARAM>(msg)));
}

// The control with id among a dialog's controls (those of its pages too).
HWND control_by_id(HWND dialog, int id) {
    std::vector<HWND> all;
    tab_order(dialog, &all);
    for (HWND c : all)
        if (GetDlgCtrlID(c) == id) return c;
    return nullptr;
}

// The focus moved by the keyboard: an edit's text is selected whole.
void focus_control(HWND h) {
    SetFocus(h);
    if (dialog_code(h) & DLGC_HASSETSEL) SendMessageW(h, EM_SETSEL, 0, -1);
}

// BN_CLICKED of a push button to its dialog.
void press_button(HWND button) {
    SendMessageW(GetParent(button), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
}

// Whether a control's text marks character c with '&' ("&&" is a literal
// ampersand), without case.
bool has_mnemonic(HWND h, WCHAR c) {
    WCHAR text[256] = {};
    const int n = GetWindowTextW(h, text, static_cast<int>(std::size(text)));
    auto upper = [](WCHAR x) { return x >= u'a' && x <= u'z' ? static_cast<WCHAR>(x - u'a' + u'A') : x; };
    for (int i = 0; i + 1 < n; ++i) {
        if (text[i] != u'&') continue;
        if (text[i + 1] == u'&') {
            ++i;
            continue;
        }
        return upper(text[i + 1]) == upper(c);
    }
    return false;
}

// A mnemonic: the first control after the focus (wrapping) that marks c.
// A label or group box gives the focus to the next tab stop after it; a
// push button is pressed; another button takes the focus and a click; any
// other control takes the focus. False when no control marks c.
bool mnemonic(HWND dialog, HWND focus, WCHAR c) {
    std::vector<HWND> all;
    tab_order(dialog, &all);
    const size_t n = all.size();
    size_t start = 0;
    for (size_t i = 0; i < n; ++i)
        if (all[i] == focus) start = i + 1;
    for (size_t k = 0; k < n; ++k) {
        HWND h = all[(start + k) % n];
        if (!reachable_control(h) || !has_mnemonic(h, c)) continue;
        const UINT code = dialog_code(h);
        if (code & DLGC_STATIC) {
            for (size_t j = 1; j < n; ++j) {
                HWND next = all[(start + k + j) % n];
                if (!reachable_control(next) || (dialog_code(next) & DLGC_STATIC)) continue;
                if (style_of(next) & WS_TABSTOP) {
                    focus_control(next);
                    break;
                }
            }
        } else if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
            press_button(h);
        } else if (code & DLGC_BUTTON) {
            SetFocus(h);
            SendMessageW(h, BM_CLICK, 0, 0);
        } else {
            focus_control(h);
        }
        return true;
    }
    return false;
}

// The default button's id: the one DM_SETDEFID named, else the first
// control that says it is a default push button; 0 for none.
LRESULT default_id(HWND dialog) {
    int id = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        if (Window* w = Find(dialog)) id = w->defaultId;
    }
    if (id != 0) return MAKELONG(id, DC_HASDEFID);
    std::vector<HWND> all;
    tab_order(dialog, &all);
    for (HWND c : all)
        if (dialog_code(c) & DLGC_DEFPUSHBUTTON) return MAKELONG(GetDlgCtrlID(c), DC_HASDEFID);
    return 0;
}

// DM_SETDEFID: the old default push button becomes a plain one, the new
// one the default.
void set_default_id(HWND dialog, int id) {
    const LRESULT old = default_id(dialog);
    if (HIWORD(old) == DC_HASDEFID && LOWORD(old) != id)
        if (HWND b = control_by_id(dialog, LOWORD(old)))
            if (dialog_code(b) & DLGC_DEFPUSHBUTTON) SendMessageW(b, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    if (HWND b = control_by_id(dialog, id))
        if (dialog_code(b) & DLGC_UNDEFPUSHBUTTON) SendMessageW(b, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (Window* w = Find(dialog)) w->defaultId = id;
}

// Enter: the focused push button, else the default button when it is
// enabled, else IDOK.
void press_default(HWND dialog, HWND focus) {
    if (focus != nullptr && (dialog_code(focus) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) &&
        IsWindowEnabled(focus)) {
        press_button(focus);
        return;
    }
    const LRESULT def = SendMessageW(dialog, DM_GETDEFID, 0, 0);
    if (HIWORD(def) == DC_HASDEFID) {
        HWND b = control_by_id(dialog, LOWORD(def));
        if (b == nullptr || IsWindowEnabled(b))
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(LOWORD(def), BN_CLICKED), reinterpret_cast<LPARAM>(b));
        return;
    }
    SendMessageW(dialog, WM_COMMAND, IDOK, reinterpret_cast<LPARAM>(control_by_id(dialog, IDOK)));
}

void dispatch(const MSG* msg) {
    TranslateMessage(msg);
    DispatchMessageW(msg);
}

}  // namespace

LRESULT DialogClassProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    DLGPROC proc = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        if (Window* w = Find(h)) proc = w->dialogProc;
    }
    if (proc != nullptr) {
        INT_PTR r = proc(h, msg, wParam, lParam);
        // These answer with the procedure's own value (WM_CTLCOLOR*: the
        // brush), not with DWLP_MSGRESULT.
        if (msg == WM_INITDIALOG || (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC)) return r;
        if (r != 0) {
            std::lock_guard<std::recursive_mutex> guard(Lock());
            Window* w = Find(h);
            return w != nullptr ? w->msgResult : 0;
        }
    }
    if (msg == WM_CLOSE) {
        Send(h, WM_COMMAND, IDCANCEL, reinterpret_cast<LPARAM>(dialog_item(h, IDCANCEL, false)));
        return 0;
    }
    if (msg == DM_GETDEFID) return default_id(h);
    if (msg == DM_SETDEFID) {
        set_default_id(h, static_cast<int>(LOWORD(wParam)));
        return TRUE;
    }
    if (msg == WM_NEXTDLGCTL) {
        // lParam set: wParam is the control; else the next (wParam 0) or
        // previous tab stop after the focus.
        HWND next = LOWORD(lParam) != 0 ? reinterpret_cast<HWND>(wParam)
                                        : GetNextDlgTabItem(h, GetFocus(), wParam != 0 ? TRUE : FALSE);
        if (next != nullptr) focus_control(next);
        return 0;
    }
    if (msg == WM_NCDESTROY) {
        HFONT font = nullptr;
        {
            std::lock_guard<std::recursive_mutex> guard(Lock());
            if (Window* w = FindAny(h)) std::swap(font, w->dialogFont);
        }
        if (font != nullptr) DeleteObject(font);
        return DefWindowProcW(h, msg, wParam, lParam);
    }
    if (msg == WM_ERASEBKGND) {
        // The dialog's own colour message answers the brush (its procedure's,
        // else DefWindowProc's button face), over the whole client area.
        HDC dc = reinterpret_cast<HDC>(wParam);
        HBRUSH brush = reinterpret_cast<HBRUSH>(Send(h, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(h)));
        if (brush == nullptr)
            brush = reinterpret_cast<HBRUSH>(DefWindowProcW(h, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(h)));
        RECT client{};
        if (dc != nullptr && GetClientRect(h, &client)) FillRect(dc, &client, brush);
        return 1;
    }
    return DefWindowProcW(h, msg, wParam, lParam);
}

HWND MakeDialog(HINSTANCE instance, const WCHAR* templateName, HWND parent, DLGPROC proc, LPARAM initParam,
                DWORD extraStyle, bool child) {
    ensure_hook();
    if (templateName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const DWORD id = template_id(templateName);
    ensure_module_script(instance);
    DialogTemplate tmpl;
    bool empty = true;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        for (DWORD missing : g_missingTemplates)
            if (id != 0 && missing == id) {
                SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
                return nullptr;
            }
        auto it = g_scripts.find(ModuleKey(instance));
        if (it != g_scripts.end()) {
            auto d = it->second.dialogs.find(id);
            if (id == 0 || d == it->second.dialogs.end()) {
                SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
                return nullptr;
            }
            tmpl = d->second;
            empty = false;
        }
    }
    DWORD style = (tmpl.style & ~static_cast<DWORD>(WS_CHILD | WS_POPUP)) | extraStyle | (child ? WS_CHILD : WS_POPUP);
    // Dialog units become pixels by the base units of the dialog's font:
    // the template's, else the system font.
    SIZE base{};
    HFONT font = dialog_font(tmpl, &base);
    const RECT at = dialog_pixels(tmpl.rect, base);
    // Made hidden and shown after WM_INITDIALOG, as the dialog manager does:
    // the showing erases the background (WM_ERASEBKGND, COLOR_BTNFACE
    // unless the dialog's WM_CTLCOLORDLG says otherwise).
    HWND h = Make(0, u"#32770", tmpl.caption.c_str(), style & ~static_cast<DWORD>(WS_VISIBLE), at.left, at.top,
                  at.right - at.left, at.bottom - at.top, parent, 0, instance);
    if (h == nullptr) {
        if (font != nullptr) DeleteObject(font);
        return nullptr;
    }
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        Window* w = Find(h);
        w->dialog = true;
        w->dialogProc = proc;
        w->templateId = id;
        w->autoControls = empty;
        w->dialogFont = font;
    }
    if (font != nullptr) Send(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    RecordDialog(h, parent, instance, id);
    // Controls in template order; owner-drawn lists and combo boxes measure
    // their items while they are made (WM_MEASUREITEM to this dialog, before
    // its WM_INITDIALOG).
    HWND firstTab = nullptr;
    for (const ControlTemplate& c : tmpl.controls) {
        const RECT r = dialog_pixels(c.rect, base);
        HWND ctl = CreateWindowExW(0, c.className.c_str(), c.text.c_str(), c.style | WS_CHILD, r.left, r.top,
                                   r.right - r.left, r.bottom - r.top, h,
                                   reinterpret_cast<HMENU>(static_cast<LONG_PTR>(c.id)), instance, nullptr);
        if (ctl == nullptr) {
            DestroyWindow(h);
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        if (font != nullptr) Send(ctl, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (firstTab == nullptr && (c.style & WS_TABSTOP) != 0) firstTab = ctl;
    }
    if (Send(h, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstTab), initParam) != 0 && firstTab != nullptr &&
        IsWindow(firstTab))
        SetFocus(firstTab);
    if ((style & WS_VISIBLE) != 0 && IsWindow(h)) ShowWindow(h, SW_SHOWNORMAL);
    return h;
}

BOOL RunModalDialog(HWND dialog, HWND owner, DWORD templateId, INT_PTR* result) {
    const bool ownerWasEnabled = owner != nullptr && IsWindowEnabled(owner);
    if (ownerWasEnabled) EnableWindow(owner, FALSE);
    Window* record;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        record = FindAny(dialog);  // records live until the reset
    }
    auto done = [record] {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        return record->ended || record->destroyed;
    };
    const std::u16string what = u"dialog " + PlatUtf8ToUtf16(std::to_string(templateId)) + u" waits for input";
    const BOOL answered = RunModal(dialog, templateId, done, what.c_str());
    if (result != nullptr) {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        *result = answered && record->ended ? record->endResult : IDCANCEL;
    }
    if (ownerWasEnabled) EnableWindow(owner, TRUE);
    if (IsWindow(dialog)) DestroyWindow(dialog);
    return answered;
}

}  // namespace platuser

using namespace platuser;

extern "C" INT_PTR DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                                   DLGPROC lpDialogFunc, LPARAM dwInitParam) {
    HWND h = MakeDialog(hInstance, lpTemplateName, hWndParent, lpDialogFunc, dwInitParam, WS_VISIBLE, false);
    if (h == nullptr) return -1;
    INT_PTR result = IDCANCEL;
    RunModalDialog(h, hWndParent, template_id(lpTemplateName), &result);
    return result;
}

extern "C" HWND CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                                   LPARAM dwInitParam) {
    return MakeDialog(hInstance, lpTemplateName, hWndParent, lpDialogFunc, dwInitParam, 0, false);
}

extern "C" BOOL EndDialog(HWND hDlg, INT_PTR nResult) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Window* w = Find(hDlg);
    if (w == nullptr || !w->dialog) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    w->ended = true;
    w->endResult = nResult;
    w->style &= ~static_cast<DWORD>(WS_VISIBLE);
    return TRUE;
}

extern "C" HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
    std::vector<HWND> all;
    tab_order(hDlg, &all);
    const size_t n = all.size();
    if (n == 0) return nullptr;
    size_t at = bPrevious ? 0 : n - 1;  // before the first (after the last) for a null hCtl
    for (size_t i = 0; i < n; ++i)
        if (all[i] == hCtl) at = i;
    for (size_t k = 1; k <= n; ++k) {
        HWND c = all[bPrevious ? (at + n - k) % n : (at + k) % n];
        if (reachable_control(c) && (style_of(c) & WS_TABSTOP) != 0) return c;
    }
    return nullptr;
}

extern "C" HWND GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
    std::vector<HWND> all;
    tab_order(hDlg, &all);
    size_t at = all.size();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] == hCtl) at = i;
    if (at == all.size()) return nullptr;
    // The group: back to its WS_GROUP control (a group of one parent), on
    // to before the next.
    HWND parent = GetParent(hCtl);
    size_t first = at;
    while (first > 0 && (style_of(all[first]) & WS_GROUP) == 0 && GetParent(all[first - 1]) == parent) --first;
    size_t end = at + 1;
    while (end < all.size() && (style_of(all[end]) & WS_GROUP) == 0 && GetParent(all[end]) == parent) ++end;
    const size_t n = end - first;
    for (size_t k = 1; k < n; ++k) {
        const size_t i = first + (bPrevious ? (at - first + n - k) % n : (at - first + k) % n);
        if (reachable_control(all[i])) return all[i];
    }
    return hCtl;
}

extern "C" BOOL IsDialogMessageW(HWND hDlg, LPMSG lpMsg) {
    if (lpMsg == nullptr || !IsWindow(hDlg) || (lpMsg->hwnd != hDlg && !IsChild(hDlg, lpMsg->hwnd))) return FALSE;
    HWND focus = GetFocus();
    if (focus != nullptr && focus != hDlg && !IsChild(hDlg, focus)) focus = nullptr;
    const UINT code = lpMsg->hwnd != hDlg ? dialog_code(lpMsg->hwnd, lpMsg) : 0;
    if (code & DLGC_WANTMESSAGE) {
        dispatch(lpMsg);
        return TRUE;
    }
    const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    if (lpMsg->message == WM_KEYDOWN) {
        switch (lpMsg->wParam) {
        case VK_TAB:
            if (code & DLGC_WANTTAB) break;
            if (HWND next = GetNextDlgTabItem(hDlg, focus, shift ? TRUE : FALSE)) focus_control(next);
            return TRUE;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
            if ((code & DLGC_WANTARROWS) || focus == nullptr) break;
            const BOOL back = lpMsg->wParam == VK_LEFT || lpMsg->wParam == VK_UP;
            HWND next = GetNextDlgGroupItem(hDlg, focus, back);
            if (next != nullptr && next != focus) {
                focus_control(next);
                if (dialog_code(next) & DLGC_RADIOBUTTON) SendMessageW(next, BM_CLICK, 0, 0);
            }
            return TRUE;
        }
        case VK_RETURN:
            press_default(hDlg, focus);
            return TRUE;
        case VK_ESCAPE:
            SendMessageW(hDlg, WM_COMMAND, IDCANCEL, reinterpret_cast<LPARAM>(control_by_id(hDlg, IDCANCEL)));
            return TRUE;
        default: break;
        }
    } else if (lpMsg->message == WM_CHAR || lpMsg->message == WM_SYSCHAR) {
        const WCHAR c = static_cast<WCHAR>(lpMsg->wParam);
        // The characters of the keys taken above never reach the control.
        if (lpMsg->message == WM_CHAR && (c == u'\r' || c == 0x1B || (c == u'\t' && (code & DLGC_WANTTAB) == 0)))
            return TRUE;
        if ((lpMsg->message == WM_SYSCHAR || (code & DLGC_WANTCHARS) == 0) && c > u' ' && mnemonic(hDlg, focus, c))
            return TRUE;
    }
    dispatch(lpMsg);
    return TRUE;
}

extern "C" HWND GetDlgItem(HWND hDlg, int nIDDlgItem) {
    HWND h = dialog_item(hDlg, nIDDlgItem, false);
    if (h == nullptr) SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return h;
}

extern "C" int GetDlgCtrlID(HWND hWnd) { return static_cast<int>(GetWindowLongPtrW(hWnd, GWLP_ID)); }

extern "C" BOOL SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString) {
    if (!IsWindow(hDlg)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    HWND item = dialog_item(hDlg, nIDDlgItem, true);
    if (item == nullptr) {
        SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
        return FALSE;
    }
    return SetWindowTextW(item, lpString);
}

extern "C" UINT GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax) {
    if (lpString != nullptr && cchMax > 0) lpString[0] = 0;
    if (!IsWindow(hDlg)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    HWND item = dialog_item(hDlg, nIDDlgItem, false);
    if (item == nullptr) return 0;
    return static_cast<UINT>(GetWindowTextW(item, lpString, cchMax));
}

extern "C" BOOL CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck) {
    HWND item = dialog_item(hDlg, nIDButton, false);
    if (item == nullptr) {
        SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
        return FALSE;
    }
    SendMessageW(item, BM_SETCHECK, uCheck, 0);
    return TRUE;
}

extern "C" UINT IsDlgButtonChecked(HWND hDlg, int nIDButton) {
    HWND item = dialog_item(hDlg, nIDButton, false);
    return item != nullptr ? static_cast<UINT>(SendMessageW(item, BM_GETCHECK, 0, 0)) : 0;
}

extern "C" LRESULT SendDlgItemMessageW(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam) {
    HWND item = dialog_item(hDlg, nIDDlgItem, false);
    return item != nullptr ? SendMessageW(item, Msg, wParam, lParam) : 0;
}

extern "C" HICON LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName) {
    HICON h = script_handle<HICON>(hInstance, lpIconName, true);
    if (h == nullptr) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return h;
}

// The system's shared cursors (IDC_ARROW 32512 to IDC_HELP 32651) for a
// null instance whose script does not name them.
constexpr DWORD kFirstSystemCursor = 32512;
constexpr DWORD kLastSystemCursor = 32651;

extern "C" HCURSOR LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName) {
    HCURSOR h = script_handle<HCURSOR>(hInstance, lpCursorName, false);
    if (h == nullptr && hInstance == nullptr && lpCursorName != nullptr && IS_INTRESOURCE(lpCursorName)) {
        const DWORD id = template_id(lpCursorName);
        if (id >= kFirstSystemCursor && id <= kLastSystemCursor)
            h = reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(0x30000u + id) << 4);
    }
    if (h == nullptr) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return h;
}

// ---------------------------------------------------------------- test controls

extern "C" BOOL PlatRegisterResourceScript(LPCWSTR moduleName, const char* script, DWORD* errorLine) {
    ensure_hook();
    if (errorLine != nullptr) *errorLine = 0;
    if (moduleName == nullptr || script == nullptr) return FALSE;
    ResourceScript parsed;
    DWORD bad = parse_script(script, &parsed);
    if (bad != 0) {
        if (errorLine != nullptr) *errorLine = bad;
        return FALSE;
    }
    std::u16string key(moduleName);
    for (char16_t& c : key)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    std::lock_guard<std::recursive_mutex> guard(Lock());
    g_scripts[key] = std::move(parsed);
    return TRUE;
}

extern "C" void PlatSetDialogTemplateMissing(DWORD templateId, BOOL missing) {
    ensure_hook();
    std::lock_guard<std::recursive_mutex> guard(Lock());
    for (auto it = g_missingTemplates.begin(); it != g_missingTemplates.end(); ++it)
        if (*it == templateId) {
            if (!missing) g_missingTemplates.erase(it);
            return;
        }
    if (missing) g_missingTemplates.push_back(templateId);
}

DWORD platuser::ScriptBitmap(HINSTANCE instance, const WCHAR* name, std::vector<BYTE>* out) {
    if (name == nullptr) return ERROR_RESOURCE_NAME_NOT_FOUND;
    const std::u16string key = ResourceKey(name);
    ensure_module_script(instance);
    ScriptBitmapEntry entry;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        auto it = g_scripts.find(ModuleKey(instance));
        if (it == g_scripts.end()) return ERROR_RESOURCE_NAME_NOT_FOUND;
        auto b = it->second.bitmaps.find(key);
        if (b == it->second.bitmaps.end()) return ERROR_RESOURCE_NAME_NOT_FOUND;
        entry = b->second;
    }
    if (entry.file.empty()) {
        *out = std::move(entry.dib);
        return ERROR_SUCCESS;
    }
    return ReadBmpFile(entry.file.c_str(), out);
}

bool platuser::ScriptMenu(HINSTANCE instance, DWORD id, std::vector<MenuItemTemplate>* out) {
    ensure_module_script(instance);
    std::lock_guard<std::recursive_mutex> guard(Lock());
    auto it = g_scripts.find(ModuleKey(instance));
    if (it == g_scripts.end()) return false;
    auto m = it->second.menus.find(id);
    if (m == it->second.menus.end()) return false;
    *out = m->second;
    return true;
}

// The script's strings, for LoadStringW of a module without a string table.
BOOL PlatUserLoadScriptString(HINSTANCE instance, UINT id, std::u16string* out) {
    ensure_module_script(instance);
    std::lock_guard<std::recursive_mutex> guard(Lock());
    auto it = g_scripts.find(ModuleKey(instance));
    if (it == g_scripts.end()) return FALSE;
    auto s = it->second.strings.find(id);
    if (s == it->second.strings.end()) return FALSE;
    *out = s->second;
    return TRUE;
}

bool platuser::ScriptHasDialog(HINSTANCE instance, DWORD id) {
    ensure_module_script(instance);
    std::lock_guard<std::recursive_mutex> guard(Lock());
    auto it = g_scripts.find(ModuleKey(instance));
    return it != g_scripts.end() && it->second.dialogs.count(id) != 0;
}

bool platuser::ScriptDialogCaption(HINSTANCE instance, DWORD id, std::u16string* out) {
    ensure_module_script(instance);
    std::lock_guard<std::recursive_mutex> guard(Lock());
    auto it = g_scripts.find(ModuleKey(instance));
    if (it == g_scripts.end()) return false;
    auto d = it->second.dialogs.find(id);
    if (d == it->second.dialogs.end()) return false;
    *out = d->second.caption;
    return true;
}

void platuser::EnsureSystemScript(const WCHAR* moduleName, const char* script) {
    ensure_hook();
    std::u16string key(moduleName);
    for (char16_t& c : key)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (g_scripts.count(key) != 0) return;
    ResourceScript parsed;
    if (parse_script(script, &parsed) == 0) g_scripts[key] = std::move(parsed);
}

bool platuser::ScriptDialogSize(HINSTANCE instance, DWORD id, SIZE* out) {
    ensure_module_script(instance);
    DialogTemplate tmpl;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        auto it = g_scripts.find(ModuleKey(instance));
        if (it == g_scripts.end()) return false;
        auto d = it->second.dialogs.find(id);
        if (d == it->second.dialogs.end()) return false;
        tmpl = d->second;
    }
    SIZE base{};
    HFONT font = dialog_font(tmpl, &base);
    if (font != nullptr) DeleteObject(font);
    const RECT r = dialog_pixels(RECT{0, 0, tmpl.rect.right - tmpl.rect.left, tmpl.rect.bottom - tmpl.rect.top}, base);
    *out = SIZE{r.right, r.bottom};
    return true;
}
