// The status setting core of the driver information interface: the order of
// effects of one set (checks, printer handle, version, snapshots, reload,
// gates, handlers, rules, change bitmap, rollback), the change matrix of the
// session, the list operation on the colour-matching profiles and the
// chapters, and the snapshots that make a set all or nothing.
//
// Reads and writes the session context's value block, chapter array,
// initial snapshot and the session's change matrix; writes the settings INI
// (qdmPrnMethod, chapter items) through the settings store, which takes the
// settings mutex itself. The core takes no lock of its own: the export holds
// the session's lock for the whole set.

#include <cstring>

#include "api.h"
#include "model/mdl_eval.h"
#include "model/mdl_features.h"
#include "model/mdl_image.h"
#include "model/mdl_query.h"
#include "option/opt_checks.h"
#include "option/opt_devmode.h"
#include "option/opt_helpers.h"
#include "option/opt_mod_handlers.h"
#include "option/opt_public_devmode.h"
#include "settings/settings.h"

namespace {

constexpr uint32_t kLastLowStatusId = 79;  // the last row of the first status table
constexpr uint32_t kFirstHighStatusId = 257;
constexpr uint32_t kMatrixEntries = API_STATUS_ITEM_SLOTS;  // one entry per item slot of a row
constexpr uint16_t kChapterDialog = 1044;

// One entry of the change matrix: the item's feature as a whole at the last refresh.
struct MatrixEntry {
    int32_t excluded;
    int32_t greyed;
};
constexpr size_t kMatrixRowBytes = kMatrixEntries * sizeof(MatrixEntry);

ApiStatusRowLookup g_rowLookup = nullptr;

const ApiCommandRow* find_row(uint32_t id) { return g_rowLookup != nullptr ? g_rowLookup(id) : ApiFindStatusRow(id); }

uint32_t record_u32(const void* record, size_t offset) {
    uint32_t v = 0;
    std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, sizeof v);
    return v;
}

int64_t item(DriverContext* ctx, uint16_t id) { return OptGetItemValue(ctx, id, nullptr); }

BOOL in_list(uint32_t id, std::initializer_list<uint32_t> ids) {
    for (uint32_t v : ids)
        if (v == id) return TRUE;
    return FALSE;
}

// A capability of the session, asked as a handler asks it (its own printer handle).
BOOL caps_offers(DriverContext* ctx, uint32_t id) {
    const int answer = ApiGetOneCaps(ctx, id, nullptr, 0);
    return answer != -1 && answer != 0;
}

// The whole feature of the item's node is excluded (or greyed) by the rules now.
BOOL feature_excluded(DriverContext* ctx, const ModelNode* node) { return MdlIsChoiceExcluded(node, 0, ctx) != 0; }
BOOL feature_greyed(DriverContext* ctx, const ModelNode* node) { return MdlIsChoiceGreyed(node, 0, ctx) != 0; }
BOOL feature_available(DriverContext* ctx, uint16_t itemId) {
    const ModelNode* node = ApiFindFeatureNode(itemId, ctx);
    return node != nullptr && !feature_excluded(ctx, node) && !feature_greyed(ctx, node);
}

// Runs the transacts of every node of the compiled model whose item id is one of ids, in one pass.
void run_item_transacts(DriverContext* ctx, std::initializer_list<uint16_t> ids) {
    if (ctx == nullptr || ctx->image == nullptr) return;
    for (const uint8_t* n = MdlReadRef(ctx->image, MDL_HDR_NODE_LIST); n != nullptr; n = MdlReadRef(n, MDL_NODE_NEXT)) {
        const uint16_t featureId = MdlReadU16(n, MDL_NODE_FEATURE_ID);
        for (uint16_t id : ids)
            if (id != 0 && featureId == id) {
                MdlRunFeatureTransacts(reinterpret_cast<const ModelNode*>(n), ctx);
                break;
            }
    }
}
void run_item(DriverContext* ctx, uint16_t id) { run_item_transacts(ctx, {id}); }

// 1 when the item's value differs from the initial snapshot. Texts compare
// up to their terminator inside the item's width; byte items byte for byte.
BOOL item_changed(DriverContext* ctx, const ItemRecord* rec) {
    if (rec == nullptr) return FALSE;
    const uint32_t kind = ItemTypeKind(rec->type);
    const uint32_t width = ItemTypeWidth(rec->type);
    if (ItemKindIsText(kind) || ItemKindIsBytes(kind)) {
        const uint8_t* now = OptGetItemAddress(ctx, rec);
        const uint8_t* was = OptGetInitialItemAddress(ctx, rec);
        if (now == nullptr || was == nullptr) return FALSE;
        if (ItemKindIsBytes(kind)) return std::memcmp(now, was, width) != 0;
        const uint32_t unit = ItemKindIsAnsiText(kind) ? 1 : 2;
        for (uint32_t i = 0; i + unit <= width; i += unit) {
            if (std::memcmp(now + i, was + i, unit) != 0) return TRUE;
            if (now[i] == 0 && (unit == 1 || now[i + 1] == 0)) return FALSE;
        }
        return FALSE;
    }
    return OptReadItem(ctx, rec) != OptReadInitialItem(ctx, rec);
}
BOOL item_changed(DriverContext* ctx, uint16_t id) { return item_changed(ctx, OptFindItem(ctx, id)); }

