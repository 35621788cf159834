// Menus of the headless window system: script menus loaded as fresh copies,
// item states by command (through popups) and by position, and
// TrackPopupMenu answered from the test's queue with the greyed items
// recorded.

#include <gtest/gtest.h>

#include <vector>

#include "errhandlingapi.h"
#include "plat_fixture.h"
#include "plat_user_test.h"
#include "windows.h"
#include "winerror.h"

namespace {

class PlatUserMenus : public PlatTest {};

const char kMenus[] =
    "menu 20001\n"
    "popup \"Context\"\n"
    "item 100 \"Copy\"\n"
    "item 101 \"Paste\" grayed\n"
    "separator\n"
    "popup \"More\"\n"
    "item 102 \"Details\" disabled\n"
    "item 103 \"Help\"\n"
    "end\n"
    "end\n"
    "end\n";

HMENU g_enableOnDispatch = nullptr;

LRESULT owner_proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_APP) EnableMenuItem(g_enableOnDispatch, static_cast<UINT>(wParam), MF_ENABLED);
    return DefWindowProcW(h, msg, wParam, lParam);
}

TEST_F(PlatUserMenus, ScriptMenuItemsAndTheirStates) {
    ASSERT_TRUE(PlatRegisterResourceScript(u"", kMenus, nullptr));
    EXPECT_EQ(LoadMenuW(nullptr, MAKEINTRESOURCEW(20002)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    HMENU bar = LoadMenuW(nullptr, MAKEINTRESOURCEW(20001));
    ASSERT_NE(bar, nullptr);
    HMENU context = GetSubMenu(bar, 0);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(GetMenuItemCount(context), 4);
    EXPECT_EQ(GetMenuItemID(context, 0), 100u);
    EXPECT_EQ(GetMenuItemID(context, 2), 0u);                       // separator
    EXPECT_EQ(GetMenuItemID(context, 3), static_cast<UINT>(-1));    // popup
    EXPECT_EQ(GetMenuItemID(context, 4), static_cast<UINT>(-1));
    EXPECT_EQ(GetSubMenu(context, 0), nullptr);
    HMENU more = GetSubMenu(context, 3);
    ASSERT_NE(more, nullptr);

    struct Case {
        UINT item, flags;
        UINT previous;  // answer of EnableMenuItem
        UINT stateAfter;
    } cases[] = {
        {100, MF_BYCOMMAND | MF_GRAYED, MF_ENABLED, MF_GRAYED},
        {100, MF_BYCOMMAND | MF_GRAYED, MF_GRAYED, MF_GRAYED},
        {101, MF_BYCOMMAND | MF_ENABLED, MF_GRAYED, MF_ENABLED},
        {102, MF_BYCOMMAND | MF_ENABLED, MF_DISABLED, MF_ENABLED},   // found inside the popup
        {1, MF_BYPOSITION | MF_DISABLED, MF_ENABLED, MF_DISABLED},   // 101 by position
        {999, MF_BYCOMMAND | MF_GRAYED, static_cast<UINT>(-1), static_cast<UINT>(-1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(static_cast<UINT>(EnableMenuItem(context, c.item, c.flags)), c.previous);
        EXPECT_EQ(GetMenuState(context, c.item, c.flags & MF_BYPOSITION), c.stateAfter);
    }
    // Another load is a fresh copy of the script's menu.
    HMENU again = LoadMenuW(nullptr, MAKEINTRESOURCEW(20001));
    ASSERT_NE(again, bar);
    EXPECT_EQ(GetMenuState(GetSubMenu(again, 0), 100, MF_BYCOMMAND), static_cast<UINT>(MF_ENABLED));
    EXPECT_EQ(GetMenuState(GetSubMenu(again, 0), 101, MF_BYCOMMAND), static_cast<UINT>(MF_GRAYED));
    // Destroying a menu destroys its popups.
    EXPECT_TRUE(DestroyMenu(bar));
    EXPECT_EQ(GetMenuItemCount(more), -1);
    EXPECT_FALSE(DestroyMenu(context));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
    EXPECT_TRUE(DestroyMenu(again));
}

TEST_F(PlatUserMenus, TrackPopupMenuAnswersTheQueuedPickAndRecordsGreyedItems) {
    ASSERT_TRUE(PlatRegisterResourceScript(u"", kMenus, nullptr));
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = owner_proc;
    wc.lpszClassName = u"QMenuOwner";
    ASSERT_NE(RegisterClassExW(&wc), 0);
    HWND owner = CreateWindowExW(0, u"QMenuOwner", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    HMENU bar = LoadMenuW(nullptr, MAKEINTRESOURCEW(20001));
    HMENU context = GetSubMenu(bar, 0);
    g_enableOnDispatch = context;

    struct Case {
        bool queue;
        UINT pick;
        UINT expected;
    } cases[] = {
        {true, 103, 103},   // an item of a popup inside
        {true, 101, 0},     // greyed: cannot be picked
        {true, 102, 0},     // disabled
        {true, 999, 0},     // not in the menu
        {true, 0, 0},       // dismissed
        {false, 0, 0},      // nothing queued
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pick);
        if (c.queue) PlatUserQueueMenuCommand(c.pick);
        EXPECT_EQ(static_cast<UINT>(TrackPopupMenu(context, TPM_RETURNCMD | TPM_RIGHTBUTTON, 40, 50, 0, owner,
                                                   nullptr)),
                  c.expected);
        PLAT_MENU_TRACK t{};
        ASSERT_TRUE(PlatGetMenuTrack(PlatGetMenuTrackCount() - 1, &t));
        EXPECT_EQ(t.menu, context);
        EXPECT_EQ(t.owner, owner);
        EXPECT_EQ(t.pt.x, 40);
        EXPECT_EQ(t.pt.y, 50);
        EXPECT_EQ(t.command, c.expected);
        ASSERT_EQ(t.greyedCount, 2u);
        EXPECT_EQ(t.greyed[0], 101u);
        EXPECT_EQ(t.greyed[1], 102u);
    }
    // What was posted before the menu is dispatched first: it enables 101,
    // which can then be picked.
    PostMessageW(owner, WM_APP, 101, 0);
    PlatUserQueueMenuCommand(101);
    EXPECT_EQ(TrackPopupMenu(context, TPM_RETURNCMD, 0, 0, 0, owner, nullptr), 101);
    // Without TPM_RETURNCMD a pick is posted to the owner as WM_COMMAND.
    PlatUserQueueMenuCommand(100);
    EXPECT_EQ(TrackPopupMenu(context, 0, 0, 0, 0, owner, nullptr), TRUE);
    MSG m{};
    ASSERT_TRUE(PeekMessageW(&m, owner, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(m.wParam, 100u);
    EXPECT_EQ(TrackPopupMenu(nullptr, TPM_RETURNCMD, 0, 0, 0, owner, nullptr), FALSE);
    DestroyMenu(bar);
    DestroyWindow(owner);
}

// The menu script sees the shown menu after what was posted before it was
// dispatched, and its queued pick is the menu's answer; once removed, an
// empty queue dismisses the menu.
struct MenuSeen {
    HMENU menu = nullptr;
    HWND owner = nullptr;
    UINT greyedBefore = 0;  // 101's state when the script ran
    int calls = 0;
};
void pick_103(HMENU menu, HWND owner, void* context) {
    auto* seen = static_cast<MenuSeen*>(context);
    seen->menu = menu;
    seen->owner = owner;
    seen->greyedBefore = GetMenuState(menu, 101, MF_BYCOMMAND) & MF_GRAYED;
    ++seen->calls;
    PlatUserQueueMenuCommand(103);
}

TEST_F(PlatUserMenus, MenuScriptAnswersTheShownMenu) {
    ASSERT_TRUE(PlatRegisterResourceScript(u"", kMenus, nullptr));
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = owner_proc;
    wc.lpszClassName = u"QMenuScriptOwner";
    ASSERT_NE(RegisterClassExW(&wc), 0);
    HWND owner = CreateWindowExW(0, u"QMenuScriptOwner", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                 nullptr);
    HMENU bar = LoadMenuW(nullptr, MAKEINTRESOURCEW(20001));
    HMENU context = GetSubMenu(bar, 0);
    g_enableOnDispatch = context;
    MenuSeen seen;
    PlatUserOnMenuTracked(pick_103, &seen);
    PostMessageW(owner, WM_APP, 101, 0);  // enables 101 when dispatched
    EXPECT_EQ(TrackPopupMenu(context, TPM_RETURNCMD, 0, 0, 0, owner, nullptr), 103);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.menu, context);
    EXPECT_EQ(seen.owner, owner);
    EXPECT_EQ(seen.greyedBefore, 0u);
    PlatUserOnMenuTracked(nullptr, nullptr);
    EXPECT_EQ(TrackPopupMenu(context, TPM_RETURNCMD, 0, 0, 0, owner, nullptr), 0);
    EXPECT_EQ(seen.calls, 1);
    DestroyMenu(bar);
    DestroyWindow(owner);
}

}  // namespace
