// The device mode of a new context: the value block built from the
// printer's stored device mode or from the model's defaults, the item
// defaults of the description file, the environment bytes, and the checks
// that tell whether a private part belongs to this model.
//
// Reads the context's model description and model image, the printer's
// PRINTER_INFO_2 (its stored device mode), the printer data "HelpFileName"
// (the interface library: the driver's help file, DRIVER_INFO_3)
// and the model INI; writes the context's current value block. Takes no
// lock.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core_flavour.h"
#include "model/mdl_query.h"
#include "model/model.h"
#include "option/opt_checks.h"
#include "option/opt_const_tables.h"
#include "option/opt_devmode.h"
#include "option/opt_private_devmode.h"
#include "option/opt_public_devmode.h"
#include "settings/settings.h"
#include "settings/stg_ui_strings.h"
#include "settings/stg_user_lists.h"
#include "windows.h"

namespace {

// The fixed code list of the font-table counts and lists (10004-10009),
// which the item-default step leaves alone.
constexpr uint16_t kFontItemsCodeList = 2;
// qdmPresetNo stores its model default less this.
constexpr int64_t kPresetNoBias = 119;
// Room for the default font face (the font-name items hold 32 bytes).
constexpr DWORD kFaceCch = 32;

uint32_t model_number(const DriverContext* ctx, uint32_t slot) {
    return static_cast<uint32_t>(OptPublicModelNumber(ctx, slot));
}

bool has_block(const DriverContext* ctx) { return ctx != nullptr && ctx->values != nullptr && ctx->items != nullptr; }

DEVMODEW* current_devmode(const DriverContext* ctx) { return reinterpret_cast<DEVMODEW*>(ctx->values); }

uint16_t read_u16(const void* p) {
    uint16_t v = 0;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The columns of the check table that a check compares.
struct PrivateCheck {
    bool privateSize;
    bool version;
};

BOOL check_private(const DEVMODEW* dm, size_t cb, const DriverContext* ctx, PrivateCheck what) {
    if (dm == nullptr || cb < DEVMODE_FULL_SIZE) return FALSE;
    const ModelDescription* md = OptPublicModelDescription(ctx);
    if (md == nullptr) return FALSE;
    if (OptGetDmModelTag(dm) != model_number(ctx, MODEL_SLOT_MODEL_TAG)) return FALSE;
    if (what.privateSize && OptGetDmPrivateSize(dm) != PRIVATE_DEVMODE_SIZE) return FALSE;
    if (what.version && OptGetDmModelVersion(dm) != model_number(ctx, MODEL_SLOT_MODEL_VERSION)) return FALSE;
    if (OptGetDmMachineId(dm) != model_number(ctx, MODEL_SLOT_MACHINE_ID)) return FALSE;
    const uint32_t driverType = model_number(ctx, MODEL_SLOT_DRIVER_TYPE);
    if (driverType <= 1 && OptGetDmDriverType(dm) != driverType) return FALSE;
    return TRUE;
}

// The item left alone by the item-default step while its lock is set.
struct LockedItem {
    uint16_t item;
    BOOL (*locked)(const DriverContext*);
};
const LockedItem kLockedItems[] = {
    {ITEM_dmDefaultSource, OptIsTrayLocked},
    {ITEM_qdmMediaType, OptIsMediaTypeLocked},
    {ITEM_qdmNUPPOSTKind, OptIsNupKindLocked},
    {ITEM_qdmFuncSelectDuplex, OptIsDuplexLocked},
    {ITEM_qdmLockPrnMethod, OptIsPrintTypeLocked},
    {ITEM_qdmLockDstResolutionBoth, OptIsResolutionLocked},
    {ITEM_dmColor, OptIsColorLocked},
};

bool is_locked_item(const DriverContext* ctx, uint16_t id) {
    for (const LockedItem& l : kLockedItems)
        if (l.item == id) return l.locked(ctx) != 0;
    return false;
}

// What the item-default step's loop did with the text items.
struct TextDefaults {
    bool string = false;     // a text item took a UI string
    bool completed = false;  // one of those strings may be completed from the context's state
    bool seen = false;       // a text item was set (its buffer's first character cleared)
};

// The description-file default of one item, as the item-default step
// stores it (a text item the UI string the default names).
void set_model_default(DriverContext* ctx, ItemRecord* item, TextDefaults* texts) {
    const uint16_t id = static_cast<uint16_t>(item->id);
    const int64_t def = MdlGetFeatureDefault(id, ctx);
    const int64_t value = id == ITEM_qdmPresetNo ? def - kPresetNoBias : def;
    OptSetItemRecordValueOrText(ctx, item, value);
    if (!ItemKindIsText(ItemTypeKind(item->type))) return;
    texts->seen = true;
    if (value == 0) return;
    texts->string = true;
    if (!StgIsPlainUiString(OptValueAsU32(value))) texts->completed = true;
}

void set_text(DriverContext* ctx, uint16_t id, const WCHAR* text) {
    if (ItemRecord* item = OptFindItem(ctx, id)) OptSetItemText(ctx, item, text);
}

void set_language_items(DriverContext* ctx, uint16_t language) {
    OptSetItemValue(ctx, ITEM_qdmLanguageID, language);
    OptSetItemValue(ctx, ITEM_qdmDspLanguageID, language);
}

// The language index of the driver's help file (DRIVER_INFO_3 pHelpFile);
// 1 when the driver has none.
uint16_t driver_help_language(const DriverContext* ctx) {
    BYTE* block = StgGetPrinterDriverInfo(ctx->printer, 3);
    if (block == nullptr) return 1;
    const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(block);
    const uint16_t language = info->pHelpFile != nullptr && info->pHelpFile[0] != 0
                                  ? OptLanguageIdFromFileName(info->pHelpFile, ctx)
                                  : 1;
    GlobalFree(block);
    return language;
}

// The environment bytes a merge takes from the incoming device mode; every
// other one describes this process and this machine.
constexpr uint16_t kEnvFromDevmode[] = {ITEM_qdmUserCodeFIX, ITEM_qdmUserCodeGet, ITEM_qdmUserCodeDLL};

uint8_t& env_byte(DriverContext* ctx, uint16_t item) {
    return ctx->values[DEVMODE_ENV_AT + (item - ITEM_qdmGAInstalled)];
}

// The printer's stored device mode has just been copied over the current
// one; only its header was checked. It is settled as an incoming device mode
// is: the section offsets are rewritten; the bytes that describe the
// process (the environment bytes but the three user-code markers,
// qdmBidiFunc, qdmFrontFunc) are this process's own, as a new device mode
// has them; the public fields are checked against the model, by their
// types and ranges and then by the public merge's own tests, each refused
// field taking the repair the merge would make (OptRepairStoredPublicFields),
// and the private items walked, keeping legal values. Rules are not judged
// here: the
// printer's installed options are not loaded yet, so a choice they exclude
// is kept (the next merge's rule pass judges it); a value that is no choice
// of the model, or out of its range, is repaired.
void settle_stored_devmode(DriverContext* ctx) {
    OptWriteSectionOffsets(ctx->values);

    uint8_t kept[std::size(kEnvFromDevmode)];
    for (size_t i = 0; i < std::size(kEnvFromDevmode); ++i) kept[i] = env_byte(ctx, kEnvFromDevmode[i]);
    OptInitEnvironmentFlags(ctx);
    for (size_t i = 0; i < std::size(kEnvFromDevmode); ++i) env_byte(ctx, kEnvFromDevmode[i]) = kept[i];
    OptSetEnvBidiFunc(ctx, 0);
    TextDefaults texts;
    if (ItemRecord* front = OptFindItem(ctx, ITEM_qdmFrontFunc)) set_model_default(ctx, front, &texts);

    ContextWorkArea* work = ctx->work;
    const uint32_t saved = work != nullptr ? work->mergeFlags : 0;
    if (work != nullptr) work->mergeFlags = MERGE_FLAG_KEEP_EXCLUDED;
    OptCheckPublicFields(0, ctx);
    OptRepairStoredPublicFields(ctx);
    OptValidateDevmodeItems(current_devmode(ctx), ctx, ITEM_VALIDATE_KEEP_LEGAL);
    if (work != nullptr) work->mergeFlags = saved;
}

// The item-default step's loop over the item table (see
// OptInitItemsFromModel); *texts says what it did with the text items.
void run_item_defaults(DriverContext* ctx, TextDefaults* texts) {
    *texts = TextDefaults{};
    // The renderer's and the interface library's defaults do not spare the
    // locked items.
    const CoreFlavour flavour = CoreGetFlavour();
    const bool sparesLocked = flavour != CoreFlavour::Renderer && flavour != CoreFlavour::Interface;
    // The font items' list, searched here (sorted, as OptListHasValue searches it).
    const AllowedValueList* fontList = OptGetFixedCodeList(kFontItemsCodeList);
    const uint32_t* fontItems = fontList != nullptr && fontList->values != nullptr ? fontList->values : nullptr;
    const uint32_t* fontItemsEnd = fontItems != nullptr ? fontItems + fontList->count : nullptr;
    for (uint16_t i = 0; i < ctx->items->count; ++i) {
        ItemRecord* item = &ctx->items->rows[i];
        const uint16_t id = static_cast<uint16_t>(item->id);
        if (fontItems != nullptr && std::binary_search(fontItems, fontItemsEnd, uint32_t{id})) continue;
        if (sparesLocked && is_locked_item(ctx, id)) continue;
        set_model_default(ctx, item, texts);
    }
}

// ---------------------------------------------------------------- the model's default image
//
// On a fresh block (all zero, as OptBuildValueBlock makes it) the loop of the
// item-default step writes the same bytes, marks the same rows changed and
// adds the same update bits for every context of one listed model, one item
// table, one model description and one library flavour (a text default of 0
// clears the item). A text item whose default names a UI string takes the
// string from the context's resource module, converted in the ANSI code
// page for an 8-bit item: the image then holds that text and serves only
// contexts of the same resource module path and code page, so that they
// need not load the module; a string the library completes from the
// context's state (StgIsPlainUiString), or a module that did not load, keeps
// no image. The first such loop of a model keeps what it did as the model's
// default image; later ones copy it. An image names its model by the
// listed image and the model list's generation, so it is never used once
// the list has been freed. Debug builds run the loop beside every copy and
// stop on a difference.

// What the loop reads of one item row: its id, type word, offset, update
// bits and value map.
struct RowKey {
    uint64_t id;
    uint64_t offset;
    uint64_t updateBits;
    const ValueMapEntry* valueMap;
    ItemType type;
};

RowKey row_key(const ItemRecord& r) {
    return RowKey{r.id, r.offset, r.updateBits, r.extra != nullptr ? r.extra->valueMap : nullptr, r.type};
}

bool same_row(const RowKey& k, const ItemRecord& r) {
    return k.id == r.id && k.type == r.type && k.offset == r.offset && k.updateBits == r.updateBits &&
           k.valueMap == (r.extra != nullptr ? r.extra->valueMap : nullptr);
}

struct DefaultImage {
    const ModelImage* image = nullptr;
    uint64_t listGeneration = 0;
    CoreFlavour flavour = CoreFlavour::Api;
    ModelDescription model = {};
    std::vector<RowKey> rows;    // the item table as the loop read it
    std::vector<uint8_t> block;  // VALUE_BLOCK_SIZE bytes after the loop
    OptWriteNotes notes;         // the rows written and the update bits added, in order
    bool textSeen = false;       // a text item was set (its buffer's first character cleared)
    bool moduleTexts = false;    // text items hold UI strings of the resource module below
    std::basic_string<WCHAR> resourcePath;
    UINT codePage = 0;
};

std::mutex g_imagesLock;  // a leaf lock
std::vector<std::shared_ptr<const DefaultImage>> g_images;
constexpr size_t kMaxImages = 8;

// The context's item table reads, for the loop, as the one an image kept.
bool same_table(const std::vector<RowKey>& rows, const ItemTable* table) {
    if (rows.size() != table->count) return false;
    for (uint32_t i = 0; i < table->count; ++i)
        if (!same_row(rows[i], table->rows[i])) return false;
    return true;
}

struct ImageKey {
    bool usable = false;
    const ModelImage* image = nullptr;
    uint64_t listGeneration = 0;
};

ImageKey key_of(const DriverContext* ctx) {
    ImageKey key;
    if (ctx->work == nullptr || ctx->image == nullptr || ctx->model == nullptr) return key;
    if (!MdlIsLoadedModel(ctx->image, &key.listGeneration)) return key;
    key.image = ctx->image;
    key.usable = true;
    return key;
}

// The image's UI strings are the ones this context would load.
bool same_texts(const DefaultImage& d, DriverContext* ctx) {
    if (!d.moduleTexts) return true;
    if (d.codePage != GetACP()) return false;
    return d.resourcePath == OptGetResourceModulePath(ctx);
}

std::shared_ptr<const DefaultImage> find_image(DriverContext* ctx, const ImageKey& key) {
    std::vector<std::shared_ptr<const DefaultImage>> candidates;
    {
        std::lock_guard<std::mutex> guard(g_imagesLock);
        std::erase_if(g_images, [&](const auto& d) { return d->listGeneration != key.listGeneration; });
        for (const auto& d : g_images)
            if (d->image == key.image && d->flavour == CoreGetFlavour() &&
                std::memcmp(&d->model, ctx->model, sizeof d->model) == 0)
                candidates.push_back(d);
    }
    // The rows are compared outside the lock: the images are never changed.
    for (auto& d : candidates)
        if (same_table(d->rows, ctx->items) && same_texts(*d, ctx)) return std::move(d);
    return nullptr;
}

void keep_image(std::shared_ptr<const DefaultImage> image) {
    std::lock_guard<std::mutex> guard(g_imagesLock);
    if (g_images.size() >= kMaxImages) g_images.erase(g_images.begin());
    g_images.push_back(std::move(image));
}

// Does to the context what the loop did when the image was kept.
void apply_image(DriverContext* ctx, const DefaultImage& d) {
    std::memcpy(ctx->values, d.block.data(), VALUE_BLOCK_SIZE);
    for (uint16_t row : d.notes.written) {
        ItemRecord& r = ctx->items->rows[row];
        r.flags = (r.flags & ~ITEM_CHANGED_MASK) | ITEM_CHANGED;
    }
    if (!d.notes.written.empty()) ctx->work->dirty = 1;
    for (uint32_t bits : d.notes.pending) OptAddPendingUpdates(ctx, bits);
    if (d.textSeen) ctx->work->textBuffer[0] = 0;
}

#ifndef NDEBUG
// The context's state the loop changes. A resource module the loop loaded
// is let go again on restore, as a copy of the image loads none.
struct LoopState {
    std::vector<uint8_t> block;
    std::vector<uint64_t> flags;
    uint32_t pending = 0;
    uint32_t dirty = 0;
    WCHAR text0 = 0;
    HMODULE uiModule = nullptr;
    explicit LoopState(const DriverContext* ctx)
        : block(ctx->values, ctx->values + VALUE_BLOCK_SIZE), pending(ctx->work->pendingWords[PENDING_WORD_CURRENT]),
          dirty(ctx->work->dirty), text0(ctx->work->textBuffer[0]), uiModule(ctx->uiModule) {
        for (uint32_t i = 0; i < ctx->items->count; ++i) flags.push_back(ctx->items->rows[i].flags);
    }
    void restore(DriverContext* ctx) const {
        std::memcpy(ctx->values, block.data(), VALUE_BLOCK_SIZE);
        for (uint32_t i = 0; i < ctx->items->count; ++i) ctx->items->rows[i].flags = flags[i];
        ctx->work->pendingWords[PENDING_WORD_CURRENT] = pending;
        ctx->work->dirty = dirty;
        ctx->work->textBuffer[0] = text0;
        if (ctx->uiModule != uiModule) {
            if (ctx->uiModule != nullptr) FreeLibrary(ctx->uiModule);
            ctx->uiModule = uiModule;
        }
    }
    bool operator==(const LoopState& o) const {
        return block == o.block && flags == o.flags && pending == o.pending && dirty == o.dirty && text0 == o.text0;
    }
};
#endif

// The loop on a fresh block, from the model's image when there is one;
// otherwise run, and kept as the image when it qualifies.
void run_item_defaults_fresh(DriverContext* ctx) {
    TextDefaults texts;
    const ImageKey key = key_of(ctx);
    if (!key.usable) {
        run_item_defaults(ctx, &texts);
        return;
    }
    if (std::shared_ptr<const DefaultImage> d = find_image(ctx, key)) {
#ifndef NDEBUG
        const LoopState before(ctx);
        run_item_defaults(ctx, &texts);
        const LoopState ran(ctx);
        before.restore(ctx);
        apply_image(ctx, *d);
        if (!(LoopState(ctx) == ran)) {
            std::fprintf(stderr, "the model's default image differs from the item-default step\n");
            std::abort();
        }
#else
        apply_image(ctx, *d);
#endif
        return;
    }
    auto d = std::make_shared<DefaultImage>();
    d->rows.reserve(ctx->items->count);
    for (uint32_t i = 0; i < ctx->items->count; ++i) d->rows.push_back(row_key(ctx->items->rows[i]));
    d->notes.rows = ctx->items->rows;
    d->notes.count = ctx->items->count;
    OptWriteNotes* previous = OptSetWriteNotes(&d->notes);
    run_item_defaults(ctx, &texts);
    OptSetWriteNotes(previous);
    if (texts.completed || d->notes.outside) return;
    if (texts.string) {
        if (ctx->uiModule == nullptr) return;
        d->moduleTexts = true;
        d->resourcePath = OptGetResourceModulePath(ctx);
        d->codePage = GetACP();
    }
    d->image = key.image;
    d->listGeneration = key.listGeneration;
    d->flavour = CoreGetFlavour();
    std::memcpy(&d->model, ctx->model, sizeof d->model);
    d->block.assign(ctx->values, ctx->values + VALUE_BLOCK_SIZE);
    d->textSeen = texts.seen;
    keep_image(std::move(d));
}

// The item-default step; fresh: the block was all zero before it.
void init_items_from_model(DriverContext* ctx, bool fresh) {
    if (!has_block(ctx)) return;
    OptWritePrivateHeader(ctx, current_devmode(ctx));
    TextDefaults texts;
    if (fresh) run_item_defaults_fresh(ctx);
    else run_item_defaults(ctx, &texts);
    // The interface library takes the language of the driver's own help file.
    const CoreFlavour flavour = CoreGetFlavour();
    set_language_items(ctx, flavour == CoreFlavour::Interface ? driver_help_language(ctx)
                                                               : OptGetHelpFileLanguageId(ctx));
    WCHAR face[kFaceCch] = {};
    StgGetDefaultFontName(ctx, face, kFaceCch);
    set_text(ctx, ITEM_qdmHFFontName, face);
    set_text(ctx, ITEM_qdmCopyProtectFontName, face);
    OptSetAuthCharsetItems(ctx, 3);
    OptLoadDriverId(ctx);
    OptSetItemToAnsiCharsetIndex(ctx, ITEM_qdmCharSet);
}

void init_devmode_from_model(DriverContext* ctx, bool fresh) {
    if (!has_block(ctx)) return;
    DEVMODEW* dm = current_devmode(ctx);
    init_items_from_model(ctx, fresh);
    OptSetDriverVersionItem(ctx);
    OptFillPublicDevmode(dm, PUBLIC_FILL_CHECK, ctx);
    OptFinishDevmodeInit(dm, ctx);
    OptInitEnvironmentFlags(ctx);
    set_language_items(ctx, OptGetHelpFileLanguageId(ctx));
}

}  // namespace

// ---------------------------------------------------------------- checks

BOOL OptIsPrivateDevmodeValid(const DEVMODEW* dm, size_t cb, const DriverContext* ctx) {
    return check_private(dm, cb, ctx, PrivateCheck{true, true});
}

BOOL OptIsPrivateDevmodeConvertible(const DEVMODEW* dm, size_t cb, const DriverContext* ctx) {
    return check_private(dm, cb, ctx, PrivateCheck{false, false});
}

BOOL OptIsPrivateDevmodeSameSize(const DEVMODEW* dm, size_t cb, const DriverContext* ctx) {
    return check_private(dm, cb, ctx, PrivateCheck{true, false});
}

// ---------------------------------------------------------------- the value block

uint8_t* OptBuildValueBlock(DriverContext* ctx, int32_t kind) {
    if (ctx == nullptr || ctx->work == nullptr) return nullptr;
    auto* block = static_cast<uint8_t*>(OptAllocZeroed(VALUE_BLOCK_SIZE));
    if (block == nullptr) return nullptr;
    uint8_t* previous = ctx->values;
    ctx->values = block;
    // The printer's record is asked once for both looks at its stored
    // device mode.
    BYTE* record = StgGetPrinterInfo(ctx->printer, 2);
    // Kind 3 is decided first, so that its block never holds bytes of the
    // stored device mode that the model defaults would not overwrite.
    if (kind != VALUE_BLOCK_KIND_MODEL_DEFAULTS && record != nullptr && StgLoadPrinterDevmode(ctx, record)) {
        OptWriteSectionOffsets(block);
        // The renderer keeps the working values as they are (zero) and
        // stores no driver version text.
        if (CoreGetFlavour() != CoreFlavour::Renderer) OptInitWorkItemsFromModel(ctx);
        settle_stored_devmode(ctx);
        if (kind == 1) OptSyncItemsToDevmode(nullptr, ctx, 1);
    } else {
        init_devmode_from_model(ctx, true);
        if (record != nullptr) OptLoadPrinterDevmodeIfValid(ctx, record);
    }
    if (record != nullptr) GlobalFree(record);
    ctx->values = previous;
    return block;
}

void OptInitDevmodeFromModel(DriverContext* ctx) { init_devmode_from_model(ctx, false); }

void OptInitItemsFromModel(DriverContext* ctx) { init_items_from_model(ctx, false); }

void OptInitWorkItemsFromModel(DriverContext* ctx) {
    if (!has_block(ctx)) return;
    TextDefaults texts;
    for (uint16_t i = 0; i < ctx->items->count; ++i) {
        ItemRecord* item = &ctx->items->rows[i];
        if (ItemTypeSection(item->type) == VALUE_SECTION_WORK) set_model_default(ctx, item, &texts);
    }
    OptSetDriverVersionItem(ctx);
}

void OptSetDriverVersionItem(DriverContext* ctx) {
    const ModelDescription* md = OptPublicModelDescription(ctx);
    if (ctx == nullptr || md == nullptr) return;
    const WCHAR* version = md->slots[MODEL_SLOT_COMPILED_MODEL_VERSION].text;
    set_text(ctx, ITEM_wdmDriverVersion, version != nullptr ? version : TEXT(""));
}

void OptInitEnvironmentFlags(DriverContext* ctx) {
    if (!has_block(ctx)) return;
    OptSetEnvCallSrc(ctx, 1);
    OptSetEnvOSKind(ctx, StgIsWin2000OrLater() ? 2 : 1);
    OptSetEnvTSE(ctx, StgQueryTerminalServer(ctx->printer) ? 1 : 0);
    OptSetEnvAdmin(ctx, StgIsAdministrator(ctx) ? 1 : 0);
    OptSetEnvBatchInst(ctx, 1);
    OptSetEnvPrintLog(ctx, 0);
    OptSetEnvBiDirect(ctx, 0);
    OptSetEnvNoPermission(ctx, 0);
    OptSetEnvPresentUIMode(ctx, OptGetItemValue(ctx, ITEM_qdmUIModeChange, nullptr) != 0 ? 1 : 0);
    OptSetEnvBidiSupport(ctx, StgIsBidiEnabledPrinter(ctx) ? 1 : 0);
    OptSetEnvServerClientMode(ctx, StgIsClientConnection(ctx) ? 1 : 0);
    OptSetEnvUserCodeFIX(ctx, OptGetItemValue(ctx, ITEM_qdmLogCodeUse, nullptr) != 0 ? 1 : 0);
    OptSetEnvUserCodeGet(ctx, 0);
    // The interface library tests the companion applications; the other
    // libraries write 0.
    const bool tests = CoreGetFlavour() == CoreFlavour::Interface;
    OptSetEnvJBInstalled(ctx, tests && StgIsCompanionAppInstalled(COMPANION_APP_JOB_BINDER, ctx) ? 1 : 0);
    OptSetEnvGAInstalled(ctx, tests && StgIsCompanionAppInstalled(COMPANION_APP_PREVIEW, ctx) ? 1 : 0);
    OptSetEnvPropertyType(ctx, 0);
    OptSetEnvUserCodeDLL(ctx, 0);
}

BOOL OptLoadPrinterDevmodeIfValid(DriverContext* ctx, const BYTE* record) {
    if (!has_block(ctx)) return FALSE;
    BYTE* fetched = record == nullptr ? StgGetPrinterInfo(ctx->printer, 2) : nullptr;
    const BYTE* block = record != nullptr ? record : fetched;
    if (block == nullptr) return FALSE;
    BOOL result = FALSE;
    const size_t cbBlock = GlobalSize(const_cast<BYTE*>(block));
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(block);
    const BYTE* stored = cbBlock >= sizeof(PRINTER_INFO_2W) ? reinterpret_cast<const BYTE*>(info->pDevMode) : nullptr;
    // Only a device mode that lies inside the record the spooler answered,
    // with all 1236 bytes there, is looked at.
    if (stored != nullptr && stored >= block && stored < block + cbBlock &&
        static_cast<size_t>(block + cbBlock - stored) >= DEVMODE_FULL_SIZE) {
        const BYTE* current = ctx->values;
        bool same = true;
        for (size_t at : {offsetof(DEVMODEW, dmSize), offsetof(DEVMODEW, dmDriverExtra),
                          offsetof(DEVMODEW, dmDriverVersion)}) {
            const uint16_t v = read_u16(stored + at);
            if (v == 0 || v != read_u16(current + at)) same = false;
        }
        if (same &&
            OptIsPrivateDevmodeValid(reinterpret_cast<const DEVMODEW*>(stored), DEVMODE_FULL_SIZE, ctx)) {
            std::memcpy(ctx->values, stored, DEVMODE_FULL_SIZE);
            settle_stored_devmode(ctx);
            result = TRUE;
        }
    }
    if (fetched != nullptr) GlobalFree(fetched);
    return result;
}
