// The model list and the cache file: where a context's model comes from
// (list, cache file, compile), when the cache file is used, refused, deleted
// or rewritten, and that a damaged cache file never harms the loader.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core_process.h"
#include "model/mdl_build.h"
#include "model/mdl_eval.h"
#include "model/mdl_image.h"
#include "model/model.h"
#include "opt_test_context.h"
#include "option/option.h"
#include "plat_fixture.h"
#include "plat_test.h"
#include "sample_install.h"
#include "settings/settings.h"
#include "windows.h"

namespace {

const WCHAR kDataFile[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\QMSAMPLE.QPD";
const WCHAR kCacheFile[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\QMSAMPLE.BCS";
const WCHAR kTempFile[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\QMSAMPLE.BC~";

// The whole content of a file of the simulated machine, or false.
bool ReadWinFile(LPCWSTR path, std::string* bytes) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bytes->clear();
    char buf[65536];
    DWORD got = 0;
    while (ReadFile(file, buf, sizeof buf, &got, nullptr) && got != 0) bytes->append(buf, got);
    CloseHandle(file);
    return true;
}

bool WriteWinFile(LPCWSTR path, const std::string& bytes) {
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) && put == bytes.size();
    CloseHandle(file);
    return ok != FALSE;
}

bool WinFileExists(LPCWSTR path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

bool GetWriteTime(LPCWSTR path, FILETIME* time) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BOOL ok = GetFileTime(file, nullptr, nullptr, time);
    CloseHandle(file);
    return ok != FALSE;
}

bool SetWriteTime(LPCWSTR path, const FILETIME& time) {
    HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BOOL ok = SetFileTime(file, nullptr, nullptr, &time);
    CloseHandle(file);
    return ok != FALSE;
}

FILETIME AddTicks(FILETIME t, int64_t ticks) {
    uint64_t v = (static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime) + static_cast<uint64_t>(ticks);
    return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
}

// The serialised image of the installed data file, compiled now.
std::string FreshSerialisation() {
    ModelBuild* build = MdlCompileDescriptionFile(kDataFile);
    if (build == nullptr) return {};
    uint32_t cb = 0;
    ModelImage* image = MdlBuildModelImage(build, &cb);
    if (image == nullptr) return {};
    std::string bytes(reinterpret_cast<const char*>(MdlImageBytes(image)), cb);
    MdlFreeMemory(image);
    return bytes;
}

// Counters of the loads made since the object was made.
struct LoadDelta {
    MdlModelLoadStats base{};
    LoadDelta() { MdlGetModelLoadStats(&base); }
    MdlModelLoadStats Now() const {
        MdlModelLoadStats now{};
        MdlGetModelLoadStats(&now);
        return MdlModelLoadStats{now.loads - base.loads,           now.listHits - base.listHits,
                                 now.cacheLoads - base.cacheLoads, now.cacheRejects - base.cacheRejects,
                                 now.compiles - base.compiles,     now.cacheWrites - base.cacheWrites};
    }
};

// Reads every node of a relocated image's list and its value word, as the
// model queries do; the walk ends because the relocator refuses cycles.
uint32_t CountNodes(const ModelImage* image) {
    uint32_t count = 0;
    for (const uint8_t* node = MdlReadRef(image, MDL_HDR_NODE_LIST); node != nullptr && count < 1000000;
         node = MdlReadRef(node, MDL_NODE_NEXT)) {
        volatile uint16_t id = MdlReadU16(node, MDL_NODE_FEATURE_ID);
        (void)id;
        ++count;
    }
    return count;
}

class MdlCache : public PlatTest {
protected:
    void SetUp() override {
        PlatTest::SetUp();
        std::string error;
        ASSERT_TRUE(SampleInstallDriver(nullptr, &error)) << error;
        ASSERT_TRUE(SampleAddPrinter(kSamplePrinterName, nullptr, &error)) << error;
        ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kSamplePrinterName), &printer_, nullptr));
        StgInitProcessLocks();
        StgResetPlatformAnswers();
        OptInitContextCache();
        MdlFreeModelList();
    }
    void TearDown() override {
        OptPurgeContextCache(1);
        MdlFreeModelList();
        PlatClearFaults();
        StgFreeProcessLocks();
        ClosePrinter(printer_);
        PlatTest::TearDown();
    }

    // One MdlLoadModel through a bare context of the sample printer; the
    // expected FileVersion of the context can be replaced.
    ModelImage* Load(const WCHAR* expectedVersion = nullptr) {
        TestOptContext ctx;
        if (ctx.get() == nullptr) return nullptr;
        ctx->printer = ctx->printer2 = printer_;
        ctx->work->useMutex = 1;
        if (expectedVersion != nullptr) ctx->model->slots[MODEL_SLOT_COMPILED_MODEL_VERSION].text = expectedVersion;
        ModelImage* image = MdlLoadModel(ctx);
        MdlFreeEvalStack(ctx);
        return image;
    }
    // A load as a new process makes it: nothing listed yet.
    ModelImage* LoadFresh(const WCHAR* expectedVersion = nullptr) {
        MdlFreeModelList();
        return Load(expectedVersion);
    }
    // The data file with its FileVersion statement's value replaced (null:
    // the statement removed).
    void SetDataFileVersion(const char* version) {
        std::string text;
        ASSERT_TRUE(ReadWinFile(kDataFile, &text));
        const std::string statement = "*FileVersion: 7.68";
        size_t at = text.find(statement);
        ASSERT_NE(at, std::string::npos);
        if (version != nullptr)
            text.replace(at, statement.size(), "*FileVersion: " + std::string(version));
        else
            text.erase(at, text.find('\n', at) + 1 - at);
        ASSERT_TRUE(WriteWinFile(kDataFile, text));
    }

    HANDLE printer_ = nullptr;
};

