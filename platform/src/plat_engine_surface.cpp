// Graphics-engine stand-in: surfaces (engine bitmaps and device surfaces),
// palettes and the engine's devices with their drivers' DDI tables.
//
// Every surface and palette lives in one process-wide registry keyed by its
// handle, so a handle the engine did not give out is refused without being
// read. Bitmap bits are engine memory; a surface object (SURFOBJ) stays at
// one address for the life of the surface, as drivers keep pointers to it
// between calls. The registry has its own lock; the objects themselves
// belong to the thread that draws on them.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "errhandlingapi.h"
#include "plat_engine_internal.h"

namespace {

using Surface = EngSurface;

// Fill of the bits of a bitmap made with BMF_NOZEROINIT: not zero, so that
// a reader of bytes nobody wrote sees them.
constexpr uint8_t kNoZeroInitFill = 0xCD;

// An engine device: the driver's PDEV and the rows of its DDI table.
struct Device {
    // EngAssociateSurface copies this value into the surface, so a change made here later does not
    // reach surfaces already associated.
    DHPDEV pdev = nullptr;
    // Rows are copied in by PlatEngineSetDeviceDdi, so the driver's own table need not outlive
    // that call; EngDriverFunction answers the first row whose index matches.
    std::vector<DRVFN> ddi;
};

struct Palette {
    ULONG mode = 0;
    // Filled only for PAL_INDEXED; for the other modes it stays empty and PlatEngineGetPalette
    // answers 0 colours.
    std::vector<ULONG> colors;
};

// Not recursive: code that holds it must use find_surface or surface_of, since EngSurfaceOf and
// EngDriverFunction take it themselves.
std::mutex g_lock;
// Each key is the address of the Surface the entry owns, so erasing an entry frees the object and
// ends every SURFOBJ pointer handed out for it.
std::map<HSURF, std::unique_ptr<Surface>> g_surfaces;
std::map<HPALETTE, std::unique_ptr<Palette>> g_palettes;
// Engine devices (HDEV) with the driver PDEV each one was enabled with.
std::map<HDEV, Device> g_devices;
// Device handles are plain numbers, not addresses: 0x1000, 0x1010, 0x1020 and so on. A deleted
// device's number is not handed out again, so a stale HDEV is simply not found.
uintptr_t g_nextDevice = 0x1000;
ULONG g_nextUniq = 1;
// Bytes allowed for one bitmap, not for all together; 0 means no limit.
SIZE_T g_bitmapLimit = 0;

void reset_engine_limits() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_bitmapLimit = 0;
}

// Both callers run this before they take g_lock, which keeps the registration outside the lock
// that reset_engine_limits itself needs.
void register_reset() {
    static std::once_flag once;
    std::call_once(once, [] { PlatRegisterResetHook(reset_engine_limits); });
}

ULONG format_bits(ULONG format) { return EngFormatBits(format); }

// Caller holds g_lock.
Surface* find_surface(HSURF h) {
    auto it = g_surfaces.find(h);
    return it == g_surfaces.end() ? nullptr : it->second.get();
}

// Caller holds g_lock.
Surface* surface_of(const SURFOBJ* pso) {
    if (pso == nullptr) return nullptr;
    Surface* s = find_surface(pso->hsurf);
    // A known hsurf is not enough: a copy of a SURFOBJ carries the same handle, so the address
    // must also be that of the object in the registry.
    return s != nullptr && &s->so == pso ? s : nullptr;
}

// Caller holds g_lock. The handle is read before the move; moving the unique_ptr leaves the
// Surface where it is, so the handle stays right.
HSURF add_surface(std::unique_ptr<Surface> s) {
    HSURF h = reinterpret_cast<HSURF>(s.get());
    s->so.hsurf = h;
    s->so.iUniq = g_nextUniq++;
    g_surfaces.emplace(h, std::move(s));
    return h;
}

