// The chapter pages (module 4's page half): the chapter dialog 1044 with its
// page-list parser, the owner-drawn chapter lists of 1044 and 1042, the
// chapter tray list with its default-tray marks, the tray lists and labels
// of the cover, mark-sheet, back-cover and reverse-cover dialogs, and the
// chapter snapshots that follow the undo levels.
//
// The chapter array itself (work->chapters) belongs to the shared core
// (opt_mod_chapters.cpp); this file parses, sorts and hands new pages to its
// merge, and keeps one copy of the array per undo level so that a cancelled
// dialog gives back the array together with the chapter count of the value
// block. The module state (8 bytes) holds the address of that stack.
// UI thread only; no lock.
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

#include "fm.h"
#include "model/mdl_eval.h"
#include "model/mdl_image.h"
#include "option/opt_mod_handlers.h"
#include "option/opt_undo.h"
#include "pg_choice.h"
#include "pg_controls.h"
#include "pg_draw.h"
#include "prn_sheets.h"
#include "settings/stg_ui_strings.h"
#include "wcrt.h"
#include "winbase_mem.h"

namespace {

// Dialogs.
constexpr uint16_t kDialogCover = 1030;
constexpr uint16_t kDialogMark = 1031;
constexpr uint16_t kDialogCoverMark = 1042;
constexpr uint16_t kDialogBackCover = 1043;
constexpr uint16_t kDialogChapter = 1044;
constexpr uint16_t kDialogReverseCover = 4014;

// Controls.
constexpr uint16_t kPageEdit = 2776;
constexpr uint16_t kChapterList = 2800;
constexpr uint16_t kCoverMarkChapterList = 2813;
constexpr uint16_t kChapterTrayList = 2771;
constexpr uint16_t kDeleteButton = 2802;
constexpr uint16_t kChaptersOnBox = 2726;
constexpr uint16_t kCoverTrayList = 2440;
constexpr uint16_t kBackCoverTrayList = 2752;
constexpr uint16_t kMarkTrayList = 2443;
constexpr uint16_t kReverseCoverTrayList = 2846;
// Tray labels: with the paper's media, without it, the value alone.
constexpr uint16_t kLabelsWithMedia[] = {2772, 2458, 2462, 2518, 2754, 2847};
constexpr uint16_t kLabelsNoMedia[] = {2782, 2459, 2519, 2760, 2848};
constexpr uint16_t kLabelValueOnly = 2463;

// Strings.
constexpr uint16_t kMsgBadCharacter = 12049;
constexpr uint16_t kMsgBadPageList = 10073;
constexpr uint16_t kMsgTooMany = 10065;
constexpr uint16_t kMsgDeleteOne = 10064;
constexpr uint16_t kMsgDeleteAll = 12001;
constexpr uint16_t kMsgTrayIsSource = 10074;
constexpr uint16_t kMsgOverlap = 12045;
constexpr uint16_t kMsgCoverPageOne = 12046;
constexpr uint16_t kMsgTooManyTrays = 10066;
constexpr uint16_t kMsgPrintTray = 10068;
// Indexed by the kind number of a chapter entry, as kPrintStrings is by its print value.
// FmDrawChapterEntry tests both numbers against the table size and leaves the column blank when
// they lie beyond it.
constexpr uint16_t kKindStrings[] = {906, 907, 908, 13535};
constexpr uint16_t kPrintStrings[] = {915, 909, 910};
constexpr uint16_t kMarkChapterTray[] = {912, 913, 914};
constexpr uint16_t kMarkCover = 916;
constexpr uint16_t kMarkSheet = 911;
constexpr uint16_t kMarkReverseCover = 919;
const WCHAR kMarkSeparator[] = TEXT("   ");
const WCHAR kPlaceholder[] = TEXT("ABCDEFG");

// qdmBidiFunc bits: chapter default trays 1-3 and the cover, mark-sheet and
// reverse-cover default trays were reported by the printer.
constexpr uint32_t kBidiChapterTray[] = {0x04, 0x08, 0x10};
constexpr uint32_t kBidiCover = 0x01;
constexpr uint32_t kBidiMark = 0x02;
constexpr uint32_t kBidiReverseCover = 0x40;

// The three chapter-tray tables kDefTrayItems, kSepItems and kBidiChapterTray and the marks in
// kMarkChapterTray are read with the same index k, so position k must mean the same tray in all
// four and their lengths must agree.
constexpr uint16_t kDefTrayItems[] = {ITEM_qdmChapterDefTray1, ITEM_qdmChapterDefTray2, ITEM_qdmChapterDefTray3};
constexpr uint16_t kSepItems[] = {ITEM_qdmTrayChapterSep1, ITEM_qdmTrayChapterSep2, ITEM_qdmTrayChapterSep3};
constexpr uint16_t kUseTrayItems[] = {
    ITEM_wdmChapterUseTray1, ITEM_wdmChapterUseTray2, ITEM_wdmChapterUseTray3, ITEM_wdmChapterUseTray4,
    ITEM_wdmChapterUseTray5, ITEM_wdmChapterUseTray6, ITEM_wdmChapterUseTray7, ITEM_wdmChapterUseTray8,
};

// Pages a chapter may name, and the longest page text read.
constexpr int32_t kFirstPage = 1;
constexpr int32_t kLastPage = 30000;
// Counted with the terminator, so 512 characters of page text take part; add_chapters cuts the
// rest off.
constexpr size_t kPageTextCch = 513;
// The auto-select source never meets a chapter's tray.
constexpr int64_t kSourceAuto = 7;
// Control state: bits 2-3 greyed.
constexpr uint16_t kStateGreyMask = 0xC;
constexpr uint16_t kStateGrey = 0x4;
constexpr size_t kLabelCch = CONTEXT_TEXT_BUFFER_CCH;

int64_t value_of(const DriverContext* ctx, uint16_t id) { return OptGetItemValue(ctx, id, nullptr); }

// Cutting the value to 16 bits bounds it to 0..65535, so chapter_max(ctx) + 1, used for buffer
// sizes, can neither wrap to zero nor come from a negative number.
uint32_t chapter_max(const DriverContext* ctx) { return static_cast<uint16_t>(value_of(ctx, ITEM_wdmChapterMax)); }

// Lets the result of OptFindControl be used without a test of its own: no control and a control
// without a window both give null.
HWND window_of(const ControlRecord* control) { return control != nullptr ? control->window : nullptr; }

bool in_list(const uint16_t* first, size_t count, uint16_t id) {
    for (size_t i = 0; i < count; ++i)
        if (first[i] == id) return true;
    return false;
}

// The text passes through the shared buffer of the work area, so whatever a caller kept there is
// lost, and ctx->work must exist. The buffer is emptied first so that a load that writes nothing
// does not show old text.
int show_message(DriverContext* ctx, HWND owner, uint16_t stringId, UINT flags) {
    WCHAR* text = ctx->work->textBuffer;
    text[0] = 0;
    StgLoadUiString(ctx, stringId, text, static_cast<int32_t>(CONTEXT_TEXT_BUFFER_CCH), TRUE);
    const WCHAR* caption = OptGetPrinterName(ctx);
    return MessageBoxW(owner, text, caption != nullptr ? caption : TEXT(""), flags);
}

// ---------------------------------------------------------------- snapshots per undo level

// One copy of the chapter array per undo level, newest first, shifted as
// the value block's copies are: a push moves every level one older (the
// oldest is lost), a pop moves them one newer and the oldest keeps its
// copy. A level taken while no array existed holds the empty list; a level
// whose copy could not be made leaves the array alone when given back.
enum LevelKind : uint32_t { LEVEL_EMPTY = 0, LEVEL_COPY = 1, LEVEL_UNKNOWN = 2 };
// The all-zero state is a valid level: LEVEL_EMPTY with no block. That is why a zeroed stack needs
// no further setup and why SnapshotLevel{} serves as the reset. Two levels must not keep the same
// entries pointer, since each level frees its own.
struct SnapshotLevel {
    ChapterEntry* entries;  // GlobalAlloc block, LEVEL_COPY only
    uint32_t count;         // entries held
    uint32_t kind;          // LevelKind
};
struct SnapshotStack {
    SnapshotLevel levels[CONTEXT_UNDO_LEVELS];
};

// The state slot stores a pointer, not the stack itself. Returning a reference to the slot lets
// push_snapshot and free_snapshots replace the address in place.
SnapshotStack*& stack_ref(void* state) { return *static_cast<SnapshotStack**>(state); }

// Frees the block and returns the level to the empty state, so a second call on the same level
// does nothing.
void free_level(SnapshotLevel& level) {
    if (level.entries != nullptr) GlobalFree(level.entries);
    level = SnapshotLevel{};
}

// Taken from the size of the memory block and not from the chapter count, so it bounds every copy
// into or out of the array. The division drops a partial entry at the end.
uint32_t array_capacity(const ContextWorkArea* work) {
    return work->chapters != nullptr ? static_cast<uint32_t>(GlobalSize(work->chapters) / sizeof(ChapterEntry)) : 0;
}

// A copy of `count` entries (null without memory).
ChapterEntry* copy_entries(const ChapterEntry* from, uint32_t count) {
    // A count of zero still asks for one entry, so that a null answer means lack of memory and not
    // an empty list.
    auto* block = static_cast<ChapterEntry*>(GlobalAlloc(GPTR, sizeof(ChapterEntry) * (count > 0 ? count : 1)));
    if (block != nullptr && count > 0) std::memcpy(block, from, sizeof(ChapterEntry) * count);
    return block;
}

void push_snapshot(DriverContext* ctx, void* state) {
    if (state == nullptr || ctx->work == nullptr) return;
    SnapshotStack*& stack = stack_ref(state);
    // The stack is made on the first push. If that fails, nothing is recorded, and the later
    // restore and drop find a null slot and do nothing.
    if (stack == nullptr) {
        stack = static_cast<SnapshotStack*>(GlobalAlloc(GPTR, sizeof(SnapshotStack)));
        if (stack == nullptr) return;
    }
    // The oldest block must be freed before the shift overwrites its pointer. With three levels A,
    // B, C, C is freed, and the shift then gives A, A, B.
    free_level(stack->levels[CONTEXT_UNDO_LEVELS - 1]);
    for (size_t level = CONTEXT_UNDO_LEVELS - 1; level > 0; --level) stack->levels[level] = stack->levels[level - 1];
    SnapshotLevel& newest = stack->levels[0];
    // After the shift, levels 0 and 1 hold the same pointer. Level 0 is therefore reset by
    // assignment; calling free_level here would free the block that level 1 now owns.
    newest = SnapshotLevel{};
    const ContextWorkArea* work = ctx->work;
    if (work->chapters == nullptr) return;  // the empty list
    uint32_t count = chapter_max(ctx) + 1;
    const uint32_t capacity = array_capacity(work);
    // The configured maximum may ask for more entries than the block holds, so the copy stops at
    // the smaller of the two.
    if (count > capacity) count = capacity;
    newest.entries = copy_entries(work->chapters, count);
    newest.count = newest.entries != nullptr ? count : 0;
    // A failed copy is recorded as unknown and not as empty, since restoring an empty level would
    // wipe the chapters.
    newest.kind = newest.entries != nullptr ? LEVEL_COPY : LEVEL_UNKNOWN;
}

// The newest level is dropped: every level moves one newer, the oldest
// keeping a copy of its own.
void drop_snapshot(void* state) {
    if (state == nullptr || stack_ref(state) == nullptr) return;
    SnapshotStack* stack = stack_ref(state);
    // The newest block is freed before the shift writes over it; the blocks of the other levels
    // only change hands.
    free_level(stack->levels[0]);
    for (size_t level = 0; level + 1 < CONTEXT_UNDO_LEVELS; ++level) stack->levels[level] = stack->levels[level + 1];
    SnapshotLevel& oldest = stack->levels[CONTEXT_UNDO_LEVELS - 1];
    // The shift leaves the last two levels with one shared block. With A, B, C it frees A and
    // gives B, C, C, so the last place gets a duplicate of C; without it the same block would be
    // freed twice later.
    if (oldest.kind == LEVEL_COPY) {
        oldest.entries = copy_entries(oldest.entries, oldest.count);
        // The old pointer still belongs to the level before this one, so it is not freed here. The
        // oldest level merely forgets its content and will leave the array alone if it is ever
        // restored.
        if (oldest.entries == nullptr) oldest = SnapshotLevel{0, 0, LEVEL_UNKNOWN};
    }
}

// The newest level given back to the array (the values of the same level
// give back wdmChapterNum).
void restore_snapshot(DriverContext* ctx, void* state) {
    if (state == nullptr || stack_ref(state) == nullptr || ctx->work == nullptr) return;
    const SnapshotLevel& newest = stack_ref(state)->levels[0];
    ContextWorkArea* work = ctx->work;
    // An unknown level has nothing reliable to give back, and without an array there is nowhere to
    // copy to; the array is not allocated here.
    if (newest.kind == LEVEL_UNKNOWN || work->chapters == nullptr) return;
    const uint32_t capacity = array_capacity(work);
    // An empty level gives n = 0, so the copy is skipped and the clearing below wipes the whole
    // array. A copied level is cut to the present capacity, in case the array is smaller than when
    // the copy was taken.
    const uint32_t n = newest.kind == LEVEL_COPY ? (newest.count < capacity ? newest.count : capacity) : 0;
    if (n > 0) std::memcpy(work->chapters, newest.entries, sizeof(ChapterEntry) * n);
    // Entries past the restored ones are zeroed, so chapters added after the snapshot do not
    // remain behind it. A page of 0 marks an entry as unused.
    if (capacity > n) std::memset(work->chapters + n, 0, sizeof(ChapterEntry) * (capacity - n));
}

void free_snapshots(void* state) {
    if (state == nullptr) return;
    SnapshotStack*& stack = stack_ref(state);
    if (stack == nullptr) return;
    for (SnapshotLevel& level : stack->levels) free_level(level);
    GlobalFree(stack);
    // The slot is cleared so that a later undo event finds no stack instead of a freed one.
    stack = nullptr;
}

// ---------------------------------------------------------------- page-list parser

// The add action's buffers: the value list (0 = free) and a range text per
// value, both wdmChapterMax + 1 entries long.
struct PageList {
    int32_t* values;
    WCHAR (*ranges)[CHAPTER_RANGE_CCH];
    // One more than the chapter maximum. parse_ranges stops at the maximum, while parse_singles
    // may fill the last entry too.
    uint32_t size;   // entries of both
    uint32_t count;  // values in use
};

// The characters that FmCheckChapterChars lets through. Blanks are not among them, so "1, 3" is
// refused as a whole.
bool is_page_char(WCHAR c) { return (c >= TEXT('0') && c <= TEXT('9')) || c == TEXT(',') || c == TEXT('-'); }

// The number text[from, to) (digits only after the character check); a
// number beyond the last page answers kLastPage + 1, none 0.
int32_t number_in(const WCHAR* text, size_t from, size_t to) {
    int32_t n = 0;
    for (size_t i = from; i < to; ++i) {
        if (text[i] < TEXT('0') || text[i] > TEXT('9')) return 0;
        n = n * 10 + (text[i] - TEXT('0'));
        // Testing inside the loop also prevents overflow: n is at most 30000 before a digit is
        // added, so the largest intermediate value is 300009, however many digits follow.
        if (n > kLastPage) return kLastPage + 1;
    }
    // An empty span answers 0, which lies below kFirstPage, so the callers' range test refuses
    // missing numbers without a separate case.
    return n;
}

bool has_value(const PageList& list, int32_t page) {
    for (uint32_t i = 0; i < list.count; ++i)
        if (list.values[i] == page) return true;
    return false;
}

// The longest text is of the form "29999-30000", 11 characters and the terminator, and
// CHAPTER_RANGE_CCH has to hold it, because swprintf_s treats a text that does not fit as an error
// and does not shorten it.
void set_range_text(WCHAR* dst, int32_t first, int32_t last) {
    if (first == last)
        swprintf_s(dst, CHAPTER_RANGE_CCH, TEXT("%d"), first);
    else
        swprintf_s(dst, CHAPTER_RANGE_CCH, TEXT("%d-%d"), first, last);
}

// A parse error: the message, the focus back in the page text.
int32_t refuse(DriverContext* ctx, DialogRecord* dialog, uint16_t stringId) {
    HWND owner = dialog != nullptr ? dialog->window : nullptr;
    show_message(ctx, owner, stringId, MB_ICONWARNING);
    // Done after the message box has closed, so that the user can go on typing in the page text at
    // once.
    if (HWND edit = window_of(OptFindControl(ctx, dialog, kPageEdit))) SetFocus(edit);
    // The parsers hand this value straight on, and add_chapters takes a negative result as the
    // sign to stop.
    return -1;
}

// The range items ("a-b") of text, taken out of it. Expanded: every page of
// each range; otherwise one value per range with its range text.
int32_t parse_ranges(DriverContext* ctx, DialogRecord* dialog, PageList& list, WCHAR* text, bool expanded) {
    const uint32_t max = chapter_max(ctx);
    const uint32_t before = list.count;
    // Each turn takes the first dash, handles the item around it and cuts that item out, so the
    // text shrinks until no dash is left. "3,5-7,9" becomes "3,9", which parse_singles then reads.
    for (;;) {
        const size_t len = std::char_traits<WCHAR>::length(text);
        size_t dash = 0;
        while (dash < len && text[dash] != TEXT('-')) ++dash;
        if (dash == len) break;
        size_t itemStart = 0;
        bool commaBefore = false;
        // Walks back from the dash to the nearest comma to find where the item starts. In
        // "3,5-7,9" the dash is at 3, the comma at 1, and so itemStart is 2. Without a comma the
        // item starts at 0.
        for (size_t i = dash; i > 0; --i) {
            if (text[i - 1] == TEXT(',')) {
                itemStart = i;
                commaBefore = true;
                break;
            }
        }
        const WCHAR next = text[dash + 1];
        // Refuses a dash with no number before it at the start of the text, a dash with nothing
        // after it, and a text that opens with a comma, such as ",5-7". Reading text[dash + 1]
        // stays in bounds, as it is at worst the terminator.
        if (dash == 0 || next == TEXT(',') || next == TEXT('-') || next == 0 || (commaBefore && itemStart == 1))
            return refuse(ctx, dialog, kMsgBadPageList);
        size_t itemEnd = dash + 1;
        while (itemEnd < len && text[itemEnd] != TEXT(',')) {
            // A second dash in the same item, as in "3-5-7", has no meaning as a range.
            if (text[itemEnd] == TEXT('-')) return refuse(ctx, dialog, kMsgBadPageList);
            ++itemEnd;
        }
        int32_t first = number_in(text, itemStart, dash);
        int32_t last = number_in(text, dash + 1, itemEnd);
        // A range typed backwards is accepted: "9-5" is read as 5 to 9. After the swap it is
        // enough to test the smaller number against the first page and the larger against the
        // last. A missing number (0) ends up in first, one that is too big in last.
        if (last < first) std::swap(first, last);
        if (first < kFirstPage || last > kLastPage) return refuse(ctx, dialog, kMsgBadPageList);
        if (expanded) {
            for (int32_t page = first; page <= last; ++page) {
                // Repeated pages are passed over before the room test, so they do not use up the
                // maximum. With a maximum of 3, "1-3,2-3" gives 1, 2, 3 and no refusal.
                if (has_value(list, page)) continue;
                if (list.count >= max) return refuse(ctx, dialog, kMsgTooMany);
                list.values[list.count] = page;
                // The buffer slot is kept in step with the value; a page taken from an expanded
                // range has no range text.
                list.ranges[list.count][0] = 0;
                ++list.count;
            }
        } else {
            // One range uses one entry, however many pages it spans. Ranges that overlap each
            // other are not looked for here; the merge has a refusal of its own for overlaps.
            if (list.count >= max) return refuse(ctx, dialog, kMsgTooMany);
            // The first page stands for the whole range and is the key that sort_pages orders by.
            list.values[list.count] = first;
            set_range_text(list.ranges[list.count], first, last);
            ++list.count;
        }
        if (itemEnd < len) {
            // Removes the item and the comma after it. The characters moved are the rest of the
            // text and its terminator: in "3,5-7,9", 7 - 5 = 2 characters, the "9" and the zero.
            // The areas overlap, hence memmove.
            std::memmove(text + itemStart, text + itemEnd + 1, sizeof(WCHAR) * (len - itemEnd));
        } else {
            // The last item has no comma behind it, so the one before it goes instead: "3,5-7"
            // becomes "3". When the range was the whole text, the text becomes empty.
            text[commaBefore ? itemStart - 1 : itemStart] = 0;
        }
    }
    // Zero is a normal result, for a text without ranges; the caller treats only negative values
    // as failure.
    return static_cast<int32_t>(list.count - before);
}

// The single pages left in text, comma-separated; one trailing comma is
// allowed. Values go after the last used entry while the list has room.
int32_t parse_singles(DriverContext* ctx, DialogRecord* dialog, PageList& list, WCHAR* text) {
    size_t len = std::char_traits<WCHAR>::length(text);
    if (len == 0) return 0;
    // Cuts one trailing comma off. "3,5," is read as "3,5", while "3,5,," still ends in an empty
    // item and is refused below.
    if (text[len - 1] == TEXT(',')) text[--len] = 0;
    if (len == 0) return refuse(ctx, dialog, kMsgBadPageList);  // a lone comma: an empty item
    const uint32_t before = list.count;
    size_t from = 0;
    // The bound includes len so that an empty last item is seen: "3," at this point gives the item
    // at from = 2 = len, which reads as 0 and is refused. After a normal last item from is len + 1
    // and the loop ends.
    while (from <= len) {
        size_t to = from;
        while (to < len && text[to] != TEXT(',')) ++to;
        const int32_t page = number_in(text, from, to);
        // This also catches empty items in the middle, as in "3,,5", since number_in answers 0 for
        // them.
        if (page < kFirstPage || page > kLastPage) return refuse(ctx, dialog, kMsgBadPageList);
        // A page already listed, or one for which the list has no room, is passed over without a
        // message; the remaining items are still checked for validity.
        if (list.count < list.size && !has_value(list, page)) {
            list.values[list.count] = page;
            set_range_text(list.ranges[list.count], page, page);
            ++list.count;
        }
        from = to + 1;
    }
    return static_cast<int32_t>(list.count - before);
}

// Shell sort of the values (and their range texts in range mode); the
// rest of the list is zeroed.
void sort_pages(PageList& list, bool withRanges) {
    const uint32_t n = list.count;
    // The gap halves down to 1, and the last pass with gap 1 is a plain insertion sort, so the
    // result is fully ordered. For n = 5 the gaps are 2 and 1; lists of 0 or 1 entries skip the
    // loop.
    for (uint32_t gap = n / 2; gap > 0; gap /= 2) {
        for (uint32_t i = gap; i < n; ++i) {
            for (uint32_t j = i; j >= gap && list.values[j] < list.values[j - gap]; j -= gap) {
                std::swap(list.values[j], list.values[j - gap]);
                // Value and range text share an index, so they are exchanged together in range
                // mode. In page mode the texts stay where they are and no longer belong to the
                // value at the same index.
                if (withRanges) {
                    WCHAR held[CHAPTER_RANGE_CCH];
                    std::memcpy(held, list.ranges[j], sizeof held);
                    std::memcpy(list.ranges[j], list.ranges[j - gap], sizeof held);
                    std::memcpy(list.ranges[j - gap], held, sizeof held);
                }
            }
        }
    }
    // Zero marks a free entry, which keeps the unused tail distinct from real pages, as these
    // start at 1.
    for (uint32_t i = n; i < list.size; ++i) list.values[i] = 0;
}

uint16_t refusal_message(ChapterRefusal why) {
    switch (why) {
    case CHAPTER_REFUSAL_FULL: return kMsgTooMany;
    case CHAPTER_REFUSAL_OVERLAP: return kMsgOverlap;
    case CHAPTER_REFUSAL_COVER_PAGE: return kMsgCoverPageOne;
    case CHAPTER_REFUSAL_TRAYS: return kMsgTooManyTrays;
    case CHAPTER_REFUSAL_PRINT: return kMsgPrintTray;
    // Zero means there is no message for the reason; merge_pages then just repaints.
    default: return 0;
    }
}

void repaint_list(DriverContext* ctx, DialogRecord* dialog, BOOL erase) {
    if (HWND list = window_of(OptFindControl(ctx, dialog, kChapterList))) InvalidateRect(list, nullptr, erase);
}

// The parsed pages merged into the chapter array; a refusal shows its reason.
void merge_pages(DriverContext* ctx, DialogRecord* dialog, const PageList& list) {
    // Zeroed and one entry longer than the list, so the pages handed over are followed by a 0.
    auto* pages = static_cast<uint32_t*>(GlobalAlloc(GPTR, sizeof(uint32_t) * (list.count + 1)));
    if (pages == nullptr) return;
    for (uint32_t i = 0; i < list.count; ++i) pages[i] = static_cast<uint32_t>(list.values[i]);
    ChapterRefusal why = CHAPTER_REFUSAL_NONE;
    const int32_t result = OptMergeChapterPages(ctx, pages, list.ranges, &why);
    GlobalFree(pages);
    if (result == CHAPTER_DONE) {
        // The count is read again after the merge, because it may have changed. The last chapter
        // is selected: with 4 chapters that is index 3, and with none index 0.
        const auto count = static_cast<int32_t>(value_of(ctx, ITEM_wdmChapterNum));
        if (HWND box = window_of(OptFindControl(ctx, dialog, kChapterList)))
            SendMessageW(box, LB_SETCURSEL, static_cast<WPARAM>(count > 0 ? count - 1 : 0), 0);
        repaint_list(ctx, dialog, TRUE);
        return;
    }
    if (const uint16_t message = refusal_message(why)) refuse(ctx, dialog, message);
    // After a refusal the list is redrawn without erasing, and the selection stays as it was.
    repaint_list(ctx, dialog, FALSE);
}

// Action 300: the page text of the chapter dialog added to the chapters.
void add_chapters(DriverContext* ctx) {
    DialogRecord* dialog = OptFindDialog(ctx, kDialogChapter);
    if (dialog == nullptr) return;
    const ControlRecord* edit = OptFindControl(ctx, dialog, kPageEdit);
    const uint32_t size = chapter_max(ctx) + 1;
    // Longer than the page text that is used, because OptGetItemText is given no buffer length;
    // the width test below keeps wider items from being read into it.
    auto* text = static_cast<WCHAR*>(GlobalAlloc(GPTR, sizeof(WCHAR) * (kPageTextCch + CONTEXT_TEXT_BUFFER_CCH)));
    auto* values = static_cast<int32_t*>(GlobalAlloc(GPTR, sizeof(int32_t) * size));
    auto* ranges = static_cast<WCHAR(*)[CHAPTER_RANGE_CCH]>(GlobalAlloc(GPTR, sizeof(WCHAR) * CHAPTER_RANGE_CCH * size));
    if (text != nullptr && values != nullptr && ranges != nullptr) {
        // The item must be a text item narrower than the buffer before its text is fetched. If any
        // test fails, the zeroed buffer stays empty, the parsers add nothing and the action ends
        // without a message.
        if (edit != nullptr && edit->item != nullptr && ItemKindIsText(ItemTypeKind(edit->item->type)) &&
            ItemTypeWidth(edit->item->type) < kPageTextCch + CONTEXT_TEXT_BUFFER_CCH &&
            OptGetItemText(ctx, edit->item, text) == nullptr)
            text[0] = 0;
        text[kPageTextCch - 1] = 0;
        PageList list{values, ranges, size, 0};
        // The character check has to come first, since the parsers know nothing but digits, commas
        // and dashes.
        if (FmCheckChapterChars(ctx, dialog, text) == 0) {
            const bool rangeMode = value_of(ctx, ITEM_wdmChapterKind) == CHAPTER_KIND_RANGE;
            // Ranges are parsed before singles because parse_singles cannot read a dash: number_in
            // would answer 0 and the text would be refused. Both parsers append to the same list,
            // so the sort comes after them.
            if (parse_ranges(ctx, dialog, list, text, !rangeMode) >= 0 &&
                parse_singles(ctx, dialog, list, text) >= 0 && list.count > 0) {
                sort_pages(list, rangeMode);
                merge_pages(ctx, dialog, list);
            }
        }
    }
    // The three blocks are requested together and tested once, so any of them may be null here
    // while the others still have to be freed.
    if (ranges != nullptr) GlobalFree(ranges);
    if (values != nullptr) GlobalFree(values);
    if (text != nullptr) GlobalFree(text);
}

// Actions 301 and 302: the chapter selected in 2800, or every chapter,
// deleted once the user agrees.
void delete_chapters(DriverContext* ctx, bool all) {
    DialogRecord* dialog = OptFindDialog(ctx, kDialogChapter);
    if (dialog == nullptr) return;
    HWND list = window_of(OptFindControl(ctx, dialog, kChapterList));
    // The question comes before anything is read or changed; every answer but OK leaves the
    // chapters as they are.
    if (show_message(ctx, dialog->window, all ? kMsgDeleteAll : kMsgDeleteOne, MB_OKCANCEL) != IDOK) return;
    if (all) {
        OptClearChapters(ctx);
        if (list != nullptr) SendMessageW(list, LB_SETCURSEL, 0, 0);
        repaint_list(ctx, dialog, TRUE);
        return;
    }
    // No list window and no selection (LB_ERR) both give -1, and whether that index is acceptable
    // is left to OptDeleteChapter.
    const auto selected = list != nullptr ? static_cast<int32_t>(SendMessageW(list, LB_GETCURSEL, 0, 0)) : -1;
    if (OptDeleteChapter(ctx, selected) != CHAPTER_DONE) return;
    const auto count = static_cast<int32_t>(value_of(ctx, ITEM_wdmChapterNum));
    // After the last chapter is deleted the selection would stand on an unused row, so it moves
    // up: of 4 chapters, deleting index 3 leaves a count of 3, and index 2 is selected. Otherwise
    // the index stays.
    if (selected == count && selected != 0) SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(selected - 1), 0);
    repaint_list(ctx, dialog, TRUE);
}

