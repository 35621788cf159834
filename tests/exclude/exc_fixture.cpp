/*
 * Brackets each test with the process-wide API state and collects the sessions and PJL handles it
 * opens. Session and Handle record non-zero results only, so TearDown releases just what was
 * really opened: handles first, then sessions, then the process state and flavour, and the base
 * fixture last. PjlLines and PjlList convert between lists and PJL text.
 */
#include "exc_fixture.h"

#include "core_flavour.h"

namespace {
const WCHAR kApiIni[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\QM52T419.ini";
}

void ExcTest::SetUp() {
    SamplePrinterTest::SetUp();
    CoreSetFlavour(CoreFlavour::Api);
    ApiResetProcessState();
}

void ExcTest::TearDown() {
    for (ExcHandle* h : handles_) ExcFreeExclusive(h);
    handles_.clear();
    for (int s : sessions_) QUMADrvDisable(s);
    sessions_.clear();
    ApiResetProcessState();
    CoreSetFlavour(CoreFlavour::None);
    SamplePrinterTest::TearDown();
}

void ExcTest::SetApiLevel(const WCHAR* value) {
    WritePrivateProfileStringW(u"QUMAAPI", u"QUMAAPIVer", value, kApiIni);
}

int ExcTest::Session() {
    const int h = QUMADrvEnable("P1");
    EXPECT_NE(h, 0);
    if (h != 0) sessions_.push_back(h);
    return h;
}

ExcHandle* ExcTest::Handle() {
    ExcHandle* h = ExcGetExclusive("P1");
    EXPECT_NE(h, nullptr);
    if (h != nullptr) handles_.push_back(h);
    return h;
}

std::string PjlLines(const std::vector<std::pair<std::string, std::string>>& lines) {
    std::string text;
    for (const auto& l : lines) text += "@PJL SET " + l.first + " = " + l.second + " \r\n";
    return text;
}

std::vector<std::string> PjlList(const std::vector<char>& bytes) {
    std::vector<std::string> out;
    size_t i = 0;
    // An empty entry ends the list: "A", NUL, "B", NUL, NUL gives A and B. Each entry must have
    // its NUL inside the vector.
    while (i < bytes.size() && bytes[i] != 0) {
        std::string s(&bytes[i]);
        i += s.size() + 1;
        out.push_back(s);
    }
    return out;
}
