// The capability commands of the driver information interface: the
// dispatcher, the list helpers the handlers share, and one handler per
// capability id, registered with the command rows through ApiCapsEntries.
//
// Handlers only read the session's values. The few that change an item to
// list what the rules allow under it (61, 103, 105, 106, 281, 282) and the
// ones that load stamps or quality lists into the context (32, 33, 271, 272)
// put the value block back byte for byte before they answer. Capability 18
// sets the two companion-application items for good. The settings INI is
// only read here (stamps, presets, quality lists, profiles) and the API INI
// through the function switches.

#include <cstring>
#include <iterator>

#include "api.h"
#include "model/mdl_eval.h"
#include "model/mdl_features.h"
#include "model/mdl_image.h"
#include "model/mdl_query.h"
#include "option/opt_checks.h"
#include "option/opt_devmode.h"
#include "option/opt_helpers.h"
#include "option/opt_mod_handlers.h"
#include "option/opt_undo.h"
#include "settings/settings.h"
#include "settings/stg_ui_strings.h"
#include "settings/stg_user_lists.h"

namespace {

// ---------------------------------------------------------------- lists under construction

// A list of u32 entries a handler assembles before it writes any of it.
// GlobalAlloc storage; a failed growth marks the list failed.
struct U32List {
    // Null until the first push allocates; afterwards it owns a GlobalAlloc block of cap entries,
    // of which the first n are valid.
    uint32_t* v = nullptr;
    int32_t n = 0;
    int32_t cap = 0;
    // Once set, it stays set for the list's life: push drops later values and put_list answers -1,
    // so handlers can append freely and leave the memory check to the end.
    bool failed = false;

    U32List() = default;
    // Copying is barred because two lists sharing one v would both pass it to GlobalFree.
    U32List(const U32List&) = delete;
    U32List& operator=(const U32List&) = delete;
    ~U32List() {
        if (v != nullptr) GlobalFree(v);
    }
    // Appends one value, growing the storage when it is full. After a failed growth it does
    // nothing, so a list with a gap is not passed off as a complete one.
    void push(uint32_t x) {
        if (failed) return;
        if (n == cap) {
            // Capacity runs 16, 32, 64 and so on: the 17th push finds n == cap == 16, allocates 32
            // entries, copies the 16 old ones and releases the old block.
            const int32_t grown = cap == 0 ? 16 : cap * 2;
            uint32_t* p = static_cast<uint32_t*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(grown) * sizeof(uint32_t)));
            if (p == nullptr) {
                failed = true;
                return;
            }
            // The old block is released after its entries are copied. On a failed allocation the
            // function has already left, so v still points at a valid block for the destructor.
            if (v != nullptr) {
                std::memcpy(p, v, static_cast<size_t>(n) * sizeof(uint32_t));
                GlobalFree(v);
            }
            v = p;
            cap = grown;
        }
        v[n++] = x;
    }
    // Linear scan over the entries in use; an empty list answers false without touching v, which
    // may be null.
    bool contains(uint32_t x) const {
        for (int32_t i = 0; i < n; ++i)
            if (v[i] == x) return true;
        return false;
    }
};

// The answer of a list: -1 when it failed, else its count, with at most
// capacity entries written into buf.
int put_list(const U32List& list, void* buf, int32_t capacity) {
    // A failed list writes nothing, so the caller's buffer keeps its bytes when the answer is -1.
    if (list.failed) return -1;
    if (buf != nullptr && list.n > 0) {
        // The copy is clipped but the answer is not: with 5 entries and capacity 3, 12 bytes are
        // written and 5 is returned, which tells the caller how large a buffer it needs.
        const int32_t k = list.n < capacity ? list.n : capacity;
        if (k > 0) std::memcpy(buf, list.v, static_cast<size_t>(k) * sizeof(uint32_t));
    }
    return list.n;
}

// Appends the count-or--1 answer of an enumeration of u32 values to list;
// answers the enumeration's count (-1 when there was none or memory ran out).
template <class Enum>
int32_t append_enum(U32List* list, Enum enumerate) {
    // The enumeration runs twice, first with null for the count and then into a buffer of that
    // size. The callable must therefore give a count for null and stay within that count on the
    // second run.
    const int32_t n = enumerate(nullptr);
    if (n <= 0) return n;
    uint32_t* tmp = static_cast<uint32_t*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(n) * sizeof(uint32_t)));
    if (tmp == nullptr) {
        // The flag matters as well as the -1, since some handlers ignore this function's answer
        // and rely on put_list to report lost memory.
        list->failed = true;
        return -1;
    }
    // The second run may answer a different count. The loop stops at the smaller of both, and a
    // negative m copies nothing and is passed on as the answer.
    const int32_t m = enumerate(tmp);
    for (int32_t i = 0; i < m && i < n; ++i) list->push(tmp[i]);
    GlobalFree(tmp);
    return m < n ? m : n;
}

// ---------------------------------------------------------------- availability

// offered(item) with flags 1, "offered strictly" with flags 3: the feature
// exists and the rules neither exclude (nor grey) it as a whole.
BOOL offered(DriverContext* ctx, uint16_t itemId, uint32_t flags = API_USABLE_NOT_EXCLUDED) {
    // Value 0 asks the rules about the feature as a whole instead of one of its choices. A missing
    // feature or node also answers FALSE, so handlers need no separate existence test.
    return ApiIsChoiceUsable(ctx, itemId, 0, flags);
}

BOOL build_feature(DriverContext* ctx, uint16_t feature) { return OptIsFeatureBuilt(ctx, feature, 0); }

int64_t item(DriverContext* ctx, uint16_t id) { return OptGetItemValue(ctx, id, nullptr); }

// The numeric range of the item's active feature.
bool numeric_range(DriverContext* ctx, uint16_t itemId, int32_t* minimum, int32_t* maximum) {
    // The node's type is checked before its values are read, because the MDL_NUM_ offsets apply to
    // a numeric feature's record. On false the outputs are left as they were, so callers must not
    // read them.
    const ModelNode* node = MdlGetActiveFeatureNode(itemId, ctx);
    if (node == nullptr || MdlFeatureValueShape(MdlReadU16(node, MDL_NODE_TYPE)) != MDL_SHAPE_NUMERIC) return false;
    const uint8_t* range = MdlReadRef(node, MDL_NODE_VALUES);
    if (range == nullptr) return false;
    *minimum = MdlReadI32(range, MDL_NUM_MINIMUM);
    *maximum = MdlReadI32(range, MDL_NUM_MAXIMUM);
    return true;
}

// The largest text length of the item's String feature; -1 without one.
int32_t string_max_length(DriverContext* ctx, uint16_t itemId) {
    const ModelNode* node = MdlGetActiveFeatureNode(itemId, ctx);
    if (node == nullptr || MdlFeatureValueShape(MdlReadU16(node, MDL_NODE_TYPE)) != MDL_SHAPE_STRING) return -1;
    // The same order as for numeric ranges: shape first, then the record behind the reference. A
    // length of 0 is a valid answer, which is why absence is told by -1.
    const uint8_t* spec = MdlReadRef(node, MDL_NODE_VALUES);
    return spec != nullptr ? MdlReadU16(spec, MDL_STR_MAX_LENGTH) : -1;
}

// The whole value block copied before a trial and put back afterwards, byte
// for byte, whatever the trial answers; a trial does not run without it.
struct ValueTrial {
    DriverContext* ctx;
    // Null when the allocation failed. Handlers test it before changing an item and answer -1,
    // because nothing could be restored afterwards.
    uint8_t* copy;
    explicit ValueTrial(DriverContext* c)
        : ctx(c), copy(static_cast<uint8_t*>(GlobalAlloc(GPTR, OptGetValueBlockSize()))) {
        // The entire block is saved, not just the item about to change, so any other values
        // altered in the block during the trial are undone too.
        if (copy != nullptr) std::memcpy(copy, OptGetValueBlock(ctx), OptGetValueBlockSize());
    }
    // A copied trial would restore the block twice and free the same buffer twice.
    ValueTrial(const ValueTrial&) = delete;
    ValueTrial& operator=(const ValueTrial&) = delete;
    // Runs on every way out of the scope, including early returns. Anything that must see the
    // session's real values has to come after the scope closes.
    ~ValueTrial() {
        if (copy == nullptr) return;
        std::memcpy(OptGetValueBlock(ctx), copy, OptGetValueBlockSize());
        GlobalFree(copy);
    }
};

// qdmAdjustMode 0 while a list made per object is taken (when it was 1),
// inside a copy of the values.
struct AdjustModeTrial : ValueTrial {
    // The base constructor saves the block first, so the change below is covered by the restore.
    // Without a copy the item is left alone, and the caller's test of trial.copy then leaves with
    // nothing changed.
    explicit AdjustModeTrial(DriverContext* c) : ValueTrial(c) {
        if (copy != nullptr && item(c, ITEM_qdmAdjustMode) == 1) OptSetItemValue(c, ITEM_qdmAdjustMode, 0);
    }
};

// An undo level around loads of stored lists into the context.
struct UndoBracket {
    DriverContext* ctx;
    // Push and pop are tied to the scope so that the undo levels stay balanced when a handler
    // leaves in the middle of its loop, as the name listings do on a failed conversion.
    explicit UndoBracket(DriverContext* c) : ctx(c) { OptPushUndo(ctx); }
    ~UndoBracket() { OptPopUndo(ctx, 1); }
};

// ---------------------------------------------------------------- code and name enumerations

// An enumeration of 16-bit codes and one of names in slots of wide characters.
typedef int32_t (*CodeEnum)(DriverContext* ctx, uint16_t* out, uint16_t feature);
// Codes and names used together must come from a matching pair of enumerations:
// allowed_value_names joins entry k of one to entry k of the other.
typedef int32_t (*NameEnum)(DriverContext* ctx, WCHAR* out, int32_t slotCch, uint16_t feature);

// The two bin adapters ignore the feature argument, because the bin enumerations take none; they
// exist so that bins fit the same CodeEnum and NameEnum slots as other features.
int32_t bin_codes(DriverContext* ctx, uint16_t* out, uint16_t) { return OptEnumBins(ctx, out, 0); }
int32_t bin_names(DriverContext* ctx, WCHAR* out, int32_t slotCch, uint16_t) { return OptEnumBinNames(ctx, out, slotCch, 0); }

// Every choice of a PickOne feature in model order: the codes and texts of
// the choice lists of media types and output trays.
int32_t all_choice_codes(DriverContext* ctx, uint16_t* out, uint16_t feature) { return ApiListAllChoiceValues(ctx, out, feature); }
int32_t all_choice_names(DriverContext* ctx, WCHAR* out, int32_t slotCch, uint16_t feature) {
    return ApiListAllChoiceTexts(ctx, out, slotCch, feature);
}

