// The print spooler: printers, drivers, handles and the record packing the
// Get/Enum calls share.
//
// Reads and writes <root>/spool/printers, <root>/spool/drivers,
// <root>/spool/default.txt and the driver directory
// C:\Windows\System32\spool\drivers\x64\3 (layout in plat_spooler_internal.h).
// Every export holds SplLock for its whole run.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "errhandlingapi.h"
#include "plat_spooler_internal.h"

namespace {

// Generic rights a caller may put in DesiredAccess. open_printer turns them into printer rights
// before it checks the access: kGenericAll adds PRINTER_ALL_ACCESS, the other three add
// PRINTER_ACCESS_USE.
constexpr DWORD kGenericRead = 0x80000000;
constexpr DWORD kGenericWrite = 0x40000000;
constexpr DWORD kGenericExecute = 0x20000000;
constexpr DWORD kGenericAll = 0x10000000;
// Rights of a handle to the server itself. A caller who asks for nothing gets the enumerate right;
// kServerAllAccess is the mask that strips the generic bits before the access is stored in the
// handle.
constexpr DWORD kServerAccessEnumerate = 0x00000002;
constexpr DWORD kServerAllAccess = 0x000F0003;

// open_printer accepts 64 characters more than this, to leave room for a "\\COMPUTER\" prefix
// before the printer name.
constexpr size_t kMaxPrinterName = 220;  // characters, as the spooler allows
constexpr size_t kMaxField = 1024;       // characters of any other text field
// The version reported in driver records and the one AddPrinterDriverExW accepts. The last folder
// of kDriverVersionDir carries the same number, so the two change together.
constexpr DWORD kDriverVersion = 3;

const char16_t kEnvironment[] = u"Windows x64";
// The answer of GetPrinterDriverDirectoryW, without the version folder. It must stay an array:
// that call takes its size in bytes, terminator included, with sizeof.
const char16_t kDriverDir[] = u"C:\\Windows\\System32\\spool\\drivers\\x64";
const char16_t kDriverVersionDir[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3";

// Makes SplInit register the reset hook once per process, however many calls run through it.
std::once_flag g_initOnce;

// Datatypes of the print processor, matched without case.
const char16_t* const kDatatypes[] = {
    u"RAW", u"RAW [FF appended]", u"RAW [FF auto]", u"NT EMF 1.003", u"NT EMF 1.006",
    u"NT EMF 1.007", u"NT EMF 1.008", u"TEXT", u"XPS2GDI",
};

// Two lower-case hex digits per byte, so "Al" becomes "416c". This lets a user name with
// characters such as '/' be part of a file name, and different names give different files.
std::string hex_of(const std::string& bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    // The unsigned loop variable matters: with a signed char, bytes from 0x80 up would be negative
    // and index in front of kHex.
    for (unsigned char c : bytes) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

// Numbered entries of a host directory ("P000001", "D000001.txt"), sorted.
std::vector<std::string> numbered_entries(const std::string& dir, char prefix, const char* suffix) {
    std::vector<std::string> out;
    DIR* d = opendir(dir.c_str());
    // A folder that is missing or cannot be opened lists as empty, so a root without spool folders
    // simply has no printers and no drivers.
    if (d == nullptr) return out;
    size_t suffixLen = std::strlen(suffix);
    while (struct dirent* e = readdir(d)) {
        std::string n = e->d_name;
        // A name is the prefix, six digits and the suffix, so "D000001.txt" has 7 + 4 = 11
        // characters. The length is tested first, which keeps the reads of n[0] and of position 7
        // inside the string and drops "." and "..".
        if (n.size() != 7 + suffixLen || n[0] != prefix || n.compare(7, suffixLen, suffix) != 0) continue;
        if (std::all_of(n.begin() + 1, n.begin() + 7, [](char c) { return c >= '0' && c <= '9'; })) out.push_back(n);
    }
    closedir(d);
    // With six zero-padded digits, text order is number order. next_numbered takes the last entry
    // as the highest, and cache_keep_only searches the list by halves, so both need this sort.
    std::sort(out.begin(), out.end());
    return out;
}

// The next free number after the entries.
std::string next_numbered(const std::vector<std::string>& entries, char prefix, const char* suffix) {
    unsigned long n = 1;
    // Counts on from the highest entry and leaves gaps alone: after P000001 and P000003 comes
    // P000004. The entries must be sorted. If the highest one was removed, its number is given out
    // again.
    if (!entries.empty()) n = std::stoul(entries.back().substr(1, 6)) + 1;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%c%06lu%s", prefix, n, suffix);
    return buf;
}

// Whether a server name names this machine: null, "", "\\NAME".
bool is_local_server(const WCHAR* name) {
    if (name == nullptr || name[0] == 0) return true;
    // name[1] is read when name[0] is a backslash, so a one-character name ends at its terminator
    // and nothing behind it is read.
    if (name[0] != u'\\' || name[1] != u'\\') return false;
    return SplSameName(std::u16string(name + 2), SplComputerName());
}

// A null or empty environment stands for the one environment there is; any other text must equal
// it, case aside.
bool environment_ok(const WCHAR* env) {
    return env == nullptr || env[0] == 0 || PlatCompareNoCase(env, kEnvironment) == 0;
}

bool valid_printer_name(const std::u16string& name) {
    if (name.empty() || name.size() > kMaxPrinterName) return false;
    // A backslash would clash with the "\\COMPUTER\Printer" form that open_printer splits, and a
    // comma with the "name,driver,location" description of a level 1 record.
    for (WCHAR c : name)
        if (c == u'\\' || c == u',' || c < 32) return false;
    return true;
}

// Deletes depth first, because rmdir takes empty folders alone. Failures are passed over, and the
// caller gets no answer about them.
void remove_tree(const std::string& path) {
    DIR* d = opendir(path.c_str());
    if (d != nullptr) {
        while (struct dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n == "." || n == "..") continue;
            std::string child = path + "/" + n;
            struct stat st;
            // lstat, not stat: a symbolic link to a folder is unlinked as a link and not entered,
            // so files outside the tree stay.
            if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) remove_tree(child);
            else unlink(child.c_str());
        }
        closedir(d);
    }
    rmdir(path.c_str());
}

// ---------------------------------------------------------------- printer cache

// A file as the cache last saw it. A missing file has exists == false.
struct FileStamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    int64_t mtimeNs = 0;
    int64_t ctimeNs = 0;
    // Compares every field, so two stamps of a missing file are equal and absence can be cached
    // like content. Device and inode number tell a replaced file from the old one even when size
    // and times agree.
    bool operator==(const FileStamp&) const = default;
};

