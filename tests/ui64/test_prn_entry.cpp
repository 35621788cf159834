// The exports of qumaui and what every entry shares: the export tables of
// the built libraries against their DEF files, process detach, the size queries of the document
// properties (directly and through the spooler), the context table, the
// environment items, the direct device-mode readers and the platform and
// printer queries.

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "plat_test.h"
#include "option/opt_modules.h"
#include "ui_fixture.h"

namespace {

// The defined global functions of a shared library's dynamic symbol table
// whose names are not C++ mangled (the library's own C exports).
std::set<std::string> c_exports(const std::string& file) {
    // Input that is too short, lacks the ELF magic or has section headers of another size gives an
    // empty set. The comparison with the DEF list then fails in the test, and nothing is read past
    // the end of the bytes.
    std::set<std::string> names;
    // Subtracts instead of adding, because off + size could wrap around for a huge size and pass.
    // With a file of 100 bytes, off 90 and size 20, the test is 20 <= 10 and fails.
    auto fits = [&file](uint64_t off, uint64_t size) { return off <= file.size() && size <= file.size() - off; };
    Elf64_Ehdr eh;
    if (!fits(0, sizeof eh)) return names;
    std::memcpy(&eh, file.data(), sizeof eh);
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_shentsize != sizeof(Elf64_Shdr) ||
        !fits(eh.e_shoff, uint64_t{eh.e_shnum} * sizeof(Elf64_Shdr)))
        return names;
    // The headers are copied out rather than read through a cast pointer, since the bytes of a
    // string need not be aligned for Elf64_Shdr.
    std::vector<Elf64_Shdr> sections(eh.e_shnum);
    std::memcpy(sections.data(), file.data() + eh.e_shoff, sections.size() * sizeof(Elf64_Shdr));
    for (const Elf64_Shdr& sh : sections) {
        // For a dynamic symbol table sh_link is the index of the section that holds its names, so
        // it must be in range before it is used below.
        if (sh.sh_type != SHT_DYNSYM || sh.sh_link >= sections.size()) continue;
        const Elf64_Shdr& strtab = sections[sh.sh_link];
        if (!fits(sh.sh_offset, sh.sh_size) || !fits(strtab.sh_offset, strtab.sh_size)) return names;
        // Only whole entries are read. An Elf64_Sym takes 24 bytes, so a section of 50 bytes gives
        // the entries at 0 and 24, and the last 2 bytes are ignored.
        for (uint64_t at = 0; at + sizeof(Elf64_Sym) <= sh.sh_size; at += sizeof(Elf64_Sym)) {
            Elf64_Sym sym;
            std::memcpy(&sym, file.data() + sh.sh_offset + at, sizeof sym);
            // SHN_UNDEF marks what the library imports, so those names must not count as exports.
            // Data symbols and weak or local functions are dropped too, and a name offset outside
            // the string table skips the entry.
            if (sym.st_shndx == SHN_UNDEF || ELF64_ST_TYPE(sym.st_info) != STT_FUNC ||
                ELF64_ST_BIND(sym.st_info) != STB_GLOBAL || sym.st_name >= strtab.sh_size)
                continue;
            // Reads up to the first NUL. The scan ends inside the string even if the table lacks a
            // terminator, because std::string keeps one after its last character.
            std::string name(file.data() + strtab.sh_offset + sym.st_name);
            if (name.compare(0, 2, "_Z") != 0) names.insert(name);
        }
    }
    return names;
}

// The names a DEF file exports: the first word of each line after EXPORTS,
// comments (from ';') and blank lines left out.
std::set<std::string> def_exports(const std::string& path) {
    std::set<std::string> names;
    std::ifstream in(path);
    // An unreadable DEF file is recorded as a failure but does not stop the function, which then
    // returns an empty set.
    EXPECT_TRUE(in) << path;
    bool exports = false;
    for (std::string line; std::getline(in, line);) {
        // Without a ';' find gives npos, and substr then keeps the whole line.
        line = line.substr(0, line.find(';'));
        const size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos) continue;
        // If the word runs to the end of the line, the length is computed from npos and substr
        // cuts it to what is left. Counting '\r' as a blank gives the same words for files with
        // CRLF line ends.
        const std::string word = line.substr(start, line.find_first_of(" \t\r", start) - start);
        // The line with EXPORTS itself only turns the flag on and is not added. Lines before it
        // are compared with that word and dropped.
        if (exports)
            names.insert(word);
        else
            exports = word == "EXPORTS";
    }
    return names;
}

