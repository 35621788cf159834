// The description-file compiler: private map of its records and functions.
//
// A printer's description file (the driver's data file, ANSI text in the
// machine's code page) is mapped read-only, cut into statements
//     *Keyword[ Option[ Translation]][: Value]
// and each statement is handed to the handler of its keyword. The parts of a
// statement are scanned in place: each is a run of the mapped bytes, never
// copied and never terminated there. The handlers
// fill a ModelBuild: the model header with its feature nodes, the rule lists
// and the command records. The image builder lays a finished build out as a
// contiguous ModelImage. Everything here runs on the caller's thread; the
// rule-name lists are process-wide, so compiles must not overlap (the model
// loader holds the settings mutex for the whole load).
//
// Memory: every record of a build, every text the scanners hand out and the
// data-file path come from MdlBuildAlloc (zero-filled, fails under injected
// allocation faults) and go back through MdlBuildFree. While a compile runs
// (and while MdlFreeModelBuild releases a compiled build) they come from the
// build's arena: large heap blocks handed out in order and released as one
// with the build; MdlBuildFree of an arena block gives back only the block
// taken last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "windows.h"

// Records defined by the statement handlers' files.
struct ModelNode;           // mdl_features.cpp: one per OpenUI block
struct CommandStringEntry;  // mdl_commands.cpp: one per CommandString statement
struct CommandBlock;        // mdl_commands.cpp: a command group or conditional body
struct FontListItem;        // mdl_commands.cpp: one DeviceFonts / FontCartridge entry
struct JudgeRule;           // mdl_rules.cpp: one per Judge statement
struct RuleSet;             // mdl_rules.cpp: one per Item/Action/Transact/AlertAction/Alert statement
struct FeatureRules;        // mdl_rules.cpp: one per feature entry of Exclusive

// ---------------------------------------------------------------- character classes

// Class bits of a byte (a byte may have several). Bytes 0x80-0xFF and the
// control characters other than tab, LF and CR have none.
constexpr uint8_t CC_SEPARATOR = 0x01;  // tab LF CR space " # $ % & ' ( ) * , . / : ; < = > ? { | }
constexpr uint8_t CC_KEYWORD = 0x02;    // / 0-9 @ A-Z a-z [ \ ] ^ _ `
constexpr uint8_t CC_WORD = 0x04;       // printable 0x21-0x7E except / and :
constexpr uint8_t CC_BLANK = 0x10;      // tab, space
constexpr uint8_t CC_EOL = 0x20;        // LF, CR
constexpr uint8_t CC_HEXLETTER = 0x40;  // A-F a-f
constexpr uint8_t CC_DIGIT = 0x80;      // 0-9

// The 256-entry class table, indexed by the unsigned byte value. Also used
// for blank and line-end tests of PJL text.
const uint8_t* MdlCharClassTable(void);
// Class bits of one byte.
inline uint8_t MdlCharClass(char ch) { return MdlCharClassTable()[static_cast<uint8_t>(ch)]; }
inline bool MdlIsCharClass(char ch, uint8_t classes) { return (MdlCharClass(ch) & classes) != 0; }

// ---------------------------------------------------------------- reader records

// Reader statuses: every reading step answers one.
constexpr int DESC_OK = 0;       // a statement was read
constexpr int DESC_END = 1;      // end of data (an unfinished statement is dropped)
constexpr int DESC_REFUSED = 3;  // the statement is malformed; reading resumes after the refusal point
constexpr int DESC_NOMEM = 4;    // no memory for the statement (the in-place reader itself needs none)
constexpr int DESC_STRAY_ROW = 5;  // a braced table's row after the table's closing brace: the compile fails

// Value byte kinds of a reader (DescReader::valueKind).
constexpr uint8_t VALUE_PLAIN = 0;    // taken as it is
constexpr uint8_t VALUE_SPECIAL = 1;  // line end, quote, %, brackets, 0, a lead byte
constexpr uint8_t VALUE_UNKNOWN = 2;  // 0x80-0xFF before the code page's lead bytes are known

