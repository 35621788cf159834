// Windows build only (compat/win32): the stand-in keeps these names in a
// header of their own; on Windows they are winbase.h's, from windows.h.
#pragma once

#include <windows.h>
