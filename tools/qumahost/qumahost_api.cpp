// qumahost api: the two application interfaces as a program sees them.
//
// The library is loaded from the printer's driver directory with
// LoadLibraryW and every export is taken with GetProcAddress, so the answers
// are those a caller of the installed driver gets. Verbs (run in order, on
// one session and one PJL handle of "QUMA Sample"):
//   level                 QUMADrvCheckAPIVer and the level a session starts with
//   caps [ID]             the status support bitmap (id 0), or one capability: its
//                         answer, then its entries (asked for the count first)
//   allcaps               the all-capabilities record: its non-zero fields, then freed
//   get ID [NAME=VALUE...]  a status query: its answer, the last error and the
//                         record's named fields within the size answered
//                         (version=N asks for that version)
//   set ID NAME=VALUE...  a status set: its answer, the change bitmap and the last error
//       Every field of the status's record layout (exclude/api_records.h) by
//       name, in the kStatusFields table below; version=N at 0 (default 1);
//       a plain 32-byte record also takes value (4) and switch (28). A name
//       the record lacks, a number outside its field's range or a text longer
//       than its field is refused (exit 2) before any call.
//   devmode FLAGS [--out FILE]  QUMADrvGetDevmode: its answer, the last error,
//                         the device mode's main fields and then every field
//                         as `qumahost devmode` lists them; --out writes it
//                         whole, as `qumahost print --devmode` takes it (exit 1,
//                         nothing written, when no device mode was handed out)
//   devmode-ex FLAGS [none | NAME=VALUE...] [--out FILE]  QUMADrvGetDevmodeEx; with
//                         flags 8 the device mode handed in is the current
//                         settings with the named fields changed (copies,
//                         orientation, paper-size, or paper-length and
//                         paper-width: a user paper), or none
//   quality save|restore  QUMADrvSaveQualityData / QUMADrvRestoreQualityData
//   pjl-base FILE         the lines of FILE as the command base (line ends sent as CR LF)
//   pjl-update LINE       one update line (CR LF added)
//   pjl-change            the pending change text (read once)
//   pjl-show              the agreed base
//   pjl-values NAME [filtered]  the values of a variable
//   pjl-option NAME       the values the installed options offer
//   pjl-value NAME        the present value of an installed option
//   pjl-wm KIND           the PJL lines of the stored stamps (0 text, 1 image)
//   pjl-ini               the settings INI path
//   pjl-devmode           the driver's device mode in the 8-bit layout: its main fields

#include "qumahost_api.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "api_records.h"
#include "plat_test.h"
#include "qumaexc.h"
#include "qumahost_devmode.h"
#include "qumahost_root.h"
#include "sample_install.h"
#include "windows.h"

namespace {

const char kPrinter[] = "QUMA Sample";
const WCHAR kLibrary[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\qumaexc.dll";

// The exports used here, taken by name.
struct Api {
    decltype(&QUMADrvCheckAPIVer) checkApiVer;
    decltype(&QUMADrvInit) init;
    decltype(&QUMADrvEnable) enable;
    decltype(&QUMADrvDisable) disable;
    decltype(&QUMADrvGetCaps) getCaps;
    decltype(&QUMADrvSetStatus) setStatus;
    decltype(&QUMADrvGetStatus) getStatus;
    decltype(&QUMADrvGetDevmode) getDevmode;
    decltype(&QUMADrvGetDevmodeEx) getDevmodeEx;
    decltype(&QUMADrvSaveQualityData) saveQuality;
    decltype(&QUMADrvRestoreQualityData) restoreQuality;
    decltype(&QUMADrvGetLastError) lastError;
    decltype(&ExcGetExclusive) getExclusive;
    decltype(&ExcFreeExclusive) freeExclusive;
    decltype(&ExcSetCommandBase) setBase;
    decltype(&ExcUpdateCommand) update;
    decltype(&ExcGetCommandChange) getChange;
    decltype(&ExcGetCommandBase) getBase;
    decltype(&ExcGetCommandValue) getValues;
    decltype(&ExcGetPrinterOption) getOption;
    decltype(&ExcGetPrinterValue) getValue;
    decltype(&ExcGetWaterMarkList) getWatermarks;
    decltype(&ExcGetIniFileName) getIniName;
    decltype(&ExcGetDriverDevmode) getDriverDevmode;
};

template <class F>
bool take(HMODULE m, const char* name, F* out) {
    *out = reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(m, name)));
    if (*out == nullptr) std::fprintf(stderr, "qumahost: qumaexc lacks %s\n", name);
    return *out != nullptr;
}

bool load(HMODULE m, Api* a) {
    return take(m, "QUMADrvCheckAPIVer", &a->checkApiVer) && take(m, "QUMADrvInit", &a->init) &&
           take(m, "QUMADrvEnable", &a->enable) && take(m, "QUMADrvDisable", &a->disable) &&
           take(m, "QUMADrvGetCaps", &a->getCaps) && take(m, "QUMADrvSetStatus", &a->setStatus) &&
           take(m, "QUMADrvGetStatus", &a->getStatus) && take(m, "QUMADrvGetDevmode", &a->getDevmode) &&
           take(m, "QUMADrvGetDevmodeEx", &a->getDevmodeEx) && take(m, "QUMADrvSaveQualityData", &a->saveQuality) &&
           take(m, "QUMADrvRestoreQualityData", &a->restoreQuality) &&
           take(m, "QUMADrvGetLastError", &a->lastError) && take(m, "ExcGetExclusive", &a->getExclusive) &&
           take(m, "ExcFreeExclusive", &a->freeExclusive) && take(m, "ExcSetCommandBase", &a->setBase) &&
           take(m, "ExcUpdateCommand", &a->update) && take(m, "ExcGetCommandChange", &a->getChange) &&
           take(m, "ExcGetCommandBase", &a->getBase) && take(m, "ExcGetCommandValue", &a->getValues) &&
           take(m, "ExcGetPrinterOption", &a->getOption) && take(m, "ExcGetPrinterValue", &a->getValue) &&
           take(m, "ExcGetWaterMarkList", &a->getWatermarks) && take(m, "ExcGetIniFileName", &a->getIniName) &&
           take(m, "ExcGetDriverDevmode", &a->getDriverDevmode);
}

