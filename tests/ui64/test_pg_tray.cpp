// Tray labels and the stamp list refill on the sample printer: a label
// shows its tray's name, paper (through the paper-size list's value map),
// orientation icon and media, read back from the text-run log and the
// label's surface; the stamp list is emptied and filled again only while
// a stamp is active.

#include <string>
#include <vector>

#include "gdi_fixture.h"
#include "pg_draw.h"
#include "pg_page_fixture.h"
#include "settings/stg_ui_strings.h"
#include "settings/stg_user_lists.h"

namespace {

constexpr uint16_t kTray0Label = 2410;   // tray index 0
constexpr uint16_t kTray28Label = 2411;  // tray index 28
constexpr uint16_t kNoIconLabel = 2809;  // tray index 29
constexpr uint16_t kNarrowLabel = 2412;  // tray index 1, too narrow for its paper
constexpr uint16_t kPaperList = 2168;
constexpr uint16_t kMediaList = 2170;
constexpr int64_t kTrayName = 2;         // "Tray 1"
constexpr int64_t kPaperA4 = 9;          // stored; shown as the paper choice "A4"
constexpr int64_t kPaperA4Choice = 54;
constexpr int64_t kMediaPlain = 13600;   // "Plain paper"

// In dialog units of the system font, 2 pixels each way.
const char kPageScript[] =
    "dialog 9001 0 0 200 100 0x10000000 \"Trays\"\n"
    "control STATIC 2410 5 5 150 8 0x50000000 \"\"\n"
    "control STATIC 2411 5 15 150 8 0x50000000 \"\"\n"
    "control STATIC 2809 5 25 150 8 0x50000000 \"\"\n"
    "control STATIC 2412 5 35 50 8 0x50000000 \"\"\n"
    "control STATIC 2999 5 45 30 8 0x50000000 \"\"\n"
    "end\n";

std::u16string Str(const WCHAR* s) { return s; }

class PgTray : public PgPageTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PgPageTest::SetUp());
        // The labels' item holds the string of the tray's name.
        ASSERT_NO_FATAL_FAILURE(ShowPage(kPageScript, {Control(kTray0Label, CTL_TEXT, ITEM_qdmSeparationSheetCycle, false),
                                                       Control(kTray28Label, CTL_TEXT, ITEM_qdmSeparationSheetCycle, false),
                                                       Control(kNoIconLabel, CTL_TEXT, ITEM_qdmSeparationSheetCycle, false),
                                                       Control(kNarrowLabel, CTL_TEXT, ITEM_qdmSeparationSheetCycle, false),
                                                       Control(2999, CTL_TEXT, ITEM_qdmSeparationSheetCycle, false)}));
        OptSetItemValue(ctx_, ITEM_qdmSeparationSheetCycle, kTrayName);
        for (int n : {0, 1, 28, 29}) {
            SetTrayPaper(n, kPaperA4);
            SetTrayMedia(n, kMediaPlain);
        }
        suffix_ = Load(854);
    }

    std::u16string Load(uint32_t id) const {
        WCHAR text[1025] = {};
        StgLoadUiString(ctx_, id, text, 1025, TRUE);
        return text;
    }
    // The tray's paper and media as the lists show them: stored values
    // whose UI values (through the lists' value maps) are the strings.
    ItemRecord* ListItem(uint16_t control) const {
        const ControlRecord* c = OptFindControl(ctx_, nullptr, control);
        return c != nullptr ? OptFindItemBySymbol(ctx_, static_cast<uint16_t>(c->symbol)) : nullptr;
    }
    void SetTrayPaper(int n, int64_t ui) {
        OptSetItemValue(ctx_, static_cast<uint16_t>(10175 + n), OptUiToStoredValue(ctx_, ListItem(kPaperList), ui));
    }
    void SetTrayMedia(int n, int64_t ui) {
        OptSetItemValue(ctx_, static_cast<uint16_t>(10207 + n), OptUiToStoredValue(ctx_, ListItem(kMediaList), ui));
    }

    std::vector<PLAT_GDI_TEXT_RUN> Paint(uint16_t id, int mode, int trayIndex) {
        PlatGdiClearTextRuns();
        EXPECT_EQ(PgPaintTrayLabel(ctx_, &page_, Find(id), WM_PAINT, trayIndex, mode), 1);
        return GdiTextRuns();
    }

    // Whether the label's surface shows bitmap id at x (its top at y).
    bool ShowsBitmap(HWND window, uint16_t id, int x, int y) {
        HBITMAP bitmap = PgLoadBitmapById(ctx_, id);
        if (bitmap == nullptr) return false;
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, bitmap);
        LONG w = 0, h = 0;
        PlatGdiCopyDcSurface(dc, &w, &h, nullptr, 0);
        bool same = w > 0 && h > 0;
        for (LONG j = 0; same && j < h; ++j)
            for (LONG i = 0; same && i < w; ++i)
                same = PlatGdiGetDcPixel(dc, i, j) == PlatGdiGetWindowPixel(window, x + i, y + j);
        SelectObject(dc, old);
        DeleteDC(dc);
        return same;
    }

    std::u16string suffix_;
};

