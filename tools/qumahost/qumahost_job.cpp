// qumahost print and qumahost job.
//
// print plays spooler, graphics engine and application for one job on
// "QUMA Sample" of a machine root: the output module (the double installed
// as QM52T124.DLL) is told through C:\QM52T124.ini to keep the stream in
// C:\qumahost\job-PID.bin and its call trace in C:\qumahost\job-PID.log,
// PID the id of this process (so prints on one root at once keep apart);
// the stream is copied to a file beside OUT at each page and at the end,
// which then takes OUT's name, and both files of the root are deleted.
// With --user the machine's user becomes NAME and the job-control module
// double is installed as VOVAZ64.DLL, holding NAME as the job's user ID
// (C:\VOVAZ64.ini, its log C:\qumahost\jobctl.log), for that job only:
// the profile, the module and its INI are put back when the command ends.
// Each --escape is sent as the application would: PASSTHROUGH (19) and
// GETDEVICEUNITS (42) on the first page, the others before DrvStartDoc.
// Each page is the standard test page (blank pages with --blank); with
// --banding the job's device mode (the one in FILE with --devmode FILE, else
// the printer's) asks for banding, so the engine draws each band and the
// driver sends the bands as images. Otherwise the job's device
// mode is the one a program gets for the printer when it gives none to
// CreateDC: DocumentPropertiesW(DM_OUT_BUFFER), the printer's settings with
// the user's printing preferences; with --devmode FILE, the device mode in
// FILE (as qumahost devmode --out writes one); with --preferences, the
// user's printing preferences as the spooler keeps them, handed to the
// renderer as they are. --copies N sets the copy
// count with SETCOPYCOUNT before the document starts; each --page
// N=ORIENTATION[,PAPER[,SOURCE]] resets the device context before page N
// (ResetDC) to the job's device mode with that orientation, paper and
// source, as the driver merges it (DocumentPropertiesW); --cancel-after N
// cancels the job (AbortDoc) once N pages are printed.
// job lists the blocks of such a file (refusing a file that does not
// begin with a job start block): one line per block, the command text
// as text, each page's records by name in order (runs of one name counted),
// and the records counted by opcode. Reads and writes only the root and
// the files named.

#include "qumahost_job.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core_flavour.h"
#include "option/opt_item_ids.h"
#include "option/opt_park.h"
#include "option/option.h"
#include "plat_test.h"
#include "harness_testtext.h"
#include "print_harness.h"
#include "qumahost_root.h"
#include "sheet_harness.h"
#include "sample_install.h"
#include "windows.h"

