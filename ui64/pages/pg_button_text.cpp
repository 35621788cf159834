// Texts and value bitmaps: a text control's caption built from the string
// of its visible choice used as a format with the item's value, and the
// icon of the current choice drawn into a value-bitmap control.
//
// A choice string comes from the resource module: it is used as a format
// only after PgFormatValueText has checked that its one field takes an
// integer, so no string can make the formatter read an argument that is
// not there. Writes only the control windows' texts and the work area's
// text buffer. Sheet thread only.

#include "model/mdl_image.h"
#include "pg_controls.h"
#include "pg_draw.h"
#include "settings/stg_ui_strings.h"
#include "wcrt.h"

namespace {

constexpr int32_t kTextCch = static_cast<int32_t>(CONTEXT_TEXT_BUFFER_CCH);

const ChoiceRecord* first_choice(const ModelNode* node) {
    if (node == nullptr || !MdlIsChoiceType(MdlReadU16(node, MDL_NODE_TYPE))) return nullptr;
    return reinterpret_cast<const ChoiceRecord*>(MdlReadRef(node, MDL_NODE_VALUES));
}

uint16_t choice_value(const ChoiceRecord* choice) { return MdlReadU16(choice, MDL_CHOICE_VALUE); }

bool is_digit(WCHAR c) { return c >= TEXT('0') && c <= TEXT('9'); }

// The argument width an integer field reads.
enum FieldSize { FIELD_NONE, FIELD_32, FIELD_64 };

// Reads the field at format[i] ('%' there); answers the index after it and
// its argument width (FIELD_NONE for "%%"), or -1 for a field that is not
// an integer field of ours ('*' widths, %s, %n, %f, ...).
int32_t read_field(const WCHAR* format, int32_t i, FieldSize* size) {
    int32_t j = i + 1;
    if (format[j] == TEXT('%')) {
        *size = FIELD_NONE;
        return j + 1;
    }
    while (format[j] == TEXT('-') || format[j] == TEXT('+') || format[j] == TEXT(' ') || format[j] == TEXT('#') ||
           format[j] == TEXT('0'))
        ++j;
    while (is_digit(format[j])) ++j;
    if (format[j] == TEXT('.')) {
        ++j;
        while (is_digit(format[j])) ++j;
    }
    *size = FIELD_32;
    if (format[j] == TEXT('h')) {
        ++j;
        if (format[j] == TEXT('h')) ++j;
    } else if (format[j] == TEXT('l')) {
        ++j;
        if (format[j] == TEXT('l')) {
            ++j;
            *size = FIELD_64;
        }
    } else if (format[j] == TEXT('I') && format[j + 1] == TEXT('6') && format[j + 2] == TEXT('4')) {
        j += 3;
        *size = FIELD_64;
    }
    const WCHAR type = format[j];
    if (type == TEXT('d') || type == TEXT('i') || type == TEXT('u') || type == TEXT('x') || type == TEXT('X') ||
        type == TEXT('o'))
        return j + 1;
    return -1;
}

}  // namespace

int PgFormatValueText(WCHAR* out, int32_t size, const WCHAR* format, int64_t value) {
    if (out == nullptr || size < 1) return 0;
    out[0] = 0;
    if (format == nullptr) return 0;
    // One integer field at most; anything else shows the string as written.
    int32_t fields = 0;
    FieldSize width = FIELD_NONE;
    bool plain = false;
    for (int32_t i = 0; format[i] != 0 && !plain;) {
        if (format[i] != TEXT('%')) {
            ++i;
            continue;
        }
        FieldSize s = FIELD_NONE;
        const int32_t next = read_field(format, i, &s);
        if (next < 0 || (s != FIELD_NONE && ++fields > 1)) {
            plain = true;
            break;
        }
        if (s != FIELD_NONE) width = s;
        i = next;
    }
    int written = -1;
    if (!plain) {
        written = width == FIELD_64
                      ? _snwprintf_s(out, static_cast<size_t>(size), _TRUNCATE, format, value)
                      : _snwprintf_s(out, static_cast<size_t>(size), _TRUNCATE, format, static_cast<int32_t>(value));
        if (written < 0) written = lstrlenW(out);  // cut at the buffer's end
    } else {
        lstrcpynW(out, format, size);
        written = lstrlenW(out);
    }
    return written;
}

int PgTextUpdate(DriverContext* ctx, DialogRecord*, ControlRecord* control) {
    if (ctx == nullptr || ctx->work == nullptr || control == nullptr || control->window == nullptr) return 0;
    const ModelNode* node = control->node;
    const ChoiceRecord* first = first_choice(node);
    if (first == nullptr) return 0;  // no choices: the caption stays
    WCHAR* format = ctx->work->textBuffer;
    WCHAR text[CONTEXT_TEXT_BUFFER_CCH];
    const int64_t value = PrnGetControlItemValue(ctx, control);
    for (const ChoiceRecord* c = first; c != nullptr && choice_value(c) != 0; c = OptGetNextChoice(node, c)) {
        const uint16_t id = choice_value(c);
        if (MdlIsChoiceExcluded(node, id, ctx) != 0) continue;
        format[0] = 0;
        StgLoadUiString(ctx, id, format, kTextCch, TRUE);
        if (format[0] == 0) continue;
        PgFormatValueText(text, kTextCch, format, value);
        SetWindowTextW(control->window, text);
    }
    return 0;
}

int PgValueBitmapUpdate(DriverContext* ctx, DialogRecord*, ControlRecord* control) {
    if (control == nullptr || control->window == nullptr) return 0;
    const ModelNode* node = control->node;
    const ChoiceRecord* first = first_choice(node);
    if (first == nullptr) return 0;
    const bool pickOne = MdlBaseFeatureType(MdlReadU16(node, MDL_NODE_TYPE)) == MDL_TYPE_PICKONE;
    const bool onlyCurrent = pickOne && control->linkedId == 0;
    const int64_t value = PrnGetControlItemValue(ctx, control);
    for (const ChoiceRecord* c = first; c != nullptr && choice_value(c) != 0; c = OptGetNextChoice(node, c)) {
        const uint16_t id = choice_value(c);
        if (MdlIsChoiceExcluded(node, id, ctx) != 0) continue;
        if (onlyCurrent && id != value) continue;
        PgDrawIconInWindow(ctx, control->window, id);
        if (pickOne) break;
    }
    return 0;
}
