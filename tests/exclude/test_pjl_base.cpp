// The PJL command base on the sample printer: bases, updates, the change
// text, value lists and the query getters.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "exc_fixture.h"
#include "settings/stg_user_lists.h"

namespace {

const std::vector<std::pair<std::string, std::string>> kRequired = {
    {"APLPAGESIZE", "A4"}, {"APLPAGELAYOUT", "PORTRAIT"}, {"PAPER", "A4"}, {"TRAY", "ALL"}};

std::string base_with(std::vector<std::pair<std::string, std::string>> extra, bool required = true) {
    std::vector<std::pair<std::string, std::string>> lines = required ? kRequired : decltype(kRequired){};
    lines.insert(lines.end(), extra.begin(), extra.end());
    return PjlLines(lines);
}

std::string get_base(ExcHandle* h) {
    int32_t needed = 0;
    ExcGetCommandBase(h, 0, nullptr, &needed);
    std::vector<char> buf(static_cast<size_t>(needed) + 1);
    if (needed == 0 || ExcGetCommandBase(h, needed, buf.data(), &needed) != 0) return "";
    return std::string(buf.data());
}

std::string get_change(ExcHandle* h, int32_t* outNeeded = nullptr) {
    int32_t needed = 0;
    ExcGetCommandChange(h, 0, nullptr, &needed);
    if (outNeeded != nullptr) *outNeeded = needed;
    std::vector<char> buf(static_cast<size_t>(needed) + 1);
    if (needed == 0 || ExcGetCommandChange(h, needed, buf.data(), &needed) != 0) return "";
    return std::string(buf.data());
}

std::vector<std::string> values(ExcHandle* h, const char* name, int filtered) {
    int32_t needed = 0;
    ExcGetCommandValue(h, name, filtered, 0, nullptr, &needed);
    std::vector<char> buf(static_cast<size_t>(needed));
    if (needed == 0 || ExcGetCommandValue(h, name, filtered, needed, buf.data(), &needed) != 0) return {};
    EXPECT_EQ(buf.back(), 0);
    return PjlList(buf);
}

TEST_F(ExcTest, BaseIsStoredNormalisedInTheCallersOrder) {
    ExcHandle* h = Handle();
    ASSERT_NE(h, nullptr);
    const std::string text = "@PJL SET FOO = 1 \r\n@PJL   SET TRAY =  TRAY1\r\n" + PjlLines({{"COPIES", "2"}}) +
                             "@PJL SET APLPAGELAYOUT =PORTRAIT \r\n@PJL SET MEMORYSIZE = 64 \r\n" +
                             PjlLines({{"PAPER", "A4"}, {"APLPAGESIZE", "A4"}, {"BINDING", "LEFT"}, {"DUPLEX", "OFF"}});
    int32_t change = -1;
    ASSERT_EQ(ExcSetCommandBase(h, "@PJL SET FOO = 1 \r\n@PJL SET TRAY = TRAY1 \r\n", &change), -2);
    // Duplex off with a binding edge kept: the switch is the caller's, the
    // rules leave it, and the base is agreed as given.
    ASSERT_EQ(ExcSetCommandBase(h, text.c_str(), &change), 0);
    EXPECT_EQ(get_base(h), PjlLines({{"TRAY", "TRAY1"}, {"COPIES", "2"}, {"APLPAGELAYOUT", "PORTRAIT"},
                                     {"PAPER", "A4"}, {"APLPAGESIZE", "A4"}, {"BINDING", "LEFT"}, {"DUPLEX", "OFF"}}));
    EXPECT_EQ(change, 0);
    EXPECT_EQ(get_change(h), "");
    EXPECT_EQ(Item(h, ITEM_qdmFuncSelectDuplex), 0);
    EXPECT_EQ(Item(h, ITEM_qdmDuplexType), 3);
    // Tray 1 holds A4: the tray is taken with its own code.
    EXPECT_EQ(Item(h, ITEM_dmDefaultSource), 1);
    EXPECT_EQ(Item(h, ITEM_dmCopies), 2);
}

TEST_F(ExcTest, BindingWithBookletInEitherOrder) {
    ExcHandle* h = Handle();
    const std::vector<std::pair<std::string, std::string>> lines = {{"DUPLEX", "ON"}, {"BINDING", "LEFT"}, {"BOOKLET", "BOOKLETF"}};
    for (bool bookletFirst : {false, true}) {
        SCOPED_TRACE(bookletFirst);
        auto order = lines;
        if (bookletFirst) std::swap(order[1], order[2]);
        int32_t change = 0;
        ASSERT_GE(ExcSetCommandBase(h, base_with(order).c_str(), &change), 0);
        EXPECT_EQ(Item(h, ITEM_qdmDuplexType), 22);
        const std::string base = get_base(h);
        EXPECT_NE(base.find("@PJL SET BINDING = LEFT \r\n"), std::string::npos) << base;
        EXPECT_NE(base.find("@PJL SET BOOKLET = BOOKLETF \r\n"), std::string::npos) << base;
    }
}

TEST_F(ExcTest, CollateOffSwitchesSortingOff) {
    ExcHandle* h = Handle();
    int32_t change = 0;
    OptSetItemValue(h->context, ITEM_qdmFuncSelectSort, 1);
    ASSERT_GE(ExcSetCommandBase(h, base_with({{"COLLATE", "OFF"}}).c_str(), &change), 0);
    EXPECT_EQ(Item(h, ITEM_qdmFuncSelectSort), 0);
    EXPECT_NE(get_base(h).find("@PJL SET COLLATE = OFF \r\n"), std::string::npos);
}

// The output resolution brings its colour balance set with it (the print
// resolution with it, which the model's output resolution follows); both sets
// are choices of the model's balance feature, so the rules keep them.
TEST_F(ExcTest, ResolutionBringsItsBalanceSet) {
    ExcHandle* h = Handle();
    const struct {
        const char* resolution;
        int64_t balance;
    } cases[] = {{"600", 17}, {"1200", 18}, {"600", 17}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resolution);
        int32_t change = 0;
        ASSERT_GE(ExcSetCommandBase(h, base_with({{"SRCRESOLUTIONW", c.resolution}, {"DSTRESOLUTIONW", c.resolution}}).c_str(), &change), 0);
        EXPECT_EQ(Item(h, ITEM_qdmBalanceMacro), c.balance);
        const std::string base = get_base(h);
        EXPECT_NE(base.find(std::string("@PJL SET DSTRESOLUTIONW = ") + c.resolution + " \r\n"), std::string::npos) << base;
    }
}

