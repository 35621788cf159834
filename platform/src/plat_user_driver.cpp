// The test driver: a user at the mouse and the keyboard of the headless
// window system. Mouse actions go through PlatUserMouseEvent (hit test,
// WM_SETCURSOR, capture), keys to the window with the focus; the queue is
// run until idle after each action, so what the controls notify has reached
// their parents when a call returns. Also the key state GetKeyState reads
// and the lookups tests use to find dialogs and controls.
//
// State: the keys held down, under platuser::Lock(), dropped at the reset.

#include <algorithm>
#include <cstring>
#include <set>

#include "commctrl.h"
#include "plat_internal.h"
#include "plat_test.h"
#include "plat_user_internal.h"
#include "winuser_clipboard.h"

namespace platuser {
namespace {

std::set<UINT> g_keysDown;
// The modifier keys the click being played holds (ReleaseClickModifiers).
std::set<UINT> g_clickModifiers;
std::once_flag g_hookOnce;

void hook() {
    std::call_once(g_hookOnce, [] {
        OnReset([] {
            std::lock_guard<std::recursive_mutex> guard(Lock());
            g_keysDown.clear();
            g_clickModifiers.clear();
        });
    });
}

bool reachable(HWND h) { return h != nullptr && IsWindowVisible(h) && IsWindowEnabled(h); }

void set_key(UINT vk, bool down) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (down) g_keysDown.insert(vk);
    else g_keysDown.erase(vk);
}

// The modifier keys of PLAT_KEY_* in the order they go down.
struct Modifier {
    DWORD flag;
    UINT vk;
    WPARAM mk;
};
const Modifier kModifiers[] = {
    {PLAT_KEY_SHIFT, VK_SHIFT, MK_SHIFT},
    {PLAT_KEY_CONTROL, VK_CONTROL, MK_CONTROL},
    {PLAT_KEY_ALT, VK_MENU, 0},
};

WPARAM hold(DWORD modifiers, bool down) {
    WPARAM mk = 0;
    for (const Modifier& m : kModifiers)
        if (modifiers & m.flag) {
            set_key(m.vk, down);
            mk |= m.mk;
        }
    return mk;
}

// The messages of one button: down, up and double click.
struct ButtonMessages {
    UINT down, up, dblclk;
    WPARAM mk;
};
const ButtonMessages kButtons[] = {
    {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, MK_LBUTTON},  // PLAT_MOUSE_LEFT
    {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, MK_RBUTTON},  // PLAT_MOUSE_RIGHT
};

bool key_held(UINT vk) { return (GetKeyState(static_cast<int>(vk)) & 0x8000) != 0; }

// A key message to the window with the focus (WM_SYSKEYDOWN and
// WM_SYSKEYUP while Alt is held without Ctrl, as Windows sends them; the
// context bit 29 set); `character` goes in the high word of a VK_PACKET's
// lParam. False when no window has the focus.
bool post_key(bool down, UINT vk, WCHAR character = 0) {
    HWND focus = GetFocus();
    if (focus == nullptr) return false;
    const bool alt = key_held(VK_MENU) && !key_held(VK_CONTROL);
    UINT msg = down ? WM_KEYDOWN : WM_KEYUP;
    if (alt) msg = down ? WM_SYSKEYDOWN : WM_SYSKEYUP;
    LPARAM flags = down ? 1 : static_cast<LPARAM>(0xC0000001u);
    if (alt) flags |= static_cast<LPARAM>(1u << 29);
    if (vk == VK_PACKET) flags = static_cast<LPARAM>((static_cast<DWORD>(flags) & 0xFFFFu) | (static_cast<DWORD>(character) << 16));
    PostMessageW(focus, msg, vk, flags);
    return true;
}

// The character a key gives on the machine's (US) layout with the shift
// state, 0 for none. Ctrl with a letter gives its control character; Ctrl
// with any other key, nothing.
WCHAR character_of(UINT vk, bool shift, bool control) {
    if (vk >= 'A' && vk <= 'Z') {
        if (control) return static_cast<WCHAR>(vk - 'A' + 1);
        return static_cast<WCHAR>(shift ? vk : vk - 'A' + 'a');
    }
    if (control) return 0;
    static const char kShiftedDigits[] = ")!@#$%^&*(";
    if (vk >= '0' && vk <= '9') return static_cast<WCHAR>(shift ? kShiftedDigits[vk - '0'] : vk);
    // One row per key: the key, its character, its character with Shift.
    static const struct {
        UINT vk;
        char plain, shifted;
    } kKeys[] = {
        {VK_SPACE, ' ', ' '},       {VK_RETURN, '\r', '\r'},    {VK_ESCAPE, 0x1B, 0x1B},
        {VK_BACK, 8, 8},            {VK_TAB, '\t', '\t'},       {VK_OEM_PLUS, '=', '+'},
        {VK_OEM_COMMA, ',', '<'},   {VK_OEM_MINUS, '-', '_'},   {VK_OEM_PERIOD, '.', '>'},
    };
    for (const auto& k : kKeys)
        if (k.vk == vk) return static_cast<WCHAR>(shift ? k.shifted : k.plain);
    return 0;
}

// The key that types c on the US layout and whether Shift is held for it;
// VK_PACKET for a character no key types.
UINT key_of(char16_t c, bool* shift) {
    *shift = false;
    if (c == u'\n') return VK_RETURN;
    for (bool sh : {false, true})
        for (UINT vk = 1; vk < 0xFF; ++vk)
            if (vk != VK_PACKET && character_of(vk, sh, false) == c) {
                *shift = sh;
                return vk;
            }
    return VK_PACKET;
}

bool class_is(HWND h, const char16_t* name) {
    WCHAR cls[64] = {};
    return GetClassNameW(h, cls, 64) > 0 && PlatCompareNoCase(cls, name) == 0;
}

// The control's item messages: the combo box's or the list box's.
struct ListMessages {
    UINT count, getCurSel, setCurSel, getText, getTextLen, getData;
    WORD notify;
};
const ListMessages kCombo{CB_GETCOUNT, CB_GETCURSEL, CB_SETCURSEL, CB_GETLBTEXT, CB_GETLBTEXTLEN, CB_GETITEMDATA,
                          CBN_SELCHANGE};
const ListMessages kList{LB_GETCOUNT, LB_GETCURSEL, LB_SETCURSEL, LB_GETTEXT, LB_GETTEXTLEN, LB_GETITEMDATA,
                         LBN_SELCHANGE};

const ListMessages* list_messages(HWND h) {
    if (class_is(h, u"COMBOBOX")) return &kCombo;
    if (class_is(h, u"LISTBOX")) return &kList;
    return nullptr;
}

// Clicks item index of a list window that gives its item rectangles,
// scrolled into view first; false when the list does not give them.
bool click_list_item(HWND list, int index) {
    RECT item{};
    if (SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)) == LB_ERR)
        return false;
    RECT client{};
    GetClientRect(list, &client);
    if (item.top < client.top || item.bottom > client.bottom) {
        SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
        if (SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)) == LB_ERR)
            return false;
    }
    POINT p{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
    if (item.right <= item.left || item.bottom <= item.top || !ClientToScreen(list, &p)) return false;
    return PlatUserClickAt(p.x, p.y, PLAT_MOUSE_LEFT, 1, 0) != FALSE;
}

