// The renderer's numeric and surface routines: the sample values of each
// routine, the generated tables against their formulas (computed here
// independently) with their one kept entry, and the temporary surface.

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>

#include "gr_trig_tables_gen.h"
#include "gr_unit_device.h"
#include "plat_engine_test.h"
#include "plat_fixture.h"

namespace {

// Adding 0.5 and taking the floor rounds to the nearest integer, with halves going up. A plain
// cast would cut off the fraction and miss many entries by one: 57.19 gives 57 either way, but
// 32652.8 must give 32653.
int32_t Rounded(double v) { return static_cast<int32_t>(std::floor(v + 0.5)); }

const double kPi = 3.14159265358979323846;

}  // namespace

// The counts are asserted before the loops, because a shorter table would be read past its end.
TEST(GrNumeric, TablesFollowTheirFormulasExceptSineEntry21) {
    ASSERT_EQ(TANGENT_TABLE_COUNT, 450u);
    for (uint32_t i = 0; i < TANGENT_TABLE_COUNT; ++i) {
        SCOPED_TRACE(i);
        // The index is in tenths of a degree, so entry 449 is 44.9 degrees and the table stops
        // just short of 45, where the tangent reaches the full scale of 32767.
        EXPECT_EQ(TangentTable[i], Rounded(std::tan(i / 10.0 * kPi / 180.0) * 32767.0));
    }
    // The values the table is known by.
    EXPECT_EQ(TangentTable[1], 57);
    EXPECT_EQ(TangentTable[2], 114);
    EXPECT_EQ(TangentTable[3], 172);
    EXPECT_EQ(TangentTable[448], 32539);
    EXPECT_EQ(TangentTable[449], 32653);
    ASSERT_EQ(SINE_TABLE_COUNT, 91u);
    for (uint32_t n = 0; n < SINE_TABLE_COUNT; ++n) {
        SCOPED_TRACE(n);
        const int32_t formula = Rounded(std::sin(n * kPi / 180.0) * 16384.0);
        // The exact product for 21 degrees lies just above 5871.5, so the formula rounds to 5872
        // while the table holds 5871. Regenerating the table from the formula alone would change
        // that entry.
        EXPECT_EQ(SineTable[n], n == 21 ? formula - 1 : formula);
    }
    EXPECT_EQ(SineTable[21], 5871);
    EXPECT_EQ(SineTable[4], 1143);
    EXPECT_EQ(SineTable[89], 16382);
    EXPECT_EQ(SineTable[90], 16384);
}

