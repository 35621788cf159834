// The stamp pages: the stamp list of the edit page (fill, add, edit,
// delete, the buttons' state), the font drop lists of the stamp, margin and
// copy-protection dialogs, and the margin dialog's layout. The sample
// model's own dialogs run through the engine; the stamps live in the
// settings INI, which each step checks.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine_dialogs.h"
#include "fm.h"
#include "option/opt_devmode.h"
#include "pg_page_fixture.h"
#include "plat_engine_test.h"
#include "plat_gdi_test.h"
#include "prn_install_restore.h"
#include "prn_sheets.h"
#include "prsht.h"
#include "settings/settings.h"
#include "settings/stg_ui_strings.h"
#include "settings/stg_user_lists.h"
#include "winddi.h"

namespace {

constexpr uint16_t kEditPage = 1003;

struct Stamp {
    int64_t kind;
    std::u16string name;
    std::u16string text;  // a text stamp's text
};

// The five built-in stamps and one of the user's.
const std::vector<Stamp> kSixStamps = {{1, u"Secret"}, {1, u"Draft"}, {1, u"Copy"},
                                       {2, u"Logo"},   {1, u"Urgent"}, {1, u"Mine"}};

class FmStamps : public PgPageTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PgPageTest::SetUp());
        // The interface library's stamp module sees the engine's messages
        // and events (the recorder keeps row 0).
        int32_t count = 0;
        const ExtensionModule* table = OptGetExtensionModuleTable(&count);
        std::vector<ExtensionModule> rows(table, table + count);
        rows[1] = FmGetInterfaceModuleTable()[1];
        ASSERT_TRUE(OptLoadExtensionModules(ctx_, rows.data(), count));
        // The engine starts once, as the sheet's first page starts it.
        PgStartEngine(ctx_, nullptr);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"FmStampsOwner";
        RegisterClassExW(&wc);
        owner_ = CreateWindowExW(0, u"FmStampsOwner", u"", WS_POPUP, 100, 50, 600, 500, nullptr, nullptr, nullptr,
                                 nullptr);
        ASSERT_NE(owner_, nullptr);
    }

    void TearDown() override {
        for (HWND w : dialogs_) DestroyWindow(w);
        for (uint16_t id : {uint16_t{1002}, kEditPage, uint16_t{1022}, uint16_t{1024}, uint16_t{4017}})
            ForgetEngineDialog(ctx_, id);
        if (owner_ != nullptr) DestroyWindow(owner_);
        for (uint16_t id : {uint16_t{1022}, uint16_t{1023}, uint16_t{1037}}) PlatUserOnDialogShown(id, nullptr, nullptr);
        PgPageTest::TearDown();
    }

    // The stamps saved as stamps 0..n-1 of the settings INI; stamp 0 loaded.
    void Seed(const std::vector<Stamp>& stamps) {
        for (size_t i = 0; i < stamps.size(); ++i) {
            OptSetItemValue(ctx_, ITEM_qdmWmKind, stamps[i].kind);
            const uint16_t nameItem = stamps[i].kind == 1 ? ITEM_wdmWmCharName : ITEM_wdmWmImageName;
            OptSetItemText(ctx_, OptFindItem(ctx_, nameItem), stamps[i].name.c_str());
            OptSetItemText(ctx_, OptFindItem(ctx_, ITEM_wdmWmChar), stamps[i].text.c_str());
            ASSERT_TRUE(StgSaveStamp(ctx_, static_cast<uint32_t>(i)));
        }
        ASSERT_TRUE(StgLoadStamp(ctx_, 0));
    }

    // A model dialog owned by owner_.
    HWND Open(uint16_t id) { return OpenEngineDialog(ctx_, id, owner_, &dialogs_); }

    // The stamp list's entries.
    static std::vector<std::u16string> Entries(HWND combo) {
        std::vector<std::u16string> out;
        const LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i) {
            WCHAR text[256] = {};
            SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            out.push_back(text);
            EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0), i);
        }
        return out;
    }

    void Select(HWND page, int entry) {
        SendMessageW(GetDlgItem(page, 2089), CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
        Command(page, 2089, CBN_SELCHANGE);
    }

    std::u16string Str(uint16_t id) const {
        WCHAR text[1025] = {};
        StgLoadUiString(ctx_, id, text, 1025, TRUE);
        return text;
    }

    // The settings INI: the stamp count and a key of stamp index's section.
    std::u16string StampCountKey() const {
        return Ini(StgGetLanguageSectionName(ctx_), u"StampCount", OptGetSettingsIniPath(ctx_));
    }
    std::u16string StampKey(uint32_t index, const WCHAR* key) const {
        WCHAR section[64] = {};
        StgFormatStampSection(section, 64, index, ctx_);
        return Ini(section, key, OptGetSettingsIniPath(ctx_));
    }

    // The grey state the engine gets for a control of the page.
    int Greyed(uint16_t page, uint16_t control) {
        DialogRecord* d = OptFindDialog(ctx_, page);
        return PrnGetControlGreyState(ctx_, d, OptFindControl(ctx_, d, control));
    }

    HWND owner_ = nullptr;
    std::vector<HWND> dialogs_;
};

