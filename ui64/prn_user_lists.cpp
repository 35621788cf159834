// The printer's user lists as the property sheets, the set-up and the
// migration work on them: applying a preset with its fallback and warning,
// the preset's name and comment, per-user preset files, rewriting a whole
// list in the current format, quality-set names, deleting a stamp, and the
// model's default stamps and user sizes.
//
// Imports go through the library's restore-file variant (the settings mutex
// is taken there and no warning is shown under it). A section other than the
// printer's own is reached by pointing the printer-name slot at it for the
// transfer (StgTransferNamedSection puts the name back on every path).

#include "prn_user_lists.h"

#include <cstring>
#include <iterator>

#include "model/mdl_build.h"
#include "option/opt_checks.h"
#include "settings/stg_default_restore.h"
#include "settings/stg_restore.h"
#include "settings/stg_ui_strings.h"
#include "settings/stg_user_lists.h"
#include "wcrt.h"

namespace {

// Room for an INI key with its terminator. suffixed refuses a key that would not fit with its
// suffix, so a key is never cut short into the name of another one.
constexpr DWORD kKeyCch = 40;
constexpr DWORD kTextCch = 1025;
// Sizes of the 8-bit name and comment as they are cleared, filled and copied here. The two items'
// storage must be at least this long, since the copies move the full size whatever the text's
// length.
constexpr int kPresetNameBytes = 37;
constexpr int kPresetCommentBytes = 513;
constexpr DWORD kPresetImportFlags = RST_SILENT | RST_CLASS_PRESET;  // 0x8004
constexpr uint16_t kPresetFallbackWarning = RST_WARN_HEADER;         // 10023
// One per four-digit number, 0000 to 9999. It is also the size of the flag array in
// add_user_preset_files, so it must not fall below what user_file_number can answer.
constexpr uint32_t kUserFileNames = 10000;
constexpr uint32_t kFirstSizeString = 109;

// Most functions below rely on this test before they touch ctx->work or ask for a path. A null
// context makes them do nothing or answer FALSE, 0 or an empty text.
bool usable(const DriverContext* ctx) { return ctx != nullptr && ctx->work != nullptr; }

// The settings INI and the printer's section, copied out of the work area
// (later calls may reuse its buffers).
struct PrinterKeys {
    WCHAR ini[MAX_PATH];
    WCHAR section[MAX_PATH];
    // False when the INI path or the section is empty. Reads then give an empty text or 0 and
    // writes give FALSE, so callers need no test of their own before using the keys.
    bool ok;
    explicit PrinterKeys(DriverContext* ctx) {
        ini[0] = section[0] = 0;
        if (usable(ctx)) {
            lstrcpynW(ini, OptGetSettingsIniPath(ctx), MAX_PATH);
            lstrcpynW(section, OptGetPrinterName(ctx), MAX_PATH);
        }
        ok = ini[0] != 0 && section[0] != 0;
    }
    void Read(const WCHAR* key, WCHAR* dst, DWORD size) const {
        // Emptied before the test, so the caller gets a terminated text for a null key or an
        // unusable context too.
        dst[0] = 0;
        if (ok && key != nullptr) StgIniReadString(section, key, TEXT(""), dst, size, ini);
    }
    int32_t ReadInt(const WCHAR* key) const {
        return ok ? static_cast<int32_t>(StgIniReadInt(section, key, 0, ini)) : 0;
    }
    BOOL Write(const WCHAR* key, const WCHAR* value) const {
        return ok && key != nullptr ? StgIniWriteString(section, key, value, ini) : FALSE;
    }
};

// The key of a preset slot, built in the caller's buffer. Null for a slot below 0 or from
// PRESET_SLOT_COUNT on, and the buffer is then left unwritten, so it must not be read without
// testing the answer.
const WCHAR* preset_key(WCHAR (&key)[kKeyCch], int32_t slot, int kind = PRESET_KEY_FILE) {
    if (slot < 0 || slot >= static_cast<int32_t>(PRESET_SLOT_COUNT)) return nullptr;
    return StgFormatPresetKey(key, kKeyCch, static_cast<uint32_t>(slot), kind);
}

bool suffixed(WCHAR (&dst)[kKeyCch], const WCHAR* key, const WCHAR* suffix) {
    // The terminator needs a place as well: a key of 35 characters with "Name" makes 39 and fits,
    // one of 36 makes 40 and is refused.
    if (key == nullptr || lstrlenW(key) + lstrlenW(suffix) >= static_cast<int>(kKeyCch)) return false;
    lstrcpynW(dst, key, kKeyCch);
    lstrcatW(dst, suffix);
    return true;
}

// The file a key names, when the settings storage lets it be used.
bool key_file(DriverContext* ctx, const PrinterKeys& keys, const WCHAR* key, DWORD access, WCHAR (&path)[MAX_PATH]) {
    // The name is read into path before the check, so import_preset can tell an entry that names
    // no file from one whose file is refused.
    keys.Read(key, path, MAX_PATH);
    return path[0] != 0 && StgConfineSettingsFile(path, access, nullptr, 0, ctx) != FALSE;
}

// Reports through the context's restore result, not through an answer. A refused file sets
// RST_UNREADABLE, while an entry without a file leaves the result as it was, so the caller must
// set RST_OK first.
void import_preset(DriverContext* ctx, const PrinterKeys& keys, const WCHAR* key, DWORD flags) {
    WCHAR path[MAX_PATH];
    if (key_file(ctx, keys, key, STG_FILE_READ, path)) {
        StgImportRestoreFile(ctx->printer, path, flags, ctx);
    } else if (path[0] != 0) {
        OptSetRestoreResult(ctx, RST_UNREADABLE);
    }
}

// The key's name and comment into the preset items (8-bit texts).
void read_name_and_comment(DriverContext* ctx, const PrinterKeys& keys, const WCHAR* key) {
    WCHAR sub[kKeyCch];
    WCHAR text[kTextCch];
    // A missing key reads as an empty text, which is copied as well, so the name of the preset
    // applied before does not stay in the item. The comment below is handled alike.
    if (char* name = PrnGetPresetNameBuffer(ctx); name != nullptr && suffixed(sub, key, TEXT("Name"))) {
        keys.Read(sub, text, kTextCch);
        MdlWideToAnsi(name, text, kPresetNameBytes);
    }
    if (char* comment = PrnGetPresetCommentBuffer(ctx); comment != nullptr && suffixed(sub, key, TEXT("Comment"))) {
        keys.Read(sub, text, kTextCch);
        MdlWideToAnsi(comment, text, kPresetCommentBytes);
    }
}

// The warning that a preset file could not be used, naming the file.
void warn_unusable_preset(DriverContext* ctx, const WCHAR* file) {
    MessageBoxRequest request{};
    request.messageId = kPresetFallbackWarning;
    request.icon = MB_ICONWARNING;
    request.buttons = MB_OK;
    request.argumentKind = MSG_ARG_TEXT;
    request.argument = file;
    PgShowFormattedMessage(ctx, &request, nullptr);
}

// The tail shared by both preset applications; failedFile names the preset
// file that could not be used, null when none failed.
void finish_preset(DriverContext* ctx, const PrinterKeys& keys, const WCHAR* key, const WCHAR* failedFile) {
    // Comes after the import and before the snapshot: the name and comment of the settings entry
    // replace what the import may have put into the items, and the capture then includes them.
    read_name_and_comment(ctx, keys, key);
    // The file applied: the key's own, or slot 0's after a fallback emptied it.
    WCHAR file[MAX_PATH];
    keys.Read(key, file, MAX_PATH);
    // PrnApplyPresetByKey empties the key when its file fails, so an empty value here means slot
    // 0's file was the one applied, and its stamp is the one to check.
    if (file[0] == 0) {
        WCHAR first[kKeyCch];
        keys.Read(StgFormatPresetKey(first, kKeyCch, 0, PRESET_KEY_FILE), file, MAX_PATH);
    }
    StgCheckPresetStamp(ctx, file);
    StgPresetSnapshot(ctx, key, PRESET_SNAPSHOT_CAPTURE);
    if (failedFile != nullptr) warn_unusable_preset(ctx, failedFile);
    OptRaiseExtEvent11(ctx);
}

// Exports the context's settings of the class in flags to the file the key names. FALSE when the
// key names no file or the file may not be written. An unusable context ends here too, because its
// keys read as empty.
BOOL export_class(DriverContext* ctx, const WCHAR* key, DWORD flags) {
    PrinterKeys keys(ctx);
    WCHAR path[MAX_PATH];
    if (!key_file(ctx, keys, key, STG_FILE_WRITE, path)) return FALSE;
    return StgExportRestoreFile(ctx->printer, path, flags, ctx);
}

// The leaf of path with its extension replaced by ext; false for a leaf
// without an extension or one that does not fit.
bool companion_leaf(const WCHAR* path, const WCHAR* ext, WCHAR (&leaf)[MAX_PATH]) {
    const WCHAR* start = path;
    // Stops at the character after the last separator. A drive colon counts as one, so a name like
    // "C:x.rst" gives "x.rst".
    for (const WCHAR* p = path; *p != 0; ++p)
        if (*p == TEXT('\\') || *p == TEXT('/') || *p == TEXT(':')) start = p + 1;
    lstrcpynW(leaf, start, MAX_PATH);
    WCHAR* dot = nullptr;
    // The last dot counts: with "rsd", "a.b.rst" becomes "a.b.rsd". ext is passed without its dot.
    for (WCHAR* p = leaf; *p != 0; ++p)
        if (*p == TEXT('.')) dot = p;
    // A leaf such as ".rst" has nothing before its dot and is refused like one without a dot.
    if (dot == nullptr || dot == leaf) return false;
    if ((dot - leaf) + 1 + lstrlenW(ext) >= static_cast<int>(MAX_PATH)) return false;
    lstrcpyW(dot + 1, ext);
    return true;
}

// Reads a list count from the language section of file (negative: 0).
int32_t language_count(DriverContext* ctx, const WCHAR* file, const WCHAR* key) {
    // The count comes from a file that may hold anything. A missing file name or key gives 0, and
    // so does a negative number, so callers can use the result as a loop limit.
    if (!usable(ctx) || file == nullptr || file[0] == 0) return 0;
    const auto n = static_cast<int32_t>(StgIniReadInt(StgGetLanguageSectionName(ctx), key, 0, file));
    return n < 0 ? 0 : n;
}

// A copy of the model INI path (the work area's buffer may be reused).
bool model_ini(DriverContext* ctx, WCHAR (&path)[MAX_PATH]) {
    path[0] = 0;
    if (usable(ctx)) lstrcpynW(path, OptGetModelIniPath(ctx), MAX_PATH);
    return path[0] != 0;
}

}  // namespace

