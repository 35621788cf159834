// The PJL job header: the fixture description file's command groups
// expanded against set option values, compared with hand-written golden
// texts; the numeric rules, hostile values, failures and the JOBNAME line.

#include <gtest/gtest.h>

#include <cstring>

#include "gr_header_fixture.h"
#include "gr_job_fixture.h"
#include "model/mdl_query.h"
#include "option/opt_checks.h"
#include "option/opt_mod_handlers.h"
#include "option/opt_public_devmode.h"
#include "plat_fixture.h"
#include "plat_test.h"

namespace {

// Replaces the buffer block of item 10005 or 10007 (font entries) with a
// copy of bytes; the block the item held is released.
void SetFontBlock(DriverContext* ctx, uint16_t id, const void* bytes, size_t size) {
    // The item stores the number of a registered buffer, not a pointer, hence the 32-bit value.
    // The old number has to be released before the new one overwrites it, as nothing else here
    // remembers it.
    OptReleaseBuffer(static_cast<uint32_t>(OptGetItemValue(ctx, id, nullptr)));
    void* block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size);
    std::memcpy(block, bytes, size);
    OptSetItemValue(ctx, id, OptRegisterBuffer(block));
}

// A failed assertion leaves only this helper; the calling test or SetUp goes on.
void SetText(DriverContext* ctx, uint16_t id, const WCHAR* text) {
    ItemRecord* item = OptFindItem(ctx, id);
    ASSERT_NE(item, nullptr);
    OptSetItemText(ctx, item, text);
}

// These entries are copied into the item's block byte for byte, so field order and sizes are part
// of the format: two 16-bit numbers and 32 UTF-16 units, 68 bytes each.
struct DeviceFontEntry {
    uint16_t id;
    uint16_t unread;
    WCHAR name[32];
};
// One substitution pair, also copied raw: two fixed fields of 32 UTF-16 units, 128 bytes in all,
// with the unused tail zeroed by the initialiser.
struct SubstEntry {
    WCHAR a[32];
    WCHAR b[32];
};

class GrHeaderGoldenTest : public GrHeaderTest {
protected:
    // The base class creates the context and compiles the description file, so it must run first.
    // The values set here are built into the golden texts and into the substrings the tests look
    // for; changing one means changing those too.
    void SetUp() override {
        GrHeaderTest::SetUp();
        ASSERT_NE(ctx_->image, nullptr) << "the fixture description file did not compile";
        // Values of every kind of command.
        SetText(ctx_, ITEM_qdmUserID, u"alice");
        OptSetItemValue(ctx_, ITEM_dmCopies, 300);
        OptSetItemValue(ctx_, ITEM_qdmDstResolutionW, 600);
        OptSetItemValue(ctx_, ITEM_qdmMarginOdd, 100);
        OptSetItemValue(ctx_, ITEM_qdmShiftMarginX, 100);
        OptSetItemValue(ctx_, ITEM_qdmShiftMarginY, 100);
        OptSetItemValue(ctx_, ITEM_qdmShiftDir, 4);
        const WCHAR log[] = u"C:\\logs\\qumalog.txt";
        Write(u"LogFileName", REG_SZ, log, sizeof log);
        // Device fonts 3, 0xFFFF (left out) and 7; substitution pairs.
        const DeviceFontEntry fonts[3] = {{3, 0, u"X"}, {0xFFFF, 0, u"Y"}, {7, 0, u"Z"}};
        // The count covers every entry of the block, including the 0xFFFF one that the expansion
        // skips, so it is 3 and not 2.
        OptSetItemValue(ctx_, ITEM_qdmDeviceFontNum, 3);
        SetFontBlock(ctx_, ITEM_qdmDeviceFont, fonts, sizeof fonts);
        const SubstEntry pairs[2] = {{u"Arial", u"Gothic"}, {u"Times New Roman", u"Roman"}};
        OptSetItemValue(ctx_, ITEM_qdmFontTableNum, 2);
        SetFontBlock(ctx_, ITEM_qdmFontTable, pairs, sizeof pairs);
        // Chapters: trays 2 and 3 (stored 3, 2) are collected (at most 2), tray 1 (1) is not.
        OptSetItemValue(ctx_, ITEM_qdmFuncSelectChapter, 1);
        OptSetItemValue(ctx_, ITEM_qdmFuncSelectDuplex, 1);
        OptSetItemValue(ctx_, ITEM_wdmChapterMax, 10);
        OptSetItemValue(ctx_, ITEM_wdmChapterTrayMax, 2);
        OptSetItemValue(ctx_, ITEM_wdmChapterNum, 4);
        const struct {
            uint16_t page, tray;
            uint8_t kind, print;
            const WCHAR* range;
        } chapters[] = {{1, 3, 0, 1, u""}, {5, 2, 3, 0, u"5"}, {9, 0, 1, 0, u""}, {12, 1, 0, 2, u""}};
        for (int i = 0; i < 4; ++i) {
            ChapterEntry* e = OptGetChapterEntry(ctx_, i);
            ASSERT_NE(e, nullptr);
            e->page = chapters[i].page;
            e->tray = chapters[i].tray;
            e->kind = chapters[i].kind;
            e->print = chapters[i].print;
            // Only the characters are copied, two bytes each, without their terminator. Clearing
            // the field first supplies it: "5" copies 2 bytes and zeros follow.
            std::memset(e->range, 0, sizeof e->range);
            std::memcpy(e->range, chapters[i].range, 2 * std::char_traits<char16_t>::length(chapters[i].range));
        }
    }
    // The blocks are released while the context still exists, so this comes before the base
    // class's TearDown. Setting the items to 0 afterwards keeps the context from holding numbers
    // of released buffers. The null check matters because TearDown also runs when SetUp stopped
    // early.
    void TearDown() override {
        if (ctx_ != nullptr) {
            OptReleaseBuffer(static_cast<uint32_t>(OptGetItemValue(ctx_, ITEM_qdmDeviceFont, nullptr)));
            OptReleaseBuffer(static_cast<uint32_t>(OptGetItemValue(ctx_, ITEM_qdmFontTable, nullptr)));
            OptSetItemValue(ctx_, ITEM_qdmDeviceFont, 0);
            OptSetItemValue(ctx_, ITEM_qdmFontTable, 0);
        }
        GrHeaderTest::TearDown();
    }
};

}  // namespace

