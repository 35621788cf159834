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

// ---------------------------------------------------------------- mdl_memory.cpp

// Releases a block that the core handed out (a GlobalAlloc block); null is
// ignored. The one release function for the core's blocks.
void MdlFreeMemory(void* block);

// ---------------------------------------------------------------- mdl_model_list.cpp

// The compiled model of the context's printer, shared process-wide, or null
// when it cannot be had (context creation then fails). Until the model cache
// is built, the model comes from the provider registered below.
ModelImage* MdlLoadModel(DriverContext* ctx);

// Test hook: the function that MdlLoadModel asks for a model (null: none, so
// every load fails). Answers the previous provider.
typedef ModelImage* (*MdlModelProvider)(DriverContext* ctx);
MdlModelProvider MdlRegisterModelProvider(MdlModelProvider provider);