void set_pixel(SURFOBJ* so, LONG x, LONG y, ULONG color) {
    // A bottom-up bitmap has a negative lDelta and pvScan0 at its last row in memory, so one
    // formula serves both directions. Nothing is checked here: the caller must have clipped x and
    // y to the bitmap.
    uint8_t* row = static_cast<uint8_t*>(so->pvScan0) + static_cast<ptrdiff_t>(y) * so->lDelta;
    switch (so->iBitmapFormat) {
        case BMF_1BPP: {
            // The leftmost pixel is the top bit: x = 10 selects byte 1 and the mask 0x80 >> 2 =
            // 0x20.
            const uint8_t bit = static_cast<uint8_t>(0x80u >> (x & 7));
            if (color & 1) row[x >> 3] |= bit;
            else row[x >> 3] &= static_cast<uint8_t>(~bit);
            break;
        }
        case BMF_4BPP: {
            uint8_t& b = row[x >> 1];
            // An even x is the high half of the byte and an odd x the low half; the neighbour's
            // half is kept.
            b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | (color & 0x0F))
                        : static_cast<uint8_t>((b & 0x0F) | ((color & 0x0F) << 4));
            break;
        }
        case BMF_8BPP:
            row[x] = static_cast<uint8_t>(color);
            break;
        case BMF_16BPP:
            // Copies the first bytes of `color` in memory, which are its low-order bytes on a
            // little-endian host; the 24-bit case does the same with three.
            std::memcpy(row + 2 * x, &color, 2);
            break;
        case BMF_24BPP:
            std::memcpy(row + 3 * x, &color, 3);
            break;
        case BMF_32BPP:
            std::memcpy(row + 4 * x, &color, 4);
            break;
        default:
            break;
    }
}

}  // namespace

ULONG EngFormatBits(ULONG format) {
    static const ULONG kBits[] = {0, 1, 4, 8, 16, 24, 32};
    // Answers 0 for a format outside the table, which create_bitmap and EngCreateDeviceSurface
    // turn into ERROR_INVALID_PARAMETER.
    return format < sizeof kBits / sizeof kBits[0] ? kBits[format] : 0;
}

EngSurface* EngSurfaceOf(const SURFOBJ* pso) {
    std::lock_guard<std::mutex> guard(g_lock);
    return surface_of(pso);
}

PFN EngDriverFunction(HDEV hdev, ULONG index) {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_devices.find(hdev);
    if (it == g_devices.end()) return nullptr;
    for (const DRVFN& row : it->second.ddi)
        if (row.iFunc == index) return row.pfn;
    return nullptr;
}

// Writes *error only when it answers true; on false the caller's value is left as it was.
bool EngAllocFails(DWORD* error) {
    // Both countdowns count this allocation.
    DWORD e1 = 0, e2 = 0;
    const bool engine = PlatFaultHit(PLAT_FAULT_ENGINE_ALLOC, &e1);
    const bool any = PlatFaultHit(PLAT_FAULT_ALLOC, &e2);
    if (!engine && !any) return false;
    // When both faults hit, the engine's own code wins. A fault without a code becomes
    // ERROR_NOT_ENOUGH_MEMORY, so a failure never carries the value 0.
    const DWORD e = engine ? e1 : e2;
    *error = e != 0 ? e : ERROR_NOT_ENOUGH_MEMORY;
    return true;
}

