// Print jobs through the installed renderer, the harness and the output
// doubles: golden streams and call traces of blank jobs, the filter chain,
// failures of the output, resets, and the job name; the font table of the
// printing preferences in the job header.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "core_flavour.h"
#include "gr_header_fixture.h"
#include "gr_job_fixture.h"
#include "plat_engine_test.h"
#include "plat_test.h"
#include "sheet_harness.h"

namespace {

const char kDriverDir[] = "C/Windows/System32/spool/drivers/x64/3/";
const char kDriverDirWin[] = "C:\\Windows\\System32\\spool\\drivers\\x64\\3";

// A device of "P1" driven call by call.
class DdiSession {
public:
    explicit DdiSession(HANDLE printer) {
        std::string error;
        EXPECT_TRUE(HarnessLoadRenderer(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\qumagr.dll", &r_, &error))
            << error;
        if (r_.module != nullptr) {
            EXPECT_TRUE(HarnessEnableDevice(&r_, printer, nullptr, &d_, &error)) << error;
        }
    }
    ~DdiSession() {
        HarnessDisableDevice(&d_);
        HarnessUnloadRenderer(&r_);
    }
    BOOL StartDoc(const WCHAR* name, DWORD job = 7) {
        return r_.Get<PFN_DrvStartDoc>(INDEX_DrvStartDoc)(d_.so, const_cast<LPWSTR>(name), job);
    }
    BOOL StartPage() { return r_.Get<PFN_DrvStartPage>(INDEX_DrvStartPage)(d_.so); }
    BOOL SendPage() { return r_.Get<PFN_DrvSendPage>(INDEX_DrvSendPage)(d_.so); }
    BOOL EndDoc() { return r_.Get<PFN_DrvEndDoc>(INDEX_DrvEndDoc)(d_.so, 0); }
    HarnessRenderer r_;
    HarnessDevice d_;
};

std::vector<std::string> GoldenLines(const std::string& name) {
    std::vector<std::string> lines;
    std::string text = ReadGolden(name), line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    return lines;
}

int CountBlocks(const std::vector<StreamBlock>& blocks, int code) {
    int n = 0;
    for (const StreamBlock& b : blocks) n += b.code == code;
    return n;
}

}  // namespace

TEST_F(GrJobTest, OnePageBlankJobMatchesGolden) {
    std::string error;
    ASSERT_TRUE(Print(1, u"Report", &error)) << error;
    EXPECT_EQ(Stream(), ReadGolden("render_blank_1page.bin"));
    EXPECT_EQ(Trace(), GoldenLines("render_blank_1page.trace"));
    // The output module was unloaded at the end of the document.
    EXPECT_EQ(GetModuleHandleW(u"QM52T124.DLL"), nullptr);
}

TEST_F(GrJobTest, TwoPageBlankJobMatchesGolden) {
    std::string error;
    ASSERT_TRUE(Print(2, u"Report", &error)) << error;
    EXPECT_EQ(Stream(), ReadGolden("render_blank_2page.bin"));
    EXPECT_EQ(Trace(), GoldenLines("render_blank_2page.trace"));
}

// Whose job type prints: the job's device mode names it; at the document's
// start the device-mode items stored in the settings INI are read again
// only from the user's own INI, and a job asked to be locked stays locked.
TEST_F(GrJobTest, TheJobTypeIsTheJobsOwnOrItsUsersOwn) {
    const struct {
        const char* what;
        const char* suiteMask;  // 16: a terminal server (per-user settings INI)
        const char* iniPath;    // relative to the machine root; null: no print method stored
        int stored;             // the print method stored there (2 sample print, 0 normal)
        int method;             // the job's qdmPrnMethod (1 locked, 0 normal)
        const char* jobType;
    } cases[] = {
        {"locked job, nothing stored", "256", nullptr, 0, 1, "SECURE"},
        {"locked job, nothing stored in the user's own INI", "16", nullptr, 0, 1, "SECURE"},
        {"normal job, the user's own sample print", "16", "C/Users/User/_quma/QM52T417.ini", 2, 0, "PROOF"},
        {"locked job, the user's own sample print", "16", "C/Users/User/_quma/QM52T417.ini", 2, 1, "SECURE"},
        {"locked job, the user's own normal print", "16", "C/Users/User/_quma/QM52T417.ini", 0, 1, "SECURE"},
        {"normal job, another user's sample print in the shared INI", "256", "C/_quma/QM52T417.ini", 2, 0, "PRINT"},
        {"locked job, another user's sample print in the shared INI", "256", "C/_quma/QM52T417.ini", 2, 1, "SECURE"},
    };
    // An older system answers the terminal-server question from its suite mask.
    PlatSetProfileValue("OSMajor", "5");
    PlatSetProfileValue("OSMinor", "1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlatSetProfileValue("SuiteMask", "256");
        std::vector<uint8_t> dm = Devmode({{ITEM_qdmPrnMethod, c.method}});
        std::memcpy(dm.data() + 597, "USER1", 6);  // qdmUserID
        std::memcpy(dm.data() + 714, "4711", 5);   // qdmJOBPassword
        PlatSetProfileValue("SuiteMask", c.suiteMask);
        for (const char* path : {"C/_quma/QM52T417.ini", "C/Users/User/_quma/QM52T417.ini"}) {
            const bool stored = c.iniPath != nullptr && std::string(path) == c.iniPath;
            WriteHostFile(path, stored ? "[P1]\r\nPrnMethod=" + std::to_string(c.stored) + "\r\n" : "");
        }
        WriteHostFile("C/stream.bin", "");
        std::string error;
        ASSERT_TRUE(Print(1, u"Report", &error, reinterpret_cast<const DEVMODEW*>(dm.data()))) << error;
        const std::string stream = Stream();
        EXPECT_NE(stream.find(std::string("@PJL SET JOBTYPE = ") + c.jobType + "\r\n"), std::string::npos)
            << stream.substr(0, stream.find("@PJL ENTER"));
    }
}

TEST_F(GrJobTest, OutputModuleWithoutStartDocExOrWrite) {
    // Without DrvSplStartDocEx the document starts with DrvSplStartDoc.
    InstallModule("modules/outputmodule/qumaoutput_noex.so", "QM52T124.DLL");
    ASSERT_TRUE(Print(1));
    ASSERT_FALSE(Trace().empty());
    EXPECT_EQ(Trace()[0], "StartDoc job=1 printer=set -> 1");
    EXPECT_EQ(Stream(), ReadGolden("render_blank_1page.bin"));
    // Without a write export the pages go on, but the bytes are lost: the
    // job ends as failed, naming the missing export, and the module only
    // closes its handle.
    WriteHostFile("C/stream.bin", "");
    WriteHostFile("C/trace.log", "");
    InstallModule("modules/outputmodule/qumaoutput_nowrite.so", "QM52T124.DLL");
    std::string error;
    ASSERT_FALSE(Print(2, u"Report", &error));
    EXPECT_EQ(error, "DrvEndDoc failed (error 127)");
    EXPECT_EQ(Stream(), "");
    EXPECT_EQ(Trace().size(), 6u);  // StartDocEx, 2 x (StartPage, EndPage), Close: no writes
    EXPECT_EQ(Trace().back(), "Close 1");
}

TEST_F(GrJobTest, FailedOrShortWriteFailsThePageAndEveryLaterStartPage) {
    // Writes of page 1: 1 job start, 2 JOBNAME header, 3 JOBNAME line,
    // 4 page start, 5 page body, 6 record block header, 7 records, 8 page end.
    const struct {
        const char* ini;
        BOOL startPage;
        BOOL sendPage;
    } cases[] = {
        {"[Write]\r\nFail=2\r\n", FALSE, FALSE},  // the JOBNAME header fails the page
        {"[Write]\r\nShort=3\r\n", TRUE, TRUE},   // a short JOBNAME line does not fail the page
        {"[Write]\r\nShort=6\r\n", TRUE, FALSE},  // a short record block header fails DrvSendPage
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        ConfigureOutput(c.ini);
        DdiSession s(printer_);
        ASSERT_TRUE(s.StartDoc(u"Report"));
        EXPECT_EQ(s.StartPage(), c.startPage);
        if (c.startPage) {
            EXPECT_EQ(s.SendPage(), c.sendPage);
        }
        // The output stays failed: every later page start fails, naming
        // the failure, and the document ends as failed: the output module
        // closes its handle but never hears a normal end.
        SetLastError(ERROR_ALREADY_EXISTS);
        EXPECT_FALSE(s.StartPage());
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_FAULT));
        SetLastError(ERROR_ALREADY_EXISTS);
        EXPECT_FALSE(s.EndDoc());
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_FAULT));
        const std::vector<std::string> trace = Trace();
        EXPECT_EQ(std::count(trace.begin(), trace.end(), "EndDoc 1"), 0);
        EXPECT_EQ(trace.back(), "Close 1");
        WriteHostFile("C/trace.log", "");
    }
}

