// The page engine's own drawing and the controls that draw or show a value
// as a state: bitmaps by id drawn through an off-screen buffer, button
// faces, icons, the display palette, control device contexts and preview
// pictures, the hover tooltip; radio buttons, check boxes, push buttons,
// texts and value bitmaps; the tray labels and the stamp list refill.
//
// The drawing state of a context lives in its UiWorkArea (pg_engine.h:
// the off-screen buffer, the picture colours, externalDc). Everything here
// runs on the sheet's thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pg_engine.h"

// ================================================================ pg_draw.cpp

// The context's engine state with its picture colours set on first use
// (pictureBackColour COLOR_BTNFACE, colourAdjust 50 each); null as
// PgGetUiWorkArea.
UiWorkArea* PgGetDrawState(DriverContext* ctx);

// Drawing flags of PgDrawBitmap (ORed from the caller and the picture's
// layout). The anchor flags move the anchor point by the bitmap's size.
constexpr uint32_t PG_DRAW_OVER = 0x1;        // over what the rectangle shows (no background fill)
constexpr uint32_t PG_DRAW_FILL = 0x2;        // opaque at its own size, stretched to the control at the end
constexpr uint32_t PG_DRAW_COPY = 0x4;        // no mask: SRCCOPY onto a copy of the target
constexpr uint32_t PG_DRAW_CENTRE_X = 0x10;   // the anchor x is the bitmap's horizontal centre
constexpr uint32_t PG_DRAW_RIGHT = 0x20;      // the anchor x is the bitmap's right edge
constexpr uint32_t PG_DRAW_CENTRE_Y = 0x40;   // the anchor y is the bitmap's vertical centre
constexpr uint32_t PG_DRAW_BOTTOM = 0x80;     // the anchor y is the bitmap's bottom edge
constexpr uint32_t PG_DRAW_OR = 0x1000;       // no mask: SRCPAINT onto a copy of the target
constexpr uint32_t PG_DRAW_AND = 0x2000;      // no mask: SRCAND onto a copy of the target
constexpr uint32_t PG_DRAW_MERGEPAINT = 0x4000;  // no mask: MERGEPAINT onto a copy of the target

// Draws one bitmap into rect of target at the anchor (x, y), which is
// relative to rect's top-left corner and moved by the anchor flags. bitmap
// is a resource id (MAKEINTRESOURCEW, found through the bitmap range
// table), a .bmp file path when its second character is ':', else a bitmap
// name of the second resource module. While an off-screen buffer is active
// (PgBeginOffscreen) the first drawing makes the buffer from the target's
// rectangle and every drawing goes there, the rectangle moved to the
// origin. The bitmap is drawn opaque: over a copy of the target under
// PG_DRAW_OVER, over the work area's pictureBackColour otherwise;
// PG_DRAW_COPY, PG_DRAW_AND, PG_DRAW_MERGEPAINT and PG_DRAW_OR combine it
// with a copy of the target by their raster operation. Under PG_DRAW_FILL
// a resource bitmap is copied at its own size to the target's origin and
// the buffer is stretched at PgEndOffscreen; a file bitmap is stretched
// to the rectangle at once. externalTarget 1: the target is not the
// control's own window. Answers 1 when the bitmap was drawn; 0 for a null
// target or rectangle, a missing bitmap or a failed GDI step (nothing
// further drawn).
int PgDrawBitmap(DriverContext* ctx, DialogRecord* page, ControlRecord* control, HDC target, const RECT* rect,
                 int32_t x, int32_t y, LPCWSTR bitmap, uint32_t flags, int32_t externalTarget);

// Off-screen composition of one paint of one control: Begin marks the
// buffer wanted (made by the first drawing); End copies it to rect (or the
// window's client rectangle) of the control's DC (PgGetControlDc) -
// stretched from the filled size when a PG_DRAW_FILL drawing went in -
// and frees it. End does nothing when both arguments are null or no
// buffer is active; both reset the filled state.
void PgBeginOffscreen(DriverContext* ctx);
void PgEndOffscreen(DriverContext* ctx, HWND window, const RECT* rect);

