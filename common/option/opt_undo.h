// Undo levels and change marks, the kept font table, the item-table snapshot,
// the build switches and the condition lists of the PJL variable table.
//
// A tentative change is bracketed by OptPushUndo before it and exactly one
// OptPopUndo after it: restore when it is refused, discard when it stands.
// Brackets nest up to three deep; a fourth push loses the oldest level.
// Everything here works on one context on its thread and takes no lock; the
// font buffers are reached only through the buffer table of option.h.
#pragma once

#include <cstdint>

#include "option/option.h"

// ---------------------------------------------------------------- undo levels

// Allocates the three undo blocks of a context (VALUE_BLOCK_SIZE bytes each,
// zeroed) into work->undoCopies and clears the saved pending-update words.
// Answers 1, or 0 when ctx or its work area is missing or memory runs out
// (then no block is left allocated). Blocks already present are kept.
BOOL OptAllocUndoLevels(DriverContext* ctx);
// Frees the three undo blocks and nulls them; the font buffers their items
// name are not touched (the current block owns those). Null is ignored.
void OptFreeUndoLevels(DriverContext* ctx);

// Saves the current value block and pending-update word as the newest level
// (level 0) after moving level 1 to 2 and level 0 to 1; the oldest content is
// lost; then broadcasts OPT_EVENT_UNDO_PUSHED to the extension modules.
// Answers 1, or 0 with nothing changed when the context has no value block or
// no undo blocks.
BOOL OptPushUndo(DriverContext* ctx);

// Drops the newest level: level 0 := level 1, level 1 := level 2 (level 2
// keeps its content, so popping more often than pushing brings the oldest
// level back again).
// restore != 0 first puts level 0 back: the value block and the current
// pending-update word become level 0's, the dirty flag and the ITEM_CHANGED
// field of every item become 0, and OPT_EVENT_UNDO_RESTORED is broadcast
// before the levels shift. The font buffers travel with their handles
// (items 10005, 10007, 10009): when the kept font table is what level 0
// names, the replacement table the current values name is released and the
// kept table is forgotten; a level handle whose buffer was released since the
// push (a reloaded font list) is not brought back: the current handle and
// count of that list stay.
// restore == 0 accepts the change: a kept font table is released and
// forgotten unless the current values still name it, and
// OPT_EVENT_UNDO_DROPPED is broadcast before the levels shift (modules
// that keep a copy of their own per level drop their newest there, as they
// give it back on OPT_EVENT_UNDO_RESTORED).
// Answers 1, or 0 with nothing changed when the context has no value block or
// no undo blocks.
BOOL OptPopUndo(DriverContext* ctx, int restore);

// ---------------------------------------------------------------- kept font table
//
// When the font-substitution page first replaces the table that qdmFontTable
// (10005) names, it hands the replaced table's buffer handle and entry count
// here; the pops above decide which of the two tables is released. The work
// area's savedFontTable field points at a small record holding that buffer
// handle: read and write it only through these functions.

// Keeps `handle` (with its entry count) as the replaced table. Answers 1; 0
// when ctx is missing, handle is 0, a table is already kept or memory runs
// out (the caller then still owns `handle`).
BOOL OptKeepReplacedFontTable(DriverContext* ctx, uint32_t handle, uint32_t count);
// The kept table's handle (0 when none); its count into *outCount when given.
uint32_t OptGetKeptFontTable(const DriverContext* ctx, uint32_t* outCount);
// Releases the kept table (unless the current values name it) and forgets it.
// Context release calls this before freeing the work area. Null is ignored.
void OptFreeKeptFontTable(DriverContext* ctx);

// ---------------------------------------------------------------- item-table snapshot

// A copy of the context's item records. The records' ItemExtra pointers are
// shared with the table, not copied.
struct ItemTableSnapshot {
    uint16_t count;     // rows copied; 0 when the row copy could not be allocated
    ItemRecord* rows;   // null when count is 0
};

// Copies every item record of the context. Answers the snapshot, or null when
// ctx has no item table or the snapshot header cannot be allocated; a failed
// row allocation answers a snapshot without rows.
ItemTableSnapshot* OptSnapshotItemTable(const DriverContext* ctx);
// Copies the snapshot's rows back over the context's rows (at most as many
// as both hold), then frees the snapshot. A null snapshot does nothing; a
// null context only frees the snapshot.
void OptRestoreItemTable(DriverContext* ctx, ItemTableSnapshot* snapshot);

// ---------------------------------------------------------------- build switches

// The optional parts of the option model built into this core: features 0-5
// (feature 2 is the lock-default block and the setting-lock handling).
// Answers 1 for features 0-5, else 0. ctx and reserved are not read.
BOOL OptIsFeatureBuilt(const DriverContext* ctx, uint16_t feature, uint32_t reserved);
// The model feature word of this build.
constexpr uint32_t OPT_MODEL_FEATURE_WORD = 0x00803C80;  // bits 7, 10-13, 23
// Bit `bit` of OPT_MODEL_FEATURE_WORD: 1 or 0 (0 for bits past 31).
BOOL OptTestFeatureBit(uint32_t bit);

// ---------------------------------------------------------------- condition lists
//
// A condition list is a series of clauses that must all hold; a clause is a
// series of alternatives of which one must hold; an alternative is a series
// of terms that must all hold. A term holds when the item's stored value
// (OptGetItemValue, 64 bits) equals the entry's value. An entry's flags say
// what follows it:
//   COND_AND_NEXT (bit 1)       the next entry is a term of the same alternative
//   0                           the alternative ends; another alternative of the clause follows
//   any other value without bit 1  the alternative and the clause end; the next clause must hold too
// An empty list holds.

constexpr uint32_t COND_AND_NEXT = 0x2;
constexpr uint32_t COND_OR_NEXT = 0x0;
constexpr uint32_t COND_END_CLAUSE = 0x1;  // the value the tables use

// An entry of an item condition list: the conditions of a PJL value and the
// settings a value brings with it.
struct PjlCondition {
    const PjlCondition* next;  // null ends the list
    uint32_t flags;
    uint16_t itemId;
    uint32_t value;
};

// An entry of a command condition list (the list of a PJL variable row):
// the term names a command id, which stands for an item through
// OptCommandIdToItemId.
struct CommandCondition {
    const CommandCondition* next;  // null ends the list
    uint32_t flags;
    uint32_t commandId;
    uint32_t value;
};

// The item a command id names: five ranges of 32 command ids each map onto
// item ranges. Answers the item id, or 0 when the command id is in no range.
uint16_t OptCommandIdToItemId(uint32_t commandId);

// Answers 1 when the item condition list holds in the context's current
// values, else 0. A null list holds.
BOOL OptEvalConditionList(const DriverContext* ctx, const PjlCondition* first);
// The same for a command condition list; an entry whose command id names no
// item is passed over (as if it were not in the list). A null list holds.
BOOL OptEvalCommandConditionList(const DriverContext* ctx, const CommandCondition* first);

// ---------------------------------------------------------------- refresh after a change

// Settles the values after options were changed: a resolution fall-back of
// the page (MdlCheckResolutionOverExact with which 0) is stored in
// dmPrintQuality with DM_PRINTQUALITY set in dmFields; dmYResolution,
// qdmDstResolutionW and qdmDstResolutionH := dmPrintQuality; the source
// geometry of dmPaperSize and the output geometry of qdmOutPaperSize are
// recomputed at that resolution; then the transactions of every item that
// has a feature node run in item-table order. Answers 0 (also for a context
// without value block, which is left alone).
int OptRefreshAfterOptionChange(DriverContext* ctx);