// ---------------------------------------------------------------- presets

const WCHAR* PrnGetSettingsSection(DriverContext* ctx) { return usable(ctx) ? OptGetPrinterName(ctx) : TEXT(""); }

// Answers a pointer into the item's own storage, not a copy: read_name_and_comment and
// PrnApplyPresetSlot write the item through it. Null without a context or the item.
char* PrnGetPresetNameBuffer(DriverContext* ctx) {
    ItemRecord* item = ctx != nullptr ? OptFindItem(ctx, ITEM_wdmPresetName) : nullptr;
    return item != nullptr ? reinterpret_cast<char*>(OptGetItemAddress(ctx, item)) : nullptr;
}

char* PrnGetPresetCommentBuffer(DriverContext* ctx) {
    ItemRecord* item = ctx != nullptr ? OptFindItem(ctx, ITEM_wdmPresetComment) : nullptr;
    return item != nullptr ? reinterpret_cast<char*>(OptGetItemAddress(ctx, item)) : nullptr;
}

// Tries the preset's snapshot, then its file, then slot 0's file when the first import left a
// result other than RST_OK. TRUE means that the steps ran, also after a fallback. FALSE is given
// for an unusable context or a null key.
BOOL PrnApplyPresetByKey(DriverContext* ctx, const WCHAR* key) {
    if (!usable(ctx) || key == nullptr) return FALSE;
    // A snapshot that applies ends the work here: the file is not opened, and finish_preset with
    // its name reading, stamp check and event does not run.
    if (StgPresetSnapshot(ctx, key, PRESET_SNAPSHOT_APPLY)) return TRUE;
    PrinterKeys keys(ctx);
    WCHAR first[kKeyCch];
    StgFormatPresetKey(first, kKeyCch, 0, PRESET_KEY_FILE);
    // The result outlives a single import, so without this reset an older failure would be taken
    // for one of this preset and its entry would be emptied below.
    OptSetRestoreResult(ctx, RST_OK);
    WCHAR path[MAX_PATH];
    keys.Read(key, path, MAX_PATH);
    // An entry without a file takes slot 0's. That alone is no failure, and no warning comes from
    // it.
    const WCHAR* source = path[0] != 0 ? key : first;
    if (path[0] == 0) keys.Read(first, path, MAX_PATH);  // the file the warning names
    import_preset(ctx, keys, source, kPresetImportFlags);
    bool warn = false;
    if (OptGetRestoreResult(ctx) != RST_OK) {
        warn = true;
        // The unusable name is dropped from the list, so the next application of this key goes
        // straight to slot 0. path keeps the old name for the warning.
        keys.Write(key, TEXT(""));
        OptSetRestoreResult(ctx, RST_OK);
        // This second import runs without RST_SILENT, unlike the first, and its result does not
        // change the warning, which is already due.
        import_preset(ctx, keys, first, RST_CLASS_PRESET);
    }
    finish_preset(ctx, keys, key, warn ? path : nullptr);
    return TRUE;
}

