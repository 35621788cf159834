// The paper, settings-file, copy-protect, preset and chapter statuses: sets
// through QUMADrvSetStatus and their queries through QUMADrvGetStatus on the
// same session.

#include <algorithm>
#include <cstring>
#include <string>

#include "api_records.h"
#include "exc_fixture.h"
#include "option/opt_checks.h"
#include "option/opt_devmode.h"
#include "plat_test.h"
#include "settings/settings.h"
#include "settings/stg_restore.h"
#include "settings/stg_user_lists.h"

namespace {

// A caller's record of exactly `bytes` bytes, version at 0.
struct Rec {
    std::vector<uint8_t> bytes;
    explicit Rec(uint32_t version, uint32_t size = REC_PLAIN_BYTES) : bytes(size, 0) {
        ApiRecPutU32(data(), REC_VERSION, version);
    }
    uint8_t* data() { return bytes.data(); }
    uint32_t u32(ApiRecField f) const { return ApiRecGetU32(bytes.data(), f); }
    Rec& u32(ApiRecField f, uint32_t v) {
        ApiRecPutU32(data(), f, v);
        return *this;
    }
    Rec& text(ApiRecField f, const std::string& t) {
        std::memcpy(data() + f.offset, t.c_str(), std::min<size_t>(t.size() + 1, f.size));
        return *this;
    }
    std::string text(ApiRecField f) const {
        const char* p = reinterpret_cast<const char*>(bytes.data()) + f.offset;
        return std::string(p, strnlen(p, f.size));
    }
};

class PaperStatusTest : public ExcTest {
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
    int Set(uint32_t id, Rec& r) { return QUMADrvSetStatus(handle_, static_cast<int>(id), r.data(), nullptr, 0); }
    // The query through the export; version -1: the record's own version.
    int Get(uint32_t id, Rec* r, int32_t version = -1) {
        if (version < 0) version = r != nullptr ? static_cast<int32_t>(r->u32(REC_VERSION)) : 1;
        return QUMADrvGetStatus(handle_, static_cast<int>(id), r != nullptr ? r->data() : nullptr, version);
    }
    int64_t Item(uint16_t id) { return OptGetItemValue(ctx_, id, nullptr); }
    void Put(uint16_t id, int64_t v) { OptSetItemValue(ctx_, id, v); }
    void Store(uint16_t id, int64_t v) {
        Put(id, v);
        ASSERT_TRUE(StgWriteItem(printer_, ctx_, OptFindItem(ctx_, id), OptGetSettingsIniPath(ctx_)));
    }
    int32_t LastError() { return QUMADrvGetLastError(handle_); }
    const WCHAR* Section() { return StgGetPrinterSectionName(ctx_); }

    int handle_ = 0;
    DriverContext* ctx_ = nullptr;
};

// The user size limits the model gives, as {smallest, largest} width and length.
struct Limits {
    int32_t minW, minL, maxW, maxL;
};
Limits UserLimits(DriverContext* ctx) {
    int32_t large[2] = {}, small[2] = {};
    ApiAskCaps(ctx, 124, large, 1);
    ApiAskCaps(ctx, 125, small, 1);
    return {small[0], small[1], large[0], large[1]};
}

}  // namespace

// ---------------------------------------------------------------- user size and paper

TEST_F(PaperStatusTest, UserSizeRangeIncludesBothEndsAtEveryLevel) {
    const Limits l = UserLimits(ctx_);
    ASSERT_GT(l.minW, 0);
    ASSERT_LT(l.minW, l.maxW);
    ASSERT_LT(l.minL, l.maxL);
    const auto w = [](int32_t v) { return static_cast<uint32_t>(v); };
    struct Case {
        uint32_t width, length;
        BOOL in;
    } cases[] = {
        {w(l.minW), w(l.minL), TRUE},      {w(l.maxW), w(l.maxL), TRUE},      {w(l.minW - 1), w(l.minL), FALSE},
        {w(l.minW), w(l.minL - 1), FALSE}, {w(l.maxW + 1), w(l.maxL), FALSE}, {w(l.maxW), w(l.maxL + 1), FALSE},
        {0, w(l.minL), FALSE},             {w(l.minW), 0, FALSE},             {0xFFFFFFFFu, w(l.minL), FALSE},
    };
    // Below level 16 the 16-bit pairs of capabilities 13 and 14 give the same limits.
    for (int level : {15, 16}) {
        ApiSetCurrentLevel(level);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(level) + ": " + std::to_string(c.width) + " x " + std::to_string(c.length));
            EXPECT_EQ(ApiIsUserSizeInRange(ctx_, c.width, c.length), c.in);
        }
    }
}

TEST_F(PaperStatusTest, UserPaperIsStoredShortSideFirstAndReadBack) {
    const Limits l = UserLimits(ctx_);
    const uint32_t shortSide = static_cast<uint32_t>(std::max(l.minW, l.minL) + 10);
    const uint32_t longSide = shortSide + 100;
    ASSERT_LE(longSide, static_cast<uint32_t>(std::min(l.maxW, l.maxL)));
    // Width longer than length: the set swaps the two, in the caller's record too.
    Rec r(1);
    r.u32(REC_VALUE, 256).u32(REC_WORD8, longSide).u32(REC_WORD12, shortSide);
    ASSERT_EQ(Set(7, r), 0) << "last error " << LastError();
    EXPECT_EQ(r.u32(REC_WORD8), shortSide);
    EXPECT_EQ(r.u32(REC_WORD12), longSide);
    EXPECT_EQ(Item(ITEM_dmPaperSize), 256);
    EXPECT_EQ(Item(ITEM_dmPaperWidth), static_cast<int64_t>(shortSide));
    EXPECT_EQ(Item(ITEM_dmPaperLength), static_cast<int64_t>(longSide));
    const uint32_t fields = static_cast<uint32_t>(Item(ITEM_dmFields));
    EXPECT_EQ(fields & (DM_PAPERWIDTH | DM_PAPERLENGTH | DM_PAPERSIZE), static_cast<uint32_t>(DM_PAPERWIDTH | DM_PAPERLENGTH));
    EXPECT_EQ(Item(ITEM_qdmFuncSelectFreeShortOver), 0);

    // The query gives the same record back; bytes past the fields it names stay.
    Rec back(1);
    back.u32(REC_SWITCH, 0xA5A5A5A5u);
    EXPECT_EQ(Get(7, &back), 32);
    EXPECT_EQ(back.u32(REC_VALUE), 256u);
    EXPECT_EQ(back.u32(REC_WORD8), shortSide);
    EXPECT_EQ(back.u32(REC_WORD12), longSide);
    EXPECT_EQ(back.u32(REC_WORD16), 0u);
    EXPECT_EQ(back.u32(REC_SWITCH), 0xA5A5A5A5u);

    // A size outside the model's range is refused and changes nothing.
    Rec big(1);
    big.u32(REC_VALUE, 256).u32(REC_WORD8, static_cast<uint32_t>(l.maxW) + 1).u32(REC_WORD12, longSide);
    EXPECT_EQ(Set(7, big), -1);
    EXPECT_EQ(LastError(), QUMA_ERR_NOT_NOW);
    EXPECT_EQ(Item(ITEM_dmPaperWidth), static_cast<int64_t>(shortSide));

    // A standard paper gives the paper-size field back to the device mode.
    Rec a4(1);
    a4.u32(REC_VALUE, DMPAPER_A4);
    ASSERT_EQ(Set(7, a4), 0) << "last error " << LastError();
    EXPECT_EQ(Item(ITEM_dmPaperSize), DMPAPER_A4);
    EXPECT_EQ(static_cast<uint32_t>(Item(ITEM_dmFields)) & (DM_PAPERWIDTH | DM_PAPERLENGTH | DM_PAPERSIZE),
              static_cast<uint32_t>(DM_PAPERSIZE));
    Rec a4back(1);
    EXPECT_EQ(Get(7, &a4back), 32);
    EXPECT_EQ(a4back.u32(REC_VALUE), static_cast<uint32_t>(DMPAPER_A4));
}

