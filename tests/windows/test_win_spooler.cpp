// The sample printer in Wine's spooler: DocumentPropertiesW and
// DeviceCapabilitiesW, which the spooler answers by loading the printer's
// interface library (qumaui.dll) and calling DrvDocumentPropertySheets and
// DrvDeviceCapabilities. The answers are those the Linux stand-in's spooler
// gives for the same printer (an en-US machine: Letter by default).
//
// Wine 8's DeviceCapabilitiesW calls DrvDeviceCapabilities with a null
// printer handle and no device mode, where Windows passes the printer
// opened; without a printer the driver answers only what needs none. The
// lists of the printer are asked from the installed qumaui.dll's
// DrvDeviceCapabilities with the printer opened, as Windows' spooler asks.

#include <windows.h>
#include <winspool.h>

#include <cstring>
#include <string>
#include <vector>

#include "wine_printer_fixture.h"

namespace {

using DeviceCapabilitiesFn = DWORD(WINAPI*)(HANDLE, PWSTR, WORD, void*, PDEVMODEW);

class WineSpooler : public WinePrinterTest {
protected:
    // Through the spooler.
    static int Ask(WORD index, void* out = nullptr, const DEVMODEW* dm = nullptr) {
        return DeviceCapabilitiesW(L"P1", L"FILE:", index, static_cast<LPWSTR>(out), dm);
    }
    // Through the installed interface library, with the printer opened.
    int AskDriver(WORD index, void* out = nullptr) {
        HMODULE ui = LoadLibraryW((DriverDirectory() + L"qumaui.dll").c_str());
        EXPECT_NE(ui, nullptr) << GetLastError();
        if (ui == nullptr) return -2;
        auto caps = reinterpret_cast<DeviceCapabilitiesFn>(
            reinterpret_cast<void (*)()>(GetProcAddress(ui, "DrvDeviceCapabilities")));
        const int answer = caps != nullptr ? static_cast<int>(caps(printer_, const_cast<PWSTR>(L"P1"), index, out, nullptr)) : -2;
        FreeLibrary(ui);
        return answer;
    }
    // The answer with a buffer for the n entries of `perEntry` elements a
    // counting call gave (0xCD sentinels after them must stay).
    template <class T>
    std::vector<T> Fill(WORD index, int n, size_t perEntry = 1) {
        std::vector<T> buf(static_cast<size_t>(n) * perEntry + 4);
        std::memset(buf.data(), 0xCD, buf.size() * sizeof(T));
        EXPECT_EQ(AskDriver(index, buf.data()), n) << "index " << index;
        for (size_t i = static_cast<size_t>(n) * perEntry; i < buf.size(); ++i) {
            T sentinel;
            std::memset(&sentinel, 0xCD, sizeof sentinel);
            EXPECT_EQ(std::memcmp(&buf[i], &sentinel, sizeof sentinel), 0) << "index " << index << " past " << n;
        }
        buf.resize(static_cast<size_t>(n) * perEntry);
        return buf;
    }
    static std::vector<std::string> Names(const std::vector<WCHAR>& slots, size_t cch) {
        std::vector<std::string> names;
        for (size_t at = 0; at + cch <= slots.size(); at += cch) names.push_back(Narrow(WideString(slots.data() + at).c_str()));
        return names;
    }
};

TEST_F(WineSpooler, DocumentPropertiesReachTheDriver) {
    // The size: public part and the driver's private part.
    EXPECT_EQ(DocumentPropertiesW(nullptr, printer_, const_cast<LPWSTR>(L"P1"), nullptr, nullptr, 0), 1236);
    EXPECT_EQ(DocumentPropertiesW(nullptr, nullptr, const_cast<LPWSTR>(L"P1"), nullptr, nullptr, 0), 1236);
    // The printer's default device mode, as a program without a window gets it.
    std::vector<BYTE> out(1236 + 16, 0xA5);
    auto* dm = reinterpret_cast<DEVMODEW*>(out.data());
    ASSERT_EQ(DocumentPropertiesW(nullptr, printer_, const_cast<LPWSTR>(L"P1"), dm, nullptr, DM_OUT_BUFFER), IDOK);
    EXPECT_EQ(dm->dmSpecVersion, 0x401);
    EXPECT_EQ(dm->dmDriverVersion, 0x400);
    EXPECT_EQ(dm->dmSize, 220);
    EXPECT_EQ(dm->dmDriverExtra, 1016);
    EXPECT_EQ(dm->dmFields, 0x7F03u);
    // Wine sends no printer event at AddPrinterW, so the printer is never set
    // up: the first call follows it as a rename and keeps the model's A4.
    EXPECT_EQ(dm->dmPaperSize, DMPAPER_A4);
    EXPECT_EQ(dm->dmCopies, 1);
    EXPECT_EQ(dm->dmDefaultSource, 7);
    EXPECT_EQ(dm->dmPrintQuality, 600);
    EXPECT_EQ(dm->dmOrientation, DMORIENT_PORTRAIT);
    for (size_t i = 1236; i < out.size(); ++i) EXPECT_EQ(out[i], 0xA5) << "past the device mode at " << i;
    // A change merged in by the driver (DM_IN_BUFFER): landscape, 3 copies;
    // the driver turns the paper's length and width with the orientation.
    std::vector<BYTE> in(out.begin(), out.begin() + 1236);
    auto* inDm = reinterpret_cast<DEVMODEW*>(in.data());
    inDm->dmOrientation = DMORIENT_LANDSCAPE;
    inDm->dmCopies = 3;
    inDm->dmFields = DM_ORIENTATION | DM_COPIES;
    std::vector<BYTE> merged(1236, 0);
    auto* mergedDm = reinterpret_cast<DEVMODEW*>(merged.data());
    ASSERT_EQ(DocumentPropertiesW(nullptr, printer_, const_cast<LPWSTR>(L"P1"), mergedDm, inDm,
                                  DM_IN_BUFFER | DM_OUT_BUFFER),
              IDOK);
    EXPECT_EQ(mergedDm->dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(mergedDm->dmCopies, 3);
    EXPECT_EQ(mergedDm->dmPaperSize, DMPAPER_A4);
    EXPECT_EQ(mergedDm->dmPaperLength, 2100);
    EXPECT_EQ(mergedDm->dmPaperWidth, 2970);
}

TEST_F(WineSpooler, SimpleCapabilitiesNeedNoContext) {
    const struct {
        WORD index;
        int answer;
    } cases[] = {
        {DC_SIZE, 220},          {DC_EXTRA, 1016},    {DC_VERSION, 0x401}, {DC_DRIVER, 0x400},
        {DC_FILEDEPENDENCIES, 0}, {DC_COPIES, 999},   {DC_PRINTRATEUNIT, 1},
        {DC_MANUFACTURER, -1},   {DC_MODEL, -1},      {DC_PRINTERMEM, -1}, {DC_BINADJUST, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(Ask(c.index), c.answer);
    }
    int16_t wl[2] = {};
    EXPECT_EQ(static_cast<DWORD>(Ask(DC_MINEXTENT, wl)), 640u | (1397u << 16));
    EXPECT_EQ(static_cast<DWORD>(Ask(DC_MAXEXTENT, wl)), 2160u | (4320u << 16));
    EXPECT_EQ(wl[0], 2160);
    EXPECT_EQ(wl[1], 4320);
    WCHAR personality[32] = {};
    EXPECT_EQ(Ask(DC_PERSONALITY, personality), 1);
    EXPECT_EQ(Narrow(personality), "QUMA");
}

TEST_F(WineSpooler, ListsNeedThePrinterWineDoesNotPass) {
    // Through Wine's spooler, the printer-dependent answers find no printer.
    // The landscape rotation asks the model whether it offers landscape.
    for (WORD index : {DC_PAPERS, DC_BINS, DC_ENUMRESOLUTIONS, DC_FIELDS, DC_ORIENTATION}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(Ask(index), -1);
        EXPECT_NE(AskDriver(index), -1);
    }
}

TEST_F(WineSpooler, CapabilityListsOfTheSamplePrinter) {
    // Twenty papers, the custom size and the ten user sizes (384-393). Wine
    // sends no printer event, so the set-up that copies the model INI's user
    // sizes into the printer's settings never runs here (and would stop at
    // DeletePrinterDataW): only the first twenty-one are compared by name
    // and size. The user sizes the installed INI names are asked of the
    // driver information interface (win_api_info_tests).
    ASSERT_EQ(AskDriver(DC_PAPERS), 31);
    EXPECT_EQ(Fill<WORD>(DC_PAPERS, 31),
              (std::vector<WORD>{8,  9,  11, 70, 12,  13,  1,   5,   3,   6,   7,   14,  513, 514, 93,  20,
                                 37, 27, 28, 31, 256, 384, 385, 386, 387, 388, 389, 390, 391, 392, 393}));
    ASSERT_EQ(AskDriver(DC_PAPERNAMES), 31);
    std::vector<std::string> names = Names(Fill<WCHAR>(DC_PAPERNAMES, 31, 64), 64);
    names.resize(21);
    EXPECT_EQ(names, (std::vector<std::string>{"A3", "A4", "A5", "A6", "B4 (JIS)", "B5 (JIS)", "Letter", "Legal",
                                               "Tabloid", "Statement", "Executive", "Folio", "8 1/4 x 13 in",
                                               "8 x 13 in", "16K", "Envelope #10", "Envelope Monarch", "Envelope DL",
                                               "Envelope C5", "Envelope C6", "Custom Size"}));
    ASSERT_EQ(AskDriver(DC_PAPERSIZE), 31);
    const std::vector<POINT> sizes = Fill<POINT>(DC_PAPERSIZE, 31);
    const LONG expected[21][2] = {{2970, 4200}, {2100, 2970}, {1480, 2100}, {1050, 1480}, {2570, 3640},
                                  {1820, 2570}, {2159, 2794}, {2159, 3556}, {2794, 4318}, {1397, 2159},
                                  {1842, 2667}, {2159, 3302}, {2096, 3302}, {2032, 3302}, {1460, 2150},
                                  {1048, 2413}, {984, 1905},  {1100, 2200}, {1620, 2290}, {1140, 1620},
                                  {2100, 2970}};
    for (size_t i = 0; i < 21; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sizes[i].x, expected[i][0]);
        EXPECT_EQ(sizes[i].y, expected[i][1]);
    }
    ASSERT_EQ(AskDriver(DC_BINS), 3);
    EXPECT_EQ(Fill<WORD>(DC_BINS, 3), (std::vector<WORD>{7, 4, 1}));  // no one-step feeder: no Tray 2 or 3
    ASSERT_EQ(AskDriver(DC_BINNAMES), 3);
    EXPECT_EQ(Names(Fill<WCHAR>(DC_BINNAMES, 3, 24), 24),
              (std::vector<std::string>{"Auto Select", "Bypass Tray", "Tray 1"}));
    ASSERT_EQ(AskDriver(DC_ENUMRESOLUTIONS), 2);
    EXPECT_EQ(Fill<LONG>(DC_ENUMRESOLUTIONS, 2, 2), (std::vector<LONG>{600, 600, 1200, 1200}));
    EXPECT_EQ(static_cast<DWORD>(AskDriver(DC_FIELDS)), 0x7F03u);
    EXPECT_EQ(AskDriver(DC_TRUETYPE), 1);
    EXPECT_EQ(AskDriver(DC_COLLATE), 0);
    EXPECT_EQ(AskDriver(DC_STAPLE), 0);
    ASSERT_EQ(AskDriver(DC_NUP), 3);  // one page, and the sample's two n-up kinds
    EXPECT_EQ(Fill<DWORD>(DC_NUP, 3), (std::vector<DWORD>{1, 2, 4}));
}

}  // namespace
