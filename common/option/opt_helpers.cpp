// Small option routines shared by several subsystems (paper fitting, device
// values, the driver identifier, build switches, units, chapter limits and
// items, model nodes by symbol, the print-notification component, collation).
//
// Reads and writes items of the context's current value block through the
// typed access; reads the settings INI (chapter limits); writes value section
// 3 through the settings store, which takes the settings mutex itself; loads
// and unloads the print-notification module of the system directory. Takes
// no lock of its own.

#include "option/opt_helpers.h"

#include <iterator>

#include "model/mdl_eval.h"
#include "model/mdl_image.h"
#include "model/mdl_query.h"
#include "option/opt_capabilities.h"
#include "option/opt_devmode.h"
#include "option/opt_modules.h"
#include "option/option.h"
#include "settings/settings.h"
#include "libloaderapi.h"
#include "stringapiset.h"
#include "sysinfoapi.h"
#include "wcrt.h"
#include "winbase.h"

const WCHAR PRINT_NOTIFY_MODULE_NAME[] = TEXT("ZAZADad.dll");

namespace {

constexpr int32_t kPaperCustom = 256;        // dmPaperSize: the user-defined size
constexpr uint32_t kFeature15 = 15;          // build feature bit of the tray-name substitution list
constexpr uint32_t kPrintNotifyPathMax = MAX_PATH;
constexpr uint32_t kPrinterNameAnsiMax = MAX_PATH;
constexpr uint32_t kChoiceListTypePickOne = 1;  // low byte of a type word: the two choice-list types
constexpr uint32_t kChoiceListTypePickMany = 2;

int64_t value_of(const DriverContext* ctx, uint16_t item) { return OptGetItemValue(ctx, item, nullptr); }
int32_t i32_of(const DriverContext* ctx, uint16_t item) { return OptValueAsI32(value_of(ctx, item)); }

// The item's value is a number or a bit (not text or bytes, whose written value is an address).
bool item_holds_number(const ItemRecord* item) {
    const uint32_t kind = ItemTypeKind(item->type);
    return ItemKindIsBit(kind) || (kind >= ITEM_KIND_I8 && kind <= ITEM_KIND_U32);
}

// Clears the two support items of the print-notification component.
void clear_print_notify_support(DriverContext* ctx) {
    OptSetItemValue(ctx, ITEM_qdmSupportFunc2SelectJobComplete, 0);
    OptSetItemValue(ctx, ITEM_qdmSupportFunc2SelectJobErr, 0);
}

}  // namespace

// ---------------------------------------------------------------- paper and units

BOOL OptIsPaperInFitList(DriverContext* ctx, int32_t paper) {
    if (ctx == nullptr) return FALSE;
    const int32_t fit = OptGetStandardFitPaper(ctx);
    const bool small = fit == PAPER_A4 || fit == PAPER_LETTER;
    const int32_t* p = OptGetFitPaperList();
    if (!small) {
        while (*p != 0 && *p != FIT_PAPER_DIVIDER) ++p;
        if (*p == 0) return FALSE;
        ++p;
    }
    for (; *p != 0 && (!small || *p != FIT_PAPER_DIVIDER); ++p)
        if (*p == paper) return TRUE;
    return FALSE;
}

BOOL OptIsCustomPaperSelected(const DriverContext* ctx) {
    if (ctx == nullptr) return FALSE;
    return (value_of(ctx, ITEM_qdmDspUnit) != 0 && i32_of(ctx, ITEM_dmPaperSize) == kPaperCustom) ? TRUE : FALSE;
}

uint32_t OptScaleBy254Up(uint32_t v) {
    const uint64_t r = (static_cast<uint64_t>(v) * 254u + 99u) / 100u;
    return r > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(r);
}

uint32_t OptScaleBy254Down(uint32_t v) { return static_cast<uint32_t>(static_cast<uint64_t>(v) * 100u / 254u); }

// ---------------------------------------------------------------- device values

void OptSetOneStepOptionCount(uint16_t itemId, int32_t deviceCode, int32_t* state, DriverContext* ctx) {
    if (ctx == nullptr || state == nullptr) return;
    if (value_of(ctx, ITEM_qdmAddressType) != 1 || itemId != ITEM_qdmSourceOptionType1Step) return;
    if (deviceCode == ONE_STEP_CODE_SINGLE && *state == 0) {
        OptSetItemValue(ctx, ITEM_qdm1StepOptionNum, 1);
        *state = 1;
    } else if (deviceCode == ONE_STEP_CODE_DOUBLE && (*state == 0 || *state == 1)) {
        OptSetItemValue(ctx, ITEM_qdm1StepOptionNum, 2);
        *state = 2;
    }
}