// Clicks item index of a dropped combo box whose list is drawn below its
// selection field (no list window of its own): the item is scrolled into
// view, then clicked where the list shows it. false when the combo box is
// not dropped or the click did not pick the item.
bool click_dropped_item(HWND combo, int index) {
    RECT field{}, dropped{};
    if (SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) == 0 || !GetWindowRect(combo, &field) ||
        SendMessageW(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped)) == CB_ERR)
        return false;
    const LRESULT height = SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0);
    if (height <= 0 || height == CB_ERR) return false;
    const int itemHeight = static_cast<int>(height);
    const int listTop = field.bottom + 1;  // below the field and the list's border
    const int shown = std::max(1, static_cast<int>((dropped.bottom - 1 - listTop) / itemHeight));
    LRESULT top = SendMessageW(combo, CB_GETTOPINDEX, 0, 0);
    if (top == CB_ERR) top = 0;
    if (index < top || index >= top + shown) {
        SendMessageW(combo, CB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
        top = SendMessageW(combo, CB_GETTOPINDEX, 0, 0);
        if (top == CB_ERR || index < top || index >= top + shown) return false;
    }
    const int y = listTop + static_cast<int>(index - top) * itemHeight + itemHeight / 2;
    if (y >= dropped.bottom - 1) return false;
    PlatUserClickAt((field.left + field.right) / 2, y, PLAT_MOUSE_LEFT, 1, 0);
    return SendMessageW(combo, CB_GETCURSEL, 0, 0) == index && SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) == 0;
}

}  // namespace

