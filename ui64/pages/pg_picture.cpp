// Preview pictures: a CTL_PICTURE control painted from the option values
// (its feature's choices are picture ids, each guarded by an exclude
// judge), one picture drawn through the picture layout table into a window
// or an owner-drawn item, the hot regions of the printer pictures, context
// help, and the small routines the page code shares (control DCs, text
// extents, WM_COMMAND fields).
//
// A picture is composed in the context's off-screen buffer and reaches the
// screen in one copy, so a printer built from several layers does not
// flicker. Reads option items and the model's judges; writes only the work
// area's drawing state, which it puts back before it returns. Sheet thread
// only. The layout table itself is generated (pg_picture_layout_gen.cpp).

#include <iterator>

#include "model/mdl_eval.h"
#include "model/mdl_image.h"
#include "option/opt_helpers.h"
#include "option/opt_modules.h"
#include "pg_controls.h"
#include "pg_draw.h"

namespace {

constexpr uint16_t kMemberColourSample = 1;   // six items whose values adjust the sample's colours
constexpr uint16_t kMemberPreview = 8;        // a stamp preview: painted on white in its own window
constexpr COLORREF kPreviewBackColour = 0xFFFFFF;
constexpr int32_t kUnchanged = 50;            // a colourAdjust value that changes nothing
constexpr uint64_t kNoBrightness = 0xFFFF;    // event 56: no module chose a drawing value
constexpr uint32_t kCentred = PG_DRAW_CENTRE_X | PG_DRAW_CENTRE_Y;
// Drawing flags of a background picture and of the picture over it.
constexpr uint32_t kBackgroundFlags = PG_DRAW_MERGEPAINT;
constexpr uint32_t kOverBackgroundFlags = PG_DRAW_AND | PG_DRAW_OVER;

// The overlay areas of the page pictures.
constexpr int32_t kPortraitAreaWidth = 50;
constexpr int32_t kPortraitAreaHeight = 69;
constexpr int32_t kLandscapeAreaWidth = 68;
constexpr int32_t kLandscapeAreaHeight = 50;

constexpr uint16_t kPortraitPagePictures[] = {6001, 6004, 6005, 6008, 6009, 6011, 6013, 6016,
                                              6017, 6019, 6021, 6023, 6025, 6027, 6029, 6031,
                                              6033, 6037, 6040, 6043, 6046, 7414};
constexpr uint16_t kLandscapePagePictures[] = {6002, 6003, 6006, 6007, 6010, 6012, 6014, 6015, 6018,
                                               6020, 6022, 6024, 6026, 6028, 6030, 6032, 6034, 6035,
                                               6036, 6038, 6039, 6041, 6042, 6044, 6045, 7415};
static_assert(std::size(kPortraitPagePictures) == 22 && std::size(kLandscapePagePictures) == 26);

// The hot regions of the printer picture 2067 over the source trays (the
// values are the trays' choices); the output-tray table has none.
constexpr uint32_t kRegionModel = 96;
constexpr PreviewRegionShift kNoShifts[1] = {};
constexpr PreviewRegion kSourceTrayRegions[] = {
    {kRegionModel, {69, 57, 135, 70}, 0, 2, 0, 0, 0, kNoShifts},
    {kRegionModel, {69, 71, 135, 84}, ITEM_qdmSourceOptionType1Step, 3, 0, 0, 0, kNoShifts},
    {kRegionModel, {69, 85, 135, 98}, ITEM_qdmSourceOptionType1Step, 5, ITEM_qdm1StepOptionNum, 0, 2, kNoShifts},
    {kRegionModel, {79, 31, 130, 55}, 0, 8, 0, 0, 0, kNoShifts},
    {},
};
constexpr PreviewRegion kOutputTrayRegions[] = {
    {},
};

bool listed(const uint16_t* first, const uint16_t* last, uint16_t id) {
    for (; first != last; ++first)
        if (*first == id) return true;
    return false;
}

const void* first_choice(const ModelNode* node) {
    if (node == nullptr || !MdlIsChoiceType(MdlReadU16(node, MDL_NODE_TYPE))) return nullptr;
    return MdlReadRef(node, MDL_NODE_VALUES);
}

// A bitmap's own size from its resource header, without making a GDI
// object; false when the bitmap or its header is missing.
bool bitmap_size(DriverContext* ctx, uint16_t pictureId, int* width, int* height) {
    HMODULE module = PgFindBitmapModule(ctx, pictureId);
    HRSRC info = module != nullptr ? FindResourceW(module, MAKEINTRESOURCEW(pictureId), RT_BITMAP) : nullptr;
    if (info == nullptr || SizeofResource(module, info) < sizeof(BITMAPINFOHEADER)) return false;
    HGLOBAL data = LoadResource(module, info);
    const auto* header = static_cast<const BITMAPINFOHEADER*>(data != nullptr ? LockResource(data) : nullptr);
    if (header == nullptr || header->biSize < sizeof(BITMAPINFOHEADER) || header->biWidth <= 0 ||
        header->biHeight == 0 || header->biHeight == INT32_MIN)
        return false;
    *width = header->biWidth;
    *height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    return true;
}

int64_t item_value(DriverContext* ctx, uint16_t itemId) { return OptGetItemValue(ctx, itemId, nullptr); }

void reset_adjustment(UiWorkArea* ui) {
    for (int32_t& v : ui->colourAdjust) v = kUnchanged;
}

// Event 7 for a page picture: the overlay modules paint the stamp on it.
void raise_paint_preview(DriverContext* ctx, ControlRecord* control, uint16_t pictureId, HDC dc, const RECT* rect) {
    const bool portrait = PgIsPortraitPagePicture(pictureId) != 0;
    RECT area{};
    if (rect != nullptr)
        area = {0, 0, rect->right - rect->left, rect->bottom - rect->top};
    else if (control->window != nullptr)
        GetClientRect(control->window, &area);
    const PictureLayoutRow* table = PgGetPictureLayoutTable();
    const PictureLayoutRow* row = PgFindPictureLayout(pictureId);
    ModuleEventPaintPreview arg{};
    arg.control = control;
    arg.width = portrait ? kPortraitAreaWidth : kLandscapeAreaWidth;
    arg.height = portrait ? kPortraitAreaHeight : kLandscapeAreaHeight;
    arg.pictureData = dc;
    arg.rect = &area;
    arg.index = row != nullptr ? static_cast<int32_t>(row - table) : 0;
    OptBroadcastModuleEvent(ctx, OPT_EVENT_PAINT_PREVIEW, &arg);
}

}  // namespace

