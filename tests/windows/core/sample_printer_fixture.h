// The Windows build's sample printer fixtures (the Linux ones are in
// tests/common/sample_printer_fixture.h): SamplePrinterTest is the sample
// printer "P1" of Wine's spooler (wine_printer_fixture.h) with the core's
// process state started in this program; ModelContextTest and
// TestLoadModelImage are those of the Linux fixture.
#pragma once

#include <string>
#include <vector>

#include "model/model.h"
#include "opt_test_context.h"
#include "option/option.h"
#include "plat_fixture.h"
#include "wine_printer_fixture.h"

class SamplePrinterTest : public WinePrinterTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A context of printer_ of the given kind, released in TearDown (null,
    // with a test failure, when creation fails).
    DriverContext* Context(uint16_t kind = 0);

    std::vector<DriverContext*> contexts_;
};

// Compiles a description file, serialises and relocates it; null on failure.
ModelImage* TestLoadModelImage(const WCHAR* path);

class ModelContextTest : public PlatTest {
protected:
    void SetUp() override;
    void TearDown() override;

    void Use(const WCHAR* path);
    void Set(uint16_t item, int64_t value) const { OptSetItemValue(ctx_, item, value); }
    int64_t Get(uint16_t item) const { return OptGetItemValue(ctx_, item, nullptr); }

    DriverContext* ctx_ = nullptr;
    ModelImage* image_ = nullptr;
};

std::string SampleNarrow(const WCHAR* s);
