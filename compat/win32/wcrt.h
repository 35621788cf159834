// Windows build only (compat/win32): the C runtime's wide string and
// formatting functions (_wtoi, _wcsicmp, wcscpy_s, swprintf_s,
// _snwprintf, ...), which the stand-in gathers in one header, come from the
// runtime's own headers, and the lstr*W calls from windows.h.
#pragma once

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