MatrixEntry* matrix_row(DriverContext* ctx, uint32_t id) {
    ApiSession* s = OptGetApiSession(ctx);
    if (s == nullptr || s->statusStates == nullptr || id == 0) return nullptr;
    const size_t rows = GlobalSize(s->statusStates) / kMatrixRowBytes;
    if (id > rows) return nullptr;
    return reinterpret_cast<MatrixEntry*>(static_cast<uint8_t*>(s->statusStates) + (id - 1) * kMatrixRowBytes);
}

// Walks the status ids of the current level whose rows exist and are
// enabled: 1..N (never past the first table) and 257..M.
template <typename Fn>
void for_each_status_row(Fn fn) {
    const uint32_t n = ApiGetStatusIdLimit(0);
    const uint32_t m = ApiGetStatusIdLimit(1);
    const uint32_t lowEnd = n < kLastLowStatusId ? n : kLastLowStatusId;
    for (uint32_t id = 1; id <= lowEnd; ++id) {
        const ApiCommandRow* r = find_row(id);
        if (r != nullptr && r->enabled) fn(id, r);
    }
    for (uint32_t id = kFirstHighStatusId; id <= m && id <= API_STATUS_ID_MAX; ++id) {
        const ApiCommandRow* r = find_row(id);
        if (r != nullptr && r->enabled) fn(id, r);
    }
}

// ---------------------------------------------------------------- rules by id

// The transacts a set of the id runs after its handler (besides the primary item's).
void run_rules_by_id(DriverContext* ctx, uint32_t id, const void* record) {
    switch (id) {
    case 3:
        OptSetItemValue(ctx, ITEM_wdmUIStart, 1);
        run_item(ctx, ITEM_qdmMediaType);
        OptSetItemValue(ctx, ITEM_wdmUIStart, 0);
        break;
    case 11: {
        run_item(ctx, ITEM_qdmScaleType);
        const int64_t type = item(ctx, ITEM_qdmScaleType);
        if (type == 1 || type == 3) {
            if (type == 3) run_item(ctx, ITEM_qdmScaleV);
            run_item(ctx, ITEM_qdmScaleH);
        }
        break;
    }
    case 14:
        run_item(ctx, ITEM_qdmNUPPOSTKind);
        run_item(ctx, ITEM_qdmNUPType);
        break;
    case 15: run_item(ctx, ITEM_qdmDuplexType); break;
    case 19: run_item(ctx, ITEM_qdmSortType); break;
    case 20: run_item(ctx, ITEM_qdmStapleType); break;
    case 21: run_item(ctx, ITEM_qdmPunchType); break;
    case 35:
        run_item(ctx, ITEM_qdmPlaneUseCMYKMagenta);
        run_item(ctx, ITEM_qdmPlaneUseCMYKYellow);
        run_item(ctx, ITEM_qdmPlaneUseCMYKBlack);
        break;
    case 51: run_item(ctx, ITEM_qdmFoldType); break;
    case 79:
        run_item_transacts(ctx, {ITEM_qdmFunc2SelectFoldingPunch, ITEM_qdmFunc2SelectFoldingCorner, ITEM_qdmFoldingType,
                                 ITEM_qdmFoldingLongFanType, ITEM_qdmFoldingCustomType, ITEM_qdmFoldingProgramType});
        break;
    case 262:
        OptSetItemValue(ctx, ITEM_wdmCtrlWorkPrompt, 1);
        for (uint16_t i : {ITEM_qdmUseUserMacro, ITEM_qdmPrintMacro, ITEM_qdmBalanceMacro, ITEM_qdmUserPrintMacro})
            run_item(ctx, i);
        OptSetItemValue(ctx, ITEM_wdmCtrlWorkPrompt, 0);
        break;
    case 10: {
        // The job record: job type at 4, flag word at 8; each flag bit names the job field that changed.
        struct JobRule {
            uint32_t type;
            uint32_t mask;
            uint16_t item;
        };
        static constexpr JobRule kJobRules[] = {
            {0, 0x1, ITEM_qdmUserID},
            {1, 0x1, ITEM_qdmUserID},         {1, 0x2 | 0x80, ITEM_qdmJOBPassword},
            {2, 0x1, ITEM_qdmUserID},
            {3, 0x1, ITEM_qdmUserID},         {3, 0x4 | 0x100, ITEM_qdmStoredPassword},
            {3, 0x8, ITEM_qdmOwnerName},      {3, 0x10, ITEM_qdmDocumentName},
            {5, 0x20, ITEM_qdmMergeFileName},
            {7, 0x40, ITEM_wdmOvlPath},
            {8, 0x1, ITEM_qdmUserID},         {8, 0x200, ITEM_qdmDocumentName},
            {9, 0x1, ITEM_qdmUserID},         {9, 0x400, ITEM_qdmDocumentName},
            {9, 0x800, ITEM_qdmStoredPassword}, {9, 0x4000, ITEM_qdmSharedPrnData},
            {10, 0x1, ITEM_qdmUserID},        {10, 0x1000, ITEM_qdmDocumentName},
            {10, 0x2000, ITEM_qdmStoredPassword}, {10, 0x4000, ITEM_qdmSharedPrnData},
        };
        const uint32_t type = record_u32(record, 4);
        const uint32_t flags = record_u32(record, 8);
        for (const JobRule& r : kJobRules)
            if (r.type == type && (flags & r.mask) != 0) run_item(ctx, r.item);
        break;
    }
    default: break;
    }
}

