// The finishing conditions of the built-in device conditions: staple and
// punch positions and paper sizes per finisher group, and the dispatcher's
// handler type.
//
// A finisher group is named by its first condition code. The seven-code
// groups (730, 759, 775, 795, 803, 811, 876) answer, code by code, the roles
// PortSet, LandSet, StapleSupportSize, PunchTypeSupport, StapleTypeSupport,
// PunchSupportSize and NAEUPunchSupportSize; the four-code groups (771, 872)
// PortSet, LandSet, StapleSupportSize and StapleTypeSupport; the group 787
// (the FinBF finisher) has its own six conditions 787-792.
//
// Inputs: the output paper (OptGetEffectiveOutputPaper), its feed flags in
// the selected tray (MdlGetPaperFeedFlags), the sheet orientation
// (MdlCondPrintPaperOrient), the staple and punch positions, the installed
// option items and the machine identifier of the model description, all read
// through the condition cache (mdl_cond_lists.h). An item the context lacks
// reads as 0. One thread per context; no lock.
#pragma once

#include <cstdint>

#include "model/mdl_eval.h"
#include "model/model.h"
#include "option/opt_context.h"

// Roles of the codes of a finisher group, in the order of its codes.
enum FinisherRole : uint8_t {
    FIN_ROLE_PORT_SET,                 // installed, size, paper fed portrait
    FIN_ROLE_LAND_SET,                 // installed, size, not a long paper, paper fed landscape
    FIN_ROLE_STAPLE_SUPPORT_SIZE,      // size test only
    FIN_ROLE_PUNCH_TYPE_SUPPORT,       // the punch position suits paper, feed and finisher
    FIN_ROLE_STAPLE_TYPE_SUPPORT,      // the staple position suits paper, feed and finisher
    FIN_ROLE_PUNCH_SUPPORT_SIZE,       // wide size test, with 8K/16K exceptions
    FIN_ROLE_NAEU_PUNCH_SUPPORT_SIZE,  // the paper is not in the group's NAEU list
    FIN_ROLE_COUNT
};

// A handler of the dispatcher's code table: the condition `code` (already cut
// to 16 bits) with the row's fixed argument; 0 or 1.
typedef int (*DeviceConditionFn)(DriverContext* ctx, uint16_t code, uint32_t arg);

// ---------------------------------------------------------------- mdl_cond_finishing.cpp

// While one lives (scopes nest), the finishing conditions read their inputs
// (machine identifier, output paper, its feed flags, sheet orientation) once
// and keep them until an item is written (OptWriteItem, MdlForgetScene): the
// judges of one change, over all its alerts and choices, share one reading.
// The sheet orientation is kept across writes of items it does not read
// (MdlSceneItemWritten); the paper and its feed, which read many items
// through the paper geometry, are read again after any write. The outermost
// scope starts and ends without kept inputs, so writes made outside every
// scope (device mode and preset loads among them) are never missed. A
// context without an evaluation stack reads them on every condition.
class MdlSceneScope {
public:
    explicit MdlSceneScope(DriverContext* ctx);
    ~MdlSceneScope();
    MdlSceneScope(const MdlSceneScope&) = delete;
    MdlSceneScope& operator=(const MdlSceneScope&) = delete;

private:
    JudgeStack* stack_;  // the context's evaluation stack, which keeps the inputs
};
// MdlCondPrintPaperOrient (the printed sheet is landscape), answered from
// the kept inputs inside a scene scope (read and kept when they are not).
BOOL MdlSheetIsLandscape(const DriverContext* ctx);
// Drops the kept inputs (a write that bypassed OptWriteItem may have changed them).
void MdlForgetScene(DriverContext* ctx);
// The item `itemId` was written: drops the kept inputs that may read it (all
// of them for an input of the sheet orientation, the paper and its feed for
// any other item). A null stack is passed over.
inline void MdlSceneItemWritten(JudgeStack* stack, uint16_t itemId) {
    if (stack == nullptr || stack->sceneKept == 0) return;
    stack->sceneKept =
        MdlIsSheetOrientInput(itemId) ? uint8_t{0} : static_cast<uint8_t>(stack->sceneKept & MDL_SCENE_KEPT_SHEET);
}

// The finishing condition `code`: 730-736, 759-765, 771-781, 787-792,
// 795-801, 803-809, 811-817, 872-882. 0 for any other code and for a null
// context. Only the PunchTypeSupport condition of group 795 (798) on
// machine 80 writes option values: with the punch unit on it switches
// punching off (qdmFuncSelectPunch) and moves qdmPunchType to the position
// the loaded paper needs.
int MdlCondFinishing(DriverContext* ctx, uint16_t code);

// The group (its first code) and the role of a finishing code of a
// seven-code or four-code group; 0 and nothing written for other codes (787
// to 792 among them). Null outputs are passed over.
int MdlGetFinisherRole(uint16_t code, uint16_t* group, FinisherRole* role);

// One role of a finisher group (730, 759, 771, 775, 795, 803, 811, 872,
// 876); 0 for another group, a role the group does not have (punch roles of
// 771 and 872) or a null context.
int MdlCondFinisherRule(DriverContext* ctx, uint16_t group, FinisherRole role);