namespace {

// An engine bitmap; a stock one is made whatever limit or fault is set.
HBITMAP_ENG create_bitmap(SIZEL sizl, ULONG iFormat, FLONG fl, bool stock) {
    const ULONG bits = format_bits(iFormat);
    // With each side at most 0x100000, a 32-bit row is at most 4 MiB and the whole at most 2^42
    // bytes, so the 64-bit products below cannot overflow and the stride fits a LONG.
    if (bits == 0 || sizl.cx <= 0 || sizl.cy <= 0 || sizl.cx > 0x100000 || sizl.cy > 0x100000) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8 words, so
    // 32 bytes.
    const uint64_t stride = (static_cast<uint64_t>(sizl.cx) * bits + 31) / 32 * 4;
    const uint64_t cb = stride * static_cast<uint64_t>(sizl.cy);
    DWORD error = 0;
    register_reset();
    std::lock_guard<std::mutex> guard(g_lock);
    // The order of the tests matters: a stock bitmap, or one over a size limit, never reaches
    // EngAllocFails and so does not advance the fault countdowns. The 1 GiB cap holds for stock
    // bitmaps too.
    if (cb > 0x40000000u || (!stock && ((g_bitmapLimit != 0 && cb > g_bitmapLimit) || EngAllocFails(&error)))) {
        SetLastError(error != 0 ? error : ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto s = std::make_unique<Surface>();
    s->stock = stock;
    s->bits.assign(static_cast<size_t>(cb), (fl & BMF_NOZEROINIT) ? kNoZeroInitFill : 0);
    SURFOBJ& so = s->so;
    so.sizlBitmap = sizl;
    so.cjBits = static_cast<ULONG>(cb);
    // pvBits and pvScan0 point into the vector, so `bits` must not be resized while the surface
    // lives.
    so.pvBits = s->bits.data();
    so.iBitmapFormat = iFormat;
    so.iType = STYPE_BITMAP;
    so.fjBitmap = static_cast<USHORT>(fl & BMF_TOPDOWN);
    if (fl & BMF_TOPDOWN) {
        so.pvScan0 = so.pvBits;
        so.lDelta = static_cast<LONG>(stride);
    } else {
        // Row 0 is the last one in memory: with 3 rows of 32 bytes, pvScan0 is 64 bytes in and
        // lDelta is -32, so row 2 lands at the start of the buffer.
        so.pvScan0 = s->bits.data() + (static_cast<size_t>(sizl.cy) - 1) * stride;
        so.lDelta = -static_cast<LONG>(stride);
    }
    return reinterpret_cast<HBITMAP_ENG>(add_surface(std::move(s)));
}

}  // namespace

extern "C" HBITMAP_ENG EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits) {
    (void)lWidth;
    // Caller-owned bits are refused because the bitmap owns its memory; lWidth is ignored, as the
    // stride is always computed from the width and format.
    if (pvBits != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return create_bitmap(sizl, iFormat, fl, false);
}

HSURF EngCreateStockBitmap(SIZEL sizl, ULONG iFormat, FLONG fl) {
    return reinterpret_cast<HSURF>(create_bitmap(sizl, iFormat, fl, true));
}

extern "C" HSURF EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat) {
    // No bits are allocated for a device surface, so a zero extent is accepted here although
    // create_bitmap refuses it.
    if (format_bits(iFormatCompat) == 0 || sizl.cx < 0 || sizl.cy < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(g_lock);
    DWORD error = 0;
    if (EngAllocFails(&error)) {
        SetLastError(error);
        return nullptr;
    }
    auto s = std::make_unique<Surface>();
    s->so.dhsurf = dhsurf;
    s->so.sizlBitmap = sizl;
    s->so.iBitmapFormat = iFormatCompat;
    s->so.iType = STYPE_DEVICE;
    return add_surface(std::move(s));
}

extern "C" BOOL EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks) {
    std::lock_guard<std::mutex> guard(g_lock);
    Surface* s = find_surface(hsurf);
    if (s == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // An unknown device does not fail the call: the handle is still stored and only dhpdev comes
    // out null.
    auto dev = g_devices.find(hdev);
    s->so.hdev = hdev;
    s->so.dhpdev = dev != g_devices.end() ? dev->second.pdev : nullptr;
    s->hooks = flHooks;
    return TRUE;
}

extern "C" BOOL EngMarkBandingSurface(HSURF hsurf) {
    std::lock_guard<std::mutex> guard(g_lock);
    Surface* s = find_surface(hsurf);
    if (s == nullptr || s->so.iType != STYPE_BITMAP) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    s->banding = TRUE;
    return TRUE;
}

extern "C" SURFOBJ* EngLockSurface(HSURF hsurf) {
    std::lock_guard<std::mutex> guard(g_lock);
    Surface* s = find_surface(hsurf);
    if (s == nullptr) return nullptr;
    // The count is only reported by PlatEngineGetSurfaceInfo; it does not hold off
    // EngDeleteSurface, after which the pointer returned here is no longer valid.
    ++s->locks;
    return &s->so;
}

extern "C" void EngUnlockSurface(SURFOBJ* pso) {
    std::lock_guard<std::mutex> guard(g_lock);
    Surface* s = surface_of(pso);
    // A null or foreign SURFOBJ is ignored, and surplus unlocks stop at zero.
    if (s != nullptr && s->locks > 0) --s->locks;
}

extern "C" BOOL EngDeleteSurface(HSURF hsurf) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_surfaces.erase(hsurf) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

extern "C" BOOL EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor) {
    if (pso == nullptr || prcl == nullptr) {
        // The engine reads both without a test: a fault on Windows.
        std::fprintf(stderr, "EngEraseSurface with a null %s\n", pso == nullptr ? "surface" : "rectangle");
        std::abort();
    }
    std::lock_guard<std::mutex> guard(g_lock);
    Surface* s = surface_of(pso);
    if (s == nullptr || prcl == nullptr || s->so.iType != STYPE_BITMAP) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Clipping keeps set_pixel inside the bits: left -5 and right 20 on a 16-pixel bitmap draw x =
    // 0 to 15. An empty or inverted rectangle draws nothing and still succeeds.
    const LONG left = prcl->left < 0 ? 0 : prcl->left;
    const LONG top = prcl->top < 0 ? 0 : prcl->top;
    const LONG right = prcl->right > pso->sizlBitmap.cx ? pso->sizlBitmap.cx : prcl->right;
    const LONG bottom = prcl->bottom > pso->sizlBitmap.cy ? pso->sizlBitmap.cy : prcl->bottom;
    for (LONG y = top; y < bottom; ++y)
        for (LONG x = left; x < right; ++x) set_pixel(pso, x, y, iColor);
    return TRUE;
}

extern "C" HPALETTE EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed, FLONG flGreen,
                                     FLONG flBlue) {
    (void)flRed;
    (void)flGreen;
    (void)flBlue;
    const bool indexed = iMode == PAL_INDEXED;
    // The colour count and array are checked only for an indexed palette; the other modes ignore
    // them.
    if ((!indexed && iMode != PAL_RGB && iMode != PAL_BGR && iMode != PAL_BITFIELDS) ||
        (indexed && (cColors == 0 || cColors > 65536 || pulColors == nullptr))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(g_lock);
    DWORD error = 0;
    if (EngAllocFails(&error)) {
        SetLastError(error);
        return nullptr;
    }
    auto p = std::make_unique<Palette>();
    p->mode = iMode;
    if (indexed) p->colors.assign(pulColors, pulColors + cColors);
    HPALETTE h = reinterpret_cast<HPALETTE>(p.get());
    g_palettes.emplace(h, std::move(p));
    return h;
}

extern "C" BOOL EngDeletePalette(HPALETTE hpal) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_palettes.erase(hpal) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

// ---------------------------------------------------------------- test controls

extern "C" BOOL PlatEngineGetSurfaceInfo(HSURF hsurf, PLAT_ENGINE_SURFACE_INFO* info) {
    std::lock_guard<std::mutex> guard(g_lock);
    Surface* s = find_surface(hsurf);
    if (s == nullptr || info == nullptr) return FALSE;
    info->iType = s->so.iType;
    info->iBitmapFormat = s->so.iBitmapFormat;
    info->sizl = s->so.sizlBitmap;
    info->lDelta = s->so.lDelta;
    info->flHooks = s->hooks;
    info->hdev = s->so.hdev;
    info->dhpdev = s->so.dhpdev;
    info->banding = s->banding;
    info->locks = s->locks;
    return TRUE;
}

extern "C" LONG PlatEngineGetPalette(HPALETTE hpal, ULONG* mode, ULONG cMax, ULONG* pul) {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_palettes.find(hpal);
    if (it == g_palettes.end()) return -1;
    const Palette& p = *it->second;
    if (mode != nullptr) *mode = p.mode;
    // Copies at most cMax entries, but the answer is the full count, so a call with a null `pul`
    // learns the size needed.
    for (ULONG i = 0; pul != nullptr && i < cMax && i < p.colors.size(); ++i) pul[i] = p.colors[i];
    return static_cast<LONG>(p.colors.size());
}

extern "C" void PlatEngineCountObjects(ULONG* surfaces, ULONG* palettes) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (surfaces != nullptr) {
        *surfaces = 0;
        // Leaves out stock bitmaps, so the number covers surfaces made by EngCreateBitmap and
        // EngCreateDeviceSurface that are still registered.
        for (const auto& entry : g_surfaces)
            if (!entry.second->stock) ++*surfaces;
    }
    if (palettes != nullptr) *palettes = static_cast<ULONG>(g_palettes.size());
}

