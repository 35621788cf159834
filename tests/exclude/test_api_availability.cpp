// What the interface commands ask before they answer or set: usability of
// features, choices and controls under the sample model's rules, the
// "QUMAAPIFunc1" switches, the stamp files callers name, and the paper and
// resolution checks.

#include <cstring>
#include <string>
#include <vector>

#include "exc_fixture.h"
#include "model/mdl_query.h"
#include "option/opt_undo.h"
#include "settings/settings.h"

namespace {

// Must be the INI the interface finds through the printer handle. With another path the switches
// written here would not be seen, and the expected ones would read 0.
const WCHAR kApiIni[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\QM52T419.ini";

// Item values a case sets before it asks.
struct Setting {
    uint16_t item;
    int64_t value;
};

class ApiAvailability : public ExcTest {
protected:
    // The session is opened through the fixture's Session, so TearDown closes it. A failed
    // assertion here makes the framework skip the test body, so the tests use ctx_ without
    // checking it.
    void SetUp() override {
        ExcTest::SetUp();
        ctx_ = ApiFindSession(Session());
        ASSERT_NE(ctx_, nullptr);
    }
    // Writes in list order, so a later entry for the same item replaces an earlier one. The
    // resolution cases rely on this to override their shared settings.
    void Apply(const std::vector<Setting>& settings) {
        for (const Setting& s : settings) OptSetItemValue(ctx_, s.item, s.value);
    }
    // Writes a file into the machine root.
    static void WriteFile(const WCHAR* path, const std::vector<uint8_t>& bytes) {
        // CREATE_ALWAYS empties a file that already exists, so the length on disk is exactly that
        // of bytes.
        HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        // The leading :: is needed because this member hides the Win32 function of the same name.
        ASSERT_TRUE(::WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
        CloseHandle(f);
    }
    // Borrowed from the session that SetUp opens; the tests never free it.
    DriverContext* ctx_ = nullptr;
};

TEST_F(ApiAvailability, FeaturesChoicesAndControlsFollowTheRules) {
    constexpr int64_t kFinisher = 1, kFaceUp = 4;
    // Picks the function a case calls and so which fields count: Choice reads a, value and flags,
    // Feature only a, OnDialog a and b, Control a, b and flags. The fields a function does not
    // read stay 0 in the table.
    enum Ask { Choice, Feature, OnDialog, Control };
    struct Case {
        const char* what;
        std::vector<Setting> settings;
        Ask ask;
        uint16_t a, b;  // feature and dialog, or dialog and control
        uint32_t value, flags;
        BOOL usable;
    } cases[] = {
        // Choices and whole features (value 0) under the exclude and grey judges.
        {"staple type without finisher", {}, Choice, ITEM_qdmStapleType, 0, 0, API_USABLE_NOT_EXCLUDED, FALSE},
        {"staple type with finisher", {{ITEM_qdmOutputOption2TypeFin_QB, kFinisher}}, Choice, ITEM_qdmStapleType, 0, 0,
         API_USABLE_NOT_EXCLUDED, TRUE},
        {"sort switch greyed for the face-up tray", {{ITEM_qdmOutputTrayID, kFaceUp}}, Choice, ITEM_qdmFuncSelectSort,
         0, 0, API_USABLE_NOT_GREYED, FALSE},
        {"... but not excluded", {{ITEM_qdmOutputTrayID, kFaceUp}}, Choice, ITEM_qdmFuncSelectSort, 0, 0,
         API_USABLE_NOT_EXCLUDED, TRUE},
        {"right-bound booklet without duplex unit", {}, Choice, ITEM_qdmDuplexType, 0, 7212, API_USABLE_NOT_EXCLUDED,
         FALSE},
        {"right-bound booklet with duplex unit", {{ITEM_qdmSourceOptionTypeDuplex, 1}}, Choice, ITEM_qdmDuplexType, 0,
         7212, API_USABLE_NOT_EXCLUDED | API_USABLE_NOT_GREYED, TRUE},
        {"no flags: any existing feature", {}, Choice, ITEM_qdmStapleType, 0, 0, 0, TRUE},
        {"a feature the model lacks", {}, Choice, ITEM_qdmFuncSelectPoster, 0, 0, 0, FALSE},
        // A feature needs a control on some dialog (any dialog, or the one asked).
        {"cover switch on the cover dialog", {}, Feature, ITEM_qdmFuncSelectCover, 0, 0, 0, TRUE},
        {"saturation on the balance dialog", {}, Feature, ITEM_qdmSaturation, 0, 0, 0, TRUE},
        {"duplex switch has no control", {{ITEM_qdmSourceOptionTypeDuplex, 1}}, Feature, ITEM_qdmFuncSelectDuplex, 0,
         0, 0, FALSE},
        {"fold switch on the finishing page", {{ITEM_qdmOutputOption2TypeFin_QB, kFinisher}}, Feature,
         ITEM_qdmFuncSelectFold, 0, 0, 0, TRUE},
        {"... excluded without the finisher", {}, Feature, ITEM_qdmFuncSelectFold, 0, 0, 0, FALSE},
        {"toner-save switch on the quality page", {}, OnDialog, ITEM_qdmFuncSelectTonerSave, 1006, 0, 0, TRUE},
        {"... not on the user-others page", {}, OnDialog, ITEM_qdmFuncSelectTonerSave, 1029, 0, 0, FALSE},
        {"... nor on a dialog the model lacks", {}, OnDialog, ITEM_qdmFuncSelectTonerSave, 9999, 0, 0, FALSE},
        // Controls by dialog and control id, through the rules entry of their symbol.
        {"overlay button without hard disk", {}, Control, 1003, 2407, 0, API_USABLE_NOT_EXCLUDED, FALSE},
        {"overlay button with hard disk", {{ITEM_qdmOutputOptionTypeHDD, 1}}, Control, 1003, 2407, 0,
         API_USABLE_NOT_EXCLUDED, TRUE},
        {"two-plane text stamp in monochrome", {}, Control, 1022, 2878, 0, 3, FALSE},
        {"two-plane image stamp in monochrome is only greyed", {}, Control, 1023, 2879, 0, API_USABLE_NOT_EXCLUDED,
         TRUE},
        {"... and so unusable when greying counts", {}, Control, 1023, 2879, 0, API_USABLE_NOT_GREYED, FALSE},
        {"user-code button", {}, Control, 1010, 2570, 0, API_USABLE_NOT_GREYED, TRUE},
        {"user-code button with a fixed user code", {{ITEM_qdmUserCodeFIX, 1}}, Control, 1010, 2570, 0,
         API_USABLE_NOT_GREYED, FALSE},
        {"a symbol without rules entry counts as excluded", {}, Control, 1002, 2388, 0, API_USABLE_NOT_EXCLUDED, FALSE},
        {"... and as greyed", {}, Control, 1002, 2388, 0, API_USABLE_NOT_GREYED, FALSE},
        {"... but passes without flags", {}, Control, 1002, 2388, 0, 0, TRUE},
        {"a control the dialog lacks", {}, Control, 1003, 1, 0, 0, FALSE},
        {"a dialog the model lacks", {}, Control, 9999, 2407, 0, 0, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case runs between a push and a pop, so its settings do not reach the next one.
        // Without the pop, the finisher set for the fold switch would still be there in the
        // following case, which expects the feature to be excluded.
        OptPushUndo(ctx_);
        Apply(c.settings);
        BOOL got = FALSE;
        switch (c.ask) {
            case Choice: got = ApiIsChoiceUsable(ctx_, c.a, c.value, c.flags); break;
            case Feature: got = ApiIsFeatureUsable(ctx_, c.a); break;
            case OnDialog: got = ApiIsFeatureOnDialog(ctx_, c.a, c.b); break;
            case Control: got = ApiIsControlUsable(ctx_, c.a, c.b, c.flags); break;
        }
        // EXPECT rather than ASSERT: a mismatch must not leave the loop before the undo level is
        // popped.
        EXPECT_EQ(got, c.usable);
        OptPopUndo(ctx_, 1);
    }
    // The two-plane text stamp opens up in colour.
    OptSetItemValue(ctx_, ITEM_qdmColorMode, 0);
    // Same dialog, control and flags as the monochrome case in the table, which expects FALSE;
    // only the colour mode differs. It is set outside any undo level and so holds to the end of
    // the test.
    EXPECT_TRUE(ApiIsControlUsable(ctx_, 1022, 2878, 3));
    // The table has the same question with a real context and no flags answering TRUE, so the null
    // context alone makes this FALSE.
    EXPECT_FALSE(ApiIsChoiceUsable(nullptr, ITEM_qdmStapleType, 0, 0));
    EXPECT_FALSE(ApiIsControlUsable(nullptr, 1003, 2407, 0));
}

// Every test reads the file again: a changed key counts at once, a missing
// key or file gives 0.
TEST_F(ApiAvailability, Func1SwitchesAreReadOnEveryTest) {
    ctx_->printer = printer_;  // the commands hold the printer open while they ask
    // Asks all five switches anew at each call, in the order bit 0, bit 1, bit 2, the page
    // separation mask, mask 0x8. The vectors below follow that order.
    auto bits = [&] {
        return std::vector<BOOL>{ApiTestFunc1Bit0(ctx_), ApiTestFunc1Bit1(ctx_), ApiTestFunc1Bit2(ctx_),
                                 ApiTestFunc1Mask(ctx_, API_FUNC1_PAGE_SEPARATION), ApiTestFunc1Mask(ctx_, 0x8)};
    };
    EXPECT_EQ(bits(), (std::vector<BOOL>{0, 0, 0, 0, 0}));
    // 519 is 512 + 4 + 2 + 1, so bits 0, 1 and 2 are set. Bit 3 is clear, which is why the last
    // answer, for mask 0x8, stays 0.
    WritePrivateProfileStringW(u"QUMAAPI", u"QUMAAPIFunc1", u"519", kApiIni);  // 0x207
    EXPECT_EQ(bits(), (std::vector<BOOL>{1, 1, 1, 1, 0}));
    // The reader returns the whole number, not a yes or no; the switches are bit tests on it.
    EXPECT_EQ(ApiReadApiIniFlags(printer_, u"QUMAAPI", u"QUMAAPIFunc1"), 519);
    WritePrivateProfileStringW(u"QUMAAPI", u"QUMAAPIFunc1", u"2", kApiIni);
    EXPECT_EQ(bits(), (std::vector<BOOL>{0, 1, 0, 0, 0}));
    // One matching bit is enough. With the value 2 the page separation mask alone has just
    // answered 0, so the TRUE comes from the other half of the mask.
    EXPECT_TRUE(ApiTestFunc1Mask(ctx_, API_FUNC1_COLOUR_MODE_255 | API_FUNC1_PAGE_SEPARATION));
    ASSERT_TRUE(DeleteFileW(kApiIni));
    EXPECT_EQ(bits(), (std::vector<BOOL>{0, 0, 0, 0, 0}));
    EXPECT_FALSE(ApiTestFunc1Bit1(nullptr));
    EXPECT_EQ(ApiReadApiIniFlags(printer_, nullptr, u"QUMAAPIFunc1"), 0);
}

TEST_F(ApiAvailability, StampFilesSuitTheirKind) {
    CreateDirectoryW(u"C:\\stamps", nullptr);
    // The smallest header pair of a bitmap file: 14 bytes of file header and 40 of info header.
    // Byte 14 is the low byte of the info header's size field, which tells the two header kinds
    // apart.
    std::vector<uint8_t> bitmap(54, 0);
    bitmap[0] = 'B';
    bitmap[1] = 'M';
    bitmap[14] = 40;  // BITMAPINFOHEADER
    std::vector<uint8_t> coreHeader = bitmap;
    coreHeader[14] = 12;  // BITMAPCOREHEADER
    WriteFile(u"C:\\stamps\\logo.bmp", bitmap);
    WriteFile(u"C:\\stamps\\old.bmp", coreHeader);
    WriteFile(u"C:\\stamps\\short.bmp", {'B', 'M', 0, 0});
    // A single byte is enough for a file of kind 3: form.QPO passes and form.txt with the same
    // content does not, so the extension decides.
    WriteFile(u"C:\\stamps\\form.QPO", {'x'});
    WriteFile(u"C:\\stamps\\form.txt", {'x'});
    // Kind 2 takes bitmaps and kind 3 takes QPO files, each by a full path to an existing file.
    // Kinds 1 and 128 answer FALSE even for files that suit another kind.
    struct Case {
        uint32_t kind;
        const char* path;
        BOOL suits;
    } cases[] = {
        {2, "C:\\stamps\\logo.bmp", TRUE},   {2, "c:\\STAMPS\\LOGO.BMP", TRUE},  {2, "stamps\\logo.bmp", FALSE},
        {2, "C:\\stamps\\old.bmp", FALSE},   {2, "C:\\stamps\\short.bmp", FALSE}, {2, "C:\\stamps\\none.bmp", FALSE},
        {3, "C:\\stamps\\form.QPO", TRUE},   {3, "C:\\stamps\\form.txt", FALSE},  {3, "C:\\stamps\\none.qpo", FALSE},
        {3, "form.QPO", FALSE},              {1, "C:\\stamps\\logo.bmp", FALSE},  {128, "C:\\stamps\\form.QPO", FALSE},
        {2, "", FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + c.path);
        EXPECT_EQ(ApiCheckStampFile(ctx_, c.kind, c.path), c.suits);
    }
    EXPECT_FALSE(ApiCheckStampFile(ctx_, 2, nullptr));
    // The path has 3 + 300 + 4 = 307 characters, more than MAX_PATH (260), and must be answered
    // with FALSE like any unusable name.
    EXPECT_FALSE(ApiCheckStampFile(ctx_, 2, ("C:\\" + std::string(300, 'a') + ".bmp").c_str()));
}

TEST_F(ApiAvailability, PlainBindingTypes) {
    // Paired by index with the answers below, so both arrays must keep the same length. Only 1, 2
    // and 3 are plain; the neighbours 0 and 4 mark the edges, and -1 covers a negative type.
    const int32_t types[] = {0, 1, 2, 3, 4, 17, 20, -1};
    const BOOL plain[] = {FALSE, TRUE, TRUE, TRUE, FALSE, FALSE, FALSE, FALSE};
    for (size_t i = 0; i < std::size(types); ++i) {
        SCOPED_TRACE(types[i]);
        EXPECT_EQ(ApiIsPlainBindingType(types[i]), plain[i]);
    }
}

// Machine 130 lowers to 600 dpi when the paper does not fit at 1200 dpi, or
// with duplex on and the smallest memory of its kind at resolution 4.
TEST_F(ApiAvailability, LowResolutionForMachine130) {
    // Names no paper size, so the A4 case runs with the paper the session starts with.
    const std::vector<Setting> fits = {{ITEM_qdmMachineID, 130}, {ITEM_qdmDstResolutionW, 1200}};
    // All four settings are needed together for the low resolution; the cases below change one at
    // a time and expect the need to vanish.
    const std::vector<Setting> duplexSmallMemory = {{ITEM_qdmSourceOptionTypeDuplex, 1},
                                                    {ITEM_qdmFuncSelectDuplex, 1},
                                                    {ITEM_qdmPrinterMemory, 32},
                                                    {ITEM_qdmDstResolutionBoth, 4}};
    // Takes a by value, so the shared lists stay unchanged, and appends b so that its entries win
    // in Apply. With {ITEM_qdmSourceOptionTypeDuplex, 0} appended, the item is first set to 1 and
    // then to 0.
    auto with = [](std::vector<Setting> a, const std::vector<Setting>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* what;
        std::vector<Setting> settings;
        // The two answers are separate: the duplex cases with the smallest memory fit at their
        // resolution and still need the low one. A3 at 200% and 600 dpi has as many dots per side
        // as plain A3 at 1200 dpi, which also fits; at 1200 dpi it has twice as many and does not.
        BOOL fitsAtResolution, needsLow;
    } cases[] = {
        {"another machine", with(duplexSmallMemory, {{ITEM_qdmMachineID, 12}, {ITEM_qdmDstResolutionW, 1200}}), TRUE,
         FALSE},
        {"A4 at 1200 dpi", fits, TRUE, FALSE},
        {"A3 at 1200 dpi", with(fits, {{ITEM_dmPaperSize, DMPAPER_A3}}), TRUE, FALSE},
        {"A3 scaled to 200% at 1200 dpi", with(fits, {{ITEM_dmPaperSize, DMPAPER_A3}, {ITEM_qdmFuncSelectScale, 1},
                                                      {ITEM_qdmScaleType, 1}, {ITEM_qdmScaleH, 200}}),
         FALSE, TRUE},
        {"... at 600 dpi", {{ITEM_qdmMachineID, 130}, {ITEM_qdmDstResolutionW, 600}, {ITEM_dmPaperSize, DMPAPER_A3},
                            {ITEM_qdmFuncSelectScale, 1}, {ITEM_qdmScaleType, 1}, {ITEM_qdmScaleH, 200}},
         TRUE, FALSE},
        {"duplex with 32 MB at resolution 4", with(fits, duplexSmallMemory), TRUE, TRUE},
        {"... without the duplex unit", with(with(fits, duplexSmallMemory), {{ITEM_qdmSourceOptionTypeDuplex, 0}}), TRUE,
         FALSE},
        {"... at resolution 3", with(with(fits, duplexSmallMemory), {{ITEM_qdmDstResolutionBoth, 3}}), TRUE, FALSE},
        {"... with the CF unit 32 MB is not the smallest",
         with(with(fits, duplexSmallMemory), {{ITEM_qdmOutOptionSupportCFUnit, 1}, {ITEM_qdmOutputOptionTypeCFUnit, 1}}),
         TRUE, FALSE},
        {"... which is 160 MB",
         with(with(fits, duplexSmallMemory),
              {{ITEM_qdmOutOptionSupportCFUnit, 1}, {ITEM_qdmOutputOptionTypeCFUnit, 1}, {ITEM_qdmPrinterMemory, 160}}),
         TRUE, TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Keeps the cases apart: machine, paper and memory of one case would otherwise carry over
        // into cases that do not set them.
        OptPushUndo(ctx_);
        Apply(c.settings);
        EXPECT_EQ(ApiPaperFitsAtResolution(ctx_), c.fitsAtResolution);
        EXPECT_EQ(ApiNeedsLowResolution(ctx_), c.needsLow);
        OptPopUndo(ctx_, 1);
    }
    EXPECT_FALSE(ApiNeedsLowResolution(nullptr));
}

TEST_F(ApiAvailability, CustomPaperFieldsComeFromTheRecord) {
    // Entry 1 is the paper size, entries 2 and 3 are width and length. Their upper halves are
    // filled on purpose: only the low 16 bits count, so 0x10000 + 1500 must arrive as 1500 and
    // 0xABCD0000 + 2500 as 2500.
    const uint32_t record[8] = {2, 256, 0x10000 + 1500, 0xABCD0000 + 2500, 0, 0, 0, 0};
    OptSetItemValue(ctx_, ITEM_dmFields, DM_PAPERSIZE | DM_ORIENTATION);
    ApiSetCustomPaperFields(ctx_, record);
    EXPECT_EQ(OptGetItemValue(ctx_, ITEM_dmPaperSize, nullptr), 256);
    EXPECT_EQ(OptGetItemValue(ctx_, ITEM_dmPaperWidth, nullptr), 1500);
    EXPECT_EQ(OptGetItemValue(ctx_, ITEM_dmPaperLength, nullptr), 2500);
    // Width and length replace the paper size as the valid fields: DM_PAPERSIZE is cleared
    // although the size item was set to 256, and the unrelated DM_ORIENTATION stays.
    EXPECT_EQ(OptGetItemValue(ctx_, ITEM_dmFields, nullptr), DM_ORIENTATION | DM_PAPERLENGTH | DM_PAPERWIDTH);
    ApiSetCustomPaperFields(ctx_, nullptr);  // nothing to take
    EXPECT_EQ(OptGetItemValue(ctx_, ITEM_dmPaperWidth, nullptr), 1500);
}

}  // namespace
