// The custom paper size pages: the unit dialog's conversion of the custom
// size, the free-size list dialog on the sample's own records (the list,
// its current entry and highlight, the cache, the default button), the
// input dialog's clamp, and the module's actions 200-205.
//
// Expected numbers are worked out from the sample model: the custom length
// feature defaults to 14031 dots (range 6600-20408), the width to 9921; the
// size-range rows of tray 1 portrait allow 6600-16818 dots of length and
// 6600-10204 of width in millimetres, 6600-16812 and 6600-10200 in inches
// (550-1401 and 550-850 hundredths); tray 4 portrait 6600-20400 dots of
// length in inches (550-1700).

#include <cstring>
#include <string>
#include <vector>

#include "dialog_steps.h"
#include "engine_dialogs.h"
#include "fm.h"
#include "option/opt_helpers.h"
#include "pg_page_fixture.h"
#include "plat_gdi_test.h"
#include "prn_install_restore.h"
#include "prn_sheets.h"
#include "settings/stg_ui_strings.h"
#include "settings/stg_user_lists.h"

namespace {

constexpr uint16_t kUnitDialog = 1013;
constexpr uint16_t kListDialog = 1017;
constexpr uint16_t kInputDialog = 1041;
constexpr uint16_t kList = 2364;
constexpr uint16_t kNameEdit = 2365;
constexpr uint16_t kDefaultButton = 2227;
constexpr uint16_t kLandscape = 2680;
constexpr uint16_t kInputLength1 = 2682;
constexpr uint16_t kInputDefault = 2704;
constexpr uint16_t kPaperPage = 1002;
constexpr uint16_t kUserSizesButton = 3263;
constexpr uint16_t kWidthMm = 2224;

// Pixels are 0x00RRGGBB; COLORREFs 0x00BBGGRR.
DWORD Rgb(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

class FmFreeSize : public PgPageTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PgPageTest::SetUp());
        PgStartEngine(ctx_, OptFindDialog(ctx_, kInputDialog));
        Set(ITEM_dmPaperSize, DMPAPER_USER);
        Set(ITEM_wdmInputFreeSizeType, 1);
        Set(ITEM_qdmPaperFreeSizeTray, 1);
        Set(ITEM_qdmPaperFreeSizeOrient, 1);
    }

    void Set(uint16_t item, int64_t value) { OptSetItemValue(ctx_, item, value); }
    int64_t Get(uint16_t item) const { return OptGetItemValue(ctx_, item, nullptr); }

    // The unit dialog's OK after the radio moved from `from` to `to`.
    void PressUnitOk(int from, int to) {
        Set(ITEM_wdmDspUnit, from);
        Set(ITEM_qdmDspUnit, to);
        PrnOfferModuleUiMessage(ctx_, OptFindDialog(ctx_, kUnitDialog), nullptr, WM_COMMAND, IDOK, 0);
    }

    ControlRecord* ModelControl(uint16_t dialogId, uint16_t controlId) const {
        return OptFindControl(ctx_, OptFindDialog(ctx_, dialogId), controlId);
    }

    // Shows a model dialog from the sample's resource module through the
    // engine's page procedure, on the model's own records.
    HWND ShowModelDialog(uint16_t dialogId) {
        dialog_ = OptFindDialog(ctx_, dialogId);
        EXPECT_NE(dialog_, nullptr);
        if (dialog_ == nullptr) return nullptr;
        ctx_->activeDialog = dialogId;
        window_ = CreateDialogParamW(StgGetUiResourceModule(ctx_), MAKEINTRESOURCEW(dialogId), nullptr,
                                     PgPageDialogProc, reinterpret_cast<LPARAM>(ctx_));
        UiDriver::RunUntilIdle();
        return window_;
    }
    void TearDown() override {
        if (window_ != nullptr) DestroyWindow(window_);
        if (dialog_ != nullptr) dialog_->window = nullptr;
        PgPageTest::TearDown();
    }
    ControlRecord* Rec(uint16_t id) const { return OptFindControl(ctx_, dialog_, id); }
    HWND Item(uint16_t id) const { return GetDlgItem(window_, id); }

    void Command(uint16_t id, WORD code) {
        SendMessageW(window_, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(Item(id)));
        UiDriver::RunUntilIdle();
    }
    void PickEntry(int index) {
        SendMessageW(Item(kList), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
        Command(kList, LBN_SELCHANGE);
    }

    DialogRecord* dialog_ = nullptr;
    HWND window_ = nullptr;
};

