// The window core: the handle table, window classes (with the standard
// classes BUTTON, STATIC, EDIT, COMBOBOX, LISTBOX and SCROLLBAR, whose
// procedures live in plat_user_<class>.cpp), window data and
// geometry, focus and capture, the per-thread message queues, invalidation,
// timers on a virtual clock, the nested modal loop, and the help and beep
// records.
//
// State of this process under platuser::Lock(), dropped when the machine
// root changes. Handles are distinct values never reused, so a stale handle
// never names a newer window. Nothing here waits for real input: the modal
// loop either finds work (a message, a script step, a timer) or ends.

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <thread>

#include "errhandlingapi.h"
#include "libloaderapi.h"
#include "plat_gdi_core.h"
#include "plat_internal.h"
#include "plat_user_internal.h"
#include "prsht.h"
#include "winerror.h"

namespace platuser {
namespace {

// Models windows as plain data under one recursive lock and drives them without real input or a
// wall clock. Make enters a window in g_windows, and Send reads its procedure under the lock,
// drops that hold and calls it. Message reads take posted messages first, then a WM_PAINT made up
// from a window's invalid flag, then a due timer. When nothing is ready, GetMessageW and RunModal
// move the clock to the next timer or delayed input, or record a wait and give up. Destroyed
// windows stay in the map, flagged, until a reset, so Window pointers held during destruction stay
// valid.
struct WindowClass {
    std::u16string name;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    // True for the classes register_system_classes adds; UnregisterClassW refuses to remove those.
    bool system = false;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
};

// A running timer on the virtual clock. It fires when g_now reaches due and is then armed again
// elapse milliseconds later, until KillTimer, the end of its window or a reset removes it.
struct Timer {
    HWND window;
    UINT_PTR id;
    UINT elapse;
    ULONGLONG due;
    // Null: the tick goes to the window as WM_TIMER. Otherwise this is called directly and the
    // window procedure is not involved.
    TIMERPROC proc;
    // The thread that called SetTimer first for this timer. next_timer matches on it, so one
    // thread does not fire another's timers.
    std::thread::id thread;
};

// An input event the test queued for later (PlatUserQueueMouseEvent).
struct DelayedInput {
    ULONGLONG due;
    // Called once with this file's lock released, after the entry has left g_delayed.
    std::function<void()> deliver;
    std::thread::id thread;
};

// A test's callback standing in for the user of one dialog template, with the context pointer
// handed back to it on each call.
struct Script {
    PLAT_DIALOG_SCRIPT fn;
    void* context;
};

struct DialogRecordEntry {
    PLAT_DIALOG_RECORD record;
};

// Recursive because functions that hold it call others that take it again, such as a control
// calling InvalidateRect under its own guard. Outside the start-up and internal helpers it is
// reached through Lock(), which also makes sure the standard classes exist.
std::recursive_mutex g_lock;
std::once_flag g_hookOnce;
// Keyed by the handle's value. The unique_ptr keeps a Window at a fixed address while the map
// grows, so a Window* stays usable as other windows are made.
std::map<uintptr_t, std::unique_ptr<Window>> g_windows;
std::vector<HWND> g_topLevel;  // creation order
// A vector, so a WindowClass* from find_class is good only until the next class is registered or
// removed.
std::vector<WindowClass> g_classes;
std::map<std::thread::id, std::deque<MSG>> g_queues;
std::vector<Timer> g_timers;
std::vector<DelayedInput> g_delayed;  // in the order queued
std::map<DWORD, Script> g_scripts;
std::vector<DialogRecordEntry> g_dialogRecords;
std::vector<PLAT_HELP_CALL> g_helpCalls;
// Survives a reset, unlike the window state: modules register once and are called at each reset.
std::vector<void (*)()> g_resetHooks;
std::vector<HWND> g_sheets;  // running sheets, innermost last
std::vector<HWND> g_modal;   // windows of the running modal loops, innermost last
DWORD g_beeps = 0;
DWORD g_inputWaits = 0;
std::u16string g_lastWait;
// Virtual milliseconds. Time passes only when a timer or delayed input is reached or
// PlatUserAdvanceTime sets it, so a run does not depend on the machine's speed.
ULONGLONG g_now = 0;
// Left alone by reset_user_windows, so a handle kept from before a reset does not match a window
// made after it.
uintptr_t g_nextHandle = 0x20001;
HWND g_focus = nullptr;
HWND g_capture = nullptr;
HCURSOR g_cursor = nullptr;
bool g_quit = false;

// Fills g_classes with the built-in classes, marked as system. Runs at first use and again after
// each reset has emptied the list. The caller holds g_lock.
void register_system_classes() {
    static const struct {
        const char16_t* name;
        WNDPROC proc;
    } kStandard[] = {
        {u"BUTTON", ButtonProc},   {u"STATIC", StaticProc},   {u"EDIT", EditProc},
        {u"COMBOBOX", ComboBoxProc}, {u"LISTBOX", ListBoxProc}, {u"SCROLLBAR", ScrollBarProc},
        {u"msctls_trackbar32", TrackbarProc}, {u"ComboLBox", ComboListProc},
        {u"SysTabControl32", TabControlProc}, {u"SysTreeView32", TreeViewProc},
    };
    for (const auto& c : kStandard) g_classes.push_back(WindowClass{c.name, c.proc, nullptr, true, nullptr});
    g_classes.push_back(WindowClass{u"#32770", DialogClassProc, nullptr, true, nullptr});
    g_classes.push_back(WindowClass{u"Shell_TrayWnd", DefWindowProcW, nullptr, true, nullptr});
    g_classes.push_back(WindowClass{u"SysListView32", ListViewProc, nullptr, true, nullptr});
}

// Returns the window state to its starting point. The standard classes are put back at once, since
// the one-time set-up in hook() does not run again.
void reset_user_windows() {
    std::vector<void (*)()> hooks;
    {
        std::lock_guard<std::recursive_mutex> guard(g_lock);
        g_windows.clear();
        g_topLevel.clear();
        g_classes.clear();
        register_system_classes();
        g_queues.clear();
        g_timers.clear();
        g_delayed.clear();
        g_scripts.clear();
        g_dialogRecords.clear();
        g_helpCalls.clear();
        g_sheets.clear();
        g_beeps = 0;
        g_inputWaits = 0;
        g_lastWait.clear();
        g_now = 0;
        g_focus = g_capture = nullptr;
        g_cursor = nullptr;
        g_quit = false;
        // Copied so the hooks can run after the lock is released; a hook may then take other locks
        // or call OnReset without disturbing the loop.
        hooks = g_resetHooks;
    }
    for (auto hook : hooks) hook();
}

// One-time set-up, reached from every Lock() call. It takes g_lock directly: calling Lock() in
// here would enter the same call_once again and deadlock.
void hook() {
    std::call_once(g_hookOnce, [] {
        {
            std::lock_guard<std::recursive_mutex> guard(g_lock);
            register_system_classes();
        }
        PlatRegisterResetHook(reset_user_windows);
    });
}

// Compares the lengths first, so a name that is merely a prefix of the other does not match and
// PlatCompareNoCase is asked about exactly n characters.
bool same_no_case(const std::u16string& a, const WCHAR* b) {
    size_t n = 0;
    while (b[n] != 0) ++n;
    return a.size() == n && PlatCompareNoCase(a.c_str(), b, n) == 0;
}

// Looks a class up by its string name, without case; null and integer (atom) names find nothing.
// The caller holds the lock and must not keep the pointer across a change to g_classes.
WindowClass* find_class(const WCHAR* name) {
    if (name == nullptr || IS_INTRESOURCE(name)) return nullptr;
    for (WindowClass& c : g_classes)
        if (same_no_case(c.name, name)) return &c;
    return nullptr;
}

// The calling thread's own queue, created empty on first use. The caller holds the lock, since the
// lookup can insert into g_queues.
std::deque<MSG>& queue() { return g_queues[std::this_thread::get_id()]; }

// Sets the error and answers FALSE, which callers returning an int, LONG_PTR or timer id pass on
// as 0.
BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Copies as much as fits and always terminates a usable buffer. cch counts the terminator, the
// result does not: "Hello" with cch 4 gives "Hel" and 3. A null buffer or cch 0 gives 0 and writes
// nothing.
UINT copy_text(const std::u16string& text, WCHAR* out, size_t cch) {
    if (out == nullptr || cch == 0) return 0;
    size_t n = std::min(text.size(), cch - 1);
    if (n > 0) std::memcpy(out, text.data(), n * sizeof(WCHAR));
    out[n] = 0;
    return static_cast<UINT>(n);
}

// Whether a message passes a range filter. A range of 0 to 0 means no filter; otherwise both ends
// are included.
bool in_filter(UINT msg, UINT lo, UINT hi) { return (lo == 0 && hi == 0) || (msg >= lo && msg <= hi); }

// The window or one of its ancestors is `ancestor`.
bool is_within(HWND h, HWND ancestor) {
    // Starts with the window itself and climbs by parent, not by owner, so a popup does not count
    // as within the window that owns it.
    for (Window* w = Find(h); w != nullptr; w = Find(w->parent))
        if (w->handle == ancestor) return true;
    return false;
}

// A null filter takes everything. A message without a window, such as WM_QUIT, passes only a null
// filter.
bool matches_window(HWND target, HWND filter) { return filter == nullptr || is_within(target, filter); }

// Takes the next message for the filter: posted ones first, then WM_PAINT
// of an invalidated window of this thread's. Lock held.
bool take_message(MSG* out, HWND filter, UINT lo, UINT hi, bool remove) {
    std::deque<MSG>& q = queue();
    for (auto it = q.begin(); it != q.end(); ++it) {
        if (!in_filter(it->message, lo, hi) || !matches_window(it->hwnd, filter)) continue;
        *out = *it;
        if (remove) q.erase(it);
        return true;
    }
    // WM_PAINT is never in the queue for an invalid window but made up here, and `remove` does not
    // touch the flag. The message comes back until BeginPaint, ValidateRect or DispatchMessageW
    // clears it. With several invalid windows the lowest handle, the oldest window, comes first.
    if (in_filter(WM_PAINT, lo, hi))
        for (auto& kv : g_windows) {
            Window& w = *kv.second;
            if (w.destroyed || !w.invalid || !matches_window(w.handle, filter)) continue;
            *out = MSG{w.handle, WM_PAINT, 0, 0, static_cast<DWORD>(g_now), {}, 0};
            return true;
        }
    return false;
}

// The earliest timer of this thread, or null.
Timer* next_timer() {
    Timer* best = nullptr;
    // The strict comparison lets the timer that was added first win when two are due together.
    for (Timer& t : g_timers)
        if (t.thread == std::this_thread::get_id() && (best == nullptr || t.due < best->due)) best = &t;
    return best;
}

// The earliest delayed input of this thread, or null.
DelayedInput* next_delayed() {
    DelayedInput* best = nullptr;
    for (DelayedInput& d : g_delayed)
        if (d.thread == std::this_thread::get_id() && (best == nullptr || d.due < best->due)) best = &d;
    return best;
}

// Fires the earliest timer or delayed input when it is due by `limit`: the
// clock moves to it and WM_TIMER is dispatched (or its procedure called),
// or the input delivered. An input and a timer due at once: the input
// first. false when none.
bool fire_next_timer(ULONGLONG limit) {
    HWND window;
    UINT_PTR id;
    TIMERPROC proc;
    {
        // A unique_lock, so the input branch can release it early. The callbacks below run
        // unlocked because they may set timers, queue input or destroy windows, which would move
        // the vectors t and d point into.
        std::unique_lock<std::recursive_mutex> guard(g_lock);
        Timer* t = next_timer();
        DelayedInput* d = next_delayed();
        if (d != nullptr && d->due <= limit && (t == nullptr || d->due <= t->due)) {
            // The clock never goes back: an input already overdue is delivered at the present
            // time.
            if (d->due > g_now) g_now = d->due;
            // Moved out before the erase, which destroys the entry. Taking the entry out first
            // also means a nested loop inside deliver() cannot deliver it twice.
            std::function<void()> deliver = std::move(d->deliver);
            g_delayed.erase(g_delayed.begin() + (d - g_delayed.data()));
            guard.unlock();
            deliver();
            return true;
        }
        if (t == nullptr || t->due > limit) return false;
        if (t->due > g_now) g_now = t->due;
        // Armed again before the callback runs, so the callback can still kill or change it. The
        // next time counts from the clock, not the old due time: due 150 with elapse 50 at clock
        // 180 fires once and is next due at 230, with no catching up. An elapse of 0 counts as 1,
        // so the timer moves on.
        t->due = g_now + (t->elapse == 0 ? 1 : t->elapse);
        window = t->window;
        id = t->id;
        proc = t->proc;
    }
    if (proc != nullptr)
        proc(window, WM_TIMER, id, static_cast<DWORD>(g_now));
    else
        Send(window, WM_TIMER, id, reinterpret_cast<LPARAM>(proc));
    return true;
}

// Ends a window and its descendants. WM_DESTROY goes from parent to child and WM_NCDESTROY from
// child to parent. The window is marked destroyed only after both, because Send drops messages for
// destroyed windows.
void destroy_tree(HWND h) {
    Window* w;
    std::vector<HWND> children;
    {
        std::lock_guard<std::recursive_mutex> guard(g_lock);
        w = Find(h);
        // A handler of WM_DESTROY may call DestroyWindow again on the same window; the flag makes
        // that second call do nothing.
        if (w == nullptr || w->destroying) return;
        w->destroying = true;
        // A copy, since each child removes itself from the parent's list as it goes.
        children = w->children;
    }
    Send(h, WM_DESTROY, 0, 0);
    for (HWND c : children) destroy_tree(c);
    Send(h, WM_NCDESTROY, 0, 0);
    GdiWindowDestroyed(h);
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    // From here Find no longer returns the window, while FindAny still does. The Window object
    // stays in the map, so w remains valid after the handlers have run.
    w->destroyed = true;
    if (g_focus == h) g_focus = nullptr;
    if (g_capture == h) g_capture = nullptr;
    g_timers.erase(std::remove_if(g_timers.begin(), g_timers.end(), [h](const Timer& t) { return t.window == h; }),
                   g_timers.end());
    // Queues of all threads are searched, so no posted message for the dead window is delivered
    // later.
    for (auto& kv : g_queues) {
        auto& q = kv.second;
        q.erase(std::remove_if(q.begin(), q.end(), [h](const MSG& m) { return m.hwnd == h; }), q.end());
    }
    if (Window* p = Find(w->parent)) p->children.erase(std::remove(p->children.begin(), p->children.end(), h),
                                                       p->children.end());
    g_topLevel.erase(std::remove(g_topLevel.begin(), g_topLevel.end(), h), g_topLevel.end());
    MarkDialogDestroyed(h);
}

// The window manager's erase when a window is shown, moved or sized: a
// window visible up to the desktop whose update asks for erasing gets
// WM_ERASEBKGND at once, on a context of its update rectangle; an answer of
// 0 leaves the erase to BeginPaint.
void erase_now(HWND h) {
    RECT update{};
    {
        std::lock_guard<std::recursive_mutex> guard(g_lock);
        Window* w = Find(h);
        if (w == nullptr || !w->invalid || !w->erase) return;
        for (Window* a = w; a != nullptr; a = Find(a->parent))
            if ((a->style & WS_VISIBLE) == 0) return;
        // Copied out because the erase below runs the window procedure, which should not happen
        // under this guard.
        update = w->update;
    }
    HDC dc = GdiBeginPaintDc(h, update);
    if (dc == nullptr) return;
    const bool erased = Send(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) != 0;
    ReleaseDC(h, dc);
    // The erase flag stays set here, so BeginPaint sends WM_ERASEBKGND again.
    if (!erased) return;
    std::lock_guard<std::recursive_mutex> guard(g_lock);
    // Looked up afresh because the handler may have destroyed the window. The invalid flag is
    // kept: erasing does not replace the WM_PAINT still to come.
    if (Window* w = Find(h)) w->erase = false;
}

// The class's brush over the client area (a system colour index + 1 stands
// for that colour's brush): 1; 0 without a brush or a context.
LRESULT default_erase(HWND h, HDC dc) {
    HBRUSH brush;
    RECT client;
    {
        std::lock_guard<std::recursive_mutex> guard(g_lock);
        Window* w = Find(h);
        if (w == nullptr) return 0;
        brush = w->classBackground;
        client = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    }
    const uintptr_t index = reinterpret_cast<uintptr_t>(brush);
    // Small values are indexes, not handles: COLOR_WINDOW is 5, so a class background of 6 becomes
    // GetSysColorBrush(5). A value of 0 means no brush and is caught by the next test.
    if (index >= 1 && index <= 31) brush = GetSysColorBrush(static_cast<int>(index) - 1);
    if (brush == nullptr || dc == nullptr) return 0;
    FillRect(dc, &client, brush);
    return 1;
}

// WM_SETCURSOR as DefWindowProcW answers it: a child's parent is asked
// first (TRUE from it ends the matter); over the client area the class
// cursor is set; HTERROR with a button press beeps, once: only the window
// under the pointer beeps, not the parents asked on its behalf.
LRESULT default_set_cursor(HWND h, WPARAM wParam, LPARAM lParam) {
    HWND parent;
    HCURSOR cursor;
    {
        std::lock_guard<std::recursive_mutex> guard(g_lock);
        Window* w = Find(h);
        if (w == nullptr) return FALSE;
        parent = w->parent;
        cursor = w->classCursor;
    }
    // Sent without the lock. A parent using the default procedure asks its own parent in turn, so
    // the outermost window answers first.
    if (parent != nullptr && Send(parent, WM_SETCURSOR, wParam, lParam) != 0) return TRUE;
    // The hit code is a signed 16-bit value: HTERROR is -2 and arrives as 0xFFFE, which would not
    // compare equal without the cast to short.
    const short hit = static_cast<short>(LOWORD(lParam));
    const UINT mouse = HIWORD(lParam);
    if (hit == HTERROR) {
        const bool press = mouse == WM_LBUTTONDOWN || mouse == WM_RBUTTONDOWN || mouse == WM_MBUTTONDOWN;
        // wParam names the window under the pointer and stays the same as the message climbs, so a
        // parent asked on its child's behalf sees a handle other than its own and keeps quiet.
        if (press && reinterpret_cast<HWND>(wParam) == h) MessageBeep(0);
        return FALSE;
    }
    if (hit == HTCLIENT && cursor != nullptr) {
        SetCursor(cursor);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

// The way in for code that touches window state: it sets up the classes and the reset hook on
// first use, then hands out the mutex for the caller to guard.
std::recursive_mutex& Lock() {
    hook();
    return g_lock;
}

// Runs the calling thread's next timer or delayed input, however far ahead it is, moving the clock
// there. False when the thread has neither.
bool FireNextTimer() { return fire_next_timer(~0ULL); }

bool HasDelayedInput() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    return next_delayed() != nullptr;
}

// Notes that something would have blocked for the user. The count and last text are kept for the
// test, and the text goes to stderr so that a stalled run explains itself.
void RecordInputWait(const char16_t* what) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    ++g_inputWaits;
    g_lastWait = what;
    std::string text = PlatUtf16ToUtf8(g_lastWait.c_str());
    std::fprintf(stderr, "window system: %s\n", text.c_str());
}

// Files the input under the calling thread, the only one that will deliver it. With the clock at
// 200, a delay of 50 makes it due at 250.
void QueueDelayedInput(DWORD delayMs, std::function<void()> deliver) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    g_delayed.push_back(DelayedInput{g_now + delayMs, std::move(deliver), std::this_thread::get_id()});
}

// Sends WM_COMMAND with the control id in the low word and the code in the high word: id 10 with
// code 3 gives wParam 0x0003000A. A window without a parent tells nobody; an owner does not count.
void NotifyParent(HWND h, UINT code) {
    HWND parent;
    int id;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        Window* w = Find(h);
        if (w == nullptr || w->parent == nullptr) return;
        parent = w->parent;
        id = static_cast<int>(w->id);
    }
    Send(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(code)), reinterpret_cast<LPARAM>(h));
}

