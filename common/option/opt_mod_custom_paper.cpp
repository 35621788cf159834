// Extension module 3: the custom paper size. Keeps the inch mirror items
// (qdmPaperINCHLength/Width, hundredths of an inch) in step with the size
// controls and the public device mode while the display unit is inches, and
// answers the allowed size range of each size control from the size-range
// table (opt_const_tables.cpp) by tray and orientation.
//
// Reads and writes option items of the context only (and, for event 47, the
// context's cached user sizes and the user sizes of the settings INI through
// OptRecomputePaper). Takes no lock.

#include <climits>
#include <iterator>

#include "core_flavour.h"
#include "model/mdl_features.h"
#include "model/mdl_image.h"
#include "option/opt_devmode.h"
#include "option/opt_helpers.h"
#include "option/opt_mod_handlers.h"
#include "option/option.h"
#include "settings/settings.h"
#include "wcrt.h"
#include "windows.h"

namespace {

constexpr uint16_t kDialogFreeSize = 1017;       // QPD_IDD_DIALOG_FREESIZE
constexpr uint16_t kDialogFreeSizeInput = 1041;  // QPD_IDD_DIALOG_FREESIZE_INPUT

// Size controls of a dialog: which ids ask the length range, which the width.
struct SizeControls {
    uint16_t dialogId;
    uint16_t length[6];
    uint16_t width[6];
};
const SizeControls kSizeControls[] = {
    // edit and spin in mm, inch and other units
    {kDialogFreeSize, {2220, 2221, 2392, 2393, 2400, 2401}, {2224, 2225, 2394, 2395, 2398, 2399}},
    // edits 1-3 and spins 1-3
    {kDialogFreeSizeInput, {2682, 2683, 2684, 2685, 2686, 2687}, {2689, 2690, 2691, 2692, 2693, 2694}},
};

// The size fields of each display unit: edits and spins of the length and
// width, one set per unit (index 0: 0.1 mm, 1: 0.01 inch, 2: a third unit
// this driver does not offer). Event 66 shows the set of the unit in force
// and hides the others, so that one length and one width are seen.
struct UnitSizeFields {
    uint16_t dialogId;
    uint16_t fields[3][4];
};
const UnitSizeFields kUnitSizeFields[] = {
    {kDialogFreeSize, {{2220, 2221, 2224, 2225}, {2392, 2393, 2394, 2395}, {2400, 2401, 2398, 2399}}},
    {kDialogFreeSizeInput, {{2682, 2685, 2689, 2692}, {2683, 2686, 2690, 2693}, {2684, 2687, 2691, 2694}}},
};

// Input dialog edits (QPD_IDC_FREE_EDIT_LENGTH1-3, WIDTH1-3) and spins.
const uint16_t kLengthEdits[] = {2682, 2683, 2684};
const uint16_t kWidthEdits[] = {2689, 2690, 2691};
const uint16_t kLengthSpins[] = {2685, 2686, 2687};
const uint16_t kWidthSpins[] = {2692, 2693, 2694};

// Event 51: number edits whose typed text may stay when it equals the value.
const uint16_t kKeepTextEdits[] = {2220, 2224, 2392, 2394, 2398, 2400, 2682, 2683, 2684, 2689, 2690, 2691};

// Event 47: paper choice controls and the paper step each one asks for.
struct PaperChoiceControl {
    uint16_t controlId;
    uint32_t step;
};
const PaperChoiceControl kPaperChoiceControls[] = {
    {2017, PAPER_STEP_SOURCE_USER_SIZE},  // QPD_IDC_PRESET_CHOICE_PAPERSIZE
    {2023, PAPER_STEP_OUTPUT_USER_SIZE},  // QPD_IDC_PRESET_CHOICE_PRINTSIZE
    {2053, PAPER_STEP_OUTPUT_USER_SIZE},  // QPD_IDC_BASIC_CHOICE_PRINTSIZE
};

// Control record state bits that hide a control, and the value that hides it.
constexpr uint16_t kStateHidden = 0x3;
constexpr uint16_t kStateHiddenBy = 0x1;

template <size_t N>
bool in_list(const uint16_t (&ids)[N], const ControlRecord* control)
{
    if (control == nullptr) return false;
    for (uint16_t id : ids)
        if (id == control->controlId) return true;
    return false;
}

// The mirror item of an input-dialog control from the two lists, or 0.
template <size_t N>
uint16_t mirror_item(const uint16_t (&lengths)[N], const uint16_t (&widths)[N], const ControlRecord* control)
{
    if (in_list(lengths, control)) return ITEM_qdmPaperINCHLength;
    if (in_list(widths, control)) return ITEM_qdmPaperINCHWidth;
    return 0;
}

// Inches shown, the custom paper chosen and the input size being edited.
bool inch_edit_gate(const DriverContext* ctx)
{
    return OptIsCustomPaperSelected(ctx) && OptGetItemValue(ctx, ITEM_wdmInputFreeSizeType, nullptr) == 1;
}

bool platform_matches(uint16_t platform)
{
    if (platform == FREE_SIZE_PLATFORM_BOTH) return true;
    return platform == (StgIsWin9x() ? FREE_SIZE_PLATFORM_WIN9X : FREE_SIZE_PLATFORM_NT);
}

// The numeric range record of a feature node, in dots; false without one.
bool node_dot_range(const ModelNode* node, int32_t* minDots, int32_t* maxDots)
{
    if (node == nullptr || MdlFeatureValueShape(MdlReadU16(node, MDL_NODE_TYPE)) != MDL_SHAPE_NUMERIC) return false;
    const uint8_t* range = MdlReadRef(node, MDL_NODE_VALUES);
    if (range == nullptr) return false;
    *minDots = MdlReadI32(range, MDL_NUM_MINIMUM);
    *maxDots = MdlReadI32(range, MDL_NUM_MAXIMUM);
    return true;
}

// Keeps the display value of one dimension inside what its edit can show.
int32_t clamp_dimension(DriverContext* ctx, const ControlRecord* control, uint16_t dotsItem, int32_t display)
{
    int32_t minD = 0;
    int32_t maxD = 0;
    int32_t minDots = 0;
    int32_t maxDots = 0;
    if (!OptGetNodeRangeInDisplayUnits(ctx, control, &minD, &maxD) ||
        !node_dot_range(control->node, &minDots, &maxDots))
        return display;
    const int64_t dots = OptGetItemValue(ctx, dotsItem, nullptr);
    if (dots <= maxDots && display > maxD) display = maxD;
    if (dots >= minDots && display < minD) display = minD;
    return display;
}

// Event 47 on the free-size dialog after the page engine accepted a
// sub-dialog (its OK): the ten user sizes go back into their per-index items.
bool free_size_dialog_accepted(const DriverContext* ctx, const DialogRecord* dialog)
{
    return ctx != nullptr && ctx->work != nullptr && dialog != nullptr && dialog->templateId == kDialogFreeSize &&
           ctx->work->acceptFlag != 0;
}

// Event 47: the paper step of the choice control bound to the node's feature.
// A control is bound to the node when its symbol is the node's, or when both
// symbols name the same item (the sample's controls carry symbols of their
// own that name the feature's item).
void recompute_for_node(DriverContext* ctx, const ModelNode* node)
{
    if (node == nullptr || ctx == nullptr || ctx->dialogs == nullptr) return;
    const uint16_t symbol = MdlReadU16(node, MDL_NODE_SYMBOL);
    const uint16_t featureId = MdlReadU16(node, MDL_NODE_FEATURE_ID);
    for (uint16_t d = 0; d < ctx->dialogs->count; ++d) {
        const DialogRecord* dialog = &ctx->dialogs->rows[d];
        for (int16_t c = 0; c < dialog->controlCount; ++c) {
            const ControlRecord* control = &dialog->controls[c];
            for (const PaperChoiceControl& row : kPaperChoiceControls) {
                if (control->controlId != row.controlId) continue;
                const uint16_t controlSymbol = static_cast<uint16_t>(control->symbol);
                const SymbolEntry* entry = OptFindSymbol(controlSymbol);
                const bool bound = controlSymbol == symbol ||
                                   (entry != nullptr && entry->itemId != 0 && entry->itemId == featureId);
                if (!bound) continue;
                OptRecomputePaper(ctx, row.step);
                return;
            }
        }
    }
}

// Event 66: a size field of another display unit than the one in force is
// hidden.
void hide_other_unit_fields(DriverContext* ctx, const ModuleEventDialogControl* arg)
{
    if (arg == nullptr || arg->dialog == nullptr || arg->control == nullptr) return;
    const size_t shown = OptIsMetricUnit(ctx) ? 0 : 1;
    for (const UnitSizeFields& row : kUnitSizeFields) {
        if (row.dialogId != arg->dialog->templateId) continue;
        for (size_t unit = 0; unit < std::size(row.fields); ++unit) {
            if (unit == shown) continue;
            for (uint16_t id : row.fields[unit])
                if (id == arg->control->controlId)
                    arg->control->state =
                        static_cast<uint16_t>((arg->control->state & ~kStateHidden) | kStateHiddenBy);
        }
    }
}

void on_number_edit(DriverContext* ctx, uint32_t event, ModuleEventControlValue* arg)
{
    if (arg == nullptr || !inch_edit_gate(ctx)) return;
    switch (event) {
    case OPT_EVENT_NUMBER_EDIT_SHOW:
    case OPT_EVENT_NUMBER_EDIT_READ: {
        const uint16_t item = mirror_item(kLengthEdits, kWidthEdits, arg->control);
        if (item != 0) arg->value = static_cast<uint64_t>(OptGetItemValue(ctx, item, nullptr));
        break;
    }
    case OPT_EVENT_NUMBER_EDIT_TYPED: {
        const uint16_t item = mirror_item(kLengthEdits, kWidthEdits, arg->control);
        if (item != 0) OptSetItemValue(ctx, item, static_cast<int64_t>(arg->value));
        break;
    }
    case OPT_EVENT_NUMBER_EDIT_FOCUS_LOST:
    case OPT_EVENT_NUMBER_EDIT_STEPPED: {
        const uint16_t item = mirror_item(kLengthEdits, kWidthEdits, arg->control);
        if (item != 0)
            OptSetItemValue(ctx, item, OptDotsToDisplayUnits(ctx, 0, static_cast<int32_t>(arg->value)));
        break;
    }
    case OPT_EVENT_SPIN_MOVED: {
        const uint16_t item = mirror_item(kLengthSpins, kWidthSpins, arg->control);
        if (item != 0) OptSetItemValue(ctx, item, static_cast<int64_t>(arg->value));
        break;
    }
    default:
        break;
    }
}

// Event 44: tenths of a millimetre of the incoming device mode to the
// mirrors. A negative size is no size: that mirror keeps its value.
void take_devmode_size(DriverContext* ctx, const ModuleEventDevmode* arg)
{
    if (arg == nullptr || arg->devmode == nullptr || !inch_edit_gate(ctx)) return;
    if (arg->devmode->dmPaperLength >= 0)
        OptSetItemValue(ctx, ITEM_qdmPaperINCHLength,
                        OptScaleBy254Down(static_cast<uint32_t>(arg->devmode->dmPaperLength)));
    if (arg->devmode->dmPaperWidth >= 0)
        OptSetItemValue(ctx, ITEM_qdmPaperINCHWidth,
                        OptScaleBy254Down(static_cast<uint32_t>(arg->devmode->dmPaperWidth)));
}

// Event 45: the mirrors to tenths of a millimetre of the device mode; a size
// past the field's range is stored as the largest the field holds.
void fill_devmode_size(DriverContext* ctx, ModuleEventDevmode* arg)
{
    if (arg == nullptr || arg->devmode == nullptr || !inch_edit_gate(ctx)) return;
    const auto to_field = [](int64_t hundredths) {
        const uint32_t tenthsMm = OptScaleBy254Up(OptValueAsU32(hundredths));
        return static_cast<short>(tenthsMm > SHRT_MAX ? SHRT_MAX : tenthsMm);
    };
    arg->devmode->dmPaperLength = to_field(OptGetItemValue(ctx, ITEM_qdmPaperINCHLength, nullptr));
    arg->devmode->dmPaperWidth = to_field(OptGetItemValue(ctx, ITEM_qdmPaperINCHWidth, nullptr));
    arg->handled = 1;
}

}  // namespace

