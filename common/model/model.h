// The description-file compiler and rule engine: what other subsystems call.
//
// Built-in device conditions answer 1 or 0 from the context's current item
// values; they read the values afresh on every call and change nothing.
#pragma once

#include "option/opt_context.h"

// ---------------------------------------------------------------- mdl_paper_conditions.cpp

// Condition 819: 1 when the printed sheet is landscape. A portrait page
// printed n-up (the 2-up-style types) or as a booklet makes a landscape sheet;
// otherwise a landscape page does.
BOOL MdlCondPrintPaperOrient(const DriverContext* ctx);