// PJL text made readable: CR LF as a line end, other control bytes as <XX>, NUL as " | ".
std::string shown(const char* text, int32_t length) {
    std::string out;
    for (int32_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\r' && i + 1 < length && text[i + 1] == '\n') {
            out += "\n    ";
            ++i;
        } else if (c == 0) {
            if (i + 1 < length) out += "<NUL>";
        } else if (c < 32 || c >= 127) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02X>", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string with_crlf(std::string line) {
    if (line.size() < 2 || line.compare(line.size() - 2, 2, "\r\n") != 0) line += "\r\n";
    return line;
}

// A getter of the buffer protocol: size first, then the answer.
template <class Call>
int fetch(const char* what, Call call) {
    int32_t needed = 0;
    int rc = call(0, nullptr, &needed);
    if (rc == 1) {
        std::vector<char> buf(static_cast<size_t>(needed));
        rc = call(needed, buf.data(), &needed);
        std::printf("%s: %d, %d bytes\n    %s\n", what, rc, needed, shown(buf.data(), needed).c_str());
    } else {
        std::printf("%s: %d, needed %d (nothing to show)\n", what, rc, needed);
    }
    return rc < 0 ? 1 : 0;
}

// How a caller reads a capability's buffer: name lists and their slot size,
// pairs, the size pairs of capability 12; every other count is a u32 list.
struct CapsShape {
    char kind;            // 'N' names, 'h' pair of i16, 'w' pair of i32, 'p' size pairs, 'L' list or value
    uint32_t entryBytes;
};
CapsShape caps_shape(int id) {
    switch (id) {
    case 3: return {'N', 24};
    case 127: return {'N', 260};
    case 5: case 7: case 11: case 16: case 33: case 86: case 267: case 269: case 272: case 279: case 282: return {'N', 64};
    case 13: case 14: case 20: case 21: return {'h', 4};
    case 124: case 125: return {'w', 8};
    case 12: return {'p', 8};
    default: return {'L', 4};
    }
}

constexpr uint8_t kUntouched = 0xEE;

// The entries of an answer, up to the first the command left untouched.
void print_caps(const CapsShape& shape, int answer, const uint8_t* buf, size_t size) {
    if (size == 0 || buf[0] == kUntouched) return;
    std::printf("   ");
    if (shape.kind == 'h') {
        int16_t v[2];
        std::memcpy(v, buf, sizeof v);
        std::printf(" {%d, %d}\n", v[0], v[1]);
        return;
    }
    if (shape.kind == 'w') {
        int32_t v[2];
        std::memcpy(v, buf, sizeof v);
        std::printf(" {%d, %d}\n", v[0], v[1]);
        return;
    }
    for (size_t i = 0; i < static_cast<size_t>(answer) && (i + 1) * shape.entryBytes <= size; ++i) {
        const uint8_t* e = buf + i * shape.entryBytes;
        if (e[0] == kUntouched) break;
        if (shape.kind == 'N') {
            std::printf(" \"%.*s\"", static_cast<int>(strnlen(reinterpret_cast<const char*>(e), shape.entryBytes)),
                        reinterpret_cast<const char*>(e));
        } else if (shape.kind == 'p') {
            int32_t v[2];
            std::memcpy(v, e, sizeof v);
            std::printf(" %dx%d", v[0], v[1]);
        } else {
            uint32_t v;
            std::memcpy(&v, e, sizeof v);
            std::printf(" %u", v);
        }
    }
    std::printf("\n");
}

// ---------------------------------------------------------------- status records: fields by name

// One named field of a status record: a u32 (shown in decimal, or in hex for
// a flag word), an i16, an 8-bit text of its field size, or a secret text
// (a password or key, shown as one '*' a character).
enum class Kind { U32, Flags, I16, Text, Secret };
struct NamedField {
    const char* name;
    Kind kind;
    ApiRecField field;
};
// The statuses (0-terminated ids) whose records share the named fields. A
// plain record (32 bytes, no layout of its own) also takes value (4) and
// switch (28); every record takes version (0).
struct StatusFields {
    uint32_t ids[8];
    bool plain;
    std::vector<NamedField> fields;
};
const NamedField kVersionField = {"version", Kind::U32, REC_VERSION};
const NamedField kPlainFields[] = {{"value", Kind::U32, REC_VALUE}, {"switch", Kind::U32, REC_SWITCH}};