const FreeSizeRange* OptGetModelFreeSizeTable(DriverContext* ctx)
{
    const FreeSizeModelOverride* overrides = OptGetModelFreeSizeOverrides();
    if (ctx == nullptr || overrides == nullptr || overrides[0].table == nullptr) return nullptr;
    const WCHAR* driver = OptGetDriverName(ctx);
    if (driver == nullptr) return nullptr;
    const uint16_t count = OptGetModelEntryCount(ctx);
    for (uint16_t i = 0; i < count && i < 32; ++i) {
        const ModelNameEntry* entry = OptGetModelEntry(ctx, i);
        if (entry == nullptr || entry->name == nullptr || lstrcmpW(entry->name, driver) != 0) continue;
        for (const FreeSizeModelOverride* row = overrides; row->table != nullptr; ++row)
            if ((row->modelMask & (1u << i)) != 0) return row->table;
        return nullptr;
    }
    return nullptr;
}

BOOL OptGetFreeSizeRange(DriverContext* ctx, uint16_t tray, uint16_t orientation, int32_t* outMax,
                         int32_t* outMin, BOOL isLength)
{
    if (outMax == nullptr || outMin == nullptr) return 0;
    const FreeSizeRange* table = OptGetModelFreeSizeTable(ctx);
    if (table == nullptr) table = OptGetDefaultFreeSizeRanges();
    // The tray-lock rows (OptGetFreeSizeLockTable) are gated by model feature
    // 15, which this build does not have: the first matching row is taken.
    const FreeSizeRange* row = table;
    for (; row->trayCode != 0; ++row)
        if (row->trayCode == tray && row->orientation == orientation && platform_matches(row->platform)) break;
    if (row->trayCode == 0) return 0;
    int32_t max;
    int32_t min;
    if (OptIsMetricUnit(ctx)) {
        max = isLength ? row->metricLengthMax : row->metricWidthMax;
        min = isLength ? row->metricLengthMin : row->metricWidthMin;
    } else {
        max = isLength ? row->inchLengthMax : row->inchWidthMax;
        min = isLength ? row->inchLengthMin : row->inchWidthMin;
    }
    const int32_t maxShown = OptDotsToDisplayUnits(ctx, 0, max);
    if (OptDisplayUnitsToDots(ctx, 0, maxShown) > max) max = OptDisplayUnitsToDots(ctx, 0, maxShown - 1);
    const int32_t minShown = OptDotsToDisplayUnits(ctx, 0, min);
    if (OptDisplayUnitsToDots(ctx, 0, minShown) < min) min = OptDisplayUnitsToDots(ctx, 0, minShown + 1);
    *outMax = max;
    *outMin = min;
    return 1;
}