class PrnEntry : public UiPrinterTest {};

// Each library exports exactly the entry points its DEF file lists, the
// list the Windows build links with.
TEST_F(PrnEntry, EachLibraryExportsExactlyItsDefFile) {
    // The count pins the length of each DEF list. Comparing the two sets alone would still pass if
    // an entry vanished from the DEF file and the library together.
    const struct {
        const char* built;
        const char* def;
        size_t count;
    } kLibraries[] = {
        {"ui64/qumaui.so", "ui64/qumaui.def", 12},
        {"gr64/qumagr.so", "gr64/qumagr.def", 4},
        {"exclude/qumaexc.so", "exclude/qumaexc.def", 25},
    };
    for (const auto& lib : kLibraries) {
        SCOPED_TRACE(lib.built);
        const std::set<std::string> listed = def_exports(std::string(QUMA_SOURCE_DIR) + "/" + lib.def);
        EXPECT_EQ(listed.size(), lib.count);
        EXPECT_EQ(listed.count("DllMain"), 1u);
        // def_exports takes a path but c_exports takes the bytes of the library. Comparing whole
        // sets catches an export that is missing as well as one that is not listed.
        EXPECT_EQ(c_exports(BuiltFile(lib.built)), listed);
    }
}

TEST_F(PrnEntry, DetachFreesParkedContextsBeforeTheLocks) {
    // The handle is an arbitrary value that is only compared, to show that attach records it for
    // PrnGetModuleHandle.
    PrnDllMain(reinterpret_cast<HINSTANCE>(0x1000), DLL_PROCESS_ATTACH, nullptr);
    EXPECT_EQ(PrnGetModuleHandle(), reinterpret_cast<HINSTANCE>(0x1000));
    DriverContext* ctx = PrnCreateContextFor(PRN_CTX_SHEET, printer_, 0, nullptr);
    ASSERT_NE(ctx, nullptr);
    PrnReleaseContextFor(PRN_CTX_SHEET, ctx);  // parked in cache 2
    DriverContext* caps = PrnCreateContextFor(PRN_CTX_DEVCAPS, printer_, 0, nullptr);
    ASSERT_NE(caps, nullptr);
    PrnReleaseContextFor(PRN_CTX_DEVCAPS, caps);  // parked in cache 1
    // Shows that the lock exists before the detach; without this the zero expected afterwards
    // would prove nothing.
    EXPECT_EQ(StgGetCacheLockState(1), 1u);
    EXPECT_TRUE(PrnDllMain(nullptr, DLL_PROCESS_DETACH, nullptr));
    // The locks went, and before them both parked contexts (the leak check
    // would see them; a purge finds nothing).
    EXPECT_EQ(StgGetCacheLockState(1), 0u);
    EXPECT_EQ(StgGetCacheLockState(2), 0u);
    EXPECT_EQ(OptPurgeContextCache(1), 0);
    EXPECT_EQ(PrnGetModuleHandle(), nullptr);
    EXPECT_TRUE(PrnDllMain(nullptr, DLL_THREAD_ATTACH, nullptr));
}

