// The control-type table and the dispatch of one control's share of a
// page's messages: the extension modules first (PrnOfferModuleUiMessage),
// then the type's callback; the control size table; the built-in page
// handler that sets the pages' first texts; the picture click that cycles
// the choices; combo selection by item data; solid fills.
//
// Runs on the sheet's thread; writes the context's control records (saved
// window procedure) and posts WM_PAINT to the page after a handled command
// or message.

#include <iterator>

#include "model/mdl_image.h"
#include "pg_controls.h"
#include "settings/stg_ui_strings.h"

namespace {

// ---------------------------------------------------------------- the control-type table

// Row legend: type code; OnClick; OnInit; OnUpdate; OnCommand; OnMessage;
// WindowProc (null: the type does not handle that step). Searched linearly
// in this order.
const ControlTypeRow kControlTypes[] = {
    {CTL_TEXT, nullptr, nullptr, PgTextUpdate, nullptr, nullptr, PgControlWindowProc},
    {CTL_PICTURE, PgCycleToNextChoice, nullptr, PgPictureUpdate, nullptr, nullptr, PgControlWindowProc},
    {CTL_VALUE_BITMAP, PgCycleToNextChoice, nullptr, PgValueBitmapUpdate, nullptr, nullptr, PgControlWindowProc},
    {CTL_GROUP, nullptr, nullptr, PgTextUpdate, nullptr, nullptr, PgControlWindowProc},
    {CTL_TEXT_5, nullptr, nullptr, PgTextUpdate, nullptr, nullptr, PgControlWindowProc},
    {CTL_TEXT_6, nullptr, nullptr, PgTextUpdate, nullptr, nullptr, PgControlWindowProc},
    {CTL_BUTTON, nullptr, PgButtonInit, PgTextUpdate, PgButtonCommand, PgButtonMessage, PgButtonWindowProc},
    {CTL_BUTTON_24, nullptr, PgButton24Init, PgTextUpdate, PgButtonCommand, PgButtonMessage, PgButtonWindowProc},
    {CTL_CHECKBOX, PgCheckBoxClick, nullptr, PgCheckBoxUpdate, PgCheckBoxCommand, nullptr, PgControlWindowProc},
    {CTL_RADIO, PgRadioClick, nullptr, PgRadioUpdate, PgRadioCommand, nullptr, PgControlWindowProc},
    {CTL_LISTBOX, nullptr, PgListBoxInit, PgListBoxUpdate, PgListCommand, nullptr, PgControlWindowProc},
    {CTL_COMBOBOX, nullptr, PgComboInit, PgSyncComboSelection, PgComboCommand, nullptr, PgControlWindowProc},
    {CTL_TEXT_44, nullptr, nullptr, PgTextUpdate, nullptr, nullptr, PgControlWindowProc},
    {CTL_TEXT_45, nullptr, nullptr, PgTextUpdate, nullptr, nullptr, PgControlWindowProc},
    {CTL_TEXT_46, nullptr, nullptr, PgTextUpdate, nullptr, nullptr, PgControlWindowProc},
    {CTL_PICTURE_LIST, nullptr, PgPictureListInit, nullptr, PgListCommand, PgPictureListMessage,
     PgControlWindowProc},
    {CTL_DROPLIST, nullptr, PgComboInit, PgDropListUpdate, PgComboCommand, PgDropListMessage, PgControlWindowProc},
    {CTL_PICTURE_LIST_49, nullptr, PgPictureListInit, nullptr, PgListCommand, PgPictureList49Message,
     PgControlWindowProc},
    {CTL_ICON_LIST, nullptr, PgIconListInit, nullptr, PgIconListCommand, PgIconListMessage, PgControlWindowProc},
    {CTL_EDIT, nullptr, PgEditInit, PgEditUpdate, PgEditCommand, nullptr, PgControlWindowProc},
    {CTL_EDIT_62, nullptr, PgEditInit, PgEditUpdate, PgEditCommand, nullptr, PgControlWindowProc},
    {CTL_NUMBER_EDIT, nullptr, PgNumberEditInit, PgNumberEditUpdate, PgNumberEditCommand, PgNumberEditMessage,
     PgControlWindowProc},
    {CTL_SPIN, nullptr, PgSpinInit, PgSpinUpdate, nullptr, PgSpinMessage, PgControlWindowProc},
    {CTL_TEXT_64, nullptr, nullptr, PgTextUpdate, nullptr, nullptr, PgControlWindowProc},
    {CTL_TEXT_65, nullptr, nullptr, PgTextUpdate, nullptr, nullptr, PgControlWindowProc},
    {CTL_SPIN_81, nullptr, PgSpinInit, PgSpinUpdate, nullptr, PgSpinMessage, PgControlWindowProc},
    {CTL_SLIDER, nullptr, PgSliderInit, PgSliderUpdate, nullptr, PgSliderMessage, PgControlWindowProc},
    {CTL_TEXT_83, nullptr, nullptr, PgTextUpdate, nullptr, nullptr, PgControlWindowProc},
    {CTL_SLIDER_84, nullptr, PgSliderInit, PgSlider84Update, nullptr, PgSliderMessage, PgControlWindowProc},
    {CTL_TRACKBAR, nullptr, PgTrackbarInit, PgTrackbarUpdate, nullptr, PgTrackbarMessage, PgControlWindowProc},
    {CTL_TEXT_101, nullptr, nullptr, PgTextUpdate, nullptr, nullptr, PgControlWindowProc},
    {CTL_TEXT_102, nullptr, nullptr, PgTextUpdate, nullptr, nullptr, PgControlWindowProc},
    {CTL_TAB, nullptr, PgTabInit, nullptr, nullptr, PgTabMessage, PgControlWindowProc},
    {CTL_TREE, nullptr, PgTreeInit, nullptr, nullptr, PgTreeMessage, PgControlWindowProc},
};
// The lookup returns the first row whose code matches, so a second row for the same type would
// never be reached. This count has to change together with the table whenever a row is added or
// removed.
static_assert(std::size(kControlTypes) == 34);

// ---------------------------------------------------------------- the control size table

// Item sizes of owner-drawn lists and picture cells, in pixels: control id,
// width, height. The first row of an id wins; a size of 0 leaves the
// system's value.
constexpr ControlSizeRow kControlSizes[] = {
    {2001, 108, 107}, {2139, 108, 107},                                       // preset icon lists
    {2085, 77, 78},   {2466, 77, 78},   {2087, 91, 51},   {2467, 91, 51},     // orientation pictures
    {2100, 49, 42},   {2476, 49, 42},   {2102, 49, 42},   {2895, 49, 42},     // staple, punch, fold lists
    {2134, 42, 42},   {2457, 42, 42},   {2941, 77, 45},
    {2477, 16, 16},   {2164, 16, 16},   {2385, 16, 16},   {2384, 16, 16},   {2364, 16, 16},   {2572, 16, 16},
    {2574, 16, 16},   {2303, 16, 16},   {2752, 16, 16},   {2800, 16, 16},   {2813, 16, 16},   {2817, 16, 16},
    {2009, 16, 14},   {2007, 16, 14},   {2011, 16, 14},   {2017, 16, 14},   {2023, 16, 14},   {2032, 16, 14},
    {2013, 16, 14},   {2036, 16, 14},   {2041, 16, 14},   {2044, 16, 14},   {2053, 16, 14},   {2070, 16, 14},
    {2064, 16, 14},   {2066, 16, 14},   {2078, 16, 14},   {2083, 16, 14},   {2089, 16, 14},   {2095, 16, 14},
    {2109, 16, 14},   {2117, 16, 14},   {3027, 16, 14},   {2135, 16, 14},   {2152, 16, 14},   {2617, 16, 14},
    {2168, 16, 14},   {2170, 16, 14},   {2217, 16, 14},   {2632, 16, 14},   {2256, 16, 14},   {2260, 16, 14},
    {2709, 16, 14},   {2251, 16, 14},   {2253, 16, 14},   {2258, 16, 14},   {2278, 16, 14},   {2885, 16, 14},
    {2305, 16, 14},   {2314, 16, 14},   {2316, 16, 14},   {2318, 16, 14},   {2320, 16, 14},   {2334, 16, 14},
    {2647, 16, 14},   {2653, 16, 14},   {2655, 16, 14},   {2658, 16, 14},   {2660, 16, 14},   {2663, 16, 14},
    {2665, 16, 14},   {3184, 16, 14},   {2349, 16, 14},   {2440, 16, 14},   {2861, 16, 14},   {2443, 16, 14},
    {2863, 16, 14},   {2484, 16, 14},   {2485, 16, 14},   {2491, 16, 14},   {2697, 16, 14},   {2846, 16, 14},
    {2855, 16, 14},   {2865, 16, 14},   {2781, 16, 14},   {2771, 16, 14},   {2867, 16, 14},   {2791, 16, 14},
    {2713, 16, 14},   {1121, 16, 14},   {1137, 16, 14},   {2921, 16, 14},   {2912, 16, 14},   {2914, 16, 14},
    {2937, 16, 14},   {2948, 16, 14},   {2950, 16, 14},   {2958, 16, 14},   {3029, 16, 14},   {3100, 16, 14},
    {3105, 16, 14},   {3112, 16, 14},   {3138, 16, 14},   {3132, 16, 14},   {3134, 16, 14},   {3148, 16, 14},
    {3223, 16, 14},   {3225, 16, 14},   {3227, 16, 14},
};

// ---------------------------------------------------------------- first page texts

constexpr uint16_t kStampPage = 1003;
constexpr uint16_t kStampGuardControl = 2407;  // its node's exclusion, asked with its own id
constexpr uint16_t kStampLabelControl = 2088;
constexpr uint16_t kStampLabelString = 563;
constexpr uint16_t kOptionsPage = 1011;
// The two labels always carry opposite strings of the pair below: whichever one 2173 gets, 2175
// gets the other.
constexpr uint16_t kFeedLabelA = 2173;
constexpr uint16_t kFeedLabelB = 2175;
constexpr uint16_t kFeedStringSet = 13724;    // qdmMachineTypeFeed non-zero: 2173's text
constexpr uint16_t kFeedStringClear = 13725;  // qdmMachineTypeFeed 0: 2173's text

// The control's text := string id (loaded with expansion into a fresh
// buffer); nothing without the control, its window or the buffer.
// The page's offer of WM_INITDIALOG comes before the page stores its
// control windows, so the control is found as the dialog's item.
void set_control_string(DriverContext* ctx, const DialogRecord* page, const ControlRecord* control,
                        uint16_t stringId) {
    if (control == nullptr) return;
    // Before the page has stored its control windows, control->window can still be null, so the
    // dialog is asked first by id. The stored window is only the fallback for a page without a
    // window or a dialog without that item.
    HWND window = page->window != nullptr ? GetDlgItem(page->window, control->controlId) : nullptr;
    if (window == nullptr) window = control->window;
    if (window == nullptr) return;
    // GPTR zeroes the block, so the buffer is already a terminated empty string before the load.
    // The size here is in bytes, while the load below takes the capacity in characters.
    auto* text = static_cast<WCHAR*>(GlobalAlloc(GPTR, CONTEXT_TEXT_BUFFER_CCH * sizeof(WCHAR)));
    if (text == nullptr) return;
    StgLoadUiString(ctx, stringId, text, static_cast<int32_t>(CONTEXT_TEXT_BUFFER_CCH), TRUE);
    SetWindowTextW(window, text);
    GlobalFree(text);
}

// Posted rather than sent, so the page gets it only after the current handler has returned. The
// post does not invalidate any part of the window by itself.
void post_paint(const DialogRecord* page) {
    if (page != nullptr && page->window != nullptr) PostMessageW(page->window, WM_PAINT, 0, 0);
}

// Image records are read through the image accessors (they may lie at any
// address).
uint16_t choice_value(const ChoiceRecord* choice) { return MdlReadU16(choice, MDL_CHOICE_VALUE); }

// A choice the picture click may land on: non-zero and not excluded.
bool choice_allowed(DriverContext* ctx, const ModelNode* node, const ChoiceRecord* choice) {
    // Value 0 is turned down before the exclusion rules are asked, so a click can leave a 0 choice
    // but never select one.
    const uint16_t value = choice_value(choice);
    return value != 0 && MdlIsChoiceExcluded(node, value, ctx) == 0;
}

// The values reference is read as a choice list only after the node's type has been checked. Any
// other type, or no node, gives null, which the loops of the picture click take as an empty list.
const ChoiceRecord* first_choice(const ModelNode* node) {
    if (node == nullptr || !MdlIsChoiceType(MdlReadU16(node, MDL_NODE_TYPE))) return nullptr;
    return reinterpret_cast<const ChoiceRecord*>(MdlReadRef(node, MDL_NODE_VALUES));
}

}  // namespace

