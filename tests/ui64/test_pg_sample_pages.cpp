// The sample model's edit and others pages as the engine shows them: the
// n-up list offers the kinds of the current paper direction once, the
// copy-protection list switches the function and its picture follows, no
// group box frames nothing, and every caption and list entry fits its
// control in the page's font.

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine_dialogs.h"
#include "gdi_fixture.h"
#include "prn_user_lists.h"
#include "pg_page_fixture.h"
#include "plat_gdi_test.h"
#include "settings/stg_user_lists.h"

namespace {

constexpr uint16_t kBasicPage = 1002;
// The choice of the first user paper size in the paper lists (ten in a row).
constexpr LRESULT kFirstUserSize = 109;
// The paper of the tray shown on the options page (1011), a paper list too.
constexpr uint16_t kTrayPaperItem = 1548;
// The pending-update bit that marks the user paper sizes cached.
constexpr uint32_t kFreeSizesCachedBit = 1u << 26;
constexpr uint16_t kEditPage = 1003;
constexpr uint16_t kOthersPage = 1005;
constexpr uint16_t kNupList = 2083;
constexpr int kBasicPresets = 2036;
constexpr int kEditPresets = 2078;
constexpr int kOthersPresets = 2109;
constexpr int kCopyProtectList = 2928;
constexpr uint16_t kCopyProtectColour = 415;  // QPD_qdmCopyProtectColor
constexpr uint16_t kCopyProtectPicture = 2974;
constexpr uint16_t kPictureOff = 6012;
constexpr uint16_t kPictureOn = 6013;

class PgSamplePages : public PgPageTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PgPageTest::SetUp());
        PgStartEngine(ctx_, nullptr);
    }

    void TearDown() override {
        for (HWND w : dialogs_) DestroyWindow(w);
        for (uint16_t id : opened_) ForgetEngineDialog(ctx_, id);
        PgPageTest::TearDown();
    }

    // The lock summary's text (dialog 4032, its list 3164) as the dialog
    // shows it on the context's settings now.
    std::u16string LockSummaryText() {
        std::vector<HWND> opened;
        HWND dialog = OpenEngineDialog(ctx_, 4032, nullptr, &opened);
        if (dialog == nullptr) {
            ADD_FAILURE() << "the lock summary did not open";
            return {};
        }
        ShowWindow(dialog, SW_SHOW);
        InvalidateRect(dialog, nullptr, TRUE);
        UiDriver::RunUntilIdle();
        HWND list = GetDlgItem(dialog, 3164);
        std::u16string text(static_cast<size_t>(GetWindowTextLengthW(list)) + 1, u'\0');
        text.resize(static_cast<size_t>(GetWindowTextW(list, text.data(), static_cast<int>(text.size()))));
        DestroyWindow(dialog);
        ForgetEngineDialog(ctx_, 4032);
        return text;
    }

    HWND Open(uint16_t id) {
        opened_.push_back(id);
        return OpenEngineDialog(ctx_, id, nullptr, &dialogs_);
    }

    std::vector<HWND> dialogs_;
    std::vector<uint16_t> opened_;
};

// The height of a line of text in the control's font.
int LineHeight(HWND control) {
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return tm.tmHeight > 0 ? tm.tmHeight : 1;
}

