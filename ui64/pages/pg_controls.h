// The entries of the control handlers (the control-type table's
// callbacks), the control window procedures, and the tooltip, help and
// file seams the page procedures call; the files that carry them are named
// where a group's contract is given.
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
// pg_tab_tree.cpp. The tab control's init inserts one tab per group of its
// kind-6 member (label string expanded, the context as item data) and shows
// group 0; its message handling shows the selected tab's group on
// TCN_SELCHANGE. The tree's init lists every dialog of the context's table
// with a child per control ("symbol：value", or "none"); its message
// handling does nothing. All answer 0.
// PgShowTabGroup hides the controls of every other group of the tab
// control's member, then shows those of group (a control listed in both
// ends shown). Answers the controls shown; for a member of another kind
// that kind, without a member 0 (nothing changed in either case).
int PgShowTabGroup(DialogRecord* page, ControlRecord* control, int32_t group);

// ---------------------------------------------------------------- window procedures

// Installed on every engine control by PgInitControl (the ControlRecord is
// the window's user data, the context the dialog's DWLP_USER): a window
// without a record answers 0; without the context's page the message goes
// to the procedure the control had before (DefWindowProcW without one).
// The extension modules see each message first (an answer of 1 ends it
// with 0); then the engine's own handling (pg_window_proc.cpp): the hand
// cursor and tooltip anchor on WM_NCHITTEST (HTCLIENT for statics, HTERROR
// at an engine-painted slider's end at its limit), pictures' and sliders'
// painting, the number edit's focus routing and arrow stepping (event 55),
// the character and paste limits of edits, picture clicks through links,
// tray previews and radio groups, and the auto-repeat of stepping buttons
// (PG_WM_AUTO_REPEAT, timer 2), which waits for messages and ends on any
// release, cancel or capture loss, or when the button is gone. The rest
// goes to the saved procedure.
LRESULT CALLBACK PgControlWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK PgButtonWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The help button's procedure (pg_tooltip.cpp; the button's user data is
// the explained control's record, its parent's DWLP_USER the context): no
// frame painting; picture 7006 with a focus rectangle after it took the
// focus; the hand cursor and the capture while the pointer is on it; a
// release (or the space key's) shows the control's lock string (with
// CRF_LOCK_BUTTON or its alternate help) or help string in an information
// box captioned with the printer name. Every other message, and these
// after their work, go to the procedure the refresh replaced
// (PgGetHelpButtonClassProc).
LRESULT CALLBACK PgHelpButtonWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// 1 when character may be typed into a number edit: a digit, backspace or
// the display language's decimal separator. The control procedure also lets
// a minus sign in as the first character of an edit whose item's range goes
// below zero (not in display units).
int PgIsNumberKey(DriverContext* ctx, WCHAR character);

// ---------------------------------------------------------------- tooltip, help and file seams

// PgShowTooltip (pg_draw.h) with no list entry: points the tooltip at a
// control at (x, y), dialog client coordinates. With no control it hides a
// shown tooltip and leaves a pending one alone.
void PgSetTooltipTarget(DriverContext* ctx, ControlRecord* control, HWND dialog, int x, int y);
// Paints the tooltip popup, when there is one: its text (up to 1025
// characters) in black on light yellow (0xD8FFFF) in a copy of its font,
// 2 pixels inside its client area; the popup is validated.
void PgPaintTooltip(DriverContext* ctx);
// Context help of a control; nothing yet.
void PgShowContextHelp(HWND dialog, HWND control, UINT message);
// 1 when the file opens for reading (the UTF-16 path as it is).
int PgFileExists(const WCHAR* path);
// The first slot whose name an earlier slot carries (posts 32772 to window
// with the slot); -1 when all names differ.
int32_t FmSelectPresetSlotByName(DriverContext* ctx, HWND window, int32_t slot);