// One read of a mapped description file.
struct DescReader {
    const uint8_t* view;  // start of the read-only view of the whole file
    const uint8_t* pos;   // next byte to read
    uint32_t remaining;   // bytes from pos to the end of the view
    uint32_t cbView;      // size of the view in bytes
    UINT codePage;        // ANSI code page at open (lead-byte rule of values)
    bool mapped;          // the view is a mapping of its own (unmapped on close)
    bool owned;           // the view is a block of its own holding the file's bytes (freed on close)
    uint8_t valueKind[256];  // VALUE_* by byte; the high half is filled on first need
    uint32_t errorLine;      // the line (from 1) of the last DESC_STRAY_ROW, else 0
    const uint8_t* statementStart;  // first keyword byte of the statement read last (null: none begun)
    const char* refusal;     // why that statement was refused or left unfinished at the end of the data, or
                             // null (no reason the file's author must learn)
    const uint8_t* skippedLine;  // first of the lines skipped before that statement that begin with neither
                                 // "*", a blank nor a line end (text that is no statement), or null
    uint32_t skippedLines;       // how many such lines were skipped there
    uint32_t swallowedLines;     // lines beginning with "*" that the statement's quoted value took in as its
                                 // text (a closing quote missing), 0 when none
};

constexpr uint32_t TOKEN_WORD_STEP = 1024;  // initial size and growth step of a part's word block

// One part of a statement: a run of bytes in place (in the mapped file, or in
// a caller's text for MdlSetToken), not terminated. The scanning primitives
// read it from `cursor` (0 to length) and never look at a byte at or past
// `length`; a word they hand out is a terminated copy in the part's own word
// block, good until the next word is taken from the same part.
struct TokenBuffer {
    const char* text;  // first byte of the part (null or anything when length is 0)
    uint32_t length;   // bytes of the part; a 0 byte in a value ends it there
    uint32_t cursor;   // read position of the scanning primitives
    char* word;        // terminated copy of the last word handed out (owned, may be null)
    uint32_t cbWord;   // size of the word block
};

// The four parts of one statement; one set (with its word blocks) serves a
// whole compile.
struct StatementTokens {
    TokenBuffer keyword;      // run of CC_KEYWORD bytes after the '*'
    TokenBuffer option;       // first CC_WORD run, or empty
    TokenBuffer translation;  // second CC_WORD run, or empty
    TokenBuffer value;        // text after the colon and its blanks; quotes, braces, % escapes kept
    uint8_t continuedLine;    // 1: the line after the statement starts with blanks and then text (a line the
                              // reader skips, though it reads as the statement's continuation)
};

// ---------------------------------------------------------------- model header

constexpr uint32_t MDL_SLOTS_LOW = 696;   // feature ids 1-696 -> slots 0-695
constexpr uint32_t MDL_SLOTS_HIGH = 434;  // feature ids 10001-10434 -> slots 696-1129
constexpr uint32_t MDL_SLOTS_MID = 847;   // feature ids 697-1543 -> slots 1130-1976
constexpr uint32_t MDL_FEATURE_SLOT_COUNT = MDL_SLOTS_LOW + MDL_SLOTS_HIGH + MDL_SLOTS_MID;
constexpr uint32_t MDL_FILE_VERSION_CCH = 15;  // version text incl. terminator

// The slot index (0-based, into ModelHeader::slots) of a feature id, or -1
// for ids that have no slot (found through the node list only).
inline int MdlFeatureSlotIndex(uint32_t featureId) {
    if (featureId >= 1 && featureId <= 696) return static_cast<int>(featureId - 1);
    if (featureId >= 10001 && featureId <= 10434) return static_cast<int>(featureId - 10001 + 696);
    if (featureId >= 697 && featureId <= 1543) return static_cast<int>(featureId - 697 + 1130);
    return -1;
}