// ---------------------------------------------------------------- lists

// The choice label of a tray value into label (kLabelCch characters).
void tray_label(DriverContext* ctx, const ControlRecord* trayList, uint16_t storedTray, WCHAR* label) {
    label[0] = 0;
    int64_t ui = storedTray;
    // Entries keep the tray in its stored form, but labels are looked up by the value shown in the
    // user interface. Without a list item to convert through, the stored number is used as it is.
    if (trayList != nullptr && trayList->item != nullptr) ui = OptStoredToUiValue(ctx, trayList->item, storedTray);
    PgLoadChoiceLabel(ctx, static_cast<uint32_t>(ui & 0xFFFF), label, static_cast<int32_t>(kLabelCch));
}

// Label and mark share a buffer of kLabelCch characters. wcscat_s does not shorten a text that is
// too long but treats it as an error, so the sum has to fit.
void append_mark(DriverContext* ctx, WCHAR* label, uint16_t markId) {
    WCHAR mark[kLabelCch] = {};
    StgLoadUiString(ctx, markId, mark, static_cast<int32_t>(kLabelCch), TRUE);
    wcscat_s(label, kLabelCch, kMarkSeparator);
    wcscat_s(label, kLabelCch, mark);
}

// The walk over a tray list's choices: every choice (up to a value 0)
// whose exclude judge does not hold is listed under its label, with the
// value as item data, and the mark `markOf` answers (0: none) appended.
template <class MarkOf>
void fill_tray_list(DriverContext* ctx, DialogRecord* page, ControlRecord* control, MarkOf markOf) {
    if (control->window == nullptr) return;
    SendMessageW(control->window, CB_RESETCONTENT, 0, 0);
    const ModelNode* node = control->node;
    // A control without a choice node gives no first choice: the loop does not run and the box
    // stays empty, but its selection is still synchronised at the end.
    const auto* choice = node != nullptr && MdlIsChoiceType(MdlReadU16(node, MDL_NODE_TYPE))
                             ? reinterpret_cast<const ChoiceRecord*>(MdlReadRef(node, MDL_NODE_VALUES))
                             : nullptr;
    WCHAR label[kLabelCch];
    for (; choice != nullptr; choice = OptGetNextChoice(node, choice)) {
        const ChoiceRule* rules = nullptr;
        const uint16_t value = PrnResolveControlValueNode(node, choice, &rules);
        // A value of 0 ends the whole walk, whereas an excluded choice is merely skipped and the
        // walk goes on behind it.
        if (value == 0) break;
        if (MdlIsChoiceExcluded(node, value, ctx) != 0) continue;
        PgLoadChoiceLabel(ctx, value, label, static_cast<int32_t>(kLabelCch));
        // Default trays are held in stored form, so the choice is converted before markOf compares
        // it; markOf receives both forms because the tray group is found from the unconverted one.
        const int64_t stored = control->item != nullptr ? OptUiToStoredValue(ctx, control->item, value) : value;
        if (const uint16_t mark = markOf(value, static_cast<uint16_t>(stored))) append_mark(ctx, label, mark);
        // The index is taken from the answer and not counted, because skipped choices leave no row
        // and a sorted box may insert elsewhere. A negative answer is an error, and no data is set
        // then.
        const LRESULT index = SendMessageW(control->window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label));
        if (index >= 0) SendMessageW(control->window, CB_SETITEMDATA, static_cast<WPARAM>(index), value);
    }
    // Emptying the box also dropped its selection, so it has to be set again once the rows exist.
    PgSyncComboSelection(ctx, page, control);
}