// The codes widened to 32 bits into list; the count or -1.
int32_t widen_codes(DriverContext* ctx, U32List* list, uint16_t feature, CodeEnum codes) {
    // The same two-run pattern as append_enum, but for 16-bit codes, which are zero-extended so
    // they can be compared with the 32-bit allowed values.
    const int32_t n = codes(ctx, nullptr, feature);
    if (n <= 0) return n;
    uint16_t* tmp = static_cast<uint16_t*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(n) * sizeof(uint16_t)));
    if (tmp == nullptr) return -1;
    const int32_t m = codes(ctx, tmp, feature);
    for (int32_t i = 0; i < m && i < n; ++i) list->push(tmp[i]);
    GlobalFree(tmp);
    // The smaller of the two counts is reported, unless a push ran out of memory. With n = 8 and m
    // = 6 the list holds 6 codes and the answer is 6.
    return list->failed ? -1 : (m < n ? m : n);
}

// The names in a wide buffer of count slots of slotBytes characters (owned
// by the caller, GlobalFree); null for none or no memory; *count the names.
WCHAR* wide_names(DriverContext* ctx, uint16_t feature, NameEnum names, uint32_t slotBytes, int32_t* count) {
    *count = names(ctx, nullptr, static_cast<int32_t>(slotBytes), feature);
    // Tells the caller which case occurred through *count: 0 or the enumeration's own negative
    // answer here, -1 when the allocation below fails.
    if (*count <= 0) return nullptr;
    // slotBytes counts characters in this buffer, hence the extra factor: 10 names in slots of 64
    // take 10 * 64 * 2 = 1280 bytes. Name k starts at w + k * slotBytes.
    WCHAR* w = static_cast<WCHAR*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(*count) * slotBytes * sizeof(WCHAR)));
    if (w == nullptr) {
        *count = -1;
        return nullptr;
    }
    const int32_t m = names(ctx, w, static_cast<int32_t>(slotBytes), feature);
    // A shorter second run lowers the count. A longer one does not raise it, since the buffer was
    // sized for the first.
    if (m < *count) *count = m;
    return w;
}

// ---------------------------------------------------------------- stamp kinds

// Stamp kinds in the order capability 30 lists them: text, image, overlay, the API's own.
constexpr uint32_t kStampKinds[] = {1, 2, 3, 128};
// Named separately from the table because caps_stamp_kinds puts extra conditions on the overlay
// and API kinds, while kinds 1 and 2 are listed whenever stamps are offered.
constexpr uint32_t kStampKindOverlay = 3;
constexpr uint32_t kStampKindApi = 128;

constexpr uint32_t kNoTextStringId = 204;       // the name of a value the model has no name for
// This value minus kQualityListOffset equals kApiQualityImport: 160 - 32 = 128. The three
// constants have to stay consistent if one of them changes.
constexpr uint32_t kApiQualityList = 160;       // qdmUserPrintMacro of the interface's own list
constexpr uint32_t kApiQualityImport = 128;     // the quality-list index that list is stored under
constexpr uint32_t kQualityListOffset = 32;     // qdmUserPrintMacro - 32 = the stored list's index
constexpr uint32_t kStampIdBase = 256;          // capability 32 lists the interface's stamp first
// Slot size for most name capabilities, in bytes of the ANSI answer. It must agree with the entry
// size given in kForms, from which callers can learn how large a buffer to provide.
constexpr uint32_t kNameSlot = 64;
constexpr uint32_t kCmmProfileBase = 200;       // capability 281: 200 + i for profile i

}  // namespace

// ---------------------------------------------------------------- list helpers

BOOL ApiWideToAnsiSlot(char* slot, uint32_t slotBytes, const WCHAR* text) {
    // Converts one character at a time so that a text too long for the slot ends on a character
    // boundary. TRUE covers empty and shortened text; FALSE means a missing slot or a failed
    // conversion, the latter leaving the slot zeroed.
    if (slot == nullptr || slotBytes == 0) return FALSE;
    // Clearing the whole slot supplies the terminator and removes old bytes behind a short name;
    // the loop below writes no terminator itself.
    std::memset(slot, 0, slotBytes);
    if (text == nullptr || text[0] == 0) return TRUE;
    const UINT cp = GetACP();
    int32_t used = 0;
    for (const WCHAR* p = text; *p != 0;) {
        // A high surrogate followed by a low one is converted as a unit of two. Reading p[1] stays
        // inside the string, because *p is not the terminator.
        const int cch = (*p >= 0xD800 && *p <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) ? 2 : 1;
        char bytes[8];
        const int cb = WideCharToMultiByte(cp, 0, p, cch, bytes, sizeof bytes, nullptr, nullptr);
        if (cb <= 0) {
            std::memset(slot, 0, slotBytes);
            return FALSE;
        }
        // One byte is kept for the terminator. In a slot of 24 with 22 bytes used, a two-byte
        // character would need 24 > 23 and is left out, while a one-byte character still fits.
        if (static_cast<uint32_t>(used + cb) > slotBytes - 1) break;  // whole characters only
        std::memcpy(slot + used, bytes, static_cast<size_t>(cb));
        used += cb;
        p += cch;
    }
    return TRUE;
}

// Lists the choices the model enumeration gives for the item, without asking for a PJL variable.
// An item with an empty enumeration answers 0; a failed enumeration or lost memory answers -1.
int ApiListChoiceValuesOfItem(DriverContext* ctx, uint32_t* out, int32_t capacity, uint16_t itemId) {
    U32List list;
    // The list is built in full even when out is null, so a count query and the later fill go
    // through the same steps.
    const int32_t n = append_enum(&list, [&](uint32_t* o) { return OptEnumChoiceValues(ctx, o, itemId); });
    if (n < 0) return -1;
    return put_list(list, out, capacity);
}

// Prefers the values the item's PJL variable allows and falls back to the plain choice list when
// it has no such variable. Like the plain list, it answers the full count and writes at most
// capacity entries.
int ApiListAllowedValues(DriverContext* ctx, uint32_t* out, int32_t capacity, uint16_t itemId) {
    if (OptFindPjlVariable(ctx, itemId, PJL_QUERY_VALUES) == nullptr)
        return ApiListChoiceValuesOfItem(ctx, out, capacity, itemId);
    int32_t count = 0;
    // A call with capacity 0 and no buffer yields the count. A negative answer is a failure,
    // whereas a count of 0 goes on, because output trays still get an entry.
    const int32_t rc = OptEnumAllowedValues(ctx, itemId, 0, nullptr, &count);
    if (rc < 0) return -1;
    U32List list;
    if (count > 0) {
        uint32_t* tmp = static_cast<uint32_t*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(count) * sizeof(uint32_t)));
        if (tmp == nullptr) return -1;
        int32_t got = 0;
        // An enumeration that does not finish contributes nothing, so a partly filled tmp is not
        // taken for a list. For trays the entry 0 is still listed.
        if (OptEnumAllowedValues(ctx, itemId, count, tmp, &got) != OPT_ENUM_DONE) got = 0;
        // Trays put 0 first, whatever its place in the enumeration, and list the others only when
        // there are at least two. Values {5, 0, 7} give {0, 5, 7}, while {0, 5} gives just {0}.
        if (itemId == ITEM_qdmOutputTrayID) {
            list.push(0);
            U32List rest;
            for (int32_t i = 0; i < got; ++i)
                if (tmp[i] != 0) rest.push(tmp[i]);
            if (rest.n >= 2)
                for (int32_t i = 0; i < rest.n; ++i) list.push(rest.v[i]);
            // A failure in the helper list has to be carried over, otherwise a shortened tray list
            // would be answered as a complete one.
            list.failed = list.failed || rest.failed;
        } else {
            for (int32_t i = 0; i < got; ++i) list.push(tmp[i]);
        }
        GlobalFree(tmp);
    } else if (itemId == ITEM_qdmOutputTrayID) {
        // With no allowed values at all, the tray list is still {0}, so its answer is 1 and not 0.
        list.push(0);
    }
    return put_list(list, out, capacity);
}

namespace {

// Names of ApiListAllowedValues: the name at the first equal code, else
// string 204. Without out the count (-1 for none).
int allowed_value_names(DriverContext* ctx, char* out, int32_t capacity, uint16_t itemId, uint32_t slotBytes,
                        CodeEnum codes, NameEnum names) {
    // Asked without a buffer to learn how many names there will be. No allowed values answers -1
    // here, unlike the value listing, which answers 0.
    const int count = ApiListAllowedValues(ctx, nullptr, 0, itemId);
    if (count <= 0) return -1;
    if (out == nullptr) {
        // The count holds only when the names can be made: both model lists exist and agree in length.
        const int32_t nCodes = codes(ctx, nullptr, itemId);
        return nCodes > 0 && nCodes == names(ctx, nullptr, static_cast<int32_t>(slotBytes), itemId) ? count : -1;
    }
    // The allowed values, the model's codes and the names of those codes.
    uint32_t* values = static_cast<uint32_t*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(count) * sizeof(uint32_t)));
    if (values == nullptr) return -1;
    int rc = -1;
    // The values are fetched by the same function that answers the matching list capability, so
    // name i belongs to value i of that list.
    const int got = ApiListAllowedValues(ctx, values, count, itemId);
    U32List codeList;
    const int32_t nCodes = widen_codes(ctx, &codeList, itemId, codes);
    int32_t nNames = 0;
    WCHAR* wide = wide_names(ctx, itemId, names, slotBytes, &nNames);
    // Codes and names are joined by index, so unequal lengths make every pairing doubtful and the
    // answer stays -1.
    if (got > 0 && nCodes > 0 && nCodes == nNames) {
        rc = got < count ? got : count;
        WCHAR fallback[MAX_PATH] = {};
        bool haveFallback = false;
        for (int32_t i = 0; i < rc && i < capacity; ++i) {
            const WCHAR* text = nullptr;
            // The search stops at the first equal code. If code 5 stands at k = 2 in slots of 64,
            // its name begins at wide + 128.
            for (int32_t k = 0; k < nCodes && text == nullptr; ++k)
                if (codeList.v[k] == values[i]) text = wide + static_cast<size_t>(k) * slotBytes;
            if (text == nullptr) {
                // Loaded at the first value without a match and reused for later ones, so a list
                // whose codes are all known does not load the string.
                if (!haveFallback) StgLoadUiString(ctx, kNoTextStringId, fallback, MAX_PATH, TRUE);
                haveFallback = true;
                text = fallback;
            }
            // A failed conversion turns the whole answer into -1. Slots before it have already
            // been written, so the caller must go by the answer and not by the buffer.
            if (!ApiWideToAnsiSlot(out + static_cast<size_t>(i) * slotBytes, slotBytes, text)) {
                rc = -1;
                break;
            }
        }
    }
    // The error paths meet here as well: rc began as -1, and wide may be null when there were no
    // names or no memory.
    if (wide != nullptr) GlobalFree(wide);
    GlobalFree(values);
    return rc;
}

// The names of an enumeration into ANSI slots (capability 11).
int narrow_names(DriverContext* ctx, char* out, int32_t capacity, uint16_t feature, NameEnum names, uint32_t slotBytes) {
    int32_t n = 0;
    // The count comes straight from the enumeration, with no conversion, so a null buffer cannot
    // show a conversion failure that a later fill may meet.
    if (out == nullptr) return names(ctx, nullptr, static_cast<int32_t>(slotBytes), feature);
    WCHAR* wide = wide_names(ctx, feature, names, slotBytes, &n);
    // wide_names has set n to the reason: 0 for no names, negative for a failure.
    if (wide == nullptr) return n;
    for (int32_t i = 0; i < n && i < capacity; ++i)
        if (!ApiWideToAnsiSlot(out + static_cast<size_t>(i) * slotBytes, slotBytes, wide + static_cast<size_t>(i) * slotBytes)) {
            n = -1;
            break;
        }
    GlobalFree(wide);
    return n;
}

}  // namespace