// ---------------------------------------------------------------- the list

TEST_F(FmStamps, ListNamesEachStampByItsKindInsideAnUndoLevel) {
    ASSERT_NO_FATAL_FAILURE(Seed({{1, u"Text"}, {2, u"Image"}, {3, u"Overlay"}, {4, u"Lost"}, {1, u"Last"}}));
    ASSERT_TRUE(StgLoadStamp(ctx_, 2));
    OptSetItemText(ctx_, OptFindItem(ctx_, ITEM_wdmWmCharName), u"Working");
    HWND page = Open(kEditPage);
    ASSERT_NE(page, nullptr);
    HWND list = GetDlgItem(page, 2089);
    EXPECT_EQ(Entries(list), (std::vector<std::u16string>{u"Text", u"Image", u"Overlay", u"read error", u"Last"}));
    // The loads of the fill were undone: the working stamp is as it was.
    EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(Value(ctx_, ITEM_qdmWmID), 2);
    EXPECT_EQ(Value(ctx_, ITEM_qdmWmKind), 3);
    EXPECT_EQ(Text(ctx_, ITEM_wdmWmCharName), u"Working");

    // Picking an entry loads its stamp.
    Select(page, 0);
    EXPECT_EQ(Value(ctx_, ITEM_qdmWmID), 0);
    EXPECT_EQ(Value(ctx_, ITEM_qdmWmKind), 1);
    EXPECT_EQ(Text(ctx_, ITEM_wdmWmCharName), u"Text");
}

TEST_F(FmStamps, DeleteRefusesTheBuiltInStampsAndSwitchesStampPrintingOff) {
    ASSERT_NO_FATAL_FAILURE(Seed(kSixStamps));
    OptSetItemValue(ctx_, ITEM_qdmFuncSelectWaterMark, 1);
    HWND page = Open(kEditPage);
    ASSERT_NE(page, nullptr);
    HWND list = GetDlgItem(page, 2089);
    for (int entry = 0; entry < 5; ++entry) {
        SCOPED_TRACE(entry);
        Select(page, entry);
        EXPECT_NE(Greyed(kEditPage, 2406), 0);
        const DWORD boxes = PlatGetMessageBoxCount();
        Command(page, 2406);
        ASSERT_EQ(PlatGetMessageBoxCount(), boxes + 1);
        PLAT_MESSAGE_BOX box{};
        PlatGetMessageBox(boxes, &box);
        EXPECT_EQ(std::u16string(box.text), Str(10041));
        EXPECT_EQ(box.type, static_cast<UINT>(MB_ICONWARNING));
        EXPECT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 6);
        EXPECT_EQ(StampCountKey(), u"6");
        EXPECT_EQ(Value(ctx_, ITEM_qdmFuncSelectWaterMark), 1);
    }

    // The user's stamp: the question (10063 while the overlay button is
    // hidden), Cancel keeps it, OK deletes it.
    Select(page, 5);
    EXPECT_EQ(Greyed(kEditPage, 2406), 0);
    ControlRecord* overlay = OptFindControl(ctx_, OptFindDialog(ctx_, kEditPage), 2407);
    ASSERT_NE(overlay, nullptr);
    const struct {
        uint16_t overlayState;
        int answer;
        uint16_t question;
        LRESULT entries;
    } cases[] = {
        {1, IDCANCEL, 10063, 6},
        {0, IDCANCEL, 10029, 6},
        {0, IDOK, 10029, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question);
        overlay->state = c.overlayState;
        const DWORD boxes = PlatGetMessageBoxCount();
        PlatQueueMessageBoxAnswer(c.answer);
        Command(page, 2406);
        ASSERT_EQ(PlatGetMessageBoxCount(), boxes + 1);
        PLAT_MESSAGE_BOX box{};
        PlatGetMessageBox(boxes, &box);
        EXPECT_EQ(std::u16string(box.text), Str(c.question));
        EXPECT_EQ(box.type, static_cast<UINT>(MB_OKCANCEL));
        EXPECT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), c.entries);
        EXPECT_EQ(StampCountKey(), c.entries == 6 ? u"6" : u"5");
    }
    // Stamp 5 is gone: stamp 0 is loaded and shown, stamp printing is off.
    EXPECT_EQ(Entries(list), (std::vector<std::u16string>{u"Secret", u"Draft", u"Copy", u"Logo", u"Urgent"}));
    EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(Value(ctx_, ITEM_qdmWmID), 0);
    EXPECT_EQ(Text(ctx_, ITEM_wdmWmCharName), u"Secret");
    EXPECT_EQ(Value(ctx_, ITEM_qdmFuncSelectWaterMark), 0);
}

