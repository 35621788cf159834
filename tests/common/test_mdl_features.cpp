// The feature statements of the description file: OpenUI blocks, types,
// variants and Identity links, choices and defaults, and the value
// statements, compiled from small inline texts through a statement table of
// the feature handlers alone. AddressSanitizer checks that every build,
// including those with shared value data, is freed exactly once.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

#include "model/mdl_build.h"
#include "model/mdl_features.h"
#include "model/mdl_image.h"
#include "model/model.h"
#include "plat_fixture.h"
#include "plat_test.h"

namespace {

// Keywords with a fixed spelling get a row here. Choice statements such as "*QPD_Color
// IDS_COLOR_COLOR" and defaults such as "*DefaultQPD_Color" carry the feature's name in the
// keyword itself, so they cannot be listed and reach their handlers through the two separate
// entries of kFeatureTable.
const DescKeywordRow kFeatureRows[] = {
    {"OpenUI", MdlStmtOpenUI},
    {"CloseUI", MdlStmtCloseUI},
    {"NumericValue", MdlStmtNumericValue},
    {"StringValue", MdlStmtStringValue},
    {"PageValue", MdlStmtPageValue},
    {"PageMMValue", MdlStmtPageMMValue},
    {"SlotPaper", MdlStmtSlotPaper},
    {"OptionCommand", MdlStmtOptionCommand},
    {"TTFS", MdlStmtTTFS},
};

// The entries are positional, so their order must follow the declaration of MdlStatementTable,
// null entries included. The row count is taken from the array, so a new row needs no second edit.
// MdlFreeFeatureNodes and MdlDumpFeatures are the feature module's own free and dump functions;
// the tests also call both directly.
const MdlStatementTable kFeatureTable = {
    kFeatureRows,
    static_cast<uint32_t>(std::size(kFeatureRows)),
    MdlStmtChoice,
    MdlStmtDefaultFeature,
    nullptr,
    nullptr,
    MdlFreeFeatureNodes,
    nullptr,
    nullptr,
    MdlDumpFeatures,
    nullptr,
    nullptr,
};

// Names the same file that Compile writes as "C/desc/features.qpd" on the host side; the two
// spellings must change together.
constexpr const WCHAR* kPath = u"C:\\desc\\features.qpd";

// Holds at most one build at a time. Compile and Dump replace it, so node pointers taken from an
// earlier text are dead after the next call of either.
class MdlFeatures : public PlatTest {
protected:
    // The build is released before the platform fixture goes down. build_ may be null here, when a
    // test never compiled through the fixture or handed its build on, so MdlFreeModelBuild has to
    // accept null.
    void TearDown() override {
        MdlFreeModelBuild(build_);
        build_ = nullptr;
        PlatTest::TearDown();
    }

    // Frees the previous build first, which lets tests compile in a loop without cleaning up. The
    // result stays owned by the fixture and is null when the compile yields no build, so callers
    // check it before using Node or Slot.
    ModelBuild* Compile(const std::string& text) {
        MdlFreeModelBuild(build_);
        WriteHostFile("C/desc/features.qpd", text);
        build_ = MdlCompileDescriptionFileWith(&kFeatureTable, kPath);
        return build_;
    }

    // Returns the fixed text "no build" when compiling fails. The allocation test compares against
    // exactly this text to tell a lost build from an incomplete one.
    std::string Dump(const std::string& text) {
        if (Compile(text) == nullptr) return "no build";
        std::string out;
        MdlDumpFeatures(build_, &out);
        return out;
    }

    // Counts from 0 in list order, which is the order in which the blocks were opened. An index
    // past the end gives null, as does a missing build, so a non-null Node(2) also proves that
    // nodes 0 and 1 exist.
    ModelNode* Node(int index) const {
        ModelNode* node = build_ != nullptr ? build_->header->nodeList : nullptr;
        for (; node != nullptr && index > 0; --index) node = node->next;
        return node;
    }

    // Takes the feature id, not the symbol number: QPD_Color is Slot(15) though its symbol is 7.
    // There is no null check on build_, so a successful Compile must come first.
    ModelNode* Slot(uint32_t featureId) const { return build_->header->slots[MdlFeatureSlotIndex(featureId)]; }

    // Owned by the fixture. A test that passes the build on to a function which consumes it must
    // set this to null, or TearDown would free it a second time.
    ModelBuild* build_ = nullptr;
};

// The four token buffers of one statement, for calling handlers directly.
class Tokens {
public:
    Tokens() : tokens_(MdlNewStatementTokens()) {}
    ~Tokens() { MdlFreeStatementTokens(tokens_); }
    // A copy would free the same StatementTokens twice, and its buffers would still point into the
    // text_ of the original.
    Tokens(const Tokens&) = delete;
    Tokens& operator=(const Tokens&) = delete;

    // Refills and returns the same StatementTokens on every call, so the tokens of an earlier Set
    // are overwritten by the next one. A result is good for one handler call, which is how the
    // tests use it.
    StatementTokens* Set(const char* keyword, const char* option, const char* translation, const std::string& value) {
        Fill(&tokens_->keyword, &text_[0], keyword);
        Fill(&tokens_->option, &text_[1], option);
        Fill(&tokens_->translation, &text_[2], translation);
        Fill(&tokens_->value, &text_[3], value);
        return tokens_;
    }

private:
    // The text is copied into the member string before the token is set, because the token keeps a
    // pointer and a length. Pointing at the argument would leave it dangling once a temporary
    // string is gone, and assigning to the storage afterwards could move the bytes.
    static void Fill(TokenBuffer* buffer, std::string* storage, const std::string& text) {
        *storage = text;
        MdlSetToken(buffer, storage->data(), static_cast<uint32_t>(storage->size()));
    }

    StatementTokens* tokens_;
    std::string text_[4];  // the bytes the parts point at
};

// ---------------------------------------------------------------- feature types

TEST(MdlFeatureTypes, ParsesTypeWordsAndIdentityLinks) {
    // Types are bit sets. PickPage is 0x0101, the PickOne bit 0x0001 plus a bit of its own, and
    // "PickPage | TypeUnknown" adds 0x2000 to give 0x2101. Words that are not recognised, empty
    // text included, fall back to PickOne. For an Identity link the variant receives the symbol
    // number of the linked feature: 7 for QPD_Color, 6 for QPD_PrintQuality.
    struct Case {
        const char* text;
        uint16_t type;
        uint16_t variant;  // 0xBEEF: left as it was
    } const cases[] = {
        {"PickOne", 0x0001, 0xBEEF},
        {"PickMany", 0x0002, 0xBEEF},
        {"Boolean", 0x0004, 0xBEEF},
        {"Numeric", 0x0008, 0xBEEF},
        {"String", 0x0010, 0xBEEF},
        {"PickPage", 0x0101, 0xBEEF},
        {"PickSlot", 0x0201, 0xBEEF},
        {"FontTbl", 0x0401, 0xBEEF},
        {"TypeUnknown", 0x2000, 0xBEEF},
        {"", 0x0001, 0xBEEF},
        {"pickone", 0x0001, 0xBEEF},                                 // case matters: unknown
        {"PickOneWithAVeryLongTypeWordIndeed", 0x0001, 0xBEEF},        // longer than 23 characters
        {"PickPage | TypeUnknown", 0x2101, 0xBEEF},
        {"Boolean|TypeUnknown", 0x2004, 0xBEEF},
        {"PickOne |", 0x0001, 0xBEEF},
        {"PickMany extra words", 0x0002, 0xBEEF},
        {"Identity *QPD_Color", 0x1000, 7},
        {"Identity   *QPD_PrintQuality ", 0x1000, 6},
        {"Identity *QPD_NoSuchFeature", 0x1000, 0xBEEF},
        {"Identity QPD_Color", 0x1000, 0xBEEF},                      // no '*': no link
        {"Identity", 0x1000, 0xBEEF},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].text);
        ModelNode node{};
        // A preset that no case expects to be written, so that a variant left alone can be told
        // from one set to 0. The Identity rows with a missing or unknown link depend on this
        // difference.
        node.variant = 0xBEEF;
        EXPECT_EQ(MdlParseFeatureType(cases[i].text, &node), cases[i].type);
        EXPECT_EQ(node.variant, cases[i].variant);
    }
    // Null text counts as a missing type word. The node may be null as well, since without an
    // Identity link nothing is written to it.
    EXPECT_EQ(MdlParseFeatureType(nullptr, nullptr), 0x0001);
}

