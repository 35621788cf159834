// Private device-mode fields: the header writer, the environment bytes
// (items 705-722 at 1218-1235), the raw single-field accessors and the copy
// of a device mode between DEVMODEW versions.
//
// Reads and writes the bytes of the context's value block or of a device mode
// given by address; every multi-byte field goes through memcpy because the
// layout is packed. No item is marked changed, no event raised, no lock taken.

#include <algorithm>
#include <cstring>

#include "model/mdl_build.h"
#include "option/opt_const_tables.h"
#include "option/opt_devmode.h"
#include "errhandlingapi.h"
#include "winerror.h"

namespace {

// Gives byte-level access to a device mode at fixed offsets and copies one device mode into
// another whose sizes may differ. The small accessors funnel through read_at and write_at, which
// turn a null pointer into a zero or a no-op; the context forms first fetch the value block and
// treat it as a device mode. Both copy functions measure source and destination with shape_of
// before writing, then run copy_public and, if the private bytes qualify, copy_private. The assert
// ties the item range to the environment byte count, since env_at relies on consecutive item
// numbers.
static_assert(ITEM_qdmBidiFunc - ITEM_qdmGAInstalled + 1 == DEVMODE_ENV_COUNT);

// Offsets inside the public part that the copy reads and restores.
constexpr size_t kSpecVersionAt = offsetof(DEVMODEW, dmSpecVersion);
constexpr size_t kDriverVersionAt = offsetof(DEVMODEW, dmDriverVersion);
constexpr size_t kSizeAt = offsetof(DEVMODEW, dmSize);
constexpr size_t kDriverExtraAt = offsetof(DEVMODEW, dmDriverExtra);
constexpr size_t kMinPublicSize = offsetof(DEVMODEW, dmFields);  // 72
// The section offsets relative to the start of the private part.
constexpr size_t kSectionOffsetsInPrivate = BLOCK_SECTION_OFFSETS_AT - DEVMODE_HEADER_AT;
constexpr uint16_t kSpecVersionOld = 0x320;

uint8_t* bytes_of(DEVMODEW* dm) { return reinterpret_cast<uint8_t*>(dm); }
const uint8_t* bytes_of(const DEVMODEW* dm) { return reinterpret_cast<const uint8_t*>(dm); }

// Null reads as zero, so a caller can't tell a missing device mode from a stored zero. The offset
// is not compared with dmSize or dmDriverExtra: the caller must hold a block that reaches at +
// sizeof(T).
template <typename T>
T read_at(const DEVMODEW* dm, size_t at) {
    T value{};
    if (dm != nullptr) std::memcpy(&value, bytes_of(dm) + at, sizeof value);
    return value;
}

// T sets how many bytes are written. Where a caller leaves T to be deduced, the type of its
// argument is the field width, so changing a parameter type there would overwrite or miss
// neighbouring bytes.
template <typename T>
void write_at(DEVMODEW* dm, size_t at, T value) {
    if (dm != nullptr) std::memcpy(bytes_of(dm) + at, &value, sizeof value);
}

uint16_t read_u16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void write_u16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, sizeof v); }

// The environment byte of an item (705..722).
constexpr size_t env_at(uint16_t item) { return DEVMODE_ENV_AT + (item - ITEM_qdmGAInstalled); }

// The value block has the layout of a device mode, which lets the context accessors and the raw
// ones share the same offsets.
DEVMODEW* block_devmode(const DriverContext* ctx) {
    return reinterpret_cast<DEVMODEW*>(OptGetValueBlock(ctx));
}

// Only the low 8 bits are kept: 1 is stored as 1, but 256 would be stored as 0.
void set_env(DriverContext* ctx, uint16_t item, uint32_t value) {
    write_at<uint8_t>(block_devmode(ctx), env_at(item), static_cast<uint8_t>(value));
}

uint8_t get_env(const DriverContext* ctx, uint16_t item) { return read_at<uint8_t>(block_devmode(ctx), env_at(item)); }

