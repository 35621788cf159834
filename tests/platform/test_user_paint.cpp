// The standard controls painting themselves: the colour message each class
// sends and what it does with the parent's brush, and the classic faces
// read back from the window surfaces (pixels) and the text-run log.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commctrl.h"
#include "plat_fixture.h"
#include "plat_gdi_test.h"
#include "plat_user_internal.h"
#include "plat_user_test.h"
#include "windows.h"

namespace {

class PlatUserPaint : public PlatTest {};

// A colour message the parent got: which, and for which control.
struct Asked {
    UINT message;
    HWND control;
};
std::vector<Asked> g_asked;
HBRUSH g_brush = nullptr;  // the parent's answer to every WM_CTLCOLOR*
COLORREF g_text = 0;       // and the text colour it sets, when g_setText
bool g_setText = false;

LRESULT parent_proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC) {
        g_asked.push_back(Asked{msg, reinterpret_cast<HWND>(lParam)});
        if (g_setText) SetTextColor(reinterpret_cast<HDC>(wParam), g_text);
        return reinterpret_cast<LRESULT>(g_brush);
    }
    return DefWindowProcW(h, msg, wParam, lParam);
}

// The parent: a top-level window at (100, 100), 400 x 300.
class Parent {
public:
    Parent() {
        g_asked.clear();
        g_brush = nullptr;
        g_setText = false;
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = parent_proc;
        wc.lpszClassName = u"QPaintParent";
        EXPECT_NE(RegisterClassExW(&wc), 0);
        window = CreateWindowExW(0, u"QPaintParent", u"", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, nullptr, nullptr,
                                 nullptr, nullptr);
    }
    HWND Make(const char16_t* cls, DWORD style, int x, int y, int w, int h, int id, const char16_t* text = u"") const {
        return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, window,
                               reinterpret_cast<HMENU>(static_cast<LONG_PTR>(id)), nullptr, nullptr);
    }
    HWND window;
};

// Paints the window again (its whole client area).
void repaint(HWND h) {
    InvalidateRect(h, nullptr, TRUE);
    PlatUserRunUntilIdle();
}

// A system colour as the surfaces hold pixels (0x00RRGGBB).
DWORD sys(int index) {
    const COLORREF c = GetSysColor(index);
    return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}
DWORD rgb(COLORREF c) { return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF); }

DWORD pixel(HWND h, int x, int y) { return PlatGdiGetWindowPixel(h, x, y); }

// Whether window surfaces hold what is drawn: the checks of pixels and
// text runs need the off-screen drawing built.

// The text runs drawn on a window since the log was cleared.
std::vector<PLAT_GDI_TEXT_RUN> runs_on(HWND h) {
    std::vector<PLAT_GDI_TEXT_RUN> out;
    PLAT_GDI_TEXT_RUN run;
    for (DWORD i = 0; PlatGdiGetTextRun(i, &run); ++i)
        if (run.window == h) out.push_back(run);
    return out;
}

// The run of exactly `text` on h; the colour of the last one, or ~0u.
COLORREF colour_of(HWND h, const std::u16string& text) {
    COLORREF colour = ~0u;
    for (const PLAT_GDI_TEXT_RUN& r : runs_on(h))
        if (text == r.text) colour = r.colour;
    return colour;
}

