// The option model's fixed tables: row counts, terminators, the given rows and the invariants their readers rely
// on (sorted index, ascending lists, chained condition entries, first-match map order).

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "option/opt_const_tables.h"

namespace {

// Collects the ids of the item table. The set drops repeated ids, so count(id) answers 1 or 0: it
// tells whether an item exists, not whether its id is unique.
std::set<uint32_t> item_ids() {
    std::set<uint32_t> ids;
    for (const ItemDefinition& d : g_itemDefinitions) ids.insert(d.id);
    return ids;
}

// Linear search with strcmp, so "collate" does not find COLLATE. The answer points into the table
// itself, or is null for an unknown name; callers that use the result directly need a name that is
// in the table.
const PjlVarRow* find_variable(const char* name) {
    const PjlVarTable* t = OptGetPjlVariableTable(nullptr);
    for (int32_t i = 0; i < t->count; ++i)
        if (std::strcmp(t->rows[i].name, name) == 0) return &t->rows[i];
    return nullptr;
}

// The terms of a condition or link list as "item=value/flags ...".
std::string terms(const PjlCondition* c) {
    // Writes the chain in its linked order, so a comparison with the expected string also pins the
    // order of the entries. A null chain gives the empty string.
    std::string s;
    // The limit of 64 steps ends the walk if a chain is linked into a ring; the test then fails on
    // a long string instead of hanging.
    for (int guard = 0; c && guard < 64; c = c->next, ++guard) {
        if (!s.empty()) s += ' ';
        s += std::to_string(c->itemId) + "=" + std::to_string(c->value) + "/" + std::to_string(c->flags);
    }
    return s;
}

// First row whose device code matches; the zero row ends the map (answer 0).
uint32_t map_lookup(const BidiCodeMapEntry* map, uint32_t device) {
    // The end row has both fields 0. Testing the device code alone would stop too early: value map
    // A holds a real row for device code 0 with value 2048.
    for (; map->value != 0 || map->deviceCode != 0; ++map)
        if (map->deviceCode == device) return map->value;
    return 0;
}

size_t map_rows(const BidiCodeMapEntry* map) {
    // Counts the rows ahead of the end row, which is itself not counted. It uses the same
    // two-field test as map_lookup, so a row with just one zero field still counts.
    size_t n = 0;
    while (map[n].value != 0 || map[n].deviceCode != 0) ++n;
    return n;
}

}  // namespace

// ---------------------------------------------------------------- PJL variable table

