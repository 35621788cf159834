// The document and device property sheets run through the sheet host of the
// window system, with a test page standing in for the page engine (it
// commits on apply and marks the sheet confirmed on OK); committing sheet
// changes, with the font table of the printing preferences; the printer
// properties.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "model/mdl_query.h"
#include "option/opt_private_devmode.h"
#include "plat_test.h"
#include "plat_user_test.h"
#include "prn_sheets.h"
#include "ui_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kUserCodeAt = 606;
constexpr DWORD kPageTemplate = 1002;

// What a scripted session does once the sheet is idle.
enum class Session { Ok, Cancel, ApplyThenCancel };

struct SessionState {
    Session session = Session::Ok;
    int copies = 0;                  // dmCopies the user picks (0: none)
    const WCHAR* userCode = nullptr; // typed into the user-code item
    DriverContext* ctx = nullptr;    // the page's context
    DWORD publishesAtHostCall = 0;   // publications when the host was told
    uint32_t noPermission = 99;
    const WCHAR* substitute = nullptr;  // the printer font Arial gets (a one-pair table)
    bool emptyTable = false;            // the table emptied instead
    BOOL committed = -1;                // the last commit's answer
};
SessionState g_state;

// The page engine's part: the page's context in DWLP_USER; PSN_APPLY
// commits and, when the sheet closes with OK, confirms; PSN_RESET cancels.
INT_PTR test_page(HWND page, UINT msg, WPARAM, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        auto* p = reinterpret_cast<PROPSHEETPAGEW*>(lParam);
        SetWindowLongPtrW(page, DWLP_USER, p->lParam);
        return TRUE;
    }
    if (msg != WM_NOTIFY) return FALSE;
    auto* ctx = reinterpret_cast<DriverContext*>(GetWindowLongPtrW(page, DWLP_USER));
    auto* n = reinterpret_cast<PSHNOTIFY*>(lParam);
    if (n->hdr.code == PSN_APPLY) {
        g_state.committed = PrnCommitSheetChanges(ctx);
        if (n->lParam) ctx->work->acceptFlag = 1;
    } else if (n->hdr.code == PSN_RESET) {
        ctx->work->acceptFlag = 0;
    }
    SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
    return TRUE;
}

int32_t add_test_page(DriverContext* ctx, PPROPSHEETUI_INFO info, uint32_t) {
    g_state.ctx = ctx;
    g_state.noPermission = static_cast<uint32_t>(OptGetItemValue(ctx, ITEM_qdmNoPermission, nullptr));
    PROPSHEETPAGEW p{};
    p.dwSize = sizeof p;
    p.pszTemplate = MAKEINTRESOURCEW(kPageTemplate);
    p.pfnDlgProc = test_page;
    p.lParam = reinterpret_cast<LPARAM>(ctx);
    return info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW, reinterpret_cast<LPARAM>(&p), 0) != 0
               ? 1
               : -1;
}

BOOL session_script(HWND sheet, UINT step, void*) {
    DriverContext* ctx = g_state.ctx;
    HWND page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    if (step == 0) {
        if (g_state.copies != 0) OptSetItemUiValueById(ctx, ITEM_dmCopies, g_state.copies);
        if (g_state.userCode != nullptr) OptSetItemText(ctx, OptFindItem(ctx, ITEM_qdmUserCode), g_state.userCode);
        if (g_state.substitute != nullptr) {
            auto* pair = static_cast<FontSubstEntry*>(GlobalAlloc(GPTR, sizeof(FontSubstEntry)));
            std::u16string(u"Arial").copy(pair->firstName, 31);
            std::u16string(g_state.substitute).copy(pair->secondName, 31);
            PrnReplaceFontSubstTable(ctx, 1, pair);
        }
        if (g_state.emptyTable) PrnReplaceFontSubstTable(ctx, 0, GlobalAlloc(GPTR, sizeof(FontSubstEntry)));
        SendMessageW(sheet, PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
        return TRUE;
    }
    if (step == 1) {
        if (g_state.session == Session::Ok) SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
        if (g_state.session == Session::Cancel) SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
        if (g_state.session == Session::ApplyThenCancel) SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_APPLYNOW, 0);
        return TRUE;
    }
    if (step == 2 && g_state.session == Session::ApplyThenCancel) {
        SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
        return TRUE;
    }
    return FALSE;
}

