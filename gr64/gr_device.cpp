// The render device (the engine's PDEV): its private block list, creation,
// completion, reset between pages and destruction, and the marker test
// every DDI entry runs first.
//
// Everything a device allocates after creation comes from its block list
// and goes with it at DrvDisablePDEV. The settings context is released
// through the core's context cache (it may be parked for reuse).

#include <cstring>

#include "gr_private.h"

namespace {

// Releases what a device holds outside its block list: an output library
// that a document left loaded, and the filter list.
void release_outputs(RenderDevice* d) {
    RecordWriter& w = d->writer;
    if ((d->stateFlags & DEV_IN_DOCUMENT) != 0 && w.outputModule != nullptr) {
        if (d->filterInterface != nullptr && d->filterDisposeInterface != nullptr)
            d->filterDisposeInterface(d->filterInterface);
        FreeLibrary(w.outputModule);
    }
    w.outputModule = nullptr;
    w.writeFunction = nullptr;
    d->filterInterface = nullptr;
    StgFreePluginList(d->filterPlugins);
    d->filterPlugins = nullptr;
    GrFreeFilterChain(d->filterChain);
    d->filterChain = nullptr;
}

}  // namespace

// ---------------------------------------------------------------- block list

BlockList* GrCreateBlockList() {
    auto* head = static_cast<BlockList*>(GlobalAlloc(GMEM_FIXED, sizeof(BlockList)));
    if (head != nullptr) head->first = nullptr;
    return head;
}

void* GrAllocBlock(BlockList* head, uint32_t size) {
    if (head == nullptr) return nullptr;
    auto* block = static_cast<BlockHeader*>(GlobalAlloc(GMEM_FIXED, sizeof(BlockHeader) + static_cast<size_t>(size)));
    if (block == nullptr) return nullptr;
    block->next = head->first;
    head->first = block;
    return block + 1;
}

void* GrAllocZeroedBlock(BlockList* head, uint32_t size) {
    void* p = GrAllocBlock(head, size);
    if (p != nullptr) std::memset(p, 0, size);
    return p;
}

void GrFreeBlock(BlockList* head, void* payload) {
    if (head == nullptr || payload == nullptr) return;
    for (BlockHeader** link = &head->first; *link != nullptr; link = &(*link)->next) {
        if (*link + 1 == payload) {
            BlockHeader* block = *link;
            *link = block->next;
            GlobalFree(block);
            return;
        }
    }
}

void GrFreeBlockList(BlockList* head) {
    if (head == nullptr) return;
    BlockHeader* block = head->first;
    while (block != nullptr) {
        BlockHeader* next = block->next;
        GlobalFree(block);
        block = next;
    }
    GlobalFree(head);
}

// ---------------------------------------------------------------- validity

BOOL GrIsValidRenderDevice(const RenderDevice* device) {
    return device != nullptr && device->startMarker == RENDER_DEVICE_MARKER &&
           device->endMarker == RENDER_DEVICE_MARKER;
}

