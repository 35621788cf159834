// Map of the print spooler's private services.
//
// The spooler keeps its state under <root>/spool:
//   printers/P<nnnnnn>/printer.txt   PRINTER_INFO_2W fields, one "Key<TAB>Value" line each
//   printers/P<nnnnnn>/devmode.bin   the global device mode (dmSize + dmDriverExtra bytes)
//   printers/P<nnnnnn>/devmode_<hex user>.bin  a user's own device mode
//   printers/P<nnnnnn>/data.bin      printer data: keys and typed values, in creation order
//   drivers/D<nnnnnn>.txt            one installed driver's DRIVER_INFO_3W fields
//   forms/forms.txt                  user forms, one tab-separated line each
//   jobs/<id>.job, <id>.spl, <id>.dm a job's fields, its bytes and its device mode
//   jobs/next.txt                    the next job id
//   default.txt                      the default printer's name
// Folder numbers give the creation order. Every state file is rewritten
// whole through PlatReplaceFile; the job's bytes are appended as they come.
// Files are checked when read; a bad one answers ERROR_INVALID_DATA.
//
// One recursive lock (SplLock) serialises every spooler call of the process.
//
// The parsed files of each printer folder (printer.txt, device modes,
// data.bin) are kept in a process-wide cache, one entry per printer, under a
// lock of its own; so are the printer folders, the drivers, the default
// printer's name and the jobs. Every change of a state file, by any process,
// advances the machine's spooler change counter (PLAT_CHANGE_SPOOLER) once
// the change is on disk. A kept copy checked at the counter's current value
// is used as it is; otherwise a printer folder's file is checked with one
// lstat (device, inode, size, modification and change times in nanoseconds:
// every write renames a new file into place, so a change by any process
// shows and the file is read again) and the other copies are made again.
// This process's own writes update the entry in place. An entry goes when
// its printer is deleted or found gone, and when the machine root changes.
// Without the counter (PlatChangeCount false) every use checks the files.
#pragma once

#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "plat_internal.h"
#include "winspool.h"

// ---------------------------------------------------------------- plat_spooler.cpp

std::recursive_mutex& SplLock();
// Lazily registers the spooler's reset hook; call first in every export.
void SplInit();

// Host path of <root>/spool/<sub> (sub may be "").
std::string SplDir(const std::string& sub);

// Writes of the spooler's state files: each advances the spooler change
// counter afterwards, whatever the outcome (a failed write may have left a
// temporary file or removed an old one).
DWORD SplReplaceStateFile(const std::string& hostPath, const std::string& bytes);
void SplRemoveStateFile(const std::string& hostPath);
// Notes a change made otherwise (folders made or removed).
void SplNoteChange();

// A copy of something the spooler derived from its files, good while the
// spooler change counter stays at `at`.
template <class T>
struct SplKept {
    bool valid = false;
    uint64_t at = 0;
    T value{};
    // The value when it is still good: the counter is where it was.
    const T* Get() const {
        uint64_t now = 0;
        return valid && PlatChangeCount(PLAT_CHANGE_SPOOLER, &now) && now == at ? &value : nullptr;
    }
    // Keeps a value made from the files read after the counter stood at `count`.
    void Keep(bool counted, uint64_t count, T v) {
        valid = counted;
        at = count;
        value = std::move(v);
    }
    void Forget() { valid = false; }
};

// A record file: lines of tab-separated fields; '\\', TAB, CR and LF inside
// a field are escaped. Parse answers false for a malformed escape.
typedef std::vector<std::string> SplRecord;
std::string SplFormatRecords(const std::vector<SplRecord>& records);
bool SplParseRecords(const std::string& text, std::vector<SplRecord>* records);
// Strict decimal DWORD; false for anything else.
bool SplParseDword(const std::string& text, DWORD* value);
std::string SplUtf8(const std::u16string& s);
std::u16string SplUtf16(const std::string& s);
// The string a caller passed, or "" for null; false when longer than cchMax.
bool SplCallerString(const WCHAR* s, size_t cchMax, std::u16string* out);
bool SplSameName(const std::u16string& a, const std::u16string& b);

// Fields of a record file kept in a struct T: a text field (key, member,
// whether a file must have it) and a number field (key, member).
template <class T>
struct SplTextField {
    const char* key;
    std::u16string T::*field;
    bool required;
};
template <class T>
struct SplNumberField {
    const char* key;
    DWORD T::*field;
};

// Takes a key-value record into *obj when its key names one of the fields;
// (*seen)[i] marks text field i as present. Answers false when a number
// field's value does not parse.
template <class T>
bool SplTakeField(const SplRecord& r, T* obj, std::span<const SplTextField<T>> texts,
                  std::span<const SplNumberField<T>> numbers, std::vector<bool>* seen) {
    for (size_t i = 0; i < texts.size(); ++i) {
        if (r[0] != texts[i].key) continue;
        obj->*texts[i].field = SplUtf16(r[1]);
        (*seen)[i] = true;
    }
    for (const SplNumberField<T>& n : numbers)
        if (r[0] == n.key && !SplParseDword(r[1], &(obj->*n.field))) return false;
    return true;
}

