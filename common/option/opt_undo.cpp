// Undo levels of whole value blocks with their pending-update words, the
// change marks a restore clears, the kept font table, the item-table
// snapshot, the build switches, the condition-list evaluator and the
// refresh that settles resolution, paper geometry and rules after a change.
//
// Reads and writes the context's value block, its three undo blocks
// (work->undoCopies, VALUE_BLOCK_SIZE bytes each), work->pendingWords, the
// dirty flag and the item records' flags. The font buffers that items 10005,
// 10007 and 10009 name are reached only through their handles in the
// process-wide buffer table, so a handle whose buffer was released answers
// null there and is never followed. No lock of its own: a context belongs to
// one thread; the buffer table locks itself.

#include "option/opt_undo.h"

#include <cstring>
#include <iterator>

#include "model/mdl_cond_lists.h"
#include "option/opt_checks.h"
#include "option/opt_modules.h"
#include "winbase_mem.h"

namespace {

// The heap-buffer items: the count item and the item holding the buffer handle.
struct BufferItems {
    uint16_t countItem;
    uint16_t handleItem;
};

// Row 0 is the font-substitution table, whose replacement the kept-table
// rule governs; the order is relied on by restore_values.
constexpr BufferItems kBufferItems[] = {
    {ITEM_qdmFontTableNum, ITEM_qdmFontTable},    // entries of 128 bytes
    {ITEM_qdmDeviceFontNum, ITEM_qdmDeviceFont},  // entries of 68 bytes
    {ITEM_qdmOptionFontNum, ITEM_qdmOptionFont},  // entries of 68 bytes
};
constexpr size_t kFontTableRow = 0;

// Command-id ranges: command ids first..first + 31 name items firstItem.. in order.
struct CommandRange {
    uint32_t firstCommand;
    uint16_t firstItem;
};
constexpr uint32_t kCommandRangeWidth = 32;
constexpr CommandRange kCommandRanges[] = {
    {10014, 244},  // input option support bits
    {10046, 276},  // output option support bits
    {10078, 308},  // second output option support bits
    {10290, 412},  // third output option support bits
    {10322, 479},  // fourth output option support bits
};

bool has_undo_levels(const DriverContext* ctx) {
    if (ctx == nullptr || ctx->values == nullptr || ctx->work == nullptr) return false;
    for (uint8_t* level : ctx->work->undoCopies)
        if (level == nullptr) return false;
    return true;
}

// Where an item's value lies in any value block, and how wide it is; false
// when the item has no storage.
bool item_span(const DriverContext* ctx, uint16_t itemId, size_t* offset, size_t* width) {
    const ItemRecord* item = OptFindItem(ctx, itemId);
    const uint8_t* p = OptGetItemAddress(ctx, item);
    if (p == nullptr) return false;
    *offset = static_cast<size_t>(p - ctx->values);
    *width = ItemTypeWidth(item->type);
    return *offset + *width <= VALUE_BLOCK_SIZE;
}

// The buffer handle an item holds in `block` (0 when the item has no storage).
uint32_t handle_in(const DriverContext* ctx, const uint8_t* block, uint16_t itemId) {
    size_t offset = 0;
    size_t width = 0;
    if (!item_span(ctx, itemId, &offset, &width) || width < sizeof(uint32_t)) return 0;
    uint32_t handle = 0;
    std::memcpy(&handle, block + offset, sizeof handle);
    return handle;
}

// Copies one item's bytes from `from` into `to`, or zeroes them when from is null.
void copy_item_bytes(const DriverContext* ctx, uint8_t* to, const uint8_t* from, uint16_t itemId) {
    size_t offset = 0;
    size_t width = 0;
    if (!item_span(ctx, itemId, &offset, &width)) return;
    if (from != nullptr)
        std::memcpy(to + offset, from + offset, width);
    else
        std::memset(to + offset, 0, width);
}

bool buffer_is_live(uint32_t handle) { return handle != 0 && OptBufferFromHandle(handle) != nullptr; }

// The work area keeps the replaced font table as a buffer handle.
uint32_t kept_handle(const ContextWorkArea* work) { return work->savedFontTable; }

void forget_kept(ContextWorkArea* work) {
    work->savedFontTable = 0;
    work->savedFontTableCount = 0;
}

bool set_kept(ContextWorkArea* work, uint32_t handle, uint32_t count) {
    work->savedFontTable = handle;
    work->savedFontTableCount = count;
    return true;
}

// Level 0 := level 1, level 1 := level 2; level 2 keeps its content.
void drop_newest_level(ContextWorkArea* work) {
    for (size_t level = 0; level + 1 < CONTEXT_UNDO_LEVELS; ++level) {
        std::memcpy(work->undoCopies[level], work->undoCopies[level + 1], VALUE_BLOCK_SIZE);
        work->pendingWords[level] = work->pendingWords[level + 1];
    }
}

// Puts level 0 back into the current block, with the buffer rules of
// OptPopUndo. The decisions are taken on the current block before it is
// overwritten.
void restore_values(DriverContext* ctx) {
    ContextWorkArea* work = ctx->work;
    const uint8_t* newest = work->undoCopies[0];
    uint8_t current[VALUE_BLOCK_SIZE];
    std::memcpy(current, ctx->values, VALUE_BLOCK_SIZE);

    bool keepCurrent[std::size(kBufferItems)] = {};
    for (size_t row = 0; row < std::size(kBufferItems); ++row) {
        uint32_t now = handle_in(ctx, current, kBufferItems[row].handleItem);
        uint32_t saved = handle_in(ctx, newest, kBufferItems[row].handleItem);
        // A list released since the push (reloaded) is not brought back.
        keepCurrent[row] = saved != 0 && saved != now && !buffer_is_live(saved);
    }

    uint32_t kept = kept_handle(work);
    if (kept != 0) {
        uint32_t now = handle_in(ctx, current, ITEM_qdmFontTable);
        uint32_t saved = handle_in(ctx, newest, ITEM_qdmFontTable);
        if (saved == kept) {
            // The restored values bring the kept table back: the replacement goes.
            if (!keepCurrent[kFontTableRow] && now != 0 && now != kept) OptReleaseBuffer(now);
            forget_kept(work);
        } else if (!buffer_is_live(kept)) {
            forget_kept(work);
        }
    }

    std::memcpy(ctx->values, newest, VALUE_BLOCK_SIZE);
    work->pendingWords[PENDING_WORD_CURRENT] = work->pendingWords[0];
    for (size_t row = 0; row < std::size(kBufferItems); ++row) {
        if (!keepCurrent[row]) continue;
        bool live = buffer_is_live(handle_in(ctx, current, kBufferItems[row].handleItem));
        copy_item_bytes(ctx, ctx->values, live ? current : nullptr, kBufferItems[row].countItem);
        copy_item_bytes(ctx, ctx->values, live ? current : nullptr, kBufferItems[row].handleItem);
    }

    work->dirty = 0;
    if (ctx->items != nullptr && ctx->items->rows != nullptr)
        for (uint16_t i = 0; i < ctx->items->count; ++i) ctx->items->rows[i].flags &= ~ITEM_CHANGED_MASK;
}

// Shared clause logic of both condition-list shapes. `item_of` answers the
// item an entry's id names, or false to pass the entry over.
template <class Entry, class ItemOf>
BOOL eval_clauses(const DriverContext* ctx, const Entry* entry, ItemOf item_of) {
    BOOL result = 1;
    while (entry != nullptr) {
        uint16_t itemId = 0;
        if (!item_of(*entry, &itemId)) {
            entry = entry->next;
            continue;
        }
        if (OptGetItemValue(ctx, itemId, nullptr) == static_cast<int64_t>(entry->value)) {
            result = 1;
            if (entry->flags & COND_AND_NEXT) {
                entry = entry->next;
                continue;
            }
            // The clause holds: pass over the rest of it, up to and including
            // the entry that ends it.
            while (entry != nullptr && (entry->flags == COND_OR_NEXT || (entry->flags & COND_AND_NEXT)))
                entry = entry->next;
            if (entry == nullptr) return 1;
            entry = entry->next;
        } else {
            result = 0;
            // The alternative fails: pass over its remaining terms.
            while (entry != nullptr && (entry->flags & COND_AND_NEXT)) entry = entry->next;
            if (entry == nullptr || entry->flags != COND_OR_NEXT) return 0;
            entry = entry->next;
        }
    }
    return result;
}

}  // namespace

