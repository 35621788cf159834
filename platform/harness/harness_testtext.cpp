// The text lines of the standard test page (harness_testtext.h): engine
// fonts of the stand-in's built-in list, strings laid out by the engine,
// a solid black brush; each line is drawn through the canvas, so banding
// moves it as the engine would.

#include "harness_testtext.h"

#include "plat_engine_test.h"

namespace {

struct TextLine {
    const WCHAR* face;
    const WCHAR* text;
    LONG angle;   // degrees counter-clockwise
    LONG dx, dy;  // from the block's top left to the line's first origin
    ULONG uniq;   // the font's identity
};

const TextLine kLines[] = {
    {u"Courier New", u"Device font Courier New", 0, 0, 50, 0x51D1},
    {u"Print Only Sans", u"Embedded TrueType-like font", 0, 0, 120, 0x51D2},
    {u"Arial", u"Rotated line", 90, 700, 600, 0x51D3},
    {u"\u660E\u671D", u"\u660E\u671D\u3067\u5370\u5237", 0, 0, 190, 0x51D4},
};

bool draw_line(HarnessCanvas* canvas, const TextLine& line, LONG x, LONG y, const HarnessPageScale& s) {
    XFORML xform{};
    PlatEngineFontXform(s(50) > 0 ? s(50) : 1, 2048, line.angle, FALSE, &xform);
    FONTOBJ* font = PlatEngineCreateFont(line.face, &xform, 0, line.uniq);
    if (font == nullptr) return false;
    ULONG count = 0;
    while (line.text[count] != 0) ++count;
    PLAT_ENGINE_TEXT t{};
    t.pfo = font;
    t.pwsz = line.text;
    t.cGlyphs = count;
    t.ptlOrigin = {s(x + line.dx), s(y + line.dy)};
    t.flAccel = line.angle == 0 ? SO_HORIZONTAL : 0;
    STROBJ* str = PlatEngineCreateFontString(&t);
    BRUSHOBJ* black = PlatEngineCreateSolidBrush(0, 0, canvas->Target());
    const bool ok = str != nullptr && black != nullptr &&
                    canvas->TextOut(str, font, nullptr, nullptr, nullptr, black, nullptr, nullptr,
                                    R2_COPYPEN | (R2_NOP << 8)) == TRUE;
    if (black != nullptr) PlatEngineDeleteObject(black);
    if (str != nullptr) PlatEngineDeleteObject(str);
    PlatEngineDeleteObject(font);
    return ok;
}

}  // namespace

bool HarnessDrawTestText(HarnessCanvas* canvas, LONG x, LONG y, const HarnessPageScale& scale) {
    for (const TextLine& line : kLines)
        if (!draw_line(canvas, line, x, y, scale)) return false;
    return true;
}

bool HarnessDrawStandardPage(HarnessCanvas* canvas, void*) {
    return HarnessDrawTestPage(canvas, nullptr) &&
           HarnessDrawTestText(canvas, 300, 3600, HarnessTestPageScale(canvas));
}