// The header of a compiled model (offset: size). The same bytes head the
// model image and the cache file: there every reference word holds a byte
// offset from the image start (serialised) or an address (relocated); in a
// build it holds the address of the compiler's record. Little-endian.
struct ModelHeader {
    WCHAR fileVersion[16];                     //     0: 32  FileVersion text, at most 14 chars + terminator, zero-filled
    uint32_t cbImage;                          //    32: 4   total image length in bytes (0 in a build)
    uint32_t reserved;                         //    36: 4   zero
    ModelNode* nodeList;                       //    40: 8   first node, OpenUI order
    ModelNode* slots[MDL_FEATURE_SLOT_COUNT];  //    48: 15816  node by feature id (MdlFeatureSlotIndex)
    WCHAR* uiResDllName;                       // 15864: 8   UIResDLLName text or null
    WCHAR* excDepDllName;                      // 15872: 8   ExcDepDLLName text or null
    CommandBlock* jobStart;                    // 15880: 8   command groups, null when empty
    CommandBlock* jobEnd;                      // 15888: 8
    CommandBlock* docReset;                    // 15896: 8
    CommandBlock* pageStart;                   // 15904: 8
    CommandBlock* pageEnd;                     // 15912: 8
    FontListItem** deviceFonts;                // 15920: 8   array of deviceFontCount entries
    FontListItem** cartridgeFonts;             // 15928: 8   array of cartridgeFontCount entries
    FeatureRules* exclusiveList;               // 15936: 8   first Exclusive entry (set by the image builder)
    int32_t deviceFontCount;                   // 15944: 4
    int32_t cartridgeFontCount;                // 15948: 4
};
static_assert(sizeof(void*) == 8, "reference words are 64-bit");
static_assert(offsetof(ModelHeader, fileVersion) == 0);
static_assert(offsetof(ModelHeader, cbImage) == 32);
static_assert(offsetof(ModelHeader, reserved) == 36);
static_assert(offsetof(ModelHeader, nodeList) == 40);
static_assert(offsetof(ModelHeader, slots) == 48);
static_assert(offsetof(ModelHeader, slots) + 8 * MDL_SLOTS_LOW == 5616);
static_assert(offsetof(ModelHeader, slots) + 8 * (MDL_SLOTS_LOW + MDL_SLOTS_HIGH) == 9088);
static_assert(offsetof(ModelHeader, uiResDllName) == 15864);
static_assert(offsetof(ModelHeader, excDepDllName) == 15872);
static_assert(offsetof(ModelHeader, jobStart) == 15880);
static_assert(offsetof(ModelHeader, jobEnd) == 15888);
static_assert(offsetof(ModelHeader, docReset) == 15896);
static_assert(offsetof(ModelHeader, pageStart) == 15904);
static_assert(offsetof(ModelHeader, pageEnd) == 15912);
static_assert(offsetof(ModelHeader, deviceFonts) == 15920);
static_assert(offsetof(ModelHeader, cartridgeFonts) == 15928);
static_assert(offsetof(ModelHeader, exclusiveList) == 15936);
static_assert(offsetof(ModelHeader, deviceFontCount) == 15944);
static_assert(offsetof(ModelHeader, cartridgeFontCount) == 15948);
static_assert(sizeof(ModelHeader) == 15952);

// ---------------------------------------------------------------- compile state

struct ModelBuild;

// A statement handler: 1 accepted, 0 refused (a refused statement is skipped
// and has no other effect). Handlers read the tokens' value through the
// scanning primitives below.
typedef int (*MdlStatementHandler)(ModelBuild* build, StatementTokens* tokens);

// One row of a statement keyword table: exact, case-sensitive keyword.
struct DescKeywordRow {
    const char* keyword;
    MdlStatementHandler handler;
};

class MdlNameHash;  // mdl_name_hash.h

