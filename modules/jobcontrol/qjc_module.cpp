// Double of the job-control module, installed into a machine root's driver
// directory as VOVAZ64.DLL. It holds its own copy of the interface layouts
// (the module's side of the contract), answers from C:\VOVAZ64.ini and
// appends one line per call to the log named by [Log] Path= of that file.
//
// Exports (C linkage):
//   PWGetInterface(version, out interface, reserved)
//                       517 (or [Interface] Accept=): 0 and the job-control
//                       table; 642: 0 and the text encoder's table unless
//                       [Encoder] Refuse= gives another answer; any other
//                       version: [Interface] Refuse=. reserved is not read.
//   PWDisposeInterface(interface, reserved, reserved)  0
//
// C:\VOVAZ64.ini:
//   [Interface] Accept=   the version accepted (517)
//               Refuse=   the answer for any other version (87)
//               NullInterface=1  answer 0 with a null table
//               NullSlot=  index of a slot handed out as null (none)
//   [Open]      Result= (0)  Handle= the connection handed out (4660)
//   [Close]     Result= (0)
//   [Property]  Flags= the value of property 9 (0)  Result= (0)
//   [Notify]    Result= the answer of notify (0)
//   [Language]  Result= the answer of set language (0)
//   [Field<n>]  Available= flag bit 0 of query field (1)
//               QueryResult= (0)
//               Value= the field's text; without it the size query answers
//                      result 0 and size 0 (no value)
//               SizeResult= the size query's result (0x20000001)
//               Needed= the size the size query answers (the value's size)
//               GetResult= the answer of the read with a buffer (0)
//               GetFailsAt= the read with a buffer (1-based, counted per
//                      field from PWGetInterface) that answers 31 (none)
//               SetResult= the answer of set value (0)
//   [Encoder]   Refuse= the answer of PWGetInterface(642) (0: the table)
//               OpenResult= the answer of Open (0); OpenFailsMode= the mode
//                      whose Open answers OpenResult (any mode when absent)
//               ParameterResult= the answer of SetParameter (0)
//               EncodeResult= the answer of Encode with an output (0)
//               Written= the length Encode reports as written (the real one)
//
// The encoder's transform (deterministic): mode 4 writes each input byte as
// two upper-case hex digits; mode 2 does the same with each byte XORed
// with the 8-bit user name and network key of parameter 256 in turn (as
// mode 4 when both are empty); mode 1 writes "E1:" and the input. Encode
// with no output answers the length it needs (no terminator).
//
// Log lines: "getinterface <v>", "dispose", "dispose encoder", "open
// <printer>", "close <h>", "query <field>", "get <field> type=<t>
// size=<bytes>", "set <field> type=<t> size=<bytes> value=<text or
// number>", "setmode <a> <b>", "getprop <id> type=<t> size=<bytes>",
// "notify <field>", "setlanguage <code> size=<record size> primary=<id>
// sub=<id>", "encoder open <mode>", "encoder parameter <id> size=<bytes>
// user=<name> key=<characters of the key>", "encoder encode <mode>
// in=<bytes> capacity=<bytes>", "encoder close <mode>". UTF-16 text is
// logged with characters above 0x7F as '?'; the encoder logs no input bytes.
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "dbl_support.h"
#include "winbase_profile.h"
#include "wcrt.h"
#include "winuser.h"

#define QJC_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const WCHAR kIni[] = u"C:\\VOVAZ64.ini";

// The interface table as the module hands it out: nine slots.
struct Interface {
    DWORD (*open)(const WCHAR* printerName, uint64_t* outConnection);
    DWORD (*close)(uint64_t connection);
    DWORD (*getValue)(uint64_t connection, DWORD field, DWORD type, void* buffer, DWORD cb, DWORD* needed);
    DWORD (*setValue)(uint64_t connection, DWORD field, DWORD type, const void* value, DWORD cb);
    DWORD (*notify)(uint64_t connection, DWORD field);
    // (connection, code, record {u32 size, u16 primary language id, u16 sub-language id})
    DWORD (*setLanguage)(uint64_t connection, DWORD code, const void* record);
    DWORD (*setMode)(uint64_t connection, DWORD a, DWORD b);
    DWORD (*getProperty)(uint64_t connection, DWORD id, DWORD type, DWORD cb, void* value, DWORD cbBuffer,
                         DWORD* returned);
    DWORD (*queryField)(uint64_t connection, DWORD field, DWORD* flags);
};
static_assert(sizeof(Interface) == 9 * sizeof(void*));

void log_line(const std::string& line) { DblAppendLog(kIni, line); }

DWORD ini_number(const WCHAR* section, const WCHAR* key, DWORD fallback) {
    return GetPrivateProfileIntW(section, key, static_cast<INT>(fallback), kIni);
}

void field_section(DWORD field, WCHAR* out) { wsprintfW(out, u"Field%u", field); }