class PrnSheets : public UiPrinterTest {
protected:
    void SetUp() override {
        UiPrinterTest::SetUp();
        g_state = SessionState{};
        ASSERT_TRUE(PlatRegisterResourceScript(u"", "dialog 1002 0 0 300 300 0 \"Basic\"\nend\n", nullptr));
        PgOverrideAddSheetPages(add_test_page);
        PlatUserOnDialogShown(PLAT_SHEET_TEMPLATE, session_script, nullptr);
    }
    void TearDown() override {
        PgOverrideAddSheetPages(nullptr);
        EXPECT_EQ(PlatUserGetInputWaitCount(), 0u);
        UiPrinterTest::TearDown();
    }
    Bytes ModelDevmode() {
        DriverContext* ctx = Context(0);
        return ctx != nullptr ? Bytes(ctx->values, ctx->values + DEVMODE_FULL_SIZE) : Bytes();
    }
    static DEVMODEW* Dm(Bytes& b) { return reinterpret_cast<DEVMODEW*>(b.data()); }
    // The host's SET_RESULT calls so far.
    static int SetResultCalls() {
        int n = 0;
        PLAT_SHEET_HOST_CALL call{};
        for (DWORD i = 0; PlatGetSheetHostCall(i, &call); ++i)
            if (call.function == CPSFUNC_SET_RESULT && call.lParam2 == 1) ++n;
        return n;
    }
};

TEST_F(PrnSheets, DocumentSheetSessionsLeaveTheExpectedDevmode) {
    struct Case {
        Session session;
        DWORD fMode;
        LONG result;        // of the sheet (the host's Result)
        bool written;       // the output device mode carries the pick
        int setResults;     // host SET_RESULT calls
    } cases[] = {
        {Session::Ok, DM_PROMPT | DM_COPY, 1, true, 2},               // commit and destruction
        {Session::Ok, DM_PROMPT, 1, false, 1},                        // the commit tells nobody
        {Session::Cancel, DM_PROMPT | DM_COPY, 0, false, 0},
        {Session::ApplyThenCancel, DM_PROMPT | DM_COPY, 1, true, 2},  // committed: still a result
        {Session::Ok, DM_PROMPT | DM_UPDATE, 1, true, 2},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        g_state = SessionState{};
        g_state.session = cases[i].session;
        g_state.copies = 7;
        g_state.userCode = u"4711";
        Bytes in = ModelDevmode();
        Bytes out(DEVMODE_FULL_SIZE, 0xCD);
        const int before = SetResultCalls();
        EXPECT_EQ(PrnRunDocumentProperties(nullptr, printer_, const_cast<LPWSTR>(u"P1"), Dm(out), Dm(in),
                                           cases[i].fMode),
                  cases[i].result);
        EXPECT_EQ(SetResultCalls() - before, cases[i].setResults);
        if (cases[i].written) {
            EXPECT_EQ(Dm(out)->dmCopies, 7);
            EXPECT_EQ(out[kUserCodeAt], 0);  // the identity never goes out
            EXPECT_EQ(Dm(out)->dmFields & DM_COLLATE, 0u);  // no collation on this printer
        } else {
            EXPECT_EQ(out[0], 0xCD);
            EXPECT_EQ(out[kUserCodeAt], 0xCD);
        }
    }
}