// Whole texts are compared, so an added, missing or reordered line fails as surely as a wrong
// value.
TEST_F(GrHeaderGoldenTest, EveryCommandKindAndSpecialCodeExpandsToTheGoldenText) {
    EXPECT_EQ(Expand(GrJobStartCommands), ReadGolden("header_jobstart.txt"));
    EXPECT_EQ(Expand(GrPageStartCommands), ReadGolden("header_pagestart.txt"));
    EXPECT_EQ(Expand(GrPageEndCommands), ReadGolden("header_pageend.txt"));
}

TEST_F(GrHeaderGoldenTest, NumericRulesAndBranches) {
    // Each case changes items on top of the SetUp values, then wants one text present and, unless
    // it is null, another absent. The landscape case forbids "ELSE" with its line end, because the
    // bare word would also match the expected "ELSEIF". The shift cases show that x is halved, 100
    // to 50, while y stays 100.
    struct Case {
        const char* name;
        std::initializer_list<std::pair<uint16_t, int64_t>> items;
        const char* present;
        const char* absent;
    };
    const Case cases[] = {
        {"shift direction 2 negates x only", {{ITEM_qdmShiftDir, 2}}, "SHIFTX = -50\r\n@PJL SET SHIFTY = 100\r\n", nullptr},
        {"shift direction 3 negates y only", {{ITEM_qdmShiftDir, 3}}, "SHIFTX = 50\r\n@PJL SET SHIFTY = -100\r\n", nullptr},
        {"negative margins stay signed", {{ITEM_qdmMarginOdd, -100}}, "MARGINODD = -50\r\n", nullptr},
        {"toner save on: the then branch", {{ITEM_qdmTonerSave, 1}}, "@PJL COMMENT = THEN\r\n", "ELSE"},
        {"landscape: the else-if branch, then the second block's", {{ITEM_dmOrientation, 2}},
         "@PJL COMMENT = ELSEIF\r\n@PJL COMMENT = THEN\r\n", "ELSE\r\n"},
        {"a Boolean without its false text writes nothing", {{ITEM_qdmSmoothing, 1}}, "SMOOTHING = ON\r\n", nullptr},
        {"chapters off: no chapter lines", {{ITEM_qdmFuncSelectChapter, 0}}, "CHAPTER = OFF\r\n", "CHAPTERPAGE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& item : c.items) OptSetItemValue(ctx_, item.first, item.second);
        const std::string text = Expand(GrJobStartCommands);
        EXPECT_NE(text.find(c.present), std::string::npos) << text;
        if (c.absent != nullptr) {
            EXPECT_EQ(text.find(c.absent), std::string::npos) << text;
        }
        // All cases share one context, so the items they touch go back to their starting values
        // here. A new case that changes another item needs its reset added, or it leaks into the
        // cases after it.
        OptSetItemValue(ctx_, ITEM_qdmShiftDir, 4);
        OptSetItemValue(ctx_, ITEM_qdmMarginOdd, 100);
        OptSetItemValue(ctx_, ITEM_qdmTonerSave, 0);
        OptSetItemValue(ctx_, ITEM_dmOrientation, 1);
        OptSetItemValue(ctx_, ITEM_qdmSmoothing, 0);
        OptSetItemValue(ctx_, ITEM_qdmFuncSelectChapter, 1);
    }
}

TEST_F(GrHeaderGoldenTest, HostileStringValuesAddNoLine) {
    // A user name carrying line ends, an escape and a quote: one line, the
    // control bytes blanked, the quote an apostrophe (as in the JOBNAME
    // line), so that the value's quotes hold.
    ItemRecord* item = OptFindItem(ctx_, ITEM_qdmUserID);
    uint8_t* value = OptGetItemAddress(ctx_, item);
    ASSERT_NE(value, nullptr);
    // The bytes go straight into the item's storage: six characters and the terminator make 7. The
    // apostrophe and four blanks in the expected line stand for the quote, CR, LF, escape and
    // 0x7F. Matching on into the ORIENTATION line proves that no extra line slipped in between.
    std::memcpy(value, "a\"\r\n\x1b\x7f", 7);
    const std::string text = Expand(GrJobStartCommands);
    EXPECT_NE(text.find("@PJL SET USERNAME = \"a'    \"\r\n@PJL SET ORIENTATION"), std::string::npos) << text;
}

TEST_F(GrHeaderGoldenTest, FillPassIsBoundedByTheMeasuredSize) {
    uint32_t measured = 0;
    // A call with no buffer only measures. The second call passes that size as its capacity, so a
    // value that grows between the two no longer fits.
    ASSERT_GE(GrJobStartCommands(ctx_, 0, nullptr, &measured), 0);
    // A longer log file name between the passes: the fill fails, writing
    // nothing past the capacity.
    const WCHAR longer[] = u"C:\\logs\\a-much-longer-log-file-name.txt";
    Write(u"LogFileName", REG_SZ, longer, sizeof longer);
    // The 16 extra characters lie beyond the capacity passed to the fill, and any change to them
    // reveals a write past it.
    std::string buffer(measured + 16, '#');
    uint32_t filled = 0;
    EXPECT_LT(GrJobStartCommands(ctx_, measured, buffer.data(), &filled), 0);
    EXPECT_EQ(buffer.substr(measured), std::string(16, '#'));
}

// Two setters are at work: one takes the UI value of a choice and finds the choice, the other
// stores a raw value unchecked. Only the raw one can give the item a value that matches no choice,
// as the 9 does.
TEST_F(GrHeaderGoldenTest, ChoiceTextsComeFromTheResourceModuleOrTheChoice) {
    // UI value 733 is in the choice-text table (string 15001); 730 is not.
    OptSetItemUiValueById(ctx_, ITEM_qdmHFPageForm, 733);
    EXPECT_NE(Expand(GrJobStartCommands).find("PAGEFORM = \"Page n of m\"\r\n"), std::string::npos);
    OptSetItemUiValueById(ctx_, ITEM_qdmHFPageForm, 730);
    EXPECT_NE(Expand(GrJobStartCommands).find("PAGEFORM = \"NONE\"\r\n"), std::string::npos);
    OptSetItemValue(ctx_, ITEM_qdmHFPageForm, 9);  // a stored value without a choice: nothing
    EXPECT_EQ(Expand(GrJobStartCommands).find("PAGEFORM"), std::string::npos);
}

// The job-header fixture without its destination-resolution feature: a
// description file that leaves the resolution undescribed still prints at
// the model's default resolution.
class GrHeaderWithoutResolution : public GrHeaderTest {
protected:
    // Cuts the text from the feature's opening keyword through its closing one; the length is the
    // end of the closing keyword less the start. If either is missing, the failure is recorded
    // with ADD_FAILURE, since the ASSERT macros cannot be used in a function that returns a value.
    std::string DescriptionFile() const override {
        std::string qpd = GrHeaderTest::DescriptionFile();
        const std::string last = "*CloseUI: *QPD_qdmDstResolutionW";
        const size_t from = qpd.find("*OpenUI *QPD_qdmDstResolutionW");
        const size_t to = qpd.find(last);
        if (from == std::string::npos || to == std::string::npos) {
            ADD_FAILURE() << "the fixture has no destination-resolution feature to leave out";
            return qpd;
        }
        qpd.erase(from, to + last.size() - from);
        return qpd;
    }
};

TEST_F(GrHeaderWithoutResolution, TheModelDefaultResolutionFillsTheItemsAndThePageHeader) {
    ASSERT_NE(ctx_->image, nullptr) << "the description file did not compile";
    // Without this check the 600 below might come from the description file instead of the model.
    ASSERT_EQ(MdlGetActiveFeatureNode(ITEM_qdmDstResolutionW, ctx_), nullptr);
    for (uint16_t id : {ITEM_qdmDstResolutionW, ITEM_qdmDstResolutionH, ITEM_dmPrintQuality, ITEM_dmYResolution}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(OptGetItemValue(ctx_, id, nullptr), 600);
    }
    EXPECT_NE(Expand(GrPageStartCommands).find("QPDL RES 600\n"), std::string::npos);

    // A stored device mode is checked the same way: a resolution of the
    // item's list stays, anything else takes the print quality.
    const struct {
        int64_t stored, after;
    } cases[] = {{0, 600}, {7, 600}, {-600, 600}, {1200, 1200}};
    // Each round overwrites the stored resolution, so no reset is needed between cases. 0, 7 and
    // -600 are not in the list and become 600, the print quality checked above; 1200 is in it and
    // stays.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        OptSetItemValue(ctx_, ITEM_qdmDstResolutionW, c.stored);
        OptValidateDevmodeItems(nullptr, ctx_, ITEM_VALIDATE_KEEP_LEGAL);
        EXPECT_EQ(OptGetItemValue(ctx_, ITEM_qdmDstResolutionW, nullptr), c.after);
    }
}

