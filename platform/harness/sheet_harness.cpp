// The sheet harness (sheet_harness.h): the script parser, the steps played
// as the sheet's idle script, and the session record. Reads only the
// window system's records; the session writes what the interface library
// writes (the printer's settings, its device mode).

#include "sheet_harness.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <utility>

#include "commctrl.h"
#include "compstui.h"
#include "plat_gdi_test.h"
#include "stringapiset.h"
#include "wcrt.h"
#include "ui_driver.h"
#include "winddiui.h"

namespace {

using Bytes = std::vector<BYTE>;

// ---- the script

struct AnswerName {
    const char* name;
    int answer;
};
const AnswerName kAnswers[] = {
    {"ok", IDOK},         {"cancel", IDCANCEL}, {"abort", IDABORT}, {"retry", IDRETRY},
    {"ignore", IDIGNORE}, {"yes", IDYES},       {"no", IDNO},
};

// A decimal number of 1..65535 (control and template ids, answers).
bool parse_id(const std::string& word, int* out) {
    if (word.empty() || word.size() > 5) return false;
    for (char c : word)
        if (c < '0' || c > '9') return false;
    const long v = std::strtol(word.c_str(), nullptr, 10);
    if (v < 1 || v > 0xFFFF) return false;
    *out = static_cast<int>(v);
    return true;
}

// What a step takes after its name.
enum class StepArgs {
    None,    // nothing
    Id,      // ID
    Answer,  // BUTTON
    Pick,    // ID TEXT|#N
    Text,    // ID TEXT
    Scroll,  // ID CODE [POS]
    Key,     // ID VK
    Point,   // ID X Y
    Millis,  // MS
    Name,    // NAME (the rest of the step) or cancel
    Clicks,  // ID [[MOD+]...double]
};
struct StepName {
    const char* name;
    SheetStepKind kind;
    StepArgs args;
};
const StepName kSteps[] = {
    {"apply", SheetStepKind::Apply, StepArgs::None},   {"ok", SheetStepKind::Ok, StepArgs::None},
    {"cancel", SheetStepKind::Cancel, StepArgs::None}, {"page", SheetStepKind::Page, StepArgs::Id},
    {"show", SheetStepKind::Show, StepArgs::None},     {"press", SheetStepKind::Press, StepArgs::Id},
    {"help", SheetStepKind::Help, StepArgs::None},     {"answer", SheetStepKind::Answer, StepArgs::Answer},
    {"pick", SheetStepKind::Pick, StepArgs::Pick},     {"click", SheetStepKind::Click, StepArgs::Id},
    {"type", SheetStepKind::Type, StepArgs::Text},     {"clear", SheetStepKind::Clear, StepArgs::Id},
    {"focus", SheetStepKind::Focus, StepArgs::Id},     {"scroll", SheetStepKind::Scroll, StepArgs::Scroll},
    {"snap", SheetStepKind::Snap, StepArgs::None},
    {"key", SheetStepKind::Key, StepArgs::Key},        {"paste", SheetStepKind::Paste, StepArgs::Text},
    {"hover", SheetStepKind::Hover, StepArgs::Id},     {"clickat", SheetStepKind::ClickAt, StepArgs::Point},
    {"wait", SheetStepKind::Wait, StepArgs::Millis},
    {"file", SheetStepKind::File, StepArgs::Name},
    {"dialog", SheetStepKind::Dialog, StepArgs::Id},
    {"rclick", SheetStepKind::RightClick, StepArgs::Clicks},
    {"menu", SheetStepKind::Menu, StepArgs::Id},
};

// The virtual keys by name (a step may write them with or without "VK_").
struct KeyName {
    const char* name;
    int key;
};
const KeyName kKeys[] = {
    {"BACK", 0x08},  {"TAB", 0x09},    {"RETURN", 0x0D}, {"ESCAPE", 0x1B}, {"SPACE", 0x20},
    {"PRIOR", 0x21}, {"NEXT", 0x22},   {"END", 0x23},    {"HOME", 0x24},   {"LEFT", 0x25},
    {"UP", 0x26},    {"RIGHT", 0x27},  {"DOWN", 0x28},   {"DELETE", 0x2E}, {"F1", 0x70},
};
constexpr long kLastKey = 254;
constexpr long kLongestWait = 999999;  // milliseconds
constexpr DWORD kTooltipDelayMs = 1000;  // the pointer's rest that shows a tooltip

// The scroll codes by name: a scroll bar's SB_ and a trackbar's TB_ codes.
struct ScrollCodeName {
    const char* name;
    int code;
};
const ScrollCodeName kScrollCodes[] = {
    {"SB_LINEUP", 0},      {"SB_LINELEFT", 0},      {"SB_LINEDOWN", 1},       {"SB_LINERIGHT", 1},
    {"SB_PAGEUP", 2},      {"SB_PAGELEFT", 2},      {"SB_PAGEDOWN", 3},       {"SB_PAGERIGHT", 3},
    {"SB_THUMBPOSITION", 4}, {"SB_THUMBTRACK", 5},  {"SB_TOP", 6},            {"SB_LEFT", 6},
    {"SB_BOTTOM", 7},      {"SB_RIGHT", 7},         {"SB_ENDSCROLL", 8},      {"TB_LINEUP", 0},
    {"TB_LINEDOWN", 1},    {"TB_PAGEUP", 2},        {"TB_PAGEDOWN", 3},       {"TB_THUMBPOSITION", 4},
    {"TB_THUMBTRACK", 5},  {"TB_TOP", 6},           {"TB_BOTTOM", 7},         {"TB_ENDTRACK", 8},
};
constexpr int kLastScrollCode = 8;

std::string trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// The first word of s and the rest after it, trimmed.
std::pair<std::string, std::string> split_word(const std::string& s) {
    const std::string t = trim(s);
    const size_t end = t.find_first_of(" \t");
    if (end == std::string::npos) return {t, ""};
    return {t.substr(0, end), trim(t.substr(end))};
}

bool same_no_case(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        char d = b[i];
        if (d >= 'a' && d <= 'z') d = static_cast<char>(d - 'a' + 'A');
        if (c != d) return false;
    }
    return true;
}

// A decimal number of lo..hi, with an optional leading '-'.
bool parse_number(const std::string& word, long lo, long hi, long* out) {
    const size_t digits = word.size() - (!word.empty() && word[0] == '-' ? 1 : 0);
    if (digits == 0 || digits > 6) return false;
    for (size_t i = word.size() - digits; i < word.size(); ++i)
        if (word[i] < '0' || word[i] > '9') return false;
    const long v = std::strtol(word.c_str(), nullptr, 10);
    if (v < lo || v > hi) return false;
    *out = v;
    return true;
}

