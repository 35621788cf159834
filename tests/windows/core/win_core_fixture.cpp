// The Windows fixtures of plat_fixture.h and sample_printer_fixture.h.

#include <windows.h>
#include <winspool.h>

#include "core_flavour.h"
#include "model/mdl_eval.h"
#include "model/mdl_image.h"
#include "sample_install.h"
#include "sample_printer_fixture.h"
#include "settings/settings.h"

namespace {

// "C/a/b" as "C:\a\b"; "" for a path off drive C:.
WideString windows_path(const std::string& rel) {
    // A string shorter than two characters fails this comparison too, so "" and "C" give an empty
    // path.
    if (rel.compare(0, 2, "C/") != 0) return {};
    WideString out = L"C:\\";
    // Bytes are widened one by one, not decoded as UTF-8. The unsigned step keeps 0xE9 as U+00E9
    // instead of sign-extending it to 0xFFE9.
    for (size_t i = 2; i < rel.size(); ++i) out.push_back(rel[i] == '/' ? L'\\' : static_cast<WCHAR>(static_cast<unsigned char>(rel[i])));
    return out;
}

void make_parent_folders(const WideString& path) {
    // The search starts past "C:\", and the last component is never created: "C:\a\b\f.txt" makes
    // "C:\a", then "C:\a\b". Results are ignored because a folder often exists already; a real
    // failure shows when the caller opens its file.
    for (size_t at = path.find(L'\\', 3); at != WideString::npos; at = path.find(L'\\', at + 1))
        CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
}

}  // namespace

void PlatTest::SetUp() {}

void PlatTest::TearDown() {
    // A path written twice is listed twice, and its second deletion fails without effect. Folders
    // made on the way stay.
    for (auto it = written_.rbegin(); it != written_.rend(); ++it) DeleteFileW(windows_path(*it).c_str());
    written_.clear();
}

std::string PlatTest::HostPath(const std::string& rel) const {
    const WideString w = windows_path(rel);
    return Narrow(w.c_str());
}

void PlatTest::WriteHostFile(const std::string& rel, const std::string& bytes) const {
    const WideString path = windows_path(rel);
    ASSERT_FALSE(path.empty()) << rel << " is not on drive C:";
    make_parent_folders(path);
    // An existing file is replaced, and TearDown deletes it rather than bringing its old bytes
    // back.
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE) << rel;
    DWORD done = 0;
    EXPECT_TRUE(WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr));
    CloseHandle(f);
    // Recorded once the file exists, even if the write came up short, so that TearDown removes it
    // as well.
    written_.push_back(rel);
}

std::string PlatTest::ReadHostFile(const std::string& rel) const { return ReadWholeFile(windows_path(rel)); }

