// Module 9's page half in this library, the job-type and authentication
// dialogs: the job type's data (1019) with its password re-entry (4005) and
// merge-file checks, the advanced page of the device sheet (4019) with its
// network-key re-entry (4021) and its key edit greyed outside secure mode,
// authentication at the printer (4022) with its password re-entry (4020),
// the user code (1027, 1028), the disk limit (4029) and the service
// settings (1065); the typing and paste filters of their edits; actions
// 250, 324 and 901 and the service gesture (event 14).
//
// Reads the clipboard (CF_TEXT), the printer's section of the settings INI
// ("DrvDefJobMergePath", "DrvDefJobMergeFileExt") and the merge folder;
// writes printer data "DiskLimit", "QMFSave" and "QDFSave"; hands the
// authentication fields to the job-control component. Every comparison of
// secrets works on fixed buffers, and the re-entry items are emptied before
// and right after each comparison. The authentication items are working
// values of the context, never stored. UI thread only; no lock of its own.

#include <cstring>
#include <iterator>

#include "fm.h"
#include "option/opt_devmode.h"
#include "option/opt_mod_handlers.h"
#include "option/opt_park.h"
#include "pg_sheet.h"
#include "prn_install_restore.h"
#include "prn_user_lists.h"
#include "settings/settings.h"
#include "settings/stg_job_control.h"
#include "settings/stg_ui_strings.h"

