// Printer data and registry access: typed reads that report size and type,
// writes refused for an ordinary user, the help file name, HKLM values and
// the companion-application tests, the printer's stored device mode, values
// copied from the print server through a fake configuration-sync connection,
// and the core's configuration-sync file table.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "opt_test_context.h"
#include "option/option.h"
#include "plat_test.h"
#include "sample_printer_fixture.h"
#include "settings/settings.h"
#include "settings/stg_config_sync.h"
#include "windows.h"

namespace {

// Filler laid into buffers before a call. Being non-zero, it tells three outcomes apart: a byte
// the call left alone still reads 0xA5, a cleared byte reads 0, and a copied byte reads the stored
// data.
constexpr uint8_t kSentinel = 0xA5;
// Full length of the device mode the tests expect to be copied: 220 public bytes plus 1016 private
// bytes.
constexpr DWORD kDevmodeBytes = 1236;

// Takes ints so that callers can write plain numbers and character literals without casts; each
// one is cut to its low byte.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}

// An empty range counts as zero, which the read tests rely on when the value fills the whole
// requested size and no tail is left.
bool AllZero(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

// The key is created if absent and opened if present, so several values can be placed under one
// key. A failed ASSERT returns from this helper but not from the test that called it, which then
// carries on without the value.
void SetHklm(const WCHAR* subKey, const WCHAR* name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
}

// The printer "P1" opened with full access, and a test context of it.
class StgPrinterData : public SamplePrinterTest {
protected:
    StgPrinterData() : SamplePrinterTest(SAMPLE_OPEN_PRINTER) {}

    void SetUp() override {
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // checked here before the printer handle and the context are used.
        ASSERT_NO_FATAL_FAILURE(SamplePrinterTest::SetUp());
        ASSERT_NE(ctx_.get(), nullptr);
        // The functions that take a context instead of a printer handle reach the printer through
        // this field, so both kinds of call in these tests see the same stored values.
        ctx_->printer = printer_;
    }

    void Store(const WCHAR* name, DWORD type, const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(name), type, const_cast<uint8_t*>(bytes.data()),
                                  static_cast<DWORD>(bytes.size())),
                  static_cast<DWORD>(ERROR_SUCCESS));
    }
    // Sizes are in bytes and count the terminator when it is asked for: an 11-character name is
    // stored as 24 bytes with it and 22 without. Reading one character past the text is valid
    // because c_str() ends in a null.
    void StoreText(const WCHAR* name, DWORD type, const std::u16string& text, bool terminator = true) {
        const auto* p = reinterpret_cast<const uint8_t*>(text.c_str());
        Store(name, type, std::vector<uint8_t>(p, p + (text.size() + (terminator ? 1 : 0)) * sizeof(WCHAR)));
    }
    // The stored value, or an empty vector with type 0 when there is none.
    std::vector<uint8_t> Stored(const WCHAR* name, DWORD* type) {
        // Room for the largest value these tests store. A value above 2048 bytes would fail the
        // read below and look as if it were absent.
        std::vector<uint8_t> bytes(2048);
        DWORD needed = 0;
        *type = 0;
        if (GetPrinterDataW(printer_, const_cast<LPWSTR>(name), type, bytes.data(), 2048, &needed) != ERROR_SUCCESS)
            return {};
        // On success needed holds the value's own length, so the result compares equal to the
        // bytes stored, without the unused rest of the buffer.
        bytes.resize(needed);
        return bytes;
    }

    TestOptContext ctx_;
};

// ---------------------------------------------------------------- reads and writes

TEST_F(StgPrinterData, ReadZeroFillsAndReportsStoredSizeAndType) {
    Store(u"LockDefaultData", REG_BINARY, Bytes({1, 2, 3, 4, 5, 6, 7, 8}));
    Store(u"qdmLogging", REG_DWORD, Bytes({9, 0, 0, 0}));
    struct Case {
        const WCHAR* name;
        DWORD size;
        BOOL ok;
        DWORD storedSize;
        DWORD storedType;
        size_t dataBytes;  // leading bytes of the answer that are the value
    };
    const Case cases[] = {
        {u"LockDefaultData", 8, TRUE, 8, REG_BINARY, 8},    // exact
        {u"lockdefaultdata", 12, TRUE, 8, REG_BINARY, 8},   // larger buffer: the tail stays zero
        {u"LockDefaultData", 7, FALSE, 8, REG_BINARY, 0},   // too small: all zero, needed size told
        {u"qdmLogging", 4, TRUE, 4, REG_DWORD, 4},
        {u"NotStored", 4, FALSE, 0, 0, 0},
    };
    const uint8_t expected[] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The printer read value by value, and a copy of its values read as a
    // settings load reads them: the same answers.
    StgPrinterDataCopy copy(printer_);
    // Runs the table twice: with five cases, i from 0 to 4 reads straight from the printer and i
    // from 5 to 9 goes through the copy. So i = 7 is the too-small case read from the copy.
    for (size_t i = 0; i < 2 * std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i % std::size(cases)];
        const bool fromCopy = i >= std::size(cases);
        uint8_t buffer[16];
        std::memset(buffer, kSentinel, sizeof buffer);
        // Preset to values no case expects, so an output the call fails to set shows up. For a
        // name that is not stored both must come back as 0.
        DWORD size = 0xDEADBEEF;
        DWORD type = 0xDEADBEEF;
        EXPECT_EQ(fromCopy ? copy.Read(buffer, c.size, c.name, &size, &type)
                           : StgReadPrinterData(printer_, buffer, c.size, c.name, &size, &type),
                  c.ok);
        EXPECT_EQ(size, c.storedSize);
        EXPECT_EQ(type, c.storedType);
        // The expected bytes belong to the binary value. For the number, this test checks the
        // result, size and type but not the content.
        if (c.dataBytes > 0 && c.storedType == REG_BINARY) {
            EXPECT_EQ(std::memcmp(buffer, expected, c.dataBytes), 0);
        }
        // Covers the tail of a successful read and the whole of a failed one. With 12 bytes asked
        // and 8 stored, bytes 8 to 11 must be zero; with 7 asked, dataBytes is 0 and all 7 must be
        // zero, so no partial value leaks out.
        EXPECT_TRUE(AllZero(buffer + c.dataBytes, c.size - c.dataBytes));
        EXPECT_EQ(buffer[c.size], kSentinel) << "wrote past the given size";
    }
}

