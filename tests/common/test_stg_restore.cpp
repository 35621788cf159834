// Restore files: export and import round trips per class, header refusals,
// the conversion steps of an older minor version, the lock check, the splice
// into a file that holds other sections, custom media during an export, the
// refusals of bad paths, values and oversized sections, and the device-mode
// version steps with the default section.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/mdl_query.h"
#include "model/model.h"
#include "option/opt_devmode.h"
#include "option/opt_helpers.h"
#include "option/opt_modules.h"
#include "option/option.h"
#include "plat_test.h"
#include "sample_printer_fixture.h"
#include "settings/settings.h"
#include "settings/stg_restore.h"
#include "windows.h"

namespace {

// DefaultSectionSaveThenLoad asserts that the driver's own settings INI path equals this one, so
// the size class test, which also writes here, works on the file the driver uses.
const WCHAR kSettingsIni[] = u"C:\\_quma\\QM52T417.ini";
const WCHAR kFile[] = u"C:\\_quma\\saved.rsr";
// The same file as kFile, named as the host file system sees it. Tests plant and read raw bytes
// through this name while the driver gets kFile, so the two must be changed together.
const char kFileHost[] = "C/_quma/saved.rsr";

// Gives the restore tests one context on the sample printer. The usual path is to set items,
// export, change the items, import, and compare. Two outcomes are checked apart, because they do
// not follow each other: the call's own answer and the code from OptGetRestoreResult. A foreign
// header answers 1 with RST_VERSION_MISMATCH, while a stamp section with items missing answers 0
// with RST_OK.
class StgRestore : public SamplePrinterTest {
protected:
    void SetUp() override {
        // A fatal assertion inside the base SetUp returns from that function alone. The wrapper
        // makes this one stop too, instead of going on with a printer or context that was not set
        // up.
        ASSERT_NO_FATAL_FAILURE(SamplePrinterTest::SetUp());
        ctx_ = Context();
        ASSERT_NE(ctx_, nullptr);
        // The planted files use [P1] as their section, and several tests check that a transfer
        // leaves this name in place, so it is pinned down before they start.
        ASSERT_EQ(std::u16string(OptGetPrinterName(ctx_)), u"P1");
    }

    // These short forms hide the base class functions of the same name, which is why the calls
    // inside them have to be qualified.
    int64_t Value(uint16_t id) const { return SamplePrinterTest::Value(ctx_, id); }
    void Set(uint16_t id, int64_t v) const { OptSetItemValue(ctx_, id, v); }
    std::u16string Text(uint16_t id) const { return SamplePrinterTest::Text(ctx_, id); }
    // The header every full-header file of this model carries, for a section.
    std::string Header(const std::string& section) const {
        // The language is read from the context at the time of the call, because an import refuses
        // a file whose language differs. The result ends inside the section, so item lines can be
        // appended directly.
        return "[" + section + "]\r\nRstVersion=322\r\nRstMachine=96\r\nRstLanguage=" +
               std::to_string(Value(ITEM_qdmLanguageID)) + "\r\nRstOSKind=2\r\n";
    }
    // Every item record's section and key, to show a transfer put them back.
    std::vector<std::pair<const WCHAR*, const WCHAR*>> RecordKeys() const {
        // The pairs hold pointers, so comparing two snapshots compares addresses and not text. A
        // record that was left pointing at another buffer with the same characters would still
        // count as changed.
        std::vector<std::pair<const WCHAR*, const WCHAR*>> keys;
        for (uint16_t i = 0; i < ctx_->items->count; ++i)
            keys.emplace_back(ctx_->items->rows[i].iniSection, ctx_->items->rows[i].key);
        return keys;
    }

