// GDI's font enumeration: GetDesktopWindow and EnumFontFamiliesW over the
// graphics engine's font list (plat_engine_font.cpp), as applications and
// the driver's option pages see the installed fonts. No state; no lock is
// held while a callback runs.

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "errhandlingapi.h"
#include "plat_engine_internal.h"
#include "plat_gdi_core.h"
#include "wingdi.h"
#include "winuser.h"

namespace {

// An opaque value that GetDesktopWindow hands out on each call; the code here does not dereference
// it.
const HWND kDesktopWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10010));

// Cuts a long name to fit and always terminates it: with cch 32, a 40-character name keeps its
// first 31. cch must be at least 1, or cch - 1 wraps round.
void copy_name(WCHAR* out, size_t cch, const std::u16string& name) {
    const size_t n = std::min(name.size(), cch - 1);
    std::memcpy(out, name.data(), n * sizeof(WCHAR));
    out[n] = 0;
}

// The outline bits are tested first, so a face that also carries the device bit is still reported
// as TrueType. A face with none of these bits counts as raster.
DWORD font_type_of(FLONG type) {
    if (type & (FO_TYPE_TRUETYPE | FO_TYPE_OPENTYPE)) return TRUETYPE_FONTTYPE;
    if (type & FO_TYPE_DEVICE) return DEVICE_FONTTYPE;
    return RASTER_FONTTYPE;
}

// The records a FONTENUMPROCW receives for a face at its em size.
void describe(const EngFaceInfo& f, ENUMLOGFONTW* elf, NEWTEXTMETRICW* tm) {
    std::memset(elf, 0, sizeof *elf);
    std::memset(tm, 0, sizeof *tm);
    const PLAT_ENGINE_FACE& d = f.desc;
    const LONG height = static_cast<LONG>(d.fwdWinAscender) + d.fwdWinDescender;
    const DWORD type = font_type_of(d.flFontType);
    elf->elfLogFont.lfHeight = height;
    elf->elfLogFont.lfWidth = d.fwdAveCharWidth;
    elf->elfLogFont.lfWeight = d.usWinWeight;
    elf->elfLogFont.lfCharSet = d.jWinCharSet;
    elf->elfLogFont.lfOutPrecision = type == TRUETYPE_FONTTYPE ? OUT_STRING_PRECIS : OUT_DEFAULT_PRECIS;
    elf->elfLogFont.lfClipPrecision = CLIP_STROKE_PRECIS;
    elf->elfLogFont.lfQuality = DEFAULT_QUALITY;
    elf->elfLogFont.lfPitchAndFamily = d.jWinPitchAndFamily;
    copy_name(elf->elfLogFont.lfFaceName, LF_FACESIZE, f.family);
    copy_name(elf->elfFullName, LF_FULLFACESIZE, f.name);
    // The style name comes from the weight alone: 700 and up is Bold, so a face of weight 600 is
    // reported as Regular.
    copy_name(elf->elfStyle, LF_FACESIZE, d.usWinWeight >= FW_BOLD ? u"Bold" : u"Regular");

    tm->tmHeight = height;
    tm->tmAscent = d.fwdWinAscender;
    tm->tmDescent = d.fwdWinDescender;
    // What the cell has beyond the em square, never negative: ascender 1900 and descender 500 with
    // an em of 2048 give height 2400 and leading 352.
    tm->tmInternalLeading = std::max<LONG>(0, height - d.fwdUnitsPerEm);
    tm->tmAveCharWidth = d.fwdAveCharWidth;
    tm->tmMaxCharWidth = std::max<LONG>(d.fwdAveCharWidth, d.fwdUnitsPerEm);
    tm->tmWeight = d.usWinWeight;
    tm->tmDigitizedAspectX = 96;
    tm->tmDigitizedAspectY = 96;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFFFC;
    tm->tmDefaultChar = d.wcDefaultChar;
    tm->tmBreakChar = 0x20;
    // As GDI reports it, TMPF_FIXED_PITCH marks a font of variable pitch.
    BYTE pitch = static_cast<BYTE>(d.jWinPitchAndFamily & 0xF0);
    // The family nibble is kept and the low bits are rebuilt as TMPF flags: a TrueType face with
    // 0x22 (variable, swiss) ends as 0x27, while a fixed raster face with 0x31 ends as 0x30.
    if ((d.jWinPitchAndFamily & 0x03) != FIXED_PITCH) pitch |= TMPF_FIXED_PITCH;
    if (type == TRUETYPE_FONTTYPE) pitch |= TMPF_VECTOR | TMPF_TRUETYPE;
    if (type == DEVICE_FONTTYPE) pitch |= TMPF_DEVICE;
    tm->tmPitchAndFamily = pitch;
    tm->tmCharSet = d.jWinCharSet;
    tm->ntmFlags = d.usWinWeight >= FW_BOLD ? 0 : NTM_REGULAR;
    tm->ntmSizeEM = static_cast<UINT>(d.fwdUnitsPerEm);
    tm->ntmCellHeight = static_cast<UINT>(height);
    tm->ntmAvgWidth = static_cast<UINT>(d.fwdAveCharWidth);
}

}  // namespace

extern "C" HWND GetDesktopWindow(void) { return kDesktopWindow; }

// With a family name, the callback gets each face of that family; with null, it gets the first
// listed face of each family. The answer is the callback's last value, or 1 when no face matched
// and it never ran.
extern "C" int EnumFontFamiliesW(HDC hdc, LPCWSTR lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam) {
    if (lpProc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!GdiIsDrawingDc(hdc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // The loop walks this local vector, so a callback may itself enumerate fonts without
    // disturbing it.
    const std::vector<EngFaceInfo> faces = EngListFaces();
    std::vector<std::u16string> seen;
    int answer = 1;
    for (const EngFaceInfo& f : faces) {
        if (lpLogfont != nullptr) {
            if (PlatCompareNoCase(f.family.c_str(), lpLogfont) != 0) continue;
        } else {
            const bool again = std::any_of(seen.begin(), seen.end(), [&](const std::u16string& s) {
                return PlatCompareNoCase(s.c_str(), f.family.c_str()) == 0;
            });
            if (again) continue;
            seen.push_back(f.family);
        }
        ENUMLOGFONTW elf;
        NEWTEXTMETRICW tm;
        describe(f, &elf, &tm);
        // Both records are locals of this pass, so the callback must copy what it wants to keep.
        // The log font is the first member of ENUMLOGFONTW, which lets a callback cast back to
        // reach the full name and style.
        answer = lpProc(&elf.elfLogFont, reinterpret_cast<const TEXTMETRICW*>(&tm), font_type_of(f.desc.flFontType),
                        lParam);
        if (answer == 0) break;
    }
    return answer;
}
