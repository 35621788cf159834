// Print spooler: printer, driver, form and job records, and the spooler calls.
#pragma once

#include "windef.h"
#include "wingdi.h"

// PRINTER_INFO_2W, 136 bytes.
//   +0 pServerName +8 pPrinterName +16 pShareName +24 pPortName +32 pDriverName
//   +40 pComment +48 pLocation +56 pDevMode +64 pSepFile +72 pPrintProcessor
//   +80 pDatatype +88 pParameters +96 pSecurityDescriptor +104 Attributes
//   +108 Priority +112 DefaultPriority +116 StartTime +120 UntilTime
//   +124 Status +128 cJobs +132 AveragePPM
typedef struct _PRINTER_INFO_2W {
    LPWSTR pServerName;
    LPWSTR pPrinterName;
    LPWSTR pShareName;
    LPWSTR pPortName;
    LPWSTR pDriverName;
    LPWSTR pComment;
    LPWSTR pLocation;
    LPDEVMODEW pDevMode;
    LPWSTR pSepFile;
    LPWSTR pPrintProcessor;
    LPWSTR pDatatype;
    LPWSTR pParameters;
    PVOID pSecurityDescriptor;
    DWORD Attributes;
    DWORD Priority;
    DWORD DefaultPriority;
    DWORD StartTime;
    DWORD UntilTime;
    DWORD Status;
    DWORD cJobs;
    DWORD AveragePPM;
} PRINTER_INFO_2W, *PPRINTER_INFO_2W, *LPPRINTER_INFO_2W;
static_assert(sizeof(PRINTER_INFO_2W) == 136);
static_assert(offsetof(PRINTER_INFO_2W, pPrinterName) == 8);
static_assert(offsetof(PRINTER_INFO_2W, pShareName) == 16);
static_assert(offsetof(PRINTER_INFO_2W, pPortName) == 24);
static_assert(offsetof(PRINTER_INFO_2W, pDriverName) == 32);
static_assert(offsetof(PRINTER_INFO_2W, pComment) == 40);
static_assert(offsetof(PRINTER_INFO_2W, pLocation) == 48);
static_assert(offsetof(PRINTER_INFO_2W, pDevMode) == 56);
static_assert(offsetof(PRINTER_INFO_2W, pSepFile) == 64);
static_assert(offsetof(PRINTER_INFO_2W, pPrintProcessor) == 72);
static_assert(offsetof(PRINTER_INFO_2W, pDatatype) == 80);
static_assert(offsetof(PRINTER_INFO_2W, pParameters) == 88);
static_assert(offsetof(PRINTER_INFO_2W, pSecurityDescriptor) == 96);
static_assert(offsetof(PRINTER_INFO_2W, Attributes) == 104);
static_assert(offsetof(PRINTER_INFO_2W, Priority) == 108);
static_assert(offsetof(PRINTER_INFO_2W, DefaultPriority) == 112);
static_assert(offsetof(PRINTER_INFO_2W, StartTime) == 116);
static_assert(offsetof(PRINTER_INFO_2W, UntilTime) == 120);
static_assert(offsetof(PRINTER_INFO_2W, Status) == 124);
static_assert(offsetof(PRINTER_INFO_2W, cJobs) == 128);
static_assert(offsetof(PRINTER_INFO_2W, AveragePPM) == 132);

// PRINTER_INFO_1W, 32 bytes: +0 Flags +8 pDescription +16 pName +24 pComment
typedef struct _PRINTER_INFO_1W {
    DWORD Flags;
    LPWSTR pDescription;
    LPWSTR pName;
    LPWSTR pComment;
} PRINTER_INFO_1W, *PPRINTER_INFO_1W;
static_assert(sizeof(PRINTER_INFO_1W) == 32 && offsetof(PRINTER_INFO_1W, pComment) == 24);

// PRINTER_INFO_4W, 24 bytes: +0 pPrinterName +8 pServerName +16 Attributes
typedef struct _PRINTER_INFO_4W {
    LPWSTR pPrinterName;
    LPWSTR pServerName;
    DWORD Attributes;
} PRINTER_INFO_4W, *PPRINTER_INFO_4W;
static_assert(sizeof(PRINTER_INFO_4W) == 24 && offsetof(PRINTER_INFO_4W, Attributes) == 16);