// A caption as a label or button draws it: each '&' marking a mnemonic
// left out ("&&" one '&').
std::u16string DrawnText(const std::u16string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

// The width of text in the control's font.
int TextWidth(HWND control, const std::u16string& text) {
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return size.cx;
}

TEST_F(PgSamplePages, NupListOffersTheKindsOfThePaperDirectionOnce) {
    const std::vector<std::u16string> kinds = {u"1 page per sheet",
                                               u"2 pages, left to right",
                                               u"2 pages, right to left",
                                               u"4 pages, across from the left",
                                               u"4 pages, across from the right",
                                               u"4 pages, down from the left",
                                               u"4 pages, down from the right"};
    // The kinds carry the choice ids of the direction's own set; the stored
    // kind is kept across a change of direction.
    struct Case {
        int64_t orientation;  // dmOrientation as stored
        LRESULT first;        // item data of the first entry
    } cases[] = {{DMORIENT_PORTRAIT, 6201}, {DMORIENT_LANDSCAPE, 6221}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        OptSetItemValue(ctx_, ITEM_dmOrientation, c.orientation);
        OptSetItemValue(ctx_, ITEM_qdmNUPType, 2);  // two pages, right to left
        HWND page = Open(kEditPage);
        ASSERT_NE(page, nullptr);
        HWND list = GetDlgItem(page, kNupList);
        EXPECT_EQ(ComboEntries(list), kinds);
        EXPECT_EQ(SendMessageW(list, CB_GETITEMDATA, 0, 0), c.first);
        EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 2);
        DestroyWindow(page);
        dialogs_.clear();
        ForgetEngineDialog(ctx_, kEditPage);
    }
    // Turning the paper on an open page takes the list to the other set.
    OptSetItemValue(ctx_, ITEM_dmOrientation, DMORIENT_PORTRAIT);
    HWND page = Open(kEditPage);
    ASSERT_NE(page, nullptr);
    OptSetItemValue(ctx_, ITEM_dmOrientation, DMORIENT_LANDSCAPE);
    PgRefreshPage(ctx_, OptFindDialog(ctx_, kEditPage), 0);
    HWND list = GetDlgItem(page, kNupList);
    EXPECT_EQ(ComboEntries(list), kinds);
    EXPECT_EQ(SendMessageW(list, CB_GETITEMDATA, 0, 0), 6221);
    EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 2);
}

TEST_F(PgSamplePages, CopyProtectionListSwitchesTheFunction) {
    HWND page = Open(kEditPage);
    ASSERT_NE(page, nullptr);
    HWND list = GetDlgItem(page, kCopyProtectList);
    EXPECT_EQ(ComboEntries(list), (std::vector<std::u16string>{u"Off", u"On"}));
    EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 0);
    // The settings of the copy-protection dialog are greyed while it is off.
    const ModelNode* colour = OptFindNodeBySymbol(ctx_, kCopyProtectColour);
    ASSERT_NE(colour, nullptr);
    // The picture beside the list shows the page's copy with the pattern
    // while the function is on.
    const ModelNode* picture = OptFindControl(ctx_, OptFindDialog(ctx_, kEditPage), kCopyProtectPicture)->node;
    ASSERT_NE(picture, nullptr);
    struct Case {
        LRESULT entry;
        int64_t stored;
        int greyed;
        uint16_t shown, left;  // picture ids
    } cases[] = {{1, 1, 0, kPictureOn, kPictureOff}, {0, 0, 1, kPictureOff, kPictureOn}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(c.entry), 0);
        Command(page, kCopyProtectList, CBN_SELCHANGE);
        EXPECT_EQ(OptGetItemValue(ctx_, ITEM_qdmFuncSelectCopyProtect, nullptr), c.stored);
        EXPECT_EQ(MdlIsChoiceGreyed(colour, 0, ctx_), c.greyed);
        EXPECT_EQ(MdlIsChoiceExcluded(picture, c.shown, ctx_), 0);
        EXPECT_EQ(MdlIsChoiceExcluded(picture, c.left, ctx_), 1);
    }
}