TEST_F(PaperStatusTest, UserPaperOrientationRoundTripsFromVersionTwo) {
    const Limits l = UserLimits(ctx_);
    const uint32_t shortSide = static_cast<uint32_t>(std::max(l.minW, l.minL) + 10);
    const uint32_t longSide = shortSide + 100;
    struct Case {
        uint32_t orientation;
        int rc;
        uint32_t kept;  // the orientation read back
    } cases[] = {{2, 0, 2}, {0, -1, 2}, {3, -1, 2}, {1, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        Rec r(2);
        r.u32(REC_VALUE, 256).u32(REC_WORD8, shortSide).u32(REC_WORD12, longSide).u32(REC_WORD16, c.orientation);
        EXPECT_EQ(Set(7, r), c.rc) << "last error " << LastError();
        if (c.rc < 0) {
            EXPECT_EQ(LastError(), QUMA_ERR_NOT_NOW);
        }
        Rec back(2);
        ASSERT_EQ(Get(7, &back), 32);
        EXPECT_EQ(back.u32(REC_VALUE), 256u);
        EXPECT_EQ(back.u32(REC_WORD8), shortSide);
        EXPECT_EQ(back.u32(REC_WORD12), longSide);
        EXPECT_EQ(back.u32(REC_WORD16), c.kept);
    }
    // A version-1 record carries no orientation: the query leaves 16 at 0
    // and a version-1 set keeps the orientation chosen.
    Rec v1(1);
    v1.u32(REC_VALUE, 256).u32(REC_WORD8, shortSide).u32(REC_WORD12, longSide).u32(REC_WORD16, 2);
    ASSERT_EQ(Set(7, v1), 0) << "last error " << LastError();
    EXPECT_EQ(Item(ITEM_qdmPaperFreeSizeOrient), 1);
    Rec back(1);
    back.u32(REC_WORD16, 0xA5A5A5A5u);
    ASSERT_EQ(Get(7, &back), 32);
    EXPECT_EQ(back.u32(REC_WORD16), 0u);
    // A standard paper has no orientation of its own.
    Rec a4(2);
    a4.u32(REC_VALUE, DMPAPER_A4);
    ASSERT_EQ(Set(7, a4), 0) << "last error " << LastError();
    Rec a4back(2);
    ASSERT_EQ(Get(7, &a4back), 32);
    EXPECT_EQ(a4back.u32(REC_WORD16), 0u);
}

// Custom media 13 on a restricted base (transparency) is the model's device
// condition that forbids a user paper or an output paper: the set is refused
// with the device check and the paper, its device-mode fields and its
// geometry stay.
TEST_F(PaperStatusTest, CustomMediaConditionRefusesPaperChangesAndKeepsTheOldPaper) {
    const Limits l = UserLimits(ctx_);
    const uint32_t shortSide = static_cast<uint32_t>(std::max(l.minW, l.minL) + 10);
    const uint32_t longSide = shortSide + 100;
    const uint16_t kept[] = {ITEM_dmPaperSize, ITEM_dmPaperWidth, ITEM_dmPaperLength, ITEM_dmFields,
                             ITEM_qdmPaperFreeSizeWidth, ITEM_qdmPaperFreeSizeLength, ITEM_qdmFuncSelectFreeShortOver,
                             ITEM_qdmOutPaperSize, ITEM_qdmPrintFreeSizeWidth, ITEM_qdmPrintFreeSizeLength,
                             ITEM_qdmSrcPaperWidthDot, ITEM_qdmSrcPaperLengthDot};
    struct Case {
        const char* name;
        uint32_t id, version, code, width, length;
    } cases[] = {
        {"user paper", 7, 1, 256, shortSide, longSide},
        {"output paper", 8, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put(ITEM_wdmCustomMedia13Quot, 1);  // plain paper: no condition
        Rec a4(1);
        a4.u32(REC_VALUE, DMPAPER_A4);
        ASSERT_EQ(Set(7, a4), 0) << "last error " << LastError();
        const uint32_t code = c.id == 8 ? static_cast<uint32_t>(Item(ITEM_qdmOutPaperSize)) : c.code;
        Put(ITEM_wdmCustomMedia13Quot, 2);  // transparency
        std::vector<int64_t> before;
        for (uint16_t id : kept) before.push_back(Item(id));
        Rec r(c.version);
        r.u32(REC_VALUE, code).u32(REC_WORD8, c.width).u32(REC_WORD12, c.length);
        // The handler itself puts the paper back (the interface's own undo is not asked).
        const ApiCommandRow* row = ApiFindStatusRow(c.id);
        ASSERT_TRUE(row != nullptr && row->set != nullptr);
        EXPECT_EQ(row->set(ctx_, c.id, r.data(), 0), -1);
        EXPECT_EQ(OptGetApiSession(ctx_)->lastError, QUMA_ERR_DEVICE_CHECK);
        for (size_t i = 0; i < std::size(kept); ++i) EXPECT_EQ(Item(kept[i]), before[i]) << kept[i];
        EXPECT_EQ(Set(c.id, r), -1);
        EXPECT_EQ(LastError(), QUMA_ERR_DEVICE_CHECK);
        // Without the condition the same set goes through.
        Put(ITEM_wdmCustomMedia13Quot, 1);
        EXPECT_EQ(Set(c.id, r), 0) << "last error " << LastError();
    }
}

// The output paper chosen through the interface stays through the rules and
// merges of later sets, and reads back with the model's size of that paper.
TEST_F(PaperStatusTest, OutputPaperIsSetKeptAndReadBack) {
    Rec a3(1);
    a3.u32(REC_VALUE, DMPAPER_A3);
    ASSERT_EQ(Set(7, a3), 0) << "last error " << LastError();
    Rec a4(2);
    a4.u32(REC_VALUE, DMPAPER_A4);
    ASSERT_EQ(Set(8, a4), 0) << "last error " << LastError();
    EXPECT_EQ(Item(ITEM_qdmOutPaperSize), DMPAPER_A4);
    Rec copies(1);
    copies.u32(REC_VALUE, 2);
    ASSERT_EQ(Set(9, copies), 0) << "last error " << LastError();
    EXPECT_EQ(Item(ITEM_qdmOutPaperSize), DMPAPER_A4);

    // Every version reads the code; version 1 stops there, later versions
    // add the size of the model's A4 paper (2100 x 2970, in 0.1 mm).
    for (uint32_t version : {1u, 2u, 3u}) {
        SCOPED_TRACE(version);
        Rec back(version);
        back.u32(REC_WORD8, 0xA5A5A5A5u).u32(REC_WORD12, 0xA5A5A5A5u);
        EXPECT_EQ(Get(8, &back), 32);
        EXPECT_EQ(back.u32(REC_VALUE), static_cast<uint32_t>(DMPAPER_A4));
        EXPECT_EQ(back.u32(REC_WORD8), version == 1 ? 0xA5A5A5A5u : 2100u);
        EXPECT_EQ(back.u32(REC_WORD12), version == 1 ? 0xA5A5A5A5u : 2970u);
    }

    // Each standard output paper reads back with its own size from the
    // model's paper table, turned for landscape.
    struct Size {
        uint32_t code, orientation, width, length;
    } sizes[] = {
        {DMPAPER_LETTER, DMORIENT_PORTRAIT, 2159, 2794},
        {DMPAPER_B5, DMORIENT_PORTRAIT, 1820, 2570},
        {DMPAPER_A6, DMORIENT_PORTRAIT, 1050, 1480},
        {DMPAPER_A4, DMORIENT_LANDSCAPE, 2970, 2100},
    };
    for (const Size& s : sizes) {
        SCOPED_TRACE(s.code);
        Put(ITEM_dmOrientation, s.orientation);
        Rec rec(2);
        rec.u32(REC_VALUE, s.code);
        ASSERT_EQ(Set(8, rec), 0) << "last error " << LastError();
        Rec back(2);
        EXPECT_EQ(Get(8, &back), 32);
        EXPECT_EQ(back.u32(REC_VALUE), s.code);
        EXPECT_EQ(back.u32(REC_WORD8), s.width);
        EXPECT_EQ(back.u32(REC_WORD12), s.length);
    }
    Put(ITEM_dmOrientation, DMORIENT_PORTRAIT);

    // Refused codes leave the output paper chosen.
    struct Refusal {
        const char* name;
        uint32_t version, code;
    } refusals[] = {
        {"a paper code the model has no output paper for", 2, 2},
        {"a paper of the input side only", 2, 256},
        {"a user size in a version-1 record", 1, 448},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        Rec rec(r.version);
        rec.u32(REC_VALUE, r.code).u32(REC_WORD8, 1000).u32(REC_WORD12, 1500);
        EXPECT_EQ(Set(8, rec), -1);
        EXPECT_EQ(LastError(), QUMA_ERR_NOT_NOW);
        EXPECT_EQ(Item(ITEM_qdmOutPaperSize), DMPAPER_A4);
    }

    // Back to printing on the paper itself: the query gives the paper's size.
    Rec same(2);
    same.u32(REC_VALUE, 1024);
    ASSERT_EQ(Set(8, same), 0) << "last error " << LastError();
    Rec back(2);
    EXPECT_EQ(Get(8, &back), 32);
    EXPECT_EQ(back.u32(REC_VALUE), 1024u);
    EXPECT_EQ(back.u32(REC_WORD8), 2970u);
    EXPECT_EQ(back.u32(REC_WORD12), 4200u);
}

TEST_F(PaperStatusTest, UserPaperBeyondTheDeviceModeFieldsLeavesThemEmpty) {
    // A model whose user sizes reach beyond what the device mode's 16-bit
    // fields carry (32760 display units): the set handler keeps the size in
    // the free-size items and marks the paper as beyond the short range.
    ModelDescription* md = ctx_->model;
    ASSERT_NE(md, nullptr);
    const ModelSlot saved[2] = {md->slots[MODEL_SLOT_FREE_WIDTH_MAX], md->slots[MODEL_SLOT_FREE_LENGTH_MAX]};
    md->slots[MODEL_SLOT_FREE_WIDTH_MAX].number = 240000;  // 5080 mm in 1200-dpi dots
    md->slots[MODEL_SLOT_FREE_LENGTH_MAX].number = 240000;
    const ApiCommandRow* row = ApiFindStatusRow(7);
    ASSERT_NE(row, nullptr);
    Rec r(1);
    r.u32(REC_VALUE, 256).u32(REC_WORD8, 2100).u32(REC_WORD12, 40000);
    const int rc = row->set(ctx_, 7, r.data(), 0);
    const int confirmed = row->confirm(ctx_, 7, r.data(), 0);
    md->slots[MODEL_SLOT_FREE_WIDTH_MAX] = saved[0];
    md->slots[MODEL_SLOT_FREE_LENGTH_MAX] = saved[1];
    ASSERT_EQ(rc, 1);
    EXPECT_EQ(confirmed, 1);  // the device mode's width and length are not compared
    EXPECT_EQ(Item(ITEM_qdmFuncSelectFreeShortOver), 1);
    EXPECT_EQ(Item(ITEM_dmPaperWidth), 0);
    EXPECT_EQ(Item(ITEM_dmPaperLength), 0);
    EXPECT_EQ(static_cast<uint32_t>(Item(ITEM_dmFields)) & (DM_PAPERWIDTH | DM_PAPERLENGTH | DM_PAPERSIZE),
              static_cast<uint32_t>(DM_PAPERSIZE));
    EXPECT_EQ(Item(ITEM_qdmPaperFreeSizeLength), OptDisplayUnitsToDots(ctx_, 0, 40000));
}

// The core's user-paper step after a paper set. The sample model's largest
// user size (and the merge that checks the free-size items against it) keeps
// a size past 32760 display units out of reach of the whole set, so the step
// is driven directly: its device-mode sync recomputes the paper from the
// model's clamped size and clears qdmFuncSelectFreeShortOver, yet the 16-bit
// fields must never take a cut size from the record.
TEST_F(PaperStatusTest, UserPaperStepNeverCutsASizeIntoTheDeviceMode) {
    struct Case {
        const char* name;
        uint32_t id, width, length;  // the record (status 7: paper 256, sides at 8 and 12)
        int64_t dmWidth, dmLength, shortOver;
    } cases[] = {
        {"past the fields", 7, 2100, 40000, 0, 0, 1},
        {"one past the fields", 7, 2100, 32761, 0, 0, 1},
        {"the largest the fields carry", 7, 2100, 32760, 2100, 32760, 0},
        {"a size the fields carry", 7, 2100, 2970, 2100, 2970, 0},
        {"another status keeps the paper", 9, 0, 0, 1480, 2100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The items as a user-paper set of A5 left them.
        Put(ITEM_dmPaperSize, 256);
        Put(ITEM_dmPaperWidth, 1480);
        Put(ITEM_dmPaperLength, 2100);
        Put(ITEM_dmFields, DM_PAPERWIDTH | DM_PAPERLENGTH);
        Put(ITEM_qdmFuncSelectFreeShortOver, 0);
        Rec r(1);
        r.u32(REC_VALUE, c.id == 7 ? 256 : 2).u32(REC_WORD8, c.width).u32(REC_WORD12, c.length);
        ApiApplyUserPaper(ctx_, c.id, r.data());
        EXPECT_EQ(Item(ITEM_dmPaperSize), 256);
        EXPECT_EQ(Item(ITEM_dmPaperWidth), c.dmWidth);
        EXPECT_EQ(Item(ITEM_dmPaperLength), c.dmLength);
        EXPECT_EQ(Item(ITEM_qdmFuncSelectFreeShortOver), c.shortOver);
        EXPECT_EQ(static_cast<uint32_t>(Item(ITEM_dmFields)) & (DM_PAPERWIDTH | DM_PAPERLENGTH | DM_PAPERSIZE),
                  c.shortOver != 0 ? static_cast<uint32_t>(DM_PAPERSIZE)
                                   : static_cast<uint32_t>(DM_PAPERWIDTH | DM_PAPERLENGTH));
    }
}

// ---------------------------------------------------------------- settings file

namespace {

constexpr WCHAR kSettingsFile[] = u"C:\\_quma\\settings.rsr";
constexpr char kSettingsFileA[] = "C:\\_quma\\settings.rsr";

// Writes key = value into every section of an INI file that has a restore
// header (the section a settings file keeps its values under).
void SetInRestoreSections(const WCHAR* file, const WCHAR* key, const WCHAR* value) {
    WCHAR names[4096] = {};
    GetPrivateProfileSectionNamesW(names, 4096, file);
    for (const WCHAR* n = names; *n != 0; n += std::u16string(n).size() + 1) {
        WCHAR version[16] = {};
        if (GetPrivateProfileStringW(n, u"RstVersion", u"", version, 16, file) > 0)
            WritePrivateProfileStringW(n, key, value, file);
    }
}

}  // namespace

TEST_F(PaperStatusTest, SettingsFileImportsOnlyItsOwnVersion) {
    // A settings file with landscape orientation, exported from the session's values.
    Put(ITEM_dmOrientation, 2);
    ASSERT_TRUE(StgExportRestoreFile(printer_, kSettingsFile, 0, ctx_));
    Put(ITEM_dmOrientation, 1);
    ASSERT_TRUE(CopyFileW(kSettingsFile, u"C:\\_quma\\foreign.rsr", FALSE));
    SetInRestoreSections(u"C:\\_quma\\foreign.rsr", u"RstMachine", u"1");
    ASSERT_TRUE(CopyFileW(kSettingsFile, u"C:\\_quma\\older.rsr", FALSE));
    SetInRestoreSections(u"C:\\_quma\\older.rsr", u"RstVersion", u"222");  // another major version

    struct Case {
        const char* name;
        std::string path;
        int64_t method;  // qdmPrnMethod stored before the call
        int rc;
        int32_t error;
        int64_t orientation;  // dmOrientation after the call
    } cases[] = {
        {"another machine", "C:\\_quma\\foreign.rsr", 0, -1, QUMA_ERR_IMPORT, 1},
        {"another version", "C:\\_quma\\older.rsr", 0, -1, QUMA_ERR_IMPORT, 1},
        {"a relative path", "settings.rsr", 0, -1, QUMA_ERR_FILE, 1},
        {"a missing file", "C:\\_quma\\none.rsr", 0, -1, QUMA_ERR_FILE, 1},
        {"a stored job", kSettingsFileA, 3, -1, QUMA_ERR_NOT_NOW, 1},
        {"its own version", kSettingsFileA, 0, 0, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store(ITEM_dmOrientation, 1);
        Store(ITEM_qdmPrnMethod, c.method);
        Rec r(1, SET_RECORD_BYTES);
        r.text(SET_FILE_PATH, c.path);
        EXPECT_EQ(Set(1, r), c.rc) << "last error " << LastError();
        if (c.rc < 0) {
            EXPECT_EQ(LastError(), c.error);
        }
        EXPECT_EQ(Item(ITEM_dmOrientation), c.orientation);
    }
    // While the tray is locked the file must name the tray in use.
    const int64_t tray = Item(ITEM_dmDefaultSource);
    Store(ITEM_qdmLock000InfoBitTray, 1);
    Rec locked(1, SET_RECORD_BYTES);
    locked.text(SET_FILE_PATH, kSettingsFileA);
    for (int64_t inUse : {tray, tray == 4 ? int64_t{7} : int64_t{4}}) {
        SCOPED_TRACE(inUse);
        Store(ITEM_dmOrientation, 1);
        Store(ITEM_dmDefaultSource, inUse);
        const bool same = inUse == tray;
        EXPECT_EQ(Set(1, locked), same ? 0 : -1) << "last error " << LastError();
        if (!same) {
            EXPECT_EQ(LastError(), QUMA_ERR_NOT_NOW);
        }
        EXPECT_EQ(Item(ITEM_dmOrientation), same ? 2 : 1);
    }
    Store(ITEM_qdmLock000InfoBitTray, 0);
    Store(ITEM_dmDefaultSource, tray);
    ASSERT_EQ(Set(1, locked), 0) << "last error " << LastError();
    // The imported values were stored: the next set reloads them.
    Rec copies(1);
    copies.u32(REC_VALUE, 2);
    ASSERT_EQ(Set(9, copies), 0) << "last error " << LastError();
    EXPECT_EQ(Item(ITEM_dmOrientation), 2);
}

TEST_F(PaperStatusTest, SettingsFileQueryReadsNameAndCommentAndLeavesTheContext) {
    Put(ITEM_dmOrientation, 2);
    ASSERT_TRUE(StgExportRestoreFile(printer_, kSettingsFile, 0, ctx_));
    Put(ITEM_dmOrientation, 1);
    SetInRestoreSections(kSettingsFile, u"wdmPresetName", u"Weekly report");
    SetInRestoreSections(kSettingsFile, u"wdmPresetComment", u"two\\nlines");
    Rec r(1, SET_RECORD_BYTES);
    r.text(SET_FILE_PATH, kSettingsFileA);
    ASSERT_EQ(Get(1, &r), static_cast<int>(SET_RECORD_BYTES)) << "last error " << LastError();
    EXPECT_EQ(r.text(SET_PRESET_NAME), "Weekly report");
    EXPECT_EQ(r.text(SET_PRESET_COMMENT), "two\r\nlines");
    EXPECT_EQ(Item(ITEM_dmOrientation), 1);  // the trial import was undone

    SetInRestoreSections(kSettingsFile, u"RstMachine", u"1");
    Rec foreign(1, SET_RECORD_BYTES);
    foreign.text(SET_FILE_PATH, kSettingsFileA);
    EXPECT_EQ(Get(1, &foreign), -1);
    EXPECT_EQ(OptGetApiSession(ctx_)->lastError, QUMA_ERR_IMPORT);
    EXPECT_EQ(Item(ITEM_dmOrientation), 1);
    Rec relative(1, SET_RECORD_BYTES);
    relative.text(SET_FILE_PATH, "settings.rsr");
    EXPECT_EQ(Get(1, &relative), -1);
    EXPECT_EQ(OptGetApiSession(ctx_)->lastError, QUMA_ERR_FILE);
}

// ---------------------------------------------------------------- presets

TEST_F(PaperStatusTest, PresetIsSelectedByNumberAndReadBack) {
    ASSERT_TRUE(StgExportRestoreFile(printer_, u"C:\\_quma\\p1.qpr", RST_CLASS_PRESET, ctx_));
    OptClearPresetList(ctx_);  // a list of its own, without the model's standard preset
    OptAddPresetListEntry(ctx_, u"C:\\_quma\\p1.qpr", u"Draft", u"fast\\nand grey");
    OptAddPresetListEntry(ctx_, u"C:\\_quma\\p1.qpr", u"Final", u"");
    ASSERT_EQ(StgGetPresetCount(ctx_), 2);
    struct Case {
        uint32_t version, number;
        int rc;
    } cases[] = {
        {2, 0, -1}, {2, 3, -1}, {1, 2, -1},  // no preset 0 or 3; version 1 is never set
        {2, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        Rec r(c.version, SET_RECORD_BYTES);
        r.u32(SET_PRESET_NUMBER, c.number);
        EXPECT_EQ(Set(56, r), c.rc) << "last error " << LastError();
    }
    EXPECT_EQ(Item(ITEM_qdmPresetNo), 1);
    // Number 0 reads the current preset; a number reads that one.
    Rec current(2, SET_RECORD_BYTES);
    ASSERT_EQ(Get(56, &current), static_cast<int>(SET_RECORD_BYTES));
    EXPECT_EQ(current.text(SET_PRESET_NAME), "Final");
    Rec first(1, SET_RECORD_BYTES);  // the query answers version 1 too
    first.u32(SET_PRESET_NUMBER, 1);
    ASSERT_EQ(Get(56, &first), static_cast<int>(SET_RECORD_BYTES));
    EXPECT_EQ(first.text(SET_PRESET_NAME), "Draft");
    EXPECT_EQ(first.text(SET_PRESET_COMMENT), "fast\r\nand grey");
    Rec third(2, SET_RECORD_BYTES);
    third.u32(SET_PRESET_NUMBER, 3);
    EXPECT_EQ(Get(56, &third), -1);
    EXPECT_EQ(OptGetApiSession(ctx_)->lastError, QUMA_ERR_NOT_NOW);
    // Another set leaves no preset selected: number 0 fills nothing.
    Rec a4(1);
    a4.u32(REC_VALUE, DMPAPER_A4);
    ASSERT_EQ(Set(7, a4), 0);
    Rec none(2, SET_RECORD_BYTES);
    none.text(SET_PRESET_NAME, "caller's");
    ASSERT_EQ(Get(56, &none), static_cast<int>(SET_RECORD_BYTES));
    EXPECT_EQ(none.text(SET_PRESET_NAME), "caller's");
}

TEST_F(PaperStatusTest, NameAndCommentAreCutOnCharacterBoundariesInTheirFields) {
    // Texts read from the settings INI and the named file end within their
    // fixed fields: whole characters of the ANSI code page, always a NUL.
    const std::u16string wide37(37, u'\u65E5');     // 37 double-byte characters under 932
    const std::u16string odd = u"a" + std::u16string(18, u'\u65E5');  // 1 + 36 bytes
    const std::u16string wide513(513, u'\u65E5');
    const std::u16string ascii37(37, u'x');
    struct Case {
        const char* codePage;
        std::u16string name, comment;
        size_t nameBytes, commentBytes;  // converted lengths kept
    } cases[] = {
        {"932", wide37, wide513, 36, 512},
        {"932", odd, u"\\n" + wide513, 35, 512},  // CR LF and 255 characters
        {"1252", ascii37, std::u16string(513, u'y'), 36, 512},
    };
    ASSERT_TRUE(StgExportRestoreFile(printer_, u"C:\\_quma\\p1.qpr", RST_CLASS_PRESET, ctx_));
    ASSERT_TRUE(StgExportRestoreFile(printer_, kSettingsFile, 0, ctx_));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.codePage) + " " + std::to_string(c.nameBytes));
        ASSERT_TRUE(PlatSetProfileValue("CodePage", c.codePage));
        OptClearPresetList(ctx_);
        OptAddPresetListEntry(ctx_, u"C:\\_quma\\p1.qpr", c.name.c_str(), c.comment.c_str());
        SetInRestoreSections(kSettingsFile, u"wdmPresetName", c.name.c_str());
        SetInRestoreSections(kSettingsFile, u"wdmPresetComment", c.comment.c_str());
        for (uint32_t id : {56u, 1u}) {
            SCOPED_TRACE(id);
            Rec r(id == 56 ? 2 : 1, SET_RECORD_BYTES);
            r.u32(SET_PRESET_NUMBER, 1).text(SET_FILE_PATH, kSettingsFileA);
            std::memset(r.data() + SET_PRESET_NAME.offset, 'Z', SET_PRESET_NAME.size + SET_PRESET_COMMENT.size);
            ASSERT_EQ(Get(id, &r), static_cast<int>(SET_RECORD_BYTES)) << OptGetApiSession(ctx_)->lastError;
            const std::string name = r.text(SET_PRESET_NAME), comment = r.text(SET_PRESET_COMMENT);
            EXPECT_EQ(name.size(), c.nameBytes);
            EXPECT_EQ(comment.size(), c.commentBytes);
            // Every byte kept is a whole character of the text.
            WCHAR back[600] = {};
            ASSERT_GT(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name.c_str(), -1, back, 600), 0);
            EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(back)), c.name.substr(0, std::u16string(back).size()));
            EXPECT_GT(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, comment.c_str(), -1, back, 600), 0);
            EXPECT_EQ(r.u32(SET_PRESET_NUMBER), 1u);  // the word past the comment stays
        }
    }
    ASSERT_TRUE(PlatSetProfileValue("CodePage", "1252"));
}

