// The window system's private map: the window record and the calls its
// files make of each other (window core, dialog manager, property sheets,
// message boxes).
//
// Locking: one recursive lock (PlatUserLock) guards the window table, the
// classes, the queues and the timers. Window and dialog procedures are
// always called with it released, so a procedure may call anything.
// Window records are never freed before the reset (a destroyed one stays
// marked), so a pointer taken under the lock stays valid after it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "plat_user_test.h"
#include "prsht.h"
#include "winuser.h"

namespace platuser {

// The state a standard control keeps of its own (check state, selection,
// scroll range, ...): one type per class, made by the class procedure at
// WM_NCCREATE, freed with the window record.
struct ControlState {
    virtual ~ControlState() = default;
};

// A window. Fields grow with the controls that keep state of their own
// (list items, edit selection, scroll ranges): each class keeps that in
// `control`, which the class procedure owns.
struct Window {
    HWND handle = nullptr;
    std::u16string className;
    WNDPROC proc = nullptr;        // GWLP_WNDPROC (subclassing replaces it)
    WNDPROC classProc = nullptr;   // the class's own procedure
    DWORD style = 0;
    DWORD exStyle = 0;
    LONG_PTR id = 0;               // GWLP_ID
    LONG_PTR userData = 0;         // GWLP_USERDATA
    HINSTANCE instance = nullptr;
    HWND parent = nullptr;         // children only
    HWND owner = nullptr;          // top-level windows only
    std::vector<HWND> children;    // z-order, top first
    RECT rect{};                   // screen coordinates
    std::u16string text;
    HFONT font = nullptr;
    HCURSOR classCursor = nullptr; // the class's hCursor, set on WM_SETCURSOR over the client area
    HBRUSH classBackground = nullptr; // the class's hbrBackground, DefWindowProc's WM_ERASEBKGND brush
    bool destroyed = false;
    bool destroying = false;
    bool invalid = false;          // has an update region
    bool erase = false;            // the update region asks for erasing (BeginPaint sends WM_ERASEBKGND)
    RECT update{};
    // Dialogs.
    bool dialog = false;
    DLGPROC dialogProc = nullptr;
    LONG_PTR dialogUser = 0;       // DWLP_USER
    LONG_PTR msgResult = 0;        // DWLP_MSGRESULT
    DWORD templateId = 0;
    int defaultId = 0;             // DM_SETDEFID's id (0: the first default push button)
    bool autoControls = false;     // an empty dialog: controls made as first set
    HFONT dialogFont = nullptr;    // the template's font, made for the dialog and deleted with it
    bool ended = false;
    INT_PTR endResult = 0;
    // The class's own state (owned by its procedure), and a property
    // sheet's frame state (owned by the sheet).
    std::unique_ptr<ControlState> control;
    void* sheet = nullptr;
};

// A menu of a resource script: command items, separators (id 0, MF_SEPARATOR)
// and popups (MF_POPUP with their own items).
struct MenuItemTemplate {
    UINT id = 0;
    std::u16string text;
    UINT flags = 0;  // MF_GRAYED, MF_DISABLED, MF_SEPARATOR, MF_POPUP
    std::vector<MenuItemTemplate> popup;
};

// The menu `id` of a module's resource script; false when there is none.
bool ScriptMenu(HINSTANCE instance, DWORD id, std::vector<MenuItemTemplate>* out);

// The DIB bytes (header, colour table, rows) of bitmap `name` of a module's
// resource script: 0, ERROR_RESOURCE_NAME_NOT_FOUND when there is none, or
// for a bitmap the script takes from a .bmp file, ReadBmpFile's error.
DWORD ScriptBitmap(HINSTANCE instance, const WCHAR* name, std::vector<BYTE>* out);
// Checks the bytes of a .bmp file whole and gives its DIB bytes (info
// header, masks, colour table, pixels, colour profile; the header's image
// size set to the pixel bytes, a profile's offset to its place there):
// 0, or ERROR_INVALID_DATA with *out untouched.
DWORD DibFromBmpFile(const BYTE* bytes, size_t size, std::vector<BYTE>* out);
// Reads and checks the .bmp file at a Windows path: 0, the error of opening
// or reading it, or ERROR_INVALID_DATA (also for a file above 64 MB).
DWORD ReadBmpFile(const WCHAR* path, std::vector<BYTE>* out);
// The lookup key of a resource name: "#12" for an id, the name in upper
// case otherwise.
std::u16string ResourceKey(const WCHAR* name);
// A generated bottom-up DIB of width x height at bpp 1, 4, 8, 24 or 32
// (BI_RGB), every pixel colour 0xRRGGBB (a palette's entry 0; the other
// entries a grey ramp). false for sizes outside 1..4096 or another depth.
bool MakeDib(long long width, long long height, long long bpp, long long colour, std::vector<BYTE>* out);

std::recursive_mutex& Lock();
// The live window of a handle (lock held), or null.
Window* Find(HWND h);
// Calls the window's procedure with the lock released; 0 for a dead window.
LRESULT Send(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
// Makes a window without sending anything (the dialog manager sends its own
// creation messages); null for an unknown class.
HWND Make(DWORD exStyle, const WCHAR* className, const WCHAR* text, DWORD style, int x, int y, int w, int h,
          HWND parent, LONG_PTR id, HINSTANCE instance);
// The record of a handle, also of a destroyed window; null for none.
Window* FindAny(HWND h);
// Runs a nested modal loop until done() holds (called under no lock). When the
// queue is empty the script of templateId runs; then the next timer fires;
// with neither, the wait is recorded as `what` and the loop answers FALSE.
BOOL RunModal(HWND window, DWORD templateId, const std::function<bool()>& done, const char16_t* what);
// Runs a dialog made visible and modal: its owner is disabled meanwhile, the
// dialog is destroyed afterwards. result (may be null) gets the EndDialog
// value, or IDCANCEL when the dialog went otherwise; FALSE when the loop
// ended unanswered (nothing scripted).
BOOL RunModalDialog(HWND dialog, HWND owner, DWORD templateId, INT_PTR* result);
// The live top-level windows in creation order (lock held).
const std::vector<HWND>& TopLevelWindows();
// Posts a message with the screen point of its input event in MSG.pt
// (lock held).
void PostPositioned(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, POINT screen);
// Moves the virtual clock to the next timer or delayed input of this thread
// and runs it; false when there is none.
bool FireNextTimer();
// Queues an input event delivered delayMs from now (PlatUserQueueMouseEvent).
void QueueDelayedInput(DWORD delayMs, std::function<void()> deliver);
// Whether a delayed input (PlatUserQueueMouseEvent) is still to come.
bool HasDelayedInput();
// Records a loop that found nothing to do (PlatUserGetLastInputWait).
void RecordInputWait(const char16_t* what);
// The modifier keys a scripted click holds are let go once the input queue
// has run dry: a user releases them after the click, before the next input
// of a modal loop the click started.
void ReleaseClickModifiers();
// Registers a reset action of a family of the window system.
void OnReset(void (*hook)());
// The module's file name (lower case) for resource lookups; "" for null.
std::u16string ModuleKey(HINSTANCE instance);
// Marks the innermost running sheet (null when none is).
void SetCurrentSheet(HWND sheet);

// The dialog records of plat_test.h (PlatGetDialogRecord).
void RecordDialog(HWND window, HWND owner, HINSTANCE module, DWORD templateId);
void MarkDialogDestroyed(HWND window);

// The items of a LISTBOX or COMBOBOX window (LB_* and CB_* messages):
// true with *result when the message was one of them, false otherwise
// (WM_NCDESTROY drops the items and answers false).
bool ListControlMessage(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);

// ---- the standard controls (plat_user_button.cpp, _static, _edit, _combo,
// _listbox, _scrollbar, _trackbar): their class procedures and what they
// share.
LRESULT ButtonProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT StaticProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT EditProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ComboBoxProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
// A combo box's dropped list (class "ComboLBox", a popup it owns).
LRESULT ComboListProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ListBoxProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ScrollBarProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT TrackbarProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
// The report list view (plat_user_listview.cpp).
LRESULT ListViewProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
// The tab control and the tree view (plat_user_tab.cpp, plat_user_tree.cpp).
LRESULT TabControlProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT TreeViewProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);

// The control state of type S of a live window (lock held): made on first
// use, null for a dead window or one whose state is of another type.
template <typename S>
S* ControlOf(HWND h) {
    Window* w = Find(h);
    if (w == nullptr) return nullptr;
    if (!w->control) w->control = std::make_unique<S>();
    return dynamic_cast<S*>(w->control.get());
}
// Sends WM_COMMAND (control id, code) with the control's handle to its
// parent; nothing for a window without one.
void NotifyParent(HWND h, UINT code);
// Sends a WM_CTLCOLOR* message for the control to its parent and answers
// the brush it gave (null for none).
HBRUSH ControlColor(HWND h, UINT msg, HDC dc);
// Sends WM_DRAWITEM for an owner-drawn control to its parent.
void DrawItem(HWND h, UINT type, UINT itemId, UINT action, UINT state, HDC dc, const RECT& rc, ULONG_PTR data);
// Sends WM_MEASUREITEM for an owner-drawn list or combo box to its parent;
// answers the item height (the default when the parent leaves it 0).
UINT MeasureItem(HWND h, UINT type, UINT itemId, UINT defaultHeight);
// The style, id, parent and client size of a live window (lock held);
// false for none.
bool ControlBasics(HWND h, DWORD* style, int* id, HWND* parent, RECT* client);
// Signed client coordinates of a mouse message's lParam.
POINT PointOf(LPARAM lParam);

// ---- drawing shared by the standard controls (plat_user_paint.cpp): the
// classic faces from the classic system colours (COLOR_*).
// Fills a rectangle with a system colour.
void FillSys(HDC dc, const RECT& r, int colour);
// A 1-pixel frame of one system colour.
void FrameSys(HDC dc, const RECT& r, int colour);
// A raised button face (white and light on the top left, dark shadow and
// shadow on the bottom right), filled with the face colour when fill;
// answers the rectangle inside its 2-pixel edge.
RECT RaisedFace(HDC dc, RECT r, bool fill = true);
// A pressed push button: a black frame, a shadow frame, the face.
RECT PushedFace(HDC dc, RECT r);
// The 2-pixel sunken edge of edits, lists and combo boxes (interior
// unfilled); answers the rectangle inside it. ThinSunkenFrame: 1 pixel.
RECT SunkenFrame(HDC dc, RECT r);
RECT ThinSunkenFrame(HDC dc, RECT r);
// An etched frame: a shadow frame with a highlight frame 1 pixel right and down.
void EtchedFrame(HDC dc, const RECT& r);
// A filled triangle of 7, 5, 3, 1 pixels centred in r, its tip towards
// the direction.
enum ArrowDirection { ARROW_UP, ARROW_DOWN, ARROW_LEFT, ARROW_RIGHT };
void Arrow(HDC dc, const RECT& r, int direction, int colour);
// The vertical scroll bar a list box or list view draws in its own client
// area: its left edge and width, the client's height, the rows, the rows a
// page shows and the top row.
struct ListScrollBar {
    int x = 0, width = 0, height = 0;
    int rows = 0, perPage = 0, top = 0;
};
// The WM_VSCROLL code a press at client point p scrolls by: the arrows a
// row, beside the thumb a page; -1 for none (the thumb, outside the bar, a
// bar with nothing to scroll).
int ListScrollBarCodeAt(const ListScrollBar& b, POINT p);
// WM_VSCROLL's code as a new top row (not yet kept in range); false for a
// code that moves nothing.
bool ListScrollTop(int code, int pos, int top, int rows, int page, int* newTop);
// Arrow buttons (greyed with greyArrows), the track in COLOR_SCROLLBAR and,
// unless disabled, the raised thumb.
void PaintListScrollBar(HDC dc, const ListScrollBar& b, bool greyArrows, bool disabled);
// The 7 x 7 check mark with its top-left corner at (x, y).
void CheckMark(HDC dc, int x, int y, int colour);
// A filled disc; centre and radius in half pixels (cx2 = 2 * cx).
void Disc(HDC dc, int cx2, int cy2, int radius2, int colour);
// Sets the default text and background colours on dc, sends the
// WM_CTLCOLOR* message to the control's parent, and answers the text
// colour it left; *brush gets the parent's brush, or the default
// background's when the parent gave none.
COLORREF PrepareColours(HWND h, HDC dc, UINT message, int defaultText, int defaultBack, HBRUSH* brush);
// Selects the control's WM_SETFONT font into dc; answers the old font
// (null when the control has none, nothing selected).
HGDIOBJ SelectControlFont(HWND h, HDC dc);
// DrawTextW of text in colour with a transparent background.
void DrawLabel(HDC dc, const std::u16string& text, RECT r, UINT format, COLORREF colour);
// Where DrawTextW puts text in r with format (single line or word-broken).
RECT LabelExtent(HDC dc, const std::u16string& text, const RECT& r, UINT format);

// Whether a module's resource script holds dialog template id.
bool ScriptHasDialog(HINSTANCE instance, DWORD id);
// The caption of dialog template id of a module's resource script; false
// when the script has no such template.
bool ScriptDialogCaption(HINSTANCE instance, DWORD id, std::u16string* out);
// The size in pixels of dialog template id of a module's resource script
// (its dialog units by its font's base units); false when there is none.
bool ScriptDialogSize(HINSTANCE instance, DWORD id, SIZE* out);
// Registers the built-in script of a system module (its templates) when the
// module has none yet.
void EnsureSystemScript(const WCHAR* moduleName, const char* script);

// The dialog manager's window procedure for class "#32770".
LRESULT DialogClassProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
// Makes a dialog (modal or not) from a template: null when the template is
// missing. The caller runs the loop of a modal one.
HWND MakeDialog(HINSTANCE instance, const WCHAR* templateName, HWND parent, DLGPROC proc, LPARAM initParam,
                DWORD style, bool child);

// Runs a modal sheet of the pages (which it releases); an empty list still
// shows the frame. 1 when an apply ran, 0 when none did, -1 when the start
// page could not be shown.
INT_PTR RunSheet(HWND owner, const WCHAR* caption, DWORD flags, const std::vector<HPROPSHEETPAGE>& pages,
                 UINT startPage);

}  // namespace platuser

// The text of string id in the resource script of a module (LoadStringW of
// a module without a string table of its own); FALSE when there is none.
BOOL PlatUserLoadScriptString(HINSTANCE instance, UINT id, std::u16string* out);