TEST_F(PrnEntry, DocumentPropertiesAnswerTheDevmodeSize) {
    DOCUMENTPROPERTYHEADER header{};
    header.cbSize = sizeof header;
    header.hPrinter = printer_;
    header.pszPrinterName = const_cast<LPWSTR>(u"P1");
    // The size comes back twice, as the return value and in cbOut. 1236 is the 220 bytes of the
    // public part plus 1016 driver bytes, the same figures DirectReadersStayInsideTheDevmode uses.
    EXPECT_EQ(PrnDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&header)), 1236);
    EXPECT_EQ(header.cbOut, 1236u);
    // fMode 0 answers the size even with both device modes given.
    std::vector<BYTE> in(1236, 0x5A), out(1236, 0xA5);
    // Cleared so that the check after the next call proves cbOut was written again and is not left
    // over from the first call.
    header.cbOut = 0;
    header.pdmIn = reinterpret_cast<PDEVMODEW>(in.data());
    header.pdmOut = reinterpret_cast<PDEVMODEW>(out.data());
    EXPECT_EQ(PrnDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&header)), 1236);
    EXPECT_EQ(header.cbOut, 1236u);
    // The fill pattern must survive, which shows that a size query writes nothing to the output
    // device mode.
    EXPECT_EQ(out, std::vector<BYTE>(1236, 0xA5));
    EXPECT_EQ(PrnDocumentPropertySheets(nullptr, 0), -1);  // no header
    auto* outDm = reinterpret_cast<PDEVMODEW>(out.data());
    auto* inDm = reinterpret_cast<PDEVMODEW>(in.data());
    EXPECT_EQ(PrnDocumentProperties(nullptr, printer_, nullptr, outDm, inDm, 0), 1236);
    // DM_COPY asks for a copy, but with no output buffer the call still answers the size.
    EXPECT_EQ(PrnDocumentProperties(nullptr, printer_, nullptr, nullptr, inDm, DM_COPY), 1236);
    EXPECT_EQ(PrnAdvancedDocumentProperties(nullptr, printer_, nullptr, nullptr, inDm), 1236);
    EXPECT_EQ(out, std::vector<BYTE>(1236, 0xA5));
}

