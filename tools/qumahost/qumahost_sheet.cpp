// qumahost sheet: a property-sheet session played as an application with a
// window and a user would run it, headless, through the sheet harness. The
// document sheet comes through DocumentPropertiesW with DM_IN_PROMPT, the
// device sheet through the library's DrvDevicePropertySheets and the
// property sheet host. SCRIPT (a comma list, or @FILE with a step a line)
// plays as the user; its ids are checked against the sample model's dialog
// table before anything runs, and a step that cannot be played as written
// (an entry not in the list, a control of the wrong class, a window missing
// or disabled, a step the open dialog cannot take, a step left after the
// sheet closed) cancels the sheet; both exit 2 naming the step. Shows the
// sheet's pages, the pages shown, each show step's controls (and the one
// with the keyboard focus), each message box and its answer, help calls, the
// snapshots, each hover step's tooltip, the host's calls, the result and
// the device mode the sheet left.
//
// Writes only under ROOT (the printer's settings and data) and, with
// --snap DIR, the snapshots' PNG files in DIR.

#include "qumahost_sheet.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "compstui.h"
#include "option/opt_model_tables.h"
#include "option/option.h"
#include "plat_test.h"
#include "plat_user_test.h"
#include "qumahost_devmode.h"
#include "qumahost_root.h"
#include "sample_install.h"
#include "sheet_harness.h"
#include "windows.h"

