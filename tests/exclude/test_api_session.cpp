// Levels, sessions, support bitmaps and the last error of the driver
// information interface, through its exports.

#include <algorithm>
#include <cstring>

#include "exc_fixture.h"
#include "model/mdl_eval.h"
#include "model/mdl_image.h"
#include "model/mdl_query.h"
#include "settings/settings.h"

namespace {

// The ids set in a support bitmap of size bytes.
std::vector<uint32_t> ids_of(const uint8_t* map, int size) {
    std::vector<uint32_t> ids;
    for (uint32_t id = 1; id <= static_cast<uint32_t>(size) * 8; ++id)
        if (map[(id - 1) >> 3] & (0x80u >> ((id - 1) & 7))) ids.push_back(id);
    return ids;
}

std::vector<uint32_t> range(uint32_t first, uint32_t last, std::initializer_list<uint32_t> without = {}) {
    std::vector<uint32_t> ids;
    for (uint32_t id = first; id <= last; ++id)
        if (std::find(without.begin(), without.end(), id) == without.end()) ids.push_back(id);
    return ids;
}

TEST_F(ExcTest, CheckApiVersionReadsTheApiIni) {
    struct Case {
        const WCHAR* value;  // null: no key
        int level;           // the answer and the requested level
        int current;         // the current level afterwards (3 before)
    } cases[] = {
        {nullptr, 3, 3}, {u"20", 16, 3}, {u"-5", 3, 3}, {u"12", 12, 3}, {u"2", 2, 2}, {u"0", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        ApiResetProcessState();
        SetApiLevel(c.value);
        EXPECT_EQ(QUMADrvCheckAPIVer("P1"), c.level);
        EXPECT_EQ(ApiGetRequestedLevel(), c.level);
        EXPECT_EQ(ApiGetCurrentLevel(), c.current);
    }
    EXPECT_EQ(QUMADrvCheckAPIVer(nullptr), 0);
    EXPECT_EQ(QUMADrvCheckAPIVer(""), 0);
    EXPECT_EQ(QUMADrvCheckAPIVer("no such printer"), 3);  // no API INI to be found: no level of its own
}

TEST_F(ExcTest, InitLowersTheRequestedLevelToTheCallers) {
    SetApiLevel(u"12");
    ASSERT_EQ(QUMADrvCheckAPIVer("P1"), 12);
    struct Case {
        int enable;
        bool record;
        int level;
        int answer, current;
    } cases[] = {
        {1, true, 10, 1, 10}, {1, true, 14, 1, 12}, {0, true, 5, 0, 12}, {1, false, 5, 0, 12},
        {1, true, -4, 1, 0},  // a negative level is taken as 0, never as a table index
        {1, true, 99, 1, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        ApiSetCurrentLevel(12);
        const ApiInitRecord rec{0xDEADBEEF, c.level};
        EXPECT_EQ(QUMADrvInit(c.enable, c.record ? &rec : nullptr), c.answer);
        EXPECT_EQ(ApiGetCurrentLevel(), c.current);
    }
}

TEST_F(ExcTest, EnableWritesTheApiQualityListAndStampOnce) {
    const WCHAR* ini = OptGetSettingsIniPath(Context());
    ASSERT_NE(ini[0], 0);
    const std::u16string ini16(ini);
    const WCHAR* section = StgGetPrinterSectionName(Context());
    WritePrivateProfileStringW(section, u"QualityList0", u"x\\y\\abc0.qpo", ini);
    const int h = Session();
    ASSERT_NE(h, 0);
    EXPECT_EQ(Ini(section, u"QualityList128", ini16.c_str()), u"x\\y\\abcy.qpo");
    EXPECT_EQ(Ini(section, u"QualityList128Name", ini16.c_str()), u"Application quality settings");  // string 922

    // Stamp 256 is made once: a second session finds it and leaves it.
    DriverContext* ctx = ApiFindSession(h);
    ASSERT_NE(ctx, nullptr);
    EXPECT_TRUE(ApiHasApiStamp(ctx));
    WCHAR stampSection[64];
    StgFormatStampSection(stampSection, 64, 256, ctx);
    WritePrivateProfileStringW(stampSection, u"qdmWmKind", u"7", ini);
    // Every session creation rewrites the quality list.
    WritePrivateProfileStringW(section, u"QualityList0", u"a.b.qpo", ini);
    Session();
    EXPECT_EQ(Ini(stampSection, u"qdmWmKind", ini16.c_str()), u"7");
    EXPECT_EQ(Ini(section, u"QualityList128", ini16.c_str()), u"a.y.qpo");
}

TEST_F(ExcTest, EnableWritesNoQualityListWithoutADot) {
    const WCHAR* ini = OptGetSettingsIniPath(Context());
    for (const WCHAR* value : {u"", u"noextension", u".qpo"}) {
        const WCHAR* section = StgGetPrinterSectionName(Context());
        WritePrivateProfileStringW(section, u"QualityList0", value, ini);
        ASSERT_NE(Session(), 0);
        EXPECT_EQ(Ini(section, u"QualityList128", ini), u"<absent>");
    }
}

TEST_F(ExcTest, EnableFailsForUnknownPrintersAndBadNames) {
    EXPECT_EQ(QUMADrvEnable(nullptr), 0);
    EXPECT_EQ(QUMADrvEnable(""), 0);
    EXPECT_EQ(QUMADrvEnable("P2"), 0);
    EXPECT_EQ(QUMADrvEnable(std::string(300, 'P').c_str()), 0);
}

TEST_F(ExcTest, StatusBitmapFollowsTheLevel) {
    struct Case {
        const WCHAR* apiLevel;
        int size;
        std::vector<uint32_t> ids;
    } cases[] = {
        {nullptr, 32, range(1, 35)},
        {u"16", 64, [] {
             auto ids = range(1, 79, {37, 44});
             auto high = range(257, 269, {263});
             ids.insert(ids.end(), high.begin(), high.end());
             return ids;
         }()},
        {u"6", 64, [] {
             auto ids = range(1, 45, {37, 44});
             auto high = range(257, 264, {263});
             ids.insert(ids.end(), high.begin(), high.end());
             return ids;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        ApiResetProcessState();
        SetApiLevel(c.apiLevel);
        const int h = Session();
        const ApiInitRecord rec{0, 16};
        QUMADrvInit(1, &rec);
        uint8_t map[65];
        std::memset(map, 0xEE, sizeof map);
        EXPECT_EQ(QUMADrvGetCaps(h, 0, nullptr), c.size);
        EXPECT_EQ(QUMADrvGetCaps(h, 0, map), c.size);
        EXPECT_EQ(ids_of(map, c.size), c.ids);
        EXPECT_EQ(map[c.size], 0xEE);  // nothing past the answer
    }
    // MSB first: id 1 is the top bit of byte 0, id 257 the top bit of byte 32 (level 6 here).
    uint8_t map[64];
    QUMADrvGetCaps(sessions_.back(), 0, map);
    EXPECT_EQ(map[0], 0xFF);
    EXPECT_EQ(map[4], 0xF7);   // ids 33-40 without 37
    EXPECT_EQ(map[32], 0xFD);  // ids 257-264 without 263
}

TEST_F(ExcTest, SupportTableAnswers) {
    SetApiLevel(u"16");
    ASSERT_NE(Session(), 0);
    ApiSetCurrentLevel(16);
    EXPECT_FALSE(ApiIsSupported(API_WHICH_CAPS, 273));
    EXPECT_TRUE(ApiIsSupported(API_WHICH_CAPS, 272));
    EXPECT_FALSE(ApiIsSupported(API_WHICH_CAPS, 58));
    EXPECT_TRUE(ApiIsSupported(API_WHICH_CAPS, API_CAPS_EXTRA_ID));
    EXPECT_FALSE(ApiIsSupported(API_WHICH_STATUS, 80));
    EXPECT_FALSE(ApiIsSupported(API_WHICH_STATUS, 0));
    EXPECT_FALSE(ApiIsSupported(API_WHICH_STATUS, 513));
    EXPECT_EQ(ApiFindStatusRow(80), nullptr);  // in range at level 16, but the table has no row
    ApiSetCurrentLevel(5);
    EXPECT_EQ(ApiFindStatusRow(257), nullptr);
    EXPECT_TRUE(ApiIsSupported(API_WHICH_CAPS, API_CAPS_EXTRA_ID));
    EXPECT_EQ(ApiFindStatusOnOffItem(16, nullptr), 0);
    EXPECT_EQ(ApiFindStatusOnOffItem(12, nullptr), ITEM_qdmFuncSelectCover);
    EXPECT_EQ(ApiFindColourByIndex(4)->green, 255);
    EXPECT_EQ(ApiFindColourByIndex(7), nullptr);
}

// Every handler a family registers lands in a row of its id, once.
TEST(ApiTables, RegisteredHandlersNameKnownIdsOnce) {
    ApiSetCurrentLevel(16);
    std::vector<uint32_t> seen;
    auto check = [&](uint32_t id, const ApiCommandRow* row, const char* family) {
        EXPECT_NE(row, nullptr) << family << " id " << id;
        seen.push_back(id);
    };
    size_t n = 0;
    const ApiCapsEntry* caps = ApiCapsEntries(&n);
    for (size_t i = 0; i < n; ++i) {
        check(caps[i].id, ApiFindCapsRow(caps[i].id), "capability");
        const ApiCommandRow* r = ApiFindCapsRow(caps[i].id);
        if (r != nullptr) {
            EXPECT_EQ(r->caps, caps[i].handler);
        }
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
    // Each status id is set by one family and queried by one family.
    size_t families = 0;
    seen.clear();
    const ApiStatusSetTable* setTables = ApiStatusSetFamilies(&families);
    for (size_t f = 0; f < families; ++f) {
        const ApiStatusEntry* sets = setTables[f](&n);
        for (size_t i = 0; i < n; ++i) {
            check(sets[i].id, ApiFindStatusRow(sets[i].id), "set");
            if (const ApiCommandRow* r = ApiFindStatusRow(sets[i].id)) {
                EXPECT_EQ(r->set, sets[i].set);
                EXPECT_EQ(r->confirm, sets[i].confirm);
            }
        }
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
    seen.clear();
    const ApiStatusGetTable* getTables = ApiStatusGetFamilies(&families);
    for (size_t f = 0; f < families; ++f) {
        const ApiStatusGetEntry* gets = getTables[f](&n);
        for (size_t i = 0; i < n; ++i) {
            check(gets[i].id, ApiFindStatusRow(gets[i].id), "get");
            if (const ApiCommandRow* r = ApiFindStatusRow(gets[i].id)) {
                EXPECT_EQ(r->get, gets[i].get);
            }
        }
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
    ApiResetProcessState();
}

TEST_F(ExcTest, BitmapsAreBuiltForThePrintersLevel) {
    // A caller set level 16 before; the printer offers only 3.
    SetApiLevel(u"16");
    QUMADrvCheckAPIVer("P1");
    const ApiInitRecord rec{0, 16};
    QUMADrvInit(1, &rec);
    SetApiLevel(nullptr);
    Session();
    EXPECT_FALSE(ApiIsSupported(API_WHICH_STATUS, 36));
    EXPECT_TRUE(ApiIsSupported(API_WHICH_STATUS, 35));
}

TEST_F(ExcTest, UnsupportedStatusAndLastError) {
    SetApiLevel(u"16");
    const int h = Session();
    unsigned char bits[64];
    char record[512] = {};
    struct Case {
        int level;
        int id;
        int lastError;
        int setError;  // the status core answers a supported row without set handler with 100
    } cases[] = {
        {9, 300, 2, 2}, {8, 300, -1, -1}, {16, 37, 2, 2},
        {16, 36, 0, 100},  // 36 has no handlers: a set fails with 100, a query with no error of its own
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ApiSetCurrentLevel(c.level);
        OptSetApiLastError(ApiFindSession(h), 0);
        EXPECT_EQ(QUMADrvSetStatus(h, c.id, record, bits, 0), -1);
        EXPECT_EQ(QUMADrvGetLastError(h), c.setError);
        OptSetApiLastError(ApiFindSession(h), 0);
        EXPECT_EQ(QUMADrvGetStatus(h, c.id, record, 1), -1);
        EXPECT_EQ(QUMADrvGetLastError(h), c.lastError);
    }
    // An unsupported capability answers 0 and keeps the last error.
    ApiSetCurrentLevel(16);
    OptSetApiLastError(ApiFindSession(h), 5);
    EXPECT_EQ(QUMADrvGetCaps(h, 273, record), 0);
    EXPECT_EQ(QUMADrvGetLastError(h), 5);
}

TEST_F(ExcTest, HandleZeroAndDisabledHandles) {
    const int h = Session();
    char buf[64];
    for (int id : {0, 1, 0x30000}) EXPECT_EQ(QUMADrvGetCaps(0, id, buf), -1);
    EXPECT_EQ(QUMADrvSetStatus(0, 1, buf, nullptr, 0), -1);
    EXPECT_EQ(QUMADrvGetStatus(0, 1, buf, 0), -1);
    EXPECT_EQ(QUMADrvGetLastError(0), -1);
    EXPECT_EQ(QUMADrvGetDevmode(0, 1, buf), -1);
    EXPECT_EQ(QUMADrvSaveQualityData(0), 0);
    EXPECT_EQ(QUMADrvDisable(0), 1);
    ApiSetCurrentLevel(9);
    EXPECT_EQ(QUMADrvGetLastError(h), 0);
    EXPECT_EQ(QUMADrvDisable(h), 1);
    sessions_.clear();
    EXPECT_EQ(QUMADrvGetLastError(h), -1);
    EXPECT_EQ(QUMADrvGetCaps(h, 0, buf), -1);
    EXPECT_EQ(QUMADrvDisable(h), 1);
    // A new session gets another handle.
    EXPECT_NE(Session(), h);
}

TEST_F(ExcTest, SessionClosesThePrinterAndKeepsTheClosedHandle) {
    const int h = Session();
    DriverContext* ctx = ApiFindSession(h);
    ASSERT_NE(ctx, nullptr);
    // The creation's printer handle is closed: the stand-in refuses it loudly.
    DWORD needed = 0;
    EXPECT_FALSE(GetPrinterW(ctx->printer, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    HANDLE reopened = nullptr;
    ASSERT_TRUE(ApiReopenPrinter(ctx, &reopened, nullptr));
    EXPECT_EQ(ctx->printer, reopened);
    ApiClosePrinter(ctx, reopened, nullptr);
    EXPECT_EQ(ApiGetStatusSupportBitmap(nullptr), 32);
}


TEST_F(ExcTest, SessionBindsThePresetListToItsFeature) {
    const int h = Session();
    DriverContext* ctx = ApiFindSession(h);
    ASSERT_NE(ctx, nullptr);
    // The preset icon list of the first page carries the feature of its symbol.
    const ControlRecord* list = OptFindControl(ctx, OptFindDialog(ctx, 1001), 2001);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->node, nullptr);
    EXPECT_EQ(MdlReadU16(list->node, MDL_NODE_SYMBOL), static_cast<uint16_t>(list->symbol));
    EXPECT_EQ(MdlReadU16(list->node, MDL_NODE_FEATURE_ID), ITEM_qdmPresetNo);
    EXPECT_EQ(ApiBindItemControlNode(ITEM_qdmPresetNo, ctx), list->node);
    // An item whose control has no feature binds nothing; one whose control
    // carries a feature binds that control's node, on whichever page it is.
    EXPECT_EQ(ApiBindItemControlNode(ITEM_dmCopies, ctx), nullptr);
    EXPECT_NE(ApiBindItemControlNode(ITEM_dmDefaultSource, ctx), nullptr);
    const ControlRecord* paper = OptFindControl(ctx, OptFindDialog(ctx, 1002), 2017);
    ASSERT_NE(paper, nullptr);
    const ModelNode* paperNode = ApiBindItemControlNode(ITEM_dmPaperSize, ctx);
    ASSERT_NE(paperNode, nullptr);
    EXPECT_EQ(paper->node, paperNode);
    EXPECT_EQ(MdlReadU16(paperNode, MDL_NODE_SYMBOL), static_cast<uint16_t>(paper->symbol));
}


// Every capability gated on a feature finds that feature on a control of the
// sample model's pages, and the rules leave the feature as a whole usable
// (folding with the finisher installed).
TEST_F(ExcTest, GatedCapabilitiesFindTheirFeaturesOnControls) {
    SetApiLevel(u"16");
    DriverContext* ctx = ApiFindSession(Session());
    ASSERT_NE(ctx, nullptr);
    ApiSetCurrentLevel(16);
    OptSetItemValue(ctx, ITEM_qdmOutputOption2TypeFin_QB, 1);
    std::vector<uint32_t> gated, unbound;
    for (uint32_t id = 1; id <= 282; ++id) {
        const ApiCommandRow* row = ApiFindCapsRow(id);
        if (row == nullptr || row->primaryItem == 0) continue;
        gated.push_back(id);
        SCOPED_TRACE(id);
        const ModelNode* node = MdlGetActiveFeatureNode(row->primaryItem, ctx);
        if (node == nullptr) {
            unbound.push_back(id);
            continue;
        }
        EXPECT_EQ(MdlReadU16(node, MDL_NODE_FEATURE_ID), row->primaryItem);
        EXPECT_NE(OptFindControlBySymbol(ctx, nullptr, MdlReadU16(node, MDL_NODE_SYMBOL)), nullptr);
        EXPECT_EQ(MdlIsChoiceExcluded(node, 0, ctx), 0);
    }
    EXPECT_EQ(gated, (std::vector<uint32_t>{8, 55, 61, 64, 65, 70, 72, 75, 126, 262, 263, 264, 265, 266, 267, 268, 269}));
    EXPECT_EQ(unbound, std::vector<uint32_t>{});
}


// Session creation marks the load-share choices the model's rules leave open;
// marks are only ever added, by any session of the process.
TEST_F(ExcTest, SessionMarksTheLoadShareChoicesTheRulesAllow) {
    auto marks = [] {
        std::vector<uint32_t> m;
        const ApiRadioRow* rows = ApiGetCommandRadioTable();
        for (size_t i = 0; i < 6; ++i) m.push_back(rows[i].available);
        return m;
    };
    EXPECT_EQ(marks(), (std::vector<uint32_t>{0, 0, 0, 0, 0, 0}));
    DriverContext* ctx = ApiFindSession(Session());
    ASSERT_NE(ctx, nullptr);
    // Without the hard disk the 16-bit driver path (the sixth row) is excluded.
    EXPECT_EQ(marks(), (std::vector<uint32_t>{1, 1, 1, 1, 1, 0}));
    OptSetItemValue(ctx, ITEM_qdmOutputOptionTypeHDD, 1);
    ApiMarkCommandRadioChoices(ctx);
    EXPECT_EQ(marks(), (std::vector<uint32_t>{1, 1, 1, 1, 1, 1}));
    OptSetItemValue(ctx, ITEM_qdmOutputOptionTypeHDD, 0);
    ApiMarkCommandRadioChoices(ctx);
    EXPECT_EQ(marks(), (std::vector<uint32_t>{1, 1, 1, 1, 1, 1}));
}

}  // namespace