void stamp_from(const struct stat& st, FileStamp* stamp) {
    stamp->exists = true;
    stamp->dev = st.st_dev;
    stamp->ino = st.st_ino;
    stamp->size = st.st_size;
    // Seconds and nanoseconds in one number: 5 s and 20 ns give 5000000020. The cast comes before
    // the multiplication so that it is done in 64 bits.
    stamp->mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp->ctimeNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

// The stamp of a host file; false when it cannot be checked (nothing is
// cached then).
bool stamp_of(const std::string& path, FileStamp* stamp) {
    *stamp = FileStamp{};
    struct stat st;
    // A missing file is a valid finding, with exists left false. Other errors, such as a refused
    // access, answer false, and SplCacheRead then neither uses nor keeps a slot.
    if (fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    stamp_from(st, stamp);
    return true;
}

// The outcome of parsing one file. The error is kept beside the value, so a corrupt or missing
// file is answered from the cache too. A slot may be used when its change counter still stands at
// `at`, or when its stamp equals that of the file.
struct CacheSlot {
    FileStamp stamp;
    DWORD result = ERROR_SUCCESS;
    SplCacheValue value;
    bool counted = false;  // checked against the file when the change counter stood at `at`
    uint64_t at = 0;
};
// One printer: its files by name, and its folder held open so that a check
// does not walk the whole path. A printer has printer.txt, data.bin,
// devmode.bin and one device mode per user; past this many the entry starts
// over rather than grow.
struct CacheEntry {
    CacheEntry() = default;
    // Not copyable, because the destructor closes dirFd: a copy would close the same descriptor a
    // second time, when it may already belong to another file.
    CacheEntry(const CacheEntry&) = delete;
    CacheEntry& operator=(const CacheEntry&) = delete;
    ~CacheEntry() {
        if (dirFd >= 0) close(dirFd);
    }
    // -1 while the folder is not open. cache_stamp opens it when it first needs it and sets it
    // back to -1 when the folder proves to be an old one.
    int dirFd = -1;
    uint64_t liveCall = 0;  // the spooler call that last found the open folder linked
    std::map<std::string, CacheSlot> files;
};
constexpr size_t kMaxCachedFiles = 16;

// Entries by the printer folder's name ("P000001"); a new root starts with
// none (the reset hook frees them). Nothing is called out while the lock is
// held.
std::mutex g_cacheLock;
std::map<std::string, CacheEntry> g_cache;
// Counts spooler calls (SplInit), so a folder found linked once in a call
// counts as linked for the rest of it.
std::atomic<uint64_t> g_callCount{0};

// The stamp of a file of a cached printer folder, checked through the open
// folder. A removed folder (one made again under the same name is another)
// is empty and has no links left: its files are then looked up by their
// paths. A file found there proves the folder linked for the rest of the call.
bool cache_stamp(const std::string& folder, const std::string& dir, const std::string& file, FileStamp* stamp) {
    {
        std::lock_guard<std::mutex> guard(g_cacheLock);
        // Entries are made by cache_store, so the first look at a printer finds none and goes on
        // to the check by path below.
        auto it = g_cache.find(folder);
        if (it != g_cache.end()) {
            CacheEntry& entry = it->second;
            if (entry.dirFd < 0) entry.dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            // Relaxed order is enough: the number is merely compared with liveCall, and no other
            // data is published through it.
            uint64_t call = g_callCount.load(std::memory_order_relaxed);
            struct stat st;
            if (entry.dirFd >= 0 && fstatat(entry.dirFd, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                *stamp = FileStamp{};
                stamp_from(st, stamp);
                entry.liveCall = call;
                return true;
            }
            // ENOENT through the held folder is not yet proof that the file is missing, since a
            // deleted folder gives it for every name. It counts when the folder still has links,
            // or was found linked earlier in this call, which saves the fstat. So after
            // printer.txt was found, a missing devmode.bin needs one system call.
            if (entry.dirFd >= 0 && errno == ENOENT &&
                (entry.liveCall == call || (fstat(entry.dirFd, &st) == 0 && st.st_nlink > 0))) {
                *stamp = FileStamp{};  // missing
                entry.liveCall = call;
                return true;
            }
        }
    }
    // Reached when there is no entry, when the folder could not be opened, when it was removed, or
    // when the lookup failed in another way. The path then decides, without the lock.
    if (!stamp_of(dir + "/" + file, stamp)) return false;
    if (stamp->exists) {
        // The open folder is an old one: open the folder again next time.
        std::lock_guard<std::mutex> guard(g_cacheLock);
        // Looked up anew, since the lock was free in between and the entry may have been erased.
        auto it = g_cache.find(folder);
        if (it != g_cache.end() && it->second.dirFd >= 0) {
            close(it->second.dirFd);
            it->second.dirFd = -1;
        }
    }
    return true;
}

void cache_store(const std::string& folder, const std::string& file, CacheSlot slot) {
    std::lock_guard<std::mutex> guard(g_cacheLock);
    CacheEntry& entry = g_cache[folder];
    // Starts over when a new name would pass the limit; writing over a kept name does not count.
    // With 16 files kept, a 17th name empties the map and is then alone in it. The open folder
    // stays.
    if (entry.files.size() >= kMaxCachedFiles && entry.files.count(file) == 0) entry.files.clear();
    entry.files[file] = std::move(slot);
}

// Forgets one file but leaves the entry and its open folder for the others. SplCacheForget is the
// call that closes the folder as well.
void cache_drop(const std::string& folder, const std::string& file) {
    std::lock_guard<std::mutex> guard(g_cacheLock);
    auto it = g_cache.find(folder);
    if (it != g_cache.end()) it->second.files.erase(file);
}

void cache_clear() {
    std::lock_guard<std::mutex> guard(g_cacheLock);
    // Destroying the entries closes their open folders, so later checks open the folders under the
    // root then in force.
    g_cache.clear();
}

// The printer folders ("P000001", ...) and the installed driver files, as
// listed at a counter value; the default printer's name likewise.
SplKept<std::vector<std::string>> g_printerFolders;
// Files that failed to load are kept with their error: list_drivers leaves them out, while
// SplFindDriver needs them to tell a corrupt record from an unknown driver.
struct KeptDriver {
    std::string file;
    DWORD result = ERROR_SUCCESS;  // of load_driver
    SplDriver driver;
};
SplKept<std::vector<KeptDriver>> g_drivers;
SplKept<std::u16string> g_defaultPrinter;

// Drops the entries of folders that are not in `folders` (a fresh listing of
// the printers folder).
void cache_keep_only(const std::vector<std::string>& folders) {
    std::lock_guard<std::mutex> guard(g_cacheLock);
    // The listing must be sorted for the binary search. erase answers the iterator behind the
    // removed entry, which is why the loop header does not advance. A dropped entry also closes
    // its folder.
    for (auto it = g_cache.begin(); it != g_cache.end();)
        it = std::binary_search(folders.begin(), folders.end(), it->first) ? std::next(it) : g_cache.erase(it);
}

// The SplCacheParse function for device mode files. A missing file is no error: it gives an empty
// string, which the packing code turns into a null pDevMode.
DWORD parse_devmode(DWORD readError, const std::string& bytes, SplCacheValue* value) {
    if (readError == ERROR_FILE_NOT_FOUND) {
        *value = std::make_shared<const std::string>();
        return ERROR_SUCCESS;
    }
    // Any other read error leaves *value null, so a caller may look at the value after
    // ERROR_SUCCESS alone.
    if (readError != ERROR_SUCCESS) return readError;
    *value = std::make_shared<const std::string>(bytes);
    return SplDevmodeBytesValid(bytes) ? ERROR_SUCCESS : ERROR_INVALID_DATA;
}

// ---------------------------------------------------------------- printer.txt

// String fields of printer.txt: key, member. Name, Port and Driver are required.
const SplTextField<SplPrinter> kPrinterText[] = {
    {"Name", &SplPrinter::name, true},
    {"Share", &SplPrinter::share, false},
    {"Port", &SplPrinter::port, true},
    {"Driver", &SplPrinter::driver, true},
    {"Comment", &SplPrinter::comment, false},
    {"Location", &SplPrinter::location, false},
    {"SepFile", &SplPrinter::sepFile, false},
    {"PrintProcessor", &SplPrinter::printProcessor, false},
    {"Datatype", &SplPrinter::datatype, false},
    {"Parameters", &SplPrinter::parameters, false},
};
// DWORD fields of printer.txt: key, member.
const SplNumberField<SplPrinter> kPrinterNumbers[] = {
    {"Attributes", &SplPrinter::attributes},
    {"Priority", &SplPrinter::priority},
    {"DefaultPriority", &SplPrinter::defaultPriority},
    {"StartTime", &SplPrinter::startTime},
    {"UntilTime", &SplPrinter::untilTime},
    {"Status", &SplPrinter::status},
};

// ---------------------------------------------------------------- drivers

// String fields of a driver file: key, member, required.
const SplTextField<SplDriver> kDriverText[] = {
    {"Name", &SplDriver::name, true},
    {"DriverPath", &SplDriver::driverPath, true},
    {"DataFile", &SplDriver::dataFile, true},
    {"ConfigFile", &SplDriver::configFile, true},
    {"HelpFile", &SplDriver::helpFile, false},
    {"MonitorName", &SplDriver::monitorName, false},
    {"DefaultDataType", &SplDriver::defaultDataType, false},
};

// Reads one driver record. A file that cannot be read answers "unknown driver" and one with wrong
// content answers ERROR_INVALID_DATA; SplFindDriver relies on that difference.
DWORD load_driver(const std::string& file, SplDriver* driver) {
    std::string text;
    if (PlatReadHostFile(SplDir("drivers") + "/" + file, &text) != ERROR_SUCCESS) return ERROR_UNKNOWN_PRINTER_DRIVER;
    std::vector<SplRecord> records;
    if (!SplParseRecords(text, &records)) return ERROR_INVALID_DATA;
    *driver = SplDriver{};
    driver->file = file;
    std::vector<bool> seen(std::size(kDriverText), false);
    for (const SplRecord& r : records) {
        if (r.size() != 2) return ERROR_INVALID_DATA;
        // This key may come several times, one record per file, so it is handled before the table
        // of single fields. The order in the file is the order of the list.
        if (r[0] == "DependentFile") {
            driver->dependentFiles.push_back(SplUtf16(r[1]));
            continue;
        }
        SplTakeField<SplDriver>(r, driver, kDriverText, {}, &seen);
    }
    // Here a required field must be present and also not empty; parse_printer asks for presence
    // and then checks the name by itself.
    for (size_t i = 0; i < std::size(kDriverText); ++i)
        if (kDriverText[i].required && (!seen[i] || (driver->*kDriverText[i].field).empty())) return ERROR_INVALID_DATA;
    return ERROR_SUCCESS;
}

// driver.file must be set by the caller, as it decides which record is written.
// AddPrinterDriverExW takes the old file name to replace a driver and a new number for a new one.
DWORD save_driver(const SplDriver& driver) {
    std::vector<SplRecord> records;
    SplPutFields<SplDriver>(driver, kDriverText, {}, &records);
    for (const std::u16string& f : driver.dependentFiles) records.push_back({"DependentFile", SplUtf8(f)});
    return SplReplaceStateFile(SplDir("drivers") + "/" + driver.file, SplFormatRecords(records));
}

// Every driver file in number order with what reading it answered.
const std::vector<KeptDriver>& driver_files() {
    // The reference points into g_drivers and holds until the list is made again, so list_drivers
    // and SplFindDriver copy what they hand out.
    if (const std::vector<KeptDriver>* kept = g_drivers.Get()) return *kept;
    uint64_t count = 0;
    // The counter is read before the folder is listed. A change made during the listing is then
    // not covered by the number kept with it.
    bool counted = PlatChangeCount(PLAT_CHANGE_SPOOLER, &count);
    std::vector<KeptDriver> files;
    for (const std::string& f : numbered_entries(SplDir("drivers"), 'D', ".txt")) {
        KeptDriver d;
        d.file = f;
        d.result = load_driver(f, &d.driver);
        files.push_back(std::move(d));
    }
    g_drivers.Keep(counted, count, std::move(files));
    // Answers the value just stored even if the counter could not be read, so this call gets its
    // list in either case.
    return g_drivers.value;
}

std::vector<SplDriver> list_drivers() {
    std::vector<SplDriver> out;
    for (const KeptDriver& d : driver_files())
        if (d.result == ERROR_SUCCESS) out.push_back(d.driver);
    return out;
}

// The file name part of a Windows path.
std::u16string file_part(const std::u16string& path) {
    // Cuts behind the last separator or drive colon: "C:\a\b.dll" and "C:b.dll" both give "b.dll".
    // A path that ends in a separator gives an empty name, which place_driver_file refuses.
    size_t cut = path.find_last_of(u"\\/:");
    return cut == std::u16string::npos ? path : path.substr(cut + 1);
}

// Brings one driver file into the driver directory and answers its Windows
// path there. A bare name must already be there; a path is copied (with
// APD_COPY_NEW_FILES only when the target is missing or older).
DWORD place_driver_file(const std::u16string& given, DWORD copyFlags, std::u16string* placed) {
    std::u16string name = file_part(given);
    if (name.empty() || name.size() > MAX_PATH) return ERROR_INVALID_PARAMETER;
    std::u16string target = std::u16string(kDriverVersionDir) + u"\\" + name;
    std::string targetHost;
    DWORD e = PlatMapPath(target.c_str(), &targetHost);
    if (e != ERROR_SUCCESS) return e;
    *placed = target;
    struct stat tst;
    bool targetExists = stat(targetHost.c_str(), &tst) == 0 && S_ISREG(tst.st_mode);
    // Equal texts mean that no folder was given, so there is no source to copy from and the file
    // has to be in the driver directory already.
    if (name == given) return targetExists ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    std::string sourceHost;
    e = PlatMapPath(given.c_str(), &sourceHost);
    // A missing source folder is reported like a missing source file, so the caller sees one error
    // for both.
    if (e != ERROR_SUCCESS) return e == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND : e;
    struct stat sst;
    if (stat(sourceHost.c_str(), &sst) != 0 || !S_ISREG(sst.st_mode)) return ERROR_FILE_NOT_FOUND;
    // Same device and inode: the path given is the target itself, perhaps spelled otherwise, and
    // there is nothing to copy.
    if (targetExists && sst.st_dev == tst.st_dev && sst.st_ino == tst.st_ino) return ERROR_SUCCESS;
    // Everything is copied when APD_COPY_ALL_FILES is set or APD_COPY_NEW_FILES is not. Flags of 0
    // therefore copy all, and with both flags set "all" wins.
    bool copyAll = (copyFlags & APD_COPY_ALL_FILES) != 0 || (copyFlags & APD_COPY_NEW_FILES) == 0;
    // Times are compared in whole seconds, and equal ones count as up to date: a source of second
    // 100 does not replace a target of second 100, one of 101 does.
    if (targetExists && !copyAll && sst.st_mtime <= tst.st_mtime) return ERROR_SUCCESS;
    std::string bytes;
    e = PlatReadHostFile(sourceHost, &bytes);
    if (e != ERROR_SUCCESS) return e;
    return PlatReplaceFile(targetHost, bytes);
}

// Driver record fields of DRIVER_INFO_2W/3W.
void pack_driver(SplPack* pack, size_t base, DWORD level, const SplDriver& d) {
    // DRIVER_INFO_2W is the leading part of DRIVER_INFO_3W, so one record and one set of offsets
    // serve both levels. Level 2 copies the shorter size and must return before the first field
    // that lies beyond it.
    DRIVER_INFO_3W rec{};
    rec.cVersion = kDriverVersion;
    pack->Record(base, &rec, level == 2 ? sizeof(DRIVER_INFO_2W) : sizeof(DRIVER_INFO_3W));
    const std::u16string environment = kEnvironment;
    pack->String(base + offsetof(DRIVER_INFO_3W, pName), &d.name);
    pack->String(base + offsetof(DRIVER_INFO_3W, pEnvironment), &environment);
    pack->String(base + offsetof(DRIVER_INFO_3W, pDriverPath), &d.driverPath);
    pack->String(base + offsetof(DRIVER_INFO_3W, pDataFile), &d.dataFile);
    pack->String(base + offsetof(DRIVER_INFO_3W, pConfigFile), &d.configFile);
    if (level == 2) return;
    // Optional fields that are empty are answered as a null pointer rather than as an empty
    // string.
    pack->String(base + offsetof(DRIVER_INFO_3W, pHelpFile), d.helpFile.empty() ? nullptr : &d.helpFile);
    if (!d.dependentFiles.empty()) {
        std::u16string list;
        // Each name brings its own NUL and String adds a last one, which gives the double-NUL
        // list: "a.dll" and "b.dll" become "a.dll", NUL, "b.dll", NUL, NUL.
        for (const std::u16string& f : d.dependentFiles) list += f + u'\0';
        pack->String(base + offsetof(DRIVER_INFO_3W, pDependentFiles), &list);
    }
    pack->String(base + offsetof(DRIVER_INFO_3W, pMonitorName), d.monitorName.empty() ? nullptr : &d.monitorName);
    pack->String(base + offsetof(DRIVER_INFO_3W, pDefaultDataType),
                 d.defaultDataType.empty() ? nullptr : &d.defaultDataType);
}

// ---------------------------------------------------------------- printer records

std::u16string default_printer_name() {
    // Answers the stored name as it is, whether or not such a printer exists; callers that need a
    // printer pass it to SplFindPrinter. Without default.txt the name is empty and matches no
    // printer, since printer names cannot be empty.
    if (const std::u16string* kept = g_defaultPrinter.Get()) return *kept;
    uint64_t count = 0;
    bool counted = PlatChangeCount(PLAT_CHANGE_SPOOLER, &count);
    std::string text;
    std::u16string name;
    if (PlatReadHostFile(SplDir("") + "/default.txt", &text) == ERROR_SUCCESS) name = SplUtf16(text);
    g_defaultPrinter.Keep(counted, count, name);
    return name;
}

DWORD set_default_printer_name(const std::u16string& name) {
    // An empty name means "no default" and removes the file. This answers success whatever the
    // removal did.
    if (name.empty()) {
        SplRemoveStateFile(SplDir("") + "/default.txt");
        return ERROR_SUCCESS;
    }
    return SplReplaceStateFile(SplDir("") + "/default.txt", SplUtf8(name));
}

std::string user_devmode_file() { return "devmode_" + hex_of(SplUtf8(SplUserName())) + ".bin"; }

// Attributes as answered: the stored ones plus the default mark.
DWORD answered_attributes(const SplPrinter& p) {
    // The mark is worked out from default.txt on each answer. The stored bit is cleared first,
    // because apply_info2 keeps the attributes a caller passed and these may carry an outdated
    // mark.
    DWORD a = p.attributes & ~static_cast<DWORD>(PRINTER_ATTRIBUTE_DEFAULT);
    if (SplSameName(p.name, default_printer_name())) a |= PRINTER_ATTRIBUTE_DEFAULT;
    return a;
}

// Adds one printer record of `level` at `base`.
DWORD pack_printer(SplPack* pack, size_t base, DWORD level, const SplPrinter& p) {
    // Each case writes the fixed record first, with null pointers, and then registers the texts by
    // the offset of their pointer; SplPack fills these in when it writes the buffer. The levels
    // here must match those of printer_record_size.
    switch (level) {
        case 1: {
            PRINTER_INFO_1W rec{};
            rec.Flags = PRINTER_ENUM_ICON8;
            pack->Record(base, &rec, sizeof rec);
            // A local is enough, as SplPack::String copies the text.
            const std::u16string description = p.name + u"," + p.driver + u"," + p.location;
            pack->String(base + offsetof(PRINTER_INFO_1W, pDescription), &description);
            pack->String(base + offsetof(PRINTER_INFO_1W, pName), &p.name);
            pack->String(base + offsetof(PRINTER_INFO_1W, pComment), &p.comment);
            return ERROR_SUCCESS;
        }
        case 2: {
            std::string devmode;
            DWORD e = SplReadPrinterDevmode(p.folder, "devmode.bin", &devmode);
            if (e != ERROR_SUCCESS) return e;
            bool spooling = false;
            PRINTER_INFO_2W rec{};
            rec.Attributes = answered_attributes(p);
            rec.Priority = p.priority;
            rec.DefaultPriority = p.defaultPriority;
            rec.StartTime = p.startTime;
            rec.UntilTime = p.untilTime;
            rec.Status = p.status;
            rec.cJobs = SplCountJobs(p.folder, &spooling);
            pack->Record(base, &rec, sizeof rec);
            pack->String(base + offsetof(PRINTER_INFO_2W, pPrinterName), &p.name);
            pack->String(base + offsetof(PRINTER_INFO_2W, pShareName), &p.share);
            pack->String(base + offsetof(PRINTER_INFO_2W, pPortName), &p.port);
            pack->String(base + offsetof(PRINTER_INFO_2W, pDriverName), &p.driver);
            pack->String(base + offsetof(PRINTER_INFO_2W, pComment), &p.comment);
            pack->String(base + offsetof(PRINTER_INFO_2W, pLocation), &p.location);
            pack->Blob(base + offsetof(PRINTER_INFO_2W, pDevMode), devmode);
            pack->String(base + offsetof(PRINTER_INFO_2W, pSepFile), &p.sepFile);
            pack->String(base + offsetof(PRINTER_INFO_2W, pPrintProcessor), &p.printProcessor);
            pack->String(base + offsetof(PRINTER_INFO_2W, pDatatype), &p.datatype);
            pack->String(base + offsetof(PRINTER_INFO_2W, pParameters), &p.parameters);
            return ERROR_SUCCESS;
        }
        case 4: {
            PRINTER_INFO_4W rec{};
            rec.Attributes = answered_attributes(p);
            pack->Record(base, &rec, sizeof rec);
            pack->String(base + offsetof(PRINTER_INFO_4W, pPrinterName), &p.name);
            return ERROR_SUCCESS;
        }
        case 5: {
            PRINTER_INFO_5W rec{};
            rec.Attributes = answered_attributes(p);
            rec.DeviceNotSelectedTimeout = 15000;  // ms, the spooler's defaults
            rec.TransmissionRetryTimeout = 45000;
            pack->Record(base, &rec, sizeof rec);
            pack->String(base + offsetof(PRINTER_INFO_5W, pPrinterName), &p.name);
            pack->String(base + offsetof(PRINTER_INFO_5W, pPortName), &p.port);
            return ERROR_SUCCESS;
        }
        case 8:
        case 9: {
            std::string devmode;
            // Level 8 is the printer's own device mode, level 9 that of the current user. Both
            // structures hold a single pDevMode pointer, so the level 8 record serves both. If the
            // file is missing, the pointer stays null and the call succeeds.
            std::string file = level == 8 ? "devmode.bin" : user_devmode_file();
            DWORD e = SplReadPrinterDevmode(p.folder, file, &devmode);
            if (e != ERROR_SUCCESS) return e;
            PRINTER_INFO_8W rec{};
            pack->Record(base, &rec, sizeof rec);
            pack->Blob(base + offsetof(PRINTER_INFO_8W, pDevMode), devmode);
            return ERROR_SUCCESS;
        }
        default:
            return ERROR_INVALID_LEVEL;
    }
}

// 0 marks a level that is not known; GetPrinterW refuses the call on it before it makes a pack.
size_t printer_record_size(DWORD level) {
    switch (level) {
        case 1: return sizeof(PRINTER_INFO_1W);
        case 2: return sizeof(PRINTER_INFO_2W);
        case 4: return sizeof(PRINTER_INFO_4W);
        case 5: return sizeof(PRINTER_INFO_5W);
        case 8: return sizeof(PRINTER_INFO_8W);
        case 9: return sizeof(PRINTER_INFO_9W);
        default: return 0;
    }
}

// Copies a caller's device mode after checking its header.
DWORD take_devmode(const DEVMODEW* devmode, std::string* bytes) {
    // The length covers the public part and the driver's private bytes right behind it, so both
    // are copied in one piece. A null pointer or a size out of range gives 0.
    size_t cb = SplDevmodeLength(devmode);
    if (cb == 0) return ERROR_INVALID_PARAMETER;
    bytes->assign(reinterpret_cast<const char*>(devmode), cb);
    return ERROR_SUCCESS;
}

// Applies the fields of a caller's PRINTER_INFO_2W to a printer (null
// strings keep the stored value). Checks names, driver and datatype.
DWORD apply_info2(const PRINTER_INFO_2W& in, SplPrinter* p, std::string* devmode, bool creating) {
    struct Field {
        const WCHAR* given;
        std::u16string SplPrinter::*field;
    };
    const Field fields[] = {
        {in.pPrinterName, &SplPrinter::name},       {in.pShareName, &SplPrinter::share},
        {in.pPortName, &SplPrinter::port},          {in.pDriverName, &SplPrinter::driver},
        {in.pComment, &SplPrinter::comment},        {in.pLocation, &SplPrinter::location},
        {in.pSepFile, &SplPrinter::sepFile},        {in.pPrintProcessor, &SplPrinter::printProcessor},
        {in.pDatatype, &SplPrinter::datatype},      {in.pParameters, &SplPrinter::parameters},
    };
    // All changes go into a copy that is assigned to *p at the very end, so a refused call leaves
    // the caller's printer as it was.
    SplPrinter next = *p;
    for (const Field& f : fields) {
        // Null keeps the stored value, while an empty string replaces it. The checks below then
        // refuse an empty name, port or driver, and give an empty print processor or datatype its
        // default.
        if (f.given == nullptr) continue;
        std::u16string v;
        if (!SplCallerString(f.given, f.field == &SplPrinter::name ? kMaxPrinterName : kMaxField, &v))
            return f.field == &SplPrinter::name ? ERROR_INVALID_PRINTER_NAME : ERROR_INVALID_PARAMETER;
        next.*f.field = v;
    }
    if (!valid_printer_name(next.name)) return ERROR_INVALID_PRINTER_NAME;
    if (next.port.empty()) return creating ? ERROR_UNKNOWN_PORT : ERROR_INVALID_PARAMETER;
    if (next.driver.empty()) return ERROR_UNKNOWN_PRINTER_DRIVER;
    SplDriver driver;
    DWORD e = SplFindDriver(next.driver, &driver);
    if (e != ERROR_SUCCESS) return e;
    // Stores the name as the driver's own record spells it, not as the caller typed it.
    next.driver = driver.name;
    if (next.printProcessor.empty()) next.printProcessor = u"winprint";
    if (next.datatype.empty()) next.datatype = u"RAW";
    if (!SplDatatypeKnown(next.datatype)) return ERROR_INVALID_DATATYPE;
    SplPrinter other;
    // Comparing folders lets a printer keep its name or change its case. A printer being added has
    // no folder yet, so any printer found under the name is a clash.
    if (SplFindPrinter(next.name, &other) == ERROR_SUCCESS && other.folder != p->folder)
        return ERROR_PRINTER_ALREADY_EXISTS;
    // Start and end are minutes of the day: 1439 (23:59) is the highest accepted, 1440 is refused.
    if (in.Priority > MAX_PRIORITY || in.DefaultPriority > MAX_PRIORITY || in.StartTime >= 24 * 60 ||
        in.UntilTime >= 24 * 60)
        return ERROR_INVALID_PARAMETER;
    // Without a device mode *devmode stays empty, which AddPrinterW and SetPrinterW read as
    // "nothing to write".
    if (in.pDevMode != nullptr) {
        e = take_devmode(in.pDevMode, devmode);
        if (e != ERROR_SUCCESS) return e;
    }
    // Each printer here is a local one, so the network bit is taken out and the local bit set
    // whatever the caller passed.
    next.attributes = (in.Attributes & ~static_cast<DWORD>(PRINTER_ATTRIBUTE_NETWORK)) | PRINTER_ATTRIBUTE_LOCAL;
    next.priority = in.Priority;
    next.defaultPriority = in.DefaultPriority;
    next.startTime = in.StartTime;
    next.untilTime = in.UntilTime;
    *p = next;
    return ERROR_SUCCESS;
}

// Opens a printer or the server by name with the caller's defaults.
DWORD open_printer(const WCHAR* name, const PRINTER_DEFAULTSW* defaults, HANDLE* out) {
    auto h = std::make_shared<SplHandle>();
    DWORD want = defaults != nullptr ? defaults->DesiredAccess : 0;
    std::u16string n;
    // A null name comes back as an empty string and so opens the server, just like "\\COMPUTER".
    if (!SplCallerString(name, kMaxPrinterName + 64, &n)) return ERROR_INVALID_PRINTER_NAME;
    // "\\COMPUTER\Printer" names a local printer; "\\COMPUTER" the server.
    if (n.size() >= 2 && n[0] == u'\\' && n[1] == u'\\') {
        // The search starts behind the two leading backslashes. For "\\PC\Laser" cut is 4, the
        // server "\\PC" and the rest "Laser"; for "\\PC" nothing is found and the rest is empty.
        size_t cut = n.find(u'\\', 2);
        std::u16string server = n.substr(0, cut);
        if (!is_local_server(server.c_str())) return ERROR_INVALID_PRINTER_NAME;
        n = cut == std::u16string::npos ? std::u16string() : n.substr(cut + 1);
    }
    // The generic rights are widened before the administrator check. kGenericAll brings in
    // PRINTER_ACCESS_ADMINISTER, so a caller without administrator rights is refused a printer
    // opened that way too.
    if (want & kGenericAll) want |= PRINTER_ALL_ACCESS;
    if (want & (kGenericRead | kGenericWrite | kGenericExecute)) want |= PRINTER_ACCESS_USE;
    if (n.empty()) {
        h->what = SplHandleKind::Server;
        if (want == 0) want = kServerAccessEnumerate;
        if ((want & SERVER_ACCESS_ADMINISTER) && !SplIsAdmin()) return ERROR_ACCESS_DENIED;
        h->access = want & kServerAllAccess;
    } else {
        SplPrinter p;
        DWORD e = SplFindPrinter(n, &p);
        if (e != ERROR_SUCCESS) return e;
        // A printer waiting for its deletion takes no new handles; SplGetPrinterHandle does not
        // make this test, so handles opened earlier go on working.
        if (p.status & PRINTER_STATUS_PENDING_DELETION) return ERROR_PRINTER_DELETED;
        if (want == 0) want = PRINTER_ACCESS_USE;
        if ((want & PRINTER_ACCESS_ADMINISTER) && !SplIsAdmin()) return ERROR_ACCESS_DENIED;
        // The handle remembers the folder and not the name, so it still finds the printer after a
        // rename.
        h->folder = p.folder;
        h->access = want;
        if (defaults != nullptr && defaults->pDatatype != nullptr) {
            if (!SplCallerString(defaults->pDatatype, kMaxField, &h->datatype) || !SplDatatypeKnown(h->datatype))
                return ERROR_INVALID_DATATYPE;
        }
        if (defaults != nullptr && defaults->pDevMode != nullptr) {
            e = take_devmode(defaults->pDevMode, &h->devmode);
            if (e != ERROR_SUCCESS) return e;
        }
    }
    // The handle is allocated after all checks have passed. An earlier return frees the object
    // through its shared_ptr and leaves *out untouched.
    HANDLE handle = PlatHandleAlloc(h);
    if (handle == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    *out = handle;
    return ERROR_SUCCESS;
}

// Directory publications asked through SetPrinterW level 7, in call order.
std::vector<PLAT_PUBLISH_RECORD> g_publications;

// The hook SplInit registers. All that is kept in memory has to go, since another root may hold
// different files under the same folder names.
void reset_spooler() {
    cache_clear();
    g_printerFolders.Forget();
    g_drivers.Forget();
    g_defaultPrinter.Forget();
    SplResetJobs();
    SplResetUserAccess();
    std::lock_guard<std::recursive_mutex> guard(SplLock());
    g_publications.clear();
}

}  // namespace

// ---------------------------------------------------------------- shared services

std::recursive_mutex& SplLock() {
    // Recursive, because a thread that holds it may take it again, as SetPrinterW does at level 7.
    // As a local static it is made on first use, so it does not depend on the order in which
    // globals are set up.
    static std::recursive_mutex lock;
    return lock;
}

void SplInit() {
    std::call_once(g_initOnce, [] { PlatRegisterResetHook(reset_spooler); });
    // The new number ends what earlier calls proved: a liveCall from before no longer matches, and
    // cache_stamp checks the folder's links once more.
    g_callCount.fetch_add(1, std::memory_order_relaxed);
}

std::string SplDir(const std::string& sub) {
    // An empty sub gives the spool folder itself without a trailing slash, so callers add
    // "/default.txt" and the like.
    std::string d = PlatRootPath() + "/spool";
    if (!sub.empty()) d += "/" + sub;
    return d;
}

DWORD SplReplaceStateFile(const std::string& hostPath, const std::string& bytes) {
    DWORD e = PlatReplaceFile(hostPath, bytes);
    // The counter moves after the file was replaced. If it moved before, a reader could keep the
    // old content under the new number. It also moves when the write failed, so that kept values
    // are checked again.
    SplNoteChange();
    return e;
}

void SplRemoveStateFile(const std::string& hostPath) {
    // The result is not looked at: a file that was not there counts as removed.
    unlink(hostPath.c_str());
    SplNoteChange();
}

void SplNoteChange() { PlatNoteChange(PLAT_CHANGE_SPOOLER); }

// Moves the counter for changes to spool files made without these functions. A kept slot is then
// compared with its file before it is used again.
extern "C" void PlatSpoolerFilesChanged(void) { SplNoteChange(); }

// One line per record with tabs between the fields. The four characters escaped here are the ones
// SplParseRecords turns back, so a raw tab or newline in the text is a separator; the two
// functions must change together.
std::string SplFormatRecords(const std::vector<SplRecord>& records) {
    std::string out;
    for (const SplRecord& r : records) {
        for (size_t i = 0; i < r.size(); ++i) {
            if (i) out += '\t';
            for (char c : r[i]) {
                switch (c) {
                    case '\\': out += "\\\\"; break;
                    case '\t': out += "\\t"; break;
                    case '\n': out += "\\n"; break;
                    case '\r': out += "\\r"; break;
                    default: out += c;
                }
            }
        }
        out += '\n';
    }
    return out;
}

bool SplParseRecords(const std::string& text, std::vector<SplRecord>* records) {
    records->clear();
    // current holds one empty field from the start, so back() is valid for the first character of
    // a line. An empty text passes with no records and fails later for want of required fields. An
    // empty line gives a one-field record, which the loaders refuse.
    SplRecord current(1);
    bool escape = false;
    for (char c : text) {
        if (escape) {
            escape = false;
            switch (c) {
                case '\\': current.back() += '\\'; break;
                case 't': current.back() += '\t'; break;
                case 'n': current.back() += '\n'; break;
                case 'r': current.back() += '\r'; break;
                // An unknown escape makes the whole text invalid rather than being taken as it
                // stands.
                default: return false;
            }
        } else if (c == '\\') {
            escape = true;
        } else if (c == '\t') {
            current.emplace_back();
        } else if (c == '\n') {
            records->push_back(std::move(current));
            // The vector was moved from and its content is unspecified, so it is set to one empty
            // field for the next line.
            current.assign(1, std::string());
        } else if (c == '\0' || c == '\r') {
            // The writer escapes a carriage return, so a raw one is foreign. A file saved again
            // with Windows line ends is refused for this reason.
            return false;
        } else {
            current.back() += c;
        }
    }
    // The last line must end with a newline: a cut file is corrupt.
    return !escape && current.size() == 1 && current[0].empty();
}

bool SplParseDword(const std::string& text, DWORD* value) {
    // Ten digits are the length of 4294967295, the largest DWORD. The limit also keeps v at
    // 9999999999 or less, far within 64 bits, so the range test below sees the true number and
    // refuses 4294967296.
    if (text.empty() || text.size() > 10) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > 0xFFFFFFFFu) return false;
    *value = static_cast<DWORD>(v);
    return true;
}

std::string SplUtf8(const std::u16string& s) { return PlatUtf16ToUtf8(s.data(), s.size()); }
std::u16string SplUtf16(const std::string& s) { return PlatUtf8ToUtf16(s); }

bool SplCallerString(const WCHAR* s, size_t cchMax, std::u16string* out) {
    out->clear();
    // Null is accepted and gives an empty string; callers that need a text test for empty
    // themselves.
    if (s == nullptr) return true;
    size_t n = 0;
    while (s[n] != 0) {
        // cchMax does not count the terminator: with a limit of 3, "abc" passes and "abcd" fails
        // when n reaches 4. Reading stops there, so an endless string is not followed further. On
        // failure *out is empty.
        if (++n > cchMax) return false;
    }
    out->assign(s, n);
    return true;
}

bool SplSameName(const std::u16string& a, const std::u16string& b) {
    // Equal lengths first, so "Laser" does not match "Laser 2" and one count bounds the comparison
    // of both texts.
    return a.size() == b.size() && PlatCompareNoCase(a.c_str(), b.c_str(), a.size()) == 0;
}

bool SplIsAdmin() {
    // Either the thread runs under the spooler's identity or the profile marks the user as an
    // administrator.
    return PlatGetThreadIdentity() == PLAT_IDENTITY_SPOOLER || PlatProfileDword("Administrator") != 0;
}
std::u16string SplUserName() { return SplUtf16(PlatProfile("UserName")); }
std::u16string SplComputerName() { return SplUtf16(PlatProfile("ComputerName")); }

size_t SplDevmodeLength(const DEVMODEW* devmode) {
    if (devmode == nullptr) return 0;
    WORD size = 0;
    WORD extra = 0;
    // The two sizes are copied out bytewise, because the pointer comes from a caller or from a
    // string's bytes and need not be aligned for a DEVMODEW.
    const BYTE* p = reinterpret_cast<const BYTE*>(devmode);
    std::memcpy(&size, p + offsetof(DEVMODEW, dmSize), sizeof size);
    std::memcpy(&extra, p + offsetof(DEVMODEW, dmDriverExtra), sizeof extra);
    // The public part must reach to the end of dmFields and may not be larger than the structure
    // known here. 0 means invalid, so a valid device mode has a length above 0.
    if (size < offsetof(DEVMODEW, dmFields) + sizeof(DWORD) || size > sizeof(DEVMODEW)) return 0;
    // A dmSize of 220 with 100 private bytes gives 320. Two WORDs added as size_t cannot overflow.
    return static_cast<size_t>(size) + extra;
}

bool SplDevmodeBytesValid(const std::string& bytes) {
    // Everything before dmFields must be there, since SplDevmodeLength reads both sizes from that
    // part. The exact match below then refuses a cut file as well as one with bytes left over.
    if (bytes.size() < offsetof(DEVMODEW, dmFields)) return false;
    return SplDevmodeLength(reinterpret_cast<const DEVMODEW*>(bytes.data())) == bytes.size();
}

DWORD SplReadDevmode(const std::string& hostPath, std::string* bytes) {
    bytes->clear();
    DWORD e = PlatReadHostFile(hostPath, bytes);
    // No file means no device mode: success with empty bytes, the same rule that parse_devmode
    // applies for cached reads.
    if (e == ERROR_FILE_NOT_FOUND) {
        bytes->clear();
        return ERROR_SUCCESS;
    }
    if (e != ERROR_SUCCESS) return e;
    return SplDevmodeBytesValid(*bytes) ? ERROR_SUCCESS : ERROR_INVALID_DATA;
}

bool SplDatatypeKnown(const std::u16string& datatype) {
    for (const char16_t* d : kDatatypes)
        if (SplSameName(datatype, d)) return true;
    return false;
}

std::string SplPrinterFile(const std::string& folder, const std::string& file) {
    return SplDir("printers") + "/" + folder + "/" + file;
}

namespace {

// Parses printer.txt into a SplPrinter (its folder left empty).
DWORD parse_printer(DWORD readError, const std::string& text, SplCacheValue* value) {
    // Any read failure becomes this one error, which the callers above take as "the printer is
    // gone": the loader forgets its cache entry, and the handle checks answer
    // ERROR_PRINTER_DELETED.
    if (readError != ERROR_SUCCESS) return ERROR_INVALID_PRINTER_NAME;
    std::vector<SplRecord> records;
    if (!SplParseRecords(text, &records)) return ERROR_INVALID_DATA;
    SplPrinter p;
    std::vector<bool> seen(std::size(kPrinterText), false);
    for (const SplRecord& r : records) {
        if (r.size() != 2) return ERROR_INVALID_DATA;
        if (!SplTakeField<SplPrinter>(r, &p, kPrinterText, kPrinterNumbers, &seen)) return ERROR_INVALID_DATA;
    }
    // Only the text fields marked as required are asked for; number fields that are absent keep
    // the defaults of SplPrinter.
    for (size_t i = 0; i < std::size(kPrinterText); ++i)
        if (kPrinterText[i].required && !seen[i]) return ERROR_INVALID_DATA;
    if (!valid_printer_name(p.name)) return ERROR_INVALID_DATA;
    *value = std::make_shared<const SplPrinter>(std::move(p));
    return ERROR_SUCCESS;
}

}  // namespace

DWORD SplLoadPrinterShared(const std::string& folder, std::shared_ptr<const SplPrinter>* printer) {
    // Hands out the cached object itself without copying it. It is shared and const, and its
    // folder field is empty; a caller who needs the folder uses SplLoadPrinter.
    SplCacheValue value;
    DWORD e = SplCacheRead(folder, "printer.txt", parse_printer, &value);
    if (e == ERROR_INVALID_PRINTER_NAME) SplCacheForget(folder);  // the printer is gone
    if (e != ERROR_SUCCESS) return e;
    *printer = std::static_pointer_cast<const SplPrinter>(value);
    return ERROR_SUCCESS;
}

DWORD SplLoadPrinter(const std::string& folder, SplPrinter* printer) {
    std::shared_ptr<const SplPrinter> kept;
    DWORD e = SplLoadPrinterShared(folder, &kept);
    if (e != ERROR_SUCCESS) return e;
    *printer = *kept;
    // Filled in on the copy, because the folder is not part of printer.txt and the cached object
    // cannot be changed.
    printer->folder = folder;
    return ERROR_SUCCESS;
}

DWORD SplSavePrinter(const SplPrinter& printer) {
    std::vector<SplRecord> records;
    SplPutFields<SplPrinter>(printer, kPrinterText, kPrinterNumbers, &records);
    std::string dir = SplDir("printers") + "/" + printer.folder;
    // The folder has to exist before the file is written; for a new printer this call creates it.
    if (!PlatMakeHostDirs(dir)) {
        SplNoteChange();  // part of the path may have been made
        return ERROR_PATH_NOT_FOUND;
    }
    // The kept value is the written text parsed, exactly what a reader gets.
    std::string text = SplFormatRecords(records);
    SplCacheValue value;
    // The result of the parse is kept with the value, so a text that would not load is answered
    // with its error from the cache too. The caller gets the result of the write.
    DWORD result = parse_printer(ERROR_SUCCESS, text, &value);
    return SplCacheWrite(printer.folder, "printer.txt", text, result, value);
}

std::vector<SplPrinter> SplListPrinters() {
    std::vector<SplPrinter> out;
    const std::vector<std::string>* folders = g_printerFolders.Get();
    if (folders == nullptr) {
        uint64_t count = 0;
        bool counted = PlatChangeCount(PLAT_CHANGE_SPOOLER, &count);
        // The counter was read before the listing, as in driver_files. The list is used from
        // g_printerFolders.value even if it could not be tied to a counter value.
        g_printerFolders.Keep(counted, count, numbered_entries(SplDir("printers"), 'P', ""));
        folders = &g_printerFolders.value;
        cache_keep_only(*folders);
    }
    for (const std::string& folder : *folders) {
        SplPrinter p;
        // A folder whose printer.txt is missing or corrupt is left out, so one damaged printer
        // does not hide the others. The rest come in number order.
        if (SplLoadPrinter(folder, &p) == ERROR_SUCCESS) out.push_back(p);
    }
    return out;
}

DWORD SplFindPrinter(const std::u16string& name, SplPrinter* printer) {
    // Names are compared without case, and the first match in number order wins.
    for (const SplPrinter& p : SplListPrinters())
        if (SplSameName(p.name, name)) {
            *printer = p;
            return ERROR_SUCCESS;
        }
    return ERROR_INVALID_PRINTER_NAME;
}

void SplRemovePrinter(const SplPrinter& printer) {
    // The order matters. The jobs go while the folder still exists, the counter moves once the
    // files are gone, and the cache entry is dropped before the printers are listed again, so the
    // new default is chosen from a list without this printer.
    SplRemoveJobsOf(printer.folder);
    remove_tree(SplDir("printers") + "/" + printer.folder);
    SplNoteChange();
    SplCacheForget(printer.folder);
    if (SplSameName(printer.name, default_printer_name())) {
        std::vector<SplPrinter> rest = SplListPrinters();
        // The default passes to the first remaining printer in number order; with none left, the
        // empty name removes default.txt.
        set_default_printer_name(rest.empty() ? std::u16string() : rest.front().name);
    }
}

DWORD SplCacheRead(const std::string& folder, const std::string& file, SplCacheParse parse, SplCacheValue* value) {
    // The counter is taken before the file is looked at: a change after that
    // moves it, and the next use checks the file again.
    uint64_t count = 0;
    const bool counted = PlatChangeCount(PLAT_CHANGE_SPOOLER, &count);
    if (counted) {
        std::lock_guard<std::mutex> guard(g_cacheLock);
        auto entry = g_cache.find(folder);
        if (entry != g_cache.end()) {
            auto slot = entry->second.files.find(file);
            // The quickest way out: the counter has not moved since the slot was checked, so the
            // file system is not asked at all.
            if (slot != entry->second.files.end() && slot->second.counted && slot->second.at == count) {
                *value = slot->second.value;
                return slot->second.result;
            }
        }
    }
    // The stamp is taken before the bytes are read: a file replaced in
    // between is kept under the old stamp and so read again next time.
    const std::string dir = SplDir("printers") + "/" + folder;
    FileStamp now;
    bool checkable = cache_stamp(folder, dir, file, &now);
    if (checkable) {
        std::lock_guard<std::mutex> guard(g_cacheLock);
        auto entry = g_cache.find(folder);
        if (entry != g_cache.end()) {
            auto slot = entry->second.files.find(file);
            if (slot != entry->second.files.end() && slot->second.stamp == now) {
                // The file is unchanged although the counter moved. Marking the slot with the new
                // count lets the next read take the quick way above.
                slot->second.counted = counted;
                slot->second.at = count;
                *value = slot->second.value;
                return slot->second.result;
            }
        }
    }
    std::string bytes;
    DWORD readError = PlatReadHostFile(dir + "/" + file, &bytes);
    SplCacheValue parsed;
    // The parser gets the read error as well and decides what a missing file means: no device mode
    // for parse_devmode, no printer for parse_printer. It runs without g_cacheLock.
    DWORD result = parse(readError, bytes, &parsed);
    // If the file could not be stamped, the answer is still returned but not kept, as nothing
    // could tell later whether it is outdated.
    if (checkable) cache_store(folder, file, CacheSlot{now, result, parsed, counted, count});
    *value = std::move(parsed);
    return result;
}

// result and value must be what the parser for this file would make of the same bytes, because
// later reads are answered with them without parsing.
DWORD SplCacheWrite(const std::string& folder, const std::string& file, const std::string& bytes, DWORD result,
                    SplCacheValue value) {
    std::string dir = SplDir("printers") + "/" + folder;
    std::string path = dir + "/" + file;
    DWORD e = SplReplaceStateFile(path, bytes);
    // Kept under the file's stamp, checked on the next use.
    FileStamp now;
    if (e == ERROR_SUCCESS && cache_stamp(folder, dir, file, &now) && now.exists)
        cache_store(folder, file, CacheSlot{now, result, std::move(value)});
    else
        cache_drop(folder, file);
    return e;
}

void SplCacheRemoveFile(const std::string& folder, const std::string& file) {
    std::string dir = SplDir("printers") + "/" + folder;
    SplRemoveStateFile(dir + "/" + file);
    cache_drop(folder, file);
}

void SplCacheForget(const std::string& folder) {
    std::lock_guard<std::mutex> guard(g_cacheLock);
    // Erasing the entry closes the open folder too, which matters when the folder was deleted and
    // its number may be used again.
    g_cache.erase(folder);
}

DWORD SplReadPrinterDevmode(const std::string& folder, const std::string& file, std::string* bytes) {
    bytes->clear();
    SplCacheValue value;
    DWORD e = SplCacheRead(folder, file, parse_devmode, &value);
    // The cast is not checked at run time. It holds because each file name goes with one type:
    // printer.txt slots hold a SplPrinter, device mode slots a string. Reading a file through the
    // other parser would break this.
    if (e == ERROR_SUCCESS) *bytes = *std::static_pointer_cast<const std::string>(value);
    return e;
}

DWORD SplWritePrinterDevmode(const std::string& folder, const std::string& file, const std::string& bytes) {
    // Bytes that are no valid device mode are written all the same and kept with the error a
    // reader would get for them.
    DWORD result = SplDevmodeBytesValid(bytes) ? ERROR_SUCCESS : ERROR_INVALID_DATA;
    return SplCacheWrite(folder, file, bytes, result, std::make_shared<const std::string>(bytes));
}

DWORD SplFindDriver(const std::u16string& name, SplDriver* driver) {
    bool corrupt = false;
    for (const KeptDriver& d : driver_files()) {
        // A corrupt record does not end the search. Its error is answered when no driver matches,
        // since the damaged record may be the one asked for.
        if (d.result == ERROR_INVALID_DATA) corrupt = true;
        if (d.result == ERROR_SUCCESS && SplSameName(d.driver.name, name)) {
            *driver = d.driver;
            return ERROR_SUCCESS;
        }
    }
    return corrupt ? ERROR_INVALID_DATA : ERROR_UNKNOWN_PRINTER_DRIVER;
}

DWORD SplGetPrinterHandle(HANDLE h, std::shared_ptr<SplHandle>* handle, SplPrinter* printer) {
    auto obj = PlatHandleGetAs<SplHandle>(h, PlatObjectKind::Printer);
    if (obj == nullptr || obj->what != SplHandleKind::Printer) return ERROR_INVALID_HANDLE;
    DWORD e = SplLoadPrinter(obj->folder, printer);
    // The handle is fine but its printer has been removed since it was opened, which gets an error
    // of its own. *handle is set on success alone.
    if (e == ERROR_INVALID_PRINTER_NAME) return ERROR_PRINTER_DELETED;
    if (e != ERROR_SUCCESS) return e;
    *handle = obj;
    return ERROR_SUCCESS;
}

// Like SplGetPrinterHandle, for callers that need no copy of the printer: the cached object is
// looked at and let go.
DWORD SplCheckPrinterHandle(HANDLE h, std::shared_ptr<SplHandle>* handle) {
    auto obj = PlatHandleGetAs<SplHandle>(h, PlatObjectKind::Printer);
    if (obj == nullptr || obj->what != SplHandleKind::Printer) return ERROR_INVALID_HANDLE;
    std::shared_ptr<const SplPrinter> kept;
    DWORD e = SplLoadPrinterShared(obj->folder, &kept);
    if (e == ERROR_INVALID_PRINTER_NAME) return ERROR_PRINTER_DELETED;
    if (e != ERROR_SUCCESS) return e;
    *handle = std::move(obj);
    return ERROR_SUCCESS;
}

std::shared_ptr<SplHandle> SplGetAnyHandle(HANDLE h) {
    auto obj = PlatHandleGetAs<SplHandle>(h, PlatObjectKind::Printer);
    // Printer and server handles both pass; a token does not.
    if (obj == nullptr || obj->what == SplHandleKind::Token) return nullptr;
    return obj;
}

void SplPack::Record(size_t offset, const void* record, size_t cb) {
    // offset + cb must lie within the fixed part the pack was made with; callers pass multiples of
    // the record size.
    std::memcpy(fixed_.data() + offset, record, cb);
}

void SplPack::String(size_t slot, const std::u16string* s) {
    // A null text leaves the slot as Record wrote it, which is a null pointer.
    if (s == nullptr) return;
    std::string bytes(reinterpret_cast<const char*>(s->data()), s->size() * sizeof(WCHAR));
    bytes.append(sizeof(WCHAR), '\0');
    // The bytes are copied, terminator included, so the caller's string may go away. Alignment is
    // 2, the size of a WCHAR.
    vars_.push_back({slot, std::move(bytes), 2});
}

void SplPack::Blob(size_t slot, const std::string& bytes) {
    // Empty bytes leave the slot null. Device modes are aligned to 8, which SplPack::Needed allows
    // for.
    if (!bytes.empty()) vars_.push_back({slot, bytes, 8});
}

size_t SplPack::Needed() const {
    // Strings have even lengths, so after the first alignment only the
    // 8-byte blobs can need padding.
    size_t n = fixed_.size();
    // One byte in case the end of the buffer has an odd address. The sum is an upper bound that
    // does not depend on where the buffer lies: 100 fixed bytes, a 12-byte string and a 220-byte
    // blob need 100 + 1 + 12 + 227 = 340.
    if (!vars_.empty()) n += 1;
    for (const Var& v : vars_) n += v.bytes.size() + (v.align == 8 ? 7 : 0);
    return n;
}

void SplPack::Write(BYTE* buf, size_t cb) const {
    // The fixed part goes first, because the pointers written below replace the null slots in it.
    // cb must be at least Needed(), or the texts would run down into the records.
    std::memcpy(buf, fixed_.data(), fixed_.size());
    uintptr_t tail = reinterpret_cast<uintptr_t>(buf) + cb;
    for (const Var& v : vars_) {
        // Variable data is laid from the end of the buffer downwards. Moving down by the length
        // and then rounding down keeps each item below the one before. With an end address of
        // 1400, a 10-byte string lands at 1390, and a 220-byte blob at 1170, rounded to 1168.
        tail -= v.bytes.size();
        tail &= ~static_cast<uintptr_t>(v.align - 1);
        std::memcpy(reinterpret_cast<void*>(tail), v.bytes.data(), v.bytes.size());
        void* ptr = reinterpret_cast<void*>(tail);
        // Copied bytewise, since the caller's buffer need not be aligned for pointers.
        std::memcpy(buf + v.slot, &ptr, sizeof ptr);
    }
}

BOOL SplAnswer(const SplPack& pack, LPBYTE buf, DWORD cbBuf, LPDWORD pcbNeeded) {
    if (pcbNeeded == nullptr) return SplFail(ERROR_INVALID_PARAMETER);
    size_t need = pack.Needed();
    // The size is reported as a DWORD, so a larger answer is refused before it could be cut to 32
    // bits.
    if (need > 0xFFFFFFFFu) return SplFail(ERROR_ARITHMETIC_OVERFLOW);
    *pcbNeeded = static_cast<DWORD>(need);
    // An enumeration without results succeeds even with a null buffer. Otherwise the size needed
    // has already been stored, so a caller with too small a buffer can allocate it and call again.
    if (need == 0) return TRUE;
    if (buf == nullptr || cbBuf < need) return SplFail(ERROR_INSUFFICIENT_BUFFER);
    pack.Write(buf, cbBuf);
    return TRUE;
}

// Answers FALSE so that an export can set the error and return in one statement.
BOOL SplFail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// ---------------------------------------------------------------- printers

extern "C" BOOL OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault) {
    SplEntry entry;
    if (phPrinter == nullptr) return SplFail(ERROR_INVALID_PARAMETER);
    *phPrinter = nullptr;
    // *phPrinter was set to null before, and open_printer writes it on success alone, so a failed
    // call leaves null.
    DWORD e = open_printer(pPrinterName, pDefault, phPrinter);
    return e == ERROR_SUCCESS ? TRUE : SplFail(e);
}

extern "C" BOOL OpenPrinter2W(LPCWSTR pPrinterName, LPHANDLE phPrinter, PPRINTER_DEFAULTSW pDefault,
                              PPRINTER_OPTIONSW pOptions) {
    // The options are checked for their size and not used further. The cast below drops const for
    // the signature of OpenPrinterW; the name is just read there.
    if (pOptions != nullptr && pOptions->cbSize != sizeof(PRINTER_OPTIONSW)) return SplFail(ERROR_INVALID_PARAMETER);
    return OpenPrinterW(const_cast<LPWSTR>(pPrinterName), phPrinter, pDefault);
}

extern "C" BOOL ClosePrinter(HANDLE hPrinter) {
    SplEntry entry;
    auto h = SplGetAnyHandle(hPrinter);
    if (h == nullptr) return SplFail(ERROR_INVALID_HANDLE);
    // An open document is ended while the handle is still valid. h shares ownership, so the object
    // lives on until this function returns.
    if (h->jobId != 0) SplEndOpenDocument(h.get());
    PlatHandleClose(hPrinter, PlatObjectKind::Printer);
    return TRUE;
}

extern "C" HANDLE AddPrinterW(LPWSTR pName, DWORD Level, LPBYTE pPrinter) {
    SplEntry entry;
    // The comma operator sets the error through SplFail and then gives nullptr as the HANDLE to
    // return.
    if (!is_local_server(pName)) return SplFail(ERROR_INVALID_NAME), nullptr;
    if (Level != 2) return SplFail(ERROR_INVALID_LEVEL), nullptr;
    if (pPrinter == nullptr) return SplFail(ERROR_INVALID_PARAMETER), nullptr;
    if (!SplIsAdmin()) return SplFail(ERROR_ACCESS_DENIED), nullptr;
    PRINTER_INFO_2W in;
    std::memcpy(&in, pPrinter, sizeof in);
    if (in.pPrinterName == nullptr) return SplFail(ERROR_INVALID_PRINTER_NAME), nullptr;
    SplPrinter p;
    std::string devmode;
    DWORD e = apply_info2(in, &p, &devmode, true);
    if (e != ERROR_SUCCESS) return SplFail(e), nullptr;
    p.status = 0;
    // The folder is chosen after apply_info2, whose name check counts on it being empty for a new
    // printer.
    p.folder = next_numbered(numbered_entries(SplDir("printers"), 'P', ""), 'P', "");
    e = SplSavePrinter(p);
    if (e == ERROR_SUCCESS && !devmode.empty()) e = SplWritePrinterDevmode(p.folder, "devmode.bin", devmode);
    SplPrinter ignored;
    // The new printer becomes the default when the stored name leads to no printer: there was no
    // default yet, or it names one that is gone.
    if (e == ERROR_SUCCESS && SplFindPrinter(default_printer_name(), &ignored) != ERROR_SUCCESS)
        e = set_default_printer_name(p.name);
    if (e != ERROR_SUCCESS) {
        // Undoes the half-made printer on disk, in the counter and in the cache, so that it is not
        // listed and its number is free again.
        remove_tree(SplDir("printers") + "/" + p.folder);
        SplNoteChange();
        SplCacheForget(p.folder);
        return SplFail(e), nullptr;
    }
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    e = open_printer(p.name.c_str(), &all, &h);
    if (e != ERROR_SUCCESS) return SplFail(e), nullptr;
    return h;
}

extern "C" BOOL DeletePrinter(HANDLE hPrinter) {
    SplPrinterCall call(hPrinter);
    if (call.error != ERROR_SUCCESS) return SplFail(call.error);
    // Two conditions: the handle was opened with the administer right, and the user may write to
    // this printer's folder now.
    if (!(call.h->access & PRINTER_ACCESS_ADMINISTER) || !SplUserMayWrite(call.p.folder))
        return SplFail(ERROR_ACCESS_DENIED);
    bool spooling = false;
    SplCountJobs(call.p.folder, &spooling);
    // While a job is being spooled the printer is just marked. Its folder stays for that job, and
    // open_printer refuses new handles from here on.
    if (spooling) {
        call.p.status |= PRINTER_STATUS_PENDING_DELETION;
        DWORD e = SplSavePrinter(call.p);
        return e == ERROR_SUCCESS ? TRUE : SplFail(e);
    }
    SplRemovePrinter(call.p);
    return TRUE;
}

extern "C" BOOL GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
    SplPrinterCall call(hPrinter);
    if (call.error != ERROR_SUCCESS) return SplFail(call.error);
    size_t fixed = printer_record_size(Level);
    if (fixed == 0) return SplFail(ERROR_INVALID_LEVEL);
    SplPack pack(fixed);
    DWORD e = pack_printer(&pack, 0, Level, call.p);
    if (e != ERROR_SUCCESS) return SplFail(e);
    return SplAnswer(pack, pPrinter, cbBuf, pcbNeeded);
}