// 2771: the chapter trays, the printer's chapter default trays marked.
void fill_chapter_tray_list(DriverContext* ctx, DialogRecord* page, ControlRecord* control) {
    const auto trayMax = static_cast<int32_t>(OptValueAsI32(OptGetItemUiValueById(ctx, ITEM_wdmChapterTrayMax, nullptr)));
    const auto bidi = static_cast<uint32_t>(value_of(ctx, ITEM_qdmBidiFunc));
    uint32_t masks[std::size(kSepItems)];
    uint16_t defTrays[std::size(kDefTrayItems)];
    for (size_t k = 0; k < std::size(kSepItems); ++k) {
        masks[k] = static_cast<uint32_t>(value_of(ctx, kSepItems[k]));
        // Default trays beyond the number the printer supports are read as 0: with a maximum of 2,
        // the third place stays 0 whatever its item holds.
        defTrays[k] = trayMax > static_cast<int32_t>(k) ? static_cast<uint16_t>(value_of(ctx, kDefTrayItems[k])) : 0;
    }
    fill_tray_list(ctx, page, control, [&](uint16_t value, uint16_t stored) -> uint16_t {
        // The group is used as a shift count on a 32-bit mask, and shifting by 32 or more is
        // undefined, hence the remainder.
        const uint32_t group = OptGetTrayGroup(value) % 32u;
        // The first position that fits wins, so a tray matching several gets the mark of the
        // lowest. It fits when it is the default tray reported by the printer, or when its group
        // bit is set: group 3 with mask 0x08 gives 0x08 >> 3 & 1 = 1.
        for (size_t k = 0; k < std::size(kDefTrayItems); ++k) {
            const bool reported = stored == defTrays[k] && (bidi & kBidiChapterTray[k]) != 0;
            if (reported || (masks[k] >> group & 1u) != 0) return kMarkChapterTray[k];
        }
        return 0;
    });
}

