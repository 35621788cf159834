// The value controls on a live engine page: text edits (limits, what typing
// stores, blanks), number parsing, number edits (display units, decimal
// comma, take-back, the rules when the focus leaves), spins, sliders (steps,
// reversal, the painted slider's press) and the trackbar.
//
// The page is one of the model's dialogs whose records the test replaces
// with its own, run by the engine's page procedure, so typing, scrolling and
// focus changes take the engine's whole road.

#include <string>
#include <vector>

#include "option/opt_devmode.h"
#include "option/opt_mod_handlers.h"
#include "pg_page_fixture.h"
#include "pg_value.h"
#include "ui_driver.h"

namespace {

constexpr uint16_t kPage = 1012;  // a plain sub-dialog of the model; its records are the test's

constexpr uint16_t kAnsiEdit = 3001;     // qdmUserID: 9-byte 8-bit text, no string node
constexpr uint16_t kWideEdit = 3002;     // dmFormName: 64-byte UTF-16 text, no string node
constexpr uint16_t kPasswordEdit = 3003; // qdmUserCode: 8-character string node, Password
constexpr uint16_t kMarginEdit = 3004;   // qdmShiftMarginX: display units, -2362..2362 dots
constexpr uint16_t kScaleEdit = 3005;    // qdmScaleH: 25..400, no decimals; 300 is refused
constexpr uint16_t kMarginSpin = 3007;   // steps kMarginEdit
constexpr uint16_t kNotesEdit = 3008;    // dmDeviceName in a multi-line edit
constexpr uint16_t kDensity = 3032;      // wdmWmDensity 0..100; the profile module reverses 3032
constexpr uint16_t kTrackSlider = 3010;  // engine-painted slider with a track picture
constexpr uint16_t kPlainSlider = 3011;  // a slider whose member has no track picture
constexpr uint16_t kTrackbar = 3012;
constexpr uint16_t kPagesEdit = 3013;    // qdmSeparationSheetCycle: 0..999, 3 characters, suffix " pages"


// Kind-3 members: kind, line step, page step, track bitmap.
const uint16_t kTrackMember[4] = {3, 1, 10, 6162};
const uint16_t kNoTrackMember[4] = {3, 5, 20, 0};

// A trackbar of the test's own: keeps what TBM_SETRANGE and TBM_SETPOS say.
struct TrackbarState {
    LPARAM range = 0;
    WPARAM rangeRedraw = 99;
    LPARAM pos = 0;
};
TrackbarState g_trackbar;
LRESULT CALLBACK trackbar_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_USER + 6: g_trackbar.range = lParam; g_trackbar.rangeRedraw = wParam; return 0;  // TBM_SETRANGE
    case WM_USER + 5: g_trackbar.pos = lParam; return 0;                                     // TBM_SETPOS
    case WM_USER: return g_trackbar.pos;                                                      // TBM_GETPOS
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

// What the test's module answers (0: no answer), beside recording every event.
struct ModuleAnswers {
    uint64_t show = 0;     // event 38, display units
    uint64_t read = 0;     // event 40, display units
    uint64_t keepText = 0; // event 51
    uint64_t spinMin = 0;  // event 46
    uint64_t spinMax = 0;
    std::vector<uint64_t> focusLost;  // the values of event 41
};
ModuleAnswers g_answers;
int answer_events(DriverContext* ctx, uint32_t event, void* argument, void* state) {
    RecordEvent(ctx, event, argument, state);
    auto* value = static_cast<ModuleEventControlValue*>(argument);
    switch (event) {
    case OPT_EVENT_NUMBER_EDIT_SHOW: value->value = g_answers.show; break;
    case OPT_EVENT_NUMBER_EDIT_READ: value->value = g_answers.read; break;
    case OPT_EVENT_NUMBER_EDIT_KEEP_TEXT: value->value = g_answers.keepText; break;
    case OPT_EVENT_NUMBER_EDIT_FOCUS_LOST: g_answers.focusLost.push_back(value->value); break;
    case OPT_EVENT_SPIN_INIT:
        if (g_answers.spinMax != 0) {
            auto* range = static_cast<ModuleEventControlRange*>(argument);
            range->minimum = g_answers.spinMin;
            range->maximum = g_answers.spinMax;
            range->found = 1;
        }
        break;
    default: break;
    }
    return 0;
}

const char kScript[] =
    "dialog 1012 0 0 400 300 0x10000000 \"Values\"\n"
    "control EDIT 3001 10 10 100 14 0x50010080 \"\"\n"
    "control EDIT 3002 10 30 100 14 0x50010080 \"\"\n"
    "control EDIT 3003 10 50 100 14 0x50010080 \"\"\n"
    "control EDIT 3004 10 70 100 14 0x50010080 \"\"\n"
    "control EDIT 3005 10 90 100 14 0x50010080 \"\"\n"
    "control SCROLLBAR 3007 112 70 12 14 0x50000001 \"\"\n"
    "control EDIT 3008 10 130 100 40 0x50010084 \"\"\n"
    "control SCROLLBAR 3032 150 10 120 14 0x50000000 \"\"\n"
    "control SCROLLBAR 3010 150 30 120 16 0x50000000 \"\"\n"
    "control SCROLLBAR 3011 150 50 120 16 0x50000000 \"\"\n"
    "control ValueTestTrackbar 3012 150 70 120 16 0x50000000 \"\"\n"
    "control EDIT 3013 10 180 100 14 0x50010080 \"\"\n"
    "end\n";

class PgValue : public PgPageTest {
protected:
    void EditModel() override {
        // The horizontal scale gets the finishing alerts, whose second one
        // refuses a scale of 300 (an OK box with the exclamation icon).
        ReplaceInModel("PunchSizeBad: PunchOn && ( ! QPD_Fin_QBPunchSupportSize )", "PunchSizeBad: QPD_qdmScaleH == 300");
        ReplaceInModel("*Exclusive: {", "*Exclusive: {\r\n   { QPD_qdmScaleH NULL NULL NULL FinishAlerts NULL NULL NULL }");
    }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PgPageTest::SetUp());
        g_answers = ModuleAnswers{};
        int32_t count = 0;
        const ExtensionModule* table = OptGetExtensionModuleTable(&count);
        std::vector<ExtensionModule> rows(table, table + count);
        rows[0].pfnOnEvent = answer_events;
        rows[0].pfnOnUiMessage = RecordUiMessage;
        OptUnloadExtensionModules(ctx_);
        ASSERT_TRUE(OptLoadExtensionModules(ctx_, rows.data(), count));
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = trackbar_proc;
        wc.lpszClassName = u"ValueTestTrackbar";
        RegisterClassExW(&wc);
        g_trackbar = TrackbarState{};
        DWORD bad = 0;
        ASSERT_TRUE(PlatRegisterResourceScript(u"", kScript, &bad)) << "line " << bad;