// ---------------------------------------------------------------- copy protection

namespace {

// The copy-protect record's number fields, in record order.
constexpr ApiRecField kCopyProtectWords[] = {
    CP_MODE, CP_COLOUR, CP_DENSITY, CP_TILE_MASK, CP_SWITCH_PATTERN, CP_FONT_SIZE,
    CP_FONT_STYLE, CP_ANGLE, CP_POSITION, CP_LINE_PITCH, CP_REVERSE, CP_OUTLINE,
};
using Words = std::vector<std::pair<ApiRecField, uint32_t>>;

// A pattern every check accepts: blue at density 2, mask 4, bold 48-point
// "COPY" in Arial at the centre, turned by 45 degrees, outlined.
Rec CopyProtect(uint32_t mode, const Words& words = {}) {
    Rec r(1, CP_RECORD_BYTES);
    r.u32(CP_MODE, mode).u32(CP_COLOUR, 3).u32(CP_DENSITY, 2).u32(CP_TILE_MASK, 4).u32(CP_SWITCH_PATTERN, 1);
    r.text(CP_TEXT, "COPY").text(CP_FONT_NAME, "Arial").u32(CP_FONT_SIZE, 48).u32(CP_FONT_STYLE, 1);
    r.u32(CP_ANGLE, 45).u32(CP_POSITION, 0).u32(CP_LINE_PITCH, 0).u32(CP_REVERSE, 0).u32(CP_OUTLINE, 3);
    for (const auto& w : words) r.u32(w.first, w.second);
    return r;
}

}  // namespace

