// The engine's buttons: radio buttons whose group shares one item (the
// item holds the checked button's control id), check boxes bound to a
// 0/1 item, push buttons that run their feature's alert or actions, their
// owner-drawn faces (a two-line face of kind 9, else the label face with
// the pictures of the feature's choices), and the stepping buttons of
// kind 5 that move linked sliders while held.
//
// Writes option items only through PgApplyControlChange (rules, alerts and
// actions) or, for stepping, PrnSetControlItemValue without the rules; the
// work area's button label is selected only for one caption load or face.
// Sheet thread only.

#include <cstddef>
#include <string>

#include "model/mdl_image.h"
#include "pg_controls.h"
#include "pg_draw.h"
#include "settings/stg_ui_strings.h"

namespace {

// ---------------------------------------------------------------- faces

constexpr uint16_t kLabelNone = 0xFFFF;       // a label row without caption
constexpr int kTwoLineInset = 8;              // the text area's inset at the top, bottom and right
constexpr int kTwoLineTextGap = 7;            // between the title's bottom and the text
constexpr int kSeparatorAbove = 4;            // the separator's distance above the text
constexpr int kPictureTop = 2;                // a label face's pictures below the top
constexpr uint32_t kCentred = PG_DRAW_OVER | PG_DRAW_CENTRE_X | PG_DRAW_CENTRE_Y;
constexpr size_t kLabelCch = CONTEXT_TEXT_BUFFER_CCH;

HWND dialog_window(const DialogRecord* page) { return page != nullptr ? page->window : nullptr; }

// The check state of a control's button: through the dialog when the page
// has a window (CheckDlgButton), else on the control's own window.
void set_check(const DialogRecord* page, const ControlRecord* control, UINT state) {
    if (HWND dialog = dialog_window(page)) {
        CheckDlgButton(dialog, control->controlId, state);
    } else if (control->window != nullptr) {
        SendMessageW(control->window, BM_SETCHECK, state, 0);
    }
}

UINT get_check(const DialogRecord* page, const ControlRecord* control, uint16_t commandId) {
    if (HWND dialog = dialog_window(page)) return IsDlgButtonChecked(dialog, commandId);
    return control->window != nullptr ? static_cast<UINT>(SendMessageW(control->window, BM_GETCHECK, 0, 0)) : 0;
}

const ChoiceRecord* first_choice(const ModelNode* node) {
    if (node == nullptr || !MdlIsChoiceType(MdlReadU16(node, MDL_NODE_TYPE))) return nullptr;
    return reinterpret_cast<const ChoiceRecord*>(MdlReadRef(node, MDL_NODE_VALUES));
}

uint16_t choice_value(const ChoiceRecord* choice) { return MdlReadU16(choice, MDL_CHOICE_VALUE); }

// The numeric range of a control's feature, or null.
const NumericRange* numeric_range(const ControlRecord* control) {
    const ModelNode* node = control != nullptr ? control->node : nullptr;
    if (node == nullptr || MdlBaseFeatureType(MdlReadU16(node, MDL_NODE_TYPE)) != MDL_TYPE_NUMERIC) return nullptr;
    return reinterpret_cast<const NumericRange*>(MdlReadRef(node, MDL_NODE_VALUES));
}

// The button's label (PrnSelectButtonLabelString must have run): the
// label string, empty for a row without caption, "..." without a row.
void load_label(DriverContext* ctx, WCHAR* out, int32_t size) {
    const uint16_t label = PrnGetButtonLabelString(ctx);
    out[0] = 0;
    if (label == 0)
        lstrcpynW(out, TEXT("..."), size);
    else if (label != kLabelNone)
        StgLoadUiString(ctx, label, out, size, TRUE);
}

// Text drawn word-broken into area; embossed (white one pixel right and
// down, then grey) for a disabled button. Answers the text's height.
int draw_face_text(HDC dc, const WCHAR* text, RECT area, bool disabled) {
    RECT measure = area;
    const int height = DrawTextW(dc, text, -1, &measure, DT_WORDBREAK | DT_CALCRECT);
    if (disabled) {
        RECT shadow = area;
        OffsetRect(&shadow, 1, 1);
        SetTextColor(dc, RGB(255, 255, 255));
        DrawTextW(dc, text, -1, &shadow, DT_WORDBREAK);
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    }
    DrawTextW(dc, text, -1, &area, DT_WORDBREAK);
    return height;
}

// The kind-9 face: a raised face without caption, the title and the text
// in the dialog's font right of a square of the button's height, with a
// separator between them when the member asks for one.
void draw_two_line_face(DriverContext* ctx, DialogRecord* page, ControlRecord* control, const DRAWITEMSTRUCT* dis,
                        const ControlMemberFace* face, bool pushed, bool focus) {
    HDC dc = dis->hDC;
    const RECT& r = dis->rcItem;
    PgDrawButtonFace(ctx, page, control, nullptr, dc, &r, 2, pushed ? 1 : 0, focus ? 1 : 0);
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(dialog_window(page), WM_GETFONT, 0, 0));
    HGDIOBJ oldFont = font != nullptr ? SelectObject(dc, font) : nullptr;
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = GetTextColor(dc);
    const bool disabled = control->window != nullptr && !IsWindowEnabled(control->window);

