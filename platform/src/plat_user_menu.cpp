// Menus of the window system: live copies of the resource script's menus,
// their item states, and TrackPopupMenu answered from the test's queue,
// which the menu script may fill when the menu is shown.
//
// State under platuser::Lock(), dropped when the machine root changes.
// Menu handles are distinct values never reused.

#include <algorithm>
#include <cstring>
#include <iterator>
#include <deque>
#include <map>
#include <memory>

#include "errhandlingapi.h"
#include "plat_user_internal.h"
#include "winerror.h"

namespace platuser {
namespace {

// Turns menu templates into a tree of menus linked by handle, and plays the user's part when a
// popup is shown. LoadMenuW builds the tree, the item functions read or change flags in place, and
// TrackPopupMenu takes a queued answer, checks it against those flags and records what was shown.
// Commands and a menu script must therefore be set before the TrackPopupMenu call they are meant
// for, or be queued by what runs during it. The helpers that touch the shared maps and queues rely
// on their caller holding the lock.
struct Item {
    UINT id = 0;
    std::u16string text;
    UINT flags = 0;
    HMENU popup = nullptr;
};

struct Menu {
    std::vector<Item> items;
};

// Popups have entries of their own beside their parents, tied to them only by the handle in the
// parent's item.
std::map<uintptr_t, std::unique_ptr<Menu>> g_menus;
std::deque<UINT> g_answers;
std::vector<PLAT_MENU_TRACK> g_tracks;
// A reset leaves this counter alone, so a handle kept from before the reset finds nothing instead
// of a newer menu.
uintptr_t g_nextMenu = 0x40004;
std::once_flag g_hookOnce;
PLAT_MENU_SCRIPT g_script = nullptr;
void* g_scriptContext = nullptr;

void reset_menus() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    g_menus.clear();
    g_answers.clear();
    g_tracks.clear();
    g_script = nullptr;
    g_scriptContext = nullptr;
}

// Runs ahead of the calls that add state, so that a reset finds reset_menus registered, and
// registered once.
void hook() {
    std::call_once(g_hookOnce, [] { OnReset(reset_menus); });
}

Menu* find_menu(HMENU h) {
    auto it = g_menus.find(reinterpret_cast<uintptr_t>(h));
    return it == g_menus.end() ? nullptr : it->second.get();
}

// Popups are built first and take the lower handles: the first menu loaded, with one popup, gets
// 0x40008 and its popup 0x40004.
HMENU make_menu(const std::vector<MenuItemTemplate>& items) {
    auto menu = std::make_unique<Menu>();
    for (const MenuItemTemplate& t : items) {
        Item item{t.id, t.text, t.flags, nullptr};
        if ((t.flags & MF_POPUP) != 0) item.popup = make_menu(t.popup);
        menu->items.push_back(item);
    }
    HMENU h = reinterpret_cast<HMENU>(g_nextMenu);
    g_nextMenu += 4;
    g_menus[reinterpret_cast<uintptr_t>(h)] = std::move(menu);
    return h;
}

// The item of a command id, looking through the popups; or by position.
Item* find_item(HMENU h, UINT which, UINT flags) {
    Menu* m = find_menu(h);
    if (m == nullptr) return nullptr;
    // A position counts only in this menu and never descends into popups.
    if ((flags & MF_BYPOSITION) != 0) return which < m->items.size() ? &m->items[which] : nullptr;
    for (Item& item : m->items) {
        // Popup headings and separators are passed over even if their id matches. The search is
        // depth first in item order, so of two items with the same id the earlier one wins.
        if ((item.flags & (MF_POPUP | MF_SEPARATOR)) == 0 && item.id == which) return &item;
        if (item.popup != nullptr)
            if (Item* found = find_item(item.popup, which, flags)) return found;
    }
    return nullptr;
}

void collect_greyed(HMENU h, std::vector<UINT>* out) {
    Menu* m = find_menu(h);
    if (m == nullptr) return;
    for (const Item& item : m->items) {
        // A popup's own grey state is not recorded; only the items inside it are looked at.
        if (item.popup != nullptr)
            collect_greyed(item.popup, out);
        else if ((item.flags & MF_SEPARATOR) == 0 && (item.flags & (MF_GRAYED | MF_DISABLED)) != 0)
            out->push_back(item.id);
    }
}

void destroy_menu(HMENU h) {
    auto it = g_menus.find(reinterpret_cast<uintptr_t>(h));
    if (it == g_menus.end()) return;
    // The menu is taken out of the map before the recursion, which erases further entries; the
    // local owner keeps the item list alive while it is walked.
    std::unique_ptr<Menu> m = std::move(it->second);
    g_menus.erase(it);
    for (const Item& item : m->items)
        if (item.popup != nullptr) destroy_menu(item.popup);
}

}  // namespace
}  // namespace platuser

using namespace platuser;

extern "C" HMENU LoadMenuW(HINSTANCE hInstance, LPCWSTR lpMenuName) {
    hook();
    std::vector<MenuItemTemplate> items;
    // Only integer resource ids are accepted; a null or string name fails with the same error as a
    // missing menu.
    if (lpMenuName == nullptr || !IS_INTRESOURCE(lpMenuName) ||
        !ScriptMenu(hInstance, static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(lpMenuName)), &items)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> guard(Lock());
    return make_menu(items);
}

