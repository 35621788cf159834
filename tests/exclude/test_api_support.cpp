// The services the interface commands share: the node that stands for an
// item, choice lists, the caller's record version, the per-object colour
// items, the alert test, the colour-matching profiles, the environment
// items, the paper re-check, the writable-path probe and the action word.

#include <cstring>
#include <string>
#include <vector>

#include "exc_fixture.h"
#include "model/mdl_eval.h"
#include "model/mdl_image.h"
#include "model/mdl_query.h"
#include "option/opt_mod_handlers.h"
#include "option/opt_undo.h"
#include "settings/settings.h"

namespace {

class ApiSupport : public ExcTest {
protected:
    void SetUp() override {
        ExcTest::SetUp();
        ctx_ = ApiFindSession(Session());
        ASSERT_NE(ctx_, nullptr);
    }
    int64_t Value(uint16_t item) const { return OptGetItemValue(ctx_, item, nullptr); }
    // The context's own copy of a control record.
    ControlRecord* Control(uint16_t dialog, uint16_t control) const {
        return OptFindControl(ctx_, OptFindDialog(ctx_, dialog), control);
    }
    static uint16_t SymbolOf(const char* name) {
        const SymbolEntry* s = OptFindSymbolByName(name);
        return s != nullptr ? s->symbol : 0;
    }
    static bool Exists(const WCHAR* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }
    DriverContext* ctx_ = nullptr;
};

// The control of an item's row stands for it on a document or nested-sheet
// page; a modal dialog's control, or a control whose symbol has no node, does
// not, and the item's active node answers.
TEST_F(ApiSupport, FeatureNodeComesFromTheItemsPageControl) {
    const ModelNode* staple = MdlGetActiveFeatureNode(ITEM_qdmStapleType, ctx_);
    ASSERT_NE(staple, nullptr);
    // Point the media-type choice of the basic page (document page) and the
    // cover switch of the cover dialog (modal) at the staple feature.
    Control(1002, 2064)->symbol = static_cast<int16_t>(SymbolOf("QPD_qdmStapleType"));
    Control(1042, 2071)->symbol = static_cast<int16_t>(SymbolOf("QPD_qdmStapleType"));
    EXPECT_EQ(ApiFindFeatureNode(ITEM_qdmMediaType, ctx_), staple);
    EXPECT_EQ(ApiFindFeatureNode(ITEM_qdmFuncSelectCover, ctx_), MdlGetActiveFeatureNode(ITEM_qdmFuncSelectCover, ctx_));
    EXPECT_NE(ApiFindFeatureNode(ITEM_qdmFuncSelectCover, ctx_), nullptr);
    // A symbol without node, an item without row, an item without any node.
    Control(1002, 2064)->symbol = static_cast<int16_t>(SymbolOf("QPD_IDC_ILLEGALCOPY_PROTECT_CHOICE_COLOR"));
    EXPECT_EQ(ApiFindFeatureNode(ITEM_qdmMediaType, ctx_), MdlGetActiveFeatureNode(ITEM_qdmMediaType, ctx_));
    EXPECT_EQ(ApiFindFeatureNode(ITEM_qdmStapleType, ctx_), staple);
    EXPECT_EQ(ApiFindFeatureNode(ITEM_qdmFuncSelectPoster, ctx_), nullptr);
    EXPECT_EQ(ApiFindFeatureNode(ITEM_qdmMediaType, nullptr), nullptr);
}

TEST_F(ApiSupport, ChoiceByEnumeratorCode) {
    struct Case {
        uint16_t item;
        uint32_t code;
        uint16_t choice;
    } cases[] = {
        {ITEM_qdmMediaType, 257, 13602},     // thick paper
        {ITEM_qdmMediaType, 1025, 13708},    // custom media 1
        {ITEM_qdmMediaType, 999, 0},         // no such code
        {ITEM_qdmOutputTrayID, 4, 6904},
        {ITEM_qdmFuncSelectDuplex, 1, 0},    // Boolean: no choices
        {ITEM_qdmFuncSelectPoster, 1, 0},  // no node
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.item << " " << c.code);
        EXPECT_EQ(ApiFindChoiceByCode(ctx_, c.item, c.code), c.choice);
    }
}