namespace {

// The pages of --pages: a count of 1 to kMaxPages.
constexpr unsigned long kMaxPages = 10000;

const WCHAR kModuleIni[] = u"C:\\QM52T124.ini";

bool read_file(const std::string& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream s;
    s << in.rdbuf();
    *bytes = s.str();
    return true;
}

std::u16string widen(const char* s) {
    std::u16string out;
    for (; *s != 0; ++s) out += static_cast<char16_t>(static_cast<unsigned char>(*s));
    return out;
}

uint32_t u32_at(const std::string& s, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}
uint16_t u16_at(const std::string& s, size_t at) {
    uint16_t v = 0;
    std::memcpy(&v, s.data() + at, 2);
    return v;
}

// Record names by opcode.
const std::map<int, const char*> kRecordNames = {
    {16, "RECT"},         {17, "PATH_CURVES"}, {18, "PATH"},          {19, "SPANS"},       {32, "IMAGE"},
    {48, "COLOR"},        {49, "ROP"},         {50, "BACKGROUND"},    {51, "PEN"},         {52, "DASH_PHASE"},
    {53, "LINE_CAP"},     {54, "LINE_JOIN"},   {55, "CLIP_RESET"},    {64, "PATTERN"},     {80, "DEVICE_FONT"},
    {81, "CHAR"},         {82, "TEXT_RUN"},    {83, "GLYPH"},         {84, "GLYPH_DEFINE"}, {85, "GLYPH_RUN"},
    {86, "DOWNLOAD_FONT"}, {87, "GLYPH_UNCACHED"}, {96, "PAGE_START"}, {97, "PAGE_END"},
};

// The length of the record at `at` of a record stream, 0 when unknown.
size_t record_length(const std::string& r, size_t at) {
    const auto op = static_cast<uint8_t>(r[at]);
    switch (op) {
        case 48: return at + 1 < r.size() ? static_cast<uint8_t>(r[at + 1]) : 0;
        case 49: case 50: case 52: case 53: case 55: case 97: return 4;
        case 51: case 54: return 8;
        case 96: return 16;
        case 64: return at + 6 <= r.size() ? (u16_at(r, at + 4) + 9u) / 4 * 4 : 0;
        case 80: case 86: return at + 16 <= r.size() ? u16_at(r, at + 14) : 0;
        default: return at + 8 <= r.size() && kRecordNames.count(op) ? u32_at(r, at + 4) : 0;
    }
}

std::string readable(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n\n      ";
        else if (c >= 0x20 && c < 0x7F) out += static_cast<char>(c);
        else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02X>", c);
            out += hex;
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

const char* block_name(int code) {
    switch (code) {
        case 240: return "page body";
        case 241: return "page end";
        case 243: return "job start";
        case 244: return "page start";
        case 245: return "records";
        case 247: return "device mode";
        default: return "unknown";
    }
}

// ---------------------------------------------------------------- escapes

// An escape of the command line.
struct HostEscape {
    unsigned long code = 0;
    std::string value;
};

// The input of an escape from its value: a count (17) or an escape code (8)
// as 4 bytes; {u16 count, bytes} (19); UTF-16 text (121); one choice-text
// record of value 731 and the end record (122); else the text and a NUL.
std::string escape_input(const HostEscape& e) {
    std::string in;
    auto u16 = [&](uint16_t v) { in.append(reinterpret_cast<const char*>(&v), 2); };
    switch (e.code) {
        case 8:
        case 17: {
            const auto v = static_cast<uint32_t>(std::strtol(e.value.c_str(), nullptr, 10));
            in.append(reinterpret_cast<const char*>(&v), 4);
            break;
        }
        case 19:
            u16(static_cast<uint16_t>(e.value.size() > 0xFFFF ? 0xFFFF : e.value.size()));
            in += e.value.substr(0, 0xFFFF);
            break;
        case 121:
            for (unsigned char c : e.value) u16(c);
            u16(0);
            break;
        case 122: {
            std::string record(526, '\0');
            const uint16_t head[2] = {731, 15000};
            std::memcpy(&record[0], head, 4);
            for (size_t i = 0; i < e.value.size() && i < 260; ++i) record[4 + 2 * i] = e.value[i];
            in = record + std::string(526, '\0');
            break;
        }
        default:
            in = e.value + std::string(1, '\0');
            break;
    }
    return in;
}

// What an escape answered, as one line.
std::string escape_answer(const HostEscape& e, ULONG result, const std::vector<uint8_t>& out) {
    std::string line = "escape " + std::to_string(e.code) + " -> " + std::to_string(static_cast<long>(static_cast<int32_t>(result)));
    if (result != 1 || out.empty()) return line;
    char text[64];
    switch (e.code) {
        case 17: {
            uint32_t v = 0;
            std::memcpy(&v, out.data(), 4);
            return line + ": " + std::to_string(v) + " copies";
        }
        case 42: {
            float f[4];
            std::memcpy(f, out.data(), sizeof f);
            std::snprintf(text, sizeof text, ": %.0f x %.0f dots, offset %.0f, %.0f", f[0], f[1], f[2], f[3]);
            return line + text;
        }
        case 119:
        case 120:
        case 126: {
            uint16_t v = 0;
            std::memcpy(&v, out.data(), 2);
            return line + ": " + std::to_string(v);
        }
        case 20:
        case 140:
        case 141:
            return line + ": " + std::string(reinterpret_cast<const char*>(out.data()));
        default:
            return line;
    }
}

struct HostEscapes {
    std::vector<HostEscape> list;
    std::vector<std::string> answers;
};

bool on_page(unsigned long code) { return code == 19 || code == 42; }

void send_escapes(HarnessDevice* device, HostEscapes* escapes, bool page) {
    auto escape = device->renderer->Get<PFN_DrvEscape>(INDEX_DrvEscape);
    for (const HostEscape& e : escapes->list) {
        if (on_page(e.code) != page) continue;
        std::string in = escape_input(e);
        std::vector<uint8_t> out(1024, 0);
        const ULONG result = escape(device->so, static_cast<ULONG>(e.code), static_cast<ULONG>(in.size()), in.data(),
                                    static_cast<ULONG>(out.size()), out.data());
        out.back() = 0;
        escapes->answers.push_back(escape_answer(e, result, out));
    }
}

// What each page draws: the escapes of the first page, then the test page.
struct StreamCopy;
struct HostPage {
    HostEscapes* escapes;
    bool blank;
    StreamCopy* copy;  // what the module wrote of the pages before, copied at each page
    // The device mode of each page the context is reset for, by page number.
    std::map<unsigned, std::vector<uint8_t>> resets;
};

const DEVMODEW* page_devmode(unsigned page, void* context) {
    auto* p = static_cast<HostPage*>(context);
    auto it = p->resets.find(page);
    return it != p->resets.end() ? reinterpret_cast<const DEVMODEW*>(it->second.data()) : nullptr;
}

// One --page value: the page, then its orientation, paper and source.
struct PageReset {
    unsigned page = 0;
    short orientation = 0;  // DMORIENT_PORTRAIT or DMORIENT_LANDSCAPE
    short paper = 0;        // a DMPAPER_ number, 0: as the job's
    short source = 0;       // a DMBIN_ number, 0: as the job's
};

bool small_number(const std::string& text, unsigned long max, unsigned long* out) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    *out = std::strtoul(text.c_str(), nullptr, 10);
    return *out >= 1 && *out <= max;
}

// N=ORIENTATION[,PAPER[,SOURCE]], ORIENTATION portrait or landscape.
bool parse_page_reset(const std::string& value, PageReset* out) {
    const size_t eq = value.find('=');
    unsigned long n = 0;
    if (eq == std::string::npos || !small_number(value.substr(0, eq), kMaxPages, &n)) return false;
    out->page = static_cast<unsigned>(n);
    std::vector<std::string> parts;
    std::string rest = value.substr(eq + 1);
    for (size_t at = 0;;) {
        const size_t comma = rest.find(',', at);
        parts.push_back(rest.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    if (parts.size() > 3) return false;
    if (parts[0] == "portrait") out->orientation = DMORIENT_PORTRAIT;
    else if (parts[0] == "landscape") out->orientation = DMORIENT_LANDSCAPE;
    else return false;
    if (parts.size() > 1) {
        if (!small_number(parts[1], 0x7FFF, &n)) return false;
        out->paper = static_cast<short>(n);
    }
    if (parts.size() > 2) {
        if (!small_number(parts[2], 0x7FFF, &n)) return false;
        out->source = static_cast<short>(n);
    }
    return true;
}

// The device mode of a reset: the job's with the page's fields, merged by
// the driver as an application's DocumentPropertiesW(DM_IN_BUFFER) does.
bool reset_devmode(const std::vector<uint8_t>& job, const PageReset& r, std::vector<uint8_t>* dm) {
    std::vector<uint8_t> in = job;
    auto* d = reinterpret_cast<DEVMODEW*>(in.data());
    d->dmOrientation = r.orientation;
    d->dmFields |= DM_ORIENTATION;
    if (r.paper != 0) {
        d->dmPaperSize = r.paper;
        d->dmFields = (d->dmFields | DM_PAPERSIZE) & ~static_cast<DWORD>(DM_PAPERLENGTH | DM_PAPERWIDTH);
    }
    if (r.source != 0) {
        d->dmDefaultSource = r.source;
        d->dmFields |= DM_DEFAULTSOURCE;
    }
    HANDLE printer = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(kSamplePrinterName), &printer, nullptr)) return false;
    LPWSTR name = const_cast<LPWSTR>(kSamplePrinterName);
    const LONG size = DocumentPropertiesW(nullptr, printer, name, nullptr, nullptr, 0);
    bool ok = size > 0;
    if (ok) {
        dm->assign(static_cast<size_t>(size), 0);
        ok = DocumentPropertiesW(nullptr, printer, name, reinterpret_cast<DEVMODEW*>(dm->data()), d,
                                 DM_IN_BUFFER | DM_OUT_BUFFER) == IDOK;
    }
    ClosePrinter(printer);
    return ok;
}

void copy_stream(StreamCopy* copy);

bool before_document(HarnessDevice* device, void* context) {
    send_escapes(device, static_cast<HostPage*>(context)->escapes, false);
    return true;
}

bool draw_page(HarnessCanvas* canvas, void* context) {
    auto* page = static_cast<HostPage*>(context);
    copy_stream(page->copy);
    // In banding mode the page is drawn once per band; escapes go once.
    if (canvas->page == 1 && (!canvas->banding || canvas->band.top == 0))
        send_escapes(canvas->device, page->escapes, true);
    if (page->blank) return true;
    return HarnessDrawStandardPage(canvas, nullptr);
}

// A device mode with banding asked for (the image-print item): the one in
// *dm (a whole device mode of this driver, as --devmode FILE gives it), or,
// when *dm is empty, the printer's.
bool banding_devmode(std::vector<uint8_t>* dm) {
    HANDLE printer = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(kSamplePrinterName), &printer, nullptr)) return false;
    CoreSetFlavour(CoreFlavour::Renderer);
    DriverContext* ctx = OptCreateContext(printer, printer, nullptr, 0x10000);
    bool ok = ctx != nullptr;
    if (ok && dm->empty()) {
        OptSetItemValue(ctx, ITEM_qdmImagePrint, 1);
        dm->assign(OptGetValueBlock(ctx), OptGetValueBlock(ctx) + OptGetDevmodeSize());
    } else if (ok) {
        // The item's place is that of this driver's layout: both sizes must be its own.
        const uint8_t* own = OptGetValueBlock(ctx);
        ok = dm->size() == OptGetDevmodeSize() &&
             std::memcmp(dm->data() + offsetof(DEVMODEW, dmSize), own + offsetof(DEVMODEW, dmSize), 4) == 0;
        if (ok) OptWriteBlockItem(ctx, dm->data(), ITEM_qdmImagePrint, 1);
    }
    if (ctx != nullptr) OptReleaseContext(ctx, 5);
    CoreSetFlavour(CoreFlavour::None);
    ClosePrinter(printer);
    return ok;
}

