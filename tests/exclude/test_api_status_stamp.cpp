// The interface's own stamp (status 16), stamp selection (status 17) and the
// user macro (status 262) through QUMADrvSetStatus and QUMADrvGetStatus on a
// session of the sample printer: the stored stamp 256 in the settings INI,
// the context's own watermark values, and the quality-list files.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "api_records.h"
#include "api_test_record.h"
#include "exc_fixture.h"
#include "model/mdl_image.h"
#include "model/mdl_query.h"
#include "plat_test.h"
#include "settings/settings.h"

namespace {

using Rec = ApiTestRec;

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

constexpr uint32_t kStampBytes[] = {0, 372, 412, 420};  // by version
constexpr WCHAR kBitmap[] = u"C:\\stamps\\logo.bmp";
constexpr WCHAR kOverlay[] = u"C:\\stamps\\form.qpo";

class StampStatusTest : public ExcTest {
protected:
    void SetUp() override {
        ExcTest::SetUp();
        SetApiLevel(u"16");
        ASSERT_EQ(QUMADrvCheckAPIVer("P1"), 16);
        // Two stored quality lists; the session names the interface's own
        // list ("QualityList128") after the first.
        const WCHAR* ini = kSampleSettingsIni;
        WritePrivateProfileStringW(u"P1", u"QualityCount", u"2", ini);
        WritePrivateProfileStringW(u"P1", u"QualityList0", u"C:\\_quma\\q0.rsr", ini);
        WritePrivateProfileStringW(u"P1", u"QualityList1", u"C:\\_quma\\q1.rsr", ini);
        handle_ = Session();
        ctx_ = ApiFindSession(handle_);
        ASSERT_NE(ctx_, nullptr);
        ApiSetCurrentLevel(16);
        WCHAR section[64];
        StgFormatStampSection(section, 64, STAMP_WORKING_INDEX, ctx_);
        stampSection_ = section;
        CreateDirectoryW(u"C:\\stamps", nullptr);
        std::vector<uint8_t> bitmap(54, 0);
        bitmap[0] = 'B';
        bitmap[1] = 'M';
        bitmap[14] = 40;  // BITMAPINFOHEADER
        WriteFile(kBitmap, bitmap);
        WriteFile(kOverlay, {'x'});
    }

