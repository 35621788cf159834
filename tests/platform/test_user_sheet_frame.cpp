// The property sheet frame: commands it does not know go to the current
// page, the Help button and PSN_HELP, OK processing by role whatever id the
// OK button has, the apply stop rules, and a sheet left without input.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "commctrl.h"
#include "plat_fixture.h"
#include "plat_test.h"
#include "plat_user_test.h"
#include "windows.h"

namespace {

class PlatUserSheetFrame : public PlatTest {};

bool g_refuseKillActive = false;  // pages answer PSN_KILLACTIVE with a refusal

struct PageLog {
    std::vector<UINT> codes;     // PSN_* seen
    std::vector<WORD> commands;  // WM_COMMAND ids seen
    LRESULT applyAnswer = PSNRET_NOERROR;
};

INT_PTR page_proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        SetWindowLongPtrW(h, DWLP_USER, reinterpret_cast<PROPSHEETPAGEW*>(lParam)->lParam);
        return TRUE;
    }
    auto* log = reinterpret_cast<PageLog*>(GetWindowLongPtrW(h, DWLP_USER));
    if (msg == WM_COMMAND) {
        log->commands.push_back(LOWORD(wParam));
        return TRUE;
    }
    if (msg != WM_NOTIFY) return FALSE;
    const UINT code = reinterpret_cast<PSHNOTIFY*>(lParam)->hdr.code;
    log->codes.push_back(code);
    SetWindowLongPtrW(h, DWLP_MSGRESULT,
                      code == PSN_APPLY ? log->applyAnswer : code == PSN_KILLACTIVE && g_refuseKillActive ? TRUE : 0);
    return TRUE;
}

HPROPSHEETPAGE make_page(DWORD templateId, PageLog* log, DWORD flags = 0) {
    PROPSHEETPAGEW p{};
    p.dwSize = sizeof p;
    p.dwFlags = flags;
    p.pszTemplate = MAKEINTRESOURCEW(templateId);
    p.pfnDlgProc = page_proc;
    p.lParam = reinterpret_cast<LPARAM>(log);
    return CreatePropertySheetPageW(&p);
}

const char kPages[] =
    "dialog 1002 0 0 300 300 0 \"Basic\"\nend\n"
    "dialog 1003 0 0 300 300 0 \"Paper\"\nend\n"
    "dialog 1004 0 0 300 300 0 \"Finishing\"\nend\n";

// A sheet of the pages with a script of steps, each a function of the frame.
using Step = std::function<void(HWND)>;
std::vector<Step> g_steps;

INT_PTR run_sheet(std::vector<HPROPSHEETPAGE> pages, std::vector<Step> steps, DWORD flags = 0) {
    g_steps = std::move(steps);
    PlatUserOnDialogShown(PLAT_SHEET_TEMPLATE, [](HWND sheet, UINT step, void*) -> BOOL {
        if (step >= g_steps.size()) return FALSE;
        g_steps[step](sheet);
        return TRUE;
    }, nullptr);
    PROPSHEETHEADERW h{};
    h.dwSize = sizeof h;
    h.dwFlags = flags;
    h.nPages = static_cast<UINT>(pages.size());
    h.phpage = pages.data();
    return PropertySheetW(&h);
}

HWND current_page(HWND sheet) { return reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }

