// The PJL job header: the JobStart, PageStart and PageEnd command groups of
// the compiled model expanded against the settings context's current values
// into 8-bit text, and the JOBNAME line.
//
// Each group is expanded twice by the same code: a sizing pass (no buffer)
// and a fill pass into a buffer of the measured size. Every append is
// bounded by the sink's capacity, so a fill pass whose inputs changed since
// the sizing pass (clock, printer data, memory) never writes past it.
// Values from outside (string options, names, the document name) reach the
// text with their control bytes replaced by blanks, so no value can add a
// PJL line or leave PJL, and with '"' replaced by '\'' (as in the JOBNAME
// line), so no value ends its quotes early. The values of secret items
// (passwords, keys, user codes) are compared by the printer byte for byte,
// so they are never changed: a secret holding a byte a quoted PJL value
// cannot carry ('"' or a control byte) is left out of the job. Reads the model image, the context's items, the
// clock, printer data and the UI resource module; writes nothing else.

#include <cstdio>
#include <cstring>
#include <iterator>

#include "gr_private.h"
#include "model/mdl_eval.h"
#include "model/mdl_image.h"
#include "model/mdl_query.h"
#include "option/opt_mod_handlers.h"
#include "settings/stg_secrets.h"
#include "settings/stg_ui_strings.h"

namespace {

// Model type words.
constexpr uint16_t TYPE_PICK_ONE = 0x0001;
constexpr uint16_t TYPE_PICK_MANY = 0x0002;
constexpr uint16_t TYPE_BOOLEAN = 0x0004;
constexpr uint16_t TYPE_NUMERIC = 0x0008;
constexpr uint16_t TYPE_STRING = 0x0010;
constexpr uint16_t TYPE_PICK_PAGE = 0x0101;
constexpr uint16_t TYPE_PICK_SLOT = 0x0201;
constexpr uint16_t TYPE_FONT_TABLE = 0x0401;
constexpr uint16_t TYPE_IDENTITY = 0x1000;
constexpr uint16_t TYPE_UNKNOWN = 0x2000;

// Text buffers of the special writers: 260 bytes of value and a NUL.
constexpr uint32_t VALUE_BYTES = 261;
// Font names in the font tables: 32 UTF-16 units, at most 32 bytes each.
constexpr uint32_t FONT_NAME_UNITS = 32;

// The process-wide choice texts that escape 122 fills.
ChoiceTextRow g_choiceTexts[] = {
    {731, 15000, {}},
    {733, 15001, {}},
    {735, 15002, {}},
    {0, 0, {}},
};

// ---------------------------------------------------------------- sink helpers

void append_decimal(GrTextSink* sink, int64_t v) {
    char text[24];
    const int n = std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(v));
    GrSinkAppend(sink, text, static_cast<uint32_t>(n));
}

// A value from outside: control bytes (below 0x20, and 0x7F) become blanks
// and '"' becomes '\'' unless keepQuotes. No trail byte of a double-byte
// code page is below 0x40, so neither touches a double-byte character.
void clean_value(char* text, uint32_t length, bool keepQuotes) {
    for (uint32_t i = 0; i < length; ++i) {
        const auto b = static_cast<uint8_t>(text[i]);
        if (b < 0x20 || b == 0x7F) text[i] = ' ';
        else if (b == '"' && !keepQuotes) text[i] = '\'';
    }
}

// A UTF-16 text (at most maxUnits units) as 8-bit text of at most maxBytes
// bytes into dst (maxBytes + 1 bytes), cleaned (clean_value); answers the
// length.
uint32_t wide_to_value(char* dst, uint32_t maxBytes, const WCHAR* src, uint32_t maxUnits, bool keepQuotes = false) {
    uint32_t out = 0;
    for (uint32_t i = 0; src != nullptr && i < maxUnits && src[i] != 0; ++i) {
        char bytes[2];
        const uint32_t n = GrWideToDeviceText(bytes, &src[i], sizeof(WCHAR));
        if (out + n > maxBytes) break;
        std::memcpy(dst + out, bytes, n);
        out += n;
    }
    dst[out] = 0;
    clean_value(dst, out, keepQuotes);
    return out;
}

