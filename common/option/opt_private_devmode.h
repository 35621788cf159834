// The driver's device mode of a new context and the full merge of an
// incoming device mode.
//
// opt_private_devmode.cpp builds the value block of a context (from the
// printer's stored device mode, or from the model's defaults), fills the
// items from the description-file defaults, and decides whether a private
// part belongs to this model. opt_full_merge.cpp merges an incoming device
// mode (or the context's own, onto itself) into the context's current one:
// the private part when it is this model's (converted when it is an older
// minor version), then the public fields through the public merge, the
// stored settings the merge flags ask for, and the rule pass.
//
// Device modes from outside (the printer's stored one, a caller's) are
// checked for their sizes, model tag, private size, version, machine id and
// driver type before any of their bytes is copied. Nothing here takes a lock
// except what the settings store takes itself (lock data, section loads,
// user sizes, plug-in query).
#pragma once

#include <cstddef>
#include <cstdint>

#include "option/option.h"
#include "wingdi.h"

// ---------------------------------------------------------------- opt_private_devmode.cpp: checks
//
// Each check reads a whole driver device mode at the driver's layout (the
// 220-byte public part, then the 1016-byte private part): dm must hold cb
// bytes, and cb below 1236 (or a null dm) answers 0. The private part is
// compared with the context's model description (the template's when ctx
// or its copy is null):
//   check          model tag  private size 1016  model version  machine id  driver type
//   Valid          equal      yes                equal          equal       rule below
//   Convertible    equal      not tested         not tested     equal       rule below
//   SameSize       equal      yes                not tested     equal       rule below
// Driver type (qdmDriverType): must be 1 when the model's is 1, 0 when the
// model's is 0, anything when the model's is another value. The signature
// bytes are not compared.
BOOL OptIsPrivateDevmodeValid(const DEVMODEW* dm, size_t cb, const DriverContext* ctx);
BOOL OptIsPrivateDevmodeConvertible(const DEVMODEW* dm, size_t cb, const DriverContext* ctx);
BOOL OptIsPrivateDevmodeSameSize(const DEVMODEW* dm, size_t cb, const DriverContext* ctx);

// ---------------------------------------------------------------- opt_private_devmode.cpp: the value block

// Kinds of OptBuildValueBlock (the context kinds that have a value block).
constexpr int32_t VALUE_BLOCK_KIND_MODEL_DEFAULTS = 3;  // ignore a same-size stored device mode

// A new value block (VALUE_BLOCK_SIZE bytes, zeroed, then filled) for the
// context, built while it is temporarily the context's current block; the
// block the context held before is put back, so the caller decides where
// the new one goes. Filling:
//   - a kind other than 3 whose printer has a stored device mode of this
//     model (StgLoadPrinterDevmode: sizes 220 + 1016, same-size check):
//     that device mode, the section offsets rewritten, the working items
//     (value section 3) from the model (OptInitWorkItemsFromModel; not in the
//     renderer, CoreFlavour::Renderer, which keeps them zero and stores no
//     driver version text), the device mode settled as
//     OptLoadPrinterDevmodeIfValid settles it, and for kind 1
//     OptSyncItemsToDevmode with kind 1; value section 2 stays zero (the
//     stored settings fill it);
//   - otherwise OptInitDevmodeFromModel, then OptLoadPrinterDevmodeIfValid.
// Null for a null context or work area, or when memory runs out.
uint8_t* OptBuildValueBlock(DriverContext* ctx, int32_t kind);

// The current block filled from the model, in this order: the item-default
// step (OptInitItemsFromModel), wdmDriverVersion, the public checks
// (OptFillPublicDevmode with PUBLIC_FILL_CHECK), OptFinishDevmodeInit, the
// environment bytes (OptInitEnvironmentFlags), then qdmLanguageID and
// qdmDspLanguageID := the help-file language index. Null context or no
// value block: nothing.
void OptInitDevmodeFromModel(DriverContext* ctx);

