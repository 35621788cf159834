// The model image builder: sizes a ModelBuild and flattens it into one
// zero-filled block (the image layout of mdl_image.h), resolving the rule
// numbers of the build into tagged offsets.
//
// Reads the build only; the build is released as a whole at the end of
// MdlSerializeModel. Every write is bounds-checked against the block's
// length (a disagreement with the size passes fails the image instead of
// overflowing it), and the size passes and the writers walk the same records
// with the same rules, so they agree to the byte. Working arrays come from
// MdlBuildAlloc; when one cannot be had the image fails. No lock: the model
// loader holds the settings mutex around a compile.
#include <algorithm>

#include "model/mdl_image.h"
#include "model/model.h"
#include "winbase_mem.h"

namespace {

// ---------------------------------------------------------------- small helpers

size_t ansi_size(const char* text) { return MdlAnsiStringSize(text); }

// Pair count of a FontTbl choice that the image keeps: 0 unless both arrays exist.
int32_t font_pair_count(const FontChoiceRecord* choice) {
    // Both arrays must exist because the image stores the names as two arrays of equal length. The
    // size pass and the writer both take their count from here, so a choice with only one array is
    // sized and written as a choice without pairs.
    if (choice->pairCount <= 0 || choice->firstNames == nullptr || choice->secondNames == nullptr) return 0;
    return choice->pairCount;
}

// Index of the first null entry of a name array of n entries (n when none).
int32_t first_missing(char* const* names, int32_t n) {
    // Names after a gap are left out even when present: for {"A", null, "C"} with n = 3 the answer
    // is 1 and "C" is neither sized nor written. The offset arrays in the image still have n
    // words, so the gap shortens the texts but not the arrays.
    int32_t i = 0;
    while (i < n && names[i] != nullptr) ++i;
    return i;
}

// Paper count of a PickSlot choice that the image keeps: 0 without an array.
int32_t slot_paper_count(const SlotChoiceRecord* choice) {
    // A negative count gives 0 as well, which matters because callers cast the answer to size_t
    // before multiplying it by 2.
    return choice->paperCount > 0 && choice->papers != nullptr ? choice->paperCount : 0;
}

// Entry count of a font list that the image keeps.
int32_t font_list_count(FontListItem* const* array, int32_t count) { return array != nullptr && count > 0 ? count : 0; }

// Entries of a font list up to the first missing one.
int32_t font_list_items(FontListItem* const* array, int32_t count) {
    // This can be smaller than font_list_count. The count fixes the length of the offset array,
    // while this bounds the loops that dereference array[i], so no null entry is read.
    int32_t n = font_list_count(array, count);
    int32_t i = 0;
    while (i < n && array[i] != nullptr) ++i;
    return i;
}

// The five command blocks of the header, in write order.
CommandBlock* ModelHeader::* const kHeaderBlocks[] = {
    &ModelHeader::jobStart, &ModelHeader::jobEnd, &ModelHeader::docReset, &ModelHeader::pageStart, &ModelHeader::pageEnd,
};
// Entry i is the header word that receives the offset of block i of kHeaderBlocks. The two arrays
// must be changed together and kept in the same order.
const uint32_t kHeaderBlockWords[] = {
    MDL_HDR_JOB_START, MDL_HDR_JOB_END, MDL_HDR_DOC_RESET, MDL_HDR_PAGE_START, MDL_HDR_PAGE_END,
};
// This catches a missing entry but not a swapped pair, which would store a block's offset under
// another block's header word.
static_assert(std::size(kHeaderBlocks) == std::size(kHeaderBlockWords));

// ---------------------------------------------------------------- size passes

size_t value_data_size(const void* values, uint16_t type) {
    // Each case has to add exactly what the writer of the same shape in kValueWriters reserves, in
    // total though not in order. A byte too few makes a reservation fail, and a byte too many
    // leaves the final position short of cbImage; both reject the image.
    if (values == nullptr) return 0;
    size_t cb = 0;
    switch (MdlFeatureValueShape(type)) {
        case MDL_SHAPE_CHOICES:
            for (auto* c = static_cast<const ChoiceRecord*>(values); c != nullptr; c = c->next)
                cb += MDL_CHOICE_SIZE + ansi_size(c->command);
            break;
        case MDL_SHAPE_PAGE:
            // The lists are walked as ChoiceRecord and cast to the wider record for its own
            // fields, so the wider records must begin with the ChoiceRecord members.
            for (auto* c = static_cast<const ChoiceRecord*>(values); c != nullptr; c = c->next) {
                cb += MDL_PAGE_CHOICE_SIZE + ansi_size(c->command);
                for (auto* a = reinterpret_cast<const PageChoiceRecord*>(c)->areas; a != nullptr; a = a->next)
                    cb += MDL_AREA_SIZE;
            }
            break;
        case MDL_SHAPE_SLOT:
            for (auto* c = static_cast<const ChoiceRecord*>(values); c != nullptr; c = c->next)
                cb += MDL_SLOT_CHOICE_SIZE + ansi_size(c->command) +
                      2 * static_cast<size_t>(slot_paper_count(reinterpret_cast<const SlotChoiceRecord*>(c)));
            break;
        case MDL_SHAPE_FONT:
            for (auto* c = static_cast<const ChoiceRecord*>(values); c != nullptr; c = c->next) {
                auto* font = reinterpret_cast<const FontChoiceRecord*>(c);
                int32_t n = font_pair_count(font);
                // The 16 bytes per pair are two 8-byte offset words, one in each name array. With
                // n = 3 and a gap at index 1 of firstNames, the arrays still take 48 bytes while
                // just one first name is added below.
                cb += MDL_FONT_CHOICE_SIZE + ansi_size(c->command) + 16 * static_cast<size_t>(n);
                for (int32_t i = 0, end = first_missing(font->firstNames, n); i < end; ++i) cb += ansi_size(font->firstNames[i]);
                for (int32_t i = 0, end = first_missing(font->secondNames, n); i < end; ++i) cb += ansi_size(font->secondNames[i]);
            }
            break;
        // The boolean, numeric and string shapes point at a single record and not at a list, so
        // they assign cb once and have no next link to follow.
        case MDL_SHAPE_BOOLEAN: {
            auto* texts = static_cast<const BooleanTexts*>(values);
            cb = MDL_BOOL_SIZE + ansi_size(texts->trueText) + ansi_size(texts->falseText);
            break;
        }
        case MDL_SHAPE_NUMERIC: cb = MDL_NUM_SIZE; break;
        case MDL_SHAPE_STRING: cb = MDL_STR_SIZE; break;
        case MDL_SHAPE_NONE: break;
    }
    return cb;
}

// Declared ahead because blocks and items size each other recursively: a conditional item contains
// a block, and a block contains two item lists.
size_t command_items_size(const CommandItem* item);

// A null block counts as 0 so that a conditional item without a block adds just its own record,
// matching put_command_items, which then stores 0 as the block offset.
size_t command_block_size(const CommandBlock* block) {
    if (block == nullptr) return 0;
    return MDL_BLOCK_SIZE + command_items_size(block->items) + command_items_size(block->elseItems);
}

size_t command_items_size(const CommandItem* item) {
    size_t cb = 0;
    // The kinds handled here and in the switch of put_command_items must stay the same. A kind
    // sized here but skipped there would leave the image short of its computed length.
    for (; item != nullptr; item = item->next) {
        switch (item->kind) {
            case CMD_ITEM_GROUP: cb += MDL_CITEM_GROUP_SIZE; break;
            case CMD_ITEM_STRING: cb += MDL_CITEM_STRING_SIZE; break;
            case CMD_ITEM_CONDITIONAL: cb += MDL_CITEM_COND_SIZE + command_block_size(item->block); break;
            case CMD_ITEM_FONT: cb += MDL_CITEM_FONT_SIZE; break;
            default: break;  // the compiler makes no other kind; it is not written
        }
    }
    return cb;
}

size_t font_list_size(FontListItem* const* array, int32_t count) {
    // The array is sized by the full count and the font records by the entries before the first
    // gap. With count 4 and array[2] null this gives 32 bytes of offset words plus two fonts with
    // their names.
    size_t cb = 8 * static_cast<size_t>(font_list_count(array, count));
    for (int32_t i = 0, n = font_list_items(array, count); i < n; ++i) cb += MDL_FONT_SIZE + ansi_size(array[i]->name);
    return cb;
}

// Bytes of a judge's code that the image keeps (a whole number of instructions).
uint32_t judge_code_bytes(const JudgeRule* judge) {
    // A judge without code sizes to 0, and serialize_rule_lists then skips it. The division drops
    // a trailing partial instruction: with 4-byte instructions a cbCode of 10 keeps 8 bytes.
    if (judge->code == nullptr || judge->cbCode <= 0) return 0;
    return static_cast<uint32_t>(judge->cbCode) / MDL_INSTR_SIZE * MDL_INSTR_SIZE;
}

// The member pointer selects the union arm to walk. A RuleSet does not record which arm is in use,
// so the caller has to pair each list with its own member; a wrong pair would read one entry type
// as another. cbEntry is the record size in the image.
template <typename Entry>
size_t entries_of(const RuleSet* sets, Entry* RuleSet::* member, size_t cbEntry) {
    size_t cb = 0;
    for (const RuleSet* set = sets; set != nullptr; set = set->next)
        for (const Entry* e = set->*member; e != nullptr; e = e->next) cb += cbEntry;
    return cb;
}

}  // namespace