// ---------------------------------------------------------------- user paper

constexpr int64_t kShortLimit = 32760;  // the largest user size the device mode's 16-bit fields carry

void set_user_paper_fields(DriverContext* ctx) {
    DEVMODEW* dm = reinterpret_cast<DEVMODEW*>(OptGetValueBlock(ctx));
    dm->dmFields = (dm->dmFields | DM_PAPERLENGTH | DM_PAPERWIDTH) & ~static_cast<DWORD>(DM_PAPERSIZE);
}

// Writes a user size into the device mode. A size beyond the 16-bit fields
// (asked beyond 32760, or qdmFuncSelectFreeShortOver on) lives only in the
// free-size items: the fields stay empty, the paper-size field stands for
// it and the flag stays on, as the set left them; a cut value would be a
// wrong, even negative, size.
void put_user_paper(DriverContext* ctx, int64_t width, int64_t length) {
    if (width > kShortLimit || length > kShortLimit || item(ctx, ITEM_qdmFuncSelectFreeShortOver) != 0) {
        OptSetItemValue(ctx, ITEM_qdmFuncSelectFreeShortOver, 1);
        OptSetItemValue(ctx, ITEM_dmPaperWidth, 0);
        OptSetItemValue(ctx, ITEM_dmPaperLength, 0);
        DEVMODEW* dm = reinterpret_cast<DEVMODEW*>(OptGetValueBlock(ctx));
        dm->dmFields = (dm->dmFields & ~static_cast<DWORD>(DM_PAPERLENGTH | DM_PAPERWIDTH)) | DM_PAPERSIZE;
        return;
    }
    OptSetItemValue(ctx, ITEM_dmPaperWidth, width);
    OptSetItemValue(ctx, ITEM_dmPaperLength, length);
    set_user_paper_fields(ctx);
}

// ---------------------------------------------------------------- change bitmap

// The neighbour values the rules may turn a requested N-up or duplex type
// into: {value now, value requested}. The set status's own bit shows such a move.
struct NeighbourPair {
    uint32_t now;
    uint32_t requested;
};
constexpr NeighbourPair kNupNeighbours[] = {{1, 3},     {3, 1},     {3, 2},     {129, 130},
                                            {130, 129}, {161, 163}, {163, 161}, {163, 162}};
constexpr NeighbourPair kDuplexNeighbours[] = {{18, 17}, {17, 18}, {17, 19}, {21, 20}, {20, 21}, {20, 22}};

template <size_t N>
BOOL is_neighbour(const NeighbourPair (&pairs)[N], int64_t now, uint32_t requested) {
    for (const NeighbourPair& p : pairs)
        if (p.now == now && p.requested == requested) return TRUE;
    return FALSE;
}

// The texts whose change marks their status at once (the job fields).
constexpr uint16_t kJobTextItems[] = {ITEM_qdmUserID,       ITEM_qdmJOBPassword,  ITEM_qdmStoredPassword,
                                      ITEM_qdmOwnerName,    ITEM_qdmDocumentName, ITEM_qdmMergeFileName,
                                      ITEM_wdmOvlPath};

// Rows whose items are visited with their three per-object variants.
BOOL has_object_variants(uint32_t id) { return in_list(id, {39, 40, 41, 42, 43, 46, 267, 269}); }

struct BitmapPass {
    DriverContext* ctx;
    const ApiCommandRow* setRow;
    const void* record;
    uint8_t* bits;
    const ChapterEntry* chapterCopy;
    uint32_t chapterCount;
    int level;
};

// The set row's own bit and the neighbours it reports; the chapter comparison.
void mark_own_row(BitmapPass& p) {
    DriverContext* ctx = p.ctx;
    const uint32_t id = p.setRow->id;
    BOOL own = FALSE;
    switch (id) {
    case 14: own = is_neighbour(kNupNeighbours, item(ctx, ITEM_qdmNUPType), record_u32(p.record, 4)); break;
    case 15: own = is_neighbour(kDuplexNeighbours, item(ctx, ITEM_qdmDuplexType), record_u32(p.record, 4)); break;
    case 19:
        own = caps_offers(ctx, 76) && item(ctx, ITEM_qdmExtOutput2SeparationSheet) != 0 &&
              item(ctx, ITEM_qdmSeparationSheetCycle) != static_cast<int64_t>(record_u32(p.record, 12));
        break;
    case 67: own = item(ctx, ITEM_qdmFuncSelectChapter) != static_cast<int64_t>(record_u32(p.record, 4)); break;
    case 28:
        own = p.level >= 14 && item_changed(ctx, ITEM_qdmRotationMode) &&
              (item_changed(ctx, ITEM_qdmNupLayout) || item_changed(ctx, ITEM_qdmBookLayout));
        break;
    case 66:
        if (item_changed(ctx, ITEM_qdmExtOutput2ReverseCoverOutside)) {
            if (feature_available(ctx, ITEM_qdmFuncSelectBack))
                ApiSetBit(p.bits, 64);
            else if (feature_available(ctx, ITEM_qdmFuncSelectReverseCover))
                ApiSetBit(p.bits, 65);
        }
        break;
    default: break;
    }
    if (own) ApiSetBit(p.bits, id);
    ApiListArgs cmp = {};
    cmp.chaptersA = p.chapterCopy;
    cmp.countA = p.chapterCount;
    cmp.chaptersB = ctx->work->chapters;
    cmp.countB = ctx->work->chapters != nullptr
                     ? static_cast<uint32_t>(GlobalSize(ctx->work->chapters) / sizeof(ChapterEntry)) : 0;
    ApiListOperation(ctx, API_LIST_CHAPTER_DIFFER, &cmp);
    if (cmp.words[2] != 0) ApiSetBit(p.bits, 67);
    if (cmp.words[2] != 0 || id == 67) OptSaveChapterItems(ctx);
}