// The item-default step on the current block: the private header
// (OptWritePrivateHeader); then every item of the context's item table in
// table order takes its description-file default (MdlGetFeatureDefault, 0
// without feature) as its UI value, except:
//   qdmPresetNo takes the default - 119;
//   the font-table counts and lists (fixed code list 2) are left alone;
//   a locked item is left alone (not in the renderer, CoreFlavour::Renderer,
//     nor in the interface library, CoreFlavour::Interface, whose defaults
//     reach the locked items too): dmDefaultSource (tray lock), qdmMediaType
//     (media lock), qdmNUPPOSTKind (N-up-kind lock), qdmFuncSelectDuplex
//     (duplex lock), qdmLockPrnMethod (print-type lock),
//     qdmLockDstResolutionBoth (resolution lock), dmColor (colour lock);
//   a text item takes the UI string the default names (filled in as the
//     resource strings are; "" for string 0 or without resource module);
//   a byte item is left alone (a default is no address).
// Then qdmLanguageID and qdmDspLanguageID := the help-file language index
// (in the interface library: of the driver's help file, DRIVER_INFO_3
// pHelpFile, 1 without one; elsewhere of the printer data "HelpFileName"),
// qdmHFFontName and qdmCopyProtectFontName := the default font face,
// the authentication character sets and qdmCharSet := the ANSI
// character-set index, qdmDriverID from the model INI. Null context or no
// value block: nothing.
void OptInitItemsFromModel(DriverContext* ctx);

// Every item of value section 3 takes its description-file default as the
// item-default step gives it, then OptSetDriverVersionItem. Null context or
// no value block: nothing.
void OptInitWorkItemsFromModel(DriverContext* ctx);

// wdmDriverVersion := the model description's compiled-model version text.
void OptSetDriverVersionItem(DriverContext* ctx);

// The environment bytes of a model-built device mode: qdmCallSrc 1,
// qdmOSKind 2 from Windows 2000 on (else 1), qdmTSE the terminal-server
// test of the printer, qdmAdmin the administrator test, qdmBatchInst 1,
// qdmPrintLog, qdmBiDirect and qdmNoPermission 0, qdmPresentUIMode
// (qdmUIModeChange non-zero), qdmBidiSupport (bidirectional printer),
// qdmServerClientMode (client connection), qdmUserCodeFIX (qdmLogCodeUse
// non-zero), qdmUserCodeGet, qdmJBInstalled, qdmGAInstalled,
// qdmPropertyType and qdmUserCodeDLL 0; in the interface library
// (CoreFlavour::Interface) qdmJBInstalled and qdmGAInstalled tell whether
// the job-binder and preview companions are installed. qdmBidiFunc is not
// written. No item is marked changed.
void OptInitEnvironmentFlags(DriverContext* ctx);

// Copies the printer's stored device mode (PRINTER_INFO_2 pDevMode) over
// the first 1236 bytes of the current block when it lies wholly inside the
// record the spooler answered, its dmSize, dmDriverExtra and
// dmDriverVersion are non-zero and equal to the current device mode's, and
// OptIsPrivateDevmodeValid holds. Answers 1 when copied; 0 otherwise, with
// the block untouched. A copied device mode is settled as outside input:
// the section offsets are rewritten; the environment bytes but
// qdmUserCodeFIX, qdmUserCodeGet and qdmUserCodeDLL are this process's
// (OptInitEnvironmentFlags), qdmBidiFunc 0 and qdmFrontFunc its model
// default; the public fields pass OptCheckPublicFields and the public
// merge's tests with its repairs (OptRepairStoredPublicFields), and the
// private items the walk with ITEM_VALIDATE_KEEP_LEGAL, with excluded
// choices kept (the installed options are not loaded yet, so no rule is
// judged). The same settling runs for every kind that loads the stored
// device mode through OptBuildValueBlock. record: the printer's
// PRINTER_INFO_2 block the caller already holds and keeps, or null to ask
// the spooler.
BOOL OptLoadPrinterDevmodeIfValid(DriverContext* ctx, const BYTE* record = nullptr);

// ---------------------------------------------------------------- opt_full_merge.cpp

// The merge-flag word (DevmodeMergeFlags) of OptMergeIncomingDevmode; it
// stays in the work area (mergeFlags) until the next merge. The bits
// MERGE_FLAG_PROMPT, MERGE_FLAG_ENABLE_ALT, MERGE_FLAG_NO_RESOLUTION
// (opt_public_devmode.h), MERGE_FLAG_KEEP_EXCLUDED and MERGE_FLAG_CLAMP_SCALE
// (opt_checks.h) are read by the public merge and the repairs as well.
constexpr uint32_t MERGE_FLAG_ENABLE = 0x00000008;            // enables the merge (or MERGE_FLAG_ENABLE_ALT)
constexpr uint32_t MERGE_FLAG_TAKE_PRINT_METHOD = 0x00010000; // qdmLockPrnMethod is never put back
constexpr uint32_t MERGE_FLAG_IMAGE_FORM_JOB = 0x00020000;    // image-form job reset
constexpr uint32_t MERGE_FLAG_SETTINGS = 0x00200000;          // lock data, section 1, plug-ins, rules
constexpr uint32_t MERGE_FLAG_KEEP_NOTICES = 0x00400000;      // job-complete and job-error notices stay
constexpr uint32_t MERGE_FLAG_RULES = 0x01000000;             // the rule pass
constexpr uint32_t MERGE_FLAG_LOCKS_A = 0x04000000;           // lock data, section 1, rules
constexpr uint32_t MERGE_FLAG_LOCKS_B = 0x08000000;           // lock data, section 1, rules
// Which flags enable a step: lock data and section 1 (bits 2, 17, 21, 26,
// 27), the UI-control plug-in query (2, 17, 21, 28), the rule pass (2, 17,
// 21, 24, 26, 27, 28).
constexpr uint32_t MERGE_MASK_LOCKS = 0x0C220004;
constexpr uint32_t MERGE_MASK_PLUGINS = 0x10220004;
constexpr uint32_t MERGE_MASK_RULES = 0x1D220004;
// The flags of the restore-file import, which merges the context's own
// device mode onto itself.
constexpr uint32_t MERGE_FLAGS_RESTORE_IMPORT = 0x10000008;

