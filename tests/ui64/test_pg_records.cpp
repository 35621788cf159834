// The engine's start and the prepared records, on the sample printer: the
// binding, the preset map, shared storage, the preset texts and stamp at
// start, the once-only start, the member copies (also on two threads) and
// the engine state freed with the context.

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "pg_engine.h"
#include "plat_gdi_test.h"
#include "settings/stg_user_lists.h"
#include "ui_fixture.h"

namespace {

class PgRecords : public UiPrinterTest {
protected:
    static ControlRecord* Ctl(DriverContext* ctx, uint16_t dialogId, uint16_t controlId) {
        return OptFindControl(ctx, OptFindDialog(ctx, dialogId), controlId);
    }

    // Appends a record to the context's copy of a dialog (the array is
    // reallocated as the context's own, so the context frees it).
    static ControlRecord* Add(DriverContext* ctx, uint16_t dialogId, const ControlRecord& row) {
        DialogRecord* dialog = OptFindDialog(ctx, dialogId);
        EXPECT_NE(dialog, nullptr);
        if (dialog == nullptr) return nullptr;
        return AppendControlRecord(ctx, dialog, row);
    }

    static ControlRecord Record(int16_t symbol, uint16_t controlId, uint16_t type, int16_t linkedId = 0) {
        ControlRecord r{};
        r.symbol = symbol;
        r.controlId = controlId;
        r.type = type;
        r.linkedId = linkedId;
        return r;
    }

    // A symbol of the symbol table with a feature node, other than `other`.
    static int16_t NodeSymbol(DriverContext* ctx, int16_t other) {
        for (uint16_t i = 0; i < g_symbolTable.count; ++i) {
            const uint16_t s = g_symbolTable.rows[i].symbol;
            if (s != static_cast<uint16_t>(other) && s < 0x8000 && OptFindNodeBySymbol(ctx, s) != nullptr)
                return static_cast<int16_t>(s);
        }
        return 0;
    }

    void WriteSettings(const WCHAR* key, const WCHAR* value) const {
        ASSERT_TRUE(WritePrivateProfileStringW(u"P1", key, value, iniFile_));
    }
};

constexpr uint16_t kSpinOwnSymbol = 649;  // QPD_IDC_PRESET_SPIN_COPIES
constexpr uint16_t kPresetItemSymbol = 626;

TEST_F(PgRecords, StartBindsAndPreparesTheRecordsAsTheTablesSay) {
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    ASSERT_NE(ctx->image, nullptr);
    // The copies edit: 2029 edits a feature with a node; a spin stepping a
    // missing control; 1002's preset list names an item, and 1003 has the
    // preset list 2078 that borrows 2036's symbol.
    const int16_t editSymbol = NodeSymbol(ctx, kSpinOwnSymbol);
    ASSERT_NE(editSymbol, 0);
    Ctl(ctx, 1001, 2029)->symbol = editSymbol;
    Add(ctx, 1001, Record(kSpinOwnSymbol, 2990, CTL_SPIN, 2999));
    Ctl(ctx, 1002, 2036)->symbol = kPresetItemSymbol;
    Add(ctx, 1003, Record(0, 2078, CTL_DROPLIST));

    PgStartEngine(ctx, nullptr);

    const ModelNode* editNode = OptFindNodeBySymbol(ctx, static_cast<uint16_t>(editSymbol));
    EXPECT_EQ(Ctl(ctx, 1001, 2029)->node, editNode);
    EXPECT_EQ(Ctl(ctx, 1001, 2030)->node, editNode);  // the spin takes the node of the edit it steps
    EXPECT_EQ(Ctl(ctx, 1001, 2990)->node, OptFindNodeBySymbol(ctx, kSpinOwnSymbol));  // linked to nothing: its own
    EXPECT_EQ(Ctl(ctx, 1001, 2030)->item, OptFindItem(ctx, ITEM_dmCopies));
    EXPECT_EQ(Ctl(ctx, 1001, 2030)->secondId, 2030);
    ControlRecord* list = Ctl(ctx, 1003, 2078);
    EXPECT_EQ(list->symbol, kPresetItemSymbol);
    EXPECT_EQ(list->item, OptFindItem(ctx, ITEM_qdmPresetNo));
    EXPECT_EQ(list->item, Ctl(ctx, 1002, 2036)->item);
    EXPECT_EQ(list->flags & CF_NO_REFILL, CF_NO_REFILL);

    // qdmPresetNo: 118 is "no preset", stored -1; 119.. are the slots.
    ItemRecord* preset = OptFindItem(ctx, ITEM_qdmPresetNo);
    const struct {
        int64_t ui;
        int64_t stored;
    } presetMap[] = {{118, -1}, {119, 0}, {126, 7}, {134, 15}};
    for (const auto& c : presetMap) {
        SCOPED_TRACE(c.ui);
        OptSetItemUiValue(ctx, preset, c.ui);
        EXPECT_EQ(OptGetItemValue(ctx, ITEM_qdmPresetNo, nullptr), c.stored);
        EXPECT_EQ(OptGetItemUiValue(ctx, preset), c.ui);
    }
    // A working item and its partner share one value, both ways.
    OptSetItemValue(ctx, 954, 3);
    EXPECT_EQ(OptGetItemValue(ctx, 92, nullptr), 3);
    OptSetItemValue(ctx, 92, 2);
    EXPECT_EQ(OptGetItemValue(ctx, 954, nullptr), 2);

    // Item UI flags: what a write asks to re-initialise.
    const struct {
        uint16_t item;
        uint64_t bits;
    } uiFlags[] = {{8, 0x1030000},         {10047, 0x1030000}, {10206, 0x1030000}, {10062, 0x1130000},
                   {96, ITEM_UI_DISPLAY_UNITS}, {692, ITEM_UI_DISPLAY_UNITS}, {12, 0}, {10207, 0}};
    for (const auto& c : uiFlags) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(OptFindItem(ctx, c.item)->updateBits, c.bits);
    }
}

