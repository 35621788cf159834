// The capability commands and the all-capabilities record through the
// interface's exports, on the sample printer.

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "exc_fixture.h"
#include "model/mdl_image.h"
#include "model/mdl_query.h"
#include "option/opt_capabilities.h"
#include "option/opt_mod_handlers.h"
#include "option/opt_undo.h"
#include "plat_test.h"
#include "settings/settings.h"
#include "settings/stg_user_lists.h"

namespace {

// The session context reads a copy of its model description while it lives.
struct ModelCopy {
    DriverContext* ctx;
    ModelDescription* original;
    ModelDescription copy;
    explicit ModelCopy(DriverContext* c) : ctx(c), original(c->model), copy(*c->model) { ctx->model = &copy; }
    ~ModelCopy() { ctx->model = original; }
    void SetDriverType(int64_t type) { copy.slots[MODEL_SLOT_DRIVER_TYPE].number = type; }
};

class CapsTest : public ExcTest {
protected:
    void SetUp() override {
        ExcTest::SetUp();
        SetApiLevel(u"16");
        handle_ = Session();
        ApiSetCurrentLevel(16);
        ctx_ = ApiFindSession(handle_);
        ASSERT_NE(ctx_, nullptr);
    }
    int Caps(uint32_t id, void* buf = nullptr) { return QUMADrvGetCaps(handle_, static_cast<int>(id), buf); }
    int LastError() { return QUMADrvGetLastError(handle_); }
    void SetPrinterIni(const WCHAR* key, const WCHAR* value) {
        WritePrivateProfileStringW(StgGetPrinterSectionName(ctx_), key, value, OptGetSettingsIniPath(ctx_));
    }
    // Names the first n presets "Preset"; the stored count is left as it is.
    void NamePresets(int n) {
        for (int i = 0; i < n; ++i) {
            WCHAR key[32];
            StgFormatPresetKey(key, 32, static_cast<uint32_t>(i), PRESET_KEY_NAME);
            SetPrinterIni(key, u"Preset");
        }
    }
    std::vector<uint8_t> Values() {
        const uint8_t* v = OptGetValueBlock(ctx_);
        return std::vector<uint8_t>(v, v + OptGetValueBlockSize());
    }