// A slot outside the list, for example -1, selects no preset: the name and comment items are
// cleared and the other settings stay as they are.
void PrnApplyPresetSlot(DriverContext* ctx, int32_t slot) {
    WCHAR key[kKeyCch];
    if (preset_key(key, slot) != nullptr) {
        PrnApplyPresetByKey(ctx, key);
        return;
    }
    if (char* name = PrnGetPresetNameBuffer(ctx)) std::memset(name, 0, kPresetNameBytes);
    if (char* comment = PrnGetPresetCommentBuffer(ctx)) std::memset(comment, 0, kPresetCommentBytes);
}

// Applies the preset's companion file, which has the same leaf with the extension "rsd" and lies
// in the common settings folder. An entry for "user0003.rst" looks for "user0003.rsd" there and
// takes the section of the current language. Without such a file nothing is applied.
void PrnApplyPresetSlotLanguageFile(DriverContext* ctx, int32_t slot) {
    WCHAR key[kKeyCch];
    if (!usable(ctx) || preset_key(key, slot) == nullptr) return;
    PrinterKeys keys(ctx);
    WCHAR path[MAX_PATH];
    keys.Read(key, path, MAX_PATH);
    OptSetRestoreResult(ctx, RST_OK);
    WCHAR leaf[MAX_PATH];
    if (path[0] == 0 || !companion_leaf(path, TEXT("rsd"), leaf)) return;
    WCHAR companion[MAX_PATH];
    // The builder's answer is not used. Emptying the buffer first lets the next line recognise a
    // path that was not built.
    companion[0] = 0;
    StgBuildCommonSettingsPath(companion, MAX_PATH, leaf, ctx);
    if (companion[0] == 0 || !StgFileExists(companion)) return;
    // Asked after the file test, so a preset without a companion file does not get its snapshot
    // applied by this function.
    if (StgPresetSnapshot(ctx, key, PRESET_SNAPSHOT_APPLY)) return;
    WCHAR language[kKeyCch];
    // Copied because the transfer makes further settings calls, which may reuse the buffer behind
    // the section name.
    lstrcpynW(language, StgGetLanguageSectionName(ctx), kKeyCch);
    StgTransferNamedSection(ctx, companion, language, kPresetImportFlags, TRUE);
    finish_preset(ctx, keys, key, nullptr);
}

BOOL PrnExportPresetFile(DriverContext* ctx, const WCHAR* key) {
    const BOOL ok = export_class(ctx, key, RST_CLASS_PRESET);
    // PrnApplyPresetByKey prefers a snapshot to the file, so one taken before this export must not
    // outlive it. It is freed after a failed export too.
    StgPresetSnapshot(ctx, nullptr, PRESET_SNAPSHOT_FREE);
    return ok;
}

BOOL PrnExportPresetSlot(DriverContext* ctx, int32_t slot) {
    WCHAR key[kKeyCch];
    return preset_key(key, slot) != nullptr ? PrnExportPresetFile(ctx, key) : FALSE;
}

// Exports the preset first and writes its "Name" and "Comment" keys after a successful export. The
// answer is that of the export, and failures of the two key writes are not reported.
BOOL PrnSavePresetNameComment(DriverContext* ctx, const WCHAR* key) {
    if (!usable(ctx) || key == nullptr) return FALSE;
    const BOOL ok = export_class(ctx, key, RST_CLASS_PRESET);
    if (!ok) {
        // The entry keeps the name and comment of what its file holds.
        StgPresetSnapshot(ctx, nullptr, PRESET_SNAPSHOT_FREE);
        return FALSE;
    }
    PrinterKeys keys(ctx);
    WCHAR sub[kKeyCch];
    // Sized for the longer of the two texts, the comment with its terminator, and used for both in
    // turn.
    WCHAR text[kPresetCommentBytes + 1];
    if (const char* name = PrnGetPresetNameBuffer(ctx); name != nullptr && suffixed(sub, key, TEXT("Name"))) {
        // One byte longer than the item and zeroed, so a name that fills all 37 bytes still ends
        // in a terminator when it is converted.
        char bytes[kPresetNameBytes + 1] = {};
        std::memcpy(bytes, name, kPresetNameBytes);
        keys.Write(sub, MdlAnsiToWide(text, bytes, kPresetNameBytes + 1));
    }
    if (const char* comment = PrnGetPresetCommentBuffer(ctx); comment != nullptr && suffixed(sub, key, TEXT("Comment"))) {
        char bytes[kPresetCommentBytes + 1] = {};
        std::memcpy(bytes, comment, kPresetCommentBytes);
        keys.Write(sub, MdlAnsiToWide(text, bytes, kPresetCommentBytes + 1));
    }
    StgPresetSnapshot(ctx, nullptr, PRESET_SNAPSHOT_FREE);
    return ok;
}