// Bitmaps by id: the first row of the bitmap range table that holds the id
// names the module (the UI resource module or the second one). Null for an
// id outside every range, a module that is not loaded or a missing bitmap.
HBITMAP PgLoadBitmapById(DriverContext* ctx, int32_t id);
// The bitmap's resource data (LoadResource of RT_BITMAP), the same rules.
HGLOBAL PgLoadBitmapResource(DriverContext* ctx, int32_t id);
// The module that holds bitmap id (see above), or null.
HMODULE PgFindBitmapModule(DriverContext* ctx, int32_t id);
// A named bitmap of the second resource module, or null.
HBITMAP PgLoadNamedBitmap(DriverContext* ctx, LPCWSTR name);

// The stamp over a page picture of width x height pixels painted into rect
// (the picture control's DC): nothing without a stamp member on control or
// while stamp printing is off. 1 when painted.
int32_t PgDrawWatermarkPreview(DriverContext* ctx, ControlRecord* control, int32_t width, int32_t height, HDC dc,
                               RECT* rect);
// The copy-protect pattern on the printed-page (2931) or copied-page (2943)
// preview; nothing for other controls or while copy protection is off.
int32_t PgDrawCopyProtectPreview(DriverContext* ctx, ControlRecord* control, int32_t width, int32_t height, HDC dc,
                                 RECT* rect);

// Icon id of the UI resource module drawn at (x, y) of dc, or at (0, 0) of
// the window's DC; nothing without the icon or the DC.
void PgDrawIcon(DriverContext* ctx, HDC dc, int x, int y, uint16_t id);
void PgDrawIconInWindow(DriverContext* ctx, HWND window, uint16_t id);

// The display palette: whether the display is palette-based is found once
// (the "DISPLAY" DC's nearest colour of 0xFF3333 differs) and kept for the
// process. Null dc: answers that flag (0 or 1) as the handle's value. Not
// palette-based: nothing, null. index >= 0: the shared 256-entry palette's
// entry index := colour, null. index < 0: a palette of the shared entries
// is selected into dc and realized; answers the palette selected before
// (the caller selects it back and deletes the made one).
HPALETTE PgDisplayPalette(HDC dc, int32_t index, COLORREF colour);
int32_t PgIsPaletteDisplay();

// The face of an owner-drawn button, spin or slider arrow (style 2: two
// nested frames, raised or pressed) filled with COLOR_BTNFACE; with a
// window its caption too: the work area's button label (PrnGetButtonLabelString:
// 0 "...", 0xFFFF empty), "<" and ">" as filled triangles, other
// texts centred and word-broken, embossed when the window is disabled; a
// focus rectangle 2 pixels inside when focused. Answers the caption's width
// in pixels (0 without a window or caption).
int PgDrawButtonFace(DriverContext* ctx, DialogRecord* page, ControlRecord* control, HWND window, HDC dc,
                     const RECT* rect, uint32_t style, int32_t pressed, int32_t focused);

// Colour adjustment of the brightness and contrast sample: colourAdjust
// (each value + 50; 50 = unchanged) applied to one colour, integer
// arithmetic truncating toward zero; grey 1 gives R = G = B = the
// luminance (monochrome models).
COLORREF PgAdjustColour(DriverContext* ctx, COLORREF colour, int32_t grey);

// Draws resource picture pictureId transparently over rect of dc at the
// anchor, its colour table passed through PgAdjustColour under
// PG_DRAW_FILL; flags 0 draw nothing. Clears nothing: the caller resets
// adjustNextPicture.
void PgDrawAdjustedPicture(DriverContext* ctx, HDC dc, const RECT* rect, int32_t x, int32_t y, uint16_t pictureId,
                           uint32_t flags);

// A user's .bmp file as a bitmap of the display, with its size; null for a
// file that cannot be read or is not a plain, uncompressed bitmap of 1, 4,
// 8, 16, 24 or 32 bits per pixel whose header, colour table and pixels the
// file holds (nothing is drawn from such a file, and it is never written).
HBITMAP PgLoadBitmapFile(LPCWSTR path, int32_t* width, int32_t* height);

// The common controls' version as major * 100 + minor, 0 when unknown.
int32_t PgGetCommonControlsVersion();

// Reads bytes of file into block (a GlobalAlloc block of at least that
// size) in pieces of at most 16 KiB. 0 when the file holds fewer.
int PgReadFileIntoBlock(HFILE file, HGLOBAL block, uint32_t bytes);

// The modal word of a dialog: set while the dialog runs as a modal
// sub-dialog (nested ones included, up to four deep); such a dialog never
// gets the themed tab background behind its pictures.
void PgSetDialogModal(DriverContext* ctx, uint16_t dialogId, int32_t modal);
int PgIsDialogModal(DriverContext* ctx, const DialogRecord* page);