TEST_F(PrnSheets, OneBufferAsInputAndOutputGoesBackWhole) {
    // A program passes one buffer of the driver's size as input and output,
    // its header sizes changed: the sheet reads nothing past the buffer,
    // merges the public part alone and writes the whole device mode back.
    const struct {
        WORD dmSize;
        WORD dmDriverExtra;
    } cases[] = {{300, 1016}, {1000, 1016}, {220, 2000}, {220, 500}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dmSize);
        SCOPED_TRACE(c.dmDriverExtra);
        g_state = SessionState{};
        g_state.copies = 7;
        Bytes dm = ModelDevmode();
        Dm(dm)->dmSize = c.dmSize;
        Dm(dm)->dmDriverExtra = c.dmDriverExtra;
        std::unique_ptr<uint8_t[]> block(new uint8_t[DEVMODE_FULL_SIZE]);
        std::memcpy(block.get(), dm.data(), DEVMODE_FULL_SIZE);
        auto* shared = reinterpret_cast<DEVMODEW*>(block.get());
        EXPECT_EQ(PrnRunDocumentProperties(nullptr, printer_, const_cast<LPWSTR>(u"P1"), shared, shared,
                                           DM_PROMPT | DM_COPY | DM_MODIFY),
                  1);
        EXPECT_EQ(shared->dmSize, 220);
        EXPECT_EQ(shared->dmDriverExtra, 1016);
        EXPECT_EQ(shared->dmCopies, 7);
        EXPECT_TRUE(OptIsPrivateDevmodeValid(shared, DEVMODE_FULL_SIZE, nullptr));
    }
}

// A host of our own, to drive the callback reason by reason.
struct FakeHost {
    std::vector<UINT> functions;
};
FakeHost g_host;
LONG_PTR fake_host(HANDLE, UINT function, LPARAM, LPARAM) {
    g_host.functions.push_back(function);
    g_state.publishesAtHostCall = PlatGetPublishCount();
    return function == CPSFUNC_SET_RESULT ? 1 : 0;
}

TEST_F(PrnSheets, DestructionReleasesTheContextWhenThePrinterCheckFails) {
    PgOverrideAddSheetPages(nullptr);
    Bytes out(DEVMODE_FULL_SIZE, 0);
    DOCUMENTPROPERTYHEADER header{};
    header.cbSize = sizeof header;
    header.hPrinter = printer_;
    header.pszPrinterName = const_cast<LPWSTR>(u"P1");
    header.pdmOut = Dm(out);
    header.fMode = DM_PROMPT | DM_COPY;
    PROPSHEETUI_INFO info{};
    info.cbSize = sizeof info;
    info.pfnComPropSheet = fake_host;
    info.hComPropSheet = &g_host;  // the page adder needs a host handle
    info.lParamInit = reinterpret_cast<LPARAM>(&header);
    ASSERT_EQ(PrnDocumentPropertySheets(&info, 0), 1);
    ASSERT_NE(info.UserData, 0u);

    PROPSHEETUI_INFO_HEADER title{};
    info.Reason = PROPSHEETUI_REASON_GET_INFO_HEADER;
    ASSERT_EQ(PrnDocumentPropertySheets(&info, reinterpret_cast<LPARAM>(&title)), 1);
    EXPECT_EQ(title.Flags, 6);
    EXPECT_EQ(title.IconID, 64082u);
    EXPECT_EQ(std::u16string(title.pTitle), u"P1");

    // The printer can no longer be read: the other reasons fail, but
    // destruction still releases the context (LeakSanitizer checks it).
    header.hPrinter = reinterpret_cast<HANDLE>(0x5151);
    info.Reason = PROPSHEETUI_REASON_GET_INFO_HEADER;
    EXPECT_EQ(PrnDocumentPropertySheets(&info, reinterpret_cast<LPARAM>(&title)), -1);
    info.Reason = PROPSHEETUI_REASON_DESTROY;
    EXPECT_EQ(PrnDocumentPropertySheets(&info, 0), 1);
    EXPECT_EQ(info.UserData, 0u);
    EXPECT_EQ(info.Result, 0u);  // neither confirmed nor committed
}

