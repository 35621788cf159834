// Settings under load and under sudden death.
//
// The soak: 4 processes of 4 threads each, every thread with its own context
// of "P1", change the settings-INI items they own under the settings mutex
// and write them through the item store, for a fixed number of rounds; each
// thread reads its value back while it still holds the mutex. Afterwards
// every item holds its owner's last value and the file parses whole: no
// update was lost to another process's rewrite.
//
// The crash test: a writer process rewrites the settings INI (a section of
// its own spliced in whole, then the items one by one) and exports a
// restore file, over and over, and is killed at a seeded random moment; the
// files it left must each be an old or a new version, never a torn one, and
// the next rewrite clears what the killed one left behind. The seed is
// printed; QUMA_CRASH_SEED=<n> replays a run.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <set>
#include <thread>
#include <vector>

#include "sample_printer_fixture.h"
#include "settings/settings.h"
#include "settings/stg_restore.h"

namespace {

constexpr int kProcesses = 4;
constexpr int kThreads = 4;
constexpr int kRounds = 40;
constexpr int kWriters = kProcesses * kThreads;
constexpr int kSoakSectionKeys = 64;
constexpr int kKills = 12;

const WCHAR kRestoreFile[] = u"C:\\_quma\\QMSOAK.rsr";
const WCHAR kSoakSection[] = u"SoakRewrite";

// The value writer w stores in round r: its writer in the low 4 bits, the
// round modulo 8 above; below 128, so that every number item holds it.
int64_t soak_value(int writer, int round) { return (round % 8) * 16 + writer; }
int value_writer(int64_t value) { return static_cast<int>(value % 16); }

// Numbers of the settings INI with a key of their own.
std::vector<uint16_t> ini_number_items(const DriverContext* ctx) {
    std::vector<uint16_t> ids;
    for (uint32_t i = 0; i < ctx->items->count && ids.size() < kWriters; ++i) {
        const ItemRecord& row = ctx->items->rows[i];
        const uint32_t kind = ItemTypeKind(row.type);
        const bool number = kind >= ITEM_KIND_I8 && kind <= ITEM_KIND_U32;
        if (row.store == ITEM_STORE_INI && row.key != nullptr && number && ItemTypeSection(row.type) != VALUE_SECTION_NONE)
            ids.push_back(static_cast<uint16_t>(row.id));
    }
    return ids;
}

// The item's value as the settings INI holds it now, read into ctx.
bool read_stored(DriverContext* ctx, uint16_t id, int64_t* value) {
    ItemRecord* item = nullptr;
    OptGetItemValue(ctx, id, &item);
    if (item == nullptr || !StgReadItemIni(ctx, item, ctx->work->settingsIniPath, nullptr, nullptr)) return false;
    *value = OptReadItem(ctx, item);
    return true;
}

// One soak thread: 0 when every round was written and read back.
int soak_thread(HANDLE printer, uint16_t id, int writer) {
    DriverContext* ctx = OptCreateContext(printer, printer, nullptr, CTX_MODE_UI);
    if (ctx == nullptr) return 1;
    int failures = 0;
    ItemRecord* item = nullptr;
    OptGetItemValue(ctx, id, &item);
    for (int round = 1; round <= kRounds && item != nullptr; ++round) {
        StgLockSettings(ctx);
        OptSetItemValue(ctx, id, soak_value(writer, round));
        int64_t back = -1;
        if (!StgWriteItem(printer, ctx, item, nullptr) || !read_stored(ctx, id, &back) ||
            back != soak_value(writer, round))
            ++failures;
        StgUnlockSettings(ctx);
    }
    OptReleaseContext(ctx, 5);
    return item == nullptr ? 1 : failures;
}

// One soak process (a forked child): its four threads; exits 0 when all
// succeeded.
[[noreturn]] void soak_process(int process, const std::vector<uint16_t>& ids) {
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(const_cast<LPWSTR>(u"P1"), &printer, &all)) _exit(2);
    std::vector<std::thread> threads;
    std::vector<int> results(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        const int writer = process * kThreads + t;
        threads.emplace_back([&, t, writer] { results[t] = soak_thread(printer, ids[writer], writer); });
    }
    int failed = 0;
    for (int t = 0; t < kThreads; ++t) {
        threads[t].join();
        failed += results[t] != 0 ? 1 : 0;
    }
    ClosePrinter(printer);
    OptPurgeContextCache(1);
    _exit(failed == 0 ? 0 : 3);
}

// The soak section of generation g: kSoakSectionKeys lines "k<n>=<g>".
std::string soak_section(int generation) {
    std::string text = "[SoakRewrite]\r\n";
    for (int k = 0; k < kSoakSectionKeys; ++k)
        text += "k" + std::to_string(k) + "=" + std::to_string(generation) + "\r\n";
    return text;
}

// The crash test's writer (a forked child): rewrites until it is killed.
[[noreturn]] void rewrite_forever(const std::vector<uint16_t>& ids) {
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(const_cast<LPWSTR>(u"P1"), &printer, &all)) _exit(2);
    DriverContext* ctx = OptCreateContext(printer, printer, nullptr, CTX_MODE_UI);
    if (ctx == nullptr) _exit(2);
    for (int generation = 1;; ++generation) {
        const std::string text = soak_section(generation);
        StgReplaceIniSection(ctx, ctx->work->settingsIniPath, kSoakSection, text.data(),
                             static_cast<DWORD>(text.size()));
        for (size_t i = 0; i < ids.size(); ++i) {
            ItemRecord* item = nullptr;
            OptGetItemValue(ctx, ids[i], &item);
            OptSetItemValue(ctx, ids[i], soak_value(static_cast<int>(i), generation));
            StgWriteItem(printer, ctx, item, nullptr);
        }
        StgExportRestoreFile(printer, kRestoreFile, 0, ctx);
    }
}

