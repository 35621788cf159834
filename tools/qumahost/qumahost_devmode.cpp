// qumahost's device-mode commands, played as an application without a
// window: the printer's device mode through DocumentPropertiesW (field by
// field, named from the option item table), settings merged in the same
// way, the NT 3.51 layout through the driver's DrvConvertDevMode, and the
// capabilities through DeviceCapabilitiesW.
//
// Reads the item table of this program's copy of the core (names, offsets
// and kinds of the device-mode fields); the driver runs in the spooler's
// stand-in. Writes only the --out file.

#include "qumahost_devmode.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "option/option.h"
#include "plat_test.h"
#include "qumahost_root.h"
#include "sample_install.h"
#include "winddiui.h"
#include "windows.h"

namespace {

using Bytes = std::vector<BYTE>;

// Offsets in the item table assume a public part of this size. locate() compares against it to
// tell public fields from private ones, then uses the device mode's own dmSize to find where the
// private part really starts.
constexpr size_t kPublicSize = 220;  // the driver's public part

// dmFields bits of the public fields a program sets.
const struct {
    // set_field() compares this name, ignoring case, with the name the user typed. A field without
    // an entry here is still written, but its write leaves dmFields as it was.
    const char* name;
    DWORD bit;
} kFieldBits[] = {
    {"dmOrientation", DM_ORIENTATION}, {"dmPaperSize", DM_PAPERSIZE},     {"dmPaperLength", DM_PAPERLENGTH},
    {"dmPaperWidth", DM_PAPERWIDTH},   {"dmScale", DM_SCALE},             {"dmCopies", DM_COPIES},
    {"dmDefaultSource", DM_DEFAULTSOURCE}, {"dmPrintQuality", DM_PRINTQUALITY}, {"dmColor", DM_COLOR},
    {"dmDuplex", DM_DUPLEX},           {"dmYResolution", DM_YRESOLUTION}, {"dmTTOption", DM_TTOPTION},
    {"dmCollate", DM_COLLATE},         {"dmFormName", DM_FORMNAME},       {"dmICMMethod", DM_ICMMETHOD},
    {"dmICMIntent", DM_ICMINTENT},     {"dmMediaType", DM_MEDIATYPE},     {"dmDitherType", DM_DITHERTYPE},
};

// A text of at most max units, in UTF-8.
std::string narrow(const WCHAR* s, size_t max = SIZE_MAX) {
    if (s == nullptr) return std::string();
    std::u16string text;
    // The max bound matters for fixed-width slots: a name that fills its slot has no terminating
    // zero, and without the bound the loop would run on into the next slot.
    for (size_t i = 0; i < max && s[i] != 0; ++i) text += s[i];
    return SampleNarrow(text.c_str());
}

// A device-mode field: an option item of the device-mode section.
struct Field {
    // Points into the core's context template and is not owned, so a Field is cheap to copy and
    // sort.
    const ItemDefinition* def;
    std::string name;
};

// Falls back in three steps: the item's own name, then its symbol with a leading "QPD_" cut off,
// then "item" plus the id. An item therefore always has some printable name, and --set accepts
// exactly the name the listing shows.
std::string name_of(const ItemDefinition& d) {
    if (d.name != nullptr) return narrow(d.name);
    if (const SymbolEntry* s = OptFindSymbol(static_cast<uint16_t>(d.symbol)))
        return std::strncmp(s->name, "QPD_", 4) == 0 ? s->name + 4 : s->name;
    return "item" + std::to_string(d.id);
}

// The fields in device-mode order (offset, then bit).
std::vector<Field> device_mode_fields() {
    std::vector<Field> fields;
    const ContextTemplate* t = OptGetContextTemplate();
    for (uint16_t i = 0; i < t->itemCount; ++i) {
        const ItemDefinition& d = t->items[i];
        if (ItemTypeSection(d.type) == VALUE_SECTION_DEVMODE) fields.push_back(Field{&d, name_of(d)});
    }
    // Bit fields that share a byte have the same offset, so the kind, which carries the bit
    // position, orders them. The stable sort leaves items equal in both in table order.
    std::stable_sort(fields.begin(), fields.end(), [](const Field& a, const Field& b) {
        if (a.def->offset != b.def->offset) return a.def->offset < b.def->offset;
        return ItemTypeKind(a.def->type) < ItemTypeKind(b.def->type);
    });
    return fields;
}

// Where a field lies in a device mode of this public size and private
// size; false when the device mode does not hold it.
bool locate(const ItemDefinition& d, const Bytes& dm, size_t* at) {
    const DEVMODEW* h = reinterpret_cast<const DEVMODEW*>(dm.data());
    const size_t width = ItemTypeWidth(d.type);
    if (d.offset < kPublicSize) {
        *at = d.offset;
        return d.offset + width <= h->dmSize;
    }
    *at = d.offset - kPublicSize + h->dmSize;
    // The subtraction cannot wrap, since offsets below kPublicSize returned above. Two limits
    // apply here: the field must end inside the private size the header declares, and also inside
    // the bytes really held.
    return d.offset - kPublicSize + width <= h->dmDriverExtra && *at + width <= dm.size();
}

// Expects an offset that locate() has accepted, as it does no bounds check of its own. The order
// of the tests matters: bits and text are recognised by kind first, and what remains is formatted
// mainly by its width.
std::string value_text(const ItemDefinition& d, const Bytes& dm, size_t at) {
    const uint32_t kind = ItemTypeKind(d.type);
    const size_t width = ItemTypeWidth(d.type);
    const BYTE* p = dm.data() + at;
    char buf[64];
    // The kind holds both the byte within the field and the bit within that byte. With bit 5 and a
    // byte of 0x20, the shift gives 1 and the text is "1".
    if (ItemKindIsBit(kind)) return (p[ItemKindBitByte(kind)] >> ItemKindBitInByte(kind)) & 1 ? "1" : "0";
    if (ItemKindIsWideText(kind)) {
        // One unit more than the field holds, all zero, so a text that fills the whole field is
        // still terminated. Rounding with width / 2 * 2 leaves out an odd last byte.
        std::vector<WCHAR> text(width / 2 + 1, 0);
        std::memcpy(text.data(), p, width / 2 * 2);
        return "\"" + narrow(text.data()) + "\"";
    }
    // A text field with bytes after its end is a block of bytes: shown in hex.
    bool block = false;
    if (ItemKindIsAnsiText(kind)) {
        const size_t end = strnlen(reinterpret_cast<const char*>(p), width);
        // A nonzero byte after the first zero means the field is not plain text: 41 00 00 is shown
        // as "A", but 41 00 42 counts as a block and goes on to the branches below.
        for (size_t i = end; i < width; ++i) block = block || p[i] != 0;
    }
    if (ItemKindIsAnsiText(kind) && !block) {
        std::string text(reinterpret_cast<const char*>(p), width);
        // The string first takes all width bytes, padding included, and is then cut at the first
        // zero. When the field has no zero at all, the string's own terminator stops strlen at
        // width.
        text.resize(std::strlen(text.c_str()));
        // Keeps control characters and non-ASCII bytes out of the listing. The replacement is made
        // byte by byte, so a character stored as two bytes shows as two question marks.
        for (char& c : text)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
        return "\"" + text + "\"";
    }
    if (kind == ITEM_KIND_I8 || kind == ITEM_KIND_U8 || width == 1) {
        // Only the I8 kind is sign-extended: a byte of 0xFF prints as -1 there and as 255 for
        // other one-byte kinds.
        std::snprintf(buf, sizeof buf, "%d", kind == ITEM_KIND_I8 ? static_cast<int>(static_cast<int8_t>(p[0])) : p[0]);
        return buf;
    }
    if (width == 2) {
        uint16_t v = 0;
        // Copied out rather than read through a cast pointer, because nothing here guarantees that
        // the field's offset is aligned for its width.
        std::memcpy(&v, p, 2);
        std::snprintf(buf, sizeof buf, "%d", kind == ITEM_KIND_I16 ? static_cast<int>(static_cast<int16_t>(v)) : v);
        return buf;
    }
    if (width == 4) {
        uint32_t v = 0;
        std::memcpy(&v, p, 4);
        std::snprintf(buf, sizeof buf, "%u (0x%X)", v, v);
        return buf;
    }
    std::string hex;
    // Long fields are cut after 32 bytes: a 40-byte field prints 64 hex digits followed by "...".
    for (size_t i = 0; i < width && i < 32; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", p[i]);
        hex += buf;
    }
    return hex + (width > 32 ? "..." : "");
}

}  // namespace

