// Read-only queries on the compiled model of a context: feature nodes by id,
// symbol or rule-allowed variant, their types, defaults and choices
// (mdl_query.cpp); paper sizes, printable areas, custom extents, paper lookup
// by size, and the font and font-substitution lists (mdl_paper.cpp).
//
// Everything reads the context's relocated model image (ctx->image) in place
// and never changes it. Records of an image may start at any even offset:
// the ModelNode, ChoiceRecord and FeatureRules pointers answered here are
// handles, read through the accessors of mdl_image.h, never through their
// members. The queries rely on what the relocator validated (references
// inside the image, lists that end, value data of the shape its node's type
// word names, terminated strings, font counts whose arrays fit) and check
// shapes themselves before reading a shape-specific field.
//
// A null context or a context without model answers null, 0 or -1 as each
// function states. Nothing here locks: a context belongs to one thread. The
// few queries that write items of the context put every value back before
// they return (the items stay marked changed).
#pragma once

#include <cstdint>

#include "model/mdl_build.h"
#include "model/mdl_features.h"
#include "model/mdl_rules.h"
#include "option/opt_context.h"
#include "windef.h"

// ---------------------------------------------------------------- records handed out (offset: size)

// One entry of a device or cartridge font list; 68 bytes.
struct FontListEntry {
    int32_t fontId;    //  0: 4   font id of the description file
    WCHAR name[32];    //  4: 64  font name, at most 31 characters, zero-filled
};
static_assert(sizeof(FontListEntry) == 68 && offsetof(FontListEntry, name) == 4);

// One font-substitution pair; 128 bytes.
struct FontSubstEntry {
    WCHAR firstName[32];   //  0: 64  TrueType font name, at most 31 characters, zero-filled
    WCHAR secondName[32];  // 64: 64  device font name, the same
};
static_assert(sizeof(FontSubstEntry) == 128 && offsetof(FontSubstEntry, secondName) == 64);

// A paper extent: width and length, in the unit of their source (0.1 mm
// for the paper choices of the model).
struct PaperExtent {
    int32_t width;   // 0: 4
    int32_t length;  // 4: 4
};
static_assert(sizeof(PaperExtent) == 8 && offsetof(PaperExtent, length) == 4);

// The paper feature: the node in the slot of this feature id (dmPaperSize);
// its choices are PickPage choices (value = paper UI code, width, length,
// printable areas).
constexpr uint16_t MDL_PAPER_FEATURE_ID = 8;
// Output paper code meaning "the same as the source paper".
constexpr uint32_t MDL_OUTPUT_PAPER_SAME_AS_SOURCE = 1024;
// Tolerance of MdlFindPaperBySize in tolerant mode, in the paper choices' unit.
constexpr int32_t MDL_PAPER_SIZE_TOLERANCE = 17;

// ---------------------------------------------------------------- mdl_query.cpp: node lookups

// The node of a feature id (its low 16 bits count): null for id 0; for ids
// 1-696, 10001-10434 and 697-1543 the node in the id's slot, or null when the
// slot is empty (the list is not searched); for any other id the first node
// of the list with that feature id, or null.
const ModelNode* MdlFindFeatureNode(uint32_t featureId, const DriverContext* ctx);
// The FeatureRules of the feature's node, or null (no node, no rules).
const FeatureRules* MdlGetFeatureRules(uint32_t featureId, const DriverContext* ctx);
// The node's type word without bits 0x1000 and 0x2000; 0 without node.
uint16_t MdlGetFeatureType(uint32_t featureId, const DriverContext* ctx);
// The node's raw type word; 0 without node.
uint16_t MdlGetFeatureTypeWord(uint32_t featureId, const DriverContext* ctx);

