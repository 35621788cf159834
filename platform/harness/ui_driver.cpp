// UiControl and UiDriver (ui_driver.h) over the window system's test
// controls and the Win32 calls a user's eyes stand for.

#include "ui_driver.h"

#include "commctrl.h"
#include "wcrt.h"

// Turns a window handle into a user's actions and readings. Actions go to the PlatUser calls and
// bring their BOOL down to bool; readings ask the window itself, through Win32 calls or messages
// chosen by window class. Typing and pasting take the focus first, and picks by data or text
// become an index before they act. UiControl keeps nothing but the handle, so a reading reflects
// the window at the moment of the call.
bool UiControl::Click(DWORD modifiers) const {
    return PlatUserClickWindow(window_, PLAT_MOUSE_LEFT, 1, modifiers) != FALSE;
}
bool UiControl::DoubleClick(DWORD modifiers) const {
    return PlatUserClickWindow(window_, PLAT_MOUSE_LEFT, 2, modifiers) != FALSE;
}
bool UiControl::RightDoubleClick(DWORD modifiers) const {
    return PlatUserClickWindow(window_, PLAT_MOUSE_RIGHT, 2, modifiers) != FALSE;
}
bool UiControl::Focus() const { return PlatUserFocus(window_) != FALSE; }
// PlatUserType takes no window, so the focus decides where the text goes; && sends nothing when
// focusing failed.
bool UiControl::Type(const std::u16string& text) const { return Focus() && PlatUserType(text.c_str()) != FALSE; }
bool UiControl::Paste(const std::string& bytes) const {
    return Focus() && PlatUserPaste(bytes.data(), static_cast<DWORD>(bytes.size())) != FALSE;
}
bool UiControl::PickByIndex(int index) const { return PlatUserPick(window_, index) != FALSE; }
bool UiControl::PickByData(LPARAM data) const { return PickByIndex(PlatUserFindItemByData(window_, data)); }
bool UiControl::PickByText(const std::u16string& text) const {
    return PickByIndex(PlatUserFindItemByText(window_, text.c_str()));
}
bool UiControl::Scroll(int code, int position) const { return PlatUserScroll(window_, code, position) != FALSE; }
bool UiControl::Hover() const {
    RECT r{};
    if (!Exists() || !Visible() || !GetWindowRect(window_, &r)) return false;
    // GetWindowRect answers in screen coordinates: edges 100 to 180 and 40 to 60 give the point
    // (140, 50).
    return PlatUserMoveMouse((r.left + r.right) / 2, (r.top + r.bottom) / 2, 0) != FALSE;
}
bool UiControl::ClickAt(int x, int y) const {
    POINT p{x, y};
    // ClientToScreen rewrites p in place, so it must run before the click: with the client origin
    // at screen (200, 100), (5, 7) becomes (205, 107).
    if (!Exists() || !Visible() || !Enabled() || !ClientToScreen(window_, &p)) return false;
    return PlatUserClickAt(p.x, p.y, PLAT_MOUSE_LEFT, 1, 0) != FALSE;
}

bool UiControl::Visible() const { return IsWindowVisible(window_) != FALSE; }
bool UiControl::Enabled() const { return IsWindowEnabled(window_) != FALSE; }

std::u16string UiControl::Text() const {
    const int n = GetWindowTextLengthW(window_);
    // One character more than the length, for the terminator GetWindowTextW writes; an empty text
    // still gets a buffer of one.
    std::u16string text(static_cast<size_t>(n > 0 ? n : 0) + 1, u'\0');
    const int got = GetWindowTextW(window_, text.data(), static_cast<int>(text.size()));
    // The length asked for earlier may exceed the real one, so the count actually copied sets the
    // final size.
    text.resize(static_cast<size_t>(got > 0 ? got : 0));
    return text;
}

namespace {

bool is_class(HWND h, const char16_t* name) {
    WCHAR cls[64] = {};
    // The comparison ignores case, so "ComboBox" matches u"COMBOBOX".
    return GetClassNameW(h, cls, 64) > 0 && lstrcmpiW(cls, name) == 0;
}

}  // namespace

int UiControl::CurSel() const {
    if (is_class(window_, u"COMBOBOX")) return static_cast<int>(SendMessageW(window_, CB_GETCURSEL, 0, 0));
    if (is_class(window_, u"LISTBOX")) return static_cast<int>(SendMessageW(window_, LB_GETCURSEL, 0, 0));
    return -1;
}

std::vector<std::u16string> UiControl::Items() const {
    const bool combo = is_class(window_, u"COMBOBOX");
    std::vector<std::u16string> items;
    if (is_class(window_, u"SysListView32")) {
        // A report list view's rows by their first column.
        PLAT_LIST_VIEW_ROW row;
        // No count is asked for; the first index without a row ends the loop.
        for (DWORD i = 0; PlatUserGetListViewRow(window_, i, &row); ++i) items.emplace_back(row.text[0]);
        return items;
    }
    if (!combo && !is_class(window_, u"LISTBOX")) return {};
    const LRESULT count = SendMessageW(window_, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT n = SendMessageW(window_, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        std::u16string item(static_cast<size_t>(n > 0 ? n : 0) + 1, u'\0');
        // A negative length is an error: no text is fetched, but an empty entry is still added so
        // that positions in the result match the control's indexes.
        if (n >= 0)
            SendMessageW(window_, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(i),
                         reinterpret_cast<LPARAM>(item.data()));
        item.resize(static_cast<size_t>(n > 0 ? n : 0));
        items.push_back(item);
    }
    return items;
}

LPARAM UiControl::ItemData(int index) const {
    const bool combo = is_class(window_, u"COMBOBOX");
    return SendMessageW(window_, combo ? CB_GETITEMDATA : LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
}

// Kept as a number because a three-state button can also answer 2, indeterminate.
UINT UiControl::Checked() const { return static_cast<UINT>(SendMessageW(window_, BM_GETCHECK, 0, 0)); }
// A scroll bar's position, or a trackbar's.
int UiControl::ScrollPos() const {
    WCHAR cls[32] = {};
    // The u16string makes == compare characters instead of pointers; this match is case-sensitive.
    const bool trackbar = GetClassNameW(window_, cls, 32) > 0 && std::u16string(cls) == TRACKBAR_CLASSW;
    return static_cast<int>(SendMessageW(window_, trackbar ? TBM_GETPOS : SBM_GETPOS, 0, 0));
}

HWND UiDriver::CurrentPage() {
    HWND sheet = Sheet();
    return sheet != nullptr ? reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)) : nullptr;
}

std::vector<PLAT_MESSAGE_BOX> UiDriver::Boxes() {
    // The count fixes the size first, then each record is copied into its slot by index.
    std::vector<PLAT_MESSAGE_BOX> boxes(PlatGetMessageBoxCount());
    for (DWORD i = 0; i < boxes.size(); ++i) PlatGetMessageBox(i, &boxes[i]);
    return boxes;
}

std::vector<PLAT_HELP_CALL> UiDriver::HelpCalls() {
    std::vector<PLAT_HELP_CALL> calls(PlatGetHelpCallCount());
    for (DWORD i = 0; i < calls.size(); ++i) PlatGetHelpCall(i, &calls[i]);
    return calls;
}