// The record layouts of exclude/api_records.h by name, for setting and for
// reading back (a getter's fields among them).
const StatusFields kStatusFields[] = {
    {{1, 56}, false, {{"path", Kind::Text, SET_FILE_PATH}, {"preset-name", Kind::Text, SET_PRESET_NAME},
                      {"preset-comment", Kind::Text, SET_PRESET_COMMENT}, {"preset", Kind::U32, SET_PRESET_NUMBER}}},
    {{7, 8}, true, {{"paper", Kind::U32, REC_VALUE}, {"width", Kind::U32, REC_WORD8}, {"length", Kind::U32, REC_WORD12},
                    {"orientation", Kind::U32, REC_WORD16}}},
    {{10}, false, {{"type", Kind::U32, JOB_TYPE}, {"flags", Kind::Flags, JOB_FLAGS},
                   {"user-id", Kind::Text, JOB_USER_ID}, {"password4", Kind::Secret, JOB_PASSWORD4},
                   {"stored4", Kind::Secret, JOB_STORED4}, {"owner", Kind::Text, JOB_OWNER},
                   {"document", Kind::Text, JOB_DOCUMENT}, {"merge-file", Kind::Text, JOB_MERGE_FILE},
                   {"overlay", Kind::Text, JOB_OVERLAY_PATH}, {"password8", Kind::Secret, JOB_PASSWORD8},
                   {"stored8", Kind::Secret, JOB_STORED8}, {"document-type8", Kind::Text, JOB_DOC_TYPE8},
                   {"document-type9", Kind::Text, JOB_DOC_TYPE9}, {"stored-type9", Kind::Secret, JOB_STORED_TYPE9},
                   {"document-type10", Kind::Text, JOB_DOC_TYPE10},
                   {"stored-type10", Kind::Secret, JOB_STORED_TYPE10}, {"shared-data", Kind::U32, JOB_SHARED_DATA}}},
    {{11}, true, {{"type", Kind::U32, REC_VALUE}, {"h", Kind::U32, REC_WORD8}, {"v", Kind::U32, REC_WORD12},
                  {"centering", Kind::U32, REC_WORD16}}},
    {{12, 13}, true, {{"type", Kind::U32, REC_VALUE}, {"tray", Kind::U32, REC_WORD8}}},
    {{14}, true, {{"type", Kind::U32, REC_VALUE}, {"line", Kind::U32, REC_WORD8}}},
    {{15}, true, {{"type", Kind::U32, REC_VALUE}, {"odd", Kind::U32, REC_WORD8}, {"even", Kind::U32, REC_WORD12}}},
    {{16}, false, {{"kind", Kind::U32, WM_KIND}, {"position", Kind::U32, WM_POSITION}, {"opaque", Kind::U32, WM_OPAQUE},
                   {"pages", Kind::U32, WM_PAGES}, {"font-style", Kind::U32, WM_FONT_STYLE},
                   {"effect", Kind::U32, WM_EFFECT}, {"colour", Kind::U32, WM_COLOUR},
                   {"density", Kind::U32, WM_DENSITY}, {"size", Kind::U32, WM_FONT_SIZE}, {"angle", Kind::U32, WM_ANGLE},
                   {"text", Kind::Text, WM_TEXT}, {"font", Kind::Text, WM_FONT_NAME},
                   {"image", Kind::Text, WM_IMAGE_PATH}, {"line-pitch", Kind::U32, WM_LINE_PITCH},
                   {"text-pattern", Kind::U32, WM_TEXT_PATTERN}, {"tile-pattern", Kind::U32, WM_TILE_PATTERN},
                   {"tile-colour", Kind::U32, WM_TILE_COLOUR}, {"tile-density", Kind::U32, WM_TILE_DENSITY},
                   {"tile-mask", Kind::U32, WM_TILE_MASK}, {"flags", Kind::Flags, WM_FLAGS},
                   {"secret-pattern", Kind::U32, WM_SECRET_PATTERN}, {"printer-stamp", Kind::U32, WM_PRINTER_STAMP},
                   {"order", Kind::U32, WM_FUNC_ORDER}}},
    {{17}, true, {{"stamp", Kind::U32, REC_VALUE}}},
    {{18}, true, {{"dir", Kind::U32, REC_VALUE}, {"x", Kind::U32, REC_WORD8}, {"y", Kind::U32, REC_WORD12}}},
    {{19}, true, {{"type", Kind::U32, REC_VALUE}, {"separation", Kind::U32, REC_WORD8}, {"cycle", Kind::U32, REC_WORD12}}},
    {{26}, false, {{"flags", Kind::Flags, USER_FLAGS}, {"user-id", Kind::Text, USER_ID}}},
    {{28}, true, {{"rotation", Kind::U32, REC_VALUE}, {"mode", Kind::U32, REC_WORD8},
                  {"nup-layout", Kind::U32, REC_WORD12}, {"book-layout", Kind::U32, REC_WORD16}}},
    {{34}, true, {{"resolution", Kind::U32, REC_VALUE}}},
    {{35}, true, {{"cyan", Kind::U32, REC_VALUE}, {"magenta", Kind::U32, REC_WORD8}, {"yellow", Kind::U32, REC_WORD12},
                  {"black", Kind::U32, REC_WORD16}}},
    {{39, 40, 41, 42, 46, 267, 269}, true,
     {{"colour", Kind::I16, REC_COLOUR_VALUE}, {"text", Kind::I16, REC_COLOUR_TEXT}, {"line", Kind::I16, REC_COLOUR_LINE},
      {"image", Kind::I16, REC_COLOUR_IMAGE}}},
    // The nine variants reach offset 30: no switch at 28.
    {{43}, false, {{"red", Kind::I16, REC_BALANCE_RED}, {"green", Kind::I16, REC_BALANCE_GREEN},
                   {"blue", Kind::I16, REC_BALANCE_BLUE}, {"text-red", Kind::I16, {14, 2}},
                   {"text-green", Kind::I16, {16, 2}}, {"text-blue", Kind::I16, {18, 2}},
                   {"line-red", Kind::I16, {20, 2}}, {"line-green", Kind::I16, {22, 2}},
                   {"line-blue", Kind::I16, {24, 2}}, {"image-red", Kind::I16, {26, 2}},
                   {"image-green", Kind::I16, {28, 2}}, {"image-blue", Kind::I16, {30, 2}}}},
    {{47}, false, {{"flags", Kind::Flags, HF_FLAGS}, {"font", Kind::Text, HF_FONT_NAME}, {"size", Kind::U32, HF_FONT_SIZE},
                   {"date-pos", Kind::U32, HF_DATE_POSITION}, {"date-form", Kind::U32, HF_DATE_FORM},
                   {"page-pos", Kind::U32, HF_PAGE_POSITION}, {"page-form", Kind::U32, HF_PAGE_FORM},
                   {"string-pos", Kind::U32, HF_STRING_POSITION}, {"string-form", Kind::U32, HF_STRING_FORM},
                   {"string", Kind::Text, HF_STRING}, {"order", Kind::U32, HF_ORDER}}},
    {{50}, false, {{"sub", Kind::U32, PD_SUBCOMMAND}, {"version-text", Kind::Text, PD_VERSION_TEXT},
                   {"value", Kind::U32, PD_VALUE}, {"buffer", Kind::U32, PD_BUFFER_REF}, {"text", Kind::Text, PD_TEXT}}},
    {{54}, false, {{"mode", Kind::U32, AUTH_MODE}}},
    {{55}, false, {{"mode", Kind::U32, CP_MODE}, {"colour", Kind::U32, CP_COLOUR}, {"density", Kind::U32, CP_DENSITY},
                   {"mask", Kind::U32, CP_TILE_MASK}, {"switch-pattern", Kind::U32, CP_SWITCH_PATTERN},
                   {"text", Kind::Text, CP_TEXT}, {"font", Kind::Text, CP_FONT_NAME}, {"size", Kind::U32, CP_FONT_SIZE},
                   {"style", Kind::U32, CP_FONT_STYLE}, {"angle", Kind::U32, CP_ANGLE},
                   {"position", Kind::U32, CP_POSITION}, {"line-pitch", Kind::U32, CP_LINE_PITCH},
                   {"reverse", Kind::U32, CP_REVERSE}, {"outline", Kind::U32, CP_OUTLINE}}},
    {{58}, true, {{"on", Kind::U32, REC_VALUE}, {"orientation", Kind::U32, REC_WORD8}}},
    {{59}, false, {{"mode", Kind::U32, AUTH_MODE}, {"user-name", Kind::Text, AUTH_USER_NAME},
                   {"password", Kind::Secret, AUTH_PASSWORD}}},
    {{60}, false, {{"mode", Kind::U32, KEY_MODE}, {"key", Kind::Secret, KEY_TEXT}}},
    {{62}, true, {{"mode", Kind::U32, REC_VALUE}}},
    {{63}, false, {{"tray", Kind::U32, REC_VALUE}, {"paper", Kind::U32, REC_WORD8}, {"orientation", Kind::U32, REC_WORD12},
                   {"media", Kind::U32, REC_WORD16}, {"lock", Kind::U32, {20, 4}},
                   {"portrait-length-max", Kind::U32, {24, 4}}, {"portrait-length-min", Kind::U32, {28, 4}},
                   {"portrait-width-max", Kind::U32, {32, 4}}, {"portrait-width-min", Kind::U32, {36, 4}},
                   {"landscape-length-max", Kind::U32, {40, 4}}, {"landscape-length-min", Kind::U32, {44, 4}},
                   {"landscape-width-max", Kind::U32, {48, 4}}, {"landscape-width-min", Kind::U32, {52, 4}}}},
    {{64, 65}, true, {{"mode", Kind::U32, REC_VALUE}, {"tray", Kind::U32, REC_WORD8}, {"outside", Kind::U32, REC_WORD12}}},
    {{67}, false, {{"function", Kind::U32, CH_FUNCTION}, {"operation", Kind::U32, CH_OPERATION},
                   {"count", Kind::U32, REC_WORD12}, {"number", Kind::U32, CH_NUMBER},
                   {"first", Kind::U32, CH_FIRST_PAGE}, {"kind", Kind::U32, CH_KIND}, {"tray", Kind::U32, CH_TRAY},
                   {"print", Kind::U32, CH_PRINT}, {"last", Kind::U32, CH_LAST_PAGE}}},
    {{68}, true, {{"position", Kind::U32, REC_VALUE}}},
    {{70}, true, {{"crops", Kind::U32, REC_VALUE}, {"first", Kind::U32, REC_WORD8}}},
    {{71}, true, {{"inside", Kind::U32, REC_VALUE}, {"outside", Kind::U32, REC_WORD8}}},
    {{79}, true, {{"type", Kind::U32, REC_VALUE}, {"sub", Kind::U32, REC_WORD8}, {"flags", Kind::Flags, REC_WORD12}}},
    {{262}, true, {{"print-macro", Kind::U32, REC_VALUE}, {"balance-macro", Kind::U32, REC_WORD8},
                   {"user-print-macro", Kind::U32, REC_WORD12}, {"use-user-macro", Kind::U32, REC_SWITCH}}},
};