// Asks the parent for a control's colours and returns the brush it answers. GetParent falls back
// to the owner, so an owned popup asks its owner. Null means there was nobody to ask or no brush
// was given.
HBRUSH ControlColor(HWND h, UINT msg, HDC dc) {
    HWND parent = GetParent(h);
    if (parent == nullptr) return nullptr;
    return reinterpret_cast<HBRUSH>(Send(parent, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h)));
}

// Has the parent draw an owner-drawn item through WM_DRAWITEM. The structure lives on this stack
// frame, so the parent must not keep the pointer after it returns.
void DrawItem(HWND h, UINT type, UINT itemId, UINT action, UINT state, HDC dc, const RECT& rc, ULONG_PTR data) {
    DWORD style;
    int id;
    HWND parent;
    RECT client;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        if (!ControlBasics(h, &style, &id, &parent, &client) || parent == nullptr) return;
    }
    DRAWITEMSTRUCT dis{};
    dis.CtlType = type;
    dis.CtlID = static_cast<UINT>(id);
    dis.itemID = itemId;
    dis.itemAction = action;
    dis.itemState = state;
    dis.hwndItem = h;
    dis.hDC = dc;
    dis.rcItem = rc;
    dis.itemData = data;
    Send(parent, WM_DRAWITEM, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&dis));
}