// ================================================================ pg_picture.cpp

// The DC a control's drawing uses: the work area's externalDc when set,
// else GetDC of the window clipped to its client rectangle; null without
// either. Release gives a window DC back and leaves an externalDc alone.
HDC PgGetControlDc(DriverContext* ctx, HWND window);
void PgReleaseControlDc(DriverContext* ctx, HWND window, HDC dc);

// Draws picture pictureId into the client area of window, or (null window)
// into rect of the work area's externalDc, centred (flags gain 0x50);
// externalTarget is passed to PgDrawBitmap. Nothing without a DC.
void PgDrawPicture(DriverContext* ctx, DialogRecord* page, ControlRecord* control, HWND window, const RECT* rect,
                   uint16_t pictureId, uint32_t flags, int32_t externalTarget);

// Paints a CTL_PICTURE from the option values through one off-screen
// buffer: a PickOne node without a linked control draws the picture of the
// item's value, else every choice whose exclude judge does not hold, each
// later one over the earlier. dc null: into the control's window (through
// PgGetControlDc); else dc is the externalDc for the call and the
// pictures go into rect, centred.
void PgPaintPicture(DriverContext* ctx, DialogRecord* page, ControlRecord* control, HDC dc, const RECT* rect);

// One row of the picture layout table (24 bytes), ended by pictureId 0.
struct PictureLayoutRow {
    uint16_t pictureId;
    uint16_t backgroundPictureId;  // drawn under the picture; 0 = none
    int16_t offsetX;               // added to the anchor
    int16_t offsetY;
    uint32_t alignFlags;           // ORed into the PgDrawBitmap flags
    int16_t width;                 // with the offsets: the picture's clickable rectangle
    int16_t height;
    int16_t kind;                  // 3: colour is the background while the picture is drawn
    uint16_t reserved;
    uint32_t colour;
};
static_assert(sizeof(PictureLayoutRow) == 24);
const PictureLayoutRow* PgGetPictureLayoutTable();
// The first row of pictureId, or null (the picture is drawn at the anchor).
const PictureLayoutRow* PgFindPictureLayout(uint16_t pictureId);

// Hot regions of the printer pictures (40 bytes a row; value 0 ends a
// table). A region counts while its condition item is 0 or has the value 1
// and its match item is 0 or has exactly matchValue; every shift whose item
// has the value 1 moves its rectangle.
struct PreviewRegionShift {
    uint16_t itemId;               // 0 ends the list
    uint16_t reserved;
    int32_t dx;
    int32_t dy;
};
struct PreviewRegion {
    uint32_t modelCode;
    RECT rect;                     // control pixels
    uint16_t conditionItem;
    uint16_t value;                // the tray choice a click selects
    uint16_t matchItem;
    uint16_t reserved;
    int32_t matchValue;
    const PreviewRegionShift* shifts;
};
static_assert(sizeof(PreviewRegion) == 40);
// The source-tray regions (picture 2067 with drop list 2007) and the
// output-tray regions (3203 with 2066); the model code is not consulted.
const PreviewRegion* PgGetPreviewRegionTable(uint32_t modelCode);
const PreviewRegion* PgGetPreviewRegionTable2(uint32_t modelCode);
// The first region of table that holds point (x < 0: measured from the
// picture's right edge), its shifted rectangle in *out; null for none.
const PreviewRegion* PgHitTestPreview(DriverContext* ctx, RECT* out, const POINT* point,
                                      const PreviewRegion* table);

// The page pictures the stamp overlays are painted on.
int PgIsPortraitPagePicture(uint16_t pictureId);
int PgIsLandscapePagePicture(uint16_t pictureId);

// GetTextExtentPoint32W of text in dc; a null text gives the font's
// average character width and height.
void PgGetTextExtent(HDC dc, const WCHAR* text, SIZE* out);
// The notification code of a WM_COMMAND; whether its lParam is window.
UINT PgCommandNotifyCode(WPARAM wParam, LPARAM lParam);
int PgIsCommandFrom(WPARAM wParam, LPARAM lParam, HWND window);

// ================================================================ pg_tooltip.cpp

