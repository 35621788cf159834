// The interface library's printer data, registry values, driver file paths
// and font tables.

#include <cstring>
#include <string>
#include <vector>

#include "model/mdl_query.h"
#include "plat_test.h"
#include "sample_install.h"
#include "ui_fixture.h"

namespace {

// A 128-byte substitution entry.
FontSubstEntry entry(const char16_t* face, const char16_t* device) {
    // Zero-filling comes first because lstrcpynW writes nothing past its terminator; the rest of
    // each 32-character half stays 0. A longer name is cut to 31 characters.
    FontSubstEntry e{};
    lstrcpynW(e.firstName, face, 32);
    lstrcpynW(e.secondName, device, 32);
    return e;
}

// Adds a table builder and a presence check to the printer fixture. Each test acts on printer_ or
// its driver context, then looks at the stored values directly, so a writer is not judged by its
// own reader alone.
class PrnPrinterData : public UiPrinterTest {
protected:
    // Builds n distinct pairs whose letters match, so a mixed-up index shows: Table(3) maps FaceA
    // to DevA, FaceB to DevB and FaceC to DevC. The letter is u'A' + i, which limits n to 26 if
    // the names are to stay alphabetic.
    std::vector<FontSubstEntry> Table(int n) {
        std::vector<FontSubstEntry> t;
        for (int i = 0; i < n; ++i) {
            std::u16string face = u"Face" + std::u16string(1, static_cast<char16_t>(u'A' + i));
            std::u16string dev = u"Dev" + std::u16string(1, static_cast<char16_t>(u'A' + i));
            t.push_back(entry(face.c_str(), dev.c_str()));
        }
        return t;
    }
    // Every result other than ERROR_SUCCESS counts as absent, so a false answer does not tell a
    // missing value from a failed read.
    bool Has(const WCHAR* name) const { return Read(name).rc == ERROR_SUCCESS; }
};

TEST_F(PrnPrinterData, DriverNamesAreWrittenWithTheirByteCounts) {
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    ASSERT_TRUE(PrnWriteDriverFileNames(printer_, ctx));
    const struct {
        const WCHAR* name;
        std::u16string text;
        // Stored size in bytes, which differs by value: the two 12-character names take 12 * 2 =
        // 24, while the 10-character qumagr.dll takes (10 + 1) * 2 = 22 because its terminator is
        // stored too.
        size_t bytes;
    } cases[] = {
        {u"SPLUserModePrinterDriver", u"QM52T124.DLL", 24},  // no terminator
        {u"DriverIniFileName", u"QM52T417.ini", 24},
        {u"DriverGRFileName", u"qumagr.dll", 22},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.name));
        Stored s = Read(c.name);
        ASSERT_EQ(s.rc, static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_EQ(s.type, static_cast<DWORD>(REG_SZ));
        // The size must be settled before the memcmp, which reads that many characters from the
        // stored bytes. It is also the only check on the terminator, as the comparison covers the
        // text alone.
        ASSERT_EQ(s.bytes.size(), c.bytes);
        EXPECT_EQ(std::memcmp(s.bytes.data(), c.text.c_str(), c.text.size() * 2), 0);
    }
    EXPECT_FALSE(Has(u"DriverEDFileName"));  // the sample's model INI names none

