// The description file's header statements: version text, module names,
// numbered command strings, device and cartridge font lists, and the five
// command groups (JobStart, JobEnd, PageStart, PageEnd, DocReset).
//
// A command group is a small program the renderer runs to write the job
// header and the page framing:
//     *CommandGroup: <group> {
//        Type: StringType <n>                  text of CommandString n
//        Type: GroupType *<feature>[ <variant>] command of the feature's value
//        Type: FontType                        the device-font line
//        Command: <judge> { ... } [ElseIf: <judge> { ... }]... [Else { ... }]
//     }
// The records below belong to the ModelBuild until the image builder copies
// them; MdlFreeCommandRecords releases what the build still owns. Every
// record and text comes from MdlBuildAlloc.
//
// Command texts are C strings: a <00> byte written in hex ends the text, and
// every length (the CommandString entry's, the image's kind-2 item's, the
// renderer's) is strlen(text) + 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "model/mdl_build.h"

// ---------------------------------------------------------------- records

// Kinds of a CommandItem.
enum : uint64_t {
    CMD_ITEM_GROUP = 1,        // GroupType: the command of a feature's current value
    CMD_ITEM_STRING = 2,       // StringType: a numbered CommandString text
    CMD_ITEM_CONDITIONAL = 3,  // Command: a nested block with its own judge
    CMD_ITEM_FONT = 4,         // FontType: the device-font selection line
};

// Command group numbers (the group word of a CommandGroup statement).
enum : int32_t {
    CMD_GROUP_JOB_START = 1,
    CMD_GROUP_JOB_END = 2,
    CMD_GROUP_PAGE_START = 3,
    CMD_GROUP_PAGE_END = 4,
    CMD_GROUP_DOC_RESET = 5,
};

// Nesting bound of Command bodies and ElseIf chains: a deeper group is
// refused as a whole.
enum : int { MDL_COMMAND_DEPTH_MAX = 32 };

struct CommandItem;

// A command group, or the body of a conditional item.
struct CommandBlock {
    uint64_t judge;          // judge number (low 16 bits), 0 = unconditional
    CommandItem* items;      // run when there is no judge or the judge holds
    CommandItem* elseItems;  // run otherwise; only on blocks with a judge
};

// One entry of a command list; the payload field in use depends on kind.
struct CommandItem {
    CommandItem* next;
    uint64_t kind;           // CMD_ITEM_*
    uint16_t symbol;         // GroupType: the feature's symbol number
    uint16_t variant;        // GroupType: the feature node's variant (0 = base node)
    int64_t stringNumber;    // StringType: CommandString number (resolved by the image builder)
    CommandBlock* block;     // conditional: the nested block
};

// One DeviceFonts / FontCartridge entry (image layout: id 0, name 8; 16 bytes).
struct FontListItem {
    int32_t fontId;
    uint32_t reserved;       // zero
    char* name;              // ANSI font name
};
static_assert(offsetof(FontListItem, fontId) == 0 && offsetof(FontListItem, name) == 8 && sizeof(FontListItem) == 16);

// One CommandString statement, in the build's list in statement order.
// Several entries may carry one number; the image builder takes the first.
struct CommandStringEntry {
    CommandStringEntry* next;
    int32_t number;          // MdlParseLooseNumber of the option word
    int32_t length;          // strlen(text) + 1
    char* text;              // decoded command text
};

// ---------------------------------------------------------------- mdl_commands.cpp

// Scan state of one CommandGroup value: the value buffer (its length is the
// cursor), the current nesting depth and the first failure.
struct CommandParse {
    TokenBuffer* buffer;
    int depth;               // bodies open around the one being read
    int failure;             // CMD_PARSE_* : set once, ends every level
};
enum : int {
    CMD_PARSE_OK = 0,
    CMD_PARSE_TOO_DEEP = 1,  // nesting beyond MDL_COMMAND_DEPTH_MAX
    CMD_PARSE_NO_MEMORY = 2,
};

// Reads the statements of a body whose '{' has been passed, up to and
// including its closing '}' (or the end of the text). Else branches are read
// after the body only when elseAllowed. Answers the block, or null when it
// holds no item and no else item, or when the parse failed (parse->failure).
CommandBlock* MdlParseCommandBlock(CommandParse* parse, int elseAllowed);
// The next word as a command statement ("Command" 1, "Type" 2) with its colon
// (directly after the word or after blanks) passed over; 0 for no word, an
// unknown word or no colon.
int MdlCommandStatementKind(TokenBuffer* buffer);
// After "Command:" (or "ElseIf:"): the judge word and its brace body. Answers
// a conditional item, or null when there is no brace body, the body is empty
// or the parse failed.
CommandItem* MdlParseConditional(CommandParse* parse);
// After "Type:": the item-type word and its payload. Answers the item, or
// null for an unknown type, an unknown feature, a variant outside 0-65535, a
// StringType number 0 or no memory (parse->failure).
CommandItem* MdlParseTypeItem(CommandParse* parse);
// "IDList { { "<name>" <id> } ... }": the font items in a new array with one
// slot per brace group counted, *count items made (a group without a name or
// its closing brace ends the list). Null with *count 0 for an empty or
// malformed value; null with *outOfMemory 1 when memory ran out.
FontListItem** MdlStmtFontList(TokenBuffer* value, int32_t* count, int* outOfMemory);

// Judge number of a command's judge word: JudgeN gives N (low 16 bits), a
// registered judge name its number, anything else (other rule kinds, NULL,
// unknown names) 0.
uint16_t MdlCommandJudgeRef(const char* word);

// Frees a block and everything under it; null is ignored.
void MdlFreeCommandBlock(CommandBlock* block);
