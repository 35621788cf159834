// The dispatch of the built-in device conditions (items 723-914), which the
// judge evaluator calls for every operand in that range.
//
// No built-in device condition is dispatched yet: every code answers 0 until
// the conditions' predicates are added here. Sheet orientation (819,
// MdlCondPrintPaperOrient in mdl_paper_conditions.cpp) exists but is not
// dispatched yet either. Reads nothing, writes nothing, takes no lock.

#include "model/mdl_eval.h"

int MdlEvalDeviceCondition(DriverContext* ctx, uint32_t code) {
    (void)ctx;
    (void)code;
    return 0;
}
