// The printer-options dialog 1011 on the sample's records: ticks and clears
// of the check list through the check-item table (the transient value of a
// clear, the tray list rebuilt), the entries' pictures, the tray list's rows
// from the tray feature and the trays it leaves out, a tray row driving its
// own paper, media, orientation and lock items, the orientation pictures,
// and the prerequisites of a check entry.
//
// The sample's check list lists the duplex unit (146), the hard disk (145),
// one and two one-step feeders (143, 144), the remote unit (286), the
// finisher (147) and its punch unit (148, greyed without the finisher); the
// tests that need memory entries or more feeders add them to the list. Its
// tray list lists the bypass tray (code 2), trays 1 and 2 (13624, 13625),
// and trays 3 and 4 (13626, 13627) while the bank is installed
// (qdmSourceOptionType2Step).

#include <algorithm>
#include <string>
#include <vector>

#include "commctrl.h"
#include "engine_dialogs.h"
#include "fm.h"
#include "option/opt_helpers.h"
#include "pg_page_fixture.h"
#include "plat_gdi_test.h"
#include "prn_sheets.h"
#include "settings/stg_ui_strings.h"

namespace {

constexpr uint16_t kDialog = 1011;
constexpr uint16_t kCheckList = 2164;
constexpr uint16_t kTrayList = 2166;
constexpr uint16_t kPaper = 2168;
constexpr uint16_t kMedia = 2170;
constexpr uint16_t kPortrait = 2173;
constexpr uint16_t kLandscape = 2175;
constexpr uint16_t kTrayLock = 2551;

// The sample's tray codes of the options list: each code's tray group is that tray's own
// (bypass: the multi-purpose feeder, 28; trays 1 to 3: 0 to 2).
constexpr uint16_t kBypass = 8, kTray1 = 2, kTray2 = 13624, kTray3 = 13625;
constexpr uint16_t kA4 = 54, kA5 = 55;               // paper choices (UI ids)
constexpr uint16_t kPlain = 13600, kThick = 13602;   // media choices (UI ids)

// Pixels are 0x00RRGGBB; COLORREFs 0x00BBGGRR.
DWORD Rgb(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

class FmCheckList : public PgPageTest {
protected:
    void EditModel() override {
        // Memory entries and the third feeder on the list, for the clears
        // the table defines for them.
        ReplaceInModel("OPTIONCHECK_FINISHER OPTIONCHECK_PUNCHUNIT }",
                       "OPTIONCHECK_FINISHER OPTIONCHECK_PUNCHUNIT OPTIONCHECK_MEMORY_606 OPTIONCHECK_MEMORY_607 "
                       "OPTIONCHECK_FEED_3 }");
        if (allTraysExcluded_)
            ReplaceInModel("*Item 14=OptionTrayChoices: { { TRAYCODE_TRAY2 NoFeedUnit1 NULL NULL } { TRAYCODE_TRAY3 NoFeedUnit2 NULL "
                           "NULL } }",
                           "*Item 14=OptionTrayChoices: { { TRAYCODE_BYPASS NoBank NULL NULL } { TRAYCODE_TRAY1 NoBank "
                           "NULL NULL } { TRAYCODE_TRAY2 NoBank NULL NULL } { TRAYCODE_TRAY3 NoBank NULL NULL } }");
    }

    void TearDown() override {
        for (HWND w : opened_) DestroyWindow(w);
        if (dialog_ != nullptr) dialog_->window = nullptr;
        if (host_ != nullptr) DestroyWindow(host_);
        if (dc_ != nullptr) {
            SelectObject(dc_, oldBitmap_);
            DeleteDC(dc_);
        }
        if (bitmap_ != nullptr) DeleteObject(bitmap_);
        PgPageTest::TearDown();
    }

    // Dialog 1011 from the sample's resource module through the engine's
    // page procedure, on the model's own records, in a host window.
    void Open() {
        dialog_ = OptFindDialog(ctx_, kDialog);
        ASSERT_NE(dialog_, nullptr);
        PgStartEngine(ctx_, dialog_);
        host_ = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr, nullptr,
                                nullptr);
        window_ = OpenEngineDialog(ctx_, kDialog, host_, &opened_);
        ASSERT_NE(window_, nullptr);
        ShowWindow(window_, SW_SHOW);
        UiDriver::RunUntilIdle();
        recorder_ = PgPageRecorder{};
    }

    int64_t Ui(uint16_t item) const { return OptGetItemUiValueById(ctx_, item, nullptr); }
    void SetUi(uint16_t item, int64_t value) { OptSetItemUiValueById(ctx_, item, value); }
    HWND Item(uint16_t id) const { return GetDlgItem(window_, id); }
    ControlRecord* Rec(uint16_t id) const { return OptFindControl(ctx_, dialog_, id); }

    // The check list's entry with that check id clicked as a user does.
    bool ClickCheck(LPARAM checkId) {
        const int index = PlatUserFindItemByData(Item(kCheckList), checkId);
        EXPECT_GE(index, 0) << checkId;
        return index >= 0 && PlatUserPick(Item(kCheckList), index);
    }

    std::vector<LPARAM> TrayRows() const {
        std::vector<LPARAM> codes;
        PLAT_LIST_VIEW_ROW row;
        for (DWORD i = 0; PlatUserGetListViewRow(Item(kTrayList), i, &row); ++i) codes.push_back(row.lParam);
        return codes;
    }
    void ClickTrayRow(int row) {
        RECT r{};
        r.left = LVIR_BOUNDS;
        ASSERT_TRUE(SendMessageW(Item(kTrayList), LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r)));
        POINT p{r.left + 5, (r.top + r.bottom) / 2};
        ClientToScreen(Item(kTrayList), &p);
        ASSERT_TRUE(PlatUserClickAt(p.x, p.y, PLAT_MOUSE_LEFT, 1, 0));
    }
    LPARAM ComboData(uint16_t id) const {
        const LRESULT i = SendMessageW(Item(id), CB_GETCURSEL, 0, 0);
        return i < 0 ? -1 : SendMessageW(Item(id), CB_GETITEMDATA, static_cast<WPARAM>(i), 0);
    }