// Points the hover tooltip at control (null: only hides): the current one
// is hidden (a pending timer killed, a visible popup destroyed and the
// dialog repainted), then a hidden "STATIC" popup is made at the anchor
// (x, y in dialog client coordinates), kept 16 pixels (12 vertically)
// inside the screen less the taskbar, and the 1-second timer 1 is set on
// the dialog; the page procedure shows it. Its text: for a combo or drop
// list the entry choice (or, with -1, the current selection) as its
// choice's tip string or its own text, one line, and without a tooltip
// string only for a given entry; for an icon list the comment of the
// preset in the first row of cells under (x, y), its backslash-n pairs
// made CR LF and the popup anchored at the cell's centre (no tooltip off
// the cells or for an empty comment); for other controls the tooltip
// string, lines ended by LF. The key of the target is y for the tray preview
// pictures, the entry for a list with a given entry, else x. Nothing
// happens when the same control and key are already the target, or when
// control is null while a popup waits for its timer.
void PgShowTooltip(DriverContext* ctx, ControlRecord* control, HWND dialog, int x, int y, int32_t choice);

// The height of the tooltip popup's font copy: the height unchanged.
int PgTooltipFontHeight(HDC dc, int height);

// ================================================================ pg_button.cpp

// Control member kind 5, the stepping buttons (generated with the
// records): u16 kind, u16 row count at 2, a pointer to the rows at 8;
// each row 24 bytes, the target control id at 0 and an i16 step at 16.
constexpr uint16_t MEMBER_KIND_STEPS = 5;
struct StepRow {
    uint16_t controlId;
    uint16_t reserved[7];
    int16_t step;
    uint16_t reserved2[3];
};
static_assert(sizeof(StepRow) == 24 && offsetof(StepRow, step) == 16);
struct StepMember {
    ControlMember head;  // kind 5
    uint16_t rowCount;
    const StepRow* rows;
};
static_assert(sizeof(StepMember) == 16 && offsetof(StepMember, rowCount) == 2 && offsetof(StepMember, rows) == 8);

// Control member kind 9, the two-line button face: title and text string
// ids, and whether a line separates them.
constexpr uint16_t MEMBER_KIND_TWO_LINE_FACE = 9;
struct ControlMemberFace {
    ControlMember head;          // kind 9
    uint16_t titleStringId;
    uint16_t textStringId;
    uint16_t reserved;
    uint16_t separator;          // non-zero: a line between title and text
};
static_assert(sizeof(ControlMemberFace) == 10 && offsetof(ControlMemberFace, separator) == 8);

// One step of a kind-5 button: each row's target in the same dialog that
// has an item and a numeric range gets value + step, limited to the
// range's maximum and then raised to its minimum, written without the
// rules. 1 (0 without a kind-5 member).
int PgStepLinkedValue(DriverContext* ctx, DialogRecord* page, ControlRecord* control);

// Formats a text control's caption: format (a resource string) with value
// as its one argument, into out (size characters with the terminator,
// size >= 1). Only one integer field (%d %i %u %x %X %o with flags, width,
// precision and h, l, ll or I64) is filled; a format with any other field,
// or more than one, is taken as plain text. Answers the characters written.
int PgFormatValueText(WCHAR* out, int32_t size, const WCHAR* format, int64_t value);

// ================================================================ pg_tray.cpp

// Owner paint of a tray label (WM_ERASEBKGND posts WM_PAINT; WM_PAINT
// paints): mode 0 the label, the paper, the orientation icon and the
// media; mode 1 without the media; mode 2 the label alone. trayIndex n
// selects qdmTray1Paper + n, qdmTray1Media + n and qdmTrayOrient0 + n;
// index 29 draws no icon and no media. 1 when the message was handled.
int PgPaintTrayLabel(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message,
                     int32_t trayIndex, int32_t mode);
int PgPaintTrayLabelWithMedia(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message,
                              int32_t trayIndex);
int PgPaintTrayLabelNoMedia(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message,
                            int32_t trayIndex);
int PgPaintValueLabel(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message,
                      int32_t trayIndex);
// The tray labels of a page: a control of the tray-label table is painted
// in mode 0 with its tray index; with no control, WM_ERASEBKGND paints the
// table's first control that the dialog holds and shows. 1 when painted.
int PgPaintTrayLabels(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message);
// The tray index of a tray-label control, or -1 when the table lacks it.
int32_t PgFindTrayLabelIndex(uint16_t controlId);

// While a stamp is active (OptGetActiveWatermarkId not -1) the stamp list
// 2089 of dialog 1003, when open, is emptied (CB_RESETCONTENT) and filled
// again (PgInitControl).
void PgRefillStampList(DriverContext* ctx);