TEST_F(PrnEntry, TheSpoolerReachesTheDriverForTheSize) {
    // DocumentPropertiesW loads the installed qumaui.dll and calls its export.
    EXPECT_EQ(DocumentPropertiesW(nullptr, printer_, const_cast<LPWSTR>(u"P1"), nullptr, nullptr, 0), 1236);
    // With a null handle the printer has to be found by its name alone.
    EXPECT_EQ(DocumentPropertiesW(nullptr, nullptr, const_cast<LPWSTR>(u"P1"), nullptr, nullptr, 0), 1236);
    EXPECT_EQ(GetModuleHandleW(u"qumaui.dll"), nullptr);  // freed again
    // Without its library the printer cannot answer.
    PlatSetModuleMissing(u"qumaui.dll", TRUE);
    EXPECT_EQ(DocumentPropertiesW(nullptr, printer_, const_cast<LPWSTR>(u"P1"), nullptr, nullptr, 0), -1);
    // Put back before the next call, so that its failure comes from the unknown printer name and
    // not from the absent library.
    PlatSetModuleMissing(u"qumaui.dll", FALSE);
    EXPECT_EQ(DeviceCapabilitiesW(u"No such printer", nullptr, DC_SIZE, nullptr, nullptr), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
}

TEST_F(PrnEntry, ContextsFollowTheParameterTable) {
    // Each row gives the mode, kind and mutex use that a caller code must produce in the work
    // data. The two conversion callers are the ones that run without the mutex.
    const struct {
        PrnContextCaller caller;
        uint32_t mode;
        uint16_t kind;
        uint32_t useMutex;
    } cases[] = {
        {PRN_CTX_SHEET, CTX_MODE_UI, 0, 1},
        {PRN_CTX_DOCPROPS_NO_UI, CTX_MODE_DOCPROPS, 0, 1},
        {PRN_CTX_DEVCAPS, CTX_MODE_DEVCAPS, 0, 1},
        {PRN_CTX_CONVERT_INSTALLED, CTX_MODE_UI, 0, 0},
        {PRN_CTX_CONVERT_SETUP, CTX_MODE_UI, 0, 0},
        {PRN_CTX_EVENTS, CTX_MODE_UI, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caller);
        DriverContext* ctx = PrnCreateContextFor(c.caller, printer_, DM_COPY, nullptr);
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(ctx->work->mode, c.mode);
        EXPECT_EQ(ctx->work->kind, c.kind);
        EXPECT_EQ(ctx->work->useMutex, c.useMutex);
        OptReleaseContext(ctx, 5);
    }
    // The count value is not a caller, so it yields null instead of a context.
    EXPECT_EQ(PrnCreateContextFor(PRN_CTX_CALLER_COUNT, printer_, 0, nullptr), nullptr);
    // During a set-up this thread's contexts keep their settings in the common folder.
    {
        // The set-up lasts as long as this object lives. The inner block ends it, which is why the
        // query after the block must answer 0.
        PrnSetupScope setup;
        EXPECT_EQ(PrnIsSetupInProgress(), 1u);
        DriverContext* ctx = PrnCreateContextWithFlags(printer_, 0x300, CTX_MODE_UI);
        ASSERT_NE(ctx, nullptr);
        // The call asked for CTX_MODE_UI only; the common settings flag is added because a set-up
        // is in progress.
        EXPECT_EQ(ctx->work->mode, CTX_MODE_UI | CTX_MODE_COMMON_SETTINGS);
        OptReleaseContext(ctx, 5);
    }
    EXPECT_EQ(PrnIsSetupInProgress(), 0u);
}

TEST_F(PrnEntry, EnvironmentItemsRoundTripDevmodeBytes1218To1235) {
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    // This is the live storage of the context and not a copy: items set through the functions show
    // up here, and a byte written here is read back by PrnGetEnvItem.
    uint8_t* block = OptGetValueBlock(ctx);
    for (uint16_t id = PRN_ENV_FIRST; id <= PRN_ENV_LAST; ++id) {
        SCOPED_TRACE(id);
        // The ids map to consecutive bytes: the first to 1218, the second to 1219, and the last to
        // 1235, the final byte of a 1236-byte device mode.
        const size_t at = 1218 + (id - PRN_ENV_FIRST);
        ASSERT_TRUE(PrnSetEnvItem(ctx, id));
        EXPECT_EQ(block[at], 1);
        EXPECT_EQ(PrnGetEnvItem(ctx, id), 1);
        block[at] = 0x37;  // a byte from a device mode is read as it is
        EXPECT_EQ(PrnGetEnvItem(ctx, id), 0x37);
        ASSERT_TRUE(PrnClearEnvItem(ctx, id));
        EXPECT_EQ(block[at], 0);
    }
    // Ids just outside the range are refused, and reading one answers 0. Without the range check
    // an id past the end would address a byte beyond the device mode.
    EXPECT_FALSE(PrnSetEnvItem(ctx, 704));
    EXPECT_FALSE(PrnSetEnvItem(ctx, 723));
    EXPECT_EQ(PrnGetEnvItem(ctx, 723), 0);
}

TEST_F(PrnEntry, DirectReadersStayInsideTheDevmode) {
    std::vector<BYTE> dm(1236, 0);
    DEVMODEW head{};
    head.dmSize = 220;
    head.dmDriverExtra = 1016;
    // dmColor is a signed 16-bit field, so a negative value shows that the reader keeps the sign.
    head.dmColor = -2;
    std::memcpy(dm.data(), &head, sizeof head);
    // Offsets 810 and 446 lie in the driver's part, beyond the 220 bytes copied from head.
    dm[810] = 0x81;
    dm[446] = 3;
    auto* devmode = reinterpret_cast<DEVMODEW*>(dm.data());
    EXPECT_EQ(PrnGetMachineTypeByte(devmode), 0x81);
    EXPECT_EQ(PrnGetNupPostKind(devmode), 3);
    EXPECT_EQ(PrnGetDevmodeColor(devmode), -2);
    // The private part starts dmSize bytes into the device mode, not at a fixed offset.
    EXPECT_EQ(PrnGetPrivateDevmodePart(devmode), dm.data() + 220);
    // A device mode that ends before a byte answers 0 for it.
    devmode->dmDriverExtra = 810 - 220;
    // The sizes now add up to 220 + 590 = 810, so the valid offsets are 0 to 809 and byte 810 is
    // the first one outside. Byte 446 is still inside and keeps its answer.
    EXPECT_EQ(PrnGetMachineTypeByte(devmode), 0);
    EXPECT_EQ(PrnGetNupPostKind(devmode), 3);
    devmode->dmDriverExtra = 0;
    // dmColor starts at offset 92, so a public part of 92 bytes ends just before it. With
    // dmDriverExtra at 0 there is no private part either, and the reader answers null instead of a
    // pointer to the end.
    devmode->dmSize = 92;
    EXPECT_EQ(PrnGetDevmodeColor(devmode), 0);
    EXPECT_EQ(PrnGetPrivateDevmodePart(devmode), nullptr);
    EXPECT_EQ(PrnGetMachineTypeByte(nullptr), 0);
}

TEST_F(PrnEntry, PlatformQueries) {
    // Each row sets all three version values, so nothing carries over from the row before. Version
    // 5.1 is neither after NT 5 nor Windows 2000: the first query needs a higher major number and
    // the other two need minor 0.
    const struct {
        const char* major;
        const char* minor;
        const char* servicePack;
        BOOL after5, before4, sp4;
    } cases[] = {
        {"5", "0", "Service Pack 3", FALSE, TRUE, FALSE},
        {"5", "0", "Service Pack 4", FALSE, FALSE, TRUE},
        {"5", "0", "", FALSE, TRUE, FALSE},
        {"5", "1", "Service Pack 2", FALSE, FALSE, FALSE},
        {"6", "1", "Service Pack 1", TRUE, FALSE, FALSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.major) + "." + c.minor + " " + c.servicePack);
        PlatSetProfileValue("OSMajor", c.major);
        PlatSetProfileValue("OSMinor", c.minor);
        PlatSetProfileValue("CSDVersion", c.servicePack);
        EXPECT_EQ(PrnIsOsAfterNt5(), c.after5);
        EXPECT_EQ(PrnIsWin2000BeforeSp4(), c.before4);
        EXPECT_EQ(PrnIsWin2000Sp4(), c.sp4);
    }
    // Both the folder and the file name must match, without regard to case. An explorer.exe
    // outside the Windows folder is not the shell.
    const struct {
        const WCHAR* image;
        BOOL shell;
    } images[] = {
        {u"C:\\Windows\\explorer.exe", TRUE},
        {u"c:\\WINDOWS\\EXPLORER.EXE", TRUE},
        {u"C:\\Tools\\explorer.exe", FALSE},
        {u"C:\\Windows\\notepad.exe", FALSE},
    };
    for (const auto& i : images) {
        PlatSetProcessImagePath(i.image);
        EXPECT_EQ(PrnIsShellProcess(), i.shell) << Narrow(i.image);
    }
    // Only index 1 is on. The array has ten entries to match the loop bound below.
    const BOOL switches[] = {FALSE, TRUE, FALSE, FALSE, FALSE, FALSE, FALSE, FALSE, FALSE, FALSE};
    for (uint32_t index = 0; index < 10; ++index) EXPECT_EQ(PrnIsBuildStepSwitchOn(index), switches[index]) << index;
    EXPECT_FALSE(PrnIsGenericTrayLabelSwitchOn());
}