// ---------------------------------------------------------------- device contexts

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

// ---------------------------------------------------------------- one picture

void PgDrawPicture(DriverContext* ctx, DialogRecord* page, ControlRecord* control, HWND window, const RECT* rect,
                   uint16_t pictureId, uint32_t flags, int32_t externalTarget) {
    UiWorkArea* ui = PgGetDrawState(ctx);
    if (ui == nullptr || pictureId == 0) return;
    RECT area{};
    if (window != nullptr) {
        GetClientRect(window, &area);
    } else if (rect != nullptr) {
        area = *rect;
        flags |= kCentred;
    } else {
        return;
    }
    const PictureLayoutRow* row = PgFindPictureLayout(pictureId);
    int x = 0;
    int y = 0;
    if (row != nullptr) {
        x += row->offsetX;
        y += row->offsetY;
        flags |= row->alignFlags;
    }
    if ((flags & PG_DRAW_FILL) != 0) {
        int width = 0;
        int height = 0;
        if (!bitmap_size(ctx, pictureId, &width, &height)) return;  // nothing to draw
        area = {0, 0, width, height};
    }
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    if ((flags & PG_DRAW_RIGHT) != 0) x += width;
    else if ((flags & PG_DRAW_CENTRE_X) != 0) x += width / 2;
    if ((flags & PG_DRAW_BOTTOM) != 0) y += height;
    else if ((flags & PG_DRAW_CENTRE_Y) != 0) y += height / 2;

    HDC dc = PgGetControlDc(ctx, window);
    if (dc == nullptr) return;
    const COLORREF backColour = ui->pictureBackColour;
    if (row != nullptr && row->kind == 3) ui->pictureBackColour = row->colour;
    if (row != nullptr && row->backgroundPictureId != 0) {
        // Under an OR drawing the background is ANDed in as well.
        const uint32_t under = flags | kBackgroundFlags | ((flags & PG_DRAW_OR) != 0 ? PG_DRAW_AND : 0);
        PgDrawBitmap(ctx, page, control, dc, &area, x, y, MAKEINTRESOURCEW(row->backgroundPictureId), under,
                     externalTarget);
        flags |= kOverBackgroundFlags;
    }
    if (ui->adjustNextPicture != 0) {
        PgDrawAdjustedPicture(ctx, dc, &area, x, y, pictureId, flags);
        ui->adjustNextPicture = 0;
    } else {
        PgDrawBitmap(ctx, page, control, dc, &area, x, y, MAKEINTRESOURCEW(pictureId), flags, externalTarget);
    }
    PgReleaseControlDc(ctx, window, dc);
    ui->pictureBackColour = backColour;
}