void OptSetDeviceItem(int32_t kind, uint16_t itemId, int32_t value, DriverContext* ctx) {
    (void)kind;
    ItemRecord* item = OptFindItem(ctx, itemId);
    // A device value is a number: a text or byte item would take it for the address of its value.
    if (item == nullptr || !item_holds_number(item)) return;
    OptWriteItem(ctx, item, value);
}

void OptSetDriverIdentifier(DriverContext* ctx) {
    ItemRecord* item = OptFindItem(ctx, ITEM_qdmOther);
    if (item == nullptr || OptGetItemAddress(ctx, item) == nullptr) return;
    const uint32_t width = ItemTypeWidth(item->type);
    if (width == 0) return;
    auto* buffer = static_cast<char*>(OptAllocZeroed(width));
    if (buffer == nullptr) return;
    const uint32_t driverType = OptValueAsU32(value_of(ctx, ITEM_qdmDriverType)) & 0xFFu;
    const WCHAR* text = OptGetDriverIdentifierText(driverType);
    // The identifier is ASCII (hexadecimal digits); the last byte stays the terminator.
    for (uint32_t i = 0; text != nullptr && text[i] != 0 && i + 1 < width; ++i) buffer[i] = static_cast<char>(text[i]);
    OptWriteItem(ctx, item, OptBytesAsValue(buffer));
    GlobalFree(buffer);
}

int32_t OptGetCustomFuncBit(const DriverContext* ctx, uint16_t itemId) {
    if (itemId < ITEM_wdmCustomFunc0 || itemId > ITEM_wdmCustomFunc31) return 0;
    return i32_of(ctx, itemId);
}

// ---------------------------------------------------------------- build switches

BOOL OptBuildSwitchOff() { return FALSE; }
BOOL OptBuildSwitchOn() { return TRUE; }
BOOL OptHasModelFeature15() { return OptTestFeatureBit(kFeature15); }

// ---------------------------------------------------------------- chapters

void OptLoadChapterLimits(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return;
    const WCHAR* section = OptGetPrinterName(ctx);
    const WCHAR* file = OptGetSettingsIniPath(ctx);
    if (section == nullptr || section[0] == 0 || file == nullptr || file[0] == 0) return;
    OptSetItemValue(ctx, ITEM_wdmChapterMax, static_cast<int32_t>(StgIniReadInt(section, TEXT("ChapterMax"), 0, file)));
    OptSetItemValue(ctx, ITEM_wdmChapterTrayMax, static_cast<int32_t>(StgIniReadInt(section, TEXT("ChapterTrayMax"), 0, file)));
}

uint32_t OptPrepareChapterData(DriverContext* ctx) {
    if (ctx == nullptr) return 0;
    ModuleEventResult32 arg{1};
    OptBroadcastModuleEvent(ctx, OPT_EVENT_PREPARE_CHAPTERS, &arg);
    return arg.result;
}

BOOL OptSaveChapterItems(DriverContext* ctx) {
    if (ctx == nullptr) return FALSE;
    return StgSaveItems(ctx->printer, ctx, VALUE_SECTION_WORK, STG_SAVE_BY_NAME);
}

// ---------------------------------------------------------------- model nodes and choices

const ModelNode* OptFindNodeBySymbol(const DriverContext* ctx, uint16_t symbol) {
    if (ctx == nullptr) return nullptr;
    return MdlFindFeatureNodeByIndex(symbol, ctx);
}

const ChoiceRecord* OptGetNextChoice(const ModelNode* feature, const ChoiceRecord* choice) {
    if (feature == nullptr || choice == nullptr) return nullptr;
    const uint32_t base = MdlReadU16(feature, MDL_NODE_TYPE) & 0xFFu;
    if (base != kChoiceListTypePickOne && base != kChoiceListTypePickMany) return nullptr;
    return reinterpret_cast<const ChoiceRecord*>(MdlReadRef(choice, MDL_CHOICE_NEXT));
}

