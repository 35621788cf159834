// The print harness (see print_harness.h). Uses the platform's spooler,
// loader and engine services; keeps no state between calls.

#include "print_harness.h"

#include <vector>

#include "plat_engine_test.h"
#include "plat_test.h"

namespace {

std::string narrow(const WCHAR* s) {
    std::string out;
    for (; s != nullptr && *s != 0; ++s) out += *s < 0x80 ? static_cast<char>(*s) : '?';
    return out;
}

// Bands of one page at most: a driver that never answers (-1, -1) fails
// the page instead of looping.
constexpr unsigned kMaxBands = 100000;

// The failure named with the error code the failed call set; each call of
// the driver is made with the code cleared, so a code left by an earlier
// call is never named as this one's.
bool fail(std::string* error, const std::string& what) {
    // Read before the message is built, because the string work below may itself change the
    // thread's error code.
    const DWORD code = GetLastError();
    if (error != nullptr)
        *error = what + (code != 0 ? " (error " + std::to_string(code) + ")" : std::string(" (no error code set)"));
    // The constant false lets a caller write "return fail(...)" or "ok = fail(...)" in one step.
    return false;
}

// The driver module of a printer, as the spooler names it.
std::u16string driver_path(HANDLE printer) {
    DWORD needed = 0;
    // This call passes no buffer and serves to learn the size, so its own result is not looked at.
    // When needed stays 0 there is nothing to fetch and the path is empty, which HarnessPrintJob
    // reports as a printer without a driver.
    GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
    std::vector<BYTE> buf(needed);
    if (needed == 0 || !GetPrinterDriverW(printer, nullptr, 2, buf.data(), needed, &needed)) return u"";
    const auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(buf.data());
    // The string lies inside buf, which goes at the return, so it is copied out.
    return info->pDriverPath != nullptr ? std::u16string(info->pDriverPath) : u"";
}

}  // namespace

// A linear search in which the first entry with the index wins. A default HarnessRenderer has a
// count of 0 and so answers null for each index.
PFN HarnessRenderer::Find(ULONG index) const {
    for (ULONG i = 0; i < table.c && table.pdrvfn != nullptr; ++i)
        if (table.pdrvfn[i].iFunc == index) return table.pdrvfn[i].pfn;
    return nullptr;
}

bool HarnessLoadRenderer(const WCHAR* path, HarnessRenderer* out, std::string* error) {
    *out = HarnessRenderer{};
    out->module = LoadLibraryW(path);
    if (out->module == nullptr) return fail(error, "cannot load " + narrow(path));
    // The cast goes through void (*)() because compilers accept that type as a neutral step
    // between unrelated function types; a direct cast can raise a warning.
    auto enable = reinterpret_cast<PFN_DrvEnableDriver>(
        reinterpret_cast<void (*)()>(GetProcAddress(out->module, "DrvEnableDriver")));
    auto query = reinterpret_cast<PFN_DrvQueryDriverInfo>(
        reinterpret_cast<void (*)()>(GetProcAddress(out->module, "DrvQueryDriverInfo")));
    DWORD mode = 0, needed = 0;
    // The tests run left to right, so a missing export is found before either pointer is called.
    // The driver must also answer mode 1, meaning that it runs in user mode.
    if (enable == nullptr || query == nullptr || !enable(DDI_DRIVER_VERSION_NT5_01_SP1, sizeof out->table, &out->table) ||
        !query(DRVQUERY_USERMODE, &mode, sizeof mode, &needed) || mode != 1) {
        HarnessUnloadRenderer(out);
        return fail(error, "the driver does not enable");
    }
    return true;
}

// Each device enabled from this renderer has to be disabled first, as it holds pointers to the
// renderer and its table. DrvDisableDriver is called before FreeLibrary because its code lies in
// the module. With a null module nothing is called.
void HarnessUnloadRenderer(HarnessRenderer* r) {
    if (r->module != nullptr) {
        auto disable = reinterpret_cast<PFN_DrvDisableDriver>(
            reinterpret_cast<void (*)()>(GetProcAddress(r->module, "DrvDisableDriver")));
        if (disable != nullptr) disable();
        FreeLibrary(r->module);
    }
    *r = HarnessRenderer{};
}