// ---------------------------------------------------------------- model access

const char* text_at(const void* record, size_t offset) {
    return reinterpret_cast<const char*>(MdlReadRef(record, offset));
}

struct CommandPair {
    const char* prefix;
    const char* suffix;
};

CommandPair node_commands(const ModelNode* node) {
    const uint8_t* cmds = MdlReadRef(node, MDL_NODE_COMMANDS);
    if (cmds == nullptr) return {nullptr, nullptr};
    return {text_at(cmds, MDL_CMDS_PREFIX), text_at(cmds, MDL_CMDS_SUFFIX)};
}

uint16_t node_type(const ModelNode* node) { return MdlReadU16(node, MDL_NODE_TYPE); }
uint16_t base_type(const ModelNode* node) {
    return static_cast<uint16_t>(node_type(node) & ~(TYPE_IDENTITY | TYPE_UNKNOWN));
}
bool is_choice_type(uint16_t t) {
    return t == TYPE_PICK_ONE || t == TYPE_PICK_PAGE || t == TYPE_PICK_SLOT || t == TYPE_FONT_TABLE;
}

// The choice record of a value in a node's choice list, or null.
const uint8_t* find_choice(const ModelNode* node, int64_t value) {
    if (!is_choice_type(base_type(node))) return nullptr;
    for (const uint8_t* c = MdlReadRef(node, MDL_NODE_VALUES); c != nullptr; c = MdlReadRef(c, MDL_CHOICE_NEXT))
        if (MdlReadU16(c, MDL_CHOICE_VALUE) == static_cast<uint16_t>(value)) return c;
    return nullptr;
}

// The true or false text of a Boolean node, or null.
const char* boolean_text(const ModelNode* node, int64_t value) {
    if (base_type(node) != TYPE_BOOLEAN) return nullptr;
    const uint8_t* texts = MdlReadRef(node, MDL_NODE_VALUES);
    if (texts == nullptr) return nullptr;
    return text_at(texts, value != 0 ? MDL_BOOL_TRUE_TEXT : MDL_BOOL_FALSE_TEXT);
}

// value * multiplier / divisor of a Numeric node (1 and 1 without numeric
// data), signed; a divisor 0 counts as 1.
void node_scale(const ModelNode* node, int64_t* mult, int64_t* div) {
    *mult = 1;
    *div = 1;
    const uint8_t* range = base_type(node) == TYPE_NUMERIC ? MdlReadRef(node, MDL_NODE_VALUES) : nullptr;
    if (range == nullptr) return;
    *mult = MdlReadI16(range, offsetof(NumericRange, multiplier));
    *div = MdlReadI16(range, offsetof(NumericRange, divisor));
    if (*div == 0) *div = 1;
}

int64_t item_value(DriverContext* ctx, uint16_t id) { return OptGetItemUiValueById(ctx, id, nullptr); }
// The shift direction as stored, the number the settings summary and the
// status records compare too; its UI value is the string id of its choice.
int64_t shift_direction(DriverContext* ctx) { return OptGetItemValue(ctx, ITEM_qdmShiftDir, nullptr); }

// ---------------------------------------------------------------- fixed lines

