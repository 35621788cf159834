// Lookups over the item table and the shared tables: items by id and symbol,
// symbols, enumerators (enumerator table before resource ids), messages,
// dialogs and controls, the model list, the per-context table copies and the
// small constant tables.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "opt_test_context.h"
#include "option/option.h"
#include "winbase_mem.h"

namespace {

// Null turns into the marker "<null>" because building a std::u16string from a null pointer is
// undefined. A missing name thus shows up as an ordinary mismatch in EXPECT_EQ, and an expected
// null can be written as the same marker.
std::u16string Text(const WCHAR* text) { return text != nullptr ? std::u16string(text) : std::u16string(u"<null>"); }

// GoogleTest builds a new fixture object for each TEST_F, so each test starts with its own
// context. What a test writes into its item or dialog rows does not carry over to the next one.
class OptLookup : public ::testing::Test {
protected:
    TestOptContext ctx_;
};

TEST_F(OptLookup, FindItemAnswersBothDenseRunsAndNullOutside) {
    ASSERT_NE(ctx_.get(), nullptr);
    struct Case {
        uint16_t id;
        int row;  // expected row index, -1 = null
    };
    // The ids form two runs that lie back to back in the rows. Ids 1 to 1555 sit at row id - 1,
    // and ids 10001 to 10434 sit at row id - 8446, so 10002 gives 1556 and 10434 gives 1988. The
    // null cases probe the edges of both runs, and 1989 and 1990 catch a lookup that takes a row
    // number for an id.
    const Case cases[] = {
        {1, 0},         {8, 7},        {1555, 1554},  {10001, 1555}, {10002, 1556}, {10434, 1988},
        {0, -1},        {1556, -1},    {1989, -1},    {1990, -1},    {10000, -1},   {10435, -1},
        {11544, -1},    {65535, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ItemRecord* item = OptFindItem(ctx_, c.id);
        if (c.row < 0) {
            EXPECT_EQ(item, nullptr);
        } else {
            // Addresses are compared, not contents: the lookup has to hand out the context's own
            // row, since callers change records through this pointer.
            EXPECT_EQ(item, &ctx_->items->rows[c.row]);
            // This stops the test before the next line would dereference a null item; the EXPECT
            // above only records the failure and goes on.
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->id, c.id);
        }
    }
    EXPECT_EQ(Text(OptGetItemName(ctx_, 1)), u"dmDeviceName");
    EXPECT_EQ(Text(OptGetItemName(ctx_, ITEM_qdmServerLogCode)), u"qdmServerLogCode");
    EXPECT_EQ(OptFindItem(nullptr, 1), nullptr);
}

TEST_F(OptLookup, FindItemSearchesTableThatIsNotDense) {
    // A hand-made table whose ids do not sit at their dense places: every id
    // goes through the search, and ids it lacks still answer null.
    ItemRecord rows[6] = {};
    // The ids ascend but miss their dense places. Id 3 would belong at row 2, which holds 9, while
    // 7 would belong at row 6 and 10002 at row 1556, both past the end of these six rows. A dense
    // guess therefore needs a bounds check and a check of the id found there.
    const uint16_t ids[6] = {3, 7, 9, 10002, 10010, 20000};
    for (int i = 0; i < 6; ++i) rows[i].id = ids[i];
    ItemTable table = {6, rows};
    // Everything except the item table stays zero, so the lookup may depend on nothing else in the
    // context.
    DriverContext ctx = {};
    ctx.items = &table;
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(ids[i]);
        EXPECT_EQ(OptFindItem(&ctx, ids[i]), &rows[i]);
    }
    // These ids lie below the first row, in the gaps and above the last row. Id 1 has row 0 as its
    // dense place, and that row holds id 3, so answering by position alone would return a wrong
    // record instead of null.
    for (uint16_t missing : {0, 1, 4, 6, 8, 10001, 10011, 65535}) {
        SCOPED_TRACE(missing);
        EXPECT_EQ(OptFindItem(&ctx, missing), nullptr);
    }
    // With a count of 0 the row pointer may be null, so the count has to be looked at before any
    // row is read.
    ItemTable empty = {0, nullptr};
    ctx.items = &empty;
    EXPECT_EQ(OptFindItem(&ctx, 3), nullptr);
}

