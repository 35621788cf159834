// The public fields of the driver's device mode: their model defaults, their
// check against the compiled model, the private text fields, the public
// fields and geometry items derived from the option values, and the
// resolution item accessors.
//
// Reads the context's model description and model image; writes the
// context's items through the typed access, or the bytes of a device mode the
// caller owns. Takes no lock.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "model/mdl_image.h"
#include "model/mdl_query.h"
#include "option/opt_capabilities.h"
#include "option/opt_checks.h"
#include "option/opt_devmode.h"
#include "option/opt_helpers.h"
#include "option/opt_modules.h"
#include "option/opt_private_devmode.h"
#include "option/opt_public_devmode.h"
#include "settings/settings.h"
#include "settings/stg_user_lists.h"
#include "wcrt.h"

// ---------------------------------------------------------------- field access shared with the merge

namespace {

// Byte layout of the public fields by item id (the item's offset in the
// device mode equals the DEVMODEW member's). size 2 or 4; isSigned for the
// short members.
struct FieldLayout {
    uint16_t item;
    uint16_t offset;
    uint8_t size;
    // Decides how a 16-bit field widens to int32_t. The bytes FF FF read as -1 from dmPaperLength
    // but as 65535 from dmLogPixels, so a wrong flag here would change the outcome of the range
    // tests in test_row.
    bool isSigned;
};
// Holds numeric members alone. dmDeviceName, dmFormName, dmICCManufacturer and dmICCModel have no
// row, so OptReadPublicField answers 0 for them and OptWritePublicField drops the write; the two
// text members go through their own functions below.
constexpr FieldLayout kFields[] = {
    {ITEM_dmSpecVersion, offsetof(DEVMODEW, dmSpecVersion), 2, false},
    {ITEM_dmDriverVersion, offsetof(DEVMODEW, dmDriverVersion), 2, false},
    {ITEM_dmSize, offsetof(DEVMODEW, dmSize), 2, false},
    {ITEM_dmDriverExtra, offsetof(DEVMODEW, dmDriverExtra), 2, false},
    {ITEM_dmFields, offsetof(DEVMODEW, dmFields), 4, false},
    {ITEM_dmOrientation, offsetof(DEVMODEW, dmOrientation), 2, true},
    {ITEM_dmPaperSize, offsetof(DEVMODEW, dmPaperSize), 2, true},
    {ITEM_dmPaperLength, offsetof(DEVMODEW, dmPaperLength), 2, true},
    {ITEM_dmPaperWidth, offsetof(DEVMODEW, dmPaperWidth), 2, true},
    {ITEM_dmScale, offsetof(DEVMODEW, dmScale), 2, true},
    {ITEM_dmCopies, offsetof(DEVMODEW, dmCopies), 2, true},
    {ITEM_dmDefaultSource, offsetof(DEVMODEW, dmDefaultSource), 2, true},
    {ITEM_dmPrintQuality, offsetof(DEVMODEW, dmPrintQuality), 2, true},
    {ITEM_dmColor, offsetof(DEVMODEW, dmColor), 2, true},
    {ITEM_dmDuplex, offsetof(DEVMODEW, dmDuplex), 2, true},
    {ITEM_dmYResolution, offsetof(DEVMODEW, dmYResolution), 2, true},
    {ITEM_dmTTOption, offsetof(DEVMODEW, dmTTOption), 2, true},
    {ITEM_dmCollate, offsetof(DEVMODEW, dmCollate), 2, true},
    {ITEM_dmLogPixels, offsetof(DEVMODEW, dmLogPixels), 2, false},
    {ITEM_dmBitsPerPel, offsetof(DEVMODEW, dmBitsPerPel), 4, false},
    {ITEM_dmPelsWidth, offsetof(DEVMODEW, dmPelsWidth), 4, false},
    {ITEM_dmPelsHeight, offsetof(DEVMODEW, dmPelsHeight), 4, false},
    {ITEM_dmDisplayFlags, offsetof(DEVMODEW, dmDisplayFlags), 4, false},
    {ITEM_dmDisplayFrequency, offsetof(DEVMODEW, dmDisplayFrequency), 4, false},
    {ITEM_dmICMMethod, offsetof(DEVMODEW, dmICMMethod), 4, false},
    {ITEM_dmICMIntent, offsetof(DEVMODEW, dmICMIntent), 4, false},
    {ITEM_dmMediaType, offsetof(DEVMODEW, dmMediaType), 4, false},
    {ITEM_dmDitherType, offsetof(DEVMODEW, dmDitherType), 4, false},
    {ITEM_dmPanningWidth, offsetof(DEVMODEW, dmPanningWidth), 4, false},
    {ITEM_dmPanningHeight, offsetof(DEVMODEW, dmPanningHeight), 4, false},
};

const FieldLayout* layout_of(uint16_t item) {
    for (const FieldLayout& f : kFields)
        if (f.item == item) return &f;
    return nullptr;
}

}  // namespace

// Ownership is told by address, not by content: dm must point at the very start of the context's
// value block. A scratch copy holding the same bytes counts as foreign and is written directly.
bool OptIsOwnDevmode(const DriverContext* ctx, const DEVMODEW* dm) {
    return ctx != nullptr && dm != nullptr && ctx->values != nullptr &&
           reinterpret_cast<const uint8_t*>(dm) == ctx->values;
}

