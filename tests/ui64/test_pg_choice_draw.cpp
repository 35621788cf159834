// Owner drawing of the choice lists, read back from the text-run log and
// the pixels of a memory context: where each entry's text starts and in
// which colours, the pictures of greyed entries, picture entries and check
// entries, the icon cells' name band, and the list colour answers.

#include <string>
#include <vector>

#include "pg_choice.h"
#include "pg_page_fixture.h"
#include "plat_gdi_test.h"
#include "settings/settings.h"

namespace {

// The tests send hand-built draw messages through the page's dispatcher with a 120 by 120 memory
// context as the target, so no window has to paint. SetUp shows the page, sets the job values,
// prepares a white bitmap and empties the text-run log. Draw then builds one message from a
// control's record, and Runs and Pixel read back what came out of it. The log and the bitmap keep
// earlier output, so a test clears the log or counts on from a known number, and draws later
// entries over or beside earlier ones. The colour-message test uses the same page but compares
// brushes instead of pixels.
constexpr int kWidth = 120;
constexpr int kHeight = 120;
constexpr uint16_t kHelpString = 10101;
constexpr int64_t kJobNormal = 7101;

// The ids have to match the records built in SetUp, because the tests look their controls up by
// these numbers.
const char kPageScript[] =
    "dialog 9001 0 0 300 300 0x10000000 \"Drawing\"\n"
    "control COMBOBOX 3048 10 10 100 60 0x10010013 \"\"\n"
    "control LISTBOX 3047 10 80 100 60 0x10010011 \"\"\n"
    "control LISTBOX 2817 150 10 100 60 0x10010011 \"\"\n"
    "control LISTBOX 2001 150 80 100 120 0x10010011 \"\"\n"
    "end\n";

// The drop list's record keeps a pointer into this object, so it needs static lifetime. Its 7005
// is the mark expected in front of a greyed choice.
const ControlMemberList kRefusing = {{4}, 0, 1, 7005, 0, nullptr};

// Pixels are 0x00RRGGBB; COLORREFs 0x00BBGGRR.
DWORD Rgb(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

class PgChoiceDraw : public PgPageTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PgPageTest::SetUp());
        // The records are completed before ShowPage receives them, so the drop list has its member
        // and help string from the start.
        ControlRecord drop = Control(3048, CTL_DROPLIST, ITEM_qdmPrnMethod);
        drop.member = &kRefusing.head;
        drop.helpStringId = kHelpString;
        ControlRecord pictures = Control(3047, CTL_PICTURE_LIST, ITEM_qdmPrnMethod);
        ControlRecord checks = Control(2817, CTL_PICTURE_LIST_49, ITEM_qdmPrnMethod);
        ControlRecord icons = Control(2001, CTL_ICON_LIST, ITEM_qdmPresetNo, false);
        ASSERT_NO_FATAL_FAILURE(ShowPage(kPageScript, {drop, pictures, checks, icons}));
        // One copy greys the sample job, which is entry 1 of the drop list. The "greyed choice"
        // case depends on this.
        OptSetItemValue(ctx_, ITEM_dmCopies, 1);
        OptSetItemUiValueById(ctx_, ITEM_qdmPrnMethod, kJobNormal);
        HDC screen = GetDC(nullptr);
        dc_ = CreateCompatibleDC(screen);
        // The bitmap is made from the screen's context because a new memory context holds a
        // monochrome bitmap, and one compatible with that would lose the colours.
        bitmap_ = CreateCompatibleBitmap(screen, kWidth, kHeight);
        ReleaseDC(nullptr, screen);
        ASSERT_NE(dc_, nullptr);
        ASSERT_NE(bitmap_, nullptr);
        // The previous bitmap is kept because GDI objects should not be deleted while selected;
        // TearDown puts it back first.
        oldBitmap_ = SelectObject(dc_, bitmap_);
        RECT all{0, 0, kWidth, kHeight};
        FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        // Clearing comes last, so text logged while the page was being set up does not enter a
        // test's counts.
        PlatGdiClearTextRuns();
    }
    void TearDown() override {
        // TearDown also runs after a failed assertion in SetUp, so the handles may still be null
        // here.
        if (dc_ != nullptr) {
            SelectObject(dc_, oldBitmap_);
            DeleteDC(dc_);
        }
        if (bitmap_ != nullptr) DeleteObject(bitmap_);
        PgPageTest::TearDown();
    }

    // One WM_DRAWITEM of entry index over rect, through the control's type.
    int Draw(uint16_t id, UINT index, UINT action, UINT state, RECT rect, ULONG_PTR data) {
        // Returns the dispatcher's answer: the tests expect 1 for a drawn entry and 0 for one left
        // alone. The item data comes from the caller and not from the list, which lets a test pass
        // 0 or a bitmap id without filling the control. The rectangle is in bitmap coordinates and
        // must stay within 120 by 120 for its pixels to be readable.
        ControlRecord* c = Find(id);
        DRAWITEMSTRUCT item{};
        item.CtlType = c->type == CTL_DROPLIST ? ODT_COMBOBOX : ODT_LISTBOX;
        item.CtlID = id;
        item.itemID = index;
        item.itemAction = action;
        item.itemState = state;
        item.hwndItem = c->window;
        item.hDC = dc_;
        item.rcItem = rect;
        item.itemData = data;
        return PgDispatchControlMessage(ctx_, &page_, c, WM_DRAWITEM, id, reinterpret_cast<LPARAM>(&item));
    }

    std::vector<PLAT_GDI_TEXT_RUN> Runs() const {
        std::vector<PLAT_GDI_TEXT_RUN> out(PlatGdiTextRunCount());
        for (DWORD i = 0; i < out.size(); ++i) PlatGdiGetTextRun(i, &out[i]);
        return out;
    }
    DWORD Pixel(int x, int y) const { return PlatGdiGetDcPixel(dc_, x, y); }

    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr;
};