TEST_F(FmStamps, ThirtyTwoStampsDisableTheAddButtons) {
    std::vector<Stamp> stamps = kSixStamps;
    while (stamps.size() < 31) stamps.push_back({1, u"S" + std::u16string(1, static_cast<char16_t>(u'a' + stamps.size()))});
    for (size_t count : {size_t{31}, size_t{32}}) {
        SCOPED_TRACE(count);
        stamps.resize(count, {1, u"Full"});
        ASSERT_NO_FATAL_FAILURE(Seed(stamps));
        HWND page = Open(kEditPage);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(SendMessageW(GetDlgItem(page, 2089), CB_GETCOUNT, 0, 0), static_cast<LRESULT>(count));
        for (uint16_t button : {uint16_t{2091}, uint16_t{2092}, uint16_t{2407}})
            EXPECT_EQ(Greyed(kEditPage, button) != 0, count == 32) << button;
        DestroyWindow(page);
        dialogs_.clear();
        OptFindDialog(ctx_, kEditPage)->window = nullptr;
    }
}

// ---------------------------------------------------------------- add and edit

// What the text stamp dialog showed, then the name typed and the dialog
// closed.
struct TextStampScript {
    std::u16string type;   // the name to type
    WORD close = IDOK;
    std::u16string caption;  // seen when the dialog started
    std::u16string shownName;
    std::u16string font;
};

BOOL type_name_then_close(HWND dialog, UINT step, void* context) {
    auto* s = static_cast<TextStampScript*>(context);
    auto* ctx = reinterpret_cast<DriverContext*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (step == 0) {
        WCHAR text[256] = {};
        GetWindowTextW(dialog, text, 256);
        s->caption = text;
        GetWindowTextW(GetDlgItem(dialog, 2310), text, 256);
        s->shownName = text;
        WCHAR font[64] = {};
        OptGetItemText(ctx, OptFindItem(ctx, ITEM_wdmWmFontName), font);
        s->font = font;
        SetWindowTextW(GetDlgItem(dialog, 2310), s->type.c_str());
        SetWindowTextW(GetDlgItem(dialog, 2312), u"Text");  // OK needs the stamp's text too
        return TRUE;
    }
    if (step == 1) {
        SendMessageW(dialog, WM_COMMAND, s->close, 0);
        return TRUE;
    }
    return FALSE;
}