// The chapter list's placeholder entries (owner-drawn: their text is not
// shown), entry 0 selected.
void fill_chapter_list(DriverContext* ctx, ControlRecord* control) {
    HWND list = control->window;
    if (list == nullptr) return;
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    // Broadcast before the maximum is read and the rows are drawn, so that the list shows the
    // array as the modules left it.
    OptBroadcastModuleEvent(ctx, OPT_EVENT_REVALIDATE_CHAPTERS, nullptr);
    const uint32_t max = chapter_max(ctx);
    // One row is added per possible chapter and not per existing one. Row i then always stands for
    // entry i, and adding or deleting a chapter needs a repaint but no change to the rows.
    for (uint32_t i = 0; i < max; ++i) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kPlaceholder));
    SendMessageW(list, LB_SETCURSEL, 0, 0);
    InvalidateRect(list, nullptr, TRUE);
}

void draw_text_at(HDC dc, int x, const RECT& item, const WCHAR* text) {
    SIZE extent{};
    const int n = static_cast<int>(std::char_traits<WCHAR>::length(text));
    if (n == 0) return;  // the cell's background is painted already
    // The height of one digit centres the text vertically: in a row 20 units high with text 14
    // high it starts 3 below the top.
    GetTextExtentPoint32W(dc, TEXT("0"), 1, &extent);
    const int y = item.top + ((item.bottom - item.top) - extent.cy) / 2;
    RECT clip = item;
    clip.left = x;
    // The opaque rectangle starts at the text and ends at the cell's right edge, so a text that is
    // too long is cut there and does not run into the next column.
    ExtTextOutW(dc, x, y, ETO_CLIPPED | ETO_OPAQUE, &clip, text, static_cast<UINT>(n), nullptr);
}

