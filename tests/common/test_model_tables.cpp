// The sample model's generated constant tables: the rows the design fixes, and the invariants the lookups rely on.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "option/opt_model_tables.h"

namespace {

// Scans from row 0 and returns a pointer into the table itself, or null when no row has the
// number. The symbol test further down requires strictly rising numbers, so at most one row can
// match. The callers assert the result is not null before they read through it.
const SymbolEntry* find_symbol(uint16_t number)
{
    for (uint16_t i = 0; i < g_symbolTable.count; ++i)
        if (g_symbolTable.rows[i].symbol == number)
            return &g_symbolTable.rows[i];
    return nullptr;
}

// The same scan keyed by text: strcmp compares contents, since two equal names need not share an
// address. The first match wins, which is unambiguous because the names are required to be unique.
const SymbolEntry* find_symbol_name(const char* name)
{
    for (uint16_t i = 0; i < g_symbolTable.count; ++i)
        if (std::strcmp(g_symbolTable.rows[i].name, name) == 0)
            return &g_symbolTable.rows[i];
    return nullptr;
}

const DialogRecord* find_dialog(uint16_t id)
{
    for (uint16_t i = 0; i < g_dialogTable.count; ++i)
        if (g_dialogTable.rows[i].templateId == id)
            return &g_dialogTable.rows[i];
    return nullptr;
}

// Takes the dialog as well as the id because control ids repeat between dialogs: 2384 is looked up
// in both 1009 and 4004, and 2823 in both 4011 and 4012.
const ControlRecord* find_control(const DialogRecord* dialog, uint16_t id)
{
    // The null test sits in the loop condition, ahead of the read of controlCount, so a failed
    // find_dialog can be passed straight in and comes back as null. A count of 0 ends the loop
    // before controls, which is null in that case, is indexed.
    for (int16_t i = 0; dialog && i < dialog->controlCount; ++i)
        if (dialog->controls[i].controlId == id)
            return &dialog->controls[i];
    return nullptr;
}

// Returns the first entry of the map and drops the length held beside it in the index. Whoever
// walks the result must stop on the entry whose uiChoiceId is 0.
const ValueMapEntry* find_map(uint16_t item)
{
    for (uint16_t i = 0; i < g_valueMapIndex.count; ++i)
        if (g_valueMapIndex.rows[i].itemId == item)
            return g_valueMapIndex.rows[i].map;
    return nullptr;
}

// The UI id of a stored value in half 1 or 2 of an item's map; 0 when absent.
uint32_t map_ui(uint16_t item, int half, uint32_t stored)
{
    const ValueMapEntry* e = find_map(item);
    if (!e)
        return 0;
    // Skips half - 1 halves, each by running to its zero entry and stepping over it. For item 94
    // and half 2 it passes the first half, so stored value 1 gives 6343, not the 6329 found in
    // half 1. The half asked for must exist in the map, as nothing here checks the length.
    for (int h = 1; h < half; ++h) {
        while (e->uiChoiceId != 0)
            ++e;
        ++e;
    }
    // Stops at the end of the chosen half, so a value held only in another half counts as absent.
    // If a stored value occurs twice, the earlier entry is returned. The result 0 can't be
    // mistaken for a hit, because an entry with id 0 is the terminator.
    for (; e->uiChoiceId != 0; ++e)
        if (e->storedValue == stored)
            return e->uiChoiceId;
    return 0;
}

// Number of zero-ended halves in an item's map of length entries; -1 when the last entry is no terminator or a
// half is empty.
int map_halves(const ValueMapRef& r)
{
    // The length is tested first so that length - 1 can't index ahead of the map when it is 0.
    // Requiring a zero in the last entry also means that the loop below leaves no unfinished half
    // uncounted.
    if (r.length == 0 || r.map[r.length - 1].uiChoiceId != 0)
        return -1;
    int halves = 0;
    uint16_t start = 0;
    for (uint16_t i = 0; i < r.length; ++i) {
        if (r.map[i].uiChoiceId != 0)
            continue;
        // A terminator standing right at the start of a half means the half has no entries. Ids 5,
        // 0, 7, 0 give ends at 1 and 3 with starts 0 and 2, hence two halves; ids 5, 0, 0 reach
        // index 2 with start 2 and give -1.
        if (i == start)
            return -1;
        ++halves;
        start = static_cast<uint16_t>(i + 1);
    }
    return halves;
}

// Copies the slot's text into a string so that the comparison is by content and not by pointer.
// The text must not be null, which the caller asserts beforehand.
std::u16string text_slot(int index)
{
    return g_modelDescription.slots[index].text;
}

}  // namespace