TEST_F(OptLookup, FindItemBySymbolPrefersPrimarySymbolThenSymbolTable) {
    const SymbolEntry* control = OptFindSymbolByName("QPD_IDC_PRESET_CHOICE_PAPERSIZE");
    ASSERT_NE(control, nullptr);
    const SymbolEntry* plain = OptFindSymbolByName("QPD_PaperSize");  // names dmPaperSize, not its primary symbol
    ASSERT_NE(plain, nullptr);
    const SymbolEntry* message = OptFindSymbolByName("QPD_DuplexOnMessage");  // names no item
    ASSERT_NE(message, nullptr);
    // The cases below need this to hold: the control symbol is the one stored in the item's own
    // row, while the plain symbol reaches the same item only through its symbol table entry.
    ASSERT_EQ(OptFindItem(ctx_, ITEM_dmPaperSize)->symbol, control->symbol);

    struct Case {
        uint16_t symbol;
        uint16_t item;  // 0 = null
    };
    // Two different symbols must end at dmPaperSize, one by the row's symbol field and one by the
    // symbol table's item id. A symbol that exists but names no item answers null, just as the
    // unknown values 0 and 65535 do.
    const Case cases[] = {
        {control->symbol, ITEM_dmPaperSize}, {plain->symbol, ITEM_dmPaperSize}, {message->symbol, 0}, {0, 0},
        {65535, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        ItemRecord* item = OptFindItemBySymbol(ctx_, c.symbol);
        EXPECT_EQ(item, c.item == 0 ? nullptr : OptFindItem(ctx_, c.item));
    }
    EXPECT_EQ(OptFindItemBySymbol(nullptr, control->symbol), nullptr);

    // Every symbol answers the first row that carries it, as a walk of the
    // rows finds it, in the context's table and in a hand-made one.
    std::vector<ItemRecord> rows(3);
    // Rows 0 and 2 carry the same symbol, so row 0 has to win. Row 1 carries the plain symbol as
    // its primary one, so it must be answered directly, although the symbol table links that
    // symbol to dmPaperSize.
    rows[0].id = 1, rows[0].symbol = control->symbol;
    rows[1].id = 2, rows[1].symbol = plain->symbol;
    rows[2].id = 3, rows[2].symbol = control->symbol;
    // The table borrows the vector's storage, so the vector must not grow or go away while the
    // table is in use.
    ItemTable handMade = {3, rows.data()};
    DriverContext other = {};
    other.items = &handMade;
    for (DriverContext* c : {ctx_.get(), &other}) {
        // One flag for each 16-bit value, 65536 in all, so that symbol 65535 is still a valid
        // index.
        std::vector<bool> seen(UINT16_MAX + 1);
        for (uint16_t i = 0; i < c->items->count; ++i) {
            const uint64_t symbol = c->items->rows[i].symbol;
            // The order of the tests matters: the row's symbol is read as 64 bits, and the range
            // test must come before it is used as an index. Skipping symbols already seen leaves
            // just the first row of each symbol to be checked.
            if (symbol == 0 || symbol > UINT16_MAX || seen[symbol]) continue;
            seen[symbol] = true;
            ASSERT_EQ(OptFindItemBySymbol(c, static_cast<uint16_t>(symbol)), &c->items->rows[i]) << "symbol " << symbol;
        }
    }
}

TEST_F(OptLookup, ItemNamesAndSymbolNames) {
    struct Case {
        uint16_t id;
        const char16_t* name;  // null = no name
    };
    // Null has two causes here. Ids 704, 914, 1544 and 1555 lie inside the first dense run but
    // have no name, while 0 and 1556 have no row at all. Callers cannot tell the two apart from
    // the name alone.
    const Case cases[] = {
        {ITEM_dmDeviceName, u"dmDeviceName"}, {ITEM_dmPaperSize, u"dmPaperSize"},
        {704, nullptr}, {914, nullptr}, {1544, nullptr}, {1555, nullptr}, {1556, nullptr}, {0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const WCHAR* name = OptGetItemName(ctx_, c.id);
        EXPECT_EQ(Text(name), c.name != nullptr ? std::u16string(c.name) : std::u16string(u"<null>"));
    }

    const SymbolEntry* entry = OptFindSymbolByName("QPD_IDC_PRESET_CHOICE_PAPERSIZE");
    ASSERT_NE(entry, nullptr);
    // Looking up the entry's own symbol must lead back to the very same entry, so the search by
    // name and the search by number agree on one row.
    EXPECT_EQ(OptFindSymbol(entry->symbol), entry);
    EXPECT_EQ(entry->itemId, ITEM_dmPaperSize);
    // Names compare exactly.
    EXPECT_EQ(OptFindSymbolByName("qpd_idc_preset_choice_papersize"), nullptr);
    // The last letter is missing, so a comparison that stops at the end of the shorter string
    // would wrongly match.
    EXPECT_EQ(OptFindSymbolByName("QPD_IDC_PRESET_CHOICE_PAPERSIZ"), nullptr);
    EXPECT_EQ(OptFindSymbolByName(nullptr), nullptr);
    EXPECT_EQ(OptFindSymbol(0), nullptr);
    EXPECT_EQ(OptFindSymbol(65535), nullptr);
}

TEST_F(OptLookup, EnumeratorTableIsSearchedBeforeResourceIds) {
    // Tells which table an answer came from by its address. The range is half open: the address
    // just past the last row does not belong to the table.
    auto in = [](const EnumeratorTable& table, const EnumeratorEntry* e) {
        return e >= table.rows && e < table.rows + table.count;
    };
    // (qdmMediaType, 13600) has a row in both tables.
    const EnumeratorEntry* both = OptFindEnumerator(ITEM_qdmMediaType, 13600);
    ASSERT_NE(both, nullptr);
    EXPECT_TRUE(in(g_enumeratorTable, both));
    EXPECT_STREQ(both->name, "IDS_MEDIATYPE_PLAIN");
    // A pair only among the resource ids.
    const EnumeratorEntry* resource = OptFindEnumerator(ITEM_dmOrientation, 2026);
    ASSERT_NE(resource, nullptr);
    EXPECT_TRUE(in(g_resourceIdTable, resource));
    EXPECT_STREQ(resource->name, "IDC_PRESET_RADIO_PORTRAIT");
    // Both halves of the key must match. Here the item exists with other values, and on the next
    // line the value exists under another item; neither is enough for an answer.
    EXPECT_EQ(OptFindEnumerator(ITEM_qdmMediaType, 65535), nullptr);
    EXPECT_EQ(OptFindEnumerator(0, 13600), nullptr);

    const EnumeratorEntry* byName = OptFindEnumeratorByName("DMMEDIA_STANDARD");
    ASSERT_NE(byName, nullptr);
    EXPECT_TRUE(in(g_resourceIdTable, byName));
    EXPECT_EQ(byName->itemId, ITEM_qdmMediaType);
    // This name must lead to the row that the pair lookup found, so both kinds of search prefer
    // the enumerator table.
    EXPECT_EQ(OptFindEnumeratorByName("IDS_MEDIATYPE_PLAIN"), both);
    EXPECT_EQ(OptFindEnumeratorByName("dmmedia_standard"), nullptr);
    EXPECT_EQ(OptFindEnumeratorByName(nullptr), nullptr);
}

// The name lookups over the generated tables answer, for every name of the
// symbol, enumerator, resource-id, message and dialog tables and for near
// misses of some, what a walk of the rows in order answers (the first row
// with the name; the enumerator table before the resource ids).
TEST_F(OptLookup, NameLookupsAnswerAsAWalkInRowOrder) {
    // The reference answer: a plain scan that returns the first row whose name is equal. It
    // returns an untyped pointer so that one lambda serves tables with different row types and the
    // results can still be compared by address.
    auto walk = [](const auto& table, const std::string& name) -> const void* {
        for (uint16_t i = 0; i < table.count; ++i)
            if (name == table.rows[i].name) return &table.rows[i];
        return nullptr;
    };
    auto enumerator = [&](const std::string& name) {
        const void* row = walk(g_enumeratorTable, name);
        return row != nullptr ? row : walk(g_resourceIdTable, name);
    };
    std::vector<std::string> names = {"", "QPD_", "DMMEDIA_STANDARD ", "IDS_MEDIATYPE_PLAIN\x01"};
    for (uint16_t i = 0; i < g_symbolTable.count; ++i) names.push_back(g_symbolTable.rows[i].name);
    for (const EnumeratorTable* table : {&g_enumeratorTable, &g_resourceIdTable})
        for (uint16_t i = 0; i < table->count; ++i) names.push_back(table->rows[i].name);
    // Guards against a hollow pass: with empty tables the loops below would have almost nothing to
    // compare.
    ASSERT_GT(names.size(), 100u);
    // The size is taken once, before the loop, because the body appends to the same vector.
    // Without that the new near misses would be altered again in turn. Message and dialog names
    // are added after this loop and so get no variants.
    for (size_t i = 0, n = names.size(); i < n; i += 97) {  // near misses of every 97th name
        names.push_back(names[i] + "X");
        // An empty name has no last character to drop, and size() - 1 would wrap around to a huge
        // value.
        if (!names[i].empty()) names.push_back(names[i].substr(0, names[i].size() - 1));
    }
    for (uint16_t i = 0; i < g_messageTable.count; ++i) names.push_back(g_messageTable.rows[i].name);
    for (uint16_t i = 0; i < g_dialogTable.count; ++i)
        if (g_dialogTable.rows[i].name != nullptr) names.push_back(g_dialogTable.rows[i].name);
    // Dialogs need their own scan because a dialog row may have no name; the general walk would
    // compare against a null pointer.
    auto dialog = [](const std::string& name) -> const void* {
        for (uint16_t i = 0; i < g_dialogTable.count; ++i)
            if (g_dialogTable.rows[i].name != nullptr && name == g_dialogTable.rows[i].name) return &g_dialogTable.rows[i];
        return nullptr;
    };
    size_t found = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // Each name is put to all four lookups, so the names of one table also serve as misses for
        // the others. A null context makes the message and dialog lookups answer from the shared
        // tables, which the reference scans read too.
        const void* symbol = walk(g_symbolTable, name);
        EXPECT_EQ(static_cast<const void*>(OptFindSymbolByName(name.c_str())), symbol);
        EXPECT_EQ(static_cast<const void*>(OptFindEnumeratorByName(name.c_str())), enumerator(name));
        EXPECT_EQ(static_cast<const void*>(OptFindMessageByName(nullptr, name.c_str())), walk(g_messageTable, name));
        EXPECT_EQ(static_cast<const void*>(OptFindDialogByName(nullptr, name.c_str())), dialog(name));
        found += symbol != nullptr;
    }
    // This is a lower bound, not an equality: each symbol name in the list must be found, and a
    // name that came from another table or from a near miss may happen to be a symbol as well.
    EXPECT_GE(found, static_cast<size_t>(g_symbolTable.count));
}

TEST_F(OptLookup, MessagesByIndexSymbolAndName) {
    const uint16_t count = OptGetMessageCount(ctx_);
    ASSERT_GT(count, 0);
    EXPECT_EQ(OptGetMessageCount(nullptr), count);
    // Valid indexes run from 0 to count - 1, so the count itself is the first index that must
    // answer null.
    EXPECT_EQ(OptGetMessage(ctx_, count), nullptr);
    ASSERT_NE(OptGetMessage(ctx_, count - 1), nullptr);

    const MessageEntry* byName = OptFindMessageByName(nullptr, "QPD_ScaleIllegalMessage");
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName->symbol, 483);
    // The row found through the context is the same one found with a null context, so messages are
    // shared and not copied for each context.
    EXPECT_EQ(OptFindMessage(ctx_, 483), byName);
    EXPECT_EQ(OptFindMessage(ctx_, 481), nullptr);
    EXPECT_EQ(OptFindMessageByName(ctx_, "QPD_SCALEILLEGALMESSAGE"), nullptr);
    EXPECT_EQ(OptFindMessageByName(ctx_, nullptr), nullptr);
}

