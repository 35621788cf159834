// Device-mode versions and the default section of the settings INI.
//
// The version steps run the description file's "QPD_ConvertDevmode"
// transactions on the context's current values. The default section (the
// printer name followed by ".DefaultSection") lives in the settings INI and
// is read and written by the restore-file engine under the settings mutex,
// with the printer-name slot pointed at the section for the transfer.

#include <cstring>

#include "model/mdl_eval.h"
#include "option/opt_devmode.h"
#include "option/option.h"
#include "settings/settings.h"
#include "settings/stg_restore.h"
#include "wcrt.h"
#include "windows.h"

namespace {

constexpr uint32_t kFirstConvertibleMajor = 3;
// The model version of the private part, counted from its start.
constexpr uint32_t kPrivateVersionAt = offsetof(PrivateDevmodeHeader, modelVersion);
constexpr inline WCHAR kDefaultSectionSuffix[] = TEXT(".DefaultSection");
constexpr inline char kConvertFeature[] = "QPD_ConvertDevmode";
// Ranges of the default section kept by name besides the plain export.
constexpr uint16_t kDeviceFirst = 10001;
constexpr uint16_t kDeviceLast = 10434;
constexpr uint16_t kPrinterFirst = 1453;
constexpr uint16_t kPrinterLast = 1543;

const ModelDescription* model_of(const DriverContext* ctx) {
    if (ctx != nullptr && ctx->model != nullptr) return ctx->model;
    return OptGetContextTemplate()->model;
}

uint32_t model_devmode_version(const DriverContext* ctx) {
    const ModelDescription* md = model_of(ctx);
    return md != nullptr ? static_cast<uint32_t>(md->slots[MODEL_SLOT_MODEL_VERSION].number) : 0;
}

// Points the printer-name slot at "<printer>.DefaultSection" and puts the
// former slot back when it goes out of scope.
class DefaultSectionSlot {
public:
    explicit DefaultSectionSlot(DriverContext* ctx) : ctx_(ctx) {
        lstrcpynW(saved_, OptGetPrinterName(ctx), MAX_PATH);
        const int room = MAX_PATH - lstrlenW(kDefaultSectionSuffix);
        if (lstrlenW(saved_) >= room) return;  // the name would not fit: refuse
        lstrcpynW(ctx->work->printerName, saved_, MAX_PATH);
        lstrcatW(ctx->work->printerName, kDefaultSectionSuffix);
        ok_ = true;
    }
    ~DefaultSectionSlot() { lstrcpynW(ctx_->work->printerName, saved_, MAX_PATH); }
    DefaultSectionSlot(const DefaultSectionSlot&) = delete;
    DefaultSectionSlot& operator=(const DefaultSectionSlot&) = delete;
    bool ok() const { return ok_; }
    const WCHAR* section() const { return ctx_->work->printerName; }

private:
    DriverContext* ctx_;
    WCHAR saved_[MAX_PATH] = {};
    bool ok_ = false;
};

// Moves the default section between the settings INI and the context
// (direction RST_IMPORT or RST_EXPORT) while the slot points at it: the plain
// transfer, then the device and printer ranges kept by name.
void transfer_default_section(DriverContext* ctx, const DefaultSectionSlot& slot, const WCHAR* iniPath,
                              DWORD direction) {
    WCHAR section[MAX_PATH] = {};
    lstrcpynW(section, slot.section(), MAX_PATH);
    StgTransferRestoreSection(ctx->printer, iniPath, direction, ctx);
    StgTransferItemRange(iniPath, direction | RST_CLASS_MODEL_TEXT, ctx, section, kDeviceFirst, kDeviceLast);
    StgTransferItemRange(iniPath, direction | RST_CLASS_MODEL_TEXT, ctx, section, kPrinterFirst, kPrinterLast);
}

bool usable(const DriverContext* ctx) {
    return ctx != nullptr && ctx->work != nullptr && ctx->values != nullptr && ctx->items != nullptr;
}

}  // namespace