    // A 200 x 60 white memory DC for drawing entries and rows into.
    void MakeDc() {
        HDC screen = GetDC(nullptr);
        dc_ = CreateCompatibleDC(screen);
        bitmap_ = CreateCompatibleBitmap(screen, 200, 60);
        ReleaseDC(nullptr, screen);
        oldBitmap_ = SelectObject(dc_, bitmap_);
        RECT all{0, 0, 200, 60};
        FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    int Draw(uint16_t id, UINT index, UINT state, RECT rect, ULONG_PTR data) {
        DRAWITEMSTRUCT item{};
        item.CtlType = id == kTrayList ? ODT_LISTVIEW : ODT_LISTBOX;
        item.CtlID = id;
        item.itemID = index;
        item.itemAction = ODA_DRAWENTIRE;
        item.itemState = state;
        item.hwndItem = Item(id);
        item.hDC = dc_;
        item.rcItem = rect;
        item.itemData = data;
        return FmOptionPageMessage(ctx_, dialog_, Rec(id), WM_DRAWITEM, id, reinterpret_cast<LPARAM>(&item));
    }
    DWORD Pixel(int x, int y) const { return PlatGdiGetDcPixel(dc_, x, y); }

    bool allTraysExcluded_ = false;
    DialogRecord* dialog_ = nullptr;
    HWND host_ = nullptr;
    HWND window_ = nullptr;
    std::vector<HWND> opened_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr;
};

class FmCheckListNoTrays : public FmCheckList {
protected:
    void EditModel() override {
        allTraysExcluded_ = true;
        FmCheckList::EditModel();
    }
};

// ---------------------------------------------------------------- ticks and clears

TEST_F(FmCheckList, ClicksTickAndClearThroughTheCheckItemTable) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const struct Case {
        const char* what;
        LPARAM entry;
        std::vector<std::pair<uint16_t, int64_t>> before, after;
    } cases[] = {
        {"606 ticked clears to 604, which is then ticked", 606,
         {{ITEM_qdmMemoryType, 254}, {ITEM_qdmPrinterMemory, 606}},
         {{ITEM_qdmMemoryType, 254}, {ITEM_qdmPrinterMemory, 604}}},
        {"607 ticked clears to itself", 607,
         {{ITEM_qdmMemoryType, 254}, {ITEM_qdmPrinterMemory, 607}},
         {{ITEM_qdmMemoryType, 254}, {ITEM_qdmPrinterMemory, 607}}},
        {"606 not ticked is ticked", 606,
         {{ITEM_qdmMemoryType, 1}, {ITEM_qdmPrinterMemory, 128}},
         {{ITEM_qdmMemoryType, 254}, {ITEM_qdmPrinterMemory, 606}}},
        {"365 ticked: feeder off, two units", 365,
         {{ITEM_qdmSourceOptionType1Step, 1}, {ITEM_qdm1StepOptionNum, 3}},
         {{ITEM_qdmSourceOptionType1Step, 0}, {ITEM_qdm1StepOptionNum, 2}}},
        {"144 not ticked: feeder on, two units", 144,
         {{ITEM_qdmSourceOptionType1Step, 0}, {ITEM_qdm1StepOptionNum, 0}},
         {{ITEM_qdmSourceOptionType1Step, 1}, {ITEM_qdm1StepOptionNum, 2}}},
        {"146 not ticked, then the duplex unit is in", 146, {{ITEM_qdmSourceOptionTypeDuplex, 0}},
         {{ITEM_qdmSourceOptionTypeDuplex, 1}}},
        {"146 ticked", 146, {{ITEM_qdmSourceOptionTypeDuplex, 1}}, {{ITEM_qdmSourceOptionTypeDuplex, 0}}},
        {"148 without the finisher is greyed: no punch unit", 148,
         {{ITEM_qdmOutputOption2TypeFin_QB, 0}, {ITEM_qdmOutputOption2TypeFIN3NA, 0}},
         {{ITEM_qdmOutputOption2TypeFin_QB, 0}, {ITEM_qdmOutputOption2TypeFIN3NA, 0}}},
        {"147 not ticked, then the finisher is in", 147, {{ITEM_qdmOutputOption2TypeFin_QB, 0}},
         {{ITEM_qdmOutputOption2TypeFin_QB, 1}, {ITEM_qdmOutputOption2TypeFIN3NA, 0}}},
        {"148 with the finisher: its punch unit is in", 148, {},
         {{ITEM_qdmOutputOption2TypeFin_QB, 1}, {ITEM_qdmOutputOption2TypeFIN3NA, 1}}},
        {"147 ticked: the finisher and its punch unit are out", 147, {},
         {{ITEM_qdmOutputOption2TypeFin_QB, 0}, {ITEM_qdmOutputOption2TypeFIN3NA, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [item, value] : c.before) SetUi(item, value);
        ASSERT_TRUE(ClickCheck(c.entry));
        for (const auto& [item, value] : c.after) EXPECT_EQ(Ui(item), value) << item;
        // The engine read the clicked entry back into the list's item.
        EXPECT_EQ(PrnGetControlItemValue(ctx_, Rec(kCheckList)), c.entry);
    }
}

TEST_F(FmCheckList, AClearWritesTheTransientValueFirstAndNothingRunsBeforeTheOffList) {
    ASSERT_NO_FATAL_FAILURE(Open());
    SetUi(ITEM_qdmMemoryType, 254);
    SetUi(ITEM_qdmPrinterMemory, 606);
    OptWriteNotes notes;
    notes.rows = ctx_->items->rows;
    notes.count = ctx_->items->count;
    OptWriteNotes* previous = OptSetWriteNotes(&notes);
    ASSERT_TRUE(ClickCheck(606));
    OptSetWriteNotes(previous);
    // qdmMemoryType := 1 - 254 first, then the off-list; only then the
    // list's own item (reset, then read back by the engine's command).
    auto row = [this](uint16_t item) { return static_cast<uint16_t>(OptFindItem(ctx_, item) - ctx_->items->rows); };
    ASSERT_GE(notes.written.size(), 4u);
    EXPECT_EQ(notes.written[0], row(ITEM_qdmMemoryType));
    EXPECT_EQ(notes.written[1], row(ITEM_qdmMemoryType));
    EXPECT_EQ(notes.written[2], row(ITEM_qdmPrinterMemory));
    EXPECT_EQ(notes.written[3], row(1546));
    EXPECT_EQ(Ui(ITEM_qdmMemoryType), 254);
}

TEST_F(FmCheckList, ClearingAFeederRebuildsTheTrayList) {
    ASSERT_NO_FATAL_FAILURE(Open());
    SetUi(ITEM_qdmSourceOptionType1Step, 1);
    SetUi(ITEM_qdm1StepOptionNum, 3);
    // A stale row that only a rebuild drops.
    LVITEMW stale{};
    stale.mask = LVIF_TEXT | LVIF_PARAM;
    stale.iItem = 99;
    stale.pszText = const_cast<LPWSTR>(u"stale");
    stale.lParam = 7;
    SendMessageW(Item(kTrayList), LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&stale));
    ASSERT_TRUE(ClickCheck(365));
    EXPECT_EQ(TrayRows(), (std::vector<LPARAM>{kBypass, kTray1}));
    // A tick of the duplex unit asks for no rebuild: the stale row stays.
    SendMessageW(Item(kTrayList), LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&stale));
    SetUi(ITEM_qdmSourceOptionTypeDuplex, 0);
    ASSERT_TRUE(ClickCheck(146));
    EXPECT_EQ(TrayRows().size(), 3u);
}