    static void WriteFile(const WCHAR* path, const std::vector<uint8_t>& bytes) {
        HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        ASSERT_TRUE(::WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
        CloseHandle(f);
    }

    int SetStatus(uint32_t id, Rec& r) { return QUMADrvSetStatus(handle_, static_cast<int>(id), r.data(), nullptr, 0); }
    int GetStatus(uint32_t id, Rec& r, uint32_t version) {
        return QUMADrvGetStatus(handle_, static_cast<int>(id), r.data(), static_cast<int>(version));
    }
    int32_t LastError() { return QUMADrvGetLastError(handle_); }
    int64_t Item(uint16_t id) { return OptGetItemValue(ctx_, id, nullptr); }
    void Put(uint16_t id, int64_t v) { OptSetItemValue(ctx_, id, v); }
    // Stores a text item as a set finds it after the core's reload of the stored settings.
    void StoreText(uint16_t id, const WCHAR* text) {
        ItemRecord* item = OptFindItem(ctx_, id);
        ASSERT_NE(item, nullptr);
        OptSetItemText(ctx_, item, text);
        ASSERT_TRUE(StgWriteItem(printer_, ctx_, item, OptGetSettingsIniPath(ctx_)));
    }
    // The stored stamp 256: its section of the settings INI, key by key.
    std::u16string StoredStamp() {
        std::vector<WCHAR> buf(8192);
        const DWORD n = GetPrivateProfileSectionW(stampSection_.c_str(), buf.data(), 8192, kSampleSettingsIni);
        return std::u16string(buf.data(), n);
    }
    std::u16string StoredStampValue(const WCHAR* key) { return Ini(stampSection_.c_str(), key); }
    void DeleteStoredStamp() { WritePrivateProfileStringW(stampSection_.c_str(), nullptr, nullptr, kSampleSettingsIni); }

    // A valid text stamp of the given version.
    static Rec TextStamp(uint32_t version) {
        Rec r(version, kStampBytes[version]);
        r.u32(WM_KIND, 1).u32(WM_POSITION, 64).u32(WM_OPAQUE, 1).u32(WM_PAGES, 1).u32(WM_FONT_STYLE, 2);
        r.u32(WM_EFFECT, 3).u32(WM_COLOUR, 2).u32(WM_DENSITY, 50).u32(WM_FONT_SIZE, 36).u32(WM_ANGLE, 45);
        r.text(WM_TEXT, "CONFIDENTIAL").text(WM_FONT_NAME, "Arial");
        return r;
    }
    // A valid text-pattern stamp (version 2); the interface switch must allow the kind.
    static Rec PatternStamp() {
        Rec r(2, kStampBytes[2]);
        r.u32(WM_KIND, 128).u32(WM_POSITION, 0).u32(WM_OPAQUE, 0).u32(WM_PAGES, 0).u32(WM_FONT_STYLE, 1);
        r.u32(WM_EFFECT, 1).u32(WM_COLOUR, 4).u32(WM_DENSITY, 30).u32(WM_FONT_SIZE, 12).u32(WM_ANGLE, 0);
        r.text(WM_TEXT, "COPY").text(WM_FONT_NAME, "Arial").text(WM_IMAGE_PATH, "pattern text");
        r.u32(WM_LINE_PITCH, 999).u32(WM_TEXT_PATTERN, 2).u32(WM_TILE_PATTERN, 3).u32(WM_TILE_COLOUR, 5);
        r.u32(WM_TILE_DENSITY, 100).u32(WM_TILE_MASK, 4).u32(WM_FLAGS, 1).u32(WM_SECRET_PATTERN, 6);
        return r;
    }
    void AllowPatternStamps() {
        WCHAR ini[MAX_PATH];
        ASSERT_TRUE(ApiGetApiIniPath(printer_, ini));
        WritePrivateProfileStringW(u"QUMAAPI", u"QUMAAPIFunc1", u"1", ini);
    }

    int handle_ = 0;
    DriverContext* ctx_ = nullptr;
    std::u16string stampSection_;
};

}  // namespace

// ---------------------------------------------------------------- status 16

TEST_F(StampStatusTest, ApiStampIsStoredAndReadBackWithoutTouchingTheContext) {
    AllowPatternStamps();
    // What each kind carries: the query gives the set's record back, except
    // the fields the kind does not carry, which it reports as 0 or empty.
    struct Case {
        const char* what;
        Rec record;
        std::vector<ApiRecField> notCarried;
    } cases[] = {
        {"text", TextStamp(3), {}},
        {"text, version 1", TextStamp(1), {}},
        {"image", Rec(TextStamp(2)).u32(WM_KIND, 2).u32(WM_FONT_SIZE, 150).text(WM_IMAGE_PATH, "C:\\stamps\\logo.bmp"),
         {WM_FONT_STYLE, WM_EFFECT, WM_COLOUR, WM_DENSITY, WM_ANGLE, WM_TEXT, WM_FONT_NAME}},
        {"overlay file", Rec(TextStamp(2)).u32(WM_KIND, 3).text(WM_IMAGE_PATH, "C:\\stamps\\form.qpo"),
         {WM_POSITION, WM_FONT_STYLE, WM_EFFECT, WM_COLOUR, WM_DENSITY, WM_FONT_SIZE, WM_ANGLE, WM_TEXT,
          WM_FONT_NAME}},
        {"secret pattern without text", Rec(PatternStamp()).text(WM_TEXT, ""),
         {WM_POSITION, WM_OPAQUE, WM_FONT_STYLE, WM_EFFECT, WM_COLOUR, WM_DENSITY, WM_FONT_SIZE, WM_FONT_NAME,
          WM_LINE_PITCH, WM_TEXT_PATTERN, WM_TILE_PATTERN, WM_TILE_COLOUR, WM_TILE_DENSITY, WM_TILE_MASK,
          WM_FLAGS}},
        {"text pattern", PatternStamp(), {}},  // last: its colours are looked at below
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The context's own stamp: a stored text and image, watermark off.
        StoreText(ITEM_wdmWmChar, u"mine");
        StoreText(ITEM_wdmWmImage, u"C:\\mine.bmp");
        const int64_t kind = Item(ITEM_qdmWmKind), colour = Item(ITEM_wdmWmColor), id = Item(ITEM_qdmWmID);
        const uint32_t version = c.record.u32(REC_VERSION);
        ASSERT_EQ(SetStatus(16, c.record), 0) << "last error " << LastError();
        EXPECT_EQ(Text(ctx_, ITEM_wdmWmChar), u"");
        EXPECT_EQ(Text(ctx_, ITEM_wdmWmImage), u"");
        EXPECT_EQ(Item(ITEM_qdmWmKind), kind);
        EXPECT_EQ(Item(ITEM_wdmWmColor), colour);
        EXPECT_EQ(Item(ITEM_qdmWmID), id);
        EXPECT_EQ(static_cast<uint8_t>(Item(ITEM_qdmPresetNo)), 255);
        EXPECT_EQ(StoredStampValue(u"qdmWmKind"), Wide(std::to_string(c.record.u32(WM_KIND))));

        Rec back(version, 420, 0xEE);
        EXPECT_EQ(GetStatus(16, back, version), static_cast<int>(kStampBytes[version]));
        Rec expected = c.record;
        for (ApiRecField f : c.notCarried) std::memset(expected.data() + f.offset, 0, f.size);
        for (uint32_t i = 0; i < expected.bytes.size(); ++i)
            if (expected.bytes[i] != back.bytes[i]) ADD_FAILURE() << "byte " << i;
        EXPECT_TRUE(std::all_of(back.bytes.begin() + kStampBytes[version], back.bytes.end(),
                                [](uint8_t b) { return b == 0xEE; }));
        EXPECT_EQ(Text(ctx_, ITEM_wdmWmChar), u"");  // the query gives the context its values back
        EXPECT_EQ(Item(ITEM_qdmWmID), id);
    }
    // The text colour's red, green and blue come with the stored stamp.
    EXPECT_EQ(StoredStampValue(u"wdmWmColorG"), u"255");
    EXPECT_EQ(StoredStampValue(u"wdmWmTileColorB"), u"255");  // tile colour 5: magenta
}

TEST_F(StampStatusTest, RefusedStampLeavesTheStoredStampAlone) {
    StoreText(ITEM_wdmWmChar, u"mine");
    const std::string longText(WM_TEXT.size, 'A');  // fills the field: no terminator
    struct Case {
        const char* what;
        Rec record;
        int32_t error;
        bool allowPatterns;
    } cases[] = {
        {"kind not allowed", Rec(TextStamp(3)).u32(WM_KIND, 4), QUMA_ERR_NOT_NOW, false},
        {"pattern without the interface switch", PatternStamp(), QUMA_ERR_NOT_NOW, false},
        {"pattern in a version-1 record", Rec(TextStamp(1)).u32(WM_KIND, 128), QUMA_ERR_NOT_NOW, true},
        {"position", Rec(TextStamp(3)).u32(WM_POSITION, 3), QUMA_ERR_NOT_NOW, false},
        {"opaque", Rec(TextStamp(3)).u32(WM_OPAQUE, 2), QUMA_ERR_NOT_NOW, false},
        {"pages", Rec(TextStamp(3)).u32(WM_PAGES, 2), QUMA_ERR_NOT_NOW, false},
        {"font style", Rec(TextStamp(3)).u32(WM_FONT_STYLE, 4), QUMA_ERR_NOT_NOW, false},
        {"colour", Rec(TextStamp(3)).u32(WM_COLOUR, 8), QUMA_ERR_NOT_NOW, false},
        {"density", Rec(TextStamp(3)).u32(WM_DENSITY, 101), QUMA_ERR_NOT_NOW, false},
        {"text size below 6", Rec(TextStamp(3)).u32(WM_FONT_SIZE, 5), QUMA_ERR_NOT_NOW, false},
        {"text size above 999", Rec(TextStamp(3)).u32(WM_FONT_SIZE, 1000), QUMA_ERR_NOT_NOW, false},
        {"angle", Rec(TextStamp(3)).u32(WM_ANGLE, 360), QUMA_ERR_NOT_NOW, false},
        {"turned text placed off the centre", Rec(TextStamp(3)).u32(WM_POSITION, 1), QUMA_ERR_NOT_NOW, false},
        {"empty text", Rec(TextStamp(3)).text(WM_TEXT, ""), QUMA_ERR_NOT_NOW, false},
        {"text without terminator", Rec(TextStamp(3)).text(WM_TEXT, longText), QUMA_ERR_NOT_NOW, false},
        {"function order", Rec(TextStamp(3)).u32(WM_FUNC_ORDER, 2), QUMA_ERR_NOT_NOW, false},
        {"font not installed", Rec(TextStamp(3)).text(WM_FONT_NAME, "No Such Font"), QUMA_ERR_FONT, false},
        {"no font", Rec(TextStamp(3)).text(WM_FONT_NAME, ""), QUMA_ERR_FONT, false},
        {"image scale below 30", Rec(TextStamp(2)).u32(WM_KIND, 2).u32(WM_FONT_SIZE, 29).text(WM_IMAGE_PATH, "C:\\stamps\\logo.bmp"),
         QUMA_ERR_NOT_NOW, false},
        {"image not a bitmap", Rec(TextStamp(2)).u32(WM_KIND, 2).text(WM_IMAGE_PATH, "C:\\stamps\\form.qpo"), QUMA_ERR_FILE,
         false},
        {"overlay missing", Rec(TextStamp(2)).u32(WM_KIND, 3).text(WM_IMAGE_PATH, "C:\\stamps\\none.qpo"), QUMA_ERR_FILE,
         false},
        {"overlay without path", Rec(TextStamp(2)).u32(WM_KIND, 3).text(WM_IMAGE_PATH, ""), QUMA_ERR_FILE, false},
        {"pattern text of 33 bytes", Rec(PatternStamp()).text(WM_IMAGE_PATH, std::string(33, 'p')), QUMA_ERR_NOT_NOW,
         true},
        {"pattern colour", Rec(PatternStamp()).u32(WM_COLOUR, 1), QUMA_ERR_NOT_NOW, true},
        {"line pitch", Rec(PatternStamp()).u32(WM_LINE_PITCH, 1000), QUMA_ERR_NOT_NOW, true},
        {"tile density", Rec(PatternStamp()).u32(WM_TILE_DENSITY, 101), QUMA_ERR_NOT_NOW, true},
        {"tile colour", Rec(PatternStamp()).u32(WM_TILE_COLOUR, 8), QUMA_ERR_NOT_NOW, true},
        {"secret pattern", Rec(PatternStamp()).u32(WM_SECRET_PATTERN, 8), QUMA_ERR_NOT_NOW, true},
    };
    WCHAR apiIni[MAX_PATH];
    ASSERT_TRUE(ApiGetApiIniPath(printer_, apiIni));
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        WritePrivateProfileStringW(u"QUMAAPI", u"QUMAAPIFunc1", c.allowPatterns ? u"1" : u"0", apiIni);
        const std::u16string stored = StoredStamp();
        const Rec sent = c.record;
        EXPECT_EQ(SetStatus(16, c.record), -1);
        EXPECT_EQ(LastError(), c.error);
        EXPECT_EQ(StoredStamp(), stored);
        EXPECT_EQ(Text(ctx_, ITEM_wdmWmChar), u"mine");  // rolled back with the rest
        EXPECT_EQ(c.record.bytes, sent.bytes);
    }
    // Below the level of its version a record is refused; below level 3 no pattern at all.
    ApiSetCurrentLevel(9);
    Rec v3 = TextStamp(3);
    EXPECT_EQ(SetStatus(16, v3), -1);
    ApiSetCurrentLevel(16);
    EXPECT_EQ(SetStatus(16, v3), 0);
}