TEST_F(FmStamps, AddedAndEditedTextStampsAreSavedUnderTheirEntry) {
    ASSERT_NO_FATAL_FAILURE(Seed(kSixStamps));
    HWND page = Open(kEditPage);
    ASSERT_NE(page, nullptr);
    HWND list = GetDlgItem(page, 2089);
    WCHAR pageCaption[256] = {};
    GetWindowTextW(page, pageCaption, 256);

    // Cancelled: nothing changes.
    TextStampScript cancelled{u"Never", IDCANCEL};
    PlatUserOnDialogShown(1022, type_name_then_close, &cancelled);
    Command(page, 2091);
    EXPECT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 6);
    EXPECT_EQ(StampCountKey(), u"6");

    // Added: a new stamp starts empty in the dialog's font; it is listed,
    // selected and saved as stamp 6.
    TextStampScript added{u"Added"};
    PlatUserOnDialogShown(1022, type_name_then_close, &added);
    Command(page, 2091);
    EXPECT_EQ(added.shownName, u"");
    EXPECT_FALSE(added.font.empty());
    EXPECT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 7);
    EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 6);
    EXPECT_EQ(Entries(list).back(), u"Added");
    EXPECT_EQ(Value(ctx_, ITEM_qdmWmKind), 1);
    EXPECT_EQ(Value(ctx_, ITEM_qdmWmID), 6);
    EXPECT_EQ(StampCountKey(), u"7");
    EXPECT_EQ(StampKey(6, u"wdmWmCharName"), u"Added");
    EXPECT_EQ(OptGetPendingUpdates(ctx_) & 0x22000000u, 0u);

    // Edited: the dialog opens with the editing caption and the stamp's
    // name; the entry is replaced in place.
    Select(page, 6);
    TextStampScript edited{u"Renamed"};
    PlatUserOnDialogShown(1022, type_name_then_close, &edited);
    Command(page, 2090);
    EXPECT_EQ(edited.caption, Str(5005));
    EXPECT_EQ(edited.shownName, u"Added");
    EXPECT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 7);
    EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 6);
    EXPECT_EQ(Entries(list)[6], u"Renamed");
    EXPECT_EQ(StampCountKey(), u"7");
    EXPECT_EQ(StampKey(6, u"wdmWmCharName"), u"Renamed");
    EXPECT_EQ(StampKey(5, u"wdmWmCharName"), u"Mine");
    // The edit page's own caption is not the dialog's.
    WCHAR after[256] = {};
    GetWindowTextW(page, after, 256);
    EXPECT_EQ(std::u16string(after), std::u16string(pageCaption));
}

// A fresh sheet with the stamps off has no stamp kind loaded: Edit loads
// the shown stamp to open its dialog. Cancel leaves the settings as they
// were before Edit (no kind, the same preset); OK keeps the loaded stamp.
TEST_F(FmStamps, EditOfAnUnloadedStampCancelledLeavesTheSettingsAsBefore) {
    ASSERT_NO_FATAL_FAILURE(Seed(kSixStamps));
    HWND page = Open(kEditPage);
    ASSERT_NE(page, nullptr);
    Select(page, 1);
    OptSetItemValue(ctx_, ITEM_qdmWmKind, 0);
    OptSetItemValue(ctx_, ITEM_qdmPresetNo, 2);
    ASSERT_EQ(Value(ctx_, ITEM_qdmPresetNo), 2);

    for (WORD close : {WORD{IDCANCEL}, WORD{IDOK}}) {
        SCOPED_TRACE(close);
        TextStampScript script{u"Draft", close};
        PlatUserOnDialogShown(1022, type_name_then_close, &script);
        Command(page, 2090);
        EXPECT_EQ(script.shownName, u"Draft");
        EXPECT_EQ(Value(ctx_, ITEM_qdmWmKind), close == IDOK ? 1 : 0);
        if (close == IDCANCEL) {
            EXPECT_EQ(Value(ctx_, ITEM_qdmPresetNo), 2);
        }
        EXPECT_EQ(StampKey(1, u"wdmWmCharName"), u"Draft");
    }
}