// The two header words of a device mode, checked against the bytes held.
struct DevmodeShape {
    // dmSize, which is also where the private part starts. At least 72 once shape_of has
    // succeeded.
    uint16_t size;
    uint16_t extra;
    // The version from OptSpecVersionOfDevmode, which may differ from the dmSpecVersion word held
    // in the bytes.
    uint16_t version;
};

// Both copies depend on this check for their bounds. The fields of out may already be partly
// filled when it answers false, so they count only after true.
bool shape_of(const DEVMODEW* dm, size_t cb, DevmodeShape* out) {
    // The first 72 bytes must be there before the size words at 68 and 70 can be read.
    if (dm == nullptr || cb < kMinPublicSize) return false;
    const uint8_t* p = bytes_of(dm);
    out->size = read_u16(p + kSizeAt);
    out->extra = read_u16(p + kDriverExtraAt);
    // The sum is taken as size_t, so two large 16-bit words can't wrap. With size 220 and extra
    // 1016, cb must be at least 1236; 1235 is refused.
    if (out->size < kMinPublicSize || static_cast<size_t>(out->size) + out->extra > cb) return false;
    out->version = OptSpecVersionOfDevmode(dm);
    return out->version != 0;
}

// Sets the last error and gives the -1 that callers return directly, for refusals made before the
// destination is touched.
int32_t refuse() {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
}

// Public part: min of the two sizes, then dst's own version and its three
// size words put back. Answers the bytes copied.
uint32_t copy_public(const uint8_t* src, const DevmodeShape& s, uint8_t* dst, const DevmodeShape& d) {
    // Saved before the move: both sizes are at least 72, so the move overwrites this word along
    // with the other header words.
    const uint16_t driverVersion = read_u16(dst + kDriverVersionAt);
    // With a source of 188 bytes and a destination of 220, 188 are copied and the last 32 public
    // bytes of the destination keep their old values.
    const uint32_t n = std::min(s.size, d.size);
    std::memmove(dst, src, n);
    write_u16(dst + kSpecVersionAt, d.version);
    write_u16(dst + kDriverVersionAt, driverVersion);
    // The destination must go on describing its own layout. With the source's sizes left here,
    // later readers would look for the private part at the wrong place.
    write_u16(dst + kSizeAt, d.size);
    write_u16(dst + kDriverExtraAt, d.extra);
    return n;
}

// Private part: min of the two lengths; a whole private part gets its
// section offsets rewritten. Answers the bytes copied.
uint32_t copy_private(const uint8_t* src, const DevmodeShape& s, uint8_t* dst, const DevmodeShape& d) {
    const uint32_t n = std::min(s.extra, d.extra);
    // Each private part starts right after its own public part, so the two offsets differ when the
    // public sizes do. Destination bytes past n are left as they were.
    std::memmove(dst + d.size, src + s.size, n);
    // Tests the number of bytes copied, not either length: a shorter copy leaves the section
    // offsets alone, as it may not even reach them.
    if (n == PRIVATE_DEVMODE_SIZE) {
        uint8_t* offsets = dst + d.size + kSectionOffsetsInPrivate;
        write_u16(offsets, SECTION1_OFFSET);
        write_u16(offsets + 2, SECTION2_OFFSET);
        write_u16(offsets + 4, SECTION3_OFFSET);
    }
    return n;
}

uint32_t model_number(const DriverContext* ctx, int slot) {
    return static_cast<uint32_t>(ctx->model->slots[slot].number);
}

// A model text slot as 8-bit text into a field of `size` bytes (terminated, zero-filled).
void put_model_text(const DriverContext* ctx, int slot, char* field, int size) {
    const WCHAR* text = ctx->model->slots[slot].text;
    // Clearing first leaves an empty field when the slot has no text, and no remains of a longer
    // earlier text.
    std::memset(field, 0, static_cast<size_t>(size));
    if (text != nullptr) MdlWideToAnsi(field, text, size);
}

}  // namespace

// ---------------------------------------------------------------- header

