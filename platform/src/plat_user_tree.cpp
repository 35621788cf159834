// The tree view class ("SysTreeView32"): items with a text and item data,
// each under the root or under another item, in sibling order.
//
// TVM_INSERTITEMW puts an item under hParent (null or TVI_ROOT: the root)
// first (TVI_FIRST), last (TVI_LAST), in order of text without case
// (TVI_SORT: after the last sibling that does not sort after it) or after a
// sibling given by its handle; it answers the new item's handle, or null
// for an unknown parent or sibling. TVM_DELETEITEM deletes an item with
// every item below it (null or TVI_ROOT: all items). TVM_GETNEXTITEM walks
// the tree (TVGN_ROOT, TVGN_CHILD, TVGN_NEXT, TVGN_PREVIOUS, TVGN_PARENT),
// TVM_GETITEMW reads an item's text, data and whether it has children, and
// TVM_GETCOUNT counts the items. Handles are never reused within a control.
//
// The stand-in shows every item expanded: painting fills the client with
// COLOR_WINDOW and draws the items depth first, one row of kRowHeight
// pixels each, indented kIndent pixels per level (the first rows that fit;
// there is no scrolling). The test control (plat_user_test.h) reads the
// items in that order.
//
// State in Window::control (TreeState) under platuser::Lock().

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "commctrl.h"
#include "plat_user_internal.h"
#include "wingdi.h"

