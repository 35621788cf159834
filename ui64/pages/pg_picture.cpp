// Preview pictures: a CTL_PICTURE control painted from the option values
// (its feature's choices are picture ids, each guarded by an exclude
// judge), one picture drawn into a window or an owner-drawn item, and the
// device contexts the controls' drawing uses.
//
// A picture is composed in the context's off-screen buffer and reaches the
// screen in one copy. Reads option items and the model's judges; writes
// only the work area's drawing state, which it puts back before it
// returns. Sheet thread only.

#include "model/mdl_image.h"
#include "pg_controls.h"
#include "pg_draw.h"

namespace {

constexpr uint16_t kMemberPreview = 8;            // a stamp preview: painted on white in its own window
constexpr COLORREF kPreviewBackColour = 0xFFFFFF;
constexpr uint32_t kCentred = PG_DRAW_CENTRE_X | PG_DRAW_CENTRE_Y;

const void* first_choice(const ModelNode* node) {
    if (node == nullptr || !MdlIsChoiceType(MdlReadU16(node, MDL_NODE_TYPE))) return nullptr;
    return MdlReadRef(node, MDL_NODE_VALUES);
}

}  // namespace

HDC PgGetControlDc(DriverContext* ctx, HWND window) {
    const UiWorkArea* ui = PgGetUiWorkArea(ctx);
    if (ui != nullptr && ui->externalDc != nullptr) return ui->externalDc;
    HDC dc = window != nullptr ? GetDC(window) : nullptr;
    if (dc == nullptr) return nullptr;
    RECT client{};
    GetClientRect(window, &client);
    IntersectClipRect(dc, client.left, client.top, client.right, client.bottom);
    return dc;
}

void PgReleaseControlDc(DriverContext* ctx, HWND window, HDC dc) {
    const UiWorkArea* ui = PgGetUiWorkArea(ctx);
    if (dc == nullptr || (ui != nullptr && ui->externalDc != nullptr)) return;
    ReleaseDC(window, dc);
}

void PgDrawPicture(DriverContext* ctx, DialogRecord* page, ControlRecord* control, HWND window, const RECT* rect,
                   uint16_t pictureId, uint32_t flags, int32_t externalTarget) {
    UiWorkArea* ui = PgGetDrawState(ctx);
    if (ui == nullptr || pictureId == 0) return;
    const COLORREF backColour = ui->pictureBackColour;
    RECT area{};
    if (window != nullptr) {
        GetClientRect(window, &area);
    } else if (rect != nullptr) {
        area = *rect;
        flags |= kCentred;
    } else {
        return;
    }
    if ((flags & PG_DRAW_FILL) != 0) {
        HBITMAP bitmap = PgLoadBitmapById(ctx, pictureId);
        BITMAP info{};
        if (bitmap == nullptr || GetObjectW(bitmap, sizeof info, &info) == 0) return;
        area = {0, 0, info.bmWidth, info.bmHeight};
    }
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    int x = 0;
    int y = 0;
    if ((flags & PG_DRAW_RIGHT) != 0) x += width;
    else if ((flags & PG_DRAW_CENTRE_X) != 0) x += width / 2;
    if ((flags & PG_DRAW_BOTTOM) != 0) y += height;
    else if ((flags & PG_DRAW_CENTRE_Y) != 0) y += height / 2;
    HDC dc = PgGetControlDc(ctx, window);
    if (dc == nullptr) return;
    PgDrawBitmap(ctx, page, control, dc, &area, x, y, MAKEINTRESOURCEW(pictureId), flags, externalTarget);
    PgReleaseControlDc(ctx, window, dc);
    ui->pictureBackColour = backColour;
}

void PgPaintPicture(DriverContext* ctx, DialogRecord* page, ControlRecord* control, HDC dc, const RECT* rect) {
    UiWorkArea* ui = PgGetDrawState(ctx);
    if (ui == nullptr || control == nullptr) return;
    const ModelNode* node = control->node;
    const void* choice = first_choice(node);
    if (choice == nullptr) return;
    if (dc != nullptr && rect == nullptr) return;  // an item's DC needs its rectangle
    const COLORREF backColour = ui->pictureBackColour;
    const bool pickOne = MdlBaseFeatureType(MdlReadU16(node, MDL_NODE_TYPE)) == MDL_TYPE_PICKONE;
    const bool onlyCurrent = pickOne && control->linkedId == 0;
    const int64_t current = PrnGetControlItemValue(ctx, control);
    if (dc != nullptr)
        ui->externalDc = dc;
    else if (PgGetControlMember(control, kMemberPreview) != nullptr)
        ui->pictureBackColour = kPreviewBackColour;

    PgBeginOffscreen(ctx);
    uint32_t flags = 0;
    for (; choice != nullptr; choice = OptGetNextChoice(node, static_cast<const ChoiceRecord*>(choice))) {
        const ChoiceRule* rule = nullptr;
        const uint16_t picture = PrnResolveControlValueNode(node, choice, &rule);
        if (picture == 0) break;
        if (onlyCurrent && picture != current) continue;
        if (rule != nullptr && MdlIsChoiceExcluded(node, picture, ctx) != 0) continue;
        if (dc != nullptr)
            PgDrawPicture(ctx, page, control, nullptr, rect, picture, flags, 1);
        else
            PgDrawPicture(ctx, page, control, control->window, nullptr, picture, flags, 0);
        if (pickOne) break;
        flags = PG_DRAW_OVER;
    }
    if (dc != nullptr) {
        PgEndOffscreen(ctx, nullptr, rect);
        ui->externalDc = nullptr;
    } else {
        PgEndOffscreen(ctx, control->window, nullptr);
    }
    for (int32_t& v : ui->colourAdjust) v = 50;
    ui->pictureBackColour = backColour;
}