// A later session with the stamps off: the kind the settings carry is one
// an earlier session left (here an image stamp's) and the shown stamp's
// name and text are not loaded. Edit opens the shown stamp's own dialog
// with its stored name, and OK saves it under its entry.
TEST_F(FmStamps, EditWithTheStampsOffOpensTheShownStampAsStored) {
    ASSERT_NO_FATAL_FAILURE(Seed(kSixStamps));
    HWND page = Open(kEditPage);
    ASSERT_NE(page, nullptr);
    Select(page, 2);
    OptSetItemValue(ctx_, ITEM_qdmFuncSelectWaterMark, 0);
    OptSetItemValue(ctx_, ITEM_qdmWmKind, 2);
    for (uint16_t item : {ITEM_wdmWmCharName, ITEM_wdmWmImageName, ITEM_wdmWmChar})
        OptSetItemText(ctx_, OptFindItem(ctx_, item), u"");

    bool imageDialog = false;
    PlatUserOnDialogShown(
        1023,
        [](HWND dialog, UINT, void* seen) -> BOOL {
            *static_cast<bool*>(seen) = true;
            SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            return TRUE;
        },
        &imageDialog);
    TextStampScript script{u"Copies"};
    PlatUserOnDialogShown(1022, type_name_then_close, &script);
    Command(page, 2090);
    EXPECT_FALSE(imageDialog);
    EXPECT_EQ(script.shownName, u"Copy");
    EXPECT_EQ(Value(ctx_, ITEM_qdmWmKind), 1);
    EXPECT_EQ(Value(ctx_, ITEM_qdmFuncSelectWaterMark), 0);
    EXPECT_EQ(Entries(GetDlgItem(page, 2089))[2], u"Copies");
    EXPECT_EQ(StampKey(2, u"wdmWmCharName"), u"Copies");
}

// The sample printer starts with the model's five built-in stamps (its
// set-up repairs the empty stamp list from the model INI): the person's
// first own stamp is stamp 5, and that one can be deleted.
TEST_F(FmStamps, FirstOwnStampOfAFreshPrinterIsFiveAndCanBeDeleted) {
    ASSERT_EQ(StampCountKey(), u"<absent>");
    ASSERT_TRUE(PrnRepairUserLists(ctx_));
    ASSERT_EQ(StampCountKey(), u"5");
    ASSERT_TRUE(StgLoadStamp(ctx_, 0));
    HWND page = Open(kEditPage);
    ASSERT_NE(page, nullptr);
    HWND list = GetDlgItem(page, 2089);
    const std::vector<std::u16string> builtIn = {u"Confidential", u"Copy", u"Draft", u"Urgent", u"Final"};
    EXPECT_EQ(Entries(list), builtIn);

    TextStampScript added{u"Mine"};
    PlatUserOnDialogShown(1022, type_name_then_close, &added);
    Command(page, 2091);
    EXPECT_EQ(Value(ctx_, ITEM_qdmWmID), 5);
    EXPECT_EQ(StampCountKey(), u"6");
    EXPECT_EQ(StampKey(5, u"wdmWmCharName"), u"Mine");

    Select(page, 5);
    EXPECT_EQ(Greyed(kEditPage, 2406), 0);
    const DWORD boxes = PlatGetMessageBoxCount();
    PlatQueueMessageBoxAnswer(IDOK);
    Command(page, 2406);
    EXPECT_EQ(PlatGetMessageBoxCount(), boxes + 1);
    EXPECT_EQ(StampCountKey(), u"5");
    EXPECT_EQ(Entries(list), builtIn);
}

// ---------------------------------------------------------------- font lists

class FmStampFonts : public FmStamps {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(FmStamps::SetUp());
        ASSERT_NO_FATAL_FAILURE(AddFaces());
    }
    // A raster family and a device family beside the built-in list (which
    // has the vertical "@" faces).
    static void AddFaces() {
        PLAT_ENGINE_FACE face{};
        face.fwdUnitsPerEm = 256;
        face.fwdWinAscender = 200;
        face.fwdWinDescender = 56;
        face.fwdAveCharWidth = 128;
        face.jWinCharSet = ANSI_CHARSET;
        face.usWinWeight = FW_NORMAL;
        face.pwszFaceName = u"Terminal";
        face.flFontType = FO_TYPE_RASTER;
        ASSERT_TRUE(PlatEngineAddFace(&face));
        face.pwszFaceName = u"Resident Gothic";
        face.flFontType = FO_TYPE_DEVICE;
        ASSERT_TRUE(PlatEngineAddFace(&face));
    }
    void TearDown() override {
        PlatEngineResetFaces();
        FmStamps::TearDown();
    }
};

