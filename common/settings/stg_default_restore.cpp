// Default restore files: the [condition] and [disable] sections and the
// watermark rule that decide whether a file applies to this printer, adding
// an accepted file to the preset list, and rebuilding a restore file from
// another (a default file into the printer's own copy, a quality file from
// the default quality file).
//
// Reads restore files through the profile functions. The rebuild writes its
// target's [condition], [disable] and "Readonly" through them and its values
// through the restore-file export; the import and export it runs take the
// settings mutex themselves.

#include "option/opt_park.h"
#include "settings/stg_default_restore.h"

#include <cstring>
#include <iterator>

#include "model/mdl_build.h"
#include "model/mdl_eval.h"
#include "model/mdl_query.h"
#include "option/opt_undo.h"
#include "option/option.h"
#include "settings/settings.h"
#include "wcrt.h"
#include "windows.h"

namespace {

// Groups and lines of a [condition] section.
constexpr uint32_t kConditionGroups = 10;
constexpr uint32_t kConditionLines = 10;
// Characters of the buffer a section copied by the rebuild is first read
// into; it doubles for a larger section up to kSectionCopyMaxCch, and a
// section that does not fit even then fails the rebuild.
constexpr DWORD kSectionCopyCch = 30720;
constexpr DWORD kSectionCopyMaxCch = 4 * kSectionCopyCch;
// Characters of "Readonly".
constexpr DWORD kReadonlyCch = 260;
constexpr WCHAR kNoName[] = TEXT("NoName");

bool usable(const DriverContext* ctx) { return ctx != nullptr && ctx->work != nullptr; }

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool ends_name(char c) { return c == 0 || is_blank(c) || c == '|' || c == '&'; }

// The condition feature's node, or null when the model has none.
const ModelNode* condition_node(DriverContext* ctx) {
    const SymbolEntry* symbol = OptFindSymbolByName(RSD_CONDITION_FEATURE);
    if (symbol == nullptr) return nullptr;
    return MdlLookupFeatureNodeByIndex(symbol->symbol, ctx);
}

// A term: an enumerator whose choice of the condition feature is excluded;
// "!" negates a name that exists. Unknown and overlong names never hold.
bool eval_term(const ConditionTerm& term, const ModelNode* node, DriverContext* ctx) {
    if (term.overlong) return false;
    const EnumeratorEntry* e = OptFindEnumeratorByName(term.name);
    if (e == nullptr) return false;
    const bool excluded = MdlIsChoiceExcluded(node, e->value, ctx) > 0;
    return term.negated ? !excluded : excluded;
}

// One line, left to right without precedence.
bool eval_line(const char* line, const ModelNode* node, DriverContext* ctx) {
    bool value = false;     // a line without a term does not hold
    bool previousAnd = true;  // the operator before the first term
    const char* p = line;
    for (;;) {
        ConditionTerm term{};
        const DWORD used = StgNextConditionTerm(p, &term);
        if (term.name[0] == 0 && !term.overlong) break;
        p += used;
        if (value && !previousAnd) {
            // "a | b" with a holding: b is not needed.
        } else {
            value = eval_term(term, node, ctx);
            if (!value && term.followedByAnd) return false;
        }
        previousAnd = term.followedByAnd != 0;
        if (used == 0) break;
    }
    return value;
}

enum class SectionRead { Absent, Read, Failed };

// *text := section of source as a double-NUL list in a GlobalAlloc block
// (the caller frees it), read whole into a buffer that grows as the section
// needs. Absent (null text) when source has no such section or it is empty;
// Failed when it is larger than kSectionCopyMaxCch or memory runs out.
SectionRead read_section(const WCHAR* source, const WCHAR* section, WCHAR** text) {
    *text = nullptr;
    for (DWORD cch = kSectionCopyCch; cch <= kSectionCopyMaxCch; cch *= 2) {
        auto* buffer = static_cast<WCHAR*>(GlobalAlloc(GPTR, cch * sizeof(WCHAR)));
        if (buffer == nullptr) return SectionRead::Failed;
        const DWORD n = GetPrivateProfileSectionW(section, buffer, cch, source);
        if (n == 0) {
            GlobalFree(buffer);
            return SectionRead::Absent;
        }
        // A list cut to the buffer answers cch - 2.
        if (n < cch - 2) {
            *text = buffer;
            return SectionRead::Read;
        }
        GlobalFree(buffer);
    }
    return SectionRead::Failed;
}

// Target's section becomes text (removed when text is null); false when the
// profile write fails.
bool write_section(const WCHAR* target, const WCHAR* section, const WCHAR* text) {
    OptNoteSettingsStored();
    if (text == nullptr) return WritePrivateProfileStringW(section, nullptr, nullptr, target) != 0;
    return WritePrivateProfileSectionW(section, text, target) != 0;
}

// Target's [condition] and [disable] become source's. Both are read before
// either is written, so a section that cannot be read whole leaves the
// target as it was; false then, or when a write fails.
bool copy_rule_sections(const WCHAR* target, const WCHAR* source) {
    WCHAR* condition = nullptr;
    WCHAR* disable = nullptr;
    bool ok = read_section(source, RSD_CONDITION_SECTION, &condition) != SectionRead::Failed &&
              read_section(source, RSD_DISABLE_SECTION, &disable) != SectionRead::Failed;
    if (ok) ok = write_section(target, RSD_CONDITION_SECTION, condition);
    if (ok) ok = write_section(target, RSD_DISABLE_SECTION, disable);
    if (condition != nullptr) GlobalFree(condition);
    if (disable != nullptr) GlobalFree(disable);
    return ok;
}

}  // namespace