// Whether a visited item of another row counts as a change of that row.
// entry is the item's matrix entry (null when the row has none). A changed
// job text counts whatever the function switch and the rules say.
BOOL counts_as_change(BitmapPass& p, uint32_t id, uint16_t itemId, const MatrixEntry* entry) {
    DriverContext* ctx = p.ctx;
    const ItemRecord* rec = OptFindItem(ctx, itemId);
    if (rec == nullptr || !item_changed(ctx, rec)) return FALSE;
    if (ItemKindIsText(ItemTypeKind(rec->type))) {
        for (uint16_t t : kJobTextItems)
            if (t == itemId) return TRUE;
    }
    const ApiOnOffRow* onOff = nullptr;
    const uint16_t onOffItem = ApiFindStatusOnOffItem(id, &onOff);
    if (onOffItem != 0 && onOffItem != itemId && onOff != nullptr) {
        if ((onOff->flags & 0x1) != 0) {
            const ModelNode* node = ApiFindFeatureNode(onOffItem, ctx);
            if (node != nullptr && (feature_excluded(ctx, node) || feature_greyed(ctx, node))) return FALSE;
        }
        if ((onOff->flags & 0x2) != 0 && item(ctx, onOffItem) == 0 &&
            (itemId == ITEM_qdmCoverType || itemId == ITEM_qdmMarkPaperType))
            return FALSE;
    }
    const ModelNode* node = ApiFindFeatureNode(itemId, ctx);
    if (node == nullptr || entry == nullptr) return TRUE;
    if (feature_excluded(ctx, node)) return FALSE;
    if (feature_greyed(ctx, node) && entry->greyed != 0) return FALSE;
    return TRUE;
}

// Visits one item of another row; answers 1 when the row's bit is to be set.
BOOL visit_item(BitmapPass& p, uint32_t id, uint16_t itemId, const MatrixEntry* entry) {
    DriverContext* ctx = p.ctx;
    if ((itemId == ITEM_qdmExtOutput2SeparationSheet || itemId == ITEM_qdmSeparationSheetCycle) && p.level < 10)
        return FALSE;
    if (id == 7 && (itemId == ITEM_dmPaperLength || itemId == ITEM_dmPaperWidth)) {
        const DEVMODEW* dm = reinterpret_cast<const DEVMODEW*>(OptGetValueBlock(ctx));
        const BOOL userPaper = dm->dmPaperLength != 0 && dm->dmPaperWidth != 0 &&
                               (dm->dmFields & DM_PAPERLENGTH) != 0 && (dm->dmFields & DM_PAPERWIDTH) != 0;
        return userPaper && item_changed(ctx, itemId);
    }
    if (id == 11) {
        const int64_t type = item(ctx, ITEM_qdmScaleType);
        if (itemId == ITEM_qdmScaleV && type >= 0 && type <= 2) return FALSE;
        if (itemId == ITEM_qdmScaleH && type == 2) return item_changed(ctx, itemId);
    }
    if (id == 34) {
        const int kind = ApiGetResolutionKind(ctx);
        if (kind == -1 || (kind == 1 && itemId == ITEM_qdmDstResolutionW) ||
            (kind == 0 && itemId == ITEM_qdmDstResolutionBoth))
            return FALSE;
    }
    if (id == 265 || id == 268) return item_changed(ctx, itemId);
    return counts_as_change(p, id, itemId, entry);
}

// The items of another row in order (an item 0 ends the row), with the
// per-object variants where the row has them; 1 when any counts.
BOOL row_changed(BitmapPass& p, uint32_t id, const ApiCommandRow* row) {
    DriverContext* ctx = p.ctx;
    const MatrixEntry* matrix = matrix_row(ctx, id);
    if (id == 18) {
        // The on/off item is not compared itself; while it stands, the rest of the row is not looked at.
        const uint16_t onOffItem = ApiFindStatusOnOffItem(18, nullptr);
        if (!item_changed(ctx, onOffItem)) return FALSE;
    }
    for (uint32_t j = 0; j < kMatrixEntries && row->items[j] != 0; ++j) {
        const uint16_t itemId = row->items[j];
        if (id == 18 && itemId == ApiFindStatusOnOffItem(18, nullptr)) continue;
        const MatrixEntry* entry = matrix != nullptr ? &matrix[j] : nullptr;
        if (visit_item(p, id, itemId, entry)) return TRUE;
        if (!has_object_variants(id)) continue;
        for (int32_t object = 0; object < 3; ++object) {
            const uint16_t variant = ApiMapValueByTable(ctx, itemId, object);
            if (variant != itemId && visit_item(p, id, variant, entry)) return TRUE;
        }
    }
    return FALSE;
}

