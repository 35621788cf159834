// Device capabilities of the sample printer as an application asks them
// through DeviceCapabilitiesW (the stand-in spooler loads the installed
// qumaui.dll): every index with and without an output buffer, the printer
// data and lock answers, and stored device modes that are short or absent.
// Expected values are read off the sample description file, its UI strings
// and the model description by hand.

#include <cstring>
#include <string>
#include <vector>

#include "plat_test.h"
#include "ui_fixture.h"

namespace {

constexpr DWORD kNone = static_cast<DWORD>(-1);

class PrnCapabilities : public UiPrinterTest {
protected:
    static int Ask(WORD index, void* out = nullptr, const DEVMODEW* dm = nullptr) {
        return DeviceCapabilitiesW(u"P1", nullptr, index, static_cast<LPWSTR>(out), dm);
    }
    // The answer with a buffer, after a counting call gave n: the buffer is
    // written for exactly n entries of `size` bytes (0xCD sentinels after).
    template <class T>
    std::vector<T> Fill(WORD index, int n, size_t perEntry = 1) {
        std::vector<T> buf(static_cast<size_t>(n) * perEntry + 4);
        std::memset(buf.data(), 0xCD, buf.size() * sizeof(T));
        EXPECT_EQ(Ask(index, buf.data()), n) << "index " << index;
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
        for (size_t at = 0; at + cch <= slots.size(); at += cch)
            names.push_back(Narrow(std::u16string(slots.data() + at)));
        return names;
    }
    void StoreDevmode(std::vector<uint8_t> dm) {
        PRINTER_INFO_8W info{reinterpret_cast<DEVMODEW*>(dm.data())};
        ASSERT_TRUE(SetPrinterW(printer_, 8, reinterpret_cast<LPBYTE>(&info), 0));
    }
    void WriteByte(const WCHAR* name, uint8_t value) { Write(name, REG_BINARY, &value, 1); }
};

TEST_F(PrnCapabilities, SimpleAnswersNeedNoContext) {
    const struct {
        WORD index;
        int answer;
    } cases[] = {
        {0, -1},           {DC_SIZE, 220},         {DC_EXTRA, 1016},   {DC_VERSION, 0x401},
        {DC_DRIVER, 0x400}, {DC_FILEDEPENDENCIES, 0}, {DC_COPIES, 999},
        {DC_MANUFACTURER, -1}, {DC_MODEL, -1},     {DC_PRINTRATEUNIT, 1}, {DC_PRINTERMEM, -1},
        {DC_BINADJUST, -1}, {DC_EMF_COMPLIANT, -1}, {DC_DATATYPE_PRODUCED, -1}, {34, -1}, {0xFFFF, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(Ask(c.index), c.answer);
    }
    // The landscape rotation asks the printer's model whether it offers
    // landscape (the sample does; the program sweep's second model does not).
    EXPECT_EQ(Ask(DC_ORIENTATION), 90);
    // The custom-size limits, 1200-dpi dots rounded up to 0.1 mm: width
    // 3022-10204 dots (640-2160), length 6600-20408 (1397-4320).
    int16_t wl[2] = {};
    EXPECT_EQ(static_cast<DWORD>(Ask(DC_MINEXTENT, wl)), 640u | (1397u << 16));
    EXPECT_EQ(wl[0], 640);
    EXPECT_EQ(wl[1], 1397);
    EXPECT_EQ(static_cast<DWORD>(Ask(DC_MAXEXTENT, wl)), 2160u | (4320u << 16));
    EXPECT_EQ(wl[0], 2160);
    EXPECT_EQ(wl[1], 4320);
    WCHAR personality[34];
    std::memset(personality, 0xCD, sizeof personality);
    EXPECT_EQ(Ask(DC_PERSONALITY, personality), 1);
    EXPECT_EQ(Narrow(personality), "QUMA");
    for (int i = 4; i < 32; ++i) EXPECT_EQ(personality[i], 0) << i;
    EXPECT_EQ(personality[32], 0xCDCD);
    EXPECT_EQ(Ask(DC_PERSONALITY), 1);
}

TEST_F(PrnCapabilities, ListsOfTheSamplePrinter) {
    // The user paper sizes as the printer's set-up leaves them: ten A4
    // portrait sizes (9921 x 14031 dots, 2100 x 2970 tenths of a millimetre).
    ASSERT_TRUE(PrnRepairUserLists(Context(0)));
    // Papers: the thirty-one choices of the paper feature, none excluded:
    // twenty papers, the custom size and the ten user sizes (384-393).
    const std::vector<uint16_t> papers = {8,   9,   11,  70,  12,  13,  1,   5,   3,   6,   7,   14,  513, 514, 93, 20,
                                          37,  27,  28,  31,  256, 384, 385, 386, 387, 388, 389, 390, 391, 392, 393};
    ASSERT_EQ(Ask(DC_PAPERS), 31);
    EXPECT_EQ(Fill<uint16_t>(DC_PAPERS, 31), papers);
    ASSERT_EQ(Ask(DC_PAPERNAMES), 31);
    std::vector<std::string> names = {"A3",           "A4",           "A5",          "A6",        "B4 (JIS)",
                                      "B5 (JIS)",     "Letter",       "Legal",       "Tabloid",   "Statement",
                                      "Executive",    "Folio",        "8 1/4 x 13 in", "8 x 13 in", "16K",
                                      "Envelope #10", "Envelope Monarch", "Envelope DL", "Envelope C5", "Envelope C6",
                                      "Custom Size"};
    // A user size by its display name, the size apart (DC_PAPERSIZE).
    for (int i = 1; i <= 10; ++i) names.push_back("User Size " + std::to_string(i));
    EXPECT_EQ(Names(Fill<WCHAR>(DC_PAPERNAMES, 31, 64), 64), names);
    ASSERT_EQ(Ask(DC_PAPERSIZE), 31);
    const std::vector<POINT> sizes = Fill<POINT>(DC_PAPERSIZE, 31);
    const LONG expected[31][2] = {{2970, 4200}, {2100, 2970}, {1480, 2100}, {1050, 1480}, {2570, 3640},
                                  {1820, 2570}, {2159, 2794}, {2159, 3556}, {2794, 4318}, {1397, 2159},
                                  {1842, 2667}, {2159, 3302}, {2096, 3302}, {2032, 3302}, {1460, 2150},
                                  {1048, 2413}, {984, 1905},  {1100, 2200}, {1620, 2290}, {1140, 1620},
                                  {2100, 2970},  // custom: 9921 x 14031 dots
                                  {2100, 2970}, {2100, 2970}, {2100, 2970}, {2100, 2970}, {2100, 2970},
                                  {2100, 2970}, {2100, 2970}, {2100, 2970}, {2100, 2970}, {2100, 2970}};
    for (size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sizes[i].x, expected[i][0]);
        EXPECT_EQ(sizes[i].y, expected[i][1]);
    }
    // Bins: trays 2 and 3 (the one-step feeders') and the large-capacity
    // tray need options the printer does not have.
    ASSERT_EQ(Ask(DC_BINS), 3);
    EXPECT_EQ(Fill<uint16_t>(DC_BINS, 3), (std::vector<uint16_t>{7, 4, 1}));
    ASSERT_EQ(Ask(DC_BINNAMES), 3);
    EXPECT_EQ(Names(Fill<WCHAR>(DC_BINNAMES, 3, 24), 24),
              (std::vector<std::string>{"Auto Select", "Bypass Tray", "Tray 1"}));
    // The model's resolution list, as horizontal and vertical pairs.
    ASSERT_EQ(Ask(DC_ENUMRESOLUTIONS), 2);
    EXPECT_EQ(Fill<int32_t>(DC_ENUMRESOLUTIONS, 2, 2), (std::vector<int32_t>{600, 600, 1200, 1200}));
    EXPECT_EQ(static_cast<DWORD>(Ask(DC_FIELDS)), 0x7F03u);
    EXPECT_EQ(Ask(DC_TRUETYPE), 1);  // qdmFrontFunc bit 0 clear
    EXPECT_EQ(Ask(DC_COLLATE), 0);   // sorting needs a hard disk or memory
    EXPECT_EQ(Ask(DC_STAPLE), 0);
    EXPECT_EQ(Ask(DC_MEDIAREADY), 0);
    // Pages per sheet: one, and the two n-up kinds the model offers.
    ASSERT_EQ(Ask(DC_NUP), 3);
    EXPECT_EQ(Fill<DWORD>(DC_NUP, 3), (std::vector<DWORD>{1, 2, 4}));
    EXPECT_EQ(Ask(DC_PRINTRATE), 0);
    EXPECT_EQ(GetModuleHandleW(u"qumaui.dll"), nullptr);
}

TEST_F(PrnCapabilities, TheCallersDevmodeIsMergedFirst) {
    DriverContext* ctx = Context(0);
    ASSERT_NE(ctx, nullptr);
    std::vector<uint8_t> dm(ctx->values, ctx->values + DEVMODE_FULL_SIZE);
    auto* d = reinterpret_cast<DEVMODEW*>(dm.data());
    d->dmOrientation = DMORIENT_LANDSCAPE;
    EXPECT_EQ(Ask(DC_PAPERS, nullptr, d), 31);
    EXPECT_EQ(static_cast<DWORD>(Ask(DC_FIELDS, nullptr, d)), 0x7F03u);
    // A device mode the merge refuses as a whole fails the list answers;
    // the TrueType answer never merges it.
    d->dmSize = 20;
    EXPECT_EQ(Ask(DC_PAPERS, nullptr, d), -1);
    EXPECT_EQ(Ask(DC_FIELDS, nullptr, d), -1);
    EXPECT_EQ(Ask(DC_TRUETYPE, nullptr, d), 1);
}

TEST_F(PrnCapabilities, DuplexColourAndPrintRateFromThePrinter) {
    // "Duplex" missing: -1, not 0.
    EXPECT_EQ(Ask(DC_DUPLEX), -1);
    const DWORD zero = 0, one = 1;
    Write(u"Duplex", REG_BINARY, &zero, 4);
    EXPECT_EQ(Ask(DC_DUPLEX), 0);
    WriteByte(u"qdmLock000InfoBit", 1u << 5);  // duplex locked
    EXPECT_EQ(Ask(DC_DUPLEX), 1);
    WriteByte(u"qdmLock000InfoBit", 0);
    Write(u"Duplex", REG_BINARY, &one, 4);
    EXPECT_EQ(Ask(DC_DUPLEX), 1);

    // The print rate: "PPM" of the driver's section of the model INI.
    WCHAR ini[MAX_PATH] = {};
    ASSERT_TRUE(OptGetDriverDirectoryOf(printer_, ini, nullptr));
    lstrcatW(ini, u"QM52T419.ini");
    ASSERT_TRUE(WritePrivateProfileStringW(u"QUMA Sample Driver", u"PPM", u"45", ini));
    EXPECT_EQ(Ask(DC_PRINTRATE), 45);
    EXPECT_EQ(Ask(DC_PRINTRATEPPM), 45);
}

TEST_F(PrnCapabilities, StoredDevmodeForColourAndNup) {
    DriverContext* ctx = Context(0);
    ASSERT_NE(ctx, nullptr);
    std::vector<uint8_t> dm(ctx->values, ctx->values + DEVMODE_FULL_SIZE);
    EXPECT_EQ(Ask(DC_COLORDEVICE), -1);  // none stored

    dm[810] |= 1;  // a colour machine
    reinterpret_cast<DEVMODEW*>(dm.data())->dmColor = DMCOLOR_MONOCHROME;
    dm[446] = 2;  // qdmNUPPOSTKind
    ASSERT_NO_FATAL_FAILURE(StoreDevmode(dm));
    EXPECT_EQ(Ask(DC_COLORDEVICE), 1);
    WriteByte(u"qdmLock001InfoBit", 1);  // colour locked, and the stored one is monochrome
    EXPECT_EQ(Ask(DC_COLORDEVICE), 0);
    WriteByte(u"qdmLock001InfoBit", 0);
    dm[810] &= ~1;
    ASSERT_NO_FATAL_FAILURE(StoreDevmode(dm));
    EXPECT_EQ(Ask(DC_COLORDEVICE), 0);

    // The n-up kind locked: the rows of kind 0 and of the stored kind, and
    // the count query answers the same count.
    WriteByte(u"qdmLock000InfoBit", 1u << 3);
    ASSERT_EQ(Ask(DC_NUP), 2);
    EXPECT_EQ(Fill<DWORD>(DC_NUP, 2), (std::vector<DWORD>{1, 4}));
    dm[446] = 0;
    ASSERT_NO_FATAL_FAILURE(StoreDevmode(dm));
    ASSERT_EQ(Ask(DC_NUP), 1);
    EXPECT_EQ(Fill<DWORD>(DC_NUP, 1), (std::vector<DWORD>{1}));
    WriteByte(u"qdmLock000InfoBit", (1u << 3) | (1u << 4));  // all kinds allowed: those the model offers
    EXPECT_EQ(Ask(DC_NUP), 3);

    // A stored device mode shorter than the driver's counts as none.
    WriteByte(u"qdmLock000InfoBit", 1u << 3);
    std::vector<uint8_t> shortDm(dm.begin(), dm.begin() + 220 + 100);
    reinterpret_cast<DEVMODEW*>(shortDm.data())->dmDriverExtra = 100;
    ASSERT_NO_FATAL_FAILURE(StoreDevmode(shortDm));
    EXPECT_EQ(Ask(DC_COLORDEVICE), -1);
    EXPECT_EQ(Ask(DC_NUP), 0);
    DWORD untouched = 0xDEADBEEF;
    EXPECT_EQ(Ask(DC_NUP, &untouched), 0);
    EXPECT_EQ(untouched, 0xDEADBEEFu);
}

// A model whose description does not narrow the n-up kinds (no feature
// for them) prints every row of the table.
TEST_F(PrnCapabilities, NupOfAModelWithoutKindFeature) {
    const std::string qpd = "C/Windows/System32/spool/drivers/x64/3/QMSAMPLE.QPD";
    std::string text = ReadHostFile(qpd);
    const size_t open = text.find("*OpenUI *QPD_qdmNUPPOSTKind:");
    const std::string close = "*CloseUI: *QPD_qdmNUPPOSTKind";
    const size_t end = text.find(close, open);
    ASSERT_NE(open, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    text.erase(open, end + close.size() - open);
    WriteHostFile(qpd, text);
    ASSERT_EQ(Ask(DC_NUP), 5);
    EXPECT_EQ(Fill<DWORD>(DC_NUP, 5), (std::vector<DWORD>{1, 2, 4, 9, 16}));
}

TEST_F(PrnCapabilities, MediaReadyListsEachLoadedPaperOnce) {
    const DWORD on = 1;
    const uint16_t a4 = DMPAPER_A4, a3 = DMPAPER_A3;
    Write(u"Tray1Field", REG_BINARY, &on, 4);
    Write(u"Tray1Paper", REG_BINARY, &a4, 2);
    Write(u"Tray2Field", REG_BINARY, &on, 4);
    Write(u"Tray2Paper", REG_BINARY, &a3, 2);
    Write(u"Tray3Field", REG_BINARY, &on, 4);
    Write(u"Tray3Paper", REG_BINARY, &a4, 2);
    Write(u"Tray4Paper", REG_BINARY, &a3, 2);  // not installed
    ASSERT_EQ(Ask(DC_MEDIAREADY), 2);
    EXPECT_EQ(Names(Fill<WCHAR>(DC_MEDIAREADY, 2, 64), 64), (std::vector<std::string>{"A4", "A3"}));
}

TEST_F(PrnCapabilities, ListQueriesNeedThePrinterRecord) {
    // A printer handle without a record: the list answers fail, the simple
    // ones do not need it.
    EXPECT_EQ(PrnDeviceCapabilities(nullptr, nullptr, DC_PAPERS, nullptr, nullptr), kNone);
    EXPECT_EQ(PrnDeviceCapabilities(nullptr, nullptr, DC_SIZE, nullptr, nullptr), 220u);
    EXPECT_EQ(PrnDeviceCapabilities(nullptr, nullptr, DC_COLORDEVICE, nullptr, nullptr), kNone);
}

}  // namespace
