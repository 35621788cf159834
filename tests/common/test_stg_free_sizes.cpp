// The user paper sizes of the settings INI: the paper-code map, the section
// names, the transfers through the printer-name slot, the custom paper cache
// and the user-size steps of the paper recompute.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/model.h"
#include "option/opt_devmode.h"
#include "option/opt_undo.h"
#include "option/option.h"
#include "opt_test_context.h"
#include "plat_test.h"
#include "sample_printer_fixture.h"
#include "settings/settings.h"
#include "settings/stg_user_lists.h"
#include "windows.h"

namespace {

const WCHAR kSettingsIni[] = u"C:\\_quma\\QM52T417.ini";
// The bit in the context's pending updates that marks the cache as filled. While it is set,
// StgLoadAllFreeSizes doesn't read the file; clearing it makes the next call read again.
constexpr uint32_t kCacheFilledBit = 1u << 26;

// One size as the working items hold it.
struct Size {
    std::u16string name;
    int32_t width;
    int32_t length;
    int16_t tray;
    int16_t orientation;
    // The comparison includes the name, so values read from per-index items, which have none, must
    // be compared with Unnamed().
    bool operator==(const Size&) const = default;
};

// The five items of a size: name, width, length, tray, orientation.
struct SizeItems {
    // These are item numbers, not values. They let PutSize and GetSize serve the edit items and
    // the source items with the same code.
    uint16_t name, width, length, tray, orientation;
};
// The edit items are what StgSaveFreeSize writes to the file and what StgLoadFreeSize fills.
constexpr SizeItems kEdit = {ITEM_wdmFreeSizeName, ITEM_wdmFreeSizeWidth, ITEM_wdmFreeSizeLength,
                             ITEM_wdmFreeSizeTray, ITEM_wdmFreeSizeOrient};
// The source items are a second set with the same layout. StgLoadSrcFreeSize fills them and leaves
// the edit items alone.
constexpr SizeItems kSource = {ITEM_wdmSrcFreeSizeName, ITEM_wdmSrcFreeSizeWidth, ITEM_wdmSrcFreeSizeLength,
                               ITEM_wdmSrcFreeSizeTray, ITEM_wdmSrcFreeSizeOrient};

// GoogleTest uses this operator to print a Size when a comparison fails. Each UTF-16 unit is cut
// to one char, which is enough for the ASCII names used here.
std::ostream& operator<<(std::ostream& os, const Size& s) {
    std::string name(s.name.begin(), s.name.end());
    return os << "{" << name << ", " << s.width << " x " << s.length << ", tray " << s.tray << ", orient "
              << s.orientation << "}";
}

int64_t Value(const DriverContext* ctx, uint16_t id) { return OptGetItemValue(ctx, id, nullptr); }

void PutSize(DriverContext* ctx, const SizeItems& items, const Size& s) {
    OptSetItemText(ctx, OptFindItem(ctx, items.name), s.name.c_str());
    OptSetItemValue(ctx, items.width, s.width);
    OptSetItemValue(ctx, items.length, s.length);
    OptSetItemValue(ctx, items.tray, s.tray);
    OptSetItemValue(ctx, items.orientation, s.orientation);
}

Size GetSize(const DriverContext* ctx, const SizeItems& items) {
    // The buffer is zeroed so that a name item without text reads as an empty name. Its 64
    // characters are more than the 33 that the edit name item holds.
    WCHAR text[64] = {};
    OptGetItemText(ctx, OptFindItem(ctx, items.name), text);
    return {text, OptValueAsI32(Value(ctx, items.width)), OptValueAsI32(Value(ctx, items.length)),
            static_cast<int16_t>(Value(ctx, items.tray)), static_cast<int16_t>(Value(ctx, items.orientation))};
}

// The per-index items of a size, read as a Size without a name.
Size GetIndexItems(const DriverContext* ctx, uint32_t index) {
    const FreeSizeIndexItems* items = StgGetFreeSizeIndexItems(index);
    if (items == nullptr) return {u"<none>", 0, 0, 0, 0};
    return {u"", OptValueAsI32(Value(ctx, items->width)), OptValueAsI32(Value(ctx, items->length)),
            static_cast<int16_t>(Value(ctx, items->tray)), static_cast<int16_t>(Value(ctx, items->orientation))};
}

Size Unnamed(Size s) {
    s.name.clear();
    return s;
}

Size EntrySize(const FreeSizeEntry* e) {
    std::u16string name;
    // The cache holds the name as bytes. Going through uint8_t stops a byte above 0x7F from being
    // sign-extended: 0xE9 becomes U+00E9 and not U+FFE9.
    for (const char* p = e->userName; *p != 0; ++p) name.push_back(static_cast<char16_t>(static_cast<uint8_t>(*p)));
    return {name, e->width, e->length, e->tray, e->orientation};
}

bool AllZero(const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

// ---------------------------------------------------------------- map and names

TEST(StgFreeSizeMap, PaperCodesAndIndexes) {
    // Both counts are available without a context. The map has two more codes than there are user
    // sizes: the custom papers 256 and 448 take the indexes 10 and 11 behind the ten sizes.
    EXPECT_EQ(StgGetFreeSizeCount(nullptr), 10u);
    EXPECT_EQ(StgGetPaperCodeMapCount(nullptr), 12u);

    struct CodeCase {
        int32_t code;
        uint32_t index;
        BOOL userSize;
    };
    // User sizes run from 384 to 393 and their index is the code minus 384, so 386 gives 2. An
    // unknown code also gives index 0, the same as 384, so a caller needs StgIsFreeSizePaperCode
    // to tell the two apart.
    const CodeCase codes[] = {
        {384, 0, TRUE}, {386, 2, TRUE}, {393, 9, TRUE}, {256, 10, FALSE}, {448, 11, FALSE},
        {383, 0, FALSE}, {394, 0, FALSE}, {300, 0, FALSE}, {0, 0, FALSE}, {-384, 0, FALSE},
    };
    for (const CodeCase& c : codes) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(StgIndexFromPaperCode(c.code, nullptr), c.index);
        EXPECT_EQ(StgIsFreeSizePaperCode(c.code), c.userSize);
    }

    struct IndexCase {
        uint32_t index;
        uint32_t count;
        int32_t code;
    };
    // The count is an inclusive limit: with a count of 4, index 4 still gives 388 while index 5
    // gives 0. Index 12 passes a limit of 12 but has no entry in the map, so it gives 0 as well.
    const IndexCase indexes[] = {
        {0, 12, 384}, {9, 12, 393}, {10, 12, 256}, {11, 12, 448}, {12, 12, 0},
        {13, 12, 0},  {5, 4, 0},    {4, 4, 388},   {0xFFFFFFFF, 0xFFFFFFFF, 0},
    };
    for (const IndexCase& c : indexes) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(StgPaperCodeFromIndex(c.index, c.count, nullptr), c.code);
    }
}

