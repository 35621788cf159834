// The value controls' own operations beside their control-type callbacks
// (pg_controls.h): number parsing, the engine-painted slider's painting and
// press, and the number edit's focus handling that the control window
// procedure routes.
#pragma once

#include "pg_engine.h"

// ---------------------------------------------------------------- pg_value_edit.cpp

// The number in text in units of 1/scale: scale 10 takes one decimal, 100
// two (0 or 1 none; more decimals are ignored, fewer padded with zeros).
// The decimal separator is ',' when the display language uses the decimal
// comma, else '.'; a '-' before the first digit makes the result negative
// and other characters before it are skipped. A text without digits, and a
// number that does not fit in 32 bits, give 0. A null text gives 0.
int32_t PgParseNumberText(const WCHAR* text, int32_t scale, DriverContext* ctx);

// A number edit gains the focus: its item's value is kept as the value a
// refused change puts back when the edit loses the focus. One value per
// thread (one window has the focus).
void PgNoteNumberEditFocus(DriverContext* ctx, const ControlRecord* control);

// ---------------------------------------------------------------- pg_value_slider.cpp

// 1 when the modules say the slider runs reversed (position = maximum - value).
int PgIsSliderReversed(DriverContext* ctx, ControlRecord* control);

// ---------------------------------------------------------------- pg_value_paint.cpp

// The system's horizontal scroll-arrow width in pixels.
int PgGetScrollArrowWidth();

// Where an engine-painted slider's parts lie in its client area: the end
// buttons one arrow width wide at each end, the track between them, the
// thumb one arrow width wide at the scroll position's share of the track;
// plusOnLeft when reversed. 0 (layout untouched) without a window or with
// an empty scroll range.
struct Slider84Layout {
    RECT left;
    RECT right;
    RECT track;
    RECT thumb;
    int plusOnLeft;
};
int PgGetSlider84Layout(HWND window, int reversed, Slider84Layout* out);

// Paints an engine-painted slider (type 84): track picture, end buttons and
// thumb, mirrored when reversed. Nothing for an empty scroll range, without
// a window or a device context.
void PgPaintSlider84(DriverContext* ctx, DialogRecord* page, ControlRecord* control, int reversed);
void PgPaintSlider84Normal(DriverContext* ctx, DialogRecord* page, ControlRecord* control);
void PgPaintSlider84Reversed(DriverContext* ctx, DialogRecord* page, ControlRecord* control);

// A left-button press at client x on an engine-painted slider (type 84):
// within one arrow width of an end, a pushed end-button popup is shown over
// that end and its window put into *holder (the caller destroys it when
// the press ends); answers 1. Farther from both ends, or for another
// control type, nothing: *holder stays null, answers 0.
int PgSlider84Press(DriverContext* ctx, ControlRecord* control, int x, HWND* holder);
