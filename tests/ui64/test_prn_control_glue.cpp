// The control glue of the property pages: its tables (choice pictures and
// tips, button labels), the summary texts of item values (lengths in mm and
// inches, the decimal comma, the stamp texts), the authentication fields,
// changed-item judges, lookup by window and the host windows' procedures.

#include <cstring>
#include <string>

#include "model/mdl_rules.h"
#include "plat_test.h"
#include "plat_user_test.h"
#include "prn_sheets.h"
#include "sample_printer_fixture.h"

namespace {

// A small model: a length item and a list feature without strings.
const char kModel[] =
    "*FileVersion: 7.68\n"
    "*OpenUI *QPD_qdmShiftMarginX: Numeric\n"
    "*NumericValue: 0 \"0 0 0 9999 0 0 1 1\"\n"
    "*CloseUI: *QPD_qdmShiftMarginX\n"
    "*OpenUI *QPD_Orientation: PickOne\n"
    "*DefaultQPD_Orientation: Portrait\n"
    "*QPD_Orientation Portrait: \"\"\n"
    "*CloseUI: *QPD_Orientation\n";

// Gives each test a context on the small model in kModel. The helpers work through ctx_, so a
// setting a test writes there carries over to every later step of that test.
class PrnControlGlue : public ModelContextTest {
protected:
    void SetUp() override {
        ModelContextTest::SetUp();
        // Both calls name the same file, first by its path below the machine root and then by its
        // drive path, so a change to one has to be made to the other.
        WriteHostFile("C/desc/glue.qpd", kModel);
        Use(u"C:\\desc\\glue.qpd");
    }
    // The formatter takes the item's symbol, not its ID, so the record is looked up first. A
    // missing item fails the test and passes symbol 0 instead of reading through null.
    std::u16string Summary(uint16_t item) {
        const ItemRecord* record = OptFindItem(ctx_, item);
        EXPECT_NE(record, nullptr);
        WCHAR out[64];
        // Leaves no zero unit in the buffer, so the returned string can end only at a terminator
        // the formatter wrote.
        std::memset(out, 0xAB, sizeof out);
        PrnFormatItemValueText(ctx_, record != nullptr ? static_cast<uint16_t>(record->symbol) : 0, out, 64);
        return out;
    }
    // The first dot count whose display value is `display`.
    int32_t DotsShowing(int32_t display) {
        // Inverts OptDotsToDisplayUnits by trying the counts 0 to 1999 in turn, which keeps the
        // model's resolution out of the test. The answer holds for the context's settings at the
        // time of the call.
        for (int32_t v = 0; v < 2000; ++v)
            if (OptDotsToDisplayUnits(ctx_, 0, v) == display) return v;
        ADD_FAILURE() << "no dot count shows " << display;
        return 0;
    }
};

TEST_F(PrnControlGlue, ChoicePicturesTipsAndButtonLabels) {
    ControlRecord c{};
    c.controlId = 2937;
    EXPECT_EQ(PrnLookupChoicePictureId(&c, 13139), 7445);
    EXPECT_EQ(PrnLookupChoiceTipStringId(&c, 13139), 0);
    // Bit 2 alone moves the same control and choice from picture 7445 to 7449. It stays set for
    // the two lookups below, which give 0 because the choice or the control does not match.
    c.state = 1 << 2;  // greyed
    EXPECT_EQ(PrnLookupChoicePictureId(&c, 13139), 7449);
    EXPECT_EQ(PrnLookupChoicePictureId(&c, 13141), 0);
    c.controlId = 2938;
    EXPECT_EQ(PrnLookupChoicePictureId(&c, 13139), 0);

    const struct {
        uint16_t control;
        uint16_t label;
    } labels[] = {{2003, 13187}, {2002, 0xFFFF}, {3115, 0xFFFF}, {2803, 13196}, {2004, 0}};
    for (const auto& l : labels) {
        SCOPED_TRACE(l.control);
        ControlRecord b{};
        b.controlId = l.control;
        // 77 is none of the expected labels, so a selection that left the field alone would show,
        // even for control 2004, where 0 is expected.
        ctx_->work->buttonLabelString = 77;
        PrnSelectButtonLabelString(ctx_, &b);
        EXPECT_EQ(PrnGetButtonLabelString(ctx_), l.label);
        PrnClearButtonLabelString(ctx_);
        EXPECT_EQ(PrnGetButtonLabelString(ctx_), 0);
    }
}

TEST_F(PrnControlGlue, LengthSummariesInMillimetresAndInches) {
    const struct {
        int64_t unit;      // qdmDspUnit: 0 mm, 1 inch
        int64_t language;  // qdmLanguageID: 1 point, 2 comma
        const char16_t* text;
    } cases[] = {
        {0, 1, u"5.3"},
        {1, 1, u"0.53"},
        {0, 2, u"5,3"},
        {1, 2, u"0,53"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        Set(ITEM_qdmDspUnit, cases[i].unit);
        Set(ITEM_qdmLanguageID, cases[i].language);
        // Set after the unit, because the dot count is searched through ctx_. The display value 53
        // is tenths of a millimetre (5.3) or hundredths of an inch (0.53).
        Set(ITEM_qdmShiftMarginX, DotsShowing(53));
        EXPECT_EQ(Summary(ITEM_qdmShiftMarginX), cases[i].text);
    }
}

TEST_F(PrnControlGlue, StampTextsAndMissingStrings) {
    // The stamp kinds' texts, as UTF-16 whatever the source encoding.
    const struct {
        int64_t kind;
        const char16_t* text;
    } cases[] = {
        {1, u"\u6587\u5b57\uff7d\uff80\uff9d\uff8c\uff9f"},
        {2, u"\uff72\uff92\uff70\uff7c\uff9e\uff7d\uff80\uff9d\uff8c\uff9f"},
        {3, u"\u5408\u6210"},
        {0, nullptr},
        {4, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const WCHAR* text = PrnGetStampKindText(c.kind);
        // Kinds 0 and 4 lie just outside the range 1 to 3 and give null, so a caller has to test
        // the result before using it.
        if (c.text == nullptr)
            EXPECT_EQ(text, nullptr);
        else
            EXPECT_EQ(std::u16string(text), std::u16string(c.text));
    }
    // A list choice whose string is missing names its id; a short room
    // cuts the text and keeps the terminator.
    const std::u16string shown = Summary(ITEM_dmOrientation);
    EXPECT_NE(shown.find(u" is not string-ID"), std::u16string::npos);
    WCHAR out[3];
    // The room counts the terminator: 3 leaves two characters of text, the first two of the full
    // summary.
    PrnFormatItemValueText(ctx_, static_cast<uint16_t>(OptFindItem(ctx_, ITEM_dmOrientation)->symbol), out, 3);
    EXPECT_EQ(std::u16string(out), shown.substr(0, 2));
}

TEST_F(PrnControlGlue, AuthenticationFieldsAndChangedItems) {
    EXPECT_EQ(PrnGetAuthFieldsMask(ctx_, 7), 0u);  // authentication off
    Set(ITEM_qdmPrnFuncAuthenticationMode, 1);
    OptSetItemText(ctx_, OptFindItem(ctx_, ITEM_wdmAuthenticationUserName), u"alice");
    OptSetItemText(ctx_, OptFindItem(ctx_, ITEM_wdmAuthenticationNetworkKey), u"key");
    EXPECT_EQ(PrnGetAuthFieldsMask(ctx_, 7), static_cast<uint32_t>(PRN_AUTH_USER));  // no secure mode
    // The network key was filled in above but is reported only from here on. The user name needs
    // no more than the authentication mode.
    Set(ITEM_qdmPrnFuncAuthenticationSecureMode, 1);
    EXPECT_EQ(PrnGetAuthFieldsMask(ctx_, 7), static_cast<uint32_t>(PRN_AUTH_USER | PRN_AUTH_NETWORK_KEY));
    EXPECT_EQ(PrnGetAuthFieldsMask(ctx_, PRN_AUTH_PASSWORD), 0u);

    // {1, item} pairs name items; a written item makes the judge "changed".
    const RuleInstr constants[] = {{RULE_INSTR_CONST, 1}, {RULE_INSTR_CONST, 1}, {RULE_INSTR_OPERATOR, RULE_OP_END}};
    const RuleInstr reads[] = {{RULE_INSTR_ITEM, ITEM_qdmDspUnit}, {RULE_INSTR_OPERATOR, RULE_OP_END}};
    // Clears any earlier change mark, so that the first answer is FALSE and the write below is
    // what turns it.
    OptFindItem(ctx_, ITEM_qdmDspUnit)->flags &= ~ITEM_CHANGED_MASK;
    EXPECT_FALSE(PrnJudgeUsesChangedItem(ctx_, reads));
    OptSetItemUiValueById(ctx_, ITEM_qdmDspUnit, 1);
    EXPECT_TRUE(PrnJudgeUsesChangedItem(ctx_, reads));
    EXPECT_FALSE(PrnJudgeUsesChangedItem(ctx_, constants));
    EXPECT_FALSE(PrnJudgeUsesChangedItem(ctx_, nullptr));

    // The EMF-spool control with a node is always excluded; without none.
    const ModelNode* node = OptFindNodeBySymbol(ctx_, static_cast<uint16_t>(OptFindItem(ctx_, ITEM_dmOrientation)->symbol));
    // A null node would make the next call the same as the one after it, which expects 0.
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(PrnGetNodeExcludedState(ctx_, node, 2478), 1);
    EXPECT_EQ(PrnGetNodeExcludedState(ctx_, nullptr, 2478), 0);
}

// Serves both as the procedure put on the button and as the host class's own. It passes everything
// on, so windows using it still behave normally, while its address differs from the button class's
// procedure.
LRESULT replaced_proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

TEST_F(PrnControlGlue, HostWindowProceduresComeBackOnlyWhileTheHostRuns) {
    ASSERT_TRUE(PlatRegisterResourceScript(u"", "dialog 9 0 0 50 50 0 \"\"\ncontrol BUTTON 1 0 0 9 9 0 \"b\"\nend\n",
                                           nullptr));
    HWND dlg = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(9), nullptr, nullptr, 0);
    HWND button = GetDlgItem(dlg, 1);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // Keeps the procedure registered for the button class, the value expected once the restore
    // takes effect.
    ASSERT_TRUE(GetClassInfoExW(nullptr, u"BUTTON", &wc));
    SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(replaced_proc));
    PrnRestoreHostWindowProcs(ctx_, dlg);
    // No host window exists yet, so the replaced procedure has to stay.
    EXPECT_EQ(GetWindowLongPtrW(button, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(replaced_proc));

    WNDCLASSEXW host{};
    host.cbSize = sizeof host;
    host.lpfnWndProc = replaced_proc;
    host.lpszClassName = u"LegacyDraw 9.0";
    ASSERT_NE(RegisterClassExW(&host), 0);
    // The window need not be shown. With its class registered and the window created, the same
    // restore call now puts the button's class procedure back.
    HWND app = CreateWindowExW(0, u"LegacyDraw 9.0", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    PrnRestoreHostWindowProcs(ctx_, dlg);
    EXPECT_EQ(GetWindowLongPtrW(button, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(wc.lpfnWndProc));
    DestroyWindow(app);
    DestroyWindow(dlg);

    // Lookup by window walks the context's dialog table.
    ControlRecord controls[2]{};
    // The button and the dialog are already destroyed, so their handles serve here only as values
    // to compare. The first control keeps a null window and must be passed over.
    controls[1].window = button;
    DialogRecord page{};
    page.controls = controls;
    page.controlCount = 2;
    page.window = dlg;
    DialogTable table{1, &page};
    DialogTable* saved = ctx_->dialogs;
    ctx_->dialogs = &table;
    EXPECT_EQ(PrnFindPageByWindow(ctx_, dlg), &page);
    // With a null page the search covers the pages of the context's table; with a page given, as
    // below, the dialog's own handle matches none of its controls.
    EXPECT_EQ(PrnFindControlByWindow(ctx_, nullptr, button), &controls[1]);
    EXPECT_EQ(PrnFindControlByWindow(ctx_, &page, dlg), nullptr);
    // The table, page and controls are locals of this test, so the context must get its own table
    // back before they go out of scope.
    ctx_->dialogs = saved;
}

}  // namespace
