// The classic common file dialogs: GetOpenFileNameW, GetSaveFileNameW and
// CommDlgExtendedError (commdlg.h). A dialog is a modal dialog of the
// dialog manager made from the caller's template (or the built-in one of
// comdlg32.dll) whose procedure hands every message to the hook first and
// does the dialog's own work when the hook answers 0: it fills the folder,
// file, file-type and drive lists, applies filters, enters folders and
// turns the name of edit 1152 into the caller's lpstrFile. With
// OFN_NOLONGNAMES the lists, the folder and the answer use the short (8.3)
// names, and several names typed are split at the blanks
// (OFN_ALLOWMULTISELECT), as Windows does.
//
// Folders and files are read through the platform's file calls, so a
// Windows path C:\... is the machine root's. State: the running dialogs
// (innermost last) under platuser::Lock(); the last error per thread.

#include <algorithm>
#include <cstdio>
#include <string>

#include "commdlg.h"
#include "dlgs.h"
#include "errhandlingapi.h"
#include "fileapi.h"
#include "libloaderapi.h"
#include "plat_internal.h"
#include "plat_user_internal.h"
#include "winerror.h"

namespace platuser {
namespace {

// The built-in template: the standard controls, nothing more.
const char kBuiltinScript[] =
    "dialog 1536 0 0 280 140 0 \"Open\"\n"
    "control EDIT 1152 6 16 90 12 0x00010000 \"\"\n"
    "control LISTBOX 1120 6 32 90 68 0x00010001 \"\"\n"
    "control LISTBOX 1121 110 32 92 68 0x00010001 \"\"\n"
    "control COMBOBOX 1136 6 114 90 36 0x00010003 \"\"\n"
    "control COMBOBOX 1137 110 114 92 68 0x00010003 \"\"\n"
    "control BUTTON 1 208 6 50 14 0x00010001 \"OK\"\n"
    "control BUTTON 2 208 24 50 14 0x00010000 \"Cancel\"\n"
    "end\n";

// Flags that ask for what the stand-in does not build.
const DWORD kUnbuiltFlags = OFN_EXPLORER | OFN_ENABLETEMPLATEHANDLE | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST |
                            OFN_CREATEPROMPT | OFN_OVERWRITEPROMPT;

struct FileDialog {
    OPENFILENAMEW* ofn = nullptr;
    bool save = false;
    HWND window = nullptr;
    std::u16string folder;                 // "C:\" or "C:\dir\sub"
    std::u16string filter;                 // the current patterns, ';' between them
    std::vector<std::u16string> patterns;  // of each filter pair
    bool accepted = false;
    DWORD error = 0;
};

std::vector<FileDialog*> g_running;  // innermost last
thread_local DWORD t_lastError = 0;

// The state of dialog h: the one bound to it, else the innermost one not
// bound yet (a dialog's first messages come before MakeDialog returns).
FileDialog* state_of(HWND h) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    for (auto it = g_running.rbegin(); it != g_running.rend(); ++it)
        if ((*it)->window == h) return *it;
    for (auto it = g_running.rbegin(); it != g_running.rend(); ++it)
        if ((*it)->window == nullptr) {
            (*it)->window = h;
            return *it;
        }
    return nullptr;
}

std::u16string item_text(HWND h, int id) {
    LRESULT n = SendDlgItemMessageW(h, id, WM_GETTEXTLENGTH, 0, 0);
    if (n <= 0) return u"";
    std::u16string text(static_cast<size_t>(n) + 1, 0);
    n = SendDlgItemMessageW(h, id, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]));
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return text;
}

std::u16string list_text(HWND h, int id, int index) {
    LRESULT n = SendDlgItemMessageW(h, id, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (n < 0) return u"";
    std::u16string text(static_cast<size_t>(n) + 1, 0);
    SendDlgItemMessageW(h, id, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&text[0]));
    text.resize(static_cast<size_t>(n));
    return text;
}

std::u16string trim(const std::u16string& s) {
    size_t a = s.find_first_not_of(u' ');
    if (a == std::u16string::npos) return u"";
    size_t b = s.find_last_not_of(u' ');
    return s.substr(a, b - a + 1);
}

bool less_no_case(const std::u16string& a, const std::u16string& b) {
    size_t n = std::min(a.size(), b.size());
    int c = PlatCompareNoCase(a.c_str(), b.c_str(), n);
    return c != 0 ? c < 0 : a.size() < b.size();
}