// ---------------------------------------------------------------- a picture control

void PgPaintPicture(DriverContext* ctx, DialogRecord* page, ControlRecord* control, HDC dc, const RECT* rect) {
    UiWorkArea* ui = PgGetDrawState(ctx);
    if (ui == nullptr || control == nullptr) return;
    const ModelNode* node = control->node;
    const void* choice = first_choice(node);
    if (choice == nullptr) return;
    if (dc != nullptr && rect == nullptr) return;  // an item's DC needs its rectangle
    const COLORREF backColour = ui->pictureBackColour;
    const HDC outerDc = ui->externalDc;
    const bool pickOne = MdlBaseFeatureType(MdlReadU16(node, MDL_NODE_TYPE)) == MDL_TYPE_PICKONE;
    const bool onlyCurrent = pickOne && control->linkedId == 0;
    const int64_t current = onlyCurrent ? PrnGetControlItemValue(ctx, control) : 0;

    uint32_t flags = 0;
    if (const ControlMember* m = PgGetControlMember(control, kMemberColourSample)) {
        const auto* sample = reinterpret_cast<const ControlMemberItems*>(m);
        for (size_t i = 0; i < std::size(sample->items); ++i) {
            const uint16_t item = sample->items[i];
            ui->colourAdjust[i] =
                kUnchanged + (item != 0 ? static_cast<int32_t>(OptGetItemUiValueById(ctx, item, nullptr)) : 0);
        }
        flags |= PG_DRAW_FILL;
    }
    if (dc != nullptr)
        ui->externalDc = dc;
    else if (PgGetControlMember(control, kMemberPreview) != nullptr)
        ui->pictureBackColour = kPreviewBackColour;

    PgBeginOffscreen(ctx);
    bool previewRaised = false;
    for (; choice != nullptr; choice = OptGetNextChoice(node, static_cast<const ChoiceRecord*>(choice))) {
        const ChoiceRule* rules = nullptr;
        const uint16_t picture = PrnResolveControlValueNode(node, choice, &rules);
        if (picture == 0) break;
        if (onlyCurrent && picture != current) continue;
        uint32_t drawFlags = flags;
        ModuleEventPicture brightness{control, picture, kNoBrightness};
        OptBroadcastModuleEvent(ctx, OPT_EVENT_PICTURE_BRIGHTNESS, &brightness);
        if (brightness.value != kNoBrightness) {
            reset_adjustment(ui);
            ui->colourAdjust[0] = kUnchanged + static_cast<int32_t>(brightness.value);
            drawFlags |= PG_DRAW_FILL;
            ui->adjustNextPicture = 1;
        }
        if (rules != nullptr && MdlIsChoiceExcluded(node, picture, ctx) != 0) {
            ui->adjustNextPicture = 0;  // the mark was for this picture only
            continue;
        }
        if (dc != nullptr)
            PgDrawPicture(ctx, page, control, nullptr, rect, picture, drawFlags, 1);
        else
            PgDrawPicture(ctx, page, control, control->window, nullptr, picture, drawFlags, 0);
        if (!previewRaised && (PgIsPortraitPagePicture(picture) != 0 || PgIsLandscapePagePicture(picture) != 0)) {
            previewRaised = true;
            raise_paint_preview(ctx, control, picture, dc, rect);
        }
        if (pickOne) break;
        flags = PG_DRAW_OVER;
    }
    if (dc != nullptr) {
        PgEndOffscreen(ctx, nullptr, rect);
        ui->externalDc = outerDc;
    } else {
        PgEndOffscreen(ctx, control->window, nullptr);
    }
    reset_adjustment(ui);
    ui->adjustNextPicture = 0;
    ui->pictureBackColour = backColour;
}

