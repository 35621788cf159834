// The page engine's built-in page handler until the engine's own lands: it
// takes no message.

#include "prn_sheets.h"

int PgSetInitialPageTexts(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                          uint64_t wParam, uint64_t lParam) {
    (void)ctx;
    (void)page;
    (void)control;
    (void)message;
    (void)wParam;
    (void)lParam;
    return 0;
}
