// The overlays of the page pictures: the stamp (a text or an image, placed,
// turned, framed or tiled as set) and, on the two previews of the
// copy-protect dialog, the copy-protect pattern, painted over the picture
// as the printer will add them to the page.
//
// Both draw into the context's off-screen buffer (UiWorkArea, pg_draw.h)
// while PgPaintPicture composes a page picture, through an overlay bitmap
// of their own that they free before they return; nothing reaches the
// screen before the picture does. The page is scaled to the preview so
// that its shorter side is 50 pixels. Reads option items and the model's
// defaults; writes nothing but pixels. Sheet thread only.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "model/mdl_query.h"
#include "option/opt_helpers.h"
#include "pg_controls.h"
#include "pg_draw.h"
#include "pg_surface.h"
#include "pg_trig_tables_gen.h"

namespace {

static_assert(PREVIEW_SINE_COUNT == 360 && PREVIEW_COSINE_COUNT == 360);

constexpr uint16_t kMemberPreview = 8;
constexpr uint16_t kPrintedPreview = 2931;  // the printed page: a tint
constexpr uint16_t kCopiedPreview = 2943;   // a copy of it: the text pattern

// The stamp member's slots (index into ControlMemberPreview::slots).
enum StampSlot {
    SLOT_TEXT = 0,
    SLOT_FONT_NAME = 1,
    SLOT_FONT_STYLE = 2,
    SLOT_EFFECT = 3,
    SLOT_COLOUR = 4,
    SLOT_DENSITY = 5,
    SLOT_ANGLE = 6,
    SLOT_FONT_POINT = 7,
    SLOT_IMAGE = 8,
    SLOT_IMAGE_SCALE = 9,
    SLOT_POSITION = 10,
    SLOT_TILE = 11,
    SLOT_OPAQUE = 12,
    SLOT_PAGE = 13,  // not drawn
    SLOT_COUNT = 14,
};
static_assert(SLOT_COUNT == std::size(ControlMemberPreview{}.slots));

constexpr int32_t kKindText = 1;
constexpr int32_t kKindImage = 2;
constexpr int32_t kEffectFrame = 1;
constexpr int32_t kEffectCircle = 2;
constexpr int32_t kEffectOutline = 3;
constexpr int32_t kStyleBold = 1;
constexpr int32_t kStyleItalic = 2;
constexpr int32_t kStyleBoldItalic = 3;
constexpr int32_t kPreviewShortSide = 50;   // pixels of the paper's shorter side
constexpr int32_t kPointsPerInch = 72;
constexpr int32_t kLinePitchUnit = 70;      // pattern line pitch units per preview pixel
constexpr int32_t kCircleMargin = 12;       // added to the circled box's larger side
constexpr int32_t kStampGreySteps = 100;    // density 0..100 percent
constexpr int32_t kPatternGreySteps = 5;    // density 0..5
constexpr LONG kReversedEscapement = 1800;  // tenths of a degree
constexpr int32_t kTextChars = 1025;        // the longest text item (wdmWmImage, 521) fits
constexpr DWORD kRopAndBrush = 0xA000C9;    // DPa
constexpr DWORD kRopOrBrush = 0xFA0089;     // DPo
constexpr uint32_t kTileBit = 0x40;         // bit 6 of the position byte is the tile switch

// Colour codes: the channels set to 255 over the density grey (other codes
// keep the grey). Bit 0 red, bit 1 green, bit 2 blue.
constexpr uint8_t kColourChannels[] = {
    0,      // 0 grey
    1,      // 1 red
    2,      // 2 green
    4,      // 3 blue
    2 | 4,  // 4 green and blue
    1 | 4,  // 5 red and blue
    1 | 2,  // 6 red and green
};

// Position codes: where the box goes in the overlay, as fractions of the
// free room (0 left or top, 1 centre, 2 right or bottom). Other codes: the
// top left.
struct PositionRow {
    uint32_t code;
    uint8_t across;
    uint8_t down;
};
constexpr PositionRow kPositions[] = {
    {0, 1, 1},   // centre
    {2, 1, 0},   // top centre
    {4, 2, 0},   // top right
    {8, 0, 2},   // bottom left
    {16, 1, 2},  // bottom centre
    {32, 2, 2},  // bottom right
};

int64_t item_value(DriverContext* ctx, uint16_t itemId) {
    return itemId != 0 ? OptGetItemValue(ctx, itemId, nullptr) : 0;
}

int32_t item_i32(DriverContext* ctx, uint16_t itemId) { return static_cast<int32_t>(item_value(ctx, itemId)); }

// A text item's value (empty for no item or a kind that is no text).
void item_text(DriverContext* ctx, uint16_t itemId, WCHAR (&out)[kTextChars]) {
    std::memset(out, 0, sizeof out);
    const ItemRecord* item = itemId != 0 ? OptFindItem(ctx, itemId) : nullptr;
    if (item == nullptr || OptGetItemText(ctx, item, out) == nullptr) std::memset(out, 0, sizeof out);
    out[kTextChars - 1] = 0;
}

int text_length(const WCHAR* text) {
    int n = 0;
    while (n < kTextChars - 1 && text[n] != 0) ++n;
    return n;
}

COLORREF preview_colour(int32_t code, int32_t density, int32_t steps) {
    const int32_t grey = std::clamp(MulDiv(255, steps - density, steps), 0, 255);
    const uint8_t set = code >= 0 && code < static_cast<int32_t>(std::size(kColourChannels)) ? kColourChannels[code] : 0;
    const int r = (set & 1) != 0 ? 255 : grey;
    const int g = (set & 2) != 0 ? 255 : grey;
    const int b = (set & 4) != 0 ? 255 : grey;
    return RGB(r, g, b);
}

// The paper's shorter side in dots (S) and the resolution (R).
void page_scale(DriverContext* ctx, int64_t* shortSide, int64_t* resolution) {
    const int64_t width = item_value(ctx, ITEM_qdmDstPaperWidthDot);
    const int64_t length = item_value(ctx, ITEM_qdmDstPaperLengthDot);
    *shortSide = std::min(width, length);
    *resolution = item_value(ctx, ITEM_qdmDstResolutionW);
}

// S / R, the divisor of the stamp's font height; 0 when the paper's shorter
// side is under an inch (or the page has no size or resolution): then
// neither the stamp nor the copy-protect text is drawn.
int64_t inch_divisor(int64_t shortSide, int64_t resolution) {
    if (shortSide <= 0 || resolution <= 0) return 0;
    return shortSide / resolution;
}


// An object selected into a DC for a scope, deleted after (unless stock).
struct Selected {
    HDC dc = nullptr;
    HGDIOBJ object = nullptr;
    HGDIOBJ old = nullptr;
    Selected(HDC d, HGDIOBJ o) : dc(d), object(o) {
        if (dc != nullptr && object != nullptr) old = SelectObject(dc, object);
    }
    ~Selected() {
        if (dc != nullptr && old != nullptr) SelectObject(dc, old);
        if (object != nullptr) DeleteObject(object);
    }
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;
};

// The font of the preview: the dialog's font with the face, height,
// escapement and style the items give.
struct FontItems {
    uint16_t faceName;
    uint16_t points;
    uint16_t angle;
    uint16_t style;
};

LOGFONTW dialog_font(const ControlRecord* control) {
    LOGFONTW lf{};
    HFONT font = nullptr;
    if (control->window != nullptr) {
        HWND dialog = GetParent(control->window);
        if (dialog != nullptr) font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
        if (font == nullptr) font = reinterpret_cast<HFONT>(SendMessageW(control->window, WM_GETFONT, 0, 0));
    }
    if (font == nullptr) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    if (font == nullptr || GetObjectW(font, sizeof lf, &lf) != static_cast<int>(sizeof lf)) lf = LOGFONTW{};
    return lf;
}

LOGFONTW preview_font(DriverContext* ctx, const ControlRecord* control, const FontItems& items, int64_t divisor) {
    LOGFONTW lf = dialog_font(control);
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfPitchAndFamily = 0;
    WCHAR face[kTextChars];
    item_text(ctx, items.faceName, face);
    std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
    std::memcpy(lf.lfFaceName, face, sizeof(WCHAR) * (std::size(lf.lfFaceName) - 1));
    if (items.points != 0)
        lf.lfHeight = static_cast<LONG>(MulDiv(item_i32(ctx, items.points), kPreviewShortSide, kPointsPerInch) / divisor);
    const int32_t angle = item_i32(ctx, items.angle);
    if (items.angle != 0) lf.lfEscapement = angle * 10;
    if (lf.lfHeight <= 2 && angle != 0)
        lf.lfHeight = 3;
    else if (lf.lfHeight <= 1)
        lf.lfHeight = 2;
    const int32_t style = item_i32(ctx, items.style);
    if (style == kStyleBold || style == kStyleBoldItalic) lf.lfWeight = FW_BOLD;
    if (style == kStyleItalic || style == kStyleBoldItalic) lf.lfItalic = 1;
    return lf;
}

// The angle index v of an angle in degrees: (360 - angle) mod 360.
int32_t angle_index(int32_t degrees) {
    const int32_t a = ((degrees % 360) + 360) % 360;
    return (360 - a) % 360;
}

POINT turn(POINT p, int32_t v) {
    const int32_t s = PreviewSine[v];
    const int32_t c = PreviewCosine[v];
    return POINT{(c * p.x - s * p.y) / 100, (s * p.x + c * p.y) / 100};
}

// The text's box: its extent widened to the characters' ABC widths (the
// overhangs of the first and last characters counted). False for an empty
// extent.
bool text_box(HDC dc, const WCHAR* text, int length, SIZE* box) {
    SIZE extent{};
    if (length <= 0 || !GetTextExtentPoint32W(dc, text, length, &extent) || extent.cx <= 0 || extent.cy <= 0)
        return false;
    LONG sum = 0;
    ABC first{}, last{};
    for (int i = 0; i < length; ++i) {
        ABC abc{};
        if (!GetCharABCWidthsW(dc, text[i], text[i], &abc)) abc = ABC{0, 0, 0};
        sum += abc.abcA + static_cast<LONG>(abc.abcB) + abc.abcC;
        if (i == 0) first = abc;
        last = abc;
    }
    LONG cx = std::max<LONG>(extent.cx, sum);
    if (first.abcA < 0) cx += -first.abcA;
    if (last.abcC < 0) cx += -last.abcC;
    *box = SIZE{cx, extent.cy};
    return true;
}

// The box corners P0..P3 and the text origin P4, turned and placed, and
// the placed box's size.
struct Box {
    POINT p[5];
    LONG width;
    LONG height;
};

// Turns P1..P4 about the origin and moves all five so that the smallest x
// and y are 0; the size is then the largest x and y.
Box turned_box(LONG cx, LONG cy, POINT origin, int32_t v) {
    Box b{{{0, 0}, {0, cy}, {cx, cy}, {cx, 0}, origin}, 0, 0};
    for (int i = 1; i < 5; ++i) b.p[i] = turn(b.p[i], v);
    LONG minX = b.p[0].x, minY = b.p[0].y;
    for (const POINT& q : b.p) {
        minX = std::min(minX, q.x);
        minY = std::min(minY, q.y);
    }
    for (POINT& q : b.p) {
        q.x -= minX;
        q.y -= minY;
        b.width = std::max(b.width, q.x);
        b.height = std::max(b.height, q.y);
    }
    return b;
}

// The circled box: a square of side max(cx, cy) + 12 with the box in its
// middle, turned about the square's centre.
Box circled_box(LONG cx, LONG cy, POINT origin, int32_t v) {
    const LONG side = std::max(cx, cy) + kCircleMargin;
    Box b{{{0, 0}, {0, cy}, {cx, cy}, {cx, 0}, origin}, side, side};
    const LONG dx = side / 2 - cx / 2;
    const LONG dy = side / 2 - cy / 2;
    for (POINT& q : b.p) {
        POINT t = turn(POINT{q.x + dx - side / 2, q.y + dy - side / 2}, v);
        q = POINT{t.x + side / 2, t.y + side / 2};
    }
    return b;
}

// The box's place in an overlay of width x height by the position code.
POINT placed(uint32_t code, LONG width, LONG height, LONG boxWidth, LONG boxHeight) {
    for (const PositionRow& row : kPositions) {
        if (row.code != code) continue;
        const LONG freeX = width - boxWidth;
        const LONG freeY = height - boxHeight;
        const LONG x = row.across == 0 ? 0 : row.across == 1 ? width / 2 - boxWidth / 2 : freeX;
        const LONG y = row.down == 0 ? 0 : row.down == 1 ? height / 2 - boxHeight / 2 : freeY;
        return POINT{x, y};
    }
    return POINT{0, 0};
}

// The colour drawn in; when the overlay cannot show it (GetNearestColor
// differs), the drawing goes black into a white detour bitmap, which the
// colour's brush combines into the overlay at the end.
struct Ink {
    COLORREF colour = 0;
    PgSurface detour;
    HDC dc = nullptr;  // where the text and frames go
    bool start(HDC overlay, COLORREF c, int width, int height) {
        colour = c;
        dc = overlay;
        if (GetNearestColor(overlay, c) == c) return true;
        if (!detour.make(overlay, width, height)) return false;
        PatBlt(detour.dc, 0, 0, width, height, WHITENESS);
        dc = detour.dc;
        return true;
    }
    bool detoured() const { return detour.dc != nullptr; }
    COLORREF drawn() const { return detoured() ? RGB(0, 0, 0) : colour; }
    // The detour into the overlay: over what the overlay shows (the text
    // cut out, then its colour put in), or onto white (the colour ANDed in).
    void combine(HDC overlay, int width, int height, bool over) {
        if (!detoured()) return;
        Selected brush(detour.dc, CreateSolidBrush(colour));
        if (over) {
            BitBlt(overlay, 0, 0, width, height, detour.dc, 0, 0, SRCAND);
            PatBlt(detour.dc, 0, 0, width, height, DSTINVERT);
            PatBlt(detour.dc, 0, 0, width, height, kRopAndBrush);
            BitBlt(overlay, 0, 0, width, height, detour.dc, 0, 0, SRCPAINT);
        } else {
            PatBlt(detour.dc, 0, 0, width, height, kRopOrBrush);
            BitBlt(overlay, 0, 0, width, height, detour.dc, 0, 0, SRCAND);
        }
    }
};

// The overlay's area: W x H inside the event's area, centred on rect.
struct Area {
    int width;
    int height;
    int x0;
    int y0;
};

bool overlay_area(int32_t width, int32_t height, const RECT* rect, int dx, int dyPortrait, int dyLandscape, Area* out) {
    const int w = width - 2;
    const int h = height - 2;
    if (w <= 0 || h <= 0) return false;
    const int cx = (rect->left + rect->right) / 2;
    const int cy = (rect->top + rect->bottom) / 2;
    *out = Area{w, h, cx - w / 2 - dx, cy - h / 2 - (w < h ? dyPortrait : dyLandscape)};
    return true;
}

// ---------------------------------------------------------------- the stamp

const ControlMemberPreview* stamp_member(const ControlRecord* control) {
    const ControlMember* m = PgGetControlMember(control, kMemberPreview);
    return m != nullptr ? reinterpret_cast<const ControlMemberPreview*>(m) : nullptr;
}

void draw_text_stamp(DriverContext* ctx, const ControlRecord* control, const uint16_t* slot, HDC overlay,
                     const Area& area, int64_t divisor, bool opaque) {
    const COLORREF colour = preview_colour(item_i32(ctx, slot[SLOT_COLOUR]), item_i32(ctx, slot[SLOT_DENSITY]),
                                           kStampGreySteps);
    Ink ink;
    if (!ink.start(overlay, colour, area.width, area.height)) return;
    HDC dc = ink.dc;
    SetTextColor(dc, ink.drawn());
    SetBkMode(dc, TRANSPARENT);
    Selected pen(dc, CreatePen(PS_SOLID, 1, ink.drawn()));
    const LOGFONTW lf = preview_font(
        ctx, control, FontItems{slot[SLOT_FONT_NAME], slot[SLOT_FONT_POINT], slot[SLOT_ANGLE], slot[SLOT_FONT_STYLE]},
        divisor);
    Selected font(dc, CreateFontIndirectW(&lf));
    const int32_t effect = item_i32(ctx, slot[SLOT_EFFECT]);
    WCHAR text[kTextChars];
    item_text(ctx, slot[SLOT_TEXT], text);
    const int length = text_length(text);
    SIZE size{};
    if (text_box(dc, text, length, &size)) {
        const LONG cx = size.cx + 2;
        const LONG cy = size.cy + 10;
        const int32_t v = angle_index(item_i32(ctx, slot[SLOT_ANGLE]));
        const POINT origin{1, 5};
        const Box box = effect == kEffectCircle ? circled_box(cx, cy, origin, v) : turned_box(cx, cy, origin, v);
        if (effect == kEffectOutline) BeginPath(dc);
        auto draw_at = [&](LONG x, LONG y) {
            TextOutW(dc, x + box.p[4].x, y + box.p[4].y, text, length);
            if (effect == kEffectFrame) {
                POINT frame[5];
                for (int i = 0; i < 4; ++i) frame[i] = POINT{box.p[i].x + x, box.p[i].y + y};
                frame[4] = frame[0];
                Polyline(dc, frame, 5);
            } else if (effect == kEffectCircle) {
                const int right = x + box.width;
                const int middle = y + box.height / 2;
                Arc(dc, x, y, x + box.width, y + box.height, right, middle, right, middle);
            }
        };
        if (item_value(ctx, slot[SLOT_TILE]) == 1) {
            for (LONG y = 0; y < area.height; y += box.height + 1)
                for (LONG x = 0; x < area.width; x += box.width + 1) draw_at(x, y);
        } else {
            const uint32_t code = static_cast<uint32_t>(item_value(ctx, slot[SLOT_POSITION])) & ~kTileBit;
            const POINT at = placed(code, area.width, area.height, box.width, box.height);
            draw_at(at.x, at.y);
        }
        if (effect == kEffectOutline) {
            EndPath(dc);
            StrokePath(dc);
        }
    }
    ink.combine(overlay, area.width, area.height, opaque);
}

void draw_image_stamp(DriverContext* ctx, const uint16_t* slot, HDC overlay, const Area& area, int64_t shortSide,
                      int64_t resolution) {
    WCHAR path[kTextChars];
    item_text(ctx, slot[SLOT_IMAGE], path);
    if (path[0] == 0) return;
    int32_t fw = 0, fh = 0;
    HBITMAP image = PgLoadBitmapFile(path, &fw, &fh);
    if (image == nullptr) return;
    const int64_t scale = item_value(ctx, slot[SLOT_IMAGE_SCALE]);
    auto scaled = [&](int64_t side) {
        const int64_t n = side * scale / 100 * (resolution / 100) * kPreviewShortSide / shortSide;
        return static_cast<int>(std::clamp<int64_t>(n, side > 0 ? 1 : 0, INT32_MAX / 2));
    };
    const int w = scaled(fw);
    const int h = scaled(fh);
    HDC source = CreateCompatibleDC(overlay);
    const HGDIOBJ oldImage = source != nullptr ? SelectObject(source, image) : nullptr;
    if (source != nullptr && w > 0 && h > 0) {
        SetStretchBltMode(overlay, COLORONCOLOR);
        if (item_value(ctx, slot[SLOT_TILE]) == 1) {
            PgSurface once;
            if (once.make(overlay, w, h)) {
                SetStretchBltMode(once.dc, COLORONCOLOR);
                StretchBlt(once.dc, 0, 0, w, h, source, 0, 0, fw, fh, SRCCOPY);
                for (int y = 0; y < area.height; y += h)
                    for (int x = 0; x < area.width; x += w) BitBlt(overlay, x, y, w, h, once.dc, 0, 0, SRCCOPY);
            }
        } else {
            const uint32_t code = static_cast<uint32_t>(item_value(ctx, slot[SLOT_POSITION])) & ~kTileBit;
            const POINT at = placed(code, area.width, area.height, w, h);
            StretchBlt(overlay, at.x, at.y, w, h, source, 0, 0, fw, fh, SRCCOPY);
        }
    }
    if (source != nullptr) {
        SelectObject(source, oldImage);
        DeleteDC(source);
    }
    DeleteObject(image);
}

// ---------------------------------------------------------------- the copy-protect pattern

void draw_pattern_text(DriverContext* ctx, const ControlRecord* control, HDC dc, COLORREF drawn, const Area& area,
                       int64_t divisor) {
    SetTextColor(dc, drawn);
    SetBkMode(dc, TRANSPARENT);
    Selected pen(dc, CreatePen(PS_SOLID, 1, drawn));
    const FontItems items{ITEM_qdmCopyProtectFontName, ITEM_qdmCopyProtectFontPoint, ITEM_qdmCopyProtectAngle,
                          ITEM_qdmCopyProtectFontStyle};
    const LOGFONTW lf = preview_font(ctx, control, items, divisor);
    LOGFONTW turnedLf = lf;
    turnedLf.lfEscapement += lf.lfEscapement >= kReversedEscapement ? -kReversedEscapement : kReversedEscapement;
    HFONT font = CreateFontIndirectW(&lf);
    HFONT reversedFont = CreateFontIndirectW(&turnedLf);
    const HGDIOBJ oldFont = SelectObject(dc, font);
    const bool outline = item_value(ctx, ITEM_qdmCopyProtectFuncSelectOutline) != 0;
    WCHAR text[kTextChars];
    item_text(ctx, ITEM_qdmCopyProtectChar, text);
    const int length = text_length(text);
    SIZE size{};
    if (font != nullptr && text_box(dc, text, length, &size)) {
        const int32_t angle = item_i32(ctx, ITEM_qdmCopyProtectAngle);
        const Box box = turned_box(size.cx, size.cy, POINT{0, 0}, angle_index(angle));
        const Box reversed = turned_box(size.cx, size.cy, POINT{0, 0}, angle_index(angle + 180));
        const bool reverse = item_value(ctx, ITEM_qdmCopyProtectFuncSelectReverse) == 1;
        if (outline) BeginPath(dc);
        if (item_value(ctx, ITEM_qdmCopyProtectFuncSelectRepeat) == 1) {
            const LONG advance =
                std::max<LONG>(1, box.height + item_i32(ctx, ITEM_qdmCopyProtectLinePitch) / kLinePitchUnit);
            int row = 1;
            for (LONG y = 0; y < area.height; y += advance, ++row) {
                if (reverse && row % 2 == 0) {
                    SelectObject(dc, reversedFont != nullptr ? reversedFont : font);
                    for (LONG x = area.width; x > 0; x -= reversed.width + 1)
                        TextOutW(dc, x - box.p[4].x, y + reversed.p[4].y, text, length);
                } else {
                    SelectObject(dc, font);
                    for (LONG x = 0; x < area.width; x += box.width + 1)
                        TextOutW(dc, x + box.p[4].x, y + box.p[4].y, text, length);
                }
            }
        } else {
            const POINT at = placed(static_cast<uint32_t>(item_value(ctx, ITEM_qdmCopyProtectPosi)), area.width,
                                    area.height, box.width, box.height);
            TextOutW(dc, at.x + box.p[4].x, at.y + box.p[4].y, text, length);
        }
        if (outline) {
            EndPath(dc);
            StrokePath(dc);
        }
    }
    SelectObject(dc, oldFont);
    if (font != nullptr) DeleteObject(font);
    if (reversedFont != nullptr) DeleteObject(reversedFont);
}

}  // namespace

