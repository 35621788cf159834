// A renderer settings context of the printer "P1" whose description file is
// the job-header fixture (tests/fixtures/gr64/QMHEADER.QPD), with the
// machine clock fixed at 2026-03-05 07:08:09, for tests of the command
// expansion in this process (renderer flavour).
#pragma once

#include <string>

#include "gr_private.h"
#include "sample_printer_fixture.h"

class GrHeaderTest : public SamplePrinterTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs a command callback: the sizing pass, then the fill pass into a
    // buffer of the measured size; expects both to agree. "<failed>" when a
    // pass fails.
    std::string Expand(GrCommandCallback callback);
    // The description file installed for "P1" before the context is made:
    // the job-header fixture; a derived fixture may change it.
    virtual std::string DescriptionFile() const;

    DriverContext* ctx_ = nullptr;
};

// A file of tests/fixtures (binary).
std::string ReadFixture(const std::string& name);