class StgSoak : public SamplePrinterTest {
protected:
    void SetUp() override {
        SamplePrinterTest::SetUp();
        DriverContext* ctx = Context();
        ASSERT_NE(ctx, nullptr);
        ids_ = ini_number_items(ctx);
        ASSERT_EQ(ids_.size(), static_cast<size_t>(kWriters)) << "the sample model has too few settings-INI numbers";
        settingsIni_ = ctx->work->settingsIniPath;
    }

    // The section's keys and values as the profile functions read them.
    static std::vector<std::pair<std::u16string, std::u16string>> Section(const WCHAR* file, const WCHAR* section) {
        std::vector<WCHAR> buffer(65536);
        const DWORD n = GetPrivateProfileSectionW(section, buffer.data(), static_cast<DWORD>(buffer.size()), file);
        std::vector<std::pair<std::u16string, std::u16string>> lines;
        for (DWORD pos = 0; pos < n && buffer[pos] != 0;) {
            std::u16string line(&buffer[pos]);
            pos += static_cast<DWORD>(line.size()) + 1;
            const size_t eq = line.find(u'=');
            lines.emplace_back(line.substr(0, eq), eq == std::u16string::npos ? u"" : line.substr(eq + 1));
        }
        return lines;
    }

    // Files of the settings folder left by a rewrite that died.
    std::vector<std::string> LeftOvers() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(HostPath("C/_quma")))
            if (entry.path().extension() == ".tmp") names.push_back(entry.path().filename().string());
        return names;
    }

    std::vector<uint16_t> ids_;
    std::u16string settingsIni_;
};

TEST_F(StgSoak, FourProcessesOfFourThreadsLoseNoChange) {
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) soak_process(p, ids_);
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "soak process status " << status;
    }
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    for (int w = 0; w < kWriters; ++w) {
        SCOPED_TRACE(w);
        int64_t value = -1;
        ASSERT_TRUE(read_stored(ctx, ids_[w], &value));
        EXPECT_EQ(value, soak_value(w, kRounds));
    }
    EXPECT_EQ(LeftOvers(), std::vector<std::string>{});
}

TEST_F(StgSoak, KilledRewriterLeavesOldOrNewFiles) {
    unsigned seed = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    if (const char* fixed = std::getenv("QUMA_CRASH_SEED")) seed = static_cast<unsigned>(std::strtoul(fixed, nullptr, 0));
    std::printf("crash test seed %u (QUMA_CRASH_SEED=%u replays it)\n", seed, seed);
    RecordProperty("seed", static_cast<int>(seed));
    std::mt19937 random(seed);

    // A whole restore file to compare the keys of every later one with.
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    ASSERT_TRUE(StgExportRestoreFile(printer_, kRestoreFile, 0, ctx));
    const std::u16string driver = OptGetDriverName(ctx);  // a plain export's section
    const auto restoreKeys = Section(kRestoreFile, driver.c_str());
    ASSERT_FALSE(restoreKeys.empty());

    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill) + " of seed " + std::to_string(seed));
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) rewrite_forever(ids_);
        std::this_thread::sleep_for(std::chrono::microseconds(200000 + random() % 400000));
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself, status " << status;

        // The spliced section: absent before the first rewrite, else whole
        // and of one generation.
        const auto soak = Section(settingsIni_.c_str(), kSoakSection);
        if (!soak.empty()) {
            ASSERT_EQ(soak.size(), static_cast<size_t>(kSoakSectionKeys));
            for (const auto& line : soak) EXPECT_EQ(line.second, soak.front().second);
        }
        // Each item one whole value of its own writer.
        for (size_t i = 0; i < ids_.size(); ++i) {
            int64_t value = -1;
            if (read_stored(ctx, ids_[i], &value) && value != 0) {
                EXPECT_EQ(value_writer(value), static_cast<int>(i));
            }
        }
        // The restore file: whole, so every key of a whole one (the values
        // the writer set may add keys, a chapter's for one) and the lock
        // lines that end it.
        const auto restore = Section(kRestoreFile, driver.c_str());
        ASSERT_FALSE(restore.empty());
        std::set<std::u16string> keys;
        for (const auto& line : restore) keys.insert(line.first);
        for (const auto& line : restoreKeys) EXPECT_EQ(keys.count(line.first), 1u) << std::string(line.first.begin(), line.first.end());
        EXPECT_EQ(restore.back().first, restoreKeys.back().first);
    }
    // The next rewrite clears what a killed one left.
    const std::string text = soak_section(0);
    ASSERT_TRUE(StgReplaceIniSection(ctx, settingsIni_.c_str(), kSoakSection, text.data(),
                                     static_cast<DWORD>(text.size())));
    ASSERT_TRUE(StgExportRestoreFile(printer_, kRestoreFile, 0, ctx));
    EXPECT_EQ(LeftOvers(), std::vector<std::string>{});
}

}  // namespace
