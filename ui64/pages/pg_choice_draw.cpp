// Owner drawing of the choice lists: the entries of drop lists (48),
// picture lists (47) and check lists (49), the list colour answers, and the
// preset icon cells (50) whose option values pg_choice_icons.cpp prepares.
//
// Draws into the DRAWITEMSTRUCT's DC and leaves its font, colours and
// background mode as it found them; sets the work area's picture colour
// and external DC only for the time of one picture. Reads the model's grey
// judges and the settings INI (preset names). UI thread only; no lock.

#include "pg_choice.h"
#include "pg_draw.h"

namespace {

// Check pictures of a check list entry: not ticked, not ticked greyed,
// ticked, ticked greyed.
constexpr uint16_t kCheckOff = 7001;
constexpr uint16_t kCheckOffGreyed = 7002;
constexpr uint16_t kCheckOn = 7003;
constexpr uint16_t kCheckOnGreyed = 7004;

// Flags of the pictures drawn here: over the entry's background; entry
// bitmaps of a picture list add bit 8 as their records always have.
constexpr uint32_t kPictureOver = PG_DRAW_OVER;
constexpr uint32_t kEntryBitmapFlags = 0x9;

constexpr UINT kTextOptions = ETO_CLIPPED | ETO_OPAQUE;
constexpr UINT kNameOptions = DT_CENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0x000000;
constexpr int kNameBandPadding = 4;  // pixels above and below the name in its band

bool disabled(const ControlRecord* control) { return PgIsControlDisabled(control) != 0; }

const DRAWITEMSTRUCT* draw_item(LPARAM lParam) { return reinterpret_cast<const DRAWITEMSTRUCT*>(lParam); }

// The entry's background: button face (disabled), highlight (selected), or
// the list's own colour.
COLORREF entry_background(const ControlRecord* control, const DRAWITEMSTRUCT* item, COLORREF plain) {
    if (disabled(control)) return GetSysColor(COLOR_BTNFACE);
    if ((item->itemState & ODS_SELECTED) != 0) return GetSysColor(COLOR_HIGHLIGHT);
    return plain;
}

// The text colour of an entry that is not greyed by a rule.
COLORREF entry_text_colour(const ControlRecord* control, const DRAWITEMSTRUCT* item) {
    if (disabled(control)) return GetSysColor(COLOR_GRAYTEXT);
    if ((item->itemState & ODS_SELECTED) != 0) return GetSysColor(COLOR_HIGHLIGHTTEXT);
    return GetSysColor(COLOR_MENUTEXT);
}

int entry_height(const DRAWITEMSTRUCT* item) { return item->rcItem.bottom - item->rcItem.top; }

// The square at the entry's left edge whose side is the entry's height.
RECT picture_square(const DRAWITEMSTRUCT* item) {
    RECT r = item->rcItem;
    r.right = r.left + entry_height(item);
    return r;
}

// The text over the whole entry rectangle (opaque, clipped), from x,
// vertically centred on its height; the text colour goes back to the menu
// text colour.
void draw_entry_text(HDC dc, const DRAWITEMSTRUCT* item, int x, const WCHAR* text, COLORREF colour) {
    const int length = lstrlenW(text);
    SIZE size{};
    GetTextExtentPoint32W(dc, text, length, &size);
    const int y = item->rcItem.top + (entry_height(item) - size.cy) / 2;
    SetTextColor(dc, colour);
    ExtTextOutW(dc, x, y, kTextOptions, &item->rcItem, text, static_cast<UINT>(length), nullptr);
    SetTextColor(dc, GetSysColor(COLOR_MENUTEXT));
}

// A picture into the entry's picture square of the item's DC (the DC is
// the external DC for the call).
void draw_square_picture(DriverContext* ctx, DialogRecord* page, ControlRecord* control, const DRAWITEMSTRUCT* item,
                         uint16_t pictureId) {
    UiWorkArea* ui = PgGetDrawState(ctx);
    if (ui == nullptr || pictureId == 0) return;
    const HDC previous = ui->externalDc;
    ui->externalDc = item->hDC;
    const RECT square = picture_square(item);
    PgDrawPicture(ctx, page, control, nullptr, &square, pictureId, kPictureOver, 1);
    ui->externalDc = previous;
}

// The greyed-entry picture of a greyed choice, when the control draws one:
// a kind-4 member with a refuse flag and a picture id; else 0.
uint16_t greyed_picture(DriverContext* ctx, const ControlRecord* control, uint32_t value) {
    const ControlMemberList* member = PgGetListMember(control);
    if (member == nullptr || member->refuseFlag == 0 || member->pictureId == 0 || control->node == nullptr) return 0;
    return MdlIsChoiceGreyed(control->node, value & 0xFFFF, ctx) != 0 ? member->pictureId : 0;
}

// The text of a combo entry (at most the work area's buffer), or "".
void combo_entry_text(HWND combo, UINT index, WCHAR* text) {
    text[0] = 0;
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, index, 0);
    if (length == CB_ERR || length < 0 || length >= static_cast<LRESULT>(CONTEXT_TEXT_BUFFER_CCH)) return;
    if (SendMessageW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text)) == CB_ERR) text[0] = 0;
    text[length] = 0;
}