// The device mode a program without one of its own prints with: the user's
// default device mode as the driver completes it (DocumentPropertiesW with
// it as input), or the driver's own answer when the user has none.
bool application_devmode(std::vector<uint8_t>* dm) {
    HANDLE printer = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(kSamplePrinterName), &printer, nullptr)) return false;
    LPWSTR name = const_cast<LPWSTR>(kSamplePrinterName);
    std::vector<uint8_t> user = HarnessUserDefaultDevmode(printer);
    const LONG size = DocumentPropertiesW(nullptr, printer, name, nullptr, nullptr, 0);
    bool ok = size > 0;
    if (ok) {
        dm->assign(static_cast<size_t>(size), 0);
        DEVMODEW* in = user.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(user.data());
        ok = DocumentPropertiesW(nullptr, printer, name, reinterpret_cast<DEVMODEW*>(dm->data()), in,
                                 DM_OUT_BUFFER | (in != nullptr ? DM_IN_BUFFER : 0)) == IDOK;
    }
    ClosePrinter(printer);
    return ok;
}

// The user's printing preferences as the spooler keeps them (GetPrinterW
// level 9), handed on as they are: what a program that takes the printer's
// record for CreateDC prints with, and what a job spooled with them carries
// to the renderer, without DocumentPropertiesW. False when the user kept none.
bool stored_preferences(std::vector<uint8_t>* dm) {
    HANDLE printer = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(kSamplePrinterName), &printer, nullptr)) return false;
    std::vector<BYTE> user = HarnessUserDefaultDevmode(printer);
    ClosePrinter(printer);
    dm->assign(user.begin(), user.end());
    return !dm->empty();
}

