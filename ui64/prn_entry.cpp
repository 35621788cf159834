// What every entry of the interface library shares: process attach and
// detach, the contexts of the entries, the environment items, the direct
// device-mode readers, the platform and printer queries and the job-control
// shortcuts.
//
// Process state: the module handle of the attach. Reads the machine's
// version and image path, PRINTER_INFO_2 and the printer data
// "QUMAPrinterName", "ClientName" and "AdminChange".

#include <cstring>
#include <iterator>

#include "core_process.h"
#include "prn.h"

namespace {

// Null until PrnDllMain sees the process attach and null again after detach.
// PrnFillSheetInfoHeader hands it to the host as the module to load the sheet's icon from.
HINSTANCE g_module = nullptr;

// The context-parameter table, indexed by PrnContextCaller. Columns: flags,
// mode, sub-kind of the caller, printer record of the caller, release how.
const PrnContextParams kContextParams[] = {
    {0, CTX_MODE_UI, FALSE, TRUE, 0},              // PRN_CTX_SHEET
    {0, CTX_MODE_DOCPROPS, TRUE, TRUE, 0},         // PRN_CTX_DOCPROPS_NO_UI
    {0, CTX_MODE_DEVCAPS, FALSE, TRUE, 4},         // PRN_CTX_DEVCAPS
    {0x1B00, CTX_MODE_UI, FALSE, FALSE, 0},        // PRN_CTX_CONVERT_INSTALLED
    {0x0300, CTX_MODE_UI, FALSE, FALSE, 0},        // PRN_CTX_CONVERT_SETUP
    {0, CTX_MODE_UI, FALSE, FALSE, 0},             // PRN_CTX_EVENTS
};
// The rows are matched to PrnContextCaller by position alone. This check catches a missing or
// extra row, but not two rows in the wrong order, so a new caller needs its row at the same place
// as its enumerator.
static_assert(std::size(kContextParams) == PRN_CTX_CALLER_COUNT);

// Build-step switches 1-8 (index 0 is switch 1).
const BOOL kBuildStepSwitches[] = {TRUE, FALSE, FALSE, FALSE, FALSE, FALSE, FALSE, FALSE};

// Device-mode bytes of the direct readers.
constexpr size_t kMachineTypeByte = 810;
constexpr size_t kNupPostKindByte = 446;
constexpr size_t kColorAt = offsetof(DEVMODEW, dmColor);

bool is_env_item(uint16_t id) { return id >= PRN_ENV_FIRST && id <= PRN_ENV_LAST; }

// Bytes of a caller's device mode, 0 for null.
size_t devmode_bytes(const DEVMODEW* devmode) {
    if (devmode == nullptr) return 0;
    // Both words are widened before the addition, so the sum cannot wrap at 65536. It is the size
    // the device mode claims for itself; the memory behind the pointer must really hold that much.
    return static_cast<size_t>(devmode->dmSize) + devmode->dmDriverExtra;
}

uint8_t devmode_byte(const DEVMODEW* devmode, size_t at) {
    // The byte at offset 810 needs a device mode of at least 811 bytes. Null counts as 0 bytes and
    // ends here too, so an answer of 0 can mean either a stored 0 or no such byte.
    if (devmode_bytes(devmode) <= at) return 0;
    uint8_t b = 0;
    std::memcpy(&b, reinterpret_cast<const BYTE*>(devmode) + at, 1);
    return b;
}

bool version_ex(OSVERSIONINFOEXW* out) {
    *out = OSVERSIONINFOEXW{};
    // GetVersionExW tells the extended structure from the short one by this size; the service pack
    // number that the Windows 2000 queries compare exists only in the extended one.
    out->dwOSVersionInfoSize = sizeof *out;
    return GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(out)) != FALSE;
}

}  // namespace

// ---------------------------------------------------------------- attach and detach

