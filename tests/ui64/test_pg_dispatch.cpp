// Control dispatch on the sample printer: the extension modules' first look
// (a fake module answering 0, 1 or 2), subclassing, the posted repaint, the
// type table and size table, combo selection by item data, the picture
// click, the first page texts, solid fills and the re-initialisation lists.

#include <string>
#include <vector>

#include "model/mdl_image.h"
#include "option/opt_modules.h"
#include "pg_controls.h"
#include "plat_gdi_test.h"
#include "settings/stg_ui_strings.h"
#include "ui_fixture.h"

namespace {

// The fake module: what it heard and what it answers.
struct FakeModule {
    // Read at the moment of each call, so a test can change it between steps. A fresh FakeModule
    // puts it back to 0, which lets every step go on.
    int answer = 0;
    struct Call {
        uint16_t page;
        uint16_t control;  // 0: a page-level call
        uint32_t message;
    };
    // Kept in the order heard. Tests clear it between steps, so a size check counts one step only.
    std::vector<Call> calls;
};
// Global because the module hook is a plain function pointer and cannot carry a fixture. SetUp
// replaces it, so nothing recorded by one test reaches the next.
FakeModule g_fake;

// Records the call first and then answers, so a call that ends the chain is logged as well.
// Context, parameters and the last pointer are ignored.
int fake_ui_handler(DriverContext*, DialogRecord* page, ControlRecord* control, uint32_t message, uint64_t,
                    uint64_t, void*) {
    // The zero is typed to keep the conditional a uint16_t. A plain 0 would make it an int, and
    // the braces refuse that narrowing.
    g_fake.calls.push_back({page != nullptr ? page->templateId : uint16_t{0},
                            control != nullptr ? control->controlId : uint16_t{0}, message});
    return g_fake.answer;
}

// Base of the dispatch tests: puts the fake in as the only listening module and owns the windows
// that pages and controls get, since no real dialog is created here.
class PgDispatch : public UiPrinterTest {
protected:
    void SetUp() override {
        UiPrinterTest::SetUp();
        g_fake = FakeModule{};
        ctx_ = Context();
        // A fatal failure here leaves SetUp and keeps the test body from running, but TearDown
        // still runs; windows_ is simply empty then.
        ASSERT_NE(ctx_, nullptr);
        // Module 0 is the fake; the others hear nothing.
        ModuleList* list = ctx_->work->modules;
        ASSERT_NE(list, nullptr);
        ASSERT_GT(list->count, 0);
        // Every handler is cleared before row 0 is filled, so the call counts are exact and no
        // other module's answer can end a step.
        for (int32_t i = 0; i < list->count; ++i) list->rows[i].pfnOnUiMessage = nullptr;
        list->rows[0].pfnOnUiMessage = fake_ui_handler;
    }
    void TearDown() override {
        // Windows go before the base fixture is torn down. Some are still subclassed at that
        // point, and their user data points at control records of the context.
        for (HWND w : windows_) DestroyWindow(w);
        UiPrinterTest::TearDown();
    }

