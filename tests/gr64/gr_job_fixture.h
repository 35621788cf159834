// A machine with the sample printer "P1" on which jobs print through the
// installed renderer and the output-module double (QM52T124.DLL), which
// keeps the call trace and the byte stream in files of the machine.
#pragma once

#include <string>
#include <vector>

#include "print_harness.h"
#include "sample_printer_fixture.h"

class GrJobTest : public SamplePrinterTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes C:\QM52T124.ini: trace and stream files, plus extra lines.
    void ConfigureOutput(const std::string& extra = "");
    // Installs a built module file (relative to the build folder) under a
    // Windows file name of the driver directory.
    void InstallModule(const std::string& built, const std::string& windowsName);
    // Prints a job on "P1".
    bool Print(unsigned pages, const WCHAR* document = u"Report", std::string* error = nullptr,
               const DEVMODEW* devmode = nullptr);

    // A 1236-byte device mode of "P1" with some items set (stored values),
    // made by a renderer context in this process.
    std::vector<uint8_t> Devmode(std::initializer_list<std::pair<uint16_t, int64_t>> items);
    // The output module's stream and trace (lines).
    std::string Stream() const { return ReadHostFile("C/stream.bin"); }
    std::vector<std::string> Trace() const { return Lines("C/trace.log"); }
    std::vector<std::string> Lines(const std::string& rel) const;
};

// The blocks of a stream: {code, payload}; raw bytes between blocks are not
// expected (parse stops at a block whose length passes the end).
struct StreamBlock {
    int code;
    std::string payload;
};
std::vector<StreamBlock> ParseBlocks(const std::string& stream, bool* complete = nullptr);
// Reads a golden file of tests/fixtures/golden (binary).
std::string ReadGolden(const std::string& name);