// Everything the compile loop, MdlFreeModelBuild and MdlDumpModelBuild call
// outside the reader. The production table lives in mdl_keywords.cpp; tests
// pass their own (null hooks are skipped).
struct MdlStatementTable {
    const DescKeywordRow* rows;                 // keyword rows, searched in order
    uint32_t rowCount;
    MdlStatementHandler pfnChoice;              // in a block: keyword == open feature name
    MdlStatementHandler pfnDefault;             // in a block: "Default" + open feature name
    void (*pfnBeginCompile)(void);              // before the first statement
    void (*pfnEndCompile)(void);                // after the last statement
    void (*pfnFreeFeatures)(ModelBuild*);       // release order: features, rules, commands
    void (*pfnFreeRules)(ModelBuild*);
    void (*pfnFreeCommands)(ModelBuild*);
    void (*pfnDumpFeatures)(const ModelBuild*, std::string*);  // dump order: features, rules, commands
    void (*pfnDumpRules)(const ModelBuild*, std::string*);
    void (*pfnDumpCommands)(const ModelBuild*, std::string*);
    // The rows' keyword index (built once, kept by the table's owner), or
    // null: the rows are then walked in order. Either way a keyword finds
    // the first row that has it.
    const MdlNameHash* (*pfnKeywordIndex)(void);
};

constexpr uint32_t MDL_STATEMENT_NOTE_CCH = 256;  // bytes of a statement note, terminator included

struct BuildArena;        // mdl_lexer.cpp
struct NodeSymbolIndex;   // mdl_features.cpp

// The compile state. All lists are singly linked through their records'
// first field (next) and hold entries in statement order.
struct ModelBuild {
    ModelHeader* header;                  // zero-filled at creation; nodes, slots, header texts
    char* openFeatureName;                // feature of the open OpenUI block, without '*'; null outside
    uint16_t openFeatureSymbol;           // QPD symbol number of the open feature
    uint16_t openVariant;                 // variant of the open block (0 = base node)
    int32_t lastKeyword;                  // row + 1 of the keyword matched last, 0 = none
    ModelNode* openNode;                  // node of the open block, null outside (features' own use)
    int32_t openDefaultGiven;             // 1 when a Default statement ran in the open block
    CommandStringEntry* commandStrings;   // CommandString entries
    JudgeRule* judges;                    // Judge entries
    RuleSet* itemSets;                    // Item entries
    RuleSet* actionSets;                  // Action entries
    RuleSet* transactSets;                // Transact entries
    RuleSet* alertActionSets;             // AlertAction entries
    RuleSet* alertSets;                   // Alert entries
    FeatureRules* featureRules;           // Exclusive entries
    const MdlStatementTable* table;       // table that built it; its hooks free and dump the lists
    BuildArena* arena;                    // blocks of a compile's records (null: heap blocks)
    ModelNode* lastNode;                  // last node appended by OpenUI (features' own use)
    NodeSymbolIndex* nodeIndex;           // first node of each symbol appended by OpenUI (features' own use)
    char note[MDL_STATEMENT_NOTE_CCH];    // why the statement just handled was refused or cut (MdlNoteStatement);
                                          // the compile loop reports it with the statement's line and clears it
};

// Sets the build's note on the statement being handled (printf format); a
// note already set is kept. Handlers call it when they refuse a statement,
// or accept only part of it, for a reason the file's author must learn.
void MdlNoteStatement(ModelBuild* build, const char* format, ...);

// ---------------------------------------------------------------- statement handlers