// The fields of a status: its own, then version, then value and switch for a plain record.
std::vector<NamedField> fields_of(uint32_t id) {
    std::vector<NamedField> out;
    bool plain = true;
    for (const StatusFields& s : kStatusFields)
        for (uint32_t k : s.ids)
            if (k != 0 && k == id) {
                out = s.fields;
                plain = s.plain;
            }
    out.push_back(kVersionField);
    if (plain) out.insert(out.end(), std::begin(kPlainFields), std::end(kPlainFields));
    return out;
}

// A whole number of text within [low, high] (decimal, or hex after 0x); false for anything else.
bool parse_number(const char* text, long long low, long long high, long long* out) {
    if (*text == 0 || std::isspace(static_cast<unsigned char>(*text))) return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 0);
    if (errno != 0 || *end != 0 || v < low || v > high) return false;
    *out = v;
    return true;
}

// NAME=VALUE into the record; false with a message naming the field for an
// unknown name (the status's field names listed), a value that is no number
// of the field's range, or a text longer than its field holds.
bool put_field(uint32_t id, const char* arg, std::vector<uint8_t>* record) {
    const char* eq = std::strchr(arg, '=');
    const std::string name(arg, eq != nullptr ? static_cast<size_t>(eq - arg) : std::strlen(arg));
    const char* value = eq != nullptr ? eq + 1 : "";
    for (const NamedField& f : fields_of(id)) {
        if (name != f.name) continue;
        long long v = 0;
        if (f.kind == Kind::Text || f.kind == Kind::Secret) {
            const size_t n = std::strlen(value);
            if (n >= f.field.size) {
                std::fprintf(stderr, "qumahost: status %u field %s holds at most %u bytes, not %zu\n", id, f.name,
                             f.field.size - 1, n);
                return false;
            }
            std::memset(record->data() + f.field.offset, 0, f.field.size);
            std::memcpy(record->data() + f.field.offset, value, n);
        } else if (f.kind == Kind::I16) {
            if (!parse_number(value, INT16_MIN, INT16_MAX, &v)) {
                std::fprintf(stderr, "qumahost: status %u field %s takes a number of %d to %d, not \"%s\"\n", id,
                             f.name, INT16_MIN, INT16_MAX, value);
                return false;
            }
            ApiRecPutI16(record->data(), f.field, static_cast<int16_t>(v));
        } else {
            if (!parse_number(value, 0, UINT32_MAX, &v)) {
                std::fprintf(stderr, "qumahost: status %u field %s takes a number of 0 to %u, not \"%s\"\n", id,
                             f.name, UINT32_MAX, value);
                return false;
            }
            ApiRecPutU32(record->data(), f.field, static_cast<uint32_t>(v));
        }
        return true;
    }
    std::fprintf(stderr, "qumahost: status %u has no field \"%s\"; fields:", id, name.c_str());
    for (const NamedField& f : fields_of(id)) std::fprintf(stderr, " %s", f.name);
    std::fprintf(stderr, "\n");
    return false;
}

