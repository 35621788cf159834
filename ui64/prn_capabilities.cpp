// Device capabilities: what an application learns through
// DeviceCapabilities. Simple answers come from the model description and
// the printer's data without a context; list answers come from a context
// of the device-capability kind into which the caller's device mode is
// merged first, parked in the device-capability cache afterwards.
//
// Reads PRINTER_INFO_2 (the stored device mode, checked to lie inside the
// record and to hold the driver's full 1236 bytes before a byte of it is
// read), the printer data "Duplex", "qdmLock000InfoBit" and
// "qdmLock001InfoBit", the model INI key "PPM", resource strings and the
// free sizes. Writes only the caller's output buffer; every list answer
// writes at most as many entries as it answers, nothing for a null buffer.

#include <cstring>
#include <iterator>
#include <vector>

#include "option/opt_capabilities.h"
#include "option/opt_checks.h"
#include "option/opt_helpers.h"
#include "option/opt_public_devmode.h"
#include "option/opt_undo.h"
#include "prn.h"
#include "settings/stg_user_lists.h"

namespace {

// Shared failure answer, 0xFFFFFFFF once it is a DWORD. Helpers that return a signed -1 end up as
// the same value after the cast, so a caller cannot tell an unsupported index from a failed query.
constexpr DWORD kNone = static_cast<DWORD>(-1);
constexpr uint16_t kLockFeature = 2;  // the setting locks are built in
// qdmLock000InfoBit: bit 3 n-up kind locked, bit 4 all kinds allowed, bit 5
// duplex locked. qdmLock001InfoBit: bit 0 colour locked.
constexpr uint8_t kLockNupKind = 1u << 3;
constexpr uint8_t kLockNupAll = 1u << 4;
constexpr uint8_t kLockDuplex = 1u << 5;
constexpr uint8_t kLockColor = 1u << 0;
// Width in WCHARs of each fixed name slot in the caller's buffer. PrnQueryPersonality clears the
// whole slot and PrnQueryMediaReady steps by kMediaNameCch per entry, so changing either width
// changes how many bytes are written to memory the caller has sized.
constexpr size_t kPersonalityCch = 32;
constexpr size_t kMediaNameCch = 64;
constexpr uint32_t kTrayCount = 32;
constexpr uint32_t kDcttBitmap = 1;      // DCTT_BITMAP
constexpr uint32_t kDcttSubdev = 4;      // DCTT_SUBDEV
constexpr int16_t kMonochrome = 1;       // DMCOLOR_MONOCHROME
constexpr uint32_t kMergeFlags = 0x1000008;

bool lock_feature_built() { return OptIsFeatureBuilt(nullptr, kLockFeature, 0) != 0; }

// The n-up kind is locked: lock bit 3 set, bit 4 (all kinds) clear.
bool nup_kind_locked(uint8_t bits) {
    // Example: bits 0x08 means locked, while 0x18 means unlocked because bit 4 overrides bit 3.
    // Without the built-in lock feature the stored bits have no effect.
    return lock_feature_built() && (bits & kLockNupKind) != 0 && (bits & kLockNupAll) == 0;
}

uint8_t lock_bits(HANDLE printer, uint16_t item) {
    uint8_t bits = 0;
    // A failed read counts as no lock at all, so callers never act on a partly filled byte.
    if (!PrnReadLockInfoBits(printer, &bits, item)) bits = 0;
    return bits;
}

// The printer's stored device mode when it lies inside the record the
// spooler answered and holds at least the driver's full size; else empty.
std::vector<BYTE> stored_devmode(HANDLE printer) {
    // The result is a copy, so it outlives the spooler block, which is freed here on each path
    // that obtained it. Callers only need to test for empty.
    std::vector<BYTE> dm;
    BYTE* block = StgGetPrinterInfo(printer, 2);
    if (block == nullptr) return dm;
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(block);
    const auto* p = reinterpret_cast<const BYTE*>(info->pDevMode);
    const size_t cbBlock = GlobalSize(block);
    // Proves that dmSize and dmDriverExtra, which both lie before dmFields, are inside the block
    // before the next lines read them. Testing p >= block first keeps the subtraction from
    // wrapping to a huge offset.
    if (p != nullptr && p >= block && static_cast<size_t>(p - block) + offsetof(DEVMODEW, dmFields) <= cbBlock) {
        const size_t at = static_cast<size_t>(p - block);
        const size_t cb = static_cast<size_t>(info->pDevMode->dmSize) + info->pDevMode->dmDriverExtra;
        // Compares with the bytes left after the offset instead of adding to it. With a block of
        // 1800 bytes and the device mode at 500, 1300 bytes remain: a size of 1236 is accepted,
        // 1400 is refused as too long and 220 as too short.
        if (cb >= DEVMODE_FULL_SIZE && cb <= cbBlock - at) dm.assign(p, p + cb);
    }
    GlobalFree(block);
    return dm;
}

// ---------------------------------------------------------------- the context path

// One answer of the context path.
typedef DWORD (*ListAnswer)(DriverContext* ctx, void* out);

DWORD as_answer(int32_t n) { return static_cast<DWORD>(n); }

DWORD answer_fields(DriverContext* ctx, void*) {
    return static_cast<DWORD>(OptGetItemValue(ctx, ITEM_dmFields, nullptr));
}
DWORD answer_papers(DriverContext* ctx, void* out) {
    return as_answer(OptEnumChoiceCodes(ctx, static_cast<uint16_t*>(out), CAP_FEATURE_PAPER));
}
DWORD answer_paper_sizes(DriverContext* ctx, void* out) {
    return as_answer(OptEnumPaperSizes(ctx, static_cast<POINT*>(out), CAP_FEATURE_PAPER));
}
DWORD answer_bins(DriverContext* ctx, void* out) { return as_answer(OptEnumBins(ctx, static_cast<uint16_t*>(out), 0)); }
DWORD answer_bin_names(DriverContext* ctx, void* out) {
    return as_answer(OptEnumBinNames(ctx, static_cast<WCHAR*>(out), CAP_BIN_NAME_CCH, 0));
}
DWORD answer_resolutions(DriverContext* ctx, void* out) {
    return as_answer(PrnEnumResolutionPairs(ctx, static_cast<int32_t*>(out)));
}
// This answer and the others with an unnamed second parameter return a plain value and leave the
// caller's buffer untouched.
DWORD answer_truetype(DriverContext* ctx, void*) { return PrnQueryTrueTypeCapability(ctx); }
DWORD answer_paper_names(DriverContext* ctx, void* out) {
    return as_answer(OptEnumChoiceNames(ctx, static_cast<WCHAR*>(out), CAP_PAPER_NAME_CCH, CAP_FEATURE_PAPER));
}
// Listed indexes with this answer give the same value as an unlisted index, but they still go
// through context creation and, where the row asks for it, the merge.
DWORD answer_none(DriverContext*, void*) { return kNone; }
// The model's landscape rotation, or 0 for a model that offers no landscape.
DWORD answer_orientation(DriverContext* ctx, void*) {
    // The check runs against the context, while the rotation itself is read from the model
    // description with no context.
    if (OptCheckFeatureChoice(ITEM_dmOrientation, DMORIENT_LANDSCAPE, ctx) == ITEM_CHECK_FAILED) return 0;
    return static_cast<DWORD>(OptPublicModelNumber(nullptr, MODEL_SLOT_LANDSCAPE_ROTATION));
}
DWORD answer_collate(DriverContext* ctx, void*) { return OptIsCollationAvailable(ctx) ? 1 : 0; }
DWORD answer_media_ready(DriverContext* ctx, void* out) {
    return as_answer(PrnQueryMediaReady(ctx, static_cast<WCHAR*>(out)));
}
// The n-up rows the model offers; the locked kind is answered without a context.
DWORD answer_nup(DriverContext* ctx, void* out) {
    // Passing 0 as lock bits forces the unlocked branch of PrnQueryNup, which filters the table
    // through this context.
    return static_cast<DWORD>(PrnQueryNup(ctx->printer, 0, static_cast<DWORD*>(out), ctx));
}
DWORD answer_staple(DriverContext* ctx, void*) {
    int32_t count = 0;
    // Only the count is wanted, so no value buffer is passed. The count starts at 0, so if the
    // call leaves it alone the answer is "no stapling".
    OptEnumAllowedValuesEx(ctx, ITEM_qdmStapleType, 0, nullptr, &count, true);
    return count > 0 ? 1 : 0;
}

// The indexes of the context path: index, whether the caller's device mode
// is merged first, the answer.
struct ListRow {
    WORD index;
    // When false, the caller's device mode is ignored and the answer reflects the context as it
    // was created.
    bool merge;
    ListAnswer answer;
};
// Rows are found by index, so their order does not matter. An index added here becomes reachable
// through PrnDeviceCapabilities without a new case there, unless its switch already answers that
// index.
const ListRow kListRows[] = {
    {DC_FIELDS, true, answer_fields},
    {DC_PAPERS, true, answer_papers},
    {DC_PAPERSIZE, true, answer_paper_sizes},
    {DC_BINS, true, answer_bins},
    {DC_BINNAMES, true, answer_bin_names},
    {DC_ENUMRESOLUTIONS, true, answer_resolutions},
    {DC_ORIENTATION, false, answer_orientation},
    {DC_TRUETYPE, false, answer_truetype},
    {DC_PAPERNAMES, true, answer_paper_names},
    {DC_BINADJUST, true, answer_none},
    {DC_EMF_COMPLIANT, true, answer_none},
    {DC_DATATYPE_PRODUCED, false, answer_none},
    {DC_COLLATE, true, answer_collate},
    {DC_MEDIAREADY, true, answer_media_ready},
    {DC_STAPLE, true, answer_staple},
    {DC_NUP, true, answer_nup},
};

const ListRow* find_list_row(WORD index) {
    for (const ListRow& row : kListRows)
        if (row.index == index) return &row;
    return nullptr;
}

// ---------------------------------------------------------------- the simple answers

DWORD extent(void* out, int32_t which) {
    // Zeroed first, so the four bytes copied to the caller are defined even if the lookup fills
    // nothing. The caller gets the extent twice: as two shorts in the buffer and packed in the
    // return value.
    int16_t wl[2] = {};
    const uint32_t packed = OptGetPaperExtentShort(nullptr, wl, which);
    if (out != nullptr) std::memcpy(out, wl, sizeof wl);
    return packed;
}

DWORD model_number(uint32_t slot) { return static_cast<DWORD>(OptPublicModelNumber(nullptr, slot)); }

}  // namespace