// The production keyword table's handlers (implemented by mdl_features.cpp,
// mdl_rules.cpp and mdl_commands.cpp), in table order.
int MdlStmtFileVersion(ModelBuild* build, StatementTokens* tokens);    //  0 FileVersion
int MdlStmtOpenUI(ModelBuild* build, StatementTokens* tokens);         //  1 OpenUI
int MdlStmtCloseUI(ModelBuild* build, StatementTokens* tokens);        //  2 CloseUI
int MdlStmtNumericValue(ModelBuild* build, StatementTokens* tokens);   //  3 NumericValue
int MdlStmtStringValue(ModelBuild* build, StatementTokens* tokens);    //  4 StringValue
int MdlStmtPageValue(ModelBuild* build, StatementTokens* tokens);      //  5 PageValue
int MdlStmtPageMMValue(ModelBuild* build, StatementTokens* tokens);    //  6 PageMMValue
int MdlStmtSlotPaper(ModelBuild* build, StatementTokens* tokens);      //  7 SlotPaper
int MdlStmtOptionCommand(ModelBuild* build, StatementTokens* tokens);  //  8 OptionCommand
int MdlStmtCommandGroup(ModelBuild* build, StatementTokens* tokens);   //  9 CommandGroup
int MdlStmtDeviceFonts(ModelBuild* build, StatementTokens* tokens);    // 10 DeviceFonts
int MdlStmtFontCartridge(ModelBuild* build, StatementTokens* tokens);  // 11 FontCartridge
int MdlStmtTTFS(ModelBuild* build, StatementTokens* tokens);           // 12 TTFS
int MdlStmtCommandString(ModelBuild* build, StatementTokens* tokens);  // 13 CommandString
int MdlStmtJudge(ModelBuild* build, StatementTokens* tokens);          // 14 Judge
int MdlStmtItem(ModelBuild* build, StatementTokens* tokens);           // 15 Item
int MdlStmtAction(ModelBuild* build, StatementTokens* tokens);         // 16 Action
int MdlStmtTransact(ModelBuild* build, StatementTokens* tokens);       // 17 Transact
int MdlStmtAlertAction(ModelBuild* build, StatementTokens* tokens);    // 18 AlertAction
int MdlStmtAlert(ModelBuild* build, StatementTokens* tokens);          // 19 Alert
int MdlStmtExclusive(ModelBuild* build, StatementTokens* tokens);      // 20 Exclusive
int MdlStmtUiResDllName(ModelBuild* build, StatementTokens* tokens);   // 21 UIResDLLName
int MdlStmtExcDepDllName(ModelBuild* build, StatementTokens* tokens);  // 22 ExcDepDLLName
// In an open block, recognised before the table.
int MdlStmtChoice(ModelBuild* build, StatementTokens* tokens);          // *<OpenFeature> ...
int MdlStmtDefaultFeature(ModelBuild* build, StatementTokens* tokens);  // *Default<OpenFeature>: ...

// Per-kind hooks of the production table.
void MdlBeginCompile(void);  // mdl_rules.cpp: clears the six rule-name lists
void MdlEndCompile(void);    // mdl_rules.cpp: frees the rule-name lists
// Each frees the records of its kind that the build still owns and sets the
// build's fields to null (header->nodeList and the slots; the rule lists; the
// command strings, command groups, font arrays and module names).
void MdlFreeFeatureNodes(ModelBuild* build);    // mdl_features.cpp
void MdlFreeRuleLists(ModelBuild* build);       // mdl_rules.cpp
void MdlFreeCommandRecords(ModelBuild* build);  // mdl_commands.cpp
// Each appends its records to *out as deterministic text, one record per
// line, with resolved numbers and texts through MdlDumpText/MdlDumpWide.
void MdlDumpFeatures(const ModelBuild* build, std::string* out);  // mdl_features.cpp
void MdlDumpRules(const ModelBuild* build, std::string* out);     // mdl_rules.cpp
void MdlDumpCommands(const ModelBuild* build, std::string* out);  // mdl_commands.cpp: strings, fonts, groups

// ---------------------------------------------------------------- mdl_lexer.cpp

// Zero-filled block of cb bytes, or null (no memory or an injected fault):
// from the active arena while a compile runs, else from the process heap.
void* MdlBuildAlloc(size_t cb);
// Releases a block of MdlBuildAlloc; null is ignored. A block of the active
// arena stays until the arena goes (the last one taken is given back).
void MdlBuildFree(void* block);
// Copy of text (null -> null) in a new block, or null when out of memory.
char* MdlBuildDupText(const char* text);
// A new, empty arena (its first block taken at once), or null.
BuildArena* MdlNewBuildArena(void);
// Releases every block of an arena; null is ignored.
void MdlFreeBuildArena(BuildArena* arena);
// Makes `arena` (may be null) the one MdlBuildAlloc uses on this thread and
// answers the one used before.
BuildArena* MdlUseBuildArena(BuildArena* arena);
// Bytes handed out by an arena and bytes it holds from the heap.
void MdlBuildArenaSize(const BuildArena* arena, size_t* cbUsed, size_t* cbHeld);