// "@PJL SET DEVFONTID = "id+name/id+name" \r\n" from qdmDeviceFontNum and
// the block qdmDeviceFont; entries with id 0xFFFF are left out.
void put_device_font_line(DriverContext* ctx, GrTextSink* sink) {
    const int64_t count = item_value(ctx, ITEM_qdmDeviceFontNum);
    const auto* block = static_cast<const uint8_t*>(OptBufferFromHandle(static_cast<uint32_t>(item_value(ctx, ITEM_qdmDeviceFont))));
    if (count <= 0 || block == nullptr) return;
    // Entries of {u16 id, u16 unread, 32 UTF-16 units}, within the block.
    constexpr size_t kEntry = 4 + 2 * FONT_NAME_UNITS;
    const size_t available = GlobalSize(const_cast<uint8_t*>(block)) / kEntry;
    const size_t n = static_cast<size_t>(count) < available ? static_cast<size_t>(count) : available;
    GrSinkAppendText(sink, "@PJL SET DEVFONTID = \"");
    bool first = true;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* e = block + i * kEntry;
        uint16_t id = 0;
        std::memcpy(&id, e, sizeof id);
        if (id == 0xFFFF) continue;
        WCHAR name[FONT_NAME_UNITS];
        std::memcpy(name, e + 4, sizeof name);
        char name8[FONT_NAME_UNITS + 1];
        const uint32_t len = wide_to_value(name8, FONT_NAME_UNITS, name, FONT_NAME_UNITS);
        if (!first) GrSinkAppendText(sink, "/");
        first = false;
        append_decimal(sink, id);
        GrSinkAppendText(sink, "+");
        GrSinkAppend(sink, name8, len);
    }
    GrSinkAppendText(sink, "\" \r\n");
}

// "@PJL SET SUBFONTTABLE = "a+b/a+b" \r\n" from qdmFontTableNum and the block
// qdmFontTable of {32 units name A, 32 units name B} entries.
void put_substitution_line(DriverContext* ctx, GrTextSink* sink) {
    const int64_t count = item_value(ctx, ITEM_qdmFontTableNum);
    const auto* block = static_cast<const uint8_t*>(OptBufferFromHandle(static_cast<uint32_t>(item_value(ctx, ITEM_qdmFontTable))));
    if (count <= 0 || block == nullptr) return;
    constexpr size_t kEntry = 4 * FONT_NAME_UNITS;
    const size_t available = GlobalSize(const_cast<uint8_t*>(block)) / kEntry;
    const size_t n = static_cast<size_t>(count) < available ? static_cast<size_t>(count) : available;
    GrSinkAppendText(sink, "@PJL SET SUBFONTTABLE = \"");
    for (size_t i = 0; i < n; ++i) {
        WCHAR a[FONT_NAME_UNITS], b[FONT_NAME_UNITS];
        std::memcpy(a, block + i * kEntry, sizeof a);
        std::memcpy(b, block + i * kEntry + sizeof a, sizeof b);
        char a8[FONT_NAME_UNITS + 1], b8[FONT_NAME_UNITS + 1];
        const uint32_t la = wide_to_value(a8, FONT_NAME_UNITS, a, FONT_NAME_UNITS);
        const uint32_t lb = wide_to_value(b8, FONT_NAME_UNITS, b, FONT_NAME_UNITS);
        if (i > 0) GrSinkAppendText(sink, "/");
        GrSinkAppend(sink, a8, la);
        GrSinkAppendText(sink, "+");
        GrSinkAppend(sink, b8, lb);
    }
    GrSinkAppendText(sink, "\" \r\n");
}

// ---------------------------------------------------------------- chapters

// The two numbers of a range text "a-b" (a single number gives both).
void parse_range(const WCHAR* text, uint32_t* first, uint32_t* last) {
    uint32_t v[2] = {0, 0};
    int which = 0;
    bool seenSecond = false;
    for (size_t i = 0; i < CHAPTER_RANGE_CCH && text[i] != 0; ++i) {
        const WCHAR c = text[i];
        if (c >= TEXT('0') && c <= TEXT('9')) {
            if (v[which] < 100000000u) v[which] = v[which] * 10 + static_cast<uint32_t>(c - TEXT('0'));
        } else if (c == TEXT('-') && which == 0) {
            which = 1;
            seenSecond = true;
        }
    }
    *first = v[0];
    *last = seenSecond ? v[1] : v[0];
}

struct ChapterTray {
    uint16_t tray;
    uint8_t mode;
};