// Appends one record per field, text fields first.
template <class T>
void SplPutFields(const T& obj, std::span<const SplTextField<T>> texts, std::span<const SplNumberField<T>> numbers,
                  std::vector<SplRecord>* records) {
    for (const SplTextField<T>& t : texts) records->push_back({t.key, SplUtf8(obj.*t.field)});
    for (const SplNumberField<T>& n : numbers) records->push_back({n.key, std::to_string(obj.*n.field)});
}

// A printer as stored in printer.txt.
struct SplPrinter {
    std::string folder;  // "P000001"
    std::u16string name, share, port, driver, comment, location, sepFile, printProcessor, datatype, parameters;
    DWORD attributes = 0;
    DWORD priority = 0;
    DWORD defaultPriority = 0;
    DWORD startTime = 0;
    DWORD untilTime = 0;
    DWORD status = 0;
};
// Reads printer.txt of a folder: ERROR_SUCCESS, ERROR_INVALID_PRINTER_NAME
// (no such folder) or ERROR_INVALID_DATA.
DWORD SplLoadPrinter(const std::string& folder, SplPrinter* printer);
// The same, the kept record itself (its folder field is empty).
DWORD SplLoadPrinterShared(const std::string& folder, std::shared_ptr<const SplPrinter>* printer);
DWORD SplSavePrinter(const SplPrinter& printer);
// Readable printers in creation order (unreadable ones are left out).
std::vector<SplPrinter> SplListPrinters();
// Finds a printer by name without case; ERROR_INVALID_PRINTER_NAME if none.
DWORD SplFindPrinter(const std::u16string& name, SplPrinter* printer);
// Host path of a file in a printer's folder.
std::string SplPrinterFile(const std::string& folder, const std::string& file);
// Removes a printer's folder, its jobs and its default-printer mark.
void SplRemovePrinter(const SplPrinter& printer);

// ---------------------------------------------------------------- printer cache

// A parsed file as the cache holds it; each file name has one parser, so the
// owner of a name knows the type behind the pointer.
typedef std::shared_ptr<const void> SplCacheValue;
// Turns a file's bytes into the value to keep: readError is ERROR_SUCCESS or
// why the file could not be read (ERROR_FILE_NOT_FOUND when missing). The
// answer is kept with the value and given back with it.
typedef DWORD (*SplCacheParse)(DWORD readError, const std::string& bytes, SplCacheValue* value);
// The value of a printer folder's file as it is on disk now: from the cache
// when the file has not changed since, else read and parsed with `parse`.
DWORD SplCacheRead(const std::string& folder, const std::string& file, SplCacheParse parse, SplCacheValue* value);
// Replaces a printer folder's file (PlatReplaceFile) and, when that worked,
// keeps `value` and `result` as what reading the new file answers.
DWORD SplCacheWrite(const std::string& folder, const std::string& file, const std::string& bytes, DWORD result,
                    SplCacheValue value);
// Removes a printer folder's file and forgets it.
void SplCacheRemoveFile(const std::string& folder, const std::string& file);
// Drops the entry of a printer folder.
void SplCacheForget(const std::string& folder);

// A printer's stored device mode (a file of its folder) through the cache:
// ERROR_SUCCESS (empty when none) or ERROR_INVALID_DATA; and its writing.
DWORD SplReadPrinterDevmode(const std::string& folder, const std::string& file, std::string* bytes);
DWORD SplWritePrinterDevmode(const std::string& folder, const std::string& file, const std::string& bytes);

// Whether the calling thread acts as an administrator: the spooler itself
// (after RevertToPrinterSelf), or a client whose profile says so.
bool SplIsAdmin();
// The machine profile's user and computer names.
std::u16string SplUserName();
std::u16string SplComputerName();

// Device modes: checks the header a caller passed (dmSize within the
// published sizes) and answers the whole length, dmSize + dmDriverExtra,
// or 0 when the header is bad.
size_t SplDevmodeLength(const DEVMODEW* devmode);
// Checks stored device mode bytes: their length must be dmSize + dmDriverExtra.
bool SplDevmodeBytesValid(const std::string& bytes);
// Reads a stored device mode: ERROR_SUCCESS (empty when none) or ERROR_INVALID_DATA.
DWORD SplReadDevmode(const std::string& hostPath, std::string* bytes);

// Supported datatypes of the print processor "winprint".
bool SplDatatypeKnown(const std::u16string& datatype);