extern "C" HDEV PlatEngineCreateDevice(void) {
    std::lock_guard<std::mutex> guard(g_lock);
    HDEV h = reinterpret_cast<HDEV>(g_nextDevice);
    g_nextDevice += 0x10;
    g_devices.emplace(h, Device{});
    return h;
}

extern "C" BOOL PlatEngineSetDevicePdev(HDEV hdev, DHPDEV dhpdev) {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_devices.find(hdev);
    if (it == g_devices.end()) return FALSE;
    it->second.pdev = dhpdev;
    return TRUE;
}

extern "C" BOOL PlatEngineSetDeviceDdi(HDEV hdev, const DRVENABLEDATA* pded) {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_devices.find(hdev);
    if (it == g_devices.end()) return FALSE;
    // The old rows go first, so a null `pded` or an empty table leaves the device without
    // functions and still succeeds.
    it->second.ddi.clear();
    for (ULONG i = 0; pded != nullptr && pded->pdrvfn != nullptr && i < pded->c; ++i)
        it->second.ddi.push_back(pded->pdrvfn[i]);
    return TRUE;
}

extern "C" void PlatEngineDeleteDevice(HDEV hdev) {
    std::lock_guard<std::mutex> guard(g_lock);
    // Surfaces associated with the device keep the hdev and dhpdev values they copied.
    g_devices.erase(hdev);
}

extern "C" void PlatEngineSetBitmapLimit(SIZE_T cbMax) {
    register_reset();
    std::lock_guard<std::mutex> guard(g_lock);
    g_bitmapLimit = cbMax;
}