// Statement parts. MdlSetToken points a part at a caller's bytes (which must
// outlive its use) and puts the cursor at the start; the word block is kept.
void MdlSetToken(TokenBuffer* buffer, const char* text, uint32_t length);
// Releases a part's word block (parts of a StatementTokens go with it).
void MdlFreeTokenWord(TokenBuffer* buffer);
// The whole part as a terminated copy in its word block ("" for an empty
// part), or null when the block cannot grow.
const char* MdlTokenText(TokenBuffer* buffer);
// 1 when the part is exactly text (case-sensitive), else 0.
int MdlTokenIs(const TokenBuffer* buffer, const char* text);

// Value scanning primitives. They work on one TokenBuffer from its cursor
// and never read at or past its length. Blanks are CC_BLANK, line ends CC_EOL.

// Passes over blanks and line ends, then a leading '*'. The word runs up to
// the first blank, line end, CC_SEPARATOR byte or the end of the part; that
// byte is reported through *terminator (0 at the end) and passed over.
// Answers the word (may be empty) as a terminated copy in the part's word
// block, or null with *terminator 0 and the cursor on the end when only
// blanks were left (or when the word block cannot grow).
char* MdlNextWord(TokenBuffer* buffer, char* terminator);
// Passes over blanks and line ends; at the end answers 0 with *next 0.
// Otherwise reads an optional '-' and decimal digits (none: answers 0 and
// consumes nothing), and reports the byte after them through *next without
// consuming it. next may be null.
int32_t MdlNextInt(TokenBuffer* buffer, char* next);
// 1 with the cursor just past the next ch, or 0 with the cursor on the end.
int MdlSkipPast(TokenBuffer* buffer, char ch);
// Decodes the next quoted text at the cursor: CR and LF dropped, %c gives c,
// <..> is hex mode (two hex digits give one byte, '>' leaves, other bytes
// are skipped). Answers the decoded bytes in a new terminated block, or null
// when there is no quote, the text is empty, or memory runs out. The cursor
// moves past the closing quote (or to the end of an unterminated text) in
// every case where a quote was found, also for an empty text; *terminator
// (may be null) reports the byte after the closing quote (0 at the end).
// With no quote at all the cursor goes to the end and *terminator is 0.
char* MdlTakeQuotedString(TokenBuffer* buffer, char* terminator);
// As MdlTakeQuotedString, converted by MdlAnsiToWide into a new block.
WCHAR* MdlTakeQuotedWide(TokenBuffer* buffer, char* terminator);

// Plain-text helpers (text must be terminated).
// Optional '-', then decimal digits; *consumed (may be null) gets the count
// of characters taken (0 when no digit follows). Overflow wraps at 32 bits
// (MdlGetNumberWrap tells).
int32_t MdlParseInt(const char* text, uint32_t* consumed);
// Every decimal digit up to the end, a blank or '='; a '-' anywhere makes the
// result negative; other characters are passed over ("12=Duplex" 12,
// "Judge7" 7). Overflow wraps at 32 bits (MdlGetNumberWrap tells).
int32_t MdlParseLooseNumber(const char* text);
// The first number parsed (MdlParseInt, MdlParseLooseNumber, MdlNextInt)
// since MdlClearNumberWrap on this thread whose value lies outside the
// signed 32-bit range: 1 with the number as written (cut to cch bytes) and
// the value it was taken as; 0 when every number fitted.
void MdlClearNumberWrap();
int MdlGetNumberWrap(char* written, uint32_t cch, int32_t* taken);
// The text after the first '=', or null when there is none.
const char* MdlNameAfterEquals(const char* text);