// ---------------------------------------------------------------- undo levels

BOOL OptAllocUndoLevels(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return 0;
    ContextWorkArea* work = ctx->work;
    uint8_t* made[CONTEXT_UNDO_LEVELS] = {};
    for (size_t level = 0; level < CONTEXT_UNDO_LEVELS; ++level) {
        if (work->undoCopies[level] != nullptr) continue;
        made[level] = static_cast<uint8_t*>(GlobalAlloc(GPTR, VALUE_BLOCK_SIZE));
        if (made[level] == nullptr) {
            for (uint8_t* block : made)
                if (block != nullptr) GlobalFree(block);
            return 0;
        }
    }
    for (size_t level = 0; level < CONTEXT_UNDO_LEVELS; ++level) {
        if (made[level] != nullptr) work->undoCopies[level] = made[level];
        work->pendingWords[level] = 0;
    }
    return 1;
}

void OptFreeUndoLevels(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return;
    for (uint8_t*& level : ctx->work->undoCopies) {
        if (level != nullptr) GlobalFree(level);
        level = nullptr;
    }
}

BOOL OptPushUndo(DriverContext* ctx) {
    if (!has_undo_levels(ctx)) return 0;
    ContextWorkArea* work = ctx->work;
    for (size_t level = CONTEXT_UNDO_LEVELS - 1; level > 0; --level) {
        std::memcpy(work->undoCopies[level], work->undoCopies[level - 1], VALUE_BLOCK_SIZE);
        work->pendingWords[level] = work->pendingWords[level - 1];
    }
    std::memcpy(work->undoCopies[0], ctx->values, VALUE_BLOCK_SIZE);
    work->pendingWords[0] = work->pendingWords[PENDING_WORD_CURRENT];
    OptBroadcastModuleEvent(ctx, OPT_EVENT_UNDO_PUSHED, nullptr);
    return 1;
}