TEST_F(StgPrinterData, ExactReadTreatsOtherSizeOrTypeAsAbsent) {
    // The settings-lock block written in another layout must not be taken as
    // this layout's values.
    Store(u"LockDefaultData", REG_BINARY, std::vector<uint8_t>(16, 0x11));
    // Eight bytes long on purpose, so that the read asking for 8 bytes of REG_BINARY can fail on
    // the type alone.
    Store(u"TextValue", REG_SZ, Bytes({'a', 0, 'b', 0, 0, 0, 0, 0}));
    struct Case {
        const WCHAR* name;
        DWORD size;
        DWORD type;
        BOOL ok;
    };
    // The stored block is 16 bytes. A plain read would accept a 20-byte buffer and zero the tail;
    // the exact read refuses it, as it does a 12-byte one.
    const Case cases[] = {
        {u"LockDefaultData", 16, REG_BINARY, TRUE},
        {u"LockDefaultData", 20, REG_BINARY, FALSE},  // stored shorter than the layout
        {u"LockDefaultData", 12, REG_BINARY, FALSE},  // stored longer than the layout
        {u"TextValue", 8, REG_BINARY, FALSE},         // right size, wrong type
        {u"NotStored", 8, REG_BINARY, FALSE},
    };
    StgPrinterDataCopy copy(printer_);
    for (size_t i = 0; i < 2 * std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i % std::size(cases)];
        const bool fromCopy = i >= std::size(cases);
        uint8_t buffer[24];
        std::memset(buffer, kSentinel, sizeof buffer);
        EXPECT_EQ(fromCopy ? copy.ReadExact(buffer, c.size, c.type, c.name)
                           : StgReadPrinterDataExact(printer_, buffer, c.size, c.type, c.name),
                  c.ok);
        if (c.ok) {
            EXPECT_EQ(buffer[0], 0x11);
        } else {
            // The refusal must clear the full requested size. With 20 bytes asked and 16 stored,
            // none of the 0x11 bytes may remain, or a caller that ignores the result would use
            // them.
            EXPECT_TRUE(AllZero(buffer, c.size));
        }
        EXPECT_EQ(buffer[c.size], kSentinel);
    }
}

// A copy answers from the values as they were when its first read took it;
// once dropped, its next read takes the values as they are now, those of
// another process included. Values of a subkey are not the printer's own,
// and a printer without any value reads every name as absent.
TEST_F(StgPrinterData, CopyOfTheValuesAndItsDrop) {
    // Gives the number, or -1 when the name reads as absent. The 32-bit value is widened to 64
    // bits, so even 0xFFFFFFFF becomes 4294967295 and cannot be mistaken for -1.
    auto readNumber = [](StgPrinterDataCopy& copy, const WCHAR* name) {
        uint32_t value = 0;
        return copy.ReadExact(&value, sizeof value, REG_DWORD, name) ? static_cast<int64_t>(value) : int64_t{-1};
    };
    StgPrinterDataCopy copy(printer_);
    // This read is what takes the copy, at a time when there is nothing to take. An empty copy
    // counts as taken, which is why the read after the write below still finds nothing.
    EXPECT_EQ(readNumber(copy, u"Counter"), -1);  // no values at all yet
    Store(u"Counter", REG_DWORD, Bytes({1, 0, 0, 0}));
    EXPECT_EQ(readNumber(copy, u"Counter"), -1);  // the copy taken before the write
    copy.drop();
    // Asked for in capitals although stored as "Counter": the copy has to match names without
    // regard to case, as the direct read does.
    EXPECT_EQ(readNumber(copy, u"COUNTER"), 1);

    const DWORD two = 2;
    ASSERT_EQ(SetPrinterDataExW(printer_, u"PrinterDriverData\\Sub", u"Nested", REG_DWORD,
                                reinterpret_cast<BYTE*>(const_cast<DWORD*>(&two)), sizeof two),
              static_cast<DWORD>(ERROR_SUCCESS));
    // The write is made in a child process so that nothing in this process can notice it and
    // refresh the copy. The child uses the printer handle it inherited.
    pid_t pid = fork();
    if (pid == 0) {
        const DWORD three = 3;
        // The child leaves through _exit so that it does not run the rest of the test or the test
        // program's exit handlers. Its exit code, 0 for a successful write, is the one thing it
        // reports back.
        _exit(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"Counter"), REG_DWORD,
                              reinterpret_cast<BYTE*>(const_cast<DWORD*>(&three)), sizeof three) == ERROR_SUCCESS
                  ? 0
                  : 1);
    }
    // A start value of -1 does not read as a normal exit, so the check below cannot pass on a
    // status that waitpid never filled in.
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Without this check a failed write in the child would go unnoticed here, and the unchanged 1
    // read next would prove nothing about the copy.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readNumber(copy, u"Counter"), 1);
    copy.drop();
    EXPECT_EQ(readNumber(copy, u"Counter"), 3);
    // "Nested" was written before this copy was taken, so its absence comes from where it is
    // stored and not from the copy's age.
    EXPECT_EQ(readNumber(copy, u"Nested"), -1);
}