TEST_F(StampStatusTest, ApiStampQueryAnswersSizesAndRefusesWhatItCannotGive) {
    // Sizes by version, with a null record; version 0 gets version 1's.
    for (uint32_t version : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(version);
        EXPECT_EQ(QUMADrvGetStatus(handle_, 16, nullptr, static_cast<int>(version)),
                  static_cast<int>(kStampBytes[version == 0 ? 1 : version]));
    }
    EXPECT_EQ(QUMADrvGetStatus(handle_, 17, nullptr, 1), 32);
    EXPECT_EQ(QUMADrvGetStatus(handle_, 262, nullptr, 1), 32);
    // A version above the current level's.
    ApiSetCurrentLevel(9);
    Rec r(3, 420);
    EXPECT_EQ(GetStatus(16, r, 3), -1);
    EXPECT_EQ(LastError(), QUMA_ERR_VERSION);
    ApiSetCurrentLevel(16);
    // A pattern stamp is not given in a version-1 record; the context keeps its values.
    AllowPatternStamps();
    Rec pattern = PatternStamp();
    ASSERT_EQ(SetStatus(16, pattern), 0);
    const int64_t kind = Item(ITEM_qdmWmKind);
    Rec v1(1, 372);
    EXPECT_EQ(GetStatus(16, v1, 1), -1);
    EXPECT_EQ(LastError(), QUMA_ERR_VERSION);
    EXPECT_EQ(Item(ITEM_qdmWmKind), kind);
    // Version 0 answers what version 1 answers for a null record, its size,
    // and writes nothing.
    Rec text = TextStamp(1);
    ASSERT_EQ(SetStatus(16, text), 0);
    Rec v0(0, 420, 0xEE);
    EXPECT_EQ(GetStatus(16, v0, 0), 372);
    EXPECT_EQ(std::count(v0.bytes.begin() + 4, v0.bytes.end(), 0xEE), 416);
    EXPECT_EQ(v0.u32(REC_VERSION), 0u);
    // Without a stored stamp 256.
    DeleteStoredStamp();
    Rec none(1, 372);
    EXPECT_EQ(GetStatus(16, none, 1), -1);
    EXPECT_EQ(LastError(), QUMA_ERR_NO_STAMP);
}