// A device mode file: whole, its public part at least as long as the fields
// up to dmFields, and no shorter than its two size words say.
bool file_devmode(const char* path, std::vector<uint8_t>* dm) {
    std::string bytes;
    if (!read_file(path, &bytes)) {
        std::fprintf(stderr, "qumahost: cannot read the device mode file %s\n", path);
        return false;
    }
    const size_t minimum = offsetof(DEVMODEW, dmFields) + sizeof(DWORD);
    if (bytes.size() < minimum) {
        std::fprintf(stderr, "qumahost: %s is no device mode (%zu bytes)\n", path, bytes.size());
        return false;
    }
    const size_t size = u16_at(bytes, offsetof(DEVMODEW, dmSize));
    const size_t extra = u16_at(bytes, offsetof(DEVMODEW, dmDriverExtra));
    if (size < minimum || size + extra > bytes.size()) {
        std::fprintf(stderr, "qumahost: %s is no device mode (sizes %zu + %zu, %zu bytes in the file)\n", path,
                     size, extra, bytes.size());
        return false;
    }
    dm->assign(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(size + extra));
    return true;
}

// A file of the machine as it was: its bytes, or that it was not there.
struct MachineFile {
    std::u16string path;
    bool there = false;
    std::string bytes;

    void keep(const WCHAR* windowsPath) {
        path = windowsPath;
        HANDLE f = CreateFileW(windowsPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        there = f != INVALID_HANDLE_VALUE;
        if (!there) return;
        char block[4096];
        DWORD got = 0;
        while (ReadFile(f, block, sizeof block, &got, nullptr) && got > 0) bytes.append(block, got);
        CloseHandle(f);
    }
    void put_back() const {
        if (!there) {
            DeleteFileW(path.c_str());
            return;
        }
        HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f == INVALID_HANDLE_VALUE) return;
        DWORD put = 0;
        WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
        CloseHandle(f);
    }
};