TEST_F(PrnEntry, PrinterQueries) {
    PRINTER_INFO_2W info{};
    info.pPrinterName = const_cast<LPWSTR>(u"P1");
    // No recorded name: changed; a recorded name compares without case.
    EXPECT_TRUE(PrnHasPrinterNameChanged(printer_, &info));
    // The sizes passed to Write are bytes including the terminator: "p1" is 3 characters of 2
    // bytes, so 6, and "Old name" is 9 characters, so 18.
    Write(u"QUMAPrinterName", REG_SZ, u"p1", 6);
    EXPECT_FALSE(PrnHasPrinterNameChanged(printer_, &info));
    Write(u"QUMAPrinterName", REG_SZ, u"Old name", 18);
    EXPECT_TRUE(PrnHasPrinterNameChanged(printer_, &info));
    EXPECT_FALSE(PrnHasPrinterNameChanged(printer_, nullptr));
    // A client connection never reports a change, nor does a printer whose
    // data names a client.
    info.pServerName = const_cast<LPWSTR>(u"\\\\server");
    // The recorded name is still "Old name" and would count as a change, so only the server name
    // can turn the next answer to FALSE.
    EXPECT_TRUE(PrnIsConnectionInfo(&info));
    EXPECT_FALSE(PrnHasPrinterNameChanged(printer_, &info));
    info.pServerName = nullptr;
    Write(u"ClientName", REG_SZ, u"PC7", 8);
    EXPECT_FALSE(PrnHasPrinterNameChanged(printer_, &info));
    Write(u"ClientName", REG_SZ, u"", 2);
    EXPECT_TRUE(PrnHasPrinterNameChanged(printer_, &info));

    EXPECT_TRUE(PrnIsLocalPrinter(printer_));
    // Starts at a value that is neither answer, to show that a failed read still sets the output
    // to 0.
    DWORD admin = 9;
    EXPECT_FALSE(PrnReadAdminChange(printer_, &admin));
    EXPECT_EQ(admin, 0u);
    const DWORD one = 1;
    Write(u"AdminChange", REG_BINARY, &one, 4);
    EXPECT_TRUE(PrnReadAdminChange(printer_, &admin));
    EXPECT_EQ(admin, 1u);
    // "P1" needs 3 characters with its terminator. A buffer of 2 is refused and left untouched,
    // which the '#' marker shows.
    WCHAR name[3] = {u'#', 0, 0};
    EXPECT_TRUE(PrnGetPrinterNameInto(printer_, name, 3));
    EXPECT_EQ(std::u16string(name), u"P1");
    WCHAR tight[2] = {u'#', 0};
    EXPECT_FALSE(PrnGetPrinterNameInto(printer_, tight, 2));
    EXPECT_EQ(tight[0], u'#');

    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    // The query needs both conditions, unit 0 and the user paper size. Only the unit is changed
    // afterwards, so the second answer depends on it alone.
    OptSetItemValue(ctx, ITEM_qdmDspUnit, 0);
    OptSetItemValue(ctx, ITEM_dmPaperSize, DMPAPER_USER);
    EXPECT_TRUE(PrnIsMetricCustomSize(ctx));
    OptSetItemValue(ctx, ITEM_qdmDspUnit, 1);
    EXPECT_FALSE(PrnIsMetricCustomSize(ctx));
}

}  // namespace