// The choice's tooltip of a dropped-down combo: anchored at the combo's
// right edge and its bottom plus the entry's top, in dialog coordinates.
void offer_choice_tooltip(DriverContext* ctx, DialogRecord* page, ControlRecord* control, const DRAWITEMSTRUCT* item) {
    if (page == nullptr || page->window == nullptr) return;
    RECT r{};
    GetWindowRect(control->window, &r);
    POINT anchor{r.right, r.bottom + item->rcItem.top};
    ScreenToClient(page->window, &anchor);
    PgShowTooltip(ctx, control, page->window, anchor.x, anchor.y, static_cast<int32_t>(item->itemID));
}

// The dialog and control records of the control with that id, the first
// in table order.
ControlRecord* find_linked_control(DriverContext* ctx, uint16_t controlId, DialogRecord** dialogOut) {
    *dialogOut = nullptr;
    if (ctx->dialogs == nullptr || ctx->dialogs->rows == nullptr || controlId == 0) return nullptr;
    for (uint16_t d = 0; d < ctx->dialogs->count; ++d) {
        DialogRecord* dialog = &ctx->dialogs->rows[d];
        if (ControlRecord* c = OptFindControl(ctx, dialog, controlId)) {
            *dialogOut = dialog;
            return c;
        }
    }
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- shared steps

int PgDrawItemPaints(const DRAWITEMSTRUCT* item) {
    return item != nullptr && (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) != 0 ? 1 : 0;
}

void PgDrawItemFocus(const DRAWITEMSTRUCT* item) {
    if (item == nullptr || item->hDC == nullptr) return;
    if ((item->itemAction & ODA_FOCUS) != 0 || (item->itemState & ODS_FOCUS) != 0) DrawFocusRect(item->hDC, &item->rcItem);
}

int PgAnswerListColour(DriverContext* ctx, DialogRecord* page, ControlRecord* control, LPARAM lParam) {
    if (control == nullptr || control->window == nullptr || reinterpret_cast<HWND>(lParam) != control->window ||
        page == nullptr || page->window == nullptr)
        return 0;
    const UiWorkArea* ui = PgGetUiWorkArea(ctx);
    HGDIOBJ brush = disabled(control) && ui != nullptr && ui->faceBrush != nullptr
                        ? static_cast<HGDIOBJ>(ui->faceBrush)
                        : GetStockObject(WHITE_BRUSH);
    SetWindowLongPtrW(page->window, DWLP_MSGRESULT, reinterpret_cast<LONG_PTR>(brush));
    return 1;
}

// ---------------------------------------------------------------- drop lists

int PgDropListMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message, WPARAM,
                      LPARAM lParam) {
    if (ctx == nullptr || ctx->work == nullptr || control == nullptr || message != WM_DRAWITEM || lParam == 0)
        return 0;
    const DRAWITEMSTRUCT* item = draw_item(lParam);
    if (control->window == nullptr || item->hwndItem != control->window || item->hDC == nullptr) return 0;
    if (PgDrawItemPaints(item)) {
        HDC dc = item->hDC;
        const COLORREF previous = SetBkColor(dc, entry_background(control, item, GetSysColor(COLOR_WINDOW)));
        const bool selected = (item->itemState & ODS_SELECTED) != 0;
        if (!disabled(control) && selected && SendMessageW(control->window, CB_GETDROPPEDSTATE, 0, 0) != 0)
            offer_choice_tooltip(ctx, page, control, item);
        WCHAR* text = ctx->work->textBuffer;
        combo_entry_text(control->window, item->itemID, text);
        const auto value = static_cast<uint16_t>(item->itemData & 0xFFFF);
        const int pictureLeft = item->rcItem.left + entry_height(item);
        if (const uint16_t greyed = greyed_picture(ctx, control, static_cast<uint32_t>(item->itemData))) {
            draw_entry_text(dc, item, pictureLeft, text, GetSysColor(COLOR_GRAYTEXT));
            draw_square_picture(ctx, page, control, item, greyed);
        } else if (const uint16_t picture = PrnLookupChoicePictureId(control, value)) {
            draw_entry_text(dc, item, pictureLeft, text, entry_text_colour(control, item));
            draw_square_picture(ctx, page, control, item, picture);
        } else {
            draw_entry_text(dc, item, item->rcItem.left, text, entry_text_colour(control, item));
        }
        SetBkColor(dc, previous);
    }
    PgDrawItemFocus(item);
    return 1;
}

