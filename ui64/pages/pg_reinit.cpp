// Re-initialisation of fixed lists of controls after the settings they
// show have changed elsewhere: each listed control of an open dialog runs
// PgInitControl again. The preset lists first fall back to the first
// preset when their item names a preset beyond the stored count.

#include "pg_engine.h"
#include "settings/stg_user_lists.h"

namespace {

// {dialog id, control id} lists, ended by {0, 0}.
constexpr PgControlPair kSourceTrayControls[] = {{1001, 2007}, {1002, 2007}, {0, 0}};
constexpr PgControlPair kPaperSizeControls[] = {{1001, 2017}, {1001, 2023}, {1002, 2017}, {1002, 2053}, {0, 0}};
constexpr PgControlPair kOutputTrayControls[] = {{1001, 2011}, {1002, 2066}, {0, 0}};
constexpr PgControlPair kOrientationLists[] = {{1003, 2085}, {1003, 2087}, {0, 0}};
constexpr PgControlPair kPresetControls[] = {
    {1007, 2139}, {1001, 2001}, {1002, 2036}, {1002, 2388}, {1003, 2078}, {1003, 2389},
    {1004, 2095}, {1004, 2390}, {4016, 2921}, {4016, 2924}, {4030, 3112}, {4030, 3113},
    {1005, 2109}, {1005, 2391}, {1042, 2713}, {1042, 2733}, {0, 0},
};
// The two preset lists whose item names a preset choice (119 = the first).
constexpr PgControlPair kPresetLists[] = {{1007, 2139}, {1001, 2001}};
constexpr int64_t PRESET_CHOICE_FIRST = 119;

bool is_preset_list(const PgControlPair& pair) {
    for (const PgControlPair& p : kPresetLists)
        if (p.dialogId == pair.dialogId && p.controlId == pair.controlId) return true;
    return false;
}

// The pair's control when its dialog's window is open, else null.
ControlRecord* open_control(DriverContext* ctx, const PgControlPair& pair, DialogRecord** dialogOut) {
    DialogRecord* dialog = OptFindDialog(ctx, pair.dialogId);
    if (dialog == nullptr || dialog->window == nullptr) return nullptr;
    *dialogOut = dialog;
    return OptFindControl(ctx, dialog, pair.controlId);
}

}  // namespace

int PgReinitControls(DriverContext* ctx, const PgControlPair* pairs) {
    if (ctx == nullptr || pairs == nullptr) return 0;
    for (const PgControlPair* p = pairs; p->dialogId != 0; ++p) {
        DialogRecord* dialog = nullptr;
        if (ControlRecord* control = open_control(ctx, *p, &dialog)) PgInitControl(ctx, dialog, control);
    }
    return 0;
}

void PgReinitSourceTrayControls(DriverContext* ctx) { PgReinitControls(ctx, kSourceTrayControls); }

void PgReinitPaperSizeControls(DriverContext* ctx) { PgReinitControls(ctx, kPaperSizeControls); }

void PgReinitOutputTrayControls(DriverContext* ctx) { PgReinitControls(ctx, kOutputTrayControls); }

void PgReinitOrientationLists(DriverContext* ctx) { PgReinitControls(ctx, kOrientationLists); }

void PgReinitPresetControls(DriverContext* ctx) {
    if (ctx == nullptr) return;
    for (const PgControlPair* p = kPresetControls; p->dialogId != 0; ++p) {
        DialogRecord* dialog = nullptr;
        ControlRecord* control = open_control(ctx, *p, &dialog);
        if (control == nullptr) continue;
        if (is_preset_list(*p) && control->item != nullptr &&
            OptGetItemUiValue(ctx, control->item) - PRESET_CHOICE_FIRST >= StgGetPresetCount(ctx))
            OptSetItemUiValue(ctx, control->item, PRESET_CHOICE_FIRST);
        PgInitControl(ctx, dialog, control);
        // A name edit shows the preset name it holds now.
        if (!is_preset_list(*p)) PgUpdateControl(ctx, dialog, control);
    }
}