    std::string error;
    ASSERT_TRUE(SampleAddPrinter(u"Printer 10", nullptr, &error)) << error;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE ten = Open(u"Printer 10", &all);
    ASSERT_TRUE(PrnWritePrinterNameData(ten));
    DWORD type = 0, needed = 0;
    // A null buffer of size 0 turns the read into a size query: ERROR_MORE_DATA is the expected
    // answer, and needed receives the full length, here (10 + 1) * 2 = 22 for "Printer 10".
    EXPECT_EQ(GetPrinterDataW(ten, const_cast<LPWSTR>(u"QUMAPrinterName"), &type, nullptr, 0, &needed),
              static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_EQ(needed, 22u);
    WCHAR name[261];
    ASSERT_TRUE(PrnReadPrinterNameData(ten, name));
    EXPECT_EQ(std::u16string(name), u"Printer 10");
    ASSERT_TRUE(PrnWriteDriverNameData(printer_));
    // "QUMA Sample Driver" has 18 characters, and this writer stores the terminator as well,
    // giving 38 bytes.
    EXPECT_EQ(Read(u"DriverName").bytes.size(), (18u + 1) * 2);
}

TEST_F(PrnPrinterData, ReadersTerminateWhatTheyRead) {
    // 260 characters without a terminator fill the 522-byte reader whole.
    const std::u16string full(260, u'n');
    // 520 bytes is the longest text that still leaves room for one terminator in the 261-character
    // buffer.
    Write(u"QUMAPrinterName", REG_SZ, full.data(), 520);
    WCHAR name[261];
    // Filling the buffer with 0xFF makes sure that a terminator found at name[260] was put there
    // by the reader and was not a leftover zero.
    std::memset(name, 0xFF, sizeof name);
    ASSERT_TRUE(PrnReadPrinterNameData(printer_, name));
    EXPECT_EQ(std::u16string(name), full);
    const std::u16string longer(261, u'n');
    // One character more makes 522 bytes, exactly the size of the buffer, so no room is left for a
    // terminator and the reader must refuse instead of returning unterminated text.
    Write(u"QUMAPrinterName", REG_SZ, longer.data(), 522);
    EXPECT_FALSE(PrnReadPrinterNameData(printer_, name));  // it does not fit
    Write(u"HelpFileName", REG_SZ, u"QMHELPUS.HLP", 24);  // no terminator
    WCHAR help[8];
    // Sizes are passed in bytes, not characters: 8 characters are 16 bytes, too few for the 24
    // stored ones, and the call fails rather than cutting the name.
    EXPECT_FALSE(PrnGetHelpFileNameData(help, sizeof help, printer_));
    WCHAR roomy[64];
    ASSERT_TRUE(PrnGetHelpFileNameData(roomy, sizeof roomy, printer_));
    EXPECT_EQ(std::u16string(roomy), u"QMHELPUS.HLP");
    EXPECT_FALSE(PrnGetHelpFileNameData(nullptr, 64, printer_));
}

TEST_F(PrnPrinterData, FontTablesLeaveNoStaleEntries) {
    auto five = Table(5);
    // The last argument picks the set: 0 writes the current one (TTFontTable, DevFontTable,
    // LastFontTableNum), 0x100 the default one used further down. Five entries go in first so that
    // the shorter table has something to leave behind.
    ASSERT_TRUE(PrnWriteFontTablesToPrinterData(printer_, five.data(), 5, 0));
    EXPECT_TRUE(Has(u"TTFontTable5"));
    auto two = Table(2);
    ASSERT_TRUE(PrnWriteFontTablesToPrinterData(printer_, two.data(), 2, 0));
    for (int i = 1; i <= 5; ++i) {
        // Values are numbered from 1 with a single digit appended, which is enough for the five
        // checked here.
        std::u16string n = std::u16string(u"TTFontTable") + static_cast<char16_t>(u'0' + i);
        std::u16string d = std::u16string(u"DevFontTable") + static_cast<char16_t>(u'0' + i);
        // Entries 3 to 5 came from the earlier write, so both halves of each must have been
        // deleted and not merely left out of the count.
        EXPECT_EQ(Has(n.c_str()), i <= 2) << i;
        EXPECT_EQ(Has(d.c_str()), i <= 2) << i;
    }
    Stored last = Read(u"LastFontTableNum");
    ASSERT_EQ(last.bytes.size(), 2u);
    EXPECT_EQ(last.bytes[0], 2);
    Stored half = Read(u"DevFontTable2");
    // Each 128-byte entry is split in two: the face goes to TTFontTable and the device name to
    // DevFontTable, 32 characters or 64 bytes each. Numbering starts at 1, so DevFontTable2 holds
    // the entry at index 1, DevB.
    ASSERT_EQ(half.bytes.size(), 64u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(half.bytes.data())), u"DevB");
    // No entries: only the count; no table at all: nothing.
    ASSERT_TRUE(PrnWriteFontTablesToPrinterData(printer_, two.data(), 0, 0));
    EXPECT_FALSE(Has(u"TTFontTable1"));
    EXPECT_EQ(Read(u"LastFontTableNum").bytes[0], 0);
    EXPECT_FALSE(PrnWriteFontTablesToPrinterData(printer_, nullptr, 2, 0));
    // The default set keeps its own names and never drops the current one.
    ASSERT_TRUE(PrnWriteFontTablesToPrinterData(printer_, five.data(), 3, 0x100));
    EXPECT_TRUE(Has(u"TTFontDefTable3"));
    EXPECT_EQ(Read(u"DefFontTableNum").bytes[0], 3);
}

