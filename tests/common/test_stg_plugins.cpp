// Plug-in lists from the registry and the plug-in INI, the UI-control
// plug-ins' capability query (with copies of the UI-control plug-in double),
// and the alternative user interface's plug-in id and path.

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "option/option.h"
#include "plat_test.h"
#include "sample_printer_fixture.h"
#include "settings/settings.h"
#include "settings/stg_plugins.h"
#include "windows.h"

namespace {

// Drives the plug-in loader, the capability query and the alternative interface lookups against a
// simulated machine. A test first writes its sources, meaning registry keys, the plug-in INI,
// copied modules or printer data, then calls the settings functions and compares records, option
// values or the log that the plug-in double writes. The driver directory appears in two forms that
// must name the same place: the host-relative one is used for writing files, the Windows one is
// passed to the loader and shows up in expected paths. A list returned by the loader belongs to
// the test and goes back through StgFreePluginList.
const char kDriverDirHost[] = "C/Windows/System32/spool/drivers/x64/3";
const char kDriverDirAnsi[] = "C:\\Windows\\System32\\spool\\drivers\\x64\\3";

// Own copy of one record, so values can still be compared after the list is freed. The tables fill
// it by position, so the field order matters here and in records_of.
struct Expected {
    std::string id, name, installPath;
    int32_t forceRaw, perPrinter;
};

// A null list yields an empty vector, so a failed load shows up as a size mismatch instead of a
// crash.
std::vector<Expected> records_of(const PluginList* list) {
    std::vector<Expected> out;
    for (uint32_t i = 0; list != nullptr && i < list->count; ++i) {
        const PluginRecord* r = list->records[i];
        out.push_back({r->id, r->name, r->installPath, r->forceRaw, r->perPrinter});
    }
    return out;
}

// The size assertion keeps the loop from indexing past the end of got. It leaves only this helper,
// so the calling test carries on to its next statement.
void expect_records(const PluginList* list, const std::vector<Expected>& want) {
    std::vector<Expected> got = records_of(list);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].id, want[i].id);
        EXPECT_EQ(got[i].name, want[i].name);
        EXPECT_EQ(got[i].installPath, want[i].installPath);
        EXPECT_EQ(got[i].forceRaw, want[i].forceRaw);
        EXPECT_EQ(got[i].perPrinter, want[i].perPrinter);
    }
}

// Turns each byte into one UTF-16 unit, which is correct for ASCII text only; the ids, names and
// paths used here stay within that.
std::u16string widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

class StgPlugins : public SamplePrinterTest {
protected:
    void WritePluginIni(const std::string& text) const {
        WriteHostFile(std::string(kDriverDirHost) + "/QUMAPLUG.ini", text);
    }

    // A registry plug-in of a category: string values as REG_SZ, numbers as
    // REG_DWORD; an empty string leaves the value out.
    static void AddRegistryPlugin(const std::string& category, const std::string& id, const std::string& name,
                                  const std::string& installPath, const std::vector<std::pair<std::u16string, DWORD>>&
                                                                      numbers = {}) {
        // Each plug-in is a subkey of its category, and the subkey's name is the id; no value
        // stores it.
        std::u16string path = u"Software\\VORNE\\QumaPlugins\\" + widen(category) + u"\\" + widen(id);
        HKEY key = nullptr;
        // An existing key is opened with its old values intact, and an empty argument does not
        // remove one. A test that reuses an id has to delete the tree first.
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        auto set_text = [&](const WCHAR* valueName, const std::string& text) {
            if (text.empty()) return;
            std::u16string w = widen(text);
            // The size is in bytes and includes the terminator: "Plug B" has 6 characters, so (6 +
            // 1) * 2 = 14 bytes.
            RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(w.c_str()),
                           static_cast<DWORD>((w.size() + 1) * sizeof(WCHAR)));
        };
        set_text(u"Name", name);
        set_text(u"InstallPath", installPath);
        for (const auto& [valueName, value] : numbers)
            RegSetValueExW(key, valueName.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        RegCloseKey(key);
    }