// Flags bit 0 passes over excluded and greyed choices; codes and texts come
// in model order.
TEST_F(ApiSupport, ChoiceListsOfOutputTrays) {
    auto values = [&](uint32_t flags) {
        const int32_t n = ApiListChoiceValues(ctx_, nullptr, ITEM_qdmOutputTrayID, flags);
        std::vector<uint16_t> v(n > 0 ? static_cast<size_t>(n) : 0, 0xEEEE);
        EXPECT_EQ(ApiListChoiceValues(ctx_, v.data(), ITEM_qdmOutputTrayID, flags), n);
        return v;
    };
    EXPECT_EQ(values(0), (std::vector<uint16_t>{1, 2, 3, 4}));
    EXPECT_EQ(values(API_LIST_USABLE_ONLY), (std::vector<uint16_t>{1, 4}));  // no finisher
    OptSetItemValue(ctx_, ITEM_qdmOutputOption2TypeFin_QB, 1);
    EXPECT_EQ(values(API_LIST_USABLE_ONLY), (std::vector<uint16_t>{1, 2, 3, 4}));
    OptSetItemValue(ctx_, ITEM_qdmFoldType, 1);  // folding greys the face-up tray
    EXPECT_EQ(values(API_LIST_USABLE_ONLY), (std::vector<uint16_t>{1, 2, 3}));
    EXPECT_EQ(values(0), (std::vector<uint16_t>{1, 2, 3, 4}));

    constexpr int32_t kSlot = 24;
    std::vector<WCHAR> texts(4 * kSlot + 1, u'#');
    ASSERT_EQ(ApiListChoiceTexts(ctx_, texts.data(), kSlot, ITEM_qdmOutputTrayID, 0), 4);
    EXPECT_EQ(std::u16string(texts.data()), u"Standard tray");
    EXPECT_EQ(std::u16string(texts.data() + 3 * kSlot), u"Face-up tray");
    EXPECT_EQ(texts[4 * kSlot], u'#');  // nothing past the slots
    // Texts cut to the slot.
    std::vector<WCHAR> narrow(4 * 5 + 1, u'#');
    ASSERT_EQ(ApiListAllChoiceTexts(ctx_, narrow.data(), 5, ITEM_qdmOutputTrayID), 4);
    EXPECT_EQ(std::u16string(narrow.data() + 5), u"Fini");
    EXPECT_EQ(narrow[20], u'#');

    struct Refused {
        const char* what;
        uint16_t item;
    } refused[] = {
        {"no node", ITEM_qdmFuncSelectPoster},
        {"Boolean", ITEM_qdmFuncSelectDuplex},
        {"tray slots are not PickOne", ITEM_dmDefaultSource},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(ApiListAllChoiceValues(ctx_, nullptr, r.item), -1);
        EXPECT_EQ(ApiListChoiceTexts(ctx_, nullptr, kSlot, r.item, 0), -1);
    }
    EXPECT_EQ(ApiListChoiceTexts(ctx_, texts.data(), 0, ITEM_qdmOutputTrayID, 0), -1);
    EXPECT_EQ(ApiListChoiceValues(nullptr, nullptr, ITEM_qdmOutputTrayID, 0), -1);
}

TEST_F(ApiSupport, RecordVersionAgainstTheRow) {
    struct Case {
        uint32_t rowVersion, recordVersion;
        int mode, answer;
    } cases[] = {
        {2, 3, 2, API_VERSION_ASK}, {2, 3, 0, API_VERSION_NEWER}, {2, 3, 1, API_VERSION_NEWER},
        {2, 2, 2, API_VERSION_OK},  {2, 1, 2, API_VERSION_OK},    {1, 0, 0, API_VERSION_OK},
        {3, 0xFFFFFFFF, 1, API_VERSION_NEWER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rowVersion << " " << c.recordVersion << " " << c.mode);
        uint8_t record[5] = {0xAA};  // the version at an odd address
        std::memcpy(record + 1, &c.recordVersion, 4);
        EXPECT_EQ(ApiCheckRecordVersion(7, record + 1, c.rowVersion, c.mode), c.answer);
    }
    EXPECT_EQ(ApiCheckRecordVersion(7, nullptr, 2, 0), API_VERSION_ASK);
}