// The default of a feature, by the low byte of its node's type word: 1 (the
// position types) the choice value at the node's default position (0 when
// the list is shorter); 4 the Boolean default; 8 the numeric default; 16 the
// string's default value symbol; every other type (PickMany too), no node or
// no value data: 0.
uint32_t MdlGetFeatureDefault(uint32_t featureId, const DriverContext* ctx);
// The same on a header given directly: a relocated image's header, or a
// build's header (ModelBuild::header) while its words hold addresses. Null
// header: 0.
uint32_t MdlGetImageFeatureDefault(uint32_t featureId, const ModelHeader* header);

// The first choice of the feature, or null (no node, or a node whose value
// data is not a choice list). When the node exists and its type word has bit
// 0 set, *defaultIndex (may be null) receives its default position; else it
// is left untouched.
const ChoiceRecord* MdlGetFeatureChoiceList(uint32_t featureId, const DriverContext* ctx, uint32_t* defaultIndex);
// The number of choices: -1 without node; 0 for Boolean, Numeric and String
// features and for nodes without a choice list.
int32_t MdlCountFeatureChoices(uint32_t featureId, const DriverContext* ctx);
// The number of records of a list linked through each record's first word
// (a relocated image's list); 0 for null.
int32_t MdlCountList(const void* first);

// The node the rules allow. flags: MDL_VARIANT_EXCLUDE asks the feature's
// exclude judge, MDL_VARIANT_GREY its grey judge (the whole-feature judges,
// value 0). Without node: null; with neither flag: the slot node. When none
// of the asked judges of the slot node's rules holds, the slot node;
// otherwise the first base node of the list (variant 0) with the same
// feature id whose asked judges all fail, or null. Evaluates judges on the
// context's stack.
constexpr uint32_t MDL_VARIANT_EXCLUDE = 1;
constexpr uint32_t MDL_VARIANT_GREY = 2;
const ModelNode* MdlSelectFeatureVariant(uint32_t featureId, DriverContext* ctx, uint32_t flags);
// The node of a feature as the rules see it now. For 340 and 341 (the custom
// paper width and length): wdmInputFreeSizeType is set to 1 for the choice
// (MdlSelectFeatureVariant with MDL_VARIANT_EXCLUDE) and then put back to its
// former stored value. Every other id: MdlFindFeatureNode.
const ModelNode* MdlGetActiveFeatureNode(uint32_t featureId, DriverContext* ctx);
// MdlGetActiveFeatureNode of the item at position index of the context's
// item table; null for an index outside the table.
const ModelNode* MdlGetItemFeatureNode(DriverContext* ctx, uint32_t index);
// The first node of the list whose symbol number is symbol, or null.
const ModelNode* MdlFindFeatureNodeByIndex(uint16_t symbol, const DriverContext* ctx);
// The same operation under the name the settings and API code use.
const ModelNode* MdlLookupFeatureNodeByIndex(uint16_t symbol, const DriverContext* ctx);
// The model's UIResDLLName (inside the image), or null when the description
// file had none.
const WCHAR* MdlGetUiResDllName(const DriverContext* ctx);
// 1 when the context's model has at least one feature and job-start
// commands: what a job and the sheets need. A description file that
// compiles to nothing of the kind (garbage, a file cut short, a brace
// missing) answers 0, as does a context without a model.
BOOL MdlModelIsUsable(const DriverContext* ctx);

// ---------------------------------------------------------------- mdl_paper.cpp: paper geometry
//
// Answers are 1 (outputs written; a null output pointer is passed over) or
// 0 (outputs untouched). Paper codes of the paper choices are UI codes of
// dmPaperSize; stored codes are the device-mode values.

// 1 for the custom paper codes: 256, 384-393 and 448.
int MdlIsCustomPaperCode(uint32_t code);

