// Font substitution: the pair rows, the sample's dialogs 1009 and 4004 run by
// the engine (the lists as they start, a pick that installs a new table, the
// disabled printer-font list of 4004 following a TrueType pick, the default
// button) and the table the pair list installs, also when every pair is back
// at the first printer font or memory is short.
//
// The screen's fonts are the stand-in's built-in list (with its vertical "@"
// faces) plus a 31-character TrueType face, a raster face and a device face.
// The model's printer fonts are Courier (the first: no substitution), Gothic,
// Roman and the cartridge fonts; the test adds a vertical "@Gothic" and
// sixteen more cartridge fonts, so that the printer-font list scrolls.

#include <string>
#include <vector>

#include "engine_dialogs.h"
#include "fm.h"
#include "model/mdl_query.h"
#include "pg_page_fixture.h"
#include "plat_engine_test.h"
#include "settings/stg_ui_strings.h"
#include "winddi.h"

namespace {

constexpr uint16_t kDialog = 1009;
constexpr uint16_t kUserDialog = 4004;
constexpr uint16_t kFonts = 2384;
constexpr uint16_t kPairs = 2385;
constexpr uint16_t kDefault = 2386;
constexpr uint16_t kSelected = 2383;
constexpr uint16_t kUserSelected = 2291;
const std::u16string kLongFace = u"Thirty One Characters Face Name";  // 31 characters

std::u16string Pad(const std::u16string& face) { return face + std::u16string(31 - face.size(), u' ') + u" > "; }

class FmFontSubst : public PgPageTest {
protected:
    void EditModel() override {
        std::string more = "{ \"OCR-B\" 7 }";
        for (int i = 1; i <= 16; ++i) more += " { \"F" + std::to_string(100 + i).substr(1) + "\" " + std::to_string(7 + i) + " }";
        ASSERT_NO_FATAL_FAILURE(ReplaceInModel("{ \"OCR-B\" 7 }", more));
        ASSERT_NO_FATAL_FAILURE(ReplaceInModel("{ \"Roman\" 3 } }", "{ \"Roman\" 3 } { \"@Gothic\" 4 } }"));
    }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PgPageTest::SetUp());
        int32_t count = 0;
        const ExtensionModule* table = OptGetExtensionModuleTable(&count);
        std::vector<ExtensionModule> rows(table, table + count);
        rows[6] = FmGetInterfaceModuleTable()[6];
        ASSERT_TRUE(OptLoadExtensionModules(ctx_, rows.data(), count));
        PgStartEngine(ctx_, nullptr);
        AddFace(kLongFace.c_str(), FO_TYPE_TRUETYPE);
        AddFace(u"Terminal", FO_TYPE_RASTER);
        AddFace(u"Resident Gothic", FO_TYPE_DEVICE);
        // The printer's default set: Courier New -> Roman, Arial -> Gothic.
        const std::vector<FontSubstEntry> defaults = {Entry(u"Courier New", u"Roman"), Entry(u"Arial", u"Gothic")};
        ASSERT_TRUE(PrnWriteFontTablesToPrinterData(printer_, defaults.data(), 2, 0x100));
        // The context's own table: Arial -> OCR-B.
        Install({Entry(u"Arial", u"OCR-B")});
        OptSetItemValue(ctx_, ITEM_qdmCallSrc, 1);
    }

    void TearDown() override {
        for (HWND w : dialogs_) DestroyWindow(w);
        for (uint16_t id : {kDialog, kUserDialog})
            if (DialogRecord* d = OptFindDialog(ctx_, id)) {
                d->window = nullptr;
                for (int16_t i = 0; i < d->controlCount; ++i) d->controls[i].window = nullptr;
            }
        PlatEngineResetFaces();
        PgPageTest::TearDown();
    }

    static void AddFace(const WCHAR* name, FLONG type) {
        PLAT_ENGINE_FACE face{};
        face.pwszFaceName = name;
        face.flFontType = type;
        face.jWinCharSet = ANSI_CHARSET;
        face.usWinWeight = FW_NORMAL;
        face.fwdUnitsPerEm = 256;
        face.fwdWinAscender = 200;
        face.fwdWinDescender = 56;
        face.fwdAveCharWidth = 128;
        ASSERT_TRUE(PlatEngineAddFace(&face));
    }

    static FontSubstEntry Entry(const std::u16string& face, const std::u16string& font) {
        FontSubstEntry e{};
        face.copy(e.firstName, 31);
        font.copy(e.secondName, 31);
        return e;
    }
    void Install(const std::vector<FontSubstEntry>& entries) {
        auto* block = static_cast<FontSubstEntry*>(GlobalAlloc(GPTR, (entries.size() + 1) * sizeof(FontSubstEntry)));
        for (size_t i = 0; i < entries.size(); ++i) block[i] = entries[i];
        ASSERT_TRUE(PrnReplaceFontSubstTable(ctx_, static_cast<uint32_t>(entries.size()), block));
    }
    // The context's table as "face>font" texts.
    std::vector<std::u16string> Table() const {
        std::vector<std::u16string> out;
        const auto n = static_cast<uint32_t>(Value(ctx_, ITEM_qdmFontTableNum));
        const auto* t = static_cast<const FontSubstEntry*>(
            OptBufferFromHandle(OptValueAsU32(Value(ctx_, ITEM_qdmFontTable))));
        for (uint32_t i = 0; t != nullptr && i < n; ++i) out.push_back(std::u16string(t[i].firstName) + u">" + t[i].secondName);
        return out;
    }

    HWND Open(uint16_t id) { return OpenEngineDialog(ctx_, id, nullptr, &dialogs_); }
    static std::vector<std::u16string> Rows(HWND list) {
        std::vector<std::u16string> out;
        const LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i) {
            WCHAR text[1025] = {};
            SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            out.push_back(text);
        }
        return out;
    }
    // The pair row of face, or -1.
    static int RowOf(HWND pairs, const std::u16string& face) {
        const std::vector<std::u16string> rows = Rows(pairs);
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].compare(0, 34, Pad(face)) == 0) return static_cast<int>(i);
        return -1;
    }
    static void Select(HWND dialog, uint16_t list, int row) {
        SendMessageW(GetDlgItem(dialog, list), LB_SETCURSEL, static_cast<WPARAM>(row), 0);
        Command(dialog, list, LBN_SELCHANGE);
    }
    static std::u16string SelectedText(HWND list) {
        const LRESULT i = SendMessageW(list, LB_GETCURSEL, 0, 0);
        WCHAR text[1025] = {};
        if (i >= 0) SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        return text;
    }
    static std::u16string WindowText(HWND dialog, int id) {
        WCHAR text[256] = {};
        GetDlgItemTextW(dialog, id, text, 256);
        return text;
    }

    std::vector<HWND> dialogs_;
};