bool parse_scroll(const std::string& rest, SheetStep* out, std::string* why) {
    std::istringstream in(rest);
    std::string code, position, extra;
    in >> code >> position >> extra;
    if (code.empty() || !extra.empty()) {
        *why = "\"scroll\" takes an id, a code and a position (the position may be left out)";
        return false;
    }
    out->index = -1;
    for (const ScrollCodeName& c : kScrollCodes)
        if (same_no_case(code, c.name)) out->index = c.code;
    long v = 0;
    if (out->index < 0 && parse_number(code, 0, kLastScrollCode, &v)) out->index = static_cast<int>(v);
    if (out->index < 0) {
        *why = "unknown scroll code \"" + code + "\" (an SB_ or TB_ name or a number of 0 to 8)";
        return false;
    }
    if (position.empty()) return true;
    if (!parse_number(position, -32768, 65535, &v)) {
        *why = "\"" + position + "\" is not a scroll position (a number of -32768 to 65535)";
        return false;
    }
    out->position = static_cast<int>(v);
    return true;
}

// The modifier keys a key or rclick step may hold, by name.
struct ModifierName {
    const char* name;
    unsigned flag;
};
const ModifierName kModifierNames[] = {
    {"SHIFT", PLAT_KEY_SHIFT}, {"CTRL", PLAT_KEY_CONTROL}, {"CONTROL", PLAT_KEY_CONTROL}, {"ALT", PLAT_KEY_ALT},
};

// The modifier names at the head of word, each ending in '+' (no case,
// each once), into *modifiers; *rest is what follows the last '+'. A '+'
// that ends word is not taken (it is the rest). false with *why for an
// unknown or repeated name.
bool parse_modifiers(const std::string& word, unsigned* modifiers, std::string* rest, std::string* why) {
    *rest = word;
    *modifiers = 0;
    for (size_t plus = rest->find('+'); plus != std::string::npos && plus + 1 < rest->size();
         plus = rest->find('+')) {
        const std::string mod = rest->substr(0, plus);
        unsigned flag = 0;
        for (const ModifierName& m : kModifierNames)
            if (same_no_case(mod, m.name)) flag = m.flag;
        if (flag == 0 || (*modifiers & flag) != 0) {
            *why = "unknown modifier \"" + mod + "\" in \"" + word + "\" (shift, ctrl or alt, each once)";
            return false;
        }
        *modifiers |= flag;
        *rest = rest->substr(plus + 1);
    }
    return true;
}

// key ID [MOD+]...VK: modifier names each ending in '+', then a key name
// (VK_ optional, no case), a letter or digit (its key), or a key's number
// of 10 to 254 (a single digit is the digit's key).
bool parse_key(const std::string& word, SheetStep* out, std::string* why) {
    std::string rest;
    if (!parse_modifiers(word, &out->modifiers, &rest, why)) return false;
    const std::string name = rest.size() > 3 && same_no_case(rest.substr(0, 3), "VK_") ? rest.substr(3) : rest;
    for (const KeyName& k : kKeys)
        if (same_no_case(name, k.name)) {
            out->index = k.key;
            return true;
        }
    if (rest.size() == 1 && ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z') ||
                             (rest[0] >= '0' && rest[0] <= '9'))) {
        out->index = rest[0] >= 'a' ? rest[0] - 'a' + 'A' : rest[0];
        return true;
    }
    long v = 0;
    if (parse_number(rest, 1, kLastKey, &v)) {
        out->index = static_cast<int>(v);
        return true;
    }
    *why = "unknown key \"" + word +
           "\" (a VK_ name such as UP, DOWN or SPACE, a letter or digit, or a number of 1 to 254, after any of "
           "shift+, ctrl+ and alt+)";
    return false;
}

// clickat ID X Y: client coordinates of the control.
bool parse_point(const std::string& rest, SheetStep* out, std::string* why) {
    std::istringstream in(rest);
    std::string x, y, extra;
    in >> x >> y >> extra;
    long vx = 0, vy = 0;
    if (y.empty() || !extra.empty()) {
        *why = "\"clickat\" takes an id and a point X Y";
        return false;
    }
    if (!parse_number(x, -32768, 32767, &vx) || !parse_number(y, -32768, 32767, &vy)) {
        *why = "\"" + x + " " + y + "\" is not a point (two numbers of -32768 to 32767)";
        return false;
    }
    out->index = static_cast<int>(vx);
    out->position = static_cast<int>(vy);
    return true;
}

// rclick ID [[MOD+]...double]: one right click, or with the tail a right
// double click with those modifier keys held.
bool parse_right_click(const std::string& tail, SheetStep* out, std::string* why) {
    out->index = 1;
    out->modifiers = 0;
    if (tail.empty()) return true;
    const char* usage = "\"rclick\" takes an id, and for a double click [MOD+]...double after it (any of shift+, "
                        "ctrl+ and alt+, each once: ctrl+shift+double)";
    std::string rest;
    if (tail.find_first_of(" \t") != std::string::npos) {
        *why = usage;
        return false;
    }
    if (!parse_modifiers(tail, &out->modifiers, &rest, why)) {
        *why += "; " + std::string(usage);
        return false;
    }
    if (!same_no_case(rest, "DOUBLE")) {
        *why = "\"" + tail + "\" is not a click: " + usage;
        return false;
    }
    out->index = 2;
    return true;
}

