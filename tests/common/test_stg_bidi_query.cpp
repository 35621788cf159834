// The bidirectional query against the module double (installed as
// qm4man64.dll in the sample driver's directory): the maps and the error
// table, the model check, the guards of the query, the full query's device
// items, default trays and summary, the restore after a failed query,
// answers that do not fit, the decision and the device query event of the
// job-type module.

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "option/opt_capabilities.h"
#include "option/opt_modules.h"
#include "option/option.h"
#include "plat_test.h"
#include "sample_printer_fixture.h"
#include "settings/settings.h"
#include "settings/stg_bidi_query.h"
#include "windows.h"

namespace {

const char kModuleHostPath[] = "C/Windows/System32/spool/drivers/x64/3/qm4man64.dll";
const char kModelIniHostPath[] = "C/Windows/System32/spool/drivers/x64/3/QM52T419.ini";
const WCHAR kFlagsIni[] = u"C:\\_quma\\QM00T171.ini";

// Device answers of a complete, well-formed printer: four trays (codes 3-6)
// with their papers, media and flags, memory, versions, the memory type and
// two custom media.
const char kPrinterAnswers[] =
    "[ModelName]\r\nName=QM Sample\r\n"
    "[Prop1]\r\nValues=3,4,5,6\r\n"
    "[Prop20]\r\nValues=23,22,0,9\r\n"
    "[Prop21]\r\nValues=6,4,0,1\r\n"
    "[Prop23]\r\nValues=1,0x24,4,0x200\r\n"
    "[Prop11]\r\nValues=268435456\r\n"
    "[Prop8]\r\nText=SYS 1.23\r\n"
    "[Prop80]\r\nValues=0,0\r\n"
    "[Prop81]\r\nValues=6,99\r\n"
    "[Prop82]\r\nNames=Heavy|Light\r\n"
    "[Prop83]\r\nValues=5,7\r\n"
    "[GroupProp258]\r\nValues=2\r\n"
    "[GroupProp2]\r\nText=EMU 2.0\r\n"
    "[GroupProp259]\r\nText=OTHER\r\n";

class StgBidiQuery : public SamplePrinterTest {
protected:
    void SetUp() override {
        SamplePrinterTest::SetUp();
        EnableBidi(true);
        InstallModule();
        ModelIni("Models=QM Sample\r\n");
        Configure(kPrinterAnswers);
    }
    void TearDown() override {
        for (DriverContext* ctx : contexts_)
            if (ctx != nullptr && ctx->work != nullptr) ctx->work->apiSession = nullptr;
        SamplePrinterTest::TearDown();
    }