TEST_F(StampStatusTest, StampTextsStayInTheirFieldsUnderCodePage932) {
    // A stored image path of double-byte characters longer than the record's
    // field: the query cuts it before the character that would not fit.
    ASSERT_TRUE(PlatSetProfileValue("CodePage", "932"));
    std::u16string path = u"C:\\";  // 3 bytes, then 2 bytes a character
    path.append(200, u'\x3042');
    Rec image = Rec(TextStamp(2)).u32(WM_KIND, 2).text(WM_IMAGE_PATH, "C:\\stamps\\logo.bmp");
    ASSERT_EQ(SetStatus(16, image), 0);
    WritePrivateProfileStringW(stampSection_.c_str(), u"wdmWmImage", path.c_str(), kSampleSettingsIni);
    Rec r(1, 420, 0xEE);
    ASSERT_EQ(GetStatus(16, r, 1), 372);
    const std::string got = r.text(WM_IMAGE_PATH);
    EXPECT_EQ(got.size(), 3u + 2 * 129);  // 261 of the 262 bytes: the 130th character would not fit
    EXPECT_EQ(r.bytes[WM_IMAGE_PATH.offset + got.size()], 0);
    EXPECT_EQ(r.bytes[372], 0xEE);
    WCHAR wide[300];
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, got.c_str(), -1, wide, 300), 3 + 129 + 1);
    EXPECT_EQ(std::u16string(wide), path.substr(0, 3 + 129));
    ASSERT_TRUE(PlatSetProfileValue("CodePage", "1252"));
}

