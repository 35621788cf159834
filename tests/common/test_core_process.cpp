// Process attach and detach of the shared core: in this program's own copy,
// and in the three driver libraries loaded together into one process.

#include <elf.h>

#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core_process.h"
#include "plat_fixture.h"
#include "plat_test.h"
#include "settings/settings.h"
#include "windows.h"

namespace {

// The link-time address of a symbol in a shared library's full symbol table
// (local symbols included), or 0. The libraries hide their core's globals;
// like a debugger, the test finds them here and reads them in the loaded
// image at module base + this address.
uint64_t symbol_address(const std::string& file, const char* name) {
    auto fits = [&file](uint64_t off, uint64_t size) { return off <= file.size() && size <= file.size() - off; };
    Elf64_Ehdr eh;
    if (!fits(0, sizeof eh)) return 0;
    std::memcpy(&eh, file.data(), sizeof eh);
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64) return 0;
    if (eh.e_shentsize != sizeof(Elf64_Shdr) || !fits(eh.e_shoff, uint64_t{eh.e_shnum} * sizeof(Elf64_Shdr))) return 0;
    std::vector<Elf64_Shdr> sections(eh.e_shnum);
    std::memcpy(sections.data(), file.data() + eh.e_shoff, sections.size() * sizeof(Elf64_Shdr));
    for (const Elf64_Shdr& sh : sections) {
        if (sh.sh_type != SHT_SYMTAB || sh.sh_link >= sections.size() || sh.sh_entsize != sizeof(Elf64_Sym)) continue;
        const Elf64_Shdr& strtab = sections[sh.sh_link];
        if (!fits(sh.sh_offset, sh.sh_size) || !fits(strtab.sh_offset, strtab.sh_size)) return 0;
        for (uint64_t at = 0; at + sizeof(Elf64_Sym) <= sh.sh_size; at += sizeof(Elf64_Sym)) {
            Elf64_Sym sym;
            std::memcpy(&sym, file.data() + sh.sh_offset + at, sizeof sym);
            if (sym.st_name >= strtab.sh_size) continue;
            // An optimised build may keep a one-member global as its member,
            // named with ".0" after the global's name (the same address).
            const std::string_view symName(file.data() + strtab.sh_offset + sym.st_name,
                                           strnlen(file.data() + strtab.sh_offset + sym.st_name,
                                                   strtab.sh_size - sym.st_name));
            if (symName == name || symName == std::string(name) + ".0") return sym.st_value;
        }
    }
    return 0;
}

// The core's globals (anonymous namespace) by their mangled names.
const char kFlavourSymbol[] = "_ZN12_GLOBAL__N_19g_flavourE";
const char kCacheLocksSymbol[] = "_ZN12_GLOBAL__N_112g_cacheLocksE";

struct DriverLibrary {
    const char* built;        // under the build folder
    const WCHAR* windowsName;
    CoreFlavour flavour;
};

const DriverLibrary kLibraries[] = {
    {"/exclude/qumaexc.so", u"qumaexc.dll", CoreFlavour::Api},
    {"/ui64/qumaui.so", u"qumaui.dll", CoreFlavour::Interface},
    {"/gr64/qumagr.so", u"qumagr.dll", CoreFlavour::Renderer},
};

// A loaded library and where its core's globals are.
struct Loaded {
    HMODULE module = nullptr;
    const CoreFlavour* flavour = nullptr;
    const ContextCacheLocks* locks = nullptr;
};

class CoreProcess : public PlatTest {
protected:
    void TearDown() override {
        StgFreeProcessLocks();
        PlatTest::TearDown();
    }