TEST(OptConstTablesPjl, TableRowsAsGiven) {
    const PjlVarTable* t = OptGetPjlVariableTable(nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->count, PJL_VARIABLE_COUNT);
    EXPECT_EQ(OptGetPjlVariableCount(nullptr), PJL_VARIABLE_COUNT);

    // The index is a row position, so the cases pin the order of the table as well as the contents
    // of its rows.
    struct Case {
        int index;  // from 0
        const char* name;
        uint64_t item, classFlags, ops, type;
    };
    const Case cases[] = {
        {0, "COLLATE", ITEM_qdmSortType, 0x1, 3, 1},
        {2, "TRAY", ITEM_dmDefaultSource, 0x1, 3, 1},
        {4, "MEMORYSIZE", ITEM_qdmPrinterMemory, 0x2, 4, 1},
        {5, "USERCODE", ITEM_qdmLogCode, 0x2, 4, 0x10},
        {6, "TRAYPAPER1", ITEM_qdmTray1Paper, 0x1, 4, 1},
        {13, "MULTIPAPERORIENT", ITEM_qdmTrayOrient28, 0x1, 4, 1},
        {17, "MULTIPAPERMEDIA", ITEM_qdmTray29MediaMulti, 0x1, 4, 1},
        {20, "PAPER", ITEM_qdmOutPaperSize, 0x1, 3, 1},
        {21, "COPIES", ITEM_dmCopies, 0x2, 1, 8},
        {23, "PAPERSCALEH", ITEM_qdmScaleV, 0x2, 1, 8},  // H names the vertical item, W the horizontal
        {24, "PAPERSCALEW", ITEM_qdmScaleH, 0x2, 1, 8},
        {25, "BINDING", ITEM_qdmDuplexType, 0x10801, 1, 1},
        {34, "SRCRESOLUTIONW", ITEM_dmPrintQuality, 0x1, 1, 1},
        {36, "SIMPLEXBINDING", ITEM_qdmShiftDir, 0x1, 1, 1},
        {37, "FORCEFEED", 0, 0x10100, 1, 1},
        {38, "BOOKLET", PJL_BOOKLET_SLOT, 0x11001, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Indexing is within bounds as long as the table has the expected count: the highest index
        // used here is 38.
        const PjlVarRow& r = t->rows[c.index];
        EXPECT_STREQ(r.name, c.name);
        EXPECT_EQ(r.item, c.item);
        EXPECT_EQ(r.classFlags, c.classFlags);
        EXPECT_EQ(r.operations, c.ops);
        EXPECT_EQ(r.valueType, c.type);
        // The listed rows carry no variant and no condition of their own; conditions appear
        // further down, on single values or on a numeric spec.
        EXPECT_EQ(r.variant, 0u);
        EXPECT_EQ(r.condition, nullptr);
    }
}

TEST(OptConstTablesPjl, RowsAreConsistent) {
    // What the command base relies on: unique names, one row per item, a value list exactly on class 0x1 rows,
    // every named item present in the item table.
    const std::set<uint32_t> ids = item_ids();
    // The consistency rules run over the whole table, so a newly added row is covered without a
    // new case here.
    const PjlVarTable* t = OptGetPjlVariableTable(nullptr);
    std::set<std::string> names;
    std::set<uint64_t> items;
    for (int32_t i = 0; i < t->count; ++i) {
        const PjlVarRow& r = t->rows[i];
        SCOPED_TRACE(r.name);
        // insert reports false in second when the name was already there, which makes a repeated
        // name fail at the row that repeats it.
        EXPECT_TRUE(names.insert(r.name).second);
        // Item 0 means that the variable names no item, as for FORCEFEED. It is left out, so
        // several such rows would not count as duplicates.
        if (r.item != 0) {
            EXPECT_TRUE(items.insert(r.item).second);
        }
        // The booklet slot must be unique like an item, but it is a special mark and not looked up
        // in the item table.
        if (r.item != 0 && r.item != PJL_BOOKLET_SLOT) {
            EXPECT_EQ(ids.count(static_cast<uint32_t>(r.item)), 1u);
        }
        // The test is on one bit of the class flags, not on the whole value. BINDING has 0x10801
        // and BOOKLET 0x11001, both with bit 0x1 set, so they need a list; FORCEFEED has 0x10100
        // and must have none. Number rows are passed over in the second branch, since such a row
        // can carry a numeric spec under values.
        if (r.classFlags & PJL_CLASS_OWN_LIST) {
            EXPECT_NE(r.values.list, nullptr);
        } else if (r.valueType != PJL_TYPE_NUMBER) {
            EXPECT_EQ(r.values.list, nullptr);
        }
        // Links name items too, so a link to an id outside the item table fails here. The walk
        // relies on the chain ending in null.
        for (const PjlCondition* c = r.links; c; c = c->next) EXPECT_EQ(ids.count(c->itemId), 1u);
    }
    EXPECT_EQ(find_variable("collate"), nullptr);  // names are case-sensitive
}

TEST(OptConstTablesPjl, ValueCountsByList) {
    struct Case {
        const char* variable;
        // Number of rows in use. Zero is a legal count and differs from having no list: TRAYPAPER1
        // and TRAYPAPERORIENT1 have a list object whose count is 0.
        int32_t inUse;
    };
    const Case cases[] = {
        {"COLLATE", 2},      {"OUTBIN", 1},     {"TRAY", 6},           {"DUPLEX", 2},        {"TRAYPAPER1", 0},
        {"TRAYPAPER2", 10},  {"MULTIPAPER", 15}, {"TRAYPAPERORIENT1", 0}, {"TRAYPAPERMEDIA1", 19}, {"APLPAGESIZE", 20},
        {"APLPAGELAYOUT", 2}, {"PAPER", 29},     {"SCALETYPE", 3},      {"BINDING", 9},       {"NUP", 16},
        {"NUPENCLOSURE", 2}, {"MEDIATYPE", 19},  {"DSTRESOLUTIONW", 2}, {"COLORSELECT", 1},   {"SIMPLEXBINDING", 4},
        {"BOOKLET", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        const PjlVarRow* r = find_variable(c.variable);
        ASSERT_NE(r, nullptr);
        ASSERT_NE(r->values.list, nullptr);
        // The count is reached in two ways, by looking up the rows array and from the list object,
        // and both must agree.
        EXPECT_EQ(OptGetPjlValueCount(r->values.list->rows), c.inUse);
        EXPECT_EQ(r->values.list->count, c.inUse);
    }
    // Twenty lists; shared ones are one object (the media list serves five variables).
    EXPECT_EQ(g_pjlValueListCount, 20);
    // Pointers are compared, not contents. Two equal copies of a list would fail here.
    EXPECT_EQ(find_variable("MEDIATYPE")->values.list, find_variable("TRAYPAPERMEDIA3")->values.list);
    EXPECT_EQ(find_variable("TRAYPAPERORIENT2")->values.list, find_variable("MULTIPAPERORIENT")->values.list);
    // Only a list's own rows array is recognised.
    const PjlValueRow* tray = find_variable("TRAY")->values.list->rows;
    // An array that belongs to no list. Together with null and a pointer to the second TRAY row it
    // shows that the lookup goes by the address of the first row and answers 0 for the rest.
    const PjlValueRow foreign[1] = {};
    EXPECT_EQ(OptGetPjlValueCount(nullptr), 0);
    EXPECT_EQ(OptGetPjlValueCount(tray + 1), 0);
    EXPECT_EQ(OptGetPjlValueCount(foreign), 0);
}

TEST(OptConstTablesPjl, ValueRowsAsGiven) {
    struct Case {
        const char* variable;
        int row;
        const char* text;
        uint64_t value, flags;
        // Expected chains in the form that terms() writes, such as "61=1/0" for item 61, value 1,
        // flags 0. An empty string stands for no chain.
        std::string links, condition;
    };
    const std::string hdd = std::to_string(ITEM_qdmOutputOptionTypeHDD) + "=1/0";
    const std::string mem = std::to_string(ITEM_qdmPrinterMemory);
    // Left open at the end on purpose: the cases append "=1/0" or "=2/0". TRAY row 2 thus expects
    // two entries, the step item with value 1 and flags 1, then the option number with value 1 and
    // flags 0.
    const std::string step = std::to_string(ITEM_qdmSourceOptionType1Step) + "=1/1 " +
                             std::to_string(ITEM_qdm1StepOptionNum);
    const std::string duplexOn = std::to_string(ITEM_qdmFuncSelectDuplex) + "=1/0";
    const std::string nupOn = std::to_string(ITEM_qdmFuncSelectNup) + "=1/0";
    const std::string kind = std::to_string(ITEM_qdmNUPPOSTKind);
    // One text may stand in several rows, so rows are addressed by number. TRAY2 is in rows 2 and
    // 3 with the same value 3: row 2 has the condition for option number 1, row 3 the one for
    // number 2 and the alias flag.
    const Case cases[] = {
        {"COLLATE", 0, "SORT", 1, 0, "61=1/0", hdd + " " + mem + "=196608/0 " + mem + "=262144/0 " + mem + "=393216/0"},
        {"COLLATE", 1, "OFF", 0, PJL_VALUE_DEFAULT, "61=0/0", ""},
        {"OUTBIN", 0, "MANUAL", 0, PJL_VALUE_ALIAS, "", ""},
        {"TRAY", 0, "ALL", 7, 0, "", ""},
        {"TRAY", 2, "TRAY2", 3, 0, "", step + "=1/0"},
        {"TRAY", 3, "TRAY2", 3, PJL_VALUE_ALIAS, "", step + "=2/0"},
        {"TRAY", 4, "TRAY3", 2, 0, "", step + "=2/0"},
        {"TRAY", 5, "MULTI", 4, 0, "", ""},
        {"MULTIPAPER", 14, "CUSTOM", 256, 0, "", ""},
        {"MEDIATYPE", 0, "PLAINORRECYCLED", 300, 0, "", ""},
        {"MEDIATYPE", 18, "CUSTOM8", 1032, 0, "", ""},
        {"APLPAGESIZE", 11, "JISB3", 269, 0, "", ""},
        {"PAPER", 18, "CUSTOM", 448, 0, "", ""},
        {"PAPER", 28, "CUSTOM", 393, PJL_VALUE_ALIAS, "", ""},
        {"SCALETYPE", 0, "PAPERDEFSCALE", 2, 0, "55=1/0", ""},
        {"BINDING", 3, "LEFT", 19, PJL_VALUE_ALIAS, "", duplexOn},
        {"BINDING", 8, "TOP", 20, PJL_VALUE_ALIAS, "", duplexOn},
        {"NUP", 2, "2IN1P1", 3, PJL_VALUE_ALIAS, kind + "=1/0 " + nupOn, ""},
        {"NUP", 14, "16IN1P4", 102, 0, kind + "=4/0 " + nupOn, ""},
        {"NUP", 15, "OFF", 0, PJL_VALUE_DEFAULT, std::to_string(ITEM_qdmFuncSelectNup) + "=0/0", ""},
        {"NUPENCLOSURE", 1, "OFF", 0, 0, "", nupOn},
        {"SRCRESOLUTIONH", 1, "1200", 1200, 0, "178=18/0 176=0/0", ""},
        {"SIMPLEXBINDING", 3, "BOTTOM", 4, 0, "", std::to_string(ITEM_qdmFuncSelectDuplex) + "=0/0"},
        {"BOOKLET", 0, "BOOKLETF", 2, 0, "", duplexOn},
        {"BOOKLET", 2, "OFF", 0, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + " row " + std::to_string(c.row));
        const PjlVarRow* r = find_variable(c.variable);
        ASSERT_NE(r, nullptr);
        // The row must lie below the count in use before it is indexed; a shortened list then ends
        // the test with a message instead of reading past its rows.
        ASSERT_LT(c.row, OptGetPjlValueCount(r->values.list->rows));
        const PjlValueRow& v = r->values.list->rows[c.row];
        EXPECT_STREQ(v.text, c.text);
        EXPECT_EQ(v.value, c.value);
        EXPECT_EQ(v.flags, c.flags);
        // Links and condition are separate chains of the same type. SORT has the link 61=1 and a
        // condition of four entries, one on the HDD item and three on the memory item.
        EXPECT_EQ(terms(v.links), c.links);
        EXPECT_EQ(terms(v.condition), c.condition);
        EXPECT_EQ(v.name, nullptr);
        EXPECT_EQ(v.extra, nullptr);
    }
}

TEST(OptConstTablesPjl, ModelRowsLinksAndNumbers) {
    // Here the link belongs to the variable row itself, not to one of its values, as USERCODE has
    // no value list.
    EXPECT_EQ(terms(find_variable("USERCODE")->links), std::to_string(ITEM_qdmLogCodeUse) + "=1/0");
    for (const char* name : {"PAPERSCALEH", "PAPERSCALEW"}) {
        SCOPED_TRACE(name);
        // These two rows use the numeric member of values, where rows with their own list use the
        // list member.
        const PjlNumericSpec* numeric = find_variable(name)->values.numeric;
        ASSERT_NE(numeric, nullptr);
        // The condition sits on the numeric spec, while the variable row's own condition stays
        // null, as TableRowsAsGiven checks for both rows.
        EXPECT_EQ(terms(numeric->condition), std::to_string(ITEM_qdmScaleType) + "=1/0");
        EXPECT_EQ(numeric->divisor, 1u);  // identity scaling: a number passes unchanged
        EXPECT_EQ(numeric->multiplier, 1u);
    }
    // RowsAreConsistent does not check the list pointer of number rows, so the variables that must
    // be without a list are also named here.
    for (const char* name : {"MEMORYSIZE", "COPIES", "MARGINODD", "MARGINEVEN", "FORCEFEED"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(find_variable(name)->values.list, nullptr);
    }
}

TEST(OptConstTablesPjl, EveryValueTextIsOneToken) {
    // The line writer puts a value text between "= " and " \r\n"; a blank or a control byte would break the line.
    const PjlVarTable* t = OptGetPjlVariableTable(nullptr);
    for (int32_t i = 0; i < t->count; ++i) {
        const PjlVarRow& r = t->rows[i];
        // Rows without their own list must be skipped first: their list pointer may be null, and
        // the next step reads through it.
        if (!(r.classFlags & PJL_CLASS_OWN_LIST)) continue;
        const int32_t n = OptGetPjlValueCount(r.values.list->rows);
        for (int32_t k = 0; k < n; ++k) {
            SCOPED_TRACE(std::string(r.name) + " row " + std::to_string(k));
            const char* text = r.values.list->rows[k].text;
            ASSERT_NE(text, nullptr);
            ASSERT_GT(std::strlen(text), 0u);
            // Accepts the bytes 0x21 to 0x7E. A byte of 0x80 or more fails whether char is signed,
            // where it is negative, or unsigned, where it is above 0x7E. The cast prints the code
            // instead of an invisible character.
            for (const char* p = text; *p; ++p) EXPECT_TRUE(*p > 0x20 && *p < 0x7F) << int(*p);
        }
    }
}

TEST(OptConstTablesPjl, CompanionTables) {
    // Each count is asserted before its table is indexed, so a shorter table stops the test before
    // a read past the end.
    ASSERT_EQ(OptGetPjlRequiredItemCount(), 4);
    const uint32_t* req = OptGetPjlRequiredItems();
    // The order 8, 7, 46, 13 is part of the check. It is not ascending, so the list must not be
    // sorted.
    EXPECT_EQ(req[0], 8u);
    EXPECT_EQ(req[1], 7u);
    EXPECT_EQ(req[2], 46u);
    EXPECT_EQ(req[3], 13u);

    ASSERT_EQ(OptGetPjlItemRedirectCount(), 1);
    EXPECT_EQ(OptGetPjlItemRedirects()[0].item, 61u);
    EXPECT_EQ(OptGetPjlItemRedirects()[0].viaItem, 119u);

    ASSERT_EQ(OptGetWatermarkPjlFieldCount(), 18);
    struct Case {
        int row;  // from 0
        uint32_t kind, skip, type, item;
    };
    const Case cases[] = {
        {0, 0, 0, 0x10, 929},  {1, 1, 0, 0x10, 930},  {2, 0x10, 2, 4, 941},  {3, 0x10, 0, 8, 942},
        {5, 0x10, 0, 0x100, 0}, {6, 0x10, 0, 1, 939},  {9, 1, 0, 8, 952},     {12, 0, 0, 0x10, 945},
        {14, 0, 0, 1, 951},    {17, 0, 0, 8, 950},
    };
    // Rows are read by position up to 17, the last of the 18 fields. The order of the fields is
    // therefore pinned for the listed rows.
    const WatermarkPjlField* f = OptGetWatermarkPjlFields();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(f[c.row].kindMask, c.kind);
        EXPECT_EQ(f[c.row].skipCount, c.skip);
        EXPECT_EQ(f[c.row].valueType, c.type);
        EXPECT_EQ(f[c.row].itemOrName, c.item);
    }
    EXPECT_STREQ(OptGetWatermarkPjlName(0), "WMKORDER");
    EXPECT_STREQ(OptGetWatermarkPjlName(1), "PAPER");
    // There are names for the indexes 0 and 1; an index beyond either end gives null.
    EXPECT_EQ(OptGetWatermarkPjlName(2), nullptr);
    EXPECT_EQ(OptGetWatermarkPjlName(-1), nullptr);
}

// ---------------------------------------------------------------- allowed values and fixed code lists

TEST(OptConstTablesAllowed, IndexShape) {
    const std::set<uint32_t> ids = item_ids();
    const AllowedValueList* index = OptGetAllowedValueIndex();
    // Kept outside the loop because it is used afterwards as the row count and as the position of
    // the end row.
    uint32_t n = 0;
    for (; index[n].item != 0; ++n) {
        SCOPED_TRACE(index[n].item);
        EXPECT_EQ(ids.count(index[n].item), 1u);
        if (n > 0) {
            // Strictly less, so a repeated item fails as well as a wrong order.
            EXPECT_LT(index[n - 1].item, index[n].item);  // sorted, no item twice
        }
        // Count and pointer are asserted before the values are read. An item without allowed
        // values must have no row at all, as qdmColorMatching shows, and not a row with an empty
        // list.
        ASSERT_GT(index[n].count, 0u);
        ASSERT_NE(index[n].values, nullptr);
        // Starts at the second value and compares it with the one before it. Equal neighbours
        // fail, so a list holds no value twice.
        for (uint32_t k = 1; k < index[n].count; ++k) ASSERT_LT(index[n].values[k - 1], index[n].values[k]);
    }
    EXPECT_EQ(n, ALLOWED_VALUE_ITEM_COUNT);
    EXPECT_EQ(g_allowedValueIndexRows, ALLOWED_VALUE_ITEM_COUNT);
    // The end row must be zero in its other fields too, not just in the item that stops the loop.
    EXPECT_EQ(index[n].count, 0u);
    EXPECT_EQ(index[n].values, nullptr);
}

TEST(OptConstTablesAllowed, ListsAsGiven) {
    struct Case {
        uint16_t item;
        int32_t value;
        BOOL allowed;
    };
    // Many pairs sit on both sides of a range end: paper size 562 is allowed and 563 is not,
    // built-in function 11976 is allowed and 11977 is not. Item 0 must be refused although the end
    // row of the index has that number.
    const Case cases[] = {
        {ITEM_qdmOutputTrayID, 129, 1},    {ITEM_qdmOutputTrayID, 50, 0},   {ITEM_qdmOutputTrayID, 0, 1},
        {ITEM_dmPaperSize, 256, 1},        {ITEM_dmPaperSize, 516, 0},      {ITEM_dmPaperSize, 562, 1},
        {ITEM_dmPaperSize, 563, 0},        {ITEM_dmPaperSize, 9, 0},        {ITEM_qdmOutPaperSize, 9, 1},
        {ITEM_qdmOutPaperSize, 1028, 1},   {ITEM_qdmOutPaperSize, 1029, 0}, {ITEM_qdmNUPType, 32772, 1},
        {ITEM_wdmNUPType, 32773, 0},       {ITEM_wdmBuiltInFunc, 10000, 1}, {ITEM_wdmBuiltInFunc, 11976, 1},
        {ITEM_wdmBuiltInFunc, 11977, 0},   {ITEM_qdmTray32PaperExt3, 449, 1}, {ITEM_qdmTray32PaperExt3, 448, 0},
        {ITEM_qdmTray1Media, 0, 1},        {ITEM_qdmMediaType, 0, 0},       {ITEM_wdmCustomMedia16Quot, 1040, 1},
        {ITEM_qdmReverseCoverDefTray, 15, 1}, {ITEM_qdmReverseCoverDefTray, 12, 0}, {ITEM_qdmLockDstResolutionBoth, 37, 1},
        {ITEM_qdmColorMode, 255, 1},       {ITEM_wdmColorModeText, 132, 0}, {ITEM_qdmCornerPosi, 0, 0},
        {ITEM_qdmWmKind, 128, 1},          {ITEM_qdmWmKind, -1, 0},         {ITEM_qdmColorMatching, 0, 0},
        {ITEM_qdmColorMatching, 1, 0},     {0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.item) + " value " + std::to_string(c.value));
        EXPECT_EQ(OptIsAllowedValue(c.item, c.value), c.allowed);
    }
    // Counts of a few lists whose ranges are easy to get wrong.
    EXPECT_EQ(OptFindAllowedValueList(ITEM_dmPaperSize)->count, 56u);
    EXPECT_EQ(OptFindAllowedValueList(ITEM_wdmBuiltInFunc)->count, 2043u);
    EXPECT_EQ(OptFindAllowedValueList(ITEM_qdmLanguageID)->count, 19u);
    // An item without a list gives null, and OptIsAllowedValue refuses the values tried for it,
    // here 0 and 1. A missing list does not mean that a value goes unchecked.
    EXPECT_EQ(OptFindAllowedValueList(ITEM_qdmColorMatching), nullptr);
    EXPECT_EQ(OptListHasValue(nullptr, 0), 0);
    // Items with the same list share one array.
    EXPECT_EQ(OptFindAllowedValueList(ITEM_qdmTray1Paper)->values, OptFindAllowedValueList(ITEM_qdmTray32PaperExt3)->values);
}

TEST(OptConstTablesAllowed, FixedCodeLists) {
    uint16_t rows = 0;
    const AllowedValueList* table = OptGetFixedCodeTable(&rows);
    // Thirteen lists plus the empty end row, which the row count includes.
    EXPECT_EQ(rows, 14);
    EXPECT_EQ(OptGetFixedCodeTable(nullptr), table);
    EXPECT_EQ(table[13].count, 0u);

    // Count with first and last value tells whether a list has gaps. List 6 has 32 values from
    // 10014 to 10045, a full run; list 7 has 128 values between 10046 and 10353, a span of 308, so
    // it must have a gap.
    struct Case {
        uint16_t index;
        uint32_t count, first, last;
    };
    const Case cases[] = {
        {0, 3, 1, 20},          {1, 6, 2, 22},          {2, 6, 10004, 10009}, {3, 5, 1, 5},   {4, 5, 1, 5},
        {5, 13, 10001, 10355},  {6, 32, 10014, 10045},  {7, 128, 10046, 10353}, {8, 64, 10111, 10174},
        {9, 2, 18, 19},         {10, 2, 21, 22},        {11, 1, 17, 17},      {12, 1, 20, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const AllowedValueList* list = OptGetFixedCodeList(c.index);
        // The getter hands out the table row itself, not a copy.
        ASSERT_EQ(list, &table[c.index]);
        EXPECT_EQ(list->item, FIXED_CODE_LIST_KEY);
        ASSERT_EQ(list->count, c.count);
        EXPECT_EQ(list->values[0], c.first);
        EXPECT_EQ(list->values[c.count - 1], c.last);
        for (uint32_t k = 1; k < list->count; ++k) ASSERT_LT(list->values[k - 1], list->values[k]);
    }
    // Index 13 is a row of the table, but it is the end row; the getter answers null for it just
    // as for an index far outside.
    EXPECT_EQ(OptGetFixedCodeList(13), nullptr);
    EXPECT_EQ(OptGetFixedCodeList(0xFFFF), nullptr);
    EXPECT_EQ(OptIsInFixedCodeList(0, 17), 1);
    EXPECT_EQ(OptIsInFixedCodeList(1, 17), 0);
    EXPECT_EQ(OptIsInFixedCodeList(5, 10355), 1);
    EXPECT_EQ(OptIsInFixedCodeList(5, 10012), 0);
    EXPECT_EQ(OptIsInFixedCodeList(7, 10110), 0);  // between the two runs
    EXPECT_EQ(OptIsInFixedCodeList(13, 20), 0);
}

TEST(OptConstTablesAllowed, FinisherCodes) {
    // The accepted codes are not one range: 135 and 136 lie between accepted codes and are refused
    // below, as is -132, so the sign must not be dropped.
    for (int32_t code : {132, 133, 134, 142, 137, 138, 12, 145}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(OptIsFinisherOptionCode(code), 1);
    }
    for (int32_t code : {0, 11, 135, 136, 139, 146, -132}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(OptIsFinisherOptionCode(code), 0);
    }
}

// ---------------------------------------------------------------- bidirectional maps

TEST(OptConstTablesBidi, TrayMaps) {
    struct Map {
        const BidiCodeMapEntry* rows;
        // First item of the family that the map leads to. The maps share one layout, so a single
        // offset list can check them all.
        uint32_t family;
    };
    const Map maps[] = {
        {OptGetBidiTrayMap1(), ITEM_qdmTrayField0}, {OptGetBidiTrayMap2(), ITEM_qdmTrayOrient0},
        {OptGetBidiTrayMap3(), ITEM_qdmTray1Paper}, {OptGetBidiTrayMap4(), ITEM_qdmTray1Media},
        {OptGetBidiTrayMap5(), ITEM_qdmTrayLock0},
    };
    // device tray code, offset in the family
    const uint32_t offsets[][2] = {{3, 0}, {4, 1}, {12, 1}, {5, 2}, {6, 3}, {8, 5}, {9, 6},
                                   {7, 25}, {11, 25}, {1, 27}, {2, 28}, {101, 29}, {70, 13}};
    for (size_t m = 0; m < std::size(maps); ++m) {
        SCOPED_TRACE(m + 1);
        // Asserted before the rows are indexed by the offset list.
        ASSERT_EQ(map_rows(maps[m].rows), BIDI_TRAY_MAP_ROWS);
        for (size_t i = 0; i < std::size(offsets); ++i) {
            EXPECT_EQ(maps[m].rows[i].deviceCode, offsets[i][0]);
            // Value is the first item of the family plus the offset: device code 8 gives offset 5,
            // the sixth item. Codes may share a target, as 4 and 12 do with offset 1.
            EXPECT_EQ(maps[m].rows[i].value, maps[m].family + offsets[i][1]);
        }
    }
    EXPECT_EQ(map_lookup(OptGetBidiTrayMap3(), 2), ITEM_qdmTray29PaperMulti);
    // Device code 10 is in no row, so the lookup runs to the end row and answers 0.
    EXPECT_EQ(map_lookup(OptGetBidiTrayMap1(), 10), 0u);

    const BidiCodeMapEntry* codes = OptGetBidiTrayCodeMap();
    EXPECT_EQ(map_rows(codes), BIDI_TRAY_MAP_ROWS);
    // Pairs of device code and tray code. Unlike the maps above, this one yields plain codes that
    // follow no common offset: 6 gives 256, while 7 gives 11.
    const uint32_t codeCases[][2] = {{3, 1}, {4, 3}, {12, 5}, {6, 256}, {7, 11}, {2, 4}, {101, 286}, {70, 298}, {10, 0}};
    for (const auto& c : codeCases) {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(map_lookup(codes, c[0]), c[1]);
    }
}

TEST(OptConstTablesBidi, ValueMaps) {
    EXPECT_EQ(map_rows(OptGetBidiValueMapA()), 62u);
    EXPECT_EQ(map_rows(OptGetBidiValueMapB()), 35u);
    EXPECT_EQ(map_rows(OptGetBidiValueMapC()), 63u);
    struct Case {
        const BidiCodeMapEntry* map;
        uint32_t device, value;
    };
    // The same device code means different things in each map: 4 is absent from A, gives 8 in B
    // and 263 in C. An expected value of 0 stands for an absent code.
    const Case cases[] = {
        {OptGetBidiValueMapA(), 0, 2048},  {OptGetBidiValueMapA(), 23, 1},   {OptGetBidiValueMapA(), 1, 2049},
        {OptGetBidiValueMapA(), 274, 552}, {OptGetBidiValueMapA(), 275, 553}, {OptGetBidiValueMapA(), 284, 562},
        {OptGetBidiValueMapA(), 4, 0},     {OptGetBidiValueMapB(), 4, 8},    {OptGetBidiValueMapB(), 74, 518},
        {OptGetBidiValueMapB(), 2, 449},   {OptGetBidiValueMapC(), 45, 520}, {OptGetBidiValueMapC(), 100, 1025},
        {OptGetBidiValueMapC(), 115, 1040},
        // Device codes listed twice: the first row wins.
        {OptGetBidiValueMapC(), 6, 257},   {OptGetBidiValueMapC(), 4, 263},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        EXPECT_EQ(map_lookup(c.map, c.device), c.value);
    }
}

TEST(OptConstTablesBidi, OverridesAreEmpty) {
    for (const BidiCodeMapEntry* map :
         {OptGetBidiTrayMap1Override(), OptGetBidiTrayMap2Override(), OptGetBidiTrayMap3Override(),
          OptGetBidiTrayMap4Override(), OptGetBidiTrayMap5Override(), OptGetBidiTrayCodeMapOverride()}) {
        // An empty override is a valid pointer to a lone end row, not null, so a reader can walk
        // it without a null test.
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map[0].value, 0u);
        EXPECT_EQ(map[0].deviceCode, 0u);
    }
}

// ---------------------------------------------------------------- paper, controls, trays

TEST(OptConstTablesPaper, FitListAndControls) {
    const int32_t* fit = OptGetFitPaperList();
    const int32_t expected[] = {8, 12, 3, 517, 0};
    // The order counts, and the closing 0 is compared as well, since readers of the list have no
    // separate count.
    for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(fit[i], expected[i]);

    ASSERT_EQ(OptGetItemControlCount(), 11);
    struct Case {
        uint16_t item, dialog, control;
    };
    const Case cases[] = {{13, 1002, 2007}, {54, 1002, 2064}, {209, 1002, 2041}, {65, 1042, 2071},
                          {129, 1038, 2635}, {37, 1001, 2001}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const ItemControlEntry* row = OptFindItemDialogControl(c.item);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->dialog, c.dialog);
        EXPECT_EQ(row->control, c.control);
    }
    // Row 10 is the last of the 11 rows; the finder must therefore reach the end of the table to
    // answer for item 37.
    EXPECT_EQ(OptGetItemControlTable()[10].item, 37);
    EXPECT_EQ(OptFindItemDialogControl(0), nullptr);
    EXPECT_EQ(OptFindItemDialogControl(14), nullptr);
}