TEST_F(OptLookup, DialogControlsByIndexIdAndSymbol) {
    DialogRecord* dialog = OptFindDialog(ctx_, 1001);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(OptFindDialogByName(ctx_, "QPD_IDD_PRESET"), dialog);
    EXPECT_EQ(OptFindDialogByName(ctx_, "qpd_idd_preset"), nullptr);
    EXPECT_EQ(OptFindDialog(ctx_, 999), nullptr);
    // The context's dialog rows are its own copy.
    DialogRecord* shared = OptFindDialog(nullptr, 1001);
    ASSERT_NE(shared, nullptr);
    EXPECT_NE(dialog, shared);
    EXPECT_NE(dialog->controls, shared->controls);

    ASSERT_GT(dialog->controlCount, 0);
    const uint16_t count = static_cast<uint16_t>(dialog->controlCount);
    EXPECT_EQ(OptGetDialogControl(dialog, 0), &dialog->controls[0]);
    EXPECT_EQ(OptGetDialogControl(dialog, count - 1), &dialog->controls[count - 1]);
    EXPECT_EQ(OptGetDialogControl(dialog, count), nullptr);
    // The index is unsigned while the control count is a signed 16-bit field. Read as signed,
    // 65535 would be -1 and would pass a simple "less than count" test, so it must be turned away.
    EXPECT_EQ(OptGetDialogControl(dialog, 65535), nullptr);
    EXPECT_EQ(OptGetDialogControl(nullptr, 0), nullptr);

    // A dialog without controls has no control 0.
    DialogRecord* bare = nullptr;
    // The extra condition on the loop stops it at the first dialog with no controls.
    for (uint16_t i = 0; i < ctx_->dialogs->count && bare == nullptr; ++i)
        if (ctx_->dialogs->rows[i].controlCount == 0) bare = &ctx_->dialogs->rows[i];
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(OptGetDialogControl(bare, 0), nullptr);

    // By control id and by symbol, in one dialog or across all of them.
    ControlRecord* last = &dialog->controls[count - 1];
    EXPECT_EQ(OptFindControl(ctx_, dialog, last->controlId), last);
    // A null dialog widens the search to the whole context. This expectation holds as long as no
    // other dialog that is searched earlier has the same control id.
    EXPECT_EQ(OptFindControl(ctx_, nullptr, last->controlId), last);
    EXPECT_EQ(OptFindControlBySymbol(ctx_, dialog, static_cast<uint16_t>(last->symbol)), last);
    EXPECT_EQ(OptFindControl(ctx_, dialog, 65535), nullptr);
    // When a dialog is given, the search stays inside it, even though another dialog does have
    // this control id.
    EXPECT_EQ(OptFindControl(ctx_, bare, last->controlId), nullptr);

    const SymbolEntry* symbol = OptFindSymbol(static_cast<uint16_t>(last->symbol));
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(OptFindControlBySymbolName(ctx_, dialog, symbol->name), last);
    EXPECT_EQ(OptFindControlBySymbolName(ctx_, dialog, "QPD_NO_SUCH_SYMBOL"), nullptr);
    EXPECT_EQ(OptFindControlBySymbolName(ctx_, dialog, nullptr), nullptr);
}

