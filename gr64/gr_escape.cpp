// Printer escapes (DrvEscape): the standard queries (supported escapes,
// copy count, pass-through data, technology, device units) and the private
// codes through which applications and the printer interface library hand
// the renderer user and job data, read back a few settings and give it the
// texts of some choices (escape 122 fills the process-wide ChoiceTextTable).
//
// Escape buffers come from applications: every code reads at most the input
// size it is given and writes at most the output size. An optional output
// that is too small is left alone as if absent; a required one answers 0.
// Writes the device's settings context and, for PASSTHROUGH, the output.
// The choice-text table is process-wide and not guarded.

#include <cstring>
#include <iterator>

#include "gr_private.h"
#include "model/mdl_image.h"
#include "model/mdl_query.h"

static_assert(sizeof(ChoiceTextRow) == CHOICE_TEXT_RECORD_SIZE);

namespace {

constexpr ULONG ESCAPE_FAILED = static_cast<ULONG>(-1);
constexpr char kTechnology[] = "QUMA";
constexpr char kVersionText[] = "PLOVEX.LIB MASTER 1.66.04";
// The bounded copy a number is parsed from (escape 117).
constexpr uint32_t NUMBER_TEXT_BYTES = 32;
// The widest text item a set escape writes (wdmAuthenticationPassword).
constexpr uint32_t TEXT_ITEM_MAX = 193;

// One call: the device and the caller's buffers.
struct EscapeCall {
    RenderDevice* device;
    ULONG cbIn;
    const uint8_t* in;  // null when the caller gave none
    ULONG cbOut;
    uint8_t* out;       // null when the caller gave none
};

struct EscapeRow;
typedef ULONG (*EscapeHandler)(const EscapeRow& row, const EscapeCall& call);

// A supported code: its handler and, for the set and read escapes, the
// option item and the item's width in bytes (text items) or 0.
struct EscapeRow {
    ULONG code;
    EscapeHandler handler;
    uint16_t item;
    uint16_t width;
};

bool has_input(const EscapeCall& c, ULONG bytes) { return c.in != nullptr && c.cbIn >= bytes; }
bool has_output(const EscapeCall& c, ULONG bytes) { return c.out != nullptr && c.cbOut >= bytes; }

// QUERYESCSUPPORT: the code is the input's low 16 bits (a 2- or 4-byte input).
ULONG query_support(const EscapeRow&, const EscapeCall& c) {
    if (!has_input(c, 2)) return 0;
    uint16_t code = 0;
    std::memcpy(&code, c.in, sizeof code);
    if (code == SETCOPYCOUNT) return 999;
    return GrIsEscapeSupported(c.device, code);
}

// SETCOPYCOUNT: {i32 count} -> optional {u32 copies}; 1..999.
ULONG set_copy_count(const EscapeRow&, const EscapeCall& c) {
    if (!has_input(c, 4)) return ESCAPE_FAILED;
    int32_t count = 0;
    std::memcpy(&count, c.in, sizeof count);
    if (count < 1) count = 1;
    if (count > 999) count = 999;
    c.device->copies = static_cast<int16_t>(count);
    // The count is the device's from now on: the settings reload of
    // DrvStartDoc keeps it, and a document under way prints it in every
    // job header, those after a reset too.
    c.device->escapeCopies = static_cast<int16_t>(count);
    if (c.device->stateFlags & DEV_IN_DOCUMENT) c.device->documentCopies = static_cast<int16_t>(count);
    OptSetItemUiValueById(c.device->settings, ITEM_dmCopies, count);
    if (has_output(c, 4)) {
        const auto copies = static_cast<uint32_t>(count);
        std::memcpy(c.out, &copies, sizeof copies);
    }
    return 1;
}

// PASSTHROUGH: {u16 count, count bytes} -> the count, or -1 when the input
// does not hold the count it gives or the write fails.
ULONG pass_through(const EscapeRow&, const EscapeCall& c) {
    if (!has_input(c, 2)) return ESCAPE_FAILED;
    uint16_t count = 0;
    std::memcpy(&count, c.in, sizeof count);
    if (count > c.cbIn - 2) return ESCAPE_FAILED;
    return GrWritePassThrough(&c.device->writer, c.in + 2, count) ? count : ESCAPE_FAILED;
}

// GETTECHNOLOGY and ESC_GET_VERSION_TEXT: a fixed text and its NUL.
ULONG fixed_text(const char* text, const EscapeCall& c) {
    const auto bytes = static_cast<ULONG>(std::strlen(text) + 1);
    if (!has_output(c, bytes)) return 0;
    std::memcpy(c.out, text, bytes);
    return 1;
}
ULONG get_technology(const EscapeRow&, const EscapeCall& c) { return fixed_text(kTechnology, c); }
ULONG get_version_text(const EscapeRow&, const EscapeCall& c) { return fixed_text(kVersionText, c); }

// GETDEVICEUNITS: four floats, the printable width and length and, while a
// page is open, the printable area's offset (else 0 and 0).
ULONG get_device_units(const EscapeRow&, const EscapeCall& c) {
    const RenderDevice* d = c.device;
    FLOATL units[4] = {static_cast<FLOATL>(d->printableWidthDots), static_cast<FLOATL>(d->printableLengthDots), 0, 0};
    if (d->stateFlags & DEV_PAGE_OPEN) {
        units[2] = static_cast<FLOATL>(d->offsetXDots);
        units[3] = static_cast<FLOATL>(d->offsetYDots);
    }
    if (!has_output(c, sizeof units)) return 0;
    std::memcpy(c.out, units, sizeof units);
    return 1;
}

// The longest text the model's String feature of an item allows, or -1
// when the model gives the item no String feature (a length of 0 sets no
// limit either).
int32_t model_text_length(DriverContext* ctx, uint16_t itemId) {
    const ModelNode* node = MdlGetActiveFeatureNode(itemId, ctx);
    if (node == nullptr || MdlFeatureValueShape(MdlReadU16(node, MDL_NODE_TYPE)) != MDL_SHAPE_STRING) return -1;
    const uint8_t* spec = MdlReadRef(node, MDL_NODE_VALUES);
    return spec != nullptr ? MdlReadU16(spec, MDL_STR_MAX_LENGTH) : -1;
}

// The set escapes of text items: at most the item's width from the input,
// and at most the model's length when the model gives the item a String
// feature; zero-padded to the width. No input changes nothing.
ULONG set_text_item(const EscapeRow& row, const EscapeCall& c) {
    if (c.in == nullptr) return 1;
    uint8_t value[TEXT_ITEM_MAX] = {};
    ULONG n = c.cbIn < row.width ? c.cbIn : row.width;
    const int32_t modelLength = model_text_length(c.device->settings, row.item);
    if (modelLength > 0 && n > static_cast<ULONG>(modelLength)) n = static_cast<ULONG>(modelLength);
    std::memcpy(value, c.in, n);
    ItemRecord* item = OptFindItem(c.device->settings, row.item);
    if (item != nullptr && ItemTypeWidth(item->type) <= sizeof value)
        OptWriteItem(c.device->settings, item, OptBytesAsValue(value));
    return 1;
}

// The set escapes of secrets (user code, passwords, keys): the job header
// carries them as PJL strings, which cannot hold a double quote, and a
// secret keeps its bytes, so such a text is refused (0) and the item left
// as it was. The bytes looked at are those set_text_item would take.
ULONG set_secret_item(const EscapeRow& row, const EscapeCall& c) {
    if (c.in != nullptr) {
        const ULONG n = c.cbIn < row.width ? c.cbIn : row.width;
        for (ULONG i = 0; i < n && c.in[i] != 0; ++i)
            if (c.in[i] == '"') return 0;
    }
    return set_text_item(row, c);
}

// The number of a decimal text as the C library's atoi reads it (blanks,
// a sign, digits); a value past the 32-bit range saturates.
int32_t decimal_value(const char* text) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    int64_t v = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        v = v * 10 + (*text - '0');
        if (v > 0x80000000LL) v = 0x80000000LL;
    }
    if (negative) v = -v;
    if (v > INT32_MAX) v = INT32_MAX;
    return static_cast<int32_t>(v);
}

