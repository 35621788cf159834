// The installed sample printer "P1" seen through the application interfaces:
// the core runs as the API library's flavour, the process-wide levels start
// as at load, and every session and handle a test opens is closed at the end.
#pragma once

#include <string>
#include <vector>

#include "api.h"
#include "sample_printer_fixture.h"

class ExcTest : public SamplePrinterTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes [QUMAAPI] QUMAAPIVer into the API INI of the driver directory (nullptr removes the key).
    void SetApiLevel(const WCHAR* value);
    // A session of "P1" (closed in TearDown); 0 with a test failure when none.
    int Session();
    // A PJL handle of "P1" (freed in TearDown).
    ExcHandle* Handle();
    // The value of the handle's context item.
    static int64_t Item(ExcHandle* h, uint16_t id) { return OptGetItemValue(h->context, id, nullptr); }

    std::vector<int> sessions_;
    std::vector<ExcHandle*> handles_;
};

// "@PJL SET N = V \r\n" lines of a list of {name, value}.
std::string PjlLines(const std::vector<std::pair<std::string, std::string>>& lines);
// A NUL-separated list as a vector of its entries.
std::vector<std::string> PjlList(const std::vector<char>& bytes);