TEST_F(MdlCache, FirstContextCompilesAndWritesTheCacheAndTheSecondTakesTheListedModel) {
    LoadDelta delta;
    DriverContext* first = OptCreateContext(printer_, printer_, nullptr, CTX_MODE_UI);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->image, nullptr);
    EXPECT_NE(first->work->judgeStack, nullptr);
    MdlModelLoadStats d = delta.Now();
    EXPECT_EQ(d.compiles, 1u);
    EXPECT_EQ(d.cacheWrites, 1u);
    EXPECT_EQ(d.cacheLoads, 0u);

    std::string cache;
    ASSERT_TRUE(ReadWinFile(kCacheFile, &cache));
    EXPECT_FALSE(WinFileExists(kTempFile));
    ASSERT_GT(cache.size(), static_cast<size_t>(MDL_IMAGE_HEADER_SIZE));
    EXPECT_EQ(MdlReadU32(cache.data(), MDL_HDR_CB_IMAGE), cache.size());
    EXPECT_EQ(std::u16string(reinterpret_cast<const WCHAR*>(cache.data() + MDL_HDR_FILE_VERSION)), u"7.68");
    EXPECT_EQ(cache, FreshSerialisation());
    EXPECT_EQ(MdlImageLength(first->image), cache.size());

    // The second context reads no file: both files may be gone.
    ASSERT_TRUE(DeleteFileW(kCacheFile));
    ASSERT_TRUE(DeleteFileW(kDataFile));
    DriverContext* second = OptCreateContextEx(printer_, printer_, nullptr, 0x300, CTX_MODE_UI, 0, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->image, first->image);
    d = delta.Now();
    EXPECT_EQ(d.listHits, 1u);
    EXPECT_EQ(d.compiles, 1u);
    EXPECT_EQ(MdlCountLoadedModels(), 1u);
    OptReleaseContext(first, 5);
    OptReleaseContext(second, 5);
}

TEST_F(MdlCache, NewProcessLoadsTheCacheWithoutCompiling) {
    ASSERT_NE(Load(), nullptr);
    std::string written;
    ASSERT_TRUE(ReadWinFile(kCacheFile, &written));

    LoadDelta delta;
    ModelImage* image = LoadFresh();
    ASSERT_NE(image, nullptr);
    MdlModelLoadStats d = delta.Now();
    EXPECT_EQ(d.cacheLoads, 1u);
    EXPECT_EQ(d.compiles, 0u);
    EXPECT_EQ(d.cacheWrites, 0u);
    EXPECT_EQ(MdlImageLength(image), written.size());
    EXPECT_GT(CountNodes(image), 0u);
    std::string after;
    ASSERT_TRUE(ReadWinFile(kCacheFile, &after));
    EXPECT_EQ(after, written);
    EXPECT_EQ(after, FreshSerialisation());

    // A real second process, started after the first wrote the cache file.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        MdlFreeModelList();  // the child starts with the parent's list; a new process has none
        LoadDelta inChild;
        ModelImage* got = Load();
        MdlModelLoadStats c = inChild.Now();
        int code = got == nullptr ? 1 : c.compiles != 0 ? 2 : c.cacheLoads != 1 ? 3 : CountNodes(got) == 0 ? 4 : 0;
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_TRUE(ReadWinFile(kCacheFile, &after));
    EXPECT_EQ(after, written);
}