size_t MdlSizeRuleLists(const ModelBuild* build) {
    if (build == nullptr) return 0;
    size_t cb = 0;
    for (const JudgeRule* j = build->judges; j != nullptr; j = j->next) cb += judge_code_bytes(j);
    cb += entries_of(build->itemSets, &RuleSet::choices, MDL_CRULE_SIZE);
    cb += entries_of(build->actionSets, &RuleSet::actions, MDL_ACTION_SIZE);
    cb += entries_of(build->transactSets, &RuleSet::transacts, MDL_TRANSACT_SIZE);
    cb += entries_of(build->alertActionSets, &RuleSet::alertActions, MDL_ALACT_SIZE);
    cb += entries_of(build->alertSets, &RuleSet::alerts, MDL_ALERT_SIZE);
    // Entries whose featureSymbol is 0 are counted too, because the writer puts them in the image
    // even though no node can look them up.
    for (const FeatureRules* r = build->featureRules; r != nullptr; r = r->next) cb += MDL_FRULES_SIZE;
    return cb;
}

size_t MdlSizeNodes(const ModelBuild* build) {
    if (build == nullptr || build->header == nullptr) return 0;
    size_t cb = 0;
    for (const ModelNode* node = build->header->nodeList; node != nullptr; node = node->next) {
        cb += MDL_NODE_SIZE;
        // Option commands belong to each node and are counted for base and variant nodes alike,
        // unlike the value data below.
        if (node->optionCommands != nullptr)
            cb += MDL_CMDS_SIZE + ansi_size(node->optionCommands->prefix) + ansi_size(node->optionCommands->suffix);
        // A node with a nonzero variant adds no value data: put_node gives it the offset of the
        // data its base node has already written.
        if (node->variant == 0) cb += value_data_size(node->values, node->type);
    }
    return cb;
}

size_t MdlSizeHeaderTail(const ModelBuild* build) {
    if (build == nullptr || build->header == nullptr) return 0;
    const ModelHeader* header = build->header;
    size_t cb = 0;
    // The writer reserves nothing for a null text or name, so this sum agrees with it only as long
    // as the string size functions answer 0 for null.
    for (const CommandStringEntry* s = build->commandStrings; s != nullptr; s = s->next) cb += ansi_size(s->text);
    cb += MdlWideStringSize(header->uiResDllName) + MdlWideStringSize(header->excDepDllName);
    for (auto member : kHeaderBlocks) cb += command_block_size(header->*member);
    cb += font_list_size(header->deviceFonts, header->deviceFontCount);
    cb += font_list_size(header->cartridgeFonts, header->cartridgeFontCount);
    return cb;
}

// The answer 0 covers a missing build, a missing header and an image of MDL_IMAGE_MAX_SIZE bytes
// or more. The sum is kept in size_t until that limit is checked, so narrowing to 32 bits loses
// nothing.
uint32_t MdlImageSize(const ModelBuild* build) {
    if (build == nullptr || build->header == nullptr) return 0;
    size_t cb = MDL_IMAGE_HEADER_SIZE + MdlSizeRuleLists(build) + MdlSizeNodes(build) + MdlSizeHeaderTail(build);
    return cb < MDL_IMAGE_MAX_SIZE ? static_cast<uint32_t>(cb) : 0;
}

// ---------------------------------------------------------------- writer

uint32_t MdlImageReserve(MdlImageWriter* writer, size_t cb) {
    // Space is handed out by moving pos forward, and nothing is given back. Offset 0 can stand for
    // failure because MdlSerializeModel starts pos behind the header. Once overflow is set, later
    // requests fail as well, even those that would fit, so records cannot continue after a hole.
    if (writer == nullptr || writer->overflow) return 0;
    // Comparing cb with the space left avoids the wrap that pos + cb could have, and the first
    // test keeps the subtraction from going negative. With cbTotal 100 and pos 90, a request for
    // 16 fails because 16 > 10, and pos stays 90.
    if (writer->pos > writer->cbTotal || cb > writer->cbTotal - writer->pos) {
        writer->overflow = 1;
        return 0;
    }
    uint32_t offset = writer->pos;
    writer->pos += static_cast<uint32_t>(cb);
    return offset;
}

uint32_t MdlPutAnsiString(MdlImageWriter* writer, const char* text) {
    // A null text and a failed reservation both answer 0. Callers that must tell them apart
    // compare the text pointer with null, as put_text does.
    if (text == nullptr) return 0;
    uint32_t offset = MdlImageReserve(writer, MdlAnsiStringSize(text));
    // The reservation is MdlAnsiStringSize bytes but the copy is just the text with its
    // terminator. Should the reservation be larger, the remaining bytes keep the fill the block
    // came with.
    if (offset != 0) std::memcpy(writer->base + offset, text, std::strlen(text) + 1);
    return offset;
}

uint32_t MdlPutWideString(MdlImageWriter* writer, const WCHAR* text) {
    if (text == nullptr) return 0;
    uint32_t offset = MdlImageReserve(writer, MdlWideStringSize(text));
    if (offset != 0) {
        // The length is counted in WCHARs by hand and copied at 2 bytes each, terminator included:
        // "AB" copies 6 bytes.
        size_t n = 0;
        while (text[n] != 0) ++n;
        std::memcpy(writer->base + offset, text, 2 * (n + 1));
    }
    return offset;
}

int MdlListToArrayReversed(const void* head, void*** array, uint32_t* count) {
    // placeholder
    if (array == nullptr || count == nullptr) return 0;
    *array = nullptr;
    *count = 0;
    uint32_t n = 0;
    // The walk reads the first pointer of each record as its next link, so this works for any
    // record type that begins with next and for no other.
    for (const void* p = head; p != nullptr; p = *static_cast<void* const*>(p)) ++n;
    // An empty list is a success with a null array and a count of 0, so the callers' loops simply
    // do not run. Answer 0 is left for null out pointers and exhausted memory.
    if (n == 0) return 1;
    auto** items = static_cast<void**>(MdlBuildAlloc(sizeof(void*) * n));
    if (items == nullptr) return 0;
    // Filling from the back turns A, B, C into {C, B, A}. The writers need that order because a
    // record stores the offset of its successor, which must therefore be in the image already. The
    // caller releases the array with MdlBuildFree.
    uint32_t i = n;
    for (const void* p = head; p != nullptr; p = *static_cast<void* const*>(p)) items[--i] = const_cast<void*>(p);
    *array = items;
    *count = n;
    return 1;
}

