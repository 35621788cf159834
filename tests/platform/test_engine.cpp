// The graphics-engine stand-in: surfaces, their association and hooks,
// palettes, the local time and the code-page conversions.

#include <gtest/gtest.h>

#include "plat_engine_test.h"
#include "plat_fixture.h"
#include "plat_test.h"
#include "windows.h"

// Drives the engine through its Eng calls and reads the results back through PlatEngine queries,
// which show state such as hooks, banding and palette modes. The three tests share no fixture
// fields; each builds the objects it needs. Settings outside those objects (the bitmap limit,
// injected faults, the system time, the profile's code page) are changed by Plat calls and set
// back within the same test. Deleted handles are passed in again on purpose, to check that they
// are refused.
class EngineTest : public PlatTest {};

TEST_F(EngineTest, BitmapsAndDeviceSurfaces) {
    ULONG before = 0;
    PlatEngineCountObjects(&before, nullptr);
    // A bottom-up 24-bit bitmap: the first scan line is the last in memory.
    HBITMAP_ENG bottomUp = EngCreateBitmap({10, 4}, 0, BMF_24BPP, 0, nullptr);
    ASSERT_NE(bottomUp, nullptr);
    SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(bottomUp));
    ASSERT_NE(so, nullptr);
    EXPECT_EQ(so->lDelta, -32);
    EXPECT_EQ(static_cast<uint8_t*>(so->pvScan0), static_cast<uint8_t*>(so->pvBits) + 96);
    EXPECT_EQ(so->cjBits, 128u);
    EXPECT_EQ(so->iType, STYPE_BITMAP);
    // Right and bottom are exclusive: only pixels 1 and 2 of row 1 are filled, bytes 3 to 8.
    RECTL r = {1, 1, 3, 2};
    ASSERT_TRUE(EngEraseSurface(so, &r, 0x00ABCDEF));
    const uint8_t* row1 = static_cast<uint8_t*>(so->pvScan0) + so->lDelta;
    // The colour is stored low byte first, so pixel 1 holds EF, CD, AB in bytes 3 to 5. Byte 9
    // starts pixel 3, outside the rectangle, and still has its initial zero.
    EXPECT_EQ(row1[3], 0xEF);
    EXPECT_EQ(row1[5], 0xAB);
    EXPECT_EQ(row1[9], 0x00);
    EngUnlockSurface(so);
    // A top-down 1-bit band marked for banding; association records the hooks.
    HBITMAP_ENG band = EngCreateBitmap({4800, 544}, 0, BMF_1BPP, BMF_TOPDOWN | BMF_NOZEROINIT, nullptr);
    ASSERT_NE(band, nullptr);
    ASSERT_TRUE(EngMarkBandingSurface(reinterpret_cast<HSURF>(band)));
    HDEV dev = PlatEngineCreateDevice();
    // Only the address matters: it must come back unchanged as dhpdev once the surface is
    // associated.
    int pdev = 0;
    ASSERT_TRUE(PlatEngineSetDevicePdev(dev, &pdev));
    ASSERT_TRUE(EngAssociateSurface(reinterpret_cast<HSURF>(band), dev, 0x000B));
    PLAT_ENGINE_SURFACE_INFO info{};
    ASSERT_TRUE(PlatEngineGetSurfaceInfo(reinterpret_cast<HSURF>(band), &info));
    // 4,800 one-bit pixels are 600 bytes, positive because the band is top-down.
    EXPECT_EQ(info.lDelta, 600);
    EXPECT_EQ(info.flHooks, 0x000Bu);
    EXPECT_EQ(info.dhpdev, &pdev);
    EXPECT_TRUE(info.banding);
    HSURF device = EngCreateDeviceSurface(nullptr, {4760, 6815}, BMF_24BPP);
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(PlatEngineGetSurfaceInfo(device, &info));
    EXPECT_EQ(info.iType, STYPE_DEVICE);
    EXPECT_FALSE(EngMarkBandingSurface(device));
    // Refusals: bad formats and sizes, caller memory, the size limit and
    // the allocation fault.
    int bits = 0;
    EXPECT_EQ(EngCreateBitmap({10, 10}, 0, 7, 0, nullptr), nullptr);
    EXPECT_EQ(EngCreateBitmap({0, 10}, 0, BMF_8BPP, 0, nullptr), nullptr);
    EXPECT_EQ(EngCreateBitmap({10, 10}, 0, BMF_8BPP, 0, &bits), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // The bitmap below has 100 one-byte pixels, just over this limit.
    PlatEngineSetBitmapLimit(99);
    EXPECT_EQ(EngCreateBitmap({10, 10}, 0, BMF_8BPP, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    PlatEngineSetBitmapLimit(0);
    PlatInjectFault(PLAT_FAULT_ALLOC, 1, ERROR_NOT_ENOUGH_MEMORY, FALSE);
    EXPECT_EQ(EngCreateBitmap({10, 10}, 0, BMF_8BPP, 0, nullptr), nullptr);
    // Cleared so that the fault cannot reach the calls that follow.
    PlatClearFaults();
    EXPECT_TRUE(EngDeleteSurface(reinterpret_cast<HSURF>(bottomUp)));
    EXPECT_TRUE(EngDeleteSurface(reinterpret_cast<HSURF>(band)));
    EXPECT_TRUE(EngDeleteSurface(device));
    EXPECT_FALSE(EngDeleteSurface(device));
    EXPECT_FALSE(EngAssociateSurface(device, dev, 0));
    PlatEngineDeleteDevice(dev);
    ULONG after = 0;
    PlatEngineCountObjects(&after, nullptr);
    // Equal counts show that the refused creations left no object behind either.
    EXPECT_EQ(after, before);
}

TEST_F(EngineTest, Palettes) {
    ULONG colors[2] = {0x000000, 0xFFFFFF};
    HPALETTE indexed = EngCreatePalette(PAL_INDEXED, 2, colors, 0, 0, 0);
    HPALETTE bgr = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    ASSERT_NE(indexed, nullptr);
    ASSERT_NE(bgr, nullptr);
    ULONG mode = 0, got[4] = {};
    EXPECT_EQ(PlatEngineGetPalette(indexed, &mode, 4, got), 2);
    EXPECT_EQ(mode, static_cast<ULONG>(PAL_INDEXED));
    EXPECT_EQ(got[1], 0xFFFFFFu);
    // A live palette without colours gives 0, whereas a deleted one gives -1 at the end of this
    // test.
    EXPECT_EQ(PlatEngineGetPalette(bgr, &mode, 4, got), 0);
    EXPECT_EQ(mode, static_cast<ULONG>(PAL_BGR));
    // An indexed palette needs at least one colour, even when the array pointer is valid.
    EXPECT_EQ(EngCreatePalette(PAL_INDEXED, 0, colors, 0, 0, 0), nullptr);
    EXPECT_EQ(EngCreatePalette(0x40, 0, nullptr, 0, 0, 0), nullptr);
    EXPECT_TRUE(EngDeletePalette(indexed));
    EXPECT_TRUE(EngDeletePalette(bgr));
    EXPECT_FALSE(EngDeletePalette(bgr));
    EXPECT_EQ(PlatEngineGetPalette(bgr, &mode, 0, nullptr), -1);
}

TEST_F(EngineTest, LocalTimeAndCodePages) {
    // SYSTEMTIME has the day of the week third, so 4 is Thursday and 5 is the day of the month.
    const SYSTEMTIME t = {2026, 3, 4, 5, 7, 8, 9, 10};
    PlatSetSystemTime(&t);
    ENG_TIME_FIELDS f{};
    EngQueryLocalTime(&f);
    EXPECT_EQ(f.usYear, 2026);
    EXPECT_EQ(f.usMonth, 3);
    EXPECT_EQ(f.usDay, 5);
    EXPECT_EQ(f.usHour, 7);
    EXPECT_EQ(f.usSecond, 9);
    PlatSetSystemTime(nullptr);
    USHORT oem = 0, ansi = 0;
    EngGetCurrentCodePage(&oem, &ansi);
    EXPECT_EQ(ansi, 1252);
    EXPECT_EQ(oem, 437);
    // Whole characters only: a double-byte character that does not fit is left out.
    PlatSetProfileValue("CodePage", "932");
    char out[4] = {};
    ULONG n = 0;
    // Sizes are in bytes: 6 covers all three UTF-16 units. The letter takes one byte and the first
    // kana two, which fills the 3 bytes of room.
    EngUnicodeToMultiByteN(out, 3, &n, u"a\u3042\u3044", 6);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(std::string(out, 3), "a\x82\xA0");
    WCHAR back[4] = {};
    EngMultiByteToUnicodeN(back, sizeof back, &n, "a\x82\xA0", 3);
    // The count is in bytes, not characters: two WCHARs make 4.
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(back[1], u'\u3042');
    PlatSetProfileValue("CodePage", "1252");
}