TEST(OptConstTablesPaper, TrayGroups) {
    const uint32_t cases[][2] = {{2, 0},     {3, 1},   {13624, 1}, {865, 3},     {13627, 4}, {837, 6},
                                 {13254, 14}, {7, 25}, {801, 25},  {618, 27},    {823, 29},  {13551, 286},
                                 {13552, 299}, {1, 0},  {9999, 0}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        // Codes that are not in the table, such as 9999, give group 0. Code 2 gives 0 as well, so
        // a 0 alone does not show that a code is unknown.
        EXPECT_EQ(OptGetTrayGroup(static_cast<uint16_t>(c[0])), c[1]);
    }
    const TrayGroupEntry* t = OptGetTrayGroupTable();
    EXPECT_EQ(t[0].labelId, 13445);
    // The first row is checked apart for its label 13445. From the second row on the label equals
    // the tray code. Starting at 1 also makes the final 32 include that first row.
    size_t n = 1;
    for (; t[n].trayCode != 0; ++n) EXPECT_EQ(t[n].labelId, t[n].trayCode);
    EXPECT_EQ(n, 32u);
}

TEST(OptConstTablesPaper, TrayItemsAndDevmodeVersions) {
    std::set<uint16_t> trays;
    // The list ends at item 0. A tray item listed twice fails at its second place.
    for (const uint16_t* p = OptGetTrayItemList(); *p; ++p) EXPECT_TRUE(trays.insert(*p).second);
    EXPECT_EQ(trays.size(), 34u);
    for (uint16_t item : {13, 123, 997, 999, 1003, 1005, 1009, 1120, 1156, 10276, 10280, 10288})
        EXPECT_EQ(trays.count(item), 1u) << item;
    for (uint16_t item : {0, 14, 1004, 1121, 10281}) EXPECT_EQ(trays.count(item), 0u) << item;

    // Pairs of structure size and specification version in ascending order; 220 bytes with 0x401
    // is the full DEVMODEW of current Windows. Size 0 ends the table.
    const DevmodeVersionEntry* v = OptGetDevmodeVersionTable();
    EXPECT_EQ(v[0].size, 188);
    EXPECT_EQ(v[0].specVersion, 0x320);
    EXPECT_EQ(v[1].size, 212);
    EXPECT_EQ(v[1].specVersion, 0x400);
    EXPECT_EQ(v[2].size, 220);
    EXPECT_EQ(v[2].specVersion, 0x401);
    EXPECT_EQ(v[3].size, 0);
}