TEST_F(FmCheckList, EntriesShowTheirTickAndGreyedEntriesStillTakeTheSpaceKey) {
    ASSERT_NO_FATAL_FAILURE(Open());
    MakeDc();
    const COLORREF window = GetSysColor(COLOR_WINDOW), face = GetSysColor(COLOR_BTNFACE);
    const struct {
        const char* what;
        ULONG_PTR entry;
        int64_t duplex, remote;
        uint16_t state;  // the list's record state (bits 2-3 greyed)
        DWORD pixel;     // at (3, 5) of the entry: 7003's tick, 7002's silver, 7004's grey
        COLORREF background;
    } cases[] = {
        {"not ticked: 7001", 146, 0, 1, 0, Rgb(window), window},
        {"ticked: 7003", 146, 1, 1, 0, 0x000000, window},
        {"list greyed, not ticked: 7002", 146, 0, 1, 0x4, 0xC0C0C0, face},
        {"list greyed, ticked: 7004", 146, 1, 1, 0x4, 0x808080, face},
        {"remote unit without remote output: 7002", 286, 0, 0, 0, 0xC0C0C0, face},
        {"remote unit with remote output: 7001", 286, 0, 1, 0, Rgb(window), window},
    };
    ControlRecord* list = Rec(kCheckList);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUi(ITEM_qdmSourceOptionTypeDuplex, c.duplex);
        SetUi(ITEM_qdmOutputOptionTypeRemote, c.remote);
        const uint16_t kept = list->state;
        list->state = c.state;
        EXPECT_EQ(Draw(kCheckList, 0, 0, RECT{0, 20, 120, 36}, c.entry), 1);
        list->state = kept;
        EXPECT_EQ(Pixel(3, 25), c.pixel);
        EXPECT_EQ(Pixel(100, 34), Rgb(c.background));
    }
    // The greyed remote entry: a space runs the engine's command (the item
    // reads the entry back) and changes none of the table's items.
    SetUi(ITEM_qdmOutputOptionTypeRemote, 0);
    const int index = PlatUserFindItemByData(Item(kCheckList), 286);
    ASSERT_GE(index, 0);
    SendMessageW(Item(kCheckList), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    PrnSetControlItemValue(ctx_, Rec(kCheckList), 146);
    ASSERT_TRUE(PlatUserFocus(Item(kCheckList)));
    ASSERT_TRUE(PlatUserType(u" "));
    EXPECT_EQ(PrnGetControlItemValue(ctx_, Rec(kCheckList)), 286);
    EXPECT_EQ(Ui(ITEM_qdmOutputOptionTypeRemote), 0);
}

