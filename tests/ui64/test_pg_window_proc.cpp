// The control window procedure on a live engine page: what keys, characters
// and pastes reach number and text edits (the display language's
// separator, the byte budget of an 8-bit item under a double-byte code
// page), arrow stepping, the ends of an engine-painted slider at their
// limits, the hand cursor over hot controls, clicks on pictures through a
// link and a radio group, and the auto-repeat of a stepping button on the
// window system's virtual clock.
//
// The page is one of the model's dialogs whose records the test replaces
// with its own, run by the engine's page procedure, so every action takes
// the way a user's input takes: hit test, WM_SETCURSOR, the control's
// window procedure, the engine.

#include <iterator>
#include <string>
#include <vector>

#include "option/opt_devmode.h"
#include "pg_draw.h"
#include "pg_page_fixture.h"
#include "pg_value.h"
#include "ui_driver.h"

namespace {

constexpr uint16_t kPage = 1012;  // a plain sub-dialog of the model; its records are the test's

constexpr uint16_t kUserEdit = 3001;    // qdmUserID: 9-byte 8-bit item, String feature made MultiByte
constexpr uint16_t kAsciiEdit = 3002;   // wdmWmChar: String feature of the ASCII class
constexpr uint16_t kCodeEdit = 3006;    // qdmUserCode: a secret the job header sends as a PJL string
constexpr uint16_t kMarginEdit = 3004;  // qdmShiftMarginX: display units, -2362..2362 dots
constexpr uint16_t kScaleEdit = 3005;   // qdmScaleH: 25..400
constexpr uint16_t kSignedEdit = 3007;  // qdmBrightness: -50..50
constexpr uint16_t kSlider = 3010;      // engine-painted slider over wdmWmDensity 0..100
constexpr uint16_t kStepButton = 3020;  // kind 5: one step of +1 on kSlider
constexpr uint16_t kPictureList = 3030; // always hot
constexpr uint16_t kLabel = 3031;       // a text: never hot
constexpr uint16_t kRadioA = 3041;      // a radio group over qdmScaleV, symbol kGroup
constexpr uint16_t kRadioB = 3042;
constexpr uint16_t kRadioC = 3043;
constexpr uint16_t kLinkedPicture = 3050;  // linked to kRadioB
constexpr uint16_t kGroupPicture = 3051;   // linked to the group's symbol
constexpr int16_t kGroup = 7000;           // no control has this id

const uint16_t kTrackMember[4] = {3, 1, 10, 6162};  // kind 3: line 1, page 10, track picture

// A stepping member (kind 5): one step of +1 on kSlider.
const StepRow kStepRows[1] = {{kSlider, {}, 1, {}}};
const StepMember kStepMember{{MEMBER_KIND_STEPS}, 1, kStepRows};

const char kScript[] =
    "dialog 1012 0 0 400 300 0x10000000 \"Window procedure\"\n"
    "control EDIT 3001 10 10 100 14 0x50010080 \"\"\n"
    "control EDIT 3002 10 30 100 14 0x50010080 \"\"\n"
    "control EDIT 3004 10 70 100 14 0x50010080 \"\"\n"
    "control EDIT 3005 10 90 100 14 0x50010080 \"\"\n"
    "control EDIT 3006 10 110 100 14 0x50010080 \"\"\n"
    "control EDIT 3007 10 130 100 14 0x50010080 \"\"\n"
    "control SCROLLBAR 3010 150 30 120 16 0x50000000 \"\"\n"
    "control BUTTON 3020 150 60 30 14 0x50010000 \"+\"\n"
    "control LISTBOX 3030 150 90 60 40 0x50000001 \"\"\n"
    "control STATIC 3031 150 140 60 12 0x50000000 \"Label\"\n"
    "control BUTTON 3041 10 150 80 12 0x50000009 \"A\"\n"
    "control BUTTON 3042 10 164 80 12 0x50000009 \"B\"\n"
    "control BUTTON 3043 10 178 80 12 0x50000009 \"C\"\n"
    "control STATIC 3050 100 150 40 30 0x50000000 \"\"\n"
    "control STATIC 3051 100 190 40 30 0x50000000 \"\"\n"
    "end\n";

// Something the test does to the held button at 450 ms, from a timer of
// the dialog (its messages reach the thread's queue as the user's would).
enum class MidHold { None, Destroy, LoseCapture, CancelMode };
MidHold g_midHold = MidHold::None;
HWND g_heldButton = nullptr;
void CALLBACK act_mid_hold(HWND window, UINT, UINT_PTR id, DWORD) {
    KillTimer(window, id);
    switch (g_midHold) {
    case MidHold::Destroy: DestroyWindow(g_heldButton); break;
    case MidHold::LoseCapture: ReleaseCapture(); break;
    case MidHold::CancelMode: PostMessageW(g_heldButton, WM_CANCELMODE, 0, 0); break;
    case MidHold::None: break;
    }
}

class PgWindowProc : public PgPageTest {
protected:
    void EditModel() override {
        // The user name takes any 8-bit text, so the byte budget alone limits it.
        ReplaceInModel("*OpenUI *QPD_qdmUserID: String\r\n*StringValue: 8 ASCII",
                       "*OpenUI *QPD_qdmUserID: String\r\n*StringValue: 8 MultiByte");
    }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PgPageTest::SetUp());
        DWORD bad = 0;
        ASSERT_TRUE(PlatRegisterResourceScript(u"", kScript, &bad)) << "line " << bad;
        records_ = {Control(kUserEdit, CTL_EDIT, ITEM_qdmUserID),
                    Control(kAsciiEdit, CTL_EDIT, ITEM_wdmWmChar),
                    Control(kCodeEdit, CTL_EDIT, ITEM_qdmUserCode),
                    Control(kMarginEdit, CTL_NUMBER_EDIT, ITEM_qdmShiftMarginX),
                    Control(kScaleEdit, CTL_NUMBER_EDIT, ITEM_qdmScaleH),
                    Control(kSignedEdit, CTL_NUMBER_EDIT, ITEM_qdmBrightness),
                    Control(kSlider, CTL_SLIDER_84, ITEM_wdmWmDensity),
                    Control(kStepButton, CTL_BUTTON, 0),
                    Control(kPictureList, CTL_PICTURE_LIST, 0),
                    Control(kLabel, CTL_TEXT, 0),
                    Control(kRadioA, CTL_RADIO, ITEM_qdmScaleV, false),
                    Control(kRadioB, CTL_RADIO, ITEM_qdmScaleV, false),
                    Control(kRadioC, CTL_RADIO, ITEM_qdmScaleV, false),
                    Control(kLinkedPicture, CTL_PICTURE, 0),
                    Control(kGroupPicture, CTL_PICTURE, 0)};
        for (uint16_t id : {kUserEdit, kAsciiEdit, kMarginEdit, kScaleEdit, kSignedEdit, kSlider}) {
            ASSERT_NE(Rec(id)->item, nullptr) << id;
            ASSERT_NE(Rec(id)->node, nullptr) << id;
        }
        Rec(kMarginEdit)->flags |= CF_DISPLAY_UNITS;
        Rec(kSlider)->member = reinterpret_cast<const ControlMember*>(kTrackMember);
        Rec(kStepButton)->member = &kStepMember.head;
        for (uint16_t id : {kRadioA, kRadioB, kRadioC}) Rec(id)->symbol = kGroup;
        Rec(kLinkedPicture)->linkedId = kRadioB;
        Rec(kGroupPicture)->linkedId = kGroup;