void build_change_bitmap(BitmapPass& p) {
    std::memset(p.bits, 0, ApiChangeBitmapBytes());
    BOOL ownVisited = FALSE;
    for_each_status_row([&](uint32_t id, const ApiCommandRow* row) {
        if (id == p.setRow->id) {
            ownVisited = TRUE;
            mark_own_row(p);
        } else if (row_changed(p, id, row)) {
            ApiSetBit(p.bits, id);
        }
    });
    if (!ownVisited) mark_own_row(p);  // a set row outside the level's ranges still compares the chapters
}

// ---------------------------------------------------------------- the core's steps

// Snapshots of one set and the printer handle it holds.
struct SetState {
    HANDLE outer = nullptr;
    HANDLE printer = nullptr;
    uint8_t* devmode = nullptr;
    uint8_t* work = nullptr;
    ChapterEntry* chapters = nullptr;
    uint32_t chapterCount = 0;
};

// Step 12: the feature of the primary item as a whole must be usable, with the listed exceptions.
BOOL feature_state_allows(DriverContext* ctx, const ApiCommandRow* row, const void* record) {
    if (row->primaryItem == 0) return TRUE;
    const ModelNode* node = ApiFindFeatureNode(row->primaryItem, ctx);
    if (node == nullptr) return TRUE;
    const BOOL excluded = feature_excluded(ctx, node);
    const BOOL greyed = feature_greyed(ctx, node);
    if (!excluded && !greyed) return TRUE;
    switch (row->id) {
    case 19: {
        if (!greyed) return FALSE;
        const ModelNode* sort = ApiFindFeatureNode(ITEM_qdmSortType, ctx);
        const BOOL sortUsable = sort == nullptr || (!feature_excluded(ctx, sort) && !feature_greyed(ctx, sort));
        return record_u32(record, 28) != 0 && sortUsable;
    }
    case 28: return greyed;
    case 265: case 266: case 267: case 268: case 269: return TRUE;
    case 15: return OptIsDuplexLocked(ctx);
    case 14: return OptIsNupKindLocked(ctx);
    default: return FALSE;
    }
}

// Steps 8 to 12: the refusals before the handler; 0 (no refusal) or the error code.
int32_t gate_error(DriverContext* ctx, const ApiCommandRow* row, const void* record) {
    const uint32_t id = row->id;
    if (in_list(id, {5, 35, 39, 42, 43, 46, 48, 51, 79}) && !ApiIsFeatureUsable(ctx, row->primaryItem))
        return QUMA_ERR_UNSUPPORTED;
    if (((id >= 29 && id <= 33) || (id >= 76 && id <= 78)) && ApiIsTerminalServerSession(ctx))
        return QUMA_ERR_TERMINAL_SERVER;
    if (in_list(id, {34, 35, 38, 39, 40, 41, 42, 43, 46, 49, 257, 265, 266, 267, 268, 269}) && caps_offers(ctx, 270) &&
        !ApiIsOwnQualityListSelected(ctx))
        return QUMA_ERR_QUALITY_LIST;
    if ((id == 70 || id == 71) && ApiGetCurrentLevel() < 15) return QUMA_ERR_UNSUPPORTED;
    if (!feature_state_allows(ctx, row, record)) return QUMA_ERR_NOT_NOW;
    return 0;
}

void set_error(DriverContext* ctx, int32_t code) { ApiSetLastError(ctx, code); }

// A refusal before anything was changed: the error, and a zero change bitmap as after every failure.
int32_t refuse_early(DriverContext* ctx, uint8_t* changeBits, int32_t code) {
    set_error(ctx, code);
    if (changeBits != nullptr) std::memset(changeBits, 0, ApiChangeBitmapBytes());
    return -1;
}

}  // namespace

// ---------------------------------------------------------------- snapshots

uint8_t* ApiSnapshotDevmode(DriverContext* ctx) {
    const uint8_t* block = OptGetValueBlock(ctx);
    if (block == nullptr) return nullptr;
    uint8_t* copy = static_cast<uint8_t*>(GlobalAlloc(GPTR, OptGetDevmodeSize()));
    if (copy != nullptr) std::memcpy(copy, block, OptGetDevmodeSize());
    return copy;
}

void ApiRestoreDevmodeSnapshot(DriverContext* ctx, uint8_t* copy, BOOL restore) {
    if (copy == nullptr) return;
    uint8_t* block = OptGetValueBlock(ctx);
    if (restore && block != nullptr) std::memcpy(block, copy, OptGetDevmodeSize());
    GlobalFree(copy);
}

uint8_t* ApiSnapshotWorkValues(DriverContext* ctx) {
    const uint8_t* section = OptGetSection3(ctx);
    if (section == nullptr) return nullptr;
    uint8_t* copy = static_cast<uint8_t*>(GlobalAlloc(GPTR, OptGetSection3Size()));
    if (copy != nullptr) std::memcpy(copy, section, OptGetSection3Size());
    return copy;
}

void ApiRestoreWorkValues(DriverContext* ctx, uint8_t* copy, BOOL restore) {
    if (copy == nullptr) return;
    uint8_t* section = OptGetSection3(ctx);
    if (restore && section != nullptr) std::memcpy(section, copy, OptGetSection3Size());
    GlobalFree(copy);
}