// Reads the raw bytes for own and foreign device modes alike. A null dm or an item without a
// layout row gives 0, which a caller cannot tell from a stored 0. A 4-byte field keeps its bit
// pattern in the signed result, so flag words such as dmFields must be cast back to uint32_t
// before testing.
int32_t OptReadPublicField(const DEVMODEW* dm, uint16_t item) {
    const FieldLayout* f = layout_of(item);
    if (dm == nullptr || f == nullptr) return 0;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(dm) + f->offset;
    if (f->size == 2) {
        uint16_t v = 0;
        std::memcpy(&v, p, 2);
        // A stored 0xFFFC in dmPrintQuality becomes -4 here; without the signed step it would be
        // 65532 and miss the DMRES_* test, which expects -4 to -1.
        return f->isSigned ? static_cast<int16_t>(v) : static_cast<int32_t>(v);
    }
    uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return static_cast<int32_t>(v);
}

void OptWritePublicField(DriverContext* ctx, DEVMODEW* dm, uint16_t item, int32_t value) {
    const FieldLayout* f = layout_of(item);
    if (dm == nullptr || f == nullptr) return;
    // The context's own block must be changed through the typed item access, so that the item
    // layer takes part in the write. Another buffer has no items behind it and gets its bytes
    // patched in place.
    if (OptIsOwnDevmode(ctx, dm)) {
        OptSetItemValue(ctx, item, value);
        return;
    }
    uint8_t* p = reinterpret_cast<uint8_t*>(dm) + f->offset;
    if (f->size == 2) {
        // Only the low 16 bits survive in a foreign device mode: 70000 would be stored as 4464.
        // Callers have to bring values for the 2-byte members into range first.
        const uint16_t v = static_cast<uint16_t>(value);
        std::memcpy(p, &v, 2);
    } else {
        const uint32_t v = static_cast<uint32_t>(value);
        std::memcpy(p, &v, 4);
    }
}

// Clearing comes before setting, so a bit named in both masks ends up set. With fields 0x3, clear
// 0x2 and set 0x4 the result is 0x5. The word is written only when it differs, which spares the
// item access a write that changes nothing.
void OptChangePublicBits(DriverContext* ctx, DEVMODEW* dm, uint32_t clear, uint32_t set) {
    if (dm == nullptr) return;
    const uint32_t fields = static_cast<uint32_t>(OptReadPublicField(dm, ITEM_dmFields));
    const uint32_t next = (fields & ~clear) | set;
    if (next != fields) OptWritePublicField(ctx, dm, ITEM_dmFields, static_cast<int32_t>(next));
}

void OptWritePublicFormName(DriverContext* ctx, DEVMODEW* dm, const WCHAR* name) {
    if (dm == nullptr || name == nullptr) return;
    if (OptIsOwnDevmode(ctx, dm)) {
        // If the context has no row for dmFormName, control falls through to the direct copy
        // below, so the name still reaches the block.
        ItemRecord* item = OptFindItem(ctx, ITEM_dmFormName);
        if (item != nullptr) {
            OptSetItemText(ctx, item, name);
            return;
        }
    }
    // The buffer starts zeroed and is copied whole, so no tail of a longer earlier name stays
    // behind the terminator. lstrcpynW cuts a long name to CCHFORMNAME - 1 characters and always
    // terminates it.
    WCHAR copy[CCHFORMNAME] = {};
    lstrcpynW(copy, name, CCHFORMNAME);
    std::memcpy(dm->dmFormName, copy, sizeof copy);
}

// Makes dmFormName follow dmPaperSize. The sources are tried in order: the spooler's built-in
// form, the model's own paper name, the model's default form name. If none yields a name, the old
// one stays. Only the first branch touches DM_FORMNAME, by clearing it; on the other paths the
// caller decides about the bit.
void OptWritePaperFormName(DriverContext* ctx, DEVMODEW* dm) {
    if (ctx == nullptr || dm == nullptr) return;
    const uint32_t fields = static_cast<uint32_t>(OptReadPublicField(dm, ITEM_dmFields));
    const int32_t code = OptReadPublicField(dm, ITEM_dmPaperSize);
    // Paper counts as given by its sides only when both side bits are set and DM_PAPERSIZE is not.
    // With DM_PAPERSIZE set as well, the paper code wins and a name is looked up for it.
    const bool sized = (fields & (DM_PAPERLENGTH | DM_PAPERWIDTH)) == (DM_PAPERLENGTH | DM_PAPERWIDTH) &&
                       (fields & DM_PAPERSIZE) == 0;
    if (sized || OptIsCustomPaperCode(code, ctx) || OptIsUserPaperCode(code, ctx)) {
        OptWritePublicFormName(ctx, dm, TEXT(""));
        OptChangePublicBits(ctx, dm, DM_FORMNAME, 0);
        return;
    }
    // The code is used as a one-based index into the form list below, so codes under 1 must not
    // get there.
    if (ctx->printer != nullptr && code >= 1) {
        DWORD needed = 0;
        DWORD count = 0;
        // First call of the usual spooler pair: without a buffer it only reports the bytes needed.
        // If that stays 0, nothing is allocated and the spooler step is skipped.
        EnumFormsW(ctx->printer, 1, nullptr, 0, &needed, &count);
        auto* forms = needed != 0 ? static_cast<FORM_INFO_1W*>(OptAllocZeroed(needed)) : nullptr;
        bool written = false;
        // Code 9 reads forms[8], and only after the second call has succeeded and count is known
        // to reach 9. An entry that is not flagged FORM_BUILTIN is passed over, because a form
        // added by a user may sit at a position that has nothing to do with the paper code.
        if (forms != nullptr && EnumFormsW(ctx->printer, 1, reinterpret_cast<LPBYTE>(forms), needed, &needed, &count) &&
            static_cast<DWORD>(code) <= count && forms[code - 1].pName != nullptr &&
            forms[code - 1].Flags == FORM_BUILTIN) {
            // pName points into the forms buffer, so the name has to be handed over before
            // GlobalFree below.
            OptWritePublicFormName(ctx, dm, forms[code - 1].pName);
            written = true;
        }
        if (forms != nullptr) GlobalFree(forms);
        if (written) return;
    }
    WCHAR own[CCHFORMNAME] = {};
    if (OptGetPaperName(ctx, code, own, CCHFORMNAME)) {
        OptWritePublicFormName(ctx, dm, own);
        return;
    }
    const ModelDescription* md = OptPublicModelDescription(ctx);
    // Last resort. A missing or empty default is not written, so the name already in the device
    // mode is kept rather than blanked.
    const WCHAR* name = md != nullptr ? md->slots[MODEL_SLOT_DEFAULT_FORM_NAME].text : nullptr;
    if (name != nullptr && name[0] != 0) OptWritePublicFormName(ctx, dm, name);
}

