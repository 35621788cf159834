// Test controls of the graphics-engine stand-in: what the engine knows about
// the surfaces and palettes a driver made, and its faults. Only tests, the
// print harness and the host program use them.
#pragma once

#include "winddi.h"

#ifdef __cplusplus
extern "C" {
#endif

// Engine devices: the engine's handle of a device (HDEV) that the harness
// passes to DrvEnablePDEV and DrvCompletePDEV, and the driver's PDEV that
// enabling gave; EngAssociateSurface takes the PDEV of the device it is
// given. Handles are never null and never reused in a process.
HDEV PlatEngineCreateDevice(void);
BOOL PlatEngineSetDevicePdev(HDEV hdev, DHPDEV dhpdev);
void PlatEngineDeleteDevice(HDEV hdev);

// What the engine holds for one surface.
typedef struct PLAT_ENGINE_SURFACE_INFO {
    USHORT iType;          // STYPE_BITMAP or STYPE_DEVICE
    ULONG iBitmapFormat;   // BMF_*
    SIZEL sizl;
    LONG lDelta;           // 0 for a device surface
    FLONG flHooks;         // the hooks EngAssociateSurface recorded
    HDEV hdev;             // the device it was associated with (null before)
    DHPDEV dhpdev;
    BOOL banding;          // marked with EngMarkBandingSurface
    ULONG locks;           // EngLockSurface calls not yet unlocked
} PLAT_ENGINE_SURFACE_INFO;
// FALSE for a handle that is not a live surface.
BOOL PlatEngineGetSurfaceInfo(HSURF hsurf, PLAT_ENGINE_SURFACE_INFO* info);

// The mode and the entries of a live palette: the number of entries is
// answered, at most cMax are copied into pul (may be null); -1 for a handle
// that is not a live palette.
LONG PlatEngineGetPalette(HPALETTE hpal, ULONG* mode, ULONG cMax, ULONG* pul);

// Live engine objects of this process (surfaces and palettes not deleted).
void PlatEngineCountObjects(ULONG* surfaces, ULONG* palettes);

// EngCreateBitmap refuses bitmaps whose bits exceed cbMax bytes (0: no limit).
void PlatEngineSetBitmapLimit(SIZE_T cbMax);

#ifdef __cplusplus
}
#endif