TEST_F(PlatUserPaint, EachClassAsksItsColourMessageAndFillsWithTheBrushItIsGiven) {
    Parent p;
    const COLORREF mine = RGB(10, 120, 30);
    HBRUSH brush = CreateSolidBrush(mine);
    struct Case {
        const char* what;
        const char16_t* cls;
        DWORD style;
        UINT message;  // 0: none asked
        POINT probe;   // a pixel the parent's brush fills, or (-1, -1)
    } cases[] = {
        {"push button (system colours)", u"BUTTON", BS_PUSHBUTTON, WM_CTLCOLORBTN, {-1, -1}},
        {"check box", u"BUTTON", BS_AUTOCHECKBOX, WM_CTLCOLORSTATIC, {60, 1}},
        {"radio button", u"BUTTON", BS_AUTORADIOBUTTON, WM_CTLCOLORSTATIC, {60, 1}},
        {"group box", u"BUTTON", BS_GROUPBOX, WM_CTLCOLORSTATIC, {-1, -1}},
        {"text", u"STATIC", SS_LEFT, WM_CTLCOLORSTATIC, {70, 15}},
        {"etched line", u"STATIC", SS_ETCHEDHORZ, 0, {-1, -1}},
        {"edit", u"EDIT", WS_BORDER, WM_CTLCOLOREDIT, {70, 10}},
        {"read-only edit", u"EDIT", ES_READONLY, WM_CTLCOLORSTATIC, {70, 10}},
        {"disabled edit", u"EDIT", WS_DISABLED, WM_CTLCOLORSTATIC, {70, 10}},
        {"drop list", u"COMBOBOX", CBS_DROPDOWNLIST, WM_CTLCOLOREDIT, {10, 10}},
        {"disabled drop list", u"COMBOBOX", CBS_DROPDOWNLIST | WS_DISABLED, WM_CTLCOLORSTATIC, {10, 10}},
        {"list box", u"LISTBOX", 0, WM_CTLCOLORLISTBOX, {70, 15}},
        {"scroll bar", u"SCROLLBAR", SBS_HORZ, WM_CTLCOLORSCROLLBAR, {40, 10}},
        {"trackbar", TRACKBAR_CLASSW, 0, WM_CTLCOLORSTATIC, {2, 1}},
    };
    int id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND h = p.Make(c.cls, c.style, 10, 10, 100, 20, ++id);
        g_brush = brush;
        g_asked.clear();
        repaint(h);
        if (c.message == 0) {
            EXPECT_TRUE(g_asked.empty());
        } else {
            ASSERT_EQ(g_asked.size(), 1u);
            EXPECT_EQ(g_asked[0].message, c.message);
            EXPECT_EQ(g_asked[0].control, h);
        }
        if (c.probe.x >= 0) {
            EXPECT_EQ(pixel(h, c.probe.x, c.probe.y), rgb(mine));
            // Without a brush from the parent, the class's own background.
            g_brush = nullptr;
            repaint(h);
            EXPECT_NE(pixel(h, c.probe.x, c.probe.y), rgb(mine));
        }
        DestroyWindow(h);
    }
    g_brush = nullptr;
    DeleteObject(brush);
    // A push button's face stays the face colour whatever the parent says.
    HWND push = p.Make(u"BUTTON", BS_PUSHBUTTON, 10, 10, 100, 20, 1);
    g_brush = GetSysColorBrush(COLOR_HIGHLIGHT);
    repaint(push);
    EXPECT_EQ(pixel(push, 50, 3), sys(COLOR_3DFACE));
}

TEST_F(PlatUserPaint, PushButtonFacesByState) {
    Parent p;
    HWND push = p.Make(u"BUTTON", BS_PUSHBUTTON, 10, 10, 80, 24, 1, u"Go");
    HWND def = p.Make(u"BUTTON", BS_DEFPUSHBUTTON, 10, 40, 80, 24, 2, u"OK");
    struct Case {
        const char* what;
        HWND button;
        bool pressed, disabled;
        DWORD topLeft, inner, bottomRight;
        int label;  // the label's colour index
    } cases[] = {
        {"raised", push, false, false, sys(COLOR_3DHILIGHT), sys(COLOR_3DLIGHT), sys(COLOR_3DDKSHADOW), COLOR_BTNTEXT},
        {"pressed", push, true, false, sys(COLOR_WINDOWFRAME), sys(COLOR_3DSHADOW), sys(COLOR_WINDOWFRAME),
         COLOR_BTNTEXT},
        {"disabled", push, false, true, sys(COLOR_3DHILIGHT), sys(COLOR_3DLIGHT), sys(COLOR_3DDKSHADOW),
         COLOR_GRAYTEXT},
        // The default one: a dark frame round the raised face.
        {"default", def, false, false, sys(COLOR_WINDOWFRAME), sys(COLOR_3DHILIGHT), sys(COLOR_WINDOWFRAME),
         COLOR_BTNTEXT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SendMessageW(c.button, BM_SETSTATE, c.pressed, 0);
        EnableWindow(c.button, !c.disabled);
        PlatGdiClearTextRuns();
        repaint(c.button);
        EXPECT_EQ(pixel(c.button, 0, 0), c.topLeft);
        EXPECT_EQ(pixel(c.button, 1, 1), c.inner);
        EXPECT_EQ(pixel(c.button, 79, 23), c.bottomRight);
        EXPECT_EQ(pixel(c.button, 10, 12), sys(COLOR_3DFACE));
        const std::vector<PLAT_GDI_TEXT_RUN> runs = runs_on(c.button);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].colour, GetSysColor(c.label));
        // Centred; pressed, one pixel down and right.
        const LONG middle = (runs[0].rect.left + runs[0].rect.right) / 2;
        EXPECT_NEAR(middle, 40 + (c.pressed ? 1 : 0), 1);
        SendMessageW(c.button, BM_SETSTATE, FALSE, 0);
        EnableWindow(c.button, TRUE);
    }
    // The focus frame: a dotted rectangle 3 pixels in (4 for the default one).
    repaint(push);
    const ULONGLONG plain = PlatGdiWindowSurfaceHash(push);
    SetFocus(push);
    repaint(push);
    EXPECT_NE(PlatGdiWindowSurfaceHash(push), plain);
    int dots = 0;
    for (int x = 3; x < 77; ++x) dots += pixel(push, x, 3) != sys(COLOR_3DFACE);
    EXPECT_GE(dots, 30);
    EXPECT_EQ(pixel(push, 5, 5), sys(COLOR_3DFACE));
}

