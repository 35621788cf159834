// FormatMessageW for the system's own texts of a few error codes (English,
// as the system's message table words them). No state, no lock.

#include <cstring>
#include <iterator>

#include "errhandlingapi.h"
#include "winbase.h"
#include "winerror.h"

namespace {

// The system texts, one per code, without their line end.
struct SystemText {
    DWORD code;
    const char16_t* text;
};
// Searched by exact code, so an HRESULT such as 0x80070005 does not find the text of
// ERROR_ACCESS_DENIED. None of the texts contains an insert sequence, which is why FormatMessageW
// can ignore its arguments.
const SystemText kTexts[] = {
    {ERROR_SUCCESS, u"The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, u"Incorrect function."},
    {ERROR_FILE_NOT_FOUND, u"The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, u"The system cannot find the path specified."},
    {ERROR_ACCESS_DENIED, u"Access is denied."},
    {ERROR_NOT_ENOUGH_MEMORY, u"Not enough memory resources are available to process this command."},
    {ERROR_INVALID_DATA, u"The data is invalid."},
    {ERROR_SHARING_VIOLATION, u"The process cannot access the file because it is being used by another process."},
    {ERROR_INVALID_PARAMETER, u"The parameter is incorrect."},
    {ERROR_DISK_FULL, u"There is not enough space on the disk."},
    {ERROR_INSUFFICIENT_BUFFER, u"The data area passed to a system call is too small."},
    {ERROR_ALREADY_EXISTS, u"Cannot create a file when that file already exists."},
    // The other codes the file, find and profile calls answer.
    {ERROR_INVALID_HANDLE, u"The handle is invalid."},
    {ERROR_NOT_SAME_DEVICE, u"The system cannot move the file to a different disk drive."},
    {ERROR_WRITE_FAULT, u"The system cannot write to the specified device."},
    {ERROR_READ_FAULT, u"The system cannot read from the specified device."},
    {ERROR_GEN_FAILURE, u"A device attached to the system is not functioning."},
    {ERROR_LOCK_VIOLATION, u"The process cannot access the file because another process has locked a portion of the file."},
    {ERROR_HANDLE_EOF, u"Reached the end of the file."},
    {ERROR_NOT_SUPPORTED, u"The request is not supported."},
    {ERROR_FILE_EXISTS, u"The file exists."},
    {ERROR_INVALID_NAME, u"The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_NEGATIVE_SEEK, u"An attempt was made to move the file pointer before the beginning of the file."},
    {ERROR_DIR_NOT_EMPTY, u"The directory is not empty."},
    {ERROR_BAD_PATHNAME, u"The specified path is invalid."},
    {ERROR_FILENAME_EXCED_RANGE, u"The filename or extension is too long."},
    {ERROR_DIRECTORY, u"The directory name is invalid."},
    {ERROR_USER_MAPPED_FILE, u"The requested operation cannot be performed on a file with a user-mapped section open."},
    {ERROR_REQUEST_ABORTED, u"The request was aborted."},
    {ERROR_INVALID_OWNER, u"This security ID may not be assigned as the owner of this object."},
    {ERROR_PRIVILEGE_NOT_HELD, u"A required privilege is not held by the client."},
    {ERROR_INVALID_SECURITY_DESCR, u"The security descriptor structure is invalid."},
};

// The 0 serves as FormatMessageW's result, where it means that no characters were stored.
BOOL fail(DWORD error) {
    SetLastError(error);
    return 0;
}

}  // namespace

extern "C" DWORD FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                                LPWSTR lpBuffer, DWORD nSize, va_list* Arguments) {
    (void)lpSource;
    (void)Arguments;
    const DWORD known = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM |
                        FORMAT_MESSAGE_ARGUMENT_ARRAY | FORMAT_MESSAGE_MAX_WIDTH_MASK;
    // The system table is the only source offered, so its flag is required, and flags for other
    // sources are refused rather than ignored.
    if ((dwFlags & ~known) != 0 || (dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) == 0) return fail(ERROR_NOT_SUPPORTED);
    const DWORD width = dwFlags & FORMAT_MESSAGE_MAX_WIDTH_MASK;
    // Only two widths are supported: 0 keeps the message's line end, and the full mask leaves it
    // out. Wrapping at a given column is not available.
    if (width != 0 && width != FORMAT_MESSAGE_MAX_WIDTH_MASK) return fail(ERROR_NOT_SUPPORTED);
    if (dwLanguageId != 0 && dwLanguageId != MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT) &&
        dwLanguageId != MAKELANGID(LANG_NEUTRAL, SUBLANG_SYS_DEFAULT) && dwLanguageId != 0x0409)
        return fail(ERROR_RESOURCE_LANG_NOT_FOUND);
    // The buffer is needed in both modes: it receives either the text or, with
    // FORMAT_MESSAGE_ALLOCATE_BUFFER, the pointer to the allocated text.
    if (lpBuffer == nullptr) return fail(ERROR_INVALID_PARAMETER);
    const char16_t* found = nullptr;
    // Runs through the whole table without stopping, so if a code were listed twice, the later
    // text would win.
    for (const SystemText& t : kTexts)
        if (t.code == dwMessageId) found = t.text;
    if (found == nullptr) return fail(ERROR_MR_MID_NOT_FOUND);
    std::u16string text(found);
    if (width == 0) text += u"\r\n";  // the message's own line end
    // Includes the terminating null. "Access is denied." has 17 characters, or 19 with its line
    // end, so `need` is 20 and a buffer of 19 is refused.
    const DWORD need = static_cast<DWORD>(text.size() + 1);
    WCHAR* out = lpBuffer;
    if ((dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0) {
        // In this mode nSize is a minimum: 64 allocates 64 characters for that same text, while 5
        // still allocates 20.
        const DWORD cch = nSize > need ? nSize : need;
        // The memory comes from LocalAlloc, so the caller owns it and releases it with LocalFree.
        // The checks that can fail all come before or at this point, so no later error can leak
        // it.
        out = static_cast<WCHAR*>(LocalAlloc(LMEM_FIXED, cch * sizeof(WCHAR)));
        if (out == nullptr) return fail(ERROR_NOT_ENOUGH_MEMORY);
        *reinterpret_cast<LPWSTR*>(lpBuffer) = out;
    } else if (nSize < need) {
        return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    // Copies the terminator as well. The source holds char16_t, so this relies on WCHAR being 16
    // bits wide; a wider type would make the copy read past the text.
    std::memcpy(out, text.c_str(), need * sizeof(WCHAR));
    // The result leaves out the terminator: 19 in the example above.
    return need - 1;
}