TEST_F(ApiSupport, MarginCommandsAndColourVariants) {
    for (uint32_t id : {13u, 14u, 15u, 16u}) {
        SCOPED_TRACE(id);
        OptSetItemValue(ctx_, ITEM_qdmFuncSelectMargin, 0);
        EXPECT_FALSE(ApiIsMarginCommand(ctx_, id, nullptr));
        OptSetItemValue(ctx_, ITEM_qdmFuncSelectMargin, 1);
        EXPECT_EQ(ApiIsMarginCommand(ctx_, id, nullptr), id == 14 || id == 15);
    }
    struct Map {
        uint16_t item;
        int32_t object;
        uint16_t variant;
    } maps[] = {
        {ITEM_qdmBrightness, 0, 970}, {ITEM_qdmBrightness, 2, 972}, {ITEM_qdmQualityFuncColorRevision, 1, 1059},
        {ITEM_qdmColorBalanceB, 2, 987}, {ITEM_qdmDitherType, 0, 967}, {ITEM_qdmBrightness, 3, ITEM_qdmBrightness},
        {ITEM_qdmBrightness, -1, ITEM_qdmBrightness}, {ITEM_qdmMediaType, 1, ITEM_qdmMediaType},
    };
    for (const Map& m : maps) {
        SCOPED_TRACE(testing::Message() << m.item << " object " << m.object);
        EXPECT_EQ(ApiMapValueByTable(ctx_, m.item, m.object), m.variant);
    }
    OptSetItemValue(ctx_, ITEM_qdmAdjustObject, 2);
    OptSetItemValue(ctx_, ITEM_qdmAdjustMode, 0);
    EXPECT_EQ(ApiMapAdjustValue(ctx_, ITEM_qdmBrightness), ITEM_qdmBrightness);
    OptSetItemValue(ctx_, ITEM_qdmAdjustMode, 1);
    EXPECT_EQ(ApiMapAdjustValue(ctx_, ITEM_qdmBrightness), 972);
    EXPECT_EQ(ApiMapAdjustValue(ctx_, ITEM_qdmContrast), 975);

    struct Quality {
        int64_t use, list;
        BOOL own;
    } quality[] = {{1, 160, TRUE}, {0, 160, FALSE}, {1, 32, FALSE}};
    for (const Quality& q : quality) {
        OptSetItemValue(ctx_, ITEM_qdmUseUserMacro, q.use);
        OptSetItemValue(ctx_, ITEM_qdmUserPrintMacro, q.list);
        EXPECT_EQ(ApiIsOwnQualityListSelected(ctx_), q.own);
    }
}

// The first holding alert of the feature decides; a trial puts the value
// back whatever the answer.
TEST_F(ApiSupport, AlertMessageOfATrialValue) {
    constexpr int64_t kStoredJob = 3;
    constexpr int64_t kPaperA6 = 70;
    const int64_t jobType = Value(ITEM_qdmPrnMethod);
    const int64_t paper = Value(ITEM_dmPaperSize);
    struct Case {
        const char* what;
        uint16_t item;
        int64_t paperSize;
        uint16_t message;
        int64_t value;
        BOOL shown;
    } cases[] = {
        {"stored job on a user size", ITEM_qdmPrnMethod, 256, 10075, kStoredJob, TRUE},
        {"... asking another message", ITEM_qdmPrnMethod, 256, 10205, kStoredJob, FALSE},
        {"stored job on A4", ITEM_qdmPrnMethod, DMPAPER_A4, 10075, kStoredJob, FALSE},
        {"normal job on a user size", ITEM_qdmPrnMethod, 256, 10075, 0, FALSE},
        {"A6 from the automatic tray", ITEM_dmPaperSize, DMPAPER_A4, 10205, kPaperA6, TRUE},
        {"A4", ITEM_dmPaperSize, DMPAPER_A4, 10205, DMPAPER_A4, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OptSetItemValue(ctx_, ITEM_dmPaperSize, c.paperSize);
        const int64_t before = Value(c.item);
        EXPECT_EQ(ApiIsAlertMessage(ctx_, c.item, c.message, c.value, TRUE), c.shown);
        EXPECT_EQ(Value(c.item), before);
    }
    // Without a trial the current values decide.
    OptSetItemValue(ctx_, ITEM_dmPaperSize, 70);
    EXPECT_TRUE(ApiIsAlertMessage(ctx_, ITEM_dmPaperSize, 10205, 0, FALSE));
    OptSetItemUiValueById(ctx_, ITEM_dmDefaultSource, 8);  // the bypass tray takes A6
    EXPECT_FALSE(ApiIsAlertMessage(ctx_, ITEM_dmPaperSize, 10205, 0, FALSE));
    OptSetItemValue(ctx_, ITEM_dmPaperSize, paper);
    EXPECT_EQ(Value(ITEM_qdmPrnMethod), jobType);
    EXPECT_FALSE(ApiIsAlertMessage(ctx_, ITEM_qdmFuncSelectPoster, 10075, 1, TRUE));
    EXPECT_FALSE(ApiIsAlertMessage(ctx_, 0, 10075, 1, TRUE));
}

TEST_F(ApiSupport, ColourMatchingProfilesOfTheSettings) {
    EXPECT_EQ(ApiGetCmmEntryCount(ctx_), 0);
    OptSetCmmCount(ctx_, 2);
    const WCHAR* names[] = {u"Proofing", u"Newsprint"};
    for (int32_t i = 0; i < 2; ++i) {
        WCHAR section[64];
        OptFormatCmmSection(section, 64, i, ctx_);
        WritePrivateProfileStringW(section, u"qdmColorMatchingMode", names[i], OptGetSettingsIniPath(ctx_));
    }
    EXPECT_EQ(ApiGetCmmEntryCount(ctx_), 2);
    WCHAR name[16];
    // The sample's name control carries a symbol that names no item: no name.
    EXPECT_FALSE(ApiGetCmmEntryName(ctx_, 1, name, 16));
    EXPECT_EQ(name[0], 0);
    // With a text item behind the control's symbol the entry's name comes through it.
    ControlRecord* control = OptGetCmmNameControl(ctx_);
    ASSERT_NE(control, nullptr);
    control->symbol = static_cast<int16_t>(SymbolOf("QPD_wdmWmChar"));
    ASSERT_TRUE(ApiGetCmmEntryName(ctx_, 1, name, 16));
    EXPECT_EQ(std::u16string(name), u"Newsprint");
    ASSERT_TRUE(ApiGetCmmEntryName(ctx_, 0, name, 5));
    EXPECT_EQ(std::u16string(name), u"Proo");
    for (int32_t index : {-1, 2}) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(ApiGetCmmEntryName(ctx_, index, name, 16));
        EXPECT_EQ(name[0], 0);
    }
    EXPECT_FALSE(ApiGetCmmEntryName(ctx_, 0, nullptr, 16));
}

