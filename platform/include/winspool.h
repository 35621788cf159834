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

// PRINTER_INFO_5W, 40 bytes: +0 pPrinterName +8 pPortName +16 Attributes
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