// The 0x1000 and 0x2000 bits do not affect size or shape: 0x3401 gives the same 48-byte font
// record as 0x0401. The page shape needs exactly 0x0101 below those bits, so 0x0103 falls back to
// plain 24-byte choices. Mixed types show the precedence: 0x0006 has a pick bit and counts as
// choices, while 0x000C, Boolean with Numeric, has no shape at all.
TEST(MdlFeatureTypes, RecordSizesAndShapesFollowTheBaseType) {
    struct Case {
        uint16_t type;
        size_t size;
        MdlValueShape shape;
    } const cases[] = {
        {0x0001, 24, MDL_SHAPE_CHOICES}, {0x0002, 24, MDL_SHAPE_CHOICES}, {0x2001, 24, MDL_SHAPE_CHOICES},
        {0x0101, 40, MDL_SHAPE_PAGE},    {0x1101, 40, MDL_SHAPE_PAGE},    {0x0201, 40, MDL_SHAPE_SLOT},
        {0x0401, 48, MDL_SHAPE_FONT},    {0x3401, 48, MDL_SHAPE_FONT},    {0x0004, 24, MDL_SHAPE_BOOLEAN},
        {0x0008, 24, MDL_SHAPE_NUMERIC}, {0x0010, 24, MDL_SHAPE_STRING},  {0x000C, 24, MDL_SHAPE_NONE},
        {0x0006, 24, MDL_SHAPE_CHOICES}, {0x1000, 24, MDL_SHAPE_NONE},    {0x0103, 24, MDL_SHAPE_CHOICES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(MdlChoiceRecordSize(c.type), c.size);
        EXPECT_EQ(MdlFeatureValueShape(c.type), c.shape);
    }
}

// The values 5, 9, 5, 1, 1 leave the list 5, 9, 1. The second 5 and the second 1 return 0, and
// since the test does not free those records itself, MdlAppendChoice takes ownership of a refused
// record too.
TEST(MdlFeatureTypes, AppendChoiceKeepsTheFirstOfEachValue) {
    ChoiceRecord* list = nullptr;
    const uint16_t values[] = {5, 9, 5, 1, 1};
    const int appended[] = {1, 1, 0, 1, 0};
    for (size_t i = 0; i < std::size(values); ++i) {
        SCOPED_TRACE(i);
        ChoiceRecord* record = static_cast<ChoiceRecord*>(MdlBuildAlloc(sizeof(ChoiceRecord)));
        ASSERT_NE(record, nullptr);
        record->value = values[i];
        // Only the refused third record carries a different text, so finding "text" under value 5
        // later proves that the first record stayed and was not overwritten.
        record->command = MdlBuildDupText(i == 2 ? "second five" : "text");
        EXPECT_EQ(MdlAppendChoice(&list, record), appended[i]);
    }
    EXPECT_EQ(MdlChoiceCount(list), 3u);
    // Positions count from 0, so value 1 in the list 5, 9, 1 is at position 2. Position 0 is a
    // valid answer, which is why a missing value gives -1.
    EXPECT_EQ(MdlFindChoicePosition(1, list), 2);
    EXPECT_EQ(MdlFindChoicePosition(7, list), -1);
    ASSERT_NE(MdlFindChoice(5, list), nullptr);
    EXPECT_STREQ(MdlFindChoice(5, list)->command, "text");
    EXPECT_EQ(MdlFindChoice(7, list), nullptr);
    EXPECT_EQ(MdlAppendChoice(&list, nullptr), 0);
    // The list has no build around it, so it is freed by hand. The type has to match the records
    // in the list, because it decides their layout and what hangs off them.
    MdlFreeFeatureValues(list, MDL_TYPE_PICKONE);
}

// ---------------------------------------------------------------- each feature type

TEST_F(MdlFeatures, EachFeatureTypeStoresItsStatements) {
    // One block for each value shape, with the Default often ahead of the choices. A default can
    // therefore become a position only when the block closes: DMRESO_600DPI is first the value
    // 600, then position 1 in the list 300, 600, 1200. The Numeric list fills p1, default, minimum
    // and maximum, then p2 and p3, then mult and div, while the number ahead of the quotes is p0.
    const std::string text =
        "*OpenUI *QPD_PrintQuality: PickOne\n"
        "*OptionCommand: { \"@PJL SET RESOLUTION=\" \"<0D0A>\" }\n"
        "*DefaultQPD_PrintQuality: DMRESO_600DPI\n"
        "*QPD_PrintQuality DMRESO_300DPI: \"300\"\n"
        "*QPD_PrintQuality DMRESO_600DPI: \"600\"\n"
        "*QPD_PrintQuality DMRESO_1200DPI: \"\"\n"
        "*CloseUI\n"
        "*OpenUI *QPD_PaperSize: PickPage\n"
        "*DefaultQPD_PaperSize: IDS_PAPERSIZE_A4\n"
        "*QPD_PaperSize IDS_PAPERSIZE_LETTER: \"LETTER\"\n"
        "*QPD_PaperSize IDS_PAPERSIZE_A4: \"A4\"\n"
        "*PageMMValue Size IDS_PAPERSIZE_A4: \"2100 2970\"\n"
        "*PageMMValue Size IDS_PAPERSIZE_LETTER: \"2159\"\n"
        "*PageValue Area IDS_PAPERSIZE_A4: 600 DMORIENT_PORTRAIT \"100 100 4760 6814 4960 7014\"\n"
        "*PageValue Area IDS_PAPERSIZE_A4: DMRESO_600DPI DMORIENT_LANDSCAPE QPD_Duplex True \"0 0 7014 4960\"\n"
        "*CloseUI\n"
        "*OpenUI *QPD_DefaultSource: PickSlot\n"
        "*QPD_DefaultSource IDS_TRAY_TRAY1: \"TRAY1\"\n"
        "*QPD_DefaultSource IDS_TRAY_TRAY2: \"TRAY2\"\n"
        "*SlotPaper Papers IDS_TRAY_TRAY1: { IDS_PAPERSIZE_A4\n   IDS_PAPERSIZE_LETTER }\n"
        "*CloseUI\n"
        "*OpenUI *QPD_Duplex: Boolean\n"
        "*DefaultQPD_Duplex: True\n"
        "*QPD_Duplex True: \"ON\"\n"
        "*QPD_Duplex Off: \"OFF\"\n"
        "*CloseUI\n"
        "*OpenUI *QPD_Copies: Numeric\n"
        "*NumericValue: 1234 \"1 1 1 999 0 0 1 1\"\n"
        "*CloseUI\n"
        "*OpenUI *QPD_qdmUserCode: String\n"
        "*DefaultQPD_qdmUserCode: QDMLANG_US\n"
        "*StringValue: 8 Numeric | Password\n"
        "*CloseUI\n"
        "*OpenUI *QPD_Collate: PickMany\n"
        "*DefaultQPD_Collate: IDS_COLLATE_ON\n"
        "*QPD_Collate: IDList { IDS_COLLATE_OFF { IDS_COLLATE_ON \"C\" } }\n"
        "*CloseUI\n"
        "*OpenUI *QPD_qdmTTFont: FontTbl\n"
        "*QPD_qdmTTFont QDMJOBBINDER_ON: \"ON\"\n"
        "*TTFS Pairs QDMJOBBINDER_ON: IDList { { \"Arial\" \"Gothic\" }\n  { \"Times New Roman\" \"Courier\" } }\n"
        "*CloseUI\n"
        "*OpenUI *QPD_qdmColorMode: Identity *QPD_PrintQuality\n"
        "*CloseUI\n";
    // An empty quoted text is stored as null, as choice 1200 shows. A Boolean keeps its default
    // inside its value record, so the node's own default stays 0. A page condition is a symbol and
    // a value, so "QPD_Duplex True" becomes 8:1. The Identity node has type 0x1001, its own 0x1000
    // joined with the type of the linked PickOne, and variant 6, the symbol of QPD_PrintQuality.
    // The trailing word "slot" marks nodes that sit in the slot array.
    const std::string expected =
        "node 0 QPD_PrintQuality symbol=6 variant=0 feature=14 type=0x0001 default=1 slot\n"
        "  commands \"@PJL SET RESOLUTION=\" \"\\x0D\\x0A\"\n"
        "  choice 300 \"300\"\n"
        "  choice 600 \"600\"\n"
        "  choice 1200 null\n"
        "node 1 QPD_PaperSize symbol=3 variant=0 feature=8 type=0x0101 default=1 slot\n"
        "  choice 48 \"LETTER\" size=2159,0\n"
        "  choice 54 \"A4\" size=2100,2970\n"
        "    area res=600 orient=1 cond=0:0 rect=100,100,4760,6814 extra=4960,7014\n"
        "    area res=600 orient=2 cond=8:1 rect=0,0,7014,4960 extra=0,0\n"
        "node 2 QPD_DefaultSource symbol=5 variant=0 feature=13 type=0x0201 default=0 slot\n"
        "  choice 2 \"TRAY1\" papers=54,48\n"
        "  choice 3 \"TRAY2\" papers=\n"
        "node 3 QPD_Duplex symbol=8 variant=0 feature=16 type=0x0004 default=0 slot\n"
        "  boolean default=1 true=\"ON\" false=\"OFF\"\n"
        "node 4 QPD_Copies symbol=4 variant=0 feature=12 type=0x0008 default=0 slot\n"
        "  numeric p0=1234 p1=1 p2=0 p3=0 mult=1 div=1 default=1 min=1 max=999\n"
        "node 5 QPD_qdmUserCode symbol=68 variant=0 feature=203 type=0x0010 default=0 slot\n"
        "  string default=1 maxlen=8 class=0x4 show=0x100\n"
        "node 6 QPD_Collate symbol=9 variant=0 feature=19 type=0x0002 default=0 slot\n"
        "  choice 6410 null\n"
        "  choice 6411 \"C\"\n"
        "node 7 QPD_qdmTTFont symbol=66 variant=0 feature=180 type=0x0401 default=0 slot\n"
        "  choice 1 \"ON\" pairs=2\n"
        "    pair \"Arial\" \"Gothic\"\n"
        "    pair \"Times New Roman\" \"Courier\"\n"
        "node 8 QPD_qdmColorMode symbol=56 variant=6 feature=134 type=0x1001 default=1 slot\n"
        "  values of node 0\n";
    EXPECT_EQ(Dump(text), expected);
    // The Identity node shares the linked list itself, not a copy.
    EXPECT_EQ(Node(8)->values, Node(0)->values);
}

// ---------------------------------------------------------------- edge cases

TEST_F(MdlFeatures, EdgeCasesOfTheFeatureStatements) {
    // Without a Default statement the node holds value 0, and closing the block looks that value
    // up among the choices. With QDMLANG_US (1) ahead of QDMLANG_JP (0), value 0 is at position 1,
    // hence default=1. A value that no choice has, such as QDMLANG_CZ in a list holding only
    // QDMLANG_US, ends as position 0.
    struct Case {
        const char* what;
        // In the IDList case the first list stores 0, 1 and 2 and stops at NOPE, so QDMLANG_DN is
        // never reached. The second stores value 4 with text "g", then stops because QDMLANG_SP
        // stands where the closing brace should be. The third is not introduced by the word IDList
        // and adds nothing. What was stored before a list stopped is kept.
        const char* text;
        // In the page case only the 1200 entry survives: its short list "1 2" gives rect 1,2,0,0,
        // and cond=8:2 pairs QPD_Duplex with QDMLANG_CZ, so the value name is not tied to the
        // condition's feature. In the Numeric case, 7 directly against the quote sets p0=7 and
        // leaves the list fields at 0, wiping the numbers of the statement before it.
        const char* expected;
    } const cases[] = {
        {"missing type word gives PickOne, no Default takes the choice of value 0",
         "*OpenUI *QPD_Collate\n*OpenUI *QPD_Collate:\n*QPD_Collate IDS_COLLATE_ON: \"1\"\n*CloseUI\n",
         "node 0 QPD_Collate symbol=9 variant=0 feature=19 type=0x0001 default=0 slot\n"
         "  choice 6411 \"1\"\n"},
        {"no Default: position of the choice whose value is 0",
         "*OpenUI *QPD_qdmLanguageID: Foo\n*QPD_qdmLanguageID QDMLANG_US: \"US\"\n"
         "*QPD_qdmLanguageID QDMLANG_JP: \"JP\"\n*CloseUI\n",
         "node 0 QPD_qdmLanguageID symbol=61 variant=0 feature=169 type=0x0001 default=1 slot\n"
         "  choice 1 \"US\"\n  choice 0 \"JP\"\n"},
        {"Default naming no choice gives position 0; unknown Default name changes nothing",
         "*OpenUI *QPD_qdmLanguageID: PickOne\n*DefaultQPD_qdmLanguageID: QDMLANG_CZ\n"
         "*DefaultQPD_qdmLanguageID: NO_SUCH_NAME\n*QPD_qdmLanguageID QDMLANG_US: \"US\"\n*CloseUI\n",
         "node 0 QPD_qdmLanguageID symbol=61 variant=0 feature=169 type=0x0001 default=0 slot\n"
         "  choice 1 \"US\"\n"},
        {"the same choice twice keeps the first; unknown choice names are skipped",
         "*OpenUI *QPD_Collate: PickOne\n*QPD_Collate IDS_COLLATE_ON: \"first\"\n*QPD_Collate NOPE: \"x\"\n"
         "*QPD_Collate IDS_COLLATE_ON: \"second\"\n*QPD_Collate: IDList { IDS_COLLATE_ON IDS_COLLATE_OFF }\n*CloseUI\n",
         "node 0 QPD_Collate symbol=9 variant=0 feature=19 type=0x0001 default=0 slot\n"
         "  choice 6411 \"first\"\n  choice 6410 null\n"},
        {"IDList: unknown name or a group without its closing brace ends the list; empty text keeps going",
         "*OpenUI *QPD_qdmLanguageID: PickOne\n"
         "*QPD_qdmLanguageID: IDList { QDMLANG_JP { QDMLANG_US \"\" } QDMLANG_CZ NOPE QDMLANG_DN }\n"
         "*QPD_qdmLanguageID: IDList { { QDMLANG_GM \"g\" QDMLANG_SP } QDMLANG_FR }\n"
         "*QPD_qdmLanguageID: NotIDList { QDMLANG_IT }\n*CloseUI\n",
         "node 0 QPD_qdmLanguageID symbol=61 variant=0 feature=169 type=0x0001 default=0 slot\n"
         "  choice 0 null\n  choice 1 null\n  choice 2 null\n  choice 4 \"g\"\n"},
        {"Boolean: True text, any other option the False text; Default other than True is 0",
         "*OpenUI *QPD_Duplex: Boolean\n*QPD_Duplex False: \"a\"\n*QPD_Duplex Whatever: \"b\"\n"
         "*QPD_Duplex True:\n*DefaultQPD_Duplex: Yes\n*CloseUI\n",
         "node 0 QPD_Duplex symbol=8 variant=0 feature=16 type=0x0004 default=0 slot\n"
         "  boolean default=0 true=null false=\"b\"\n"},
        {"NumericValue with only a quoted list; a list ending after maximum",
         "*OpenUI *QPD_Copies: Numeric\n*NumericValue: \"5 2 1 9\"\n*CloseUI\n",
         "node 0 QPD_Copies symbol=4 variant=0 feature=12 type=0x0008 default=0 slot\n"
         "  numeric p0=0 p1=5 p2=0 p3=0 mult=0 div=0 default=2 min=1 max=9\n"},
        {"NumericValue p0 against the quote leaves the list at 0; a later statement replaces all",
         "*OpenUI *QPD_Copies: Numeric\n*NumericValue: 1 \"1 1 1 99 3 4 5 6\"\n*NumericValue: 7\"1 1 1 99\"\n*CloseUI\n",
         "node 0 QPD_Copies symbol=4 variant=0 feature=12 type=0x0008 default=0 slot\n"
         "  numeric p0=7 p1=0 p2=0 p3=0 mult=0 div=0 default=0 min=0 max=0\n"},
        {"StringValue: show class only with a blank before '|'; unknown class words",
         "*OpenUI *QPD_qdmUserCode: String\n*StringValue: 8 ASCII| Password\n*CloseUI\n"
         "*OpenUI *QPD_qdmDriverType: String\n*StringValue: 4 Odd | Odd\n*DefaultQPD_qdmDriverType: NOPE\n*CloseUI\n",
         "node 0 QPD_qdmUserCode symbol=68 variant=0 feature=203 type=0x0010 default=0 slot\n"
         "  string default=0 maxlen=8 class=0x2 show=0x0\n"
         "node 1 QPD_qdmDriverType symbol=31 variant=0 feature=242 type=0x0010 default=0 slot\n"
         "  string default=0 maxlen=4 class=0x1 show=0x0\n"},
        {"SlotPaper: blanks before the brace do not count; one unknown paper empties the tray; empty list keeps it",
         "*OpenUI *QPD_DefaultSource: PickSlot\n*QPD_DefaultSource IDS_TRAY_TRAY1: \"1\"\n"
         "*QPD_DefaultSource IDS_TRAY_TRAY2: \"2\"\n"
         "*SlotPaper P IDS_TRAY_TRAY1: { IDS_PAPERSIZE_A4   }\n*SlotPaper P IDS_TRAY_TRAY1: {   }\n"
         "*SlotPaper P IDS_TRAY_TRAY2: { IDS_PAPERSIZE_A4 }\n*SlotPaper P IDS_TRAY_TRAY2: { IDS_PAPERSIZE_A4 NOPE }\n"
         "*SlotPaper P IDS_TRAY_AUTO: { IDS_PAPERSIZE_A4 }\n*CloseUI\n",
         "node 0 QPD_DefaultSource symbol=5 variant=0 feature=13 type=0x0201 default=0 slot\n"
         "  choice 2 \"1\" papers=54\n  choice 3 \"2\" papers=\n"},
        {"PageValue: resolution 0, unknown orientation, condition or paper drop the entry",
         "*OpenUI *QPD_PaperSize: PickPage\n*QPD_PaperSize IDS_PAPERSIZE_A4: \"A4\"\n"
         "*PageValue A IDS_PAPERSIZE_A4: 0 DMORIENT_PORTRAIT \"1 2 3 4\"\n"
         "*PageValue A IDS_PAPERSIZE_A4: 600 SIDEWAYS \"1 2 3 4\"\n"
         "*PageValue A IDS_PAPERSIZE_A4: 600 DMORIENT_PORTRAIT QPD_Nope True \"1 2 3 4\"\n"
         "*PageValue A IDS_PAPERSIZE_A5: 600 DMORIENT_PORTRAIT \"1 2 3 4\"\n"
         "*PageValue A IDS_PAPERSIZE_A4: 600 DMORIENT_PORTRAIT\n"
         "*PageValue A IDS_PAPERSIZE_A4: 1200 DMORIENT_PORTRAIT QPD_Duplex QDMLANG_CZ \"1 2\"\n"
         "*PageMMValue S IDS_PAPERSIZE_A4: 2100 2970\n*CloseUI\n",
         "node 0 QPD_PaperSize symbol=3 variant=0 feature=8 type=0x0101 default=0 slot\n"
         "  choice 54 \"A4\" size=0,0\n"
         "    area res=1200 orient=1 cond=8:2 rect=1,2,0,0 extra=0,0\n"},
        {"TTFS: an incomplete pair ends the list; a later statement replaces the pairs (default: the choice of value 0)",
         "*OpenUI *QPD_qdmTTFont: FontTbl\n*QPD_qdmTTFont QDMJOBBINDER_ON: \"ON\"\n"
         "*TTFS P QDMJOBBINDER_ON: IDList { { \"A\" \"B\" } { \"C\" } { \"D\" \"E\" } }\n"
         "*QPD_qdmTTFont QDMJOBBINDER_OFF: \"OFF\"\n"
         "*TTFS P QDMJOBBINDER_OFF: IDList { { \"A\" \"B\" } }\n"
         "*TTFS P QDMJOBBINDER_OFF: IDList{ { \"X\" \"Y\" } { \"\" \"Z\" } }\n*CloseUI\n",
         "node 0 QPD_qdmTTFont symbol=66 variant=0 feature=180 type=0x0401 default=1 slot\n"
         "  choice 1 \"ON\" pairs=1\n    pair \"A\" \"B\"\n"
         "  choice 0 \"OFF\" pairs=1\n    pair \"X\" \"Y\"\n"},
        {"OptionCommand: empty prefix keeps its suffix; a later statement replaces; no brace no effect",
         "*OpenUI *QPD_Color: PickOne\n*OptionCommand: { \"a\" \"b\" }\n*OptionCommand: { \"\" \"s\" }\n"
         "*OptionCommand: \"p\" \"q\"\n*CloseUI\n"
         "*OpenUI *QPD_Collate: PickOne\n*OptionCommand: { \"only\" }\n*CloseUI\n",
         "node 0 QPD_Color symbol=7 variant=0 feature=15 type=0x0001 default=0 slot\n"
         "  commands null \"s\"\n"
         "node 1 QPD_Collate symbol=9 variant=0 feature=19 type=0x0001 default=0 slot\n"
         "  commands \"only\" null\n"},
        {"statements of another type's block are ignored",
         "*OpenUI *QPD_Color: PickOne\n*NumericValue: 1 \"1 2 3 4\"\n*StringValue: 5 ASCII\n"
         "*PageMMValue S IDS_COLOR_COLOR: \"1 2\"\n*QPD_Color IDS_COLOR_COLOR: \"c\"\n"
         "*SlotPaper S IDS_COLOR_COLOR: { IDS_PAPERSIZE_A4 }\n*TTFS S IDS_COLOR_COLOR: IDList { { \"a\" \"b\" } }\n"
         "*CloseUI\n*OpenUI *QPD_Copies: Numeric\n*QPD_Copies IDS_COLOR_COLOR: \"c\"\n"
         "*QPD_Copies: IDList { IDS_COLOR_COLOR }\n*DefaultQPD_Copies: IDS_COLOR_COLOR\n*CloseUI\n",
         "node 0 QPD_Color symbol=7 variant=0 feature=15 type=0x0001 default=0 slot\n"
         "  choice 6401 \"c\"\n"
         "node 1 QPD_Copies symbol=4 variant=0 feature=12 type=0x0008 default=0 slot\n"},
        {"block statements outside a block have no effect",
         "*NumericValue: 1 \"1 2 3 4\"\n*OptionCommand: { \"a\" }\n*QPD_Color IDS_COLOR_COLOR: \"c\"\n"
         "*DefaultQPD_Color: IDS_COLOR_COLOR\n*CloseUI\n*OpenUI *QPD_Color: PickOne\n*CloseUI\n"
         "*QPD_Color IDS_COLOR_COLOR: \"c\"\n",
         "node 0 QPD_Color symbol=7 variant=0 feature=15 type=0x0001 default=0 slot\n"},
        {"OpenUI refusals: open block, no '*', unknown symbol; the block stays the first one",
         "*OpenUI *QPD_Color: PickOne\n*OpenUI *QPD_Collate: PickOne\n*QPD_Color IDS_COLOR_COLOR: \"c\"\n*CloseUI\n"
         "*OpenUI QPD_Collate: PickOne\n*OpenUI *QPD_NoSuchThing: PickOne\n*OpenUI *: PickOne\n",
         "node 0 QPD_Color symbol=7 variant=0 feature=15 type=0x0001 default=0 slot\n"
         "  choice 6401 \"c\"\n"},
        {"a block left open at the end of the data is closed: its default becomes a position",
         "*OpenUI *QPD_Color: PickOne\n*DefaultQPD_Color: IDS_COLOR_COLOR\n*QPD_Color IDS_COLOR_MONOCHROME: \"m\"\n"
         "*QPD_Color IDS_COLOR_COLOR: \"c\"\n",
         "node 0 QPD_Color symbol=7 variant=0 feature=15 type=0x0001 default=1 slot\n"
         "  choice 6400 \"m\"\n  choice 6401 \"c\"\n"},
        {"Identity whose linked feature has no node keeps only its own type",
         "*OpenUI *QPD_qdmColorMode: Identity *QPD_Color\n*CloseUI\n",
         "node 0 QPD_qdmColorMode symbol=56 variant=7 feature=134 type=0x1000 default=0 slot\n"},
    };
    // Each Dump compiles into a new build, so the cases do not depend on their order and can be
    // added or moved freely.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Dump(c.text), c.expected);
    }
}

