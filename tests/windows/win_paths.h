// Paths and files of the Windows test programs. The programs run under
// Wine, which maps the build machine's / to drive Z:, so the source and
// build folders are reached as Z:\... paths.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

using WideString = std::basic_string<WCHAR>;

// The Windows path of a file of the build folder ("gr64/qumagr.dll").
WideString BuiltFile(const std::string& rel);
// The Windows path of a file of the source tree ("models/sample/QMSAMPLE.QPD").
WideString SourceFile(const std::string& rel);
// The Windows path of a host path ("/a/b" becomes "Z:\a\b").
WideString HostToWindows(const std::string& host);

// The names after EXPORTS of a module-definition file, in file order
// (comments after ';' and blank lines dropped). Empty when it cannot be read.
std::vector<std::string> DefFileExports(const WideString& path);

// A file's bytes ("" when it cannot be read).
std::string ReadWholeFile(const WideString& path);

// Narrow copy of a UTF-16 text for messages (non-ASCII as '?').
std::string Narrow(const WCHAR* s);