// Runs one list answer from start to end: printer record, settings check, context, optional merge,
// then the row's function. The answer stays kNone until the last step, so each early exit to the
// cleanup reports failure.
DWORD PrnQueryCapabilityList(HANDLE printer, WORD capability, void* out, const DEVMODEW* devmode) {
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(StgGetPrinterInfo(printer, 2));
    if (info == nullptr) return kNone;
    DWORD answer = kNone;
    DriverContext* ctx = nullptr;
    const ListRow* row = find_list_row(capability);
    // Either call returning TRUE is enough to continue. A changed printer name short-circuits the
    // test, and then the settings are not prepared here.
    if (PrnHasPrinterNameChanged(printer, info) != TRUE && PrnPreparePrinterSettings(printer, 0, info) != TRUE)
        goto done;
    ctx = PrnCreateContextFor(PRN_CTX_DEVCAPS, printer, 0, info);
    if (ctx == nullptr) goto done;
    // PrnDeviceCapabilities filters unlisted indexes beforehand, so this guards direct callers. It
    // must stay ahead of the first use of row.
    if (row == nullptr) goto done;
    if (row->merge && !PrnMergeIncomingDevmode(ctx, devmode, kMergeFlags)) goto done;
    answer = row->answer(ctx, out);
done:
    GlobalFree(info);
    // The kind must match the one used at creation. Exits taken before a context existed leave ctx
    // null and skip the release.
    if (ctx != nullptr) PrnReleaseContextFor(PRN_CTX_DEVCAPS, ctx);
    return answer;
}

