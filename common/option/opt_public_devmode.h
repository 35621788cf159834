// The public DEVMODEW part of the driver's device mode: the model defaults
// of its fields, the check of those fields against the compiled model, the
// private text fields, the public fields and geometry items written from the
// option values, and the resolution item accessors (opt_public_devmode.cpp);
// the merge of an incoming public part into the context's device mode and
// the carrying of the merged fields into the option items
// (opt_public_merge.cpp).
//
// Device modes here are the public part (220 bytes) that the caller owns.
// When it is the context's own value block, its fields are written through
// their items (the items are marked changed); any other target is written
// byte for byte. Model queries (feature nodes, paper extents, validators,
// resets to the feature default) read and write the context's items, so the
// merges are meant for the context's own device mode as target. Defaults
// come from the context's model description (the template's when the
// context has none). Nothing here takes a lock except what the settings
// store takes itself (user sizes, stamps, quality lists).
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/mdl_features.h"
#include "option/option.h"
#include "wingdi.h"

// ---------------------------------------------------------------- opt_public_devmode.cpp

// Modes of OptFillPublicDevmode.
constexpr int32_t PUBLIC_FILL_CHECK = 1;       // check the context's current public fields
constexpr int32_t PUBLIC_FILL_FROM_MODEL = 2;  // model values first, then the check

// PUBLIC_FILL_CHECK: OptCheckPublicFields. PUBLIC_FILL_FROM_MODEL: the
// item-default step (OptInitItemsFromModel), the copy of the printer's
// stored device mode when it is fully valid (OptLoadPrinterDevmodeIfValid),
// then OptCheckPublicFields (opt_private_devmode.h). Any other mode:
// OptSetPublicDefaults on target.
// A null context does nothing; target is read only by the default mode.
void OptFillPublicDevmode(DEVMODEW* target, int32_t mode, DriverContext* ctx);

// Every public field's default step, in DEVMODEW order, on target (a whole
// 220-byte public part): dmSpecVersion 0x401, dmDriverVersion 0x400,
// dmSize 220, dmDriverExtra 1016, dmFields 0x7F03, then the field defaults
// of the model description; DM_PAPERLENGTH, DM_PAPERWIDTH and DM_FORMNAME
// end cleared, the other bits as the field mask and the rows set them
// (orientation, paper size, copies, source, print quality, duplex and
// TrueType option set theirs). dmDeviceName and the two reserved ICC fields
// are left alone. Null target: nothing.
void OptSetPublicDefaults(DEVMODEW* target, DriverContext* ctx);

// Checks every public field of the context's current device mode against
// the compiled model: a field whose item has an active feature node of the
// right type holding an acceptable value stays (and gets its dmFields bit
// as its row says); every other checked field gets its default step.
// dmYResolution that fails while dmPrintQuality has a feature takes the
// checked dmPrintQuality instead. dmCollate: 0 with the bit cleared when the
// model cannot collate; a set bit keeps the value; else 1 when
// qdmFuncSelectSort is on, 0 otherwise, and the bit is set. `unused` is not
// read. Null context or no value block: nothing.
void OptCheckPublicFields(int32_t unused, DriverContext* ctx);

// The end of a model-built device mode: the private items walked with
// ITEM_VALIDATE_FILL_DEFAULTS, OptSyncItemsToDevmode with kind 1, then
// OptInitPrivateStrings. dm null: the context's own block.
void OptFinishDevmodeInit(DEVMODEW* dm, DriverContext* ctx);

// qdmIniFileName := the model's settings INI name, qdmiCDCVerStr and
// qdmiQPJLVerStr := the model's two version texts (ANSI code page, cut to
// 15 bytes so that each field stays terminated); qdmQcomMark empty,
// qdmQcomVersion 0, qdmQcomMember and qdmQcomCaps all zero bytes. Null
// context: nothing.
void OptInitPrivateStrings(DriverContext* ctx);

// The walk over every private item of the device mode (35 and above, value
// section 1) in the item table's order, ascending by id: each item's value
// is tested with OptValidateItemOrRepair, so an item the model gives a
// feature ends at a choice of it (or its repair) wherever it lies;
// an item without QPD symbol (ITEM_CHECK_NO_ITEM), or one without active
// feature node (ITEM_CHECK_NO_NODE) whose row stands in for the model
// (OptItemValidatorStandsInForModel), then goes to its row of the per-item
// validator table with `mode` (ITEM_VALIDATE_*). dm is not read.
void OptValidateDevmodeItems(DEVMODEW* dm, DriverContext* ctx, int32_t mode);

