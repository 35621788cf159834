// The header fixture of gr_header_fixture.h.

#include "gr_header_fixture.h"

#include <fstream>
#include <sstream>

#include "core_flavour.h"
#include "plat_test.h"

// Prepares a renderer context with a known description file and a fixed clock, so that expanded
// command text is the same on each run. SetUp installs the file and sets the clock before it
// creates the context; TearDown releases the context before it restores the clock and flavour.
std::string ReadFixture(const std::string& name) {
    std::ifstream in(std::string(QUMA_FIXTURES_DIR) + "/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void GrHeaderTest::SetUp() {
    SamplePrinterTest::SetUp();
    CoreSetFlavour(CoreFlavour::Renderer);
    WriteHostFile("C/Windows/System32/spool/drivers/x64/3/QMSAMPLE.QPD", DescriptionFile());
    // The third field is the day of the week, 4 for Thursday; the day of the month is the 5 after
    // it.
    const SYSTEMTIME t = {2026, 3, 4, 5, 7, 8, 9, 0};
    PlatSetSystemTime(&t);
    ctx_ = OptCreateContext(printer_, printer_, nullptr, GR_CONTEXT_MODE);
    ASSERT_NE(ctx_, nullptr);
}

void GrHeaderTest::TearDown() {
    if (ctx_ != nullptr) OptReleaseContext(ctx_, 5);
    PlatSetSystemTime(nullptr);
    CoreSetFlavour(CoreFlavour::None);
    SamplePrinterTest::TearDown();
}

std::string GrHeaderTest::DescriptionFile() const { return ReadFixture("gr64/QMHEADER.QPD"); }

std::string GrHeaderTest::Expand(GrCommandCallback callback) {
    uint32_t measured = 0;
    if (callback(ctx_, 0, nullptr, &measured) < 0) return "<failed>";
    // The fill pass gets exactly the measured size, with no spare byte for a terminator.
    std::string text(measured, '\0');
    uint32_t filled = 0;
    if (callback(ctx_, measured, text.data(), &filled) < 0) return "<failed>";
    EXPECT_EQ(filled, measured);
    text.resize(filled);
    return text;
}