TEST(FmFontPairRow, FaceIsPaddedTo31AndThePrinterFontStartsAt34) {
    const struct {
        const char16_t* face;
        const char16_t* font;
        size_t cch;
        std::u16string row;
    } cases[] = {
        {u"Arial", u"Gothic", 1025, u"Arial" + std::u16string(26, u' ') + u" > Gothic"},
        {kLongFace.c_str(), u"Roman", 1025, kLongFace + u" > Roman"},
        {u"A face name of more than thirty-one characters", u"Roman", 1025,
         u"A face name of more than thirty" + std::u16string(u" > Roman")},
        {u"Arial", u"Gothic", 38, u"Arial" + std::u16string(26, u' ') + u" > Got"},  // cut to the buffer
        {u"Arial", u"Gothic", 34, u""},                                           // no room for the separator
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.face));
        std::vector<WCHAR> row(c.cch, u'#');
        FmBuildFontPairRow(row.data(), row.size(), c.face, c.font);
        EXPECT_EQ(std::u16string(row.data()), c.row);
    }
}

TEST_F(FmFontSubst, ListsStartWithTheTrueTypeFacesAndThePrinterFonts) {
    HWND dialog = Open(kDialog);
    ASSERT_NE(dialog, nullptr);
    HWND pairs = GetDlgItem(dialog, kPairs);
    const std::vector<std::u16string> rows = Rows(pairs);
    ASSERT_FALSE(rows.empty());
    for (const std::u16string& r : rows) {
        SCOPED_TRACE(Narrow(r));
        ASSERT_GE(r.size(), 34u);
        EXPECT_EQ(r.substr(31, 3), u" > ");
        EXPECT_NE(r[0], u'@');  // no vertical face
        EXPECT_NE(r.compare(0, 8, u"Terminal"), 0);
        EXPECT_NE(r.compare(0, 15, u"Resident Gothic"), 0);
    }
    // Each face shows its substitute, the first printer font without one.
    EXPECT_EQ(rows[RowOf(pairs, u"Arial")], Pad(u"Arial") + u"OCR-B");
    EXPECT_EQ(rows[RowOf(pairs, u"Courier New")], Pad(u"Courier New") + u"Courier");
    ASSERT_GE(RowOf(pairs, kLongFace), 0);
    EXPECT_EQ(rows[RowOf(pairs, kLongFace)], kLongFace + u" > Courier");
    EXPECT_GE(RowOf(pairs, u"明朝"), 0);
    // Row 0 selected, its face (32 characters) shown; no printer font selected.
    EXPECT_EQ(SendMessageW(pairs, LB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(WindowText(dialog, kSelected), rows[0].substr(0, 32));
    HWND fonts = GetDlgItem(dialog, kFonts);
    EXPECT_EQ(SendMessageW(fonts, LB_GETCURSEL, 0, 0), LB_ERR);
    const std::vector<std::u16string> names = Rows(fonts);
    ASSERT_EQ(names.size(), 20u);  // "@Gothic" left out
    EXPECT_EQ(std::vector<std::u16string>(names.begin(), names.begin() + 5),
              (std::vector<std::u16string>{u"Courier", u"Gothic", u"Roman", u"OCR-B", u"F01"}));
    EXPECT_TRUE(IsWindowEnabled(fonts));
}

TEST_F(FmFontSubst, PickingAPrinterFontRewritesTheRowAndInstallsTheTable) {
    HWND dialog = Open(kDialog);
    ASSERT_NE(dialog, nullptr);
    HWND pairs = GetDlgItem(dialog, kPairs);
    HWND fonts = GetDlgItem(dialog, kFonts);
    const int arial = RowOf(pairs, u"Arial");
    const int courierNew = RowOf(pairs, u"Courier New");
    ASSERT_GE(arial, 0);
    ASSERT_GE(courierNew, 0);
    // Selecting a face selects its substitute.
    Select(dialog, kPairs, arial);
    EXPECT_EQ(WindowText(dialog, kSelected), Pad(u"Arial").substr(0, 32));
    EXPECT_EQ(SelectedText(fonts), u"OCR-B");
    EXPECT_EQ(SendMessageW(fonts, LB_GETTOPINDEX, 0, 0), 0);  // enabled: not scrolled to it
    // A pick rewrites the selected row in place and installs the new table.
    Select(dialog, kFonts, 2);  // Roman
    const size_t count = Rows(pairs).size();
    EXPECT_EQ(Rows(pairs)[arial], Pad(u"Arial") + u"Roman");
    EXPECT_EQ(SendMessageW(pairs, LB_GETCURSEL, 0, 0), arial);
    Select(dialog, kPairs, courierNew);
    Select(dialog, kFonts, 1);  // Gothic
    EXPECT_EQ(Rows(pairs).size(), count);
    // Table order is list order.
    const std::vector<std::u16string> expected =
        courierNew < arial ? std::vector<std::u16string>{u"Courier New>Gothic", u"Arial>Roman"}
                           : std::vector<std::u16string>{u"Arial>Roman", u"Courier New>Gothic"};
    EXPECT_EQ(Table(), expected);
    EXPECT_EQ(std::u16string(PrnFindFontSubstitute(ctx_, u"Arial")), u"Roman");
    // Back at the first printer font: no longer in the table.
    Select(dialog, kPairs, arial);
    Select(dialog, kFonts, 0);
    EXPECT_EQ(Table(), std::vector<std::u16string>{u"Courier New>Gothic"});
}

TEST_F(FmFontSubst, EveryPairAtTheFirstPrinterFontLeavesAnEmptyTable) {
    HWND dialog = Open(kDialog);
    ASSERT_NE(dialog, nullptr);
    HWND pairs = GetDlgItem(dialog, kPairs);
    const int rows = static_cast<int>(Rows(pairs).size());
    for (int i = 0; i < rows; ++i) {
        Select(dialog, kPairs, i);
        Select(dialog, kFonts, 0);
    }
    // Empty, not the printer's default set of two pairs.
    EXPECT_EQ(Value(ctx_, ITEM_qdmFontTableNum), 0);
    EXPECT_TRUE(Table().empty());
    EXPECT_EQ(std::u16string(PrnFindFontSubstitute(ctx_, u"Arial")), u"Courier");
}

TEST_F(FmFontSubst, ATableThatCannotBeMadeLeavesTheCurrentOne) {
    HWND dialog = Open(kDialog);
    ASSERT_NE(dialog, nullptr);
    HWND pairs = GetDlgItem(dialog, kPairs);
    const int arial = RowOf(pairs, u"Arial");
    Select(dialog, kPairs, arial);
    Select(dialog, kFonts, 2);  // Roman
    const int64_t handle = Value(ctx_, ITEM_qdmFontTable);
    ASSERT_EQ(Table(), std::vector<std::u16string>{u"Arial>Roman"});
    // The row changes, the table cannot be allocated: the context keeps its
    // table and the failure is answered.
    const std::u16string row = Pad(u"Arial") + u"Gothic";
    SendMessageW(pairs, LB_INSERTSTRING, static_cast<WPARAM>(arial), reinterpret_cast<LPARAM>(row.c_str()));
    SendMessageW(pairs, LB_DELETESTRING, static_cast<WPARAM>(arial + 1), 0);
    PlatInjectFault(PLAT_FAULT_ALLOC, 1, ERROR_NOT_ENOUGH_MEMORY, FALSE);
    EXPECT_EQ(FmSaveFontSubstTable(ctx_, pairs), 0);
    PlatClearFaults();
    EXPECT_EQ(Value(ctx_, ITEM_qdmFontTable), handle);
    EXPECT_EQ(Table(), std::vector<std::u16string>{u"Arial>Roman"});
    // A list that is not there: nothing touched.
    EXPECT_EQ(FmSaveFontSubstTable(ctx_, nullptr), -1);
    EXPECT_EQ(Table(), std::vector<std::u16string>{u"Arial>Roman"});
    // The next save goes through; a printer font longer than the table's
    // field is cut to its 31 characters.
    EXPECT_EQ(FmSaveFontSubstTable(ctx_, pairs), 1);
    EXPECT_EQ(Table(), std::vector<std::u16string>{u"Arial>Gothic"});
    const std::u16string longRow = Pad(u"Arial") + std::u16string(40, u'L');
    SendMessageW(pairs, LB_INSERTSTRING, static_cast<WPARAM>(arial), reinterpret_cast<LPARAM>(longRow.c_str()));
    SendMessageW(pairs, LB_DELETESTRING, static_cast<WPARAM>(arial + 1), 0);
    EXPECT_EQ(FmSaveFontSubstTable(ctx_, pairs), 1);
    EXPECT_EQ(Table(), std::vector<std::u16string>{u"Arial>" + std::u16string(31, u'L')});
}

TEST_F(FmFontSubst, TheDisabledPrinterFontListFollowsATrueTypePick) {
    // On 4004 always; on 1009 while the call does not come from the printing
    // preferences (qdmCallSrc 0).
    const struct {
        uint16_t dialog;
        int64_t callSrc;
        uint16_t edit;
    } cases[] = {{kUserDialog, 1, kUserSelected}, {kDialog, 0, kSelected}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog);
        OptSetItemValue(ctx_, ITEM_qdmCallSrc, c.callSrc);
        HWND dialog = Open(c.dialog);
        ASSERT_NE(dialog, nullptr);
        HWND fonts = GetDlgItem(dialog, kFonts);
        HWND pairs = GetDlgItem(dialog, kPairs);
        EXPECT_FALSE(IsWindowEnabled(fonts));
        Select(dialog, kPairs, RowOf(pairs, u"Courier New"));
        EXPECT_EQ(WindowText(dialog, c.edit), Pad(u"Courier New").substr(0, 32));
        EXPECT_EQ(SelectedText(fonts), u"Courier");
        EXPECT_EQ(SendMessageW(fonts, LB_GETTOPINDEX, 0, 0), 0);
        // Arial's substitute OCR-B (entry 3) is selected and scrolled to the top.
        Select(dialog, kPairs, RowOf(pairs, u"Arial"));
        EXPECT_EQ(SelectedText(fonts), u"OCR-B");
        EXPECT_EQ(SendMessageW(fonts, LB_GETTOPINDEX, 0, 0), 3);
        DestroyWindow(dialog);
        dialogs_.pop_back();
        OptFindDialog(ctx_, c.dialog)->window = nullptr;
    }
}

TEST_F(FmFontSubst, TheDefaultButtonShowsThePrintersDefaultTable) {
    HWND dialog = Open(kDialog);
    ASSERT_NE(dialog, nullptr);
    HWND pairs = GetDlgItem(dialog, kPairs);
    Select(dialog, kPairs, RowOf(pairs, u"Courier New"));
    Select(dialog, kFonts, 3);  // OCR-B
    Select(dialog, kPairs, 3);
    Command(dialog, kDefault, BN_CLICKED);
    EXPECT_EQ(Table(), (std::vector<std::u16string>{u"Courier New>Roman", u"Arial>Gothic"}));
    const std::vector<std::u16string> rows = Rows(pairs);
    EXPECT_EQ(rows[RowOf(pairs, u"Courier New")], Pad(u"Courier New") + u"Roman");
    EXPECT_EQ(rows[RowOf(pairs, u"Arial")], Pad(u"Arial") + u"Gothic");
    EXPECT_EQ(rows[RowOf(pairs, kLongFace)], kLongFace + u" > Courier");
    EXPECT_EQ(SendMessageW(pairs, LB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(WindowText(dialog, kSelected), rows[0].substr(0, 32));
}

TEST_F(FmFontSubst, OnlyTheFontDialogsAndTheirThreeControlsAreHandled) {
    DialogRecord* dialog = OptFindDialog(ctx_, kDialog);
    ASSERT_NE(dialog, nullptr);
    ControlRecord* pairs = OptFindControl(ctx_, dialog, kPairs);
    ControlRecord* edit = OptFindControl(ctx_, dialog, kSelected);
    ASSERT_NE(pairs, nullptr);
    ASSERT_NE(edit, nullptr);
    const struct {
        const char* what;
        DialogRecord* page;
        ControlRecord* control;
        uint32_t message;
        uint64_t wParam;
    } cases[] = {
        {"another dialog", OptFindDialog(ctx_, 1005), pairs, WM_DRAWITEM, kPairs},
        {"no page", nullptr, pairs, WM_DRAWITEM, kPairs},
        {"no control", dialog, nullptr, WM_COMMAND, MAKEWPARAM(kPairs, LBN_SELCHANGE)},
        {"another control's command", dialog, pairs, WM_COMMAND, MAKEWPARAM(kFonts, LBN_SELCHANGE)},
        {"another notification", dialog, pairs, WM_COMMAND, MAKEWPARAM(kPairs, LBN_DBLCLK)},
        {"the face edit", dialog, edit, WM_INITDIALOG, 0},
        {"another message", dialog, pairs, WM_PAINT, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FmFontSubstUiHandler(ctx_, c.page, c.control, c.message, c.wParam, 0, nullptr), 0);
    }
}

}  // namespace