RECT rect_in(HWND window, HWND frame) {
    RECT r{};
    GetWindowRect(window, &r);
    MapWindowPoints(nullptr, frame, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

TEST_F(PlatUserSheetFrame, UnknownCommandsGoToTheCurrentPageAndOkRunsWhateverItsId) {
    ASSERT_TRUE(PlatRegisterResourceScript(u"", kPages, nullptr));
    PageLog first, second;
    HWND renamed = nullptr;
    const INT_PTR result = run_sheet(
        {make_page(1002, &first), make_page(1003, &second)},
        {[&](HWND sheet) {
             // What a page does with the frame: OK renamed 22222, a clone 11111.
             renamed = GetDlgItem(sheet, IDOK);
             SetWindowLongPtrW(renamed, GWLP_ID, 22222);
             HWND clone = CreateWindowExW(0, u"BUTTON", u"Save", WS_CHILD | WS_VISIBLE, 10, 440, 75, 23, sheet,
                                          reinterpret_cast<HMENU>(11111), nullptr, nullptr);
             SendMessageW(sheet, WM_COMMAND, MAKEWPARAM(22222, BN_CLICKED), reinterpret_cast<LPARAM>(renamed));
             SendMessageW(sheet, WM_COMMAND, MAKEWPARAM(11111, BN_CLICKED), reinterpret_cast<LPARAM>(clone));
             SendMessageW(sheet, WM_COMMAND, 4711, 0);
         },
         [&](HWND sheet) {
             SendMessageW(sheet, PSM_SETCURSELID, 0, 1003);
             SendMessageW(sheet, WM_COMMAND, 4712, 0);  // now the second page's
         },
         [&](HWND sheet) { SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0); }});
    EXPECT_EQ(result, 1);
    EXPECT_EQ(first.commands, (std::vector<WORD>{22222, 11111, 4711}));
    EXPECT_EQ(second.commands, (std::vector<WORD>{4712}));
    // OK processing ran by role although no window has id IDOK any more.
    EXPECT_EQ(first.codes.back(), PSN_APPLY);
    EXPECT_EQ(second.codes.back(), PSN_APPLY);
    EXPECT_EQ(PlatUserGetInputWaitCount(), 0u);
}

TEST_F(PlatUserSheetFrame, HelpButtonFollowsThePageAndSendsPsnHelp) {
    ASSERT_TRUE(PlatRegisterResourceScript(u"", kPages, nullptr));
    PageLog helped, plain;
    struct Seen {
        bool visible = false, enabledOnHelped = false, enabledOnPlain = true;
        RECT ok{}, cancel{}, apply{}, help{};
    } seen;
    run_sheet({make_page(1002, &helped, PSP_HASHELP), make_page(1003, &plain)},
              {[&](HWND sheet) {
                   HWND help = GetDlgItem(sheet, IDHELP);
                   ASSERT_NE(help, nullptr);
                   seen.visible = IsWindowVisible(help);
                   seen.enabledOnHelped = IsWindowEnabled(help);
                   seen.ok = rect_in(GetDlgItem(sheet, IDOK), sheet);
                   seen.cancel = rect_in(GetDlgItem(sheet, IDCANCEL), sheet);
                   seen.apply = rect_in(GetDlgItem(sheet, IDAPPLYNOW), sheet);
                   seen.help = rect_in(help, sheet);
                   SendMessageW(sheet, WM_COMMAND, MAKEWPARAM(IDHELP, BN_CLICKED), reinterpret_cast<LPARAM>(help));
                   SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_HELP, 0);
               },
               [&](HWND sheet) {
                   SendMessageW(sheet, PSM_SETCURSELID, 0, 1003);
                   seen.enabledOnPlain = IsWindowEnabled(GetDlgItem(sheet, IDHELP));
                   SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
               }});
    EXPECT_TRUE(seen.visible);
    EXPECT_TRUE(seen.enabledOnHelped);
    EXPECT_FALSE(seen.enabledOnPlain);
    EXPECT_EQ(std::count(helped.codes.begin(), helped.codes.end(), PSN_HELP), 2);
    EXPECT_TRUE(helped.commands.empty());  // Help is the frame's, not forwarded
    // The buttons in a row along the bottom, OK to Help, of one size.
    const RECT row[] = {seen.ok, seen.cancel, seen.apply, seen.help};
    for (size_t i = 0; i < std::size(row); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(row[i].right - row[i].left, 75);
        EXPECT_EQ(row[i].bottom - row[i].top, 23);
        EXPECT_EQ(row[i].top, seen.ok.top);
        EXPECT_GT(row[i].top, 400);
        if (i > 0) {
            EXPECT_GT(row[i].left, row[i - 1].right);
        }
    }
    // The pages shown, with their tabs' titles from the templates.
    ASSERT_EQ(PlatUserGetPageShownCount(), 2u);
    PLAT_SHEET_PAGE shown{};
    ASSERT_TRUE(PlatUserGetPageShown(1, &shown));
    EXPECT_EQ(shown.templateId, 1003u);
    EXPECT_EQ(std::u16string(shown.title), u"Paper");
}

TEST_F(PlatUserSheetFrame, NoPageWithHelpHidesHelp) {
    ASSERT_TRUE(PlatRegisterResourceScript(u"", kPages, nullptr));
    PageLog log;
    bool visible = true;
    run_sheet({make_page(1002, &log)}, {[&](HWND sheet) {
                  visible = IsWindowVisible(GetDlgItem(sheet, IDHELP));
                  SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
              }});
    EXPECT_FALSE(visible);
}

