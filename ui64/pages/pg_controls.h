// The entries of the later control handlers (the control-type table's
// callbacks), the control window procedures, and the tooltip, help and
// file seams the page procedures call. Each is the later control's entry
// point and does nothing yet (pg_control_seams.cpp says what it answers);
// the real bodies come with the choice-list, value, button, tree and tab
// controls and the control window procedure.
#pragma once

#include "pg_engine.h"

// ---------------------------------------------------------------- type callbacks (answer 0)

int PgTextUpdate(DriverContext* ctx, DialogRecord* page, ControlRecord* control);
int PgPictureUpdate(DriverContext* ctx, DialogRecord* page, ControlRecord* control);
int PgValueBitmapUpdate(DriverContext* ctx, DialogRecord* page, ControlRecord* control);
int PgCheckBoxUpdate(DriverContext* ctx, DialogRecord* page, ControlRecord* control);
int PgRadioUpdate(DriverContext* ctx, DialogRecord* page, ControlRecord* control);
int PgListBoxUpdate(DriverContext* ctx, DialogRecord* page, ControlRecord* control);
int PgSyncComboSelection(DriverContext* ctx, DialogRecord* page, ControlRecord* control);
int PgDropListUpdate(DriverContext* ctx, DialogRecord* page, ControlRecord* control);
int PgEditUpdate(DriverContext* ctx, DialogRecord* page, ControlRecord* control);
int PgNumberEditUpdate(DriverContext* ctx, DialogRecord* page, ControlRecord* control);
int PgSpinUpdate(DriverContext* ctx, DialogRecord* page, ControlRecord* control);
int PgSliderUpdate(DriverContext* ctx, DialogRecord* page, ControlRecord* control);
int PgSlider84Update(DriverContext* ctx, DialogRecord* page, ControlRecord* control);
int PgTrackbarUpdate(DriverContext* ctx, DialogRecord* page, ControlRecord* control);

int PgButtonInit(DriverContext* ctx, DialogRecord* page, ControlRecord* control);
int PgButton24Init(DriverContext* ctx, DialogRecord* page, ControlRecord* control);
int PgListBoxInit(DriverContext* ctx, DialogRecord* page, ControlRecord* control);
int PgComboInit(DriverContext* ctx, DialogRecord* page, ControlRecord* control);
int PgPictureListInit(DriverContext* ctx, DialogRecord* page, ControlRecord* control);
int PgIconListInit(DriverContext* ctx, DialogRecord* page, ControlRecord* control);
int PgEditInit(DriverContext* ctx, DialogRecord* page, ControlRecord* control);
int PgNumberEditInit(DriverContext* ctx, DialogRecord* page, ControlRecord* control);
int PgSpinInit(DriverContext* ctx, DialogRecord* page, ControlRecord* control);
int PgSliderInit(DriverContext* ctx, DialogRecord* page, ControlRecord* control);
int PgTrackbarInit(DriverContext* ctx, DialogRecord* page, ControlRecord* control);
int PgTabInit(DriverContext* ctx, DialogRecord* page, ControlRecord* control);
int PgTreeInit(DriverContext* ctx, DialogRecord* page, ControlRecord* control);

int PgCheckBoxClick(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message, WPARAM wParam,
                    LPARAM lParam);
int PgRadioClick(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message, WPARAM wParam,
                 LPARAM lParam);

int PgButtonCommand(DriverContext* ctx, DialogRecord* page, ControlRecord* control, WPARAM wParam, LPARAM lParam);
int PgCheckBoxCommand(DriverContext* ctx, DialogRecord* page, ControlRecord* control, WPARAM wParam, LPARAM lParam);
int PgRadioCommand(DriverContext* ctx, DialogRecord* page, ControlRecord* control, WPARAM wParam, LPARAM lParam);
int PgListCommand(DriverContext* ctx, DialogRecord* page, ControlRecord* control, WPARAM wParam, LPARAM lParam);
int PgComboCommand(DriverContext* ctx, DialogRecord* page, ControlRecord* control, WPARAM wParam, LPARAM lParam);
int PgIconListCommand(DriverContext* ctx, DialogRecord* page, ControlRecord* control, WPARAM wParam, LPARAM lParam);
int PgEditCommand(DriverContext* ctx, DialogRecord* page, ControlRecord* control, WPARAM wParam, LPARAM lParam);
int PgNumberEditCommand(DriverContext* ctx, DialogRecord* page, ControlRecord* control, WPARAM wParam,
                        LPARAM lParam);

int PgButtonMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message, WPARAM wParam,
                    LPARAM lParam);
int PgPictureListMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message,
                         WPARAM wParam, LPARAM lParam);
int PgDropListMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message, WPARAM wParam,
                      LPARAM lParam);
int PgPictureList49Message(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message,
                           WPARAM wParam, LPARAM lParam);
int PgIconListMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message, WPARAM wParam,
                      LPARAM lParam);
int PgNumberEditMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message,
                        WPARAM wParam, LPARAM lParam);
int PgSpinMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message, WPARAM wParam,
                  LPARAM lParam);
int PgSliderMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message, WPARAM wParam,
                    LPARAM lParam);
int PgTrackbarMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message, WPARAM wParam,
                      LPARAM lParam);
int PgTabMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message, WPARAM wParam,
                 LPARAM lParam);
int PgTreeMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message, WPARAM wParam,
                  LPARAM lParam);

// ---------------------------------------------------------------- window procedures

// Installed on every engine control by PgInitControl: every message goes on
// to the procedure the control had before (the ControlRecord is the
// window's user data), or to DefWindowProcW without one; a number edit's
// WM_SETFOCUS and WM_KILLFOCUS are the engine's first (pg_value_window.cpp).
LRESULT CALLBACK PgControlWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK PgButtonWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The help button's procedure: every message goes to the procedure the
// refresh replaced (PgGetHelpButtonClassProc).
LRESULT CALLBACK PgHelpButtonWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// 1 when character may be typed into a number edit: a digit, backspace or
// the display language's decimal separator.
int PgIsNumberKey(DriverContext* ctx, WCHAR character);

// ---------------------------------------------------------------- tooltip, help and file seams

// Points the tooltip at a control (null: hides a shown tooltip); nothing yet.
void PgSetTooltipTarget(DriverContext* ctx, ControlRecord* control, HWND dialog, int x, int y);
// Paints the tooltip popup; nothing yet.
void PgPaintTooltip(DriverContext* ctx);
// Context help of a control; nothing yet.
void PgShowContextHelp(HWND dialog, HWND control, UINT message);
// 1 when the file opens for reading (the UTF-16 path as it is).
int PgFileExists(const WCHAR* path);
// The preset slot whose name another slot carries (posts 32772 to window);
// answers -1 (none found) until the preset pages land.
int32_t FmSelectPresetSlotByName(DriverContext* ctx, HWND window, int32_t slot);