TEST_F(PaperStatusTest, EveryCopyProtectModeRoundTripsThroughTheExports) {
    // The query after each set reads what the one before it left, with the
    // fields the set writes changed: the copy guard alone empties the text;
    // only a plain pattern writes colour, density, mask, switch pattern and
    // the white background; a placed pattern keeps its angle only at the
    // centre.
    const auto query = [&] {
        Rec back(1, CP_RECORD_BYTES);
        std::memset(back.data() + 4, 0xEE, CP_RECORD_BYTES - 4);
        EXPECT_EQ(Get(55, &back), static_cast<int>(CP_RECORD_BYTES));
        for (uint32_t at = ApiRecEnd(CP_OUTLINE); at < CP_RECORD_BYTES; ++at)
            EXPECT_EQ(back.bytes[at], 0xEE) << "byte " << at << " is no field";
        return back;
    };
    struct Case {
        const char* what;
        Rec record;
        Words readBack;        // changed number fields of the query
        const char* text;      // the text read back (null: as before)
        const char* fontName;  // (null: as before)
    } cases[] = {
        {"copy guard only", CopyProtect(1), {{CP_MODE, 1}}, "", nullptr},
        {"pattern at the centre", CopyProtect(2),
         {{CP_MODE, 2}, {CP_COLOUR, 3}, {CP_DENSITY, 2}, {CP_TILE_MASK, 4}, {CP_SWITCH_PATTERN, 1}, {CP_FONT_SIZE, 48},
          {CP_FONT_STYLE, 1}, {CP_ANGLE, 45}, {CP_POSITION, 0}, {CP_OUTLINE, 3}},
         "COPY", "Arial"},
        {"repeated pattern on white, no mask",
         CopyProtect(2, {{CP_COLOUR, 6}, {CP_TILE_MASK, 0}, {CP_SWITCH_PATTERN, 0}, {CP_POSITION, 64},
                         {CP_LINE_PITCH, 20}, {CP_REVERSE, 1}, {CP_ANGLE, 30}, {CP_OUTLINE, 255}}),
         {{CP_COLOUR, 6}, {CP_TILE_MASK, 0}, {CP_SWITCH_PATTERN, 0}, {CP_POSITION, 64}, {CP_LINE_PITCH, 20},
          {CP_REVERSE, 1}, {CP_ANGLE, 30}, {CP_OUTLINE, 255}},
         nullptr, nullptr},
        {"pattern with copy guard in a corner",
         CopyProtect(3, {{CP_COLOUR, 1}, {CP_DENSITY, 5}, {CP_POSITION, 8}, {CP_FONT_STYLE, 3}, {CP_FONT_SIZE, 300},
                         {CP_OUTLINE, 0}}),
         {{CP_MODE, 3}, {CP_POSITION, 8}, {CP_ANGLE, 0}, {CP_FONT_STYLE, 3}, {CP_FONT_SIZE, 300}, {CP_OUTLINE, 0}},
         "DO NOT COPY", "Arial"},
        {"off", CopyProtect(0, {{CP_COLOUR, 7}}), {{CP_MODE, 0}}, nullptr, nullptr},
        {"copy guard again", CopyProtect(1), {{CP_MODE, 1}}, "", nullptr},
    };
    cases[3].record.text(CP_TEXT, "DO NOT COPY");
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rec expected = query();
        for (const auto& w : c.readBack) expected.u32(w.first, w.second);
        const std::string text = c.text != nullptr ? c.text : expected.text(CP_TEXT);
        const std::string font = c.fontName != nullptr ? c.fontName : expected.text(CP_FONT_NAME);
        ASSERT_EQ(Set(55, c.record), 0) << "last error " << LastError();
        const Rec back = query();
        for (ApiRecField f : kCopyProtectWords) EXPECT_EQ(back.u32(f), expected.u32(f)) << "offset " << f.offset;
        EXPECT_EQ(back.text(CP_TEXT), text);
        EXPECT_EQ(back.text(CP_FONT_NAME), font);
        EXPECT_EQ(Item(ITEM_qdmFuncSelectCopyProtect), c.record.u32(CP_MODE) != 0 ? 1 : 0);
    }
}