// Mode 0: the label and string 854, the paper cut with an ellipsis, then
// the orientation icon and "/" with the media; index 29 shows only the
// label and the paper. Mode 1 leaves the media out, mode 2 shows the label
// alone.
TEST_F(PgTray, LabelShowsTrayPaperIconAndMedia) {
    const std::u16string label = Load(kTrayName) + suffix_;
    const std::u16string paper = Load(kPaperA4Choice);
    const std::u16string media = u"/" + Load(kMediaPlain);

    std::vector<PLAT_GDI_TEXT_RUN> runs = Paint(kTray0Label, 0, 0);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(Str(runs[0].text), label);
    EXPECT_EQ(runs[0].format & ETO_CLIPPED, static_cast<UINT>(ETO_CLIPPED));
    EXPECT_EQ(runs[0].colour, GetSysColor(COLOR_MENUTEXT));
    EXPECT_EQ(Str(runs[1].text), paper);
    EXPECT_EQ(runs[1].call, static_cast<UINT>(PLAT_GDI_TEXT_DRAWTEXT));
    EXPECT_EQ(runs[1].format & (DT_END_ELLIPSIS | DT_NOPREFIX), static_cast<UINT>(DT_END_ELLIPSIS | DT_NOPREFIX));
    EXPECT_EQ(Str(runs[2].text), media);
    // The paper follows the label; the icon and the media follow the paper.
    EXPECT_GE(runs[1].rect.left, runs[0].rect.right);
    EXPECT_GT(runs[2].rect.left, runs[1].rect.right);

    EXPECT_EQ(Paint(kTray0Label, 1, 0).size(), 2u);  // no media
    runs = Paint(kTray0Label, 2, 0);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(Str(runs[0].text), Load(kTrayName));  // no 854 either

    runs = Paint(kNoIconLabel, 0, 29);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(Str(runs[0].text), label);
    EXPECT_EQ(Str(runs[1].text), paper);

    // A label too narrow for its paper ends it with an ellipsis.
    SetTrayPaper(1, 13602);  // "Thick paper"
    runs = Paint(kNarrowLabel, 1, 1);
    ASSERT_GE(runs.size(), 2u);
    const std::u16string cut = runs[1].text;
    ASSERT_GE(cut.size(), 3u);
    EXPECT_EQ(cut.substr(cut.size() - 3), u"...");

    // Disabled: grey text.
    EnableWindow(Find(kTray0Label)->window, FALSE);
    runs = Paint(kTray0Label, 0, 0);
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs[0].colour, GetSysColor(COLOR_GRAYTEXT));
}

// The icon is 6194 when the tray's orientation item is set and the feed
// is 1, or clear and the feed is not 1; 6193 otherwise.
TEST_F(PgTray, OrientationIconFollowsTheTrayAndTheFeed) {
    const struct {
        int64_t orient, feed;
        uint16_t icon;
    } cases[] = {{1, 1, 6194}, {0, 0, 6194}, {1, 0, 6193}, {0, 1, 6193}};
    HWND window = Find(kTray28Label)->window;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.orient << " " << c.feed);
        OptSetItemValue(ctx_, static_cast<uint16_t>(10143 + 28), c.orient);
        OptSetItemValue(ctx_, ITEM_qdmMachineTypeFeed, c.feed);
        const std::vector<PLAT_GDI_TEXT_RUN> runs = Paint(kTray28Label, 0, 28);
        ASSERT_EQ(runs.size(), 3u);
        // The icon stands between the paper and the media, vertically centred.
        BITMAP info{};
        ASSERT_NE(GetObjectW(PgLoadBitmapById(ctx_, c.icon), sizeof info, &info), 0);
        RECT client{};
        GetClientRect(window, &client);
        // One line height and a 3-pixel margin left of "/".
        const int x = runs[2].rect.left - (runs[2].rect.bottom - runs[2].rect.top) - 3;
        const int y = client.bottom / 2 - info.bmHeight / 2;  // centred on the middle line
        EXPECT_TRUE(ShowsBitmap(window, c.icon, x, y));
        EXPECT_FALSE(ShowsBitmap(window, c.icon == 6194 ? 6193 : 6194, x, y));
    }
}