void put_chapter_lines(DriverContext* ctx, GrTextSink* sink) {
    const int64_t count = item_value(ctx, ITEM_wdmChapterNum);
    const int64_t trayMax = item_value(ctx, ITEM_wdmChapterTrayMax);
    if (count <= 0 || trayMax <= 0) return;
    for (int32_t i = 0; i < count; ++i)
        if (OptGetChapterEntry(ctx, i) == nullptr) return;
    constexpr uint32_t kMaxTrays = 64;
    ChapterTray trays[kMaxTrays];
    uint32_t trayCount = 0;
    for (int32_t i = 0; i < count; ++i) {
        const ChapterEntry* e = OptGetChapterEntry(ctx, i);
        if (e->kind != CHAPTER_KIND_TRAY && e->kind != CHAPTER_KIND_RANGE) continue;
        uint32_t k = 0;
        while (k < trayCount && trays[k].tray != e->tray) ++k;
        if (k < trayCount) {
            if (e->print != 0) trays[k].mode = e->print;
        } else if (trayCount < static_cast<uint64_t>(trayMax) && trayCount < kMaxTrays) {
            trays[trayCount++] = {e->tray, e->print};
        }
    }
    char name[48];
    const bool duplex = item_value(ctx, ITEM_qdmFuncSelectDuplex) != 0;
    for (uint32_t k = 0; k < trayCount; ++k) {
        GrPutPjlSetLine(sink, GrNumberedName(name, "CHAPTERPRINTTRAY", k + 1),
                        GrChoiceText(ctx, ITEM_wdmChapterTray, trays[k].tray));
        GrPutPjlSetLine(sink, GrNumberedName(name, "CHAPTERPRINTDUPLEX", k + 1),
                        duplex && trays[k].mode == 1 ? "ON" : "OFF");
    }
    for (int32_t i = 0; i < count; ++i) {
        const ChapterEntry* e = OptGetChapterEntry(ctx, i);
        const uint32_t n = static_cast<uint32_t>(i) + 1;
        char number[24], trayName[48];
        uint32_t k = 0;
        while (k < trayCount && trays[k].tray != e->tray) ++k;
        GrNumberedName(trayName, "CHAPTERPRINTTRAY", k + 1);
        if (e->kind != CHAPTER_KIND_RANGE) {
            std::snprintf(number, sizeof number, "%u", e->page);
            GrPutPjlSetLine(sink, GrNumberedName(name, "CHAPTERPAGENUMBER", n), number);
        }
        if (e->kind == CHAPTER_KIND_RANGE) {
            uint32_t first = 0, last = 0;
            parse_range(e->range, &first, &last);
            std::snprintf(number, sizeof number, "%u", first);
            GrPutPjlSetLine(sink, GrNumberedName(name, "CHAPTERPAGESTART", n), number);
            std::snprintf(number, sizeof number, "%u", last);
            GrPutPjlSetLine(sink, GrNumberedName(name, "CHAPTERPAGEEND", n), number);
            GrPutPjlSetLine(sink, GrNumberedName(name, "CHAPTERPAGETRAY", n), trayName);
        } else if (e->kind == CHAPTER_KIND_TRAY) {
            GrPutPjlSetLine(sink, GrNumberedName(name, "CHAPTERPAGE", n),
                            e->print == CHAPTER_PRINT_1 || e->print == CHAPTER_PRINT_2 ? "COPY" : "BLANK");
            GrPutPjlSetLine(sink, GrNumberedName(name, "CHAPTERPAGETRAY", n), trayName);
        } else {
            GrPutPjlSetLine(sink, GrNumberedName(name, "CHAPTERPAGE", n), "BREAK");
        }
    }
}

// ---------------------------------------------------------------- special writers

struct Option {
    DriverContext* ctx;
    ItemRecord* item;
    const ModelNode* node;
    CommandPair pair;
    int64_t value;  // the UI value
};

void put_pair(GrTextSink* sink, const Option& o, const char* value, uint32_t length) {
    if (length == 0) return;
    GrAppendCommand(sink, o.pair.prefix, o.pair.suffix, value, length);
}