RenderDevice* GrDeviceOfSurface(SURFOBJ* pso) {
    auto* device = pso != nullptr ? reinterpret_cast<RenderDevice*>(pso->dhpdev) : nullptr;
    if (!GrIsValidRenderDevice(device)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return device;
}

void GrFreeRenderDevice(RenderDevice* device) {
    if (device == nullptr) return;
    BlockList* list = device->blockList;
    if (device->documentFields != nullptr) SecureZeroMemory(device->documentFields, sizeof(DocumentFields));
    device->documentFields = nullptr;
    if (device->devmodeCopy != nullptr) GrFreeBlock(list, device->devmodeCopy);
    device->devmodeCopy = nullptr;
    device->moduleHandle = nullptr;
    if (device->settings != nullptr) OptFreeContext(device->settings);
    device->settings = nullptr;
    device->startMarker = 0;
    device->endMarker = 0;
    GrFreeBlockList(list);
}

// ---------------------------------------------------------------- DDI entries

DHPDEV APIENTRY DrvEnablePDEV(DEVMODEW* pdm, LPWSTR, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps, ULONG* pdevcaps,
                              ULONG cjDevInfo, DEVINFO* pdi, HDEV, LPWSTR, HANDLE hDriver) {
    BlockList* list = GrCreateBlockList();
    if (list == nullptr) return nullptr;
    auto* d = static_cast<RenderDevice*>(GrAllocZeroedBlock(list, sizeof(RenderDevice)));
    if (d == nullptr) {
        GrFreeBlockList(list);
        return nullptr;
    }
    d->blockList = list;
    d->startMarker = RENDER_DEVICE_MARKER;
    d->endMarker = RENDER_DEVICE_MARKER;
    d->printer = hDriver;
    d->writer.device = d;
    GrResetRecordWriter(&d->writer);

    d->moduleHandle = GrModuleHandle();
    bool ok = d->moduleHandle != nullptr;
    if (ok) d->settings = OptCreateContext(hDriver, hDriver, nullptr, GR_CONTEXT_MODE);
    ok = ok && d->settings != nullptr && GrMergeIncomingDevmode(d->settings, pdm, GR_MERGE_ENABLE_PDEV);
    if (ok && pdm != nullptr) {
        const uint32_t cb = static_cast<uint32_t>(pdm->dmSize) + pdm->dmDriverExtra;
        d->devmodeCopy = static_cast<DEVMODEW*>(GrAllocBlock(list, cb));
        if (d->devmodeCopy != nullptr) std::memcpy(d->devmodeCopy, pdm, cb);
        ok = d->devmodeCopy != nullptr;
    }
    if (ok) {
        GrReadDeviceSettings(d);
        GDIINFO gdi{};
        GrFillGdiInfo(d, cjCaps, reinterpret_cast<GDIINFO*>(pdevcaps));
        GrFillGdiInfo(d, sizeof gdi, &gdi);
        ok = GrFillDevInfo(d, cjDevInfo, pdi, gdi.ulHTPatternSize);
    }
    if (!ok) {
        // The settings read may have loaded the filter list (and a failed
        // DEVINFO made no palette, but one is never left behind).
        if (d->palette != nullptr) EngDeletePalette(d->palette);
        d->palette = nullptr;
        release_outputs(d);
        GrFreeRenderDevice(d);
        return nullptr;
    }
    d->deviceFontList = nullptr;
    if (pdi != nullptr && cjDevInfo >= offsetof(DEVINFO, cFonts) + sizeof(ULONG)) pdi->cFonts = 0;
    for (ULONG i = 0; phsurfPatterns != nullptr && i < cPat; ++i) phsurfPatterns[i] = nullptr;
    d->clipCache = GrCreateClipCache(d);  // none: every clip is written anew
    d->osVersion.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
    GetVersionExW(&d->osVersion);
    return reinterpret_cast<DHPDEV>(d);
}

void APIENTRY DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev) {
    auto* d = reinterpret_cast<RenderDevice*>(dhpdev);
    if (!GrIsValidRenderDevice(d)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return;
    }
    d->engineDevice = hdev;
}

