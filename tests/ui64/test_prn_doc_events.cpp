// Document events and the print query: an application's device context
// (the stand-in's CreateDCW/StartDocW) reports the document to the
// installed qumaui.dll, which sends the choice texts with escape 122
// (recorded by the stand-in, or handed to the renderer's DrvEscape through
// the print harness) and prompts for authentication unless the print
// method or the API flag suppresses it; DevQueryPrintEx normalises the
// job's device mode to the spooler's form.

#include <cstring>
#include <string>
#include <vector>

#include "escape_records.h"
#include "plat_test.h"
#include "print_harness.h"
#include "ui_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Fixture for the document events. Its helpers work on the printer P1 that the base fixture sets
// up, and the print query tests below derive from it to share them.
class PrnDocEvents : public UiPrinterTest {
protected:
    // The test language library as abc.dll, named by "HelpFileName" abc.hlp.
    void InstallLanguageLibrary() {
        WriteHostFile("C/Windows/System32/spool/drivers/x64/3/abc.dll", BuiltFile("tests/qumatestlang.so"));
        static const WCHAR kHelp[] = u"abc.hlp";
        Write(u"HelpFileName", REG_SZ, kHelp, sizeof kHelp);
    }
    // A document started and ended on a new device context of P1.
    static void PrintDocument() {
        // The ASSERT here only leaves this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
        // to stop the test as well.
        HDC dc = CreateDCW(nullptr, u"P1", nullptr, nullptr);
        ASSERT_NE(dc, nullptr);
        DOCINFOW doc{sizeof(DOCINFOW), u"Report", nullptr, nullptr, 0};
        EXPECT_GT(StartDocW(dc, &doc), 0);
        EXPECT_EQ(EndDoc(dc), 1);
        EXPECT_TRUE(DeleteDC(dc));
    }
    // Reads the newest escape record and copies its input out as four choice text records; 2104
    // bytes make 526 each. When nothing was recorded the vector comes back empty, so callers check
    // for a size of 4 before they index it.
    static std::vector<ChoiceTextRecord> LastChoiceTexts() {
        std::vector<ChoiceTextRecord> records;
        const DWORD n = PlatGetEscapeCount();
        EXPECT_GE(n, 1u);
        if (n == 0) return records;
        static PLAT_ESCAPE_RECORD r;
        EXPECT_TRUE(PlatGetEscapeRecord(n - 1, &r));
        EXPECT_EQ(r.escape, 122);
        EXPECT_EQ(r.cbIn, 2104u);
        records.resize(4);
        std::memcpy(records.data(), r.data, 2104);
        return records;
    }
    // A null method removes the key from the printer's section, as WritePrivateProfileStringW does
    // for a null value, so a test can also cover the case of no print method at all.
    void SetPrintMethod(const WCHAR* method) {
        WritePrivateProfileStringW(u"P1", u"PrnMethod", method, kSampleSettingsIni);
    }
};