BOOL PrnSavePresetSlot(DriverContext* ctx, int32_t slot) {
    WCHAR key[kKeyCch];
    return preset_key(key, slot) != nullptr ? PrnSavePresetNameComment(ctx, key) : FALSE;
}

// Tells whether the file locks itself through "Readonly" in the printer's section; the file's
// attributes are not looked at. The value 1 alone locks it: a missing key, another number or an
// empty path gives TRUE.
BOOL PrnIsRestoreFileWritable(DriverContext* ctx, const WCHAR* path) {
    if (!usable(ctx) || path == nullptr || path[0] == 0) return TRUE;
    WCHAR section[MAX_PATH];
    lstrcpynW(section, OptGetPrinterName(ctx), MAX_PATH);
    return StgIniReadInt(section, TEXT("Readonly"), 0, path) == 1 ? FALSE : TRUE;
}

// A slot outside the list is not writable, but a valid slot that names no file yet is, because the
// empty path passes PrnIsRestoreFileWritable.
BOOL PrnIsPresetSlotWritable(DriverContext* ctx, int32_t slot) {
    WCHAR key[kKeyCch];
    if (preset_key(key, slot) == nullptr) return FALSE;
    PrinterKeys keys(ctx);
    WCHAR path[MAX_PATH];
    keys.Read(key, path, MAX_PATH);
    return PrnIsRestoreFileWritable(ctx, path);
}

namespace {

// The folder of the per-user preset files (MAX_PATH); false without one.
bool user_restore_dir(DriverContext* ctx, WCHAR (&dir)[MAX_PATH]) {
    dir[0] = 0;
    // On a terminal server each user has an own folder unless the context works on the common
    // settings; elsewhere the common folder serves. ctx->work is read here, so callers must have
    // tested usable.
    const bool common = !StgIsTerminalServer(ctx->printer) || (ctx->work->mode & CTX_MODE_COMMON_SETTINGS) != 0;
    if (common)
        StgGetCommonSettingsDir(dir, MAX_PATH, ctx);
    else
        StgGetUserSettingsDir(dir, MAX_PATH, ctx);
    return dir[0] != 0;
}

// The number of a leaf "user<4 digits>.rst" (any case), or -1.
int32_t user_file_number(const WCHAR* leaf) {
    WCHAR head[5];
    // Four letters, four digits and ".rst" make 12 characters, and testing the length first keeps
    // leaf + 8 inside the text. "USER0042.RST" gives 42, "user42.rst" gives -1.
    if (lstrlenW(leaf) != 12 || lstrcmpiW(leaf + 8, TEXT(".rst")) != 0) return -1;
    lstrcpynW(head, leaf, 5);
    if (lstrcmpiW(head, TEXT("user")) != 0) return -1;
    int32_t n = 0;
    for (int i = 4; i < 8; ++i) {
        if (leaf[i] < TEXT('0') || leaf[i] > TEXT('9')) return -1;
        n = n * 10 + (leaf[i] - TEXT('0'));
    }
    return n;
}

// The user's own preset files of the folder (those holding this printer's
// section with a machine number, as PrnMakeUserRestoreFileName counts them
// used), in the order of their numbers, appended to the list under the name
// and comment each stores (its file name without extension when it stores
// no name).
void add_user_preset_files(DriverContext* ctx) {
    WCHAR dir[MAX_PATH];
    if (!user_restore_dir(ctx, dir)) return;
    WCHAR pattern[MAX_PATH];
    if (swprintf_s(pattern, MAX_PATH, TEXT("%s\\user*.rst"), dir) < 0) return;
    // One flag per number. The search may deliver files in any order, and walking the flags
    // afterwards gives the order of the numbers.
    bool present[kUserFileNames] = {};
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        // The search pattern lets through more than the wanted names, such as "userabc.rst", and
        // also folders. Both get -1 here, and what remains lies between 0 and 9999 and so inside
        // the array.
        const int32_t n = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? -1 : user_file_number(found.cFileName);
        if (n >= 0) present[n] = true;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    WCHAR section[MAX_PATH];
    lstrcpynW(section, OptGetPrinterName(ctx), MAX_PATH);
    // The count is asked again on every pass because entries are added in the loop. The walk ends
    // when the list is full, and files with higher numbers are then left out.
    for (uint32_t i = 0; i < kUserFileNames && StgGetPresetCount(ctx) < static_cast<int32_t>(PRESET_SLOT_COUNT); ++i) {
        WCHAR path[MAX_PATH];
        if (!present[i] || swprintf_s(path, MAX_PATH, TEXT("%s\\user%04u.rst"), dir, i) < 0 ||
            StgIniReadInt(section, RST_KEY_MACHINE, 0, path) == 0)
            continue;
        WCHAR name[kTextCch];
        WCHAR comment[kTextCch];
        StgIniReadString(section, TEXT("wdmPresetName"), TEXT(""), name, kTextCch, path);
        StgIniReadString(section, TEXT("wdmPresetComment"), TEXT(""), comment, kTextCch, path);
        // Copies eight characters and the terminator from behind the folder and its backslash, so
        // "user0042.rst" is listed as "user0042".
        if (name[0] == 0) lstrcpynW(name, path + lstrlenW(dir) + 1, 9);
        OptAddPresetListEntry(ctx, path, name, comment);
    }
}

}  // namespace

