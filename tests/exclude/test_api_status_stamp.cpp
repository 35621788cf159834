// The interface's own stamp (status 16), stamp selection (status 17) and the
// user macro (status 262) through QUMADrvSetStatus and QUMADrvGetStatus on a
// session of the sample printer: the stored stamp 256 in the settings INI,
// the context's own watermark values, and the quality-list files.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "api_records.h"
#include "exc_fixture.h"
#include "settings/settings.h"

namespace {

// A caller's record of `size` bytes, version at 0.
struct Rec {
    std::vector<uint8_t> bytes;
    explicit Rec(uint32_t version, uint32_t size = REC_PLAIN_BYTES, uint8_t fill = 0) : bytes(size, fill) {
        ApiRecPutU32(data(), REC_VERSION, version);
    }
    uint8_t* data() { return bytes.data(); }
    uint32_t u32(ApiRecField f) const { return ApiRecGetU32(bytes.data(), f); }
    Rec& u32(ApiRecField f, uint32_t v) {
        ApiRecPutU32(data(), f, v);
        return *this;
    }
    // The text and NULs to the end of the field (a text that fills the field has no NUL).
    Rec& text(ApiRecField f, const std::string& t) {
        std::memset(data() + f.offset, 0, f.size);
        std::memcpy(data() + f.offset, t.data(), std::min<size_t>(t.size(), f.size));
        return *this;
    }
    std::string text(ApiRecField f) const {
        const char* p = reinterpret_cast<const char*>(bytes.data()) + f.offset;
        return std::string(p, strnlen(p, f.size));
    }
};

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
