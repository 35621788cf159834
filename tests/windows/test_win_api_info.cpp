// The driver information interface of qumaexc.dll on the sample printer
// "P1" of Wine's spooler: levels from the API INI, a session's status set
// and read back. Each test loads the installed library from the driver
// directory, as a program does, and frees it, so its process-wide levels
// start afresh (this program is not linked with the library: the loader
// would hand back that copy). The answers are those of the Linux build.

#include <cstring>

#include "qumaexc.h"
#include "wine_printer_fixture.h"

namespace {

// The driver information interface of the installed qumaexc.dll, loaded
// from the driver directory as a program loads it and freed at the end, so
// that its process-wide levels start as in a new program.
class InstalledApi {
public:
    InstalledApi() : m_(LoadLibraryW((WinePrinterTest::DriverDirectory() + L"qumaexc.dll").c_str())) {
        take("QUMADrvCheckAPIVer", &checkApiVer);
        take("QUMADrvInit", &init);
        take("QUMADrvEnable", &enable);
        take("QUMADrvDisable", &disable);
        take("QUMADrvGetCaps", &getCaps);
        take("QUMADrvSetStatus", &setStatus);
        take("QUMADrvGetStatus", &getStatus);
        take("QUMADrvGetLastError", &getLastError);
    }
    ~InstalledApi() {
        if (m_ != nullptr) FreeLibrary(m_);
    }
    InstalledApi(const InstalledApi&) = delete;
    InstalledApi& operator=(const InstalledApi&) = delete;
    HMODULE module() const { return m_; }

    decltype(&QUMADrvCheckAPIVer) checkApiVer = nullptr;
    decltype(&QUMADrvInit) init = nullptr;
    decltype(&QUMADrvEnable) enable = nullptr;
    decltype(&QUMADrvDisable) disable = nullptr;
    decltype(&QUMADrvGetCaps) getCaps = nullptr;
    decltype(&QUMADrvSetStatus) setStatus = nullptr;
    decltype(&QUMADrvGetStatus) getStatus = nullptr;
    decltype(&QUMADrvGetLastError) getLastError = nullptr;

private:
    template <class F>
    void take(const char* name, F* slot) {
        if (m_ != nullptr) *slot = reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(m_, name)));
        EXPECT_NE(*slot, nullptr) << name;
    }
    HMODULE m_;
};

class WineApiInfo : public WinePrinterTest {
protected:
    // Writes [QUMAAPI] QUMAAPIVer into the API INI of the driver directory (null removes it).
    static void SetApiLevel(const WCHAR* value) {
        WritePrivateProfileStringW(L"QUMAAPI", L"QUMAAPIVer", value, (DriverDirectory() + L"QM52T419.ini").c_str());
    }
};

TEST_F(WineApiInfo, CheckApiVersionReadsTheApiIni) {
    InstalledApi api;
    ASSERT_NE(api.checkApiVer, nullptr);
    const struct {
        const WCHAR* value;  // null: no key
        int level;
    } cases[] = {{nullptr, 3}, {L"20", 16}, {L"-5", 3}, {L"12", 12}, {L"2", 2}, {L"0", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        SetApiLevel(c.value);
        EXPECT_EQ(api.checkApiVer("P1"), c.level);
    }
    EXPECT_EQ(api.checkApiVer(nullptr), 0);
    EXPECT_EQ(api.checkApiVer(""), 0);
}

TEST_F(WineApiInfo, SessionSetsAndReadsAStatus) {
    SetApiLevel(L"16");
    InstalledApi api;
    ASSERT_NE(api.module(), nullptr) << GetLastError();
    ASSERT_NE(api.getLastError, nullptr);
    ASSERT_EQ(api.checkApiVer("P1"), 16);
    const ApiInitRecord rec{0xDEADBEEF, 16};
    ASSERT_EQ(api.init(1, &rec), 1);
    const int h = api.enable("P1");
    ASSERT_NE(h, 0);
    uint8_t caps[64];
    std::memset(caps, 0xEE, sizeof caps);
    EXPECT_EQ(api.getCaps(h, 1, caps), 1);
    // Status 9: {version 0, value 4, switch 28}, 32 bytes.
    auto field = [](const uint8_t* r, size_t at) {
        uint32_t v;
        std::memcpy(&v, r + at, 4);
        return v;
    };
    uint8_t record[4096] = {};
    record[0] = 1;
    EXPECT_EQ(api.getStatus(h, 9, record, 1), 32);
    EXPECT_EQ(api.getLastError(h), 0);
    EXPECT_EQ(field(record, 0), 1u);
    EXPECT_EQ(field(record, 4), 1u);
    EXPECT_EQ(field(record, 28), 0u);
    std::memset(record, 0, sizeof record);
    record[0] = 1;
    record[4] = 3;
    unsigned char bits[64] = {};
    EXPECT_EQ(api.setStatus(h, 9, record, bits, 0), 0);
    EXPECT_EQ(api.getLastError(h), 0);
    for (unsigned char b : bits) EXPECT_EQ(b, 0);
    std::memset(record, 0, sizeof record);
    record[0] = 1;
    EXPECT_EQ(api.getStatus(h, 9, record, 1), 32);
    EXPECT_EQ(field(record, 4), 3u);
    // A query of a version newer than the row's fails with 6; a status
    // without query answers -1 and keeps the last error.
    std::memset(record, 0, sizeof record);
    record[0] = 5;
    EXPECT_EQ(api.getStatus(h, 2, record, 5), -1);
    EXPECT_EQ(api.getLastError(h), 6);
    record[0] = 1;
    EXPECT_EQ(api.getStatus(h, 36, record, 1), -1);
    EXPECT_EQ(api.getLastError(h), 6);
    EXPECT_EQ(api.disable(h), 1);
}

}  // namespace