struct FontList {
    uint16_t dialog;
    uint16_t combo;
    uint16_t nameItem;
    uint16_t defaultButton;
};
const FontList kFontLists[] = {
    {1022, 2314, ITEM_wdmWmFontName, 2330},
    {1024, 2647, ITEM_qdmHFFontName, 2357},
    {4017, 2948, ITEM_qdmCopyProtectFontName, 2973},
};

std::u16string selected_text(HWND combo) {
    const LRESULT i = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    WCHAR text[64] = {};
    if (i >= 0) SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    return text;
}

TEST_F(FmStampFonts, ListsHoldTheTrueTypeFamiliesAndFallBackToTheDefaultThenTheFirst) {
    for (const FontList& f : kFontLists) {
        SCOPED_TRACE(f.dialog);
        // A family the screen has is kept; one it lacks becomes the default
        // font; without the default font, the first family.
        const struct {
            const char16_t* stored;
            bool removeArial;
            const char16_t* shown;
            const char16_t* stored2;  // the name item after the list started
        } cases[] = {
            {u"Courier New", false, u"Courier New", u"Courier New"},
            {u"courier new", false, u"Courier New", u"courier new"},  // faces match without case, as in GDI
            {u"Nowhere Sans", false, u"Arial", u"Arial"},
            {u"Nowhere Sans", true, u"Courier New", u"Courier New"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(Narrow(c.stored));
            if (c.removeArial) {
                ASSERT_TRUE(PlatEngineRemoveFace(u"Arial"));
            }
            OptSetItemText(ctx_, OptFindItem(ctx_, f.nameItem), c.stored);
            HWND dialog = Open(f.dialog);
            ASSERT_NE(dialog, nullptr);
            HWND combo = GetDlgItem(dialog, f.combo);
            const std::vector<std::u16string> entries = Entries(combo);
            ASSERT_FALSE(entries.empty());
            for (const std::u16string& e : entries) {
                EXPECT_NE(e[0], u'@') << Narrow(e);
                EXPECT_NE(e, u"Terminal");
                EXPECT_NE(e, u"Resident Gothic");
            }
            EXPECT_NE(std::find(entries.begin(), entries.end(), u"明朝"), entries.end());
            EXPECT_EQ(selected_text(combo), c.shown);
            EXPECT_EQ(Text(ctx_, f.nameItem), c.stored2);
            EXPECT_EQ(PrnGetControlItemValue(ctx_, OptFindControl(ctx_, OptFindDialog(ctx_, f.dialog), f.combo)),
                      SendMessageW(combo, CB_GETCURSEL, 0, 0));

            // A pick goes into both items; the defaults button brings the
            // default font back (or the first family).
            SendMessageW(combo, CB_SETCURSEL, 1, 0);
            Command(dialog, f.combo, CBN_SELCHANGE);
            EXPECT_EQ(Text(ctx_, f.nameItem), entries[1]);
            Command(dialog, f.defaultButton);
            EXPECT_EQ(selected_text(combo), c.removeArial ? u"Courier New" : u"Arial");
            EXPECT_EQ(Text(ctx_, f.nameItem), selected_text(combo));

            DestroyWindow(dialog);
            dialogs_.pop_back();
            OptFindDialog(ctx_, f.dialog)->window = nullptr;
            PlatEngineResetFaces();
            ASSERT_NO_FATAL_FAILURE(AddFaces());
        }
    }
}

// With the defaults locked, the header-and-footer and copy-protection lists
// keep the font their item names when their defaults button is pressed; the
// stamp's list always goes back to the default font.
TEST_F(FmStampFonts, LockedDefaultsKeepTheLockedFont) {
    for (const FontList& f : kFontLists) {
        for (int64_t locked : {0, 1}) {
            SCOPED_TRACE(testing::Message() << f.dialog << " locked " << locked);
            OptSetItemValue(ctx_, ITEM_qdmLock000InfoBitDefault, locked);
            ASSERT_EQ(OptIsDefaultLocked(ctx_) != 0, locked != 0);
            OptSetItemText(ctx_, OptFindItem(ctx_, f.nameItem), u"Courier New");
            HWND dialog = Open(f.dialog);
            ASSERT_NE(dialog, nullptr);
            Command(dialog, f.defaultButton);
            const bool keeps = locked != 0 && f.dialog != 1022;
            EXPECT_EQ(selected_text(GetDlgItem(dialog, f.combo)), keeps ? u"Courier New" : u"Arial");
            EXPECT_EQ(Text(ctx_, f.nameItem), keeps ? u"Courier New" : u"Arial");
            DestroyWindow(dialog);
            dialogs_.pop_back();
            OptFindDialog(ctx_, f.dialog)->window = nullptr;
        }
    }
}

// ---------------------------------------------------------------- margin dialog

TEST_F(FmStamps, MarginDialogNeverShowsTheEdgeCornerAndCreepControls) {
    // The template as laid out, without the engine.
    const int buttons[] = {IDOK, IDCANCEL, 9, 2357};
    HWND plain = CreateDialogParamW(StgGetUiResourceModule(ctx_), MAKEINTRESOURCEW(1024), owner_,
                                    [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return 0; }, 0);
    ASSERT_NE(plain, nullptr);
    RECT plainFrame{}, plainOk{}, plainPoint{}, plainButtons[4]{};
    GetWindowRect(plain, &plainFrame);
    GetWindowRect(GetDlgItem(plain, IDOK), &plainOk);
    GetWindowRect(GetDlgItem(plain, 3199), &plainPoint);
    for (int i = 0; i < 4; ++i) GetWindowRect(GetDlgItem(plain, buttons[i]), &plainButtons[i]);
    DestroyWindow(plain);

    HWND dialog = Open(1024);
    ASSERT_NE(dialog, nullptr);
    RECT point{}, frame{};
    ASSERT_TRUE(GetWindowRect(GetDlgItem(dialog, 3199), &point));
    GetWindowRect(dialog, &frame);
    const uint16_t hidden[] = {3181, 3182, 3183, 3184, 3185, 3186, 3187, 3188, 3189,
                               3190, 3191, 3192, 3193, 3194, 3195, 3198, 3209};
    for (uint16_t id : hidden) {
        SCOPED_TRACE(id);
        RECT r{};
        ASSERT_TRUE(GetWindowRect(GetDlgItem(dialog, id), &r));
        EXPECT_EQ(r.left, point.left);
        EXPECT_EQ(r.top, point.top);
        EXPECT_EQ(r.right - r.left, 1);
        EXPECT_EQ(r.bottom - r.top, 1);
        // Out of the tab order: Tab never takes the focus to a point.
        EXPECT_EQ(GetWindowLongPtrW(GetDlgItem(dialog, id), GWL_STYLE) & WS_TABSTOP, 0);
    }
    for (HWND at = GetNextDlgTabItem(dialog, nullptr, FALSE), first = at; at != nullptr;) {
        RECT r{};
        GetWindowRect(at, &r);
        EXPECT_GT(r.right - r.left, 1) << GetDlgCtrlID(at);
        at = GetNextDlgTabItem(dialog, at, FALSE);
        if (at == first) break;
    }
    // The buttons move up to the point, keeping their x and size.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(buttons[i]);
        RECT r{};
        ASSERT_TRUE(GetWindowRect(GetDlgItem(dialog, buttons[i]), &r));
        EXPECT_EQ(r.top, point.top);
        EXPECT_EQ(r.left - frame.left, plainButtons[i].left - plainFrame.left);
        EXPECT_EQ(r.right - r.left, plainButtons[i].right - plainButtons[i].left);
        EXPECT_EQ(r.bottom - r.top, plainButtons[i].bottom - plainButtons[i].top);
    }
    RECT unit{}, place{};
    GetWindowRect(GetDlgItem(dialog, 2505), &unit);
    GetWindowRect(GetDlgItem(dialog, 2664), &place);
    EXPECT_EQ(unit.top, place.top);
    RECT owner{};
    GetWindowRect(owner_, &owner);
    EXPECT_EQ(frame.left, owner.left);
    EXPECT_EQ(frame.top, owner.top + (plainOk.bottom - plainOk.top));
    EXPECT_EQ(frame.right - frame.left, plainFrame.right - plainFrame.left);
    EXPECT_EQ(frame.bottom - frame.top,
              (plainFrame.bottom - plainFrame.top) - (plainOk.top - plainPoint.bottom));
}