TEST_F(PrnPrinterData, SubstitutionTableReplacementAndDefaults) {
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    auto defaults = Table(3);
    ASSERT_TRUE(PrnWriteFontTablesToPrinterData(printer_, defaults.data(), 3, 0x100));
    // Loading takes the set from the printer data into the context, so it depends on the 0x100
    // write just before it.
    ASSERT_TRUE(PrnLoadDefaultFontTable(printer_, ctx));
    EXPECT_EQ(Value(ctx, ITEM_qdmFontTableNum), 3);
    // The item holds a 32-bit handle, not a pointer; OptBufferFromHandle turns such a handle back
    // into a buffer. This one is remembered to check that the default table outlives the
    // replacements.
    const uint32_t original = OptValueAsU32(Value(ctx, ITEM_qdmFontTable));
    ASSERT_NE(original, 0u);
    EXPECT_EQ(std::u16string(PrnFindFontSubstitute(ctx, u"FaceB")), u"DevB");
    // Replaced twice: the original is set aside, the first replacement freed.
    auto* first = static_cast<FontSubstEntry*>(GlobalAlloc(GPTR, sizeof(FontSubstEntry)));
    *first = entry(u"Arial", u"Helvetica");
    // The context takes over the GlobalAlloc block, so the caller must not free it. Only the first
    // replacement sets the loaded default table aside as the kept one.
    PrnReplaceFontSubstTable(ctx, 1, first);
    EXPECT_EQ(OptGetKeptFontTable(ctx, nullptr), original);
    // Saved while the first replacement is current, because the item will hold another handle
    // after the second, and the old one is then expected to resolve to nothing.
    const uint32_t firstHandle = OptValueAsU32(Value(ctx, ITEM_qdmFontTable));
    EXPECT_EQ(std::u16string(PrnFindFontSubstitute(ctx, u"Arial")), u"Helvetica");
    auto* second = static_cast<FontSubstEntry*>(GlobalAlloc(GPTR, 2 * sizeof(FontSubstEntry)));
    second[0] = entry(u"Times", u"Roman");
    second[1] = entry(u"Courier New", u"Courier");
    PrnReplaceFontSubstTable(ctx, 2, second);
    EXPECT_EQ(OptBufferFromHandle(firstHandle), nullptr);
    EXPECT_EQ(OptGetKeptFontTable(ctx, nullptr), original);
    EXPECT_EQ(Value(ctx, ITEM_qdmFontTableNum), 2);
    EXPECT_EQ(std::u16string(PrnFindFontSubstitute(ctx, u"Courier New")), u"Courier");
    // A face not in the table answers the first font name (none here: "").
    EXPECT_EQ(std::u16string(PrnFindFontSubstitute(ctx, u"arial")), std::u16string(PrnGetFontNameEntry(ctx, 0)));
    // The index equal to the count is one past the last font name; it answers an empty string and
    // not null, so callers can use the result directly.
    EXPECT_EQ(std::u16string(PrnGetFontNameEntry(ctx, PrnGetFontNameCount(ctx))), u"");
    // A null table goes back to the default set.
    PrnReplaceFontSubstTable(ctx, 0, nullptr);
    EXPECT_EQ(Value(ctx, ITEM_qdmFontTableNum), 3);
    EXPECT_EQ(std::u16string(PrnFindFontSubstitute(ctx, u"FaceC")), u"DevC");
    // A default set that cannot be read leaves both items 0.
    DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"TTFontDefTable2"));
    // DefFontTableNum still says 3 while entry 2 is gone. The load fails as a whole instead of
    // producing a shorter table, and clears the count and handle together so that they never
    // disagree.
    EXPECT_FALSE(PrnLoadDefaultFontTable(printer_, ctx));
    EXPECT_EQ(Value(ctx, ITEM_qdmFontTableNum), 0);
    EXPECT_EQ(Value(ctx, ITEM_qdmFontTable), 0);
}

TEST_F(PrnPrinterData, DefaultFontTableIsWrittenOnlyWhenMissing) {
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    uint32_t n = 0;
    FontSubstEntry* model = MdlGetFontSubstTable(ctx, &n);
    MdlFreeMemory(model);
    ASSERT_TRUE(PrnEnsureDefaultFontTable(printer_, ctx));
    // A model without a substitution table gives nothing to compare with, so the written count is
    // checked only when there is one.
    if (model != nullptr) {
        ASSERT_TRUE(Has(u"DefFontTableNum"));
        EXPECT_EQ(Read(u"DefFontTableNum").bytes[0], static_cast<uint8_t>(n));
    }
    const uint16_t one = 1;
    // The count is overwritten by hand with 1; that it survives the next call shows that an
    // existing DefFontTableNum is left alone and not refreshed from the model.
    Write(u"DefFontTableNum", REG_BINARY, &one, 2);
    ASSERT_TRUE(PrnEnsureDefaultFontTable(printer_, ctx));
    EXPECT_EQ(Read(u"DefFontTableNum").bytes[0], 1);
}