// PRINTER_INFO_5W, 32 bytes: +0 pPrinterName +8 pPortName +16 Attributes
//   +20 DeviceNotSelectedTimeout +24 TransmissionRetryTimeout
typedef struct _PRINTER_INFO_5W {
    LPWSTR pPrinterName;
    LPWSTR pPortName;
    DWORD Attributes;
    DWORD DeviceNotSelectedTimeout;
    DWORD TransmissionRetryTimeout;
} PRINTER_INFO_5W, *PPRINTER_INFO_5W;
static_assert(sizeof(PRINTER_INFO_5W) == 32 && offsetof(PRINTER_INFO_5W, TransmissionRetryTimeout) == 24);

// PRINTER_INFO_8W / 9W, 8 bytes: +0 pDevMode (global / per-user device mode)
typedef struct _PRINTER_INFO_8W {
    LPDEVMODEW pDevMode;
} PRINTER_INFO_8W, *PPRINTER_INFO_8W;
typedef struct _PRINTER_INFO_9W {
    LPDEVMODEW pDevMode;
} PRINTER_INFO_9W, *PPRINTER_INFO_9W;
static_assert(sizeof(PRINTER_INFO_8W) == 8 && sizeof(PRINTER_INFO_9W) == 8);

// DRIVER_INFO_2W, 48 bytes: +0 cVersion +8 pName +16 pEnvironment
//   +24 pDriverPath +32 pDataFile +40 pConfigFile
typedef struct _DRIVER_INFO_2W {
    DWORD cVersion;
    LPWSTR pName;
    LPWSTR pEnvironment;
    LPWSTR pDriverPath;
    LPWSTR pDataFile;
    LPWSTR pConfigFile;
} DRIVER_INFO_2W, *PDRIVER_INFO_2W, *LPDRIVER_INFO_2W;
static_assert(sizeof(DRIVER_INFO_2W) == 48);
static_assert(offsetof(DRIVER_INFO_2W, pName) == 8 && offsetof(DRIVER_INFO_2W, pEnvironment) == 16);
static_assert(offsetof(DRIVER_INFO_2W, pDriverPath) == 24 && offsetof(DRIVER_INFO_2W, pDataFile) == 32);
static_assert(offsetof(DRIVER_INFO_2W, pConfigFile) == 40);

// DRIVER_INFO_3W, 80 bytes: DRIVER_INFO_2W, then +48 pHelpFile
//   +56 pDependentFiles (double-NUL list) +64 pMonitorName +72 pDefaultDataType
typedef struct _DRIVER_INFO_3W {
    DWORD cVersion;
    LPWSTR pName;
    LPWSTR pEnvironment;
    LPWSTR pDriverPath;
    LPWSTR pDataFile;
    LPWSTR pConfigFile;
    LPWSTR pHelpFile;
    LPWSTR pDependentFiles;
    LPWSTR pMonitorName;
    LPWSTR pDefaultDataType;
} DRIVER_INFO_3W, *PDRIVER_INFO_3W, *LPDRIVER_INFO_3W;
static_assert(sizeof(DRIVER_INFO_3W) == 80);
static_assert(offsetof(DRIVER_INFO_3W, pConfigFile) == 40 && offsetof(DRIVER_INFO_3W, pHelpFile) == 48);
static_assert(offsetof(DRIVER_INFO_3W, pDependentFiles) == 56 && offsetof(DRIVER_INFO_3W, pMonitorName) == 64);
static_assert(offsetof(DRIVER_INFO_3W, pDefaultDataType) == 72);

