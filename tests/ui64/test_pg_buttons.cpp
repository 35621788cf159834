// Buttons on a page of the sample printer: the radio group of the
// orientation (item 7 holds the checked button's control id), a check box
// whose item may hold 2 (shown indeterminate), push buttons that run
// their feature's alert or actions, stepping buttons, and the caption
// formats of text controls.

#include <string>

#include "pg_draw.h"
#include "pg_page_fixture.h"
#include "plat_gdi_test.h"
#include "settings/stg_ui_strings.h"

namespace {

constexpr uint16_t kPortrait = 2026;
constexpr uint16_t kLandscape = 2027;
constexpr uint16_t kCheckBox = 2100;
constexpr uint16_t kPushButton = 2110;
constexpr uint16_t kStepButton = 2502;
constexpr int64_t kStapleOff = 6501;
constexpr int64_t kStapleOneLeft = 6534;

const char kPageScript[] =
    "dialog 9001 0 0 300 200 0x10000000 \"Buttons\"\n"
    "control BUTTON 2026 10 10 80 12 0x50030009 \"Portrait\"\n"
    "control BUTTON 2027 10 24 80 12 0x50000009 \"Landscape\"\n"
    "control BUTTON 2100 10 40 80 12 0x50010006 \"Toner save\"\n"
    "control BUTTON 2110 10 60 80 14 0x50010000 \"Staple\"\n"
    "control BUTTON 2502 10 80 20 14 0x5001000B \"\"\n"
    "end\n";

class PgButtons : public PgPageTest {
protected:
    void EditModel() override {
        // The staple alert holds for any staple position.
        ReplaceInModel("StapleSizeBad: StapleOn && ( ! QPD_Fin_QBStapleSupportSize )", "StapleSizeBad: StapleOn");
    }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PgPageTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(ShowPage(kPageScript, {Control(kPortrait, CTL_RADIO, ITEM_dmOrientation),
                                                       Control(kLandscape, CTL_RADIO, ITEM_dmOrientation),
                                                       Control(kCheckBox, CTL_CHECKBOX, ITEM_qdmTonerSave),
                                                       Control(kPushButton, CTL_BUTTON, ITEM_qdmStapleType),
                                                       Control(kStepButton, CTL_BUTTON, 0)}));
        recorder_ = PgPageRecorder{};
    }

    int64_t Ui(uint16_t item) const { return OptGetItemUiValueById(ctx_, item, nullptr); }
    UINT Checked(uint16_t id) const { return IsDlgButtonChecked(page_.window, id); }
    // A user's click as the button itself leaves it: checked, its group's others cleared.
    void UserChecks(uint16_t id, UINT state) {
        if (id == kPortrait || id == kLandscape) CheckDlgButton(page_.window, id == kPortrait ? kLandscape : kPortrait, 0);
        CheckDlgButton(page_.window, id, state);
    }
    int Command(uint16_t id) {
        ControlRecord* c = Find(id);
        const WPARAM w = MAKEWPARAM(id, BN_CLICKED);
        const auto l = reinterpret_cast<LPARAM>(c->window);
        return c->type == CTL_RADIO ? PgRadioCommand(ctx_, &page_, c, w, l) : PgCheckBoxCommand(ctx_, &page_, c, w, l);
    }
};

// The orientation group: a command applies the button's id only when its
// check and the item disagree; the update checks the one button whose id
// the item holds, and none for a value that is no id of the group.
TEST_F(PgButtons, RadioGroupSharesOneItemHoldingTheCheckedId) {
    const struct {
        const char* name;
        int64_t before;
        uint16_t from;       // the command's button, as the user left it checked
        int result;
        int64_t after;
    } commands[] = {
        {"landscape picked", kPortrait, kLandscape, 1, kLandscape},
        {"portrait picked", kLandscape, kPortrait, 1, kPortrait},
        {"the checked one again", kLandscape, kLandscape, 0, kLandscape},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        OptSetItemUiValueById(ctx_, ITEM_dmOrientation, c.before);
        UserChecks(c.from, BST_CHECKED);
        recorder_ = PgPageRecorder{};
        EXPECT_EQ(Command(c.from), c.result);
        EXPECT_EQ(Ui(ITEM_dmOrientation), c.after);
        // Applying runs the feature's actions (their event); nothing applied, nothing run.
        EXPECT_EQ(recorder_.Count(OPT_EVENT_BUILT_IN_FUNC), c.result);
    }

    // A click on a picture routed to the button applies its id.
    OptSetItemUiValueById(ctx_, ITEM_dmOrientation, kPortrait);
    EXPECT_EQ(PgRadioClick(ctx_, &page_, Find(kLandscape), WM_LBUTTONUP, 0, 0), 1);
    EXPECT_EQ(Ui(ITEM_dmOrientation), kLandscape);

    const struct {
        int64_t stored;       // dmOrientation as stored (1 portrait, 2 landscape)
        UINT portrait, landscape;
    } updates[] = {
        {1, BST_CHECKED, BST_UNCHECKED},
        {2, BST_UNCHECKED, BST_CHECKED},
        {0, BST_UNCHECKED, BST_UNCHECKED},  // no id of the group
    };
    for (const auto& u : updates) {
        SCOPED_TRACE(u.stored);
        CheckDlgButton(page_.window, kPortrait, BST_CHECKED);
        CheckDlgButton(page_.window, kLandscape, BST_CHECKED);
        OptSetItemValue(ctx_, ITEM_dmOrientation, u.stored);
        PgRadioUpdate(ctx_, &page_, Find(kPortrait));
        PgRadioUpdate(ctx_, &page_, Find(kLandscape));
        EXPECT_EQ(Checked(kPortrait), u.portrait);
        EXPECT_EQ(Checked(kLandscape), u.landscape);
    }
}