    DriverContext* ctx_ = nullptr;  // released with the fixture's contexts
};

// ---------------------------------------------------------------- round trips

TEST_F(StgRestore, SettingsExportThenImportCarriesPortableItemsOnly) {
    // The values are chosen so that a restored item and an untouched one cannot be confused.
    // Orientation goes from 2 to 1 and must come back as 2, while the memory size goes from 256 to
    // 64 and must stay 64.
    Set(ITEM_dmOrientation, 2);
    Set(ITEM_qdmTonerSave, 1);
    OptSetItemText(ctx_, OptFindItem(ctx_, ITEM_qdmJOBPassword), u"1234");
    Set(ITEM_qdmPrinterMemory, 256);  // a device item
    Set(ITEM_qdmPresetNo, 3);
    // Preparing the chapters moves the chapter items to by-name storage for
    // the context's life; a transfer puts every other record back.
    OptPrepareChapterData(ctx_);
    const auto keys = RecordKeys();

    ASSERT_EQ(StgExportRestoreFile(printer_, kFile, 0, ctx_), 1);
    EXPECT_EQ(OptGetRestoreResult(ctx_), RST_OK);
    EXPECT_EQ(std::u16string(OptGetPrinterName(ctx_)), u"P1");
    EXPECT_EQ(RecordKeys(), keys);

    // A bare export goes under the driver name with the full header; no
    // password is written; the lock items come after the items.
    const std::u16string driver = OptGetDriverName(ctx_);
    const std::string text = ReadHostFile(kFileHost);
    // Copies each UTF-16 unit into one char, which holds for a driver name in plain ASCII.
    std::string driverAnsi(driver.begin(), driver.end());
    // With a start position of 0, rfind can match at the very beginning or not at all, so this
    // checks that the file starts with the header. The expected text stops before the language
    // number, which depends on the context.
    EXPECT_EQ(text.rfind("[" + driverAnsi + "]\r\nRstVersion=322\r\nRstMachine=96\r\nRstLanguage=", 0), 0u) << text;
    EXPECT_EQ(Ini(driver.c_str(), u"dmOrientation", kFile), u"2");
    // Ini answers "<absent>" for a missing key, which tells a line that was never written from one
    // with an empty value.
    EXPECT_EQ(Ini(driver.c_str(), u"qdmJOBPassword", kFile), u"<absent>");
    EXPECT_EQ(Ini(driver.c_str(), u"qdmLockInfoLockInfo", kFile), u"0");
    EXPECT_EQ(Ini(driver.c_str(), u"qdmPrnFuncAuthenticationMode", kFile), u"0");
    // A plain export also writes the model text file.
    EXPECT_EQ(Ini(u"QUMAPrnSection", u"qdmPrinterMemory", u"C:\\_quma\\QM00T172.txt"), u"256");
    EXPECT_EQ(Ini(u"QUMAPrnSection", u"qdmFontTableNum", u"C:\\_quma\\QM00T172.txt"), u"0");

    // Every item checked after the import, apart from the preset number, is moved away from its
    // exported value first. Otherwise an import that did nothing would pass.
    Set(ITEM_dmOrientation, 1);
    Set(ITEM_qdmTonerSave, 0);
    OptSetItemText(ctx_, OptFindItem(ctx_, ITEM_qdmJOBPassword), u"9");
    Set(ITEM_qdmPrinterMemory, 64);
    ASSERT_EQ(StgImportRestoreFile(printer_, kFile, 0, ctx_), 1);
    EXPECT_EQ(OptGetRestoreResult(ctx_), RST_OK);
    EXPECT_EQ(Value(ITEM_dmOrientation), 2);
    EXPECT_EQ(Value(ITEM_qdmTonerSave), 1);
    EXPECT_EQ(Text(ITEM_qdmJOBPassword), u"9");
    EXPECT_EQ(Value(ITEM_qdmPrinterMemory), 64);
    // The preset number does not survive the round trip: it was 3 before the export and its low
    // byte is 255 now. The mask makes 255 and -1 pass alike.
    EXPECT_EQ(OptValueAsU32(Value(ITEM_qdmPresetNo)) & 0xFF, 255u);
    EXPECT_EQ(std::u16string(OptGetPrinterName(ctx_)), u"P1");
    EXPECT_EQ(RecordKeys(), keys);
}

TEST_F(StgRestore, DeviceClassRoundTripThroughTheFlagsIni) {
    const WCHAR flagsIni[] = u"C:\\_quma\\QM00T171.ini";
    Set(ITEM_qdmPrinterMemory, 512);
    Set(ITEM_qdmMemoryType, 3);
    Set(ITEM_dmOrientation, 2);  // not a device item
    ASSERT_EQ(StgExportRestoreFile(printer_, flagsIni, RST_CLASS_DEVICE, ctx_), 1);

    // Under the printer's name, with the full header; only device items
    // outside the non-device list.
    EXPECT_EQ(Ini(u"P1", u"RstMachine", flagsIni), u"96");
    EXPECT_EQ(Ini(u"P1", u"qdmPrinterMemory", flagsIni), u"512");
    EXPECT_EQ(Ini(u"P1", u"dmOrientation", flagsIni), u"<absent>");
    EXPECT_EQ(Ini(u"P1", u"qdmPrnFuncAuthenticationMode", flagsIni), u"<absent>");
    EXPECT_EQ(Ini(u"P1", OptGetItemName(ctx_, 10001), flagsIni), u"<absent>");

    // The orientation is changed along with the device items. It has no line in the file, so it
    // must keep the 1 set here while the other two return to 512 and 3.
    Set(ITEM_qdmPrinterMemory, 0);
    Set(ITEM_qdmMemoryType, 0);
    Set(ITEM_dmOrientation, 1);
    ASSERT_EQ(StgImportRestoreFile(printer_, flagsIni, RST_CLASS_DEVICE, ctx_), 1);
    EXPECT_EQ(OptGetRestoreResult(ctx_), RST_OK);
    EXPECT_EQ(Value(ITEM_qdmPrinterMemory), 512);
    EXPECT_EQ(Value(ITEM_qdmMemoryType), 3);
    EXPECT_EQ(Value(ITEM_dmOrientation), 1);
}

TEST_F(StgRestore, SizeClassesRoundTripOnANamedSectionOfTheSettingsIni) {
    struct Case {
        DWORD flags;
        // The other four items are reached as first + 1 to first + 4, so the five ids must be
        // consecutive, in this order, for both classes.
        uint16_t first;  // name, width, length, tray, orientation
        bool header;
    };
    const Case cases[] = {
        {RST_CLASS_SIZE, ITEM_wdmFreeSizeName, true},
        {RST_CLASS_SOURCE_SIZE, ITEM_wdmSrcFreeSizeName, false},
    };
    // An unrelated section in the same INI, checked after each export to show that writing one
    // section keeps the others.
    WritePrivateProfileStringW(u"P1", u"Other", u"kept", kSettingsIni);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        OptSetItemText(ctx_, OptFindItem(ctx_, c.first), u"Postcard");
        Set(c.first + 1, 1000);
        Set(c.first + 2, 1480);
        Set(c.first + 3, 2);
        Set(c.first + 4, 1);
        // These classes take the working printer name as the section name, so it is swapped for
        // the section wanted. The export must leave the swapped name as it is, and the loop puts
        // P1 back at its end.
        lstrcpynW(ctx_->work->printerName, u"FreeSize0us", MAX_PATH);
        ASSERT_EQ(StgExportRestoreFile(printer_, kSettingsIni, c.flags, ctx_), 1);
        EXPECT_EQ(std::u16string(ctx_->work->printerName), u"FreeSize0us");
        // The order of the cases matters. The second export goes to the section in which the first
        // left RstVersion=322, so finding the key absent shows that the old section was replaced
        // and not merely added to.
        EXPECT_EQ(Ini(u"FreeSize0us", u"RstVersion", kSettingsIni), c.header ? u"322" : u"<absent>");
        EXPECT_EQ(Ini(u"FreeSize0us", u"RstMachine", kSettingsIni), u"<absent>");
        // Both classes name the lines after the size items.
        EXPECT_EQ(Ini(u"FreeSize0us", u"wdmFreeSizeName", kSettingsIni), u"Postcard");
        EXPECT_EQ(Ini(u"FreeSize0us", u"wdmFreeSizeLength", kSettingsIni), u"1480");
        EXPECT_EQ(Ini(u"FreeSize0us", u"dmOrientation", kSettingsIni), u"<absent>");
        EXPECT_EQ(Ini(u"P1", u"Other", kSettingsIni), u"kept");

        // Empties all five items, so that the values checked below can come from nowhere but the
        // file.
        OptSetItemText(ctx_, OptFindItem(ctx_, c.first), u"");
        for (uint16_t i = 1; i < 5; ++i) Set(c.first + i, 0);
        ASSERT_EQ(StgImportRestoreFile(printer_, kSettingsIni, c.flags, ctx_), 1);
        EXPECT_EQ(OptGetRestoreResult(ctx_), RST_OK);
        EXPECT_EQ(Text(c.first), u"Postcard");
        EXPECT_EQ(Value(c.first + 1), 1000);
        EXPECT_EQ(Value(c.first + 2), 1480);
        EXPECT_EQ(Value(c.first + 3), 2);
        EXPECT_EQ(Value(c.first + 4), 1);
        lstrcpynW(ctx_->work->printerName, u"P1", MAX_PATH);
    }
}