// Without memory for capability 77's list the query still answers the
// stamp; only the two-plane and function-order words stay 0. Whatever
// allocation fails, the context keeps its own stamp values and a good
// answer leaves the caller's last error.
TEST_F(StampStatusTest, ApiStampQueryWithoutMemoryForThePlaneListLeavesThoseWordsZero) {
    // Colour printing (the colour mode with the colour field that goes with it).
    Put(ITEM_qdmColorMode, 1);
    Put(ITEM_dmColor, 2);
    ctx_->printer = printer_;
    ASSERT_EQ(ApiAskCaps(ctx_, 77, nullptr, 0), 2);
    ASSERT_NE(ApiAskCaps(ctx_, 78, nullptr, 0), 0);
    Rec r = TextStamp(3);
    ASSERT_EQ(SetStatus(16, r), 0) << "last error " << LastError();
    // The two words are read from the context's own items, which are not
    // stamp items: the stored stamp leaves them as they are.
    Put(ITEM_wdmWMPrinterStamp2PlanePrint, 1);
    Put(ITEM_wdmWMFuncSelectOrder, 1);
    Rec whole(3, kStampBytes[3], 0xEE);
    ASSERT_EQ(GetStatus(16, whole, 3), static_cast<int>(kStampBytes[3]));
    ASSERT_EQ(whole.u32(WM_PRINTER_STAMP), 1u);
    ASSERT_EQ(whole.u32(WM_FUNC_ORDER), 1u);
    const uint8_t* block = OptGetValueBlock(ctx_);
    const std::vector<uint8_t> values(block, block + OptGetValueBlockSize());
    const auto upTo = [](const Rec& rec, uint32_t end) {
        return std::vector<uint8_t>(rec.bytes.begin(), rec.bytes.begin() + end);
    };
    int listMissing = 0;
    for (DWORD nth = 1; nth <= 300; ++nth) {
        SCOPED_TRACE(nth);
        OptSetApiLastError(ctx_, QUMA_ERR_FILE);
        Rec back(3, kStampBytes[3], 0xEE);
        PlatInjectFault(PLAT_FAULT_ALLOC, nth, ERROR_NOT_ENOUGH_MEMORY, FALSE);
        const int rc = GetStatus(16, back, 3);
        PlatClearFaults();
        block = OptGetValueBlock(ctx_);
        EXPECT_TRUE(std::equal(values.begin(), values.end(), block));
        if (rc == -1) {
            EXPECT_EQ(LastError(), QUMA_ERR_PRINTER);
            continue;
        }
        ASSERT_EQ(rc, static_cast<int>(kStampBytes[3]));
        EXPECT_EQ(LastError(), QUMA_ERR_FILE);
        EXPECT_EQ(upTo(back, WM_PRINTER_STAMP.offset), upTo(whole, WM_PRINTER_STAMP.offset));
        if (back.u32(WM_PRINTER_STAMP) == 0) {
            ++listMissing;
            EXPECT_EQ(back.u32(WM_FUNC_ORDER), 0u);
        } else if (back.u32(WM_FUNC_ORDER) != 0) {
            EXPECT_EQ(back.bytes, whole.bytes);
        }  // else capability 78 could not answer: the order is not offered
    }
    EXPECT_GT(listMissing, 0);
}