TEST(GrNumeric, SampleValues) {
    const struct {
        int32_t a, b, r;
    } hypot[] = {{3, 4, 5}, {0, -7, 7}, {1, 1, 2}, {5, 0, 5}, {-3, -4, 5}, {2, 3, 4}, {INT32_MIN, 0, INT32_MAX},
                 {1000000, 1000000, 1414214}, {INT32_MAX, INT32_MAX, INT32_MAX}};
    // Fractions go up, not to the nearest: the root of 2 is 1.41 and gives 2. A result beyond 32
    // bits is held at INT32_MAX, which also covers INT32_MIN, whose magnitude has no positive
    // 32-bit value.
    for (const auto& c : hypot) {
        SCOPED_TRACE(c.a);
        EXPECT_EQ(GrHypot(c.a, c.b), c.r);
    }
    const struct {
        int16_t x, y, degrees;
    } angles[] = {{100, 0, 0},      {-100, 0, 180},    {0, 100, 90},   {0, -100, -90},  {100, 100, 45},
                  {-100, -100, -135}, {100, 58, 30},   {-100, 100, 135}, {100, -100, -45}, {58, 100, 60},
                  {-32768, 0, 180}, {-32768, -32768, -135}, {32767, 1, 0}, {1, 32767, 90}};
    // Results are whole degrees from -135 to 180 here, with the negative x axis giving 180 and not
    // -180. The nearest degree is taken: (58, 100) is 59.9 and gives 60. The -32768 rows matter
    // because that value cannot be negated within 16 bits.
    for (const auto& c : angles) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(GrAngleDegrees(c.x, c.y), c.degrees);
    }
    const struct {
        int32_t degrees, sine, cosine;
    } trig[] = {{30, 8192, 14189}, {210, -8192, -14189}, {0, 0, 16384}, {90, 16384, 0}, {21, 5871, 15296},
                {180, 0, -16384}, {270, -16384, 0}, {359, -286, 16382}, {-30, -8192, 14189}, {390, 8192, 14189}};
    // Sines are scaled by 16384. Angles outside 0 to 359 wrap, so -30 and 390 behave as 330 and
    // 30, and 21 degrees shows the kept table entry.
    for (const auto& c : trig) {
        SCOPED_TRACE(c.degrees);
        EXPECT_EQ(GrSine(c.degrees), c.sine);
        EXPECT_EQ(GrCosine(c.degrees), c.cosine);
    }
    const struct {
        ULONG format;
        uint32_t width, bytes;
    } scans[] = {{BMF_1BPP, 1, 4}, {BMF_24BPP, 3, 12}, {BMF_8BPP, 5, 8}, {BMF_32BPP, 3, 12},
                 {BMF_4BPP, 9, 8}, {BMF_16BPP, 2, 4},  {99, 33, 8},       {BMF_1BPP, 0, 0}};
    // Rows are padded to 4 bytes: three 24-bit pixels take 9 bytes and give 12. The unknown format
    // 99 gives what one bit per pixel would: 33 bits, hence 8 bytes.
    for (const auto& c : scans) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(GrScanLineBytes(c.format, c.width), c.bytes);
    }
    // SRCCOPY is 0x00CC0020, and the byte wanted is bits 16 to 23.
    EXPECT_EQ(GrRop3FromRasterOp(SRCCOPY), 0xCC);
    EXPECT_EQ(GrRop3FromRasterOp(0x00F00021), 0xF0);  // PATCOPY
    // The product is cut toward zero, so 7.5 gives 7 and -7.5 gives -7. Products out of range stop
    // at the 32-bit limits and NaN gives 0, since converting such floats directly is undefined in
    // C++.
    EXPECT_EQ(GrScaleFloat(2.5f, 3), 7);
    EXPECT_EQ(GrScaleFloat(-2.5f, 3), -7);
    EXPECT_EQ(GrScaleFloat(0.1f, 10), 1);
    EXPECT_EQ(GrScaleFloat(1e30f, 2), INT32_MAX);
    EXPECT_EQ(GrScaleFloat(-1e30f, 2), INT32_MIN);
    EXPECT_EQ(GrScaleFloat(std::nanf(""), 2), 0);
}

class GrTempSurface : public PlatTest {};

TEST_F(GrTempSurface, MadeTopDownWithoutHooksAndRemovedOnFailure) {
    UnitDevice unit;
    HDEV hdev = PlatEngineCreateDevice();
    ASSERT_NE(hdev, nullptr);
    // The new surface must report this device back, so it is set before the surface is made.
    unit.device()->engineDevice = hdev;
    HSURF handle = nullptr;
    SURFOBJ* so = GrCreateTempSurface(unit.device(), &handle, 33, 7, BMF_24BPP);
    ASSERT_NE(so, nullptr);
    ASSERT_NE(handle, nullptr);
    PLAT_ENGINE_SURFACE_INFO info{};
    ASSERT_TRUE(PlatEngineGetSurfaceInfo(handle, &info));
    EXPECT_EQ(info.iType, STYPE_BITMAP);
    EXPECT_EQ(info.iBitmapFormat, static_cast<ULONG>(BMF_24BPP));
    EXPECT_EQ(info.sizl.cx, 33);
    EXPECT_EQ(info.sizl.cy, 7);
    EXPECT_EQ(info.lDelta, static_cast<LONG>(GrScanLineBytes(BMF_24BPP, 33)));  // top-down: positive
    EXPECT_EQ(info.flHooks, 0u);
    EXPECT_EQ(info.hdev, hdev);
    // The surface comes back locked once, so the caller has to unlock it and then delete it by its
    // handle.
    EXPECT_EQ(info.locks, 1u);
    EngUnlockSurface(so);
    EXPECT_TRUE(EngDeleteSurface(handle));

    // A bitmap the engine refuses: null, the handle null, nothing left.
    PlatEngineSetBitmapLimit(64);
    // Starting from a handle that is not null proves that the failing call itself writes the null.
    handle = reinterpret_cast<HSURF>(1);
    EXPECT_EQ(GrCreateTempSurface(unit.device(), &handle, 100, 100, BMF_32BPP), nullptr);
    EXPECT_EQ(handle, nullptr);
    PlatEngineSetBitmapLimit(0);
    ULONG surfaces = 0, palettes = 0;
    // The first surface was deleted above and the second refused, so a count above 0 means one of
    // them was left behind.
    PlatEngineCountObjects(&surfaces, &palettes);
    EXPECT_EQ(surfaces, 0u);
    PlatEngineDeleteDevice(hdev);
}