// step := NAME | NAME VALUE | NAME ID TEXT | scroll ID CODE [POS] | key ID VK | clickat ID X Y | wait MS |
//         rclick ID [[MOD+]...double]
bool parse_step(const std::string& text, SheetStep* out, std::string* why) {
    const auto [name, rest] = split_word(text);
    for (const StepName& s : kSteps) {
        if (name != s.name) continue;
        out->kind = s.kind;
        out->text = text;
        if (s.args == StepArgs::None) {
            if (!rest.empty()) *why = "\"" + name + "\" takes no value";
            return rest.empty();
        }
        if (s.args == StepArgs::Name) {
            if (rest.empty()) *why = "\"file\" takes a file name or cancel";
            out->arg = rest;
            return !rest.empty();
        }
        const auto [value, tail] = split_word(rest);
        if (s.args == StepArgs::Millis) {
            long ms = 0;
            if (value.empty() || !tail.empty() || !parse_number(value, 0, kLongestWait, &ms) || value[0] == '-') {
                *why = "\"wait\" takes a number of milliseconds (0 to 999999)";
                return false;
            }
            out->position = static_cast<int>(ms);
            return true;
        }
        if (s.args == StepArgs::Clicks) {
            if (value.empty()) {
                *why = "\"rclick\" takes an id";
                return false;
            }
        } else if (s.args == StepArgs::Id || s.args == StepArgs::Answer) {
            if (value.empty() || !tail.empty()) {
                *why = "\"" + name + "\" takes one value";
                return false;
            }
        } else if (value.empty() || tail.empty()) {
            *why = s.args == StepArgs::Pick    ? "\"pick\" takes an id and an entry's text or #N"
                   : s.args == StepArgs::Text  ? "\"" + name + "\" takes an id and a text"
                   : s.args == StepArgs::Key   ? "\"key\" takes an id and a key"
                   : s.args == StepArgs::Point ? "\"clickat\" takes an id and a point X Y"
                                               : "\"scroll\" takes an id, a code and a position (the position may "
                                                 "be left out)";
            return false;
        }
        if (s.args == StepArgs::Answer) {
            for (const AnswerName& a : kAnswers)
                if (value == a.name) {
                    out->value = a.answer;
                    return true;
                }
            if (parse_id(value, &out->value)) return true;
            *why = "unknown answer \"" + value + "\" (ok, cancel, yes, no, retry, abort, ignore or a number)";
            return false;
        }
        if (!parse_id(value, &out->value)) {
            *why = "\"" + value + "\" is not an id (a number of 1 to 65535)";
            return false;
        }
        if (s.args == StepArgs::Scroll) return parse_scroll(tail, out, why);
        if (s.args == StepArgs::Key) {
            if (tail.find_first_of(" \t") != std::string::npos) {
                *why = "\"key\" takes an id and a key";
                return false;
            }
            return parse_key(tail, out, why);
        }
        if (s.args == StepArgs::Point) return parse_point(tail, out, why);
        if (s.args == StepArgs::Clicks) return parse_right_click(tail, out, why);
        out->arg = tail;
        if (s.args == StepArgs::Pick && tail.size() > 1 && tail[0] == '#' &&
            tail.find_first_not_of("0123456789", 1) == std::string::npos) {
            long n = 0;
            if (!parse_number(tail.substr(1), 0, 32767, &n)) {
                *why = "\"" + tail + "\" is not an entry number (#0 to #32767)";
                return false;
            }
            out->index = static_cast<int>(n);
            out->arg.clear();
        }
        return true;
    }
    *why = "unknown step \"" + name + "\"";
    return false;
}

// ---- the session

std::string narrow(const WCHAR* s) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, s, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 1), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, s, -1, out.data(), n, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

std::u16string window_text(HWND h) {
    const int n = GetWindowTextLengthW(h);
    std::u16string text(static_cast<size_t>(n > 0 ? n : 0) + 1, u'\0');
    const int got = GetWindowTextW(h, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(got > 0 ? got : 0));
    return text;
}

std::u16string class_name(HWND h) {
    WCHAR name[64] = {};
    const int n = GetClassNameW(h, name, 64);
    return std::u16string(name, n > 0 ? static_cast<size_t>(n) : 0);
}

bool same_class(const std::u16string& a, const char16_t* b) { return lstrcmpiW(a.c_str(), b) == 0; }

// The character a password edit shows for each of its characters; 0 for
// any other window.
WCHAR password_char(HWND h) {
    if (h == nullptr || !same_class(class_name(h), u"EDIT")) return 0;
    return static_cast<WCHAR>(SendMessageW(h, EM_GETPASSWORDCHAR, 0, 0));
}

SheetControl describe(HWND h) {
    SheetControl c;
    c.id = GetDlgCtrlID(h);
    c.className = class_name(h);
    c.visible = IsWindowVisible(h) != FALSE;
    c.enabled = IsWindowEnabled(h) != FALSE;
    c.focused = GetFocus() == h;
    c.text = window_text(h);
    const WCHAR mask = password_char(h);
    if (mask != 0) c.text.assign(c.text.size(), mask);  // what the user sees of a password
    const bool combo = same_class(c.className, u"COMBOBOX"), list = same_class(c.className, u"LISTBOX");
    if (combo || list) {
        const LRESULT count = SendMessageW(h, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            const LRESULT n = SendMessageW(h, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
            std::u16string item(static_cast<size_t>(n > 0 ? n : 0) + 1, u'\0');
            if (n >= 0)
                SendMessageW(h, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(i),
                             reinterpret_cast<LPARAM>(item.data()));
            item.resize(static_cast<size_t>(n > 0 ? n : 0));
            c.items.push_back(item);
        }
        c.selection = static_cast<int>(SendMessageW(h, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0));
    } else if (same_class(c.className, u"BUTTON")) {
        c.selection = static_cast<int>(SendMessageW(h, BM_GETCHECK, 0, 0));
    } else if (same_class(c.className, u"SysListView32")) {
        // A report list view's rows: the text of each column, " | " between
        // them; the selection is the first selected row.
        PLAT_LIST_VIEW_ROW row;
        for (DWORD i = 0; PlatUserGetListViewRow(h, i, &row); ++i) {
            std::u16string item;
            for (DWORD col = 0; col < row.columns; ++col) item += (col != 0 ? u" | " : u"") + std::u16string(row.text[col]);
            c.items.push_back(item);
            if (c.selection < 0 && (row.state & LVIS_SELECTED) != 0) c.selection = static_cast<int>(i);
        }
    } else if (same_class(c.className, WC_TREEVIEWW)) {
        // Every item, depth first, indented two blanks per level.
        PLAT_TREE_ITEM item{};
        for (DWORD i = 0; PlatUserGetTreeItem(h, i, &item); ++i)
            c.items.push_back(std::u16string(2 * static_cast<size_t>(item.depth), u' ') + item.text);
    } else if (same_class(c.className, WC_TABCONTROLW)) {
        const LRESULT count = SendMessageW(h, TCM_GETITEMCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            WCHAR text[260] = {};
            TCITEMW tab{};
            tab.mask = TCIF_TEXT;
            tab.pszText = text;
            tab.cchTextMax = 260;
            SendMessageW(h, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&tab));
            c.items.push_back(text);
        }
        c.selection = static_cast<int>(SendMessageW(h, TCM_GETCURSEL, 0, 0));
    }
    return c;
}

struct Session {
    const std::vector<SheetStep>* steps = nullptr;
    SheetRecord* record = nullptr;
    const SheetOptions* options = nullptr;
    DWORD boxes = 0, helps = 0, shown = 0, waits = 0;
    bool pagesTaken = false;
    bool stopped = false;          // a step was refused: nothing more plays
    size_t next = 0;               // the next step to play
    std::vector<DWORD> snapped;    // the template of each snapshot written
    std::vector<DWORD> dialogs;    // the modal dialogs dialog steps watch
};