// ESC_SET_TEL_LINE: the number of a decimal text, kept in one byte.
ULONG set_tel_line(const EscapeRow& row, const EscapeCall& c) {
    if (c.in == nullptr) return 1;
    char text[NUMBER_TEXT_BYTES] = {};
    std::memcpy(text, c.in, c.cbIn < sizeof text - 1 ? c.cbIn : sizeof text - 1);
    OptSetItemValue(c.device->settings, row.item, static_cast<uint8_t>(decimal_value(text)));
    return 1;
}

// The read escapes: the item's UI value as u16 (optional output).
ULONG get_ui_value(const EscapeRow& row, const EscapeCall& c) {
    if (has_output(c, 2)) {
        const auto value = static_cast<uint16_t>(OptGetItemUiValueById(c.device->settings, row.item, nullptr));
        std::memcpy(c.out, &value, sizeof value);
    }
    return 1;
}

// ESC_SET_DATA_STRING: a UTF-16 text of at most 259 characters into the
// device's own buffer.
ULONG set_data_string(const EscapeRow&, const EscapeCall& c) {
    if (c.in == nullptr) return 1;
    RenderDevice* d = c.device;
    const ULONG limit = static_cast<ULONG>(std::size(d->dataString)) - 1;
    ULONG n = 0;
    for (; n < c.cbIn / 2 && n < limit; ++n) {
        WCHAR unit = 0;
        std::memcpy(&unit, c.in + 2 * n, sizeof unit);
        if (unit == 0) break;
        d->dataString[n] = unit;
    }
    d->dataString[n] = 0;
    return 1;
}

ULONG set_choice_texts(const EscapeRow&, const EscapeCall& c) {
    if (c.in != nullptr) GrSetChoiceTexts(GrGetChoiceTextTable(), c.in, c.cbIn);
    return 1;
}

