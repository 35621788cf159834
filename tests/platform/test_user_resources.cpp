// Bitmaps of the resource scripts: generated DIB bytes found by id or name
// through FindResourceW/LoadResource and LoadBitmapW, and the script lines
// that are refused.

#include <gtest/gtest.h>

#include <vector>

#include "errhandlingapi.h"
#include "libloaderapi.h"
#include "plat_fixture.h"
#include "plat_user_test.h"
#include "windows.h"
#include "winerror.h"

namespace {

class PlatUserResources : public PlatTest {};

const char kBitmaps[] =
    "bitmap 300 2 2 24 0x102030\n"
    "bitmap \"Logo\" 3 1 1 0xFF0000\n"
    "bitmap 301 1 1 8 0x00FF00\n"
    "bitmap 302 1 1 32 0xABCDEF\n";

uint32_t u32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

std::vector<BYTE> resource_bytes(LPCWSTR name) {
    HRSRC info = FindResourceW(nullptr, name, RT_BITMAP);
    if (info == nullptr) return {};
    HGLOBAL data = LoadResource(nullptr, info);
    const BYTE* p = static_cast<const BYTE*>(LockResource(data));
    return p != nullptr ? std::vector<BYTE>(p, p + SizeofResource(nullptr, info)) : std::vector<BYTE>{};
}

TEST_F(PlatUserResources, BitmapsAreDibBytesByIdOrName) {
    ASSERT_TRUE(PlatRegisterResourceScript(u"", kBitmaps, nullptr));
    struct Case {
        LPCWSTR name;
        int width, height, bpp;
        size_t size;
        std::vector<BYTE> tail;  // colour table entries or the first row, as they stand in the file
        size_t tailAt;
    } cases[] = {
        // rows of 8 bytes (6 of pixels, 2 of padding), blue-green-red
        {MAKEINTRESOURCEW(300), 2, 2, 24, 40 + 16, {0x30, 0x20, 0x10, 0x30, 0x20, 0x10, 0, 0}, 40},
        // two colour-table entries: the colour, then white; one row of 4 bytes of index 0
        {u"logo", 3, 1, 1, 40 + 8 + 4, {0, 0, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0}, 40},
        {MAKEINTRESOURCEW(301), 1, 1, 8, 40 + 1024 + 4, {0, 0xFF, 0, 0, 1, 1, 1, 0}, 40},
        {MAKEINTRESOURCEW(302), 1, 1, 32, 40 + 4, {0xEF, 0xCD, 0xAB, 0}, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bpp);
        const std::vector<BYTE> dib = resource_bytes(c.name);
        ASSERT_EQ(dib.size(), c.size);
        EXPECT_EQ(u32(&dib[0]), 40u);
        EXPECT_EQ(u32(&dib[4]), static_cast<uint32_t>(c.width));
        EXPECT_EQ(u32(&dib[8]), static_cast<uint32_t>(c.height));
        EXPECT_EQ(dib[12] | dib[13] << 8, 1);
        EXPECT_EQ(dib[14] | dib[15] << 8, c.bpp);
        EXPECT_EQ(u32(&dib[16]), 0u);  // BI_RGB
        EXPECT_EQ(std::vector<BYTE>(dib.begin() + static_cast<long>(c.tailAt),
                                    dib.begin() + static_cast<long>(c.tailAt + c.tail.size())),
                  c.tail);
        // LoadBitmapW: one handle per resource, over the same bytes.
        HBITMAP bitmap = LoadBitmapW(nullptr, c.name);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(LoadBitmapW(nullptr, c.name), bitmap);
        const BYTE* bytes = nullptr;
        DWORD size = 0;
        ASSERT_TRUE(PlatUserGetBitmapDib(bitmap, &bytes, &size));
        EXPECT_EQ(std::vector<BYTE>(bytes, bytes + size), dib);
    }
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(303), RT_BITMAP), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(300), MAKEINTRESOURCEW(6)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
    EXPECT_EQ(LoadBitmapW(nullptr, MAKEINTRESOURCEW(303)), nullptr);
    EXPECT_EQ(LoadResource(nullptr, reinterpret_cast<HRSRC>(&u32)), nullptr);
    EXPECT_FALSE(PlatUserGetBitmapDib(nullptr, nullptr, nullptr));
}

TEST_F(PlatUserResources, DataStaysValidWhenTheScriptIsReplaced) {
    ASSERT_TRUE(PlatRegisterResourceScript(u"", kBitmaps, nullptr));
    HRSRC old = FindResourceW(nullptr, MAKEINTRESOURCEW(302), RT_BITMAP);
    const BYTE* oldBytes = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, old)));
    ASSERT_NE(oldBytes, nullptr);
    ASSERT_TRUE(PlatRegisterResourceScript(u"", "bitmap 302 1 1 32 0x000001\n", nullptr));
    EXPECT_EQ(oldBytes[40], 0xEF);  // still readable, unchanged
    const std::vector<BYTE> now = resource_bytes(MAKEINTRESOURCEW(302));
    ASSERT_EQ(now.size(), 44u);
    EXPECT_EQ(now[40], 0x01);
    EXPECT_TRUE(resource_bytes(u"Logo").empty());
}

TEST_F(PlatUserResources, BadBitmapLinesAreRefused) {
    for (const char* line : {
             "bitmap 1 0 1 24 0\n",          // no width
             "bitmap 1 1 4097 24 0\n",       // too tall
             "bitmap 1 1 1 16 0\n",          // a depth not generated
             "bitmap 1 1 1 24 0x1000000\n",  // not a colour
             "bitmap \"\" 1 1 24 0\n",       // empty name
             "bitmap 70000 1 1 24 0\n",      // id too big
             "bitmap 1 1 1 24\n",
         }) {
        SCOPED_TRACE(line);
        DWORD bad = 0;
        EXPECT_FALSE(PlatRegisterResourceScript(u"", line, &bad));
        EXPECT_EQ(bad, 1u);
    }
}

}  // namespace