// The field's value text; false when [Field<n>] has no Value key.
bool field_value(DWORD field, WCHAR* out, DWORD cch) {
    WCHAR section[32];
    field_section(field, section);
    const WCHAR kMissing[] = u"\x1F<none>";
    GetPrivateProfileStringW(section, u"Value", kMissing, out, cch, kIni);
    return std::memcmp(out, kMissing, sizeof kMissing) != 0;
}

DWORD jc_open(const WCHAR* printerName, uint64_t* outConnection) {
    log_line("open " + DblNarrow(printerName, 260));
    DWORD rc = ini_number(u"Open", u"Result", 0);
    if (rc == 0 && outConnection != nullptr) *outConnection = ini_number(u"Open", u"Handle", 4660);
    return rc;
}

DWORD jc_close(uint64_t connection) {
    log_line("close " + std::to_string(connection));
    return ini_number(u"Close", u"Result", 0);
}

DWORD jc_query_field(uint64_t, DWORD field, DWORD* flags) {
    log_line("query " + std::to_string(field));
    WCHAR section[32];
    field_section(field, section);
    if (flags != nullptr) *flags = ini_number(section, u"Available", 1);
    return ini_number(section, u"QueryResult", 0);
}

// Reads with a buffer per field since the interface was handed out.
std::map<DWORD, DWORD> g_reads;

DWORD jc_get_value(uint64_t, DWORD field, DWORD type, void* buffer, DWORD cb, DWORD* needed) {
    log_line("get " + std::to_string(field) + " type=" + std::to_string(type) + " size=" + std::to_string(cb));
    WCHAR section[32];
    field_section(field, section);
    WCHAR text[1024];
    if (!field_value(field, text, 1024)) {
        if (needed != nullptr) *needed = 0;
        return 0;
    }
    DWORD number = 0;
    const void* bytes = text;
    DWORD size = static_cast<DWORD>((lstrlenW(text) + 1) * sizeof(WCHAR));
    if (type == 4) {
        number = ini_number(section, u"Value", 0);
        bytes = &number;
        size = sizeof number;
    }
    DWORD answered = ini_number(section, u"Needed", size);
    if (needed != nullptr) *needed = answered;
    if (buffer == nullptr) return ini_number(section, u"SizeResult", 0x20000001);
    if (++g_reads[field] == ini_number(section, u"GetFailsAt", 0)) return 31;
    std::memcpy(buffer, bytes, size < cb ? size : cb);
    return ini_number(section, u"GetResult", 0);
}

DWORD jc_set_value(uint64_t, DWORD field, DWORD type, const void* value, DWORD cb) {
    std::string line = "set " + std::to_string(field) + " type=" + std::to_string(type) + " size=" + std::to_string(cb);
    if (type == 4 && cb == 4) {
        DWORD number = 0;
        std::memcpy(&number, value, 4);
        line += " value=" + std::to_string(number);
    } else if (value != nullptr) {
        line += " value=" + DblNarrow(static_cast<const WCHAR*>(value), cb / sizeof(WCHAR));
    }
    log_line(line);
    WCHAR section[32];
    field_section(field, section);
    return ini_number(section, u"SetResult", 0);
}

DWORD jc_set_mode(uint64_t, DWORD a, DWORD b) {
    log_line("setmode " + std::to_string(a) + " " + std::to_string(b));
    return 0;
}

DWORD jc_get_property(uint64_t, DWORD id, DWORD type, DWORD cb, void* value, DWORD cbBuffer, DWORD* returned) {
    log_line("getprop " + std::to_string(id) + " type=" + std::to_string(type) + " size=" + std::to_string(cb));
    DWORD rc = ini_number(u"Property", u"Result", 0);
    if (rc != 0) return rc;
    DWORD flags = id == 9 ? ini_number(u"Property", u"Flags", 0) : 0;
    if (value != nullptr && cbBuffer >= sizeof flags) std::memcpy(value, &flags, sizeof flags);
    if (returned != nullptr) *returned = sizeof flags;
    return 0;
}

DWORD jc_notify(uint64_t, DWORD field) {
    log_line("notify " + std::to_string(field));
    return ini_number(u"Notify", u"Result", 0);
}

DWORD jc_set_language(uint64_t, DWORD code, const void* record) {
    std::string line = "setlanguage " + std::to_string(code);
    if (record != nullptr) {
        uint32_t size = 0;
        uint16_t primary = 0;
        uint16_t sub = 0;
        std::memcpy(&size, record, 4);
        std::memcpy(&primary, static_cast<const uint8_t*>(record) + 4, 2);
        std::memcpy(&sub, static_cast<const uint8_t*>(record) + 6, 2);
        line += " size=" + std::to_string(size) + " primary=" + std::to_string(primary) + " sub=" + std::to_string(sub);
    }
    log_line(line);
    return ini_number(u"Language", u"Result", 0);
}