TEST_F(ApiSupport, EnvironmentItems) {
    struct Case {
        int64_t tse, admin;
        BOOL session, user;
    } cases[] = {{0, 0, FALSE, FALSE}, {1, 0, TRUE, TRUE}, {1, 1, TRUE, FALSE}, {0, 1, FALSE, FALSE}};
    for (const Case& c : cases) {
        OptSetItemValue(ctx_, ITEM_qdmTSE, c.tse);
        OptSetItemValue(ctx_, ITEM_qdmAdmin, c.admin);
        EXPECT_EQ(ApiIsTerminalServerSession(ctx_), c.session);
        EXPECT_EQ(ApiIsTerminalServerUser(ctx_), c.user);
    }
    OptSetItemValue(ctx_, ITEM_qdmOSKind, 0);
    ApiSetOsKindItem(ctx_);
    EXPECT_EQ(Value(ITEM_qdmOSKind), 2);
}

// The paper re-check re-derives the geometry from the device mode before the
// model's custom-media condition 863 is asked.
TEST_F(ApiSupport, PaperGeometryFollowsTheDeviceMode) {
    OptSetItemValue(ctx_, ITEM_dmPaperSize, DMPAPER_A3);
    OptSetItemValue(ctx_, ITEM_qdmOutPaperSize, 1024);
    const BOOL condition = ApiSyncPaperGeometry(ctx_);
    EXPECT_EQ(condition, MdlEvalDeviceCondition(ctx_, 863) != 0);
    const int64_t a3Width = Value(ITEM_qdmSrcPaperWidthDot);
    OptSetItemValue(ctx_, ITEM_dmPaperSize, DMPAPER_A5);
    ApiSyncPaperGeometry(ctx_);
    EXPECT_LT(Value(ITEM_qdmSrcPaperWidthDot), a3Width);
    EXPECT_GT(Value(ITEM_qdmSrcPaperWidthDot), 0);
    // A user size in dmPaperWidth and dmPaperLength wins over dmPaperSize.
    OptSetItemValue(ctx_, ITEM_dmPaperWidth, 1000);
    OptSetItemValue(ctx_, ITEM_dmPaperLength, 1500);
    OptSetItemValue(ctx_, ITEM_dmFields, Value(ITEM_dmFields) | DM_PAPERWIDTH | DM_PAPERLENGTH);
    ApiSyncPaperGeometry(ctx_);
    const int64_t userWidth = Value(ITEM_qdmSrcPaperWidthDot);
    EXPECT_GT(userWidth, 0);
    EXPECT_LT(userWidth, a3Width);
    EXPECT_FALSE(ApiSyncPaperGeometry(nullptr));
    // The paper step takes dmPaperSize again.
    OptSetItemValue(ctx_, ITEM_dmFields, Value(ITEM_dmFields) & ~static_cast<int64_t>(DM_PAPERWIDTH | DM_PAPERLENGTH));
    OptSetItemValue(ctx_, ITEM_dmPaperSize, DMPAPER_A3);
    ApiRunPaperStep(ctx_, 1);
    EXPECT_EQ(Value(ITEM_qdmSrcPaperWidthDot), a3Width);
}