// ---------------------------------------------------------------- unit dialog

TEST_F(FmFreeSize, SwitchToInchesConvertsThroughTenthsOfMillimetresAndClampsToTheInputEdit) {
    const struct {
        const char* name;
        int64_t tray, length, width;
        int64_t inchLength, inchWidth;
    } cases[] = {
        // 16000 dots: 3387 tenths of a mm (the least reaching them), 338700 / 254 = 1333; the exact
        // hundredths would be 1334. The default width 9921 converts exactly: 827 (through mm 826).
        {"non-default length", 1, 16000, 9921, 1333, 827},
        // The default length exactly (1170, through mm 1169); width 5000 dots: 1059 tenths, 416, raised
        // to the tray's minimum 550.
        {"default length, narrow width", 1, 14031, 5000, 1170, 550},
        // 20000 dots: 4234 tenths, 1666, above tray 1's 1401.
        {"above tray 1", 1, 20000, 9921, 1401, 827},
        {"inside tray 4", 4, 20000, 9921, 1666, 827},
        // 6000 dots: 1270 tenths, 500, below 550.
        {"below the minimum", 1, 6000, 9921, 550, 827},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Set(ITEM_qdmPaperFreeSizeTray, c.tray);
        Set(ITEM_qdmPaperFreeSizeLength, c.length);
        Set(ITEM_qdmPaperFreeSizeWidth, c.width);
        PressUnitOk(0, 1);
        EXPECT_EQ(Get(ITEM_qdmPaperINCHLength), c.inchLength);
        EXPECT_EQ(Get(ITEM_qdmPaperINCHWidth), c.inchWidth);
        EXPECT_EQ(Get(ITEM_wdmDspUnit), 1);
        EXPECT_EQ(Get(ITEM_qdmPaperFreeSizeLength), c.length);  // the dots stay
    }
}