// ---------------------------------------------------------------- reference tables

namespace {

bool ref_less(const MdlRefEntry& a, const MdlRefEntry& b) {
    // The insertion order breaks ties because std::sort does not keep equal elements in place. Of
    // two entries numbered 5 the one added first sorts first, and that is the one ref_table_find
    // reaches.
    return a.number != b.number ? a.number < b.number : a.order < b.order;
}

// A table with room for `capacity` entries; 0 when memory runs out.
int ref_table_init(MdlRefTable* table, uint32_t capacity) {
    // A capacity of 0 succeeds with null entries, which ref_table_find treats as an empty table.
    // The table cannot grow, so callers count their records before they start to add.
    table->count = 0;
    table->entries = nullptr;
    if (capacity == 0) return 1;
    table->entries = static_cast<MdlRefEntry*>(MdlBuildAlloc(sizeof(MdlRefEntry) * capacity));
    return table->entries != nullptr;
}

void ref_table_add(MdlRefTable* table, int32_t number, uint32_t offset, uint32_t length) {
    // There is no bounds check here: the caller must have passed ref_table_init a capacity that
    // covers each add. The entry's index is stored as its order before count moves on.
    MdlRefEntry& e = table->entries[table->count];
    e.number = number;
    e.order = table->count;
    e.offset = offset;
    e.length = length;
    ++table->count;
}

void ref_table_sort(MdlRefTable* table) {
    // Must run after the last add and before the first lookup, since the lookup is a binary
    // search.
    if (table->count > 1) std::sort(table->entries, table->entries + table->count, ref_less);
}

const MdlRefEntry* ref_table_find(const MdlRefTable* table, int64_t number) {
    // Number 0 means no reference and is never found, even if an entry carries it.
    if (number == 0 || table->entries == nullptr) return nullptr;
    MdlRefEntry key{};
    // Command string numbers arrive as 64-bit values while the keys are 32-bit. Without this test
    // 4294967297 would narrow to 1 and find string 1.
    if (number < INT32_MIN || number > INT32_MAX) return nullptr;
    key.number = static_cast<int32_t>(number);
    const MdlRefEntry* end = table->entries + table->count;
    // The comparison uses the number alone, so the search stops at the first of several equal
    // numbers, which after sorting is the earliest registered one.
    const MdlRefEntry* it = std::lower_bound(
        static_cast<const MdlRefEntry*>(table->entries), end, key,
        [](const MdlRefEntry& a, const MdlRefEntry& b) { return a.number < b.number; });
    return it != end && it->number == key.number ? it : nullptr;
}

uint64_t tagged_ref(const MdlSerializeState* state, int kind, uint16_t number) {
    if (state == nullptr) return 0;
    // A number with no entry resolves to 0, the same word as no reference at all, and does not
    // fail the image. This also happens when the table of that kind has not been filled yet, so
    // the order of writing decides whether references resolve.
    const MdlRefEntry* e = ref_table_find(&state->refs[kind], number);
    return e != nullptr ? MdlTagOffset(e->offset) : 0;
}

}  // namespace

uint64_t MdlResolveJudgeRef(const MdlSerializeState* state, uint16_t number) { return tagged_ref(state, MDL_REF_JUDGE, number); }
uint64_t MdlResolveItemRef(const MdlSerializeState* state, uint16_t number) { return tagged_ref(state, MDL_REF_ITEM, number); }
uint64_t MdlResolveActionRef(const MdlSerializeState* state, uint16_t number) { return tagged_ref(state, MDL_REF_ACTION, number); }
uint64_t MdlResolveTransactRef(const MdlSerializeState* state, uint16_t number) {
    return tagged_ref(state, MDL_REF_TRANSACT, number);
}
uint64_t MdlResolveAlertActionRef(const MdlSerializeState* state, uint16_t number) {
    return tagged_ref(state, MDL_REF_ALERT_ACTION, number);
}
uint64_t MdlResolveAlertRef(const MdlSerializeState* state, uint16_t number) { return tagged_ref(state, MDL_REF_ALERT, number); }

uint64_t MdlResolveFeatureRulesRef(const MdlSerializeState* state, uint16_t symbol) {
    if (state == nullptr) return 0;
    const MdlRefEntry* e = ref_table_find(&state->refs[MDL_REF_FEATURE_RULES], symbol);
    // This is the plain offset, without the tag that the judge, item, action, transact and alert
    // references carry. The links between the Exclusive entries and their header word are plain in
    // the same way.
    return e != nullptr ? e->offset : 0;
}

uint64_t MdlResolveCommandStringRef(const MdlSerializeState* state, int64_t number, uint64_t* length) {
    const MdlRefEntry* e = state != nullptr ? ref_table_find(&state->refs[MDL_REF_COMMAND_STRING], number) : nullptr;
    // The length was registered with the terminator included, so "ab" answers 3. An unknown number
    // sets it to 0 as well as answering 0, so the caller has no stale length to store.
    if (length != nullptr) *length = e != nullptr ? e->length : 0;
    return e != nullptr ? e->offset : 0;
}

// ---------------------------------------------------------------- rule region