TEST_F(PlatUserSheetFrame, ApplyStopsAtARefusingPage) {
    ASSERT_TRUE(PlatRegisterResourceScript(u"", kPages, nullptr));
    struct Case {
        LRESULT secondAnswer;
        bool closed;
        int applied;      // pages asked, in order from the first
        int currentAfter; // the page shown after the refusal
    };
    const Case cases[] = {
        {PSNRET_NOERROR, true, 3, 2},
        {PSNRET_INVALID_NOCHANGEPAGE, false, 2, 2},  // the current page stays
        {PSNRET_INVALID, false, 2, 1},               // the refusing page is shown
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        PlatUserOnDialogShown(PLAT_SHEET_TEMPLATE, nullptr, nullptr);
        PageLog logs[3];
        logs[1].applyAnswer = cases[i].secondAnswer;
        int current = -1;
        const INT_PTR result = run_sheet(
            {make_page(1002, &logs[0]), make_page(1003, &logs[1]), make_page(1004, &logs[2])},
            {[](HWND sheet) {
                 SendMessageW(sheet, PSM_SETCURSELID, 0, 1003);
                 SendMessageW(sheet, PSM_SETCURSELID, 0, 1004);
                 SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
             },
             [&](HWND sheet) {
                 HWND page = current_page(sheet);
                 for (DWORD k = 0; k < 3; ++k) {
                     PLAT_SHEET_PAGE p{};
                     if (PlatUserGetSheetPage(sheet, k, &p) && p.page == page) current = static_cast<int>(k);
                 }
                 SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
             }},
            PSH_NOAPPLYNOW);
        EXPECT_EQ(result, cases[i].closed ? 1 : 0);
        for (int k = 0; k < 3; ++k) {
            const bool asked = std::count(logs[k].codes.begin(), logs[k].codes.end(), PSN_APPLY) == 1;
            EXPECT_EQ(asked, k < cases[i].applied) << "page " << k;
        }
        if (!cases[i].closed) {
            EXPECT_EQ(current, cases[i].currentAfter);
        }
    }
}

TEST_F(PlatUserSheetFrame, SheetLeftWithoutInputIsResetAndReported) {
    ASSERT_TRUE(PlatRegisterResourceScript(u"", kPages, nullptr));
    PageLog log;
    EXPECT_EQ(run_sheet({make_page(1002, &log)}, {}), 0);
    EXPECT_EQ(log.codes, (std::vector<UINT>{PSN_SETACTIVE, PSN_RESET}));
    EXPECT_EQ(PlatUserGetInputWaitCount(), 1u);
}

TEST_F(PlatUserSheetFrame, PageRecordsInPlaceOfHandlesStartWhereAsked) {
    // PSH_PROPSHEETPAGE: an array of records, each as long as its dwSize.
    ASSERT_TRUE(PlatRegisterResourceScript(u"", kPages, nullptr));
    PageLog logs[3];
    struct Longer {
        PROPSHEETPAGEW page;
        char extra[24];  // a caller's own data after each record
    } records[3] = {};
    const DWORD templates[3] = {1002, 1003, 1004};
    for (int i = 0; i < 3; ++i) {
        records[i].page.dwSize = sizeof(Longer);
        records[i].page.pszTemplate = MAKEINTRESOURCEW(templates[i]);
        records[i].page.pfnDlgProc = page_proc;
        records[i].page.lParam = reinterpret_cast<LPARAM>(&logs[i]);
    }
    DWORD shown = 0;
    g_steps = {[&](HWND sheet) {
        PLAT_SHEET_PAGE page{};
        PlatUserGetSheetPage(sheet, 2, &page);
        shown = PlatUserGetSheetPageCount(sheet) == 3 && page.page == current_page(sheet) ? page.templateId : 0;
        SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    }};
    PlatUserOnDialogShown(PLAT_SHEET_TEMPLATE, [](HWND sheet, UINT step, void*) -> BOOL {
        if (step >= g_steps.size()) return FALSE;
        g_steps[step](sheet);
        return TRUE;
    }, nullptr);
    PROPSHEETHEADERW h{};
    h.dwSize = sizeof h;
    h.dwFlags = PSH_PROPSHEETPAGE;
    h.nPages = 3;
    h.nStartPage = 2;
    h.ppsp = &records[0].page;
    EXPECT_EQ(PropertySheetW(&h), 0);
    EXPECT_EQ(shown, 1004u);
    EXPECT_TRUE(logs[0].codes.empty());  // never shown
    EXPECT_EQ(logs[2].codes, (std::vector<UINT>{PSN_SETACTIVE, PSN_QUERYCANCEL, PSN_RESET}));

    // A record shorter than a page record refuses the sheet.
    records[1].page.dwSize = 40;
    EXPECT_EQ(PropertySheetW(&h), -1);
}