// Erasing posts a paint; other messages are not the label's. The page-wide
// entry paints the first visible label of the table on an erase, a listed
// control by its index, and nothing for a hidden or unlisted control.
TEST_F(PgTray, MessagesAndThePageEntry) {
    HWND label = Find(kTray0Label)->window;
    MSG msg{};
    ValidateRect(label, nullptr);
    for (int i = 0; i < 8 && PeekMessageW(&msg, label, WM_PAINT, WM_PAINT, PM_REMOVE); ++i) {}
    EXPECT_EQ(PgPaintTrayLabel(ctx_, &page_, Find(kTray0Label), WM_ERASEBKGND, 0, 0), 1);
    EXPECT_TRUE(PeekMessageW(&msg, label, WM_PAINT, WM_PAINT, PM_REMOVE));
    EXPECT_EQ(PgPaintTrayLabel(ctx_, &page_, Find(kTray0Label), WM_LBUTTONDOWN, 0, 0), 0);

    EXPECT_EQ(PgFindTrayLabelIndex(2410), 0);
    EXPECT_EQ(PgFindTrayLabelIndex(2811), 29);
    EXPECT_EQ(PgFindTrayLabelIndex(2566), 25);
    EXPECT_EQ(PgFindTrayLabelIndex(2999), -1);

    EXPECT_EQ(PgPaintTrayLabels(ctx_, &page_, Find(2999), WM_PAINT), 0);
    EXPECT_EQ(PgPaintTrayLabels(ctx_, &page_, nullptr, WM_PAINT), 0);
    PlatGdiClearTextRuns();
    ShowWindow(label, SW_HIDE);
    EXPECT_EQ(PgPaintTrayLabels(ctx_, &page_, nullptr, WM_ERASEBKGND), 1);  // the table's row after the hidden 2410
    ASSERT_GT(PlatGdiTextRunCount(), 0u);
    PLAT_GDI_TEXT_RUN run{};
    PlatGdiGetTextRun(0, &run);
    EXPECT_EQ(run.window, Find(kNarrowLabel)->window);
    EXPECT_EQ(PgPaintTrayLabels(ctx_, &page_, Find(kTray0Label), WM_PAINT), 0);  // hidden
}

// The stamp list of page 1003 is emptied and filled again only while a
// stamp is active.
TEST_F(PgTray, StampListRefilledOnlyWithAStampActive) {
    DialogRecord* page = OptFindDialog(ctx_, 1003);
    ASSERT_NE(page, nullptr);
    ControlRecord* list = OptFindControl(ctx_, page, 2089);
    ASSERT_NE(list, nullptr);
    page->window = CreateWindowExW(0, u"STATIC", u"", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    // qdmWmID is a u16 item: only the feature's switch makes no stamp active.
    const struct {
        int64_t on, id;
        bool refilled;
    } cases[] = {{0, 2, false}, {1, 0, true}, {1, 2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.on << " " << c.id);
        list->savedWindowProc = nullptr;
        list->window = CreateWindowExW(0, u"COMBOBOX", u"", CBS_DROPDOWNLIST, 0, 0, 100, 100, page->window, nullptr,
                                       nullptr, nullptr);
        SendMessageW(list->window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"old"));
        OptSetItemValue(ctx_, ITEM_qdmFuncSelectWaterMark, c.on);
        OptSetItemValue(ctx_, ITEM_qdmWmID, c.id);
        PgRefillStampList(ctx_);
        // Filling again is the list's initialisation: the stamp module fills it
        // with the stamps of the settings INI.
        const bool initialised = SendMessageW(list->window, CB_GETCOUNT, 0, 0) == StgGetStampCount(ctx_);
        EXPECT_EQ(initialised, c.refilled);
        WCHAR first[16] = {};
        const bool oldEntry = SendMessageW(list->window, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(first)) > 0 &&
                              Str(first) == u"old";
        EXPECT_EQ(oldEntry, !c.refilled);
        DestroyWindow(list->window);
    }
    list->window = nullptr;
    list->savedWindowProc = nullptr;
    // A closed page is left alone.
    DestroyWindow(page->window);
    page->window = nullptr;
    PgRefillStampList(ctx_);
}

}  // namespace