        // The engine starts on the model's own records (the hand cursors
        // are loaded then); the page then shows the test's.
        dialog_ = OptFindDialog(ctx_, kPage);
        ASSERT_NE(dialog_, nullptr);
        PgStartEngine(ctx_, dialog_);
        OptSetItemUiValueById(ctx_, ITEM_qdmScaleH, 200);
        OptSetItemUiValueById(ctx_, ITEM_qdmScaleV, kRadioA);
        OptSetItemUiValueById(ctx_, ITEM_wdmWmDensity, 50);
        window_ = ShowEnginePage(dialog_, records_);
        ASSERT_NE(window_, nullptr);
    }

    void TearDown() override {
        PlatSetProfileValue("CodePage", "1252");
        if (OpenClipboard(nullptr)) {
            EmptyClipboard();
            CloseClipboard();
        }
        g_midHold = MidHold::None;
        g_heldButton = nullptr;
        PgPageTest::TearDown();
    }

    ControlRecord* Rec(uint16_t id) {
        for (ControlRecord& c : records_)
            if (c.controlId == id) return &c;
        return nullptr;
    }
    UiControl Ctl(uint16_t id) const { return UiDriver::Ctl(window_, id); }
    HWND Wnd(uint16_t id) const { return Ctl(id).Handle(); }
    int64_t Ui(uint16_t item) const { return OptGetItemUiValueById(ctx_, item, nullptr); }
    RECT Frame(uint16_t id) const {
        RECT r{};
        GetWindowRect(Wnd(id), &r);
        return r;
    }
    POINT Centre(uint16_t id) const {
        const RECT r = Frame(id);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    void SetText(uint16_t id, const std::u16string& text) {
        SetWindowTextW(Wnd(id), text.c_str());
        UiDriver::RunUntilIdle();
    }
    void Select(uint16_t id, int from, int to) { SendMessageW(Wnd(id), EM_SETSEL, static_cast<WPARAM>(from), to); }
    void SetDecimalComma(bool comma) {
        OptSetItemValue(ctx_, ITEM_qdmLanguageID, comma ? 2 : 1);
        PgRefreshPage(ctx_, dialog_, 0);
    }
    void SetMetric(bool metric) {
        OptSetItemValue(ctx_, ITEM_qdmDspUnit, metric ? 0 : 1);
        PgRefreshPage(ctx_, dialog_, 0);
    }
    UiWorkArea* Ui() { return PgGetUiWorkArea(ctx_); }

    // Holds the stepping button from now (virtual time), with the release
    // queued releaseMs later; answers the steps made on the slider's item.
    int64_t HoldStepButton(DWORD releaseMs) {
        const int64_t before = Ui(ITEM_wdmWmDensity);
        const POINT at = Centre(kStepButton);
        PlatUserQueueMouseEvent(WM_LBUTTONUP, at.x, at.y, 0, releaseMs);
        PlatUserMouseEvent(WM_LBUTTONDOWN, at.x, at.y, MK_LBUTTON);
        UiDriver::RunUntilIdle();
        return Ui(ITEM_wdmWmDensity) - before;
    }

    std::vector<ControlRecord> records_;
    DialogRecord* dialog_ = nullptr;
    HWND window_ = nullptr;
};