ChapterEntry* ApiSnapshotChapters(DriverContext* ctx, uint32_t* count) {
    if (count != nullptr) *count = 0;
    if (ctx == nullptr || ctx->work == nullptr || count == nullptr) return nullptr;
    const int64_t max = item(ctx, ITEM_wdmChapterMax);
    uint32_t entries = static_cast<uint32_t>(max < 0 ? 0 : (max > 0xFFFF ? 0xFFFF : max)) + 1;
    const ChapterEntry* now = ctx->work->chapters;
    const uint32_t have = now != nullptr ? static_cast<uint32_t>(GlobalSize(ctx->work->chapters) / sizeof(ChapterEntry)) : 0;
    if (have > entries) entries = have;
    ChapterEntry* copy = static_cast<ChapterEntry*>(GlobalAlloc(GPTR, entries * sizeof(ChapterEntry)));
    if (copy == nullptr) return nullptr;
    if (have != 0) std::memcpy(copy, now, have * sizeof(ChapterEntry));
    *count = entries;
    return copy;
}

void ApiRestoreChapters(DriverContext* ctx, ChapterEntry* copy, uint32_t count, BOOL restore) {
    if (copy == nullptr) return;
    if (restore && ctx != nullptr && ctx->work != nullptr) {
        ContextWorkArea* work = ctx->work;
        const uint32_t have = work->chapters != nullptr ? static_cast<uint32_t>(GlobalSize(work->chapters) / sizeof(ChapterEntry)) : 0;
        if (have >= count) {
            std::memcpy(work->chapters, copy, count * sizeof(ChapterEntry));
            std::memset(work->chapters + count, 0, (have - count) * sizeof(ChapterEntry));
        } else {
            // The array is smaller than it was (or gone): the copy takes its place.
            if (work->chapters != nullptr) GlobalFree(work->chapters);
            work->chapters = copy;
            return;
        }
    }
    GlobalFree(copy);
}

// ---------------------------------------------------------------- change matrix

uint32_t ApiChangeBitmapBytes() { return ApiGetCurrentLevel() < 6 ? 32 : 64; }

void ApiSetStatusRowLookup(ApiStatusRowLookup lookup) { g_rowLookup = lookup; }

void ApiPrepareStatusChange(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr || ctx->work->initialValues == nullptr) return;
    OptFreeFontCopies(ctx);
    OptSaveInitialValues(ctx);
    ApiRefreshStatusChangeMatrix(ctx);
}

uint32_t ApiRefreshStatusChangeMatrix(DriverContext* ctx) {
    ApiSession* s = OptGetApiSession(ctx);
    if (s == nullptr || s->statusStates == nullptr) return 0;
    // The matrix holds a row for every status id of any level; rows past its
    // end (a matrix made smaller) are never written.
    std::memset(s->statusStates, 0, GlobalSize(s->statusStates));
    for_each_status_row([&](uint32_t id, const ApiCommandRow* row) {
        MatrixEntry* entries = matrix_row(ctx, id);
        if (entries == nullptr) return;
        for (uint32_t j = 0; j < kMatrixEntries && row->items[j] != 0; ++j) {
            const ModelNode* node = ApiFindFeatureNode(row->items[j], ctx);
            if (node == nullptr) continue;
            entries[j].excluded = feature_excluded(ctx, node) ? 1 : 0;
            entries[j].greyed = feature_greyed(ctx, node) ? 1 : 0;
        }
    });
    return ApiGetStatusIdLimit(1) > ApiGetStatusIdLimit(0) ? ApiGetStatusIdLimit(1) : ApiGetStatusIdLimit(0);
}

// ---------------------------------------------------------------- user paper

void ApiApplyUserPaper(DriverContext* ctx, uint32_t id, const void* record) {
    if (ctx == nullptr || record == nullptr) return;
    const BOOL wasUser = item(ctx, ITEM_dmPaperSize) == CAP_CUSTOM_PAPER;
    const int64_t width = item(ctx, ITEM_dmPaperWidth);
    const int64_t length = item(ctx, ITEM_dmPaperLength);
    OptSyncDevmodeAndItems(reinterpret_cast<DEVMODEW*>(OptGetValueBlock(ctx)), ctx, 3);
    if (id == 7 && record_u32(record, 4) == CAP_CUSTOM_PAPER) {
        OptSetItemValue(ctx, ITEM_dmPaperSize, CAP_CUSTOM_PAPER);
        put_user_paper(ctx, record_u32(record, 8), record_u32(record, 12));
    } else if (wasUser && item(ctx, ITEM_dmPaperSize) == CAP_CUSTOM_PAPER) {
        put_user_paper(ctx, width, length);
    }
}

// ---------------------------------------------------------------- change step