// Asks the parent for an item's height through WM_MEASUREITEM. The structure starts with
// defaultHeight, so a parent that ignores the message leaves it unchanged; an answer of 0 also
// falls back to it.
UINT MeasureItem(HWND h, UINT type, UINT itemId, UINT defaultHeight) {
    DWORD style;
    int id;
    HWND parent;
    RECT client;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        if (!ControlBasics(h, &style, &id, &parent, &client) || parent == nullptr) return defaultHeight;
    }
    MEASUREITEMSTRUCT mis{};
    mis.CtlType = type;
    mis.CtlID = static_cast<UINT>(id);
    mis.itemID = itemId;
    mis.itemWidth = static_cast<UINT>(client.right);
    mis.itemHeight = defaultHeight;
    Send(parent, WM_MEASUREITEM, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&mis));
    return mis.itemHeight != 0 ? mis.itemHeight : defaultHeight;
}

// Reads what controls commonly need in one lookup. The caller holds the lock. On false nothing has
// been written, so the outputs must not be used.
bool ControlBasics(HWND h, DWORD* style, int* id, HWND* parent, RECT* client) {
    Window* w = Find(h);
    if (w == nullptr) return false;
    *style = w->style;
    *id = static_cast<int>(w->id);
    *parent = w->parent;
    *client = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    return true;
}

// Unpacks a mouse position as signed 16-bit halves, so points left of or above the window stay
// negative: lParam 0x000AFFFB is (-5, 10).
POINT PointOf(LPARAM lParam) {
    return POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
}

// The live window of a handle, or null for null, unknown and destroyed handles. A window still
// handling WM_DESTROY or WM_NCDESTROY is found. It takes no lock itself, so the caller holds it
// for as long as the pointer is used.
Window* Find(HWND h) {
    auto it = g_windows.find(reinterpret_cast<uintptr_t>(h));
    if (it == g_windows.end() || it->second->destroyed) return nullptr;
    return it->second.get();
}

// Like Find, but also returns windows already destroyed, whose data is kept until the next reset.
// The caller holds the lock.
Window* FindAny(HWND h) {
    auto it = g_windows.find(reinterpret_cast<uintptr_t>(h));
    return it == g_windows.end() ? nullptr : it->second.get();
}

// Calls the window's current procedure on the calling thread. This function's guard ends before
// the call, so a slow or nested handler does not hold it; a caller that holds the lock itself
// still does. A missing window answers 0, which callers cannot tell from a handler's 0.
LRESULT Send(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        Window* w = Find(h);
        if (w == nullptr) return 0;
        proc = w->proc;
    }
    return proc != nullptr ? proc(h, msg, wParam, lParam) : DefWindowProcW(h, msg, wParam, lParam);
}

