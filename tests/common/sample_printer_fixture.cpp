// The fixtures and the model-image loader of sample_printer_fixture.h.

#include "sample_printer_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "core_flavour.h"
#include "model/mdl_eval.h"
#include "model/mdl_image.h"
#include "plat_test.h"
#include "sample_install.h"
#include "settings/settings.h"

// A failed ASSERT returns from here at once, and the test body is then skipped. Googletest still
// calls TearDown, which works from the lists of what was really made.
void SamplePrinterTest::SetUp() {
    PlatTest::SetUp();
    std::string error;
    ASSERT_TRUE(SampleInstallDriver(nullptr, &error)) << error;
    ASSERT_TRUE(SampleAddPrinter(u"P1", nullptr, &error)) << error;
    // The process state is set up before the printer is opened and before a test can make a
    // context.
    if (steps_ & SAMPLE_PROCESS_STATE) {
        StgInitProcessLocks();
        StgResetPlatformAnswers();
        OptInitContextCache();
        MdlFreeModelList();  // models of an earlier machine root
    }
    if (steps_ & SAMPLE_OPEN_PRINTER) {
        PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
        printer_ = Open(u"P1", &all);
        ASSERT_NE(printer_, nullptr);
    }
}

// Undoes things in order of dependence: contexts were made with printer_, so they are released and
// the cache purged before the handles are closed, and the model list and the locks go after both.
void SamplePrinterTest::TearDown() {
    for (DriverContext* ctx : contexts_) OptReleaseContext(ctx, 5);
    contexts_.clear();
    if (steps_ & SAMPLE_PROCESS_STATE) OptPurgeContextCache(1);
    for (HANDLE h : handles_) ClosePrinter(h);
    handles_.clear();
    if (steps_ & SAMPLE_PROCESS_STATE) {
        MdlFreeModelList();
        StgFreeProcessLocks();
    }
    PlatClearFaults();
    PlatTest::TearDown();
}

HANDLE SamplePrinterTest::Open(const WCHAR* name, PRINTER_DEFAULTSW* defaults) {
    HANDLE h = nullptr;
    // ADD_FAILURE records the failure without returning; the ASSERT macros cannot be used in a
    // function that returns a value.
    if (!OpenPrinterW(const_cast<LPWSTR>(name), &h, defaults)) {
        ADD_FAILURE() << "cannot open printer " << SampleNarrow(name) << ", error " << GetLastError();
        return nullptr;
    }
    handles_.push_back(h);
    return h;
}

// Needs printer_, so a fixture that leaves out SAMPLE_OPEN_PRINTER has to set it before calling
// this.
DriverContext* SamplePrinterTest::Context(uint16_t kind) {
    DriverContext* ctx = OptCreateContextEx(printer_, printer_, nullptr, kind, 0, 0, nullptr);
    EXPECT_NE(ctx, nullptr);
    if (ctx != nullptr) contexts_.push_back(ctx);
    return ctx;
}

DriverContext* SamplePrinterTest::Started(uint16_t kind) {
    DriverContext* ctx = Context(kind);
    if (ctx == nullptr) return nullptr;
    // A failure here is recorded but does not stop the steps below, and the context is still
    // returned.
    EXPECT_EQ(StgStartContextSettings(ctx), 1);
    OptFreeFontCopies(ctx);
    OptSaveInitialValues(ctx);
    return ctx;
}