// ESC_GET_OUTPUT_MODULE_NAME: outputModuleName as 8-bit text with its NUL.
ULONG get_output_module_name(const EscapeRow&, const EscapeCall& c) {
    char name[2 * MAX_PATH + 1];
    const uint32_t n = GrWideToDeviceString(name, sizeof name, c.device->outputModuleName);
    if (!has_output(c, n + 1)) return 0;
    std::memcpy(c.out, name, n + 1);
    return 1;
}

// The escapes of this renderer, by code; item widths in bytes.
const EscapeRow kEscapes[] = {
    {QUERYESCSUPPORT, query_support, 0, 0},
    {SETCOPYCOUNT, set_copy_count, 0, 0},
    {PASSTHROUGH, pass_through, 0, 0},  // only in pass-through mode
    {GETTECHNOLOGY, get_technology, 0, 0},
    {GETDEVICEUNITS, get_device_units, 0, 0},
    {ESC_SET_USER_CODE, set_secret_item, ITEM_qdmUserCode, 9},
    {ESC_SET_OWNER_NAME, set_text_item, ITEM_qdmOwnerName, 17},
    {ESC_SET_JOB_PASSWORD, set_secret_item, ITEM_qdmJOBPassword, 9},
    {ESC_SET_USER_ID, set_text_item, ITEM_qdmUserID, 9},
    {ESC_SET_DOCUMENT_NAME, set_text_item, ITEM_qdmDocumentName, 17},
    {ESC_SET_TEL_NO, set_text_item, ITEM_qdmTelNo, 65},
    {ESC_SET_TEL_LINE, set_tel_line, ITEM_qdmTelLine, 0},
    {ESC_SET_STORED_PASSWORD, set_secret_item, ITEM_qdmStoredPassword, 9},
    {ESC_GET_DEFAULT_SOURCE, get_ui_value, ITEM_dmDefaultSource, 0},
    {ESC_GET_PRINT_METHOD, get_ui_value, ITEM_qdmPrnMethod, 0},
    {ESC_SET_DATA_STRING, set_data_string, 0, 0},
    {ESC_SET_CHOICE_TEXTS, set_choice_texts, 0, 0},
    {ESC_SET_AUTH_USER_NAME, set_text_item, ITEM_wdmAuthenticationUserName, 129},
    {ESC_SET_AUTH_NETWORK_KEY, set_secret_item, ITEM_wdmAuthenticationNetworkKey, 33},
    {ESC_SET_AUTH_PASSWORD, set_secret_item, ITEM_wdmAuthenticationPassword, 193},
    {ESC_GET_API_USE_FLAG, get_ui_value, ITEM_qdmAPIUseFlag, 0},
    {ESC_GET_VERSION_TEXT, get_version_text, 0, 0},
    {ESC_GET_OUTPUT_MODULE_NAME, get_output_module_name, 0, 0},
};
static_assert(std::size(kEscapes) == GR_ESCAPE_COUNT);

const EscapeRow* find_escape(ULONG code) {
    for (const EscapeRow& row : kEscapes)
        if (row.code == code) return &row;
    return nullptr;
}

}  // namespace

BOOL GrIsEscapeSupported(const RenderDevice* device, ULONG code) {
    const EscapeRow* row = find_escape(code);
    if (row == nullptr || device == nullptr) return 0;
    return code == PASSTHROUGH ? (device->passThrough != 0 ? 1 : 0) : 1;
}

BOOL GrWritePassThrough(RecordWriter* writer, const uint8_t* bytes, uint32_t count) {
    if (!GrFlushRecords(writer)) return FALSE;
    return GrWriteOutput(writer, bytes, count);
}

void GrSetChoiceTexts(ChoiceTextRow* table, const uint8_t* records, uint32_t cbRecords) {
    if (table == nullptr || records == nullptr) return;
    for (uint32_t at = 0; table->value != 0 && cbRecords - at >= CHOICE_TEXT_RECORD_SIZE;
         at += CHOICE_TEXT_RECORD_SIZE, ++table) {
        const uint8_t* record = records + at;
        uint16_t value = 0;
        std::memcpy(&value, record, sizeof value);
        if (value == 0) break;
        const uint8_t* text = record + offsetof(ChoiceTextRow, text);
        size_t n = 0;
        for (; n < std::size(table->text) - 1; ++n) {
            WCHAR unit = 0;
            std::memcpy(&unit, text + 2 * n, sizeof unit);
            if (unit == 0) break;
            table->text[n] = unit;
        }
        table->text[n] = 0;
    }
}

ULONG APIENTRY DrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
    RenderDevice* d = GrDeviceOfSurface(pso);
    if (d == nullptr || !GrIsEscapeSupported(d, iEsc)) return 0;
    const EscapeRow* row = find_escape(iEsc);
    const EscapeCall call{d, pvIn != nullptr ? cjIn : 0, static_cast<const uint8_t*>(pvIn), pvOut != nullptr ? cjOut : 0,
                          static_cast<uint8_t*>(pvOut)};
    return row->handler(*row, call);
}
