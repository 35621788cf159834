// The driver information interface of qumaexc.dll on the sample printer
// "P1" of Wine's spooler: levels from the API INI, a session's status set
// and read back, and the lists the installed model files feed. Each test loads the installed library from the driver
// directory, as a program does, and frees it, so its process-wide levels
// start afresh (this program is not linked with the library: the loader
// would hand back that copy). The answers are those of the Linux build.

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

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
        take("ExcGetExclusive", &getExclusive);
        take("ExcFreeExclusive", &freeExclusive);
        take("ExcGetWaterMarkList", &getWaterMarkList);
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
    decltype(&ExcGetExclusive) getExclusive = nullptr;
    decltype(&ExcFreeExclusive) freeExclusive = nullptr;
    decltype(&ExcGetWaterMarkList) getWaterMarkList = nullptr;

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

TEST_F(WineApiInfo, TheModelFilesFeedTheLists) {
    // The lists the installed model INI, its restore file and the preset
    // file feed, as a program asks them at level 16: the ten user sizes by
    // name and size (the INI's FreeSize sections, A4 portrait), the stamps
    // (the interface's own, then the INI's five built-in text stamps), the
    // preset the restore file lists (QMSTD.rsd, "Standard") and the
    // built-in stamps' PJL lines.
    SetApiLevel(L"16");
    InstalledApi api;
    ASSERT_NE(api.module(), nullptr) << GetLastError();
    ASSERT_NE(api.getCaps, nullptr);
    ASSERT_EQ(api.checkApiVer("P1"), 16);
    const ApiInitRecord rec{0xDEADBEEF, 16};
    ASSERT_EQ(api.init(1, &rec), 1);
    const int h = api.enable("P1");
    ASSERT_NE(h, 0);
    // A capability's answer and its buffer: a count of entries of `width` bytes.
    auto ask = [&](int id, int count, size_t width) {
        std::vector<uint8_t> buf(static_cast<size_t>(count) * width + 64, 0);
        EXPECT_EQ(api.getCaps(h, id, nullptr), count) << "capability " << id;
        EXPECT_EQ(api.getCaps(h, id, buf.data()), count) << "capability " << id;
        return buf;
    };
    auto names = [&](int id, int count) {
        const std::vector<uint8_t> buf = ask(id, count, 64);
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i) out.emplace_back(reinterpret_cast<const char*>(&buf[static_cast<size_t>(i) * 64]));
        return out;
    };
    auto values = [&](int id, int count, size_t perEntry) {
        const std::vector<uint8_t> buf = ask(id, count, perEntry * 4);
        std::vector<uint32_t> out(static_cast<size_t>(count) * perEntry);
        std::memcpy(out.data(), buf.data(), out.size() * 4);
        return out;
    };
    std::vector<std::string> paperNames{"A3", "A4", "A5", "A6", "B4 (JIS)", "B5 (JIS)", "Letter", "Legal",
                                        "Tabloid", "Statement", "Executive", "Folio", "8 1/4 x 13 in",
                                        "8 x 13 in", "16K", "Envelope #10", "Envelope Monarch", "Envelope DL",
                                        "Envelope C5", "Envelope C6", "Custom Size"};
    std::vector<uint32_t> paperSizes{2970, 4200, 2100, 2970, 1480, 2100, 1050, 1480, 2570, 3640, 1820, 2570,
                                     2159, 2794, 2159, 3556, 2794, 4318, 1397, 2159, 1842, 2667, 2159, 3302,
                                     2096, 3302, 2032, 3302, 1460, 2150, 1048, 2413, 984,  1905, 1100, 2200,
                                     1620, 2290, 1140, 1620, 2100, 2970};
    for (int n = 1; n <= 10; ++n) {
        paperNames.push_back("User Size " + std::to_string(n));
        paperSizes.insert(paperSizes.end(), {2100, 2970});
    }
    EXPECT_EQ(names(11, 31), paperNames);
    EXPECT_EQ(values(12, 31, 2), paperSizes);
    EXPECT_EQ(values(32, 6, 1), (std::vector<uint32_t>{256, 1, 2, 3, 4, 5}));
    EXPECT_EQ(names(33, 6), (std::vector<std::string>{"", "Confidential", "Copy", "Draft", "Urgent", "Final"}));
    EXPECT_EQ(values(85, 1, 1), (std::vector<uint32_t>{1}));
    EXPECT_EQ(names(86, 1), (std::vector<std::string>{"Standard"}));
    EXPECT_EQ(api.disable(h), 1);

    // The text stamps' PJL lines: one block a stamp, each ended by a NUL,
    // the list by another; each names its text and the INI's font.
    ExcHandle* exc = api.getExclusive("P1");
    ASSERT_NE(exc, nullptr);
    int32_t needed = -1;
    EXPECT_EQ(api.getWaterMarkList(exc, 0, 0, nullptr, &needed), 1);
    ASSERT_GT(needed, 2);
    std::vector<char> list(static_cast<size_t>(needed) + 8, 'x');
    EXPECT_EQ(api.getWaterMarkList(exc, 0, needed, list.data(), &needed), 0);
    api.freeExclusive(exc);
    ASSERT_EQ(list[static_cast<size_t>(needed) - 1], 0);
    std::vector<std::string> blocks;
    for (size_t at = 0; at + 1 < static_cast<size_t>(needed); at += blocks.back().size() + 1)
        blocks.emplace_back(list.data() + at);
    const char* texts[] = {"CONFIDENTIAL", "COPY", "DRAFT", "URGENT", "FINAL"};
    ASSERT_EQ(blocks.size(), std::size(texts));
    for (size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(texts[i]);
        EXPECT_NE(blocks[i].find(std::string("@PJL SET WMKTEXT = \"") + texts[i] + "\"\r\n"), std::string::npos) << blocks[i];
        EXPECT_NE(blocks[i].find("@PJL SET WMKFONT = \"Arial\"\r\n"), std::string::npos) << blocks[i];
    }
}

}  // namespace
