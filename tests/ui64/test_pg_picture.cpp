// Preview pictures on the sample printer: the printer picture 2067 built
// from a body and one layer per installed feed unit, a PickOne picture
// that shows only its value, the background of stamp previews, the page
// pictures' overlay event, the printer's hot regions, the layout table,
// context help and the text extent.

#include <vector>

#include "pg_draw.h"
#include "pg_page_fixture.h"
#include "plat_gdi_test.h"

namespace {

constexpr uint16_t kPrinter = 2067;
constexpr uint16_t kGroup = 2068;
constexpr uint16_t kBody = 6311;
constexpr uint16_t kFeedUnit1 = 6312;
constexpr uint16_t kFeedUnit2 = 6313;

// The printer picture's control is 140 x 100, as on the basic page.
const char kPageScript[] =
    "dialog 9001 0 0 300 200 0x10000000 \"Pictures\"\n"
    "control STATIC 2067 0 0 140 100 0x50000100 \"\"\n"
    "control BUTTON 2068 150 0 100 60 0x50000007 \"\"\n"
    "end\n";

// Pixels of the drawn printer (control coordinates): the body's side, the
// handles of the feed units' drawers, a corner outside the body.
constexpr POINT kBodySide = {132, 38};
constexpr POINT kUnit1Handle = {98, 78};
constexpr POINT kUnit2Handle = {98, 92};
constexpr POINT kCorner = {2, 2};
constexpr DWORD kSilver = 0xC0C0C0;
constexpr DWORD kDark = 0x404040;

DWORD Rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// Event 7's arguments as raised.
struct PreviewArgs {
    int32_t width;
    int32_t height;
    void* dc;
    RECT rect;
    int32_t index;
};
std::vector<PreviewArgs>* g_previews = nullptr;
int RecordPreview(DriverContext* ctx, uint32_t event, void* argument, void* state) {
    if (event == OPT_EVENT_PAINT_PREVIEW && g_previews != nullptr) {
        const auto* a = static_cast<const ModuleEventPaintPreview*>(argument);
        g_previews->push_back({a->width, a->height, a->pictureData, *a->rect, a->index});
    }
    return RecordEvent(ctx, event, argument, state);
}

class PgPicture : public PgPageTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PgPageTest::SetUp());
        // The first module also keeps event 7's arguments.
        int32_t count = 0;
        const ExtensionModule* table = OptGetExtensionModuleTable(&count);
        std::vector<ExtensionModule> rows(table, table + count);
        rows[0].pfnOnEvent = RecordPreview;
        rows[0].pfnOnUiMessage = RecordUiMessage;
        OptUnloadExtensionModules(ctx_);
        ASSERT_TRUE(OptLoadExtensionModules(ctx_, rows.data(), count));
        g_previews = &previews_;
        ASSERT_NO_FATAL_FAILURE(ShowPage(kPageScript, {Control(kPrinter, CTL_PICTURE, ITEM_IDC_BASIC_BMP_PRINTER),
                                                       Control(kGroup, CTL_GROUP, 0)}));
        window_ = Find(kPrinter)->window;
    }
    void TearDown() override {
        g_previews = nullptr;
        PgPageTest::TearDown();
    }

    void SetFeedUnits(int64_t installed, int64_t count) {
        OptSetItemValue(ctx_, ITEM_qdmSourceOptionType1Step, installed);
        OptSetItemValue(ctx_, ITEM_qdm1StepOptionNum, count);
    }
    DWORD Pixel(POINT p) const { return PlatGdiGetWindowPixel(window_, p.x, p.y); }

    HWND window_ = nullptr;
    std::vector<PreviewArgs> previews_;
};