TEST(OptModelTables, DialogTableHoldsTheGivenRows)
{
    // 79 is the full run of dialog symbols, 625 - 547 + 1. The assertion ends the test at once on
    // another count, before the rows are compared.
    ASSERT_EQ(g_dialogTable.count, 79);
    struct Case { uint16_t id; int16_t symbol; const char* name; uint16_t flags; uint32_t help; };
    // A sample of rows, found by template id and not by position. Table order follows the symbol,
    // not the id: 4004 has symbol 569 while 4001 has 596.
    const Case cases[] = {
        {1001, 547, "QPD_IDD_PRESET", 0x0001, 20101},
        {1002, 548, "QPD_IDD_BASIC", 0x0011, 22001},
        {1010, 553, "QPD_IDD_DIALOG_INIT", 0x0005, 20301},
        {1021, 567, "QPD_IDD_DIALOG_USER_PQC", 0x0020, 21601},
        {4004, 569, "QPD_IDD_DIALOG_USER_TTF", 0x0004, 21402},
        {4001, 596, "QPD_FILEOPEN", 0x0100, 0},
        {4015, 605, "QPD_IDD_DIALOG_CREATE_MIDFILES", 0x8000, 0},
        {4019, 609, "QPD_IDD_ADVANCED", 0x000A, 26101},
        {4028, 619, "QPD_IDD_DIALOG_ROTATION3", 0x0004, 20401},
        {4034, 625, "QPD_IDD_DIALOG_FOLDING", 0x0004, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const DialogRecord* d = find_dialog(c.id);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->symbol, c.symbol);
        EXPECT_STREQ(d->name, c.name);
        EXPECT_EQ(d->flags, c.flags);
        EXPECT_EQ(d->helpId, c.help);
        EXPECT_EQ(d->window, nullptr);
        // The dialog's symbol must lead to a row of the symbol table with the same name, so the
        // two tables can't drift apart. Item 0 below marks a symbol that belongs to no item, as is
        // the case for these dialogs.
        const SymbolEntry* s = find_symbol(static_cast<uint16_t>(c.symbol));
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s->name, c.name);
        EXPECT_EQ(s->itemId, 0);
    }
    // Symbols run 547..625 in table order; ids are unique.
    std::set<uint16_t> ids;
    for (uint16_t i = 0; i < g_dialogTable.count; ++i) {
        EXPECT_EQ(g_dialogTable.rows[i].symbol, 547 + i);
        // The second member of insert's result is false for an id already seen. A duplicate would
        // otherwise stay hidden, because find_dialog returns only the first row with an id.
        EXPECT_TRUE(ids.insert(g_dialogTable.rows[i].templateId).second);
        // Compares two truth values: controls is null exactly when the count is 0. A null pointer
        // with a positive count would make find_control read through null.
        EXPECT_EQ(g_dialogTable.rows[i].controlCount == 0, g_dialogTable.rows[i].controls == nullptr);
    }
}

// Checks presence and initial state only; the contents of the preset page's rows are compared in
// the next test. A control that is missing from its dialog ends the test at the assertion, with
// "dialog/control" in the trace.
TEST(OptModelTables, SampleControlsExistWhereTheModulesLookForThem)
{
    struct Case { uint16_t dialog; std::vector<uint16_t> controls; };
    const Case cases[] = {
        {1001, {2001, 2003, 2006, 2007, 2017, 2023, 2025, 2026, 2027, 2029, 2030, 3016}},
        {1002, {2017, 2053}},
        {1003, {2088, 2089, 2090, 2091, 2092, 2406, 2407, 2928, 2929, 2974}},
        {1009, {2384}},
        {4004, {2384}},
        {1017, {2220, 2221, 2222, 2223, 2224, 2225, 2392, 2393, 2394, 2395, 2398, 2399, 2400, 2401}},
        {1041, {2682, 2683, 2684, 2685, 2686, 2687, 2688, 2689, 2690, 2691, 2692, 2693, 2694}},
        {1044, {2776, 2800}},
        {1006, {2133, 2134, 2136}},
        {1021, {2281}},
        {1033, {2455}},
        {4010, {2256, 2574}},
        {4011, {2823, 2825, 2826}},
        {4012, {2823, 2825, 2826}},
        {4024, {3032, 3035, 3038, 3039}},
    };
    for (const Case& c : cases) {
        const DialogRecord* d = find_dialog(c.dialog);
        ASSERT_NE(d, nullptr);
        for (uint16_t id : c.controls) {
            SCOPED_TRACE(std::to_string(c.dialog) + "/" + std::to_string(id));
            const ControlRecord* r = find_control(d, id);
            ASSERT_NE(r, nullptr);
            const SymbolEntry* s = find_symbol(static_cast<uint16_t>(r->symbol));
            ASSERT_NE(s, nullptr);
            // Control symbols start at 626, directly after the last dialog symbol, 625.
            EXPECT_GE(r->symbol, 626);
            // These fields must be zero or null in the table for each control listed.
            EXPECT_EQ(r->secondId, 0);
            EXPECT_EQ(r->node, nullptr);
            EXPECT_EQ(r->item, nullptr);
            EXPECT_EQ(r->state, 0);
            EXPECT_EQ(r->runFlags, 0u);
        }
    }
}