// Names the entries of ApiListChoiceValuesOfItem in the same order by looking each stored value up
// in the item's value map. Mode 1 uses the map's uiChoiceId as the string id; mode 0 first
// translates it through OptMapChoiceText.
int ApiListChoiceNamesOfItem(DriverContext* ctx, char* out, int32_t capacity, uint16_t itemId, uint32_t slotBytes,
                             int mode) {
    if (mode != 0 && mode != 1) return -1;
    U32List values;
    const int32_t n = append_enum(&values, [&](uint32_t* o) { return OptEnumChoiceValues(ctx, o, itemId); });
    // No choices is answered with -1 here, where the value listing gives 0. caps_cmm turns the
    // negative answer back into 0 before it adds the profiles.
    if (n <= 0 || values.failed) return -1;
    if (out == nullptr) return n;
    const ItemRecord* rec = OptFindItem(ctx, itemId);
    // May be null when the item has no record, no extra part or no map. The lookup loop then does
    // not run, every slot keeps its bytes and the count is still answered.
    const ValueMapEntry* map = rec != nullptr && rec->extra != nullptr ? rec->extra->valueMap : nullptr;
    WCHAR* text = static_cast<WCHAR*>(GlobalAlloc(GPTR, slotBytes * sizeof(WCHAR)));
    if (text == nullptr) return -1;
    int rc = n;
    for (int32_t i = 0; i < n && i < capacity; ++i) {
        uint32_t stringId = 0;
        // The map ends at the entry whose uiChoiceId is 0, so that value cannot serve as a choice
        // id.
        for (const ValueMapEntry* e = map; e != nullptr && e->uiChoiceId != 0; ++e) {
            if (e->storedValue != values.v[i]) continue;
            // Mode 1 stops at the first row for the stored value. Mode 0 goes on through all
            // matching rows, because a row may have no translation and a later one may supply it.
            if (mode == 1) {
                stringId = e->uiChoiceId;
                break;
            }
            if (const uint16_t mapped = OptMapChoiceText(e->uiChoiceId)) stringId = mapped;  // the last mapped row wins
        }
        if (stringId == 0) continue;  // the slot keeps the caller's bytes
        StgLoadUiString(ctx, stringId, text, static_cast<int32_t>(slotBytes), TRUE);
        if (!ApiWideToAnsiSlot(out + static_cast<size_t>(i) * slotBytes, slotBytes, text)) {
            rc = -1;
            break;
        }
    }
    GlobalFree(text);
    return rc;
}

// ---------------------------------------------------------------- handlers

namespace {

// Plain answers, one row per capability: {id, kind, item, argument}.
enum SimpleKind : uint8_t {
    K_ONE,          // 1
    K_HAS,          // has(item)
    K_OFFERED,      // offered(item), argument = usability flags
    K_ALLOWED,      // allowed(item) list
    K_ENABLED,      // enabled(item) list
    K_NAMES,        // names of choices(item), argument = mode; slot 64
    K_RANGE_MAX16,  // the numeric range's largest value, low 16 bits; 0xFFFF without a node
    K_RANGE_MIN16,  // the smallest
    K_LEVEL,        // 1 from the current level argument on
    K_NONZERO,      // 1 when item is not 0
    K_VALUE,        // the item's value
};
// What item and arg mean depends on the kind: K_ONE uses neither, K_LEVEL compares arg with the
// current level, K_OFFERED passes arg on as usability flags and K_NAMES as the mode.
struct SimpleCaps {
    uint32_t id;
    SimpleKind kind;
    uint16_t item;
    uint32_t arg;
};
// A row here is reached through ApiGetOneCaps when kEntries maps the same id to caps_simple. Ids
// must be unique, since simple_row takes the first match; the order of the rows is free.
constexpr SimpleCaps kSimple[] = {
    {1, K_ONE, 0, 0},
    {2, K_ALLOWED, ITEM_dmDefaultSource, 0},
    {4, K_ALLOWED, ITEM_qdmMediaType, 0},
    {6, K_ALLOWED, ITEM_qdmOutputTrayID, 0},
    {15, K_ALLOWED, ITEM_qdmOutPaperSize, 0},
    {24, K_ONE, 0, 0},
    {31, K_OFFERED, ITEM_qdmFuncSelectWaterMark, API_USABLE_NOT_EXCLUDED},
    {39, K_ALLOWED, ITEM_qdmSortType, 0},
    {40, K_ALLOWED, ITEM_qdmStapleType, 0},
    {41, K_ALLOWED, ITEM_qdmPunchType, 0},
    {42, K_HAS, ITEM_qdmExtOutputDirection, 0},
    {43, K_OFFERED, ITEM_qdmExtOutputOrderly, API_USABLE_NOT_EXCLUDED},
    {44, K_HAS, ITEM_qdmExtOutputWhitePaper, 0},
    {46, K_HAS, ITEM_qdmUserID, 0},
    {47, K_ENABLED, ITEM_qdmExtPrintArea, 0},
    {48, K_HAS, ITEM_qdmExtOutputPaperRotation, 0},
    {50, K_NONZERO, ITEM_qdmOutputOptionTypeHDD, 0},
    {51, K_NONZERO, ITEM_qdmOutputOptionTypeHDD, 0},
    {52, K_OFFERED, ITEM_qdmActionStored, API_USABLE_NOT_EXCLUDED},
    {53, K_OFFERED, ITEM_qdmActionOverlay, API_USABLE_NOT_EXCLUDED},
    {55, K_HAS, ITEM_qdmPlaneUseCMYKCyan, 0},
    {60, K_HAS, ITEM_qdmAdjustMode, 0},
    {62, K_HAS, ITEM_qdmBrightness, 0},
    {63, K_HAS, ITEM_qdmContrast, 0},
    {64, K_HAS, ITEM_qdmSaturation, 0},
    {65, K_HAS, ITEM_qdmColorBalanceR, 0},
    {69, K_HAS, ITEM_qdmExtOutput2A4Fit, 0},
    {70, K_HAS, ITEM_qdmQualityFuncColorRevision, 0},
    {71, K_HAS, ITEM_qdmHFFuncSelectDate, 0},
    {72, K_HAS, ITEM_qdmExtOutputEMFSpool, 0},
    {73, K_HAS, ITEM_qdmImagePrint, 0},
    {74, K_LEVEL, 0, 10},
    {78, K_OFFERED, ITEM_wdmWMFuncSelectOrder, API_USABLE_NOT_EXCLUDED},
    {79, K_OFFERED, ITEM_qdmHFFuncSelectOrder, API_USABLE_NOT_EXCLUDED},
    {80, K_OFFERED, ITEM_qdmFunc2SelectJobComplete, API_USABLE_NOT_EXCLUDED | API_USABLE_NOT_GREYED},
    {81, K_OFFERED, ITEM_qdmFunc2SelectJobErr, API_USABLE_NOT_EXCLUDED | API_USABLE_NOT_GREYED},
    {84, K_OFFERED, ITEM_qdmFuncSelectCopyProtect, API_USABLE_NOT_EXCLUDED},
    {87, K_OFFERED, ITEM_qdmPreviewPrint, API_USABLE_NOT_EXCLUDED},
    {88, K_OFFERED, ITEM_qdmExtOutput2OrientationManualTray, API_USABLE_NOT_EXCLUDED},
    {94, K_OFFERED, ITEM_qdmExtOutputIndexRotation, API_USABLE_NOT_EXCLUDED},
    {95, K_LEVEL, 0, 13},
    {96, K_OFFERED, ITEM_qdmFuncSelectBack, API_USABLE_NOT_EXCLUDED},
    {97, K_OFFERED, ITEM_qdmFuncSelectReverseCover, API_USABLE_NOT_EXCLUDED},
    {99, K_OFFERED, ITEM_qdmFuncSelectChapter, API_USABLE_NOT_EXCLUDED},
    {101, K_OFFERED, ITEM_qdmNupLayout, API_USABLE_NOT_EXCLUDED},
    {102, K_OFFERED, ITEM_qdmBookLayout, API_USABLE_NOT_EXCLUDED},
    {108, K_OFFERED, ITEM_qdmFunc2SelectEdgeCorner, API_USABLE_NOT_EXCLUDED},
    {111, K_OFFERED, ITEM_qdmFuncSelectCrops, API_USABLE_NOT_EXCLUDED},
    {112, K_OFFERED, ITEM_qdmCreepMarginInside, API_USABLE_NOT_EXCLUDED},
    {117, K_OFFERED, ITEM_qdmExtOutput2PaperFace, API_USABLE_NOT_EXCLUDED},
    {119, K_OFFERED, ITEM_qdmExtOutput2NearStandard, API_USABLE_NOT_EXCLUDED},
    {120, K_OFFERED, ITEM_qdmPrnFuncReduceFont, API_USABLE_NOT_EXCLUDED},
    {121, K_OFFERED, ITEM_qdmActionPause, API_USABLE_NOT_EXCLUDED},
    {122, K_OFFERED, ITEM_qdmActionSave, API_USABLE_NOT_EXCLUDED},
    {123, K_OFFERED, ITEM_qdmActionPrintAndSave, API_USABLE_NOT_EXCLUDED},
    {257, K_HAS, ITEM_qdmAdjustObject, 0},
    {258, K_RANGE_MAX16, ITEM_qdmBrightness, 0},
    {259, K_RANGE_MIN16, ITEM_qdmBrightness, 0},
    {260, K_RANGE_MAX16, ITEM_qdmContrast, 0},
    {261, K_RANGE_MIN16, ITEM_qdmContrast, 0},
    {262, K_RANGE_MAX16, ITEM_qdmSaturation, 0},
    {263, K_RANGE_MIN16, ITEM_qdmSaturation, 0},
    {264, K_RANGE_MAX16, ITEM_qdmColorBalanceR, 0},
    {265, K_RANGE_MIN16, ITEM_qdmColorBalanceR, 0},
    {266, K_ENABLED, ITEM_qdmPrintMacro, 0},
    {267, K_NAMES, ITEM_qdmPrintMacro, 0},
    {268, K_ENABLED, ITEM_qdmBalanceMacro, 0},
    {269, K_NAMES, ITEM_qdmBalanceMacro, 0},
    {270, K_HAS, ITEM_qdmUseUserMacro, 0},
    {273, K_HAS, ITEM_qdmQualityFuncEcoColor, 0},
    {280, K_HAS, ITEM_qdmExtOutputprinterSide, 0},
    {API_CAPS_EXTRA_ID, K_VALUE, ITEM_qdmMachineTypeColor, 0},
};

// Null for an unknown id, which caps_simple turns into -1.
const SimpleCaps* simple_row(uint32_t id) {
    for (const SimpleCaps& r : kSimple)
        if (r.id == id) return &r;
    return nullptr;
}

// Finds the id's row and carries out its kind. The list and name kinds use buf and capacity; the
// others ignore both and put the whole answer in the return value.
int caps_simple(DriverContext* ctx, uint32_t id, void* buf, int32_t capacity) {
    const SimpleCaps* r = simple_row(id);
    if (r == nullptr) return -1;
    int32_t lo = 0, hi = 0;
    switch (r->kind) {
    case K_ONE: return 1;
    case K_HAS: return OptHasFeature(ctx, 0, r->item) ? 1 : 0;
    case K_OFFERED: return offered(ctx, r->item, r->arg) ? 1 : 0;
    // The void buffer is read as 32-bit entries, which agrees with the entry size 4 that kForms
    // gives for the ids of the list kinds.
    case K_ALLOWED: return ApiListAllowedValues(ctx, static_cast<uint32_t*>(buf), capacity, r->item);
    case K_ENABLED: return ApiListChoiceValuesOfItem(ctx, static_cast<uint32_t*>(buf), capacity, r->item);
    case K_NAMES: return ApiListChoiceNamesOfItem(ctx, static_cast<char*>(buf), capacity, r->item, kNameSlot, static_cast<int>(r->arg));
    case K_RANGE_MAX16:
    case K_RANGE_MIN16:
        if (!numeric_range(ctx, r->item, &lo, &hi)) return 0xFFFF;
        // Just the low 16 bits are returned, so negative limits look large: a minimum of -20 comes
        // back as 65516 (0xFFEC). A caller recovers it by converting the low word to a signed
        // 16-bit value.
        return static_cast<int>(static_cast<uint16_t>(r->kind == K_RANGE_MAX16 ? hi : lo));
    case K_LEVEL: return ApiGetCurrentLevel() >= static_cast<int>(r->arg) ? 1 : 0;
    case K_NONZERO: return item(ctx, r->item) != 0 ? 1 : 0;
    case K_VALUE: return static_cast<int>(item(ctx, r->item));
    }
    return -1;
}

// Margin ranges in 0.1 mm: {id, range family, output index 0 min A, 1 max A, 2 min B, 3 max B}.
enum MarginFamily : uint8_t { M_BINDING, M_SHIFT, M_CREEP };
// Ties an id to one of four outputs of a range function; output indexes both the value array and
// the pointer array in caps_margin, so it must stay within 0 to 3.
struct MarginCaps {
    uint32_t id;
    MarginFamily family;
    uint8_t output;
};
// Within each family the ids run max A, min A, max B, min B, which is why the output column reads
// 1, 0, 3, 2 and does not ascend.
constexpr MarginCaps kMargins[] = {
    {26, M_BINDING, 1}, {27, M_BINDING, 0}, {28, M_BINDING, 3}, {29, M_BINDING, 2},
    {35, M_SHIFT, 1},   {36, M_SHIFT, 0},   {37, M_SHIFT, 3},   {38, M_SHIFT, 2},
    {113, M_CREEP, 1},  {114, M_CREEP, 0},  {115, M_CREEP, 3},  {116, M_CREEP, 2},
};

int caps_margin(DriverContext* ctx, uint32_t id, void*, int32_t) {
    for (const MarginCaps& m : kMargins) {
        if (m.id != id) continue;
        // All pointers start as null and one is set. For id 28, output is 3, so o[3] points at
        // v[3] and the range function receives three null outputs.
        int32_t v[4] = {};
        int32_t* o[4] = {};
        o[m.output] = &v[m.output];
        // A pair is asked for only through the output of this capability.
        const BOOL ok = m.family == M_BINDING ? OptGetBindingMarginRanges(ctx, o[0], o[1], o[2], o[3])
                        : m.family == M_SHIFT ? OptGetShiftMarginRanges(ctx, o[0], o[1], o[2], o[3])
                                              : OptGetCreepMarginRanges(ctx, o[0], o[1], o[2], o[3]);
        if (!ok) return -1;
        // Negative ranges become 0 before the cast to unsigned; without that, -1 would turn into
        // 4294967295 dots.
        const int32_t dots = v[m.output] < 0 ? 0 : v[m.output];
        return static_cast<int>(OptDotsToUserUnits(UNIT_TENTH_MM, static_cast<uint32_t>(dots), 1200));
    }
    return -1;
}

// Chooses slot size and enumeration pair by id. The slot sizes must match the entry bytes in
// kForms; 5 and 127 name the same media and differ in slot size, 64 against MAX_PATH.
int caps_names_allowed(DriverContext* ctx, uint32_t id, void* buf, int32_t capacity) {
    char* out = static_cast<char*>(buf);
    switch (id) {
    case 3: return allowed_value_names(ctx, out, capacity, ITEM_dmDefaultSource, CAP_BIN_NAME_CCH, bin_codes, bin_names);
    case 5: return allowed_value_names(ctx, out, capacity, ITEM_qdmMediaType, kNameSlot, all_choice_codes, all_choice_names);
    case 7: return allowed_value_names(ctx, out, capacity, ITEM_qdmOutputTrayID, kNameSlot, all_choice_codes, all_choice_names);
    case 16:
        return allowed_value_names(ctx, out, capacity, ITEM_qdmOutPaperSize, kNameSlot, OptEnumChoiceCodes, OptEnumChoiceNames);
    case 127: return allowed_value_names(ctx, out, capacity, ITEM_qdmMediaType, MAX_PATH, all_choice_codes, all_choice_names);
    }
    return -1;
}

int caps_colour(DriverContext* ctx, uint32_t, void*, int32_t) {
    // Any machine value other than 1 ends the question. Otherwise the answer is 1 unless build
    // feature 2 is on and colour is locked; in that case wdmLock008Info decides, and 2 is the
    // value that still gives 1.
    if (item(ctx, ITEM_qdmMachineTypeColor) != 1) return 0;
    if (build_feature(ctx, 2) && OptIsColorLocked(ctx)) return item(ctx, ITEM_wdmLock008Info) == 2 ? 1 : 0;
    return 1;
}

int caps_landscape(DriverContext* ctx, uint32_t, void*, int32_t) { return OptGetLandscapeRotation(ctx) != 0 ? 1 : 0; }

int caps_paper_codes(DriverContext* ctx, uint32_t, void* buf, int32_t capacity) {
    U32List list;
    // An empty enumeration is not an error: the list stays empty and put_list answers 0.
    if (widen_codes(ctx, &list, CAP_FEATURE_PAPER, OptEnumChoiceCodes) < 0) return -1;
    return put_list(list, buf, capacity);
}

int caps_paper_names(DriverContext* ctx, uint32_t, void* buf, int32_t capacity) {
    return narrow_names(ctx, static_cast<char*>(buf), capacity, CAP_FEATURE_PAPER, OptEnumChoiceNames, kNameSlot);
}

// Writes two 32-bit numbers per paper, x then y, so capacity counts papers and not integers. This
// matches the entry size of 8 in kForms: paper 3 occupies out[6] and out[7].
int caps_paper_sizes(DriverContext* ctx, uint32_t, void* buf, int32_t capacity) {
    const int32_t n = OptEnumPaperSizes(ctx, nullptr, CAP_FEATURE_PAPER);
    if (n <= 0 || buf == nullptr) return n;
    POINT* tmp = static_cast<POINT*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(n) * sizeof(POINT)));
    if (tmp == nullptr) return -1;
    int32_t m = OptEnumPaperSizes(ctx, tmp, CAP_FEATURE_PAPER);
    // tmp holds n points, so a larger second count is cut back before the loop reads from it.
    if (m > n) m = n;
    int32_t* out = static_cast<int32_t*>(buf);
    for (int32_t i = 0; i < m && i < capacity; ++i) {
        out[2 * i] = tmp[i].x;
        out[2 * i + 1] = tmp[i].y;
    }
    GlobalFree(tmp);
    return m;
}