BOOL PrnDllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    (void)reserved;
    // The handle is stored before the core's attach runs, and cleared at detach only after the
    // core has been called and the variants withdrawn. Thread notifications reach CoreDllMain
    // alone.
    if (reason == DLL_PROCESS_ATTACH) g_module = module;
    CoreDllMain(CoreFlavour::Interface, module, reason);
    if (reason == DLL_PROCESS_ATTACH) PrnRegisterCoreVariants(TRUE);
    if (reason == DLL_PROCESS_DETACH) {
        PrnRegisterCoreVariants(FALSE);
        g_module = nullptr;
    }
    return TRUE;
}

HINSTANCE PrnGetModuleHandle() { return g_module; }

uint32_t PrnIsSetupInProgress() { return OptGetCommonSettingsSwitch(); }

// ---------------------------------------------------------------- contexts

const PrnContextParams* PrnGetContextParams(PrnContextCaller caller) {
    return caller < PRN_CTX_CALLER_COUNT ? &kContextParams[caller] : nullptr;
}

DriverContext* PrnCreateContextFor(PrnContextCaller caller, HANDLE printer, uint32_t subKind,
                                   const PRINTER_INFO_2W* info) {
    const PrnContextParams* p = PrnGetContextParams(caller);
    if (p == nullptr) return nullptr;
    // The table decides which arguments count. The windowless path's fMode goes through as
    // sub-kind because its row says TRUE; for PRN_CTX_SHEET a sub-kind would be replaced by 0. A
    // printer record is likewise dropped where the row does not take one.
    return OptCreateContextEx(printer, printer, nullptr, p->flags, p->mode, p->subKindOfCaller ? subKind : 0,
                              p->takesInfo ? info : nullptr);
}

void PrnReleaseContextFor(PrnContextCaller caller, DriverContext* ctx) {
    const PrnContextParams* p = PrnGetContextParams(caller);
    // Release with the same caller value as at creation: PRN_CTX_DEVCAPS releases with 4, the
    // other rows with 0. An unknown caller also falls back to 0.
    PrnReleaseContext(ctx, p != nullptr ? p->releaseHow : 0);
}

DriverContext* PrnCreateContextWithFlags(HANDLE printer, uint16_t flags, uint32_t mode) {
    return OptCreateContextEx(printer, printer, nullptr, flags, mode, 0, nullptr);
}

DriverContext* PrnCreateContextForInfo(HANDLE printer, uint32_t mode, const PRINTER_INFO_2W* info) {
    return OptCreateContextEx(printer, printer, nullptr, 0, mode, 0, info);
}

DriverContext* PrnCreateContextWithSubKind(HANDLE printer, uint32_t mode, uint32_t subKind,
                                           const PRINTER_INFO_2W* info) {
    return OptCreateContextEx(printer, printer, nullptr, 0, mode, subKind, info);
}

void PrnReleaseContext(DriverContext* ctx, uint16_t how) {
    if (ctx != nullptr) OptReleaseContext(ctx, how);
}

// ---------------------------------------------------------------- environment items

uint8_t PrnGetEnvItem(const DriverContext* ctx, uint16_t id) {
    if (!is_env_item(id)) return 0;
    // Only the low byte survives, so a value of 256 would read as 0.
    return static_cast<uint8_t>(OptGetItemValue(ctx, id, nullptr));
}

BOOL PrnClearEnvItem(DriverContext* ctx, uint16_t id) {
    // The item is looked up first so that FALSE tells the caller that nothing was written, either
    // because the id is outside the environment range or because this context lacks the item.
    if (!is_env_item(id) || OptFindItem(ctx, id) == nullptr) return FALSE;
    OptSetItemValue(ctx, id, 0);
    return TRUE;
}

BOOL PrnSetEnvItem(DriverContext* ctx, uint16_t id) {
    if (!is_env_item(id) || OptFindItem(ctx, id) == nullptr) return FALSE;
    OptSetItemValue(ctx, id, 1);
    return TRUE;
}

