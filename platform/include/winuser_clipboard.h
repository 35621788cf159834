// The clipboard, headless: one clipboard per process, filled by the tests
// (PlatSetClipboardText) or by SetClipboardData. Reset with the machine root.
#pragma once

#include "windef.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CF_TEXT 1
#define CF_UNICODETEXT 13

// Opens the clipboard for the calling thread; FALSE with
// ERROR_ACCESS_DENIED while it is open already.
BOOL OpenClipboard(HWND hWndNewOwner);
// FALSE with ERROR_CLIPBOARD_NOT_OPEN when it is not open.
BOOL CloseClipboard(void);
// Frees what the clipboard holds (it must be open).
BOOL EmptyClipboard(void);
BOOL IsClipboardFormatAvailable(UINT format);
// The clipboard's block of the format (owned by the clipboard, valid until
// it changes); null when it is not open or holds no such data. CF_TEXT is
// the 8-bit text and its terminator.
HANDLE GetClipboardData(UINT uFormat);
// The clipboard takes hMem (a GlobalAlloc block) for the format; the
// block it held for that format is freed. Null when it is not open.
HANDLE SetClipboardData(UINT uFormat, HANDLE hMem);

#ifdef __cplusplus
}
#endif