TEST_F(PaperStatusTest, RefusedCopyProtectSetsChangeNothing) {
    Rec start = CopyProtect(2, {{CP_POSITION, 64}, {CP_LINE_PITCH, 10}});
    ASSERT_EQ(Set(55, start), 0) << "last error " << LastError();
    struct Case {
        const char* what;
        Rec record;
        int32_t error;
    } cases[] = {
        {"no such mode", CopyProtect(4), QUMA_ERR_NOT_NOW},
        {"colour without a choice", CopyProtect(2, {{CP_COLOUR, 8}}), QUMA_ERR_NOT_NOW},
        {"density past the range", CopyProtect(2, {{CP_DENSITY, 6}}), QUMA_ERR_NOT_NOW},
        {"tile mask past the range", CopyProtect(2, {{CP_TILE_MASK, 11}}), QUMA_ERR_NOT_NOW},
        {"switch pattern 2", CopyProtect(2, {{CP_SWITCH_PATTERN, 2}}), QUMA_ERR_NOT_NOW},
        {"text without end", CopyProtect(3), QUMA_ERR_NOT_NOW},
        {"no font name", CopyProtect(3), QUMA_ERR_NOT_NOW},
        {"font not installed", CopyProtect(3), QUMA_ERR_FONT},
        {"font size below the range", CopyProtect(3, {{CP_FONT_SIZE, 9}}), QUMA_ERR_NOT_NOW},
        {"font style without a choice", CopyProtect(2, {{CP_FONT_STYLE, 4}}), QUMA_ERR_NOT_NOW},
        {"position without a choice", CopyProtect(2, {{CP_POSITION, 3}}), QUMA_ERR_NOT_NOW},
        {"repeat: line pitch past the range", CopyProtect(2, {{CP_POSITION, 64}, {CP_LINE_PITCH, 101}}),
         QUMA_ERR_NOT_NOW},
        {"repeat: reverse 2", CopyProtect(3, {{CP_POSITION, 64}, {CP_REVERSE, 2}}), QUMA_ERR_NOT_NOW},
        {"centre: angle 360", CopyProtect(2, {{CP_ANGLE, 360}}), QUMA_ERR_NOT_NOW},
        {"outline kind 1", CopyProtect(3, {{CP_OUTLINE, 1}}), QUMA_ERR_NOT_NOW},
    };
    cases[5].record.text(CP_TEXT, std::string(CP_TEXT.size, 'X'));  // fills the field: no terminator
    cases[6].record.text(CP_FONT_NAME, "");
    cases[7].record.text(CP_FONT_NAME, "No Such Font");
    const uint8_t* block = OptGetValueBlock(ctx_);
    const std::vector<uint8_t> devmode(block, block + OptGetDevmodeSize());
    const std::vector<uint8_t> section3(OptGetSection3(ctx_), OptGetSection3(ctx_) + OptGetSection3Size());
    Rec before(1, CP_RECORD_BYTES);
    ASSERT_EQ(Get(55, &before), static_cast<int>(CP_RECORD_BYTES));
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t bits[64];
        std::memset(bits, 0xEE, sizeof bits);
        EXPECT_EQ(QUMADrvSetStatus(handle_, 55, c.record.data(), bits, 0), -1);
        EXPECT_EQ(LastError(), c.error);
        EXPECT_EQ(std::count(bits, bits + sizeof bits, 0), static_cast<long>(sizeof bits));
        block = OptGetValueBlock(ctx_);
        EXPECT_TRUE(std::equal(devmode.begin(), devmode.end(), block));
        EXPECT_TRUE(std::equal(section3.begin(), section3.end(), OptGetSection3(ctx_)));
        Rec back(1, CP_RECORD_BYTES);
        ASSERT_EQ(Get(55, &back), static_cast<int>(CP_RECORD_BYTES));
        EXPECT_EQ(back.bytes, before.bytes);
    }
}