        records_ = {Control(kAnsiEdit, CTL_EDIT, ITEM_qdmUserID, false),
                    Control(kWideEdit, CTL_EDIT, ITEM_dmFormName, false),
                    Control(kPasswordEdit, CTL_EDIT, ITEM_qdmUserCode),
                    Control(kMarginEdit, CTL_NUMBER_EDIT, ITEM_qdmShiftMarginX),
                    Control(kScaleEdit, CTL_NUMBER_EDIT, ITEM_qdmScaleH),
                    Control(kMarginSpin, CTL_SPIN, ITEM_qdmShiftMarginX),
                    Control(kNotesEdit, CTL_EDIT, ITEM_dmDeviceName, false),
                    Control(kDensity, CTL_SLIDER, ITEM_wdmWmDensity),
                    Control(kTrackSlider, CTL_SLIDER_84, ITEM_wdmWmDensity),
                    Control(kPlainSlider, CTL_SLIDER, ITEM_wdmWmDensity),
                    Control(kTrackbar, CTL_TRACKBAR, ITEM_wdmWmDensity),
                    Control(kPagesEdit, CTL_NUMBER_EDIT, ITEM_qdmSeparationSheetCycle)};
        for (ControlRecord& c : records_) ASSERT_NE(c.item, nullptr) << c.controlId;
        Rec(kMarginEdit)->flags |= CF_DISPLAY_UNITS;
        Rec(kMarginSpin)->flags |= CF_DISPLAY_UNITS;
        Rec(kMarginSpin)->linkedId = kMarginEdit;
        Rec(kTrackSlider)->member = reinterpret_cast<const ControlMember*>(kTrackMember);
        Rec(kPlainSlider)->member = reinterpret_cast<const ControlMember*>(kNoTrackMember);

        OptSetItemUiValueById(ctx_, ITEM_qdmScaleH, 200);
        OptSetItemUiValueById(ctx_, ITEM_wdmWmDensity, 50);

        // The dialog of the model shows the test's records.
        dialog_ = OptFindDialog(ctx_, kPage);
        ASSERT_NE(dialog_, nullptr);
        window_ = ShowEnginePage(dialog_, records_);
        ASSERT_NE(window_, nullptr);
    }

    void TearDown() override {
        // The pastes leave their text on the clipboard.
        if (OpenClipboard(nullptr)) {
            EmptyClipboard();
            CloseClipboard();
        }
        PgPageTest::TearDown();
    }

    ControlRecord* Rec(uint16_t id) {
        for (ControlRecord& c : records_)
            if (c.controlId == id) return &c;
        return nullptr;
    }
    UiControl Ctl(uint16_t id) const { return UiDriver::Ctl(window_, id); }
    int64_t Ui(uint16_t item) const { return OptGetItemUiValueById(ctx_, item, nullptr); }
    std::u16string ItemText(uint16_t item) const {
        WCHAR text[80] = {};
        OptGetItemText(ctx_, OptFindItem(ctx_, item), text);
        return text;
    }
    // The user selects the whole field and types over it.
    void Retype(uint16_t id, const std::u16string& text) {
        ASSERT_TRUE(Ctl(id).Focus());
        SendMessageW(Ctl(id).Handle(), EM_SETSEL, 0, -1);
        ASSERT_TRUE(Ctl(id).Type(text));
    }
    // Caret at the end of the field, then typing.
    void TypeAtEnd(uint16_t id, const std::u16string& text) {
        ASSERT_TRUE(Ctl(id).Focus());
        const int end = GetWindowTextLengthW(Ctl(id).Handle());
        SendMessageW(Ctl(id).Handle(), EM_SETSEL, static_cast<WPARAM>(end), end);
        ASSERT_TRUE(Ctl(id).Type(text));
    }
    // The unit and the language as the page knows them once it refreshed.
    void SetMetric(bool metric) {
        OptSetItemValue(ctx_, ITEM_qdmDspUnit, metric ? 0 : 1);
        PgRefreshPage(ctx_, Page(), 0);
    }
    void SetDecimalComma(bool comma) {
        OptSetItemValue(ctx_, ITEM_qdmLanguageID, comma ? 2 : 1);
        PgRefreshPage(ctx_, Page(), 0);
    }
    DialogRecord* Page() { return dialog_; }

    std::vector<ControlRecord> records_;
    DialogRecord* dialog_ = nullptr;
    HWND window_ = nullptr;
};

// ---------------------------------------------------------------- number parsing