// ---------------------------------------------------------------- status 17

TEST_F(StampStatusTest, SelectingTheApiStampNeedsItsDefinition) {
    DeleteStoredStamp();
    Rec select(1);
    select.u32(REC_VALUE, 256).u32(REC_SWITCH, 1);
    EXPECT_EQ(SetStatus(17, select), -1);
    EXPECT_EQ(LastError(), QUMA_ERR_NOT_NOW);
    EXPECT_EQ(Item(ITEM_qdmFuncSelectWaterMark), 0);
    Rec stamp = TextStamp(3);
    ASSERT_EQ(SetStatus(16, stamp), 0);
    EXPECT_EQ(SetStatus(17, select), 0);
    EXPECT_EQ(Item(ITEM_qdmWmID), 256);
    EXPECT_EQ(Item(ITEM_qdmFuncSelectWaterMark), 1);
    Rec back(1, 32, 0xEE);
    EXPECT_EQ(GetStatus(17, back, 1), 32);
    EXPECT_EQ(back.u32(REC_VALUE), 256u);
    EXPECT_EQ(back.u32(REC_SWITCH), 1u);
    EXPECT_EQ(back.u32(REC_WORD8), 0xEEEEEEEEu);  // only the number and the switch are written
}

TEST_F(StampStatusTest, StampNumbersCountFromOneAndMustBeStored) {
    // One stored stamp (index 0, number 1).
    ctx_->printer = printer_;
    ASSERT_TRUE(StgSetStampCount(ctx_, 1));  // without the model's built-in stamps
    ASSERT_TRUE(StgSaveStamp(ctx_, 0));
    struct Case {
        uint32_t number, on;
        int rc;
        int64_t id, function;  // qdmWmID and the watermark function after the call
        uint32_t reported;     // the query's number
    } cases[] = {
        {1, 1, 0, 0, 1, 1},
        {2, 1, -1, 0, 1, 1},   // not stored
        {0, 1, -1, 0, 1, 1},
        {7, 0, 0, 0, 0, 1},    // off: the number is not looked at
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        Rec r(1);
        r.u32(REC_VALUE, c.number).u32(REC_SWITCH, c.on);
        EXPECT_EQ(SetStatus(17, r), c.rc);
        EXPECT_EQ(Item(ITEM_qdmWmID), c.id);
        EXPECT_EQ(Item(ITEM_qdmFuncSelectWaterMark), c.function);
        Rec back(1);
        EXPECT_EQ(GetStatus(17, back, 1), 32);
        EXPECT_EQ(back.u32(REC_VALUE), c.reported);
        EXPECT_EQ(back.u32(REC_SWITCH), static_cast<uint32_t>(c.function));
    }
}