namespace {

// Does no checking of its own. The offset has to come from a successful MdlImageReserve, and the
// write has to stay within the bytes reserved there.
uint8_t* at(MdlSerializeState* state, uint32_t offset) { return state->writer.base + offset; }

// The reference word of a rule field (its number in the low 16 bits).
uint16_t ref_number(uint64_t field) { return static_cast<uint16_t>(field); }

// Writes every set of a list back to back, one entry at a time through
// put_entry (which fills the record's fields except next); each set is
// registered under its number in the kind's table.
template <typename Entry, typename PutEntry>
int put_rule_sets(MdlSerializeState* state, const RuleSet* sets, int kind, uint32_t cbEntry, Entry* RuleSet::* member,
                  PutEntry put_entry) {
    // The sets are counted first because the table has a fixed capacity. Empty sets count too, so
    // the capacity may exceed the number of entries added.
    uint32_t setCount = 0;
    for (const RuleSet* set = sets; set != nullptr; set = set->next) ++setCount;
    if (!ref_table_init(&state->refs[kind], setCount)) return 0;
    for (const RuleSet* set = sets; set != nullptr; set = set->next) {
        uint32_t first = 0;
        uint32_t previous = 0;
        for (const Entry* e = set->*member; e != nullptr; e = e->next) {
            uint32_t offset = MdlImageReserve(&state->writer, cbEntry);
            // Stopping here is enough for cleanup: the table belongs to the state and is released
            // at the end of MdlSerializeModel.
            if (offset == 0) return 0;
            put_entry(at(state, offset), e);
            // The next word sits at offset 0 of each entry and is filled one step late, when the
            // successor's offset is known. Two 40-byte entries at 1000 and 1040 leave the tagged
            // 1040 in the first; the last entry's next is not written and stays zero from the
            // block's fill.
            if (previous != 0) MdlWriteU64(at(state, previous), 0, MdlTagOffset(offset));
            if (first == 0) first = offset;
            previous = offset;
        }
        // A set without entries has no record to point at, so it is not registered and references
        // to its number resolve to 0.
        if (first != 0) ref_table_add(&state->refs[kind], set->number, first, 0);
    }
    ref_table_sort(&state->refs[kind]);
    return 1;
}

int serialize_rule_lists(MdlSerializeState* state) {
    // The kinds are written in order of dependency: transacts refer to actions, alert actions to
    // transacts, alerts to alert actions, and Exclusive entries to judges, items, alerts and
    // transacts. Moving a kind ahead of one it refers to would not fail; its references would
    // silently become 0.
    const ModelBuild* build = state->build;
    // Judge codes, unchanged.
    uint32_t judgeCount = 0;
    for (const JudgeRule* j = build->judges; j != nullptr; j = j->next) ++judgeCount;
    if (!ref_table_init(&state->refs[MDL_REF_JUDGE], judgeCount)) return 0;
    for (const JudgeRule* j = build->judges; j != nullptr; j = j->next) {
        uint32_t cb = judge_code_bytes(j);
        // Skipping is needed because a reservation of 0 bytes succeeds: the judge would otherwise
        // be registered at the offset of whatever is written next.
        if (cb == 0) continue;
        uint32_t offset = MdlImageReserve(&state->writer, cb);
        if (offset == 0) return 0;
        // The code can be copied as it is because instructions hold a kind and a 16-bit operand,
        // and embedded judges are already expanded, so there is no judge number to resolve inside
        // it.
        std::memcpy(at(state, offset), j->code, cb);
        ref_table_add(&state->refs[MDL_REF_JUDGE], j->number, offset, 0);
    }
    ref_table_sort(&state->refs[MDL_REF_JUDGE]);

    if (!put_rule_sets(state, build->itemSets, MDL_REF_ITEM, MDL_CRULE_SIZE, &RuleSet::choices,
                       [state](uint8_t* p, const ChoiceRule* e) {
                           MdlWriteU64(p, MDL_CRULE_EXCLUDE, MdlResolveJudgeRef(state, ref_number(e->excludeJudge)));
                           MdlWriteU64(p, MDL_CRULE_GREY, MdlResolveJudgeRef(state, ref_number(e->greyJudge)));
                           MdlWriteU64(p, MDL_CRULE_THIRD, MdlResolveJudgeRef(state, ref_number(e->thirdJudge)));
                           MdlWriteU16(p, MDL_CRULE_VALUE, e->choiceValue);
                       }))
        return 0;
    // Action entries refer to no other rule, so this writer needs no state. They only have to be
    // in place before the Transact entries, whose actionSet is resolved against this table.
    if (!put_rule_sets(state, build->actionSets, MDL_REF_ACTION, MDL_ACTION_SIZE, &RuleSet::actions,
                       [](uint8_t* p, const ActionEntry* e) {
                           MdlWriteU16(p, MDL_ACTION_TARGET, e->target);
                           MdlWriteU16(p, MDL_ACTION_TARGET_KIND, e->targetKind);
                           // The cast keeps the bits of a negative value: -1 is stored as
                           // 0xFFFFFFFF and reads back as -1 when taken as signed.
                           MdlWriteU32(p, MDL_ACTION_VALUE, static_cast<uint32_t>(e->value));
                       }))
        return 0;
    if (!put_rule_sets(state, build->transactSets, MDL_REF_TRANSACT, MDL_TRANSACT_SIZE, &RuleSet::transacts,
                       [state](uint8_t* p, const TransactRule* e) {
                           MdlWriteU64(p, MDL_TRANSACT_JUDGE, MdlResolveJudgeRef(state, ref_number(e->judge)));
                           MdlWriteU64(p, MDL_TRANSACT_ACTIONS, MdlResolveActionRef(state, ref_number(e->actionSet)));
                       }))
        return 0;
    if (!put_rule_sets(state, build->alertActionSets, MDL_REF_ALERT_ACTION, MDL_ALACT_SIZE, &RuleSet::alertActions,
                       [state](uint8_t* p, const AlertActionEntry* e) {
                           MdlWriteU16(p, MDL_ALACT_KEY, e->answerKey);
                           MdlWriteU64(p, MDL_ALACT_TRANSACTS, MdlResolveTransactRef(state, ref_number(e->transactSet)));
                           MdlWriteU16(p, MDL_ALACT_DIALOG, e->dialogId);
                           MdlWriteU16(p, MDL_ALACT_CONTROL, e->controlId);
                       }))
        return 0;
    if (!put_rule_sets(state, build->alertSets, MDL_REF_ALERT, MDL_ALERT_SIZE, &RuleSet::alerts,
                       [state](uint8_t* p, const AlertRule* e) {
                           MdlWriteU64(p, MDL_ALERT_JUDGE, MdlResolveJudgeRef(state, ref_number(e->judge)));
                           MdlWriteU16(p, MDL_ALERT_MESSAGE, e->messageSymbol);
                           MdlWriteU16(p, MDL_ALERT_ICON, e->icon);
                           MdlWriteU16(p, MDL_ALERT_BUTTONS, e->buttons);
                           MdlWriteU16(p, MDL_ALERT_TIMING, e->timing);
                           MdlWriteU64(p, MDL_ALERT_ACTIONS,
                                       MdlResolveAlertActionRef(state, ref_number(e->alertActionSet)));
                       }))
        return 0;

    // The Exclusive entries, contiguous; written whenever there are any (the
    // size pass counts them all).
    uint32_t entryCount = 0;
    // This is an upper bound for the table, since entries with symbol 0 are written but not added
    // to it.
    for (const FeatureRules* r = build->featureRules; r != nullptr; r = r->next) ++entryCount;
    if (!ref_table_init(&state->refs[MDL_REF_FEATURE_RULES], entryCount)) return 0;
    uint32_t previous = 0;
    for (const FeatureRules* r = build->featureRules; r != nullptr; r = r->next) {
        uint32_t offset = MdlImageReserve(&state->writer, MDL_FRULES_SIZE);
        if (offset == 0) return 0;
        uint8_t* p = at(state, offset);
        MdlWriteU64(p, MDL_FRULES_EXCLUDE, MdlResolveJudgeRef(state, ref_number(r->excludeJudge)));
        MdlWriteU64(p, MDL_FRULES_GREY, MdlResolveJudgeRef(state, ref_number(r->greyJudge)));
        MdlWriteU64(p, MDL_FRULES_ITEMS, MdlResolveItemRef(state, ref_number(r->itemSet)));
        MdlWriteU64(p, MDL_FRULES_ALERTS, MdlResolveAlertRef(state, ref_number(r->alertSet)));
        MdlWriteU64(p, MDL_FRULES_TRANSACTS, MdlResolveTransactRef(state, ref_number(r->transactSet)));
        MdlWriteU64(p, MDL_FRULES_TRANSACTS2, MdlResolveTransactRef(state, ref_number(r->secondTransactSet)));
        MdlWriteU64(p, MDL_FRULES_THIRD, MdlResolveJudgeRef(state, ref_number(r->thirdJudge)));
        MdlWriteU16(p, MDL_FRULES_SYMBOL, r->featureSymbol);
        // The first entry is reached from the header and each later one from its predecessor, so
        // statement order is kept. Unlike the rule sets, this is one list for the whole model.
        if (previous != 0) MdlWriteU64(at(state, previous), MDL_FRULES_NEXT, offset);
        else MdlWriteU64(state->writer.base, MDL_HDR_EXCLUSIVE, offset);
        // Nodes find their rules by symbol. If two entries name the same feature, both are in the
        // list but the lookup answers the earlier one.
        if (r->featureSymbol != 0) ref_table_add(&state->refs[MDL_REF_FEATURE_RULES], r->featureSymbol, offset, 0);
        previous = offset;
    }
    ref_table_sort(&state->refs[MDL_REF_FEATURE_RULES]);
    return 1;
}

// ---------------------------------------------------------------- value data

// Writes a choice list last element first. put_choice writes one element's
// own data and record and answers the record's offset (0 on failure); the
// records' next words are linked here.
template <typename PutChoice>
uint32_t put_choices(MdlSerializeState* state, const void* values, PutChoice put_choice) {
    void** items = nullptr;
    uint32_t count = 0;
    // The failed flag is set because answer 0 is also what an empty list gives, so the offset
    // alone would not show that memory ran out.
    if (!MdlListToArrayReversed(values, &items, &count)) {
        state->failed = 1;
        return 0;
    }
    uint32_t next = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = put_choice(static_cast<const ChoiceRecord*>(items[i]));
        // Clearing next keeps a half-written list from being answered as if it were complete. The
        // break, rather than a return, lets the array be released below.
        if (offset == 0) {
            next = 0;
            break;
        }
        // For the list A, B, C the elements are written C, B, A: C gets next 0, B gets C's offset,
        // A gets B's, and A's offset is the answer.
        MdlWriteU64(at(state, offset), MDL_CHOICE_NEXT, next);
        next = offset;
    }
    MdlBuildFree(items);
    return next;
}

