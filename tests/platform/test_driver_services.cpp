// Services the printer interface library asks of the machine: the spooler's
// identity of a thread and the access it grants, file security, programs that
// are recorded and never run, message boxes and dialogs, known folders and
// the process image path.

#include <string>
#include <thread>
#include <vector>

#include "combaseapi.h"
#include "plat_fixture.h"
#include "plat_test.h"
#include "shlobj.h"
#include "windows.h"

namespace {

// The buffer starts zeroed and the query's result is ignored, so a path with no recorded security
// reads as an empty string.
std::string security_of(const WCHAR* path) {
    char text[512] = {};
    PlatGetFileSecurityText(path, text, sizeof text);
    return text;
}

// Gives each test an installed driver, "QUMA Test", and a printer, "Office", that uses it. The
// tests open their own handles to the printer.
class PlatDriverServices : public PlatTest {
protected:
    // The order matters: the three source files must exist before the driver is added, because
    // that call copies them, and the driver must exist before the printer that names it.
    void SetUp() override {
        PlatTest::SetUp();
        WriteHostFile("C/src/qumaui.dll", "interface");
        WriteHostFile("C/src/qumagr.dll", "renderer");
        WriteHostFile("C/src/sample.gpd", "model");
        DRIVER_INFO_3W di{};
        di.cVersion = 3;
        di.pName = const_cast<LPWSTR>(u"QUMA Test");
        di.pEnvironment = const_cast<LPWSTR>(u"Windows x64");
        di.pDriverPath = const_cast<LPWSTR>(u"C:\\src\\qumagr.dll");
        di.pDataFile = const_cast<LPWSTR>(u"C:\\src\\sample.gpd");
        di.pConfigFile = const_cast<LPWSTR>(u"C:\\src\\qumaui.dll");
        ASSERT_TRUE(AddPrinterDriverExW(nullptr, 3, reinterpret_cast<LPBYTE>(&di), APD_COPY_NEW_FILES));
        PRINTER_INFO_2W pi{};
        pi.pPrinterName = const_cast<LPWSTR>(u"Office");
        pi.pPortName = const_cast<LPWSTR>(u"FILE:");
        pi.pDriverName = const_cast<LPWSTR>(u"QUMA Test");
        HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
        ASSERT_NE(h, nullptr);
        ClosePrinter(h);
    }