// The 2771 control of the chapter dialog (the tray labels come through it).
const ControlRecord* chapter_tray_control(DriverContext* ctx) {
    return OptFindControl(ctx, OptFindDialog(ctx, kDialogChapter), kChapterTrayList);
}

// ---------------------------------------------------------------- messages

int paint_label(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message) {
    const uint16_t id = control->controlId;
    const bool media = in_list(kLabelsWithMedia, std::size(kLabelsWithMedia), id);
    const bool noMedia = in_list(kLabelsNoMedia, std::size(kLabelsNoMedia), id);
    // -1 says that the control is not a tray label, which is different from a label without an
    // item, answered with 0. Both callers turn the -1 into 0.
    if (!media && !noMedia && id != kLabelValueOnly) return -1;
    if (control->item == nullptr) return 0;
    // The painters receive the tray group that belongs to the item's current value, so it is
    // worked out afresh on every paint.
    const auto group = static_cast<int32_t>(OptGetTrayGroup(static_cast<uint16_t>(OptGetItemUiValue(ctx, control->item))));
    if (media) return PgPaintTrayLabelWithMedia(ctx, page, control, message, group);
    if (noMedia) return PgPaintTrayLabelNoMedia(ctx, page, control, message, group);
    return PgPaintValueLabel(ctx, page, control, message, group);
}

