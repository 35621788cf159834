// This library's module table: the shared core's rows with the page halves.
#include "fm.h"

#include <iterator>

#include "option/opt_mod_handlers.h"

namespace {

// Columns: state bytes, state (null here), action, page message, event,
// condition.
const ExtensionModule kInterfaceModuleTable[] = {
    {0, nullptr, OptIgnoreModuleAction, FmPresetUiHandler, FmPresetNotify, nullptr},  // 0 presets
    {0, nullptr, OptStampModuleOnAction, FmStampUiHandler, FmStampNotify, nullptr},   // 1 stamps
    {MODULE_CMM_STATE_SIZE, nullptr, FmProfileAction, FmProfileUiHandler, OptCmmModuleOnEvent,
     OptCmmModuleOnCondition},  // 2 colour matching: the profile texts being edited
    {0, nullptr, FmFreeSizeAction, FmFreeSizeUiHandler, OptCustomPaperOnEvent, nullptr},  // 3 custom size
    {MODULE_CHAPTERS_STATE_SIZE, nullptr, FmChapterAction, FmChapterUiHandler, FmChapterNotify, nullptr},  // 4 chapters, media
    {0, nullptr, OptIgnoreModuleAction, FmCheckListUiHandler, OptIgnoreModuleEvent, nullptr},  // 5 check list
    {0, nullptr, OptIgnoreModuleAction, FmFontSubstUiHandler, OptFontModuleOnEvent, nullptr},  // 6 font substitution
    {0, nullptr, OptIgnoreModuleAction, FmSummaryUiHandler, OptIgnoreModuleEvent, nullptr},  // 7 summary
    {0, nullptr, FmLockAction, FmLockUiHandler, FmLockNotify, nullptr},                      // 8 locks
    {0, nullptr, FmJobTypeAction, FmJobTypeUiHandler, FmJobTypeNotify, OptJobModuleOnCondition},  // 9 job type
};
static_assert(std::size(kInterfaceModuleTable) == MODULE_COUNT);

}  // namespace

const ExtensionModule* FmGetInterfaceModuleTable() { return kInterfaceModuleTable; }