// The 24-byte head of a choice record after its command text; answers the
// record's offset (cbRecord bytes reserved).
uint32_t put_choice_head(MdlSerializeState* state, const ChoiceRecord* choice, uint32_t cbRecord) {
    // The text goes in first because the record stores its offset. A choice without a command
    // keeps 0 in that word; a command that is present but answers 0 did not fit.
    uint32_t command = MdlPutAnsiString(&state->writer, choice->command);
    if (choice->command != nullptr && command == 0) return 0;
    uint32_t offset = MdlImageReserve(&state->writer, cbRecord);
    if (offset == 0) return 0;
    // These head fields have the same positions in the plain, page, slot and font choice records.
    // The callers pass the larger record size and fill the fields behind the head themselves.
    MdlWriteU16(at(state, offset), MDL_CHOICE_VALUE, choice->value);
    MdlWriteU64(at(state, offset), MDL_CHOICE_COMMAND, command);
    return offset;
}

// Writes a string and answers its offset; sets *ok to 0 when a present text did not fit.
uint32_t put_text(MdlSerializeState* state, const char* text, int* ok) {
    uint32_t offset = MdlPutAnsiString(&state->writer, text);
    // ok is cleared here but never set, so the caller starts it at 1 and can check it after
    // several texts.
    if (text != nullptr && offset == 0) *ok = 0;
    return offset;
}

}  // namespace

uint32_t MdlPutChoiceList(MdlSerializeState* state, const void* values) {
    return put_choices(state, values, [state](const ChoiceRecord* c) { return put_choice_head(state, c, MDL_CHOICE_SIZE); });
}

uint32_t MdlPutPageAreaList(MdlSerializeState* state, const PageArea* areas) {
    // This repeats the pattern of put_choices because areas are not choice records: they have
    // their own next word and no head or command text.
    void** items = nullptr;
    uint32_t count = 0;
    if (!MdlListToArrayReversed(areas, &items, &count)) {
        state->failed = 1;
        return 0;
    }
    uint32_t next = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const auto* a = static_cast<const PageArea*>(items[i]);
        uint32_t offset = MdlImageReserve(&state->writer, MDL_AREA_SIZE);
        if (offset == 0) {
            next = 0;
            break;
        }
        uint8_t* p = at(state, offset);
        MdlWriteU64(p, MDL_AREA_NEXT, next);
        MdlWriteU16(p, MDL_AREA_RESOLUTION, a->resolution);
        MdlWriteU16(p, MDL_AREA_ORIENTATION, a->orientation);
        MdlWriteU16(p, MDL_AREA_COND_SYMBOL, a->conditionSymbol);
        MdlWriteU16(p, MDL_AREA_COND_VALUE, a->conditionValue);
        // Coordinates and sizes are signed in the build. The casts keep their bits, so negative
        // values survive the unsigned write.
        MdlWriteU32(p, MDL_AREA_X, static_cast<uint32_t>(a->x));
        MdlWriteU32(p, MDL_AREA_Y, static_cast<uint32_t>(a->y));
        MdlWriteU32(p, MDL_AREA_WIDTH, static_cast<uint32_t>(a->width));
        MdlWriteU32(p, MDL_AREA_HEIGHT, static_cast<uint32_t>(a->height));
        MdlWriteU32(p, MDL_AREA_EXTRA_A, static_cast<uint32_t>(a->extraA));
        MdlWriteU32(p, MDL_AREA_EXTRA_B, static_cast<uint32_t>(a->extraB));
        next = offset;
    }
    MdlBuildFree(items);
    return next;
}

uint32_t MdlPutPageChoiceList(MdlSerializeState* state, const void* values) {
    return put_choices(state, values, [state](const ChoiceRecord* c) -> uint32_t {
        auto* page = reinterpret_cast<const PageChoiceRecord*>(c);
        // The areas are written before the choice, whose record holds the offset of the first one.
        // An answer of 0 is accepted only for a page without areas; otherwise the whole list
        // fails.
        uint32_t areas = MdlPutPageAreaList(state, page->areas);
        if (page->areas != nullptr && areas == 0) return 0;
        uint32_t offset = put_choice_head(state, c, MDL_PAGE_CHOICE_SIZE);
        if (offset == 0) return 0;
        MdlWriteU32(at(state, offset), MDL_PAGE_CHOICE_WIDTH, static_cast<uint32_t>(page->width));
        MdlWriteU32(at(state, offset), MDL_PAGE_CHOICE_LENGTH, static_cast<uint32_t>(page->length));
        MdlWriteU64(at(state, offset), MDL_PAGE_CHOICE_AREAS, areas);
        return offset;
    });
}

uint32_t MdlPutSlotChoiceList(MdlSerializeState* state, const void* values) {
    return put_choices(state, values, [state](const ChoiceRecord* c) -> uint32_t {
        auto* slot = reinterpret_cast<const SlotChoiceRecord*>(c);
        int32_t n = slot_paper_count(slot);
        uint32_t papers = 0;
        // A slot without papers reserves nothing and stores count 0 with offset 0. Each paper
        // takes 2 bytes and is copied unchanged.
        if (n > 0) {
            papers = MdlImageReserve(&state->writer, 2 * static_cast<size_t>(n));
            if (papers == 0) return 0;
            std::memcpy(at(state, papers), slot->papers, 2 * static_cast<size_t>(n));
        }
        uint32_t offset = put_choice_head(state, c, MDL_SLOT_CHOICE_SIZE);
        if (offset == 0) return 0;
        MdlWriteU32(at(state, offset), MDL_SLOT_CHOICE_COUNT, static_cast<uint32_t>(n));
        MdlWriteU64(at(state, offset), MDL_SLOT_CHOICE_PAPERS, papers);
        return offset;
    });
}

