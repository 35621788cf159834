// The driver's device mode as a record: the private header, the environment
// bytes and the single-field accessors (opt_devmode_fields.cpp); the copy
// between DEVMODEW versions; and the small paper, scaling, character-set,
// lock and language routines built on the items of the value block
// (opt_paper.cpp, opt_language_ext.cpp).
//
// The device mode is 1236 bytes: the public DEVMODEW (220 bytes), then the
// private part (1016 bytes, announced in dmDriverExtra). Every offset below is
// a byte offset from the start of the DEVMODEW. Fields are packed without
// alignment (the 32-bit words at 349, 353 and 357 lie on odd offsets), so all
// of them are read and written through memcpy. Nothing here takes a lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "option/option.h"
#include "wingdi.h"

// ---------------------------------------------------------------- layout

constexpr uint32_t DEVMODE_HEADER_AT = 220;       // private header, 148 bytes
constexpr uint32_t DEVMODE_ITEM_AREA_AT = 368;    // items 35-696, 820 bytes
constexpr uint32_t DEVMODE_RESERVED_AT = 1188;    // 30 bytes, zero
constexpr uint32_t DEVMODE_RESERVED_SIZE = 30;
constexpr uint32_t DEVMODE_ENV_AT = 1218;         // environment bytes, items 705-722
constexpr uint32_t DEVMODE_ENV_COUNT = 18;
constexpr uint32_t DEVMODE_FULL_SIZE = 1236;
// The NT 3.51 layout this driver converts its device mode into
// (CDM_CONVERT351): a 188-byte public part of version 0x320 marked with this
// driver version, followed by the whole 1016-byte private part.
constexpr uint16_t DEVMODE_NT351_SIZE = 188;
constexpr uint16_t DEVMODE_NT351_SPEC_VERSION = 0x320;
constexpr uint16_t DEVMODE_NT351_DRIVER_VERSION = 0x350;
static_assert(DEVMODE_ENV_AT + DEVMODE_ENV_COUNT == DEVMODE_FULL_SIZE);
static_assert(DEVMODE_RESERVED_AT + DEVMODE_RESERVED_SIZE == DEVMODE_ENV_AT);
static_assert(PUBLIC_DEVMODE_SIZE + PRIVATE_DEVMODE_SIZE == DEVMODE_FULL_SIZE);

// The private header, byte for byte (alignment 1: every member is a byte
// array). Offsets are from the start of the private part; add 220 for the
// offset in the device mode.
struct PrivateDevmodeHeader {
    char signature[4];          // 220: "QUMA", no terminator
    uint8_t jobBinder[4];       // 224: u32 qdmJobBinder (704), 0 when built
    char iniFileName[16];       // 228: qdmIniFileName (697), ANSI
    char cdcVersion[16];        // 244: qdmiCDCVerStr (698), ANSI
    char qpjlVersion[16];       // 260: qdmiQPJLVerStr (699), ANSI
    char qcomMark[8];           // 276: qdmQcomMark (700)
    uint8_t qcomVersion;        // 284: qdmQcomVersion (701)
    char qcomMember[32];        // 285: qdmQcomMember (702)
    char qcomCaps[32];          // 317: qdmQcomCaps (703)
    uint8_t modelTag[4];        // 349: u32 model tag of the model description
    uint8_t privateSize[4];     // 353: u32 1016
    uint8_t modelVersion[4];    // 357: u32 model version (hundreds = major)
    uint8_t sectionOffsets[6];  // 361: u16 x 3: value sections 1, 2, 3 (0, 1236, 6500)
    uint8_t reserved;           // 367: 0
};
static_assert(alignof(PrivateDevmodeHeader) == 1);
static_assert(sizeof(PrivateDevmodeHeader) == DEVMODE_ITEM_AREA_AT - DEVMODE_HEADER_AT);
static_assert(offsetof(PrivateDevmodeHeader, jobBinder) + DEVMODE_HEADER_AT == 224);
static_assert(offsetof(PrivateDevmodeHeader, iniFileName) + DEVMODE_HEADER_AT == 228);
static_assert(offsetof(PrivateDevmodeHeader, cdcVersion) + DEVMODE_HEADER_AT == 244);
static_assert(offsetof(PrivateDevmodeHeader, qpjlVersion) + DEVMODE_HEADER_AT == 260);
static_assert(offsetof(PrivateDevmodeHeader, qcomMark) + DEVMODE_HEADER_AT == 276);
static_assert(offsetof(PrivateDevmodeHeader, qcomVersion) + DEVMODE_HEADER_AT == 284);
static_assert(offsetof(PrivateDevmodeHeader, qcomMember) + DEVMODE_HEADER_AT == 285);
static_assert(offsetof(PrivateDevmodeHeader, qcomCaps) + DEVMODE_HEADER_AT == 317);
static_assert(offsetof(PrivateDevmodeHeader, modelTag) + DEVMODE_HEADER_AT == 349);
static_assert(offsetof(PrivateDevmodeHeader, privateSize) + DEVMODE_HEADER_AT == 353);
static_assert(offsetof(PrivateDevmodeHeader, modelVersion) + DEVMODE_HEADER_AT == 357);
static_assert(offsetof(PrivateDevmodeHeader, sectionOffsets) + DEVMODE_HEADER_AT == BLOCK_SECTION_OFFSETS_AT);
static_assert(offsetof(PrivateDevmodeHeader, reserved) + DEVMODE_HEADER_AT == 367);