// Writes the bytes directly, without the item access, whatever buffer devmode points to. The whole
// field is replaced: a long printer name is cut to CCHDEVICENAME - 1 characters, and without a
// context or a printer name the field becomes all zeros instead of keeping an earlier name.
void OptWriteHandedOutDeviceName(DriverContext* ctx, void* devmode) {
    if (devmode == nullptr) return;
    WCHAR name[CCHDEVICENAME] = {};
    static_assert(sizeof name == sizeof DEVMODEW::dmDeviceName);
    if (const WCHAR* printer = ctx != nullptr ? OptGetPrinterName(ctx) : nullptr) lstrcpynW(name, printer, CCHDEVICENAME);
    std::memcpy(static_cast<uint8_t*>(devmode) + offsetof(DEVMODEW, dmDeviceName), name, sizeof name);
}

// A null context, or one without a model yet, falls back to the shared template's model, which
// lets the defaults be built before a context is complete. The answer is null when the template
// has none either, so callers test it.
const ModelDescription* OptPublicModelDescription(const DriverContext* ctx) {
    if (ctx != nullptr && ctx->model != nullptr) return ctx->model;
    const ContextTemplate* templ = OptGetContextTemplate();
    return templ != nullptr ? templ->model : nullptr;
}

// A missing model description and a slot past MODEL_SLOT_COUNT both give 0, so the default steps
// then write 0 rather than fail.
int32_t OptPublicModelNumber(const DriverContext* ctx, uint32_t slot) {
    const ModelDescription* md = OptPublicModelDescription(ctx);
    return md != nullptr && slot < MODEL_SLOT_COUNT ? static_cast<int32_t>(md->slots[slot].number) : 0;
}

// Null without a context or model image. The typed checks in test_row then see type 0, so the
// fields they judge fall back to their defaults when no image is loaded.
const ModelNode* OptPublicFieldNode(DriverContext* ctx, uint16_t item) {
    return ctx != nullptr && ctx->image != nullptr ? MdlGetActiveFeatureNode(item, ctx) : nullptr;
}

uint16_t OptPublicNodeType(const ModelNode* node) {
    return node != nullptr ? MdlBaseFeatureType(MdlReadU16(node, MDL_NODE_TYPE)) : 0;
}

const NumericRange* OptPublicNodeRange(const ModelNode* node) {
    // The values reference is a NumericRange only for a numeric node; for another shape the same
    // reference leads to different data, so the shape must be tested before the cast.
    if (node == nullptr || MdlFeatureValueShape(MdlReadU16(node, MDL_NODE_TYPE)) != MDL_SHAPE_NUMERIC) return nullptr;
    return reinterpret_cast<const NumericRange*>(MdlReadRef(node, MDL_NODE_VALUES));
}

// Derives the three bytes anew from the current UI mode and the printer's present state, so values
// carried in by a device mode from elsewhere do not last. Each is reduced to 0 or 1.
void OptRecomputeEnvironmentBytes(DriverContext* ctx) {
    OptSetEnvPresentUIMode(ctx, OptGetItemValue(ctx, ITEM_qdmUIModeChange, nullptr) != 0 ? 1 : 0);
    OptSetEnvBidiSupport(ctx, StgIsBidiEnabledPrinter(ctx) ? 1 : 0);
    OptSetEnvServerClientMode(ctx, StgIsClientConnection(ctx) ? 1 : 0);
}

// ---------------------------------------------------------------- the public field table