// 2726 just ticked: a chapter on the current paper source is worth a word.
void warn_chapter_on_source(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint64_t wParam) {
    if (HIWORD(wParam) != BN_CLICKED || control->window == nullptr) return;
    // BN_CLICKED comes when the box is cleared as well as when it is ticked, so the state of the
    // window decides.
    if (SendMessageW(control->window, BM_GETCHECK, 0, 0) != BST_CHECKED) return;
    if (value_of(ctx, ITEM_qdmFuncSelectChapter) != 0) return;
    const int64_t source = value_of(ctx, ITEM_dmDefaultSource);
    if (source == kSourceAuto) return;
    const auto count = static_cast<int32_t>(value_of(ctx, ITEM_wdmChapterNum));
    for (int32_t i = 0; i < count; ++i) {
        const ChapterEntry* e = OptGetChapterEntry(ctx, i);
        if (e == nullptr) break;
        // Both sides are cut to 16 signed bits, so a tray stored unsigned in the entry still
        // equals a source that was read as a negative number.
        if (static_cast<int16_t>(e->tray) == static_cast<int16_t>(source)) {
            show_message(ctx, page->window, kMsgTrayIsSource, MB_ICONWARNING);
            return;
        }
    }
}

int chapter_list_message(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                         uint64_t wParam, uint64_t lParam) {
    // An answer of 1 means the message is dealt with and the engine's own handling is left out; 0
    // lets it continue. The two chapter lists are served on both dialogs, while the page text and
    // tray list branches are limited to 1044.
    const uint16_t id = control->controlId;
    const bool chapterDialog = page->templateId == kDialogChapter;
    if (id == kChapterList || id == kCoverMarkChapterList) {
        if (message == WM_INITDIALOG) {
            fill_chapter_list(ctx, control);
            return 1;
        }
        if (message == WM_DRAWITEM) {
            FmDrawChapterEntry(ctx, page, control,
                               reinterpret_cast<const DRAWITEMSTRUCT*>(static_cast<uintptr_t>(lParam)));
            return 1;
        }
        // The selection is the list's own: the list's item (wdmChapterNum)
        // must never take a placeholder's data, so the engine's list
        // handling sees neither the pick nor the update.
        if (message == WM_COMMAND && LOWORD(wParam) == id && HIWORD(wParam) == LBN_SELCHANGE) {
            // The delete button's state depends on the selected row, see OPT_EVENT_CONTROL_STATE
            // in FmChapterNotify, so the page is refreshed after a new pick.
            PgRefreshPage(ctx, page, 1);
            return 1;
        }
        if (message == WM_PAINT) {
            if (control->window != nullptr) InvalidateRect(control->window, nullptr, FALSE);
            return 1;
        }
        return 0;
    }
    if (chapterDialog && id == kPageEdit && message == WM_INITDIALOG) {
        // Item and window are both emptied: add_chapters reads the item, the user sees the window,
        // and old text in either would outlive the last use of the dialog.
        if (control->item != nullptr) OptSetItemText(ctx, control->item, TEXT(""));
        if (control->window != nullptr) SetWindowTextW(control->window, TEXT(""));
        return 0;
    }
    if (chapterDialog && id == kChapterTrayList && message == WM_INITDIALOG) {
        fill_chapter_tray_list(ctx, page, control);
        return 1;
    }
    if (id == kChaptersOnBox && message == WM_COMMAND && LOWORD(wParam) == id) {
        warn_chapter_on_source(ctx, page, control, wParam);
        // The warning is advice and does not undo the tick; answering 0 lets the click be
        // processed as usual.
        return 0;
    }
    if (message == WM_PAINT || message == WM_ERASEBKGND) {
        const int painted = paint_label(ctx, page, control, message);
        return painted < 0 ? 0 : painted;
    }
    return 0;
}