// Brings back an empty preset list: the model's default presets first, then the user's own files
// in the slots that remain. A list that already has entries is left alone. The answer tells
// whether the list has entries in the end.
BOOL PrnRestorePresetList(DriverContext* ctx) {
    if (!usable(ctx)) return FALSE;
    if (StgGetPresetCount(ctx) > 0) return TRUE;
    // Read and written as a whole under the settings mutex: another
    // process may have brought the list back meanwhile.
    StgLockSettings(ctx);
    // The same test as before the lock, repeated because the first one ran without it. There must
    // be no return between here and StgUnlockSettings, or the mutex would stay held.
    if (StgGetPresetCount(ctx) <= 0) {
        WCHAR rst[MAX_PATH] = {};
        WCHAR language[MAX_PATH];
        lstrcpynW(language, StgGetLanguageSectionName(ctx), MAX_PATH);
        if (PrnGetModelDefaultRst(rst, ctx) && PrnResolveDriverRelativePath(rst, MAX_PATH, ctx) != nullptr &&
            rst[0] != 0 && language[0] != 0)
            StgInstallDefaultPresets(rst, language, PRESET_INST_ADD | PRESET_INST_REBUILD, ctx, 0, nullptr);
        else
            OptClearPresetList(ctx);
        add_user_preset_files(ctx);
    }
    const BOOL result = StgGetPresetCount(ctx) > 0 ? TRUE : FALSE;
    StgUnlockSettings(ctx);
    return result;
}

// Finds the lowest number whose file has no machine number in this printer's section. Nothing is
// created or reserved: until a file with that key is written, the next call gives the same name.
BOOL PrnMakeUserRestoreFileName(DriverContext* ctx, WCHAR* out, DWORD size) {
    if (out == nullptr || size == 0) return FALSE;
    out[0] = 0;
    if (!usable(ctx)) return FALSE;
    WCHAR dir[MAX_PATH];
    if (!user_restore_dir(ctx, dir)) return FALSE;
    WCHAR section[MAX_PATH];
    lstrcpynW(section, OptGetPrinterName(ctx), MAX_PATH);
    for (uint32_t i = 0; i < kUserFileNames; ++i) {
        WCHAR path[MAX_PATH];
        // A path as long as size is refused, as its terminator would not fit. The caller gets
        // FALSE and an empty text, not a shortened name.
        if (swprintf_s(path, MAX_PATH, TEXT("%s\\user%04u.rst"), dir, i) < 0 || static_cast<DWORD>(lstrlenW(path)) >= size)
            return FALSE;
        // A file that does not exist reads as the default 0 and counts as free, as does one that
        // holds sections of other printers but none of this one.
        if (StgIniReadInt(section, RST_KEY_MACHINE, 0, path) == 0) {
            lstrcpynW(out, path, static_cast<int>(size));
            return TRUE;
        }
    }
    return FALSE;
}

// Sees to it that the slot names a file of the user's own. An empty entry, or one whose name ends
// in "r" such as "x.rsr", gets a new user file name. Any other name, such as "x.rst", is kept and
// answered with TRUE.
BOOL PrnAssignUserPresetFile(DriverContext* ctx, int32_t slot) {
    WCHAR key[kKeyCch];
    if (!usable(ctx) || preset_key(key, slot) == nullptr) return FALSE;
    PrinterKeys keys(ctx);
    WCHAR path[MAX_PATH];
    keys.Read(key, path, MAX_PATH);
    const int n = lstrlenW(path);
    const bool printerLevel = n >= 3 && (path[n - 1] == TEXT('R') || path[n - 1] == TEXT('r'));
    if (n != 0 && !printerLevel) return TRUE;
    WCHAR name[MAX_PATH];
    if (!PrnMakeUserRestoreFileName(ctx, name, MAX_PATH)) return FALSE;
    return keys.Write(key, name);
}

// Loads every preset of the list and saves it again, which writes its file anew. The loading
// overwrites the context's items, so the loop runs inside an undo level, and nothing is rewritten
// when that level cannot be opened.
void PrnRewritePresetFiles(DriverContext* ctx) {
    if (!usable(ctx)) return;
    PrinterKeys keys(ctx);
    const int32_t n = keys.ReadInt(TEXT("Count"));
    if (!OptPushUndo(ctx)) return;
    // The stored count may be larger than the list can be. The second limit also guarantees that
    // preset_key below succeeds, whose answer is not tested.
    for (int32_t i = 0; i < n && i < static_cast<int32_t>(PRESET_SLOT_COUNT); ++i) {
        WCHAR key[kKeyCch];
        preset_key(key, i);
        WCHAR path[MAX_PATH];
        keys.Read(key, path, MAX_PATH);
        // The file's "Readonly" value is read before the export and put back after it, so that
        // rewriting does not lose the lock. As text it returns just as it was, and an absent key
        // is not created.
        WCHAR readonly[16];
        readonly[0] = 0;
        WCHAR section[MAX_PATH];
        lstrcpynW(section, OptGetPrinterName(ctx), MAX_PATH);
        // The file is confined before it is opened: a name outside the
        // settings folders is neither read nor written back.
        const bool ours = path[0] != 0 && StgConfineSettingsFile(path, STG_FILE_WRITE, nullptr, 0, ctx);
        if (ours) StgIniReadString(section, TEXT("Readonly"), TEXT(""), readonly, 16, path);
        // When the companion file is applied, finish_preset captures a snapshot under this key,
        // and the next call asks for that snapshot before it turns to the preset's file.
        PrnApplyPresetSlotLanguageFile(ctx, i);
        PrnApplyPresetSlot(ctx, i);
        // When the preset's file could not be used, its entry has been emptied by now. The save
        // then finds no file name and writes nothing, so slot 0's settings do not land in the
        // broken file.
        PrnSavePresetSlot(ctx, i);
        if (readonly[0] != 0 && StgConfineSettingsFile(path, STG_FILE_WRITE, nullptr, 0, ctx))
            StgIniWriteString(section, TEXT("Readonly"), readonly, path);
    }
    OptPopUndo(ctx, 1);
}

// ---------------------------------------------------------------- quality sets

WCHAR* PrnFormatQualityKey(WCHAR* buffer, DWORD size, int32_t index, int kind) {
    // Index 3 gives "QualityList3", or "QualityList3Name" with kind 1, the same name
    // PrnSaveQualitySetName builds with its suffix. The buffer is returned so that the call can
    // stand as an argument.
    if (buffer == nullptr || size == 0) return buffer;
    if (swprintf_s(buffer, size, kind == 1 ? TEXT("QualityList%dName") : TEXT("QualityList%d"), index) < 0) buffer[0] = 0;
    return buffer;
}