// Compares the two device modes by their printed text, field by field, and locates each field
// separately in both because their public sizes may differ. Pass null as before to print without
// marks. Fields that dm does not hold are left out of the listing.
void HostShowDevmode(const std::vector<BYTE>& dm, const std::vector<BYTE>* before) {
    const DEVMODEW* h = reinterpret_cast<const DEVMODEW*>(dm.data());
    std::printf("device mode: %u bytes (public %u, private %u), spec version 0x%X, driver version 0x%X\n",
                static_cast<unsigned>(h->dmSize + h->dmDriverExtra), h->dmSize, h->dmDriverExtra, h->dmSpecVersion,
                h->dmDriverVersion);
    std::printf("  %-5s %-36s %s\n", "at", "field", "value");
    for (const Field& f : device_mode_fields()) {
        size_t at = 0;
        if (!locate(*f.def, dm, &at)) continue;
        const std::string value = value_text(*f.def, dm, at);
        size_t was = 0;
        // The order of the conditions is needed: before must be non-null before it is read, and
        // was is usable only once locate() has succeeded. A field missing from before is therefore
        // not marked as changed.
        const bool changed = before != nullptr && locate(*f.def, *before, &was) && value_text(*f.def, *before, was) != value;
        std::printf("%s %-5zu %-36s %s\n", changed ? "*" : " ", at, f.name.c_str(), value.c_str());
    }
}