TEST_F(GrJobTest, OutputFailureOutlivesAResetAndEndsTheJobAsFailed) {
    // Page 2's record block fails (writes of page 2: 9 page start, 10 body,
    // 11 record block header); the application goes on as a word processor
    // does: a reset for a landscape page 3, then pages 3 and 4.
    ConfigureOutput("[Write]\r\nFail=11\r\n");
    const std::vector<uint8_t> landscape = Devmode({{ITEM_dmOrientation, 2}});
    DdiSession s(printer_);
    ASSERT_TRUE(s.StartDoc(u"Report"));
    ASSERT_TRUE(s.StartPage());
    ASSERT_TRUE(s.SendPage());
    ASSERT_TRUE(s.StartPage());
    SetLastError(ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(s.SendPage());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_FAULT));
    std::string error;
    ASSERT_TRUE(HarnessResetDevice(&s.d_, printer_, reinterpret_cast<const DEVMODEW*>(landscape.data()), u"Report", 7,
                                   &error))
        << error;
    for (int page = 3; page <= 4; ++page) {
        SCOPED_TRACE(page);
        EXPECT_FALSE(s.StartPage());
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_FAULT));
    }
    EXPECT_FALSE(s.EndDoc());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_FAULT));
    // Nothing was written after the half page: one job header, and the
    // module closed without a normal end.
    const std::vector<StreamBlock> blocks = ParseBlocks(Stream());
    EXPECT_EQ(CountBlocks(blocks, 243), 2);  // job start and JOBNAME of page 1
    const std::vector<std::string> trace = Trace();
    EXPECT_EQ(std::count_if(trace.begin(), trace.end(), [](const std::string& l) { return l.rfind("Write", 0) == 0; }),
              11);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "EndDoc 1"), 0);
    EXPECT_EQ(trace.back(), "Close 1");
}