BOOL StgIsRestoreFileAccepted(const WCHAR* file, DriverContext* ctx) {
    (void)file;
    (void)ctx;
    return TRUE;
}

BOOL StgIsRestoreFileEnabled(const WCHAR* file, DriverContext* ctx) {
    if (!usable(ctx) || file == nullptr) return FALSE;
    const WCHAR* driver = OptGetDriverName(ctx);
    if (driver == nullptr || driver[0] == 0) return FALSE;
    return StgIniReadInt(RSD_DISABLE_SECTION, driver, 0, file) == 0;
}

DWORD StgNextConditionTerm(const char* text, ConditionTerm* term) {
    if (text == nullptr || term == nullptr) return 0;
    *term = ConditionTerm{};
    const char* p = text;
    while (is_blank(*p)) ++p;
    if (*p == '!') {
        term->negated = TRUE;
        ++p;
    }
    const char* name = p;
    while (!ends_name(*p)) ++p;
    const size_t length = static_cast<size_t>(p - name);
    if (length >= RSD_CONDITION_NAME_SIZE) {
        term->overlong = TRUE;
    } else {
        std::memcpy(term->name, name, length);
        term->name[length] = 0;
    }
    while (is_blank(*p)) ++p;
    if (*p == '&') {
        term->followedByAnd = TRUE;
        ++p;
    } else if (*p == '|') {
        ++p;
    }
    return static_cast<DWORD>(p - text);
}

BOOL StgEvalRestoreConditions(const WCHAR* file, DriverContext* ctx) {
    if (!usable(ctx) || file == nullptr) return FALSE;
    const ModelNode* node = condition_node(ctx);
    if (node == nullptr) return TRUE;
    bool answer = true;
    for (uint32_t g = 0; g < kConditionGroups && answer; ++g) {
        bool tried = false;
        bool group = false;
        for (uint32_t l = 0; l < kConditionLines; ++l) {
            WCHAR key[32];
            swprintf_s(key, std::size(key), TEXT("ConditionOption%u_%u"), g, l);
            WCHAR wide[RSD_CONDITION_LINE_SIZE] = {};
            StgIniReadString(RSD_CONDITION_SECTION, key, TEXT(""), wide, RSD_CONDITION_LINE_SIZE, file);
            if (wide[0] == 0) break;
            // Double-byte code pages take up to two bytes a character.
            char line[2 * RSD_CONDITION_LINE_SIZE];
            MdlWideToAnsi(line, wide, static_cast<int>(sizeof line));
            tried = true;
            group = eval_line(line, node, ctx);
            if (group) break;
        }
        if (tried) answer = group;
    }
    return answer ? TRUE : FALSE;
}