    const int height = r.bottom - r.top;
    RECT area = {r.left + height, r.top + kTwoLineInset, r.right - kTwoLineInset, r.bottom - kTwoLineInset};
    WCHAR text[kLabelCch];
    StgLoadUiString(ctx, face->titleStringId, text, static_cast<int32_t>(kLabelCch), TRUE);
    const int titleHeight = draw_face_text(dc, text, area, disabled);
    area.top += titleHeight + kTwoLineTextGap;
    if (face->separator != 0) {
        HPEN grey = disabled ? CreatePen(PS_SOLID, 1, GetSysColor(COLOR_GRAYTEXT)) : nullptr;
        HGDIOBJ oldPen = grey != nullptr ? SelectObject(dc, grey) : nullptr;
        MoveToEx(dc, area.left, area.top - kSeparatorAbove, nullptr);
        LineTo(dc, area.right, area.top - kSeparatorAbove);
        if (oldPen != nullptr) SelectObject(dc, oldPen);
        if (grey != nullptr) DeleteObject(grey);
    }
    StgLoadUiString(ctx, face->textStringId, text, static_cast<int32_t>(kLabelCch), TRUE);
    draw_face_text(dc, text, area, disabled);

    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
    if (oldFont != nullptr) SelectObject(dc, oldFont);
}

// The pictures of the button's feature: each choice that is not excluded
// (a value 0 ends the walk) as the bitmap of its value.
void draw_choice_pictures(DriverContext* ctx, DialogRecord* page, ControlRecord* control, const DRAWITEMSTRUCT* dis,
                          bool twoLine, int captionWidth) {
    const ModelNode* node = control->node;
    const RECT& r = dis->rcItem;
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    for (const ChoiceRecord* c = first_choice(node); c != nullptr && choice_value(c) != 0;
         c = OptGetNextChoice(node, c)) {
        const uint16_t value = choice_value(c);
        if (MdlIsChoiceExcluded(node, value, ctx) != 0) continue;
        if (twoLine) {
            const RECT square = {r.left, r.top, r.left + height, r.bottom};
            PgDrawBitmap(ctx, page, control, dis->hDC, &square, height / 2, height / 2, MAKEINTRESOURCEW(value),
                         kCentred, 0);
        } else {
            const int x = captionWidth > 0 ? width / 2 - height - captionWidth / 2 : width / 2 - height / 2;
            PgDrawBitmap(ctx, page, control, dis->hDC, &r, x, kPictureTop, MAKEINTRESOURCEW(value), PG_DRAW_OVER, 0);
        }
    }
}

int on_draw_item(DriverContext* ctx, DialogRecord* page, ControlRecord* control, const DRAWITEMSTRUCT* dis) {
    if (dis == nullptr || (dis->itemAction & (ODA_DRAWENTIRE | ODA_SELECT | ODA_FOCUS)) == 0) return 1;
    const bool focus = (dis->itemAction & ODA_FOCUS) != 0 || (dis->itemState & ODS_FOCUS) != 0;
    const bool pushed = (dis->itemState & ODS_SELECTED) != 0;
    const auto* face =
        reinterpret_cast<const ControlMemberFace*>(PgGetControlMember(control, MEMBER_KIND_TWO_LINE_FACE));
    int captionWidth = 0;
    if (face != nullptr) {
        draw_two_line_face(ctx, page, control, dis, face, pushed, focus);
    } else {
        PrnSelectButtonLabelString(ctx, control);
        captionWidth = PgDrawButtonFace(ctx, page, control, dis->hwndItem != nullptr ? dis->hwndItem : control->window,
                                        dis->hDC, &dis->rcItem, 2, pushed ? 1 : 0, focus ? 1 : 0);
        PrnClearButtonLabelString(ctx);
    }
    draw_choice_pictures(ctx, page, control, dis, face != nullptr, captionWidth);
    return 1;
}

}  // namespace

// ---------------------------------------------------------------- radio buttons

int PgRadioUpdate(DriverContext* ctx, DialogRecord* page, ControlRecord* control) {
    if (control == nullptr) return 0;
    const auto value = static_cast<uint16_t>(PrnGetControlItemValue(ctx, control));
    set_check(page, control, value == control->controlId ? BST_CHECKED : BST_UNCHECKED);
    return 0;
}

int PgRadioClick(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT, WPARAM, LPARAM) {
    if (control == nullptr) return 0;
    PgApplyControlChange(ctx, page, control, control->controlId);
    return 1;
}

int PgRadioCommand(DriverContext* ctx, DialogRecord* page, ControlRecord* control, WPARAM wParam, LPARAM) {
    if (control == nullptr) return 0;
    const bool checked = get_check(page, control, LOWORD(wParam)) == BST_CHECKED;
    const bool holdsId = static_cast<uint16_t>(PrnGetControlItemValue(ctx, control)) == control->controlId;
    if (checked == holdsId) return 0;
    PgApplyControlChange(ctx, page, control, control->controlId);
    return 1;
}

