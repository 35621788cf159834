// The window procedure installed on every engine control (pg_controls.h):
// each message goes on to the procedure the control had before; a number
// edit's focus changes are the engine's too. Gaining the focus keeps the
// item's value; losing it takes the typed number over and runs the rules
// (PgNumberEditMessage) before the edit itself hears of it.
//
// Reads the control record (window user data) and the dialog's context
// (DWLP_USER of the parent). UI thread only; no lock.

#include "pg_controls.h"
#include "pg_value.h"

namespace {

LRESULT pass_on(const ControlRecord* control, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (control != nullptr && control->savedWindowProc != nullptr)
        return CallWindowProcW(reinterpret_cast<WNDPROC>(control->savedWindowProc), window, message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK PgControlWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* control = reinterpret_cast<ControlRecord*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (control == nullptr || control->type != CTL_NUMBER_EDIT || (message != WM_SETFOCUS && message != WM_KILLFOCUS))
        return pass_on(control, window, message, wParam, lParam);

    HWND dialog = GetParent(window);
    auto* ctx = reinterpret_cast<DriverContext*>(dialog != nullptr ? GetWindowLongPtrW(dialog, DWLP_USER) : 0);
    DialogRecord* page = ctx != nullptr && ctx->work != nullptr ? PrnFindPageByWindow(ctx, dialog) : nullptr;
    if (page == nullptr) return pass_on(control, window, message, wParam, lParam);
    // The extension modules look first; one that takes the message ends it.
    if (PrnOfferModuleUiMessage(ctx, page, control, message, wParam, static_cast<uint64_t>(lParam)) == 1) return 0;

    if (message == WM_SETFOCUS)
        PgNoteNumberEditFocus(ctx, control);
    else
        PgDispatchControlMessage(ctx, page, control, message, wParam, lParam);
    return pass_on(control, window, message, wParam, lParam);
}