TEST(OptModelTables, GivenControlRowsOfThePresetPage)
{
    struct Case {
        uint16_t id; int16_t symbol; const char* name; uint16_t item; uint16_t type; uint16_t help; uint16_t tooltip;
        uint16_t helpString; int16_t linked; int16_t code; uint16_t lockString; uint16_t lockItem;
    };
    // Ids 2026 and 2027 share symbol 645, so a symbol doesn't identify a single control. The
    // linked column isn't uniform either: 2030 holds 2029, the id of the row above it, while 2025
    // holds 645, the symbol number of 2026 and 2027.
    const Case cases[] = {
        {2001, 626, "QPD_IDC_PRESET_ICONLIST", 37, 50, 10101, 0, 0, 2039, 1, 0, 0},
        {2003, 628, "QPD_IDC_PRESET_BUTTON_CHANGE", 0, 21, 10108, 2503, 0, 0, 0, 0, 0},
        {2006, 631, "QPD_IDC_PRESET_STATIC_SOURCETRAY", 0, 1, 10102, 0, 2004, 0, 0, 10204, 10419},
        {2007, 632, "QPD_IDC_PRESET_CHOICE_SOURCETRAY", 13, 48, 10102, 0, 0, 0, 0, 0, 0},
        {2026, 645, "QPD_RADIOLIST_1", 7, 41, 10109, 0, 0, 0, 0, 0, 0},
        {2027, 645, "QPD_RADIOLIST_1", 7, 41, 10109, 0, 0, 0, 0, 0, 0},
        {2025, 646, "QPD_IDC_PRESET_BMP_ORIENTATION", 0, 2, 10109, 0, 0, 645, 0, 0, 0},
        {2029, 648, "QPD_IDC_PRESET_EDIT_COPIES", 12, 63, 10112, 0, 0, 0, 0, 0, 0},
        {2030, 649, "QPD_IDC_PRESET_SPIN_COPIES", 12, 23, 10112, 0, 0, 2029, 0, 0, 0},
        {3016, 637, "QPD_IDC_PRESET_BUTTON_VERSION", 0, 21, 12812, 0, 0, 0, 250, 0, 0},
    };
    // The dialog is not asserted here. If it were absent, find_control would return null and the
    // assertion on the row would end the test.
    const DialogRecord* d = find_dialog(1001);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const ControlRecord* r = find_control(d, c.id);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->symbol, c.symbol);
        EXPECT_EQ(r->type, c.type);
        EXPECT_EQ(r->helpId, c.help);
        EXPECT_EQ(r->tooltipId, c.tooltip);
        EXPECT_EQ(r->helpStringId, c.helpString);
        EXPECT_EQ(r->linkedId, c.linked);
        EXPECT_EQ(r->builtInCode, c.code);
        EXPECT_EQ(r->lockStringId, c.lockString);
        EXPECT_EQ(r->lockItemId, c.lockItem);
        // The name and the item are checked through the symbol table, reached by the row's symbol
        // number.
        const SymbolEntry* s = find_symbol(static_cast<uint16_t>(c.symbol));
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s->name, c.name);
        EXPECT_EQ(s->itemId, c.item);
    }
}

