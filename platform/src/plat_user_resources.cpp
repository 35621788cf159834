// The resource module's bitmaps: generated DIBs and .bmp files of the
// resource scripts, found through FindResourceW/LoadResource and loaded
// with LoadBitmapW or LoadImageW, and bitmap files LoadImageW loads.
//
// A found resource is a record kept until the machine root changes, so
// its data pointer stays valid as a mapped module's would; a script
// registered again, or a file that changed, gives new records for what
// changed (the same bytes give the same record).

#include <map>
#include <memory>

#include "errhandlingapi.h"
#include "libloaderapi.h"
#include "plat_user_internal.h"
#include "winerror.h"

namespace platuser {
namespace {

struct Resource {
    std::u16string module;
    std::u16string key;
    std::vector<BYTE> bytes;
};

std::vector<std::unique_ptr<Resource>> g_resources;
std::once_flag g_hookOnce;

void hook() {
    std::call_once(g_hookOnce, [] {
        OnReset([] {
            std::lock_guard<std::recursive_mutex> guard(Lock());
            g_resources.clear();
        });
    });
}

uint32_t u32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

void put32(std::vector<BYTE>* out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*out)[at + static_cast<size_t>(i)] = static_cast<BYTE>(v >> (8 * i));
}

// The record of (module, key) with these bytes, made when there is none.
Resource* record(const std::u16string& module, const std::u16string& key, std::vector<BYTE> bytes) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    for (auto& r : g_resources)
        if (r->module == module && r->key == key && r->bytes == bytes) return r.get();
    g_resources.push_back(std::make_unique<Resource>(Resource{module, key, std::move(bytes)}));
    return g_resources.back().get();
}

// The record of a script bitmap; null with the error when the script has
// none or its file does not load.
Resource* find_bitmap(HINSTANCE instance, const WCHAR* name, DWORD* error) {
    std::vector<BYTE> bytes;
    *error = name != nullptr ? ScriptBitmap(instance, name, &bytes) : ERROR_RESOURCE_NAME_NOT_FOUND;
    if (*error != ERROR_SUCCESS) return nullptr;
    return record(ModuleKey(instance), ResourceKey(name), std::move(bytes));
}

// The record of a bitmap file, keyed by its path (no case) under a module
// name no module has.
Resource* file_bitmap(const WCHAR* path, DWORD* error) {
    std::vector<BYTE> bytes;
    *error = ReadBmpFile(path, &bytes);
    if (*error != ERROR_SUCCESS) return nullptr;
    return record(u"<file>", ResourceKey(path), std::move(bytes));
}

Resource* live(const void* handle) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    for (auto& r : g_resources)
        if (r.get() == handle) return r.get();
    return nullptr;
}

}  // namespace

std::u16string ResourceKey(const WCHAR* name) {
    if (IS_INTRESOURCE(name)) {
        const unsigned id = static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(name));
        std::u16string key = u"#";
        for (char c : std::to_string(id)) key += static_cast<char16_t>(c);
        return key;
    }
    std::u16string key(name);
    for (char16_t& c : key)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return key;
}