// ---------------------------------------------------------------- chapters

TEST_F(PaperStatusTest, ChaptersAreAddedDeletedAndClearedThroughTheList) {
    // Room for two chapters; chapters without tray of their own (page
    // ranges with a tray: the next test).
    WritePrivateProfileStringW(Section(), u"ChapterMax", u"2", OptGetSettingsIniPath(ctx_));
    WritePrivateProfileStringW(Section(), u"ChapterTrayMax", u"4", OptGetSettingsIniPath(ctx_));
    const auto chapterSet = [&](uint32_t version, uint32_t op, uint32_t kind, uint32_t first, uint32_t number) {
        Rec r(version, version == 2 ? 40 : 36);
        r.u32(CH_FUNCTION, 1).u32(CH_OPERATION, op).u32(CH_KIND, kind).u32(CH_FIRST_PAGE, first);
        r.u32(CH_NUMBER, number);
        if (version == 2) r.u32(CH_LAST_PAGE, first + 2);
        return Set(67, r);
    };
    ASSERT_EQ(chapterSet(1, 1, 1, 10, 0), 0) << "last error " << LastError();
    struct Refusal {
        const char* name;
        uint32_t version, op, kind, first, number;
    } refusals[] = {
        {"page 0", 1, 1, 1, 0, 0},
        {"page 30001", 1, 1, 1, 30001, 0},
        {"kind 2", 1, 1, 2, 12, 0},
        {"a page range without a tray", 2, 1, 3, 12, 0},
        {"operation 4", 1, 4, 0, 0, 0},
        {"delete chapter 2 of 1", 1, 2, 0, 0, 2},
        {"delete chapter 0", 1, 2, 0, 0, 0},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(chapterSet(r.version, r.op, r.kind, r.first, r.number), -1);
        EXPECT_EQ(LastError(), QUMA_ERR_NOT_NOW);
        EXPECT_EQ(Item(ITEM_wdmChapterNum), 1);
        EXPECT_EQ(Item(ITEM_qdmFuncSelectChapter), 1);
    }
    // Chapters are added until the list is full: the refused merge is error 15.
    uint32_t count = 1, page = 20;
    int rc = 0;
    while ((rc = chapterSet(2, 1, 1, page, 0)) == 0 && count < 64) {
        ++count;
        page += 10;
        EXPECT_EQ(Item(ITEM_wdmChapterNum), static_cast<int64_t>(count));
    }
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(LastError(), QUMA_ERR_DEVICE_CHECK);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(Item(ITEM_wdmChapterNum), 2);
    // A page already in the list replaces its chapter.
    ASSERT_EQ(chapterSet(1, 1, 1, 10, 0), 0) << "last error " << LastError();
    EXPECT_EQ(Item(ITEM_wdmChapterNum), 2);
    // The first of two deleted: one left, the function stays on.
    ASSERT_EQ(chapterSet(1, 2, 0, 0, 1), 0) << "last error " << LastError();
    EXPECT_EQ(Item(ITEM_wdmChapterNum), 1);
    EXPECT_EQ(Item(ITEM_qdmFuncSelectChapter), 1);
    // Clear: no chapters, the function off.
    ASSERT_EQ(chapterSet(1, 3, 0, 0, 0), 0) << "last error " << LastError();
    EXPECT_EQ(Item(ITEM_wdmChapterNum), 0);
    EXPECT_EQ(Item(ITEM_qdmFuncSelectChapter), 0);
    // Read back: the query gives the count and the fields of a chapter.
    ASSERT_EQ(chapterSet(2, 1, 1, 40, 0), 0) << "last error " << LastError();
    Rec back(2, 40);
    back.u32(CH_NUMBER, 1);
    ASSERT_EQ(Get(67, &back), 40);
    EXPECT_EQ(back.u32(CH_FUNCTION), 1u);
    EXPECT_EQ(back.u32({12, 4}), 1u);
    EXPECT_EQ(back.u32(CH_FIRST_PAGE), 40u);
    EXPECT_EQ(back.u32(CH_KIND), 1u);
    back.u32(CH_NUMBER, 2);
    EXPECT_EQ(Get(67, &back), -1);
    EXPECT_EQ(OptGetApiSession(ctx_)->lastError, QUMA_ERR_NOT_NOW);
    // Deleting the last chapter turns the function off.
    ASSERT_EQ(chapterSet(1, 2, 0, 0, 1), 0) << "last error " << LastError();
    EXPECT_EQ(Item(ITEM_wdmChapterNum), 0);
    EXPECT_EQ(Item(ITEM_qdmFuncSelectChapter), 0);
    // Switching the function on without chapters leaves it off.
    Rec on(1, 36);
    on.u32(CH_FUNCTION, 1);
    ASSERT_EQ(Set(67, on), 0) << "last error " << LastError();
    EXPECT_EQ(Item(ITEM_qdmFuncSelectChapter), 0);
}

