// The settings summary: the sample summary dialog's text, the label
// conditions, the cut-off of long texts, the text set only when it changed,
// and the check-item and tray-group tables it reads.

#include <algorithm>
#include <string>
#include <vector>

#include "fm.h"
#include "option/opt_devmode.h"
#include "pg_page_fixture.h"
#include "ui_driver.h"

namespace {

constexpr uint16_t kSummaryDialog = 1020;
constexpr uint16_t kSummaryText = 2248;

// Symbols of the sample model.
constexpr int16_t kTonerSaveMode = 829;  // QPD_IDC_PRINTQUALITY_CHOICE_TONERSAVE_MODE (qdmFuncSelectTonerSave)
constexpr int16_t kTonerSave = 828;      // QPD_IDC_PRINTQUALITY_CHOICE_TONERSAVE (qdmTonerSave)

const char kSummaryScript[] =
    "dialog 1020 0 0 260 196 0x10000000 \"Summary\"\n"
    "control EDIT 2248 7 7 246 160 0x50200804 \"\"\n"
    "end\n";

// WM_SETTEXT messages the summary control received.
int g_setTexts = 0;
WNDPROC g_editProc = nullptr;
LRESULT CALLBACK counting_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SETTEXT) ++g_setTexts;
    return CallWindowProcW(g_editProc, window, message, wParam, lParam);
}

std::u16string text_of(HWND window) {
    std::vector<WCHAR> buffer(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, 0);
    GetWindowTextW(window, buffer.data(), static_cast<int>(buffer.size()));
    return std::u16string(buffer.data());
}

std::u16string join(const std::vector<std::u16string>& lines) {
    std::u16string out;
    for (size_t i = 0; i < lines.size(); ++i) out += (i == 0 ? u"" : u"\r\n") + lines[i];
    return out;
}

void set(DriverContext* ctx, uint16_t item, int64_t value) { OptSetItemValue(ctx, item, value); }

// The symbol of that name, or 0.
int16_t symbol_named(const char* name) {
    for (uint16_t i = 0; i < g_symbolTable.count; ++i)
        if (std::string(g_symbolTable.rows[i].name) == name) return static_cast<int16_t>(g_symbolTable.rows[i].symbol);
    return 0;
}

// The summary control of a list of the test's own entries in a multi-line
// edit of its own.
class FmSummaryText : public PgPageTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PgPageTest::SetUp());
        edit_ = CreateWindowExW(0, u"EDIT", u"", WS_POPUP | ES_MULTILINE, 0, 0, 200, 200, nullptr, nullptr, nullptr,
                                nullptr);
        ASSERT_NE(edit_, nullptr);
        page_ = OptFindDialog(ctx_, kSummaryDialog);
        ASSERT_NE(page_, nullptr);
    }
    void TearDown() override {
        if (edit_ != nullptr) DestroyWindow(edit_);
        PgPageTest::TearDown();
    }

    std::u16string Build(const std::vector<SummaryEntry>& entries) {
        entries_ = entries;
        member_ = ControlMemberList{{4}, 0, 0, 0, static_cast<int16_t>(entries_.size()), entries_.data()};
        control_ = ControlRecord{};
        control_.controlId = kSummaryText;
        control_.type = CTL_EDIT;
        control_.member = &member_.head;
        control_.window = edit_;
        FmBuildSummaryText(ctx_, page_, &control_);
        return text_of(edit_);
    }

    HWND edit_ = nullptr;
    DialogRecord* page_ = nullptr;
    std::vector<SummaryEntry> entries_;
    ControlMemberList member_{};
    ControlRecord control_{};
};

}  // namespace

// The sample's summary dialog, run by the engine: the text of its 26 lines
// as the sample printer's settings give them, without a line break after
// the last; unchanged settings set no text on the next paint.
class FmSummaryPage : public PgPageTest {
protected:
    std::vector<ControlRecord> records_;  // the page's records, for as long as the page is shown
};