TEST_F(PrnPrinterData, LockValuesAndLockBits) {
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    // All sixteen lock items are cleared first, so that the one set next is the only reason for a
    // value to be written.
    for (uint16_t id = 10418; id <= 10433; ++id) OptSetItemValue(ctx, id, 0);
    OptSetItemValue(ctx, 10421, 1);  // the N-up lock only
    OptSetItemValue(ctx, ITEM_qdmNUPPOSTKind, 2);
    OptSetItemValue(ctx, ITEM_qdmNUPType, 7);
    ASSERT_TRUE(PrnWriteLockData(printer_, ctx));
    const WCHAR* all[] = {u"LockTrayData", u"LockMediaData", u"LockPrnMethodData", u"LockColorData",
                          u"LockNUPPOSTKindData", u"LockNUPTypeData", u"LockDuplexTypeData"};
    // The character after "Lock" sorts the names: only LockNUPPOSTKindData and LockNUPTypeData
    // have an N there. One lock item thus produces two values, and the other five stay absent.
    for (const WCHAR* name : all) EXPECT_EQ(Has(name), name[4] == u'N') << Narrow(name);
    // The item value 7 is stored as four bytes, lowest first.
    EXPECT_EQ(Read(u"LockNUPTypeData").bytes, (std::vector<uint8_t>{7, 0, 0, 0}));
    // A refused write ends the walk with 0.
    PlatSetPrinterUserAccess(u"P1", FALSE);
    EXPECT_FALSE(PrnWriteLockData(printer_, ctx));
    // Access has to be given back here, since the writes below go to the same printer.
    PlatSetPrinterUserAccess(u"P1", TRUE);

    const uint8_t bits = 0x5;
    Write(u"qdmLock000InfoBit", REG_BINARY, &bits, 1);
    uint8_t out = 0;
    // Item 10418 is read from the value numbered 000, so the number in the name is not the item id
    // itself.
    EXPECT_TRUE(PrnReadLockInfoBits(printer_, &out, 10418));
    EXPECT_EQ(out, 5);
    // The marker 0xEE shows that a failed read leaves the caller's byte untouched, so a caller can
    // preset its own default.
    out = 0xEE;
    EXPECT_FALSE(PrnReadLockInfoBits(printer_, &out, 10419));
    EXPECT_EQ(out, 0xEE);
    EXPECT_FALSE(PrnReadLockInfoBits(printer_, nullptr, 10418));
    const DWORD permission = 1;
    EXPECT_TRUE(PrnWritePermission(printer_, &permission, 4));
    EXPECT_EQ(Read(u"Permission").type, static_cast<DWORD>(REG_DWORD));
    // Permission is stored as a REG_DWORD, so a size of 2 is refused although the pointer is
    // valid.
    EXPECT_FALSE(PrnWritePermission(printer_, &permission, 2));
}