// A length item is shown in the display unit by every number edit and spin
// that edits it (the margins of dialog 1024 among them), else a number typed
// there is stored as dots.
TEST_F(PgRecords, EveryValueControlOfALengthItemShowsDisplayUnits) {
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    PgStartEngine(ctx, nullptr);
    int seen = 0;
    for (uint16_t d = 0; d < ctx->dialogs->count; ++d) {
        const DialogRecord& dialog = ctx->dialogs->rows[d];
        for (int16_t i = 0; i < dialog.controlCount; ++i) {
            const ControlRecord& c = dialog.controls[i];
            if (c.type != CTL_NUMBER_EDIT && c.type != CTL_SPIN) continue;
            if (c.item == nullptr || (c.item->updateBits & ITEM_UI_DISPLAY_UNITS) == 0) continue;
            SCOPED_TRACE(testing::Message() << dialog.templateId << "/" << c.controlId);
            EXPECT_EQ(c.flags & CF_DISPLAY_UNITS, CF_DISPLAY_UNITS);
            ++seen;
        }
    }
    EXPECT_GE(seen, 4);  // the four margins of 1024
}

TEST_F(PgRecords, ControlFlagsFollowTheirIdsTypesAndDialogs) {
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    const struct {
        uint16_t dialog;
        uint16_t id;
        uint16_t type;
        uint32_t generated;
        uint32_t flags;
        uint32_t runFlags;
        uint16_t lockString;
    } cases[] = {
        {1039, 2100, CTL_PICTURE_LIST, CF_DISPLAY_UNITS, 0x10000 | CF_BITMAP_ENTRIES, 0, 0},  // assigned, then added
        {1039, 2102, CTL_DROPLIST, 0, 0x20000, 0, 0},                                         // type 48: no bitmaps
        {1039, 2038, CTL_BUTTON, CF_DISPLAY_UNITS, CF_DISPLAY_UNITS | CF_OK_BUTTON, 0, 0},
        {1039, 2667, CTL_EDIT, 0, CF_KEEP_BLANKS, 0, 0},
        {1040, 2667, CTL_EDIT, 0, 0, 0, 0},  // only in dialog 1039
        {1025, 2361, CTL_BUTTON, 0, CF_SERVICE_TARGET, 0, 0},
        {1039, 2361, CTL_BUTTON, 0, 0, 0, 0},
        {1039, 2164, CTL_LISTBOX, 0, CF_NO_REFILL, 0, 0},
        {1039, 2134, CTL_TEXT, 0, 0, 0, 0},  // not a list type
        {4031, 2990, CTL_CHECKBOX, 0, 0, CRF_LOCK_BUTTON, 10204},
        {4031, 2991, CTL_CHECKBOX, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        ControlRecord r = Record(0, c.id, c.type);
        r.flags = c.generated;
        r.lockStringId = c.lockString;
        Add(ctx, c.dialog, r);
    }
    PgPrepareControlRecords(ctx);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dialog << "/" << c.id);
        EXPECT_EQ(Ctl(ctx, c.dialog, c.id)->flags, c.flags);
        EXPECT_EQ(Ctl(ctx, c.dialog, c.id)->runFlags, c.runFlags);
    }
}