TEST_F(FmFreeSize, SwitchToMillimetresTakesTheDotsOfTheRoundedUpTenths) {
    const struct {
        const char* name;
        int64_t length, width, inchLength, inchWidth;
        int64_t outLength, outWidth;
    } cases[] = {
        // 1333 hundredths: 3386 tenths (3385.82 up), 15996 dots; 826: 2099 tenths, 9916 dots.
        {"inside the range", 16000, 8000, 1333, 826, 15996, 9916},
        // The model's defaults stay whatever the mirrors hold.
        {"defaults", 14031, 9921, 1333, 826, 14031, 9921},
        // 1700: 4318 tenths, 20400 dots, above tray 1's 16818; 500: 1270 tenths, 6000 dots, below 6600.
        {"clamped", 16000, 8000, 1700, 500, 16818, 6600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Set(ITEM_qdmPaperFreeSizeLength, c.length);
        Set(ITEM_qdmPaperFreeSizeWidth, c.width);
        Set(ITEM_qdmPaperINCHLength, c.inchLength);
        Set(ITEM_qdmPaperINCHWidth, c.inchWidth);
        PressUnitOk(1, 0);
        EXPECT_EQ(Get(ITEM_qdmPaperFreeSizeLength), c.outLength);
        EXPECT_EQ(Get(ITEM_qdmPaperFreeSizeWidth), c.outWidth);
    }
}

TEST_F(FmFreeSize, OkConvertsNothingWithTheSameUnitOrWithoutTheCustomPaperInput) {
    const struct {
        const char* name;
        int from, to;
        int64_t paper, inputType;
    } cases[] = {
        {"same unit", 0, 0, DMPAPER_USER, 1},
        {"same unit, inches", 1, 1, DMPAPER_USER, 1},
        {"standard paper", 0, 1, DMPAPER_A4, 1},
        {"print size edited", 0, 1, DMPAPER_USER, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Set(ITEM_dmPaperSize, c.paper);
        Set(ITEM_wdmInputFreeSizeType, c.inputType);
        Set(ITEM_qdmPaperFreeSizeLength, 16000);
        Set(ITEM_qdmPaperINCHLength, 4242);
        Set(ITEM_qdmPaperINCHWidth, 4343);
        PressUnitOk(c.from, c.to);
        EXPECT_EQ(Get(ITEM_qdmPaperINCHLength), 4242);
        EXPECT_EQ(Get(ITEM_qdmPaperINCHWidth), 4343);
        EXPECT_EQ(Get(ITEM_qdmPaperFreeSizeLength), 16000);
        EXPECT_EQ(Get(ITEM_wdmDspUnit), c.to);
    }
}

// An input edit whose tray has no row in the range table falls back to its
// feature's range; one without a feature either keeps the converted value
// (never 0).
TEST_F(FmFreeSize, WithoutAnyRangeTheConvertedSizeIsKeptUnclamped) {
    ControlRecord* edit = ModelControl(kInputDialog, kInputLength1);
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(edit->node, nullptr);
    ModelNode* node = edit->node;
    Set(ITEM_qdmPaperFreeSizeTray, 9);
    // 24000 dots: 5080 tenths, 2000 hundredths; the feature allows 550-1700.
    Set(ITEM_qdmPaperFreeSizeLength, 24000);
    PressUnitOk(0, 1);
    EXPECT_EQ(Get(ITEM_qdmPaperINCHLength), 1700);

    edit->node = nullptr;
    PressUnitOk(0, 1);
    EXPECT_EQ(Get(ITEM_qdmPaperINCHLength), 2000);
    int32_t min = -1;
    int32_t max = -1;
    EXPECT_FALSE(FmGetFreeSizeDisplayRange(ctx_, OptFindDialog(ctx_, kInputDialog), edit, &min, &max));
    EXPECT_EQ(min, -1);
    edit->node = node;
}

TEST_F(FmFreeSize, RangesFollowTheDialogsTrayItems) {
    Set(ITEM_qdmDspUnit, 0);
    Set(ITEM_wdmFreeSizeTray, 4);
    Set(ITEM_wdmFreeSizeOrient, 1);
    Set(ITEM_qdmPrintFreeSizeTray, 4);
    Set(ITEM_qdmPrintFreeSizeOrient, 1);
    const struct {
        const char* name;
        uint16_t dialog, control;
        int64_t inputType;
        BOOL found;
        int32_t max, min;
    } cases[] = {
        {"list length spin, tray 4", kListDialog, 2221, 1, TRUE, 20408, 6600},
        {"list width edit, tray 4", kListDialog, 2398, 1, TRUE, 10204, 3022},
        {"input paper length, tray 1", kInputDialog, 2686, 1, TRUE, 16818, 6600},
        {"input print length, tray 4", kInputDialog, 2682, 0, TRUE, 20408, 6600},
        {"not a size control", kListDialog, kList, 1, FALSE, 0, 0},
        {"another dialog", kUnitDialog, 2182, 1, FALSE, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Set(ITEM_wdmInputFreeSizeType, c.inputType);
        ControlRecord control{};
        control.controlId = c.control;
        DialogRecord dialog{};
        dialog.templateId = c.dialog;
        int32_t max = 0;
        int32_t min = 0;
        EXPECT_EQ(FmGetFreeSizeRangeForDialog(ctx_, &dialog, &control, &max, &min), c.found);
        EXPECT_EQ(max, c.max);
        EXPECT_EQ(min, c.min);
    }
}

// ---------------------------------------------------------------- free-size list

TEST_F(FmFreeSize, ListReopenedWithTenEntriesKeepsTheListAndTheCurrentEntry) {
    ASSERT_NE(ShowModelDialog(kListDialog), nullptr);
    HWND list = Item(kList);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 10);
    EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, 9, 0), 118);
    EXPECT_EQ(FmGetCurrentFreeSizeEntry(ctx_), 0);

    // Entry 3 loads its own values into the working items.
    StgGetFreeSizeEntry(ctx_, 3)->tray = 2;
    PickEntry(3);
    EXPECT_EQ(FmGetCurrentFreeSizeEntry(ctx_), 3);
    EXPECT_EQ(Get(ITEM_wdmFreeSizeTray), 2);

    // The list initialised again (a refresh, or the dialog coming back with
    // its list filled) keeps both.
    SendMessageW(list, LB_SETCURSEL, 7, 0);
    PgInitControl(ctx_, dialog_, Rec(kList));
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 10);
    EXPECT_EQ(FmGetCurrentFreeSizeEntry(ctx_), 3);
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 7);
    // An emptied list is filled again from entry 0.
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    PgInitControl(ctx_, dialog_, Rec(kList));
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 10);
    EXPECT_EQ(FmGetCurrentFreeSizeEntry(ctx_), 0);
}