BOOL ApiApplyStatusChange(DriverContext* ctx, const ApiCommandRow* row, const void* record, uint8_t* changeBits) {
    if (ctx == nullptr || ctx->work == nullptr || ctx->work->initialValues == nullptr || row == nullptr) return TRUE;
    const BOOL uiMode = item(ctx, ITEM_qdmUIModeChange) == 1;
    if (uiMode) OptSetItemValue(ctx, ITEM_qdmUIModeChange, 0);
    uint32_t chapterCount = 0;
    ChapterEntry* chapterCopy = ApiSnapshotChapters(ctx, &chapterCount);
    BOOL ok = chapterCopy != nullptr;
    if (ok) {
        if (row->primaryItem != 0) run_item(ctx, row->primaryItem);
        run_rules_by_id(ctx, row->id, record);
        StgWriteItem(ctx->printer, ctx, OptFindItem(ctx, ITEM_qdmPrnMethod), OptGetSettingsIniPath(ctx));
        ApiApplyUserPaper(ctx, row->id, record);
        if (ApiGetCurrentLevel() < 6 && row->id == 35) OptSetItemValue(ctx, ITEM_qdmUseUserMacro, 1);
        ok = ApiMergeKeepingFinishing(ctx, nullptr);
    }
    if (ok) {
        OptRaiseExtEvent11(ctx);
        if (changeBits != nullptr) {
            BitmapPass pass = {ctx, row, record, changeBits, chapterCopy, chapterCount, ApiGetCurrentLevel()};
            build_change_bitmap(pass);
        }
    }
    if (uiMode) OptSetItemValue(ctx, ITEM_qdmUIModeChange, 1);
    ApiRestoreChapters(ctx, chapterCopy, chapterCount, FALSE);
    return ok;
}

// ---------------------------------------------------------------- list operation

BOOL ApiListOperation(DriverContext* ctx, uint32_t op, ApiListArgs* args) {
    if (ctx == nullptr || args == nullptr) return FALSE;
    uint32_t* w = args->words;
    switch (op) {
    case API_LIST_CMM_COUNT: w[0] = static_cast<uint32_t>(OptGetCmmCount(ctx)); return TRUE;
    case API_LIST_CMM_NAME: {
        if (args->text == nullptr || args->textCch == 0) return FALSE;
        OptLoadCmmEntry(ctx, static_cast<int32_t>(w[0]));
        const ControlRecord* control = OptGetCmmNameControl(ctx);
        const ItemRecord* rec = control != nullptr ? OptFindItemBySymbol(ctx, static_cast<uint16_t>(control->symbol)) : nullptr;
        if (rec == nullptr || !ItemKindIsText(ItemTypeKind(rec->type))) return FALSE;
        // OptGetItemText writes up to the item's width in characters; the caller's buffer may be smaller.
        const uint32_t cch = ItemTypeWidth(rec->type) + 1;
        WCHAR* text = static_cast<WCHAR*>(GlobalAlloc(GPTR, cch * sizeof(WCHAR)));
        if (text == nullptr) return FALSE;
        OptGetItemText(ctx, rec, text);
        text[cch - 1] = 0;
        lstrcpynW(args->text, text, static_cast<int>(args->textCch));
        GlobalFree(text);
        return TRUE;
    }
    case API_LIST_CHAPTER_MERGE: {
        if (OptFindDialog(ctx, kChapterDialog) == nullptr) return FALSE;
        WCHAR ranges[1][CHAPTER_RANGE_CCH] = {};
        const int32_t first = static_cast<int32_t>(w[0]);
        const int32_t last = static_cast<int32_t>(w[2]);
        if (last != 0 && last != first)
            wsprintfW(ranges[0], TEXT("%d-%d"), first, last);
        else
            wsprintfW(ranges[0], TEXT("%d"), first);
        const uint32_t pages[2] = {w[0], 0};
        w[3] = static_cast<uint32_t>(OptMergeChapterPages(ctx, pages, ranges));
        return TRUE;
    }
    case API_LIST_CHAPTER_DELETE: {
        ApiSession* s = OptGetApiSession(ctx);
        if (s == nullptr) return FALSE;
        s->selectedChapter = static_cast<int32_t>(w[0]);
        w[1] = static_cast<uint32_t>(OptDeleteChapter(ctx, s->selectedChapter));
        return TRUE;
    }
    case API_LIST_CHAPTER_CLEAR: w[0] = static_cast<uint32_t>(OptClearChapters(ctx)); return TRUE;
    case API_LIST_CHAPTER_READ: {
        const WCHAR* ini = OptGetSettingsIniPath(ctx);
        const int32_t index = static_cast<int32_t>(w[0]);
        w[1] = static_cast<uint32_t>(OptReadChapterInt(ctx, index, CHAPTER_FIELD_PAGE, ini, 0));
        w[2] = static_cast<uint32_t>(OptReadChapterInt(ctx, index, CHAPTER_FIELD_KIND, ini, 0));
        w[3] = static_cast<uint32_t>(OptReadChapterInt(ctx, index, CHAPTER_FIELD_TRAY, ini, 0));
        w[4] = static_cast<uint32_t>(OptReadChapterInt(ctx, index, CHAPTER_FIELD_PRINT, ini, 0));
        if (w[2] == CHAPTER_KIND_RANGE) {
            WCHAR range[CHAPTER_RANGE_CCH + 1] = {};
            OptReadChapterRange(ctx, index, ini, range, 0);
            range[CHAPTER_RANGE_CCH] = 0;
            if (range[0] == 0) {
                w[5] = w[1];
            } else {
                const WCHAR* p = range;
                for (const WCHAR* q = range; *q != 0; ++q)
                    if (*q == TEXT('-')) p = q + 1;
                uint32_t v = 0;
                for (; *p >= TEXT('0') && *p <= TEXT('9'); ++p) v = v * 10 + static_cast<uint32_t>(*p - TEXT('0'));
                w[5] = v;
            }
        }
        return TRUE;
    }
    case API_LIST_CHAPTER_DIFFER: {
        // The chapter module compares min(wdmChapterNum, wdmChapterMax + 1) entries of both arrays.
        const int64_t num = item(ctx, ITEM_wdmChapterNum);
        const int64_t max = item(ctx, ITEM_wdmChapterMax);
        const int64_t need = num < 0 ? 0 : (num < (max < 0 ? 0 : max) + 1 ? num : (max < 0 ? 0 : max) + 1);
        if (args->chaptersA == nullptr || args->chaptersB == nullptr || args->countA < need || args->countB < need)
            w[2] = 1;
        else
            w[2] = OptChaptersDiffer(ctx, args->chaptersA, args->chaptersB) ? 1 : 0;
        return TRUE;
    }
    default: return FALSE;
    }
}

