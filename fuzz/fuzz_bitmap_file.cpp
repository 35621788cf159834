// Fuzz target: a user's .bmp file (the picture of an image stamp) read by
// PgLoadBitmapFile on the sample machine.
//
// Input: the file's bytes, written as C:\Users\User\Pictures\stamp.bmp.
// Besides faults, the target stops when a refused file changed the sizes it
// was handed, an accepted one gives a bitmap whose size differs from the
// sizes reported or lies outside 1..32767, a bitmap cannot be drawn whole,
// or the file is not what it was before the call.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz_machine.h"
#include "pg_draw.h"

namespace {

const WCHAR kPath[] = u"C:\\Users\\User\\Pictures\\stamp.bmp";
const char kHostFile[] = "C/Users/User/Pictures/stamp.bmp";

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_bitmap_file: %s\n", what);
    std::abort();
}

std::string read_back(const FuzzMachine& machine) {
    std::ifstream in(machine.root() + "/" + kHostFile, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Draws the bitmap into a memory context of its size, so that every row it
// claims is read.
void draw_whole(HBITMAP bitmap, int32_t width, int32_t height) {
    HDC screen = GetDC(nullptr);
    HDC source = CreateCompatibleDC(screen);
    HDC target = CreateCompatibleDC(screen);
    HBITMAP canvas = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    if (source == nullptr || target == nullptr || canvas == nullptr) fail("no memory context");
    HGDIOBJ oldSource = SelectObject(source, bitmap);
    HGDIOBJ oldTarget = SelectObject(target, canvas);
    if (!BitBlt(target, 0, 0, width, height, source, 0, 0, SRCCOPY)) fail("the bitmap cannot be drawn");
    SelectObject(source, oldSource);
    SelectObject(target, oldTarget);
    DeleteObject(canvas);
    DeleteDC(source);
    DeleteDC(target);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzMachine machine("bitmap_file");
    if (!machine.ok()) fail("set-up failed");
    machine.Reset(true);
    if (!machine.WriteHostFile(kHostFile, data, size)) fail("cannot write the input");
    int32_t width = -1;
    int32_t height = -1;
    HBITMAP bitmap = PgLoadBitmapFile(kPath, &width, &height);
    if (bitmap == nullptr) {
        if (width != -1 || height != -1) fail("a refused file changed the sizes");
    } else {
        BITMAP info{};
        if (GetObjectW(bitmap, sizeof info, &info) == 0 || info.bmWidth != width || info.bmHeight != height ||
            width < 1 || width > 32767 || height < 1 || height > 32767)
            fail("the bitmap's size is not the one reported");
        draw_whole(bitmap, width, height);
        DeleteObject(bitmap);
    }
    if (read_back(machine) != std::string(reinterpret_cast<const char*>(data), size)) fail("the file changed");
    return 0;
}
