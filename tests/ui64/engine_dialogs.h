// The model's own dialogs run modeless by the engine's page procedure, for
// tests that drive a page or sub-dialog directly: opening one with the
// context's records, and a control's command as the dialog gets it. Each
// waits until the window system is idle.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "option/option.h"
#include "pg_engine.h"
#include "settings/stg_ui_strings.h"
#include "ui_driver.h"
#include "windows.h"

// Opens dialog id (owner may be null) and adds its window to opened, which
// the test destroys.
inline HWND OpenEngineDialog(DriverContext* ctx, uint16_t id, HWND owner, std::vector<HWND>* opened) {
    ctx->activeDialog = id;
    HWND w = CreateDialogParamW(StgGetUiResourceModule(ctx), MAKEINTRESOURCEW(id), owner, PgPageDialogProc,
                                reinterpret_cast<LPARAM>(ctx));
    EXPECT_NE(w, nullptr) << id;
    if (w != nullptr) opened->push_back(w);
    UiDriver::RunUntilIdle();
    return w;
}

// After a dialog's window was destroyed: the context's record of the dialog
// and of its controls no longer name windows.
inline void ForgetEngineDialog(DriverContext* ctx, uint16_t id) {
    if (DialogRecord* d = OptFindDialog(ctx, id)) {
        d->window = nullptr;
        for (int16_t i = 0; i < d->controlCount; ++i) d->controls[i].window = nullptr;
    }
}

// WM_COMMAND of control id with the notification code.
inline void Command(HWND dialog, int id, WORD code = BN_CLICKED) {
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    UiDriver::RunUntilIdle();
}

// A window's text (a control's caption, a label's text).
inline std::u16string WindowText(HWND w) {
    WCHAR text[256] = {};
    GetWindowTextW(w, text, 256);
    return text;
}

// The texts of a combo box's entries, in list order.
inline std::vector<std::u16string> ComboEntries(HWND combo) {
    std::vector<std::u16string> out;
    const LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        WCHAR text[512] = {};
        SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        out.push_back(text);
    }
    return out;
}