// The printer picture's feature made PickOne: only its value is drawn.
class PgPickOnePicture : public PgPicture {
protected:
    void EditModel() override {
        ReplaceInModel("*OpenUI *QPD_IDC_BASIC_BMP_PRINTER: PickMany\r\n",
                       "*OpenUI *QPD_IDC_BASIC_BMP_PRINTER: PickOne\r\n"
                       "*DefaultQPD_IDC_BASIC_BMP_PRINTER: IDB_PRINTER_BODY\r\n");
    }
};

// The printer picture's choices made page pictures (a portrait and a
// landscape page before the body).
class PgPagePictures : public PgPicture {
protected:
    void EditModel() override {
        ReplaceInModel("IDList { IDB_PRINTER_BODY IDB_PRINTER_FEED_UNIT1 IDB_PRINTER_FEED_UNIT2 }",
                       "IDList { IDB_PAGE_PORTRAIT IDB_PAGE_LANDSCAPE IDB_PRINTER_BODY }");
        ReplaceInModel("*Item 13=PrinterPictureChoices: { { IDB_PRINTER_BODY NULL NULL NULL }\r\n"
                       "   { IDB_PRINTER_FEED_UNIT1 NoFeedUnit1 NULL NULL } { IDB_PRINTER_FEED_UNIT2 NoFeedUnit2 NULL NULL } }",
                       "*Item 13=PrinterPictureChoices: { { IDB_PRINTER_BODY NULL NULL NULL } }");
    }
};

// The printer picture beside the source-tray list it selects in, on a
// page of the engine's own page procedure (a plain sub-dialog of the model
// whose records are the test's).
class PgTrayClick : public PgPageTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PgPageTest::SetUp());
        DWORD bad = 0;
        ASSERT_TRUE(PlatRegisterResourceScript(u"", kTrayPageScript, &bad)) << "line " << bad;
        records_ = {Control(kPrinter, CTL_PICTURE, ITEM_IDC_BASIC_BMP_PRINTER),
                    Control(kSourceList, CTL_DROPLIST, ITEM_dmDefaultSource)};
        DialogRecord* dialog = OptFindDialog(ctx_, kTrayPage);
        ASSERT_NE(dialog, nullptr);
        PgStartEngine(ctx_, dialog);
        // Trays 1 to 4 hold paper of the page's size, so no tray alert asks.
        for (uint16_t paper : {ITEM_qdmTray1Paper, ITEM_qdmTray2Paper, ITEM_qdmTray3Paper, ITEM_qdmTray4Paper})
            OptSetItemValue(ctx_, paper, OptGetItemValue(ctx_, ITEM_dmPaperSize, nullptr));
        ASSERT_NE(ShowEnginePage(dialog, records_), nullptr);
        window_ = records_[0].window;
        ASSERT_NE(window_, nullptr);
    }
    // A click at a point of the picture (its own pixels).
    void ClickAt(POINT p) {
        RECT frame{};
        GetWindowRect(window_, &frame);
        ASSERT_TRUE(UiDriver::Click(frame.left + p.x, frame.top + p.y));
    }
    void SetFeedUnits(int64_t installed, int64_t count) {
        OptSetItemValue(ctx_, ITEM_qdmSourceOptionType1Step, installed);
        OptSetItemValue(ctx_, ITEM_qdm1StepOptionNum, count);
    }

    std::vector<ControlRecord> records_;
    HWND window_ = nullptr;
    static constexpr uint16_t kTrayPage = 1012;
    static constexpr uint16_t kSourceList = 2007;
    static constexpr const char* kTrayPageScript =
        "dialog 1012 0 0 300 200 0x10000000 \"Trays\"\n"
        "control STATIC 2067 0 0 140 100 0x50000100 \"\"\n"
        "control COMBOBOX 2007 150 0 100 60 0x50010003 \"\"\n"
        "end\n";
};

}  // namespace

