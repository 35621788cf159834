// The Wine spooler fixture of wine_printer_fixture.h.

#include "wine_printer_fixture.h"

#include <winspool.h>

#include <iterator>

// Installs the sample driver in Wine's spooler and gives each test a fresh printer that uses it.
// The driver goes in once per program: files are copied to the spooler's driver directory,
// registered with AddPrinterDriverExW and looked up in the version folder. Before each test the
// settings folder, the changeable model files and the printer are renewed, in that order, and the
// printer is opened. Helpers report failure as false with a text in *error, which the fixture
// turns into a test failure.
const WCHAR kWineSampleDriver[] = L"QUMA Sample Driver";

namespace {

const WCHAR kEnvironment[] = L"Windows x64";
const WCHAR kPrinterName[] = L"P1";
const WCHAR kSettingsFolder[] = L"C:\\_quma";

// The driver's files: the built file (build folder or source tree) and
// its name in the driver directory.
struct DriverFile {
    // Picks the root that `from` is relative to: true for BuiltFile, false for SourceFile.
    bool built;
    const char* from;
    const WCHAR* name;
};
const DriverFile kDriverFiles[] = {
    {true, "gr64/qumagr.dll", L"qumagr.dll"},
    {true, "ui64/qumaui.dll", L"qumaui.dll"},
    {true, "exclude/qumaexc.dll", L"qumaexc.dll"},
    // The model's UI resource module: UIResDLLName "qx622d64.dll" with the
    // language code of English.
    {true, "models/sample/qx622dus.dll", L"qx622dus.dll"},
    {false, "models/sample/QMSAMPLE.QPD", L"QMSAMPLE.QPD"},
    // The model's INI (its built-in stamps, user paper sizes and the name of
    // the default restore file), that restore file and the preset file it
    // lists, as the sample's set-up installs them.
    {false, "models/sample/QM52T419.ini", L"QM52T419.ini"},
    {false, "models/sample/QMSAMPLE.rsb", L"QMSAMPLE.rsb"},
    {false, "models/sample/QMSTD.rsd", L"QMSTD.rsd"},
};

// The model's files a test may change, copied again before every test.
const DriverFile kModelFiles[] = {
    {false, "models/sample/QMSAMPLE.QPD", L"QMSAMPLE.QPD"},
    {false, "models/sample/QM52T419.ini", L"QM52T419.ini"},
};

// The directory ends in a backslash so that callers can append a file name directly. An empty
// result means the call failed; WineInstallSampleDriver checks for that before it copies anything.
WideString environment_directory() {
    WCHAR dir[MAX_PATH] = {};
    DWORD needed = 0;
    if (!GetPrinterDriverDirectoryW(nullptr, const_cast<LPWSTR>(kEnvironment), 1, reinterpret_cast<LPBYTE>(dir),
                                    sizeof dir, &needed))
        return {};
    return WideString(dir) + L"\\";
}

}  // namespace

// Empties the folder depth first, since RemoveDirectoryW takes only an empty one. Single deletions
// are not checked; the result is whether the path is gone at the end, so a folder that never
// existed counts as success.
bool RemoveFolderTree(const WideString& path) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const WideString name = found.cFileName;
            // Following "." or ".." would recurse into the same folder or its parent.
            if (name == L"." || name == L"..") continue;
            const WideString child = path + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveFolderTree(child);
            } else {
                // DeleteFileW refuses a read-only file, so the attribute is cleared first.
                SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(child.c_str());
            }
        } while (FindNextFileW(find, &found));
        // The search handle is closed before the folder is removed, as an open one can keep the
        // folder in use.
        FindClose(find);
    }
    RemoveDirectoryW(path.c_str());
    return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

// Works in three steps: stage the files in the environment directory, register them as a version 3
// driver, then check that the spooler put each one in its version folder. The first failure ends
// it and leaves earlier copies in place.
bool WineInstallSampleDriver(std::string* error) {
    const WideString envDir = environment_directory();
    if (envDir.empty()) {
        *error = "GetPrinterDriverDirectoryW failed, error " + std::to_string(GetLastError());
        return false;
    }
    for (const DriverFile& f : kDriverFiles) {
        const WideString from = f.built ? BuiltFile(f.from) : SourceFile(f.from);
        // FALSE lets the copy replace a file left by an earlier run.
        if (!CopyFileW(from.c_str(), (envDir + f.name).c_str(), FALSE)) {
            *error = std::string("cannot copy ") + f.from + ", error " + std::to_string(GetLastError());
            return false;
        }
    }
    const WideString driverPath = envDir + L"qumagr.dll";
    const WideString configFile = envDir + L"qumaui.dll";
    const WideString dataFile = envDir + L"QMSAMPLE.QPD";
    // Every file but the three the record names is a dependent file.
    WideString dependent;
    for (const DriverFile& f : kDriverFiles) {
        const WideString name = f.name;
        if (name == L"qumagr.dll" || name == L"qumaui.dll" || name == L"QMSAMPLE.QPD") continue;
        dependent += envDir + name;
        // The NUL is pushed as a character because += with a C string would stop before it. Two
        // names a and b end up as a, NUL, b, NUL, NUL.
        dependent.push_back(0);
    }
    dependent.push_back(0);  // double-NUL list
    DRIVER_INFO_3W di = {};
    di.cVersion = 3;
    di.pName = const_cast<LPWSTR>(kWineSampleDriver);
    di.pEnvironment = const_cast<LPWSTR>(kEnvironment);
    di.pDriverPath = const_cast<LPWSTR>(driverPath.c_str());
    di.pDataFile = const_cast<LPWSTR>(dataFile.c_str());
    di.pConfigFile = const_cast<LPWSTR>(configFile.c_str());
    di.pDependentFiles = dependent.data();
    // The record holds pointers into the strings above, so they must live until this call returns.
    if (!AddPrinterDriverExW(nullptr, 3, reinterpret_cast<LPBYTE>(&di), APD_COPY_NEW_FILES)) {
        *error = "AddPrinterDriverExW failed, error " + std::to_string(GetLastError());
        return false;
    }
    // The files must now be in the version folder the driver reads.
    for (const DriverFile& f : kDriverFiles) {
        // The folder "3" corresponds to the cVersion given in the record.
        if (GetFileAttributesW((envDir + L"3\\" + f.name).c_str()) == INVALID_FILE_ATTRIBUTES) {
            *error = "the spooler did not install " + Narrow(f.name);
            return false;
        }
    }
    return true;
}