// --user: the machine's user becomes NAME and the job-control module is
// installed holding NAME as the job's user ID, for this job only: the
// machine's profile, the module and its INI are put back as they were when
// the command ends (the module's log, C:\qumahost\jobctl.log, is kept).
struct JobUser {
    bool set = false;
    std::string profilePath;  // the machine profile, a file of the root
    bool hadProfile = false;
    std::string profile;
    MachineFile module, ini;

    bool begin(const char* name) {
        profilePath = std::string(PlatGetRoot()) + "/profile.ini";
        hadProfile = read_file(profilePath, &profile);
        module.keep(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\VOVAZ64.DLL");
        ini.keep(kJobControlIni);
        set = true;
        std::string error;
        if (!PlatSetProfileValue("UserName", name) || !SampleInstallJobControl(&error)) {
            std::fprintf(stderr, "qumahost: cannot set up the job-control module: %s\n", error.c_str());
            return false;
        }
        DeleteFileW(kJobControlIni);
        DeleteFileW(u"C:\\qumahost\\jobctl.log");
        const std::u16string user = widen(name);
        WritePrivateProfileStringW(u"Log", u"Path", u"C:\\qumahost\\jobctl.log", kJobControlIni);
        WritePrivateProfileStringW(u"Field4", u"Value", user.c_str(), kJobControlIni);
        return true;
    }
    ~JobUser() {
        if (!set) return;
        module.put_back();
        ini.put_back();
        if (hadProfile) {
            std::ofstream out(profilePath, std::ios::binary | std::ios::trunc);
            out << profile;
        } else {
            std::remove(profilePath.c_str());
        }
    }

    static constexpr const WCHAR* kJobControlIni = u"C:\\VOVAZ64.ini";
};

// The stream and trace files of this print: the output module double
// replaces "{process}" in the paths of its INI with the id of the process
// that loads it, so two prints on one root keep apart.
const WCHAR kStreamPath[] = u"C:\\qumahost\\job-{process}.bin";
const WCHAR kTracePath[] = u"C:\\qumahost\\job-{process}.log";

std::string process_file(const char* extension) {
    return std::string(PlatGetRoot()) + "/C/qumahost/job-" + std::to_string(GetCurrentProcessId()) + extension;
}

// Copies the stream the output module has written so far to the job file,
// a block at a time, from where the last copy stopped.
struct StreamCopy {
    std::string from;
    std::ofstream to;
    uint64_t copied = 0;
    bool failed = false;