namespace {

// The COPIES values of the JobStart blocks of a stream, in order.
std::vector<std::string> JobHeaderCopies(const std::string& stream) {
    std::vector<std::string> copies;
    for (const StreamBlock& b : ParseBlocks(stream)) {
        const size_t at = b.payload.find("@PJL SET COPIES = ");
        if (b.code != 243 || at == std::string::npos) continue;
        const size_t from = at + std::strlen("@PJL SET COPIES = ");
        copies.push_back(b.payload.substr(from, b.payload.find('\r', from) - from));
    }
    return copies;
}

struct MixedDocument {
    const DEVMODEW* landscape;
    // Pages before which the application resets its context.
    std::vector<unsigned> resets;
};

const DEVMODEW* mixed_page_devmode(unsigned page, void* context) {
    auto* doc = static_cast<MixedDocument*>(context);
    return std::find(doc->resets.begin(), doc->resets.end(), page) != doc->resets.end() ? doc->landscape : nullptr;
}

}  // namespace

TEST_F(GrJobTest, CopyCountSetByEscapeIsPrintedInEveryJobHeaderOfTheDocument) {
    const std::vector<uint8_t> landscape = Devmode({{ITEM_dmOrientation, 2}});
    const struct {
        bool afterStart;
        std::vector<unsigned> resets;
        std::vector<std::string> copies;
    } cases[] = {
        {false, {}, {"5"}},                 // sent before the document starts
        {true, {}, {"5"}},                  // sent after it started
        {true, {2, 3}, {"5", "5", "5"}},    // with resets for landscape pages 2 and 3
        {false, {2}, {"5", "5"}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        WriteHostFile("C/stream.bin", "");
        MixedDocument doc{reinterpret_cast<const DEVMODEW*>(landscape.data()), cases[i].resets};
        HarnessJob job;
        job.printerName = u"P1";
        job.pages = 3;
        job.copies = 5;
        job.copiesAfterStart = cases[i].afterStart;
        job.pageDevmode = mixed_page_devmode;
        job.drawContext = &doc;
        std::string error;
        HarnessJobResult result;
        ASSERT_TRUE(HarnessPrintJob(job, &error, &result)) << error;
        EXPECT_EQ(result.copiesAnswer, 5u);
        EXPECT_EQ(result.resets, cases[i].resets.size());
        EXPECT_EQ(JobHeaderCopies(Stream()), cases[i].copies);
    }
}

TEST_F(GrJobTest, StartPageTwiceWritesTheHeaderOnceAndSendPageAloneCountsAPage) {
    DdiSession s(printer_);
    ASSERT_TRUE(s.StartDoc(u"Report"));
    ASSERT_TRUE(s.StartPage());
    ASSERT_TRUE(s.StartPage());
    ASSERT_TRUE(s.SendPage());
    // A page without DrvStartPage still sends its blocks.
    ASSERT_TRUE(s.SendPage());
    ASSERT_TRUE(s.StartPage());
    ASSERT_TRUE(s.SendPage());
    ASSERT_TRUE(s.EndDoc());
    const std::vector<std::string> trace = Trace();
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "StartPage 1"), 3);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "EndPage 1"), 3);
    bool complete = false;
    const std::vector<StreamBlock> blocks = ParseBlocks(Stream(), &complete);
    EXPECT_TRUE(complete);
    EXPECT_EQ(CountBlocks(blocks, 243), 2);  // job start and JOBNAME, once
    EXPECT_EQ(CountBlocks(blocks, 244), 2);  // page 1 and page 3 started
    EXPECT_EQ(CountBlocks(blocks, 241), 3);  // three pages ended
    // The page-start record of page 3 follows the lone page end of page 2.
    EXPECT_EQ(blocks.back().code, 241);
}