// The record's named fields that lie within the first `answered` bytes
// (every field when the answer is no size).
void show_fields(uint32_t id, const std::vector<uint8_t>& record, int answered) {
    for (const NamedField& f : fields_of(id)) {
        if (answered > 0 && ApiRecEnd(f.field) > static_cast<uint32_t>(answered)) continue;
        if (f.kind == Kind::Text || f.kind == Kind::Secret) {
            const uint8_t* p = record.data() + f.field.offset;
            const size_t n = strnlen(reinterpret_cast<const char*>(p), f.field.size);
            const std::string text = f.kind == Kind::Secret ? std::string(n, '*')
                                                            : std::string(reinterpret_cast<const char*>(p), n);
            std::printf("    %s = \"%s\"%s\n", f.name, text.c_str(), n == f.field.size ? " (no NUL in the field)" : "");
        } else if (f.kind == Kind::I16) {
            std::printf("    %s = %d\n", f.name, ApiRecGetI16(record.data(), f.field));
        } else if (f.kind == Kind::Flags) {
            std::printf("    %s = 0x%X\n", f.name, ApiRecGetU32(record.data(), f.field));
        } else {
            std::printf("    %s = %u\n", f.name, ApiRecGetU32(record.data(), f.field));
        }
    }
}

// ---------------------------------------------------------------- device modes

constexpr size_t kDevmodeBytes = QUMA_DEVMODEW_SIZE + QUMA_PRIVATE_DEVMODE_SIZE;

// The main fields of a device mode: the public part's, then the private part's signature.
void show_devmode(const char* deviceName, uint16_t size, uint16_t extra, uint32_t fields, int16_t orientation,
                  int16_t paperSize, int16_t length, int16_t width, int16_t copies, const std::string& form,
                  const uint8_t* privatePart) {
    std::printf("    device %s, size %u + %u private bytes, fields 0x%08X\n", deviceName, size, extra, fields);
    std::printf("    orientation %d, paper size %d (%d x %d), copies %d, form \"%s\"\n", orientation, paperSize, length,
                width, copies, form.c_str());
    std::printf("    private part signature \"%.4s\"\n", reinterpret_cast<const char*>(privatePart));
}

// A wide text of at most cch characters (terminated or not) as 8-bit text.
std::string narrow(const WCHAR* text, size_t cch) {
    std::u16string s;
    for (size_t k = 0; k < cch && text[k] != 0; ++k) s.push_back(text[k]);
    return SampleNarrow(s.c_str());
}

void show_wide_devmode(const std::vector<uint8_t>& bytes) {
    const auto* dm = reinterpret_cast<const DEVMODEW*>(bytes.data());
    static const uint8_t kNone[4] = {'-', '-', '-', '-'};
    const uint8_t* privatePart = static_cast<size_t>(dm->dmSize) + 4 <= bytes.size() ? bytes.data() + dm->dmSize : kNone;
    show_devmode(narrow(dm->dmDeviceName, CCHDEVICENAME).c_str(), dm->dmSize, dm->dmDriverExtra, dm->dmFields,
                 dm->dmOrientation, dm->dmPaperSize, dm->dmPaperLength, dm->dmPaperWidth, dm->dmCopies,
                 narrow(dm->dmFormName, CCHFORMNAME), privatePart);
}

// NAME=VALUE into a wide device mode handed in by a program; false for an unknown name.
bool put_devmode_field(const char* arg, DEVMODEW* dm) {
    const char* eq = std::strchr(arg, '=');
    const std::string name(arg, eq != nullptr ? static_cast<size_t>(eq - arg) : std::strlen(arg));
    const char* text = eq != nullptr ? eq + 1 : "";
    long long number = 0;
    const bool known = name == "copies" || name == "orientation" || name == "paper-size" || name == "paper-length" ||
                       name == "paper-width";
    if (known && !parse_number(text, SHRT_MIN, SHRT_MAX, &number)) {
        std::fprintf(stderr, "qumahost: device-mode field %s takes a number of %d to %d, not \"%s\"\n", name.c_str(),
                     SHRT_MIN, SHRT_MAX, text);
        return false;
    }
    const short value = static_cast<short>(number);
    if (name == "copies") {
        dm->dmCopies = value;
        dm->dmFields |= DM_COPIES;
    } else if (name == "orientation") {
        dm->dmOrientation = value;
        dm->dmFields |= DM_ORIENTATION;
    } else if (name == "paper-size") {
        dm->dmPaperSize = value;
        dm->dmFields = (dm->dmFields | DM_PAPERSIZE) & ~static_cast<DWORD>(DM_PAPERLENGTH | DM_PAPERWIDTH);
    } else if (name == "paper-length" || name == "paper-width") {
        (name == "paper-length" ? dm->dmPaperLength : dm->dmPaperWidth) = value;
        dm->dmFields = (dm->dmFields | DM_PAPERLENGTH | DM_PAPERWIDTH) & ~static_cast<DWORD>(DM_PAPERSIZE);
    } else {
        std::fprintf(stderr, "qumahost: no device-mode field \"%s\"; fields: copies orientation paper-size "
                             "paper-length paper-width\n", name.c_str());
        return false;
    }
    return true;
}