TEST_F(MdlCache, CacheOlderThanTheDataFileIsRecompiledAndRewritten) {
    ASSERT_NE(Load(), nullptr);
    FILETIME base{};
    ASSERT_TRUE(GetWriteTime(kCacheFile, &base));
    const struct {
        int64_t dataMinusCache;  // 100 ns ticks
        bool recompiled;
    } cases[] = {{-1, false}, {0, false}, {1, true}, {10000000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dataMinusCache);
        ASSERT_TRUE(SetWriteTime(kCacheFile, base));
        ASSERT_TRUE(SetWriteTime(kDataFile, AddTicks(base, c.dataMinusCache)));
        LoadDelta delta;
        ASSERT_NE(LoadFresh(), nullptr);
        MdlModelLoadStats d = delta.Now();
        EXPECT_EQ(d.compiles, c.recompiled ? 1u : 0u);
        EXPECT_EQ(d.cacheWrites, c.recompiled ? 1u : 0u);
        EXPECT_EQ(d.cacheLoads, c.recompiled ? 0u : 1u);
    }
}

TEST_F(MdlCache, ShortOrOverlongCacheIsIgnoredAndReplaced) {
    ASSERT_NE(Load(), nullptr);
    std::string good;
    ASSERT_TRUE(ReadWinFile(kCacheFile, &good));
    const size_t cases[] = {0, 8, MDL_IMAGE_HEADER_SIZE, MDL_IMAGE_HEADER_SIZE + 1, good.size() - 1, good.size() + 1};
    for (size_t size : cases) {
        SCOPED_TRACE(size);
        std::string bad = good;
        bad.resize(size, '\0');
        ASSERT_TRUE(WriteWinFile(kCacheFile, bad));
        LoadDelta delta;
        ASSERT_NE(LoadFresh(), nullptr);
        MdlModelLoadStats d = delta.Now();
        EXPECT_EQ(d.cacheLoads, 0u);
        EXPECT_EQ(d.compiles, 1u);
        EXPECT_EQ(d.cacheWrites, 1u);
        std::string now;
        ASSERT_TRUE(ReadWinFile(kCacheFile, &now));
        EXPECT_EQ(now, good);
    }
}