namespace {

// The check of a row: when the field passes.
enum class Check : uint8_t {
    None,              // no test: the row does nothing
    HasFeature,        // the field has a feature
    Orientation,       // PickOne, value 1 or 2
    PaperSize,         // PickPage, 1..118 or at least 256
    PaperSide,         // Numeric, value above 0 (0 leaves field and bits alone)
    PickOneOrRange,    // PickOne above 0, or Numeric in range
    NumericPositive,   // Numeric in range and above 0
    DefaultSource,     // PickSlot, 1..15 or at least 256
    PrintQuality,      // PickOneOrRange, or a DMRES_* code with either type
    PickOnePositive,   // PickOne, above 0
    DuplexType,        // PickOne or Boolean, above 0
    YResolution,       // PickOneOrRange; on failure the print quality stands in
    Collate,           // the collation rule
    FormName,          // a feature and a name that is not empty
    PickOneNonZero,    // PickOne, not 0
};

// What a step does with the field's dmFields bit.
enum class Bits : uint8_t { Unchanged, Set, Clear };

// Where a default step takes its value.
enum class Default : uint8_t {
    Nothing,   // the step writes nothing
    Zero,      // 0
    Slot,      // the number in the model description's slot
    Constant,  // the row's constant
    FormName,  // the model's default form name, when it has one
};

// One row per public field, in DEVMODEW order (the order the checks and
// defaults run in; the y resolution relies on the print quality before it).
// bit: the field's DM_* bit. passBits: what a pass does; defaultBits: what
// the default step does. slotOrValue: the slot for Default::Slot, the value
// for Default::Constant.
struct PublicRow {
    uint16_t item;
    // 0 marks a field without a dmFields bit; apply_bits then leaves the word alone whatever the
    // Bits columns say.
    uint32_t bit;
    Check check;
    Bits passBits;
    Default def;
    uint32_t slotOrValue;
    Bits defaultBits;
};
// The order carries meaning beyond the resolutions. dmFields comes before the rows that own a bit,
// because its default replaces the whole word and would otherwise wipe what those rows set or
// clear. dmFormName comes after the paper size and both sides, because OptWritePaperFormName reads
// them to pick the name.
constexpr PublicRow kRows[] = {
    {ITEM_dmDeviceName, 0, Check::None, Bits::Unchanged, Default::Nothing, 0, Bits::Unchanged},
    {ITEM_dmSpecVersion, 0, Check::HasFeature, Bits::Unchanged, Default::Slot, MODEL_SLOT_SPEC_VERSION, Bits::Unchanged},
    {ITEM_dmDriverVersion, 0, Check::HasFeature, Bits::Unchanged, Default::Slot, MODEL_SLOT_DRIVER_VERSION, Bits::Unchanged},
    {ITEM_dmSize, 0, Check::HasFeature, Bits::Unchanged, Default::Constant, PUBLIC_DEVMODE_SIZE, Bits::Unchanged},
    {ITEM_dmDriverExtra, 0, Check::HasFeature, Bits::Unchanged, Default::Constant, PRIVATE_DEVMODE_SIZE, Bits::Unchanged},
    {ITEM_dmFields, 0, Check::HasFeature, Bits::Unchanged, Default::Slot, MODEL_SLOT_DEFAULT_FIELDS, Bits::Unchanged},
    {ITEM_dmOrientation, DM_ORIENTATION, Check::Orientation, Bits::Set, Default::Slot, MODEL_SLOT_DEFAULT_ORIENTATION, Bits::Set},
    {ITEM_dmPaperSize, DM_PAPERSIZE, Check::PaperSize, Bits::Set, Default::Slot, MODEL_SLOT_DEFAULT_PAPER_SIZE, Bits::Set},
    {ITEM_dmPaperLength, DM_PAPERLENGTH, Check::PaperSide, Bits::Set, Default::Slot, MODEL_SLOT_DEFAULT_PAPER_LENGTH, Bits::Clear},
    {ITEM_dmPaperWidth, DM_PAPERWIDTH, Check::PaperSide, Bits::Set, Default::Slot, MODEL_SLOT_DEFAULT_PAPER_WIDTH, Bits::Clear},
    {ITEM_dmScale, DM_SCALE, Check::PickOneOrRange, Bits::Unchanged, Default::Slot, MODEL_SLOT_DEFAULT_SCALE, Bits::Unchanged},
    {ITEM_dmCopies, DM_COPIES, Check::NumericPositive, Bits::Set, Default::Slot, MODEL_SLOT_DEFAULT_COPIES, Bits::Set},
    {ITEM_dmDefaultSource, DM_DEFAULTSOURCE, Check::DefaultSource, Bits::Set, Default::Slot, MODEL_SLOT_DEFAULT_SOURCE, Bits::Set},
    {ITEM_dmPrintQuality, DM_PRINTQUALITY, Check::PrintQuality, Bits::Set, Default::Slot, MODEL_SLOT_DEFAULT_PRINT_QUALITY, Bits::Set},
    {ITEM_dmColor, DM_COLOR, Check::PickOnePositive, Bits::Set, Default::Slot, MODEL_SLOT_DEFAULT_COLOR, Bits::Unchanged},
    {ITEM_dmDuplex, DM_DUPLEX, Check::DuplexType, Bits::Set, Default::Slot, MODEL_SLOT_DEFAULT_DUPLEX, Bits::Set},
    {ITEM_dmYResolution, DM_YRESOLUTION, Check::YResolution, Bits::Set, Default::Slot, MODEL_SLOT_DEFAULT_Y_RESOLUTION, Bits::Unchanged},
    {ITEM_dmTTOption, DM_TTOPTION, Check::PickOnePositive, Bits::Set, Default::Slot, MODEL_SLOT_DEFAULT_TT_OPTION, Bits::Set},
    {ITEM_dmCollate, DM_COLLATE, Check::Collate, Bits::Set, Default::Slot, MODEL_SLOT_DEFAULT_COLLATE, Bits::Unchanged},
    {ITEM_dmFormName, DM_FORMNAME, Check::FormName, Bits::Set, Default::FormName, 0, Bits::Clear},
    {ITEM_dmLogPixels, 0, Check::None, Bits::Unchanged, Default::Zero, 0, Bits::Unchanged},
    {ITEM_dmBitsPerPel, 0, Check::None, Bits::Unchanged, Default::Zero, 0, Bits::Unchanged},
    {ITEM_dmPelsWidth, 0, Check::None, Bits::Unchanged, Default::Zero, 0, Bits::Unchanged},
    {ITEM_dmPelsHeight, 0, Check::None, Bits::Unchanged, Default::Zero, 0, Bits::Unchanged},
    {ITEM_dmDisplayFlags, 0, Check::None, Bits::Unchanged, Default::Zero, 0, Bits::Unchanged},
    {ITEM_dmDisplayFrequency, 0, Check::None, Bits::Unchanged, Default::Zero, 0, Bits::Unchanged},
    {ITEM_dmICMMethod, DM_ICMMETHOD, Check::PickOneNonZero, Bits::Set, Default::Slot, MODEL_SLOT_DEFAULT_ICM_METHOD, Bits::Unchanged},
    {ITEM_dmICMIntent, DM_ICMINTENT, Check::PickOneNonZero, Bits::Set, Default::Slot, MODEL_SLOT_DEFAULT_ICM_INTENT, Bits::Unchanged},
    {ITEM_dmMediaType, DM_MEDIATYPE, Check::PickOneNonZero, Bits::Unchanged, Default::Slot, MODEL_SLOT_DEFAULT_MEDIA_TYPE, Bits::Unchanged},
    {ITEM_dmDitherType, DM_DITHERTYPE, Check::PickOneNonZero, Bits::Set, Default::Slot, MODEL_SLOT_DEFAULT_DITHER_TYPE, Bits::Unchanged},
    {ITEM_dmICCManufacturer, 0, Check::None, Bits::Unchanged, Default::Nothing, 0, Bits::Unchanged},
    {ITEM_dmICCModel, 0, Check::None, Bits::Unchanged, Default::Nothing, 0, Bits::Unchanged},
    {ITEM_dmPanningWidth, 0, Check::None, Bits::Unchanged, Default::Zero, 0, Bits::Unchanged},
    {ITEM_dmPanningHeight, 0, Check::None, Bits::Unchanged, Default::Zero, 0, Bits::Unchanged},
};
// Fails the build when a row is added or dropped without a deliberate change here.
static_assert(std::size(kRows) == 34);

// check_row dereferences the result for dmPrintQuality without a null test, so that row has to
// stay in the table.
const PublicRow* row_of(uint16_t item) {
    for (const PublicRow& r : kRows)
        if (r.item == item) return &r;
    return nullptr;
}

void apply_bits(DriverContext* ctx, DEVMODEW* dm, uint32_t bit, Bits bits) {
    if (bit == 0 || bits == Bits::Unchanged) return;
    if (bits == Bits::Set)
        OptChangePublicBits(ctx, dm, 0, bit);
    else
        OptChangePublicBits(ctx, dm, bit, 0);
}

// Writes the value first, then adjusts the bit. For dmPaperLength this stores the model's length
// but clears DM_PAPERLENGTH, so the paper code, whose own default sets DM_PAPERSIZE, remains the
// one that counts. The cases that return early leave the bit untouched too.
void run_default(const PublicRow& row, DriverContext* ctx, DEVMODEW* dm) {
    switch (row.def) {
        case Default::Nothing:
            return;
        case Default::Zero:
            OptWritePublicField(ctx, dm, row.item, 0);
            break;
        case Default::Slot:
            OptWritePublicField(ctx, dm, row.item, OptPublicModelNumber(ctx, row.slotOrValue));
            break;
        case Default::Constant:
            OptWritePublicField(ctx, dm, row.item, static_cast<int32_t>(row.slotOrValue));
            break;
        case Default::FormName: {
            const ModelDescription* md = OptPublicModelDescription(ctx);
            const WCHAR* name = md != nullptr ? md->slots[MODEL_SLOT_DEFAULT_FORM_NAME].text : nullptr;
            if (name == nullptr || name[0] == 0) return;  // no model form name: the step does nothing
            // The model's default name only opens this step. The name written is the one belonging
            // to the current paper, and the default is used only when no better one is found.
            // DM_FORMNAME is then cleared by the row's default bits.
            OptWritePaperFormName(ctx, dm);
            break;
        }
    }
    apply_bits(ctx, dm, row.bit, row.defaultBits);
}

// A PickOne value only has to be above 0, while a Numeric one is held against the node's range, so
// 0 can pass there if the range allows it. Other types fail, including type 0 for a field without
// a feature.
bool is_pick_one_or_range(uint16_t type, const ModelNode* node, int32_t value) {
    if (type == MDL_TYPE_PICKONE) return value > 0;
    if (type == MDL_TYPE_NUMERIC) return OptIsInNumericRange(OptPublicNodeRange(node), value) != 0;
    return false;
}

bool form_name_empty(const DEVMODEW* dm) { return dm->dmFormName[0] == 0; }

// The outcome of one row's check step.
enum class Outcome { Pass, Fail, Done };

// Judges one field. Pass and Fail leave the follow-up to check_row: the pass bits, or the default.
// Done means the case has finished its own work, including its writes to dm, and check_row must
// add nothing; the paper sides and collation rely on this.
Outcome test_row(const PublicRow& row, DriverContext* ctx, DEVMODEW* dm) {
    const ModelNode* node = OptPublicFieldNode(ctx, row.item);
    const uint16_t type = OptPublicNodeType(node);
    const int32_t v = OptReadPublicField(dm, row.item);
    switch (row.check) {
        case Check::None:
            return Outcome::Done;
        case Check::HasFeature:
            return node != nullptr ? Outcome::Pass : Outcome::Fail;
        case Check::Orientation:
            return type == MDL_TYPE_PICKONE && (v == 1 || v == 2) ? Outcome::Pass : Outcome::Fail;
        case Check::PaperSize:
            // Code 118 is the last one accepted in the low band, 119 to 255 fail, and 256 starts
            // the upper band. A code inside a band must also pass the user-paper test, otherwise
            // the row falls back to the model's default paper.
            return type == MDL_TYPE_PICKPAGE && ((v >= 1 && v <= 118) || v >= 256) && OptIsUserPaperSizeDefined(v, ctx)
                       ? Outcome::Pass
                       : Outcome::Fail;
        case Check::PaperSide: {
            // A negative side fails, which stores the model's default and clears the bit. A side
            // of 0 is left as it is, bit included.
            if (type != MDL_TYPE_NUMERIC || v < 0) return Outcome::Fail;
            if (v == 0) return Outcome::Done;
            // A side's bit is kept only when the other side is usable as well. With length 2970
            // and width 2100 each row sets its bit. With width 0 the length row clears
            // DM_PAPERLENGTH, and the width row then stops at the zero test without touching its
            // own bit.
            const uint16_t partner = row.item == ITEM_dmPaperLength ? ITEM_dmPaperWidth : ITEM_dmPaperLength;
            apply_bits(ctx, dm, row.bit, OptReadPublicField(dm, partner) > 0 ? Bits::Set : Bits::Clear);
            return Outcome::Done;
        }
        case Check::PickOneOrRange:
        case Check::YResolution:
            return is_pick_one_or_range(type, node, v) ? Outcome::Pass : Outcome::Fail;
        case Check::NumericPositive:
            return type == MDL_TYPE_NUMERIC && v > 0 && OptIsInNumericRange(OptPublicNodeRange(node), v)
                       ? Outcome::Pass
                       : Outcome::Fail;
        case Check::DefaultSource:
            return type == MDL_TYPE_PICKSLOT && ((v >= 1 && v <= 15) || v >= 256) ? Outcome::Pass : Outcome::Fail;
        case Check::PrintQuality:
            // The DMRES_* codes -4 to -1 are tested first, because the rule below would refuse
            // them for a PickOne and may do so for a numeric range.
            if ((type == MDL_TYPE_PICKONE || type == MDL_TYPE_NUMERIC) && v >= -4 && v <= -1) return Outcome::Pass;
            return is_pick_one_or_range(type, node, v) ? Outcome::Pass : Outcome::Fail;
        case Check::PickOnePositive:
            return type == MDL_TYPE_PICKONE && v > 0 ? Outcome::Pass : Outcome::Fail;
        case Check::DuplexType:
            return (type == MDL_TYPE_PICKONE || type == MDL_TYPE_BOOLEAN) && v > 0 ? Outcome::Pass : Outcome::Fail;
        case Check::Collate:
            // Three outcomes. If collating is impossible, the bit is cleared and the field becomes
            // 0. If it is possible but DM_COLLATE is missing, qdmFuncSelectSort supplies 0 or 1
            // and the bit is set. If the bit is already there, the field is kept as it came. The
            // default step is not used.
            if (!OptCanCollate(ctx)) {
                apply_bits(ctx, dm, row.bit, Bits::Clear);
                OptWritePublicField(ctx, dm, row.item, 0);
            } else if ((static_cast<uint32_t>(OptReadPublicField(dm, ITEM_dmFields)) & row.bit) == 0) {
                const bool sort = OptGetItemValue(ctx, ITEM_qdmFuncSelectSort, nullptr) != 0;
                OptWritePublicField(ctx, dm, row.item, sort ? 1 : 0);
                apply_bits(ctx, dm, row.bit, Bits::Set);
            }
            return Outcome::Done;
        case Check::FormName:
            return node != nullptr && !form_name_empty(dm) ? Outcome::Pass : Outcome::Fail;
        case Check::PickOneNonZero:
            return type == MDL_TYPE_PICKONE && v != 0 ? Outcome::Pass : Outcome::Fail;
    }
    return Outcome::Done;
}

// Runs the test and settles the result: a pass applies the row's pass bits, a failure writes the
// default, and a finished case needs nothing more.
void check_row(const PublicRow& row, DriverContext* ctx, DEVMODEW* dm) {
    switch (test_row(row, ctx, dm)) {
        case Outcome::Done:
            return;
        case Outcome::Pass:
            apply_bits(ctx, dm, row.bit, row.passBits);
            return;
        case Outcome::Fail:
            break;
    }
    // A failed y resolution copies the print quality instead of taking its own default. That row
    // is checked again first, so the copied value has passed or been replaced: dmYResolution 0 on
    // a PickOne with a valid dmPrintQuality of 600 becomes 600. DM_YRESOLUTION is not touched. The
    // call goes only one level deep, since the print-quality row has a different check. Without a
    // print-quality feature the normal default applies.
    if (row.check == Check::YResolution && OptPublicFieldNode(ctx, ITEM_dmPrintQuality) != nullptr) {
        check_row(*row_of(ITEM_dmPrintQuality), ctx, dm);
        OptWritePublicField(ctx, dm, row.item, OptReadPublicField(dm, ITEM_dmPrintQuality));
        return;
    }
    run_default(row, ctx, dm);
}

}  // namespace