// Dispatches an index to a direct answer or to the context path. Signed helper results are cast,
// so -1 from the duplex or colour query reaches the caller as 0xFFFFFFFF.
DWORD PrnDeviceCapabilities(HANDLE printer, PWSTR deviceName, WORD capability, PVOID output, PDEVMODEW devmode) {
    (void)deviceName;
    switch (capability) {
        case DC_MINEXTENT:
            return extent(output, CAP_EXTENT_MINIMUM);
        case DC_MAXEXTENT:
            return extent(output, CAP_EXTENT_MAXIMUM);
        case DC_DUPLEX:
            return static_cast<DWORD>(PrnQueryDuplexCapability(printer));
        case DC_SIZE:
            return PUBLIC_DEVMODE_SIZE;
        case DC_EXTRA:
            return PRIVATE_DEVMODE_SIZE;
        case DC_VERSION:
            return model_number(MODEL_SLOT_SPEC_VERSION);
        case DC_DRIVER:
            return model_number(MODEL_SLOT_DRIVER_VERSION);
        case DC_FILEDEPENDENCIES:
            return 0;
        case DC_COPIES:
            return model_number(MODEL_SLOT_MAX_COPIES);
        case DC_PERSONALITY:
            return PrnQueryPersonality(static_cast<WCHAR*>(output));
        // Both indexes share one figure because the unit reported below is fixed at pages per
        // minute.
        case DC_PRINTRATE:
        case DC_PRINTRATEPPM:
            return PrnQueryPrintRate(printer);
        case DC_PRINTRATEUNIT:
            return 1;  // PRINTRATEUNIT_PPM
        case DC_COLORDEVICE:
            return static_cast<DWORD>(PrnQueryColorDevice(printer));
        // The lock is tested first because a locked kind can be answered from the stored device
        // mode, sparing the context and the merge. In that case the caller's device mode has no
        // influence.
        case DC_NUP: {
            const uint8_t bits = lock_bits(printer, ITEM_qdmLock000InfoBitDefault);
            if (nup_kind_locked(bits)) return static_cast<DWORD>(PrnQueryNup(printer, bits, static_cast<DWORD*>(output), nullptr));
            return PrnQueryCapabilityList(printer, capability, output, devmode);
        }
        default:
            break;
    }
    // Turns unknown indexes away before the printer record is fetched or a context is built.
    if (find_list_row(capability) == nullptr) return kNone;
    return PrnQueryCapabilityList(printer, capability, output, devmode);
}