TEST_F(StgRestore, StampSectionWithoutVersionImports) {
    const std::u16string name = OptGetItemName(ctx_, ITEM_wdmWmLinePitch);
    WriteHostFile(kFileHost, "[P1]\r\n" + std::string(name.begin(), name.end()) + "=17\r\n");
    // The other stamp items are not in the file: the answer says so.
    EXPECT_EQ(StgImportRestoreFile(printer_, kFile, RST_CLASS_STAMP, ctx_), 0);
    EXPECT_EQ(OptGetRestoreResult(ctx_), RST_OK);
    EXPECT_EQ(Value(ITEM_wdmWmLinePitch), 17);
    // Confirms that the item belongs to the stamp class at all; without that, its import would say
    // nothing about the class.
    EXPECT_NE(OptFindItem(ctx_, ITEM_wdmWmLinePitch)->flags & ITEM_IN_STAMP_MASK, 0u);
}

// ---------------------------------------------------------------- header refusals and conversion

TEST_F(StgRestore, ForeignHeaderIsRefusedAndChangesNothing) {
    const std::string lang = std::to_string(Value(ITEM_qdmLanguageID));
    const std::string otherLang = std::to_string(Value(ITEM_qdmLanguageID) + 1);
    struct Case {
        const char* name;
        std::string header;
    };
    // The current version is 322, and its hundreds are the major version, so 299 and 401 fall on
    // either side. The value 65858 is 65536 + 322: a reader that kept only the low 16 bits would
    // see 322 and accept the file.
    const Case cases[] = {
        {"other model", "RstVersion=322\r\nRstMachine=95\r\nRstLanguage=" + lang + "\r\n"},
        {"other language", "RstVersion=322\r\nRstMachine=96\r\nRstLanguage=" + otherLang + "\r\n"},
        {"older major", "RstVersion=299\r\nRstMachine=96\r\nRstLanguage=" + lang + "\r\n"},
        {"newer major", "RstVersion=401\r\nRstMachine=96\r\nRstLanguage=" + lang + "\r\n"},
        {"no version", "RstMachine=96\r\nRstLanguage=" + lang + "\r\n"},
        {"version out of range", "RstVersion=65858\r\nRstMachine=96\r\nRstLanguage=" + lang + "\r\n"},
        {"no section", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Set(ITEM_dmOrientation, 1);
        // An empty header marks the case without a usable section: the item line then stands under
        // [Other], where the import must not look for it.
        const std::string body = c.header.empty() ? "[Other]\r\ndmOrientation=2\r\n"
                                                  : "[P1]\r\n" + c.header + "dmOrientation=2\r\n";
        WriteHostFile(kFileHost, body);
        // A refused header still answers 1. A caller that looks at the answer alone would take the
        // file as imported, so the result code has to be read as well.
        EXPECT_EQ(StgImportRestoreFile(printer_, kFile, 0, ctx_), 1);
        EXPECT_EQ(OptGetRestoreResult(ctx_), RST_VERSION_MISMATCH);
        EXPECT_EQ(Value(ITEM_dmOrientation), 1);
    }
}

TEST_F(StgRestore, OlderMinorVersionRunsTheConversionStepsBeforeTheItems) {
    const std::string lang = std::to_string(Value(ITEM_qdmLanguageID));
    WriteHostFile(kFileHost, "[P1]\r\nRstVersion=312\r\nRstMachine=96\r\nRstLanguage=" + lang +
                                 "\r\ndmOrientation=2\r\n");
    // Cleared first, so that the 322 found afterwards must come from the conversion steps. The
    // file's 312 has the same major version as 322, which makes it convertible and not foreign.
    Set(ITEM_wdmConvertVersion, 0);
    StgImportRestoreFile(printer_, kFile, RST_CLASS_PRESET, ctx_);
    EXPECT_EQ(OptGetRestoreResult(ctx_), RST_OK);
    EXPECT_EQ(Value(ITEM_wdmConvertVersion), 322);
    EXPECT_EQ(Value(ITEM_dmOrientation), 2);

    // The current version runs no step.
    WriteHostFile(kFileHost, Header("P1") + "dmOrientation=1\r\n");
    // The first import left 322 here. Without this reset the check below could not tell a skipped
    // conversion from one that ran again.
    Set(ITEM_wdmConvertVersion, 0);
    StgImportRestoreFile(printer_, kFile, RST_CLASS_PRESET, ctx_);
    EXPECT_EQ(Value(ITEM_wdmConvertVersion), 0);
    EXPECT_EQ(Value(ITEM_dmOrientation), 1);
}

// ---------------------------------------------------------------- lock check

TEST_F(StgRestore, LockedSettingsMustMatchTheFile) {
    struct Case {
        const char* name;
        // Up to two lock items to switch on; 0 marks an unused place.
        uint16_t lockItems[2];
        uint16_t item;
        int64_t current;
        const char* fileValue;
        uint32_t error;
    };
    // In the "x" case the current tray is 0 on purpose: a reader that turned unreadable text into
    // 0 would see a match and let the file through. For the N-up kind, 1 against 3 is refused
    // under the kind lock alone and accepted once the whole N-up lock is on as well, but 5 is
    // refused even then.
    const Case cases[] = {
        {"tray differs", {ITEM_qdmLock000InfoBitTray, 0}, ITEM_dmDefaultSource, 7, "15", RST_LOCK_MISMATCH},
        {"tray same", {ITEM_qdmLock000InfoBitTray, 0}, ITEM_dmDefaultSource, 7, "7", RST_OK},
        {"tray not a number", {ITEM_qdmLock000InfoBitTray, 0}, ITEM_dmDefaultSource, 0, "x", RST_LOCK_MISMATCH},
        {"N-up kind differs", {ITEM_qdmLock000InfoBitNupKind, 0}, ITEM_qdmNUPPOSTKind, 1, "3", RST_LOCK_MISMATCH},
        {"whole N-up lock", {ITEM_qdmLock000InfoBitNupKind, ITEM_qdmLock000InfoBitNupKindAll}, ITEM_qdmNUPPOSTKind,
         1, "3", RST_OK},
        {"whole N-up lock, kind 5", {ITEM_qdmLock000InfoBitNupKind, ITEM_qdmLock000InfoBitNupKindAll},
         ITEM_qdmNUPPOSTKind, 1, "5", RST_LOCK_MISMATCH},
    };
    const std::u16string wide = OptGetItemName(ctx_, ITEM_dmOrientation);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets sixteen ids, 10418 to 10433, to 0 before this case's own locks go on, since a lock
        // left from an earlier case would affect the outcome.
        for (uint16_t id = 10418; id <= 10433; ++id) Set(id, 0);
        for (uint16_t id : c.lockItems)
            if (id != 0) Set(id, 1);
        Set(c.item, c.current);
        Set(ITEM_dmOrientation, 1);
        const std::u16string key = OptGetItemName(ctx_, c.item);
        // qdmFuncSelectNup shares the N-up lock with qdmNUPPOSTKind.
        WriteHostFile(kFileHost, Header("P1") + "dmOrientation=2\r\nqdmFuncSelectNup=" +
                                     std::to_string(Value(ITEM_qdmFuncSelectNup)) + "\r\n" +
                                     std::string(key.begin(), key.end()) + "=" + c.fileValue + "\r\n");
        // Class 0 finds its settings under the printer's name here, and under the driver's name in
        // the first round trip.
        const BOOL answer = StgImportRestoreFile(printer_, kFile, 0, ctx_);
        EXPECT_EQ(OptGetRestoreResult(ctx_), c.error);
        if (c.error == RST_LOCK_MISMATCH) {
            EXPECT_EQ(answer, 0);
        }
        // The orientation is not the locked item, yet it shows what happened to the whole file:
        // one mismatch keeps it at 1, so nothing may be applied before the lock check has passed.
        EXPECT_EQ(Value(ITEM_dmOrientation), c.error == RST_OK ? 2 : 1);
    }
}

