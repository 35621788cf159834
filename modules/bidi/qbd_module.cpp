// Double of the bidirectional module, installed into a machine root's driver
// directory as qm4man64.dll. It holds its own copy of the table layout (the
// module's side of the contract), answers from C:\qm4man64.ini and appends
// one line per call to the log named by [Log] Path= of that file.
//
// Export (C linkage): VorneInitializeBidiApiV2W(table) fills the table's
// eight slots and answers [Init] Result= (1); [Init] NullSlot= leaves one
// slot (0-7) null.
//
// C:\qm4man64.ini (defaults in brackets):
//   [Open]       Result= (1)  Ok= (1)  Handle= the device handle (4660; 0 none)
//                Error= the last error set when Result is 0 (0)
//   [ModelName]  Result= (1)  Name= the device's model name ("")  Error= (0)
//   [Request]    Result= (1)  Error= the last error set when Result is 0 (0)
//   [Group]      Result= (1)  Error= (0)
//   [Prop<id>]   the answer of GetProperty for property id, one of
//                  Values=  comma-separated u32 values
//                  Text=    8-bit text, delivered with its zero byte
//                  Names=   '|'-separated texts, each delivered with a zero byte
//                Needed=  the size the size query reports (the data's size)
//                Count=   the element count answered (values, 1 for a text, names)
//                Result=  the answer of the fetch with a buffer (Count)
//                A property without a section: size 0, answer 0.
//   [GroupProp<id>] the same data keys for GetGroupProperty of group 15;
//                Result= the fetch's answer (1); SizeError= the last error of
//                the size query, which then answers 0 (none: it answers 1).
//   Delay=       in any of these sections: the call answers that many
//                milliseconds late (for a property, its fetch with a buffer).
//                A slow printer is played on the machine's tick clock: the
//                clock is moved on by that much (PlatAdvanceTickCount, which
//                holds it from then on), so no test waits.
//
// Log lines: "init", "open <printer>", "close <h>", "modelname <cch>",
// "request <flags>", "group <id> <one>", "getprop <id> size=<cb>",
// "getgroupprop <group> <id> size=<cb>". UTF-16 text is logged with
// characters above 0x7F as '?'.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbl_support.h"
#include "errhandlingapi.h"
#include "plat_test.h"
#include "wcrt.h"
#include "winbase_profile.h"
#include "winuser.h"

#define QBD_EXPORT extern "C" __attribute__((visibility("default")))

// The table the driver hands in: the module's own copy of the layout, under
// the type name the driver's side gives it, so that the export has the very
// type the driver calls it through.
struct BidiApiTable {
    uint64_t lead;
    BOOL (*open)(const WCHAR* printerName, HANDLE* outDevice, DWORD* outOk);
    BOOL (*close)(HANDLE device);
    BOOL (*request)(HANDLE device, HANDLE* outRequest, DWORD flags, uint64_t* callerWord);
    BOOL (*requestGroup)(HANDLE device, HANDLE* outGroup, WORD group, DWORD one);
    BOOL (*getModelName)(HANDLE device, DWORD zero, WCHAR* buffer, DWORD cch);
    void* slot5;
    LONG (*getProperty)(HANDLE request, DWORD id, void* buffer, DWORD cb, DWORD* needed);
    BOOL (*getGroupProperty)(HANDLE group, WORD groupId, DWORD id, void* buffer, DWORD cb, DWORD* needed);
};
static_assert(sizeof(BidiApiTable) == 72);

namespace {

const WCHAR kIni[] = u"C:\\qm4man64.ini";

void log_line(const std::string& line) { DblAppendLog(kIni, line); }

long number(const WCHAR* section, const WCHAR* key, long fallback) {
    WCHAR text[64];
    if (GetPrivateProfileStringW(section, key, u"", text, 64, kIni) == 0) return fallback;
    return std::strtol(DblNarrow(text, 64).c_str(), nullptr, 0);
}

bool has_key(const WCHAR* section, const WCHAR* key) {
    WCHAR text[8];
    const WCHAR kMissing[] = u"\x1F";
    GetPrivateProfileStringW(section, key, kMissing, text, 8, kIni);
    return !(text[0] == 0x1F && text[1] == 0);
}

std::string text_of(const WCHAR* section, const WCHAR* key) {
    std::vector<WCHAR> text(8192);
    GetPrivateProfileStringW(section, key, u"", text.data(), static_cast<DWORD>(text.size()), kIni);
    return DblNarrow(text.data(), text.size());
}

// A property's data bytes and default element count; false without data.
bool property_data(const WCHAR* section, std::string* bytes, long* count) {
    bytes->clear();
    *count = 0;
    if (has_key(section, u"Values")) {
        std::string list = text_of(section, u"Values");
        size_t pos = 0;
        while (pos < list.size()) {
            size_t comma = list.find(',', pos);
            if (comma == std::string::npos) comma = list.size();
            uint32_t v = static_cast<uint32_t>(std::strtoul(list.substr(pos, comma - pos).c_str(), nullptr, 0));
            bytes->append(reinterpret_cast<const char*>(&v), 4);
            ++*count;
            pos = comma + 1;
        }
        return true;
    }
    if (has_key(section, u"Text")) {
        *bytes = text_of(section, u"Text");
        bytes->push_back('\0');
        *count = 1;
        return true;
    }
    if (has_key(section, u"Names")) {
        std::string list = text_of(section, u"Names");
        size_t pos = 0;
        while (pos <= list.size()) {
            size_t bar = list.find('|', pos);
            if (bar == std::string::npos) bar = list.size();
            bytes->append(list.substr(pos, bar - pos));
            bytes->push_back('\0');
            ++*count;
            pos = bar + 1;
        }
        return true;
    }
    return false;
}

void section_name(const char* prefix, DWORD id, WCHAR* out) {
    std::string s = prefix + std::to_string(id);
    for (size_t i = 0; i <= s.size(); ++i) out[i] = static_cast<WCHAR>(s.c_str()[i]);
}

// The printer's slowness in answering the call of section (Delay=).
void answer_late(const WCHAR* section) {
    const long ms = number(section, u"Delay", 0);
    if (ms > 0) PlatAdvanceTickCount(static_cast<DWORD>(ms));
}

BOOL fail_with(const WCHAR* section) {
    SetLastError(static_cast<DWORD>(number(section, u"Error", 0)));
    return FALSE;
}

BOOL bd_open(const WCHAR* printerName, HANDLE* outDevice, DWORD* outOk) {
    log_line("open " + DblNarrow(printerName, 260));
    answer_late(u"Open");
    const long handle = number(u"Open", u"Handle", 4660);
    if (outDevice != nullptr) *outDevice = reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle));
    if (outOk != nullptr) *outOk = static_cast<DWORD>(number(u"Open", u"Ok", 1));
    if (number(u"Open", u"Result", 1) == 0) return fail_with(u"Open");
    return TRUE;
}