BOOL OptPopUndo(DriverContext* ctx, int restore) {
    if (!has_undo_levels(ctx)) return 0;
    ContextWorkArea* work = ctx->work;
    if (restore != 0) {
        restore_values(ctx);
        OptBroadcastModuleEvent(ctx, OPT_EVENT_UNDO_RESTORED, nullptr);
    } else {
        if (kept_handle(work) != 0) OptFreeKeptFontTable(ctx);
        // Modules that keep data of their own per level drop their newest.
        OptBroadcastModuleEvent(ctx, OPT_EVENT_UNDO_DROPPED, nullptr);
    }
    drop_newest_level(work);
    return 1;
}

// ---------------------------------------------------------------- kept font table

BOOL OptKeepReplacedFontTable(DriverContext* ctx, uint32_t handle, uint32_t count) {
    if (ctx == nullptr || ctx->work == nullptr || handle == 0 || kept_handle(ctx->work) != 0) return 0;
    return set_kept(ctx->work, handle, count) ? 1 : 0;
}

uint32_t OptGetKeptFontTable(const DriverContext* ctx, uint32_t* outCount) {
    uint32_t handle = ctx != nullptr && ctx->work != nullptr ? kept_handle(ctx->work) : 0;
    if (outCount != nullptr) *outCount = handle != 0 ? ctx->work->savedFontTableCount : 0;
    return handle;
}

void OptFreeKeptFontTable(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return;
    uint32_t kept = kept_handle(ctx->work);
    if (kept == 0) return;
    if (ctx->values == nullptr || handle_in(ctx, ctx->values, ITEM_qdmFontTable) != kept) OptReleaseBuffer(kept);
    forget_kept(ctx->work);
}