int caps_paper_extent16(DriverContext* ctx, uint32_t id, void* buf, int32_t) {
    int16_t pair[2] = {};
    // Id 13 asks for the maximum and any other id, in practice 14, for the minimum. The pair goes
    // to buf when there is one, and the packed form is the return value either way.
    const uint32_t packed = OptGetPaperExtentShort(ctx, pair, id == 13 ? CAP_EXTENT_MAXIMUM : CAP_EXTENT_MINIMUM);
    if (buf != nullptr) std::memcpy(buf, pair, sizeof pair);
    return static_cast<int>(packed);
}

int caps_paper_extent32(DriverContext* ctx, uint32_t id, void* buf, int32_t) {
    int32_t pair[2] = {};
    OptGetPaperExtentLong(ctx, pair, id == 124 ? 1 : 0);
    if (buf != nullptr) std::memcpy(buf, pair, sizeof pair);
    // The extents travel through buf alone; the answer 1 carries no size. Callers that pass no
    // buffer learn just that the capability answers.
    return 1;
}

int caps_max_copies(DriverContext* ctx, uint32_t, void*, int32_t) { return static_cast<int>(OptGetMaxCopies(ctx)); }

// Both companion items are refreshed before the print methods are listed, so the enumeration runs
// with the current installation state in the context. This happens on a count query too, and no
// trial or undo level takes it back.
int caps_print_methods(DriverContext* ctx, uint32_t, void* buf, int32_t capacity) {
    OptSetItemValue(ctx, ITEM_qdmJBInstalled, StgIsCompanionAppInstalled(2, ctx) ? 1 : 0);
    OptSetItemValue(ctx, ITEM_qdmGAInstalled, StgIsCompanionAppInstalled(8, ctx) ? 1 : 0);
    return ApiListChoiceValuesOfItem(ctx, static_cast<uint32_t*>(buf), capacity, ITEM_qdmPrnMethod);
}

int caps_scale_types(DriverContext* ctx, uint32_t, void*, int32_t) {
    U32List list;
    // No scale types and a failed enumeration both answer -1. A list without 1, 2 or 3 answers 0,
    // so the two cases stay distinct.
    if (append_enum(&list, [&](uint32_t* o) { return OptEnumChoiceValues(ctx, o, ITEM_qdmScaleType); }) <= 0 || list.failed)
        return -1;
    return list.contains(1) || list.contains(2) || list.contains(3) ? 1 : 0;
}

int caps_scale_range(DriverContext* ctx, uint32_t id, void* buf, int32_t) {
    int16_t minimum[2] = {}, maximum[2] = {};
    if (!OptGetScaleRanges(ctx, minimum, maximum)) return -1;
    const int16_t* pair = id == 20 ? maximum : minimum;
    if (buf != nullptr) std::memcpy(buf, pair, 2 * sizeof(int16_t));
    // The first number goes into the low word and the second into the high word: a pair of 400 and
    // 400 gives 0x01900190. The same pair is copied to buf as two 16-bit values.
    return static_cast<int>(MAKELONG(static_cast<uint16_t>(pair[0]), static_cast<uint16_t>(pair[1])));
}

