// The texts of the PJL command base: the current state of a handle's slots
// as lines, the change lines against the agreed base, the merged new base,
// the derived FORCEFEED line, and the value lists with their trials.
//
// Trials and clamps change the context only for the moment: the device-mode
// section and the working values (section 3) of the value block are copied
// before and put back after, with the slot table.

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "api.h"
#include "model/mdl_cond_lists.h"
#include "model/mdl_eval.h"
#include "model/mdl_features.h"
#include "model/mdl_image.h"
#include "model/mdl_query.h"
#include "option/opt_checks.h"
#include "option/opt_undo.h"

namespace {

// Indexed by the answer of force_feed_index, so the order must stay in step with its 0, 1 and 2.
// ApiListPjlValues also walks exactly these three entries.
const char* const kForceFeedNames[3] = {"SEF", "LEF", "ALL"};
constexpr const char* kForceFeedVariable = "FORCEFEED";

// The value block parts a trial may change, with the slot table.
struct PjlSnapshot {
    // Each pointer is null or a GlobalAlloc block that the snapshot owns until end_snapshot frees
    // it.
    uint8_t* devmode = nullptr;
    uint8_t* work = nullptr;
    // The two slot parts stay null when the caller did not ask for slots, and end_snapshot then
    // leaves the handle's slot table alone.
    uint8_t* flags = nullptr;
    int32_t* values = nullptr;
};

// Allocates every part before copying anything. On false some parts may already be allocated, so
// the caller must still run end_snapshot, with restore off because nothing was copied. Without
// slots only h->context is read, which lets ApiClampPjlNumber pass a bare handle.
bool take_snapshot(ExcHandle* h, PjlSnapshot* s, bool slots) {
    DriverContext* ctx = h->context;
    s->devmode = static_cast<uint8_t*>(GlobalAlloc(GPTR, OptGetDevmodeSize()));
    s->work = static_cast<uint8_t*>(GlobalAlloc(GPTR, OptGetSection3Size()));
    if (slots) {
        s->flags = static_cast<uint8_t*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(h->slotCount)));
        s->values = static_cast<int32_t*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(h->slotCount) * sizeof(int32_t)));
    }
    if (s->devmode == nullptr || s->work == nullptr || (slots && (s->flags == nullptr || s->values == nullptr))) return false;
    std::memcpy(s->devmode, OptGetValueBlock(ctx), OptGetDevmodeSize());
    std::memcpy(s->work, OptGetSection3(ctx), OptGetSection3Size());
    if (slots) {
        std::memcpy(s->flags, h->slotFlags, static_cast<size_t>(h->slotCount));
        std::memcpy(s->values, h->slotValues, static_cast<size_t>(h->slotCount) * sizeof(int32_t));
    }
    return true;
}

// Puts a complete snapshot back (when restore) and frees it.
void end_snapshot(ExcHandle* h, PjlSnapshot* s, bool restore) {
    // Restoring needs a snapshot for which take_snapshot answered true: the device-mode and
    // working parts are copied back without a null check.
    if (restore) {
        DriverContext* ctx = h->context;
        std::memcpy(OptGetValueBlock(ctx), s->devmode, OptGetDevmodeSize());
        std::memcpy(OptGetSection3(ctx), s->work, OptGetSection3Size());
        if (s->flags != nullptr) std::memcpy(h->slotFlags, s->flags, static_cast<size_t>(h->slotCount));
        if (s->values != nullptr)
            std::memcpy(h->slotValues, s->values, static_cast<size_t>(h->slotCount) * sizeof(int32_t));
    }
    for (void* p : {static_cast<void*>(s->devmode), static_cast<void*>(s->work), static_cast<void*>(s->flags),
                    static_cast<void*>(s->values)})
        if (p != nullptr) GlobalFree(p);
    *s = PjlSnapshot{};
}

// The FORCEFEED index the triggers give: 0 SEF, 1 LEF, 2 ALL; -1 while neither trigger slot is flagged.
int force_feed_index(ExcHandle* h) {
    if (!ApiPjlSlotFlagged(h, ITEM_qdmFuncSelectStaple) && !ApiPjlSlotFlagged(h, ITEM_qdmFuncSelectPunch)) return -1;
    // The order decides: when both conditions hold, the first one wins and the answer is 0. ALL is
    // what remains when neither holds.
    if (MdlCondForceFeedPort(h->context)) return 0;
    if (MdlCondForceFeedLand(h->context)) return 1;
    return 2;
}