namespace {

// PRINTER_CONTROL_* on a printer.
DWORD printer_control(SplPrinter* p, DWORD command, const BYTE* data) {
    switch (command) {
        case PRINTER_CONTROL_PAUSE:
            p->status |= PRINTER_STATUS_PAUSED;
            return SplSavePrinter(*p);
        case PRINTER_CONTROL_RESUME: {
            p->status &= ~static_cast<DWORD>(PRINTER_STATUS_PAUSED);
            DWORD e = SplSavePrinter(*p);
            // The queue is started after the save, since SplRunQueue gets the folder alone and not
            // this changed copy of the printer.
            if (e == ERROR_SUCCESS) SplRunQueue(p->folder);
            return e;
        }
        case PRINTER_CONTROL_PURGE:
            SplRemoveJobsOf(p->folder);
            return ERROR_SUCCESS;
        case PRINTER_CONTROL_SET_STATUS: {
            if (data == nullptr) return ERROR_INVALID_PARAMETER;
            DWORD status;
            std::memcpy(&status, data, sizeof status);
            // The caller can neither set nor clear the deletion mark. With the mark (4) stored, a
            // status of 1 gives 5; with nothing stored, a status of 5 gives 1.
            p->status = (p->status & PRINTER_STATUS_PENDING_DELETION) | (status & ~static_cast<DWORD>(PRINTER_STATUS_PENDING_DELETION));
            return SplSavePrinter(*p);
        }
        default:
            return ERROR_INVALID_PRINTER_COMMAND;
    }
}

}  // namespace