int StgCompareVersions(uint32_t stored, uint32_t current) {
    const uint32_t storedMajor = stored / 100;
    const uint32_t currentMajor = current / 100;
    if (storedMajor < kFirstConvertibleMajor && currentMajor < kFirstConvertibleMajor) return 2;
    if (storedMajor == currentMajor) return stored % 100 < current % 100 ? 1 : 0;
    return storedMajor > currentMajor ? 0 : 2;
}

int StgCompareDevmodeVersion(const DEVMODEW* devmode, const DriverContext* ctx) {
    if (devmode == nullptr) return -1;
    if (devmode->dmDriverExtra < kPrivateVersionAt + sizeof(uint32_t)) return -1;
    uint32_t version = 0;
    std::memcpy(&version, reinterpret_cast<const uint8_t*>(devmode) + devmode->dmSize + kPrivateVersionAt,
                sizeof version);
    return StgCompareVersions(version, model_devmode_version(ctx));
}

BOOL StgUpgradeDevmode(const DEVMODEW* devmode, DriverContext* ctx) {
    if (!usable(ctx) || StgCompareDevmodeVersion(devmode, ctx) != 1) return FALSE;
    uint32_t version = 0;
    std::memcpy(&version, reinterpret_cast<const uint8_t*>(devmode) + devmode->dmSize + kPrivateVersionAt,
                sizeof version);
    const uint32_t current = model_devmode_version(ctx);
    const BOOL converted = StgRunDevmodeConversion(version, current, ctx);
    std::memcpy(OptGetPrivateDevmode(ctx) + kPrivateVersionAt, &current, sizeof current);
    return converted;
}

BOOL StgRunDevmodeConversion(uint32_t fromVersion, uint32_t toVersion, DriverContext* ctx) {
    if (!usable(ctx)) return FALSE;
    const SymbolEntry* symbol = OptFindSymbolByName(kConvertFeature);
    if (symbol == nullptr || symbol->symbol == 0) return FALSE;
    // wdmConvertVersion is 16 bits wide: steps beyond it cannot be told apart.
    if (toVersion > 0xFFFF) return FALSE;
    for (uint32_t v = fromVersion + 1; v <= toVersion; ++v) {
        OptSetItemValue(ctx, ITEM_wdmConvertVersion, v);
        MdlRunFeatureTransactsById(symbol->symbol, 0, ctx);
        if (OptValueAsU32(OptGetItemValue(ctx, ITEM_wdmConvertVersion, nullptr)) >= toVersion) break;
    }
    return TRUE;
}

BOOL StgLoadDefaultSection(DriverContext* ctx) {
    if (!usable(ctx)) return FALSE;
    const WCHAR* iniPath = OptGetSettingsIniPath(ctx);
    const WCHAR* machineKey = OptGetItemName(ctx, ITEM_qdmMachineID);
    if (iniPath == nullptr || machineKey == nullptr) return FALSE;
    StgLockSettings(ctx);
    BOOL result = FALSE;
    {
        DefaultSectionSlot slot(ctx);
        WCHAR probe[261] = {};
        if (slot.ok()) StgIniReadString(slot.section(), machineKey, TEXT(""), probe, 261, iniPath);
        if (probe[0] != 0) {
            transfer_default_section(ctx, slot, iniPath, RST_IMPORT);
            result = TRUE;
        }
    }
    StgUnlockSettings(ctx);
    return result;
}

BOOL StgSaveDefaultSection(DriverContext* ctx) {
    if (!usable(ctx)) return FALSE;
    const WCHAR* iniPath = OptGetSettingsIniPath(ctx);
    if (iniPath == nullptr) return FALSE;
    StgLockSettings(ctx);
    {
        DefaultSectionSlot slot(ctx);
        if (slot.ok()) transfer_default_section(ctx, slot, iniPath, RST_EXPORT);
    }
    StgUnlockSettings(ctx);
    return TRUE;
}