TEST_F(PgRecords, ASecondStartBindsNothingAndPushesNoUndoLevel) {
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    Ctl(ctx, 1001, 2029)->symbol = NodeSymbol(ctx, 0);
    PgStartEngine(ctx, nullptr);
    const int64_t copies = OptGetItemValue(ctx, ITEM_dmCopies, nullptr);
    ControlRecord* edit = Ctl(ctx, 1001, 2029);
    ASSERT_NE(edit->node, nullptr);
    edit->item = nullptr;
    OptSetItemValue(ctx, ITEM_dmCopies, copies + 4);

    PgStartEngine(ctx, OptFindDialog(ctx, 1001));  // another page of the same sheet
    EXPECT_EQ(edit->item, nullptr);
    EXPECT_EQ(OptGetItemValue(ctx, ITEM_dmCopies, nullptr), copies + 4);
    // The newest undo level is still the first start's.
    OptPopUndo(ctx, 1);
    EXPECT_EQ(OptGetItemValue(ctx, ITEM_dmCopies, nullptr), copies);
}

TEST_F(PgRecords, ADialogWithoutBoundControlsDoesNotStartTheEngineAgain) {
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    Ctl(ctx, 1001, 2029)->symbol = NodeSymbol(ctx, 0);
    PgStartEngine(ctx, nullptr);
    // A dialog none of whose controls has a node (a summary, a dialog of
    // buttons): opened later in the same session.
    DialogRecord* plain = nullptr;
    for (uint16_t d = 0; d < ctx->dialogs->count && plain == nullptr; ++d) {
        DialogRecord& dialog = ctx->dialogs->rows[d];
        bool bound = false;
        for (int16_t c = 0; c < dialog.controlCount; ++c) bound = bound || dialog.controls[c].node != nullptr;
        if (!bound) plain = &dialog;
    }
    ASSERT_NE(plain, nullptr);
    const int64_t copies = OptGetItemValue(ctx, ITEM_dmCopies, nullptr);
    ItemRecord* item = OptFindItem(ctx, ITEM_dmCopies);
    ASSERT_NE(item, nullptr);
    OptSetItemValue(ctx, ITEM_dmCopies, copies + 2);
    OptAddPendingUpdates(ctx, 0x800000);
    const uint32_t changed = item->flags & ITEM_CHANGED_MASK;
    ASSERT_NE(changed, 0u);

    PgStartEngine(ctx, plain);
    // The edit keeps its change mark, the pending updates stay, and no
    // undo level was pushed over the first start's.
    EXPECT_EQ(item->flags & ITEM_CHANGED_MASK, changed);
    EXPECT_EQ(OptGetPendingUpdates(ctx) & 0x800000u, 0x800000u);
    OptPopUndo(ctx, 1);
    EXPECT_EQ(OptGetItemValue(ctx, ITEM_dmCopies, nullptr), copies);
}