// The device mode handed out, written whole to a file as `qumahost print --devmode` takes it.
bool write_devmode(const std::vector<uint8_t>& dm, const char* path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(dm.data()), static_cast<std::streamsize>(dm.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "qumahost: cannot write %s\n", path);
        return false;
    }
    std::printf("written to %s (%zu bytes)\n", path, dm.size());
    return true;
}

class Runner {
public:
    explicit Runner(const Api& a) : a_(a) {}
    ~Runner() {
        if (pjl_ != nullptr) a_.freeExclusive(pjl_);
        if (session_ != 0) a_.disable(session_);
    }

    int session() {
        if (session_ == 0) {
            session_ = a_.enable(kPrinter);
            if (session_ == 0) std::printf("QUMADrvEnable: 0 (no session)\n");
        }
        return session_;
    }
    ExcHandle* pjl() {
        if (pjl_ == nullptr) {
            pjl_ = a_.getExclusive(kPrinter);
            if (pjl_ == nullptr) std::printf("ExcGetExclusive: no handle\n");
        }
        return pjl_;
    }

    // Runs the verb at argv[i]; moves i past its arguments. 0, 1 failed, 2 bad arguments.
    int run(int argc, char** argv, int* i);

private:
    const Api& a_;
    int session_ = 0;
    ExcHandle* pjl_ = nullptr;
};