    void EnableBidi(bool on) const {
        DWORD needed = 0;
        GetPrinterW(printer_, 2, nullptr, 0, &needed);
        std::vector<BYTE> buffer(needed);
        ASSERT_TRUE(GetPrinterW(printer_, 2, buffer.data(), needed, &needed));
        auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
        info->Attributes = on ? info->Attributes | PRINTER_ATTRIBUTE_ENABLE_BIDI
                              : info->Attributes & ~static_cast<DWORD>(PRINTER_ATTRIBUTE_ENABLE_BIDI);
        info->pDevMode = nullptr;
        info->pSecurityDescriptor = nullptr;
        ASSERT_TRUE(SetPrinterW(printer_, 2, buffer.data(), 0));
    }
    void InstallModule() const {
        std::ifstream in(std::string(QUMA_BUILD_DIR) + "/modules/bidi/qumabidi.so", std::ios::binary);
        ASSERT_TRUE(in) << "the bidirectional module double is not built";
        WriteHostFile(kModuleHostPath, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    // The model INI section of the sample driver.
    void ModelIni(const std::string& keys) const {
        WriteHostFile(kModelIniHostPath, "[QUMA Sample Driver]\r\n" + keys);
    }
    // The double's answers; the log goes to C:\Windows\Temp\bidi.log.
    // The first section of a name counts, so a test puts its own answers in
    // front of kPrinterAnswers.
    void Configure(const std::string& sections) const {
        WriteHostFile("C/qm4man64.ini", "[Log]\r\nPath=C:\\Windows\\Temp\\bidi.log\r\n" + sections);
        WriteHostFile("C/Windows/Temp/bidi.log", "");
    }
    std::vector<std::string> Log() const {
        std::vector<std::string> lines;
        std::istringstream in(ReadHostFile("C/Windows/Temp/bidi.log"));
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }
    bool Logged(const std::string& line) const {
        for (const std::string& l : Log())
            if (l == line) return true;
        return false;
    }
    void Switch(const WCHAR* key, const WCHAR* value) const {
        ASSERT_TRUE(WritePrivateProfileStringW(u"us", key, value, kSampleSettingsIni));
    }
    static void SetText(DriverContext* ctx, uint16_t id, const WCHAR* text) {
        OptSetItemText(ctx, OptFindItem(ctx, id), text);
    }
};

constexpr DWORD kFullRequestWithMedia = BIDI_REQUEST_FULL | BIDI_REQUEST_CUSTOM_MEDIA;

TEST(StgBidiQueryMaps, LookupsAndErrorTable) {
    const BidiCodeMapEntry map[] = {{7, 3}, {9, 3}, {5, 4}, {0, 0}};
    EXPECT_EQ(StgLookupDeviceCode(map, 3), 7u);  // the first row wins
    EXPECT_EQ(StgLookupDeviceCode(map, 4), 5u);
    EXPECT_EQ(StgLookupDeviceCode(map, 0), 0u);  // the end row is not a row
    EXPECT_EQ(StgLookupDeviceCode(nullptr, 3), 0u);
    EXPECT_EQ(StgMapDeviceTrayCode(3), 1u);
    EXPECT_EQ(StgMapDeviceTrayCode(6), 256u);
    EXPECT_EQ(StgMapDeviceTrayCode(1234), 0u);

    const struct {
        DWORD error;
        int32_t status;
    } cases[] = {{102, 0}, {14, 201}, {56, 201}, {10, 202}, {1, 200}, {5, 200}, {103, 200}, {0, 200}, {9999, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(StgMapBidiError(c.error), c.status);
    }
}

// The model INI decides which device names may be queried; a refused device
// records no error.
TEST_F(StgBidiQuery, ModelCheck) {
    const struct {
        const char* what;
        const char* modelKeys;  // the model INI keys
        const WCHAR* check;     // bIsBIDISupportForQUMAModel, null: absent (on)
        const char* device;     // the device's model name
        BOOL accepted;
    } cases[] = {
        {"no list, same name", "Models=QM Sample\r\n", nullptr, "QM Sample", TRUE},
        {"no list, other name", "Models=QM Sample\r\n", nullptr, "QM Other", FALSE},
        {"no list, check off", "Models=QM Sample\r\n", u"0", "QM Other", TRUE},
        {"listed name", "Models=QM Sample\r\nModels1=QM A\r\nModels2=QM B\r\n", nullptr, "QM B", TRUE},
        {"name not listed", "Models=QM Sample\r\nModels1=QM A\r\n", nullptr, "QM Sample", FALSE},
        {"case counts", "Models=QM Sample\r\nModels1=QM A\r\n", nullptr, "qm a", FALSE},
        {"list ends at a gap", "Models=QM Sample\r\nModels1=QM A\r\nModels3=QM C\r\n", nullptr, "QM C", FALSE},
        {"list with check off", "Models=QM Sample\r\nModels1=QM A\r\n", u"0", "QM A", FALSE},
        {"no driver model", "Models1=QM A\r\n", nullptr, "QM A", FALSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ModelIni(c.modelKeys);
        Switch(BIDI_SWITCH_MODEL_CHECK, c.check);
        Configure(std::string("[ModelName]\r\nName=") + c.device + "\r\n[Prop8]\r\nText=V9\r\n");
        DriverContext* ctx = Context();
        ApiSession session{};
        ctx->work->apiSession = &session;
        EXPECT_EQ(StgRunBidiQuery(0, BIDI_RUN_SHORT, ctx), c.accepted);
        EXPECT_EQ(Logged("request 260"), c.accepted == TRUE);
        EXPECT_EQ(Text(ctx, ITEM_qdmSystemVersion), c.accepted ? u"V9" : u"");
        EXPECT_EQ(session.lastError, 0);
        if (std::strcmp(c.modelKeys, "Models1=QM A\r\n") != 0) {
            EXPECT_TRUE(Logged("close 4660"));
        }
    }
}

TEST_F(StgBidiQuery, FullQueryFillsDeviceItemsAndFlags) {
    DriverContext* ctx = Context();
    ctx->work->modelFlags = 1;  // a model with custom media
    ASSERT_TRUE(StgQueryDeviceNoUi(ctx));
    EXPECT_TRUE(Logged("request " + std::to_string(kFullRequestWithMedia)));
    EXPECT_TRUE(Logged("group 15 1"));

    // Trays: installed, lock, orientation, media (code 4 maps to a medium the
    // media item does not list, code 0 means none).
    for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(Value(ctx, ITEM_qdmTrayField0 + i), 1) << i;
    EXPECT_EQ(Value(ctx, ITEM_qdmTrayField0 + 4), 0);
    EXPECT_EQ(Value(ctx, ITEM_qdmTrayLock0), 1);
    EXPECT_EQ(Value(ctx, ITEM_qdmTrayLock0 + 1), 0);
    EXPECT_EQ(Value(ctx, ITEM_qdmTrayOrient0 + 1), 1);  // paper code 22 is only in the second map
    EXPECT_EQ(Value(ctx, ITEM_qdmTray1Media), 257);
    EXPECT_EQ(Value(ctx, ITEM_qdmTray1Media + 1), 0);
    EXPECT_EQ(Value(ctx, ITEM_qdmTray1Media + 2), 0);
    EXPECT_EQ(Value(ctx, ITEM_qdmTray1Media + 3), 1);

    // Default trays: cover flagged on codes 4 and 5, 4 comes first; no
    // manual-feed tray gives code 3; reverse cover on code 6. Code 4 serves
    // chapter slot 1 (lock bit 1) and becomes the chapter default tray.
    EXPECT_EQ(Value(ctx, ITEM_qdmCoverDefTray), StgMapDeviceTrayCode(4));
    EXPECT_EQ(Value(ctx, ITEM_qdmMPDefTray), StgMapDeviceTrayCode(3));
    EXPECT_EQ(Value(ctx, ITEM_qdmReverseCoverDefTray), StgMapDeviceTrayCode(6));
    EXPECT_EQ(Value(ctx, ITEM_qdmTrayChapterSep1), 2);
    EXPECT_EQ(Value(ctx, ITEM_qdmTrayChapterSep2), 0);
    EXPECT_EQ(Value(ctx, ITEM_qdmChapterDefTray1), StgMapDeviceTrayCode(4));
    EXPECT_EQ(Value(ctx, ITEM_qdmBidiFunc), BIDI_SUMMARY_COVER | BIDI_SUMMARY_CHAPTER_SEP1 | BIDI_SUMMARY_REVERSE_COVER);

    EXPECT_EQ(Value(ctx, ITEM_qdmPrinterMemory), 262144);
    // 256 MB reported in KB is a choice of the memory list: its entry "256".
    EXPECT_EQ(OptGetItemUiValueById(ctx, ITEM_qdmPrinterMemory, nullptr), 604);
    EXPECT_EQ(Value(ctx, ITEM_qdmMemoryType), 0);
    EXPECT_EQ(Text(ctx, ITEM_qdmSystemVersion), u"SYS 1.23");
    EXPECT_EQ(Text(ctx, ITEM_qdmEmulationVersion), u"EMU 2.0");
    EXPECT_EQ(Text(ctx, ITEM_qdmOther), u"OTHER");

    EXPECT_EQ(Value(ctx, ITEM_wdmCustomMediaDataNum), 2);
    EXPECT_EQ(Value(ctx, ITEM_wdmCustomMedia1Quot), 257);
    EXPECT_EQ(Value(ctx, ITEM_wdmCustomMedia1Quot + 1), 1);  // unknown code
    EXPECT_EQ(Text(ctx, ITEM_wdmCustomMedia1Name), u"Heavy");
    EXPECT_EQ(Text(ctx, ITEM_wdmCustomMedia1Name + 1), u"Light");
    EXPECT_EQ(Value(ctx, ITEM_wdmMedia1NameCharSet), 5);
    EXPECT_EQ(Value(ctx, ITEM_wdmMedia1NameCharSet + 1), 7);

    // Bookkeeping: the flags in printer data, the items saved, no flags INI.
    EXPECT_EQ(Value(ctx, ITEM_qdmBiDirect), 1);
    Stored flag = Read(u"BidiFlag");
    ASSERT_EQ(flag.bytes.size(), 4u);
    EXPECT_EQ(flag.bytes[0], 1);
    ASSERT_EQ(Read(u"BidiFunc").bytes.size(), 1u);
    EXPECT_EQ(Read(u"BidiFunc").bytes[0], 0x45);
    Stored memory = Read(u"RAM");
    ASSERT_EQ(memory.bytes.size(), 4u);
    uint32_t saved = 0;
    std::memcpy(&saved, memory.bytes.data(), 4);
    EXPECT_EQ(saved, 262144u);
    EXPECT_EQ(Ini(u"P1", u"BidiFlag", kFlagsIni), u"<absent>");
    EXPECT_EQ(GetModuleHandleW(u"qm4man64.dll"), nullptr);
}

TEST_F(StgBidiQuery, OrdinaryUserKeepsResultsInFlagsIni) {
    DriverContext* ctx = Context();
    ASSERT_TRUE(PlatSetPrinterUserAccess(u"P1", FALSE));
    ASSERT_TRUE(PlatSetProfileValue("Administrator", "0"));
    ASSERT_TRUE(StgQueryDeviceNoUi(ctx));
    EXPECT_EQ(Value(ctx, ITEM_qdmBiDirect), 1);
    EXPECT_EQ(Read(u"BidiFlag").bytes.size(), 0u);
    EXPECT_EQ(Ini(u"P1", u"BidiFlag", kFlagsIni), u"1");
    EXPECT_EQ(Ini(u"P1", u"BidiFunc", kFlagsIni), u"69");
    EXPECT_EQ(Ini(u"P1", u"qdmPrinterMemory", kFlagsIni), u"262144");
}

// A step that cannot get its buffer fails the query: every device item,
// including those earlier steps wrote, is as before, and the versions are
// emptied.
TEST_F(StgBidiQuery, FailedFullQueryPutsItemsBack) {
    Configure(std::string("[Prop82]\r\nNames=Heavy\r\nNeeded=2000000\r\n") + kPrinterAnswers);
    DriverContext* ctx = Context();
    ctx->work->modelFlags = 1;
    OptSetItemValue(ctx, ITEM_qdmPrinterMemory, 1234);
    OptSetItemValue(ctx, ITEM_qdmTrayField0, 0);
    SetText(ctx, ITEM_qdmSystemVersion, u"OLD");
    std::vector<uint8_t> before(OptGetSection2(ctx), OptGetSection2(ctx) + OptGetSection2Size());
    OptSetItemValue(ctx, ITEM_qdmBiDirect, 1);

    EXPECT_FALSE(StgQueryDeviceNoUi(ctx));
    EXPECT_TRUE(Logged("getprop 82 size=0"));
    EXPECT_EQ(Value(ctx, ITEM_qdmBiDirect), 0);
    EXPECT_EQ(Text(ctx, ITEM_qdmSystemVersion), u"");
    EXPECT_EQ(Text(ctx, ITEM_qdmEmulationVersion), u"");
    SetText(ctx, ITEM_qdmSystemVersion, u"OLD");
    EXPECT_EQ(std::memcmp(before.data(), OptGetSection2(ctx), before.size()), 0);
    EXPECT_EQ(Read(u"BidiFlag").bytes.size(), 0u);
}

// The guards before the run, and the failures of the run, each with what the
// driver information API's last error holds afterwards.
TEST_F(StgBidiQuery, GuardsAndModuleFailures) {
    const struct {
        const char* what;
        bool bidiPrinter;
        bool module;
        const WCHAR* allowed;   // bIsBIDISupportForQUMA, null: absent (on)
        const char* answers;    // replaces the double's answers when given
        BOOL result;
        int64_t biDirect;
        int32_t lastError;
        bool requested;
    } cases[] = {
        {"switch off", true, true, u"0", nullptr, TRUE, 0, -1, false},
        {"printer without bidi", false, true, nullptr, nullptr, FALSE, 0, -1, false},
        {"no module", true, false, nullptr, nullptr, FALSE, 0, -1, false},
        {"init refuses", true, true, nullptr, "[Init]\r\nResult=0\r\n", FALSE, 0, -1, false},
        {"a slot missing", true, true, nullptr, "[Init]\r\nNullSlot=6\r\n", FALSE, 0, -1, false},
        {"open not ok", true, true, nullptr, "[Open]\r\nOk=0\r\n", FALSE, 0, -1, false},
        {"model name refused", true, true, nullptr, "[ModelName]\r\nResult=0\r\nError=10\r\n", FALSE, 0, 202, false},
        {"request refused", true, true, nullptr, "[Request]\r\nResult=0\r\nError=14\r\n", FALSE, 0, 201, true},
        {"request already set", true, true, nullptr, "[Request]\r\nResult=0\r\nError=102\r\n", TRUE, 1, -1, true},
        {"group refused", true, true, nullptr, "[Group]\r\nResult=0\r\nError=5\r\n", TRUE, 1, 200, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EnableBidi(c.bidiPrinter);
        if (c.module) InstallModule();
        else DeleteFileW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\qm4man64.dll");
        Switch(BIDI_SWITCH_ALLOWED, c.allowed);
        Configure((c.answers != nullptr ? std::string(c.answers) : std::string()) + kPrinterAnswers);
        DriverContext* ctx = Context();
        ApiSession session{};
        session.lastError = -1;
        ctx->work->apiSession = &session;
        SetText(ctx, ITEM_qdmSystemVersion, u"OLD");
        OptSetItemValue(ctx, ITEM_qdmBiDirect, 7);

        EXPECT_EQ(StgQueryDeviceNoUi(ctx), c.result);
        EXPECT_EQ(Value(ctx, ITEM_qdmBiDirect), c.biDirect);
        EXPECT_EQ(session.lastError, c.lastError);
        bool requested = false;
        for (const std::string& l : Log()) requested |= l.rfind("request ", 0) == 0;
        EXPECT_EQ(requested, c.requested);
        if (!c.bidiPrinter || !c.module || c.allowed != nullptr) {
            EXPECT_TRUE(Log().empty());
        }
        if (c.result == FALSE) {
            EXPECT_EQ(Text(ctx, ITEM_qdmSystemVersion), u"");
        }
        if (c.allowed != nullptr) {
            EXPECT_EQ(Text(ctx, ITEM_qdmSystemVersion), u"OLD");
        }
        if (c.answers != nullptr && std::strstr(c.answers, "[Group]") != nullptr) {
            EXPECT_EQ(Text(ctx, ITEM_qdmEmulationVersion), u"");  // the group was never asked
        }
        EXPECT_EQ(GetModuleHandleW(u"qm4man64.dll"), nullptr);
        ctx->work->apiSession = nullptr;
    }
}

TEST_F(StgBidiQuery, ConnectedConfigSyncSkipsTheQuery) {
    PlatSetProfileValue("OSMajor", "5");
    PlatSetProfileValue("OSMinor", "2");
    PlatSetProfileValue("SuiteMask", "16");
    StgResetPlatformAnswers();
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, CONFIG_SYNC_REGISTRY_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    const DWORD one = 1;
    ASSERT_EQ(RegSetValueExW(key, u"NWBIDI_FLG", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
    RegCloseKey(key);
    WriteHostFile("C/Windows/System32/NWBIDISS.dll", "module");
    Write(u"TivlenConnection", REG_BINARY, &one, 4);

    DriverContext* ctx = Context();
    SetText(ctx, ITEM_qdmSystemVersion, u"OLD");
    OptSetItemValue(ctx, ITEM_qdmBiDirect, 7);
    EXPECT_TRUE(StgQueryDeviceNoUi(ctx));
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(Value(ctx, ITEM_qdmBiDirect), 7);
    EXPECT_EQ(Text(ctx, ITEM_qdmSystemVersion), u"OLD");
    StgResetPlatformAnswers();
}

// Counts larger than the data, an error answer, an unterminated model name
// and a custom-media name longer than its item: the query stays inside what
// was delivered.
TEST_F(StgBidiQuery, AnswersThatDoNotFit) {
    const std::string longName(300, 'N');
    Configure("[ModelName]\r\nName=QM Sample\r\n"
              "[Prop1]\r\nValues=3,4\r\nCount=1000\r\n"
              "[Prop20]\r\nValues=23\r\n"
              "[Prop21]\r\nValues=6,6\r\nResult=-1\r\n"
              "[Prop23]\r\nValues=1,1\r\n"
              "[Prop2]\r\nValues=5,6,7\r\nCount=100000\r\nNeeded=4\r\n"
              "[Prop11]\r\nValues=2048\r\nNeeded=2\r\n"
              "[Prop80]\r\nValues=0,0,0\r\nCount=500\r\n"
              "[Prop81]\r\nValues=6\r\n"
              "[Prop82]\r\nNames=" + longName + "\r\n"
              "[Prop83]\r\nValues=1,2\r\nCount=64\r\n" + kPrinterAnswers);
    DriverContext* ctx = Context();
    ctx->work->modelFlags = 1;
    OptSetItemValue(ctx, ITEM_qdmPrinterMemory, 77);
    ASSERT_TRUE(StgQueryDeviceNoUi(ctx));
    EXPECT_EQ(Value(ctx, ITEM_qdmTrayField0), 1);
    EXPECT_EQ(Value(ctx, ITEM_qdmTrayField0 + 1), 1);
    // The media array answered -1: no tray has details, so no lock.
    EXPECT_EQ(Value(ctx, ITEM_qdmTrayLock0), 0);
    EXPECT_EQ(Value(ctx, ITEM_qdmPrinterMemory), 77);  // fewer than 4 bytes
    // At most the table's rows; only the media delivered are filled.
    const auto rows = static_cast<int64_t>(Value(ctx, ITEM_wdmCustomMediaDataNum));
    EXPECT_GT(rows, 0);
    EXPECT_LE(rows, 16);
    EXPECT_EQ(Value(ctx, ITEM_wdmCustomMedia1Quot), 257);
    EXPECT_EQ(Value(ctx, ITEM_wdmCustomMedia1Quot + 1), 1);
    EXPECT_EQ(Value(ctx, ITEM_wdmMedia1NameCharSet + 1), 2);
    EXPECT_EQ(Value(ctx, ITEM_wdmMedia1NameCharSet + 2), 0);
    const std::u16string name = Text(ctx, ITEM_wdmCustomMedia1Name);
    EXPECT_EQ(name.size(), 256u);
    EXPECT_EQ(Text(ctx, ITEM_wdmCustomMedia1Name + 1), u"");

    // A model name that fills the whole buffer is cut, not read past.
    Configure(std::string("[ModelName]\r\nName=") + std::string(40, 'M') + "\r\n");
    ModelIni("Models=" + std::string(32, 'M') + "\r\n");
    EXPECT_TRUE(StgRunBidiQuery(0, BIDI_RUN_SHORT, Context()));
}

TEST_F(StgBidiQuery, DecisionFollowsTheRememberedFlag) {
    const DWORD set = 1;
    const struct {
        const char* what;
        bool printerFlag;
        const WCHAR* iniFlag;  // flags INI "BidiFlag", null: absent
        int64_t serverClient;
        BOOL allowQuery;
        BOOL result;
        int64_t biDirect;
        bool queried;
    } cases[] = {
        {"printer data set", true, nullptr, 0, TRUE, TRUE, 1, false},
        {"flags INI clear wins", true, u"0", 0, FALSE, FALSE, 0, false},
        {"server client reads printer data", true, u"0", 1, TRUE, TRUE, 1, false},
        {"flags INI set", false, u"1", 0, TRUE, TRUE, 1, false},
        {"nothing remembered, asks", false, nullptr, 0, TRUE, TRUE, 1, true},
        {"nothing remembered, may not ask", false, nullptr, 0, FALSE, FALSE, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Configure(kPrinterAnswers);
        const DWORD value = c.printerFlag ? set : 0;
        Write(u"BidiFlag", REG_BINARY, &value, 4);
        ASSERT_TRUE(WritePrivateProfileStringW(u"P1", u"BidiFlag", c.iniFlag, kFlagsIni));
        DriverContext* ctx = Context();
        OptSetItemValue(ctx, ITEM_qdmServerClientMode, c.serverClient);
        OptSetItemValue(ctx, ITEM_qdmBiDirect, 7);
        EXPECT_EQ(StgDecideBidi(ctx, c.allowQuery), c.result);
        EXPECT_EQ(Value(ctx, ITEM_qdmBiDirect), c.biDirect);
        EXPECT_EQ(!Log().empty(), c.queried);
    }
}

// The job-type module answers the pages' device query event with the query's
// result.
TEST_F(StgBidiQuery, DeviceQueryEventRunsTheQuery) {
    DriverContext* ctx = Context();
    ModuleEventDeviceQuery arg{nullptr, 0};
    EXPECT_NE(OptBroadcastModuleEvent(ctx, OPT_EVENT_QUERY_DEVICE_WITH_UI, &arg), 0);
    EXPECT_EQ(arg.result, 1u);
    EXPECT_TRUE(Logged("request " + std::to_string(BIDI_REQUEST_FULL)));  // a model without custom media
    EXPECT_FALSE(Logged("getprop 80 size=0"));
    EXPECT_EQ(Value(ctx, ITEM_qdmBiDirect), 1);

    Configure(std::string("[Open]\r\nOk=0\r\n") + kPrinterAnswers);
    ModuleEventDeviceQuery refused{nullptr, 0};
    OptBroadcastModuleEvent(Context(), OPT_EVENT_QUERY_DEVICE_WITH_UI, &refused);
    EXPECT_EQ(refused.result, 0u);
}

TEST_F(StgBidiQuery, DefaultTraysGoToTheInputTrays) {
    DriverContext* ctx = Context();
    const struct {
        uint16_t from;
        int64_t value;
        uint16_t to[2];
    } copies[] = {
        {ITEM_qdmCoverDefTray, 3, {ITEM_qdmCoverInputTray, ITEM_qdmBackCoverInputTray}},
        {ITEM_qdmMPDefTray, 2, {ITEM_qdmMPInputTray, 0}},
        {ITEM_qdmReverseCoverDefTray, 256, {ITEM_qdmReverseCoverInputTray, 0}},
        {ITEM_qdmChapterDefTray1, 5, {ITEM_wdmChapterTray, 0}},
    };
    for (const auto& c : copies) OptSetItemValue(ctx, c.from, c.value);

    // A configured batch-install restore file keeps the input trays.
    ASSERT_TRUE(WritePrivateProfileStringW(u"P1", u"BatchInstRst", u"batch.rsr", kSampleSettingsIni));
    for (const auto& c : copies) OptSetItemValue(ctx, c.to[0], 11);
    StgApplyDefaultTrays(ctx);
    for (const auto& c : copies) EXPECT_EQ(Value(ctx, c.to[0]), 11) << c.to[0];

    ASSERT_TRUE(WritePrivateProfileStringW(u"P1", u"BatchInstRst", nullptr, kSampleSettingsIni));
    StgApplyDefaultTrays(ctx);
    for (const auto& c : copies) {
        for (uint16_t to : c.to) {
            if (to == 0) continue;
            SCOPED_TRACE(to);
            EXPECT_EQ(Value(ctx, to), c.value);
        }
    }
}


// Runs on several threads at once each load and unload the module; one
// thread's unload never takes the table from a run still under way on
// another.
TEST_F(StgBidiQuery, QueriesOnSeveralThreads) {
    // No log: the double's appends would contend for the file.
    WriteHostFile("C/qm4man64.ini", "[ModelName]\r\nName=QM Sample\r\n[Prop8]\r\nText=SYS 1.23\r\n"
                                    "[GroupProp2]\r\nText=EMU 2.0\r\n");
    constexpr int kThreads = 4;
    constexpr int kRuns = 25;
    std::vector<DriverContext*> ctxs;
    for (int t = 0; t < kThreads; ++t) {
        ctxs.push_back(Context());
        ASSERT_NE(ctxs.back(), nullptr);
    }
    int failed[kThreads] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRuns; ++r) {
                SetText(ctxs[t], ITEM_qdmSystemVersion, u"");
                if (!StgRunBidiQuery(0, BIDI_RUN_SHORT, ctxs[t]) || Text(ctxs[t], ITEM_qdmSystemVersion) != u"SYS 1.23")
                    ++failed[t];
                if (!StgIsBidiPortReachable(ctxs[t], 0)) ++failed[t];
            }
        });
    }
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failed[t], 0) << "thread " << t;
        EXPECT_EQ(Text(ctxs[t], ITEM_qdmEmulationVersion), u"EMU 2.0") << "thread " << t;
    }
}

}  // namespace

TEST_F(StgBidiQuery, ShippedModelIniLetsThePrinterBeAskedAndItsOptionsInstalled) {
    // The model INI as the sample ships it, not the fixture's.
    std::ifstream in(std::string(QUMA_SOURCE_DIR) + "/models/sample/QM52T419.ini", std::ios::binary);
    ASSERT_TRUE(in);
    WriteHostFile(kModelIniHostPath, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    // The printer reports a duplex unit, a large capacity tray, a finisher
    // with its punch unit, and a code the sample does not know.
    Configure(std::string("[Prop2]\r\nValues=101,103,110,111,999\r\n") + kPrinterAnswers);
    DriverContext* ctx = Context();
    const struct {
        uint16_t item;
        int64_t value;
    } expected[] = {
        {ITEM_qdmSourceOptionTypeDuplex, 1},  {ITEM_qdmSourceOptionTypeLCT1, 1},
        {ITEM_qdmOutputOption2TypeFin_QB, 1}, {ITEM_qdmOutputOption2TypeFIN3NA, 1},
        {ITEM_qdmSourceOptionType2Step, 0},   {ITEM_qdmOutputOptionTypeHDD, 0},
    };
    for (const auto& e : expected) OptSetItemValue(ctx, e.item, 1 - e.value);
    ASSERT_TRUE(StgQueryDeviceNoUi(ctx));
    EXPECT_EQ(Text(ctx, ITEM_qdmSystemVersion), u"SYS 1.23");
    for (const auto& e : expected) {
        SCOPED_TRACE(e.item);
        EXPECT_EQ(Value(ctx, e.item), e.value);
    }
}

// The model INI's map of installed-option codes: well-formed keys naming a
// source or output option type, the first of a repeated code; other keys,
// other items and unknown names are not taken.
TEST_F(StgBidiQuery, TheModelIniMapsInstalledOptionCodesToTheirItems) {
    ModelIni("Models=QM Sample\r\n"
             "Option101=qdmSourceOptionTypeDuplex\r\n"
             "option7=QDMOUTPUTOPTIONTYPEHDD\r\n"          // key and name in any case
             "Option101=qdmOutputOptionTypeHDD\r\n"        // a repeated code: the first counts
             "Option4294967295=qdmSourceOptionTypeLCT1\r\n"
             "Option4294967296=qdmSourceOptionType2Step\r\n"  // past 32 bits
             "Option0=qdmSourceOptionType2Step\r\n"
             "Option=qdmSourceOptionType2Step\r\n"
             "Option12x=qdmSourceOptionType2Step\r\n"
             "Option 13=qdmSourceOptionType2Step\r\n"
             "Option14=dmCopies\r\n"                       // not an installed option
             "Option15=qdmPrinterMemory\r\n"
             "Option16=qdmNoSuchItem\r\n"
             "Option17=\r\n");
    std::vector<BidiOptionItem> map;
    StgReadBidiOptionMap(Context(), &map);
    const BidiOptionItem expected[] = {
        {ITEM_qdmSourceOptionTypeDuplex, 101}, {ITEM_qdmOutputOptionTypeHDD, 7}, {ITEM_qdmSourceOptionTypeLCT1, 4294967295u}};
    ASSERT_EQ(map.size(), std::size(expected));
    for (size_t i = 0; i < map.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(map[i].item, expected[i].item);
        EXPECT_EQ(map[i].optionCode, expected[i].optionCode);
    }

    // Another model's own codes install its items through the query.
    Configure(std::string("[Prop2]\r\nValues=7,101,102\r\n") + kPrinterAnswers);
    DriverContext* ctx = Context();
    OptSetItemValue(ctx, ITEM_qdmSourceOptionType2Step, 1);
    ASSERT_TRUE(StgQueryDeviceNoUi(ctx));
    EXPECT_EQ(Value(ctx, ITEM_qdmOutputOptionTypeHDD), 1);
    EXPECT_EQ(Value(ctx, ITEM_qdmSourceOptionTypeDuplex), 1);
    EXPECT_EQ(Value(ctx, ITEM_qdmSourceOptionType2Step), 0);
}

TEST_F(StgBidiQuery, EveryOptionKeyOfTheShippedModelIniNamesAnInstalledOption) {
    std::ifstream in(std::string(QUMA_SOURCE_DIR) + "/models/sample/QM52T419.ini", std::ios::binary);
    ASSERT_TRUE(in);
    const std::string ini((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    WriteHostFile(kModelIniHostPath, ini);
    size_t keys = 0;
    std::istringstream lines(ini);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Option", 0) == 0) ++keys;
    std::vector<BidiOptionItem> map;
    StgReadBidiOptionMap(Context(), &map);
    EXPECT_GE(keys, 4u);
    EXPECT_EQ(map.size(), keys);
}

// A printer that answers late: once its answers have taken longer than the
// time limit, the query ends as failed with ERROR_TIMEOUT before anything
// more is taken, keeps nothing it learnt (the device items are put back and
// not stored, no flag is written) and the version texts are emptied. Late
// answers add up; a slow answer inside the limit is taken.
TEST_F(StgBidiQuery, APrinterThatAnswersTooLateChangesNothing) {
    ModelIni("Models=QM Sample\r\nOption101=qdmSourceOptionTypeDuplex\r\n");
    const std::string limit = std::to_string(BIDI_QUERY_TIME_LIMIT_MS);
    const std::string half = std::to_string(BIDI_QUERY_TIME_LIMIT_MS / 2 + 1);
    const std::string inside = std::to_string(BIDI_QUERY_TIME_LIMIT_MS - 1);
    const struct {
        std::string answers;  // in front of kPrinterAnswers
        bool answered;
    } cases[] = {
        {"[Open]\r\nDelay=" + limit + "\r\n", false},
        {"[Request]\r\nDelay=" + limit + "\r\n", false},
        {"[Prop2]\r\nValues=101\r\nDelay=" + limit + "\r\n", false},
        {"[Prop1]\r\nValues=3,4,5,6\r\nDelay=" + half + "\r\n[Prop11]\r\nValues=268435456\r\nDelay=" + half + "\r\n",
         false},
        {"[GroupProp259]\r\nText=OTHER\r\nDelay=" + limit + "\r\n", false},  // the last answer
        {"[Prop2]\r\nValues=101\r\n[Prop8]\r\nText=SYS 1.23\r\nDelay=" + inside + "\r\n", true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        Configure(cases[i].answers + "[Prop2]\r\nValues=101\r\n" + kPrinterAnswers);
        PlatSetTickCount(0xFFFFF000u);  // the limit is measured across the clock's wrap
        DriverContext* ctx = Context();
        OptSetItemValue(ctx, ITEM_qdmPrinterMemory, 1234);
        OptSetItemValue(ctx, ITEM_qdmSourceOptionTypeDuplex, 0);
        SetText(ctx, ITEM_qdmSystemVersion, u"OLD");
        const std::vector<uint8_t> before(OptGetSection2(ctx), OptGetSection2(ctx) + OptGetSection2Size());
        SetLastError(0);
        EXPECT_EQ(StgQueryDeviceNoUi(ctx) != 0, cases[i].answered);
        if (cases[i].answered) {
            EXPECT_EQ(Value(ctx, ITEM_qdmSourceOptionTypeDuplex), 1);
            EXPECT_EQ(Text(ctx, ITEM_qdmSystemVersion), u"SYS 1.23");
            EXPECT_EQ(Read(u"BidiFlag").bytes.size(), 4u);
            continue;
        }
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
        EXPECT_EQ(Value(ctx, ITEM_qdmBiDirect), 0);
        EXPECT_EQ(Text(ctx, ITEM_qdmSystemVersion), u"");
        SetText(ctx, ITEM_qdmSystemVersion, u"OLD");
        EXPECT_EQ(std::memcmp(before.data(), OptGetSection2(ctx), before.size()), 0);
        EXPECT_EQ(Read(u"BidiFlag").bytes.size(), 0u);
        EXPECT_NE(Value(Context(), ITEM_qdmPrinterMemory), 262144);  // nothing went to the store
    }
}