TEST_F(MdlCache, ValidLengthWithDamagedRecordsIsDeletedAndRebuilt) {
    ASSERT_NE(Load(), nullptr);
    std::string good;
    ASSERT_TRUE(ReadWinFile(kCacheFile, &good));
    const uint64_t cb = good.size();
    const struct {
        const char* what;
        uint32_t offset;
        uint64_t word;
    } cases[] = {
        {"node list past the end", MDL_HDR_NODE_LIST, cb},
        {"node list at an odd offset", MDL_HDR_NODE_LIST, MDL_IMAGE_HEADER_SIZE + 1},
        {"node list inside the header", MDL_HDR_NODE_LIST, 64},
        {"node list near 4 GiB", MDL_HDR_NODE_LIST, 0xFFFFFFF0u},
        {"exclusive list in tagged form", MDL_HDR_EXCLUSIVE, MdlTagOffset(MDL_IMAGE_HEADER_SIZE)},
        {"exclusive list 8 bytes before the end", MDL_HDR_EXCLUSIVE, cb - 8},
        {"job-start block past the end", MDL_HDR_JOB_START, cb + 16},
        {"module name over the last record", MDL_HDR_UIRES_DLL, cb - 2},
        {"device fonts counted past the end", MDL_HDR_DEVICE_FONT_COUNT, 0x7FFFFFFF},
        {"reserved word set", MDL_HDR_RESERVED, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bad = good;
        if (c.offset == MDL_HDR_DEVICE_FONT_COUNT || c.offset == MDL_HDR_RESERVED) {
            MdlWriteU32(bad.data(), c.offset, static_cast<uint32_t>(c.word));
            if (c.offset == MDL_HDR_DEVICE_FONT_COUNT && MdlReadU64(bad.data(), MDL_HDR_DEVICE_FONTS) == 0)
                MdlWriteU64(bad.data(), MDL_HDR_DEVICE_FONTS, MDL_IMAGE_HEADER_SIZE);
        } else {
            MdlWriteU64(bad.data(), c.offset, c.word);
        }
        ASSERT_TRUE(WriteWinFile(kCacheFile, bad));
        LoadDelta delta;
        ModelImage* image = LoadFresh();
        ASSERT_NE(image, nullptr);
        MdlModelLoadStats d = delta.Now();
        EXPECT_EQ(d.cacheRejects, 1u);
        EXPECT_EQ(d.cacheLoads, 0u);
        EXPECT_EQ(d.compiles, 1u);
        EXPECT_EQ(d.cacheWrites, 1u);
        EXPECT_GT(CountNodes(image), 0u);
        std::string now;
        ASSERT_TRUE(ReadWinFile(kCacheFile, &now));
        EXPECT_EQ(now, good);
    }
}

// Many damaged copies of the sample's cache file, each one word changed: the
// loader's reading and validation never strays (the sanitizers watch), and
// every full load answers a model, from the file when the relocator accepts
// it or compiled afresh. Every tenth variant goes through a full load.
TEST_F(MdlCache, MutatedCacheFilesEitherLoadOrRebuild) {
    ASSERT_NE(Load(), nullptr);
    std::string good;
    ASSERT_TRUE(ReadWinFile(kCacheFile, &good));
    const uint32_t cb = static_cast<uint32_t>(good.size());
    std::mt19937 rng(20240611u);
    auto below = [&rng](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    // Reference words of the header tail and the first slots, then anywhere.
    std::vector<uint32_t> headerWords = {MDL_HDR_NODE_LIST, MDL_HDR_UIRES_DLL,      MDL_HDR_EXCDEP_DLL,
                                         MDL_HDR_JOB_START, MDL_HDR_JOB_END,        MDL_HDR_DOC_RESET,
                                         MDL_HDR_PAGE_START, MDL_HDR_PAGE_END,      MDL_HDR_DEVICE_FONTS,
                                         MDL_HDR_CARTRIDGE_FONTS, MDL_HDR_EXCLUSIVE, MDL_HDR_DEVICE_FONT_COUNT};
    const int kVariants = 3000;
    uint32_t accepted = 0;  // by the relocator alone
    uint32_t loaded = 0;
    uint32_t rebuilt = 0;
    for (int i = 0; i < kVariants; ++i) {
        std::string bad = good;
        uint32_t at = 0;
        switch (i % 4) {
            case 0:  // a header word
                at = headerWords[below(static_cast<uint32_t>(headerWords.size()))];
                break;
            case 1:  // a slot word
                at = MDL_HDR_SLOTS + 8 * below((MDL_HDR_UIRES_DLL - MDL_HDR_SLOTS) / 8);
                break;
            default:  // a word of the records, at any even offset
                at = MDL_IMAGE_HEADER_SIZE + 2 * below((cb - MDL_IMAGE_HEADER_SIZE - 8) / 2);
                break;
        }
        const uint64_t old = MdlReadU64(bad.data(), at);
        uint64_t word = 0;
        switch (below(7)) {
            case 0: word = old ^ (uint64_t{1} << below(64)); break;        // one bit
            case 1: word = old + 2 * (below(64) + 1); break;                // moved forward
            case 2: word = old - 2 * (below(64) + 1); break;                // moved back
            case 3: word = 2 * below(cb / 2 + 64); break;                   // any even offset
            case 4: word = MdlTagOffset(2 * below(cb / 2 + 64)); break;     // any tagged offset
            case 5: word = static_cast<uint64_t>(rng()) << 32 | rng(); break;
            default: word = old & ~uint64_t{0xFFFF}; break;                 // low half cleared
        }
        MdlWriteU64(bad.data(), at, word);
        if (at + 8 > MDL_HDR_CB_IMAGE && at < MDL_HDR_CB_IMAGE + 4) MdlWriteU32(bad.data(), MDL_HDR_CB_IMAGE, cb);
        ASSERT_TRUE(WriteWinFile(kCacheFile, bad));
        if (i % 10 != 0) {
            // The loader's own reading and validation of the file; the
            // rebuild after a refusal is the same compile every time.
            ModelImage* image = MdlReadCacheFile(kDataFile);
            ASSERT_NE(image, nullptr) << "variant " << i << " at " << at;
            if (MdlRelocateModel(image, MdlImageLength(image))) {
                CountNodes(image);
                ++accepted;
            }
            MdlFreeMemory(image);
            continue;
        }
        LoadDelta delta;
        ModelImage* image = LoadFresh();
        ASSERT_NE(image, nullptr) << "variant " << i << " at " << at;
        const MdlModelLoadStats d = delta.Now();
        ASSERT_EQ(d.cacheLoads + d.compiles, 1u) << "variant " << i << " at " << at;
        CountNodes(image);
        (d.cacheLoads == 1 ? loaded : rebuilt) += 1;
    }
    // Both outcomes occur: the mutations are neither all harmless nor all fatal.
    EXPECT_GT(loaded + accepted, 0u);
    EXPECT_GT(rebuilt, 0u);
}

TEST_F(MdlCache, FileVersionDecidesWhetherTheCacheIsUsedWrittenOrDeleted) {
    ASSERT_NE(Load(), nullptr);
    std::string good;
    std::string sample;
    ASSERT_TRUE(ReadWinFile(kCacheFile, &good));
    ASSERT_TRUE(ReadWinFile(kDataFile, &sample));
    const struct {
        const char* what;
        const char* dataVersion;       // null: no FileVersion statement
        const WCHAR* expected;         // the context's expected version (null: the built-in "7.68")
        const WCHAR* cacheVersion;     // the cache file's FileVersion field
        bool dataIsExpected;           // the data file's version is the expected one
        bool cacheUsed;
    } cases[] = {
        {"all equal", "7.68", nullptr, u"7.68", true, true},
        {"letter case differs everywhere", "7.68B", u"7.68b", u"7.68b", true, true},
        {"cache of another version", "7.68", nullptr, u"7.67", true, false},
        {"data file of another version", "7.67", nullptr, u"7.67", false, false},
        {"data file without version", nullptr, nullptr, u"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteWinFile(kDataFile, sample));
        if (c.dataVersion == nullptr || std::string(c.dataVersion) != "7.68") SetDataFileVersion(c.dataVersion);
        std::string cache = good;
        std::memset(cache.data() + MDL_HDR_FILE_VERSION, 0, 32);
        std::memcpy(cache.data() + MDL_HDR_FILE_VERSION, c.cacheVersion,
                    std::char_traits<char16_t>::length(c.cacheVersion) * sizeof(WCHAR));
        ASSERT_TRUE(WriteWinFile(kCacheFile, cache));  // written after the data file: current

        LoadDelta delta;
        ASSERT_NE(LoadFresh(c.expected), nullptr);
        MdlModelLoadStats d = delta.Now();
        EXPECT_EQ(d.cacheLoads, c.cacheUsed ? 1u : 0u);
        EXPECT_EQ(d.compiles, c.cacheUsed ? 0u : 1u);
        EXPECT_EQ(d.cacheRejects, c.cacheUsed ? 0u : 1u);
        EXPECT_EQ(d.cacheWrites, !c.cacheUsed && c.dataIsExpected ? 1u : 0u);
        EXPECT_EQ(WinFileExists(kCacheFile), c.cacheUsed || c.dataIsExpected);

        // A data file of another version compiles on every load and never
        // leaves a cache file, also when none was there.
        if (!c.dataIsExpected) {
            LoadDelta again;
            ASSERT_NE(LoadFresh(c.expected), nullptr);
            EXPECT_EQ(again.Now().compiles, 1u);
            EXPECT_EQ(again.Now().cacheWrites, 0u);
            EXPECT_FALSE(WinFileExists(kCacheFile));
        }
    }
}

// The cache hit probes the data file's first 4096 bytes and, when its
// FileVersion statement is not read whole there, the whole file: the answer
// does not depend on where the statement stands.
TEST_F(MdlCache, FileVersionIsFoundWhereverItStands) {
    ASSERT_NE(Load(), nullptr);
    std::string cache;
    std::string sample;
    ASSERT_TRUE(ReadWinFile(kCacheFile, &cache));
    ASSERT_TRUE(ReadWinFile(kDataFile, &sample));
    const size_t at = sample.find("*FileVersion: 7.68");
    ASSERT_NE(at, std::string::npos);
    sample.erase(at, sample.find('\n', at) + 1 - at);
    const struct {
        size_t start;         // offset of the statement in the data file
        const char* version;  // its value
        bool cacheUsed;       // the version is the expected one
    } cases[] = {
        {0, "7.68", true},       {4000, "7.68", true},  {4090, "7.68", true},  {4095, "7.68", true},
        {4096, "7.68", true},    {9000, "7.68", true},  {4090, "7.67", false}, {9000, "7.67", false},
        {4080, "7.68", true},    // the value cut by the first read ("7." there) is not taken
        {4078, "7.681", false},  // nor is a longer one cut to the expected "7.68"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " " + c.version);
        std::string text;
        while (text.size() + 8 <= c.start) text += "*% pad\n";
        text.append(c.start - text.size(), '\n');
        text += std::string("*FileVersion: ") + c.version + "\n" + sample;
        ASSERT_EQ(text.find("*FileVersion"), c.start);
        ASSERT_TRUE(WriteWinFile(kDataFile, text));
        ASSERT_TRUE(WriteWinFile(kCacheFile, cache));  // written after the data file: current
        LoadDelta delta;
        ASSERT_NE(LoadFresh(), nullptr);
        EXPECT_EQ(delta.Now().cacheLoads, c.cacheUsed ? 1u : 0u);
    }
}

TEST_F(MdlCache, UnwritableCacheStillYieldsAModelAndLeavesNoFile) {
    const struct {
        const char* what;
        PLAT_FAULT fault;
    } cases[] = {
        {"cache cannot be created (read-only directory)", PLAT_FAULT_CREATE_FILE},
        {"write fails", PLAT_FAULT_WRITE_FILE},
        {"rename fails", PLAT_FAULT_MOVE_FILE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFileW(kCacheFile);
        PlatInjectFault(c.fault, 1, ERROR_ACCESS_DENIED, TRUE);
        LoadDelta delta;
        ModelImage* image = LoadFresh();
        PlatClearFaults();
        ASSERT_NE(image, nullptr);
        EXPECT_GT(CountNodes(image), 0u);
        EXPECT_EQ(delta.Now().compiles, 1u);
        EXPECT_EQ(delta.Now().cacheWrites, 0u);
        EXPECT_FALSE(WinFileExists(kCacheFile));
        EXPECT_FALSE(WinFileExists(kTempFile));
    }
}

TEST_F(MdlCache, NoModelWithoutADataFile) {
    TestOptContext ctx;
    ASSERT_NE(ctx.get(), nullptr);
    ctx->printer2 = reinterpret_cast<HANDLE>(0x7777);  // not a printer: no data-file path
    EXPECT_EQ(MdlLoadModel(ctx), nullptr);
    EXPECT_EQ(MdlLoadModel(nullptr), nullptr);
    ASSERT_TRUE(DeleteFileW(kDataFile));
    EXPECT_EQ(Load(), nullptr);
    EXPECT_EQ(MdlCountLoadedModels(), 0u);
    EXPECT_EQ(ctx->work->judgeStack, nullptr);
}

TEST_F(MdlCache, CacheFileNames) {
    const std::u16string a252(252, u'a');
    const std::u16string a253(253, u'a');
    const struct {
        std::u16string path;
        std::u16string name;  // empty: no cache file
    } cases[] = {
        {u"C:\\d\\QMSAMPLE.QPD", u"C:\\d\\QMSAMPLE.BCS"},
        {u"C:\\d\\QMODEL", u"C:\\d\\QMODEL.BCS"},
        {u"D:\\drv.v2\\QMODEL", u"D:\\drv.v2\\QMODEL.BCS"},  // a '.' of a folder name does not count
        {u"C:\\d\\a.b.qpd", u"C:\\d\\a.b.BCS"},
        {u"C:\\d\\name.", u"C:\\d\\name.BCS"},
        {u"C:/d.x/model", u"C:/d.x/model.BCS"},
        {u"C:model", u"C:model.BCS"},
        {u"C:\\d\\model.bcs", u""},  // would be the data file itself
        {u"C:\\d\\", u""},
        {u"", u""},
        {u"C:\\" + a252 + u".QPD", u"C:\\" + a252 + u".BCS"},  // 259 characters: fits
        {u"C:\\" + a253 + u".QPD", u""},                        // 260 and the terminator
        {u"C:\\" + a252, u"C:\\" + a252 + u".BCS"},
        {u"C:\\" + a253, u""},
        {u"C:\\" + std::u16string(5000, u'a') + u".QPD", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(SampleNarrow(c.path.substr(0, 40).c_str()) + " (" + std::to_string(c.path.size()) + ")");
        WCHAR dst[MAX_PATH + 8];
        std::fill(std::begin(dst), std::end(dst), u'#');
        BOOL ok = MdlMakeCacheFileName(dst, c.path.c_str());
        EXPECT_EQ(ok != FALSE, !c.name.empty());
        EXPECT_EQ(std::u16string(dst), c.name);
        EXPECT_EQ(dst[MAX_PATH], u'#');  // nothing written past MAX_PATH characters
    }
    EXPECT_FALSE(MdlMakeCacheFileName(nullptr, u"C:\\d\\x.qpd"));
    WCHAR dst[MAX_PATH] = {u'#'};
    EXPECT_FALSE(MdlMakeCacheFileName(dst, nullptr));
    EXPECT_EQ(dst[0], 0);
}

TEST_F(MdlCache, ListIsKeyedOnTheWholePathWithoutCase) {
    auto block = [] { return static_cast<ModelImage*>(GlobalAlloc(GPTR, 16)); };
    ModelImage* c300 = block();
    ModelImage* c400 = block();
    ModelImage* other = block();
    ModelImage* shortName = block();
    // Paths that share the characters 12 to 5 before their end, and a short one.
    ASSERT_TRUE(MdlAddLoadedModel(c300, u"C:\\drv\\qm_c300_series.qpd"));
    ASSERT_TRUE(MdlAddLoadedModel(c400, u"C:\\drv\\qm_c400_series.qpd"));
    ASSERT_TRUE(MdlAddLoadedModel(other, u"D:\\other\\qm_c300_series.qpd"));
    ASSERT_TRUE(MdlAddLoadedModel(shortName, u"C:\\a.q"));
    const struct {
        const WCHAR* path;
        ModelImage* image;
    } cases[] = {
        {u"C:\\drv\\qm_c300_series.qpd", c300}, {u"c:\\DRV\\QM_C300_SERIES.QPD", c300},
        {u"C:\\drv\\qm_c400_series.qpd", c400}, {u"D:\\other\\qm_c300_series.qpd", other},
        {u"C:\\A.Q", shortName},                {u"C:\\drv\\qm_c500_series.qpd", nullptr},
        {u"C:\\drv\\qm_c300_series.qp", nullptr}, {u"", nullptr},
        {nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path != nullptr ? SampleNarrow(c.path) : "null");
        EXPECT_EQ(MdlFindLoadedModel(c.path), c.image);
    }
    EXPECT_EQ(MdlCountLoadedModels(), 4u);
    // Refused additions change nothing and leave the image with the caller.
    ModelImage* refused = block();
    EXPECT_FALSE(MdlAddLoadedModel(refused, u""));
    EXPECT_FALSE(MdlAddLoadedModel(refused, nullptr));
    EXPECT_FALSE(MdlAddLoadedModel(nullptr, u"C:\\x.qpd"));
    EXPECT_EQ(MdlNewModelListEntry(refused, nullptr), nullptr);
    EXPECT_EQ(MdlCountLoadedModels(), 4u);
    MdlFreeMemory(refused);
    MdlFreeModelList();  // frees the four listed blocks
    EXPECT_EQ(MdlCountLoadedModels(), 0u);
    EXPECT_EQ(MdlFindLoadedModel(u"C:\\a.q"), nullptr);
}

TEST_F(MdlCache, ProcessDetachFreesTheModelListFirst) {
    ASSERT_TRUE(CoreProcessAttach(CoreFlavour::None, nullptr));
    ASSERT_NE(Load(), nullptr);
    EXPECT_EQ(MdlCountLoadedModels(), 1u);
    ASSERT_TRUE(CoreProcessDetach());
    EXPECT_EQ(MdlCountLoadedModels(), 0u);
    StgInitProcessLocks();  // the fixture's tear-down frees them again
}

}  // namespace