    // Returns null when the open is refused and makes no further call, so the caller can read the
    // reason from GetLastError straight afterwards.
    static HANDLE Open(DWORD access) {
        PRINTER_DEFAULTSW d{nullptr, nullptr, access};
        HANDLE h = nullptr;
        return OpenPrinterW(const_cast<LPWSTR>(u"Office"), &h, &d) ? h : nullptr;
    }
    // SetPrinterDataW returns its error code directly, so callers compare this result and not the
    // last error. The 4 is the size of the DWORD.
    static DWORD Write(HANDLE h) {
        DWORD v = 1;
        return SetPrinterDataW(h, const_cast<LPWSTR>(u"V"), REG_DWORD, reinterpret_cast<LPBYTE>(&v), 4);
    }
};

TEST_F(PlatDriverServices, AccessFollowsTheHandleAndTheThreadsIdentity) {
    // The refusals below are expected of a user without administrator rights, so the profile is
    // switched before the first open.
    ASSERT_TRUE(PlatSetProfileValue("Administrator", "0"));
    // An ordinary client gets a read handle; its writes are refused.
    HANDLE read = Open(PRINTER_READ);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(Write(read), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(DeletePrinterDataW(read, const_cast<LPWSTR>(u"V")), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(Open(PRINTER_ALL_ACCESS), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // As the spooler the same thread gets full access and may write, also
    // on a printer the client may not change; another thread stays a client.
    EXPECT_EQ(PlatGetThreadIdentity(), PLAT_IDENTITY_CLIENT);
    ASSERT_TRUE(PlatSetPrinterUserAccess(u"Office", FALSE));
    // The token is what ImpersonatePrinterClient needs further down to turn this thread back into
    // the client.
    HANDLE token = RevertToPrinterSelf();
    EXPECT_EQ(PlatGetThreadIdentity(), PLAT_IDENTITY_SPOOLER);
    // Starts at the opposite of the expected value, so the check passes only if the thread really
    // wrote its own identity. The join makes the read after it well ordered.
    PLAT_IDENTITY other = PLAT_IDENTITY_SPOOLER;
    std::thread([&] { other = PlatGetThreadIdentity(); }).join();
    EXPECT_EQ(other, PLAT_IDENTITY_CLIENT);
    HANDLE all = Open(PRINTER_ALL_ACCESS);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(Write(all), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(Write(read), static_cast<DWORD>(ERROR_ACCESS_DENIED));  // the handle's own access still counts
    ASSERT_TRUE(ImpersonatePrinterClient(token));
    EXPECT_EQ(PlatGetThreadIdentity(), PLAT_IDENTITY_CLIENT);
    // The counterpart of the read handle's case: a full-access handle opened as the spooler does
    // not carry that right over to the client. A write needs both the handle's access and the
    // identity the thread has at the time of the call.
    EXPECT_EQ(Write(all), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    ClosePrinter(all);
    ClosePrinter(read);
}

// A descriptor: owner (or null) and allowed ACEs.
struct Ace {
    // Inheritance flags. 3 shows up as OICI in the security text, and 0x0B adds the inherit-only
    // bit, giving OICIIO.
    BYTE flags;
    DWORD mask;
    // First sub-authority below the NT authority: 18 alone reads as SY, while 32 followed by 545
    // reads as BU.
    DWORD rid0;
    DWORD rid1;  // 0: a one-part SID
};
// Builds an absolute descriptor with its ACL right behind it in one block. The descriptor holds
// pointers into that block and to the owner SID, so the vector must stay alive and must not be
// copied for use elsewhere. The caller frees *owner, once the descriptor is no longer needed.
std::vector<BYTE> make_descriptor(bool ownerAdmins, const std::vector<Ace>& aces, bool protect, PSID* owner) {
    std::vector<BYTE> block(sizeof(SECURITY_DESCRIPTOR) + 1024, 0);
    auto* sd = block.data();
    auto* acl = reinterpret_cast<PACL>(block.data() + sizeof(SECURITY_DESCRIPTOR));
    EXPECT_TRUE(InitializeSecurityDescriptor(sd, SECURITY_DESCRIPTOR_REVISION));
    EXPECT_TRUE(InitializeAcl(acl, 1024, ACL_REVISION));
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    for (const Ace& a : aces) {
        PSID sid = nullptr;
        // The sub-authority count follows from rid1: {18, 0} makes a one-part SID, {32, 545} a
        // two-part one.
        EXPECT_TRUE(AllocateAndInitializeSid(&nt, a.rid1 != 0 ? 2 : 1, a.rid0, a.rid1, 0, 0, 0, 0, 0, 0, &sid));
        // The ACE takes a copy of the SID, which is why it can be freed on the next line.
        EXPECT_TRUE(AddAccessAllowedAceEx(acl, ACL_REVISION, a.flags, a.mask, sid));
        FreeSid(sid);
    }
    EXPECT_TRUE(SetSecurityDescriptorDacl(sd, TRUE, acl, FALSE));
    if (protect) {
        // The first value is the mask of bits to change, the second their new state, so only the
        // protected bit is touched. It appears as the P after "D:".
        EXPECT_TRUE(SetSecurityDescriptorControl(sd, SE_DACL_PROTECTED, SE_DACL_PROTECTED));
    }
    *owner = nullptr;
    if (ownerAdmins) {
        EXPECT_TRUE(AllocateAndInitializeSid(&nt, 2, 32, 544, 0, 0, 0, 0, 0, 0, owner));
        // Only the pointer is stored here, unlike the SIDs in the ACL, so freeing the owner in
        // this function would leave the descriptor dangling.
        EXPECT_TRUE(SetSecurityDescriptorOwner(sd, *owner, FALSE));
    }
    return block;
}

TEST_F(PlatDriverServices, FileSecurityIsKeptPerFileAndThroughHandles) {
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Shared", nullptr));
    WriteHostFile("C/Shared/a.ini", "x");
    ASSERT_TRUE(CreateHardLinkW(u"C:\\Shared\\b.ini", u"C:\\Shared\\a.ini", nullptr));
    PSID owner = nullptr;
    auto sd = make_descriptor(true, {{3, FILE_ALL_ACCESS, 18, 0}, {0x0B, 0x1301BF, 32, 545}}, true, &owner);
    // The information flags select which parts are applied. Owner and DACL are both named, so the
    // text below has an "O:BA" part as well as a "D:" part.
    ASSERT_TRUE(SetFileSecurityW(u"C:\\Shared", OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, sd.data()));
    EXPECT_EQ(security_of(u"C:\\Shared"), "O:BAD:P(A;OICI;0x1f01ff;;;SY)(A;OICIIO;0x1301bf;;;BU)");
    // Through a handle: the rights of the open count; a hard link shares it.
    HANDLE readOnly = CreateFileW(u"C:\\Shared\\a.ini", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(readOnly, INVALID_HANDLE_VALUE);
    // GENERIC_READ does not include the right to change the DACL, so the call fails although the
    // handle itself is valid.
    EXPECT_FALSE(SetKernelObjectSecurity(readOnly, DACL_SECURITY_INFORMATION, sd.data()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(readOnly);
    HANDLE dac = CreateFileW(u"C:\\Shared\\a.ini", WRITE_DAC, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    ASSERT_NE(dac, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(SetKernelObjectSecurity(dac, DACL_SECURITY_INFORMATION, sd.data()));
    CloseHandle(dac);
    // Set through a.ini and read through b.ini. There is no "O:" part, because only the DACL was
    // asked for, even though the descriptor has an owner.
    EXPECT_EQ(security_of(u"C:\\Shared\\b.ini"), "D:P(A;OICI;0x1f01ff;;;SY)(A;OICIIO;0x1301bf;;;BU)");
    // One entry for the folder and one for the file with two names; the refused attempt added
    // none.
    EXPECT_EQ(PlatGetFileSecurityCount(), 2u);
    EXPECT_EQ(security_of(u"C:\\Windows"), "");
    FreeSid(owner);
    // A new root forgets what was applied.
    ASSERT_TRUE(PlatSetRoot(root_.c_str()));
    // The same root path was set again, and that alone is enough to clear the records.
    EXPECT_EQ(PlatGetFileSecurityCount(), 0u);
}

TEST_F(PlatDriverServices, ProgramsAreRecordedAndAnswerAsScripted) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    PROCESS_INFORMATION pi{};
    // A writable array, since CreateProcessW may change the command line in place.
    WCHAR cmd[] = u"setup.exe /quiet";
    ASSERT_TRUE(CreateProcessW(nullptr, cmd, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, u"C:\\Temp", &si, &pi));
    // With nothing scripted, the program counts as finished at once with exit code 0. The timeout
    // of 5000 is checked again in the record below.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD code = 99;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(CloseHandle(pi.hThread));
    EXPECT_TRUE(CloseHandle(pi.hProcess));
    // A program that keeps running until it is ended; a refused start.
    PlatScriptProcess(0, TRUE, 3);
    ASSERT_TRUE(CreateProcessW(u"C:\\x.exe", nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_TRUE(TerminateProcess(pi.hProcess, 7));
    // An endless wait returns only because the process was ended just before. It is the second
    // wait on this process, so its record shows 2 waits and INFINITE as the last timeout.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    PlatScriptProcess(ERROR_FILE_NOT_FOUND, FALSE, 0);
    EXPECT_FALSE(CreateProcessW(u"C:\\gone.exe", nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    // The refused start is recorded too: two successful starts and one failure make 3.
    ASSERT_EQ(PlatGetProcessCount(), 3u);
    PLAT_PROCESS_RECORD rec{};
    ASSERT_TRUE(PlatGetProcessRecord(0, &rec));
    EXPECT_EQ(std::u16string(rec.commandLine), u"setup.exe /quiet");
    EXPECT_EQ(std::u16string(rec.currentDirectory), u"C:\\Temp");
    EXPECT_EQ(rec.creationFlags, static_cast<DWORD>(CREATE_NO_WINDOW));
    EXPECT_EQ(rec.startupFlags, static_cast<DWORD>(STARTF_USESHOWWINDOW));
    EXPECT_EQ(rec.waits, 1u);
    EXPECT_EQ(rec.lastWaitTimeout, 5000u);
    ASSERT_TRUE(PlatGetProcessRecord(1, &rec));
    EXPECT_EQ(rec.waits, 2u);
    EXPECT_EQ(rec.lastWaitTimeout, static_cast<DWORD>(INFINITE));
}

TEST_F(PlatDriverServices, MessageBoxesAnswerFromTheQueueThenThePolicy) {
    PlatQueueMessageBoxAnswer(IDCANCEL);
    // The queued answer differs from the first button, IDOK, so it can't be mistaken for the
    // default.
    EXPECT_EQ(MessageBoxW(nullptr, u"first", u"Office", MB_OKCANCEL | MB_ICONWARNING), IDCANCEL);
    const struct {
        UINT type;
        int answer;
    } firstButtons[] = {{MB_OK, IDOK}, {MB_OKCANCEL, IDOK}, {MB_ABORTRETRYIGNORE, IDABORT},
                        {MB_YESNOCANCEL, IDYES}, {MB_YESNO, IDYES}, {MB_RETRYCANCEL, IDRETRY}};
    // The queue is empty by now, so the default policy answers with the first button of each type.
    for (const auto& c : firstButtons) EXPECT_EQ(MessageBoxW(nullptr, u"t", nullptr, c.type), c.answer);
    PlatSetMessageBoxPolicy(PLAT_MSGBOX_FIXED, IDNO);
    EXPECT_EQ(MessageBoxW(nullptr, u"t", nullptr, MB_YESNO), IDNO);
    EXPECT_EQ(MessageBoxW(nullptr, u"t", nullptr, 9), 0);  // no such type: no box
    // One queued box, six from the table and one under the fixed policy make 8; the invalid type
    // is not counted. The valid indexes are therefore 0 to 7.
    ASSERT_EQ(PlatGetMessageBoxCount(), 8u);
    PLAT_MESSAGE_BOX box{};
    ASSERT_TRUE(PlatGetMessageBox(0, &box));
    EXPECT_EQ(std::u16string(box.text), u"first");
    EXPECT_EQ(std::u16string(box.caption), u"Office");
    EXPECT_EQ(box.type, static_cast<UINT>(MB_OKCANCEL | MB_ICONWARNING));
    EXPECT_FALSE(PlatGetMessageBox(8, &box));
}

TEST_F(PlatDriverServices, DialogsAreRecordedWithTheirTexts) {
    // An arbitrary value that is only stored and compared.
    HWND owner = reinterpret_cast<HWND>(0x40);
    PlatSetActiveWindow(owner);
    EXPECT_EQ(GetActiveWindow(), owner);
    HWND dlg = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(4006), GetActiveWindow(), nullptr, 0);
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(SetWindowTextW(dlg, u"Office"));
    EXPECT_TRUE(SetDlgItemTextW(dlg, 5005, u"Please wait"));
    WCHAR text[8];
    // "Please wait" has 11 characters; a buffer of 8 holds 7 of them and the terminator, and the
    // return value is the number copied.
    EXPECT_EQ(GetDlgItemTextW(dlg, 5005, text, 8), 7u);  // cut to the buffer
    EXPECT_EQ(std::u16string(text), u"Please ");
    EXPECT_EQ(GetWindowTextW(dlg, text, 8), 6);
    EXPECT_TRUE(DestroyWindow(dlg));
    EXPECT_FALSE(IsWindow(dlg));
    EXPECT_FALSE(DestroyWindow(dlg));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    PlatSetDialogTemplateMissing(4006, TRUE);
    EXPECT_EQ(CreateDialogParamW(nullptr, MAKEINTRESOURCEW(4006), owner, nullptr, 0), nullptr);
    // The create that failed for want of a template left no record, so only the first dialog
    // counts. Its record outlives the window.
    ASSERT_EQ(PlatGetDialogCount(), 1u);
    PLAT_DIALOG_RECORD rec{};
    ASSERT_TRUE(PlatGetDialogRecord(0, &rec));
    EXPECT_EQ(rec.window, dlg);
    EXPECT_EQ(rec.owner, owner);
    EXPECT_EQ(rec.templateId, 4006u);
    EXPECT_TRUE(rec.destroyed);
}

TEST_F(PlatDriverServices, KnownFoldersThroughTheShellAndTheImagePath) {
    HMODULE shell = LoadLibraryW(u"shell32.dll");
    HMODULE ole = LoadLibraryW(u"ole32.dll");
    ASSERT_NE(shell, nullptr);
    ASSERT_NE(ole, nullptr);
    // The cast supplies the signature and nothing checks it, so it must match the exported
    // function. The pointers may be used only while the two libraries stay loaded.
    auto known = reinterpret_cast<HRESULT (*)(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR*)>(
        reinterpret_cast<void*>(GetProcAddress(shell, "SHGetKnownFolderPath")));
    auto release = reinterpret_cast<void (*)(LPVOID)>(reinterpret_cast<void*>(GetProcAddress(ole, "CoTaskMemFree")));
    ASSERT_NE(known, nullptr);
    ASSERT_NE(release, nullptr);
    PWSTR path = nullptr;
    ASSERT_EQ(known(FOLDERID_LocalAppDataLow, 0, nullptr, &path), S_OK);
    EXPECT_EQ(std::u16string(path), u"C:\\Users\\User\\AppData\\LocalLow");
    EXPECT_NE(GetFileAttributesW(path), INVALID_FILE_ATTRIBUTES);
    // The caller owns the returned string. The pointer keeps its old value after this, so the null
    // check below shows that the failing call cleared it.
    release(path);
    const GUID unknown = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(known(unknown, 0, nullptr, &path), E_INVALIDARG);
    EXPECT_EQ(path, nullptr);
    FreeLibrary(ole);
    FreeLibrary(shell);

    WCHAR image[MAX_PATH];
    PlatSetProcessImagePath(u"C:\\Windows\\explorer.exe");
    ASSERT_GT(GetModuleFileNameW(nullptr, image, MAX_PATH), 0u);
    EXPECT_EQ(std::u16string(image), u"C:\\Windows\\explorer.exe");
    PlatSetProcessImagePath(nullptr);
    ASSERT_GT(GetModuleFileNameW(nullptr, image, MAX_PATH), 0u);
    // Passing null removed the override. The real path depends on where the test runs, so only the
    // difference is checked.
    EXPECT_NE(std::u16string(image), u"C:\\Windows\\explorer.exe");
}

}  // namespace
