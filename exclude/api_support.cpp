// Small services of the interface commands: the printer-name conversion, the
// control binding of an item's feature node, and the test for the
// interface's own stamp in the settings INI (read only).

#include "api.h"
#include "model/mdl_query.h"
#include "settings/settings.h"
#include "settings/stg_user_lists.h"

BOOL ApiWidenPrinterName(const char* name, WCHAR* out, int cch) {
    if (out == nullptr || cch < 2) return FALSE;
    out[0] = 0;
    if (name == nullptr || name[0] == 0) return FALSE;
    // Names that do not fit are refused rather than cut: a cut name could open another printer.
    const int n = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, name, -1, out, cch);
    if (n <= 0) {
        out[0] = 0;
        return FALSE;
    }
    return TRUE;
}

const ModelNode* ApiBindItemControlNode(uint16_t itemId, DriverContext* ctx) {
    const ItemControlEntry* row = OptFindItemDialogControl(itemId);
    if (ctx == nullptr || row == nullptr || row->dialog == 0 || row->control == 0) return nullptr;
    DialogRecord* dialog = OptFindDialog(ctx, row->dialog);
    ControlRecord* control = dialog != nullptr ? OptFindControl(ctx, dialog, row->control) : nullptr;
    if (control == nullptr) return nullptr;
    const ModelNode* node = MdlLookupFeatureNodeByIndex(static_cast<uint16_t>(control->symbol), ctx);
    control->node = const_cast<ModelNode*>(node);
    return node;
}

BOOL ApiHasApiStamp(DriverContext* ctx) {
    WCHAR section[64];
    WCHAR value[260];
    const WCHAR* key = OptGetItemName(ctx, ITEM_qdmWmKind);
    if (key == nullptr || StgFormatStampSection(section, 64, STAMP_WORKING_INDEX, ctx)[0] == 0) return FALSE;
    return StgIniReadString(section, key, u"", value, 260, OptGetSettingsIniPath(ctx)) != 0;
}
