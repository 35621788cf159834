/*
 * Runs the sample printer's tests with the core in its interface flavour and puts in place what
 * two optional modules need. The flavour and variants are set before the base SetUp and undone
 * after the base TearDown, so the base's work falls wholly between them. A test installs a module
 * double, scripts it through Configure, then drives the core and reads the recorded calls with
 * JobLog.
 */
#include "ui_fixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core_flavour.h"
#include "plat_test.h"
#include "settings/settings.h"
#include "settings/stg_bidi_flags.h"
#include "settings/stg_job_control.h"
#include "winreg.h"

namespace {
const char kJobControlHostPath[] = "C/Windows/System32/spool/drivers/x64/3/VOVAZ64.DLL";
const char kConfigSyncHostPath[] = "C/Windows/System32/NWBIDISS.dll";
}  // namespace

void UiPrinterTest::SetUp() {
    CoreSetFlavour(CoreFlavour::Interface);
    PrnRegisterCoreVariants(TRUE);
    SamplePrinterTest::SetUp();
}

void UiPrinterTest::TearDown() {
    // Must run before the base TearDown, which releases these contexts and empties contexts_.
    for (DriverContext* ctx : contexts_) StgReleaseJobControl(ctx);
    SamplePrinterTest::TearDown();
    PrnRegisterCoreVariants(FALSE);
    CoreSetFlavour(CoreFlavour::None);
}

std::string UiPrinterTest::BuiltFile(const std::string& rel) {
    std::filesystem::path path(QUMA_BUILD_DIR);
    path /= rel;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << rel << " is not built";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void UiPrinterTest::InstallJobControl() const {
    WriteHostFile(kJobControlHostPath, BuiltFile("modules/jobcontrol/qumajobcontrol.so"));
}

void UiPrinterTest::InstallConfigSyncOnTerminalServer() const {
    PlatSetProfileValue("OSMajor", "5");
    PlatSetProfileValue("OSMinor", "2");
    PlatSetProfileValue("ProductType", "1");
    PlatSetProfileValue("SuiteMask", "16");
    StgResetPlatformAnswers();
    HKEY key = nullptr;
    // A failed assertion leaves only this function: the switch and the module are then not
    // written, and the calling test goes on.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, CONFIG_SYNC_REGISTRY_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    const DWORD one = 1;
    RegSetValueExW(key, u"NWBIDI_FLG", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    RegCloseKey(key);
    WriteHostFile(kConfigSyncHostPath, BuiltFile("modules/configsync/qumaconfigsync.so"));
}

void UiPrinterTest::Configure(const std::string& sections) const {
    // The text passed in follows the [Log] section, so it has to open with a section header of its
    // own.
    WriteHostFile("C/VOVAZ64.ini", "[Log]\r\nPath=C:\\Windows\\Temp\\jobctl.log\r\n" + sections);
    WriteHostFile("C/Windows/Temp/jobctl.log", "");
}

std::vector<std::string> UiPrinterTest::JobLog() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadHostFile("C/Windows/Temp/jobctl.log"));
    for (std::string line; std::getline(in, line);) {
        // The file is read as raw bytes, so CR is cut here: "a\r\n\r\nb\r\n" gives "a", "" and
        // "b".
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string Narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}