TEST_F(PaperStatusTest, ChaptersWithTraysRefuseOverlappingPages) {
    // The paper feed units (trays 3 and 4) and the large capacity tray (261)
    // installed: a chapter's tray is one the printer has.
    OptSetItemValue(ctx_, ITEM_qdmSourceOptionType1Step, 1);
    OptSetItemValue(ctx_, ITEM_qdm1StepOptionNum, 2);
    OptSetItemValue(ctx_, ITEM_qdmSourceOptionTypeLCT1, 1);
    WritePrivateProfileStringW(Section(), u"ChapterMax", u"4", OptGetSettingsIniPath(ctx_));
    WritePrivateProfileStringW(Section(), u"ChapterTrayMax", u"4", OptGetSettingsIniPath(ctx_));
    struct Chapter {
        uint32_t kind, first, last, tray, print;
    };
    const auto add = [&](const Chapter& c) {
        Rec r(2, 40);
        r.u32(CH_FUNCTION, 1).u32(CH_OPERATION, 1).u32(CH_KIND, c.kind).u32(CH_FIRST_PAGE, c.first);
        r.u32(CH_LAST_PAGE, c.last).u32(CH_TRAY, c.tray).u32(CH_PRINT, c.print);
        return Set(67, r);
    };
    // Pages 10 to 20 from tray 1, then page 30 from tray 2.
    ASSERT_EQ(add({3, 10, 20, 1, 0}), 0) << "last error " << LastError();
    ASSERT_EQ(add({0, 30, 0, 3, 0}), 0) << "last error " << LastError();
    ASSERT_EQ(Item(ITEM_wdmChapterNum), 2);

    struct Refusal {
        const char* name;
        Chapter chapter;
        int32_t error;
    } refusals[] = {
        {"a page inside the range", {1, 15, 0, 0, 0}, QUMA_ERR_DEVICE_CHECK},
        {"a range ending inside the range", {3, 5, 12, 2, 0}, QUMA_ERR_DEVICE_CHECK},
        {"a range over a tray chapter's page", {3, 25, 35, 2, 0}, QUMA_ERR_DEVICE_CHECK},
        {"a range ending before it starts", {3, 50, 40, 2, 0}, QUMA_ERR_NOT_NOW},
        {"a tray the model has no chapter tray for", {3, 50, 55, 7, 0}, QUMA_ERR_NOT_NOW},
        {"a tray chapter on a tray the model lacks", {0, 50, 0, 262, 0}, QUMA_ERR_NOT_NOW},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(add(r.chapter), -1);
        EXPECT_EQ(LastError(), r.error);
        EXPECT_EQ(Item(ITEM_wdmChapterNum), 2);
    }

    // A range after the others is added; each chapter reads back with its tray.
    ASSERT_EQ(add({3, 40, 45, 261, 0}), 0) << "last error " << LastError();
    struct Back {
        uint32_t number;
        Chapter chapter;
    } backs[] = {{1, {3, 10, 20, 1, 0}}, {2, {0, 30, 0, 3, 0}}, {3, {3, 40, 45, 261, 0}}};
    for (const Back& b : backs) {
        SCOPED_TRACE(b.number);
        Rec r(2, 40);
        r.u32(CH_NUMBER, b.number);
        ASSERT_EQ(Get(67, &r), 40);
        EXPECT_EQ(r.u32({12, 4}), 3u);
        EXPECT_EQ(r.u32(CH_KIND), b.chapter.kind);
        EXPECT_EQ(r.u32(CH_FIRST_PAGE), b.chapter.first);
        EXPECT_EQ(r.u32(CH_LAST_PAGE), b.chapter.last);
        EXPECT_EQ(r.u32(CH_TRAY), b.chapter.tray);
    }

    // Deleting the range frees its pages for a new chapter.
    Rec del(1, 36);
    del.u32(CH_FUNCTION, 1).u32(CH_OPERATION, 2).u32(CH_NUMBER, 1);
    ASSERT_EQ(Set(67, del), 0) << "last error " << LastError();
    EXPECT_EQ(Item(ITEM_wdmChapterNum), 2);
    ASSERT_EQ(add({1, 15, 0, 0, 0}), 0) << "last error " << LastError();
    EXPECT_EQ(Item(ITEM_wdmChapterNum), 3);
    Rec clear(1, 36);
    clear.u32(CH_FUNCTION, 1).u32(CH_OPERATION, 3);
    ASSERT_EQ(Set(67, clear), 0) << "last error " << LastError();
    EXPECT_EQ(Item(ITEM_wdmChapterNum), 0);
    EXPECT_EQ(Item(ITEM_qdmFuncSelectChapter), 0);
}

// ---------------------------------------------------------------- confirmations