// A check box applies the negation only when its state and the item
// disagree; an item holding 2 shows indeterminate and a command on it
// changes nothing.
TEST_F(PgButtons, CheckBoxAppliesTheNegationOnlyAgainstItsValue) {
    const struct {
        int64_t before;
        UINT state;          // as the user left the box
        int result;
        int64_t after;
    } cases[] = {
        {0, BST_CHECKED, 1, 1},   {1, BST_UNCHECKED, 1, 0},         {1, BST_CHECKED, 0, 1},
        {0, BST_UNCHECKED, 0, 0}, {2, BST_CHECKED, 0, 2},           {2, BST_UNCHECKED, 0, 2},
        {2, BST_INDETERMINATE, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " " << c.state);
        OptSetItemValue(ctx_, ITEM_qdmTonerSave, c.before);
        ASSERT_EQ(Ui(ITEM_qdmTonerSave), c.before);
        UserChecks(kCheckBox, c.state);
        EXPECT_EQ(Command(kCheckBox), c.result);
        EXPECT_EQ(Ui(ITEM_qdmTonerSave), c.after);
    }

    OptSetItemValue(ctx_, ITEM_qdmTonerSave, 2);
    PgCheckBoxUpdate(ctx_, &page_, Find(kCheckBox));
    EXPECT_EQ(Checked(kCheckBox), static_cast<UINT>(BST_INDETERMINATE));
    // A click negates: any value but 0 becomes 0.
    for (const auto& [before, after] : {std::pair<int64_t, int64_t>{0, 1}, {1, 0}, {2, 0}}) {
        OptSetItemValue(ctx_, ITEM_qdmTonerSave, before);
        EXPECT_EQ(PgCheckBoxClick(ctx_, &page_, Find(kCheckBox), WM_LBUTTONUP, 0, 0), 1);
        EXPECT_EQ(Ui(ITEM_qdmTonerSave), after) << before;
    }
}

// A push button runs its feature's actions only when the feature shows no
// alert; the alert's answer runs instead.
TEST_F(PgButtons, PushButtonRunsTheActionsUnlessTheFeatureAlerts) {
    ControlRecord* button = Find(kPushButton);
    const DWORD boxes = PlatGetMessageBoxCount();
    OptSetItemUiValueById(ctx_, ITEM_qdmStapleType, kStapleOff);
    EXPECT_EQ(PgButtonCommand(ctx_, &page_, button, MAKEWPARAM(kPushButton, BN_CLICKED), 0), 1);
    EXPECT_EQ(PlatGetMessageBoxCount(), boxes);
    EXPECT_EQ(recorder_.Count(OPT_EVENT_BUILT_IN_FUNC), 1);

    OptSetItemUiValueById(ctx_, ITEM_qdmStapleType, kStapleOneLeft);
    recorder_ = PgPageRecorder{};
    PlatQueueMessageBoxAnswer(IDCANCEL);
    EXPECT_EQ(PgButtonCommand(ctx_, &page_, button, MAKEWPARAM(kPushButton, BN_CLICKED), 0), 1);
    EXPECT_EQ(PlatGetMessageBoxCount(), boxes + 1);
    EXPECT_EQ(recorder_.Count(OPT_EVENT_BUILT_IN_FUNC), 0);

    // Without a feature a press does nothing but answer.
    button->node = nullptr;
    EXPECT_EQ(PgButtonCommand(ctx_, &page_, button, MAKEWPARAM(kPushButton, BN_CLICKED), 0), 1);
    EXPECT_EQ(PlatGetMessageBoxCount(), boxes + 1);
}

