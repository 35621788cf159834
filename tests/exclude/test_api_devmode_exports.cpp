// Device-mode retrieval and quality data through the exports: the three
// operations of QUMADrvGetDevmode and its optional steps, the device query's
// errors with the bidirectional double, the Ex form's merge, saving and
// restoring the quality-list items, and ExcGetDriverDevmode's 8-bit layout.

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "api_records.h"
#include "exc_fixture.h"
#include "option/opt_devmode.h"
#include "plat_test.h"
#include "settings/settings.h"
#include "settings/stg_user_lists.h"

namespace {

constexpr int kDevmodeBytes = 1236;

class DevmodeExportsTest : public ExcTest {
protected:
    void SetUp() override {
        ExcTest::SetUp();
        SetApiLevel(u"16");
        handle_ = Session();
        ApiSetCurrentLevel(16);
        ctx_ = ApiFindSession(handle_);
        ASSERT_NE(ctx_, nullptr);
    }
    int LastError() { return QUMADrvGetLastError(handle_); }
    std::vector<uint8_t> GetDevmode(int flags, int* rc) {
        std::vector<uint8_t> dm(kDevmodeBytes + 16, 0xEE);
        *rc = QUMADrvGetDevmode(handle_, flags, dm.data());
        return dm;
    }
    static int16_t Short(const std::vector<uint8_t>& dm, size_t at) {
        int16_t v;
        std::memcpy(&v, dm.data() + at, sizeof v);
        return v;
    }

    // The bidirectional double in the driver directory and the printer
    // marked bidirectional; a session opened afterwards (contexts keep the
    // printer's attributes) takes the place of the fixture's.
    void InstallBidiDouble() {
        ASSERT_NO_FATAL_FAILURE(SamplePrinterTest::InstallBidiDouble(""));
        handle_ = Session();
        ctx_ = ApiFindSession(handle_);
        ASSERT_NE(ctx_, nullptr);
    }