// The device keeps r, and the engine's device is given the address of r->table. The renderer must
// therefore stay loaded and at the same address until HarnessDisableDevice.
bool HarnessEnableDevice(const HarnessRenderer* r, HANDLE printer, const DEVMODEW* devmode, HarnessDevice* out,
                         std::string* error) {
    *out = HarnessDevice{};
    out->renderer = r;
    auto enablePdev = r->Get<PFN_DrvEnablePDEV>(INDEX_DrvEnablePDEV);
    auto complete = r->Get<PFN_DrvCompletePDEV>(INDEX_DrvCompletePDEV);
    auto enableSurface = r->Get<PFN_DrvEnableSurface>(INDEX_DrvEnableSurface);
    if (enablePdev == nullptr || complete == nullptr || enableSurface == nullptr)
        return fail(error, "the DDI table lacks an entry");
    // Made before the driver's device because DrvEnablePDEV takes its handle.
    out->hdev = PlatEngineCreateDevice();
    HSURF patterns[6] = {};
    SetLastError(0);
    out->pdev = enablePdev(const_cast<DEVMODEW*>(devmode), nullptr, 6, patterns, sizeof out->gdi,
                           reinterpret_cast<ULONG*>(&out->gdi), sizeof out->devinfo, &out->devinfo, out->hdev,
                           const_cast<LPWSTR>(u"QUMA"), printer);
    // Only the engine's device exists at this point, so it is deleted directly, and *out is
    // cleared to leave no stale handle behind.
    if (out->pdev == nullptr) {
        PlatEngineDeleteDevice(out->hdev);
        *out = HarnessDevice{};
        return fail(error, "DrvEnablePDEV failed");
    }
    // The engine's device is tied to the driver's before DrvCompletePDEV and DrvEnableSurface, so
    // that engine calls the driver makes on hdev from there on find both the pdev and the table.
    PlatEngineSetDevicePdev(out->hdev, out->pdev);
    PlatEngineSetDeviceDdi(out->hdev, &r->table);
    complete(out->pdev, out->hdev);
    SetLastError(0);
    out->surface = enableSurface(out->pdev);
    out->so = out->surface != nullptr ? EngLockSurface(out->surface) : nullptr;
    if (out->so == nullptr) {
        HarnessDisableDevice(out);
        return fail(error, "DrvEnableSurface failed");
    }
    return true;
}

// Takes things down in the reverse of the order HarnessEnableDevice made them, skipping what was
// not reached. A null renderer marks a device that was never enabled or is already disabled, so
// HarnessPrintJob can call this on each way out.
void HarnessDisableDevice(HarnessDevice* d) {
    if (d->renderer == nullptr) return;
    if (d->so != nullptr) EngUnlockSurface(d->so);
    auto disableSurface = d->renderer->Get<PFN_DrvDisableSurface>(INDEX_DrvDisableSurface);
    auto disablePdev = d->renderer->Get<PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV);
    if (d->pdev != nullptr && disableSurface != nullptr) disableSurface(d->pdev);
    if (d->pdev != nullptr && disablePdev != nullptr) disablePdev(d->pdev);
    if (d->hdev != nullptr) PlatEngineDeleteDevice(d->hdev);
    *d = HarnessDevice{};
}

