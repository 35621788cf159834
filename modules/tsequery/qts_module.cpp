// Double of the terminal-server query module.
//
// Export (C linkage, no arguments):
//   _IsTSE_WMICOM_QUMA_Printer_Driver   answers [Answer] Value= of
//                                       C:\QM00T150.ini (0 without one) and
//                                       counts the call in [Calls] Count= of
//                                       the same file.
#include "winuser.h"
#include "winbase_profile.h"

#define QTS_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const WCHAR kIniPath[] = u"C:\\QM00T150.ini";

}  // namespace

// The export's name begins with an underscore and a capital, which C++
// reserves; the symbol gets it through an assembler label.
QTS_EXPORT int QtsIsTerminalServer(void) __asm__("_IsTSE_WMICOM_QUMA_Printer_Driver");

QTS_EXPORT int QtsIsTerminalServer(void) {
    UINT calls = GetPrivateProfileIntW(u"Calls", u"Count", 0, kIniPath);
    WCHAR text[16];
    wsprintfW(text, u"%u", calls + 1);
    WritePrivateProfileStringW(u"Calls", u"Count", text, kIniPath);
    return static_cast<int>(GetPrivateProfileIntW(u"Answer", u"Value", 0, kIniPath));
}