BOOL PrnExportQualityFile(DriverContext* ctx, const WCHAR* key) { return StgExportQualityByKey(ctx, key); }

BOOL PrnExportQualitySlot(DriverContext* ctx, int32_t slot) {
    WCHAR key[kKeyCch];
    return slot >= 0 ? PrnExportQualityFile(ctx, PrnFormatQualityKey(key, kKeyCch, slot, 0)) : FALSE;
}

// The name is written whatever the export answered, unlike in PrnSavePresetNameComment, and the
// answer speaks for the export alone. Without the name item an empty name is stored.
BOOL PrnSaveQualitySetName(DriverContext* ctx, const WCHAR* key) {
    if (!usable(ctx) || key == nullptr) return FALSE;
    const BOOL ok = StgExportQualityByKey(ctx, key);
    WCHAR sub[kKeyCch];
    if (suffixed(sub, key, TEXT("Name"))) {
        WCHAR name[kTextCch];
        name[0] = 0;
        if (const ItemRecord* item = OptFindItem(ctx, ITEM_wdmUserSetName)) OptGetItemText(ctx, item, name);
        PrinterKeys(ctx).Write(sub, name);
    }
    return ok;
}

BOOL PrnSaveQualitySlot(DriverContext* ctx, int32_t slot) {
    WCHAR key[kKeyCch];
    return slot >= 0 ? PrnSaveQualitySetName(ctx, PrnFormatQualityKey(key, kKeyCch, slot, 0)) : FALSE;
}

// Goes from the entry's file to the matching rsr name, from that to the rsq name, and reads the
// set's name there in the section of the current language. If a step fails, the item is set to an
// empty text, so the name of another set does not remain.
void PrnLoadQualitySetName(DriverContext* ctx, const WCHAR* key) {
    if (!usable(ctx) || key == nullptr) return;
    PrinterKeys keys(ctx);
    WCHAR path[MAX_PATH];
    keys.Read(key, path, MAX_PATH);
    WCHAR name[MAX_PATH];
    name[0] = 0;
    WCHAR rsr[MAX_PATH];
    WCHAR rsq[MAX_PATH];
    if (path[0] != 0 && StgMakeUserRsrFileName(rsr, path, MAX_PATH, ctx) && StgMakeRsqFileName(rsq, rsr, MAX_PATH) &&
        StgConfineSettingsFile(rsq, STG_FILE_READ, nullptr, 0, ctx))
        StgIniReadString(StgGetLanguageSectionName(ctx), TEXT("qualityname"), TEXT(""), name, MAX_PATH, rsq);
    OptSetItemText(ctx, OptFindItem(ctx, ITEM_wdmUserSetName), name);
}

void PrnLoadQualitySetNameBySlot(DriverContext* ctx, int32_t slot) {
    WCHAR key[kKeyCch];
    if (slot >= 0) PrnLoadQualitySetName(ctx, PrnFormatQualityKey(key, kKeyCch, slot, 0));
}

// Loads each quality set and writes it back, inside an undo level because the imports change the
// context's items. The save has to stay last, as it exports what the two imports left there.
void PrnRewriteQualityFiles(DriverContext* ctx) {
    if (!usable(ctx)) return;
    const int32_t n = StgBoundCount(PrinterKeys(ctx).ReadInt(TEXT("QualityCount")), QUALITY_LIST_COUNT);
    if (!OptPushUndo(ctx)) return;
    for (int32_t i = 0; i < n; ++i) {
        StgImportUserQualityByIndex(ctx, i);
        StgImportQualityByIndex(ctx, i);
        PrnSaveQualitySlot(ctx, i);
    }
    OptPopUndo(ctx, 1);
}

// Sets the count alone. The "QualityList" entries stay in the INI, and PrnQualitySlotHasFile still
// finds them because it does not look at the count.
void PrnResetQualityCount(DriverContext* ctx) { PrinterKeys(ctx).Write(TEXT("QualityCount"), TEXT("0")); }

// out must have room for MAX_PATH characters. TRUE means the read was made: a file without the key
// gives TRUE and an empty name.
BOOL PrnReadQualityFileName(const WCHAR* file, const WCHAR* section, WCHAR* out) {
    if (out == nullptr) return FALSE;
    out[0] = 0;
    if (file == nullptr || section == nullptr) return FALSE;
    StgIniReadString(section, TEXT("qualityname"), TEXT(""), out, MAX_PATH, file);
    return TRUE;
}

// Adds at the index the count gives: with a count of 3 it writes "QualityList3" and
// "QualityList3Name", then the count 4. The count goes last, so a reader that follows it does not
// meet a half-written entry. The answer is that of the count's write.
BOOL PrnAppendQualityListEntry(DriverContext* ctx, const WCHAR* file, const WCHAR* name) {
    PrinterKeys keys(ctx);
    if (!keys.ok) return FALSE;
    const int32_t n = StgBoundCount(keys.ReadInt(TEXT("QualityCount")), QUALITY_LIST_COUNT);
    if (n >= static_cast<int32_t>(QUALITY_LIST_COUNT)) return FALSE;  // the list is full
    WCHAR key[kKeyCch];
    keys.Write(PrnFormatQualityKey(key, kKeyCch, n, 0), file != nullptr ? file : TEXT(""));
    keys.Write(PrnFormatQualityKey(key, kKeyCch, n, 1), name != nullptr ? name : TEXT(""));
    WCHAR count[16];
    swprintf_s(count, std::size(count), TEXT("%d"), n + 1);
    return keys.Write(TEXT("QualityCount"), count);
}

BOOL PrnQualitySlotHasFile(DriverContext* ctx, int32_t slot) {
    PrinterKeys keys(ctx);
    if (!keys.ok || slot < 0) return FALSE;
    WCHAR key[kKeyCch];
    WCHAR path[MAX_PATH];
    keys.Read(PrnFormatQualityKey(key, kKeyCch, slot, 0), path, MAX_PATH);
    return path[0] != 0 ? TRUE : FALSE;
}