// The frame's tab strip: a tab per page with its title, the current one
// selected, the page in the strip's display area, and a click on a tab
// shows its page (unless the current one refuses to be left).
TEST_F(PlatUserSheetFrame, TabStripNamesThePagesAndItsTabsShowThem) {
    ASSERT_TRUE(PlatRegisterResourceScript(u"", kPages, nullptr));
    PageLog first, second, third;
    HWND tabs = nullptr;
    std::vector<std::u16string> titles;
    std::vector<LRESULT> selected;
    std::vector<DWORD> shown;
    RECT tabsAt{}, pageAt{};
    auto current_template = [](HWND sheet) {
        for (DWORD i = PlatUserGetSheetPageCount(sheet); i-- > 0;) {
            PLAT_SHEET_PAGE p{};
            if (PlatUserGetSheetPage(sheet, i, &p) && p.page == current_page(sheet)) return p.templateId;
        }
        return DWORD{0};
    };
    const INT_PTR result = run_sheet(
        {make_page(1002, &first), make_page(1003, &second), make_page(1004, &third)},
        {[&](HWND sheet) {
             tabs = GetDlgItem(sheet, 0x3020);
             ASSERT_NE(tabs, nullptr);
             const LRESULT n = SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0);
             for (LRESULT i = 0; i < n; ++i) {
                 WCHAR text[32] = {};
                 TCITEMW item{};
                 item.mask = TCIF_TEXT;
                 item.pszText = text;
                 item.cchTextMax = 32;
                 SendMessageW(tabs, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
                 titles.push_back(text);
             }
             selected.push_back(SendMessageW(tabs, TCM_GETCURSEL, 0, 0));
             tabsAt = rect_in(tabs, sheet);
             pageAt = rect_in(current_page(sheet), sheet);
         },
         [&](HWND sheet) {
             EXPECT_TRUE(PlatUserPick(tabs, 2));  // a click on the third tab
             selected.push_back(SendMessageW(tabs, TCM_GETCURSEL, 0, 0));
             shown.push_back(current_template(sheet));
         },
         [&](HWND sheet) {
             // The third page refuses to be left: its tab stays selected.
             g_refuseKillActive = true;
             EXPECT_TRUE(PlatUserPick(tabs, 0));
             g_refuseKillActive = false;
             selected.push_back(SendMessageW(tabs, TCM_GETCURSEL, 0, 0));
             shown.push_back(current_template(sheet));
             SendMessageW(sheet, PSM_SETCURSELID, 0, 1003);  // a program's choice moves the tab too
             selected.push_back(SendMessageW(tabs, TCM_GETCURSEL, 0, 0));
         },
         [&](HWND sheet) { SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0); }});
    EXPECT_EQ(result, 0);
    EXPECT_EQ(titles, (std::vector<std::u16string>{u"Basic", u"Paper", u"Finishing"}));
    EXPECT_EQ(selected, (std::vector<LRESULT>{0, 2, 2, 1}));
    EXPECT_EQ(shown, (std::vector<DWORD>{1004, 1004}));
    // The page lies inside the tab control's display area, below the tabs.
    RECT area = tabsAt;
    SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    EXPECT_GE(pageAt.left, area.left);
    EXPECT_GE(pageAt.top, area.top);
    EXPECT_GT(pageAt.top, tabsAt.top + 20);
}

// Titles wider than the frame take several rows of tabs: every tab shows
// whole inside the strip, and the frame grows by the rows so that the page
// keeps its size below them with the buttons under it.
TEST_F(PlatUserSheetFrame, TitlesWiderThanTheFrameTakeSeveralRowsOfTabs) {
    const char pages[] =
        "dialog 1002 0 0 130 80 0 \"Basic settings of the page\"\nend\n"
        "dialog 1003 0 0 130 80 0 \"Paper and trays\"\nend\n"
        "dialog 1004 0 0 130 80 0 \"Finishing and output\"\nend\n"
        "dialog 1005 0 0 130 80 0 \"Initial settings\"\nend\n";
    ASSERT_TRUE(PlatRegisterResourceScript(u"", pages, nullptr));
    PageLog logs[4];
    RECT tabsAt{}, pageAt{}, okAt{}, pageSize{};
    LRESULT rows = 0;
    std::vector<RECT> tabRects;
    run_sheet({make_page(1002, &logs[0]), make_page(1003, &logs[1]), make_page(1004, &logs[2]),
               make_page(1005, &logs[3])},
              {[&](HWND sheet) {
                   HWND tabs = GetDlgItem(sheet, 0x3020);
                   ASSERT_NE(tabs, nullptr);
                   rows = SendMessageW(tabs, TCM_GETROWCOUNT, 0, 0);
                   for (WPARAM i = 0; i < 4; ++i) {
                       RECT r{};
                       EXPECT_TRUE(SendMessageW(tabs, TCM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r)));
                       tabRects.push_back(r);
                   }
                   tabsAt = rect_in(tabs, sheet);
                   pageAt = rect_in(current_page(sheet), sheet);
                   okAt = rect_in(GetDlgItem(sheet, IDOK), sheet);
                   GetClientRect(current_page(sheet), &pageSize);
                   SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
               }});
    ASSERT_GE(rows, 2);
    const LONG width = tabsAt.right - tabsAt.left;
    for (const RECT& r : tabRects) {
        EXPECT_GE(r.left, 0);
        EXPECT_LE(r.right, width);
        EXPECT_GT(r.right - r.left, 20);
    }
    // The selected (first) tab's row lies next to the display area.
    RECT area = tabsAt;
    EXPECT_EQ(tabRects[0].bottom, static_cast<LONG>(rows * 20));
    area.top += static_cast<LONG>(rows * 20 + 2);
    EXPECT_GE(pageAt.top, area.top);
    EXPECT_GE(okAt.top, pageAt.top + pageSize.bottom);  // the buttons below the whole page
    EXPECT_GE(okAt.top, tabsAt.bottom);
}