// The name and value of the update line's first line, when it parses.
bool update_line(const char* update, char* name, char* value) {
    // Only a complete line with its CR LF counts; empty text parses as 0 and a grammar error as
    // -1, both false here. With a null update name and value are not written at all, so callers
    // must test the answer before reading them.
    return update != nullptr && ApiParsePjlLine(update, name, value) > 0;
}

// Builds the line from the model: command prefix, formatted value, command suffix. The line's
// shape therefore comes from the model's texts and not from PjlTextAppendLine, and ApiDiffPjlLines
// stops reading at the first line that ApiParsePjlLine cannot parse.
void write_model_line(PjlTextBuffer* buf, ExcHandle* h, const PjlVarRow* row, int32_t value) {
    const ModelNode* node = ApiFindModelNodeForItem(h->context, static_cast<uint32_t>(row->item), static_cast<uint32_t>(row->variant));
    if (node == nullptr) return;
    char text[1300];
    const int32_t n = ApiFormatNodeValue(h->context, node, value, row->valueType, sizeof text, text);
    // A length above the buffer size means there is no usable text. Leaving before the first
    // append keeps a half-written line out of the buffer.
    if (n <= 0 || n > static_cast<int32_t>(sizeof text)) return;
    const uint8_t* cmds = MdlReadRef(node, MDL_NODE_COMMANDS);
    // A node without commands gives null here, which PjlTextAppend accepts and adds nothing for.
    PjlTextAppend(buf, cmds != nullptr ? reinterpret_cast<const char*>(MdlReadRef(cmds, MDL_CMDS_PREFIX)) : nullptr);
    PjlTextAppend(buf, text);
    PjlTextAppend(buf, cmds != nullptr ? reinterpret_cast<const char*>(MdlReadRef(cmds, MDL_CMDS_SUFFIX)) : nullptr);
}

// Writes the variable's own line, then the extra lines tied to the value it shows. The value row
// is found by its text, not its number, so when several rows share a text only the first one's
// extra lines are written.
void write_list_line(PjlTextBuffer* buf, ExcHandle* h, const PjlVarRow* row, int32_t value) {
    char text[PJL_TOKEN_BYTES];
    const int32_t n = ApiFormatListValue(h, row, value, sizeof text, text);
    if (n <= 0 || n > static_cast<int32_t>(sizeof text)) return;
    PjlTextAppendLine(buf, row->name, text);
    int32_t count = 0;
    const PjlValueRow* rows = ApiPjlRows(row, &count);
    for (int32_t i = 0; i < count; ++i) {
        if (std::strcmp(rows[i].text, text) != 0) continue;
        for (const PjlExtraLine* e = rows[i].extra; e != nullptr; e = e->next)
            if (e->name != nullptr && e->value != nullptr) PjlTextAppendLine(buf, e->name, e->value);
        break;
    }
}

}  // namespace

// ---------------------------------------------------------------- current state, diff, merge

int ApiWritePjlState(PjlTextBuffer* buf, ExcHandle* h) {
    // Slot ids run from 1 to slotCount inclusive. Each flagged slot leads to a variable row,
    // directly or through a redirect, and each row is written at most once even when several slots
    // lead to it.
    if (h == nullptr || h->slotFlags == nullptr) return -1;
    const PjlVarTable* table = OptGetPjlVariableTable(h->context);
    bool written[PJL_VARIABLE_COUNT] = {};
    for (uint32_t item = 1; item <= static_cast<uint32_t>(h->slotCount); ++item) {
        if (!ApiPjlSlotFlagged(h, item)) continue;
        uint32_t source = item;
        const PjlVarRow* row = ApiFindPjlRowByItem(item, PJL_OP_UPDATE, h->context);
        if (row == nullptr) {
            const PjlItemRedirect* r = OptGetPjlItemRedirects();
            // The search ends at the first redirect whose target has a row. source then names that
            // target, and the value below is read from its slot instead of the flagged one.
            for (int32_t i = 0; i < OptGetPjlItemRedirectCount() && row == nullptr; ++i)
                if (r[i].item == item) {
                    source = r[i].viaItem;
                    row = ApiFindPjlRowByItem(source, PJL_OP_UPDATE, h->context);
                }
        }
        if (row == nullptr) continue;
        // The row's position in the table is its index into written; the range test keeps a row
        // beyond PJL_VARIABLE_COUNT from writing outside that array.
        const ptrdiff_t index = row - table->rows;
        if (index < 0 || index >= PJL_VARIABLE_COUNT || written[index]) continue;
        written[index] = true;
        const int32_t value = ApiPjlSlotValue(h, source);
        if (row->classFlags & PJL_CLASS_MODEL)
            write_model_line(buf, h, row, value);
        else
            write_list_line(buf, h, row, value);
    }
    // failed stays set once an append fails and later appends are refused, so one test at the end
    // covers all the lines.
    return buf->failed ? -1 : 0;
}