    int handle_ = 0;
    DriverContext* ctx_ = nullptr;
};

// Each operation hands out the whole device mode with the private part's
// signature; the first operation value present wins, so flags 3 and 6 run
// the printer's and the driver's defaults only. The printer's defaults start
// from the model, the driver's from the device mode stored for the printer,
// the current settings keep what the session holds.
TEST_F(DevmodeExportsTest, EachOperationHandsOutTheDeviceMode) {
    const int64_t modelCopies = Value(ctx_, ITEM_dmCopies);
    {
        DWORD needed = 0;
        GetPrinterW(printer_, 2, nullptr, 0, &needed);
        std::vector<BYTE> buffer(needed);
        ASSERT_TRUE(GetPrinterW(printer_, 2, buffer.data(), needed, &needed));
        std::vector<uint8_t> stored(OptGetValueBlock(ctx_), OptGetValueBlock(ctx_) + kDevmodeBytes);
        reinterpret_cast<DEVMODEW*>(stored.data())->dmCopies = static_cast<short>(modelCopies + 6);
        auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
        info->pDevMode = reinterpret_cast<DEVMODEW*>(stored.data());
        info->pSecurityDescriptor = nullptr;
        ASSERT_TRUE(SetPrinterW(printer_, 2, buffer.data(), 0));
    }
    struct Case {
        int flags;
        int64_t copies;    // added to the model's copies
        bool userListOff;  // the printer's defaults deselect a user quality list
    } cases[] = {
        {1, 0, true}, {3, 0, true}, {2, 6, true}, {6, 6, true}, {4, 4, false}, {0x74, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        OptSetItemValue(ctx_, ITEM_dmCopies, modelCopies + 4);
        OptSetItemValue(ctx_, ITEM_qdmUseUserMacro, 1);
        OptSetItemValue(ctx_, ITEM_qdmUIModeChange, 3);
        int rc = 0;
        const std::vector<uint8_t> dm = GetDevmode(c.flags, &rc);
        ASSERT_EQ(rc, kDevmodeBytes);
        // The context's device mode, named after the printer.
        constexpr size_t kNameBytes = offsetof(DEVMODEW, dmSpecVersion);
        EXPECT_EQ(std::memcmp(dm.data() + kNameBytes, OptGetValueBlock(ctx_) + kNameBytes, kDevmodeBytes - kNameBytes), 0);
        std::u16string name(32, u'\0');
        std::memcpy(name.data(), dm.data(), kNameBytes);
        EXPECT_EQ(name, std::u16string(u"P1") + std::u16string(30, u'\0'));
        EXPECT_EQ(dm[kDevmodeBytes], 0xEE) << "written past the device mode";
        EXPECT_EQ(std::memcmp(dm.data() + DEVMODE_HEADER_AT, "QUMA", 4), 0);
        EXPECT_EQ(Short(dm, offsetof(DEVMODEW, dmSize)), 220);
        EXPECT_EQ(Short(dm, offsetof(DEVMODEW, dmDriverExtra)), 1016);
        EXPECT_EQ(Short(dm, offsetof(DEVMODEW, dmCopies)), modelCopies + c.copies);
        EXPECT_EQ(Value(ctx_, ITEM_qdmUseUserMacro), c.userListOff ? 0 : 1);
        EXPECT_EQ(Value(ctx_, ITEM_qdmUIModeChange), 3) << "the noted UI mode is put back";
        EXPECT_EQ(LastError(), 0);
    }
    // Without an output buffer only the size is answered.
    EXPECT_EQ(QUMADrvGetDevmode(handle_, 4, nullptr), kDevmodeBytes);
}

// While the default lock is in force the printer's defaults only bring the
// lock defaults into line: the session's values stay as they are.
// The printer's defaults take the paper of the user's locale (the first
// digit of its country code: 1, 2 and 5 give Letter, others A4) on a model of
// driver type 1; the form name is that paper's form, with DM_FORMNAME
// clear, so dmPaperSize alone names the paper.
TEST_F(DevmodeExportsTest, PrinterDefaultsTakeTheLocalesPaper) {
    struct Case {
        const char* country;  // the user's country code
        int16_t paper;
    } cases[] = {{"1", DMPAPER_LETTER}, {"49", DMPAPER_A4}, {"55", DMPAPER_LETTER}, {"2", DMPAPER_LETTER}, {"44", DMPAPER_A4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.country);
        ASSERT_TRUE(PlatSetProfileValue("Country", c.country));
        int rc = 0;
        const std::vector<uint8_t> dm = GetDevmode(1, &rc);
        ASSERT_EQ(rc, kDevmodeBytes);
        const auto* w = reinterpret_cast<const DEVMODEW*>(dm.data());
        EXPECT_EQ(Short(dm, offsetof(DEVMODEW, dmPaperSize)), c.paper);
        DWORD fields = 0;
        std::memcpy(&fields, dm.data() + offsetof(DEVMODEW, dmFields), sizeof fields);
        EXPECT_NE(fields & DM_PAPERSIZE, 0u);
        EXPECT_EQ(fields & DM_FORMNAME, 0u);
        EXPECT_EQ(std::u16string(w->dmFormName), c.paper == DMPAPER_LETTER ? u"Letter" : u"A4");
    }
}

TEST_F(DevmodeExportsTest, LockedDefaultsKeepTheValues) {
    const int64_t copies = Value(ctx_, ITEM_dmCopies);
    OptSetItemValue(ctx_, ITEM_qdmLock000InfoBitDefault, 1);
    OptSetItemValue(ctx_, ITEM_dmCopies, copies + 3);
    OptSetItemValue(ctx_, ITEM_qdmUseUserMacro, 1);
    ASSERT_EQ(QUMADrvGetDevmode(handle_, 1, nullptr), kDevmodeBytes);
    EXPECT_EQ(Value(ctx_, ITEM_dmCopies), copies + 3);
    EXPECT_EQ(Value(ctx_, ITEM_qdmUseUserMacro), 1);
    OptSetItemValue(ctx_, ITEM_qdmLock000InfoBitDefault, 0);
    ASSERT_EQ(QUMADrvGetDevmode(handle_, 1, nullptr), kDevmodeBytes);
    EXPECT_EQ(Value(ctx_, ITEM_dmCopies), copies);
}

// The user quality lists: below level 6 the driver's defaults take the four
// plane items of a selected list 0-7 (and nothing else of it); the current
// settings export the values into the interface's own list (index 128)
// while that list is selected.
TEST_F(DevmodeExportsTest, UserQualityListsAtDriverDefaultsAndCurrentSettings) {
    const uint16_t planes[] = {ITEM_qdmPlaneUseCMYKCyan, ITEM_qdmPlaneUseCMYKMagenta, ITEM_qdmPlaneUseCMYKYellow,
                               ITEM_qdmPlaneUseCMYKBlack};
    // The sample model keeps the planes out of its lists: this context lists them.
    for (uint16_t id : planes) OptFindItem(ctx_, id)->flags |= ITEM_IN_QUALITY_LIST;
    // Another item of the lists, which the reload must not take.
    uint16_t other = 0;
    for (uint16_t i = 0; i < ctx_->items->count && other == 0; ++i) {
        const ItemRecord& r = ctx_->items->rows[i];
        const uint32_t kind = ItemTypeKind(r.type);
        if ((r.flags & ITEM_IN_QUALITY_LIST_MASK) != 0 && !ItemKindIsText(kind) && !ItemKindIsBytes(kind) &&
            !ItemKindIsBit(kind) && OptGetItemAddress(ctx_, &r) != nullptr &&
            std::find(std::begin(planes), std::end(planes), r.id) == std::end(planes))
            other = static_cast<uint16_t>(r.id);
    }
    ASSERT_NE(other, 0);
    const WCHAR* section = StgGetPrinterSectionName(ctx_);
    ASSERT_TRUE(WritePrivateProfileStringW(section, u"QualityList0", u"C:\\_quma\\list0.rsq", kSampleSettingsIni));
    ASSERT_TRUE(WritePrivateProfileStringW(section, u"QualityList128", u"C:\\_quma\\list128.rsq", kSampleSettingsIni));
    HANDLE p = nullptr;
    ASSERT_TRUE(ApiReopenPrinter(ctx_, &p, nullptr));
    for (uint16_t id : planes) OptSetItemValue(ctx_, id, Value(ctx_, id) == 0 ? 1 : 0);
    std::vector<int64_t> listed;
    for (uint16_t id : planes) listed.push_back(Value(ctx_, id));
    const int64_t listedOther = Value(ctx_, other);
    ASSERT_TRUE(StgExportQualityByIndex(ctx_, 0));
    ApiClosePrinter(ctx_, p, nullptr);

    for (int level : {5, 6}) {
        SCOPED_TRACE(level);
        ApiSetCurrentLevel(level);
        std::vector<int64_t> before;
        for (uint16_t id : planes) {
            OptSetItemValue(ctx_, id, Value(ctx_, id) == 0 ? 1 : 0);
            before.push_back(Value(ctx_, id));
        }
        OptSetItemValue(ctx_, other, listedOther + 1);
        OptSetItemValue(ctx_, ITEM_qdmUseUserMacro, 1);
        OptSetItemValue(ctx_, ITEM_qdmUserPrintMacro, 32);
        ASSERT_TRUE(ApiReopenPrinter(ctx_, &p, nullptr));
        ApiResetDevmodeState(ctx_, 2);
        ApiClosePrinter(ctx_, p, nullptr);
        std::vector<int64_t> got;
        for (uint16_t id : planes) got.push_back(Value(ctx_, id));
        EXPECT_EQ(got, level < 6 ? listed : before);
        EXPECT_EQ(Value(ctx_, other), listedOther + 1) << "only the planes are taken";
        EXPECT_EQ(Value(ctx_, ITEM_qdmUserPrintMacro), 32);
    }

    ApiSetCurrentLevel(16);
    DeleteFileW(u"C:\\_quma\\list128.rsq");
    OptSetItemValue(ctx_, ITEM_qdmUseUserMacro, 1);
    OptSetItemValue(ctx_, ITEM_qdmUserPrintMacro, 160);
    ASSERT_EQ(QUMADrvGetDevmode(handle_, 4, nullptr), kDevmodeBytes);
    EXPECT_NE(GetFileAttributesW(u"C:\\_quma\\list128.rsq"), INVALID_FILE_ATTRIBUTES);
    DeleteFileW(u"C:\\_quma\\list128.rsq");
    OptSetItemValue(ctx_, ITEM_qdmUserPrintMacro, 32);
    ASSERT_EQ(QUMADrvGetDevmode(handle_, 4, nullptr), kDevmodeBytes);
    EXPECT_EQ(GetFileAttributesW(u"C:\\_quma\\list128.rsq"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(DevmodeExportsTest, RefusedCalls) {
    struct Case {
        int handle;
        int flags;
        int error;  // -2: the handle has no last error to read
    } cases[] = {
        {0, 1, -2}, {12345, 4, -2}, {-1, 0, QUMA_ERR_NO_OPERATION}, {-1, 8, QUMA_ERR_NO_OPERATION},
        {-1, 0x70, QUMA_ERR_NO_OPERATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        const int h = c.handle < 0 ? handle_ : c.handle;
        std::vector<uint8_t> dm(kDevmodeBytes, 0xEE);
        EXPECT_EQ(QUMADrvGetDevmode(h, c.flags, dm.data()), -1);
        EXPECT_EQ(dm, std::vector<uint8_t>(kDevmodeBytes, 0xEE));
        if (c.error >= 0) {
            EXPECT_EQ(LastError(), c.error);
        }
    }
    // The driver's defaults without memory for their new value block.
    const std::vector<uint8_t> values(OptGetValueBlock(ctx_), OptGetValueBlock(ctx_) + OptGetValueBlockSize());
    PlatInjectFault(PLAT_FAULT_ALLOC, 1, ERROR_NOT_ENOUGH_MEMORY, FALSE);
    EXPECT_EQ(QUMADrvGetDevmode(handle_, 2, nullptr), -1);
    PlatClearFaults();
    EXPECT_EQ(LastError(), QUMA_ERR_PRINTER);
    EXPECT_EQ(std::vector<uint8_t>(OptGetValueBlock(ctx_), OptGetValueBlock(ctx_) + OptGetValueBlockSize()), values);
    // A printer that cannot be reopened.
    ASSERT_TRUE(lstrcpynW(ctx_->work->printerName, u"No such printer", MAX_PATH));
    EXPECT_EQ(QUMADrvGetDevmode(handle_, 4, nullptr), -1);
    EXPECT_EQ(LastError(), QUMA_ERR_PRINTER);
    EXPECT_EQ(QUMADrvGetDevmodeEx(handle_, 8, nullptr, OptGetValueBlock(ctx_)), -1);
    lstrcpynW(ctx_->work->printerName, u"P1", MAX_PATH);
}

// Flag 0x10 asks the printer: a failed query leaves the mapped error and the
// call still hands out the device mode. The operations without 0x10, and the
// current settings, do not ask.
TEST_F(DevmodeExportsTest, DeviceQueryErrorsDoNotFailTheCall) {
    struct Case {
        const char* answers;
        int flags;
        int error;
    } cases[] = {
        {"[Open]\r\nResult=0\r\nError=14\r\n", 0x11, QUMA_ERR_BIDI_NO_ANSWER},
        {"[Open]\r\nResult=0\r\nError=56\r\n", 0x12, QUMA_ERR_BIDI_NO_ANSWER},
        {"[Open]\r\nResult=0\r\nError=10\r\n", 0x11, QUMA_ERR_BIDI_UNREACHABLE},
        {"[Open]\r\nResult=0\r\nError=5\r\n", 0x12, QUMA_ERR_BIDI},
        {"[Request]\r\nResult=0\r\nError=10\r\n", 0x11, QUMA_ERR_BIDI_UNREACHABLE},
        {"[Request]\r\nResult=0\r\nError=14\r\n", 0x12, QUMA_ERR_BIDI_NO_ANSWER},
        {"[Request]\r\nResult=0\r\nError=102\r\n", 0x11, QUMA_ERR_NONE},  // a request under way is no error
        {"[Open]\r\nResult=0\r\nError=14\r\n", 0x01, QUMA_ERR_NONE},
        {"[Open]\r\nResult=0\r\nError=14\r\n", 0x14, QUMA_ERR_NONE},
    };
    InstallBidiDouble();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.answers << " flags " << c.flags);
        WriteHostFile("C/qm4man64.ini", std::string("[Log]\r\nPath=C:\\Windows\\Temp\\bidi.log\r\n") + c.answers +
                                            "[ModelName]\r\nName=QM Sample\r\n");
        WriteHostFile("C/Windows/Temp/bidi.log", "");
        int rc = 0;
        GetDevmode(c.flags, &rc);
        EXPECT_EQ(rc, kDevmodeBytes);
        EXPECT_EQ(LastError(), c.error);
        const bool asked = ReadHostFile("C/Windows/Temp/bidi.log").find("open P1") != std::string::npos;
        EXPECT_EQ(asked, (c.flags & 0x10) != 0 && (c.flags & 3) != 0);
    }
}

// The print-notification query (capabilities only) runs for flag 0x20 from
// level 10 on, the preset refresh for 0x40 from level 11 on.
TEST_F(DevmodeExportsTest, OptionalStepsFollowTheLevel) {
    std::ifstream in(std::string(QUMA_BUILD_DIR) + "/modules/printnotify/qumaprintnotify.so", std::ios::binary);
    ASSERT_TRUE(in) << "the print-notification double is not built";
    WriteHostFile("C/Windows/System32/ZAZADad.dll", std::string(std::istreambuf_iterator<char>(in), {}));
    WriteHostFile("C/ZAZADad.ini", "[Log]\r\nPath=C:\\Windows\\Temp\\notify.log\r\n[Capability]\r\nCaps=2\r\n");
    for (int level : {9, 10}) {
        for (int flags : {0x24, 0x21, 0x22, 0x04}) {
            SCOPED_TRACE(testing::Message() << "level " << level << " flags " << flags);
            WriteHostFile("C/Windows/Temp/notify.log", "");
            ApiSetCurrentLevel(level);
            EXPECT_EQ(QUMADrvGetDevmode(handle_, flags, nullptr), kDevmodeBytes);
            const std::string expected = level >= 10 && (flags & 0x20) != 0 ? "capability P1\r\n" : "";
            EXPECT_EQ(ReadHostFile("C/Windows/Temp/notify.log"), expected);
        }
    }
}

// Flag 0x40 refreshes the preset list from level 11 on, with each of the
// three operations: a default preset that the list lacks is added (the first
// default file never is by a refresh). Without the flag, or below level 11,
// the list stays as it is.
TEST_F(DevmodeExportsTest, PresetRefreshAddsTheMissingDefaultPreset) {
    WCHAR sectionName[64];
    lstrcpynW(sectionName, StgGetLanguageSectionName(ctx_), 64);
    const std::string language(sectionName, sectionName + lstrlenW(sectionName));
    const std::string driverDir = "C/Windows/System32/spool/drivers/x64/3/";
    WriteHostFile(driverDir + "QMPRE1.rsd", "[" + language + "]\r\nsetname=First\r\n");
    WriteHostFile(driverDir + "QMPRE2.rsd", "[" + language + "]\r\nsetname=Second\r\nsetcomment=two\r\n");
    WriteHostFile(driverDir + "QMDEF.rsd", "[" + language +
                                               "]\r\nNumDeficonfiles=2\r\nDeficonfiles1=QMPRE1.rsd\r\n"
                                               "Deficonfiles2=QMPRE2.rsd\r\n");
    ASSERT_TRUE(WritePrivateProfileStringW(u"P1", u"DefaultRst",
                                           u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\QMDEF.rsd",
                                           OptGetSettingsIniPath(ctx_)));
    const auto list = [&] {
        std::vector<std::u16string> out;
        for (int32_t i = 0; i < StgGetPresetCount(ctx_); ++i) {
            WCHAR key[32];
            std::u16string line = Ini(u"P1", StgFormatPresetKey(key, 32, i, PRESET_KEY_FILE));
            line += u"|" + Ini(u"P1", StgFormatPresetKey(key, 32, i, PRESET_KEY_NAME));
            line += u"|" + Ini(u"P1", StgFormatPresetKey(key, 32, i, PRESET_KEY_COMMENT));
            out.push_back(line);
        }
        return out;
    };
    const std::vector<std::u16string> mine = {u"C:\\_quma\\mine.rsr|Mine|"};
    const std::vector<std::u16string> refreshed = {u"C:\\_quma\\mine.rsr|Mine|",
                                                   u"C:\\_quma\\QMPRE2.rsr|Second|two"};
    struct Case {
        int level;
        int flags;
        bool refreshed;
    } cases[] = {
        {10, 0x44, false}, {11, 0x04, false}, {11, 0x44, true}, {16, 0x44, true},
        {16, 0x01, false}, {16, 0x41, true},  {16, 0x02, false}, {16, 0x42, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " flags " << c.flags);
        OptClearPresetList(ctx_);
        OptAddPresetListEntry(ctx_, u"C:\\_quma\\mine.rsr", u"Mine", u"");
        ASSERT_EQ(list(), mine);
        ApiSetCurrentLevel(c.level);
        EXPECT_EQ(QUMADrvGetDevmode(handle_, c.flags, nullptr), kDevmodeBytes);
        EXPECT_EQ(list(), c.refreshed ? refreshed : mine);
    }
}

// The Ex form: an operation value is the plain call's; 8 merges the caller's
// device mode (a user paper kept); anything else is no operation.
TEST_F(DevmodeExportsTest, ExMergesTheCallersDeviceMode) {
    std::vector<uint8_t> in(OptGetValueBlock(ctx_), OptGetValueBlock(ctx_) + kDevmodeBytes);
    auto* dm = reinterpret_cast<DEVMODEW*>(in.data());
    dm->dmFields = (dm->dmFields | DM_PAPERLENGTH | DM_PAPERWIDTH) & ~static_cast<DWORD>(DM_PAPERSIZE);
    dm->dmPaperLength = 2000;
    dm->dmPaperWidth = 1500;
    dm->dmCopies = 9;
    std::vector<uint8_t> out(kDevmodeBytes, 0);
    ASSERT_EQ(QUMADrvGetDevmodeEx(handle_, 8, out.data(), in.data()), kDevmodeBytes);
    const auto* got = reinterpret_cast<const DEVMODEW*>(out.data());
    EXPECT_EQ(got->dmCopies, 9);
    EXPECT_EQ(got->dmPaperLength, 2000);
    EXPECT_EQ(got->dmPaperWidth, 1500);
    EXPECT_EQ(got->dmFields & (DM_PAPERLENGTH | DM_PAPERWIDTH | DM_PAPERSIZE),
              static_cast<DWORD>(DM_PAPERLENGTH | DM_PAPERWIDTH));
    EXPECT_EQ(LastError(), 0);

    // Flags 12 are the current settings: the merged values stay.
    std::vector<uint8_t> current(kDevmodeBytes, 0);
    ASSERT_EQ(QUMADrvGetDevmodeEx(handle_, 12, current.data(), nullptr), kDevmodeBytes);
    EXPECT_EQ(reinterpret_cast<const DEVMODEW*>(current.data())->dmCopies, 9);

    struct Case {
        int flags;
        const void* devmodeIn;
        int rc;
        int error;
    } cases[] = {
        {8, nullptr, -1, QUMA_ERR_NO_RECORD}, {0, in.data(), -1, QUMA_ERR_NO_OPERATION},
        {0x18, in.data(), -1, QUMA_ERR_NO_OPERATION}, {0x10, in.data(), -1, QUMA_ERR_NO_OPERATION},
        {9, nullptr, kDevmodeBytes, QUMA_ERR_NONE},  // 1 is present: the printer's defaults
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        ApiSetLastError(ctx_, 77);
        EXPECT_EQ(QUMADrvGetDevmodeEx(handle_, c.flags, nullptr, c.devmodeIn), c.rc);
        EXPECT_EQ(LastError(), c.error);
    }
    EXPECT_EQ(QUMADrvGetDevmodeEx(0, 8, nullptr, in.data()), -1);
}

// A legal short device mode (dmSize 72 to 83, no room for one or both user
// paper fields) merged by the Ex form: only the fields its dmSize covers are
// read. Each sits in a block of exactly dmSize + dmDriverExtra bytes; where
// the paper fields would lie, a foreign private part of 8 bytes holds what a
// user paper of 0x1234 by 0x0567 would look like: it is no user paper.
TEST_F(DevmodeExportsTest, ExReadsOnlyTheFieldsTheCallersSizeCovers) {
    const std::vector<uint8_t> model(OptGetValueBlock(ctx_), OptGetValueBlock(ctx_) + kDevmodeBytes);
    for (WORD size = 72; size <= 84; ++size) {
        SCOPED_TRACE(size);
        for (WORD extra : {0, 8}) {
            std::vector<uint8_t> in(model.begin(), model.begin() + size + extra);
            std::memcpy(in.data() + offsetof(DEVMODEW, dmSize), &size, 2);
            std::memcpy(in.data() + offsetof(DEVMODEW, dmDriverExtra), &extra, 2);
            if (size >= 76) {
                const DWORD fields = DM_PAPERLENGTH | DM_PAPERWIDTH | DM_ORIENTATION;
                std::memcpy(in.data() + offsetof(DEVMODEW, dmFields), &fields, 4);
            }
            for (size_t at = size; at < in.size(); at += 4) {
                const uint8_t foreign[4] = {0x34, 0x12, 0x67, 0x05};
                std::memcpy(in.data() + at, foreign, std::min<size_t>(4, in.size() - at));
            }
            std::vector<uint8_t> out(kDevmodeBytes, 0xEE);
            ASSERT_EQ(QUMADrvGetDevmodeEx(handle_, 8, out.data(), in.data()), kDevmodeBytes);
            EXPECT_NE(Short(out, offsetof(DEVMODEW, dmPaperLength)), 0x1234);
            EXPECT_NE(Short(out, offsetof(DEVMODEW, dmPaperWidth)), 0x0567);
        }
    }
}

// Records handed over at odd addresses are read and written byte-wise: the
// initialisation record, the device modes of the Ex form, the 8-bit device
// mode, capability pairs and lists, and status records (the undefined
// behaviour sanitizer stops at any access through a misaligned type).
TEST_F(DevmodeExportsTest, CallersRecordsAtOddAddresses) {
    // QUMADrvInit
    {
        std::vector<uint8_t> block(1 + sizeof(ApiInitRecord), 0);
        const int32_t level = 11;
        std::memcpy(block.data() + 1 + offsetof(ApiInitRecord, level), &level, 4);
        ASSERT_EQ(QUMADrvInit(1, reinterpret_cast<const ApiInitRecord*>(block.data() + 1)), 1);
        EXPECT_EQ(ApiGetCurrentLevel(), 11);
        ApiSetCurrentLevel(16);
    }
    // QUMADrvGetDevmodeEx(8): both device modes at odd addresses.
    {
        std::vector<uint8_t> in(1 + kDevmodeBytes), out(1 + kDevmodeBytes, 0xEE);
        std::memcpy(in.data() + 1, OptGetValueBlock(ctx_), kDevmodeBytes);
        const int16_t copies = 7, length = 2000, width = 1500;
        const DWORD fields = DM_COPIES | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_ORIENTATION;
        std::memcpy(in.data() + 1 + offsetof(DEVMODEW, dmFields), &fields, 4);
        std::memcpy(in.data() + 1 + offsetof(DEVMODEW, dmCopies), &copies, 2);
        std::memcpy(in.data() + 1 + offsetof(DEVMODEW, dmPaperLength), &length, 2);
        std::memcpy(in.data() + 1 + offsetof(DEVMODEW, dmPaperWidth), &width, 2);
        ASSERT_EQ(QUMADrvGetDevmodeEx(handle_, 8, out.data() + 1, in.data() + 1), kDevmodeBytes);
        const std::vector<uint8_t> got(out.begin() + 1, out.end());
        EXPECT_EQ(Short(got, offsetof(DEVMODEW, dmCopies)), 7);
        EXPECT_EQ(Short(got, offsetof(DEVMODEW, dmPaperLength)), 2000);
        EXPECT_EQ(Short(got, offsetof(DEVMODEW, dmPaperWidth)), 1500);
        EXPECT_EQ(out[0], 0xEE);
    }
    // ExcGetDriverDevmode
    {
        std::vector<uint8_t> out(1 + QUMA_DRIVER_DEVMODEA_SIZE, 0xEE);
        int32_t needed = 0;
        ASSERT_EQ(ExcGetDriverDevmode("P1", 1, QUMA_DRIVER_DEVMODEA_SIZE,
                                      reinterpret_cast<QumaDevmodeA*>(out.data() + 1), &needed),
                  0);
        EXPECT_STREQ(reinterpret_cast<const char*>(out.data() + 1), "P1");
        uint16_t size = 0;
        std::memcpy(&size, out.data() + 1 + offsetof(QumaDevmodeA, dmSize), 2);
        EXPECT_EQ(size, QUMA_DEVMODEA_SIZE);
        EXPECT_EQ(std::memcmp(out.data() + 1 + QUMA_DEVMODEA_SIZE, "QUMA", 4), 0);
    }
    // A list (the papers) and a pair (the largest paper) of QUMADrvGetCaps:
    // the same bytes at an odd address as at an aligned one, the bytes after
    // them untouched.
    for (uint32_t id : {10u, 13u, 12u}) {
        SCOPED_TRACE(id);
        uint32_t entry = 0;
        const ApiCapsForm form = ApiGetCapsForm(id, &entry);
        const int count = QUMADrvGetCaps(handle_, static_cast<int>(id), nullptr);
        const size_t bytes = form == API_CAPS_FORM_PAIR16 ? 4 : static_cast<size_t>(count > 0 ? count : 0) * entry;
        ASSERT_GT(bytes, 0u);
        std::vector<uint8_t> aligned(bytes + 4, 0xEE), odd(1 + bytes + 4, 0xEE);
        const int expected = QUMADrvGetCaps(handle_, static_cast<int>(id), aligned.data());
        EXPECT_EQ(QUMADrvGetCaps(handle_, static_cast<int>(id), odd.data() + 1), expected);
        EXPECT_EQ(std::vector<uint8_t>(odd.begin() + 1, odd.end()), aligned);
    }
    // A status record.
    {
        std::vector<uint8_t> rec(1 + REC_PLAIN_BYTES, 0);
        ApiRecPutU32(rec.data() + 1, REC_VERSION, 1);
        EXPECT_EQ(QUMADrvGetStatus(handle_, 6, rec.data() + 1, 1), static_cast<int>(REC_PLAIN_BYTES));
        EXPECT_EQ(ApiRecGetU32(rec.data() + 1, REC_VALUE), static_cast<uint32_t>(Value(ctx_, ITEM_dmOrientation)));
    }
}

// The quality-list items (ItemFlags bits 4-5, and 176-178 after them) come
// back from the block saved at session creation or by the last save; other
// items keep their values.
TEST_F(DevmodeExportsTest, RestoreBringsBackTheQualityListItems) {
    std::vector<uint16_t> listed;
    for (uint16_t i = 0; i < ctx_->items->count; ++i) {
        const ItemRecord& r = ctx_->items->rows[i];
        const uint32_t kind = ItemTypeKind(r.type);
        if ((r.flags & ITEM_IN_QUALITY_LIST_MASK) != 0 && ItemTypeSection(r.type) != VALUE_SECTION_NONE &&
            !ItemKindIsText(kind) && !ItemKindIsBytes(kind))
            listed.push_back(static_cast<uint16_t>(r.id));
    }
    ASSERT_FALSE(listed.empty()) << "the model has no quality-list items";
    const uint16_t macros[] = {ITEM_qdmPrintMacro, ITEM_qdmBalanceMacro, ITEM_qdmUseUserMacro};
    auto flip_all = [&] {
        for (uint16_t id : listed) OptSetItemValue(ctx_, id, Value(ctx_, id) == 0 ? 1 : 0);
        for (uint16_t id : macros) OptSetItemValue(ctx_, id, Value(ctx_, id) == 0 ? 1 : 0);
    };
    auto snapshot = [&] {
        std::vector<int64_t> v;
        for (uint16_t id : listed) v.push_back(Value(ctx_, id));
        for (uint16_t id : macros) v.push_back(Value(ctx_, id));
        return v;
    };

    const std::vector<int64_t> opened = snapshot();
    const int64_t copies = Value(ctx_, ITEM_dmCopies);
    flip_all();
    OptSetItemValue(ctx_, ITEM_dmCopies, copies + 2);
    ASSERT_EQ(QUMADrvRestoreQualityData(handle_), 1);
    EXPECT_EQ(snapshot(), opened) << "the values of the session's start";
    EXPECT_EQ(Value(ctx_, ITEM_dmCopies), copies + 2);

    flip_all();
    const std::vector<int64_t> saved = snapshot();
    ASSERT_EQ(QUMADrvSaveQualityData(handle_), 1);
    flip_all();
    ASSERT_EQ(QUMADrvRestoreQualityData(handle_), 1);
    EXPECT_EQ(snapshot(), saved);

    EXPECT_EQ(QUMADrvSaveQualityData(0), 0);
    EXPECT_EQ(QUMADrvRestoreQualityData(0), 0);
    EXPECT_EQ(QUMADrvRestoreQualityData(12345), 0);
}

// Text items of the lists are copied from the saved block whole (the form
// name marked as a list item of this context for the test).
TEST_F(DevmodeExportsTest, RestoreCopiesTextItems) {
    ItemRecord* text = OptFindItem(ctx_, ITEM_dmFormName);
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(ItemKindIsText(ItemTypeKind(text->type)));
    text->flags |= ITEM_IN_QUALITY_LIST;
    const uint32_t width = ItemTypeWidth(text->type);
    uint8_t* at = OptGetItemAddress(ctx_, text);
    const std::vector<uint8_t> before(at, at + width);
    std::memset(at, 'x', width);
    ASSERT_EQ(QUMADrvRestoreQualityData(handle_), 1);
    EXPECT_EQ(std::vector<uint8_t>(at, at + width), before);
}

// ---------------------------------------------------------------- ExcGetDriverDevmode

// The 8-bit layout byte by byte, from a wide device mode whose every byte
// tells its offset.
TEST(ApiWideToAnsiDevmode, MovesEachFieldToItsOffset) {
    std::vector<uint8_t> wide(kDevmodeBytes);
    for (size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<uint8_t>(i * 7 + 3);
    auto* w = reinterpret_cast<DEVMODEW*>(wide.data());
    w->dmSize = 220;
    w->dmDriverExtra = 1016;
    const std::u16string form = u"Letter Small";
    std::memset(w->dmFormName, 0, sizeof w->dmFormName);
    std::memcpy(w->dmFormName, form.data(), form.size() * 2);

    std::vector<uint8_t> out(QUMA_DRIVER_DEVMODEA_SIZE + 8, 0xEE);
    ASSERT_TRUE(ApiWideToAnsiDevmode(w, "A printer name longer than thirty-one bytes",
                                     reinterpret_cast<QumaDevmodeA*>(out.data())));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data())), "A printer name longer than thir");
    EXPECT_EQ(out[31], 0);
    for (size_t i = 32; i < 70; ++i) {
        if (i == 36 || i == 37) continue;
        EXPECT_EQ(out[i], wide[i + 32]) << "offset " << i;
    }
    EXPECT_EQ(out[36] | (out[37] << 8), 156);
    EXPECT_EQ(out[38] | (out[39] << 8), 1016);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()) + 70), "Letter Small");
    for (size_t i = 70 + form.size(); i < 102; ++i) EXPECT_EQ(out[i], 0) << "offset " << i;
    for (size_t i = 102; i < QUMA_DRIVER_DEVMODEA_SIZE; ++i)
        ASSERT_EQ(out[i], wide[i + 64]) << "offset " << i;
    for (size_t i = QUMA_DRIVER_DEVMODEA_SIZE; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << "offset " << i;

    // Anything but a 220-byte record with a 1016-byte private part is refused untouched.
    for (WORD extra : {0, 1015, 1017}) {
        w->dmDriverExtra = extra;
        std::vector<uint8_t> untouched(QUMA_DRIVER_DEVMODEA_SIZE, 0xEE);
        EXPECT_FALSE(ApiWideToAnsiDevmode(w, "P1", reinterpret_cast<QumaDevmodeA*>(untouched.data())));
        EXPECT_EQ(untouched, std::vector<uint8_t>(QUMA_DRIVER_DEVMODEA_SIZE, 0xEE));
    }
}