// The sheet's keys: Ctrl+Tab and Ctrl+Shift+Tab step between the pages
// (wrapping), the focus on the new page's first tab stop; the arrows on the
// focused tab strip select the tab before or after it (no wrap); a page
// that refuses to be left keeps its tab. Ctrl alone with another key is not
// the sheet's.
TEST_F(PlatUserSheetFrame, CtrlTabAndTheTabStripArrowsStepBetweenPages) {
    const char pages[] =
        "dialog 1002 0 0 300 300 0 \"Basic\"\ncontrol EDIT 21 5 5 80 12 0x10010000 \"\"\nend\n"
        "dialog 1003 0 0 300 300 0 \"Paper\"\ncontrol EDIT 31 5 5 80 12 0x10010000 \"\"\nend\n"
        "dialog 1004 0 0 300 300 0 \"Finishing\"\ncontrol EDIT 41 5 5 80 12 0x10010000 \"\"\nend\n";
    ASSERT_TRUE(PlatRegisterResourceScript(u"", pages, nullptr));
    PageLog first, second, third;
    auto chord = [](std::vector<UINT> held, UINT vk) {
        for (UINT k : held) PlatUserKey(k, TRUE);
        PlatUserKey(vk, TRUE);
        PlatUserKey(vk, FALSE);
        for (UINT k : held) PlatUserKey(k, FALSE);
    };
    std::vector<LRESULT> selected;
    std::vector<int> focus;
    auto note = [&](HWND sheet) {
        selected.push_back(SendMessageW(GetDlgItem(sheet, 0x3020), TCM_GETCURSEL, 0, 0));
        focus.push_back(GetDlgCtrlID(GetFocus()));
    };
    const INT_PTR result = run_sheet(
        {make_page(1002, &first), make_page(1003, &second), make_page(1004, &third)},
        {[&](HWND sheet) {
             PlatUserFocus(GetDlgItem(current_page(sheet), 21));
             chord({VK_CONTROL}, VK_TAB);
             note(sheet);
             chord({VK_CONTROL}, VK_TAB);
             note(sheet);
             chord({VK_CONTROL}, VK_TAB);  // wraps to the first
             note(sheet);
             chord({VK_CONTROL, VK_SHIFT}, VK_TAB);  // back to the last
             note(sheet);
             chord({VK_CONTROL}, VK_NEXT);
             note(sheet);
             g_refuseKillActive = true;
             chord({VK_CONTROL}, VK_TAB);  // the page stays
             g_refuseKillActive = false;
             note(sheet);
             HWND tabs = GetDlgItem(sheet, 0x3020);
             PlatUserFocus(tabs);
             chord({}, VK_RIGHT);
             note(sheet);
             chord({}, VK_RIGHT);
             chord({}, VK_RIGHT);  // no wrap
             note(sheet);
             chord({}, VK_LEFT);
             note(sheet);
             chord({VK_CONTROL}, VK_TAB);  // the focus stays on the strip
             note(sheet);
         },
         [&](HWND sheet) { SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0); }});
    EXPECT_EQ(result, 0);
    EXPECT_EQ(selected, (std::vector<LRESULT>{1, 2, 0, 2, 0, 0, 1, 2, 1, 2}));
    EXPECT_EQ(focus, (std::vector<int>{31, 41, 21, 41, 21, 21, 0x3020, 0x3020, 0x3020, 0x3020}));
}

}  // namespace