// A click on a tray of the printer picture selects that tray in the source
// tray list (the region's value is the tray's choice); under the tray lock
// only the locked tray can be picked, and a feed unit's tray only while it
// is installed.
TEST_F(PgTrayClick, AClickSelectsTheTrayUnderItUnlessTheTrayIsLocked) {
    constexpr int64_t kTray1 = 2;   // the body's tray
    constexpr int64_t kTray3 = 3;   // the first feed unit's
    constexpr int64_t kTray4 = 5;   // the second feed unit's
    constexpr int64_t kBypass = 8;  // the manual feed
    constexpr int64_t kAuto = 200;
    const struct {
        const char* name;
        POINT at;
        int64_t units;       // installed one-step feed units
        int64_t lockedTray;  // the locked tray's choice, 0: no tray lock
        int64_t after;       // dmDefaultSource's choice after the click (from Auto)
    } cases[] = {
        {"body tray", {70, 60}, 0, 0, kTray1},
        {"manual feed", {100, 40}, 0, 0, kBypass},
        {"first feed unit", {70, 75}, 1, 0, kTray3},
        {"first feed unit not installed", {70, 75}, 0, 0, kAuto},
        {"second feed unit", {70, 90}, 2, 0, kTray4},
        {"outside every tray", {10, 10}, 0, 0, kAuto},
        {"the locked tray", {70, 60}, 0, kTray1, kTray1},
        {"another tray under the lock", {100, 40}, 0, kTray1, kAuto},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetFeedUnits(c.units > 0 ? 1 : 0, c.units);
        OptSetItemValue(ctx_, ITEM_qdmLock000InfoBitTray, c.lockedTray != 0 ? 1 : 0);
        if (c.lockedTray != 0) {
            const ItemRecord* source = OptFindItem(ctx_, ITEM_dmDefaultSource);
            OptSetItemValue(ctx_, ITEM_wdmLock001Info, OptUiToStoredValue(ctx_, source, c.lockedTray));
        }
        OptSetItemUiValueById(ctx_, ITEM_dmDefaultSource, kAuto);
        PgInitControl(ctx_, OptFindDialog(ctx_, kTrayPage), &records_[1]);
        ASSERT_NO_FATAL_FAILURE(ClickAt(c.at));
        UiDriver::RunUntilIdle();
        EXPECT_EQ(OptGetItemUiValueById(ctx_, ITEM_dmDefaultSource, nullptr), c.after);
    }
}

// The PickMany printer picture layers every candidate whose exclude judge
// does not hold: the body over the background, then each installed feed
// unit. Event 56 is asked once for each candidate.
TEST_F(PgPicture, PrinterLayersEveryInstalledFeedUnit) {
    const struct {
        int64_t installed;
        int64_t count;
        bool unit1;
        bool unit2;
    } cases[] = {{0, 0, false, false}, {0, 2, false, false}, {1, 1, true, false}, {1, 2, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "one-step " << c.installed << ", units " << c.count);
        SetFeedUnits(c.installed, c.count);
        recorder_.events.clear();
        PgPaintPicture(ctx_, &page_, Find(kPrinter), nullptr, nullptr);
        EXPECT_EQ(Pixel(kCorner), Rgb(GetSysColor(COLOR_BTNFACE)));
        EXPECT_EQ(Pixel(kBodySide), kSilver);
        EXPECT_EQ(Pixel(kUnit1Handle) == kDark, c.unit1);
        EXPECT_EQ(Pixel(kUnit2Handle) == kDark, c.unit2);
        EXPECT_EQ(recorder_.Count(OPT_EVENT_PICTURE_BRIGHTNESS), 3);
        EXPECT_EQ(recorder_.Count(OPT_EVENT_PAINT_PREVIEW), 0);  // no page picture among them
    }
    // The drawing state is put back.
    const UiWorkArea* ui = PgGetUiWorkArea(ctx_);
    EXPECT_EQ(ui->externalDc, nullptr);
    EXPECT_EQ(ui->offscreenActive, 0);
    EXPECT_EQ(ui->pictureBackColour, GetSysColor(COLOR_BTNFACE));
}