TEST(OptModelTables, GivenSymbolsAndPrimarySymbols)
{
    struct Case { const char* name; uint16_t number; uint16_t item; };
    // Goes from name to number, the opposite way to the dialog and control tests. In the five qdm
    // rows the item is the number plus 694, for instance 10 and 704, or 28 and 722; the last two
    // rows don't follow this.
    const Case cases[] = {
        {"QPD_qdmJobBinder", 10, 704},
        {"QPD_qdmGAInstalled", 11, 705},
        {"QPD_qdmCallSrc", 12, 706},
        {"QPD_qdmPropertyType", 24, 718},
        {"QPD_qdmBidiFunc", 28, 722},
        {"QPD_IDC_PRESET_ICONLIST", 626, 37},
        {"QPD_RADIOLIST_1", 645, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SymbolEntry* s = find_symbol_name(c.name);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->symbol, c.number);
        EXPECT_EQ(s->itemId, c.item);
    }
    struct Named { const char* name; uint16_t item; };
    const Named named[] = {
        {"QPD_DeviceName", 1}, {"QPD_PrintQuality", 14}, {"QPD_PreviewPrint", 1420},
        {"QPD_Fin_QGPortSet", 730}, {"QPD_Fin_QCNAEUPunchSupportSize", 765}, {"QPD_Fin_QGNAEUPunchSupportSize", 809},
        {"QPD_Fin_QBExNAEUPunchSupportSize", 817}, {"QPD_PrintPaperOrient", 819}, {"QPD_ResolutionOverCheck", 835},
        {"QPD_CustomMedia13QuotCheck", 863}, {"QPD_CustomMediaNotSupportBank", 887},
        {"QPD_IDC_BASIC_BMP_PRINTER", 1544}, {"QPD_IDC_HIDDEN_FUNC", 1555},
        {"QPD_ConvertDevmode", 0}, {"QPD_ConditionOption", 0},
    };
    for (const Named& n : named) {
        SCOPED_TRACE(n.name);
        const SymbolEntry* s = find_symbol_name(n.name);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->itemId, n.item);
        // These rows give no exact number, so only the range is checked. Items from 1544 up belong
        // to the two QPD_IDC_ names and need a control symbol; the others, including those with
        // item 0, must lie below 482, where the message symbols begin.
        if (n.item >= 1544) {
            EXPECT_GE(s->symbol, 626);
        } else {
            EXPECT_LT(s->symbol, 482);
        }
    }
    // dmPaperSize's primary symbol is a control symbol.
    const SymbolEntry* paper = find_symbol_name("QPD_IDC_PRESET_CHOICE_PAPERSIZE");
    ASSERT_NE(paper, nullptr);
    EXPECT_EQ(paper->itemId, 8);
    EXPECT_GE(paper->symbol, 626);
    // The comparison in the loop runs only if a row for item 8 exists. Without this flag an index
    // lacking that row would pass.
    bool found = false;
    for (uint16_t i = 0; i < g_itemSymbolIndex.count; ++i)
        if (g_itemSymbolIndex.rows[i].itemId == 8) {
            EXPECT_EQ(g_itemSymbolIndex.rows[i].symbol, paper->symbol);
            found = true;
        }
    EXPECT_TRUE(found);
}

TEST(OptModelTables, SymbolNumbersAndNamesAreUniqueAndInTheirRanges)
{
    std::set<std::string> names;
    for (uint16_t i = 0; i < g_symbolTable.count; ++i) {
        const SymbolEntry& s = g_symbolTable.rows[i];
        SCOPED_TRACE(s.name);
        // Strictly rising numbers prove order and uniqueness in one comparison with the previous
        // row. Row 0 has no predecessor and is skipped.
        if (i > 0) {
            EXPECT_LT(g_symbolTable.rows[i - 1].symbol, s.symbol);
        }
        EXPECT_TRUE(names.insert(s.name).second);
        // Number 0 must stay free, because enumerator rows without an item carry symbol 0.
        EXPECT_NE(s.symbol, 0);
        const std::string name = s.name;
        if (s.symbol >= 482 && s.symbol <= 546) {
            // Takes the last seven characters, the length of "Message". The name must have at
            // least seven, otherwise the subtraction wraps around and substr throws.
            EXPECT_EQ(name.substr(name.size() - 7), "Message");
        }
        if (s.symbol >= 626) {
            // rfind with position 0 can match only at the start of the string, so each call is a
            // prefix test.
            EXPECT_TRUE(name.rfind("QPD_IDC_", 0) == 0 || name.rfind("QPD_RADIOLIST_", 0) == 0 ||
                        name.rfind("QPD_ITEM_", 0) == 0);
        }
    }
    // Every primary symbol resolves to a symbol of the same item.
    for (uint16_t i = 0; i < g_itemSymbolIndex.count; ++i) {
        // Several symbols can carry one item, as 648 and 649 both carry item 12. The index settles
        // on one for each item it lists, and the rising item ids ensure that no item is listed
        // twice.
        const ItemSymbolEntry& e = g_itemSymbolIndex.rows[i];
        SCOPED_TRACE(e.itemId);
        if (i > 0) {
            EXPECT_LT(g_itemSymbolIndex.rows[i - 1].itemId, e.itemId);
        }
        const SymbolEntry* s = find_symbol(e.symbol);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->itemId, e.itemId);
    }
}