// Builds the Window record and links it to its parent or the top-level list, without sending any
// message; CreateWindowExW sends the creation messages afterwards. Null, with the last error set,
// for an unknown class or a child without a live parent.
HWND Make(DWORD exStyle, const WCHAR* className, const WCHAR* text, DWORD style, int x, int y, int w, int h,
          HWND parent, LONG_PTR id, HINSTANCE instance) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    WindowClass* cls = find_class(className);
    if (cls == nullptr) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    Window* p = nullptr;
    if ((style & WS_CHILD) != 0) {
        p = Find(parent);
        if (p == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
    }
    auto win = std::make_unique<Window>();
    win->handle = reinterpret_cast<HWND>(g_nextHandle);
    // Steps of two keep handles odd and distinct: 0x20001, 0x20003 and so on.
    g_nextHandle += 2;
    win->className = cls->name;
    // proc can be replaced through SetWindowLongPtrW, while classProc keeps the class's own
    // procedure. Code that checks what kind of control a window is compares classProc, so
    // subclassing does not hide it.
    win->proc = win->classProc = cls->proc;
    // Cursor and brush are copied, so the window does not need the class record once it exists.
    win->classCursor = cls->cursor;
    win->classBackground = cls->background;
    win->style = style;
    win->exStyle = exStyle;
    win->id = (style & WS_CHILD) != 0 ? id : 0;
    win->instance = instance;
    win->text = text != nullptr && !IS_INTRESOURCE(text) ? text : u"";
    // Rectangles are stored in screen coordinates. A child's position is relative to its parent: x
    // 10 under a parent at left 100 is stored as left 110.
    int left = x, top = y;
    if (p != nullptr) {
        left += p->rect.left;
        top += p->rect.top;
        win->parent = parent;
    } else {
        // Without WS_CHILD the given parent becomes the owner: it gets no entry in that window's
        // children and the position is not offset by it.
        win->owner = parent;
    }
    win->rect = RECT{left, top, left + w, top + h};
    if ((style & WS_VISIBLE) != 0) {
        // Made visible: the whole client area is to be erased and painted.
        win->update = RECT{0, 0, w, h};
        win->invalid = win->erase = true;
    }
    // Read before win is moved into the map, after which win is null.
    HWND handle = win->handle;
    if (p != nullptr)
        p->children.push_back(handle);
    else
        g_topLevel.push_back(handle);
    g_windows[reinterpret_cast<uintptr_t>(handle)] = std::move(win);
    return handle;
}

namespace {

// Dispatches a message taken from the queue. A key for the innermost modal
// dialog or sheet (or one of its controls) goes through its dialog manager
// first, as the dialog's own loop passes it to IsDialogMessageW (a sheet's
// through PSM_ISDIALOGMESSAGE); any other is translated (WM_CHAR) and
// dispatched.
void dispatch_input(MSG* msg) {
    // Filled in only for key messages while a modal loop runs on a live dialog window; otherwise
    // the message takes the plain path at the end.
    HWND modal = nullptr;
    bool sheet = false;
    if (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP || msg->message == WM_CHAR ||
        msg->message == WM_SYSKEYDOWN || msg->message == WM_SYSKEYUP || msg->message == WM_SYSCHAR) {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        if (!g_modal.empty()) {
            Window* w = Find(g_modal.back());
            if (w != nullptr && w->dialog) {
                modal = w->handle;
                sheet = w->sheet != nullptr;
            }
        }
    }
    if (sheet) {
        // A sheet's loop asks the sheet first (Ctrl+Tab between its
        // pages), which passes the rest to its dialog manager.
        if (SendMessageW(modal, PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(msg))) return;
    } else if (modal != nullptr && IsDialogMessageW(modal, msg)) {
        return;
    }
    // Translate comes before dispatch, as in an ordinary message loop, so the character a key
    // stands for is queued before the key's handler runs.
    TranslateMessage(msg);
    DispatchMessageW(msg);
}

// Keeps a modal loop's window on the stack while the loop runs.
struct ModalScope {
    explicit ModalScope(HWND h) {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        g_modal.push_back(h);
    }
    ~ModalScope() {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        if (!g_modal.empty()) g_modal.pop_back();
    }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;
};

}  // namespace

// Runs until done() holds (TRUE), or until WM_QUIT arrives or nothing is left to do (FALSE). Each
// turn tries one source of work in order: a queued message, a script step, then a timer or delayed
// input. done() is tested again after each, since any of them may end the dialog.
BOOL RunModal(HWND window, DWORD templateId, const std::function<bool()>& done, const char16_t* what) {
    // As a dialog box is displayed, the window holding the mouse capture (a
    // list dropped down, a button held) is told to cancel its mode and loses
    // the capture, so that the dialog takes the clicks.
    if (HWND capture = GetCapture(); capture != nullptr && capture != window) {
        SendMessageW(capture, WM_CANCELMODE, 0, 0);
        // Checked again because the handler of WM_CANCELMODE may have released the capture itself
        // or given it to another window.
        if (GetCapture() == capture) ReleaseCapture();
    }
    ModalScope scope(window);
    UINT step = 0;
    unsigned idleTimers = 0;
    while (!done()) {
        MSG msg;
        bool got;
        {
            std::lock_guard<std::recursive_mutex> guard(Lock());
            got = take_message(&msg, nullptr, 0, 0, true);
        }
        if (got) {
            if (msg.message == WM_QUIT) {
                // Posted again so the loop outside this one also sees the quit and ends.
                PostQuitMessage(static_cast<int>(msg.wParam));
                return FALSE;
            }
            dispatch_input(&msg);
            continue;
        }
        // The queue ran dry: the keys a click held are up before the next
        // input the script gives.
        ReleaseClickModifiers();
        // Looked up anew each time and copied, so a script may replace or remove itself while it
        // runs, and it is called without the lock. Its step counts 0, 1, 2 and so on within this
        // one loop.
        Script script{nullptr, nullptr};
        {
            std::lock_guard<std::recursive_mutex> guard(Lock());
            auto it = g_scripts.find(templateId);
            if (it != g_scripts.end()) script = it->second;
        }
        // A script that keeps answering TRUE without ending the dialog is
        // cut off after many steps rather than looping for ever.
        if (script.fn != nullptr && step < 100000 && script.fn(window, step++, script.context)) continue;
        // Reached when there is no script or it answered FALSE. The limit stops a periodic timer
        // from keeping a dialog that nobody ends alive for ever.
        if (++idleTimers <= 100000 && fire_next_timer(~0ULL)) continue;
        std::lock_guard<std::recursive_mutex> guard(Lock());
        // Nothing can move the loop on, so a real system would sit waiting for the user. The wait
        // is recorded and the loop ends with FALSE.
        ++g_inputWaits;
        g_lastWait = what;
        std::string text = PlatUtf16ToUtf8(g_lastWait.c_str());
        std::fprintf(stderr, "window system: %s\n", text.c_str());
        return FALSE;
    }
    return TRUE;
}

// A live reference, not a copy: creating or destroying a top-level window changes it, so take a
// copy before calling code that may do either. The caller holds the lock.
const std::vector<HWND>& TopLevelWindows() { return g_topLevel; }

// Posts a message that carries a screen position, which PostMessageW leaves at zero. It neither
// locks nor checks the window; the caller does both.
void PostPositioned(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, POINT screen) {
    queue().push_back(MSG{h, msg, wParam, lParam, static_cast<DWORD>(g_now), screen, 0});
}

void OnReset(void (*fn)()) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    g_resetHooks.push_back(fn);
}

// Reduces a module to its file name in lower case, so C:\Dir\App.DLL gives app.dll. Only ASCII
// letters are folded. A null instance, or one whose path cannot be read, gives an empty key.
std::u16string ModuleKey(HINSTANCE instance) {
    if (instance == nullptr) return u"";
    WCHAR path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(instance, path, MAX_PATH);
    std::u16string full(path, n);
    size_t slash = full.find_last_of(u"\\/");
    std::u16string leaf = slash == std::u16string::npos ? full : full.substr(slash + 1);
    for (char16_t& c : leaf)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return leaf;
}

// A window is pushed as the innermost sheet, null pops the last one. Calls must pair up, or
// PlatUserGetSheet goes on naming a finished sheet.
void SetCurrentSheet(HWND sheet) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (sheet != nullptr)
        g_sheets.push_back(sheet);
    else if (!g_sheets.empty())
        g_sheets.pop_back();
}

// Adds a dialog to the history the test reads. Entries stay after the dialog is gone, with the
// destroyed mark set, until a reset.
void RecordDialog(HWND window, HWND owner, HINSTANCE module, DWORD templateId) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PLAT_DIALOG_RECORD r{};
    r.window = window;
    r.owner = owner;
    r.module = module;
    r.templateId = templateId;
    g_dialogRecords.push_back(DialogRecordEntry{r});
}

// Called for every window destroyed; those never recorded as dialogs match nothing. It takes no
// lock: destroy_tree already holds it.
void MarkDialogDestroyed(HWND window) {
    for (DialogRecordEntry& e : g_dialogRecords)
        if (e.record.window == window) e.record.destroyed = TRUE;
}

}  // namespace platuser

using namespace platuser;

// ---------------------------------------------------------------- classes and windows

extern "C" ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (wc == nullptr || wc->cbSize != sizeof(WNDCLASSEXW) || wc->lpszClassName == nullptr ||
        IS_INTRESOURCE(wc->lpszClassName) || wc->lpfnWndProc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (find_class(wc->lpszClassName) != nullptr) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    g_classes.push_back(
        WindowClass{wc->lpszClassName, wc->lpfnWndProc, wc->hInstance, false, wc->hCursor, wc->hbrBackground});
    // Built from the number of classes after adding: with the 13 standard ones present, the first
    // class registered gets 0xC00E. Lookups go by name, since find_class does not take atoms.
    return static_cast<ATOM>(0xC000 + g_classes.size());
}