int caps_collation(DriverContext* ctx, uint32_t, void*, int32_t) {
    // The rule test comes first, so collation is not asked about when the cover function is
    // missing or excluded.
    return offered(ctx, ITEM_qdmFuncSelectCover) && OptIsCollationAvailable(ctx) ? 1 : 0;
}

int caps_mark_trays(DriverContext* ctx, uint32_t, void*, int32_t) {
    if (!offered(ctx, ITEM_qdmFuncSelectMark)) return 0;
    // Goes through the public path for capability 2 to work on the same source list a caller would
    // get. No sources and a failure both end as 0.
    const int n = ApiAskCaps(ctx, 2, nullptr, 0);
    if (n <= 0) return 0;
    U32List trays;
    if (append_enum(&trays, [&](uint32_t* o) { return ApiAskCaps(ctx, 2, o, n); }) < 0 || trays.failed) return 0;
    int32_t others = 0;
    // The automatic source does not count, and a choice needs at least two real ones: {DMBIN_AUTO,
    // 1, 2} answers 1, {DMBIN_AUTO, 1} answers 0.
    for (int32_t i = 0; i < trays.n; ++i)
        if (trays.v[i] != DMBIN_AUTO) ++others;
    return others > 1 ? 1 : 0;
}

int caps_duplex(DriverContext* ctx, uint32_t, void*, int32_t) {
    // A duplex lock answers 1 before the unit is looked at, so the capability is reported even
    // where OptHasDuplexUnit would say no.
    if (build_feature(ctx, 2) && OptIsDuplexLocked(ctx)) return 1;
    return OptHasDuplexUnit(ctx) ? 1 : 0;
}

int caps_stamp_kinds(DriverContext* ctx, uint32_t, void* buf, int32_t capacity) {
    if (ApiAskCaps(ctx, 31, nullptr, 0) == 0) return 0;
    U32List list;
    for (uint32_t kind : kStampKinds) {
        // The overlay kind needs its control on dialog 1003 to be free of exclusion. A control
        // that cannot be found also drops the kind.
        if (kind == kStampKindOverlay && !ApiIsControlUsable(ctx, 1003, 2407, API_USABLE_NOT_EXCLUDED)) continue;
        // The API's own kind needs both level 3 and bit 0 of the function switches. The level is
        // tested first, so the INI is not read below that level.
        if (kind == kStampKindApi && !(ApiGetCurrentLevel() >= 3 && ApiTestFunc1Bit0(ctx))) continue;
        list.push(kind);
    }
    return put_list(list, buf, capacity);
}

// Stamps 32 (ids) and 33 (texts): each stored stamp loaded inside an undo level.
int caps_stamps(DriverContext* ctx, uint32_t id, void* buf, int32_t capacity) {
    if (ApiAskCaps(ctx, 31, nullptr, 0) == 0) return 0;
    const int32_t stamps = StgGetStampCount(ctx);
    // The interface's stamp takes the first place, so there is at least one entry even when the
    // stored count is 0 or negative. Three stored stamps give n = 4.
    const int32_t n = (stamps > 0 ? stamps : 0) + 1;
    // A count query leaves before the undo level opens and before any stamp is loaded.
    if (buf == nullptr) return n;
    UndoBracket undo(ctx);
    if (id == 32) {
        U32List list;
        list.push(kStampIdBase);
        for (int32_t i = 0; i < stamps; ++i) {
            // Loading replaces the stamp items in the context, so the id must be read before the
            // next turn. The stored qdmWmID is reported plus 1.
            StgLoadStamp(ctx, static_cast<uint32_t>(i));
            list.push(static_cast<uint32_t>(item(ctx, ITEM_qdmWmID) + 1));
        }
        return put_list(list, buf, capacity);
    }
    char* out = static_cast<char*>(buf);
    // Slot 0 belongs to the interface's stamp and gets an empty text, which keeps names and ids of
    // capability 32 at the same positions.
    if (capacity > 0) std::memset(out, 0, kNameSlot);
    WCHAR text[MAX_PATH];
    // Stored stamp i goes to slot i + 1, hence the shifted bound. With 3 stamps and capacity 3,
    // stamps 0 and 1 fill slots 1 and 2, and the answer is still 4.
    for (int32_t i = 0; i < stamps && i + 1 < capacity; ++i) {
        StgLoadStamp(ctx, static_cast<uint32_t>(i));
        const int64_t kind = item(ctx, ITEM_qdmWmKind);
        // Kinds 1 and 128 take the text item, kinds 2 and 3 the image name. For other kinds no
        // item is read and the slot becomes empty.
        const uint16_t textItem = kind == 1 || kind == 128 ? ITEM_wdmWmCharName : kind == 2 || kind == 3 ? ITEM_wdmWmImageName : 0;
        text[0] = 0;
        const ItemRecord* rec = textItem != 0 ? OptFindItem(ctx, textItem) : nullptr;
        if (rec != nullptr) {
            // The buffer has the context's text size because OptGetItemText is given no length;
            // the copy to text then cuts the result to MAX_PATH with its terminator.
            WCHAR wide[CONTEXT_TEXT_BUFFER_CCH] = {};
            OptGetItemText(ctx, rec, wide);
            lstrcpynW(text, wide, MAX_PATH);
        }
        if (!ApiWideToAnsiSlot(out + static_cast<size_t>(i + 1) * kNameSlot, kNameSlot, text)) return -1;
    }
    return n;
}

int caps_shift_margins(DriverContext* ctx, uint32_t, void*, int32_t) {
    int32_t a = 0, b = 0, c = 0, d = 0;
    return OptGetShiftMarginRanges(ctx, &a, &b, &c, &d) ? 1 : 0;
}

int caps_emulations(DriverContext* ctx, uint32_t, void* buf, int32_t capacity) {
    // Driver type 1 is refused with its own error code. ApiGetOneCaps leaves the stored error
    // alone on -1, so this code reaches the caller in place of the general printer error.
    if (ctx->model != nullptr && ctx->model->slots[MODEL_SLOT_DRIVER_TYPE].number == 1) {
        ApiSetLastError(ctx, QUMA_ERR_DRIVER_TYPE);
        return -1;
    }
    return ApiListChoiceValuesOfItem(ctx, static_cast<uint32_t*>(buf), capacity, ITEM_qdmEmulation);
}

int caps_job_binding(DriverContext* ctx, uint32_t, void*, int32_t) { return StgIsCompanionAppInstalled(2, ctx) ? 1 : 0; }

int caps_resolutions(DriverContext* ctx, uint32_t, void* buf, int32_t capacity) {
    U32List list;
    // Each resolution is one 32-bit entry. The cast adapts the signed parameter of the enumeration
    // to the unsigned list and leaves the bits unchanged.
    if (append_enum(&list, [&](uint32_t* o) { return OptEnumResolutions(ctx, reinterpret_cast<int32_t*>(o)); }) < 0) return -1;
    return put_list(list, buf, capacity);
}

int caps_mark_papers(DriverContext* ctx, uint32_t, void* buf, int32_t capacity) {
    if (ApiAskCaps(ctx, 23, nullptr, 0) == 0) return 0;
    U32List list;
    const ModelNode* node = MdlGetActiveFeatureNode(ITEM_qdmMarkPaperType, ctx);
    // With an available, unexcluded feature its enabled types come first and 0 last. Otherwise the
    // fixed list {1, 0} is answered, so a missing node is not an error here.
    if (node != nullptr && MdlIsChoiceExcluded(node, 0, ctx) == 0) {
        if (append_enum(&list, [&](uint32_t* o) { return OptEnumChoiceValues(ctx, o, ITEM_qdmMarkPaperType); }) < 0) return -1;
        list.push(0);
    } else {
        list.push(1);
        list.push(0);
    }
    return put_list(list, buf, capacity);
}

int caps_func1_bit2(DriverContext* ctx, uint32_t, void*, int32_t) { return ApiTestFunc1Bit2(ctx) ? 1 : 0; }

int caps_colour_modes(DriverContext* ctx, uint32_t, void* buf, int32_t capacity) {
    U32List list;
    {
        // The trial has its own scope so that the values are back before the function switch is
        // read and the answer is written. The 255 entry is added afterwards and does not depend on
        // the model's list.
        AdjustModeTrial trial(ctx);
        if (trial.copy == nullptr) return -1;
        if (append_enum(&list, [&](uint32_t* o) { return OptEnumChoiceValues(ctx, o, ITEM_qdmColorMode); }) < 0) return 0;
    }
    if (ApiTestFunc1Bit1(ctx)) list.push(255);
    return put_list(list, buf, capacity);
}

int caps_finisher_positions(DriverContext* ctx, uint32_t id, void* buf, int32_t capacity) {
    // Capability 40 or 41 acts as a gate: when it answers 0, there are no positions. The list
    // below uses the model's plain choices for the same item, so it may differ from the gate's
    // allowed values.
    if (ApiAskCaps(ctx, id == 66 ? 40 : 41, nullptr, 0) == 0) return 0;
    const int n = ApiListChoiceValuesOfItem(ctx, static_cast<uint32_t*>(buf), capacity, id == 66 ? ITEM_qdmStapleType : ITEM_qdmPunchType);
    // Staples turn a failed listing into 0, while punching passes the -1 on and so leaves an error
    // stored.
    return id == 66 && n < 0 ? 0 : n;
}

int caps_folding(DriverContext* ctx, uint32_t, void* buf, int32_t capacity) {
    U32List list;
    list.push(0);
    // Without the folding unit the answer is {0}; with it, {0, 1, 2, 3}. Thus the count is 1 or 4
    // and not 0.
    if (item(ctx, ITEM_qdmOutputOption3TypeFoldingUnit) != 0)
        for (uint32_t v : {1u, 2u, 3u}) list.push(v);
    return put_list(list, buf, capacity);
}

int caps_separation_cycle(DriverContext* ctx, uint32_t, void*, int32_t) {
    if (!offered(ctx, ITEM_qdmExtOutput2SeparationSheet)) return 0;
    int32_t lo = 0, hi = 0;
    // The answer is the largest allowed cycle; the smallest is fetched and dropped. An offered
    // separation sheet without a numeric cycle feature is a failure, not a 0.
    return numeric_range(ctx, ITEM_qdmSeparationSheetCycle, &lo, &hi) ? hi : -1;
}

int caps_two_plane(DriverContext* ctx, uint32_t, void* buf, int32_t capacity) {
    U32List list;
    // The two entries are independent, and each needs its control neither excluded nor greyed. The
    // answer may be {1}, {2}, both or an empty list.
    if (ApiIsControlUsable(ctx, 1022, 2878, API_USABLE_NOT_EXCLUDED | API_USABLE_NOT_GREYED)) list.push(1);
    if (ApiIsControlUsable(ctx, 1023, 2879, API_USABLE_NOT_EXCLUDED | API_USABLE_NOT_GREYED)) list.push(2);
    return put_list(list, buf, capacity);
}

constexpr uint16_t kAdvancedDialog = 4019;