// ---------------------------------------------------------------- check boxes

int PgCheckBoxUpdate(DriverContext* ctx, DialogRecord* page, ControlRecord* control) {
    if (control == nullptr) return 0;
    set_check(page, control, static_cast<UINT>(PrnGetControlItemValue(ctx, control)));
    return 0;
}

int PgCheckBoxClick(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT, WPARAM, LPARAM) {
    if (control == nullptr) return 0;
    PgApplyControlChange(ctx, page, control, PrnGetControlItemValue(ctx, control) == 0 ? 1 : 0);
    return 1;
}

int PgCheckBoxCommand(DriverContext* ctx, DialogRecord* page, ControlRecord* control, WPARAM wParam, LPARAM) {
    if (control == nullptr) return 0;
    const UINT state = get_check(page, control, LOWORD(wParam));
    const int64_t value = PrnGetControlItemValue(ctx, control);
    // A box shown indeterminate (value 2) or a state other than checked
    // and cleared changes nothing.
    if (!((state == BST_UNCHECKED && value == 1) || (state == BST_CHECKED && value == 0))) return 0;
    PgApplyControlChange(ctx, page, control, value == 0 ? 1 : 0);
    return 1;
}

// ---------------------------------------------------------------- push buttons

int PgButtonInit(DriverContext* ctx, DialogRecord*, ControlRecord* control) {
    if (control == nullptr) return 0;
    PrnSelectButtonLabelString(ctx, control);
    const uint16_t label = PrnGetButtonLabelString(ctx);
    if (label != 0 && control->window != nullptr) {
        WCHAR text[kLabelCch];
        load_label(ctx, text, static_cast<int32_t>(kLabelCch));
        SetWindowTextW(control->window, text);
    }
    PrnClearButtonLabelString(ctx);
    return 1;
}

int PgButton24Init(DriverContext* ctx, DialogRecord*, ControlRecord* control) {
    const auto* face =
        reinterpret_cast<const ControlMemberFace*>(PgGetControlMember(control, MEMBER_KIND_TWO_LINE_FACE));
    if (face == nullptr || control->window == nullptr) return 1;
    WCHAR title[kLabelCch];
    WCHAR text[kLabelCch];
    StgLoadUiString(ctx, face->titleStringId, title, static_cast<int32_t>(kLabelCch), TRUE);
    StgLoadUiString(ctx, face->textStringId, text, static_cast<int32_t>(kLabelCch), TRUE);
    std::basic_string<WCHAR> caption = title;
    caption += TEXT(' ');
    caption += text;
    SetWindowTextW(control->window, caption.c_str());
    return 1;
}

int PgButtonCommand(DriverContext* ctx, DialogRecord* page, ControlRecord* control, WPARAM, LPARAM) {
    if (control == nullptr) return 0;
    if (control->node != nullptr && PgShowNodeAlert(ctx, page, control->node) == 0)
        PgRunNodeActions(ctx, page, control->node, control->builtInCode);
    return 1;
}

int PgButtonMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message, WPARAM,
                    LPARAM lParam) {
    if (control == nullptr) return 0;
    if (message == WM_MEASUREITEM) {
        auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        RECT r{};
        if (mis != nullptr && control->window != nullptr && GetClientRect(control->window, &r)) {
            mis->itemWidth = static_cast<UINT>(r.right - r.left);
            mis->itemHeight = static_cast<UINT>(r.bottom - r.top);
        }
        return 1;
    }
    if (message == WM_DRAWITEM) return on_draw_item(ctx, page, control, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    return 0;
}

LRESULT CALLBACK PgButtonWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (GetWindowLongPtrW(window, GWLP_USERDATA) == 0) return 0;
    return PgControlWindowProc(window, message, wParam, lParam);
}

// ---------------------------------------------------------------- stepping

int PgStepLinkedValue(DriverContext* ctx, DialogRecord* page, ControlRecord* control) {
    const auto* steps = reinterpret_cast<const StepMember*>(PgGetControlMember(control, MEMBER_KIND_STEPS));
    if (steps == nullptr || steps->rows == nullptr) return 0;
    for (uint16_t i = 0; i < steps->rowCount; ++i) {
        const StepRow& row = steps->rows[i];
        ControlRecord* target = OptFindControl(ctx, page, row.controlId);
        const NumericRange* range = numeric_range(target);
        if (target == nullptr || target->item == nullptr || range == nullptr) continue;
        const int32_t minimum = MdlReadI32(range, MDL_NUM_MINIMUM);
        const int32_t maximum = MdlReadI32(range, MDL_NUM_MAXIMUM);
        int64_t value = PrnGetControlItemValue(ctx, target) + row.step;
        if (value > maximum) value = maximum;
        if (value < minimum) value = minimum;
        PrnSetControlItemValue(ctx, target, value);
    }
    return 1;
}