TEST_F(PaperStatusTest, ConfirmationsRefuseWhatTheRulesChanged) {
    // Each confirmation compares the caller's record with the items as the
    // rules left them: a value moved after the set answers -1.
    struct Case {
        const char* name;
        uint32_t id, version, size;
        std::vector<std::pair<ApiRecField, uint32_t>> fields;
        std::vector<std::pair<uint16_t, int64_t>> items;  // the items as the rules left them
        int confirm;
    } cases[] = {
        {"paper kept", 7, 1, 32, {{REC_VALUE, DMPAPER_A4}}, {{ITEM_dmPaperSize, DMPAPER_A4}}, 1},
        {"paper moved", 7, 1, 32, {{REC_VALUE, DMPAPER_A4}}, {{ITEM_dmPaperSize, DMPAPER_A5}}, -1},
        {"user width moved", 7, 1, 32, {{REC_VALUE, 256}, {REC_WORD8, 2000}, {REC_WORD12, 2500}},
         {{ITEM_dmPaperSize, 256}, {ITEM_dmPaperWidth, 1990}, {ITEM_dmPaperLength, 2500},
          {ITEM_qdmFuncSelectFreeShortOver, 0}},
         -1},
        {"output paper moved", 8, 1, 32, {{REC_VALUE, 1024}}, {{ITEM_qdmOutPaperSize, 9}}, -1},
        {"output paper kept", 8, 1, 32, {{REC_VALUE, 1024}}, {{ITEM_qdmOutPaperSize, 1024}}, 1},
        {"copy guard turned off", 55, 1, CP_RECORD_BYTES, {{CP_MODE, 1}},
         {{ITEM_qdmFuncSelectCopyProtect, 1}, {ITEM_qdmCopyProtectFuncSelectCopyGuard, 0}}, -1},
        {"copy protection turned off", 55, 1, CP_RECORD_BYTES, {{CP_MODE, 1}},
         {{ITEM_qdmFuncSelectCopyProtect, 0}, {ITEM_qdmCopyProtectFuncSelectCopyGuard, 1}}, -1},
        {"copy protection off asked", 55, 1, CP_RECORD_BYTES, {{CP_MODE, 0}}, {{ITEM_qdmFuncSelectCopyProtect, 1}}, 1},
        {"another preset", 56, 2, SET_RECORD_BYTES, {{SET_PRESET_NUMBER, 2}}, {{ITEM_qdmPresetNo, 0}}, -1},
        {"the preset", 56, 2, SET_RECORD_BYTES, {{SET_PRESET_NUMBER, 1}}, {{ITEM_qdmPresetNo, 0}}, 1},
        {"chapters left after clearing", 67, 1, 36, {{CH_OPERATION, 3}},
         {{ITEM_wdmChapterNum, 1}, {ITEM_qdmFuncSelectChapter, 0}}, -1},
        {"function on without chapters", 67, 1, 36, {{CH_OPERATION, 0}, {CH_FUNCTION, 1}},
         {{ITEM_wdmChapterNum, 0}, {ITEM_qdmFuncSelectChapter, 1}}, -1},
        {"function off with chapters", 67, 1, 36, {{CH_OPERATION, 0}, {CH_FUNCTION, 0}},
         {{ITEM_wdmChapterNum, 2}, {ITEM_qdmFuncSelectChapter, 1}}, -1},
        {"settings file", 1, 1, SET_RECORD_BYTES, {}, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rec r(c.version, c.size);
        for (const auto& f : c.fields) r.u32(f.first, f.second);
        for (const auto& i : c.items) Put(i.first, i.second);
        const ApiCommandRow* row = ApiFindStatusRow(c.id);
        ASSERT_NE(row, nullptr);
        ASSERT_NE(row->confirm, nullptr);
        EXPECT_EQ(row->confirm(ctx_, c.id, r.data(), 0), c.confirm);
    }
}

// ---------------------------------------------------------------- sizes and versions of the queries

TEST_F(PaperStatusTest, QueriesAnswerTheirSizesAndRefuseVersionsAboveTheLevel) {
    StgExportRestoreFile(printer_, u"C:\\_quma\\p1.qpr", RST_CLASS_PRESET, ctx_);
    OptAddPresetListEntry(ctx_, u"C:\\_quma\\p1.qpr", u"Draft", u"");
    struct Case {
        uint32_t id;
        int32_t version;
        int level;
        int rc;  // -1: error 6
    } cases[] = {
        {1, 1, 16, 824}, {7, 1, 16, 32},  {7, 2, 16, 32}, {7, 0, 16, 32},  {7, 2, 11, -1}, {8, 3, 16, 32},
        {8, 3, 11, -1},  {8, 0, 16, 32},  {55, 1, 16, 172}, {56, 1, 16, 824}, {56, 2, 16, 824},
        {67, 1, 13, 36}, {67, 2, 14, -1}, {67, 2, 16, 40}, {67, 0, 16, 36},  // version 0: version 1's size
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " v" + std::to_string(c.version) + " level " + std::to_string(c.level));
        ApiSetCurrentLevel(c.level);
        EXPECT_EQ(Get(c.id, nullptr, c.version), c.rc);
        if (c.rc == -1) {
            EXPECT_EQ(OptGetApiSession(ctx_)->lastError, QUMA_ERR_VERSION);
        }
    }
    // A version-1 record cannot carry the output paper's user size.
    ApiSetCurrentLevel(16);
    Put(ITEM_qdmOutPaperSize, 448);
    Rec r(1);
    EXPECT_EQ(Get(8, &r), -1);
    EXPECT_EQ(OptGetApiSession(ctx_)->lastError, QUMA_ERR_VERSION);
    Rec v2(2);
    EXPECT_EQ(Get(8, &v2), 32);
    EXPECT_EQ(v2.u32(REC_VALUE), 448u);
}

// The record's user size is in tenths of a millimetre whatever unit the
// machine displays (as the device mode's fields and the limits are): on an
// inch machine as on a metric one the set keeps the size and its 1200-dpi
// dots, and the query reads the same record back.
TEST_F(PaperStatusTest, UserPaperIsTenthsOfAMillimetreOnEveryDisplayUnit) {
    struct Case {
        int64_t dspUnit;  // 0 metric, 1 inch
        uint32_t width, length;
        int64_t dotsWidth, dotsLength;  // by hand: 254 tenths of a millimetre to 1200 dots, even, not past the size
    } cases[] = {
        {1, 2159, 2794, 10200, 13200},  // Letter, 8.5 x 11 inches
        {0, 2159, 2794, 10200, 13200},
        {1, 1480, 2100, 6992, 9920},  // A5: 5.83 inches is 6992.1 dots, 8.27 inches 9921.3 (odd, one less)
        {0, 1480, 2100, 6992, 9920},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dspUnit) + ": " + std::to_string(c.width) + " x " + std::to_string(c.length));
        Store(ITEM_qdmDspUnit, c.dspUnit);
        Rec r(2);
        r.u32(REC_VALUE, 256).u32(REC_WORD8, c.width).u32(REC_WORD12, c.length).u32(REC_WORD16, 1);
        ASSERT_EQ(Set(7, r), 0) << "last error " << LastError();
        EXPECT_EQ(Item(ITEM_qdmDspUnit), c.dspUnit);
        EXPECT_EQ(Item(ITEM_dmPaperWidth), static_cast<int64_t>(c.width));
        EXPECT_EQ(Item(ITEM_dmPaperLength), static_cast<int64_t>(c.length));
        EXPECT_EQ(Item(ITEM_qdmPaperFreeSizeWidth), c.dotsWidth);
        EXPECT_EQ(Item(ITEM_qdmPaperFreeSizeLength), c.dotsLength);
        Rec back(2);
        ASSERT_EQ(Get(7, &back), 32);
        EXPECT_EQ(back.u32(REC_VALUE), 256u);
        EXPECT_EQ(back.u32(REC_WORD8), c.width);
        EXPECT_EQ(back.u32(REC_WORD12), c.length);
        EXPECT_EQ(back.u32(REC_WORD16), 1u);
        // Another paper between the rows, so each row's set is a change.
        Rec a4(1);
        a4.u32(REC_VALUE, DMPAPER_A4);
        ASSERT_EQ(Set(7, a4), 0) << "last error " << LastError();
    }
}