void ReleaseClickModifiers() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    for (UINT vk : g_clickModifiers) set_key(vk, false);
    g_clickModifiers.clear();
}
}  // namespace platuser

using namespace platuser;

extern "C" SHORT GetKeyState(int nVirtKey) {
    hook();
    std::lock_guard<std::recursive_mutex> guard(Lock());
    return g_keysDown.count(static_cast<UINT>(nVirtKey)) != 0 ? static_cast<SHORT>(0x8000) : 0;
}

extern "C" HWND PlatUserFindDialog(DWORD templateId) {
    HWND found = nullptr;
    PLAT_DIALOG_RECORD r{};
    for (DWORD i = 0; PlatGetDialogRecord(i, &r); ++i)
        if (r.templateId == templateId && !r.destroyed && IsWindow(r.window)) found = r.window;
    return found;
}

extern "C" HWND PlatUserFindControl(HWND parent, int id) {
    std::vector<HWND> level;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        Window* w = Find(parent);
        if (w == nullptr) return nullptr;
        level = w->children;
    }
    // Breadth first: a control of the window itself before one of a page.
    while (!level.empty()) {
        std::vector<HWND> next;
        std::lock_guard<std::recursive_mutex> guard(Lock());
        for (HWND h : level) {
            Window* c = Find(h);
            if (c == nullptr) continue;
            if (c->id == id) return h;
            next.insert(next.end(), c->children.begin(), c->children.end());
        }
        level.swap(next);
    }
    return nullptr;
}

extern "C" BOOL PlatUserClickAt(int x, int y, UINT button, UINT clicks, DWORD modifiers) {
    hook();
    if (button >= std::size(kButtons) || clicks < 1 || clicks > 2) return FALSE;
    const ButtonMessages& b = kButtons[button];
    const WPARAM mk = hold(modifiers, true);
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        for (const Modifier& m : kModifiers)
            if (modifiers & m.flag) g_clickModifiers.insert(m.vk);
    }
    set_key(button == PLAT_MOUSE_LEFT ? 0x01 : 0x02, true);  // VK_LBUTTON, VK_RBUTTON
    HWND target = PlatUserMouseEvent(b.down, x, y, b.mk | mk);
    PlatUserRunUntilIdle();
    set_key(button == PLAT_MOUSE_LEFT ? 0x01 : 0x02, false);
    PlatUserMouseEvent(b.up, x, y, mk);
    PlatUserRunUntilIdle();
    if (clicks == 2) {
        set_key(button == PLAT_MOUSE_LEFT ? 0x01 : 0x02, true);
        PlatUserMouseEvent(b.dblclk, x, y, b.mk | mk);
        PlatUserRunUntilIdle();
        set_key(button == PLAT_MOUSE_LEFT ? 0x01 : 0x02, false);
        PlatUserMouseEvent(b.up, x, y, mk);
        PlatUserRunUntilIdle();
    }
    hold(modifiers, false);
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        g_clickModifiers.clear();
    }
    return target != nullptr ? TRUE : FALSE;
}

extern "C" BOOL PlatUserClickWindow(HWND window, UINT button, UINT clicks, DWORD modifiers) {
    RECT r{};
    if (!reachable(window) || !GetWindowRect(window, &r)) return FALSE;
    return PlatUserClickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2, button, clicks, modifiers);
}

extern "C" BOOL PlatUserMoveMouse(int x, int y, DWORD modifiers) {
    hook();
    const WPARAM mk = hold(modifiers, true);
    HWND target = PlatUserMouseEvent(WM_MOUSEMOVE, x, y, mk);
    PlatUserRunUntilIdle();
    hold(modifiers, false);
    return target != nullptr ? TRUE : FALSE;
}

extern "C" BOOL PlatUserKey(UINT virtualKey, BOOL down) {
    hook();
    set_key(virtualKey, down != FALSE);
    if (!post_key(down != FALSE, virtualKey)) return FALSE;
    PlatUserRunUntilIdle();
    return TRUE;
}