// Answers 1 when the printer data value is non-zero, or when it is zero but duplex is locked. A
// missing key name or failed read gives -1, and the lock is then not consulted.
int32_t PrnQueryDuplexCapability(HANDLE printer) {
    const WCHAR* key = PrnGetStaticItemKey(ITEM_qdmSourceOptionTypeDuplex);
    if (key == nullptr) return -1;
    DWORD value = 0;
    if (!StgReadPrinterData(printer, &value, sizeof value, key)) return -1;
    if (value != 0) return 1;
    return lock_feature_built() && (lock_bits(printer, ITEM_qdmLock000InfoBitDefault) & kLockDuplex) ? 1 : 0;
}

int32_t PrnQueryColorDevice(HANDLE printer) {
    const std::vector<BYTE> dm = stored_devmode(printer);
    if (dm.empty()) return -1;
    const auto* stored = reinterpret_cast<const DEVMODEW*>(dm.data());
    // Bit 0 of the machine type byte decides first: when it is clear the device is not colour,
    // whatever the lock says.
    if ((PrnGetMachineTypeByte(stored) & 1) == 0) return 0;
    const bool colorLocked = (lock_bits(printer, ITEM_qdmLock001InfoBitColor) & kLockColor) != 0;
    // All three conditions are needed to report a colour machine as monochrome. A stored
    // monochrome setting without the lock still answers 1, since the user can change it back.
    if (lock_feature_built() && colorLocked && PrnGetDevmodeColor(stored) == kMonochrome) return 0;
    return 1;
}

DWORD PrnQueryTrueTypeCapability(DriverContext* ctx) {
    // With bit 0 of the item set the answer is 1 | 4 = 5, otherwise 1.
    return (OptGetItemValue(ctx, ITEM_qdmFrontFunc, nullptr) & 1) ? kDcttBitmap | kDcttSubdev : kDcttBitmap;
}

DWORD PrnQueryPersonality(WCHAR* out) {
    if (out != nullptr) {
        std::memset(out, 0, kPersonalityCch * sizeof(WCHAR));
        lstrcpynW(out, TEXT("QUMA"), static_cast<int>(kPersonalityCch));
    }
    // The count is 1 with or without a buffer, so a sizing call and the filling call agree.
    return 1;
}

DWORD PrnQueryPrintRate(HANDLE printer) {
    auto* path = static_cast<WCHAR*>(OptAllocZeroed(MAX_PATH * sizeof(WCHAR)));
    auto* section = static_cast<WCHAR*>(OptAllocZeroed(MAX_PATH * sizeof(WCHAR)));
    DWORD rate = 0;
    if (path != nullptr && section != nullptr) {
        PrnBuildModelIniPath(printer, path, nullptr);
        PrnGetDriverSectionName(printer, section, 0);
        // The default of 0 makes a missing key look the same as a failed allocation: both report a
        // rate of 0.
        rate = GetPrivateProfileIntW(section, TEXT("PPM"), 0, path);
    }
    // Freed one by one, because one allocation can succeed while the other fails.
    if (path != nullptr) GlobalFree(path);
    if (section != nullptr) GlobalFree(section);
    return rate;
}