namespace {

// Writes NAME=VALUE into the device mode as a program would; false with a
// message for an unknown name or a value that does not fit.
bool set_field(Bytes* dm, const std::string& assignment) {
    // Splits at the first "=", so the value may contain more of them: "a=b=c" sets field a to
    // "b=c".
    const size_t eq = assignment.find('=');
    if (eq == std::string::npos) {
        std::fprintf(stderr, "qumahost: --set takes NAME=VALUE, not \"%s\"\n", assignment.c_str());
        return false;
    }
    const std::string name = assignment.substr(0, eq);
    const std::string value = assignment.substr(eq + 1);
    for (const Field& f : device_mode_fields()) {
        if (strcasecmp(f.name.c_str(), name.c_str()) != 0) continue;
        size_t at = 0;
        // Leaving the loop here, not the function, leads to the message below, so a known field
        // that lies beyond this device mode's sizes is reported like an unknown one.
        if (!locate(*f.def, *dm, &at)) break;
        const uint32_t kind = ItemTypeKind(f.def->type);
        const size_t width = ItemTypeWidth(f.def->type);
        BYTE* p = dm->data() + at;
        if (ItemKindIsText(kind)) {
            // Clears the whole field first. Otherwise a shorter new text would leave the tail of
            // the old one behind its terminator, and value_text() would take an ANSI field for a
            // block of bytes.
            std::memset(p, 0, width);
            for (size_t i = 0; i < value.size(); ++i) {
                // Stops while there is still room for the terminator that the memset left. A
                // 64-byte wide field takes 31 units and a 32-byte ANSI field takes 31 characters;
                // the rest of a longer value is dropped.
                if (ItemKindIsWideText(kind) ? 2 * i + 2 >= width : i + 1 >= width) break;
                if (ItemKindIsWideText(kind)) {
                    const WCHAR c = static_cast<unsigned char>(value[i]);
                    std::memcpy(p + 2 * i, &c, 2);
                } else {
                    p[i] = static_cast<BYTE>(value[i]);
                }
            }
        } else {
            char* end = nullptr;
            // Base 0 accepts decimal, 0x for hex and a leading 0 for octal, so "010" is 8. The
            // check below refuses an empty value and anything left over after the number.
            const long long v = std::strtoll(value.c_str(), &end, 0);
            if (end == value.c_str() || *end != 0) {
                std::fprintf(stderr, "qumahost: %s needs a number, not \"%s\"\n", name.c_str(), value.c_str());
                return false;
            }
            if (ItemKindIsBit(kind)) {
                // Changes one bit and keeps the rest, since other fields may share the byte. Any
                // nonzero value sets the bit.
                BYTE& b = p[ItemKindBitByte(kind)];
                const BYTE bit = static_cast<BYTE>(1u << ItemKindBitInByte(kind));
                b = v != 0 ? static_cast<BYTE>(b | bit) : static_cast<BYTE>(b & ~bit);
            } else {
                // Relies on little-endian order, where the low bytes of v come first: -1 in a
                // two-byte field writes FF FF. The minimum keeps the copy from reading past the
                // eight bytes of v when the field is wider.
                std::memcpy(p, &v, std::min<size_t>(width, sizeof v));
            }
        }
        // A driver goes by dmFields to see which public members a program has filled in, so a
        // value written without its bit could be ignored.
        for (const auto& fb : kFieldBits)
            if (strcasecmp(fb.name, name.c_str()) == 0) reinterpret_cast<DEVMODEW*>(dm->data())->dmFields |= fb.bit;
        return true;
    }
    std::fprintf(stderr, "qumahost: the device mode has no field \"%s\"\n", name.c_str());
    return false;
}

// The driver's DrvConvertDevMode, as the spooler calls it: the printer's
// interface library loaded by the driver's configuration file.
bool convert_351(HANDLE printer, Bytes* dm) {
    DWORD needed = 0;
    // This call is expected to fail, as it passes no buffer; it serves only to fill in needed.
    GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
    Bytes record(needed);
    if (needed == 0 || !GetPrinterDriverW(printer, nullptr, 3, record.data(), needed, &needed)) return false;
    // The strings of a DRIVER_INFO_3W live in the same buffer as the structure, so record must
    // stay alive until LoadLibraryW has read pConfigFile.
    const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(record.data());
    HMODULE library = LoadLibraryW(info->pConfigFile);
    if (library == nullptr) return false;
    auto convert = reinterpret_cast<BOOL (*)(LPWSTR, PDEVMODEW, PDEVMODEW, PLONG, DWORD)>(
        reinterpret_cast<void*>(GetProcAddress(library, "DrvConvertDevMode")));
    bool ok = false;
    if (convert != nullptr) {
        LONG cb = 0;
        // With no output buffer the call only reports the size in cb, so its return value is
        // ignored. A cb that stays at zero or below makes out empty, and the conversion then
        // counts as failed.
        convert(const_cast<LPWSTR>(kSamplePrinterName), reinterpret_cast<DEVMODEW*>(dm->data()), nullptr, &cb,
                CDM_CONVERT351);
        Bytes out(static_cast<size_t>(cb > 0 ? cb : 0), 0);
        if (!out.empty() && convert(const_cast<LPWSTR>(kSamplePrinterName), reinterpret_cast<DEVMODEW*>(dm->data()),
                                    reinterpret_cast<DEVMODEW*>(out.data()), &cb, CDM_CONVERT351)) {
            // The second call may report fewer bytes than the first asked for. *dm is replaced
            // only after success, so a failed conversion leaves the caller's device mode as it
            // was.
            out.resize(static_cast<size_t>(cb));
            *dm = out;
            ok = true;
        }
    }
    FreeLibrary(library);
    return ok;
}

// The root has to be opened before the printer is looked up. Returns null on failure; otherwise
// the caller owns the handle and must close it with ClosePrinter.
HANDLE open_sample(const char* root) {
    if (!HostOpenRoot(root)) return nullptr;
    HANDLE printer = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(kSamplePrinterName), &printer, nullptr)) {
        std::fprintf(stderr, "qumahost: printer \"%s\" is not installed (error %u)\n",
                     SampleNarrow(kSamplePrinterName).c_str(), GetLastError());
        return nullptr;
    }
    return printer;
}