TEST_F(GrJobTest, LongAndHostileDocumentNames) {
    struct Case {
        std::u16string name;
        std::string line;
    };
    const std::u16string longName(300, u'x');
    const Case cases[] = {
        {longName, "@PJL SET JOBNAME = \"" + std::string(232, 'x') + "\"\r\n"},
        {u"A\"b\r\n@PJL SET X=1\x1b%-12345X\x7f", "@PJL SET JOBNAME = \"A'b  @PJL SET X=1 %-12345X \"\r\n"},
    };
    for (const Case& c : cases) {
        WriteHostFile("C/stream.bin", "");
        DdiSession s(printer_);
        ASSERT_TRUE(s.StartDoc(c.name.c_str()));
        ASSERT_TRUE(s.StartPage());
        ASSERT_TRUE(s.SendPage());
        ASSERT_TRUE(s.EndDoc());
        const std::vector<StreamBlock> blocks = ParseBlocks(Stream());
        ASSERT_GE(blocks.size(), 2u);
        EXPECT_EQ(blocks[1].code, 243);
        EXPECT_EQ(blocks[1].payload, c.line);
    }
}

TEST_F(GrJobTest, ResetMidJobWritesTheJobStartAgainOnTheNewDevice) {
    DdiSession s(printer_);
    ASSERT_TRUE(s.StartDoc(u"Report"));
    ASSERT_TRUE(s.StartPage());
    ASSERT_TRUE(s.SendPage());
    HarnessDevice fresh;
    std::string error;
    ASSERT_TRUE(HarnessEnableDevice(&s.r_, printer_, nullptr, &fresh, &error)) << error;
    auto reset = s.r_.Get<PFN_DrvResetPDEV>(INDEX_DrvResetPDEV);
    ASSERT_TRUE(reset(s.d_.pdev, fresh.pdev));
    HarnessDisableDevice(&s.d_);
    s.d_ = fresh;
    ASSERT_TRUE(s.StartDoc(u"Report"));  // the output was carried over: nothing is loaded again
    ASSERT_TRUE(s.StartPage());
    ASSERT_TRUE(s.SendPage());
    ASSERT_TRUE(s.EndDoc());
    const std::vector<std::string> trace = Trace();
    EXPECT_EQ(std::count_if(trace.begin(), trace.end(), [](const std::string& l) { return l.rfind("StartDoc", 0) == 0; }),
              1);
    bool complete = false;
    const std::vector<StreamBlock> blocks = ParseBlocks(Stream(), &complete);
    EXPECT_TRUE(complete);
    ASSERT_GE(blocks.size(), 9u);
    // Page 2: the JobStart text and the document's JOBNAME line again, then
    // the page.
    const std::string jobStart = blocks[0].payload;
    const std::string jobName = "@PJL SET JOBNAME = \"Report\"\r\n";
    int jobStarts = 0, jobNames = 0;
    for (const StreamBlock& b : blocks) {
        jobStarts += b.code == 243 && b.payload == jobStart;
        jobNames += b.code == 243 && b.payload == jobName;
    }
    EXPECT_EQ(jobStarts, 2);
    EXPECT_EQ(jobNames, 2);
    EXPECT_EQ(CountBlocks(blocks, 243), 4);
}

