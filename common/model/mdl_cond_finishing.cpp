// The finishing conditions: for each finisher group, whether the output paper
// suits the group's sizes and feed, and whether the chosen staple or punch
// position can be made on it.
//
// Reads option values of the context through the condition cache and the
// model description's machine identifier; writes option values only in the
// machine-80 case of group 795's punch condition. Takes no lock.

#include "model/mdl_cond_finishing.h"

#include <initializer_list>
#include <iterator>

#include "model/mdl_cond_lists.h"
#include "model/mdl_eval.h"
#include "model/model.h"
#include "option/opt_devmode.h"
#include "option/option.h"

namespace {

// ---------------------------------------------------------------- inputs

// What a finishing condition looks at, read once per evaluation.
struct Scene {
    DriverContext* ctx;
    uint32_t machine;  // machine identifier of the model description
    int32_t paper;     // P: the output paper code
    uint16_t feed;     // F: bit 0 loaded portrait, bit 1 loaded landscape in the selected tray
    bool landscape;    // SL: the printed sheet is landscape
};

// Inside a scene scope the inputs are read once and kept until an item write.
Scene read_scene(DriverContext* ctx) {
    Scene s;
    s.ctx = ctx;
    JudgeStack* memo = ctx->work != nullptr ? ctx->work->judgeStack : nullptr;
    if (memo != nullptr && memo->sceneScopes != 0 && (memo->sceneKept & MDL_SCENE_KEPT_ALL) != 0) {
        s.machine = memo->sceneMachine;
        s.paper = memo->scenePaper;
        s.feed = memo->sceneFeed;
        s.landscape = memo->sceneLandscape != 0;
        return s;
    }
    s.machine = MdlCondMachineId(ctx);
    s.paper = OptGetEffectiveOutputPaper(ctx);
    s.feed = MdlGetPaperFeedFlags(ctx, s.paper);
    s.landscape = MdlSheetIsLandscape(ctx) != 0;
    if (memo != nullptr && memo->sceneScopes != 0) {
        memo->sceneMachine = s.machine;
        memo->scenePaper = s.paper;
        memo->sceneFeed = s.feed;
        memo->sceneLandscape = s.landscape ? 1 : 0;
        memo->sceneKept = MDL_SCENE_KEPT_ALL | MDL_SCENE_KEPT_SHEET;
    }
    return s;
}

// Feed relations between the loaded paper and the printed sheet. With F = 3
// (auto selection finds the paper both ways) same and cross both hold.
bool portrait_same(const Scene& s) { return (s.feed & 1) != 0 && !s.landscape; }
bool landscape_same(const Scene& s) { return (s.feed & 2) != 0 && s.landscape; }
bool portrait_cross(const Scene& s) { return (s.feed & 1) != 0 && s.landscape; }
bool landscape_cross(const Scene& s) { return (s.feed & 2) != 0 && !s.landscape; }
bool same(const Scene& s) { return portrait_same(s) || landscape_same(s); }
bool cross(const Scene& s) { return portrait_cross(s) || landscape_cross(s); }

// The selected tray holds P loaded in orientation o (0 portrait, 1 landscape).
bool fed(const Scene& s, int32_t orientation) {
    return MdlSelectedTrayHoldsPaperFed(s.ctx, s.paper, orientation) != 0;
}

bool machine_in(const Scene& s, std::initializer_list<uint32_t> machines) {
    for (uint32_t m : machines)
        if (s.machine == m) return true;
    return false;
}

bool paper_in(const Scene& s, std::initializer_list<int16_t> papers) {
    for (int16_t p : papers)
        if (s.paper == p) return true;
    return false;
}

bool is_small_chinese(const Scene& s) { return paper_in(s, {MDL_PAPER_8K, MDL_PAPER_16K}); }

bool option_set(const Scene& s, uint16_t item) { return item != 0 && MdlIsOptionSet(s.ctx, item) != 0; }

// The punch units are tested by their UI values.
bool punch_unit_on(const Scene& s) { return OptGetItemUiValueById(s.ctx, ITEM_qdmOutputOptionTypePunch, nullptr) != 0; }
bool punch_unit2_on(const Scene& s) {
    return OptGetItemUiValueById(s.ctx, ITEM_qdmOutputOptionTypePunch2, nullptr) != 0;
}

bool installed(const Scene& s, uint16_t group) { return MdlIsFinisherInstalled(s.ctx, group) != 0; }
bool size_ok(const Scene& s, uint16_t group, int wide) {
    return MdlFinisherSizeOk(s.ctx, group, s.paper, wide) != 0;
}
bool naeu_ok(const Scene& s, uint16_t group) { return MdlFinisherNaEuOk(group, s.paper) != 0; }

uint16_t staple_position(const Scene& s) {
    return static_cast<uint16_t>(MdlCondRead(s.ctx, MDL_SLOT_STAPLE_TYPE));
}
uint8_t punch_position(const Scene& s) { return static_cast<uint8_t>(MdlCondRead(s.ctx, MDL_SLOT_PUNCH_TYPE)); }

// ---------------------------------------------------------------- groups and roles

// Finisher groups with their number of codes and the role of each code.
// Rows sorted by first code; a group's codes are first..first+count-1.
struct GroupCodes {
    uint16_t first;  // the group: its first condition code
    uint8_t count;   // 7 or 4
};
constexpr GroupCodes kGroups[] = {
    {730, 7}, {759, 7}, {771, 4}, {775, 7}, {795, 7}, {803, 7}, {811, 7}, {872, 4}, {876, 7},
};

constexpr FinisherRole kSevenRoles[7] = {
    FIN_ROLE_PORT_SET,           FIN_ROLE_LAND_SET,           FIN_ROLE_STAPLE_SUPPORT_SIZE,
    FIN_ROLE_PUNCH_TYPE_SUPPORT, FIN_ROLE_STAPLE_TYPE_SUPPORT, FIN_ROLE_PUNCH_SUPPORT_SIZE,
    FIN_ROLE_NAEU_PUNCH_SUPPORT_SIZE,
};
constexpr FinisherRole kFourRoles[4] = {
    FIN_ROLE_PORT_SET, FIN_ROLE_LAND_SET, FIN_ROLE_STAPLE_SUPPORT_SIZE, FIN_ROLE_STAPLE_TYPE_SUPPORT,
};

bool has_role(uint16_t group, FinisherRole role) {
    for (const GroupCodes& g : kGroups) {
        if (g.first != group) continue;
        if (g.count == 7) return role < FIN_ROLE_COUNT;
        for (FinisherRole r : kFourRoles)
            if (r == role) return true;
        return false;
    }
    return false;
}

// Groups whose PortSet and LandSet refuse A5 on machine 138.
bool refuses_a5_on_138(uint16_t group) { return group == 759 || group == 795 || group == 803 || group == 811; }

// ---------------------------------------------------------------- size and feed rules

int port_set(const Scene& s, uint16_t group) {
    if (!installed(s, group)) return 0;
    if (refuses_a5_on_138(group) && s.machine == 138 && s.paper == MDL_PAPER_A5) return 0;
    if (group == 771 && s.machine == 142 && s.paper == MDL_PAPER_A3_WIDE) return 0;
    // The four-code groups test their finishing list alone here.
    const bool size = group == 771 || group == 872 ? MdlPaperInList(MdlGetFinishingList(group), s.paper) != 0
                                                   : size_ok(s, group, 1);
    return size && fed(s, 0) ? 1 : 0;
}

int land_set(const Scene& s, uint16_t group) {
    if (!installed(s, group)) return 0;
    if (refuses_a5_on_138(group) && s.machine == 138 && s.paper == MDL_PAPER_A5) return 0;
    if (!size_ok(s, group, 1) || MdlPaperInList(MdlLongPaperList, s.paper)) return 0;
    return fed(s, 1) ? 1 : 0;
}

int punch_support_size(const Scene& s, uint16_t group) {
    if (is_small_chinese(s)) {
        if ((group == 759 || group == 803 || group == 811) && machine_in(s, {158, 186, 165})) return 0;
        if (group == 795 && machine_in(s, {158, 186, 165, 80})) return 0;
    }
    return size_ok(s, group, 1) ? 1 : 0;
}

// ---------------------------------------------------------------- staple positions

// How a staple position is answered once the group is installed, the paper
// passes the narrow size test and the selected tray holds it.
enum StapleRule : uint8_t {
    SR_NO,                // 0
    SR_YES,               // 1
    SR_SAME,              // paper loaded in the sheet's orientation
    SR_CROSS,             // paper loaded across the sheet's orientation
    SR_SAME_NOT_B5,       // portrait-same with P not B5, or landscape-same
    SR_CROSS_NOT_B5,      // portrait-cross with P not B5, or landscape-cross
    SR_LANDSCAPE_OR_NOT_B5,  // loaded landscape, or P not B5
    SR_MIDDLE,            // loaded portrait and P not excluded (kMiddleExclusions)
};

// Columns of the staple table: the positions they answer.
enum StapleColumn : uint8_t {
    SC_ONE_RIGHT,   // 33: one staple right, first kind
    SC_ONE_LEFT,    // 34: one staple left, first kind
    SC_ONE_SECOND,  // 49 and 50: one staple, second kind
    SC_TWO_TOP,     // 65
    SC_TWO_SIDE,    // 66 and 67
    SC_TWO_MIDDLE,  // 68
    SC_COUNT
};

struct StapleRow {
    uint16_t group;
    StapleRule rules[SC_COUNT];
    bool middleNeedsFinBF;  // 68 also needs qdmOutputOptionTypeFinBF
};
constexpr StapleRow kStapleRows[] = {
    // group   33               34               49, 50                  65               66, 67           68
    {730, {SR_SAME,        SR_CROSS,        SR_YES,                 SR_SAME,        SR_CROSS,        SR_MIDDLE}, false},
    {759, {SR_SAME,        SR_CROSS,        SR_YES,                 SR_SAME,        SR_CROSS,        SR_NO}, false},
    {771, {SR_NO,          SR_NO,           SR_YES,                 SR_SAME,        SR_CROSS,        SR_NO}, false},
    {775, {SR_SAME_NOT_B5, SR_CROSS_NOT_B5, SR_LANDSCAPE_OR_NOT_B5, SR_SAME_NOT_B5, SR_CROSS_NOT_B5, SR_MIDDLE}, false},
    {795, {SR_SAME,        SR_CROSS,        SR_YES,                 SR_SAME,        SR_CROSS,        SR_MIDDLE}, true},
    {803, {SR_SAME,        SR_CROSS,        SR_YES,                 SR_SAME,        SR_CROSS,        SR_MIDDLE}, false},
    {811, {SR_SAME,        SR_CROSS,        SR_YES,                 SR_SAME,        SR_CROSS,        SR_MIDDLE}, true},
    {872, {SR_YES,         SR_YES,          SR_NO,                  SR_SAME,        SR_CROSS,        SR_NO}, false},
    {876, {SR_NO,          SR_NO,           SR_YES,                 SR_SAME,        SR_CROSS,        SR_MIDDLE}, false},
};

// Papers refused for two staples in the middle (68), zero-terminated.
constexpr int16_t kNotB5Legal[] = {MDL_PAPER_B5, MDL_PAPER_LEGAL, 0};
constexpr int16_t kNotB5[] = {MDL_PAPER_B5, 0};
constexpr int16_t kNot730Late[] = {MDL_PAPER_EXECUTIVE, MDL_PAPER_FOLIO, MDL_PAPER_FOOLSCAP, MDL_PAPER_F, 0};
constexpr int16_t kNotQb144[] = {MDL_PAPER_EXECUTIVE, MDL_PAPER_B5, MDL_PAPER_16K, MDL_PAPER_FOOLSCAP, MDL_PAPER_F, 0};
constexpr int16_t kNot803M144[] = {MDL_PAPER_LEGAL, MDL_PAPER_EXECUTIVE, MDL_PAPER_B5,  MDL_PAPER_FOLIO,
                                   MDL_PAPER_16K,   MDL_PAPER_FOOLSCAP,  MDL_PAPER_F,   MDL_PAPER_8K, 0};
constexpr int16_t kNot803M162[] = {MDL_PAPER_B5, MDL_PAPER_A3_WIDE, 0};
constexpr int16_t kNot803Late[] = {MDL_PAPER_EXECUTIVE, MDL_PAPER_B5, MDL_PAPER_FOLIO, MDL_PAPER_16K,
                                   MDL_PAPER_FOOLSCAP,  MDL_PAPER_F,  MDL_PAPER_8K,    0};
constexpr int16_t kNot876[] = {MDL_PAPER_LEGAL, MDL_PAPER_EXECUTIVE, MDL_PAPER_FOLIO, MDL_PAPER_FOOLSCAP,
                               MDL_PAPER_F, 0};

// The exclusion list of a group on a machine: the first row of the group
// whose machine matches, machine 0 matching any; rows of one group keep the
// machine-specific rows before the row for any machine.
struct MiddleExclusion {
    uint16_t group;
    uint16_t machine;  // 0: any machine
    const int16_t* refused;
};
constexpr MiddleExclusion kMiddleExclusions[] = {
    {730, 162, kNot730Late}, {730, 186, kNot730Late}, {730, 0, kNotB5Legal},
    {775, 0, kNotB5},
    {795, 144, kNotQb144},   {795, 0, kNotB5Legal},
    {803, 144, kNot803M144}, {803, 162, kNot803M162}, {803, 158, kNot803Late}, {803, 186, kNot803Late},
    {803, 165, kNot803Late}, {803, 0, kNotB5Legal},
    {811, 144, kNotQb144},   {811, 0, kNotB5Legal},
    {876, 0, kNot876},
};

bool middle_staple_ok(const Scene& s, uint16_t group) {
    if ((s.feed & 1) == 0) return false;
    for (const MiddleExclusion& row : kMiddleExclusions)
        if (row.group == group && (row.machine == 0 || row.machine == s.machine))
            return MdlPaperInList(row.refused, s.paper) == 0;
    return false;
}

bool apply_staple_rule(const Scene& s, uint16_t group, StapleRule rule) {
    switch (rule) {
    case SR_NO: return false;
    case SR_YES: return true;
    case SR_SAME: return same(s);
    case SR_CROSS: return cross(s);
    case SR_SAME_NOT_B5: return (portrait_same(s) && s.paper != MDL_PAPER_B5) || landscape_same(s);
    case SR_CROSS_NOT_B5: return (portrait_cross(s) && s.paper != MDL_PAPER_B5) || landscape_cross(s);
    case SR_LANDSCAPE_OR_NOT_B5: return (s.feed & 2) != 0 || s.paper != MDL_PAPER_B5;
    case SR_MIDDLE: return middle_staple_ok(s, group);
    }
    return false;
}

int staple_type_support(const Scene& s, uint16_t group) {
    if (!installed(s, group) || !size_ok(s, group, 0) || s.feed == 0) return 0;
    const StapleRow* row = nullptr;
    for (const StapleRow& r : kStapleRows)
        if (r.group == group) row = &r;
    if (row == nullptr) return 0;
    StapleColumn column;
    switch (staple_position(s)) {
    case 33: column = SC_ONE_RIGHT; break;
    case 34: column = SC_ONE_LEFT; break;
    case 49:
    case 50: column = SC_ONE_SECOND; break;
    case 65: column = SC_TWO_TOP; break;
    case 66:
    case 67: column = SC_TWO_SIDE; break;
    case 68:
        if (row->middleNeedsFinBF && !option_set(s, ITEM_qdmOutputOptionTypeFinBF)) return 0;
        column = SC_TWO_MIDDLE;
        break;
    default: return 0;
    }
    return apply_staple_rule(s, group, row->rules[column]) ? 1 : 0;
}

// ---------------------------------------------------------------- punch positions

// Punch positions a finisher's first installed item allows, zero-terminated.
constexpr uint8_t kPunchTop[] = {1, 2, 3, 0};
constexpr uint8_t kPunchNa[] = {1, 2, 3, 17, 18, 19, 0};
constexpr uint8_t kPunchEu[] = {1, 2, 3, 33, 34, 35, 0};
constexpr uint8_t kPunchNe[] = {49, 50, 51, 0};
constexpr uint8_t kPunchSecondKind[] = {17, 18, 19, 0};
constexpr uint8_t kPunchThirdKind[] = {33, 34, 35, 0};
constexpr uint8_t kPunchTopAndLeft[] = {1, 2, 3, 66, 0};
constexpr uint8_t kPunchNaNoRight[] = {1, 2, 3, 17, 19, 0};
constexpr uint8_t kPunchEuNoRight[] = {1, 2, 3, 33, 35, 0};

// The position filter: the row of the group whose item index is the index of
// the group's first set item (MdlGetFinisherItem order) and whose machine
// matches (0 any machine; machine-specific rows first).
struct PunchFilter {
    uint16_t group;
    uint8_t index;     // installed item index within the group
    uint16_t machine;  // 0: any machine
    const uint8_t* allowed;
};
constexpr PunchFilter kPunchFilters[] = {
    {730, 0, 0, kPunchTop}, {730, 1, 0, kPunchNa}, {730, 2, 0, kPunchEu}, {730, 3, 0, kPunchNe},
    {759, 0, 0, kPunchTop}, {759, 1, 0, kPunchNa}, {759, 2, 0, kPunchEu}, {759, 3, 0, kPunchNe},
    {775, 0, 0, kPunchTop}, {775, 1, 0, kPunchNa}, {775, 2, 0, kPunchTop}, {775, 3, 0, kPunchNe},
    {775, 5, 0, kPunchThirdKind},
    // 795's Fin_QB item on machines 165 and 80 also needs a punch unit (punch_filter_passes).
    {795, 0, 144, kPunchNa}, {795, 0, 165, kPunchTopAndLeft}, {795, 0, 80, kPunchTopAndLeft},
    {795, 0, 0, kPunchTop}, {795, 1, 0, kPunchNa}, {795, 2, 0, kPunchEu}, {795, 3, 0, kPunchNe},
    {803, 0, 0, kPunchTop}, {803, 1, 0, kPunchNa}, {803, 2, 0, kPunchEu}, {803, 3, 0, kPunchNe},
    {811, 0, 0, kPunchTop}, {811, 1, 0, kPunchSecondKind}, {811, 2, 0, kPunchTop}, {811, 3, 0, kPunchThirdKind},
    {876, 0, 0, kPunchTop}, {876, 1, 0, kPunchNaNoRight}, {876, 2, 0, kPunchEuNoRight}, {876, 3, 0, kPunchNe},
};

bool position_in(const uint8_t* list, uint8_t position) {
    for (; *list != 0; ++list)
        if (*list == position) return true;
    return false;
}

// Step 2: the first set item of the group decides the allowed positions; with
// none set every position passes.
bool punch_filter_passes(const Scene& s, uint16_t group, uint8_t position) {
    const uint32_t count = MdlGetFinisherItemCount(group);
    for (uint32_t i = 0; i < count; ++i) {
        if (!option_set(s, MdlGetFinisherItem(s.ctx, group, i))) continue;
        if (group == 795 && i == 0 && machine_in(s, {165, 80}) && !punch_unit_on(s) && !punch_unit2_on(s))
            return false;
        for (const PunchFilter& f : kPunchFilters)
            if (f.group == group && f.index == i && (f.machine == 0 || f.machine == s.machine))
                return position_in(f.allowed, position);
        return false;
    }
    return true;
}

// Steps 1 and 3: the checks before the positions.
bool punch_checks_pass(const Scene& s, uint16_t group) {
    if (option_set(s, MdlGetFinisherNoPunchItem(group))) return false;
    if (!installed(s, group) || !size_ok(s, group, 1) || s.feed == 0) return false;
    if ((group == 730 || group == 759) && s.machine == 162 && s.paper == MDL_PAPER_A3_WIDE) return false;
    if ((group == 759 || group == 803) && is_small_chinese(s) && machine_in(s, {158, 186, 165})) return false;
    if (group == 795) {
        if (option_set(s, ITEM_qdmOutputOption2TypeFin_QB) && punch_unit_on(s) &&
            (s.paper != MDL_PAPER_A4 || (s.feed & 2) == 0))
            return false;
        if (is_small_chinese(s) && machine_in(s, {158, 186, 165, 80})) return false;
    }
    return true;
}

// qdmPunchType := a stored position, through the UI setter (the position's UI
// choice id in the value-map half of the current sheet orientation).
void set_punch_position(DriverContext* ctx, uint8_t position) {
    ItemRecord* item = OptFindItem(ctx, ITEM_qdmPunchType);
    if (item == nullptr) return;
    OptSetItemUiValue(ctx, item, OptStoredToUiValue(ctx, item, position));
}

// Step 5, machine 80 with group 795: the punch unit takes over the position
// the loaded paper needs and the job's punching is switched off.
void adjust_machine80_punch(const Scene& s, uint8_t position) {
    if (punch_unit_on(s) && position >= 1 && position <= 3) {
        OptSetItemUiValueById(s.ctx, ITEM_qdmFuncSelectPunch, 0);
        if ((s.feed & 2) != 0 && s.paper == MDL_PAPER_A4) set_punch_position(s.ctx, s.landscape ? 65 : 66);
    } else if (punch_unit2_on(s) && position == 66) {
        OptSetItemUiValueById(s.ctx, ITEM_qdmFuncSelectPunch, 0);
        if (cross(s))
            set_punch_position(s.ctx, 3);
        else if (same(s))
            set_punch_position(s.ctx, 1);
    }
}

// Step 4, the base rule: N the NAEU answer, E the exception value.
bool punch_base(const Scene& s, uint8_t position, bool n, bool e) {
    switch (position) {
    case 1:
    case 49: return same(s);
    case 2:
    case 3:
    case 50:
    case 51: return cross(s);
    case 17:
    case 33: return landscape_same(s) ? e : portrait_same(s) && n;
    case 18:
    case 19:
    case 34:
    case 35: return landscape_cross(s) ? e : portrait_cross(s) && n;
    default: return false;
    }
}

// The base rule with the regional exception: while the group's region option
// is set (regionSet), HLT paper on machine 144, and A5 and HLT paper on the
// machines the group names (a5HltMachine), are the exception.
bool punch_region_rule(const Scene& s, uint8_t position, bool n, bool regionSet, bool a5HltMachine) {
    bool e = true;
    if (s.machine == 144) e = !(regionSet && s.paper == MDL_PAPER_HLT);
    if (a5HltMachine) e = !(regionSet && paper_in(s, {MDL_PAPER_A5, MDL_PAPER_HLT}));
    return punch_base(s, position, n, e);
}

bool punch_rule_730(const Scene& s, uint8_t position, bool n) {
    const bool region =
        option_set(s, ITEM_qdmOutputOption2TypeFIN4NA2) || option_set(s, ITEM_qdmOutputOption2TypeFIN4EU);
    return punch_region_rule(s, position, n, region, false);
}

bool punch_rule_759(const Scene& s, uint8_t position, bool n) { return punch_base(s, position, n, true); }

bool punch_rule_803(const Scene& s, uint8_t position, bool n) {
    const bool region =
        option_set(s, ITEM_qdmOutputOption2TypeFIN1NA) || option_set(s, ITEM_qdmOutputOption2TypeFIN1EU);
    return punch_region_rule(s, position, n, region, s.machine == 165);
}

bool punch_rule_876(const Scene& s, uint8_t position, bool n) {
    switch (position) {
    case 1:
    case 49: return same(s);
    case 17:
    case 33: return punch_base(s, position, n, true);
    default: return cross(s);
    }
}

bool punch_rule_775(const Scene& s, uint8_t position, bool n) {
    const bool na2 = option_set(s, ITEM_qdmOutputOption2TypeFIN4NA2);
    const bool letterOrA4 = paper_in(s, {MDL_PAPER_A4, MDL_PAPER_LETTER});
    const bool notNa2B4 = !(na2 && s.paper == MDL_PAPER_B4);
    switch (position) {
    case 1: return landscape_same(s) ? !na2 || letterOrA4 : portrait_same(s) && notNa2B4;
    case 2:
    case 3: return landscape_cross(s) ? !na2 || letterOrA4 : portrait_cross(s) && notNa2B4;
    case 17: return landscape_same(s) ? letterOrA4 : portrait_same(s) && n;
    case 18:
    case 19: return landscape_cross(s) ? letterOrA4 : portrait_cross(s) && n;
    case 33: return landscape_same(s) ? s.paper == MDL_PAPER_A4 : portrait_same(s) && s.paper == MDL_PAPER_A3 && n;
    case 34:
    case 35: return landscape_cross(s) ? s.paper == MDL_PAPER_A4 : portrait_cross(s) && s.paper == MDL_PAPER_A3 && n;
    case 49: return same(s);
    case 50:
    case 51: return cross(s);
    default: return false;
    }
}

bool punch_rule_795(const Scene& s, uint8_t position, bool n) {
    const bool na = option_set(s, ITEM_qdmOutputOption2TypeFIN3NA);
    const bool eu = option_set(s, ITEM_qdmOutputOption2TypeFIN3EU);
    const bool ne = option_set(s, ITEM_qdmOutputOption2TypeFIN3NE);
    const bool a5OrHlt = paper_in(s, {MDL_PAPER_A5, MDL_PAPER_HLT});
    switch (position) {
    case 1:
    case 2:
    case 3:
    case 17:
    case 18:
    case 19: return punch_region_rule(s, position, n, na, s.machine == 165);
    case 33:
    case 34:
    case 35: {
        bool e = true;
        if (s.machine == 144) e = !(eu && paper_in(s, {MDL_PAPER_HLT, MDL_PAPER_B5}));
        if (s.machine == 165) e = !(eu && a5OrHlt);
        const bool sameSide = position == 33;
        if (sameSide ? landscape_same(s) : landscape_cross(s)) return e;
        const bool portrait = sameSide ? portrait_same(s) : portrait_cross(s);
        const bool extra = s.machine != 144 || (eu && s.paper != MDL_PAPER_B4);
        return portrait && n && extra;
    }
    case 49:
    case 50:
    case 51: {
        const bool sameSide = position == 49;
        if (sameSide ? landscape_same(s) : landscape_cross(s)) return true;
        if (sameSide ? portrait_same(s) : portrait_cross(s))
            return !(s.machine == 144 && ne && s.paper == MDL_PAPER_HLT);
        return false;
    }
    case 66: return s.paper == MDL_PAPER_A4 && (s.feed & 2) != 0 && !s.landscape;
    default: return false;
    }
}

bool punch_rule_811(const Scene& s, uint8_t position, bool n) {
    const bool v2 = option_set(s, MdlGetFinisherItem(s.ctx, 811, 1));
    const bool v4 = option_set(s, MdlGetFinisherItem(s.ctx, 811, 3));
    const bool a5OrHlt = paper_in(s, {MDL_PAPER_A5, MDL_PAPER_HLT});
    switch (position) {
    case 1:
    case 2:
    case 3:
    case 17:
    case 18:
    case 19: {
        // The cross positions also apply the A5/HLT exception on machine 162.
        const bool a5HltMachine = machine_in(s, {165, 80}) || (position != 17 && s.machine == 162);
        return punch_region_rule(s, position, n, v2, a5HltMachine);
    }
    case 33:
    case 34:
    case 35: {
        const bool crossSide = position != 33;
        if (crossSide ? landscape_cross(s) : landscape_same(s)) {
            if (s.machine == 144) return !(v4 && paper_in(s, {MDL_PAPER_HLT, MDL_PAPER_B5}));
            if (machine_in(s, {165, 80}) || (crossSide && s.machine == 162)) return !(v4 && a5OrHlt);
            return true;
        }
        if (crossSide ? portrait_cross(s) : portrait_same(s))
            return (s.machine != 144 || (v4 && s.paper != MDL_PAPER_B4)) && n;
        return false;
    }
    default: return false;  // 49-51 included
    }
}

typedef bool (*PunchRuleFn)(const Scene& s, uint8_t position, bool n);
struct PunchRule {
    uint16_t group;
    PunchRuleFn rule;
};
constexpr PunchRule kPunchRules[] = {
    {730, punch_rule_730}, {759, punch_rule_759}, {775, punch_rule_775}, {795, punch_rule_795},
    {803, punch_rule_803}, {811, punch_rule_811}, {876, punch_rule_876},
};

int punch_type_support(const Scene& s, uint16_t group) {
    PunchRuleFn rule = nullptr;
    for (const PunchRule& r : kPunchRules)
        if (r.group == group) rule = r.rule;
    if (rule == nullptr || !punch_checks_pass(s, group)) return 0;
    const uint8_t position = punch_position(s);
    if (!punch_filter_passes(s, group, position)) return 0;
    if (group == 795 && s.machine == 80) adjust_machine80_punch(s, position);
    return rule(s, position, naeu_ok(s, group)) ? 1 : 0;
}

// ---------------------------------------------------------------- group 787 (FinBF)

bool long_paper(const Scene& s) { return MdlPaperInList(MdlLongPaperList, s.paper) != 0; }

bool finbf_long_portrait(const Scene& s) { return installed(s, 787) && long_paper(s) && fed(s, 0); }
bool finbf_landscape(const Scene& s) {
    return installed(s, 787) && paper_in(s, {MDL_PAPER_LETTER, MDL_PAPER_A4, MDL_PAPER_B5}) && fed(s, 1);
}
bool finbf_portrait(const Scene& s) {
    return installed(s, 787) && paper_in(s, {MDL_PAPER_A4, MDL_PAPER_LETTER}) && fed(s, 0);
}
bool finbf_middle(const Scene& s) {
    if (!installed(s, 787)) return false;
    if (s.paper == MDL_PAPER_LEGAL && !machine_in(s, {151, 174})) return false;
    return (paper_in(s, {MDL_PAPER_A4, MDL_PAPER_LETTER}) || long_paper(s)) && fed(s, 0);
}
bool finbf_sizes(const Scene& s) {
    return MdlPaperInList(MdlFinBFSizes, s.paper) != 0 || (s.paper == MDL_PAPER_B5 && fed(s, 1));
}
bool finbf_staple(const Scene& s) {
    if (!installed(s, 787)) return false;
    const bool b = finbf_long_portrait(s), c = finbf_landscape(s), d = finbf_portrait(s);
    const uint16_t position = staple_position(s);
    if (s.machine == 174) {
        if (position == 49) return (b || d) && !s.landscape;
        if (position == 50) return (b || d) && s.landscape;
        return false;
    }
    switch (position) {
    case 33:
    case 34: return b || c || d;
    case 65: return (b && !s.landscape) || (c && s.landscape);
    case 66:
    case 67: return (b && s.landscape) || (c && !s.landscape);
    case 68: return finbf_middle(s);
    default: return false;
    }
}

// Conditions 787-792 in code order.
typedef bool (*FinBFCondition)(const Scene& s);
constexpr FinBFCondition kFinBFConditions[] = {
    finbf_long_portrait,  // 787
    finbf_landscape,      // 788
    finbf_portrait,       // 789
    finbf_middle,         // 790
    finbf_sizes,          // 791
    finbf_staple,         // 792
};

int finisher_rule(const Scene& s, uint16_t group, FinisherRole role) {
    switch (role) {
    case FIN_ROLE_PORT_SET: return port_set(s, group);
    case FIN_ROLE_LAND_SET: return land_set(s, group);
    case FIN_ROLE_STAPLE_SUPPORT_SIZE: return size_ok(s, group, 0) ? 1 : 0;
    case FIN_ROLE_PUNCH_TYPE_SUPPORT: return punch_type_support(s, group);
    case FIN_ROLE_STAPLE_TYPE_SUPPORT: return staple_type_support(s, group);
    case FIN_ROLE_PUNCH_SUPPORT_SIZE: return punch_support_size(s, group);
    case FIN_ROLE_NAEU_PUNCH_SUPPORT_SIZE: return naeu_ok(s, group) ? 1 : 0;
    case FIN_ROLE_COUNT: break;
    }
    return 0;
}

}  // namespace

