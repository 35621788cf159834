// The Windows build's PlatTest: the core's tests written for a fresh
// machine root run on Wine's own machine here. A "host path" of the Linux
// fixture ("C/folder/file") names the same file of Wine's drive C:; the
// files a test writes there are removed after it. Tests that need the
// stand-in's other state (registry and spooler files, test controls) are
// not built for Windows.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

class PlatTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The Windows path of a "C/..." host path ("" for any other).
    std::string HostPath(const std::string& rel) const;
    void WriteHostFile(const std::string& rel, const std::string& bytes) const;
    std::string ReadHostFile(const std::string& rel) const;
    bool HostExists(const std::string& rel) const;

private:
    mutable std::vector<std::string> written_;
};