// The basic page's preview shows the sheet the settings make: the page as
// the orientation turns it, two or four pages on a sheet turned to fit
// them, a custom size, and the back of the sheet behind it when both sides
// are printed. Each state draws its own pictures, and no two look alike.
TEST_F(PgSamplePages, BasicPreviewShowsTheSheetOfTheSettings) {
    constexpr uint16_t kPreview = 2039;
    constexpr int64_t kPortrait = 2026, kLandscape = 2027;
    constexpr int64_t kA4 = 54, kCustom = 59;
    constexpr int64_t kPort1Up = 6201, kPort2Up = 6202, kPort4Up = 6204, kLand1Up = 6221, kLand2Up = 6222;
    constexpr int64_t kPortSimplex = 6328, kPortDuplex = 6329, kLandSimplex = 6342, kLandDuplex = 6343;
    constexpr uint16_t kPage = 6001, kTurnedPage = 6002, kTwoUp = 6003, kTwoUpTurned = 6004, kFourUp = 6005,
                       kCustomTurned = 6007, kCustomPage = 6008, kBackUpright = 6047, kBackTurned = 6048;
    ASSERT_NE(Open(kBasicPage), nullptr);
    ControlRecord* preview = OptFindControl(ctx_, OptFindDialog(ctx_, kBasicPage), kPreview);
    ASSERT_NE(preview, nullptr);
    ASSERT_NE(preview->node, nullptr);
    const struct Case {
        const char* name;
        int64_t orientation, paper, nup, duplex;
        std::vector<uint16_t> drawn;  // in drawing order
    } cases[] = {
        {"portrait", kPortrait, kA4, kPort1Up, kPortSimplex, {kPage}},
        {"landscape", kLandscape, kA4, kLand1Up, kLandSimplex, {kTurnedPage}},
        {"2-up", kPortrait, kA4, kPort2Up, kPortSimplex, {kTwoUp}},
        {"2-up landscape", kLandscape, kA4, kLand2Up, kLandSimplex, {kTwoUpTurned}},
        {"4-up", kPortrait, kA4, kPort4Up, kPortSimplex, {kFourUp}},
        {"duplex", kPortrait, kA4, kPort1Up, kPortDuplex, {kBackUpright, kPage}},
        {"2-up duplex", kPortrait, kA4, kPort2Up, kPortDuplex, {kBackTurned, kTwoUp}},
        {"custom size", kPortrait, kCustom, kPort1Up, kPortSimplex, {kCustomPage}},
        {"custom size landscape duplex", kLandscape, kCustom, kLand1Up, kLandDuplex, {kBackTurned, kCustomTurned}},
    };
    const RECT area{0, 0, 150, 130};
    std::vector<std::vector<DWORD>> images;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OptSetItemUiValueById(ctx_, ITEM_dmOrientation, c.orientation);
        OptSetItemUiValueById(ctx_, ITEM_dmPaperSize, c.paper);
        OptSetItemUiValueById(ctx_, ITEM_qdmNUPType, c.nup);
        OptSetItemUiValueById(ctx_, ITEM_qdmDuplexType, c.duplex);
        std::vector<uint16_t> drawn;
        for (const ChoiceRecord* ch = reinterpret_cast<const ChoiceRecord*>(MdlReadRef(preview->node, MDL_NODE_VALUES));
             ch != nullptr; ch = OptGetNextChoice(preview->node, ch)) {
            const uint16_t id = MdlReadU16(ch, MDL_CHOICE_VALUE);
            if (id == 0) break;
            if (MdlIsChoiceExcluded(preview->node, id, ctx_) == 0) drawn.push_back(id);
        }
        EXPECT_EQ(drawn, c.drawn);
        MemoryDc dc(area.right, area.bottom);
        ASSERT_TRUE(dc.Valid());
        PgPaintPicture(ctx_, OptFindDialog(ctx_, kBasicPage), preview, dc.Dc(), &area);
        std::vector<DWORD> pixels;
        for (int y = 0; y < area.bottom; ++y)
            for (int x = 0; x < area.right; ++x) pixels.push_back(dc.Pixel(x, y));
        for (size_t i = 0; i < images.size(); ++i)
            EXPECT_NE(images[i], pixels) << "looks like " << cases[i].name;
        images.push_back(std::move(pixels));
    }
}

