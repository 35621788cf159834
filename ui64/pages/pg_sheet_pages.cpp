// The engine's pages of the printer's property sheets: one page per
// dialog of the sheet's kind whose feature is not switched off, handed to
// the property-sheet host.

#include "pg_sheet.h"
#include "settings/stg_ui_strings.h"

namespace {
// While this is null the built-in loop runs; once set, it takes each call before the context is
// checked.
PgAddSheetPagesFn g_addPages = nullptr;
}  // namespace

void PgOverrideAddSheetPages(PgAddSheetPagesFn fn) { g_addPages = fn; }

// Returns -1 when the context lacks the host callback, its handle or the dialog table, otherwise
// the number of pages the host took, which may be 0.
int32_t PgAddSheetPages(DriverContext* ctx, PPROPSHEETUI_INFO info, uint32_t sheetFlags) {
    if (g_addPages != nullptr) return g_addPages(ctx, info, sheetFlags);
    if (ctx == nullptr || ctx->work == nullptr || ctx->work->sheetHostCallback == nullptr ||
        ctx->work->sheetHostHandle == nullptr || ctx->dialogs == nullptr)
        return -1;
    auto host = reinterpret_cast<PFNCOMPROPSHEET>(ctx->work->sheetHostCallback);
    PgGetUiWorkArea(ctx);
    ctx->work->acceptFlag = 0;
    HINSTANCE module = StgGetUiResourceModule(ctx);
    int32_t added = 0;
    for (uint16_t i = 0; i < ctx->dialogs->count; ++i) {
        const DialogRecord& d = ctx->dialogs->rows[i];
        // The dialog and the caller must share a page bit; other bits in sheetFlags select
        // nothing.
        if ((d.flags & sheetFlags & (DLG_DOCUMENT_PAGE | DLG_DEVICE_PAGE)) == 0) continue;
        // A symbol of zero or below names no feature, so its page stays.
        if (d.symbol > 0 && OptIsFeatureDisabledBySymbol(ctx, static_cast<uint16_t>(d.symbol))) continue;
        PROPSHEETPAGEW page{};
        page.dwSize = sizeof page;
        page.dwFlags = PSP_HASHELP;
        page.hInstance = module;
        page.pszTemplate = MAKEINTRESOURCEW(d.templateId);
        page.pfnDlgProc = PgSheetPageDialogProc;
        // Only the pointer is stored, so the context must outlive the pages.
        page.lParam = reinterpret_cast<LPARAM>(ctx);
        HPROPSHEETPAGE handle = CreatePropertySheetPageW(&page);
        if (handle == nullptr) continue;
        // A page the host refuses still belongs to this loop and is destroyed here.
        if (host(ctx->work->sheetHostHandle, CPSFUNC_ADD_HPROPSHEETPAGE, reinterpret_cast<LPARAM>(handle), 0) != 0)
            ++added;
        else
            DestroyPropertySheetPage(handle);
    }
    return added;
}