// ---------------------------------------------------------------- keys and characters

// A minus sign passes only as the first character of an edit whose item
// goes below zero (brightness, -50..50), never on the scale (25..400) nor
// on an edit in display units, whose lengths are shown from zero up (the
// shift, -2362..2362 dots); typed after moving the caret to the start, it
// passes once.
TEST_F(PgWindowProc, NumberEditsTakeDigitsBackspaceTheLanguagesSeparatorAndALeadingMinusOnly) {
    const struct {
        uint16_t edit;
        bool comma;
        std::u16string typed;
        std::u16string atStart;  // typed next with the caret at the start
        std::u16string shown;
    } cases[] = {
        {kScaleEdit, false, u"1a2", u"", u"12"},
        {kScaleEdit, false, u"2x-+ 5", u"", u"25"},
        {kScaleEdit, false, u"2.5", u"", u"2.5"},
        {kScaleEdit, false, u"2,5", u"", u"25"},
        {kScaleEdit, true, u"2,5", u"", u"2,5"},
        {kScaleEdit, true, u"2.5", u"", u"25"},
        {kScaleEdit, false, u"123\b", u"", u"12"},
        {kScaleEdit, false, u"-7", u"", u"7"},
        {kScaleEdit, false, u"7", u"-", u"7"},
        {kSignedEdit, false, u"-7", u"", u"-7"},
        {kSignedEdit, false, u"7-", u"", u"7"},
        {kSignedEdit, false, u"--7", u"", u"-7"},
        {kSignedEdit, false, u"7", u"-", u"-7"},
        {kSignedEdit, false, u"-7", u"-", u"-7"},
        {kSignedEdit, false, u"-\b3", u"", u"3"},
        {kMarginEdit, false, u"-2.5", u"", u"2.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed.begin(), c.typed.end()) + " | " +
                     std::string(c.atStart.begin(), c.atStart.end()) + " on " + std::to_string(c.edit));
        SetDecimalComma(c.comma);
        ASSERT_TRUE(Ctl(c.edit).Focus());
        Select(c.edit, 0, -1);
        ASSERT_TRUE(Ctl(c.edit).Type(c.typed));
        if (!c.atStart.empty()) {
            Select(c.edit, 0, 0);
            ASSERT_TRUE(Ctl(c.edit).Type(c.atStart));
        }
        EXPECT_EQ(Ctl(c.edit).Text(), c.shown);
    }
    // The key test itself, without a context: the point is the separator.
    EXPECT_EQ(PgIsNumberKey(nullptr, TEXT('.')), 1);
    EXPECT_EQ(PgIsNumberKey(nullptr, TEXT('-')), 0);
}