TEST_F(FmSummaryPage, SampleSettingsGiveTheTwentySixLinesAndARepaintSetsNoText) {
    DWORD bad = 0;
    ASSERT_TRUE(PlatRegisterResourceScript(u"", kSummaryScript, &bad)) << "line " << bad;
    DialogRecord* dialog = OptFindDialog(ctx_, kSummaryDialog);
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->controlCount, 1);
    records_.assign(dialog->controls, dialog->controls + dialog->controlCount);
    HWND window = ShowEnginePage(dialog, records_);
    ASSERT_NE(window, nullptr);
    HWND edit = GetDlgItem(window, kSummaryText);

    // The sample printer: 600 dpi, standard image quality, pattern
    // dithering (also for each object), smoothing on, every other switch
    // off, no adjustment.
    const std::u16string dither = u"Dithering: Pattern", bright = u"Brightness: 0", contrast = u"Contrast: 0";
    const std::u16string expected = join({u"Resolution: 600 dpi", u"Smoothing: On", u"Image Quality: Standard",
                                          u"Black Text: Off",
                                          u"Image Printing: Off", u"Colour by Application: Off", u"Toner Save: Off",
                                          u"TrueType as Bitmap: Off", u"--------------------",
                                          u"[Colour Adjustment]", dither, bright, contrast, u"[By Object]", u"[Text]",
                                          dither, bright, contrast, u"[Graphics]", dither, bright, contrast,
                                          u"[Images]", dither, bright, contrast});
    EXPECT_EQ(Narrow(text_of(edit)), Narrow(expected));

    g_setTexts = 0;
    g_editProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(counting_proc)));
    // The whole page painted again, as when the dialog is uncovered.
    const auto paint = [window, edit] {
        InvalidateRect(window, nullptr, FALSE);
        InvalidateRect(edit, nullptr, FALSE);
        SendMessageW(window, WM_PAINT, 0, 0);
        UiDriver::RunUntilIdle();
    };
    paint();
    EXPECT_EQ(g_setTexts, 0);

    // A changed setting is shown at the next paint, set once.
    set(ctx_, ITEM_qdmSmoothing, 0);
    paint();
    EXPECT_EQ(g_setTexts, 1);
    EXPECT_NE(Narrow(text_of(edit)).find("Smoothing: Off\r\n"), std::string::npos);
    SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_editProc));
}

// Entry 7: the toner-save level while toner save is on, else the switch's
// own (off) text.
TEST_F(FmSummaryText, TonerSaveLevelShowsOnlyWhileTonerSaveIsOn) {
    struct Case {
        int64_t mode, level;
        const char16_t* text;
    } const cases[] = {{1, 1, u"Toner Save: On"}, {1, 0, u"Toner Save: Off"}, {0, 1, u"Toner Save: Off"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode * 10 + c.level);
        set(ctx_, ITEM_qdmFuncSelectTonerSave, c.mode);
        set(ctx_, ITEM_qdmTonerSave, c.level);
        EXPECT_EQ(Narrow(Build({{1149, kTonerSaveMode, kTonerSave}})), Narrow(c.text));
    }
    // An entry with neither symbol is its label; one with a value only is
    // always followed by the value.
    EXPECT_EQ(Narrow(Build({{1202, 0, 0}, {1149, 0, kTonerSave}})), "--------------------\r\nToner Save: On");
}