// Single fields of the item area reached by the raw accessors.
constexpr uint32_t DEVMODE_MACHINE_ID_AT = 368;      // byte, qdmMachineID (35)
constexpr uint32_t DEVMODE_QUALITY_FUNC_AT = 576;    // u16, qdmQualityFunc168Line (153) .. (168)
constexpr uint32_t DEVMODE_DRIVER_TYPE_AT = 811;     // byte, qdmDriverType (242)
constexpr uint32_t DEVMODE_FRONT_FUNC_AT = 852;      // u32, qdmFrontFunc (348)
constexpr uint32_t DEVMODE_HIDDEN2_FUNC_AT = 896;    // u32, qdmHidden2Func0 (447) .. 31 (478)
constexpr uint32_t DEVMODE_SUPPORT_FUNC2_AT = 1020;  // u32, bit 0 job complete (562), bit 1 job error (563)
constexpr uint32_t DEVMODE_LOCK_PRN_METHOD_AT = 1178;  // byte, qdmLockPrnMethod (689)

// The signature's four characters.
constexpr char DEVMODE_SIGNATURE[4] = {'Q', 'U', 'M', 'A'};

// ---------------------------------------------------------------- opt_devmode_fields.cpp
//
// None of the accessors marks an item changed or raises an event. Context
// forms work on the context's current value block (ignored / 0 without a
// context or block); raw forms on a device mode given by address, which must
// be a whole 1236-byte driver device mode (the context's block or a copy the
// caller has checked); a null address is ignored / reads 0.

// Writes the header of the private part of `dm` from the context's model
// description: signature, qdmJobBinder 0, the two version texts (cut to 15
// bytes), the communication fields zero, model tag, private size 1016, model
// version, section offsets, reserved byte 0. qdmIniFileName is left as it is.
// Answers 1, or 0 (nothing written) without a context, model description or
// device mode.
BOOL OptWritePrivateHeader(const DriverContext* ctx, DEVMODEW* dm);
// 1 when the four signature bytes are "QUMA"; 0 otherwise or for null.
BOOL OptHasDmSignature(const DEVMODEW* dm);