namespace {

// The extension modules answer the events the entries raise (15, 17, 59, 60).
TEST_F(PrnEntry, ModulesAnswerTheEventsOfTheEntries) {
    DriverContext* ctx = Started(0);
    ASSERT_NE(ctx, nullptr);
    // Both INI files are written and read under the section name the context gives, because the
    // modules look for their lists there.
    const WCHAR* section = StgGetLanguageSectionName(ctx);
    const WCHAR source[] = u"C:\\_quma\\source.ini";
    const WCHAR target[] = u"C:\\_quma\\target.ini";
    ASSERT_TRUE(StgIniWriteString(section, u"CmmMax", u"12", source));
    ASSERT_TRUE(StgIniWriteString(section, u"CmmDefault", u"3", source));
    ASSERT_TRUE(StgIniWriteString(section, u"CmmCount", u"9", target));
    ModuleEventCopyLists copy{source, target, 1};
    EXPECT_NE(OptBroadcastModuleEvent(ctx, OPT_EVENT_COPY_LANGUAGE_LISTS, &copy), 0);
    EXPECT_EQ(Ini(section, u"CmmMax", target), u"12");
    EXPECT_EQ(Ini(section, u"CmmCount", target), u"9");  // kept: only when missing
    copy.keepCount = 0;
    OptBroadcastModuleEvent(ctx, OPT_EVENT_COPY_LANGUAGE_LISTS, &copy);
    // With keepCount 0 the target's old count of 9 is replaced by 3, the CmmDefault of the source.
    EXPECT_EQ(Ini(section, u"CmmCount", target), u"3");
    // 0xDEAD is a marker: the check below only asks that a module wrote some other result over it.
    ModuleEventDeviceQuery query{nullptr, 0xDEAD};
    EXPECT_NE(OptBroadcastModuleEvent(ctx, OPT_EVENT_QUERY_DEVICE_WITH_UI, &query), 0);
    EXPECT_NE(query.result, 0xDEADu);
    EXPECT_NE(OptBroadcastModuleEvent(ctx, OPT_EVENT_APPLY_LOCKS, nullptr), 0);
    EXPECT_NE(OptBroadcastModuleEvent(ctx, OPT_EVENT_APPLY_RESOLUTION_LOCK, nullptr), 0);
}

}  // namespace