// One table of item states for the eleven kinds of label conditions: each
// case sets its items on the sample settings and lists the labels shown.
TEST_F(FmSummaryText, LabelConditionsFollowTheItemStates) {
    const int16_t userCode = symbol_named("QPD_qdmUserCode");
    ASSERT_NE(userCode, 0);
    struct State {
        uint16_t item;
        int64_t value;
    };
    struct Case {
        const char* what;
        std::vector<State> states;
        std::vector<SummaryEntry> entries;
        std::u16string text;
    };
    const std::vector<Case> cases = {
        {"1: item equals value", {{ITEM_qdmScaleType, 3}}, {{1006, 0, 0}}, u"Zoom: "},
        {"1: item differs", {{ITEM_qdmScaleType, 1}}, {{1006, 0, 0}, {1202, 0, 0}}, u"--------------------"},
        {"2: both items", {{ITEM_qdmFuncSelectWaterMark, 1}, {ITEM_qdmWmKind, 1}}, {{1022, 0, 0}}, u"Stamp Text: "},
        {"2: second item differs", {{ITEM_qdmFuncSelectWaterMark, 1}, {ITEM_qdmWmKind, 2}}, {{1022, 0, 0}}, u""},
        {"3: first occurrence of a text stamp",
         {{ITEM_qdmFuncSelectWaterMark, 1}, {ITEM_qdmWmKind, 1}},
         {{1021, 0, 0}, {1202, 0, 0}, {1021, 0, 0}},
         u"Stamp: \r\n--------------------\r\n"},
        {"3: second occurrence of an image stamp",
         {{ITEM_qdmFuncSelectWaterMark, 1}, {ITEM_qdmWmKind, 2}},
         {{1021, 0, 0}, {1202, 0, 0}, {1021, 0, 0}},
         u"--------------------\r\nStamp: "},
        {"4: one of two values", {{ITEM_qdmFuncSelectMargin, 1}, {ITEM_qdmShiftDir, 4}}, {{1048, 0, 0}},
         u"Horizontal Shift: "},
        {"4: neither value", {{ITEM_qdmFuncSelectMargin, 1}, {ITEM_qdmShiftDir, 3}}, {{1048, 0, 0}}, u""},
        {"4: outside both values, 0 too", {{ITEM_qdmFuncSelectMargin, 1}, {ITEM_qdmShiftDir, 0}}, {{1047, 0, 0}, {1049, 0, 0}},
         u"Horizontal Shift: \r\nVertical Shift: "},
        {"4: outside: one of the values", {{ITEM_qdmFuncSelectMargin, 1}, {ITEM_qdmShiftDir, 4}}, {{1047, 0, 0}, {1049, 0, 0}},
         u""},
        {"6: operating system 1", {{ITEM_qdmOSKind, 1}}, {{1148, 0, 0}, {1057, 0, 0}, {1103, 0, 0}},
         u"Spool Format: \r\nEMF Spooling: \r\n"},
        {"6: operating system 3", {{ITEM_qdmOSKind, 3}}, {{1148, 0, 0}, {1057, 0, 0}, {1103, 0, 0}},
         u"Colour Matching: "},
        {"7: text set", {}, {{13335, 0, userCode}, {1202, 0, 0}}, u"User Code: 1234\r\n--------------------"},
        {"9: metric region", {{ITEM_qdmDriverType, 1}, {ITEM_qdmLocaleID, 0}}, {{13628, 0, 0}}, u"Fit to A4: "},
        {"9: inch region", {{ITEM_qdmDriverType, 1}, {ITEM_qdmLocaleID, 1}}, {{13440, 0, 0}}, u"Fit to Letter: "},
        {"10: no companion application", {}, {{13420, 0, 0}}, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const State& s : c.states) set(ctx_, s.item, s.value);
        if (c.what[0] == '7') {
            ASSERT_NE(OptSetItemText(ctx_, OptFindItem(ctx_, ITEM_qdmUserCode), u"1234"), nullptr);
        }
        EXPECT_EQ(Narrow(Build(c.entries)), Narrow(c.text));
    }
    // Kind 7 with an empty text: a line break and no line.
    ASSERT_NE(OptSetItemText(ctx_, OptFindItem(ctx_, ITEM_qdmUserCode), u""), nullptr);
    EXPECT_EQ(Narrow(Build({{13335, 0, userCode}, {1202, 0, 0}})), "\r\n--------------------");
}