TEST_F(GrJobTest, ResetWithoutAnOpenDocumentChangesNothing) {
    DdiSession s(printer_);
    HarnessDevice fresh;
    std::string error;
    ASSERT_TRUE(HarnessEnableDevice(&s.r_, printer_, nullptr, &fresh, &error)) << error;
    auto reset = s.r_.Get<PFN_DrvResetPDEV>(INDEX_DrvResetPDEV);
    EXPECT_TRUE(reset(s.d_.pdev, fresh.pdev));
    // The new device starts its own document from the first page.
    HarnessDisableDevice(&s.d_);
    s.d_ = fresh;
    ASSERT_TRUE(s.StartDoc(u"Report"));
    ASSERT_TRUE(s.StartPage());
    ASSERT_TRUE(s.SendPage());
    ASSERT_TRUE(s.EndDoc());
    EXPECT_EQ(CountBlocks(ParseBlocks(Stream()), 243), 2);
}

TEST_F(GrJobTest, DriverDirectoryJoinsThePathOnce) {
    WCHAR before[4096];
    ASSERT_GT(GetEnvironmentVariableW(u"PATH", before, 4096), 0u);
    ASSERT_TRUE(Print(1));
    WCHAR after[4096];
    ASSERT_GT(GetEnvironmentVariableW(u"PATH", after, 4096), 0u);
    std::u16string expected = std::u16string(before) + u";";
    for (const char* p = kDriverDirWin; *p != 0; ++p) expected += static_cast<char16_t>(*p);
    EXPECT_EQ(std::u16string(after), expected);
    ASSERT_TRUE(Print(1));
    WCHAR again[4096];
    ASSERT_GT(GetEnvironmentVariableW(u"PATH", again, 4096), 0u);
    EXPECT_EQ(std::u16string(again), expected);
}

TEST_F(GrJobTest, PathGrowingBetweenTheTwoReadsIsReadAgain) {
    // PATH is longer than the first read's buffer, and another thread makes
    // it longer still right after that read.
    const std::u16string first = u"C:\\Tools;" + std::u16string(5000, u'a');
    const std::u16string grown = first + u";C:\\Later;" + std::u16string(6000, u'b');
    ASSERT_TRUE(SetEnvironmentVariableW(u"PATH", first.c_str()));
    PlatScriptEnvironmentChange(u"PATH", 1, grown.c_str());
    ASSERT_TRUE(Print(1));
    std::vector<WCHAR> after(20000);
    ASSERT_GT(GetEnvironmentVariableW(u"PATH", after.data(), static_cast<DWORD>(after.size())), 0u);
    std::u16string expected = grown + u";";
    for (const char* p = kDriverDirWin; *p != 0; ++p) expected += static_cast<char16_t>(*p);
    EXPECT_EQ(std::u16string(after.data()), expected);
}