// The default-tray item, the qdmBidiFunc bit and the mark of a cover tray list.
struct CoverTrayList {
    uint16_t controlId;
    uint16_t defaultItem;
    uint32_t bidiBit;
    uint16_t mark;
};
// Cover and back cover share the default tray, the bit and the mark. A control that is not in this
// table gets no special filling.
constexpr CoverTrayList kCoverTrayLists[] = {
    {kCoverTrayList, ITEM_qdmCoverDefTray, kBidiCover, kMarkCover},
    {kBackCoverTrayList, ITEM_qdmCoverDefTray, kBidiCover, kMarkCover},
    {kMarkTrayList, ITEM_qdmMPDefTray, kBidiMark, kMarkSheet},
    {kReverseCoverTrayList, ITEM_qdmReverseCoverDefTray, kBidiReverseCover, kMarkReverseCover},
};

int cover_tray_message(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message) {
    if (message == WM_INITDIALOG) {
        for (const CoverTrayList& row : kCoverTrayLists) {
            if (row.controlId != control->controlId) continue;
            return FmFillCoverTrayList(ctx, page, control, row.defaultItem,
                                       (static_cast<uint32_t>(value_of(ctx, ITEM_qdmBidiFunc)) & row.bidiBit) != 0,
                                       row.mark);
        }
        // Not one of the tray lists, so its initialisation is left to the engine.
        return 0;
    }
    if (message == WM_PAINT || message == WM_ERASEBKGND) {
        const int painted = paint_label(ctx, page, control, message);
        return painted < 0 ? 0 : painted;
    }
    return 0;
}

}  // namespace

// ---------------------------------------------------------------- module entry points

int FmChapterAction(DriverContext* ctx, uint16_t action, void* state) {
    if (ctx == nullptr) return 0;
    switch (action) {
    case FM_ACTION_CHAPTER_ADD: add_chapters(ctx); return 1;
    case FM_ACTION_CHAPTER_DELETE: delete_chapters(ctx, false); return 1;
    case FM_ACTION_CHAPTER_DELETE_ALL: delete_chapters(ctx, true); return 1;
    // Actions other than the three chapter ones go on to the shared media module with the same
    // state.
    default: return OptMediaModuleOnAction(ctx, action, state);
    }
}

int FmChapterUiHandler(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                       uint64_t wParam, uint64_t lParam, void*) {
    // The functions below use these pointers without testing them again; show_message in
    // particular writes through ctx->work.
    if (ctx == nullptr || page == nullptr || control == nullptr || ctx->work == nullptr) return 0;
    switch (page->templateId) {
    case kDialogCover:
    case kDialogMark:
    case kDialogBackCover:
    case kDialogReverseCover:
        // Nothing on these four dialogs needs a command of its own here, so the tray lists' picks
        // go on to the engine.
        if (message == WM_COMMAND) return 0;
        return cover_tray_message(ctx, page, control, message);
    case kDialogCoverMark:
    case kDialogChapter:
        return chapter_list_message(ctx, page, control, message, wParam, lParam);
    default:
        return 0;
    }
}

int FmChapterNotify(DriverContext* ctx, uint32_t event, void* argument, void* state) {
    switch (event) {
    case OPT_EVENT_MODULES_LOADED:
        // The slot is cleared and not freed, since nothing has been stored in it yet when the
        // modules have just been loaded.
        if (state != nullptr) stack_ref(state) = nullptr;
        return 0;
    case OPT_EVENT_MODULES_UNLOADING:
        free_snapshots(state);
        return 0;
    case OPT_EVENT_CONTROL_STATE: {
        auto* arg = static_cast<ModuleEventControlState*>(argument);
        if (arg == nullptr || arg->control == nullptr || arg->control->controlId != kDeleteButton) return 0;
        HWND list = window_of(OptFindControl(ctx, arg->page, kChapterList));
        const LRESULT selected = list != nullptr ? SendMessageW(list, LB_GETCURSEL, 0, 0) : LB_ERR;
        // LB_ERR is negative, so a missing list and a missing selection both lead to no entry, and
        // the button is greyed.
        const ChapterEntry* e = selected >= 0 ? OptGetChapterEntry(ctx, static_cast<int32_t>(selected)) : nullptr;
        if (e == nullptr || e->page == 0) {
            // Both grey bits are cleared before the one is set, and the others are kept: state 0x9
            // becomes 0x1 and then 0x5. When a used chapter is selected, the state is left as it
            // came.
            arg->control->state = static_cast<uint16_t>((arg->control->state & ~kStateGreyMask) | kStateGrey);
            arg->changed = 1;
        }
        return 1;
    }
    case OPT_EVENT_SUBDIALOG_COMMAND: {
        const auto* arg = static_cast<const ModuleEventSubDialogCommand*>(argument);
        if (arg == nullptr || arg->dialog == nullptr || arg->dialog->templateId != kDialogChapter) return 0;
        // The trays in use are counted when the dialog is accepted, once its chapters are final.
        if (arg->commandId == IDOK) FmCountChapterTrays(ctx);
        // Cancelling sets the count back to the remembered one here; the entries themselves come
        // back through restore_snapshot when the undo level is restored.
        if (arg->commandId == IDCANCEL && ctx->work != nullptr)
            OptSetItemValue(ctx, ITEM_wdmChapterNum, static_cast<int32_t>(ctx->work->previousChapterCount));
        return 0;
    }
    case OPT_EVENT_UNDO_PUSHED:
        if (ctx != nullptr) push_snapshot(ctx, state);
        return 0;
    case OPT_EVENT_UNDO_RESTORED:
        // Broadcast before the levels shift: the newest is given back, then dropped.
        if (ctx != nullptr) restore_snapshot(ctx, state);
        // The drop must follow the restore, because it frees the very block the restore copies
        // from.
        drop_snapshot(state);
        return 0;
    case OPT_EVENT_UNDO_DROPPED:
        drop_snapshot(state);
        return 0;
    default:
        return OptChapterModuleOnEvent(ctx, event, argument, state);
    }
}

int32_t FmGetChapterCount(DriverContext* ctx) { return static_cast<int32_t>(value_of(ctx, ITEM_wdmChapterNum)); }