// 0 without authentication; 2 when the secure mode is offered on the advanced dialog; else 1.
int authentication_level(DriverContext* ctx) {
    if (!offered(ctx, ITEM_qdmPrnFuncAuthenticationMode)) return 0;
    const DialogRecord* dialog = OptFindDialog(ctx, kAdvancedDialog);
    // Compared with 1 and not with 0, so a dialog symbol without a rules entry, which answers -1,
    // does not block level 2; a definite exclusion does.
    if (dialog != nullptr && MdlIsChoiceExcludedById(static_cast<uint16_t>(dialog->symbol), 0, ctx) != 1 &&
        offered(ctx, ITEM_qdmPrnFuncAuthenticationSecureMode))
        return 2;
    return 1;
}

int caps_authentication(DriverContext* ctx, uint32_t, void*, int32_t) { return authentication_level(ctx); }

int caps_authentication_modes(DriverContext* ctx, uint32_t, void* buf, int32_t capacity) {
    // The level fixes the list: 0 gives no entries, 1 gives {0, 1} and 2 gives {0, 1, 2}.
    const int level = authentication_level(ctx);
    if (level == 0) return 0;
    U32List list;
    list.push(0);
    list.push(1);
    if (level == 2) list.push(2);
    return put_list(list, buf, capacity);
}

int caps_text_length(DriverContext* ctx, uint32_t id, void*, int32_t) {
    const uint16_t itemId = id == 83 ? ITEM_qdmJOBPassword : id == 90 ? ITEM_wdmAuthenticationUserName : ITEM_wdmAuthenticationPassword;
    const int32_t n = string_max_length(ctx, itemId);
    // A length from the model wins. The job password, id 83, has no fallback and answers 0 without
    // a String feature; ids 90 and 91 go on to the item's record.
    if (n >= 0 || id == 83) return n < 0 ? 0 : n;
    // Without a String feature: the characters the item holds, its terminator not counted.
    const ItemRecord* rec = OptFindItem(ctx, itemId);
    // The low 16 bits of the type are the item's width and bits 24 to 29 its kind. Without a
    // record both are 0, and the answer ends as 0.
    const uint32_t width = rec != nullptr ? static_cast<uint32_t>(rec->type & 0xFFFF) : 0;
    const uint32_t kind = rec != nullptr ? static_cast<uint32_t>((rec->type >> 24) & 0x3F) : 0;
    // The width of kinds 8 and 11 is halved to get characters. A width of 66 with kind 8 gives 33
    // characters and the answer 32; a width of 33 with another kind gives 32 as well.
    const uint32_t chars = kind == 8 || kind == 11 ? width / 2 : width;
    return chars > 0 ? static_cast<int>(chars - 1) : 0;
}

int caps_presets(DriverContext* ctx, uint32_t, void* buf, int32_t capacity) {
    U32List list;
    const int32_t n = StgGetPresetCount(ctx);
    // Preset numbers start at 1 for callers, and a count of 0 or less yields an empty list.
    for (int32_t i = 1; i <= n; ++i) list.push(static_cast<uint32_t>(i));
    return put_list(list, buf, capacity);
}

int caps_preset_names(DriverContext* ctx, uint32_t, void* buf, int32_t capacity) {
    const int n = ApiAskCaps(ctx, 85, nullptr, 0);
    if (n <= 0 || buf == nullptr) return n;
    WCHAR* text = static_cast<WCHAR*>(GlobalAlloc(GPTR, (MAX_PATH + 1) * sizeof(WCHAR)));
    if (text == nullptr) return n;  // the count is known: nothing written
    char* out = static_cast<char*>(buf);
    WCHAR key[64];
    for (int i = 0; i < n && i < capacity; ++i) {
        // Keys are numbered from 0 while capability 85 lists from 1, so slot 0 holds the name of
        // preset 1.
        StgFormatPresetKey(key, 64, static_cast<uint32_t>(i), PRESET_KEY_NAME);
        // A missing key reads as the empty default, which leaves an empty name in its slot and
        // does not shorten the list.
        StgIniReadString(StgGetPrinterSectionName(ctx), key, TEXT(""), text, MAX_PATH + 1, OptGetSettingsIniPath(ctx));
        ApiWideToAnsiSlot(out + static_cast<size_t>(i) * kNameSlot, kNameSlot, text);
    }
    GlobalFree(text);
    return n;
}

int caps_authentication_mode(DriverContext* ctx, uint32_t, void*, int32_t) {
    // The stored mode is reported as long as the feature is offered; otherwise 0 hides whatever
    // value the item still holds.
    return offered(ctx, ITEM_qdmPrnFuncAuthenticationMode) ? static_cast<int>(item(ctx, ITEM_qdmPrnFuncAuthenticationMode)) : 0;
}

int caps_load_share(DriverContext*, uint32_t, void* buf, int32_t capacity) {
    U32List list;
    // The first six rows of the command radio table are looked at, and the group of each available
    // row is listed, in table order.
    const ApiRadioRow* rows = ApiGetCommandRadioTable();
    for (size_t i = 0; i < 6; ++i)
        if (rows[i].available) list.push(rows[i].group);
    return put_list(list, buf, capacity);
}

int caps_insert_media(DriverContext* ctx, uint32_t, void*, int32_t) {
    // One offered media item among the five is enough; the order affects only how soon the loop
    // ends.
    for (uint16_t m : {ITEM_qdmCoverMediaType, ITEM_qdmBackCoverMediaType, ITEM_qdmMPInputMediaType, ITEM_qdmChapterMediaType,
                       ITEM_qdmReverseCoverMediaType})
        if (offered(ctx, m)) return 1;
    return 0;
}

int caps_chapter_max(DriverContext* ctx, uint32_t, void*, int32_t) {
    return offered(ctx, ITEM_qdmFuncSelectChapter) ? static_cast<int>(item(ctx, ITEM_wdmChapterMax)) : 0;
}

// 103 (allowed binding types under duplex on) and 104 (the enabled ones).
int caps_binding_types(DriverContext* ctx, uint32_t id, void* buf, int32_t capacity) {
    // Without duplex there are no binding types, and neither the trial nor the lists are started.
    if (ApiAskCaps(ctx, 25, nullptr, 0) == 0) return 0;
    U32List list;
    // The value 0 is left out when build feature 2 is on and duplex is locked, so a locked driver
    // lists binding types alone.
    if (!(build_feature(ctx, 2) && OptIsDuplexLocked(ctx))) list.push(0);
    if (id == 103) {
        ValueTrial trial(ctx);
        if (trial.copy == nullptr) return -1;
        // Duplex is switched on inside the trial because the allowed types depend on it. The
        // previous setting returns when the trial's scope closes, before the answer is written.
        OptSetItemValue(ctx, ITEM_qdmFuncSelectDuplex, 1);
        // The unbounded capacity is harmless here because append_enum allocates by the count of
        // the same listing. Its answer is not used: an empty listing adds nothing, and lost memory
        // is kept in the list's failed flag.
        append_enum(&list, [&](uint32_t* o) { return ApiListAllowedValues(ctx, o, API_CAPS_UNBOUNDED, ITEM_qdmDuplexType); });
    } else {
        append_enum(&list, [&](uint32_t* o) { return OptEnumChoiceValues(ctx, o, ITEM_qdmDuplexType); });
    }
    return put_list(list, buf, capacity);
}

int caps_nup_types(DriverContext* ctx, uint32_t, void* buf, int32_t capacity) {
    U32List list;
    ValueTrial trial(ctx);
    if (trial.copy == nullptr) return -1;
    // The types allowed under the present settings come first. If kind 9 is accepted by the check,
    // it is set and its enabled types follow; the lists are joined without removing duplicates.
    append_enum(&list, [&](uint32_t* o) { return ApiListAllowedValues(ctx, o, API_CAPS_UNBOUNDED, ITEM_qdmNUPType); });
    if (OptCheckItemValue(ITEM_qdmNUPPOSTKind, 9, ctx) == 1) {
        OptSetItemValue(ctx, ITEM_qdmNUPPOSTKind, 9);
        append_enum(&list, [&](uint32_t* o) { return OptEnumChoiceValues(ctx, o, ITEM_qdmNUPType); });
    }
    return put_list(list, buf, capacity);
}

int caps_nup_layouts(DriverContext* ctx, uint32_t, void* buf, int32_t capacity) {
    U32List list, kinds;
    // As with binding types, 0 heads the list unless the kind is locked. This runs before the
    // trial and reads the session's real settings.
    if (!(build_feature(ctx, 2) && OptIsNupKindLocked(ctx))) list.push(0);
    ValueTrial trial(ctx);
    if (trial.copy == nullptr) return -1;
    // The kinds are gathered completely before the loop, since the loop changes that very item and
    // could otherwise disturb the enumeration it walks.
    append_enum(&kinds, [&](uint32_t* o) { return OptEnumChoiceValues(ctx, o, ITEM_qdmNUPPOSTKind); });
    for (int32_t i = 0; i < kinds.n; ++i) {
        // Each kind is set in turn and the types enabled under it are appended. Two kinds with {2,
        // 4} and {4, 9} give 2, 4, 4, 9, so a value may occur more than once.
        OptSetItemValue(ctx, ITEM_qdmNUPPOSTKind, kinds.v[i]);
        append_enum(&list, [&](uint32_t* o) { return OptEnumChoiceValues(ctx, o, ITEM_qdmNUPType); });
    }
    // A shortened list of kinds would leave out types unnoticed, so its failure is merged into the
    // answer's list.
    list.failed = list.failed || kinds.failed;
    return put_list(list, buf, capacity);
}

int caps_colours(DriverContext* ctx, uint32_t, void* buf, int32_t capacity) {
    // Colour values are listed when capability 8 does not answer 0, which brings its colour lock
    // test into this list as well.
    if (ApiAskCaps(ctx, 8, nullptr, 0) == 0) return 0;
    return ApiListAllowedValues(ctx, static_cast<uint32_t*>(buf), capacity, ITEM_dmColor);
}

int caps_corner_positions(DriverContext* ctx, uint32_t, void* buf, int32_t capacity) {
    if (ApiAskCaps(ctx, 108, nullptr, 0) == 0) return 0;
    const int n = ApiListChoiceValuesOfItem(ctx, static_cast<uint32_t*>(buf), capacity, ITEM_qdmCornerPosi);
    // Once corner stapling is offered, a failed position listing counts as no positions and leaves
    // no error.
    return n < 0 ? 0 : n;
}

int caps_margin_overlap(DriverContext* ctx, uint32_t, void*, int32_t) {
    if (ApiAskCaps(ctx, 108, nullptr, 0) == 0) return 0;
    return offered(ctx, ITEM_qdmFuncSelectMarginOverlap) ? 1 : 0;
}

int caps_reduce_font(DriverContext* ctx, uint32_t, void*, int32_t) {
    // Two conditions: level 15 and the function switch. The level test avoids reading the INI on
    // lower levels.
    if (ApiGetCurrentLevel() < 15) return 0;
    return ApiTestFunc1Mask(ctx, API_FUNC1_PAGE_SEPARATION) ? 1 : 0;
}

