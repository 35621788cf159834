// The sample printer "P1" installed into Wine's spooler, as a set-up
// program installs it on Windows: the driver's files copied into the
// directory GetPrinterDriverDirectoryW names, the driver added with
// AddPrinterDriverExW (APD_COPY_NEW_FILES, which moves them into the
// version folder "3"), the printer added with AddPrinterW on FILE:.
//
// The driver is installed once per program. Every test gets the printer
// afresh (deleted and added again, so its printer data and stored device
// mode start empty), an empty settings folder C:\_quma, the model's data
// file and the model's INI as installed (no API settings in it) with no
// cache file beside them, as a fresh machine root gives each Linux test.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "win_paths.h"

class WinePrinterTest : public ::testing::Test {
public:
    // The installed driver directory ("C:\windows\system32\spool\drivers\x64\3\").
    static WideString DriverDirectory();

protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Opens a printer with full access; closed in TearDown. Null, with a
    // test failure, when it cannot be opened.
    HANDLE Open(const WCHAR* name);

    HANDLE printer_ = nullptr;

private:
    std::vector<HANDLE> handles_;
};

// The sample driver's name and the files a set-up program copies: the
// built libraries, the model's data file and resource module, its INI, its
// default restore file and the preset file that restore file lists.
extern const WCHAR kWineSampleDriver[];
// Installs the sample driver into Wine's spooler; true, or false with *error.
bool WineInstallSampleDriver(std::string* error);
// WineInstallSampleDriver once per program; later calls answer the first one's result.
bool WineEnsureSampleDriver(std::string* error);
// Puts the driver directory's data files back as installed: the model's
// description file and INI copied again, no model cache file. True, or
// false with *error set.
bool WineResetSampleDataFiles(std::string* error);
// Adds printer `name` of the sample driver on FILE: after deleting any
// printer of that name; true, or false with *error.
bool WineAddSamplePrinter(const WCHAR* name, std::string* error);
// Removes a folder and everything in it; true when it is gone.
bool RemoveFolderTree(const WideString& path);