TEST_F(PgChoiceDraw, DropListEntriesStartAfterTheirPictureOnlyWhenTheyHaveOne) {
    ControlRecord* drop = Find(3048);
    PgInitControl(ctx_, &page_, drop);
    // The entry is 16 high and the picture square is as wide as that, so a greyed choice's text
    // starts at 16 and the others at 0.
    const RECT rect{0, 0, 100, 16};
    const struct {
        const char* name;
        UINT index;
        UINT state;
        uint16_t disabled;
        int textLeft;
        COLORREF colour;
        COLORREF background;
        bool picture;  // the greyed-entry mark 7005 in the square, its grey stroke through (7, 7)
    } cases[] = {
        {"plain", 0, 0, 0, 0, GetSysColor(COLOR_MENUTEXT), GetSysColor(COLOR_WINDOW), false},
        {"selected", 0, ODS_SELECTED, 0, 0, GetSysColor(COLOR_HIGHLIGHTTEXT), GetSysColor(COLOR_HIGHLIGHT), false},
        {"disabled", 0, ODS_SELECTED, 0x4, 0, GetSysColor(COLOR_GRAYTEXT), GetSysColor(COLOR_BTNFACE), false},
        {"greyed choice", 1, 0, 0, 16, GetSysColor(COLOR_GRAYTEXT), GetSysColor(COLOR_WINDOW), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The state stays on the shared record, so every case sets it again. The "disabled" case
        // also passes ODS_SELECTED, which shows that the disabled colours win over the highlight.
        drop->state = c.disabled;
        PlatGdiClearTextRuns();
        const LPARAM data = SendMessageW(drop->window, CB_GETITEMDATA, c.index, 0);
        EXPECT_EQ(Draw(3048, c.index, ODA_DRAWENTIRE, c.state, rect, static_cast<ULONG_PTR>(data)), 1);
        const std::vector<PLAT_GDI_TEXT_RUN> runs = Runs();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].call, static_cast<UINT>(PLAT_GDI_TEXT_EXTTEXTOUT));
        EXPECT_EQ(runs[0].rect.left, c.textLeft);
        EXPECT_EQ(runs[0].colour, c.colour);
        EXPECT_EQ(runs[0].bkColour, c.background);
        // Other option bits are masked out. ETO_OPAQUE matters because it makes the text call
        // itself fill the entry with the background colour.
        EXPECT_EQ(runs[0].format & (ETO_CLIPPED | ETO_OPAQUE), static_cast<UINT>(ETO_CLIPPED | ETO_OPAQUE));
        if (c.picture) {
            EXPECT_EQ(Pixel(7, 7), 0x808080u);
            EXPECT_EQ(Pixel(7, 4), Rgb(c.background));  // the mark's white is transparent
        }
    }
    // WM_MEASUREITEM is left to the size table.
    EXPECT_EQ(PgDispatchControlMessage(ctx_, &page_, drop, WM_MEASUREITEM, 3048, 0), 0);
}