// ---------------------------------------------------------------- variants and Identity links

TEST_F(MdlFeatures, VariantBlockOwnsACopyOfTheBaseCommands) {
    // Makes three nodes of one feature: the base, variant 1 with no statements of its own, and
    // variant 2 with its own OptionCommand. The type word after a variant number is not used;
    // variants take the base's type, which is checked below.
    ASSERT_NE(Compile("*OpenUI *QPD_Color: PickOne\n*OptionCommand: { \"pre\" \"post\" }\n"
                      "*QPD_Color IDS_COLOR_MONOCHROME: \"m\"\n*CloseUI\n"
                      "*OpenUI *QPD_Color 1: ignored\n*CloseUI\n"
                      "*OpenUI *QPD_Color 2:\n*OptionCommand: { \"v2\" }\n*CloseUI\n"),
              nullptr);
    ModelNode* base = Node(0);
    ModelNode* inherits = Node(1);
    ModelNode* own = Node(2);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(inherits->variant, 1);
    EXPECT_EQ(own->variant, 2);
    // The variant inherits the texts in a record of its own.
    ASSERT_NE(inherits->optionCommands, nullptr);
    // Both the record and its strings must be separate copies. Each node frees its own commands,
    // so a shared pointer would be freed twice.
    EXPECT_NE(inherits->optionCommands, base->optionCommands);
    EXPECT_NE(inherits->optionCommands->prefix, base->optionCommands->prefix);
    EXPECT_STREQ(inherits->optionCommands->prefix, "pre");
    EXPECT_STREQ(inherits->optionCommands->suffix, "post");
    // A variant's OptionCommand replaces only its own record.
    EXPECT_STREQ(own->optionCommands->prefix, "v2");
    // A new OptionCommand replaces the whole inherited record and is not merged with it: { "v2" }
    // has no suffix, and the inherited "post" is gone.
    EXPECT_EQ(own->optionCommands->suffix, nullptr);
    EXPECT_STREQ(base->optionCommands->prefix, "pre");
    // Variants share the base's choices and take no slot.
    EXPECT_EQ(inherits->values, base->values);
    EXPECT_EQ(own->values, base->values);
    EXPECT_EQ(own->type, base->type);
    // 15 is the feature id of QPD_Color. The variants carry the same feature, so the slot must
    // still hold the base after they are added.
    EXPECT_EQ(Slot(15), base);
}