TEST_F(FmFreeSize, HighlightFollowsTheCurrentEntryNotTheSelection) {
    ASSERT_NE(ShowModelDialog(kListDialog), nullptr);
    PickEntry(2);
    HWND list = Item(kList);
    SendMessageW(list, LB_SETCURSEL, 5, 0);  // selected without a notification

    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 100, 40);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const auto draw = [&](UINT row, UINT state, int top) {
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_LISTBOX;
        item.CtlID = kList;
        item.itemID = row;
        item.itemAction = ODA_DRAWENTIRE;
        item.itemState = state;
        item.hwndItem = list;
        item.hDC = dc;
        item.rcItem = RECT{0, top, 100, top + 16};
        item.itemData = static_cast<ULONG_PTR>(SendMessageW(list, LB_GETITEMDATA, row, 0));
        SendMessageW(window_, WM_DRAWITEM, kList, reinterpret_cast<LPARAM>(&item));
    };
    PlatGdiClearTextRuns();
    draw(2, 0, 0);
    draw(5, ODS_SELECTED, 20);
    EXPECT_EQ(PlatGdiGetDcPixel(dc, 95, 2), Rgb(GetSysColor(COLOR_HIGHLIGHT)));
    EXPECT_EQ(PlatGdiGetDcPixel(dc, 95, 22), Rgb(GetSysColor(COLOR_WINDOW)));
    ASSERT_EQ(PlatGdiTextRunCount(), 2u);
    PLAT_GDI_TEXT_RUN run{};
    PlatGdiGetTextRun(0, &run);
    EXPECT_EQ(std::u16string(run.text).rfind(u"User Size 3", 0), 0u) << Narrow(run.text);
    EXPECT_EQ(run.colour, GetSysColor(COLOR_HIGHLIGHTTEXT));
    PlatGdiGetTextRun(1, &run);
    EXPECT_EQ(std::u16string(run.text).rfind(u"User Size 6", 0), 0u) << Narrow(run.text);
    EXPECT_EQ(run.colour, GetSysColor(COLOR_MENUTEXT));
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