// ---------------------------------------------------------------- files and values

TEST_F(StgRestore, ExportMovesItsSectionFirstAndKeepsTheOthers) {
    // The target section stands between two others and holds a stale line, so the export has to
    // cut it out of the middle and put the new one in front.
    WriteHostFile(kFileHost, "[A]\r\nx=1\r\n[P1]\r\nstale=1\r\n[B]\r\ny=2\r\n");
    ASSERT_EQ(StgExportRestoreFile(printer_, kFile, RST_CLASS_DEVICE, ctx_), 1);
    const std::string text = ReadHostFile(kFileHost);
    EXPECT_EQ(text.rfind("[P1]\r\nRstVersion=322\r\n", 0), 0u);
    // Finding [A] followed directly by [B] shows that the old section was removed without leaving
    // a byte between its neighbours.
    EXPECT_NE(text.find("[A]\r\nx=1\r\n[B]\r\ny=2\r\n"), std::string::npos);
    EXPECT_EQ(text.find("stale"), std::string::npos);
}

TEST_F(StgRestore, CustomMediaIsExportedAsTheFirstMediaAndKept) {
    // Bit 0 of the model flags turns the custom media handling on; the second half of the test
    // clears it again.
    ctx_->work->modelFlags |= 1;
    Set(ITEM_qdmHidden2Func21, 0);
    Set(ITEM_qdmMediaType, 1025);
    Set(ITEM_qdmCoverMediaType, 1040);
    ASSERT_EQ(StgExportRestoreFile(printer_, kFile, 0, ctx_), 1);
    const std::u16string driver = OptGetDriverName(ctx_);
    EXPECT_EQ(Ini(driver.c_str(), u"qdmMediaType", kFile), u"1");
    EXPECT_EQ(Ini(driver.c_str(), u"qdmCoverMediaType", kFile), u"1");
    EXPECT_EQ(Ini(driver.c_str(), u"dmMediaType", kFile), u"1");  // the public field follows qdmMediaType
    // The substitute value 1 is meant for the file alone. The context must hold 1025 and 1040
    // again after the export, or saving a file would change the user's current settings.
    EXPECT_EQ(Value(ITEM_qdmMediaType), 1025);
    EXPECT_EQ(Value(ITEM_qdmCoverMediaType), 1040);

    // Without the model's custom media the value is written as it is.
    ctx_->work->modelFlags &= ~1u;
    ASSERT_EQ(StgExportRestoreFile(printer_, kFile, 0, ctx_), 1);
    EXPECT_EQ(Ini(driver.c_str(), u"qdmMediaType", kFile), u"1025");
}