TEST_F(OptLookup, ModelEntriesMatchExactName) {
    const uint16_t count = OptGetModelEntryCount(ctx_);
    ASSERT_GT(count, 0);
    const ModelNameEntry* first = OptGetModelEntry(ctx_, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(OptGetModelEntry(ctx_, count), nullptr);
    EXPECT_EQ(OptFindModelEntry(ctx_, first->name), first);
    // The answer for a null context is compared with the first entry of the null context's own
    // list, not with the row found through the fixture's context.
    EXPECT_EQ(OptFindModelEntry(nullptr, first->name), OptGetModelEntry(nullptr, 0));

    std::u16string name = first->name;
    std::u16string upper = name;
    for (char16_t& c : upper)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    // The upper-case name is a real miss only if the original has a lower-case letter. Without
    // this check an all-capitals first entry would make the next loop look up the exact name and
    // fail for the wrong reason.
    ASSERT_NE(upper, name);
    const std::u16string misses[] = {upper, name.substr(0, name.size() - 1), name + u" ", u""};
    for (const std::u16string& miss : misses) {
        SCOPED_TRACE(std::string(miss.begin(), miss.end()));
        const ModelNameEntry* found = OptFindModelEntry(ctx_, miss.c_str());
        // A prefix may be another row's full name; it must never be the first row.
        EXPECT_NE(found, first);
        if (found != nullptr) {
            EXPECT_EQ(std::u16string(found->name), miss);
        }
    }
    EXPECT_EQ(OptFindModelEntry(ctx_, nullptr), nullptr);
}

TEST_F(OptLookup, ContextCopiesRecordsFromTemplate) {
    const ContextTemplate* t = OptGetContextTemplate();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->itemCount, ITEM_COUNT);
    ASSERT_EQ(ctx_->items->count, ITEM_COUNT);
    for (uint16_t i = 0; i < ITEM_COUNT; ++i) {
        const ItemDefinition& def = t->items[i];
        const ItemRecord& rec = ctx_->items->rows[i];
        // A record is its definition with two differences: only the flag bits in the template mask
        // are taken over, and the update bits start at zero. The null test on the extra part has
        // to stand before the two comparisons that read through it.
        if (rec.id != def.id || rec.symbol != def.symbol || rec.type != def.type || rec.offset != def.offset ||
            rec.store != def.store || rec.key != def.key || rec.iniSection != def.iniSection ||
            rec.specialCode != def.specialCode || rec.flags != (def.flagsTemplate & ITEM_FLAGS_TEMPLATE_MASK) ||
            rec.updateBits != 0 || rec.extra == nullptr || rec.extra->valueMap != def.valueMap ||
            rec.extra->name != def.name) {
            ADD_FAILURE() << "record of item " << def.id << " differs from its definition";
            // One report is enough; a systematic difference would otherwise repeat for each of the
            // items.
            break;
        }
    }
    // These four tables are shared by pointer, so a write through the context would reach the
    // template. The model description is the opposite case: a different address with the same
    // bytes.
    EXPECT_EQ(ctx_->symbols, t->symbols);
    EXPECT_EQ(ctx_->enumerators, t->enumerators);
    EXPECT_EQ(ctx_->resourceIds, t->resourceIds);
    EXPECT_EQ(ctx_->messages, t->messages);
    ASSERT_NE(ctx_->model, nullptr);
    EXPECT_NE(ctx_->model, t->model);
    EXPECT_EQ(std::memcmp(ctx_->model, t->model, sizeof(ModelDescription)), 0);

    // Writing the context's control copy leaves the template's rows alone.
    ASSERT_EQ(ctx_->dialogs->count, t->dialogs->count);
    for (uint16_t d = 0; d < t->dialogs->count; ++d) {
        const DialogRecord& src = t->dialogs->rows[d];
        const DialogRecord& row = ctx_->dialogs->rows[d];
        ASSERT_EQ(row.controlCount, src.controlCount) << "dialog " << src.templateId;
        // A dialog without controls may have a null array, which must not be passed to memcmp.
        if (src.controlCount > 0) {
            EXPECT_EQ(std::memcmp(row.controls, src.controls, sizeof(ControlRecord) * src.controlCount), 0);
        }
    }
    DialogRecord* dialog = OptFindDialog(ctx_, 1001);
    ASSERT_NE(dialog, nullptr);
    // This write has to come after the comparison loop above, because from here on the copy
    // differs from the template.
    dialog->controls[0].state = 0x000C;
    EXPECT_EQ(OptFindDialog(nullptr, 1001)->controls[0].state, 0);
}