TEST_F(FmFreeSize, EditsAreCachedIntoTheCurrentEntryAndDefaultsReloadAllTen) {
    ASSERT_NE(ShowModelDialog(kListDialog), nullptr);
    PickEntry(4);
    SetWindowTextW(Item(kNameEdit), u"Postcard");
    UiDriver::RunUntilIdle();
    EXPECT_STREQ(StgGetFreeSizeEntry(ctx_, 4)->userName, "Postcard");
    EXPECT_EQ(SendMessageW(Item(kList), LB_GETCURSEL, 0, 0), 4);
    SendMessageW(Item(kLandscape), BM_CLICK, 0, 0);
    UiDriver::RunUntilIdle();
    EXPECT_EQ(Get(ITEM_wdmFreeSizeOrient), 2);
    EXPECT_EQ(StgGetFreeSizeEntry(ctx_, 4)->orientation, 2);

    // Another entry picked and back: the name came with entry 4.
    PickEntry(1);
    EXPECT_STRNE(StgGetFreeSizeEntry(ctx_, 1)->userName, "Postcard");
    PickEntry(4);
    EXPECT_STREQ(StgGetFreeSizeEntry(ctx_, 4)->userName, "Postcard");

    // The default button: each entry back to the model's A4 portrait in
    // tray 4 under its string, entry 0 current and selected.
    StgGetFreeSizeEntry(ctx_, 7)->tray = 1;
    Command(kDefaultButton, BN_CLICKED);
    EXPECT_STREQ(StgGetFreeSizeEntry(ctx_, 4)->userName, "User Size 5");
    EXPECT_EQ(StgGetFreeSizeEntry(ctx_, 7)->tray, 4);
    EXPECT_EQ(FmGetCurrentFreeSizeEntry(ctx_), 0);
    EXPECT_EQ(SendMessageW(Item(kList), LB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(Get(ITEM_wdmFreeSizeLength), 14031);
}

// The user sizes as the paper page's button opens them: the third size
// (stored as A4 portrait in tray 4) renamed, narrowed and turned in the
// dialog; OK takes all ten into the settings' per-size items and the
// settings INI, Cancel leaves both as they were and reads the size back.
TEST_F(FmFreeSize, UserSizesOpenedFromThePaperPageAreTakenOnOkOnly) {
    ASSERT_NE(ShowModelDialog(kPaperPage), nullptr);
    const FreeSizeIndexItems* third = StgGetFreeSizeIndexItems(2);
    ASSERT_NE(third, nullptr);
    WCHAR section[64] = {};
    StgFormatFreeSizeSection(section, 64, 2, ctx_);
    const WCHAR* ini = OptGetSettingsIniPath(ctx_);
    const struct {
        const char16_t* key;
        const char16_t* value;
    } stored[] = {{u"wdmFreeSizeWidth", u"9921"},
                  {u"wdmFreeSizeLength", u"14031"},
                  {u"wdmFreeSizeTray", u"4"},
                  {u"wdmFreeSizeOrient", u"1"}};
    const struct {
        WORD command;
        bool taken;
    } cases[] = {{IDCANCEL, false}, {IDOK, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        for (const auto& k : stored) ASSERT_TRUE(WritePrivateProfileStringW(section, k.key, k.value, ini));
        OptClearPendingUpdates(ctx_, 0x4000000);
        StgLoadAllFreeSizes(ctx_);
        const FreeSizeEntry before = *StgGetFreeSizeEntry(ctx_, 2);
        ASSERT_EQ(before.length, 14031);
        ASSERT_EQ(Get(third->width), 9921);
        FreeSizeEntry edited{};
        DialogSteps steps{{
            [](HWND d) {
                SendDlgItemMessageW(d, kList, LB_SETCURSEL, 2, 0);
                ::Command(d, kList, LBN_SELCHANGE);
            },
            [](HWND d) {
                SetDlgItemTextW(d, kNameEdit, u"Postcard");
                SendDlgItemMessageW(d, kLandscape, BM_CLICK, 0, 0);
                SetDlgItemTextW(d, kWidthMm, u"148.0");
                ::Command(d, kWidthMm, EN_KILLFOCUS);
            },
            [&](HWND d) {
                edited = *StgGetFreeSizeEntry(ctx_, 2);
                SendMessageW(d, WM_COMMAND, c.command, reinterpret_cast<LPARAM>(GetDlgItem(d, c.command)));
            },
        }};
        PlatUserOnDialogShown(kListDialog, DialogSteps::run, &steps);
        Command(kUserSizesButton, BN_CLICKED);
        PlatUserOnDialogShown(kListDialog, nullptr, nullptr);

        // The dialog had the edit (148 mm are 6992 dots; the length follows
        // the landscape limits).
        EXPECT_STREQ(edited.userName, "Postcard");
        EXPECT_EQ(edited.width, 6992);
        EXPECT_EQ(edited.orientation, 2);
        const FreeSizeEntry& expected = c.taken ? edited : before;
        const FreeSizeEntry& after = *StgGetFreeSizeEntry(ctx_, 2);
        EXPECT_STREQ(after.userName, expected.userName);
        EXPECT_EQ(after.width, expected.width);
        EXPECT_EQ(after.length, expected.length);
        EXPECT_EQ(after.orientation, expected.orientation);
        EXPECT_EQ(Get(third->width), expected.width);
        EXPECT_EQ(Get(third->length), expected.length);
        EXPECT_EQ(Get(third->tray), 4);
        EXPECT_EQ(Get(third->orientation), expected.orientation);
        EXPECT_EQ(GetPrivateProfileIntW(section, u"wdmFreeSizeWidth", 0, ini), static_cast<UINT>(expected.width));
    }
}

// ---------------------------------------------------------------- input dialog

TEST_F(FmFreeSize, InputDefaultsKeepTheInchMirrorsInRangeOnlyForTheCustomPaperInInches) {
    ASSERT_NE(ShowModelDialog(kInputDialog), nullptr);
    const struct {
        const char* name;
        int64_t unit, paper;
        int64_t inchLength;
    } cases[] = {
        // 16000 dots show as 1334 hundredths.
        {"custom paper in inches", 1, DMPAPER_USER, 1334},
        {"millimetres", 0, DMPAPER_USER, 5000},
        {"standard paper", 1, DMPAPER_A4, 5000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Set(ITEM_qdmDspUnit, c.unit);
        Set(ITEM_dmPaperSize, c.paper);
        Set(ITEM_qdmPaperFreeSizeLength, 16000);
        Set(ITEM_qdmPaperINCHLength, 5000);
        Command(kInputDefault, BN_CLICKED);
        EXPECT_EQ(Get(ITEM_qdmPaperINCHLength), c.inchLength);
    }
}

// ---------------------------------------------------------------- reaching the dialogs

std::vector<uint16_t> g_opened;
int64_t g_inputTypeOpen = -1;  // wdmInputFreeSizeType while the input dialog is open
int record_sub_dialog(DriverContext* ctx, uint32_t, uint16_t dialogId, HWND) {
    g_opened.push_back(dialogId);
    if (dialogId == kInputDialog) g_inputTypeOpen = OptGetItemValue(ctx, ITEM_wdmInputFreeSizeType, nullptr);
    return IDCANCEL;
}

// The paper page's three buttons open the input dialog (bound to the paper
// size and set to edit it while it is open; its Cancel puts the type back),
// the unit dialog and the user sizes.
TEST_F(FmFreeSize, ThePaperPageButtonsOpenTheirDialogs) {
    Set(ITEM_wdmInputFreeSizeType, 0);
    OptOfferModuleAction(ctx_, 201);
    ASSERT_NE(ShowModelDialog(1002), nullptr);
    PgOverrideRunSubDialog(record_sub_dialog);
    g_opened.clear();
    for (uint16_t button : {3261, 3262, 3263}) {
        PgClearRuleDialogGuard(ctx_, WM_COMMAND, 0, 0, 1);
        Command(button, BN_CLICKED);
    }
    PgOverrideRunSubDialog(nullptr);
    EXPECT_EQ(g_opened, (std::vector<uint16_t>{kInputDialog, kUnitDialog, kListDialog}));
    EXPECT_EQ(g_inputTypeOpen, 1);
    EXPECT_EQ(Get(ITEM_wdmInputFreeSizeType), 0);
    EXPECT_EQ(ModelControl(kInputDialog, kInputLength1)->item, OptFindItem(ctx_, ITEM_qdmPaperFreeSizeLength));
}

// ---------------------------------------------------------------- actions

TEST_F(FmFreeSize, ActionsRebindTheInputDialogAndAnswerOnlyTheirCodes) {
    ControlRecord* length = ModelControl(kInputDialog, kInputLength1);
    ControlRecord* spin = ModelControl(kInputDialog, 2694);
    ControlRecord* tray = ModelControl(kInputDialog, 2697);
    ASSERT_NE(length, nullptr);
    ASSERT_NE(spin, nullptr);
    ASSERT_NE(tray, nullptr);
    OptOfferModuleAction(ctx_, 201);
    EXPECT_EQ(length->item, OptFindItem(ctx_, ITEM_qdmPrintFreeSizeLength));
    EXPECT_EQ(spin->item, OptFindItem(ctx_, ITEM_qdmPrintFreeSizeWidth));
    EXPECT_EQ(tray->item, OptFindItem(ctx_, ITEM_qdmPrintFreeSizeTray));
    OptOfferModuleAction(ctx_, 200);
    EXPECT_EQ(length->item, OptFindItem(ctx_, ITEM_qdmPaperFreeSizeLength));
    EXPECT_EQ(length->node, MdlGetActiveFeatureNode(ITEM_qdmPaperFreeSizeLength, ctx_));
    EXPECT_EQ(tray->item, OptFindItem(ctx_, ITEM_qdmPaperFreeSizeTray));
    for (uint16_t code : {199, 206}) EXPECT_EQ(FmFreeSizeAction(ctx_, code, nullptr), 0) << code;
    EXPECT_EQ(FmFreeSizeAction(ctx_, 205, nullptr), 1);
}

TEST_F(FmFreeSize, TrayActionsTakeTheTrayOfTheUserSizeOfThePaperOrTheOutputPaper) {
    StgGetFreeSizeEntry(ctx_, 2)->tray = 3;
    StgGetFreeSizeEntry(ctx_, 5)->tray = 2;
    Set(ITEM_dmPaperSize, 386);      // user size 2
    Set(ITEM_qdmOutPaperSize, 389);  // user size 5
    OptOfferModuleAction(ctx_, 203);
    EXPECT_EQ(Get(ITEM_dmDefaultSource), 3);
    OptOfferModuleAction(ctx_, 204);
    EXPECT_EQ(Get(ITEM_dmDefaultSource), 2);
    Set(ITEM_dmPaperSize, DMPAPER_A4);  // not a user size: the tray stays
    OptOfferModuleAction(ctx_, 203);
    EXPECT_EQ(Get(ITEM_dmDefaultSource), 2);
}

TEST_F(FmFreeSize, WidthAboveLengthSwapsAtAction202) {
    ASSERT_NE(ShowModelDialog(kListDialog), nullptr);
    PickEntry(6);
    Set(ITEM_qdmDspUnit, 1);  // the custom paper shown in inches
    Set(ITEM_wdmFreeSizeLength, 9000);
    Set(ITEM_wdmFreeSizeWidth, 12000);
    Set(ITEM_qdmPaperFreeSizeLength, 8000);
    Set(ITEM_qdmPaperFreeSizeWidth, 10000);
    Set(ITEM_qdmPrintFreeSizeLength, 14031);
    Set(ITEM_qdmPrintFreeSizeWidth, 9921);
    Set(ITEM_qdmPaperINCHLength, 600);
    Set(ITEM_qdmPaperINCHWidth, 800);
    OptOfferModuleAction(ctx_, 202);
    EXPECT_EQ(Get(ITEM_wdmFreeSizeLength), 12000);
    EXPECT_EQ(Get(ITEM_wdmFreeSizeWidth), 9000);
    EXPECT_EQ(Get(ITEM_qdmPaperFreeSizeLength), 10000);
    EXPECT_EQ(Get(ITEM_qdmPaperFreeSizeWidth), 8000);
    EXPECT_EQ(Get(ITEM_qdmPrintFreeSizeLength), 14031);
    EXPECT_EQ(Get(ITEM_qdmPrintFreeSizeWidth), 9921);
    EXPECT_EQ(Get(ITEM_qdmPaperINCHLength), 800);
    EXPECT_EQ(Get(ITEM_qdmPaperINCHWidth), 600);
    // The current entry holds the exchanged working size.
    EXPECT_EQ(StgGetFreeSizeEntry(ctx_, 6)->length, 12000);
    EXPECT_EQ(StgGetFreeSizeEntry(ctx_, 6)->width, 9000);

    // The mirrors are left alone while the paper is not the custom one.
    Set(ITEM_dmPaperSize, DMPAPER_A4);
    OptOfferModuleAction(ctx_, 202);
    EXPECT_EQ(Get(ITEM_qdmPaperINCHLength), 800);
    Set(ITEM_qdmPaperINCHLength, 600);
    OptOfferModuleAction(ctx_, 202);
    EXPECT_EQ(Get(ITEM_qdmPaperINCHLength), 600);
}

}  // namespace
