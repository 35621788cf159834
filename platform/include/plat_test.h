// Test controls of the platform stand-in.
//
// The stand-in simulates one Windows machine whose state lives in a host
// directory, the machine root. These calls choose the root, write the machine
// profile, move the clock and inject faults. They are not Windows calls and
// only tests, tools and the host program use them.
#pragma once

#include "windef.h"

#ifdef __cplusplus
extern "C" {
#endif

// Chooses the machine root (a host directory, created if missing) and lays
// out its skeleton: drive C: with Windows, System32, the driver directory,
// Temp, ProgramData and the user's profile, plus registry/ and spool/.
// Resets the clock, the fixed time, injected faults and per-process caches.
// Without a call the root comes from the environment variable
// QUMA_MACHINE_ROOT. Answers 1, or 0 when the directory cannot be made.
BOOL PlatSetRoot(const char* hostDir);

// The host path of the machine root ("" when none is set).
const char* PlatGetRoot(void);

// Machine profile (profile.ini in the root): one value per key.
// Keys: OSMajor, OSMinor, OSBuild, OSPlatformId (2 NT, 1 the Windows 9x
// family), ProductType, SuiteMask, CSDVersion, ComputerName, UserName,
// Administrator (0/1), TerminalServer (0/1), CodePage, OEMCodePage, LCID,
// Country, SystemDrive.
// Setting a value rewrites the file; answers 1 or 0.
BOOL PlatSetProfileValue(const char* key, const char* value);
// The value of a key (the built-in default when the file lacks it), copied
// into buf (always terminated). Answers the length of the value.
DWORD PlatGetProfileValue(const char* key, char* buf, DWORD cbBuf);

// Tick clock. GetTickCount runs with the host's monotonic clock until a test
// sets it; from then on it is frozen at that value (a 32-bit millisecond
// count that wraps) and moves only by PlatAdvanceTickCount, until the next
// PlatSetRoot lets it run again. Advancing it also advances the fixed system
// time when one is set.
void PlatSetTickCount(DWORD ms);
void PlatAdvanceTickCount(DWORD ms);
// Fixes the system time (UTC) that GetSystemTime, GetLocalTime and
// GetSystemTimeAsFileTime answer; null returns to the host clock.
void PlatSetSystemTime(const SYSTEMTIME* utc);

// Injected faults. Each kind counts down: the call of that kind numbered
// `nth` (1 = the next one) fails with `error`; with `repeat` it and every
// later call fail until cleared.
typedef enum PLAT_FAULT {
    PLAT_FAULT_WRITE_FILE = 0,     // WriteFile (and the writes inside CopyFileW and profile writes)
    PLAT_FAULT_CREATE_FILE,        // CreateFileW for writing
    PLAT_FAULT_SET_PRINTER_DATA,   // SetPrinterDataW / SetPrinterDataExW
    PLAT_FAULT_LOAD_LIBRARY,       // LoadLibrary*
    PLAT_FAULT_ALLOC,              // Global/Local/Heap Alloc and ReAlloc
    PLAT_FAULT_REG_WRITE,          // RegSetValueExW / RegCreateKeyExW
    PLAT_FAULT_MOVE_FILE,          // MoveFileExW / MoveFileW
    PLAT_FAULT_ENGINE_ALLOC,       // graphics-engine objects (bitmaps, surfaces, palettes, paths, brushes)
    PLAT_FAULT_COLOR_PROFILE,      // OpenColorProfileW
    PLAT_FAULT_COLOR_TRANSFORM,    // CreateColorTransformW
    PLAT_FAULT_COUNT
} PLAT_FAULT;
void PlatInjectFault(PLAT_FAULT kind, DWORD nth, DWORD error, BOOL repeat);
void PlatClearFaults(void);

// Spooler: whether the current user may change a printer (its settings and
// printer data). A refused write answers ERROR_ACCESS_DENIED, as for an
// ordinary user on Windows. Printers start writable; a thread that acts as
// the spooler itself (RevertToPrinterSelf) may always write. Answers 0 when the
// printer does not exist.
BOOL PlatSetPrinterUserAccess(LPCWSTR printerName, BOOL canWrite);

// Spooler: its state files under <root>/spool were changed by other means
// than the spooler calls (a test that edits or corrupts them). The spooler
// keeps what it read from them while no spooler call of any process has
// changed them; after this it checks them again.
void PlatSpoolerFilesChanged(void);

// Memory: the live blocks of GlobalAlloc, LocalAlloc and the process heap
// together. The stand-in's registry keeps every block reachable, so a leak
// shows as a count that grows, not to a leak checker.
DWORD PlatCountMemoryBlocks(void);

// Environment: the nth GetEnvironmentVariableW of the variable `name` from
// now on (1 = the next one) answers as usual and then sets the variable to
// `value` (null deletes it), as another thread of the process does between
// two reads. One script at a time; a new call replaces it. Reset by
// PlatSetRoot.
void PlatScriptEnvironmentChange(LPCWSTR name, DWORD nth, LPCWSTR value);

// Module loader: makes LoadLibrary* of a module file name (e.g.
// u"ZAZADad.dll") fail with ERROR_MOD_NOT_FOUND as if the file were absent,
// or lifts that again.
void PlatSetModuleMissing(LPCWSTR fileName, BOOL missing);

// Synchronisation: the security descriptor that the last CreateMutexW of this
// name passed, as SDDL-like text ("" when none was passed, "D:NO_ACCESS_CONTROL"
// for a null DACL). Answers the text's length, 0 when no such mutex was created.
DWORD PlatGetObjectSecurityText(LPCWSTR objectName, char* buf, DWORD cbBuf);

// Identity of the calling thread in the spooler's sense: the client the
// spooler impersonates (the machine profile's user) or the spooler itself
// after RevertToPrinterSelf (local system, an administrator), until
// ImpersonatePrinterClient takes the token back. Every thread starts as the
// client, and is one again after PlatSetRoot.
typedef enum PLAT_IDENTITY { PLAT_IDENTITY_CLIENT = 0, PLAT_IDENTITY_SPOOLER = 1 } PLAT_IDENTITY;
PLAT_IDENTITY PlatGetThreadIdentity(void);

// Machine knobs beside the profile: the program the process runs, as
// GetModuleFileNameW(NULL) answers it ("C:\Windows\explorer.exe"); null
// returns to the host program's own path. Reset by PlatSetRoot.
void PlatSetProcessImagePath(LPCWSTR windowsPath);

// File security applied with SetFileSecurityW or SetKernelObjectSecurity:
// the file's last applied owner and DACL as SDDL-like text ("O:BA" and/or
// "D:P(A;OICI;0x1f01ff;;;SY)..."), kept per file (hard links share it).
// Answers the text's length, 0 when none was applied or the path does not
// name a file (a link named by the path is not followed).
DWORD PlatGetFileSecurityText(LPCWSTR path, char* buf, DWORD cbBuf);
// How many SetFileSecurityW / SetKernelObjectSecurity calls applied a
// descriptor since the root was set.
DWORD PlatGetFileSecurityCount(void);

// Programs started with CreateProcessW (never run). The script applies to
// the next starts: startError 0 lets them start (else CreateProcessW fails
// with that error); running 1 keeps them running (waits time out, the exit
// code is STILL_ACTIVE) until TerminateProcess; exitCode is what they end
// with. Reset by PlatSetRoot.
void PlatScriptProcess(DWORD startError, BOOL running, DWORD exitCode);
typedef struct PLAT_PROCESS_RECORD {
    WCHAR application[260];   // "" for a null application name
    WCHAR commandLine[1024];  // cut to 1023 characters
    WCHAR currentDirectory[260];
    DWORD creationFlags;
    DWORD startupFlags;       // STARTUPINFOW dwFlags (0 without a record)
    WORD showWindow;          // STARTUPINFOW wShowWindow
    PLAT_IDENTITY identity;   // the starting thread's identity
    DWORD waits;              // WaitForSingleObject calls on its handle
    DWORD lastWaitTimeout;    // the dwMilliseconds of the last one
} PLAT_PROCESS_RECORD;
DWORD PlatGetProcessCount(void);
BOOL PlatGetProcessRecord(DWORD index, PLAT_PROCESS_RECORD* out);

// Message boxes. Answers queued here are taken first, oldest first; then
// the policy answers: PLAT_MSGBOX_FIRST_BUTTON (the default) the type's
// first button, PLAT_MSGBOX_FIXED the given answer, PLAT_MSGBOX_CLOSE what
// closing the box without a choice answers (IDCANCEL where it has Cancel,
// IDOK for MB_OK, IDABORT for MB_ABORTRETRYIGNORE, IDNO for MB_YESNO).
// Reset by PlatSetRoot.
typedef enum PLAT_MSGBOX_POLICY {
    PLAT_MSGBOX_FIRST_BUTTON = 0,
    PLAT_MSGBOX_FIXED = 1,
    PLAT_MSGBOX_CLOSE = 2
} PLAT_MSGBOX_POLICY;
void PlatQueueMessageBoxAnswer(int answer);
void PlatSetMessageBoxPolicy(PLAT_MSGBOX_POLICY policy, int fixedAnswer);
typedef struct PLAT_MESSAGE_BOX {
    HWND owner;
    WCHAR text[4096];   // cut to 4095 characters
    WCHAR caption[262];
    UINT type;
    int answer;
    BOOL queued;        // the answer was a queued one, not the policy's
} PLAT_MESSAGE_BOX;
DWORD PlatGetMessageBoxCount(void);
BOOL PlatGetMessageBox(DWORD index, PLAT_MESSAGE_BOX* out);

// Directory publications asked with SetPrinterW level 7 (an administrator
// handle), in call order. Reset by PlatSetRoot.
typedef struct PLAT_PUBLISH_RECORD {
    WCHAR printer[260];
    DWORD action;   // dwAction
    BOOL hasGuid;   // pszObjectGUID was given
} PLAT_PUBLISH_RECORD;
DWORD PlatGetPublishCount(void);
BOOL PlatGetPublishRecord(DWORD index, PLAT_PUBLISH_RECORD* out);

// Windows made by CreateDialogParamW, in creation order.
typedef struct PLAT_DIALOG_RECORD {
    HWND window;
    HWND owner;
    HINSTANCE module;
    DWORD templateId;   // 0 for a template given by name
    BOOL destroyed;
} PLAT_DIALOG_RECORD;
DWORD PlatGetDialogCount(void);
BOOL PlatGetDialogRecord(DWORD index, PLAT_DIALOG_RECORD* out);
// The window GetActiveWindow answers (null: none).
void PlatSetActiveWindow(HWND window);
// CreateDialogParamW of this template id fails (or works again).
void PlatSetDialogTemplateMissing(DWORD templateId, BOOL missing);

// Printer device contexts (CreateDCW). A handler takes the context's
// escapes (null: they are recorded); answers 0 for a handle that names no
// device context.
typedef int (*PLAT_ESCAPE_HANDLER)(void* context, int escape, int cbIn, const void* in, int cbOut, void* out);
BOOL PlatSetDcEscapeHandler(HDC hdc, PLAT_ESCAPE_HANDLER handler, void* context);
// Escapes recorded on contexts without a handler, oldest first, and the
// document events the drivers heard through device contexts. Reset by
// PlatSetRoot.
typedef struct PLAT_ESCAPE_RECORD {
    HDC dc;
    int escape;
    DWORD cbIn;        // the size the caller gave
    BYTE data[8192];   // its first bytes (at most 8192)
} PLAT_ESCAPE_RECORD;
DWORD PlatGetEscapeCount(void);
BOOL PlatGetEscapeRecord(DWORD index, PLAT_ESCAPE_RECORD* out);
typedef struct PLAT_DOCUMENT_EVENT {
    HDC dc;
    int event;   // DOCUMENTEVENT_*
    int answer;  // what the driver answered
} PLAT_DOCUMENT_EVENT;
DWORD PlatGetDocumentEventCount(void);
BOOL PlatGetDocumentEvent(DWORD index, PLAT_DOCUMENT_EVENT* out);

#ifdef __cplusplus
}
#endif