BOOL bd_close(HANDLE device) {
    log_line("close " + std::to_string(reinterpret_cast<intptr_t>(device)));
    return TRUE;
}

BOOL bd_request(HANDLE, HANDLE* outRequest, DWORD flags, uint64_t*) {
    log_line("request " + std::to_string(flags));
    answer_late(u"Request");
    if (outRequest != nullptr) *outRequest = reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x5151));
    if (number(u"Request", u"Result", 1) == 0) return fail_with(u"Request");
    return TRUE;
}

BOOL bd_request_group(HANDLE, HANDLE* outGroup, WORD group, DWORD one) {
    log_line("group " + std::to_string(group) + " " + std::to_string(one));
    answer_late(u"Group");
    if (outGroup != nullptr) *outGroup = reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x6161));
    if (number(u"Group", u"Result", 1) == 0) return fail_with(u"Group");
    return TRUE;
}

BOOL bd_get_model_name(HANDLE, DWORD, WCHAR* buffer, DWORD cch) {
    log_line("modelname " + std::to_string(cch));
    answer_late(u"ModelName");
    if (number(u"ModelName", u"Result", 1) == 0) return fail_with(u"ModelName");
    std::string name = text_of(u"ModelName", u"Name");
    // Writes exactly cch characters, unterminated when the name is as long.
    for (DWORD i = 0; buffer != nullptr && i < cch; ++i)
        buffer[i] = i < name.size() ? static_cast<WCHAR>(static_cast<unsigned char>(name[i])) : 0;
    return TRUE;
}

LONG bd_get_property(HANDLE, DWORD id, void* buffer, DWORD cb, DWORD* needed) {
    log_line("getprop " + std::to_string(id) + " size=" + std::to_string(cb));
    WCHAR section[32];
    section_name("Prop", id, section);
    std::string bytes;
    long count = 0;
    if (!property_data(section, &bytes, &count)) {
        if (needed != nullptr) *needed = 0;
        return 0;
    }
    if (needed != nullptr) *needed = static_cast<DWORD>(number(section, u"Needed", static_cast<long>(bytes.size())));
    count = number(section, u"Count", count);
    if (buffer == nullptr) return count;
    answer_late(section);
    std::memcpy(buffer, bytes.data(), bytes.size() < cb ? bytes.size() : cb);
    return number(section, u"Result", count);
}

BOOL bd_get_group_property(HANDLE, WORD groupId, DWORD id, void* buffer, DWORD cb, DWORD* needed) {
    log_line("getgroupprop " + std::to_string(groupId) + " " + std::to_string(id) + " size=" + std::to_string(cb));
    WCHAR section[32];
    section_name("GroupProp", id, section);
    std::string bytes;
    long count = 0;
    if (!property_data(section, &bytes, &count)) {
        if (needed != nullptr) *needed = 0;
        return FALSE;
    }
    if (needed != nullptr) *needed = static_cast<DWORD>(number(section, u"Needed", static_cast<long>(bytes.size())));
    if (buffer == nullptr) {
        if (!has_key(section, u"SizeError")) return TRUE;
        SetLastError(static_cast<DWORD>(number(section, u"SizeError", 0)));
        return FALSE;
    }
    answer_late(section);
    std::memcpy(buffer, bytes.data(), bytes.size() < cb ? bytes.size() : cb);
    return number(section, u"Result", 1) != 0 ? TRUE : FALSE;
}

}  // namespace

QBD_EXPORT BOOL VorneInitializeBidiApiV2W(BidiApiTable* table) {
    log_line("init");
    if (table == nullptr) return FALSE;
    BidiApiTable t{0x51424944, bd_open, bd_close, bd_request, bd_request_group, bd_get_model_name, nullptr,
            bd_get_property, bd_get_group_property};
    DblClearSlot(reinterpret_cast<char*>(&t) + 8, 8, number(u"Init", u"NullSlot", -1));
    *table = t;
    return number(u"Init", u"Result", 1) != 0 ? TRUE : FALSE;
}