// Codes 2, 9 and 10: value x multiplier x qdmDstResolutionW / (divisor x 1200).
void write_scaled(GrTextSink* sink, const Option& o, bool negate) {
    int64_t mult = 1, div = 1;
    node_scale(o.node, &mult, &div);
    const int64_t dpi = item_value(o.ctx, ITEM_qdmDstResolutionW);
    int64_t v = o.value * mult * dpi / (div * 1200);
    if (negate) v = -v;
    char text[24];
    const int n = std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(v));
    put_pair(sink, o, text, static_cast<uint32_t>(n));
}

void write_date(GrTextSink* sink, const Option& o) {
    ENG_TIME_FIELDS t{};
    EngQueryLocalTime(&t);
    char text[48];
    int n = std::snprintf(text, sizeof text, "@PJL SET DATE = \"%04d/%02d/%02d\" \r\n", t.usYear, t.usMonth, t.usDay);
    GrSinkAppend(sink, text, static_cast<uint32_t>(n));
    n = std::snprintf(text, sizeof text, "\"%02d:%02d:%02d\"", t.usHour, t.usMinute, t.usSecond);
    put_pair(sink, o, text, static_cast<uint32_t>(n));
}

void write_names(GrTextSink* sink, const Option& o) {
    char value[VALUE_BYTES + 2];
    char quoted[VALUE_BYTES + 4];
    const uint32_t driver = wide_to_value(value, VALUE_BYTES - 1, OptGetDriverName(o.ctx), MAX_PATH);
    if (driver > 0) {
        GrSinkAppendText(sink, "@PJL SET QUMADRIVERNAME = \"");
        GrSinkAppend(sink, value, driver);
        GrSinkAppendText(sink, "\" \r\n");
    }
    const uint32_t printer = wide_to_value(value, VALUE_BYTES - 1, OptGetPrinterName(o.ctx), MAX_PATH);
    if (printer > 0) {
        quoted[0] = '"';
        std::memcpy(quoted + 1, value, printer);
        quoted[printer + 1] = '"';
        put_pair(sink, o, quoted, printer + 2);
    }
}

void write_text(GrTextSink* sink, const Option& o, const WCHAR* text) {
    char value[VALUE_BYTES];
    const uint32_t n = wide_to_value(value, VALUE_BYTES - 1, text, MAX_PATH);
    put_pair(sink, o, value, n);
}

void write_log_file(GrTextSink* sink, const Option& o, bool asDll) {
    WCHAR name[MAX_PATH] = {};
    if (!GrGetLogFileNameData(name, sizeof name - sizeof(WCHAR), o.ctx)) return;
    char value[VALUE_BYTES];
    const uint32_t n = wide_to_value(value, VALUE_BYTES - 1, name, MAX_PATH);
    if (asDll && n > 3) std::memcpy(value + n - 3, "DLL", 3);
    put_pair(sink, o, value, n);
}

void write_choice_text(GrTextSink* sink, const Option& o) {
    const uint8_t* choice = find_choice(o.node, o.value);
    if (choice == nullptr) return;
    for (const ChoiceTextRow* row = g_choiceTexts; row->value != 0; ++row) {
        if (row->value != static_cast<uint16_t>(o.value)) continue;
        WCHAR text[VALUE_BYTES] = {};
        StgLoadUiString(o.ctx, row->stringId, text, VALUE_BYTES, FALSE);
        write_text(sink, o, text);
        return;
    }
    const char* command = text_at(choice, MDL_CHOICE_COMMAND);
    if (command != nullptr) put_pair(sink, o, command, static_cast<uint32_t>(std::strlen(command)));
}

void write_chapter_option(GrTextSink* sink, const Option& o) {
    const char* text = boolean_text(o.node, o.value);
    if (text != nullptr) put_pair(sink, o, text, static_cast<uint32_t>(std::strlen(text)));
    if (o.value != 0) put_chapter_lines(o.ctx, sink);
}