TEST_F(PgValue, ParsesNumbersInUnitsOfTheScale) {
    const struct {
        const char16_t* text;
        int32_t scale;
        bool comma;
        int32_t expected;
    } cases[] = {
        {u"12.3", 10, false, 123},
        {u"12.34", 10, false, 123},  // decimals past the scale are ignored
        {u"12", 10, false, 120},
        {u"-5", 10, false, -50},
        {u"abc", 10, false, 0},
        {u"", 10, false, 0},
        {u"x-3y", 10, false, -30},   // a minus anywhere before the first digit
        {u"1.2", 100, false, 120},
        {u"7.9", 0, false, 7},
        {u"7.9", 1, false, 7},
        {u"12,5", 10, true, 125},    // the decimal comma of the language
        {u"12.5", 10, true, 120},    // the point ends the number there
        {u"12,5", 10, false, 120},
        {u"2147483647", 1, false, 2147483647},
        {u"-2147483647", 1, false, -2147483647},
        // A number past 32 bits gives 0, wherever the overflow comes.
        {u"2147483648", 1, false, 0},
        {u"214748364.7", 10, false, 2147483647},
        {u"214748364.8", 10, false, 0},
        {u"21474836.47", 100, false, 2147483647},
        {u"21474836.48", 100, false, 0},
        {u"21474837", 100, false, 0},  // the padding overflows
        {u"99999999999999999999999", 10, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.text) + " scale " + std::to_string(c.scale));
        SetDecimalComma(c.comma);
        EXPECT_EQ(PgParseNumberText(c.text, c.scale, ctx_), c.expected);
    }
    EXPECT_EQ(PgParseNumberText(nullptr, 10, ctx_), 0);
}

// ---------------------------------------------------------------- text edits