// A lookup table of (name, value) rows ended by a row whose name is null;
// the end row's value is the answer for an unknown word.
struct DescKeyword {
    const char* name;
    int32_t value;
};
// Value of the row whose name equals word exactly (case-sensitive), else the
// end row's value. A null word gives the end row's value.
int32_t MdlLookupKeyword(const DescKeyword* table, const char* word);
// 0-9 for digits, 10-15 for A-F and a-f, -1 for any other byte.
int MdlHexDigitValue(char ch);

// Text functions used system-wide; both always terminate their output.
// ANSI (code page GetACP) to UTF-16: when len < 1, len := strlen(src) + 1.
// Converts at most len characters into dst, then dst[len - 1] = 0. Answers dst.
WCHAR* MdlAnsiToWide(WCHAR* dst, const char* src, int len);
// UTF-16 to ANSI: when len <= 0, len := lstrlenW(src) + 1. Zero-fills len
// bytes of dst, converts at most len bytes (never splitting a double-byte
// character), then dst[len - 1] = 0. Answers dst.
char* MdlWideToAnsi(char* dst, const WCHAR* src, int len);
// 1 when every byte is a decimal digit (empty text: 1), else 0.
int MdlIsAllDigits(const char* text);
// 1 when every byte is 0-9, A-Z or a-z (empty text: 1), else 0.
int MdlIsAlphanumeric(const char* text);

// ---------------------------------------------------------------- mdl_reader.cpp

// The data-file path of a printer's driver (DRIVER_INFO_2 pDataFile) in a
// new block (MdlBuildFree), or null on any failure.
WCHAR* MdlGetDataFilePath(HANDLE printer);
// Maps a whole file read-only. 1 with *view (release with UnmapViewOfFile)
// and *cbView; 0 when the file cannot be opened, sized or mapped (an empty
// file cannot be mapped), outputs untouched.
BOOL MdlMapFile(LPCWSTR path, const void** view, DWORD* cbView);
// Files up to this size are read whole into one block; larger ones are mapped.
// On the build machine a small file's view costs more to unmap than the same
// bytes cost to read, and the two are even at about this size.
constexpr DWORD MDL_READ_WHOLE_LIMIT = 4u << 20;
// A reader over the file at path: read whole into a block of its own when it
// has at most cbReadLimit bytes, else mapped. Null when the file cannot be
// opened, sized, read or mapped, is empty, or memory is short.
DescReader* MdlOpenReaderLimited(LPCWSTR path, DWORD cbReadLimit);
// MdlOpenReaderLimited with MDL_READ_WHOLE_LIMIT.
DescReader* MdlOpenReader(LPCWSTR path);
// A reader over bytes the caller keeps for the reader's life (not unmapped
// on close), or null (no memory).
DescReader* MdlOpenReaderOnBytes(const void* bytes, DWORD cb);
// Unmaps or frees the reader's view when it is its own, and frees the
// reader; null is ignored.
void MdlCloseReader(DescReader* reader);
// DESC_OK with the next byte in *byte, or DESC_END when none is left.
int MdlReadByte(DescReader* reader, uint8_t* byte);

// Four empty parts with word blocks of TOKEN_WORD_STEP bytes, or null
// (nothing left allocated).
StatementTokens* MdlNewStatementTokens(void);
void MdlFreeStatementTokens(StatementTokens* tokens);
// Reads the next statement: the four parts point into the reader's view.
// DESC_OK, DESC_END (end of data before a statement was complete; the parts
// are empty), DESC_REFUSED (malformed; the reader stands after the refusal
// point and the next call resumes there) or DESC_STRAY_ROW (a line of blanks
// and '{' outside any statement: the row of a table already closed; the
// reader stands at that line and errorLine holds its number).
int MdlReadStatement(StatementTokens* tokens, DescReader* reader);