// The special writer of a code; false when the code has none (the command
// is then an ordinary option command).
bool write_special(GrTextSink* sink, const Option& o, uint64_t code) {
    switch (code) {
        case 1: write_date(sink, o); return true;
        case 2: write_scaled(sink, o, false); return true;
        case 3: write_names(sink, o); return true;
        case 5: write_text(sink, o, OptGetSettingsIniPath(o.ctx)); return true;
        case 6: write_log_file(sink, o, false); return true;
        case 7: write_log_file(sink, o, true); return true;
        case 9: {
            const int64_t dir = shift_direction(o.ctx);
            write_scaled(sink, o, dir == 2 || dir == 4);
            return true;
        }
        case 10: {
            const int64_t dir = shift_direction(o.ctx);
            write_scaled(sink, o, dir == 3 || dir == 4);
            return true;
        }
        case 11: write_chapter_option(sink, o); return true;
        case 12: write_text(sink, o, OptGetDriverDirectory(o.ctx)); return true;
        case 13: write_choice_text(sink, o); return true;
        default: return false;
    }
}

// ---------------------------------------------------------------- option command (kind 1)

bool is_wide_kind(uint32_t kind) {
    return ItemKindIsWideText(kind) || kind == ITEM_KIND_REG_WIDE_TEXT || kind == ITEM_KIND_REG_WIDE_TEXT_ALT;
}

int write_string_option(GrTextSink* sink, const Option& o) {
    const uint8_t* address = OptGetItemAddress(o.ctx, o.item);
    const uint32_t kind = ItemTypeKind(o.item->type);
    const uint32_t width = ItemTypeWidth(o.item->type);
    const bool text = ItemKindIsAnsiText(kind) || is_wide_kind(kind) || kind == ITEM_KIND_REG_ANSI_TEXT;
    if (address == nullptr || !text) return -1;
    const bool secret = StgIsSecretItem(static_cast<uint16_t>(o.item->id)) != FALSE;
    char value[2 * 1024 + 1];
    uint32_t n = 0;
    // A changed secret would never match the printer's: one that cannot
    // stand in quotes as it is does not reach the job at all.
    bool carried = true;
    auto check = [&](uint32_t unit) {
        if (secret && (unit < 0x20 || unit == 0x7F || unit == '"')) carried = false;
    };
    if (is_wide_kind(kind)) {
        WCHAR wide[1025] = {};
        const uint32_t units = width / 2 < 1024 ? width / 2 : 1024;
        std::memcpy(wide, address, units * sizeof(WCHAR));
        for (uint32_t i = 0; i < units && wide[i] != 0; ++i) check(static_cast<uint32_t>(wide[i]));
        n = wide_to_value(value, 2 * 1024, wide, units, secret);
        if (secret) SecureZeroMemory(wide, sizeof wide);
    } else {
        n = static_cast<uint32_t>(strnlen(reinterpret_cast<const char*>(address), width < 2048 ? width : 2048));
        std::memcpy(value, address, n);
        for (uint32_t i = 0; i < n; ++i) check(static_cast<uint8_t>(value[i]));
        clean_value(value, n, secret);
    }
    if (carried) put_pair(sink, o, value, n);
    if (secret) SecureZeroMemory(value, sizeof value);
    return 0;
}

int write_option_command(DriverContext* ctx, GrTextSink* sink, uint16_t symbol, uint16_t variant) {
    Option o{ctx, OptFindItemBySymbol(ctx, symbol), GrFindFeatureNode(symbol, variant, ctx), {}, 0};
    if (o.item == nullptr || o.node == nullptr) return -1;
    o.pair = node_commands(o.node);
    o.value = OptGetItemUiValue(ctx, o.item);
    if (o.item->specialCode != 0 && write_special(sink, o, o.item->specialCode)) return 0;
    const uint16_t type = node_type(o.node);
    if (type & TYPE_UNKNOWN) return 0;
    const uint16_t base = base_type(o.node);
    if (is_choice_type(base)) {
        const uint8_t* choice = find_choice(o.node, o.value);
        const char* text = choice != nullptr ? text_at(choice, MDL_CHOICE_COMMAND) : nullptr;
        if (text != nullptr) put_pair(sink, o, text, static_cast<uint32_t>(std::strlen(text)));
        if (base == TYPE_FONT_TABLE && choice != nullptr && MdlReadI32(choice, MDL_FONT_CHOICE_COUNT) > 0)
            put_substitution_line(ctx, sink);
        return 0;
    }
    switch (base) {
        case TYPE_BOOLEAN: {
            const char* text = boolean_text(o.node, o.value);
            if (text != nullptr) put_pair(sink, o, text, static_cast<uint32_t>(std::strlen(text)));
            return 0;
        }
        case TYPE_NUMERIC: {
            int64_t mult = 1, div = 1;
            node_scale(o.node, &mult, &div);
            char text[24];
            const int n = std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(o.value * mult / div));
            put_pair(sink, o, text, static_cast<uint32_t>(n));
            return 0;
        }
        case TYPE_STRING:
            return write_string_option(sink, o);
        case TYPE_PICK_MANY:
        default:
            return 0;
    }
}