TEST_F(GrJobTest, SecondStartDocWithoutEndDocEndsAndFreesTheFirst) {
    {
        DdiSession s(printer_);
        ASSERT_TRUE(s.StartDoc(u"First"));
        ASSERT_TRUE(s.StartPage());
        ASSERT_TRUE(s.SendPage());
        ASSERT_TRUE(s.StartDoc(u"Second"));
        ASSERT_TRUE(s.StartPage());
        ASSERT_TRUE(s.SendPage());
        ASSERT_TRUE(s.EndDoc());
        // Both loads of the output module were freed again.
        EXPECT_EQ(GetModuleHandleW(u"QM52T124.DLL"), nullptr);
    }
    // The first document was ended on its output before the second began,
    // which got a fresh load of the module (its handles count from 1 again).
    std::vector<std::string> calls;
    for (const std::string& line : Trace())
        if (line.rfind("StartDoc", 0) == 0 || line.rfind("EndDoc", 0) == 0 || line.rfind("Close", 0) == 0)
            calls.push_back(line);
    const std::vector<std::string> expected = {"StartDocEx job=7 printer=set -> 1", "EndDoc 1", "Close 1",
                                               "StartDocEx job=7 printer=set -> 1", "EndDoc 1", "Close 1"};
    EXPECT_EQ(calls, expected);
    // Two whole jobs: each with its job start and JOBNAME line.
    bool complete = false;
    EXPECT_EQ(CountBlocks(ParseBlocks(Stream(), &complete), 243), 4);
    EXPECT_TRUE(complete);
}

// ---------------------------------------------------------------- output filters

class GrFilterTest : public GrJobTest {
protected:
    void SetUp() override {
        GrJobTest::SetUp();
        InstallModule("modules/outputfilter/qumaoutputfilter.so", "filters/QFILTA.DLL");
        InstallModule("modules/outputfilter/qumaoutputfilter.so", "filters/QFILTB.DLL");
    }
    void Register(const std::string& pluginsIni, const std::string& filterIni = "") {
        WriteHostFile(std::string(kDriverDir).append("QUMAPLUG.ini"), pluginsIni);
        WriteHostFile("C/QUMAFILT.ini", "[Log]\r\nPath=C:\\filter.log\r\n[Output]\r\nPath=C:\\filter.bin\r\n" + filterIni);
    }
    std::vector<std::string> FilterTrace() const { return Lines("C/filter.log"); }
};

const char kTwoPlugins[] =
    "[iQUMAFilter]\r\nCount=2\r\nPluginID0=com.test.a\r\nPluginID1=com.test.b\r\n"
    "[com.test.a]\r\nName=A\r\nInstallPath=filters\\QFILTA.DLL\r\n"
    "[com.test.b]\r\nName=B\r\nInstallPath=filters\\QFILTB.DLL\r\n";

TEST_F(GrFilterTest, TwoPluginsMakeTheChainAndTheFirstReceivesTheStream) {
    Register(kTwoPlugins);
    std::string error;
    ASSERT_TRUE(Print(1, u"Report", &error)) << error;
    const std::string dir = std::string(kDriverDirWin) + "\\";
    const std::vector<std::string> expected = {
        "GetInterface 256",
        "Open " + dir + "filters\\QFILTA.DLL|" + dir + "filters\\QFILTB.DLL|" + dir + "QM52T124.DLL|(null) -> 1",
        "StartDoc 1 job=1 printer=set",
        "StartPage 1",
        "Write 1 637",
        "Write 1 8",
        "Write 1 29",
        "Write 1 36",
        "Write 1 8",
        "EndPage 1",
        "Write 1 8",
        "Write 1 20",
        "Write 1 22",
        "EndDoc 1",
        "Close 1",
        "Dispose",
    };
    EXPECT_EQ(FilterTrace(), expected);
    EXPECT_EQ(ReadHostFile("C/filter.bin"), ReadGolden("render_blank_1page.bin"));
    // The output module itself was not called.
    EXPECT_TRUE(Trace().empty());
    EXPECT_EQ(GetModuleHandleW(u"QFILTA.DLL"), nullptr);
}

TEST_F(GrFilterTest, RefusedOpenFailsTheDocumentAndFreesThePlugin) {
    Register(kTwoPlugins, "[Filter]\r\nOpenFails=1\r\n");
    std::string error;
    EXPECT_FALSE(Print(1, u"Report", &error));
    EXPECT_EQ(error, "DrvStartDoc failed (error 110)");  // ERROR_OPEN_FAILED, whatever the filter left
    EXPECT_EQ(GetModuleHandleW(u"QFILTA.DLL"), nullptr);
    EXPECT_EQ(FilterTrace().back(), "Dispose");
}