BOOL OptWritePrivateHeader(const DriverContext* ctx, DEVMODEW* dm) {
    // The model is needed for the two version texts, the tag and the model version, so without one
    // nothing is written.
    if (ctx == nullptr || ctx->model == nullptr || dm == nullptr) return FALSE;
    PrivateDevmodeHeader h;
    // Starts from the header already in place, so header bytes that are not assigned below go back
    // unchanged.
    std::memcpy(&h, bytes_of(dm) + DEVMODE_HEADER_AT, sizeof h);
    std::memcpy(h.signature, DEVMODE_SIGNATURE, sizeof h.signature);
    std::memset(h.jobBinder, 0, sizeof h.jobBinder);
    put_model_text(ctx, MODEL_SLOT_CDC_VERSION_TEXT, h.cdcVersion, sizeof h.cdcVersion);
    put_model_text(ctx, MODEL_SLOT_QPJL_VERSION_TEXT, h.qpjlVersion, sizeof h.qpjlVersion);
    std::memset(h.qcomMark, 0, sizeof h.qcomMark);
    h.qcomVersion = 0;
    std::memset(h.qcomMember, 0, sizeof h.qcomMember);
    std::memset(h.qcomCaps, 0, sizeof h.qcomCaps);
    const uint32_t tag = model_number(ctx, MODEL_SLOT_MODEL_TAG);
    const uint32_t size = PRIVATE_DEVMODE_SIZE;
    const uint32_t version = model_number(ctx, MODEL_SLOT_MODEL_VERSION);
    std::memcpy(h.modelTag, &tag, sizeof tag);
    std::memcpy(h.privateSize, &size, sizeof size);
    std::memcpy(h.modelVersion, &version, sizeof version);
    write_u16(h.sectionOffsets, SECTION1_OFFSET);
    write_u16(h.sectionOffsets + 2, SECTION2_OFFSET);
    write_u16(h.sectionOffsets + 4, SECTION3_OFFSET);
    h.reserved = 0;
    // The header is built in a local copy and stored in one piece, at the fixed offset for the
    // full-size layout; dmSize is not consulted.
    std::memcpy(bytes_of(dm) + DEVMODE_HEADER_AT, &h, sizeof h);
    return TRUE;
}

// Compares the signature at the fixed header offset without a length check, so the caller must
// know that the block reaches that far.
BOOL OptHasDmSignature(const DEVMODEW* dm) {
    if (dm == nullptr) return FALSE;
    return std::memcmp(bytes_of(dm) + DEVMODE_HEADER_AT, DEVMODE_SIGNATURE, sizeof DEVMODE_SIGNATURE) == 0;
}

// ---------------------------------------------------------------- environment bytes

// Context setter of an environment item.
#define ENV_SET(Name, item) \
    void OptSetEnv##Name(DriverContext* ctx, uint32_t value) { set_env(ctx, item, value); }
// Context getter.
#define ENV_GET(Name, item) \
    uint8_t OptGetEnv##Name(const DriverContext* ctx) { return get_env(ctx, item); }
// Raw setter and getter.
#define ENV_RAW(Name, item)                                                                               \
    void OptSetDmEnv##Name(DEVMODEW* dm, uint32_t value) {                                               \
        write_at<uint8_t>(dm, env_at(item), static_cast<uint8_t>(value));                               \
    }                                                                                                     \
    uint8_t OptGetDmEnv##Name(const DEVMODEW* dm) { return read_at<uint8_t>(dm, env_at(item)); }
// Constant setter.
#define ENV_CONST(Function, item, value) \
    void Function(DriverContext* ctx) { set_env(ctx, item, value); }

