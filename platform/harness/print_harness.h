// The print harness: plays the graphics engine for one print job. It loads
// the printer's rendering driver through the stand-in loader, calls the DDI
// through the table that DrvEnableDriver returned, makes the engine's device
// and surface objects, and drives document and pages. Tests and the host
// program both print through it, so a job printed by a test and one printed
// by a person take the same way.
#pragma once

#include <string>

#include "winddi.h"
#include "windows.h"

// A loaded rendering driver and its DDI table.
struct HarnessRenderer {
    HMODULE module = nullptr;
    DRVENABLEDATA table{};
    // The table's function of a DDI index, or null.
    PFN Find(ULONG index) const;
    template <class T>
    T Get(ULONG index) const {
        return reinterpret_cast<T>(reinterpret_cast<void (*)()>(Find(index)));
    }
};

// Loads the driver module (a Windows path) and asks it for its table:
// DrvEnableDriver with the engine version 0x30101, then DrvQueryDriverInfo.
// false with *error set when any step fails (the module is freed then).
bool HarnessLoadRenderer(const WCHAR* path, HarnessRenderer* out, std::string* error);
void HarnessUnloadRenderer(HarnessRenderer* r);

// One enabled device with its surface.
struct HarnessDevice {
    const HarnessRenderer* renderer = nullptr;
    HDEV hdev = nullptr;
    DHPDEV pdev = nullptr;
    GDIINFO gdi{};
    DEVINFO devinfo{};
    HSURF surface = nullptr;
    SURFOBJ* so = nullptr;  // the locked surface object the DDI calls take
};

// DrvEnablePDEV (devmode may be null), DrvCompletePDEV, DrvEnableSurface and
// the surface object. false with *error set when a step fails (what was
// enabled is disabled again).
bool HarnessEnableDevice(const HarnessRenderer* r, HANDLE printer, const DEVMODEW* devmode, HarnessDevice* out,
                         std::string* error);
// DrvDisableSurface and DrvDisablePDEV; the engine's device goes too.
void HarnessDisableDevice(HarnessDevice* d);

// A job on one printer: the document name, the pages and what to draw on
// each (null: blank pages). The spooler job is made with StartDocPrinterW
// unless jobId is given.
struct HarnessJob {
    const WCHAR* printerName = nullptr;
    const WCHAR* documentName = u"Document";
    unsigned pages = 1;
    const DEVMODEW* devmode = nullptr;
    DWORD jobId = 0;
    // Called between DrvStartPage and DrvSendPage of each page (1-based);
    // false ends the job as failed.
    bool (*drawPage)(HarnessDevice* device, unsigned page, void* context) = nullptr;
    void* drawContext = nullptr;
    // Called with drawContext once the device is enabled, before
    // DrvStartDoc (where an application sends its escapes); false ends the
    // job as failed.
    bool (*beforeDocument)(HarnessDevice* device, void* context) = nullptr;
};

// Prints a job: opens the printer, loads its driver (the printer driver's
// pDriverPath), enables a device, runs DrvStartDoc, each page and
// DrvEndDoc, disables the device and frees the driver. false with *error
// naming the step that failed; the steps after a failed DDI call are not
// run, but the document is ended and everything is released.
bool HarnessPrintJob(const HarnessJob& job, std::string* error);
