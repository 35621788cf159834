// Driver contexts: creation, the two caches (reuse, expiry on the tick clock,
// eviction, flag and mode matching), release, names and paths.

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "model/model.h"
#include "option/opt_park.h"
#include "option/option.h"
#include "plat_test.h"
#include "registry_folder.h"
#include "sample_install.h"
#include "sample_printer_fixture.h"
#include "settings/settings.h"
#include "windows.h"

namespace {

// One test finds the loaded model by this path, and another deletes the file so that model
// creation fails.
const WCHAR kDataFile[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\QMSAMPLE.QPD";

// Model loads of this process since the counters were last taken.
uint32_t g_loadBase = 0;
// The load counter runs for the whole process, so the result is a difference from g_loadBase; a
// test sees only loads made after SetUp took the base.
uint32_t ModelLoads() {
    MdlModelLoadStats stats{};
    MdlGetModelLoadStats(&stats);
    return stats.loads - g_loadBase;
}

// The printers "P1" and "P2", opened by the tests themselves.
class OptContext : public SamplePrinterTest {
protected:
    OptContext() : SamplePrinterTest(SAMPLE_PROCESS_STATE) {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SamplePrinterTest::SetUp());
        std::string error;
        ASSERT_TRUE(SampleAddPrinter(u"P2", nullptr, &error)) << error;
        // ModelLoads() subtracts the base, so it has to be zero before the new one is read. With
        // an old base of 3 and a total of 5, skipping this would store 2 instead of 5.
        g_loadBase = 0;
        g_loadBase = ModelLoads();
        PlatSetTickCount(1000);
    }

    // A context marked with a value that a fresh context does not have.
    static void Mark(DriverContext* ctx, int64_t mark) { OptSetItemValue(ctx, ITEM_dmPelsWidth, mark); }
    static int64_t MarkOf(DriverContext* ctx) { return OptGetItemValue(ctx, ITEM_dmPelsWidth, nullptr); }
    // A mark the work area keeps while parked (values do not: a context
    // taken from the park starts from the values its creation built).
    static void Tag(DriverContext* ctx, uint32_t tag) { OptSetRestoreResult(ctx, tag); }
    static uint32_t TagOf(DriverContext* ctx) { return OptGetRestoreResult(ctx); }
};

TEST_F(OptContext, CreatesAContextWithTablesBlocksAndNames) {
    HANDLE h = Open(u"P1");
    // The first handle is the printer the context is for, the second the one whose model is
    // loaded; most tests pass the same handle twice.
    DriverContext* ctx = OptCreateContext(h, h, nullptr, CTX_MODE_UI);
    ASSERT_NE(ctx, nullptr);
    EXPECT_NE(ctx->values, nullptr);
    EXPECT_NE(ctx->work->initialValues, nullptr);
    EXPECT_NE(ctx->work->lockDefaults, nullptr);
    EXPECT_NE(OptFindItem(ctx, ITEM_dmDeviceName), nullptr);
    EXPECT_EQ(std::u16string(OptGetPrinterName(ctx)), u"P1");
    EXPECT_EQ(std::u16string(OptGetDriverName(ctx)), u"QUMA Sample Driver");
    EXPECT_EQ(ctx->work->useMutex, 1u);
    EXPECT_EQ(ctx->work->adminTest, 1u);
    EXPECT_EQ(ctx->work->mode, CTX_MODE_UI);
    EXPECT_EQ(ModelLoads(), 1u);
    // Pointer equality shows that the context refers to the loaded model found under the file's
    // path and holds no copy of its own.
    EXPECT_EQ(ctx->image, MdlFindLoadedModel(kDataFile));
    EXPECT_NE(ctx->work->judgeStack, nullptr);
    // Release kind 5 frees the context without parking it, so nothing is left in the cache for a
    // later creation to pick up.
    OptReleaseContext(ctx, 5);
}

TEST_F(OptContext, ReleasedContextIsReusedWithinTheParkingTime) {
    HANDLE h = Open(u"P1");
    DriverContext* first = OptCreateContext(h, h, nullptr, CTX_MODE_UI);
    ASSERT_NE(first, nullptr);
    // Read before marking, so that the later comparison is against what creation really produced
    // and not against an assumed default.
    const int64_t built = MarkOf(first);
    Mark(first, 77);
    OptReleaseContext(first, 0);
    // 500 is the last tick count at which a parked context still counts; the expiry test below
    // uses 501 for the other side of the limit.
    PlatAdvanceTickCount(500);  // not more than 500 ms: still parked
    DriverContext* second = OptCreateContext(h, h, nullptr, CTX_MODE_UI);
    ASSERT_EQ(second, first);
    // The values are those creation built, not the last holder's.
    EXPECT_EQ(MarkOf(second), built);
    EXPECT_EQ(OptGetInitialItemValue(second, ITEM_dmPelsWidth, nullptr), built);
    EXPECT_EQ(second->work->dirty, 0u);
    // Still one load after two creations: the reused context brought its model along.
    EXPECT_EQ(ModelLoads(), 1u);
    OptReleaseContext(second, 5);
}

TEST_F(OptContext, AContextParkedBeforeSettingsWereStoredIsNotHandedOut) {
    HANDLE h = Open(u"P1");
    // The run with false is the control: it shows that the context would be reused if nothing were
    // stored, so the miss in the second run can only come from the write.
    for (bool stored : {false, true}) {
        SCOPED_TRACE(stored);
        DriverContext* first = OptCreateContext(h, h, nullptr, CTX_MODE_UI);
        ASSERT_NE(first, nullptr);
        Tag(first, 42);
        OptReleaseContext(first, 0);
        if (stored) {
            // Reading the path from first after its release works only because kind 0 parked it
            // and so kept its memory alive.
            ASSERT_TRUE(StgIniWriteString(u"P1", u"Probe", u"1", OptGetSettingsIniPath(first)));
        }
        DriverContext* second = OptCreateContext(h, h, nullptr, CTX_MODE_UI);
        ASSERT_NE(second, nullptr);
        // The tag decides, not the pointer: a fresh context may be allocated at the address of a
        // freed one. 42 means the parked context came back, 0 that a new one was built.
        EXPECT_EQ(TagOf(second), stored ? 0u : 42u);
        // Nothing may remain parked in either run: a hit takes the context out of the cache, and
        // an outdated one is dropped and not left behind.
        EXPECT_EQ(OptPurgeContextCache(1), 0);
        OptReleaseContext(second, 5);
    }
}

TEST_F(OptContext, AContextTakenFromTheParkHoldsNoSheetsSavedValues) {
    HANDLE h = Open(u"P1");
    DriverContext* first = OptCreateContext(h, h, nullptr, CTX_MODE_DOCPROPS);
    ASSERT_NE(first, nullptr);
    // The context takes over this block; the test never frees it. Parking has to get rid of it, or
    // the next holder would see values saved by somebody else's sheet.
    first->work->sheetSavedValues = static_cast<uint8_t*>(GlobalAlloc(GMEM_FIXED, OptGetValueBlockSize()));
    ASSERT_NE(first->work->sheetSavedValues, nullptr);
    OptReleaseContext(first, 0);
    DriverContext* second = OptCreateContext(h, h, nullptr, CTX_MODE_DOCPROPS);
    ASSERT_EQ(second, first);  // the parked one
    EXPECT_EQ(second->work->sheetSavedValues, nullptr);
    OptReleaseContext(second, 5);
}

TEST_F(OptContext, ParkedContextExpiresAfterTheParkingTimeAcrossTheTickWrap) {
    // The second start lies 256 ticks before the 32-bit counter wraps. Advancing by 501 gives 245,
    // which is below the parking tick, yet the unsigned difference is still 501, so the context
    // must expire there as well.
    for (DWORD start : {1000u, 0xFFFFFF00u}) {
        SCOPED_TRACE(start);
        PlatSetTickCount(start);
        HANDLE h = Open(u"P1");
        DriverContext* first = OptCreateContext(h, h, nullptr, CTX_MODE_UI);
        ASSERT_NE(first, nullptr);
        Mark(first, 5);
        OptReleaseContext(first, 0);
        PlatAdvanceTickCount(501);
        DriverContext* second = OptCreateContext(h, h, nullptr, CTX_MODE_UI);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(MarkOf(second), 0);  // a fresh context: the parked one was freed
        EXPECT_EQ(OptPurgeContextCache(1), 0);
        OptReleaseContext(second, 5);
    }
}

TEST_F(OptContext, CacheHitRulesForFlagsHandlesAndModes) {
    HANDLE a = Open(u"P1");
    HANDLE b = Open(u"P1");
    // Each case parks a context with parkHandle, parkMode and release kind how, then asks for one
    // with the ask fields; hit tells whether the parked context must come back.
    struct Case {
        const char* what;
        HANDLE parkHandle;
        uint32_t parkMode;
        uint16_t how;
        HANDLE askHandle;
        uint16_t askFlags;
        uint32_t askMode;
        bool hit;
    };
    // Flags 0x300 alone rule out a hit, but 0x1B00 contains those same bits and still hits,
    // because 0x1000 lets a lookup match by printer name. Release kind 4 parks in the table for
    // capability contexts, which serves only requests in that mode.
    const Case cases[] = {
        {"same handle and mode", a, CTX_MODE_UI, 0, a, 0, CTX_MODE_UI, true},
        {"flags 0x300 never hit", a, CTX_MODE_UI, 0, a, CTX_FLAG_NO_MUTEX | CTX_FLAG_AS_ADMIN, CTX_MODE_UI, false},
        {"0x1B00 hits another handle of the name", a, CTX_MODE_UI, 0, b, 0x1B00, CTX_MODE_UI, true},
        {"another handle without 0x1000", a, CTX_MODE_UI, 0, b, 0, CTX_MODE_UI, false},
        {"another mode", a, CTX_MODE_UI, 0, a, 0, CTX_MODE_PJL_API, false},
        {"capability context in its own table", a, CTX_MODE_DEVCAPS, 4, a, 0, CTX_MODE_DEVCAPS, true},
        {"capability context not for others", a, CTX_MODE_DEVCAPS, 4, a, 0, CTX_MODE_UI, false},
        {"renderer mode stored as 0x20000000", a, CTX_MODE_RENDERER_CALLER, 0, a, 0, CTX_MODE_RENDERER_CALLER,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DriverContext* parked = OptCreateContext(c.parkHandle, c.parkHandle, nullptr, c.parkMode);
        ASSERT_NE(parked, nullptr);
        Tag(parked, 9);
        OptReleaseContext(parked, c.how);
        DriverContext* got = OptCreateContextEx(c.askHandle, c.askHandle, nullptr, c.askFlags, c.askMode, 0, nullptr);
        ASSERT_NE(got, nullptr);
        // Compares two truth values, so an unexpected hit fails just as an unexpected miss does.
        EXPECT_EQ(TagOf(got) == 9, c.hit);
        OptReleaseContext(got, 5);
        // After a miss the parked context may still be in its table; without this purge it could
        // satisfy a later case.
        OptPurgeContextCache(1);
    }
    DriverContext* renderer = OptCreateContext(a, a, nullptr, CTX_MODE_RENDERER_CALLER);
    // The stored mode differs from the requested one, so a lookup that compared the raw request
    // with work->mode would miss; the last table row requires a hit.
    EXPECT_EQ(renderer->work->mode, CTX_MODE_RENDERER);
    OptReleaseContext(renderer, 5);
}

TEST_F(OptContext, ThirdParkedContextEvictsTheOldestAndSlotZeroOnATie) {
    // Three separate handles of one printer: lookups without 0x1000 match the handle, so each
    // parked context can be found only through its own.
    HANDLE h1 = Open(u"P1");
    HANDLE h2 = Open(u"P1");
    HANDLE h3 = Open(u"P1");
    // h1 and h2 park at the same tick; h3 then evicts slot 0 (h1).
    DriverContext* c1 = OptCreateContext(h1, h1, nullptr, CTX_MODE_UI);
    DriverContext* c2 = OptCreateContext(h2, h2, nullptr, CTX_MODE_UI);
    DriverContext* c3 = OptCreateContext(h3, h3, nullptr, CTX_MODE_UI);
    Tag(c1, 1);
    Tag(c2, 2);
    Tag(c3, 3);
    OptReleaseContext(c1, 0);
    OptReleaseContext(c2, 0);
    // Makes c3 younger than the other two while staying far below the parking time, so a missing
    // context was evicted and did not expire.
    PlatAdvanceTickCount(10);
    OptReleaseContext(c3, 0);
    // A tag of 0 means that a fresh context was built: h1 lost its place, while h2 and h3 still
    // find theirs.
    const struct {
        HANDLE h;
        uint32_t tag;
    } expect[] = {{h1, 0}, {h2, 2}, {h3, 3}};
    for (const auto& e : expect) {
        DriverContext* got = OptCreateContext(e.h, e.h, nullptr, CTX_MODE_UI);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(TagOf(got), e.tag);
        // Parking here would bring a third context into the full table and evict one that the loop
        // has yet to check.
        OptReleaseContext(got, 5);
    }
}

TEST_F(OptContext, PassThroughJobBinderIsFreedAtOnce) {
    HANDLE h = Open(u"P1");
    DriverContext* ctx = OptCreateContext(h, h, nullptr, CTX_MODE_UI);
    ASSERT_NE(ctx, nullptr);
    // A nonzero job binder value makes release free the context even with kind 0, which would
    // otherwise park it.
    OptSetItemValue(ctx, ITEM_qdmJobBinder, 1);
    OptReleaseContext(ctx, 0);
    EXPECT_EQ(OptPurgeContextCache(1), 0);
}

TEST_F(OptContext, FailedModelLoadReturnsNullAndParksNothing) {
    HANDLE h = Open(u"P1");
    ASSERT_TRUE(DeleteFileW(kDataFile));  // the printer's description file is gone: no model
    EXPECT_EQ(OptCreateContext(h, h, nullptr, CTX_MODE_UI), nullptr);
    EXPECT_EQ(OptPurgeContextCache(1), 0);
    // Kinds above 3 need no model.
    DriverContext* names = OptCreateContextEx(h, h, nullptr, 4, CTX_MODE_UI, 0, nullptr);
    ASSERT_NE(names, nullptr);
    // Without a model there is no value block, so code that receives such a context must not
    // expect item values.
    EXPECT_EQ(names->values, nullptr);
    OptReleaseContext(names, 5);
}

TEST_F(OptContext, ContextWithoutAWorkAreaIsNeverParked) {
    HANDLE h = Open(u"P1");
    // Find the allocation of the work area of a kind-4 context: with every
    // allocation from number n on failing, the context has a work area
    // exactly when n lies past it.
    auto has_work_area = [h](DWORD n) {
        PlatInjectFault(PLAT_FAULT_ALLOC, n, ERROR_NOT_ENOUGH_MEMORY, TRUE);
        DriverContext* ctx = OptCreateContextEx(h, h, nullptr, 4, CTX_MODE_UI, 0, nullptr);
        // Faults are cleared before the release and before the checks that follow, so that only
        // the creation itself runs short of memory.
        PlatClearFaults();
        const bool has = ctx != nullptr && ctx->work != nullptr;
        // ctx is null when an allocation before the context itself was refused, so this call
        // depends on release accepting null.
        OptReleaseContext(ctx, 5);
        return has;
    };
    DWORD lo = 1;
    DWORD hi = 1u << 20;
    // The search needs an upper end that is known to succeed; if even this limit were too low, the
    // loop would end on a meaningless number.
    ASSERT_TRUE(has_work_area(hi));
    // Narrows down to the smallest n that still yields a work area; hi always succeeds and
    // everything below lo fails. If the work area is allocation 3, n = 3 fails and n = 4 succeeds,
    // so lo ends at 4 and lo - 1 is the allocation wanted.
    while (lo < hi) {
        const DWORD mid = lo + (hi - lo) / 2;
        if (has_work_area(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    // Guarantees that lo - 1 is at least 1 and so names a real allocation.
    ASSERT_GT(lo, 1u);

    // Only the work area is refused: the context comes without one.
    PlatInjectFault(PLAT_FAULT_ALLOC, lo - 1, ERROR_NOT_ENOUGH_MEMORY, FALSE);
    DriverContext* bare = OptCreateContextEx(h, h, nullptr, 4, CTX_MODE_UI, 0, nullptr);
    PlatClearFaults();
    ASSERT_NE(bare, nullptr);
    ASSERT_EQ(bare->work, nullptr);
    OptReleaseContext(bare, 0);  // freed, not parked
    // The next creator's cache lookup has nothing to look into.
    DriverContext* next = OptCreateContext(h, h, nullptr, CTX_MODE_UI);
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next->work, nullptr);
    OptReleaseContext(next, 5);
    EXPECT_EQ(OptPurgeContextCache(1), 0);
}

TEST_F(OptContext, UnknownPrinterFallsBackForDriverNameAndDirectory) {
    // A handle value that was never opened, so queries about the printer fail while the model
    // still loads through the second handle.
    HANDLE bogus = reinterpret_cast<HANDLE>(0x7777);
    HANDLE model = Open(u"P1");  // the second handle names the model's printer
    DriverContext* ctx = OptCreateContext(bogus, model, nullptr, CTX_MODE_UI);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(std::u16string(OptGetDriverName(ctx)), u"US");
    EXPECT_EQ(std::u16string(OptGetDriverDirectory(ctx)), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\");
    OptReleaseContext(ctx, 5);
}

TEST_F(OptContext, HelpFileLanguageCodeIsCanonicalised) {
    HANDLE h = Open(u"P1");
    // The code is the two letters before the extension, in lower case. "HELPFR" has no extension
    // and gives "us", as does "evil.x", whose "il" is not accepted; in "x.y\HELPIT.CHM" the dot in
    // the folder name must not be mistaken for the extension.
    const struct {
        const WCHAR* value;
        const WCHAR* code;
    } cases[] = {
        {u"HELPFR.CHM", u"fr"}, {u"qhelpKR.hlp", u"kr"}, {u"..\\..\\evil.x", u"us"},
        {u"HELPFR", u"us"},     {u"x.y\\HELPIT.CHM", u"it"},
    };
    // Writing printer data needs administrative access to the printer, which a handle opened
    // without these defaults may lack.
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE admin = Open(u"P1", &defaults);
    ASSERT_NE(admin, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.value, c.value + std::char_traits<char16_t>::length(c.value)));
        // The size is in bytes and includes the terminating null: "HELPFR.CHM" has 10 characters,
        // so (10 + 1) * 2 = 22.
        DWORD cb = static_cast<DWORD>((std::char_traits<char16_t>::length(c.value) + 1) * sizeof(WCHAR));
        ASSERT_EQ(SetPrinterDataW(admin, const_cast<LPWSTR>(u"HelpFileName"), REG_SZ,
                                  reinterpret_cast<LPBYTE>(const_cast<WCHAR*>(c.value)), cb),
                  static_cast<DWORD>(ERROR_SUCCESS));
        // Flags 0x300 never take a parked context, so each pass reads the printer data just
        // written.
        DriverContext* ctx = OptCreateContextEx(h, h, nullptr, 0x300, CTX_MODE_UI, 0, nullptr);
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(std::u16string(ctx->work->languageCode), std::u16string(c.code));
        OptReleaseContext(ctx, 5);
    }
}

TEST_F(OptContext, ResourceModulePathTakesTheCanonicalLanguageCode) {
    HANDLE h = Open(u"P1");
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE admin = Open(u"P1", &defaults);
    ASSERT_NE(admin, nullptr);
    // The row without a help file has to stay first: the loop never removes "HelpFileName", so
    // after any other row the previous value would still be set. The code becomes the last two
    // letters of the module name; "Z:" is no valid code and gives "us".
    const struct {
        const WCHAR* helpFile;  // null: no "HelpFileName"
        const WCHAR* module;
        BOOL japanese;
    } cases[] = {
        {nullptr, u"qx622dus.dll", FALSE},
        {u"HELPFR.CHM", u"qx622dfr.dll", FALSE},
        {u"helpjp.chm", u"qx622djp.dll", TRUE},
        {u"..\\x\\Z:.chm", u"qx622dus.dll", FALSE},
    };
    for (const auto& c : cases) {
        if (c.helpFile != nullptr) {
            DWORD cb = static_cast<DWORD>((std::char_traits<char16_t>::length(c.helpFile) + 1) * sizeof(WCHAR));
            ASSERT_EQ(SetPrinterDataW(admin, const_cast<LPWSTR>(u"HelpFileName"), REG_SZ,
                                      reinterpret_cast<LPBYTE>(const_cast<WCHAR*>(c.helpFile)), cb),
                      static_cast<DWORD>(ERROR_SUCCESS));
        }
        DriverContext* ctx = OptCreateContextEx(h, h, nullptr, 0x300, CTX_MODE_UI, 0, nullptr);
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(std::u16string(OptGetResourceModulePath(ctx)),
                  std::u16string(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\") + c.module);
        EXPECT_EQ(OptIsJapaneseResource(ctx), c.japanese);
        OptReleaseContext(ctx, 5);
    }
}

TEST_F(OptContext, SettingsIniPathIsPerUserOnlyOnATerminalServer) {
    // An older system answers the terminal-server question from its suite mask.
    PlatSetProfileValue("OSMajor", "5");
    PlatSetProfileValue("OSMinor", "1");
    // Mask 256 leads to the common folder and 16 to the user's own, unless
    // CTX_MODE_COMMON_SETTINGS is in the mode, which forces the common folder even then.
    const struct {
        const char* suiteMask;
        uint32_t mode;
        const WCHAR* path;
        BOOL perUser;
    } cases[] = {
        {"256", CTX_MODE_UI, u"C:\\_quma\\QM52T417.ini", FALSE},
        {"16", CTX_MODE_UI, u"C:\\Users\\User\\_quma\\QM52T417.ini", TRUE},
        {"16", CTX_MODE_UI | CTX_MODE_COMMON_SETTINGS, u"C:\\_quma\\QM52T417.ini", FALSE},
    };
    HANDLE h = Open(u"P1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suiteMask);
        PlatSetProfileValue("SuiteMask", c.suiteMask);
        // Answers worked out from the previous row's mask must be dropped after the mask changes
        // and before the context asks for its paths.
        StgResetPlatformAnswers();
        DriverContext* ctx = OptCreateContextEx(h, h, nullptr, 0x300, c.mode, 0, nullptr);
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(std::u16string(OptGetSettingsIniPath(ctx)), std::u16string(c.path));
        EXPECT_EQ(OptIsSettingsIniPerUser(ctx), c.perUser);
        OptReleaseContext(ctx, 5);
    }
}

TEST_F(OptContext, EachCreationReadsTheRegistrySettingsFolderAfresh) {
    // A creation reads the folder once for all its paths; the next creation
    // sees a change made in between (by this process or any other).
    HANDLE h = Open(u"P1");
    for (const WCHAR* folder : {u"C:\\One", u"C:\\Two"}) {
        SCOPED_TRACE(SampleNarrow(folder));
        ASSERT_NO_FATAL_FAILURE(SetRegistrySettingsFolder(folder));
        DriverContext* ctx = OptCreateContextEx(h, h, nullptr, 0x300, CTX_MODE_UI, 0, nullptr);
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(std::u16string(OptGetSettingsIniPath(ctx)), std::u16string(folder) + u"\\QM52T417.ini");
        WCHAR flags[MAX_PATH] = {};
        ASSERT_TRUE(StgGetFlagsIniPath(flags, MAX_PATH, ctx));
        // rfind with position 0 is a test for a prefix; the trailing backslash keeps a folder such
        // as "C:\OneX" from passing as "C:\One".
        EXPECT_EQ(std::u16string(flags).rfind(std::u16string(folder) + u"\\", 0), 0u) << SampleNarrow(flags);
        OptReleaseContext(ctx, 5);
    }
}

TEST_F(OptContext, InitialSnapshotOwnsCopiesOfTheFontBuffers) {
    HANDLE h = Open(u"P1");
    DriverContext* ctx = OptCreateContext(h, h, nullptr, CTX_MODE_UI);
    ASSERT_NE(ctx, nullptr);
    // Two font records of 128 bytes each. Byte 200 lies in the second one, so a copy that took
    // only the first record would lose the marker.
    void* table = GlobalAlloc(GPTR, 2 * 128);
    static_cast<uint8_t*>(table)[200] = 0x5A;
    // Item values hold a 32-bit handle in place of the pointer; registering also hands the buffer
    // to the context once the handle is stored in it.
    uint32_t handle = OptRegisterBuffer(table);
    OptSetItemValue(ctx, ITEM_qdmFontTableNum, 2);
    OptSetItemValue(ctx, ITEM_qdmFontTable, handle);
    // The count and the handle have to be in place before this call, since the snapshot copies the
    // font table as it stands at that moment.
    ASSERT_TRUE(OptSaveInitialValues(ctx));
    uint32_t copy = OptValueAsU32(OptGetInitialItemValue(ctx, ITEM_qdmFontTable, nullptr));
    ASSERT_NE(copy, 0u);
    EXPECT_NE(copy, handle);
    EXPECT_EQ(static_cast<uint8_t*>(OptBufferFromHandle(copy))[200], 0x5A);
    OptReleaseContext(ctx, 5);  // frees both buffers
    EXPECT_EQ(OptBufferFromHandle(copy), nullptr);
    EXPECT_EQ(OptBufferFromHandle(handle), nullptr);
}

TEST_F(OptContext, CommonSettingsSwitchIsPerThreadAndScoped) {
    HANDLE h = Open(u"P1");
    // Asks for plain CTX_MODE_UI, so any extra bit in the result comes from the thread's switch.
    // The mode is read before the release, and 0 stands for a failed creation.
    auto mode_of_new_context = [h] {
        DriverContext* ctx = OptCreateContextEx(h, h, nullptr, 0x300, CTX_MODE_UI, 0, nullptr);
        uint32_t mode = ctx != nullptr ? ctx->work->mode : 0;
        OptReleaseContext(ctx, 5);
        return mode;
    };
    {
        OptCommonSettingsScope setup;
        EXPECT_EQ(mode_of_new_context(), CTX_MODE_UI | CTX_MODE_COMMON_SETTINGS);
        // A context that another thread makes meanwhile keeps its own mode.
        uint32_t other = 0;
        std::thread t([&] { other = mode_of_new_context(); });
        // The join makes it safe to read other, which the thread writes through a reference.
        t.join();
        EXPECT_EQ(other, CTX_MODE_UI);
        {
            OptCommonSettingsScope nested;
        }
        // Leaving the nested scope must bring back the outer scope's setting and not simply clear
        // the switch.
        EXPECT_EQ(OptGetCommonSettingsSwitch(), 1u);
    }
    EXPECT_EQ(OptGetCommonSettingsSwitch(), 0u);
    EXPECT_EQ(mode_of_new_context(), CTX_MODE_UI);
}

}  // namespace