TEST_F(PrnPrinterData, PrintLogSettingsAndTheLogFileName) {
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    ASSERT_TRUE(PrnWriteHklmValue(u"Software\\VORNE\\PrintLog", u"LogFileDirectory", u"", 2, REG_SZ));
    const DWORD size = 5;
    ASSERT_TRUE(PrnWriteHklmValue(u"Software\\VORNE\\PrintLog", u"MaxLogFileSize", &size, 4, REG_DWORD));
    ASSERT_TRUE(PrnWriteLogFileName(TRUE, ctx));
    WCHAR folder[260] = {};
    ASSERT_TRUE(StgReadHklmValue(u"Software\\VORNE\\PrintLog", u"LogFileDirectory", folder, sizeof folder));
    EXPECT_EQ(std::u16string(folder), u"C:\\Windows\\temp\\PrintLog");
    DWORD kept = 0;
    ASSERT_TRUE(StgReadHklmValue(u"Software\\VORNE\\PrintLog", u"MaxLogFileSize", &kept, 4));
    // The size of 5 was set before PrnWriteLogFileName ran; it must fill in what is missing
    // without resetting an existing setting.
    EXPECT_EQ(kept, 5u);
    Stored log = Read(u"LogFileName");
    ASSERT_EQ(log.rc, static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(log.bytes.data())), u"qumagr.log");
    // Without any setting, 64 is written.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\VORNE\\PrintLog");
    ASSERT_TRUE(PrnEnsurePrintLogSettings(ctx));
    // kept still holds 5 from the earlier read, so 64 can only come from the registry.
    ASSERT_TRUE(StgReadHklmValue(u"Software\\VORNE\\PrintLog", u"MaxLogFileSize", &kept, 4));
    EXPECT_EQ(kept, 64u);
    EXPECT_FALSE(PrnIsSaveDeviceSetupOn(ctx));
    // Two 16-bit words passed as 4 bytes: 01 00 00 00. Before this value exists the answer is off.
    const uint16_t on[2] = {1, 0};
    ASSERT_TRUE(PrnWriteHklmValue(u"Software\\VORNE\\QumaDrvCustomSetup", u"SaveDeviceSetup", on, 4, REG_BINARY));
    EXPECT_TRUE(PrnIsSaveDeviceSetupOn(ctx));
}

TEST_F(PrnPrinterData, NamesAndPathsOfTheDriversFiles) {
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    const std::u16string dir = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
    EXPECT_EQ(std::u16string(PrnBuildSecondResourceModulePath(ctx)), dir + u"qx62CdXX.dll");
    HMODULE second = PrnGetSecondResourceModule(ctx);  // loaded once, kept with the context
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, StgGetUiResourceModule(ctx));
    EXPECT_EQ(PrnGetSecondResourceModule(ctx), second);
    EXPECT_EQ(std::u16string(PrnGetInstallerIniPath(ctx)), dir + u"QMINST.INI");
    EXPECT_EQ(std::u16string(PrnGetHelpFilePath(ctx)), dir + u"qx622dus.hlp");
    // 26 bytes are 12 characters and a terminator. Once HelpFileName is stored it replaces the
    // default qx622dus.hlp, and the path is built anew although it was asked for before.
    Write(u"HelpFileName", REG_SZ, u"QMHELPGM.HLP", 26);
    EXPECT_EQ(std::u16string(PrnGetHelpFilePath(ctx)), dir + u"QMHELPGM.HLP");
    WCHAR path[MAX_PATH];
    EXPECT_EQ(std::u16string(PrnBuildModelIniPath(printer_, path, nullptr)), dir + u"QM52T419.ini");
    EXPECT_EQ(std::u16string(PrnBuildDriverFilePath(printer_, path, u"VOVAZ64.DLL")), dir + u"VOVAZ64.DLL");
    // The third argument selects the directory: 0 gives the common C:\_quma, 1 the one in the
    // user's profile. The file name is the same in both.
    ASSERT_TRUE(PrnBuildSettingsIniPath(path, nullptr, 0, printer_, nullptr));
    EXPECT_EQ(std::u16string(path), u"C:\\_quma\\QM52T417.ini");
    ASSERT_TRUE(PrnBuildSettingsIniPath(path, nullptr, 1, printer_, nullptr));
    EXPECT_EQ(std::u16string(path), u"C:\\Users\\User\\_quma\\QM52T417.ini");
    EXPECT_EQ(std::u16string(PrnGetDriverSectionName(printer_, path, 0)), u"QUMA Sample Driver");
    EXPECT_EQ(std::u16string(PrnGetDriverSectionName(nullptr, path, 0)), u"US");
    // Three characters hold "P1" and its terminator exactly; the "#" shows that the old content is
    // replaced.
    WCHAR name[3] = u"#";
    EXPECT_EQ(std::u16string(PrnCopyPrinterName(printer_, name, 3)), u"P1");
    // A writable array is needed because the name is changed in place. Square brackets delimit
    // section headers in an INI file, so each becomes a comma.
    WCHAR section[] = u"[Office] Printer";
    EXPECT_EQ(std::u16string(PrnSanitiseSectionName(section)), u",Office, Printer");
    EXPECT_EQ(PrnSanitiseSectionName(nullptr), nullptr);
    EXPECT_FALSE(PrnPrinterHasDevmode(printer_));  // the sample printer was added without one
    EXPECT_FALSE(PrnRunConfigSyncForFeature(8, nullptr, ctx));
}

}  // namespace