TEST_F(FmCheckList, PrerequisitesSwitchOnTheFirstListedEntryUnlessItIsTheChangedOne) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // 900 needs 146 or 145; 901 is one of them without rebuild, 902 with.
    static const CheckItemPrerequisite kNeeds[] = {{1, 146}, {1, 145}, {0, 0}};
    static const CheckItem kTable[] = {
        {900, ITEM_qdmOutputOptionTypeHDD, 1, 0, 0, nullptr, kNeeds, nullptr, nullptr, 0, 0},
        {146, ITEM_qdmSourceOptionTypeDuplex, 1, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, 1},
        {145, ITEM_qdmSourceOptionType1Step, 1, 0, 0, nullptr, nullptr, nullptr, nullptr, 1, 0},
        {0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, 0},
    };
    const struct {
        const char* what;
        int64_t hdd, duplex, step;
        const CheckItem* changed;
        uint32_t flags;
        int64_t duplexAfter, stepAfter;
    } cases[] = {
        {"not ticked: nothing", 0, 0, 0, nullptr, 0, 0, 0},
        {"satisfied by the second", 1, 0, 1, nullptr, 0, 0, 1},
        {"the first switched on", 1, 0, 0, nullptr, FM_CHECK_REDRAW, 1, 0},
        {"the first just changed: the second", 1, 0, 0, &kTable[1], FM_CHECK_REBUILD, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUi(ITEM_qdmOutputOptionTypeHDD, c.hdd);
        SetUi(ITEM_qdmSourceOptionTypeDuplex, c.duplex);
        SetUi(ITEM_qdmSourceOptionType1Step, c.step);
        EXPECT_EQ(FmResolveCheckPrerequisitesIn(ctx_, kTable, c.changed), c.flags);
        EXPECT_EQ(Ui(ITEM_qdmSourceOptionTypeDuplex), c.duplexAfter);
        EXPECT_EQ(Ui(ITEM_qdmSourceOptionType1Step), c.stepAfter);
    }
    // The printer's own table has no prerequisites.
    EXPECT_EQ(FmResolveCheckPrerequisites(ctx_, nullptr), 0u);
}