// FORM_INFO_1W, 40 bytes: +0 Flags +8 pName +16 Size (0.001 mm)
//   +24 ImageableArea (0.001 mm)
#define FORM_USER 0x00000000
#define FORM_BUILTIN 0x00000001
#define FORM_PRINTER 0x00000002
typedef struct _FORM_INFO_1W {
    DWORD Flags;
    LPWSTR pName;
    SIZEL Size;
    RECTL ImageableArea;
} FORM_INFO_1W, *PFORM_INFO_1W, *LPFORM_INFO_1W;
static_assert(sizeof(FORM_INFO_1W) == 40);
static_assert(offsetof(FORM_INFO_1W, pName) == 8 && offsetof(FORM_INFO_1W, Size) == 16);
static_assert(offsetof(FORM_INFO_1W, ImageableArea) == 24);

// JOB_INFO_1W, 96 bytes: +0 JobId +8 pPrinterName +16 pMachineName
//   +24 pUserName +32 pDocument +40 pDatatype +48 pStatus +56 Status
//   +60 Priority +64 Position +68 TotalPages +72 PagesPrinted +76 Submitted
typedef struct _JOB_INFO_1W {
    DWORD JobId;
    LPWSTR pPrinterName;
    LPWSTR pMachineName;
    LPWSTR pUserName;
    LPWSTR pDocument;
    LPWSTR pDatatype;
    LPWSTR pStatus;
    DWORD Status;
    DWORD Priority;
    DWORD Position;
    DWORD TotalPages;
    DWORD PagesPrinted;
    SYSTEMTIME Submitted;
} JOB_INFO_1W, *PJOB_INFO_1W, *LPJOB_INFO_1W;
static_assert(sizeof(JOB_INFO_1W) == 96);
static_assert(offsetof(JOB_INFO_1W, pPrinterName) == 8 && offsetof(JOB_INFO_1W, pDocument) == 32);
static_assert(offsetof(JOB_INFO_1W, pStatus) == 48 && offsetof(JOB_INFO_1W, Status) == 56);
static_assert(offsetof(JOB_INFO_1W, Priority) == 60 && offsetof(JOB_INFO_1W, Position) == 64);
static_assert(offsetof(JOB_INFO_1W, TotalPages) == 68 && offsetof(JOB_INFO_1W, PagesPrinted) == 72);
static_assert(offsetof(JOB_INFO_1W, Submitted) == 76);

// JOB_INFO_2W, 160 bytes: +0 JobId +8 pPrinterName +16 pMachineName
//   +24 pUserName +32 pDocument +40 pNotifyName +48 pDatatype
//   +56 pPrintProcessor +64 pParameters +72 pDriverName +80 pDevMode
//   +88 pStatus +96 pSecurityDescriptor +104 Status +108 Priority
//   +112 Position +116 StartTime +120 UntilTime +124 TotalPages +128 Size
//   +132 Submitted +148 Time +152 PagesPrinted
typedef struct _JOB_INFO_2W {
    DWORD JobId;
    LPWSTR pPrinterName;
    LPWSTR pMachineName;
    LPWSTR pUserName;
    LPWSTR pDocument;
    LPWSTR pNotifyName;
    LPWSTR pDatatype;
    LPWSTR pPrintProcessor;
    LPWSTR pParameters;
    LPWSTR pDriverName;
    LPDEVMODEW pDevMode;
    LPWSTR pStatus;
    PVOID pSecurityDescriptor;
    DWORD Status;
    DWORD Priority;
    DWORD Position;
    DWORD StartTime;
    DWORD UntilTime;
    DWORD TotalPages;
    DWORD Size;
    SYSTEMTIME Submitted;
    DWORD Time;
    DWORD PagesPrinted;
} JOB_INFO_2W, *PJOB_INFO_2W, *LPJOB_INFO_2W;
static_assert(sizeof(JOB_INFO_2W) == 160);
static_assert(offsetof(JOB_INFO_2W, pNotifyName) == 40 && offsetof(JOB_INFO_2W, pDriverName) == 72);
static_assert(offsetof(JOB_INFO_2W, pDevMode) == 80 && offsetof(JOB_INFO_2W, pSecurityDescriptor) == 96);
static_assert(offsetof(JOB_INFO_2W, Status) == 104 && offsetof(JOB_INFO_2W, TotalPages) == 124);
static_assert(offsetof(JOB_INFO_2W, Size) == 128 && offsetof(JOB_INFO_2W, Submitted) == 132);
static_assert(offsetof(JOB_INFO_2W, Time) == 148 && offsetof(JOB_INFO_2W, PagesPrinted) == 152);