Interface g_interface;

// ---------------------------------------------------------------- the text encoder (version 642)

struct EncoderTable {
    DWORD (*open)(DWORD mode, void** handle);
    DWORD (*close)(void* handle);
    DWORD (*setParameter)(void* handle, DWORD id, const void* data, DWORD cb);
    DWORD (*encode)(void* handle, const uint8_t* input, DWORD cbInput, uint8_t* output, DWORD cbOutput, DWORD* cbOut);
};
static_assert(sizeof(EncoderTable) == 4 * sizeof(void*));

struct Encoder {
    DWORD mode;
    std::string key;  // user name and network key, 8-bit
};

DWORD enc_open(DWORD mode, void** handle) {
    log_line("encoder open " + std::to_string(mode));
    const DWORD failing = ini_number(u"Encoder", u"OpenFailsMode", 0xFFFFFFFF);
    if (failing == 0xFFFFFFFF || failing == mode) {
        const DWORD rc = ini_number(u"Encoder", u"OpenResult", 0);
        if (rc != 0) return rc;
    }
    *handle = new Encoder{mode, std::string()};
    return 0;
}

DWORD enc_close(void* handle) {
    auto* e = static_cast<Encoder*>(handle);
    log_line("encoder close " + std::to_string(e != nullptr ? e->mode : 0));
    delete e;
    return 0;
}

DWORD enc_set_parameter(void* handle, DWORD id, const void* data, DWORD cb) {
    auto* e = static_cast<Encoder*>(handle);
    std::string line = "encoder parameter " + std::to_string(id) + " size=" + std::to_string(cb);
    if (id == 256 && cb == 2 * sizeof(void*) && data != nullptr) {
        const WCHAR* texts[2];
        std::memcpy(texts, data, sizeof texts);
        const std::string user = DblNarrow(texts[0], 256);
        const std::string key = DblNarrow(texts[1], 256);
        line += " user=" + user + " key=" + std::to_string(key.size());
        e->key = user + key;
    }
    log_line(line);
    return ini_number(u"Encoder", u"ParameterResult", 0);
}

std::string transform(const Encoder& e, const uint8_t* input, DWORD cb) {
    static const char kHex[] = "0123456789ABCDEF";
    if (e.mode == 1) return "E1:" + std::string(reinterpret_cast<const char*>(input), cb);
    std::string out;
    for (DWORD i = 0; i < cb; ++i) {
        uint8_t b = input[i];
        if (e.mode == 2 && !e.key.empty()) b ^= static_cast<uint8_t>(e.key[i % e.key.size()]);
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    }
    return out;
}

DWORD enc_encode(void* handle, const uint8_t* input, DWORD cbInput, uint8_t* output, DWORD cbOutput, DWORD* cbOut) {
    const auto* e = static_cast<const Encoder*>(handle);
    log_line("encoder encode " + std::to_string(e->mode) + " in=" + std::to_string(cbInput) +
             " capacity=" + std::to_string(cbOutput));
    const std::string out = transform(*e, input, cbInput);
    const auto size = static_cast<DWORD>(out.size());
    if (output == nullptr) {
        *cbOut = size;
        return 0;
    }
    const DWORD n = size < cbOutput ? size : cbOutput;
    std::memcpy(output, out.data(), n);
    *cbOut = ini_number(u"Encoder", u"Written", n);
    return ini_number(u"Encoder", u"EncodeResult", 0);
}

EncoderTable g_encoder;

}  // namespace

QJC_EXPORT DWORD PWGetInterface(DWORD version, void** outInterface, DWORD) {
    log_line("getinterface " + std::to_string(version));
    if (version == 642) {
        const DWORD rc = ini_number(u"Encoder", u"Refuse", 0);
        if (rc != 0) return rc;
        g_encoder = EncoderTable{enc_open, enc_close, enc_set_parameter, enc_encode};
        *outInterface = &g_encoder;
        return 0;
    }
    if (version != ini_number(u"Interface", u"Accept", 517)) return ini_number(u"Interface", u"Refuse", 87);
    g_reads.clear();
    if (ini_number(u"Interface", u"NullInterface", 0) != 0) {
        *outInterface = nullptr;
        return 0;
    }
    g_interface = Interface{jc_open,         jc_close,    jc_get_value,    jc_set_value,  jc_notify,
                            jc_set_language, jc_set_mode, jc_get_property, jc_query_field};
    DblClearSlot(&g_interface, 9, ini_number(u"Interface", u"NullSlot", 0xFFFFFFFF));
    *outInterface = &g_interface;
    return 0;
}

QJC_EXPORT DWORD PWDisposeInterface(void* iface, DWORD, DWORD) {
    log_line(iface == &g_encoder ? "dispose encoder" : "dispose");
    return 0;
}