namespace {

// ---------------------------------------------------------------- dialogs, controls and items

constexpr uint16_t kPrintTypeDialog = 1019;     // QPD_IDD_DIALOG_PRINTTYPE
constexpr uint16_t kPasswordInputDialog = 4005; // QPD_IDD_DIALOG_PASSWORD_INPUT
constexpr uint16_t kAdvancedPage = 4019;        // QPD_IDD_ADVANCED
constexpr uint16_t kAuthPasswordInputDialog = 4020;  // QPD_IDD_DIALOG_ATPASSWORD_INPUT
constexpr uint16_t kNetworkKeyInputDialog = 4021;    // QPD_IDD_DIALOG_NETWORK_KEY_INPUT
constexpr uint16_t kAuthenticationDialog = 4022;     // QPD_IDD_DIALOG_AUTHENTICATION
constexpr uint16_t kUserCodeDialog = 1027;      // QPD_IDD_DIALOG_USERCODE_INPUT
constexpr uint16_t kUserCodeConfirmDialog = 1028;    // QPD_IDD_DIALOG_USERCODE_CONFIRMATION
constexpr uint16_t kDiskLimitDialog = 4029;     // QPD_IDD_DIALOG_DISKLIMIT
constexpr uint16_t kServiceDialog = 1065;       // QPD_IDD_DIALOG_HIDDEN_FUNC

constexpr uint16_t kUserIdEdit = 2241;          // 1019: QPD_IDC_PRINTTYPE_EDIT_USERID2
constexpr uint16_t kMergeNameEdit = 2243;       // 1019: QPD_IDC_PRINTTYPE_EDIT_NAME
constexpr uint16_t kNetworkKeyEdit = 2988;      // 4019: QPD_IDC_ADVANCED_EDIT_NETWORK_KEY
constexpr uint16_t kAuthUserEdit = 3003;        // 4022
constexpr uint16_t kAuthPasswordEdit = 3006;    // 4022
constexpr uint16_t kDiskLimitEdit = 3110;       // 4029

// The working item of 4005's edit 2527 (QPD_IDC_PASSWORD_INPUT_EDIT_PASSWORD).
constexpr uint16_t kJobPasswordCheckItem = 1552;

// The greyed bits of a control's state word, and the value that greys it.
constexpr uint16_t kControlGreyMask = 0xC;
constexpr uint16_t kControlGrey = 0x4;

// Pending-update bits: a job password of 1019 edited and not yet
// confirmed; the network key edit of 4019 had the focus.
constexpr uint32_t kPendingJobPassword = 0x8000000;
constexpr uint32_t kPendingNetworkKey = 0x400000;

// Messages (UI strings).
constexpr uint16_t kMsgPasswordsDiffer = 10034;
constexpr uint16_t kMsgMergeFileExists = 10050;
constexpr uint16_t kMsgMergeNameBad = 10051;
constexpr uint16_t kMsgAuthPasswordsDiffer = 12013;
constexpr uint16_t kMsgNetworkKeysDiffer = 12014;

// The refusal texts after which 1019 puts the focus in the user-ID edit
// rather than emptying the password; those of 4022 by edit.
constexpr uint16_t kUserIdRefusals[] = {10003, 10004, 12025, 12026, 12031};
constexpr uint16_t kRefusalAuthUser = 12015;
constexpr uint16_t kRefusalAuthPassword = 12016;

// Characters of the fixed buffers: every text item here is at most 193
// bytes wide; a path is the folder, the name and the extension.
constexpr size_t kTextCch = 256;
constexpr size_t kPathCch = MAX_PATH * 2;
constexpr size_t kMessageCch = 1025;

// Actions of this library beyond the shared core's.
constexpr uint16_t kActionQueryPrinter = 250;      // buttons 3016, 3017 and 2706
constexpr uint16_t kActionShowControlAlert = 324;  // the last command's control shows its alert

// Job-control fields sent by authentication, and the notice of an empty user.
constexpr uint32_t kFieldAuthUser = 0x800;
constexpr uint32_t kFieldAuthPassword = 0x1000;
constexpr DWORD kNoticeNoUser = 9;

// ---------------------------------------------------------------- the job type's password and name edits

// The password edit of a print method (qdmPrnMethod, stored value) and the
// item it edits; method 0 ends the table and serves every other method.
struct PasswordEditRow {
    uint8_t method;
    uint16_t editId;
    uint16_t itemId;
};
const PasswordEditRow kPasswordEdits[] = {
    {1, 2245, ITEM_qdmJOBPassword},
    {3, 2533, ITEM_qdmStoredPassword},
    {9, 3060, ITEM_qdmStoredPassword},
    {0, 3108, ITEM_qdmStoredPassword},
};

const PasswordEditRow& password_edit_of(int64_t method) {
    for (const PasswordEditRow& row : kPasswordEdits)
        if (row.method == 0 || row.method == method) return row;
    return kPasswordEdits[std::size(kPasswordEdits) - 1];
}

bool is_password_edit(uint16_t controlId) {
    for (const PasswordEditRow& row : kPasswordEdits)
        if (row.editId == controlId) return true;
    return false;
}

// The name edits whose text makes OK record the character set, by print
// method (item 0 = none).
struct NameEditRow {
    uint8_t method;
    uint16_t items[2];
};
const NameEditRow kNameEdits[] = {
    {3, {ITEM_qdmOwnerName, ITEM_qdmDocumentName}},  // 2423, 2532
    {5, {ITEM_qdmMergeFileName, 0}},                 // 2243
    {8, {ITEM_qdmDocumentName, 0}},                  // 3058
    {9, {ITEM_qdmDocumentName, 0}},                  // 3059
    {10, {ITEM_qdmDocumentName, 0}},                 // 3107
};
constexpr int64_t kMethodMerge = 5;

// Locked print is held at the printer until its user types the password
// there: OK takes it only with a user ID and a password.
constexpr int64_t kMethodLocked = 1;
constexpr uint16_t kMsgLockedNeedsData = 10040;

// ---------------------------------------------------------------- typing and paste filters

enum class Typed : uint8_t {
    kAny,        // every character
    kNoQuote,    // all but the double quote
    kPrintable,  // 32..126 and backspace
    kClass1,     // OptIsValidInputChar class 1
    kClass2,     // OptIsValidInputChar class 2
};
enum class Paste : uint8_t {
    kAny,        // always allowed
    kNever,      // always refused
    kNoQuote,    // no double quote among the bytes checked (a lead byte skips its trail byte)
    kAlnum,      // every byte checked a letter or digit
    kClass1,     // every byte checked in class 1, no lead byte
};

// One edit's filters: what typing refuses, what a paste must hold, and how
// many bytes of the clipboard's text the paste check looks at.
struct EditFilterRow {
    uint16_t dialogId;
    uint16_t editId;
    Typed typed;
    Paste paste;
    uint16_t pasteBytes;
};
const EditFilterRow kEditFilters[] = {
    {kPrintTypeDialog, 2423, Typed::kNoQuote, Paste::kNoQuote, 16},
    {kPrintTypeDialog, 2532, Typed::kNoQuote, Paste::kNoQuote, 17},
    {kPrintTypeDialog, 2243, Typed::kNoQuote, Paste::kNoQuote, 65},
    {kPrintTypeDialog, 3058, Typed::kNoQuote, Paste::kNoQuote, 17},
    {kPrintTypeDialog, 3059, Typed::kNoQuote, Paste::kNoQuote, 17},
    {kPrintTypeDialog, 3107, Typed::kNoQuote, Paste::kNoQuote, 17},
    {kPrintTypeDialog, kUserIdEdit, Typed::kAny, Paste::kAlnum, 8},
    {kPrintTypeDialog, 2245, Typed::kAny, Paste::kNever, 0},
    {kPrintTypeDialog, 2533, Typed::kAny, Paste::kNever, 0},
    {kPrintTypeDialog, 3060, Typed::kAny, Paste::kNever, 0},
    {kPrintTypeDialog, 3108, Typed::kAny, Paste::kNever, 0},
    {kAdvancedPage, kNetworkKeyEdit, Typed::kPrintable, Paste::kNever, 0},
    {kAuthPasswordInputDialog, 2996, Typed::kClass2, Paste::kAny, 0},
    {kNetworkKeyInputDialog, 2999, Typed::kPrintable, Paste::kAny, 0},
    {kAuthenticationDialog, kAuthUserEdit, Typed::kClass1, Paste::kClass1, 128},
    {kAuthenticationDialog, kAuthPasswordEdit, Typed::kClass2, Paste::kNever, 0},
    {kDiskLimitDialog, kDiskLimitEdit, Typed::kAny, Paste::kNever, 0},
};

const EditFilterRow* filter_of(uint16_t dialogId, uint16_t editId) {
    for (const EditFilterRow& row : kEditFilters)
        if (row.editId == editId && (dialogId == 0 || row.dialogId == dialogId)) return &row;
    return nullptr;
}

constexpr WCHAR kBackspace = 8;

bool typed_allowed(Typed rule, WCHAR ch) {
    switch (rule) {
    case Typed::kNoQuote:
        return ch != TEXT('"');
    case Typed::kPrintable:
        return ch == kBackspace || (ch >= 32 && ch <= 126);
    case Typed::kClass1:
        return OptIsValidInputChar(ch, INPUT_CHAR_NAME) != FALSE;
    case Typed::kClass2:
        return OptIsValidInputChar(ch, INPUT_CHAR_TEXT) != FALSE;
    case Typed::kAny:
    default:
        return true;
    }
}

bool is_alnum(BYTE b) { return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

// The bytes of the clipboard's text checked by rule; true when they pass.
bool text_passes(Paste rule, const BYTE* bytes, size_t count) {
    for (size_t i = 0; i < count && bytes[i] != 0; ++i) {
        const BYTE b = bytes[i];
        switch (rule) {
        case Paste::kNoQuote:
            if (b == '"') return false;
            if (IsDBCSLeadByte(b)) ++i;
            break;
        case Paste::kAlnum:
            if (!is_alnum(b)) return false;
            break;
        case Paste::kClass1:
            if (IsDBCSLeadByte(b) || !OptIsValidInputChar(b, INPUT_CHAR_NAME)) return false;
            break;
        default:
            break;
        }
    }
    return true;
}

// A paste under rule: the clipboard's CF_TEXT, at most limit bytes and no
// more than its block holds. A clipboard that cannot be opened or holds no
// text lets the paste through (the edit then pastes nothing).
bool paste_allowed(const EditFilterRow& row) {
    if (row.paste == Paste::kAny) return true;
    if (row.paste == Paste::kNever) return false;
    if (!OpenClipboard(nullptr)) return true;
    bool allowed = true;
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        const SIZE_T size = GlobalSize(data);
        if (const auto* bytes = static_cast<const BYTE*>(GlobalLock(data))) {
            const size_t count = size < row.pasteBytes ? static_cast<size_t>(size) : row.pasteBytes;
            allowed = text_passes(row.paste, bytes, count);
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return allowed;
}

// ---------------------------------------------------------------- items, focus and messages

// The text of an 8-bit text item into a fixed buffer; false (text empty)
// when the item is missing or wider than the buffer.
bool read_text(DriverContext* ctx, uint16_t itemId, WCHAR (&text)[kTextCch]) {
    text[0] = 0;
    const ItemRecord* item = OptFindItem(ctx, itemId);
    if (item == nullptr || ItemTypeWidth(item->type) >= kTextCch) return false;
    return OptGetItemText(ctx, item, text) != nullptr;
}

void empty_item(DriverContext* ctx, uint16_t itemId) {
    if (ItemRecord* item = OptFindItem(ctx, itemId)) OptSetItemText(ctx, item, TEXT(""));
}

bool is_empty(DriverContext* ctx, uint16_t itemId) {
    WCHAR text[kTextCch];
    return !read_text(ctx, itemId, text) || text[0] == 0;
}

// Whether two items hold the same text; false when either cannot be read.
// The buffers are cleared before they go.
bool same_text(DriverContext* ctx, uint16_t firstItem, uint16_t secondItem) {
    WCHAR first[kTextCch];
    WCHAR second[kTextCch];
    const bool readable = read_text(ctx, firstItem, first) && read_text(ctx, secondItem, second);
    const bool same = readable && lstrcmpW(first, second) == 0;
    SecureZeroMemory(first, sizeof first);
    SecureZeroMemory(second, sizeof second);
    return same;
}

void focus_control(DriverContext* ctx, DialogRecord* page, uint16_t controlId) {
    const ControlRecord* control = OptFindControl(ctx, page, controlId);
    if (control != nullptr && control->window != nullptr) SetFocus(control->window);
}

void show_warning(DriverContext* ctx, HWND owner, uint16_t stringId) {
    WCHAR text[kMessageCch] = {};
    StgLoadUiString(ctx, stringId, text, kMessageCch, TRUE);
    const WCHAR* caption = OptGetPrinterName(ctx);
    MessageBoxW(owner, text, caption != nullptr ? caption : TEXT(""), MB_OK | MB_ICONWARNING);
}

// The re-entry dialog for a secret: the re-entry item emptied, the dialog
// run, the two texts compared and the re-entry item emptied again. 1 when
// the dialog was accepted with the same text; 0 when it was cancelled or
// could not run; -1 when the texts differ.
int confirm_secret(DriverContext* ctx, HWND owner, uint16_t dialogId, uint16_t secretItem, uint16_t checkItem) {
    empty_item(ctx, checkItem);
    const int result = PgRunSubDialog(ctx, 4, dialogId, owner);
    const bool same = result == IDOK && same_text(ctx, secretItem, checkItem);
    empty_item(ctx, checkItem);
    if (result != IDOK) return 0;
    return same ? 1 : -1;
}

// The OK button's rules (store 0); true when they refuse.
bool ok_rules_refuse(DriverContext* ctx, DialogRecord* page) {
    ControlRecord* ok = OptFindControl(ctx, page, IDOK);
    return ok != nullptr && PgCheckControlChange(ctx, page, ok, 0, 0) != 0;
}

int64_t stored_value(DriverContext* ctx, uint16_t itemId) { return OptGetItemValue(ctx, itemId, nullptr); }

void set_result(HWND window, LONG_PTR result) {
    if (window != nullptr) SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
}

// ---------------------------------------------------------------- dialog 1019: the job type's data

// The merge folder: "DrvDefJobMergePath" with "<OSDRIVE>" replaced by the
// Windows directory's drive and "<OS>" by the Windows directory. False when
// the Windows directory cannot be read or the folder does not fit.
bool merge_folder(DriverContext* ctx, WCHAR (&folder)[kPathCch]) {
    const WCHAR* file = OptGetSettingsIniPath(ctx);
    const WCHAR* section = PrnGetSettingsSection(ctx);
    WCHAR value[kPathCch] = {};
    if (file != nullptr && file[0] != 0 && section != nullptr)
        StgIniReadString(section, TEXT("DrvDefJobMergePath"), TEXT("<OS>\\Temp\\Qmp"), value,
                         static_cast<DWORD>(kPathCch), file);
    else
        lstrcpynW(value, TEXT("<OS>\\Temp\\Qmp"), static_cast<int>(kPathCch));
    value[kPathCch - 1] = 0;
    static const WCHAR kDrive[] = TEXT("<OSDRIVE>");
    static const WCHAR kWindows[] = TEXT("<OS>");
    const size_t driveCch = std::size(kDrive) - 1;
    const size_t windowsCch = std::size(kWindows) - 1;
    WCHAR windows[MAX_PATH] = {};
    const WCHAR* rest = value;
    folder[0] = 0;
    if (std::memcmp(value, kDrive, driveCch * sizeof(WCHAR)) == 0) {
        const UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
        if (n < 2 || n >= MAX_PATH) return false;
        windows[2] = 0;
        rest = value + driveCch;
    } else if (std::memcmp(value, kWindows, windowsCch * sizeof(WCHAR)) == 0) {
        const UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
        if (n == 0 || n >= MAX_PATH) return false;
        rest = value + windowsCch;
    }
    if (static_cast<size_t>(lstrlenW(windows)) + static_cast<size_t>(lstrlenW(rest)) + 1 > kPathCch) return false;
    lstrcpynW(folder, windows, static_cast<int>(kPathCch));
    lstrcatW(folder, rest);
    return true;
}

bool has_forbidden_character(const WCHAR* name) {
    static const WCHAR kForbidden[] = TEXT("\\/:;,*?\"<>|");
    for (const WCHAR* p = name; *p != 0; ++p)
        for (const WCHAR* f = kForbidden; *f != 0; ++f)
            if (*p == *f) return true;
    return false;
}

// The merge file's name checked: 0 when it may be used (or is empty), else
// the message that refuses it. A name whose path cannot be built is refused
// as a bad name.
uint16_t check_merge_name(DriverContext* ctx) {
    WCHAR name[kTextCch];
    if (!read_text(ctx, ITEM_qdmMergeFileName, name)) return kMsgMergeNameBad;
    if (name[0] == 0) return 0;
    if (has_forbidden_character(name)) return kMsgMergeNameBad;
    WCHAR folder[kPathCch];
    if (!merge_folder(ctx, folder)) return kMsgMergeNameBad;
    WCHAR extension[kTextCch] = {};
    const WCHAR* file = OptGetSettingsIniPath(ctx);
    const WCHAR* section = PrnGetSettingsSection(ctx);
    if (file != nullptr && file[0] != 0 && section != nullptr)
        StgIniReadString(section, TEXT("DrvDefJobMergeFileExt"), TEXT("qmp"), extension,
                         static_cast<DWORD>(kTextCch), file);
    else
        lstrcpynW(extension, TEXT("qmp"), static_cast<int>(kTextCch));
    extension[kTextCch - 1] = 0;
    const size_t need = static_cast<size_t>(lstrlenW(folder)) + 1 + static_cast<size_t>(lstrlenW(name)) + 1 +
                        static_cast<size_t>(lstrlenW(extension)) + 1;
    if (need > kPathCch) return kMsgMergeNameBad;
    WCHAR path[kPathCch];
    lstrcpynW(path, folder, static_cast<int>(kPathCch));
    lstrcatW(path, TEXT("\\"));
    lstrcatW(path, name);
    lstrcatW(path, TEXT("."));
    lstrcatW(path, extension);
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES ? kMsgMergeFileExists : 0;
}

// The password of the current method refused: emptied, focused, consumed.
int refuse_password(DriverContext* ctx, DialogRecord* page, const PasswordEditRow& row) {
    empty_item(ctx, row.itemId);
    focus_control(ctx, page, row.editId);
    return 1;
}

int print_type_ok(DriverContext* ctx, DialogRecord* page) {
    const int64_t method = stored_value(ctx, ITEM_qdmPrnMethod);
    const PasswordEditRow& password = password_edit_of(method);
    if ((OptGetPendingUpdates(ctx) & kPendingJobPassword) != 0) {
        if (ok_rules_refuse(ctx, page)) return 1;
        if (!is_empty(ctx, password.itemId)) {
            const int confirmed =
                confirm_secret(ctx, page->window, kPasswordInputDialog, password.itemId, kJobPasswordCheckItem);
            if (confirmed < 0) show_warning(ctx, page->window, kMsgPasswordsDiffer);
            if (confirmed != 1) return refuse_password(ctx, page, password);
        }
        OptClearPendingUpdates(ctx, kPendingJobPassword);
    }
    if (method == kMethodLocked) {
        const uint16_t missing = is_empty(ctx, ITEM_qdmUserID) ? kUserIdEdit
                                 : is_empty(ctx, password.itemId) ? password.editId
                                                                  : 0;
        if (missing != 0) {
            show_warning(ctx, page->window, kMsgLockedNeedsData);
            focus_control(ctx, page, missing);
            return 1;
        }
    }
    if (method == kMethodMerge) {
        if (const uint16_t refusal = check_merge_name(ctx)) {
            show_warning(ctx, page->window, refusal);
            focus_control(ctx, page, kMergeNameEdit);
            return 1;
        }
    }
    for (const NameEditRow& row : kNameEdits) {
        if (row.method != method) continue;
        for (uint16_t item : row.items)
            if (item != 0 && !is_empty(ctx, item)) OptSetItemToAnsiCharsetIndex(ctx, ITEM_qdmCharSet);
    }
    return 0;
}

int print_type_message(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                       uint64_t wParam) {
    if (control == nullptr) {
        if (message != WM_COMMAND) return 0;
        if (LOWORD(wParam) == IDOK) return print_type_ok(ctx, page);
        if (LOWORD(wParam) == IDCANCEL) OptClearPendingUpdates(ctx, kPendingJobPassword);
        return 0;
    }
    if (message != WM_COMMAND || !is_password_edit(control->controlId)) return 0;
    if (HIWORD(wParam) != EN_CHANGE && HIWORD(wParam) != EN_UPDATE) return 0;
    // Only a text the edit wrote now counts: the engine setting the edit's
    // text from its item (the dialog's start, a refresh) writes nothing,
    // though the item may carry change bits of an earlier edit.
    const uint16_t itemId = control->item != nullptr ? static_cast<uint16_t>(control->item->id) : 0;
    WCHAR before[kTextCch];
    WCHAR after[kTextCch];
    const bool readable = itemId != 0 && read_text(ctx, itemId, before);
    PgDispatchControlCommand(ctx, page, control, static_cast<WPARAM>(wParam), 0);
    const bool written = readable && read_text(ctx, itemId, after) && lstrcmpW(before, after) != 0;
    SecureZeroMemory(before, sizeof before);
    SecureZeroMemory(after, sizeof after);
    const bool changed = written && (control->item->flags & ITEM_CHANGED_MASK) != 0;
    if (changed && control->window != nullptr && IsWindowEnabled(control->window))
        OptAddPendingUpdates(ctx, kPendingJobPassword);
    return 1;
}

// ---------------------------------------------------------------- page 4019: the network key

bool authentication_on(DriverContext* ctx) { return stored_value(ctx, ITEM_qdmPrnFuncAuthenticationMode) != 0; }

int network_key_apply(DriverContext* ctx, DialogRecord* page) {
    HWND window = page->window;
    HWND sheet = window != nullptr ? GetParent(window) : nullptr;
    HWND current = sheet != nullptr ? reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0))
                                    : nullptr;
    DialogRecord* shown = current != nullptr ? PrnFindPageByWindow(ctx, current) : nullptr;
    if (PgDialogAlertsRefuse(ctx, page)) {
        PgRefreshPage(ctx, shown != nullptr ? shown : page, 1);
        set_result(window, PSNRET_INVALID_NOCHANGEPAGE);
        return 1;
    }
    set_result(window, PSNRET_NOERROR);
    if (authentication_on(ctx) && stored_value(ctx, ITEM_qdmPrnFuncAuthenticationSecureMode) != 0 &&
        !is_empty(ctx, ITEM_wdmAuthenticationNetworkKey)) {
        const int confirmed = confirm_secret(ctx, window, kNetworkKeyInputDialog, ITEM_wdmAuthenticationNetworkKey,
                                             ITEM_wdmChkAuthenticationNetworkKey);
        if (confirmed != 1) {
            if (confirmed < 0) show_warning(ctx, window, kMsgNetworkKeysDiffer);
            empty_item(ctx, ITEM_wdmAuthenticationNetworkKey);
            if (current != nullptr && current == window) focus_control(ctx, page, kNetworkKeyEdit);
            PgRefreshPage(ctx, shown != nullptr ? shown : page, 1);
            set_result(window, PSNRET_INVALID_NOCHANGEPAGE);
            return 1;
        }
    }
    OptClearPendingUpdates(ctx, kPendingNetworkKey);
    return 0;
}

// The key is used only in secure mode, which itself needs authentication:
// its edit is greyed unless both switches are on. The edit names no option
// item and the key is a secret, so the page decides this here rather than
// through a model feature of the key. 1 when the control is the key's edit.
int network_key_state(DriverContext* ctx, ModuleEventControlState* arg) {
    ControlRecord* control = arg->control;
    if (control == nullptr || arg->page == nullptr || arg->page->templateId != kAdvancedPage ||
        control->controlId != kNetworkKeyEdit)
        return 0;
    const bool used = authentication_on(ctx) && stored_value(ctx, ITEM_qdmPrnFuncAuthenticationSecureMode) != 0;
    control->state = static_cast<uint16_t>((control->state & ~kControlGreyMask) | (used ? 0 : kControlGrey));
    arg->changed = 1;
    return 1;
}

int advanced_page_message(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                          uint64_t wParam, uint64_t lParam) {
    if (control == nullptr) {
        // The owner page asks before it commits the sheet, so that a key
        // whose second entry fails stores nothing; the page's own
        // PSN_APPLY that follows then has nothing pending.
        if (message == PG_WM_APPLY_CHECK)
            return (OptGetPendingUpdates(ctx) & kPendingNetworkKey) != 0 ? network_key_apply(ctx, page) : 0;
        if (message != WM_NOTIFY || lParam == 0) return 0;
        PgSetTooltipTarget(ctx, nullptr, page->window, 0, 0);
        const auto* header = reinterpret_cast<const NMHDR*>(static_cast<uintptr_t>(lParam));
        if (header->code == static_cast<UINT>(PSN_RESET)) OptClearPendingUpdates(ctx, kPendingNetworkKey);
        if (header->code == static_cast<UINT>(PSN_APPLY) && (OptGetPendingUpdates(ctx) & kPendingNetworkKey) != 0)
            return network_key_apply(ctx, page);
        return 0;
    }
    if (message == WM_SETFOCUS && control->controlId == kNetworkKeyEdit) {
        OptAddPendingUpdates(ctx, kPendingNetworkKey);
        return 0;
    }
    if (message != WM_COMMAND) return 0;
    if (control->controlId == kNetworkKeyEdit) {
        if (HIWORD(wParam) != EN_CHANGE && HIWORD(wParam) != EN_UPDATE) return 0;
        PgDispatchControlCommand(ctx, page, control, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
        return 1;
    }
    const bool checked = page->window != nullptr && IsDlgButtonChecked(page->window, control->controlId) == BST_CHECKED;
    const int64_t bound = control->item != nullptr ? OptReadItem(ctx, control->item) : 0;
    if ((checked && bound == 0) || (!checked && bound == 1)) {
        PgDispatchControlCommand(ctx, page, control, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------- dialog 4022: authentication

int authentication_ok(DriverContext* ctx, DialogRecord* page) {
    if (ok_rules_refuse(ctx, page)) return 1;
    if (authentication_on(ctx) && !is_empty(ctx, ITEM_wdmAuthenticationPassword)) {
        const int confirmed = confirm_secret(ctx, page->window, kAuthPasswordInputDialog,
                                             ITEM_wdmAuthenticationPassword, ITEM_wdmChkAuthenticationPassword);
        if (confirmed != 1) {
            if (confirmed < 0) show_warning(ctx, page->window, kMsgAuthPasswordsDiffer);
            empty_item(ctx, ITEM_wdmAuthenticationPassword);
            focus_control(ctx, page, kAuthPasswordEdit);
            return 1;
        }
    }
    const uint32_t filled = PrnGetAuthFieldsMask(ctx, PRN_AUTH_USER | PRN_AUTH_PASSWORD);
    PrnJobControlConnect(ctx);
    if ((filled & PRN_AUTH_USER) != 0) {
        PrnJobControlSendItems(ctx, kFieldAuthUser);
        OptSetAuthCharsetItems(ctx, 1);
    } else {
        PrnJobControlNotify(ctx, kNoticeNoUser);
        empty_item(ctx, ITEM_wdmAuthenticationUserName);
    }
    if ((filled & PRN_AUTH_PASSWORD) != 0) {
        PrnJobControlSendItems(ctx, kFieldAuthPassword);
        OptSetAuthCharsetItems(ctx, 2);
    } else {
        empty_item(ctx, ITEM_wdmAuthenticationPassword);
        PrnJobControlSendItems(ctx, kFieldAuthPassword);
    }
    PrnJobControlDisconnect(ctx);
    return 0;
}

// ---------------------------------------------------------------- 1027, 4029, 1065

// The user code is confirmed (1028) first; only Yes takes it. No, Esc or
// the close box (the confirmation closed unanswered), or a confirmation
// that cannot be shown, keeps the user-code dialog open.
int user_code_ok(DriverContext* ctx, DialogRecord* page) {
    const int result = PgRunSubDialog(ctx, 4, kUserCodeConfirmDialog, page->window);
    return result == IDYES ? 0 : 1;
}

bool write_dword(DriverContext* ctx, const WCHAR* name, DWORD value) {
    OptNoteSettingsStored();
    return SetPrinterDataW(ctx->printer, const_cast<LPWSTR>(name), REG_DWORD, reinterpret_cast<LPBYTE>(&value),
                           sizeof value) == ERROR_SUCCESS;
}

int disk_limit_ok(DriverContext* ctx, DialogRecord* page) {
    const int64_t limit = stored_value(ctx, ITEM_qdmDiskSpace);
    if (OptValueAsI32(limit) == -1) {
        focus_control(ctx, page, kDiskLimitEdit);
        return 1;
    }
    write_dword(ctx, TEXT("DiskLimit"), OptValueAsU32(limit));
    return 0;
}

int service_ok(DriverContext* ctx, DialogRecord* page) {
    static const struct {
        uint16_t itemId;
        const WCHAR* name;
    } kKept[] = {{ITEM_qdmHidden2Func3, TEXT("QMFSave")}, {ITEM_qdmHidden2Func4, TEXT("QDFSave")}};
    for (const auto& kept : kKept) {
        const int64_t value = stored_value(ctx, kept.itemId);
        if (value != 0)
            write_dword(ctx, kept.name, OptValueAsU32(value));
        else if (DeletePrinterDataW(ctx->printer, const_cast<LPWSTR>(kept.name)) == ERROR_SUCCESS)
            OptNoteSettingsStored();
    }
    if (stored_value(ctx, ITEM_qdmHidden2Func5) != 0 &&
        PgRunSubDialog(ctx, 4, kDiskLimitDialog, page->window) != IDOK) {
        PgRefreshPage(ctx, page, 1);
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------- refusal notices (32775)

int after_refusal(DriverContext* ctx, DialogRecord* page, uint64_t symbol) {
    const MessageEntry* entry = OptFindMessage(ctx, static_cast<uint16_t>(symbol));
    if (entry == nullptr) return 1;
    if (page->templateId == kPrintTypeDialog) {
        for (uint16_t id : kUserIdRefusals)
            if (entry->textId == id) {
                focus_control(ctx, page, kUserIdEdit);
                return 1;
            }
        refuse_password(ctx, page, password_edit_of(stored_value(ctx, ITEM_qdmPrnMethod)));
    } else if (page->templateId == kAuthenticationDialog) {
        if (entry->textId == kRefusalAuthUser) focus_control(ctx, page, kAuthUserEdit);
        if (entry->textId == kRefusalAuthPassword) focus_control(ctx, page, kAuthPasswordEdit);
    }
    return 1;
}

// The page-level OK of the modal dialogs; 1 keeps the dialog open.
int dialog_ok(DriverContext* ctx, DialogRecord* page) {
    switch (page->templateId) {
    case kAuthenticationDialog:
        return authentication_ok(ctx, page);
    case kUserCodeDialog:
        return user_code_ok(ctx, page);
    case kDiskLimitDialog:
        return disk_limit_ok(ctx, page);
    case kServiceDialog:
        return service_ok(ctx, page);
    default:
        return 0;
    }
}

}  // namespace

int FmJobTypeAction(DriverContext* ctx, uint16_t action, void* state) {
    if (ctx == nullptr || ctx->work == nullptr) return 0;
    DialogRecord* active = OptFindDialog(ctx, static_cast<uint16_t>(ctx->activeDialog & 0xFFFF));
    switch (action) {
    case kActionQueryPrinter:
        PrnRefreshBidiWithProgress(ctx, active != nullptr ? active->window : nullptr);
        StgReadJobFields(ctx, 1);
        return 1;
    case kActionShowControlAlert: {
        const UiWorkArea* ui = PgGetUiWorkArea(ctx);
        const ControlRecord* control =
            active != nullptr && ui != nullptr ? OptFindControl(ctx, active, ui->lastCommandId) : nullptr;
        if (control != nullptr && control->node != nullptr) PgShowNodeAlert(ctx, active, control->node);
        return 1;
    }
    default:
        return OptJobModuleOnAction(ctx, action, state);
    }
}

int FmJobTypeUiHandler(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                       uint64_t wParam, uint64_t lParam, void*) {
    return FmJobTypePageMessage(ctx, page, control, message, wParam, lParam);
}

int FmJobTypeNotify(DriverContext* ctx, uint32_t event, void* argument, void* state) {
    if (event == OPT_EVENT_CONTROL_STATE) {
        if (ctx == nullptr || ctx->work == nullptr || argument == nullptr) return 0;
        return network_key_state(ctx, static_cast<ModuleEventControlState*>(argument));
    }
    if (event != OPT_EVENT_SERVICE_GESTURE) return OptJobModuleOnEvent(ctx, event, argument, state);
    if (ctx == nullptr || ctx->work == nullptr) return 1;
    const auto* target = static_cast<const ModuleEventDialogControl*>(argument);
    HWND owner = target != nullptr && target->dialog != nullptr ? target->dialog->window : nullptr;
    if (stored_value(ctx, ITEM_qdmCallSrc) != 1) return 1;
    PgRunSubDialog(ctx, 4, kServiceDialog, owner);
    if (ctx->work->acceptFlag == 1 && owner != nullptr) {
        HWND sheet = GetParent(owner);
        auto current = static_cast<WPARAM>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        SendMessageW(sheet, PSM_CHANGED, current, 0);
    }
    return 1;
}

BOOL FmIsJobTypeDialog(uint16_t dialogId) {
    switch (dialogId) {
    case kPrintTypeDialog: case kPasswordInputDialog: case kAdvancedPage: case kAuthPasswordInputDialog:
    case kNetworkKeyInputDialog: case kAuthenticationDialog: case kUserCodeDialog: case kUserCodeConfirmDialog:
    case kDiskLimitDialog: case kServiceDialog:
        return TRUE;
    default:
        return FALSE;
    }
}

int FmJobTypeDialogMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                           uint64_t wParam, uint64_t lParam) {
    if (ctx == nullptr || ctx->work == nullptr || page == nullptr) return 0;
    if (message == PG_WM_REFUSED) return after_refusal(ctx, page, wParam);
    if (control != nullptr && (message == WM_CHAR || message == WM_PASTE)) {
        const EditFilterRow* filter = filter_of(page->templateId, control->controlId);
        if (filter == nullptr) return 0;
        if (message == WM_CHAR) return typed_allowed(filter->typed, static_cast<WCHAR>(wParam)) ? 0 : 1;
        return paste_allowed(*filter) ? 0 : 1;
    }
    if (control != nullptr && message == WM_COMMAND && LOWORD(wParam) != control->controlId) return 0;
    switch (page->templateId) {
    case kPrintTypeDialog:
        return print_type_message(ctx, page, control, message, wParam);
    case kAdvancedPage:
        return advanced_page_message(ctx, page, control, message, wParam, lParam);
    default:
        break;
    }
    if (control == nullptr && message == WM_COMMAND && LOWORD(wParam) == IDOK) return dialog_ok(ctx, page);
    return 0;
}

BOOL FmJobTypePasteAllowed(uint16_t controlId) {
    const EditFilterRow* filter = filter_of(0, controlId);
    return filter == nullptr || paste_allowed(*filter) ? TRUE : FALSE;
}
