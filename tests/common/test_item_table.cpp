// The generated option item table: row order, layout of the three value
// sections, type words of known rows, names and storage columns.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "option/opt_item_ids.h"
#include "option/opt_model_tables.h"

namespace {

const ItemDefinition* Row(uint16_t id)
{
    for (const ItemDefinition& row : g_itemDefinitions) {
        if (row.id == id) return &row;
    }
    return nullptr;
}

std::u16string Text(const WCHAR* text) { return text ? std::u16string(text) : std::u16string(); }

// The value-map index row of an item, or null when the item has no value map.
const ValueMapRef* MapRef(uint64_t id)
{
    for (uint16_t i = 0; i < g_valueMapIndex.count; ++i) {
        if (g_valueMapIndex.rows[i].itemId == id) return &g_valueMapIndex.rows[i];
    }
    return nullptr;
}

// Number of zero-ended halves in an index row's array.
int MapHalves(const ValueMapRef& ref)
{
    int halves = 0;
    for (uint16_t i = 0; i < ref.length; ++i) {
        if (ref.map[i].uiChoiceId == 0) ++halves;
    }
    return halves;
}

uint32_t SectionSize(uint32_t section)
{
    switch (section) {
    case VALUE_SECTION_DEVMODE: return VALUE_SECTION_DEVMODE_SIZE;
    case VALUE_SECTION_PRINTER: return VALUE_SECTION_PRINTER_SIZE;
    case VALUE_SECTION_WORK: return VALUE_SECTION_WORK_SIZE;
    }
    return 0;
}

// Owner of each byte of a section: the item id, or for a bit word the id of its
// first bit item. Bit items of one word (same offset and width) share it;
// wdmWmPosiTile (940) is the one bit item that lives in another item's byte.
struct SectionMap {
    std::vector<int> owner;
};

std::map<uint32_t, SectionMap> BuildSectionMaps(std::vector<std::string>* faults)
{
    std::map<uint32_t, SectionMap> maps;
    std::map<std::pair<uint32_t, uint64_t>, std::pair<uint32_t, uint32_t>> words;  // (section, offset) -> (width, bits used)
    for (uint32_t s = 1; s <= 3; ++s) maps[s].owner.assign(SectionSize(s), 0);
    for (const ItemDefinition& row : g_itemDefinitions) {
        const uint32_t section = ItemTypeSection(row.type);
        const uint32_t width = ItemTypeWidth(row.type);
        const uint32_t kind = ItemTypeKind(row.type);
        if (row.offset + width > SectionSize(section)) {
            faults->push_back("item " + std::to_string(row.id) + " ends past its section");
            continue;
        }
        std::vector<int>& owner = maps[section].owner;
        if (ItemKindIsBit(kind)) {
            auto& word = words[{section, row.offset}];
            if (word.first != 0 && word.first != width) {
                faults->push_back("bit item " + std::to_string(row.id) + " in a word of another width");
            }
            if (word.second & (1u << ItemKindBit(kind))) {
                faults->push_back("bit of item " + std::to_string(row.id) + " used twice");
            }
            word.first = width;
            word.second |= 1u << ItemKindBit(kind);
            if (row.id == ITEM_wdmWmPosiTile) continue;  // in wdmWmPosi's byte: a known row below
        }
        for (uint64_t b = row.offset; b < row.offset + width; ++b) {
            const int mine = ItemKindIsBit(kind) ? -static_cast<int>(row.offset) - 1 : static_cast<int>(row.id);
            if (owner[b] != 0 && owner[b] != mine) {
                faults->push_back("item " + std::to_string(row.id) + " overlaps at byte " + std::to_string(b));
                break;
            }
            owner[b] = mine;
        }
    }
    return maps;
}

}  // namespace

TEST(OptItemTable, RowsAreInIdOrderWithTwoDenseRuns)
{
    ASSERT_EQ(ITEM_COUNT, 1989);
    ASSERT_EQ(std::size(g_itemDefinitions), 1989u);
    // The lookup by id relies on index arithmetic: row = id - 1 below 1556,
    // row = id - 10001 + 1555 above 10000.
    for (size_t i = 0; i < std::size(g_itemDefinitions); ++i) {
        const uint64_t expected = i < 1555 ? i + 1 : i - 1555 + 10001;
        ASSERT_EQ(g_itemDefinitions[i].id, expected) << "row " << i;
    }
    EXPECT_EQ(g_itemDefinitions[1554].id, 1555u);
    EXPECT_EQ(g_itemDefinitions[1555].id, 10001u);
    EXPECT_EQ(g_itemDefinitions[1988].id, 10434u);
    static_assert(ITEM_dmDeviceName == 1 && ITEM_qdmServerLogCode == 10001);
    static_assert(ITEM_qdmLockDstResolutionBoth == 10434 && ITEM_IDC_HIDDEN_FUNC == 1555);
}

