// The PJL command base on the sample printer: bases, updates, the change
// text, value lists and the query getters.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "exc_fixture.h"
#include "settings/stg_user_lists.h"

namespace {

const std::vector<std::pair<std::string, std::string>> kRequired = {
    {"APLPAGESIZE", "A4"}, {"APLPAGELAYOUT", "PORTRAIT"}, {"PAPER", "A4"}, {"TRAY", "TRAY1"}};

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
                             PjlLines({{"PAPER", "A4"}, {"APLPAGESIZE", "A4"}});
    int32_t change = -1;
    ASSERT_EQ(ExcSetCommandBase(h, "@PJL SET FOO = 1 \r\n@PJL SET TRAY = TRAY1 \r\n", &change), -2);
    // The model's paper rule makes the output paper follow the page ("SAME"): the
    // base takes the model's value and the change reports it.
    ASSERT_EQ(ExcSetCommandBase(h, text.c_str(), &change), 1);
    EXPECT_EQ(get_base(h), PjlLines({{"TRAY", "TRAY1"}, {"COPIES", "2"}, {"APLPAGELAYOUT", "PORTRAIT"},
                                     {"PAPER", "SAME"}, {"APLPAGESIZE", "A4"}}));
    EXPECT_EQ(change, static_cast<int32_t>(PjlLines({{"PAPER", "SAME"}}).size()) + 1);
    EXPECT_EQ(get_change(h), PjlLines({{"PAPER", "SAME"}}));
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
TEST_F(ExcTest, UpdatesAgainstTheRules) {
    ExcHandle* h = Handle();
    int32_t change = -1;
    ASSERT_GE(ExcSetCommandBase(h, base_with({{"DUPLEX", "ON"}, {"BINDING", "LEFT"}, {"COPIES", "3"}}).c_str(), &change), 0);
    get_change(h);

    // Taken, nothing else moves: no change text, the base follows.
    EXPECT_EQ(ExcUpdateCommand(h, "@PJL SET TRAY = MULTI \r\n", &change), 0);
    EXPECT_EQ(change, 0);
    EXPECT_NE(get_base(h).find("@PJL SET TRAY = MULTI \r\n"), std::string::npos);

    // Reverted: the duplex type is still on, so the rules switch duplex on again.
    EXPECT_EQ(ExcUpdateCommand(h, "@PJL SET DUPLEX = OFF \r\n", &change), 1);
    EXPECT_EQ(get_change(h), PjlLines({{"DUPLEX", "ON"}}));
    EXPECT_EQ(change, static_cast<int32_t>(PjlLines({{"DUPLEX", "ON"}}).size()) + 1);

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

TEST_F(ExcTest, WatermarkListsByKind) {
    ExcHandle* h = Handle();
    DriverContext* ctx = h->context;
    const int64_t kinds[] = {1, 2, 1};  // two text stamps, one image stamp
    for (uint32_t i = 0; i < std::size(kinds); ++i) {
        OptSetItemValue(ctx, ITEM_qdmWmKind, kinds[i]);
        ASSERT_TRUE(StgSaveStamp(ctx, i));
    }
    OptSetItemValue(ctx, ITEM_qdmWmKind, 0);
    OptSetItemValue(ctx, ITEM_wdmWmPage, 7);
    const std::string stamp = PjlLines({{"WMKORDER", "PAPER"}}) + std::string(1, '\0');
    struct Case {
        int32_t kind;
        int stamps;
    } cases[] = {{0, 2}, {1, 1}, {5, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        int32_t needed = -1;
        ASSERT_EQ(ExcGetWaterMarkList(h, c.kind, 0, nullptr, &needed), 1);
        std::string expect;
        for (int i = 0; i < c.stamps; ++i) expect += stamp;
        expect += '\0';
        ASSERT_EQ(needed, static_cast<int32_t>(expect.size()));
        std::vector<char> buf(static_cast<size_t>(needed));
        ASSERT_EQ(ExcGetWaterMarkList(h, c.kind, needed, buf.data(), &needed), 0);
        EXPECT_EQ(std::string(buf.begin(), buf.end()), expect);
    }
    // The loaded stamps leave the handle's values as they were.
    EXPECT_EQ(Item(h, ITEM_qdmWmKind), 0);
    EXPECT_EQ(Item(h, ITEM_wdmWmPage), 7);
}

TEST_F(ExcTest, PrinterValuesOfTheModel) {
    ExcHandle* h = Handle();
    char buf[64];
    int32_t needed = -1;
    // Without a printer-memory or user-code feature in the model there is nothing to answer.
    EXPECT_EQ(ExcGetPrinterValue(h, "MEMORYSIZE", sizeof buf, buf, &needed), 0);
    EXPECT_EQ(needed, 0);
    OptSetItemValue(h->context, 10002, 0);  // qdmLogCodeUse off: no user code is answered
    EXPECT_EQ(ExcGetPrinterValue(h, "USERCODE", sizeof buf, buf, &needed), 0);
    EXPECT_EQ(needed, 0);
    // A list variable answers the PJL name of the item's value; a null buffer is never written.
    OptSetItemValue(h->context, ITEM_qdmTray2Media, 260);
    EXPECT_EQ(ExcGetPrinterValue(h, "TRAYPAPERMEDIA2", sizeof buf, nullptr, &needed), 1);
    EXPECT_EQ(needed, 9);
    EXPECT_EQ(ExcGetPrinterValue(h, "TRAYPAPERMEDIA2", sizeof buf, buf, &needed), 0);
    EXPECT_STREQ(buf, "RECYCLED");
}

}  // namespace