// ---------------------------------------------------------------- public defaults and checks

void OptFillPublicDevmode(DEVMODEW* target, int32_t mode, DriverContext* ctx) {
    // target matters only to the default branch. The two named modes work on the context's current
    // value block and ignore it.
    if (ctx == nullptr) return;
    switch (mode) {
        case PUBLIC_FILL_CHECK:
            OptCheckPublicFields(0, ctx);
            return;
        case PUBLIC_FILL_FROM_MODEL:
            // The model defaults must come first: the loader compares the stored device mode's
            // sizes and version with the current ones, and leaves the block as it is when it
            // refuses. The check runs last, so it covers whichever of the two ended up in the
            // block.
            OptInitItemsFromModel(ctx);
            OptLoadPrinterDevmodeIfValid(ctx);
            OptCheckPublicFields(0, ctx);
            return;
        default:
            OptSetPublicDefaults(target, ctx);
            return;
    }
}

// Writes the defaults without testing what was there before. A null ctx is workable: numbers come
// from the template's model and the bytes go straight into target. dmDeviceName, dmICCManufacturer
// and dmICCModel are not written.
void OptSetPublicDefaults(DEVMODEW* target, DriverContext* ctx) {
    if (target == nullptr) return;
    for (const PublicRow& row : kRows) run_default(row, ctx, target);
}