// Each step adds the row's step to its target, each target stopping at
// its own range's limits; a target without an item or a numeric range,
// or not in the dialog, stays as it is. No rule runs.
TEST_F(PgButtons, SteppingStopsEachTargetAtItsOwnLimit) {
    controls_.push_back(Control(2273, CTL_SLIDER, ITEM_qdmBrightness));             // -50..50
    controls_.push_back(Control(2275, CTL_SLIDER, ITEM_qdmSeparationSheetCycle));  // 0..999
    controls_.push_back(Control(2277, CTL_SLIDER, ITEM_qdmTonerSave));             // Boolean: no range
    controls_.push_back(Control(2279, CTL_SLIDER, 0));                             // no item
    page_.controls = controls_.data();
    page_.controlCount = static_cast<int16_t>(controls_.size());
    StepRow rows[5] = {};
    const uint16_t targets[] = {2273, 2275, 2277, 2279, 2999 /* not in the dialog */};
    const StepMember member{{MEMBER_KIND_STEPS}, 5, rows};
    Find(kStepButton)->member = &member.head;

    const struct {
        int16_t step;
        int64_t brightness, cycle;  // before
        int64_t brightnessAfter, cycleAfter;
    } cases[] = {
        {1, 49, 5, 50, 6},      {1, 50, 998, 50, 999}, {1, 0, 999, 1, 999},
        {-1, -50, 1, -50, 0},   {-3, -48, 2, -50, 0},  {-1, 10, 0, 9, 0},
        {60, -50, 0, 10, 60},   {-60, 50, 30, -10, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.step << " " << c.brightness << " " << c.cycle);
        for (size_t i = 0; i < std::size(rows); ++i) rows[i] = {targets[i], {}, c.step, {}};
        OptSetItemUiValueById(ctx_, ITEM_qdmBrightness, c.brightness);
        OptSetItemUiValueById(ctx_, ITEM_qdmSeparationSheetCycle, c.cycle);
        OptSetItemValue(ctx_, ITEM_qdmTonerSave, 0);
        recorder_ = PgPageRecorder{};
        EXPECT_EQ(PgStepLinkedValue(ctx_, &page_, Find(kStepButton)), 1);
        EXPECT_EQ(Ui(ITEM_qdmBrightness), c.brightnessAfter);
        EXPECT_EQ(Ui(ITEM_qdmSeparationSheetCycle), c.cycleAfter);
        EXPECT_EQ(Ui(ITEM_qdmTonerSave), 0);
        EXPECT_TRUE(recorder_.events.empty());  // written without the rules
    }
    // A button without a stepping member steps nothing.
    EXPECT_EQ(PgStepLinkedValue(ctx_, &page_, Find(kPushButton)), 0);
}

// A value bitmap draws the icon of each qualifying choice at its top-left
// corner. Under a PickOne feature only the item's choice qualifies while
// the control has no linked control; with one the first choice is drawn
// and the walk stops there. Without a feature nothing is drawn.
TEST_F(PgButtons, ValueBitmapDrawsTheIconOfItsChoice) {
    // The resource module names the orientation's two icons.
    HMODULE module = StgGetUiResourceModule(ctx_);
    ASSERT_NE(module, nullptr);
    WCHAR path[MAX_PATH] = {};
    std::u16string leaf(path, GetModuleFileNameW(module, path, MAX_PATH));
    leaf = leaf.substr(leaf.find_last_of(u"\\/") + 1);
    DWORD bad = 0;
    ASSERT_TRUE(PlatRegisterResourceScript(leaf.c_str(), "icon 2026\nicon 2027\n", &bad)) << "line " << bad;

    HWND window = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 200, 10, 40, 40, page_.window,
                                  reinterpret_cast<HMENU>(static_cast<LONG_PTR>(2120)), nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    controls_.push_back(Control(2120, CTL_VALUE_BITMAP, ITEM_dmOrientation));
    controls_.back().window = window;
    page_.controls = controls_.data();
    page_.controlCount = static_cast<int16_t>(controls_.size());
    ControlRecord* bitmap = Find(2120);
    // The stand-in draws an icon as a frame around a fill that follows from its id.
    auto icon_fill = [](DWORD id) {
        return ((id * 67) & 0xFF) << 16 | ((id * 131 + 80) & 0xFF) << 8 | ((id * 29 + 160) & 0xFF);
    };
    const DWORD white = 0xFFFFFF;

    const struct {
        const char* name;
        bool feature;
        uint16_t linked;
        int64_t value;
        DWORD fill;  // at (1, 1), inside the icon's frame
    } cases[] = {
        {"landscape held", true, 0, kLandscape, icon_fill(kLandscape)},
        {"portrait held", true, 0, kPortrait, icon_fill(kPortrait)},
        {"linked: the first choice only", true, kPortrait, kLandscape, icon_fill(kPortrait)},
        {"no feature", false, 0, kLandscape, white},
    };
    const ModelNode* node = bitmap->node;
    ASSERT_NE(node, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bitmap->node = c.feature ? const_cast<ModelNode*>(node) : nullptr;
        bitmap->linkedId = c.linked;
        OptSetItemUiValueById(ctx_, ITEM_dmOrientation, c.value);
        HDC dc = GetDC(window);
        const RECT all{0, 0, 40, 40};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        ReleaseDC(window, dc);
        PgValueBitmapUpdate(ctx_, &page_, bitmap);
        EXPECT_EQ(PlatGdiGetWindowPixel(window, 1, 1), c.fill);
        EXPECT_EQ(PlatGdiGetWindowPixel(window, 0, 0), c.feature ? 0u : white);  // the icon's frame
    }
}