// ---------------------------------------------------------------- the tray list

TEST_F(FmCheckList, TheTrayListListsTheAvailableTraysAndMarksTheirFields) {
    // Trays 2 and 3 are the one-step feeders' (one unit: tray 2; two: both);
    // the bank adds no tray of the list.
    const struct {
        int64_t bank, feeder, units;
        std::vector<LPARAM> rows;
    } cases[] = {
        {0, 0, 0, {kBypass, kTray1}},
        {1, 0, 0, {kBypass, kTray1}},
        {0, 1, 1, {kBypass, kTray1, kTray2}},
        {0, 1, 2, {kBypass, kTray1, kTray2, kTray3}},
    };
    ASSERT_NO_FATAL_FAILURE(Open());
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bank << " " << c.feeder << " " << c.units);
        SetUi(ITEM_qdmSourceOptionType2Step, c.bank);
        SetUi(ITEM_qdmSourceOptionType1Step, c.feeder);
        SetUi(ITEM_qdm1StepOptionNum, c.units);
        SendMessageW(Item(kTrayList), LVM_DELETEALLITEMS, 0, 0);
        PgInitControl(ctx_, dialog_, Rec(kTrayList));
        EXPECT_EQ(TrayRows(), c.rows);
        // The first tray is current and selected; a field per tray says whether it is listed.
        EXPECT_EQ(PrnGetControlItemValue(ctx_, Rec(kTrayList)), kBypass);
        EXPECT_EQ(SendMessageW(Item(kTrayList), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 0);
        for (uint16_t code : {kBypass, kTray1, kTray2, kTray3}) {
            const bool listed = std::find(c.rows.begin(), c.rows.end(), code) != c.rows.end();
            EXPECT_EQ(Ui(ITEM_qdmTrayField0 + OptGetTrayGroup(code)), listed ? 1 : 0) << code;
        }
    }
    // Four columns of a quarter of the list, headed by strings 6001-6004.
    RECT client{};
    GetClientRect(Item(kTrayList), &client);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(SendMessageW(Item(kTrayList), LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(c), 0), client.right / 4);
        WCHAR text[32] = {};
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT;
        column.pszText = text;
        column.cchTextMax = 32;
        SendMessageW(Item(kTrayList), LVM_GETCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&column));
        WCHAR want[32] = {};
        StgLoadUiString(ctx_, 6001 + static_cast<uint32_t>(c), want, 32, TRUE);
        EXPECT_EQ(std::u16string(text), std::u16string(want));
        EXPECT_NE(want[0], 0);
    }
    // A second fill while rows are there changes nothing.
    SetUi(ITEM_qdmSourceOptionType1Step, 0);
    PgInitControl(ctx_, dialog_, Rec(kTrayList));
    EXPECT_EQ(TrayRows().size(), 4u);
}

