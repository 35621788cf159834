// The job-type and authentication dialogs (module 9). Until they are built
// the handlers answer as the shared core's.
#include "fm.h"
#include "option/opt_mod_handlers.h"

int FmJobTypeAction(DriverContext* ctx, uint16_t action, void* state) {
    return OptJobModuleOnAction(ctx, action, state);
}

int FmJobTypeUiHandler(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                       uint64_t wParam, uint64_t lParam, void*) {
    return FmJobTypePageMessage(ctx, page, control, message, wParam, lParam);
}

int FmJobTypeNotify(DriverContext* ctx, uint32_t event, void* argument, void* state) {
    return OptJobModuleOnEvent(ctx, event, argument, state);
}

BOOL FmIsJobTypeDialog(uint16_t dialogId) {
    switch (dialogId) {
    case 1019: case 4005: case 4019: case 4020: case 4021: case 4022: case 1027: case 1028: case 4029: case 1065:
        return TRUE;
    default:
        return FALSE;
    }
}

int FmJobTypeDialogMessage(DriverContext*, DialogRecord*, ControlRecord*, uint32_t, uint64_t, uint64_t) { return 0; }

BOOL FmJobTypePasteAllowed(uint16_t) { return TRUE; }