// The check's value is found through the entry index: the item data stays the same in all four
// cases while item 350 changes the picture. The value 5 is there to show that a number other than
// 1 also draws as set.
TEST_F(PgChoiceDraw, CheckEntriesShowTheirItemsValueAndTextTwoHeightsIn) {
    ControlRecord* list = Find(2817);
    const struct {
        int64_t value;
        uint16_t disabled;
        DWORD pixel;  // the check picture at (3, 5), where 7003's tick is
        COLORREF colour;
    } cases[] = {
        {0, 0, Rgb(GetSysColor(COLOR_WINDOW)), GetSysColor(COLOR_MENUTEXT)},
        {1, 0, 0x000000, GetSysColor(COLOR_MENUTEXT)},
        {0, 0x4, 0xC0C0C0, GetSysColor(COLOR_GRAYTEXT)},
        {5, 0x4, 0x808080, GetSysColor(COLOR_GRAYTEXT)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value * 10 + c.disabled);
        list->state = c.disabled;
        OptSetItemUiValueById(ctx_, 350, c.value);  // entry 1 of the hidden-function list
        PlatGdiClearTextRuns();
        EXPECT_EQ(Draw(2817, 1, ODA_DRAWENTIRE, 0, RECT{0, 20, 100, 36}, kJobNormal), 1);
        const std::vector<PLAT_GDI_TEXT_RUN> runs = Runs();
        ASSERT_EQ(runs.size(), 1u);
        // The indent is measured from the run's own height; a run 16 high has to start at 32.
        EXPECT_EQ(runs[0].rect.left, 2 * (runs[0].rect.bottom - runs[0].rect.top));
        EXPECT_EQ(runs[0].colour, c.colour);
        // The entry starts at y 20, so the picture's point (3, 5) lies at (3, 25) in the bitmap.
        EXPECT_EQ(Pixel(3, 25), c.pixel);
    }
    // Entries without item data and other controls' items are not drawn here.
    EXPECT_EQ(Draw(2817, 1, ODA_DRAWENTIRE, 0, RECT{0, 20, 100, 36}, 0), 0);
}

// With CF_BITMAP_ENTRIES set the item data is a bitmap id; without it the same value 7003 leads to
// a text run.
TEST_F(PgChoiceDraw, PictureListDrawsEntryBitmapsOverTheBackgroundColour) {
    ControlRecord* list = Find(3047);
    list->flags |= CF_BITMAP_ENTRIES;
    // Bitmap 7003: its tick black at (3, 5), its white transparent; the rest of
    // the entry keeps the highlight.
    EXPECT_EQ(Draw(3047, 0, ODA_DRAWENTIRE, ODS_SELECTED, RECT{0, 0, 40, 20}, 7003), 1);
    EXPECT_EQ(Pixel(3, 5), 0x000000u);
    EXPECT_EQ(Pixel(5, 5), Rgb(GetSysColor(COLOR_HIGHLIGHT)));
    // This point lies to the right of the bitmap and the one before lies under its white, so
    // together they show the background was filled first and not covered.
    EXPECT_EQ(Pixel(30, 15), Rgb(GetSysColor(COLOR_HIGHLIGHT)));
    EXPECT_EQ(PlatGdiTextRunCount(), 0u);
    // Without the flag the entry's text is drawn; entries without data are not drawn.
    list->flags &= ~CF_BITMAP_ENTRIES;
    EXPECT_EQ(Draw(3047, 0, ODA_DRAWENTIRE, 0, RECT{0, 40, 40, 60}, 7003), 1);
    // The log is not cleared in between: the bitmap draw added nothing, so a count of 1 belongs to
    // the text draw alone.
    EXPECT_EQ(PlatGdiTextRunCount(), 1u);
    EXPECT_EQ(Draw(3047, 0, ODA_DRAWENTIRE, 0, RECT{0, 40, 40, 60}, 0), 0);
}