TEST(OptItemTable, SectionsFollowIdRangesAndEndAtTheirSizes)
{
    uint64_t end[4] = {};
    for (const ItemDefinition& row : g_itemDefinitions) {
        const uint32_t section = ItemTypeSection(row.type);
        uint32_t expected = VALUE_SECTION_WORK;
        if (row.id <= 722) expected = VALUE_SECTION_DEVMODE;
        else if ((row.id >= 1453 && row.id <= 1543) || row.id >= 10001) expected = VALUE_SECTION_PRINTER;
        ASSERT_EQ(section, expected) << "item " << row.id;
        EXPECT_EQ(row.type & 0x00FF0000u, 0u) << "item " << row.id;
        end[section] = std::max<uint64_t>(end[section], row.offset + ItemTypeWidth(row.type));
    }
    EXPECT_EQ(end[VALUE_SECTION_DEVMODE], 1236u);
    EXPECT_EQ(end[VALUE_SECTION_PRINTER], 5264u);
    EXPECT_EQ(end[VALUE_SECTION_WORK], 3580u);
    EXPECT_EQ(end[1] + end[2] + end[3], 10080u);
}

TEST(OptItemTable, KnownRowsHaveExactTypeWordsAndOffsets)
{
    struct Case {
        uint16_t id;
        ItemType type;
        uint64_t offset;
        const char16_t* name;  // null: the item has no name of its own
    };
    const Case cases[] = {
        {1, 0x4B000040, 0, u"dmDeviceName"},             // wide text, 64 bytes
        {6, 0x46000004, 72, u"dmFields"},                // u32
        {7, 0x42000002, 76, u"dmOrientation"},           // i16
        {20, 0x4B000040, 102, u"dmFormName"},
        {27, 0x46000004, 188, u"dmICMMethod"},
        {55, 0x50000004, 436, u"qdmFuncSelectScale"},    // bit 0 of a u32 word
        {86, 0x6F000004, 436, u"qdmFuncSelectReserve1"}, // bit 31 of the same word
        {88, 0x50000001, 441, u"qdmScaleCentering"},     // bit 0 of a byte
        {168, 0x5F000002, 576, u"qdmQualityFuncReducedToneLevel"},  // bit 15 of a u16 word
        {138, 0x41000001, 568, u"qdmBrightness"},        // i8
        {203, 0x4A000009, 606, u"qdmUserCode"},          // 8-bit text, 9 bytes
        {704, 0x46000004, 224, nullptr},                 // qdmJobBinder
        {722, 0x44000001, 1235, nullptr},                // qdmBidiFunc, last device-mode byte
        {10001, 0x84000001, 0, u"qdmServerLogCode"},     // section 2 starts at 0
        {10005, 0x86000004, 16, u"qdmFontTable"},        // buffer handle in a 4-byte field
        {10289, 0x83000004, 320, u"qdmTotalCounter"},    // i32
        {10434, 0x85000002, 342, u"qdmLockDstResolutionBoth"},
        {1453, 0x8A000011, 860, u"wdmPrintPostTray1Name"},  // the second run of section 2
        {1543, 0x86000004, 5260, u"wdmMedia16NameCharSet"},
        {723, 0xD0000004, 0, nullptr},                   // first device condition
        {915, 0xCA000021, 24, u"wdmFreeSizeName"},       // first item after the condition words
        {939, 0xC4000001, 1333, u"wdmWmPosi"},
        {940, 0xD6000001, 1333, u"wdmWmPosiTile"},       // bit 6 of wdmWmPosi's byte
        {970, 0xC1000001, 1928, u"wdmBrightnessText"},   // i8 in section 3
        {1555, 0xC2000002, 3578, nullptr},               // last working value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const ItemDefinition* row = Row(c.id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->type, c.type);
        EXPECT_EQ(row->offset, c.offset);
        EXPECT_EQ(Text(row->name), Text(c.name));
        EXPECT_EQ(row->name == nullptr, c.name == nullptr);
    }
}

