// The fuzz targets' sample machine: whatever an input changes, Reset puts
// back, on disk and in what the platform keeps in memory, so that no input
// sees what an earlier one left.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "fuzz_machine.h"

namespace fs = std::filesystem;

namespace {

const WCHAR kProbeIni[] = u"C:\\_quma\\probe.ini";

// Every name below the root with its bytes ("<folder>" for a folder; the
// size and time of a module, which no input writes), but the lock files and
// the change counters, which are not the machine's state.
std::map<std::string, std::string> snapshot(const std::string& root) {
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string relative = fs::relative(it->path(), root).generic_string();
        if (relative == "sync" || relative == "changes.bin") {
            it.disable_recursion_pending();
            continue;
        }
        struct stat st;
        if (it->is_directory()) {
            files[relative] = "<folder>";
        } else if (stat(it->path().c_str(), &st) == 0 && st.st_size > (1 << 20)) {
            files[relative] = std::to_string(st.st_size) + "@" + std::to_string(st.st_mtim.tv_sec) + "." +
                              std::to_string(st.st_mtim.tv_nsec);
        } else {
            std::ifstream in(it->path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            files[relative] = bytes.str();
        }
    }
    return files;
}

DWORD probe_value(HANDLE printer) {
    DWORD type = 0, value = 0, needed = 0;
    if (GetPrinterDataW(printer, const_cast<LPWSTR>(u"FuzzProbe"), &type, reinterpret_cast<LPBYTE>(&value),
                        sizeof value, &needed) != ERROR_SUCCESS)
        return 0;
    return value;
}

bool set_probe_value(HANDLE printer, DWORD value) {
    return SetPrinterDataW(printer, const_cast<LPWSTR>(u"FuzzProbe"), REG_DWORD, reinterpret_cast<LPBYTE>(&value),
                           sizeof value) == ERROR_SUCCESS;
}

std::u16string probe_key() {
    WCHAR text[32] = {};
    GetPrivateProfileStringW(u"S", u"K", u"", text, 32, kProbeIni);
    return text;
}

bool prepare(FuzzMachine* machine) {
    return set_probe_value(machine->printer(), 1) && machine->WriteHostFile("C/_quma/probe.ini", "[S]\r\nK=1\r\n") &&
           machine->WriteHostFile("C/_quma/keep/a.txt", "aaaa");
}

TEST(FuzzMachine, ResetUndoesWhatAnInputChanged) {
    FuzzMachine machine("frame", prepare);
    ASSERT_TRUE(machine.ok());
    const std::string root = machine.root();
    // Read once, so that the platform keeps them in memory.
    ASSERT_EQ(probe_value(machine.printer()), 1u);
    ASSERT_EQ(probe_key(), u"1");
    const std::map<std::string, std::string> before = snapshot(root);
    const std::string quma = root + "/C/_quma";

    struct Case {
        const char* what;
        std::function<bool()> change;
    } cases[] = {
        {"printer data changed", [&] { return set_probe_value(machine.printer(), 2); }},
        {"printer data added",
         [&] {
             DWORD v = 7;
             return SetPrinterDataW(machine.printer(), const_cast<LPWSTR>(u"FuzzOther"), REG_DWORD,
                                    reinterpret_cast<LPBYTE>(&v), sizeof v) == ERROR_SUCCESS;
         }},
        {"INI key written", [&] { return WritePrivateProfileStringW(u"S", u"K", u"2", kProbeIni) != 0; }},
        {"same size rewritten, old time given back",
         [&] {
             struct stat st;
             if (stat((quma + "/keep/a.txt").c_str(), &st) != 0) return false;
             std::ofstream(quma + "/keep/a.txt", std::ios::binary | std::ios::trunc) << "bbbb";
             const struct timespec times[2] = {st.st_atim, st.st_mtim};
             return utimensat(AT_FDCWD, (quma + "/keep/a.txt").c_str(), times, 0) == 0;
         }},
        {"file deleted", [&] { return DeleteFileW(u"C:\\_quma\\probe.ini") != 0; }},
        {"file renamed", [&] { return MoveFileW(u"C:\\_quma\\probe.ini", u"C:\\_quma\\moved.ini") != 0; }},
        {"folders and a file made",
         [&] {
             return CreateDirectoryW(u"C:\\_quma\\new", nullptr) && CreateDirectoryW(u"C:\\_quma\\new\\deep", nullptr) &&
                    machine.WriteHostFile("C/_quma/new/deep/f.bin", "x");
         }},
        {"file made at the top", [&] { return machine.WriteHostFile("stray.bin", "x"); }},
        {"folder removed with its files", [&] { return fs::remove_all(quma + "/keep") == 2; }},
        {"file turned into a folder",
         [&] { return fs::remove(quma + "/probe.ini") && fs::create_directory(quma + "/probe.ini"); }},
    };
    // Once with times old enough to be trusted (the change time alone tells
    // the rewritten file), then again right after the first round's resets.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    machine.Reset(true);
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            ASSERT_TRUE(c.change());
            ASSERT_NE(snapshot(root), before);
            // Read as an input would, so that the platform keeps what it changed.
            probe_value(machine.printer());
            probe_key();
            machine.Reset(true);
            EXPECT_EQ(snapshot(root), before);
            EXPECT_EQ(probe_value(machine.printer()), 1u);
            EXPECT_EQ(probe_key(), u"1");
        }
    }
}

}  // namespace