extern "C" BOOL PlatUserType(LPCWSTR text) {
    hook();
    if (text == nullptr || GetFocus() == nullptr) return FALSE;
    const bool shiftHeld = key_held(VK_SHIFT);
    for (size_t i = 0; text[i] != 0; ++i) {
        bool shift = false;
        const UINT vk = key_of(text[i], &shift);
        if (vk != VK_PACKET) set_key(VK_SHIFT, shift);
        post_key(true, vk, text[i]);
        PlatUserRunUntilIdle();
        post_key(false, vk, text[i]);
        PlatUserRunUntilIdle();
        set_key(VK_SHIFT, shiftHeld);
    }
    return TRUE;
}

extern "C" BOOL TranslateMessage(const MSG* lpMsg) {
    if (lpMsg == nullptr || (lpMsg->message != WM_KEYDOWN && lpMsg->message != WM_SYSKEYDOWN)) return FALSE;
    const bool system = lpMsg->message == WM_SYSKEYDOWN;
    const UINT vk = static_cast<UINT>(lpMsg->wParam);
    const WCHAR c = vk == VK_PACKET ? static_cast<WCHAR>(HIWORD(static_cast<DWORD>(lpMsg->lParam)))
                                    : character_of(vk, key_held(VK_SHIFT), !system && key_held(VK_CONTROL));
    if (c == 0) return FALSE;
    PostMessageW(lpMsg->hwnd, system ? WM_SYSCHAR : WM_CHAR, c, lpMsg->lParam);
    return TRUE;
}

extern "C" BOOL PlatUserPaste(const char* bytes, DWORD size) {
    HWND focus = GetFocus();
    if (focus == nullptr || bytes == nullptr || !PlatSetClipboardText(bytes, size)) return FALSE;
    SendMessageW(focus, WM_PASTE, 0, 0);
    PlatUserRunUntilIdle();
    return TRUE;
}

extern "C" BOOL PlatUserFocus(HWND control) {
    if (!reachable(control)) return FALSE;
    SetFocus(control);
    PlatUserRunUntilIdle();
    return GetFocus() == control ? TRUE : FALSE;
}

namespace {

// Clicks tab index of a tab control at the centre of its rectangle.
BOOL click_tab(HWND tab, int index) {
    RECT r{};
    if (!reachable(tab) || index < 0 ||
        SendMessageW(tab, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r)) == FALSE)
        return FALSE;
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    if (!ClientToScreen(tab, &p)) return FALSE;
    return PlatUserClickAt(p.x, p.y, PLAT_MOUSE_LEFT, 1, 0);
}

// A report list view's row: clicked in its first column where it shows, as a
// user picks it. A row out of view is first
// scrolled to as a user does, by pressing the scroll bar's arrows; a row
// still outside the control's client area (no scroll bar) cannot be clicked
// there (the click would land on whatever lies beneath): FALSE, nothing
// clicked.
BOOL pick_list_view_row(HWND control, int index) {
    const int count = static_cast<int>(SendMessageW(control, LVM_GETITEMCOUNT, 0, 0));
    if (!reachable(control) || index < 0 || index >= count) return FALSE;
    RECT client{};
    GetClientRect(control, &client);
    for (int presses = 0; presses <= count; ++presses) {
        // The scroll bar's arrow at the right edge: up when the row lies
        // above the rows shown, down when below; no bar (every row fits)
        // leaves the top as it is.
        const int top = static_cast<int>(SendMessageW(control, LVM_GETTOPINDEX, 0, 0));
        const int perPage = static_cast<int>(SendMessageW(control, LVM_GETCOUNTPERPAGE, 0, 0));
        if ((index >= top && index < top + perPage) || count <= perPage ||
            (GetWindowLongPtrW(control, GWL_STYLE) & LVS_NOSCROLL) != 0)
            break;
        const int arrow = std::max(1, std::min(GetSystemMetrics(SM_CXVSCROLL), static_cast<int>(client.bottom) / 2));
        POINT press{client.right - std::max(1, GetSystemMetrics(SM_CXVSCROLL) / 2),
                    index < top ? arrow / 2 : client.bottom - 1 - arrow / 2};
        if (!ClientToScreen(control, &press) || !PlatUserClickAt(press.x, press.y, PLAT_MOUSE_LEFT, 1, 0)) return FALSE;
        if (static_cast<int>(SendMessageW(control, LVM_GETTOPINDEX, 0, 0)) == top) break;
    }
    RECT row{LVIR_BOUNDS, 0, 0, 0};
    if (!SendMessageW(control, LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&row)))
        return FALSE;
    POINT p{row.left + 4, (row.top + row.bottom) / 2};
    if (row.bottom <= row.top || !PtInRect(&client, p) || !ClientToScreen(control, &p)) return FALSE;
    return PlatUserClickAt(p.x, p.y, PLAT_MOUSE_LEFT, 1, 0);
}

}  // namespace