BOOL OptGetFreeSizeRangeForControl(DriverContext* ctx, const ControlRecord* control, int32_t* outMax,
                                   int32_t* outMin)
{
    if (ctx == nullptr || control == nullptr) return 0;
    const uint16_t dialogId = static_cast<uint16_t>(ctx->activeDialog & 0xFFFF);
    for (const SizeControls& set : kSizeControls) {
        if (set.dialogId != dialogId) continue;
        const bool isLength = in_list(set.length, control);
        if (!isLength && !in_list(set.width, control)) return 0;
        uint16_t trayItem = ITEM_wdmFreeSizeTray;
        uint16_t orientItem = ITEM_wdmFreeSizeOrient;
        if (dialogId == kDialogFreeSizeInput) {
            const bool input = OptGetItemValue(ctx, ITEM_wdmInputFreeSizeType, nullptr) == 1;
            trayItem = input ? ITEM_qdmPaperFreeSizeTray : ITEM_qdmPrintFreeSizeTray;
            orientItem = input ? ITEM_qdmPaperFreeSizeOrient : ITEM_qdmPrintFreeSizeOrient;
        }
        return OptGetFreeSizeRange(ctx, static_cast<uint16_t>(OptGetItemValue(ctx, trayItem, nullptr)),
                                   static_cast<uint16_t>(OptGetItemValue(ctx, orientItem, nullptr)), outMax, outMin,
                                   isLength);
    }
    return 0;
}