// Collects the distinct papers of the installed trays first, then writes one name per paper. The
// null-buffer call returns after the first stage, so its count matches the number of slots filled
// later.
int32_t PrnQueryMediaReady(DriverContext* ctx, WCHAR* out) {
    if (ctx == nullptr) return -1;
    struct Paper {
        uint16_t code;
        uint32_t stringId;
    };
    Paper papers[kTrayCount];
    uint32_t n = 0;
    for (uint32_t j = 0; j < kTrayCount; ++j) {
        // Relies on the 32 tray items, and likewise the 32 paper items, having consecutive
        // numbers.
        const auto installed = static_cast<uint16_t>(OptGetItemValue(ctx, static_cast<uint16_t>(ITEM_qdmTrayField0 + j), nullptr));
        const auto paperItem = static_cast<uint16_t>(ITEM_qdmTray1Paper + j);
        const auto code = static_cast<uint16_t>(OptGetItemValue(ctx, paperItem, nullptr));
        if (installed == 0 || code == 0) continue;
        bool seen = false;
        // Duplicates are dropped by paper code, keeping the first tray's entry. Trays holding
        // codes 9, 8, 9 give two papers, in the order 9, 8.
        for (uint32_t k = 0; k < n; ++k) seen = seen || papers[k].code == code;
        if (seen) continue;
        papers[n++] = {code, static_cast<uint32_t>(OptGetItemUiValueById(ctx, paperItem, nullptr))};
    }
    if (out == nullptr) return static_cast<int32_t>(n);
    bool sizesLoaded = false;
    for (uint32_t k = 0; k < n; ++k) {
        WCHAR* slot = out + k * kMediaNameCch;
        std::memset(slot, 0, kMediaNameCch * sizeof(WCHAR));
        if (StgIsFreeSizePaperCode(papers[k].code)) {
            // The free sizes are loaded at most once per call, and only if a free-size paper turns
            // up.
            if (!sizesLoaded) StgLoadAllFreeSizes(ctx);
            sizesLoaded = true;
            const FreeSizeEntry* entry = StgGetFreeSizeEntry(ctx, StgIndexFromPaperCode(papers[k].code, ctx));
            // Without an entry the slot stays an empty string but still counts, so slots and count
            // remain in step.
            if (entry != nullptr) {
                // One byte longer than the label and zeroed, so the copy is terminated even when
                // the label fills its whole field.
                char name[sizeof entry->label + 1] = {};
                std::memcpy(name, entry->label, sizeof entry->label);
                // The length leaves out the last WCHAR, which the memset above already cleared, so
                // the slot stays terminated.
                MultiByteToWideChar(CP_ACP, 0, name, -1, slot, static_cast<int>(kMediaNameCch) - 1);
            }
        } else {
            StgLoadUiString(ctx, papers[k].stringId, slot, static_cast<int32_t>(kMediaNameCch), FALSE);
        }
    }
    return static_cast<int32_t>(n);
}

// Lists pages-per-sheet values in table order. Unlocked, the context filters the rows; locked, ctx
// is not used and the stored device mode picks them.
int32_t PrnQueryNup(HANDLE printer, uint8_t lockBits, DWORD* out, DriverContext* ctx) {
    uint32_t rows = 0;
    const NupRow* table = PgGetNupTable(&rows);
    if (!nup_kind_locked(lockBits)) {
        int32_t n = 0;
        for (uint32_t i = 0; i < rows; ++i) {
            const auto kind = static_cast<uint32_t>(table[i].code);
            // The row with code 0 is kept without a check, and a null context keeps every row.
            if (kind != 0 && ctx != nullptr && OptCheckChoiceValue(ITEM_qdmNUPPOSTKind, kind, ctx) == ITEM_CHECK_FAILED)
                continue;
            if (out != nullptr) out[n] = static_cast<DWORD>(table[i].pagesPerSheet);
            ++n;
        }
        return n;
    }
    // The locked kind is the stored device mode's; the count is what is
    // written, with or without a buffer.
    const std::vector<BYTE> dm = stored_devmode(printer);
    if (dm.empty()) return 0;
    const uint8_t kind = PrnGetNupPostKind(reinterpret_cast<const DEVMODEW*>(dm.data()));
    int32_t n = 0;
    for (uint32_t i = 0; i < rows; ++i) {
        // Keeps the code 0 rows and those of the stored kind. With a stored kind of 2, rows coded
        // 0 and 2 are answered and a row coded 1 is skipped; a stored kind of 0 leaves only the
        // code 0 rows.
        if (table[i].code != 0 && table[i].code != kind) continue;
        if (out != nullptr) out[n] = static_cast<DWORD>(table[i].pagesPerSheet);
        ++n;
    }
    return n;
}