BOOL StgCheckRestoreWatermarkRule(const WCHAR* file, DriverContext* ctx) {
    if (!usable(ctx) || file == nullptr) return FALSE;
    ItemRecord* tint = nullptr;
    const int64_t tintUi = OptGetItemValue(ctx, ITEM_qdmFunc2SelectTintBlockUI, &tint);
    if (tint == nullptr) return FALSE;
    if (tintUi == 0) return TRUE;
    const WCHAR* name = OptGetItemName(ctx, ITEM_qdmFuncSelectWaterMark);
    if (OptFindItem(ctx, ITEM_qdmFuncSelectWaterMark) == nullptr || name == nullptr || name[0] == 0) return FALSE;
    DWORD extLength = 0;
    const WCHAR* ext = StgFindExtension(file, &extLength);
    const WCHAR* section = nullptr;
    if (extLength == 3 && lstrcmpiW(ext, TEXT("rsr")) == 0) section = OptGetPrinterName(ctx);
    else if (extLength == 3 && lstrcmpiW(ext, TEXT("rsd")) == 0) section = StgGetLanguageSectionName(ctx);
    if (section == nullptr || section[0] == 0) return FALSE;
    return StgIniReadInt(section, name, 0, file) == 0;
}

BOOL StgAcceptAndAddPreset(const WCHAR* file, const WCHAR* name, const WCHAR* comment, DWORD flags,
                           DriverContext* ctx) {
    if ((flags & PRESET_INST_CHECK) != 0 &&
        !(StgIsRestoreFileEnabled(file, ctx) && StgEvalRestoreConditions(file, ctx) &&
          StgCheckRestoreWatermarkRule(file, ctx)))
        return TRUE;
    OptAddPresetListEntry(ctx, file, name != nullptr && name[0] != 0 ? name : kNoName,
                          comment != nullptr ? comment : TEXT(""));
    return TRUE;
}

BOOL StgHasRstVersion(const WCHAR* file, DriverContext* ctx) {
    if (!usable(ctx) || file == nullptr) return FALSE;
    const WCHAR* section = OptGetPrinterName(ctx);
    if (section == nullptr || section[0] == 0) return FALSE;
    return StgIniReadInt(section, RST_KEY_VERSION, static_cast<INT>(RST_ABSENT), file) != RST_ABSENT;
}

BOOL StgRewriteRestoreFile(const WCHAR* target, const WCHAR* source, DWORD flags, DriverContext* ctx) {
    if (!usable(ctx) || ctx->values == nullptr || !StgConfineSettingsFile(target, STG_FILE_WRITE, nullptr, 0, ctx) ||
        !StgConfineSettingsFile(source, STG_FILE_READ, nullptr, 0, ctx) || !StgFileExists(source))
        return FALSE;
    // A file whose rules could not be carried over must not pass for rebuilt.
    if (!copy_rule_sections(target, source)) return FALSE;

    // The values pass through the context: an undo level keeps its own.
    if (!OptPushUndo(ctx)) return FALSE;
    // The language section the import reads, before the import can change
    // the language item.
    WCHAR language[INI_SECTION_NAME_CCH] = {};
    lstrcpynW(language, StgGetLanguageSectionName(ctx), INI_SECTION_NAME_CCH);
    StgImportRestoreFile(ctx->printer, source, flags | RST_LANGUAGE_LEVEL, ctx);
    const BOOL result = StgExportRestoreFile(ctx->printer, target, flags | RST_LANGUAGE_LEVEL, ctx);
    WCHAR readonly[kReadonlyCch] = {};
    StgIniReadString(language, RSD_KEY_READONLY, TEXT(""), readonly, kReadonlyCch, source);
    if (readonly[0] != 0) StgIniWriteString(OptGetPrinterName(ctx), RSD_KEY_READONLY, readonly, target);
    OptPopUndo(ctx, 1);
    return result;
}