TEST_F(StgPrinterData, RefusesNullAndEmptyArguments) {
    uint8_t buffer[4] = {kSentinel, kSentinel, kSentinel, kSentinel};
    // Starts non-zero to show that a call refused for a null printer still resets the reported
    // size to 0.
    DWORD size = 7;
    EXPECT_FALSE(StgReadPrinterData(nullptr, buffer, 4, u"X", &size));
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(StgReadPrinterData(printer_, nullptr, 4, u"X"));
    EXPECT_FALSE(StgReadPrinterData(printer_, buffer, 0, u"X"));
    EXPECT_FALSE(StgReadPrinterData(printer_, buffer, 4, nullptr));
    EXPECT_FALSE(StgWritePrinterDataBinary(nullptr, buffer, 4, u"X"));
    EXPECT_FALSE(StgWritePrinterDataBinary(printer_, nullptr, 4, u"X"));
    EXPECT_FALSE(StgWritePrinterDataBinary(printer_, buffer, 0, u"X"));
    EXPECT_FALSE(StgWritePrinterDataTyped(printer_, buffer, 4, REG_DWORD, nullptr));
    // Confirms that the refused writes left nothing behind under the name they were given.
    DWORD type = 0;
    EXPECT_TRUE(Stored(u"X", &type).empty());
}

TEST_F(StgPrinterData, WritesStoreTheTypeAndAnOrdinaryUserIsRefused) {
    // 10275 is 0x2823, which is stored low byte first as 23 28 00 00. The two differing bytes
    // would expose a swapped order or a cut to one byte.
    const uint32_t number = 10275;
    ASSERT_TRUE(StgWritePrinterDataTyped(printer_, &number, sizeof number, REG_DWORD, u"qdmLogging"));
    ASSERT_TRUE(StgWritePrinterDataBinary(printer_, "\x01\x02\x03", 3, u"DeviceFontNum"));
    DWORD type = 0;
    EXPECT_EQ(Stored(u"qdmLogging", &type), Bytes({0x23, 0x28, 0, 0}));
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(Stored(u"DeviceFontNum", &type), Bytes({1, 2, 3}));
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));

    // From here on writes must fail while the printer handle stays the same. One refused write
    // aims at an existing value, which must keep its old bytes, and the other at a new name, which
    // must not appear.
    ASSERT_TRUE(PlatSetPrinterUserAccess(u"P1", FALSE));
    EXPECT_FALSE(StgWritePrinterDataBinary(printer_, "\x09\x09\x09", 3, u"DeviceFontNum"));
    EXPECT_FALSE(StgWritePrinterDataTyped(printer_, &number, sizeof number, REG_DWORD, u"NewValue"));
    EXPECT_EQ(Stored(u"DeviceFontNum", &type), Bytes({1, 2, 3}));
    EXPECT_TRUE(Stored(u"NewValue", &type).empty());
    // Reading stays allowed.
    uint8_t buffer[3];
    EXPECT_TRUE(StgReadPrinterData(printer_, buffer, 3, u"DeviceFontNum"));
}

TEST_F(StgPrinterData, HelpFileNameMustBeTextEndingInTheBuffer) {
    struct Case {
        DWORD type;          // 0: not stored
        std::u16string text;
        bool terminator;
        DWORD cbBuffer;
        BOOL ok;
    };
    // The name has 11 characters, so 22 bytes hold the text without its terminator and 24 bytes
    // hold both. Sizes of 22, 24 and 25 therefore sit right at the limit, while 64 leaves ample
    // room.
    const Case cases[] = {
        {REG_SZ, u"QMHLPfr.chm", true, 64, TRUE},
        {REG_EXPAND_SZ, u"QMHLPde.chm", true, 64, TRUE},
        {REG_SZ, u"QMHLPfr.chm", false, 64, TRUE},    // unterminated but shorter than the buffer
        {REG_SZ, u"QMHLPfr.chm", false, 22, FALSE},   // fills the buffer with no terminator
        {REG_SZ, u"QMHLPfr.chm", true, 22, FALSE},    // one character short
        {REG_SZ, u"QMHLPfr.chm", true, 24, TRUE},
        {REG_SZ, u"QMHLPfr.chm", true, 25, TRUE},     // an odd byte is not used
        {REG_BINARY, u"QMHLPfr.chm", true, 64, FALSE},
        {0, u"", true, 64, FALSE},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        // Removes what the case before stored, so that it cannot answer for this one; the last
        // case depends on it, as it stores nothing. The result is ignored because the value may
        // not exist yet.
        DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"HelpFileName"));
        if (c.type != 0) StoreText(u"HelpFileName", c.type, c.text, c.terminator);
        WCHAR buffer[40];
        std::memset(buffer, kSentinel, sizeof buffer);
        EXPECT_EQ(StgGetHelpFileName(buffer, c.cbBuffer, ctx_), c.ok);
        // A refusal must leave an empty string, even where the text itself would have fitted, as
        // with the REG_BINARY case.
        EXPECT_EQ(std::u16string(buffer), c.ok ? c.text : u"");
        // The size is rounded down to whole characters: 25 & ~1 is 24, so byte 24 must still hold
        // the sentinel. The buffer has 80 bytes and the largest size is 64, so the index stays
        // inside.
        EXPECT_EQ(reinterpret_cast<uint8_t*>(buffer)[c.cbBuffer & ~1u], kSentinel);
    }
    // The first character is set so that the null-context call can be seen to empty the buffer.
    // The last call passes 1 byte, too little for even a terminator.
    WCHAR buffer[8] = {u'x'};
    EXPECT_FALSE(StgGetHelpFileName(buffer, 8, nullptr));
    EXPECT_EQ(buffer[0], 0);
    EXPECT_FALSE(StgGetHelpFileName(buffer, 1, ctx_));
}

