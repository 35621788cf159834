// The status records, their structure versions, the status rows and the set
// and confirm handlers of the ordinary statuses: handlers called directly on
// a session's context, and whole sets through QUMADrvSetStatus.

#include <algorithm>
#include <cstring>
#include <set>

#include "api_records.h"
#include "exc_fixture.h"
#include "option/opt_checks.h"
#include "settings/settings.h"

namespace {

// A caller's record of exactly `bytes` bytes (a read past it is caught by
// the address sanitizer), version at 0.
struct Rec {
    std::vector<uint8_t> bytes;
    explicit Rec(uint32_t version, uint32_t size = REC_PLAIN_BYTES) : bytes(size, 0) {
        ApiRecPutU32(data(), REC_VERSION, version);
    }
    uint8_t* data() { return bytes.data(); }
    Rec& u32(ApiRecField f, uint32_t v) {
        ApiRecPutU32(data(), f, v);
        return *this;
    }
    Rec& i16(ApiRecField f, int16_t v) {
        ApiRecPutI16(data(), f, v);
        return *this;
    }
    Rec& text(ApiRecField f, const char* t, size_t n = SIZE_MAX) {
        const size_t len = std::min(n, std::strlen(t) + 1);
        std::memcpy(data() + f.offset, t, std::min<size_t>(len, f.size));
        return *this;
    }
};

constexpr uint32_t kSpecialStatuses[] = {1, 7, 8, 10, 16, 17, 26, 50, 55, 56, 59, 60, 67, 262};
constexpr uint32_t kWithoutSetHandler[] = {36, 54, 63, 75, 258, 259, 260, 261};

const ApiStatusEntry* entry_of(uint32_t id) {
    size_t n = 0;
    const ApiStatusEntry* e = ApiStatusSetEntries(&n);
    for (size_t i = 0; i < n; ++i)
        if (e[i].id == id) return &e[i];
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- records and versions

TEST_F(ExcTest, RecordVersionsGiveSizesAndAgreeWithTheRows) {
    struct Case {
        uint32_t id, version, bytes;
        int32_t level;
    } cases[] = {
        {10, 1, 392, 1}, {10, 2, 408, 10}, {10, 3, 484, 14}, {16, 1, 372, 1},  {16, 2, 412, 3},
        {16, 3, 420, 10}, {47, 1, 104, 8}, {47, 2, 108, 10}, {55, 1, 172, 1}, {67, 1, 36, 13},
        {67, 2, 40, 15},  {28, 3, 32, 14}, {2, 1, 32, 1},    {59, 1, 524, 1}, {1, 1, 824, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id * 10 + c.version);
        const ApiRecordVersion* v = ApiFindRecordVersion(c.id, c.version);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->bytes, c.bytes);
        EXPECT_EQ(v->level, c.level);
    }
    EXPECT_EQ(ApiFindRecordVersion(2, 2), nullptr);
    EXPECT_EQ(ApiFindRecordVersion(10, 4), nullptr);
    EXPECT_EQ(ApiFindRecordVersion(10, 0), nullptr);
    // Every status row's structure version is the highest version of its record.
    ApiSetCurrentLevel(16);
    for (uint32_t id : {1u, 7u, 8u, 10u, 11u, 14u, 16u, 19u, 28u, 47u, 56u, 67u, 2u, 35u, 79u, 257u, 269u}) {
        SCOPED_TRACE(id);
        const ApiCommandRow* row = ApiFindStatusRow(id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(ApiGetRecordVersionCount(id), row->version);
    }
}

TEST_F(ExcTest, AcceptedRecordVersionFollowsTheLevel) {
    struct Case {
        uint32_t id, version;
        int level;
        uint32_t accepted;  // 0 refused
    } cases[] = {
        {14, 2, 9, 0},  {14, 2, 10, 2}, {14, 1, 3, 1},   {14, 7, 16, 2},  // newer records read as the newest
        {14, 0, 3, 1},                                                     // 0 reads as the first version
        {28, 3, 13, 0}, {28, 3, 14, 3}, {28, 2, 12, 2}, {47, 1, 7, 0},  {47, 2, 10, 2},
        {56, 1, 16, 0},                                                    // never accepted
        {56, 2, 11, 2}, {67, 2, 14, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id * 100 + c.version * 10 + static_cast<uint32_t>(c.level));
        ApiSetCurrentLevel(c.level);
        Rec r(c.version, 1000);
        EXPECT_EQ(ApiGetAcceptedRecordVersion(c.id, r.data()), c.accepted);
    }
    EXPECT_EQ(ApiGetAcceptedRecordVersion(14, nullptr), 0u);
}

TEST(ApiRecords, TextsAreReadOnlyInsideTheirField) {
    // The header's string field is the last of a version-1 record: a text
    // without NUL there would be read past the record.
    struct Case {
        const char* text;
        size_t copied;   // bytes of text copied into the field (no NUL when it fills it)
        int32_t length;  // -1: no NUL inside the field
    } cases[] = {
        {"", 1, 0},
        {"abc", 4, 3},
        {"0123456789012345678901234567890123X", 36, 35},   // NUL at the field's last byte
        {"0123456789012345678901234567890123XY", 36, -1},  // 36 characters fill the field
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Rec r(1, 104);
        std::memset(r.data() + HF_STRING.offset, 'Z', HF_STRING.size);
        r.text(HF_STRING, c.text, c.copied);
        EXPECT_EQ(ApiRecTextLength(r.data(), HF_STRING), c.length);
        WCHAR wide[64];
        std::fill(std::begin(wide), std::end(wide), u'?');
        EXPECT_EQ(ApiRecGetWideText(r.data(), HF_STRING, wide, 64), c.length >= 0);
        const std::u16string expected = c.length < 0 ? u"" : std::u16string(c.text, c.text + c.length);
        EXPECT_EQ(std::u16string(wide), expected);
    }
    Rec r(1, 104);
    r.text(HF_STRING, "abcdef");
    WCHAR small[4];
    EXPECT_FALSE(ApiRecGetWideText(r.data(), HF_STRING, small, 4));  // a text that does not fit is refused, not cut
    EXPECT_EQ(small[0], 0);
}

// ---------------------------------------------------------------- status rows

TEST_F(ExcTest, StatusRowsCarryTheirItemsAndHandlers) {
    ApiSetCurrentLevel(16);
    size_t n = 0;
    const ApiStatusEntry* entries = ApiStatusSetEntries(&n);
    std::set<uint32_t> seen;
    for (size_t i = 0; i < n; ++i) {
        const ApiStatusEntry& e = entries[i];
        SCOPED_TRACE(e.id);
        EXPECT_TRUE(seen.insert(e.id).second);
        EXPECT_EQ(e.primaryItem, e.items[0]);
        EXPECT_EQ(e.set == nullptr, e.confirm == nullptr);
        const ApiCommandRow* row = ApiFindStatusRow(e.id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->set, e.set);
        EXPECT_EQ(row->primaryItem, e.primaryItem);
        EXPECT_EQ(0, std::memcmp(row->items, e.items, sizeof row->items));
    }
    for (uint32_t id : kSpecialStatuses) EXPECT_EQ(entry_of(id), nullptr) << id;
    for (uint32_t id : kWithoutSetHandler) {
        ASSERT_NE(entry_of(id), nullptr) << id;
        EXPECT_EQ(entry_of(id)->set, nullptr) << id;
    }
    // A few rows in full: the header's thirteen items and a family with on/off item.
    const ApiCommandRow* header = ApiFindStatusRow(47);
    EXPECT_EQ(header->items[12], ITEM_qdmHFFontPoint);
    EXPECT_EQ(header->items[13], 0);
    const ApiCommandRow* sort = ApiFindStatusRow(19);
    EXPECT_EQ(std::vector<uint16_t>(sort->items, sort->items + 5),
              (std::vector<uint16_t>{ITEM_qdmFuncSelectSort, ITEM_qdmSortType, ITEM_qdmExtOutput2SeparationSheet,
                                     ITEM_qdmSeparationSheetCycle, 0}));
}

// ---------------------------------------------------------------- handlers called directly

namespace {

class StatusSetTest : public ExcTest {
protected:
    void SetUp() override {
        ExcTest::SetUp();
        SetApiLevel(u"16");
        ASSERT_EQ(QUMADrvCheckAPIVer("P1"), 16);
        handle_ = Session();
        ctx_ = ApiFindSession(handle_);
        ASSERT_NE(ctx_, nullptr);
        ApiSetCurrentLevel(16);
    }
    const ApiCommandRow* Row(uint32_t id) {
        const ApiCommandRow* row = ApiFindStatusRow(id);
        EXPECT_NE(row, nullptr) << id;
        return row;
    }
    // The row's set handler on the session's context, as the core calls it.
    int Set(uint32_t id, Rec& r) {
        const ApiCommandRow* row = Row(id);
        return row != nullptr && row->set != nullptr ? row->set(ctx_, id, r.data(), 0) : -2;
    }
    int Confirm(uint32_t id, Rec& r) {
        const ApiCommandRow* row = Row(id);
        return row != nullptr && row->confirm != nullptr ? row->confirm(ctx_, id, r.data(), 0) : -2;
    }
    uint32_t Item(uint16_t id) { return OptValueAsU32(OptGetItemValue(ctx_, id, nullptr)); }
    void Put(uint16_t id, int64_t v) { OptSetItemValue(ctx_, id, v); }
    int32_t LastError() { return OptGetApiSession(ctx_)->lastError; }

    int handle_ = 0;
    DriverContext* ctx_ = nullptr;
};

}  // namespace

TEST_F(StatusSetTest, SwitchOffIgnoresEveryOtherField) {
    // Statuses with an on/off item: a record that turns the function off
    // sets the on/off item to 0 and leaves the other items alone, whatever
    // the other fields hold.
    struct Case {
        uint32_t id;
        uint16_t onOff;
        ApiRecField offField;  // the field that asks for "off"
        uint32_t offValue;
        uint16_t untouched;    // an item the garbage fields name
    } cases[] = {
        {11, ITEM_qdmFuncSelectScale, REC_SWITCH, 0, ITEM_qdmScaleType},
        {12, ITEM_qdmFuncSelectCover, REC_SWITCH, 0, ITEM_qdmCoverType},
        {13, ITEM_qdmFuncSelectMark, REC_SWITCH, 0, ITEM_qdmMarkPaperType},
        {14, ITEM_qdmFuncSelectNup, REC_SWITCH, 0, ITEM_qdmNUPType},
        {15, ITEM_qdmFuncSelectDuplex, REC_SWITCH, 0, ITEM_qdmDuplexType},
        {19, ITEM_qdmFuncSelectSort, REC_SWITCH, 0, ITEM_qdmSortType},
        {20, ITEM_qdmFuncSelectStaple, REC_SWITCH, 0, ITEM_qdmStapleType},
        {21, ITEM_qdmFuncSelectPunch, REC_SWITCH, 0, ITEM_qdmPunchType},
        {51, ITEM_qdmFuncSelectFold, REC_SWITCH, 0, ITEM_qdmFoldType},
        {58, ITEM_qdmExtOutput2OrientationManualTray, REC_VALUE, 0, ITEM_qdmOrientationManualTray},
        {64, ITEM_qdmFuncSelectBack, REC_VALUE, 0, ITEM_qdmBackCoverInputTray},
        {65, ITEM_qdmFuncSelectReverseCover, REC_VALUE, 0, ITEM_qdmReverseCoverInputTray},
        {79, ITEM_qdmFunc2SelectFolding, REC_VALUE, 255, ITEM_qdmFoldingLongFanType},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Put(c.onOff, 1);
        const uint32_t before = Item(c.untouched);
        Rec r(1);
        for (ApiRecField f : {REC_VALUE, REC_WORD8, REC_WORD12, REC_WORD16, REC_SWITCH}) r.u32(f, 0xDEAD0000u + f.offset);
        r.u32(c.offField, c.offValue);
        EXPECT_EQ(Set(c.id, r), 1);
        EXPECT_EQ(Item(c.onOff), 0u);
        EXPECT_EQ(Item(c.untouched), before);
    }
}

TEST_F(StatusSetTest, PlainValuesAreCheckedAndMarkTheirDeviceModeField) {
    struct Case {
        uint32_t id;
        uint16_t item;
        uint32_t dmField;  // 0 = none
    } cases[] = {
        {2, ITEM_dmDefaultSource, DM_DEFAULTSOURCE}, {3, ITEM_qdmMediaType, 0},   {4, ITEM_qdmOutputTrayID, 0},
        {6, ITEM_dmOrientation, DM_ORIENTATION},     {9, ITEM_dmCopies, DM_COPIES},
        {27, ITEM_qdmExtPrintArea, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const uint32_t good = Item(c.item);
        ASSERT_EQ(OptCheckItemValue(c.item, good, ctx_), ITEM_CHECK_PASSED);
        OptUpdateDmFields(ctx_, nullptr, c.dmField, 0);
        Rec bad(1);
        bad.u32(REC_VALUE, 0x7FFF1234);
        EXPECT_EQ(Set(c.id, bad), -1);
        EXPECT_EQ(Item(c.item), good);
        EXPECT_EQ(Confirm(c.id, bad), -1);
        Rec r(1);
        r.u32(REC_VALUE, good);
        EXPECT_EQ(Set(c.id, r), 1);
        EXPECT_EQ(Confirm(c.id, r), 1);
        if (c.dmField != 0) {
            EXPECT_NE(Item(ITEM_dmFields) & c.dmField, 0u);
        }
    }
}

TEST_F(StatusSetTest, IndexRotationNeedsIndexMedia) {
    Rec r(1);
    r.u32(REC_VALUE, 1);
    Put(ITEM_qdmMediaType, 1);
    EXPECT_EQ(Set(62, r), -1);
    EXPECT_EQ(LastError(), QUMA_ERR_DEVICE_CHECK);
    Put(ITEM_qdmMediaType, 272);
    struct Case {
        uint32_t mode;
        int rc;
        uint32_t rotation, shift;
    } cases[] = {{0, 1, 0, 0}, {1, 1, 1, 0}, {2, 1, 1, 1}, {3, -1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        r.u32(REC_VALUE, c.mode);
        EXPECT_EQ(Set(62, r), c.rc);
        EXPECT_EQ(Item(ITEM_qdmExtOutputIndexRotation), c.rotation);
        EXPECT_EQ(Item(ITEM_qdmExtOutputShiftPrint), c.shift);
        EXPECT_EQ(Confirm(62, r), 1);
    }
    // The confirm compares both items by mode.
    r.u32(REC_VALUE, 0);
    EXPECT_EQ(Confirm(62, r), -1);
}

TEST_F(StatusSetTest, ColourValuesGoToTheAdjustedObject) {
    ASSERT_EQ(OptCheckItemValue(ITEM_qdmBrightness, 0, ctx_), ITEM_CHECK_PASSED);
    // While the adjustment is per object, brightness goes to the image variant.
    Put(ITEM_qdmAdjustMode, 1);
    Put(ITEM_qdmAdjustObject, 2);
    Rec r(1);
    r.i16(REC_COLOUR_VALUE, -7);
    EXPECT_EQ(Set(40, r), 1);
    EXPECT_EQ(OptGetItemValue(ctx_, ITEM_wdmBrightnessImage, nullptr), -7);
    EXPECT_EQ(OptGetItemValue(ctx_, ITEM_qdmBrightness, nullptr), 0);
    EXPECT_EQ(Confirm(40, r), 1);
    Put(ITEM_qdmAdjustObject, 0);  // now the text variant is compared
    EXPECT_EQ(Confirm(40, r), -1);
    // The check is the base item's: out of its range, nothing is written.
    r.i16(REC_COLOUR_VALUE, -51);
    EXPECT_EQ(Set(40, r), -1);
    EXPECT_EQ(OptGetItemValue(ctx_, ITEM_wdmBrightnessText, nullptr), 0);
}

TEST_F(StatusSetTest, CreepMarginsAreTenthsOfAMillimetre) {
    ASSERT_EQ(OptCheckItemValue(ITEM_qdmCreepMarginInside, 0, ctx_), ITEM_CHECK_PASSED);
    // 0.1 mm into 1200-dpi dots (1 mm: 46, the largest even count within it)
    // and back (rounded up): the confirmation sees the caller's values.
    Rec r(1);
    r.u32(REC_VALUE, 10).u32(REC_WORD8, 100);
    EXPECT_EQ(Set(71, r), 1);
    EXPECT_EQ(Item(ITEM_qdmCreepMarginInside), 46u);
    EXPECT_EQ(Item(ITEM_qdmCreepMarginOutside), 472u);
    EXPECT_EQ(Item(ITEM_qdmFuncSelectMargin), 1u);
    EXPECT_EQ(Confirm(71, r), 1);
    r.u32(REC_WORD8, 99);
    EXPECT_EQ(Confirm(71, r), -1);
    // Beyond the model's range (an inch is 1200 dots), nothing is written.
    r.u32(REC_VALUE, 20).u32(REC_WORD8, 254);
    EXPECT_EQ(Set(71, r), -1);
    EXPECT_EQ(Item(ITEM_qdmCreepMarginInside), 46u);
    EXPECT_EQ(Item(ITEM_qdmCreepMarginOutside), 472u);
}

TEST_F(StatusSetTest, LoadShareTakesTheFirstAvailableChoiceOfTheValue) {
    ApiRadioRow* rows = ApiGetCommandRadioTable();
    for (int i = 0; i < 6; ++i) rows[i].available = 0;
    Rec r(1);
    r.u32(REC_VALUE, 1);
    EXPECT_EQ(Set(61, r), -1);  // no choice of the value is available
    rows[2].available = 1;      // {1, 1}
    rows[3].available = 1;      // {1, 17}
    EXPECT_EQ(Set(61, r), 1);
    EXPECT_EQ(Item(ITEM_qdmLoadShare), 1u);
    EXPECT_EQ(Confirm(61, r), 1);
    Put(ITEM_qdmLoadShare, 17);  // the rules may pick the other available choice of the same value
    EXPECT_EQ(Confirm(61, r), 1);
    Put(ITEM_qdmLoadShare, 2);
    EXPECT_EQ(Confirm(61, r), -1);
    r.u32(REC_VALUE, 3);  // {3, 18} is not available
    EXPECT_EQ(Set(61, r), -1);
    EXPECT_EQ(Item(ITEM_qdmLoadShare), 2u);
}

TEST_F(StatusSetTest, HeaderFlagsAboveTheThreeKnownAreCleared) {
    // Only the date, page and string bits count; the record is written back.
    Rec r(2, 108);
    r.u32(HF_FLAGS, 0xFFFFFFF8u);
    Put(ITEM_qdmHFFuncSelectDate, 1);
    EXPECT_EQ(Set(47, r), 1);
    EXPECT_EQ(ApiRecGetU32(r.data(), HF_FLAGS), 0u);
    EXPECT_EQ(Item(ITEM_qdmHFFuncSelectDate), 0u);
    EXPECT_EQ(Confirm(47, r), 1);
    // Below the level of its version the record is refused.
    ApiSetCurrentLevel(9);
    EXPECT_EQ(Set(47, r), -1);
}

TEST_F(StatusSetTest, PageSeparationNeedsItsInterfaceSwitch) {
    WCHAR ini[MAX_PATH];
    ASSERT_TRUE(ApiGetApiIniPath(printer_, ini));
    // Through the export: the switch is read through the printer of the call.
    Rec r(1);
    r.u32(REC_VALUE, 1);
    EXPECT_EQ(QUMADrvSetStatus(handle_, 73, r.data(), nullptr, 0), -1);
    WritePrivateProfileStringW(u"QUMAAPI", u"QUMAAPIFunc1", u"512", ini);
    struct Case {
        uint32_t value;
        int rc;
        uint32_t item;
    } cases[] = {{1, 0, 1}, {2, -1, 1}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        r.u32(REC_VALUE, c.value);
        EXPECT_EQ(QUMADrvSetStatus(handle_, 73, r.data(), nullptr, 0), c.rc);
        EXPECT_EQ(Item(ITEM_qdmFunc2SelectPageSeparation), c.item);
    }
}

// With a paper feed unit installed the sample printer offers separation
// sheets: a sort set whose rules move the separation cycle away from the
// asked one marks the sort status's own bit, and the query reads the moved
// cycle back.
TEST_F(StatusSetTest, SortWithSeparationSheetsShowsARuleMovedCycle) {
    EXPECT_EQ(QUMADrvGetCaps(handle_, 76, nullptr), 0);  // no feed unit: not offered
    Put(ITEM_qdmSourceOptionType1Step, 1);
    ASSERT_TRUE(StgWriteItem(printer_, ctx_, OptFindItem(ctx_, ITEM_qdmSourceOptionType1Step), OptGetSettingsIniPath(ctx_)));
    struct Case {
        const char* what;
        uint32_t sortType, cycle;  // asked
        uint32_t cycleAfter;       // what the rules leave
        bool own;
    } cases[] = {
        {"sorted: the cycle as asked", 1, 5, 5, false},
        {"shifted: a sheet after each page", 3, 5, 1, true},
        {"shifted, asked 1", 3, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case on a session of its own: the feed unit comes from the stored settings.
        handle_ = Session();
        ctx_ = ApiFindSession(handle_);
        ASSERT_NE(ctx_, nullptr);
        EXPECT_EQ(QUMADrvGetCaps(handle_, 76, nullptr), 999);  // the largest cycle
        Rec r(2);
        r.u32(REC_VALUE, c.sortType).u32(REC_WORD8, 1).u32(REC_WORD12, c.cycle).u32(REC_SWITCH, 1);
        uint8_t bits[64];
        std::memset(bits, 0x5A, sizeof bits);
        ASSERT_EQ(QUMADrvSetStatus(handle_, 19, r.data(), bits, 0), 0) << "last error " << QUMADrvGetLastError(handle_);
        EXPECT_EQ(ApiTestBit(bits, 19) != 0, c.own);
        EXPECT_EQ(Item(ITEM_qdmSeparationSheetCycle), c.cycleAfter);
        Rec back(2);
        ASSERT_EQ(QUMADrvGetStatus(handle_, 19, back.data(), 2), 32) << "last error " << QUMADrvGetLastError(handle_);
        EXPECT_EQ(ApiRecGetU32(back.data(), REC_VALUE), c.sortType);
        EXPECT_EQ(ApiRecGetU32(back.data(), REC_WORD8), 1u);
        EXPECT_EQ(ApiRecGetU32(back.data(), REC_WORD12), c.cycleAfter);
        EXPECT_EQ(ApiRecGetU32(back.data(), REC_SWITCH), 1u);
    }
}

TEST_F(StatusSetTest, SheetMediaSetsEveryInsertedSheet) {
    Rec r(1);
    r.u32(REC_VALUE, 0x7FFF1234);
    EXPECT_EQ(Set(66, r), -1);
    const uint32_t media = Item(ITEM_qdmCoverMediaType);
    ASSERT_EQ(OptCheckItemValue(ITEM_qdmCoverMediaType, media, ctx_), ITEM_CHECK_PASSED);
    for (uint16_t item : {ITEM_qdmBackCoverMediaType, ITEM_qdmMPInputMediaType, ITEM_qdmChapterMediaType,
                          ITEM_qdmReverseCoverMediaType})
        Put(item, media + 1);
    r.u32(REC_VALUE, media);
    EXPECT_EQ(Set(66, r), 1);
    for (uint16_t item : {ITEM_qdmBackCoverMediaType, ITEM_qdmMPInputMediaType, ITEM_qdmChapterMediaType,
                          ITEM_qdmReverseCoverMediaType})
        EXPECT_EQ(Item(item), media) << item;
}

// ---------------------------------------------------------------- whole sets through the export

namespace {

// A record field of a case: u32 at a field.
struct Field {
    ApiRecField field;
    uint32_t value;
};
// An item value a set leaves.
struct ItemValue {
    uint16_t item;
    int64_t value;
};

}  // namespace

TEST_F(StatusSetTest, OrdinaryStatusesSetThroughTheExport) {
    struct Case {
        uint32_t id;
        uint32_t version;
        std::vector<Field> fields;
        int rc;         // the export's answer
        int32_t error;  // the last error of a refusal
        std::vector<ItemValue> after;  // item values after the call (a refusal: as before it)
    } cases[] = {
        {2, 1, {{REC_VALUE, 4}}, 0, 0, {{ITEM_dmDefaultSource, 4}}},
        {3, 1, {{REC_VALUE, 2}}, 0, 0, {{ITEM_qdmMediaType, 2}}},
        {4, 1, {{REC_VALUE, 4}}, 0, 0, {{ITEM_qdmOutputTrayID, 4}}},
        // The colour mode follows dmColor: colour (mode 1), monochrome (mode 2).
        {5, 1, {{REC_VALUE, 2}}, 0, 0, {{ITEM_dmColor, 2}, {ITEM_qdmColorMode, 1}}},
        {5, 1, {{REC_VALUE, 1}}, 0, 0, {{ITEM_dmColor, 1}, {ITEM_qdmColorMode, 2}}},
        {6, 1, {{REC_VALUE, 2}}, 0, 0, {{ITEM_dmOrientation, 2}}},
        {9, 1, {{REC_VALUE, 3}}, 0, 0, {{ITEM_dmCopies, 3}}},
        {12, 1, {{REC_VALUE, 2}, {REC_WORD8, 4}, {REC_SWITCH, 1}}, 0, 0,
         {{ITEM_qdmFuncSelectCover, 1}, {ITEM_qdmCoverType, 2}, {ITEM_qdmCoverInputTray, 4}}},
        // Covers printed on both sides need duplex: the rules make the cover a
        // printed front, the confirmation refuses, and nothing stays set.
        {12, 1, {{REC_VALUE, 3}, {REC_WORD8, 4}, {REC_SWITCH, 1}}, -1, QUMA_ERR_NOT_NOW,
         {{ITEM_qdmFuncSelectCover, 0}, {ITEM_qdmCoverType, 0}}},
        {14, 1, {{REC_VALUE, 33}, {REC_SWITCH, 1}}, 0, 0,
         {{ITEM_qdmFuncSelectNup, 1}, {ITEM_qdmNUPType, 33}, {ITEM_qdmNUPPOSTKind, 2}}},
        {15, 1, {{REC_VALUE, 17}, {REC_SWITCH, 1}}, 0, 0, {{ITEM_qdmFuncSelectDuplex, 1}, {ITEM_qdmDuplexType, 17}}},
        {19, 1, {{REC_VALUE, 1}, {REC_SWITCH, 1}}, 0, 0, {{ITEM_qdmFuncSelectSort, 1}, {ITEM_qdmSortType, 1}}},
        {20, 1, {{REC_VALUE, 33}, {REC_SWITCH, 1}}, 0, 0, {{ITEM_qdmFuncSelectStaple, 1}, {ITEM_qdmStapleType, 33}}},
        {21, 1, {{REC_VALUE, 1}, {REC_SWITCH, 1}}, 0, 0, {{ITEM_qdmFuncSelectPunch, 1}, {ITEM_qdmPunchType, 1}}},
        {27, 1, {{REC_VALUE, 1}}, 0, 0, {{ITEM_qdmExtPrintArea, 1}}},
        {28, 3, {{REC_VALUE, 1}, {REC_WORD8, 2}}, 0, 0, {{ITEM_qdmRotationMode, 2}, {ITEM_qdmExtOutputPaperRotation, 1}}},
        {39, 1, {{REC_WORD8, 1}}, 0, 0, {{ITEM_qdmColorMode, 1}}},
        {51, 1, {{REC_VALUE, 1}, {REC_SWITCH, 1}}, 0, 0, {{ITEM_qdmFuncSelectFold, 1}, {ITEM_qdmFoldType, 1}}},
        // Inserted-sheet media: every sheet takes the cover's media.
        {66, 1, {{REC_VALUE, 272}}, 0, 0,
         {{ITEM_qdmCoverMediaType, 272}, {ITEM_qdmBackCoverMediaType, 272}, {ITEM_qdmMPInputMediaType, 272},
          {ITEM_qdmChapterMediaType, 272}, {ITEM_qdmReverseCoverMediaType, 272}}},
        {66, 1, {{REC_VALUE, 2}}, -1, QUMA_ERR_NOT_NOW, {{ITEM_qdmBackCoverMediaType, 1}}},
        // Folding: the sub-type goes to the item of its type (long fan, custom, programmed).
        {79, 1, {{REC_VALUE, 5}, {REC_WORD8, 2}}, 0, 0,
         {{ITEM_qdmFunc2SelectFolding, 1}, {ITEM_qdmFoldingType, 5}, {ITEM_qdmFoldingLongFanType, 2}}},
        {79, 1, {{REC_VALUE, 6}, {REC_WORD8, 3}}, 0, 0, {{ITEM_qdmFoldingType, 6}, {ITEM_qdmFoldingCustomType, 3}}},
        {79, 1, {{REC_VALUE, 7}, {REC_WORD8, 4}}, 0, 0, {{ITEM_qdmFoldingType, 7}, {ITEM_qdmFoldingProgramType, 4}}},
        {79, 1, {{REC_VALUE, 2}, {REC_WORD8, 9}}, 0, 0, {{ITEM_qdmFoldingType, 2}, {ITEM_qdmFoldingLongFanType, 1}}},
        {79, 1, {{REC_VALUE, 5}, {REC_WORD8, 3}}, -1, QUMA_ERR_NOT_NOW, {{ITEM_qdmFunc2SelectFolding, 0}}},
        {79, 1, {{REC_VALUE, 7}, {REC_WORD8, 5}}, -1, QUMA_ERR_NOT_NOW, {{ITEM_qdmFoldingProgramType, 1}}},
        {61, 1, {{REC_VALUE, 1}}, 0, 0, {{ITEM_qdmLoadShare, 1}}},
        // The colour statuses: the four planes, one value, red, green and blue (green is 0).
        {35, 1, {{REC_VALUE, 1}, {REC_WORD8, 1}, {REC_WORD12, 1}, {REC_WORD16, 0}}, 0, 0,
         {{ITEM_qdmPlaneUseCMYKCyan, 1}, {ITEM_qdmPlaneUseCMYKMagenta, 1}, {ITEM_qdmPlaneUseCMYKYellow, 1},
          {ITEM_qdmPlaneUseCMYKBlack, 0}}},
        {42, 1, {{REC_WORD8, static_cast<uint32_t>(-5) & 0xFFFFu}}, 0, 0, {{ITEM_qdmSaturation, -5}}},
        {42, 1, {{REC_WORD8, 51}}, -1, QUMA_ERR_NOT_NOW, {{ITEM_qdmSaturation, 0}}},
        {43, 1, {{REC_WORD8, 5}, {REC_WORD12, 3}}, 0, 0,
         {{ITEM_qdmColorBalanceR, 5}, {ITEM_qdmColorBalanceG, 0}, {ITEM_qdmColorBalanceB, 3}}},
        {46, 1, {{REC_WORD8, 1}}, 0, 0, {{ITEM_qdmQualityFuncColorRevision, 1}}},
        {48, 1, {{REC_VALUE, 1}}, 0, 0, {{ITEM_qdmExtOutputEMFSpool, 1}}},

        // The model fixes the toner-save level (capability 275 answers 1): the value must be the current one.
        {264, 1, {{REC_VALUE, 1}, {REC_SWITCH, 1}}, -1, QUMA_ERR_NOT_NOW, {}},
        {264, 1, {{REC_VALUE, 0}, {REC_SWITCH, 1}}, 0, 0, {{ITEM_qdmFuncSelectTonerSave, 1}, {ITEM_qdmTonerSave, 0}}},
        // Rows without set handler, disabled rows and the unsupported 263.
        {36, 1, {}, -1, QUMA_ERR_PRINTER, {}},  {54, 1, {}, -1, QUMA_ERR_PRINTER, {}},
        {63, 1, {}, -1, QUMA_ERR_PRINTER, {}},  {75, 1, {}, -1, QUMA_ERR_PRINTER, {}},
        {258, 1, {}, -1, QUMA_ERR_PRINTER, {}}, {261, 1, {}, -1, QUMA_ERR_PRINTER, {}},
        {37, 1, {}, -1, QUMA_ERR_UNSUPPORTED, {}}, {44, 1, {}, -1, QUMA_ERR_UNSUPPORTED, {}},
        {263, 1, {{REC_VALUE, 1}}, -1, QUMA_ERR_UNSUPPORTED, {}},
    };
    // The duplex unit and the finisher with its punch unit are installed
    // (stored, as every set starts from the stored settings).
    for (uint16_t option : {ITEM_qdmSourceOptionTypeDuplex, ITEM_qdmOutputOption2TypeFin_QB,
                            ITEM_qdmOutputOption2TypeFIN3NA}) {
        Put(option, 1);
        ASSERT_TRUE(StgWriteItem(printer_, ctx_, OptFindItem(ctx_, option), OptGetSettingsIniPath(ctx_)));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Each case on a session of its own, with the interface's own quality
        // list selected (the user-macro gate of the colour statuses).
        handle_ = Session();
        ctx_ = ApiFindSession(handle_);
        ASSERT_NE(ctx_, nullptr);
        Put(ITEM_qdmUseUserMacro, 1);
        Put(ITEM_qdmUserPrintMacro, 160);
        Rec r(c.version);
        for (const Field& f : c.fields) r.u32(f.field, f.value);
        uint8_t bits[64];
        std::memset(bits, 0x5A, sizeof bits);
        EXPECT_EQ(QUMADrvSetStatus(handle_, static_cast<int>(c.id), r.data(), bits, 0), c.rc)
            << "last error " << QUMADrvGetLastError(handle_);
        for (const ItemValue& v : c.after) EXPECT_EQ(OptGetItemValue(ctx_, v.item, nullptr), v.value) << v.item;
        if (c.rc < 0) {
            EXPECT_EQ(QUMADrvGetLastError(handle_), c.error);
            if (c.error == QUMA_ERR_NOT_NOW) {  // refused by the core: the bitmap is cleared
                EXPECT_EQ(std::count(std::begin(bits), std::end(bits), 0), 64);
            }
        } else {
            EXPECT_EQ(static_cast<uint8_t>(OptGetItemValue(ctx_, ITEM_qdmPresetNo, nullptr)), 255);
        }
    }
}

// The header and footer through the export: the model's positions and
// forms, an installed font and the size range decide; a refusal leaves the
// items as they were.
TEST_F(StatusSetTest, HeaderAndFooterTakeTheModelsChoices) {
    struct Case {
        const char* what;
        uint32_t version, flags, datePos, dateForm, pagePos, pageForm, strPos, strForm;
        const char* text;
        const char* font;
        uint32_t size, order;
        int rc;
        int32_t error;
    } cases[] = {
        {"all three", 2, 7, 0, 2, 3, 2, 1, 2, "Draft", "Arial", 12, 1, 0, 0},
        {"date alone", 1, 1, 2, 1, 0, 0, 0, 0, "", "Arial", 6, 0, 0, 0},
        {"no position 4", 1, 1, 4, 0, 0, 0, 0, 0, "", "Arial", 12, 0, -1, QUMA_ERR_NOT_NOW},
        {"no page form 4", 1, 2, 0, 0, 0, 4, 0, 0, "", "Arial", 12, 0, -1, QUMA_ERR_NOT_NOW},
        {"text form without text", 1, 4, 0, 0, 0, 0, 0, 2, "", "Arial", 12, 0, -1, QUMA_ERR_NOT_NOW},
        {"font not installed", 1, 1, 0, 0, 0, 0, 0, 0, "", "No Such Font", 12, 0, -1, QUMA_ERR_FONT},
        {"size beyond the range", 1, 1, 0, 0, 0, 0, 0, 0, "", "Arial", 73, 0, -1, QUMA_ERR_NOT_NOW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        handle_ = Session();
        ctx_ = ApiFindSession(handle_);
        ASSERT_NE(ctx_, nullptr);
        Rec r(c.version, c.version == 1 ? 104 : 108);
        r.u32(HF_FLAGS, c.flags).u32(HF_DATE_POSITION, c.datePos).u32(HF_DATE_FORM, c.dateForm);
        r.u32(HF_PAGE_POSITION, c.pagePos).u32(HF_PAGE_FORM, c.pageForm);
        r.u32(HF_STRING_POSITION, c.strPos).u32(HF_STRING_FORM, c.strForm).text(HF_STRING, c.text);
        r.text(HF_FONT_NAME, c.font).u32(HF_FONT_SIZE, c.size);
        if (c.version == 2) r.u32(HF_ORDER, c.order);
        EXPECT_EQ(QUMADrvSetStatus(handle_, 47, r.data(), nullptr, 0), c.rc == 0 ? 0 : -1);
        if (c.rc != 0) {
            EXPECT_EQ(QUMADrvGetLastError(handle_), c.error);
            EXPECT_EQ(Item(ITEM_qdmHFFuncSelectDate), 0u);
            EXPECT_EQ(Item(ITEM_qdmHFFontPoint), 10u);  // the model's default
            EXPECT_EQ(Item(ITEM_qdmFuncSelectMargin), 0u);
            continue;
        }
        EXPECT_EQ(Item(ITEM_qdmHFFuncSelectDate), c.flags & 1);
        EXPECT_EQ(Item(ITEM_qdmHFFuncSelectPage), (c.flags >> 1) & 1);
        EXPECT_EQ(Item(ITEM_qdmHFFuncSelectString), (c.flags >> 2) & 1);
        EXPECT_EQ(Item(ITEM_qdmHFDatePosi), c.datePos);
        EXPECT_EQ(Item(ITEM_qdmHFDateForm), c.dateForm);
        if ((c.flags & 2) != 0) {
            EXPECT_EQ(Item(ITEM_qdmHFPagePosi), c.pagePos);
            EXPECT_EQ(Item(ITEM_qdmHFPageForm), c.pageForm);
        }
        EXPECT_EQ(Item(ITEM_qdmHFFontPoint), c.size);
        EXPECT_EQ(Item(ITEM_qdmFuncSelectMargin), 1u);
        if (c.version == 2) {
            EXPECT_EQ(Item(ITEM_qdmHFFuncSelectOrder), c.order);
        }
        WCHAR text[64] = {};
        ASSERT_NE(OptGetItemText(ctx_, OptFindItem(ctx_, ITEM_qdmHFFontName), text), nullptr);
        EXPECT_EQ(std::u16string(text), u"Arial");
        if ((c.flags & 4) != 0) {
            ASSERT_NE(OptGetItemText(ctx_, OptFindItem(ctx_, ITEM_qdmHFString), text), nullptr);
            EXPECT_EQ(std::u16string(text), u"Draft");
        }
    }
}