    void pump() {
        std::ifstream in(from, std::ios::binary);
        if (!in) return;  // nothing written yet
        in.seekg(static_cast<std::streamoff>(copied));
        std::vector<char> block(1 << 20);
        while (!failed && in) {
            in.read(block.data(), static_cast<std::streamsize>(block.size()));
            const std::streamsize n = in.gcount();
            if (n <= 0) break;
            to.write(block.data(), n);
            failed = !to;
            copied += static_cast<uint64_t>(n);
        }
    }
};


bool page_count(const char* text, unsigned* pages) {
    if (text[0] < '0' || text[0] > '9') return false;
    char* end = nullptr;
    const unsigned long n = std::strtoul(text, &end, 10);
    if (*end != 0 || n < 1 || n > kMaxPages) return false;
    *pages = static_cast<unsigned>(n);
    return true;
}

void copy_stream(StreamCopy* copy) { copy->pump(); }

int refuse_argument(const std::string& why) {
    std::fprintf(stderr, "qumahost: print: %s\n", why.c_str());
    return 2;
}

}  // namespace

int HostPrint(int argc, char** argv) {
    if (argc < 4) return 2;
    const char* root = argv[2];
    const char* out = argv[3];
    unsigned pages = 1;
    std::u16string document = u"qumahost job";
    const char* user = nullptr;
    const char* devmodeFile = nullptr;
    HostEscapes escapes;
    bool banding = false;
    bool blank = false;
    bool preferences = false;
    unsigned copies = 0;
    unsigned cancelAfter = 0;
    std::vector<PageReset> resets;
    for (int i = 4; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--banding" || option == "--blank" || option == "--preferences") {
            (option == "--banding" ? banding : option == "--blank" ? blank : preferences) = true;
            continue;
        }
        if (option != "--pages" && option != "--doc" && option != "--user" && option != "--devmode" &&
            option != "--escape" && option != "--copies" && option != "--page" && option != "--cancel-after")
            return refuse_argument("unknown option \"" + option + "\"");
        if (i + 1 >= argc) return refuse_argument(option + " needs a value");
        const char* value = argv[++i];
        if (option == "--pages") {
            if (!page_count(value, &pages))
                return refuse_argument("--pages takes a count of 1 to " + std::to_string(kMaxPages) + ", not \"" +
                                       value + "\"");
        } else if (option == "--doc") {
            document = widen(value);
        } else if (option == "--copies") {
            unsigned long n = 0;
            if (!small_number(value, 999, &n)) return refuse_argument(std::string("--copies takes 1 to 999, not \"") + value + "\"");
            copies = static_cast<unsigned>(n);
        } else if (option == "--cancel-after") {
            unsigned long n = 0;
            if (!small_number(value, kMaxPages, &n))
                return refuse_argument(std::string("--cancel-after takes a page count, not \"") + value + "\"");
            cancelAfter = static_cast<unsigned>(n);
        } else if (option == "--page") {
            PageReset r;
            if (!parse_page_reset(value, &r))
                return refuse_argument(std::string("--page takes N=portrait|landscape[,PAPER[,SOURCE]] (PAPER and "
                                                   "SOURCE numbers as caps lists them), not \"") +
                                       value + "\"");
            resets.push_back(r);
        } else if (option == "--user") {
            if (value[0] == 0) return refuse_argument("--user needs a name");
            user = value;
        } else if (option == "--devmode") {
            if (value[0] == 0) return refuse_argument("--devmode needs a file");
            devmodeFile = value;
        } else {
            const char* eq = std::strchr(value, '=');
            char* end = nullptr;
            HostEscape e;
            e.code = std::strtoul(value, &end, 10);
            if (eq == nullptr || end != eq || end == value || value[0] < '0' || value[0] > '9')
                return refuse_argument(std::string("--escape takes CODE=VALUE with a number CODE, not \"") + value +
                                       "\"");
            e.value = eq + 1;
            escapes.list.push_back(e);
        }
    }
    for (const PageReset& r : resets)
        if (r.page > pages) return refuse_argument("--page " + std::to_string(r.page) + " is past the last page");
    if (preferences && devmodeFile != nullptr)
        return refuse_argument("--preferences and --devmode name two device modes");
    if (!HostOpenRoot(root)) return 1;
    CreateDirectoryW(u"C:\\qumahost", nullptr);
    JobUser jobUser;
    if (user != nullptr && !jobUser.begin(user)) return 1;
    StreamCopy copy;
    copy.from = process_file(".bin");
    const std::string tracePath = process_file(".log");
    std::remove(copy.from.c_str());
    std::remove(tracePath.c_str());
    WritePrivateProfileStringW(u"Output", u"Path", kStreamPath, kModuleIni);
    WritePrivateProfileStringW(u"Log", u"Path", kTracePath, kModuleIni);
    HarnessJob job;
    job.printerName = kSamplePrinterName;
    job.documentName = document.c_str();
    job.pages = pages;
    std::vector<uint8_t> devmode;
    const char* devmodeFrom = "the program's device mode from DocumentPropertiesW (the printer's settings and the "
                              "user's printing preferences)";
    if (devmodeFile != nullptr) {
        if (!file_devmode(devmodeFile, &devmode)) return 1;
        devmodeFrom = devmodeFile;
    } else if (preferences) {
        if (!stored_preferences(&devmode)) {
            std::fprintf(stderr, "qumahost: the user has no printing preferences stored for the printer\n");
            return 1;
        }
        devmodeFrom = "the user's printing preferences as the spooler keeps them (GetPrinterW level 9), as they are";
    } else if (!banding && !application_devmode(&devmode)) {
        std::fprintf(stderr, "qumahost: DocumentPropertiesW gave no device mode (error %u)\n", GetLastError());
        return 1;
    }
    if (banding && !banding_devmode(&devmode)) {
        if (devmodeFile != nullptr)
            std::fprintf(stderr, "qumahost: --banding needs a whole device mode of this driver in %s\n", devmodeFile);
        else
            std::fprintf(stderr, "qumahost: cannot make a banding device mode\n");
        return 1;
    }
    if (banding && devmodeFile == nullptr && !preferences)
        devmodeFrom = "the printer's device mode asking for banding";
    // The job goes to a file beside OUT that takes its name once the job
    // has printed; the stream is copied into it page by page.
    const std::string partial = std::string(out) + ".part-" + std::to_string(GetCurrentProcessId());
    copy.to.open(partial, std::ios::binary | std::ios::trunc);
    if (!copy.to) {
        std::fprintf(stderr, "qumahost: cannot write %s\n", out);
        return 1;
    }
    job.devmode = reinterpret_cast<const DEVMODEW*>(devmode.data());
    HostPage page = {&escapes, blank, &copy, {}};
    for (const PageReset& r : resets) {
        if (!reset_devmode(devmode, r, &page.resets[r.page])) {
            std::fprintf(stderr, "qumahost: the driver refused the device mode of page %u (error %u)\n", r.page,
                         GetLastError());
            return 1;
        }
    }
    job.beforeDocument = before_document;
    job.drawPage = draw_page;
    job.drawContext = &page;
    job.pageDevmode = page_devmode;
    job.copies = copies;
    job.cancelAfter = cancelAfter;
    std::string error;
    HarnessJobResult result;
    const bool printed = HarnessPrintJob(job, &error, &result);
    copy.pump();
    copy.to.close();
    std::remove(copy.from.c_str());
    std::string trace;
    read_file(tracePath, &trace);
    std::remove(tracePath.c_str());
    for (const std::string& answer : escapes.answers) std::printf("%s\n", answer.c_str());
    if (!printed) {
        std::remove(partial.c_str());
        std::fprintf(stderr, "qumahost: the job failed: %s\n", error.c_str());
        return 1;
    }
    if (copy.failed || !copy.to || std::rename(partial.c_str(), out) != 0) {
        std::remove(partial.c_str());
        std::fprintf(stderr, "qumahost: cannot write %s\n", out);
        return 1;
    }
    std::map<std::string, int> calls;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) ++calls[line.substr(0, line.find(' '))];
    if (result.cancelled)
        std::printf("cancelled after %u page(s); the output module received them as a whole job, the spooler's job "
                    "was deleted\n",
                    result.pagesPrinted);
    for (const PageReset& r : resets)
        std::printf("reset before page %u: %s, paper %d, source %d\n", r.page,
                    r.orientation == DMORIENT_LANDSCAPE ? "landscape" : "portrait", r.paper, r.source);
    if (copies != 0)
        std::printf("copy count %u: SETCOPYCOUNT answered %lu\n", copies, static_cast<unsigned long>(result.copiesAnswer));
    std::printf("printed %u page(s) of \"%s\" on \"%s\": %llu bytes to %s\n", result.pagesPrinted,
                SampleNarrow(reinterpret_cast<const WCHAR*>(document.c_str())).c_str(),
                SampleNarrow(kSamplePrinterName).c_str(), static_cast<unsigned long long>(copy.copied), out);
    std::printf("device mode: %s\n", devmodeFrom);
    if (user != nullptr) std::printf("submitted by %s; the job-control module holds %s as the job's user ID\n", user, user);
    std::printf("output module calls:");
    for (const auto& c : calls) std::printf(" %s %d", c.first.c_str(), c.second);
    std::printf("\n");
    return 0;
}