namespace platuser {
namespace {

constexpr int kRowHeight = 16;  // pixels per item
constexpr int kIndent = 19;     // pixels per level
constexpr int kMargin = 3;      // pixels left of the root items' texts

struct Node {
    uintptr_t parent = 0;  // 0: the root
    std::u16string text;
    LPARAM data = 0;
    std::vector<uintptr_t> children;
};

struct TreeState : ControlState {
    std::map<uintptr_t, Node> nodes;
    std::vector<uintptr_t> roots;
    uintptr_t next = 1;
};

TreeState* state_of(HWND h) { return ControlOf<TreeState>(h); }

uintptr_t key_of(HTREEITEM item) { return reinterpret_cast<uintptr_t>(item); }
HTREEITEM handle_of(uintptr_t key) { return reinterpret_cast<HTREEITEM>(key); }
bool is_root(HTREEITEM item) { return item == nullptr || item == TVI_ROOT; }

// The siblings under parent (0: the root items); null for an unknown parent.
std::vector<uintptr_t>* siblings(TreeState& s, uintptr_t parent) {
    if (parent == 0) return &s.roots;
    auto it = s.nodes.find(parent);
    return it != s.nodes.end() ? &it->second.children : nullptr;
}

char16_t fold(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// Text order without case (ASCII letters folded): a < b.
bool text_before(const std::u16string& a, const std::u16string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (fold(a[i]) != fold(b[i])) return fold(a[i]) < fold(b[i]);
    return a.size() < b.size();
}

LRESULT insert_item(HWND h, const TVINSERTSTRUCTW* insert) {
    if (insert == nullptr) return 0;
    std::lock_guard<std::recursive_mutex> guard(Lock());
    TreeState* s = state_of(h);
    if (s == nullptr) return 0;
    const uintptr_t parent = is_root(insert->hParent) ? 0 : key_of(insert->hParent);
    std::vector<uintptr_t>* list = siblings(*s, parent);
    if (list == nullptr) return 0;
    Node node;
    node.parent = parent;
    if ((insert->item.mask & TVIF_TEXT) != 0 && insert->item.pszText != nullptr) node.text = insert->item.pszText;
    if ((insert->item.mask & TVIF_PARAM) != 0) node.data = insert->item.lParam;
    size_t at;
    if (insert->hInsertAfter == TVI_FIRST) {
        at = 0;
    } else if (insert->hInsertAfter == TVI_LAST || insert->hInsertAfter == nullptr) {
        at = list->size();
    } else if (insert->hInsertAfter == TVI_SORT) {
        at = 0;
        while (at < list->size() && !text_before(node.text, s->nodes[(*list)[at]].text)) ++at;
    } else {
        auto it = std::find(list->begin(), list->end(), key_of(insert->hInsertAfter));
        if (it == list->end()) return 0;
        at = static_cast<size_t>(it - list->begin()) + 1;
    }
    const uintptr_t key = s->next++;
    list->insert(list->begin() + static_cast<std::ptrdiff_t>(at), key);
    s->nodes.emplace(key, std::move(node));
    InvalidateRect(h, nullptr, TRUE);
    return reinterpret_cast<LRESULT>(handle_of(key));
}

void erase_below(TreeState& s, uintptr_t key) {
    auto it = s.nodes.find(key);
    if (it == s.nodes.end()) return;
    const std::vector<uintptr_t> children = it->second.children;
    for (uintptr_t child : children) erase_below(s, child);
    s.nodes.erase(key);
}

LRESULT delete_item(HWND h, HTREEITEM item) {
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        TreeState* s = state_of(h);
        if (s == nullptr) return FALSE;
        if (is_root(item)) {
            s->nodes.clear();
            s->roots.clear();
        } else {
            auto it = s->nodes.find(key_of(item));
            if (it == s->nodes.end()) return FALSE;
            std::vector<uintptr_t>* list = siblings(*s, it->second.parent);
            if (list != nullptr) list->erase(std::remove(list->begin(), list->end(), key_of(item)), list->end());
            erase_below(*s, key_of(item));
        }
    }
    InvalidateRect(h, nullptr, TRUE);
    return TRUE;
}

LRESULT next_item(HWND h, WPARAM flag, HTREEITEM item) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    TreeState* s = state_of(h);
    if (s == nullptr) return 0;
    auto first_of = [](const std::vector<uintptr_t>& v) {
        return v.empty() ? LRESULT{0} : reinterpret_cast<LRESULT>(handle_of(v.front()));
    };
    if (flag == TVGN_ROOT) return first_of(s->roots);
    if (flag == TVGN_CHILD && is_root(item)) return first_of(s->roots);
    auto it = s->nodes.find(key_of(item));
    if (is_root(item) || it == s->nodes.end()) return 0;
    switch (flag) {
    case TVGN_CHILD:
        return first_of(it->second.children);
    case TVGN_PARENT:
        return reinterpret_cast<LRESULT>(handle_of(it->second.parent));
    case TVGN_NEXT:
    case TVGN_PREVIOUS: {
        const std::vector<uintptr_t>* list = siblings(*s, it->second.parent);
        if (list == nullptr) return 0;
        auto at = std::find(list->begin(), list->end(), key_of(item));
        if (at == list->end()) return 0;
        if (flag == TVGN_NEXT) return at + 1 != list->end() ? reinterpret_cast<LRESULT>(handle_of(*(at + 1))) : 0;
        return at != list->begin() ? reinterpret_cast<LRESULT>(handle_of(*(at - 1))) : 0;
    }
    default:
        return 0;
    }
}

// Copies hItem's text (TVIF_TEXT, cut to cchTextMax with a terminator),
// data (TVIF_PARAM) and child flag (TVIF_CHILDREN); FALSE for an unknown item.
LRESULT get_item(HWND h, TVITEMW* item) {
    if (item == nullptr) return FALSE;
    std::lock_guard<std::recursive_mutex> guard(Lock());
    TreeState* s = state_of(h);
    if (s == nullptr) return FALSE;
    auto it = s->nodes.find(key_of(item->hItem));
    if (it == s->nodes.end()) return FALSE;
    const Node& node = it->second;
    if ((item->mask & TVIF_TEXT) != 0 && item->pszText != nullptr && item->cchTextMax > 0) {
        const size_t n = std::min(node.text.size(), static_cast<size_t>(item->cchTextMax) - 1);
        std::copy_n(node.text.c_str(), n, item->pszText);
        item->pszText[n] = 0;
    }
    if ((item->mask & TVIF_PARAM) != 0) item->lParam = node.data;
    if ((item->mask & TVIF_CHILDREN) != 0) item->cChildren = node.children.empty() ? 0 : 1;
    return TRUE;
}

// The items depth first with their levels (lock held).
struct Row {
    uintptr_t key;
    int depth;
};
void walk(const TreeState& s, const std::vector<uintptr_t>& list, int depth, std::vector<Row>* out) {
    for (uintptr_t key : list) {
        out->push_back(Row{key, depth});
        auto it = s.nodes.find(key);
        if (it != s.nodes.end()) walk(s, it->second.children, depth + 1, out);
    }
}

void paint(HWND h) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    std::vector<std::pair<std::u16string, int>> rows;
    RECT client{};
    DWORD style = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        TreeState* s = state_of(h);
        Window* w = Find(h);
        if (s != nullptr && w != nullptr) {
            client = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
            style = w->style;
            std::vector<Row> order;
            walk(*s, s->roots, 0, &order);
            const size_t fit = static_cast<size_t>(std::max(0, (client.bottom + kRowHeight - 1) / kRowHeight));
            for (size_t i = 0; i < order.size() && i < fit; ++i)
                rows.emplace_back(s->nodes[order[i].key].text, order[i].depth);
        }
    }
    FillSys(dc, client, COLOR_WINDOW);
    HGDIOBJ old = SelectControlFont(h, dc);
    const COLORREF text = GetSysColor((style & WS_DISABLED) != 0 ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
    int top = 0;
    for (const auto& row : rows) {
        const RECT r{kMargin + row.second * kIndent, top, client.right, top + kRowHeight};
        DrawLabel(dc, row.first, r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, text);
        top += kRowHeight;
    }
    if (old != nullptr) SelectObject(dc, old);
    EndPaint(h, &ps);
}

}  // namespace

