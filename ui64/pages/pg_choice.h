// What the choice-list controls share between their files: the list
// helpers of pg_choice.cpp that the drawing and the preset icon list use,
// the check list's item ids, and the preset entry texts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pg_controls.h"

// ---------------------------------------------------------------- pg_choice.cpp

// 1 when the control is shown disabled (state bits 2-3 non-zero).
int PgIsControlDisabled(const ControlRecord* control);
// The control's kind-4 list member, or null.
const ControlMemberList* PgGetListMember(const ControlRecord* control);
// 1 when a greyed choice of the control is refused: its kind-4 member has
// a non-zero refuse flag and the control a help string.
int PgRefusesGreyedChoice(const ControlRecord* control);
// Loads the label of a choice (its string id, expanded) into text of size
// characters; an empty text when it has none.
void PgLoadChoiceLabel(DriverContext* ctx, uint32_t value, WCHAR* text, int32_t size);
// The text of list entry index (LB_GETTEXT) into text of size characters
// with the terminator; 0 with text emptied when the entry does not exist or
// its text does not fit.
int PgGetListEntryText(HWND list, int32_t index, WCHAR* text, int32_t size);

// ---------------------------------------------------------------- pg_choice_draw.cpp

// WM_CTLCOLORLISTBOX of a picture list or check list: from the control's
// own window (lParam) the dialog's message result becomes the engine's
// button-face brush (disabled) or the stock white brush; 1. From another
// window: 0.
int PgAnswerListColour(DriverContext* ctx, DialogRecord* page, ControlRecord* control, LPARAM lParam);
// WM_DRAWITEM of a check list entry of this control with non-zero item
// data: background, label two text heights in, check picture 7001-7004 by
// the entry item's value and the disabled state. 1 when answered.
int PgDrawCheckListEntry(DriverContext* ctx, DialogRecord* page, ControlRecord* control, WPARAM wParam,
                         LPARAM lParam);
// Paints one preset icon cell from the current option values (the caller
// applied the cell's preset): the name band at the bottom, the linked
// preview picture above it. Leaves the DC's font, colours and mode and the
// work area's picture colour as it found them.
void PgDrawIconCell(DriverContext* ctx, DialogRecord* page, ControlRecord* control, const DRAWITEMSTRUCT* item);
// The icon list's drawing does its work (undo level, preset) only for
// these actions; every action ends with the focus rectangle.
int PgDrawItemPaints(const DRAWITEMSTRUCT* item);
void PgDrawItemFocus(const DRAWITEMSTRUCT* item);

// ---------------------------------------------------------------- pg_choice_icons.cpp

// The item ids of a check list of bit items (type 49), one per entry in
// entry order, by control id; null with *count 0 for a control without one.
const uint16_t* PgFindCheckListItems(uint16_t controlId, size_t* count);

// Longest preset key an icon list entry holds ("PresetList15"), in
// characters with the terminator.
constexpr int32_t PG_PRESET_KEY_CCH = 32;

// Part of a preset entry read by FmReadPresetEntryText.
constexpr int FM_PRESET_PART_NAME = 1;
constexpr int FM_PRESET_PART_COMMENT = 2;

// The name (part 1) or comment (part 2) of the preset that entry index of
// the list control names: the entry's text is the slot's key; the key with
// "Name" or "Comment" appended is read from the printer's section of the
// settings INI into out (CONTEXT_TEXT_BUFFER_CCH characters). 1 when the
// key was read (a missing key reads as the empty text); 0 with out emptied
// without a context, list window or entry, for an entry text longer than
// a key, or another part. out null: 0.
int FmReadPresetEntryText(DriverContext* ctx, const ControlRecord* list, int32_t index, int part, WCHAR* out);