TEST_F(ExcTest, ChangeIsReadOnceAndUpdatesNeedTheBase) {
    ExcHandle* h = Handle();
    int32_t change = -1, needed = -1;
    ASSERT_GE(ExcSetCommandBase(h, base_with({{"DUPLEX", "OFF"}, {"NUP", "OFF"}}).c_str(), &change), 0);
    get_change(h);
    EXPECT_EQ(get_change(h, &needed), "");
    EXPECT_EQ(needed, 0);
    // A variable with only the value query is not applied and not kept.
    EXPECT_EQ(ExcUpdateCommand(h, "@PJL SET MEMORYSIZE = 64 \r\n", &change), 0);
    EXPECT_EQ(ExcUpdateCommand(h, "@PJL SET COPIES = 3 \r\n", &change), 0);  // the base has no COPIES
    EXPECT_EQ(Item(h, ITEM_dmCopies), OptGetItemValue(h->context, ITEM_dmCopies, nullptr));
}

TEST_F(ExcTest, ValueListsFullAndFiltered) {
    ExcHandle* h = Handle();
    int32_t change = 0;
    ASSERT_GE(ExcSetCommandBase(h, base_with({{"DUPLEX", "ON"}, {"BINDING", "LEFT"}}).c_str(), &change), 0);
    EXPECT_EQ(values(h, "APLPAGELAYOUT", 0), (std::vector<std::string>{"PORTRAIT", "LANDSCAPE"}));
    EXPECT_EQ(values(h, "BINDING", 0), (std::vector<std::string>{"LEFT", "RIGHT", "TOP"}));
    const std::vector<std::string> paper = values(h, "PAPER", 0);
    EXPECT_EQ(std::count(paper.begin(), paper.end(), "CUSTOM"), 1);  // aliases are not offered
    EXPECT_EQ(values(h, "FORCEFEED", 0), (std::vector<std::string>{"SEF", "LEF", "ALL"}));
    EXPECT_TRUE(values(h, "FORCEFEED", 1).empty());  // neither staple nor punch is named
    EXPECT_TRUE(values(h, "NUP", 1).empty());        // the base has no NUP
    const std::vector<std::string> layouts = values(h, "APLPAGELAYOUT", 1);
    EXPECT_NE(std::find(layouts.begin(), layouts.end(), "PORTRAIT"), layouts.end());
    // A number of the model: lowest, highest and the extra number of its range.
    EXPECT_EQ(values(h, "COPIES", 0), (std::vector<std::string>{"1", "999", "0"}));
    EXPECT_TRUE(values(h, "COPIES", 1).empty());  // the base has no COPIES
}