BOOL OptGetNodeRangeInDisplayUnits(DriverContext* ctx, const ControlRecord* control, int32_t* outMin,
                                   int32_t* outMax)
{
    if (control == nullptr || outMin == nullptr || outMax == nullptr) return 0;
    int32_t max = 0;
    int32_t min = 0;
    if (OptGetFreeSizeRangeForControl(ctx, control, &max, &min)) {
        *outMin = OptDotsToDisplayUnits(ctx, 0, min);
        *outMax = OptDotsToDisplayUnits(ctx, 0, max);
        return 1;
    }
    if (!node_dot_range(control->node, &min, &max)) return 0;
    int32_t lo = OptDotsToDisplayUnits(ctx, 0, min);
    if (OptDisplayUnitsToDots(ctx, 0, lo) < min) ++lo;
    int32_t hi = OptDotsToDisplayUnits(ctx, 0, max);
    if (OptDisplayUnitsToDots(ctx, 0, hi) > max) --hi;
    *outMin = lo;
    *outMax = hi;
    return 1;
}

ControlRecord* OptGetFreeSizeControl(DriverContext* ctx, const DialogRecord* dialog, BOOL isLength)
{
    if (dialog == nullptr) return nullptr;
    for (uint16_t id : isLength ? kLengthEdits : kWidthEdits) {
        ControlRecord* control = OptFindControl(ctx, dialog, id);
        if (control != nullptr && (control->state & kStateHidden) == 0) return control;
    }
    return nullptr;
}