// Both preset lists draw each preset's picture above its name: the preset
// page's and the maintenance dialog's.
TEST_F(PgSamplePages, PresetListsDrawThePresetsPicture) {
    const struct {
        uint16_t dialog, list;
    } cases[] = {{1001, 2001}, {1007, 2139}};
    // One preset in the printer's list, as the set-up leaves the standard one.
    const WCHAR* ini = OptGetSettingsIniPath(ctx_);
    ASSERT_NE(ini, nullptr);
    ASSERT_TRUE(WritePrivateProfileStringW(PrnGetSettingsSection(ctx_), TEXT("Count"), TEXT("1"), ini));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog);
        HWND dialog = Open(c.dialog);
        ASSERT_NE(dialog, nullptr);
        HWND list = GetDlgItem(dialog, c.list);
        ASSERT_GT(SendMessageW(list, LB_GETCOUNT, 0, 0), 0);
        constexpr int kCellWidth = 108, kCellHeight = 107;
        MemoryDc dc(kCellWidth, kCellHeight);
        ASSERT_TRUE(dc.Valid());
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_LISTBOX;
        dis.CtlID = c.list;
        dis.itemID = 0;
        dis.itemAction = ODA_DRAWENTIRE;
        dis.hwndItem = list;
        dis.hDC = dc.Dc();
        dis.rcItem = RECT{0, 0, kCellWidth, kCellHeight};
        dis.itemData = static_cast<ULONG_PTR>(SendMessageW(list, LB_GETITEMDATA, 0, 0));
        SendMessageW(dialog, WM_DRAWITEM, c.list, reinterpret_cast<LPARAM>(&dis));
        // The page's frame in the middle of the cell, above the name band.
        int inked = 0;
        for (int y = 0; y < kCellHeight - 30; ++y)
            for (int x = 0; x < kCellWidth; ++x) inked += dc.Pixel(x, y) != 0xFFFFFF ? 1 : 0;
        EXPECT_GT(inked, 100);
    }
}

// The colour balance page's sample is a picture drawn with the page's
// settings applied: more brightness gives a lighter sample.
TEST_F(PgSamplePages, ColourSampleFollowsTheBrightness) {
    constexpr uint16_t kBalancePage = 1038, kSample = 2249;
    ASSERT_NE(Open(kBalancePage), nullptr);
    DialogRecord* page = OptFindDialog(ctx_, kBalancePage);
    ControlRecord* sample = OptFindControl(ctx_, page, kSample);
    ASSERT_NE(sample, nullptr);
    const RECT area{0, 0, 120, 90};
    int64_t lastLight = -1;
    for (int64_t brightness : {-40, 0, 40}) {
        SCOPED_TRACE(brightness);
        OptSetItemUiValueById(ctx_, ITEM_qdmBrightness, brightness);
        MemoryDc dc(area.right, area.bottom);
        ASSERT_TRUE(dc.Valid());
        PgPaintPicture(ctx_, page, sample, dc.Dc(), &area);
        int64_t light = 0;
        std::vector<DWORD> colours;
        for (int y = 0; y < area.bottom; ++y)
            for (int x = 0; x < area.right; ++x) {
                const DWORD p = dc.Pixel(x, y);
                light += (p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF);
                if (std::find(colours.begin(), colours.end(), p) == colours.end()) colours.push_back(p);
            }
        EXPECT_GT(colours.size(), 10u);  // a picture, not an empty box
        EXPECT_GT(light, lastLight);
        lastLight = light;
    }
}