TEST(OptItemTable, NoItemsOverlapAndDeviceModeGapBytesStayFree)
{
    std::vector<std::string> faults;
    const std::map<uint32_t, SectionMap> maps = BuildSectionMaps(&faults);
    EXPECT_TRUE(faults.empty()) << faults.front();

    // The device-mode bytes that carry no item: the private header fields and
    // signature, the gaps between items and the reserved run before the
    // environment bytes.
    std::set<uint32_t> gaps;
    const std::pair<uint32_t, uint32_t> ranges[] = {
        {220, 223}, {349, 367}, {371, 371}, {402, 403}, {430, 431}, {447, 447}, {453, 453},
        {537, 537}, {545, 545}, {549, 549}, {553, 553}, {565, 565}, {739, 739}, {813, 815},
        {886, 887}, {895, 895}, {1014, 1015}, {1061, 1061}, {1117, 1117}, {1126, 1127},
        {1171, 1171}, {1188, 1217},
    };
    for (const auto& [first, last] : ranges) {
        for (uint32_t b = first; b <= last; ++b) gaps.insert(b);
    }
    std::set<uint32_t> unowned;
    const std::vector<int>& devmode = maps.at(VALUE_SECTION_DEVMODE).owner;
    for (uint32_t b = 0; b < devmode.size(); ++b) {
        if (devmode[b] == 0) unowned.insert(b);
    }
    EXPECT_EQ(unowned, gaps);

    // Section 2: the per-printer option items end at 344, the tray names start at 860.
    const std::vector<int>& printer = maps.at(VALUE_SECTION_PRINTER).owner;
    for (uint32_t b = 344; b < 860; ++b) {
        ASSERT_EQ(printer[b], 0) << "section 2 byte " << b;
    }
    EXPECT_NE(printer[343], 0);
    EXPECT_NE(printer[860], 0);
}

TEST(OptItemTable, DeviceConditionsAreSixWordsOfBits)
{
    // Bit K of word j is item 723 + 32j + K, at offset 4j of the working values.
    for (uint16_t id = 723; id <= 914; ++id) {
        SCOPED_TRACE(id);
        const ItemDefinition* row = Row(id);
        ASSERT_NE(row, nullptr);
        const uint32_t j = (id - 723) / 32, k = (id - 723) % 32;
        EXPECT_EQ(row->type, MakeItemType(ITEM_KIND_BIT0 + k, 4, VALUE_SECTION_WORK));
        EXPECT_EQ(row->offset, 4u * j);
        EXPECT_EQ(row->name, nullptr);
        EXPECT_EQ(row->store, static_cast<uint64_t>(ITEM_STORE_NONE));
    }
    static_assert(ITEM_Fin_QGPortSet == 730 && ITEM_PrintPaperOrient == 819);
    static_assert(ITEM_CustomMediaNotSupportBank == 887);
}

TEST(OptItemTable, NamesAreUniqueAndMissingOnlyWhereTheItemHasNone)
{
    std::set<std::u16string> names;
    int unnamed = 0, dm = 0, qdm = 0, wdm = 0;
    for (const ItemDefinition& row : g_itemDefinitions) {
        const bool noName = (row.id >= 704 && row.id <= 914) || (row.id >= 1544 && row.id <= 1555);
        SCOPED_TRACE(row.id);
        ASSERT_EQ(row.name == nullptr, noName);
        if (noName) {
            ++unnamed;
            continue;
        }
        const std::u16string name = row.name;
        EXPECT_TRUE(names.insert(name).second);
        if (name.rfind(u"dm", 0) == 0) ++dm;
        else if (name.rfind(u"qdm", 0) == 0) ++qdm;
        else if (name.rfind(u"wdm", 0) == 0) ++wdm;
    }
    EXPECT_EQ(unnamed, 223);
    EXPECT_EQ(dm, 34);
    EXPECT_EQ(qdm, 1103);
    EXPECT_EQ(wdm, 629);
}