// ---------------------------------------------------------------- status 262

TEST_F(StampStatusTest, UserMacroSwitchesQualityLists) {
    // Two stored lists that differ in brightness.
    for (int i = 0; i < 2; ++i) {
        Put(ITEM_qdmBrightness, i == 0 ? 10 : -10);
        ASSERT_TRUE(StgExportQualityByIndex(ctx_, i));
    }
    Put(ITEM_qdmBrightness, 0);
    auto macro = [](uint32_t use, uint32_t print, uint32_t balance, uint32_t list) {
        Rec r(1);
        r.u32(REC_VALUE, print).u32(REC_WORD8, balance).u32(REC_WORD12, list).u32(REC_SWITCH, use);
        return r;
    };
    struct Case {
        const char* what;
        Rec record;
        int rc;
        int32_t error;
        int64_t brightness;  // after the call (a refusal: as before it)
        Rec reported;        // the query after the call
    } cases[] = {
        {"second stored list", macro(1, 0, 0, 33), 0, 0, -10, macro(1, 0, 18, 33)},
        {"first stored list", macro(1, 0, 0, 32), 0, 0, 10, macro(1, 0, 18, 32)},
        {"a list that is not stored", macro(1, 0, 0, 34), -1, QUMA_ERR_FILE, 10, macro(1, 0, 18, 32)},
        {"not a list value", macro(1, 0, 0, 40), -1, QUMA_ERR_NOT_NOW, 10, macro(1, 0, 18, 32)},
        {"the interface's own list", macro(1, 0, 0, 160), 0, 0, 10, macro(1, 0, 18, 160)},
        // Lists off: print and balance macros; the user list goes back to the first.
        {"print and balance macros", macro(0, 2, 17, 0), 0, 0, 10, macro(0, 2, 17, 32)},
        {"a print macro the model lacks", macro(0, 17, 17, 0), -1, QUMA_ERR_NOT_NOW, 10, macro(0, 2, 17, 32)},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SetStatus(262, c.record), c.rc) << "last error " << LastError();
        if (c.rc < 0) {
            EXPECT_EQ(LastError(), c.error);
        }
        EXPECT_EQ(Item(ITEM_qdmBrightness), c.brightness);
        Rec back(1, 32, 0xEE);
        EXPECT_EQ(GetStatus(262, back, 1), 32);
        for (ApiRecField f : {REC_VALUE, REC_WORD8, REC_WORD12, REC_SWITCH})
            EXPECT_EQ(back.u32(f), c.reported.u32(f)) << f.offset;
        EXPECT_EQ(back.u32(REC_WORD16), 0xEEEEEEEEu);
    }
    // The interface's own list was written with the values then in force.
    Put(ITEM_qdmBrightness, 0);
    ASSERT_TRUE(StgImportQualityByIndex(ctx_, 128));
    EXPECT_EQ(Item(ITEM_qdmBrightness), 10);
}