// The line is built from the name's bytes and the system code page alone, so no printer or driver
// context is set up.
class GrJobNameLine : public PlatTest {};

TEST_F(GrJobNameLine, CutsQuotesAndLeadBytes) {
    struct Case {
        const char* name;
        std::string jobName;
        UINT codePage;
        std::string line;
    };
    // The name is 233 bytes long, so the cut at 232 falls between 0x82 and 0xA0. Under code page
    // 932 the stranded lead byte goes too, leaving 231 bytes; under 1252 it is an ordinary
    // character and stays.
    std::string lead231 = std::string(231, 'a') + "\x82\xA0";  // a lead byte at position 232
    const Case cases[] = {
        {"quote becomes apostrophe", "say \"hi\"", 1252, "@PJL SET JOBNAME = \"say 'hi'\"\r\n"},
        {"300 bytes cut to 232", std::string(300, 'x'), 1252, "@PJL SET JOBNAME = \"" + std::string(232, 'x') + "\"\r\n"},
        {"1252: 0x82 is a byte like others", lead231, 1252, "@PJL SET JOBNAME = \"" + std::string(231, 'a') + "\x82\"\r\n"},
        {"932: a lead byte in the last position is dropped", lead231, 932,
         "@PJL SET JOBNAME = \"" + std::string(231, 'a') + "\"\r\n"},
        {"932: a pair that fits stays", "\x82\xA0\x81\x40", 932, "@PJL SET JOBNAME = \"\x82\xA0\x81\x40\"\r\n"},
        {"control bytes become blanks", "a\r\nb\x1b", 1252, "@PJL SET JOBNAME = \"a  b \"\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The code page is read from the simulated system's profile, so it must be set before the
        // call. Anything other than 932 is set as 1252 here.
        PlatSetProfileValue("CodePage", c.codePage == 932 ? "932" : "1252");
        char line[600];
        const uint32_t n = GrBuildJobNameLine(c.jobName.data(), static_cast<uint32_t>(c.jobName.size()), line);
        // The string is built from the returned length, so the test does not rely on a terminator.
        EXPECT_EQ(std::string(line, n), c.line);
        // The cut at 232 keeps the line within 255 bytes: 20 up to and including the opening
        // quote, 232 of name, then the closing quote, CR and LF.
        EXPECT_LE(n, 255u);
    }
    PlatSetProfileValue("CodePage", "1252");
}