    // Installs a built library into the driver directory, as the host program
    // does, and loads it by its Windows path.
    Loaded Load(const DriverLibrary& lib) {
        Loaded out;
        const std::string built = std::string(QUMA_BUILD_DIR) + lib.built;
        std::ifstream in(built, std::ios::binary);
        EXPECT_TRUE(in) << built << " is not built";
        if (!in) return out;
        // One read of the whole file: a character-by-character copy of a
        // sanitizer build's library takes tens of seconds.
        in.seekg(0, std::ios::end);
        std::string bytes(static_cast<size_t>(in.tellg()), '\0');
        in.seekg(0);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        EXPECT_TRUE(in) << built << " could not be read";
        std::string name;
        for (const WCHAR* c = lib.windowsName; *c != 0; ++c) name += static_cast<char>(*c);
        WriteHostFile("C/Windows/System32/spool/drivers/x64/3/" + name, bytes);
        std::u16string path = std::u16string(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\") + lib.windowsName;
        out.module = LoadLibraryW(path.c_str());
        EXPECT_NE(out.module, nullptr) << name << ": error " << GetLastError();
        const uint64_t flavourAt = symbol_address(bytes, kFlavourSymbol);
        const uint64_t locksAt = symbol_address(bytes, kCacheLocksSymbol);
        EXPECT_NE(flavourAt, 0u);
        EXPECT_NE(locksAt, 0u);
        if (out.module == nullptr || flavourAt == 0 || locksAt == 0) return out;
        const auto* base = reinterpret_cast<const char*>(out.module);
        out.flavour = reinterpret_cast<const CoreFlavour*>(base + flavourAt);
        out.locks = reinterpret_cast<const ContextCacheLocks*>(base + locksAt);
        return out;
    }
};

// Both locks created with their spin count, or both gone.
void expect_locks(const ContextCacheLocks* locks, uint32_t state) {
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(locks[i].state, state);
        if (state == 1) {
            EXPECT_NE(locks[i].section.LockSemaphore, nullptr);
            EXPECT_EQ(locks[i].section.SpinCount, CACHE_LOCK_SPIN_COUNT);
        } else {
            EXPECT_EQ(locks[i].section.LockSemaphore, nullptr);
        }
    }
}

TEST_F(CoreProcess, AttachAndDetachOfThisCopy) {
    StgFreeProcessLocks();
    const CoreFlavour before = CoreGetFlavour();
    ASSERT_TRUE(CoreProcessAttach(CoreFlavour::Api, nullptr));
    EXPECT_TRUE(CoreIsProcessAttached());
    EXPECT_EQ(CoreGetFlavour(), CoreFlavour::Api);
    EXPECT_EQ(StgGetCacheLockState(1), 1u);
    EXPECT_EQ(StgGetCacheLockState(2), 1u);
    EXPECT_EQ(StgGetSettingsMutexHandle(), nullptr);

    // A second attach keeps what the first made: a held lock stays held.
    StgEnterCacheLock(1);
    ASSERT_TRUE(CoreProcessAttach(CoreFlavour::Api, nullptr));
    EXPECT_EQ(StgGetCacheLockState(1), 1u);
    StgLeaveCacheLock(1);

    StgLockSettings(nullptr);
    StgUnlockSettings(nullptr);
    HANDLE mutex = StgGetSettingsMutexHandle();
    ASSERT_NE(mutex, nullptr);

    ASSERT_TRUE(CoreProcessDetach());
    EXPECT_FALSE(CoreIsProcessAttached());
    EXPECT_EQ(StgGetCacheLockState(1), 0u);
    EXPECT_EQ(StgGetCacheLockState(2), 0u);
    EXPECT_EQ(StgGetSettingsMutexHandle(), nullptr);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_FAILED);  // the handle was closed
    EXPECT_TRUE(CoreProcessDetach());                      // a second detach does nothing
    CoreSetFlavour(before);
}

TEST_F(CoreProcess, EachLibraryHasItsOwnCoreState) {
    const CoreFlavour ours = CoreGetFlavour();
    Loaded loaded[3];
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        loaded[i] = Load(kLibraries[i]);
        ASSERT_NE(loaded[i].locks, nullptr);
        EXPECT_EQ(*loaded[i].flavour, kLibraries[i].flavour);
        expect_locks(loaded[i].locks, 1);
    }
    EXPECT_EQ(CoreGetFlavour(), ours);  // nothing reached this program's copy
    EXPECT_NE(loaded[0].locks, loaded[1].locks);
    EXPECT_NE(loaded[1].locks, loaded[2].locks);
    EXPECT_NE(loaded[0].locks[0].section.LockSemaphore, loaded[1].locks[0].section.LockSemaphore);

    // The loader's detach call to one library frees its locks only; its
    // attach makes them again.
    typedef BOOL (*DllMainProc)(HINSTANCE, DWORD, LPVOID);
    auto dllMain = reinterpret_cast<DllMainProc>(reinterpret_cast<void*>(GetProcAddress(loaded[0].module, "DllMain")));
    ASSERT_NE(dllMain, nullptr);
    EXPECT_TRUE(dllMain(loaded[0].module, DLL_PROCESS_DETACH, nullptr));
    expect_locks(loaded[0].locks, 0);
    expect_locks(loaded[1].locks, 1);
    expect_locks(loaded[2].locks, 1);
    EXPECT_TRUE(dllMain(loaded[0].module, DLL_PROCESS_ATTACH, nullptr));
    expect_locks(loaded[0].locks, 1);
    EXPECT_EQ(*loaded[0].flavour, CoreFlavour::Api);

    for (int i = 2; i >= 0; --i) EXPECT_TRUE(FreeLibrary(loaded[i].module));
}

}  // namespace