TEST_F(MdlFeatures, VariantNumberZeroOpensAnotherBaseNode) {
    // The texts "0", "x" and "-0" all read as the number 0, and 0 is the number of a base node.
    // Such a block is therefore not a variant, even though something follows the feature name.
    for (const char* translation : {"0", "x", "-0"}) {
        SCOPED_TRACE(translation);
        ASSERT_NE(Compile(std::string("*OpenUI *QPD_Color: PickOne\n*QPD_Color IDS_COLOR_COLOR: \"c\"\n"
                                      "*OptionCommand: { \"a\" }\n*CloseUI\n*OpenUI *QPD_Color ") +
                          translation + ": Boolean\n*DefaultQPD_Color: True\n*CloseUI\n"),
                  nullptr);
        ModelNode* second = Node(1);
        ASSERT_NE(second, nullptr);
        // Its own node: own type, no shared list, no inherited commands.
        EXPECT_EQ(second->variant, 0);
        // The type word counts here, unlike in a true variant block, where it is ignored and the
        // base's type is copied.
        EXPECT_EQ(second->type, MDL_TYPE_BOOLEAN);
        EXPECT_NE(second->values, Node(0)->values);
        EXPECT_EQ(second->optionCommands, nullptr);
        // The first node keeps the slot; a later base node of the same feature does not displace
        // it.
        EXPECT_EQ(Slot(15), Node(0));
    }
}