// Public fields and geometry items from the option values (dm null: the
// context's own block), in this order: the resolution from
// qdmDstResolutionW; the source geometry of dmPaperSize; the output
// geometry of qdmOutPaperSize; the environment bytes qdmPresentUIMode
// (qdmUIModeChange non-zero), qdmBidiSupport (bidirectional printer) and
// qdmServerClientMode (client connection); for kinds 1, 3 and 4 the driver
// identifier into qdmOther; wdmUIStart := 0, OPT_EVENT_ITEMS_SYNCED,
// qdmExtOutputEMFSpool := 1.
void OptSyncItemsToDevmode(DEVMODEW* dm, DriverContext* ctx, int32_t kind);
// OptSyncItemsToDevmode, then dmDuplex and dmMediaType from their items,
// then dmFormName from dmPaperSize (OptWritePaperFormName).
void OptSyncDevmodeAndItems(DEVMODEW* dm, DriverContext* ctx, int32_t kind);

// Resolution items through the typed access: dmPrintQuality (signed),
// qdmDstResolutionW and qdmDstResolutionH; the setters write dmPrintQuality,
// dmYResolution, qdmDstResolutionW and qdmDstResolutionH. 0 / nothing for a
// null context.
int32_t OptGetPrintQuality(const DriverContext* ctx);
int32_t OptGetDstResolutionW(const DriverContext* ctx);
int32_t OptGetDstResolutionH(const DriverContext* ctx);
void OptSetPrintQuality(DriverContext* ctx, int32_t value);
void OptSetYResolution(DriverContext* ctx, int32_t value);
void OptSetDstResolutionW(DriverContext* ctx, int32_t value);
void OptSetDstResolutionH(DriverContext* ctx, int32_t value);
// The resolution the model forces: none (0) in this build.
int32_t OptGetForcedResolution(const DriverContext* ctx);

// ---------------------------------------------------------------- opt_public_devmode.cpp: field access
//
// The small routines both files use on public fields (items 2..34 but the
// form name): reads are the field's bytes (short members sign-extended);
// writes go through the item when dm is the context's own block, else into
// dm's bytes. A null dm or an id that is no numeric public field reads 0
// and ignores writes.

// 1 when dm is the device mode at the start of the context's value block.
bool OptIsOwnDevmode(const DriverContext* ctx, const DEVMODEW* dm);
int32_t OptReadPublicField(const DEVMODEW* dm, uint16_t item);
void OptWritePublicField(DriverContext* ctx, DEVMODEW* dm, uint16_t item, int32_t value);
// dmFields := (dmFields & ~clear) | set; nothing is written when it stays.
void OptChangePublicBits(DriverContext* ctx, DEVMODEW* dm, uint32_t clear, uint32_t set);
// dmFormName := name cut to 31 characters and zero-filled.
void OptWritePublicFormName(DriverContext* ctx, DEVMODEW* dm, const WCHAR* name);
// dmFormName := the form of dm's paper: for a paper code, the built-in
// spooler form at that 1-based position of the printer's form list
// (EnumFormsW; a user's form there describes no paper code); without one,
// the paper's own name as DC_PAPERNAMES gives it (OptGetPaperName); for a
// custom or user size, which no form describes, the empty name with
// DM_FORMNAME cleared; else (a code the model has no paper for) the model's
// default form name. Other dmFields bits are left to the caller.
void OptWritePaperFormName(DriverContext* ctx, DEVMODEW* dm);
// The dmDeviceName of a device mode handed out to a program (at any
// address, written byte-wise): the context's printer name cut to 31
// characters and zero-filled; all zero without a name. The field is never
// read back: a merge takes nothing from it.
void OptWriteHandedOutDeviceName(DriverContext* ctx, void* devmode);
// The context's model description, else the template's; null without either.
const ModelDescription* OptPublicModelDescription(const DriverContext* ctx);
// The number in a slot of that description; 0 without one.
int32_t OptPublicModelNumber(const DriverContext* ctx, uint32_t slot);
// The item's active feature node (null without model image), its type
// without the Identity and TypeUnknown bits (0 for null), and the range
// record of a Numeric node (null otherwise).
const ModelNode* OptPublicFieldNode(DriverContext* ctx, uint16_t item);
uint16_t OptPublicNodeType(const ModelNode* node);
const NumericRange* OptPublicNodeRange(const ModelNode* node);
// qdmPresentUIMode, qdmBidiSupport and qdmServerClientMode recomputed.
void OptRecomputeEnvironmentBytes(DriverContext* ctx);

// ---------------------------------------------------------------- opt_public_merge.cpp
//
// The incoming device mode is outside input, given with the bytes the
// caller holds for it (cbIncoming). It is refused as a whole (nothing
// happens) when it is null, when cbIncoming cannot hold the fields up to
// dmFields, when its dmSize cannot hold them either, or when dmSize exceeds
// cbIncoming. A public part shorter than 220 bytes is cut: a dmFields bit
// whose field lies past dmSize is dropped, and no step adds one back (a
// DMPAPER_USER or the short-over switch adds only the bits of fields that
// dmSize holds), so such a field is never read.
// The merge-flag word is the one the last full merge left in the work area.

