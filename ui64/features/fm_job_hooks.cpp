// Module 9's page messages: the job-type dialogs and the small hooks of the
// version, initial-settings, tray-name, preset, basic and finishing pages.
#include "fm.h"

int FmJobTypePageMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                         uint64_t wParam, uint64_t lParam) {
    if (page == nullptr) return 0;
    if (FmIsJobTypeDialog(page->templateId)) return FmJobTypeDialogMessage(ctx, page, control, message, wParam, lParam);
    return 0;
}