TEST(OptModelTables, MessagesLieInTheirSymbolRange)
{
    ASSERT_GT(g_messageTable.count, 0);
    // The range 482 to 546 has 65 numbers. Fewer messages are allowed, so gaps are valid and a
    // row's position doesn't give its symbol.
    ASSERT_LE(g_messageTable.count, 65);
    for (uint16_t i = 0; i < g_messageTable.count; ++i) {
        const MessageEntry& m = g_messageTable.rows[i];
        SCOPED_TRACE(m.name);
        EXPECT_GE(m.symbol, 482);
        EXPECT_LE(m.symbol, 546);
        if (i > 0) {
            EXPECT_LT(g_messageTable.rows[i - 1].symbol, m.symbol);
        }
        EXPECT_NE(m.textId, 0);
        // The OR is 0 only when both fields are 0.
        EXPECT_EQ(m.reserved1 | m.reserved2, 0);
        EXPECT_EQ(m.reserved3, 0u);
        const SymbolEntry* s = find_symbol(m.symbol);
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s->name, m.name);
    }
    for (const char* given : {"QPD_ScaleIllegalMessage", "QPD_DuplexOnMessage"}) {
        SCOPED_TRACE(given);
        bool found = false;
        for (uint16_t i = 0; i < g_messageTable.count; ++i)
            found = found || std::strcmp(g_messageTable.rows[i].name, given) == 0;
        EXPECT_TRUE(found);
    }
}

TEST(OptModelTables, EnumeratorRowsResolveToTheirItemsPrimarySymbol)
{
    for (const EnumeratorTable* table : {&g_enumeratorTable, &g_resourceIdTable}) {
        // The set is created anew for each table, so a name may appear once in both tables but not
        // twice in one.
        std::set<std::string> names;
        for (uint16_t i = 0; i < table->count; ++i) {
            const EnumeratorEntry& e = table->rows[i];
            SCOPED_TRACE(e.name);
            EXPECT_TRUE(names.insert(e.name).second);
            EXPECT_EQ(e.reserved, 0u);
            // A row without an item must have neither a symbol nor a tied value. It is skipped
            // before the lookup, which would fail because no symbol has number 0.
            if (e.itemId == 0) {
                EXPECT_EQ(e.symbol, 0);
                EXPECT_EQ(e.tied, 0u);
                continue;
            }
            // The symbol has to exist and carry the row's own item; g_itemSymbolIndex is not
            // consulted here.
            const SymbolEntry* s = find_symbol(e.symbol);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->itemId, e.itemId);
        }
    }
}