// A file the probe finds is never opened for writing; one it makes, and the
// one folder it may make, are removed again.
TEST_F(ApiSupport, WritablePathProbeLeavesTheFileSystemAsItWas) {
    ASSERT_TRUE(CreateDirectoryW(u"C:\\probe", nullptr));
    HANDLE f = CreateFileW(u"C:\\probe\\kept.ovl", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(f, "data", 4, &written, nullptr));
    CloseHandle(f);
    struct Case {
        const char* path;
        BOOL good;
        const WCHAR* gone;  // what must not exist afterwards
    } cases[] = {
        {"C:\\probe\\kept.ovl", TRUE, nullptr},
        {"C:\\probe\\new.ovl", TRUE, u"C:\\probe\\new.ovl"},
        {"C:\\probe\\sub\\new.ovl", TRUE, u"C:\\probe\\sub"},
        {"C:\\probe\\a\\b\\new.ovl", FALSE, u"C:\\probe\\a"},
        {"C:\\probe\\", FALSE, nullptr},
        {"", FALSE, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        char full[MAX_PATH] = "#";
        EXPECT_EQ(ApiProbeWritablePath(c.path, full, sizeof full), c.good);
        if (c.good) {
            EXPECT_EQ(std::string(full), c.path);
        } else {
            EXPECT_EQ(full[0], 0);
        }
        if (c.gone != nullptr) {
            EXPECT_FALSE(Exists(c.gone));
        }
    }
    // The found file keeps its bytes.
    f = CreateFileW(u"C:\\probe\\kept.ovl", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    char bytes[8] = {};
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(f, bytes, sizeof bytes, &read, nullptr));
    CloseHandle(f);
    EXPECT_EQ(std::string(bytes, read), "data");
    // A full path that does not fit the caller's buffer is no answer.
    char small[8] = "#";
    EXPECT_FALSE(ApiProbeWritablePath("C:\\probe\\kept.ovl", small, sizeof small));
    EXPECT_EQ(small[0], 0);
    EXPECT_TRUE(ApiProbeWritablePath("C:\\probe\\kept.ovl", nullptr, 0));
    EXPECT_FALSE(ApiProbeWritablePath(nullptr, small, sizeof small));
}

// The action word goes to the settings INI under "qdmAction" as one 16-bit
// value; the item keeps its own key, kind and storage.
TEST_F(ApiSupport, ActionWordUnderItsOwnKey) {
    for (uint16_t id : {static_cast<uint16_t>(ITEM_qdmActionProof), static_cast<uint16_t>(ITEM_qdmActionPrintAndSave)}) {
        SCOPED_TRACE(id);
        ItemRecord* item = OptFindItem(ctx_, id);
        ASSERT_NE(item, nullptr);
        const ItemRecord before = *item;
        OptSetItemValue(ctx_, ITEM_qdmActionSecurity, 1);
        OptSetItemValue(ctx_, id, 1);
        const WCHAR* ini = OptGetSettingsIniPath(ctx_);
        ASSERT_TRUE(ApiWriteItemAsAction(ctx_, item, ini));
        uint16_t word = 0;
        std::memcpy(&word, OptGetItemAddress(ctx_, item), sizeof word);
        EXPECT_EQ(word & 0x203u, 1u | (id == ITEM_qdmActionProof ? 0x2u : 0x200u));
        UINT stored = GetPrivateProfileIntW(StgGetPrinterSectionName(ctx_), u"qdmAction", -1, ini);
        if (item->iniSection != nullptr && item->iniSection[0] != 0)
            stored = GetPrivateProfileIntW(item->iniSection, u"qdmAction", -1, ini);
        EXPECT_EQ(stored, static_cast<UINT>(word));
        EXPECT_EQ(item->type, before.type);
        EXPECT_EQ(item->key, before.key);
        EXPECT_EQ(item->store, before.store);
        OptSetItemValue(ctx_, id, 0);
    }
    EXPECT_FALSE(ApiWriteItemAsAction(ctx_, nullptr, OptGetSettingsIniPath(ctx_)));
}

}  // namespace