TEST_F(PgChoiceDraw, ListsAnswerTheirOwnColourMessageWithTheirBrush) {
    ControlRecord* list = Find(3047);
    UiWorkArea* ui = PgGetUiWorkArea(ctx_);
    ASSERT_NE(ui, nullptr);
    // The engine has to start before the case table is built, since the table copies the faceBrush
    // handle.
    PgStartEngine(ctx_, nullptr);  // the engine's face brush, as on a live page
    ASSERT_NE(ui->faceBrush, nullptr);
    const struct {
        uint16_t disabled;
        HWND from;
        int answer;
        HGDIOBJ brush;
    } cases[] = {
        {0, list->window, 1, GetStockObject(WHITE_BRUSH)},
        {0x8, list->window, 1, ui->faceBrush},
        {0, Find(3048)->window, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.disabled << (c.from == list->window ? " own" : " other"));
        list->state = c.disabled;
        // The result slot is reset for each case. Otherwise the face brush from the second case
        // would still be there in the third, where the message is declined and the slot must stay
        // null.
        SetWindowLongPtrW(page_.window, DWLP_MSGRESULT, 0);
        EXPECT_EQ(PgDispatchControlMessage(ctx_, &page_, list, WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc_),
                                           reinterpret_cast<LPARAM>(c.from)),
                  c.answer);
        EXPECT_EQ(GetWindowLongPtrW(page_.window, DWLP_MSGRESULT), reinterpret_cast<LONG_PTR>(c.brush));
    }
}

TEST_F(PgChoiceDraw, IconCellShowsThePresetNameInItsBottomBand) {
    // The name is stored under the entry's text plus "Name", so entry 1, "PresetList1", reads this
    // key.
    ASSERT_TRUE(StgIniWriteString(u"P1", u"PresetList1Name", u"Big paper", OptGetSettingsIniPath(ctx_)));
    ControlRecord* list = Find(2001);
    SendMessageW(list->window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"PresetList0"));
    SendMessageW(list->window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"PresetList1"));
    const struct {
        UINT state;
        COLORREF colour;
    } cases[] = {{0, 0x000000}, {ODS_SELECTED, GetSysColor(COLOR_HIGHLIGHTTEXT)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        PlatGdiClearTextRuns();
        EXPECT_EQ(Draw(2001, 1, ODA_DRAWENTIRE, c.state, RECT{0, 0, 108, 107}, 120), 1);
        const std::vector<PLAT_GDI_TEXT_RUN> runs = Runs();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].call, static_cast<UINT>(PLAT_GDI_TEXT_DRAWTEXT));
        EXPECT_EQ(std::u16string(runs[0].text), u"Big paper");
        EXPECT_EQ(runs[0].format, static_cast<UINT>(DT_CENTER | DT_NOPREFIX | DT_END_ELLIPSIS));
        EXPECT_EQ(runs[0].bkMode, TRANSPARENT);
        EXPECT_EQ(runs[0].colour, c.colour);
        EXPECT_EQ(runs[0].layout.bottom, 107);
        // The band is the text height plus 4 pixels, measured up from the cell's bottom; text 13
        // high would start at 107 - 13 - 4 = 90.
        EXPECT_EQ(runs[0].layout.top, 107 - (runs[0].rect.bottom - runs[0].rect.top) - 4);
    }
    // The DC's colours and mode are as before.
    EXPECT_EQ(GetBkMode(dc_), OPAQUE);
}

}  // namespace