// PRINTER_DEFAULTSW, 24 bytes: +0 pDatatype +8 pDevMode +16 DesiredAccess
typedef struct _PRINTER_DEFAULTSW {
    LPWSTR pDatatype;
    LPDEVMODEW pDevMode;
    DWORD DesiredAccess;
} PRINTER_DEFAULTSW, *PPRINTER_DEFAULTSW, *LPPRINTER_DEFAULTSW;
static_assert(sizeof(PRINTER_DEFAULTSW) == 24 && offsetof(PRINTER_DEFAULTSW, DesiredAccess) == 16);

#define PRINTER_ACCESS_ADMINISTER 0x00000004
#define PRINTER_ACCESS_USE 0x00000008
#define PRINTER_ALL_ACCESS 0x000F000C
#define SERVER_ACCESS_ADMINISTER 0x00000001

#define PRINTER_ATTRIBUTE_QUEUED 0x00000001
#define PRINTER_ATTRIBUTE_DEFAULT 0x00000004
#define PRINTER_ATTRIBUTE_SHARED 0x00000008
#define PRINTER_ATTRIBUTE_NETWORK 0x00000010
#define PRINTER_ATTRIBUTE_LOCAL 0x00000040
#define PRINTER_ATTRIBUTE_ENABLE_BIDI 0x00000800

// ---- spooler calls (declared below by the spooler family)

#include "winerror.h"

// Handle types the spooler calls take.
typedef HANDLE* LPHANDLE;

// Spooler error codes beside the ones in winerror.h.

// EnumPrintersW flags
#define PRINTER_ENUM_DEFAULT 0x00000001
#define PRINTER_ENUM_LOCAL 0x00000002
#define PRINTER_ENUM_CONNECTIONS 0x00000004
#define PRINTER_ENUM_FAVORITE 0x00000004
#define PRINTER_ENUM_NAME 0x00000008
#define PRINTER_ENUM_REMOTE 0x00000010
#define PRINTER_ENUM_SHARED 0x00000020
#define PRINTER_ENUM_NETWORK 0x00000040

// PRINTER_INFO_1W Flags
#define PRINTER_ENUM_EXPAND 0x00004000
#define PRINTER_ENUM_CONTAINER 0x00008000
#define PRINTER_ENUM_ICON8 0x00800000

// Printer status bits (PRINTER_INFO_2W Status)
#define PRINTER_STATUS_PAUSED 0x00000001
#define PRINTER_STATUS_ERROR 0x00000002
#define PRINTER_STATUS_PENDING_DELETION 0x00000004

// SetPrinterW commands (level 0)
#define PRINTER_CONTROL_PAUSE 1
#define PRINTER_CONTROL_RESUME 2
#define PRINTER_CONTROL_PURGE 3
#define PRINTER_CONTROL_SET_STATUS 4

// AddPrinterDriverExW file copy flags
#define APD_STRICT_UPGRADE 0x00000001
#define APD_STRICT_DOWNGRADE 0x00000002
#define APD_COPY_ALL_FILES 0x00000004
#define APD_COPY_NEW_FILES 0x00000008
#define APD_COPY_FROM_DIRECTORY 0x00000010

// SetJobW commands
#define JOB_CONTROL_PAUSE 1
#define JOB_CONTROL_RESUME 2
#define JOB_CONTROL_CANCEL 3
#define JOB_CONTROL_RESTART 4
#define JOB_CONTROL_DELETE 5
#define JOB_CONTROL_SENT_TO_PRINTER 6
#define JOB_CONTROL_LAST_PAGE_EJECTED 7