// ---------------------------------------------------------------- item-table snapshot

ItemTableSnapshot* OptSnapshotItemTable(const DriverContext* ctx) {
    if (ctx == nullptr || ctx->items == nullptr) return nullptr;
    auto* snapshot = static_cast<ItemTableSnapshot*>(GlobalAlloc(GPTR, sizeof(ItemTableSnapshot)));
    if (snapshot == nullptr) return nullptr;
    const ItemTable* table = ctx->items;
    if (table->rows == nullptr || table->count == 0) return snapshot;
    snapshot->rows = static_cast<ItemRecord*>(GlobalAlloc(GPTR, sizeof(ItemRecord) * table->count));
    if (snapshot->rows == nullptr) return snapshot;
    std::memcpy(snapshot->rows, table->rows, sizeof(ItemRecord) * table->count);
    snapshot->count = table->count;
    return snapshot;
}

void OptRestoreItemTable(DriverContext* ctx, ItemTableSnapshot* snapshot) {
    if (snapshot == nullptr) return;
    if (ctx != nullptr && ctx->items != nullptr && ctx->items->rows != nullptr && snapshot->rows != nullptr) {
        uint16_t count = snapshot->count < ctx->items->count ? snapshot->count : ctx->items->count;
        std::memcpy(ctx->items->rows, snapshot->rows, sizeof(ItemRecord) * count);
    }
    if (snapshot->rows != nullptr) GlobalFree(snapshot->rows);
    GlobalFree(snapshot);
}

// ---------------------------------------------------------------- build switches

BOOL OptIsFeatureBuilt(const DriverContext* /*ctx*/, uint16_t feature, uint32_t /*reserved*/) {
    return feature <= 5 ? 1 : 0;
}

BOOL OptTestFeatureBit(uint32_t bit) { return bit < 32 ? (OPT_MODEL_FEATURE_WORD >> bit) & 1u : 0; }

// ---------------------------------------------------------------- condition lists

uint16_t OptCommandIdToItemId(uint32_t commandId) {
    for (const CommandRange& range : kCommandRanges)
        if (commandId >= range.firstCommand && commandId - range.firstCommand < kCommandRangeWidth)
            return static_cast<uint16_t>(range.firstItem + (commandId - range.firstCommand));
    return 0;
}

BOOL OptEvalConditionList(const DriverContext* ctx, const PjlCondition* first) {
    return eval_clauses(ctx, first, [](const PjlCondition& entry, uint16_t* itemId) {
        *itemId = entry.itemId;
        return true;
    });
}

BOOL OptEvalCommandConditionList(const DriverContext* ctx, const CommandCondition* first) {
    return eval_clauses(ctx, first, [](const CommandCondition& entry, uint16_t* itemId) {
        *itemId = OptCommandIdToItemId(entry.commandId);
        return *itemId != 0;
    });
}

// ---------------------------------------------------------------- refresh after a change

int OptRefreshAfterOptionChange(DriverContext* ctx) {
    if (ctx == nullptr || ctx->values == nullptr) return 0;
    const uint16_t fallback = MdlCheckResolutionOverExact(ctx, 0);
    if (fallback != 0) {
        OptSetItemValue(ctx, ITEM_dmPrintQuality, fallback);
        OptUpdateDmFields(ctx, OptResolveDevmode(ctx, nullptr), 0, DM_PRINTQUALITY);
    }
    OptSyncResolutionFromQuality(nullptr, ctx);
    const auto paper = static_cast<int16_t>(OptGetItemValue(ctx, ITEM_dmPaperSize, nullptr));
    OptSetSourcePaperGeometry(paper, ITEM_dmPaperSize, ctx, nullptr);
    const auto output = static_cast<int16_t>(OptGetItemValue(ctx, ITEM_qdmOutPaperSize, nullptr));
    OptSetOutputPaperGeometry(output, ITEM_qdmOutPaperSize, ctx, nullptr);
    OptApplyRulesForAllItems(ctx);
    return 0;
}