// The public merge: every field that the incoming dmFields announces is
// tested against the model and taken, or replaced by the feature default
// (OptResetItemToDefault) or the model description's default; paper size,
// length and width as a custom size, a user paper, a model paper or the
// default; the form name only when neither paper size nor orientation is
// announced; a custom size whose sides are not both at least 1 gives the
// default paper, and its paper code, announced or not, is tested as an
// announced one; no paper side ends below 0 (such a side becomes 0, its bit
// cleared); scale and copies in the feature's numeric range (else the
// model description's); dmYResolution := dmPrintQuality and DM_YRESOLUTION
// set; dmCollate from the incoming value or qdmFuncSelectSort when the
// model can collate, else 0. DM_SCALE and DM_COLLATE (without collation)
// end cleared. A custom size is taken within the custom-size limits
// (OptClampCustomPaperSides). The renderer takes custom paper codes with
// DM_PAPERSIZE as a custom size and turns custom and user sizes for
// landscape (the custom-size items keep the paper's own sides). Null
// target or context: nothing.
void OptMergePublicDevmode(DEVMODEW* target, const DEVMODEW* incoming, size_t cbIncoming, DriverContext* ctx);

// A custom paper's sides (0.1 mm) brought within the custom-size limits
// that DC_MINEXTENT and DC_MAXEXTENT report (OptGetPaperExtentLong): a side
// below its minimum becomes the minimum, one above its maximum the maximum;
// a side within them is unchanged. A side whose maximum is 0 (a model
// without custom-size limits) has no limit above. Null arguments: nothing.
void OptClampCustomPaperSides(DriverContext* ctx, int32_t* length, int32_t* width);

// The print-quality step of the merge, run whether or not dmFields
// announces the field (the caller decides): a DMRES_* code gives the
// feature default (600 without feature); an accepted value is taken; any
// other is offered to the modules (OPT_EVENT_PROPOSE_PRINT_QUALITY, the
// target as device mode) when qdmDstResolutionW exists, else 600. The
// resolution to confirm (a resolution code of qdmDstResolutionBoth when
// qdmDstResolutionW is Numeric, else the dpi in qdmDstResolutionW) is
// offered to the modules again when the choice check refuses it. A proposal
// that is no resolution the print-quality check accepts (0 included) gives
// the feature default (600 without feature). A selected user quality list
// (qdmUseUserMacro, merge-flag bits 0x2000000 and 0x4, qdmUserPrintMacro
// 32..39 or 160) is imported inside an undo level to learn its resolution,
// and every value is put back. Without merge-flag bit 0x10000000, a page
// too large for the raster at the resolution in the context's device mode
// takes the fall-back resolution (MdlCheckResolutionOverExact), which also
// re-derives the resolution and geometry items. DM_PRINTQUALITY is set.
void OptMergePrintQuality(DEVMODEW* target, const DEVMODEW* incoming, size_t cbIncoming, DriverContext* ctx);

// The merged public fields carried into the items, for the bits that both
// dmFields have: duplex switch and kind from dmDuplex and dmOrientation,
// qdmMediaType from dmMediaType; then the current stamp, the selected user
// quality list, the colour-matching and chapter events and module action
// 124; the resolution items from dmPrintQuality (not with merge-flag bit
// 0x10000000); the source geometry (custom size, paper code, or by the
// target's own bits when only the orientation came), the output geometry,
// the environment bytes, the driver identifier when qdmOther is empty;
// wdmUIStart := 0 and the private items walked with ITEM_VALIDATE_KEEP_LEGAL.
void OptApplyPublicDevmodeToItems(DEVMODEW* target, const DEVMODEW* incoming, size_t cbIncoming,
                                  DriverContext* ctx);

// The public merge's checks on the printer's stored device mode, just
// loaded as the context's own: each field the merge tests is tested whether
// or not dmFields announces it, a choice the rules exclude passing (the
// installed options are loaded later; OptIsValidStoredDmField), and a
// refused one takes the merge's repair: dmOrientation and dmDefaultSource
// the feature default (their bits set), dmDuplex and dmColor the model
// description's default (bits set), dmTTOption, dmICMMethod, dmICMIntent,
// dmMediaType and dmDitherType the model description's default (bits
// unchanged). The paper: a custom size (DMPAPER_USER, or both side bits
// without DM_PAPERSIZE) with a side below 1, or a code that is neither a
// user paper code nor a paper of the model, becomes the default paper
// (DM_PAPERSIZE set, the side bits cleared) with the source geometry derived
// from it; a custom size with sides keeps them and only a bad code takes
// the default. dmPrintQuality: a DMRES_* code or a refused value takes the
// feature default (600 without feature); dmYResolution := dmPrintQuality.
// dmDeviceName and dmFormName without a terminator are cut to 31
// characters. A field that passes is not written. Null context or no value
// block: nothing.
void OptRepairStoredPublicFields(DriverContext* ctx);

// Merge-flag bits read by the public merge.
constexpr uint32_t MERGE_FLAG_PROMPT = 0x00000004;           // with MERGE_FLAG_ENABLE_ALT: user quality resolution
constexpr uint32_t MERGE_FLAG_ENABLE_ALT = 0x02000000;       // a merge enable bit
constexpr uint32_t MERGE_FLAG_NO_RESOLUTION = 0x10000000;    // no resolution follow-up