// A default written in the block is a value that closing turns into a position, while one copied
// from a base or linked node is a position already. Closing must convert only a default that the
// block itself stated.
TEST_F(MdlFeatures, InheritedDefaultPositionsAreKept) {
    // Choice values 2 0 3 1: the default (1, position 3) as a value would be
    // position 3 -> "3" is at position 2, the fault this guards against.
    const std::string base =
        "*OpenUI *QPD_qdmLanguageID: PickOne\n*DefaultQPD_qdmLanguageID: QDMLANG_US\n"
        "*QPD_qdmLanguageID: IDList { QDMLANG_CZ QDMLANG_JP QDMLANG_DN QDMLANG_US }\n*CloseUI\n";
    // The two numbers are positions in the list 2, 0, 3, 1. The base default, QDMLANG_US, has
    // value 1 and so position 3, which nodes without a Default of their own inherit. QDMLANG_DN
    // has value 3 and gives position 2. QDMLANG_GM is a known name missing from the list and gives
    // 0, while the unknown name NOPE is ignored and leaves the inherited 3.
    struct Case {
        const char* what;
        const char* block;
        uint16_t baseDefault;
        uint16_t otherDefault;
    } const cases[] = {
        {"variant without Default", "*OpenUI *QPD_qdmLanguageID 2: x\n*CloseUI\n", 3, 3},
        {"Identity link", "*OpenUI *QPD_Color: Identity *QPD_qdmLanguageID\n*CloseUI\n", 3, 3},
        {"variant with its own Default",
         "*OpenUI *QPD_qdmLanguageID 2: x\n*DefaultQPD_qdmLanguageID: QDMLANG_DN\n*CloseUI\n", 3, 2},
        {"variant Default naming no choice", "*OpenUI *QPD_qdmLanguageID 2: x\n*DefaultQPD_qdmLanguageID: QDMLANG_GM\n*CloseUI\n",
         3, 0},
        {"variant with an unknown Default name", "*OpenUI *QPD_qdmLanguageID 2: x\n*DefaultQPD_qdmLanguageID: NOPE\n*CloseUI\n",
         3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(Compile(base + c.block), nullptr);
        ASSERT_NE(Node(1), nullptr);
        EXPECT_EQ(Node(0)->defaultChoice, c.baseDefault);
        EXPECT_EQ(Node(1)->defaultChoice, c.otherDefault);
        // Holds for all five cases: a Default on the second node changes only that node's own
        // number, never the shared list.
        EXPECT_EQ(Node(1)->values, Node(0)->values);
    }
}

// Variant 3 stays type 0x0001 despite its PickMany word, and its default IDS_COLOR_COLOR (6401)
// resolves to position 1 in the list 6400, 6401, which now hangs off the base. Variant 4 offers
// 6400 again, so its record is dropped and the text stays "m". Neither variant line ends in
// "slot".
TEST_F(MdlFeatures, ChoicesOfAVariantBlockGoToTheBaseList) {
    // The base has no choices yet: the variant's choices start the base list,
    // which the variant then shares.
    EXPECT_EQ(Dump("*OpenUI *QPD_Color: PickOne\n*CloseUI\n"
                   "*OpenUI *QPD_Color 3: PickMany\n*DefaultQPD_Color: IDS_COLOR_COLOR\n"
                   "*QPD_Color IDS_COLOR_MONOCHROME: \"m\"\n*QPD_Color IDS_COLOR_COLOR: \"c\"\n*CloseUI\n"
                   "*OpenUI *QPD_Color 4: x\n*QPD_Color IDS_COLOR_MONOCHROME: \"again\"\n*CloseUI\n"),
              "node 0 QPD_Color symbol=7 variant=0 feature=15 type=0x0001 default=0 slot\n"
              "  choice 6400 \"m\"\n  choice 6401 \"c\"\n"
              "node 1 QPD_Color symbol=7 variant=3 feature=15 type=0x0001 default=1\n"
              "  values of node 0\n"
              "node 2 QPD_Color symbol=7 variant=4 feature=15 type=0x0001 default=0\n"
              "  values of node 0\n");
}

// The base Boolean keeps default=1 although the variant says False, and its False text stays null
// although the Identity block supplies "off". Likewise "*StringValue: 2 Small" leaves the linked
// record at maxlen=8. The linking node's type gains 0x1000, so 0x0004 becomes 0x1004, and its
// variant 8 is the symbol of QPD_Duplex.
TEST_F(MdlFeatures, SharedValueRecordsAreChangedOnlyThroughTheirOwner) {
    // Boolean, numeric and string records of a variant or Identity node are
    // the base's: their Default and value statements leave them alone.
    EXPECT_EQ(Dump("*OpenUI *QPD_Duplex: Boolean\n*DefaultQPD_Duplex: True\n*QPD_Duplex True: \"on\"\n*CloseUI\n"
                   "*OpenUI *QPD_Duplex 2: x\n*DefaultQPD_Duplex: False\n*CloseUI\n"
                   "*OpenUI *QPD_Collate: Identity *QPD_Duplex\n*DefaultQPD_Collate: False\n"
                   "*QPD_Collate False: \"off\"\n*CloseUI\n"
                   "*OpenUI *QPD_qdmUserCode: String\n*StringValue: 8 ASCII\n*CloseUI\n"
                   "*OpenUI *QPD_qdmDriverType: Identity *QPD_qdmUserCode\n*StringValue: 2 Small\n"
                   "*DefaultQPD_qdmDriverType: QDMLANG_US\n*CloseUI\n"),
              "node 0 QPD_Duplex symbol=8 variant=0 feature=16 type=0x0004 default=0 slot\n"
              "  boolean default=1 true=\"on\" false=null\n"
              "node 1 QPD_Duplex symbol=8 variant=2 feature=16 type=0x0004 default=0\n"
              "  values of node 0\n"
              "node 2 QPD_Collate symbol=9 variant=8 feature=19 type=0x1004 default=0 slot\n"
              "  values of node 0\n"
              "node 3 QPD_qdmUserCode symbol=68 variant=0 feature=203 type=0x0010 default=0 slot\n"
              "  string default=0 maxlen=8 class=0x2 show=0x0\n"
              "node 4 QPD_qdmDriverType symbol=31 variant=68 feature=242 type=0x1010 default=0 slot\n"
              "  values of node 3\n");
}

TEST_F(MdlFeatures, SharedListsAreFreedOnceWhateverTheOrder) {
    // Chains of variants and Identity links over every list shape; ASan
    // reports any record freed twice or left behind.
    const std::string text =
        "*OpenUI *QPD_PaperSize: PickPage\n*QPD_PaperSize IDS_PAPERSIZE_A4: \"A4\"\n"
        "*PageValue A IDS_PAPERSIZE_A4: 600 DMORIENT_PORTRAIT \"1 2 3 4\"\n*OptionCommand: { \"p\" \"s\" }\n*CloseUI\n"
        "*OpenUI *QPD_PaperSize 1: x\n*CloseUI\n*OpenUI *QPD_PaperSize 2: x\n*OptionCommand: { \"q\" }\n*CloseUI\n"
        "*OpenUI *QPD_qdmOutPaperSize: Identity *QPD_PaperSize\n*CloseUI\n"
        "*OpenUI *QPD_qdmOutPaperSize 5: x\n*CloseUI\n"
        "*OpenUI *QPD_Collate: Identity *QPD_qdmOutPaperSize\n*CloseUI\n"
        "*OpenUI *QPD_DefaultSource: PickSlot\n*QPD_DefaultSource IDS_TRAY_TRAY1: \"1\"\n"
        "*SlotPaper P IDS_TRAY_TRAY1: { IDS_PAPERSIZE_A4 }\n*CloseUI\n"
        "*OpenUI *QPD_Color: Identity *QPD_DefaultSource\n*CloseUI\n"
        "*OpenUI *QPD_qdmTTFont: FontTbl\n*QPD_qdmTTFont QDMJOBBINDER_ON: \"\"\n"
        "*TTFS P QDMJOBBINDER_ON: IDList { { \"a\" \"b\" } }\n*CloseUI\n*OpenUI *QPD_qdmTTFont 9: x\n*CloseUI\n"
        "*OpenUI *QPD_Copies: Numeric\n*NumericValue: \"1 1 1 9\"\n*CloseUI\n*OpenUI *QPD_Copies 1: x\n*CloseUI\n";
    ASSERT_NE(Compile(text), nullptr);
    int nodes = 0;
    for (ModelNode* node = build_->header->nodeList; node != nullptr; node = node->next) ++nodes;
    // Six PaperSize-based nodes (0 to 5), DefaultSource with its link (6, 7), the font table with
    // its variant (8, 9) and Copies with its variant (10, 11). A block refused by mistake would
    // shorten the chain and weaken the ownership check without another sign.
    EXPECT_EQ(nodes, 12);
    EXPECT_EQ(Node(5)->values, Node(0)->values);  // Identity of an Identity still reaches the base list
    // Called directly and not through MdlFreeModelBuild, so that the header is still there to look
    // at afterwards.
    MdlFreeFeatureNodes(build_);
    EXPECT_EQ(build_->header->nodeList, nullptr);
    // Slots only refer to nodes that the list owns, so they must be cleared along with it; 8 is
    // the id of QPD_PaperSize. TearDown later frees this same build and relies on finding no stale
    // pointers.
    EXPECT_EQ(Slot(8), nullptr);
    MdlFreeFeatureNodes(build_);  // nothing left: a second call is harmless
}

// A variant block of an Identity feature copies the Identity node with its
// link, so the image shares the linked feature's list and validates (with
// the variant number in the link's place it would name another feature).
TEST_F(MdlFeatures, VariantOfAnIdentityFeatureKeepsTheLink) {
    ASSERT_NE(Compile("*OpenUI *QPD_PaperSize: PickPage\n*QPD_PaperSize IDS_PAPERSIZE_A4: \"A4\"\n*CloseUI\n"
                      "*OpenUI *QPD_DefaultSource: PickSlot\n*QPD_DefaultSource IDS_TRAY_TRAY1: \"1\"\n*CloseUI\n"
                      "*OpenUI *QPD_qdmOutPaperSize: Identity *QPD_PaperSize\n*CloseUI\n"
                      "*OpenUI *QPD_qdmOutPaperSize 5: x\n*CloseUI\n"),  // 5: QPD_DefaultSource's symbol
              nullptr);
    ASSERT_NE(Node(3), nullptr);
    // Must be 3, the symbol of QPD_PaperSize, and not the 5 written in the block. Storing 5 would
    // turn the link into one to QPD_DefaultSource, whose records have another layout.
    EXPECT_EQ(Node(3)->variant, Node(0)->symbol);
    EXPECT_EQ(Node(3)->values, Node(0)->values);
    ModelBuild* build = build_;
    // MdlBuildModelImage takes over the build, so the fixture lets go of it first; otherwise
    // TearDown would free it again.
    build_ = nullptr;
    uint32_t cb = 0;
    ModelImage* image = MdlBuildModelImage(build, &cb);
    ASSERT_NE(image, nullptr);
    // Relocation needs the byte count that the image builder returned, and the result 1 shows that
    // the image was accepted with its shared list. The image is a separate block, released by
    // MdlFreeMemory below.
    EXPECT_EQ(MdlRelocateModel(image, cb), 1);
    MdlFreeMemory(image);
}

// ---------------------------------------------------------------- slots

TEST_F(MdlFeatures, NodesEnterTheSlotsOfTheirFeatureIds) {
    // Seven nodes, numbered 0 to 6 in block order. Node 3 repeats QPD_PaperSize as PickOne, and
    // nodes 4 to 6 are font tables of which the first also has the TypeUnknown bit.
    ASSERT_NE(Compile("*OpenUI *QPD_PaperSize: PickPage\n*CloseUI\n"
                      "*OpenUI *QPD_qdmJobBinder: Boolean\n*CloseUI\n"      // item 704: middle range
                      "*OpenUI *QPD_ConvertDevmode: Boolean\n*CloseUI\n"    // names no item: no slot
                      "*OpenUI *QPD_PaperSize: PickOne\n*CloseUI\n"         // a second base keeps the first's slot
                      "*OpenUI *QPD_qdmTTFont: FontTbl | TypeUnknown\n*CloseUI\n"
                      "*OpenUI *QPD_wdmChapterTray: FontTbl\n*CloseUI\n"
                      "*OpenUI *QPD_qdmTTFont: FontTbl\n*CloseUI\n"),
              nullptr);
    // The paper feature is the node in the slot of item 8.
    EXPECT_EQ(Slot(8), Node(0));
    // Tells the first QPD_PaperSize node from the second, which is PickOne.
    EXPECT_EQ(Node(0)->type, MDL_TYPE_PICKPAGE);
    EXPECT_EQ(Slot(704), Node(1));
    // Feature id 0 means that the symbol names no item. The whole slot array is then searched,
    // because such a node must not appear under any index.
    EXPECT_EQ(Node(2)->featureId, 0);
    for (ModelNode* slot : build_->header->slots) EXPECT_NE(slot, Node(2));
    // The first node of type exactly FontTbl supplies the substitution table.
    EXPECT_EQ(MdlFindNodeOfType(build_, MDL_TYPE_FONTTBL), Node(5));
    // Symbol 3 is QPD_PaperSize, which has two base nodes; both lookups return the first in list
    // order. Variant 1 was never opened, so asking for it gives null and does not fall back to the
    // base.
    EXPECT_EQ(MdlFindNodeBySymbol(build_, 3), Node(0));
    EXPECT_EQ(MdlFindNodeVariant(build_, 3, 0), Node(0));
    EXPECT_EQ(MdlFindNodeVariant(build_, 3, 1), nullptr);
}

// ---------------------------------------------------------------- hostile input and memory

TEST_F(MdlFeatures, HandlersSurviveMalformedValues) {
    // Values the reader would never hand over (unbalanced quotes and braces)
    // go straight to every handler inside open blocks of every shape.
    const char* const blocks[] = {"PickOne", "PickPage", "PickSlot", "FontTbl", "Boolean", "Numeric", "String"};
    // Covers text that ends inside a quote or brace, numbers too large for 32 bits, and runs of
    // 300 to 900 characters meant to go past fixed-size buffers and nesting limits.
    const std::string values[] = {
        "",  "\"",     "{",        "}",          "{ \"",        "IDList",   "IDList {",      "IDList { {",
        "IDList { { \"a\"", "IDList { { \"a\" \"b\"", "IDList { IDS_COLOR_COLOR {", "\"1 2",
        "600 DMORIENT_PORTRAIT QPD_Duplex", "600 DMORIENT_PORTRAIT \"", "8 ASCII |", "| | |", "-",
        "99999999999999999999 \"99999999999 -99999999999\"", std::string(900, '{'), std::string(900, '"'),
        "{ " + std::string(800, 'A') + " }", "IDList { " + std::string(300, '{') + " }",
    };
    // MdlStmtOpenUI and MdlStmtCloseUI are left out because they would change which block is open;
    // the loop needs the same block open for all the values, so they are called once around it.
    MdlStatementHandler handlers[] = {MdlStmtNumericValue, MdlStmtStringValue, MdlStmtPageValue, MdlStmtPageMMValue,
                                      MdlStmtSlotPaper,    MdlStmtOptionCommand, MdlStmtTTFS,    MdlStmtChoice,
                                      MdlStmtDefaultFeature};
    Tokens tokens;
    for (const char* type : blocks) {
        SCOPED_TRACE(type);
        ModelBuild* build = MdlNewModelBuildWith(&kFeatureTable);
        ASSERT_NE(build, nullptr);
        // The feature is QPD_Color whatever the type, so the dump can be checked for the same node
        // line after each round.
        ASSERT_EQ(MdlStmtOpenUI(build, tokens.Set("OpenUI", "*QPD_Color", "", type)), 1);
        // Gives the shapes that hold choices a real record, so that handlers which look up a
        // choice by name get as far as parsing the value. The other shapes ignore the statement
        // but still return 1.
        ASSERT_EQ(MdlStmtChoice(build, tokens.Set("QPD_Color", "IDS_COLOR_COLOR", "", "\"c\"")), 1);
        for (const std::string& value : values) {
            for (MdlStatementHandler handler : handlers) {
                // The choice name goes into both option and translation, since handlers differ in
                // which of the two they read. The second call leaves both empty. The result must
                // be 1 even when nothing was stored.
                EXPECT_EQ(handler(build, tokens.Set("X", "IDS_COLOR_COLOR", "IDS_COLOR_COLOR", value)), 1);
                EXPECT_EQ(handler(build, tokens.Set("X", "", "", value)), 1);
            }
        }
        EXPECT_EQ(MdlStmtCloseUI(build, tokens.Set("CloseUI", "", "", "")), 1);
        std::string dump;
        MdlDumpFeatures(build, &dump);
        EXPECT_NE(dump.find("node 0 QPD_Color"), std::string::npos);
        // This build does not belong to the fixture, so it is freed here, once for each block
        // type.
        MdlFreeModelBuild(build);
    }
}

TEST_F(MdlFeatures, OpenUIRefusesMisuseWithoutSideEffects) {
    Tokens tokens;
    ModelBuild* build = MdlNewModelBuildWith(&kFeatureTable);
    ASSERT_NE(build, nullptr);
    // A refusal returns 0, unlike the other feature statements, which return 1 even when they
    // ignore their input.
    EXPECT_EQ(MdlStmtOpenUI(nullptr, tokens.Set("OpenUI", "*QPD_Color", "", "PickOne")), 0);
    EXPECT_EQ(MdlStmtOpenUI(build, tokens.Set("OpenUI", "", "", "PickOne")), 0);
    EXPECT_EQ(build->header->nodeList, nullptr);
    EXPECT_EQ(MdlStmtOpenUI(build, tokens.Set("OpenUI", "*QPD_Color", "", "PickOne")), 1);
    EXPECT_STREQ(build->openFeatureName, "QPD_Color");
    EXPECT_EQ(build->openFeatureSymbol, 7);
    // An open block refuses the variant form of the same feature too; blocks do not nest.
    EXPECT_EQ(MdlStmtOpenUI(build, tokens.Set("OpenUI", "*QPD_Color", "2", "")), 0);
    // Set to a non-zero number so that the reset by CloseUI can be seen; with 0 already there the
    // check below would prove nothing.
    build->lastKeyword = 5;
    EXPECT_EQ(MdlStmtCloseUI(build, tokens.Set("CloseUI", "", "", "")), 1);
    EXPECT_EQ(build->openFeatureName, nullptr);
    EXPECT_EQ(build->openNode, nullptr);
    EXPECT_EQ(build->lastKeyword, 0);
    EXPECT_EQ(MdlStmtCloseUI(build, tokens.Set("CloseUI", "", "", "")), 1);  // no block: still accepted
    // The variant form also names a symbol and opens the block.
    EXPECT_EQ(MdlStmtOpenUI(build, tokens.Set("OpenUI", "*QPD_Color", "2", "")), 1);
    // The earlier CloseUI left the feature's base node in place, so number 2 now opens a variant
    // of it. The block is still open when the build is freed, which must release everything all
    // the same.
    EXPECT_EQ(build->openVariant, 2);
    MdlFreeModelBuild(build);
}

TEST_F(MdlFeatures, AllocationFailuresDropOnlyTheRecordBeingBuilt) {
    const std::string text =
        "*OpenUI *QPD_PaperSize: PickPage\n*OptionCommand: { \"p\" \"s\" }\n*QPD_PaperSize IDS_PAPERSIZE_A4: \"A4\"\n"
        "*PageValue A IDS_PAPERSIZE_A4: 600 DMORIENT_PORTRAIT \"1 2 3 4\"\n*CloseUI\n"
        "*OpenUI *QPD_PaperSize 2: x\n*CloseUI\n*OpenUI *QPD_Color: Identity *QPD_PaperSize\n*CloseUI\n"
        "*OpenUI *QPD_DefaultSource: PickSlot\n*QPD_DefaultSource IDS_TRAY_TRAY1: \"1\"\n"
        "*SlotPaper P IDS_TRAY_TRAY1: { IDS_PAPERSIZE_A4 IDS_PAPERSIZE_A4 }\n*CloseUI\n"
        "*OpenUI *QPD_qdmTTFont: FontTbl\n*QPD_qdmTTFont: IDList { { QDMJOBBINDER_ON \"on\" } }\n"
        "*TTFS P QDMJOBBINDER_ON: IDList { { \"a\" \"b\" } { \"c\" \"d\" } }\n*CloseUI\n"
        "*OpenUI *QPD_Duplex: Boolean\n*QPD_Duplex True: \"t\"\n*CloseUI\n"
        "*OpenUI *QPD_Copies: Numeric\n*NumericValue: \"1 1 1 9\"\n*CloseUI\n"
        "*OpenUI *QPD_qdmUserCode: String\n*DefaultQPD_qdmUserCode: QDMLANG_US\n*CloseUI\n";
    // Taken before a failure is injected, as the reference for the last check.
    const std::string complete = Dump(text);
    int builds = 0;
    // Makes the first allocation fail, then the second, and so on up to the sixtieth, so the
    // failure moves step by step through the construction of the build.
    for (DWORD nth = 1; nth <= 60; ++nth) {
        SCOPED_TRACE(nth);
        PlatInjectFault(PLAT_FAULT_ALLOC, nth, ERROR_NOT_ENOUGH_MEMORY, FALSE);
        std::string dump = Dump(text);
        // Cleared straight after the dump and before the early continue, so that a failure not yet
        // triggered cannot strike a later round or the final comparison.
        PlatClearFaults();
        // Some failures cost the whole build, which is an accepted outcome. Nothing is left to
        // inspect, though AddressSanitizer still watches for records left behind.
        if (dump == "no build") continue;
        ++builds;
        // Whatever was dropped, the build is consistent and frees cleanly.
        EXPECT_NE(dump.find("node 0 QPD_PaperSize"), std::string::npos) << dump;
    }
    // Without this the test would pass if every failure simply lost the build. More than half of
    // the 60 rounds must keep a build and drop only part of it.
    EXPECT_GT(builds, 30);
    // With failures switched off, the same text gives the full result again, so the failed rounds
    // left no lasting state behind.
    EXPECT_EQ(Dump(text), complete);
}

}  // namespace
