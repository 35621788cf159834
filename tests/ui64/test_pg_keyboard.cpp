// Every page and dialog of the sample played by keyboard alone, as the
// engine opens them: Tab reaches every control a user can change (a radio
// button through its group's arrows), each label of such a control and each
// button marks a mnemonic, the mnemonics of a dialog are unique (a page's
// leave A to the sheet's Apply), and Alt with a label's letter moves the
// focus to the control that follows the label in tab order.

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "option/opt_model_tables.h"
#include "sample_dialog_fixture.h"

namespace {

class PgKeyboard : public PgSampleDialogTest {};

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
        ctx_->activeDialog = id;
        HWND dialog = CreateDialogParamW(StgGetUiResourceModule(ctx_), MAKEINTRESOURCEW(id), nullptr,
                                         PgPageDialogProc, reinterpret_cast<LPARAM>(ctx_));
        if (dialog == nullptr) continue;
        opened_.push_back(dialog);
        dialogs_.push_back(id);
        ShowWindow(dialog, SW_SHOW);
        UiDriver::RunUntilIdle();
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
            if (usable(c) && (is_input(c) || is_button(c)))
                EXPECT_EQ(reached.count(c), 1u) << cid << " \"" << Narrow(text) << "\" is not reached by Tab";
            // OK and Cancel answer Enter and Esc; a browse button "..." has no letter to mark.
            const bool lettered = std::any_of(text.begin(), text.end(), [](char16_t x) {
                return (x >= u'A' && x <= u'Z') || (x >= u'a' && x <= u'z');
            });
            if (is_button(c) && cid != IDOK && cid != IDCANCEL && lettered)
                EXPECT_NE(letter, 0) << "button " << cid << " \"" << Narrow(text) << "\" has no mnemonic";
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

}  // namespace