// The sample's preset maintenance summary of a 2-up duplex preset: every
// line it shows carries its value, the n-up and duplex lines those of the
// working items that share the features' values.
TEST_F(FmSummaryText, PresetAndLockSummariesGiveTheNupAndDuplexLinesTheirValues) {
    const struct {
        uint16_t dialog, control;
        bool everyLine;  // every line shown has a value (the lock summary also lists empty texts)
    } summaries[] = {{1007, 2148, true}, {4032, 3164, false}};
    for (const auto& c : summaries) {
        SCOPED_TRACE(c.dialog);
        DialogRecord* dialog = OptFindDialog(ctx_, c.dialog);
        ASSERT_NE(dialog, nullptr);
        ControlRecord* status = OptFindControl(ctx_, dialog, c.control);
        ASSERT_NE(status, nullptr);
        const auto* list = reinterpret_cast<const ControlMemberList*>(PgGetControlMember(status, 4));
        ASSERT_NE(list, nullptr);
        const auto* first = static_cast<const SummaryEntry*>(list->entries);
        PgStartEngine(ctx_, dialog);  // as the dialog opens: the working items share their values
        set(ctx_, ITEM_qdmFuncSelectNup, 1);
        OptSetItemUiValue(ctx_, OptFindItem(ctx_, ITEM_qdmNUPType), 6202);  // 2 pages, left to right
        set(ctx_, ITEM_qdmFuncSelectDuplex, 1);
        OptSetItemUiValue(ctx_, OptFindItem(ctx_, ITEM_qdmDuplexType), 6331);  // long edge, left
        const std::string text = Narrow(Build(std::vector<SummaryEntry>(first, first + list->entryCount)));
        std::vector<std::string> lines;
        for (size_t at = 0; at <= text.size();) {
            const size_t end = std::min(text.find("\r\n", at), text.size());
            lines.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        std::vector<const char*> expected = {"N-up: On", "Pages per Sheet: 2 pages per sheet",
                                             "Pages per Sheet: 2 pages, left to right", "Duplex: Long edge (left)"};
        if (c.everyLine) expected.push_back("Suppress Blank Paper: Off");
        for (const char* line : expected)
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << " in\n" << text;
        if (!c.everyLine) continue;
        for (const std::string& line : lines) {
            SCOPED_TRACE(line);
            ASSERT_GE(line.size(), 2u);
            EXPECT_NE(line.substr(line.size() - 2), ": ");  // a label without its value
        }
    }
}

// Kind 5: an entry 1145 depends on the control of the named dialog whose
// symbol its value symbol is; another entry 1145 passes.
TEST_F(FmSummaryText, MediaLineFollowsTheSwitchOfItsDialogControl) {
    DialogRecord* cover = OptFindDialog(ctx_, 1030);
    ASSERT_NE(cover, nullptr);
    ControlRecord coverMedia{};
    coverMedia.controlId = 2861;
    coverMedia.symbol = symbol_named("QPD_qdmCoverMediaType");
    ASSERT_NE(coverMedia.symbol, 0);
    ControlRecord* savedControls = cover->controls;
    const int16_t savedCount = cover->controlCount;
    cover->controls = &coverMedia;
    cover->controlCount = 1;
    const std::vector<SummaryEntry> entries = {{1145, 0, coverMedia.symbol}, {1145, 0, 0}};
    set(ctx_, ITEM_qdmFuncSelectCover, 0);
    const std::u16string off = Build(entries);
    set(ctx_, ITEM_qdmFuncSelectCover, 1);
    const std::u16string on = Build(entries);
    cover->controls = savedControls;
    cover->controlCount = savedCount;
    EXPECT_EQ(Narrow(off), "Media Type: ");
    EXPECT_EQ(Narrow(on).rfind("Media Type: ", 0), 0u);
    EXPECT_NE(Narrow(on).find("\r\nMedia Type: "), std::string::npos);
}

// Kind 10 with the job binder installed; kind 11 in the next test.
TEST_F(FmSummaryText, MergeLineNeedsTheJobBinder) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\VORNE\\Dalvorniket\\JobBinder", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD one = 1;
    RegSetValueExW(key, u"INSTALL_COUNT", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    RegCloseKey(key);
    EXPECT_EQ(Narrow(Build({{13420, 0, 0}})), "Merge Job: ");
}

class FmSummaryExcluded : public FmSummaryText {
protected:
    void EditModel() override {
        // The emulation feature is left out without the duplex unit.
        ReplaceInModel("   { QPD_qdmJobBinder NULL NULL JobBinderChoices",
                       "   { QPD_qdmEmulation NoDuplexUnit NULL NULL NULL NULL NULL NULL }\r\n"
                       "   { QPD_qdmJobBinder NULL NULL JobBinderChoices");
    }
};

TEST_F(FmSummaryExcluded, LineOfAnExcludedFeatureIsDropped) {
    set(ctx_, ITEM_qdmSourceOptionTypeDuplex, 0);
    EXPECT_EQ(Narrow(Build({{1058, 0, 0}})), "");
    set(ctx_, ITEM_qdmSourceOptionTypeDuplex, 1);
    EXPECT_EQ(Narrow(Build({{1058, 0, 0}})), "Emulation: ");
}

// Kind 8: the installed options ticked in the check-item table, and the
// trays of the options dialog's tray list with their paper, media and lock;
// both end with a line break even as the last entry.
TEST_F(FmSummaryText, InstalledOptionsAndTraysListTheirOwnLines) {
    set(ctx_, ITEM_qdmSourceOptionTypeDuplex, 1);
    set(ctx_, ITEM_qdmOutputOptionTypeHDD, 0);
    set(ctx_, ITEM_qdmSourceOptionType1Step, 1);
    set(ctx_, ITEM_qdm1StepOptionNum, 2);
    set(ctx_, ITEM_qdmMemoryType, 254);
    set(ctx_, ITEM_qdmPrinterMemory, 609);
    EXPECT_EQ(Narrow(Build({{13442, 0, 0}})),
              "Installed Options\r\nOne-Step Feeder (2 units)\r\nDuplex Unit\r\nMemory 1 GB\r\n");

    // Trays 2 and 3 belong to the one-step feeders, here taken out again.
    set(ctx_, ITEM_qdmSourceOptionType1Step, 0);
    // Each tray's own items by tray group: trays 1 to 3 are groups 0 to 2, the
    // bypass tray the multi-purpose feeder's group 28; tray 1 is locked.
    for (uint16_t n : {0, 1, 2, 28}) {
        set(ctx_, static_cast<uint16_t>(10175 + n), 9);  // A4
        set(ctx_, static_cast<uint16_t>(10207 + n), 0);  // no media
        set(ctx_, static_cast<uint16_t>(10239 + n), n == 0 ? 1 : 0);
    }
    const std::string tray = "  Paper: A4\r\n  Media: \r\n  Locked: ";
    EXPECT_EQ(Narrow(Build({{13444, 0, 0}, {1202, 0, 0}})),
              "Trays\r\nBypass Tray\r\n" + tray + "Off\r\nTray 1\r\n" + tray + "On\r\n--------------------");
    set(ctx_, ITEM_qdmSourceOptionType1Step, 1);
    EXPECT_NE(Narrow(Build({{13444, 0, 0}})).find("Tray 3\r\n" + tray + "Off\r\n"), std::string::npos);
}

// A text that would leave fewer than 256 of its 10,240 characters free
// after a line ends there with the cut-off mark; the last line of a list
// has no line break and no mark.
TEST_F(FmSummaryText, LongTextEndsWithTheCutOffMark) {
    // Each line is 20 characters and a line break: after 454 lines 252
    // characters are free.
    const std::u16string line = u"--------------------\r\n";
    std::u16string full;
    for (int k = 0; k < 454; ++k) full += line;
    const std::u16string last454 = full.substr(0, full.size() - 2);
    EXPECT_EQ(Build(std::vector<SummaryEntry>(454, SummaryEntry{1202, 0, 0})), last454);
    EXPECT_EQ(Build(std::vector<SummaryEntry>(455, SummaryEntry{1202, 0, 0})),
              full + u"\u30fb\u30fb\u30fb\u30fb\u30fbetc");
    EXPECT_EQ(Build(std::vector<SummaryEntry>(600, SummaryEntry{1202, 0, 0})),
              full + u"\u30fb\u30fb\u30fb\u30fb\u30fbetc");
}

// The installed options and the trays end a text that fills up with the
// mark too: repeated until the text is full, they stop with room for it
// and nothing follows.
TEST_F(FmSummaryText, SpecialEntriesAlsoEndAFullTextWithTheCutOffMark) {
    set(ctx_, ITEM_qdmSourceOptionTypeDuplex, 1);
    set(ctx_, ITEM_qdmSourceOptionType2Step, 1);
    const std::u16string mark = u"\u30fb\u30fb\u30fb\u30fb\u30fbetc";
    // (Entry 13442 needs the conditions of the options dialog's list; the
    // trays take the same way out of the list.)
    for (uint16_t label : {uint16_t{13444}}) {
        SCOPED_TRACE(label);
        std::vector<SummaryEntry> entries(300, SummaryEntry{label, 0, 0});
        entries.push_back(SummaryEntry{1202, 0, 0});
        const std::u16string text = Build(entries);
        ASSERT_GT(text.size(), mark.size() + 2);
        EXPECT_LT(text.size(), 10240u);
        EXPECT_EQ(text.substr(text.size() - mark.size()), mark);
        EXPECT_EQ(text.substr(text.size() - mark.size() - 2, 2), u"\r\n");
        EXPECT_EQ(text.find(u"--------------------"), std::u16string::npos);
    }
}

// Without a summary list the control shows its item's text (a stored "\n"
// as a line break in a multi-line edit), or keeps its window text.
TEST_F(FmSummaryText, ControlWithoutAListShowsItsItemText) {
    ControlRecord plain{};
    plain.controlId = kSummaryText;
    plain.window = edit_;
    SetWindowTextW(edit_, u"kept");
    FmBuildSummaryText(ctx_, page_, &plain);
    EXPECT_EQ(Narrow(text_of(edit_)), "kept");
    plain.item = OptFindItem(ctx_, ITEM_qdmUserCode);
    ASSERT_NE(OptSetItemText(ctx_, plain.item, u"12\\n34"), nullptr);
    FmBuildSummaryText(ctx_, page_, &plain);
    EXPECT_EQ(Narrow(text_of(edit_)), "12\r\n34");
    // No context or control: nothing happens.
    FmBuildSummaryText(nullptr, page_, &plain);
    FmBuildSummaryText(ctx_, page_, nullptr);
}

TEST(FmSummaryTables, CheckItemsAndTrayGroupsAreFoundByCode) {
    const CheckItem* row = FmFindCheckItem(0x10000u | 146, 7);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->firstItemId, ITEM_qdmSourceOptionTypeDuplex);
    EXPECT_EQ(row->secondItemId, 0);
    EXPECT_EQ(FmFindCheckItem(149, 0), nullptr);
    EXPECT_EQ(FmFindCheckItem(0, 0), nullptr);
    int rows = 0;
    for (const CheckItem* c = FmGetCheckItemTable(0); c->checkId != 0; ++c) ++rows;
    EXPECT_EQ(rows, 15);
    // The finisher (147) and its punch unit (148), greyed without the finisher.
    const CheckItem* punch = FmFindCheckItem(148, 0);
    ASSERT_NE(punch, nullptr);
    EXPECT_EQ(punch->firstItemId, ITEM_qdmOutputOption2TypeFIN3NA);
    ASSERT_NE(punch->greyCondition, nullptr);
    EXPECT_EQ(punch->greyCondition->itemId, ITEM_qdmOutputOption2TypeFin_QB);
    EXPECT_EQ(punch->greyCondition->value, 0);
    // Memory 606 and 608 clear to 604, the one-step feeders 3 and 4 to 2.
    const CheckItem* memory = FmFindCheckItem(608, 0);
    ASSERT_NE(memory, nullptr);
    ASSERT_NE(memory->offList, nullptr);
    EXPECT_EQ(memory->offList[1].value, 604);
    EXPECT_EQ(FmFindCheckItem(273, 0)->offList[0].value, 2);

    EXPECT_EQ(FmFindTrayGroupRow(2)->labelId, 13445);
    EXPECT_EQ(FmFindTrayGroupRow(13625)->group, 2u);
    EXPECT_EQ(FmFindTrayGroupRow(1)->trayCode, 0);
    EXPECT_EQ(FmFindTrayGroupRow(1)->labelId, 0);
}