// The printable area of the paper choice whose value is paperCode, at the
// resolution qdmDstResolutionW (UI value) and the orientation dmOrientation
// (stored DMORIENT value; the areas carry DMORIENT values). The first area of
// that resolution and orientation whose condition holds (condition symbol 0,
// or the item of the symbol has the condition value as its UI value) gives
// rect {x, y, x + w, y + h} and extent {a, b}; else the first area of that
// resolution, any orientation, whose condition holds, with the axes swapped:
// rect {y, x, y + h, x + w}, extent {b, a}; else 0. 0 also without model,
// paper node or choice.
int MdlGetPrintableArea(DriverContext* ctx, RECT* rect, PaperExtent* extent, uint32_t paperCode);
// The size of the paper choice whose value is the UI value of itemId (0: of
// the paper feature's own item): {width, length}, or {length, width} while
// dmOrientation is stored as 2 (landscape). 0 without model, paper node or
// choice.
int MdlGetPaperExtentByItem(DriverContext* ctx, PaperExtent* extent, uint16_t itemId);
// The size of the current source paper: a custom stored code through
// MdlGetSourceCustomExtent, any other through MdlGetPaperExtentByItem(0).
int MdlGetPaperExtent(DriverContext* ctx, PaperExtent* extent);
// The size of the output paper (qdmOutPaperSize): 1024 the source paper; a
// custom code through MdlGetOutputCustomExtent; any other code the extent of
// that paper, taken by setting dmPaperSize to it for the query and back to its
// former stored value afterwards.
int MdlGetOutputPaperExtent(DriverContext* ctx, PaperExtent* extent);

// The extent of a custom paper size in 0.1 mm. Output papers (isSource 0):
// 448 from its cached custom-paper entry, the user sizes from their free-size
// section (items wdmFreeSizeWidth/Length); the renderer turns a size whose
// entry is landscape. Source papers: with DM_PAPERSIZE and a dmPaperSize
// other than 256 the free-size section of code, else with
// qdmFuncSelectFreeShortOver the cached entry, else dmPaperWidth and
// dmPaperLength as they stand; turned for landscape (the interface library
// turns all three). Answers 1; 0 without model.
int MdlGetCustomPaperExtent(DriverContext* ctx, PaperExtent* extent, uint32_t code, int isSource);
int MdlGetSourceCustomExtent(DriverContext* ctx, PaperExtent* extent, uint32_t code);  // isSource 1
int MdlGetOutputCustomExtent(DriverContext* ctx, PaperExtent* extent, uint32_t code);  // isSource 0

// The candidates of MdlFindPaperBySize in list order. From the paper choice
// at position *position on, the first whose size matches (W <= width <= W + t
// and L <= length <= L + t, or the same with width and length exchanged; t =
// MDL_PAPER_SIZE_TOLERANCE when tolerant, else 0) and whose stored code
// (OptUiToStoredValue of the paper feature's item) is neither 0 nor a custom
// code: answers that stored code and moves *position past the choice. 0 when
// none is left (also without model, paper node or position).
uint32_t MdlNextPaperOfSize(DriverContext* ctx, int32_t width, int32_t length, int tolerant, uint32_t* position);
// The first candidate that the option model accepts as the output paper
// (OptCheckItemValue of qdmOutPaperSize passes); 0 when none does.
uint32_t MdlFindPaperBySize(DriverContext* ctx, int32_t width, int32_t length, int tolerant);

// ---------------------------------------------------------------- mdl_paper.cpp: fonts

// The DeviceFonts list: a zero-filled block (release with MdlFreeMemory) of
// one FontListEntry per font, in list order, names converted from the ANSI
// code page; *count (may be null) gets the number of entries. A list that is
// empty, or no memory: null and *count 0. No model: null, *count untouched.
FontListEntry* MdlGetDeviceFontList(const DriverContext* ctx, uint32_t* count);
// The same for the FontCartridge list.
FontListEntry* MdlGetOptionFontList(const DriverContext* ctx, uint32_t* count);
// The substitution pairs of the first choice with pairs of the first FontTbl
// node (type word exactly FontTbl), in order, as a zero-filled block of
// FontSubstEntry (MdlFreeMemory) with their number in *count (may be null).
// No model, no such node or choice, or no memory: null, *count untouched.
// Only the first FontTbl node is considered.
FontSubstEntry* MdlGetFontSubstTable(const DriverContext* ctx, uint32_t* count);