// ---------------------------------------------------------------- languages and character sets

TEST(OptConstTablesLanguage, LanguageTable) {
    // The table itself lives with the language lookups (opt_language.cpp); its rows are checked here with the
    // other fixed tables.
    const LanguageEntry* t = OptGetLanguageTable();
    std::set<uint16_t> indexes;
    size_t n = 0;
    // The end mark is LANGUAGE_END and not 0, because index 0 is a real language, the one in the
    // first row.
    for (; t[n].index != LANGUAGE_END; ++n) {
        SCOPED_TRACE(t[n].index);
        EXPECT_TRUE(indexes.insert(t[n].index).second);
        ASSERT_NE(t[n].code, nullptr);
        EXPECT_EQ(std::u16string(t[n].code).size(), 2u);
    }
    EXPECT_EQ(n, 19u);
    // Nineteen distinct unsigned indexes with 18 as the largest must be exactly 0 to 18, so this
    // line and the count together rule out gaps.
    EXPECT_EQ(*indexes.rbegin(), 18);

    struct Case {
        size_t row;
        uint16_t index, primary, sub;
        const char16_t* code;
    };
    // A row number is not a language index: row 15 holds index 16 and row 18 holds index 15.
    // Primary id 0x04 occurs twice, and the sub id tells the two apart, 2 for cs and 1 for ct.
    const Case cases[] = {{0, 0, 0x11, 0, u"jp"}, {1, 1, 0x09, 0, u"us"},  {6, 6, 0x0C, 0, u"fr"},
                          {14, 14, 0x1D, 0, u"sw"}, {15, 16, 0x04, 2, u"cs"}, {16, 17, 0x04, 1, u"ct"},
                          {17, 18, 0x12, 0, u"kr"}, {18, 15, 0x19, 0, u"ru"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(t[c.row].index, c.index);
        EXPECT_EQ(t[c.row].primaryId, c.primary);
        EXPECT_EQ(t[c.row].subId, c.sub);
        EXPECT_EQ(std::u16string(t[c.row].code), std::u16string(c.code));
    }
}

TEST(OptConstTablesLanguage, CharsetTable) {
    const CharsetIndexEntry* t = OptGetCharsetIndexTable();
    size_t n = 0;
    while (t[n].index != 0) ++n;
    EXPECT_EQ(n, CHARSET_TABLE_ROWS);
    auto index_of = [t](uint16_t charset) -> uint16_t {
        // The end test is on the index, since character set 0 is a real key with index 2. Index 0
        // is free to mean "not found", as for 1 and 163.
        for (const CharsetIndexEntry* r = t; r->index != 0; ++r)
            if (r->charset == charset) return r->index;
        return 0;
    };
    // Two character sets may share an index: 129 and 130 both give 13.
    const uint16_t cases[][2] = {{128, 1}, {0, 2}, {238, 3}, {204, 5}, {134, 8}, {222, 12}, {130, 13}, {129, 13},
                                 {1, 0},   {163, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(index_of(c[0]), c[1]);
    }
}

// ---------------------------------------------------------------- custom-size ranges

TEST(OptConstTablesFreeSize, DefaultRanges) {
    const FreeSizeRange* t = OptGetDefaultFreeSizeRanges();
    size_t n = 0;
    for (; t[n].trayCode != 0; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(t[n].platform, FREE_SIZE_PLATFORM_BOTH);
        // Minimum and maximum are compared within each unit system. The metric and inch limits are
        // separate numbers, for example 10204 and 10200, and are not derived from each other here.
        EXPECT_LE(t[n].metricLengthMin, t[n].metricLengthMax);
        EXPECT_LE(t[n].metricWidthMin, t[n].metricWidthMax);
        EXPECT_LE(t[n].inchLengthMin, t[n].inchLengthMax);
        EXPECT_LE(t[n].inchWidthMin, t[n].inchWidthMax);
    }
    EXPECT_EQ(n, 8u);

    struct Case {
        size_t row;
        uint16_t tray, orientation;
        // Metric limits first, then inch; in each group length before width and maximum before
        // minimum. Row 6 thus allows metric lengths from 6600 to 20408 and widths from 3022 to
        // 10204.
        int32_t values[8];
    };
    const Case cases[] = {
        {0, 1, 1, {16818, 6600, 10204, 6600, 16812, 6600, 10200, 6600}},
        {3, 3, 2, {10204, 7558, 10204, 7558, 10200, 7560, 10200, 7560}},
        {4, 2, 1, {16818, 7558, 10204, 6600, 16812, 7560, 10200, 6600}},
        {6, 4, 1, {20408, 6600, 10204, 3022, 20400, 6600, 10200, 3024}},
        {7, 4, 2, {10204, 6600, 10204, 6600, 10200, 6600, 10200, 6600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const FreeSizeRange& r = t[c.row];
        EXPECT_EQ(r.trayCode, c.tray);
        EXPECT_EQ(r.orientation, c.orientation);
        // Must list the fields in the order of Case::values, because the two arrays are compared
        // position by position.
        const int32_t got[8] = {r.metricLengthMax, r.metricLengthMin, r.metricWidthMax, r.metricWidthMin,
                                r.inchLengthMax,   r.inchLengthMin,   r.inchWidthMax,   r.inchWidthMin};
        for (int k = 0; k < 8; ++k) EXPECT_EQ(got[k], c.values[k]) << "limit " << k;
    }
}

TEST(OptConstTablesFreeSize, OverrideAndLockTablesAreEmpty) {
    const FreeSizeModelOverride* o = OptGetModelFreeSizeOverrides();
    // The table exists but its first row is already the end row, so there are no overrides to
    // find; the lock table below has the same shape.
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o[0].table, nullptr);
    EXPECT_EQ(o[0].modelMask, 0u);
    const FreeSizeTrayLock* l = OptGetFreeSizeLockTable();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l[0].trayValue, 0);
}