// Environment bytes, context forms: the setters store the low byte.
void OptSetEnvGAInstalled(DriverContext* ctx, uint32_t value);
void OptSetEnvCallSrc(DriverContext* ctx, uint32_t value);
void OptSetEnvOSKind(DriverContext* ctx, uint32_t value);
void OptSetEnvBatchInst(DriverContext* ctx, uint32_t value);
void OptSetEnvPrintLog(DriverContext* ctx, uint32_t value);
void OptSetEnvBiDirect(DriverContext* ctx, uint32_t value);
void OptSetEnvNoPermission(DriverContext* ctx, uint32_t value);
void OptSetEnvPresentUIMode(DriverContext* ctx, uint32_t value);
void OptSetEnvBidiSupport(DriverContext* ctx, uint32_t value);
void OptSetEnvServerClientMode(DriverContext* ctx, uint32_t value);
void OptSetEnvUserCodeFIX(DriverContext* ctx, uint32_t value);
void OptSetEnvUserCodeGet(DriverContext* ctx, uint32_t value);
void OptSetEnvJBInstalled(DriverContext* ctx, uint32_t value);
void OptSetEnvPropertyType(DriverContext* ctx, uint32_t value);
void OptSetEnvUserCodeDLL(DriverContext* ctx, uint32_t value);
void OptSetEnvTSE(DriverContext* ctx, uint32_t value);
void OptSetEnvAdmin(DriverContext* ctx, uint32_t value);
void OptSetEnvBidiFunc(DriverContext* ctx, uint32_t value);
uint8_t OptGetEnvCallSrc(const DriverContext* ctx);
uint8_t OptGetEnvOSKind(const DriverContext* ctx);
uint8_t OptGetEnvServerClientMode(const DriverContext* ctx);
uint8_t OptGetEnvTSE(const DriverContext* ctx);
uint8_t OptGetEnvAdmin(const DriverContext* ctx);
uint8_t OptGetEnvBidiFunc(const DriverContext* ctx);

// Environment bytes, constant setters (the value in the name or comment).
void OptClearGAInstalled(DriverContext* ctx);       // 0
void OptSetGAInstalled(DriverContext* ctx);         // 1
void OptSetCallSrcOn(DriverContext* ctx);           // 1
void OptSetOsKindNone(DriverContext* ctx);          // 0 (Windows 95)
void OptSetOsKind1(DriverContext* ctx);             // 1 (Windows NT 4)
void OptSetOsKind2(DriverContext* ctx);             // 2 (Windows 2000 or later)
void OptSetOsKind3(DriverContext* ctx);             // 3 (Windows 98/Me)
void OptSetBatchInst(DriverContext* ctx);           // 1
void OptClearPrintLog(DriverContext* ctx);          // 0
void OptClearBiDirect(DriverContext* ctx);          // 0
void OptSetBiDirect(DriverContext* ctx);            // 1
void OptClearNoPermission(DriverContext* ctx);      // 0
void OptClearPresentUIMode(DriverContext* ctx);     // 0
void OptSetPresentUIMode(DriverContext* ctx);       // 1
void OptClearBidiSupport(DriverContext* ctx);       // 0
void OptSetBidiSupport(DriverContext* ctx);         // 1
void OptClearServerClientMode(DriverContext* ctx);  // 0
void OptSetServerClientMode(DriverContext* ctx);    // 1
void OptClearUserCodeFix(DriverContext* ctx);       // 0
void OptSetUserCodeFix(DriverContext* ctx);         // 1
void OptClearUserCodeGet(DriverContext* ctx);       // 0
void OptClearJBInstalled(DriverContext* ctx);       // 0
void OptSetJBInstalled(DriverContext* ctx);         // 1
void OptClearPropertyType(DriverContext* ctx);      // 0
void OptClearUserCodeDLL(DriverContext* ctx);       // 0