// Looks at the slots from 0 up to but not including limit. -1 stands both for no free slot and for
// missing settings, so a caller that must tell them apart has to test the settings itself.
int32_t PrnFirstFreeQualitySlot(DriverContext* ctx, int32_t limit) {
    if (!PrinterKeys(ctx).ok) return -1;
    for (int32_t slot = 0; slot < limit; ++slot)
        if (!PrnQualitySlotHasFile(ctx, slot)) return slot;
    return -1;
}

// Gives a slot a new user file, but only the first free one, so that the list gets no gaps. With
// slots 0 and 1 filled, slot 1 answers TRUE unchanged, slot 2 gets a file and slot 3 is refused.
BOOL PrnAssignQualitySetFile(DriverContext* ctx, int32_t slot) {
    PrinterKeys keys(ctx);
    if (!keys.ok || slot < 0) return FALSE;
    const int32_t first = PrnFirstFreeQualitySlot(ctx, slot + 1);
    if (first == -1) return TRUE;  // the slot names its file already
    if (first != slot) return FALSE;
    WCHAR file[MAX_PATH];
    if (!PrnMakeUserRestoreFileName(ctx, file, MAX_PATH)) return FALSE;
    WCHAR key[kKeyCch];
    if (!keys.Write(PrnFormatQualityKey(key, kKeyCch, slot, 0), file)) return FALSE;
    // The count is raised, never lowered: filling slot 2 leaves a count of 5 alone and turns a
    // count of 2 into 3.
    if (keys.ReadInt(TEXT("QualityCount")) > slot) return TRUE;
    WCHAR count[16];
    swprintf_s(count, std::size(count), TEXT("%d"), slot + 1);
    return keys.Write(TEXT("QualityCount"), count);
}

BOOL PrnRegisterQualityFile(void* ignored, const WCHAR* file, const WCHAR* name, void* ignored2, DriverContext* ctx) {
    (void)ignored;
    (void)ignored2;
    // The result is dropped, so the caller gets TRUE even when the list is full and nothing was
    // added.
    PrnAppendQualityListEntry(ctx, file, name != nullptr ? name : TEXT("NoName"));
    return TRUE;
}

// ---------------------------------------------------------------- stamps

BOOL PrnDeleteStampEntry(DriverContext* ctx, int32_t index) {
    if (!usable(ctx)) return FALSE;
    const int32_t n = StgGetStampCount(ctx);
    if (index < 0 || index >= n) return FALSE;  // nothing to delete: the count must not drop below 0
    // Opened before the first change, so a failure here leaves the list and its count untouched.
    if (!OptPushUndo(ctx)) return FALSE;
    // While the entries move, the count is 0, so a reader that goes by the count does not meet a
    // half-shifted list.
    StgSetStampCount(ctx, 0);
    // Moves every later stamp down by one, in rising order so that none is overwritten before it
    // was loaded. With 5 stamps and index 1, stamps 2, 3 and 4 go to 1, 2 and 3, and the count
    // becomes 4. Deleting the last stamp moves nothing.
    for (int32_t c = index + 1; c < n; ++c) {
        StgLoadStamp(ctx, static_cast<uint32_t>(c));
        StgSaveStamp(ctx, static_cast<uint32_t>(c - 1));
    }
    OptPopUndo(ctx, 1);
    StgSetStampCount(ctx, n - 1);
    StgPresetSnapshot(ctx, nullptr, PRESET_SNAPSHOT_FREE);
    return TRUE;
}

// Each stamp is loaded and saved under its own index, which writes it anew in place. The stamp in
// the context's items is overwritten on the way, hence the undo level.
void PrnRewriteStampEntries(DriverContext* ctx) {
    if (!usable(ctx)) return;
    const int32_t n = StgGetStampCount(ctx);
    if (!OptPushUndo(ctx)) return;
    for (int32_t i = 0; i < n; ++i) {
        StgLoadStamp(ctx, static_cast<uint32_t>(i));
        StgSaveStamp(ctx, static_cast<uint32_t>(i));
    }
    OptPopUndo(ctx, 1);
}

int32_t PrnGetModelStampCount(DriverContext* ctx) {
    WCHAR model[MAX_PATH];
    return model_ini(ctx, model) ? StgBoundCount(language_count(ctx, model, TEXT("StampCount")), STAMP_WORKING_INDEX) : 0;
}

// Brings one stamp section of the model INI into the context. The name must be that of a full
// section, as PrnLoadModelStamp forms it from an index.
BOOL PrnLoadModelStampSection(DriverContext* ctx, const WCHAR* section) {
    WCHAR model[MAX_PATH];
    if (!model_ini(ctx, model)) return FALSE;
    return StgTransferNamedSection(ctx, model, section, RST_CLASS_STAMP, TRUE);
}

BOOL PrnLoadModelStamp(DriverContext* ctx, int32_t index) {
    if (!usable(ctx) || index < 0) return FALSE;
    WCHAR section[kKeyCch];
    return PrnLoadModelStampSection(ctx, StgFormatStampSection(section, kKeyCch, static_cast<uint32_t>(index), ctx));
}

// Takes the count from the section the caller names, whereas PrnGetModelStampCount reads the
// current language's section of the model INI. Both apply the same bound.
int32_t PrnReadStampCountOf(const WCHAR* file, const WCHAR* section, DriverContext* ctx) {
    (void)ctx;
    if (file == nullptr || section == nullptr) return 0;
    return StgBoundCount(static_cast<INT>(StgIniReadInt(section, TEXT("StampCount"), 0, file)), STAMP_WORKING_INDEX);
}

// The counterpart of PrnLoadModelStampSection for a file of the caller's choice. The second
// parameter has no effect.
BOOL PrnImportStampSection(const WCHAR* file, void* ignored, const WCHAR* section, DriverContext* ctx) {
    (void)ignored;
    if (!usable(ctx) || file == nullptr) return FALSE;
    return StgTransferNamedSection(ctx, file, section, RST_CLASS_STAMP, TRUE);
}

BOOL PrnImportStamp(const WCHAR* file, void* ignored, int32_t index, DriverContext* ctx) {
    if (!usable(ctx) || index < 0) return FALSE;
    WCHAR section[kKeyCch];
    return PrnImportStampSection(file, ignored, StgFormatStampSection(section, kKeyCch, static_cast<uint32_t>(index), ctx),
                                 ctx);
}

