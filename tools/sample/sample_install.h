// Installs the sample driver and printers into the current machine root, as
// a printer set-up program does: copies the driver files from the
// installation medium (the build folder and models/sample) into the driver
// directory, then registers them with the spooler.
#pragma once

#include <string>

#include "windef.h"

extern const WCHAR kSampleDriverName[];   // "QUMA Sample Driver"
extern const WCHAR kSamplePrinterName[];  // "QUMA Sample"

// Called with one line per step; may be null.
typedef void (*SampleInstallLog)(const std::string& line);

// Copies the driver files and registers the sample driver. Answers true, or
// false with *error set.
bool SampleInstallDriver(SampleInstallLog log, std::string* error);
// Adds a printer of the sample driver on port FILE:. Answers true, or false
// with *error set.
bool SampleAddPrinter(const WCHAR* printerName, SampleInstallLog log, std::string* error);
// Installs the job-control module double as VOVAZ64.DLL of the sample
// driver's directory (the maker's job-control component of a printer
// whose users enter job data). Answers true, or false with *error set.
bool SampleInstallJobControl(std::string* error);
// UTF-8 copy of a UTF-16 text for messages and listings ("(none)" for null).
std::string SampleNarrow(const WCHAR* s);