// Environment bytes, raw forms.
void OptSetDmEnvCallSrc(DEVMODEW* dm, uint32_t value);
uint8_t OptGetDmEnvCallSrc(const DEVMODEW* dm);
void OptSetDmEnvOSKind(DEVMODEW* dm, uint32_t value);
uint8_t OptGetDmEnvOSKind(const DEVMODEW* dm);
void OptSetDmEnvBatchInst(DEVMODEW* dm, uint32_t value);
uint8_t OptGetDmEnvBatchInst(const DEVMODEW* dm);
void OptSetDmEnvPrintLog(DEVMODEW* dm, uint32_t value);
uint8_t OptGetDmEnvPrintLog(const DEVMODEW* dm);
void OptSetDmEnvBiDirect(DEVMODEW* dm, uint32_t value);
uint8_t OptGetDmEnvBiDirect(const DEVMODEW* dm);
void OptSetDmEnvNoPermission(DEVMODEW* dm, uint32_t value);
uint8_t OptGetDmEnvNoPermission(const DEVMODEW* dm);
void OptSetDmEnvServerClientMode(DEVMODEW* dm, uint32_t value);
uint8_t OptGetDmEnvServerClientMode(const DEVMODEW* dm);
void OptSetDmEnvPropertyType(DEVMODEW* dm, uint32_t value);
uint8_t OptGetDmEnvPropertyType(const DEVMODEW* dm);
void OptSetDmEnvTSE(DEVMODEW* dm, uint32_t value);
uint8_t OptGetDmEnvTSE(const DEVMODEW* dm);
void OptSetDmEnvAdmin(DEVMODEW* dm, uint32_t value);
uint8_t OptGetDmEnvAdmin(const DEVMODEW* dm);
void OptSetDmEnvBidiFunc(DEVMODEW* dm, uint32_t value);
uint8_t OptGetDmEnvBidiFunc(const DEVMODEW* dm);

// Header and item-area fields, raw forms.
uint32_t OptGetDmModelTag(const DEVMODEW* dm);      // u32 at 349
uint32_t OptGetDmPrivateSize(const DEVMODEW* dm);   // u32 at 353
uint32_t OptGetDmModelVersion(const DEVMODEW* dm);  // u32 at 357
uint8_t OptGetDmMachineId(const DEVMODEW* dm);      // byte at 368
uint8_t OptGetDmDriverType(const DEVMODEW* dm);     // byte at 811
void OptSetDmFrontFunc(DEVMODEW* dm, uint32_t value);
uint32_t OptGetDmFrontFunc(const DEVMODEW* dm);
void OptSetDmQualityFuncBits(DEVMODEW* dm, uint16_t bits);
uint16_t OptGetDmQualityFuncBits(const DEVMODEW* dm);
void OptSetDmHidden2FuncWord(DEVMODEW* dm, uint32_t word);
uint32_t OptGetDmHidden2FuncWord(const DEVMODEW* dm);
// Bit 0 of the word at 1020 := bit 0 of `word`; the other bits stay.
void OptSetDmJobCompleteNotice(DEVMODEW* dm, uint32_t word);
// Bit 1 of the word at 1020 := bit 1 of `word` (a whole saved word, so 1
// clears the bit and 2 sets it); the other bits stay.
void OptSetDmJobErrorNotice(DEVMODEW* dm, uint32_t word);
uint32_t OptGetDmSupportFunc2Bits(const DEVMODEW* dm);
void OptSetDmLockPrnMethod(DEVMODEW* dm, uint32_t value);  // low byte
uint8_t OptGetDmLockPrnMethod(const DEVMODEW* dm);

// ---------------------------------------------------------------- device-mode copy (opt_devmode_fields.cpp)
//
// A device mode here is a public DEVMODEW of dmSize bytes followed by
// dmDriverExtra private bytes. Each copy is given the bytes its caller
// actually holds for the source (cbSrc) and the destination (cbDst); a
// device mode whose dmSize is below 72 (the fields up to dmDriverExtra) or
// whose dmSize + dmDriverExtra exceeds its buffer is refused before any byte
// is copied (-1, last error ERROR_INVALID_PARAMETER, destination untouched).

// 0x320, 0x400 or 0x401 for dmSize 188, 212 or 220; otherwise dmSpecVersion;
// 0 for null. dm must hold at least 72 bytes.
uint16_t OptSpecVersionOfDevmode(const DEVMODEW* dm);