// Moves what the window system recorded since the last look into the
// session's events.
void collect(Session& s) {
    PLAT_SHEET_PAGE page{};
    for (; PlatUserGetPageShown(s.shown, &page); ++s.shown) {
        SheetEvent e;
        e.kind = SheetEvent::Page;
        e.templateId = page.templateId;
        e.title = page.title;
        s.record->events.push_back(e);
    }
    auto box = std::make_unique<PLAT_MESSAGE_BOX>();
    for (; PlatGetMessageBox(s.boxes, box.get()); ++s.boxes) {
        SheetEvent e;
        e.kind = SheetEvent::Box;
        e.boxText = box->text;
        e.boxCaption = box->caption;
        e.style = box->type;
        e.answer = box->answer;
        e.scripted = box->queued != FALSE;
        s.record->events.push_back(e);
    }
    PLAT_HELP_CALL help{};
    for (; PlatGetHelpCall(s.helps, &help); ++s.helps) {
        SheetEvent e;
        e.kind = SheetEvent::Help;
        e.help = help;
        s.record->events.push_back(e);
    }
    const DWORD waits = PlatUserGetInputWaitCount();
    if (waits != s.waits) {
        WCHAR text[256] = {};
        PlatUserGetLastInputWait(text, 256);
        SheetEvent e;
        e.kind = SheetEvent::Wait;
        e.text = narrow(text);
        s.record->events.push_back(e);
        s.waits = waits;
    }
}

// A step the page cannot take as written: said why, and the sheet is
// cancelled so that the session changes nothing.
void refuse(Session& s, HWND sheet, const SheetStep& step, const std::string& why) {
    SheetEvent e;
    e.kind = SheetEvent::Refused;
    e.text = "\"" + step.text + "\": " + why;
    e.cancelled = true;
    s.record->events.push_back(e);
    s.record->refused = e.text;
    s.stopped = true;
    SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
}

// A step that could not be played as written (its window missing, hidden
// or disabled, no dialog or menu of its kind open): refused as well, the
// innermost sheet cancelled.
void not_played(Session& s, const SheetStep& step, const std::string& why) {
    refuse(s, PlatUserGetSheet(), step, why);
}

std::u16string widen(const std::string& s) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), static_cast<int>(s.size()), nullptr, 0);
    std::u16string out(static_cast<size_t>(n > 0 ? n : 0), u'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.c_str(), static_cast<int>(s.size()), out.data(), n);
    return out;
}

HWND current_page(HWND sheet) { return reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }

// Records a step as played. The text of a type or paste step into a
// password edit of `container` is recorded as the user sees it: the edit's
// password character once for each character.
void record_step(Session& s, const SheetStep& step, HWND container) {
    SheetEvent played;
    played.kind = SheetEvent::Step;
    played.text = step.text;
    const bool typed = step.kind == SheetStepKind::Type || step.kind == SheetStepKind::Paste;
    const WCHAR mask = typed && container != nullptr ? password_char(PlatUserFindControl(container, step.value)) : 0;
    const size_t head = played.text.size() - std::min(played.text.size(), step.arg.size());
    if (mask != 0 && played.text.compare(head, std::string::npos, step.arg) == 0)
        played.text = played.text.substr(0, head) + narrow(std::u16string(widen(step.arg).size(), mask).c_str());
    s.record->events.push_back(played);
}

// The template id of the sheet's current page (0 when none is shown).
DWORD current_template(HWND sheet) {
    HWND page = current_page(sheet);
    PLAT_SHEET_PAGE p{};
    for (DWORD i = 0; page != nullptr && PlatUserGetSheetPage(sheet, i, &p); ++i)
        if (p.page == page) return p.templateId;
    return 0;
}

std::string quoted_items(const std::vector<std::u16string>& items) {
    constexpr size_t kShown = 12;
    std::string out;
    for (size_t i = 0; i < items.size() && i < kShown; ++i)
        out += (i ? ", \"" : "\"") + narrow(items[i].c_str()) + "\"";
    if (items.size() > kShown) out += ", ...";
    return items.empty() ? "none" : out;
}

// The pick of a combo box, list box or list view (a row by its first
// column), by its entry's text (no case) or #N.
void play_pick(Session& s, HWND sheet, const SheetStep& step, HWND target, const std::string& id) {
    const UiControl control(target);
    const std::vector<std::u16string> items = control.Items();
    int index = step.index;
    if (index < 0) {
        index = PlatUserFindItemByText(target, widen(step.arg).c_str());
        if (index < 0) {
            refuse(s, sheet, step, "\"" + step.arg + "\" is not an entry of " + id + " (its entries: " +
                                       quoted_items(items) + ")");
            return;
        }
    } else if (index >= static_cast<int>(items.size())) {
        refuse(s, sheet, step, "#" + std::to_string(index) + " is past the entries of " + id + " (" +
                                   std::to_string(items.size()) + " entries, #0 first)");
        return;
    }
    // A list view's row is scrolled into view first, as a user does; one
    // that still lies outside the control cannot be clicked.
    if (control.PickByIndex(index)) return;
    if (same_class(class_name(target), u"SysListView32")) {
        RECT row{}, client{};
        row.left = LVIR_BOUNDS;
        GetClientRect(target, &client);
        if (SendMessageW(target, LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&row)) &&
            !PtInRect(&client, POINT{row.left + 4, (row.top + row.bottom) / 2})) {
            refuse(s, sheet, step, "#" + std::to_string(index) + " of " + id +
                                       " lies outside the rows the list view shows, and it does not scroll there");
            return;
        }
    }
    not_played(s, step, "the pick did not reach the control");
}

// UTF-16 text in the ANSI code page, as the clipboard's CF_TEXT holds it.
std::string ansi(const std::u16string& text) {
    const int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// The tooltip a page shows: a visible "STATIC" popup that the page owns
// (the engine's hover tooltip), as one line; "" when none shows.
std::u16string shown_tooltip(HWND page) {
    for (HWND h = GetTopWindow(nullptr); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) {
        if (GetWindow(h, GW_OWNER) != page || !IsWindowVisible(h) || !same_class(class_name(h), u"STATIC") ||
            (GetWindowLongPtrW(h, GWL_STYLE) & WS_POPUP) == 0)
            continue;
        std::u16string line;
        const std::u16string text = window_text(h);
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == u'\r' || text[i] == u'\n') {
                if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
                line += u" / ";
            } else {
                line += text[i];
            }
        }
        return line;
    }
    return u"";
}

