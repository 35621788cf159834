// The renderer's own versions of shared settings operations. The renderer
// reads settings and never writes them back, never asks the device, and
// looks model nodes up by symbol and variant.
//
// The shared core asks the process-wide flavour (CoreFlavour::Renderer,
// set by this library's attach) at the few steps where the renderer's
// versions of context start-up, the value-block builder, the model
// defaults, the full merge and the restore-file import differ, so that its
// own paths (context creation, flags INI, quality lists) run the renderer's
// versions too; the functions here are the renderer's names for them.
// The rest is the renderer's alone.

#include "gr_private.h"
#include "model/mdl_image.h"
#include "option/opt_devmode.h"
#include "option/opt_private_devmode.h"
#include "settings/settings.h"
#include "settings/stg_bidi_flags.h"
#include "settings/stg_restore.h"

namespace {

constexpr uint16_t TYPE_IDENTITY = 0x1000;

}  // namespace

BOOL GrStartContextSettings(DriverContext* ctx) { return StgStartContextSettings(ctx); }

BOOL GrGetLogFileNameData(WCHAR* buffer, DWORD cbBuffer, DriverContext* ctx) {
    if (buffer == nullptr || cbBuffer == 0 || ctx == nullptr) return FALSE;
    DWORD type = 0, needed = 0;
    const DWORD rc = GetPrinterDataW(ctx->printer, const_cast<LPWSTR>(TEXT("LogFileName")), &type,
                                     reinterpret_cast<LPBYTE>(buffer), cbBuffer, &needed);
    if (rc != ERROR_SUCCESS) return FALSE;
    // The value is a text of at most the buffer; it is kept terminated.
    const DWORD units = cbBuffer / sizeof(WCHAR);
    const DWORD got = needed / sizeof(WCHAR);
    buffer[got < units ? got : units - 1] = 0;
    return TRUE;
}

const ModelNode* GrFindFeatureNode(uint16_t symbol, uint16_t variant, const DriverContext* ctx) {
    if (ctx == nullptr || ctx->image == nullptr) return nullptr;
    for (const uint8_t* node = MdlReadRef(ctx->image, MDL_HDR_NODE_LIST); node != nullptr;
         node = MdlReadRef(node, MDL_NODE_NEXT)) {
        if (MdlReadU16(node, MDL_NODE_SYMBOL) != symbol) continue;
        if (MdlReadU16(node, MDL_NODE_VARIANT) == variant || (MdlReadU16(node, MDL_NODE_TYPE) & TYPE_IDENTITY) != 0)
            return reinterpret_cast<const ModelNode*>(node);
    }
    return nullptr;
}

BOOL GrImportRestoreFile(HANDLE printer, const WCHAR* file, DWORD flags, DriverContext* ctx) {
    return StgImportRestoreFile(printer, file, flags, ctx);
}

void GrRefreshBiDirect(DriverContext* ctx) {
    if (ctx == nullptr) return;
    const bool useData =
        OptGetItemValue(ctx, ITEM_qdmServerClientMode, nullptr) == 1 || !StgHasFlagsIniBidiFlag(ctx);
    const bool on = useData ? StgIsBidiFlagSet(ctx->printer, ctx) != 0 : StgGetFlagsIniBidiFlag(ctx) != 0;
    if (on) OptSetBiDirect(ctx);
    else OptClearBiDirect(ctx);
}

BOOL GrCheckValueString(const char* text, uint32_t jobField) {
    if (text == nullptr) return TRUE;
    const uint32_t type = jobField == JOB_FIELD_AUTH_USER_NAME ? INPUT_CHAR_NAME : INPUT_CHAR_TEXT;
    for (size_t i = 0; text[i] != 0; ++i) {
        // The byte goes in sign-extended: 0x80 and above are never accepted.
        const auto ch = static_cast<WCHAR>(static_cast<int16_t>(static_cast<signed char>(text[i])));
        if (!OptIsValidInputChar(ch, type)) return FALSE;
    }
    return TRUE;
}

BOOL GrMergeIncomingDevmode(DriverContext* ctx, const DEVMODEW* incoming, uint32_t flags) {
    size_t cb = 0;
    if (incoming != nullptr) cb = static_cast<size_t>(incoming->dmSize) + incoming->dmDriverExtra;
    return OptMergeIncomingDevmode(ctx, incoming, cb, flags);
}

uint8_t* GrBuildValueBlock(DriverContext* ctx, int32_t kind) { return OptBuildValueBlock(ctx, kind); }

void GrInitModelDefaults(DriverContext* ctx) { OptInitItemsFromModel(ctx); }