LRESULT TreeViewProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_NCCREATE: {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        state_of(h);
        return TRUE;
    }
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case TVM_INSERTITEMW:
        return insert_item(h, reinterpret_cast<const TVINSERTSTRUCTW*>(lParam));
    case TVM_DELETEITEM:
        return delete_item(h, reinterpret_cast<HTREEITEM>(lParam));
    case TVM_GETNEXTITEM:
        return next_item(h, wParam, reinterpret_cast<HTREEITEM>(lParam));
    case TVM_GETITEMW:
        return get_item(h, reinterpret_cast<TVITEMW*>(lParam));
    case TVM_GETCOUNT: {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        TreeState* s = state_of(h);
        return s != nullptr ? static_cast<LRESULT>(s->nodes.size()) : 0;
    }
    case WM_ENABLE:
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_PAINT:
        paint(h);
        return 0;
    default:
        return DefWindowProcW(h, msg, wParam, lParam);
    }
}

}  // namespace platuser

extern "C" DWORD PlatUserGetTreeItemCount(HWND tree) {
    using namespace platuser;
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Window* w = Find(tree);
    if (w == nullptr || w->classProc != TreeViewProc) return 0;
    TreeState* s = state_of(tree);
    return s != nullptr ? static_cast<DWORD>(s->nodes.size()) : 0;
}

extern "C" BOOL PlatUserGetTreeItem(HWND tree, DWORD index, PLAT_TREE_ITEM* out) {
    using namespace platuser;
    if (out == nullptr) return FALSE;
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Window* w = Find(tree);
    if (w == nullptr || w->classProc != TreeViewProc) return FALSE;
    TreeState* s = state_of(tree);
    if (s == nullptr) return FALSE;
    std::vector<Row> order;
    walk(*s, s->roots, 0, &order);
    if (index >= order.size()) return FALSE;
    const Row& row = order[index];
    const Node& node = s->nodes[row.key];
    *out = PLAT_TREE_ITEM{};
    out->item = reinterpret_cast<void*>(row.key);
    out->parent = reinterpret_cast<void*>(node.parent);
    out->depth = static_cast<DWORD>(row.depth);
    out->data = node.data;
    const size_t n = std::min(node.text.size(), std::size(out->text) - 1);
    std::copy_n(node.text.c_str(), n, out->text);
    out->text[n] = 0;
    return TRUE;
}