// Each line below defines one or two functions: ENV_SET(TSE, ...) gives OptSetEnvTSE, and
// ENV_RAW(TSE, ...) gives OptSetDmEnvTSE and OptGetDmEnvTSE. The eleven raw pairs are the ones the
// full merge lists in kEnvBytes to carry these bytes across a replaced private part.
ENV_SET(GAInstalled, ITEM_qdmGAInstalled)
ENV_SET(CallSrc, ITEM_qdmCallSrc)
ENV_SET(OSKind, ITEM_qdmOSKind)
ENV_SET(BatchInst, ITEM_qdmBatchInst)
ENV_SET(PrintLog, ITEM_qdmPrintLog)
ENV_SET(BiDirect, ITEM_qdmBiDirect)
ENV_SET(NoPermission, ITEM_qdmNoPermission)
ENV_SET(PresentUIMode, ITEM_qdmPresentUIMode)
ENV_SET(BidiSupport, ITEM_qdmBidiSupport)
ENV_SET(ServerClientMode, ITEM_qdmServerClientMode)
ENV_SET(UserCodeFIX, ITEM_qdmUserCodeFIX)
ENV_SET(UserCodeGet, ITEM_qdmUserCodeGet)
ENV_SET(JBInstalled, ITEM_qdmJBInstalled)
ENV_SET(PropertyType, ITEM_qdmPropertyType)
ENV_SET(UserCodeDLL, ITEM_qdmUserCodeDLL)
ENV_SET(TSE, ITEM_qdmTSE)
ENV_SET(Admin, ITEM_qdmAdmin)
ENV_SET(BidiFunc, ITEM_qdmBidiFunc)

ENV_GET(CallSrc, ITEM_qdmCallSrc)
ENV_GET(OSKind, ITEM_qdmOSKind)
ENV_GET(ServerClientMode, ITEM_qdmServerClientMode)
ENV_GET(TSE, ITEM_qdmTSE)
ENV_GET(Admin, ITEM_qdmAdmin)
ENV_GET(BidiFunc, ITEM_qdmBidiFunc)

ENV_RAW(CallSrc, ITEM_qdmCallSrc)
ENV_RAW(OSKind, ITEM_qdmOSKind)
ENV_RAW(BatchInst, ITEM_qdmBatchInst)
ENV_RAW(PrintLog, ITEM_qdmPrintLog)
ENV_RAW(BiDirect, ITEM_qdmBiDirect)
ENV_RAW(NoPermission, ITEM_qdmNoPermission)
ENV_RAW(ServerClientMode, ITEM_qdmServerClientMode)
ENV_RAW(PropertyType, ITEM_qdmPropertyType)
ENV_RAW(TSE, ITEM_qdmTSE)
ENV_RAW(Admin, ITEM_qdmAdmin)
ENV_RAW(BidiFunc, ITEM_qdmBidiFunc)

ENV_CONST(OptClearGAInstalled, ITEM_qdmGAInstalled, 0)
ENV_CONST(OptSetGAInstalled, ITEM_qdmGAInstalled, 1)
ENV_CONST(OptSetCallSrcOn, ITEM_qdmCallSrc, 1)
ENV_CONST(OptSetOsKindNone, ITEM_qdmOSKind, 0)
ENV_CONST(OptSetOsKind1, ITEM_qdmOSKind, 1)
ENV_CONST(OptSetOsKind2, ITEM_qdmOSKind, 2)
ENV_CONST(OptSetOsKind3, ITEM_qdmOSKind, 3)
ENV_CONST(OptSetBatchInst, ITEM_qdmBatchInst, 1)
ENV_CONST(OptClearPrintLog, ITEM_qdmPrintLog, 0)
ENV_CONST(OptClearBiDirect, ITEM_qdmBiDirect, 0)
ENV_CONST(OptSetBiDirect, ITEM_qdmBiDirect, 1)
ENV_CONST(OptClearNoPermission, ITEM_qdmNoPermission, 0)
ENV_CONST(OptClearPresentUIMode, ITEM_qdmPresentUIMode, 0)
ENV_CONST(OptSetPresentUIMode, ITEM_qdmPresentUIMode, 1)
ENV_CONST(OptClearBidiSupport, ITEM_qdmBidiSupport, 0)
ENV_CONST(OptSetBidiSupport, ITEM_qdmBidiSupport, 1)
ENV_CONST(OptClearServerClientMode, ITEM_qdmServerClientMode, 0)
ENV_CONST(OptSetServerClientMode, ITEM_qdmServerClientMode, 1)
ENV_CONST(OptClearUserCodeFix, ITEM_qdmUserCodeFIX, 0)
ENV_CONST(OptSetUserCodeFix, ITEM_qdmUserCodeFIX, 1)
ENV_CONST(OptClearUserCodeGet, ITEM_qdmUserCodeGet, 0)
ENV_CONST(OptClearJBInstalled, ITEM_qdmJBInstalled, 0)
ENV_CONST(OptSetJBInstalled, ITEM_qdmJBInstalled, 1)
ENV_CONST(OptClearPropertyType, ITEM_qdmPropertyType, 0)
ENV_CONST(OptClearUserCodeDLL, ITEM_qdmUserCodeDLL, 0)