TEST(OptModelTables, GivenEnumeratorsAndOverlapOfBothTables)
{
    struct Case { const EnumeratorTable* table; const char* name; uint16_t item; uint64_t publicValue; };
    // The custom media values count up from 1024: CUSTOM1 is 1025 and CUSTOM16 is 1040, the latter
    // the same in both tables although the names differ.
    const Case cases[] = {
        {&g_enumeratorTable, "IDS_PAPERSIZE_A4", 8, 9},
        {&g_enumeratorTable, "DMRESO_600DPI", 14, 600},
        {&g_enumeratorTable, "IDS_MEDIATYPE_CUSTOM1", 54, 1025},
        {&g_enumeratorTable, "IDS_MEDIATYPE_CUSTOM16", 54, 1040},
        {&g_resourceIdTable, "DMMEDIA_STANDARD", 54, 1},
        {&g_resourceIdTable, "DMMEDIA_TRANSPARENCY", 54, 2},
        {&g_resourceIdTable, "DMMEDIA_THICK", 54, 257},
        {&g_resourceIdTable, "DMMEDIA_ENVELOPE", 54, 276},
        {&g_resourceIdTable, "DMMEDIA_CUSTOM16", 54, 1040},
        {&g_resourceIdTable, "DMORIENT_PORTRAIT", 7, 1},
        {&g_resourceIdTable, "DMORIENT_LANDSCAPE", 7, 2},
        {&g_resourceIdTable, "IDS_RANG_MM_LENGTH", 0, 13273},
        {&g_resourceIdTable, "IDS_OUTPUT_UPPER9", 0, 821},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EnumeratorEntry* hit = nullptr;
        for (uint16_t i = 0; i < c.table->count && !hit; ++i)
            if (std::strcmp(c.table->rows[i].name, c.name) == 0)
                hit = &c.table->rows[i];
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(hit->itemId, c.item);
        EXPECT_EQ(hit->publicValue, c.publicValue);
    }
    // Custom media n names UI id 13707 + n in both tables: the lookup finds the enumerator row first.
    int both = 0;
    // Counts pairs of rows, one from each table, that agree in item and value. Item 0 is left out
    // because rows without an item have nothing in common even when their values are equal.
    for (uint16_t i = 0; i < g_enumeratorTable.count; ++i)
        for (uint16_t j = 0; j < g_resourceIdTable.count; ++j)
            if (g_enumeratorTable.rows[i].itemId == g_resourceIdTable.rows[j].itemId &&
                g_enumeratorTable.rows[i].itemId != 0 &&
                g_enumeratorTable.rows[i].value == g_resourceIdTable.rows[j].value)
                ++both;
    EXPECT_GT(both, 0);
}

TEST(OptModelTables, GivenValueMaps)
{
    struct Case { uint16_t item; int half; uint32_t stored; uint32_t ui; };
    std::vector<Case> cases = {
        {8, 1, 1, 48}, {8, 1, 2, 0xFFFF},
        {94, 1, 1, 6329}, {94, 2, 1, 6343},
        {37, 1, 0xFFFFFFFFu, 118},
    };
    // Adds stored values 0 to 15, which map to 119 to 134. The entry 0xFFFFFFFF above fits the
    // same row of numbers: it is -1 in 32 bits, and 119 - 1 is 118.
    for (uint32_t p = 0; p < 16; ++p)
        cases.push_back({37, 1, p, 119 + p});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.item) + ":" + std::to_string(c.stored));
        EXPECT_EQ(map_ui(c.item, c.half, c.stored), c.ui);
    }
}

// The print size list's custom entry stands for the custom print size (448),
// not for the source paper's user-defined size (256), so that a program's
// output paper code 448 and the list's entry are the same size.
TEST(OptModelTables, CustomPrintSizeIsTheOutputPaperCode)
{
    EXPECT_EQ(map_ui(46, 1, 448), 59u);
    // The 0 means that the stored value isn't in the map.
    EXPECT_EQ(map_ui(46, 1, 256), 0u);
}

TEST(OptModelTables, ValueMapsAreTerminatedAndHaveTheirHalves)
{
    for (uint16_t i = 0; i < g_valueMapIndex.count; ++i) {
        const ValueMapRef& r = g_valueMapIndex.rows[i];
        SCOPED_TRACE(r.itemId);
        if (i > 0) {
            EXPECT_LT(g_valueMapIndex.rows[i - 1].itemId, r.itemId);
        }
        // Must come before map_halves, which reads the last entry through this pointer.
        ASSERT_NE(r.map, nullptr);
        // These four items need exactly two halves, and each other item exactly one. A new map
        // with two halves has to be added here, or both the count and the walk below go wrong.
        const bool twoHalves = r.itemId == 92 || r.itemId == 94 || r.itemId == 120 || r.itemId == 121;
        EXPECT_EQ(map_halves(r), twoHalves ? 2 : 1);
        // Every UI id of the map is named by an enumerator or resource-id row of the item.
        const ValueMapEntry* e = r.map;
        // The inner loop stops on a terminator and the outer step moves past it, so e lands on the
        // first entry of the next half.
        for (int half = 0; half < (twoHalves ? 2 : 1); ++half, ++e) {
            for (; e->uiChoiceId != 0; ++e) {
                // 0xFFFF is exempt from needing a name. Item 8 maps stored value 2 to it.
                if (e->uiChoiceId == 0xFFFF)
                    continue;
                bool named = false;
                // Either table may supply the name, but the item must match along with the value,
                // so an equal value under another item doesn't count.
                for (const EnumeratorTable* t : {&g_enumeratorTable, &g_resourceIdTable})
                    for (uint16_t k = 0; k < t->count; ++k)
                        named = named || (t->rows[k].itemId == r.itemId && t->rows[k].value == e->uiChoiceId);
                EXPECT_TRUE(named) << "UI id " << e->uiChoiceId;
            }
        }
    }
    // The loop above sees only maps that exist, so items that must have one are looked up
    // explicitly.
    for (uint16_t item : {92, 94, 120, 121, 8, 37})
        EXPECT_NE(find_map(item), nullptr) << item;
}

