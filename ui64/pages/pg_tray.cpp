// Owner-painted tray labels and the stamp list refill.
//
// A tray label shows a tray's name and then, from the option values of
// its tray, the paper (by the paper-size list 2168's value map), the
// orientation icon and the media (by the media list 2170's value map).
// The tray-label table maps each label control to its tray index.
//
// Reads option items; writes nothing but the label's window surface and,
// for the refill, the stamp list's entries. Sheet thread only.

#include <iterator>
#include <string>

#include "option/opt_checks.h"
#include "pg_controls.h"
#include "pg_draw.h"
#include "settings/stg_ui_strings.h"

namespace {

// ---------------------------------------------------------------- the tray-label table

// Label control id, tray index n (items qdmTray1Paper + n, qdmTray1Media +
// n, qdmTrayOrient0 + n). Index 29: a label without orientation icon and
// media. Searched in this order; the first row of a control wins.
struct TrayLabelRow {
    int16_t controlId;
    int16_t trayIndex;
};
constexpr TrayLabelRow kTrayLabels[] = {
    {2410, 0},  {2412, 1},  {2413, 2},  {2411, 28}, {2458, 0},  {2459, 1},  {2460, 2},  {2461, 28},
    {2462, 0},  {2463, 1},  {2464, 2},  {2465, 28}, {2518, 0},  {2519, 1},  {2520, 2},  {2521, 28},
    {2538, 3},  {2539, 25}, {2540, 27}, {2541, 3},  {2542, 25}, {2543, 27}, {2544, 3},  {2545, 25},
    {2546, 27}, {2547, 3},  {2548, 25}, {2549, 27}, {2566, 25}, {2567, 25}, {2568, 25}, {2569, 25},
    {2770, 4},  {2768, 4},  {2717, 4},  {2809, 29}, {2718, 4},  {2810, 29}, {2772, 0},  {2782, 1},
    {2783, 2},  {2786, 3},  {2787, 25}, {2784, 25}, {2788, 27}, {2785, 28}, {2720, 4},  {2812, 29},
    {2754, 0},  {2760, 1},  {2761, 2},  {2764, 3},  {2765, 25}, {2762, 25}, {2766, 27}, {2763, 28},
    {2719, 4},  {2811, 29},
};
static_assert(std::size(kTrayLabels) == 58);

constexpr int32_t kNoIconTray = 29;
constexpr int kIconMargin = 3;  // pixels between the orientation icon and the texts either side
constexpr uint16_t kTrayPaperFirst = 10175;   // qdmTray1Paper
constexpr uint16_t kTrayMediaFirst = 10207;   // qdmTray1Media
constexpr uint16_t kTrayOrientFirst = 10143;  // qdmTrayOrient0
constexpr uint16_t kMachineTypeFeed = 235;    // qdmMachineTypeFeed
constexpr uint16_t kPaperListControl = 2168;  // the options page's paper-size list
constexpr uint16_t kMediaListControl = 2170;  // the options page's media list
constexpr uint16_t kOwnTextDialog = 1010;     // its labels keep their window text
constexpr uint16_t kLabelSuffixString = 854;
constexpr uint16_t kIconFeedMatches = 6194;
constexpr uint16_t kIconFeedOther = 6193;

constexpr uint16_t kStampDialog = 1003;
constexpr uint16_t kStampList = 2089;

enum TrayLabelMode : int32_t { MODE_WITH_MEDIA = 0, MODE_NO_MEDIA = 1, MODE_LABEL_ONLY = 2 };

using WideString = std::basic_string<WCHAR>;

WideString load_string(DriverContext* ctx, uint32_t id) {
    WCHAR text[CONTEXT_TEXT_BUFFER_CCH] = {};
    if (id != 0) StgLoadUiString(ctx, id, text, static_cast<int32_t>(CONTEXT_TEXT_BUFFER_CCH), TRUE);
    return text;
}

// The string of a tray item's value mapped through the value map of a
// list control's item (no string without the list or its item).
WideString mapped_string(DriverContext* ctx, uint16_t listControl, uint16_t itemId) {
    const ControlRecord* list = OptFindControl(ctx, nullptr, listControl);
    if (list == nullptr) return WideString();
    // The list's item as the engine binds it (the records of a dialog not
    // yet opened carry only the symbol).
    const ItemRecord* item = list->item;
    if (item == nullptr && list->symbol > 0) item = OptFindItemBySymbol(ctx, static_cast<uint16_t>(list->symbol));
    if (item == nullptr) return WideString();
    const int64_t stored = OptGetItemUiValueById(ctx, itemId, nullptr);
    return load_string(ctx, static_cast<uint32_t>(OptStoredToUiValue(ctx, item, stored)));
}

// The label: the control's own text on dialog 1010, else the string of its
// item's value and, with the paper, string 854 after it; at most 1024
// characters.
WideString label_text(DriverContext* ctx, const DialogRecord* page, const ControlRecord* control, int32_t mode) {
    WideString text;
    if (page != nullptr && page->templateId == kOwnTextDialog) {
        WCHAR own[CONTEXT_TEXT_BUFFER_CCH] = {};
        if (control->window != nullptr)
            GetWindowTextW(control->window, own, static_cast<int>(CONTEXT_TEXT_BUFFER_CCH));
        text = own;
    } else {
        text = load_string(ctx, static_cast<uint32_t>(PrnGetControlItemValue(ctx, control)));
        if (mode != MODE_LABEL_ONLY) text += load_string(ctx, kLabelSuffixString);
    }
    if (text.size() > CONTEXT_TEXT_BUFFER_CCH - 1) text.resize(CONTEXT_TEXT_BUFFER_CCH - 1);
    return text;
}

SIZE text_extent(HDC dc, const WideString& text) {
    SIZE size{};
    if (!text.empty()) GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size;
}

// The orientation icon of tray n: 6194 when the tray's orientation item is
// set and the feed is 1, or clear and the feed is not 1; else 6193.
uint16_t orientation_icon(DriverContext* ctx, int32_t trayIndex) {
    const bool orient = OptGetItemUiValueById(ctx, static_cast<uint16_t>(kTrayOrientFirst + trayIndex), nullptr) != 0;
    const bool feedOne = OptGetItemUiValueById(ctx, kMachineTypeFeed, nullptr) == 1;
    return orient == feedOne ? kIconFeedMatches : kIconFeedOther;
}

// One line of text at x, vertically centred in client, clipped to it.
void draw_line(HDC dc, const RECT& client, int x, const WideString& text, int lineHeight) {
    if (text.empty()) return;
    const int y = client.top + (client.bottom - client.top - lineHeight) / 2;
    ExtTextOutW(dc, x, y, ETO_CLIPPED, &client, text.c_str(), static_cast<UINT>(text.size()), nullptr);
}

// Paints the label into dc (its client area is client).
void paint_label(DriverContext* ctx, DialogRecord* page, ControlRecord* control, HDC dc, const RECT& client,
                 int32_t trayIndex, int32_t mode) {
    HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    if (face != nullptr) {
        FillRect(dc, &client, face);
        DeleteObject(face);
    }
    const WideString label = label_text(ctx, page, control, mode);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    const int lineHeight = metrics.tmHeight;
    draw_line(dc, client, client.left, label, lineHeight);
    if (mode == MODE_LABEL_ONLY) return;

    const int labelRight = client.left + text_extent(dc, label).cx;
    const bool noIcon = trayIndex == kNoIconTray;
    const auto tray = static_cast<uint16_t>(trayIndex);
    WideString media;
    if (mode == MODE_WITH_MEDIA && !noIcon) media = TEXT("/") + mapped_string(ctx, kMediaListControl, kTrayMediaFirst + tray);
    int reserveLeft = labelRight;
    if (OptFindControl(ctx, nullptr, kPaperListControl) != nullptr) {
        int reserve = noIcon ? 0 : lineHeight + 2 * kIconMargin + (media.empty() ? 0 : text_extent(dc, media).cx);
        const WideString paper = mapped_string(ctx, kPaperListControl, kTrayPaperFirst + tray);
        const int remaining = client.right - labelRight;
        const int paperWidth = text_extent(dc, paper).cx;
        if (paperWidth < remaining - reserve) reserve = remaining - paperWidth;
        RECT paperArea = {labelRight, client.top, client.right - reserve, client.bottom};
        if (!paper.empty() && paperArea.right > paperArea.left)
            DrawTextW(dc, paper.c_str(), static_cast<int>(paper.size()), &paperArea,
                      DT_END_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
        reserveLeft = client.right - reserve;
    }
    if (noIcon) return;
    const int middle = client.top + (client.bottom - client.top) / 2;
    PgDrawBitmap(ctx, page, control, dc, &client, reserveLeft + kIconMargin, middle,
                 MAKEINTRESOURCEW(orientation_icon(ctx, trayIndex)), PG_DRAW_OVER | PG_DRAW_CENTRE_Y, 0);
    if (mode == MODE_WITH_MEDIA) draw_line(dc, client, reserveLeft + lineHeight + 2 * kIconMargin, media, lineHeight);
}

}  // namespace

int32_t PgFindTrayLabelIndex(uint16_t controlId) {
    for (const TrayLabelRow& row : kTrayLabels)
        if (static_cast<uint16_t>(row.controlId) == controlId) return row.trayIndex;
    return -1;
}

int PgPaintTrayLabel(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message,
                     int32_t trayIndex, int32_t mode) {
    if (control == nullptr || control->window == nullptr) return 0;
    if (message == WM_ERASEBKGND) {
        PostMessageW(control->window, WM_PAINT, 0, 0);
        return 1;
    }
    if (message != WM_PAINT) return 0;
    if (trayIndex < 0 || trayIndex > kNoIconTray) return 0;  // no items of such a tray
    PAINTSTRUCT ps{};
    BeginPaint(control->window, &ps);
    HDC dc = PgGetControlDc(ctx, control->window);
    if (dc != nullptr) {
        HFONT font = page != nullptr && page->window != nullptr
                         ? reinterpret_cast<HFONT>(SendMessageW(page->window, WM_GETFONT, 0, 0))
                         : nullptr;
        HGDIOBJ oldFont = font != nullptr ? SelectObject(dc, font) : nullptr;
        const COLORREF oldColour =
            SetTextColor(dc, GetSysColor(IsWindowEnabled(control->window) ? COLOR_MENUTEXT : COLOR_GRAYTEXT));
        const int oldMode = SetBkMode(dc, TRANSPARENT);
        RECT client{};
        GetClientRect(control->window, &client);
        paint_label(ctx, page, control, dc, client, trayIndex, mode);
        SetBkMode(dc, oldMode);
        SetTextColor(dc, oldColour);
        if (oldFont != nullptr) SelectObject(dc, oldFont);
        PgReleaseControlDc(ctx, control->window, dc);
    }
    EndPaint(control->window, &ps);
    return 1;
}

int PgPaintTrayLabelWithMedia(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message,
                              int32_t trayIndex) {
    return PgPaintTrayLabel(ctx, page, control, message, trayIndex, MODE_WITH_MEDIA);
}

int PgPaintTrayLabelNoMedia(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message,
                            int32_t trayIndex) {
    return PgPaintTrayLabel(ctx, page, control, message, trayIndex, MODE_NO_MEDIA);
}

int PgPaintValueLabel(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message,
                      int32_t trayIndex) {
    return PgPaintTrayLabel(ctx, page, control, message, trayIndex, MODE_LABEL_ONLY);
}

int PgPaintTrayLabels(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message) {
    if (page == nullptr) return 0;
    if (control == nullptr) {
        if (message != WM_ERASEBKGND) return 0;
        for (const TrayLabelRow& row : kTrayLabels) {
            ControlRecord* c = OptFindControl(ctx, page, static_cast<uint16_t>(row.controlId));
            if (c != nullptr && c->window != nullptr && IsWindowVisible(c->window)) {
                control = c;
                break;
            }
        }
        if (control == nullptr) return 0;
        message = WM_PAINT;
    }
    if (control->window == nullptr || !IsWindowVisible(control->window)) return 0;
    const int32_t trayIndex = PgFindTrayLabelIndex(control->controlId);
    if (trayIndex < 0) return 0;
    return PgPaintTrayLabelWithMedia(ctx, page, control, message, trayIndex);
}

void PgRefillStampList(DriverContext* ctx) {
    if (ctx == nullptr || OptGetActiveWatermarkId(ctx) == -1) return;
    DialogRecord* dialog = OptFindDialog(ctx, kStampDialog);
    if (dialog == nullptr || dialog->window == nullptr) return;
    ControlRecord* list = OptFindControl(ctx, dialog, kStampList);
    if (list == nullptr || list->window == nullptr) return;
    SendMessageW(list->window, CB_RESETCONTENT, 0, 0);
    PgInitControl(ctx, dialog, list);
}