TEST_F(PrnSheets, DeviceCommitPublishesBeforeTheHostIsToldAndClearsTheKey) {
    PgOverrideAddSheetPages(nullptr);
    DEVICEPROPERTYHEADER header{};
    header.cbSize = sizeof header;
    header.hPrinter = printer_;
    header.pszPrinterName = const_cast<LPWSTR>(u"P1");
    PROPSHEETUI_INFO info{};
    info.cbSize = sizeof info;
    info.pfnComPropSheet = fake_host;
    info.hComPropSheet = &g_host;  // the page adder needs a host handle
    info.lParamInit = reinterpret_cast<LPARAM>(&header);
    g_host = FakeHost{};
    ASSERT_EQ(PrnDevicePropertySheets(&info, 0), 1);
    auto* ctx = reinterpret_cast<DriverContext*>(info.UserData);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->work->sheetKind, 2);
    EXPECT_EQ(ctx->work->sheetMayChange, 1u);
    EXPECT_EQ(Value(ctx, ITEM_qdmPropertyType), 1);
    const DWORD publishedAtInit = PlatGetPublishCount();
    EXPECT_GE(publishedAtInit, 1u);

    // Secure mode off with a key typed, authentication off.
    OptSetItemUiValueById(ctx, ITEM_qdmPrnFuncAuthenticationMode, 0);
    OptSetItemUiValueById(ctx, ITEM_qdmPrnFuncAuthenticationSecureMode, 1);
    OptSetItemText(ctx, OptFindItem(ctx, ITEM_wdmAuthenticationNetworkKey), u"secret");
    PrnCommitSheetChanges(ctx);
    EXPECT_EQ(ctx->work->sheetCommitted, 1u);
    EXPECT_EQ(Text(ctx, ITEM_wdmAuthenticationNetworkKey), u"");
    EXPECT_EQ(Value(ctx, ITEM_qdmPrnFuncAuthenticationSecureMode), 0);
    ASSERT_FALSE(g_host.functions.empty());
    EXPECT_EQ(g_host.functions.back(), static_cast<UINT>(CPSFUNC_SET_RESULT));
    EXPECT_EQ(g_state.publishesAtHostCall, publishedAtInit + 1);
    PLAT_PUBLISH_RECORD rec{};
    ASSERT_TRUE(PlatGetPublishRecord(publishedAtInit, &rec));
    EXPECT_EQ(rec.action, static_cast<DWORD>(DSPRINT_UPDATE));
    EXPECT_FALSE(rec.hasGuid);

    // Cancelled after the commit: Result 0, the context released.
    info.Reason = PROPSHEETUI_REASON_DESTROY;
    EXPECT_EQ(PrnDevicePropertySheets(&info, 0), 1);
    EXPECT_EQ(info.Result, 0u);
    EXPECT_EQ(info.UserData, 0u);
}

