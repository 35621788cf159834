// The bodies of the exports whose own work comes later: the device property
// sheet and the printer properties answer their failure values. (The other
// bodies are in the files of their work; DllMain's is PrnDllMain.) No body
// shows a message.

#include "prn.h"

LONG PrnDevicePropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam) {
    (void)info;
    (void)lParam;
    return -1;
}

BOOL PrnPrinterProperties(HWND window, HANDLE printer) {
    (void)window;
    (void)printer;
    return FALSE;
}