TEST(StgFreeSizeMap, PerIndexItemsFollowTheSizeNumber) {
    // Each size owns four consecutive item numbers, so size 9 has 1154 to 1157. The name has no
    // item in the group.
    for (uint32_t i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const FreeSizeIndexItems* items = StgGetFreeSizeIndexItems(i);
        ASSERT_NE(items, nullptr);
        EXPECT_EQ(items->width, 1118 + 4 * i);
        EXPECT_EQ(items->length, 1119 + 4 * i);
        EXPECT_EQ(items->tray, 1120 + 4 * i);
        EXPECT_EQ(items->orientation, 1121 + 4 * i);
    }
    EXPECT_EQ(StgGetFreeSizeIndexItems(10), nullptr);
}

TEST(StgFreeSizeMap, SectionNamesCarryTheLanguageCode) {
    TestOptContext ctx;
    ASSERT_NE(ctx.get(), nullptr);
    struct Case {
        uint16_t language;
        uint32_t index;
        const char16_t* name;
    };
    // The section name is built from the fixed word, the size number and the two-letter code of
    // the context's language: language 6 and index 0 give FreeSize0fr. The same size therefore has
    // a section of its own in each language.
    const Case cases[] = {{1, 3, u"FreeSize3us"}, {6, 0, u"FreeSize0fr"}, {15, 9, u"FreeSize9ru"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        OptSetItemValue(ctx, ITEM_qdmLanguageID, c.language);
        WCHAR name[32] = {u'x'};
        EXPECT_EQ(StgFormatFreeSizeSection(name, 32, c.index, ctx), name);
        EXPECT_EQ(std::u16string(name), c.name);
    }
    // A buffer one short of the name and its terminator is left empty.
    OptSetItemValue(ctx, ITEM_qdmLanguageID, 1);
    WCHAR small[11];
    // Filling the buffer first makes the check below meaningful, since its first character is zero
    // only if the call wrote it.
    std::fill(std::begin(small), std::end(small), u'x');
    StgFormatFreeSizeSection(small, 11, 3, ctx);
    EXPECT_EQ(small[0], 0);
    EXPECT_EQ(StgFormatFreeSizeSection(nullptr, 32, 3, ctx), nullptr);
}

// ---------------------------------------------------------------- the cache

// A bare test context whose cache goes with it.
class CacheContext : public TestOptContext {
public:
    // This runs before the base class destructor, while get() still returns a live context whose
    // cache can be released.
    ~CacheContext() { StgFreeFreeSizeCache(get()); }
};

// The first request for an entry allocates the whole cache as one block of twelve and stores it in
// the context's work data. Later requests return pointers into that block, so an entry pointer is
// valid until StgFreeFreeSizeCache.
TEST(StgFreeSizeCache, TwelveZeroedEntriesMadeOnceAndFreed) {
    CacheContext ctx;
    ASSERT_NE(ctx.get(), nullptr);
    EXPECT_EQ(StgGetFreeSizeEntry(nullptr, 0), nullptr);
    FreeSizeEntry* first = StgGetFreeSizeEntry(ctx, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ctx->work->customPaperNames, first);
    EXPECT_EQ(StgGetFreeSizeEntry(ctx, 11), first + 11);
    EXPECT_EQ(StgGetFreeSizeEntry(ctx, 12), nullptr);
    EXPECT_EQ(StgGetFreeSizeEntry(ctx, 0xFFFFFFFF), nullptr);
    EXPECT_TRUE(AllZero(reinterpret_cast<const char*>(first), 12 * sizeof(FreeSizeEntry)));
    EXPECT_EQ(StgGetFreeSizeEntry(ctx, 0), first);  // not made again

    StgFreeFreeSizeCache(ctx);
    // The pointer is reset along with the release, which is what lets the second call below find
    // nothing to free.
    EXPECT_EQ(ctx->work->customPaperNames, nullptr);
    StgFreeFreeSizeCache(ctx);  // twice is harmless
    StgFreeFreeSizeCache(nullptr);
}

// One size travels the whole way: from the edit items into cache entry 4, from there into the
// per-index items, and then back into the source and the edit items.
TEST(StgFreeSizeCache, CacheApplyAndSelectMoveOneSize) {
    CacheContext ctx;
    ASSERT_NE(ctx.get(), nullptr);
    const Size banner{u"Banner 210", 2100, 2970, 3, 2};
    PutSize(ctx, kEdit, banner);

    StgCacheFreeSize(ctx, 4);
    const FreeSizeEntry* entry = StgGetFreeSizeEntry(ctx, 4);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(EntrySize(entry), banner);
    // The label texts come from the resource strings, which are not loaded here.
    EXPECT_TRUE(AllZero(entry->label, sizeof entry->label));
    EXPECT_TRUE(AllZero(entry->defaultName, sizeof entry->defaultName));

    StgApplyFreeSizeEntry(ctx, 4);
    EXPECT_EQ(GetIndexItems(ctx, 4), Unnamed(banner));
    // The neighbouring size must stay zero, which would reveal an index that is off by one.
    EXPECT_EQ(GetIndexItems(ctx, 3), (Size{u"", 0, 0, 0, 0}));

    StgSelectSrcFreeSize(ctx, 4);
    EXPECT_EQ(GetSize(ctx, kSource), banner);
    // The edit items still hold the banner from the start, so they are cleared first; otherwise
    // the next check would pass even if StgSelectFreeSize did nothing.
    PutSize(ctx, kEdit, Size{u"", 0, 0, 0, 0});
    StgSelectFreeSize(ctx, 4);
    EXPECT_EQ(GetSize(ctx, kEdit), banner);

    // The source items cache the same way.
    const Size legal{u"Legal+", 2159, 3556, 1, 1};
    PutSize(ctx, kSource, legal);
    StgCacheSrcFreeSize(ctx, 6);
    EXPECT_EQ(EntrySize(StgGetFreeSizeEntry(ctx, 6)), legal);
}

TEST(StgFreeSizeCache, IndexesOutsideTheSizesTouchNothing) {
    CacheContext ctx;
    ASSERT_NE(ctx.get(), nullptr);
    PutSize(ctx, kEdit, Size{u"Card", 1000, 1500, 2, 1});
    // Entries 10 and 11 exist in the cache but belong to the custom papers, so the user-size
    // functions must treat them as out of range.
    FreeSizeEntry* custom = StgGetFreeSizeEntry(ctx, 10);
    ASSERT_NE(custom, nullptr);
    // Both custom entries get a byte pattern and the whole value block is saved, so a stray write
    // to either place shows up in the comparisons at the end.
    std::memset(custom, 0x5A, 2 * sizeof(FreeSizeEntry));
    const std::vector<uint8_t> before(ctx->values, ctx->values + VALUE_BLOCK_SIZE);

    // 10 and 11 are the cached entries that are no user sizes, 12 is the first index past the
    // cache, and 0xFFFFFFFF would wrap to 0 in a check that adds one before comparing.
    for (uint32_t index : {10u, 11u, 12u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(index);
        StgCacheFreeSize(ctx, index);
        StgCacheSrcFreeSize(ctx, index);
        StgApplyFreeSizeEntry(ctx, index);
        StgSelectFreeSize(ctx, index);
        StgSelectSrcFreeSize(ctx, index);
        EXPECT_EQ(StgLoadFreeSize(ctx, index), FALSE);
        EXPECT_EQ(StgSaveFreeSize(ctx, index), FALSE);
        EXPECT_EQ(StgLoadSrcFreeSize(ctx, index), FALSE);
    }
    for (size_t i = 0; i < 2 * sizeof(FreeSizeEntry); ++i)
        ASSERT_EQ(reinterpret_cast<const uint8_t*>(custom)[i], 0x5A) << i;
    EXPECT_EQ(std::vector<uint8_t>(ctx->values, ctx->values + VALUE_BLOCK_SIZE), before);
}

TEST(StgFreeSizeCache, UnterminatedNameItemIsCutAndTerminated) {
    CacheContext ctx;
    ASSERT_NE(ctx.get(), nullptr);
    ItemRecord* item = OptFindItem(ctx, ITEM_wdmFreeSizeName);
    ASSERT_NE(item, nullptr);
    const uint32_t width = ItemTypeWidth(item->type);
    ASSERT_EQ(width, 33u);
    uint8_t* p = OptGetItemAddress(ctx, item);
    std::memset(p, 'N', width);      // no terminator inside the item
    // If the copy ran on past the item while looking for a terminator, these X bytes would appear
    // in the cached name.
    std::memset(p + width, 'X', 8);  // the neighbouring item's bytes
    StgCacheFreeSize(ctx, 0);
    const FreeSizeEntry* entry = StgGetFreeSizeEntry(ctx, 0);
    ASSERT_NE(entry, nullptr);
    // The name field of the entry is wider than the item, so the 33 characters fit in full with a
    // terminator after them.
    EXPECT_EQ(std::string(entry->userName), std::string(width, 'N'));

    // A 63-byte user name goes back into the 33-byte item cut to 32 characters.
    FreeSizeEntry* writable = StgGetFreeSizeEntry(ctx, 1);
    std::memset(writable->userName, 'L', 63);
    writable->userName[63] = 0;
    StgSelectFreeSize(ctx, 1);
    EXPECT_EQ(GetSize(ctx, kEdit).name, std::u16string(32, u'L'));
}

TEST(StgFreeSizeCache, CustomPaperCodesFillTheirEntry) {
    CacheContext ctx;
    ASSERT_NE(ctx.get(), nullptr);
    // The two custom papers have separate items. Giving them different numbers shows which set an
    // entry was filled from.
    OptSetItemValue(ctx, ITEM_qdmPaperFreeSizeWidth, 1200);
    OptSetItemValue(ctx, ITEM_qdmPaperFreeSizeLength, 1800);
    OptSetItemValue(ctx, ITEM_qdmPaperFreeSizeTray, 4);
    OptSetItemValue(ctx, ITEM_qdmPaperFreeSizeOrient, 2);
    OptSetItemValue(ctx, ITEM_qdmPrintFreeSizeWidth, 3300);
    OptSetItemValue(ctx, ITEM_qdmPrintFreeSizeLength, 4800);
    OptSetItemValue(ctx, ITEM_qdmPrintFreeSizeTray, 7);
    OptSetItemValue(ctx, ITEM_qdmPrintFreeSizeOrient, 1);

    struct Case {
        int32_t code;
        uint32_t index;
        int32_t answer;
        Size cached;  // expected content of entry `index` afterwards (index < 12)
    };
    // The code selects the items to read and the index selects the entry to fill, so 448 with
    // index 3 puts the print size into entry 3. A custom code is answered with the index, another
    // code with itself, and an index without an entry with 0.
    const Case cases[] = {
        {256, 10, 10, {u"", 1200, 1800, 4, 2}},
        {448, 11, 11, {u"", 3300, 4800, 7, 1}},
        {448, 3, 3, {u"", 3300, 4800, 7, 1}},
        {9, 5, 9, {u"", 0, 0, 0, 0}},      // not a custom code: answered unchanged
        {386, 6, 386, {u"", 0, 0, 0, 0}},  // a user size is not a custom paper
        {256, 12, 0, {}},                  // no such entry
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(StgCacheCustomPaper(ctx, c.code, c.index), c.answer);
        // Index 12 has no entry, so there is nothing to compare and the pointer must not be
        // followed.
        if (c.index < 12) {
            EXPECT_EQ(EntrySize(StgGetFreeSizeEntry(ctx, c.index)), c.cached);
        }
    }
}

// ---------------------------------------------------------------- transfers

class StgFreeSizeFile : public SamplePrinterTest {
protected:
    // A context of the sample printer with the language "us".
    DriverContext* Context() {
        // Hides the base class function of the same name, so the tests below get contexts whose
        // sections end in "us".
        DriverContext* ctx = SamplePrinterTest::Context();
        if (ctx == nullptr) return nullptr;
        OptSetItemValue(ctx, ITEM_qdmLanguageID, 1);
        // EXPECT is used because GoogleTest's fatal assertions can't stand in a function that
        // returns a value.
        EXPECT_EQ(std::u16string(OptGetSettingsIniPath(ctx)), std::u16string(kSettingsIni));
        return ctx;
    }

    // The settings INI's text.
    static std::string IniText() {
        // The image belongs to the caller and goes back through StgFreeIniImage once its text is
        // copied. A file that can't be loaded gives an empty string.
        char* image = StgLoadIniImage(kSettingsIni);
        std::string text = image != nullptr ? image : "";
        if (image != nullptr) StgFreeIniImage(image);
        return text;
    }

    // Saves a size through the edit items of a context of its own.
    void SaveSize(uint32_t index, const Size& s) {
        // Saving from a separate context keeps the caller's context free of the size, so what a
        // test later finds there was read from the file.
        DriverContext* ctx = Context();
        ASSERT_NE(ctx, nullptr);
        PutSize(ctx, kEdit, s);
        ASSERT_EQ(StgSaveFreeSize(ctx, index), TRUE);
    }
};

TEST_F(StgFreeSizeFile, SaveAndLoadRoundTripThroughTheSettingsIni) {
    // An unrelated section is written first, so the test can show both that a saved size goes in
    // front of it and that its value survives.
    ASSERT_TRUE(WritePrivateProfileStringW(u"Keep", u"Answer", u"42", kSettingsIni));
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    const Size poster{u"Poster A", 4200, 5940, 2, 1};
    PutSize(ctx, kEdit, poster);

    ASSERT_EQ(StgSaveFreeSize(ctx, 3), TRUE);
    // The transfer puts the section name into the printer-name slot while it runs, so the real
    // name has to be back afterwards. The other transfer tests repeat this check.
    EXPECT_EQ(std::u16string(OptGetPrinterName(ctx)), u"P1");
    const std::string text = IniText();
    // A search from the end limited to position 0 finds the text only if the file begins with it.
    EXPECT_EQ(text.rfind("[FreeSize3us]", 0), 0u) << text;
    EXPECT_EQ(Ini(u"Keep", u"Answer"), u"42");
    EXPECT_EQ(Ini(u"FreeSize3us", u"wdmFreeSizeWidth"), u"4200");
    EXPECT_EQ(Ini(u"FreeSize3us", u"wdmFreeSizeName"), u"Poster A");
    EXPECT_EQ(GetIndexItems(ctx, 3), Unnamed(poster));

    // A second size goes first in its turn; the first stays.
    const Size card{u"Card", 1000, 1480, 1, 2};
    PutSize(ctx, kEdit, card);
    ASSERT_EQ(StgSaveFreeSize(ctx, 8), TRUE);
    EXPECT_EQ(IniText().rfind("[FreeSize8us]", 0), 0u);

    // A second context has seen none of the saves, so the values it shows come from the file.
    // Loading size 3 fills the per-index items of size 3 and leaves those of size 8 at zero until
    // it is loaded itself.
    DriverContext* other = Context();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(StgLoadFreeSize(other, 3), TRUE);
    EXPECT_EQ(GetSize(other, kEdit), poster);
    EXPECT_EQ(GetIndexItems(other, 3), Unnamed(poster));
    EXPECT_EQ(GetIndexItems(other, 8), (Size{u"", 0, 0, 0, 0}));
    EXPECT_EQ(std::u16string(OptGetPrinterName(other)), u"P1");
    EXPECT_EQ(StgLoadFreeSize(other, 8), TRUE);
    EXPECT_EQ(GetSize(other, kEdit), card);
    EXPECT_EQ(GetIndexItems(other, 8), Unnamed(card));
    EXPECT_EQ(GetIndexItems(other, 3), Unnamed(poster));
}

TEST_F(StgFreeSizeFile, LoadingAnAbsentSizeClearsTheEditItems) {
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    // Nonzero leftovers are put in first, so that an absent section has something to clear.
    PutSize(ctx, kEdit, Size{u"Stale", 1, 2, 3, 4});
    StgLoadFreeSize(ctx, 7);
    EXPECT_EQ(GetSize(ctx, kEdit), (Size{u"", 0, 0, 0, 0}));
    EXPECT_EQ(std::u16string(OptGetPrinterName(ctx)), u"P1");
}

TEST_F(StgFreeSizeFile, PrinterNameComesBackWhenTheSectionIsRefused) {
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    // MAX_PATH characters without the terminator are one too many for a buffer of MAX_PATH, so
    // both directions must refuse the name.
    std::u16string longName(MAX_PATH, u'S');
    EXPECT_EQ(StgLoadFreeSizeSection(ctx, longName.c_str()), FALSE);
    EXPECT_EQ(StgSaveFreeSizeSection(ctx, longName.c_str()), FALSE);
    EXPECT_EQ(StgLoadSrcFreeSizeSection(ctx, nullptr), FALSE);
    EXPECT_EQ(std::u16string(OptGetPrinterName(ctx)), u"P1");
    // A section of no user size transfers but copies into no per-index item.
    PutSize(ctx, kEdit, Size{u"Odd", 700, 800, 1, 1});
    // The context's language is "us", so its own sections are FreeSize0us to FreeSize9us.
    // FreeSize3fr matches none of them despite the number 3, and no per-index items are updated.
    EXPECT_EQ(StgSaveFreeSizeSection(ctx, u"FreeSize3fr"), TRUE);
    EXPECT_EQ(std::u16string(OptGetPrinterName(ctx)), u"P1");
    for (uint32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(GetIndexItems(ctx, i), (Size{u"", 0, 0, 0, 0})) << i;
    }
}

// The source items take the size a size section holds, so an export of a
// user-size paper carries its definition.
TEST_F(StgFreeSizeFile, SourceClassReadsTheSizeIntoTheSourceItems) {
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    PutSize(ctx, kEdit, Size{u"Src", 1100, 1700, 2, 2});
    ASSERT_EQ(StgSaveFreeSize(ctx, 2), TRUE);
    // After the save, both item sets are overwritten with other values. The size found in the
    // source items must then come from the file, and the unchanged edit items show that the load
    // stayed out of them.
    const Size edit{u"Edit", 10, 20, 1, 1};
    PutSize(ctx, kEdit, edit);
    PutSize(ctx, kSource, Size{u"Stale", 1, 2, 3, 4});

    EXPECT_EQ(StgLoadSrcFreeSize(ctx, 2), TRUE);
    EXPECT_EQ(GetSize(ctx, kSource), (Size{u"Src", 1100, 1700, 2, 2}));
    EXPECT_EQ(GetSize(ctx, kEdit), edit);
    EXPECT_EQ(std::u16string(OptGetPrinterName(ctx)), u"P1");
    EXPECT_EQ(StgLoadSrcFreeSize(ctx, 3), FALSE);  // no such section: the source items are cleared
    EXPECT_EQ(GetSize(ctx, kSource), (Size{u"", 0, 0, 0, 0}));
}

// The cache is filled from the file once and the working values stay as they
// were, with the context's undo levels and without them.
TEST_F(StgFreeSizeFile, LoadAllFillsTheCacheOnceAndKeepsTheValues) {
    const Size first{u"First", 1111, 2222, 1, 1};
    const Size sixth{u"Sixth", 3333, 4444, 2, 2};
    SaveSize(0, first);
    SaveSize(5, sixth);
    const Size none{u"", 0, 0, 0, 0};

    for (bool undo : {true, false}) {
        SCOPED_TRACE(undo);
        DriverContext* ctx = Context();
        ASSERT_NE(ctx, nullptr);
        // Keeping the working values across the load must not depend on undo levels being there,
        // so the second round releases them first.
        if (!undo) OptFreeUndoLevels(ctx);
        const Size working{u"Working", 5, 6, 7, 1};
        PutSize(ctx, kEdit, working);
        const uint32_t pendingBefore = OptGetPendingUpdates(ctx);
        ASSERT_EQ(pendingBefore & kCacheFilledBit, 0u);

        StgLoadAllFreeSizes(ctx);
        EXPECT_EQ(EntrySize(StgGetFreeSizeEntry(ctx, 0)), first);
        EXPECT_EQ(EntrySize(StgGetFreeSizeEntry(ctx, 5)), sixth);
        EXPECT_EQ(EntrySize(StgGetFreeSizeEntry(ctx, 1)), none);
        EXPECT_EQ(GetSize(ctx, kEdit), working);
        // The per-index items are the exception to the values that stay: they take the loaded
        // sizes, while the edit items keep "Working".
        EXPECT_EQ(GetIndexItems(ctx, 0), Unnamed(first));
        EXPECT_EQ(GetIndexItems(ctx, 5), Unnamed(sixth));
        // The filled bit is added and the other pending updates stay as they were.
        EXPECT_EQ(OptGetPendingUpdates(ctx), pendingBefore | kCacheFilledBit);
        EXPECT_EQ(std::u16string(OptGetPrinterName(ctx)), u"P1");

        // Filled once: a changed file is not read again while the bit stands.
        ASSERT_TRUE(WritePrivateProfileStringW(u"FreeSize0us", u"wdmFreeSizeWidth", u"9999", kSettingsIni));
        StgLoadAllFreeSizes(ctx);
        EXPECT_EQ(StgGetFreeSizeEntry(ctx, 0)->width, 1111);
        OptClearPendingUpdates(ctx, kCacheFilledBit);
        StgLoadAllFreeSizes(ctx);
        EXPECT_EQ(StgGetFreeSizeEntry(ctx, 0)->width, 9999);
        EXPECT_EQ(GetIndexItems(ctx, 0).width, 9999);
        EXPECT_EQ(GetSize(ctx, kEdit), working);
        // Puts the old width back, because the second round expects the first size as it was
        // saved.
        ASSERT_TRUE(WritePrivateProfileStringW(u"FreeSize0us", u"wdmFreeSizeWidth", u"1111", kSettingsIni));
    }
}

// ---------------------------------------------------------------- paper recompute

using OptPaperUserSize = StgFreeSizeFile;

TEST_F(OptPaperUserSize, StepsLoadTheSizeThePaperCodeNames) {
    const Size third{u"Third", 1500, 2500, 3, 1};
    const Size tenth{u"Tenth", 6000, 9000, 1, 2};
    SaveSize(2, third);
    SaveSize(9, tenth);

    struct Case {
        uint32_t step;
        int32_t paper;
        uint32_t index;  // the size expected in the edit and per-index items
        bool loads;
    };
    // Codes 386 and 393 name the sizes 2 and 9, since the first user size is 384. The other two
    // must load nothing: A4 is no user size, and 394 lies one past the last.
    const Case cases[] = {
        {PAPER_STEP_SOURCE_USER_SIZE, 386, 2, true},
        {PAPER_STEP_OUTPUT_USER_SIZE, 393, 9, true},
        {PAPER_STEP_SOURCE_USER_SIZE, PAPER_A4, 2, false},
        {PAPER_STEP_OUTPUT_USER_SIZE, 394, 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paper);
        // Each case gets a context of its own, so per-index items filled by an earlier case can't
        // be mistaken for a load.
        DriverContext* ctx = Context();
        ASSERT_NE(ctx, nullptr);
        const Size working{u"Working", 5, 6, 7, 1};
        PutSize(ctx, kEdit, working);
        // Each step reads its own paper item, the source step dmPaperSize and the output step
        // qdmOutPaperSize, so the code is put where that step looks.
        if (c.step == PAPER_STEP_SOURCE_USER_SIZE) OptSetItemValue(ctx, ITEM_dmPaperSize, c.paper);
        else OptSetItemValue(ctx, ITEM_qdmOutPaperSize, c.paper);

        // The step answers TRUE also when the paper is no user size and nothing is loaded, so the
        // answer doesn't tell whether a size was read.
        EXPECT_EQ(OptRecomputePaper(ctx, c.step), TRUE);
        const Size& saved = c.index == 2 ? third : tenth;
        EXPECT_EQ(GetSize(ctx, kEdit), c.loads ? saved : working);
        EXPECT_EQ(GetIndexItems(ctx, c.index), c.loads ? Unnamed(saved) : (Size{u"", 0, 0, 0, 0}));
    }
}

}  // namespace
