// The Windows build's sample installation (the Linux one is
// tools/sample/sample_install.h): the sample driver installed into Wine's
// spooler once per program, and printers of it added on FILE:.
#pragma once

#include <windows.h>

#include <string>

extern const WCHAR kSampleDriverName[];   // "QUMA Sample Driver"
extern const WCHAR kSamplePrinterName[];  // "QUMA Sample"

typedef void (*SampleInstallLog)(const std::string& line);

// Installs the sample driver (once per program), puts its data files back
// as installed (WineResetSampleDataFiles) and makes the settings folder
// C:\_quma. True, or false with *error set. log is not called.
bool SampleInstallDriver(SampleInstallLog log, std::string* error);
// Adds a printer of the sample driver on FILE: (after deleting one of that
// name). True, or false with *error set. log is not called.
bool SampleAddPrinter(const WCHAR* printerName, SampleInstallLog log, std::string* error);
std::string SampleNarrow(const WCHAR* s);