// A text control shows the string of its feature's visible choice, the
// last one when several are visible (both choices of the bypass tray's
// orientation here); a control without a feature keeps its caption.
using PgTextCaptions = PgPageTest;

TEST_F(PgTextCaptions, VisibleChoiceStringBecomesTheCaption) {
    const char script[] =
        "dialog 9001 0 0 300 200 0x10000000 \"Texts\"\n"
        "control STATIC 2030 10 10 200 12 0x50000000 \"before\"\n"
        "control STATIC 2031 10 30 200 12 0x50000000 \"before\"\n"
        "end\n";
    ASSERT_NO_FATAL_FAILURE(ShowPage(script, {Control(2030, CTL_TEXT, ITEM_qdmOrientationManualTray),
                                              Control(2031, CTL_TEXT, ITEM_qdmOrientationManualTray, false)}));
    ASSERT_NE(Find(2030)->node, nullptr);
    OptSetItemValue(ctx_, ITEM_qdmOrientationManualTray, 1);
    WCHAR text[256] = {};
    EXPECT_EQ(PgTextUpdate(ctx_, &page_, Find(2030)), 0);
    GetWindowTextW(Find(2030)->window, text, 256);
    EXPECT_EQ(std::u16string(text), u"Landscape in the bypass tray");
    EXPECT_EQ(PgTextUpdate(ctx_, &page_, Find(2031)), 0);
    GetWindowTextW(Find(2031)->window, text, 256);
    EXPECT_EQ(std::u16string(text), u"before");
}

// A text control's caption: its choice string used as a format with the
// item's value when the string has one integer field; any other field, or
// more than one, leaves the string as written. The result is bounded.
TEST(PgFormatValueText, OneIntegerFieldTakesTheValue) {
    const struct {
        const char16_t* format;
        int64_t value;
        const char16_t* expected;
    } cases[] = {
        {u"%d copies", 3, u"3 copies"},
        {u"%d", -12, u"-12"},
        {u"%u%%", 45, u"45%"},
        {u"[%5d]", 42, u"[   42]"},
        {u"[%-4d]", 7, u"[7   ]"},
        {u"%03d", 7, u"007"},
        {u"%x / %X", 255, u"%x / %X"},           // two fields: as written
        {u"%ld pages", 70000, u"70000 pages"},   // a 32-bit field
        {u"%lld", 5000000000, u"5000000000"},    // a 64-bit field
        {u"%I64d", -5000000000, u"-5000000000"},
        {u"%d", 5000000000, u"705032704"},       // the value's 32-bit word
        {u"Length (%s - %s)", 9, u"Length (%s - %s)"},  // text fields are never filled
        {u"%s", 9, u"%s"},
        {u"%n%d", 9, u"%n%d"},
        {u"%*d", 9, u"%*d"},
        {u"%f", 9, u"%f"},
        {u"no field", 9, u"no field"},
        {u"50%% off", 9, u"50% off"},
        {u"%", 9, u"%"},
        {u"%d%", 9, u"%d%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format, c.format + std::char_traits<char16_t>::length(c.format)));
        WCHAR out[64];
        const int n = PgFormatValueText(out, 64, c.format, c.value);
        EXPECT_EQ(std::u16string(out), c.expected);
        EXPECT_EQ(n, static_cast<int>(std::char_traits<char16_t>::length(c.expected)));
    }
    // Cut to the buffer, terminated; a zero-size buffer is left alone.
    WCHAR small[5] = {u'x', u'x', u'x', u'x', u'x'};
    EXPECT_EQ(PgFormatValueText(small, 5, u"%d copies", 123), 4);
    EXPECT_EQ(std::u16string(small), u"123 ");
    EXPECT_EQ(PgFormatValueText(small, 5, u"Length (%s)", 1), 4);
    EXPECT_EQ(std::u16string(small), u"Leng");
    WCHAR untouched = u'x';
    EXPECT_EQ(PgFormatValueText(&untouched, 0, u"%d", 1), 0);
    EXPECT_EQ(untouched, u'x');
}

}  // namespace
