// Records of the printer escapes the two driver libraries exchange through
// a device context: the interface library sends them with ExtEscape at the
// start of a document, the renderer receives them in DrvEscape.
#pragma once

#include <cstddef>
#include <cstdint>

#include "windef.h"

// Escape 122: the choice texts of the job header in the user's language.
constexpr int ESC_SET_CHOICE_TEXTS = 122;

// One choice text, 526 bytes:
//   +0 u16 key (the option item the text belongs to; 0 ends the array)
//   +2 u16 string id of the text in the language library
//   +4 WCHAR text[261], terminated within the field
constexpr size_t CHOICE_TEXT_CCH = 261;
struct ChoiceTextRecord {
    uint16_t key;
    uint16_t stringId;
    WCHAR text[CHOICE_TEXT_CCH];
};
static_assert(sizeof(ChoiceTextRecord) == 526);
static_assert(offsetof(ChoiceTextRecord, stringId) == 2 && offsetof(ChoiceTextRecord, text) == 4);

// The array sent: three texts and the end record {0, 0}, 2104 bytes.
constexpr size_t CHOICE_TEXT_RECORD_COUNT = 3;
constexpr size_t CHOICE_TEXT_PAYLOAD_SIZE = (CHOICE_TEXT_RECORD_COUNT + 1) * sizeof(ChoiceTextRecord);
static_assert(CHOICE_TEXT_PAYLOAD_SIZE == 2104);
