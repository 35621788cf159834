// The renderer's entry points and render device through the installed
// library: DrvEnableDriver and DrvQueryDriverInfo, the capability records
// and surface of three setting sets, and the marker test of every entry.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

#include "core_flavour.h"
#include "gr_ddi_order.h"
#include "gr_job_fixture.h"
#include "gr_private.h"
#include "plat_engine_test.h"

namespace {

const WCHAR kRenderer[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\qumagr.dll";

// The empty subclass gives these tests a suite name of their own while they keep the job fixture's
// setup and its printer_.
class GrDeviceTest : public GrJobTest {};

TEST_F(GrDeviceTest, EnableDriverAndQueryDriverInfo) {
    HMODULE m = LoadLibraryW(kRenderer);
    ASSERT_NE(m, nullptr);
    // The step through void (*)() keeps compilers from warning about a cast between unrelated
    // function types.
    auto enable = reinterpret_cast<PFN_DrvEnableDriver>(reinterpret_cast<void (*)()>(GetProcAddress(m, "DrvEnableDriver")));
    auto query =
        reinterpret_cast<PFN_DrvQueryDriverInfo>(reinterpret_cast<void (*)()>(GetProcAddress(m, "DrvQueryDriverInfo")));
    ASSERT_NE(enable, nullptr);
    ASSERT_NE(query, nullptr);
    DRVENABLEDATA ded{};
    SetLastError(0);
    // 0x2FFFF is the last value below the accepted 0x30000, so this pins the lower edge of the
    // version check.
    EXPECT_FALSE(enable(0x2FFFF, sizeof ded, &ded));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_DRIVER_LEVEL));
    // One byte short of the 16 that the structure takes on x64: two 4-byte numbers and an 8-byte
    // pointer.
    EXPECT_FALSE(enable(0x30000, 15, &ded));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    ASSERT_TRUE(enable(0x30000, 16, &ded));
    EXPECT_EQ(ded.iDriverVersion, 0x00030101u);
    // This has to stop the test on a mismatch, because the loop below reads 30 entries from the
    // returned table.
    ASSERT_EQ(ded.c, 30u);
    // Ties the literal 30 to the expected table, so that a change to its length breaks the build
    // instead of letting the loop run past its end.
    static_assert(std::size(kGrDdiOrder) == 30);
    for (ULONG i = 0; i < 30; ++i) {
        // The comparison goes index by index, so an entry that is present but in another place
        // fails too.
        EXPECT_EQ(ded.pdrvfn[i].iFunc, kGrDdiOrder[i]) << i;
        EXPECT_NE(ded.pdrvfn[i].pfn, nullptr) << i;
    }
    DWORD needed = 0;
    uint8_t buffer[4] = {};
    // A buffer of 3 bytes is too small, yet the call must still report the 4 bytes it needs so
    // that a caller can try again.
    EXPECT_FALSE(query(DRVQUERY_USERMODE, buffer, 3, &needed));
    EXPECT_EQ(needed, 4u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // The size is sufficient here; the null pointer alone leads to the same insufficient-buffer
    // answer.
    EXPECT_FALSE(query(DRVQUERY_USERMODE, nullptr, 4, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    ASSERT_TRUE(query(DRVQUERY_USERMODE, buffer, 4, &needed));
    // The answer is a 4-byte value, and its lowest byte comes first on x64, so the 1 is found in
    // buffer[0].
    EXPECT_EQ(buffer[0], 1);
    EXPECT_FALSE(query(2, buffer, 4, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    FreeLibrary(m);
}

TEST_F(GrDeviceTest, CapabilityRecordsAndSurfaceOfThreeSettingSets) {
    // The rows below fill these members by position, so a member added or moved here must be added
    // or moved in each row as well.
    struct Case {
        const char* name;
        std::vector<uint8_t> devmode;
        ULONG horzSize, horzRes, vertRes, bits, planes, colors, palRegs, logPixels, aspectXY, den, htSize, htFormat;
        POINTL offset;
        SIZEL phys;
        FLONG caps;
        USHORT dither;
        ULONG ditherFormat;
        ULONG paletteMode;
        USHORT surfaceType;
        ULONG surfaceFormat;
        SIZEL surfaceSize;
        FLONG hooks;
    };
    const Case cases[] = {
        // A4 at 600 dpi, colour, record mode: printable 4760 x 6815 at (100, 100).
        {"600 dpi colour record mode",
         Devmode({{ITEM_dmPrintQuality, 600}, {ITEM_dmColor, 2}, {ITEM_qdmColorProcess, 2}, {ITEM_qdmImagePrint, 0}}),
         static_cast<ULONG>(-201500), 4760, 6815, 24, 1, 0xFFFFFF, 0xFFFFFF, 600, 848, 24, 7, 6, {100, 100}, {4960, 7015},
         0x1F, 0, BMF_24BPP, PAL_BGR, STYPE_DEVICE, BMF_24BPP, {4760, 6815}, 0x24EB},
        // A4 at 1200 dpi, monochrome banding: 1-bit band of 288 rows.
        {"1200 dpi monochrome banding",
         Devmode({{ITEM_dmPrintQuality, 1200}, {ITEM_dmColor, 1}, {ITEM_qdmColorProcess, 1}, {ITEM_qdmImagePrint, 1}}),
         static_cast<ULONG>(-201500), 9521, 13631, 1, 1, 2, 2, 1200, 1696, 48, 11, 0, {200, 200}, {9921, 14031},
         0x430 | GCAPS_FORCEDITHER, 12, BMF_1BPP, PAL_INDEXED, STYPE_BITMAP, BMF_1BPP, {9521, 288}, 0x000B},
        // Monochrome record mode with reduced hooks: no DrvStretchBltROP.
        {"600 dpi monochrome record mode, reduced hooks",
         Devmode({{ITEM_dmPrintQuality, 600}, {ITEM_dmColor, 1}, {ITEM_qdmColorProcess, 1}, {ITEM_qdmHiddenFunc5, 1}}),
         static_cast<ULONG>(-201500), 4760, 6815, 1, 1, 2, 2, 600, 848, 24, 7, 6, {100, 100}, {4960, 7015}, 0x1F, 0,
         BMF_24BPP, PAL_BGR, STYPE_DEVICE, BMF_24BPP, {4760, 6815}, 0x04EB},
    };
    // One loaded renderer serves all three devices in turn, so the later cases also show that
    // nothing from an earlier device carries over into these records.
    HarnessRenderer r;
    std::string error;
    ASSERT_TRUE(HarnessLoadRenderer(kRenderer, &r, &error)) << error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HarnessDevice d;
        ASSERT_TRUE(HarnessEnableDevice(&r, printer_, reinterpret_cast<const DEVMODEW*>(c.devmode.data()), &d, &error))
            << error;
        const GDIINFO& g = d.gdi;
        EXPECT_EQ(g.ulVersion, 0x500u);
        EXPECT_EQ(g.ulTechnology, 2u);
        // A negative size is in micrometres: 4760 pixels at 600 dpi are 7.933 inches, about 201.5
        // mm, hence -201500. The 1200 dpi row has the same value although 9521 pixels are very
        // slightly wider.
        EXPECT_EQ(g.ulHorzSize, c.horzSize);
        EXPECT_EQ(g.ulHorzRes, c.horzRes);
        EXPECT_EQ(g.ulVertRes, c.vertRes);
        EXPECT_EQ(g.cBitsPixel, c.bits);
        EXPECT_EQ(g.cPlanes, c.planes);
        EXPECT_EQ(g.ulNumColors, c.colors);
        EXPECT_EQ(g.ulNumPalReg, c.palRegs);
        EXPECT_EQ(g.ulLogPixelsX, c.logPixels);
        EXPECT_EQ(g.ulAspectY, c.logPixels);
        // The diagonal of 600 by 600 is 848.5, cut to 848. At 1200 dpi the expected value is twice
        // that, 1696, and not the 1697 that cutting the true diagonal would give.
        EXPECT_EQ(g.ulAspectXY, c.aspectXY);
        EXPECT_EQ(g.flTextCaps, 0x581Fu);
        // The step grows with the resolution: 600 / 25 is 24 and 1200 / 25 is 48.
        EXPECT_EQ(g.denStyleStep, static_cast<LONG>(c.den));
        EXPECT_EQ(g.ptlPhysOffset.x, c.offset.x);
        EXPECT_EQ(g.ptlPhysOffset.y, c.offset.y);
        // The physical sheet is the printable area plus the offset on both sides: 4760 + 2 x 100 =
        // 4960, and at 1200 dpi 13631 + 2 x 200 = 14031.
        EXPECT_EQ(g.szlPhysSize.cx, c.phys.cx);
        EXPECT_EQ(g.szlPhysSize.cy, c.phys.cy);
        // Chromaticities are whole numbers with four implied decimals, so 6380 means 0.6380. The
        // dye value of 10000 below means 1.0 on the same scale.
        EXPECT_EQ(g.ciDevice.Red.x, 6380);
        EXPECT_EQ(g.ciDevice.AlignmentWhite.y, 3290);
        EXPECT_EQ(g.ciDevice.MagentaInCyanDye, 585);
        EXPECT_EQ(g.ciDevice.MagentaInYellowDye, 10000);
        EXPECT_EQ(g.ulPrimaryOrder, 4u);
        EXPECT_EQ(g.ulHTPatternSize, c.htSize);
        EXPECT_EQ(g.ulHTOutputFormat, c.htFormat);
        EXPECT_EQ(g.flHTFlags, 2u);
        const DEVINFO& i = d.devinfo;
        EXPECT_EQ(i.flGraphicsCaps, c.caps);
        EXPECT_EQ(i.cxDither, c.dither);
        EXPECT_EQ(i.cyDither, c.dither);
        EXPECT_EQ(i.iDitherFormat, c.ditherFormat);
        EXPECT_EQ(i.cFonts, 0u);
        EXPECT_EQ(i.lfDefaultFont.lfHeight, 0);
        ULONG mode = 0, entries[2] = {};
        // The count of 2 matches the array, which bounds what is written. A negative result is the
        // failure value, so 0 is accepted for a palette without entries.
        ASSERT_GE(PlatEngineGetPalette(i.hpalDefault, &mode, 2, entries), 0);
        EXPECT_EQ(mode, c.paletteMode);
        // Only the indexed palette has entries to compare: 0 is black and 1 is white. The PAL_BGR
        // rows leave the array untouched by these checks.
        if (mode == PAL_INDEXED) {
            EXPECT_EQ(entries[0], 0x000000u);
            EXPECT_EQ(entries[1], 0xFFFFFFu);
        }
        PLAT_ENGINE_SURFACE_INFO s{};
        ASSERT_TRUE(PlatEngineGetSurfaceInfo(d.surface, &s));
        EXPECT_EQ(s.iType, c.surfaceType);
        EXPECT_EQ(s.iBitmapFormat, c.surfaceFormat);
        EXPECT_EQ(s.sizl.cx, c.surfaceSize.cx);
        // In the banding case the surface is one band high, not one page: 288 rows, so the 13631
        // printable rows take 48 bands.
        EXPECT_EQ(s.sizl.cy, c.surfaceSize.cy);
        // Full and reduced hooks differ in a single bit: 0x24EB less 0x04EB is 0x2000, the hook
        // for DrvStretchBltROP.
        EXPECT_EQ(s.flHooks, c.hooks);
        EXPECT_EQ(s.banding, c.surfaceType == STYPE_BITMAP ? TRUE : FALSE);
        EXPECT_EQ(s.dhpdev, d.pdev);
        HarnessDisableDevice(&d);
    }
    HarnessUnloadRenderer(&r);
}

TEST_F(GrDeviceTest, EveryEntryRefusesADeviceWithABrokenMarker) {
    HarnessRenderer r;
    HarnessDevice d;
    std::string error;
    ASSERT_TRUE(HarnessLoadRenderer(kRenderer, &r, &error)) << error;
    ASSERT_TRUE(HarnessEnableDevice(&r, printer_, nullptr, &d, &error)) << error;
    // The device handle is the address of the RenderDevice itself, which lets the test reach its
    // markers directly.
    auto* device = static_cast<RenderDevice*>(d.pdev);
    // Entries that receive a surface instead of the handle have to find the device through its
    // dhpdev, so passing so covers that route to the marker test.
    SURFOBJ* so = d.so;
    DHPDEV pdev = d.pdev;
    RECTL rect = {0, 0, 1, 1};
    POINTL point = {0, 0};
    ULONG_PTR id = 1;
    struct Case {
        const char* name;
        std::function<bool()> refused;  // true when the call answered its failure value
    };
    // The lambdas capture by reference and run only in the loop below, after the marker is broken,
    // so all they use must outlive the vector. Most object arguments are null, which means the
    // marker has to be tested before any of them is used.
    const std::vector<Case> cases = {
        {"ResetPDEV", [&] { return !r.Get<PFN_DrvResetPDEV>(INDEX_DrvResetPDEV)(pdev, pdev); }},
        {"EnableSurface", [&] { return r.Get<PFN_DrvEnableSurface>(INDEX_DrvEnableSurface)(pdev) == nullptr; }},
        {"StartDoc", [&] { return !r.Get<PFN_DrvStartDoc>(INDEX_DrvStartDoc)(so, const_cast<LPWSTR>(u"x"), 1); }},
        {"StartPage", [&] { return !r.Get<PFN_DrvStartPage>(INDEX_DrvStartPage)(so); }},
        {"SendPage", [&] { return !r.Get<PFN_DrvSendPage>(INDEX_DrvSendPage)(so); }},
        {"EndDoc", [&] { return !r.Get<PFN_DrvEndDoc>(INDEX_DrvEndDoc)(so, 0); }},
        {"StartBanding", [&] { return !r.Get<PFN_DrvStartBanding>(INDEX_DrvStartBanding)(so, &point); }},
        {"NextBand", [&] { return !r.Get<PFN_DrvNextBand>(INDEX_DrvNextBand)(so, &point); }},
        {"BitBlt", [&] {
             return !r.Get<PFN_DrvBitBlt>(INDEX_DrvBitBlt)(so, nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr,
                                                           nullptr, nullptr, 0xCCCC);
         }},
        {"CopyBits",
         [&] { return !r.Get<PFN_DrvCopyBits>(INDEX_DrvCopyBits)(so, nullptr, nullptr, nullptr, &rect, &point); }},
        {"StretchBlt", [&] {
             return !r.Get<PFN_DrvStretchBlt>(INDEX_DrvStretchBlt)(so, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                                   nullptr, &rect, &rect, nullptr, 3);
         }},
        {"StretchBltROP", [&] {
             return !r.Get<PFN_DrvStretchBltROP>(INDEX_DrvStretchBltROP)(so, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                                         nullptr, &rect, &rect, nullptr, 3, nullptr,
                                                                         0xCCCC);
         }},
        // The path entries answer DDI_ERROR.
        {"StrokePath", [&] {
             // DDI_ERROR is nonzero, -1 as a BOOL, so a plain ! would take this failure for
             // success; the value itself has to be compared.
             return r.Get<PFN_DrvStrokePath>(INDEX_DrvStrokePath)(so, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                                  nullptr, 0x0D0D) == static_cast<BOOL>(DDI_ERROR);
         }},
        {"FillPath", [&] {
             // The mix 0x0D0D holds R2_COPYPEN, 13, in both bytes, for foreground and background
             // alike.
             return r.Get<PFN_DrvFillPath>(INDEX_DrvFillPath)(so, nullptr, nullptr, nullptr, nullptr, 0x0D0D, 0) ==
                    static_cast<BOOL>(DDI_ERROR);
         }},
        {"StrokeAndFillPath", [&] {
             return r.Get<PFN_DrvStrokeAndFillPath>(INDEX_DrvStrokeAndFillPath)(so, nullptr, nullptr, nullptr, nullptr,
                                                                                nullptr, nullptr, nullptr, 0x0D0D,
                                                                                0) == static_cast<BOOL>(DDI_ERROR);
         }},
        {"RealizeBrush", [&] {
             // The brush object is null and the device can only be reached through so, the second
             // argument.
             return !r.Get<PFN_DrvRealizeBrush>(INDEX_DrvRealizeBrush)(nullptr, so, nullptr, nullptr, nullptr, 0);
         }},
        {"TextOut", [&] {
             return !r.Get<PFN_DrvTextOut>(INDEX_DrvTextOut)(so, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                             nullptr, nullptr, 0x0D0D);
         }},
        {"Escape", [&] { return r.Get<PFN_DrvEscape>(INDEX_DrvEscape)(so, 8, 0, nullptr, 0, nullptr) == 0; }},
        {"QueryFont", [&] { return r.Get<PFN_DrvQueryFont>(INDEX_DrvQueryFont)(pdev, 0, 1, &id) == nullptr; }},
        {"QueryFontTree",
         [&] { return r.Get<PFN_DrvQueryFontTree>(INDEX_DrvQueryFontTree)(pdev, 0, 1, 2, &id) == nullptr; }},
        {"QueryFontData", [&] {
             return r.Get<PFN_DrvQueryFontData>(INDEX_DrvQueryFontData)(pdev, nullptr, 1, 0, nullptr, nullptr, 0) ==
                    static_cast<LONG>(FD_ERROR);
         }},
        {"IcmCreateColorTransform", [&] {
             return r.Get<PFN_DrvIcmCreateColorTransform>(INDEX_DrvIcmCreateColorTransform)(
                        pdev, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 0) == nullptr;
         }},
        {"IcmDeleteColorTransform", [&] {
             // An intact device answers TRUE for handles it does not hold, so the FALSE expected
             // here comes from the marker.
             return !r.Get<PFN_DrvIcmDeleteColorTransform>(INDEX_DrvIcmDeleteColorTransform)(pdev, nullptr);
         }},
    };
    // The start marker stays intact, so an entry that looked only at the start of the device would
    // accept it and fail this test.
    device->endMarker = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case expects the same error code, so without this reset one entry could pass on
        // the code left by the entry before it.
        SetLastError(0);
        EXPECT_TRUE(c.refused());
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    // CompletePDEV, DisableSurface and DisablePDEV change nothing of it.
    SetLastError(0);
    // This entry returns nothing, so the last error is the only sign of its refusal.
    r.Get<PFN_DrvCompletePDEV>(INDEX_DrvCompletePDEV)(pdev, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    r.Get<PFN_DrvDisablePDEV>(INDEX_DrvDisablePDEV)(pdev);
    // Reading the device here relies on DrvDisablePDEV having refused: had it gone ahead, this
    // memory would no longer belong to the device.
    EXPECT_EQ(device->startMarker, RENDER_DEVICE_MARKER);
    // The three that never use the device still answer.
    EXPECT_EQ(r.Get<PFN_DrvGetGlyphMode>(INDEX_DrvGetGlyphMode)(pdev, nullptr), static_cast<ULONG>(FO_GLYPHBITS));
    EXPECT_EQ(r.Get<PFN_DrvDitherColor>(INDEX_DrvDitherColor)(pdev, 0, 0, nullptr), static_cast<ULONG>(DCR_HALFTONE));
    // The same arguments give TRUE once the end marker is back, so the FALSE depends on the marker
    // alone.
    EXPECT_FALSE(r.Get<PFN_DrvQueryAdvanceWidths>(INDEX_DrvQueryAdvanceWidths)(pdev, nullptr, 0, nullptr, nullptr, 0));
    // The marker must be restored before the device is disabled, since DrvDisablePDEV leaves a
    // device with a broken marker in place.
    device->endMarker = RENDER_DEVICE_MARKER;
    EXPECT_TRUE(r.Get<PFN_DrvQueryAdvanceWidths>(INDEX_DrvQueryAdvanceWidths)(pdev, nullptr, 0, nullptr, nullptr, 0));
    HarnessDisableDevice(&d);
    HarnessUnloadRenderer(&r);
}

TEST_F(GrDeviceTest, EnableWithoutADevmodeAndFailedCreations) {
    HarnessRenderer r;
    HarnessDevice d;
    std::string error;
    ASSERT_TRUE(HarnessLoadRenderer(kRenderer, &r, &error)) << error;
    ASSERT_TRUE(HarnessEnableDevice(&r, printer_, nullptr, &d, &error)) << error;
    // Enabling works without a devmode, and the device then records that by keeping no copy, so
    // code that reads devmodeCopy must allow for null.
    EXPECT_EQ(static_cast<RenderDevice*>(d.pdev)->devmodeCopy, nullptr);
    // The same d is handed to the failing attempt below, so the first device has to be given up
    // before that.
    HarnessDisableDevice(&d);
    // A printer handle that names no printer: no context, no device, and
    // nothing of the half-built device stays.
    EXPECT_FALSE(HarnessEnableDevice(&r, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x4444)), nullptr, &d, &error));
    HarnessUnloadRenderer(&r);
}

}  // namespace