// ---------------------------------------------------------------- lookups

const ControlTypeRow* PgFindControlType(uint16_t type) {
    // The code is compared as a signed 16-bit number, to match the row's field: a type of 65535
    // would be looked up as -1.
    for (const ControlTypeRow& row : kControlTypes)
        if (row.type == static_cast<int16_t>(type)) return &row;
    // An unlisted type is not an error: the init, update, command and message dispatchers all
    // answer 0 for it.
    return nullptr;
}

// A control holds one member reference, whose kind tells what it is. Callers name the kind they
// expect and get null for any other, so a member is not read as the wrong kind.
const ControlMember* PgGetControlMember(const ControlRecord* control, uint16_t kind) {
    if (control == nullptr || control->member == nullptr || control->member->kind != kind) return nullptr;
    return control->member;
}

// Linear search from the top; null means that the table has no entry for the id.
const ControlSizeRow* PgFindControlSize(uint16_t controlId) {
    for (const ControlSizeRow& row : kControlSizes)
        if (row.controlId == controlId) return &row;
    return nullptr;
}

// ---------------------------------------------------------------- dispatch

int PgInitControl(DriverContext* ctx, DialogRecord* page, ControlRecord* control) {
    if (control == nullptr) return 0;
    // Only an answer of exactly 1 hands the control over. It then gets neither the engine's window
    // procedure nor the record in its user data, and its type's init does not run.
    if (PrnOfferModuleUiMessage(ctx, page, control, WM_INITDIALOG, 0, 0) == 1) return 1;  // left to the module
    const ControlTypeRow* row = PgFindControlType(control->type);
    if (row == nullptr) return 0;
    // The saved procedure doubles as the mark that the window is already hooked. Without this test
    // a second init would save the engine's own procedure as the previous one, and passing a
    // message on would call itself without end.
    if (row->windowProc != nullptr && control->savedWindowProc == nullptr && control->window != nullptr) {
        // The record goes in before the procedure is swapped, because the new procedure finds its
        // control through the user data and may be called as soon as it is installed.
        SetWindowLongPtrW(control->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
        // The call returns the procedure it replaces, which is kept so that messages can be passed
        // on to it. If the swap fails the result is null, and a later init tries again.
        control->savedWindowProc = reinterpret_cast<void*>(
            SetWindowLongPtrW(control->window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(row->windowProc)));
    }
    // The type's init comes after the swap, so messages it sends to the window already go through
    // the engine's procedure.
    return row->onInit != nullptr ? row->onInit(ctx, page, control) : 0;
}

int PgUpdateControl(DriverContext* ctx, DialogRecord* page, ControlRecord* control) {
    if (control == nullptr) return 0;
    // WM_PAINT is only the code under which modules are offered an update. An answer of 1 leaves
    // the control's contents to the module, and the type's own update is skipped.
    if (PrnOfferModuleUiMessage(ctx, page, control, WM_PAINT, 0, 0) == 1) return 1;  // left to the module
    const ControlTypeRow* row = PgFindControlType(control->type);
    return row != nullptr && row->onUpdate != nullptr ? row->onUpdate(ctx, page, control) : 0;
}

int PgRouteControlCommand(DriverContext* ctx, DialogRecord* page, ControlRecord* control, WPARAM wParam,
                          LPARAM lParam) {
    if (control == nullptr) return 0;
    // The module is offered the command before its id is compared with this control's, so it also
    // sees commands that belong to other controls.
    int r = PrnOfferModuleUiMessage(ctx, page, control, WM_COMMAND, wParam, static_cast<uint64_t>(lParam));
    // The type's callback runs only for the control's own id and only if the module answered 0.
    // Unlike in init and update, any non-zero answer counts as handled here, not just 1.
    if (r == 0 && LOWORD(wParam) == control->controlId) r = PgDispatchControlCommand(ctx, page, control, wParam, lParam);
    // One repaint request covers both cases, whether the module or the type's callback handled the
    // command.
    if (r != 0) post_paint(page);
    return r;
}

// The type's callback alone: no module offer, no comparison of the id in wParam and no repaint
// request. Callers inside the engine can therefore pass a made-up command, as the combo selection
// by value does.
int PgDispatchControlCommand(DriverContext* ctx, DialogRecord* page, ControlRecord* control, WPARAM wParam,
                             LPARAM lParam) {
    const ControlTypeRow* row = control != nullptr ? PgFindControlType(control->type) : nullptr;
    return row != nullptr && row->onCommand != nullptr ? row->onCommand(ctx, page, control, wParam, lParam) : 0;
}

int PgRouteControlMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message,
                          WPARAM wParam, LPARAM lParam) {
    if (control == nullptr) return 0;
    // A right button press on list 2001 is dropped before the modules can see it.
    if (message == WM_RBUTTONDOWN && control->controlId == 2001) return 0;
    // Only the low two bits count, and only the pattern 01 blocks the message: a state of 1 or 5
    // stops here, while 0, 2 and 3 go on.
    if ((control->state & 0x3) == 1) return 0;
    int r = PrnOfferModuleUiMessage(ctx, page, control, message, wParam, static_cast<uint64_t>(lParam));
    if (r == 0) r = PgDispatchControlMessage(ctx, page, control, message, wParam, lParam);
    // These three messages arrive while something is being drawn. Asking for a repaint after each
    // of them would start the next drawing, which would send them again, and the page would never
    // come to rest.
    if (r != 0 && message != WM_DRAWITEM && message != WM_CTLCOLORLISTBOX && message != WM_CTLCOLORSCROLLBAR)
        post_paint(page);
    return r;
}

int PgDispatchControlMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message,
                             WPARAM wParam, LPARAM lParam) {
    if (control == nullptr) return 0;
    // The test sits here and not in the routing above, so it also holds for direct callers, while
    // a routed press has already been offered to the modules.
    if (message == WM_LBUTTONDOWN && control->type == CTL_SLIDER_84) return 0;
    const ControlTypeRow* row = PgFindControlType(control->type);
    return row != nullptr && row->onMessage != nullptr ? row->onMessage(ctx, page, control, message, wParam, lParam)
                                                       : 0;
}

// ---------------------------------------------------------------- small operations

void PgSelectComboByValue(DriverContext* ctx, DialogRecord* page, uint16_t controlId, int64_t value) {
    ControlRecord* control = OptFindControl(ctx, page, controlId);
    if (control == nullptr || control->window == nullptr) return;
    // On failure the count is CB_ERR (-1), so the loop does not run and the selection stays as it
    // is.
    const LRESULT count = SendMessageW(control->window, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        // Entries are matched by their item data, not by text or position. The first match wins,
        // and without one nothing is selected and no command is run.
        if (static_cast<int64_t>(SendMessageW(control->window, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) != value)
            continue;
        // Selecting by message does not make the combo box send CBN_SELCHANGE, so the command that
        // stores the new value has to be run by hand below.
        SendMessageW(control->window, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
        // The id part is 0, which PgRouteControlCommand would normally turn away as another
        // control's; the direct dispatch does not look at it. The modules are not offered this
        // command.
        PgDispatchControlCommand(ctx, page, control, MAKEWPARAM(0, CBN_SELCHANGE), 0);
        return;
    }
}

int PgCycleToNextChoice(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message, WPARAM wParam,
                        LPARAM lParam) {
    (void)page;
    (void)message;
    (void)wParam;
    (void)lParam;
    if (control == nullptr || control->node == nullptr || control->item == nullptr) return 0;
    const ModelNode* node = control->node;
    const int64_t v = OptGetItemUiValue(ctx, control->item);
    // Finds the choice that holds the item's present value. Choice values are 16-bit, so an item
    // value outside 0 to 65535 matches none and the click changes nothing.
    const ChoiceRecord* current = first_choice(node);
    while (current != nullptr && choice_value(current) != v) current = OptGetNextChoice(node, current);
    if (current == nullptr) return 0;
    const ChoiceRecord* found = nullptr;
    // First pass: from the choice after the present one to the end of the list, stopping at the
    // first allowed one.
    for (const ChoiceRecord* c = OptGetNextChoice(node, current); c != nullptr && found == nullptr;
         c = OptGetNextChoice(node, c))
        if (choice_allowed(ctx, node, c)) found = c;
    // Second pass, only if the first found nothing: wraps round to the start. With choices 1, 2
    // and 3, the item at 3 and 1 excluded, the first pass runs out at once, this one rejects 1 and
    // takes 2. It can also come back to the present choice when no other is allowed; that value is
    // then set again and the click counts as handled.
    for (const ChoiceRecord* c = first_choice(node); c != nullptr && found == nullptr; c = OptGetNextChoice(node, c))
        if (choice_allowed(ctx, node, c)) found = c;
    // Every choice is 0 or excluded: the item keeps its value.
    if (found == nullptr) return 0;
    OptSetItemUiValue(ctx, control->item, choice_value(found));
    return 1;
}

int PgSetInitialPageTexts(DriverContext* ctx, DialogRecord* page, ControlRecord* control, uint32_t message,
                          uint64_t wParam, uint64_t lParam) {
    (void)wParam;
    (void)lParam;
    // Acts only on the page's own offer, which carries no control. The offers made for each
    // control during init also use WM_INITDIALOG and must not set the texts again.
    if (ctx == nullptr || page == nullptr || control != nullptr || message != WM_INITDIALOG) return 0;
    if (page->templateId == kStampPage) {
        const ControlRecord* guard = OptFindControl(ctx, page, kStampGuardControl);
        // The label is changed only when the guard control is on the page and its state is exactly
        // 0; otherwise it keeps the text it has. A missing label is let through, as the setter
        // ignores a null control.
        if (guard != nullptr && PrnGetNodeExcludedState(ctx, guard->node, kStampGuardControl) == 0)
            set_control_string(ctx, page, OptFindControl(ctx, page, kStampLabelControl), kStampLabelString);
    } else if (page->templateId == kOptionsPage) {
        const bool feed = OptGetItemUiValueById(ctx, ITEM_qdmMachineTypeFeed, nullptr) != 0;
        // With a non-zero setting 2173 shows string 13724 and 2175 shows 13725; with 0 the two are
        // swapped.
        set_control_string(ctx, page, OptFindControl(ctx, page, kFeedLabelA), feed ? kFeedStringSet : kFeedStringClear);
        set_control_string(ctx, page, OptFindControl(ctx, page, kFeedLabelB), feed ? kFeedStringClear : kFeedStringSet);
    }
    // The answer is 0 even when texts were set, so the offer does not count as handled.
    return 0;
}

void PgFillSolidRect(HDC dc, const RECT* rect, COLORREF colour) {
    if (dc == nullptr || rect == nullptr) return;
    HBRUSH brush = CreateSolidBrush(colour);
    // The outline is drawn with the pen, so it needs the same colour as the brush to keep a frame
    // from showing.
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    // Both objects are needed; if either could not be made, nothing is drawn.
    if (brush != nullptr && pen != nullptr) {
        HGDIOBJ oldBrush = SelectObject(dc, brush);
        HGDIOBJ oldPen = SelectObject(dc, pen);
        // Rectangle leaves out the right and bottom edges: a rectangle from 0 to 10 fills pixels 0
        // to 9 in each direction.
        Rectangle(dc, rect->left, rect->top, rect->right, rect->bottom);
        // The old objects go back into the DC first, since a pen or brush must not be deleted
        // while it is selected.
        if (oldPen != nullptr) SelectObject(dc, oldPen);
        if (oldBrush != nullptr) SelectObject(dc, oldBrush);
    }
    // Each is tested on its own, so that one is still released when creating the other failed.
    if (pen != nullptr) DeleteObject(pen);
    if (brush != nullptr) DeleteObject(brush);
}