    // Makes a top-level window of the given class and hands it to windows_, which destroys it in
    // TearDown; callers must not destroy it themselves.
    HWND Window(const WCHAR* cls, const WCHAR* text = u"x") {
        HWND w = CreateWindowExW(0, cls, text, WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
        EXPECT_NE(w, nullptr);
        windows_.push_back(w);
        return w;
    }
    // A page with its window (validated, so that only posted paints show).
    DialogRecord* OpenPage(uint16_t dialogId) {
        DialogRecord* page = OptFindDialog(ctx_, dialogId);
        EXPECT_NE(page, nullptr);
        // A non-null window is what marks a dialog as open; the re-initialisation test closes page
        // 1002 by setting this field to null.
        page->window = Window(u"STATIC");
        ValidateRect(page->window, nullptr);
        return page;
    }
    // The context's record of a control, given a window of its own.
    ControlRecord* Control(DialogRecord* page, uint16_t id, const WCHAR* cls = u"STATIC") {
        // Returns the same record, with the same window, on repeated calls for one id. Loops rely
        // on this, and must therefore reset the fields that an earlier pass changed.
        ControlRecord* c = OptFindControl(ctx_, page, id);
        EXPECT_NE(c, nullptr) << id;
        // The class counts only when the window is first made; a later call with another class
        // keeps the existing window.
        if (c != nullptr && c->window == nullptr) c->window = Window(cls);
        return c;
    }
    // Takes at most one paint message off the queue and tells whether there was one. Removing it
    // matters: a message left behind would be counted by the next check.
    static bool TakePostedPaint(HWND window) {
        MSG msg{};
        return PeekMessageW(&msg, window, WM_PAINT, WM_PAINT, PM_REMOVE) != 0;
    }
    static std::u16string WindowText(HWND w) {
        WCHAR text[256] = {};
        GetWindowTextW(w, text, 256);
        return text;
    }

    DriverContext* ctx_ = nullptr;
    // Owns each window made by Window(), for destruction in TearDown.
    std::vector<HWND> windows_;
};

// A module's answer ends initialisation and update only when it is exactly
// 1; any non-zero answer ends a control message, whose handling then posts
// a repaint unless it was a draw or colour message.
TEST_F(PgDispatch, ModulesSeeEachStepFirstAndOnlyTheirRightAnswersEndIt) {
    DialogRecord* page = OpenPage(1001);
    const struct {
        int answer;
        bool subclassed;      // PgInitControl went on
        int updateResult;     // 1: the module kept the update
        int messageResult;    // PgRouteControlMessage of WM_LBUTTONDOWN
        bool paintPosted;
    } cases[] = {
        {0, true, 0, 0, false},
        {1, false, 1, 1, true},
        {2, true, 0, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        g_fake = FakeModule{};
        g_fake.answer = c.answer;
        ControlRecord* edit = Control(page, 2029);
        // The record is shared by the three passes. Clearing the field makes non-null below mean
        // that this pass did the subclassing.
        edit->savedWindowProc = nullptr;
        // Read before PgInitControl, while the window still has its own procedure: it is the value
        // expected in savedWindowProc and the one restored at the end of the block.
        const LONG_PTR classProc = GetWindowLongPtrW(edit->window, GWLP_WNDPROC);

        PgInitControl(ctx_, page, edit);
        EXPECT_EQ(GetWindowLongPtrW(edit->window, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(PgControlWindowProc),
                  c.subclassed);
        EXPECT_EQ(edit->savedWindowProc != nullptr, c.subclassed);
        if (c.subclassed) {
            EXPECT_EQ(reinterpret_cast<LONG_PTR>(edit->savedWindowProc), classProc);
            EXPECT_EQ(GetWindowLongPtrW(edit->window, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(edit));
            // Subclassed once: a second initialisation keeps the saved procedure.
            PgInitControl(ctx_, page, edit);
            // Saving again would store PgControlWindowProc as its own predecessor, and passing a
            // message on would then never end.
            EXPECT_EQ(reinterpret_cast<LONG_PTR>(edit->savedWindowProc), classProc);
            // The seam passes messages on to the control's own procedure.
            SetWindowTextW(edit->window, u"typed");
            // Checked for answers 0 and 2, so a module's non-zero answer must not keep the text
            // from reaching the control.
            EXPECT_EQ(WindowText(edit->window), u"typed");
            // Undoes the subclassing by hand. Otherwise the next pass would read
            // PgControlWindowProc as classProc, and its comparisons would prove nothing.
            SetWindowLongPtrW(edit->window, GWLP_WNDPROC, classProc);
        }
        EXPECT_EQ(PgUpdateControl(ctx_, page, edit), c.updateResult);

        // The module's answer comes back unchanged: 2 gives 2, not a plain true.
        EXPECT_EQ(PgRouteControlMessage(ctx_, page, edit, WM_LBUTTONDOWN, 0, 0), c.messageResult);
        // The repaint is looked for on the page's window, not on the control's.
        EXPECT_EQ(TakePostedPaint(page->window), c.paintPosted);
        EXPECT_EQ(PgRouteControlMessage(ctx_, page, edit, WM_DRAWITEM, 0, 0), c.messageResult);
        // A repaint posted in reply to a draw message would bring on the next draw message, and so
        // on without end.
        EXPECT_FALSE(TakePostedPaint(page->window));
        // The low word carries the control's id, the high word the notification code, here 0.
        EXPECT_EQ(PgRouteControlCommand(ctx_, page, edit, MAKEWPARAM(2029, 0), 0), c.messageResult);
        EXPECT_EQ(TakePostedPaint(page->window), c.paintPosted);

        // The module heard each step with the control.
        ASSERT_GE(g_fake.calls.size(), 4u);
        // The number of calls differs by case, since the second initialisation runs only where the
        // first one subclassed. So only a lower bound, the first call and the last are checked.
        EXPECT_EQ(g_fake.calls[0].message, static_cast<uint32_t>(WM_INITDIALOG));
        EXPECT_EQ(g_fake.calls[0].control, 2029);
        EXPECT_EQ(g_fake.calls.back().message, static_cast<uint32_t>(WM_COMMAND));
    }
}

// The fake answers 2 throughout, so a result of 2 shows that the module was reached and 0 that the
// message stopped before it. Of the states tried, only 1 stops a message; the right click is
// stopped for 2001 but not for 2029.
TEST_F(PgDispatch, MessagesOfHiddenControlsAndRightClicksOnThePresetIconsReachNobody) {
    DialogRecord* page = OpenPage(1001);
    g_fake.answer = 2;
    const struct {
        uint16_t id;
        uint16_t state;
        UINT message;
        int result;
    } cases[] = {
        {2001, 0, WM_RBUTTONDOWN, 0}, {2001, 0, WM_LBUTTONDOWN, 2}, {2029, 0, WM_RBUTTONDOWN, 2},
        {2029, 1, WM_LBUTTONDOWN, 0}, {2029, 2, WM_LBUTTONDOWN, 2}, {2029, 4, WM_LBUTTONDOWN, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " state " << c.state << " message " << c.message);
        g_fake.calls.clear();
        ControlRecord* control = Control(page, c.id);
        // Set in each pass because four of the cases share the record of 2029.
        control->state = c.state;
        EXPECT_EQ(PgRouteControlMessage(ctx_, page, control, c.message, 0, 0), c.result);
        // One call or none: the fake is the only listener, and a stopped message must not reach
        // even that.
        EXPECT_EQ(g_fake.calls.size(), c.result != 0 ? 1u : 0u);
        EXPECT_EQ(TakePostedPaint(page->window), c.result != 0);
    }
}

// Looks up known and unknown keys in both tables. An unknown key must give null, not a default
// row, since callers tell the two apart by the pointer.
TEST_F(PgDispatch, TypeAndSizeTablesAnswerTheirRows) {
    const struct {
        uint16_t type;
        bool found;
        bool click;
        WNDPROC proc;
    } types[] = {
        {CTL_TEXT, true, false, PgControlWindowProc},   {CTL_PICTURE, true, true, PgControlWindowProc},
        {CTL_BUTTON, true, false, PgButtonWindowProc},  {CTL_BUTTON_24, true, false, PgButtonWindowProc},
        {CTL_TREE, true, false, PgControlWindowProc},   {7, false, false, nullptr},
        {0, false, false, nullptr},                     {106, false, false, nullptr},
    };
    for (const auto& c : types) {
        SCOPED_TRACE(c.type);
        const ControlTypeRow* row = PgFindControlType(c.type);
        ASSERT_EQ(row != nullptr, c.found);
        // Reached with null only for types expected to be missing; the assertion above has already
        // ended the test for a missing row that should exist.
        if (row == nullptr) continue;
        EXPECT_EQ(row->type, c.type);
        EXPECT_EQ(row->onClick != nullptr, c.click);
        EXPECT_EQ(row->windowProc, c.proc);
    }
    EXPECT_EQ(PgFindControlType(CTL_PICTURE)->onClick, PgCycleToNextChoice);
    EXPECT_EQ(PgFindControlType(CTL_SLIDER_84)->onUpdate, PgSlider84Update);

    const struct {
        uint16_t id;
        uint16_t width;
        uint16_t height;
    } sizes[] = {{2001, 108, 107}, {2139, 108, 107}, {2087, 91, 51}, {2100, 49, 42}, {2941, 77, 45},
                 {2817, 16, 16},   {2009, 16, 14},   {3227, 16, 14}, {1121, 16, 14}, {2029, 0, 0}};
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.id);
        const ControlSizeRow* row = PgFindControlSize(c.id);
        // Width 0 in the table above marks an id that must have no size row.
        if (c.width == 0) {
            EXPECT_EQ(row, nullptr);
            continue;
        }
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->width, c.width);
        EXPECT_EQ(row->height, c.height);
    }
}

// A type-84 control does not pass WM_LBUTTONDOWN on; the member lookup
// checks the kind.
TEST_F(PgDispatch, DispatchSkipsTheSliderPressAndMembersAreTakenByKind) {
    // The page is null and the record has no window, so the 0 must come from the type alone.
    ControlRecord slider{};
    slider.type = CTL_SLIDER_84;
    EXPECT_EQ(PgDispatchControlMessage(ctx_, nullptr, &slider, WM_LBUTTONDOWN, 0, 0), 0);
    ControlRecord unknown{};
    // A type without a table row: message, command and initialisation all answer 0 instead of
    // following a missing row.
    unknown.type = 99;
    EXPECT_EQ(PgDispatchControlMessage(ctx_, nullptr, &unknown, WM_MOUSEMOVE, 0, 0), 0);
    EXPECT_EQ(PgDispatchControlCommand(ctx_, nullptr, &unknown, 0, 0), 0);
    EXPECT_EQ(PgInitControl(ctx_, nullptr, &unknown), 0);

    static const ControlMemberList list = {{4}, 0, 1, 7005, 0, nullptr};
    ControlRecord withList{};
    // The record points at the head inside the list, and the head carries the kind, 4. Asking for
    // 4 returns that pointer; asking for 1 gives null, so a caller cannot read the member as a
    // wrong type.
    withList.member = &list.head;
    EXPECT_EQ(PgGetControlMember(&withList, 4), &list.head);
    EXPECT_EQ(PgGetControlMember(&withList, 1), nullptr);
    EXPECT_EQ(PgGetControlMember(&unknown, 4), nullptr);
    EXPECT_EQ(PgGetControlMember(nullptr, 4), nullptr);
}

// Selection goes by the item data, not by the text: all entries read the same, so only the data
// can tell them apart.
TEST_F(PgDispatch, ComboSelectionByItemData) {
    DialogRecord* page = OpenPage(1001);
    ControlRecord* combo = Control(page, 2007, u"COMBOBOX");
    // The value 9 occurs twice, at indexes 1 and 2; the first match has to win.
    const int64_t data[] = {5, 9, 9, 12};
    for (int64_t d : data) {
        // The returned index is used to attach the data, so value and entry stay paired wherever
        // the list puts the string.
        const LRESULT i = SendMessageW(combo->window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"entry"));
        SendMessageW(combo->window, CB_SETITEMDATA, static_cast<WPARAM>(i), static_cast<LPARAM>(d));
    }
    SendMessageW(combo->window, CB_SETCURSEL, 0, 0);
    const struct {
        int64_t value;
        // The order of the cases matters: 7 is not in the list and must leave the selection made
        // by 12 before it, index 3.
        LRESULT selected;
    } cases[] = {{9, 1}, {12, 3}, {7, 3}, {5, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        PgSelectComboByValue(ctx_, page, 2007, c.value);
        EXPECT_EQ(SendMessageW(combo->window, CB_GETCURSEL, 0, 0), c.selected);
    }
    PgSelectComboByValue(ctx_, page, 4321, 5);  // no such control: nothing
    EXPECT_EQ(SendMessageW(combo->window, CB_GETCURSEL, 0, 0), 0);
}

// A click on a picture moves to the next allowed non-zero choice, from the
// last one back to the first.
TEST_F(PgDispatch, PictureClickCyclesThroughTheChoices) {
    ControlRecord picture{};
    picture.type = CTL_PICTURE;
    EXPECT_EQ(PgCycleToNextChoice(ctx_, nullptr, &picture, WM_LBUTTONDOWN, 0, 0), 0);  // no node
    // A feature with a choice list of at least three allowed choices, the
    // first of them allowed.
    auto allowed = [this](const ModelNode* n) {
        std::vector<uint16_t> values;
        if (!MdlIsChoiceType(MdlReadU16(n, MDL_NODE_TYPE))) return values;
        for (auto* c = reinterpret_cast<const ChoiceRecord*>(MdlReadRef(n, MDL_NODE_VALUES)); c != nullptr;
             c = OptGetNextChoice(n, c)) {
            const uint16_t v = MdlReadU16(c, MDL_CHOICE_VALUE);
            // A zero or excluded choice is skipped once a value has been collected, but as the
            // first choice it rejects the whole node. Choices 3, 5 (excluded), 7 give {3, 7}; with
            // 3 excluded the result is empty.
            if (v != 0 && MdlIsChoiceExcluded(n, v, ctx_) == 0) values.push_back(v);
            else if (values.empty()) return std::vector<uint16_t>{};
        }
        return values;
    };
    const ModelNode* node = nullptr;
    ItemRecord* item = nullptr;
    std::vector<uint16_t> values;
    // Stops at the first node that fits, so values still holds that node's list after the loop.
    for (uint16_t i = 0; i < g_symbolTable.count && node == nullptr; ++i) {
        const ModelNode* n = OptFindNodeBySymbol(ctx_, g_symbolTable.rows[i].symbol);
        ItemRecord* it = OptFindItemBySymbol(ctx_, g_symbolTable.rows[i].symbol);
        if (n == nullptr || it == nullptr) continue;
        values = allowed(n);
        // Three values are needed to tell a cycle from a toggle: with two, switching back and
        // forth would pass both checks below.
        if (values.size() >= 3) {
            node = n;
            item = it;
        }
    }
    ASSERT_NE(node, nullptr);
    picture.node = const_cast<ModelNode*>(node);
    picture.item = item;

    OptSetItemUiValue(ctx_, item, values[0]);
    // Makes sure the starting value was taken; otherwise the step to values[1] would start from an
    // unknown choice.
    ASSERT_EQ(OptGetItemUiValue(ctx_, item), values[0]);
    EXPECT_EQ(PgCycleToNextChoice(ctx_, nullptr, &picture, WM_LBUTTONDOWN, 0, 0), 1);
    EXPECT_EQ(OptGetItemUiValue(ctx_, item), values[1]);
    OptSetItemUiValue(ctx_, item, values.back());
    EXPECT_EQ(PgCycleToNextChoice(ctx_, nullptr, &picture, WM_LBUTTONDOWN, 0, 0), 1);
    EXPECT_EQ(OptGetItemUiValue(ctx_, item), values[0]);
}

// The built-in page handler: page-level WM_INITDIALOG of 1003 and 1011
// only; it always lets the modules go next.
TEST_F(PgDispatch, FirstPageTextsByPageAndFeed) {
    auto load = [this](uint16_t id) {
        WCHAR text[1025] = {};
        // The expected texts come from the same string loader, so the test does not depend on
        // their wording.
        StgLoadUiString(ctx_, id, text, 1025, TRUE);
        return std::u16string(text);
    };
    DialogRecord* options = OptFindDialog(ctx_, 1011);
    ASSERT_NE(options, nullptr);
    for (uint16_t id : {uint16_t{2173}, uint16_t{2175}}) {
        // Adds the label only where the page has no record of it, so an existing one is not
        // doubled.
        if (OptFindControl(ctx_, options, id) != nullptr) continue;
        ControlRecord r{};
        r.controlId = id;
        r.type = CTL_TEXT;
        AppendControlRecord(ctx_, options, r);
    }
    // Looked up after both records have been appended, so the pointers do not depend on whether
    // appending moves the list.
    ControlRecord* a = Control(options, 2173);
    ControlRecord* b = Control(options, 2175);
    const struct {
        // Feed 0 gives 2173 the text 13725 and 2175 the text 13724; 1 and 2 both give the reverse.
        int64_t feed;
        uint16_t textA;
        uint16_t textB;
    } cases[] = {{0, 13725, 13724}, {1, 13724, 13725}, {2, 13724, 13725}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.feed);
        // A known text is put back in each pass, so a label that was not written shows up instead
        // of keeping the right text from the pass before.
        SetWindowTextW(a->window, u"x");
        SetWindowTextW(b->window, u"x");
        OptSetItemValue(ctx_, ITEM_qdmMachineTypeFeed, c.feed);
        g_fake.calls.clear();
        PgSetInitialPageTexts(ctx_, options, a, WM_INITDIALOG, 0, 0);  // a control's call: nothing
        PgSetInitialPageTexts(ctx_, options, nullptr, WM_PAINT, 0, 0);
        EXPECT_EQ(WindowText(a->window), u"x");
        EXPECT_EQ(PrnOfferModuleUiMessage(ctx_, options, nullptr, WM_INITDIALOG, 0, 0), 0);
        EXPECT_EQ(g_fake.calls.size(), 1u);  // the modules heard it after the texts were set
        EXPECT_EQ(WindowText(a->window), load(c.textA));
        EXPECT_EQ(WindowText(b->window), load(c.textB));
    }
    // Page 1003: the stamp label gets 563 while the guarding control is not
    // excluded (the sample model has no rule for it).
    DialogRecord* stamp = OptFindDialog(ctx_, 1003);
    ControlRecord* label = Control(stamp, 2088);
    SetWindowTextW(label->window, u"x");
    PgSetInitialPageTexts(ctx_, stamp, nullptr, WM_INITDIALOG, 0, 0);
    EXPECT_EQ(WindowText(label->window), load(563));
    EXPECT_NE(WindowText(label->window), u"x");
}

// Checks what was selected at the moment of drawing and that the object count returns to its
// start, also when the device context or the rectangle is null.
TEST_F(PgDispatch, SolidFillsUseAndFreeOneBrushAndPen) {
    const DWORD before = PlatGetGdiObjectCount();
    HDC dc = CreateCompatibleDC(nullptr);
    const RECT r{2, 3, 40, 50};
    PgFillSolidRect(dc, &r, 0x123456);
    PLAT_GDI_RECTANGLE drawn{};
    ASSERT_TRUE(PlatGetGdiRectangle(&drawn));
    EXPECT_EQ(drawn.dc, dc);
    EXPECT_EQ(drawn.rect.left, 2);
    EXPECT_EQ(drawn.rect.bottom, 50);
    EXPECT_TRUE(drawn.penSelected && drawn.brushSelected);
    // The pen has the fill's colour because Rectangle outlines with the pen; another pen would
    // leave a visible border.
    EXPECT_EQ(drawn.penColour, 0x123456u);
    EXPECT_EQ(drawn.brushColour, 0x123456u);
    EXPECT_EQ(PlatGetGdiObjectCount(), before);
    PgFillSolidRect(nullptr, &r, 0);
    PgFillSolidRect(dc, nullptr, 0);
    EXPECT_EQ(PlatGetGdiObjectCount(), before);
    DeleteDC(dc);
}

// The re-initialisation lists initialise again the listed controls of open
// dialogs; the preset lists first fall back to the first preset when theirs
// is gone.
TEST_F(PgDispatch, ReinitListsTouchOnlyOpenDialogsAndCheckThePresetIndex) {
    DialogRecord* basic = OpenPage(1001);
    for (uint16_t id : {uint16_t{2007}, uint16_t{2017}, uint16_t{2023}, uint16_t{2001}}) Control(basic, id);
    OptFindDialog(ctx_, 1002)->window = nullptr;
    auto initialised = [] {
        // Pairs of page and control in the order heard, so the comparisons below check the order
        // of a list as well as its members.
        std::vector<std::pair<uint16_t, uint16_t>> ids;
        for (const FakeModule::Call& c : g_fake.calls)
            if (c.message == WM_INITDIALOG) ids.emplace_back(c.page, c.control);
        return ids;
    };
    using Ids = std::vector<std::pair<uint16_t, uint16_t>>;
    PgReinitSourceTrayControls(ctx_);
    EXPECT_EQ(initialised(), (Ids{{1001, 2007}}));
    g_fake.calls.clear();
    PgReinitPaperSizeControls(ctx_);
    EXPECT_EQ(initialised(), (Ids{{1001, 2017}, {1001, 2023}}));
    g_fake.calls.clear();
    PgReinitOrientationLists(ctx_);  // 1003 is closed
    EXPECT_TRUE(initialised().empty());

    // Five presets stored; 2001 shows qdmPresetNo through the preset map.
    ASSERT_TRUE(WritePrivateProfileStringW(u"P1", u"Count", u"5", iniFile_));
    PgPrepareControlRecords(ctx_);
    ControlRecord* icons = OptFindControl(ctx_, basic, 2001);
    // Ties the icons to the preset item, so that the cases can set the index and read it back
    // through this record.
    icons->item = OptFindItem(ctx_, ITEM_qdmPresetNo);
    const struct {
        int64_t ui;
        // With five presets stored, 119 to 123 stay as they are (119 + 5 - 1 = 123). 124 and 126
        // lie past the last one and fall back to 119; 118, below the range, is kept.
        int64_t after;
    } cases[] = {{126, 119}, {124, 119}, {123, 123}, {119, 119}, {118, 118}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ui);
        OptSetItemUiValue(ctx_, icons->item, c.ui);
        // Cleared after the value is set, so only calls made by the re-initialisation are
        // compared.
        g_fake.calls.clear();
        PgReinitPresetControls(ctx_);
        EXPECT_EQ(OptGetItemUiValue(ctx_, icons->item), c.after);
        EXPECT_EQ(initialised(), (Ids{{1001, 2001}}));
    }
    // A null list is accepted and answers 0.
    EXPECT_EQ(PgReinitControls(ctx_, nullptr), 0);
}

}  // namespace