// Writes the lines the sender of update does not yet know. With base A=1 and current A=2, an
// update A=2 gives nothing, while no update or an update A=3 gives A=2. With base and current both
// A=1, an update A=2 gives A=1, which tells the sender that the value did not take.
int ApiDiffPjlLines(PjlTextBuffer* buf, const char* base, const char* current, const char* update) {
    if (base == nullptr || base[0] == 0 || current == nullptr) return 0;
    char n[PJL_TOKEN_BYTES], v[PJL_TOKEN_BYTES], b[PJL_TOKEN_BYTES], un[PJL_TOKEN_BYTES], uv[PJL_TOKEN_BYTES];
    // An update with an empty value counts as no update here, unlike in ApiMergePjlBase.
    const bool haveUpdate = update_line(update, un, uv) && uv[0] != 0;
    for (const char* p = current;;) {
        const int used = ApiParsePjlLine(p, n, v);
        if (used <= 0) break;
        p += used;
        pjl_find_line(base, n, b);
        // pjl_find_line leaves b empty both for a missing name and for an empty value, so
        // variables the base does not hold with a value are never reported.
        if (b[0] == 0) continue;
        const bool u = haveUpdate && std::strcmp(un, n) == 0;
        const bool moved = std::strcmp(v, b) != 0;
        if ((moved && !(u && std::strcmp(uv, v) == 0)) || (!moved && u && std::strcmp(uv, v) != 0))
            PjlTextAppendLine(buf, n, v);
    }
    return buf->failed ? -1 : 0;
}

// The names and their order come from the old base; a variable found only in current is not added.
// The value comes from current if it has the line, else from the update if it names the variable,
// else from the old base. Without a parsed update, or without an update row for the name, a line
// missing from current is dropped.
int ApiMergePjlBase(PjlTextBuffer* buf, ExcHandle* h, const char* base, const char* current, const char* update) {
    if (base == nullptr) return 0;
    char n[PJL_TOKEN_BYTES], o[PJL_TOKEN_BYTES], c[PJL_TOKEN_BYTES], un[PJL_TOKEN_BYTES], uv[PJL_TOKEN_BYTES];
    const bool haveUpdate = update_line(update, un, uv);
    for (const char* p = base;;) {
        const int used = ApiParsePjlLine(p, n, o);
        if (used <= 0) break;
        p += used;
        // Tests that the line is present, not that it has a value, so an empty current value still
        // replaces the old one.
        if (pjl_find_line(current, n, c))
            PjlTextAppendLine(buf, n, c);
        else if (haveUpdate && ApiFindPjlRow(h, n, PJL_OP_UPDATE) != nullptr)
            PjlTextAppendLine(buf, n, std::strcmp(un, n) == 0 ? uv : o);
    }
    return buf->failed ? -1 : 0;
}

// Answers 0 when the update itself names FORCEFEED, which makes ApiBuildPjlChange keep its base as
// it is, and 1 otherwise. The variable is derived from the triggers, so an update that differs
// from the base is answered with the base value. For other updates the derived line is written
// only when emit is set.
int ApiAppendForceFeed(PjlTextBuffer* buf, ExcHandle* h, const char* update, int emit) {
    char b[PJL_TOKEN_BYTES], un[PJL_TOKEN_BYTES], uv[PJL_TOKEN_BYTES];
    const int index = force_feed_index(h);
    // Both a flagged trigger slot and a FORCEFEED line in the base are needed; the variable is not
    // introduced to a base that lacks it.
    if (index < 0 || !pjl_find_line(h->baseText, kForceFeedVariable, b)) return 1;
    if (update_line(update, un, uv) && std::strcmp(un, kForceFeedVariable) == 0) {
        if (std::strcmp(uv, b) != 0) PjlTextAppendLine(buf, kForceFeedVariable, b);
        return 0;
    }
    if (emit) PjlTextAppendLine(buf, kForceFeedVariable, kForceFeedNames[index]);
    return 1;
}