// ---------------------------------------------------------------- picture lists

int PgPictureListMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message,
                         WPARAM, LPARAM lParam) {
    if (ctx == nullptr || ctx->work == nullptr || control == nullptr) return 0;
    if (message == WM_CTLCOLORLISTBOX) return PgAnswerListColour(ctx, page, control, lParam);
    if (message != WM_DRAWITEM || lParam == 0) return 0;
    const DRAWITEMSTRUCT* item = draw_item(lParam);
    if (control->window == nullptr || item->hwndItem != control->window || item->hDC == nullptr ||
        item->itemData == 0)
        return 0;
    if (PgDrawItemPaints(item)) {
        HDC dc = item->hDC;
        const COLORREF background = entry_background(control, item, GetSysColor(COLOR_WINDOW));
        const COLORREF previous = SetBkColor(dc, background);
        HBRUSH brush = CreateSolidBrush(background);
        if (brush != nullptr) {
            FillRect(dc, &item->rcItem, brush);
            DeleteObject(brush);
        }
        if ((control->flags & CF_BITMAP_ENTRIES) != 0) {
            if (UiWorkArea* ui = PgGetDrawState(ctx)) {
                const COLORREF kept = ui->pictureBackColour;
                ui->pictureBackColour = background;
                PgDrawBitmap(ctx, page, control, dc, &item->rcItem, 0, 0,
                             MAKEINTRESOURCEW(static_cast<uint16_t>(item->itemData)), kEntryBitmapFlags, 0);
                ui->pictureBackColour = kept;
            }
        } else {
            WCHAR* text = ctx->work->textBuffer;
            if (!PgGetListEntryText(control->window, static_cast<int32_t>(item->itemID), text,
                                    static_cast<int32_t>(CONTEXT_TEXT_BUFFER_CCH)))
                text[0] = 0;
            if (const uint16_t greyed = greyed_picture(ctx, control, static_cast<uint32_t>(item->itemData))) {
                draw_entry_text(dc, item, item->rcItem.left + entry_height(item), text, GetSysColor(COLOR_GRAYTEXT));
                draw_square_picture(ctx, page, control, item, greyed);
            } else {
                draw_entry_text(dc, item, item->rcItem.left, text, entry_text_colour(control, item));
            }
        }
        SetBkColor(dc, previous);
    }
    PgDrawItemFocus(item);
    return 1;
}

// ---------------------------------------------------------------- check lists

