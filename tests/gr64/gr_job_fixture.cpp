// The job fixture of gr_job_fixture.h.

#include "gr_job_fixture.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "core_flavour.h"
#include "gr_private.h"
#include "plat_engine_test.h"

// Prints jobs on the sample printer and turns the files they leave into blocks and lines that a
// test can compare. SetUp writes the output module's INI file, which names the trace and stream
// files; Print then runs a job through the harness. TearDown checks that no surface or palette is
// left.
void GrJobTest::SetUp() {
    SamplePrinterTest::SetUp();
    ConfigureOutput();
}

void GrJobTest::TearDown() {
    // Every surface and palette the jobs made is gone.
    ULONG surfaces = 0, palettes = 0;
    PlatEngineCountObjects(&surfaces, &palettes);
    EXPECT_EQ(surfaces, 0u);
    EXPECT_EQ(palettes, 0u);
    SamplePrinterTest::TearDown();
}

void GrJobTest::ConfigureOutput(const std::string& extra) {
    // The file is written whole, so a later call replaces earlier extra lines. Extra lines without
    // a section header of their own fall under [Output].
    WriteHostFile("C/QM52T124.ini",
                  "[Log]\r\nPath=C:\\trace.log\r\n[Output]\r\nPath=C:\\stream.bin\r\n" + extra);
}

void GrJobTest::InstallModule(const std::string& built, const std::string& windowsName) {
    std::ifstream in(std::string(QUMA_BUILD_DIR) + "/" + built, std::ios::binary);
    // A fatal assertion leaves just this function; the calling test goes on unless it checks for
    // the failure itself.
    ASSERT_TRUE(in) << built;
    std::stringstream bytes;
    bytes << in.rdbuf();
    WriteHostFile("C/Windows/System32/spool/drivers/x64/3/" + windowsName, bytes.str());
}

bool GrJobTest::Print(unsigned pages, const WCHAR* document, std::string* error, const DEVMODEW* devmode) {
    HarnessJob job;
    job.printerName = u"P1";
    job.documentName = document;
    job.pages = pages;
    job.devmode = devmode;
    std::string local;
    return HarnessPrintJob(job, error != nullptr ? error : &local);
}

// Switches this process to the renderer flavour for the life of the context and back to None
// afterwards. If no context can be made, the test fails and the returned block is all zeros.
std::vector<uint8_t> GrJobTest::Devmode(std::initializer_list<std::pair<uint16_t, int64_t>> items) {
    CoreSetFlavour(CoreFlavour::Renderer);
    DriverContext* ctx = OptCreateContext(printer_, printer_, nullptr, GR_CONTEXT_MODE);
    EXPECT_NE(ctx, nullptr);
    std::vector<uint8_t> dm(OptGetDevmodeSize());
    if (ctx != nullptr) {
        for (const auto& item : items) OptSetItemValue(ctx, item.first, item.second);
        // The value block is copied before the release, while the context still exists.
        std::memcpy(dm.data(), OptGetValueBlock(ctx), dm.size());
        OptReleaseContext(ctx, 5);
    }
    CoreSetFlavour(CoreFlavour::None);
    return dm;
}

std::vector<std::string> GrJobTest::Lines(const std::string& rel) const {
    std::vector<std::string> lines;
    std::istringstream in(ReadHostFile(rel));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// A block is a code byte, three zero bytes, a 32-bit little-endian length and the payload. With a
// length of 5 at offset 0, the next block starts at 13.
std::vector<StreamBlock> ParseBlocks(const std::string& stream, bool* complete) {
    std::vector<StreamBlock> blocks;
    size_t at = 0;
    while (at + 8 <= stream.size()) {
        const auto* p = reinterpret_cast<const unsigned char*>(stream.data() + at);
        // The top byte is widened to unsigned first, since shifting it by 24 as an int could reach
        // the sign bit.
        const uint32_t length = p[4] | (p[5] << 8) | (p[6] << 16) | (static_cast<uint32_t>(p[7]) << 24);
        if (p[1] != 0 || p[2] != 0 || p[3] != 0 || at + 8 + length > stream.size()) break;
        blocks.push_back({p[0], stream.substr(at + 8, length)});
        at += 8 + length;
    }
    // True just when the blocks end exactly at the end of the stream; an empty stream is complete
    // with no blocks.
    if (complete != nullptr) *complete = at == stream.size();
    return blocks;
}

std::string ReadGolden(const std::string& name) {
    std::ifstream in(std::string(QUMA_FIXTURES_DIR) + "/golden/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}