// The pointer comes to rest on the control's centre for the tooltip delay
// of the virtual clock; what tooltip the page shows then is recorded.
void hover(Session& s, const SheetStep& step, HWND target, HWND page) {
    const UiControl control(target);
    if (!control.Hover()) {
        not_played(s, step, "the pointer did not reach the control");
        return;
    }
    PlatUserAdvanceTime(kTooltipDelayMs);
    SheetEvent e;
    e.kind = SheetEvent::Tooltip;
    e.answer = step.value;
    e.boxText = shown_tooltip(page);
    s.record->events.push_back(e);
}

// The key of a key step, pressed with its modifier keys held (they go
// down in the order Shift, Ctrl, Alt and up the other way round).
bool press_key(const SheetStep& step) {
    const struct {
        unsigned flag;
        UINT vk;
    } mods[] = {{PLAT_KEY_SHIFT, VK_SHIFT}, {PLAT_KEY_CONTROL, VK_CONTROL}, {PLAT_KEY_ALT, VK_MENU}};
    for (const auto& m : mods)
        if (step.modifiers & m.flag) UiDriver::KeyDown(m.vk);
    // A key that closes the window the focus was in has no window to go up in.
    const bool done = UiDriver::KeyDown(static_cast<UINT>(step.index));
    UiDriver::KeyUp(static_cast<UINT>(step.index));
    for (size_t i = std::size(mods); i-- > 0;)
        if (step.modifiers & mods[i].flag) UiDriver::KeyUp(mods[i].vk);
    return done;
}

// The steps on one control of the current page. The class must fit the
// step: a combo box, list box or list view for pick, a check box or radio
// button for click, an edit for type, clear and paste, a scroll bar or
// trackbar for scroll.
void play_on_control(Session& s, HWND sheet, HWND page, const SheetStep& step) {
    const std::string id = std::to_string(step.value);
    HWND target = page != nullptr ? PlatUserFindControl(page, step.value) : nullptr;
    if (target == nullptr) {
        not_played(s, step, "no window " + id + " on the page");
        return;
    }
    const std::u16string cls = class_name(target);
    const std::string clsName = narrow(cls.c_str());
    const bool list =
        same_class(cls, u"COMBOBOX") || same_class(cls, u"LISTBOX") || same_class(cls, u"SysListView32");
    const bool edit = same_class(cls, u"EDIT");
    const bool bar = same_class(cls, u"SCROLLBAR") || same_class(cls, u"msctls_trackbar32");
    const LONG_PTR buttonType = GetWindowLongPtrW(target, GWL_STYLE) & BS_TYPEMASK;
    const bool check = same_class(cls, u"BUTTON") &&
                       (buttonType == BS_CHECKBOX || buttonType == BS_AUTOCHECKBOX || buttonType == BS_3STATE ||
                        buttonType == BS_AUTO3STATE || buttonType == BS_RADIOBUTTON ||
                        buttonType == BS_AUTORADIOBUTTON);
    const struct {
        SheetStepKind kind;
        bool fits;
        const char* wanted;
    } classes[] = {
        {SheetStepKind::Pick, list, "a combo box, list box or list view"},
        {SheetStepKind::Click, check, "a check box or radio button"},
        {SheetStepKind::Type, edit, "an edit"},
        {SheetStepKind::Clear, edit, "an edit"},
        {SheetStepKind::Paste, edit, "an edit"},
        {SheetStepKind::Scroll, bar, "a scroll bar or trackbar"},
    };
    for (const auto& c : classes)
        if (c.kind == step.kind && !c.fits) {
            refuse(s, sheet, step, id + " is of class " + clsName + ", not " + c.wanted);
            return;
        }
    if (!IsWindowVisible(target) || !IsWindowEnabled(target)) {
        not_played(s, step, "hidden or disabled");
        return;
    }
    const UiControl control(target);
    bool done = true;
    switch (step.kind) {
    case SheetStepKind::Pick: play_pick(s, sheet, step, target, id); return;
    case SheetStepKind::Click: done = control.Click(); break;
    case SheetStepKind::RightClick:
        done = PlatUserClickWindow(target, PLAT_MOUSE_RIGHT, step.index == 2 ? 2 : 1, step.modifiers) != FALSE;
        break;
    case SheetStepKind::Type: done = control.Type(widen(step.arg)); break;
    case SheetStepKind::Clear:
        // Select all, then delete, as a user does.
        done = control.Focus();
        if (done) {
            SendMessageW(target, EM_SETSEL, 0, -1);
            done = PlatUserType(u"\b") != FALSE;
        }
        break;
    case SheetStepKind::Focus: done = control.Focus(); break;
    case SheetStepKind::Scroll: done = control.Scroll(step.index, step.position); break;
    case SheetStepKind::Key: done = control.Focus() && press_key(step); break;
    case SheetStepKind::Paste:
        done = control.Paste(ansi(widen(step.arg)));
        // The text was the step's, not the user's: the clipboard is left empty.
        if (OpenClipboard(nullptr)) {
            EmptyClipboard();
            CloseClipboard();
        }
        break;
    case SheetStepKind::Hover: hover(s, step, target, page); return;
    case SheetStepKind::ClickAt: {
        RECT client{};
        GetClientRect(target, &client);
        if (step.index < client.left || step.index >= client.right || step.position < client.top ||
            step.position >= client.bottom) {
            refuse(s, sheet, step, "(" + std::to_string(step.index) + ", " + std::to_string(step.position) +
                                       ") is outside " + id + "'s client area (" + std::to_string(client.right) +
                                       " x " + std::to_string(client.bottom) + ")");
            return;
        }
        done = control.ClickAt(step.index, step.position);
        break;
    }
    default: break;
    }
    if (!done) not_played(s, step, "the control did not take it");
}

// A snapshot of a window made from template id (a page, a modal dialog, a
// file dialog) under its title: TEMPLATE.png in the snapshot folder, then
// TEMPLATE-2.png, TEMPLATE-3.png for the same template again. `sheet` is the
// window a refusal cancels.
void snap_window(Session& s, HWND sheet, HWND window, DWORD id, const std::u16string& title, const SheetStep& step) {
    if (window == nullptr || id == 0) {
        not_played(s, step, "no page is shown");
        return;
    }
    if (s.options->snapDir.empty()) {
        refuse(s, sheet, step, "no snapshot folder (--snap DIR)");
        return;
    }
    const long repeat = std::count(s.snapped.begin(), s.snapped.end(), id) + 1;
    const std::string counter = repeat > 1 ? "-" + std::to_string(repeat) : "";
    const std::string file = s.options->snapDir + "/" + std::to_string(id) + counter + ".png";
    RECT client{};
    GetClientRect(window, &client);
    if (!PlatSnapshotWindow(window, widen(file).c_str())) {
        const DWORD error = GetLastError();
        refuse(s, sheet, step, "the snapshot " + file + " was not written (error " + std::to_string(error) + ")");
        return;
    }
    s.snapped.push_back(id);
    SheetEvent e;
    e.kind = SheetEvent::Snapshot;
    e.templateId = id;
    e.title = title;
    e.text = file;
    e.width = client.right - client.left;
    e.height = client.bottom - client.top;
    s.record->events.push_back(e);
}