// Job status bits (JOB_INFO_1W / JOB_INFO_2W Status)
#define JOB_STATUS_PAUSED 0x00000001
#define JOB_STATUS_ERROR 0x00000002
#define JOB_STATUS_DELETING 0x00000004
#define JOB_STATUS_SPOOLING 0x00000008
#define JOB_STATUS_PRINTING 0x00000010
#define JOB_STATUS_OFFLINE 0x00000020
#define JOB_STATUS_PAPEROUT 0x00000040
#define JOB_STATUS_PRINTED 0x00000080
#define JOB_STATUS_DELETED 0x00000100
#define JOB_STATUS_BLOCKED_DEVQ 0x00000200
#define JOB_STATUS_USER_INTERVENTION 0x00000400
#define JOB_STATUS_RESTART 0x00000800
#define JOB_STATUS_COMPLETE 0x00001000
#define JOB_STATUS_RETAINED 0x00002000

#define JOB_POSITION_UNSPECIFIED 0
#define DEF_PRIORITY 1
#define MIN_PRIORITY 1
#define MAX_PRIORITY 99

// DOC_INFO_1W, 24 bytes: +0 pDocName +8 pOutputFile +16 pDatatype
typedef struct _DOC_INFO_1W {
    LPWSTR pDocName;
    LPWSTR pOutputFile;
    LPWSTR pDatatype;
} DOC_INFO_1W, *PDOC_INFO_1W, *LPDOC_INFO_1W;
static_assert(sizeof(DOC_INFO_1W) == 24);
static_assert(offsetof(DOC_INFO_1W, pOutputFile) == 8 && offsetof(DOC_INFO_1W, pDatatype) == 16);

// PRINTER_ENUM_VALUESW, 32 bytes: +0 pValueName +8 cbValueName +12 dwType
//   +16 pData +24 cbData
typedef struct _PRINTER_ENUM_VALUESW {
    LPWSTR pValueName;
    DWORD cbValueName;
    DWORD dwType;
    LPBYTE pData;
    DWORD cbData;
} PRINTER_ENUM_VALUESW, *PPRINTER_ENUM_VALUESW;
static_assert(sizeof(PRINTER_ENUM_VALUESW) == 32);
static_assert(offsetof(PRINTER_ENUM_VALUESW, cbValueName) == 8 && offsetof(PRINTER_ENUM_VALUESW, dwType) == 12);
static_assert(offsetof(PRINTER_ENUM_VALUESW, pData) == 16 && offsetof(PRINTER_ENUM_VALUESW, cbData) == 24);

// PRINTER_OPTIONSW, 8 bytes: +0 cbSize +4 dwFlags
#define PRINTER_OPTION_NO_CACHE 0x00000001
#define PRINTER_OPTION_CACHE 0x00000002
#define PRINTER_OPTION_CLIENT_CHANGE 0x00000004
#define PRINTER_OPTION_NO_CLIENT_DATA 0x00000008
typedef struct _PRINTER_OPTIONSW {
    UINT cbSize;
    DWORD dwFlags;
} PRINTER_OPTIONSW, *PPRINTER_OPTIONSW;
static_assert(sizeof(PRINTER_OPTIONSW) == 8);

#ifdef __cplusplus
extern "C" {
#endif

// ---- printers and the server handle
// A null or empty name opens the local print server; DesiredAccess 0 (or no
// defaults) means PRINTER_ACCESS_USE. Administer access asked by a user who
// is not an administrator answers ERROR_ACCESS_DENIED.
BOOL OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault);
// OpenPrinterW; the options (cache hints) are checked for size and ignored.
BOOL OpenPrinter2W(LPCWSTR pPrinterName, LPHANDLE phPrinter, PPRINTER_DEFAULTSW pDefault,
                   PPRINTER_OPTIONSW pOptions);