TEST_F(StgRestore, PathsThatAreNoDrivePathsAreRefusedUntouched) {
    // A network path, a bare name, a drive without a backslash, an empty string and null: none of
    // them names a full path on a drive.
    const WCHAR* paths[] = {u"\\\\server\\share\\a.rsr", u"a.rsr", u"C:a.rsr", u"", nullptr};
    for (const WCHAR* path : paths) {
        SCOPED_TRACE(path == nullptr ? "null" : std::string(path, path + lstrlenW(path)).c_str());
        // Seeds the code with an error, so that the RST_OK below proves the call resets it even
        // when it refuses the path. A bad path is therefore recognised by the answer 0, not by the
        // code.
        OptSetRestoreResult(ctx_, RST_UNREADABLE);
        EXPECT_EQ(StgExportRestoreFile(printer_, path, 0, ctx_), 0);
        EXPECT_EQ(OptGetRestoreResult(ctx_), RST_OK);
        OptSetRestoreResult(ctx_, RST_UNREADABLE);
        EXPECT_EQ(StgImportRestoreFile(printer_, path, 0, ctx_), 0);
        EXPECT_EQ(OptGetRestoreResult(ctx_), RST_OK);
        EXPECT_EQ(std::u16string(OptGetPrinterName(ctx_)), u"P1");
    }
    // Two places where the relative names could have ended up if they had been resolved instead of
    // refused.
    EXPECT_FALSE(HostExists("C/Windows/System32/a.rsr"));
    EXPECT_FALSE(HostExists("C/a.rsr"));
}