extern "C" BOOL SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command) {
    SplPrinterCall call(hPrinter);
    if (call.error != ERROR_SUCCESS) return SplFail(call.error);
    // Worked out once for levels 0, 2, 7 and 8. Level 9 does without it, as it touches the user's
    // own device mode file.
    bool admin = (call.h->access & PRINTER_ACCESS_ADMINISTER) != 0 && SplUserMayWrite(call.p.folder);
    DWORD e = ERROR_SUCCESS;
    switch (Level) {
        case 0:
            if (!admin) return SplFail(ERROR_ACCESS_DENIED);
            e = printer_control(&call.p, Command, pPrinter);
            break;
        case 2: {
            if (pPrinter == nullptr) return SplFail(ERROR_INVALID_PARAMETER);
            if (!admin) return SplFail(ERROR_ACCESS_DENIED);
            // Tested before anything is stored, so that an unknown command does not leave the
            // settings half applied.
            if (Command > PRINTER_CONTROL_SET_STATUS) return SplFail(ERROR_INVALID_PRINTER_COMMAND);
            PRINTER_INFO_2W in;
            std::memcpy(&in, pPrinter, sizeof in);
            std::u16string oldName = call.p.name;
            std::string devmode;
            e = apply_info2(in, &call.p, &devmode, false);
            if (e == ERROR_SUCCESS) e = SplSavePrinter(call.p);
            if (e == ERROR_SUCCESS && !devmode.empty())
                e = SplWritePrinterDevmode(call.p.folder, "devmode.bin", devmode);
            // default.txt holds a name and not a folder, so a rename has to be carried over there.
            // The first comparison is exact, so a change of case alone is carried over too.
            if (e == ERROR_SUCCESS && call.p.name != oldName && SplSameName(oldName, default_printer_name()))
                e = set_default_printer_name(call.p.name);
            if (e == ERROR_SUCCESS && Command != 0) e = printer_control(&call.p, Command, nullptr);
            break;
        }
        case 8:
        case 9: {
            if (Command != 0 || pPrinter == nullptr) return SplFail(ERROR_INVALID_PARAMETER);
            if (Level == 8 && !admin) return SplFail(ERROR_ACCESS_DENIED);
            // Both structures consist of this one pointer, so it is read directly and bytewise.
            LPDEVMODEW dm;
            std::memcpy(&dm, pPrinter, sizeof dm);
            std::string file = Level == 8 ? "devmode.bin" : user_devmode_file();
            // At level 9 a null device mode removes the user's own settings; at level 8 the
            // printer's device mode cannot be removed this way.
            if (dm == nullptr) {
                if (Level == 8) return SplFail(ERROR_INVALID_PARAMETER);
                SplCacheRemoveFile(call.p.folder, file);
                return TRUE;
            }
            std::string bytes;
            e = take_devmode(dm, &bytes);
            if (e == ERROR_SUCCESS) e = SplWritePrinterDevmode(call.p.folder, file, bytes);
            break;
        }
        case 7: {
            // Directory publication: recorded, nothing is published.
            if (Command != 0 || pPrinter == nullptr) return SplFail(ERROR_INVALID_PARAMETER);
            if (!admin) return SplFail(ERROR_ACCESS_DENIED);
            PRINTER_INFO_7W in;
            std::memcpy(&in, pPrinter, sizeof in);
            PLAT_PUBLISH_RECORD record{};
            // A longer name is cut to leave one character free; the record was zeroed, so the
            // copied name is terminated.
            size_t n = std::min<size_t>(call.p.name.size(), std::size(record.printer) - 1);
            std::memcpy(record.printer, call.p.name.data(), n * sizeof(WCHAR));
            record.action = in.dwAction;
            record.hasGuid = in.pszObjectGUID != nullptr;
            std::lock_guard<std::recursive_mutex> guard(SplLock());
            g_publications.push_back(record);
            break;
        }
        default:
            return SplFail(ERROR_INVALID_LEVEL);
    }
    return e == ERROR_SUCCESS ? TRUE : SplFail(e);
}