TEST(OptModelTables, ItemFlagListsAndSpecialCodes)
{
    int preset = 0, quality = 0, stamp = 0, special = 0;
    for (uint16_t i = 0; i < g_itemFlagsIndex.count; ++i) {
        const ItemFlagsEntry& e = g_itemFlagsIndex.rows[i];
        SCOPED_TRACE(e.itemId);
        if (i > 0) {
            EXPECT_LT(g_itemFlagsIndex.rows[i - 1].itemId, e.itemId);
        }
        // Permits only the bits 0x4, 0x10 and 0x40, whose sum is 0x54. A new flag bit needs this
        // mask widened.
        EXPECT_EQ(e.flags & ~0x54u, 0u);
        preset += (e.flags & 0x4) != 0;
        quality += (e.flags & 0x10) != 0;
        stamp += (e.flags & 0x40) != 0;
        special += e.specialCode != 0;
        // 0x44 is 0x40 plus 0x4, so item 118 is counted under both preset and stamp.
        if (e.itemId == 118) {
            EXPECT_EQ(e.flags, 0x44);
        }
    }
    EXPECT_GT(preset, 0);
    EXPECT_GT(quality, 0);
    EXPECT_GT(stamp, 0);
    // The 15 items that carry a special code.
    const std::set<uint16_t> withCode = {1, 69, 96, 97, 98, 99, 111, 210, 691, 692, 697, 992, 993, 1251, 1452};
    // The count and the loop below work together. The loop checks the rows present, so an expected
    // item with no row at all would go unnoticed there; as item ids are unique, 15 coded rows that
    // all belong to the set must be the whole set.
    EXPECT_EQ(special, static_cast<int>(withCode.size()));
    for (uint16_t i = 0; i < g_itemFlagsIndex.count; ++i) {
        const ItemFlagsEntry& e = g_itemFlagsIndex.rows[i];
        EXPECT_EQ(e.specialCode != 0, withCode.count(e.itemId) == 1) << e.itemId;
        EXPECT_LE(e.specialCode, 13);
    }
}