// ---------------------------------------------------------------- registry

TEST_F(StgPrinterData, CompanionApplicationsNeedAFourByteNonZeroNumber) {
    const WCHAR kBinder[] = u"Software\\VORNE\\Dalvorniket\\JobBinder";
    const WCHAR kPreview[] = u"Software\\VORNE\\Dalvorniket\\Preview";
    struct Case {
        int which;
        const WCHAR* subKey;   // null: nothing stored
        const WCHAR* name;
        DWORD type;
        std::vector<uint8_t> bytes;
        BOOL installed;
    };
    // Type, length and value all count. The bytes 0, 0, 0, 2 form 0x02000000, which is non-zero
    // though its low byte is 0, so the whole number must be tested. The selector must name one
    // application: both flags together, or 0, give FALSE even though a valid number is stored.
    const Case cases[] = {
        {COMPANION_APP_JOB_BINDER, nullptr, nullptr, 0, {}, FALSE},
        {COMPANION_APP_JOB_BINDER, kBinder, u"INSTALL_COUNT", REG_DWORD, Bytes({0, 0, 0, 0}), FALSE},
        {COMPANION_APP_JOB_BINDER, kBinder, u"INSTALL_COUNT", REG_DWORD, Bytes({1, 0, 0, 0}), TRUE},
        {COMPANION_APP_JOB_BINDER, kBinder, u"OTHER", REG_DWORD, Bytes({1, 0, 0, 0}), FALSE},
        {COMPANION_APP_PREVIEW, kPreview, u"VERSION", REG_DWORD, Bytes({0, 0, 0, 2}), TRUE},
        {COMPANION_APP_PREVIEW, kPreview, u"VERSION", REG_BINARY, Bytes({5, 0, 0, 0, 0, 0, 0, 0}), FALSE},
        {COMPANION_APP_PREVIEW, kPreview, u"VERSION", REG_BINARY, Bytes({5, 0}), FALSE},
        {COMPANION_APP_PREVIEW, kPreview, u"VERSION", REG_SZ, Bytes({'1', 0, 0, 0}), FALSE},
        {COMPANION_APP_JOB_BINDER | COMPANION_APP_PREVIEW, kPreview, u"VERSION", REG_DWORD, Bytes({1, 0, 0, 0}),
         FALSE},
        {0, kBinder, u"INSTALL_COUNT", REG_DWORD, Bytes({1, 0, 0, 0}), FALSE},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        // Deletes the parent of both application keys, so a count stored for one case cannot make
        // a later one look installed.
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\VORNE\\Dalvorniket");
        if (c.subKey != nullptr) SetHklm(c.subKey, c.name, c.type, c.bytes.data(), static_cast<DWORD>(c.bytes.size()));
        EXPECT_EQ(StgIsCompanionAppInstalled(c.which, ctx_), c.installed);
        // The answer comes from HKLM and must not depend on the context, so a null one has to give
        // the same result.
        EXPECT_EQ(StgIsCompanionAppInstalled(c.which, nullptr), c.installed);
    }
}

