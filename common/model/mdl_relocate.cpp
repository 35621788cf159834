// Validation and relocation of a serialised model image (mdl_image.h).
//
// An image may come from a cache file on disk, so nothing in it is trusted:
// one read-only pass walks every record once, the way a reader will (nodes
// and their value data, the slot words, the Exclusive entries and their rule
// lists, the header tail), checks each reference and record against the
// block, and notes every word that relocation must change. Only when the
// whole walk succeeds does the second step patch the noted words; a refused
// image is left exactly as it was.
//
// Bookkeeping (one GlobalAlloc block, released before returning):
//   owned     a bit per 2-byte unit: the unit belongs to a record, string or
//             judge code. Records must not overlap, so every word is patched
//             once, and a list walk ends (rule lists, which may share a
//             tail, also refuse a next word back into their own walk);
//   kinds     four bits per 2-byte unit: what was validated starting there
//             (strings, judge codes and rule-list records may be reached
//             more than once, and a second visit must be of the same kind;
//             a variant node reads the value data of a base node);
//   patches   the positions of the reference words, in the order the walk
//             noted them (bit 0: tagged form); only what the walk noted is
//             written;
//   variants  the variant nodes met on the walk, checked against their base
//             node's value data once the node list has been walked.
// Only the two maps are zero-filled: a sixteenth and a quarter of the
// image's length. No lock: the caller owns the image until it is published.
#include "model/mdl_image.h"
#include "winbase_mem.h"

