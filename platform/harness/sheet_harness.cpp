// The sheet harness (sheet_harness.h): the script parser, the steps played
// as the sheet's idle script, and the session record. Reads only the
// window system's records; the session writes what the interface library
// writes (the printer's settings, its device mode).

#include "sheet_harness.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

#include "compstui.h"
#include "stringapiset.h"
#include "wcrt.h"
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

struct StepName {
    const char* name;
    SheetStepKind kind;
    bool takesValue;
};
const StepName kSteps[] = {
    {"apply", SheetStepKind::Apply, false}, {"ok", SheetStepKind::Ok, false},
    {"cancel", SheetStepKind::Cancel, false}, {"page", SheetStepKind::Page, true},
    {"show", SheetStepKind::Show, false}, {"press", SheetStepKind::Press, true},
    {"help", SheetStepKind::Help, false}, {"answer", SheetStepKind::Answer, true},
};

std::string trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// step := NAME | NAME VALUE
bool parse_step(const std::string& text, SheetStep* out, std::string* why) {
    std::istringstream in(text);
    std::string name, value, extra;
    in >> name >> value >> extra;
    for (const StepName& s : kSteps) {
        if (name != s.name) continue;
        out->kind = s.kind;
        out->text = text;
        if (!s.takesValue) {
            if (!value.empty()) *why = "\"" + name + "\" takes no value";
            return value.empty();
        }
        if (value.empty() || !extra.empty()) {
            *why = "\"" + name + "\" takes one value";
            return false;
        }
        if (s.kind == SheetStepKind::Answer) {
            for (const AnswerName& a : kAnswers)
                if (value == a.name) {
                    out->value = a.answer;
                    return true;
                }
            if (parse_id(value, &out->value)) return true;
            *why = "unknown answer \"" + value + "\" (ok, cancel, yes, no, retry, abort, ignore or a number)";
            return false;
        }
        if (parse_id(value, &out->value)) return true;
        *why = "\"" + value + "\" is not an id (a number of 1 to 65535)";
        return false;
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

SheetControl describe(HWND h) {
    SheetControl c;
    c.id = GetDlgCtrlID(h);
    c.className = class_name(h);
    c.visible = IsWindowVisible(h) != FALSE;
    c.enabled = IsWindowEnabled(h) != FALSE;
    c.text = window_text(h);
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
    }
    return c;
}

struct Session {
    const std::vector<SheetStep>* steps = nullptr;
    SheetRecord* record = nullptr;
    DWORD boxes = 0, helps = 0, shown = 0, waits = 0;
    bool pagesTaken = false;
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

void skipped(Session& s, const SheetStep& step, const std::string& why) {
    SheetEvent e;
    e.kind = SheetEvent::Skipped;
    e.text = step.text + ": " + why;
    s.record->events.push_back(e);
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
    SheetEvent played;
    played.kind = SheetEvent::Step;
    played.text = step.text;
    s.record->events.push_back(played);
    switch (step.kind) {
    case SheetStepKind::Apply: SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_APPLYNOW, 0); break;
    case SheetStepKind::Ok: SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0); break;
    case SheetStepKind::Cancel: SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0); break;
    case SheetStepKind::Page:
        if (!PlatUserShowPage(static_cast<DWORD>(step.value))) skipped(s, step, "the sheet has no such page");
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
        if (target == nullptr) skipped(s, step, "no such window on the page or the frame");
        else if (!IsWindowVisible(target) || !IsWindowEnabled(target)) skipped(s, step, "hidden or disabled");
        else PlatUserClickWindow(target, PLAT_MOUSE_LEFT, 1, 0);
        break;
    }
    case SheetStepKind::Answer: PlatQueueMessageBoxAnswer(step.value); break;
    }
}

BOOL idle_step(HWND sheet, UINT step, void* context) {
    Session& s = *static_cast<Session*>(context);
    if (!s.pagesTaken) {
        s.pagesTaken = true;
        PLAT_SHEET_PAGE p{};
        for (DWORD i = 0; PlatUserGetSheetPage(sheet, i, &p); ++i) s.record->pages.push_back(p);
    }
    collect(s);
    if (step >= s.steps->size()) return FALSE;
    play(s, sheet, (*s.steps)[step]);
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

bool document_sheet(HANDLE printer, LPWSTR name, SheetRecord* r, std::string* error) {
    Bytes in = r->before;
    Bytes out(r->before.size(), 0);
    r->answer = DocumentPropertiesW(nullptr, printer, name, reinterpret_cast<DEVMODEW*>(out.data()),
                                    reinterpret_cast<DEVMODEW*>(in.data()),
                                    DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER);
    if (r->answer == IDOK) r->after = out;
    if (r->answer != IDOK && r->answer != IDCANCEL) *error = "DocumentPropertiesW failed";
    return r->answer == IDOK || r->answer == IDCANCEL;
}

bool device_sheet(HANDLE printer, LPWSTR name, SheetRecord* r, std::string* error) {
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
                     SheetRecord* out, std::string* error) {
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
    s.boxes = PlatGetMessageBoxCount();
    s.helps = PlatGetHelpCallCount();
    s.shown = PlatUserGetPageShownCount();
    s.waits = PlatUserGetInputWaitCount();
    const DWORD hostCalls = PlatGetSheetHostCallCount();
    PlatSetMessageBoxPolicy(PLAT_MSGBOX_CLOSE, 0);
    PlatUserOnDialogShown(PLAT_SHEET_TEMPLATE, idle_step, &s);
    const bool ran = device ? device_sheet(printer, name, out, error) : document_sheet(printer, name, out, error);
    PlatUserOnDialogShown(PLAT_SHEET_TEMPLATE, nullptr, nullptr);
    PlatSetMessageBoxPolicy(PLAT_MSGBOX_FIRST_BUTTON, 0);
    collect(s);
    PLAT_SHEET_HOST_CALL call{};
    for (DWORD i = hostCalls; PlatGetSheetHostCall(i, &call); ++i) out->hostCalls.push_back(call);
    return ran;
}