TEST_F(ExcTest, PrinterOptionsAndValues) {
    ExcHandle* h = Handle();
    int32_t needed = -1;
    char buf[256];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(ExcGetPrinterOption(h, "OUTBIN", sizeof buf, buf, &needed), 0);
    EXPECT_EQ(needed, 0);
    EXPECT_EQ(ExcGetPrinterOption(h, "TRAY", 0, nullptr, &needed), 1);
    ASSERT_GT(needed, 0);
    ASSERT_EQ(ExcGetPrinterOption(h, "TRAY", sizeof buf, buf, &needed), 0);
    const std::vector<std::string> trays = PjlList(std::vector<char>(buf, buf + needed));
    EXPECT_EQ(trays.front(), "ALL");
    EXPECT_EQ(std::count(trays.begin(), trays.end(), "TRAY2") + std::count(trays.begin(), trays.end(), "TRAY3"),
              Item(h, 10023) == 1 ? 1 : 0);
    EXPECT_EQ(ExcGetPrinterValue(h, "TRAYPAPER1", sizeof buf, buf, &needed), 0);
    EXPECT_EQ(needed, 0);
    EXPECT_EQ(ExcGetPrinterValue(h, "NOSUCH", sizeof buf, buf, &needed), 0);
    EXPECT_EQ(ExcGetPrinterValue(nullptr, "TRAY", sizeof buf, buf, &needed), -1);
}

TEST_F(ExcTest, FailedContextRenewalLeavesNoStalePointer) {
    ExcHandle* h = Handle();
    ASSERT_NE(h, nullptr);
    // The renewal cannot open the model: the handle must drop its context.
    HANDLE keep = h->printer;
    h->printer = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0xDEAD0));
    int32_t change = 0;
    EXPECT_EQ(ExcSetCommandBase(h, base_with({}).c_str(), &change), -1);
    EXPECT_EQ(h->context, nullptr);
    char buf[64];
    int32_t needed = 0;
    EXPECT_EQ(ExcGetCommandValue(h, "TRAY", 0, sizeof buf, buf, &needed), -1);
    EXPECT_EQ(ExcGetWaterMarkList(h, 0, sizeof buf, buf, &needed), -1);
    EXPECT_EQ(ExcUpdateCommand(h, "@PJL SET TRAY = TRAY1 \r\n", &change), -1);
    EXPECT_EQ(ExcGetPrinterOption(h, "TRAY", sizeof buf, buf, &needed), -1);
    h->printer = keep;
    EXPECT_GE(ExcSetCommandBase(h, base_with({}).c_str(), &change), 0);  // a later base renews it
}

}  // namespace