TEST_F(PrnSheets, PrintingPreferencesStoreTheFontTableWhereThePrinterKeepsIt) {
    // The current set in the printer's data (empty: absent).
    const auto stored_table = [this] {
        std::vector<std::u16string> names = {u"FontTableNum", u"LastFontTableNum"};
        for (char16_t i = u'1'; i <= u'4'; ++i)
            for (const std::u16string half : {u"TTFontTable", u"DevFontTable"}) names.push_back(half + i);
        std::vector<std::pair<std::u16string, Bytes>> values;
        for (const std::u16string& name : names) values.push_back({name, Read(name.c_str()).bytes});
        return values;
    };
    // A key of the user's own table in the settings INI ("-" when absent).
    const auto user_key = [](const char16_t* key) {
        WCHAR text[64] = {};
        GetPrivateProfileStringW(u"P1", key, u"-", text, 64, kSampleSettingsIni);
        return std::u16string(text);
    };
    ASSERT_NE(Started(0), nullptr);  // the model's table stored as the printer's
    ASSERT_EQ(Read(u"FontTableNum").bytes, (Bytes{3, 0}));
    PRINTER_DEFAULTSW use{nullptr, nullptr, PRINTER_ACCESS_USE};
    HANDLE user = Open(u"P1", &use);
    ASSERT_NE(user, nullptr);
    enum class Kept { Nowhere, ForTheUser, ForThePrinter };
    const struct {
        const char* what;
        HANDLE printer;
        DWORD fMode;
        const char16_t* substitute;  // the printer font Arial gets
        bool iniFails;               // every profile write fails
        BOOL committed;
        Kept kept;
    } cases[] = {
        {"a document's own settings", printer_, DM_PROMPT | DM_COPY, u"Roman", false, TRUE, Kept::Nowhere},
        {"a caller without permission", printer_, DM_PROMPT | DM_USER_DEFAULT | DM_NOPERMISSION, u"Roman", false,
         FALSE, Kept::Nowhere},
        {"a handle that may only use the printer", user, DM_PROMPT | DM_USER_DEFAULT, u"Roman", false, TRUE,
         Kept::ForTheUser},
        {"such a handle, the settings INI not writable", user, DM_PROMPT | DM_USER_DEFAULT, u"Courier", true, FALSE,
         Kept::Nowhere},
        {"such a handle again, a shorter table", user, DM_PROMPT | DM_USER_DEFAULT, nullptr, false, TRUE,
         Kept::ForTheUser},
        {"the printing preferences", printer_, DM_PROMPT | DM_USER_DEFAULT, u"OCR-B", false, TRUE,
         Kept::ForThePrinter},
    };
    const char16_t* userTable = nullptr;  // the substitute of the user's table stored last
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_state = SessionState{};
        g_state.substitute = c.substitute;
        g_state.emptyTable = c.substitute == nullptr;
        OptPurgeContextCache(1);  // each sheet starts from the stored settings
        // The presets are refreshed already: the preferences open no device dialog.
        WritePrivateProfileStringW(u"P1", u"PresetRefresh", u"1", kSampleSettingsIni);
        const auto before = stored_table();
        const DWORD boxes = PlatGetMessageBoxCount();
        Bytes in = ModelDevmode();
        Bytes out(DEVMODE_FULL_SIZE, 0);
        if (c.iniFails) PlatInjectFault(PLAT_FAULT_WRITE_FILE, 1, ERROR_ACCESS_DENIED, TRUE);
        EXPECT_EQ(PrnRunDocumentProperties(nullptr, c.printer, const_cast<LPWSTR>(u"P1"), Dm(out), Dm(in), c.fMode),
                  1);
        PlatClearFaults();
        EXPECT_EQ(g_state.committed, c.committed);
        // A table the preferences could not store is told to the user.
        bool told = false;
        PLAT_MESSAGE_BOX box{};
        for (DWORD i = boxes; PlatGetMessageBox(i, &box); ++i)
            told = told || std::u16string(box.text).find(u"font substitution table") != std::u16string::npos;
        EXPECT_EQ(told, c.committed == FALSE);
        if (c.kept != Kept::ForThePrinter) {
            EXPECT_EQ(stored_table(), before);
        }
        if (c.kept == Kept::ForTheUser) userTable = c.substitute;
        if (c.kept == Kept::ForThePrinter) userTable = nullptr;
        // The user's table is the one written last, or none: a failed store
        // left the earlier one whole; an empty one leaves no entry behind;
        // the printer's data taking the table drops it.
        if (userTable != nullptr) {
            EXPECT_EQ(user_key(u"FontTableNum"), u"1");
            EXPECT_EQ(user_key(u"TTFontTable1"), u"Arial");
            EXPECT_EQ(user_key(u"DevFontTable1"), userTable);
        } else {
            EXPECT_EQ(user_key(u"FontTableNum"), c.kept == Kept::ForTheUser ? u"0" : u"-");
            EXPECT_EQ(user_key(u"TTFontTable1"), u"-");
        }
        if (c.kept == Kept::ForThePrinter) {
            // The one pair replaces the three of the model's table.
            EXPECT_EQ(Read(u"FontTableNum").bytes, (Bytes{1, 0}));
            EXPECT_EQ(Read(u"LastFontTableNum").bytes, (Bytes{1, 0}));
            EXPECT_EQ(Read(u"TTFontTable2").rc, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
        }
        if (c.kept == Kept::Nowhere) continue;
        if (c.kept == Kept::ForTheUser) {
            // A set-up run of the printer saves its values: the user's table
            // does not become the printer's.
            const auto printers = stored_table();
            OptPurgeContextCache(1);
            EXPECT_TRUE(PrnPrinterEvent(const_cast<LPWSTR>(u"P1"), PRINTER_EVENT_INITIALIZE, 0, 0));
            EXPECT_EQ(stored_table(), printers);
        }
        // The next context, and a job's, reads it back.
        OptPurgeContextCache(1);
        DriverContext* next = Started(0);
        ASSERT_NE(next, nullptr);
        if (c.substitute == nullptr) {
            EXPECT_EQ(Value(next, ITEM_qdmFontTableNum), 0);
            continue;
        }
        ASSERT_EQ(Value(next, ITEM_qdmFontTableNum), 1);
        const auto* table = static_cast<const FontSubstEntry*>(
            OptBufferFromHandle(OptValueAsU32(Value(next, ITEM_qdmFontTable))));
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(std::u16string(table[0].firstName), u"Arial");
        EXPECT_EQ(std::u16string(table[0].secondName), c.substitute);
    }
}