void OptCheckPublicFields(int32_t unused, DriverContext* ctx) {
    (void)unused;
    if (ctx == nullptr || ctx->values == nullptr) return;
    // dm is the context's own block, so the repairs made by the rows go through the typed item
    // access.
    auto* dm = reinterpret_cast<DEVMODEW*>(ctx->values);
    for (const PublicRow& row : kRows) check_row(row, ctx, dm);
}

// ---------------------------------------------------------------- private strings and items

void OptInitPrivateStrings(DriverContext* ctx) {
    if (ctx == nullptr) return;
    const ModelDescription* md = OptPublicModelDescription(ctx);
    struct TextItem {
        uint16_t item;
        uint32_t slot;
    };
    static const TextItem kTexts[] = {
        {ITEM_qdmIniFileName, MODEL_SLOT_SETTINGS_INI},
        {ITEM_qdmiCDCVerStr, MODEL_SLOT_CDC_VERSION_TEXT},
        {ITEM_qdmiQPJLVerStr, MODEL_SLOT_QPJL_VERSION_TEXT},
    };
    for (const TextItem& t : kTexts) {
        // A text the model lacks is written as an empty string instead of being skipped, so an
        // earlier text cannot remain in the item. An item without a row in this context is passed
        // over.
        const WCHAR* text = md != nullptr && md->slots[t.slot].text != nullptr ? md->slots[t.slot].text : TEXT("");
        if (ItemRecord* item = OptFindItem(ctx, t.item)) OptSetItemText(ctx, item, text);
    }
    for (uint16_t id : {ITEM_qdmQcomMark, ITEM_qdmQcomMember, ITEM_qdmQcomCaps})
        if (ItemRecord* item = OptFindItem(ctx, id)) OptSetItemText(ctx, item, TEXT(""));
    OptSetItemValue(ctx, ITEM_qdmQcomVersion, 0);
}