TEST_F(PgSamplePages, EveryGroupBoxFramesAControlThatCanShow) {
    for (uint16_t id : {kEditPage, kOthersPage}) {
        SCOPED_TRACE(id);
        HWND page = Open(id);
        ASSERT_NE(page, nullptr);
        for (HWND box = GetWindow(page, GW_CHILD); box != nullptr; box = GetWindow(box, GW_HWNDNEXT)) {
            if ((GetWindowLongPtrW(box, GWL_STYLE) & 0xF) != BS_GROUPBOX) continue;
            RECT frame{};
            GetWindowRect(box, &frame);
            bool framesOne = false;
            for (HWND c = GetWindow(page, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
                RECT r{};
                GetWindowRect(c, &r);
                if (c != box && (GetWindowLongPtrW(c, GWL_STYLE) & WS_VISIBLE) != 0 && r.left >= frame.left &&
                    r.right <= frame.right && r.top >= frame.top && r.bottom <= frame.bottom)
                    framesOne = true;
            }
            EXPECT_TRUE(framesOne) << "an empty frame: " << Narrow(WindowText(box));
        }
    }
}

// The templates of the gallery (scripts/gallery): the sheets' pages, the
// nested user quality sheet's pages and the dialogs the pages' buttons open.
const uint16_t kGalleryTemplates[] = {
    1001, 1002, 1003, 1004, 1005, 1006, 1010, 4023, 1011, 4019,        // pages
    1021, 1038, 1029,                                                  // the user quality sheet
    1007, 1032, 1041, 1013, 1017, 1022, 1023, 4017, 1024, 1020, 1009,  // dialogs
    1035, 1044, 4010, 4011, 1019, 4031, 4032, 4022, 4005, 4020, 4021,
};

// The texts of a list box's entries, in list order.
std::vector<std::u16string> ListEntries(HWND list) {
    std::vector<std::u16string> out;
    const LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        WCHAR text[512] = {};
        if (SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0) < 512)
            SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        out.push_back(text);
    }
    return out;
}

// Texts the fit test finds cut today: the template, the control (-1 for a
// label of the template only) and its text. Each is reported while it stays cut; one that fits again fails the
// test until its row is dropped.
struct KnownCut {
    uint16_t dialog;
    int control;
    const char16_t* text;
};
const std::vector<KnownCut> kKnownCuts = {};