// ---------------------------------------------------------------- device-mode readers

uint8_t PrnGetMachineTypeByte(const DEVMODEW* devmode) { return devmode_byte(devmode, kMachineTypeByte); }

uint8_t PrnGetNupPostKind(const DEVMODEW* devmode) { return devmode_byte(devmode, kNupPostKindByte); }

int16_t PrnGetDevmodeColor(const DEVMODEW* devmode) {
    // dmColor lies at offset 92, so both its bytes are there from 94 bytes on. dmFields is not
    // consulted: the value is returned whether or not DM_COLOR is set.
    if (devmode_bytes(devmode) < kColorAt + sizeof(int16_t)) return 0;
    int16_t color = 0;
    std::memcpy(&color, reinterpret_cast<const BYTE*>(devmode) + kColorAt, sizeof color);
    return color;
}

BYTE* PrnGetPrivateDevmodePart(DEVMODEW* devmode) {
    // The private part starts right after the public one, so the fixed offset holds only when
    // dmSize is exactly this driver's. The result points into the caller's buffer, and neither
    // signature nor private size is checked here.
    if (devmode == nullptr || devmode->dmSize != PUBLIC_DEVMODE_SIZE || devmode->dmDriverExtra == 0) return nullptr;
    return reinterpret_cast<BYTE*>(devmode) + PUBLIC_DEVMODE_SIZE;
}

// ---------------------------------------------------------------- platform queries

BOOL PrnIsOsAfterNt5() {
    OSVERSIONINFOEXW v;
    // Windows XP (5.1) and Server 2003 (5.2) answer FALSE, Vista (6.0) and later TRUE. A failed
    // version query answers FALSE, as in the two queries below.
    return version_ex(&v) && v.dwMajorVersion > 5;
}

BOOL PrnIsWin2000BeforeSp4() {
    OSVERSIONINFOEXW v;
    return version_ex(&v) && v.dwMajorVersion == 5 && v.dwMinorVersion == 0 && v.wServicePackMajor < 4;
}

BOOL PrnIsWin2000Sp4() {
    OSVERSIONINFOEXW v;
    return version_ex(&v) && v.dwMajorVersion == 5 && v.dwMinorVersion == 0 && v.wServicePackMajor == 4;
}