// A PickOne picture without a linked control draws only the picture of
// its value, and nothing at all while that picture's exclude judge holds;
// a linked one takes every choice as a candidate and draws the first
// allowed one. Event 56 is asked only for candidates.
TEST_F(PgPickOnePicture, DrawsOnlyTheCurrentValue) {
    const struct {
        int64_t value;
        int64_t installed;
        int16_t linked;
        bool body;
        bool unit1;
        bool drawn;
    } cases[] = {
        {kBody, 1, 0, true, false, true},       {kFeedUnit1, 1, 0, false, true, true},
        {kFeedUnit1, 0, 0, false, false, false}, {kFeedUnit2, 1, 0, false, false, false},  // one unit: excluded
        {kFeedUnit1, 1, 2068, true, false, true},
    };
    ControlRecord* picture = Find(kPrinter);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value << ", one-step " << c.installed << ", linked "
                                        << c.linked);
        // A blank surface first, so that a paint that draws nothing shows.
        RECT client{};
        GetClientRect(window_, &client);
        HDC dc = GetDC(window_);
        PgFillSolidRect(dc, &client, RGB(1, 2, 3));
        ReleaseDC(window_, dc);
        SetFeedUnits(c.installed, 1);
        OptSetItemUiValueById(ctx_, ITEM_IDC_BASIC_BMP_PRINTER, c.value);
        picture->linkedId = c.linked;
        recorder_.events.clear();
        PgPaintPicture(ctx_, &page_, picture, nullptr, nullptr);
        EXPECT_EQ(Pixel(kBodySide) == kSilver, c.body);
        EXPECT_EQ(Pixel(kUnit1Handle) == kDark, c.unit1);
        EXPECT_EQ(Pixel(kCorner), c.drawn ? Rgb(GetSysColor(COLOR_BTNFACE)) : 0x010203u);
        EXPECT_EQ(recorder_.Count(OPT_EVENT_PICTURE_BRIGHTNESS), 1);
    }
}

// A stamp preview (a kind-8 member) painted in its own window has a white
// background; painted as an owner-drawn item it keeps the caller's.
TEST_F(PgPicture, StampPreviewIsWhiteOnlyInItsOwnWindow) {
    ControlMemberPreview preview{};
    preview.head.kind = 8;
    ControlRecord* picture = Find(kPrinter);
    picture->member = &preview.head;
    PgPaintPicture(ctx_, &page_, picture, nullptr, nullptr);
    EXPECT_EQ(Pixel(kCorner), 0xFFFFFFu);
    EXPECT_EQ(Pixel(kBodySide), kSilver);

    HDC windowDc = GetDC(page_.window);
    HDC item = CreateCompatibleDC(windowDc);
    HBITMAP bitmap = CreateCompatibleBitmap(windowDc, 160, 120);
    ReleaseDC(page_.window, windowDc);
    HGDIOBJ old = SelectObject(item, bitmap);
    const RECT rect = {10, 10, 150, 110};
    PgPaintPicture(ctx_, &page_, picture, item, &rect);
    EXPECT_EQ(PlatGdiGetDcPixel(item, 12, 12), Rgb(GetSysColor(COLOR_BTNFACE)));
    EXPECT_EQ(PgGetUiWorkArea(ctx_)->externalDc, nullptr);
    EXPECT_EQ(PgGetUiWorkArea(ctx_)->pictureBackColour, GetSysColor(COLOR_BTNFACE));
    SelectObject(item, old);
    DeleteObject(bitmap);
    DeleteDC(item);
    picture->member = nullptr;
}