TEST_F(FmCheckListNoTrays, WithEveryTrayExcludedTheListIsEmptyAndNoFieldIsSet) {
    for (uint16_t code : {kBypass, kTray1, kTray2}) SetUi(ITEM_qdmTrayField0 + OptGetTrayGroup(code), 1);
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_TRUE(TrayRows().empty());
    EXPECT_EQ(PrnGetControlItemValue(ctx_, Rec(kTrayList)), 2);  // the bound value the list starts from
    for (uint16_t code : {kBypass, kTray1, kTray2, kTray3})
        EXPECT_EQ(Ui(ITEM_qdmTrayField0 + OptGetTrayGroup(code)), 0) << code;
}

TEST_F(FmCheckList, ASecondTrayRowDrivesItsOwnPaperMediaOrientationAndLock) {
    const uint32_t first = OptGetTrayGroup(kBypass), second = OptGetTrayGroup(kTray1);
    ASSERT_NE(first, second);
    SetUi(ITEM_qdmTray1Paper + first, kA4);
    SetUi(ITEM_qdmTray1Paper + second, kA5);
    SetUi(ITEM_qdmTray1Media + first, kPlain);
    SetUi(ITEM_qdmTray1Media + second, kThick);
    SetUi(ITEM_qdmTrayOrient0 + second, 1);
    SetUi(ITEM_qdmTrayLock0 + second, 1);
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(ComboData(kPaper), kA4);
    EXPECT_EQ(ComboData(kMedia), kPlain);
    EXPECT_EQ(IsDlgButtonChecked(window_, kPortrait), BST_CHECKED);

    ClickTrayRow(1);
    EXPECT_EQ(PrnGetControlItemValue(ctx_, Rec(kTrayList)), kTray1);
    EXPECT_GE(recorder_.Count(OPT_EVENT_REVALIDATE_CHAPTERS), 1);
    EXPECT_EQ(ComboData(kPaper), kA5);
    EXPECT_EQ(ComboData(kMedia), kThick);
    EXPECT_EQ(IsDlgButtonChecked(window_, kLandscape), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(window_, kTrayLock), BST_CHECKED);

    // Picks on the tray controls write only the current tray's items.
    const int a4 = PlatUserFindItemByData(Item(kPaper), kA4);
    ASSERT_GE(a4, 0);
    ASSERT_TRUE(PlatUserPick(Item(kPaper), a4));
    EXPECT_EQ(Ui(ITEM_qdmTray1Paper + second), kA4);
    const int plain = PlatUserFindItemByData(Item(kMedia), kPlain);
    ASSERT_GE(plain, 0);
    ASSERT_TRUE(PlatUserPick(Item(kMedia), plain));
    EXPECT_EQ(Ui(ITEM_qdmTray1Media + second), kPlain);
    ASSERT_TRUE(PlatUserClickWindow(Item(kPortrait), PLAT_MOUSE_LEFT, 1, 0));
    EXPECT_EQ(Ui(ITEM_qdmTrayOrient0 + second), 0);
    ASSERT_TRUE(PlatUserClickWindow(Item(kTrayLock), PLAT_MOUSE_LEFT, 1, 0));
    EXPECT_EQ(Ui(ITEM_qdmTrayLock0 + second), 0);
    // The first tray kept its own.
    EXPECT_EQ(Ui(ITEM_qdmTray1Paper + first), kA4);
    EXPECT_EQ(Ui(ITEM_qdmTray1Media + first), kPlain);
    EXPECT_EQ(Ui(ITEM_qdmTrayOrient0 + first), 0);
    EXPECT_EQ(Ui(ITEM_qdmTrayLock0 + first), 0);
}