// Copies src into dst keeping dst's dmDriverVersion, dmSize and
// dmDriverExtra: min of the two dmSize of public bytes (dst's dmSpecVersion
// then follows from its own size), then min of the two dmDriverExtra of
// private bytes; when exactly 1016 private bytes were copied, dst's section
// offsets are rewritten. Only a 220-byte source or one of dmSpecVersion 0x320
// is taken. Answers the bytes copied (public + private), or -1 with dst
// untouched (null, a version of 0, another source size, bad lengths).
int32_t OptCopyDevmode(const DEVMODEW* src, size_t cbSrc, DEVMODEW* dst, size_t cbDst);

// The full merge's copy, for a source of any size and version (0x320
// included): the public part as OptCopyDevmode copies it, then the private
// part only when the source's dmDriverExtra is 1016 (bytes the caller's
// cbSrc covers) and its dmDriverVersion equals dst's, or the source is this
// driver's own NT 3.51 layout (188 bytes, 0x320, DEVMODE_NT351_DRIVER_VERSION),
// whose private part is this driver's whatever dst's version. Answers the bytes
// copied, or -1: with dst untouched when either device mode is refused as a
// whole (null, bad lengths, no version), with only the public part copied
// when the private part is foreign.
int32_t OptCopyDevmodeSameDriver(const DEVMODEW* src, size_t cbSrc, DEVMODEW* dst, size_t cbDst);

// ---------------------------------------------------------------- opt_paper.cpp

// Paper codes of this file.
constexpr int32_t PAPER_LETTER = 1;
constexpr int32_t PAPER_TABLOID = 3;
constexpr int32_t PAPER_A3 = 8;
constexpr int32_t PAPER_A4 = 9;
constexpr int32_t PAPER_USER_FIRST = 384;  // the ten user paper sizes 384..393
constexpr int32_t PAPER_USER_LAST = 393;
constexpr int32_t OUT_PAPER_SAME = 1024;       // qdmOutPaperSize: as the source paper
constexpr int32_t OUT_PAPER_FIT_FIRST = 1025;  // qdmOutPaperSize: fit to a standard paper
constexpr int32_t OUT_PAPER_FIT_LAST = 1028;

// 1 when output-paper fitting is active: bit 3 of qdmFrontFunc, qdmExtOutput2A4Fit
// set, qdmOutPaperSize 1024..1028, qdmPrnMethod neither 5 nor 7, scaling off
// or of type 2, the standard fit paper differs from dmPaperSize and
// dmPaperSize is in that paper's fit list. Raises event 54 when the cheaper
// tests hold. 0 otherwise or without a context.
BOOL OptIsFitToStandardPaper(DriverContext* ctx);
// The paper the job is printed on: qdmOutPaperSize, except 1024 gives
// dmPaperSize (the standard fit paper when fitting is active) and 1025..1028
// the standard fit paper. 0 without a context.
int32_t OptGetEffectiveOutputPaper(DriverContext* ctx);
// Raises event 54 (unanswered = large class): small class Letter or A4, large
// class Tabloid or A3, by OptIsInchPaperRegion.
int32_t OptGetStandardFitPaper(DriverContext* ctx);
// r = qdmDriverType and qdmLocaleID both non-zero; r, or not r when
// qdmHiddenFunc16 is 1.
BOOL OptIsInchPaperRegion(const DriverContext* ctx);

// Scale from the current paper geometry. When qdmOutPaperSize is a fit code
// (1025..1028), or qdmFuncSelectScale is 1 with qdmScaleType 2: qdmScaleH and
// qdmScaleV := the smaller of output/source width and length x 100 (UI
// values, integer division); a source or output dimension that is not
// positive, or a ratio beyond 32 bits, leaves both scales unchanged. Else when
// qdmOutPaperSize is 1024 and scaling is off: both := 100. Answers 1 when the
// scales were written, 0 when not.
BOOL OptRecomputeScale(DriverContext* ctx);