namespace {

// What a validated start holds (kinds): four bits.
enum StartKind : uint8_t {
    START_NONE = 0,
    START_ANSI,
    START_WIDE,
    START_JUDGE,
    START_CHOICE_RULE,
    START_ACTION,
    START_TRANSACT,
    START_ALERT_ACTION,
    START_ALERT,
    START_VALUE,  // + shape - MDL_SHAPE_CHOICES: the head of a base node's value data
};

constexpr uint8_t value_kind(MdlValueShape shape) {
    return static_cast<uint8_t>(int{START_VALUE} + int{shape} - int{MDL_SHAPE_CHOICES});
}
static_assert(value_kind(MDL_SHAPE_STRING) <= 15, "kinds are kept in four bits");

struct Checker {
    const uint8_t* base;
    uint32_t cb;
    uint64_t* owned;
    uint8_t* kinds;
    uint32_t* patches;
    uint32_t patchCount;
    uint32_t patchLimit;
    uint32_t* variants;    // node offsets
    uint32_t variantCount;
    uint32_t variantLimit;
    uint32_t exclusive;    // offset of the first FeatureRules entry, 0 = none
    uint32_t ruleEntries;  // number of FeatureRules entries
    uint32_t slotNodes;    // nodes of the list that their own slot word names
};

uint8_t kind_at(const Checker* c, uint32_t offset) {
    uint32_t unit = offset / 2;
    return static_cast<uint8_t>((c->kinds[unit / 2] >> ((unit & 1u) * 4)) & 0xFu);
}

void set_kind(Checker* c, uint32_t offset, uint8_t kind) {
    uint32_t unit = offset / 2;
    uint8_t shift = static_cast<uint8_t>((unit & 1u) * 4);
    c->kinds[unit / 2] = static_cast<uint8_t>((c->kinds[unit / 2] & ~(0xFu << shift)) | (kind << shift));
}

// own_units for a range over more than one map word.
bool own_units_across(uint64_t* map, uint32_t first, uint32_t last) {
    const uint64_t low = ~uint64_t{0} << (first & 63);
    const uint64_t high = ~uint64_t{0} >> (63 - (last & 63));
    const uint32_t firstWord = first >> 6;
    const uint32_t lastWord = last >> 6;
    if (map[firstWord] & low) return false;
    for (uint32_t k = firstWord + 1; k < lastWord; ++k)
        if (map[k] != 0) return false;
    if (map[lastWord] & high) return false;
    map[firstWord] |= low;
    for (uint32_t k = firstWord + 1; k < lastWord; ++k) map[k] = ~uint64_t{0};
    map[lastWord] |= high;
    return true;
}

// Marks units [first, end) owned when none of them is; false (nothing
// marked) when one is. Records are short: most lie within one map word.
inline bool own_units(uint64_t* map, uint32_t first, uint32_t end) {
    const uint32_t last = end - 1;
    if ((first >> 6) != (last >> 6)) return own_units_across(map, first, last);
    const uint64_t mask = (~uint64_t{0} << (first & 63)) & (~uint64_t{0} >> (63 - (last & 63)));
    uint64_t& w = map[first >> 6];
    if (w & mask) return false;
    w |= mask;
    return true;
}

uint64_t word_at(const Checker* c, uint32_t offset) { return MdlReadU64(c->base, offset); }

// Marks [offset, offset + size) as one record: at or after the header, even,
// inside the image and overlapping nothing validated before.
bool claim_record(Checker* c, uint32_t offset, uint64_t size) {
    if (offset < MDL_IMAGE_HEADER_SIZE || offset >= c->cb || (offset & 1u) != 0 || size == 0 || size > c->cb - offset)
        return false;
    return own_units(c->owned, offset / 2, static_cast<uint32_t>((offset + size + 1) / 2));
}

// Notes the reference word at pos for relocation. Every noted word lies in
// the header or in a record claimed by the visit that notes it, so the words
// are disjoint and their number stays below cb / 8; the limit only guards
// that reasoning.
bool note_word(Checker* c, uint32_t pos, uint32_t tag) {
    if (c->patchCount >= c->patchLimit) return false;
    c->patches[c->patchCount++] = pos | tag;
    return true;
}

// Decodes a plain word at `pos` (inside a claimed record): *target gets the
// offset (0 for none) and a non-zero word is noted for relocation. Every
// reference names something after the header.
bool plain_ref(Checker* c, uint32_t pos, uint32_t* target) {
    uint64_t w = word_at(c, pos);
    *target = 0;
    if (w == 0) return true;
    if (w < MDL_IMAGE_HEADER_SIZE || w >= c->cb || (w & 1u) != 0) return false;
    *target = static_cast<uint32_t>(w);
    return note_word(c, pos, 0);
}

// The same for a tagged word: low nibble 1, high 32 bits 0. The offset it
// holds is even like every record start (the bookkeeping is per 2-byte unit:
// an odd offset would pass for the start one byte before it).
bool tagged_ref(Checker* c, uint32_t pos, uint32_t* target) {
    uint64_t w = word_at(c, pos);
    *target = 0;
    if (w == 0) return true;
    if ((w >> 32) != 0 || (w & 0xFu) != 1u) return false;
    uint32_t offset = MdlTaggedWordOffset(w);
    if (offset < MDL_IMAGE_HEADER_SIZE || offset >= c->cb || (offset & 1u) != 0) return false;
    *target = offset;
    return note_word(c, pos, 1);
}

// 1 when a start was validated as `kind` before; false with *fresh when it
// is new; false without *fresh when something else starts there. An odd
// offset is never a start.
bool seen_as(const Checker* c, uint32_t offset, uint8_t kind, bool* fresh) {
    *fresh = false;
    if ((offset & 1u) != 0) return false;
    uint8_t k = kind_at(c, offset);
    *fresh = k == START_NONE;
    return k == kind;
}

// An ANSI string at offset: a 0 byte inside the image, over units no record
// owns. *length (when not null) gets strlen + 1 of the text, 0 for none.
bool check_ansi(Checker* c, uint32_t offset, uint64_t* length = nullptr) {
    if (length != nullptr) *length = 0;
    if (offset == 0) return true;
    if (offset < MDL_IMAGE_HEADER_SIZE || (offset & 1u) != 0 || offset >= c->cb) return false;
    bool fresh = false;
    if (seen_as(c, offset, START_ANSI, &fresh)) {
        if (length != nullptr) *length = std::strlen(reinterpret_cast<const char*>(c->base + offset)) + 1;
        return true;
    }
    if (!fresh) return false;
    const void* zero = std::memchr(c->base + offset, 0, c->cb - offset);
    if (zero == nullptr) return false;
    uint32_t p = static_cast<uint32_t>(static_cast<const uint8_t*>(zero) - c->base);
    if (!own_units(c->owned, offset / 2, p / 2 + 1)) return false;
    set_kind(c, offset, START_ANSI);
    if (length != nullptr) *length = p - offset + 1;
    return true;
}

// A UTF-16 string at offset: a 0 character inside the image.
bool check_wide(Checker* c, uint32_t offset) {
    if (offset == 0) return true;
    if (offset < MDL_IMAGE_HEADER_SIZE || (offset & 1u) != 0 || offset >= c->cb) return false;
    bool fresh = false;
    if (seen_as(c, offset, START_WIDE, &fresh)) return true;
    if (!fresh) return false;
    uint32_t p = offset;
    for (;; p += 2) {
        if (p + 2 > c->cb) return false;
        if (MdlReadU16(c->base, p) == 0) break;
    }
    if (!own_units(c->owned, offset / 2, p / 2 + 1)) return false;
    set_kind(c, offset, START_WIDE);
    return true;
}

// A judge code at offset: instructions up to the end instruction over units
// no record owns, every operator with its operands, fewer than
// MDL_JUDGE_MAX_VALUES values at any time and exactly one at the end (the
// compiler's rule, MdlValidateJudgeCode).
bool check_judge(Checker* c, uint32_t offset) {
    if (offset == 0) return true;
    if (offset < MDL_IMAGE_HEADER_SIZE || (offset & 1u) != 0 || offset >= c->cb) return false;
    bool fresh = false;
    if (seen_as(c, offset, START_JUDGE, &fresh)) return true;
    if (!fresh) return false;
    uint32_t values = 0;
    uint32_t p = offset;
    for (;; p += MDL_INSTR_SIZE) {
        if (MDL_INSTR_SIZE > c->cb - p) return false;
        RuleInstr in = MdlReadInstr(c->base, p);
        if (in.kind == RULE_INSTR_ITEM || in.kind == RULE_INSTR_CONST) {
            if (++values >= MDL_JUDGE_MAX_VALUES) return false;
            continue;
        }
        if (in.kind != RULE_INSTR_OPERATOR) return false;
        if (in.operand == RULE_OP_END) {
            if (values != 1) return false;
            break;
        }
        if (in.operand == RULE_OP_NOT) {
            if (values < 1) return false;
        } else if (in.operand >= RULE_OP_EQ && in.operand <= RULE_OP_LE) {
            if (values < 2) return false;
            --values;
        } else {
            return false;
        }
    }
    if (!own_units(c->owned, offset / 2, (p + MDL_INSTR_SIZE) / 2)) return false;
    set_kind(c, offset, START_JUDGE);
    return true;
}

// A tagged judge word at pos.
bool judge_word(Checker* c, uint32_t pos) {
    uint32_t target = 0;
    return tagged_ref(c, pos, &target) && check_judge(c, target);
}

// ---------------------------------------------------------------- rule lists

typedef bool (*EntryCheck)(Checker* c, uint32_t offset);

// Whether `target` is one of the records this walk claimed, from `first`
// along the next words to `last` (all validated by this walk).
bool claimed_by_walk(const Checker* c, uint32_t first, uint32_t last, uint32_t target) {
    for (uint32_t r = first;; r = MdlTaggedWordOffset(word_at(c, r))) {
        if (r == target) return true;
        if (r == last) return false;
    }
}

// Walks a tagged list of records of one kind from offset: each new record is
// claimed and checked; a record validated by an earlier walk ends the walk
// (the rest of the list was walked from there: lists may share a tail). A
// next word back into this walk's own records would make readers loop: it
// is refused.
bool walk_rule_list(Checker* c, uint32_t offset, uint8_t kind, uint32_t cbRecord, EntryCheck check) {
    const uint32_t first = offset;
    uint32_t last = 0;
    while (offset != 0) {
        if (offset >= c->cb) return false;
        bool fresh = false;
        if (seen_as(c, offset, kind, &fresh)) return last == 0 || !claimed_by_walk(c, first, last, offset);
        if (!fresh || !claim_record(c, offset, cbRecord)) return false;
        set_kind(c, offset, kind);
        if (!check(c, offset)) return false;
        last = offset;
        if (!tagged_ref(c, offset, &offset)) return false;  // next
    }
    return true;
}

bool check_action(Checker*, uint32_t) { return true; }

bool check_transact(Checker* c, uint32_t offset) {
    uint32_t actions = 0;
    return judge_word(c, offset + MDL_TRANSACT_JUDGE) && tagged_ref(c, offset + MDL_TRANSACT_ACTIONS, &actions) &&
           walk_rule_list(c, actions, START_ACTION, MDL_ACTION_SIZE, check_action);
}

bool transact_list_word(Checker* c, uint32_t pos) {
    uint32_t first = 0;
    return tagged_ref(c, pos, &first) && walk_rule_list(c, first, START_TRANSACT, MDL_TRANSACT_SIZE, check_transact);
}

bool check_alert_action(Checker* c, uint32_t offset) { return transact_list_word(c, offset + MDL_ALACT_TRANSACTS); }

bool check_alert(Checker* c, uint32_t offset) {
    uint32_t actions = 0;
    return judge_word(c, offset + MDL_ALERT_JUDGE) && tagged_ref(c, offset + MDL_ALERT_ACTIONS, &actions) &&
           walk_rule_list(c, actions, START_ALERT_ACTION, MDL_ALACT_SIZE, check_alert_action);
}

bool check_choice_rule(Checker* c, uint32_t offset) {
    return judge_word(c, offset + MDL_CRULE_EXCLUDE) && judge_word(c, offset + MDL_CRULE_GREY) &&
           judge_word(c, offset + MDL_CRULE_THIRD);
}

// The Exclusive entries: contiguous 72-byte records, next = entry + 72 or 0.
bool check_exclusive(Checker* c) {
    uint32_t offset = 0;
    if (!plain_ref(c, MDL_HDR_EXCLUSIVE, &offset)) return false;
    c->exclusive = offset;
    c->ruleEntries = 0;
    while (offset != 0) {
        if (!claim_record(c, offset, MDL_FRULES_SIZE)) return false;
        ++c->ruleEntries;
        uint32_t items = 0;
        uint32_t alerts = 0;
        if (!judge_word(c, offset + MDL_FRULES_EXCLUDE) || !judge_word(c, offset + MDL_FRULES_GREY) ||
            !judge_word(c, offset + MDL_FRULES_THIRD))
            return false;
        if (!tagged_ref(c, offset + MDL_FRULES_ITEMS, &items) ||
            !walk_rule_list(c, items, START_CHOICE_RULE, MDL_CRULE_SIZE, check_choice_rule))
            return false;
        if (!tagged_ref(c, offset + MDL_FRULES_ALERTS, &alerts) ||
            !walk_rule_list(c, alerts, START_ALERT, MDL_ALERT_SIZE, check_alert))
            return false;
        if (!transact_list_word(c, offset + MDL_FRULES_TRANSACTS) || !transact_list_word(c, offset + MDL_FRULES_TRANSACTS2))
            return false;
        uint32_t next = 0;
        if (!plain_ref(c, offset + MDL_FRULES_NEXT, &next)) return false;
        if (next != 0 && next != offset + MDL_FRULES_SIZE) return false;
        offset = next;
    }
    return true;
}

// ---------------------------------------------------------------- node side

// A string word at pos.
bool ansi_word(Checker* c, uint32_t pos) {
    uint32_t target = 0;
    return plain_ref(c, pos, &target) && check_ansi(c, target);
}

// A plain list of choice records of cbRecord bytes; extra checks one record's tail.
bool check_choice_list(Checker* c, uint32_t offset, uint32_t cbRecord, EntryCheck extra) {
    while (offset != 0) {
        if (!claim_record(c, offset, cbRecord) || !ansi_word(c, offset + MDL_CHOICE_COMMAND)) return false;
        if (extra != nullptr && !extra(c, offset)) return false;
        if (!plain_ref(c, offset + MDL_CHOICE_NEXT, &offset)) return false;
    }
    return true;
}

bool check_page_choice(Checker* c, uint32_t offset) {
    uint32_t area = 0;
    if (!plain_ref(c, offset + MDL_PAGE_CHOICE_AREAS, &area)) return false;
    while (area != 0) {
        if (!claim_record(c, area, MDL_AREA_SIZE) || !plain_ref(c, area + MDL_AREA_NEXT, &area)) return false;
    }
    return true;
}

bool check_slot_choice(Checker* c, uint32_t offset) {
    int32_t n = MdlReadI32(c->base, offset + MDL_SLOT_CHOICE_COUNT);
    uint32_t papers = 0;
    if (n < 0 || !plain_ref(c, offset + MDL_SLOT_CHOICE_PAPERS, &papers)) return false;
    if ((n == 0) != (papers == 0)) return false;
    return n == 0 || claim_record(c, papers, 2 * static_cast<uint64_t>(n));
}

// One name array of n words: each 0 or an ANSI string.
bool check_name_array(Checker* c, uint32_t array, int32_t n) {
    if (!claim_record(c, array, 8 * static_cast<uint64_t>(n))) return false;
    for (int32_t i = 0; i < n; ++i)
        if (!ansi_word(c, array + 8 * static_cast<uint32_t>(i))) return false;
    return true;
}

bool check_font_choice(Checker* c, uint32_t offset) {
    int32_t n = MdlReadI32(c->base, offset + MDL_FONT_CHOICE_COUNT);
    uint32_t first = 0;
    uint32_t second = 0;
    if (n < 0 || !plain_ref(c, offset + MDL_FONT_CHOICE_FIRST, &first) ||
        !plain_ref(c, offset + MDL_FONT_CHOICE_SECOND, &second))
        return false;
    if (n == 0) return first == 0 && second == 0;
    return first != 0 && second != 0 && check_name_array(c, first, n) && check_name_array(c, second, n);
}

// A base node's value data of a shape at offset (non-zero).
bool check_values(Checker* c, uint32_t offset, MdlValueShape shape) {
    bool ok = false;
    switch (shape) {
        case MDL_SHAPE_CHOICES: ok = check_choice_list(c, offset, MDL_CHOICE_SIZE, nullptr); break;
        case MDL_SHAPE_PAGE: ok = check_choice_list(c, offset, MDL_PAGE_CHOICE_SIZE, check_page_choice); break;
        case MDL_SHAPE_SLOT: ok = check_choice_list(c, offset, MDL_SLOT_CHOICE_SIZE, check_slot_choice); break;
        case MDL_SHAPE_FONT: ok = check_choice_list(c, offset, MDL_FONT_CHOICE_SIZE, check_font_choice); break;
        case MDL_SHAPE_BOOLEAN:
            ok = claim_record(c, offset, MDL_BOOL_SIZE) && ansi_word(c, offset + MDL_BOOL_TRUE_TEXT) &&
                 ansi_word(c, offset + MDL_BOOL_FALSE_TEXT);
            break;
        case MDL_SHAPE_NUMERIC: ok = claim_record(c, offset, MDL_NUM_SIZE); break;
        case MDL_SHAPE_STRING: ok = claim_record(c, offset, MDL_STR_SIZE); break;
        case MDL_SHAPE_NONE: ok = false; break;  // a node without value data keeps a 0 word
    }
    if (ok) set_kind(c, offset, value_kind(shape));
    return ok;
}

// 1 when a node of shape `reader` may read value data of shape `data`.
bool shape_readable(MdlValueShape reader, MdlValueShape data) {
    if (reader == data || reader == MDL_SHAPE_NONE) return true;
    return reader == MDL_SHAPE_CHOICES &&
           (data == MDL_SHAPE_PAGE || data == MDL_SHAPE_SLOT || data == MDL_SHAPE_FONT);
}

// The slot words: each 0 or a plain reference (checked against the node
// list in check_nodes). Answers their number in *used. Most are 0: those are
// passed over eight at a time.
bool check_slot_words(Checker* c, uint32_t* used) {
    *used = 0;
    for (uint32_t pos = MDL_HDR_SLOTS; pos < MDL_HDR_UIRES_DLL; pos += 8) {
        if (pos + 64 <= MDL_HDR_UIRES_DLL) {
            // Word by word from the image: a copy to the stack first stalls
            // each load on the copy's wide stores.
            uint64_t any = 0;
            for (uint32_t k = 0; k < 64; k += 8) any |= MdlReadU64(c->base, pos + k);
            if (any == 0) {
                pos += 56;
                continue;
            }
        }
        uint32_t node = 0;
        if (!plain_ref(c, pos, &node)) return false;
        if (node != 0) ++*used;
    }
    return true;
}

// A variant node reads its base node's value data: it must be there,
// validated, in a shape the variant can read.
bool check_variant(const Checker* c, uint32_t node) {
    uint32_t values = static_cast<uint32_t>(word_at(c, node + MDL_NODE_VALUES));
    uint8_t kind = kind_at(c, values);
    if (kind < value_kind(MDL_SHAPE_CHOICES) || kind > value_kind(MDL_SHAPE_STRING)) return false;
    MdlValueShape data = static_cast<MdlValueShape>(kind - int{START_VALUE} + int{MDL_SHAPE_CHOICES});
    return shape_readable(MdlFeatureValueShape(MdlReadU16(c->base, node + MDL_NODE_TYPE)), data);
}

// The node list, once: each node with its commands, rules word and value
// data. A slot word names a node of the list whose feature id owns the
// slot: every non-zero slot word must be matched by the node it names.
// Variant nodes are checked when the list has been walked, since their base
// node may come later in it.
bool check_nodes(Checker* c) {
    uint32_t slotWords = 0;
    if (!check_slot_words(c, &slotWords)) return false;
    uint32_t head = 0;
    if (!plain_ref(c, MDL_HDR_NODE_LIST, &head)) return false;
    for (uint32_t offset = head; offset != 0;) {
        if (!claim_record(c, offset, MDL_NODE_SIZE)) return false;
        const uint32_t slot = MdlImageSlotOffset(MdlReadU16(c->base, offset + MDL_NODE_FEATURE_ID));
        if (slot != 0 && word_at(c, slot) == offset) ++c->slotNodes;
        uint32_t commands = 0;
        if (!plain_ref(c, offset + MDL_NODE_COMMANDS, &commands)) return false;
        if (commands != 0 && (!claim_record(c, commands, MDL_CMDS_SIZE) || !ansi_word(c, commands + MDL_CMDS_PREFIX) ||
                              !ansi_word(c, commands + MDL_CMDS_SUFFIX)))
            return false;
        uint32_t rules = 0;
        if (!plain_ref(c, offset + MDL_NODE_RULES, &rules)) return false;
        if (rules != 0 && (c->exclusive == 0 || rules < c->exclusive || (rules - c->exclusive) % MDL_FRULES_SIZE != 0 ||
                           (rules - c->exclusive) / MDL_FRULES_SIZE >= c->ruleEntries))
            return false;
        uint32_t values = 0;
        if (!plain_ref(c, offset + MDL_NODE_VALUES, &values)) return false;
        if (values != 0) {
            if (MdlReadU16(c->base, offset + MDL_NODE_VARIANT) != 0) {
                if (c->variantCount >= c->variantLimit) return false;
                c->variants[c->variantCount++] = offset;
            } else if (!check_values(c, values, MdlFeatureValueShape(MdlReadU16(c->base, offset + MDL_NODE_TYPE)))) {
                return false;
            }
        }
        if (!plain_ref(c, offset + MDL_NODE_NEXT, &offset)) return false;
    }
    for (uint32_t i = 0; i < c->variantCount; ++i)
        if (!check_variant(c, c->variants[i])) return false;
    return c->slotNodes == slotWords;
}

// ---------------------------------------------------------------- header tail

bool check_block(Checker* c, uint32_t offset, uint32_t depth);

bool check_items(Checker* c, uint32_t offset, uint32_t depth) {
    while (offset != 0) {
        if (offset >= c->cb || c->cb - offset < 16) return false;
        uint64_t kind = word_at(c, offset + MDL_CITEM_KIND);
        uint32_t size = 0;
        switch (kind) {
            case CMD_ITEM_GROUP: size = MDL_CITEM_GROUP_SIZE; break;
            case CMD_ITEM_STRING: size = MDL_CITEM_STRING_SIZE; break;
            case CMD_ITEM_CONDITIONAL: size = MDL_CITEM_COND_SIZE; break;
            case CMD_ITEM_FONT: size = MDL_CITEM_FONT_SIZE; break;
            default: return false;
        }
        if (!claim_record(c, offset, size)) return false;
        if (kind == CMD_ITEM_STRING) {
            uint32_t text = 0;
            uint64_t length = 0;
            if (!plain_ref(c, offset + MDL_CITEM_TEXT, &text) || !check_ansi(c, text, &length)) return false;
            if (word_at(c, offset + MDL_CITEM_LENGTH) != length) return false;
        } else if (kind == CMD_ITEM_CONDITIONAL) {
            uint32_t nested = 0;
            if (!plain_ref(c, offset + MDL_CITEM_BLOCK, &nested) || (nested != 0 && !check_block(c, nested, depth + 1)))
                return false;
        }
        if (!plain_ref(c, offset + MDL_CITEM_NEXT, &offset)) return false;
    }
    return true;
}

bool check_block(Checker* c, uint32_t offset, uint32_t depth) {
    if (depth > MDL_IMAGE_MAX_BLOCK_DEPTH || !claim_record(c, offset, MDL_BLOCK_SIZE)) return false;
    uint32_t items = 0;
    uint32_t elseItems = 0;
    return judge_word(c, offset + MDL_BLOCK_JUDGE) && plain_ref(c, offset + MDL_BLOCK_ITEMS, &items) &&
           check_items(c, items, depth) && plain_ref(c, offset + MDL_BLOCK_ELSE_ITEMS, &elseItems) &&
           check_items(c, elseItems, depth);
}

// A font array of the header's count: n words, each 0 or a FontListItem; no
// item after the first 0 word. A count of 0 leaves the word unread.
bool check_font_array(Checker* c, uint32_t word, uint32_t countWord) {
    int32_t n = MdlReadI32(c->base, countWord);
    if (n < 0) return false;
    if (n == 0) return true;
    uint32_t array = 0;
    if (!plain_ref(c, word, &array) || array == 0 || !claim_record(c, array, 8 * static_cast<uint64_t>(n))) return false;
    bool ended = false;
    for (int32_t i = 0; i < n; ++i) {
        uint32_t pos = array + 8 * static_cast<uint32_t>(i);
        uint32_t item = 0;
        if (!plain_ref(c, pos, &item)) return false;
        if (item == 0) {
            ended = true;
            continue;
        }
        if (ended || !claim_record(c, item, MDL_FONT_SIZE) || !ansi_word(c, item + MDL_FONT_NAME)) return false;
    }
    return true;
}

bool check_header_tail(Checker* c) {
    uint32_t name = 0;
    if (!plain_ref(c, MDL_HDR_UIRES_DLL, &name) || !check_wide(c, name)) return false;
    if (!plain_ref(c, MDL_HDR_EXCDEP_DLL, &name) || !check_wide(c, name)) return false;
    for (uint32_t pos = MDL_HDR_JOB_START; pos <= MDL_HDR_PAGE_END; pos += 8) {
        uint32_t block = 0;
        if (!plain_ref(c, pos, &block) || (block != 0 && !check_block(c, block, 1))) return false;
    }
    return check_font_array(c, MDL_HDR_DEVICE_FONTS, MDL_HDR_DEVICE_FONT_COUNT) &&
           check_font_array(c, MDL_HDR_CARTRIDGE_FONTS, MDL_HDR_CARTRIDGE_FONT_COUNT);
}

bool check_header(const Checker* c) {
    if (MdlReadU32(c->base, MDL_HDR_CB_IMAGE) != c->cb || MdlReadU32(c->base, MDL_HDR_RESERVED) != 0) return false;
    for (uint32_t i = 0; i < MDL_FILE_VERSION_CCH + 1; ++i)
        if (MdlReadU16(c->base, MDL_HDR_FILE_VERSION + 2 * i) == 0) return true;
    return false;
}

// Runs the whole walk; on success *c holds the words to patch. The
// bookkeeping block is released by the caller (free_checker) in every case.
bool run_checks(const ModelImage* image, uint32_t cbImage, Checker* c) {
    *c = Checker{};
    if (image == nullptr || (reinterpret_cast<uintptr_t>(image) & 7u) != 0 || cbImage < MDL_IMAGE_HEADER_SIZE ||
        cbImage >= MDL_IMAGE_MAX_SIZE)
        return false;
    c->base = MdlImageBytes(image);
    c->cb = cbImage;
    if (!check_header(c)) return false;
    const size_t units = cbImage / 2 + 1;
    const size_t cbOwned = (units + 63) / 64 * sizeof(uint64_t);
    const size_t cbKinds = (units + 15) / 16 * 8;  // four bits a unit, whole words
    c->patchLimit = cbImage / 8;
    c->variantLimit = cbImage / MDL_NODE_SIZE;
    const size_t cbBook = cbOwned + cbKinds + (size_t{c->patchLimit} + c->variantLimit) * sizeof(uint32_t);
    auto* book = static_cast<uint8_t*>(GlobalAlloc(GMEM_FIXED, cbBook));
    if (book == nullptr) return false;
    std::memset(book, 0, cbOwned + cbKinds);  // the lists are written before they are read
    c->owned = reinterpret_cast<uint64_t*>(book);
    c->kinds = book + cbOwned;
    c->patches = reinterpret_cast<uint32_t*>(book + cbOwned + cbKinds);
    c->variants = c->patches + c->patchLimit;
    own_units(c->owned, 0, MDL_IMAGE_HEADER_SIZE / 2);
    // Rules first: node words name Exclusive entries.
    return check_exclusive(c) && check_nodes(c) && check_header_tail(c);
}

void free_checker(Checker* c) {
    if (c->owned != nullptr) GlobalFree(c->owned);
    c->owned = nullptr;
}

}  // namespace

int MdlValidateModelImage(const ModelImage* image, uint32_t cbImage) {
    Checker c{};
    bool ok = run_checks(image, cbImage, &c);
    free_checker(&c);
    return ok ? 1 : 0;
}

int MdlRelocateModel(ModelImage* image, uint32_t cbImage) {
    Checker c{};
    bool ok = run_checks(image, cbImage, &c);
    if (ok) {
        uint8_t* bytes = MdlImageBytes(image);
        const uint64_t address = reinterpret_cast<uintptr_t>(image);
        for (uint32_t i = 0; i < c.patchCount; ++i) {
            const uint32_t pos = c.patches[i] & ~1u;
            const uint64_t w = MdlReadU64(bytes, pos);
            MdlWriteU64(bytes, pos, address + ((c.patches[i] & 1u) != 0 ? MdlTaggedWordOffset(w) : w));
        }
    }
    free_checker(&c);
    return ok ? 1 : 0;
}