extern "C" BOOL UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance) {
    (void)hInstance;
    std::lock_guard<std::recursive_mutex> guard(Lock());
    WindowClass* c = find_class(lpClassName);
    if (c == nullptr || c->system) return fail(ERROR_CLASS_DOES_NOT_EXIST);
    // Later entries move down, so pointers from find_class are stale after this. Windows of the
    // class carry on, having their own copies of its data.
    g_classes.erase(g_classes.begin() + (c - g_classes.data()));
    return TRUE;
}

extern "C" BOOL GetClassInfoExW(HINSTANCE hInstance, LPCWSTR lpszClass, LPWNDCLASSEXW lpwcx) {
    (void)hInstance;
    std::lock_guard<std::recursive_mutex> guard(Lock());
    WindowClass* c = find_class(lpszClass);
    if (c == nullptr || lpwcx == nullptr) return fail(ERROR_CLASS_DOES_NOT_EXIST);
    // Saved over the clearing of the structure, so the caller gets its own cbSize back with every
    // field not set below at zero.
    UINT cb = lpwcx->cbSize;
    *lpwcx = WNDCLASSEXW{};
    lpwcx->cbSize = cb;
    lpwcx->lpfnWndProc = c->proc;
    lpwcx->hInstance = c->instance;
    lpwcx->hCursor = c->cursor;
    lpwcx->hbrBackground = c->background;
    // The caller's own pointer rather than the stored name, whose memory would go when the class
    // is removed.
    lpwcx->lpszClassName = lpszClass;
    return TRUE;
}

extern "C" int GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Window* w = Find(hWnd);
    if (w == nullptr) return fail(ERROR_INVALID_WINDOW_HANDLE);
    if (nMaxCount <= 0) return 0;
    return static_cast<int>(copy_text(w->className, lpClassName, static_cast<size_t>(nMaxCount)));
}

extern "C" HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X,
                                int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                                LPVOID lpParam) {
    (void)lpParam;
    HWND h = Make(dwExStyle, lpClassName, lpWindowName, dwStyle, X, Y, nWidth, nHeight, hWndParent,
                  reinterpret_cast<LONG_PTR>(hMenu), hInstance);
    if (h == nullptr) return nullptr;
    // Messages are sent after Make has released its lock. A 0 from WM_NCCREATE skips WM_CREATE
    // and, like a -1 from WM_CREATE, undoes the window. Both messages carry an lParam of 0, so a
    // procedure must not read creation data from it.
    if (Send(h, WM_NCCREATE, 0, 0) == 0 || Send(h, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(h);
        // Set after DestroyWindow, whose handlers may change the last error.
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    return h;
}

extern "C" BOOL DestroyWindow(HWND hWnd) {
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        if (Find(hWnd) == nullptr) return fail(ERROR_INVALID_WINDOW_HANDLE);
    }
    destroy_tree(hWnd);
    return TRUE;
}

extern "C" BOOL IsWindow(HWND hWnd) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    return Find(hWnd) != nullptr ? TRUE : FALSE;
}

// The default answers. Messages that call back into windows or drawing code are handled first,
// without the lock; those that merely read or set fields of the Window share the guard further
// down.
extern "C" LRESULT DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (Msg == WM_CLOSE) {
        DestroyWindow(hWnd);
        return 0;
    }
    if (Msg == WM_SETCURSOR) return default_set_cursor(hWnd, wParam, lParam);
    if (Msg == WM_ERASEBKGND) return default_erase(hWnd, reinterpret_cast<HDC>(wParam));
    if (Msg == WM_PAINT) {
        // Validates the update region, erasing it when it asks for that.
        PAINTSTRUCT ps{};
        if (BeginPaint(hWnd, &ps) != nullptr) EndPaint(hWnd, &ps);
        return 0;
    }
    if (Msg == WM_CTLCOLORDLG) {
        // A dialog's background: the button face, text in the window text colour.
        if (wParam != 0) {
            SetTextColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOWTEXT));
            SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_3DFACE));
        }
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_3DFACE));
    }
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Window* w = Find(hWnd);
    if (w == nullptr) return 0;
    switch (Msg) {
    case WM_NCCREATE:
        return TRUE;
    case WM_SETTEXT:
        w->text = lParam != 0 ? reinterpret_cast<const WCHAR*>(lParam) : u"";
        return TRUE;
    case WM_GETTEXT:
        return copy_text(w->text, reinterpret_cast<WCHAR*>(lParam), static_cast<size_t>(wParam));
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(w->text.size());
    case WM_SETFONT:
        w->font = reinterpret_cast<HFONT>(wParam);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(w->font);
    case WM_NCHITTEST:
        return HTCLIENT;
    default:
        return 0;
    }
}

extern "C" LRESULT CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (lpPrevWndFunc == nullptr) return 0;
    return lpPrevWndFunc(hWnd, Msg, wParam, lParam);
}

extern "C" LONG_PTR GetWindowLongPtrW(HWND hWnd, int nIndex) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Window* w = Find(hWnd);
    if (w == nullptr) return fail(ERROR_INVALID_WINDOW_HANDLE);
    switch (nIndex) {
    // The current procedure, so a subclassing caller can keep it and pass messages on through
    // CallWindowProcW.
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent != nullptr ? w->parent : w->owner);
    case GWLP_ID: return w->id;
    case GWL_STYLE: return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exStyle);
    case GWLP_USERDATA: return w->userData;
    default: break;
    }
    // The DWLP_ indexes mean something only on dialogs; on any other window they fall through to
    // ERROR_INVALID_INDEX.
    if (w->dialog) {
        if (nIndex == DWLP_MSGRESULT) return w->msgResult;
        if (nIndex == DWLP_DLGPROC) return reinterpret_cast<LONG_PTR>(w->dialogProc);
        if (nIndex == DWLP_USER) return w->dialogUser;
    }
    return fail(ERROR_INVALID_INDEX);
}

// Stores the new value and returns the old one. An old value of 0 looks the same as a failure, so
// a caller that must know checks the last error. Changing a style alters the bits alone: no
// message is sent and nothing is repainted.
extern "C" LONG_PTR SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Window* w = Find(hWnd);
    if (w == nullptr) return fail(ERROR_INVALID_WINDOW_HANDLE);
    LONG_PTR old = 0;
    switch (nIndex) {
    case GWLP_WNDPROC:
        old = reinterpret_cast<LONG_PTR>(w->proc);
        w->proc = reinterpret_cast<WNDPROC>(dwNewLong);
        return old;
    case GWLP_ID: old = w->id; w->id = dwNewLong; return old;
    case GWL_STYLE: old = w->style; w->style = static_cast<DWORD>(dwNewLong); return old;
    case GWL_EXSTYLE: old = w->exStyle; w->exStyle = static_cast<DWORD>(dwNewLong); return old;
    case GWLP_USERDATA: old = w->userData; w->userData = dwNewLong; return old;
    default: break;
    }
    if (w->dialog) {
        if (nIndex == DWLP_MSGRESULT) { old = w->msgResult; w->msgResult = dwNewLong; return old; }
        if (nIndex == DWLP_DLGPROC) {
            old = reinterpret_cast<LONG_PTR>(w->dialogProc);
            w->dialogProc = reinterpret_cast<DLGPROC>(dwNewLong);
            return old;
        }
        if (nIndex == DWLP_USER) { old = w->dialogUser; w->dialogUser = dwNewLong; return old; }
    }
    return fail(ERROR_INVALID_INDEX);
}

extern "C" HWND GetParent(HWND hWnd) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Window* w = Find(hWnd);
    if (w == nullptr) return nullptr;
    return w->parent != nullptr ? w->parent : w->owner;
}

extern "C" HWND GetWindow(HWND hWnd, UINT uCmd) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Window* w = Find(hWnd);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (uCmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
    if (uCmd == GW_OWNER) return w->owner;
    // A window without a live parent has the top-level windows as siblings, in creation order.
    // Front is first and back is last.
    Window* p = Find(w->parent);
    const std::vector<HWND>& siblings = p != nullptr ? p->children : g_topLevel;
    auto it = std::find(siblings.begin(), siblings.end(), hWnd);
    if (it == siblings.end()) return nullptr;
    switch (uCmd) {
    case GW_HWNDFIRST: return siblings.front();
    case GW_HWNDLAST: return siblings.back();
    case GW_HWNDNEXT: return it + 1 != siblings.end() ? *(it + 1) : nullptr;
    case GW_HWNDPREV: return it != siblings.begin() ? *(it - 1) : nullptr;
    default: return nullptr;
    }
}