BOOL ClosePrinter(HANDLE hPrinter);
// Level 2 on the local machine (pName null); answers a handle opened with
// PRINTER_ALL_ACCESS. Needs an administrator.
HANDLE AddPrinterW(LPWSTR pName, DWORD Level, LPBYTE pPrinter);
// Removes the printer at once when no job is queued, else marks it pending
// deletion (removed when its last job ends).
BOOL DeletePrinter(HANDLE hPrinter);
// Levels 1, 2, 4, 5, 8, 9.
BOOL GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded);
// Level 0 with a PRINTER_CONTROL_* command, or levels 2, 8, 9 with Command 0.
BOOL SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command);
// PRINTER_ENUM_LOCAL (or PRINTER_ENUM_DEFAULT / PRINTER_ENUM_NAME with a null
// or local name); levels 1, 2, 4, 5. Printers come in creation order.
BOOL EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf, LPDWORD pcbNeeded,
                   LPDWORD pcReturned);
BOOL GetDefaultPrinterW(LPWSTR pszBuffer, LPDWORD pcchBuffer);
// A null or empty name chooses the first printer.
BOOL SetDefaultPrinterW(LPCWSTR pszPrinter);

// ---- drivers ("Windows x64", version 3, files in the driver directory)
// Levels 2 and 3; each file given by a full path is copied into the driver
// directory, a bare file name must already be there.
BOOL AddPrinterDriverW(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo);
BOOL AddPrinterDriverExW(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo, DWORD dwFileCopyFlags);
// ERROR_PRINTER_DRIVER_IN_USE while a printer uses the driver; the files stay.
BOOL DeletePrinterDriverW(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pDriverName);
BOOL EnumPrinterDriversW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                         LPDWORD pcbNeeded, LPDWORD pcReturned);
BOOL GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                       LPDWORD pcbNeeded);
// Level 1: "C:\Windows\System32\spool\drivers\x64" (the version folder "3"
// is not part of it).
BOOL GetPrinterDriverDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory,
                                DWORD cbBuf, LPDWORD pcbNeeded);

// ---- printer data: answer a Win32 error code (the last error is not set)
// Values of key "PrinterDriverData". ERROR_MORE_DATA with *pcbNeeded when
// nSize is too small, ERROR_FILE_NOT_FOUND when there is no such value.
DWORD GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                      LPDWORD pcbNeeded);
DWORD GetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, LPDWORD pType, LPBYTE pData,
                        DWORD nSize, LPDWORD pcbNeeded);
// Needs a handle opened with PRINTER_ACCESS_ADMINISTER and a writable
// printer (PlatSetPrinterUserAccess): ERROR_ACCESS_DENIED otherwise.
DWORD SetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData);
DWORD SetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD Type, LPBYTE pData,
                        DWORD cbData);
DWORD DeletePrinterDataW(HANDLE hPrinter, LPWSTR pValueName);
DWORD DeletePrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName);
// Removes a key, its values and its subkeys.
DWORD DeletePrinterKeyW(HANDLE hPrinter, LPCWSTR pKeyName);
// Values in creation order. With cbValueName 0 and cbData 0 the first call
// answers the largest name and data sizes of all values in *pcbValueName and
// *pcbData. ERROR_MORE_DATA when a buffer is too small, ERROR_NO_MORE_ITEMS
// past the last value.
DWORD EnumPrinterDataW(HANDLE hPrinter, DWORD dwIndex, LPWSTR pValueName, DWORD cbValueName, LPDWORD pcbValueName,
                       LPDWORD pType, LPBYTE pData, DWORD cbData, LPDWORD pcbData);
// PRINTER_ENUM_VALUESW records followed by their names and data;
// ERROR_MORE_DATA with *pcbEnumValues when the buffer is too small.
DWORD EnumPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPBYTE pEnumValues, DWORD cbEnumValues,
                         LPDWORD pcbEnumValues, LPDWORD pnEnumValues);
// The direct subkeys of a key (an empty name is the root) as a double-NUL
// list; ERROR_MORE_DATA with *pcbSubkey when the buffer is too small.
DWORD EnumPrinterKeyW(HANDLE hPrinter, LPCWSTR pKeyName, LPWSTR pSubkey, DWORD cbSubkey, LPDWORD pcbSubkey);