extern "C" DWORD PlatGetPublishCount(void) {
    std::lock_guard<std::recursive_mutex> guard(SplLock());
    return static_cast<DWORD>(g_publications.size());
}

extern "C" BOOL PlatGetPublishRecord(DWORD index, PLAT_PUBLISH_RECORD* out) {
    std::lock_guard<std::recursive_mutex> guard(SplLock());
    if (out == nullptr || index >= g_publications.size()) return FALSE;
    *out = g_publications[index];
    return TRUE;
}

extern "C" BOOL EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                              LPDWORD pcbNeeded, LPDWORD pcReturned) {
    SplEntry entry;
    if (pcbNeeded == nullptr || pcReturned == nullptr) return SplFail(ERROR_INVALID_PARAMETER);
    *pcReturned = 0;
    if (Level != 1 && Level != 2 && Level != 4 && Level != 5) return SplFail(ERROR_INVALID_LEVEL);
    if (Flags & (PRINTER_ENUM_REMOTE | PRINTER_ENUM_NETWORK)) return SplFail(ERROR_NOT_SUPPORTED);
    if ((Flags & PRINTER_ENUM_NAME) && !is_local_server(Name)) return SplFail(ERROR_INVALID_NAME);
    std::vector<SplPrinter> chosen;
    // Without any of these three flags the list stays empty and the call succeeds with no
    // printers.
    if (Flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_NAME | PRINTER_ENUM_DEFAULT)) {
        std::u16string def = default_printer_name();
        for (const SplPrinter& p : SplListPrinters()) {
            // PRINTER_ENUM_DEFAULT narrows the list to the default printer when it stands alone;
            // beside the local or name flag it changes nothing. The shared flag below narrows
            // whatever was chosen.
            if ((Flags & PRINTER_ENUM_DEFAULT) && !(Flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_NAME)) &&
                !SplSameName(p.name, def))
                continue;
            if ((Flags & PRINTER_ENUM_SHARED) && !(p.attributes & PRINTER_ATTRIBUTE_SHARED)) continue;
            chosen.push_back(p);
        }
    }
    size_t size = printer_record_size(Level);
    // The records stand side by side at the start of the buffer and record i begins at i * size:
    // with a size of 24, at 0, 24 and 48.
    SplPack pack(size * chosen.size());
    for (size_t i = 0; i < chosen.size(); ++i) {
        DWORD e = pack_printer(&pack, i * size, Level, chosen[i]);
        if (e != ERROR_SUCCESS) return SplFail(e);
    }
    // *pcReturned stays 0 until the buffer has been filled, so a call that merely asks for the
    // size reports no records.
    if (!SplAnswer(pack, pPrinterEnum, cbBuf, pcbNeeded)) return FALSE;
    *pcReturned = static_cast<DWORD>(chosen.size());
    return TRUE;
}