bool HarnessPrintPage(HarnessDevice* device, unsigned page, HarnessDrawPage drawPage, void* context,
                      std::string* error) {
    const HarnessRenderer* r = device->renderer;
    const std::string which = " of page " + std::to_string(page);
    auto startPage = r->Get<PFN_DrvStartPage>(INDEX_DrvStartPage);
    SetLastError(0);
    if (startPage == nullptr || !startPage(device->so)) return fail(error, "DrvStartPage" + which + " failed");
    PLAT_ENGINE_SURFACE_INFO info{};
    PlatEngineGetSurfaceInfo(device->surface, &info);
    HarnessCanvas canvas;
    canvas.device = device;
    canvas.page = page;
    canvas.banding = info.banding != FALSE;
    // In record mode this is the whole page. In banding mode sizl is the size of one band, and the
    // loop below sets the rectangle anew for each.
    canvas.band = RECTL{0, 0, info.sizl.cx, info.sizl.cy};
    if (!canvas.banding) {
        SetLastError(0);
        if (drawPage != nullptr && !drawPage(&canvas, context)) return fail(error, "drawing page" + which + " failed");
        auto sendPage = r->Get<PFN_DrvSendPage>(INDEX_DrvSendPage);
        SetLastError(0);
        if (sendPage == nullptr || !sendPage(device->so)) return fail(error, "DrvSendPage" + which + " failed");
        return true;
    }
    auto startBanding = r->Get<PFN_DrvStartBanding>(INDEX_DrvStartBanding);
    auto nextBand = r->Get<PFN_DrvNextBand>(INDEX_DrvNextBand);
    POINTL at{};
    SetLastError(0);
    // The driver writes the first band's origin to at.
    if (startBanding == nullptr || nextBand == nullptr || !startBanding(device->so, &at))
        return fail(error, "DrvStartBanding" + which + " failed");
    // With a surface of 4760 x 512 and at = (0, 1024), the band is (0, 1024)-(4760, 1536) in page
    // coordinates. The limit is tested before drawing, so band 100000 is still drawn and band
    // 100001 fails the page.
    for (unsigned bands = 1;; ++bands) {
        if (bands > kMaxBands) return fail(error, "the driver never ended page " + std::to_string(page));
        canvas.origin = at;
        canvas.band = RECTL{at.x, at.y, at.x + info.sizl.cx, at.y + info.sizl.cy};
        SetLastError(0);
        if (drawPage != nullptr && !drawPage(&canvas, context))
            return fail(error, "drawing band " + std::to_string(bands) + which + " failed");
        SetLastError(0);
        // One call both finishes the band just drawn and overwrites at with the next origin.
        if (!nextBand(device->so, &at)) return fail(error, "DrvNextBand " + std::to_string(bands) + which + " failed");
        if (at.x == -1 && at.y == -1) return true;
    }
}

bool HarnessResetDevice(HarnessDevice* device, HANDLE printer, const DEVMODEW* devmode, const WCHAR* documentName,
                        DWORD jobId, std::string* error) {
    const HarnessRenderer* r = device->renderer;
    // The new device is enabled while the old one still exists, because DrvResetPDEV needs both to
    // carry the document over.
    HarnessDevice fresh;
    if (!HarnessEnableDevice(r, printer, devmode, &fresh, error)) return false;
    auto reset = r->Get<PFN_DrvResetPDEV>(INDEX_DrvResetPDEV);
    SetLastError(0);
    if (reset == nullptr || !reset(device->pdev, fresh.pdev)) {
        // Called before the new device is disabled, so the message carries the error code of the
        // reset and not one from the clean-up.
        fail(error, "DrvResetPDEV failed");
        HarnessDisableDevice(&fresh);
        return false;
    }
    // HarnessDevice has no destructor, so the copy below hands the handles over and fresh is
    // simply dropped. The address in device does not change, so whoever holds that pointer reaches
    // the new device.
    HarnessDisableDevice(device);
    *device = fresh;
    auto startDoc = r->Get<PFN_DrvStartDoc>(INDEX_DrvStartDoc);
    SetLastError(0);
    if (!startDoc(device->so, const_cast<LPWSTR>(documentName), jobId))
        return fail(error, "DrvStartDoc after the reset failed");
    return true;
}

namespace {

// SETCOPYCOUNT on the device; the driver's answer (0 when it refused).
ULONG set_copy_count(HarnessDevice* device, unsigned copies) {
    auto drvEscape = device->renderer->Get<PFN_DrvEscape>(INDEX_DrvEscape);
    if (drvEscape == nullptr) return 0;
    int32_t count = static_cast<int32_t>(copies);
    uint32_t answer = 0;
    const ULONG ok = drvEscape(device->so, SETCOPYCOUNT, sizeof count, &count, sizeof answer, &answer);
    return ok != 0 ? answer : 0;
}

}  // namespace