TEST_F(PrnDocEvents, StartDocSendsTheChoiceTextsWithEscape122) {
    InstallLanguageLibrary();
    ASSERT_NO_FATAL_FAILURE(PrintDocument());
    ASSERT_EQ(PlatGetEscapeCount(), 1u);
    const std::vector<ChoiceTextRecord> r = LastChoiceTexts();
    ASSERT_EQ(r.size(), 4u);
    // Each row is the key and string id of one record in sending order. The last row is the unused
    // fourth record, which is compared with zero as a whole further down, text included.
    const uint16_t keys[4][2] = {{731, 15000}, {733, 15001}, {735, 15002}, {0, 0}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r[i].key, keys[i][0]);
        EXPECT_EQ(r[i].stringId, keys[i][1]);
    }
    EXPECT_EQ(Narrow(r[0].text), "Finisher Upper Tray");
    EXPECT_EQ(Narrow(r[1].text), "Finisher Shift Tray");
    // 300 characters are cut to 260 and the terminator.
    EXPECT_EQ(std::u16string(r[2].text).size(), 260u);
    EXPECT_EQ(Narrow(std::u16string(r[2].text).substr(0, 21)), "Staple position note ");
    const ChoiceTextRecord zero{};
    EXPECT_EQ(std::memcmp(&r[3], &zero, sizeof zero), 0);
    EXPECT_EQ(GetModuleHandleW(u"abc.dll"), nullptr);  // freed again

    // The events the driver heard, and its answers (the escape 122 it
    // sent while starting the document is reported before that start ends).
    const int expected[][2] = {{1, 1}, {2, 1}, {11, 0}, {5, 1}, {13, 1}, {8, 0}, {10, 0}};
    // Each expected row is an event code and the driver's answer: 1 and 2 around creating the
    // context, 11 for the escape, 5 and 13 around the start, 8 for the end and 10 for the
    // deletion. The count is asserted first so that a missing or extra event stops the test before
    // rows are compared.
    ASSERT_EQ(PlatGetDocumentEventCount(), std::size(expected));
    for (DWORD i = 0; i < std::size(expected); ++i) {
        PLAT_DOCUMENT_EVENT e{};
        ASSERT_TRUE(PlatGetDocumentEvent(i, &e));
        EXPECT_EQ(e.event, expected[i][0]) << i;
        EXPECT_EQ(e.answer, expected[i][1]) << i;
    }
}

TEST_F(PrnDocEvents, WithoutALanguageLibraryTheTextsAreEmpty) {
    ASSERT_NO_FATAL_FAILURE(PrintDocument());  // no "HelpFileName"
    std::vector<ChoiceTextRecord> r = LastChoiceTexts();
    ASSERT_EQ(r.size(), 4u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(r[i].text[0], 0) << i;
    // Only the text depends on the library: the record still carries its string id when no text
    // could be loaded.
    EXPECT_EQ(r[2].stringId, 15002);
    static const WCHAR kMissing[] = u"nolib";  // no extension: "dll" as a whole
    Write(u"HelpFileName", REG_SZ, kMissing, sizeof kMissing);
    ASSERT_NO_FATAL_FAILURE(PrintDocument());
    // The helper takes the last record, so this is the second document's escape and not the one
    // checked above.
    r = LastChoiceTexts();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].text[0], 0);
}

