// GDI's font enumeration on a display context: families and faces of the
// engine's font list, vertical faces, font types, stopping, and the
// contexts it accepts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plat_engine_test.h"
#include "plat_fixture.h"
#include "windows.h"

namespace {

// The names are copied into owning strings, so a record stays usable after the callback that
// supplied the structures has returned.
struct Seen {
    std::u16string face;      // lfFaceName
    std::u16string fullName;  // elfFullName
    DWORD type;
    BYTE pitch;
    UINT sizeEm;
};

struct Log {
    std::vector<Seen> seen;
    // The default -1 can't equal the number of recorded calls, so an enumeration runs to its end
    // unless a test sets this.
    int stopAfter = -1;  // answer 0 at this call
};

// The log travels through lParam as a pointer, so it must outlive the enumeration call. The answer
// 7 is a recognisable nonzero value: EnumFontFamiliesW returns the last callback's answer, so a
// test can tell a completed run (7) from a stopped one (0) or one without any calls (1).
int CALLBACK collect(const LOGFONTW* lf, const TEXTMETRICW* tm, DWORD type, LPARAM lParam) {
    Log* log = reinterpret_cast<Log*>(lParam);
    const ENUMLOGFONTW* elf = reinterpret_cast<const ENUMLOGFONTW*>(lf);
    const NEWTEXTMETRICW* ntm = reinterpret_cast<const NEWTEXTMETRICW*>(tm);
    log->seen.push_back(Seen{lf->lfFaceName, elf->elfFullName, type, tm->tmPitchAndFamily, ntm->ntmSizeEM});
    // The record is pushed before the count is compared, so with stopAfter = 2 the second call
    // answers 0 and leaves two entries.
    return static_cast<int>(log->seen.size()) == log->stopAfter ? 0 : 7;
}

class GdiFonts : public PlatTest {
protected:
    // The context is released before the base class tears down, and the release must report
    // success. A test therefore must not release dc_ itself.
    void TearDown() override {
        if (dc_ != nullptr) {
            EXPECT_EQ(ReleaseDC(nullptr, dc_), 1);
        }
        PlatTest::TearDown();
    }
    HDC dc_ = nullptr;
};

// Matches the face name exactly, case included, and returns the first hit or null. The pointer
// refers into log.seen, so adding further records may invalidate it.
const Seen* find(const Log& log, const std::u16string& face) {
    for (const Seen& s : log.seen)
        if (s.face == face) return &s;
    return nullptr;
}

TEST_F(GdiFonts, FamiliesOfTheFontListIncludingVerticalFaces) {
    dc_ = GetDC(GetDesktopWindow());
    ASSERT_NE(dc_, nullptr);
    Log log;
    EXPECT_EQ(EnumFontFamiliesW(dc_, nullptr, collect, reinterpret_cast<LPARAM>(&log)), 7);
    const Seen* arial = find(log, u"Arial");
    const Seen* courier = find(log, u"Courier New");
    ASSERT_NE(arial, nullptr);
    ASSERT_NE(courier, nullptr);
    EXPECT_NE(find(log, u"@明朝"), nullptr);  // the vertical form is a family of its own
    EXPECT_NE(find(log, u"明朝"), nullptr);
    EXPECT_EQ(arial->type, static_cast<DWORD>(TRUETYPE_FONTTYPE));
    EXPECT_EQ(arial->sizeEm, 2048u);
    // TMPF_FIXED_PITCH marks the variable-pitch face, as GDI reports it.
    EXPECT_EQ(arial->pitch & (TMPF_FIXED_PITCH | TMPF_TRUETYPE), TMPF_FIXED_PITCH | TMPF_TRUETYPE);
    EXPECT_EQ(courier->pitch & TMPF_FIXED_PITCH, 0);
    // The installed families, each once, as the font lists of the pages
    // show them: no name of a font a document embedded ("x.tmp").
    std::vector<std::u16string> families;
    // The vectors are compared whole, so order counts as well as content, and a repeated family
    // would fail.
    for (const Seen& s : log.seen) families.push_back(s.face);
    const std::vector<std::u16string> installed = {u"Arial", u"Courier New", u"Print Only Sans", u"Editable Serif",
                                                   u"明朝", u"@明朝", u"ｺﾞｼｯｸ", u"@ｺﾞｼｯｸ", u"EUDC", u"外字",
                                                   u"ＤＦＧサンプル"};
    EXPECT_EQ(families, installed);
}

TEST_F(GdiFonts, OneFamilyByNameAndFacesAddedByTests) {
    PLAT_ENGINE_FACE bold{u"Arial Bold Test", u"Arial", FO_TYPE_TRUETYPE, 0, ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS,
                          FW_BOLD, 2048, 1854, 434, 904, 0x1F};
    // This face has a null family; the cases below expect it to be found under its own name.
    PLAT_ENGINE_FACE device{u"Printer Gothic", nullptr, FO_TYPE_DEVICE, 0, ANSI_CHARSET, FIXED_PITCH | FF_MODERN,
                            FW_NORMAL, 1000, 800, 200, 500, 0x20};
    ASSERT_TRUE(PlatEngineAddFace(&bold));
    ASSERT_TRUE(PlatEngineAddFace(&device));
    dc_ = GetDC(nullptr);
    struct Case {
        const WCHAR* family;
        std::vector<std::u16string> fullNames;
        // The last callback's answer, or 1 when no face matched and the callback never ran.
        int answer;
    } cases[] = {
        {u"arial", {u"Arial", u"Arial Bold Test"}, 7},  // without case, every face of the family
        {u"Printer Gothic", {u"Printer Gothic"}, 7},
        {u"No Such Family", {}, 1},
        {u"@明朝", {u"@明朝"}, 7},
    };
    for (const Case& c : cases) {
        // Labels a failure with the first three characters, the full length of the shortest name
        // here, u"@明朝".
        SCOPED_TRACE(std::string(c.family, c.family + 3));
        Log log;
        EXPECT_EQ(EnumFontFamiliesW(dc_, c.family, collect, reinterpret_cast<LPARAM>(&log)), c.answer);
        std::vector<std::u16string> names;
        for (const Seen& s : log.seen) names.push_back(s.fullName);
        EXPECT_EQ(names, c.fullNames);
    }
    // With a null family the added bold face must not produce a second Arial entry.
    Log log;
    EnumFontFamiliesW(dc_, nullptr, collect, reinterpret_cast<LPARAM>(&log));
    EXPECT_EQ(find(log, u"Printer Gothic")->type, static_cast<DWORD>(DEVICE_FONTTYPE));
    size_t arials = 0;
    for (const Seen& s : log.seen) arials += s.face == u"Arial";
    EXPECT_EQ(arials, 1u);  // a family is listed once
}

TEST_F(GdiFonts, StopsAtZeroAndRefusesOtherContexts) {
    dc_ = GetDC(nullptr);
    Log log;
    log.stopAfter = 2;
    EXPECT_EQ(EnumFontFamiliesW(dc_, nullptr, collect, reinterpret_cast<LPARAM>(&log)), 0);
    EXPECT_EQ(log.seen.size(), 2u);

    // Shared by both refused contexts; staying empty proves the callback was never reached.
    Log none;
    HDC stale = GetDC(nullptr);
    EXPECT_EQ(ReleaseDC(nullptr, stale), 1);
    EXPECT_EQ(ReleaseDC(nullptr, stale), 0);
    for (HDC dc : {stale, static_cast<HDC>(nullptr)}) {
        // Cleared on each pass so that the error left by the stale handle can't satisfy the check
        // for the null one.
        SetLastError(0);
        EXPECT_EQ(EnumFontFamiliesW(dc, nullptr, collect, reinterpret_cast<LPARAM>(&none)), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
    EXPECT_TRUE(none.seen.empty());
    // The context is still valid here, so the 0 comes from the null callback.
    EXPECT_EQ(EnumFontFamiliesW(dc_, nullptr, nullptr, 0), 0);
    EXPECT_EQ(GetDC(reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7777))), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

}  // namespace
