// The items of list boxes and combo boxes: texts, item data and the
// current selection, through the LB_* and CB_* messages. A combo box's
// window text follows its selection. Drawing, notifications of user picks,
// the top index and the drop-down are the controls' own
// (plat_user_listbox.cpp, plat_user_combo.cpp).
//
// State under platuser::Lock(): one record per live list window, dropped
// at WM_NCDESTROY and when the machine root changes.

#include <map>

#include "plat_internal.h"
#include "plat_user_internal.h"

namespace platuser {
namespace {

struct Item {
    std::u16string text;
    LPARAM data = 0;
};

struct ListState {
    std::vector<Item> items;
    int selection = -1;
};

std::map<HWND, ListState> g_lists;
std::once_flag g_hookOnce;

void hook() {
    std::call_once(g_hookOnce, [] {
        OnReset([] {
            std::lock_guard<std::recursive_mutex> guard(Lock());
            g_lists.clear();
        });
    });
}

// The message of a combo box in list-box terms (CB_ADDSTRING ->
// LB_ADDSTRING, ...); 0 for another message.
UINT as_list_message(UINT msg) {
    struct Pair {
        UINT combo, list;
    };
    static const Pair kPairs[] = {
        {CB_ADDSTRING, LB_ADDSTRING},       {CB_INSERTSTRING, LB_INSERTSTRING}, {CB_DELETESTRING, LB_DELETESTRING},
        {CB_RESETCONTENT, LB_RESETCONTENT}, {CB_SETCURSEL, LB_SETCURSEL},       {CB_GETCURSEL, LB_GETCURSEL},
        {CB_GETLBTEXT, LB_GETTEXT},         {CB_GETLBTEXTLEN, LB_GETTEXTLEN},   {CB_GETCOUNT, LB_GETCOUNT},
        {CB_GETITEMDATA, LB_GETITEMDATA},   {CB_SETITEMDATA, LB_SETITEMDATA},   {CB_FINDSTRINGEXACT, LB_FINDSTRINGEXACT},
        {CB_FINDSTRING, LB_FINDSTRING},     {CB_SELECTSTRING, LB_SELECTSTRING},
    };
    for (const Pair& p : kPairs)
        if (p.combo == msg) return p.list;
    return 0;
}

bool is_list_message(UINT msg) {
    switch (msg) {
    case LB_ADDSTRING: case LB_INSERTSTRING: case LB_DELETESTRING: case LB_RESETCONTENT: case LB_SETCURSEL:
    case LB_GETCURSEL: case LB_GETTEXT: case LB_GETTEXTLEN: case LB_GETCOUNT: case LB_GETITEMDATA:
    case LB_SETITEMDATA: case LB_FINDSTRINGEXACT: case LB_FINDSTRING: case LB_SELECTSTRING:
        return true;
    default:
        return false;
    }
}

bool less_no_case(const std::u16string& a, const std::u16string& b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    int c = PlatCompareNoCase(a.c_str(), b.c_str(), n);
    return c != 0 ? c < 0 : a.size() < b.size();
}

// Runs one list message on the state; *textChanged is set when the
// selection may have changed (a combo box's text follows it).
LRESULT run(ListState& s, UINT msg, WPARAM wParam, LPARAM lParam, bool sorted, bool* textChanged) {
    const int count = static_cast<int>(s.items.size());
    const int index = static_cast<int>(static_cast<INT_PTR>(wParam));
    const bool valid = index >= 0 && index < count;
    switch (msg) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
        const WCHAR* p = reinterpret_cast<const WCHAR*>(lParam);
        Item item{p != nullptr ? std::u16string(p) : std::u16string(), 0};
        int at = count;
        if (msg == LB_INSERTSTRING) {
            if (index > count) return LB_ERR;
            if (index >= 0) at = index;
        } else if (sorted) {
            at = 0;
            while (at < count && !less_no_case(item.text, s.items[static_cast<size_t>(at)].text)) ++at;
        }
        s.items.insert(s.items.begin() + at, std::move(item));
        if (s.selection >= at) ++s.selection;
        return at;
    }
    case LB_DELETESTRING:
        if (!valid) return LB_ERR;
        s.items.erase(s.items.begin() + index);
        if (s.selection == index) {
            s.selection = -1;
            *textChanged = true;
        } else if (s.selection > index) {
            --s.selection;
        }
        return count - 1;
    case LB_RESETCONTENT:
        s.items.clear();
        s.selection = -1;
        *textChanged = true;
        return 0;
    case LB_SETCURSEL:
        s.selection = valid ? index : -1;
        *textChanged = true;
        return valid ? index : LB_ERR;
    case LB_GETCURSEL:
        return s.selection;
    case LB_GETTEXT: {
        if (!valid) return LB_ERR;
        const std::u16string& t = s.items[static_cast<size_t>(index)].text;
        if (lParam != 0) {
            WCHAR* out = reinterpret_cast<WCHAR*>(lParam);
            std::copy(t.begin(), t.end(), out);
            out[t.size()] = 0;
        }
        return static_cast<LRESULT>(t.size());
    }
    case LB_GETTEXTLEN:
        return valid ? static_cast<LRESULT>(s.items[static_cast<size_t>(index)].text.size()) : LB_ERR;
    case LB_GETCOUNT:
        return count;
    case LB_GETITEMDATA:
        return valid ? s.items[static_cast<size_t>(index)].data : LB_ERR;
    case LB_SETITEMDATA:
        if (!valid) return LB_ERR;
        s.items[static_cast<size_t>(index)].data = lParam;
        return TRUE;
    case LB_FINDSTRINGEXACT:
    case LB_FINDSTRING:
    case LB_SELECTSTRING: {
        // From the item after wParam (-1: the first), round to it; the two
        // prefix searches match the item's start, without case.
        const WCHAR* p = reinterpret_cast<const WCHAR*>(lParam);
        if (p == nullptr || count == 0) return LB_ERR;
        size_t plen = 0;
        while (p[plen] != 0) ++plen;
        const int start = valid ? index + 1 : 0;
        for (int k = 0; k < count; ++k) {
            const int i = (start + k) % count;
            const std::u16string& t = s.items[static_cast<size_t>(i)].text;
            const bool match = msg == LB_FINDSTRINGEXACT
                                   ? PlatCompareNoCase(t.c_str(), p) == 0
                                   : t.size() >= plen && PlatCompareNoCase(t.c_str(), p, plen) == 0;
            if (!match) continue;
            if (msg == LB_SELECTSTRING) {
                s.selection = i;
                *textChanged = true;
            }
            return i;
        }
        return LB_ERR;
    }
    default:
        return LB_ERR;
    }
}

}  // namespace

bool ListControlMessage(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    hook();
    bool combo = false;
    bool sorted = false;
    std::u16string selected;
    bool textChanged = false;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        Window* w = Find(h);
        if (w == nullptr) return false;
        combo = PlatCompareNoCase(w->className.c_str(), u"COMBOBOX") == 0;
        if (!combo && PlatCompareNoCase(w->className.c_str(), u"LISTBOX") != 0) return false;
        if (msg == WM_NCDESTROY) {
            g_lists.erase(h);
            return false;
        }
        UINT listMsg = msg;
        if (combo) {
            listMsg = as_list_message(msg);
            if (listMsg == 0) return false;
        } else if (!is_list_message(msg)) {
            return false;
        }
        sorted = (w->style & (combo ? CBS_SORT : LBS_SORT)) != 0;
        ListState& s = g_lists[h];
        *result = run(s, listMsg, wParam, lParam, sorted, &textChanged);
        if (combo && textChanged && s.selection >= 0) selected = s.items[static_cast<size_t>(s.selection)].text;
    }
    // A combo box shows its selection as its text.
    if (combo && textChanged) DefWindowProcW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(selected.c_str()));
    return true;
}

}  // namespace platuser