// The overlay event comes once per paint, for the first page picture
// drawn: its area, the caller's DC and rectangle (moved to the origin).
TEST_F(PgPagePictures, OverlayEventOncePerPaint) {
    PgPaintPicture(ctx_, &page_, Find(kPrinter), nullptr, nullptr);
    ASSERT_EQ(previews_.size(), 1u);
    EXPECT_EQ(previews_[0].width, 50);
    EXPECT_EQ(previews_[0].height, 69);
    EXPECT_EQ(previews_[0].dc, nullptr);
    RECT client = {};
    GetClientRect(Find(kPrinter)->window, &client);  // the control's client rectangle
    EXPECT_EQ(previews_[0].rect.left, 0);
    EXPECT_EQ(previews_[0].rect.right, client.right);
    EXPECT_EQ(previews_[0].rect.bottom, client.bottom);
    EXPECT_EQ(previews_[0].index, PgFindPictureLayout(6001) - PgGetPictureLayoutTable());  // the page's layout row

    HDC windowDc = GetDC(page_.window);
    HDC item = CreateCompatibleDC(windowDc);
    HBITMAP bitmap = CreateCompatibleBitmap(windowDc, 100, 60);
    ReleaseDC(page_.window, windowDc);
    HGDIOBJ old = SelectObject(item, bitmap);
    const RECT rect = {20, 10, 90, 50};
    PgPaintPicture(ctx_, &page_, Find(kPrinter), item, &rect);
    ASSERT_EQ(previews_.size(), 2u);
    EXPECT_EQ(previews_[1].dc, item);
    EXPECT_EQ(previews_[1].rect.left, 0);
    EXPECT_EQ(previews_[1].rect.right, 70);
    EXPECT_EQ(previews_[1].rect.bottom, 40);
    SelectObject(item, old);
    DeleteObject(bitmap);
    DeleteDC(item);
}

// The source-tray regions of the printer picture: tray 3 only while the
// one-step unit is installed, tray 5 only with two units; a rectangle's
// right and bottom edges are outside it.
TEST_F(PgPicture, HitTestFindsTheInstalledTrays) {
    const PreviewRegion* table = PgGetPreviewRegionTable(96);
    const struct {
        POINT point;
        int64_t installed;
        int64_t count;
        uint16_t value;  // 0: no region
    } cases[] = {
        {{70, 72}, 1, 1, 3}, {{70, 72}, 0, 1, 0},  {{70, 90}, 1, 1, 0},  {{70, 90}, 1, 2, 5},
        {{70, 90}, 0, 2, 0}, {{69, 57}, 0, 0, 2},  {{134, 69}, 0, 0, 2}, {{135, 60}, 0, 0, 0},
        {{100, 70}, 0, 0, 0}, {{100, 54}, 0, 0, 8}, {{100, 55}, 0, 0, 0}, {{-70, 60}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.point.x << ", " << c.point.y << ") one-step " << c.installed
                                        << ", units " << c.count);
        SetFeedUnits(c.installed, c.count);
        RECT out = {-1, -1, -1, -1};
        const PreviewRegion* hit = PgHitTestPreview(ctx_, &out, &c.point, table);
        EXPECT_EQ(hit != nullptr ? hit->value : 0, c.value);
        if (hit != nullptr) {
            EXPECT_TRUE(EqualRect(&out, &hit->rect));
        }
    }
    EXPECT_EQ(PgGetPreviewRegionTable2(96)->value, 0);  // the output-tray table is empty
    const POINT p = {70, 72};
    EXPECT_EQ(PgHitTestPreview(ctx_, nullptr, &p, PgGetPreviewRegionTable2(0)), nullptr);
}

