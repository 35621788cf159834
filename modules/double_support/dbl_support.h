// Helpers shared by the companion-module doubles: each double answers from
// its own INI file and appends one line per call to the log file that the
// key [Log] Path= of that INI names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "windef.h"

// s as 8-bit text, at most maxChars characters up to its zero; characters
// above 0x7F become '?'. A null s gives "".
std::string DblNarrow(const WCHAR* s, size_t maxChars);

// The file named by Path= of section of ini into path (cch characters),
// with each "{process}" replaced by the calling process's id, so that
// processes sharing one INI keep their files apart. Answers the length, 0
// when the key is missing or the name does not fit.
DWORD DblProfilePath(const WCHAR* ini, const WCHAR* section, WCHAR* path, DWORD cch);

// Appends line and "\r\n" to the log named by [Log] Path= of ini (see
// DblProfilePath); nothing when the key is missing or the log cannot be
// opened.
void DblAppendLog(const WCHAR* ini, const std::string& line);

// Sets slot index of a run of count function-pointer slots starting at
// firstSlot to null; an index outside 0..count-1 leaves them all alone.
void DblClearSlot(void* firstSlot, int64_t count, int64_t index);