// ---- forms (machine-wide; the handle may be a printer or the server)
// Level 1: the built-in forms, then the user forms in the order added.
BOOL EnumFormsW(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned);
BOOL GetFormW(HANDLE hPrinter, LPWSTR pFormName, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded);
// ERROR_FILE_EXISTS for a name already in use; ERROR_INVALID_FORM_SIZE for
// an empty size or an imageable area outside the form.
BOOL AddFormW(HANDLE hPrinter, DWORD Level, LPBYTE pForm);
// Built-in forms cannot be deleted or changed (ERROR_INVALID_PARAMETER).
BOOL DeleteFormW(HANDLE hPrinter, LPWSTR pFormName);
BOOL SetFormW(HANDLE hPrinter, LPWSTR pFormName, DWORD Level, LPBYTE pForm);

// ---- jobs (bytes go to <root>/spool/jobs/<id>.spl)
// Answers the new job id, 0 on failure.
DWORD StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo);
BOOL StartPagePrinter(HANDLE hPrinter);
BOOL WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);
BOOL EndPagePrinter(HANDLE hPrinter);
BOOL EndDocPrinter(HANDLE hPrinter);
// Ends the open document and deletes its job.
BOOL AbortPrinter(HANDLE hPrinter);
// Levels 1 and 2; ERROR_INVALID_PARAMETER for an unknown job id.
BOOL GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded);
// Level 0 with a JOB_CONTROL_* command, or level 1/2 (document name,
// priority, position is ignored) with Command 0 or a command.
BOOL SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command);
BOOL EnumJobsW(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf,
               LPDWORD pcbNeeded, LPDWORD pcReturned);

// ---- print-server impersonation (per thread)
// Answers a token standing for the client being impersonated (a non-null
// value even when there is none), and returns the thread to the spooler's own
// identity: from then on the thread's OpenPrinterW calls are granted any
// access and its printer-data writes are never refused
// (plat_test.h PlatGetThreadIdentity tells which identity a thread has).
HANDLE RevertToPrinterSelf(void);
// Takes back the token RevertToPrinterSelf answered and makes the thread the
// client again; ERROR_INVALID_HANDLE for any other value.
BOOL ImpersonatePrinterClient(HANDLE hToken);

#ifdef __cplusplus
}
#endif

// ---- access rights, directory publishing and the driver's device-mode calls

#define PRINTER_READ 0x00020008
#define PRINTER_WRITE 0x00020008
#define PRINTER_EXECUTE 0x00020008
#define SERVER_READ 0x00020002
#define SERVER_WRITE 0x00020003
#define SERVER_ALL_ACCESS 0x000F0003

// PRINTER_INFO_7W, 16 bytes: +0 pszObjectGUID +8 dwAction
#define DSPRINT_PUBLISH 0x00000001
#define DSPRINT_UPDATE 0x00000002
#define DSPRINT_UNPUBLISH 0x00000004
#define DSPRINT_REPUBLISH 0x00000008
#define DSPRINT_PENDING 0x80000000
typedef struct _PRINTER_INFO_7W {
    LPWSTR pszObjectGUID;
    DWORD dwAction;
} PRINTER_INFO_7W, *PPRINTER_INFO_7W;
static_assert(sizeof(PRINTER_INFO_7W) == 16 && offsetof(PRINTER_INFO_7W, dwAction) == 8);

#ifdef __cplusplus
extern "C" {
#endif

// The printer's device mode through its driver, as applications ask for it:
// loads the interface library named by the driver's DRIVER_INFO_3W
// pConfigFile and calls its DrvDocumentPropertySheets with a
// DOCUMENTPROPERTYHEADER (hPrinter, pDeviceName, the two device modes,
// fMode). fMode 0 asks the size and answers the driver's answer (the bytes
// of its device mode); otherwise the size is asked first and given as
// cbOut. With DM_PROMPT the sheet runs through "compstui.dll"
// CommonPropertySheetUIW of the machine and the answer is IDOK or IDCANCEL.
// Answers the driver's result; -1 with the last error when the driver, its
// library or the export cannot be had. hWnd is passed to the sheet only.
LONG DocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pDevModeOutput,
                         PDEVMODEW pDevModeInput, DWORD fMode);

#ifdef __cplusplus
}
#endif