// ---------------------------------------------------------------- preview overlays

// The basic page's preview follows the stamp the edit page chose: each
// time the basic page becomes the sheet's current page again it shows the
// picture a full repaint of the current settings draws, never the one it
// showed before. The stamps start from the description file's defaults.
TEST_F(FmStamps, BasicPagePreviewShowsTheCurrentStampWhenItsPageComesBack) {
    ASSERT_NO_FATAL_FAILURE(Seed({{1, u"Secret", u"SECRET"}, {1, u"Draft", u"DRAFT"}, {1, u"Copy", u"COPY"},
                                  {1, u"Urgent", u"URGENT"}, {1, u"Final", u"FINAL"}}));
    OptSetItemValue(ctx_, ITEM_qdmFuncSelectWaterMark, 0);
    HWND basic = Open(1002);
    HWND edit = Open(kEditPage);
    ASSERT_NE(basic, nullptr);
    ASSERT_NE(edit, nullptr);
    HWND preview = GetDlgItem(basic, 2039);
    ASSERT_NE(preview, nullptr);
    // The sheet makes a page current with PSN_SETACTIVE.
    auto activate = [](HWND page) {
        NMHDR header{GetParent(page), 0, PSN_SETACTIVE};
        SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
        UiDriver::RunUntilIdle();
    };
    // The preview as a full repaint draws it now.
    auto repainted = [&] {
        InvalidateRect(preview, nullptr, TRUE);
        UiDriver::RunUntilIdle();
        return PlatGdiWindowSurfaceHash(preview);
    };
    activate(basic);
    const ULONGLONG plain = PlatGdiWindowSurfaceHash(preview);
    ASSERT_EQ(plain, repainted());

    auto check_stamp = [&](bool on) {
        if ((SendDlgItemMessageW(edit, 2088, BM_GETCHECK, 0, 0) == BST_CHECKED) == on) return;
        SendDlgItemMessageW(edit, 2088, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
        Command(edit, 2088);
    };
    const struct {
        const char* step;
        int stamp;  // the entry picked in the list
        bool on;
    } steps[] = {
        {"stamp printing switched on", 1, true},
        {"another stamp picked", 3, true},
        {"stamp printing switched off", 3, false},
    };
    ULONGLONG shown = plain;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        activate(edit);
        Select(edit, s.stamp);
        check_stamp(s.on);
        ASSERT_EQ(Value(ctx_, ITEM_qdmFuncSelectWaterMark), s.on ? 1 : 0);
        ASSERT_EQ(Value(ctx_, ITEM_qdmWmID), s.stamp);
        activate(basic);
        const ULONGLONG now = PlatGdiWindowSurfaceHash(preview);
        EXPECT_NE(now, shown);
        EXPECT_EQ(now, repainted());
        shown = now;
    }
    EXPECT_EQ(shown, plain);  // without a stamp: the page as it started
}

// Event 7 reaches both overlays and claims the event; event 3 answers only
// for the stamp buttons.
TEST_F(FmStamps, NotifyClaimsThePreviewAndTheStampButtonsOnly) {
    ModuleEventPaintPreview paint{};
    RECT area{0, 0, 10, 10};
    paint.rect = &area;
    EXPECT_EQ(FmStampNotify(ctx_, OPT_EVENT_PAINT_PREVIEW, &paint, nullptr), 1);
    DialogRecord* page = OptFindDialog(ctx_, kEditPage);
    for (uint16_t id : {uint16_t{2091}, uint16_t{2092}, uint16_t{2407}, uint16_t{2406}, uint16_t{2090}}) {
        ModuleEventControlState state{OptFindControl(ctx_, page, id), page, 0};
        EXPECT_EQ(FmStampNotify(ctx_, OPT_EVENT_CONTROL_STATE, &state, nullptr), id == 2090 ? 0 : 1) << id;
        EXPECT_EQ(state.changed, 0u);  // no list window: left to the engine
    }
    EXPECT_EQ(FmStampNotify(ctx_, OPT_EVENT_UNDO_PUSHED, &paint, nullptr), 0);
}

}  // namespace