BOOL OptIsFeatureDisabledBySymbol(DriverContext* ctx, uint16_t symbol) {
    if (ctx == nullptr || symbol == 0) return FALSE;
    const ModelNode* node = MdlFindFeatureNodeByIndex(symbol, ctx);
    if (node == nullptr) return FALSE;
    return MdlIsChoiceExcluded(node, 0, ctx) == 1 ? TRUE : FALSE;
}

// ---------------------------------------------------------------- print notification

void OptApplyPrintNotification(DriverContext* ctx, uint32_t flags, PrintNotifyCapabilityFn capability,
                               PrintNotifyValueFn value) {
    if (ctx == nullptr) return;
    char name[kPrinterNameAnsiMax] = {};
    const WCHAR* printer = OptGetPrinterName(ctx);
    DWORD caps = 0;
    // A name that does not fit the ANSI buffer is treated like a failed call.
    const bool named = printer != nullptr &&
                       WideCharToMultiByte(CP_ACP, 0, printer, -1, name, static_cast<int>(sizeof name), nullptr, nullptr) > 0;
    if (capability == nullptr || value == nullptr || !named || capability(name, &caps) != 0) {
        clear_print_notify_support(ctx);
        return;
    }
    OptSetItemValue(ctx, ITEM_qdmSupportFunc2SelectJobComplete, caps & 0x1u);
    OptSetItemValue(ctx, ITEM_qdmSupportFunc2SelectJobErr, (caps >> 1) & 0x1u);
    if ((flags & PRINT_NOTIFY_CAPABILITY_ONLY) != 0) return;
    DWORD current = 0;
    if (value(&current) != 0) return;
    OptSetItemValue(ctx, ITEM_qdmFunc2SelectJobComplete, current & 0x1u);
    OptSetItemValue(ctx, ITEM_qdmFunc2SelectJobErr, (current >> 1) & 0x1u);
}

void OptQueryPrintNotification(DriverContext* ctx, uint32_t flags) {
    if (ctx == nullptr) return;
    auto* path = static_cast<WCHAR*>(OptAllocZeroed(kPrintNotifyPathMax * sizeof(WCHAR)));
    if (path == nullptr) {
        clear_print_notify_support(ctx);
        return;
    }
    HMODULE module = nullptr;
    const UINT cch = GetSystemDirectoryW(path, kPrintNotifyPathMax);
    const size_t nameLength = std::size(PRINT_NOTIFY_MODULE_NAME) - 1;
    if (cch > 0 && cch + 1 + nameLength < kPrintNotifyPathMax) {
        path[cch] = TEXT('\\');
        lstrcpynW(path + cch + 1, PRINT_NOTIFY_MODULE_NAME, static_cast<int>(kPrintNotifyPathMax - cch - 1));
        module = LoadLibraryW(path);
    }
    PrintNotifyCapabilityFn capability = nullptr;
    PrintNotifyValueFn value = nullptr;
    if (module != nullptr) {
        capability = reinterpret_cast<PrintNotifyCapabilityFn>(
            reinterpret_cast<void*>(GetProcAddress(module, PRINT_NOTIFY_CAPABILITY_EXPORT)));
        value = reinterpret_cast<PrintNotifyValueFn>(reinterpret_cast<void*>(GetProcAddress(module, PRINT_NOTIFY_VALUE_EXPORT)));
    }
    OptApplyPrintNotification(ctx, flags, capability, value);
    if (module != nullptr) FreeLibrary(module);
    GlobalFree(path);
}

// ---------------------------------------------------------------- collation

BOOL OptIsCollationAvailable(DriverContext* ctx) {
    int32_t count = 0;
    if (OptEnumAllowedValues(ctx, ITEM_qdmSortType, 0, nullptr, &count) != OPT_ENUM_MORE_DATA || count <= 0)
        return FALSE;
    auto* values = static_cast<uint32_t*>(OptAllocZeroed(static_cast<size_t>(count) * sizeof(uint32_t)));
    if (values == nullptr) return FALSE;
    int32_t fetched = 0;
    BOOL available = FALSE;
    // The list is asked again; a second answer other than "done" (the state changed in between) counts as none.
    if (OptEnumAllowedValues(ctx, ITEM_qdmSortType, count, values, &fetched) == OPT_ENUM_DONE && fetched > 0)
        available = (fetched == 1 && values[0] == 0) ? FALSE : TRUE;
    GlobalFree(values);
    return available;
}

BOOL OptCanCollate(DriverContext* ctx) { return OptIsCollationAvailable(ctx); }