bool PlatTest::HostExists(const std::string& rel) const {
    const WideString path = windows_path(rel);
    // Only attributes are asked for, so a folder counts as existing too.
    return !path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string SampleNarrow(const WCHAR* s) { return Narrow(s); }

const WCHAR kSampleDriverName[] = L"QUMA Sample Driver";
const WCHAR kSamplePrinterName[] = L"QUMA Sample";

bool SampleInstallDriver(SampleInstallLog, std::string* error) {
    if (!WineEnsureSampleDriver(error) || !WineResetSampleDataFiles(error)) return false;
    // A folder left by an earlier call counts as success, which lets this run repeatedly.
    if (!CreateDirectoryW(L"C:\\_quma", nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        *error = "cannot create C:\\_quma, error " + std::to_string(GetLastError());
        return false;
    }
    return true;
}

bool SampleAddPrinter(const WCHAR* printerName, SampleInstallLog, std::string* error) {
    return WineAddSamplePrinter(printerName, error);
}

void SamplePrinterTest::SetUp() {
    WinePrinterTest::SetUp();
    if (steps_ & SAMPLE_PROCESS_STATE) {
        StgInitProcessLocks();
        StgResetPlatformAnswers();
        OptInitContextCache();
        MdlFreeModelList();
    }
}

void SamplePrinterTest::TearDown() {
    // Contexts go first, as they were made on printer_ while the cache and locks were in place;
    // the cache, model list and locks follow, and the base's own TearDown comes last.
    for (DriverContext* ctx : contexts_) OptReleaseContext(ctx, 5);
    contexts_.clear();
    if (steps_ & SAMPLE_PROCESS_STATE) {
        OptPurgeContextCache(1);
        MdlFreeModelList();
        StgFreeProcessLocks();
    }
    WinePrinterTest::TearDown();
}

DriverContext* SamplePrinterTest::Context(uint16_t kind) {
    DriverContext* ctx = OptCreateContextEx(printer_, printer_, nullptr, kind, 0, 0, nullptr);
    EXPECT_NE(ctx, nullptr);
    // Only non-null contexts are kept, so the release loops need no check.
    if (ctx != nullptr) contexts_.push_back(ctx);
    return ctx;
}

DriverContext* SamplePrinterTest::Started(uint16_t kind) {
    DriverContext* ctx = Context(kind);
    if (ctx == nullptr) return nullptr;
    // A failed start is recorded as a test failure but the context is still returned; null means
    // that creation failed. The snapshot comes last so that it holds the values as the start left
    // them.
    EXPECT_EQ(StgStartContextSettings(ctx), 1);
    OptFreeFontCopies(ctx);
    OptSaveInitialValues(ctx);
    return ctx;
}

SamplePrinterTest::Stored SamplePrinterTest::Read(const WCHAR* name) const {
    Stored s;
    DWORD needed = 0;
    // Most values fit the first buffer. For one of 6000 bytes the first call answers
    // ERROR_MORE_DATA with needed at 6000, and the second reads it whole. The bytes are then
    // trimmed to the stored size, or emptied on failure with rc telling why.
    s.bytes.resize(4096);
    s.rc = GetPrinterDataW(printer_, const_cast<LPWSTR>(name), &s.type, s.bytes.data(),
                           static_cast<DWORD>(s.bytes.size()), &needed);
    if (s.rc == ERROR_MORE_DATA) {
        s.bytes.resize(needed);
        s.rc = GetPrinterDataW(printer_, const_cast<LPWSTR>(name), &s.type, s.bytes.data(),
                               static_cast<DWORD>(s.bytes.size()), &needed);
    }
    s.bytes.resize(s.rc == ERROR_SUCCESS ? needed : 0);
    return s;
}

void SamplePrinterTest::Write(const WCHAR* name, DWORD type, const void* data, DWORD size) const {
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(name), type,
                              static_cast<LPBYTE>(const_cast<void*>(data)), size),
              static_cast<DWORD>(ERROR_SUCCESS));
}

WideString SamplePrinterTest::Ini(const WCHAR* section, const WCHAR* key, const WCHAR* file) {
    // Holds 299 characters and the terminator; a longer value comes back cut. A key present with
    // no value gives "", not "<absent>".
    WCHAR text[300] = {};
    GetPrivateProfileStringW(section, key, L"<absent>", text, 300, file);
    return text;
}

WideString SamplePrinterTest::Text(const DriverContext* ctx, uint16_t id) {
    WCHAR text[1100] = {};
    OptGetItemText(ctx, OptFindItem(ctx, id), text);
    return text;
}

ModelImage* TestLoadModelImage(const WCHAR* path) {
    ModelBuild* build = MdlCompileDescriptionFile(path);
    if (build == nullptr) return nullptr;
    uint32_t cbImage = 0;
    ModelImage* image = MdlBuildModelImage(build, &cbImage);
    if (image == nullptr) return nullptr;
    // Zero means failure here, and the image is freed at once. On success the caller owns it and
    // frees it with MdlFreeMemory, as ModelContextTest does.
    if (MdlRelocateModel(image, cbImage) == 0) {
        MdlFreeMemory(image);
        return nullptr;
    }
    return image;
}

void ModelContextTest::SetUp() {
    PlatTest::SetUp();
    ctx_ = TestCreateOptContext();
    ASSERT_NE(ctx_, nullptr);
    // Here zero is success, the reverse of MdlRelocateModel.
    ASSERT_EQ(MdlAllocEvalStack(ctx_), 0);
}

void ModelContextTest::TearDown() {
    // TearDown also runs after a fatal failure in SetUp, when ctx_ may still be null. The context
    // goes before the image it points to.
    if (ctx_ != nullptr) {
        MdlFreeEvalStack(ctx_);
        TestFreeOptContext(ctx_);
        ctx_ = nullptr;
    }
    MdlFreeMemory(image_);
    image_ = nullptr;
    CoreSetFlavour(CoreFlavour::None);
    PlatTest::TearDown();
}

void ModelContextTest::Use(const WCHAR* path) {
    MdlFreeMemory(image_);
    image_ = TestLoadModelImage(path);
    // Set before the assertion, so a failed load leaves the context with a null image instead of
    // the one just freed.
    ctx_->image = image_;
    ASSERT_NE(image_, nullptr) << SampleNarrow(path);
}