extern "C" HWND GetTopWindow(HWND hWnd) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (hWnd == nullptr) return g_topLevel.empty() ? nullptr : g_topLevel.front();
    Window* w = Find(hWnd);
    return w != nullptr && !w->children.empty() ? w->children.front() : nullptr;
}

extern "C" HWND FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    for (HWND h : g_topLevel) {
        Window* w = Find(h);
        if (w == nullptr) continue;
        // The class is compared without case, the title exactly. A null argument matches any
        // window, and the window created first wins.
        if (lpClassName != nullptr && (IS_INTRESOURCE(lpClassName) || !same_no_case(w->className, lpClassName)))
            continue;
        if (lpWindowName != nullptr && w->text != lpWindowName) continue;
        return h;
    }
    return nullptr;
}

extern "C" BOOL EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam) {
    std::vector<HWND> all;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        std::vector<HWND> stack;
        // Children are pushed in reverse so the first is popped first, giving each window before
        // its descendants. With A (holding a1) and B, the stack starts as B, A and the order is A,
        // a1, B.
        if (Window* p = Find(hWndParent)) stack.assign(p->children.rbegin(), p->children.rend());
        while (!stack.empty()) {
            HWND h = stack.back();
            stack.pop_back();
            Window* w = Find(h);
            if (w == nullptr) continue;
            all.push_back(h);
            stack.insert(stack.end(), w->children.rbegin(), w->children.rend());
        }
    }
    if (lpEnumFunc == nullptr) return FALSE;
    // The callback runs on the snapshot without the lock. IsWindow skips windows that an earlier
    // callback destroyed.
    for (HWND h : all)
        if (IsWindow(h) && !lpEnumFunc(h, lParam)) break;
    return TRUE;
}

extern "C" BOOL ShowWindow(HWND hWnd, int nCmdShow) {
    bool was;
    bool show = nCmdShow != SW_HIDE;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        Window* w = Find(hWnd);
        if (w == nullptr) return FALSE;
        was = (w->style & WS_VISIBLE) != 0;
        // No change, no message and no repaint. The result is the former visibility, not success.
        if (was == show) return was;
        if (show) {
            w->style |= WS_VISIBLE;
            // Shown: the whole client area is to be erased and painted.
            w->update = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
            w->invalid = w->erase = true;
        } else {
            w->style &= ~static_cast<DWORD>(WS_VISIBLE);
        }
    }
    Send(hWnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    // After WM_SHOWWINDOW, so the handler can prepare the window before its background is drawn.
    if (show) erase_now(hWnd);
    return was;
}

extern "C" BOOL EnableWindow(HWND hWnd, BOOL bEnable) {
    bool wasDisabled;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        Window* w = Find(hWnd);
        if (w == nullptr) return FALSE;
        wasDisabled = (w->style & WS_DISABLED) != 0;
        // Nothing to do when the state already fits: disabled and asked to disable, or enabled and
        // asked to enable. The result is whether the window was disabled before.
        if (wasDisabled == !bEnable) return wasDisabled;
        if (bEnable)
            w->style &= ~static_cast<DWORD>(WS_DISABLED);
        else
            w->style |= WS_DISABLED;
        // A disabled window cannot keep the focus. It is dropped without a WM_KILLFOCUS.
        if (!bEnable && g_focus == hWnd) g_focus = nullptr;
    }
    Send(hWnd, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
    return wasDisabled;
}

extern "C" BOOL IsWindowVisible(HWND hWnd) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Window* w = Find(hWnd);
    if (w == nullptr) return FALSE;
    // A window counts as visible only if it and every ancestor have WS_VISIBLE, so a shown control
    // on a hidden page answers FALSE.
    for (; w != nullptr; w = Find(w->parent))
        if ((w->style & WS_VISIBLE) == 0) return FALSE;
    return TRUE;
}

extern "C" BOOL IsWindowEnabled(HWND hWnd) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Window* w = Find(hWnd);
    return w != nullptr && (w->style & WS_DISABLED) == 0 ? TRUE : FALSE;
}

extern "C" BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        Window* w = Find(hWnd);
        if (w == nullptr) return fail(ERROR_INVALID_WINDOW_HANDLE);
        // A sibling as hWndInsertAfter: the window comes right after it in
        // the parent's Z order (the special HWND_* values are not kept).
        Window* p = Find(w->parent);
        if ((uFlags & SWP_NOZORDER) == 0 && p != nullptr && hWndInsertAfter != hWnd &&
            std::find(p->children.begin(), p->children.end(), hWndInsertAfter) != p->children.end()) {
            // Removed first and the anchor searched again afterwards, because the removal shifts
            // positions: moving A after C in A, B, C leaves B, C, then gives B, C, A.
            p->children.erase(std::find(p->children.begin(), p->children.end(), hWnd));
            p->children.insert(std::find(p->children.begin(), p->children.end(), hWndInsertAfter) + 1, hWnd);
        }
        int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
        int left = w->rect.left, top = w->rect.top;
        if ((uFlags & SWP_NOMOVE) == 0) {
            Window* p = Find(w->parent);
            // X and Y are relative to the parent, the stored rectangle is not, so the parent's
            // corner is added.
            left = X + (p != nullptr ? p->rect.left : 0);
            top = Y + (p != nullptr ? p->rect.top : 0);
        }
        if ((uFlags & SWP_NOSIZE) == 0) {
            width = cx;
            height = cy;
        }
        // Children move with their parent.
        const int dx = left - w->rect.left, dy = top - w->rect.top;
        // Descendants store screen positions too, so the whole subtree shifts by the same amount:
        // a parent going from left 100 to 130 moves each of them 30 to the right. A pure resize
        // gives 0 and leaves them in place.
        std::vector<HWND> stack = w->children;
        while (!stack.empty()) {
            Window* c = Find(stack.back());
            stack.pop_back();
            if (c == nullptr) continue;
            c->rect.left += dx;
            c->rect.right += dx;
            c->rect.top += dy;
            c->rect.bottom += dy;
            stack.insert(stack.end(), c->children.begin(), c->children.end());
        }
        w->rect = RECT{left, top, left + width, top + height};
        // Moved or resized: the whole client area is to be erased and painted.
        w->update = RECT{0, 0, width, height};
        w->invalid = w->erase = true;
    }
    if (uFlags & SWP_SHOWWINDOW) ShowWindow(hWnd, SW_SHOW);
    if (uFlags & SWP_HIDEWINDOW) ShowWindow(hWnd, SW_HIDE);
    // If ShowWindow has just erased the window, the erase flag is clear and this does nothing.
    erase_now(hWnd);
    return TRUE;
}

extern "C" BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint) {
    (void)bRepaint;
    return SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight, SWP_NOZORDER);
}

extern "C" BOOL GetWindowRect(HWND hWnd, RECT* lpRect) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Window* w = Find(hWnd);
    if (w == nullptr || lpRect == nullptr) return fail(ERROR_INVALID_WINDOW_HANDLE);
    *lpRect = w->rect;
    return TRUE;
}

// Windows here have no frame, so the client area is the whole window rectangle moved to 0, 0.
extern "C" BOOL GetClientRect(HWND hWnd, RECT* lpRect) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Window* w = Find(hWnd);
    if (w == nullptr || lpRect == nullptr) return fail(ERROR_INVALID_WINDOW_HANDLE);
    *lpRect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    return TRUE;
}

extern "C" BOOL ScreenToClient(HWND hWnd, POINT* lpPoint) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Window* w = Find(hWnd);
    if (w == nullptr || lpPoint == nullptr) return FALSE;
    lpPoint->x -= w->rect.left;
    lpPoint->y -= w->rect.top;
    return TRUE;
}

extern "C" BOOL ClientToScreen(HWND hWnd, POINT* lpPoint) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Window* w = Find(hWnd);
    if (w == nullptr || lpPoint == nullptr) return FALSE;
    lpPoint->x += w->rect.left;
    lpPoint->y += w->rect.top;
    return TRUE;
}