TEST_F(PgWindowProc, ArrowKeysStepANumberEditWithinItsRange) {
    SetMetric(true);
    const int64_t tenthMm = OptDisplayUnitsToDots(ctx_, 0, 1);
    ASSERT_GT(tenthMm, 1);
    const struct {
        const char* name;
        uint16_t edit;
        uint16_t item;
        bool noArrowStep;
        int64_t start;
        UINT key;
        int64_t after;
        int events;  // event 55
    } cases[] = {
        {"up one", kScaleEdit, ITEM_qdmScaleH, false, 200, VK_UP, 201, 1},
        {"down one", kScaleEdit, ITEM_qdmScaleH, false, 200, VK_DOWN, 199, 1},
        {"up to the maximum", kScaleEdit, ITEM_qdmScaleH, false, 399, VK_UP, 400, 1},
        {"at the maximum", kScaleEdit, ITEM_qdmScaleH, false, 400, VK_UP, 400, 0},
        {"at the minimum", kScaleEdit, ITEM_qdmScaleH, false, 25, VK_DOWN, 25, 0},
        {"past the maximum comes back to it", kScaleEdit, ITEM_qdmScaleH, false, 410, VK_UP, 400, 1},
        {"one display unit in dots", kMarginEdit, ITEM_qdmShiftMarginX, false, 0, VK_UP, tenthMm, 1},
        {"not for an edit without arrow steps", kScaleEdit, ITEM_qdmScaleH, true, 200, VK_UP, 200, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.noArrowStep)
            Rec(c.edit)->flags |= CF_NO_ARROW_STEP;
        else
            Rec(c.edit)->flags &= ~CF_NO_ARROW_STEP;
        ASSERT_TRUE(Ctl(c.edit).Focus());
        OptSetItemUiValueById(ctx_, c.item, c.start);
        PgRefreshPage(ctx_, dialog_, 1);
        recorder_ = PgPageRecorder{};
        ASSERT_TRUE(UiDriver::KeyDown(c.key));
        ASSERT_TRUE(UiDriver::KeyUp(c.key));
        EXPECT_EQ(Ui(c.item), c.after);
        EXPECT_EQ(recorder_.Count(OPT_EVENT_NUMBER_EDIT_STEPPED), c.events);
    }
    // The page shows the stepped value.
    EXPECT_EQ(Ctl(kMarginEdit).Text(), u"0.1mm");
}