    // Copies the UI-control plug-in double into the machine root.
    void InstallPluginDouble(const std::string& hostRelPath) const {
        // The built library is copied byte for byte under whatever module name the test picks. One
        // double can so stand for several plug-ins, each with its own section in the
        // configuration, such as [first.dll] and [second.dll].
        std::ifstream in(std::string(QUMA_BUILD_DIR) + "/modules/uictrlplugin/qumauictrlplugin.so", std::ios::binary);
        ASSERT_TRUE(in) << "build target qumauictrlplugin first";
        WriteHostFile(hostRelPath, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    // Installs a library that loads but lacks the plug-in exports, which separates that failure
    // from a missing file.
    void InstallOtherModule(const std::string& hostRelPath) const {
        std::ifstream in(std::string(QUMA_BUILD_DIR) + "/modules/testdouble/qumatestdouble.so", std::ios::binary);
        ASSERT_TRUE(in);
        WriteHostFile(hostRelPath, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    // The double's configuration: the log line and each copy's section.
    void ConfigurePlugins(const std::string& sections) const {
        // The log path has to match the file that PluginLog reads and that
        // UnusablePluginsOfferNothing deletes between cases.
        WriteHostFile("C/UICtrlDbl.ini", "[Log]\r\nPath=C:\\Windows\\Temp\\uictrl.log\r\n" + sections);
    }
    std::string PluginLog() const { return ReadHostFile("C/Windows/Temp/uictrl.log"); }

    // The caller owns the result and frees it with StgFreePluginList; it is null when no source
    // lists the category.
    PluginList* Load(const char* category) { return StgLoadPluginList(category, kDriverDirAnsi); }
};

TEST_F(StgPlugins, RegistryPluginsComeFirstAndHideIniDuplicates) {
    // Created before A.plug but expected after it: registry plug-ins are expected in the order of
    // their key names, not of their creation.
    AddRegistryPlugin("UIControl", "b.plug", "Plug B", "C:\\Plugins\\b.dll", {{u"ForceRAW", 1}, {u"PerPrinter", 7}});
    AddRegistryPlugin("UIControl", "A.plug", "Plug A", "");
    AddRegistryPlugin("iQUMAFilter", "other", "Other category", "C:\\f.dll");
    // Count 5: PluginID1 is missing, PluginID2 repeats a registry id in
    // another case, PluginID4 is empty.
    WritePluginIni(
        "[UIControl]\r\nCount=5\r\nPluginID0=c.plug\r\nPluginID2=a.PLUG\r\nPluginID3=d.plug\r\nPluginID4=\r\n"
        "[c.plug]\r\nName=Plug C\r\nInstallPath=filter.dll\r\nForceRAW=1\r\nPerPrinter=-1\r\n"
        "[a.PLUG]\r\nName=From the INI\r\nInstallPath=a.dll\r\n"
        "[d.plug]\r\nInstallPath=sub\\d.dll\r\n");

    // Of the five INI slots two survive. Slot 1 is missing and slot 4 empty, yet neither ends the
    // walk, so slot 3 is still reached. Slot 2 is the registry's A.plug in another case, and its
    // INI name and path do not fill in what the registry left empty. INI paths are joined to the
    // driver directory, registry paths are taken as stored.
    const std::vector<Expected> expected = {
        {"A.plug", "Plug A", "", 0, 0},
        {"b.plug", "Plug B", "C:\\Plugins\\b.dll", 1, 7},
        {"c.plug", "Plug C", std::string(kDriverDirAnsi) + "\\filter.dll", 1, -1},
        {"d.plug", "", std::string(kDriverDirAnsi) + "\\sub\\d.dll", 0, 0},
    };
    PluginList* list = Load(PLUGIN_CATEGORY_UI_CONTROL);
    expect_records(list, expected);
    EXPECT_EQ(StgFreePluginList(list), 1);

    // The machine keys are only read: an ordinary user, who may not open
    // them for writing, sees the same plug-ins.
    ASSERT_TRUE(PlatSetProfileValue("Administrator", "0"));
    HKEY denied = nullptr;
    // Proves that the switch to an ordinary user took effect; without this the second load would
    // show nothing about access rights.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\VORNE\\QumaPlugins\\UIControl", 0, KEY_ALL_ACCESS,
                            &denied),
              ERROR_ACCESS_DENIED);
    list = Load(PLUGIN_CATEGORY_UI_CONTROL);
    expect_records(list, expected);
    StgFreePluginList(list);

    EXPECT_EQ(Load("VeskuUI"), nullptr);  // no source lists the category
    EXPECT_EQ(StgLoadPluginList(nullptr, kDriverDirAnsi), nullptr);
    EXPECT_EQ(StgLoadPluginList("UIControl", nullptr), nullptr);
    // Freeing null counts as success, so a caller can hand back whatever the loader returned
    // without checking it.
    EXPECT_EQ(StgFreePluginList(nullptr), 1);
    EXPECT_EQ(StgFreePluginKeyList(nullptr), 1);
}

TEST_F(StgPlugins, TextsAboveTheLimitReadAsEmpty) {
    // The limit is 250 characters: a text of exactly 250 is kept, one of 251 becomes empty rather
    // than being cut short.
    const std::string ok(PLUGIN_TEXT_MAX, 'n');
    const std::string tooLong(PLUGIN_TEXT_MAX + 1, 'n');
    AddRegistryPlugin("UIControl", "r1", ok, "");
    AddRegistryPlugin("UIControl", "r2", tooLong, "C:\\" + std::string(PLUGIN_TEXT_MAX - 2, 'p'));
    // The overlong PluginID1 counts as an empty id, so its slot is skipped and i2 still loads. The
    // overlong InstallPath of i2 must give an empty path, not the bare driver directory.
    WritePluginIni("[UIControl]\r\nCount=3\r\nPluginID0=i1\r\nPluginID1=" + tooLong + "\r\nPluginID2=i2\r\n" +
                   "[i1]\r\nName=" + ok + "\r\n[i2]\r\nName=" + tooLong + "\r\nInstallPath=" + tooLong + "\r\n");
    PluginList* list = Load(PLUGIN_CATEGORY_UI_CONTROL);
    expect_records(list, {
                             {"r1", ok, "", 0, 0},
                             {"r2", "", "", 0, 0},  // the path is 251 characters long
                             {"i1", ok, "", 0, 0},
                             {"i2", "", "", 0, 0},
                         });
    StgFreePluginList(list);
}

TEST_F(StgPlugins, InstallPathsStayWhereTheyAreTakenFrom) {
    // A path that is not kept empties the record's installPath; the record itself stays in the
    // list.
    struct Case {
        const char* stored;
        bool fromIni;
        bool kept;
    };
    // An INI path must be relative, without a drive, a stream, an empty part or a part made of
    // dots, even where it would not climb: ".\filter.dll" is refused too. A registry path must
    // start with a drive and a backslash; "C:filter.dll" fails because it depends on that drive's
    // current directory.
    const Case cases[] = {
        {"filter.dll", true, true},
        {"sub\\filter.dll", true, true},
        {"..\\filter.dll", true, false},
        {"sub\\..\\..\\filter.dll", true, false},
        {"sub/../../filter.dll", true, false},
        {".\\filter.dll", true, false},
        {"sub\\. .\\filter.dll", true, false},
        {"\\filter.dll", true, false},
        {"C:\\filter.dll", true, false},
        {"filter.dll:stream", true, false},
        {"sub\\\\filter.dll", true, false},
        {"C:\\Plugins\\filter.dll", false, true},
        {"c:\\Plugins\\Sub\\filter.dll", false, true},
        {"Plugins\\filter.dll", false, false},
        {"\\\\server\\share\\filter.dll", false, false},
        {"C:\\Plugins\\..\\Windows\\filter.dll", false, false},
        {"C:filter.dll", false, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        // A registry entry "p" left from another case would hide the INI's "p", so clearing the
        // tree keeps the cases independent of their order.
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\VORNE\\QumaPlugins");
        if (c.fromIni) {
            WritePluginIni(std::string("[UIControl]\r\nCount=1\r\nPluginID0=p\r\n[p]\r\nInstallPath=") + c.stored +
                           "\r\n");
        } else {
            WritePluginIni("");
            AddRegistryPlugin("UIControl", "p", "", c.stored);
        }
        std::string want;
        // For "sub\filter.dll" from the INI this is the driver directory, a backslash and the
        // stored text; a registry path is expected unchanged.
        if (c.kept) want = c.fromIni ? std::string(kDriverDirAnsi) + "\\" + c.stored : std::string(c.stored);
        PluginList* list = Load(PLUGIN_CATEGORY_UI_CONTROL);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->count, 1u);
        EXPECT_EQ(std::string(list->records[0]->installPath), want);
        StgFreePluginList(list);
    }
}

TEST_F(StgPlugins, ExhaustedMemoryGivesNoListAndLeaksNothing) {
    AddRegistryPlugin("UIControl", "r1", "R", "C:\\r.dll");
    WritePluginIni("[UIControl]\r\nCount=2\r\nPluginID0=i1\r\nPluginID1=i2\r\n[i1]\r\nName=I\r\n");
    // The allocation numbered nth fails; past the last one the load is whole.
    int refused = 0;
    const DWORD kPastEveryAllocation = 64;
    // Each round fails one later allocation, so every point at which the load can run out of
    // memory is tried in turn.
    for (DWORD nth = 1; nth <= kPastEveryAllocation; ++nth) {
        SCOPED_TRACE(nth);
        PlatInjectFault(PLAT_FAULT_ALLOC, nth, ERROR_NOT_ENOUGH_MEMORY, FALSE);
        PluginList* list = Load(PLUGIN_CATEGORY_UI_CONTROL);
        // Must come before records_of, whose own allocations could otherwise meet the injected
        // fault.
        PlatClearFaults();
        if (list == nullptr) {
            ++refused;
            // If even the 64th allocation were refused, the loop would have ended before passing
            // the last one, and the constant would have to grow.
            EXPECT_NE(nth, kPastEveryAllocation);
            continue;
        }
        std::vector<Expected> got = records_of(list);
        // One registry plug-in and two from the INI; a smaller count would mean that a failed
        // allocation had silently dropped a record.
        ASSERT_EQ(got.size(), 3u);  // whole or none
        EXPECT_EQ(got[0].installPath, "C:\\r.dll");
        EXPECT_EQ(got[1].name, "I");
        StgFreePluginList(list);
    }
    // Guards against a run in which no fault ever reached the loader and the loop proved nothing.
    EXPECT_GT(refused, 0);
}

TEST_F(StgPlugins, UiControlCapabilitiesOfTwoPlugins) {
    InstallPluginDouble(std::string(kDriverDirHost) + "/first.dll");
    InstallPluginDouble(std::string(kDriverDirHost) + "/second.dll");
    WritePluginIni(
        "[UIControl]\r\nCount=2\r\nPluginID0=first\r\nPluginID1=second\r\n"
        "[first]\r\nInstallPath=first.dll\r\n[second]\r\nInstallPath=second.dll\r\n");
    // Query 1 asks for copy guard and query 2 for watermark. The first plug-in offers just the
    // watermark, so the second is still asked query 1 and answers 5.
    ConfigurePlugins("[first.dll]\r\nCap2=1\r\n[second.dll]\r\nCap1=5\r\nCap2=1\r\n");
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    // Both of the driver's own functions start switched on, so the zeros expected below show that
    // a plug-in's offer switches them off.
    OptSetItemValue(ctx, ITEM_qdmFuncSelectCopyProtect, 1);
    OptSetItemValue(ctx, ITEM_qdmFuncSelectWaterMark, 1);

    EXPECT_EQ(StgQueryUiControlPlugins(ctx), 1);
    // The second plug-in answered 5; any nonzero answer is stored as 1.
    EXPECT_EQ(Value(ctx, ITEM_qdmFunc2SelectUICtrlCopyGuard), 1);
    EXPECT_EQ(Value(ctx, ITEM_qdmFunc2SelectUICtrlWaterMark), 1);
    EXPECT_EQ(Value(ctx, ITEM_qdmFuncSelectCopyProtect), 0);
    EXPECT_EQ(Value(ctx, ITEM_qdmFuncSelectWaterMark), 0);
    // The second plug-in is not asked again for the watermark that the first
    // one offered; each is closed and disposed of.
    EXPECT_EQ(PluginLog(),
              "first.dll getinterface 256\r\nfirst.dll open\r\nfirst.dll query 1\r\nfirst.dll query 2\r\n"
              "first.dll close\r\nfirst.dll dispose\r\n"
              "second.dll getinterface 256\r\nsecond.dll open\r\nsecond.dll query 1\r\n"
              "second.dll close\r\nsecond.dll dispose\r\n");
    // A null handle shows that the query also unloaded each module after disposing of it.
    EXPECT_EQ(GetModuleHandleW(u"first.dll"), nullptr);
    EXPECT_EQ(GetModuleHandleW(u"second.dll"), nullptr);
}

TEST_F(StgPlugins, UnusablePluginsOfferNothing) {
    struct Case {
        const char* what;
        const char* section;  // the double's settings; null: the module is another library
        bool installed;
        const char* log;
    };
    // The logs show how far cleanup goes back. Once the interface is obtained, dispose follows,
    // even when open fails or its slot is null. Close follows an open that succeeded, even one
    // that gave no handle, but not a refused one. With a refused version nothing more is called.
    const Case cases[] = {
        {"no plug-in at all", nullptr, false, ""},
        {"module file missing", "", false, ""},
        {"module without the exports", nullptr, true, ""},
        {"version refused", "Accept=255\r\nCap1=1\r\n", true, "p.dll getinterface 256\r\n"},
        {"open refused", "OpenResult=0\r\nCap1=1\r\n", true,
         "p.dll getinterface 256\r\np.dll open\r\np.dll dispose\r\n"},
        {"open without a handle", "Handle=0\r\nCap1=1\r\n", true,
         "p.dll getinterface 256\r\np.dll open\r\np.dll close\r\np.dll dispose\r\n"},
        {"no query slot", "NullSlot=4\r\n", true, "p.dll getinterface 256\r\np.dll open\r\np.dll close\r\np.dll dispose\r\n"},
        {"no open slot", "NullSlot=2\r\nCap1=1\r\n", true, "p.dll getinterface 256\r\np.dll dispose\r\n"},
        {"capabilities of value 0", "Cap1=0\r\nCap2=0\r\n", true,
         "p.dll getinterface 256\r\np.dll open\r\np.dll query 1\r\np.dll query 2\r\np.dll close\r\np.dll dispose\r\n"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        std::string path = std::string(kDriverDirHost) + "/p.dll";
        // The log is compared as a whole, and a leftover p.dll would give the "module file
        // missing" case a module to load, so both go before each case.
        DeleteFileW(u"C:\\Windows\\Temp\\uictrl.log");
        DeleteFileW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\p.dll");
        if (c.installed && c.section != nullptr) InstallPluginDouble(path);
        if (c.installed && c.section == nullptr) InstallOtherModule(path);
        WritePluginIni(i == 0 ? "" : "[UIControl]\r\nCount=1\r\nPluginID0=p\r\n[p]\r\nInstallPath=p.dll\r\n");
        ConfigurePlugins(std::string("[p.dll]\r\n") + (c.section != nullptr ? c.section : ""));
        DriverContext* ctx = Context();
        ASSERT_NE(ctx, nullptr);
        // The plug-in items start at 1 to show that the query resets them when nobody offers
        // anything, while the driver's own two functions must keep their 1.
        OptSetItemValue(ctx, ITEM_qdmFunc2SelectUICtrlCopyGuard, 1);
        OptSetItemValue(ctx, ITEM_qdmFunc2SelectUICtrlWaterMark, 1);
        OptSetItemValue(ctx, ITEM_qdmFuncSelectCopyProtect, 1);
        OptSetItemValue(ctx, ITEM_qdmFuncSelectWaterMark, 1);

        // Unusable plug-ins are not an error: the query still returns 1, and 0 is expected for a
        // null context.
        EXPECT_EQ(StgQueryUiControlPlugins(ctx), 1);
        EXPECT_EQ(Value(ctx, ITEM_qdmFunc2SelectUICtrlCopyGuard), 0);
        EXPECT_EQ(Value(ctx, ITEM_qdmFunc2SelectUICtrlWaterMark), 0);
        EXPECT_EQ(Value(ctx, ITEM_qdmFuncSelectCopyProtect), 1);
        EXPECT_EQ(Value(ctx, ITEM_qdmFuncSelectWaterMark), 1);
        EXPECT_EQ(PluginLog(), c.log);
    }
    EXPECT_EQ(StgQueryUiControlPlugins(nullptr), 0);
}

TEST_F(StgPlugins, PrinterPluginListNamesTheAlternativeInterface) {
    struct Case {
        const char* what;
        int count;           // "PluginIDCount"; -1: absent
        std::vector<std::u16string> ids;  // PluginID0.. ; u"-" leaves the value out
        BOOL want;
    };
    const std::u16string vesku = widen(VESKU_PLUGIN_ID);
    // Unlike the INI list, this walk ends at a hole: with PluginID2 missing, the id at PluginID3
    // is not found despite a count of 5. With a count of 1 only PluginID0 is looked at, so a match
    // at PluginID1 is missed.
    const Case cases[] = {
        {"found", 2, {u"other", vesku}, TRUE},
        {"the walk stops at the first missing id", 5, {u"a", u"b", u"-", vesku}, FALSE},
        {"compared with case", 1, {u"COM.VORNE.QUMA.VESKUUI"}, FALSE},
        {"count below the entry", 1, {u"a", vesku}, FALSE},
        {"no count", -1, {vesku}, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Values from the previous case have to go, since a stale one could fill the hole under
        // test. The bound must stay at least as large as the longest id list, now 4.
        for (int i = 0; i < 8; ++i) {
            std::u16string name = u"PluginID" + widen(std::to_string(i));
            DeletePrinterDataW(printer_, const_cast<LPWSTR>(name.c_str()));
        }
        DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"PluginIDCount"));
        if (c.count >= 0) {
            DWORD count = static_cast<DWORD>(c.count);
            Write(u"PluginIDCount", REG_DWORD, &count, sizeof count);
        }
        for (size_t i = 0; i < c.ids.size(); ++i) {
            // The index still advances, so the ids after the gap keep their own numbers.
            if (c.ids[i] == u"-") continue;
            std::u16string name = u"PluginID" + widen(std::to_string(i));
            Write(name.c_str(), REG_SZ, c.ids[i].c_str(), static_cast<DWORD>((c.ids[i].size() + 1) * sizeof(WCHAR)));
        }
        DriverContext* ctx = Context();
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(StgHasVeskuPlugin(ctx), c.want);
    }
    EXPECT_EQ(StgHasVeskuPlugin(nullptr), 0);
}

TEST_F(StgPlugins, AlternativeInterfacePath) {
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    // Filled beforehand so that the empty string below proves the failing call cleared the buffer.
    char path[MAX_PATH] = "sentinel";
    EXPECT_EQ(StgGetVeskuPluginPath(ctx, path, sizeof path), 0);  // no list
    EXPECT_STREQ(path, "");

    // The id is matched without case; the first matching record decides.
    WritePluginIni(
        "[VeskuUI]\r\nCount=3\r\nPluginID0=other\r\nPluginID1=COM.Vorne.Quma.VeskuUI\r\n"
        "PluginID2=com.vorne.quma.veskuui\r\n"
        "[other]\r\nInstallPath=other.dll\r\n[COM.Vorne.Quma.VeskuUI]\r\nInstallPath=vesku\\ui.dll\r\n"
        "[com.vorne.quma.veskuui]\r\nInstallPath=second.dll\r\n");
    const std::string want = std::string(kDriverDirAnsi) + "\\vesku\\ui.dll";
    EXPECT_EQ(StgGetVeskuPluginPath(ctx, path, sizeof path), 1);
    EXPECT_EQ(std::string(path), want);
    // Without a buffer the call only reports that a path exists.
    EXPECT_EQ(StgGetVeskuPluginPath(ctx, nullptr, 0), 1);
    // One byte short of the path and its terminator.
    std::vector<char> small(want.size(), 'x');
    EXPECT_EQ(StgGetVeskuPluginPath(ctx, small.data(), static_cast<DWORD>(small.size())), 0);
    EXPECT_EQ(small[0], 0);

    // A matching record without a usable install path.
    WritePluginIni("[VeskuUI]\r\nCount=1\r\nPluginID0=com.vorne.quma.veskuui\r\n"
                   "[com.vorne.quma.veskuui]\r\nInstallPath=..\\ui.dll\r\n");
    // The id matches, but the loader empties a climbing INI path, and an empty path counts as
    // none.
    EXPECT_EQ(StgGetVeskuPluginPath(ctx, path, sizeof path), 0);
}

}  // namespace