// OptRecomputePaper steps.
constexpr uint32_t PAPER_STEP_GEOMETRY = 1;          // geometry of both papers, then OptRecomputeScale
constexpr uint32_t PAPER_STEP_SOURCE_USER_SIZE = 3;  // load the user size dmPaperSize names
constexpr uint32_t PAPER_STEP_OUTPUT_USER_SIZE = 4;  // load the user size qdmOutPaperSize names
// Step 1 derives the oriented source geometry of dmPaperSize and the output
// geometry of qdmOutPaperSize (of the standard fit paper for a fit code),
// then the scale. Steps 3 and 4 load the user size (384-393) that dmPaperSize
// or qdmOutPaperSize names from the settings INI (StgLoadFreeSize) and answer
// its result. Answers 1 when the step is done or has nothing to do (other
// steps, papers that are no user size); 0 without a context.
BOOL OptRecomputePaper(DriverContext* ctx, uint32_t step);

// GetACP, TranslateCharsetInfo(TCI_SRCCODEPAGE), then the character-set
// table; 0 when the translation fails or the set is not in the table.
uint16_t OptGetAnsiCharsetIndex();
// item := OptGetAnsiCharsetIndex() (a typed write).
void OptSetItemToAnsiCharsetIndex(DriverContext* ctx, uint16_t itemId);
// mask bit 0: qdmAuthUserNameCharSet, bit 1: qdmAuthPasswordCharSet := the index.
void OptSetAuthCharsetItems(DriverContext* ctx, uint32_t mask);

// qdmDriverID := the integer "DriverID" of the [driver name] section of the
// model INI (default 0), read only when the model INI path has a drive
// letter; else 0. Answers the value stored.
uint32_t OptLoadDriverId(DriverContext* ctx);

// A 16-bit character typed into a text field. type 1 (names): 32..126 except
// '"' and ':', or backspace (8); type 2: 32..126 or backspace; any other
// type: 0.
constexpr uint32_t INPUT_CHAR_NAME = 1;
constexpr uint32_t INPUT_CHAR_TEXT = 2;
BOOL OptIsValidInputChar(WCHAR ch, uint32_t type);

// Setting locks: 1 when the lock item is non-zero. OptIsAnySettingLocked tests
// items 10418..10425, then 10426..10433.
BOOL OptIsAnySettingLocked(const DriverContext* ctx);
BOOL OptIsDefaultLocked(const DriverContext* ctx);       // 10418
BOOL OptIsTrayLocked(const DriverContext* ctx);          // 10419
BOOL OptIsMediaTypeLocked(const DriverContext* ctx);     // 10420
BOOL OptIsNupKindLocked(const DriverContext* ctx);       // 10421
BOOL OptIsNupKindAllLocked(const DriverContext* ctx);    // 10422
BOOL OptIsDuplexLocked(const DriverContext* ctx);        // 10423
BOOL OptIsPrintTypeLocked(const DriverContext* ctx);     // 10424
BOOL OptIsResolutionLocked(const DriverContext* ctx);    // 10425
BOOL OptIsColorLocked(const DriverContext* ctx);         // 10426

// ---------------------------------------------------------------- opt_language_ext.cpp

// 1 when qdmLanguageID is 2..15 (numbers shown with ",").
BOOL OptUsesDecimalComma(const DriverContext* ctx);
// 1 for the items whose values are input-tray codes.
BOOL OptIsTrayItem(uint16_t itemId);
// The language of the printer data "HelpFileName" (read into the context's
// text buffer): index 1 / "us" when absent or not a known code.
uint16_t OptGetHelpFileLanguageId(DriverContext* ctx);
const WCHAR* OptGetHelpFileLanguageCode(DriverContext* ctx);
// The index of the two characters before the extension of the file name's
// leaf; 1 for none, no name or an unknown code.
uint16_t OptLanguageIdFromFileName(const WCHAR* name, const DriverContext* ctx);
// The code of qdmLanguageID ("us" when unknown).
const WCHAR* OptGetLanguageCodeOfItem(const DriverContext* ctx);
// The primary Windows language id of an index, 0 when none. *outSubId (may be
// null) := 0, then the row's sub-language id when it has one.
uint8_t OptLanguageIndexToLangId(uint16_t index, uint16_t* outSubId);
// 1 when the language table has a row with the index.
BOOL OptIsKnownLanguageIndex(uint16_t index);