int caps_folding_kinds(DriverContext* ctx, uint32_t, void*, int32_t) {
    if (!offered(ctx, ITEM_qdmFunc2SelectFolding)) return 0;
    // Any one of the three folding units being present gives 1, provided the folding function
    // itself is offered.
    for (uint16_t unit : {ITEM_qdmOutputOption3TypeFoldingPunch, ITEM_qdmOutputOption3TypeFoldingFan,
                          ITEM_qdmOutputOption3TypeFoldingFolder})
        if (item(ctx, unit) != 0) return 1;
    return 0;
}

// 271 (the lists' qdmUserPrintMacro values) and 272 (their names).
int caps_quality_lists(DriverContext* ctx, uint32_t id, void* buf, int32_t capacity) {
    // When the feature has no open control, the stored lists are ignored and the answer holds just
    // the interface's own list, so n is 1.
    const int32_t stored = ApiIsFeatureUsable(ctx, ITEM_qdmUserPrintMacro) ? StgGetQualityCount(ctx) : 0;
    const int32_t n = 1 + (stored > 0 ? stored : 0);
    if (buf == nullptr) return n;
    UndoBracket undo(ctx);
    if (id == 271) {
        U32List list;
        list.push(kApiQualityList);
        for (int32_t i = 0; i < stored; ++i) {
            // The import overwrites the quality items in the context, and the list's value is then
            // read from there. The undo level above takes these imports back.
            StgImportQualityByIndex(ctx, i);
            list.push(static_cast<uint32_t>(item(ctx, ITEM_qdmUserPrintMacro)));
        }
        return put_list(list, buf, capacity);
    }
    // The values first, then each list's name under its own import.
    U32List values;
    values.push(kApiQualityList);
    for (int32_t i = 0; i < stored; ++i) {
        StgImportQualityByIndex(ctx, i);
        values.push(static_cast<uint32_t>(item(ctx, ITEM_qdmUserPrintMacro)));
    }
    // Checked before the first slot is written, so lost memory does not leave a partly filled
    // buffer.
    if (values.failed) return -1;
    char* out = static_cast<char*>(buf);
    const ItemRecord* nameItem = OptFindItem(ctx, ITEM_wdmUserSetName);
    for (int32_t i = 0; i < values.n && i < capacity; ++i) {
        const uint32_t v = values.v[i];
        // The value is turned back into the index it is stored under: 33 gives 33 - 32 = 1, while
        // the interface's list, 160, is imported as 128.
        StgImportQualityByIndex(ctx, v == kApiQualityList ? static_cast<int32_t>(kApiQualityImport)
                                                          : static_cast<int32_t>(v) - static_cast<int32_t>(kQualityListOffset));
        WCHAR wide[CONTEXT_TEXT_BUFFER_CCH] = {};
        if (nameItem != nullptr) OptGetItemText(ctx, nameItem, wide);
        // Within the item's width of 33 bytes, then into the 64-byte slot.
        char narrow[33];
        // At most 32 bytes of name and a terminator remain. The slot is cleared first, so the 31
        // bytes behind the copied 33 are zero.
        if (!ApiWideToAnsiSlot(narrow, sizeof narrow, wide)) return -1;
        std::memset(out + static_cast<size_t>(i) * kNameSlot, 0, kNameSlot);
        std::memcpy(out + static_cast<size_t>(i) * kNameSlot, narrow, sizeof narrow);
    }
    return n;
}

constexpr uint16_t kPrintQualityDialog = 1006;
constexpr uint16_t kUserOthersDialog = 1029;

// Finds where toner save can be operated. The print quality dialog is asked first and wins when
// both carry the control; 0 means neither does.
uint16_t toner_save_dialog(DriverContext* ctx) {
    if (ApiIsFeatureOnDialog(ctx, ITEM_qdmFuncSelectTonerSave, kPrintQualityDialog)) return kPrintQualityDialog;
    if (ApiIsFeatureOnDialog(ctx, ITEM_qdmFuncSelectTonerSave, kUserOthersDialog)) return kUserOthersDialog;
    return 0;
}

int caps_toner_save(DriverContext* ctx, uint32_t, void*, int32_t) {
    const uint16_t dialog = toner_save_dialog(ctx);
    // Reports the place and not just the presence: 1 for the print quality dialog, 2 for the other
    // one, 0 for none.
    return dialog == kPrintQualityDialog ? 1 : dialog == kUserOthersDialog ? 2 : 0;
}

int caps_toner_save_values(DriverContext* ctx, uint32_t, void* buf, int32_t capacity) {
    const uint16_t dialog = toner_save_dialog(ctx);
    if (dialog == 0) return 0;
    // The full choice list is given when the value has its own control on the same dialog as the
    // switch. Otherwise the current value is the single entry, so the answer is 1.
    if (ApiIsFeatureOnDialog(ctx, ITEM_qdmTonerSave, dialog))
        return ApiListChoiceValuesOfItem(ctx, static_cast<uint32_t*>(buf), capacity, ITEM_qdmTonerSave);
    U32List list;
    list.push(static_cast<uint32_t>(item(ctx, ITEM_qdmTonerSave)));
    return put_list(list, buf, capacity);
}

int caps_colour_matching(DriverContext* ctx, uint32_t, void*, int32_t) {
    const int64_t os = item(ctx, ITEM_qdmOSKind);
    // Operating-system kinds 0 and 1 answer 0 whatever the model offers.
    return os != 0 && os != 1 && OptHasFeature(ctx, 0, ITEM_qdmColorMatching) ? 1 : 0;
}

int caps_icm_lists(DriverContext* ctx, uint32_t id, void* buf, int32_t capacity) {
    if (ApiAskCaps(ctx, 276, nullptr, 0) == 0) return 0;
    if (id == 279) return ApiListChoiceNamesOfItem(ctx, static_cast<char*>(buf), capacity, ITEM_qdmICMIntent, kNameSlot, 1);
    // Ids 277 and 278 differ on failure: the type listing turns -1 into 0, the intent listing
    // passes it on with its error.
    const int n = ApiListChoiceValuesOfItem(ctx, static_cast<uint32_t*>(buf), capacity, id == 277 ? ITEM_qdmICMType : ITEM_qdmICMIntent);
    return id == 277 && n < 0 ? 0 : n;
}

int32_t cmm_count(DriverContext* ctx) {
    // A negative count would shrink the sum of modes and profiles in caps_cmm, so it is treated as
    // no profiles.
    const int32_t n = ApiGetCmmEntryCount(ctx);
    return n > 0 ? n : 0;
}

// 281 (modes, then 200 + i per profile) and 282 (their names).
int caps_cmm(DriverContext* ctx, uint32_t id, void* buf, int32_t capacity) {
    const int32_t profiles = cmm_count(ctx);
    if (id == 281) {
        U32List list;
        {
            AdjustModeTrial trial(ctx);
            if (trial.copy == nullptr) return -1;
            // A failed mode enumeration empties the list and the profiles are still listed. Lost
            // memory is different: it has marked the list failed, so put_list answers -1.
            if (append_enum(&list, [&](uint32_t* o) { return OptEnumChoiceValues(ctx, o, ITEM_qdmColorMatchingMode); }) < 0)
                list.n = 0;
        }
        // Two profiles append 200 and 201 after the modes. Capability 282 puts the names in the
        // same order.
        for (int32_t i = 0; i < profiles; ++i) list.push(kCmmProfileBase + static_cast<uint32_t>(i));
        return put_list(list, buf, capacity);
    }
    int modes = 0;
    {
        AdjustModeTrial trial(ctx);
        if (trial.copy == nullptr) return -1;
        // The mode names are written directly to the start of buf while the trial is active,
        // because the enumerated modes depend on qdmAdjustMode, as in capability 281.
        modes = ApiListChoiceNamesOfItem(ctx, static_cast<char*>(buf), capacity, ITEM_qdmColorMatchingMode, kNameSlot, 1);
    }
    if (modes < 0) modes = 0;
    const int n = modes + profiles;
    // A count query and a call without profiles are finished here, before an undo level is opened.
    if (buf == nullptr || profiles == 0) return n;
    // The profile names, each entry loaded into its items inside an undo level.
    char* out = static_cast<char*>(buf);
    UndoBracket undo(ctx);
    // Profile names follow the mode names. With 3 modes, 2 profiles and capacity 4, profile 0 goes
    // to slot 3, profile 1 is not written and the answer is 5.
    for (int32_t i = 0; i < profiles && modes + i < capacity; ++i) {
        WCHAR wide[kNameSlot] = {};  // at most 63 characters
        ApiGetCmmEntryName(ctx, i, wide, static_cast<int32_t>(kNameSlot));
        if (!ApiWideToAnsiSlot(out + static_cast<size_t>(modes + i) * kNameSlot, kNameSlot, wide)) return -1;
    }
    return n;
}

// A new row may need partners: caps_simple and caps_margin look the id up in kSimple and kMargins
// and answer -1 without it, and a capability that fills a buffer needs a kForms row or it is
// reported as a plain value.
const ApiCapsEntry kEntries[] = {
    // id, handler
    {1, caps_simple},          {2, caps_simple},           {3, caps_names_allowed},   {4, caps_simple},
    {5, caps_names_allowed},   {6, caps_simple},           {7, caps_names_allowed},   {8, caps_colour},
    {9, caps_landscape},       {10, caps_paper_codes},     {11, caps_paper_names},    {12, caps_paper_sizes},
    {13, caps_paper_extent16}, {14, caps_paper_extent16},  {15, caps_simple},         {16, caps_names_allowed},
    {17, caps_max_copies},     {18, caps_print_methods},   {19, caps_scale_types},    {20, caps_scale_range},
    {21, caps_scale_range},    {22, caps_collation},       {23, caps_mark_trays},     {24, caps_simple},
    {25, caps_duplex},         {26, caps_margin},          {27, caps_margin},         {28, caps_margin},
    {29, caps_margin},         {30, caps_stamp_kinds},     {31, caps_simple},         {32, caps_stamps},
    {33, caps_stamps},         {34, caps_shift_margins},   {35, caps_margin},         {36, caps_margin},
    {37, caps_margin},         {38, caps_margin},          {39, caps_simple},         {40, caps_simple},
    {41, caps_simple},         {42, caps_simple},          {43, caps_simple},         {44, caps_simple},
    {45, caps_emulations},     {46, caps_simple},          {47, caps_simple},         {48, caps_simple},
    {49, caps_job_binding},    {50, caps_simple},          {51, caps_simple},         {52, caps_simple},
    {53, caps_simple},         {54, caps_resolutions},     {55, caps_simple},         {56, caps_mark_papers},
    {57, caps_func1_bit2},     {60, caps_simple},          {61, caps_colour_modes},   {62, caps_simple},
    {63, caps_simple},         {64, caps_simple},          {65, caps_simple},         {66, caps_finisher_positions},
    {67, caps_finisher_positions}, {69, caps_simple},      {70, caps_simple},         {71, caps_simple},
    {72, caps_simple},         {73, caps_simple},          {74, caps_simple},         {75, caps_folding},
    {76, caps_separation_cycle}, {77, caps_two_plane},     {78, caps_simple},         {79, caps_simple},
    {80, caps_simple},         {81, caps_simple},          {82, caps_authentication}, {83, caps_text_length},
    {84, caps_simple},         {85, caps_presets},         {86, caps_preset_names},   {87, caps_simple},
    {88, caps_simple},         {89, caps_authentication_mode}, {90, caps_text_length}, {91, caps_text_length},
    {92, caps_authentication_modes}, {93, caps_load_share}, {94, caps_simple},        {95, caps_simple},
    {96, caps_simple},         {97, caps_simple},          {98, caps_insert_media},   {99, caps_simple},
    {100, caps_chapter_max},   {101, caps_simple},         {102, caps_simple},        {103, caps_binding_types},
    {104, caps_binding_types}, {105, caps_nup_types},      {106, caps_nup_layouts},   {107, caps_colours},
    {108, caps_simple},        {109, caps_corner_positions}, {110, caps_margin_overlap}, {111, caps_simple},
    {112, caps_simple},        {113, caps_margin},         {114, caps_margin},        {115, caps_margin},
    {116, caps_margin},        {117, caps_simple},         {118, caps_reduce_font},   {119, caps_simple},
    {120, caps_simple},        {121, caps_simple},         {122, caps_simple},        {123, caps_simple},
    {124, caps_paper_extent32}, {125, caps_paper_extent32}, {126, caps_folding_kinds}, {127, caps_names_allowed},
    {257, caps_simple},        {258, caps_simple},         {259, caps_simple},        {260, caps_simple},
    {261, caps_simple},        {262, caps_simple},         {263, caps_simple},        {264, caps_simple},
    {265, caps_simple},        {266, caps_simple},         {267, caps_simple},        {268, caps_simple},
    {269, caps_simple},        {270, caps_simple},         {271, caps_quality_lists}, {272, caps_quality_lists},
    {273, caps_simple},        {274, caps_toner_save},     {275, caps_toner_save_values}, {276, caps_colour_matching},
    {277, caps_icm_lists},     {278, caps_icm_lists},      {279, caps_icm_lists},     {280, caps_simple},
    {281, caps_cmm},           {282, caps_cmm},            {API_CAPS_EXTRA_ID, caps_simple},
};