// The interface library's import of a foreign common settings block: it
// runs inside every merge of that library (CoreFlavour::Interface) on the
// scratch copy, once the copy's private part is chosen, and may rewrite
// the copy and set MERGE_FLAG_CLAMP_SCALE in the work area's merge flags
// (the merge then adds that bit to its own flags). Its answer is not used.
// The library sets it at attach; null (the start) means no import.
typedef BOOL (*OptForeignDevmodeImport)(DriverContext* ctx, DEVMODEW* scratch);
void OptSetForeignDevmodeImport(OptForeignDevmodeImport import);

// Merges `incoming` (cbIncoming bytes the caller holds; null: the
// context's own device mode onto itself) into the context's current device
// mode under `flags`:
//   - neither MERGE_FLAG_ENABLE nor MERGE_FLAG_ENABLE_ALT: answers 1, nothing
//     changes;
//   - an incoming device mode whose dmSize is below 72, whose dmSize +
//     dmDriverExtra exceeds cbIncoming, or whose version cannot be told:
//     answers 0 with last error ERROR_INVALID_PARAMETER, nothing changes;
//   - otherwise flags go to the work area, wdmCtrlWorkPrompt := (flags has
//     MERGE_FLAG_PROMPT) unless MERGE_FLAG_NO_RESOLUTION; the incoming
//     public part is taken onto a scratch copy of the current device mode,
//     its private part only when it is 1016 bytes of the same
//     dmDriverVersion. That private part replaces the current one when it is
//     this model's (OptIsPrivateDevmodeValid), or convertible and of the
//     current or a newer version; an older minor of the same major is
//     converted first (StgUpgradeDevmode, which writes the model's
//     version); anything else keeps the current private part. In the
//     interface library the foreign import then runs on the copy (also
//     without an incoming device mode). The
//     environment bytes of this process, qdmFrontFunc and (while the
//     print-type lock is set, qdmFunc2SelectPreviewFlag is 0 and without
//     MERGE_FLAG_TAKE_PRINT_METHOD) qdmLockPrnMethod stay as they were; with
//     MERGE_FLAG_KEEP_NOTICES the job-complete and job-error notice bits too.
//     Then the model-forced bits, the image-form job reset, the lock data
//     (MERGE_MASK_LOCKS; a client connection also raises the two lock
//     events; the renderer and the interface library load it on Windows
//     9x too), the public merge, the companion-application bytes (not in
//     the renderer; the interface library then reads the job-control fields
//     of mask 0x389F with MERGE_FLAG_PROMPT, StgReadJobFields), the
//     section-1 settings (MERGE_MASK_LOCKS, not with
//     MERGE_FLAG_NO_RESOLUTION), the user code, the UI-control plug-ins
//     (MERGE_MASK_PLUGINS), the merged public fields into the items,
//     OPT_EVENT_MERGED, qdmExtOutputEMFSpool := 1, wdmUIStart := 0, the rule
//     pass (MERGE_MASK_RULES), and last either OptSyncDevmodeAndItems with
//     kind 2 (MERGE_FLAG_CLAMP_SCALE or MERGE_FLAG_PROMPT) or the selected
//     user paper, the output-paper geometry and dmMediaType :=
//     qdmMediaType. Answers 1.
// Answers 0 when a scratch copy cannot be allocated: before the private
// part is replaced nothing but the flag word and wdmCtrlWorkPrompt changed.
// Null context or no value block: 0.
BOOL OptMergeIncomingDevmode(DriverContext* ctx, const DEVMODEW* incoming, size_t cbIncoming, uint32_t flags);