// Where the print-macro list is not offered (its feature is on no page) and
// the balance list is, the query reports the user lists in use only for the
// interface's own list; with both lists the switch is reported as it is.
TEST_F(StampStatusTest, UserMacroQueryWithTheBalanceListAlone) {
    ctx_->printer = printer_;
    ASSERT_NE(ApiAskCaps(ctx_, 266, nullptr, 0), 0);
    ASSERT_NE(ApiAskCaps(ctx_, 268, nullptr, 0), 0);
    const ModelNode* node = MdlGetActiveFeatureNode(ITEM_qdmPrintMacro, ctx_);
    ASSERT_NE(node, nullptr);
    const uint16_t symbol = MdlReadU16(node, MDL_NODE_SYMBOL);
    // Every control that shows the feature, with the symbol it carries.
    std::vector<std::pair<ControlRecord*, int16_t>> unbound;
    for (ControlRecord* control = OptFindControlBySymbol(ctx_, nullptr, symbol); control != nullptr;
         control = OptFindControlBySymbol(ctx_, nullptr, symbol)) {
        unbound.emplace_back(control, control->symbol);
        control->symbol = 0;
    }
    ASSERT_FALSE(unbound.empty());
    struct Case {
        bool printList;
        uint32_t use, list;
        uint32_t reportedUse;
    } cases[] = {
        {false, 1, 33, 0},   // a stored list: not reported in use
        {false, 1, 160, 1},  // the interface's own list
        {false, 0, 160, 0},
        {true, 1, 33, 1},
        {true, 0, 33, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "print list " << c.printList << " use " << c.use << " list " << c.list);
        for (const auto& u : unbound) u.first->symbol = c.printList ? u.second : static_cast<int16_t>(0);
        EXPECT_EQ(ApiAskCaps(ctx_, 266, nullptr, 0) != 0, c.printList);
        Put(ITEM_qdmUseUserMacro, c.use);
        Put(ITEM_qdmUserPrintMacro, c.list);
        Put(ITEM_qdmPrintMacro, 2);
        Put(ITEM_qdmBalanceMacro, 17);
        Rec back(1, 32, 0xEE);
        ASSERT_EQ(GetStatus(262, back, 1), 32);
        EXPECT_EQ(back.u32(REC_VALUE), 2u);
        EXPECT_EQ(back.u32(REC_WORD8), 17u);
        EXPECT_EQ(back.u32(REC_WORD12), c.list);
        EXPECT_EQ(back.u32(REC_SWITCH), c.reportedUse);
        EXPECT_EQ(Item(ITEM_qdmUseUserMacro), c.use);  // the query changes nothing
    }
    for (const auto& u : unbound) u.first->symbol = u.second;
}

TEST_F(StampStatusTest, UserMacroBalanceOfTheListImportsIt) {
    // The list keeps a print macro too: the caller asks for the list's own.
    Put(ITEM_qdmBrightness, 7);
    Put(ITEM_qdmPrintMacro, 1);
    ASSERT_TRUE(StgExportQualityByIndex(ctx_, 0));
    Put(ITEM_qdmBrightness, 0);
    Rec r(1);
    r.u32(REC_VALUE, 1).u32(REC_WORD8, 32).u32(REC_WORD12, 0xDEAD).u32(REC_SWITCH, 0);
    EXPECT_EQ(SetStatus(262, r), 0) << "last error " << LastError();
    EXPECT_EQ(Item(ITEM_qdmBrightness), 7);
    EXPECT_EQ(Item(ITEM_qdmBalanceMacro), 32);
    EXPECT_EQ(Item(ITEM_qdmUserPrintMacro), 32);
    EXPECT_EQ(Item(ITEM_qdmUseUserMacro), 0);
    // A list the settings no longer name cannot give the balance.
    WritePrivateProfileStringW(u"P1", u"QualityList0", nullptr, kSampleSettingsIni);
    EXPECT_EQ(SetStatus(262, r), -1);
    EXPECT_EQ(LastError(), QUMA_ERR_FILE);
}

TEST_F(StampStatusTest, TwoPlaneTextStampPrintsWithoutColour) {
    // In colour mode the printer prints text and image stamps in two planes:
    // a text stamp's colour becomes 0 in the caller's record, and the
    // two-plane word must be 0 or 1.
    Put(ITEM_qdmColorMode, 1);
    ctx_->printer = printer_;
    ASSERT_EQ(ApiAskCaps(ctx_, 77, nullptr, 0), 2);
    Rec bad = TextStamp(3);
    bad.u32(WM_PRINTER_STAMP, 2);
    EXPECT_EQ(SetStatus(16, bad), -1);
    Rec r = TextStamp(3);
    r.u32(WM_COLOUR, 3).u32(WM_PRINTER_STAMP, 1);
    EXPECT_EQ(SetStatus(16, r), 0) << "last error " << LastError();
    EXPECT_EQ(r.u32(WM_COLOUR), 0u);
    EXPECT_EQ(StoredStampValue(u"wdmWmColor"), u"0");
    EXPECT_EQ(StoredStampValue(u"wdmWmColorB"), u"0");
    // Monochrome: the colour must be one the stamp allows, and is kept.
    Put(ITEM_qdmColorMode, 2);
    r.u32(WM_COLOUR, 3).u32(WM_PRINTER_STAMP, 7);  // the word is not read
    EXPECT_EQ(SetStatus(16, r), 0) << "last error " << LastError();
    EXPECT_EQ(r.u32(WM_COLOUR), 3u);
    EXPECT_EQ(StoredStampValue(u"wdmWmColorB"), u"255");
}