int HostJob(const char* path) {
    std::string s;
    if (!read_file(path, &s)) {
        std::fprintf(stderr, "qumahost: cannot read %s\n", path);
        return 1;
    }
    // A job begins with its job start block, whole.
    if (s.size() < 8 || static_cast<uint8_t>(s[0]) != 243 || u32_at(s, 4) > s.size() - 8) {
        std::fprintf(stderr, "qumahost: %s is not a job file (it does not begin with a job start block)\n", path);
        return 1;
    }
    // Records may run on over consecutive record blocks: they are counted
    // over the joined payloads of each run of record blocks.
    std::string records;
    std::map<std::string, int> counts;
    std::vector<std::string> sequences;  // each run of record blocks, by name
    auto count_records = [&]() {
        std::string line;
        std::string last;
        int run = 0;
        auto flush = [&]() {
            if (run == 0) return;
            line += (line.empty() ? "" : " ") + last + (run > 1 ? " x" + std::to_string(run) : "");
        };
        for (size_t at = 0; at < records.size();) {
            const size_t n = record_length(records, at);
            auto name = kRecordNames.find(static_cast<uint8_t>(records[at]));
            if (n == 0 || name == kRecordNames.end()) {
                ++counts["(unreadable)"];
                flush();
                run = 0;
                line += " (unreadable)";
                break;
            }
            ++counts[name->second];
            if (name->second != last) {
                flush();
                last = name->second;
                run = 0;
            }
            ++run;
            at += n;
        }
        flush();
        sequences.push_back(line);
        records.clear();
    };
    size_t at = 0;
    int number = 0;
    while (at + 8 <= s.size()) {
        const int code = static_cast<uint8_t>(s[at]);
        const uint32_t length = u32_at(s, at + 4);
        if (at + 8 + length > s.size()) break;
        const std::string payload = s.substr(at + 8, length);
        ++number;
        std::printf("%3d  %3d %-11s %6u bytes", number, code, block_name(code), length);
        if (code == 245) {
            records += payload;
            std::printf("\n");
        } else {
            if (!records.empty()) count_records();
            if (code == 241 || code == 243 || code == 244) std::printf("  %s\n", readable(payload).c_str());
            else std::printf("\n");
        }
        at += 8 + length;
    }
    if (!records.empty()) count_records();
    if (at != s.size()) std::printf("%zu bytes outside blocks at the end\n", s.size() - at);
    for (size_t i = 0; i < sequences.size(); ++i) std::printf("page records %zu: %s\n", i + 1, sequences[i].c_str());
    std::printf("records:");
    for (const auto& c : counts) std::printf(" %s %d", c.first.c_str(), c.second);
    std::printf("\n");
    return 0;
}