extern "C" BOOL GetDefaultPrinterW(LPWSTR pszBuffer, LPDWORD pcchBuffer) {
    SplEntry entry;
    if (pcchBuffer == nullptr) return SplFail(ERROR_INVALID_PARAMETER);
    SplPrinter p;
    // A stored name without a matching printer counts as no default, just like a missing
    // default.txt.
    if (SplFindPrinter(default_printer_name(), &p) != ERROR_SUCCESS) return SplFail(ERROR_FILE_NOT_FOUND);
    // Counted in characters with the terminator, so "PDF" needs 4. *pcchBuffer is both input and
    // output: the caller's size is saved before it is overwritten.
    DWORD need = static_cast<DWORD>(p.name.size() + 1);
    DWORD have = *pcchBuffer;
    *pcchBuffer = need;
    if (pszBuffer == nullptr || have < need) return SplFail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(pszBuffer, p.name.c_str(), need * sizeof(WCHAR));
    return TRUE;
}

extern "C" BOOL SetDefaultPrinterW(LPCWSTR pszPrinter) {
    SplEntry entry;
    std::u16string name;
    if (!SplCallerString(pszPrinter, kMaxPrinterName, &name)) return SplFail(ERROR_INVALID_PRINTER_NAME);
    SplPrinter p;
    // Null or an empty name picks the first printer in number order.
    if (name.empty()) {
        std::vector<SplPrinter> all = SplListPrinters();
        if (all.empty()) return SplFail(ERROR_INVALID_PRINTER_NAME);
        p = all.front();
    } else if (SplFindPrinter(name, &p) != ERROR_SUCCESS) {
        return SplFail(ERROR_INVALID_PRINTER_NAME);
    }
    // Stores the printer's own spelling, not the caller's.
    DWORD e = set_default_printer_name(p.name);
    return e == ERROR_SUCCESS ? TRUE : SplFail(e);
}