TEST_F(FmCheckList, TheOrientationPictureFollowsTheTraysOrientationAndTheFeed) {
    ASSERT_NO_FATAL_FAILURE(Open());
    MakeDc();
    const uint32_t n = OptGetTrayGroup(kBypass);
    const struct {
        int64_t orient, feed;
        bool onSide;  // 6194, else 6193
    } cases[] = {{1, 1, true}, {1, 0, false}, {0, 1, false}, {0, 0, true}};
    const int width = static_cast<int>(SendMessageW(Item(kTrayList), LVM_GETCOLUMNWIDTH, 0, 0));
    ASSERT_GT(width, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orient * 10 + c.feed);
        OptSetItemValue(ctx_, static_cast<uint16_t>(ITEM_qdmTrayOrient0 + n), c.orient);
        OptSetItemValue(ctx_, ITEM_qdmMachineTypeFeed, c.feed);
        EXPECT_EQ(Draw(kTrayList, 0, 0, RECT{0, 0, 4 * width, 20}, kBypass), 1);
        // The picture's cell starts after two columns: 6193's left edge at
        // (2, 10) is black, 6194's top edge at (10, 2).
        const int x = 2 * width;
        EXPECT_EQ(Pixel(x + 2, 10), c.onSide ? 0xFFFFFFu : 0x000000u);
        EXPECT_EQ(Pixel(x + 10, 2), c.onSide ? 0x000000u : 0xFFFFFFu);
    }
}

TEST_F(FmCheckList, OnlyDialog1011AndItsOwnControlsCommandsAreTaken) {
    ASSERT_NO_FATAL_FAILURE(Open());
    DialogRecord* other = OptFindDialog(ctx_, 1017);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(FmCheckListUiHandler(ctx_, other, Rec(kTrayList), WM_COMMAND, kTrayList, 0, nullptr), 0);
    EXPECT_EQ(FmCheckListUiHandler(ctx_, nullptr, Rec(kTrayList), WM_COMMAND, kTrayList, 0, nullptr), 0);
    EXPECT_EQ(FmCheckListUiHandler(ctx_, dialog_, nullptr, WM_COMMAND, kTrayList, 0, nullptr), 0);
    EXPECT_EQ(FmCheckListUiHandler(ctx_, dialog_, Rec(kTrayList), WM_COMMAND, kPaper, 0, nullptr), 0);
    EXPECT_EQ(FmCheckListUiHandler(ctx_, dialog_, Rec(kTrayList), WM_COMMAND, kTrayList, 0, nullptr), 1);
}

}  // namespace