// ---------------------------------------------------------------- capabilities

struct CapabilityName {
    WORD index;
    const char* name;
};
// HostCaps walks this table from top to bottom, so the order here is the order of its output.
const CapabilityName kCapabilities[] = {
    {DC_FIELDS, "DC_FIELDS"},           {DC_PAPERS, "DC_PAPERS"},
    {DC_PAPERSIZE, "DC_PAPERSIZE"},     {DC_MINEXTENT, "DC_MINEXTENT"},
    {DC_MAXEXTENT, "DC_MAXEXTENT"},     {DC_BINS, "DC_BINS"},
    {DC_DUPLEX, "DC_DUPLEX"},           {DC_SIZE, "DC_SIZE"},
    {DC_EXTRA, "DC_EXTRA"},             {DC_VERSION, "DC_VERSION"},
    {DC_DRIVER, "DC_DRIVER"},           {DC_BINNAMES, "DC_BINNAMES"},
    {DC_ENUMRESOLUTIONS, "DC_ENUMRESOLUTIONS"}, {DC_FILEDEPENDENCIES, "DC_FILEDEPENDENCIES"},
    {DC_TRUETYPE, "DC_TRUETYPE"},       {DC_PAPERNAMES, "DC_PAPERNAMES"},
    {DC_ORIENTATION, "DC_ORIENTATION"}, {DC_COPIES, "DC_COPIES"},
    {DC_BINADJUST, "DC_BINADJUST"},     {DC_EMF_COMPLIANT, "DC_EMF_COMPLIANT"},
    {DC_DATATYPE_PRODUCED, "DC_DATATYPE_PRODUCED"}, {DC_COLLATE, "DC_COLLATE"},
    {DC_MANUFACTURER, "DC_MANUFACTURER"}, {DC_MODEL, "DC_MODEL"},
    {DC_PERSONALITY, "DC_PERSONALITY"}, {DC_PRINTRATE, "DC_PRINTRATE"},
    {DC_PRINTRATEUNIT, "DC_PRINTRATEUNIT"}, {DC_PRINTERMEM, "DC_PRINTERMEM"},
    {DC_MEDIAREADY, "DC_MEDIAREADY"},   {DC_STAPLE, "DC_STAPLE"},
    {DC_PRINTRATEPPM, "DC_PRINTRATEPPM"}, {DC_COLORDEVICE, "DC_COLORDEVICE"},
    {DC_NUP, "DC_NUP"},
};