TEST_F(PrnDocEvents, EventCodesByTheirLowWord) {
    // The answer depends on the low 16 bits alone: 0x10005 acts as 5, so it answers 1 and sends
    // the escape, while 0x10000 acts as 0 and answers 0. Among these codes only 5 sends an escape.
    const struct {
        int event;
        int answer;
        bool escape;
    } cases[] = {{1, 1, false}, {2, 1, false}, {13, 1, false}, {6, 1, false}, {0x10005, 1, true},
                 {5, 1, true},  {0, 0, false}, {7, 0, false},  {0x10000, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        // Counted before the context is created, so the difference also proves that creating it
        // sends no escape.
        const DWORD before = PlatGetEscapeCount();
        HDC dc = CreateDCW(nullptr, u"P1", nullptr, nullptr);
        ASSERT_NE(dc, nullptr);
        EXPECT_EQ(PrnDocumentEvent(printer_, dc, c.event, 0, nullptr, 0, nullptr), c.answer);
        EXPECT_EQ(PlatGetEscapeCount() - before, c.escape ? 1u : 0u);
        DeleteDC(dc);
    }
}

TEST_F(PrnDocEvents, ThePromptIsSuppressedByPrintMethodOrApiFlag) {
    InstallJobControl();
    Configure("[Property]\r\nFlags=256\r\n");
    const DWORD on = 1;
    Write(u"AuthenticationMode", REG_BINARY, &on, 4);
    // Methods 7 and 5 suppress the prompt by themselves, and an API flag of 1 suppresses it even
    // for method 1, which otherwise prompts. The last row shows that neither a missing method nor
    // a flag of 0 suppresses it. A null flag removes the key, so no row inherits the flag of the
    // row before.
    const struct {
        const WCHAR* method;
        const WCHAR* apiUse;
        bool prompted;
    } cases[] = {{u"1", nullptr, true}, {u"7", nullptr, false}, {u"5", nullptr, false}, {u"1", u"1", false},
                 {nullptr, u"0", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prompted);
        SetPrintMethod(c.method);
        WritePrivateProfileStringW(u"P1", u"APIUseFlag", c.apiUse, kSampleSettingsIni);
        Configure("[Property]\r\nFlags=256\r\n");
        // The answer is 1 with or without a prompt, so only the job log tells the two cases apart.
        // No device context is needed for this event.
        EXPECT_EQ(PrnDocumentEvent(printer_, nullptr, DOCUMENTEVENT_STARTDOC, 0, nullptr, 0, nullptr), 1);
        const std::vector<std::string> log = JobLog();
        EXPECT_EQ(!log.empty(), c.prompted);
    }
    // Without the authentication mode no prompt.
    const DWORD off = 0;
    Write(u"AuthenticationMode", REG_BINARY, &off, 4);
    // The API flag is still 0 from the last row and method 1 prompts in the table above, so
    // neither of the two suppressors explains the empty log.
    SetPrintMethod(u"1");
    Configure("");
    PrnDocumentEvent(printer_, nullptr, DOCUMENTEVENT_STARTDOC, 0, nullptr, 0, nullptr);
    EXPECT_TRUE(JobLog().empty());
}

TEST_F(PrnDocEvents, TheRendererTakesTheEscapeThroughTheHarness) {
    HarnessRenderer renderer;
    HarnessDevice device;
    std::string error;
    ASSERT_TRUE(HarnessLoadRenderer(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\qumagr.dll", &renderer, &error))
        << error;
    ASSERT_TRUE(HarnessEnableDevice(&renderer, printer_, nullptr, &device, &error)) << error;
    HDC dc = CreateDCW(nullptr, u"P1", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    // Routing needs the enabled device and has to be in place before StartDocW, because the escape
    // is sent while the document starts. The teardown runs in reverse: context, device, renderer.
    ASSERT_TRUE(HarnessRouteEscapes(dc, &device));
    DOCINFOW doc{sizeof(DOCINFOW), u"Report", nullptr, nullptr, 0};
    EXPECT_GT(StartDocW(dc, &doc), 0);
    EXPECT_EQ(PlatGetEscapeCount(), 0u);  // handed over, not recorded
    EXPECT_EQ(EndDoc(dc), 1);
    DeleteDC(dc);
    HarnessDisableDevice(&device);
    HarnessUnloadRenderer(&renderer);
    // The context is deleted and the device disabled by now, so routing is refused.
    EXPECT_FALSE(HarnessRouteEscapes(dc, &device));
}

TEST_F(PrnDocEvents, EscapesResetsAndACancelReachTheDriverAsWindowsReportsThem) {
    HDC dc = CreateDCW(nullptr, u"P1", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    DOCINFOW doc{sizeof(DOCINFOW), u"Report", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &doc), 0);
    // Events up to here come from creating the context and starting the document; later ones are
    // counted from this base.
    const DWORD started = PlatGetDocumentEventCount();
    const int32_t copies = 3;
    ExtEscape(dc, SETCOPYCOUNT, sizeof copies, reinterpret_cast<LPCSTR>(&copies), 0, nullptr);
    EXPECT_GT(StartPage(dc), 0);
    EXPECT_GT(EndPage(dc), 0);
    DEVMODEW dm{};
    dm.dmSize = sizeof dm;
    dm.dmFields = DM_ORIENTATION;
    dm.dmOrientation = DMORIENT_LANDSCAPE;
    EXPECT_EQ(ResetDCW(dc, &dm), dc);
    // A reset without a device mode fails and is not reported: the expected list holds a single
    // RESETDCPRE and RESETDCPOST pair, that of the successful reset above.
    EXPECT_EQ(ResetDCW(dc, nullptr), nullptr);
    EXPECT_EQ(AbortDoc(dc), 1);
    EXPECT_EQ(EndDoc(dc), SP_ERROR);  // the document is gone
    EXPECT_EQ(AbortDoc(dc), SP_ERROR);
    const int expected[] = {DOCUMENTEVENT_ESCAPE,     DOCUMENTEVENT_STARTPAGE,   DOCUMENTEVENT_ENDPAGE,
                            DOCUMENTEVENT_RESETDCPRE, DOCUMENTEVENT_RESETDCPOST, DOCUMENTEVENT_ABORTDOC};
    // The list ends with ABORTDOC, so the EndDoc and the second AbortDoc that failed after it
    // reached the driver with no event.
    ASSERT_EQ(PlatGetDocumentEventCount() - started, std::size(expected));
    for (DWORD i = 0; i < std::size(expected); ++i) {
        PLAT_DOCUMENT_EVENT e{};
        ASSERT_TRUE(PlatGetDocumentEvent(started + i, &e));
        EXPECT_EQ(e.event, expected[i]) << i;
    }
    // The escape is still recorded (no handler took it).
    ASSERT_EQ(PlatGetEscapeCount(), 2u);
    PLAT_ESCAPE_RECORD r{};
    // Record 0 is the escape 122 sent by StartDocW; record 1 is the copy count sent by the test.
    ASSERT_TRUE(PlatGetEscapeRecord(1, &r));
    EXPECT_EQ(r.escape, SETCOPYCOUNT);
    EXPECT_TRUE(DeleteDC(dc));
}

TEST_F(PrnDocEvents, TheDeviceContextRefusesBadEscapes) {
    HDC dc = CreateDCW(nullptr, u"P1", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    // A negative input size and a size without a buffer both give -1, whereas an escape on a
    // deleted context gives 0 below. None of them is recorded.
    EXPECT_EQ(ExtEscape(dc, 122, -1, nullptr, 0, nullptr), -1);
    EXPECT_EQ(ExtEscape(dc, 122, 4, nullptr, 0, nullptr), -1);
    EXPECT_EQ(StartPage(dc), SP_ERROR);  // no document
    EXPECT_EQ(EndDoc(dc), SP_ERROR);
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_FALSE(DeleteDC(dc));
    EXPECT_EQ(ExtEscape(dc, 122, 0, nullptr, 0, nullptr), 0);
    EXPECT_EQ(PlatGetEscapeCount(), 0u);
    EXPECT_EQ(CreateDCW(nullptr, u"No such printer", nullptr, nullptr), nullptr);
}

// The print query.

class PrnPrintQuery : public PrnDocEvents {
protected:
    // Returns a fresh copy of the context's device mode, so a test can alter it without touching
    // the context; empty if there is no context.
    Bytes JobDevmode() {
        DriverContext* ctx = Context(0);
        return ctx != nullptr ? Bytes(ctx->values, ctx->values + DEVMODE_FULL_SIZE) : Bytes();
    }
    // Runs the query on the caller's own buffer, so changes the driver makes are visible in dm
    // afterwards. A null dm sends a record without a device mode.
    BOOL Query(Bytes* dm) {
        DEVQUERYPRINT_INFO info{};
        info.cbSize = sizeof info;
        info.Level = 1;
        info.hPrinter = printer_;
        info.pDevMode = dm != nullptr ? reinterpret_cast<DEVMODEW*>(dm->data()) : nullptr;
        return PrnDevQueryPrintEx(&info);
    }
    static DEVMODEW* Dm(Bytes& b) { return reinterpret_cast<DEVMODEW*>(b.data()); }
};

TEST_F(PrnPrintQuery, TheJobsDevmodeIsNormalisedToTheSpoolersForm) {
    Bytes dm = JobDevmode();
    DEVMODEW* d = Dm(dm);
    // Only the paper size is marked valid, so the form name and both measures must come from the
    // form: A4 is 210 x 297 mm, or 2100 x 2970 in tenths of a millimetre.
    d->dmFields = DM_PAPERSIZE;
    d->dmPaperSize = 9;
    ASSERT_TRUE(Query(&dm));
    EXPECT_EQ(Narrow(d->dmFormName), "A4");
    EXPECT_EQ(d->dmFields & DM_FORMNAME, static_cast<DWORD>(DM_FORMNAME));
    EXPECT_EQ(d->dmPaperWidth, 2100);
    EXPECT_EQ(d->dmPaperLength, 2970);
    EXPECT_EQ(d->dmPaperSize, 9);

    // By the sizes, within 1 mm: 215.9 x 279.4 mm is the first form, Letter.
    dm = JobDevmode();
    // The assignment replaced the vector's buffer, so the pointer has to be taken again.
    d = Dm(dm);
    d->dmFields = DM_PAPERLENGTH | DM_PAPERWIDTH | DM_PAPERSIZE;
    // 2165 is 0.6 mm more than Letter's 2159 and 2790 is 0.4 mm less than its 2794, so both are
    // within the limit. The measures win over the paper size 9 (A4), which becomes 1, and the
    // width is set to the form's exact value.
    d->dmPaperWidth = 2165;
    d->dmPaperLength = 2790;
    d->dmPaperSize = 9;
    ASSERT_TRUE(Query(&dm));
    EXPECT_EQ(d->dmPaperSize, 1);
    EXPECT_EQ(Narrow(d->dmFormName), "Letter");
    EXPECT_EQ(d->dmPaperWidth, 2159);

    // A form name the printer does not know: TRUE, the device mode as it was.
    dm = JobDevmode();
    d = Dm(dm);
    d->dmFields = DM_FORMNAME;
    // Clears the whole field first, so nothing of the old name stays behind the shorter new one.
    std::memset(d->dmFormName, 0, sizeof d->dmFormName);
    lstrcpyW(d->dmFormName, u"No Such Form");
    const Bytes before = dm;
    ASSERT_TRUE(Query(&dm));
    EXPECT_EQ(dm, before);
}

TEST_F(PrnPrintQuery, RecordsAndFormsOfTheQuery) {
    EXPECT_FALSE(PrnDevQueryPrintEx(nullptr));
    // A record without a device mode leaves nothing to normalise and lets the job go on.
    EXPECT_TRUE(Query(nullptr));
    // A device mode the merge refuses holds the job.
    Bytes bad = JobDevmode();
    Dm(bad)->dmSize = 10;
    EXPECT_FALSE(Query(&bad));
    // A custom size without a form.
    Bytes dm = JobDevmode();
    Dm(dm)->dmFields = DM_PAPERLENGTH | DM_PAPERWIDTH;
    Dm(dm)->dmPaperWidth = 1000;
    Dm(dm)->dmPaperLength = 1000;
    PrnJobForm form{};
    // No form matches 100 x 100 mm, yet the call succeeds with a nameless form of that size.
    // Device modes count tenths of a millimetre and forms thousandths, so 1000 becomes 100000.
    EXPECT_EQ(PrnFindJobForm(printer_, Dm(dm), &form), 1);
    EXPECT_EQ(form.form.Size.cx, 100000);
    EXPECT_EQ(form.form.pName, nullptr);
    DWORD count = 0;
    FORM_INFO_1W* forms = PrnEnumPrinterForms(printer_, &count);
    ASSERT_NE(forms, nullptr);
    EXPECT_GE(count, 9u);
    // The form list belongs to the caller, who releases it with GlobalFree.
    GlobalFree(forms);
}

}  // namespace