TEST_F(PgRecords, StartLoadsThePresetTextsAndChecksTheStamp) {
    WriteSettings(u"PresetList2Name", u"Draft");
    WriteSettings(u"PresetList2Comment", u"Fast proofs");
    const struct {
        int64_t presetStored;  // qdmPresetNo as stored before the start (the map is the start's)
        const char16_t* name;  // wdmPresetName after the start ("Kept": untouched)
        int64_t stampOn;       // qdmFuncSelectWaterMark, qdmWmID, qdmWmKind before
        int64_t stampId;
        int64_t stampKind;
        int64_t stampOnAfter;
        int64_t stampIdAfter;
    } cases[] = {
        {2, u"Draft", 1, 1, 0, 1, 1},   // a kind outside 1-3 changes nothing
        {-1, u"Kept", 1, 2, 1, 0, 0},   // no preset; stamp 2 of 2 stored: off
        {16, u"Kept", 1, 7, 2, 0, 0},   // beyond the slots
        {0, u"", 0, 1, 1, 0, 0},        // slot 0 has no name; no stamp selected
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.presetStored);
        DriverContext* ctx = Context();
        ASSERT_NE(ctx, nullptr);
        StgSetStampCount(ctx, 2);
        OptSetItemValue(ctx, ITEM_qdmPresetNo, c.presetStored);
        OptSetItemText(ctx, OptFindItem(ctx, ITEM_wdmPresetName), u"Kept");
        OptSetItemValue(ctx, ITEM_qdmFuncSelectWaterMark, c.stampOn);
        OptSetItemValue(ctx, ITEM_qdmWmID, c.stampId);
        OptSetItemValue(ctx, ITEM_qdmWmKind, c.stampKind);

        PgStartEngine(ctx, nullptr);

        EXPECT_EQ(Text(ctx, ITEM_wdmPresetName), c.name);
        if (c.presetStored == 2) {
            EXPECT_EQ(Text(ctx, ITEM_wdmPresetComment), u"Fast proofs");
        }
        EXPECT_EQ(Value(ctx, ITEM_qdmFuncSelectWaterMark), c.stampOnAfter);
        EXPECT_EQ(Value(ctx, ITEM_qdmWmID), c.stampIdAfter);
        // Starting is no user change.
        EXPECT_EQ(ctx->work->dirty, 0u);
        for (uint16_t i = 0; i < ctx->items->count; ++i)
            ASSERT_EQ(ctx->items->rows[i].flags & ITEM_CHANGED_MASK, 0u) << ctx->items->rows[i].id;
        EXPECT_EQ(Value(ctx, ITEM_wdmUIStart), 1);
    }
}

// The member copies are built once for the process; contexts started on two
// threads at once point at the same, fully built copies.
TEST_F(PgRecords, MemberCopiesAreSharedAndAgreeAcrossThreads) {
    std::vector<DriverContext*> ctxs = {Context(), Context()};
    for (DriverContext* ctx : ctxs) ASSERT_NE(ctx, nullptr);
    // Both threads prepare their records at the same moment (the start's
    // other steps take the settings locks, which would order them).
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (DriverContext* ctx : ctxs)
        threads.emplace_back([ctx, &ready] {
            ready.fetch_add(1);
            while (ready.load() < 2) std::this_thread::yield();
            PgPrepareControlRecords(ctx);
        });
    for (std::thread& t : threads) t.join();

    const ControlMember* preview = PgGetControlMember(Ctl(ctxs[0], 1002, 2039), 8);
    ASSERT_NE(preview, nullptr);
    EXPECT_NE(preview, OptFindControl(nullptr, OptFindDialog(nullptr, 1002), 2039)->member);  // a copy
    for (DriverContext* ctx : ctxs) {
        EXPECT_EQ(Ctl(ctx, 1002, 2039)->member, preview);
        EXPECT_EQ(Ctl(ctx, 1001, 2001)->member, preview);
    }
    // Its slots hold item ids (0 where the generated slot is empty).
    const auto* copy = reinterpret_cast<const ControlMemberPreview*>(preview);
    const ControlMember* generated = OptFindControl(nullptr, OptFindDialog(nullptr, 1002), 2039)->member;
    for (size_t i = 0; i < std::size(copy->slots); ++i) {
        const uint16_t symbol =
            generated != nullptr ? reinterpret_cast<const ControlMemberPreview*>(generated)->slots[i] : 0;
        const ItemRecord* item = symbol != 0 ? OptFindItemBySymbol(ctxs[0], symbol) : nullptr;
        EXPECT_EQ(copy->slots[i], item != nullptr ? item->id : 0u) << i;
    }
    EXPECT_EQ(PgGetControlMember(Ctl(ctxs[1], 1002, 2039), 1), nullptr);
}

TEST_F(PgRecords, TheEngineStateGoesWithTheContext) {
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    const DWORD before = PlatGetGdiObjectCount();
    UiWorkArea* ui = PgGetUiWorkArea(ctx);
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(PgGetUiWorkArea(ctx), ui);
    PgStartEngine(ctx, nullptr);
    EXPECT_EQ(ui->fillColour, GetSysColor(COLOR_BTNFACE));
    EXPECT_NE(ui->faceBrush, nullptr);
    EXPECT_NE(ui->whiteBrush, nullptr);
    EXPECT_EQ(PlatGetGdiObjectCount(), before + 2);
    OptReleaseContext(ctx, 1);  // freed at once (not parked); ASan sees the area go
    contexts_.erase(std::find(contexts_.begin(), contexts_.end(), ctx));
    EXPECT_EQ(PlatGetGdiObjectCount(), before);
    EXPECT_EQ(PgGetUiWorkArea(nullptr), nullptr);
}

}  // namespace