TEST_F(PrnSheets, PrinterPropertiesTestsWriteAccess) {
    // An administrator: "Permission" is written and the pages may change it.
    g_state.session = Session::Ok;
    EXPECT_TRUE(PrnPrinterProperties(nullptr, printer_));
    EXPECT_EQ(g_state.noPermission, 0u);
    Stored permission = Read(u"Permission");
    EXPECT_EQ(permission.type, static_cast<DWORD>(REG_DWORD));

    // A user's handle: the write is refused, the pages are read-only, and a
    // cancelled sheet reports FALSE.
    PRINTER_DEFAULTSW use{nullptr, nullptr, PRINTER_ACCESS_USE};
    HANDLE user = Open(u"P1", &use);
    ASSERT_NE(user, nullptr);
    g_state = SessionState{};
    g_state.session = Session::Cancel;
    EXPECT_FALSE(PrnPrinterProperties(nullptr, user));
    EXPECT_EQ(g_state.noPermission, 1u);
}

TEST_F(PrnSheets, CancelledSessionOfATerminalServerUserKeepsWhatTheSharedStampsHold) {
    // The machine-wide settings INI and its five built-in stamps as the
    // set-up left them.
    ASSERT_TRUE(PrnPrinterEvent(const_cast<LPWSTR>(u"P1"), PRINTER_EVENT_INITIALIZE, 0, 0));
    DriverContext* ctx = Context(0);
    ASSERT_NE(ctx, nullptr);
    const std::u16string common = OptGetSettingsIniPath(ctx);
    auto stamps = [&common]() {
        std::vector<std::u16string> sections;
        for (int i = 0; i < 5; ++i) {
            WCHAR buffer[8192] = {};
            const std::u16string name = u"Stamp" + std::u16string(1, static_cast<char16_t>(u'0' + i)) + u"us";
            const DWORD n = GetPrivateProfileSectionW(name.c_str(), buffer, 8192, common.c_str());
            sections.emplace_back(buffer, n);
        }
        return sections;
    };
    // Numbers of the built-in stamps as a user left them in the shared list
    // (the model INI names only each stamp's kind and texts).
    for (int i = 0; i < 5; ++i) {
        const std::u16string name = u"Stamp" + std::u16string(1, static_cast<char16_t>(u'0' + i)) + u"us";
        ASSERT_TRUE(WritePrivateProfileStringW(name.c_str(), u"wdmWmDensity", u"40", common.c_str()));
        ASSERT_TRUE(WritePrivateProfileStringW(name.c_str(), u"wdmWmFontPoint", u"72", common.c_str()));
    }
    const std::vector<std::u16string> before = stamps();
    ASSERT_NE(before[0].find(u"wdmWmDensity=40"), std::u16string::npos);
    // The shared file's bytes, and a last write long ago that any rewrite
    // would move.
    auto bytes = [&common]() {
        std::string text;
        HANDLE h = CreateFileW(common.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return std::string("<missing>");
        char buffer[4096];
        DWORD done = 0;
        while (ReadFile(h, buffer, sizeof buffer, &done, nullptr) && done != 0) text.append(buffer, done);
        CloseHandle(h);
        return text;
    };
    auto written = [&common]() {
        FILETIME t{};
        HANDLE h = CreateFileW(common.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return uint64_t{0};
        GetFileTime(h, nullptr, nullptr, &t);
        CloseHandle(h);
        return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    {
        HANDLE h = CreateFileW(common.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        const FILETIME longAgo{0x00000000u, 0x01D00000u};  // 2015
        ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &longAgo));
        CloseHandle(h);
    }
    const std::string bytesBefore = bytes();
    const uint64_t writtenBefore = written();
    ASSERT_EQ(writtenBefore, 0x01D0000000000000ull);
    // A terminal-server user: the query module answers 1.
    WriteHostFile("C/Windows/System32/spool/drivers/x64/3/QM00T150.dll", BuiltFile("modules/tsequery/qumatsequery.so"));
    WriteHostFile("C/QM00T150.ini", "[Answer]\r\nValue=1\r\n");
    StgResetPlatformAnswers();
    g_state.session = Session::Cancel;
    Bytes in = ModelDevmode();
    Bytes out(DEVMODE_FULL_SIZE, 0);
    EXPECT_EQ(PrnRunDocumentProperties(nullptr, printer_, const_cast<LPWSTR>(u"P1"), Dm(out), Dm(in),
                                       DM_PROMPT | DM_COPY),
              0);
    EXPECT_GE(GetPrivateProfileIntW(u"Calls", u"Count", 0, u"C:\\QM00T150.ini"), 1u);
    // Every stamp keeps its numbers (and has the model's kind): nothing of
    // the shared list is emptied.
    const std::vector<std::u16string> after = stamps();
    for (size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(i);
        for (const char16_t* kept : {u"qdmWmKind=1", u"wdmWmDensity=40", u"wdmWmFontPoint=72"})
            EXPECT_NE(after[i].find(std::u16string(kept) + u'\0'), std::u16string::npos)
                << std::string(after[i].begin(), after[i].end());
    }
    // A cancelled session writes nothing any user shares: the machine-wide
    // file is not even rewritten with the same values.
    EXPECT_EQ(bytes(), bytesBefore);
    EXPECT_EQ(written(), writtenBefore);
    StgResetPlatformAnswers();
}

// An administrator's changes to the machine's shared stamp list (a text the
// model INI fills, a number it leaves to the settings INI, a stamp deleted)
// outlive a terminal-server user's first entry, whether the user cancels
// the document sheet or presses OK: the shared file keeps its bytes and
// time, and whoever reads the shared list finds what the administrator set.
TEST_F(PrnSheets, ATerminalServerUsersFirstEntryKeepsWhatAnAdministratorSetInTheSharedStamps) {
    ASSERT_TRUE(PrnPrinterEvent(const_cast<LPWSTR>(u"P1"), PRINTER_EVENT_INITIALIZE, 0, 0));
    const std::u16string common = OptGetSettingsIniPath(Context(0));
    ASSERT_FALSE(common.empty());
    auto bytes = [&common]() {
        std::string text;
        HANDLE h = CreateFileW(common.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return std::string("<missing>");
        char buffer[4096];
        DWORD done = 0;
        while (ReadFile(h, buffer, sizeof buffer, &done, nullptr) && done != 0) text.append(buffer, done);
        CloseHandle(h);
        return text;
    };
    const FILETIME longAgo{0x00000000u, 0x01D00000u};  // 2015
    auto written = [&common]() {
        FILETIME t{};
        HANDLE h = CreateFileW(common.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return uint64_t{0};
        GetFileTime(h, nullptr, nullptr, &t);
        CloseHandle(h);
        return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    auto terminalServer = [this](bool on) {
        WriteHostFile("C/Windows/System32/spool/drivers/x64/3/QM00T150.dll",
                      BuiltFile("modules/tsequery/qumatsequery.so"));
        WriteHostFile("C/QM00T150.ini", on ? "[Answer]\r\nValue=1\r\n" : "[Answer]\r\nValue=0\r\n");
        StgResetPlatformAnswers();
        OptPurgeContextCache(1);
    };
    std::u16string userIni;
    for (Session session : {Session::Cancel, Session::Ok}) {
        SCOPED_TRACE(session == Session::Cancel ? "cancel" : "ok");
        // The administrator: the first stamp's text and density, and the
        // last stamp deleted.
        ASSERT_TRUE(WritePrivateProfileStringW(u"Stamp0us", u"wdmWmChar", u"TOP SECRET", common.c_str()));
        ASSERT_TRUE(WritePrivateProfileStringW(u"Stamp0us", u"wdmWmDensity", u"70", common.c_str()));
        ASSERT_TRUE(WritePrivateProfileStringW(u"Stamp4us", nullptr, nullptr, common.c_str()));
        ASSERT_TRUE(WritePrivateProfileStringW(u"us", u"StampCount", u"4", common.c_str()));
        {
            HANDLE h = CreateFileW(common.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(h, INVALID_HANDLE_VALUE);
            ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &longAgo));
            CloseHandle(h);
        }
        const std::string bytesBefore = bytes();
        ASSERT_NE(bytesBefore.find("wdmWmChar=TOP SECRET"), std::string::npos);

        // A terminal-server user's first entry: no settings INI of their own.
        terminalServer(true);
        if (!userIni.empty()) {
            ASSERT_TRUE(DeleteFileW(userIni.c_str()));
        }
        g_state = SessionState{};
        g_state.session = session;
        Bytes in = ModelDevmode();
        Bytes out(DEVMODE_FULL_SIZE, 0);
        EXPECT_EQ(PrnRunDocumentProperties(nullptr, printer_, const_cast<LPWSTR>(u"P1"), Dm(out), Dm(in),
                                           DM_PROMPT | DM_COPY),
                  session == Session::Ok ? 1 : 0);
        DriverContext* user = Context(0);
        ASSERT_NE(user, nullptr);
        userIni = OptGetSettingsIniPath(user);
        ASSERT_NE(userIni, common);  // the user's own file
        EXPECT_EQ(bytes(), bytesBefore);
        EXPECT_EQ(written(), (static_cast<uint64_t>(longAgo.dwHighDateTime) << 32) | longAgo.dwLowDateTime);

        // The shared list as the administrator left it.
        terminalServer(false);
        DriverContext* admin = Context(0);
        ASSERT_NE(admin, nullptr);
        ASSERT_EQ(std::u16string(OptGetSettingsIniPath(admin)), common);
        EXPECT_EQ(StgGetStampCount(admin), 4);
        ASSERT_TRUE(StgLoadStamp(admin, 0));
        WCHAR text[1024] = {};
        OptGetItemText(admin, OptFindItem(admin, ITEM_wdmWmChar), text);
        EXPECT_EQ(std::u16string(text), u"TOP SECRET");
        EXPECT_EQ(Value(admin, ITEM_wdmWmDensity), 70);
    }
    StgResetPlatformAnswers();
}

}  // namespace

