// The value block and typed item access: addresses, typed reads and writes,
// change marks, text items, value-map conversions, the pending-update word,
// and the process-wide table of the font buffers that items name.
//
// Works on the context's current block, its initial snapshot and its
// lock-default block (each VALUE_BLOCK_SIZE bytes). Section positions are the
// layout constants, never the offsets stored inside the block, so a device
// mode from outside cannot move an access out of the block. The buffer table
// takes its own lock; everything else belongs to the context's thread.

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "model/mdl_cond_finishing.h"
#include "model/mdl_eval.h"
#include "model/model.h"
#include "option/opt_park.h"
#include "option/option.h"
#include "settings/stg_ui_strings.h"
#include "stringapiset.h"
#include "winnls.h"
#include "wingdi.h"
#include "winbase_mem.h"

namespace {

// Both arrays are indexed by the section number of an item's type, so that number must be 0 to 3.
// Entry 0 is a filler: address_in refuses that section before its size or start counts.
constexpr uint32_t kSectionStart[4] = {0, SECTION1_OFFSET, SECTION2_OFFSET, SECTION3_OFFSET};
constexpr uint32_t kSectionSize[4] = {0, VALUE_SECTION_DEVMODE_SIZE, VALUE_SECTION_PRINTER_SIZE,
                                      VALUE_SECTION_WORK_SIZE};

// Address of an item's value inside `block`, or null (no block, no item,
// section 0, a value that would not fit its section, or a bit kind whose
// byte lies past the word's width).
uint8_t* address_in(uint8_t* block, const ItemRecord* item) {
    if (block == nullptr || item == nullptr) return nullptr;
    uint32_t section = ItemTypeSection(item->type);
    uint32_t width = ItemTypeWidth(item->type);
    uint32_t kind = ItemTypeKind(item->type);
    // The offset counts from the start of the section, not of the block. In a section of 100 bytes
    // a 4-byte item fits at offset 96 and is refused at 97.
    if (section == VALUE_SECTION_NONE || item->offset + width > kSectionSize[section]) return nullptr;
    // A bit kind names its byte within the value: a bit in byte 2 needs a width of at least 3, or
    // the access would touch a neighbouring item.
    if (ItemKindIsBit(kind) && ItemKindBitByte(kind) >= width) return nullptr;
    return block + kSectionStart[section] + item->offset;
}

// Bytes of `text` (length `len`) that fit in `room` bytes without splitting
// a double-byte character of the ANSI code page.
size_t ansi_fit(const char* text, size_t len, size_t room) {
    size_t used = 0;
    while (used < len) {
        // A lead byte with nothing after it counts as a single byte, so the step stays inside the
        // text.
        size_t step = IsDBCSLeadByte(static_cast<BYTE>(text[used])) && used + 1 < len ? 2 : 1;
        // With two double-byte characters (4 bytes) and room for 3, the first brings used to 2,
        // the second would need 4, and the result is 2.
        if (used + step > room) break;
        used += step;
    }
    return used;
}

// UTF-16 units of `text` that fit in `room` units without splitting a
// surrogate pair.
size_t wide_fit(const WCHAR* text, size_t room) {
    size_t used = 0;
    while (text[used] != 0) {
        // Reading one unit ahead stays within the string: the current unit is not 0, so the next
        // is at worst the terminator. A surrogate without its partner counts as one unit.
        bool pair = text[used] >= 0xD800 && text[used] <= 0xDBFF && text[used + 1] >= 0xDC00 &&
                    text[used + 1] <= 0xDFFF;
        size_t step = pair ? 2 : 1;
        if (used + step > room) break;
        used += step;
    }
    return used;
}

uint8_t* initial_block(const DriverContext* ctx) {
    return ctx != nullptr && ctx->work != nullptr ? ctx->work->initialValues : nullptr;
}

uint8_t* lock_default_block(const DriverContext* ctx) {
    return ctx != nullptr && ctx->work != nullptr ? ctx->work->lockDefaults : nullptr;
}

// A null address reads as 0, which a caller cannot tell from a stored 0. The item may be null too,
// since address_in then returned null and the type is not looked at.
int64_t read_at(const uint8_t* p, const ItemRecord* item) {
    if (p == nullptr) return 0;
    uint32_t kind = ItemTypeKind(item->type);
    if (ItemKindIsBit(kind)) return (p[ItemKindBitByte(kind)] >> ItemKindBitInByte(kind)) & 1;
    switch (kind) {
        case ITEM_KIND_I8: {
            int8_t v;
            std::memcpy(&v, p, 1);
            return v;
        }
        case ITEM_KIND_I16: {
            int16_t v;
            // memcpy reads the value at any alignment of the item within the block.
            std::memcpy(&v, p, 2);
            return v;
        }
        // Both 32-bit kinds are widened without sign, unlike I8 and I16: a stored -1 comes back as
        // 4294967295. Callers that need the sign go through OptValueAsI32.
        case ITEM_KIND_I32:
        case ITEM_KIND_U32: {
            uint32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
        case ITEM_KIND_U8:
            return p[0];
        case ITEM_KIND_U16: {
            uint16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        // Text and byte items yield the address of their bytes inside the block as the value, so a
        // later write to the item shows through it.
        default:
            return OptBytesAsValue(p);
    }
}

// Stores `value` by the item's kind (no marks).
void write_at(uint8_t* p, const ItemRecord* item, int64_t value) {
    uint32_t kind = ItemTypeKind(item->type);
    if (ItemKindIsBit(kind)) {
        uint8_t mask = static_cast<uint8_t>(1u << ItemKindBitInByte(kind));
        uint8_t& byte = p[ItemKindBitByte(kind)];
        // Any nonzero value sets the bit, and it reads back as 1. The other bits of the byte are
        // kept because they can belong to other items.
        byte = value != 0 ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
        return;
    }
    switch (kind) {
        case ITEM_KIND_I8:
        case ITEM_KIND_U8:
            // Values are cut to the item's width without a range check: 0x1FF is stored as 0xFF.
            p[0] = static_cast<uint8_t>(value);
            return;
        case ITEM_KIND_I16:
        case ITEM_KIND_U16: {
            uint16_t v = static_cast<uint16_t>(value);
            std::memcpy(p, &v, 2);
            return;
        }
        case ITEM_KIND_I32:
        case ITEM_KIND_U32: {
            uint32_t v = static_cast<uint32_t>(value);
            std::memcpy(p, &v, 4);
            return;
        }
        default: {
            uint32_t width = ItemTypeWidth(item->type);
            const uint8_t* src = OptValueAsBytes(value);
            // A null source clears the full width. Otherwise the source must have width readable
            // bytes; memmove allows it to overlap the item, and a value read from this same item
            // is already in place.
            if (src == nullptr) std::memset(p, 0, width);
            else if (src != p) std::memmove(p, src, width);
            return;
        }
    }
}

// The items whose value map has a second half (the other paper direction).
bool has_two_halves(const ItemRecord* item) {
    // Keep this list in step with the cases of map_half. An item listed here whose map has just
    // one half would send OptUiIdForCurrentHalf past the end of the array, as it looks for two end
    // entries.
    switch (item->id) {
        case ITEM_qdmNUPType:
        case ITEM_qdmDuplexType:
        case ITEM_qdmPunchType:
        case ITEM_qdmStapleType:
            return true;
        default:
            return false;
    }
}

// The value-map array to use for an item: the second half for the two-half
// items when the page or the printed sheet is landscape.
const ValueMapEntry* map_half(const DriverContext* ctx, const ItemRecord* item) {
    // Null means the item has no map; the conversions then hand the value back unchanged.
    if (item == nullptr || item->extra == nullptr || item->extra->valueMap == nullptr) return nullptr;
    const ValueMapEntry* map = item->extra->valueMap;
    bool second = false;
    switch (item->id) {
        case ITEM_qdmNUPType:
        case ITEM_qdmDuplexType:
            // The orientation is read as a stored value, without a map conversion, so this does
            // not come back into map_half.
            second = OptValueAsI32(OptGetItemValue(ctx, ITEM_dmOrientation, nullptr)) == DMORIENT_LANDSCAPE;
            break;
        case ITEM_qdmPunchType:
        case ITEM_qdmStapleType:
            // Punch and staple follow the direction of the sheet, not the page orientation item
            // used for the two cases above.
            second = MdlSheetIsLandscape(ctx) != FALSE;
            break;
        default:
            break;
    }
    // The halves lie one after the other, each closed by an entry with UI id 0. With two entries
    // in the first half, its end entry is at index 2 and the second half starts at index 3.
    if (second) {
        while (map->uiChoiceId != 0) ++map;
        ++map;
    }
    return map;
}

// Ids are compared by their low 16 bits, while the loops test the whole field for the end entry.
uint16_t ui_id(const ValueMapEntry& e) { return static_cast<uint16_t>(e.uiChoiceId); }

// Process-wide table of buffers named by 4-byte item values. Handle n is
// slot n - 1. The first kFreshHandles registrations get new handles; after
// that freed slots are taken again (a live handle is never reused).
constexpr size_t kFreshHandles = 65536;
// Guards the table's contents. buffer_table() does not lock by itself, so hold this before calling
// it and for as long as the reference is used.
std::mutex g_bufferLock;
// Never destroyed: at process exit a library's unload destructor runs after
// the static objects are gone and still frees parked contexts through it.
// It lives in static storage and gives its memory back at detach
// (OptReleaseBufferTable), so an unloaded library leaves nothing behind.
std::vector<void*>& buffer_table() {
    alignas(std::vector<void*>) static unsigned char storage[sizeof(std::vector<void*>)];
    // Built in plain static bytes and kept by pointer: neither has a destructor, so none is
    // registered to run at exit.
    static auto* table = new (storage) std::vector<void*>();
    return *table;
}

}  // namespace

uint8_t* OptGetValueBlock(const DriverContext* ctx) { return ctx != nullptr ? ctx->values : nullptr; }

uint8_t* OptGetPrivateDevmode(const DriverContext* ctx) {
    uint8_t* block = OptGetValueBlock(ctx);
    return block != nullptr ? block + PUBLIC_DEVMODE_SIZE : nullptr;
}

uint8_t* OptGetSection2(const DriverContext* ctx) {
    uint8_t* block = OptGetValueBlock(ctx);
    return block != nullptr ? block + SECTION2_OFFSET : nullptr;
}

uint8_t* OptGetSection3(const DriverContext* ctx) {
    uint8_t* block = OptGetValueBlock(ctx);
    return block != nullptr ? block + SECTION3_OFFSET : nullptr;
}

void OptWriteSectionOffsets(uint8_t* block) {
    if (block == nullptr) return;
    // The brace list refuses a constant that does not fit 16 bits at compile time, so a layout
    // grown too large cannot be cut silently.
    const uint16_t offsets[3] = {SECTION1_OFFSET, SECTION2_OFFSET, SECTION3_OFFSET};
    std::memcpy(block + BLOCK_SECTION_OFFSETS_AT, offsets, sizeof offsets);
}

uint8_t* OptGetItemAddress(const DriverContext* ctx, const ItemRecord* item) {
    return address_in(OptGetValueBlock(ctx), item);
}

// Also null when the context has no work area, because the initial snapshot hangs off it; the
// lock-default block is reached the same way.
uint8_t* OptGetInitialItemAddress(const DriverContext* ctx, const ItemRecord* item) {
    return address_in(initial_block(ctx), item);
}

uint8_t* OptGetLockDefaultItemAddress(const DriverContext* ctx, const ItemRecord* item) {
    return address_in(lock_default_block(ctx), item);
}

int64_t OptReadItem(const DriverContext* ctx, const ItemRecord* item) {
    return read_at(OptGetItemAddress(ctx, item), item);
}

int64_t OptReadInitialItem(const DriverContext* ctx, const ItemRecord* item) {
    return read_at(OptGetInitialItemAddress(ctx, item), item);
}

int64_t OptReadLockDefaultItem(const DriverContext* ctx, const ItemRecord* item) {
    return read_at(OptGetLockDefaultItemAddress(ctx, item), item);
}

int64_t OptGetItemValue(const DriverContext* ctx, uint16_t itemId, ItemRecord** outItem) {
    ItemRecord* item = OptFindItem(ctx, itemId);
    // Set even when the item is not found, so a caller can tell a missing item from one whose
    // value is 0.
    if (outItem != nullptr) *outItem = item;
    return OptReadItem(ctx, item);
}

int64_t OptGetInitialItemValue(const DriverContext* ctx, uint16_t itemId, ItemRecord** outItem) {
    ItemRecord* item = OptFindItem(ctx, itemId);
    if (outItem != nullptr) *outItem = item;
    return OptReadInitialItem(ctx, item);
}

int64_t OptGetLockDefaultItemValue(const DriverContext* ctx, uint16_t itemId, ItemRecord** outItem) {
    ItemRecord* item = OptFindItem(ctx, itemId);
    if (outItem != nullptr) *outItem = item;
    return OptReadLockDefaultItem(ctx, item);
}

int64_t OptGetItemUiValue(const DriverContext* ctx, const ItemRecord* item) {
    return OptStoredToUiValue(ctx, item, OptReadItem(ctx, item));
}

int64_t OptGetItemUiValueById(const DriverContext* ctx, uint16_t itemId, ItemRecord** outItem) {
    ItemRecord* item = OptFindItem(ctx, itemId);
    if (outItem != nullptr) *outItem = item;
    return OptGetItemUiValue(ctx, item);
}

namespace {
// One pointer per thread: notes set on one thread do not record the writes of another.
thread_local OptWriteNotes* t_writeNotes = nullptr;
}  // namespace

// Returns the notes that were active so that the caller can put them back, which lets recordings
// nest. The pointer is kept as it is, so the notes must outlive their use here; null stops the
// recording.
OptWriteNotes* OptSetWriteNotes(OptWriteNotes* notes) {
    OptWriteNotes* previous = t_writeNotes;
    t_writeNotes = notes;
    return previous;
}

// Takes a stored value, not a UI id. Returns the whole pending word after the item's dependency
// bits are merged in, or 0 when the item has no address or no such bits.
uint32_t OptWriteItem(DriverContext* ctx, ItemRecord* item, int64_t value) {
    uint8_t* p = OptGetItemAddress(ctx, item);
    if (p == nullptr) return 0;
    write_at(p, item, value);
    // The old change state is cleared before the new one is set. The mark is made even when the
    // value equals the one already stored.
    item->flags = (item->flags & ~ITEM_CHANGED_MASK) | ITEM_CHANGED;
    if (ctx->work != nullptr) {
        ctx->work->dirty = 1;
        // The conditions read afresh what the write may have changed.
        MdlSceneItemWritten(ctx->work->judgeStack, static_cast<uint16_t>(item->id));
    }
    // Items are noted by their index in the recorded rows, once per write, so an item written
    // twice appears twice. A write to a record outside those rows just sets the flag.
    if (OptWriteNotes* notes = t_writeNotes) {
        if (item >= notes->rows && item < notes->rows + notes->count)
            notes->written.push_back(static_cast<uint16_t>(item - notes->rows));
        else
            notes->outside = true;
    }
    // With scale type 1 the vertical scale takes the same stored value. The nested call ends
    // there, as its item is not ITEM_qdmScaleH, and its pending bits go in before this item's own,
    // so class bits of this item replace those of the vertical one.
    if (item->id == ITEM_qdmScaleH && OptGetItemValue(ctx, ITEM_qdmScaleType, nullptr) == 1)
        OptSetItemValue(ctx, ITEM_qdmScaleV, value);
    uint32_t bits = static_cast<uint32_t>(item->updateBits) & PENDING_DEPENDENCY_MASK;
    // One entry per merge, in the order made; the order counts because later class bits replace
    // earlier ones.
    if (bits != 0 && t_writeNotes != nullptr) t_writeNotes->pending.push_back(bits);
    // The test for zero is needed: OptAddPendingUpdates takes 0 as the order to clear the word, so
    // an item without bits would wipe the updates of others.
    return bits != 0 ? OptAddPendingUpdates(ctx, bits) : 0;
}

uint32_t OptSetItemValue(DriverContext* ctx, uint16_t itemId, int64_t value) {
    return OptWriteItem(ctx, OptFindItem(ctx, itemId), value);
}

// Writes the snapshot alone: no change mark, no dirty flag, no pending update and no note.
void OptWriteInitialItem(DriverContext* ctx, const ItemRecord* item, int64_t value) {
    uint8_t* p = OptGetInitialItemAddress(ctx, item);
    if (p != nullptr) write_at(p, item, value);
}

void OptSetInitialItemValue(DriverContext* ctx, uint16_t itemId, int64_t value) {
    OptWriteInitialItem(ctx, OptFindItem(ctx, itemId), value);
}

int64_t OptReadBlockItem(const DriverContext* ctx, const uint8_t* block, uint16_t itemId) {
    const ItemRecord* item = OptFindItem(ctx, itemId);
    // The cast only serves address_in; the block is just read. It must have the full layout, since
    // the bounds come from the section constants and not from the block's real length.
    return read_at(address_in(const_cast<uint8_t*>(block), item), item);
}

void OptWriteBlockItem(DriverContext* ctx, uint8_t* block, uint16_t itemId, int64_t value) {
    const ItemRecord* item = OptFindItem(ctx, itemId);
    uint8_t* p = address_in(block, item);
    if (p != nullptr) write_at(p, item, value);
}

uint32_t OptSetItemUiValue(DriverContext* ctx, ItemRecord* item, int64_t uiValue) {
    // For a two-half item the id is looked up in the half in use now, so the direction must be set
    // before this call.
    return OptWriteItem(ctx, item, OptUiToStoredValue(ctx, item, uiValue));
}

uint32_t OptSetItemUiValueById(DriverContext* ctx, uint16_t itemId, int64_t uiValue) {
    return OptSetItemUiValue(ctx, OptFindItem(ctx, itemId), uiValue);
}

void OptSetItemValueOrText(DriverContext* ctx, uint16_t itemId, int64_t value) {
    OptSetItemRecordValueOrText(ctx, OptFindItem(ctx, itemId), value);
}

// The meaning of the value depends on the kind: a UI value for numbers and bits, the id of a UI
// string for text, and for byte items just the order to clear.
void OptSetItemRecordValueOrText(DriverContext* ctx, ItemRecord* item, int64_t value) {
    if (ctx == nullptr || item == nullptr) return;
    const uint32_t kind = ItemTypeKind(item->type);
    if (ItemKindIsBytes(kind)) {
        // A number cannot describe a byte array, so any value other than 0 leaves the item as it
        // was.
        if (value == 0) OptWriteItem(ctx, item, 0);
        return;
    }
    if (!ItemKindIsText(kind)) {
        OptSetItemUiValue(ctx, item, value);
        return;
    }
    if (ctx->work == nullptr) return;
    // The context's shared text buffer is used here, so what it held before is lost.
    WCHAR* text = ctx->work->textBuffer;
    text[0] = 0;
    if (value != 0)
        StgLoadUiString(ctx, OptValueAsU32(value), text, static_cast<int32_t>(CONTEXT_TEXT_BUFFER_CCH), TRUE);
    OptSetItemText(ctx, item, text);
}

// The text goes to dest; the return value is the address of the stored bytes. dest must hold width
// characters for ANSI text, width bytes for wide text, and 6 characters for other kinds.
const uint8_t* OptGetItemText(const DriverContext* ctx, const ItemRecord* item, WCHAR* dest) {
    const uint8_t* p = OptGetItemAddress(ctx, item);
    if (p == nullptr || dest == nullptr) return nullptr;
    uint32_t kind = ItemTypeKind(item->type);
    uint32_t width = ItemTypeWidth(item->type);
    if (ItemKindIsAnsiText(kind)) {
        if (width == 0) return p;
        size_t len = 0;
        while (len < width && p[len] != 0) ++len;
        // The length is passed because a full field has no terminator, and empty text is kept away
        // from the call, which fails on length 0. With width 8 and 8 single-byte characters n is
        // 8, so the terminator goes to index 7 and the last character is dropped.
        int n = len == 0 ? 0
                         : MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(p), static_cast<int>(len), dest,
                                               static_cast<int>(width));
        // The destination holds width characters: the terminator goes at
        // index width - 1 at the latest.
        dest[n > 0 ? std::min<size_t>(static_cast<size_t>(n), width - 1) : 0] = 0;
        dest[width - 1] = 0;
    } else if (ItemKindIsWideText(kind)) {
        std::memcpy(dest, p, width);
        // The copied field may lack a terminator, so the last unit is overwritten with 0: a width
        // of 64 bytes gives index 31.
        if (width >= sizeof(WCHAR)) dest[width / sizeof(WCHAR) - 1] = 0;
    } else {
        static const WCHAR kWrong[] = TEXT("wrong");
        std::memcpy(dest, kWrong, sizeof kWrong);
    }
    return p;
}

const uint8_t* OptSetItemText(DriverContext* ctx, ItemRecord* item, const WCHAR* text) {
    uint8_t* p = OptGetItemAddress(ctx, item);
    if (p == nullptr || text == nullptr) return nullptr;
    // This must come before the copy. It clears the full width and makes the marks, and the zeros
    // it leaves are the terminator of the text copied below. The text must therefore not point
    // into this item's own value.
    OptWriteItem(ctx, item, 0);
    uint32_t kind = ItemTypeKind(item->type);
    uint32_t width = ItemTypeWidth(item->type);
    if (ItemKindIsAnsiText(kind) && width > 0) {
        // The whole text converted, then cut at a character boundary so that
        // the value never ends in half a double-byte character.
        int need = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
        // The count includes the terminator: 1 means empty text and 0 a failed conversion. Either
        // way the item stays cleared.
        if (need > 1) {
            std::vector<char> narrow(static_cast<size_t>(need), 0);
            int n = WideCharToMultiByte(CP_ACP, 0, text, -1, narrow.data(), need, nullptr, nullptr);
            if (n > 1) {
                // n - 1 leaves out the converted terminator and width - 1 keeps a zero at the end.
                // Four double-byte characters (8 bytes) in a width of 8 have room for 7, so 6
                // bytes are kept.
                size_t keep = ansi_fit(narrow.data(), static_cast<size_t>(n - 1), width - 1);
                std::memcpy(p, narrow.data(), keep);
            }
        }
    } else if (ItemKindIsWideText(kind)) {
        size_t cch = width / sizeof(WCHAR);
        // One unit is held back for the terminator: a width of 10 gives 5 units, of which 4 can
        // carry text.
        size_t keep = cch > 0 ? wide_fit(text, cch - 1) : 0;
        std::memcpy(p, text, keep * sizeof(WCHAR));
    }
    return p;
}

int64_t OptStoredToUiValue(const DriverContext* ctx, const ItemRecord* item, int64_t stored) {
    const ValueMapEntry* map = map_half(ctx, item);
    if (map == nullptr) return stored;
    for (; map->uiChoiceId != 0; ++map)
        if (static_cast<int64_t>(map->storedValue) == OptValueAsU32(stored) && ui_id(*map) != VALUE_MAP_NO_CHOICE)
            return ui_id(*map);
    // A value without a choice comes back as it is, so the result does not show whether it was
    // found; OptIsValueInValueMap answers that.
    return stored;
}

int64_t OptUiToStoredValue(const DriverContext* ctx, const ItemRecord* item, int64_t uiId) {
    const ValueMapEntry* map = map_half(ctx, item);
    if (map == nullptr) return uiId;
    // The stored value comes out signed, 0xFFFFFFFF as -1. The way back compares the low 32 bits,
    // so the sign does no harm there.
    for (; map->uiChoiceId != 0; ++map)
        if (ui_id(*map) == uiId) return static_cast<int32_t>(map->storedValue);
    return uiId;
}

// Finds the id in either half, takes its stored value and returns the id that value has in the
// half in use. If id 10 of the first half and id 20 of the second both store 2, then 10 becomes 20
// in landscape and stays 10 in portrait.
int64_t OptUiIdForCurrentHalf(const DriverContext* ctx, const ItemRecord* item, int64_t uiId) {
    if (item == nullptr || item->extra == nullptr || item->extra->valueMap == nullptr || !has_two_halves(item))
        return uiId;
    // Both halves, each ended by a UI id of 0: the stored value of the choice.
    int halvesLeft = 2;
    for (const ValueMapEntry* e = item->extra->valueMap; halvesLeft > 0; ++e) {
        if (e->uiChoiceId == 0) {
            --halvesLeft;
            continue;
        }
        if (ui_id(*e) != uiId || ui_id(*e) == VALUE_MAP_NO_CHOICE) continue;
        const int64_t stored = static_cast<int32_t>(e->storedValue);
        // The membership test comes first because OptStoredToUiValue returns an unmatched stored
        // value unchanged, and that would pass for a UI id.
        return OptIsValueInValueMap(ctx, item, stored) ? OptStoredToUiValue(ctx, item, stored) : uiId;
    }
    return uiId;
}

// Uses the same match as OptStoredToUiValue, and the two must stay alike. FALSE also comes back
// for an item without a map.
BOOL OptIsValueInValueMap(const DriverContext* ctx, const ItemRecord* item, int64_t stored) {
    const ValueMapEntry* map = map_half(ctx, item);
    if (map == nullptr) return FALSE;
    for (; map->uiChoiceId != 0; ++map)
        if (static_cast<int64_t>(map->storedValue) == OptValueAsU32(stored) && ui_id(*map) != VALUE_MAP_NO_CHOICE)
            return TRUE;
    return FALSE;
}

uint32_t OptAddPendingUpdates(DriverContext* ctx, uint32_t bits) {
    if (ctx == nullptr || ctx->work == nullptr) return 0;
    uint32_t& word = ctx->work->pendingWords[PENDING_WORD_CURRENT];
    if (bits == 0) {
        word = 0;
        return 0;
    }
    // Class bits replace each other while other bits add up. Were the class mask 0x0F, a word of
    // 0x31 given 0x02 would become 0x32.
    if (bits & PENDING_CLASS_MASK) word &= ~PENDING_CLASS_MASK;
    word |= bits;
    return word;
}

uint32_t OptGetPendingUpdates(const DriverContext* ctx) {
    return ctx != nullptr && ctx->work != nullptr ? ctx->work->pendingWords[PENDING_WORD_CURRENT] : 0;
}

void OptClearPendingUpdates(DriverContext* ctx, uint32_t bits) {
    if (ctx == nullptr || ctx->work == nullptr) return;
    ctx->work->pendingWords[PENDING_WORD_CURRENT] &= ~bits;
    // The shared bits are cleared in the word of each undo level, so that going back a level does
    // not bring them up again; other bits go from the current word alone.
    if (bits & PENDING_UNDO_SHARED_MASK)
        for (size_t level = 0; level < CONTEXT_UNDO_LEVELS; ++level)
            ctx->work->pendingWords[level] &= ~(bits & PENDING_UNDO_SHARED_MASK);
}

// Takes over a block that GlobalFree can free and returns its handle. On 0 (null block or no free
// slot) the block stays with the caller. Register a block once: two handles to it would free it
// twice.
uint32_t OptRegisterBuffer(void* block) {
    if (block == nullptr) return 0;
    std::lock_guard<std::mutex> guard(g_bufferLock);
    if (buffer_table().size() < kFreshHandles) {
        buffer_table().push_back(block);
        return static_cast<uint32_t>(buffer_table().size());
    }
    // The table has its full size now, so the lowest freed slot is taken; at most 65536 buffers
    // can be registered at a time.
    for (size_t i = 0; i < buffer_table().size(); ++i) {
        if (buffer_table()[i] == nullptr) {
            buffer_table()[i] = block;
            return static_cast<uint32_t>(i + 1);
        }
    }
    return 0;
}

// The lock ends with the call, so the pointer holds just until the handle is released.
void* OptBufferFromHandle(uint32_t handle) {
    std::lock_guard<std::mutex> guard(g_bufferLock);
    return handle != 0 && handle <= buffer_table().size() ? buffer_table()[handle - 1] : nullptr;
}

void OptReleaseBuffer(uint32_t handle) {
    void* block = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_bufferLock);
        if (handle == 0 || handle > buffer_table().size()) return;
        block = buffer_table()[handle - 1];
        // Emptied under the lock, so of two releases of one handle just the first gets the block
        // to free.
        buffer_table()[handle - 1] = nullptr;
    }
    if (block != nullptr) GlobalFree(block);
}

void OptReleaseBufferTable() {
    std::lock_guard<std::mutex> hold(g_bufferLock);
    std::vector<void*>& table = buffer_table();
    for (void* block : table)
        if (block != nullptr) return;  // a buffer still named: its handle must stay valid
    // Swapping with an empty vector gives the memory back, which clear() need not do. The table
    // stays usable, and handles start again at 1.
    std::vector<void*>().swap(table);
}
