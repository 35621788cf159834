// The installed sample printer for tests that run real contexts.
//
// SamplePrinterTest installs the sample driver and the printer "P1" into the
// fresh machine root, starts the process state a library attach starts (the
// cache locks, the cached platform answers, both context caches, the model
// list) and opens "P1" with full access. TearDown frees the contexts made
// through Context/Started, purges the caches, closes every handle opened
// through Open, ends the process state and clears injected faults.
//
// ModelContextTest gives a test context (opt_test_context.h) an evaluation
// stack and a model image compiled from a description file, for tests of the
// option model that need no printer; TestLoadModelImage makes such images.
#pragma once

#include <string>
#include <vector>

#include "model/model.h"
#include "opt_test_context.h"
#include "option/option.h"
#include "plat_fixture.h"
#include "windows.h"

// The settings INI of the sample printer.
inline constexpr WCHAR kSampleSettingsIni[] = u"C:\\_quma\\QM52T417.ini";

class SamplePrinterTest : public PlatTest {
protected:
    // What SetUp prepares besides the driver and the printer "P1".
    enum SetUpStep : unsigned {
        SAMPLE_PROCESS_STATE = 1u << 0,  // locks, platform answers, context caches, model list
        SAMPLE_OPEN_PRINTER = 1u << 1,   // printer_: "P1" opened with PRINTER_ALL_ACCESS
    };

    // A derived fixture that prepares less names the steps it wants.
    explicit SamplePrinterTest(unsigned steps = SAMPLE_PROCESS_STATE | SAMPLE_OPEN_PRINTER) : steps_(steps) {}

    void SetUp() override;
    void TearDown() override;

    // A stored printer-data value: the answer of GetPrinterDataW, the type
    // and the bytes (empty unless rc is ERROR_SUCCESS).
    struct Stored {
        DWORD rc = 0;
        DWORD type = 0;
        std::vector<uint8_t> bytes;
    };

    // Opens a printer (null defaults: the spooler's default access); the
    // handle is closed in TearDown after the caches are purged. Null, with
    // a test failure recorded, when the printer cannot be opened.
    HANDLE Open(const WCHAR* name, PRINTER_DEFAULTSW* defaults = nullptr);

    // A context of printer_ of the given kind, as OptCreateContextEx makes it
    // (its stored settings are not started); released in TearDown. Null,
    // with a test failure recorded, when creation fails.
    DriverContext* Context(uint16_t kind = 0);
    // A context of the given kind with its stored settings started and the
    // initial snapshot taken after them, as context creation does.
    DriverContext* Started(uint16_t kind);

    // A printer-data value of printer_, whatever its size.
    Stored Read(const WCHAR* name) const;
    // Stores a printer-data value of printer_ (a test failure unless stored).
    void Write(const WCHAR* name, DWORD type, const void* data, DWORD size) const;

    // The bidirectional module double in the driver directory, answering
    // with the INI sections of answers (its log: C:\Windows\Temp\bidi.log),
    // the sample model named as one the query may ask, and printer_ marked
    // bidirectional. Contexts keep the printer's attributes: only those made
    // afterwards ask the printer.
    void InstallBidiDouble(const std::string& answers) const;

    // An INI value, or "<absent>"; the two-argument form reads iniFile_.
    std::u16string Ini(const WCHAR* section, const WCHAR* key) const { return Ini(section, key, iniFile_); }
    static std::u16string Ini(const WCHAR* section, const WCHAR* key, const WCHAR* file);

    // An item's value and its text.
    static int64_t Value(const DriverContext* ctx, uint16_t id) { return OptGetItemValue(ctx, id, nullptr); }
    static std::u16string Text(const DriverContext* ctx, uint16_t id);

    HANDLE printer_ = nullptr;
    std::vector<DriverContext*> contexts_;  // released in TearDown
    const WCHAR* iniFile_ = kSampleSettingsIni;

private:
    unsigned steps_;
    std::vector<HANDLE> handles_;
};

// Compiles a description file, serialises and relocates it; null on failure
// (nothing stays allocated then). The caller frees it with MdlFreeMemory.
ModelImage* TestLoadModelImage(const WCHAR* path);

// A test context with an evaluation stack; item values start at 0. SetUp
// makes them (a derived fixture then writes its description file and calls
// Use); TearDown frees the stack, the context with its free-size cache and
// the image, sets the core flavour back to none and clears injected faults.
class ModelContextTest : public PlatTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Puts the model compiled from a description file on the context in
    // place of the former one (a test failure when it does not compile).
    void Use(const WCHAR* path);
    void Set(uint16_t item, int64_t value) const { OptSetItemValue(ctx_, item, value); }
    int64_t Get(uint16_t item) const { return OptGetItemValue(ctx_, item, nullptr); }

    DriverContext* ctx_ = nullptr;
    ModelImage* image_ = nullptr;
};