BOOL APIENTRY DrvResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew) {
    auto* o = reinterpret_cast<RenderDevice*>(dhpdevOld);
    auto* n = reinterpret_cast<RenderDevice*>(dhpdevNew);
    if (!GrIsValidRenderDevice(o) || !GrIsValidRenderDevice(n)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if ((o->stateFlags & DEV_IN_DOCUMENT) == 0) return TRUE;
    n->pageNumber = o->pageNumber;
    o->stateFlags |= DEV_RESET_PENDING;
    n->stateFlags |= DEV_RESET_PENDING | DEV_IN_DOCUMENT;
    n->jobId = o->jobId;
    // A failed output stays failed for the document: the new device writes
    // nothing after the half page and its DrvEndDoc reports the failure.
    n->stateFlags |= o->stateFlags & (DEV_OUTPUT_FAILED | DEV_OUTPUT_DROPPED);
    n->outputError = o->outputError;
    // One copy count for the whole document: every job header after a
    // reset carries the count of the first (the new device's DrvStartDoc
    // keeps it through its settings reload).
    n->escapeCopies = o->escapeCopies;
    n->documentCopies = o->documentCopies;
    if (n->documentCopies != 0) {
        OptSetItemUiValueById(n->settings, ITEM_dmCopies, n->documentCopies);
        n->copies = n->documentCopies;
    }
    if (!GrFlushRecords(&o->writer)) return FALSE;

    // The output binding moves to the new device; the old one keeps no claim.
    RecordWriter& ow = o->writer;
    RecordWriter& nw = n->writer;
    GrResetRecordWriter(&nw);
    nw.outputModule = ow.outputModule;
    nw.outputHandle = ow.outputHandle;
    nw.writeFunction = ow.writeFunction;
    n->filterActive = o->filterActive;
    n->filterInterface = o->filterInterface;
    n->filterGetInterface = o->filterGetInterface;
    n->filterDisposeInterface = o->filterDisposeInterface;
    // The filter was opened with the chain's name array and may keep it:
    // the array moves with the filter.
    GrFreeFilterChain(n->filterChain);
    n->filterChain = o->filterChain;
    o->filterChain = nullptr;
    ow.outputModule = nullptr;
    ow.outputHandle = nullptr;
    ow.writeFunction = nullptr;
    o->filterInterface = nullptr;

    // The document's header values move with it.
    if (o->documentFields != nullptr) {
        n->documentFields = static_cast<DocumentFields*>(GrAllocBlock(n->blockList, sizeof(DocumentFields)));
        if (n->documentFields != nullptr) std::memcpy(n->documentFields, o->documentFields, sizeof(DocumentFields));
        SecureZeroMemory(o->documentFields, sizeof(DocumentFields));
        GrFreeBlock(o->blockList, o->documentFields);
        o->documentFields = nullptr;
    }
    if (o->jobName != nullptr && o->jobNameLength > 0) {
        n->jobName = static_cast<char*>(GrAllocBlock(n->blockList, o->jobNameLength + 1u));
        if (n->jobName != nullptr) {
            std::memcpy(n->jobName, o->jobName, o->jobNameLength);
            n->jobName[o->jobNameLength] = 0;
            n->jobNameLength = o->jobNameLength;
        }
    }
    // Colour transforms move with the document.
    GrMoveColorTransforms(o, n);
    // The user and job fields that applications set travel to the new
    // settings, in record mode as in banding mode: the job header written
    // again after the reset must carry them.
    GrCopyUserFields(n->settings, o->settings);
    GrEmptyGlyphCache(o);
    n->glyphCacheGeneration = o->glyphCacheGeneration;
    // A take-over keeps the old device mode but for the reset fields, and
    // with it the old print method and pass-through mode.
    n->takeOver = o->takeOver;
    if (n->takeOver != 0 && GrMergeResetDevmode(o->devmodeCopy, n->devmodeCopy)) {
        n->passThrough = o->passThrough;
        n->printMethod = o->printMethod;
    }
    return TRUE;
}

void APIENTRY DrvDisablePDEV(DHPDEV dhpdev) {
    auto* d = reinterpret_cast<RenderDevice*>(dhpdev);
    if (!GrIsValidRenderDevice(d)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return;
    }
    GrFreeClipCache(d, d->clipCache);
    d->clipCache = nullptr;
    if (d->palette != nullptr) EngDeletePalette(d->palette);
    d->palette = nullptr;
    d->deviceFontList = nullptr;
    GrReleaseColorTransforms(d);
    release_outputs(d);
    GrFreeRenderDevice(d);
}