// Answers 1 when h->changeText holds new lines, 0 when there is nothing to report and -1 on
// failure. The option refresh comes before the slot refresh, and both before the state is written,
// so that the lines show the settled values.
int ApiBuildPjlChange(ExcHandle* h, const char* update) {
    PjlTextBuffer current{}, change{}, merged{};
    int result = 0;
    OptRefreshAfterOptionChange(h->context);
    ApiRefreshPjlSlots(h);
    if (!PjlTextInit(&current) || !PjlTextInit(&change)) {
        PjlTextFree(&current);
        PjlTextFree(&change);
        return -1;
    }
    ApiWritePjlState(&current, h);
    ApiAppendForceFeed(&current, h, update, 1);
    ApiDiffPjlLines(&change, h->baseText, current.text, update);
    const int keep = ApiAppendForceFeed(&change, h, update, 0);
    if (change.length > 0) {
        ApiClearExcChange(h);
        if (change.failed) {
            result = -1;
        } else {
            // The handle takes over the buffer; clearing change.text keeps PjlTextFree below from
            // releasing it. The length counts the NUL: the 17 bytes of "@PJL SET A = 1 " with CR
            // LF give 18.
            h->changeText = change.text;
            h->changeLength = change.length + 1;
            change.text = nullptr;
            result = 1;
        }
    }
    if (keep != 0 && result != -1) {
        // The merge reads the old base, so that is freed only after the merge has succeeded. On
        // failure the old base stays.
        if (PjlTextInit(&merged) && ApiMergePjlBase(&merged, h, h->baseText, current.text, update) == 0) {
            if (h->baseText != nullptr) GlobalFree(h->baseText);
            h->baseText = nullptr;
            h->baseLength = 0;
            // An empty merge leaves the handle with no base, and from then on ApiDiffPjlLines
            // reports nothing and ApiTrialPjlValue refuses each value.
            if (merged.length > 0) {
                h->baseText = merged.text;
                h->baseLength = merged.length + 1;
                merged.text = nullptr;
            }
        }
        PjlTextFree(&merged);
    }
    PjlTextFree(&current);
    PjlTextFree(&change);
    return result;
}

// ---------------------------------------------------------------- value lists

BOOL ApiIsPjlValueTaken(ExcHandle* h, const PjlVarRow* row, const PjlValueRow* value) {
    // Sets the linked items and the row's own item together and only then checks them, so that the
    // rules judge the combination and not each item against the old settings. A failed snapshot
    // counts as refused.
    if (h == nullptr || h->context == nullptr || row == nullptr || value == nullptr) return FALSE;
    DriverContext* ctx = h->context;
    PjlSnapshot snap;
    if (!take_snapshot(h, &snap, false)) {
        end_snapshot(h, &snap, false);
        return FALSE;
    }
    auto mirrored = [](uint32_t id) { return id >= 1 && id <= PJL_MIRRORED_ITEM_MAX; };
    // The special variables keep their own codes in their items, which the
    // state lines map back: only what they link is asked.
    const uint32_t item = static_cast<uint32_t>(row->item);
    const bool own = (value->flags & PJL_VALUE_DEFAULT) == 0 && (row->classFlags & PJL_CLASS_SPECIAL) == 0 && mirrored(item);
    // Order matters when an item is set twice: a value's link overrides a row's link, and the
    // row's own item is set last.
    for (const PjlCondition* links : {row->links, value->links})
        for (const PjlCondition* c = links; c != nullptr; c = c->next)
            if (mirrored(c->itemId)) OptSetItemValue(ctx, static_cast<uint16_t>(c->itemId), c->value);
    if (own) OptSetItemValue(ctx, static_cast<uint16_t>(item), static_cast<int64_t>(value->value));
    // A switch (a Boolean feature) that the rules exclude as a whole, such
    // as duplex printing without the duplex unit, can only be off.
    auto switch_refused = [ctx](uint32_t id, int64_t v) {
        const ModelNode* node = v != 0 ? MdlGetActiveFeatureNode(id, ctx) : nullptr;
        return node != nullptr && MdlFeatureValueShape(MdlReadU16(node, MDL_NODE_TYPE)) == MDL_SHAPE_BOOLEAN &&
               MdlIsChoiceExcluded(node, 0, ctx) != 0;
    };
    // Ids outside the mirrored range were not set above and count as accepted.
    auto taken = [ctx, &mirrored, &switch_refused](uint32_t id, int64_t v) {
        return !mirrored(id) ||
               (OptCheckItemValue(static_cast<uint16_t>(id), static_cast<uint32_t>(v), ctx) != ITEM_CHECK_FAILED &&
                !switch_refused(id, v));
    };
    bool ok = !own || taken(item, static_cast<int64_t>(value->value));
    for (const PjlCondition* links : {row->links, value->links})
        for (const PjlCondition* c = links; ok && c != nullptr; c = c->next) ok = taken(c->itemId, c->value);
    end_snapshot(h, &snap, true);
    return ok ? TRUE : FALSE;
}

