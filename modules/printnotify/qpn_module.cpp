// Double of the print-notification component, installed into a machine
// root's system directory as ZAZADad.dll. It answers from C:\ZAZADad.ini and
// appends one line per call to the log named by [Log] Path= of that file.
//
// Exports (C linkage, each answering 0 on success, a failure code otherwise):
//   VNGetPrintNotificationCapability(printerName, caps)
//       [Capability] Result= the answer (0)  Caps= written to *caps (3)
//   VNGetPrintNotificationValue(value)
//       [Value] Result= the answer (0)  Value= written to *value (3)
// Nothing is written through a pointer when the answer is not 0.
//
// Log lines: "capability <printer>", "value".
#include <cstdlib>
#include <string>

#include "dbl_support.h"
#include "winbase_profile.h"

#define QPN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const WCHAR kIni[] = u"C:\\ZAZADad.ini";

DWORD number(const WCHAR* section, const WCHAR* key, DWORD fallback) {
    WCHAR text[32];
    if (GetPrivateProfileStringW(section, key, u"", text, 32, kIni) == 0) return fallback;
    return static_cast<DWORD>(std::strtoul(DblNarrow(text, 32).c_str(), nullptr, 0));
}

}  // namespace

QPN_EXPORT DWORD VNGetPrintNotificationCapability(const char* printerName, DWORD* caps) {
    DblAppendLog(kIni, std::string("capability ") + (printerName != nullptr ? printerName : "<null>"));
    const DWORD result = number(u"Capability", u"Result", 0);
    if (result == 0 && caps != nullptr) *caps = number(u"Capability", u"Caps", 3);
    return result;
}

QPN_EXPORT DWORD VNGetPrintNotificationValue(DWORD* value) {
    DblAppendLog(kIni, "value");
    const DWORD result = number(u"Value", u"Result", 0);
    if (result == 0 && value != nullptr) *value = number(u"Value", u"Value", 3);
    return result;
}
