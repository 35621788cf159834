// The sample printer's description file compiled by the production
// statement table: its dump is compared with a reviewed golden text, and the
// installed printer's data file is found, probed and compiled.
//
// To accept a deliberate change of the dump, run the test with
// QUMA_UPDATE_GOLDEN=1 and review the golden file's diff.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "model/mdl_build.h"
#include "plat_fixture.h"
#include "sample_install.h"
#include "windows.h"

namespace {

const char kGolden[] = QUMA_FIXTURES_DIR "/golden/qmsample_build.txt";

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class SampleModel : public PlatTest {
protected:
    void SetUp() override {
        PlatTest::SetUp();
        std::string error;
        ASSERT_TRUE(SampleInstallDriver(nullptr, &error)) << error;
        ASSERT_TRUE(SampleAddPrinter(kSamplePrinterName, nullptr, &error)) << error;
        ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kSamplePrinterName), &printer_, nullptr));
    }
    void TearDown() override {
        ClosePrinter(printer_);
        PlatTest::TearDown();
    }
    HANDLE printer_ = nullptr;
};

TEST_F(SampleModel, DataFileIsFoundProbedAndCompiledToTheGoldenDump) {
    WCHAR* path = MdlGetDataFilePath(printer_);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::u16string(path), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\QMSAMPLE.QPD");

    WCHAR version[16] = {};
    EXPECT_EQ(MdlReadFileVersion(path, version), 1);
    EXPECT_EQ(std::u16string(version), u"7.68");

    // Every statement compiles as written: no judge refused, no statement cut.
    MdlCompileReport report{};
    ModelBuild* build = MdlCompileDescriptionFileReporting(MdlProductionStatementTable(), path, &report);
    ASSERT_NE(build, nullptr);
    EXPECT_EQ(report.noteCount, 0u);
    for (uint32_t i = 0; i < report.noteCount && i < MDL_REPORT_NOTES; ++i)
        ADD_FAILURE() << "line " << report.notes[i].line << ": " << report.notes[i].text;
    std::string dump = MdlDumpModelBuild(build);
    MdlFreeModelBuild(build);
    MdlBuildFree(path);

    const char* update = std::getenv("QUMA_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
        std::ofstream(kGolden, std::ios::binary | std::ios::trunc) << dump;
        GTEST_SKIP() << "golden dump rewritten: review its diff";
    }
    std::string golden = read_file(kGolden);
    ASSERT_FALSE(golden.empty()) << "missing " << kGolden;
    EXPECT_EQ(dump, golden);
}

}  // namespace