// The meaning of the result depends on the index: a count of entries for list capabilities, the
// value itself for others. With a null out, a list capability only returns its count, which is how
// callers learn the buffer size. The null device mode asks for the printer's defaults.
int ask(WORD index, void* out) { return DeviceCapabilitiesW(kSamplePrinterName, nullptr, index, static_cast<LPWSTR>(out), nullptr); }

// The names of n slots of cch characters.
std::vector<std::string> names(WORD index, int n, size_t cch) {
    std::vector<WCHAR> slots(static_cast<size_t>(n) * cch + 1, 0);
    std::vector<std::string> out;
    // A count other than n gives an empty list, not a partial one. Callers that print names beside
    // codes check the list's size and leave the name blank.
    if (ask(index, slots.data()) != n) return out;
    for (int i = 0; i < n; ++i) out.push_back(narrow(slots.data() + i * cch, cch));
    return out;
}

void show_capability(WORD index, const char* name) {
    const int n = ask(index, nullptr);
    std::printf("%-21s (%2u): %d\n", name, index, n);
    // A negative result means the capability is unsupported or the call failed, and zero means
    // there is nothing to list. Returning here also keeps the casts of n to size_t below from
    // turning a negative into a huge buffer size.
    if (n <= 0) return;
    switch (index) {
        case DC_PAPERS: {
            std::vector<WORD> codes(static_cast<size_t>(n));
            std::vector<POINT> sizes(static_cast<size_t>(n));
            // Codes, sizes and names are parallel arrays read with one index, so both counts must
            // equal n before any row is printed. Sizes come in tenths of a millimetre: 2100 by
            // 2970 prints as 210.0 x 297.0 mm.
            if (ask(DC_PAPERS, codes.data()) != n || ask(DC_PAPERSIZE, sizes.data()) != n) return;
            const std::vector<std::string> paperNames = names(DC_PAPERNAMES, n, 64);
            for (int i = 0; i < n; ++i)
                std::printf("      %5u  %-20s %6.1f x %6.1f mm\n", codes[i],
                            i < static_cast<int>(paperNames.size()) ? paperNames[i].c_str() : "",
                            sizes[i].x / 10.0, sizes[i].y / 10.0);
            return;
        }
        case DC_BINS: {
            std::vector<WORD> codes(static_cast<size_t>(n));
            if (ask(DC_BINS, codes.data()) != n) return;
            const std::vector<std::string> binNames = names(DC_BINNAMES, n, 24);
            for (int i = 0; i < n; ++i)
                std::printf("      %5u  %s\n", codes[i], i < static_cast<int>(binNames.size()) ? binNames[i].c_str() : "");
            return;
        }
        case DC_ENUMRESOLUTIONS: {
            // Each resolution is a pair of LONGs, horizontal then vertical, while n counts pairs;
            // hence twice n elements.
            std::vector<LONG> dpi(static_cast<size_t>(n) * 2);
            if (ask(index, dpi.data()) != n) return;
            for (int i = 0; i < n; ++i) std::printf("      %d x %d dpi\n", dpi[2 * i], dpi[2 * i + 1]);
            return;
        }
        case DC_MINEXTENT:
        case DC_MAXEXTENT:
            // The extent is packed into the return value, width in the low word and length in the
            // high word, in tenths of a millimetre. 0x0B9A0834 splits into 2100 and 2970 and
            // prints as 210.0 x 297.0 mm.
            std::printf("      %.1f x %.1f mm\n", (n & 0xFFFF) / 10.0, ((static_cast<unsigned>(n) >> 16) & 0xFFFF) / 10.0);
            return;
        case DC_FIELDS:
            std::printf("      0x%08X\n", static_cast<unsigned>(n));
            return;
        case DC_PERSONALITY:
            for (const std::string& s : names(index, 1, 32)) std::printf("      %s\n", s.c_str());
            return;
        case DC_PAPERNAMES:
        case DC_BINNAMES:
        case DC_MEDIAREADY:
            // The slot width is fixed by the API for each index: 24 characters for bin names, 64
            // for paper and ready-media names. A wrong width would split the names in the wrong
            // places.
            for (const std::string& s : names(index, n, index == DC_BINNAMES ? 24 : 64))
                std::printf("      %s\n", s.c_str());
            return;
        case DC_NUP: {
            std::vector<DWORD> pages(static_cast<size_t>(n));
            if (ask(index, pages.data()) != n) return;
            std::string list;
            for (DWORD p : pages) list += (list.empty() ? "" : ", ") + std::to_string(p);
            std::printf("      pages per sheet: %s\n", list.c_str());
            return;
        }
        default:
            return;
    }
}

