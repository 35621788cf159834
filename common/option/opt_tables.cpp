// The context template, the lookups over the generated tables (items,
// symbols, enumerators, messages, dialogs and controls, the model list), the
// small constant tables and the layout sizes, and the per-context copies of
// the template's tables.
//
// Reads only constant data; the process-wide state is the gap row of the
// item lookup and the item rows' symbol index, both computed once from the
// template.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "model/mdl_name_hash.h"
#include "option/option.h"
#include "winbase_mem.h"

namespace {

// Positional initialisation: the entries must stay in the order of the template's fields.
// item_row_image, symbol_rows and OptCopyContextTables read the generated tables through it.
const ContextTemplate kTemplate = {
    ITEM_COUNT,        g_itemDefinitions, &g_dialogTable,       &g_symbolTable,
    &g_enumeratorTable, &g_resourceIdTable, &g_messageTable, &g_modelDescription,
};

// Index (from 1) of the first row whose id is not the previous row's id + 1:
// where the second dense run of ids begins. Computed once from the template;
// every context's item table has the same shape.
uint16_t gap_row() {
    static const uint16_t row = [] {
        // Starts at 1 because each row is compared with the one before it. The result also equals
        // the number of rows in the first run, which is how OptFindItem uses it. For ids 1, 2, 3,
        // 10001 the row at index 3 breaks the sequence, so the answer is 3.
        for (uint16_t i = 1; i < ITEM_COUNT; ++i)
            if (g_itemDefinitions[i].id != g_itemDefinitions[i - 1].id + 1) return i;
        // With a single unbroken run there is no gap, and the row count stands in for it.
        return ITEM_COUNT;
    }();
    return row;
}

// Action-code runs: codes first..last map to items from `item` upward.
struct ActionRun {
    uint16_t first;
    uint16_t last;
    uint16_t item;
};
// The runs ascend by code without overlapping, so the expanded pairs are in code order too. The
// items do not ascend from run to run, and code 11922 falls in no run and gets no pair.
constexpr ActionRun kActionRuns[] = {
    {10000, 10651, 35},   {10652, 10894, 697}, {10895, 10962, 941},  {10963, 11169, 1010},
    {11170, 11413, 1250}, {11414, 11847, 10001}, {11848, 11879, 1218}, {11880, 11911, 1},
    {11912, 11915, 31},   {11916, 11921, 687}, {11923, 11926, 693},  {11927, 11976, 1494},
};
constexpr size_t kActionPairCount = [] {
    size_t n = 0;
    // The + 1u counts the last code as well: 11912 to 11915 is four codes, not three.
    for (const ActionRun& r : kActionRuns) n += r.last - r.first + 1u;
    return n;
}();
// Stops the build when an edit to a run changes the total, so a mistyped bound that alters a run's
// length does not pass unnoticed.
static_assert(kActionPairCount == 1976);

struct ActionPairs {
    // One element more than there are pairs. It stays zero from the value initialisation in
    // make_action_pairs and closes the table, which OptGetActionItemPairs hands out without a
    // count.
    ActionItemPair pairs[kActionPairCount + 1];
};
constexpr ActionPairs make_action_pairs() {
    ActionPairs t{};
    size_t n = 0;
    // Writes the pairs in run order. The first run fills places 0 to 651, so code 10652 lands at
    // place 652 with item 697. The counter is wider than the 16-bit bounds, so a run ending at
    // 65535 would still terminate.
    for (const ActionRun& r : kActionRuns)
        for (uint32_t code = r.first; code <= r.last; ++code)
            t.pairs[n++] = {static_cast<uint16_t>(code), static_cast<uint16_t>(r.item + (code - r.first))};
    return t;
}
constexpr ActionPairs kActionPairs = make_action_pairs();

// Identifier texts of the driver: 14 hexadecimal characters each.
const WCHAR kIdentifierType0[] = TEXT("51554D41303030");
const WCHAR kIdentifierOther[] = TEXT("51554D41313030");

// A null context, or one whose dialogs are not set up yet, reads the generated table. Once
// OptCopyContextTables has run, the context's own copy is used, so edits made there are seen.
const DialogTable* dialogs_of(const DriverContext* ctx) {
    return ctx != nullptr && ctx->dialogs != nullptr ? ctx->dialogs : &g_dialogTable;
}

const MessageTable* messages_of(const DriverContext* ctx) {
    return ctx != nullptr && ctx->messages != nullptr ? ctx->messages : &g_messageTable;
}

// The context's description is a shallow copy of the template's, so the slot leads to the same
// list until something replaces the pointer. The list itself may be null, which the callers test.
const ModelNameTable* model_list_of(const DriverContext* ctx) {
    const ModelDescription* md = ctx != nullptr && ctx->model != nullptr ? ctx->model : &g_modelDescription;
    return md->slots[MODEL_SLOT_MODEL_LIST].models;
}

// Exact, case-sensitive comparison. The loop stops at the first difference or at the end of a, and
// the last test then holds only if both strings ended together: "AB" against "ABC" stops at 0
// against C and is false.
bool same_wide(const WCHAR* a, const WCHAR* b) {
    for (; *a != 0 && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

// Row numbers of a constant table sorted by name, then by row: a binary
// search finds the first row (in table order) of a name, as a scan would.
// The name index of a generated table: built once (a function-local static),
// read without a lock after that.
template <class Row>
MdlNameHash make_name_index(const Row* rows, uint16_t count) {
    // The index holds row numbers, not entries, and reads the names through the callback. It
    // therefore answers only for the table it was built from.
    return MdlNameHash(count, [rows](uint32_t row) { return rows[row].name; });
}

// Returns the row number, or a negative value when the name is absent. The rows must be those
// given to make_name_index. The name must not be null, since strlen reads it; the callers test
// that first.
template <class Row>
int32_t find_name(const MdlNameHash& index, const Row* rows, const char* name) {
    return index.find(name, std::strlen(name), [rows](uint32_t row) { return rows[row].name; });
}

// Shared search behind OptFindControl and OptFindControlBySymbol. With a dialog given, that dialog
// alone is searched and a miss is final. With none, the dialogs are searched in table order and
// the first match wins, so a key used in several dialogs yields the earliest one.
ControlRecord* find_control(const DriverContext* ctx, const DialogRecord* dialog, bool bySymbol, uint16_t key) {
    auto match = [&](const ControlRecord& c) {
        // The control's symbol is cut to 16 bits to compare with the key.
        return bySymbol ? static_cast<uint16_t>(c.symbol) == key : c.controlId == key;
    };
    if (dialog != nullptr) {
        if (dialog->controls == nullptr) return nullptr;
        // The count is signed; zero or a negative value simply skips the loop.
        for (int16_t i = 0; i < dialog->controlCount; ++i)
            if (match(dialog->controls[i])) return &dialog->controls[i];
        return nullptr;
    }
    const DialogTable* table = dialogs_of(ctx);
    for (uint16_t d = 0; d < table->count; ++d) {
        const DialogRecord& row = table->rows[d];
        if (row.controls == nullptr) continue;
        for (int16_t i = 0; i < row.controlCount; ++i)
            if (match(row.controls[i])) return &row.controls[i];
    }
    return nullptr;
}

// Every context's item rows as OptCopyContextTables starts them (extras
// not yet pointed at), and their extras; made once from the template, with
// the rows' padding zero as a zero-filled block would hold it.
struct ItemRowImage {
    std::vector<ItemRecord> rows;
    std::vector<ItemExtra> extras;
};

const ItemRowImage& item_row_image() {
    static const ItemRowImage image = [] {
        ItemRowImage m;
        m.rows.resize(kTemplate.itemCount);
        m.extras.resize(kTemplate.itemCount);
        // Must come before the fields are filled, as it clears whole records. Copying the rows
        // bytewise later carries this padding into the context's table.
        std::memset(static_cast<void*>(m.rows.data()), 0, sizeof(ItemRecord) * m.rows.size());
        for (uint16_t i = 0; i < kTemplate.itemCount; ++i) {
            const ItemDefinition& def = kTemplate.items[i];
            ItemRecord& rec = m.rows[i];
            rec.id = def.id;
            rec.symbol = def.symbol;
            rec.type = def.type;
            rec.offset = def.offset;
            rec.store = def.store;
            rec.iniSection = def.iniSection;
            rec.key = def.key;
            rec.specialCode = def.specialCode;
            // Keeps just the flag bits under the mask; other bits in the definition do not reach a
            // context.
            rec.flags = def.flagsTemplate & ITEM_FLAGS_TEMPLATE_MASK;
            rec.updateBits = 0;
            // Stays null in the shared image. OptCopyContextTables points each copied row at the
            // context's own extras, which OptFreeContextTables later frees, so a pointer into this
            // image must not get into a row.
            rec.extra = nullptr;
            m.extras[i] = ItemExtra{def.valueMap, def.name};
        }
        return m;
    }();
    return image;
}

// The template's first item row of each symbol, sorted by symbol.
struct SymbolRow {
    uint16_t symbol;
    uint16_t row;
};

const std::vector<SymbolRow>& symbol_rows() {
    static const std::vector<SymbolRow> index = [] {
        std::vector<SymbolRow> v;
        for (uint16_t i = 0; i < kTemplate.itemCount; ++i) {
            const uint64_t symbol = kTemplate.items[i].symbol;
            // Symbol 0 means the item has none, and a value above 16 bits could never equal the
            // 16-bit key of OptFindItemBySymbol.
            if (symbol != 0 && symbol <= UINT16_MAX) v.push_back(SymbolRow{static_cast<uint16_t>(symbol), i});
        }
        auto less = [](const SymbolRow& a, const SymbolRow& b) { return a.symbol < b.symbol; };
        auto same = [](const SymbolRow& a, const SymbolRow& b) { return a.symbol == b.symbol; };
        std::stable_sort(v.begin(), v.end(), less);  // rows of one symbol stay in row order: the first is kept
        // Removes later rows of a symbol. Entries (7, row 1), (5, row 4), (7, row 9) sort to (5,
        // 4), (7, 1), (7, 9) and leave (5, 4), (7, 1). The sort must come first, because unique
        // drops only neighbouring duplicates.
        v.erase(std::unique(v.begin(), v.end(), same), v.end());
        return v;
    }();
    return index;
}

}  // namespace

// The array size counts the terminating zero, hence the - 1.
static_assert(sizeof(kIdentifierType0) / sizeof(WCHAR) - 1 == 14);
static_assert(sizeof(kIdentifierOther) / sizeof(WCHAR) - 1 == 14);

const ContextTemplate* OptGetContextTemplate() { return &kTemplate; }

// Tries the place the id should have first, so a normal hit needs no search. Returns the context's
// own row, not the template's, and null for id 0 or a context without items.
ItemRecord* OptFindItem(const DriverContext* ctx, uint16_t itemId) {
    if (ctx == nullptr || ctx->items == nullptr || itemId == 0) return nullptr;
    const ItemTable* table = ctx->items;
    uint32_t dense = itemId;
    // Turns an id of the second run into a place counted from 1. If the gap were at 1600, id 10003
    // would give 3 + 1600 = 1603, that is rows[1602]. The sum is 32-bit so that it cannot wrap.
    if (dense > 10000) dense = dense - 10000 + gap_row();
    if (table->count == 0 || table->rows == nullptr) return nullptr;
    // dense is at least 1 here because id 0 was refused above, so dense - 1 does not wrap.
    if (dense <= table->count && table->rows[dense - 1].id == itemId) return &table->rows[dense - 1];
    // Not at its dense place (no such item, or a table of another shape):
    // the ends, a binary search, then a backward scan.
    if (table->rows[0].id == itemId) return &table->rows[0];
    if (table->rows[table->count - 1].id == itemId) return &table->rows[table->count - 1];
    uint32_t low = 0;
    uint32_t high = table->count - 1u;
    // Both ends were tested already, so the search looks strictly between them and stops when they
    // are adjacent. It relies on ascending ids.
    while (low + 1 < high) {
        uint32_t mid = (low + high) / 2;
        if (table->rows[mid].id == itemId) return &table->rows[mid];
        if (table->rows[mid].id < itemId) low = mid;
        else high = mid;
    }
    // Finds the id even in a table that is not sorted; if it occurs twice, the later row wins. An
    // id that is absent costs this full pass.
    for (uint32_t i = table->count; i-- > 0;)
        if (table->rows[i].id == itemId) return &table->rows[i];
    return nullptr;
}

// Looks for a row carrying the symbol, through the index where the table has the template's shape,
// otherwise by a scan. If no row has it, the symbol table may still name an item, which is then
// looked up by id.
ItemRecord* OptFindItemBySymbol(const DriverContext* ctx, uint16_t symbol) {
    if (ctx == nullptr || ctx->items == nullptr) return nullptr;
    const ItemTable* table = ctx->items;
    // A context's rows are the template's (their symbols are never written):
    // the template's first row of the symbol is the table's.
    ItemRecord* found = nullptr;
    // Stays true until the index has given a definite answer, either a row or a sure miss. A table
    // of another size, or a row whose symbol disagrees with the index, leaves it true.
    bool scan = true;
    if (symbol != 0 && table->count == kTemplate.itemCount && table->rows != nullptr) {
        const std::vector<SymbolRow>& index = symbol_rows();
        auto hit = std::lower_bound(index.begin(), index.end(), symbol,
                                    [](const SymbolRow& r, uint16_t s) { return r.symbol < s; });
        if (hit == index.end() || hit->symbol != symbol) scan = false;  // no row of the template has it
        else if (table->rows[hit->row].symbol == symbol) {
            found = &table->rows[hit->row];
            scan = false;
        }
    }
#ifndef NDEBUG
    // Debug builds repeat the plain scan and abort if the index gave another answer, which would
    // mean that a row's symbol had been changed after the copy.
    ItemRecord* scanned = nullptr;
    for (uint16_t i = 0; i < table->count && scanned == nullptr; ++i)
        if (table->rows[i].symbol == symbol && symbol != 0) scanned = &table->rows[i];
    if (!scan && scanned != found) {
        std::fprintf(stderr, "the item table's symbol index differs from its rows\n");
        std::abort();
    }
#endif
    if (scan)
        for (uint16_t i = 0; i < table->count; ++i)
            if (table->rows[i].symbol == symbol && symbol != 0) return &table->rows[i];
    if (found != nullptr) return found;
    // Also reached for symbol 0, which matches no row above.
    const SymbolEntry* entry = OptFindSymbol(symbol);
    return entry != nullptr ? OptFindItem(ctx, entry->itemId) : nullptr;
}

const WCHAR* OptGetItemName(const DriverContext* ctx, uint16_t itemId) {
    const ItemRecord* item = OptFindItem(ctx, itemId);
    return item != nullptr && item->extra != nullptr ? item->extra->name : nullptr;
}

const SymbolEntry* OptFindSymbol(uint16_t symbol) {
    // Rows are sorted by symbol number.
    uint32_t low = 0;
    uint32_t high = g_symbolTable.count;
    // The range is half open: high is never examined, so an empty table ends at once with null.
    while (low < high) {
        uint32_t mid = (low + high) / 2;
        uint16_t s = g_symbolTable.rows[mid].symbol;
        if (s == symbol) return &g_symbolTable.rows[mid];
        if (s < symbol) low = mid + 1;
        else high = mid;
    }
    return nullptr;
}

const SymbolEntry* OptFindSymbolByName(const char* name) {
    if (name == nullptr) return nullptr;
    // Built on the first call with a name. The initialisation of a function-local static is
    // thread-safe, so concurrent first calls build it once.
    static const MdlNameHash index = make_name_index(g_symbolTable.rows, g_symbolTable.count);
    int32_t row = find_name(index, g_symbolTable.rows, name);
    return row >= 0 ? &g_symbolTable.rows[row] : nullptr;
}

const EnumeratorEntry* OptFindEnumerator(uint16_t itemId, uint16_t value) {
    // The enumerator table comes first, so it wins if both tables hold the same item and value.
    // OptFindEnumeratorByName keeps the same order.
    for (const EnumeratorTable* table : {&g_enumeratorTable, &g_resourceIdTable})
        for (uint16_t i = 0; i < table->count; ++i)
            if (table->rows[i].itemId == itemId && table->rows[i].value == value) return &table->rows[i];
    return nullptr;
}

const EnumeratorEntry* OptFindEnumeratorByName(const char* name) {
    if (name == nullptr) return nullptr;
    static const MdlNameHash enumerators = make_name_index(g_enumeratorTable.rows, g_enumeratorTable.count);
    static const MdlNameHash resourceIds = make_name_index(g_resourceIdTable.rows, g_resourceIdTable.count);
    int32_t row = find_name(enumerators, g_enumeratorTable.rows, name);
    if (row >= 0) return &g_enumeratorTable.rows[row];
    row = find_name(resourceIds, g_resourceIdTable.rows, name);
    return row >= 0 ? &g_resourceIdTable.rows[row] : nullptr;
}

uint16_t OptGetMessageCount(const DriverContext* ctx) { return messages_of(ctx)->count; }

const MessageEntry* OptGetMessage(const DriverContext* ctx, uint16_t index) {
    const MessageTable* table = messages_of(ctx);
    return index < table->count ? &table->rows[index] : nullptr;
}

const MessageEntry* OptFindMessage(const DriverContext* ctx, uint16_t symbol) {
    const MessageTable* table = messages_of(ctx);
    for (uint16_t i = 0; i < table->count; ++i)
        if (table->rows[i].symbol == symbol) return &table->rows[i];
    return nullptr;
}

const MessageEntry* OptFindMessageByName(const DriverContext* ctx, const char* name) {
    if (name == nullptr) return nullptr;
    const MessageTable* table = messages_of(ctx);
    // The index's row numbers fit this table alone, hence the pointer test. A context filled by
    // OptCopyContextTables shares this table and takes this path too; a different table is
    // scanned.
    if (table == &g_messageTable) {  // the generated table (the compiler asks it): through its index
        static const MdlNameHash index = make_name_index(g_messageTable.rows, g_messageTable.count);
        int32_t row = find_name(index, g_messageTable.rows, name);
        return row >= 0 ? &g_messageTable.rows[row] : nullptr;
    }
    for (uint16_t i = 0; i < table->count; ++i)
        if (std::strcmp(table->rows[i].name, name) == 0) return &table->rows[i];
    return nullptr;
}

DialogRecord* OptFindDialog(const DriverContext* ctx, uint16_t dialogId) {
    const DialogTable* table = dialogs_of(ctx);
    for (uint16_t i = 0; i < table->count; ++i)
        if (table->rows[i].templateId == dialogId) return &table->rows[i];
    return nullptr;
}

DialogRecord* OptFindDialogByName(const DriverContext* ctx, const char* name) {
    if (name == nullptr) return nullptr;
    const DialogTable* table = dialogs_of(ctx);
    // A context with its own copy does not come this way: it is scanned below, so the caller
    // receives the context's record rather than the generated one.
    if (table == &g_dialogTable) {  // the generated table (the compiler asks it): through its index
        static const MdlNameHash index = make_name_index(g_dialogTable.rows, g_dialogTable.count);
        int32_t row = find_name(index, g_dialogTable.rows, name);
        return row >= 0 ? &g_dialogTable.rows[row] : nullptr;
    }
    for (uint16_t i = 0; i < table->count; ++i)
        if (table->rows[i].name != nullptr && std::strcmp(table->rows[i].name, name) == 0) return &table->rows[i];
    return nullptr;
}

ControlRecord* OptGetDialogControl(const DialogRecord* dialog, uint16_t index) {
    // The sign is tested before the cast, because a count of -1 would become 65535 and let nearly
    // every index through.
    if (dialog == nullptr || dialog->controls == nullptr || dialog->controlCount <= 0 ||
        index >= static_cast<uint16_t>(dialog->controlCount))
        return nullptr;
    return &dialog->controls[index];
}

ControlRecord* OptFindControl(const DriverContext* ctx, const DialogRecord* dialog, uint16_t controlId) {
    return find_control(ctx, dialog, false, controlId);
}

ControlRecord* OptFindControlBySymbol(const DriverContext* ctx, const DialogRecord* dialog, uint16_t symbol) {
    return find_control(ctx, dialog, true, symbol);
}

// Goes from name to symbol number to control. A null or unknown name ends at the first step with
// null.
ControlRecord* OptFindControlBySymbolName(const DriverContext* ctx, const DialogRecord* dialog, const char* name) {
    const SymbolEntry* entry = OptFindSymbolByName(name);
    return entry != nullptr ? OptFindControlBySymbol(ctx, dialog, entry->symbol) : nullptr;
}

uint16_t OptGetModelEntryCount(const DriverContext* ctx) {
    const ModelNameTable* list = model_list_of(ctx);
    return list != nullptr ? list->count : 0;
}

const ModelNameEntry* OptGetModelEntry(const DriverContext* ctx, uint16_t index) {
    const ModelNameTable* list = model_list_of(ctx);
    return list != nullptr && index < list->count ? &list->rows[index] : nullptr;
}

const ModelNameEntry* OptFindModelEntry(const DriverContext* ctx, const WCHAR* driverName) {
    const ModelNameTable* list = model_list_of(ctx);
    if (list == nullptr || driverName == nullptr) return nullptr;
    for (uint16_t i = 0; i < list->count; ++i)
        if (list->rows[i].name != nullptr && same_wide(list->rows[i].name, driverName)) return &list->rows[i];
    return nullptr;
}

const CustomMediaEntry* OptGetCustomMediaTable() { return g_customMediaTable; }

const ActionItemPair* OptGetActionItemPairs() { return kActionPairs.pairs; }

const ResolutionEntry* OptGetResolutionTable() { return g_resolutionTable; }

const WCHAR* OptGetDriverIdentifierText(uint32_t driverType) {
    return driverType == 0 ? kIdentifierType0 : kIdentifierOther;
}

uint32_t OptGetPublicDevmodeSize() { return PUBLIC_DEVMODE_SIZE; }
uint32_t OptGetPrivateDevmodeSize() { return PRIVATE_DEVMODE_SIZE; }
uint32_t OptGetDevmodeSize() { return VALUE_SECTION_DEVMODE_SIZE; }
uint32_t OptGetSection2Size() { return VALUE_SECTION_PRINTER_SIZE; }
uint32_t OptGetSection3Size() { return VALUE_SECTION_WORK_SIZE; }
uint32_t OptGetValueBlockSize() { return VALUE_BLOCK_SIZE; }

// Shares the constant tables by pointer and gives the context its own items, dialogs and model.
// The context must come in with those three null: existing pointers would be overwritten, and
// after an early FALSE the untouched ones are still read by OptFreeContextTables, which can
// release a partly built set.
BOOL OptCopyContextTables(DriverContext* ctx) {
    const ContextTemplate* t = &kTemplate;
    ctx->symbols = t->symbols;
    ctx->enumerators = t->enumerators;
    ctx->resourceIds = t->resourceIds;
    ctx->messages = t->messages;

    auto* items = static_cast<ItemTable*>(GlobalAlloc(GPTR, sizeof(ItemTable)));
    if (items == nullptr) return FALSE;
    // Stored before the next allocation, so a failure further down leaves the block reachable for
    // freeing. The zero fill makes the unfinished table read as empty.
    ctx->items = items;
    // The rows as the template makes them, copied whole (their extras are
    // pointed at the context's own block below).
    const ItemRowImage& image = item_row_image();
    const size_t rowBytes = sizeof(ItemRecord) * t->itemCount;
    items->rows = static_cast<ItemRecord*>(GlobalAlloc(GMEM_FIXED, rowBytes));
    if (items->rows == nullptr) return FALSE;
    std::memcpy(items->rows, image.rows.data(), rowBytes);
    // Set once the rows are filled, so the count never covers unwritten rows.
    items->count = t->itemCount;
    // The records' extras live in one block, in record order.
    const size_t extraBytes = sizeof(ItemExtra) * t->itemCount;
    auto* extras = static_cast<ItemExtra*>(GlobalAlloc(GMEM_FIXED, extraBytes));
    if (extras == nullptr) return FALSE;
    std::memcpy(extras, image.extras.data(), extraBytes);
    // Row 0 thus points at the start of the block, which is the pointer OptFreeContextTables
    // passes to GlobalFree. Row 0's extra must not be redirected.
    for (uint16_t i = 0; i < t->itemCount; ++i) items->rows[i].extra = &extras[i];

    auto* dialogs = static_cast<DialogTable*>(GlobalAlloc(GPTR, sizeof(DialogTable)));
    if (dialogs == nullptr) return FALSE;
    ctx->dialogs = dialogs;
    dialogs->rows = static_cast<DialogRecord*>(GlobalAlloc(GPTR, sizeof(DialogRecord) * t->dialogs->count));
    if (dialogs->rows == nullptr) return FALSE;
    dialogs->count = t->dialogs->count;
    std::memcpy(dialogs->rows, t->dialogs->rows, sizeof(DialogRecord) * t->dialogs->count);
    // OptFreeContextTables frees a row's controls when they lie outside the control block, so a
    // template pointer left here would be handed to GlobalFree.
    for (uint16_t d = 0; d < dialogs->count; ++d) dialogs->rows[d].controls = nullptr;  // never the template's
    // The dialogs' controls are copied into one block, in dialog order. A
    // row's array may later be replaced by one of its own (GlobalAlloc), which
    // the context then frees with the block.
    size_t controlCount = 0;
    // Uses the same test as the copying loop below, so the block fits exactly. Dialogs with 3, 0
    // and 5 controls need 8 records; the first starts at 0 and the third at 3.
    for (uint16_t d = 0; d < dialogs->count; ++d) {
        const DialogRecord& src = t->dialogs->rows[d];
        if (src.controlCount > 0 && src.controls != nullptr) controlCount += static_cast<size_t>(src.controlCount);
    }
    auto* block =
        controlCount != 0 ? static_cast<ControlRecord*>(GlobalAlloc(GMEM_FIXED, sizeof(ControlRecord) * controlCount))
                          : nullptr;
    dialogs->controlBlock = block;
    ControlRecord* controls = block;
    for (uint16_t d = 0; d < dialogs->count; ++d) {
        DialogRecord& row = dialogs->rows[d];
        const DialogRecord& src = t->dialogs->rows[d];
        // A failed block allocation also comes through here. Clearing the count keeps it in step
        // with the null pointer, so the searches find an empty dialog.
        if (src.controlCount <= 0 || src.controls == nullptr || controls == nullptr) {
            row.controlCount = 0;
            continue;
        }
        row.controls = controls;
        std::memcpy(controls, src.controls, sizeof(ControlRecord) * static_cast<size_t>(src.controlCount));
        controls += src.controlCount;
    }
    // Tested after the loop, so the rows are already consistent when failure is reported. Having
    // no controls at all is not a failure.
    if (controlCount != 0 && block == nullptr) return FALSE;

    ctx->model = static_cast<ModelDescription*>(GlobalAlloc(GPTR, sizeof(ModelDescription)));
    if (ctx->model == nullptr) return FALSE;
    // Shallow copy: the tables behind the slots still belong to the template, and freeing the
    // model releases this block alone.
    std::memcpy(ctx->model, t->model, sizeof(ModelDescription));
    return TRUE;
}

// Tells whether an array is part of the shared block or was allocated for one row. The table's
// block must still be allocated, as its size is asked of GlobalSize.
bool OptIsInControlBlock(const DialogTable* table, const ControlRecord* controls) {
    if (table == nullptr || table->controlBlock == nullptr || controls == nullptr) return false;
    const auto at = reinterpret_cast<uintptr_t>(controls);
    const auto start = reinterpret_cast<uintptr_t>(table->controlBlock);
    // Integer addresses are compared because the two pointers may belong to unrelated allocations.
    // The first test keeps the subtraction from wrapping, and the end of the block is excluded.
    return at >= start && at - start < GlobalSize(table->controlBlock);
}

// Copes with a partly built set and may be called twice, since each owned pointer is tested and
// then set to null. The shared symbol, enumerator, resource id and message pointers are left
// alone. ctx itself must not be null.
void OptFreeContextTables(DriverContext* ctx) {
    if (ctx->items != nullptr) {
        if (ctx->items->rows != nullptr) {
            // One call frees the extras of all rows, and it must come before the rows are freed
            // because the pointer is read from row 0.
            if (ctx->items->count > 0 && ctx->items->rows[0].extra != nullptr) GlobalFree(ctx->items->rows[0].extra);
            GlobalFree(ctx->items->rows);
        }
        GlobalFree(ctx->items);
        ctx->items = nullptr;
    }
    if (ctx->dialogs != nullptr) {
        if (ctx->dialogs->rows != nullptr) {
            ControlRecord* block = ctx->dialogs->controlBlock;
            // Runs before the block is freed, since OptIsInControlBlock needs its size. A
            // replacement array must belong to a single row, or it would be freed twice.
            for (uint16_t d = 0; d < ctx->dialogs->count; ++d) {
                ControlRecord* controls = ctx->dialogs->rows[d].controls;
                if (controls != nullptr && !OptIsInControlBlock(ctx->dialogs, controls)) GlobalFree(controls);
            }
            if (block != nullptr) GlobalFree(block);
            ctx->dialogs->controlBlock = nullptr;
            GlobalFree(ctx->dialogs->rows);
        }
        GlobalFree(ctx->dialogs);
        ctx->dialogs = nullptr;
    }
    if (ctx->model != nullptr) {
        GlobalFree(ctx->model);
        ctx->model = nullptr;
    }
}