// ---------------------------------------------------------------- user sizes

void PrnLoadFreeSizeTable(DriverContext* ctx) {
    WCHAR model[MAX_PATH];
    if (!usable(ctx)) return;
    // The answer is not needed: without a model INI the path is empty, and the loop below fills
    // the table from the initial values.
    model_ini(ctx, model);
    struct Field {
        uint16_t item;
        const WCHAR* fallback;
        INT initial;
    };
    // The order is fixed by the reads at the end of the loop, which take width, length, tray and
    // orientation from values[0] to values[3]. A row added or moved here must be matched there.
    static constexpr Field kFields[] = {
        {ITEM_wdmFreeSizeWidth, TEXT("wdmFreeSizeWidth"), 9921},
        {ITEM_wdmFreeSizeLength, TEXT("wdmFreeSizeLength"), 14031},
        {ITEM_wdmFreeSizeTray, TEXT("wdmFreeSizeTray"), 4},
        {ITEM_wdmFreeSizeOrient, TEXT("wdmFreeSizeOrient"), 1},
    };
    for (uint32_t i = 0; i < FREE_SIZE_COUNT; ++i) {
        FreeSizeEntry* entry = StgGetFreeSizeEntry(ctx, i);
        if (entry == nullptr) return;
        WCHAR text[64];
        // The strings are numbered in step with the entries, so entry 2 takes string 111. The same
        // text becomes both label and user name, while the default name is loaded separately with
        // the last argument TRUE.
        StgLoadUiString(ctx, kFirstSizeString + i, text, 64, FALSE);
        MdlWideToAnsi(entry->label, text, 64);
        MdlWideToAnsi(entry->userName, text, 64);
        StgLoadUiString(ctx, kFirstSizeString + i, text, 64, TRUE);
        MdlWideToAnsi(entry->defaultName, text, 64);
        WCHAR section[kKeyCch];
        StgFormatFreeSizeSection(section, kKeyCch, i, ctx);
        INT values[4];
        for (size_t f = 0; f < std::size(kFields); ++f) {
            // The INI key is the item's own name where the model has one. The fallback name serves
            // when it is missing or empty.
            const WCHAR* name = OptGetItemName(ctx, kFields[f].item);
            if (name == nullptr || name[0] == 0) name = kFields[f].fallback;
            values[f] = model[0] != 0 ? static_cast<INT>(StgIniReadInt(section, name, kFields[f].initial, model))
                                      : kFields[f].initial;
        }
        entry->width = values[0];
        entry->length = values[1];
        entry->tray = static_cast<int16_t>(values[2]);
        entry->orientation = static_cast<int16_t>(values[3]);
    }
}

// Saves every user size again after selecting it with StgSelectFreeSize; PrnReloadAndSaveFreeSizes
// does the same with StgLoadFreeSize. Both change the size items of the context and so work inside
// an undo level.
void PrnRewriteFreeSizeEntries(DriverContext* ctx) {
    if (!usable(ctx) || !OptPushUndo(ctx)) return;
    for (uint32_t i = 0; i < StgGetFreeSizeCount(ctx); ++i) {
        StgSelectFreeSize(ctx, i);
        StgSaveFreeSize(ctx, i);
    }
    OptPopUndo(ctx, 1);
}

void PrnReloadAndSaveFreeSizes(DriverContext* ctx) {
    if (!usable(ctx) || !OptPushUndo(ctx)) return;
    for (uint32_t i = 0; i < StgGetFreeSizeCount(ctx); ++i) {
        StgLoadFreeSize(ctx, i);
        StgSaveFreeSize(ctx, i);
    }
    OptPopUndo(ctx, 1);
}

// All or nothing: the model INI must state exactly FREE_SIZE_COUNT sizes. A smaller or larger
// number counts as none.
int32_t PrnGetModelFreeSizeCount(DriverContext* ctx) {
    WCHAR model[MAX_PATH];
    if (!model_ini(ctx, model)) return 0;
    return language_count(ctx, model, TEXT("FreeSizeCount")) == static_cast<int32_t>(FREE_SIZE_COUNT)
               ? static_cast<int32_t>(FREE_SIZE_COUNT)
               : 0;
}

// Writes the count as given, without a bound, into the current language's section of the settings
// INI and not into the printer's section. A printer name is therefore not needed, and PrinterKeys
// is not used.
BOOL PrnSetFreeSizeCount(DriverContext* ctx, int32_t count) {
    if (!usable(ctx)) return FALSE;
    WCHAR ini[MAX_PATH];
    lstrcpynW(ini, OptGetSettingsIniPath(ctx), MAX_PATH);
    if (ini[0] == 0) return FALSE;
    WCHAR text[16];
    swprintf_s(text, std::size(text), TEXT("%d"), count);
    return StgIniWriteString(StgGetLanguageSectionName(ctx), TEXT("FreeSizeCount"), text, ini);
}

BOOL PrnApplyFreeSizeEntry(DriverContext* ctx, const WCHAR* section) {
    WCHAR model[MAX_PATH];
    if (!model_ini(ctx, model)) return FALSE;
    // Name, width and length are reset before the transfer, so a key the section lacks does not
    // leave the value of the size applied before. Tray and orientation are not reset here.
    for (uint16_t item : {ITEM_wdmFreeSizeName, ITEM_wdmFreeSizeWidth, ITEM_wdmFreeSizeLength})
        if (ItemRecord* record = OptFindItem(ctx, item)) OptWriteItem(ctx, record, 0);
    return StgTransferNamedSection(ctx, model, section, RST_CLASS_SIZE, TRUE);
}

// A negative index is refused before the cast, which would otherwise turn it into a huge section
// number.
BOOL PrnApplyFreeSizeEntryBySlot(DriverContext* ctx, int32_t index) {
    if (!usable(ctx) || index < 0) return FALSE;
    WCHAR section[kKeyCch];
    return PrnApplyFreeSizeEntry(ctx, StgFormatFreeSizeSection(section, kKeyCch, static_cast<uint32_t>(index), ctx));
}