// A spooler handle: a printer, the local server, or an impersonation token.
enum class SplHandleKind { Server, Printer, Token };
struct SplHandle : PlatObject {
    SplHandle() : PlatObject(PlatObjectKind::Printer) {}
    SplHandleKind what = SplHandleKind::Printer;
    std::string folder;          // the printer's folder
    DWORD access = 0;            // granted access
    std::u16string datatype;     // from PRINTER_DEFAULTSW ("" = the printer's)
    std::string devmode;         // from PRINTER_DEFAULTSW ("" = the printer's)
    DWORD jobId = 0;             // open document, 0 when none
    bool inPage = false;
    DWORD tokenThread = 0;       // Token: the thread that reverted
};
// The printer handle behind h and its printer: ERROR_SUCCESS,
// ERROR_INVALID_HANDLE, ERROR_PRINTER_DELETED or ERROR_INVALID_DATA.
DWORD SplGetPrinterHandle(HANDLE h, std::shared_ptr<SplHandle>* handle, SplPrinter* printer);
// The same checks without a copy of the printer (its folder is the handle's).
DWORD SplCheckPrinterHandle(HANDLE h, std::shared_ptr<SplHandle>* handle);
// A printer or server handle.
std::shared_ptr<SplHandle> SplGetAnyHandle(HANDLE h);

// Entering a spooler export: SplInit, then SplLock held until the object goes.
class SplEntry {
public:
    SplEntry() : guard_((SplInit(), SplLock())) {}

private:
    std::lock_guard<std::recursive_mutex> guard_;
};

// The printer handle behind a HANDLE and its printer, as SplGetPrinterHandle
// answers them; error is ERROR_SUCCESS when h and p are valid.
struct SplPrinterRef {
    explicit SplPrinterRef(HANDLE hPrinter) : error(SplGetPrinterHandle(hPrinter, &h, &p)) {}
    std::shared_ptr<SplHandle> h;
    SplPrinter p;
    DWORD error;
};

// An export on a printer handle: enters (SplEntry), then looks the handle up.
// The lock outlives the handle's reference.
struct SplPrinterCall : SplEntry, SplPrinterRef {
    explicit SplPrinterCall(HANDLE hPrinter) : SplEntry(), SplPrinterRef(hPrinter) {}
};

// Packs fixed records and their variable data (strings, device modes) into
// a caller's buffer: the records at the start, the variable data from the
// end downwards, pointer fields pointing inside the buffer.
class SplPack {
public:
    explicit SplPack(size_t fixedSize) : fixed_(fixedSize, 0) {}
    // Copies a record into the fixed area.
    void Record(size_t offset, const void* record, size_t cb);
    // Pointer slot at `slot` gets a copy of s and its terminator (null when
    // s is null); embedded NULs are kept, so a double-NUL list passes whole.
    void String(size_t slot, const std::u16string* s);
    // Pointer slot gets a copy of bytes aligned to 8 (null when empty).
    void Blob(size_t slot, const std::string& bytes);
    // Bytes the caller must offer.
    size_t Needed() const;
    // Lays everything out in buf (cb >= Needed()).
    void Write(BYTE* buf, size_t cb) const;

private:
    struct Var {
        size_t slot;
        std::string bytes;
        size_t align;
    };
    std::vector<BYTE> fixed_;
    std::vector<Var> vars_;
};
// The size protocol of a BOOL call: sets *pcbNeeded, answers FALSE with
// ERROR_INSUFFICIENT_BUFFER when cbBuf is short, else writes and answers TRUE.
BOOL SplAnswer(const SplPack& pack, LPBYTE buf, DWORD cbBuf, LPDWORD pcbNeeded);
// Sets the last error and answers FALSE.
BOOL SplFail(DWORD error);

// Driver records.
struct SplDriver {
    std::string file;  // "D000001.txt"
    std::u16string name, driverPath, dataFile, configFile, helpFile, monitorName, defaultDataType;
    std::vector<std::u16string> dependentFiles;
};
// Finds an installed driver by name: ERROR_SUCCESS,
// ERROR_UNKNOWN_PRINTER_DRIVER or ERROR_INVALID_DATA.
DWORD SplFindDriver(const std::u16string& name, SplDriver* driver);

// ---------------------------------------------------------------- plat_spooler_data.cpp

// Whether PlatSetPrinterUserAccess left the printer writable.
bool SplUserMayWrite(const std::string& folder);
// Forgets the per-printer switches (reset hook).
void SplResetUserAccess();

// ---------------------------------------------------------------- plat_spooler_jobs.cpp

// Forgets the kept jobs (reset hook).
void SplResetJobs();
// Number of jobs queued on a printer; whether one of them is still spooling.
DWORD SplCountJobs(const std::string& folder, bool* anySpooling);
// Removes every job of a printer (files included).
void SplRemoveJobsOf(const std::string& folder);
// Prints the finished jobs of a printer that nothing holds back (printer or job paused).
void SplRunQueue(const std::string& folder);
// Ends the open document of a handle (ClosePrinter does this).
void SplEndOpenDocument(SplHandle* handle);
