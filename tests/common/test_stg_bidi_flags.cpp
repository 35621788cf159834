// The bidirectional flags in printer data, the flags INI with its take-over
// at context start, a flags file received from the server, and the
// configuration-sync switches.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/model.h"
#include "option/option.h"
#include "plat_test.h"
#include "sample_printer_fixture.h"
#include "settings/settings.h"
#include "option/opt_devmode.h"
#include "settings/stg_bidi_flags.h"
#include "settings/stg_restore.h"
#include "windows.h"

namespace {

// Exercises the flags INI as the fallback store for device items an ordinary user may not write to
// printer data. Each test arranges printer data, INI sections and user rights on the simulated
// platform, makes contexts, then compares return values, item values and stored bytes. A record
// travels from a context into the section "P1", from there into the next context, and on into
// printer data once that can be written. User rights and injected faults are platform state rather
// than context state, so they must be set just before the step they should affect.
const WCHAR kFlagsIni[] = u"C:\\_quma\\QM00T171.ini";
// The same file as the constant above, in the form the host file helpers take. The two must change
// together, or the "unchanged" checks would compare some other file.
const char kFlagsIniHost[] = "C/_quma/QM00T171.ini";
const WCHAR kSettingsIni[] = u"C:\\_quma\\QM52T417.ini";
// Same file name as the local flags INI but in its own folder, so an import reads one file and
// writes the other.
const WCHAR kReceived[] = u"C:\\_quma\\received\\QM00T171.ini";

// Yields the raw memory of a value, so a comparison checks the stored width as well as the number:
// Bytes<uint32_t>(5) is four bytes, Bytes<uint8_t>(44) is one. T must be trivially copyable
// because of the memcpy.
template <typename T>
std::vector<uint8_t> Bytes(T v) {
    std::vector<uint8_t> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

class StgBidiFlags : public SamplePrinterTest {
protected:
    // Makes Ini(section, key) read the flags INI when no file is given; a test that wants another
    // INI names it in the call.
    StgBidiFlags() { iniFile_ = kFlagsIni; }

    // A context whose stored settings are not loaded (kind 3).
    DriverContext* Bare() { return Context(3); }
    // A new context as context start makes it: the stored settings, then
    // the take-over of the flags INI, whose answer lands in *takeOver.
    DriverContext* Started(BOOL* takeOver = nullptr) {
        DriverContext* ctx = Bare();
        if (ctx == nullptr) return nullptr;
        // The stored settings come first so that values from the flags INI end up on top of them.
        // This is EXPECT and not ASSERT because a fatal assertion returns void, which a function
        // returning a pointer cannot do.
        EXPECT_EQ(StgLoadSettings(printer_, -1, ctx), 1);
        BOOL answer = StgTakeOverFlagsIni(ctx);
        if (takeOver != nullptr) *takeOver = answer;
        return ctx;
    }

    void Delete(const WCHAR* name) const { DeletePrinterDataW(printer_, const_cast<LPWSTR>(name)); }
    // Follows the rules of WritePrivateProfileStringW: a null value removes the key, and a null
    // key removes the whole section. A failed ASSERT in here ends this helper, not the calling
    // test.
    static void SetIni(const WCHAR* section, const WCHAR* key, const WCHAR* value, const WCHAR* file = kFlagsIni) {
        ASSERT_TRUE(WritePrivateProfileStringW(section, key, value, file));
    }

    // Makes the current user an ordinary user who may not write the
    // printer's data, or gives the right back.
    static void OrdinaryUser(bool ordinary) {
        // Both platform answers change together: the right on the printer "P1" and the
        // administrator status. Contexts that already exist are affected too, since the tests call
        // through them after the switch.
        ASSERT_TRUE(PlatSetPrinterUserAccess(u"P1", ordinary ? FALSE : TRUE));
        ASSERT_TRUE(PlatSetProfileValue("Administrator", ordinary ? "0" : "1"));
    }
};

// ---------------------------------------------------------------- printer data

TEST_F(StgBidiFlags, PrinterDataFlagReadsOnlyFourByteValues) {
    DriverContext* ctx = Bare();
    // A filler value, so that the 0 found afterwards proves the failed read cleared the output
    // instead of leaving it alone.
    DWORD flag = 0xDEADBEEF;
    EXPECT_EQ(StgReadBidiFlagData(printer_, &flag, ctx), 0);
    EXPECT_EQ(flag, 0u);
    EXPECT_EQ(StgIsBidiFlagSet(printer_, ctx), 0);
    EXPECT_EQ(StgCanWriteBidiFlagData(ctx), 0);  // nothing to write back
    EXPECT_EQ(Read(u"BidiFlag").rc, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    // Kept outside the table because the 8-byte row needs eight readable bytes, while the value
    // field of a row has four.
    const uint64_t wide = 1;
    // Type and size decide whether a value is read: four bytes as REG_BINARY or REG_DWORD pass,
    // while two bytes, eight bytes or REG_SZ do not. Whether the flag counts as set is a separate
    // question: 2 is read but not set, while 1 and 3 are set, in line with a test of bit 0.
    const struct {
        DWORD type;
        uint32_t value;
        DWORD size;
        BOOL read;
        BOOL set;
    } cases[] = {
        {REG_BINARY, 1, 4, TRUE, TRUE},  {REG_BINARY, 2, 4, TRUE, FALSE}, {REG_DWORD, 3, 4, TRUE, TRUE},
        {REG_BINARY, 1, 2, FALSE, FALSE}, {REG_SZ, 1, 4, FALSE, FALSE},   {REG_BINARY, 1, 8, FALSE, FALSE},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const void* data = cases[i].size == 8 ? static_cast<const void*>(&wide) : &cases[i].value;
        Write(u"BidiFlag", cases[i].type, data, cases[i].size);
        flag = 0xDEADBEEF;
        EXPECT_EQ(StgReadBidiFlagData(printer_, &flag, ctx), cases[i].read);
        EXPECT_EQ(flag, cases[i].read ? cases[i].value : 0u);
        EXPECT_EQ(StgIsBidiFlagSet(printer_, ctx), cases[i].set);
        // The write-back depends on a readable value, not on a set flag, so the row with value 2
        // still answers TRUE.
        EXPECT_EQ(StgCanWriteBidiFlagData(ctx), cases[i].read);
    }
}

TEST_F(StgBidiFlags, PrinterDataWritesAndTheWriteBackTest) {
    DriverContext* ctx = Bare();
    ASSERT_EQ(StgWriteBidiFlagData(printer_, 5, ctx), 1);
    Stored flag = Read(u"BidiFlag");
    EXPECT_EQ(flag.type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(flag.bytes, Bytes<uint32_t>(5));
    // 300 is 0x12C, whose low byte 0x2C is 44, stored as a single byte.
    ASSERT_EQ(StgWriteBidiFuncData(printer_, 300, ctx), 1);  // only the low byte counts
    Stored func = Read(u"BidiFunc");
    EXPECT_EQ(func.type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(func.bytes, Bytes<uint8_t>(44));

    // The write-back keeps value and type.
    const uint32_t three = 3;
    // Stored as REG_DWORD on purpose, because the driver's own write above produced REG_BINARY. A
    // write-back that built the value anew would change the type and be noticed here.
    Write(u"BidiFlag", REG_DWORD, &three, 4);
    EXPECT_EQ(StgCanWriteBidiFlagData(ctx), 1);
    flag = Read(u"BidiFlag");
    EXPECT_EQ(flag.type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(flag.bytes, Bytes<uint32_t>(3));

    // The context was made while writing was still allowed, so the refusals below show that the
    // right is tested at each call and not remembered from creation.
    OrdinaryUser(true);
    EXPECT_EQ(StgCanWriteBidiFlagData(ctx), 0);
    EXPECT_EQ(StgWriteBidiFlagData(printer_, 1, ctx), 0);
    EXPECT_EQ(StgWriteBidiFuncData(printer_, 1, ctx), 0);
    EXPECT_EQ(Read(u"BidiFlag").bytes, Bytes<uint32_t>(3));
    EXPECT_EQ(Read(u"BidiFunc").bytes, Bytes<uint8_t>(44));
    EXPECT_EQ(StgWriteBidiFlagData(nullptr, 1, ctx), 0);
}

// ---------------------------------------------------------------- flags INI keys

TEST_F(StgBidiFlags, FlagsIniBidiFlagAbsentZeroAndSet) {
    DriverContext* ctx = Bare();
    WCHAR path[MAX_PATH];
    // Ties the constant to the path the driver works out; the other tests rely on the two being
    // equal.
    ASSERT_EQ(StgGetFlagsIniPath(path, MAX_PATH, ctx), 1);
    EXPECT_EQ(std::u16string(path), kFlagsIni);

    // Presence and value are separate answers: "0" is present but clear, and "2" counts as set.
    // For "7" the two disagree, absent yet TRUE, so neither answer can be derived from the other.
    const struct {
        const WCHAR* value;  // null: the key is absent
        BOOL has;
        BOOL get;
    } cases[] = {
        {nullptr, FALSE, FALSE}, {u"0", TRUE, FALSE}, {u"1", TRUE, TRUE}, {u"2", TRUE, TRUE},
        {u"7", FALSE, TRUE},  // the value that stands for "absent" reads as absent
    };
    EXPECT_EQ(StgHasFlagsIniBidiFlag(ctx), 0);  // no file yet
    EXPECT_EQ(StgGetFlagsIniBidiFlag(ctx), 0);
    // Another printer's flag is set, so a lookup that ignored the section name would find "1" in
    // the row where this printer has no key.
    SetIni(u"Other", u"BidiFlag", u"1");
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        SetIni(u"P1", u"BidiFlag", cases[i].value);
        EXPECT_EQ(StgHasFlagsIniBidiFlag(ctx), cases[i].has);
        EXPECT_EQ(StgGetFlagsIniBidiFlag(ctx), cases[i].get);
    }

    // The setters write "1" / "0" and the low byte of the function bits.
    ASSERT_EQ(StgSetFlagsIniBidiFlag(ctx, 5), 1);
    EXPECT_EQ(Ini(u"P1", u"BidiFlag"), u"1");
    ASSERT_EQ(StgSetFlagsIniBidiFlag(ctx, FALSE), 1);
    EXPECT_EQ(Ini(u"P1", u"BidiFlag"), u"0");
    ASSERT_EQ(StgSetFlagsIniBidiExFlag(ctx, TRUE), 1);
    EXPECT_EQ(Ini(u"P1", u"BidiExFlag"), u"1");
    // The function bits are written as decimal text after the cut to one byte: 300 becomes "44".
    ASSERT_EQ(StgSetFlagsIniBidiFunc(ctx, 300), 1);
    EXPECT_EQ(Ini(u"P1", u"BidiFunc"), u"44");

    // Only this printer's section goes.
    ASSERT_EQ(StgClearFlagsIniSection(ctx), 1);
    EXPECT_EQ(Ini(u"P1", u"BidiFunc"), u"<absent>");
    EXPECT_EQ(Ini(u"Other", u"BidiFlag"), u"1");
    EXPECT_EQ(StgClearFlagsIniSection(ctx), 1);  // nothing left to delete
    // With the whole file gone, clearing still counts as success, since the wanted state, no
    // section, already holds.
    ASSERT_TRUE(DeleteFileW(kFlagsIni));
    EXPECT_EQ(StgClearFlagsIniSection(ctx), 1);
    EXPECT_FALSE(HostExists(kFlagsIniHost));  // not created by a delete
}

TEST_F(StgBidiFlags, FlagsIniFunctionBitsAreCheckedWhenRead) {
    DriverContext* ctx = Bare();
    SetIni(u"Other", u"BidiFunc", u"1");
    // An absent or empty key is a valid answer meaning 0 and overwrites the item, whereas a
    // malformed one fails and leaves it alone. The range is one byte, so 255 passes and 256 does
    // not. "0044" is refused although 44 would fit, so the form of the text counts too.
    const struct {
        const WCHAR* text;  // null: the key is absent
        BOOL answer;
        int64_t value;  // qdmBidiFunc afterwards (starts at 9)
    } cases[] = {
        {nullptr, TRUE, 0}, {u"", TRUE, 0},      {u"44", TRUE, 44},   {u"255", TRUE, 255},
        {u"256", FALSE, 9}, {u"-1", FALSE, 9},   {u"4x", FALSE, 9},   {u"0044", FALSE, 9},
        {u"123456789012", FALSE, 9},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        SetIni(u"P1", u"BidiFunc", cases[i].text);
        // Set again for each row, so the result cannot be left over from the row before: 9
        // afterwards means untouched, 0 means written.
        OptSetItemValue(ctx, ITEM_qdmBidiFunc, 9);
        EXPECT_EQ(StgReadFlagsIniBidiFunc(ctx), cases[i].answer);
        EXPECT_EQ(Value(ctx, ITEM_qdmBidiFunc), cases[i].value);
    }
}

TEST_F(StgBidiFlags, FlagsIniNeedsAPrinterSection) {
    // A context without a printer name has no section: nothing is written.
    DriverContext* ctx = Bare();
    WCHAR saved[MAX_PATH];
    lstrcpynW(saved, OptGetPrinterName(ctx), MAX_PATH);
    ContextWorkArea* work = ctx->work;
    HANDLE printer = ctx->printer;
    work->printerName[0] = 0;
    // Name and handle both go, which leaves the context neither a name nor a printer to ask for
    // one. Both are put back below because the context stays with the fixture after this block.
    ctx->printer = nullptr;
    EXPECT_EQ(StgSetFlagsIniBidiFlag(ctx, TRUE), 0);
    EXPECT_EQ(StgSaveFlagsIni(ctx), 0);
    EXPECT_EQ(StgClearFlagsIniSection(ctx), 0);
    // Unlike the three calls above, the take-over answers 1 here: its result says that nothing
    // went wrong, not that something was taken.
    EXPECT_EQ(StgTakeOverFlagsIni(ctx), 1);  // no record: nothing to do
    EXPECT_FALSE(HostExists(kFlagsIniHost));
    ctx->printer = printer;
    lstrcpynW(work->printerName, saved, MAX_PATH);
    EXPECT_EQ(StgSetFlagsIniBidiFlag(nullptr, TRUE), 0);
    EXPECT_EQ(StgLoadFlagsIni(nullptr), 0);
}

// ---------------------------------------------------------------- flags INI record

TEST_F(StgBidiFlags, SavedRecordLoadsIntoANewContext) {
    SetIni(u"Other", u"BidiFlag", u"1");
    DriverContext* ctx = Started();
    OptSetItemValue(ctx, ITEM_qdmPrinterMemory, 256);
    OptSetItemValue(ctx, ITEM_qdmTray1Paper, 9);
    // 0x45 is 69, the decimal text expected in the INI below.
    OptSetItemValue(ctx, ITEM_qdmBidiFunc, 0x45);
    ASSERT_EQ(StgSaveFlagsIni(ctx), 1);
    EXPECT_EQ(Ini(u"P1", u"BidiFlag"), u"1");
    EXPECT_EQ(Ini(u"P1", u"BidiFunc"), u"69");
    EXPECT_EQ(Ini(u"P1", u"BidiExFlag"), u"1");
    EXPECT_EQ(Ini(u"P1", OptGetItemName(ctx, ITEM_qdmPrinterMemory)), u"256");
    EXPECT_NE(Ini(u"P1", u"RstVersion"), u"<absent>");
    EXPECT_EQ(Ini(u"Other", u"BidiFlag"), u"1");

    // A bare context is used so that the values can come from nothing but the load below. The
    // check that follows rules out 256 as the starting value, which would make the later
    // comparison meaningless.
    DriverContext* other = Bare();
    ASSERT_NE(Value(other, ITEM_qdmPrinterMemory), 256);
    StgLoadFlagsIni(other);
    EXPECT_EQ(OptGetRestoreResult(other), static_cast<uint32_t>(RST_OK));
    EXPECT_EQ(Value(other, ITEM_qdmPrinterMemory), 256);
    EXPECT_EQ(Value(other, ITEM_qdmTray1Paper), 9);
    EXPECT_EQ(Value(other, ITEM_qdmBidiFunc), 0x45);
}

// The flag is what makes a later context take a record over, so it must not appear when the export
// of the items failed. Otherwise a section without a usable record would be announced as ready.
TEST_F(StgBidiFlags, FailedExportWritesNoFlag) {
    DriverContext* ctx = Started();
    // Creates the file with an unrelated section, so there is content whose survival can be
    // compared.
    SetIni(u"Other", u"Key", u"1");
    const std::string before = ReadHostFile(kFlagsIniHost);
    PlatInjectFault(PLAT_FAULT_CREATE_FILE, 1, ERROR_ACCESS_DENIED, TRUE);
    EXPECT_EQ(StgSaveFlagsIni(ctx), 0);
    // Cleared before the checks, so that a missing flag means it was not written and not that the
    // file could not be opened.
    PlatClearFaults();
    EXPECT_EQ(ReadHostFile(kFlagsIniHost), before);
    EXPECT_EQ(StgHasFlagsIniBidiFlag(ctx), 0);
}

// ---------------------------------------------------------------- take-over at context start

TEST_F(StgBidiFlags, OrdinaryUserKeepsDeviceItemsInFlagsIniUntilPrinterDataIsWritable) {
    // The administrator's query left its flag in printer data.
    ASSERT_EQ(StgWriteBidiFlagData(printer_, 1, nullptr), 1);
    ASSERT_EQ(StgWriteBidiFuncData(printer_, 0x10, nullptr), 1);
    // Must follow the two writes above, which would be refused for an ordinary user. The stored
    // 0x10 differs from the 0x21 set below, so it can be told which store a value came from.
    OrdinaryUser(true);

    // A query by the ordinary user: printer data refuses, the flags INI keeps
    // the results.
    DriverContext* query = Started();
    OptSetItemValue(query, ITEM_qdmPrinterMemory, 512);
    OptSetItemValue(query, ITEM_qdmBidiFunc, 0x21);
    EXPECT_EQ(StgCanWriteBidiFlagData(query), 0);
    ASSERT_EQ(StgSaveFlagsIni(query), 1);
    EXPECT_EQ(Read(u"RAM").rc, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    // A new context of the same user reads them from the flags INI.
    BOOL takeOver = FALSE;
    DriverContext* user = Started(&takeOver);
    // Success with printer data closed: the values are loaded into the context, while the section
    // stays in the INI for the next one and printer data keeps its old 0x10.
    EXPECT_EQ(takeOver, 1);
    EXPECT_EQ(Value(user, ITEM_qdmPrinterMemory), 512);
    EXPECT_EQ(Value(user, ITEM_qdmBidiFunc), 0x21);
    EXPECT_EQ(OptGetRestoreResult(user), static_cast<uint32_t>(RST_OK));
    EXPECT_EQ(StgGetFlagsIniBidiFlag(user), 1);
    EXPECT_EQ(Read(u"RAM").rc, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(Read(u"BidiFunc").bytes, Bytes<uint8_t>(0x10));

    // Once printer data can be written, the next context moves them there
    // and the section disappears.
    OrdinaryUser(false);
    // Same call as before, but now the write-back test passes, so the items go on to printer data,
    // where qdmPrinterMemory is stored as "RAM". The section is removed in the same step.
    DriverContext* mover = Started(&takeOver);
    EXPECT_EQ(takeOver, 1);
    EXPECT_EQ(Value(mover, ITEM_qdmPrinterMemory), 512);
    EXPECT_EQ(Read(u"RAM").bytes, Bytes<uint32_t>(512));
    EXPECT_EQ(Read(u"BidiFunc").bytes, Bytes<uint8_t>(0x21));
    EXPECT_EQ(Read(u"BidiFlag").bytes, Bytes<uint32_t>(1));
    EXPECT_EQ(StgHasFlagsIniBidiFlag(mover), 0);
    EXPECT_EQ(Ini(u"P1", u"RstVersion"), u"<absent>");

    // The section is gone by now, so finding 512 again proves that the move really stored it.
    DriverContext* later = Started(&takeOver);
    EXPECT_EQ(takeOver, 1);
    EXPECT_EQ(Value(later, ITEM_qdmPrinterMemory), 512);  // now from printer data
}

TEST_F(StgBidiFlags, TakeOverHasNothingToDo) {
    const uint32_t one = 1;
    // A readable flag in printer data that can be written back, so a missing take-over in the rows
    // below cannot be put down to refused printer data.
    Write(u"BidiFlag", REG_BINARY, &one, 4);
    const struct {
        const char* name;
        const WCHAR* bidiFlag;  // null: absent
        bool serverClient;
    } cases[] = {
        {"no record", nullptr, false},
        {"flag 0", u"0", false},
        {"server-client mode", u"1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row has an item waiting in the section, so an import that should not happen would
        // show up as 768. The null flag of the first row removes the key.
        SetIni(u"P1", u"qdmPrinterMemory", u"768");
        SetIni(u"P1", u"BidiFlag", c.bidiFlag);
        const std::string before = ReadHostFile(kFlagsIniHost);
        DriverContext* ctx = Bare();
        // This row has its flag set like a record ready to be taken; the mode alone keeps the
        // take-over from acting.
        if (c.serverClient) OptSetItemValue(ctx, ITEM_qdmServerClientMode, 1);
        const int64_t memory = Value(ctx, ITEM_qdmPrinterMemory);
        EXPECT_EQ(StgTakeOverFlagsIni(ctx), 1);
        EXPECT_EQ(Value(ctx, ITEM_qdmPrinterMemory), memory);
        EXPECT_EQ(ReadHostFile(kFlagsIniHost), before);
        EXPECT_EQ(Read(u"RAM").rc, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    }
}

TEST_F(StgBidiFlags, FailedTakeOverLeavesTheFlagsIniWhole) {
    const uint32_t one = 1;
    Write(u"BidiFlag", REG_BINARY, &one, 4);
    DriverContext* source = Started();
    OptSetItemValue(source, ITEM_qdmPrinterMemory, 640);
    OptSetItemValue(source, ITEM_qdmBidiFunc, 3);
    ASSERT_EQ(StgSaveFlagsIni(source), 1);
    // The intact file, put back at the start of each case, because the first three cases damage
    // the header and must not add up.
    const std::string saved = ReadHostFile(kFlagsIniHost);

    enum Fault { NoHeader, OtherMachine, OtherMajorVersion, PrinterDataRefused };
    const struct {
        const char* name;
        Fault fault;
    } cases[] = {
        {"a record without header", NoHeader},
        {"a record of another model number", OtherMachine},
        {"a record of another major version", OtherMajorVersion},
        {"printer data refuses the items", PrinterDataRefused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteHostFile(kFlagsIniHost, saved);
        if (c.fault == NoHeader) SetIni(u"P1", u"RstVersion", nullptr);
        if (c.fault == OtherMachine) SetIni(u"P1", u"RstMachine", u"95");
        if (c.fault == OtherMajorVersion) SetIni(u"P1", u"RstVersion", u"222");
        const std::string before = ReadHostFile(kFlagsIniHost);
        DriverContext* ctx = Bare();
        // Loading and take-over are called separately, unlike in Started(), so that the fault can
        // be set between them and its count starts with the take-over's own writes.
        ASSERT_EQ(StgLoadSettings(printer_, -1, ctx), 1);
        // The write-back test passes, then every further write fails.
        if (c.fault == PrinterDataRefused) PlatInjectFault(PLAT_FAULT_SET_PRINTER_DATA, 2, ERROR_ACCESS_DENIED, TRUE);
        EXPECT_EQ(StgTakeOverFlagsIni(ctx), 0);
        PlatClearFaults();
        EXPECT_EQ(ReadHostFile(kFlagsIniHost), before);
        EXPECT_EQ(Read(u"RAM").rc, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
        // The failure is reported by the return value alone; the context's restore result still
        // reads RST_OK, so callers cannot detect it there.
        EXPECT_EQ(OptGetRestoreResult(ctx), static_cast<uint32_t>(RST_OK));
        // When printer data refuses, the record itself was valid and may already be in the
        // context, so nothing is claimed about the item for that case.
        if (c.fault != PrinterDataRefused) {
            EXPECT_NE(Value(ctx, ITEM_qdmPrinterMemory), 640);
        }
    }
}

TEST_F(StgBidiFlags, LocksUserCodeAndLoggingNeverTravelThroughTheFlagsIni) {
    // Printer data as an administrator left it: nothing locked, no user code.
    ASSERT_EQ(StgWriteBidiFlagData(printer_, 1, nullptr), 1);
    OrdinaryUser(true);
    DriverContext* query = Started();
    OptSetItemValue(query, ITEM_qdmPrinterMemory, 512);
    // An ordinary user's record carries none of them.
    OptSetItemValue(query, ITEM_qdmLock000InfoBitTray, 1);
    OptSetItemValue(query, ITEM_qdmLogging, 1);
    ASSERT_EQ(StgSaveFlagsIni(query), 1);
    EXPECT_EQ(Ini(u"P1", OptGetItemName(query, ITEM_qdmPrinterMemory)), u"512");

    // The same user plants them into the file, which every user may write.
    const struct {
        uint16_t id;
        const WCHAR* text;
        // Two of the rows share one value, qdmLock000InfoBit, since several lock items are kept as
        // bits of the same printer-data value.
        const WCHAR* printerData;  // the value an administrator's save would write
    } planted[] = {
        {ITEM_qdmLockInfoLockInfo, u"1", u"qdmLockInfo"},
        {ITEM_qdmLock000InfoBitTray, u"1", u"qdmLock000InfoBit"},
        {ITEM_qdmLock000InfoBitDefault, u"1", u"qdmLock000InfoBit"},
        {ITEM_qdmLock001InfoBitColor, u"1", u"qdmLock001InfoBit"},
        {ITEM_qdmLockDstResolutionBoth, u"5", u"LockResolutionBoth"},
        {ITEM_qdmDllLogCode, u"7777", u"DllUserCode"},
        {ITEM_qdmLogging, u"3", u"Logging"},
    };
    for (const auto& p : planted) {
        const WCHAR* key = OptGetItemName(query, p.id);
        ASSERT_NE(key, nullptr);
        // Absent before planting, which shows that the save left these items out, including the
        // tray lock and logging just set to 1 in the context.
        EXPECT_EQ(Ini(u"P1", key), u"<absent>");
        SetIni(u"P1", key, p.text);
    }
    // Applied to the user's, the administrator's and the final context. The memory check comes
    // first because the others would also pass if the whole record had been ignored. NE is used
    // where the unplanted value need not be 0.
    const auto expect_not_planted = [&](DriverContext* ctx) {
        EXPECT_EQ(Value(ctx, ITEM_qdmPrinterMemory), 512);  // the record itself is taken
        EXPECT_EQ(Value(ctx, ITEM_qdmLockInfoLockInfo), 0);
        EXPECT_EQ(Value(ctx, ITEM_qdmLock000InfoBitTray), 0);
        EXPECT_EQ(Value(ctx, ITEM_qdmLock000InfoBitDefault), 0);
        EXPECT_EQ(Value(ctx, ITEM_qdmLock001InfoBitColor), 0);
        EXPECT_NE(Value(ctx, ITEM_qdmLockDstResolutionBoth), 5);
        EXPECT_NE(Text(ctx, ITEM_qdmDllLogCode), u"7777");
        EXPECT_NE(Value(ctx, ITEM_qdmLogging), 3);
        EXPECT_EQ(OptIsAnySettingLocked(ctx), 0);
    };

    // The user's next context ignores them.
    BOOL takeOver = FALSE;
    DriverContext* user = Started(&takeOver);
    EXPECT_EQ(takeOver, 1);
    expect_not_planted(user);

    // An administrator's next context takes the record over into printer
    // data: the planted values stay out of it.
    OrdinaryUser(false);
    DriverContext* admin = Started(&takeOver);
    EXPECT_EQ(takeOver, 1);
    expect_not_planted(admin);
    EXPECT_EQ(Read(u"RAM").bytes, Bytes<uint32_t>(512));
    EXPECT_EQ(StgHasFlagsIniBidiFlag(admin), 0);
    for (const auto& p : planted) {
        SCOPED_TRACE(p.id);
        const Stored stored = Read(p.printerData);
        // A value that was not stored at all cannot carry a planted one, so absence passes.
        if (stored.rc != ERROR_SUCCESS) continue;
        if (p.id == ITEM_qdmDllLogCode) {
            const std::string bytes(stored.bytes.begin(), stored.bytes.end());
            EXPECT_EQ(bytes.find("7777"), std::string::npos);
        } else if (p.id == ITEM_qdmLockDstResolutionBoth) {
            // The width matters in these NE checks: vectors of different length are unequal
            // whatever they hold, so the type given must follow the width the save writes, or the
            // check could no longer fail.
            EXPECT_NE(stored.bytes, Bytes<uint16_t>(5));
        } else if (p.id == ITEM_qdmLogging) {
            EXPECT_NE(stored.bytes, Bytes<uint32_t>(3));
        } else {
            for (uint8_t b : stored.bytes) EXPECT_EQ(b, 0) << p.id;
        }
    }
    // The section has been cleared, so this context shows what printer data alone now yields.
    DriverContext* later = Started();
    expect_not_planted(later);
}

// ---------------------------------------------------------------- received flags file

class StgBidiFlagsReceived : public StgBidiFlags {
protected:
    void SetUp() override {
        StgBidiFlags::SetUp();
        // Zeroed first, so that fields the tests leave unset hold no stray data.
        std::memset(&api_, 0, sizeof api_);
        // A section name cannot hold a closing bracket, so the driver looks for this printer under
        // "Srv,1,", with both brackets turned into commas. The other tests' files must use that
        // mapped form.
        lstrcpynW(api_.serverPrinterName, u"Srv[1]", CONFIG_SYNC_NAME_CCH);
        ASSERT_TRUE(CreateDirectoryW(u"C:\\_quma\\received", nullptr));
    }
    // The server's flags file: the section of "Srv[1]" with the device items
    // of a context holding qdmPrinterMemory = memory, and bidiFlag (null:
    // none).
    void MakeReceivedFile(uint32_t memory, const WCHAR* bidiFlag) {
        DriverContext* server = Bare();
        OptSetItemValue(server, ITEM_qdmPrinterMemory, memory);
        WCHAR saved[MAX_PATH];
        lstrcpynW(saved, OptGetPrinterName(server), MAX_PATH);
        // The export names its section after the context's printer, so the context bears the
        // server's name for this one call. The name is already in mapped form and is put back
        // right after.
        lstrcpynW(server->work->printerName, u"Srv,1,", MAX_PATH);
        ASSERT_EQ(StgExportRestoreFile(printer_, kReceived, RST_CLASS_DEVICE, server), 1);
        lstrcpynW(server->work->printerName, saved, MAX_PATH);
        // Written after the export, like the function bits below. A null flag leaves a file that
        // has a full record but is not marked for use.
        SetIni(u"Srv,1,", u"BidiFlag", bidiFlag, kReceived);
        SetIni(u"Srv,1,", u"BidiFunc", u"7", kReceived);
    }

    ConfigSyncApi api_;
};

TEST_F(StgBidiFlagsReceived, RecordIsTakenIntoTheLocalFlagsIni) {
    MakeReceivedFile(384, u"1");
    SetIni(u"Other", u"BidiFlag", u"1");
    DriverContext* ctx = Bare();
    EXPECT_EQ(StgApplyReceivedFlagsFile(kReceived, &api_, ctx, nullptr), 1);
    // The section read belongs to the server's name, yet the context must leave the call under its
    // own; otherwise later saves would go to the wrong section.
    EXPECT_EQ(std::u16string(OptGetPrinterName(ctx)), u"P1");
    EXPECT_EQ(Value(ctx, ITEM_qdmPrinterMemory), 384);
    EXPECT_EQ(Value(ctx, ITEM_qdmBidiFunc), 7);
    EXPECT_EQ(Ini(u"P1", u"BidiFlag"), u"1");
    EXPECT_EQ(Ini(u"P1", u"BidiFunc"), u"7");
    EXPECT_EQ(Ini(u"P1", u"BidiExFlag"), u"1");
    EXPECT_EQ(Ini(u"P1", OptGetItemName(ctx, ITEM_qdmPrinterMemory)), u"384");
    EXPECT_EQ(Ini(u"Other", u"BidiFlag"), u"1");
    // The marker goes to two places, printer data and the settings INI, and both are checked.
    EXPECT_EQ(Read(u"PresetRefresh").bytes, Bytes<uint32_t>(1));
    EXPECT_EQ(Ini(u"P1", u"PresetRefresh", kSettingsIni), u"1");
    EXPECT_EQ(Read(u"RAM").rc, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));  // items stay in the flags INI

    // An ordinary user gets the record too; only the printer-data marker is
    // refused.
    SetIni(u"P1", nullptr, nullptr);
    // Together with the emptied section this removes the first run's results, so what is found
    // below comes from the second run.
    Delete(u"PresetRefresh");
    OrdinaryUser(true);
    DriverContext* user = Bare();
    // Still a success, since the refused marker does not fail a record that was taken.
    EXPECT_EQ(StgApplyReceivedFlagsFile(kReceived, &api_, user, nullptr), 1);
    EXPECT_EQ(Ini(u"P1", u"BidiFlag"), u"1");
    EXPECT_EQ(Read(u"PresetRefresh").rc, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(StgBidiFlagsReceived, FileWithoutFlagEmptiesTheLocalSectionOnly) {
    MakeReceivedFile(384, nullptr);
    SetIni(u"P1", u"BidiFlag", u"1");
    SetIni(u"P1", u"qdmPrinterMemory", u"768");
    const uint32_t ram = 128, flag = 1;
    Write(u"RAM", REG_BINARY, &ram, 4);
    Write(u"BidiFlag", REG_BINARY, &flag, 4);
    DriverContext* ctx = Bare();
    // A missing flag is a valid message, not an error: the local record is dropped and the call
    // succeeds. Printer data and the refresh marker stay as they were.
    EXPECT_EQ(StgApplyReceivedFlagsFile(kReceived, &api_, ctx, nullptr), 1);
    EXPECT_EQ(Ini(u"P1", u"BidiFlag"), u"<absent>");
    EXPECT_EQ(Ini(u"P1", u"qdmPrinterMemory"), u"<absent>");
    EXPECT_EQ(Read(u"RAM").bytes, Bytes<uint32_t>(128));
    EXPECT_EQ(Read(u"BidiFlag").bytes, Bytes<uint32_t>(1));
    EXPECT_EQ(Read(u"PresetRefresh").rc, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(StgBidiFlagsReceived, BadInputChangesNothing) {
    MakeReceivedFile(384, u"1");
    SetIni(u"P1", u"BidiFlag", u"1");
    SetIni(u"P1", u"qdmPrinterMemory", u"768");
    const std::string before = ReadHostFile(kFlagsIniHost);
    DriverContext* ctx = Bare();

    ConfigSyncApi unterminated = api_;
    // Fills the whole array and leaves no room for a terminator, so the name must be checked
    // within its fixed size before it is used as a string.
    for (WCHAR& c : unterminated.serverPrinterName) c = u'S';
    ConfigSyncApi unnamed = api_;
    unnamed.serverPrinterName[0] = 0;
    ConfigSyncApi unknown = api_;  // no section of that name: no flag, but also no header
    // "Srv" is a prefix of the real name and must not match it. As no flag is found, the call
    // takes the same path as for an unmarked file: it succeeds and empties the local section.
    lstrcpynW(unknown.serverPrinterName, u"Srv", CONFIG_SYNC_NAME_CCH);
    const struct {
        const char* name;
        const WCHAR* path;
        ConfigSyncApi* api;
        DriverContext* ctx;
        BOOL answer;
        bool sectionKept;
    } cases[] = {
        {"no connection", kReceived, nullptr, ctx, FALSE, true},
        {"no context", kReceived, &api_, nullptr, FALSE, true},
        {"name without terminator", kReceived, &unterminated, ctx, FALSE, true},
        {"empty name", kReceived, &unnamed, ctx, FALSE, true},
        {"not a drive path", u"\\\\server\\share\\QM00T171.ini", &api_, ctx, FALSE, true},
        {"missing file", u"C:\\_quma\\received\\none.ini", &api_, ctx, FALSE, true},
        {"unknown section", kReceived, &unknown, ctx, TRUE, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the section back for each row, so a row cannot pass on what an earlier one left.
        WriteHostFile(kFlagsIniHost, before);
        EXPECT_EQ(StgApplyReceivedFlagsFile(c.path, c.api, c.ctx, nullptr), c.answer);
        if (c.sectionKept) {
            EXPECT_EQ(ReadHostFile(kFlagsIniHost), before);
        } else {
            EXPECT_EQ(Ini(u"P1", u"BidiFlag"), u"<absent>");
        }
        // Looks at the shared context and not the row's, which is null in one case.
        EXPECT_EQ(std::u16string(OptGetPrinterName(ctx)), u"P1");
    }

    // A flagged record that the import refuses (no header) leaves the local
    // section as it was.
    WriteHostFile(kFlagsIniHost, before);
    // The flag in the received file is still "1", so the call goes on to the import and fails
    // there, instead of emptying the local section as for an unmarked file. The local section may
    // be replaced only by a record that imports.
    SetIni(u"Srv,1,", u"RstVersion", nullptr, kReceived);
    EXPECT_EQ(StgApplyReceivedFlagsFile(kReceived, &api_, ctx, nullptr), 0);
    EXPECT_EQ(ReadHostFile(kFlagsIniHost), before);
    EXPECT_EQ(std::u16string(OptGetPrinterName(ctx)), u"P1");
    EXPECT_EQ(Read(u"PresetRefresh").rc, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// ---------------------------------------------------------------- configuration sync

class StgBidiFlagsConfigSync : public StgBidiFlags {
protected:
    static void SetSwitch(const WCHAR* name, DWORD type, const void* data, DWORD size) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, CONFIG_SYNC_REGISTRY_KEY, 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // Null data means the value should be absent; the result of the delete is ignored because
        // the value may not exist yet.
        if (data == nullptr) RegDeleteValueW(key, name);
        else ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // A machine before Server 2003: its suite bit says whether it is a
    // terminal server.
    static void TerminalServer(bool on) {
        // The answers must be reset after the profile values are set, because the driver remembers
        // what it learnt about the platform. Without the reset, a row would be judged by the
        // machine of the row before.
        PlatSetProfileValue("OSMajor", "5");
        PlatSetProfileValue("OSMinor", "2");
        PlatSetProfileValue("ProductType", "1");
        PlatSetProfileValue("SuiteMask", on ? "16" : "0");
        StgResetPlatformAnswers();
    }
    void Module(bool present) {
        // The file holds plain text and not a loadable library, yet the "connected" rows succeed
        // with it: the check asks whether the file exists.
        if (present) WriteHostFile("C/Windows/System32/NWBIDISS.dll", "module");
        else DeleteFileW(u"C:\\Windows\\System32\\NWBIDISS.dll");
    }
};

TEST_F(StgBidiFlagsConfigSync, ModulePath) {
    WCHAR path[MAX_PATH];
    EXPECT_EQ(StgGetConfigSyncModulePath(path, MAX_PATH, nullptr), path);
    EXPECT_EQ(std::u16string(path), u"C:\\Windows\\System32\\NWBIDISS.dll");
    // The path has 32 characters and needs 33 with its terminator. The filler below is expected to
    // become 0, so a buffer that is too small comes back empty and not with a cut path.
    WCHAR small[32];  // one short of the path and its terminator
    small[0] = u'x';
    StgGetConfigSyncModulePath(small, 32, nullptr);
    EXPECT_EQ(small[0], 0);
    EXPECT_EQ(StgGetConfigSyncModulePath(nullptr, MAX_PATH, nullptr), nullptr);
}

TEST_F(StgBidiFlagsConfigSync, EnabledSwitchAndState) {
    DriverContext* ctx = Bare();
    const uint32_t one = 1, zero = 0;
    // In eight bytes, the low four still read as 1 on a little-endian machine, so that row is
    // refused for its size and not its value.
    const uint64_t wideOne = 1;
    enum Switch { Absent, DwordOne, DwordZero, BinaryOne, BinaryEightBytes, TextOne, OtherSwitchOnly };
    const struct {
        const char* name;
        bool terminalServer;
        Switch sw;
        bool module;
        int connection;  // -1: no value; -2: 2-byte value of 1
        // Enabled and state differ on purpose: the first row is enabled but OFF, because the
        // terminal-server test enters into the state alone. With no switch or module, both say
        // off.
        BOOL enabled;
        int state;
    } cases[] = {
        {"not a terminal server", false, DwordOne, true, 1, TRUE, CONFIG_SYNC_OFF},
        {"no switch", true, Absent, true, 1, FALSE, CONFIG_SYNC_OFF},
        {"switch 0", true, DwordZero, true, 1, FALSE, CONFIG_SYNC_OFF},
        {"switch 1 but no module", true, DwordOne, false, 1, FALSE, CONFIG_SYNC_OFF},
        {"switch of the other component", true, OtherSwitchOnly, true, 1, FALSE, CONFIG_SYNC_OFF},
        {"switch as 8 bytes", true, BinaryEightBytes, true, 1, FALSE, CONFIG_SYNC_OFF},
        {"switch as text", true, TextOne, true, 1, FALSE, CONFIG_SYNC_OFF},
        {"connected", true, DwordOne, true, 1, TRUE, CONFIG_SYNC_CONNECTED},
        {"binary switch, connected", true, BinaryOne, true, 1, TRUE, CONFIG_SYNC_CONNECTED},
        {"not connected", true, DwordOne, true, 0, TRUE, CONFIG_SYNC_NOT_CONNECTED},
        {"no connection value", true, DwordOne, true, -1, TRUE, CONFIG_SYNC_NOT_CONNECTED},
        {"short connection value", true, DwordOne, true, -2, TRUE, CONFIG_SYNC_NOT_CONNECTED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalServer(c.terminalServer);
        // Both switches are removed first, since each row sets at most one and the registry keeps
        // values between rows.
        SetSwitch(u"NWBIDI_FLG", 0, nullptr, 0);
        SetSwitch(u"TIVLEN_FLG", 0, nullptr, 0);
        switch (c.sw) {
            case Absent: break;
            case DwordOne: SetSwitch(u"NWBIDI_FLG", REG_DWORD, &one, 4); break;
            case DwordZero: SetSwitch(u"NWBIDI_FLG", REG_DWORD, &zero, 4); break;
            case BinaryOne: SetSwitch(u"NWBIDI_FLG", REG_BINARY, &one, 4); break;
            case BinaryEightBytes: SetSwitch(u"NWBIDI_FLG", REG_BINARY, &wideOne, 8); break;
            // One character and its terminator take four bytes, the size of a valid switch, so the
            // type alone leads to the refusal.
            case TextOne: SetSwitch(u"NWBIDI_FLG", REG_SZ, u"1", 4); break;
            case OtherSwitchOnly: SetSwitch(u"TIVLEN_FLG", REG_DWORD, &one, 4); break;
        }
        Module(c.module);
        Delete(u"TivlenConnection");
        if (c.connection >= 0) Write(u"TivlenConnection", REG_BINARY, &c.connection, 4);
        // Just the first two bytes of the number 1 are stored, so the value exists but is too
        // short to be read.
        if (c.connection == -2) Write(u"TivlenConnection", REG_BINARY, &one, 2);
        EXPECT_EQ(StgIsConfigSyncEnabled(ctx), c.enabled);
        EXPECT_EQ(StgGetConfigSyncState(ctx), c.state);
        DWORD connection = 0xDEADBEEF;
        // The read depends on the stored value alone, so it also succeeds in rows where the sync
        // is off. For the 2-byte value it answers 0 and clears the output, which replaces the
        // filler above.
        EXPECT_EQ(StgReadConfigSyncConnection(printer_, &connection, ctx), c.connection >= 0);
        EXPECT_EQ(connection, c.connection >= 0 ? static_cast<DWORD>(c.connection) : 0u);
    }
}

}  // namespace