void OptClampFreeSizeInch(DriverContext* ctx)
{
    const int64_t inchLength = OptGetItemValue(ctx, ITEM_qdmPaperINCHLength, nullptr);
    const int64_t inchWidth = OptGetItemValue(ctx, ITEM_qdmPaperINCHWidth, nullptr);
    int32_t length = OptDotsToDisplayUnits(ctx, ITEM_qdmPaperFreeSizeLength, 0);
    int32_t width = OptDotsToDisplayUnits(ctx, ITEM_qdmPaperFreeSizeWidth, 0);
    const DialogRecord* dialog = OptFindDialog(ctx, kDialogFreeSizeInput);
    const ControlRecord* lengthControl = OptGetFreeSizeControl(ctx, dialog, TRUE);
    const ControlRecord* widthControl = OptGetFreeSizeControl(ctx, dialog, FALSE);
    if (lengthControl == nullptr || widthControl == nullptr) return;
    length = clamp_dimension(ctx, lengthControl, ITEM_qdmPaperFreeSizeLength, length);
    width = clamp_dimension(ctx, widthControl, ITEM_qdmPaperFreeSizeWidth, width);
    if (length != inchLength) OptSetItemValue(ctx, ITEM_qdmPaperINCHLength, length);
    if (width != inchWidth) OptSetItemValue(ctx, ITEM_qdmPaperINCHWidth, width);
}

int OptCustomPaperOnEvent(DriverContext* ctx, uint32_t event, void* argument, void* /*state*/)
{
    switch (event) {
    case OPT_EVENT_NUMBER_EDIT_SHOW:
    case OPT_EVENT_NUMBER_EDIT_TYPED:
    case OPT_EVENT_NUMBER_EDIT_READ:
    case OPT_EVENT_NUMBER_EDIT_FOCUS_LOST:
    case OPT_EVENT_NUMBER_EDIT_STEPPED:
    case OPT_EVENT_SPIN_MOVED:
        on_number_edit(ctx, event, static_cast<ModuleEventControlValue*>(argument));
        return 1;
    case OPT_EVENT_CONTROL_VALIDATED:
        if (inch_edit_gate(ctx)) OptClampFreeSizeInch(ctx);
        return 1;
    case OPT_EVENT_CONTROL_REFRESHED:
        // Not consumed: the other modules hide controls of their own.
        hide_other_unit_fields(ctx, static_cast<const ModuleEventDialogControl*>(argument));
        return 0;
    case OPT_EVENT_CUSTOM_SIZE_MERGED:
        take_devmode_size(ctx, static_cast<const ModuleEventDevmode*>(argument));
        return 1;
    case OPT_EVENT_CUSTOM_SIZE_TO_DEVMODE:
        fill_devmode_size(ctx, static_cast<ModuleEventDevmode*>(argument));
        return 1;
    case OPT_EVENT_SPIN_INIT: {
        auto* arg = static_cast<ModuleEventControlRange*>(argument);
        int32_t max = 0;
        int32_t min = 0;
        if (arg != nullptr && OptGetFreeSizeRangeForControl(ctx, arg->control, &max, &min)) {
            arg->maximum = static_cast<uint64_t>(max);
            arg->minimum = static_cast<uint64_t>(min);
            arg->found = 1;
        }
        return 1;
    }
    case OPT_EVENT_BUILT_IN_FUNC: {
        // The renderer never raises it and its module does not answer it.
        if (CoreGetFlavour() == CoreFlavour::Renderer) return 0;
        const auto* arg = static_cast<const ModuleEventDialogNode*>(argument);
        if (arg == nullptr) return 1;
        if (free_size_dialog_accepted(ctx, arg->dialog))
            for (uint32_t index = 0; index < FREE_SIZE_COUNT; ++index) StgApplyFreeSizeEntry(ctx, index);
        recompute_for_node(ctx, arg->node);
        return 1;
    }
    case OPT_EVENT_NUMBER_EDIT_KEEP_TEXT: {
        auto* arg = static_cast<ModuleEventControlValue*>(argument);
        if (arg != nullptr && in_list(kKeepTextEdits, arg->control)) arg->value = 1;
        return 1;
    }
    default:
        return 0;
    }
}
