// The preset list and its dialogs: lookups by name, swaps, removal and
// import of the entries of the printer's section of the settings INI
// ("Count", "PresetList<k>" with "Name" and "Comment"), the maintenance
// dialog 1007 and the save-preset dialog 1032.
//
// Reads and writes the settings INI's printer section; reads the name and
// comment of the preset files it imports; runs the in-use test of the
// settings files on a removed entry's file. Keeps the device values a
// refresh saved in the context's UiWorkArea. Runs on the thread that owns
// the dialogs.

#include <string>
#include <vector>

#include "fm.h"
#include "pg_choice.h"
#include "pg_file_dialog.h"
#include "pg_sheet.h"
#include "prn_install_restore.h"
#include "prn_user_lists.h"
#include "settings/stg_bidi_query.h"
#include "settings/stg_restore.h"
#include "settings/stg_ui_strings.h"
#include "settings/stg_user_lists.h"

namespace {

using Text = std::basic_string<WCHAR>;

// Every text buffer in this code has this length, and where the code puts a zero into the last
// cell, the longest usable text is one character shorter.
constexpr DWORD kTextCch = CONTEXT_TEXT_BUFFER_CCH;
constexpr int32_t kSlotCount = static_cast<int32_t>(PRESET_SLOT_COUNT);
constexpr WCHAR kNameSuffix[] = TEXT("Name");
constexpr WCHAR kCommentSuffix[] = TEXT("Comment");
constexpr WCHAR kCountKey[] = TEXT("Count");
// While this bit is set in the pending updates, the save dialog starts from "no preset chosen".
// FmSavePresetDialogMessage clears it on first sight, so it acts once.
constexpr uint32_t kPendingSaveAsNew = 0x10000000;

// The keys of a preset file's own name and comment (in its printer section).
constexpr WCHAR kFileNameKey[] = TEXT("wdmPresetName");
// import_one reads both keys from the section named after the printer, not from the settings INI's
// own printer section.
constexpr WCHAR kFileCommentKey[] = TEXT("wdmPresetComment");

// The items a refresh keeps across the printer's answer: the device class
// and, while custom media apply, the custom media block.
constexpr uint16_t kCustomMediaFirst = 1495;
constexpr uint16_t kCustomMediaLast = 1543;
constexpr uint16_t kDeviceFirst = 10001;
constexpr uint16_t kDeviceLast = 10434;

// The settings INI and the printer's section, or false.
bool settings_ini(DriverContext* ctx, const WCHAR** file, const WCHAR** section) {
    // Callers may use the two pointers only after a true result, since they can already be set
    // when the INI path turns out to be empty.
    if (ctx == nullptr || ctx->work == nullptr) return false;
    *file = OptGetSettingsIniPath(ctx);
    *section = PrnGetSettingsSection(ctx);
    return *file != nullptr && (*file)[0] != 0 && *section != nullptr;
}

// The default handed over is an empty text, so a caller cannot tell a missing key from an empty
// value; both count as "nothing stored".
Text read_key(const WCHAR* section, const WCHAR* key, const WCHAR* file) {
    std::vector<WCHAR> buffer(kTextCch, 0);
    StgIniReadString(section, key, TEXT(""), buffer.data(), kTextCch, file);
    // The last cell is forced to zero so that building the Text below cannot run past the buffer,
    // whatever the read left in it.
    buffer[kTextCch - 1] = 0;
    return Text(buffer.data());
}

// The count is held between 0 and kSlotCount, so loops over the slots stay in range even when the
// stored count is not: -3 becomes 0, and kSlotCount + 5 becomes kSlotCount.
int32_t preset_count(DriverContext* ctx) {
    const int32_t n = StgGetPresetCount(ctx);
    return n < 0 ? 0 : n > kSlotCount ? kSlotCount : n;
}

// The key is built from the slot number, without the list window, so the lookups by name also work
// where no list control exists.
Text slot_name(DriverContext* ctx, int32_t slot) {
    const WCHAR* file = nullptr;
    const WCHAR* section = nullptr;
    if (!settings_ini(ctx, &file, &section)) return Text();
    WCHAR key[64];
    StgFormatPresetKey(key, 64, static_cast<uint32_t>(slot), PRESET_KEY_NAME);
    return read_key(section, key, file);
}

// The slot key entry index of the list shows ("PresetList<k>"), or empty.
Text entry_key(const ControlRecord* list, int32_t index) {
    WCHAR key[PG_PRESET_KEY_CCH];
    // The key is taken from the list's own entry and not computed from the index, so a swap or
    // removal touches the entry that the list shows. The list must therefore still match the INI
    // when this runs.
    if (list == nullptr || list->window == nullptr || !PgGetListEntryText(list->window, index, key, PG_PRESET_KEY_CCH))
        return Text();
    return Text(key);
}

int64_t preset_value(DriverContext* ctx) { return OptGetItemUiValueById(ctx, ITEM_qdmPresetNo, nullptr); }

HWND item_window(const DialogRecord* dialog, uint16_t id) {
    return dialog != nullptr && dialog->window != nullptr ? GetDlgItem(dialog->window, id) : nullptr;
}

// A missing dialog or control is passed over in silence. With selectAll, the range 0 to -1 marks
// the whole text, so typing replaces it.
void focus_item(const DialogRecord* dialog, uint16_t id, bool selectAll) {
    HWND w = item_window(dialog, id);
    if (w == nullptr) return;
    SetFocus(w);
    if (selectAll) SendMessageW(w, EM_SETSEL, 0, -1);
}

// LB_GETCURSEL gives LB_ERR, which is -1, when nothing is selected. The button handlers rely on
// this: their tests for a slot of at least 1 refuse both "no selection" and slot 0.
LRESULT list_selection(const ControlRecord* list) { return SendMessageW(list->window, LB_GETCURSEL, 0, 0); }
LRESULT list_entries(const ControlRecord* list) { return SendMessageW(list->window, LB_GETCOUNT, 0, 0); }

// Slot s of the list made the selected and applied preset.
void take_slot(DriverContext* ctx, DialogRecord* dialog, ControlRecord* list, int32_t slot) {
    // LB_SETCURSEL sends no selection notification to the parent, so the slot is applied, the item
    // value set and the change check run by hand here. List slots count from 0, while item values
    // start at FM_PRESET_VALUE_FIRST; hence the added offset.
    SendMessageW(list->window, LB_SETCURSEL, static_cast<WPARAM>(slot), 0);
    PrnApplyPresetSlot(ctx, slot);
    PrnSetControlItemValue(ctx, list, slot + FM_PRESET_VALUE_FIRST);
    PgCheckControlChange(ctx, dialog, list, slot + FM_PRESET_VALUE_FIRST, 0);
}

// The selected entry's name and comment into the edits' items.
void show_entry(DriverContext* ctx, DialogRecord* dialog, const ControlRecord* list, int force) {
    // One buffer serves both texts, so the name has to be stored in its item before the comment is
    // read over it.
    std::vector<WCHAR> text(kTextCch, 0);
    const auto index = static_cast<int32_t>(list_selection(list));
    FmReadPresetEntryText(ctx, list, index, FM_PRESET_PART_NAME, text.data());
    PrnSetControlIdItemText(ctx, FM_PRESET_NAME_EDIT, text.data());
    FmReadPresetEntryText(ctx, list, index, FM_PRESET_PART_COMMENT, text.data());
    PrnSetControlIdItemText(ctx, FM_PRESET_COMMENT_EDIT, text.data());
    PgRefreshPage(ctx, dialog, force);
}

// ---------------------------------------------------------------- saved device values

void forget_saved_values(UiWorkArea* ui) {
    // The pointer is cleared along with the block, so calling this again, or with no work area,
    // does nothing.
    if (ui == nullptr || ui->savedDeviceValues == nullptr) return;
    GlobalFree(ui->savedDeviceValues);
    ui->savedDeviceValues = nullptr;
}

// The user-interface value of every item the printer's answer must not
// change (the model's device range, the custom media while they apply), kept
// until the dialog's caller writes them back. Nothing is kept when memory
// is short.
void save_device_values(DriverContext* ctx) {
    UiWorkArea* ui = PgGetUiWorkArea(ctx);
    if (ui == nullptr) return;
    // The block of an earlier refresh goes first. A second refresh then leaks nothing, and if the
    // allocation below fails no outdated values remain to be written back.
    forget_saved_values(ui);
    std::vector<SavedDeviceValue> kept;
    for (uint16_t id = kCustomMediaFirst; id <= kCustomMediaLast; ++id)
        if (StgRstFilterCustomMedia(ctx, id))
            if (ItemRecord* item = OptFindItem(ctx, id)) kept.push_back({id, OptGetItemUiValue(ctx, item)});
    for (uint16_t id = kDeviceFirst; id <= kDeviceLast; ++id)
        if (StgRstFilterModelRange(id))
            if (ItemRecord* item = OptFindItem(ctx, id)) kept.push_back({id, OptGetItemUiValue(ctx, item)});
    // Item id 0 ends the block. FmWriteBackSavedDeviceValues has no count and stops at this entry,
    // so it must be present even when no item was kept.
    kept.push_back({0, 0});
    // GPTR gives fixed memory, so the result is used directly as a pointer; forget_saved_values
    // frees it with GlobalFree. The work area owns the block from the last line on.
    auto* block = static_cast<SavedDeviceValue*>(GlobalAlloc(GPTR, kept.size() * sizeof(SavedDeviceValue)));
    if (block == nullptr) return;
    for (size_t i = 0; i < kept.size(); ++i) block[i] = kept[i];
    ui->savedDeviceValues = block;
}

// ---------------------------------------------------------------- one import

// The leaf of path without the text from its last ".".
Text bare_file_name(const WCHAR* path) {
    // For "C:\sets\a.b.rst" the leaf is "a.b.rst" and the result "a.b", as only the last dot
    // counts. A leaf without a dot stays whole, and ".rst" gives an empty name.
    const WCHAR* leaf = path;
    for (const WCHAR* p = path; *p != 0; ++p)
        if (*p == TEXT('\\') || *p == TEXT('/') || *p == TEXT(':')) leaf = p + 1;
    Text name(leaf);
    const size_t dot = name.rfind(TEXT('.'));
    if (dot != Text::npos) name.resize(dot);
    return name;
}

// The preset file at path appended as the new last slot, named and
// commented by what it stores (its file name when it stores no name). The
// list reads preset files from the settings folders only: a file from
// elsewhere is listed as a copy under a new user file name there.
bool import_one(DriverContext* ctx, DialogRecord* dialog, ControlRecord* list, const WCHAR* path) {
    // A full list is refused before anything else, so no file is copied into the settings folders
    // for an entry that could not be added.
    if (path == nullptr || path[0] == 0 || StgGetPresetCount(ctx) >= kSlotCount) return false;
    WCHAR listed[MAX_PATH] = {};
    // The copy is made only when the file cannot be confined to the settings folders. The TRUE for
    // CopyFileW makes it fail rather than overwrite a file that already has the new name.
    if (!StgConfineSettingsFile(path, STG_FILE_READ, listed, MAX_PATH, ctx) &&
        (!PrnMakeUserRestoreFileName(ctx, listed, MAX_PATH) || !CopyFileW(path, listed, TRUE)))
        return false;
    // The printer name is cut to the buffer and then sanitised, because the raw name may not be
    // usable as a section name.
    WCHAR section[MAX_PATH] = {};
    if (const WCHAR* printer = OptGetPrinterName(ctx)) lstrcpynW(section, printer, MAX_PATH);
    PrnSanitiseSectionName(section);
    // Name and comment come from the picked file itself, while the list entry below refers to the
    // path in "listed", which may be the copy.
    Text name = read_key(section, kFileNameKey, path);
    const Text comment = read_key(section, kFileCommentKey, path);
    if (name.empty()) name = bare_file_name(path);
    // The add call's success is judged by the count: it must have grown by exactly one. With 4
    // entries before and 5 after, the new slot is 4 and its value 4 + FM_PRESET_VALUE_FIRST.
    const int32_t before = StgGetPresetCount(ctx);
    OptAddPresetListEntry(ctx, listed, name.c_str(), comment.c_str());
    const int32_t count = StgGetPresetCount(ctx);
    if (count != before + 1) return false;
    PrnApplyPresetSlot(ctx, count - 1);
    const int64_t value = count - 1 + FM_PRESET_VALUE_FIRST;
    PrnSetControlItemValue(ctx, list, value);
    PgCheckControlChange(ctx, dialog, list, value, 0);
    PgReinitPresetControls(ctx);
    // The value is set again after the controls are rebuilt, so the new slot is the chosen one
    // whatever the rebuild left in the item.
    PrnSetControlItemValue(ctx, list, value);
    return true;
}

// The box naming the files that could not be imported (names, ", "
// between them).
void report_failed_imports(DriverContext* ctx, DialogRecord* dialog, const Text& names) {
    PgShowWarningWithText(ctx, dialog != nullptr ? dialog->window : nullptr, FM_MSG_PRESET_IMPORT_FAILED,
                          names.c_str());
}

// ---------------------------------------------------------------- 1007's buttons

int on_move(DriverContext* ctx, DialogRecord* dialog, ControlRecord* list, uint16_t id) {
    const auto sel = static_cast<int32_t>(list_selection(list));
    const auto entries = static_cast<int32_t>(list_entries(list));
    // A target equal to sel means "no move": this covers the first and last entry as well as an
    // empty selection. With sel 2, moving back gives target 1 and is allowed; with sel 1 it gives
    // 0 and is refused below.
    int32_t target = sel;
    if (id == FM_PRESET_MOVE_BACK && sel > 0) target = sel - 1;
    if (id == FM_PRESET_MOVE_NEXT && sel < entries - 1) target = sel + 1;
    // Slot 0 is the standard preset: it never moves and nothing takes its place.
    if (target == sel || sel < 1 || target < 1) return 1;
    // The swap finds its keys through the list entries, so it comes before the rebuild. The
    // selection is set afterwards, on target, so that it follows the moved preset.
    if (!FmSwapPresetEntries(ctx, list, sel, target)) return 1;
    PgReinitPresetControls(ctx);
    SendMessageW(list->window, LB_SETCURSEL, static_cast<WPARAM>(target), 0);
    PrnSetControlItemValue(ctx, list, target + FM_PRESET_VALUE_FIRST);
    show_entry(ctx, dialog, list, 0);
    return 1;
}

int on_delete(DriverContext* ctx, DialogRecord* dialog, ControlRecord* control, ControlRecord* list) {
    // No selection and the standard preset both end here with 0, before the user is asked
    // anything.
    const auto sel = static_cast<int32_t>(list_selection(list));
    if (sel < 1) return 0;
    // The confirmation is the button's own alert of the description file:
    // without one that answers OK nothing is deleted.
    if (PgShowNodeAlert(ctx, dialog, control->node) != IDOK) return 1;
    const auto entries = static_cast<int32_t>(list_entries(list));
    if (sel >= entries) return 1;
    // Neighbour swaps carry the doomed entry to the end and keep the others in order. For A B C D
    // with sel 1, the swaps 1-2 and 2-3 give A C D B, and then only slot 3 has to be removed.
    for (int32_t i = sel; i + 1 < entries; ++i) FmSwapPresetEntries(ctx, list, i, i + 1);
    FmRemoveLastPresetEntry(ctx, list, entries - 1);
    PgReinitPresetControls(ctx);
    // The selection stays at the same position, now showing the entry that moved up, or goes to
    // the new last one. With 4 entries, deleting slot 1 selects 1 and deleting slot 3 selects 2.
    // As sel is at least 1 here, the result is never negative.
    const int32_t next = sel < entries - 1 ? sel : entries - 2;
    take_slot(ctx, dialog, list, next);
    show_entry(ctx, dialog, list, 1);
    return 1;
}

int on_import(DriverContext* ctx, DialogRecord* dialog, ControlRecord* control, ControlRecord* list, uint64_t wParam,
              uint64_t lParam) {
    if (list_entries(list) >= kSlotCount) return 1;
    // The button's own command has to run first: the picked path is read only when acceptFlag is
    // set after it, and otherwise the click ends without an import.
    PgDispatchControlCommand(ctx, dialog, control, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
    if (ctx->work->acceptFlag == 0) return 1;
    std::vector<WCHAR> picked(PG_FILE_PATH_CCH, 0);
    lstrcpynW(picked.data(), FmGetPickedFilePath(ctx), PG_FILE_PATH_CCH);
    const int32_t offset = FmGetPickedFileNameOffset(ctx);
    const Text path(picked.data());
    const bool several = offset > 0 && static_cast<size_t>(offset) < path.size() &&
                         path.find(TEXT(' '), static_cast<size_t>(offset)) != Text::npos;
    if (several)
        FmImportPresetFiles(ctx, dialog, control, list, picked.data(), offset);
    else if (!import_one(ctx, dialog, list, picked.data()))
        report_failed_imports(ctx, dialog, path.substr(offset > 0 && static_cast<size_t>(offset) < path.size()
                                                           ? static_cast<size_t>(offset)
                                                           : 0));
    PgRefreshPage(ctx, dialog, 1);
    return 1;
}

// The tooltip anchor: the button's centre in the dialog's client area.
void point_tooltip_at(DriverContext* ctx, DialogRecord* dialog, ControlRecord* button) {
    if (dialog->window == nullptr || button->window == nullptr) return;
    RECT r{};
    // GetWindowRect answers in screen coordinates. The RECT is mapped as two points, so both
    // corners are converted to the dialog's client area before the centre is taken.
    GetWindowRect(button->window, &r);
    MapWindowPoints(nullptr, dialog->window, reinterpret_cast<POINT*>(&r), 2);
    PgSetTooltipTarget(ctx, button, dialog->window, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

int on_refresh(DriverContext* ctx, DialogRecord* dialog, ControlRecord* button, ControlRecord* list) {
    StgQueryDeviceWithUi(ctx, dialog->window);
    point_tooltip_at(ctx, dialog, button);
    // The values are kept after the device query but before the list is refreshed and a slot
    // applied, as those later steps may change the items.
    save_device_values(ctx);
    PrnRefreshPresetList(ctx, 1);
    // A duplicate name makes its slot the selected one; otherwise the standard slot 0 is taken.
    // The warning is only posted, so it does not interrupt the steps below.
    int32_t slot = FmSelectPresetSlotByName(ctx, dialog->window, -1);
    if (slot < 0) slot = 0;
    PgReinitPresetControls(ctx);
    SendMessageW(list->window, LB_SETCURSEL, static_cast<WPARAM>(slot), 0);
    focus_item(dialog, FM_PRESET_NAME_EDIT, true);
    take_slot(ctx, dialog, list, slot);
    PgRefreshPage(ctx, dialog, 1);
    return 1;
}

// 2145 and 2146: the text is stored; once the edit is left, the selected
// slot (never slot 0) takes the name and comment unless the name is empty;
// a slot whose file cannot be written keeps its own, and the user is told.
int on_name_edit(DriverContext* ctx, DialogRecord* dialog, ControlRecord* control, ControlRecord* list,
                 uint64_t wParam, uint64_t lParam) {
    // The high word of wParam is the notification. A change only passes the text on; the preset is
    // saved when the edit loses the focus, not on each keystroke.
    const UINT code = HIWORD(wParam);
    if (code != EN_KILLFOCUS && code != EN_CHANGE) return 0;
    PgDispatchControlCommand(ctx, dialog, control, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
    if (code != EN_KILLFOCUS) return 1;
    const auto sel = static_cast<int32_t>(list_selection(list));
    // The upper bound matters because the list and the stored count are separate sources: a
    // selection beyond the stored presets is not saved.
    if (sel > 0 && sel < preset_count(ctx) && !FmRejectEmptyPresetName(ctx, dialog, list, sel)) {
        // The result is reset first so that an earlier operation's outcome is not taken for that
        // of this save.
        OptSetRestoreResult(ctx, RST_OK);
        if (!PrnSavePresetSlot(ctx, sel)) PgShowSaveFailure(ctx, dialog->window);
    }
    return 1;
}

int maintenance_page_message(DriverContext* ctx, DialogRecord* dialog, ControlRecord* list, uint32_t message,
                             uint64_t wParam) {
    if (message == WM_INITDIALOG) {
        // Values left from an earlier run of the dialog are dropped when it opens, so only a
        // refresh made in this run can be written back.
        forget_saved_values(PgGetUiWorkArea(ctx));
        return 0;
    }
    if (message != PG_WM_PRESET_DUPLICATE) return 0;
    // FmSelectPresetSlotByName puts the slot into wParam. The message is posted, so the list may
    // have shrunk by the time it arrives; an outdated slot is dropped without a box.
    const auto slot = static_cast<int64_t>(wParam);
    if (slot < 0 || slot >= preset_count(ctx)) return 1;
    PgShowWarning(ctx, dialog->window, FM_MSG_PRESET_NAME_USED);
    focus_item(dialog, FM_PRESET_NAME_EDIT, false);
    take_slot(ctx, dialog, list, static_cast<int32_t>(slot));
    PgRefreshPage(ctx, dialog, 1);
    return 1;
}

// ---------------------------------------------------------------- 1032

// 1 when the save may go on, with qdmPresetNo naming the slot to write
// (118: a new entry); 0 when it is refused (the box shown, the focus in
// the name edit).
bool accept_save(DriverContext* ctx, DialogRecord* dialog) {
    std::vector<WCHAR> name(kTextCch, 0);
    // If the item does not exist the buffer stays empty, and the save is refused like one with an
    // empty name.
    if (ItemRecord* item = OptFindItem(ctx, ITEM_wdmPresetName)) OptGetItemText(ctx, item, name.data());
    name[kTextCch - 1] = 0;
    const int64_t preset = preset_value(ctx);
    const auto selected = static_cast<int32_t>(preset - FM_PRESET_VALUE_FIRST);
    // The selected slot is preferred, so when several slots share the name, the preset's own one
    // is found and is not mistaken for a clash.
    int32_t s = FmFindPresetSlotByName(ctx, name.data(), selected);
    uint16_t refusal = name[0] == 0 ? FM_MSG_PRESET_NAME_EMPTY : 0;
    // With an existing preset chosen, an unused name renames that slot, its own name keeps it, and
    // the name of another slot is refused. With none chosen, s stays -1 for a new entry or names
    // the slot to overwrite.
    if (refusal == 0 && preset > FM_PRESET_VALUE_NONE) {
        if (s < 0) s = selected;
        else if (s != selected) refusal = FM_MSG_PRESET_NAME_USED;
    }
    // A full list stops only new entries, for which s is still negative; writing to an existing
    // slot needs no room.
    if (refusal == 0 && StgGetPresetCount(ctx) > kSlotCount - 1 && s < 0) refusal = FM_MSG_PRESET_LIST_FULL;
    // Slot 0, the standard settings, is never written, whatever its file.
    if (refusal == 0 && (s == 0 || (s > 0 && !PrnIsPresetSlotWritable(ctx, s)))) refusal = FM_MSG_PRESET_READ_ONLY;
    bool refused = refusal != 0;
    if (refused) {
        PgShowWarning(ctx, dialog->window, refusal);
    } else if (s > 0 && preset == FM_PRESET_VALUE_NONE) {
        refused = PgShowWarningButtons(ctx, dialog->window, FM_MSG_PRESET_OVERWRITE, MB_YESNO) != IDYES;
    }
    if (refused) {
        focus_item(dialog, FM_PRESET_SAVE_NAME_EDIT, false);
        return false;
    }
    OptSetItemUiValueById(ctx, ITEM_qdmPresetNo, s >= 0 ? s + FM_PRESET_VALUE_FIRST : FM_PRESET_VALUE_NONE);
    return true;
}

}  // namespace

// ---------------------------------------------------------------- lookups by name

int32_t FmFindPresetSlotByName(DriverContext* ctx, const WCHAR* name, int32_t preferredSlot) {
    // An empty name never matches; otherwise it would find slots whose name is missing.
    if (name == nullptr || name[0] == 0) return -1;
    const WCHAR* file = nullptr;
    const WCHAR* section = nullptr;
    if (!settings_ini(ctx, &file, &section)) return -1;
    const Text wanted(name);
    // The first match is held back while the search goes on for the preferred slot. If slots 1 and
    // 3 share a name, preferring 3 gives 3, and any other preference gives 1. The comparison is
    // exact, including case.
    int32_t first = -1;
    for (int32_t slot = 0; slot < preset_count(ctx); ++slot) {
        if (slot_name(ctx, slot) != wanted) continue;
        if (slot == preferredSlot) return slot;
        if (first < 0) first = slot;
    }
    return first;
}

// The window and the slot are not used. The answer is the later slot of the first pair found: the
// names A, B, B give 2. Unnamed slots do not count as duplicates of each other, and -1 means that
// all names differ.
int32_t FmFindDuplicatePresetName(DriverContext* ctx, HWND, int32_t) {
    const WCHAR* file = nullptr;
    const WCHAR* section = nullptr;
    if (!settings_ini(ctx, &file, &section)) return -1;
    const int32_t n = preset_count(ctx);
    std::vector<Text> names;
    for (int32_t slot = 0; slot < n; ++slot) names.push_back(slot_name(ctx, slot));
    for (int32_t i = 0; i < n; ++i) {
        if (names[static_cast<size_t>(i)].empty()) continue;
        for (int32_t j = i + 1; j < n; ++j)
            if (names[static_cast<size_t>(j)] == names[static_cast<size_t>(i)]) return j;
    }
    return -1;
}

// The message is posted, not sent, so the caller finishes its own work before the warning is
// handled. Without a window the slot is still returned, but no warning follows.
int32_t FmSelectPresetSlotByName(DriverContext* ctx, HWND window, int32_t slot) {
    const int32_t found = FmFindDuplicatePresetName(ctx, window, slot);
    if (found >= 0 && window != nullptr) PostMessageW(window, PG_WM_PRESET_DUPLICATE, static_cast<WPARAM>(found), 0);
    return found;
}

// ---------------------------------------------------------------- entries

int FmSwapIniValues(DriverContext* ctx, const WCHAR* section, const WCHAR* keyA, const WCHAR* keyB) {
    const WCHAR* file = nullptr;
    const WCHAR* printer = nullptr;
    if (section == nullptr || keyA == nullptr || keyB == nullptr || !settings_ini(ctx, &file, &printer)) return 0;
    // Both values are read before either is written, or the first write would destroy one of them.
    // A missing key reads as empty, so its partner ends up empty.
    const Text a = read_key(section, keyA, file);
    const Text b = read_key(section, keyB, file);
    const BOOL wroteA = StgIniWriteString(section, keyA, b.c_str(), file);
    const BOOL wroteB = StgIniWriteString(section, keyB, a.c_str(), file);
    return wroteA && wroteB ? 1 : 0;
}

// The keys stay in place and their values trade: swapping "PresetList2" and "PresetList3"
// exchanges the file, the "Name" and the "Comment" values. All three must move together, or a
// preset would show another one's name.
int FmSwapPresetEntries(DriverContext* ctx, const ControlRecord* list, int32_t a, int32_t b) {
    const WCHAR* file = nullptr;
    const WCHAR* section = nullptr;
    if (!settings_ini(ctx, &file, &section)) return 0;
    const Text keyA = entry_key(list, a);
    const Text keyB = entry_key(list, b);
    if (keyA.empty() || keyB.empty()) return 0;
    FmSwapIniValues(ctx, section, keyA.c_str(), keyB.c_str());
    FmSwapIniValues(ctx, section, (keyA + kNameSuffix).c_str(), (keyB + kNameSuffix).c_str());
    FmSwapIniValues(ctx, section, (keyA + kCommentSuffix).c_str(), (keyB + kCommentSuffix).c_str());
    // The snapshot is released because it may still hold the order from before the swap.
    StgPresetSnapshot(ctx, nullptr, PRESET_SNAPSHOT_FREE);
    return 1;
}

int FmClearPresetEntryText(DriverContext* ctx, const ControlRecord* list, int32_t index) {
    const WCHAR* file = nullptr;
    const WCHAR* section = nullptr;
    if (!settings_ini(ctx, &file, &section)) return 0;
    const Text key = entry_key(list, index);
    if (key.empty()) return 0;
    // The three keys are overwritten with empty texts; "Count" is left alone, so
    // FmRemoveLastPresetEntry lowers it itself.
    StgIniWriteString(section, key.c_str(), TEXT(""), file);
    StgIniWriteString(section, (key + kNameSuffix).c_str(), TEXT(""), file);
    StgIniWriteString(section, (key + kCommentSuffix).c_str(), TEXT(""), file);
    return 1;
}

// The entry must already be the last one, because lowering "Count" drops the highest slot.
// on_delete moves it there first.
int FmRemoveLastPresetEntry(DriverContext* ctx, const ControlRecord* list, int32_t index) {
    const WCHAR* file = nullptr;
    const WCHAR* section = nullptr;
    if (!settings_ini(ctx, &file, &section)) return 0;
    const Text key = entry_key(list, index);
    if (key.empty()) return 0;
    // The file name is read before the entry is cleared, since clearing wipes the value it comes
    // from.
    const Text presetFile = read_key(section, key.c_str(), file);
    FmClearPresetEntryText(ctx, list, index);
    const int32_t count = StgGetPresetCount(ctx);
    WCHAR number[16];
    // The new count does not go below 0, even if the stored one was already 0 or negative.
    wsprintfW(number, TEXT("%d"), count > 0 ? count - 1 : 0);
    StgIniWriteString(section, kCountKey, number, file);
    StgPresetSnapshot(ctx, nullptr, PRESET_SNAPSHOT_FREE);
    // The preset file itself stays where it is: deleting a preset never
    // deletes its file. The in-use test still runs on a writable ".rst"
    // file, and nothing is done with its answer.
    const size_t n = presetFile.size();
    if (n >= 3 && lstrcmpiW(presetFile.c_str() + n - 3, TEXT("rst")) == 0 &&
        PrnIsRestoreFileWritable(ctx, presetFile.c_str()))
        PgIsSettingsFileInUse(ctx, presetFile.c_str());
    return 1;
}

int FmImportPresetFiles(DriverContext* ctx, DialogRecord* dialog, ControlRecord*, ControlRecord* list,
                        const WCHAR* picked, int32_t nameOffset) {
    if (picked == nullptr || nameOffset <= 0) return 0;
    const Text all(picked);
    if (static_cast<size_t>(nameOffset) >= all.size()) return 0;
    // For "C:\in a.rst b.rst" with offset 6, the folder part "C:\in " loses its space and gains a
    // backslash. The names a.rst and b.rst are then each joined to "C:\in\".
    Text folder = all.substr(0, static_cast<size_t>(nameOffset));
    while (!folder.empty() && folder.back() == TEXT(' ')) folder.pop_back();
    if (folder.empty()) return 0;
    if (folder.back() != TEXT('\\')) folder += TEXT('\\');
    int imported = 0;
    Text failed;
    size_t at = static_cast<size_t>(nameOffset);
    while (at < all.size()) {
        // After the last name find gives npos, which the minimum turns into the text's length, so
        // the loop ends after it. Two spaces in a row make an empty piece, which is skipped.
        const size_t end = std::min(all.find(TEXT(' '), at), all.size());
        if (end > at) {
            const Text name = all.substr(at, end - at);
            const Text path = folder + name;
            // A path that would not fit the path buffer with its terminator counts as failed
            // without being tried. One failure does not stop the remaining files.
            if (path.size() < static_cast<size_t>(PG_FILE_PATH_CCH) && import_one(ctx, dialog, list, path.c_str()))
                ++imported;
            else
                failed += (failed.empty() ? Text() : Text(TEXT(", "))) + name;
        }
        at = end + 1;
    }
    // The failures are gathered and shown in a single box after the last file, not one box for
    // each.
    if (!failed.empty()) report_failed_imports(ctx, dialog, failed);
    return imported;
}

// ---------------------------------------------------------------- the dialogs

void FmProposePresetName(DriverContext* ctx) {
    ItemRecord* item = OptFindItem(ctx, ITEM_wdmPresetName);
    if (item == nullptr || ctx->work == nullptr) return;
    std::vector<WCHAR> name(kTextCch, 0);
    OptGetItemText(ctx, item, name.data());
    name[kTextCch - 1] = 0;
    const auto preferred = static_cast<int32_t>(preset_value(ctx) - FM_PRESET_VALUE_FIRST);
    // The prefix is added only when a slot already bears the name; an unused or empty name is left
    // as it is.
    if (FmFindPresetSlotByName(ctx, name.data(), preferred) < 0) return;
    std::vector<WCHAR> prefix(kTextCch, 0);
    StgLoadUiString(ctx, FM_STR_PRESET_NAME_PREFIX, prefix.data(), static_cast<int32_t>(kTextCch), TRUE);
    prefix[kTextCch - 1] = 0;
    const Text proposed = Text(prefix.data()) + name.data();
    OptSetItemText(ctx, item, proposed.c_str());
}

int FmRejectEmptyPresetName(DriverContext* ctx, DialogRecord* dialog, const ControlRecord* list, int32_t index) {
    std::vector<WCHAR> name(kTextCch, 0);
    PrnGetControlIdItemText(ctx, FM_PRESET_NAME_EDIT, name.data());
    name[kTextCch - 1] = 0;
    if (name[0] != 0) return 0;
    PgShowWarning(ctx, dialog != nullptr ? dialog->window : nullptr, FM_MSG_PRESET_NAME_EMPTY);
    focus_item(dialog, FM_PRESET_NAME_EDIT, false);
    // The selection is put back on the slot whose name was emptied, so the user corrects the right
    // entry.
    if (list != nullptr && list->window != nullptr)
        SendMessageW(list->window, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    return 1;
}

int FmPresetMaintenanceMessage(DriverContext* ctx, DialogRecord* dialog, ControlRecord* control, uint32_t message,
                               uint64_t wParam, uint64_t lParam) {
    // The result 1 means the message was dealt with here, and 0 leaves it to the caller. The
    // handlers below use list->window without checking it, so a missing list ends the call at this
    // point.
    if (ctx == nullptr || ctx->work == nullptr || dialog == nullptr) return 0;
    ControlRecord* list = OptFindControl(ctx, dialog, FM_PRESET_LIST);
    if (list == nullptr || list->window == nullptr) return 0;
    // No control means that the message is for the dialog itself, such as its start or the posted
    // duplicate warning.
    if (control == nullptr) return maintenance_page_message(ctx, dialog, list, message, wParam);
    if (control->controlId == FM_PRESET_STATUS && message == WM_PAINT) {
        FmBuildSummaryText(ctx, dialog, control);
        return 0;
    }
    if (message != WM_COMMAND || LOWORD(wParam) != control->controlId) return 0;
    switch (control->controlId) {
    case FM_PRESET_MOVE_BACK:
    case FM_PRESET_MOVE_NEXT: return on_move(ctx, dialog, list, control->controlId);
    case FM_PRESET_DELETE: return on_delete(ctx, dialog, control, list);
    case FM_PRESET_IMPORT: return on_import(ctx, dialog, control, list, wParam, lParam);
    case FM_PRESET_REFRESH: return on_refresh(ctx, dialog, control, list);
    case FM_PRESET_NAME_EDIT:
    case FM_PRESET_COMMENT_EDIT: return on_name_edit(ctx, dialog, control, list, wParam, lParam);
    default: return 0;
    }
}

int FmSavePresetDialogMessage(DriverContext* ctx, DialogRecord* dialog, uint32_t message, uint64_t wParam,
                              uint64_t) {
    if (ctx == nullptr || ctx->work == nullptr || dialog == nullptr) return 0;
    // This runs before the message is looked at, so when the bit is set as the dialog opens, the
    // name proposal already works with no preset chosen. Clearing the bit keeps later messages
    // from undoing the user's choice.
    if ((OptGetPendingUpdates(ctx) & kPendingSaveAsNew) != 0) {
        OptSetItemUiValueById(ctx, ITEM_qdmPresetNo, FM_PRESET_VALUE_NONE);
        OptClearPendingUpdates(ctx, kPendingSaveAsNew);
    }
    if (message == WM_INITDIALOG) {
        FmProposePresetName(ctx);
        return 0;
    }
    // Here 0 lets OK take its normal course, and 1 holds it back after a refusal, with the focus
    // already in the name edit.
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) return accept_save(ctx, dialog) ? 0 : 1;
    return 0;
}

int FmWriteBackSavedDeviceValues(DriverContext* ctx) {
    UiWorkArea* ui = PgGetUiWorkArea(ctx);
    if (ui == nullptr || ui->savedDeviceValues == nullptr) return 0;
    // The walk ends at the entry with id 0 that save_device_values appended. Items that can no
    // longer be found are skipped.
    for (const SavedDeviceValue* v = ui->savedDeviceValues; v->itemId != 0; ++v)
        if (ItemRecord* item = OptFindItem(ctx, v->itemId)) OptSetItemUiValue(ctx, item, v->uiValue);
    // The block is freed once written back, so a second call finds nothing and returns 0.
    forget_saved_values(ui);
    return 1;
}