int32_t PgDrawWatermarkPreview(DriverContext* ctx, ControlRecord* control, int32_t width, int32_t height, HDC,
                               RECT* rect) {
    UiWorkArea* ui = PgGetUiWorkArea(ctx);
    if (ui == nullptr || control == nullptr || rect == nullptr) return 0;
    const ControlMemberPreview* member = stamp_member(control);
    if (member == nullptr || item_value(ctx, ITEM_qdmFuncSelectWaterMark) == 0) return 0;
    HDC buffer = ui->offscreenDc;
    Area area{};
    if (buffer == nullptr || !overlay_area(width, height, rect, 1, 2, 3, &area)) return 0;
    int64_t shortSide = 0, resolution = 0;
    page_scale(ctx, &shortSide, &resolution);
    const int64_t divisor = inch_divisor(shortSide, resolution);
    if (divisor == 0) return 0;  // a paper side under an inch: no stamp
    const uint16_t* slot = member->slots;
    const bool opaque = item_value(ctx, slot[SLOT_OPAQUE]) != 0;

    PgSurface overlay;
    if (!overlay.make(buffer, area.width, area.height)) return 0;
    if (opaque)
        BitBlt(overlay.dc, 0, 0, area.width, area.height, buffer, area.x0, area.y0, SRCCOPY);
    else
        PatBlt(overlay.dc, 0, 0, area.width, area.height, WHITENESS);
    const int64_t kind = item_value(ctx, ITEM_qdmWmKind);
    if (kind == kKindText)
        draw_text_stamp(ctx, control, slot, overlay.dc, area, divisor, opaque);
    else if (kind == kKindImage && slot[SLOT_IMAGE] != 0)
        draw_image_stamp(ctx, slot, overlay.dc, area, shortSide, resolution);
    BitBlt(buffer, area.x0, area.y0, area.width, area.height, overlay.dc, 0, 0, opaque ? SRCCOPY : SRCAND);
    return 1;
}

