// The check-item table: what each entry of the printer options' check list
// (dialog 1011, list 2164) means for the option items. One constant table
// for every model; read only.

#include <iterator>

#include "fm.h"
#include "option/opt_item_ids.h"

namespace {

// Off-list assignments: {item, value}, ended by item 0.
const CheckItemValue kOneStepNone[] = {{ITEM_qdm1StepOptionNum, 0}, {0, 0}};
const CheckItemValue kOneStepTwo[] = {{ITEM_qdm1StepOptionNum, 2}, {0, 0}};
const CheckItemValue kMemory607[] = {{ITEM_qdmMemoryType, 254}, {ITEM_qdmPrinterMemory, 607}, {0, 0}};
const CheckItemValue kMemory609[] = {{ITEM_qdmMemoryType, 254}, {ITEM_qdmPrinterMemory, 609}, {0, 0}};
const CheckItemValue kMemory613[] = {{ITEM_qdmMemoryType, 254}, {ITEM_qdmPrinterMemory, 613}, {0, 0}};
const CheckItemValue kMemory604[] = {{ITEM_qdmMemoryType, 254}, {ITEM_qdmPrinterMemory, 604}, {0, 0}};
const CheckItemValue kMemory612[] = {{ITEM_qdmMemoryType, 254}, {ITEM_qdmPrinterMemory, 612}, {0, 0}};
// The finisher's punch unit goes with the finisher, and cannot be ticked
// without it.
const CheckItemValue kPunchUnitOut[] = {{ITEM_qdmOutputOption2TypeFIN3NA, 0}, {0, 0}};
const CheckItemValue kNoFinisher[] = {{ITEM_qdmOutputOption2TypeFin_QB, 0}};

constexpr int16_t kOneStep = ITEM_qdmSourceOptionType1Step;
constexpr int16_t kOneStepNum = ITEM_qdm1StepOptionNum;
constexpr int16_t kMemType = ITEM_qdmMemoryType;
constexpr int16_t kMemory = ITEM_qdmPrinterMemory;

// Columns: check id; first item and value; second item (0 none) and value;
// grey condition, prerequisites, on-list, off-list (null none); rebuild the
// tray list; redraw the check list. Ticked: both items hold their values
// (user-interface values). Rows 606 and 608 clear to memory 604 as the
// printer's own table has it. Rows 147 and 148 (finisher, its punch unit)
// are ours: the printer's table has no finishing unit, so a model that
// lists them lets the administrator install them here as the others.
// Ended by check id 0.
const CheckItem kCheckItems[] = {
    {143, kOneStep, 1, kOneStepNum, 1, nullptr, nullptr, nullptr, kOneStepNone, 1, 1},
    {144, kOneStep, 1, kOneStepNum, 2, nullptr, nullptr, nullptr, kOneStepNone, 1, 1},
    {146, ITEM_qdmSourceOptionTypeDuplex, 1, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, 1},
    {145, ITEM_qdmOutputOptionTypeHDD, 1, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, 1},
    {607, kMemType, 254, kMemory, 607, nullptr, nullptr, nullptr, kMemory607, 0, 0},
    {609, kMemType, 254, kMemory, 609, nullptr, nullptr, nullptr, kMemory609, 0, 0},
    {613, kMemType, 254, kMemory, 613, nullptr, nullptr, nullptr, kMemory613, 0, 0},
    {604, kMemType, 254, kMemory, 604, nullptr, nullptr, nullptr, kMemory604, 0, 0},
    {606, kMemType, 254, kMemory, 606, nullptr, nullptr, nullptr, kMemory604, 0, 0},
    {608, kMemType, 254, kMemory, 608, nullptr, nullptr, nullptr, kMemory604, 0, 0},
    {612, kMemType, 254, kMemory, 612, nullptr, nullptr, nullptr, kMemory612, 0, 0},
    {365, kOneStep, 1, kOneStepNum, 3, nullptr, nullptr, nullptr, kOneStepTwo, 1, 1},
    {273, kOneStep, 1, kOneStepNum, 4, nullptr, nullptr, nullptr, kOneStepTwo, 1, 1},
    {147, ITEM_qdmOutputOption2TypeFin_QB, 1, 0, 0, nullptr, nullptr, nullptr, kPunchUnitOut, 0, 1},
    {148, ITEM_qdmOutputOption2TypeFIN3NA, 1, 0, 0, kNoFinisher, nullptr, nullptr, nullptr, 0, 1},
    {0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, 0},
};
static_assert(std::size(kCheckItems) == 16);

}  // namespace

const CheckItem* FmGetCheckItemTable(uint32_t machineId) {
    (void)machineId;
    return kCheckItems;
}

const CheckItem* FmFindCheckItem(uint32_t checkId, uint32_t machineId) {
    const CheckItem* row = FmGetCheckItemTable(machineId);
    if (row == nullptr) return nullptr;
    const uint16_t id = static_cast<uint16_t>(checkId & 0xFFFF);
    for (; row->checkId != 0; ++row)
        if (row->checkId == id) return row;
    return nullptr;
}