#undef ENV_SET
#undef ENV_GET
#undef ENV_RAW
#undef ENV_CONST

// ---------------------------------------------------------------- header and item-area fields

uint32_t OptGetDmModelTag(const DEVMODEW* dm) {
    return read_at<uint32_t>(dm, DEVMODE_HEADER_AT + offsetof(PrivateDevmodeHeader, modelTag));
}
uint32_t OptGetDmPrivateSize(const DEVMODEW* dm) {
    // The size stored inside the private header by OptWritePrivateHeader, separate from the
    // dmDriverExtra word that the copies go by.
    return read_at<uint32_t>(dm, DEVMODE_HEADER_AT + offsetof(PrivateDevmodeHeader, privateSize));
}
uint32_t OptGetDmModelVersion(const DEVMODEW* dm) {
    return read_at<uint32_t>(dm, DEVMODE_HEADER_AT + offsetof(PrivateDevmodeHeader, modelVersion));
}
uint8_t OptGetDmMachineId(const DEVMODEW* dm) { return read_at<uint8_t>(dm, DEVMODE_MACHINE_ID_AT); }
uint8_t OptGetDmDriverType(const DEVMODEW* dm) { return read_at<uint8_t>(dm, DEVMODE_DRIVER_TYPE_AT); }

// Writes four bytes because value is a uint32_t; the quality bits below take a uint16_t and so
// write two.
void OptSetDmFrontFunc(DEVMODEW* dm, uint32_t value) { write_at(dm, DEVMODE_FRONT_FUNC_AT, value); }
uint32_t OptGetDmFrontFunc(const DEVMODEW* dm) { return read_at<uint32_t>(dm, DEVMODE_FRONT_FUNC_AT); }

void OptSetDmQualityFuncBits(DEVMODEW* dm, uint16_t bits) { write_at(dm, DEVMODE_QUALITY_FUNC_AT, bits); }
uint16_t OptGetDmQualityFuncBits(const DEVMODEW* dm) { return read_at<uint16_t>(dm, DEVMODE_QUALITY_FUNC_AT); }

void OptSetDmHidden2FuncWord(DEVMODEW* dm, uint32_t word) { write_at(dm, DEVMODE_HIDDEN2_FUNC_AT, word); }
uint32_t OptGetDmHidden2FuncWord(const DEVMODEW* dm) { return read_at<uint32_t>(dm, DEVMODE_HIDDEN2_FUNC_AT); }

// Takes bit 0 of word, not a truth value: 2 would clear the notice. The other 31 bits of the
// shared word are kept.
void OptSetDmJobCompleteNotice(DEVMODEW* dm, uint32_t word) {
    const uint32_t old = read_at<uint32_t>(dm, DEVMODE_SUPPORT_FUNC2_AT);
    write_at(dm, DEVMODE_SUPPORT_FUNC2_AT, (old & ~1u) | (word & 1u));
}

void OptSetDmJobErrorNotice(DEVMODEW* dm, uint32_t word) {
    const uint32_t old = read_at<uint32_t>(dm, DEVMODE_SUPPORT_FUNC2_AT);
    // Bit 1 is taken in place, so 2 sets it and 1 clears it: old 0x7 with word 0x1 gives 0x5. This
    // lets the merge hand the same saved word to both notice setters.
    write_at(dm, DEVMODE_SUPPORT_FUNC2_AT, (old & ~2u) | (word & 2u));
}

