// Windows build only (compat/win32): the DirectDraw driver records the
// platform's winddi.h names in a few DDI prototypes this driver does not
// implement. mingw-w64 ships no ddrawint.h, so they are declared here as
// incomplete types; nothing uses their fields.
#pragma once

typedef struct _DD_CALLBACKS DD_CALLBACKS;
typedef struct _DD_HALINFO DD_HALINFO;
typedef struct _DD_PALETTECALLBACKS DD_PALETTECALLBACKS;
typedef struct _DD_SURFACECALLBACKS DD_SURFACECALLBACKS;
typedef struct _DD_DIRECTDRAW_GLOBAL DD_DIRECTDRAW_GLOBAL;
typedef struct _DD_SURFACE_LOCAL DD_SURFACE_LOCAL, *PDD_SURFACE_LOCAL;
typedef struct _VIDEOMEMORY VIDEOMEMORY;