extern "C" int MapWindowPoints(HWND hWndFrom, HWND hWndTo, POINT* lpPoints, UINT cPoints) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Window* from = Find(hWndFrom);
    Window* to = Find(hWndTo);
    // A null or unknown window counts as the screen with its corner at 0. From a window at left
    // 110 to one at left 100, dx is 10, so x 5 becomes 15.
    const LONG dx = (from != nullptr ? from->rect.left : 0) - (to != nullptr ? to->rect.left : 0);
    const LONG dy = (from != nullptr ? from->rect.top : 0) - (to != nullptr ? to->rect.top : 0);
    for (UINT i = 0; lpPoints != nullptr && i < cPoints; ++i) {
        lpPoints[i].x += dx;
        lpPoints[i].y += dy;
    }
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

extern "C" BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString) {
    if (!IsWindow(hWnd)) return fail(ERROR_INVALID_WINDOW_HANDLE);
    // Goes through WM_SETTEXT rather than writing the field, so a control's procedure can react to
    // its new text.
    return Send(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString != nullptr ? lpString : u"")) != 0;
}

extern "C" int GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount) {
    if (!IsWindow(hWnd)) {
        if (lpString != nullptr && nMaxCount > 0) lpString[0] = 0;
        return fail(ERROR_INVALID_WINDOW_HANDLE);
    }
    if (lpString == nullptr || nMaxCount <= 0) return 0;
    // Terminated beforehand, so the caller has an empty string even when the procedure does not
    // write to the buffer.
    lpString[0] = 0;
    return static_cast<int>(Send(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount), reinterpret_cast<LPARAM>(lpString)));
}

extern "C" int GetWindowTextLengthW(HWND hWnd) {
    return static_cast<int>(Send(hWnd, WM_GETTEXTLENGTH, 0, 0));
}

// ---------------------------------------------------------------- focus and capture

extern "C" HWND SetFocus(HWND hWnd) {
    HWND old;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        if (hWnd != nullptr && Find(hWnd) == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        old = g_focus;
        if (old == hWnd) return old;
        // Changed before the messages go out, so a handler calling GetFocus already sees the new
        // window. The loser is told first, then the winner.
        g_focus = hWnd;
    }
    if (old != nullptr) Send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
    if (hWnd != nullptr) Send(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

extern "C" HWND GetFocus(void) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    return g_focus;
}

// The window losing the capture gets WM_CAPTURECHANGED (lParam the new
// one), after the change.
extern "C" HWND SetCapture(HWND hWnd) {
    HWND old, now;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        old = g_capture;
        // A null or dead window leaves nobody with the capture.
        now = g_capture = Find(hWnd) != nullptr ? hWnd : nullptr;
    }
    if (old != nullptr && old != now) Send(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(now));
    return old;
}

extern "C" BOOL ReleaseCapture(void) {
    HWND old;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        old = g_capture;
        g_capture = nullptr;
    }
    if (old != nullptr) Send(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

extern "C" HWND GetCapture(void) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    return g_capture;
}

extern "C" HCURSOR SetCursor(HCURSOR hCursor) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    HCURSOR old = g_cursor;
    g_cursor = hCursor;
    return old;
}

extern "C" HCURSOR GetCursor(void) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    return g_cursor;
}

// ---------------------------------------------------------------- messages

extern "C" LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    return Send(hWnd, Msg, wParam, lParam);
}

extern "C" BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (hWnd != nullptr && Find(hWnd) == nullptr) return fail(ERROR_INVALID_WINDOW_HANDLE);
    queue().push_back(MSG{hWnd, Msg, wParam, lParam, static_cast<DWORD>(g_now), {}, 0});
    return TRUE;
}

extern "C" void PostQuitMessage(int nExitCode) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    // Queued behind messages already posted, so those are handled before the loop sees the quit.
    queue().push_back(MSG{nullptr, WM_QUIT, static_cast<WPARAM>(nExitCode), 0, static_cast<DWORD>(g_now), {}, 0});
}

extern "C" BOOL PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
    if (lpMsg == nullptr) return FALSE;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        // Uses the same order as the modal loop: posted messages, then painting. Timers come last,
        // so a steady flow of messages holds them back.
        if (take_message(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, (wRemoveMsg & PM_REMOVE) != 0)) return TRUE;
    }
    // Timers that are due count as queued.
    if (!in_filter(WM_TIMER, wMsgFilterMin, wMsgFilterMax)) return FALSE;
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Timer* t = next_timer();
    // Looks at the earliest timer alone and does not move the clock; GetMessageW and WaitMessage
    // are the ones that skip ahead.
    if (t == nullptr || t->due > g_now || !matches_window(t->window, hWnd)) return FALSE;
    *lpMsg = MSG{t->window, WM_TIMER, t->id, reinterpret_cast<LPARAM>(t->proc), static_cast<DWORD>(g_now), {}, 0};
    // Taking the message arms the timer again. A peek without PM_REMOVE leaves it due, so it is
    // seen again.
    if (wRemoveMsg & PM_REMOVE) t->due = g_now + (t->elapse == 0 ? 1 : t->elapse);
    return TRUE;
}

extern "C" BOOL GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
    // Where a real system would sleep, each turn brings the next event closer: an input is
    // delivered or the clock jumps to the next timer, and the peek is tried again.
    for (;;) {
        if (PeekMessageW(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, PM_REMOVE))
            return lpMsg->message == WM_QUIT ? FALSE : TRUE;
        std::unique_lock<std::recursive_mutex> guard(Lock());
        Timer* t = next_timer();
        DelayedInput* d = next_delayed();
        if (d != nullptr && (t == nullptr || d->due <= t->due)) {
            // Released first because the input's callback must not run under this guard.
            // fire_next_timer applies the same comparison, so it picks the input and not the
            // timer.
            guard.unlock();
            fire_next_timer(~0ULL);
            continue;
        }
        if (t == nullptr) {
            ++g_inputWaits;
            g_lastWait = u"GetMessageW waits for input";
            // No message, timer or input can arrive, so the wait is recorded and -1 returned. A
            // caller's loop must test for -1, as it is not FALSE.
            return -1;
        }
        // Now the timer is due and the next peek returns it as WM_TIMER. The callback is left to
        // DispatchMessageW.
        if (t->due > g_now) g_now = t->due;
    }
}

extern "C" BOOL WaitMessage(void) {
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        MSG waiting;
        const Timer* t = next_timer();
        // Only looks: the message stays queued for the caller's next read.
        if (take_message(&waiting, nullptr, 0, 0, false) || (t != nullptr && t->due <= g_now)) return TRUE;
        const DelayedInput* d = next_delayed();
        if (d == nullptr) {
            // Only the test's queued input could end the wait.
            ++g_inputWaits;
            g_lastWait = u"WaitMessage waits for input";
            return FALSE;
        }
        if (t != nullptr && t->due < d->due) {
            g_now = t->due;  // the timer is due: PeekMessageW takes it
            return TRUE;
        }
    }
    fire_next_timer(~0ULL);  // delivers the input
    return TRUE;
}

extern "C" LRESULT DispatchMessageW(const MSG* lpMsg) {
    if (lpMsg == nullptr || lpMsg->hwnd == nullptr) return 0;
    if (lpMsg->message == WM_TIMER && lpMsg->lParam != 0) {
        // A timer with a callback carries it in lParam, and the window procedure is bypassed.
        reinterpret_cast<TIMERPROC>(lpMsg->lParam)(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, lpMsg->time);
        return 0;
    }
    LRESULT r = Send(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
    if (lpMsg->message == WM_PAINT) {
        // A paint that did not validate (no BeginPaint) still ends the
        // update, as DefWindowProc would.
        std::lock_guard<std::recursive_mutex> guard(Lock());
        // Without this, take_message would make up the same WM_PAINT again and a loop that runs
        // until idle would not end.
        if (Window* w = Find(lpMsg->hwnd)) w->invalid = false;
    }
    return r;
}

extern "C" BOOL IsChild(HWND hWndParent, HWND hWnd) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Window* w = Find(hWnd);
    // Starts from the parent, so a window is not a child of itself.
    while (w != nullptr && w->parent != nullptr) {
        if (w->parent == hWndParent) return TRUE;
        w = Find(w->parent);
    }
    return FALSE;
}