    int handle_ = 0;
    DriverContext* ctx_ = nullptr;
};

// Every list and name list answers its count without a buffer and then
// writes exactly that many entries; the bytes after them stay the caller's.
TEST_F(CapsTest, TwoCallListsWriteWhatTheyCount) {
    int lists = 0;
    for (uint32_t id = 1; id <= 282; ++id) {
        uint32_t entry = 0;
        const ApiCapsForm form = ApiGetCapsForm(id, &entry);
        if ((form != API_CAPS_FORM_LIST && form != API_CAPS_FORM_NAMES) || !ApiIsSupported(API_WHICH_CAPS, id)) continue;
        SCOPED_TRACE(id);
        const int n = Caps(id);
        if (n <= 0) continue;
        ++lists;
        std::vector<uint8_t> buf(static_cast<size_t>(n) * entry + 16, 0xEE);
        EXPECT_EQ(Caps(id, buf.data()), n);
        for (size_t i = static_cast<size_t>(n) * entry; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xEE) << "byte " << i;
        if (form == API_CAPS_FORM_NAMES)
            for (int k = 0; k < n; ++k) {
                const uint8_t* slot = &buf[static_cast<size_t>(k) * entry];
                if (slot[0] != 0xEE) {
                    EXPECT_NE(std::memchr(slot, 0, entry), nullptr) << "slot " << k;
                }
            }
    }
    EXPECT_GT(lists, 0);
}

// The dispatcher: a printer that cannot be reopened, the last error kept or
// left at 100, the terminal-server refusal, the feature gate and the
// printer handle of an outer command.
TEST_F(CapsTest, DispatcherGatesAndLastError) {
    OptSetApiLastError(ctx_, 5);
    EXPECT_EQ(Caps(1), 1);
    EXPECT_EQ(LastError(), 5);  // a good answer keeps the code

    WCHAR saved[MAX_PATH];
    lstrcpynW(saved, ctx_->work->printerName, MAX_PATH);
    lstrcpynW(ctx_->work->printerName, u"gone", MAX_PATH);
    EXPECT_EQ(Caps(1), -1);
    EXPECT_EQ(LastError(), QUMA_ERR_PRINTER);
    lstrcpynW(ctx_->work->printerName, saved, MAX_PATH);

    // Terminal-server sessions: the handler of 50 and 51 does not run.
    OptSetItemValue(ctx_, ITEM_qdmOutputOptionTypeHDD, 1);
    for (int ts : {0, 1}) {
        SCOPED_TRACE(ts);
        OptSetItemValue(ctx_, ITEM_qdmTSE, ts);
        EXPECT_EQ(Caps(50), ts ? 0 : 1);
        EXPECT_EQ(Caps(51), ts ? 0 : 1);
    }
    OptSetItemValue(ctx_, ITEM_qdmTSE, 0);

    // The gate: the feature must be bound to a control of some page.
    const ModelNode* node = MdlGetActiveFeatureNode(ITEM_qdmSaturation, ctx_);
    ASSERT_NE(node, nullptr);
    ControlRecord* control = OptFindControlBySymbol(ctx_, nullptr, MdlReadU16(node, MDL_NODE_SYMBOL));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(Caps(64), 1);
    EXPECT_NE(Caps(262), 0);
    const int16_t symbol = control->symbol;
    control->symbol = 0;
    EXPECT_EQ(Caps(64), 0);
    EXPECT_EQ(Caps(262), 0);
    control->symbol = symbol;

    // An outer command's handle comes back into the context, still open.
    HANDLE outer = nullptr;
    ASSERT_TRUE(ApiReopenPrinter(ctx_, &outer, nullptr));
    EXPECT_EQ(ApiGetOneCaps(ctx_, 23, nullptr, API_CAPS_UNBOUNDED), Caps(23));
    EXPECT_EQ(ctx_->printer, outer);
    EXPECT_EQ(ctx_->printer2, outer);
    DWORD needed = 0;
    GetPrinterW(outer, 2, nullptr, 0, &needed);
    EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    ApiClosePrinter(ctx_, outer, nullptr);
}

// Capability 45 fails with a code of its own on a driver of type 1; on
// another driver a missing emulation list fails without one (100).
TEST_F(CapsTest, HandlerFailuresLeaveTheirCode) {
    ModelCopy model(ctx_);
    model.SetDriverType(1);
    OptSetApiLastError(ctx_, 0);
    EXPECT_EQ(Caps(45), -1);
    EXPECT_EQ(LastError(), QUMA_ERR_DRIVER_TYPE);
    model.SetDriverType(0);
    OptSetApiLastError(ctx_, 0);
    if (MdlGetActiveFeatureNode(ITEM_qdmEmulation, ctx_) == nullptr) {
        EXPECT_EQ(Caps(45), -1);
        EXPECT_EQ(LastError(), QUMA_ERR_PRINTER);
    } else {
        EXPECT_GT(Caps(45), 0);
        EXPECT_EQ(LastError(), 0);
    }
}

// Lists made under a trial setting and lists of stored entries loaded into
// the context leave the value block as it was, byte for byte.
TEST_F(CapsTest, TrialCapabilitiesLeaveTheValuesUnchanged) {
    for (uint32_t i = 0; i < 2; ++i) {
        OptSetItemValue(ctx_, ITEM_qdmWmKind, 1);
        OptSetItemText(ctx_, OptFindItem(ctx_, ITEM_wdmWmCharName), i == 0 ? u"DRAFT" : u"COPY");
        StgSaveStamp(ctx_, i);
    }
    OptSetCmmCount(ctx_, 2);
    for (int64_t adjust : {0, 1}) {
        OptSetItemValue(ctx_, ITEM_qdmAdjustMode, adjust);
        for (uint32_t id : {61u, 103u, 104u, 105u, 106u, 281u, 282u, 32u, 33u, 271u, 272u}) {
            SCOPED_TRACE(testing::Message() << "id " << id << " adjust " << adjust);
            const std::vector<uint8_t> before = Values();
            const int n = Caps(id);
            std::vector<uint8_t> buf(static_cast<size_t>(n > 0 ? n : 1) * 260);
            EXPECT_EQ(Caps(id, buf.data()), n);
            EXPECT_TRUE(Values() == before);
        }
    }
}

// An internal caller's capacity bounds what a list writes when the stored
// entries grew after its first call; the answer tells it.
TEST_F(CapsTest, InternalCallersPassACapacity) {
    SetPrinterIni(u"Count", u"2");
    NamePresets(5);
    struct Case {
        uint32_t id;
        uint32_t entry;
    } cases[] = {{85, 4}, {86, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        SetPrinterIni(u"Count", u"2");
        ASSERT_EQ(ApiAskCaps(ctx_, c.id, nullptr, 0), 2);
        SetPrinterIni(u"Count", u"5");
        std::vector<uint8_t> buf(2 * c.entry + 8, 0xEE);
        EXPECT_EQ(ApiAskCaps(ctx_, c.id, buf.data(), 2), 5);
        for (size_t i = 2 * c.entry; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xEE);
    }
    uint32_t ids[5] = {};
    EXPECT_EQ(Caps(85, ids), 5);  // outside callers: the published contract, every entry
    EXPECT_EQ(ids[4], 5u);
}

// The colour-matching names: the modes' names come through the item's value
// map, the settings' profiles follow under their own names; the first call
// counts both parts and the second writes exactly that many slots. The
// values list answers the same entries.
TEST_F(CapsTest, ColourMatchingNamesAreTheModesThenTheProfiles) {
    OptSetCmmCount(ctx_, 2);
    const WCHAR* profiles[] = {u"Proofing", u"Newsprint"};
    for (int32_t i = 0; i < 2; ++i) {
        WCHAR section[64];
        OptFormatCmmSection(section, 64, i, ctx_);
        WritePrivateProfileStringW(section, u"qdmColorMatchingMode", profiles[i], OptGetSettingsIniPath(ctx_));
    }
    // The sample's name control names no item; a text item behind it carries the profile names.
    ControlRecord* control = OptGetCmmNameControl(ctx_);
    ASSERT_NE(control, nullptr);
    const SymbolEntry* text = OptFindSymbolByName("QPD_wdmWmChar");
    ASSERT_NE(text, nullptr);
    control->symbol = static_cast<int16_t>(text->symbol);

    ASSERT_EQ(Caps(282), 5);
    std::vector<char> buf(6 * 64, '\x5A');
    ASSERT_EQ(Caps(282, buf.data()), 5);
    std::vector<std::string> names;
    for (size_t i = 0; i < 5; ++i) names.emplace_back(&buf[i * 64]);
    EXPECT_EQ(names, (std::vector<std::string>{"Colour matching by the driver", "Colour matching by the system",
                                               "No colour matching", "Proofing", "Newsprint"}));
    for (size_t i = 5 * 64; i < buf.size(); ++i) ASSERT_EQ(buf[i], '\x5A') << i;

    uint32_t values[6] = {0, 0, 0, 0, 0, 0xDEADBEEF};
    ASSERT_EQ(Caps(281, values), 5);
    EXPECT_EQ(std::vector<uint32_t>(values, values + 6), (std::vector<uint32_t>{0, 1, 2, 200, 201, 0xDEADBEEF}));
}

// Preset names are cut to 63 bytes on a character boundary.
TEST_F(CapsTest, NameSlotsAreCutOnACharacterBoundary) {
    struct Case {
        const char* codePage;
        std::u16string name;
        size_t bytes;  // of the text in the 64-byte slot
    } cases[] = {
        {"1252", std::u16string(70, u'a'), 63},
        {"932", std::u16string(40, u'\u8868'), 62},  // two bytes each: 31 whole characters
        {"932", u"a" + std::u16string(40, u'\u8868'), 63},
    };
    SetPrinterIni(u"Count", u"1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        ASSERT_TRUE(PlatSetProfileValue("CodePage", c.codePage));
        SetPrinterIni(u"PresetList0Name", c.name.c_str());
        char slot[64];
        std::memset(slot, 0x7F, sizeof slot);
        ASSERT_EQ(Caps(86, slot), 1);
        EXPECT_EQ(std::strlen(slot), c.bytes);
        EXPECT_EQ(slot[c.bytes], 0);
        if (c.codePage[0] == '9') {
            EXPECT_EQ(static_cast<uint8_t>(slot[c.bytes - 2]), 0x95);  // a lead byte ends no slot
        }
    }
    ASSERT_TRUE(PlatSetProfileValue("CodePage", "1252"));
}

// The "QUMAAPIFunc1" switches of the API INI, read at every call, with the
// levels the capabilities need.
TEST_F(CapsTest, FunctionSwitchesShapeTheirCapabilities) {
    const WCHAR ini[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\QM52T419.ini";
    struct Case {
        const WCHAR* func1;  // null: no key
        int level;
        std::vector<uint32_t> stampKinds;   // 30
        uint32_t colourModeTail;            // the last entry of 61; 0: beyond the level's range
        int caps57, caps118;
    } cases[] = {
        {nullptr, 16, {1, 2}, 2, 0, 0},
        {u"1", 16, {1, 2, 128}, 2, 0, 0},
        {u"1", 2, {1, 2}, 0, 0, 0},  // kind 128 from level 3 on
        {u"2", 16, {1, 2}, 255, 0, 0},
        {u"4", 16, {1, 2}, 2, 1, 0},
        {u"512", 16, {1, 2}, 2, 0, 1},
        {u"512", 14, {1, 2}, 2, 0, 0},  // 118 lies beyond level 14's range
        {u"519", 16, {1, 2, 128}, 255, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.func1 ? "func1 set" : "no func1") << " level " << c.level);
        WritePrivateProfileStringW(u"QUMAAPI", u"QUMAAPIFunc1", c.func1, ini);
        ApiSetCurrentLevel(c.level);
        uint32_t kinds[4] = {};
        const int n = Caps(30, kinds);
        EXPECT_EQ(std::vector<uint32_t>(kinds, kinds + (n > 0 ? n : 0)), c.stampKinds);
        uint32_t modes[8] = {};
        const int m = Caps(61, modes);
        if (c.colourModeTail == 0) {
            EXPECT_EQ(m, 0);
        } else {
            ASSERT_GT(m, 0);
            EXPECT_EQ(modes[m - 1], c.colourModeTail);
        }
        EXPECT_EQ(Caps(57), c.caps57);
        EXPECT_EQ(Caps(118), c.caps118);
    }
}

// ---------------------------------------------------------------- the all-capabilities record

// The record's fields: {offset, capability, kind, width, status}: V a
// value, F and S the halves of a pair, C the count and P the pointer of a
// list; the status whose support bit the field needs.
struct RecordField {
    uint32_t offset;
    uint32_t caps;
    char kind;
    uint32_t width;
    uint32_t status;
};
const RecordField kRecord[] = {
    {8, 1, 'V', 4, 1}, {12, 2, 'C', 4, 2}, {16, 2, 'P', 8, 2}, {24, 3, 'C', 4, 2}, {32, 3, 'P', 8, 2},
    {40, 4, 'C', 4, 3}, {48, 4, 'P', 8, 3}, {56, 5, 'C', 4, 3}, {64, 5, 'P', 8, 3}, {72, 6, 'C', 4, 4},
    {80, 6, 'P', 8, 4}, {88, 7, 'C', 4, 4}, {96, 7, 'P', 8, 4}, {104, 8, 'V', 4, 5}, {108, 9, 'V', 4, 6},
    {112, 10, 'C', 4, 7}, {120, 10, 'P', 8, 7}, {128, 11, 'C', 4, 7}, {136, 11, 'P', 8, 7}, {144, 12, 'C', 4, 7},
    {152, 12, 'P', 8, 7}, {160, 13, 'F', 2, 7}, {162, 13, 'S', 2, 7}, {164, 14, 'F', 2, 7}, {166, 14, 'S', 2, 7},
    {168, 15, 'C', 4, 8}, {176, 15, 'P', 8, 8}, {184, 16, 'C', 4, 8}, {192, 16, 'P', 8, 8}, {200, 17, 'V', 4, 9},
    {204, 18, 'C', 4, 10}, {208, 18, 'P', 8, 10}, {216, 19, 'V', 4, 11}, {220, 20, 'F', 2, 11}, {222, 20, 'S', 2, 11},
    {224, 21, 'F', 2, 11}, {226, 21, 'S', 2, 11}, {228, 22, 'V', 4, 12}, {232, 23, 'V', 4, 13}, {236, 24, 'V', 4, 14},
    {240, 25, 'V', 4, 15}, {244, 26, 'V', 4, 15}, {248, 27, 'V', 4, 15}, {252, 28, 'V', 4, 15}, {256, 29, 'V', 4, 15},
    {260, 30, 'C', 4, 16}, {264, 30, 'P', 8, 16}, {272, 31, 'V', 4, 17}, {276, 32, 'C', 4, 17}, {280, 32, 'P', 8, 17},
    {288, 33, 'C', 4, 17}, {296, 33, 'P', 8, 17}, {304, 34, 'V', 4, 18}, {308, 35, 'V', 4, 18}, {312, 36, 'V', 4, 18},
    {316, 37, 'V', 4, 18}, {320, 38, 'V', 4, 18}, {324, 39, 'C', 4, 19}, {328, 39, 'P', 8, 19}, {336, 40, 'C', 4, 20},
    {344, 40, 'P', 8, 20}, {352, 41, 'C', 4, 21}, {360, 41, 'P', 8, 21}, {368, 42, 'V', 4, 22}, {372, 43, 'V', 4, 23},
    {376, 44, 'V', 4, 24}, {380, 45, 'C', 4, 25}, {384, 45, 'P', 8, 25}, {392, 46, 'V', 4, 26}, {396, 47, 'C', 4, 27},
    {400, 47, 'P', 8, 27}, {408, 48, 'V', 4, 28}, {412, 49, 'V', 4, 29}, {416, 50, 'V', 4, 30}, {420, 51, 'V', 4, 31},
    {424, 52, 'V', 4, 32}, {428, 53, 'V', 4, 33}, {432, 54, 'C', 4, 34}, {440, 54, 'P', 8, 34}, {448, 55, 'V', 4, 35},
    {452, 56, 'C', 4, 13}, {456, 56, 'P', 8, 13}, {464, 57, 'V', 4, 36}, {468, 66, 'C', 4, 20}, {472, 66, 'P', 8, 20},
    {480, 67, 'C', 4, 21}, {488, 67, 'P', 8, 21}, {496, 60, 'V', 4, 38}, {500, 257, 'V', 4, 257}, {504, 61, 'C', 4, 39},
    {512, 61, 'P', 8, 39}, {520, 62, 'V', 4, 40}, {524, 258, 'V', 4, 40}, {528, 259, 'V', 4, 40}, {532, 63, 'V', 4, 41},
    {536, 260, 'V', 4, 41}, {540, 261, 'V', 4, 41}, {544, 64, 'V', 4, 42}, {548, 262, 'V', 4, 42}, {552, 263, 'V', 4, 42},
    {556, 65, 'V', 4, 43}, {560, 264, 'V', 4, 43}, {564, 265, 'V', 4, 43}, {568, 266, 'C', 4, 259}, {576, 266, 'P', 8, 259},
    {584, 267, 'C', 4, 259}, {592, 267, 'P', 8, 259}, {600, 268, 'C', 4, 260}, {608, 268, 'P', 8, 260}, {616, 269, 'C', 4, 260},
    {624, 269, 'P', 8, 260}, {632, 270, 'V', 4, 258}, {636, 271, 'C', 4, 261}, {640, 271, 'P', 8, 261}, {648, 272, 'C', 4, 261},
    {656, 272, 'P', 8, 261}, {664, 69, 'V', 4, 45}, {668, 273, 'V', 4, 263}, {672, 274, 'V', 4, 264}, {676, 275, 'C', 4, 264},
    {680, 275, 'P', 8, 264}, {688, 70, 'V', 4, 46}, {692, 71, 'V', 4, 47}, {696, 72, 'V', 4, 48}, {700, 73, 'V', 4, 49},
    {704, 74, 'V', 4, 50}, {708, 75, 'C', 4, 51}, {712, 75, 'P', 8, 51}, {720, 76, 'V', 4, 19}, {724, 77, 'C', 4, 16},
    {728, 77, 'P', 8, 16}, {736, 78, 'V', 4, 16}, {740, 79, 'V', 4, 47}, {744, 80, 'V', 4, 52}, {748, 81, 'V', 4, 53},
    {752, 82, 'V', 4, 54}, {756, 83, 'V', 4, 10}, {760, 276, 'V', 4, 265}, {764, 277, 'C', 4, 266}, {768, 277, 'P', 8, 266},
    {776, 278, 'C', 4, 267}, {784, 278, 'P', 8, 267}, {792, 279, 'C', 4, 267}, {800, 279, 'P', 8, 267}, {808, 280, 'V', 4, 268},
    {812, 281, 'C', 4, 269}, {816, 281, 'P', 8, 269}, {824, 282, 'C', 4, 269}, {832, 282, 'P', 8, 269}, {840, 85, 'C', 4, 56},
    {848, 85, 'P', 8, 56}, {856, 86, 'C', 4, 56}, {864, 86, 'P', 8, 56}, {872, 84, 'V', 4, 55}, {876, 87, 'V', 4, 57},
    {880, 88, 'V', 4, 58}, {884, 89, 'V', 4, 59}, {888, 90, 'V', 4, 59}, {892, 91, 'V', 4, 59}, {896, 92, 'C', 4, 60},
    {904, 92, 'P', 8, 60}, {912, 93, 'C', 4, 61}, {920, 93, 'P', 8, 61}, {928, 94, 'V', 4, 62}, {932, 95, 'V', 4, 63},
    {936, 96, 'V', 4, 64}, {940, 97, 'V', 4, 65}, {944, 98, 'V', 4, 66}, {948, 99, 'V', 4, 67}, {952, 100, 'V', 4, 67},
    {956, 101, 'V', 4, 28}, {960, 102, 'V', 4, 28}, {964, 103, 'C', 4, 15}, {968, 103, 'P', 8, 15}, {976, 104, 'C', 4, 15},
    {984, 104, 'P', 8, 15}, {992, 105, 'C', 4, 14}, {1000, 105, 'P', 8, 14}, {1008, 106, 'C', 4, 14}, {1016, 106, 'P', 8, 14},
    {1024, 107, 'C', 4, 5}, {1032, 107, 'P', 8, 5}, {1040, 108, 'V', 4, 68}, {1044, 109, 'C', 4, 68}, {1048, 109, 'P', 8, 68},
    {1056, 110, 'V', 4, 69}, {1060, 111, 'V', 4, 70}, {1064, 112, 'V', 4, 71}, {1068, 113, 'V', 4, 71}, {1072, 114, 'V', 4, 71},
    {1076, 115, 'V', 4, 71}, {1080, 116, 'V', 4, 71}, {1084, 117, 'V', 4, 72}, {1088, 118, 'V', 4, 73}, {1092, 119, 'V', 4, 74},
    {1096, 120, 'V', 4, 75}, {1100, 121, 'V', 4, 76}, {1104, 122, 'V', 4, 77}, {1108, 123, 'V', 4, 78}, {1112, 124, 'F', 4, 7},
    {1116, 124, 'S', 4, 7}, {1120, 125, 'F', 4, 7}, {1124, 125, 'S', 4, 7}, {1128, 126, 'V', 4, 79}, {1132, 127, 'C', 4, 3},
    {1136, 127, 'P', 8, 3},
};

class AllCapsTest : public CapsTest {
protected:
    void TearDown() override {
        for (uint32_t t : tokens_) ApiFreeAllCaps(t);
        CapsTest::TearDown();
    }
    // Gathers a record; null with a test failure when none.
    const uint8_t* Gather(uint32_t* token = nullptr) {
        const uint32_t t = static_cast<uint32_t>(Caps(QUMA_CAPS_ALL));
        EXPECT_NE(t, 0u);
        if (t != 0) tokens_.push_back(t);
        if (token != nullptr) *token = t;
        return t != 0 ? Record(t) : nullptr;
    }
    // The record of a token through QUMA_CAPS_ALL_RECORD; null when refused.
    const uint8_t* Record(uint32_t token) {
        QumaAllCapsRef ref = {sizeof ref, token, nullptr};
        return Caps(QUMA_CAPS_ALL_RECORD, &ref) == 1 ? static_cast<const uint8_t*>(ref.record) : nullptr;
    }
    static int32_t I32(const uint8_t* rec, uint32_t at) {
        int32_t v;
        std::memcpy(&v, rec + at, 4);
        return v;
    }
    static const uint8_t* Ptr(const uint8_t* rec, uint32_t at) {
        const uint8_t* p;
        std::memcpy(&p, rec + at, 8);
        return p;
    }
    std::vector<uint32_t> tokens_;
};

TEST_F(AllCapsTest, FieldsSitAtTheirOffsets) {
    const uint8_t* rec = Gather();
    ASSERT_NE(rec, nullptr);
    uint8_t bitmap[64] = {};
    ASSERT_EQ(Caps(0, bitmap), 64);
    ASSERT_NE(Ptr(rec, 0), nullptr);
    EXPECT_EQ(std::memcmp(Ptr(rec, 0), bitmap, 64), 0);
    std::vector<bool> covered(QUMA_ALLCAPS_SIZE, false);
    for (uint32_t i = 0; i < 8; ++i) covered[i] = true;
    for (const RecordField& f : kRecord) {
        SCOPED_TRACE(testing::Message() << "offset " << f.offset << " capability " << f.caps);
        for (uint32_t i = 0; i < f.width; ++i) covered[f.offset + i] = true;
        if (f.kind == 'P') {
            EXPECT_EQ(f.offset % 8, 0u);
            continue;
        }
        const bool statusSet = (Ptr(rec, 0)[(f.status - 1) >> 3] & (0x80u >> ((f.status - 1) & 7))) != 0;
        const bool asked = statusSet && !((f.caps >= 32 && f.caps <= 33 && I32(rec, 272) == 0) || (f.caps >= 35 && f.caps <= 38 && I32(rec, 304) == 0) ||
                             (f.caps >= 113 && f.caps <= 116 && I32(rec, 1064) == 0));
        if (f.kind == 'V') {
            EXPECT_EQ(I32(rec, f.offset), asked ? Caps(f.caps) : 0);
        } else if (f.kind == 'F' || f.kind == 'S') {
            int32_t pair[2] = {};
            if (asked) Caps(f.caps, pair);
            if (f.width == 2) {
                int16_t half;
                std::memcpy(&half, rec + f.offset, 2);
                EXPECT_EQ(half, reinterpret_cast<int16_t*>(pair)[f.kind == 'F' ? 0 : 1]);
            } else {
                EXPECT_EQ(I32(rec, f.offset), pair[f.kind == 'F' ? 0 : 1]);
            }
        } else {  // a count: the pointer follows at the next multiple of 8
            const uint32_t at = (f.offset + 4 + 7) & ~7u;
            const int n = asked ? Caps(f.caps) : 0;
            uint32_t entry = 0;
            ApiGetCapsForm(f.caps, &entry);
            EXPECT_EQ(I32(rec, f.offset), n > 0 ? n : 0);
            if (n <= 0) {
                EXPECT_EQ(Ptr(rec, at), nullptr);
                continue;
            }
            std::vector<uint8_t> fresh(static_cast<size_t>(n) * entry);
            Caps(f.caps, fresh.data());
            ASSERT_NE(Ptr(rec, at), nullptr);
            EXPECT_EQ(std::memcmp(Ptr(rec, at), fresh.data(), fresh.size()), 0);
        }
    }
    for (uint32_t i = 0; i < QUMA_ALLCAPS_SIZE; ++i)
        if (!covered[i]) {
            EXPECT_EQ(rec[i], 0) << "padding byte " << i;
        }
}

// Fields whose level or earlier answer does not hold stay zero.
TEST_F(AllCapsTest, FieldsStayZeroUnderUnmetConditions) {
    ApiSetCurrentLevel(13);
    const uint8_t* rec = Gather();
    ASSERT_NE(rec, nullptr);
    for (const RecordField& f : kRecord) {
        const bool fromLevel14 = f.caps >= 101 && f.caps <= 107;
        const bool fromLevel16 = f.caps == 124 || f.caps == 125 || f.caps == 127;
        const bool afterWatermark = (f.caps == 32 || f.caps == 33) && I32(rec, 272) == 0;
        if (!fromLevel14 && !fromLevel16 && !afterWatermark) continue;
        SCOPED_TRACE(f.offset);
        for (uint32_t i = 0; i < f.width; ++i) EXPECT_EQ(rec[f.offset + i], 0);
    }
}

// Capability 45 failing is tolerated on a driver of type 1 only.
TEST_F(AllCapsTest, EmulationFailureIsToleratedForDriverType1) {
    ModelCopy model(ctx_);
    model.SetDriverType(1);
    const uint8_t* rec = Gather();
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(I32(rec, 380), 0);
    EXPECT_EQ(Ptr(rec, 384), nullptr);
    EXPECT_EQ(LastError(), QUMA_ERR_DRIVER_TYPE);
    model.SetDriverType(0);
    if (Caps(45) == -1) {
        EXPECT_EQ(Caps(QUMA_CAPS_ALL), 0);
        EXPECT_EQ(LastError(), QUMA_ERR_PRINTER);
    }
}

// Any other list that cannot be made fails the whole record: nothing is
// kept. Here no list can be made, as the printer cannot be reopened.
TEST_F(AllCapsTest, AFailingListFailsTheRecord) {
    ModelCopy model(ctx_);
    model.SetDriverType(1);
    WCHAR saved[MAX_PATH];
    lstrcpynW(saved, ctx_->work->printerName, MAX_PATH);
    lstrcpynW(ctx_->work->printerName, u"gone", MAX_PATH);
    OptSetApiLastError(ctx_, 0);
    EXPECT_EQ(Caps(QUMA_CAPS_ALL), 0);
    EXPECT_EQ(LastError(), QUMA_ERR_PRINTER);
    lstrcpynW(ctx_->work->printerName, saved, MAX_PATH);
    EXPECT_NE(Gather(), nullptr);  // the same printer once it opens again
}

// The fill call of a list field asks with the count call's answer as its
// capacity: presets that grew in between are cut to that count, never
// written past it; a list that shrank is kept at its new count.
TEST_F(AllCapsTest, AListThatGrewAfterItsCountIsCutToThatCount) {
    NamePresets(5);
    struct Case {
        uint32_t id;
        const WCHAR* countNow;  // the stored count at the fill call
        BOOL filled;
        int32_t written;
    } cases[] = {
        {85, u"2", TRUE, 2}, {85, u"5", TRUE, 2}, {85, u"1", TRUE, 1},
        {86, u"2", TRUE, 2}, {86, u"5", TRUE, 2}, {86, u"1", TRUE, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " with " << (c.countNow[0] - u'0') << " presets at the fill");
        SetPrinterIni(u"Count", u"2");
        const int first = ApiAskCaps(ctx_, c.id, nullptr, 0);
        ASSERT_EQ(first, 2);
        SetPrinterIni(u"Count", c.countNow);
        void* buf = reinterpret_cast<void*>(uintptr_t{0x5A5A});
        int32_t written = -1;
        EXPECT_EQ(ApiFillAllCapsList(ctx_, c.id, first, &buf, &written), c.filled);
        EXPECT_EQ(written, c.written);
        ASSERT_EQ(buf != nullptr, c.filled != FALSE);
        if (buf == nullptr) continue;
        if (c.id == 85) {
            EXPECT_EQ(static_cast<const uint32_t*>(buf)[c.written - 1], static_cast<uint32_t>(c.written));
        } else {
            EXPECT_STREQ(static_cast<const char*>(buf) + (c.written - 1) * 64, "Preset");
        }
        GlobalFree(buf);
    }
    // A value capability or a zero count is no list to fill.
    void* buf = nullptr;
    int32_t written = 0;
    EXPECT_FALSE(ApiFillAllCapsList(ctx_, 1, 1, &buf, &written));
    EXPECT_FALSE(ApiFillAllCapsList(ctx_, 85, 0, &buf, &written));
    EXPECT_EQ(buf, nullptr);
}

// The gathering answers its token and leaves the caller's buffer alone,
// whatever its size: a 4-byte buffer keeps its 4 bytes and the bytes after
// it are never reached. The record's address comes only through a
// QumaAllCapsRef whose size the call checks.
TEST_F(AllCapsTest, TokenIsTheAnswerAndTheAddressNeedsASizedReference) {
    std::vector<uint8_t> four(4, 0xEE);
    const uint32_t t = static_cast<uint32_t>(Caps(QUMA_CAPS_ALL, four.data()));
    ASSERT_NE(t, 0u);
    tokens_.push_back(t);
    EXPECT_EQ(four, std::vector<uint8_t>(4, 0xEE));
    ASSERT_EQ(Record(t), ApiFindAllCaps(t));
    ASSERT_NE(Record(t), nullptr);

    struct Case {
        const char* name;
        uint32_t cbSize, token;
        int result;
        int32_t error;
    } cases[] = {
        {"the record's size", sizeof(QumaAllCapsRef), t, 1, 5},
        {"a 4-byte size", 4, t, -1, QUMA_ERR_VERSION},
        {"one byte short", sizeof(QumaAllCapsRef) - 1, t, -1, QUMA_ERR_VERSION},
        {"one byte over", sizeof(QumaAllCapsRef) + 1, t, -1, QUMA_ERR_VERSION},
        {"token 0", sizeof(QumaAllCapsRef), 0, -1, QUMA_ERR_NO_RECORD},
        {"an unknown token", sizeof(QumaAllCapsRef), t + 1000, -1, QUMA_ERR_NO_RECORD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OptSetApiLastError(ctx_, 5);
        // At an odd address, in a block of exactly the reference's size.
        std::vector<uint8_t> block(1 + sizeof(QumaAllCapsRef), 0xEE);
        uint8_t* ref = block.data() + 1;
        std::memcpy(ref + offsetof(QumaAllCapsRef, cbSize), &c.cbSize, 4);
        std::memcpy(ref + offsetof(QumaAllCapsRef, token), &c.token, 4);
        EXPECT_EQ(Caps(QUMA_CAPS_ALL_RECORD, ref), c.result);
        EXPECT_EQ(LastError(), c.error);
        const uint8_t* address = nullptr;
        std::memcpy(&address, ref + offsetof(QumaAllCapsRef, record), sizeof address);
        if (c.result == 1) {
            EXPECT_EQ(address, ApiFindAllCaps(t));
        } else {
            EXPECT_EQ(std::count(block.begin() + 9, block.end(), 0xEE), 8);  // the address field is untouched
        }
    }
    EXPECT_EQ(Caps(QUMA_CAPS_ALL_RECORD, nullptr), -1);
    EXPECT_EQ(LastError(), QUMA_ERR_VERSION);
    // A freed token has no record any more.
    EXPECT_EQ(Caps(QUMA_CAPS_ALL_FREE, reinterpret_cast<void*>(uintptr_t{t})), 1);
    EXPECT_EQ(Record(t), nullptr);
}

TEST_F(AllCapsTest, TokensFreeOnlyTheirRecord) {
    uint32_t a = 0, b = 0;
    Gather(&a);
    Gather(&b);
    ASSERT_NE(a, b);
    const auto freeToken = [&](uintptr_t t) { return Caps(QUMA_CAPS_ALL_FREE, reinterpret_cast<void*>(t)); };
    EXPECT_EQ(freeToken(0), 1);
    EXPECT_EQ(freeToken(0x7777), 1);
    EXPECT_NE(ApiFindAllCaps(a), nullptr);
    EXPECT_EQ(freeToken(a), 1);
    EXPECT_EQ(ApiFindAllCaps(a), nullptr);
    EXPECT_NE(ApiFindAllCaps(b), nullptr);
    EXPECT_EQ(freeToken(a), 1);  // a second time: nothing
    EXPECT_EQ(QUMADrvGetCaps(0, static_cast<int>(QUMA_CAPS_ALL), nullptr), -1);
}

// Memory failing at any allocation of the gathering gives 0 and error 100
// and keeps nothing (the leak checker sees every block).
TEST_F(AllCapsTest, FailuresFreeEverything) {
    bool failed = false;
    for (DWORD nth = 1; nth <= 400; ++nth) {
        PlatInjectFault(PLAT_FAULT_ALLOC, nth, ERROR_NOT_ENOUGH_MEMORY, FALSE);
        OptSetApiLastError(ctx_, 0);
        const uint32_t t = static_cast<uint32_t>(Caps(QUMA_CAPS_ALL));
        PlatClearFaults();
        if (t != 0) {
            ApiFreeAllCaps(t);
            continue;
        }
        failed = true;
        EXPECT_EQ(LastError(), QUMA_ERR_PRINTER) << "allocation " << nth;
    }
    EXPECT_TRUE(failed);
}

// ---------------------------------------------------------------- every capability of the sample printer

// What each capability answers for the installed sample printer at level 16:
// the answer, then a list's entries (a pair's two halves), or a name list's
// texts. Sizes in 0.1 mm; names a model value has no name for show string
// 204 ("Other"); media choices without a resource string show "".
struct CapsAnswer {
    uint32_t id;
    int answer;
    std::vector<uint32_t> entries;
    std::vector<std::string> names;
};

TEST_F(CapsTest, EveryCapabilityAnswersFromTheSamplePrinter) {
    const CapsAnswer answers[] = {
        {1, 1, {}, {}},
        {2, 3, {7, 1, 4}, {}},
        {3, 3, {}, {"Auto Select", "Tray 1", "Bypass Tray"}},
        {4, 19, {300, 301, 1, 260, 258, 264, 276, 265, 2, 266, 257, 1025, 1026, 1027, 1028, 1029, 1030, 1031, 1032}, {}},
        {5, 19, {}, {"Plain or recycled", "Auto select", "Plain paper", "Recycled paper", "Special paper", "Coloured paper", "Envelope", "Letterhead", "Transparency", "Preprinted paper", "Thick paper", "Custom Media 1", "Custom Media 2", "Custom Media 3", "Custom Media 4", "Custom Media 5", "Custom Media 6", "Custom Media 7", "Custom Media 8"}},
        {6, 1, {0}, {}},
        {7, 1, {}, {"Other"}},
        {8, 1, {}, {}},  // a colour machine
        {9, 1, {}, {}},
        // The twenty papers, the custom size and the ten user sizes (384-393).
        {10, 31, {8, 9, 11, 70, 12, 13, 1, 5, 3, 6, 7, 14, 513, 514, 93, 20, 37, 27, 28, 31, 256, 384, 385, 386, 387, 388, 389, 390, 391, 392, 393}, {}},
        {11, 31, {}, {"A3", "A4", "A5", "A6", "B4 (JIS)", "B5 (JIS)", "Letter", "Legal", "Tabloid", "Statement", "Executive", "Folio",
                      "8 1/4 x 13 in", "8 x 13 in", "16K", "Envelope #10", "Envelope Monarch", "Envelope DL", "Envelope C5", "Envelope C6", "Custom Size",
                      "User Size 1", "User Size 2", "User Size 3", "User Size 4", "User Size 5", "User Size 6", "User Size 7", "User Size 8", "User Size 9", "User Size 10"}},
        {12, 31, {2970, 4200, 2100, 2970, 1480, 2100, 1050, 1480, 2570, 3640, 1820, 2570, 2159, 2794, 2159, 3556,
              2794, 4318, 1397, 2159, 1842, 2667, 2159, 3302, 2096, 3302, 2032, 3302, 1460, 2150, 1048, 2413,
              984, 1905, 1100, 2200, 1620, 2290, 1140, 1620, 2100, 2970,
              2100, 2970, 2100, 2970, 2100, 2970, 2100, 2970, 2100, 2970,
              2100, 2970, 2100, 2970, 2100, 2970, 2100, 2970, 2100, 2970}, {}},
        {13, 283117680, {2160, 4320}, {}},
        {14, 91554432, {640, 1397}, {}},
        {15, 29, {1024, 9, 11, 70, 13, 1, 5, 6, 7, 514, 14, 513, 20, 37, 27, 31, 28, 93, 448, 384, 385, 386, 387, 388, 389, 390, 391, 392, 393}, {}},
        // Every print size by its name: a user size by its user name.
        {16, 29, {}, {"Same as Paper Size", "A4", "A5", "A6", "B5 (JIS)", "Letter", "Legal", "Statement", "Executive",
                      "8 x 13 in", "Folio", "8 1/4 x 13 in", "Envelope #10", "Envelope Monarch", "Envelope DL", "Envelope C6",
                      "Envelope C5", "16K", "Custom Size", "User Size 1", "User Size 2", "User Size 3", "User Size 4",
                      "User Size 5", "User Size 6", "User Size 7", "User Size 8", "User Size 9", "User Size 10"}},
        {17, 999, {}, {}},
        {18, 3, {0, 2, 1}, {}},
        {19, 1, {}, {}},
        {20, 26214800, {}, {}},
        {21, 1638425, {}, {}},
        {22, 0, {}, {}},
        {23, 1, {}, {}},
        {24, 1, {}, {}},
        {25, 0, {}, {}},
        {26, 500, {}, {}},
        {27, 0, {}, {}},
        {28, 500, {}, {}},
        {29, 0, {}, {}},
        {30, 2, {1, 2}, {}},
        {31, 1, {}, {}},
        {32, 6, {256, 1, 2, 3, 4, 5}, {}},  // the interface's stamp, then the model's five built-in ones
        {33, 6, {}, {"", "Confidential", "Copy", "Draft", "Urgent", "Final"}},
        {34, 1, {}, {}},
        {35, 500, {}, {}},
        {36, 0, {}, {}},
        {37, 500, {}, {}},
        {38, 0, {}, {}},
        {39, 1, {0}, {}},
        {40, 1, {0}, {}},
        {41, 1, {0}, {}},
        {42, 1, {}, {}},
        {43, 1, {}, {}},
        {44, 1, {}, {}},
        {45, -1, {}, {}},
        {46, 1, {}, {}},
        {47, 2, {0, 1}, {}},
        {48, 1, {}, {}},
        {49, 0, {}, {}},
        {50, 0, {}, {}},
        {51, 0, {}, {}},
        {52, 0, {}, {}},
        {53, 0, {}, {}},
        {54, 2, {3, 4}, {}},
        {55, 1, {}, {}},
        {56, 4, {0, 1, 2, 0}, {}},
        {57, 0, {}, {}},
        {60, 1, {}, {}},
        {61, 3, {0, 1, 2}, {}},
        {62, 1, {}, {}},
        {63, 1, {}, {}},
        {64, 1, {}, {}},
        {65, 1, {}, {}},
        {66, 1, {0}, {}},
        {67, 1, {0}, {}},
        {69, 1, {}, {}},
        {70, 1, {}, {}},
        {71, 1, {}, {}},
        {72, 1, {}, {}},
        {73, 1, {}, {}},
        {74, 1, {}, {}},
        {75, 0, {}, {}},  // folding needs the finisher
        {76, 0, {}, {}},
        {77, 0, {}, {}},
        {78, 1, {}, {}},
        {79, 1, {}, {}},
        {80, 0, {}, {}},
        {81, 1, {}, {}},
        {82, 2, {}, {}},
        {83, 8, {}, {}},
        {84, 1, {}, {}},
        {85, 1, {1}, {}},  // the model's standard preset
        {86, 1, {}, {"Standard"}},
        {87, 0, {}, {}},
        {88, 1, {}, {}},
        {89, 0, {}, {}},
        {90, 128, {}, {}},
        {91, 32, {}, {}},
        {92, 3, {0, 1, 2}, {}},
        {93, 5, {0, 0, 1, 1, 2}, {}},
        {94, 0, {}, {}},
        {95, 1, {}, {}},
        {96, 1, {}, {}},
        {97, 0, {}, {}},
        {98, 1, {}, {}},
        {99, 1, {}, {}},
        {100, 10, {}, {}},  // the sample's chapter limit (wdmChapterMax)
        {101, 0, {}, {}},
        {102, 0, {}, {}},
        {103, 0, {}, {}},
        {104, 0, {}, {}},
        {105, 16, {1, 2, 3, 33, 37, 34, 38, 65, 69, 66, 70, 97, 101, 98, 102, 0}, {}},
        {106, 15, {0, 0, 1, 2, 33, 34, 37, 38, 0, 1, 2, 33, 34, 37, 38}, {}},  // 0: off, then each kind's list (one page per sheet is type 0)
        {107, 1, {1}, {}},  // the colour list of the PJL table names MONO alone
        {108, 1, {}, {}},
        {109, 4, {0, 1, 2, 3}, {}},
        {110, 1, {}, {}},
        {111, 1, {}, {}},
        {112, 1, {}, {}},
        {113, 100, {}, {}},
        {114, 0, {}, {}},
        {115, 100, {}, {}},
        {116, 0, {}, {}},
        {117, 1, {}, {}},
        {118, 0, {}, {}},
        {119, 1, {}, {}},
        {120, 1, {}, {}},
        {121, 1, {}, {}},
        {122, 0, {}, {}},
        {123, 0, {}, {}},
        {124, 1, {2160, 4320}, {}},
        {125, 1, {640, 1397}, {}},
        {126, 0, {}, {}},
        {127, 19, {}, {"Plain or recycled", "Auto select", "Plain paper", "Recycled paper", "Special paper", "Coloured paper", "Envelope", "Letterhead", "Transparency", "Preprinted paper", "Thick paper", "Custom Media 1", "Custom Media 2", "Custom Media 3", "Custom Media 4", "Custom Media 5", "Custom Media 6", "Custom Media 7", "Custom Media 8"}},
        {257, 1, {}, {}},
        {258, 50, {}, {}},
        {259, 65486, {}, {}},
        {260, 50, {}, {}},
        {261, 65486, {}, {}},
        {262, 50, {}, {}},
        {263, 65486, {}, {}},
        {264, 50, {}, {}},
        {265, 65486, {}, {}},
        {266, 4, {0, 1, 2, 3}, {}},
        {267, 4, {}, {"Automatic", "Text", "Photo", "Graphics"}},
        {268, 6, {16, 17, 18, 19, 20, 32}, {}},
        {269, 6, {}, {"", "", "", "", "", ""}},
        {270, 1, {}, {}},
        {271, 1, {160}, {}},
        {272, 1, {}, {""}},
        {274, 1, {}, {}},
        {275, 1, {0}, {}},
        {276, 1, {}, {}},
        {277, 3, {0, 1, 2}, {}},
        {278, 4, {0, 1, 2, 3}, {}},
        {279, 4, {}, {"Pictures", "Graphics", "Proof", "Exact colours"}},
        {280, 1, {}, {}},
        {281, 3, {0, 1, 2}, {}},
        {282, 3, {}, {"Colour matching by the driver", "Colour matching by the system", "No colour matching"}},
        {API_CAPS_EXTRA_ID, 1, {}, {}}  // qdmMachineTypeColor
    };
    std::vector<uint32_t> seen;
    for (const CapsAnswer& a : answers) {
        SCOPED_TRACE(a.id);
        seen.push_back(a.id);
        uint32_t entry = 0;
        const ApiCapsForm form = ApiGetCapsForm(a.id, &entry);
        EXPECT_EQ(Caps(a.id), a.answer);
        const bool counted = form == API_CAPS_FORM_LIST || form == API_CAPS_FORM_NAMES;
        std::vector<uint8_t> buf(static_cast<size_t>(counted && a.answer > 0 ? a.answer : 1) * 300, 0);
        EXPECT_EQ(Caps(a.id, buf.data()), a.answer);
        if (form == API_CAPS_FORM_NAMES) {
            std::vector<std::string> names;
            for (int i = 0; i < a.answer; ++i) names.emplace_back(reinterpret_cast<const char*>(&buf[static_cast<size_t>(i) * entry]));
            EXPECT_EQ(names, a.names);
        } else if (form == API_CAPS_FORM_PAIR16) {
            int16_t pair[2];
            std::memcpy(pair, buf.data(), sizeof pair);
            if (!a.entries.empty()) {
                EXPECT_EQ((std::vector<uint32_t>{uint32_t(pair[0]), uint32_t(pair[1])}), a.entries);
            }
        } else if (form == API_CAPS_FORM_LIST || form == API_CAPS_FORM_PAIR32) {
            const size_t n = form == API_CAPS_FORM_PAIR32 ? 2 : a.answer > 0 ? static_cast<size_t>(a.answer) * entry / 4 : 0;
            std::vector<uint32_t> entries(n);
            if (n > 0) std::memcpy(entries.data(), buf.data(), n * 4);
            EXPECT_EQ(entries, a.entries);
        }
    }
    // The table names every capability the level supports.
    for (uint32_t id = 1; id <= 282; ++id)
        if (ApiIsSupported(API_WHICH_CAPS, id)) {
            EXPECT_NE(std::find(seen.begin(), seen.end(), id), seen.end()) << id;
        }
}

// One answer to "which trays has this printer", with no one-step feeder, one
// and two: the input trays (what DC_BINS and DC_BINNAMES report), the
// capabilities 2 and 3, and the installed values of the PJL variable TRAY,
// whose table ties code 3 (TRAY2) to the first feeder and code 2 (TRAY3) to
// the second. Tray 1 (code 1) and the bypass tray (4) are the printer's own.
TEST_F(CapsTest, TheTrayListsAgreeWithAndWithoutTheOneStepFeeders) {
    const std::map<std::string, uint32_t> pjlCodes = {{"ALL", 7}, {"TRAY1", 1}, {"TRAY2", 3}, {"TRAY3", 2}, {"MULTI", 4}};
    const struct {
        int64_t installed, count;  // qdmSourceOptionType1Step, qdm1StepOptionNum
        std::vector<uint32_t> bins;
        std::vector<std::string> names;
    } cases[] = {
        {0, 0, {7, 4, 1}, {"Auto Select", "Bypass Tray", "Tray 1"}},
        {1, 1, {7, 4, 1, 3}, {"Auto Select", "Bypass Tray", "Tray 1", "Tray 2"}},
        {1, 2, {7, 4, 1, 3, 2}, {"Auto Select", "Bypass Tray", "Tray 1", "Tray 2", "Tray 3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        for (auto [item, value] : {std::pair<uint16_t, int64_t>{ITEM_qdmSourceOptionType1Step, c.installed},
                                   std::pair<uint16_t, int64_t>{ITEM_qdm1StepOptionNum, c.count}}) {
            OptSetItemValue(ctx_, item, value);
            ASSERT_TRUE(StgWriteItem(printer_, ctx_, OptFindItem(ctx_, item), OptGetSettingsIniPath(ctx_)));
        }
        handle_ = Session();
        ctx_ = ApiFindSession(handle_);
        ASSERT_NE(ctx_, nullptr);
        ASSERT_EQ(OptGetItemValue(ctx_, ITEM_qdm1StepOptionNum, nullptr), c.count);

        // The input trays as the printer interface reports them.
        std::vector<uint16_t> bins(16);
        ASSERT_EQ(OptEnumBins(ctx_, bins.data(), 0), static_cast<int32_t>(c.bins.size()));
        EXPECT_EQ(std::vector<uint32_t>(bins.begin(), bins.begin() + static_cast<ptrdiff_t>(c.bins.size())), c.bins);
        std::vector<WCHAR> names(16 * 24);
        ASSERT_EQ(OptEnumBinNames(ctx_, names.data(), 24, 0), static_cast<int32_t>(c.names.size()));
        for (size_t i = 0; i < c.names.size(); ++i) {
            const std::u16string ascii(c.names[i].begin(), c.names[i].end());  // the names are ASCII
            EXPECT_EQ(std::u16string(&names[i * 24]), ascii);
        }

        // Capabilities 2 and 3: the same trays, each code with its name.
        std::vector<uint32_t> cap2(16);
        ASSERT_EQ(Caps(2, cap2.data()), static_cast<int>(c.bins.size()));
        cap2.resize(c.bins.size());
        std::vector<char> cap3(16 * 24);
        ASSERT_EQ(Caps(3, cap3.data()), static_cast<int>(c.bins.size()));
        for (size_t i = 0; i < cap2.size(); ++i) {
            const auto at = std::find(c.bins.begin(), c.bins.end(), cap2[i]);
            ASSERT_NE(at, c.bins.end()) << cap2[i];
            EXPECT_EQ(std::string(&cap3[i * 24]), c.names[static_cast<size_t>(at - c.bins.begin())]) << cap2[i];
        }

        // The PJL variable TRAY: the installed values name the same codes.
        ExcHandle* h = Handle();
        ASSERT_NE(h, nullptr);
        int32_t needed = 0;
        std::vector<char> buf(256);
        ASSERT_EQ(ExcGetPrinterOption(h, "TRAY", static_cast<int32_t>(buf.size()), buf.data(), &needed), 0);
        buf.resize(static_cast<size_t>(needed));
        std::vector<uint32_t> pjl;
        for (const std::string& name : PjlList(buf)) pjl.push_back(pjlCodes.at(name));
        std::vector<uint32_t> sortedBins = c.bins;
        std::sort(sortedBins.begin(), sortedBins.end());
        std::sort(pjl.begin(), pjl.end());
        EXPECT_EQ(pjl, sortedBins);
    }
}

}  // namespace