extern "C" BOOL DestroyMenu(HMENU hMenu) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (find_menu(hMenu) == nullptr) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    destroy_menu(hMenu);
    return TRUE;
}

extern "C" HMENU GetSubMenu(HMENU hMenu, int nPos) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Menu* m = find_menu(hMenu);
    if (m == nullptr || nPos < 0 || static_cast<size_t>(nPos) >= m->items.size()) return nullptr;
    return m->items[static_cast<size_t>(nPos)].popup;
}

extern "C" int GetMenuItemCount(HMENU hMenu) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Menu* m = find_menu(hMenu);
    if (m == nullptr) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return -1;
    }
    return static_cast<int>(m->items.size());
}

extern "C" UINT GetMenuItemID(HMENU hMenu, int nPos) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Menu* m = find_menu(hMenu);
    if (m == nullptr || nPos < 0 || static_cast<size_t>(nPos) >= m->items.size()) return static_cast<UINT>(-1);
    const Item& item = m->items[static_cast<size_t>(nPos)];
    // A popup has no command id to report, so it gives the same -1 as a bad position.
    return item.popup != nullptr ? static_cast<UINT>(-1) : item.id;
}

extern "C" UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Item* item = find_item(hMenu, uId, uFlags);
    return item != nullptr ? item->flags : static_cast<UINT>(-1);
}

extern "C" BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    // uEnable carries both the lookup mode and the new state.
    Item* item = find_item(hMenu, uIDEnableItem, uEnable);
    if (item == nullptr) return -1;
    const UINT previous = item->flags & (MF_GRAYED | MF_DISABLED);
    // Only the two state bits change. For a greyed item, MF_ENABLED (0) clears them and the call
    // returns MF_GRAYED.
    item->flags = (item->flags & ~static_cast<UINT>(MF_GRAYED | MF_DISABLED)) | (uEnable & (MF_GRAYED | MF_DISABLED));
    return static_cast<BOOL>(previous);
}

extern "C" BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved, HWND hWnd,
                               const RECT* prcRect) {
    (void)nReserved;
    (void)prcRect;
    hook();
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        if (find_menu(hMenu) == nullptr) {
            SetLastError(ERROR_INVALID_MENU_HANDLE);
            return FALSE;
        }
    }
    // Runs without the lock, as does the script below, since both may execute code that calls back
    // into the menus.
    PlatUserRunUntilIdle();
    PLAT_MENU_SCRIPT script = nullptr;
    void* scriptContext = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        // Read after the idle run, so a script installed by a dispatched message is already used
        // for this menu.
        script = g_script;
        scriptContext = g_scriptContext;
    }
    if (script != nullptr) script(hMenu, hWnd, scriptContext);
    UINT command = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        if (find_menu(hMenu) == nullptr) {  // destroyed by what was dispatched
            SetLastError(ERROR_INVALID_MENU_HANDLE);
            return FALSE;
        }
        // Taken after the script has run, so an answer it queues can serve this very menu. With an
        // empty queue the command stays 0, meaning nothing was chosen.
        if (!g_answers.empty()) {
            command = g_answers.front();
            g_answers.pop_front();
        }
        const Item* picked = command != 0 ? find_item(hMenu, command, MF_BYCOMMAND) : nullptr;
        // An unknown, greyed or disabled command becomes 0, yet its answer is used up.
        if (picked == nullptr || (picked->flags & (MF_GRAYED | MF_DISABLED)) != 0) command = 0;
        std::vector<UINT> greyed;
        collect_greyed(hMenu, &greyed);
        PLAT_MENU_TRACK track{};
        track.menu = hMenu;
        track.owner = hWnd;
        track.pt = POINT{x, y};
        track.command = command;
        // This is the full count, while the copy below stops at the array's capacity, so the count
        // can exceed the ids stored.
        track.greyedCount = static_cast<DWORD>(greyed.size());
        if (!greyed.empty())  // an empty vector's data() may be null, which memcpy must not get
            std::memcpy(track.greyed, greyed.data(), std::min(greyed.size(), std::size(track.greyed)) * sizeof(UINT));
        g_tracks.push_back(track);
    }
    // Here 0 means no choice; without TPM_RETURNCMD the result is TRUE even then, and a choice
    // arrives as a posted WM_COMMAND.
    if ((uFlags & TPM_RETURNCMD) != 0) return static_cast<BOOL>(command);
    if (command != 0) PostMessageW(hWnd, WM_COMMAND, command, 0);
    return TRUE;
}

// There is one script slot: a later call replaces the earlier script, and null turns it off.
extern "C" void PlatUserOnMenuTracked(PLAT_MENU_SCRIPT script, void* context) {
    hook();
    std::lock_guard<std::recursive_mutex> guard(Lock());
    g_script = script;
    g_scriptContext = context;
}

extern "C" void PlatUserQueueMenuCommand(UINT command) {
    hook();
    std::lock_guard<std::recursive_mutex> guard(Lock());
    g_answers.push_back(command);
}

extern "C" DWORD PlatGetMenuTrackCount(void) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    return static_cast<DWORD>(g_tracks.size());
}

// Index 0 is the oldest showing since the last reset.
extern "C" BOOL PlatGetMenuTrack(DWORD index, PLAT_MENU_TRACK* out) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (out == nullptr || index >= g_tracks.size()) return FALSE;
    *out = g_tracks[index];
    return TRUE;
}