namespace {

// The three outcomes of an update: taken, reverted by the rules, moved to a third value.
// A number outside its feature's range (copies 1 to 999 on the sample) is
// refused as an unknown value is: nothing is applied, the change line puts
// the kept value back and the base keeps it, in an update and in a base.
TEST_F(ExcTest, NumbersOutsideTheFeaturesRangeAreRefused) {
    ExcHandle* h = Handle();
    int32_t change = -1;
    ASSERT_GE(ExcSetCommandBase(h, base_with({{"COPIES", "3"}}).c_str(), &change), 0);
    get_change(h);
    for (const char* number : {"5000", "1000", "0", "-7", "PLENTY"}) {
        SCOPED_TRACE(number);
        const std::string line = PjlLines({{"COPIES", number}});
        EXPECT_EQ(ExcUpdateCommand(h, line.c_str(), &change), 1);
        EXPECT_EQ(get_change(h), PjlLines({{"COPIES", "3"}}));
        EXPECT_EQ(Item(h, ITEM_dmCopies), 3);
        EXPECT_NE(get_base(h).find(PjlLines({{"COPIES", "3"}})), std::string::npos) << get_base(h);
    }
    // The ends of the range are taken.
    for (const char* number : {"999", "1"}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(ExcUpdateCommand(h, PjlLines({{"COPIES", number}}).c_str(), &change), 0);
        EXPECT_EQ(Item(h, ITEM_dmCopies), std::atoi(number));
    }
    // A base naming a number outside the range keeps the model's value.
    ExcHandle* other = Handle();
    ASSERT_GE(ExcSetCommandBase(other, base_with({{"COPIES", "5000"}}).c_str(), &change), 0);
    EXPECT_EQ(get_base(other).find("COPIES = 5000"), std::string::npos) << get_base(other);
    EXPECT_GE(Item(other, ITEM_dmCopies), 1);
    EXPECT_LE(Item(other, ITEM_dmCopies), 999);
}

// A filtered list names each value once (BINDING's three values have two
// aliases each) and only values the model has a choice for (the sample's
// N-up feature has no 9-in-1 or 16-in-1 layout; without the duplex unit no
// binding is listed).
TEST_F(ExcTest, FilteredListsNameModelChoicesOnce) {
    ExcHandle* simplex = Handle();
    int32_t change = 0;
    ASSERT_GE(ExcSetCommandBase(simplex, base_with({{"DUPLEX", "OFF"}}).c_str(), &change), 0);
    EXPECT_TRUE(values(simplex, "BINDING", 1).empty());
    const DWORD installed = 1;
    Write(u"Duplex", REG_BINARY, &installed, sizeof installed);  // the duplex unit
    ExcHandle* h = Handle();
    ASSERT_GE(ExcSetCommandBase(h, base_with({{"DUPLEX", "ON"}, {"BINDING", "LEFT"}, {"NUP", "OFF"}}).c_str(), &change),
              0);
    const std::vector<std::string> binding = values(h, "BINDING", 1);
    EXPECT_FALSE(binding.empty());
    for (const std::string& v : binding) EXPECT_EQ(std::count(binding.begin(), binding.end(), v), 1) << v;
    const std::vector<std::string> nup = values(h, "NUP", 1);
    EXPECT_NE(std::find(nup.begin(), nup.end(), "2IN1P1"), nup.end());
    for (const std::string& v : nup) {
        EXPECT_EQ(v.find("9IN1"), std::string::npos) << v;
        EXPECT_EQ(v.find("16IN1"), std::string::npos) << v;
        EXPECT_EQ(std::count(nup.begin(), nup.end(), v), 1) << v;
    }
    // Every value listed is taken by an update without a change line.
    for (const std::string& v : nup) {
        SCOPED_TRACE(v);
        ExcHandle* trial = Handle();
        ASSERT_GE(ExcSetCommandBase(trial, base_with({{"DUPLEX", "ON"}, {"BINDING", "LEFT"}, {"NUP", "OFF"}}).c_str(),
                                    &change),
                  0);
        get_change(trial);
        EXPECT_EQ(ExcUpdateCommand(trial, PjlLines({{"NUP", v}}).c_str(), &change), 0) << get_change(trial);
    }
}

TEST_F(ExcTest, UpdatesAgainstTheRules) {
    const DWORD installed = 1;
    Write(u"Duplex", REG_BINARY, &installed, sizeof installed);  // the duplex unit
    ExcHandle* h = Handle();
    ASSERT_EQ(Item(h, ITEM_qdmSourceOptionTypeDuplex), 1);
    int32_t change = -1;
    ASSERT_GE(ExcSetCommandBase(h, base_with({{"DUPLEX", "ON"}, {"BINDING", "LEFT"}, {"COPIES", "3"}}).c_str(), &change), 0);
    get_change(h);

    // Taken, nothing else moves: no change text, the base follows.
    EXPECT_EQ(ExcUpdateCommand(h, "@PJL SET TRAY = MULTI \r\n", &change), 0);
    EXPECT_EQ(change, 0);
    EXPECT_NE(get_base(h).find("@PJL SET TRAY = MULTI \r\n"), std::string::npos);

    // Duplex switched off and on again: each taken as it is, the binding kept.
    for (const char* duplex : {"OFF", "ON"}) {
        SCOPED_TRACE(duplex);
        EXPECT_EQ(ExcUpdateCommand(h, PjlLines({{"DUPLEX", duplex}}).c_str(), &change), 0);
        EXPECT_EQ(change, 0);
        EXPECT_NE(get_base(h).find(PjlLines({{"DUPLEX", duplex}})), std::string::npos) << get_base(h);
        EXPECT_NE(get_base(h).find(PjlLines({{"BINDING", "LEFT"}})), std::string::npos) << get_base(h);
    }

    // Reverted: a booklet on A3 is bound at the top, never on the right, so
    // the change names the base's line.
    ExcHandle* booklet = Handle();
    ASSERT_EQ(ExcSetCommandBase(booklet,
                                base_with({{"APLPAGESIZE", "A3"}, {"APLPAGELAYOUT", "PORTRAIT"}, {"PAPER", "SAME"},
                                           {"TRAY", "ALL"}, {"DUPLEX", "ON"}, {"BOOKLET", "BOOKLETC"},
                                           {"BINDING", "TOP"}},
                                          false)
                                    .c_str(),
                                &change),
              0);
    EXPECT_EQ(ExcUpdateCommand(booklet, "@PJL SET BINDING = RIGHT \r\n", &change), 1);
    EXPECT_EQ(get_change(booklet), PjlLines({{"BINDING", "TOP"}}));
    EXPECT_EQ(change, static_cast<int32_t>(PjlLines({{"BINDING", "TOP"}}).size()) + 1);

    // Moved to a third value: a sample job prints at least two copies.
    const EnumeratorEntry* sample = OptFindEnumeratorByName("IDS_JOBTYPE_SAMPLE");
    ASSERT_NE(sample, nullptr);
    OptSetItemUiValueById(h->context, ITEM_qdmPrnMethod, sample->value);
    EXPECT_EQ(ExcUpdateCommand(h, "@PJL SET COPIES = 1 \r\n", &change), 1);
    EXPECT_EQ(get_change(h), PjlLines({{"COPIES", "2"}}));
    EXPECT_NE(get_base(h).find("@PJL SET COPIES = 2 \r\n"), std::string::npos);
    int32_t needed = -1;
    EXPECT_EQ(ExcGetCommandChange(h, 0, nullptr, &needed), 0);  // read once
    EXPECT_EQ(needed, 0);
}

void set_text(DriverContext* ctx, uint16_t item, const WCHAR* text) { OptSetItemText(ctx, OptFindItem(ctx, item), text); }

// Lines of a stamp as the model's stamp fields write them: "@PJL SET " name " = " value CR LF.
std::string stamp_lines(const std::vector<std::pair<std::string, std::string>>& lines) {
    std::string text;
    for (const auto& l : lines)
        text += l.first == "WMKORDER" ? PjlLines({l}) : "@PJL SET " + l.first + " = " + l.second + "\r\n";
    return text + std::string(1, '\0');
}

TEST_F(ExcTest, WatermarkListsByKind) {
    ExcHandle* h = Handle();
    DriverContext* ctx = h->context;
    // Stamp 0: a text stamp on pages 2 to 5; stamp 1: an image stamp; stamp 2: a text stamp on every page.
    OptSetItemValue(ctx, ITEM_qdmWmKind, 1);
    set_text(ctx, ITEM_wdmWmChar, u"DRAFT");
    set_text(ctx, ITEM_wdmWmFontName, u"Arial");
    const std::pair<uint16_t, int64_t> text0[] = {
        {ITEM_wdmWmPage, 1},    {ITEM_wdmWmStartPage, 2}, {ITEM_wdmWmEndPage, 5},   {ITEM_wdmWmPosi, 1},
        {ITEM_wdmWmOpaque, 1},  {ITEM_wdmWmDensity, 50},  {ITEM_wdmWmEffect, 2},    {ITEM_wdmWmAngle, 45},
        {ITEM_wdmWmFontPoint, 48}, {ITEM_wdmWmFontStyle, 1}, {ITEM_wdmWmColorR, 255}, {ITEM_wdmWmFontScale, 150},
    };
    for (const auto& v : text0) OptSetItemValue(ctx, v.first, v.second);
    ASSERT_TRUE(StgSaveStamp(ctx, 0));
    OptSetItemValue(ctx, ITEM_qdmWmKind, 2);
    OptSetItemValue(ctx, ITEM_wdmWmPage, 0);
    set_text(ctx, ITEM_wdmWmImage, u"C:\\stamps\\logo.bmp");
    ASSERT_TRUE(StgSaveStamp(ctx, 1));
    OptSetItemValue(ctx, ITEM_qdmWmKind, 1);
    set_text(ctx, ITEM_wdmWmChar, u"COPY");
    ASSERT_TRUE(StgSaveStamp(ctx, 2));
    OptSetItemValue(ctx, ITEM_qdmWmKind, 0);
    OptSetItemValue(ctx, ITEM_wdmWmPage, 7);

    const std::string textTail = stamp_lines({{"WMKORDER", "PAPER"}, {"WMKPOSITION", "TOPLEFT"}, {"WMKOPAQUE", "ON"},
                                              {"WMKDENSITY", "50"}, {"WMKEFFECT", "SHADOW"}, {"WMKANGLE", "45"},
                                              {"WMKFONT", "\"Arial\""}, {"WMKPOINT", "48"}, {"WMKSTYLE", "BOLD"},
                                              {"WMKRED", "255"}, {"WMKGREEN", "0"}, {"WMKBLUE", "0"}});
    const std::string draft = "@PJL SET WMKTEXT = \"DRAFT\"\r\n@PJL SET WMKPAGES = RANGE\r\n"
                              "@PJL SET WMKSTARTPAGE = 2\r\n@PJL SET WMKENDPAGE = 5\r\n" + textTail;
    // A stamp on every page has no start and end page lines.
    const std::string copy = "@PJL SET WMKTEXT = \"COPY\"\r\n@PJL SET WMKPAGES = ALL\r\n" + textTail;
    const std::string image = "@PJL SET WMKIMAGE = \"C:\\stamps\\logo.bmp\"\r\n@PJL SET WMKPAGES = ALL\r\n" +
                              stamp_lines({{"WMKORDER", "PAPER"}, {"WMKPOSITION", "TOPLEFT"}, {"WMKOPAQUE", "ON"},
                                           {"WMKSCALE", "150"}});
    struct Case {
        int32_t kind;
        std::string list;
    } cases[] = {{0, draft + copy + '\0'}, {1, image + '\0'}, {5, image + '\0'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        int32_t needed = -1;
        ASSERT_EQ(ExcGetWaterMarkList(h, c.kind, 0, nullptr, &needed), 1);
        ASSERT_EQ(needed, static_cast<int32_t>(c.list.size()));
        std::vector<char> buf(static_cast<size_t>(needed));
        ASSERT_EQ(ExcGetWaterMarkList(h, c.kind, needed, buf.data(), &needed), 0);
        EXPECT_EQ(std::string(buf.begin(), buf.end()), c.list);
    }
    // The loaded stamps leave the handle's values as they were.
    EXPECT_EQ(Item(h, ITEM_qdmWmKind), 0);
    EXPECT_EQ(Item(h, ITEM_wdmWmPage), 7);
}

TEST_F(ExcTest, PrinterValuesOfTheModel) {
    ExcHandle* h = Handle();
    DriverContext* ctx = h->context;
    // The printer memory answers its choice name; the user code its text in
    // double quotes, only while the user code is in use.
    struct Case {
        const char* name;
        int64_t memory;     // qdmPrinterMemory, in KB as the printer reports it
        int64_t codeInUse;  // qdmLogCodeUse
        const WCHAR* code;  // qdmLogCode
        const char* text;   // null: no value
    } cases[] = {
        {"MEMORYSIZE", 262144, 1, u"", "256"},
        {"MEMORYSIZE", 65536, 0, u"", "64"},
        {"MEMORYSIZE", 100, 0, u"", nullptr},  // no such choice
        {"MEMORYSIZE", 256, 0, u"", nullptr},  // 256 KB: no such choice either
        {"USERCODE", 131072, 1, u"4711", "\"4711\""},
        {"USERCODE", 131072, 0, u"4711", nullptr},
        {"USERCODE", 131072, 1, u"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.memory) + " " + std::to_string(c.codeInUse));
        OptSetItemValue(ctx, ITEM_qdmPrinterMemory, c.memory);
        OptSetItemValue(ctx, ITEM_qdmLogCodeUse, c.codeInUse);
        set_text(ctx, ITEM_qdmLogCode, c.code);
        const int32_t size = c.text != nullptr ? static_cast<int32_t>(std::strlen(c.text)) + 1 : 0;
        char buf[64];
        std::memset(buf, 'x', sizeof buf);
        int32_t needed = -1;
        if (size > 0) {
            // Too small by one, or no buffer: the size only, nothing written.
            EXPECT_EQ(ExcGetPrinterValue(h, c.name, size - 1, buf, &needed), 1);
            EXPECT_EQ(ExcGetPrinterValue(h, c.name, sizeof buf, nullptr, &needed), 1);
            EXPECT_EQ(buf[0], 'x');
        }
        EXPECT_EQ(ExcGetPrinterValue(h, c.name, sizeof buf, buf, &needed), 0);
        EXPECT_EQ(needed, size);
        if (c.text != nullptr) {
            EXPECT_STREQ(buf, c.text);
        } else {
            EXPECT_EQ(buf[0], 'x');
        }
    }
    // A list variable answers the PJL name of the item's value.
    OptSetItemValue(ctx, ITEM_qdmTray2Media, 260);
    char buf[64];
    int32_t needed = -1;
    EXPECT_EQ(ExcGetPrinterValue(h, "TRAYPAPERMEDIA2", sizeof buf, buf, &needed), 0);
    EXPECT_STREQ(buf, "RECYCLED");
    EXPECT_EQ(needed, 9);
}

}  // namespace
