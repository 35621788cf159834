// String resources of a module: LoadStringW.
//
// A resource module of the stand-in exports one table of (id, UTF-16 text)
// rows under PLAT_RESOURCE_TABLE_SYMBOL (plat_resource_module.h). The table
// is found through GetProcAddress on the module handle, so any module the
// loader knows (LoadLibraryW, LoadLibraryExW with LOAD_LIBRARY_AS_DATAFILE,
// the host program) can carry strings. The table comes from a file outside
// the platform: its magic, row count and every row used are checked before a
// text is read. No state of its own; no lock beyond the loader's.

#include <cstring>

#include "errhandlingapi.h"
#include "libloaderapi.h"
#include "plat_resource_module.h"
#include "plat_user_internal.h"
#include "winerror.h"
#include "winuser.h"

namespace {

// The module's string table, or null with the error to report.
const PlatResourceTable* string_table(HINSTANCE module, DWORD* error) {
    SetLastError(ERROR_SUCCESS);
    FARPROC proc = GetProcAddress(module, PLAT_RESOURCE_TABLE_SYMBOL);
    if (proc == nullptr) {
        DWORD e = GetLastError();
        *error = e == ERROR_MOD_NOT_FOUND ? ERROR_MOD_NOT_FOUND : ERROR_RESOURCE_DATA_NOT_FOUND;
        return nullptr;
    }
    const auto* table = reinterpret_cast<const PlatResourceTable*>(reinterpret_cast<void*>(proc));
    if (table->magic != PLAT_RESOURCE_MAGIC || table->count > PLAT_RESOURCE_MAX_ROWS ||
        (table->count != 0 && table->rows == nullptr)) {
        *error = ERROR_RESOURCE_DATA_NOT_FOUND;
        return nullptr;
    }
    return table;
}

// The row of id, or null. A row with a null text or a length outside
// 1..PLAT_RESOURCE_MAX_CCH is no string.
const PlatResourceString* find_row(const PlatResourceTable* table, UINT id) {
    for (uint32_t i = 0; i < table->count; ++i) {
        const PlatResourceString& row = table->rows[i];
        if (row.id != id) continue;
        if (row.text == nullptr || row.cch == 0 || row.cch > PLAT_RESOURCE_MAX_CCH) return nullptr;
        return &row;
    }
    return nullptr;
}

}  // namespace

extern "C" int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
    if (lpBuffer == nullptr || cchBufferMax < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    DWORD error = ERROR_SUCCESS;
    const PlatResourceTable* table = string_table(hInstance, &error);
    const PlatResourceString* row = nullptr;
    if (table != nullptr) {
        row = uID <= 0xFFFF ? find_row(table, uID) : nullptr;
        if (row == nullptr) error = ERROR_RESOURCE_NAME_NOT_FOUND;
    }
    std::u16string scripted;
    if (table == nullptr && PlatUserLoadScriptString(hInstance, uID, &scripted) && !scripted.empty()) {
        // A module described by a resource script (plat_user_test.h).
        if (cchBufferMax == 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        size_t n = scripted.size() < static_cast<size_t>(cchBufferMax) - 1 ? scripted.size()
                                                                           : static_cast<size_t>(cchBufferMax) - 1;
        std::memcpy(lpBuffer, scripted.data(), n * sizeof(WCHAR));
        lpBuffer[n] = 0;
        return static_cast<int>(n);
    }
    if (row == nullptr) {
        if (cchBufferMax > 0) lpBuffer[0] = 0;
        SetLastError(error);
        return 0;
    }
    if (cchBufferMax == 0) {
        // The buffer receives a pointer to the text itself (read-only).
        const WCHAR* text = row->text;
        std::memcpy(lpBuffer, &text, sizeof text);
        return static_cast<int>(row->cch);
    }
    uint32_t n = row->cch;
    if (n > static_cast<uint32_t>(cchBufferMax) - 1) n = static_cast<uint32_t>(cchBufferMax) - 1;
    std::memcpy(lpBuffer, row->text, n * sizeof(WCHAR));
    lpBuffer[n] = 0;
    return static_cast<int>(n);
}
