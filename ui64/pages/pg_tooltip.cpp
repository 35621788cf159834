// The engine's hover tooltip: a hidden "STATIC" popup with the target
// control's tooltip text, made when the pointer comes to a control and
// shown by the page procedure when the dialog's 1-second timer fires.
//
// The tooltip state (popup, timer, target control id, key and window) is
// the context's UiWorkArea. The text comes from the resource module (or a
// list entry's text) and is only measured and shown, never formatted.
// Sheet thread only.

#include <string>

#include "pg_controls.h"
#include "pg_draw.h"
#include "settings/stg_ui_strings.h"

namespace {

using WideString = std::basic_string<WCHAR>;

constexpr UINT_PTR kTooltipTimer = 1;
constexpr UINT kTooltipDelayMs = 1000;
constexpr int kMarginX = 16;   // kept inside the usable screen
constexpr int kMarginY = 12;
constexpr int kPaddingX = 8;   // the popup is the text's size plus these
constexpr int kPaddingY = 6;
constexpr uint16_t kTrayPreview = 2067;
constexpr uint16_t kTrayPreviewRight = 3203;

bool is_list_type(uint16_t type) { return type == CTL_COMBOBOX || type == CTL_DROPLIST; }

// The text of a combo or drop list entry: its choice's tip string, else
// the entry's own text.
WideString choice_text(DriverContext* ctx, const ControlRecord* control, int32_t index) {
    if (control->window == nullptr || index < 0) return WideString();
    const auto choice =
        static_cast<uint16_t>(SendMessageW(control->window, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
    const uint16_t tip = PrnLookupChoiceTipStringId(control, choice);
    WCHAR text[CONTEXT_TEXT_BUFFER_CCH] = {};
    if (tip != 0) {
        StgLoadUiString(ctx, tip, text, static_cast<int32_t>(CONTEXT_TEXT_BUFFER_CCH), TRUE);
        return text;
    }
    const LRESULT length = SendMessageW(control->window, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length <= 0 || length >= static_cast<LRESULT>(CONTEXT_TEXT_BUFFER_CCH)) return WideString();
    SendMessageW(control->window, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    return text;
}

// Width of the widest line and height of all lines of text (lines ended
// by LF) in dc's font.
SIZE measure_lines(HDC dc, const WideString& text) {
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SIZE total{0, 0};
    size_t start = 0;
    int lines = 0;
    while (start <= text.size()) {
        size_t end = text.find(TEXT('\n'), start);
        if (end == WideString::npos) end = text.size();
        SIZE line{};
        if (end > start) GetTextExtentPoint32W(dc, text.c_str() + start, static_cast<int>(end - start), &line);
        if (line.cx > total.cx) total.cx = line.cx;
        ++lines;
        start = end + 1;
    }
    total.cy = metrics.tmHeight * lines;
    return total;
}

// The screen less the taskbar: a bar right of the screen's middle cuts the
// right side, one left of it the left side; likewise at top and bottom.
RECT usable_screen() {
    RECT screen{};
    HDC display = CreateDCW(TEXT("DISPLAY"), nullptr, nullptr, nullptr);
    if (display != nullptr) {
        screen = {0, 0, GetDeviceCaps(display, HORZRES), GetDeviceCaps(display, VERTRES)};
        DeleteDC(display);
    }
    if (screen.right <= 0 || screen.bottom <= 0) GetWindowRect(GetDesktopWindow(), &screen);
    RECT bar{};
    HWND taskbar = FindWindowW(TEXT("Shell_TrayWnd"), nullptr);
    if (taskbar == nullptr || !GetWindowRect(taskbar, &bar)) return screen;
    const int middleX = (screen.left + screen.right) / 2;
    const int middleY = (screen.top + screen.bottom) / 2;
    RECT usable = screen;
    if (bar.left > middleX) usable.right = bar.left;
    else if (bar.right < middleX) usable.left = bar.right;
    if (bar.top > middleY) usable.bottom = bar.top;
    else if (bar.bottom < middleY) usable.top = bar.bottom;
    return usable;
}

// Hides the current tooltip: a pending timer killed, a popup destroyed
// and the target forgotten; a popup that was showing repaints the dialog.
void hide_current(UiWorkArea* ui, HWND dialog) {
    const bool pending = ui->hoverTimer != 0;
    if (pending) {
        KillTimer(dialog, ui->hoverTimer);
        ui->hoverTimer = 0;
    }
    if (ui->tooltipWindow != nullptr) {
        DestroyWindow(ui->tooltipWindow);
        ui->tooltipWindow = nullptr;
        ui->tooltipControlId = 0;
        ui->tooltipKey = 0;
        ui->hoverWindow = nullptr;
        if (!pending && dialog != nullptr) PostMessageW(dialog, WM_PAINT, 0, 0);
    }
}

}  // namespace

void PgShowTooltip(DriverContext* ctx, ControlRecord* control, HWND dialog, int x, int y, int32_t choice) {
    UiWorkArea* ui = PgGetUiWorkArea(ctx);
    if (ui == nullptr) return;
    // 1-2. The target's key; nothing for the same target, or for no target
    // while a pending popup waits for its timer.
    int32_t key = x;
    int32_t listChoice = -1;
    if (control != nullptr) {
        if (control->controlId == kTrayPreview || control->controlId == kTrayPreviewRight) key = y;
        if (is_list_type(control->type)) {
            if (choice >= 0) {
                key = choice;
                listChoice = choice;
            } else if (control->window != nullptr) {
                listChoice = static_cast<int32_t>(SendMessageW(control->window, CB_GETCURSEL, 0, 0));
            }
        }
        if (ui->tooltipWindow != nullptr && ui->tooltipControlId == control->controlId && ui->tooltipKey == key) return;
    } else if (ui->tooltipWindow != nullptr && ui->hoverTimer != 0) {
        return;
    }
    // 3-4.
    hide_current(ui, dialog);
    if (control == nullptr || dialog == nullptr) return;

    // 5. The text and its size in the dialog's font: a list's entry (the
    // given one, else the current selection) as one line; a list without a
    // tooltip string only for a given entry; any other control its tooltip
    // string.
    WideString text;
    if (is_list_type(control->type)) {
        if (control->tooltipId != 0 || choice >= 0) text = choice_text(ctx, control, listChoice);
        const size_t end = text.find_first_of(TEXT("\r\n"));
        if (end != WideString::npos) text.resize(end);
    } else if (control->tooltipId != 0 && ctx->work != nullptr) {
        WCHAR* buffer = ctx->work->textBuffer;
        buffer[0] = 0;
        StgLoadUiString(ctx, control->tooltipId, buffer, static_cast<int32_t>(CONTEXT_TEXT_BUFFER_CCH), TRUE);
        text = buffer;
    }
    if (text.empty()) return;
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
    // Measured in a memory DC (on the dialog's own DC when none can be made).
    HDC memory = CreateCompatibleDC(nullptr);
    HDC dc = memory != nullptr ? memory : GetDC(dialog);
    SIZE size{0, 0};
    if (dc != nullptr) {
        HGDIOBJ oldFont = font != nullptr ? SelectObject(dc, font) : nullptr;
        size = measure_lines(dc, text);
        if (oldFont != nullptr) SelectObject(dc, oldFont);
        if (memory != nullptr)
            DeleteDC(memory);
        else
            ReleaseDC(dialog, dc);
    }

    // 6. Placement inside the usable screen.
    const RECT limit = usable_screen();
    POINT anchor{x, y};
    ClientToScreen(dialog, &anchor);
    if (anchor.x + size.cx + kMarginX > limit.right) {
        anchor.x = limit.right - size.cx - kMarginX;
        if (anchor.x < limit.left + kMarginX) anchor.x = limit.left + kMarginX;
    }
    if (anchor.y + size.cy + kMarginY > limit.bottom) {
        anchor.y = limit.bottom - size.cy - kMarginY;
        if (anchor.y < limit.top + kMarginY) anchor.y = limit.top + kMarginY;
    }

    // 7. The hidden popup, owned by the dialog; the timer shows it.
    HWND popup = CreateWindowExW(0, TEXT("STATIC"), text.c_str(), WS_POPUP | WS_BORDER, anchor.x, anchor.y,
                                 size.cx + kPaddingX, size.cy + kPaddingY, dialog, nullptr,
                                 StgGetUiResourceModule(ctx), nullptr);
    if (popup == nullptr) return;
    SendMessageW(popup, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    ui->tooltipWindow = popup;
    ui->tooltipControlId = control->controlId;
    ui->tooltipKey = key;
    ui->hoverWindow = control->window;
    ui->hoverTimer = SetTimer(dialog, kTooltipTimer, kTooltipDelayMs, nullptr);
}
