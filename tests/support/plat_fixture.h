// A fresh machine root for every test.
//
// PlatTest makes a temporary directory, points the platform at it (which lays
// out the skeleton of drive C:, the registry and the spooler) and removes it
// after the test.
#pragma once

#include <gtest/gtest.h>

#include <string>

class PlatTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Host path of a file or folder under the machine root ("C/Windows/...").
    std::string HostPath(const std::string& rel) const;
    // Writes bytes to a host file under the root, creating its folders.
    void WriteHostFile(const std::string& rel, const std::string& bytes) const;
    // Reads a host file under the root ("" when missing).
    std::string ReadHostFile(const std::string& rel) const;
    bool HostExists(const std::string& rel) const;

    std::string root_;
};

// Removes a host directory tree (used by fixtures and helpers).
void RemoveHostTree(const std::string& path);
