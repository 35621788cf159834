// Fuzz target: the printer-data values of "P1" that the core reads. The
// input stores values; a context of the printer then loads them (the
// item store's values, the font lists, the custom media, "LockDefaultData"
// and the other named values), "LockDefaultData" is read again as the lock
// switches ask for it, the font lists are loaded again and the printer-data
// items are saved back.
//
// Input: records of bytes 0-1 the value (u16, little-endian: below 16 the
// named values below, else the key of an item kept in printer data, modulo
// their number), byte 2 the type
// (modulo 8: REG_NONE .. REG_RESOURCE_LIST), bytes 3-4 the length (u16,
// little-endian) and the bytes (as many as are left when fewer).

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_machine.h"
#include "settings/settings.h"
#include "settings/stg_user_data.h"

namespace {

// Values the core reads by name besides the items' own.
const WCHAR* const kNamedValues[] = {u"LockDefaultData", u"CustomMediaDataNum", u"CustomMediaData",
                                     u"DefFontTableNum", u"FontTableNum", u"PluginIDCount",
                                     u"Permission", u"AuthenticationMode", u"AuthenticationSecureMode",
                                     u"UserCode", u"QUMAPrinterName", u"LogFileName",
                                     u"HelpFileName", u"ClientName", u"BidiFlag",
                                     u"BidiFunc"};

static_assert(std::size(kNamedValues) == 16);

std::vector<std::u16string>& item_keys() {
    static std::vector<std::u16string> keys;
    return keys;
}

bool collect_names(FuzzMachine* machine) {
    DriverContext* ctx = machine->CreateContext();
    if (ctx == nullptr) return false;
    for (uint32_t i = 0; i < ctx->items->count; ++i) {
        const ItemRecord& row = ctx->items->rows[i];
        if (row.store == ITEM_STORE_PRINTER_DATA && row.key != nullptr) item_keys().emplace_back(row.key);
    }
    OptReleaseContext(ctx, 5);
    return !item_keys().empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzMachine machine("printer_data", collect_names);
    if (!machine.ok()) std::abort();
    machine.Reset(true);
    FuzzInput input(data, size);
    while (!input.empty()) {
        const uint16_t index = input.Word();
        const WCHAR* name = index < std::size(kNamedValues) ? kNamedValues[index]
                                                            : item_keys()[(index - std::size(kNamedValues)) % item_keys().size()].c_str();
        const DWORD type = input.Byte() % 8;
        std::string bytes = input.Take(input.Word());
        SetPrinterDataW(machine.printer(), const_cast<LPWSTR>(name), type,
                        reinterpret_cast<LPBYTE>(bytes.data()), static_cast<DWORD>(bytes.size()));
    }
    DriverContext* ctx = machine.CreateContext();
    if (ctx == nullptr) return 0;
    StgReadLockDefaultData(machine.printer(), ctx);
    StgLoadFontLists(machine.printer(), ctx);
    StgSaveItems(machine.printer(), ctx, 2, 0);
    OptReleaseContext(ctx, 5);
    return 0;
}
