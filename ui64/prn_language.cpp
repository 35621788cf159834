// Language codes: a context's language section, the language of the
// driver's help file and of the printer data "HelpFileName", and the
// language row of the user's locale.
//
// Codes handed out are the language table's own texts. No state, no lock.

#include "prn.h"

namespace {

const WCHAR kDefaultCode[] = TEXT("us");
constexpr uint16_t kDefaultIndex = 1;

// The driver help file's leaf into the context's text buffer; null without.
const WCHAR* help_leaf(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return nullptr;
    WCHAR* leaf = ctx->work->textBuffer;
    leaf[0] = 0;
    return PrnGetHelpFileLeaf(nullptr, leaf, CONTEXT_TEXT_BUFFER_CCH, ctx) ? leaf : nullptr;
}

}  // namespace

const WCHAR* PrnGetLanguageCode(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return kDefaultCode;
    const WCHAR* code = ctx->work->kind == 1 ? PrnGetHelpLanguageCode(ctx) : OptGetHelpFileLanguageCode(ctx);
    lstrcpynW(ctx->work->languageCode, code, 3);
    return ctx->work->languageCode;
}

uint16_t PrnGetHelpLanguageIndex(DriverContext* ctx) {
    const WCHAR* leaf = help_leaf(ctx);
    return leaf != nullptr ? OptLanguageIdFromFileName(leaf, ctx) : kDefaultIndex;
}

const WCHAR* PrnGetHelpLanguageCode(DriverContext* ctx) {
    const WCHAR* leaf = help_leaf(ctx);
    return leaf != nullptr ? OptLanguageCodeFromFileName(leaf, ctx) : kDefaultCode;
}

const WCHAR* PrnGetHelpLanguageCodeOf(HANDLE printer) {
    WCHAR name[1025] = {};  // 2050 bytes
    if (!PrnGetHelpFileNameData(name, sizeof name, printer)) return kDefaultCode;
    return OptLanguageCodeFromFileName(name, nullptr);
}

uint16_t PrnGetUserLanguageIndex() { return PrnLanguageIndexFromLcid(GetUserDefaultLCID()); }

uint16_t PrnLanguageIndexFromLcid(LCID lcid) {
    return PrnFindLanguageRow(static_cast<uint16_t>(lcid & 0x3FF), static_cast<uint16_t>((lcid >> 10) & 0x3F));
}

uint16_t PrnFindLanguageRow(uint16_t primary, uint16_t sub) {
    for (const LanguageEntry* row = OptGetLanguageTable(); row->index != LANGUAGE_END; ++row) {
        if (row->primaryId != primary) continue;
        if (sub == 0 || (row->subId != 0 && row->subId == sub)) return row->index;
    }
    return 0xFFFF;
}

uint8_t PrnLanguageIndexToPrimaryLangId(uint16_t index) { return OptLanguageIndexToLangId(index, nullptr); }
