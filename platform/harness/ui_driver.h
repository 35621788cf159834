// The test driver for tests to read well: a user's actions and what they
// read back, over the window system's test controls (plat_user_test.h).
// Every action goes in as input does and runs the queue until idle.
#pragma once

#include <string>
#include <vector>

#include "plat_test.h"
#include "plat_user_test.h"
#include "windows.h"

// A control (or any window) as a user sees it. Actions answer false when the
// window is not there, hidden or disabled.
class UiControl {
public:
    explicit UiControl(HWND window = nullptr) : window_(window) {}
    HWND Handle() const { return window_; }
    bool Exists() const { return window_ != nullptr && IsWindow(window_); }

    bool Click(DWORD modifiers = 0) const;
    bool DoubleClick(DWORD modifiers = 0) const;
    bool RightDoubleClick(DWORD modifiers = 0) const;
    bool Focus() const;
    // Focuses the control, then types or pastes.
    bool Type(const std::u16string& text) const;
    bool Paste(const std::string& bytes) const;
    bool PickByIndex(int index) const;
    bool PickByData(LPARAM data) const;
    bool PickByText(const std::u16string& text) const;
    bool Scroll(int code, int position) const;
    // Moves the pointer onto the control's centre (WM_MOUSEMOVE where it lands).
    bool Hover() const;
    // A left click at (x, y), client coordinates of the control.
    bool ClickAt(int x, int y) const;

    bool Visible() const;
    bool Enabled() const;
    std::u16string Text() const;
    // A combo or list box's current entry (-1 for none or another class).
    int CurSel() const;
    std::vector<std::u16string> Items() const;
    LPARAM ItemData(int index) const;
    UINT Checked() const;
    int ScrollPos() const;

private:
    HWND window_;
};

struct UiDriver {
    // The current sheet's frame, the live dialog of a template, a control.
    static HWND Sheet() { return PlatUserGetSheet(); }
    static HWND Dialog(DWORD templateId) { return PlatUserFindDialog(templateId); }
    static UiControl Ctl(HWND dialog, int id) { return UiControl(PlatUserFindControl(dialog, id)); }
    static HWND CurrentPage();

    static bool Click(int x, int y, DWORD modifiers = 0) {
        return PlatUserClickAt(x, y, PLAT_MOUSE_LEFT, 1, modifiers) != FALSE;
    }
    static bool MoveMouse(int x, int y, DWORD modifiers = 0) { return PlatUserMoveMouse(x, y, modifiers) != FALSE; }
    static bool KeyDown(UINT vk) { return PlatUserKey(vk, TRUE) != FALSE; }
    static bool KeyUp(UINT vk) { return PlatUserKey(vk, FALSE) != FALSE; }
    static bool PressSheetButton(int id) { return PlatUserPressSheetButton(id) != FALSE; }
    static bool ShowPage(DWORD templateId) { return PlatUserShowPage(templateId) != FALSE; }

    static void AnswerMessageBox(int answer) { PlatQueueMessageBoxAnswer(answer); }
    static void OnMessageBox(PLAT_MSGBOX_POLICY policy, int fixedAnswer = 0) {
        PlatSetMessageBoxPolicy(policy, fixedAnswer);
    }
    static void OnFileDialog(DWORD templateId, PLAT_DIALOG_SCRIPT script, void* context) {
        PlatUserOnDialogShown(templateId, script, context);
    }
    static void OnMenu(UINT command) { PlatUserQueueMenuCommand(command); }
    static DWORD RunUntilIdle() { return PlatUserRunUntilIdle(); }
    static void AdvanceTime(DWORD ms) { PlatUserAdvanceTime(ms); }

    static bool SheetChanged(HWND page) { return PlatUserIsPageChanged(Sheet(), page) != FALSE; }
    static std::vector<PLAT_MESSAGE_BOX> Boxes();
    static std::vector<PLAT_HELP_CALL> HelpCalls();
    static DWORD Beeps() { return PlatGetBeepCount(); }
};