int32_t PgDrawCopyProtectPreview(DriverContext* ctx, ControlRecord* control, int32_t width, int32_t height, HDC,
                                 RECT* rect) {
    UiWorkArea* ui = PgGetUiWorkArea(ctx);
    if (ui == nullptr || control == nullptr || rect == nullptr) return 0;
    const uint16_t id = control->controlId;
    if ((id != kPrintedPreview && id != kCopiedPreview) || item_value(ctx, ITEM_qdmFuncSelectCopyProtect) == 0)
        return 0;
    HDC buffer = ui->offscreenDc;
    Area area{};
    if (buffer == nullptr || !overlay_area(width, height, rect, 2, 2, 1, &area)) return 0;

    PgSurface overlay;
    if (!overlay.make(buffer, area.width, area.height)) return 0;
    BitBlt(overlay.dc, 0, 0, area.width, area.height, buffer, area.x0, area.y0, SRCCOPY);
    const bool guard = id == kCopiedPreview && item_value(ctx, ITEM_qdmCopyProtectFuncSelectCopyGuard) != 0;
    const int32_t density = guard ? static_cast<int32_t>(MdlGetFeatureDefault(ITEM_qdmCopyProtectDensity, ctx))
                                  : item_i32(ctx, ITEM_qdmCopyProtectDensity);
    const COLORREF colour = preview_colour(item_i32(ctx, ITEM_qdmCopyProtectColor), density, kPatternGreySteps);
    Ink ink;
    if (!ink.start(overlay.dc, colour, area.width, area.height)) return 0;
    if (id == kPrintedPreview || guard) {
        Selected brush(overlay.dc, CreateSolidBrush(colour));
        PatBlt(overlay.dc, 0, 0, area.width, area.height, PATCOPY);
    }
    if (id == kCopiedPreview) {
        int64_t shortSide = 0, resolution = 0;
        page_scale(ctx, &shortSide, &resolution);
        const int64_t divisor = inch_divisor(shortSide, resolution);
        if (divisor != 0) draw_pattern_text(ctx, control, ink.dc, ink.drawn(), area, divisor);
    }
    ink.combine(overlay.dc, area.width, area.height, true);
    BitBlt(buffer, area.x0, area.y0, area.width, area.height, overlay.dc, 0, 0, SRCCOPY);
    return 1;
}