BOOL PrnIsShellProcess() {
    WCHAR image[MAX_PATH] = {};
    WCHAR shell[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(nullptr, image, MAX_PATH);
    // A return equal to the buffer size means the path was cut off, and a cut path cannot be
    // compared.
    if (n == 0 || n >= MAX_PATH) return FALSE;
    UINT w = GetWindowsDirectoryW(shell, MAX_PATH);
    static const WCHAR kShell[] = TEXT("\\explorer.exe");
    // The array size counts the terminator: 13 characters plus 1 makes 14, so a Windows directory
    // of up to 246 characters still fits in 260.
    if (w == 0 || w + std::size(kShell) > MAX_PATH) return FALSE;
    lstrcatW(shell, kShell);
    return lstrcmpiW(image, shell) == 0;
}

// ---------------------------------------------------------------- printer queries

BOOL PrnIsConnectionInfo(const PRINTER_INFO_2W* info) {
    return info != nullptr && info->pServerName != nullptr && info->pServerName[0] != 0;
}

BOOL PrnIsLocalPrinter(HANDLE printer) {
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(StgGetPrinterInfo(printer, 2));
    // FALSE therefore also covers a printer whose record could not be read, not just a connection.
    if (info == nullptr) return FALSE;
    BOOL local = !PrnIsConnectionInfo(info);
    GlobalFree(info);
    return local;
}

BOOL PrnHasPrinterNameChanged(HANDLE printer, const PRINTER_INFO_2W* info) {
    if (info == nullptr || PrnIsConnectionInfo(info) || PrnHasClientNameData(printer)) return FALSE;
    if (PrnIsServerKind17(printer, info->pPrinterName)) return FALSE;
    WCHAR stored[MAX_PATH + 1] = {};
    DWORD type = 0;
    // The read is offered one WCHAR less than the zeroed buffer holds, so the text stays
    // terminated even if the stored data is not. A missing name or one of another type counts as
    // changed.
    if (!StgReadPrinterData(printer, stored, sizeof stored - sizeof(WCHAR), TEXT("QUMAPrinterName"), nullptr, &type) ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return TRUE;
    const WCHAR* name = info->pPrinterName != nullptr ? info->pPrinterName : TEXT("");
    // A rename that alters only upper and lower case is not a change.
    return lstrcmpiW(stored, name) != 0;
}

BOOL PrnReadAdminChange(HANDLE printer, DWORD* out) {
    DWORD value = 0;
    BOOL read = StgReadPrinterDword(printer, TEXT("AdminChange"), &value);
    if (out != nullptr) *out = value;
    return read && value != 0;
}

BOOL PrnGetPrinterNameInto(HANDLE printer, WCHAR* buffer, DWORD cch) {
    if (buffer == nullptr || cch == 0) return FALSE;
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(StgGetPrinterInfo(printer, 2));
    if (info == nullptr) return FALSE;
    BOOL copied = FALSE;
    // The strict comparison leaves room for the terminator: a name of 31 characters needs cch of
    // 32. A longer name leaves the buffer untouched instead of being cut.
    if (info->pPrinterName != nullptr && static_cast<DWORD>(lstrlenW(info->pPrinterName)) < cch) {
        lstrcpyW(buffer, info->pPrinterName);
        copied = TRUE;
    }
    GlobalFree(info);
    return copied;
}

BOOL PrnIsMetricCustomSize(const DriverContext* ctx) {
    return OptGetItemValue(ctx, ITEM_qdmDspUnit, nullptr) == 0 &&
           OptGetItemValue(ctx, ITEM_dmPaperSize, nullptr) == DMPAPER_USER;
}

const WCHAR* PrnGetStaticItemKey(uint16_t item) {
    const ContextTemplate* t = OptGetContextTemplate();
    for (uint16_t i = 0; t != nullptr && i < t->itemCount; ++i)
        if (t->items[i].id == item) return t->items[i].key;
    return nullptr;
}

BOOL PrnIsBuildStepSwitchOn(uint32_t index) {
    // Switches count from 1, so index 1 reads entry 0. The range is tested first because 0 - 1
    // would wrap to a huge unsigned index; 0 and anything above 8 answer FALSE.
    return index >= 1 && index <= std::size(kBuildStepSwitches) ? kBuildStepSwitches[index - 1] : FALSE;
}

BOOL PrnIsGenericTrayLabelSwitchOn() { return FALSE; }

// ---------------------------------------------------------------- job-control shortcuts

DWORD PrnJobControlNoOp(DriverContext* ctx) { return StgJobControlDispatch(ctx, JOB_OP_RESET_USER_CODE, 0); }
// Opening and closing take no item mask and pass 0, while the three item shortcuts below pass the
// caller's mask on unchanged. The dispatcher's answer is returned as it is.
DWORD PrnJobControlOpenSession(DriverContext* ctx) { return StgJobControlDispatch(ctx, JOB_OP_OPEN, 0); }
DWORD PrnJobControlCloseSession(DriverContext* ctx) { return StgJobControlDispatch(ctx, JOB_OP_CLOSE, 0); }
DWORD PrnJobControlFetchItems(DriverContext* ctx, uint32_t mask) { return StgJobControlDispatch(ctx, JOB_OP_READ, mask); }
DWORD PrnJobControlSendItems(DriverContext* ctx, uint32_t mask) { return StgJobControlDispatch(ctx, JOB_OP_WRITE, mask); }
DWORD PrnJobControlClearItems(DriverContext* ctx, uint32_t mask) { return StgJobControlDispatch(ctx, JOB_OP_CLEAR, mask); }
