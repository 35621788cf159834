// Language lookups that need a context, the printer or the tray-item list:
// decimal-comma languages, the help file's language, the language of
// qdmLanguageID, the Windows language ids of a language index, and the test
// for items holding input-tray codes. The table and the code lookups are
// opt_language.cpp's.
//
// Reads the printer data "HelpFileName" into the context's text buffer; takes
// no lock.

#include <cstring>

#include "option/opt_const_tables.h"
#include "option/opt_devmode.h"
#include "settings/settings.h"

namespace {

// qdmLanguageID values shown with a decimal comma (every European language of
// the table and Russian).
constexpr uint16_t kDecimalCommaFirst = 2;
constexpr uint16_t kDecimalCommaLast = 15;

const LanguageEntry* find_index(uint16_t index) {
    for (const LanguageEntry* row = OptGetLanguageTable(); row->index != LANGUAGE_END; ++row)
        if (row->index == index) return row;
    return nullptr;
}

uint16_t language_item(const DriverContext* ctx) {
    return static_cast<uint16_t>(OptGetItemValue(ctx, ITEM_qdmLanguageID, nullptr));
}

// "HelpFileName" into the context's text buffer; null when absent or unreadable.
const WCHAR* read_help_file_name(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return nullptr;
    WCHAR* text = ctx->work->textBuffer;
    std::memset(text, 0, sizeof ctx->work->textBuffer);
    if (!StgGetHelpFileName(text, sizeof ctx->work->textBuffer, ctx)) return nullptr;
    return text;
}

}  // namespace

BOOL OptUsesDecimalComma(const DriverContext* ctx) {
    const uint16_t index = language_item(ctx);
    return (index >= kDecimalCommaFirst && index <= kDecimalCommaLast) ? TRUE : FALSE;
}

BOOL OptIsTrayItem(uint16_t itemId) {
    if (itemId == 0) return FALSE;
    for (const uint16_t* p = OptGetTrayItemList(); *p != 0; ++p)
        if (*p == itemId) return TRUE;
    return FALSE;
}

uint16_t OptLanguageIdFromFileName(const WCHAR* name, const DriverContext* ctx) {
    // The canonical code is "us" for no name or an unknown code, whose index
    // is the default index 1.
    return OptLanguageIndexFromCode(OptLanguageCodeFromFileName(name, ctx));
}

uint16_t OptGetHelpFileLanguageId(DriverContext* ctx) {
    return OptLanguageIdFromFileName(read_help_file_name(ctx), ctx);
}

const WCHAR* OptGetHelpFileLanguageCode(DriverContext* ctx) {
    return OptLanguageCodeFromFileName(read_help_file_name(ctx), ctx);
}

const WCHAR* OptGetLanguageCodeOfItem(const DriverContext* ctx) {
    return OptLanguageCodeFromIndex(language_item(ctx));
}

uint8_t OptLanguageIndexToLangId(uint16_t index, uint16_t* outSubId) {
    if (outSubId != nullptr) *outSubId = 0;
    const LanguageEntry* row = find_index(index);
    if (row == nullptr) return 0;
    if (outSubId != nullptr && row->subId != 0) *outSubId = row->subId;
    return static_cast<uint8_t>(row->primaryId);
}

BOOL OptIsKnownLanguageIndex(uint16_t index) { return find_index(index) != nullptr ? TRUE : FALSE; }