namespace {

// qdmPresetNo names a preset slot (0-15) or none (-1); a slot past the
// printer's preset list (when it has one) names nothing either. Anything
// else, from a program or a stored device mode, becomes none.
void settle_preset_number(DriverContext* ctx) {
    constexpr int64_t kNone = -1;
    constexpr int64_t kLastSlot = 15;
    ItemRecord* item = OptFindItem(ctx, ITEM_qdmPresetNo);
    if (item == nullptr) return;
    // Only the low byte counts and it is read as signed: 0xFF is -1 and means none, while 0x85 is
    // -123 and fails the range test below.
    const auto slot = static_cast<int8_t>(OptValueAsU32(OptReadItem(ctx, item)) & 0xFFu);
    if (slot == kNone) return;
    bool exists = slot >= 0 && slot <= kLastSlot;
    if (exists && ctx->printer != nullptr) {
        const int32_t count = StgGetPresetCount(ctx);
        // With three presets, slots 0 to 2 stay and slot 3 becomes none. A count of 0 or less does
        // not limit the slot, so only the 0 to 15 range applies then.
        if (count > 0 && slot >= count) exists = false;
    }
    if (!exists) OptWriteItem(ctx, item, kNone);
}

}  // namespace

// Walks the items of the context's current block; dm is not read. An item is judged by its feature
// in the loaded description file first, and its own validator row is the fallback. mode reaches
// only that fallback.
void OptValidateDevmodeItems(DEVMODEW* dm, DriverContext* ctx, int32_t mode) {
    (void)dm;
    if (ctx == nullptr || ctx->values == nullptr || ctx->items == nullptr) return;
    // Every private item of the device mode, wherever it lies: the items
    // past the validator rows (the layout, creep and folding items, the job
    // binder in the private header) come from outside like the others and
    // are judged by their features the same way.
    constexpr uint16_t kFirstPrivate = 35;
    for (uint32_t row = 0; row < ctx->items->count; ++row) {
        ItemRecord* item = &ctx->items->rows[row];
        const uint16_t id = static_cast<uint16_t>(item->id);
        // The public fields are settled by the kRows walk, and items outside the device-mode
        // section are not part of what a device mode carries, so both are skipped.
        if (id < kFirstPrivate || ItemTypeSection(item->type) != VALUE_SECTION_DEVMODE) continue;
        // Read before the check, which may repair the item, so the fallback validator is given the
        // value as it was found.
        const uint32_t value = OptValueAsU32(OptReadItem(ctx, item));
#ifndef NDEBUG
        // The row is the one its id finds: a table's ids are unique.
        if (OptFindItem(ctx, id) != item) {
            std::fprintf(stderr, "item %u has more than one row\n", static_cast<unsigned>(id));
            std::abort();
        }
#endif
        const uint32_t check = OptValidateItemRowOrRepair(item, value, ctx);
        // An item the loaded description file does not describe is left to
        // its row only where the row stands in for the model (the
        // destination resolution): a file without that feature still prints
        // at the model's default resolution.
        if (check == ITEM_CHECK_NO_ITEM || (check == ITEM_CHECK_NO_NODE && OptItemValidatorStandsInForModel(id)))
            OptRunItemValidator(id, value, mode, ctx);
    }
    // Runs after the walk so that the preset rule has the last word on qdmPresetNo.
    settle_preset_number(ctx);
}