TEST_F(PgSamplePages, CaptionsAndEntriesFitTheirControls) {
    // Push buttons, labels and the pages' own drop lists, each with the
    // space it keeps beside its text: a button's edges, a list's frame,
    // margin and arrow. The preset lists hold the user's own names.
    // The ten user paper sizes as the printer's set-up leaves them.
    ASSERT_TRUE(PrnRepairUserLists(ctx_));
    OptClearPendingUpdates(ctx_, kFreeSizesCachedBit);
    StgLoadAllFreeSizes(ctx_);
    const int buttonEdges = 6;
    const int listEdges = 6 + GetSystemMetrics(SM_CXVSCROLL);
    const int listMargins = 4;
    std::vector<const KnownCut*> stillCut;
    for (uint16_t id : kGalleryTemplates) {
        SCOPED_TRACE(id);
        HWND page = Open(id);
        ASSERT_NE(page, nullptr);
        for (HWND c = GetWindow(page, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
            WCHAR cls[32] = {};
            GetClassNameW(c, cls, 32);
            RECT client{};
            GetClientRect(c, &client);
            const LONG style = GetWindowLongPtrW(c, GWL_STYLE);
            std::vector<std::u16string> texts;
            int room = 0;
            if (std::u16string(cls) == u"Button" || std::u16string(cls) == u"BUTTON") {
                if ((style & 0xF) != BS_PUSHBUTTON && (style & 0xF) != BS_DEFPUSHBUTTON) continue;
                texts.push_back(DrawnText(WindowText(c)));
                room = client.right - buttonEdges;
            } else if (std::u16string(cls) == u"Static" || std::u16string(cls) == u"STATIC") {
                if ((style & 0x1F) != SS_LEFT) continue;
                texts.push_back(DrawnText(WindowText(c)));
                // A label of several lines wraps its text at word breaks:
                // each line it has room for holds a label's width.
                room = client.right * std::max(1, static_cast<int>(client.bottom / LineHeight(c)));
            } else if (std::u16string(cls) == u"ComboBox" || std::u16string(cls) == u"COMBOBOX") {
                // The preset lists' entries are the user's own names.
                if (GetDlgCtrlID(c) == kBasicPresets || GetDlgCtrlID(c) == kEditPresets || GetDlgCtrlID(c) == kOthersPresets) continue;
                // So are the user paper sizes of a paper or print size list,
                // whose text starts with the name the user gave the size.
                DialogRecord* dialog = OptFindDialog(ctx_, id);
                const ControlRecord* record =
                    dialog != nullptr ? OptFindControl(ctx_, dialog, static_cast<uint16_t>(GetDlgCtrlID(c))) : nullptr;
                const bool paperList = record != nullptr && record->item != nullptr &&
                                       (record->item->id == ITEM_dmPaperSize || record->item->id == ITEM_qdmOutPaperSize ||
                                        record->item->id == kTrayPaperItem);
                const std::vector<std::u16string> entries = ComboEntries(c);
                for (size_t e = 0; e < entries.size(); ++e) {
                    const LRESULT value = SendMessageW(c, CB_GETITEMDATA, e, 0);
                    if (paperList && value >= kFirstUserSize && value < kFirstUserSize + 10) continue;
                    texts.push_back(entries[e]);
                }
                room = client.right - listEdges;
            } else if (std::u16string(cls) == u"ListBox" || std::u16string(cls) == u"LISTBOX") {
                // A list box that draws pictures for its entries keeps no texts.
                if ((style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0 && (style & LBS_HASSTRINGS) == 0) continue;
                texts = ListEntries(c);
                room = client.right - listMargins;
            }
            for (const std::u16string& t : texts) {
                if (TextWidth(c, t) <= room) continue;
                const KnownCut* known = nullptr;
                for (const KnownCut& k : kKnownCuts)
                    if (k.dialog == id && static_cast<uint16_t>(k.control) == static_cast<uint16_t>(GetDlgCtrlID(c)) &&
                        t == k.text)
                        known = &k;
                if (known != nullptr)
                    stillCut.push_back(known);
                else
                    ADD_FAILURE() << "cut: " << id << " " << GetDlgCtrlID(c) << " \"" << Narrow(t) << "\" ("
                                  << TextWidth(c, t) << " > " << room << ")";
            }
        }
    }
    std::string report;
    for (const KnownCut& k : kKnownCuts) {
        const bool cut = std::find(stillCut.begin(), stillCut.end(), &k) != stillCut.end();
        EXPECT_TRUE(cut) << "fits now, drop it from kKnownCuts: " << k.dialog << " " << k.control << " \""
                         << Narrow(k.text) << "\"";
        if (cut) report += "\n  " + std::to_string(k.dialog) + " " + std::to_string(k.control) + " \"" + Narrow(k.text) + "\"";
    }
    if (!report.empty()) GTEST_SKIP() << "known cut texts, to be mended in their templates:" << report;
}

void ExpectTextsFit(HWND dialog, bool (*skipList)(uint16_t dialogId, int controlId), uint16_t dialogId) {
    const int buttonEdges = 6;
    const int listEdges = 6 + GetSystemMetrics(SM_CXVSCROLL);
    for (HWND c = GetWindow(dialog, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
        if ((GetWindowLongPtrW(c, GWL_STYLE) & WS_VISIBLE) == 0) continue;
        WCHAR cls[32] = {};
        GetClassNameW(c, cls, 32);
        const std::u16string name(cls);
        RECT client{};
        GetClientRect(c, &client);
        const LONG style = GetWindowLongPtrW(c, GWL_STYLE);
        std::vector<std::u16string> texts;
        int room = 0;
        if (name == u"Button" || name == u"BUTTON") {
            if ((style & 0xF) != BS_PUSHBUTTON && (style & 0xF) != BS_DEFPUSHBUTTON) continue;
            texts.push_back(DrawnText(WindowText(c)));
            room = client.right - buttonEdges;
        } else if (name == u"Static" || name == u"STATIC") {
            if ((style & 0x1F) != SS_LEFT) continue;
            texts.push_back(DrawnText(WindowText(c)));
            room = client.right;
        } else if (name == u"ComboBox" || name == u"COMBOBOX") {
            if (skipList != nullptr && skipList(dialogId, GetDlgCtrlID(c))) continue;
            texts = ComboEntries(c);
            room = client.right - listEdges;
        }
        for (const std::u16string& t : texts)
            EXPECT_LE(TextWidth(c, t), room) << GetDlgCtrlID(c) << " \"" << Narrow(t) << "\"";
    }
}

TEST_F(PgSamplePages, SizeDialogsShowOneLengthAndWidthInTheDisplayUnit) {
    // The size fields of each unit (edit and spin of the length, then of
    // the width): millimetres, inches, and a third unit never shown. The
    // tray lists offer the installed trays.
    struct Dialog {
        uint16_t id;
        int fields[3][4];
        int trays;
    } const dialogs[] = {
        {1041, {{2682, 2685, 2689, 2692}, {2683, 2686, 2690, 2693}, {2684, 2687, 2691, 2694}}, 2697},
        {1017, {{2220, 2221, 2224, 2225}, {2392, 2393, 2394, 2395}, {2400, 2401, 2398, 2399}}, 2217},
    };
    const std::vector<std::u16string> trays = {u"Auto Select", u"Bypass Tray", u"Tray 1"};
    for (int64_t unit : {0, 1}) {
        for (const Dialog& d : dialogs) {
            SCOPED_TRACE(testing::Message() << d.id << " unit " << unit);
            OptSetItemValue(ctx_, ITEM_qdmDspUnit, unit);
            std::vector<HWND> opened;
            HWND dialog = OpenEngineDialog(ctx_, d.id, nullptr, &opened);
            ASSERT_NE(dialog, nullptr);
            for (int set = 0; set < 3; ++set)
                for (int id : d.fields[set])
                    EXPECT_EQ((GetWindowLongPtrW(GetDlgItem(dialog, id), GWL_STYLE) & WS_VISIBLE) != 0, set == unit)
                        << id;
            EXPECT_EQ(ComboEntries(GetDlgItem(dialog, d.trays)), trays);
            DestroyWindow(dialog);
            ForgetEngineDialog(ctx_, d.id);
        }
    }
}

TEST_F(PgSamplePages, LockSummaryNamesEveryValue) {
    // Each value of the lock summary is a text of the resource module: the
    // orientation, print mode and load sharing by their choices' names.
    const std::u16string text = LockSummaryText();
    for (const char16_t* line : {u"Orientation: Portrait", u"Load Sharing: Automatic", u"Print Macro: Automatic"})
        EXPECT_NE(text.find(line), std::u16string::npos) << Narrow(line);
    EXPECT_EQ(text.find(u"is not string-ID"), std::u16string::npos) << Narrow(text);
}

TEST_F(PgSamplePages, LockSummaryNamesShiftsMarginsHeaderFooterAndScale) {
    // The margin, header-footer and scale settings a program's device mode
    // may carry, as the lock summary (the same lines as the preset
    // summary) shows them: each list value by its choice's string, each
    // length in the display unit followed by its name, and each shift under
    // the label of the sign the job header gives it (1047 and 1049 as
    // written, 1048 and 1050 negated: both labels of a shift read alike, so
    // a shift shown under both would show twice). 1200 dots are 25.4 mm or
    // 1.00 inch, 600 dots 12.7 mm or 0.50 inch.
    const std::pair<uint16_t, int64_t> settings[] = {
        {ITEM_qdmFuncSelectMargin, 1},  {ITEM_qdmShiftMarginX, 1200},     {ITEM_qdmShiftMarginY, 600},
        {ITEM_qdmMarginOdd, 600},       {ITEM_qdmMarginEven, 1200},       {ITEM_qdmHFFuncSelectDate, 1},
        {ITEM_qdmHFDatePosi, 3},        {ITEM_qdmHFDateForm, 2},          {ITEM_qdmHFFuncSelectPage, 1},
        {ITEM_qdmHFPagePosi, 0},        {ITEM_qdmHFPageForm, 2},          {ITEM_qdmHFFuncSelectString, 1},
        {ITEM_qdmHFStrPosi, 1},         {ITEM_qdmHFStrForm, 2},           {ITEM_qdmFuncSelectScale, 1},
        {ITEM_qdmScaleType, 1},
    };
    const std::vector<std::u16string> common = {
        u"  Position: Bottom right", u"  Format: Day/Month/Year", u"  Position: Top left", u"  Format: Page n of m",
        u"  Position: Top right",    u"  Format: Own text",       u"Zoom: Zoom by ratio",
    };
    struct Case {
        int64_t unit;       // qdmDspUnit: 0 millimetres, 1 inches
        int64_t direction;  // stored qdmShiftDir: 0 None, 1 Left, 2 Right, 3 Top
        std::vector<std::u16string> lines;
    } const cases[] = {
        {0, 0, {u"Shift Direction: None", u"Horizontal Shift: 25.4mm", u"Vertical Shift: 12.7mm", u"Odd Pages: 12.7mm",
                u"Even Pages: 25.4mm"}},
        {1, 2, {u"Shift Direction: Right", u"Horizontal Shift: 1.00inch", u"Vertical Shift: 0.50inch",
                u"Odd Pages: 0.50inch", u"Even Pages: 1.00inch"}},
        {1, 3, {u"Shift Direction: Top", u"Horizontal Shift: 1.00inch", u"Vertical Shift: 0.50inch"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "unit " << c.unit << " direction " << c.direction);
        for (const auto& s : settings) OptSetItemValue(ctx_, s.first, s.second);
        OptSetItemValue(ctx_, ITEM_qdmDspUnit, c.unit);
        OptSetItemValue(ctx_, ITEM_qdmShiftDir, c.direction);
        const std::u16string text = LockSummaryText();
        std::vector<std::u16string> lines;
        for (size_t at = 0; at <= text.size();) {
            const size_t end = std::min(text.find(u"\r\n", at), text.size());
            lines.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        std::vector<std::u16string> want = common;
        want.insert(want.end(), c.lines.begin(), c.lines.end());
        for (const std::u16string& line : want)
            EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << Narrow(line) << "\n" << Narrow(text);
        EXPECT_EQ(text.find(u"is not string-ID"), std::u16string::npos) << Narrow(text);
    }
}

TEST_F(PgSamplePages, DialogsHaveATitleAndWholeTextsInsideThem) {
    // The dialogs the pages' buttons open, as the engine starts them: a
    // title, every visible control inside the dialog, labels, buttons and
    // list entries whole.
    const uint16_t dialogs[] = {1007, 1009, 1017, 1019, 1020, 1024, 1041, 4005, 4010, 4011, 4020, 4021, 4031, 4032};
    for (uint16_t id : dialogs) {
        SCOPED_TRACE(id);
        std::vector<HWND> opened;
        HWND dialog = OpenEngineDialog(ctx_, id, nullptr, &opened);
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(WindowText(dialog).empty());
        RECT inside{};
        GetClientRect(dialog, &inside);
        for (HWND c = GetWindow(dialog, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
            if ((GetWindowLongPtrW(c, GWL_STYLE) & WS_VISIBLE) == 0) continue;
            RECT r{};
            GetWindowRect(c, &r);
            MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
            EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= inside.right && r.bottom <= inside.bottom)
                << GetDlgCtrlID(c) << " \"" << Narrow(WindowText(c)) << "\" lies outside";
        }
        ExpectTextsFit(dialog, nullptr, id);
        // QUMA_DIALOG_SNAP_DIR names a folder to write each dialog into as ID.png, for a person to look at.
        if (const char* dir = std::getenv("QUMA_DIALOG_SNAP_DIR")) {
            ShowWindow(dialog, SW_SHOW);
            InvalidateRect(dialog, nullptr, TRUE);
            UiDriver::RunUntilIdle();
            const std::string path = std::string(dir) + "/" + std::to_string(id) + ".png";
            PlatSnapshotWindow(dialog, std::u16string(path.begin(), path.end()).c_str());
        }
        DestroyWindow(dialog);
        ForgetEngineDialog(ctx_, id);
    }
}

}  // namespace