void FmCountChapterTrays(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return;
    // One bit per tray group already met. Chapters in groups 1, 2, 1 set two bits and give a count
    // of 2, with the first tray of each group recorded.
    uint32_t groups = 0;
    int32_t found = 0;
    const auto count = static_cast<int32_t>(value_of(ctx, ITEM_wdmChapterNum));
    for (int32_t i = 0; i < count; ++i) {
        const ChapterEntry* e = OptGetChapterEntry(ctx, i);
        // An entry with page 0 is unused, and the walk ends there even if the count claims more.
        if (e == nullptr || e->page == 0) break;
        // Chapters of other kinds, ranges included, do not enter this count.
        if (e->kind != CHAPTER_KIND_TRAY) continue;
        const uint32_t bit = 1u << (OptGetChapterTrayGroup(ctx, static_cast<int16_t>(e->tray)) % 32u);
        if ((groups & bit) != 0) continue;
        groups |= bit;
        // The tray items have a fixed number of places, so later trays are counted but not stored.
        // Places past the last tray found are not cleared and keep their old values.
        if (found < static_cast<int32_t>(std::size(kUseTrayItems)))
            OptSetItemValue(ctx, kUseTrayItems[found], static_cast<int16_t>(e->tray));
        ++found;
    }
    OptSetItemValue(ctx, ITEM_wdmChapterTrayNum, found);
}

int FmFillCoverTrayList(DriverContext* ctx, DialogRecord* dialog, ControlRecord* control, uint16_t defaultItem,
                        BOOL reported, uint16_t markId) {
    if (ctx == nullptr || control == nullptr) return 1;
    const auto defTray = static_cast<uint16_t>(value_of(ctx, defaultItem));
    fill_tray_list(ctx, dialog, control, [&](uint16_t, uint16_t stored) -> uint16_t {
        // Equality alone is not enough: without the printer's report the default tray value means
        // nothing, and no mark is added.
        return reported && stored == defTray ? markId : 0;
    });
    return 1;
}

int FmCheckChapterChars(DriverContext* ctx, DialogRecord* dialog, const WCHAR* text) {
    // A null text passes like an empty one. The check stops at the first bad character, so there
    // is one message however many there are.
    for (const WCHAR* c = text; c != nullptr && *c != 0; ++c) {
        if (is_page_char(*c)) continue;
        refuse(ctx, dialog, kMsgBadCharacter);
        return 1;
    }
    return 0;
}

void FmDrawChapterEntry(DriverContext* ctx, DialogRecord* dialog, ControlRecord*, const DRAWITEMSTRUCT* dis) {
    if (ctx == nullptr || dialog == nullptr || dis == nullptr || dis->hDC == nullptr) return;
    // On dialog 1042 the chapters are shown for information: rows are drawn grey and a selected
    // row looks like any other.
    const bool greyed = dialog->templateId == kDialogCoverMark;
    const bool selected = (dis->itemState & ODS_SELECTED) != 0;
    HDC dc = dis->hDC;
    const RECT& item = dis->rcItem;
    // A mere change of focus skips the whole drawing and goes straight to the focus rectangle
    // below.
    if ((dis->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) != 0) {
        const int background = greyed ? COLOR_BTNFACE : selected ? COLOR_HIGHLIGHT : COLOR_WINDOW;
        const int foreground = greyed ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT;
        // The device context belongs to the caller, so the previous colours are kept and put back
        // at the end.
        const COLORREF oldBack = SetBkColor(dc, GetSysColor(background));
        const COLORREF oldText = SetTextColor(dc, GetSysColor(foreground));
        RECT area = item;
        PgFillSolidRect(dc, &area, GetSysColor(background));
        const int w = item.left + item.right;
        // Column starts are proportions of a row 320 wide, multiplied before dividing so that
        // rounding costs less than a unit. A row from 0 to 640 gets columns at 0, 48, 100, 284 and
        // 492.
        const int columns[] = {item.left, w * 24 / 320, w * 50 / 320, w * 142 / 320, w * 246 / 320};
        const auto index = static_cast<int32_t>(dis->itemID);
        const ChapterEntry* e = OptGetChapterEntry(ctx, index);
        // An index without an entry is drawn from a zeroed one: the row then shows its number and
        // empty cells, like an unused chapter.
        const ChapterEntry empty{};
        if (e == nullptr) e = &empty;
        const bool used = e->page != 0;
        // Tray and print setting are shown just for the kinds that carry them; the last two
        // columns stay empty for the others.
        const bool ownTray = used && (e->kind == CHAPTER_KIND_TRAY || e->kind == CHAPTER_KIND_RANGE);
        WCHAR texts[5][kLabelCch] = {};
        swprintf_s(texts[0], kLabelCch, TEXT("%d"), index + 1);
        if (e->kind == CHAPTER_KIND_RANGE) {
            // Copied by hand with a limit, so that a range text without a terminator cannot be
            // read past its end. The target array is zeroed, which supplies the terminator.
            for (size_t i = 0; i + 1 < CHAPTER_RANGE_CCH && e->range[i] != 0; ++i) texts[1][i] = e->range[i];
        } else if (used) {
            swprintf_s(texts[1], kLabelCch, TEXT("%u"), static_cast<unsigned>(e->page));
        }
        if (used && e->kind < std::size(kKindStrings))
            StgLoadUiString(ctx, kKindStrings[e->kind], texts[2], static_cast<int32_t>(kLabelCch), TRUE);
        if (ownTray) {
            tray_label(ctx, chapter_tray_control(ctx), e->tray, texts[3]);
            if (e->print < std::size(kPrintStrings))
                StgLoadUiString(ctx, kPrintStrings[e->print], texts[4], static_cast<int32_t>(kLabelCch), TRUE);
        }
        for (size_t c = 0; c < std::size(columns); ++c) {
            if (c > 0) {
                MoveToEx(dc, columns[c] - 1, item.top, nullptr);
                LineTo(dc, columns[c] - 1, item.bottom);
            }
            RECT cell = item;
            // The cell ends one unit before the next column, where the separator line stands, so
            // the text's opaque background does not paint over it.
            cell.right = c + 1 < std::size(columns) ? columns[c + 1] - 1 : item.right;
            cell.left = columns[c];
            draw_text_at(dc, columns[c], cell, texts[c]);
        }
        // The bottom edge of a rectangle is not part of it, so the last line inside the row is at
        // bottom - 1.
        MoveToEx(dc, item.left, item.bottom - 1, nullptr);
        LineTo(dc, item.right, item.bottom - 1);
        SetTextColor(dc, oldText);
        SetBkColor(dc, oldBack);
    }
    // DrawFocusRect works by exclusive-or, so calling it again on a focus change removes the
    // rectangle. A focused row that was just repainted has lost it and needs it drawn anew, hence
    // the second condition.
    if ((dis->itemAction & ODA_FOCUS) != 0 || (dis->itemState & ODS_FOCUS) != 0) {
        RECT focus = item;
        DrawFocusRect(dc, &focus);
    }
}