// Replaces a printer of the same name, so that a test does not inherit settings stored with the
// old one. When none can be opened, it goes straight on to adding.
bool WineAddSamplePrinter(const WCHAR* name, std::string* error) {
    HANDLE old = nullptr;
    // DeletePrinter needs a handle opened with administrative access; the default access would not
    // do.
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (OpenPrinterW(const_cast<LPWSTR>(name), &old, &all)) {
        const BOOL deleted = DeletePrinter(old);
        // DeletePrinter does not release the handle, so it is closed whether or not the deletion
        // worked.
        ClosePrinter(old);
        if (!deleted) {
            *error = "DeletePrinter failed, error " + std::to_string(GetLastError());
            return false;
        }
    }
    PRINTER_INFO_2W pi = {};
    pi.pPrinterName = const_cast<LPWSTR>(name);
    pi.pPortName = const_cast<LPWSTR>(L"FILE:");
    pi.pDriverName = const_cast<LPWSTR>(kWineSampleDriver);
    pi.pPrintProcessor = const_cast<LPWSTR>(L"winprint");
    pi.pDatatype = const_cast<LPWSTR>(L"RAW");
    pi.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
    if (printer == nullptr) {
        *error = "AddPrinterW failed, error " + std::to_string(GetLastError());
        return false;
    }
    // Only the printer's existence matters here; the fixture gets its own handle through Open.
    ClosePrinter(printer);
    return true;
}

WideString WinePrinterTest::DriverDirectory() { return environment_directory() + L"3\\"; }

bool WineEnsureSampleDriver(std::string* error) {
    // Once per program: the spooler keeps the interface library it loaded
    // for DocumentPropertiesW, and a loaded library is not replaced.
    static std::string firstError;
    // The static initializer runs on the first call only, and firstError must be declared before
    // it because it is filled there. Later calls repeat the first outcome, so a failed
    // installation is not tried again.
    static const bool installed = WineInstallSampleDriver(&firstError);
    if (!installed) *error = firstError;
    return installed;
}

bool WineResetSampleDataFiles(std::string* error) {
    const WideString dir = WinePrinterTest::DriverDirectory();
    // The result is ignored because the file need not exist.
    DeleteFileW((dir + L"QMSAMPLE.BCS").c_str());
    for (const DriverFile& f : kModelFiles) {
        if (!CopyFileW(SourceFile(f.from).c_str(), (dir + f.name).c_str(), FALSE)) {
            *error = std::string("cannot copy ") + f.from + ", error " + std::to_string(GetLastError());
            return false;
        }
    }
    return true;
}

void WinePrinterTest::SetUpTestSuite() {
    std::string error;
    if (!WineEnsureSampleDriver(&error)) FAIL() << error;
}

// Each ASSERT leaves SetUp at the first failure, so later steps can rely on earlier ones.
// GoogleTest then skips the test body but still calls TearDown, which copes with an empty handle
// list.
void WinePrinterTest::SetUp() {
    std::string error;
    ASSERT_TRUE(RemoveFolderTree(kSettingsFolder));
    ASSERT_TRUE(CreateDirectoryW(kSettingsFolder, nullptr)) << GetLastError();
    ASSERT_TRUE(WineResetSampleDataFiles(&error)) << error;
    ASSERT_TRUE(WineAddSamplePrinter(kPrinterName, &error)) << error;
    printer_ = Open(kPrinterName);
    ASSERT_NE(printer_, nullptr);
}

void WinePrinterTest::TearDown() {
    // printer_ came from Open and is in this list too, so it is closed here and only reset below.
    for (HANDLE h : handles_) ClosePrinter(h);
    handles_.clear();
    printer_ = nullptr;
}

// The fixture owns the handle: TearDown closes it, and a test must not close it itself. A failure
// is recorded without ending the test, so the caller has to check for null.
HANDLE WinePrinterTest::Open(const WCHAR* name) {
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(const_cast<LPWSTR>(name), &h, &all)) {
        ADD_FAILURE() << "cannot open printer " << Narrow(name) << ", error " << GetLastError();
        return nullptr;
    }
    handles_.push_back(h);
    return h;
}