bool MakeDib(long long width, long long height, long long bpp, long long colour, std::vector<BYTE>* out) {
    if (width < 1 || width > 4096 || height < 1 || height > 4096 || colour < 0 || colour > 0xFFFFFF) return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
    const size_t stride = static_cast<size_t>((width * bpp + 31) / 32 * 4);
    const size_t entries = bpp <= 8 ? size_t{1} << bpp : 0;
    const size_t header = 40 + entries * 4;
    out->assign(header + stride * static_cast<size_t>(height), 0);
    put32(out, 0, 40);
    put32(out, 4, static_cast<uint32_t>(width));
    put32(out, 8, static_cast<uint32_t>(height));  // bottom-up
    (*out)[12] = 1;                                 // planes
    (*out)[14] = static_cast<BYTE>(bpp);
    put32(out, 20, static_cast<uint32_t>(stride * static_cast<size_t>(height)));
    const BYTE r = static_cast<BYTE>(colour >> 16), g = static_cast<BYTE>(colour >> 8), b = static_cast<BYTE>(colour);
    for (size_t i = 0; i < entries; ++i) {
        const BYTE grey = static_cast<BYTE>(i * 255 / (entries - 1));
        BYTE* q = out->data() + 40 + i * 4;
        q[0] = i == 0 ? b : grey;
        q[1] = i == 0 ? g : grey;
        q[2] = i == 0 ? r : grey;
    }
    if (bpp >= 24) {
        const size_t step = static_cast<size_t>(bpp / 8);
        for (size_t y = 0; y < static_cast<size_t>(height); ++y)
            for (size_t x = 0; x < static_cast<size_t>(width); ++x) {
                BYTE* q = out->data() + header + y * stride + x * step;
                q[0] = b;
                q[1] = g;
                q[2] = r;
            }
    }
    return true;
}

}  // namespace platuser

using namespace platuser;

extern "C" HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
    hook();
    if (lpType != RT_BITMAP) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    DWORD error = ERROR_SUCCESS;
    Resource* r = find_bitmap(reinterpret_cast<HINSTANCE>(hModule), lpName, &error);
    if (r == nullptr) SetLastError(error);
    return static_cast<HRSRC>(r);
}

extern "C" HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo) {
    (void)hModule;
    if (live(hResInfo) == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return static_cast<HGLOBAL>(hResInfo);
}

extern "C" LPVOID LockResource(HGLOBAL hResData) {
    Resource* r = live(hResData);
    return r != nullptr ? r->bytes.data() : nullptr;
}

extern "C" DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo) {
    (void)hModule;
    Resource* r = live(hResInfo);
    if (r == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return static_cast<DWORD>(r->bytes.size());
}

extern "C" HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName) {
    hook();
    DWORD error = ERROR_SUCCESS;
    Resource* r = find_bitmap(hInstance, lpBitmapName, &error);
    if (r == nullptr) SetLastError(error);
    return reinterpret_cast<HBITMAP>(r);
}

extern "C" HANDLE LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad) {
    hook();
    const UINT accepted = LR_LOADFROMFILE | LR_CREATEDIBSECTION | LR_DEFAULTSIZE | LR_SHARED;
    const UINT recolouring = LR_MONOCHROME | LR_LOADTRANSPARENT | LR_VGACOLOR | LR_LOADMAP3DCOLORS;
    DWORD error = ERROR_SUCCESS;
    if (name == nullptr || type > IMAGE_CURSOR || (fuLoad & ~(accepted | recolouring)) != 0 || cx < 0 || cy < 0 ||
        ((fuLoad & LR_LOADFROMFILE) != 0 && IS_INTRESOURCE(name)))
        error = ERROR_INVALID_PARAMETER;
    else if (type != IMAGE_BITMAP || (fuLoad & recolouring) != 0)
        error = ERROR_NOT_SUPPORTED;
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return nullptr;
    }
    Resource* r = (fuLoad & LR_LOADFROMFILE) != 0 ? file_bitmap(name, &error) : find_bitmap(hInst, name, &error);
    if (r == nullptr) {
        SetLastError(error);
        return nullptr;
    }
    // No stretching: a size asked for must be the bitmap's own.
    const int32_t width = static_cast<int32_t>(u32(r->bytes.data() + 4));
    const int32_t height = static_cast<int32_t>(u32(r->bytes.data() + 8));
    if ((cx != 0 && cx != width) || (cy != 0 && cy != (height < 0 ? -height : height))) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    return static_cast<HANDLE>(r);
}

extern "C" BOOL PlatUserGetBitmapDib(HBITMAP bitmap, const BYTE** bytes, DWORD* size) {
    Resource* r = live(bitmap);
    if (r == nullptr || bytes == nullptr || size == nullptr) return FALSE;
    *bytes = r->bytes.data();
    *size = static_cast<DWORD>(r->bytes.size());
    return TRUE;
}