// The copied control arrays share one block; an array a dialog is given in
// place of its copy is the context's to free, with the block (the sanitizer
// build finds a leak or a second free here).
TEST_F(OptLookup, ControlArraysGivenToDialogsAreFreedWithTheContext) {
    // A local context is used so that it is destroyed when the test body ends, after the arrays
    // have been replaced.
    TestOptContext ctx;
    ASSERT_NE(ctx.get(), nullptr);
    DialogTable* dialogs = ctx->dialogs;
    std::vector<DialogRecord*> withControls;
    for (uint16_t d = 0; d < dialogs->count; ++d)
        if (dialogs->rows[d].controls != nullptr) withControls.push_back(&dialogs->rows[d]);
    ASSERT_GE(withControls.size(), 2u);
    // No two dialogs' copies overlap.
    for (size_t i = 1; i < withControls.size(); ++i)
        EXPECT_GE(withControls[i]->controls, withControls[i - 1]->controls + withControls[i - 1]->controlCount);
    // The first and the last array lie at the two ends of the shared block, where a wrong boundary
    // in the membership test would show.
    for (DialogRecord* dialog : {withControls.front(), withControls.back()}) {
        EXPECT_TRUE(OptIsInControlBlock(dialogs, dialog->controls));
        const int16_t n = dialog->controlCount;
        // One control more than before, so the new array cannot be mistaken for the old one by its
        // size. GPTR returns zeroed memory, which leaves the added control all zero after the
        // copy.
        auto* own = static_cast<ControlRecord*>(GlobalAlloc(GPTR, sizeof(ControlRecord) * (n + 1)));
        ASSERT_NE(own, nullptr);
        std::memcpy(own, dialog->controls, sizeof(ControlRecord) * n);
        // The old array is dropped without being freed because it is part of the shared block. The
        // new one now belongs to the context, which tells the two apart by whether the address
        // lies inside the block.
        dialog->controls = own;
        dialog->controlCount = static_cast<int16_t>(n + 1);
        EXPECT_FALSE(OptIsInControlBlock(dialogs, own));
    }
    EXPECT_FALSE(OptIsInControlBlock(nullptr, withControls.front()->controls));
}