uint32_t MdlPutFontTableChoiceList(MdlSerializeState* state, const void* values) {
    return put_choices(state, values, [state](const ChoiceRecord* c) -> uint32_t {
        auto* font = reinterpret_cast<const FontChoiceRecord*>(c);
        int32_t n = font_pair_count(font);
        // The two name arrays are cut at their own first gap, so one may keep more texts than the
        // other while both offset arrays have n words.
        int32_t firstEnd = n > 0 ? first_missing(font->firstNames, n) : 0;
        int32_t secondEnd = n > 0 ? first_missing(font->secondNames, n) : 0;
        uint32_t first = 0;
        uint32_t second = 0;
        if (n > 0) {
            // Names pair by pair, then the two arrays of n words.
            uint32_t* firstOffsets = static_cast<uint32_t*>(MdlBuildAlloc(sizeof(uint32_t) * 2 * static_cast<size_t>(n)));
            if (firstOffsets == nullptr) {
                state->failed = 1;
                return 0;
            }
            // One allocation serves both halves: first-name offsets at 0 to n - 1 and second-name
            // offsets at n to 2n - 1. Slots behind a gap are not assigned below but are still
            // copied to the image, so this depends on MdlBuildAlloc handing out zeroed memory.
            uint32_t* secondOffsets = firstOffsets + n;
            int ok = 1;
            for (int32_t i = 0; i < n && ok; ++i) {
                if (i < firstEnd) firstOffsets[i] = put_text(state, font->firstNames[i], &ok);
                if (i < secondEnd) secondOffsets[i] = put_text(state, font->secondNames[i], &ok);
            }
            // The steps are chained so that a nonzero second proves that the texts and both arrays
            // were reserved. With n = 2 and first at 500, second is 516.
            if (ok) first = MdlImageReserve(&state->writer, 8 * static_cast<size_t>(n));
            if (first != 0) second = MdlImageReserve(&state->writer, 8 * static_cast<size_t>(n));
            if (second != 0) {
                for (int32_t i = 0; i < n; ++i) {
                    MdlWriteU64(at(state, first), 8 * static_cast<size_t>(i), firstOffsets[i]);
                    MdlWriteU64(at(state, second), 8 * static_cast<size_t>(i), secondOffsets[i]);
                }
            }
            // Released before the result is tested, so the failure path frees the offsets too.
            MdlBuildFree(firstOffsets);
            if (second == 0) return 0;
        }
        uint32_t offset = put_choice_head(state, c, MDL_FONT_CHOICE_SIZE);
        if (offset == 0) return 0;
        MdlWriteU32(at(state, offset), MDL_FONT_CHOICE_COUNT, static_cast<uint32_t>(n));
        MdlWriteU64(at(state, offset), MDL_FONT_CHOICE_FIRST, first);
        MdlWriteU64(at(state, offset), MDL_FONT_CHOICE_SECOND, second);
        return offset;
    });
}

uint32_t MdlPutBooleanTexts(MdlSerializeState* state, const void* values) {
    if (values == nullptr) return 0;
    auto* texts = static_cast<const BooleanTexts*>(values);
    int ok = 1;
    uint32_t trueText = put_text(state, texts->trueText, &ok);
    // After a failed first text the second is not tried, and the zero offset then makes the
    // function answer 0. A missing text is no failure and leaves its word 0.
    uint32_t falseText = ok ? put_text(state, texts->falseText, &ok) : 0;
    uint32_t offset = ok ? MdlImageReserve(&state->writer, MDL_BOOL_SIZE) : 0;
    if (offset == 0) return 0;
    MdlWriteU64(at(state, offset), MDL_BOOL_DEFAULT, static_cast<uint64_t>(texts->defaultValue));
    MdlWriteU64(at(state, offset), MDL_BOOL_TRUE_TEXT, trueText);
    MdlWriteU64(at(state, offset), MDL_BOOL_FALSE_TEXT, falseText);
    return offset;
}

uint32_t MdlPutNumericRange(MdlSerializeState* state, const void* values) {
    if (values == nullptr) return 0;
    uint32_t offset = MdlImageReserve(&state->writer, MDL_NUM_SIZE);
    // Exactly MDL_NUM_SIZE bytes are read from the build's record, so that record and the image
    // layout must change together.
    if (offset != 0) std::memcpy(at(state, offset), values, MDL_NUM_SIZE);  // same layout, no references
    return offset;
}

uint32_t MdlPutStringSpec(MdlSerializeState* state, const void* values) {
    if (values == nullptr) return 0;
    uint32_t offset = MdlImageReserve(&state->writer, MDL_STR_SIZE);
    if (offset != 0) std::memcpy(at(state, offset), values, MDL_STR_SIZE);  // same layout, no references
    return offset;
}

// ---------------------------------------------------------------- node region

