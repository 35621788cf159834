// Device-mode conversion: the standard conversions and their size protocol,
// the driver default (model defaults for a printer set up before, the
// first-use set-up under the settings mutex with the server's device mode
// and the stamps, holding no password), the settings upgrade of a printer
// with settings, and the sized copy.

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "option/opt_private_devmode.h"
#include "plat_test.h"
#include "ui_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kModelVersionAt = 357;
// qdmUserID, qdmJOBPassword, qdmPrnMethod, qdmSavePrintPassword.
constexpr size_t kUserIdAt = 597;
constexpr size_t kJobPasswordAt = 714;
constexpr size_t kMethodAt = 732;
constexpr size_t kSavePrintPasswordAt = 1108;

uint32_t u32_at(const Bytes& b, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// What the scripted set-up and server fetch saw and answer.
struct Script {
    int setupCalls = 0;
    uint32_t kind = 0xFFFFFFFF;
    uint32_t lockDepth = 0;
    uint32_t setupSwitch = 0;
    BOOL setupAnswer = TRUE;
    bool fetch = false;
    Bytes fetched;
    uint8_t serverKind = 0;
};
Script g_script;

BOOL scripted_setup(HANDLE, DEVMODEW*, uint32_t kind) {
    ++g_script.setupCalls;
    g_script.kind = kind;
    g_script.lockDepth = StgGetSettingsLockDepth();
    g_script.setupSwitch = PrnIsSetupInProgress();
    return g_script.setupAnswer;
}

BOOL scripted_fetch(DriverContext*, DEVMODEW* out, uint8_t* kind) {
    if (!g_script.fetch) return FALSE;
    std::memcpy(out, g_script.fetched.data(), DEVMODE_FULL_SIZE);
    *kind = g_script.serverKind;
    return TRUE;
}

class PrnConvert : public UiPrinterTest {
protected:
    void SetUp() override {
        UiPrinterTest::SetUp();
        g_script = Script{};
    }
    void TearDown() override {
        PrnOverrideSetupSeams(nullptr, nullptr);
        UiPrinterTest::TearDown();
    }
    Bytes ModelDevmode() {
        DriverContext* ctx = Context(0);
        return ctx != nullptr ? Bytes(ctx->values, ctx->values + DEVMODE_FULL_SIZE) : Bytes();
    }
    static DEVMODEW* Dm(Bytes& b) { return reinterpret_cast<DEVMODEW*>(b.data()); }
    static BOOL Convert(DEVMODEW* in, DEVMODEW* out, LONG* cb, DWORD mode, const WCHAR* name = u"P1") {
        return PrnConvertDevMode(const_cast<LPWSTR>(name), in, out, cb, mode);
    }
    // A terminal server as the version's suite bit tells it (XP x64).
    static void TerminalServer() {
        PlatSetProfileValue("OSMajor", "5");
        PlatSetProfileValue("OSMinor", "2");
        PlatSetProfileValue("ProductType", "1");
        PlatSetProfileValue("SuiteMask", "16");
        StgResetPlatformAnswers();
    }
    void StoreDevmode(Bytes dm) {
        PRINTER_INFO_8W info{Dm(dm)};
        ASSERT_TRUE(SetPrinterW(printer_, 8, reinterpret_cast<LPBYTE>(&info), 0));
    }
};

TEST_F(PrnConvert, TheNt351LayoutKeepsThePrivatePartAfter188Bytes) {
    Bytes in = ModelDevmode();
    ASSERT_EQ(in.size(), 1236u);
    Dm(in)->dmCopies = 4;
    {
        DriverContext* ctx = Context(0);
        ASSERT_NE(ctx, nullptr);
        ASSERT_EQ(Value(ctx, ITEM_qdmTonerSave), 0);
        OptSetItemValue(ctx, ITEM_qdmTonerSave, 1);
        in.assign(ctx->values, ctx->values + DEVMODE_FULL_SIZE);
        Dm(in)->dmCopies = 4;
    }
    Bytes out(1204 + 8, 0xCD);
    LONG cb = 1204;
    ASSERT_TRUE(Convert(Dm(in), Dm(out), &cb, CDM_CONVERT351));
    EXPECT_EQ(cb, 1204);
    const DEVMODEW* o = Dm(out);
    EXPECT_EQ(o->dmSpecVersion, 0x320);
    EXPECT_EQ(o->dmSize, 188);
    EXPECT_EQ(o->dmDriverVersion, 0x350);
    EXPECT_EQ(o->dmDriverExtra, 1016);
    EXPECT_EQ(o->dmCopies, 4);
    EXPECT_EQ(Bytes(out.begin() + 188, out.begin() + 1204), Bytes(in.begin() + 220, in.end()));
    EXPECT_EQ(Bytes(out.begin() + 1204, out.end()), Bytes(8, 0xCD));
    // Handed back, the layout brings its private settings with it.
    DriverContext* back = Context(0);
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(PrnMergeIncomingDevmode(back, o, MERGE_FLAG_ENABLE));
    EXPECT_EQ(Value(back, ITEM_qdmTonerSave), 1);
    EXPECT_EQ(Value(back, ITEM_dmCopies), 4);

    // Too small, or no output: the needed size and ERROR_INSUFFICIENT_BUFFER.
    for (DEVMODEW* target : {Dm(out), static_cast<DEVMODEW*>(nullptr)}) {
        cb = 1203;
        SetLastError(0);
        EXPECT_FALSE(Convert(Dm(in), target, &cb, CDM_CONVERT351));
        EXPECT_EQ(cb, 1204);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    }
}

TEST_F(PrnConvert, TheNt351LayoutNeedsAWholePrivatePart) {
    // Each input is in a block of exactly its stated length; the output
    // (with its guard bytes) stays as it was.
    const Bytes model = ModelDevmode();
    ASSERT_EQ(model.size(), 1236u);
    for (WORD extra : {0, 8, 1015, 1017}) {
        SCOPED_TRACE(extra);
        Bytes in(model.begin(), model.begin() + 220 + std::min<size_t>(extra, 1016));
        in.resize(220 + extra, 0);
        Dm(in)->dmDriverExtra = extra;
        Bytes out(1204 + 8, 0xCD);
        LONG cb = 1204;
        SetLastError(0);
        EXPECT_FALSE(Convert(Dm(in), Dm(out), &cb, CDM_CONVERT351));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        EXPECT_EQ(out, Bytes(1204 + 8, 0xCD));
    }
}

TEST_F(PrnConvert, SizeProtocolAndUnknownModes) {
    LONG cb = 0;
    SetLastError(0);
    EXPECT_FALSE(Convert(nullptr, nullptr, &cb, CDM_DRIVER_DEFAULT));
    EXPECT_EQ(cb, 1236);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_FALSE(Convert(nullptr, nullptr, nullptr, CDM_CONVERT));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    cb = 1236;
    Bytes in = ModelDevmode();
    Bytes out = in;
    SetLastError(0x1234);
    EXPECT_FALSE(Convert(Dm(in), Dm(out), &cb, 3));
    EXPECT_EQ(GetLastError(), 0x1234u);
    // CDM_CONVERT into a buffer smaller than the output's own sizes.
    cb = 1235;
    EXPECT_FALSE(Convert(Dm(in), Dm(out), &cb, CDM_CONVERT));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(PrnConvert, AConversionOfAPrinterWithoutSettingsIsThePlainCopy) {
    Bytes in = ModelDevmode();
    Bytes out = in;
    Dm(in)->dmCopies = 6;
    ASSERT_TRUE(DeleteFileW(kSampleSettingsIni) || GetLastError() == ERROR_FILE_NOT_FOUND);
    LONG cb = 1236;
    EXPECT_TRUE(Convert(Dm(in), Dm(out), &cb, CDM_CONVERT));
    EXPECT_EQ(cb, 1236);
    EXPECT_EQ(Dm(out)->dmCopies, 6);
    EXPECT_EQ(GetFileAttributesW(kSampleSettingsIni), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(Read(u"QUMAPrinterName").rc, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(PrnConvert, ASettingsUpgradeRecordsThePrinterAndStampsOnATerminalServer) {
    TerminalServer();
    Bytes in = ModelDevmode();
    Bytes out = in;
    ASSERT_TRUE(WritePrivateProfileStringW(u"P1", u"Marker", u"1", kSampleSettingsIni));
    LONG cb = 1236;
    PrnOverrideSetupSeams(scripted_setup, nullptr);
    EXPECT_TRUE(Convert(Dm(in), Dm(out), &cb, CDM_CONVERT));
    EXPECT_EQ(g_script.setupCalls, 0);  // the current version needs no set-up
    EXPECT_EQ(Read(u"QUMAPrinterName").rc, static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(Narrow(Ini(u"P1", u"DrvInstType")), "2");
    EXPECT_EQ(Narrow(Ini(u"P1", u"DrvInstVersion")), "7.68");
    EXPECT_EQ(Narrow(Ini(u"P1", u"DrvFirstInstTime")), "<absent>");

    // A device mode of another major version runs the set-up of kind 1.
    std::memcpy(in.data() + kModelVersionAt, "\xDE\x00\x00\x00", 4);  // 222: major 2
    EXPECT_TRUE(Convert(Dm(in), Dm(out), &cb, CDM_CONVERT));
    EXPECT_EQ(g_script.kind, PRN_SETUP_INITIALIZE);
    EXPECT_EQ(Narrow(Ini(u"P1", u"DrvInstType")), "1");
    g_script.setupAnswer = FALSE;
    WritePrivateProfileStringW(u"P1", u"DrvInstType", nullptr, kSampleSettingsIni);
    EXPECT_FALSE(Convert(Dm(in), Dm(out), &cb, CDM_CONVERT));
    EXPECT_EQ(Narrow(Ini(u"P1", u"DrvInstType")), "<absent>");
}

TEST_F(PrnConvert, TheDriverDefaultOfAPrinterSetUpBeforeIsTheModelsDevmode) {
    Bytes stored = ModelDevmode();
    Dm(stored)->dmCopies = 5;
    ASSERT_NO_FATAL_FAILURE(StoreDevmode(stored));
    const DWORD one = 1;
    Write(u"BatchInstallDone", REG_BINARY, &one, 4);
    PrnOverrideSetupSeams(scripted_setup, scripted_fetch);
    Bytes out(1236, 0xCD);
    LONG cb = 1236;
    ASSERT_TRUE(Convert(nullptr, Dm(out), &cb, CDM_DRIVER_DEFAULT));
    EXPECT_EQ(g_script.setupCalls, 0);
    EXPECT_EQ(Dm(out)->dmSize, 220);
    EXPECT_EQ(Dm(out)->dmDriverExtra, 1016);
    EXPECT_EQ(Dm(out)->dmCopies, 1);
}

TEST_F(PrnConvert, FirstUseRunsTheSetUpUnderTheMutexThenStamps) {
    TerminalServer();
    PrnOverrideSetupSeams(scripted_setup, nullptr);
    Bytes out(1236, 0);
    LONG cb = 1236;
    ASSERT_TRUE(Convert(nullptr, Dm(out), &cb, CDM_DRIVER_DEFAULT));
    EXPECT_EQ(g_script.setupCalls, 1);
    EXPECT_EQ(g_script.kind, PRN_SETUP_DRIVER_DEFAULT);
    EXPECT_GE(g_script.lockDepth, 1u);
    EXPECT_EQ(g_script.setupSwitch, 1u);
    EXPECT_EQ(PrnIsSetupInProgress(), 0u);
    // Place 2: both times are the same 14 digits.
    const std::string time = Narrow(Ini(u"P1", u"DrvInstTime"));
    EXPECT_EQ(time.size(), 14u);
    EXPECT_EQ(Narrow(Ini(u"P1", u"DrvFirstInstTime")), time);
    EXPECT_EQ(Narrow(Ini(u"P1", u"DrvInstType")), "1");

    // A failed set-up: FALSE, no stamps.
    WritePrivateProfileStringW(u"P1", nullptr, nullptr, kSampleSettingsIni);
    g_script.setupAnswer = FALSE;
    EXPECT_FALSE(Convert(nullptr, Dm(out), &cb, CDM_DRIVER_DEFAULT));
    EXPECT_EQ(Narrow(Ini(u"P1", u"DrvInstTime")), "<absent>");
}

TEST_F(PrnConvert, TheBuiltInSetUpHandsOutTheModelsDevmode) {
    Bytes out(1236, 0xCD);
    LONG cb = 1236;
    ASSERT_TRUE(Convert(nullptr, Dm(out), &cb, CDM_DRIVER_DEFAULT));
    // The model's device mode with the set-up's locale defaults of the
    // en-US sample machine: Letter, its paper and unit items, its form name,
    // its sides and its geometry at 600 dpi (215.9 x 279.4 mm: 5100 x 6600
    // dots, the printable area 100 dots in) as source and output paper.
    Bytes model = ModelDevmode();
    model[78] = DMPAPER_LETTER;
    model[580] = 1;
    model[581] = 1;
    const std::u16string form = u"Letter";
    std::fill(model.begin() + offsetof(DEVMODEW, dmFormName),
              model.begin() + offsetof(DEVMODEW, dmFormName) + sizeof(DEVMODEW::dmFormName), 0);
    std::memcpy(model.data() + offsetof(DEVMODEW, dmFormName), form.data(), form.size() * 2);
    const std::pair<size_t, uint32_t> geometry[] = {
        {376, 6600}, {380, 5100}, {384, 6400}, {388, 4900}, {392, 100}, {396, 100},  // items 40-45
        {404, 6600}, {408, 5100}, {412, 6400}, {416, 4900}, {420, 100}, {424, 100},  // items 47-52
        {1032, 2794}, {1036, 2159},                                                  // items 596, 597 (0.1 mm)
    };
    for (const auto& [at, value] : geometry) std::memcpy(model.data() + at, &value, sizeof value);
    const int16_t sides[] = {2794, 2159};  // dmPaperLength, dmPaperWidth (0.1 mm)
    std::memcpy(model.data() + offsetof(DEVMODEW, dmPaperLength), sides, sizeof sides);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 1218), Bytes(model.begin(), model.begin() + 1218));
}

TEST_F(PrnConvert, TheServersDevmodeByItsVersionClass) {
    TerminalServer();
    PrnOverrideSetupSeams(scripted_setup, scripted_fetch);
    const Bytes model = ModelDevmode();
    g_script.fetch = true;
    const struct {
        const char* name;
        uint32_t version;
        uint16_t driverExtra;
        uint8_t serverKind;
        short copies;        // in the output afterwards
        uint32_t outVersion;
        bool firstTime;      // stamps of place 2
    } cases[] = {
        {"current version: copied", 322, 1016, 0, 7, 322, true},
        {"client server kind: place 0", 322, 1016, 17, 7, 322, false},
        {"older minor: converted", 321, 1016, 0, 7, 322, true},
        {"other major: nothing copied", 222, 1016, 0, 1, 322, true},
        {"not this driver's sizes: the model's defaults", 322, 1000, 0, 1, 322, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WritePrivateProfileStringW(u"P1", nullptr, nullptr, kSampleSettingsIni);
        g_script.fetched = model;
        Dm(g_script.fetched)->dmCopies = 7;
        Dm(g_script.fetched)->dmDriverExtra = c.driverExtra;
        // A server's device mode of a locked job with its password and a
        // stored job's password in clear.
        g_script.fetched[kMethodAt] = 1;
        std::memcpy(g_script.fetched.data() + kUserIdAt, "USER1", 6);
        std::memcpy(g_script.fetched.data() + kJobPasswordAt, "4711", 5);
        std::memcpy(g_script.fetched.data() + kSavePrintPasswordAt, "0610", 5);
        std::memcpy(g_script.fetched.data() + kModelVersionAt, &c.version, 4);
        g_script.serverKind = c.serverKind;
        Bytes out = model;  // what the set-up wrote
        LONG cb = 1236;
        ASSERT_TRUE(Convert(nullptr, Dm(out), &cb, CDM_DRIVER_DEFAULT));
        EXPECT_EQ(Dm(out)->dmCopies, c.copies);
        EXPECT_EQ(Dm(out)->dmDriverExtra, 1016);
        EXPECT_EQ(u32_at(out, kModelVersionAt), c.outVersion);
        EXPECT_EQ(Ini(u"P1", u"DrvFirstInstTime") != u"<absent>", c.firstTime);
        // The driver default becomes the printer's default, which every
        // user reads: the job keeps its user ID and type, no password.
        const bool taken = c.copies == 7;
        EXPECT_EQ(out[kMethodAt], taken ? 1 : 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data() + kUserIdAt)), taken ? "USER1" : "");
        EXPECT_EQ(Bytes(out.begin() + kJobPasswordAt, out.begin() + kJobPasswordAt + 9), Bytes(9, 0));
        EXPECT_EQ(Bytes(out.begin() + kSavePrintPasswordAt, out.begin() + kSavePrintPasswordAt + 9), Bytes(9, 0));
    }
}

TEST_F(PrnConvert, TheSizedCopyTakesTheSmallerParts) {
    Bytes src = ModelDevmode();
    Dm(src)->dmCopies = 3;
    Bytes templ(188 + 500, 0);
    Dm(templ)->dmSpecVersion = 0x320;
    Dm(templ)->dmSize = 188;
    Dm(templ)->dmDriverVersion = 0x999;
    Dm(templ)->dmDriverExtra = 500;
    Bytes dst(1236, 0xCD);
    EXPECT_EQ(PrnCopyDevmodeSized(Dm(src), Dm(templ), Dm(dst)), 1);
    EXPECT_EQ(Dm(dst)->dmSize, 188);
    EXPECT_EQ(Dm(dst)->dmSpecVersion, 0x320);
    EXPECT_EQ(Dm(dst)->dmDriverExtra, 500);
    EXPECT_EQ(Dm(dst)->dmDriverVersion, 0x999);
    EXPECT_EQ(Dm(dst)->dmCopies, 3);
    EXPECT_EQ(Bytes(dst.begin() + 188, dst.begin() + 688), Bytes(src.begin() + 220, src.begin() + 720));
    EXPECT_EQ(dst[688], 0xCD);
    EXPECT_EQ(PrnCopyDevmodeSized(Dm(src), Dm(templ), nullptr), -1);
    Bytes plain(1236, 0);
    EXPECT_EQ(PrnCopyDevmodeSized(Dm(src), nullptr, Dm(plain)), 1);
    EXPECT_EQ(plain, src);
}

}  // namespace
