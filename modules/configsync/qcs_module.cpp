// Double of the configuration-sync module, installed into a machine root's
// system directory as NWBIDISS.dll. It plays a print server: its kind, the
// printer's name there, the server's OS record, the files it serves, its
// printer data and device mode, and the answer of every call, all from
// C:\NWBIDISS.ini; one line per call goes to the log named by [Log] Path=.
//
// C:\NWBIDISS.ini (defaults in brackets):
//   [Server]  Kind= the server type answered (17)  Name= the printer's name
//             on the server ("SRV-P1")
//   [OS]      Major= (10)  Minor= (0)  Platform= (2)
//   [Result]  one key per export, its answer (0): ServerType goes into the
//             bytes above the kind; the others are answered as they stand
//             (SaveInformationClear, ConnectEx, ClientOSType,
//             RegFileGetSize, GetDataFile, GetPrinterDataSize,
//             GetPrinterData, DevmodeSize, Devmode, DisConnect, SetDevmode)
//   [Files]   <leaf of the server path>=<Windows path of the content>; a
//             leaf without a key has size 0. GetDataFile copies the content
//             to the local path ("%SystemDrive%" there becomes "C:").
//   [PrinterData] <value name>=hex bytes of the server's value under
//             "PrinterDriverData"; a value without a key is missing (size
//             query answers 2).
//   [Devmode] Size= the size answered (1236); the device mode delivered is
//             the caller's size: dmSize 220, dmDriverExtra the rest, the
//             other public bytes 0 and every private byte Fill= (0x5A).
//
// Log lines: "servertype <printer>", "clear <printer> <kind>", "connect
// <kind>", "ostype <kind>", "getsize <kind> <server path> <one>", "getfile
// <server path> > <local path> <size>", "pdsize <printer> <key> <value>",
// "pd <printer> <key> <value> <size>", "devmodesize <printer>", "devmode
// <size>", "disconnect <kind>", "setdevmode <kind> <printer> <library>
// <function>", and "unexpected <export>" for the exports that are only
// looked up.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbl_support.h"
#include "fileapi.h"
#include "handleapi.h"
#include "sysinfoapi.h"
#include "wcrt.h"
#include "winbase_profile.h"

#define QCS_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const WCHAR kIni[] = u"C:\\NWBIDISS.ini";
constexpr uint64_t kHandle = 0x51435300;

void log_line(const std::string& line) { DblAppendLog(kIni, line); }

long number(const WCHAR* section, const WCHAR* key, long fallback) {
    WCHAR text[64];
    if (GetPrivateProfileStringW(section, key, u"", text, 64, kIni) == 0) return fallback;
    return std::strtol(DblNarrow(text, 64).c_str(), nullptr, 0);
}

int32_t result(const WCHAR* key) { return static_cast<int32_t>(number(u"Result", key, 0)); }

std::u16string wide(const char* s) {
    std::u16string out;
    for (size_t i = 0; s != nullptr && s[i] != 0; ++i) out += static_cast<char16_t>(static_cast<unsigned char>(s[i]));
    return out;
}

std::string safe(const char* s) { return s != nullptr ? std::string(s) : std::string("(null)"); }

// The leaf of a server path (after its last backslash).
std::u16string leaf_of(const char* path) {
    std::u16string p = wide(path);
    const size_t cut = p.find_last_of(u'\\');
    return cut == std::u16string::npos ? p : p.substr(cut + 1);
}