// Forms and entry sizes: {id, form, entry bytes}; ids not listed are values.
struct FormRow {
    uint32_t id;
    ApiCapsForm form;
    // Bytes per entry for lists and names, and 0 for the pair forms, whose size follows from the
    // form itself.
    uint32_t entryBytes;
};
// These sizes are promises about what the handlers write, such as 8 for the two numbers per paper
// of id 12 and 260 for the MAX_PATH slots of id 127. Change both sides together.
constexpr FormRow kForms[] = {
    {2, API_CAPS_FORM_LIST, 4},     {3, API_CAPS_FORM_NAMES, 24},   {4, API_CAPS_FORM_LIST, 4},
    {5, API_CAPS_FORM_NAMES, 64},   {6, API_CAPS_FORM_LIST, 4},     {7, API_CAPS_FORM_NAMES, 64},
    {10, API_CAPS_FORM_LIST, 4},    {11, API_CAPS_FORM_NAMES, 64},  {12, API_CAPS_FORM_LIST, 8},
    {13, API_CAPS_FORM_PAIR16, 0},  {14, API_CAPS_FORM_PAIR16, 0},  {15, API_CAPS_FORM_LIST, 4},
    {16, API_CAPS_FORM_NAMES, 64},  {18, API_CAPS_FORM_LIST, 4},    {20, API_CAPS_FORM_PAIR16, 0},
    {21, API_CAPS_FORM_PAIR16, 0},  {30, API_CAPS_FORM_LIST, 4},    {32, API_CAPS_FORM_LIST, 4},
    {33, API_CAPS_FORM_NAMES, 64},  {39, API_CAPS_FORM_LIST, 4},    {40, API_CAPS_FORM_LIST, 4},
    {41, API_CAPS_FORM_LIST, 4},    {45, API_CAPS_FORM_LIST, 4},    {47, API_CAPS_FORM_LIST, 4},
    {54, API_CAPS_FORM_LIST, 4},    {56, API_CAPS_FORM_LIST, 4},    {61, API_CAPS_FORM_LIST, 4},
    {66, API_CAPS_FORM_LIST, 4},    {67, API_CAPS_FORM_LIST, 4},    {75, API_CAPS_FORM_LIST, 4},
    {77, API_CAPS_FORM_LIST, 4},    {85, API_CAPS_FORM_LIST, 4},    {86, API_CAPS_FORM_NAMES, 64},
    {92, API_CAPS_FORM_LIST, 4},    {93, API_CAPS_FORM_LIST, 4},    {103, API_CAPS_FORM_LIST, 4},
    {104, API_CAPS_FORM_LIST, 4},   {105, API_CAPS_FORM_LIST, 4},   {106, API_CAPS_FORM_LIST, 4},
    {107, API_CAPS_FORM_LIST, 4},   {109, API_CAPS_FORM_LIST, 4},   {124, API_CAPS_FORM_PAIR32, 0},
    {125, API_CAPS_FORM_PAIR32, 0}, {127, API_CAPS_FORM_NAMES, 260}, {266, API_CAPS_FORM_LIST, 4},
    {267, API_CAPS_FORM_NAMES, 64}, {268, API_CAPS_FORM_LIST, 4},   {269, API_CAPS_FORM_NAMES, 64},
    {271, API_CAPS_FORM_LIST, 4},   {272, API_CAPS_FORM_NAMES, 64}, {275, API_CAPS_FORM_LIST, 4},
    {277, API_CAPS_FORM_LIST, 4},   {278, API_CAPS_FORM_LIST, 4},   {279, API_CAPS_FORM_NAMES, 64},
    {281, API_CAPS_FORM_LIST, 4},   {282, API_CAPS_FORM_NAMES, 64},
};

// Capabilities answered 0 without their handler inside a terminal-server session.
bool refused_on_terminal_server(uint32_t id) { return (id >= 49 && id <= 53) || (id >= 121 && id <= 123); }

// Capabilities gated on the usability of their row's primary item.
bool feature_gated(uint32_t id) {
    // For these ids ApiGetOneCaps answers 0 without calling the handler when the row's primary
    // item has no open control. Ids 262 to 269 form the one continuous range, both ends included.
    switch (id) {
    case 8: case 55: case 61: case 64: case 65: case 70: case 72: case 75: case 126: return true;
    default: return id >= 262 && id <= 269;
    }
}

}  // namespace

// Hands out the static table itself, so the caller must not free it; count is written
// unconditionally and may not be null.
const ApiCapsEntry* ApiCapsEntries(size_t* count) {
    *count = std::size(kEntries);
    return kEntries;
}

ApiCapsForm ApiGetCapsForm(uint32_t id, uint32_t* entryBytes) {
    if (entryBytes != nullptr) *entryBytes = 0;
    bool known = false;
    // Registration is checked against kEntries first, which separates an unknown id, FORM_NONE,
    // from a known one without a form row, FORM_VALUE. In both cases the entry size stays 0.
    for (const ApiCapsEntry& e : kEntries) known = known || e.id == id;
    if (!known) return API_CAPS_FORM_NONE;
    for (const FormRow& f : kForms)
        if (f.id == id) {
            if (entryBytes != nullptr) *entryBytes = f.entryBytes;
            return f.form;
        }
    return API_CAPS_FORM_VALUE;
}

// Runs one handler with the printer reopened, the two gates applied and the stored error managed.
// Handlers reach it again through ApiAskCaps, so calls nest and each level keeps its own printer
// handle and previous error in locals.
int ApiGetOneCaps(DriverContext* ctx, uint32_t id, void* buf, int32_t capacity) {
    const ApiCommandRow* row = ApiFindCapsRow(id);
    // An unknown, disabled or handlerless row answers 0 and changes no error, unlike a failure,
    // which is -1.
    if (ctx == nullptr || row == nullptr || !row->enabled || row->caps == nullptr) return 0;
    // Remembered before the reopen and given to ApiClosePrinter at the end, so the paths after a
    // successful reopen must not return early.
    const HANDLE outer = ctx->printer;
    HANDLE printer = nullptr;
    if (!ApiReopenPrinter(ctx, &printer, nullptr)) {
        ApiSetLastError(ctx, QUMA_ERR_PRINTER);
        return -1;
    }
    int rc = 0;
    if (feature_gated(id) && !ApiIsFeatureUsable(ctx, row->primaryItem)) {
        rc = 0;
    } else if (refused_on_terminal_server(id) && ApiIsTerminalServerSession(ctx)) {
        rc = 0;
    } else {
        const ApiSession* session = OptGetApiSession(ctx);
        const int32_t before = session != nullptr ? session->lastError : 0;
        // The general error is stored in advance, so a handler that simply answers -1 leaves a
        // meaningful code, and one with a better reason can overwrite it.
        ApiSetLastError(ctx, QUMA_ERR_PRINTER);
        // Negative capacities become 0, so handlers can compare indexes with capacity and fall
        // back to counting without writing.
        rc = row->caps(ctx, id, buf, capacity < 0 ? 0 : capacity);
        // Any answer but -1 brings the earlier error back. In a nested call that earlier error is
        // the outer call's advance setting, so a later failure of the outer handler is still
        // reported.
        if (rc != -1) ApiSetLastError(ctx, before);
    }
    ApiClosePrinter(ctx, printer, outer);
    return rc;
}

// Adds the support test to ApiGetOneCaps. Handlers use it for their prerequisites, so an
// unsupported prerequisite reads as 0 and closes the dependent capability.
int ApiAskCaps(DriverContext* ctx, uint32_t id, void* buf, int32_t capacity) {
    if (!ApiIsSupported(API_WHICH_CAPS, id)) return 0;
    return ApiGetOneCaps(ctx, id, buf, capacity);
}

BOOL ApiCapsOffered(DriverContext* ctx, uint32_t id) {
    // Asks with no buffer, so for list capabilities the count decides: an empty list and a failure
    // are both not offered. The handler really runs, including the lasting item changes of
    // capability 18.
    const int answer = ApiAskCaps(ctx, id, nullptr, 0);
    return answer != -1 && answer != 0;
}

// Answers 1 when value is in the list, 0 when it is not and -1 on failure. It is meant for
// capabilities with 4-byte entries: the buffer has count * 4 bytes, too little for names or paper
// sizes.
int ApiCapsListHas(DriverContext* ctx, uint32_t id, uint32_t value) {
    const int count = ApiAskCaps(ctx, id, nullptr, 0);
    if (count < 0) return -1;  // the capability failed: its error stays stored
    if (count == 0) return 0;
    uint32_t* list = static_cast<uint32_t*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(count) * sizeof(uint32_t)));
    if (list == nullptr) {
        // Stored by hand because this allocation happens outside ApiGetOneCaps, whose successful
        // count query has just restored the earlier error.
        ApiSetLastError(ctx, QUMA_ERR_PRINTER);
        return -1;
    }
    const int written = ApiAskCaps(ctx, id, list, count);
    int found = written < 0 ? -1 : 0;  // the second answer failed: no list either
    // Bounded by both counts, since a second answer may be larger than the buffer or smaller than
    // the first count. The loop ends at the first match.
    for (int i = 0; i < written && i < count && !found; ++i) found = list[i] == value;
    GlobalFree(list);
    return found;
}