// ---------------------------------------------------------------- blocks

int expand_list(DriverContext* ctx, GrTextSink* sink, const uint8_t* item, uint32_t depth);

int expand_block(DriverContext* ctx, GrTextSink* sink, const uint8_t* block, uint32_t depth) {
    if (block == nullptr) return 0;
    if (depth > MDL_IMAGE_MAX_BLOCK_DEPTH) return -1;
    const auto* judge = reinterpret_cast<const JudgeCode*>(MdlReadRef(block, MDL_BLOCK_JUDGE));
    const bool then = judge == nullptr || MdlEvalJudge(judge, ctx) != 0;
    return expand_list(ctx, sink, MdlReadRef(block, then ? MDL_BLOCK_ITEMS : MDL_BLOCK_ELSE_ITEMS), depth);
}

int expand_list(DriverContext* ctx, GrTextSink* sink, const uint8_t* item, uint32_t depth) {
    for (; item != nullptr; item = MdlReadRef(item, MDL_CITEM_NEXT)) {
        int rc = 0;
        switch (MdlReadU64(item, MDL_CITEM_KIND)) {
            case CMD_ITEM_GROUP:
                rc = write_option_command(ctx, sink, MdlReadU16(item, MDL_CITEM_SYMBOL),
                                          MdlReadU16(item, MDL_CITEM_VARIANT));
                break;
            case CMD_ITEM_STRING: {
                const uint64_t length = MdlReadU64(item, MDL_CITEM_LENGTH);
                const char* text = text_at(item, MDL_CITEM_TEXT);
                if (length > 1 && text != nullptr) GrSinkAppend(sink, text, static_cast<uint32_t>(length - 1));
                break;
            }
            case CMD_ITEM_CONDITIONAL:
                rc = expand_block(ctx, sink, MdlReadRef(item, MDL_CITEM_BLOCK), depth + 1);
                break;
            case CMD_ITEM_FONT:
                put_device_font_line(ctx, sink);
                break;
            default:
                rc = -1;
                break;
        }
        if (rc < 0) return -1;
    }
    return 0;
}

int expand_slot(DriverContext* ctx, uint32_t slot, uint32_t capacity, char* buffer, uint32_t* outLength) {
    GrTextSink sink{capacity == 0 ? nullptr : buffer, capacity, 0, FALSE};
    int rc = 0;
    if (ctx != nullptr && ctx->image != nullptr) rc = expand_block(ctx, &sink, MdlReadRef(ctx->image, slot), 1);
    if (outLength != nullptr) *outLength = sink.length;
    if (rc < 0 || sink.overflow) return -1;
    // A sizing pass that measured text answers at least 1.
    if (sink.buffer == nullptr && sink.length > 0) return 1;
    return rc;
}

}  // namespace

// ---------------------------------------------------------------- sink

void GrSinkAppend(GrTextSink* sink, const char* text, uint32_t length) {
    if (sink == nullptr || text == nullptr || length == 0 || sink->overflow) return;
    if (sink->buffer != nullptr) {
        if (length > sink->capacity - sink->length) {
            sink->overflow = TRUE;
            return;
        }
        std::memcpy(sink->buffer + sink->length, text, length);
    } else if (length > 0x7FFFFFFF - sink->length) {
        sink->overflow = TRUE;
        return;
    }
    sink->length += length;
}