// Answers 1 when applying the value would yield exactly the expected line and disturb no other
// variable of the base. The expected line plays the update in ApiDiffPjlLines, so an empty diff
// means success: a second variable that moves, or a value that settles differently, leaves a line.
// Without a base the diff would be empty for any value, hence the first test.
int ApiTrialPjlValue(ExcHandle* h, const PjlVarRow* row, const PjlValueRow* value, const char* text) {
    if (h->baseText == nullptr || h->baseLength == 0 || !ApiIsPjlValueOffered(h->context, row, value)) return 0;
    // A value the model refuses is never applied (ApiApplyPjlValue), so it is not offered.
    if (!ApiIsPjlValueTaken(h, row, value)) return 0;
    PjlSnapshot snap;
    if (!take_snapshot(h, &snap, true)) {
        end_snapshot(h, &snap, false);
        return 0;
    }
    DriverContext* ctx = h->context;
    const uint32_t item = static_cast<uint32_t>(row->item);
    // A default value leaves the row's own item as it is and applies only the links.
    if ((value->flags & PJL_VALUE_DEFAULT) == 0) {
        if (item <= PJL_MIRRORED_ITEM_MAX) OptSetItemValue(ctx, static_cast<uint16_t>(item), static_cast<int64_t>(value->value));
        ApiSetPjlSlot(h, item, static_cast<int32_t>(value->value));
    }
    for (const PjlCondition* links : {row->links, value->links})
        for (const PjlCondition* c = links; c != nullptr; c = c->next) {
            // Items above the mirrored range live only in the slot table, so they skip the context
            // but still get their slot.
            if (c->itemId <= PJL_MIRRORED_ITEM_MAX) OptSetItemValue(ctx, c->itemId, c->value);
            ApiSetPjlSlot(h, c->itemId, static_cast<int32_t>(c->value));
        }
    PjlTextBuffer expected{}, state{}, diff{};
    int result = 0;
    if (PjlTextInit(&expected) && PjlTextInit(&state) && PjlTextInit(&diff)) {
        PjlTextAppendLine(&expected, row->name, text);
        // The slot holds a binding, which is converted and set as the duplex type before the
        // refresh, so that the refresh works from it.
        if ((row->classFlags & PJL_CLASS_BOOKLET) && ApiPjlSlotFlagged(h, ITEM_qdmDuplexType))
            OptSetItemValue(ctx, ITEM_qdmDuplexType, ApiBindingToDuplexType(h, ApiPjlSlotValue(h, ITEM_qdmDuplexType)));
        OptRefreshAfterOptionChange(ctx);
        ApiRefreshPjlSlots(h);
        ApiWritePjlState(&state, h);
        ApiDiffPjlLines(&diff, h->baseText, state.text, expected.text);
        // A failed buffer can also leave the diff empty, so all three must be intact before the
        // empty diff counts.
        result = !expected.failed && !state.failed && !diff.failed && diff.length == 0 ? 1 : 0;
    }
    PjlTextFree(&expected);
    PjlTextFree(&state);
    PjlTextFree(&diff);
    end_snapshot(h, &snap, true);
    return result;
}

// Own-list and model rows are clamped by setting the value, refreshing and reading back what was
// kept. Other number rows use their fixed limits: with 1 to 99, 0 becomes 1 and 120 becomes 99. A
// value with no limits to apply, or a failed snapshot, comes back unchanged.
int64_t ApiClampPjlNumber(DriverContext* ctx, const PjlVarRow* row, int64_t value) {
    if (row->classFlags & (PJL_CLASS_OWN_LIST | PJL_CLASS_MODEL)) {
        ExcHandle probe{};
        probe.context = ctx;
        PjlSnapshot snap;
        if (!take_snapshot(&probe, &snap, false)) {
            end_snapshot(&probe, &snap, false);
            return value;
        }
        const uint16_t item = static_cast<uint16_t>(row->item);
        if (row->classFlags & PJL_CLASS_MODEL)
            OptSetItemUiValueById(ctx, item, value);
        else
            OptSetItemValue(ctx, item, value);
        OptRefreshAfterOptionChange(ctx);
        // Must be read before the snapshot goes back, which would bring the old value with it.
        const int64_t kept = OptGetItemValue(ctx, item, nullptr);
        end_snapshot(&probe, &snap, true);
        return kept;
    }
    if (row->valueType == PJL_TYPE_NUMBER && row->values.numeric != nullptr) {
        const PjlNumericSpec* spec = row->values.numeric;
        if (value < spec->minimum) value = spec->minimum;
        if (value > spec->maximum) value = spec->maximum;
    }
    return value;
}

