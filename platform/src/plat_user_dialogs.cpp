// Message boxes, headless: MessageBoxW records each box and answers from
// the test's queue or policy, after dispatching what the thread's queue
// holds (as the box's own loop would). The active window.
//
// State of this process under g_lock, cleared when the machine root
// changes: the answer queue and policy, the box records, the active window.

#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "errhandlingapi.h"
#include "plat_internal.h"
#include "plat_user_test.h"
#include "winuser.h"

namespace {

std::mutex g_lock;
std::once_flag g_hookOnce;
std::deque<int> g_answers;
PLAT_MSGBOX_POLICY g_policy = PLAT_MSGBOX_FIRST_BUTTON;
int g_fixedAnswer = IDOK;
std::vector<PLAT_MESSAGE_BOX> g_boxes;
HWND g_active = nullptr;

void reset_user() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_answers.clear();
    g_policy = PLAT_MSGBOX_FIRST_BUTTON;
    g_fixedAnswer = IDOK;
    g_boxes.clear();
    g_active = nullptr;
}

void hook() {
    std::call_once(g_hookOnce, [] { PlatRegisterResetHook(reset_user); });
}

// The first button of each box type, MB_OK .. MB_CANCELTRYCONTINUE.
const int kFirstButton[] = {IDOK, IDOK, IDABORT, IDYES, IDYES, IDRETRY, IDCANCEL};
// What closing each box type without a choice answers (Esc or the close
// box): Cancel where it has one, OK for MB_OK; MB_ABORTRETRYIGNORE and
// MB_YESNO cannot be closed so, and count as their Abort and No.
const int kCloseAnswer[] = {IDOK, IDCANCEL, IDABORT, IDCANCEL, IDNO, IDCANCEL, IDCANCEL};

void copy_cut(WCHAR* dst, size_t cch, const WCHAR* src) {
    size_t n = 0;
    if (src != nullptr)
        while (n + 1 < cch && src[n] != 0) ++n;
    if (n > 0) std::memcpy(dst, src, n * sizeof(WCHAR));
    dst[n] = 0;
}

}  // namespace

// ---------------------------------------------------------------- message boxes

extern "C" int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
    hook();
    const UINT kind = uType & MB_TYPEMASK;
    if (kind >= std::size(kFirstButton)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    PLAT_MESSAGE_BOX box{};
    box.owner = hWnd;
    copy_cut(box.text, std::size(box.text), lpText);
    copy_cut(box.caption, std::size(box.caption), lpCaption != nullptr ? lpCaption : u"Error");
    box.type = uType;
    PlatUserRunUntilIdle();
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_answers.empty()) {
        box.answer = g_answers.front();
        box.queued = TRUE;
        g_answers.pop_front();
    } else {
        box.answer = g_policy == PLAT_MSGBOX_FIXED   ? g_fixedAnswer
                     : g_policy == PLAT_MSGBOX_CLOSE ? kCloseAnswer[kind]
                                                     : kFirstButton[kind];
    }
    g_boxes.push_back(box);
    return box.answer;
}

extern "C" HWND GetActiveWindow(void) {
    hook();
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (g_active != nullptr) return g_active;
    }
    return PlatUserGetSheet();
}

// ---------------------------------------------------------------- test controls

extern "C" void PlatQueueMessageBoxAnswer(int answer) {
    hook();
    std::lock_guard<std::mutex> guard(g_lock);
    g_answers.push_back(answer);
}

extern "C" void PlatSetMessageBoxPolicy(PLAT_MSGBOX_POLICY policy, int fixedAnswer) {
    hook();
    std::lock_guard<std::mutex> guard(g_lock);
    g_policy = policy;
    g_fixedAnswer = fixedAnswer;
}

extern "C" DWORD PlatGetMessageBoxCount(void) {
    hook();
    std::lock_guard<std::mutex> guard(g_lock);
    return static_cast<DWORD>(g_boxes.size());
}

extern "C" BOOL PlatGetMessageBox(DWORD index, PLAT_MESSAGE_BOX* out) {
    hook();
    std::lock_guard<std::mutex> guard(g_lock);
    if (out == nullptr || index >= g_boxes.size()) return FALSE;
    *out = g_boxes[index];
    return TRUE;
}



extern "C" void PlatSetActiveWindow(HWND window) {
    hook();
    std::lock_guard<std::mutex> guard(g_lock);
    g_active = window;
}