// Once the printer is open there is no early return: ok gates each step, and control always
// reaches the release calls at the end.
bool HarnessPrintJob(const HarnessJob& job, std::string* error, HarnessJobResult* result) {
    HarnessJobResult done;
    HANDLE printer = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(job.printerName), &printer, nullptr))
        return fail(error, "cannot open printer " + narrow(job.printerName));
    bool ok = true;
    HarnessRenderer renderer;
    HarnessDevice device;
    DWORD jobId = job.jobId;
    bool spooled = false;
    const std::u16string path = driver_path(printer);
    if (path.empty()) ok = fail(error, "the printer has no driver");
    if (ok) ok = HarnessLoadRenderer(path.c_str(), &renderer, error);
    if (ok) ok = HarnessEnableDevice(&renderer, printer, job.devmode, &device, error);
    // With a job id from the caller, spooled stays false, and the job is neither ended nor aborted
    // here.
    if (ok && jobId == 0) {
        DOC_INFO_1W doc = {const_cast<LPWSTR>(job.documentName), nullptr, const_cast<LPWSTR>(u"RAW")};
        jobId = StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&doc));
        spooled = jobId != 0;
        if (!spooled) ok = fail(error, "StartDocPrinterW failed");
    }
    if (ok && job.beforeDocument != nullptr && !job.beforeDocument(&device, job.drawContext))
        ok = fail(error, "the calls before DrvStartDoc failed");
    if (ok && job.copies != 0 && !job.copiesAfterStart) done.copiesAnswer = set_copy_count(&device, job.copies);
    bool inDocument = false;
    if (ok) {
        auto startDoc = renderer.Get<PFN_DrvStartDoc>(INDEX_DrvStartDoc);
        SetLastError(0);
        // Kept apart from ok because a started document is owed DrvEndDoc even when a later page
        // fails.
        inDocument = startDoc(device.so, const_cast<LPWSTR>(job.documentName), jobId) != FALSE;
        if (!inDocument) ok = fail(error, "DrvStartDoc failed");
    }
    if (ok && job.copies != 0 && job.copiesAfterStart) done.copiesAnswer = set_copy_count(&device, job.copies);
    for (unsigned page = 1; ok && page <= job.pages; ++page) {
        // With cancelAfter 2 and 5 pages, the job stops at the top of page 3. With cancelAfter 5
        // and 5 pages the loop ends first and the job is not cancelled.
        if (job.cancelAfter != 0 && done.pagesPrinted == job.cancelAfter) {
            done.cancelled = true;
            break;
        }
        const DEVMODEW* reset = job.pageDevmode != nullptr ? job.pageDevmode(page, job.drawContext) : nullptr;
        if (reset != nullptr) {
            ok = HarnessResetDevice(&device, printer, reset, job.documentName, jobId, error);
            if (!ok) break;
            ++done.resets;
        }
        ok = HarnessPrintPage(&device, page, job.drawPage, job.drawContext, error);
        if (ok) ++done.pagesPrinted;
    }
    if (inDocument) {
        auto endDoc = renderer.Get<PFN_DrvEndDoc>(INDEX_DrvEndDoc);
        SetLastError(0);
        // DrvEndDoc runs even after a failed page; testing ok last keeps the first failure's
        // message from being overwritten.
        if (!endDoc(device.so, done.cancelled ? ED_ABORTDOC : 0) && ok) ok = fail(error, "DrvEndDoc failed");
    }
    // A document the driver never started, failed or ended as failed is
    // aborted, as GDI does: the spooler's job is deleted, never reported
    // printed. A cancelled job was handed to the output whole; the
    // application's AbortDoc deletes the spooler's job.
    if (spooled && inDocument && ok && !done.cancelled) {
        EndDocPrinter(printer);
        done.spooled = true;
    } else if (spooled) {
        AbortPrinter(printer);
    }
    // The device goes first because disabling it calls into the driver module, which the next line
    // frees.
    HarnessDisableDevice(&device);
    HarnessUnloadRenderer(&renderer);
    ClosePrinter(printer);
    // Filled in on failure too: when page 3 fails, pagesPrinted is 2. If the printer cannot be
    // opened, *result is left untouched.
    if (result != nullptr) *result = done;
    return ok;
}

// ---------------------------------------------------------------- escapes of a device context

namespace {

// Answers 0, which ExtEscape callers read as "not supported", when the driver has no DrvEscape or
// the surface is not locked.
int route_escape(void* context, int escape, int cbIn, const void* in, int cbOut, void* out) {
    auto* device = static_cast<HarnessDevice*>(context);
    auto drvEscape = device->renderer->Get<PFN_DrvEscape>(INDEX_DrvEscape);
    if (drvEscape == nullptr || device->so == nullptr) return 0;
    return static_cast<int>(drvEscape(device->so, static_cast<ULONG>(escape), static_cast<ULONG>(cbIn),
                                      const_cast<void*>(in), static_cast<ULONG>(cbOut), out));
}

}  // namespace

// Only the pointer is registered, so the device must stay alive and enabled for as long as dc can
// send escapes. After HarnessResetDevice the same pointer leads them to the new device.
bool HarnessRouteEscapes(HDC dc, HarnessDevice* device) {
    if (device == nullptr || device->renderer == nullptr) return false;
    return PlatSetDcEscapeHandler(dc, route_escape, device) != FALSE;
}
