// The per-item settings store: seeding and loading the font lists, the
// printer-data and INI encodings, packed groups and their migration, saves by
// section, round trips across contexts and processes, refused writes and
// badly stored values.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/mdl_query.h"
#include "model/model.h"
#include "option/opt_modules.h"
#include "option/option.h"
#include "plat_test.h"
#include "sample_printer_fixture.h"
#include "settings/settings.h"
#include "windows.h"

namespace {

// Settings file of the printers. The tests plant and read keys in its [P1] section, and a value
// planted before a context is started is what that start finds.
const WCHAR kSettingsIni[] = u"C:\\_quma\\QM52T417.ini";
// Second INI file, with a [P1] section of its own. Only the hand-over test at the end writes to
// it.
const WCHAR kFlagsIni[] = u"C:\\_quma\\QM00T171.ini";

// The tests build on the inherited printer P1 and on the inherited helpers that start contexts and
// read or write raw stored values. Checks on raw storage sit beside checks through a context, so
// an encoding error cannot hide behind a reader and writer that agree with each other.
class StgStore : public SamplePrinterTest {
protected:
    void SetUp() override {
        // A fatal assertion only leaves the function it stands in. Without this wrapper a failed
        // base set-up would carry on into the next check and the test body.
        ASSERT_NO_FATAL_FAILURE(SamplePrinterTest::SetUp());
        // The settings folder exists once the driver is set up.
        ASSERT_NE(GetFileAttributesW(u"C:\\_quma"), INVALID_FILE_ATTRIBUTES);
    }
};

// Gives the in-memory bytes of a value in host byte order. The template argument fixes the width,
// so comparing with a stored value checks its size too: Bytes<uint16_t>(3) is two bytes and never
// equals a four-byte 3.
template <typename T>
std::vector<uint8_t> Bytes(T v) {
    std::vector<uint8_t> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

TEST_F(StgStore, FreshPrinterGetsTheModelFontListsWrittenThenLoaded) {
    DriverContext* ctx = Started(0);
    ASSERT_NE(ctx, nullptr);

    uint32_t modelCount = 0;
    // The returned list belongs to the test. It is released only after the last comparison with
    // it, the one against the buffer held by the context.
    FontListEntry* model = MdlGetDeviceFontList(ctx, &modelCount);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(modelCount, 3u);
    Stored num = Read(u"DeviceFontNum");
    EXPECT_EQ(num.type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(num.bytes, Bytes<uint16_t>(3));
    Stored list = Read(u"DeviceFont");
    ASSERT_EQ(list.bytes.size(), 3 * sizeof(FontListEntry));
    EXPECT_EQ(std::memcmp(list.bytes.data(), model, list.bytes.size()), 0);
    EXPECT_EQ(model[0].fontId, 1);
    EXPECT_EQ(std::u16string(model[0].name), u"Courier");

    EXPECT_EQ(Value(ctx, ITEM_qdmDeviceFontNum), 3);
    // The item does not hold the list itself but a 32-bit handle, which has to be turned into a
    // pointer before the entries can be compared.
    void* held = OptBufferFromHandle(OptValueAsU32(Value(ctx, ITEM_qdmDeviceFont)));
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(std::memcmp(held, model, list.bytes.size()), 0);
    MdlFreeMemory(model);

    EXPECT_EQ(Read(u"OptionFontNum").bytes, Bytes<uint16_t>(1));
    EXPECT_EQ(Value(ctx, ITEM_qdmOptionFontNum), 1);

    uint32_t pairs = 0;
    FontSubstEntry* table = MdlGetFontSubstTable(ctx, &pairs);
    // A model may have no substitution table. The count must then be missing from the store
    // altogether, not stored as zero.
    if (table == nullptr) {
        EXPECT_EQ(Read(u"FontTableNum").rc, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    } else {
        EXPECT_EQ(Read(u"FontTableNum").bytes, Bytes<uint16_t>(static_cast<uint16_t>(pairs)));
        EXPECT_EQ(Read(u"LastFontTableNum").bytes, Bytes<uint16_t>(static_cast<uint16_t>(pairs)));
        // The stored names count from 1 while the table counts from 0, so DevFontTable1 belongs to
        // table[0]. It holds just the 64 bytes of the second name.
        Stored dev1 = Read(u"DevFontTable1");
        ASSERT_EQ(dev1.bytes.size(), 64u);
        EXPECT_EQ(std::memcmp(dev1.bytes.data(), table[0].secondName, 64), 0);
        EXPECT_EQ(Value(ctx, ITEM_qdmFontTableNum), static_cast<int64_t>(pairs));
        MdlFreeMemory(table);
    }

    // A second context reads the stored lists without writing them again.
    Write(u"DeviceFont", REG_BINARY, list.bytes.data(), sizeof(FontListEntry));
    // The store now describes one font where the model has three. If the next start seeded the
    // lists again, both the item and the stored count would go back to 3.
    Write(u"DeviceFontNum", REG_BINARY, "\x01\x00", 2);
    DriverContext* again = Started(0);
    EXPECT_EQ(Value(again, ITEM_qdmDeviceFontNum), 1);
    EXPECT_EQ(Read(u"DeviceFontNum").bytes, Bytes<uint16_t>(1));
}

TEST_F(StgStore, SectionSaveUsesTheStoredWidthsTypesAndPackedGroups) {
    DriverContext* ctx = Started(3);
    ASSERT_NE(ctx, nullptr);
    OptSetItemValue(ctx, ITEM_qdmLogging, 7);
    OptSetItemValue(ctx, ITEM_qdmPrinterMemory, 512);
    OptSetItemValue(ctx, ITEM_qdmTray1Paper, 9);
    OptSetItemValue(ctx, ITEM_qdmServerLogCode, 1);
    OptSetItemValue(ctx, ITEM_qdmSourceOptionTypeDuplex, 1);
    OptSetItemText(ctx, OptFindItem(ctx, ITEM_wdmPrintPostTray1Name), u"Upper");
    // Default and Media are members of one packed group. The expected byte 0x05 is bit 0 for
    // Default plus bit 2 for Media.
    OptSetItemValue(ctx, ITEM_qdmLock000InfoBitDefault, 1);
    OptSetItemValue(ctx, ITEM_qdmLock000InfoBitMedia, 1);
    OptSetItemValue(ctx, ITEM_qdmLockInfoLockInfo, 1);
    ASSERT_EQ(StgSaveItems(printer_, ctx, VALUE_SECTION_PRINTER, STG_SAVE_FORCE), 1);

    // Tray names are stored as 8-bit characters in a fixed field of 17 bytes: five for "Upper",
    // then twelve zeros.
    std::vector<uint8_t> upper(17, 0);
    std::memcpy(upper.data(), "Upper", 5);
    // The rows pin name, type and width together, because other readers of these values depend on
    // all three. LCT1 and qdmLock001InfoBit were not set above, yet a forced save must write them
    // as zeros.
    const struct {
        const WCHAR* name;
        DWORD type;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {u"Logging", REG_DWORD, Bytes<uint32_t>(7)},
        {u"RAM", REG_BINARY, Bytes<uint32_t>(512)},
        {u"Tray1Paper", REG_BINARY, Bytes<uint16_t>(9)},
        {u"ServerUse", REG_BINARY, Bytes<uint8_t>(1)},
        {u"Duplex", REG_BINARY, Bytes<uint32_t>(1)},
        {u"LCT1", REG_BINARY, Bytes<uint32_t>(0)},
        {u"Tray1", REG_BINARY, upper},
        {u"qdmLockInfo", REG_BINARY, Bytes<uint32_t>(1)},
        {u"qdmLock000InfoBit", REG_BINARY, Bytes<uint8_t>(0x05)},
        {u"qdmLock001InfoBit", REG_BINARY, Bytes<uint8_t>(0)},
    };
    // The trace adds the row number to a failure message, which would otherwise not tell which
    // value was wrong.
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        Stored s = Read(cases[i].name);
        EXPECT_EQ(s.rc, static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_EQ(s.type, cases[i].type);
        EXPECT_EQ(s.bytes, cases[i].bytes);
    }
    // Group members and font-list items are never written one by one.
    for (const WCHAR* name : {u"LockDefault", u"LockMediaType", u"LockDriver", u"LockColor"})
        EXPECT_EQ(Read(name).rc, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(StgStore, KindZeroWritesOnlyChangedDeviceValuesUnlessForced) {
    DriverContext* ctx = Started(0);
    ASSERT_NE(ctx, nullptr);
    OptSetItemValue(ctx, ITEM_qdmPrinterMemory, 256);
    // Without the force flag only the changed memory size is written. Tray2Paper still has its
    // starting value and so gets no stored value.
    ASSERT_EQ(StgSaveItems(printer_, ctx, VALUE_SECTION_PRINTER, 0), 1);
    EXPECT_EQ(Read(u"RAM").bytes, Bytes<uint32_t>(256));
    EXPECT_EQ(Read(u"Tray2Paper").rc, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    // Forced device items: every device item and the custom media block as
    // one value, not its items one by one, nor the items outside the device
    // class (the logging policy, the user code and the locks are an
    // administrator's).
    ctx->work->modelFlags = 1;  // a model whose custom media are one block
    // The block is sized by this count: two media give two records of CUSTOM_MEDIA_RECORD_SIZE
    // bytes in CustomMediaData.
    OptSetItemValue(ctx, ITEM_wdmCustomMediaMaxNum, 2);
    EXPECT_EQ(StgSaveItems(printer_, ctx, VALUE_SECTION_PRINTER, STG_SAVE_FORCE | STG_SAVE_DEVICE_ITEMS), 1);
    EXPECT_EQ(Read(u"CustomMediaData").bytes.size(), 2u * CUSTOM_MEDIA_RECORD_SIZE);
    // The same item was absent after the unforced save. Force writes it although it is unchanged,
    // as a two-byte zero.
    EXPECT_EQ(Read(u"Tray2Paper").bytes, Bytes<uint16_t>(0));
    EXPECT_EQ(Read(u"Logging").rc, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(Read(u"LockResolutionBoth").rc, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(Read(u"ServerUse").rc, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));  // not a device item here
    EXPECT_EQ(Read(u"Tray1").rc, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(StgStore, LockGroupMigratesFromSingleValuesOnce) {
    const uint32_t one = 1, zero = 0;
    // The single values have to be in place before the first context starts, since the start is
    // what builds the group from them. Each is four bytes wide, while the group packs them into
    // one bit each.
    Write(u"LockDefault", REG_BINARY, &one, 4);
    Write(u"LockDuplex", REG_BINARY, &one, 4);
    DriverContext* first = Started(3);
    EXPECT_EQ(Value(first, ITEM_qdmLock000InfoBitDefault), 1);
    EXPECT_EQ(Value(first, ITEM_qdmLock000InfoBitDuplex), 1);
    // Bit 0 for Default and bit 5 for Duplex: 0x01 + 0x20 = 0x21.
    EXPECT_EQ(Read(u"qdmLock000InfoBit").bytes, Bytes<uint8_t>(0x21));
    EXPECT_EQ(Read(u"qdmLockInfo").bytes, Bytes<uint32_t>(0));  // written although nothing was set

    // From now on the group rules; the old single values are not read again.
    Write(u"LockDefault", REG_BINARY, &zero, 4);
    // The single value now says 0 and the group still says 1, so the answer shows which of the two
    // was read.
    DriverContext* second = Started(3);
    EXPECT_EQ(Value(second, ITEM_qdmLock000InfoBitDefault), 1);
}

TEST_F(StgStore, ActionGroupIsBuiltFromTheSingleIniKeys) {
    // The model-built block has the action bits 0-6 set (their defaults):
    // the key clears bit 0, the bits without a key keep the built values.
    ASSERT_TRUE(WritePrivateProfileStringW(u"P1", u"ACT_SECUREPRINT", u"0", kSettingsIni));
    DriverContext* ctx = Started(3);
    EXPECT_EQ(Value(ctx, ITEM_qdmActionSecurity), 0);
    EXPECT_EQ(Value(ctx, ITEM_qdmActionProof), 1);
    // Bits 0 to 6 together are 127. Clearing bit 0 leaves 126, and the start itself writes that
    // number back as the group's key.
    EXPECT_EQ(Ini(u"P1", u"qdmAction"), u"126");

    // The group is read from now on, and written whole by a save.
    ASSERT_TRUE(WritePrivateProfileStringW(u"P1", u"qdmAction", u"6", kSettingsIni));
    // 6 is bits 1 and 2, so Security at bit 0 reads 0 while Proof and Stored read 1.
    // ACT_SECUREPRINT is still in the file but no longer has a say.
    DriverContext* next = Started(3);
    EXPECT_EQ(Value(next, ITEM_qdmActionSecurity), 0);
    EXPECT_EQ(Value(next, ITEM_qdmActionProof), 1);
    EXPECT_EQ(Value(next, ITEM_qdmActionStored), 1);
    OptSetItemValue(next, ITEM_qdmAction15, 1);
    StgSaveItems(printer_, next, VALUE_SECTION_DEVMODE, 0);
    // Bit 15 adds 32768 to the 6 that was loaded, giving 32774. A save that wrote only the changed
    // bit would lose the 6.
    EXPECT_EQ(Ini(u"P1", u"qdmAction"), u"32774");
    EXPECT_EQ(Ini(u"P1", u"ACT_PROOFPRINT"), u"<absent>");
}

// Sets the values the round-trip tests store and checks them.
void SetRoundTripValues(DriverContext* ctx) {
    // The items differ in store, width and sign on purpose. Each item set here is checked in
    // ExpectRoundTripValues, so the two lists have to change together.
    OptSetItemValue(ctx, ITEM_qdmPrinterMemory, 768);
    OptSetItemValue(ctx, ITEM_qdmTray1Paper, 5);
    OptSetItemValue(ctx, ITEM_qdmTrayLock28, 1);
    OptSetItemValue(ctx, ITEM_qdmLock001InfoBitColor, 1);
    OptSetItemText(ctx, OptFindItem(ctx, ITEM_qdmOther), u"other text");
    OptSetItemValue(ctx, ITEM_qdmPrnMethod, 3);
    // Larger than the greatest signed 32-bit number, 2147483647. A signed conversion anywhere on
    // the way would bring it back negative.
    OptSetItemValue(ctx, ITEM_qdmFrontFunc, 3000000000u);
    OptSetItemValue(ctx, ITEM_qdmActionPause, 1);
    OptSetItemValue(ctx, ITEM_wdmChapterMax, 7);
    OptSetItemValue(ctx, ITEM_wdmChapterUseTray1, -2);
    OptSetItemText(ctx, OptFindItem(ctx, ITEM_wdmImageFormName), u"Form A");
}

// A module that lets no item through the by-name walks.
int SkipAllByName(DriverContext*, uint32_t event, void* argument, void*) {
    // Answers 0 for other events without touching the argument, which is cast to the section-item
    // type only for these two.
    if (event != OPT_EVENT_SECTION_ITEM_WRITE && event != OPT_EVENT_SECTION_ITEM_LOAD) return 0;
    static_cast<ModuleEventSectionItem*>(argument)->skip = 1;
    return 1;
}
const ExtensionModule kSkipAll[] = {{0, nullptr, nullptr, nullptr, SkipAllByName, nullptr}};

// The module is loaded before the saves because an item let through a by-name walk has its store
// and key replaced, as the by-name test below shows. Skipping them all keeps each item in its own
// place. The result is a plain bool so that a forked child can turn it into an exit code.
bool SaveAll(HANDLE printer, DriverContext* ctx) {
    if (!OptLoadExtensionModules(ctx, kSkipAll, 1)) return false;
    return StgSaveItems(printer, ctx, VALUE_SECTION_PRINTER, STG_SAVE_FORCE) == 1 &&
           StgSaveSections3And1(printer, ctx) == 1;
}

// Uses non-fatal checks, so one run reports every value that was lost. It is meant for a context
// that had no part in the save; otherwise it would only see the values still in memory.
void ExpectRoundTripValues(DriverContext* ctx) {
    EXPECT_EQ(OptGetItemValue(ctx, ITEM_qdmPrinterMemory, nullptr), 768);
    EXPECT_EQ(OptGetItemValue(ctx, ITEM_qdmTray1Paper, nullptr), 5);
    EXPECT_EQ(OptGetItemValue(ctx, ITEM_qdmTrayLock28, nullptr), 1);
    EXPECT_EQ(OptGetItemValue(ctx, ITEM_qdmLock001InfoBitColor, nullptr), 1);
    EXPECT_EQ(OptGetItemValue(ctx, ITEM_qdmPrnMethod, nullptr), 3);
    EXPECT_EQ(OptGetItemValue(ctx, ITEM_qdmFrontFunc, nullptr), 3000000000LL);
    EXPECT_EQ(OptGetItemValue(ctx, ITEM_qdmActionPause, nullptr), 1);
    EXPECT_EQ(OptGetItemValue(ctx, ITEM_wdmChapterMax, nullptr), 7);
    EXPECT_EQ(OptGetItemValue(ctx, ITEM_wdmChapterUseTray1, nullptr), -2);
    WCHAR text[1100] = {};
    OptGetItemText(ctx, OptFindItem(ctx, ITEM_qdmOther), text);
    EXPECT_EQ(std::u16string(text), u"other text");
    OptGetItemText(ctx, OptFindItem(ctx, ITEM_wdmImageFormName), text);
    EXPECT_EQ(std::u16string(text), u"Form A");
}

TEST_F(StgStore, ValuesSurviveASaveAndANewContext) {
    DriverContext* ctx = Started(3);
    SetRoundTripValues(ctx);
    ASSERT_TRUE(SaveAll(printer_, ctx));
    ExpectRoundTripValues(Started(3));
}

TEST_F(StgStore, ValuesSavedInAnotherProcessAreLoadedHere) {
    // Empties the stdio buffers before the fork. Otherwise the child would inherit a copy of
    // pending output and could print it a second time.
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // A failed check in the child would not reach the parent's test result, so failures travel as
    // exit codes: 2 when the context cannot start, 3 when the save fails. Leaving by _exit keeps
    // the child from running the remaining tests and the exit handlers of the test program.
    if (child == 0) {
        DriverContext* ctx = OptCreateContextEx(printer_, printer_, nullptr, 3, 0, 0, nullptr);
        if (ctx == nullptr || !StgStartContextSettings(ctx)) _exit(2);
        SetRoundTripValues(ctx);
        _exit(SaveAll(printer_, ctx) ? 0 : 3);
    }
    int status = 0;
    // The parent must wait before it loads, or it could read the store while the child is still
    // writing.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ExpectRoundTripValues(Started(3));
}

TEST_F(StgStore, OrdinaryUserWritesAreRefusedAndNothingIsCorrupted) {
    DriverContext* admin = Started(3);
    OptSetItemValue(admin, ITEM_qdmPrinterMemory, 512);
    ASSERT_EQ(StgSaveItems(printer_, admin, VALUE_SECTION_PRINTER, STG_SAVE_FORCE), 1);
    // Taken while writing is still allowed, so that the later comparison covers the raw bytes and
    // not just the number a context reads.
    const Stored ramBefore = Read(u"RAM");
    const Stored fontsBefore = Read(u"DeviceFont");

    // Write access is withdrawn only after the administrator's save has filled the store. The
    // second context then has something to read, and 1024 in place of 512 would betray a write
    // that got through.
    ASSERT_TRUE(PlatSetPrinterUserAccess(u"P1", FALSE));
    ASSERT_TRUE(PlatSetProfileValue("Administrator", "0"));
    DriverContext* user = Started(3);
    EXPECT_EQ(Value(user, ITEM_qdmPrinterMemory), 512);
    OptSetItemValue(user, ITEM_qdmPrinterMemory, 1024);
    EXPECT_EQ(StgWriteItemPrinterData(printer_, user, OptFindItem(user, ITEM_qdmPrinterMemory)), 0);
    // The section save answers 1 even though its writes are refused, unlike the single-item write
    // and the font list save, which answer 0. Its result therefore does not tell whether anything
    // was stored.
    EXPECT_EQ(StgSaveItems(printer_, user, VALUE_SECTION_PRINTER, STG_SAVE_FORCE), 1);
    EXPECT_EQ(StgSaveDeviceFontList(printer_, user, STG_FONT_FROM_MODEL), 0);
    EXPECT_EQ(Read(u"RAM").bytes, ramBefore.bytes);
    EXPECT_EQ(Read(u"DeviceFont").bytes, fontsBefore.bytes);
    EXPECT_EQ(Value(Started(3), ITEM_qdmPrinterMemory), 512);
}

TEST_F(StgStore, ShortOrWrongTypedStoredValuesReadAsAbsent) {
    // Supplies the bytes for every row, so a row's size may not exceed 4. None of the bytes is
    // zero, which makes a wrongly accepted value visible.
    const uint32_t four = 0x01020304;
    // Each row breaks the type or the width that the section-save test expects. Tray1Paper takes
    // exactly two bytes, so both one and four are refused; the REG_SZ row for RAM has the right
    // width and only the wrong type.
    const struct {
        const WCHAR* name;
        uint16_t item;
        DWORD type;
        DWORD size;
    } cases[] = {
        {u"RAM", ITEM_qdmPrinterMemory, REG_BINARY, 2},
        {u"RAM", ITEM_qdmPrinterMemory, REG_SZ, 4},
        {u"Tray1Paper", ITEM_qdmTray1Paper, REG_BINARY, 4},
        {u"Tray1Paper", ITEM_qdmTray1Paper, REG_BINARY, 1},
        {u"Logging", ITEM_qdmLogging, REG_BINARY, 4},
        {u"ServerUse", ITEM_qdmServerLogCode, REG_BINARY, 4},
        {u"Duplex", ITEM_qdmSourceOptionTypeDuplex, REG_BINARY, 1},
        {u"Tray1", ITEM_wdmPrintPostTray1Name, REG_BINARY, 4},
    };
    DriverContext* ctx = Started(3);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        Write(cases[i].name, cases[i].type, &four, cases[i].size);
        ItemRecord* item = OptFindItem(ctx, cases[i].item);
        // A refused read must leave the whole value block alone, not just its own item, so all of
        // it is copied anew for each row.
        std::vector<uint8_t> before(ctx->values, ctx->values + VALUE_BLOCK_SIZE);
        EXPECT_EQ(StgReadItemPrinterData(printer_, ctx, item, 0, nullptr), 0);
        EXPECT_EQ(std::memcmp(before.data(), ctx->values, VALUE_BLOCK_SIZE), 0);
    }
    // A group stored in another width is rebuilt from its members.
    Write(u"qdmLock000InfoBit", REG_BINARY, &four, 4);
    // The group is one byte wide, so the four bytes count as absent. With no single lock values
    // stored the rebuilt group is 0, and it is written back in its proper width.
    DriverContext* next = Started(3);
    EXPECT_EQ(Value(next, ITEM_qdmLock000InfoBitDefault), 0);
    EXPECT_EQ(Read(u"qdmLock000InfoBit").bytes, Bytes<uint8_t>(0));
}

TEST_F(StgStore, IniNumbersAreWrittenAndParsedByKind) {
    DriverContext* ctx = Started(3);
    ItemRecord* asI32 = OptFindItem(ctx, ITEM_qdm1StepOptionNum);
    // Retypes an item so that the table below can have a signed 32-bit row.
    asI32->type = MakeItemType(ITEM_KIND_I32, 4, VALUE_SECTION_PRINTER);
    const struct {
        uint16_t item;
        const WCHAR* text;  // written, then read back
        int64_t value;
    } cases[] = {
        {ITEM_qdmBrightness, u"-1", -1},          // i8
        {ITEM_qdmPrnMethod, u"255", 255},         // u8
        {ITEM_wdmChapterUseTray1, u"-2", -2},     // i16
        {ITEM_wdmChapterMax, u"65535", 65535},    // u16
        {ITEM_qdmFrontFunc, u"3000000000", 3000000000LL},  // u32
        {ITEM_qdm1StepOptionNum, u"-5", 0xFFFFFFFBLL},     // i32 (read unsigned)
        {ITEM_qdmActionProof, u"1", 1},           // bit
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        ItemRecord* item = OptFindItem(ctx, cases[i].item);
        // Points the item at a shared key in the INI store. With no section of its own it is
        // written to and read from the printer's section, [P1]. Every row reuses the key and
        // overwrites the value of the row before.
        item->store = ITEM_STORE_INI;
        item->key = u"Probe";
        item->iniSection = nullptr;
        // The signed 32-bit row shows why text and value are listed apart: 0xFFFFFFFB is written
        // as "-5" but comes back as 4294967291, because the item is read unsigned.
        OptWriteItem(ctx, item, cases[i].value);
        ASSERT_EQ(StgWriteItemIni(printer_, ctx, item, kSettingsIni, nullptr, nullptr, 0), 1);
        EXPECT_EQ(Ini(u"P1", u"Probe"), cases[i].text);
        // Clears the item so that the value checked below can only have come from the file.
        OptWriteItem(ctx, item, 0);
        ASSERT_EQ(StgReadItemIni(ctx, item, kSettingsIni, nullptr, nullptr), 1);
        EXPECT_EQ(OptReadItem(ctx, item), cases[i].value);
    }
    // "-1" under a byte item is 255.
    ItemRecord* byte = OptFindItem(ctx, ITEM_qdmPrnMethod);
    // The item still points at the Probe key, as the loop left it. The text -1 is cut to eight
    // bits, 0xFF.
    ASSERT_TRUE(WritePrivateProfileStringW(u"P1", u"Probe", u"-1", kSettingsIni));
    ASSERT_EQ(StgReadItemIni(ctx, byte, kSettingsIni, nullptr, nullptr), 1);
    EXPECT_EQ(OptReadItem(ctx, byte), 255);
    // An empty value leaves the item as it was.
    ASSERT_TRUE(WritePrivateProfileStringW(u"P1", u"Probe", u"", kSettingsIni));
    EXPECT_EQ(StgReadItemIni(ctx, byte, kSettingsIni, nullptr, nullptr), 0);
    EXPECT_EQ(OptReadItem(ctx, byte), 255);
}

TEST_F(StgStore, TextThatMayBeEmptyTakesEmptyButNotAbsentValues) {
    DriverContext* ctx = Started(3);
    // The last four rows mark the difference between items: an empty user name is taken as a
    // value, while an empty form name answers 0 and keeps the old text, just like a missing key.
    const struct {
        uint16_t item;
        const WCHAR* stored;  // null: key absent
        int answer;
        const WCHAR* after;
    } cases[] = {
        {ITEM_qdmCopyProtectChar, nullptr, 0, u"keep"},
        {ITEM_qdmCopyProtectChar, u"", 1, u""},
        {ITEM_qdmCopyProtectChar, u"ABC", 1, u"ABC"},
        {ITEM_wdmAuthenticationUserName, nullptr, 0, u"keep"},
        {ITEM_wdmAuthenticationUserName, u"", 1, u""},
        {ITEM_wdmImageFormName, u"", 0, u"keep"},
        {ITEM_wdmImageFormName, u"Form", 1, u"Form"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        ItemRecord* item = OptFindItem(ctx, cases[i].item);
        item->store = ITEM_STORE_INI;
        item->key = u"Probe";
        // A null value deletes the key, so the rows for an absent key do not see what an earlier
        // row stored.
        WritePrivateProfileStringW(u"P1", u"Probe", cases[i].stored, kSettingsIni);
        // Set after the file is prepared and before the read, so that an untouched item can be
        // told from one that was emptied.
        OptSetItemText(ctx, item, u"keep");
        EXPECT_EQ(StgReadItemIni(ctx, item, kSettingsIni, nullptr, nullptr), cases[i].answer);
        EXPECT_EQ(Text(ctx, cases[i].item), cases[i].after);
    }
}

TEST_F(StgStore, IniPathWithoutDriveLetterFailsAndTouchesNothing) {
    DriverContext* ctx = Started(3);
    ItemRecord* item = OptFindItem(ctx, ITEM_wdmChapterMax);
    OptWriteItem(ctx, item, 4);
    // A network path has no drive letter. The read, the direct INI write and the general item
    // write must all answer 0 for it.
    const WCHAR share[] = u"\\\\server\\share\\QM52T417.ini";
    EXPECT_EQ(StgReadItemIni(ctx, item, share, nullptr, nullptr), 0);
    EXPECT_EQ(StgWriteItemIni(printer_, ctx, item, share, nullptr, nullptr, 0), 0);
    EXPECT_EQ(StgWriteItem(printer_, ctx, item, share), 0);
    EXPECT_EQ(OptReadItem(ctx, item), 4);
    // An item without a key has nothing to store: that is no failure.
    ItemRecord* keyless = OptFindItem(ctx, ITEM_qdmLoadShare);
    EXPECT_EQ(StgReadItemIni(ctx, keyless, share, nullptr, nullptr), 1);
}

TEST_F(StgStore, ItemsGoThroughAnInMemorySection) {
    DriverContext* ctx = Started(3);
    std::vector<char> buffer(INI_SECTION_BUFFER_SIZE, 0);
    // Running write offset into the buffer. The header and each item append at it and move it on,
    // so they all have to share this one variable.
    DWORD position = 0;
    ASSERT_TRUE(StgAppendIniSectionHeader(&position, u"P1", buffer.data(), INI_SECTION_BUFFER_SIZE));
    OptSetItemValue(ctx, ITEM_wdmChapterMax, 12);
    OptSetItemText(ctx, OptFindItem(ctx, ITEM_wdmImageFormName), u"Memo");
    for (uint16_t id : {ITEM_wdmChapterMax, ITEM_wdmImageFormName})
        ASSERT_EQ(StgWriteItemIni(printer_, ctx, OptFindItem(ctx, id), nullptr, buffer.data(), &position,
                                  INI_SECTION_BUFFER_SIZE),
                  1);
    EXPECT_EQ(std::string(buffer.data()), "[P1]\r\nChapterMax=12\r\nImageFormName=Memo\r\n");
    // Too little room: nothing appended.
    DWORD full = position;
    // The line "ChapterMax=12" with its line end needs 15 characters and the limit leaves 4. The
    // call works on a copy of the offset, so the comparison after it shows that a failed append
    // does not move it.
    EXPECT_EQ(StgWriteItemIni(printer_, ctx, OptFindItem(ctx, ITEM_wdmChapterMax), nullptr, buffer.data(), &full,
                              position + 4),
              0);
    EXPECT_EQ(full, position);

    // Both items are emptied first, so the values at the end must come from the buffer.
    OptSetItemValue(ctx, ITEM_wdmChapterMax, 0);
    OptSetItemText(ctx, OptFindItem(ctx, ITEM_wdmImageFormName), u"");
    const char* section = StgFindIniImageSection(u"P1", buffer.data());
    ASSERT_NE(section, nullptr);
    // Read offset within the section, shared by both reads, which follow the order in which the
    // lines were written.
    DWORD cursor = 0;
    EXPECT_EQ(StgReadItemIni(ctx, OptFindItem(ctx, ITEM_wdmChapterMax), nullptr, section, &cursor), 1);
    EXPECT_EQ(StgReadItemIni(ctx, OptFindItem(ctx, ITEM_wdmImageFormName), nullptr, section, &cursor), 1);
    EXPECT_EQ(Value(ctx, ITEM_wdmChapterMax), 12);
    EXPECT_EQ(Text(ctx, ITEM_wdmImageFormName), u"Memo");
}

// A load reads each settings section once; its items still take the values
// a key-by-key read would answer.
TEST_F(StgStore, LoadedIniItemsReadAsTheProfileAnswersThem) {
    // The rows cover the parsing rules: blanks around key and value are dropped, one matching pair
    // of quotes is removed and protects the blanks inside, and key case does not matter. The first
    // of two equal keys wins, a line without an equals sign is passed over, and only the first
    // equals sign splits.
    const struct {
        std::vector<std::u16string> lines;  // the [P1] section's lines
        const WCHAR* text;                  // ImageFormName after a load
    } cases[] = {
        {{u"ImageFormName=  Plain  "}, u"Plain"},
        {{u"ImageFormName=\"  Quoted  \""}, u"  Quoted  "},
        {{u"ImageFormName='Single'"}, u"Single"},
        {{u"ImageFormName=\"Unbalanced"}, u"\"Unbalanced"},
        {{u"IMAGEFORMNAME=Upper"}, u"Upper"},
        {{u"  ImageFormName  =Spaced key"}, u"Spaced key"},
        {{u"ImageFormName=First", u"ImageFormName=Second"}, u"First"},
        {{u"ImageFormName", u"ImageFormNameX=No", u"ImageFormName=After"}, u"After"},
        {{u"ImageFormName=a=b"}, u"a=b"},
        {{u"ChapterMax=3"}, u""},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        std::u16string list;
        // The profile call expects each line to end in a null character and one more null to close
        // the list, which is why the string is built with embedded nulls.
        for (const std::u16string& line : cases[i].lines) list += line + u'\0';
        list += u'\0';
        // Replaces the whole section, so no line of an earlier row is left over.
        ASSERT_TRUE(WritePrivateProfileSectionW(u"P1", list.c_str(), kSettingsIni));
        EXPECT_EQ(Text(Started(3), ITEM_wdmImageFormName), cases[i].text);
    }
    // A section longer than the first buffer of the load is read whole.
    std::u16string list;
    // Each filler line takes 10 characters with its null, so 30000 characters stand before the key
    // that is wanted. Reading only the start of the section would miss it.
    for (int k = 0; k < 3000; ++k) list += u"Filler" + std::u16string(1, static_cast<WCHAR>(u'A' + k % 26)) + u"=x" + u'\0';
    list += u"ImageFormName=Last";
    list += u'\0';
    list += u'\0';
    ASSERT_TRUE(WritePrivateProfileSectionW(u"P1", list.c_str(), kSettingsIni));
    EXPECT_EQ(Text(Started(3), ITEM_wdmImageFormName), u"Last");
}

// Every load sees the file as it is then: an edit of this process or of
// another one between two loads is taken by the second.
TEST_F(StgStore, EditsBetweenLoadsAreSeenByTheNextLoad) {
    ASSERT_TRUE(WritePrivateProfileStringW(u"P1", u"ImageFormName", u"Before", kSettingsIni));
    EXPECT_EQ(Text(Started(3), ITEM_wdmImageFormName), u"Before");
    ASSERT_TRUE(WritePrivateProfileStringW(u"P1", u"ImageFormName", u"Here", kSettingsIni));
    EXPECT_EQ(Text(Started(3), ITEM_wdmImageFormName), u"Here");
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child does nothing but write the key, and its exit code carries the result. The parent's
    // own earlier loads must not make it answer with the old text.
    if (child == 0) _exit(WritePrivateProfileStringW(u"P1", u"ImageFormName", u"There", kSettingsIni) ? 0 : 3);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Text(Started(3), ITEM_wdmImageFormName), u"There");
}

// A module that writes the settings file while a load walks its items (after
// the load has read one item of the section): the item read after the write
// takes the written value.
int WriteDuringLoad(DriverContext*, uint32_t event, void* argument, void*) {
    if (event != OPT_EVENT_SECTION_ITEM_LOAD) return 0;
    auto* arg = static_cast<ModuleEventSectionItem*>(argument);
    const uint16_t id = arg->item->id;
    // The event for this item arrives before its value is read, and after the load has already
    // taken the other item from the same section. Text kept from that first read would still say
    // 5.
    if (id == ITEM_wdmChapterUseTray5) WritePrivateProfileStringW(u"P1", u"wdmChapterUseTray5", u"15", kSettingsIni);
    // Only these two items are let through; the rest of the section is left out of the walk.
    arg->skip = id == ITEM_wdmChapterUseTray4 || id == ITEM_wdmChapterUseTray5 ? 0 : 1;
    return 1;
}
const ExtensionModule kWriteDuringLoad[] = {{0, nullptr, nullptr, nullptr, WriteDuringLoad, nullptr}};

TEST_F(StgStore, WritesMadeDuringALoadAreSeenByItsLaterReads) {
    // The test relies on the load reaching the Tray4 item first, so that the section has been read
    // once before the module writes to the file. The lower id stands for that order.
    ASSERT_LT(ITEM_wdmChapterUseTray4, ITEM_wdmChapterUseTray5);
    ASSERT_TRUE(WritePrivateProfileStringW(u"P1", u"wdmChapterUseTray4", u"14", kSettingsIni));
    ASSERT_TRUE(WritePrivateProfileStringW(u"P1", u"wdmChapterUseTray5", u"5", kSettingsIni));
    DriverContext* ctx = Started(3);
    // Loaded after the context has started, so the module sees only the load that follows and does
    // not write during the start.
    ASSERT_TRUE(OptLoadExtensionModules(ctx, kWriteDuringLoad, 1));
    ASSERT_EQ(StgLoadSection(printer_, ctx, VALUE_SECTION_WORK, STG_LOAD_BY_NAME), 1);
    EXPECT_EQ(Value(ctx, ITEM_wdmChapterUseTray4), 14);
    EXPECT_EQ(Value(ctx, ITEM_wdmChapterUseTray5), 15);
}

// Lets exactly one item through the by-name walks.
uint16_t g_byNameItem = 0;
// The item to let through is passed in g_byNameItem, which has to be set before a save or load
// runs.
int OneItemByName(DriverContext*, uint32_t event, void* argument, void*) {
    if (event != OPT_EVENT_SECTION_ITEM_WRITE && event != OPT_EVENT_SECTION_ITEM_LOAD) return 0;
    auto* arg = static_cast<ModuleEventSectionItem*>(argument);
    arg->skip = arg->item->id == g_byNameItem ? 0 : 1;
    return 1;
}
const ExtensionModule kOneItem[] = {{0, nullptr, nullptr, nullptr, OneItemByName, nullptr}};

TEST_F(StgStore, ByNameModeKeepsTheItemsAModuleLetsThroughUnderTheirNames) {
    g_byNameItem = ITEM_wdmChapterUseTray4;
    DriverContext* ctx = Started(3);
    ASSERT_TRUE(OptLoadExtensionModules(ctx, kOneItem, 1));
    OptSetItemValue(ctx, ITEM_wdmChapterUseTray4, 14);
    OptSetItemValue(ctx, ITEM_wdmChapterUseTray5, 15);
    ASSERT_EQ(StgSaveItems(printer_, ctx, VALUE_SECTION_WORK, 0), 1);
    EXPECT_EQ(Ini(u"P1", u"wdmChapterUseTray4"), u"14");
    // This item was changed to 15 as well, so its missing key is due to the module's skip and not
    // to an unchanged value.
    EXPECT_EQ(Ini(u"P1", u"wdmChapterUseTray5"), u"<absent>");
    ItemRecord* item = OptFindItem(ctx, ITEM_wdmChapterUseTray4);
    // The save has redirected the item's own record: from here on this context keeps it in the INI
    // file under its name.
    EXPECT_EQ(item->store, static_cast<uint64_t>(ITEM_STORE_INI));
    EXPECT_EQ(std::u16string(item->key), u"wdmChapterUseTray4");
    // Items of other sections keep their store.
    EXPECT_EQ(OptFindItem(ctx, ITEM_qdmPrinterMemory)->store, static_cast<uint64_t>(ITEM_STORE_PRINTER_DATA));

    DriverContext* next = Started(3);
    ASSERT_TRUE(OptLoadExtensionModules(next, kOneItem, 1));
    // The ordinary start does not find the value, although it is in the file. It takes the by-name
    // load below, with the module in place, to bring it in.
    EXPECT_EQ(Value(next, ITEM_wdmChapterUseTray4), 0);
    ASSERT_EQ(StgLoadSection(printer_, next, VALUE_SECTION_WORK, STG_LOAD_BY_NAME), 1);
    EXPECT_EQ(Value(next, ITEM_wdmChapterUseTray4), 14);
}

TEST_F(StgStore, FontTableEntriesRoundTripAndABrokenEntryStartsEmpty) {
    std::vector<uint8_t> entries(3 * FONT_TABLE_ENTRY_SIZE);
    // Gives a nonzero first byte to both halves of each entry, so the zeros expected further down
    // show that the broken entries were really emptied.
    for (size_t i = 0; i < entries.size(); ++i) entries[i] = static_cast<uint8_t>(i * 7 + 1);
    ASSERT_EQ(StgWriteFontTableEntries(printer_, entries.data(), 3, 0), 1);
    EXPECT_EQ(Read(u"LastFontTableNum").bytes, Bytes<uint16_t>(3));
    // An entry has 128 bytes and is stored in halves of 64. DevFontTable3 is the second half of
    // the third entry, bytes 320 to 383.
    EXPECT_EQ(Read(u"DevFontTable3").bytes,
              std::vector<uint8_t>(entries.begin() + 2 * 128 + 64, entries.begin() + 3 * 128));

    // The filler makes bytes that the read left alone stand out in the comparison.
    std::vector<uint8_t> back(entries.size(), 0xEE);
    // Answers a Win32 error code, so 0 is success here, while the matching write answers 1.
    EXPECT_EQ(StgReadFontTableEntries(printer_, back.data(), 3, 0), 0u);
    EXPECT_EQ(back, entries);

    // The second entry loses one of its halves and the third gets a half of 60 bytes instead of
    // 64, so a missing and a short value are both covered.
    ASSERT_EQ(DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"TTFontTable2")), static_cast<DWORD>(ERROR_SUCCESS));
    Write(u"DevFontTable3", REG_BINARY, entries.data(), 60);
    // The error does not stop the read or spoil what is intact: the first entry is still
    // delivered, and both halves of the damaged ones begin with a zero.
    EXPECT_EQ(StgReadFontTableEntries(printer_, back.data(), 3, 0), static_cast<DWORD>(ERROR_INVALID_DATA));
    EXPECT_EQ(std::memcmp(back.data(), entries.data(), 128), 0);
    for (size_t entry : {1u, 2u}) {
        SCOPED_TRACE(entry);
        EXPECT_EQ(back[entry * 128], 0);
        EXPECT_EQ(back[entry * 128 + 64], 0);
    }

    // The default table has names of its own.
    ASSERT_EQ(StgWriteFontTableEntries(printer_, entries.data(), 1, STG_FONT_DEFAULT_TABLE), 1);
    EXPECT_EQ(Read(u"DefFontTableNum").bytes, Bytes<uint16_t>(1));
    EXPECT_EQ(Read(u"TTFontDefTable1").bytes.size(), 64u);
}

TEST_F(StgStore, StoredFontCountsLargerThanTheirListsReadAsNoList) {
    const uint16_t count = 5;  // the list holds three entries
    DriverContext* ctx = Started(3);
    // Written after the start has stored the list of three, so the count now claims two entries
    // more than the list has bytes for.
    Write(u"DeviceFontNum", REG_BINARY, &count, 2);
    EXPECT_EQ(StgLoadDeviceFontList(printer_, ctx), 0);
    // Count and handle are both reset, so no one can walk five entries of a shorter list.
    EXPECT_EQ(Value(ctx, ITEM_qdmDeviceFontNum), 0);
    EXPECT_EQ(Value(ctx, ITEM_qdmDeviceFont), 0);
    // Freeing must also work after the failed load, when the device list handle is already 0, and
    // it clears the option list's handle too.
    EXPECT_EQ(StgFreeContextFontLists(ctx), 1);
    EXPECT_EQ(Value(ctx, ITEM_qdmOptionFont), 0);
}

TEST_F(StgStore, FlagsIniHandOverLeavesBothStoresWhenItCannotImport) {
    ASSERT_TRUE(WritePrivateProfileStringW(u"P1", u"BidiFlag", u"0", kFlagsIni));
    // The settings are started by hand here because the test needs the answer of that call. A
    // BidiFlag of 0 does not make the start fail.
    DriverContext* bare = Context(3);
    EXPECT_EQ(StgStartContextSettings(bare), 1);

    ASSERT_TRUE(WritePrivateProfileStringW(u"P1", u"BidiFlag", u"1", kFlagsIni));
    ASSERT_TRUE(WritePrivateProfileStringW(u"P1", u"Duplex", u"1", kFlagsIni));
    // A copy of the whole file, so any change to the flags file by the failed import would be
    // noticed.
    const std::string flagsBefore = ReadHostFile("C/_quma/QM00T171.ini");
    DriverContext* ctx = Context(3);
    EXPECT_EQ(StgStartContextSettings(ctx), 0);  // a section without a header does not import
    EXPECT_EQ(ReadHostFile("C/_quma/QM00T171.ini"), flagsBefore);
    EXPECT_EQ(Read(u"Duplex").rc, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // An answer of 0 therefore reports the failed import only; the context still has its font
    // lists.
    EXPECT_EQ(Value(ctx, ITEM_qdmDeviceFontNum), 3);  // the rest of the load happened
}

}  // namespace