// A program's merge: `from` with the named fields written (with onlyMarked,
// only their bits in dmFields), handed to DocumentPropertiesW(DM_IN_BUFFER
// | DM_OUT_BUFFER), whose result goes into *dm. false, said, when a field
// cannot be written or the driver refuses.
bool merge_fields(HANDLE printer, const Bytes& from, bool onlyMarked, const std::vector<std::string>& fields,
                  Bytes* dm) {
    // Works on a copy, so the caller keeps from unchanged as the baseline for marking differences.
    // *dm must already be large enough for the driver's output, since it is handed over without
    // being resized here.
    Bytes in = from;
    // Has to come before the fields are written, because set_field() adds their bits one by one.
    // Setting dmCopies and dmDuplex then leaves just those two bits.
    if (onlyMarked) reinterpret_cast<DEVMODEW*>(in.data())->dmFields = 0;
    for (const std::string& f : fields)
        if (!set_field(&in, f)) return false;
    LPWSTR name = const_cast<LPWSTR>(kSamplePrinterName);
    if (DocumentPropertiesW(nullptr, printer, name, reinterpret_cast<DEVMODEW*>(dm->data()),
                            reinterpret_cast<DEVMODEW*>(in.data()), DM_IN_BUFFER | DM_OUT_BUFFER) != IDOK) {
        std::fprintf(stderr, "qumahost: the driver did not merge the settings (error %u)\n", GetLastError());
        return false;
    }
    return true;
}

}  // namespace