// The generated summary lists: their lengths, the lock summary ending with
// the summary dialog's lines, and the media lines naming the media lists of
// the cover and insert dialogs (so that their switches decide them).
TEST(FmSummaryLists, GeneratedListsHaveTheirLinesAndSymbols) {
    const auto list_of = [](uint16_t dialogId, uint16_t controlId) -> const ControlMemberList* {
        for (uint16_t i = 0; i < g_dialogTable.count; ++i) {
            const DialogRecord& d = g_dialogTable.rows[i];
            for (int16_t k = 0; d.templateId == dialogId && k < d.controlCount; ++k)
                if (d.controls[k].controlId == controlId)
                    return reinterpret_cast<const ControlMemberList*>(PgGetControlMember(&d.controls[k], 4));
        }
        return nullptr;
    };
    const auto symbol_of_control = [](uint16_t dialogId, uint16_t controlId) -> int16_t {
        for (uint16_t i = 0; i < g_dialogTable.count; ++i) {
            const DialogRecord& d = g_dialogTable.rows[i];
            for (int16_t k = 0; d.templateId == dialogId && k < d.controlCount; ++k)
                if (d.controls[k].controlId == controlId) return d.controls[k].symbol;
        }
        return 0;
    };
    struct Case {
        uint16_t dialog, control;
        int16_t lines;
    } const cases[] = {{1020, 2248, 26}, {1007, 2148, 88}, {4032, 3164, 170}, {4027, 3086, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        const ControlMemberList* list = list_of(c.dialog, c.control);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->entryCount, c.lines);
        ASSERT_NE(list->entries, nullptr);
    }
    const auto* summary = static_cast<const SummaryEntry*>(list_of(1020, 2248)->entries);
    const auto* locks = static_cast<const SummaryEntry*>(list_of(4032, 3164)->entries);
    for (int k = 0; k < 26; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(locks[144 + k].labelId, summary[k].labelId);
        EXPECT_EQ(locks[144 + k].switchSymbol, summary[k].switchSymbol);
        EXPECT_EQ(locks[144 + k].valueSymbol, summary[k].valueSymbol);
    }
    EXPECT_EQ(summary[6].switchSymbol, kTonerSaveMode);
    EXPECT_EQ(summary[6].valueSymbol, kTonerSave);
    const int16_t media[] = {symbol_of_control(1030, 2861), symbol_of_control(1031, 2863)};
    ASSERT_NE(media[0], 0);
    ASSERT_NE(media[1], 0);
    for (const ControlMemberList* list : {list_of(1007, 2148), list_of(4032, 3164)}) {
        const auto* e = static_cast<const SummaryEntry*>(list->entries);
        std::vector<int16_t> seen;
        for (int16_t k = 0; k < list->entryCount; ++k)
            if (e[k].labelId == 1145) seen.push_back(e[k].valueSymbol);
        EXPECT_EQ(seen, std::vector<int16_t>(std::begin(media), std::end(media)));
    }
}