namespace {

// The frame's own buttons a press step may name: OK, Cancel, Help, Apply,
// and the two a page adds to the frame (its own OK and the clone).
const int kFrameButtons[] = {IDOK, IDCANCEL, IDHELP, 0x3021, 11111, 22222};

uint16_t sheet_flag(bool device) { return device ? 0x0002 : 0x0001; }  // the dialog table's device / document page

// A page step may also name a page of the nested sheet a press opens (the
// user quality pages, flag 0x0020); the innermost sheet shown takes it.
bool is_page_of(const DialogRecord* d, bool device) {
    return d != nullptr && (d->flags & (sheet_flag(device) | 0x0020)) != 0;
}

// The sheet's first page in the dialog table's order: the page shown
// before any page step.
const DialogRecord* first_page(bool device) {
    for (uint16_t i = 0; i < g_dialogTable.count; ++i)
        if (g_dialogTable.rows[i].flags & sheet_flag(device)) return &g_dialogTable.rows[i];
    return nullptr;
}

bool is_frame_button(int id) {
    for (int b : kFrameButtons)
        if (b == id) return true;
    return false;
}

// The steps that name a control of the page the script is on.
bool on_control(SheetStepKind kind) {
    switch (kind) {
    case SheetStepKind::Press:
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
    case SheetStepKind::ClickAt: return true;
    default: return false;
    }
}

// The modal dialogs whose controls the steps after the press that opens
// them act on (the harness plays them there).
const uint16_t kModalDialogs[] = {1007, 1020, 1032};

bool in_modal_dialog(int id) {
    for (uint16_t dialog : kModalDialogs)
        if (OptFindControl(nullptr, OptFindDialog(nullptr, dialog), static_cast<uint16_t>(id)) != nullptr) return true;
    return false;
}

// A dialog's own buttons (IDOK to IDHELP): in a modal dialog a press may
// name them as well as the dialog's controls; those that close the dialog.
bool is_dialog_button(int id) { return id >= IDOK && id <= IDHELP; }
bool closes_dialog(int id) { return id == IDOK || id == IDCANCEL || id == IDYES || id == IDNO || id == IDCLOSE; }

// The pages a page step may name only inside the nested sheet a press opens.
bool is_nested_only(const DialogRecord* d, bool device) { return (d->flags & sheet_flag(device)) == 0; }

// Checks each step's id against the dialog table: a page step names a page
// of this sheet or of a nested sheet, a press step a frame button or a
// control of the page the script is on by then, the other control steps a
// control of that page (or of a modal dialog the steps may play in); a snap
// step needs a snapshot folder. After a dialog step (a dialog of the table)
// and the step on a control that opens it (a press, pick or click), or the
// apply or ok of the sheet when a page asks through it while applying, the
// control steps name controls of that dialog, and a press also its own
// buttons (IDOK to IDHELP), until its ok or cancel or a press of a button
// that closes it; after a key Enter or Esc there the next control step
// tells whether it closed (an alert may keep it open). A key or focus step
// may name any window (the session refuses one that is not there). A
// dialog step there watches a
// dialog opened from that dialog in turn. The ok or cancel of a nested sheet's page takes the
// script back to the page under it. false with *error naming the step.
bool check_ids(const std::vector<SheetStep>& steps, bool device, bool snapFolder, std::string* error) {
    const DialogRecord* page = first_page(device);
    const DialogRecord* underNested = nullptr;  // the sheet's page under a nested sheet's page
    const DialogRecord* watched = nullptr;      // the dialog a dialog step named, until a press opens it
    std::vector<const DialogRecord*> open;      // the modal dialogs open, the innermost last
    // After Enter or Esc in a dialog: whether it closed shows by the next
    // control step (a control of the dialog under it: it did; an alert may
    // keep it open).
    bool mayHaveClosed = false;
    auto enter_watched = [&] {
        open.push_back(watched);
        watched = nullptr;
    };
    for (const SheetStep& s : steps) {
        if (mayHaveClosed && !open.empty()) {
            if (s.kind == SheetStepKind::Page || s.kind == SheetStepKind::Apply) {
                open.pop_back();  // a step of the sheet: the dialog closed
                mayHaveClosed = false;
            } else if (on_control(s.kind)) {
                const DialogRecord* under = open.size() > 1 ? open[open.size() - 2] : page;
                if (OptFindControl(nullptr, open.back(), static_cast<uint16_t>(s.value)) == nullptr &&
                    under != nullptr && OptFindControl(nullptr, under, static_cast<uint16_t>(s.value)) != nullptr)
                    open.pop_back();
                mayHaveClosed = false;
            } else if (s.kind == SheetStepKind::Ok || s.kind == SheetStepKind::Cancel ||
                       s.kind == SheetStepKind::Dialog) {
                mayHaveClosed = false;
            }
        }
        const DialogRecord* top = open.empty() ? page : open.back();
        if (s.kind == SheetStepKind::Dialog) {
            watched = OptFindDialog(nullptr, static_cast<uint16_t>(s.value));
            if (watched == nullptr) {
                *error = "\"" + s.text + "\": " + std::to_string(s.value) + " is not a dialog of the model";
                return false;
            }
            continue;
        }
        if (!open.empty() && (s.kind == SheetStepKind::Ok || s.kind == SheetStepKind::Cancel)) {
            open.pop_back();
            // The dialog's OK asks through the watched dialog (a confirmation).
            if (watched != nullptr && s.kind == SheetStepKind::Ok) enter_watched();
            continue;
        }
        if (watched != nullptr && open.empty() && (s.kind == SheetStepKind::Apply || s.kind == SheetStepKind::Ok)) {
            enter_watched();  // the page asks through the dialog while the sheet applies
            continue;
        }
        if (underNested != nullptr && (s.kind == SheetStepKind::Ok || s.kind == SheetStepKind::Cancel)) {
            page = underNested;  // the nested sheet closes
            underNested = nullptr;
            continue;
        }
        if (s.kind == SheetStepKind::Page) {
            const DialogRecord* d = OptFindDialog(nullptr, static_cast<uint16_t>(s.value));
            if (!is_page_of(d, device)) {
                *error = "\"" + s.text + "\": " + std::to_string(s.value) + " is not a page of the " +
                         (device ? "device" : "document") + " sheet or of a nested sheet";
                return false;
            }
            if (underNested == nullptr && page != nullptr && is_nested_only(d, device) &&
                !is_nested_only(page, device))
                underNested = page;
            page = d;
        } else if (s.kind == SheetStepKind::Snap && !snapFolder) {
            *error = "\"" + s.text + "\" needs a snapshot folder (--snap DIR)";
            return false;
        } else if (s.kind == SheetStepKind::Press && !open.empty() && is_dialog_button(s.value)) {
            if (closes_dialog(s.value)) open.pop_back();
        } else if (on_control(s.kind) && (s.kind != SheetStepKind::Press || !open.empty() || !is_frame_button(s.value))) {
            // The keyboard reaches every window of a dialog, those the
            // table does not list too (its own buttons, labels, a dialog
            // of the module's own): the session refuses a window that is
            // not there.
            const bool anyWindow = s.kind == SheetStepKind::Key || s.kind == SheetStepKind::Focus;
            if (!anyWindow && (top == nullptr || OptFindControl(nullptr, top, static_cast<uint16_t>(s.value)) == nullptr) &&
                !in_modal_dialog(s.value)) {
                *error = "\"" + s.text + "\": " + std::to_string(s.value) + " is not a control of " +
                         (open.empty() ? "page " : "dialog ") + std::to_string(top != nullptr ? top->templateId : 0);
                if (s.kind == SheetStepKind::Press && is_dialog_button(s.value))
                    *error += " (a dialog's own button needs a dialog step before the press that opens the dialog)";
                return false;
            }
            // In a dialog Enter presses its default button and Esc its
            // Cancel: the dialog may close (its OK may ask through the
            // watched one, or an alert keep it open).
            if (s.kind == SheetStepKind::Key && !open.empty() && (s.index == VK_RETURN || s.index == VK_ESCAPE)) {
                if (watched != nullptr && s.index == VK_RETURN) {
                    open.pop_back();
                    enter_watched();
                } else {
                    mayHaveClosed = true;
                }
            } else if (watched != nullptr) {
                enter_watched();  // a press, a pick or a click may open it
            }
        }
    }
    return true;
}

bool read_script(const char* arg, std::vector<SheetStep>* steps, std::string* error) {
    if (arg[0] != '@') return HarnessParseSheetScript(arg, false, steps, error);
    std::ifstream in(arg + 1, std::ios::binary);
    if (!in) {
        *error = std::string("cannot read the script file ") + (arg + 1);
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return HarnessParseSheetScript(text.str(), true, steps, error);
}

std::string narrow(const std::u16string& s) { return SampleNarrow(s.c_str()); }

const char* answer_name(int a) {
    switch (a) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "Abort";
    case IDRETRY: return "Retry";
    case IDIGNORE: return "Ignore";
    case IDYES: return "Yes";
    case IDNO: return "No";
    default: return "?";
    }
}

const char* function_name(UINT f) {
    switch (f) {
    case CPSFUNC_ADD_HPROPSHEETPAGE: return "ADD_HPROPSHEETPAGE";
    case CPSFUNC_ADD_PROPSHEETPAGEW: return "ADD_PROPSHEETPAGEW";
    case CPSFUNC_SET_RESULT: return "SET_RESULT";
    default: return "other";
    }
}

// A text with line breaks (a multi-line edit's) goes on, one line each,
// under its first line.
std::string shown_text(const std::u16string& text) {
    std::string out = narrow(text);
    for (size_t at = out.find("\r\n"); at != std::string::npos; at = out.find("\r\n", at))
        out.replace(at, 2, "\n          ");
    return out;
}

void show_control(const SheetControl& c) {
    std::printf("    %5d %-10s %s %s \"%s\"", c.id, narrow(c.className).c_str(), c.visible ? "shown " : "hidden",
                c.enabled ? "enabled " : "disabled", shown_text(c.text).c_str());
    if (!c.items.empty()) {
        std::printf(" items [");
        for (size_t i = 0; i < c.items.size(); ++i) std::printf("%s\"%s\"", i ? ", " : "", narrow(c.items[i]).c_str());
        std::printf("]");
    }
    if (c.selection >= 0 || !c.items.empty()) std::printf(" selection %d", c.selection);
    std::printf("\n");
}

void show_record(const SheetRecord& r) {
    std::printf("pages:");
    for (const PLAT_SHEET_PAGE& p : r.pages) std::printf(" %lu \"%s\"", static_cast<unsigned long>(p.templateId),
                                                          SampleNarrow(p.title).c_str());
    std::printf(r.pages.empty() ? " none\n" : "\n");
    for (const SheetEvent& e : r.events) {
        switch (e.kind) {
        case SheetEvent::Step: std::printf("  script: %s\n", e.text.c_str()); break;
        case SheetEvent::Page:
            std::printf("  page shown: %lu \"%s\"\n", static_cast<unsigned long>(e.templateId), narrow(e.title).c_str());
            break;
        case SheetEvent::Listing:
            if (e.templateId == 0 && e.controls.empty()) {
                std::printf("  no page is shown\n");
                break;
            }
            std::printf("  page %lu \"%s\": %zu controls\n", static_cast<unsigned long>(e.templateId),
                        narrow(e.title).c_str(), e.controls.size());
            for (const SheetControl& c : e.controls) show_control(c);
            for (const SheetControl& c : e.controls)
                if (c.focused) std::printf("    keyboard focus: %d\n", c.id);
            break;
        case SheetEvent::Box:
            std::printf("  message box \"%s\" (caption \"%s\", style 0x%X): %s%s\n", narrow(e.boxText).c_str(),
                        narrow(e.boxCaption).c_str(), e.style, answer_name(e.answer),
                        e.scripted ? "" : " (not scripted: the box waited for input and was closed)");
            break;
        case SheetEvent::Help:
            std::printf("  help: \"%s\" command %u data %llu\n", SampleNarrow(e.help.file).c_str(), e.help.command,
                        static_cast<unsigned long long>(e.help.data));
            break;
        case SheetEvent::Wait: std::printf("  %s: it waited for input and was cancelled\n", e.text.c_str()); break;
        case SheetEvent::Refused:
            std::printf("  refused: %s%s\n", e.text.c_str(), e.cancelled ? "; the sheet was cancelled" : "");
            break;
        case SheetEvent::Snapshot:
            std::printf("  snapshot of %lu \"%s\": %s (%d x %d)\n", static_cast<unsigned long>(e.templateId),
                        narrow(e.title).c_str(), e.text.c_str(), e.width, e.height);
            break;
        case SheetEvent::Tooltip:
            std::printf("  tooltip %d: %s\n", e.answer, e.boxText.empty() ? "none" : narrow(e.boxText).c_str());
            break;
        case SheetEvent::File:
            if (e.text.empty())
                std::printf("  file dialog %lu: cancelled\n", static_cast<unsigned long>(e.templateId));
            else
                std::printf("  file dialog %lu: \"%s\" typed, OK\n", static_cast<unsigned long>(e.templateId),
                            e.text.c_str());
            break;
        }
    }
    for (const PLAT_SHEET_HOST_CALL& call : r.hostCalls)
        std::printf("  host call: %s (%lld, %lld)\n", function_name(call.function),
                    static_cast<long long>(call.lParam1), static_cast<long long>(call.lParam2));
}

}  // namespace