// Runs in a fixed order whatever the order of the options: read the printer's device mode, merge
// --set, merge --again, convert, print, write the file. Returns 2 for bad arguments, 1 for a
// failure later on and 0 on success.
int HostDevmode(int argc, char** argv) {
    if (argc < 3) return 2;
    const char* outFile = nullptr;
    bool convert = false;
    std::vector<std::string> sets;
    std::vector<std::string> again;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--out") {
            if (i + 1 >= argc || argv[i + 1][0] == 0) {
                std::fprintf(stderr, "qumahost: devmode: --out needs a file\n");
                return 2;
            }
            outFile = argv[++i];
        } else if (a == "--convert") {
            convert = true;
        } else if (a == "--set" || a == "--again") {
            std::vector<std::string>& list = a == "--set" ? sets : again;
            const size_t before = list.size();
            // Takes every argument up to the next one that starts with "--" and leaves i on the
            // last one taken, so the outer loop moves on correctly. Repeated options add to the
            // same list.
            for (; i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0; ++i) list.push_back(argv[i + 1]);
            // Compares with the earlier size rather than testing for empty, so a second --set
            // without values is refused even when the first one had some.
            if (list.size() == before) {
                std::fprintf(stderr, "qumahost: devmode: %s needs NAME=VALUE\n", a.c_str());
                return 2;
            }
        } else {
            std::fprintf(stderr, "qumahost: devmode: unexpected argument \"%s\"\n", a.c_str());
            return 2;
        }
    }
    HANDLE printer = open_sample(argv[2]);
    if (printer == nullptr) return 1;
    LPWSTR name = const_cast<LPWSTR>(kSamplePrinterName);
    int rc = 1;
    // With a mode of 0 the function returns the number of bytes a full device mode needs, private
    // part included.
    const LONG size = DocumentPropertiesW(nullptr, printer, name, nullptr, nullptr, 0);
    Bytes printerDm(static_cast<size_t>(size > 0 ? size : 0), 0);
    // Initialised variables at function level must be declared before the first goto, as C++ does
    // not allow a jump past them into their scope.
    Bytes dm;
    if (size <= 0 || DocumentPropertiesW(nullptr, printer, name, reinterpret_cast<DEVMODEW*>(printerDm.data()),
                                         nullptr, DM_OUT_BUFFER) != IDOK) {
        std::fprintf(stderr, "qumahost: DocumentPropertiesW gave no device mode (error %u)\n", GetLastError());
        goto done;
    }
    std::printf("DocumentPropertiesW(\"%s\", DM_OUT_BUFFER): the printer's device mode\n", SampleNarrow(name).c_str());
    // Does two jobs: it gives dm the full size merge_fields() needs for its output, and it is the
    // device mode shown when no option changes anything.
    dm = printerDm;
    if (!sets.empty()) {
        if (!merge_fields(printer, printerDm, false, sets, &dm)) goto done;
        std::printf("DocumentPropertiesW(DM_IN_BUFFER | DM_OUT_BUFFER) merged");
        for (const std::string& s : sets) std::printf(" %s", s.c_str());
        std::printf("; * marks the fields the driver's result changed\n");
    }
    if (!again.empty()) {
        // A program's second call at once, in this process: the first
        // result with the named fields written and only their bits marked.
        printerDm = dm;
        if (!merge_fields(printer, printerDm, true, again, &dm)) goto done;
        std::printf("DocumentPropertiesW(DM_IN_BUFFER | DM_OUT_BUFFER) merged its result again, marking only");
        for (const std::string& s : again) std::printf(" %s", s.c_str());
        std::printf("; * marks the fields this second result changed\n");
    }
    if (convert) {
        if (!convert_351(printer, &dm)) {
            std::fprintf(stderr, "qumahost: DrvConvertDevMode(CDM_CONVERT351) failed (error %u)\n", GetLastError());
            goto done;
        }
        std::printf("DrvConvertDevMode(CDM_CONVERT351): the NT 3.51 layout\n");
    }
    // The condition groups as (no merge, or convert) ? null : baseline. After a conversion the
    // layout differs from the baseline's, so no comparison is made even if settings were merged.
    HostShowDevmode(dm, (sets.empty() && again.empty()) || convert ? nullptr : &printerDm);
    if (outFile != nullptr) {
        std::ofstream out(outFile, std::ios::binary);
        out.write(reinterpret_cast<const char*>(dm.data()), static_cast<std::streamsize>(dm.size()));
        // Tested after the write, this catches a file that could not be opened as well as a failed
        // write. The file is opened only at this point, so an earlier failure leaves an existing
        // one untouched.
        if (!out) {
            std::fprintf(stderr, "qumahost: cannot write %s\n", outFile);
            goto done;
        }
        std::printf("written to %s (%zu bytes)\n", outFile, dm.size());
    }
    rc = 0;
