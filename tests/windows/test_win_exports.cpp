// The Windows DLLs as the loader sees them: each loads with LoadLibraryW,
// its export directory names exactly the entry points of its DEF file (the
// list the Linux export tests read too), each of them is found by
// GetProcAddress, and it imports system DLLs only (the C and C++ runtimes
// are linked in). The renderer's DrvEnableDriver hands the engine the DDI
// table of the Linux build, entry for entry.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "gr_ddi_order.h"
#include "win_paths.h"

namespace {

// A DLL of the build: its file, its DEF file (none for the resource module).
struct Library {
    const char* built;
    const char* defFile;
};
const Library kLibraries[] = {
    {"gr64/qumagr.dll", "gr64/qumagr.def"},
    {"ui64/qumaui.dll", "ui64/qumaui.def"},
    {"exclude/qumaexc.dll", "exclude/qumaexc.def"},
    {"models/sample/qx622dus.dll", nullptr},
};

// The loaded image's headers; null when the module is not a PE32+ image.
const IMAGE_NT_HEADERS64* nt_headers(HMODULE m) {
    const auto* base = reinterpret_cast<const BYTE*>(m);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return nullptr;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) return nullptr;
    return nt;
}

// The names of the module's export directory (exports by ordinal only
// show as "#ordinal").
std::vector<std::string> exported_names(HMODULE m) {
    std::vector<std::string> names;
    const IMAGE_NT_HEADERS64* nt = nt_headers(m);
    if (nt == nullptr) return {"<not a PE32+ image>"};
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (dir.VirtualAddress == 0 || dir.Size == 0) return names;
    const auto* base = reinterpret_cast<const BYTE*>(m);
    const auto* exp = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    const auto* nameRvas = reinterpret_cast<const DWORD*>(base + exp->AddressOfNames);
    for (DWORD i = 0; i < exp->NumberOfNames; ++i) names.emplace_back(reinterpret_cast<const char*>(base + nameRvas[i]));
    for (DWORD i = exp->NumberOfNames; i < exp->NumberOfFunctions; ++i)
        names.push_back("#" + std::to_string(exp->Base + i));
    return names;
}

// The DLL names of the module's import directory.
std::vector<std::string> imported_dlls(HMODULE m) {
    std::vector<std::string> names;
    const IMAGE_NT_HEADERS64* nt = nt_headers(m);
    if (nt == nullptr) return {"<not a PE32+ image>"};
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0) return names;
    const auto* base = reinterpret_cast<const BYTE*>(m);
    for (const auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name != 0; ++d)
        names.emplace_back(reinterpret_cast<const char*>(base + d->Name));
    return names;
}