TEST(OptItemTable, StorageColumns)
{
    int printerData = 0, ini = 0;
    for (const ItemDefinition& row : g_itemDefinitions) {
        SCOPED_TRACE(row.id);
        const uint32_t section = ItemTypeSection(row.type);
        ASSERT_LE(row.store, static_cast<uint64_t>(ITEM_STORE_INI));
        if (row.store == ITEM_STORE_NONE) {
            EXPECT_EQ(section, static_cast<uint32_t>(VALUE_SECTION_WORK));
        }
        if (row.store == ITEM_STORE_PRINTER_DATA && row.key) {
            EXPECT_EQ(section, static_cast<uint32_t>(VALUE_SECTION_PRINTER));
            ++printerData;
        }
        if (row.store == ITEM_STORE_INI) {
            EXPECT_NE(row.key, nullptr);
            ++ini;
        }
        EXPECT_EQ(row.flagsTemplate & ~ITEM_FLAGS_TEMPLATE_MASK, 0u);
    }
    EXPECT_EQ(printerData, 102);
    EXPECT_EQ(ini, 28);

    struct Case {
        uint16_t id;
        ItemStore store;
        const char16_t* iniSection;
        const char16_t* key;
    };
    const Case cases[] = {
        {1453, ITEM_STORE_PRINTER_DATA, u"BINNAME", u"Tray1"},
        {1494, ITEM_STORE_PRINTER_DATA, nullptr, u"CustomMediaMax"},
        {10012, ITEM_STORE_PRINTER_DATA, u"OPTION", u"RAM"},
        {10066, ITEM_STORE_PRINTER_DATA, u"OPTION", u"ShiftTray"},
        {10275, ITEM_STORE_PRINTER_DATA, u"PRINTLOG", u"Logging"},
        {10242, ITEM_STORE_PRINTER_DATA, u"TRAYLOCK", u"Tray4Lock"},
        {10426, ITEM_STORE_PRINTER_DATA, nullptr, u"LockColor"},
        {10003, ITEM_STORE_PRINTER_DATA, nullptr, nullptr},  // qdmLogCode: not stored by key
        // The authentication switches, under the names the document events
        // and the renderer read.
        {10354, ITEM_STORE_PRINTER_DATA, nullptr, u"AuthenticationMode"},
        {10355, ITEM_STORE_PRINTER_DATA, nullptr, u"AuthenticationSecureMode"},
        {209, ITEM_STORE_INI, nullptr, u"PrnMethod"},
        {211, ITEM_STORE_INI, nullptr, u"ACT_SECUREPRINT"},
        {243, ITEM_STORE_INI, nullptr, u"APIUseFlag"},
        {994, ITEM_STORE_INI, nullptr, u"ChapterMax"},
        {995, ITEM_STORE_INI, nullptr, u"ChapterTrayMax"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const ItemDefinition* row = Row(c.id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->store, static_cast<uint64_t>(c.store));
        EXPECT_EQ(Text(row->iniSection), Text(c.iniSection));
        EXPECT_EQ(row->iniSection == nullptr, c.iniSection == nullptr);
        EXPECT_EQ(Text(row->key), Text(c.key));
        EXPECT_EQ(row->key == nullptr, c.key == nullptr);
    }
}

TEST(OptItemTable, SymbolsSpecialCodesAndFlagTemplates)
{
    // qdmJobBinder is symbol 10, the environment items 705-722 are 11-28.
    EXPECT_EQ(Row(704)->symbol, 10u);
    for (uint16_t id = 705; id <= 722; ++id) {
        EXPECT_EQ(Row(id)->symbol, id - 694u) << id;
    }

    const std::set<uint16_t> special = {1, 69, 96, 97, 98, 99, 111, 210, 691, 692, 697, 992, 993, 1251, 1452};
    for (const ItemDefinition& row : g_itemDefinitions) {
        const bool has = special.count(static_cast<uint16_t>(row.id)) != 0;
        EXPECT_EQ(row.specialCode != 0, has) << row.id;
        if (has) {
            EXPECT_GE(row.specialCode, 1u) << row.id;
            EXPECT_LE(row.specialCode, 13u) << row.id;
        }
    }
    EXPECT_EQ(Row(ITEM_qdmWmID)->flagsTemplate, ITEM_IN_PRESET | ITEM_IN_STAMP);
}

TEST(OptItemTable, FieldsJoinTheItemFactFiles)
{
    // symbol from symbols.csv (primary = 1), flags and special code from
    // item_flags.csv, value map from value_maps.csv.
    struct Case {
        uint16_t id;
        uint64_t symbol;
        uint64_t flags;
        uint64_t special;
        int halves;             // 0: no value map
        ValueMapEntry first;    // first two pairs of the map, when it has one
        ValueMapEntry second;
    };
    const Case cases[] = {
        {ITEM_dmDeviceName, 1, 0, 3, 0, {}, {}},                           // special code 3
        {ITEM_dmPaperSize, 641, ITEM_IN_PRESET, 0, 1, {1, 48}, {2, VALUE_MAP_NO_CHOICE}},
        {ITEM_qdmDuplexType, 48, ITEM_IN_PRESET, 0, 2, {0, 6328}, {1, 6329}},  // both paper directions
        {ITEM_qdmWmID, 50, ITEM_IN_PRESET | ITEM_IN_STAMP, 0, 0, {}, {}},
        {ITEM_qdmTime, 197, 0, 1, 0, {}, {}},                              // special code and symbol
        {ITEM_dmPrintQuality, 6, ITEM_IN_PRESET | ITEM_IN_QUALITY_LIST, 0, 0, {}, {}},
        {ITEM_qdmJobBinder, 10, 0, 0, 0, {}, {}},                           // symbol only, no name of its own
        {ITEM_wdmWmCharName, 0, ITEM_IN_STAMP, 0, 0, {}, {}},              // no symbol
        {ITEM_wdmWmChar, 211, ITEM_IN_STAMP, 0, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const ItemDefinition* row = Row(c.id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->symbol, c.symbol);
        EXPECT_EQ(row->flagsTemplate, c.flags);
        EXPECT_EQ(row->specialCode, c.special);
        const ValueMapRef* ref = MapRef(c.id);
        if (c.halves == 0) {
            EXPECT_EQ(row->valueMap, nullptr);
            EXPECT_EQ(ref, nullptr);
            continue;
        }
        ASSERT_NE(ref, nullptr);
        EXPECT_EQ(row->valueMap, ref->map);  // one array, not a copy
        EXPECT_EQ(MapHalves(*ref), c.halves);
        EXPECT_EQ(row->valueMap[0].storedValue, c.first.storedValue);
        EXPECT_EQ(row->valueMap[0].uiChoiceId, c.first.uiChoiceId);
        EXPECT_EQ(row->valueMap[1].storedValue, c.second.storedValue);
        EXPECT_EQ(row->valueMap[1].uiChoiceId, c.second.uiChoiceId);
    }
}

TEST(OptItemTable, EveryRowAgreesWithTheFactIndexes)
{
    // Each index row has its item in the table with the same value; items
    // absent from an index carry 0 or null.
    std::map<uint64_t, const ValueMapEntry*> maps;
    std::map<uint64_t, std::pair<uint64_t, uint64_t>> flags;
    std::map<uint64_t, uint64_t> symbols;
    for (uint16_t i = 0; i < g_valueMapIndex.count; ++i) maps[g_valueMapIndex.rows[i].itemId] = g_valueMapIndex.rows[i].map;
    for (uint16_t i = 0; i < g_itemFlagsIndex.count; ++i) {
        const ItemFlagsEntry& e = g_itemFlagsIndex.rows[i];
        flags[e.itemId] = {e.flags, e.specialCode};
    }
    for (uint16_t i = 0; i < g_itemSymbolIndex.count; ++i) symbols[g_itemSymbolIndex.rows[i].itemId] = g_itemSymbolIndex.rows[i].symbol;
    size_t mapped = 0, flagged = 0, symbolled = 0;
    for (const ItemDefinition& row : g_itemDefinitions) {
        SCOPED_TRACE(row.id);
        const auto m = maps.find(row.id);
        EXPECT_EQ(row.valueMap, m == maps.end() ? nullptr : m->second);
        const auto f = flags.find(row.id);
        const std::pair<uint64_t, uint64_t> want = f == flags.end() ? std::pair<uint64_t, uint64_t>{0, 0} : f->second;
        EXPECT_EQ(row.flagsTemplate, want.first);
        EXPECT_EQ(row.specialCode, want.second);
        const auto s = symbols.find(row.id);
        EXPECT_EQ(row.symbol, s == symbols.end() ? 0u : s->second);
        mapped += m != maps.end();
        flagged += f != flags.end();
        symbolled += s != symbols.end();
    }
    EXPECT_EQ(mapped, maps.size());
    EXPECT_EQ(flagged, flags.size());
    EXPECT_EQ(symbolled, symbols.size());
}