// A point left of the picture's right edge (negative x) matches a region
// given from that edge; shifts move a region while their item is 1, and
// the match item must hold exactly its value.
TEST_F(PgPicture, HitTestMeasuresNegativeXFromTheRightAndShifts) {
    const PreviewRegionShift shifts[] = {{ITEM_qdmSourceOptionType1Step, 0, 0, 20}, {}};
    const PreviewRegion table[] = {
        {96, {-5, 0, -40, 10}, 0, 11, 0, 0, 0, nullptr},
        {96, {0, 0, 30, 10}, 0, 12, ITEM_qdm1StepOptionNum, 0, 2, shifts},
        {},
    };
    const struct {
        POINT point;
        int64_t installed;
        int64_t count;
        uint16_t value;
        RECT rect;
    } cases[] = {
        {{-5, 5}, 0, 0, 0, {}},   {{-6, 5}, 0, 0, 11, {-5, 0, -40, 10}}, {{-40, 9}, 0, 0, 11, {-5, 0, -40, 10}},
        {{-41, 5}, 0, 0, 0, {}},  {{10, 5}, 0, 2, 12, {0, 0, 30, 10}},   {{10, 5}, 0, 1, 0, {}},
        {{10, 5}, 1, 2, 0, {}},   {{10, 25}, 1, 2, 12, {0, 20, 30, 30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.point.x << ", " << c.point.y << ") one-step " << c.installed
                                        << ", units " << c.count);
        SetFeedUnits(c.installed, c.count);
        RECT out{};
        const PreviewRegion* hit = PgHitTestPreview(ctx_, &out, &c.point, table);
        EXPECT_EQ(hit != nullptr ? hit->value : 0, c.value);
        if (hit != nullptr) {
            EXPECT_TRUE(EqualRect(&out, &c.rect));
        }
    }
}

// The layout table: the given rows, the printer's layers placed on the
// hot regions, the zero row at the end; the page picture lists.
TEST_F(PgPicture, LayoutTableAndPagePictureLists) {
    const struct {
        uint16_t id;
        int16_t x;
        int16_t y;
        uint32_t align;
        int16_t width;
        int16_t height;
    } rows[] = {
        {6205, 0, 0, PG_DRAW_FILL, 108, 91}, {6208, 0, 0, PG_DRAW_FILL, 108, 91}, {7413, 0, 0, PG_DRAW_CENTRE_X, 108, 91},
        {6495, 40, 30, 0, 24, 11},          {8508, 66, 54, 0, 72, 20},           {kBody, 28, 8, 0, 108, 91},
        {kFeedUnit1, 68, 71, 0, 68, 14},    {kFeedUnit2, 68, 85, 0, 68, 14},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.id);
        const PictureLayoutRow* row = PgFindPictureLayout(r.id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->offsetX, r.x);
        EXPECT_EQ(row->offsetY, r.y);
        EXPECT_EQ(row->alignFlags, r.align);
        EXPECT_EQ(row->width, r.width);
        EXPECT_EQ(row->height, r.height);
    }
    EXPECT_EQ(PgFindPictureLayout(6206 + 1000), nullptr);
    EXPECT_EQ(PgFindPictureLayout(0), nullptr);
    // Each feed unit's layer covers its tray's region.
    const PreviewRegion* regions = PgGetPreviewRegionTable(96);
    for (const auto& [value, id] : {std::pair<uint16_t, uint16_t>{3, kFeedUnit1}, {5, kFeedUnit2}}) {
        const PreviewRegion* region = regions;
        while (region->value != value) ++region;
        const PictureLayoutRow* row = PgFindPictureLayout(id);
        RECT layer = {row->offsetX, row->offsetY, row->offsetX + row->width, row->offsetY + row->height};
        RECT both{};
        IntersectRect(&both, &layer, &region->rect);
        EXPECT_TRUE(EqualRect(&both, &region->rect)) << value;
    }
    int portrait = 0;
    int landscape = 0;
    for (uint32_t id = 6000; id <= 7500; ++id) {
        portrait += PgIsPortraitPagePicture(static_cast<uint16_t>(id));
        landscape += PgIsLandscapePagePicture(static_cast<uint16_t>(id));
    }
    EXPECT_EQ(portrait, 22);
    EXPECT_EQ(landscape, 26);
    EXPECT_EQ(PgIsPortraitPagePicture(7414), 1);
    EXPECT_EQ(PgIsLandscapePagePicture(7414), 0);
}

