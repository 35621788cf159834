// The chapter list of extension module 4: the work area's chapter array, its
// keys in the settings INI (or a restore file), the merge of new chapter
// pages with its refusal rules, deletion, clearing and comparison.
//
// The array (work->chapters) is a GlobalAlloc (GPTR) block freed with the
// extension modules; its capacity is read back with GlobalSize, so a
// wdmChapterMax that grew after the allocation grows the block instead of
// letting a walk run past it. Reads and writes go through the INI wrappers
// of the settings subsystem; nothing here takes the settings mutex (the
// store's section load and save, which raise the events that call in here,
// hold it).
#include <cstring>
#include <iterator>

#include "option/opt_mod_handlers.h"
#include "option/option.h"
#include "settings/settings.h"
#include "wcrt.h"
#include "winbase_mem.h"

namespace {

constexpr size_t kEntryBytes = sizeof(ChapterEntry);
// Characters of a formatted chapter key ("wdmChapterPageRange65536" and NUL).
constexpr DWORD kKeyCch = 32;

// The use-tray items in order of first use (the k-th distinct tray of the
// kind-0 chapters goes to row k - 1).
constexpr uint16_t kUseTrayItems[] = {
    ITEM_wdmChapterUseTray1, ITEM_wdmChapterUseTray2, ITEM_wdmChapterUseTray3, ITEM_wdmChapterUseTray4,
    ITEM_wdmChapterUseTray5, ITEM_wdmChapterUseTray6, ITEM_wdmChapterUseTray7, ITEM_wdmChapterUseTray8,
};

int32_t item_i32(const DriverContext* ctx, uint16_t id) { return OptValueAsI32(OptGetItemValue(ctx, id, nullptr)); }

// wdmChapterMax as the count of usable entries (the array holds one more).
uint32_t chapter_max(const DriverContext* ctx) { return static_cast<uint16_t>(item_i32(ctx, ITEM_wdmChapterMax)); }

uint32_t chapter_count(const DriverContext* ctx) {
    return static_cast<uint32_t>(OptValueAsI32(OptGetItemUiValueById(ctx, ITEM_wdmChapterNum, nullptr)));
}

// wdmChapterNum clamped to the array (wdmChapterMax + 1 entries): a count
// from a damaged settings file never walks past it.
uint32_t array_count(const DriverContext* ctx) {
    const uint32_t n = chapter_count(ctx);
    const uint32_t entries = chapter_max(ctx) + 1;
    return n < entries ? n : entries;
}

// Entries the array block holds (0 without one).
uint32_t capacity_of(const ContextWorkArea* work) {
    if (work->chapters == nullptr) return 0;
    return static_cast<uint32_t>(GlobalSize(work->chapters) / kEntryBytes);
}

// The array with room for at least wdmChapterMax + 1 entries, allocated or
// grown (zero-filled, old entries kept); null without memory.
ChapterEntry* ensure_array(DriverContext* ctx) {
    ContextWorkArea* work = ctx->work;
    const uint32_t needed = chapter_max(ctx) + 1;
    const uint32_t have = capacity_of(work);
    if (work->chapters != nullptr && have >= needed) return work->chapters;
    auto* block = static_cast<ChapterEntry*>(GlobalAlloc(GPTR, kEntryBytes * needed));
    if (block == nullptr) return nullptr;
    if (work->chapters != nullptr) {
        std::memcpy(block, work->chapters, kEntryBytes * have);
        GlobalFree(work->chapters);
    }
    work->chapters = block;
    return block;
}

const WCHAR* file_or_settings(DriverContext* ctx, const WCHAR* file) {
    return file != nullptr ? file : OptGetSettingsIniPath(ctx);
}

// A decimal number at text (at most cch characters, stopping at NUL); 0
// when there are no digits.
int32_t parse_number(const WCHAR* text, size_t cch) {
    WCHAR copy[CHAPTER_RANGE_CCH + 1] = {};
    size_t n = 0;
    while (n < cch && n < CHAPTER_RANGE_CCH && text[n] != 0) {
        copy[n] = text[n];
        ++n;
    }
    return _wtoi(copy);
}

// The last page of a range text: the number after the first "-", or the
// whole text without "-"; an empty text gives `first`.
int32_t range_end(const WCHAR* text, int32_t first) {
    size_t len = 0;
    while (len < CHAPTER_RANGE_CCH && text[len] != 0) ++len;
    if (len == 0) return first;
    for (size_t i = 0; i < len; ++i)
        if (text[i] == TEXT('-')) return parse_number(text + i + 1, len - i - 1);
    return parse_number(text, len);
}

void copy_range(WCHAR* dst, const WCHAR* src) {
    size_t i = 0;
    for (; src != nullptr && i + 1 < CHAPTER_RANGE_CCH && src[i] != 0; ++i) dst[i] = src[i];
    for (; i < CHAPTER_RANGE_CCH; ++i) dst[i] = 0;
}

bool inside(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

// The new chapter (page, kind, range text or null) against the entry that
// held output position j before the merge: false when they collide.
bool fits_beside(const ChapterEntry& old, uint32_t page, uint8_t kind, const WCHAR* range) {
    const int32_t start = static_cast<int32_t>(page);
    const int32_t end = kind == CHAPTER_KIND_RANGE ? range_end(range, start) : start;
    if (old.kind == CHAPTER_KIND_RANGE) {
        const int32_t s2 = old.page;
        const int32_t e2 = range_end(old.range, s2);
        if (inside(start, s2, e2) || inside(end, s2, e2) || (start < s2 && e2 < end)) return false;
        return true;
    }
    return !(kind == CHAPTER_KIND_RANGE && inside(old.page, start, end));
}

// The tray items that the tray check fills: wdmChapterTrayNum and the first
// `trayNum` use-tray items. They are written only when the whole list fits,
// so a refused merge leaves every tray item as it was.
struct TrayUse {
    int32_t trayNum = 0;
    int16_t useTray[std::size(kUseTrayItems)] = {};
};

// The tray and print checks over the rebuilt list (entries before the first
// page 0, at most `limit`); collects the trays of the kind-0 chapters, one
// per tray group in order of first use, into `use`. false refuses the merge:
// more tray groups than wdmChapterTrayMax or than there are use-tray items
// (8) (CHAPTER_REFUSAL_TRAYS), or a print-2 chapter on the tray of a
// print-1 chapter (CHAPTER_REFUSAL_PRINT), the reason in *why.
bool trays_fit(DriverContext* ctx, const ChapterEntry* list, uint32_t limit, TrayUse* use, ChapterRefusal* why) {
    const int32_t trayMax = OptValueAsI32(OptGetItemUiValueById(ctx, ITEM_wdmChapterTrayMax, nullptr));
    constexpr auto kUseTrayCount = static_cast<int32_t>(std::size(kUseTrayItems));
    uint32_t groups = 0;
    uint32_t n = 0;
    while (n < limit && list[n].page != 0) ++n;
    for (uint32_t i = 0; i < n; ++i) {
        const ChapterEntry& e = list[i];
        if (e.kind == CHAPTER_KIND_TRAY) {
            const uint32_t bit = 1u << (OptGetChapterTrayGroup(ctx, static_cast<int16_t>(e.tray)) % 32u);
            if ((groups & bit) == 0) {
                groups |= bit;
                if (use->trayNum >= trayMax || use->trayNum >= kUseTrayCount) {
                    *why = CHAPTER_REFUSAL_TRAYS;
                    return false;
                }
                use->useTray[use->trayNum++] = static_cast<int16_t>(e.tray);
            }
        }
        if (e.print == CHAPTER_PRINT_2) {
            for (uint32_t m = 0; m < n; ++m)
                if (list[m].print == CHAPTER_PRINT_1 && list[m].tray == e.tray) {
                    *why = CHAPTER_REFUSAL_PRINT;
                    return false;
                }
        }
    }
    return true;
}

// Writes what trays_fit collected: the count (when any tray was found) and
// the use-tray items up to it; later use-tray items keep their values.
void write_tray_use(DriverContext* ctx, const TrayUse& use) {
    if (use.trayNum == 0) return;
    OptSetItemValue(ctx, ITEM_wdmChapterTrayNum, use.trayNum);
    for (int32_t k = 0; k < use.trayNum; ++k) OptSetItemValue(ctx, kUseTrayItems[k], use.useTray[k]);
}

}  // namespace

// ---------------------------------------------------------------- entries and keys

ChapterEntry* OptGetChapterEntry(DriverContext* ctx, int32_t index) {
    if (ctx == nullptr || ctx->work == nullptr || index < 0) return nullptr;
    if (static_cast<uint32_t>(index) >= array_count(ctx)) return nullptr;
    ChapterEntry* array = ensure_array(ctx);
    if (array == nullptr || static_cast<uint32_t>(index) >= capacity_of(ctx->work)) return nullptr;
    return &array[index];
}

WCHAR* OptFormatChapterKey(WCHAR* dst, DWORD size, int32_t index, int field) {
    if (dst == nullptr || size == 0) return dst;
    const WCHAR* format = TEXT("wdmChapterPrint%d");
    switch (field) {
        case CHAPTER_FIELD_PAGE: format = TEXT("wdmChapterPage%d"); break;
        case CHAPTER_FIELD_TRAY: format = TEXT("wdmChapterTray%d"); break;
        case CHAPTER_FIELD_KIND: format = TEXT("wdmChapterKind%d"); break;
        case CHAPTER_FIELD_RANGE: format = TEXT("wdmChapterPageRange%d"); break;
        default: break;
    }
    if (swprintf_s(dst, size, format, static_cast<int>(static_cast<int64_t>(index) + 1)) < 0) dst[0] = 0;
    return dst;
}

static const WCHAR* read_section(DriverContext* ctx, DWORD flags) {
    return (flags & CHAPTER_READ_RSD_SECTION) != 0 ? StgGetRsdSectionName(ctx) : StgGetPrinterSectionName(ctx);
}

int32_t OptReadChapterInt(DriverContext* ctx, int32_t index, int field, const WCHAR* file, DWORD flags) {
    if (ctx == nullptr) return 0;
    WCHAR key[kKeyCch];
    OptFormatChapterKey(key, kKeyCch, index, field);
    return static_cast<int32_t>(StgIniReadInt(read_section(ctx, flags), key, 0, file_or_settings(ctx, file)));
}

DWORD OptReadChapterRange(DriverContext* ctx, int32_t index, const WCHAR* file, WCHAR* dst, DWORD flags) {
    if (dst == nullptr) return 0;
    dst[0] = 0;
    if (ctx == nullptr) return 0;
    WCHAR key[kKeyCch];
    OptFormatChapterKey(key, kKeyCch, index, CHAPTER_FIELD_RANGE);
    return StgIniReadString(read_section(ctx, flags), key, TEXT(""), dst, CHAPTER_RANGE_CCH, file_or_settings(ctx, file));
}

BOOL OptWriteChapterInt(DriverContext* ctx, int32_t index, int field, int32_t value, const WCHAR* file) {
    WCHAR text[16];
    swprintf_s(text, std::size(text), TEXT("%d"), value);
    return OptWriteChapterText(ctx, index, field, text, file);
}

BOOL OptWriteChapterText(DriverContext* ctx, int32_t index, int field, const WCHAR* text, const WCHAR* file) {
    if (ctx == nullptr) return FALSE;
    WCHAR key[kKeyCch];
    OptFormatChapterKey(key, kKeyCch, index, field);
    return StgIniWriteString(StgGetPrinterSectionName(ctx), key, text != nullptr ? text : TEXT(""),
                             file_or_settings(ctx, file));
}

// ---------------------------------------------------------------- load and save

int32_t OptLoadChapters(DriverContext* ctx, const WCHAR* file, DWORD flags) {
    if (ctx == nullptr || ctx->work == nullptr) return 0;
    const uint32_t max = chapter_max(ctx);
    const uint32_t n = chapter_count(ctx);
    ChapterEntry* first = OptGetChapterEntry(ctx, 0);
    if (first == nullptr) return static_cast<int32_t>(n);
    for (uint32_t i = 0; i < max; ++i) {
        ChapterEntry& e = first[i];
        const auto index = static_cast<int32_t>(i);
        if (i < n) {
            e.page = static_cast<uint16_t>(OptReadChapterInt(ctx, index, CHAPTER_FIELD_PAGE, file, flags));
            e.kind = static_cast<uint8_t>(OptReadChapterInt(ctx, index, CHAPTER_FIELD_KIND, file, flags));
            e.tray = static_cast<uint16_t>(OptReadChapterInt(ctx, index, CHAPTER_FIELD_TRAY, file, flags));
            e.print = static_cast<uint8_t>(OptReadChapterInt(ctx, index, CHAPTER_FIELD_PRINT, file, flags));
            OptReadChapterRange(ctx, index, file, e.range, flags);
        } else {
            e = ChapterEntry{};
        }
    }
    return static_cast<int32_t>(n);
}

int32_t OptSaveChapters(DriverContext* ctx, const WCHAR* file) {
    if (ctx == nullptr) return CHAPTER_DONE;
    const uint32_t max = chapter_max(ctx);
    for (uint32_t i = 0; i < max; ++i) {
        const auto index = static_cast<int32_t>(i);
        const ChapterEntry* e = OptGetChapterEntry(ctx, index);
        if (e == nullptr) break;
        OptWriteChapterInt(ctx, index, CHAPTER_FIELD_PAGE, e->page, file);
        OptWriteChapterInt(ctx, index, CHAPTER_FIELD_KIND, e->kind, file);
        OptWriteChapterInt(ctx, index, CHAPTER_FIELD_TRAY, e->tray, file);
        OptWriteChapterInt(ctx, index, CHAPTER_FIELD_PRINT, e->print, file);
        WCHAR range[CHAPTER_RANGE_CCH];
        copy_range(range, e->range);
        OptWriteChapterText(ctx, index, CHAPTER_FIELD_RANGE, range, file);
        if (e->page == 0) {
            OptSetItemValue(ctx, ITEM_wdmChapterNum, index);
            break;
        }
    }
    return CHAPTER_DONE;
}

// ---------------------------------------------------------------- merge, delete, clear

int32_t OptMergeChapterPages(DriverContext* ctx, const uint32_t* pages, const WCHAR (*ranges)[CHAPTER_RANGE_CCH],
                             ChapterRefusal* reason) {
    ChapterRefusal ignored = CHAPTER_REFUSAL_NONE;
    ChapterRefusal& why = reason != nullptr ? *reason : ignored;
    why = CHAPTER_REFUSAL_MEMORY;
    if (ctx == nullptr || ctx->work == nullptr || pages == nullptr) return CHAPTER_REFUSED;
    const uint32_t max = chapter_max(ctx);
    const auto kind = static_cast<uint8_t>(item_i32(ctx, ITEM_wdmChapterKind));
    const auto tray = static_cast<uint16_t>(item_i32(ctx, ITEM_wdmChapterTray));
    const auto print = static_cast<uint8_t>(item_i32(ctx, ITEM_wdmChapterPrint));
    const bool coverBlocksPageOne =
        item_i32(ctx, ITEM_qdmFuncSelectCover) != 0 && item_i32(ctx, ITEM_qdmCoverType) != 1;
    const bool ownTray = kind == CHAPTER_KIND_TRAY || kind == CHAPTER_KIND_RANGE;

    ChapterEntry* array = ensure_array(ctx);
    if (array == nullptr) return CHAPTER_REFUSED;
    const size_t bytes = kEntryBytes * (max + 1);
    auto* copy = static_cast<ChapterEntry*>(GlobalAlloc(GPTR, bytes));
    if (copy == nullptr) return CHAPTER_REFUSED;
    std::memcpy(copy, array, bytes);
    // The last entry always ends the old list, whatever a former, larger
    // limit left there.
    copy[max].page = 0;

    bool refused = false;
    uint32_t i = 0, p = 0, j = 0;
    for (;;) {
        const uint32_t page = pages[i];
        if (copy[p].page == 0 && page == 0) break;
        if (j == max) {
            why = CHAPTER_REFUSAL_FULL;
            refused = true;
            break;
        }
        if (page != 0 && ranges != nullptr) {
            const WCHAR* range = kind == CHAPTER_KIND_RANGE ? ranges[i] : nullptr;
            if (!fits_beside(copy[j], page, kind, range != nullptr ? range : TEXT(""))) {
                why = CHAPTER_REFUSAL_OVERLAP;
                refused = true;
                break;
            }
            if (kind == CHAPTER_KIND_RANGE && coverBlocksPageOne && page == 1) {
                why = CHAPTER_REFUSAL_COVER_PAGE;
                refused = true;
                break;
            }
        }
        if (j > 0 && array[j - 1].page == page) {
            ++i;
            continue;
        }
        const uint32_t c = copy[p].page;
        if (c == 0 || (page != 0 && c >= page)) {
            ChapterEntry& e = array[j];
            e = ChapterEntry{};
            e.page = static_cast<uint16_t>(page);
            e.kind = kind;
            e.tray = ownTray ? tray : 0;
            e.print = ownTray ? print : 0;
            if (kind == CHAPTER_KIND_RANGE && ranges != nullptr) copy_range(e.range, ranges[i]);
            if (c == page) ++p;
            ++i;
        } else {
            array[j] = copy[p];
            ++p;
        }
        ++j;
    }
    if (!refused) {
        if (j <= max) array[j] = ChapterEntry{};
        TrayUse use;
        refused = !trays_fit(ctx, array, max, &use, &why);
        if (!refused) write_tray_use(ctx, use);
    }
    if (refused) {
        std::memcpy(array, copy, bytes);
        GlobalFree(copy);
        return CHAPTER_REFUSED;
    }
    GlobalFree(copy);
    OptSetItemValue(ctx, ITEM_wdmChapterNum, static_cast<int32_t>(j));
    why = CHAPTER_REFUSAL_NONE;
    return CHAPTER_DONE;
}

int32_t OptDeleteChapter(DriverContext* ctx, int32_t index) {
    if (ctx == nullptr || ctx->work == nullptr) return CHAPTER_REFUSED;
    const DialogRecord* dialog = OptFindDialog(ctx, 1044);  // QPD_IDD_DIALOG_CHAPTER
    if (dialog == nullptr || OptFindControl(ctx, dialog, 2800) == nullptr) return CHAPTER_REFUSED;
    const uint32_t max = chapter_max(ctx);
    const uint32_t count = chapter_count(ctx);
    // Only a chapter of the list can be deleted: a walk without a chosen
    // entry would drop the last chapter of a full list.
    if (index < 0 || static_cast<uint32_t>(index) >= count || static_cast<uint32_t>(index) >= max)
        return CHAPTER_REFUSED;
    ChapterEntry* array = ensure_array(ctx);
    if (array == nullptr) return CHAPTER_REFUSED;
    const size_t bytes = kEntryBytes * max;
    auto* copy = static_cast<ChapterEntry*>(GlobalAlloc(GPTR, bytes));
    if (copy == nullptr) return CHAPTER_REFUSED;
    std::memcpy(copy, array, bytes);

    uint32_t j = 0;
    for (uint32_t p = 0; p < max; ++p) {
        if (p == static_cast<uint32_t>(index)) continue;
        array[j++] = copy[p];
    }
    array[max - 1] = ChapterEntry{};
    GlobalFree(copy);
    for (uint32_t k = 0; k < max; ++k) {
        if (array[k].page == 0) {
            ctx->work->previousChapterCount = count;
            OptSetItemValue(ctx, ITEM_wdmChapterNum, static_cast<int32_t>(k));
            break;
        }
    }
    return CHAPTER_DONE;
}

int32_t OptClearChapters(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return CHAPTER_DONE;
    ContextWorkArea* work = ctx->work;
    if (work->chapters != nullptr) {
        uint32_t n = chapter_max(ctx);
        const uint32_t have = capacity_of(work);
        if (n > have) n = have;
        std::memset(work->chapters, 0, kEntryBytes * n);
    }
    work->previousChapterCount = chapter_count(ctx);
    OptSetItemValue(ctx, ITEM_wdmChapterNum, 0);
    return CHAPTER_DONE;
}

BOOL OptChaptersDiffer(DriverContext* ctx, const ChapterEntry* a, const ChapterEntry* b) {
    if (a == nullptr || b == nullptr) return TRUE;
    if (ctx == nullptr) return FALSE;
    const uint32_t n = array_count(ctx);
    for (uint32_t i = 0; i < n; ++i) {
        if (a[i].page != b[i].page || a[i].kind != b[i].kind || a[i].tray != b[i].tray || a[i].print != b[i].print)
            return TRUE;
    }
    return FALSE;
}

uint32_t OptGetChapterTrayGroup(DriverContext* ctx, int32_t trayValue) {
    const ItemRecord* item = OptFindItem(ctx, ITEM_wdmChapterTray);
    const int64_t code = item != nullptr ? OptStoredToUiValue(ctx, item, trayValue) : trayValue;
    return OptGetTrayGroup(static_cast<uint16_t>(code));
}
