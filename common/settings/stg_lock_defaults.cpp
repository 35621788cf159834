// Synchronisation of the lock defaults between their two stores: the printer
// data "LockDefaultData" (a whole value block, read and written by
// stg_user_data.cpp) and the default section of the settings INI (the
// printer name followed by ".DefaultSection", stg_devmode_version.cpp).
//
// Works on the context's current value block and its lock-default copy and
// puts the current values back before it returns. Holds the settings mutex
// for the whole exchange so that another process never sees the two stores
// disagree (the section load and save take it again, nested).

#include <cstring>

#include "option/opt_checks.h"
#include "option/option.h"
#include "settings/settings.h"
#include "settings/stg_restore.h"
#include "settings/stg_user_data.h"
#include "windows.h"

namespace {

// The item ranges a lock-default block taken from printer data is
// revalidated over: the device-mode items, the per-printer device items and
// the per-printer values.
struct ItemRange {
    uint16_t first;
    uint16_t last;
};
constexpr ItemRange kRevalidatedRanges[] = {
    {35, 696},
    {10001, 10434},
    {1453, 1543},
};

bool holds_number(const ItemRecord* item) {
    const uint32_t kind = ItemTypeKind(item->type);
    return !ItemKindIsAnsiText(kind) && !ItemKindIsWideText(kind) && !ItemKindIsBytes(kind) &&
           !ItemKindIsRegistryText(kind);
}

}  // namespace

void StgRevalidateItemRange(DriverContext* ctx, uint16_t firstId, uint16_t lastId) {
    if (ctx == nullptr) return;
    for (uint32_t id = firstId; id <= lastId; ++id) {
        const auto itemId = static_cast<uint16_t>(id);
        ItemRecord* item = OptFindItem(ctx, itemId);
        if (item == nullptr || !holds_number(item)) continue;
        OptValidateItemOrRepair(itemId, OptValueAsU32(OptReadItem(ctx, item)), ctx);
    }
}

BOOL StgSyncLockDefaults(DriverContext* ctx) {
    if (ctx == nullptr || ctx->values == nullptr || ctx->work == nullptr || ctx->work->lockDefaults == nullptr)
        return FALSE;
    auto* kept = static_cast<uint8_t*>(OptAllocZeroed(VALUE_BLOCK_SIZE));
    if (kept == nullptr) return FALSE;
    std::memcpy(kept, ctx->values, VALUE_BLOCK_SIZE);
    // The section transfers set the restore error; this is no restore.
    const uint32_t restoreResult = OptGetRestoreResult(ctx);

    StgLockSettings(ctx);
    if (!StgLoadDefaultSection(ctx)) {
        StgReadLockDefaultData(ctx->printer, ctx);
        std::memcpy(ctx->values, ctx->work->lockDefaults, VALUE_BLOCK_SIZE);
        for (const ItemRange& range : kRevalidatedRanges) StgRevalidateItemRange(ctx, range.first, range.last);
    }
    std::memcpy(ctx->work->lockDefaults, ctx->values, VALUE_BLOCK_SIZE);
    StgWriteLockDefaultData(ctx->printer, ctx);
    StgSaveDefaultSection(ctx);
    StgUnlockSettings(ctx);

    std::memcpy(ctx->values, kept, VALUE_BLOCK_SIZE);
    OptSetRestoreResult(ctx, restoreResult);
    GlobalFree(kept);
    return TRUE;
}
