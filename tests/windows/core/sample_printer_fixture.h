// The Windows build's sample printer fixtures, with the interface of the
// Linux ones (tests/common/sample_printer_fixture.h): SamplePrinterTest is
// the sample printer "P1" of Wine's spooler (wine_printer_fixture.h, which
// opens it; the printer is always opened here) with the core's process
// state started in this program; ModelContextTest and TestLoadModelImage
// are those of the Linux fixture.
#pragma once

#include <string>
#include <vector>

#include "model/model.h"
#include "opt_test_context.h"
#include "option/option.h"
#include "plat_fixture.h"
#include "wine_printer_fixture.h"

// The sample settings INI.
inline constexpr WCHAR kSampleSettingsIni[] = L"C:\\_quma\\QM52T417.ini";

class SamplePrinterTest : public WinePrinterTest {
protected:
    enum SetUpStep : unsigned {
        SAMPLE_PROCESS_STATE = 1u << 0,  // locks, platform answers, context caches, model list
        SAMPLE_OPEN_PRINTER = 1u << 1,   // printer_: "P1" opened with PRINTER_ALL_ACCESS
    };
    explicit SamplePrinterTest(unsigned steps = SAMPLE_PROCESS_STATE | SAMPLE_OPEN_PRINTER) : steps_(steps) {}

    void SetUp() override;
    void TearDown() override;

    struct Stored {
        DWORD rc = 0;
        DWORD type = 0;
        std::vector<uint8_t> bytes;
    };

    // A context of printer_ of the given kind, released in TearDown (null,
    // with a test failure, when creation fails).
    DriverContext* Context(uint16_t kind = 0);
    // A context with its stored settings started and the initial snapshot taken.
    DriverContext* Started(uint16_t kind);
    // A printer-data value of printer_, whatever its size.
    Stored Read(const WCHAR* name) const;
    // Stores a printer-data value of printer_ (a test failure unless stored).
    void Write(const WCHAR* name, DWORD type, const void* data, DWORD size) const;
    // An INI value, or "<absent>".
    WideString Ini(const WCHAR* section, const WCHAR* key) const { return Ini(section, key, iniFile_); }
    static WideString Ini(const WCHAR* section, const WCHAR* key, const WCHAR* file);
    static int64_t Value(const DriverContext* ctx, uint16_t id) { return OptGetItemValue(ctx, id, nullptr); }
    static WideString Text(const DriverContext* ctx, uint16_t id);

    std::vector<DriverContext*> contexts_;
    const WCHAR* iniFile_ = kSampleSettingsIni;

private:
    unsigned steps_;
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