TEST(OptModelTables, ModelDescriptionSlots)
{
    struct Num { int slot; uint32_t value; };
    // Some values stand in two slots, 999 for the copies and 322 for versions, and each slot is
    // compared separately.
    const Num nums[] = {
        {MODEL_SLOT_SPEC_VERSION, 0x401}, {MODEL_SLOT_DRIVER_VERSION, 0x400}, {MODEL_SLOT_DEFAULT_FIELDS, 0x7F03},
        {MODEL_SLOT_MAX_COPIES, 999}, {MODEL_SLOT_LANDSCAPE_ROTATION, 90}, {MODEL_SLOT_FALLBACK_RESOLUTION, 600},
        {MODEL_SLOT_DEFAULT_PAPER_SIZE, 9}, {MODEL_SLOT_DEFAULT_SCALE, 100}, {MODEL_SLOT_DEFAULT_SOURCE, 7},
        {MODEL_SLOT_DEFAULT_TT_OPTION, 3}, {MODEL_SLOT_DEFAULT_COLLATE, 0}, {MODEL_SLOT_SCALE_MAX, 1000},
        {MODEL_SLOT_COPIES_MAX, 999}, {MODEL_SLOT_MODEL_TAG, 0x76697270}, {MODEL_SLOT_MODEL_VERSION, 322},
        {MODEL_SLOT_MACHINE_ID, 96}, {MODEL_SLOT_DRIVER_TYPE, 1}, {MODEL_SLOT_VALIDATOR_DEFAULT_45, 0},
        {MODEL_SLOT_UNUSED_46, 16}, {MODEL_SLOT_UNUSED_47, 32}, {MODEL_SLOT_RESTORE_FILE_VERSION, 322},
        {MODEL_SLOT_FREE_WIDTH_MIN, 3022}, {MODEL_SLOT_FREE_WIDTH_MAX, 10204}, {MODEL_SLOT_FREE_LENGTH_MIN, 6600},
        {MODEL_SLOT_FREE_LENGTH_MAX, 20408},
    };
    for (const Num& n : nums) {
        // The constants are indexes from 0, and the trace prints the index plus one. A failure
        // reported under 65 therefore concerns index 64.
        SCOPED_TRACE(n.slot + 1);
        EXPECT_EQ(g_modelDescription.slots[n.slot].number, n.value);
    }
    struct Text { int slot; const char16_t* value; };
    const Text texts[] = {
        {MODEL_SLOT_SETTINGS_INI, u"QM52T417.ini"}, {MODEL_SLOT_OUTPUT_MODULE, u"QM52T124.DLL"},
        {MODEL_SLOT_DEFAULT_FORM_NAME, u"A4"}, {MODEL_SLOT_CDC_VERSION_TEXT, u"01.00"},
        {MODEL_SLOT_FALLBACK_DRIVER_NAME, u"US"}, {MODEL_SLOT_UNUSED_51, u""}, {MODEL_SLOT_MODEL_INI, u"QM52T419.ini"},
        {MODEL_SLOT_API_LIBRARY, u"qumaexc.DLL"}, {MODEL_SLOT_RESOURCE_MODULE, u"qx622d64.dll"},
        {MODEL_SLOT_COMPILED_MODEL_VERSION, u"7.68"}, {MODEL_SLOT_INSTALL_INI, u"QMINST.INI"},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(t.slot + 1);
        // Has to precede text_slot, which builds a string from the pointer and can't do so from
        // null.
        ASSERT_NE(g_modelDescription.slots[t.slot].text, nullptr);
        EXPECT_EQ(text_slot(t.slot), std::u16string(t.value));
    }
    EXPECT_EQ(MODEL_SLOT_MODEL_LIST, 64);
    // Compares addresses: the slot must point to g_modelNameTable itself, not to a table with
    // equal contents.
    EXPECT_EQ(g_modelDescription.slots[MODEL_SLOT_MODEL_LIST].models, &g_modelNameTable);
    ASSERT_GT(g_modelNameTable.count, 0);
    std::set<std::u16string> names;
    for (uint16_t i = 0; i < g_modelNameTable.count; ++i) {
        EXPECT_TRUE(names.insert(g_modelNameTable.rows[i].name).second);
        EXPECT_EQ(g_modelNameTable.rows[i].reserved, 0u);
        EXPECT_EQ(g_modelNameTable.rows[i].flags, 1u);
    }
}

TEST(OptModelTables, ResolutionAndCustomMediaTables)
{
    // Compared by position, since the codes are not sorted: 6 comes first and 20 follows 37. The
    // resolution doesn't identify a row, as codes 3, 17, 18, 19, 36 and 20 all stand for 600 by
    // 600. The final row of zeros is part of the expected table.
    const ResolutionEntry expected[] = {
        {6, 200, 200}, {1, 300, 300}, {2, 400, 400}, {3, 600, 600}, {4, 1200, 1200}, {5, 2400, 2400},
        {17, 600, 600}, {18, 600, 600}, {19, 600, 600}, {33, 150, 150}, {34, 300, 300}, {35, 300, 300},
        {36, 600, 600}, {37, 1200, 1200}, {20, 600, 600}, {0, 0, 0},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g_resolutionTable[i].code, expected[i].code);
        EXPECT_EQ(g_resolutionTable[i].xDpi, expected[i].xDpi);
        EXPECT_EQ(g_resolutionTable[i].yDpi, expected[i].yDpi);
    }
    // Media numbers start at 1 and rows at 0, hence n - 1. For n = 16, row 15 holds string 13723
    // and items 1511, 1527 and 1543. The three item blocks, 1496 to 1511, 1512 to 1527 and 1528 to
    // 1543, adjoin without overlapping, so a seventeenth medium would run into the next block.
    for (uint16_t n = 1; n <= 16; ++n) {
        SCOPED_TRACE(n);
        const CustomMediaEntry& e = g_customMediaTable[n - 1];
        EXPECT_EQ(e.media, n);
        EXPECT_EQ(e.stringId, 13707 + n);
        EXPECT_EQ(e.quotItem, 1495 + n);
        EXPECT_EQ(e.nameItem, 1511 + n);
        EXPECT_EQ(e.charsetItem, 1527 + n);
    }
    // The table has a seventeenth row with media 0, a number that none of the sixteen rows before
    // it uses.
    EXPECT_EQ(g_customMediaTable[16].media, 0);
}