bool is_folder(const std::u16string& path) {
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The full form of a folder path ("C:\" or "C:\a\b", "." and ".."
// resolved); "" when it is no existing folder.
std::u16string full_folder(const std::u16string& path) {
    WCHAR buf[MAX_PATH];
    DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH, buf, nullptr);
    if (n == 0 || n >= MAX_PATH) return u"";
    std::u16string full(buf, n);
    while (full.size() > 3 && full.back() == u'\\') full.pop_back();
    if (full.size() == 2 && full[1] == u':') full += u'\\';
    return is_folder(full) ? full : u"";
}

std::u16string join(const std::u16string& folder, const std::u16string& name) {
    return folder.back() == u'\\' ? folder + name : folder + u'\\' + name;
}

// A name typed into the dialog as a path: "X:..." as it is, "\..." on the
// current folder's drive, anything else inside the current folder.
std::u16string resolve(const FileDialog& d, const std::u16string& name) {
    if (name.size() >= 2 && name[1] == u':') return name;
    if (name[0] == u'\\') return d.folder.substr(0, 2) + name;
    return join(d.folder, name);
}

// The names in `folder` matching one of the ';'-separated patterns: folders
// or files as `folders` says, without "." and "..", sorted without case;
// with `shortNames` each in its short (8.3) form.
std::vector<std::u16string> find_names(const std::u16string& folder, const std::u16string& patterns, bool folders,
                                       bool shortNames) {
    std::vector<std::u16string> names;
    size_t start = 0;
    while (start <= patterns.size()) {
        size_t end = patterns.find(u';', start);
        if (end == std::u16string::npos) end = patterns.size();
        const std::u16string pattern = trim(patterns.substr(start, end - start));
        start = end + 1;
        if (pattern.empty()) continue;
        WIN32_FIND_DATAW fd;
        HANDLE f = FindFirstFileW(join(folder, pattern).c_str(), &fd);
        if (f == INVALID_HANDLE_VALUE) continue;
        do {
            const std::u16string name(shortNames && fd.cAlternateFileName[0] != 0 ? fd.cAlternateFileName : fd.cFileName);
            const bool dir = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            if (dir != folders || name == u"." || name == u"..") continue;
            bool seen = false;
            for (const std::u16string& n : names) seen = seen || PlatCompareNoCase(n.c_str(), name.c_str()) == 0;
            if (!seen) names.push_back(name);
        } while (FindNextFileW(f, &fd));
        FindClose(f);
    }
    std::sort(names.begin(), names.end(), less_no_case);
    return names;
}

// Whether the dialog shows short (8.3) names only (OFN_NOLONGNAMES).
bool short_names(const FileDialog& d) { return (d.ofn->Flags & OFN_NOLONGNAMES) != 0; }

void fill_files(const FileDialog& d) {
    SendDlgItemMessageW(d.window, lst1, LB_RESETCONTENT, 0, 0);
    for (const std::u16string& name : find_names(d.folder, d.filter, false, short_names(d)))
        SendDlgItemMessageW(d.window, lst1, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
}

// The folder list: the drive ("C:"), each folder of the path (the last one
// selected), then the sub-folders; the drive combo: the drive.
void fill_folders(const FileDialog& d) {
    SendDlgItemMessageW(d.window, lst2, LB_RESETCONTENT, 0, 0);
    int last = -1;
    size_t start = 0;
    while (start < d.folder.size()) {
        size_t end = d.folder.find(u'\\', start);
        if (end == std::u16string::npos) end = d.folder.size();
        if (end > start) {
            const std::u16string part = d.folder.substr(start, end - start);
            last = static_cast<int>(
                SendDlgItemMessageW(d.window, lst2, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(part.c_str())));
        }
        start = end + 1;
    }
    for (const std::u16string& name : find_names(d.folder, u"*", true, short_names(d)))
        SendDlgItemMessageW(d.window, lst2, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    SendDlgItemMessageW(d.window, lst2, LB_SETCURSEL, static_cast<WPARAM>(last), 0);
    const std::u16string drive = d.folder.substr(0, 2);
    SendDlgItemMessageW(d.window, cmb2, CB_RESETCONTENT, 0, 0);
    SendDlgItemMessageW(d.window, cmb2, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(drive.c_str()));
    SendDlgItemMessageW(d.window, cmb2, CB_SETCURSEL, 0, 0);
}

bool enter_folder(FileDialog& d, const std::u16string& path) {
    std::u16string full = full_folder(path);
    if (full.empty()) return false;
    if (short_names(d)) {
        // The folder as the short names spell it, as the dialog shows and answers it.
        WCHAR buf[MAX_PATH];
        const DWORD n = GetShortPathNameW(full.c_str(), buf, MAX_PATH);
        if (n > 0 && n < MAX_PATH) full.assign(buf, n);
    }
    d.folder = full;
    fill_folders(d);
    fill_files(d);
    return true;
}

// lpstrFile's text, read no further than nMaxFile characters.
std::u16string initial_file(const OPENFILENAMEW* ofn) {
    std::u16string s;
    for (DWORD i = 0; i < ofn->nMaxFile && ofn->lpstrFile[i] != 0; ++i) s += ofn->lpstrFile[i];
    return s;
}

void init_dialog(FileDialog& d) {
    const OPENFILENAMEW* ofn = d.ofn;
    // The filter pairs: description, pattern, each ended by a NUL; an empty
    // description ends the list.
    std::vector<std::u16string> descriptions;
    for (const WCHAR* p = ofn->lpstrFilter; p != nullptr && *p != 0;) {
        std::u16string description(p);
        p += description.size() + 1;
        if (*p == 0) break;
        std::u16string pattern(p);
        p += pattern.size() + 1;
        descriptions.push_back(description);
        d.patterns.push_back(pattern);
    }
    DWORD index = ofn->nFilterIndex;
    if (index == 0 || index > d.patterns.size()) index = 1;
    d.filter = d.patterns.empty() ? u"*.*" : d.patterns[index - 1];
    for (const std::u16string& t : descriptions)
        SendDlgItemMessageW(d.window, cmb1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
    if (!descriptions.empty()) SendDlgItemMessageW(d.window, cmb1, CB_SETCURSEL, index - 1, 0);

    // The folder: the initial one, the folder of a path in lpstrFile, the
    // current directory, the drive's root.
    const std::u16string file = initial_file(ofn);
    const size_t slash = file.find_last_of(u'\\');
    std::u16string candidates[4];
    if (ofn->lpstrInitialDir != nullptr) candidates[0] = ofn->lpstrInitialDir;
    if (slash != std::u16string::npos) candidates[1] = file.substr(0, slash == 2 ? 3 : slash);
    candidates[2] = u".";
    candidates[3] = u"C:\\";
    for (const std::u16string& c : candidates)
        if (!c.empty() && enter_folder(d, c)) break;
    if (d.folder.empty()) d.folder = u"C:\\";  // a root without its drive: empty lists
    const std::u16string leaf = slash != std::u16string::npos ? file.substr(slash + 1) : file;
    SetDlgItemTextW(d.window, edt1, leaf.empty() ? d.filter.c_str() : leaf.c_str());
    const WCHAR* title = ofn->lpstrTitle != nullptr && ofn->lpstrTitle[0] != 0 ? ofn->lpstrTitle
                         : d.save                                              ? u"Save As"
                                                                               : u"Open";
    SetWindowTextW(d.window, title);
}

void finish(FileDialog& d, bool accepted, DWORD error) {
    d.accepted = accepted;
    d.error = error;
    EndDialog(d.window, accepted ? IDOK : IDCANCEL);
}

// Stores the answer in lpstrFile (and the leaf in lpstrFileTitle) and ends
// the dialog; a buffer too small gets the size needed in its first WORD.
void store(FileDialog& d, const std::u16string& text, size_t leafAt, size_t extAt) {
    OPENFILENAMEW* ofn = d.ofn;
    const size_t need = text.size() + 1;
    if (need > ofn->nMaxFile || need > 0xFFFF) {
        ofn->lpstrFile[0] = static_cast<WCHAR>(need > 0xFFFF ? 0xFFFF : need);
        finish(d, false, FNERR_BUFFERTOOSMALL);
        return;
    }
    std::copy(text.begin(), text.end(), ofn->lpstrFile);
    ofn->lpstrFile[text.size()] = 0;
    ofn->nFileOffset = static_cast<WORD>(leafAt);
    ofn->nFileExtension = static_cast<WORD>(extAt);
    if (ofn->lpstrFileTitle != nullptr && ofn->nMaxFileTitle > 0) {
        const std::u16string leaf = text.substr(leafAt);
        const size_t n = std::min<size_t>(leaf.size(), ofn->nMaxFileTitle - 1);
        std::copy(leaf.begin(), leaf.begin() + static_cast<long>(n), ofn->lpstrFileTitle);
        ofn->lpstrFileTitle[n] = 0;
    }
    const LRESULT pick = SendDlgItemMessageW(d.window, cmb1, CB_GETCURSEL, 0, 0);
    if (!d.patterns.empty() && pick >= 0) ofn->nFilterIndex = static_cast<DWORD>(pick) + 1;
    finish(d, true, 0);
}

// The dialog's own IDOK.
void on_ok(FileDialog& d) {
    const std::u16string name = trim(item_text(d.window, edt1));
    if (name.empty()) return;
    const OPENFILENAMEW* ofn = d.ofn;
    if (name.find_first_of(u"*?") != std::u16string::npos) {
        // A filter, after the folder written before it.
        const size_t slash = name.find_last_of(u'\\');
        if (slash != std::u16string::npos) {
            const std::u16string folder = name.substr(0, slash == 0 || name[slash - 1] == u':' ? slash + 1 : slash);
            if (!enter_folder(d, resolve(d, folder))) {
                MessageBeep(0);
                return;
            }
        }
        d.filter = name.substr(slash == std::u16string::npos ? 0 : slash + 1);
        fill_files(d);
        SetDlgItemTextW(d.window, edt1, d.filter.c_str());
        return;
    }
    if ((ofn->Flags & OFN_ALLOWMULTISELECT) != 0 && name.find(u' ') != std::u16string::npos) {
        // Several names of the current folder: the folder, then each name
        // after a blank.
        std::u16string text = d.folder;
        size_t start = 0;
        while (start < name.size()) {
            size_t end = name.find(u' ', start);
            if (end == std::u16string::npos) end = name.size();
            const std::u16string one = name.substr(start, end - start);
            start = end + 1;
            if (one.empty()) continue;
            if (one.find_first_of(u"\\:") != std::u16string::npos) {
                MessageBeep(0);
                return;
            }
            text += u' ' + one;
        }
        store(d, text, d.folder.size() + 1, 0);
        return;
    }
    std::u16string full = resolve(d, name);
    if (is_folder(full)) {
        if (enter_folder(d, full)) SetDlgItemTextW(d.window, edt1, d.filter.c_str());
        return;
    }
    const size_t slash = full.find_last_of(u'\\');
    const std::u16string folder = full_folder(full.substr(0, slash == 2 ? 3 : slash));
    std::u16string leaf = full.substr(slash + 1);
    if (slash == std::u16string::npos || folder.empty() || leaf.empty()) {
        MessageBeep(0);  // no such folder: the dialog stays
        return;
    }
    const size_t dot = leaf.find_last_of(u'.');
    if (dot == std::u16string::npos && ofn->lpstrDefExt != nullptr && ofn->lpstrDefExt[0] != 0)
        leaf += u'.' + std::u16string(ofn->lpstrDefExt);
    full = join(folder, leaf);
    const size_t leafAt = full.size() - leaf.size();
    const size_t leafDot = leaf.find_last_of(u'.');
    size_t extAt = full.size();  // no extension: the terminator
    if (leafDot != std::u16string::npos) extAt = leafDot + 1 == leaf.size() ? 0 : leafAt + leafDot + 1;
    store(d, full, leafAt, extAt);
}

INT_PTR file_dialog_proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    FileDialog* d = state_of(h);
    if (d == nullptr) return FALSE;
    OPENFILENAMEW* ofn = d->ofn;
    const LPOFNHOOKPROC hook = (ofn->Flags & OFN_ENABLEHOOK) != 0 ? ofn->lpfnHook : nullptr;
    if (msg == WM_INITDIALOG) {
        init_dialog(*d);
        return hook != nullptr ? static_cast<INT_PTR>(hook(h, msg, wParam, reinterpret_cast<LPARAM>(ofn))) : TRUE;
    }
    if (hook != nullptr && hook(h, msg, wParam, lParam) != 0) return TRUE;
    if (msg != WM_COMMAND || d->accepted || d->error != 0) return FALSE;
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (id == IDOK) {
        on_ok(*d);
    } else if (id == IDCANCEL) {
        finish(*d, false, 0);
    } else if (id == cmb1 && code == CBN_SELCHANGE) {
        const LRESULT pick = SendDlgItemMessageW(h, cmb1, CB_GETCURSEL, 0, 0);
        if (pick >= 0 && static_cast<size_t>(pick) < d->patterns.size()) {
            d->filter = d->patterns[static_cast<size_t>(pick)];
            fill_files(*d);
        }
    } else if (id == lst1 && (code == LBN_SELCHANGE || code == LBN_DBLCLK)) {
        const LRESULT pick = SendDlgItemMessageW(h, lst1, LB_GETCURSEL, 0, 0);
        if (pick < 0) return TRUE;
        SetDlgItemTextW(h, edt1, list_text(h, lst1, static_cast<int>(pick)).c_str());
        if (code == LBN_DBLCLK) on_ok(*d);
    } else if (id == lst2 && code == LBN_DBLCLK) {
        // The entries down to the one clicked name the folder.
        const LRESULT pick = SendDlgItemMessageW(h, lst2, LB_GETCURSEL, 0, 0);
        const LRESULT shown = static_cast<LRESULT>(std::count(d->folder.begin(), d->folder.end(), u'\\')) -
                              (d->folder.back() == u'\\' ? 1 : 0);
        if (pick < 0) return TRUE;
        std::u16string path;
        if (pick <= shown) {
            for (int i = 0; i <= pick; ++i) path += list_text(h, lst2, i) + u'\\';
        } else {
            path = join(d->folder, list_text(h, lst2, static_cast<int>(pick)));
        }
        enter_folder(*d, path);
    } else {
        return FALSE;
    }
    return TRUE;
}

// What refuses the call before a dialog is made; 0 when it may run.
DWORD check(const OPENFILENAMEW* ofn) {
    if (ofn == nullptr) return CDERR_INITIALIZATION;
    if (ofn->lStructSize != sizeof(OPENFILENAMEW) && ofn->lStructSize != OPENFILENAME_SIZE_VERSION_400W)
        return CDERR_STRUCTSIZE;
    if ((ofn->Flags & kUnbuiltFlags) != 0) {
        std::fprintf(stderr, "window system: file dialog flags 0x%x are not built\n",
                     static_cast<unsigned>(ofn->Flags & kUnbuiltFlags));
        return CDERR_INITIALIZATION;
    }
    if (ofn->lpstrFile == nullptr || ofn->nMaxFile == 0) return CDERR_INITIALIZATION;
    if ((ofn->Flags & OFN_ENABLEHOOK) != 0 && ofn->lpfnHook == nullptr) return CDERR_NOHOOK;
    if ((ofn->Flags & OFN_ENABLETEMPLATE) != 0) {
        if (ofn->hInstance == nullptr) return CDERR_NOHINSTANCE;
        if (ofn->lpTemplateName == nullptr) return CDERR_NOTEMPLATE;
    }
    return 0;
}

BOOL run_file_dialog(OPENFILENAMEW* ofn, bool save) {
    t_lastError = check(ofn);
    if (t_lastError != 0) return FALSE;
    HINSTANCE instance = ofn->hInstance;
    LPCWSTR name = ofn->lpTemplateName;
    if ((ofn->Flags & OFN_ENABLETEMPLATE) == 0) {
        EnsureSystemScript(u"comdlg32.dll", kBuiltinScript);
        instance = GetModuleHandleW(u"comdlg32.dll");
        name = MAKEINTRESOURCEW(FILEOPENORD);
    }
    const DWORD id = IS_INTRESOURCE(name) ? static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(name)) : 0;
    if (id == 0 || !ScriptHasDialog(instance, id)) {
        t_lastError = CDERR_FINDRESFAILURE;
        return FALSE;
    }
    FileDialog d;
    d.ofn = ofn;
    d.save = save;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        g_running.push_back(&d);
    }
    HWND owner = ofn->hwndOwner;
    HWND h = MakeDialog(instance, name, owner, file_dialog_proc, reinterpret_cast<LPARAM>(ofn), WS_VISIBLE, false);
    if (h != nullptr && !RunModalDialog(h, owner, id, nullptr)) d.accepted = false;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        g_running.erase(std::remove(g_running.begin(), g_running.end(), &d), g_running.end());
    }
    if (h == nullptr)
        t_lastError = GetLastError() == ERROR_RESOURCE_NAME_NOT_FOUND ? CDERR_FINDRESFAILURE : CDERR_DIALOGFAILURE;
    else
        t_lastError = d.error;
    return d.accepted ? TRUE : FALSE;
}

}  // namespace
}  // namespace platuser

extern "C" BOOL GetOpenFileNameW(LPOPENFILENAMEW lpofn) { return platuser::run_file_dialog(lpofn, false); }

extern "C" BOOL GetSaveFileNameW(LPOPENFILENAMEW lpofn) { return platuser::run_file_dialog(lpofn, true); }

extern "C" DWORD CommDlgExtendedError(void) { return platuser::t_lastError; }