extern "C" BOOL PlatUserPick(HWND control, int index) {
    if (class_is(control, WC_LISTVIEWW)) return pick_list_view_row(control, index);
    if (class_is(control, WC_TABCONTROLW)) return click_tab(control, index);
    const ListMessages* m = list_messages(control);
    if (m == nullptr || !reachable(control)) return FALSE;
    const LRESULT count = SendMessageW(control, m->count, 0, 0);
    if (index < 0 || index >= count) return FALSE;
    if (m == &kCombo) {
        SendMessageW(control, CB_SHOWDROPDOWN, TRUE, 0);
        PlatUserRunUntilIdle();
        COMBOBOXINFO info{};
        info.cbSize = sizeof info;
        const bool ownList = SendMessageW(control, CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(&info)) != 0 &&
                             info.hwndList != nullptr && IsWindowVisible(info.hwndList);
        if (ownList ? click_list_item(info.hwndList, index) : click_dropped_item(control, index)) return TRUE;
        if (SendMessageW(control, CB_GETDROPPEDSTATE, 0, 0) != 0) SendMessageW(control, CB_SHOWDROPDOWN, FALSE, 0);
    } else if (click_list_item(control, index)) {
        return TRUE;
    }
    // A control without item rectangles: the selection a user's pick makes,
    // and the notification the control would send.
    SendMessageW(control, m->setCurSel, static_cast<WPARAM>(index), 0);
    const bool notifies = m == &kCombo || (GetWindowLongPtrW(control, GWL_STYLE) & LBS_NOTIFY) != 0;
    if (notifies)
        SendMessageW(GetParent(control), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), m->notify),
                     reinterpret_cast<LPARAM>(control));
    PlatUserRunUntilIdle();
    return TRUE;
}

extern "C" int PlatUserFindItemByData(HWND control, LPARAM data) {
    PLAT_LIST_VIEW_ROW row;
    if (class_is(control, WC_LISTVIEWW)) {
        for (DWORD i = 0; PlatUserGetListViewRow(control, i, &row); ++i)
            if (row.lParam == data) return static_cast<int>(i);
        return -1;
    }
    const ListMessages* m = list_messages(control);
    if (m == nullptr) return -1;
    const LRESULT count = SendMessageW(control, m->count, 0, 0);
    for (LRESULT i = 0; i < count; ++i)
        if (SendMessageW(control, m->getData, static_cast<WPARAM>(i), 0) == data) return static_cast<int>(i);
    return -1;
}

extern "C" int PlatUserFindItemByText(HWND control, LPCWSTR text) {
    PLAT_LIST_VIEW_ROW row;
    if (class_is(control, WC_LISTVIEWW) && text != nullptr) {
        for (DWORD i = 0; PlatUserGetListViewRow(control, i, &row); ++i)
            if (PlatCompareNoCase(row.text[0], text) == 0) return static_cast<int>(i);
        return -1;
    }
    const ListMessages* m = list_messages(control);
    if (m == nullptr || text == nullptr) return -1;
    const LRESULT count = SendMessageW(control, m->count, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT n = SendMessageW(control, m->getTextLen, static_cast<WPARAM>(i), 0);
        if (n < 0) continue;
        std::u16string item(static_cast<size_t>(n) + 1, u'\0');
        SendMessageW(control, m->getText, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()));
        if (PlatCompareNoCase(item.c_str(), text) == 0) return static_cast<int>(i);
    }
    return -1;
}

