// What a parked context must not carry to its next holder, and the notes
// that decide it: the count of settings stores in this process, whether a
// context's settings INI is its user's own, and item access on a value
// block the caller owns (opt_context.cpp, opt_value_block.cpp).
#pragma once

#include <cstdint>

#include "option/option.h"

// Notes that stored settings changed (an INI file, printer data or the
// stored device mode was written): a context parked before the note is not
// handed out again, so the next creation reads the settings afresh.
void OptNoteSettingsStored();

// 1 when the settings INI file (OptGetSettingsIniPath) is the user's own, in
// the per-user settings directory; 0 when every user of the machine shares
// it (the common settings directory, or a path the model names).
BOOL OptIsSettingsIniPerUser(DriverContext* ctx);

// The storage rules of the item setter and getter on any value block of the
// context's layout (a snapshot the caller owns), without marks or side
// effects; 0 and no write for an item the block cannot hold.
int64_t OptReadBlockItem(const DriverContext* ctx, const uint8_t* block, uint16_t itemId);
void OptWriteBlockItem(DriverContext* ctx, uint8_t* block, uint16_t itemId, int64_t value);