// ---------------------------------------------------------------- drivers

extern "C" BOOL AddPrinterDriverExW(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo, DWORD dwFileCopyFlags) {
    SplEntry entry;
    if (!is_local_server(pName)) return SplFail(ERROR_INVALID_NAME);
    if (Level != 2 && Level != 3) return SplFail(ERROR_INVALID_LEVEL);
    if (pDriverInfo == nullptr) return SplFail(ERROR_INVALID_PARAMETER);
    if (!SplIsAdmin()) return SplFail(ERROR_ACCESS_DENIED);
    // Zeroed first, so at level 2 the fields beyond DRIVER_INFO_2W are null; the help file then
    // counts as not given.
    DRIVER_INFO_3W in{};
    std::memcpy(&in, pDriverInfo, Level == 2 ? sizeof(DRIVER_INFO_2W) : sizeof(DRIVER_INFO_3W));
    if (in.cVersion != kDriverVersion) return SplFail(ERROR_INVALID_PARAMETER);
    if (!environment_ok(in.pEnvironment)) return SplFail(ERROR_INVALID_ENVIRONMENT);
    SplDriver d;
    if (!SplCallerString(in.pName, kMaxField, &d.name) || d.name.empty()) return SplFail(ERROR_INVALID_PARAMETER);
    // Every file given: (given path, where the placed path goes, required).
    struct FileField {
        const WCHAR* given;
        std::u16string* placed;
        bool required;
    };
    const FileField files[] = {
        {in.pDriverPath, &d.driverPath, true},
        {in.pDataFile, &d.dataFile, true},
        {in.pConfigFile, &d.configFile, true},
        {in.pHelpFile, &d.helpFile, false},
    };
    // The record is saved at the end, after every file is in place. A failure on the way leaves
    // the files copied so far but writes no record.
    for (const FileField& f : files) {
        std::u16string given;
        if (!SplCallerString(f.given, MAX_PATH, &given)) return SplFail(ERROR_INVALID_PARAMETER);
        if (given.empty()) {
            if (f.required) return SplFail(ERROR_INVALID_PARAMETER);
            continue;
        }
        DWORD e = place_driver_file(given, dwFileCopyFlags, f.placed);
        if (e != ERROR_SUCCESS) return SplFail(e);
    }
    if (Level == 3) {
        if (!SplCallerString(in.pMonitorName, kMaxField, &d.monitorName) ||
            !SplCallerString(in.pDefaultDataType, kMaxField, &d.defaultDataType))
            return SplFail(ERROR_INVALID_PARAMETER);
        // pDependentFiles: a double-NUL list, at most 32,768 characters.
        const WCHAR* list = in.pDependentFiles;
        size_t used = 0;
        // An empty string ends the list, and so does a null pointer at the start. Each round steps
        // over one name and its NUL: for "a.dll", "b.dll" used is 6 and then 12.
        while (list != nullptr && *list != 0) {
            std::u16string given;
            if (!SplCallerString(list, MAX_PATH, &given)) return SplFail(ERROR_INVALID_PARAMETER);
            used += given.size() + 1;
            if (used > 32768) return SplFail(ERROR_INVALID_PARAMETER);
            std::u16string placed;
            DWORD e = place_driver_file(given, dwFileCopyFlags, &placed);
            if (e != ERROR_SUCCESS) return SplFail(e);
            d.dependentFiles.push_back(placed);
            list += given.size() + 1;
        }
    }
    SplDriver old;
    DWORD e = SplFindDriver(d.name, &old);
    if (e == ERROR_SUCCESS) {
        d.file = old.file;  // reinstalling replaces the record in place
    } else if (e == ERROR_UNKNOWN_PRINTER_DRIVER || e == ERROR_INVALID_DATA) {
        // Next number after the highest record. This is also taken when some record was corrupt
        // and no driver matched, so the damaged file is not overwritten.
        d.file = next_numbered(numbered_entries(SplDir("drivers"), 'D', ".txt"), 'D', ".txt");
    }
    e = save_driver(d);
    return e == ERROR_SUCCESS ? TRUE : SplFail(e);
}

