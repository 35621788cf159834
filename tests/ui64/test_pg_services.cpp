// The page engine's services the entries use: message boxes built from
// resource strings, the wait dialog, the n-up and finisher tables.

#include <string>

#include "plat_test.h"
#include "ui_fixture.h"

namespace {

// Sample resource strings (models/sample/ui_strings.csv).
constexpr uint16_t kWaitText = 60001;      // "The printer is being queried. Please wait."
constexpr uint16_t kTrayNumbers = 60002;   // "Tray %u holds %u sheets, %u%% full."
constexpr uint16_t kFileText = 60003;      // "The file %s cannot be read."
constexpr uint16_t kCaptionText = 60004;   // "Printer settings"

class PgServices : public UiPrinterTest {
protected:
    // Returns the newest recorded box, index count - 1. With none recorded the expectation fails
    // but the test runs on with a zeroed box, so the subtraction never wraps below 0.
    PLAT_MESSAGE_BOX LastBox() const {
        PLAT_MESSAGE_BOX box{};
        DWORD n = PlatGetMessageBoxCount();
        EXPECT_GT(n, 0u);
        if (n > 0) PlatGetMessageBox(n - 1, &box);
        return box;
    }
};

TEST_F(PgServices, FormattedMessagesFillOnlyTheirOwnFields) {
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    const uint16_t numbers[] = {2, 250, 40};
    MessageBoxRequest r{};
    r.messageId = kTrayNumbers;
    r.icon = MB_ICONWARNING;
    r.buttons = MB_OKCANCEL;
    r.argumentKind = MSG_ARG_NUMBERS;
    r.numberCount = 3;
    r.argument = numbers;
    // The answer must be queued before the call, because the box is answered while it is being
    // shown; the function then passes that answer back as its own result.
    PlatQueueMessageBoxAnswer(IDCANCEL);
    EXPECT_EQ(PgShowFormattedMessage(ctx, &r, nullptr), IDCANCEL);
    PLAT_MESSAGE_BOX box = LastBox();
    EXPECT_EQ(std::u16string(box.text), u"Tray 2 holds 250 sheets, 40% full.");
    EXPECT_EQ(std::u16string(box.caption), u"P1");
    EXPECT_EQ(box.type, static_cast<UINT>(MB_OKCANCEL | MB_ICONWARNING));
    // Fewer numbers than fields: the missing ones are 0, never read.
    r.numberCount = 1;
    PgShowFormattedMessage(ctx, &r, nullptr);
    // The argument still points at all three numbers, so the zeros show that numberCount, and not
    // the array's contents, decides what is read: 250 and 40 are there but go unused.
    EXPECT_EQ(std::u16string(LastBox().text), u"Tray 2 holds 0 sheets, 0% full.");
    // Prefix and suffix with one empty line each, and two breaks at the end;
    // a caption string in place of the printer name.
    const std::u16string longText(3000, u'x');
    // Starting again from a zeroed request drops the number count, icon and buttons of the first
    // part, so only the fields set below shape this box.
    r = MessageBoxRequest{};
    r.messageId = kFileText;
    r.captionId = kCaptionText;
    r.prefix = u"Import";
    r.suffix = u"Check the file.";
    r.argumentKind = MSG_ARG_TEXT;
    r.argument = longText.c_str();
    PgShowFormattedMessage(ctx, &r, nullptr);
    box = LastBox();
    EXPECT_EQ(std::u16string(box.text),
              u"Import\r\n\r\nThe file " + longText + u" cannot be read.\r\n\r\nCheck the file.\r\n\r\n");
    EXPECT_EQ(std::u16string(box.caption), u"Printer settings");
    // Invalid requests show nothing.
    const DWORD before = PlatGetMessageBoxCount();
    // Only the kind changes here; the rest is the request that was just shown, so the refusal can
    // come from nothing else.
    r.argumentKind = 3;
    EXPECT_EQ(PgShowFormattedMessage(ctx, &r, nullptr), 0);
    r.argumentKind = MSG_ARG_NUMBERS;
    r.numberCount = 0;
    EXPECT_EQ(PgShowFormattedMessage(ctx, &r, nullptr), 0);
    EXPECT_EQ(PgShowFormattedMessage(ctx, nullptr, nullptr), 0);
    // A result of 0 alone would not prove that no box appeared, so the count is compared with the
    // one taken before the three calls.
    EXPECT_EQ(PlatGetMessageBoxCount(), before);
}

TEST_F(PgServices, WrappersTakeTheActiveWindowAndTheirIconsAndButtons) {
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    HWND active = reinterpret_cast<HWND>(0x80);
    PlatSetActiveWindow(active);
    // No answers are queued in this test, so each box gets the platform's default, which is the
    // first button of its set: OK, Yes or Retry.
    const struct {
        int answer;
        UINT type;
    } expected[] = {
        {IDOK, MB_ICONWARNING | MB_OK},
        {IDOK, MB_ICONWARNING | MB_OKCANCEL},
        {IDYES, MB_ICONWARNING | MB_YESNO},
        {IDOK, MB_ICONWARNING | MB_OK},
        {IDRETRY, MB_ICONINFORMATION | MB_RETRYCANCEL},
    };
    // A braced list is evaluated from left to right, so the boxes are recorded in this order and
    // index i means the same call in the answers, the expected rows and the records.
    int answers[] = {
        PgShowWarning(ctx, nullptr, kWaitText),
        PgAskOkCancel(ctx, nullptr, kWaitText),
        PgShowWarningButtons(ctx, nullptr, kWaitText, MB_YESNO),
        PgShowWarningWithText(ctx, nullptr, kFileText, u"C:\\a.rsd"),
        PgShowMessage(ctx, reinterpret_cast<HWND>(0x90), kWaitText, MB_ICONINFORMATION, MB_RETRYCANCEL),
    };
    ASSERT_EQ(PlatGetMessageBoxCount(), 5u);
    for (DWORD i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        PLAT_MESSAGE_BOX box{};
        ASSERT_TRUE(PlatGetMessageBox(i, &box));
        EXPECT_EQ(answers[i], expected[i].answer);
        EXPECT_EQ(box.type, expected[i].type);
        // A null owner is replaced by the active window; only the last call names an owner, 0x90,
        // and keeps it. Both handles are made-up values that are just compared.
        EXPECT_EQ(box.owner, i == 4 ? reinterpret_cast<HWND>(0x90) : active);
    }
    PLAT_MESSAGE_BOX box{};
    PlatGetMessageBox(3, &box);
    EXPECT_EQ(std::u16string(box.text), u"The file C:\\a.rsd cannot be read.");
    PlatGetMessageBox(0, &box);
    EXPECT_EQ(std::u16string(box.text), u"The printer is being queried. Please wait.");
}

TEST_F(PgServices, WaitDialogOpensWithItsTextAndCloses) {
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    HWND active = reinterpret_cast<HWND>(0x80);
    PlatSetActiveWindow(active);
    HWND wait = PgOpenWaitDialog(ctx, kWaitText);
    ASSERT_NE(wait, nullptr);
    WCHAR text[128];
    GetWindowTextW(wait, text, 128);
    EXPECT_EQ(std::u16string(text), u"P1");
    GetDlgItemTextW(wait, WAIT_DIALOG_TEXT_CONTROL, text, 128);
    EXPECT_EQ(std::u16string(text), u"The printer is being queried. Please wait.");
    PLAT_DIALOG_RECORD rec{};
    ASSERT_TRUE(PlatGetDialogRecord(0, &rec));
    EXPECT_EQ(rec.templateId, WAIT_DIALOG_TEMPLATE);
    EXPECT_EQ(rec.owner, active);
    EXPECT_EQ(rec.module, ctx->uiModule);
    EXPECT_TRUE(PgCloseWaitDialog(wait));
    // The record is a copy, so it must be fetched again to see the change; it can still be read
    // after the window is gone.
    ASSERT_TRUE(PlatGetDialogRecord(0, &rec));
    EXPECT_TRUE(rec.destroyed);
    // Without its template there is no window, and closing it fails quietly.
    PlatSetDialogTemplateMissing(WAIT_DIALOG_TEMPLATE, TRUE);
    EXPECT_EQ(PgOpenWaitDialog(ctx, kWaitText), nullptr);
    EXPECT_FALSE(PgCloseWaitDialog(nullptr));
}

TEST_F(PgServices, NupAndFinisherTables) {
    uint32_t count = 0;
    const NupRow* nup = PgGetNupTable(&count);
    ASSERT_EQ(count, 5u);
    const int32_t pages[] = {1, 2, 4, 9, 16};
    for (uint32_t i = 0; i < count; ++i) {
        // Each row's code equals its index, so a code can index the table directly: code 3 is row
        // 3, with 9 pages per sheet.
        EXPECT_EQ(nup[i].code, static_cast<int32_t>(i));
        EXPECT_EQ(nup[i].pagesPerSheet, pages[i]);
    }
    // The count pointer is optional, and repeated calls give the same table rather than a new
    // copy.
    EXPECT_EQ(PgGetNupTable(nullptr), nup);

    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    // Clears the whole range, both ends included, so that no option set by the sample printer can
    // match before the test installs its own.
    for (uint16_t id = 10049; id <= 10103; ++id) OptSetItemValue(ctx, id, 0);
    // With nothing installed the result is still a row, marked by item -1 and zero bins, not a
    // null pointer.
    const FinisherBinRow* none = PgFindInstalledFinisherRow(ctx);
    EXPECT_EQ(none->item, -1);
    EXPECT_EQ(none->binA, 0);
    EXPECT_EQ(none->binB, 0);
    OptSetItemValue(ctx, 10083, 1);
    OptSetItemValue(ctx, 10090, 1);
    // Two of the options are now set, yet a single row comes back: the one for 10083, not 10090.
    const FinisherBinRow* row = PgFindInstalledFinisherRow(ctx);
    EXPECT_EQ(row->item, 10083);
    EXPECT_EQ(row->binA, 42);
    EXPECT_EQ(row->binB, 43);

    // The answer depends on the code and the column together: 5 belongs to column 32 but not 64,
    // and 31 the other way round. Codes -1, 0 and 46 check values that must be rejected, 46 being
    // just past the accepted 45.
    const struct {
        int16_t code;
        int column;
        BOOL is;
    } codes[] = {{5, 32, TRUE}, {5, 64, FALSE}, {31, 64, TRUE}, {31, 32, FALSE}, {36, 32, TRUE},
                 {-1, 64, FALSE}, {0, 32, FALSE}, {45, 32, TRUE}, {46, 32, FALSE}};
    for (const auto& c : codes) EXPECT_EQ(PgIsFinisherBinCode(c.code, c.column), c.is) << c.code << "/" << c.column;
}

}  // namespace