int MdlGetFinisherRole(uint16_t code, uint16_t* group, FinisherRole* role) {
    for (const GroupCodes& g : kGroups) {
        if (code < g.first || code >= g.first + g.count) continue;
        const uint32_t index = code - g.first;
        if (group != nullptr) *group = g.first;
        if (role != nullptr) *role = g.count == 7 ? kSevenRoles[index] : kFourRoles[index];
        return 1;
    }
    return 0;
}

MdlSceneScope::MdlSceneScope(DriverContext* ctx)
    : stack_(ctx != nullptr && ctx->work != nullptr ? ctx->work->judgeStack : nullptr) {
    if (stack_ == nullptr || stack_->sceneScopes == UINT16_MAX) {
        stack_ = nullptr;
        return;
    }
    if (stack_->sceneScopes++ == 0) stack_->sceneKept = 0;
}

MdlSceneScope::~MdlSceneScope() {
    if (stack_ == nullptr) return;
    if (--stack_->sceneScopes == 0) stack_->sceneKept = 0;
}

BOOL MdlSheetIsLandscape(const DriverContext* ctx) {
    JudgeStack* memo = ctx != nullptr && ctx->work != nullptr ? ctx->work->judgeStack : nullptr;
    if (memo == nullptr || memo->sceneScopes == 0) return MdlCondPrintPaperOrient(ctx);
    if ((memo->sceneKept & MDL_SCENE_KEPT_SHEET) == 0) {
        memo->sceneLandscape = MdlCondPrintPaperOrient(ctx) ? 1 : 0;
        memo->sceneKept |= MDL_SCENE_KEPT_SHEET;
    }
    return memo->sceneLandscape != 0 ? TRUE : FALSE;
}

void MdlForgetScene(DriverContext* ctx) {
    if (ctx != nullptr && ctx->work != nullptr && ctx->work->judgeStack != nullptr) ctx->work->judgeStack->sceneKept = 0;
}

int MdlCondFinisherRule(DriverContext* ctx, uint16_t group, FinisherRole role) {
    if (ctx == nullptr || !has_role(group, role)) return 0;
    return finisher_rule(read_scene(ctx), group, role);
}

int MdlCondFinishing(DriverContext* ctx, uint16_t code) {
    if (ctx == nullptr) return 0;
    if (code >= 787 && code - 787u < std::size(kFinBFConditions))
        return kFinBFConditions[code - 787](read_scene(ctx)) ? 1 : 0;
    uint16_t group = 0;
    FinisherRole role = FIN_ROLE_COUNT;
    if (!MdlGetFinisherRole(code, &group, &role)) return 0;
    return finisher_rule(read_scene(ctx), group, role);
}