// Context help: WM_HELP asks for the control's topic; a context menu on a
// group box gives the dialog's; a hidden or unknown control gets nothing.
TEST_F(PgPicture, ContextHelpFollowsTheControl) {
    DialogRecord* basic = OptFindDialog(ctx_, 1002);
    ASSERT_NE(basic, nullptr);
    ControlRecord* printer = OptFindControl(ctx_, basic, kPrinter);
    ASSERT_NE(printer, nullptr);
    ControlRecord* group = &basic->controls[basic->controlCount - 1];
    ASSERT_NE(group, printer);
    const uint16_t groupType = group->type;
    group->type = CTL_GROUP;
    basic->window = page_.window;
    printer->window = window_;
    group->window = Find(kGroup)->window;
    const LONG_PTR self = GetWindowLongPtrW(page_.window, DWLP_USER);
    SetWindowLongPtrW(page_.window, DWLP_USER, reinterpret_cast<LONG_PTR>(ctx_));
    const std::u16string file = PrnGetHelpFilePath(ctx_);

    const struct {
        HWND control;
        UINT message;
        uint16_t state;
        HWND window;  // null: no help
        UINT command;
    } cases[] = {
        {window_, WM_HELP, 0, window_, HELP_WM_HELP},
        {window_, WM_CONTEXTMENU, 0, window_, 0x000A},
        {group->window, WM_CONTEXTMENU, 0, page_.window, 0x000A},
        {group->window, WM_HELP, 0, group->window, HELP_WM_HELP},
        {window_, WM_HELP, 1, nullptr, 0},
        {window_, WM_CONTEXTMENU, 2, nullptr, 0},
        {page_.window, WM_HELP, 0, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        printer->state = c.state;
        const DWORD before = PlatGetHelpCallCount();
        PgShowContextHelp(page_.window, c.control, c.message);
        if (c.window == nullptr) {
            EXPECT_EQ(PlatGetHelpCallCount(), before);
            continue;
        }
        ASSERT_EQ(PlatGetHelpCallCount(), before + 1);
        PLAT_HELP_CALL call{};
        ASSERT_TRUE(PlatGetHelpCall(before, &call));
        EXPECT_EQ(call.window, c.window);
        EXPECT_EQ(call.command, c.command);
        EXPECT_EQ(std::u16string(call.file), file);
        EXPECT_NE(call.data, 0u);
    }
    printer->state = 0;
    group->type = groupType;
    basic->window = nullptr;
    printer->window = nullptr;
    group->window = nullptr;
    SetWindowLongPtrW(page_.window, DWLP_USER, self);
}

// The text extent of a null text is the font's average character width
// and height; WM_MEASUREITEM of the file dialogs' folder list 1121 uses
// the size table's 16 x 14.
TEST_F(PgPicture, TextExtentAndItemMeasure) {
    HDC dc = GetDC(page_.window);
    TEXTMETRICW metrics{};
    ASSERT_TRUE(GetTextMetricsW(dc, &metrics));
    SIZE size{};
    PgGetTextExtent(dc, nullptr, &size);
    EXPECT_EQ(size.cx, metrics.tmAveCharWidth);
    EXPECT_EQ(size.cy, metrics.tmHeight);
    SIZE expected{};
    GetTextExtentPoint32W(dc, u"Tray", 4, &expected);
    PgGetTextExtent(dc, u"Tray", &size);
    EXPECT_EQ(size.cx, expected.cx);
    EXPECT_EQ(size.cy, expected.cy);
    ReleaseDC(page_.window, dc);

    MEASUREITEMSTRUCT mis{};
    mis.CtlID = 1121;
    mis.itemWidth = 99;
    mis.itemHeight = 99;
    EXPECT_EQ(PgPageDialogProc(page_.window, WM_MEASUREITEM, 1121, reinterpret_cast<LPARAM>(&mis)), 1);
    EXPECT_EQ(mis.itemWidth, 16u);
    EXPECT_EQ(mis.itemHeight, 14u);
}