bool is_system_dll(const std::string& name) {
    WCHAR dir[MAX_PATH] = {};
    const UINT n = GetSystemDirectoryW(dir, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return false;
    WideString path = WideString(dir) + L"\\";
    for (char c : name) path.push_back(static_cast<WCHAR>(static_cast<unsigned char>(c)));
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class LoadedLibrary {
public:
    explicit LoadedLibrary(const WideString& path) : m_(LoadLibraryW(path.c_str())) {}
    ~LoadedLibrary() {
        if (m_ != nullptr) FreeLibrary(m_);
    }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;
    HMODULE get() const { return m_; }

private:
    HMODULE m_;
};

TEST(WinExports, EachLibraryExportsExactlyItsDefFile) {
    for (const Library& lib : kLibraries) {
        SCOPED_TRACE(lib.built);
        LoadedLibrary m(BuiltFile(lib.built));
        ASSERT_NE(m.get(), nullptr) << "LoadLibraryW failed, error " << GetLastError();
        std::vector<std::string> expected;
        if (lib.defFile != nullptr) {
            expected = DefFileExports(SourceFile(lib.defFile));
            ASSERT_FALSE(expected.empty()) << lib.defFile;
        }
        std::vector<std::string> exported = exported_names(m.get());
        std::sort(expected.begin(), expected.end());
        std::sort(exported.begin(), exported.end());
        EXPECT_EQ(exported, expected);
        for (const std::string& name : expected)
            EXPECT_NE(GetProcAddress(m.get(), name.c_str()), nullptr) << name;
    }
}

TEST(WinExports, LibrariesImportSystemDllsOnly) {
    for (const Library& lib : kLibraries) {
        SCOPED_TRACE(lib.built);
        LoadedLibrary m(BuiltFile(lib.built));
        ASSERT_NE(m.get(), nullptr);
        for (const std::string& dll : imported_dlls(m.get())) EXPECT_TRUE(is_system_dll(dll)) << dll;
    }
}

// The rows of models/sample/ui_strings.csv: {id, text} (UTF-8 text, a
// quoted field may hold commas and doubled quotes; backslash escapes).
std::vector<std::pair<UINT, std::string>> ui_strings() {
    std::vector<std::pair<UINT, std::string>> rows;
    std::istringstream in(ReadWholeFile(SourceFile("models/sample/ui_strings.csv")));
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (header) {
            header = false;
            continue;
        }
        const size_t comma = line.find(',');
        std::string text;
        size_t at = comma + 1;
        if (at < line.size() && line[at] == '"') {
            for (++at; at < line.size(); ++at) {
                if (line[at] == '"' && at + 1 < line.size() && line[at + 1] == '"') {
                    text += '"';
                    ++at;
                } else if (line[at] == '"') {
                    break;
                } else {
                    text += line[at];
                }
            }
        } else {
            text = line.substr(at, line.find(',', at) - at);
        }
        // "\n" is a line break and "\\" one backslash, as the generator reads them.
        std::string unescaped;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
                unescaped += text[i + 1] == 'n' ? '\n' : '\\';
                ++i;
            } else {
                unescaped += text[i];
            }
        }
        rows.emplace_back(static_cast<UINT>(std::stoul(line.substr(0, comma))), unescaped);
    }
    return rows;
}

TEST(WinExports, ResourceModuleHoldsEverySampleString) {
    // Loaded as data, as the interface library loads it for its texts.
    HMODULE m = LoadLibraryExW(BuiltFile("models/sample/qx622dus.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(m, nullptr) << GetLastError();
    const auto rows = ui_strings();
    ASSERT_GT(rows.size(), 100u);
    for (const auto& [id, text] : rows) {
        SCOPED_TRACE(id);
        WCHAR wide[1100] = {};
        const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                          wide, 1100);
        ASSERT_GT(n, 0);
        WCHAR loaded[1100] = {};
        EXPECT_EQ(LoadStringW(m, id, loaded, 1100), n);
        EXPECT_EQ(WideString(loaded), WideString(wide, n));
    }
    WCHAR none[8] = {};
    EXPECT_EQ(LoadStringW(m, 65535, none, 8), 0);  // not in the table
    FreeLibrary(m);
}

// The renderer's entry table, read through DrvEnableDriver as the graphics
// engine does: version, count and the DDI index of every row.
struct DrvFn {
    ULONG iFunc;
    void* pfn;
};
struct DrvEnableData {
    ULONG iDriverVersion;
    ULONG c;
    DrvFn* pdrvfn;
};
static_assert(sizeof(DrvEnableData) == 16, "the engine's DRVENABLEDATA");
using EnableDriverFn = BOOL(WINAPI*)(ULONG, ULONG, DrvEnableData*);

TEST(WinExports, EnableDriverAnswersTheLinuxDdiTable) {
    LoadedLibrary m(BuiltFile("gr64/qumagr.dll"));
    ASSERT_NE(m.get(), nullptr) << GetLastError();
    auto enable = reinterpret_cast<EnableDriverFn>(reinterpret_cast<void (*)()>(GetProcAddress(m.get(), "DrvEnableDriver")));
    ASSERT_NE(enable, nullptr);
    DrvEnableData ded{};
    SetLastError(0);
    EXPECT_FALSE(enable(0x2FFFF, sizeof ded, &ded));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_DRIVER_LEVEL));
    ASSERT_TRUE(enable(0x30100, sizeof ded, &ded));
    EXPECT_EQ(ded.iDriverVersion, 0x00030101u);
    ASSERT_EQ(ded.c, std::size(kGrDdiOrder));
    for (ULONG i = 0; i < ded.c; ++i) {
        EXPECT_EQ(ded.pdrvfn[i].iFunc, kGrDdiOrder[i]) << i;
        EXPECT_NE(ded.pdrvfn[i].pfn, nullptr) << i;
    }
}

}  // namespace
