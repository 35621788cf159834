// The choice texts at the start of a document: three texts of finisher
// choices, in the user's language, loaded from the language library named
// after the printer's help file and handed to the renderer with printer
// escape 122 on the document's device context.
//
// The language library is the driver directory followed by the printer data
// "HelpFileName" with its extension replaced by "dll"; it is loaded as a data
// file (only its strings are read, no code of it runs) for the call and
// freed again. The printer data is anyone's to write, so only a leaf name is
// taken: a name with a path separator, a drive colon or ".." loads nothing
// and the texts go empty. Each call fills its own array; nothing is kept.

#include <cstring>
#include <iterator>

#include "escape_records.h"
#include "prn.h"

namespace {

// Key (option item) and string id of the three texts, then the end record.
const struct {
    uint16_t key;
    uint16_t stringId;
} kChoiceTexts[CHOICE_TEXT_RECORD_COUNT + 1] = {{731, 15000}, {733, 15001}, {735, 15002}, {0, 0}};

// The language library's path into path (MAX_PATH); false when the help
// file's name is missing or the path does not fit.
bool language_library_path(HANDLE printer, WCHAR* path) {
    WCHAR dir[MAX_PATH] = {};
    if (!OptGetDriverDirectoryOf(printer, dir, nullptr)) return false;
    const int dirLength = lstrlenW(dir);
    WCHAR name[MAX_PATH] = {};
    const DWORD room = static_cast<DWORD>(MAX_PATH - dirLength) * sizeof(WCHAR);
    if (room <= sizeof(WCHAR) || !PrnGetHelpFileNameData(name, room, printer) || name[0] == 0) return false;
    if (!PgIsLeafFileName(name)) return false;
    // The text after the last "." becomes "dll"; a name without "." is
    // replaced as a whole.
    int dot = -1;
    for (int i = 0; name[i] != 0; ++i)
        if (name[i] == TEXT('.')) dot = i;
    const int keep = dot >= 0 ? dot + 1 : 0;
    static const WCHAR kDll[] = TEXT("dll");
    if (dirLength + keep + static_cast<int>(std::size(kDll)) > static_cast<int>(MAX_PATH)) return false;
    lstrcpyW(path, dir);
    name[keep] = 0;
    lstrcatW(path, name);
    lstrcatW(path, kDll);
    return true;
}

}  // namespace

BOOL PgIsLeafFileName(const WCHAR* name) {
    if (name == nullptr || name[0] == 0) return FALSE;
    for (int i = 0; name[i] != 0; ++i) {
        const WCHAR c = name[i];
        if (c == TEXT('\\') || c == TEXT('/') || c == TEXT(':')) return FALSE;
        if (c == TEXT('.') && name[i + 1] == TEXT('.')) return FALSE;
    }
    return TRUE;
}

HMODULE PgLoadChoiceTextModule(HANDLE printer, HMODULE* slot) {
    if (slot == nullptr) return nullptr;
    if (*slot != nullptr) return *slot;
    WCHAR path[MAX_PATH] = {};
    if (language_library_path(printer, path)) *slot = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    return *slot;
}

int PgLoadChoiceText(HANDLE printer, HMODULE* slot, UINT stringId, WCHAR* text, int limit) {
    if (text == nullptr || limit <= 0) return 0;
    text[0] = 0;
    HMODULE module = PgLoadChoiceTextModule(printer, slot);
    if (module == nullptr) return 0;
    return LoadStringW(reinterpret_cast<HINSTANCE>(module), stringId, text, limit);
}

void PgFreeModule(HMODULE module) {
    if (module != nullptr) FreeLibrary(module);
}

void PgSendChoiceTexts(HANDLE printer, HDC dc) {
    ChoiceTextRecord records[CHOICE_TEXT_RECORD_COUNT + 1];
    std::memset(records, 0, sizeof records);
    HMODULE slot = nullptr;
    for (size_t i = 0; i < std::size(records); ++i) {
        records[i].key = kChoiceTexts[i].key;
        records[i].stringId = kChoiceTexts[i].stringId;
        if (records[i].key == 0) break;
        PgLoadChoiceText(printer, &slot, records[i].stringId, records[i].text, static_cast<int>(CHOICE_TEXT_CCH));
    }
    static_assert(sizeof records == CHOICE_TEXT_PAYLOAD_SIZE);
    ExtEscape(dc, ESC_SET_CHOICE_TEXTS, static_cast<int>(sizeof records), reinterpret_cast<LPCSTR>(records), 0,
              nullptr);
    PgFreeModule(slot);
}