TEST_F(StgRestore, ValuesThatDoNotParseLeaveTheItemUnchanged) {
    struct Case {
        const char* text;
        int64_t expected;
    };
    // "2x" must not be read as 2. The number of seventeen nines still fits 64 bits, so its refusal
    // needs a narrower range check than a 64-bit parse gives. The last case is the control: it
    // shows that a good line in the same place is taken.
    const Case cases[] = {
        {"abc", 1}, {"2x", 1}, {"", 1}, {"99999999999999999", 1}, {"-", 1}, {"2", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Set(ITEM_dmOrientation, 1);
        WriteHostFile(kFileHost, Header("P1") + "dmOrientation=" + c.text + "\r\n");
        const BOOL answer = StgImportRestoreFile(printer_, kFile, RST_CLASS_PRESET, ctx_);
        EXPECT_EQ(Value(ITEM_dmOrientation), c.expected);
        // An expected 1 is the value set beforehand, so it marks the cases in which the text was
        // rejected; for those the answer must be 0 too.
        if (c.expected == 1) {
            EXPECT_EQ(answer, 0);
        }
    }
}

TEST_F(StgRestore, SectionThatCannotBeBuiltWholeFailsTheExportAndLeavesTheFile) {
    // A line break in a text value cannot be written as one line.
    OptSetItemText(ctx_, OptFindItem(ctx_, ITEM_qdmUserID), u"a\rb");
    WriteHostFile(kFileHost, "[A]\r\nx=1\r\n");
    OptPrepareChapterData(ctx_);  // as in the round trip above
    const auto keys = RecordKeys();
    // A failed export has to clean up like a successful one: the file keeps its bytes, and the
    // printer name and the item records are as they were before the call.
    EXPECT_EQ(StgExportRestoreFile(printer_, kFile, 0, ctx_), 0);
    EXPECT_EQ(ReadHostFile(kFileHost), "[A]\r\nx=1\r\n");
    EXPECT_EQ(std::u16string(OptGetPrinterName(ctx_)), u"P1");
    EXPECT_EQ(RecordKeys(), keys);

    // The header writer keeps to the section buffer: a line that does not
    // fit is refused and nothing past the buffer is touched.
    std::vector<char> buffer(INI_SECTION_BUFFER_SIZE + 16, 'S');
    // Clears the real buffer and leaves the 16 bytes behind it as 'S', so that a write past the
    // end shows up in the last loop.
    std::memset(buffer.data(), 0, INI_SECTION_BUFFER_SIZE);
    // Leaves 12 bytes free. The line "RstVersion=322" with its line break takes 16, so the header
    // cannot fit.
    DWORD position = INI_SECTION_BUFFER_SIZE - 12;
    EXPECT_EQ(StgWriteRestoreHeader(kFile, buffer.data(), ctx_, u"P1", &position, TRUE), 0);
    // The position is passed by address. A refused header must not move it, or the caller would
    // count bytes that were never accepted.
    EXPECT_EQ(position, INI_SECTION_BUFFER_SIZE - 12);
    for (size_t i = INI_SECTION_BUFFER_SIZE; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 'S');
}

TEST_F(StgRestore, UnreadableFileIsReported) {
    // A folder in place of the file cannot be read.
    ASSERT_TRUE(CreateDirectoryW(kFile, nullptr));
    // Unlike a refused header, which answers 1, a file that cannot be read answers 0 and has its
    // own result code.
    EXPECT_EQ(StgImportRestoreFile(printer_, kFile, RST_CLASS_DEVICE, ctx_), 0);
    EXPECT_EQ(OptGetRestoreResult(ctx_), RST_UNREADABLE);
}

// ---------------------------------------------------------------- version steps

TEST(StgDevmodeVersion, ComparesStoredWithCurrent) {
    struct Case {
        uint32_t stored, current;
        int expected;
    };
    // 1 stands for an older minor version of the same major, and 0 for a stored version that is
    // equal or newer. The stored versions below 300 answer 2 whatever the current one is: 210
    // against 222 shares its hundreds, and 222 against 210 is even newer, yet both give 2.
    const Case cases[] = {
        {318, 322, 1}, {322, 322, 0}, {330, 322, 0}, {299, 322, 2}, {410, 322, 0},
        {210, 222, 2}, {222, 210, 2}, {300, 399, 1}, {399, 300, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored << " vs " << c.current);
        EXPECT_EQ(StgCompareVersions(c.stored, c.current), c.expected);
    }
    // The major version is the number of whole hundreds: 300 and 399 both give 3, while 299 gives
    // 2.
    EXPECT_TRUE(StgSameMajorVersion(300, 399));
    EXPECT_FALSE(StgSameMajorVersion(299, 300));
}

TEST_F(StgRestore, DevmodeVersionStepsRunTheConversionTransactions) {
    EXPECT_EQ(StgCompareDevmodeVersion(nullptr, ctx_), -1);
    std::vector<uint8_t> dm(DEVMODE_FULL_SIZE, 0);
    std::memcpy(dm.data(), OptGetValueBlock(ctx_), DEVMODE_FULL_SIZE);
    auto* devmode = reinterpret_cast<DEVMODEW*>(dm.data());
    // The public part is 220 bytes long and the version lies 137 bytes into the private part,
    // hence the offset 220 + 137 = 357 below. The offset is odd, so the four bytes are moved with
    // memcpy and not through an integer pointer.
    devmode->dmSize = 220;
    devmode->dmDriverExtra = 1016;
    const uint32_t old = 318;
    std::memcpy(dm.data() + 357, &old, 4);
    EXPECT_EQ(StgCompareDevmodeVersion(devmode, ctx_), 1);

    // The sample model's step 2 puts the toner saving back to its default;
    // run from 1 so that it is reached.
    const int64_t tonerDefault = MdlGetFeatureDefault(ITEM_qdmTonerSave, ctx_);
    // Picks a value that differs from the default whichever the default is, so that the reset by
    // step 2 can be seen.
    Set(ITEM_qdmTonerSave, tonerDefault == 0 ? 1 : 0);
    EXPECT_EQ(StgRunDevmodeConversion(1, 3, ctx_), 1);
    EXPECT_EQ(Value(ITEM_wdmConvertVersion), 3);
    EXPECT_EQ(Value(ITEM_qdmTonerSave), tonerDefault);

    Set(ITEM_wdmConvertVersion, 0);
    // The stored 318 is older than 322, so the steps run. The new version is looked up in the
    // context's private part, at the same offset of 137, and not in the device mode passed in.
    EXPECT_EQ(StgUpgradeDevmode(devmode, ctx_), 1);
    EXPECT_EQ(Value(ITEM_wdmConvertVersion), 322);
    uint32_t stamped = 0;
    std::memcpy(&stamped, OptGetPrivateDevmode(ctx_) + 137, 4);
    EXPECT_EQ(stamped, 322u);

    // A current device mode and a private part too short for the field.
    std::memcpy(dm.data() + 357, &stamped, 4);
    EXPECT_EQ(StgUpgradeDevmode(devmode, ctx_), 0);
    // The version field ends at byte 137 + 4 = 141 of the private part. With 100 bytes declared it
    // lies outside, so the answer is -1, the same as for a null device mode.
    devmode->dmDriverExtra = 100;
    EXPECT_EQ(StgCompareDevmodeVersion(devmode, ctx_), -1);
}

TEST_F(StgRestore, DefaultSectionSaveThenLoad) {
    const WCHAR* ini = OptGetSettingsIniPath(ctx_);
    ASSERT_EQ(std::u16string(ini), kSettingsIni);
    EXPECT_EQ(StgLoadDefaultSection(ctx_), 0);  // no section yet

    // One portable item and one device item: the default section carries both, whereas a settings
    // import in the first round trip leaves the memory size alone.
    Set(ITEM_dmOrientation, 2);
    Set(ITEM_qdmPrinterMemory, 128);
    ASSERT_EQ(StgSaveDefaultSection(ctx_), 1);
    // The section is named after the printer with ".DefaultSection" added, but the context must
    // still answer to the plain printer name, both here and after the load.
    EXPECT_EQ(std::u16string(OptGetPrinterName(ctx_)), u"P1");
    EXPECT_EQ(Ini(u"P1.DefaultSection", u"RstMachine", ini), u"96");
    EXPECT_EQ(Ini(u"P1.DefaultSection", u"qdmPrinterMemory", ini), u"128");
    EXPECT_EQ(Ini(u"P1.DefaultSection", u"qdmFontTableNum", ini), u"0");

    // Moves both items off their saved values, so that 2 and 128 can come back only through the
    // load.
    Set(ITEM_dmOrientation, 1);
    Set(ITEM_qdmPrinterMemory, 0);
    EXPECT_EQ(StgLoadDefaultSection(ctx_), 1);
    EXPECT_EQ(std::u16string(OptGetPrinterName(ctx_)), u"P1");
    EXPECT_EQ(Value(ITEM_dmOrientation), 2);
    EXPECT_EQ(Value(ITEM_qdmPrinterMemory), 128);
}

}  // namespace