int HostSheet(int argc, char** argv) {
    if (argc < 4) return 2;
    bool device = false;
    SheetOptions options;
    const char* script = nullptr;
    for (int at = 3; at < argc; ++at) {
        if (std::strcmp(argv[at], "--doc") == 0 || std::strcmp(argv[at], "--device") == 0 ||
            std::strcmp(argv[at], "--prefs") == 0) {
            device = std::strcmp(argv[at], "--device") == 0;
            options.userDefaults = std::strcmp(argv[at], "--prefs") == 0;
        } else if (std::strcmp(argv[at], "--snap") == 0) {
            if (at + 1 >= argc || argv[at + 1][0] == 0) {
                std::fprintf(stderr, "qumahost: --snap needs a folder\n");
                return 2;
            }
            options.snapDir = argv[++at];
        } else if (std::strncmp(argv[at], "--", 2) == 0) {
            std::fprintf(stderr, "qumahost: sheet: unknown option \"%s\"\n", argv[at]);
            return 2;
        } else if (script == nullptr) {
            script = argv[at];
        } else {
            std::fprintf(stderr, "qumahost: unexpected argument \"%s\"\n", argv[at]);
            return 2;
        }
    }
    if (script == nullptr) {
        std::fprintf(stderr, "qumahost: sheet: no script\n");
        return 2;
    }
    std::vector<SheetStep> steps;
    std::string error;
    if (!read_script(script, &steps, &error) || !check_ids(steps, device, !options.snapDir.empty(), &error)) {
        std::fprintf(stderr, "qumahost: bad sheet script: %s\n", error.c_str());
        return 2;
    }
    if (!options.snapDir.empty()) {
        std::error_code made;
        std::filesystem::create_directories(options.snapDir, made);
        if (made || !std::filesystem::is_directory(options.snapDir)) {
            std::fprintf(stderr, "qumahost: cannot make the snapshot folder %s\n", options.snapDir.c_str());
            return 1;
        }
    }
    if (!HostOpenRoot(argv[2])) return 1;
    // The access the printers folder asks for each sheet: the device sheet
    // administers the printer, or shows it read-only to a user who may not;
    // the document sheet and the preferences only use it.
    HANDLE printer = nullptr;
    const ACCESS_MASK access = device ? PRINTER_ALL_ACCESS : PRINTER_ACCESS_USE;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    bool opened = OpenPrinterW(const_cast<LPWSTR>(kSamplePrinterName), &printer, &defaults) != FALSE;
    if (!opened && device && GetLastError() == ERROR_ACCESS_DENIED) {
        defaults.DesiredAccess = PRINTER_READ;
        opened = OpenPrinterW(const_cast<LPWSTR>(kSamplePrinterName), &printer, &defaults) != FALSE;
        options.noPermission = opened;
    }
    if (!opened) {
        std::fprintf(stderr, "qumahost: printer \"%s\" is not installed (error %u)\n",
                     SampleNarrow(kSamplePrinterName).c_str(), GetLastError());
        return 1;
    }
    std::printf(device ? "DrvDevicePropertySheets through the sheet host: the device sheet\n"
                : options.userDefaults
                    ? "DocumentPropertiesW(DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER | DM_USER_DEFAULT): the document "
                      "sheet as the printing preferences\n"
                    : "DocumentPropertiesW(DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER): the document sheet\n");
    SheetRecord record;
    const bool ran = HarnessRunSheet(printer, kSamplePrinterName, device, steps, &record, &error, options);
    ClosePrinter(printer);
    show_record(record);
    if (!ran) {
        std::fprintf(stderr, "qumahost: %s (error %u)\n", error.c_str(), GetLastError());
        return 1;
    }
    const int status = record.refused.empty() ? 0 : 2;
    if (status != 0) std::fprintf(stderr, "qumahost: bad sheet step: %s\n", record.refused.c_str());
    if (device) {
        std::printf("host answer %ld, sheet result %lu\n", static_cast<long>(record.answer),
                    static_cast<unsigned long>(record.result));
        std::printf("directory publications asked: %lu\n", static_cast<unsigned long>(PlatGetPublishCount()));
        std::printf("the printer's device mode; * marks what the session changed:\n");
        HostShowDevmode(record.after, &record.before);
        return status;
    }
    std::printf("answer: %s\n", record.answer == IDOK ? "IDOK" : "IDCANCEL");
    if (record.after.empty()) {
        std::printf("the output device mode was not written\n");
        return status;
    }
    std::printf("the output device mode; * marks what differs from the printer's:\n");
    HostShowDevmode(record.after, &record.before);
    return status;
}