// ---------------------------------------------------------------- tables

const PictureLayoutRow* PgFindPictureLayout(uint16_t pictureId) {
    if (pictureId == 0) return nullptr;
    for (const PictureLayoutRow* row = PgGetPictureLayoutTable(); row->pictureId != 0; ++row)
        if (row->pictureId == pictureId) return row;
    return nullptr;
}

const PreviewRegion* PgGetPreviewRegionTable(uint32_t) { return kSourceTrayRegions; }
const PreviewRegion* PgGetPreviewRegionTable2(uint32_t) { return kOutputTrayRegions; }

const PreviewRegion* PgHitTestPreview(DriverContext* ctx, RECT* out, const POINT* point,
                                      const PreviewRegion* table) {
    if (point == nullptr || table == nullptr) return nullptr;
    for (const PreviewRegion* region = table; region->value != 0; ++region) {
        if (region->conditionItem != 0 && item_value(ctx, region->conditionItem) != 1) continue;
        if (region->matchItem != 0 && item_value(ctx, region->matchItem) != region->matchValue) continue;
        RECT r = region->rect;
        for (const PreviewRegionShift* s = region->shifts; s != nullptr && s->itemId != 0; ++s)
            if (item_value(ctx, s->itemId) == 1) OffsetRect(&r, s->dx, s->dy);
        const LONG x = point->x;
        const LONG y = point->y;
        // A negative x counts from the picture's right edge, as the region does.
        const bool across = x >= 0 ? r.left <= x && x < r.right : r.right <= x && x < r.left;
        if (!across || y < r.top || y >= r.bottom) continue;
        if (out != nullptr) *out = r;
        return region;
    }
    return nullptr;
}

int PgIsPortraitPagePicture(uint16_t pictureId) {
    return listed(std::begin(kPortraitPagePictures), std::end(kPortraitPagePictures), pictureId) ? 1 : 0;
}

int PgIsLandscapePagePicture(uint16_t pictureId) {
    return listed(std::begin(kLandscapePagePictures), std::end(kLandscapePagePictures), pictureId) ? 1 : 0;
}

// ---------------------------------------------------------------- context help

void PgShowContextHelp(HWND dialog, HWND control, UINT message) {
    auto* ctx = reinterpret_cast<DriverContext*>(dialog != nullptr ? GetWindowLongPtrW(dialog, DWLP_USER) : 0);
    if (ctx == nullptr || ctx->work == nullptr || control == nullptr) return;
    DialogRecord* page = PrnFindPageByWindow(ctx, dialog);
    ControlRecord* c = page != nullptr ? PrnFindControlByWindow(ctx, page, control) : nullptr;
    if (c == nullptr || (c->state & 0x3) != 0) return;  // unknown or hidden
    // {control id, help context id} pairs ended by {0, 0}, as WinHelp reads them.
    const DWORD ids[4] = {c->controlId, c->helpId, 0, 0};
    const ULONG_PTR data = reinterpret_cast<ULONG_PTR>(ids);
    if (message == WM_HELP) {
        WinHelpW(control, PrnGetHelpFilePath(ctx), HELP_WM_HELP, data);
        return;
    }
    WinHelpW(c->type == CTL_GROUP ? dialog : control, PrnGetHelpFilePath(ctx), HELP_CONTEXTMENU, data);
}

// ---------------------------------------------------------------- small routines

void PgGetTextExtent(HDC dc, const WCHAR* text, SIZE* out) {
    if (out == nullptr) return;
    *out = SIZE{};
    if (text != nullptr) {
        GetTextExtentPoint32W(dc, text, lstrlenW(text), out);
        return;
    }
    TEXTMETRICW metrics{};
    if (GetTextMetricsW(dc, &metrics)) *out = SIZE{metrics.tmAveCharWidth, metrics.tmHeight};
}

UINT PgCommandNotifyCode(WPARAM wParam, LPARAM) { return HIWORD(wParam); }

int PgIsCommandFrom(WPARAM, LPARAM lParam, HWND window) { return reinterpret_cast<HWND>(lParam) == window ? 1 : 0; }
