// Every page and dialog of the sample played by keyboard alone, as the
// engine opens them: Tab reaches every control a user can change (a radio
// button through its group's arrows), each label of such a control and each
// button marks a mnemonic, the mnemonics of a dialog are unique (a page's
// leave A to the sheet's Apply), and Alt with a label's letter moves the
// focus to the control that follows the label in tab order. Only captions
// carry a mnemonic: no choice name, list entry, list view cell, tree item,
// summary or dialog title shows one.

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "commctrl.h"
#include "model/mdl_eval.h"
#include "model/mdl_image.h"
#include "option/opt_const_tables.h"
#include "option/opt_helpers.h"
#include "option/opt_model_tables.h"
#include "pages/pg_choice.h"
#include "sample_dialog_fixture.h"

namespace {

class PgKeyboard : public PgSampleDialogTest {
protected:
    // Dialog id as the engine opens it, shown and run until idle; null for a
    // row of the table the sample's module has no template for.
    HWND OpenRow(uint16_t id) {
        ctx_->activeDialog = id;
        HWND dialog = CreateDialogParamW(StgGetUiResourceModule(ctx_), MAKEINTRESOURCEW(id), nullptr,
                                         PgPageDialogProc, reinterpret_cast<LPARAM>(ctx_));
        if (dialog == nullptr) return nullptr;
        opened_.push_back(dialog);
        dialogs_.push_back(id);
        ShowWindow(dialog, SW_SHOW);
        UiDriver::RunUntilIdle();
        return dialog;
    }
};

constexpr uint16_t kWaitDialog = 4006;  // one text, no control to reach
constexpr int kTemplates = 62;          // the sample's dialog sources

std::u16string class_name(HWND h) {
    WCHAR name[64] = {};
    GetClassNameW(h, name, 64);
    std::u16string s(name);
    for (char16_t& c : s)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return s;
}

DWORD style_of(HWND h) { return static_cast<DWORD>(GetWindowLongPtrW(h, GWL_STYLE)); }

// Visible and not shrunk to a point (the margin dialog's hidden way).
bool shown(HWND h) {
    RECT r{};
    GetClientRect(h, &r);
    return (style_of(h) & WS_VISIBLE) != 0 && r.right > 1 && r.bottom > 1;
}

bool usable(HWND h) { return shown(h) && IsWindowEnabled(h); }

// The letter a text marks with '&' ("&&" a literal ampersand), upper case;
// 0 for none.
char16_t mnemonic_of(const std::u16string& text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&') continue;
        if (text[i + 1] == u'&') {
            ++i;
            continue;
        }
        const char16_t c = text[i + 1];
        return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
    }
    return 0;
}

bool is_label(HWND h) { return class_name(h) == u"STATIC" && (style_of(h) & SS_TYPEMASK) == SS_LEFT; }

// A control whose value the user changes: a button other than a group box,
// or an input control (a read-only edit shows a text only).
bool is_input(HWND h) {
    const std::u16string cls = class_name(h);
    if (cls == u"EDIT") return (style_of(h) & ES_READONLY) == 0;
    return cls == u"COMBOBOX" || cls == u"LISTBOX" || cls == u"SYSLISTVIEW32" || cls == u"SYSTREEVIEW32" ||
           cls == u"MSCTLS_TRACKBAR32" || (cls == u"SCROLLBAR" && (style_of(h) & WS_TABSTOP) != 0);
}

bool is_button(HWND h) {
    if (class_name(h) != u"BUTTON") return false;
    const DWORD type = style_of(h) & BS_TYPEMASK;
    return type != BS_GROUPBOX;
}

// The controls of a dialog in tab order.
std::vector<HWND> children(HWND dialog) {
    std::vector<HWND> out;
    for (HWND c = GetWindow(dialog, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) out.push_back(c);
    return out;
}

// Whether a text shown as it is (a name, an entry, a summary) holds a
// mnemonic marker: a '&' before a character other than a blank ("&&" too).
bool holds_marker(const std::u16string& text) {
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == u'&' && text[i + 1] != u' ') return true;
    return false;
}

std::u16string full_text(HWND h) {
    std::u16string text(static_cast<size_t>(std::max(GetWindowTextLengthW(h), 0)) + 1, u'\0');
    text.resize(static_cast<size_t>(std::max(GetWindowTextW(h, text.data(), static_cast<int>(text.size())), 0)));
    return text;
}