class DriverDevmodeTest : public ExcTest {};

// Double-byte form names are cut on a character boundary.
TEST_F(DriverDevmodeTest, FormNameIsCutOnACharacterBoundary) {
    ASSERT_TRUE(PlatSetProfileValue("CodePage", "932"));
    std::vector<uint8_t> wide(kDevmodeBytes, 0);
    auto* w = reinterpret_cast<DEVMODEW*>(wide.data());
    w->dmSize = 220;
    w->dmDriverExtra = 1016;
    for (WCHAR& c : w->dmFormName) c = u'\u8868';  // 32 characters of two bytes, no terminator
    std::vector<uint8_t> out(QUMA_DRIVER_DEVMODEA_SIZE, 0xEE);
    ASSERT_TRUE(ApiWideToAnsiDevmode(w, "P1", reinterpret_cast<QumaDevmodeA*>(out.data())));
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(out.data()) + 70), 30u);  // 15 whole characters
    EXPECT_EQ(out[70 + 28], 0x95);
    EXPECT_EQ(out[70 + 30], 0);
    EXPECT_EQ(out[70 + 31], 0);
    ASSERT_TRUE(PlatSetProfileValue("CodePage", "1252"));
}

TEST_F(DriverDevmodeTest, AnswersThePrinterDefaultsInTheAnsiLayout) {
    int32_t needed = 0;
    std::vector<uint8_t> small(100, 0xEE);
    for (int32_t flags : {1, 2, 0}) {
        SCOPED_TRACE(flags);
        needed = 0;
        EXPECT_EQ(ExcGetDriverDevmode("P1", flags, 100, reinterpret_cast<QumaDevmodeA*>(small.data()), &needed), 1);
        EXPECT_EQ(needed, 1172);
        EXPECT_EQ(ExcGetDriverDevmode("P1", flags, 1172, nullptr, &needed), 1);
    }
    EXPECT_EQ(small, std::vector<uint8_t>(100, 0xEE));

    std::vector<uint8_t> out(1172 + 4, 0xEE);
    auto* a = reinterpret_cast<QumaDevmodeA*>(out.data());
    EXPECT_EQ(ExcGetDriverDevmode("P1", 2, 1172, a, &needed), -1);
    EXPECT_EQ(ExcGetDriverDevmode("No such printer", 1, 1172, a, &needed), -1);
    EXPECT_EQ(ExcGetDriverDevmode(nullptr, 1, 1172, a, &needed), -1);
    EXPECT_EQ(out[0], 0xEE);

    ASSERT_EQ(ExcGetDriverDevmode("P1", 1, 1172, a, &needed), 0);
    EXPECT_EQ(needed, 1172);
    EXPECT_STREQ(a->dmDeviceName, "P1");
    EXPECT_EQ(a->dmSize, 156);
    EXPECT_EQ(a->dmDriverExtra, 1016);
    EXPECT_EQ(std::memcmp(out.data() + 156, "QUMA", 4), 0) << "the private part follows the 156 bytes";
    EXPECT_EQ(out[1172], 0xEE);

    // The same fields as the printer's defaults a session hands out.
    const int session = Session();
    std::vector<uint8_t> wide(kDevmodeBytes);
    ASSERT_EQ(QUMADrvGetDevmode(session, 1, wide.data()), kDevmodeBytes);
    const auto* w = reinterpret_cast<const DEVMODEW*>(wide.data());
    EXPECT_EQ(a->dmPaperSize, w->dmPaperSize);
    EXPECT_EQ(a->dmOrientation, w->dmOrientation);
    EXPECT_EQ(a->dmCopies, w->dmCopies);
    EXPECT_EQ(a->dmFields, w->dmFields);
    char form[32] = {};
    ASSERT_TRUE(ApiWideToAnsiSlot(form, sizeof form, w->dmFormName));
    EXPECT_STREQ(a->dmFormName, form);
    EXPECT_EQ(a->dmMediaType, w->dmMediaType);
}

}  // namespace