TEST_F(GrFilterTest, RefusedEndPageFailsThePageBeforeItsRecords) {
    Register(kTwoPlugins, "[Filter]\r\nEndPageFails=1\r\n");
    std::string error;
    EXPECT_FALSE(Print(1, u"Report", &error));
    EXPECT_EQ(error, "DrvSendPage of page 1 failed (error 29)");  // ERROR_WRITE_FAULT
    const std::vector<StreamBlock> blocks = ParseBlocks(ReadHostFile("C/filter.bin"));
    ASSERT_EQ(blocks.size(), 4u);  // job start, JOBNAME, page start, page body
    EXPECT_EQ(blocks.back().code, 240);
    EXPECT_EQ(GetModuleHandleW(u"QFILTA.DLL"), nullptr);
}

TEST_F(GrFilterTest, PluginsWithoutInstallPath) {
    // An entry without an install path among others is left out of the chain.
    Register("[iQUMAFilter]\r\nCount=2\r\nPluginID0=com.test.none\r\nPluginID1=com.test.b\r\n"
             "[com.test.none]\r\nName=N\r\n[com.test.b]\r\nName=B\r\nInstallPath=filters\\QFILTB.DLL\r\n");
    ASSERT_TRUE(Print(1));
    ASSERT_GE(FilterTrace().size(), 2u);
    const std::string dir = std::string(kDriverDirWin) + "\\";
    EXPECT_EQ(FilterTrace()[1], "Open " + dir + "filters\\QFILTB.DLL|" + dir + "QM52T124.DLL|(null) -> 1");
    // A list in which no entry has one: the output module is opened as the
    // filter, has no filter interface, and the document fails; the module is
    // freed again.
    WriteHostFile("C/filter.log", "");
    Register("[iQUMAFilter]\r\nCount=1\r\nPluginID0=com.test.none\r\n[com.test.none]\r\nName=N\r\n");
    std::string error;
    EXPECT_FALSE(Print(1, u"Report", &error));
    EXPECT_TRUE(FilterTrace().empty());
    EXPECT_EQ(GetModuleHandleW(u"QM52T124.DLL"), nullptr);
}

TEST_F(GrJobTest, PassThroughDropsThePageFramingOfPageOne) {
    // Pass-through is a choice only where the job binder is installed.
    const std::vector<uint8_t> dm = Devmode({{ITEM_qdmJobBinder, 1}, {ITEM_qdmJBInstalled, 1}});
    std::string error;
    ASSERT_TRUE(Print(2, u"Report", &error, reinterpret_cast<const DEVMODEW*>(dm.data()))) << error;
    bool complete = false;
    const std::vector<StreamBlock> blocks = ParseBlocks(Stream(), &complete);
    EXPECT_TRUE(complete);
    // Page 1: the job start and the JOBNAME line only; page 2: a whole page.
    std::vector<int> codes;
    for (const StreamBlock& b : blocks) codes.push_back(b.code);
    EXPECT_EQ(codes, (std::vector<int>{243, 243, 244, 240, 245, 241}));
    ASSERT_EQ(blocks.size(), 6u);
    EXPECT_EQ(blocks[4].payload.size(), 20u);
    // The output still heard of both pages.
    const std::vector<std::string> trace = Trace();
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "EndPage 1"), 2);
}

TEST_F(GrFilterTest, ResetMidJobHandsTheChainOnWithTheFilter) {
    // The filter reads the chain it was opened with again at Close, after
    // the device that built it is gone.
    Register(kTwoPlugins, "[Filter]\r\nChainAtClose=1\r\n");
    DdiSession s(printer_);
    ASSERT_TRUE(s.StartDoc(u"Report"));
    ASSERT_TRUE(s.StartPage());
    ASSERT_TRUE(s.SendPage());
    HarnessDevice fresh;
    std::string error;
    ASSERT_TRUE(HarnessEnableDevice(&s.r_, printer_, nullptr, &fresh, &error)) << error;
    ASSERT_TRUE(s.r_.Get<PFN_DrvResetPDEV>(INDEX_DrvResetPDEV)(s.d_.pdev, fresh.pdev));
    HarnessDisableDevice(&s.d_);
    s.d_ = fresh;
    ASSERT_TRUE(s.StartDoc(u"Report"));
    ASSERT_TRUE(s.StartPage());
    ASSERT_TRUE(s.SendPage());
    ASSERT_TRUE(s.EndDoc());
    const std::vector<std::string> trace = FilterTrace();
    const std::string dir = std::string(kDriverDirWin) + "\\";
    const std::string chain = dir + "filters\\QFILTA.DLL|" + dir + "filters\\QFILTB.DLL|" + dir + "QM52T124.DLL|(null)";
    ASSERT_GE(trace.size(), 4u);
    EXPECT_EQ(trace[1], "Open " + chain + " -> 1");
    EXPECT_EQ(trace[trace.size() - 3], "Chain " + chain);
    EXPECT_EQ(trace[trace.size() - 2], "Close 1");
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "GetInterface 256"), 1);
}