// The ASSERTs leave only this function; a caller that must not go on has to check for a fatal
// failure itself.
void SamplePrinterTest::InstallBidiDouble(const std::string& answers) const {
    std::ifstream in(std::string(QUMA_BUILD_DIR).append("/modules/bidi/qumabidi.so"), std::ios::binary);
    ASSERT_TRUE(in) << "the bidirectional module double is not built";
    WriteHostFile("C/Windows/System32/spool/drivers/x64/3/qm4man64.dll",
                  std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    // The answers follow directly after the [Log] section, so they must begin with a section
    // header or their keys would fall into [Log].
    WriteHostFile("C/qm4man64.ini", "[Log]\r\nPath=C:\\Windows\\Temp\\bidi.log\r\n" + answers);
    WriteHostFile("C/Windows/Temp/bidi.log", "");
    ASSERT_TRUE(WritePrivateProfileStringW(u"QUMA Sample Driver", u"Models", u"QM Sample",
                                           u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\QM52T419.ini"));
    DWORD needed = 0;
    // The first call passes no buffer and only asks for the size, so its result is not checked.
    GetPrinterW(printer_, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(GetPrinterW(printer_, 2, buffer.data(), needed, &needed));
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
    info->Attributes |= PRINTER_ATTRIBUTE_ENABLE_BIDI;
    // Clears the two pointers so that only the strings and plain fields are written back. The
    // strings in info point into buffer, which must therefore live until SetPrinterW returns.
    info->pDevMode = nullptr;
    info->pSecurityDescriptor = nullptr;
    ASSERT_TRUE(SetPrinterW(printer_, 2, buffer.data(), 0));
}

SamplePrinterTest::Stored SamplePrinterTest::Read(const WCHAR* name) const {
    Stored s;
    DWORD needed = 0;
    s.bytes.resize(4096);
    s.rc = GetPrinterDataW(printer_, const_cast<LPWSTR>(name), &s.type, s.bytes.data(),
                           static_cast<DWORD>(s.bytes.size()), &needed);
    // A value of 5000 bytes does not fit the first 4096, so the call reports ERROR_MORE_DATA with
    // needed at 5000 and is repeated once with that size.
    if (s.rc == ERROR_MORE_DATA) {
        s.bytes.resize(needed);
        s.rc = GetPrinterDataW(printer_, const_cast<LPWSTR>(name), &s.type, s.bytes.data(),
                               static_cast<DWORD>(s.bytes.size()), &needed);
    }
    // Cuts the buffer to the bytes delivered, so tests can compare size and content directly.
    s.bytes.resize(s.rc == ERROR_SUCCESS ? needed : 0);
    return s;
}

void SamplePrinterTest::Write(const WCHAR* name, DWORD type, const void* data, DWORD size) const {
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(name), type,
                              static_cast<LPBYTE>(const_cast<void*>(data)), size),
              static_cast<DWORD>(ERROR_SUCCESS));
}

std::u16string SamplePrinterTest::Ini(const WCHAR* section, const WCHAR* key, const WCHAR* file) {
    // Holds 299 units and the terminator; a longer value comes back cut. The default text tells a
    // missing key from an empty value.
    WCHAR text[300] = {};
    GetPrivateProfileStringW(section, key, u"<absent>", text, 300, file);
    return text;
}

std::u16string SamplePrinterTest::Text(const DriverContext* ctx, uint16_t id) {
    // Zeroed, so the result is an empty string when nothing is written to it.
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
    // Relocation answers 0 on failure, and the image built just before is then freed here.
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
    ASSERT_EQ(MdlAllocEvalStack(ctx_), 0);
}

void ModelContextTest::TearDown() {
    // Null when SetUp failed to make the context, as TearDown runs even then. The evaluation stack
    // is freed through the context and so goes first.
    if (ctx_ != nullptr) {
        MdlFreeEvalStack(ctx_);
        TestFreeOptContext(ctx_);
        ctx_ = nullptr;
    }
    MdlFreeMemory(image_);
    image_ = nullptr;
    CoreSetFlavour(CoreFlavour::None);
    PlatClearFaults();
    PlatTest::TearDown();
}

void ModelContextTest::Use(const WCHAR* path) {
    // Frees the former image, so pointers a test took from it are invalid after this call.
    MdlFreeMemory(image_);
    image_ = TestLoadModelImage(path);
    // Assigned before the check, so after a failed compile the context holds null and not the
    // freed image.
    ctx_->image = image_;
    ASSERT_NE(image_, nullptr) << SampleNarrow(path);
}