// The content the server holds for a server path; false without one.
bool file_content(const char* serverPath, std::string* bytes) {
    WCHAR source[MAX_PATH];
    const std::u16string leaf = leaf_of(serverPath);
    if (GetPrivateProfileStringW(u"Files", leaf.c_str(), u"", source, MAX_PATH, kIni) == 0) return false;
    HANDLE f = CreateFileW(source, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    bytes->clear();
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(f, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes->append(chunk, got);
    CloseHandle(f);
    return true;
}

// The server's printer-data value as bytes; false without one.
bool printer_value(const char* valueName, std::vector<uint8_t>* bytes) {
    WCHAR hex[2048];
    const std::u16string key = wide(valueName);
    if (GetPrivateProfileStringW(u"PrinterData", key.c_str(), u"", hex, 2048, kIni) == 0) return false;
    const std::string text = DblNarrow(hex, 2048);
    bytes->clear();
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes->push_back(static_cast<uint8_t>(std::strtoul(text.substr(i, 2).c_str(), nullptr, 16)));
    return true;
}

}  // namespace

QCS_EXPORT int32_t VNGetServerType(const WCHAR* printerName, uint32_t cbName, uint32_t cbInfo, WCHAR* outName,
                                   void* outInfo) {
    log_line("servertype " + DblNarrow(printerName, 260));
    WCHAR name[260] = {};
    GetPrivateProfileStringW(u"Server", u"Name", u"SRV-P1", name, 260, kIni);
    if (outName != nullptr) {
        const size_t cch = cbName / sizeof(WCHAR);
        size_t i = 0;
        for (; i + 1 < cch && name[i] != 0; ++i) outName[i] = name[i];
        if (cch > 0) outName[i] = 0;
    }
    if (outInfo != nullptr && cbInfo > 0) std::memset(outInfo, 0x11, cbInfo);
    return static_cast<int32_t>(number(u"Server", u"Kind", 17)) + (result(u"ServerType") << 8);
}

QCS_EXPORT int32_t VNSaveInformationClear(const WCHAR* printerName, uint8_t kind) {
    log_line("clear " + DblNarrow(printerName, 260) + " " + std::to_string(kind));
    return result(u"SaveInformationClear");
}

QCS_EXPORT int32_t VNPrintConfigConnectEx(uint8_t kind, uint64_t* outHandle, void* connection, void* serverInfo,
                                          void* unread) {
    (void)serverInfo;
    (void)unread;
    log_line("connect " + std::to_string(kind));
    const int32_t rc = result(u"ConnectEx");
    if (rc == 0 && outHandle != nullptr) *outHandle = kHandle;
    if (connection != nullptr) std::memset(connection, 0x22, 512);
    return rc;
}

QCS_EXPORT int32_t VNClientOSType(uint64_t handle, uint8_t kind, OSVERSIONINFOW* out) {
    (void)handle;
    log_line("ostype " + std::to_string(kind));
    if (out != nullptr) {
        out->dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
        out->dwMajorVersion = static_cast<DWORD>(number(u"OS", u"Major", 10));
        out->dwMinorVersion = static_cast<DWORD>(number(u"OS", u"Minor", 0));
        out->dwPlatformId = static_cast<DWORD>(number(u"OS", u"Platform", 2));
    }
    return result(u"ClientOSType");
}

QCS_EXPORT int32_t VNRegFileGetSize(uint64_t handle, uint8_t kind, const char* serverPath, uint8_t one, void* null,
                                    uint32_t* outSize) {
    (void)handle;
    (void)null;
    log_line("getsize " + std::to_string(kind) + " " + safe(serverPath) + " " + std::to_string(one));
    std::string bytes;
    if (outSize != nullptr) *outSize = file_content(serverPath, &bytes) ? static_cast<uint32_t>(bytes.size()) : 0;
    return result(u"RegFileGetSize");
}

QCS_EXPORT int32_t VNRegFileGetData(uint64_t, uint8_t, const char*, void*, uint32_t) {
    log_line("unexpected VNRegFileGetData");
    return 1;
}

QCS_EXPORT int32_t VNGetDataFile(uint64_t handle, uint8_t kind, const char* serverPath, const char* localPath,
                                 void* a, void* b, uint32_t size) {
    (void)handle;
    (void)kind;
    (void)a;
    (void)b;
    log_line("getfile " + safe(serverPath) + " > " + safe(localPath) + " " + std::to_string(size));
    const int32_t rc = result(u"GetDataFile");
    if (rc != 0) return rc;
    std::string bytes;
    if (!file_content(serverPath, &bytes)) return 3;
    std::u16string local = wide(localPath);
    const std::u16string macro = u"%SystemDrive%";
    if (local.size() >= macro.size() && lstrcmpiW(local.substr(0, macro.size()).c_str(), macro.c_str()) == 0)
        local = u"C:" + local.substr(macro.size());
    HANDLE f = CreateFileW(local.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return 4;
    DWORD written = 0;
    WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(f);
    return 0;
}

QCS_EXPORT int32_t VNGetPrinterDataSize(uint64_t handle, uint8_t kind, const char* printer, const char* key,
                                        const char* value, uint32_t* outSize) {
    (void)handle;
    (void)kind;
    log_line("pdsize " + safe(printer) + " " + safe(key) + " " + safe(value));
    std::vector<uint8_t> bytes;
    if (!printer_value(value, &bytes)) return 2;
    if (outSize != nullptr) *outSize = static_cast<uint32_t>(bytes.size());
    return result(u"GetPrinterDataSize");
}

QCS_EXPORT int32_t VNGetPrinterData(uint64_t handle, uint8_t kind, const char* printer, const char* key,
                                    const char* value, uint32_t size, uint8_t* out) {
    (void)handle;
    (void)kind;
    log_line("pd " + safe(printer) + " " + safe(key) + " " + safe(value) + " " + std::to_string(size));
    std::vector<uint8_t> bytes;
    if (!printer_value(value, &bytes)) return 2;
    if (out != nullptr) std::memcpy(out, bytes.data(), bytes.size() < size ? bytes.size() : size);
    return result(u"GetPrinterData");
}

QCS_EXPORT int32_t VNDevmodeSize(uint64_t handle, uint8_t kind, const char* printer, uint32_t* outSize) {
    (void)handle;
    (void)kind;
    log_line("devmodesize " + safe(printer));
    if (outSize != nullptr) *outSize = static_cast<uint32_t>(number(u"Devmode", u"Size", 1236));
    return result(u"DevmodeSize");
}

QCS_EXPORT int32_t VNDevmode(uint64_t handle, uint8_t kind, const char* printer, uint32_t size, void* out) {
    (void)handle;
    (void)kind;
    (void)printer;
    log_line("devmode " + std::to_string(size));
    if (out != nullptr && size >= 220) {
        auto* bytes = static_cast<uint8_t*>(out);
        std::memset(bytes, 0, size);
        const uint16_t cbPublic = 220;
        const uint16_t cbPrivate = static_cast<uint16_t>(size - 220);
        std::memcpy(bytes + 68, &cbPublic, 2);
        std::memcpy(bytes + 70, &cbPrivate, 2);
        std::memset(bytes + 220, static_cast<int>(number(u"Devmode", u"Fill", 0x5A)), size - 220);
    }
    return result(u"Devmode");
}

QCS_EXPORT int32_t VNSetDevmode(uint8_t kind, const WCHAR* printerName, const WCHAR* library, const WCHAR* function,
                                uint32_t a, uint32_t b) {
    log_line("setdevmode " + std::to_string(kind) + " " + DblNarrow(printerName, 260) + " " + DblNarrow(library, 260) +
             " " + DblNarrow(function, 64) + " " + std::to_string(a) + " " + std::to_string(b));
    return result(u"SetDevmode");
}

QCS_EXPORT int32_t VNSaveDevmodeClear(const WCHAR*, uint8_t) {
    log_line("unexpected VNSaveDevmodeClear");
    return 1;
}

QCS_EXPORT int32_t VNPrintConfigDisConnect(uint64_t handle, void* connection, uint8_t kind) {
    (void)connection;
    log_line("disconnect " + std::to_string(kind) + (handle == kHandle ? "" : " bad-handle"));
    return result(u"DisConnect");
}

QCS_EXPORT int32_t VNPrintConfigConnect(uint8_t, uint64_t*) {
    log_line("unexpected VNPrintConfigConnect");
    return 1;
}
