// The option model's small fixed tables and the accessors of every table of opt_const_tables.h; the larger
// tables come from the generated opt_const_tables_gen.cpp. Reads only constant data; no state, no locks.

#include "option/opt_const_tables.h"

#include <algorithm>
#include <iterator>

#include "winnls.h"  // character sets

namespace {

// ---------------------------------------------------------------- PJL companions

const uint32_t kPjlRequiredItems[] = {ITEM_dmPaperSize, ITEM_dmOrientation, ITEM_qdmOutPaperSize, ITEM_dmDefaultSource};

// Each row pairs an item with the item whose PJL row writes it. The table has no end row, so
// readers must bound their walk with OptGetPjlItemRedirectCount, which follows the array's size
// when a row is added.
const PjlItemRedirect kPjlRedirects[] = {
    {ITEM_qdmFuncSelectSort, ITEM_qdmSortType},  // written through COLLATE
};

// The PJL lines of a loaded stamp, in the order they are written.
const WatermarkPjlField kWatermarkFields[] = {
    // kind mask, skip count, value type, item id or name index
    {WATERMARK_KIND_TEXT, 0, PJL_TYPE_TEXT, ITEM_wdmWmChar},
    {WATERMARK_KIND_IMAGE, 0, PJL_TYPE_TEXT, ITEM_wdmWmImage},
    {WATERMARK_KIND_BOTH, 2, PJL_TYPE_BOOLEAN, ITEM_wdmWmPage},  // start and end page only for page-limited stamps
    {WATERMARK_KIND_BOTH, 0, PJL_TYPE_NUMBER, ITEM_wdmWmStartPage},
    {WATERMARK_KIND_BOTH, 0, PJL_TYPE_NUMBER, ITEM_wdmWmEndPage},
    {WATERMARK_KIND_BOTH, 0, WATERMARK_TYPE_NAMES, 0},             // WMKORDER = PAPER
    {WATERMARK_KIND_BOTH, 0, PJL_TYPE_CHOICE, ITEM_wdmWmPosi},
    {WATERMARK_KIND_BOTH, 0, PJL_TYPE_BOOLEAN, ITEM_wdmWmOpaque},
    {WATERMARK_KIND_TEXT, 0, PJL_TYPE_NUMBER, ITEM_wdmWmDensity},
    {WATERMARK_KIND_IMAGE, 0, PJL_TYPE_NUMBER, ITEM_wdmWmFontScale},
    {WATERMARK_KIND_TEXT, 0, PJL_TYPE_CHOICE, ITEM_wdmWmEffect},
    {WATERMARK_KIND_TEXT, 0, PJL_TYPE_NUMBER, ITEM_wdmWmAngle},
    {WATERMARK_KIND_TEXT, 0, PJL_TYPE_TEXT, ITEM_wdmWmFontName},
    {WATERMARK_KIND_TEXT, 0, PJL_TYPE_NUMBER, ITEM_wdmWmFontPoint},
    {WATERMARK_KIND_TEXT, 0, PJL_TYPE_CHOICE, ITEM_wdmWmFontStyle},
    {WATERMARK_KIND_TEXT, 0, PJL_TYPE_NUMBER, ITEM_wdmWmColorR},
    {WATERMARK_KIND_TEXT, 0, PJL_TYPE_NUMBER, ITEM_wdmWmColorG},
    {WATERMARK_KIND_TEXT, 0, PJL_TYPE_NUMBER, ITEM_wdmWmColorB},
};
// OptGetWatermarkPjlFieldCount returns the constant, not the array size, so this check keeps the
// two equal. Row order matters beyond the output order: the page row at index 2 has skip count 2,
// which passes over indexes 3 and 4 and continues at the name row. A row inserted between them
// would be skipped in place of the end page.
static_assert(std::size(kWatermarkFields) == WATERMARK_FIELD_COUNT);

// Names are stored in pairs, and a WATERMARK_TYPE_NAMES row holds the index of the first of its
// pair. Index 0 therefore uses entries 0 and 1; a further pair would start at index 2.
const char* const kWatermarkNames[] = {"WMKORDER", "PAPER"};

// ---------------------------------------------------------------- fixed code lists

struct Run {
    // Both ends belong to the run, so a single value is written with first equal to last.
    uint32_t first;
    // Must not be below first: the count is unsigned arithmetic and would wrap. It must also stay
    // below the largest uint32_t, or the fill loop in make_code_list could not end.
    uint32_t last;
};

// Counts the values at compile time so that the result can serve as the array size N of
// make_code_list.
template <size_t R>
constexpr size_t run_total(const Run (&runs)[R]) {
    // For example, the runs {5, 7} and {10, 10} give 3 + 1 = 4.
    size_t n = 0;
    for (const Run& r : runs) n += r.last - r.first + 1;
    return n;
}

// Wraps the array in a struct because a function cannot return a plain array by value.
template <size_t N>
struct CodeList {
    // Strictly ascending in the lists built here, as OptListHasValue searches them by halving.
    uint32_t values[N];
};

// The values of runs one after another.
template <size_t N, size_t R>
constexpr CodeList<N> make_code_list(const Run (&runs)[R]) {
    // N should be run_total of the same runs. A smaller N makes the compile-time evaluation write
    // past the array, which stops the build; a larger one leaves zeros at the end and breaks the
    // ascending order.
    CodeList<N> list{};
    // Runs on across all the runs, so each one continues where the previous one stopped.
    size_t n = 0;
    // The values are copied in the order given and not sorted, so the runs must be listed in
    // ascending order without overlap. {5, 7} and {10, 10} become 5, 6, 7, 10.
    for (const Run& r : runs)
        for (uint32_t v = r.first; v <= r.last; ++v) list.values[n++] = v;
    return list;
}

// A run takes in every id between its two named ends. An item id added or moved inside that range
// joins the list without any change here.
constexpr Run kFontItemRuns[] = {{ITEM_qdmFontTableNum, ITEM_qdmOptionFont}};
// Two runs, because the ids between them do not belong to the list. The authentication ids must
// lie above qdmInstOptionFont to keep the joined list ascending.
constexpr Run kPrinterItemRuns[] = {{ITEM_qdmServerLogCode, ITEM_qdmInstOptionFont},
                                    {ITEM_qdmPrnFuncAuthenticationMode, ITEM_qdmPrnFuncAuthenticationSecureMode}};
constexpr Run kSourceOptionRuns[] = {{ITEM_qdmSourceOptionTypeDuplex, ITEM_qdmSourceOptionType31}};
// The second run must start above the end of the first, for the same search order.
constexpr Run kOutputOptionRuns[] = {{ITEM_qdmOutputOptionTypeSimple, ITEM_qdmOutputOption2TypeLCOT},
                                     {ITEM_qdmOutputOption3TypeFoldingUnit, ITEM_qdmOutputOption4Type31}};
constexpr Run kTrayFieldRuns[] = {{ITEM_qdmTrayField0, ITEM_qdmTrayOrient31}};
// Only the size N is spelled out; the number of runs is deduced from the argument. As a constexpr
// object the list is built by the compiler, so no start-up code fills it.
constexpr auto kFontItems = make_code_list<run_total(kFontItemRuns)>(kFontItemRuns);
constexpr auto kPrinterItems = make_code_list<run_total(kPrinterItemRuns)>(kPrinterItemRuns);
constexpr auto kSourceOptionItems = make_code_list<run_total(kSourceOptionRuns)>(kSourceOptionRuns);
constexpr auto kOutputOptionItems = make_code_list<run_total(kOutputOptionRuns)>(kOutputOptionRuns);
constexpr auto kTrayFieldItems = make_code_list<run_total(kTrayFieldRuns)>(kTrayFieldRuns);

// Shares no value with kDuplexOther; the two together cover 1 to 3 and 17 to 22. A new duplex type
// belongs in exactly one of them, at its sorted place.
constexpr uint32_t kDuplexTop[] = {1, 17, 20};             // duplex types bound at the top
constexpr uint32_t kDuplexOther[] = {2, 3, 18, 19, 21, 22}; // the other duplex types
// Backs two rows of the fixed code table, 3 and 4, so a change here alters both lists.
constexpr uint32_t kOneToFive[] = {1, 2, 3, 4, 5};
constexpr uint32_t kDuplexRightBooklet[] = {18, 19};
constexpr uint32_t kDuplexLeftBooklet[] = {21, 22};
constexpr uint32_t kDuplexTopBookletC[] = {17};
constexpr uint32_t kDuplexTopBookletF[] = {20};

// Takes the count from the array itself, so a row cannot disagree with its list. The argument must
// be a real array, hence the .values of the built lists; a pointer would not compile in std::size.
#define CODE_ROW(list) {FIXED_CODE_LIST_KEY, static_cast<uint32_t>(std::size(list)), list}
// Callers select a list by its position, and every row carries the same key, so rows must keep
// their places. A new list goes just before the end row.
const AllowedValueList kFixedCodeTable[] = {
    // key, count, values                         index
    CODE_ROW(kDuplexTop),                      // 0
    CODE_ROW(kDuplexOther),                    // 1
    CODE_ROW(kFontItems.values),               // 2: qdmFontTableNum .. qdmOptionFont
    CODE_ROW(kOneToFive),                      // 3
    CODE_ROW(kOneToFive),                      // 4
    CODE_ROW(kPrinterItems.values),            // 5: qdmServerLogCode .. qdmInstOptionFont, the two authentication modes
    CODE_ROW(kSourceOptionItems.values),       // 6: qdmSourceOptionTypeDuplex .. qdmSourceOptionType31
    CODE_ROW(kOutputOptionItems.values),       // 7: the output option types of both runs
    CODE_ROW(kTrayFieldItems.values),          // 8: qdmTrayField0 .. qdmTrayOrient31
    CODE_ROW(kDuplexRightBooklet),             // 9
    CODE_ROW(kDuplexLeftBooklet),              // 10
    CODE_ROW(kDuplexTopBookletC),              // 11
    CODE_ROW(kDuplexTopBookletF),              // 12
    {FIXED_CODE_LIST_KEY, 0, nullptr},         // ends the table; never handed out
};
#undef CODE_ROW
// The row count includes the end row, so it is one more than FIXED_CODE_LIST_COUNT. Adding a list
// means raising both constants; this check covers only the first.
static_assert(std::size(kFixedCodeTable) == FIXED_CODE_TABLE_ROWS);

// Device option codes of finishers.
constexpr int32_t kFinisherCodes[] = {132, 133, 134, 142, 137, 138, 12, 145};

// ---------------------------------------------------------------- bidirectional tray maps

// Device tray code and the offset of that tray's member in each per-tray item family, in map order.
struct TrayOffset {
    uint32_t deviceCode;
    // Counted from the family's first member, whatever number that member's name carries.
    uint32_t offset;
};
// Two device codes may lead to the same tray member: 4 and 12 share offset 1, and 7 and 11 share
// offset 25. The rows are not sorted by code, so the maps made from them need a search in order.
constexpr TrayOffset kTrayOffsets[] = {
    {3, 0}, {4, 1}, {12, 1}, {5, 2}, {6, 3}, {8, 5}, {9, 6}, {7, 25}, {11, 25}, {1, 27}, {2, 28}, {101, 29}, {70, 13},
};
static_assert(std::size(kTrayOffsets) == BIDI_TRAY_MAP_ROWS);

struct TrayMap {
    // One row more than there are trays. make_tray_map never writes it, so it keeps the zeros that
    // end a lookup.
    BidiCodeMapEntry rows[BIDI_TRAY_MAP_ROWS + 1];  // zero row at the end
};
// family is the item id of the family's first member. Adding one offset table to every family
// works only while each family's ids are consecutive and list the trays in the same order.
constexpr TrayMap make_tray_map(uint32_t family) {
    TrayMap map{};
    // The columns change places here: the item id goes first and the device code second. With
    // family qdmTray1Paper, the third source row {12, 1} becomes {ITEM_qdmTray1Paper + 1, 12}.
    for (size_t i = 0; i < BIDI_TRAY_MAP_ROWS; ++i) map.rows[i] = {family + kTrayOffsets[i].offset, kTrayOffsets[i].deviceCode};
    return map;
}
constexpr TrayMap kTrayMap1 = make_tray_map(ITEM_qdmTrayField0);
constexpr TrayMap kTrayMap2 = make_tray_map(ITEM_qdmTrayOrient0);
// This family's names start at 1, so device code 3 with offset 0 lands on qdmTray1Paper.
constexpr TrayMap kTrayMap3 = make_tray_map(ITEM_qdmTray1Paper);
constexpr TrayMap kTrayMap4 = make_tray_map(ITEM_qdmTray1Media);
constexpr TrayMap kTrayMap5 = make_tray_map(ITEM_qdmTrayLock0);

// Device tray code to bin value.
constexpr BidiCodeMapEntry kTrayCodeMap[] = {
    // value, device code
    {1, 3}, {3, 4}, {5, 12}, {2, 5}, {256, 6}, {262, 8}, {263, 9}, {11, 11}, {11, 7}, {4, 1}, {4, 2}, {286, 101}, {298, 70},
    {0, 0},
};
// Covers the same 13 device codes as kTrayOffsets, plus the end row, but groups them differently.
// Codes 4 and 12 share their per-tray items yet have bin values 3 and 5, while codes 1 and 2 share
// bin value 4 yet have separate items at offsets 27 and 28. The check compares only the number of
// rows, so a code added to one table must be added to the other by hand.
static_assert(std::size(kTrayCodeMap) == BIDI_TRAY_MAP_ROWS + 1);

// The six per-model overrides: empty in this model.
constexpr BidiCodeMapEntry kNoOverride[] = {{0, 0}};

// ---------------------------------------------------------------- paper, controls, trays

constexpr int32_t kFitPapers[] = {8, 12, 3, 517, 0};  // DMPAPER codes: A3, B4 (JIS), tabloid, 517; then the end

const ItemControlEntry kItemControls[] = {
    // item, dialog id, control id
    {ITEM_dmDefaultSource, 1002, 2007},
    {ITEM_qdmMediaType, 1002, 2064},
    {ITEM_qdmOutputTrayID, 1002, 2066},
    {ITEM_dmPaperSize, 1002, 2017},
    {ITEM_qdmOutPaperSize, 1002, 2053},
    {ITEM_qdmPrnMethod, 1002, 2041},
    {ITEM_qdmFuncSelectCover, 1042, 2071},
    {ITEM_qdmFuncSelectMark, 1042, 2073},
    {ITEM_qdmAdjustMode, 1038, 2633},
    {ITEM_qdmAdjustObject, 1038, 2635},
    {ITEM_qdmPresetNo, 1001, 2001},
};
// The table has no end row; readers rely on the count from OptGetItemControlCount.
static_assert(std::size(kItemControls) == 11);

// The first row must stay first and keep group 0, because OptGetTrayGroup returns its group for
// codes it cannot find. Several codes may share a group, as 7, 169, 800 and 801 do in group 25.
const TrayGroupEntry kTrayGroups[] = {
    // group, tray code, label string id
    {0, 2, 13445},
    {1, 3, 3}, {1, 13624, 13624},
    {2, 5, 5}, {2, 13625, 13625},
    {3, 6, 6}, {3, 865, 865}, {3, 13626, 13626},
    {4, 439, 439}, {4, 866, 866}, {4, 13627, 13627},
    {5, 839, 839},
    {6, 837, 837},
    {13, 13364, 13364},
    {14, 13738, 13738}, {14, 13254, 13254},
    {15, 13663, 13663}, {15, 13255, 13255},
    {16, 13260, 13260},
    {17, 13261, 13261},
    {18, 13262, 13262},
    {19, 13263, 13263},
    {25, 7, 7}, {25, 169, 169}, {25, 800, 800}, {25, 801, 801},
    {27, 4, 4}, {27, 618, 618},
    {28, 8, 8},
    {29, 823, 823},
    {286, 13551, 13551},
    {299, 13552, 13552},
    {0, 0, 0},
};

// There is no count accessor for this list, so the closing 0 is the only thing that stops a
// reader.
const uint16_t kTrayItems[] = {
    ITEM_dmDefaultSource, ITEM_qdmMPInputTray, ITEM_qdmCoverInputTray, ITEM_qdmBackCoverInputTray,
    ITEM_qdmPaperFreeSizeTray, ITEM_qdmPrintFreeSizeTray, ITEM_qdmReverseCoverInputTray, ITEM_wdmFreeSizeTray,
    ITEM_wdmSrcFreeSizeTray, ITEM_wdmChapterUseTray1, ITEM_wdmChapterUseTray2, ITEM_wdmChapterUseTray3,
    ITEM_wdmChapterTray, ITEM_wdmChapterUseTray4, ITEM_wdmChapterUseTray5, ITEM_wdmChapterUseTray6,
    ITEM_wdmChapterUseTray7, ITEM_wdmChapterUseTray8, ITEM_wdmFreeSize1Tray, ITEM_wdmFreeSize2Tray,
    ITEM_wdmFreeSize3Tray, ITEM_wdmFreeSize4Tray, ITEM_wdmFreeSize5Tray, ITEM_wdmFreeSize6Tray,
    ITEM_wdmFreeSize7Tray, ITEM_wdmFreeSize8Tray, ITEM_wdmFreeSize9Tray, ITEM_wdmFreeSize10Tray,
    ITEM_qdmCoverDefTray, ITEM_qdmMPDefTray, ITEM_qdmChapterDefTray1, ITEM_qdmChapterDefTray2,
    ITEM_qdmChapterDefTray3, ITEM_qdmReverseCoverDefTray, 0,
};

// A reader matches the exact size, for example 212 bytes gives 0x400. A size between two rows has
// no entry and implies no version.
const DevmodeVersionEntry kDevmodeVersions[] = {
    // dmSize (bytes), dmSpecVersion
    {188, 0x320},
    {212, 0x400},
    {220, 0x401},
    {0, 0},
};

// ---------------------------------------------------------------- character sets

const CharsetIndexEntry kCharsets[] = {
    // character set, index
    {SHIFTJIS_CHARSET, 1},
    {ANSI_CHARSET, 2},
    {EASTEUROPE_CHARSET, 3},
    {GREEK_CHARSET, 4},
    {RUSSIAN_CHARSET, 5},
    {TURKISH_CHARSET, 6},
    {BALTIC_CHARSET, 7},
    {GB2312_CHARSET, 8},
    {CHINESEBIG5_CHARSET, 9},
    {HEBREW_CHARSET, 10},
    {ARABIC_CHARSET, 11},
    {THAI_CHARSET, 12},
    {JOHAB_CHARSET, 13},
    {HANGUL_CHARSET, 13},
    {0, 0},
};
// ANSI_CHARSET is itself 0, so a walk must stop on index 0 and not on character set 0; otherwise
// it would end at the second row. Johab and Hangul share index 13, which is why 14 rows yield only
// 13 different indexes.
static_assert(std::size(kCharsets) == CHARSET_TABLE_ROWS + 1);

// ---------------------------------------------------------------- custom-size ranges

const FreeSizeRange kFreeSizeRanges[] = {
    // platform, tray, orientation, reserved; metric length max, min, width max, min; inch length max, min,
    // width max, min (1200-dpi dots)
    {FREE_SIZE_PLATFORM_BOTH, 1, 1, 0, 16818, 6600, 10204, 6600, 16812, 6600, 10200, 6600},
    {FREE_SIZE_PLATFORM_BOTH, 1, 2, 0, 10204, 6600, 10204, 6600, 10200, 6600, 10200, 6600},
    {FREE_SIZE_PLATFORM_BOTH, 3, 1, 0, 16818, 7558, 10204, 6600, 16812, 7560, 10200, 6600},
    {FREE_SIZE_PLATFORM_BOTH, 3, 2, 0, 10204, 7558, 10204, 7558, 10200, 7560, 10200, 7560},
    {FREE_SIZE_PLATFORM_BOTH, 2, 1, 0, 16818, 7558, 10204, 6600, 16812, 7560, 10200, 6600},
    {FREE_SIZE_PLATFORM_BOTH, 2, 2, 0, 10204, 7558, 10204, 7558, 10200, 7560, 10200, 7560},
    {FREE_SIZE_PLATFORM_BOTH, 4, 1, 0, 20408, 6600, 10204, 3022, 20400, 6600, 10200, 3024},
    {FREE_SIZE_PLATFORM_BOTH, 4, 2, 0, 10204, 6600, 10204, 6600, 10200, 6600, 10200, 6600},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

const FreeSizeModelOverride kFreeSizeOverrides[] = {{0, 0, nullptr}};
const FreeSizeTrayLock kFreeSizeTrayLocks[] = {{0, 0}};

}  // namespace

// ---------------------------------------------------------------- PJL

const PjlVarTable* OptGetPjlVariableTable(const DriverContext*) { return &g_pjlVariableTable; }

int32_t OptGetPjlVariableCount(const DriverContext*) { return g_pjlVariableTable.count; }

// Recognizes a list by the address of its rows array, not by its contents. A pointer to a later
// row of a list gives 0.
int32_t OptGetPjlValueCount(const PjlValueRow* rows) {
    // Lists with no rows in use hold a null pointer, so a null argument would otherwise match one
    // of them in the loop.
    if (!rows) return 0;
    for (int32_t i = 0; i < g_pjlValueListCount; ++i)
        if (g_pjlValueLists[i].rows == rows) return g_pjlValueLists[i].count;
    return 0;
}

const uint32_t* OptGetPjlRequiredItems() { return kPjlRequiredItems; }
// The required-item list has no end mark, so this count is a reader's only limit.
int32_t OptGetPjlRequiredItemCount() { return static_cast<int32_t>(std::size(kPjlRequiredItems)); }

const PjlItemRedirect* OptGetPjlItemRedirects() { return kPjlRedirects; }
int32_t OptGetPjlItemRedirectCount() { return static_cast<int32_t>(std::size(kPjlRedirects)); }

const WatermarkPjlField* OptGetWatermarkPjlFields() { return kWatermarkFields; }
int32_t OptGetWatermarkPjlFieldCount() { return WATERMARK_FIELD_COUNT; }

const char* OptGetWatermarkPjlName(int32_t index) {
    // A negative index is rejected before the array is read. Index 2 is the first one past the
    // pair and gives null.
    if (index < 0 || index >= static_cast<int32_t>(std::size(kWatermarkNames))) return nullptr;
    return kWatermarkNames[index];
}

// ---------------------------------------------------------------- allowed values and fixed code lists

const AllowedValueList* OptGetAllowedValueIndex() { return g_allowedValueIndex; }

// Halves the sorted index to find the item's row. The returned pointer refers to constant data and
// stays valid for the life of the program.
const AllowedValueList* OptFindAllowedValueList(uint16_t itemId) {
    if (itemId == 0) return nullptr;  // the zero row ends the index; it is no item's row
    // The rows are sorted by item id (the generator sorts them); the zero row is not part of the search.
    const AllowedValueList* first = g_allowedValueIndex;
    // Points at the zero row. Its id 0 would follow larger ids and break the order the search
    // depends on.
    const AllowedValueList* last = first + g_allowedValueIndexRows;
    // Finds the first row whose low 16 bits are not below the id, so the rows must be sorted by
    // those bits. With rows 10, 20 and 30, id 20 finds its own row, id 25 stops at row 30 and id
    // 35 reaches last.
    const AllowedValueList* row = std::lower_bound(
        first, last, itemId, [](const AllowedValueList& r, uint16_t id) { return (r.item & 0xFFFF) < id; });
    // The comparison rejects an id that falls between two rows, such as 25 above, where the search
    // stops at the next larger one.
    return row != last && (row->item & 0xFFFF) == itemId ? row : nullptr;
}

BOOL OptListHasValue(const AllowedValueList* list, int32_t value) {
    // Accepting null lets callers pass a failed lookup straight in. The end row of the fixed code
    // table, with its null values, also gives 0.
    if (!list || !list->values) return 0;
    // The stored values are unsigned, so the comparison must be too: -1 is looked up as
    // 4294967295.
    const uint32_t v = static_cast<uint32_t>(value);
    // Correct only for ascending values; one out of place could be missed although it is in the
    // list.
    return std::binary_search(list->values, list->values + list->count, v) ? 1 : 0;
}

// An item without a list also gives 0. A caller that must tell "not allowed" from "no list" has to
// call OptFindAllowedValueList itself.
BOOL OptIsAllowedValue(uint16_t itemId, int32_t value) { return OptListHasValue(OptFindAllowedValueList(itemId), value); }

const AllowedValueList* OptGetFixedCodeTable(uint16_t* outCount) {
    // Reports 14, which includes the end row; valid list indexes stop at 12.
    if (outCount) *outCount = FIXED_CODE_TABLE_ROWS;
    return kFixedCodeTable;
}

const AllowedValueList* OptGetFixedCodeList(uint16_t index) {
    return index < FIXED_CODE_LIST_COUNT ? &kFixedCodeTable[index] : nullptr;
}

// An index out of range gives 0 through the null row. Value 18 is in list 1 but not in list 0.
BOOL OptIsInFixedCodeList(uint16_t index, int32_t value) { return OptListHasValue(OptGetFixedCodeList(index), value); }

BOOL OptIsFinisherOptionCode(int32_t code) {
    // A search in order, because the codes are not sorted; a new code may go anywhere.
    return std::find(std::begin(kFinisherCodes), std::end(kFinisherCodes), code) != std::end(kFinisherCodes) ? 1 : 0;
}

// ---------------------------------------------------------------- bidirectional maps

const BidiCodeMapEntry* OptGetBidiTrayMap1() { return kTrayMap1.rows; }
const BidiCodeMapEntry* OptGetBidiTrayMap2() { return kTrayMap2.rows; }
const BidiCodeMapEntry* OptGetBidiTrayMap3() { return kTrayMap3.rows; }
const BidiCodeMapEntry* OptGetBidiTrayMap4() { return kTrayMap4.rows; }
const BidiCodeMapEntry* OptGetBidiTrayMap5() { return kTrayMap5.rows; }
const BidiCodeMapEntry* OptGetBidiTrayCodeMap() { return kTrayCodeMap; }
const BidiCodeMapEntry* OptGetBidiValueMapA() { return g_bidiValueMapA; }
const BidiCodeMapEntry* OptGetBidiValueMapB() { return g_bidiValueMapB; }
const BidiCodeMapEntry* OptGetBidiValueMapC() { return g_bidiValueMapC; }
// All six override accessors return this one array. A row put into it would appear in every map,
// so an override for a single map needs an array of its own.
const BidiCodeMapEntry* OptGetBidiTrayMap1Override() { return kNoOverride; }
const BidiCodeMapEntry* OptGetBidiTrayMap2Override() { return kNoOverride; }
const BidiCodeMapEntry* OptGetBidiTrayMap3Override() { return kNoOverride; }
const BidiCodeMapEntry* OptGetBidiTrayMap4Override() { return kNoOverride; }
const BidiCodeMapEntry* OptGetBidiTrayMap5Override() { return kNoOverride; }
const BidiCodeMapEntry* OptGetBidiTrayCodeMapOverride() { return kNoOverride; }

// ---------------------------------------------------------------- paper, controls, trays

const int32_t* OptGetFitPaperList() { return kFitPapers; }

namespace {
// {choice string id, text string id}; no choice occurs twice and no text is itself a choice.
constexpr uint16_t kChoiceTextMap[][2] = {
    {2284, 261},   {2285, 262},   {2286, 263},   {2431, 1012},  {2435, 1013},  {2436, 1014},  {2447, 1018},
    {2448, 1019},  {2747, 1130},  {2746, 1131},  {2745, 1132},  {2856, 1143},  {2857, 1144},  {2122, 60401},
    {2126, 60402}, {2127, 60403}, {2128, 60404}, {2481, 491},   {2565, 60405}, {2883, 13014}, {2131, 60407},
    {2132, 60405}, {2026, 13479}, {2027, 13480}, {2701, 13463}, {2702, 13464}, {2514, 13467}, {2515, 13468},
    {3087, 13469}, {3088, 13470}, {2669, 92},    {2670, 13471}, {2671, 13472}, {2672, 92},    {2673, 13471},
    {2674, 13473}, {2184, 13474}, {2186, 13475}, {2185, 13476}, {2840, 13463}, {2841, 13464}, {3053, 13477},
    {3055, 13478}, {3197, 13537}, {3169, 13493}, {3170, 13494}, {3171, 13495}, {2001, 13376}, {3217, 13644},
    {3218, 13645}, {3219, 13646}, {3220, 13647}, {3221, 13648}, {3222, 13649}, {3224, 13650}, {3226, 13651},
    {3228, 13652},
};
// The count guards against a row lost or added by accident. It does not check that choices stay
// unique.
static_assert(std::size(kChoiceTextMap) == 57);
}  // namespace

// One step gives the final text, since no text is a choice in turn. Different choices may share a
// text: 2669 and 2672 both give 92. An id above 65535 matches nothing and gives 0.
uint16_t OptMapChoiceText(uint32_t choiceStringId) {
    for (const auto& p : kChoiceTextMap)
        if (p[0] == choiceStringId) return p[1];
    return 0;
}


const ItemControlEntry* OptGetItemControlTable() { return kItemControls; }
uint16_t OptGetItemControlCount() { return static_cast<uint16_t>(std::size(kItemControls)); }

// Returns a pointer into the constant table, so the caller must not free it.
const ItemControlEntry* OptFindItemDialogControl(uint16_t itemId) {
    for (const ItemControlEntry& row : kItemControls)
        if (row.item == itemId) return &row;
    return nullptr;
}

const TrayGroupEntry* OptGetTrayGroupTable() { return kTrayGroups; }

// A result of 0 is ambiguous: tray code 2 belongs to group 0, and an unknown code gets the same
// answer. Code 865 gives 3, and 13551 gives 286, which is too large to index the per-tray items.
uint32_t OptGetTrayGroup(uint16_t trayCode) {
    if (trayCode == 0) return kTrayGroups[0].group;  // 0 is the end row's code, never a tray
    // Depends on the end row's tray code 0 to stop, so no row before it may use that code.
    for (const TrayGroupEntry* row = kTrayGroups; row->trayCode != 0; ++row)
        if (row->trayCode == trayCode) return row->group;
    return kTrayGroups[0].group;
}

const uint16_t* OptGetTrayItemList() { return kTrayItems; }

const DevmodeVersionEntry* OptGetDevmodeVersionTable() { return kDevmodeVersions; }

// ---------------------------------------------------------------- character sets

const CharsetIndexEntry* OptGetCharsetIndexTable() { return kCharsets; }

// ---------------------------------------------------------------- custom-size ranges

const FreeSizeRange* OptGetDefaultFreeSizeRanges() { return kFreeSizeRanges; }
// The pointer is not null even though no model has a table of its own; a walk stops at the first
// row, whose table is null.
const FreeSizeModelOverride* OptGetModelFreeSizeOverrides() { return kFreeSizeOverrides; }
// The first row already has tray value 0, so no tray is tied to a lock item in this model.
const FreeSizeTrayLock* OptGetFreeSizeLockTable() { return kFreeSizeTrayLocks; }
