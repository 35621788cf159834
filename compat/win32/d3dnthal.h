// Windows build only (compat/win32): the platform's winddi.h includes this
// Direct3D driver header; the renderer uses none of its names, and
// mingw-w64 ships none (the DirectDraw names are in ddrawint.h here).
#pragma once