TEST_F(GrFilterTest, EnableFailingAfterTheSettingsReadFreesThePluginList) {
    // Every engine allocation fails, so DrvEnablePDEV fails at its palette,
    // after it read the settings and with them the plug-in list.
    Register(kTwoPlugins);
    HarnessRenderer r;
    std::string error;
    ASSERT_TRUE(HarnessLoadRenderer(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\qumagr.dll", &r, &error))
        << error;
    auto enable = [&] {
        GDIINFO gdi{};
        DEVINFO info{};
        PlatInjectFault(PLAT_FAULT_ENGINE_ALLOC, 1, 0, TRUE);
        const DHPDEV pdev = r.Get<PFN_DrvEnablePDEV>(INDEX_DrvEnablePDEV)(
            nullptr, nullptr, 0, nullptr, sizeof gdi, reinterpret_cast<ULONG*>(&gdi), sizeof info, &info, nullptr,
            nullptr, printer_);
        PlatClearFaults();
        return pdev;
    };
    // The first failure may leave the core's caches filled (a parked
    // context, the model); no later one leaves anything more behind.
    ASSERT_EQ(enable(), nullptr);
    const DWORD blocks = PlatCountMemoryBlocks();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(enable(), nullptr);
        EXPECT_EQ(PlatCountMemoryBlocks(), blocks);
    }
    HarnessUnloadRenderer(&r);
}

// The sample printer without the job fixture's checks (a sheet session
// leaves engine objects of the interface library behind), and a renderer
// context made in this process.
class GrPreferencesTest : public SamplePrinterTest {
protected:
    void TearDown() override {
        if (ctx_ != nullptr) OptReleaseContext(ctx_, 5);
        CoreSetFlavour(CoreFlavour::None);
        SamplePrinterTest::TearDown();
    }
    DriverContext* ctx_ = nullptr;
};

TEST_F(GrPreferencesTest, FontTableChosenInThePrintingPreferencesReachesTheJobHeader) {
    // The user's pick in the printing preferences' font substitution dialog:
    // Arial (the first row, selected) gets the printer's Roman font.
    std::vector<SheetStep> steps;
    std::string error;
    ASSERT_TRUE(HarnessParseSheetScript("page 1005,dialog 1009,press 3960,pick 2384 Roman,ok,ok", false, &steps,
                                        &error))
        << error;
    SheetRecord record;
    SheetOptions options;
    options.userDefaults = true;
    ASSERT_TRUE(HarnessRunSheet(printer_, u"P1", false, steps, &record, &error, options)) << error;
    ASSERT_EQ(record.refused, "");
    EXPECT_EQ(record.answer, IDOK);

    // A renderer context made afterwards, for a printer whose job start
    // sends the table (the job-header fixture's description file). The
    // table holds the pairs of the screen's faces whose printer font is not
    // the first (Courier).
    WriteHostFile(std::string(kDriverDir) + "QMSAMPLE.QPD", ReadFixture("gr64/QMHEADER.QPD"));
    CoreSetFlavour(CoreFlavour::Renderer);
    ctx_ = OptCreateContext(printer_, printer_, nullptr, GR_CONTEXT_MODE);
    ASSERT_NE(ctx_, nullptr);
    uint32_t measured = 0;
    ASSERT_GE(GrJobStartCommands(ctx_, 0, nullptr, &measured), 0);
    std::string header(measured, '\0');
    ASSERT_GE(GrJobStartCommands(ctx_, measured, header.data(), &measured), 0);
    EXPECT_NE(header.find("@PJL SET SUBFONTTABLE = \"Arial+Roman\" \r\n"), std::string::npos) << header;
}