namespace platuser {
namespace {

// A user's scroll of a trackbar (PlatUserScroll), focused first:
// TB_LINEUP/DOWN press and release an arrow key, TB_PAGEUP/DOWN Page
// Up/Down, TB_TOP/BOTTOM Home/End, so the trackbar moves and notifies
// itself; TB_THUMBTRACK and TB_THUMBPOSITION drag its thumb to the channel
// pixel of the position (the nearest position a pixel gives when the
// channel is shorter than the range) and release it. FALSE for another code.
BOOL scroll_trackbar(HWND bar, int code, int position) {
    const bool vertical = (GetWindowLongPtrW(bar, GWL_STYLE) & TBS_VERT) != 0;
    UINT key = 0;
    switch (code) {
    case TB_LINEUP: key = vertical ? VK_UP : VK_LEFT; break;
    case TB_LINEDOWN: key = vertical ? VK_DOWN : VK_RIGHT; break;
    case TB_PAGEUP: key = VK_PRIOR; break;
    case TB_PAGEDOWN: key = VK_NEXT; break;
    case TB_TOP: key = VK_HOME; break;
    case TB_BOTTOM: key = VK_END; break;
    case TB_THUMBTRACK:
    case TB_THUMBPOSITION: break;
    default: return FALSE;
    }
    if (!PlatUserFocus(bar)) return FALSE;
    if (key != 0) return PlatUserKey(key, TRUE) && PlatUserKey(key, FALSE);
    RECT thumb{}, channel{};
    SendMessageW(bar, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    SendMessageW(bar, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
    const long long min = SendMessageW(bar, TBM_GETRANGEMIN, 0, 0), max = SendMessageW(bar, TBM_GETRANGEMAX, 0, 0);
    const long long travel = vertical ? channel.bottom - channel.top - 1 : channel.right - channel.left - 1;
    const long long at = std::clamp<long long>(position, min, max) - min;
    const int offset = max > min ? static_cast<int>((at * travel + (max - min) / 2) / (max - min)) : 0;
    POINT from{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
    POINT to = from;
    (vertical ? to.y : to.x) = (vertical ? channel.top : channel.left) + offset;
    if (!ClientToScreen(bar, &from) || !ClientToScreen(bar, &to)) return FALSE;
    set_key(0x01, true);  // VK_LBUTTON
    PlatUserMouseEvent(WM_LBUTTONDOWN, from.x, from.y, MK_LBUTTON);
    PlatUserRunUntilIdle();
    PlatUserMouseEvent(WM_MOUSEMOVE, to.x, to.y, MK_LBUTTON);
    PlatUserRunUntilIdle();
    set_key(0x01, false);
    PlatUserMouseEvent(WM_LBUTTONUP, to.x, to.y, 0);
    PlatUserRunUntilIdle();
    return TRUE;
}

}  // namespace
}  // namespace platuser

extern "C" BOOL PlatUserScroll(HWND bar, int code, int position) {
    if (!reachable(bar)) return FALSE;
    if (class_is(bar, TRACKBAR_CLASSW)) return scroll_trackbar(bar, code, position);
    if (!class_is(bar, u"SCROLLBAR")) return FALSE;
    const UINT msg = (GetWindowLongPtrW(bar, GWL_STYLE) & SBS_VERT) != 0 ? WM_VSCROLL : WM_HSCROLL;
    SendMessageW(GetParent(bar), msg, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(position)),
                 reinterpret_cast<LPARAM>(bar));
    PlatUserRunUntilIdle();
    return TRUE;
}

extern "C" BOOL PlatUserPressSheetButton(int id) {
    HWND sheet = PlatUserGetSheet();
    if (sheet == nullptr) return FALSE;
    HWND button = nullptr;
    for (HWND h = GetWindow(sheet, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT))
        if (GetDlgCtrlID(h) == id && class_is(h, u"BUTTON")) button = h;
    return button != nullptr ? PlatUserClickWindow(button, PLAT_MOUSE_LEFT, 1, 0) : FALSE;
}

extern "C" BOOL PlatUserShowPage(DWORD templateId) {
    HWND sheet = PlatUserGetSheet();
    if (sheet == nullptr) return FALSE;
    const BOOL shown = SendMessageW(sheet, PSM_SETCURSELID, 0, static_cast<LPARAM>(templateId)) != 0;
    PlatUserRunUntilIdle();
    return shown;
}
