/*
 * Gives a test a fresh temporary directory as the platform root. SetUp creates and registers it,
 * the helpers resolve relative paths against root_, and TearDown deletes the tree.
 */
#include "plat_fixture.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "plat_test.h"

namespace {

int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

void make_dirs(const std::string& path) {
    // For /tmp/r/spool the loop makes /, /tmp and /tmp/r, and the call after it the last level;
    // mkdir just fails on levels that exist.
    for (size_t pos = 1; pos != std::string::npos; pos = path.find('/', pos + 1)) ::mkdir(path.substr(0, pos).c_str(), 0777);
    ::mkdir(path.c_str(), 0777);
}

}  // namespace

void RemoveHostTree(const std::string& path) {
    // Depth-first order empties a directory before its removal, and FTW_PHYS removes links
    // themselves instead of following them.
    if (!path.empty()) nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

void PlatTest::SetUp() {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/quma-root-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable, terminated buffer.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    ASSERT_NE(mkdtemp(buf.data()), nullptr);
    root_ = buf.data();
    ASSERT_TRUE(PlatSetRoot(root_.c_str()));
    root_ = PlatGetRoot();
}

void PlatTest::TearDown() { RemoveHostTree(root_); }

std::string PlatTest::HostPath(const std::string& rel) const { return root_ + "/" + rel; }

void PlatTest::WriteHostFile(const std::string& rel, const std::string& bytes) const {
    std::string path = HostPath(rel);
    make_dirs(path.substr(0, path.rfind('/')));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // The spooler's files edited behind its back: it must look again.
    if (rel.compare(0, 6, "spool/") == 0) PlatSpoolerFilesChanged();
}

std::string PlatTest::ReadHostFile(const std::string& rel) const {
    // A missing file reads as an empty string; HostExists tells the two apart.
    std::ifstream in(HostPath(rel), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool PlatTest::HostExists(const std::string& rel) const {
    struct stat st;
    return ::stat(HostPath(rel).c_str(), &st) == 0;
}