int PgDrawCheckListEntry(DriverContext* ctx, DialogRecord* page, ControlRecord* control, WPARAM wParam,
                         LPARAM lParam) {
    if (ctx == nullptr || ctx->work == nullptr || control == nullptr || lParam == 0) return 0;
    const DRAWITEMSTRUCT* item = draw_item(lParam);
    if (wParam != control->controlId || item->itemData == 0 || item->hDC == nullptr) return 0;
    if (PgDrawItemPaints(item)) {
        HDC dc = item->hDC;
        size_t count = 0;
        const uint16_t* ids = PgFindCheckListItems(control->controlId, &count);
        const bool checked = ids != nullptr && item->itemID < count &&
                             OptGetItemUiValueById(ctx, ids[item->itemID], nullptr) != 0;
        const bool off = disabled(control) ||
                         (control->node != nullptr &&
                          MdlIsChoiceGreyed(control->node, static_cast<uint32_t>(item->itemData & 0xFFFF), ctx) != 0);
        const COLORREF previous = SetBkColor(dc, GetSysColor(off ? COLOR_BTNFACE : COLOR_WINDOW));
        WCHAR* text = ctx->work->textBuffer;
        PgLoadChoiceLabel(ctx, static_cast<uint32_t>(item->itemData), text,
                          static_cast<int32_t>(CONTEXT_TEXT_BUFFER_CCH));
        SIZE size{};
        GetTextExtentPoint32W(dc, text, lstrlenW(text), &size);
        draw_entry_text(dc, item, item->rcItem.left + 2 * size.cy, text,
                        GetSysColor(off ? COLOR_GRAYTEXT : COLOR_MENUTEXT));
        const uint16_t picture = checked ? (off ? kCheckOnGreyed : kCheckOn) : (off ? kCheckOffGreyed : kCheckOff);
        PgDrawBitmap(ctx, page, control, dc, &item->rcItem, 0, 0, MAKEINTRESOURCEW(picture), kPictureOver, 0);
        SetBkColor(dc, previous);
    }
    PgDrawItemFocus(item);
    return 1;
}

// ---------------------------------------------------------------- preset icon cells

void PgDrawIconCell(DriverContext* ctx, DialogRecord* page, ControlRecord* control, const DRAWITEMSTRUCT* item) {
    UiWorkArea* ui = PgGetDrawState(ctx);
    if (ui == nullptr || item == nullptr || item->hDC == nullptr) return;
    HDC dc = item->hDC;
    const COLORREF keptBack = ui->pictureBackColour;
    const COLORREF background = entry_background(control, item, kWhite);
    ui->pictureBackColour = background;

    auto* name = static_cast<WCHAR*>(GlobalAlloc(GPTR, CONTEXT_TEXT_BUFFER_CCH * sizeof(WCHAR)));
    if (name != nullptr) FmReadPresetEntryText(ctx, control, static_cast<int32_t>(item->itemID), FM_PRESET_PART_NAME, name);
    COLORREF colour = kBlack;
    if (background == GetSysColor(COLOR_HIGHLIGHT)) colour = GetSysColor(COLOR_HIGHLIGHTTEXT);
    else if (background == GetSysColor(COLOR_BTNFACE)) colour = GetSysColor(COLOR_GRAYTEXT);
    HFONT font = page != nullptr && page->window != nullptr
                     ? reinterpret_cast<HFONT>(SendMessageW(page->window, WM_GETFONT, 0, 0))
                     : nullptr;
    HGDIOBJ keptFont = font != nullptr ? SelectObject(dc, font) : nullptr;
    const COLORREF keptColour = SetTextColor(dc, colour);
    const int keptMode = SetBkMode(dc, TRANSPARENT);

    const WCHAR* shown = name != nullptr ? name : TEXT("");
    SIZE size{};
    GetTextExtentPoint32W(dc, shown, lstrlenW(shown), &size);
    RECT band = item->rcItem;
    band.top = band.bottom - (size.cy + kNameBandPadding);
    if (band.top < item->rcItem.top) band.top = item->rcItem.top;
    HBRUSH brush = CreateSolidBrush(background);
    if (brush != nullptr) {
        FillRect(dc, &band, brush);
        DeleteObject(brush);
    }
    DrawTextW(dc, shown, -1, &band, kNameOptions);

    if (keptFont != nullptr) SelectObject(dc, keptFont);
    SetTextColor(dc, keptColour);
    SetBkMode(dc, keptMode);
    if (name != nullptr) GlobalFree(name);

    RECT preview = item->rcItem;
    preview.bottom = band.top;
    DialogRecord* linkedPage = nullptr;
    if (ControlRecord* linked = find_linked_control(ctx, static_cast<uint16_t>(control->linkedId), &linkedPage))
        PgPaintPicture(ctx, linkedPage, linked, dc, &preview);
    ui->pictureBackColour = keptBack;
}