// A build with a zero-filled header, tied to the production table, or null.
ModelBuild* MdlNewModelBuild(void);                                  // mdl_keywords.cpp
ModelBuild* MdlNewModelBuildWith(const MdlStatementTable* table);    // table null: no hooks
// Frees everything the build still owns (lists through the table's hooks,
// the open feature name, the header, the build); null is ignored.
void MdlFreeModelBuild(ModelBuild* build);

// DESC_OK (accepted) or DESC_REFUSED: choice and default statements of an
// open block first, then the keyword rows (the row matched last is tried
// first; build->lastKeyword remembers it, an unknown keyword clears it).
int MdlDispatchStatement(ModelBuild* build, StatementTokens* tokens);  // mdl_keywords.cpp
int MdlDispatchStatementWith(const MdlStatementTable* table, ModelBuild* build, StatementTokens* tokens);
// The first row of the table whose keyword is the part's bytes exactly
// (through the table's index when it has one), or null.
const DescKeywordRow* MdlFindKeywordRow(const MdlStatementTable* table, const TokenBuffer* keyword);

// Compiles a description file: the build, or null when the file cannot be
// mapped, memory runs out or a table row stands after its table's closing
// brace (DESC_STRAY_ROW). Refused statements are skipped.
ModelBuild* MdlCompileDescriptionFile(LPCWSTR path);  // mdl_keywords.cpp
ModelBuild* MdlCompileDescriptionFileWith(const MdlStatementTable* table, LPCWSTR path);
// The same compile over bytes the caller keeps (a description file's text).
ModelBuild* MdlCompileBytesWith(const MdlStatementTable* table, const void* bytes, DWORD cb);
// The statements a compile refused or cut for a reason its handler noted
// (MdlNoteStatement): the line (from 1) of the statement's keyword and the
// note. The debugger gets each one as "description file <path>, line <n>:
// <note>".
constexpr uint32_t MDL_REPORT_NOTES = 8;  // notes kept in a report; noteCount counts them all
struct MdlCompileNote {
    uint32_t line;
    char text[MDL_STATEMENT_NOTE_CCH];
};
// Why a compile failed: DESC_STRAY_ROW with the line of a table row that
// stands after its table's closing brace (the debugger gets the same line);
// status 0 and line 0 when the compile did not stop on the file's text. The
// notes of the statements refused or cut on the way, the first
// MDL_REPORT_NOTES of them kept.
struct MdlCompileReport {
    int status;
    uint32_t line;
    uint32_t noteCount;
    MdlCompileNote notes[MDL_REPORT_NOTES];
};
ModelBuild* MdlCompileDescriptionFileReporting(const MdlStatementTable* table, LPCWSTR path,
                                               MdlCompileReport* report);

// The raw value of the file's first FileVersion statement, cut to 14
// characters, in out (MDL_FILE_VERSION_CCH wide characters). Answers 1
// always; out is untouched when the file cannot be read or has no
// FileVersion statement.
int MdlReadFileVersion(LPCWSTR path, WCHAR* out);
// The same over a description file's bytes (a view the caller keeps), or a
// leading part of them: 1 when a FileVersion statement was read whole (out
// filled), 0 when none was (out untouched; in a leading part it may follow).
int MdlProbeFileVersion(const void* bytes, DWORD cb, WCHAR* out);

// The production statement table (mdl_keywords.cpp).
const MdlStatementTable* MdlProductionStatementTable(void);

// ---------------------------------------------------------------- mdl_dump.cpp

// Deterministic text of a build, for golden tests: the header texts
// (FileVersion, UIResDLLName, ExcDepDLLName), then the table's dump hooks in
// order features, rules, commands. Null build: "null\n".
std::string MdlDumpModelBuild(const ModelBuild* build);
// Appends text quoted: printable ASCII as is except '"' and '\' escaped with
// '\', other bytes as \xHH; null as the word null.
void MdlDumpText(std::string* out, const char* text);
// Appends UTF-16 text quoted the same way (non-ASCII as \uHHHH); null as null.
void MdlDumpWide(std::string* out, const WCHAR* text);
