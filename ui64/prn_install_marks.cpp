// The installation marks of a printer: the stamps that record when and how
// its set-up ran ("DrvInstTime", "DrvFirstInstTime", "DrvInstType",
// "DrvInstVersion" in the printer's section of a settings INI, kept on
// terminal servers only), and the batch-installation mark
// ("BatchInstallDone", printer data and settings INI key).
//
// The stamps are written under the settings mutex taken without a context
// (it nests, so a caller may hold it already).

#include <cstdio>

#include "option/opt_public_devmode.h"
#include "prn.h"
#include "settings/stg_default_restore.h"

namespace {

constexpr DWORD kTimeCch = 260;

// The model description's driver version text ("" without one).
const WCHAR* driver_version_text() {
    const ModelDescription* md = OptPublicModelDescription(nullptr);
    const WCHAR* text = md != nullptr ? md->slots[MODEL_SLOT_COMPILED_MODEL_VERSION].text : nullptr;
    return text != nullptr ? text : TEXT("");
}

}  // namespace

BOOL PrnWriteInstallStamps(HANDLE printer, uint16_t type, uint16_t place) {
    if (!StgIsTerminalServer(printer)) return TRUE;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char ansi[kTimeCch] = {};
    std::snprintf(ansi, sizeof ansi, "%04d%02d%02d%02d%02d%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    WCHAR time[kTimeCch] = {};
    MultiByteToWideChar(CP_ACP, 0, ansi, -1, time, static_cast<int>(kTimeCch) - 1);

    StgLockSettings(nullptr);
    BOOL built = FALSE;
    WCHAR name[MAX_PATH] = {};
    WCHAR path[MAX_PATH] = {};
    if (PrnGetPrinterNameInto(printer, name, MAX_PATH) && OptBuildIniFileName(path, nullptr, place, printer) &&
        path[0] != 0) {
        built = TRUE;
        WritePrivateProfileStringW(name, TEXT("DrvInstTime"), time, path);
        if (place == PRN_STAMP_COMMON_FIRST) WritePrivateProfileStringW(name, TEXT("DrvFirstInstTime"), time, path);
        WCHAR number[16] = {};
        wsprintfW(number, TEXT("%u"), static_cast<unsigned>(type));
        WritePrivateProfileStringW(name, TEXT("DrvInstType"), number, path);
        WritePrivateProfileStringW(name, TEXT("DrvInstVersion"), driver_version_text(), path);
    }
    StgUnlockSettings(nullptr);
    return built;
}

BOOL PrnIsBatchInstallDone(HANDLE printer) {
    DWORD value = 0;
    return StgReadPrinterData(printer, &value, sizeof value, TEXT("BatchInstallDone")) && value != 0;
}

BOOL PrnWriteBatchInstallDoneKey(const WCHAR* file, const WCHAR* section, int32_t value) {
    if (file == nullptr || section == nullptr) return FALSE;
    StgIniWriteNumber(file, section, static_cast<DWORD>(value), TEXT("BatchInstallDone"));
    return TRUE;
}
