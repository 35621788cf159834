// Text dump of a ModelBuild for golden tests: deterministic, one record per
// line, texts quoted with escapes so any byte shows.
//
// Reads only the build. The per-kind parts come from the build's statement
// table (features, rules, commands, in that order).
#include <cstdio>

#include "model/mdl_build.h"

namespace {

// The digit count is a minimum width padded with zeros, so 9 with two digits gives 09. The buffer
// holds a two-character prefix, eight hex digits and the terminator.
void append_hex(std::string* out, const char* prefix, unsigned value, int digits) {
    char text[16];
    snprintf(text, sizeof(text), "%s%0*X", prefix, digits, value);
    out->append(text);
}

void append_escaped_unit(std::string* out, unsigned unit, bool wide) {
    if (unit == '"' || unit == '\\') {
        out->push_back('\\');
        out->push_back(static_cast<char>(unit));
    } else if (unit >= 0x20 && unit <= 0x7E) {
        out->push_back(static_cast<char>(unit));
    } else if (wide && unit > 0xFF) {
        append_hex(out, "\\u", unit, 4);
    } else {
        append_hex(out, "\\x", unit, 2);
    }
}

}  // namespace

void MdlDumpText(std::string* out, const char* text) {
    if (out == nullptr) return;
    // A null pointer gives the bare word null, which stays distinct from an empty string ("") and
    // from the quoted text "null".
    if (text == nullptr) {
        out->append("null");
        return;
    }
    out->push_back('"');
    // Without the cast, a byte such as 0xE9 would sign-extend where char is signed and print as
    // FFFFFFE9.
    for (const char* p = text; *p != '\0'; ++p) append_escaped_unit(out, static_cast<uint8_t>(*p), false);
    out->push_back('"');
}

void MdlDumpWide(std::string* out, const WCHAR* text) {
    if (out == nullptr) return;
    if (text == nullptr) {
        out->append("null");
        return;
    }
    out->push_back('"');
    for (const WCHAR* p = text; *p != 0; ++p) append_escaped_unit(out, *p, true);
    out->push_back('"');
}

std::string MdlDumpModelBuild(const ModelBuild* build) {
    std::string out;
    if (build == nullptr || build->header == nullptr) return "null\n";
    const ModelHeader* header = build->header;
    // The extra zeroed element ends the copy even when the version fills all MDL_FILE_VERSION_CCH
    // units without a terminator.
    WCHAR version[MDL_FILE_VERSION_CCH + 1] = {};
    for (uint32_t i = 0; i < MDL_FILE_VERSION_CCH && header->fileVersion[i] != 0; ++i) version[i] = header->fileVersion[i];
    out.append("FileVersion ");
    MdlDumpWide(&out, version);
    out.append("\nUIResDLLName ");
    MdlDumpWide(&out, header->uiResDllName);
    out.append("\nExcDepDLLName ");
    MdlDumpWide(&out, header->excDepDllName);
    out.push_back('\n');
    const MdlStatementTable* table = build->table;
    // Without a table the dump ends after the three header lines; a null callback drops just its
    // own part.
    if (table != nullptr) {
        if (table->pfnDumpFeatures != nullptr) table->pfnDumpFeatures(build, &out);
        if (table->pfnDumpRules != nullptr) table->pfnDumpRules(build, &out);
        if (table->pfnDumpCommands != nullptr) table->pfnDumpCommands(build, &out);
    }
    return out;
}