namespace {

// Value serialisers by value shape (MdlValueShape order).
typedef uint32_t (*ValueWriter)(MdlSerializeState* state, const void* values);
// Indexed by the answer of MdlFeatureValueShape. The assertion below checks the length and not the
// order; a new shape needs an entry here and a case in value_data_size.
const ValueWriter kValueWriters[] = {
    nullptr,                    // MDL_SHAPE_NONE: no value data
    MdlPutChoiceList,           // MDL_SHAPE_CHOICES
    MdlPutPageChoiceList,       // MDL_SHAPE_PAGE
    MdlPutSlotChoiceList,       // MDL_SHAPE_SLOT
    MdlPutFontTableChoiceList,  // MDL_SHAPE_FONT
    MdlPutBooleanTexts,         // MDL_SHAPE_BOOLEAN
    MdlPutNumericRange,         // MDL_SHAPE_NUMERIC
    MdlPutStringSpec,           // MDL_SHAPE_STRING
};
static_assert(std::size(kValueWriters) == MDL_SHAPE_STRING + 1);

// The key under which a variant node finds its base node's value data.
uint16_t variant_key(const ModelNode* node) {
    // A base node stores its data under its own symbol. With MDL_TYPE_IDENTITY set, a variant
    // node's variant field holds that symbol; without it, the variant shares the base's symbol. A
    // node with symbol 12 and variant 3 looks under 3 in the first case and under 12 in the
    // second.
    return (node->type & MDL_TYPE_IDENTITY) != 0 ? node->variant : node->symbol;
}

// Remembers where a base node's value data went. The offset is 0 until that node is written and
// stays 0 if it has no values.
struct ShareSlot {
    uint16_t key;
    uint32_t offset;
};

ShareSlot* find_share_slot(ShareSlot* slots, uint32_t count, uint16_t key) {
    // A linear search is enough for correctness because serialize_nodes adds a key just once; null
    // means that no variant node asks for this key.
    for (uint32_t i = 0; i < count; ++i)
        if (slots[i].key == key) return &slots[i];
    return nullptr;
}

// Writes one node (its value data, commands and record); answers its offset or 0.
uint32_t put_node(MdlSerializeState* state, const ModelNode* node, ShareSlot* shares, uint32_t shareCount, uint32_t next) {
    uint32_t values = 0;
    if (node->variant == 0) {
        ValueWriter writer = kValueWriters[MdlFeatureValueShape(node->type)];
        if (writer != nullptr && node->values != nullptr) {
            values = writer(state, node->values);
            // The node has values, so 0 can only mean that writing them failed. A node without
            // values, or of a shape without a writer, keeps 0 and goes on.
            if (values == 0) return 0;
        }
        ShareSlot* share = find_share_slot(shares, shareCount, node->symbol);
        // If several base nodes have the same symbol, a later write replaces the earlier offset.
        // Nodes are written from the list's end, so the one nearest the head is kept.
        if (share != nullptr && values != 0) share->offset = values;
    } else {
        ShareSlot* share = find_share_slot(shares, shareCount, variant_key(node));
        // A variant node without a matching base node is still written, with 0 as its value
        // offset.
        values = share != nullptr ? share->offset : 0;
    }
    uint32_t commands = 0;
    if (node->optionCommands != nullptr) {
        int ok = 1;
        uint32_t prefix = put_text(state, node->optionCommands->prefix, &ok);
        uint32_t suffix = ok ? put_text(state, node->optionCommands->suffix, &ok) : 0;
        commands = ok ? MdlImageReserve(&state->writer, MDL_CMDS_SIZE) : 0;
        // A text that did not fit also lands here, because the record is not reserved once ok is
        // 0.
        if (commands == 0) return 0;
        MdlWriteU64(at(state, commands), MDL_CMDS_PREFIX, prefix);
        MdlWriteU64(at(state, commands), MDL_CMDS_SUFFIX, suffix);
    }
    uint32_t offset = MdlImageReserve(&state->writer, MDL_NODE_SIZE);
    if (offset == 0) return 0;
    uint8_t* p = at(state, offset);
    MdlWriteU64(p, MDL_NODE_NEXT, next);
    MdlWriteU64(p, MDL_NODE_COMMANDS, commands);
    // The lookup goes by the node's own symbol for base and variant nodes alike, and it needs the
    // rule region to be complete. A feature without an Exclusive entry gets 0.
    MdlWriteU64(p, MDL_NODE_RULES, MdlResolveFeatureRulesRef(state, node->symbol));
    MdlWriteU64(p, MDL_NODE_VALUES, values);
    MdlWriteU16(p, MDL_NODE_SYMBOL, node->symbol);
    MdlWriteU16(p, MDL_NODE_VARIANT, node->variant);
    MdlWriteU16(p, MDL_NODE_FEATURE_ID, node->featureId);
    MdlWriteU16(p, MDL_NODE_TYPE, node->type);
    MdlWriteU16(p, MDL_NODE_DEFAULT, node->defaultChoice);

    uint32_t slot = MdlImageSlotOffset(node->featureId);
    // A base node takes the slot even if it is occupied, while a variant node takes it only when
    // it is still empty. Since base nodes are written first, a variant gets the slot only when no
    // base node has the same slot.
    if (slot != 0 && (node->variant == 0 || MdlReadU64(state->writer.base, slot) == 0))
        MdlWriteU64(state->writer.base, slot, offset);
    return offset;
}

int serialize_nodes(MdlSerializeState* state) {
    const ModelNode* head = state->build->header->nodeList;
    // A model without nodes is accepted, and the header's list word keeps its 0.
    if (head == nullptr) return 1;
    void** reversed = nullptr;
    uint32_t count = 0;
    if (!MdlListToArrayReversed(head, &reversed, &count)) return 0;
    // Variant nodes go to the front of the list, so the base nodes are
    // written first; one share slot per variant key.
    auto* shares = static_cast<ShareSlot*>(MdlBuildAlloc(sizeof(ShareSlot) * count));
    if (shares == nullptr) {
        MdlBuildFree(reversed);
        return 0;
    }
    uint32_t shareCount = 0;
    // The keys are collected before anything is written, so that a base node knows whether its
    // offset must be remembered. A node adds at most one key, so room for count slots is enough.
    for (const ModelNode* node = head; node != nullptr; node = node->next) {
        if (node->variant == 0) continue;
        uint16_t key = variant_key(node);
        if (find_share_slot(shares, shareCount, key) == nullptr) shares[shareCount++] = ShareSlot{key, 0};
    }
    uint32_t next = 0;
    int ok = 1;
    // next carries over from the first pass to the second, which joins both groups into one list.
    // For B1, V1, B2, V2 the first pass writes B2, B1 and the second V2, V1, so the image reads
    // V1, V2, B1, B2 and each group keeps its order.
    for (int pass = 0; pass < 2 && ok; ++pass) {
        for (uint32_t i = 0; i < count && ok; ++i) {
            auto* node = static_cast<const ModelNode*>(reversed[i]);
            if ((node->variant == 0) != (pass == 0)) continue;
            uint32_t offset = put_node(state, node, shares, shareCount, next);
            if (offset == 0) ok = 0;
            next = offset;
        }
    }
    if (ok) MdlWriteU64(state->writer.base, MDL_HDR_NODE_LIST, next);
    MdlBuildFree(shares);
    MdlBuildFree(reversed);
    return ok;
}

// ---------------------------------------------------------------- header tail

uint32_t put_command_block(MdlSerializeState* state, const CommandBlock* block, uint32_t depth);

// Writes an item list last item first; answers the first item's offset, 0
// for an empty list; *ok 0 on failure.
uint32_t put_command_items(MdlSerializeState* state, const CommandItem* items, uint32_t depth, int* ok) {
    void** reversed = nullptr;
    uint32_t count = 0;
    if (!MdlListToArrayReversed(items, &reversed, &count)) {
        state->failed = 1;
        *ok = 0;
        return 0;
    }
    uint32_t next = 0;
    for (uint32_t i = 0; i < count && *ok; ++i) {
        auto* item = static_cast<const CommandItem*>(reversed[i]);
        uint32_t offset = 0;
        switch (item->kind) {
            case CMD_ITEM_GROUP:
                offset = MdlImageReserve(&state->writer, MDL_CITEM_GROUP_SIZE);
                if (offset == 0) break;
                MdlWriteU16(at(state, offset), MDL_CITEM_SYMBOL, item->symbol);
                MdlWriteU16(at(state, offset), MDL_CITEM_VARIANT, item->variant);
                break;
            case CMD_ITEM_STRING: {
                offset = MdlImageReserve(&state->writer, MDL_CITEM_STRING_SIZE);
                if (offset == 0) break;
                uint64_t length = 0;
                // An unknown string number gives length 0 and text 0 without failing. The command
                // strings must already be in the image, which serialize_header_tail sees to.
                uint64_t text = MdlResolveCommandStringRef(state, item->stringNumber, &length);
                MdlWriteU64(at(state, offset), MDL_CITEM_LENGTH, length);
                MdlWriteU64(at(state, offset), MDL_CITEM_TEXT, text);
                break;
            }
            case CMD_ITEM_CONDITIONAL: {
                uint32_t nested = 0;
                if (item->block != nullptr) {
                    nested = put_command_block(state, item->block, depth + 1);
                    // This leaves the switch with offset still 0, which the test below turns into
                    // a failure. An item that has no block is different: it is written with 0 in
                    // its block word.
                    if (nested == 0) break;
                }
                offset = MdlImageReserve(&state->writer, MDL_CITEM_COND_SIZE);
                if (offset != 0) MdlWriteU64(at(state, offset), MDL_CITEM_BLOCK, nested);
                break;
            }
            case CMD_ITEM_FONT: offset = MdlImageReserve(&state->writer, MDL_CITEM_FONT_SIZE); break;
            // The continue goes on with the loop, so next is untouched and the neighbours of a
            // skipped item are linked to each other.
            default: continue;  // not counted, not written
        }
        if (offset == 0) {
            *ok = 0;
            break;
        }
        // The link and the kind are common to all item kinds and are written once here. A font
        // item has nothing else to store.
        MdlWriteU64(at(state, offset), MDL_CITEM_NEXT, next);
        MdlWriteU64(at(state, offset), MDL_CITEM_KIND, item->kind);
        next = offset;
    }
    MdlBuildFree(reversed);
    // An empty list also answers 0, so callers have to look at ok to recognise a failure.
    return *ok ? next : 0;
}

// Writes a block after its two item lists; answers its offset or 0. Blocks
// nested deeper than an image may hold fail the image.
uint32_t put_command_block(MdlSerializeState* state, const CommandBlock* block, uint32_t depth) {
    // Header blocks start at depth 1 and each conditional item adds 1, so a block at exactly the
    // limit is still written. The check also bounds the recursion between this function and
    // put_command_items.
    if (depth > MDL_IMAGE_MAX_BLOCK_DEPTH) {
        state->failed = 1;
        return 0;
    }
    int ok = 1;
    uint32_t items = put_command_items(state, block->items, depth, &ok);
    uint32_t elseItems = ok ? put_command_items(state, block->elseItems, depth, &ok) : 0;
    // The record is written even when both item lists are empty, so an existing block never
    // answers 0 unless something failed.
    uint32_t offset = ok ? MdlImageReserve(&state->writer, MDL_BLOCK_SIZE) : 0;
    if (offset == 0) return 0;
    MdlWriteU64(at(state, offset), MDL_BLOCK_JUDGE, MdlResolveJudgeRef(state, ref_number(block->judge)));
    MdlWriteU64(at(state, offset), MDL_BLOCK_ITEMS, items);
    MdlWriteU64(at(state, offset), MDL_BLOCK_ELSE_ITEMS, elseItems);
    return offset;
}

// Writes a font list (names and items, then the array) into header word
// `word` with its count; a list without entries keeps the position.
int put_font_array(MdlSerializeState* state, FontListItem* const* array, int32_t count, uint32_t word, uint32_t countWord) {
    // A missing array leaves both header words at 0, which keeps it distinct from an array that
    // exists but has no entries.
    if (array == nullptr) return 1;
    int32_t n = font_list_count(array, count);
    int32_t items = font_list_items(array, count);
    MdlWriteU32(state->writer.base, countWord, static_cast<uint32_t>(n));
    if (n == 0) {
        // No bytes are reserved at this position, and it may equal the image's length. The count
        // of 0 is what says that nothing may be read there.
        MdlWriteU64(state->writer.base, word, state->writer.pos);
        return 1;
    }
    auto* offsets = static_cast<uint32_t*>(MdlBuildAlloc(sizeof(uint32_t) * static_cast<size_t>(n)));
    if (offsets == nullptr) {
        state->failed = 1;
        return 0;
    }
    int ok = 1;
    for (int32_t i = 0; i < items && ok; ++i) {
        uint32_t name = put_text(state, array[i]->name, &ok);
        uint32_t offset = ok ? MdlImageReserve(&state->writer, MDL_FONT_SIZE) : 0;
        if (offset == 0) {
            ok = 0;
            break;
        }
        MdlWriteU32(at(state, offset), MDL_FONT_ID, static_cast<uint32_t>(array[i]->fontId));
        MdlWriteU64(at(state, offset), MDL_FONT_NAME, name);
        offsets[i] = offset;
    }
    uint32_t arrayOffset = ok ? MdlImageReserve(&state->writer, 8 * static_cast<size_t>(n)) : 0;
    if (arrayOffset != 0) {
        // Only the entries before the first gap are filled in. The remaining words, up to the
        // count stored in the header, stay zero from the block's fill.
        for (int32_t i = 0; i < items; ++i) MdlWriteU64(at(state, arrayOffset), 8 * static_cast<size_t>(i), offsets[i]);
        MdlWriteU64(state->writer.base, word, arrayOffset);
    }
    MdlBuildFree(offsets);
    return arrayOffset != 0;
}

int serialize_header_tail(MdlSerializeState* state) {
    const ModelBuild* build = state->build;
    const ModelHeader* header = build->header;
    // The strings come first because string items inside the command blocks resolve their numbers
    // against this table, and each number must already have its offset and length.
    uint32_t stringCount = 0;
    for (const CommandStringEntry* s = build->commandStrings; s != nullptr; s = s->next) ++stringCount;
    if (!ref_table_init(&state->refs[MDL_REF_COMMAND_STRING], stringCount)) return 0;
    for (const CommandStringEntry* s = build->commandStrings; s != nullptr; s = s->next) {
        // A string without text takes no space and is not registered, so items that name it get
        // offset 0 and length 0.
        if (s->text == nullptr) continue;
        uint32_t offset = MdlPutAnsiString(&state->writer, s->text);
        if (offset == 0) return 0;
        ref_table_add(&state->refs[MDL_REF_COMMAND_STRING], s->number, offset,
                      static_cast<uint32_t>(std::strlen(s->text) + 1));
    }
    ref_table_sort(&state->refs[MDL_REF_COMMAND_STRING]);

    uint8_t* base = state->writer.base;
    if (header->uiResDllName != nullptr) {
        uint32_t offset = MdlPutWideString(&state->writer, header->uiResDllName);
        if (offset == 0) return 0;
        MdlWriteU64(base, MDL_HDR_UIRES_DLL, offset);
    }
    if (header->excDepDllName != nullptr) {
        uint32_t offset = MdlPutWideString(&state->writer, header->excDepDllName);
        if (offset == 0) return 0;
        MdlWriteU64(base, MDL_HDR_EXCDEP_DLL, offset);
    }
    for (size_t i = 0; i < std::size(kHeaderBlocks); ++i) {
        const CommandBlock* block = header->*kHeaderBlocks[i];
        if (block == nullptr) continue;
        uint32_t offset = put_command_block(state, block, 1);
        if (offset == 0) return 0;
        MdlWriteU64(base, kHeaderBlockWords[i], offset);
    }
    // The second font list is attempted only after the first has succeeded, and the combined
    // answer becomes the result of the whole tail.
    return put_font_array(state, header->deviceFonts, header->deviceFontCount, MDL_HDR_DEVICE_FONTS,
                          MDL_HDR_DEVICE_FONT_COUNT) &&
           put_font_array(state, header->cartridgeFonts, header->cartridgeFontCount, MDL_HDR_CARTRIDGE_FONTS,
                          MDL_HDR_CARTRIDGE_FONT_COUNT);
}

}  // namespace