TEST_F(PlatUserPaint, CheckBoxesAndRadioButtonsShowTheirState) {
    Parent p;
    // 20 high: the 13-pixel box from (0, 3); the mark 7 x 7 from (3, 6).
    HWND box = p.Make(u"BUTTON", BS_AUTO3STATE, 10, 10, 120, 20, 1, u"Duplex");
    HWND radio = p.Make(u"BUTTON", BS_AUTORADIOBUTTON, 10, 40, 120, 20, 2, u"Portrait");
    const POINT markInk{3 + 3, 6 + 3};   // inked in every row of the mark
    const POINT markGap{3 + 6, 6 + 5};   // never inked: the inside shows
    struct Case {
        const char* what;
        UINT check;
        bool disabled;
        DWORD ink, inside;
        int label;
    } cases[] = {
        {"unchecked", BST_UNCHECKED, false, sys(COLOR_WINDOW), sys(COLOR_WINDOW), COLOR_BTNTEXT},
        {"checked", BST_CHECKED, false, sys(COLOR_WINDOWTEXT), sys(COLOR_WINDOW), COLOR_BTNTEXT},
        {"indeterminate", BST_INDETERMINATE, false, sys(COLOR_GRAYTEXT), sys(COLOR_3DFACE), COLOR_BTNTEXT},
        {"checked, disabled", BST_CHECKED, true, sys(COLOR_GRAYTEXT), sys(COLOR_3DFACE), COLOR_GRAYTEXT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SendMessageW(box, BM_SETCHECK, c.check, 0);
        EnableWindow(box, !c.disabled);
        PlatGdiClearTextRuns();
        repaint(box);
        EXPECT_EQ(pixel(box, 0, 3), sys(COLOR_3DSHADOW));  // the sunken box
        EXPECT_EQ(pixel(box, markInk.x, markInk.y), c.ink);
        EXPECT_EQ(pixel(box, markGap.x, markGap.y), c.inside);
        EXPECT_EQ(colour_of(box, u"Duplex"), GetSysColor(c.label));
    }
    EnableWindow(box, TRUE);
    // The radio's dot at the circle's centre (6, 9); the ring's edge.
    repaint(radio);
    EXPECT_EQ(pixel(radio, 6, 9), sys(COLOR_WINDOW));
    EXPECT_EQ(pixel(radio, 6, 3), sys(COLOR_3DSHADOW));
    SendMessageW(radio, BM_SETCHECK, BST_CHECKED, 0);
    repaint(radio);
    EXPECT_EQ(pixel(radio, 5, 8), sys(COLOR_WINDOWTEXT));
    EXPECT_EQ(pixel(radio, 6, 9), sys(COLOR_WINDOWTEXT));
    // The parent's text colour writes the label.
    g_setText = true;
    g_text = RGB(200, 0, 0);
    PlatGdiClearTextRuns();
    repaint(radio);
    EXPECT_EQ(colour_of(radio, u"Portrait"), RGB(200, 0, 0));
}

TEST_F(PlatUserPaint, ListsShowTheSelectionOnTheHighlight) {
    Parent p;
    HWND list = p.Make(u"LISTBOX", LBS_NOTIFY, 10, 10, 100, 52, 1);  // four rows of 13
    for (const char16_t* s : {u"A4", u"A3", u"Letter", u"Legal", u"B5"})
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendMessageW(list, LB_SETCURSEL, 1, 0);
    PlatGdiClearTextRuns();
    repaint(list);
    EXPECT_EQ(pixel(list, 90, 13 + 6), sys(COLOR_HIGHLIGHT));
    EXPECT_EQ(pixel(list, 90, 6), sys(COLOR_WINDOW));
    EXPECT_EQ(colour_of(list, u"A3"), GetSysColor(COLOR_HIGHLIGHTTEXT));
    EXPECT_EQ(colour_of(list, u"A4"), GetSysColor(COLOR_WINDOWTEXT));
    EXPECT_EQ(colour_of(list, u"B5"), ~0u);  // below the last row shown
    // Scrolled: drawn from the top index.
    SendMessageW(list, LB_SETTOPINDEX, 1, 0);
    PlatGdiClearTextRuns();
    repaint(list);
    EXPECT_EQ(pixel(list, 90, 6), sys(COLOR_HIGHLIGHT));
    EXPECT_EQ(colour_of(list, u"A4"), ~0u);
    EXPECT_EQ(colour_of(list, u"B5"), GetSysColor(COLOR_WINDOWTEXT));

    // The drop list: the selected text in its field, highlighted while it
    // has the focus; the dropped list marks the selected item.
    HWND combo = p.Make(u"COMBOBOX", CBS_DROPDOWNLIST, 150, 10, 120, 100, 2);
    for (const char16_t* s : {u"A4", u"A3", u"Letter"})
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendMessageW(combo, CB_SETCURSEL, 2, 0);
    PlatGdiClearTextRuns();
    repaint(combo);
    EXPECT_EQ(colour_of(combo, u"Letter"), GetSysColor(COLOR_WINDOWTEXT));
    EXPECT_EQ(pixel(combo, 0, 0), sys(COLOR_3DSHADOW));
    EXPECT_EQ(pixel(combo, 90, 10), sys(COLOR_WINDOW));
    SetFocus(combo);
    PlatGdiClearTextRuns();
    repaint(combo);
    EXPECT_EQ(colour_of(combo, u"Letter"), GetSysColor(COLOR_HIGHLIGHTTEXT));
    EXPECT_EQ(pixel(combo, 80, 10), sys(COLOR_HIGHLIGHT));
    // The drop button: a raised face, its arrow at the centre.
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(SendMessageW(combo, CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(&info)));
    const RECT& b = info.rcButton;
    EXPECT_EQ(pixel(combo, b.left, b.top), sys(COLOR_3DHILIGHT));
    EXPECT_EQ(pixel(combo, (b.left + b.right) / 2, (b.top + b.bottom) / 2), sys(COLOR_BTNTEXT));
    PlatGdiClearTextRuns();
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    PlatUserRunUntilIdle();
    ASSERT_TRUE(SendMessageW(combo, CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(&info)));
    EXPECT_EQ(colour_of(info.hwndList, u"Letter"), GetSysColor(COLOR_HIGHLIGHTTEXT));
    EXPECT_EQ(colour_of(info.hwndList, u"A4"), GetSysColor(COLOR_WINDOWTEXT));
    EXPECT_EQ(pixel(info.hwndList, 110, 1 + 2 * 13 + 6), sys(COLOR_HIGHLIGHT));
    EXPECT_EQ(pixel(info.hwndList, 0, 0), sys(COLOR_WINDOWFRAME));
    // Disabled: grey text, no highlight.
    SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
    EnableWindow(combo, FALSE);
    PlatGdiClearTextRuns();
    repaint(combo);
    EXPECT_EQ(colour_of(combo, u"Letter"), GetSysColor(COLOR_GRAYTEXT));
}

// A list box with WS_VSCROLL shows its scroll bar along the right edge
// while its items overflow (always with LBS_DISABLENOSCROLL); the items
// are as wide as the rest, and a press on the bar's arrows or track scrolls.
TEST_F(PlatUserPaint, ListBoxesShowAVerticalScrollBarWhenTheirItemsOverflow) {
    const struct {
        DWORD style;
        int items;
        bool bar;
    } cases[] = {
        {WS_VSCROLL, 10, true},                        // ten items, four rows shown
        {WS_VSCROLL, 4, false},                        // they fit: no bar
        {WS_VSCROLL | LBS_DISABLENOSCROLL, 4, true},   // a bar all the same
        {0, 10, false},                                // no WS_VSCROLL: no bar
    };
    Parent p;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const int x = 10 + static_cast<int>(i) * 100;
        HWND list = p.Make(u"LISTBOX", LBS_NOTIFY | cases[i].style, x % 400, 10 + x / 400 * 70, 100, 52,
                           static_cast<int>(i) + 1);  // four rows of 13
        for (int k = 0; k < cases[i].items; ++k)
            SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Item"));
        repaint(list);
        const int bar = GetSystemMetrics(SM_CXVSCROLL);
        RECT item{};
        SendMessageW(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
        EXPECT_EQ(item.right, cases[i].bar ? 100 - bar : 100);
        // The up arrow's raised face and its arrow, the down arrow's face.
        EXPECT_EQ(pixel(list, 100 - bar, 0), cases[i].bar ? sys(COLOR_3DHILIGHT) : sys(COLOR_WINDOW));
        EXPECT_EQ(pixel(list, 100 - bar + 4, 52 - 4), cases[i].bar ? sys(COLOR_3DFACE) : sys(COLOR_WINDOW));
        if (!cases[i].bar) continue;
        const bool scrolls = cases[i].items > 4;
        EXPECT_EQ(pixel(list, 100 - bar / 2 - 1, 17 / 2), sys(scrolls ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
        // The down arrow scrolls by an item, the track below the thumb by
        // a page (three items), the up arrow back by one.
        RECT r{};
        GetWindowRect(list, &r);
        std::vector<LRESULT> tops;
        for (int y : {52 - 3, 52 - 20, 2}) {
            PlatUserClickAt(r.right - 3, r.top + y, PLAT_MOUSE_LEFT, 1, 0);
            tops.push_back(SendMessageW(list, LB_GETTOPINDEX, 0, 0));
        }
        EXPECT_EQ(tops, scrolls ? (std::vector<LRESULT>{1, 4, 3}) : (std::vector<LRESULT>{0, 0, 0}));
        EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);  // the bar selects nothing
    }
}

TEST_F(PlatUserPaint, EditsDrawTheirTextSelectionAndPasswordCharacters) {
    Parent p;
    HWND edit = p.Make(u"EDIT", WS_BORDER, 10, 10, 120, 22, 1, u"hello");
    HWND secret = p.Make(u"EDIT", ES_PASSWORD, 10, 40, 120, 22, 2, u"abc");
    PlatGdiClearTextRuns();
    repaint(edit);
    repaint(secret);
    EXPECT_EQ(pixel(edit, 0, 0), sys(COLOR_3DSHADOW));
    EXPECT_EQ(pixel(edit, 1, 1), sys(COLOR_3DDKSHADOW));
    EXPECT_EQ(pixel(edit, 119, 21), sys(COLOR_3DHILIGHT));
    EXPECT_EQ(pixel(edit, 110, 10), sys(COLOR_WINDOW));
    EXPECT_EQ(colour_of(edit, u"hello"), GetSysColor(COLOR_WINDOWTEXT));
    EXPECT_EQ(colour_of(secret, u"***"), GetSysColor(COLOR_WINDOWTEXT));
    EXPECT_EQ(colour_of(secret, u"abc"), ~0u);

    // A selection shows only while focused: "ell" on the highlight.
    SendMessageW(edit, EM_SETSEL, 1, 4);
    PlatGdiClearTextRuns();
    repaint(edit);
    EXPECT_EQ(colour_of(edit, u"hello"), GetSysColor(COLOR_WINDOWTEXT));
    SetFocus(edit);
    PlatGdiClearTextRuns();
    repaint(edit);
    EXPECT_EQ(colour_of(edit, u"h"), GetSysColor(COLOR_WINDOWTEXT));
    EXPECT_EQ(colour_of(edit, u"ell"), GetSysColor(COLOR_HIGHLIGHTTEXT));
    EXPECT_EQ(colour_of(edit, u"o"), GetSysColor(COLOR_WINDOWTEXT));
    PLAT_GDI_TEXT_RUN first{}, marked{};
    for (const PLAT_GDI_TEXT_RUN& r : runs_on(edit)) {
        if (std::u16string(r.text) == u"h") first = r;
        if (std::u16string(r.text) == u"ell") marked = r;
    }
    EXPECT_EQ(marked.rect.left, first.rect.right);
    EXPECT_EQ(pixel(edit, (marked.rect.left + marked.rect.right) / 2, marked.rect.bottom - 1),
              sys(COLOR_HIGHLIGHT));

    // Disabled: grey text on the face colour.
    EnableWindow(edit, FALSE);
    PlatGdiClearTextRuns();
    repaint(edit);
    EXPECT_EQ(colour_of(edit, u"hello"), GetSysColor(COLOR_GRAYTEXT));
    EXPECT_EQ(pixel(edit, 110, 10), sys(COLOR_3DFACE));
}

TEST_F(PlatUserPaint, StaticsScrollBarsAndTrackbars) {
    Parent p;
    // Text: aligned by style, grey when disabled.
    HWND centred = p.Make(u"STATIC", SS_CENTER, 10, 10, 200, 20, 1, u"Paper");
    HWND right = p.Make(u"STATIC", SS_RIGHT | WS_DISABLED, 10, 40, 200, 20, 2, u"Paper");
    PlatUserRunUntilIdle();  // made visible: painted once already
    PlatGdiClearTextRuns();
    repaint(centred);
    repaint(right);
    const std::vector<PLAT_GDI_TEXT_RUN> c = runs_on(centred), r = runs_on(right);
    ASSERT_EQ(c.size(), 1u);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NEAR((c[0].rect.left + c[0].rect.right) / 2, 100, 1);
    EXPECT_EQ(r[0].rect.right, 200);
    EXPECT_EQ(c[0].colour, GetSysColor(COLOR_WINDOWTEXT));
    EXPECT_EQ(r[0].colour, GetSysColor(COLOR_GRAYTEXT));

    // A bitmap static draws its bitmap at the top left.
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 4, 3);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(memory, bitmap);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    const RECT all{0, 0, 4, 3};
    FillRect(memory, &all, red);
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    HWND picture = p.Make(u"STATIC", SS_BITMAP, 10, 70, 20, 20, 3);
    SendMessageW(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
    repaint(picture);
    EXPECT_EQ(pixel(picture, 0, 0), 0xFF0000u);
    EXPECT_EQ(pixel(picture, 3, 2), 0xFF0000u);
    EXPECT_EQ(pixel(picture, 4, 2), sys(COLOR_3DFACE));
    HWND etched = p.Make(u"STATIC", SS_ETCHEDFRAME, 40, 70, 20, 20, 4);
    repaint(etched);
    EXPECT_EQ(pixel(etched, 0, 0), sys(COLOR_3DSHADOW));
    EXPECT_EQ(pixel(etched, 19, 19), sys(COLOR_3DHILIGHT));

    // Scroll bar 100 x 17: arrows of 17, the thumb at the start.
    HWND bar = p.Make(u"SCROLLBAR", SBS_HORZ, 10, 100, 100, 17, 5);
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 9, 5, 0, 0};
    SetScrollInfo(bar, SB_CTL, &si, TRUE);
    repaint(bar);
    EXPECT_EQ(pixel(bar, 0, 0), sys(COLOR_3DHILIGHT));         // the left arrow's face
    EXPECT_EQ(pixel(bar, 8, 8), sys(COLOR_BTNTEXT));           // its triangle
    EXPECT_EQ(pixel(bar, 17, 0), sys(COLOR_3DHILIGHT));        // the thumb
    EXPECT_EQ(pixel(bar, 80, 8), sys(COLOR_SCROLLBAR));        // the track
    EnableScrollBar(bar, SB_CTL, ESB_DISABLE_LTUP);
    repaint(bar);
    EXPECT_EQ(pixel(bar, 8, 8), sys(COLOR_GRAYTEXT));
    EXPECT_EQ(pixel(bar, 91, 8), sys(COLOR_BTNTEXT));

    // Trackbar 117 x 30: the channel from 6 to 111, 9 to 15, the thumb
    // 11 wide at the position, ticks below it at both ends.
    HWND track = p.Make(TRACKBAR_CLASSW, TBS_AUTOTICKS, 10, 130, 117, 30, 6);
    SendMessageW(track, TBM_SETTICFREQ, 50, 0);
    SendMessageW(track, TBM_SETPOS, TRUE, 100);
    repaint(track);
    RECT thumb{};
    SendMessageW(track, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    EXPECT_EQ(thumb.left, 103);
    EXPECT_EQ(pixel(track, 30, 11), sys(COLOR_WINDOW));        // inside the channel
    EXPECT_EQ(pixel(track, 30, 10), sys(COLOR_3DDKSHADOW));    // its sunken edge
    EXPECT_EQ(pixel(track, 103, 2), sys(COLOR_3DHILIGHT));     // the thumb's face
    EXPECT_EQ(pixel(track, 108, 12), sys(COLOR_3DFACE));
    for (int x : {8, 58, 108}) EXPECT_EQ(pixel(track, x, 23), sys(COLOR_WINDOWTEXT)) << x;
    EXPECT_EQ(pixel(track, 30, 23), sys(COLOR_3DFACE));
    DeleteObject(red);
    DeleteObject(bitmap);
}

}  // namespace