uint32_t OptGetDmSupportFunc2Bits(const DEVMODEW* dm) { return read_at<uint32_t>(dm, DEVMODE_SUPPORT_FUNC2_AT); }

void OptSetDmLockPrnMethod(DEVMODEW* dm, uint32_t value) {
    write_at<uint8_t>(dm, DEVMODE_LOCK_PRN_METHOD_AT, static_cast<uint8_t>(value));
}
uint8_t OptGetDmLockPrnMethod(const DEVMODEW* dm) { return read_at<uint8_t>(dm, DEVMODE_LOCK_PRN_METHOD_AT); }

// ---------------------------------------------------------------- copy between versions

uint16_t OptSpecVersionOfDevmode(const DEVMODEW* dm) {
    // Zero stands for no version, and shape_of rejects it.
    if (dm == nullptr) return 0;
    const uint16_t size = read_u16(bytes_of(dm) + kSizeAt);
    // The public size decides before the stored version word does. The table ends at a row whose
    // size is 0, so that row must stay last.
    for (const DevmodeVersionEntry* row = OptGetDevmodeVersionTable(); row->size != 0; ++row)
        if (row->size == size) return row->specVersion;
    // Reached for a size the table doesn't list; the stored word is then taken as it is, and may
    // be 0.
    return read_u16(bytes_of(dm) + kSpecVersionAt);
}

int32_t OptCopyDevmode(const DEVMODEW* src, size_t cbSrc, DEVMODEW* dst, size_t cbDst) {
    DevmodeShape s{};
    DevmodeShape d{};
    if (!shape_of(src, cbSrc, &s) || !shape_of(dst, cbDst, &d)) return refuse();
    // A public part of another size is accepted only from version 0x320. The test comes before the
    // first write, so a refused copy leaves the destination unchanged.
    if (s.size != PUBLIC_DEVMODE_SIZE && s.version != kSpecVersionOld) return refuse();
    const uint32_t pub = copy_public(bytes_of(src), s, bytes_of(dst), d);
    // Driver versions are not compared here, so private bytes are copied whoever wrote them;
    // OptCopyDevmodeSameDriver is the variant that checks.
    const uint32_t priv = copy_private(bytes_of(src), s, bytes_of(dst), d);
    return static_cast<int32_t>(pub + priv);
}

// A source of version 0x320 takes this way too: its private bytes are this
// driver's only when there are 1016 of them and its driver version is ours,
// or the one our own NT 3.51 conversion writes.
int32_t OptCopyDevmodeSameDriver(const DEVMODEW* src, size_t cbSrc, DEVMODEW* dst, size_t cbDst) {
    DevmodeShape s{};
    DevmodeShape d{};
    if (!shape_of(src, cbSrc, &s) || !shape_of(dst, cbDst, &d)) return refuse();
    const uint16_t srcDriver = read_u16(bytes_of(src) + kDriverVersionAt);
    const uint16_t dstDriver = read_u16(bytes_of(dst) + kDriverVersionAt);
    // All three marks must match. This excuses only a differing driver version; the private length
    // is still checked below.
    const bool own351 = s.size == DEVMODE_NT351_SIZE && s.version == DEVMODE_NT351_SPEC_VERSION &&
                        srcDriver == DEVMODE_NT351_DRIVER_VERSION;
    const uint32_t pub = copy_public(bytes_of(src), s, bytes_of(dst), d);
    // This -1 differs from refuse(): the public part is already in the destination and no last
    // error is set. The full merge relies on that, ruling out bad incoming sizes first and then
    // ignoring the result.
    if (s.extra != PRIVATE_DEVMODE_SIZE || (srcDriver != dstDriver && !own351)) return -1;
    const uint32_t priv = copy_private(bytes_of(src), s, bytes_of(dst), d);
    // Bytes copied in both parts: a 188-byte public source with 1016 private bytes, copied into
    // 220 plus 1016, gives 1204.
    return static_cast<int32_t>(pub + priv);
}