// The texts a control shows as they are: the entries of a list or combo
// box that keeps strings, every cell of a list view, every item of a tree
// view, the text of a read-only edit (the summaries).
std::vector<std::u16string> shown_texts(HWND h) {
    std::vector<std::u16string> out;
    const std::u16string cls = class_name(h);
    const DWORD style = style_of(h);
    WCHAR text[1024] = {};
    if (cls == u"LISTBOX") {
        if ((style & (LBS_OWNERDRAWFIXED | LBS_HASSTRINGS)) == LBS_OWNERDRAWFIXED) return out;
        const LRESULT n = SendMessageW(h, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i) {
            const LRESULT length = SendMessageW(h, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
            if (length < 0 || length >= 1024) continue;
            text[0] = 0;
            SendMessageW(h, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            out.push_back(text);
        }
    } else if (cls == u"COMBOBOX") {
        if ((style & (CBS_OWNERDRAWFIXED | CBS_HASSTRINGS)) == CBS_OWNERDRAWFIXED) return out;
        for (const std::u16string& entry : ComboEntries(h)) out.push_back(entry);
    } else if (cls == u"SYSLISTVIEW32") {
        int columns = 0;
        LVCOLUMNW column{};
        column.mask = LVCF_WIDTH;
        while (columns < 32 && SendMessageW(h, LVM_GETCOLUMNW, static_cast<WPARAM>(columns), reinterpret_cast<LPARAM>(&column)))
            ++columns;
        const auto rows = static_cast<int>(SendMessageW(h, LVM_GETITEMCOUNT, 0, 0));
        for (int row = 0; row < rows; ++row)
            for (int c = 0; c < std::max(columns, 1); ++c) {
                LVITEMW cell{};
                cell.iSubItem = c;
                cell.pszText = text;
                cell.cchTextMax = 1024;
                text[0] = 0;
                SendMessageW(h, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cell));
                out.push_back(text);
            }
    } else if (cls == u"SYSTREEVIEW32") {
        std::vector<HTREEITEM> todo;
        if (auto root = reinterpret_cast<HTREEITEM>(SendMessageW(h, TVM_GETNEXTITEM, TVGN_ROOT, 0))) todo.push_back(root);
        while (!todo.empty() && out.size() < 500) {
            HTREEITEM at = todo.back();
            todo.pop_back();
            TVITEMW item{};
            item.mask = TVIF_TEXT;
            item.hItem = at;
            item.pszText = text;
            item.cchTextMax = 1024;
            text[0] = 0;
            SendMessageW(h, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
            out.push_back(text);
            for (WPARAM how : {static_cast<WPARAM>(TVGN_NEXT), static_cast<WPARAM>(TVGN_CHILD)})
                if (auto next = reinterpret_cast<HTREEITEM>(SendMessageW(h, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(at))))
                    todo.push_back(next);
        }
    } else if (cls == u"EDIT" && (style & ES_READONLY) != 0) {
        out.push_back(full_text(h));
    }
    return out;
}

// A key as the message loop hands it to the dialog manager.
void press(HWND dialog, UINT message, WPARAM key) {
    MSG m{GetFocus(), message, key, 0, 0, {}, 0};
    IsDialogMessageW(dialog, &m);
    UiDriver::RunUntilIdle();
}

TEST_F(PgKeyboard, EveryDialogIsReachedByTabAndItsMnemonics) {
    int played = 0;
    for (uint16_t r = 0; r < g_dialogTable.count; ++r) {
        const uint16_t id = g_dialogTable.rows[r].templateId;
        if (id == kWaitDialog) continue;
        SCOPED_TRACE(id);
        // Rows of the table the sample's module has no template for open nothing.
        HWND dialog = OpenRow(id);
        if (dialog == nullptr) continue;
        ++played;
        const std::vector<HWND> all = children(dialog);

        // Tab from the first tab stop round to it again; a radio group's
        // other buttons by its arrows (walked without clicking them).
        std::set<HWND> reached;
        HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
        if (first != nullptr) {
            SetFocus(first);
            for (int i = 0; i < 200; ++i) {
                HWND at = GetFocus();
                if (reached.count(at) != 0) break;
                reached.insert(at);
                if (class_name(at) == u"BUTTON" && ((style_of(at) & BS_TYPEMASK) == BS_AUTORADIOBUTTON ||
                                                    (style_of(at) & BS_TYPEMASK) == BS_RADIOBUTTON))
                    for (HWND g = GetNextDlgGroupItem(dialog, at, FALSE); g != nullptr && g != at && reached.count(g) == 0;
                         g = GetNextDlgGroupItem(dialog, g, FALSE))
                        reached.insert(g);
                press(dialog, WM_KEYDOWN, VK_TAB);
            }
        }

        std::map<char16_t, int> letters;
        if (style_of(dialog) & WS_CHILD) letters[u'A'] = IDAPPLYNOW;  // the sheet's "&Apply"
        for (size_t i = 0; i < all.size(); ++i) {
            HWND c = all[i];
            if (!shown(c)) continue;
            const int cid = GetDlgCtrlID(c);
            const std::u16string text = WindowText(c);
            const char16_t letter = mnemonic_of(text);
            if (letter != 0) {
                const auto [at, fresh] = letters.emplace(letter, cid);
                EXPECT_TRUE(fresh) << "'" << static_cast<char>(letter) << "' of " << cid << " \"" << Narrow(text)
                                   << "\" is " << at->second << "'s too";
            }
            if (usable(c) && (is_input(c) || is_button(c))) {
                EXPECT_EQ(reached.count(c), 1u) << cid << " \"" << Narrow(text) << "\" is not reached by Tab";
            }
            // OK and Cancel answer Enter and Esc; a browse button "..." has no letter to mark.
            const bool lettered = std::any_of(text.begin(), text.end(), [](char16_t x) {
                return (x >= u'A' && x <= u'Z') || (x >= u'a' && x <= u'z');
            });
            if (is_button(c) && cid != IDOK && cid != IDCANCEL && lettered) {
                EXPECT_NE(letter, 0) << "button " << cid << " \"" << Narrow(text) << "\" has no mnemonic";
            }
            if (!is_label(c) || text.empty()) continue;
            // The control a label stands before: the next tab stop, unless
            // another label comes first.
            HWND labelled = nullptr;
            for (size_t j = i + 1; j < all.size() && labelled == nullptr; ++j) {
                if (is_label(all[j])) break;
                if (style_of(all[j]) & WS_TABSTOP) labelled = all[j];
            }
            if (labelled == nullptr || !is_input(labelled)) continue;
            EXPECT_NE(letter, 0) << "label \"" << Narrow(text) << "\" of " << GetDlgCtrlID(labelled)
                                 << " has no mnemonic";
            if (letter == 0 || !usable(c) || !usable(labelled)) continue;
            // Alt+letter from the dialog's last tab stop.
            SetFocus(GetNextDlgTabItem(dialog, nullptr, TRUE));
            press(dialog, WM_SYSCHAR, letter);
            EXPECT_EQ(GetFocus(), labelled) << "Alt+" << static_cast<char>(letter) << " of \"" << Narrow(text)
                                            << "\" gives the focus to " << GetDlgCtrlID(GetFocus()) << ", not "
                                            << GetDlgCtrlID(labelled);
        }
    }
    EXPECT_EQ(played, kTemplates - 1);
}

TEST_F(PgKeyboard, NamesListsAndSummariesShowNoMnemonic) {
    // Every choice of every feature by the name its lists, the summaries
    // and the interfaces' name lists load: the choice's own string and the
    // summary's text mapped to it.
    WCHAR text[1024];
    int names = 0;
    for (uint16_t i = 0; i < g_symbolTable.count; ++i) {
        const ModelNode* node = OptFindNodeBySymbol(ctx_, g_symbolTable.rows[i].symbol);
        if (node == nullptr || !MdlIsChoiceType(MdlReadU16(node, MDL_NODE_TYPE))) continue;
        for (auto c = reinterpret_cast<const ChoiceRecord*>(MdlReadRef(node, MDL_NODE_VALUES)); c != nullptr;
             c = OptGetNextChoice(node, c)) {
            const uint16_t value = MdlReadU16(c, MDL_CHOICE_VALUE);
            for (const uint32_t id : {static_cast<uint32_t>(value), static_cast<uint32_t>(OptMapChoiceText(value))}) {
                if (id == 0) continue;
                PgLoadChoiceLabel(ctx_, id, text, 1024);
                if (text[0] != 0) ++names;
                EXPECT_FALSE(holds_marker(text)) << "symbol " << g_symbolTable.rows[i].symbol << " choice " << value
                                                 << " string " << id << " \"" << Narrow(text) << "\"";
            }
        }
    }
    EXPECT_GT(names, 300);

    // Every dialog as the engine opens it: its title, and what its lists,
    // list views, trees and summaries show.
    int shown = 0;
    for (uint16_t r = 0; r < g_dialogTable.count; ++r) {
        const uint16_t id = g_dialogTable.rows[r].templateId;
        SCOPED_TRACE(id);
        HWND dialog = OpenRow(id);
        if (dialog == nullptr) continue;
        const std::u16string title = full_text(dialog);
        EXPECT_FALSE(holds_marker(title)) << "title \"" << Narrow(title) << "\"";
        for (HWND c : children(dialog))
            for (const std::u16string& t : shown_texts(c)) {
                if (!t.empty()) ++shown;
                EXPECT_FALSE(holds_marker(t)) << GetDlgCtrlID(c) << " shows \"" << Narrow(t) << "\"";
            }
    }
    EXPECT_GT(shown, 100);
}

}  // namespace