// A snapshot of the sheet showing its current page, as a user sees it (its
// tabs, the page, its buttons), under the page's template and title.
void snap(Session& s, HWND sheet, const SheetStep& step) {
    HWND page = current_page(sheet);
    std::u16string title;
    PLAT_SHEET_PAGE p{};
    for (DWORD i = 0; page != nullptr && PlatUserGetSheetPage(sheet, i, &p); ++i)
        if (p.page == page) title = p.title;
    snap_window(s, sheet, page != nullptr ? sheet : nullptr, current_template(sheet), title, step);
}

// ---- modal dialogs
//
// A dialog step watches the modal dialog of its template: once a press has
// opened it, its loop plays every step that follows on it, as the page's
// loop does on the page: the steps on its controls (a key there goes
// through the dialog manager: Tab, Enter, Esc), show, snap, answer and
// wait; help presses its Help button, ok and cancel its own OK and Cancel
// buttons (cancel without a Cancel button closes it as its caption's close
// box does). A dialog step played in it watches the dialog that one of its
// buttons opens, whose loop then plays the steps until that one closes.
// The sheet's own steps (apply, page) cannot reach the sheet while the
// dialog is up, and a file or menu step finds no file dialog or menu open:
// they are refused.

// The modal dialogs a press opens without a dialog step before it: the
// preset maintenance (1007), settings summary (1020) and save-preset (1032)
// dialogs play the steps that follow as the dialogs a dialog step names do.
const DWORD kModalDialogTemplates[] = {1007, 1020, 1032};

// The template a watched modal dialog was made from, 0 when none.
DWORD modal_template(const Session& s, HWND dialog) {
    for (DWORD id : kModalDialogTemplates)
        if (PlatUserFindDialog(id) == dialog) return id;
    for (DWORD id : s.dialogs)
        if (PlatUserFindDialog(id) == dialog) return id;
    return 0;
}

void watch_modal_dialog(Session& s, DWORD templateId);

BOOL modal_dialog_step(HWND dialog, UINT, void* context) {
    Session& s = *static_cast<Session*>(context);
    collect(s);
    if (s.stopped || s.next >= s.steps->size()) return FALSE;
    const SheetStep& step = (*s.steps)[s.next++];
    record_step(s, step, dialog);
    HWND sheet = PlatUserGetSheet();
    const std::string open = "dialog " + std::to_string(modal_template(s, dialog)) + " is open";
    switch (step.kind) {
    case SheetStepKind::Answer: PlatQueueMessageBoxAnswer(step.value); break;
    case SheetStepKind::Snap: snap_window(s, sheet, dialog, modal_template(s, dialog), window_text(dialog), step); break;
    case SheetStepKind::Dialog: watch_modal_dialog(s, static_cast<DWORD>(step.value)); break;
    case SheetStepKind::Wait: PlatUserAdvanceTime(static_cast<DWORD>(step.position)); break;
    case SheetStepKind::Apply:
    case SheetStepKind::Page: not_played(s, step, "a step of the sheet, out of reach while " + open); break;
    case SheetStepKind::File: not_played(s, step, "no file dialog is open (" + open + ")"); break;
    case SheetStepKind::Menu: not_played(s, step, "no popup menu is open"); break;
    case SheetStepKind::Show: {
        SheetEvent e;
        e.kind = SheetEvent::Listing;
        e.templateId = modal_template(s, dialog);
        e.title = window_text(dialog);
        e.controls = HarnessListControls(dialog);
        s.record->events.push_back(e);
        break;
    }
    case SheetStepKind::Ok:
    case SheetStepKind::Cancel:
    case SheetStepKind::Help:
    case SheetStepKind::Press: {
        const int id = step.kind == SheetStepKind::Ok       ? IDOK
                       : step.kind == SheetStepKind::Cancel ? IDCANCEL
                       : step.kind == SheetStepKind::Help   ? IDHELP
                                                            : step.value;
        HWND target = PlatUserFindControl(dialog, id);
        if (target == nullptr && step.kind == SheetStepKind::Cancel)
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);  // the caption's close box
        else if (target == nullptr && step.kind == SheetStepKind::Help)
            not_played(s, step, open + " and has no Help button");
        else if (target == nullptr) not_played(s, step, "no such window on the dialog");
        else if (!IsWindowVisible(target) || !IsWindowEnabled(target)) not_played(s, step, "hidden or disabled");
        else PlatUserClickWindow(target, PLAT_MOUSE_LEFT, 1, 0);
        break;
    }
    default: play_on_control(s, sheet, dialog, step); break;
    }
    collect(s);
    return TRUE;
}

void watch_modal_dialog(Session& s, DWORD templateId) {
    PlatUserOnDialogShown(templateId, modal_dialog_step, &s);
    s.dialogs.push_back(templateId);
}

// The window a press step clicks: the control of the current page, else
// the frame's own child (OK, Cancel, Apply, Help, or a button a page added).
HWND press_target(HWND sheet, int id) {
    HWND page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    if (page != nullptr)
        for (HWND h = GetWindow(page, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT))
            if (GetDlgCtrlID(h) == id) return h;
    for (HWND h = GetWindow(sheet, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT))
        if (h != page && GetDlgCtrlID(h) == id) return h;
    return nullptr;
}