TEST_F(PgWindowProc, TextEditsKeepTheirItemsByteBudget) {
    SendMessageW(Wnd(kUserEdit), EM_LIMITTEXT, 100, 0);  // the budget alone limits
    const struct {
        const char* name;
        const char* codePage;
        uint16_t edit;
        std::u16string start;
        int selFrom, selTo;  // -1: the caret at the end
        std::u16string typed;
        std::u16string shown;
    } cases[] = {
        {"the ninth byte is dropped", "1252", kUserEdit, u"1234567", -1, -1, u"89", u"12345678"},
        {"backspace passes a full field", "1252", kUserEdit, u"12345678", -1, -1, u"\b", u"1234567"},
        {"the selection makes room", "1252", kUserEdit, u"12345678", 0, 8, u"9", u"9"},
        {"a double-byte character fits two bytes", "932", kUserEdit, u"123456", -1, -1, u"\u3042", u"123456\u3042"},
        {"not one byte", "932", kUserEdit, u"1234567", -1, -1, u"\u3042", u"1234567"},
        {"one byte still takes a single-byte one", "932", kUserEdit, u"1234567", -1, -1, u"8", u"12345678"},
        {"the ASCII class takes letters and digits", "1252", kAsciiEdit, u"", -1, -1, u"a-b_1 \u00e9Z", u"ab1Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlatSetProfileValue("CodePage", c.codePage);
        ASSERT_TRUE(Ctl(c.edit).Focus());
        SetText(c.edit, c.start);
        const int end = static_cast<int>(c.start.size());
        Select(c.edit, c.selFrom < 0 ? end : c.selFrom, c.selTo < 0 ? end : c.selTo);
        ASSERT_TRUE(Ctl(c.edit).Type(c.typed));
        EXPECT_EQ(Ctl(c.edit).Text(), c.shown);
    }
}

TEST_F(PgWindowProc, PasteIntoAFullTextEditOnlyOverASelection) {
    SendMessageW(Wnd(kUserEdit), EM_LIMITTEXT, 100, 0);
    const struct {
        const char* name;
        std::u16string start;
        int selFrom, selTo;
        std::string pasted;
        std::u16string shown;
    } cases[] = {
        {"full", u"12345678", 8, 8, "x", u"12345678"},
        {"full, over a selection", u"12345678", 0, 2, "ab", u"ab345678"},
        {"room left", u"1234567", 7, 7, "x", u"1234567x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Ctl(kUserEdit).Focus());
        SetText(kUserEdit, c.start);
        Select(kUserEdit, c.selFrom, c.selTo);
        ASSERT_TRUE(Ctl(kUserEdit).Paste(c.pasted));
        EXPECT_EQ(Ctl(kUserEdit).Text(), c.shown);
    }
}

// A user code, password or key goes to the printer as typed inside a PJL
// string, which cannot carry a double quote: its edit takes none, typed or
// pasted; other edits take it.
TEST_F(PgWindowProc, SecretEditsTakeNoDoubleQuote) {
    SendMessageW(Wnd(kCodeEdit), EM_LIMITTEXT, 100, 0);
    SendMessageW(Wnd(kUserEdit), EM_LIMITTEXT, 100, 0);
    const struct {
        uint16_t edit;
        std::u16string typed;
        std::string pasted;
        std::u16string shown;
    } cases[] = {
        {kCodeEdit, u"1\"2", "", u"12"},
        {kCodeEdit, u"", "3\"4", u""},
        {kCodeEdit, u"", "56", u"56"},
        {kUserEdit, u"a\"b", "", u"a\"b"},
        {kUserEdit, u"", "c\"d", u"c\"d"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const auto& c = cases[i];
        PlatSetProfileValue("CodePage", "1252");
        ASSERT_TRUE(Ctl(c.edit).Focus());
        SetText(c.edit, u"");
        if (!c.typed.empty()) {
            ASSERT_TRUE(Ctl(c.edit).Type(c.typed));
        }
        if (!c.pasted.empty()) {
            ASSERT_TRUE(Ctl(c.edit).Paste(c.pasted));
        }
        EXPECT_EQ(Ctl(c.edit).Text(), c.shown);
    }
}

// ---------------------------------------------------------------- hit tests and clicks

TEST_F(PgWindowProc, ASliderEndAtItsLimitOnlyBeeps) {
    const RECT r = Frame(kSlider);
    const int y = (r.top + r.bottom) / 2;
    const struct {
        const char* name;
        int64_t start;
        bool leftEnd;
        DWORD beeps;
        int64_t after;
    } cases[] = {
        {"minus end at the minimum", 0, true, 1, 0},
        {"plus end at the maximum", 100, false, 1, 100},
        {"minus end above the minimum", 50, true, 0, 49},
        {"plus end at the minimum", 0, false, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OptSetItemUiValueById(ctx_, ITEM_wdmWmDensity, c.start);
        PgRefreshPage(ctx_, dialog_, 1);
        const DWORD beeps = UiDriver::Beeps();
        UiDriver::Click(c.leftEnd ? r.left + 2 : r.right - 3, y);
        EXPECT_EQ(UiDriver::Beeps() - beeps, c.beeps);
        EXPECT_EQ(Ui(ITEM_wdmWmDensity), c.after);
    }
}

TEST_F(PgWindowProc, TheHandShowsOverHotControlsAndTheCursorComesBack) {
    UiWorkArea* ui = Ui();
    ASSERT_NE(ui, nullptr);
    ASSERT_NE(ui->cursors[0], nullptr);
    ASSERT_NE(ui->cursors[1], nullptr);
    HCURSOR before = LoadCursorW(nullptr, IDC_ARROW);
    SetCursor(before);

    const POINT list = Centre(kPictureList);
    ASSERT_TRUE(UiDriver::MoveMouse(list.x, list.y));
    EXPECT_EQ(GetCursor(), ui->cursors[0]);
    EXPECT_EQ(ui->savedCursor, before);

    PlatUserMouseEvent(WM_LBUTTONDOWN, list.x, list.y, MK_LBUTTON);
    UiDriver::RunUntilIdle();
    EXPECT_EQ(GetCursor(), ui->cursors[1]);  // pressed
    PlatUserMouseEvent(WM_LBUTTONUP, list.x, list.y, 0);
    UiDriver::RunUntilIdle();
    EXPECT_EQ(GetCursor(), ui->cursors[0]);

    // A text is no hot area: the cursor the hand replaced comes back.
    const POINT label = Centre(kLabel);
    ASSERT_TRUE(UiDriver::MoveMouse(label.x, label.y));
    EXPECT_EQ(GetCursor(), before);
    EXPECT_EQ(ui->savedCursor, nullptr);

    // A greyed list is not hot.
    Rec(kPictureList)->state = 0x4;
    ASSERT_TRUE(UiDriver::MoveMouse(list.x, list.y));
    EXPECT_EQ(GetCursor(), before);
}

TEST_F(PgWindowProc, PictureClicksActOnTheLinkedControlOrTheNextRadioButton) {
    // A link to a control id: the picture selects that radio button.
    OptSetItemUiValueById(ctx_, ITEM_qdmScaleV, kRadioA);
    ASSERT_TRUE(Ctl(kLinkedPicture).Click());
    EXPECT_EQ(Ui(ITEM_qdmScaleV), kRadioB);
    EXPECT_EQ(GetFocus(), Wnd(kRadioB));

    // A link to a group's symbol: each click checks the next button, wrapping.
    const struct {
        const char* name;
        int64_t checked;
        uint16_t greyed;  // 0: none
        int64_t after;
    } cases[] = {
        {"A to B", kRadioA, 0, kRadioB},
        {"B to C", kRadioB, 0, kRadioC},
        {"C wraps to A", kRadioC, 0, kRadioA},
        {"a greyed button is passed over", kRadioA, kRadioB, kRadioC},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OptSetItemUiValueById(ctx_, ITEM_qdmScaleV, c.checked);
        for (uint16_t id : {kRadioA, kRadioB, kRadioC}) Rec(id)->state = id == c.greyed ? 0x4 : 0;
        const POINT at = Centre(kGroupPicture);
        ASSERT_TRUE(UiDriver::Click(at.x, at.y));
        EXPECT_EQ(Ui(ITEM_qdmScaleV), c.after);
    }

    // A release outside the picture clicks nothing.
    OptSetItemUiValueById(ctx_, ITEM_qdmScaleV, kRadioA);
    for (uint16_t id : {kRadioA, kRadioB, kRadioC}) Rec(id)->state = 0;
    const POINT at = Centre(kGroupPicture);
    PlatUserMouseEvent(WM_LBUTTONDOWN, at.x, at.y, MK_LBUTTON);
    UiDriver::RunUntilIdle();
    PostMessageW(Wnd(kGroupPicture), WM_LBUTTONUP, 0, MAKELPARAM(500, 5));
    UiDriver::RunUntilIdle();
    EXPECT_EQ(Ui(ITEM_qdmScaleV), kRadioA);
}

TEST_F(PgWindowProc, AListErasesToWhiteOrToTheFaceWhenGreyed) {
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    ASSERT_NE(face, RGB(255, 255, 255));
    const struct {
        uint16_t state;
        COLORREF colour;
    } cases[] = {{0, RGB(255, 255, 255)}, {0x4, face}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        Rec(kPictureList)->state = c.state;
        HDC dc = GetDC(Wnd(kPictureList));
        ASSERT_NE(dc, nullptr);
        const RECT all{0, 0, 20, 20};
        PgFillSolidRect(dc, &all, RGB(255, 0, 0));
        EXPECT_EQ(SendMessageW(Wnd(kPictureList), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 1);
        EXPECT_EQ(GetPixel(dc, 5, 5), c.colour);
        ReleaseDC(Wnd(kPictureList), dc);
    }
}

// ---------------------------------------------------------------- auto-repeat

TEST_F(PgWindowProc, HoldingAStepButtonStepsAtOnceThenEveryTickAfterThree) {
    // Steps at 0, 400, 500, 600 ms: the release ends them, an input and a
    // tick due at once taking the input first.
    const struct {
        DWORD releaseMs;
        int64_t steps;
    } cases[] = {{150, 1}, {400, 1}, {450, 2}, {550, 3}, {650, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.releaseMs);
        OptSetItemUiValueById(ctx_, ITEM_wdmWmDensity, 10);
        const ULONGLONG start = PlatUserGetTime();
        const DWORD waits = PlatUserGetInputWaitCount();
        EXPECT_EQ(HoldStepButton(c.releaseMs), c.steps);
        EXPECT_EQ(PlatUserGetTime() - start, c.releaseMs);  // the loop waited for the release, no longer
        EXPECT_EQ(PlatUserGetInputWaitCount(), waits);
        EXPECT_FALSE(KillTimer(Wnd(kStepButton), 2));       // the repeat timer is gone
        EXPECT_EQ(GetCapture(), nullptr);
    }
}

TEST_F(PgWindowProc, StepsPauseWhileThePointerIsOffTheButton) {
    OptSetItemUiValueById(ctx_, ITEM_wdmWmDensity, 10);
    const POINT at = Centre(kStepButton);
    const POINT away = Centre(kLabel);
    PlatUserQueueMouseEvent(WM_MOUSEMOVE, away.x, away.y, MK_LBUTTON, 450);
    PlatUserQueueMouseEvent(WM_MOUSEMOVE, at.x, at.y, MK_LBUTTON, 650);
    // Steps at 0 and 400; none at 500 and 600; again at 700.
    EXPECT_EQ(HoldStepButton(750), 3);

    // A press by the space key does not follow the pointer.
    OptSetItemUiValueById(ctx_, ITEM_wdmWmDensity, 10);
    ASSERT_TRUE(Ctl(kStepButton).Focus());
    PlatUserQueueMouseEvent(WM_MOUSEMOVE, away.x, away.y, 0, 450);
    PlatUserQueueMouseEvent(WM_MOUSEMOVE, away.x, away.y, 0, 650);
    ASSERT_TRUE(UiDriver::KeyDown(VK_SPACE));  // nothing queued after 650 ms: the hold ends there
    EXPECT_EQ(Ui(ITEM_wdmWmDensity), 10 + 4);
    ASSERT_TRUE(UiDriver::KeyUp(VK_SPACE));
    EXPECT_FALSE(KillTimer(Wnd(kStepButton), 2));

    // A release of the thread ends the hold wherever it goes (here over
    // the label; the button holds no capture for a key).
    OptSetItemUiValueById(ctx_, ITEM_wdmWmDensity, 10);
    const ULONGLONG start = PlatUserGetTime();
    PlatUserQueueMouseEvent(WM_LBUTTONUP, away.x, away.y, 0, 450);
    PlatUserQueueMouseEvent(WM_MOUSEMOVE, away.x, away.y, 0, 2000);
    ASSERT_TRUE(UiDriver::KeyDown(VK_SPACE));
    EXPECT_EQ(Ui(ITEM_wdmWmDensity), 10 + 2);
    EXPECT_EQ(PlatUserGetTime() - start, 450u);
    ASSERT_TRUE(UiDriver::KeyUp(VK_SPACE));
    EXPECT_FALSE(KillTimer(Wnd(kStepButton), 2));
    PlatUserAdvanceTime(2000);
}

TEST_F(PgWindowProc, AHoldEndsWhenTheButtonGoesOrLosesTheCapture) {
    const struct {
        const char* name;
        MidHold action;
    } cases[] = {
        {"capture lost", MidHold::LoseCapture},
        {"cancel mode", MidHold::CancelMode},
        {"button destroyed", MidHold::Destroy},  // last: the button is gone afterwards
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OptSetItemUiValueById(ctx_, ITEM_wdmWmDensity, 10);
        g_midHold = c.action;
        g_heldButton = Wnd(kStepButton);
        ASSERT_NE(g_heldButton, nullptr);
        SetTimer(window_, 77, 450, act_mid_hold);
        const ULONGLONG start = PlatUserGetTime();
        EXPECT_EQ(HoldStepButton(2000), 2);  // 0 and 400 ms
        EXPECT_EQ(PlatUserGetTime() - start, 450u);
        EXPECT_FALSE(KillTimer(g_heldButton, 2));
        PlatUserAdvanceTime(2000);  // the queued release comes and goes
    }
    EXPECT_FALSE(IsWindow(g_heldButton));
}

}  // namespace