TEST_F(PgValue, TextEditsTakeWhatTheirItemHolds) {
    // Typing past the limit stops at it: a 9-byte 8-bit item takes 8
    // characters, a 64-byte UTF-16 item 31.
    Retype(kAnsiEdit, u"ABCDEFGHIJKL");
    EXPECT_EQ(Ctl(kAnsiEdit).Text(), u"ABCDEFGH");
    EXPECT_EQ(ItemText(ITEM_qdmUserID), u"ABCDEFGH");
    const std::u16string forty(40, u'w');
    Retype(kWideEdit, forty);
    EXPECT_EQ(Ctl(kWideEdit).Text(), forty.substr(0, 31));
    EXPECT_EQ(ItemText(ITEM_dmFormName), forty.substr(0, 31));
    // Pasting stops at the limit too.
    ASSERT_TRUE(Ctl(kAnsiEdit).Focus());
    SendMessageW(Ctl(kAnsiEdit).Handle(), EM_SETSEL, 0, -1);
    ASSERT_TRUE(Ctl(kAnsiEdit).Paste("0123456789AB"));
    EXPECT_EQ(Ctl(kAnsiEdit).Text(), u"01234567");
    EXPECT_EQ(ItemText(ITEM_qdmUserID), u"01234567");

    // Characters outside the code page: the wide item keeps them, the 8-bit
    // item holds what the code page makes of them.
    const struct {
        uint16_t control, item;
        std::u16string text, stored;
    } cases[] = {
        {kWideEdit, ITEM_dmFormName, u"Grüße Ωμέγα 日本", u"Grüße Ωμέγα 日本"},
        {kAnsiEdit, ITEM_qdmUserID, u"Grüße 日", u"Grüße ?"},
        // A text set past the width is cut to it, never inside a surrogate pair.
        {kWideEdit, ITEM_dmFormName, std::u16string(30, u'a') + u"\U0001F600b", std::u16string(30, u'a')},
        {kWideEdit, ITEM_dmFormName, std::u16string(29, u'a') + u"\U0001F600b", std::u16string(29, u'a') + u"\U0001F600"},
        {kAnsiEdit, ITEM_qdmUserID, u"123456789012", u"12345678"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        SetWindowTextW(Ctl(c.control).Handle(), c.text.c_str());
        UiDriver::RunUntilIdle();
        EXPECT_EQ(ItemText(c.item), c.stored);
    }
}

TEST_F(PgValue, PasswordFieldsShowStarsAndBlanksGoWhenTheFocusLeaves) {
    EXPECT_EQ(SendMessageW(Ctl(kPasswordEdit).Handle(), EM_GETPASSWORDCHAR, 0, 0), u'*');
    EXPECT_EQ(SendMessageW(Ctl(kAnsiEdit).Handle(), EM_GETPASSWORDCHAR, 0, 0), 0);

    const struct {
        bool keepBlanks;
        std::u16string stored;
    } cases[] = {{false, u"ab c"}, {true, u"  ab c  "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keepBlanks);
        Rec(kWideEdit)->flags = c.keepBlanks ? CF_KEEP_BLANKS : 0;
        ASSERT_TRUE(Ctl(kWideEdit).Focus());
        SetWindowTextW(Ctl(kWideEdit).Handle(), u"  ab c  ");
        ASSERT_TRUE(Ctl(kAnsiEdit).Focus());
        EXPECT_EQ(ItemText(ITEM_dmFormName), c.stored);
        EXPECT_EQ(Ctl(kWideEdit).Text(), c.stored);
    }
}

TEST_F(PgValue, MultiLineEditsStoreLineBreaksAsBackslashN) {
    OptSetItemText(ctx_, OptFindItem(ctx_, ITEM_dmDeviceName), u"a\\nb");
    PgUpdateControl(ctx_, Page(), Rec(kNotesEdit));
    EXPECT_EQ(Ctl(kNotesEdit).Text(), u"a\r\nb");
    ASSERT_TRUE(Ctl(kNotesEdit).Focus());
    SendMessageW(Ctl(kNotesEdit).Handle(), EM_SETSEL, 0, -1);
    ASSERT_TRUE(Ctl(kNotesEdit).Paste("x\r\ny"));
    EXPECT_EQ(ItemText(ITEM_dmDeviceName), u"x\\ny");
    EXPECT_EQ(Ctl(kNotesEdit).Text(), u"x\r\ny");
}

// ---------------------------------------------------------------- number edits

TEST_F(PgValue, NumberEditsReadTheDisplayUnitAndTheLanguage) {
    const struct {
        const char* name;
        bool metric, comma;
        std::u16string typed;
        int32_t displayUnits;  // what the item holds, as display units
        bool pasted;           // a point cannot be typed under the decimal comma, only pasted
    } cases[] = {
        {"millimetres with the decimal comma", true, true, u"12,5", 125, false},
        {"the point under the decimal comma", true, true, u"12.5", 120, true},
        {"millimetres", true, false, u"12.5", 125, false},
        {"inches take two decimals", false, false, u"0.75", 75, false},
        // A third decimal changes nothing.
        {"a third inch decimal", false, false, u"0.759", 75, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetMetric(c.metric);
        SetDecimalComma(c.comma);
        if (c.pasted) {
            ASSERT_TRUE(Ctl(kMarginEdit).Focus());
            SendMessageW(Ctl(kMarginEdit).Handle(), EM_SETSEL, 0, -1);
            ASSERT_TRUE(Ctl(kMarginEdit).Paste(std::string(c.typed.begin(), c.typed.end())));
        } else {
            Retype(kMarginEdit, c.typed);
        }
        EXPECT_EQ(Ui(ITEM_qdmShiftMarginX), OptDisplayUnitsToDots(ctx_, 0, c.displayUnits));
        EXPECT_EQ(Ctl(kMarginEdit).Text(), c.typed);
    }
}

TEST_F(PgValue, ANumberPastItsBoundsIsTakenBack) {
    SetMetric(true);
    SetDecimalComma(false);
    const struct {
        const char* name;
        std::u16string start;   // the field before the keystroke (caret at the end)
        int caret;
        std::u16string key;
    } cases[] = {
        {"negative", u"5", 0, u"-"},
        // An i16 item holds no more than 32767 dots (693.6 mm); 693.7 mm is 32773 dots.
        {"past the item's 16 bits", u"693.", 4, u"7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Ctl(kMarginEdit).Focus());
        SetWindowTextW(Ctl(kMarginEdit).Handle(), c.start.c_str());
        UiDriver::RunUntilIdle();
        const int64_t before = Ui(ITEM_qdmShiftMarginX);
        SendMessageW(Ctl(kMarginEdit).Handle(), EM_SETSEL, c.caret, c.caret);
        recorder_ = PgPageRecorder{};
        ASSERT_TRUE(Ctl(kMarginEdit).Type(c.key));
        EXPECT_EQ(Ctl(kMarginEdit).Text(), c.start);
        EXPECT_EQ(Ui(ITEM_qdmShiftMarginX), before);
        EXPECT_EQ(recorder_.Count(OPT_EVENT_NUMBER_EDIT_TYPED), 0);
    }
    // Each accepted keystroke writes the item and is announced.
    recorder_ = PgPageRecorder{};
    TypeAtEnd(kMarginEdit, u"3");
    EXPECT_EQ(Ctl(kMarginEdit).Text(), u"693.3");
    EXPECT_EQ(Ui(ITEM_qdmShiftMarginX), OptDisplayUnitsToDots(ctx_, 0, 6933));
    EXPECT_EQ(recorder_.Count(OPT_EVENT_NUMBER_EDIT_TYPED), 1);
}

TEST_F(PgValue, ANumberOfMillimetresPastTheDotRangeIsTakenBack) {
    // The integer part alone decides: 45455071 mm give more dots than 32 bits hold.
    Rec(kMarginEdit)->item = OptFindItem(ctx_, ITEM_qdmPaperFreeSizeWidth);  // a 32-bit item
    SetMetric(true);
    SendMessageW(Ctl(kMarginEdit).Handle(), EM_LIMITTEXT, 20, 0);
    ASSERT_TRUE(Ctl(kMarginEdit).Focus());
    SetWindowTextW(Ctl(kMarginEdit).Handle(), u"4545507");
    UiDriver::RunUntilIdle();
    const int64_t before = Ui(ITEM_qdmPaperFreeSizeWidth);
    EXPECT_EQ(before, OptDisplayUnitsToDots(ctx_, 0, 45455070));
    TypeAtEnd(kMarginEdit, u"1");
    EXPECT_EQ(Ctl(kMarginEdit).Text(), u"4545507");
    EXPECT_EQ(Ui(ITEM_qdmPaperFreeSizeWidth), before);
}

TEST_F(PgValue, ARefusedNumberGoesBackToTheValueAtFocusGain) {
    EXPECT_EQ(Ctl(kScaleEdit).Text(), u"200");
    const DWORD boxes = PlatGetMessageBoxCount();
    Retype(kScaleEdit, u"300");
    EXPECT_EQ(Ui(ITEM_qdmScaleH), 300);  // the item followed the keys, without the rules
    EXPECT_EQ(PlatGetMessageBoxCount(), boxes);

    // The focus moves: the rules refuse at once, and the box waits for the queue.
    SetFocus(Ctl(kAnsiEdit).Handle());
    EXPECT_EQ(Ui(ITEM_qdmScaleH), 200);
    EXPECT_EQ(PlatGetMessageBoxCount(), boxes);
    UiDriver::RunUntilIdle();
    ASSERT_EQ(PlatGetMessageBoxCount(), boxes + 1);
    EXPECT_EQ(UiDriver::Boxes().back().type, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
    EXPECT_EQ(Ctl(kScaleEdit).Text(), u"200");
    EXPECT_EQ(Ui(ITEM_qdmScaleH), 200);
    EXPECT_EQ(GetFocus(), Ctl(kScaleEdit).Handle());  // the box hands the focus back
}

TEST_F(PgValue, LeavingANumberEditTakesTheNumberAndShowsItAnew) {
    // Kept by the rules: the item holds the number, the field its form.
    Retype(kScaleEdit, u"250");
    ASSERT_TRUE(Ctl(kAnsiEdit).Focus());
    EXPECT_EQ(Ui(ITEM_qdmScaleH), 250);
    EXPECT_EQ(Ctl(kScaleEdit).Text(), u"250");

    // An emptied display-unit field is rebuilt from the item, clamped into the range.
    SetMetric(true);
    ASSERT_TRUE(Ctl(kMarginEdit).Focus());
    SetWindowTextW(Ctl(kMarginEdit).Handle(), u"");
    UiDriver::RunUntilIdle();
    EXPECT_EQ(Ctl(kMarginEdit).Text(), u"");  // stays empty while the user edits it
    OptSetItemUiValueById(ctx_, ITEM_qdmShiftMarginX, 3000);  // past the 2362-dot maximum
    PgUpdateControl(ctx_, Page(), Rec(kMarginEdit));
    EXPECT_EQ(Ui(ITEM_qdmShiftMarginX), 2362);
    EXPECT_EQ(Ctl(kMarginEdit).Text(), u"50.0mm");  // the shift's unit text: the display unit's name
}

// A number edit in the feature's own units never hands on a number outside
// the range (25..400 for the scale) nor an empty field: the item keeps the
// number the field had when it gained the focus, whatever the keys typed
// in between, so OK with the field still focused takes that number; when
// the focus leaves, the field shows it again. Numbers inside the range,
// the bounds included, are taken.
TEST_F(PgValue, ANumberEditOutsideItsRangeKeepsTheLastGoodNumber) {
    const struct {
        const char* name;
        std::u16string keys;   // typed over the whole field
        std::u16string shown;  // the field while it has the focus
        int64_t kept;
        std::u16string left;   // the field once the focus left
    } cases[] = {
        {"emptied", u"\b", u"", 200, u"200"},
        {"zero", u"0", u"0", 200, u"200"},
        {"below the minimum", u"10", u"10", 200, u"200"},
        {"above the maximum, after a number in range", u"500", u"500", 200, u"200"},
        {"one above the maximum", u"401", u"401", 200, u"200"},
        {"the minimum", u"25", u"25", 25, u"25"},
        {"the maximum", u"400", u"400", 400, u"400"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OptSetItemUiValueById(ctx_, ITEM_qdmScaleH, 200);
        PgUpdateControl(ctx_, Page(), Rec(kScaleEdit));
        ASSERT_EQ(Ctl(kScaleEdit).Text(), u"200");
        ASSERT_NO_FATAL_FAILURE(Retype(kScaleEdit, u"7"));  // a first try that falls outside too
        ASSERT_NO_FATAL_FAILURE(Retype(kScaleEdit, c.keys));
        UiDriver::RunUntilIdle();
        EXPECT_EQ(Ctl(kScaleEdit).Text(), c.shown);
        EXPECT_EQ(Ui(ITEM_qdmScaleH), c.kept) << "while the field has the focus";
        ASSERT_TRUE(Ctl(kAnsiEdit).Focus());
        UiDriver::RunUntilIdle();
        EXPECT_EQ(Ui(ITEM_qdmScaleH), c.kept) << "once the focus left";
        EXPECT_EQ(Ctl(kScaleEdit).Text(), c.left);
    }
}

TEST_F(PgValue, ModulesMayShowAndReadANumberEditsValue) {
    SetMetric(true);
    OptSetItemUiValueById(ctx_, ITEM_qdmShiftMarginX, OptDisplayUnitsToDots(ctx_, 0, 100));
    // Event 38: the module's value is shown, the item stays.
    g_answers.show = 123;
    SetWindowTextW(Ctl(kMarginEdit).Handle(), u"");
    PgUpdateControl(ctx_, Page(), Rec(kMarginEdit));
    EXPECT_EQ(Ctl(kMarginEdit).Text(), u"12.3mm");
    g_answers.show = 0;

    // Event 40: the module's value counts as the current one; the field's
    // number differs from it, so it is announced (41) and written.
    g_answers.read = 150;
    ASSERT_TRUE(Ctl(kMarginEdit).Focus());
    SetWindowTextW(Ctl(kMarginEdit).Handle(), u"10.0");
    g_answers.focusLost.clear();
    ASSERT_TRUE(Ctl(kAnsiEdit).Focus());
    EXPECT_EQ(Ui(ITEM_qdmShiftMarginX), OptDisplayUnitsToDots(ctx_, 0, 100));
    ASSERT_EQ(g_answers.focusLost.size(), 1u);
    EXPECT_EQ(g_answers.focusLost[0], static_cast<uint64_t>(OptDisplayUnitsToDots(ctx_, 0, 100)));
    // Without an answer to 40 nothing is announced.
    g_answers.read = 0;
    g_answers.focusLost.clear();
    ASSERT_TRUE(Ctl(kMarginEdit).Focus());
    SetWindowTextW(Ctl(kMarginEdit).Handle(), u"11.0");
    ASSERT_TRUE(Ctl(kAnsiEdit).Focus());
    EXPECT_EQ(Ui(ITEM_qdmShiftMarginX), OptDisplayUnitsToDots(ctx_, 0, 110));
    EXPECT_TRUE(g_answers.focusLost.empty());

    // Event 46: the module's range replaces the spin's (in dots: under display
    // units each update sets the range shown again).
    Rec(kMarginSpin)->flags &= ~CF_DISPLAY_UNITS;
    g_answers.spinMin = 20;
    g_answers.spinMax = 40;
    PgInitControl(ctx_, Page(), Rec(kMarginSpin));
    INT lo = 0;
    INT hi = 0;
    SendMessageW(Ctl(kMarginSpin).Handle(), SBM_GETRANGE, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
    EXPECT_EQ(lo, 20);
    EXPECT_EQ(hi, 40);
}

// Event 51 under inches: the module lets a text read with two decimals
// stand for the item when it equals the item's value in display units,
// though the dots it gives differ from the item's (1.0 in is 600 dots, the
// item holds 601, shown as 1.00).
TEST_F(PgValue, InchTextTheModuleAcceptsIsNotRewritten) {
    SetMetric(false);
    OptFindItem(ctx_, ITEM_qdmDspUnit)->flags &= ~ITEM_CHANGED_MASK;  // the unit is settled: texts stay
    // A number of dots shown as 1.00 in that is not what 1.00 in gives.
    int64_t dots = 0;
    for (int32_t d = OptDisplayUnitsToDots(ctx_, 0, 100) - 8; d <= OptDisplayUnitsToDots(ctx_, 0, 100) + 8; ++d)
        if (OptDotsToDisplayUnits(ctx_, 0, d) == 100 && d != OptDisplayUnitsToDots(ctx_, 0, 100)) dots = d;
    ASSERT_NE(dots, 0);
    const struct {
        uint64_t answer;
        const char16_t* shown;
    } cases[] = {{0, u"1.00inch"}, {1, u"1.0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        g_answers.keepText = c.answer;
        OptSetItemUiValueById(ctx_, ITEM_qdmShiftMarginX, dots);
        ASSERT_TRUE(Ctl(kMarginEdit).Focus());
        SetWindowTextW(Ctl(kMarginEdit).Handle(), u"1.0");
        UiDriver::RunUntilIdle();
        ASSERT_EQ(Ui(ITEM_qdmShiftMarginX), dots);  // the keystrokes' number equals the shown one: no write
        PgUpdateControl(ctx_, Page(), Rec(kMarginEdit));
        EXPECT_EQ(Ctl(kMarginEdit).Text(), c.shown);
        EXPECT_EQ(Ui(ITEM_qdmShiftMarginX), dots);
    }
}

// A number edit with a unit suffix takes the number's characters, and the
// suffix's only while the text ends with it. The texts all read as the
// item's 12, so no keystroke stores (and refreshes the page).
TEST_F(PgValue, SuffixCountsInTheLimitOnlyWhileTheTextEndsWithIt) {
    const struct {
        const char16_t* text;
        LRESULT limit;
    } cases[] = {
        {u"12", 3},
        {u"12 pages", 9},
        {u"12 page", 3},
        {u"12pages", 3},
        {u"12 pages", 9},
    };
    HWND edit = Ctl(kPagesEdit).Handle();
    EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 9);  // set up for the shown value's suffix
    OptSetItemUiValueById(ctx_, ITEM_qdmSeparationSheetCycle, 12);
    PgUpdateControl(ctx_, Page(), Rec(kPagesEdit));
    ASSERT_EQ(Ctl(kPagesEdit).Text(), u"12 pages");
    ASSERT_TRUE(Ctl(kPagesEdit).Focus());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::u16string(c.text).size());
        SendMessageW(edit, EM_LIMITTEXT, 100, 0);
        SetWindowTextW(edit, c.text);  // EN_UPDATE, as after every change of a single-line edit
        EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), c.limit);
        EXPECT_EQ(Ctl(kPagesEdit).Text(), c.text);
    }
}

// Leaving a number edit in display units keeps the item inside the range
// shown, on every dialog: the inch maximum of 2362 dots shows as 1.97 in,
// past the 1.96 in the range allows, so it becomes 1.96 in and is
// announced (41).
TEST_F(PgValue, EveryDialogClampsTheNumberToTheShownRange) {
    SetMetric(false);
    int32_t lo = 0;
    int32_t hi = 0;
    ASSERT_TRUE(OptGetNodeRangeInDisplayUnits(ctx_, Rec(kMarginEdit), &lo, &hi));
    const int64_t maxDots = 2362;
    ASSERT_GT(OptDotsToDisplayUnits(ctx_, 0, maxDots), hi);
    const int64_t clamped = OptDisplayUnitsToDots(ctx_, 0, hi);
    const struct {
        uint16_t templateId;
        int64_t after;
        size_t announced;
    } cases[] = {{kPage, clamped, 1}, {1017, clamped, 1}, {1041, clamped, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.templateId);
        DialogRecord page = *Page();
        page.templateId = c.templateId;
        // The field shows the item as the range allows it (1.96 in); then
        // the item holds the maximum.
        OptSetItemUiValueById(ctx_, ITEM_qdmShiftMarginX, maxDots);
        PgUpdateControl(ctx_, Page(), Rec(kMarginEdit));
        OptSetItemUiValueById(ctx_, ITEM_qdmShiftMarginX, maxDots);
        g_answers.focusLost.clear();
        EXPECT_EQ(PgNumberEditMessage(ctx_, &page, Rec(kMarginEdit), WM_KILLFOCUS, 0, 0), 1);
        EXPECT_EQ(Ui(ITEM_qdmShiftMarginX), c.after);
        ASSERT_EQ(g_answers.focusLost.size(), c.announced);
        if (c.announced != 0) {
            EXPECT_EQ(g_answers.focusLost[0], static_cast<uint64_t>(clamped));
        }
    }
}

// ---------------------------------------------------------------- spins, sliders, trackbar

TEST_F(PgValue, SpinStepsTheItemInDisplayUnits) {
    SetMetric(true);
    OptSetItemUiValueById(ctx_, ITEM_qdmShiftMarginX, OptDisplayUnitsToDots(ctx_, 0, 100));
    PgInitControl(ctx_, Page(), Rec(kMarginSpin));
    EXPECT_EQ(Ctl(kMarginSpin).ScrollPos(), 100);
    const struct {
        int code, pos;
        int32_t expected;  // display units
    } cases[] = {
        {SB_LINEUP, 0, 101},
        {SB_LINEDOWN, 0, 100},
        {SB_PAGEUP, 0, 100},  // no track picture: no page step
        {SB_THUMBTRACK, 150, 150},
        {SB_THUMBPOSITION, 5000, 500},  // clamped to the range shown (2362 dots)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        recorder_ = PgPageRecorder{};
        ASSERT_TRUE(Ctl(kMarginSpin).Scroll(c.code, c.pos));
        EXPECT_EQ(Ui(ITEM_qdmShiftMarginX), OptDisplayUnitsToDots(ctx_, 0, c.expected));
        EXPECT_EQ(recorder_.Count(OPT_EVENT_SPIN_MOVED), 1);
        PgUpdateControl(ctx_, Page(), Rec(kMarginSpin));
        EXPECT_EQ(Ctl(kMarginSpin).ScrollPos(), c.expected);
    }
}

TEST_F(PgValue, SlidersStepByTheirMemberAndApplyTheChange) {
    const struct {
        uint16_t control;
        int code, pos;
        int64_t expected;
    } cases[] = {
        {kTrackSlider, SB_LINERIGHT, 0, 51},
        {kTrackSlider, SB_PAGERIGHT, 0, 60},
        {kTrackSlider, SB_PAGELEFT, 0, 40},
        {kTrackSlider, SB_LEFT, 0, 49},
        {kTrackSlider, SB_RIGHT, 0, 51},
        {kTrackSlider, SB_THUMBTRACK, 70, 70},
        {kTrackSlider, SB_THUMBPOSITION, 300, 100},  // clamped to the range
        {kTrackSlider, SB_ENDSCROLL, 0, 50},
        // Without a track picture the member's steps do not count.
        {kPlainSlider, SB_LINELEFT, 0, 49},
        {kPlainSlider, SB_PAGERIGHT, 0, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.control) + " code " + std::to_string(c.code));
        OptSetItemUiValueById(ctx_, ITEM_wdmWmDensity, 50);
        PgUpdateControl(ctx_, Page(), Rec(c.control));
        ASSERT_EQ(Ctl(c.control).ScrollPos(), 50);
        ASSERT_TRUE(Ctl(c.control).Scroll(c.code, c.pos));
        EXPECT_EQ(Ui(ITEM_wdmWmDensity), c.expected);
        EXPECT_EQ(Ctl(c.control).ScrollPos(), c.expected);  // the refresh shows it
    }
}

TEST_F(PgValue, AReversedSliderMirrorsValueAndPosition) {
    // The profile module reverses 3032: position 10 of 0-100 holds 90.
    OptSetItemUiValueById(ctx_, ITEM_wdmWmDensity, 50);
    ASSERT_TRUE(Ctl(kDensity).Scroll(SB_THUMBPOSITION, 10));
    EXPECT_EQ(Ui(ITEM_wdmWmDensity), 90);
    EXPECT_EQ(Ctl(kDensity).ScrollPos(), 10);
    UiDriver::RunUntilIdle();
    EXPECT_EQ(Ctl(kDensity).ScrollPos(), 10);
    ASSERT_TRUE(Ctl(kDensity).Scroll(SB_LINERIGHT, 0));
    EXPECT_EQ(Ui(ITEM_wdmWmDensity), 89);
    EXPECT_EQ(Ctl(kDensity).ScrollPos(), 11);
}

TEST_F(PgValue, ADisabledSliderIgnoresScrolling) {
    Rec(kPlainSlider)->state = 0x4;  // disabled
    OptSetItemUiValueById(ctx_, ITEM_wdmWmDensity, 50);
    EXPECT_EQ(PgSliderMessage(ctx_, Page(), Rec(kPlainSlider), WM_HSCROLL, SB_LINERIGHT,
                              reinterpret_cast<LPARAM>(Rec(kPlainSlider)->window)),
              0);
    EXPECT_EQ(Ui(ITEM_wdmWmDensity), 50);
    // A scroll of another bar is not the slider's.
    Rec(kPlainSlider)->state = 0;
    EXPECT_EQ(PgSliderMessage(ctx_, Page(), Rec(kPlainSlider), WM_HSCROLL, SB_LINERIGHT,
                              reinterpret_cast<LPARAM>(Rec(kTrackSlider)->window)),
              0);
    EXPECT_EQ(Ui(ITEM_wdmWmDensity), 50);
}

TEST_F(PgValue, PaintedSliderLayoutFollowsThePosition) {
    const int w = PgGetScrollArrowWidth();
    ASSERT_GT(w, 0);
    RECT client{};
    GetClientRect(Ctl(kTrackSlider).Handle(), &client);
    const struct {
        int64_t value;
        int reversed;
    } cases[] = {{0, 0}, {50, 0}, {100, 0}, {30, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        OptSetItemUiValueById(ctx_, ITEM_wdmWmDensity, c.value);
        PgUpdateControl(ctx_, Page(), Rec(kTrackSlider));
        Slider84Layout l{};
        ASSERT_EQ(PgGetSlider84Layout(Ctl(kTrackSlider).Handle(), c.reversed, &l), 1);
        EXPECT_EQ(l.left.left, 0);
        EXPECT_EQ(l.left.right, w);
        EXPECT_EQ(l.right.left, client.right - w);
        EXPECT_EQ(l.right.right, client.right);
        EXPECT_EQ(l.track.left, w);
        EXPECT_EQ(l.track.right, client.right - w);
        const int trackWidth = client.right - 2 * w;
        EXPECT_EQ(l.thumb.left, w + (trackWidth - w) * static_cast<int>(c.value) / 100);
        EXPECT_EQ(l.thumb.right - l.thumb.left, w);
        EXPECT_EQ(l.thumb.bottom, client.bottom);
        EXPECT_EQ(l.plusOnLeft, c.reversed);
    }
    // An empty range paints nothing.
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, 5, 5, 0, 0, 0};
    SendMessageW(Ctl(kTrackSlider).Handle(), SBM_SETSCROLLINFO, FALSE, reinterpret_cast<LPARAM>(&info));
    Slider84Layout untouched{};
    EXPECT_EQ(PgGetSlider84Layout(Ctl(kTrackSlider).Handle(), 0, &untouched), 0);
}

TEST_F(PgValue, PaintedSliderWithATrackTakesNoBackgroundFromTheDialog) {
    const auto nullBrush = reinterpret_cast<LONG_PTR>(GetStockObject(NULL_BRUSH));
    const struct {
        uint16_t control;
        int handled;
    } cases[] = {{kTrackSlider, 1}, {kPlainSlider, 0}, {kDensity, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        SetWindowLongPtrW(window_, DWLP_MSGRESULT, 0);
        EXPECT_EQ(PgSliderMessage(ctx_, Page(), Rec(c.control), WM_CTLCOLORSCROLLBAR, 0,
                                  reinterpret_cast<LPARAM>(Rec(c.control)->window)),
                  c.handled);
        EXPECT_EQ(GetWindowLongPtrW(window_, DWLP_MSGRESULT), c.handled != 0 ? nullBrush : 0);
    }
}

TEST_F(PgValue, PressingAnEndOfThePaintedSliderShowsItPushed) {
    const int w = PgGetScrollArrowWidth();
    RECT client{};
    GetClientRect(Ctl(kTrackSlider).Handle(), &client);
    const struct {
        int x;
        bool popup;
        int left;  // the popup's left edge in the slider's client coordinates
    } cases[] = {{0, true, 0}, {w, true, 0}, {w + 1, false, 0}, {client.right / 2, false, 0},
                 {client.right - w - 1, false, 0}, {client.right - w, true, client.right - w},
                 {client.right - 1, true, client.right - w}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        HWND holder = reinterpret_cast<HWND>(1);
        EXPECT_EQ(PgSlider84Press(ctx_, Rec(kTrackSlider), c.x, &holder), c.popup ? 1 : 0);
        if (!c.popup) {
            EXPECT_EQ(holder, nullptr);
            continue;
        }
        ASSERT_NE(holder, nullptr);
        WCHAR cls[16] = {};
        GetClassNameW(holder, cls, 16);
        EXPECT_EQ(std::u16string(cls), u"STATIC");
        EXPECT_EQ(GetWindowLongPtrW(holder, GWL_STYLE) & (WS_POPUP | 0x00800000 | WS_CHILD), WS_POPUP);  // no border
        EXPECT_TRUE(IsWindowVisible(holder));
        EXPECT_EQ(GetWindow(holder, GW_OWNER), window_);
        RECT r{};
        GetWindowRect(holder, &r);
        POINT origin{0, 0};
        ClientToScreen(Ctl(kTrackSlider).Handle(), &origin);
        EXPECT_EQ(r.left - origin.x, c.left);
        EXPECT_EQ(r.right - r.left, w);
        EXPECT_EQ(r.bottom - r.top, client.bottom);
        DestroyWindow(holder);
    }
    // Only the painted slider is pressed so.
    HWND holder = nullptr;
    EXPECT_EQ(PgSlider84Press(ctx_, Rec(kPlainSlider), 0, &holder), 0);
    EXPECT_EQ(holder, nullptr);
}

TEST_F(PgValue, PaintedSliderSwitchesItsVisualStyleOffWhenThemesExist) {
    for (bool present : {false, true}) {
        SCOPED_TRACE(present);
        PlatSetModuleMissing(u"UxTheme.dll", present ? FALSE : TRUE);
        const DWORD before = PlatUserGetThemeCallCount();
        EXPECT_EQ(PgSliderInit(ctx_, Page(), Rec(kTrackSlider)), 1);
        EXPECT_EQ(PgSliderInit(ctx_, Page(), Rec(kPlainSlider)), 1);
        ASSERT_EQ(PlatUserGetThemeCallCount(), before + (present ? 1 : 0));
        if (!present) continue;
        PLAT_THEME_CALL call{};
        ASSERT_TRUE(PlatUserGetThemeCall(before, &call));
        EXPECT_STREQ(call.function, "SetWindowTheme");
        EXPECT_EQ(call.window, Ctl(kTrackSlider).Handle());
        EXPECT_EQ(std::u16string(call.appName), u" ");
        EXPECT_EQ(std::u16string(call.classList), u" ");
    }
    // Both arrows work; the range is the feature's.
    INT lo = -1;
    INT hi = -1;
    SendMessageW(Ctl(kTrackSlider).Handle(), SBM_GETRANGE, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 100);
}

TEST_F(PgValue, TrackbarTakesItsRangeAndWritesThePosition) {
    // wdmWmDensity: 0..100 in one message, without redraw; the position follows the item.
    EXPECT_EQ(g_trackbar.range, MAKELPARAM(0, 100));
    EXPECT_EQ(g_trackbar.rangeRedraw, static_cast<WPARAM>(FALSE));
    EXPECT_EQ(g_trackbar.pos, 50);
    g_trackbar.pos = 33;
    recorder_ = PgPageRecorder{};
    SendMessageW(window_, WM_HSCROLL, SB_THUMBTRACK, reinterpret_cast<LPARAM>(Ctl(kTrackbar).Handle()));
    EXPECT_EQ(Ui(ITEM_wdmWmDensity), 33);
    EXPECT_EQ(recorder_.Count(OPT_EVENT_CONTROL_VALIDATED), 0);  // no rules
}

}  // namespace