void play(Session& s, HWND sheet, const SheetStep& step) {
    record_step(s, step, current_page(sheet));
    switch (step.kind) {
    case SheetStepKind::Apply: SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_APPLYNOW, 0); break;
    case SheetStepKind::Ok: SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0); break;
    case SheetStepKind::Cancel: SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0); break;
    case SheetStepKind::Page:
        if (!PlatUserShowPage(static_cast<DWORD>(step.value))) not_played(s, step, "the sheet has no such page");
        break;
    case SheetStepKind::Show: {
        HWND page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        SheetEvent e;
        e.kind = SheetEvent::Listing;
        if (page != nullptr) {
            PLAT_SHEET_PAGE p{};
            for (DWORD i = 0; PlatUserGetSheetPage(sheet, i, &p); ++i)
                if (p.page == page) {
                    e.templateId = p.templateId;
                    e.title = p.title;
                }
            e.controls = HarnessListControls(page);
        }
        s.record->events.push_back(e);
        break;
    }
    case SheetStepKind::Press:
    case SheetStepKind::Help: {
        const int id = step.kind == SheetStepKind::Help ? IDHELP : step.value;
        HWND target = press_target(sheet, id);
        if (target == nullptr) not_played(s, step, "no such window on the page or the frame");
        else if (!IsWindowVisible(target) || !IsWindowEnabled(target)) not_played(s, step, "hidden or disabled");
        else PlatUserClickWindow(target, PLAT_MOUSE_LEFT, 1, 0);
        break;
    }
    case SheetStepKind::Answer: PlatQueueMessageBoxAnswer(step.value); break;
    case SheetStepKind::Pick:
    case SheetStepKind::Click:
    case SheetStepKind::Type:
    case SheetStepKind::Clear:
    case SheetStepKind::Focus:
    case SheetStepKind::Scroll:
    case SheetStepKind::Key:
    case SheetStepKind::Paste:
    case SheetStepKind::Hover:
    case SheetStepKind::RightClick:
    case SheetStepKind::ClickAt: play_on_control(s, sheet, current_page(sheet), step); break;
    case SheetStepKind::Snap: snap(s, sheet, step); break;
    case SheetStepKind::Wait: PlatUserAdvanceTime(static_cast<DWORD>(step.position)); break;
    case SheetStepKind::File: not_played(s, step, "no file dialog is open"); break;
    case SheetStepKind::Dialog: watch_modal_dialog(s, static_cast<DWORD>(step.value)); break;
    case SheetStepKind::Menu: not_played(s, step, "no popup menu is open"); break;
    }
}

// ---- file dialogs
//
// The interface library's file dialogs (their templates): a press that
// opens one waits in the dialog's own loop, so the session's file, snap
// and answer steps that follow play there; any other step is refused.

const DWORD kFileDialogTemplates[] = {4001, 4002, 4003, 4007, 4008, 4009, 4015};

BOOL file_dialog_step(HWND dialog, UINT, void* context) {
    Session& s = *static_cast<Session*>(context);
    collect(s);
    if (s.stopped || s.next >= s.steps->size()) return FALSE;
    const SheetStep& step = (*s.steps)[s.next++];
    SheetEvent played;
    played.kind = SheetEvent::Step;
    played.text = step.text;
    s.record->events.push_back(played);
    if (step.kind != SheetStepKind::File && step.kind != SheetStepKind::Answer && step.kind != SheetStepKind::Snap) {
        not_played(s, step, "a file dialog is open, which takes only file, snap and answer steps");
        collect(s);
        return TRUE;
    }
    DWORD templateId = 0;
    for (DWORD id : kFileDialogTemplates)
        if (PlatUserFindDialog(id) == dialog) templateId = id;
    if (step.kind == SheetStepKind::Answer) {
        PlatQueueMessageBoxAnswer(step.value);
        return TRUE;
    }
    if (step.kind == SheetStepKind::Snap) {
        snap_window(s, PlatUserGetSheet(), dialog, templateId, window_text(dialog), step);
        collect(s);
        return TRUE;
    }
    SheetEvent answered;
    answered.kind = SheetEvent::File;
    answered.templateId = templateId;
    if (step.arg == "cancel") {
        s.record->events.push_back(answered);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    } else {
        answered.text = step.arg;
        s.record->events.push_back(answered);
        SetDlgItemTextW(dialog, 1152, widen(step.arg).c_str());
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    }
    collect(s);
    return TRUE;
}

void watch_file_dialogs(Session* s) {
    for (DWORD id : kFileDialogTemplates) PlatUserOnDialogShown(id, s != nullptr ? file_dialog_step : nullptr, s);
}

// ---- popup menus
//
// A step that shows a popup menu (a right click) is answered by the menu
// step that follows it; without one the menu is dismissed.

void menu_step(HMENU, HWND, void* context) {
    Session& s = *static_cast<Session*>(context);
    collect(s);
    if (s.stopped || s.next >= s.steps->size()) return;
    const SheetStep& step = (*s.steps)[s.next];
    if (step.kind != SheetStepKind::Menu) return;
    ++s.next;
    SheetEvent played;
    played.kind = SheetEvent::Step;
    played.text = step.text;
    s.record->events.push_back(played);
    PlatUserQueueMenuCommand(static_cast<UINT>(step.value));
}

void watch_modal_dialogs(Session* s) {
    for (DWORD id : kModalDialogTemplates)
        PlatUserOnDialogShown(id, s != nullptr ? modal_dialog_step : nullptr, s);
}

BOOL idle_step(HWND sheet, UINT, void* context) {
    Session& s = *static_cast<Session*>(context);
    if (!s.pagesTaken) {
        s.pagesTaken = true;
        PLAT_SHEET_PAGE p{};
        for (DWORD i = 0; PlatUserGetSheetPage(sheet, i, &p); ++i) s.record->pages.push_back(p);
    }
    collect(s);
    if (s.stopped || s.next >= s.steps->size()) return FALSE;
    play(s, sheet, (*s.steps)[s.next++]);
    collect(s);
    return TRUE;
}

Bytes printer_devmode(HANDLE printer, LPWSTR name) {
    const LONG size = DocumentPropertiesW(nullptr, printer, name, nullptr, nullptr, 0);
    Bytes dm(static_cast<size_t>(size > 0 ? size : 0), 0);
    if (size <= 0 ||
        DocumentPropertiesW(nullptr, printer, name, reinterpret_cast<DEVMODEW*>(dm.data()), nullptr, DM_OUT_BUFFER) !=
            IDOK)
        dm.clear();
    return dm;
}

}  // namespace

std::vector<BYTE> HarnessUserDefaultDevmode(HANDLE printer) {
    DWORD needed = 0;
    GetPrinterW(printer, 9, nullptr, 0, &needed);
    if (needed < sizeof(PRINTER_INFO_9W)) return {};
    Bytes record(needed, 0);
    if (!GetPrinterW(printer, 9, record.data(), needed, &needed)) return {};
    DEVMODEW* dm = nullptr;
    std::memcpy(&dm, record.data() + offsetof(PRINTER_INFO_9W, pDevMode), sizeof dm);
    if (dm == nullptr) return {};
    // The spooler's record holds the device mode it points to; one that
    // claims to reach past the record is not taken.
    const auto* bytes = reinterpret_cast<const BYTE*>(dm);
    const BYTE* end = record.data() + record.size();
    if (bytes < record.data() || bytes >= end || static_cast<size_t>(end - bytes) < sizeof(DEVMODEW)) return {};
    if (static_cast<size_t>(end - bytes) < static_cast<size_t>(dm->dmSize) + dm->dmDriverExtra) return {};
    return Bytes(bytes, bytes + dm->dmSize + dm->dmDriverExtra);
}