// Appends each text with its NUL and one more NUL after the last, so SEF, LEF and ALL take 13
// bytes. When no text qualifies nothing is added, not even the closing NUL.
int ApiListPjlValues(ExcHandle* h, const PjlVarRow* row, const char* name, int32_t checkAllowed, PjlTextBuffer* buf) {
    (void)name;
    DriverContext* ctx = h->context;
    const int32_t before = buf->length;
    // Each text once: rows that share a text (a value and its aliases) name it once.
    auto entry = [buf, before](const char* text) {
        // Walks only the texts added by this call, from before onward. buf->text is read afresh
        // each time because an append may move the buffer.
        for (int32_t at = before; buf->text != nullptr && at < buf->length;) {
            const char* listed = buf->text + at;
            if (std::strcmp(listed, text) == 0) return;
            at += static_cast<int32_t>(std::strlen(listed)) + 1;
        }
        PjlTextAppend(buf, text);
        // PjlTextAppend does not count its terminating NUL in length, so the separator has to be
        // appended as a byte of its own.
        PjlTextAppendByte(buf, 0);
    };
    if (row->classFlags == (PJL_CLASS_SPECIAL | PJL_CLASS_FORCEFEED)) {
        // With checkAllowed and no flagged trigger the index is -1, which matches no entry, and
        // the list stays empty.
        const int index = force_feed_index(h);
        for (int i = 0; i < 3; ++i)
            if (!checkAllowed || i == index) entry(kForceFeedNames[i]);
    } else if (row->classFlags & PJL_CLASS_OWN_LIST) {
        int32_t count = 0;
        const PjlValueRow* rows = ApiPjlRows(row, &count);
        for (int32_t i = 0; i < count; ++i) {
            const PjlValueRow& r = rows[i];
            if (!checkAllowed) {
                if (r.flags & PJL_VALUE_ALIAS) continue;
                if ((row->operations & PJL_OP_OPTION_LIST) && !OptEvalConditionList(ctx, r.condition)) continue;
                // With checkAllowed an alias is tried only if it carries a condition, and each
                // listed text has passed a full ApiTrialPjlValue.
                entry(r.text);
            } else if (((r.flags & PJL_VALUE_ALIAS) == 0 || r.condition != nullptr) && ApiTrialPjlValue(h, row, &r, r.text)) {
                entry(r.text);
            }
        }
    } else if (row->valueType == PJL_TYPE_NUMBER) {
        if (checkAllowed && row->values.numeric != nullptr && !OptEvalConditionList(ctx, row->values.numeric->condition))
            return 0;
        const ModelNode* node = ApiFindModelNodeForItem(ctx, static_cast<uint32_t>(row->item), static_cast<uint32_t>(row->variant));
        const uint8_t* range = node != nullptr && MdlFeatureValueShape(MdlReadU16(node, MDL_NODE_TYPE)) == MDL_SHAPE_NUMERIC
                                   ? MdlReadRef(node, MDL_NODE_VALUES)
                                   : nullptr;
        if (range == nullptr) return 0;
        int64_t values[3] = {MdlReadI32(range, MDL_NUM_MINIMUM), MdlReadI32(range, MDL_NUM_MAXIMUM),
                             MdlReadI16(range, offsetof(NumericRange, p3))};
        if (checkAllowed) {
            // Narrows both ends to what the current settings keep; the third value is listed as
            // the model gives it.
            values[0] = ApiClampPjlNumber(ctx, row, values[0]);
            values[1] = ApiClampPjlNumber(ctx, row, values[1]);
        }
        for (int64_t v : values) {
            char text[64];
            const int32_t n = ApiFormatNodeValue(ctx, node, v, PJL_TYPE_NUMBER, sizeof text, text);
            if (n > 0 && n <= static_cast<int32_t>(sizeof text)) entry(text);
        }
    }
    if (buf->length > before) PjlTextAppendByte(buf, 0);
    return buf->failed ? -1 : 0;
}