// ---------------------------------------------------------------- the core

int32_t ApiSetStatusCore(DriverContext* ctx, uint32_t id, void* record, uint8_t* changeBits, int32_t versionMode) {
    const ApiCommandRow* row = find_row(id);
    if (row == nullptr) return refuse_early(ctx, changeBits, QUMA_ERR_PRINTER);
    return ApiSetStatusCoreRow(ctx, row, record, changeBits, versionMode);
}

int32_t ApiSetStatusCoreRow(DriverContext* ctx, const ApiCommandRow* row, void* record, uint8_t* changeBits,
                            int32_t versionMode) {
    if (ctx == nullptr || row == nullptr) return refuse_early(ctx, changeBits, QUMA_ERR_PRINTER);
    if (!row->enabled) return refuse_early(ctx, changeBits, QUMA_ERR_UNSUPPORTED);
    if (record == nullptr) return refuse_early(ctx, changeBits, QUMA_ERR_NO_RECORD);
    if (row->set == nullptr) return refuse_early(ctx, changeBits, QUMA_ERR_PRINTER);
    SetState st;
    st.outer = ctx->printer;
    PRINTER_DEFAULTSW allAccess = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!ApiReopenPrinter(ctx, &st.printer, &allAccess) && !ApiReopenPrinter(ctx, &st.printer, nullptr))
        return refuse_early(ctx, changeBits, QUMA_ERR_PRINTER);
    const uint32_t id = row->id;
    int32_t result = -1;
    int32_t error = 0;
    BOOL marginWatch = FALSE;
    const int version = ApiCheckRecordVersion(id, record, row->version, versionMode);
    if (version == 2) {
        result = static_cast<int32_t>(row->version);
        goto close;
    }
    st.devmode = ApiSnapshotDevmode(ctx);
    st.work = ApiSnapshotWorkValues(ctx);
    st.chapters = ApiSnapshotChapters(ctx, &st.chapterCount);
    if (st.devmode == nullptr || st.work == nullptr || st.chapters == nullptr) {
        error = QUMA_ERR_PRINTER;  // a copy the rollback needs cannot be had: nothing is changed
        goto done;
    }
    marginWatch = ApiIsMarginCommand(ctx, id, record);
    StgLoadSettings(st.printer, 1, ctx);
    ApiPrepareStatusChange(ctx);
    error = gate_error(ctx, row, record);
    if (error != 0) goto done;
    {
        ApiSession* s = OptGetApiSession(ctx);
        const int32_t before = s != nullptr ? s->lastError : 0;
        set_error(ctx, QUMA_ERR_NOT_NOW);
        if (row->set(ctx, id, record, versionMode) != 1) goto done;  // the handler's error stands
        if (s != nullptr) s->lastError = before;
    }
    if (!ApiApplyStatusChange(ctx, row, record, changeBits)) {
        error = QUMA_ERR_PRINTER;
        goto done;
    }
    if (changeBits != nullptr && !caps_offers(ctx, 34)) changeBits[(18 - 1) / 8] &= static_cast<uint8_t>(~(0x80u >> ((18 - 1) % 8)));
    if (row->confirm != nullptr && row->confirm(ctx, id, record, versionMode) != 1) {
        error = QUMA_ERR_NOT_NOW;
        goto done;
    }
    if (marginWatch && item(ctx, ITEM_qdmFuncSelectMargin) == 0) ApiEnsureMarginItems(ctx);
    result = version == 1 ? static_cast<int32_t>(row->version) : 0;
    if (id != 50 && id != 56) OptSetItemUiValueById(ctx, ITEM_qdmPresetNo, 255);

done:
    if (error != 0) set_error(ctx, error);
    {
        const BOOL failed = result == -1;
        const BOOL restoreChapters = failed && st.chapters != nullptr;
        const BOOL restoreWork = failed && st.work != nullptr;
        ApiRestoreDevmodeSnapshot(ctx, st.devmode, failed);
        ApiRestoreWorkValues(ctx, st.work, failed);
        if (failed && changeBits != nullptr) std::memset(changeBits, 0, ApiChangeBitmapBytes());
        ApiRestoreChapters(ctx, st.chapters, st.chapterCount, failed);
        if (restoreChapters || restoreWork) OptSaveChapterItems(ctx);
    }
close:
    ApiClosePrinter(ctx, st.printer, st.outer);
    return result;
}