namespace {

bool document_sheet(HANDLE printer, LPWSTR name, SheetRecord* r, std::string* error, bool userDefaults) {
    // The printers folder opens the printing preferences on what the user
    // kept last time, when there is such a device mode.
    Bytes in = userDefaults ? HarnessUserDefaultDevmode(printer) : Bytes{};
    if (in.empty()) in = r->before;
    Bytes out(r->before.size(), 0);
    r->answer = DocumentPropertiesW(nullptr, printer, name, reinterpret_cast<DEVMODEW*>(out.data()),
                                    reinterpret_cast<DEVMODEW*>(in.data()),
                                    DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER | (userDefaults ? DM_USER_DEFAULT : 0));
    if (r->answer == IDOK) r->after = out;
    // The printing preferences confirmed: the printers folder keeps them as
    // the user's default device mode of the printer (what a program that
    // gives CreateDC no device mode prints with).
    if (r->answer == IDOK && userDefaults) {
        PRINTER_INFO_9W info{reinterpret_cast<DEVMODEW*>(out.data())};
        if (!SetPrinterW(printer, 9, reinterpret_cast<LPBYTE>(&info), 0)) {
            *error = "SetPrinterW(9) did not keep the printing preferences";
            return false;
        }
    }
    if (r->answer != IDOK && r->answer != IDCANCEL) *error = "DocumentPropertiesW failed";
    return r->answer == IDOK || r->answer == IDCANCEL;
}

bool device_sheet(HANDLE printer, LPWSTR name, SheetRecord* r, std::string* error, bool noPermission) {
    HMODULE ui = LoadLibraryW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\qumaui.dll");
    HMODULE host = LoadLibraryW(u"compstui.dll");
    auto callback = ui != nullptr ? reinterpret_cast<PFNPROPSHEETUI>(
                                        reinterpret_cast<void*>(GetProcAddress(ui, "DrvDevicePropertySheets")))
                                  : nullptr;
    auto entry = host != nullptr ? reinterpret_cast<PFN_CommonPropertySheetUIW>(
                                       reinterpret_cast<void*>(GetProcAddress(host, "CommonPropertySheetUIW")))
                                 : nullptr;
    bool ok = false;
    if (callback == nullptr || entry == nullptr) {
        *error = "the interface library or the sheet host is missing";
    } else {
        DEVICEPROPERTYHEADER header{};
        header.cbSize = sizeof header;
        header.Flags = noPermission ? DPS_NOPERMISSION : 0;
        header.hPrinter = printer;
        header.pszPrinterName = name;
        r->answer = entry(nullptr, callback, reinterpret_cast<LPARAM>(&header), &r->result);
        r->after = printer_devmode(printer, name);
        ok = r->answer >= 0;
        if (!ok) *error = "the sheet host failed";
    }
    if (host != nullptr) FreeLibrary(host);
    if (ui != nullptr) FreeLibrary(ui);
    return ok;
}

}  // namespace

bool HarnessParseSheetScript(const std::string& text, bool lines, std::vector<SheetStep>* out, std::string* error) {
    std::vector<SheetStep> steps;
    std::istringstream in(text);
    std::string piece;
    unsigned line = 0;
    while (std::getline(in, piece, lines ? '\n' : ',')) {
        ++line;
        const std::string step = trim(piece);
        if (lines && (step.empty() || step[0] == '#')) continue;
        SheetStep parsed;
        std::string why;
        if (!parse_step(step, &parsed, &why)) {
            *error = lines ? "line " + std::to_string(line) + ": " + why : why;
            if (step.empty()) *error = "an empty step";
            return false;
        }
        steps.push_back(parsed);
    }
    if (!lines && !text.empty() && text.back() == ',') {
        *error = "an empty step";
        return false;
    }
    if (steps.empty()) {
        *error = "no step";
        return false;
    }
    *out = steps;
    return true;
}

std::vector<SheetControl> HarnessListControls(HWND page) {
    std::vector<SheetControl> controls;
    for (HWND h = GetWindow(page, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT))
        controls.push_back(describe(h));
    return controls;
}

bool HarnessRunSheet(HANDLE printer, const WCHAR* printerName, bool device, const std::vector<SheetStep>& steps,
                     SheetRecord* out, std::string* error, const SheetOptions& options) {
    *out = SheetRecord{};
    LPWSTR name = const_cast<LPWSTR>(printerName);
    out->before = printer_devmode(printer, name);
    if (out->before.empty()) {
        *error = "DocumentPropertiesW gave no device mode";
        return false;
    }
    Session s;
    s.steps = &steps;
    s.record = out;
    s.options = &options;
    s.boxes = PlatGetMessageBoxCount();
    s.helps = PlatGetHelpCallCount();
    s.shown = PlatUserGetPageShownCount();
    s.waits = PlatUserGetInputWaitCount();
    const DWORD hostCalls = PlatGetSheetHostCallCount();
    PlatSetMessageBoxPolicy(PLAT_MSGBOX_CLOSE, 0);
    PlatUserOnDialogShown(PLAT_SHEET_TEMPLATE, idle_step, &s);
    watch_file_dialogs(&s);
    watch_modal_dialogs(&s);
    PlatUserOnMenuTracked(menu_step, &s);
    // Answers at the head of the script answer the boxes the sheet shows
    // while it opens, before its loop first runs idle.
    for (; s.next < steps.size() && steps[s.next].kind == SheetStepKind::Answer; ++s.next) {
        record_step(s, steps[s.next], nullptr);
        PlatQueueMessageBoxAnswer(steps[s.next].value);
    }
    const bool ran = device ? device_sheet(printer, name, out, error, options.noPermission)
                                : document_sheet(printer, name, out, error, options.userDefaults);
    if (ran && !s.stopped && s.next < steps.size()) {
        // The sheet closed (its OK, Cancel or Esc) before the script ended:
        // the first step left is named, as a step that was not played.
        SheetEvent e;
        e.kind = SheetEvent::Refused;
        e.text = "\"" + steps[s.next].text + "\": the sheet had closed before it";
        out->events.push_back(e);
        out->refused = e.text;
    }
    PlatUserOnMenuTracked(nullptr, nullptr);
    watch_modal_dialogs(nullptr);
    watch_file_dialogs(nullptr);
    for (DWORD id : s.dialogs) PlatUserOnDialogShown(id, nullptr, nullptr);
    PlatUserOnDialogShown(PLAT_SHEET_TEMPLATE, nullptr, nullptr);
    PlatSetMessageBoxPolicy(PLAT_MSGBOX_FIRST_BUTTON, 0);
    collect(s);
    PLAT_SHEET_HOST_CALL call{};
    for (DWORD i = hostCalls; PlatGetSheetHostCall(i, &call); ++i) out->hostCalls.push_back(call);
    return ran;
}