TEST_F(OptLookup, SmallConstantTables) {
    // Action codes: twelve runs, 1976 pairs, 11922 unmapped.
    const ActionItemPair* pairs = OptGetActionItemPairs();
    size_t n = 0;
    bool has11922 = false;
    // The list has no stored length; a pair with action 0 ends it, and the loop leaves n at the
    // number of real pairs.
    for (; pairs[n].action != 0; ++n) has11922 = has11922 || pairs[n].action == 11922;
    EXPECT_EQ(n, 1976u);
    EXPECT_FALSE(has11922);
    struct Pair {
        uint16_t action;
        uint16_t item;
    };
    // Within a run, action and item rise together: 10000 to 10651 is 651 steps, as is 35 to 686.
    // The next action, 10652, starts a new run at 697. Around the unmapped 11922 the items
    // continue without a gap, 692 and then 693.
    const Pair runs[] = {{10000, 35},    {10651, 686},   {10652, 697}, {11414, 10001}, {11847, 10434},
                         {11880, 1},     {11921, 692},   {11923, 693}, {11976, 1543}};
    for (const Pair& p : runs) {
        SCOPED_TRACE(p.action);
        const ActionItemPair* hit = nullptr;
        for (size_t i = 0; i < n && hit == nullptr; ++i)
            if (pairs[i].action == p.action) hit = &pairs[i];
        ASSERT_NE(hit, nullptr);
        EXPECT_EQ(hit->item, p.item);
    }

    const WCHAR* type0 = OptGetDriverIdentifierText(0);
    const WCHAR* other = OptGetDriverIdentifierText(1);
    // The length check also rules out a missing text, since the marker for null has only six
    // characters.
    EXPECT_EQ(Text(type0).size(), 14u);
    EXPECT_EQ(Text(other).size(), 14u);
    EXPECT_NE(Text(type0), Text(other));
    // Type 0 has a text of its own, while 1 and 255 must share the same pointer.
    EXPECT_EQ(OptGetDriverIdentifierText(255), other);

    const ResolutionEntry* res = OptGetResolutionTable();
    EXPECT_EQ(res[0].code, 6);
    EXPECT_EQ(res[0].xDpi, 200);
    const CustomMediaEntry* media = OptGetCustomMediaTable();
    EXPECT_EQ(media[0].media, 1);
    EXPECT_EQ(media[16].media, 0);

    // The sizes build on each other: 220 + 1016 = 1236 for the whole devmode, and 1236 + 5264 +
    // 3580 = 10080 for the value block. Changing one part means changing the sums that contain it.
    EXPECT_EQ(OptGetPublicDevmodeSize(), 220u);
    EXPECT_EQ(OptGetPrivateDevmodeSize(), 1016u);
    EXPECT_EQ(OptGetDevmodeSize(), 1236u);
    EXPECT_EQ(OptGetSection2Size(), 5264u);
    EXPECT_EQ(OptGetSection3Size(), 3580u);
    EXPECT_EQ(OptGetValueBlockSize(), 10080u);
}

}  // namespace