void GrSinkAppendText(GrTextSink* sink, const char* text) {
    if (text != nullptr) GrSinkAppend(sink, text, static_cast<uint32_t>(std::strlen(text)));
}

void GrPutPjlSetLine(GrTextSink* sink, const char* name, const char* value) {
    if (name == nullptr || value == nullptr) return;
    GrSinkAppendText(sink, "@PJL SET ");
    GrSinkAppendText(sink, name);
    GrSinkAppendText(sink, " = ");
    GrSinkAppendText(sink, value);
    GrSinkAppendText(sink, " \r\n");
}

void GrAppendCommand(GrTextSink* sink, const char* prefix, const char* suffix, const char* value,
                     uint32_t valueLength) {
    GrSinkAppendText(sink, prefix);
    GrSinkAppend(sink, value, valueLength);
    GrSinkAppendText(sink, suffix);
}

const char* GrChoiceText(DriverContext* ctx, uint16_t itemId, int64_t storedValue) {
    const ModelNode* node = MdlFindFeatureNode(itemId, ctx);
    ItemRecord* item = OptFindItem(ctx, itemId);
    if (node == nullptr || item == nullptr) return nullptr;
    const int64_t ui = OptStoredToUiValue(ctx, item, storedValue);
    if (base_type(node) == TYPE_BOOLEAN) return boolean_text(node, storedValue);
    if (base_type(node) != TYPE_PICK_ONE) return nullptr;
    const uint8_t* choice = find_choice(node, ui);
    return choice != nullptr ? text_at(choice, MDL_CHOICE_COMMAND) : nullptr;
}

char* GrNumberedName(char* dst, const char* name, uint32_t n) {
    std::snprintf(dst, 48, "%.32s%u", name, n);
    return dst;
}

uint32_t GrBuildJobNameLine(const char* jobName, uint32_t jobNameLength, char* dst) {
    static const char kHead[] = "@PJL SET JOBNAME = \"";
    uint32_t out = sizeof kHead - 1;
    std::memcpy(dst, kHead, out);
    const UINT codePage = GrGetAnsiCodePage();
    uint32_t used = 0;
    for (uint32_t i = 0; jobName != nullptr && i < jobNameLength && used < GR_JOB_NAME_MAX;) {
        const auto b = static_cast<uint8_t>(jobName[i]);
        if (IsDBCSLeadByteEx(codePage, b)) {
            // A lead byte goes with its trail byte when both fit.
            if (used + 2 > GR_JOB_NAME_MAX || i + 1 >= jobNameLength) break;
            dst[out++] = static_cast<char>(b);
            dst[out++] = jobName[i + 1];
            used += 2;
            i += 2;
            continue;
        }
        char c = static_cast<char>(b);
        if (c == '"') c = '\'';
        if (b < 0x20 || b == 0x7F) c = ' ';
        dst[out++] = c;
        ++used;
        ++i;
    }
    dst[out++] = '"';
    dst[out++] = '\r';
    dst[out++] = '\n';
    return out;
}

ChoiceTextRow* GrGetChoiceTextTable() { return g_choiceTexts; }

int GrJobStartCommands(DriverContext* ctx, uint32_t capacity, char* buffer, uint32_t* outLength) {
    return expand_slot(ctx, MDL_HDR_JOB_START, capacity, buffer, outLength);
}

int GrPageStartCommands(DriverContext* ctx, uint32_t capacity, char* buffer, uint32_t* outLength) {
    return expand_slot(ctx, MDL_HDR_PAGE_START, capacity, buffer, outLength);
}

int GrPageEndCommands(DriverContext* ctx, uint32_t capacity, char* buffer, uint32_t* outLength) {
    return expand_slot(ctx, MDL_HDR_PAGE_END, capacity, buffer, outLength);
}