TEST_F(StgPrinterData, RegistryValuesPresentAbsentAndTooLarge) {
    // Eleven characters and a terminator, so sizeof folder is 24. That is the size the reads must
    // report, and the read with 22 bytes is one character short.
    const WCHAR folder[] = u"D:\\Settings";
    SetHklm(DRIVER_REGISTRY_KEY, u"_QUMADirectory", REG_SZ, folder, sizeof folder);
    SetHklm(u"Software\\VORNE\\Terrovane", u"NWBIDI_FLG", REG_DWORD, "\x01\x00\x00\x00", 4);
    struct Case {
        const WCHAR* subKey;
        const WCHAR* name;
        DWORD size;
        BOOL ok;
        DWORD storedSize;
        DWORD storedType;
    };
    // The two kinds of failure are told apart by the outputs: a buffer that is too small reports
    // the real size and type, while a missing value or a missing key reports 0 for both.
    const Case cases[] = {
        {DRIVER_REGISTRY_KEY, u"_QUMADirectory", 64, TRUE, sizeof folder, REG_SZ},
        {DRIVER_REGISTRY_KEY, u"_QUMADirectory", sizeof folder - 2, FALSE, sizeof folder, REG_SZ},
        {DRIVER_REGISTRY_KEY, u"Missing", 64, FALSE, 0, 0},
        {u"Software\\VORNE\\Terrovane", u"NWBIDI_FLG", 4, TRUE, 4, REG_DWORD},
        {u"Software\\VORNE\\Terrovane", u"TIVLEN_FLG", 4, FALSE, 0, 0},
        {u"Software\\VORNE\\Absent", u"NWBIDI_FLG", 4, FALSE, 0, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        // Larger than the biggest size asked for, 64, so that the byte just past the request can
        // be checked in all cases.
        uint8_t buffer[72];
        std::memset(buffer, kSentinel, sizeof buffer);
        DWORD size = 0xDEADBEEF;
        DWORD type = 0xDEADBEEF;
        EXPECT_EQ(StgReadHklmValue(c.subKey, c.name, buffer, c.size, &size, &type), c.ok);
        EXPECT_EQ(size, c.storedSize);
        EXPECT_EQ(type, c.storedType);
        if (!c.ok) {
            EXPECT_TRUE(AllZero(buffer, c.size));
        }
        EXPECT_EQ(buffer[c.size], kSentinel);
    }
    WCHAR text[64];
    // Takes no key name, yet finds the value stored under DRIVER_REGISTRY_KEY above. The size is
    // given in bytes, not characters.
    ASSERT_TRUE(StgReadDriverRegistryValue(u"_QUMADirectory", text, sizeof text));
    EXPECT_EQ(std::u16string(text), folder);
    // This name starts with the stored one but was never stored itself, so a match on the
    // beginning of a name would be caught here.
    EXPECT_FALSE(StgReadDriverRegistryValue(u"_QUMADirectoryClient", text, sizeof text));
    EXPECT_FALSE(StgReadHklmValue(nullptr, u"x", text, sizeof text));
    EXPECT_FALSE(StgReadHklmValue(DRIVER_REGISTRY_KEY, u"_QUMADirectory", text, 0));
}

// ---------------------------------------------------------------- stored device mode

class StgPrinterDataDevmode : public StgPrinterData {
protected:
    // A device mode of this model: public part, private header, machine id
    // 96 and driver type 1, and a marker in the item area.
    static std::vector<uint8_t> OwnDevmode(uint16_t dmSize = 220, uint16_t dmDriverExtra = 1016) {
        // The two sizes shape the buffer and the public header. Everything from offset 220 on is
        // written at fixed positions whatever they are, so a case that changes a size changes
        // nothing else in the identifying fields.
        std::vector<uint8_t> dm(static_cast<size_t>(dmSize) + dmDriverExtra, 0);
        std::memcpy(dm.data(), u"P1", 6);
        std::memcpy(dm.data() + offsetof(DEVMODEW, dmSpecVersion), "\x01\x04", 2);
        std::memcpy(dm.data() + offsetof(DEVMODEW, dmSize), &dmSize, 2);
        std::memcpy(dm.data() + offsetof(DEVMODEW, dmDriverExtra), &dmDriverExtra, 2);
        std::memcpy(dm.data() + 220, "QUMA", 4);
        std::memcpy(dm.data() + 349, "priv", 4);
        // Stays 1016 even when dmDriverExtra differs, so the cases with another private length are
        // refused for the public header and not for this field. It is copied bytewise because
        // offset 353 is not aligned for a 32-bit number.
        const uint32_t privateSize = 1016;
        std::memcpy(dm.data() + 353, &privateSize, 4);
        dm[368] = 96;
        dm[811] = 1;
        dm[1000] = 0x5A;
        return dm;
    }
    // Takes its own copy because the structure needs a non-const pointer; the copy lives until
    // SetPrinterW has returned.
    void StoreDevmode(std::vector<uint8_t> dm) {
        PRINTER_INFO_8W info{reinterpret_cast<DEVMODEW*>(dm.data())};
        ASSERT_TRUE(SetPrinterW(printer_, 8, reinterpret_cast<LPBYTE>(&info), 0));
    }
    // Fills the context's value block with a sentinel.
    void MarkBlock() { std::memset(ctx_->values, kSentinel, VALUE_BLOCK_SIZE); }
    bool BlockUntouched() const {
        // Looks at the full block, so a refused load that copied even part of a device mode is
        // noticed.
        for (uint32_t i = 0; i < VALUE_BLOCK_SIZE; ++i)
            if (ctx_->values[i] != kSentinel) return false;
        return true;
    }
};

TEST_F(StgPrinterDataDevmode, LoadsOnlyThisModelsDeviceMode) {
    struct Case {
        const char* what;
        std::vector<uint8_t> dm;
        BOOL ok;
    };
    std::vector<Case> cases;
    cases.push_back({"own", OwnDevmode(), TRUE});
    // Together with the 1008-byte case this brackets 1016 from both sides: a longer private part
    // is refused just as a shorter one is.
    cases.push_back({"private part of 1024 bytes", OwnDevmode(220, 1024), FALSE});
    cases.push_back({"private part of 1008 bytes", OwnDevmode(220, 1008), FALSE});
    // 212 + 1024 is 1236, the same total as 220 + 1016, so a check of the sum alone would accept
    // it. Both sizes must match by themselves.
    cases.push_back({"public part of 212 bytes, same total", OwnDevmode(212, 1024), FALSE});
    {
        auto dm = OwnDevmode();
        dm[368] = 97;
        cases.push_back({"other machine", dm, FALSE});
    }
    {
        auto dm = OwnDevmode();
        // The tag differs from the accepted one in letter case alone, so the comparison has to be
        // exact.
        std::memcpy(dm.data() + 349, "PRIV", 4);
        cases.push_back({"other model tag", dm, FALSE});
    }
    {
        auto dm = OwnDevmode();
        // 1016 is 0x3F8, stored as F8 03 00 00. Clearing the first byte makes it 0x300, or 768,
        // while dmDriverExtra still says 1016.
        dm[353] = 0;
        cases.push_back({"private size field wrong", dm, FALSE});
    }
    {
        auto dm = OwnDevmode();
        dm[811] = 0;
        cases.push_back({"other driver type", dm, FALSE});
    }
    {
        auto dm = OwnDevmode();
        dm[220] = 'X';  // the signature is not compared
        cases.push_back({"other signature", dm, TRUE});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoreDevmode(c.dm);
        // Refilled for each case, since a successful load before it has overwritten the start of
        // the block.
        MarkBlock();
        EXPECT_EQ(StgLoadPrinterDevmode(ctx_), c.ok);
        if (c.ok) {
            EXPECT_EQ(std::memcmp(ctx_->values, c.dm.data(), kDevmodeBytes), 0);
            EXPECT_EQ(ctx_->values[kDevmodeBytes], kSentinel) << "copied past the device mode";
        } else {
            EXPECT_TRUE(BlockUntouched());
        }
    }
}

TEST_F(StgPrinterDataDevmode, MissingOrUnreadableDeviceModeLeavesTheBlock) {
    // No device mode stored yet.
    std::string folder;
    // The folder name is found by looking at the disk instead of being assumed. The loop keeps the
    // last directory it meets, so it relies on P1 being the one printer in the spool.
    for (const auto& entry : std::filesystem::directory_iterator(HostPath("spool/printers")))
        if (entry.is_directory()) folder = entry.path().filename().string();
    ASSERT_FALSE(folder.empty());
    std::filesystem::remove(HostPath("spool/printers/" + folder + "/devmode.bin"));
    PlatSpoolerFilesChanged();
    MarkBlock();
    EXPECT_FALSE(StgLoadPrinterDevmode(ctx_));
    EXPECT_TRUE(BlockUntouched());

    // A stored device mode whose dmSize and dmDriverExtra claim more bytes
    // than are there.
    auto dm = OwnDevmode();
    // Cuts the data to 1100 bytes while the header still claims 220 + 1016 = 1236. The fields that
    // identify the model, the last of them at 811, are still there and correct, so the missing
    // length is the reason left to refuse it.
    dm.resize(1100);
    WriteHostFile("spool/printers/" + folder + "/devmode.bin", std::string(dm.begin(), dm.end()));
    EXPECT_FALSE(StgLoadPrinterDevmode(ctx_));
    EXPECT_TRUE(BlockUntouched());

    EXPECT_FALSE(StgLoadPrinterDevmode(nullptr));
    // The context itself is valid here but has no printer; the load must fail without touching the
    // block.
    ctx_->printer = nullptr;
    EXPECT_FALSE(StgLoadPrinterDevmode(ctx_));
    EXPECT_TRUE(BlockUntouched());
}

// ---------------------------------------------------------------- print server

// The configuration-sync module's double: canned values of the server's
// "PrinterDriverData", a call log, and a getter that can be made to fail.
struct ServerValue {
    const char* name;
    std::vector<uint8_t> bytes;
};
// Kept at namespace level because the fakes are plain function pointers and have no access to the
// fixture. They outlive each test, so the fixture's SetUp resets them.
std::vector<ServerValue> g_serverValues;
std::vector<std::string> g_serverCalls;
bool g_failDataGetter = false;

// Compares names exactly, including case. The pointer refers into g_serverValues and holds until
// that list is next changed.
const ServerValue* find_server_value(const char* name) {
    for (const ServerValue& v : g_serverValues)
        if (std::strcmp(v.name, name) == 0) return &v;
    return nullptr;
}

int32_t FakeGetPrinterDataSize(uint64_t connection, uint8_t serverKind, const char* printerName, const char* subKey,
                               const char* valueName, uint32_t* outSize) {
    // Logged before any check, so that calls which go on to fail are counted too.
    g_serverCalls.push_back("size " + std::to_string(connection) + " " + std::to_string(serverKind) + " " +
                            printerName + " " + subKey + " " + valueName);
    const ServerValue* v = find_server_value(valueName);
    // Answers for the one subkey alone, so a request that names another fails as if the value did
    // not exist. outSize is then left unset.
    if (v == nullptr || std::strcmp(subKey, "PrinterDriverData") != 0) return 2;
    *outSize = static_cast<uint32_t>(v->bytes.size());
    return 0;
}

int32_t FakeGetPrinterData(uint64_t connection, uint8_t serverKind, const char* printerName, const char* subKey,
                           const char* valueName, uint32_t size, uint8_t* buffer) {
    g_serverCalls.push_back("data " + std::to_string(connection) + " " + std::to_string(serverKind) + " " +
                            printerName + " " + subKey + " " + valueName + " " + std::to_string(size));
    const ServerValue* v = find_server_value(valueName);
    // The failures share one result and leave the buffer alone, so whatever the caller's
    // destination holds after a failed call was not put there by this fake.
    if (g_failDataGetter || v == nullptr || size < v->bytes.size()) return 5;
    std::memcpy(buffer, v->bytes.data(), v->bytes.size());
    return 0;
}

class StgPrinterDataServer : public StgPrinterData {
protected:
    void SetUp() override {
        StgPrinterData::SetUp();
        // The three lengths, 4, 16 and 2 bytes, let the tests ask for a size that matches and for
        // one that does not.
        g_serverValues = {
            {"qdmLogging", Bytes({3, 0, 0, 0})},
            {"LockDefaultData", std::vector<uint8_t>(16, 0x22)},
            {"qdmStaple", Bytes({7, 0})},
        };
        g_serverCalls.clear();
        g_failDataGetter = false;
        api_.pfnGetPrinterDataSize = FakeGetPrinterDataSize;
        api_.pfnGetPrinterData = FakeGetPrinterData;
        // Appears in the call log in decimal: 0x1234 is 4660.
        api_.connection = 0x1234;
        api_.serverKind = CONFIG_SYNC_SERVER_KIND_B;
        // Six characters and a terminator at two bytes each make 14. The narrow copy set next is
        // the form that the getters, which take char names, can be given.
        std::memcpy(api_.serverPrinterName, u"Office", 14);
        std::strcpy(api_.serverPrinterNameA, "Office");
    }

    ConfigSyncApi api_{};
};

TEST_F(StgPrinterDataServer, TakesOnlyAValueOfTheExpectedSize) {
    struct Case {
        const WCHAR* name;
        DWORD size;
        DWORD type;
        BOOL ok;
        size_t calls;  // getter calls made
    };
    // Two calls mean the size was asked for and then the data. One call means the copy stopped
    // after the size answer, because the value was missing or its length differed, and never
    // fetched the data.
    const Case cases[] = {
        {u"qdmLogging", 4, REG_DWORD, TRUE, 2},
        {u"LockDefaultData", 16, REG_BINARY, TRUE, 2},
        {u"qdmStaple", 4, REG_BINARY, FALSE, 1},         // the server's value is 2 bytes
        {u"LockDefaultData", 20, REG_BINARY, FALSE, 1},  // and this one 16
        {u"NotOnServer", 4, REG_BINARY, FALSE, 1},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        // A successful copy also stores the value on the local printer. Without this, the 16 bytes
        // stored by the second case would still be there when the fourth expects none.
        DeletePrinterDataW(printer_, const_cast<LPWSTR>(c.name));
        g_serverCalls.clear();
        uint8_t dst[24];
        std::memset(dst, kSentinel, sizeof dst);
        DWORD type = 0xDEADBEEF;
        DWORD size = 0xDEADBEEF;
        EXPECT_EQ(StgCopyServerPrinterData(printer_, c.name, &type, dst, c.size, &size, c.type, &api_), c.ok);
        EXPECT_EQ(g_serverCalls.size(), c.calls);
        DWORD storedType = 0;
        std::vector<uint8_t> local = Stored(c.name, &storedType);
        if (c.ok) {
            // The copy leaves the narrow form of the name in api_.valueName, which allows the
            // expected bytes to be looked up in the server's list.
            const ServerValue* v = find_server_value(api_.valueName);
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(std::vector<uint8_t>(dst, dst + c.size), v->bytes);
            EXPECT_EQ(dst[c.size], kSentinel);
            EXPECT_EQ(type, c.type);
            EXPECT_EQ(size, c.size);
            // The local printer must now hold the same bytes, under the type the caller asked for;
            // the server fakes report no type at all.
            EXPECT_EQ(local, v->bytes);
            EXPECT_EQ(storedType, c.type);
        } else {
            // Unlike StgReadPrinterData, which clears the buffer and its outputs on failure, this
            // call leaves the destination, type and size as they were, so a caller keeps the
            // values it had.
            EXPECT_EQ(dst[0], kSentinel);
            EXPECT_EQ(type, 0xDEADBEEFu);
            EXPECT_EQ(size, 0xDEADBEEFu);
            EXPECT_TRUE(local.empty());
        }
    }
}

TEST_F(StgPrinterDataServer, PassesTheConnectionAndNamesToTheModule) {
    uint32_t value = 0;
    // The type and size outputs are optional: null is passed for both and the copy still succeeds.
    ASSERT_TRUE(StgCopyServerPrinterData(printer_, u"qdmLogging", nullptr, &value, 4, nullptr, REG_DWORD, &api_));
    EXPECT_EQ(value, 3u);
    ASSERT_EQ(g_serverCalls.size(), 2u);
    // Checks the order as well as the content: size first, then data with that size of 4 at the
    // end. The connection and server kind must arrive unchanged.
    EXPECT_EQ(g_serverCalls[0], "size 4660 18 Office PrinterDriverData qdmLogging");
    EXPECT_EQ(g_serverCalls[1], "data 4660 18 Office PrinterDriverData qdmLogging 4");
    EXPECT_STREQ(api_.subKey, "PrinterDriverData");
    EXPECT_STREQ(api_.valueName, "qdmLogging");
}

TEST_F(StgPrinterDataServer, FailuresWriteNothing) {
    uint32_t dst = 0xDEADBEEF;
    // Must stay alive as long as the table below, which keeps a pointer to its characters.
    const std::u16string longName(300, u'n');
    struct Case {
        const char* what;
        void (*prepare)(ConfigSyncApi*);
        const WCHAR* name;
    };
    // The lambdas capture nothing, so they convert to the plain function pointer in Case. Each one
    // spoils a single thing and leaves the rest of the connection valid.
    const Case cases[] = {
        {"data getter fails", [](ConfigSyncApi*) { g_failDataGetter = true; }, u"qdmLogging"},
        {"no size getter", [](ConfigSyncApi* a) { a->pfnGetPrinterDataSize = nullptr; }, u"qdmLogging"},
        {"no data getter", [](ConfigSyncApi* a) { a->pfnGetPrinterData = nullptr; }, u"qdmLogging"},
        {"unterminated server name", [](ConfigSyncApi* a) { std::memset(a->serverPrinterNameA, 'x', 260); },
         u"qdmLogging"},
        {"name longer than the field", [](ConfigSyncApi*) {}, longName.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Works on a copy, so a getter set to null for one case is back for the next. The failure
        // flag is global and not part of the copy, so it is reset separately below.
        ConfigSyncApi api = api_;
        g_failDataGetter = false;
        c.prepare(&api);
        EXPECT_FALSE(StgCopyServerPrinterData(printer_, c.name, nullptr, &dst, 4, nullptr, REG_DWORD, &api));
        EXPECT_EQ(dst, 0xDEADBEEFu);
        DWORD type = 0;
        // A failed copy must not leave anything on the local printer either, not even when the
        // size getter had already succeeded.
        EXPECT_TRUE(Stored(c.name, &type).empty());
    }
    EXPECT_FALSE(StgCopyServerPrinterData(printer_, u"qdmLogging", nullptr, &dst, 4, nullptr, REG_DWORD, nullptr));
    EXPECT_FALSE(StgCopyServerPrinterData(printer_, u"qdmLogging", nullptr, nullptr, 4, nullptr, REG_DWORD, &api_));
    EXPECT_FALSE(StgCopyServerPrinterData(printer_, u"qdmLogging", nullptr, &dst, 0, nullptr, REG_DWORD, &api_));
}

TEST_F(StgPrinterDataServer, AnOrdinaryUserStillGetsTheServersValue) {
    // The local store is now refused, but that must not fail the copy: the caller still gets TRUE
    // and the value 3, and the only difference is that nothing is kept on the printer.
    ASSERT_TRUE(PlatSetPrinterUserAccess(u"P1", FALSE));
    uint32_t value = 0;
    EXPECT_TRUE(StgCopyServerPrinterData(printer_, u"qdmLogging", nullptr, &value, 4, nullptr, REG_DWORD, &api_));
    EXPECT_EQ(value, 3u);
    DWORD type = 0;
    EXPECT_TRUE(Stored(u"qdmLogging", &type).empty());
}

// ---------------------------------------------------------------- file table

TEST(StgPrinterDataSyncTable, FlagsIniRowAndItsPaths) {
    // Needs no printer, so it runs without the fixture. The count is asserted before the row is
    // read.
    uint32_t count = 0;
    const ConfigSyncFileEntry* table = StgGetConfigSyncFileTable(&count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(std::u16string(table[0].fileName), u"QM00T171.ini");
    EXPECT_EQ(table[0].pfnHandler, &StgApplyReceivedFlagsFile);

    WCHAR path[64];
    // The result counts characters without the terminator: 13 for %SystemDrive%, 1 for the
    // backslash, 5 for _quma, 1 more and 12 for the file name make 32. The variable stays in the
    // text unexpanded.
    EXPECT_EQ(StgFormatConfigSyncPath(&table[0], 0, path, 64), 32u);
    EXPECT_EQ(std::u16string(path), u"%SystemDrive%\\_quma\\QM00T171.ini");
    EXPECT_EQ(StgFormatConfigSyncPath(&table[0], 1, path, 64), 25u);
    EXPECT_EQ(std::u16string(path), u"%SystemRoot%\\QM00T171.ini");
    struct Case {
        uint32_t index;
        DWORD size;
    };
    // Index 2 has no path, as a row offers two. The other sizes equal the text length exactly, 32
    // and 25, and so lack the one character the terminator needs.
    const Case refused[] = {{2, 64}, {0, 32}, {1, 25}};
    for (size_t i = 0; i < std::size(refused); ++i) {
        SCOPED_TRACE(i);
        // Set before each call so that the check below proves the refusal emptied the buffer.
        path[0] = u'x';
        EXPECT_EQ(StgFormatConfigSyncPath(&table[0], refused[i].index, path, refused[i].size), 0u);
        EXPECT_EQ(path[0], 0);
    }
    EXPECT_EQ(StgFormatConfigSyncPath(nullptr, 0, path, 64), 0u);
    // The counterpart to the refused size of 25: 26 characters hold the 25-character path and its
    // terminator with nothing to spare.
    EXPECT_EQ(StgFormatConfigSyncPath(&table[0], 1, path, 26), 25u);
}

}  // namespace