extern "C" BOOL AddPrinterDriverW(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo) {
    // The plain call copies a file when the one in the driver directory is missing or older.
    return AddPrinterDriverExW(pName, Level, pDriverInfo, APD_COPY_NEW_FILES);
}

extern "C" BOOL DeletePrinterDriverW(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pDriverName) {
    SplEntry entry;
    if (!is_local_server(pName)) return SplFail(ERROR_INVALID_NAME);
    if (!environment_ok(pEnvironment)) return SplFail(ERROR_INVALID_ENVIRONMENT);
    std::u16string name;
    if (!SplCallerString(pDriverName, kMaxField, &name) || name.empty()) return SplFail(ERROR_INVALID_PARAMETER);
    if (!SplIsAdmin()) return SplFail(ERROR_ACCESS_DENIED);
    SplDriver d;
    DWORD e = SplFindDriver(name, &d);
    if (e != ERROR_SUCCESS) return SplFail(e);
    // Refused while any printer that loads still names this driver, because printers refer to
    // their driver by name.
    for (const SplPrinter& p : SplListPrinters())
        if (SplSameName(p.driver, d.name)) return SplFail(ERROR_PRINTER_DRIVER_IN_USE);
    int removed = unlink((SplDir("drivers") + "/" + d.file).c_str());
    // Saved at once, since SplNoteChange may change errno. Just the record is deleted; the files
    // in the driver directory stay.
    int error = errno;
    SplNoteChange();
    if (removed != 0) return SplFail(PlatErrorFromErrno(error));
    return TRUE;
}

extern "C" BOOL EnumPrinterDriversW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                                    LPDWORD pcbNeeded, LPDWORD pcReturned) {
    SplEntry entry;
    if (pcbNeeded == nullptr || pcReturned == nullptr) return SplFail(ERROR_INVALID_PARAMETER);
    *pcReturned = 0;
    if (!is_local_server(pName)) return SplFail(ERROR_INVALID_NAME);
    // "all" asks for every environment. There is one, so the list is the same as without it.
    bool all = pEnvironment != nullptr && PlatCompareNoCase(pEnvironment, u"all") == 0;
    if (!all && !environment_ok(pEnvironment)) return SplFail(ERROR_INVALID_ENVIRONMENT);
    if (Level != 2 && Level != 3) return SplFail(ERROR_INVALID_LEVEL);
    std::vector<SplDriver> drivers = list_drivers();
    size_t size = Level == 2 ? sizeof(DRIVER_INFO_2W) : sizeof(DRIVER_INFO_3W);
    SplPack pack(size * drivers.size());
    for (size_t i = 0; i < drivers.size(); ++i) pack_driver(&pack, i * size, Level, drivers[i]);
    if (!SplAnswer(pack, pDriverInfo, cbBuf, pcbNeeded)) return FALSE;
    *pcReturned = static_cast<DWORD>(drivers.size());
    return TRUE;
}

extern "C" BOOL GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                                  LPDWORD pcbNeeded) {
    SplPrinterCall call(hPrinter);
    if (call.error != ERROR_SUCCESS) return SplFail(call.error);
    if (!environment_ok(pEnvironment)) return SplFail(ERROR_INVALID_ENVIRONMENT);
    if (Level != 2 && Level != 3) return SplFail(ERROR_INVALID_LEVEL);
    SplDriver d;
    // Looked up by name on each call, so a driver that was installed again is answered with its
    // new files, and one whose record is gone gives an error.
    DWORD e = SplFindDriver(call.p.driver, &d);
    if (e != ERROR_SUCCESS) return SplFail(e);
    SplPack pack(Level == 2 ? sizeof(DRIVER_INFO_2W) : sizeof(DRIVER_INFO_3W));
    pack_driver(&pack, 0, Level, d);
    return SplAnswer(pack, pDriverInfo, cbBuf, pcbNeeded);
}

extern "C" BOOL GetPrinterDriverDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory,
                                           DWORD cbBuf, LPDWORD pcbNeeded) {
    SplEntry entry;
    if (!is_local_server(pName)) return SplFail(ERROR_INVALID_NAME);
    if (!environment_ok(pEnvironment)) return SplFail(ERROR_INVALID_ENVIRONMENT);
    if (Level != 1) return SplFail(ERROR_INVALID_LEVEL);
    if (pcbNeeded == nullptr) return SplFail(ERROR_INVALID_PARAMETER);
    // Bytes with the terminator, while GetDefaultPrinterW counts characters. The size is stored
    // before the buffer is tested, so a first call can ask for it.
    DWORD need = sizeof kDriverDir;
    *pcbNeeded = need;
    if (pDriverDirectory == nullptr || cbBuf < need) return SplFail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(pDriverDirectory, kDriverDir, need);
    return TRUE;
}