// Every path after the printer is opened ends here, so the handle is closed once. rc stays 1
// unless the line above was reached.
done:
    ClosePrinter(printer);
    return rc;
}

int HostCaps(int argc, char** argv) {
    if (argc != 3 && argc != 4) return 2;
    // Zero stands for all capabilities, which is why an INDEX below 1 is refused.
    int only = 0;
    if (argc == 4) {
        char* end = nullptr;
        only = static_cast<int>(std::strtol(argv[3], &end, 0));
        if (end == argv[3] || *end != 0 || only < 1) {
            std::fprintf(stderr, "qumahost: caps: INDEX is a number of 1 or more, not \"%s\"\n", argv[3]);
            return 2;
        }
    }
    HANDLE printer = open_sample(argv[2]);
    if (printer == nullptr) return 1;
    // The handle is not needed further, because DeviceCapabilitiesW takes the printer by name;
    // opening it first gives a clear message when the printer is not installed.
    ClosePrinter(printer);
    std::printf("DeviceCapabilitiesW(\"%s\"), as an application asks:\n", SampleNarrow(kSamplePrinterName).c_str());
    bool shown = false;
    for (const CapabilityName& c : kCapabilities) {
        if (only != 0 && c.index != only) continue;
        show_capability(c.index, c.name);
        shown = true;
    }
    // Reached for an index the table does not list: the raw return value is printed without any
    // decoding.
    if (!shown) std::printf("index %d: %d\n", only, ask(static_cast<WORD>(only), nullptr));
    return 0;
}