int Runner::run(int argc, char** argv, int* i) {
    const std::string verb = argv[(*i)++];
    auto arg = [&]() -> const char* { return *i < argc ? argv[(*i)++] : nullptr; };
    auto last_error = [&] { return a_.lastError(session_); };
    if (verb == "level") {
        const int level = a_.checkApiVer(kPrinter);
        std::printf("QUMADrvCheckAPIVer: level %d offered by the printer\n", level);
        const ApiInitRecord rec{0, level};
        a_.init(1, &rec);
        std::printf("QUMADrvInit(1, level %d): the calls below run at level %d\n", level, level);
        return 0;
    }
    if (verb == "caps") {
        if (session() == 0) return 1;
        const char* id = *i < argc && std::isdigit(static_cast<unsigned char>(argv[*i][0])) ? arg() : nullptr;
        if (id == nullptr) {
            uint8_t map[64] = {};
            const int size = a_.getCaps(session_, 0, map);
            std::printf("QUMADrvGetCaps(0): %d bytes; status ids supported:", size);
            for (int k = 1; size > 0 && k <= size * 8; ++k)
                if (map[QUMA_ID_BYTE(static_cast<unsigned>(k))] & QUMA_ID_BIT(static_cast<unsigned>(k))) std::printf(" %d", k);
            std::printf("\n");
            return size > 0 ? 0 : 1;
        }
        long long number = 0;
        if (!parse_number(id, 0, UINT32_MAX, &number)) {
            std::fprintf(stderr, "qumahost: api caps takes a capability id (a number of 0 to %u), not \"%s\"\n",
                         UINT32_MAX, id);
            return 2;
        }
        const int cid = static_cast<int>(static_cast<uint32_t>(number));
        const int count = a_.getCaps(session_, cid, nullptr);
        const CapsShape shape = caps_shape(cid);
        const size_t entries = shape.entryBytes > 0 && count > 0 ? static_cast<size_t>(count) : 1;
        // Filled with 0xEE: a value answer leaves the buffer as it was, so nothing is listed for it.
        std::vector<uint8_t> buf(entries * (shape.entryBytes > 0 ? shape.entryBytes : 8), kUntouched);
        const int rc = a_.getCaps(session_, cid, buf.data());
        std::printf("QUMADrvGetCaps(%s): %d, last error %d\n", id, rc, last_error());
        if (rc > 0) print_caps(shape, rc, buf.data(), buf.size());
        return 0;
    }
    if (verb == "allcaps") {
        if (session() == 0) return 1;
        const int token = a_.getCaps(session_, static_cast<int>(QUMA_CAPS_ALL), nullptr);
        std::printf("QUMADrvGetCaps(all): token %d, last error %d\n", token, last_error());
        if (token == 0) return 0;
        QumaAllCapsRef ref = {sizeof ref, static_cast<uint32_t>(token), nullptr};
        const int referred = a_.getCaps(session_, static_cast<int>(QUMA_CAPS_ALL_RECORD), &ref);
        const uint8_t* record = static_cast<const uint8_t*>(ref.record);
        if (referred != 1 || record == nullptr) {
            std::printf("QUMADrvGetCaps(record): %d, last error %d\n", referred, last_error());
            return 0;
        }
        // Each field as the record's layout says it is: a pointer, two i16 or an i32.
        static constexpr uint32_t kPointers[] = QUMA_ALLCAPS_POINTERS;
        static constexpr uint32_t kPairs16[] = QUMA_ALLCAPS_PAIRS16;
        auto listed = [](const uint32_t* first, const uint32_t* last, uint32_t at) {
            return std::find(first, last, at) != last;
        };
        std::printf("non-zero fields (offset: i32, i16/i16, or pointer):");
        for (uint32_t at = 0; at + 4 <= QUMA_ALLCAPS_SIZE;) {
            if (listed(std::begin(kPointers), std::end(kPointers), at)) {
                uint64_t p;
                std::memcpy(&p, record + at, 8);
                if (p != 0) std::printf(" %u:<pointer>", at);
                at += 8;
                continue;
            }
            if (listed(std::begin(kPairs16), std::end(kPairs16), at)) {
                int16_t pair[2];
                std::memcpy(pair, record + at, 4);
                if (pair[0] != 0 || pair[1] != 0) std::printf(" %u:%d/%d", at, pair[0], pair[1]);
                at += 4;
                continue;
            }
            int32_t value;
            std::memcpy(&value, record + at, 4);
            if (value != 0) std::printf(" %u:%d", at, value);
            at += 4;
        }
        std::printf("\n");
        const int freed = a_.getCaps(session_, static_cast<int>(QUMA_CAPS_ALL_FREE),
                                     reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(token))));
        std::printf("QUMADrvGetCaps(free): %d\n", freed);
        return 0;
    }
    if (verb == "get" || verb == "set") {
        const char* id = arg();
        long long number = 0;
        if (id == nullptr || !parse_number(id, 1, INT_MAX, &number)) {
            std::fprintf(stderr, "qumahost: api %s takes a status id (a number of 1 or more)%s%s%s\n", verb.c_str(),
                         id != nullptr ? ", not \"" : "", id != nullptr ? id : "", id != nullptr ? "\"" : "");
            return 2;
        }
        const uint32_t status = static_cast<uint32_t>(number);
        std::vector<uint8_t> record(4096);
        ApiRecPutU32(record.data(), REC_VERSION, 1);
        while (*i < argc && std::strchr(argv[*i], '=') != nullptr)
            if (!put_field(status, arg(), &record)) return 2;
        if (session() == 0) return 1;
        uint8_t bits[64] = {};
        int rc;
        if (verb == "get") {
            const uint32_t version = ApiRecGetU32(record.data(), REC_VERSION);
            rc = a_.getStatus(session_, static_cast<int>(status), record.data(), static_cast<int>(version));
        } else {
            rc = a_.setStatus(session_, static_cast<int>(status), record.data(), bits, 0);
            std::printf("change bitmap:");
            for (uint8_t b : bits) std::printf(" %02X", b);
            std::printf("\nchanged statuses:");
            for (uint32_t k = 1; k <= sizeof bits * 8; ++k)
                if (bits[QUMA_ID_BYTE(k)] & QUMA_ID_BIT(k)) std::printf(" %u", k);
            std::printf("\n");
        }
        std::printf("QUMADrv%sStatus(%s): %d, last error %d\n", verb == "get" ? "Get" : "Set", id, rc, last_error());
        if (verb == "get" && rc >= 0) show_fields(status, record, rc);
        return 0;
    }
    if (verb == "devmode" || verb == "devmode-ex") {
        const bool ex = verb == "devmode-ex";
        const char* flags = arg();
        long long flagWord = 0;
        if (flags == nullptr || !parse_number(flags, INT_MIN, INT_MAX, &flagWord)) {
            std::fprintf(stderr, "qumahost: api %s takes FLAGS, a number%s%s%s\n", verb.c_str(),
                         flags != nullptr ? ", not \"" : "", flags != nullptr ? flags : "", flags != nullptr ? "\"" : "");
            return 2;
        }
        std::vector<uint8_t> in(kDevmodeBytes);
        bool none = false;
        std::vector<const char*> changes;
        if (ex && *i < argc && std::strcmp(argv[*i], "none") == 0) {
            none = arg() != nullptr;
        } else if (ex) {
            while (*i < argc && std::strchr(argv[*i], '=') != nullptr) changes.push_back(arg());
        }
        const char* outFile = nullptr;
        if (*i < argc && std::strcmp(argv[*i], "--out") == 0) {
            ++*i;
            outFile = arg();
            if (outFile == nullptr || outFile[0] == 0) {
                std::fprintf(stderr, "qumahost: api %s: --out needs a file\n", verb.c_str());
                return 2;
            }
        }
        DEVMODEW trial{};  // the changes tried first: a bad one is refused before any call
        for (const char* c : changes)
            if (!put_devmode_field(c, &trial)) return 2;
        if (session() == 0) return 1;
        if (ex && !none) {
            a_.getDevmode(session_, 4, in.data());  // the current settings, changed below
            for (const char* c : changes)
                if (!put_devmode_field(c, reinterpret_cast<DEVMODEW*>(in.data()))) return 2;
        }
        std::vector<uint8_t> out(kDevmodeBytes);
        const int rc = ex ? a_.getDevmodeEx(session_, static_cast<int>(flagWord), out.data(), none ? nullptr : in.data())
                          : a_.getDevmode(session_, static_cast<int>(flagWord), out.data());
        std::printf("QUMADrvGetDevmode%s(%s%s): %d, last error %d\n", ex ? "Ex" : "", flags,
                    none ? ", no device mode" : "", rc, last_error());
        const bool handedOut = rc == static_cast<int>(kDevmodeBytes);
        if (handedOut) {
            show_wide_devmode(out);
            HostShowDevmode(out, nullptr);
        }
        if (outFile == nullptr) return 0;
        if (!handedOut) {
            std::fprintf(stderr, "qumahost: api %s handed out no device mode: nothing written to %s\n", verb.c_str(),
                         outFile);
            return 1;
        }
        return write_devmode(out, outFile) ? 0 : 1;
    }
    if (verb == "quality") {
        const char* what = arg();
        if (what == nullptr || (std::strcmp(what, "save") != 0 && std::strcmp(what, "restore") != 0)) return 2;
        if (session() == 0) return 1;
        const bool save = what[0] == 's';
        const int rc = save ? a_.saveQuality(session_) : a_.restoreQuality(session_);
        std::printf("QUMADrv%sQualityData: %d\n", save ? "Save" : "Restore", rc);
        return 0;
    }
    if (verb.rfind("pjl-", 0) != 0) return 2;
    if (verb == "pjl-ini")
        return fetch("ExcGetIniFileName", [&](int32_t n, char* b, int32_t* need) { return a_.getIniName(kPrinter, n, b, need); });
    if (verb == "pjl-devmode") {
        int32_t needed = 0;
        int rc = a_.getDriverDevmode(kPrinter, 1, 0, nullptr, &needed);
        std::printf("ExcGetDriverDevmode(flags 1, no buffer): %d, needed %d\n", rc, needed);
        std::vector<uint8_t> buf(static_cast<size_t>(needed > 0 ? needed : 1));
        rc = a_.getDriverDevmode(kPrinter, 1, needed, reinterpret_cast<QumaDevmodeA*>(buf.data()), &needed);
        std::printf("ExcGetDriverDevmode(flags 1, %d bytes): %d\n", needed, rc);
        if (rc == 0 && buf.size() >= QUMA_DRIVER_DEVMODEA_SIZE) {
            const auto* dm = reinterpret_cast<const QumaDevmodeA*>(buf.data());
            show_devmode(std::string(dm->dmDeviceName, strnlen(dm->dmDeviceName, sizeof dm->dmDeviceName)).c_str(),
                         dm->dmSize, dm->dmDriverExtra, dm->dmFields, dm->dmOrientation, dm->dmPaperSize,
                         dm->dmPaperLength, dm->dmPaperWidth, dm->dmCopies,
                         std::string(dm->dmFormName, strnlen(dm->dmFormName, sizeof dm->dmFormName)),
                         buf.data() + QUMA_DEVMODEA_SIZE);
        }
        return 0;
    }
    ExcHandle* h = pjl();
    if (h == nullptr) return 1;
    int32_t change = 0;
    if (verb == "pjl-base") {
        const char* file = arg();
        if (file == nullptr) return 2;
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "qumahost: cannot read %s\n", file);
            return 1;
        }
        std::string text, line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            text += line + "\r\n";
        }
        std::printf("base sent:\n    %s\n", shown(text.c_str(), static_cast<int32_t>(text.size())).c_str());
        const int rc = a_.setBase(h, text.c_str(), &change);
        std::printf("ExcSetCommandBase: %d, change text of %d bytes waiting\n", rc, change);
        return 0;
    }
    if (verb == "pjl-update") {
        const char* line = arg();
        if (line == nullptr) return 2;
        const std::string l = with_crlf(line);
        const int rc = a_.update(h, l.c_str(), &change);
        std::printf("ExcUpdateCommand(%s): %d, change text of %d bytes waiting\n", line, rc, change);
        return 0;
    }
    if (verb == "pjl-change")
        return fetch("ExcGetCommandChange", [&](int32_t n, char* b, int32_t* need) { return a_.getChange(h, n, b, need); });
    if (verb == "pjl-show")
        return fetch("ExcGetCommandBase", [&](int32_t n, char* b, int32_t* need) { return a_.getBase(h, n, b, need); });
    if (verb == "pjl-values" || verb == "pjl-option" || verb == "pjl-value") {
        const char* name = arg();
        if (name == nullptr) return 2;
        const bool filtered = verb == "pjl-values" && *i < argc && std::strcmp(argv[*i], "filtered") == 0 && arg() != nullptr;
        const std::string what = (verb == "pjl-values" ? std::string("ExcGetCommandValue ") : verb == "pjl-option"
                                                                                                    ? std::string("ExcGetPrinterOption ")
                                                                                                    : std::string("ExcGetPrinterValue ")) +
                                 name + (filtered ? " (filtered)" : "");
        return fetch(what.c_str(), [&](int32_t n, char* b, int32_t* need) {
            if (verb == "pjl-values") return a_.getValues(h, name, filtered ? 1 : 0, n, b, need);
            if (verb == "pjl-option") return a_.getOption(h, name, n, b, need);
            return a_.getValue(h, name, n, b, need);
        });
    }
    if (verb == "pjl-wm") {
        const char* kind = arg();
        long long number = 0;
        if (kind == nullptr || !parse_number(kind, INT_MIN, INT_MAX, &number)) {
            std::fprintf(stderr, "qumahost: api pjl-wm takes KIND, a number%s%s%s\n", kind != nullptr ? ", not \"" : "",
                         kind != nullptr ? kind : "", kind != nullptr ? "\"" : "");
            return 2;
        }
        const int k = static_cast<int>(number);
        return fetch("ExcGetWaterMarkList", [&](int32_t n, char* b, int32_t* need) { return a_.getWatermarks(h, k, n, b, need); });
    }
    return 2;
}

}  // namespace

int HostApi(int argc, char** argv) {
    if (argc < 4) return 2;
    if (!HostOpenRoot(argv[2])) return 1;
    HMODULE module = LoadLibraryW(kLibrary);
    if (module == nullptr) {
        std::fprintf(stderr, "qumahost: %s cannot be loaded (error %u)\n", SampleNarrow(kLibrary).c_str(), GetLastError());
        return 1;
    }
    Api api{};
    int rc = load(module, &api) ? 0 : 1;
    {
        Runner runner(api);
        for (int i = 3; rc == 0 && i < argc;) {
            const int verb = i;
            rc = runner.run(argc, argv, &i);
            if (rc == 2) std::fprintf(stderr, "qumahost: api: cannot take \"%s\" and its arguments\n", argv[verb]);
        }
    }
    FreeLibrary(module);
    return rc;
}