extern "C" BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Window* w = Find(hWnd);
    if (w == nullptr) return fail(ERROR_INVALID_WINDOW_HANDLE);
    RECT r = lpRect != nullptr ? *lpRect : RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    // When the window was valid, its update rectangle is left over from an earlier paint and is
    // replaced. Otherwise the two are joined into one bounding box: 0,0,10,10 and 20,20,30,30 give
    // 0,0,30,30, gap included.
    if (!w->invalid) {
        w->update = r;
    } else {
        w->update.left = std::min(w->update.left, r.left);
        w->update.top = std::min(w->update.top, r.top);
        w->update.right = std::max(w->update.right, r.right);
        w->update.bottom = std::max(w->update.bottom, r.bottom);
    }
    w->invalid = true;
    // Once asked for, erasing stays wanted; a later call without bErase does not cancel it.
    if (bErase) w->erase = true;
    return TRUE;
}

extern "C" BOOL ValidateRect(HWND hWnd, const RECT* lpRect) {
    (void)lpRect;
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Window* w = Find(hWnd);
    if (w == nullptr) return fail(ERROR_INVALID_WINDOW_HANDLE);
    // The whole window becomes valid, whatever rectangle was given.
    w->invalid = w->erase = false;
    return TRUE;
}

extern "C" HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
    if (lpPaint == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    *lpPaint = PAINTSTRUCT{};
    bool erase;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        Window* w = Find(hWnd);
        if (w == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        lpPaint->rcPaint = w->invalid ? w->update : RECT{};
        erase = w->invalid && w->erase;
        // Cleared before WM_ERASEBKGND and the caller's drawing, so an invalidation made during
        // them is kept and brings another WM_PAINT.
        w->invalid = w->erase = false;
    }
    // The context draws only inside the update rectangle. An update region
    // that asks for erasing gets WM_ERASEBKGND on that context first;
    // fErase tells the caller the window left the background undrawn.
    lpPaint->hdc = GdiBeginPaintDc(hWnd, lpPaint->rcPaint);
    if (erase && lpPaint->hdc != nullptr)
        lpPaint->fErase = Send(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(lpPaint->hdc), 0) == 0 ? TRUE : FALSE;
    return lpPaint->hdc;
}

extern "C" BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint) {
    if (lpPaint != nullptr && lpPaint->hdc != nullptr) ReleaseDC(hWnd, lpPaint->hdc);
    return TRUE;
}

extern "C" int GetSystemMetrics(int nIndex) {
    // Index; value in pixels.
    static const struct {
        int index;
        int value;
    } kMetrics[] = {
        {SM_CXSCREEN, PLAT_SCREEN_WIDTH}, {SM_CYSCREEN, PLAT_SCREEN_HEIGHT}, {SM_CXVSCROLL, 17},
        {SM_CYHSCROLL, 17},              {SM_CYVSCROLL, 17},                {SM_CXHSCROLL, 17},
    };
    for (const auto& m : kMetrics)
        if (m.index == nIndex) return m.value;
    return 0;
}

extern "C" BOOL GetUpdateRect(HWND hWnd, RECT* lpRect, BOOL bErase) {
    (void)bErase;
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Window* w = Find(hWnd);
    if (w == nullptr || !w->invalid) {
        if (lpRect != nullptr) *lpRect = RECT{};
        return FALSE;
    }
    // Reading leaves the window invalid; only painting or validating ends the update.
    if (lpRect != nullptr) *lpRect = w->update;
    return TRUE;
}

extern "C" UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (hWnd != nullptr && Find(hWnd) == nullptr) return fail(ERROR_INVALID_WINDOW_HANDLE);
    if (uElapse < 10) uElapse = 10;  // USER_TIMER_MINIMUM
    // Setting a timer the window already has restarts it in place with the new interval and
    // callback. Timers without a window never match, so each such call adds another.
    for (Timer& t : g_timers)
        if (hWnd != nullptr && t.window == hWnd && t.id == nIDEvent) {
            t.elapse = uElapse;
            t.due = g_now + uElapse;
            t.proc = lpTimerFunc;
            return nIDEvent;
        }
    UINT_PTR id = hWnd != nullptr ? nIDEvent : static_cast<UINT_PTR>(0x7F00 + g_timers.size());
    g_timers.push_back(Timer{hWnd, id, uElapse, g_now + uElapse, lpTimerFunc, std::this_thread::get_id()});
    return hWnd != nullptr && id == 0 ? 1 : id;
}

extern "C" BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    for (auto it = g_timers.begin(); it != g_timers.end(); ++it)
        if (it->window == hWnd && it->id == uIDEvent) {
            g_timers.erase(it);
            return TRUE;
        }
    return fail(ERROR_INVALID_PARAMETER);
}

// ---------------------------------------------------------------- help and beeps

extern "C" BOOL WinHelpW(HWND hWndMain, LPCWSTR lpszHelp, UINT uCommand, ULONG_PTR dwData) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PLAT_HELP_CALL call{};
    call.window = hWndMain;
    // Copied into the record and cut to its size, so the caller's string need not outlive the
    // call.
    copy_text(lpszHelp != nullptr ? std::u16string(lpszHelp) : std::u16string(), call.file, std::size(call.file));
    call.command = uCommand;
    call.data = dwData;
    g_helpCalls.push_back(call);
    return TRUE;
}

extern "C" BOOL MessageBeep(UINT uType) {
    (void)uType;
    std::lock_guard<std::recursive_mutex> guard(Lock());
    ++g_beeps;
    return TRUE;
}

// ---------------------------------------------------------------- test controls

extern "C" DWORD PlatUserRunUntilIdle(void) {
    DWORD n = 0;
    for (;;) {
        MSG msg;
        {
            std::lock_guard<std::recursive_mutex> guard(Lock());
            if (!take_message(&msg, nullptr, 0, 0, true)) return n;
        }
        if (msg.message == WM_QUIT) {
            // Put back for the program's own loop to find; it is not counted.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return n;
        }
        dispatch_input(&msg);
        ++n;
    }
}

extern "C" void PlatUserAdvanceTime(DWORD ms) {
    ULONGLONG end;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        // The end is fixed before anything runs, so time that passes in handlers does not lengthen
        // the period.
        end = g_now + ms;
    }
    // Work already waiting is done at the old time. After each timer the queue is emptied again,
    // so its effects happen before the next tick. From 0, a 30 ms timer advanced by 100 fires at
    // 30, 60 and 90.
    PlatUserRunUntilIdle();
    while (fire_next_timer(end)) PlatUserRunUntilIdle();
    std::lock_guard<std::recursive_mutex> guard(Lock());
    // Covers the rest after the last event; in that example the clock goes from 90 to 100 and the
    // timer stays due at 120.
    g_now = end;
}

extern "C" ULONGLONG PlatUserGetTime(void) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    return g_now;
}

// Sets the script that RunModal consults for this template, replacing an earlier one; null removes
// it. The context must stay valid while the script is set.
extern "C" void PlatUserOnDialogShown(DWORD templateId, PLAT_DIALOG_SCRIPT script, void* context) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (script == nullptr)
        g_scripts.erase(templateId);
    else
        g_scripts[templateId] = Script{script, context};
}

extern "C" DWORD PlatUserGetInputWaitCount(void) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    return g_inputWaits;
}

extern "C" BOOL PlatUserGetLastInputWait(WCHAR* text, DWORD cch) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    // FALSE before the first wait, leaving the buffer untouched. Otherwise the text is cut to fit.
    if (g_inputWaits == 0) return FALSE;
    copy_text(g_lastWait, text, cch);
    return TRUE;
}

extern "C" DWORD PlatGetHelpCallCount(void) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    return static_cast<DWORD>(g_helpCalls.size());
}

extern "C" BOOL PlatGetHelpCall(DWORD index, PLAT_HELP_CALL* out) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    // Valid indexes run from 0 to the count less one, oldest first. The record is copied, so it
    // stays good after a reset.
    if (out == nullptr || index >= g_helpCalls.size()) return FALSE;
    *out = g_helpCalls[index];
    return TRUE;
}

extern "C" DWORD PlatGetBeepCount(void) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    return g_beeps;
}

// The innermost running sheet, or null when none runs.
extern "C" HWND PlatUserGetSheet(void) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    return g_sheets.empty() ? nullptr : g_sheets.back();
}

extern "C" DWORD PlatGetDialogCount(void) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    return static_cast<DWORD>(g_dialogRecords.size());
}

extern "C" BOOL PlatGetDialogRecord(DWORD index, PLAT_DIALOG_RECORD* out) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    // Records outlive their dialogs, so a test can look at one after it has closed. The window
    // handle in it may then be dead; the record's destroyed field tells.
    if (out == nullptr || index >= g_dialogRecords.size()) return FALSE;
    *out = g_dialogRecords[index].record;
    return TRUE;
}