void OptFinishDevmodeInit(DEVMODEW* dm, DriverContext* ctx) {
    if (ctx == nullptr) return;
    // The items are validated before the sync, because the sync derives the resolution and paper
    // geometry from them and would spread a bad value. Kind 1 makes the sync set the driver
    // identifier too. The private strings come last and replace whatever those items held.
    OptValidateDevmodeItems(dm, ctx, ITEM_VALIDATE_FILL_DEFAULTS);
    OptSyncItemsToDevmode(dm, ctx, 1);
    OptInitPrivateStrings(ctx);
}

// ---------------------------------------------------------------- options to public fields

void OptSyncItemsToDevmode(DEVMODEW* dm, DriverContext* ctx, int32_t kind) {
    DEVMODEW* target = OptResolveDevmode(ctx, dm);
    if (ctx == nullptr || target == nullptr) return;
    // The resolution and paper steps take the resolved target, whereas the later steps work on the
    // context's items, even if target is a different buffer.
    OptSyncResolutionFromDst(target, ctx);
    OptSetSourcePaperGeometry(static_cast<int16_t>(OptReadPublicField(target, ITEM_dmPaperSize)), ITEM_dmPaperSize,
                              ctx, target);
    OptSetOutputPaperGeometry(static_cast<int16_t>(OptGetItemValue(ctx, ITEM_qdmOutPaperSize, nullptr)),
                              ITEM_qdmOutPaperSize, ctx, target);
    OptRecomputeEnvironmentBytes(ctx);
    // Kind 2, which the full merge passes, leaves the driver identifier as it is.
    if (kind == 1 || kind == 3 || kind == 4) OptSetDriverIdentifier(ctx);
    OptSetItemValue(ctx, ITEM_wdmUIStart, 0);
    // Sent once resolution, geometry and environment bytes are settled, so modules handling the
    // event find them up to date. qdmExtOutputEMFSpool is written afterwards and therefore ends as
    // 1 whatever a handler did to it.
    OptBroadcastModuleEvent(ctx, OPT_EVENT_ITEMS_SYNCED, nullptr);
    OptSetItemValue(ctx, ITEM_qdmExtOutputEMFSpool, 1);
}

// The item sync goes first, then duplex and media type, and the form name last, since it depends
// on the paper fields. If no device mode can be resolved, the form-name step does nothing.
void OptSyncDevmodeAndItems(DEVMODEW* dm, DriverContext* ctx, int32_t kind) {
    if (ctx == nullptr) return;
    OptSyncItemsToDevmode(dm, ctx, kind);
    OptSyncDmDuplex(dm, ctx);
    OptSyncDmMediaType(dm, ctx);
    // A paper picked on a page or set through the status interface changed
    // the paper item alone: the form name follows it here.
    OptWritePaperFormName(ctx, OptResolveDevmode(ctx, dm));
}

// ---------------------------------------------------------------- resolution items

int32_t OptGetPrintQuality(const DriverContext* ctx) {
    // The result is not always a resolution in dots per inch: dmPrintQuality may hold a DMRES_*
    // code from -4 to -1, so test the sign before calculating with it.
    return OptValueAsI32(OptGetItemValue(ctx, ITEM_dmPrintQuality, nullptr));
}
int32_t OptGetDstResolutionW(const DriverContext* ctx) {
    return OptValueAsI32(OptGetItemValue(ctx, ITEM_qdmDstResolutionW, nullptr));
}
int32_t OptGetDstResolutionH(const DriverContext* ctx) {
    return OptValueAsI32(OptGetItemValue(ctx, ITEM_qdmDstResolutionH, nullptr));
}
// This setter and the three after it write one item each, with no range test and no update of the
// related items. A caller that changes one resolution has to bring the others in line itself or
// run the sync.
void OptSetPrintQuality(DriverContext* ctx, int32_t value) { OptSetItemValue(ctx, ITEM_dmPrintQuality, value); }
void OptSetYResolution(DriverContext* ctx, int32_t value) { OptSetItemValue(ctx, ITEM_dmYResolution, value); }
void OptSetDstResolutionW(DriverContext* ctx, int32_t value) { OptSetItemValue(ctx, ITEM_qdmDstResolutionW, value); }
void OptSetDstResolutionH(DriverContext* ctx, int32_t value) { OptSetItemValue(ctx, ITEM_qdmDstResolutionH, value); }
int32_t OptGetForcedResolution(const DriverContext* ctx) {
    (void)ctx;
    // The answer is 0 for every context, a null one included.
    return 0;
}