// ---------------------------------------------------------------- entry points

int MdlSerializeModel(ModelImage* image, uint32_t cbImage, ModelBuild* build) {
    // From here on the build belongs to this function: it is released on success and on failure
    // alike, so the caller must not use or free it afterwards.
    if (build == nullptr) return 0;
    int result = 0;
    // Zero initialisation matters for the cleanup, which walks all reference tables, including
    // those that an early failure left without entries.
    MdlSerializeState state{};
    if (image == nullptr || build->header == nullptr || cbImage < MDL_IMAGE_HEADER_SIZE || cbImage >= MDL_IMAGE_MAX_SIZE)
        goto cleanup;
    state.writer.base = MdlImageBytes(image);
    state.writer.cbTotal = cbImage;
    state.writer.pos = MDL_IMAGE_HEADER_SIZE;
    state.build = build;
    // Only the header is cleared here. The rest of the block must arrive zero-filled, because
    // words such as the last next of a rule set and unused font slots are never written.
    std::memset(state.writer.base, 0, MDL_IMAGE_HEADER_SIZE);
    // The nodes look up Exclusive entries and the command blocks look up judges, so the rule
    // region has to come first.
    if (!serialize_rule_lists(&state) || !serialize_nodes(&state) || !serialize_header_tail(&state)) goto cleanup;
    // The position must match exactly. Ending short means that the size passes counted something
    // the writers left out, and that is refused just like an overflow.
    if (state.writer.overflow || state.failed || state.writer.pos != cbImage) goto cleanup;
    {
        // The header's own fields; its reference words were filled above.
        WCHAR version[MDL_FILE_VERSION_CCH + 1] = {};
        // The copy goes through a zeroed buffer with one extra character, so the stored version
        // ends with a terminator even if the build's field is completely filled. The enclosing
        // braces keep this initialised array out of the scope that the gotos above jump across.
        std::memcpy(version, build->header->fileVersion, sizeof build->header->fileVersion);
        version[MDL_FILE_VERSION_CCH] = 0;
        std::memcpy(state.writer.base + MDL_HDR_FILE_VERSION, version, sizeof version);
        MdlWriteU32(state.writer.base, MDL_HDR_CB_IMAGE, cbImage);
        MdlWriteU32(state.writer.base, MDL_HDR_RESERVED, 0);
    }
    result = 1;
cleanup:
    for (MdlRefTable& table : state.refs) MdlBuildFree(table.entries);
    MdlFreeModelBuild(build);
    return result;
}

ModelImage* MdlBuildModelImage(ModelBuild* build, uint32_t* cbImage) {
    if (cbImage != nullptr) *cbImage = 0;
    if (build == nullptr) return nullptr;
    uint32_t cb = MdlImageSize(build);
    // The block is requested only when there is a size to build for and a place to report it. GPTR
    // gives zeroed memory, which the writers rely on for the words they leave out.
    void* block = cb != 0 && cbImage != nullptr ? GlobalAlloc(GPTR, cb) : nullptr;
    if (block == nullptr) {
        // MdlSerializeModel is not reached on this path, so the build has to be released here to
        // keep the rule that it is consumed whatever the result.
        MdlFreeModelBuild(build);
        return nullptr;
    }
    auto* image = static_cast<ModelImage*>(block);
    // The build is already gone when this fails, so just the block is left to free, and *cbImage
    // keeps the 0 set at the start. On success the caller owns the block.
    if (!MdlSerializeModel(image, cb, build)) {
        GlobalFree(block);
        return nullptr;
    }
    *cbImage = cb;
    return image;
}
