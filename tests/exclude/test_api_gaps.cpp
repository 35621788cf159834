// The job-field pass-throughs of the application interfaces against the
// job-control module double (installed as VOVAZ64.DLL; it logs every call):
// which fields a mask reads and writes, and into and from which items; and
// the merge that keeps the detail of a finishing feature the rules grey.

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "exc_fixture.h"
#include "model/mdl_eval.h"
#include "plat_test.h"

namespace {

using Lines = std::vector<std::string>;

// Two fixtures call the driver's Api functions directly on the context of a freshly opened
// session. The first puts a logging double where the job-control module belongs: Configure writes
// its answers and empties its log, the call under test runs, and Logged then shows which fields
// were touched. Configure therefore has to come before the call being checked. The second fixture
// edits the sample printer's description before opening its session, then compares settings before
// and after a merge.
class JobFieldsTest : public ExcTest {
protected:
    void SetUp() override {
        ExcTest::SetUp();
        ctx_ = ApiFindSession(Session());
        ASSERT_NE(ctx_, nullptr);
        std::ifstream in(std::string(QUMA_BUILD_DIR) + "/modules/jobcontrol/qumajobcontrol.so", std::ios::binary);
        // Stops here if the file did not open; otherwise an empty file would be installed as the
        // module.
        ASSERT_TRUE(in) << "the job-control double is not built";
        WriteHostFile("C/Windows/System32/spool/drivers/x64/3/VOVAZ64.DLL",
                      std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    // The double's answers; its log is emptied.
    void Configure(const std::string& sections) const {
        WriteHostFile("C/VOVAZ64.ini", "[Log]\r\nPath=C:\\Windows\\Temp\\jobctl.log\r\n" + sections);
        // Emptying the log on each call means Logged sees only what happened since the last
        // Configure, which the per-field loop relies on.
        WriteHostFile("C/Windows/Temp/jobctl.log", "");
    }
    // The log lines that start with prefix, cut to their first two words
    // ("query 3", "set 9") unless whole is asked.
    Lines Logged(const std::string& prefix, bool whole = false) const {
        Lines out;
        std::istringstream in(ReadHostFile("C/Windows/Temp/jobctl.log"));
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.rfind(prefix, 0) != 0) continue;
            // The search starts after the prefix, so its trailing space decides the cut: "query "
            // keeps "query 3", while "dispose" keeps just that word.
            const size_t end = line.find(' ', prefix.size());
            out.push_back(whole || end == std::string::npos ? line : line.substr(0, end));
        }
        return out;
    }
    std::string TextOf(uint16_t id) const {
        std::string out;
        // Narrowing drops the high byte, so this suits only plain ASCII texts such as the ones
        // used here.
        for (char16_t c : Text(ctx_, id)) out += static_cast<char>(c);
        return out;
    }
    void SetText(uint16_t id, const char16_t* t) const { OptSetItemText(ctx_, OptFindItem(ctx_, id), t); }

    DriverContext* ctx_ = nullptr;
};

// One row per field bit the interfaces pass: the module's field and its item.
struct FieldRow {
    uint32_t bit, field;
    uint16_t item;
};
// Field numbers do not follow bit positions throughout: 0x80 is field 8, but 0x800 is field 9.
// Fields 6 and 7, the telephone ones, have no row. Keep the rows in query order, because the mask
// test compares the log with this sequence.
constexpr FieldRow kFields[] = {
    {0x1, 1, ITEM_qdmUserCode},
    {0x2, 2, ITEM_qdmOwnerName},
    {0x4, 3, ITEM_qdmJOBPassword},
    {0x8, 4, ITEM_qdmUserID},
    {0x10, 5, ITEM_qdmDocumentName},
    {0x80, 8, ITEM_qdmStoredPassword},
    {0x800, 9, ITEM_wdmAuthenticationUserName},
    {0x1000, 10, ITEM_wdmAuthenticationPassword},
    {0x2000, 11, ITEM_wdmAuthenticationNetworkKey},
};

TEST_F(JobFieldsTest, DevmodeMaskReadsEveryFieldButTheTelephoneOnesAndCloses) {
    std::string sections;
    for (const FieldRow& f : kFields) sections += "[Field" + std::to_string(f.field) + "]\r\nValue=V" + std::to_string(f.field) + "\r\n";
    // The telephone fields get answers too, so reading them by mistake would replace OLD and 1 and
    // fail the checks below.
    sections += "[Field6]\r\nValue=0123\r\n[Field7]\r\nValue=3\r\n";
    Configure(sections);
    SetText(ITEM_qdmTelNo, u"OLD");
    OptSetItemValue(ctx_, ITEM_qdmTelLine, 1);
    EXPECT_EQ(ApiReadJobFields(ctx_, API_JOB_FIELDS_DEVMODE), 0u);
    Lines queried;
    for (const FieldRow& f : kFields) {
        queried.push_back("query " + std::to_string(f.field));
        EXPECT_EQ(TextOf(f.item), "V" + std::to_string(f.field)) << f.field;
    }
    EXPECT_EQ(Logged("query "), queried);
    EXPECT_EQ(TextOf(ITEM_qdmTelNo), "OLD");
    EXPECT_EQ(Value(ctx_, ITEM_qdmTelLine), 1);
    EXPECT_TRUE(Logged("set ").empty());
    // One close and one dispose for the whole mask, not one per field.
    EXPECT_EQ(Logged("close ").size(), 1u);
    EXPECT_EQ(Logged("dispose").size(), 1u);
}

TEST_F(JobFieldsTest, EachBitWritesAndReadsOnlyItsOwnField) {
    for (const FieldRow& f : kFields) {
        SCOPED_TRACE(f.field);
        const std::string field = std::to_string(f.field);
        // Fill all items first, then the one under test; the other way round the loop would
        // overwrite MINE.
        for (const FieldRow& g : kFields) SetText(g.item, u"OTHER");
        SetText(f.item, u"MINE");
        Configure("");
        EXPECT_EQ(ApiWriteJobFields(ctx_, f.bit), 0u);
        const Lines sets = Logged("set ", true);
        // Fatal, because sets[0] is indexed next.
        ASSERT_EQ(sets.size(), 1u);
        // The space after the number keeps field 1 from matching "set 10 ".
        EXPECT_EQ(sets[0].rfind("set " + field + " ", 0), 0u) << sets[0];
        EXPECT_NE(sets[0].find("value=MINE"), std::string::npos) << sets[0];

        Configure("[Field" + field + "]\r\nValue=NEW\r\n");
        EXPECT_EQ(ApiReadJobFields(ctx_, f.bit), 0u);
        EXPECT_EQ(Logged("query "), Lines{"query " + field});
        EXPECT_EQ(TextOf(f.item), "NEW");
    }
}

TEST_F(JobFieldsTest, WithoutTheModuleNothingChanges) {
    // Replacing the file after the session is open still makes both calls fail.
    WriteHostFile("C/Windows/System32/spool/drivers/x64/3/VOVAZ64.DLL", "not a module");
    Configure("[Field1]\r\nValue=NEW\r\n");
    SetText(ITEM_qdmUserCode, u"OLD");
    EXPECT_NE(ApiReadJobFields(ctx_, API_JOB_FIELDS_DEVMODE), 0u);
    EXPECT_NE(ApiWriteJobFields(ctx_, 0x1), 0u);
    EXPECT_EQ(TextOf(ITEM_qdmUserCode), "OLD");
    // An empty prefix matches every line, so this proves the double logged nothing at all.
    EXPECT_TRUE(Logged("").empty());
}

}  // namespace

namespace {

// The sample printer with the staple switch greyed while N-up is on (a rule
// the sample does not have), so that a merge meets a greyed finishing feature.
class GreyedFinishingTest : public ExcTest {
protected:
    void SetUp() override {
        ExcTest::SetUp();
        const std::string path = "C/Windows/System32/spool/drivers/x64/3/QMSAMPLE.QPD";
        std::string text = ReadHostFile(path);
        const std::string rule = "{ QPD_qdmFuncSelectStaple NoFinisher NULL ";
        const size_t at = text.find(rule);
        // Without this stop, replace would throw on npos if the rule's text ever differed.
        ASSERT_NE(at, std::string::npos);
        text.replace(at, rule.size(), "{ QPD_qdmFuncSelectStaple NoFinisher NupOn ");
        WriteHostFile(path, text);
        // Opened only after the edit, so that the session works with the changed rule.
        ctx_ = ApiFindSession(Session());
        ASSERT_NE(ctx_, nullptr);
        OptSetItemValue(ctx_, ITEM_qdmOutputOption2TypeFin_QB, 1);  // a finisher: stapling is offered
    }
    bool StapleGreyed() const {
        const ModelNode* node = ApiFindFeatureNode(ITEM_qdmFuncSelectStaple, ctx_);
        // A missing node counts as not greyed; the cases that expect greying would then fail.
        return node != nullptr && MdlIsChoiceGreyed(node, 0, ctx_) != 0;
    }

    DriverContext* ctx_ = nullptr;
};

TEST_F(GreyedFinishingTest, MergeKeepsTheDetailOnlyWhileTheFeatureStaysGreyed) {
    constexpr int64_t kOwn = 67, kGiven = 34;  // two-staple left and one-staple left
    struct Case {
        const char* name;
        int64_t nupBefore, nupGiven;
        int64_t staple;  // the staple type afterwards
    } cases[] = {
        {"greyed before and after", 1, 1, kOwn},
        {"never greyed", 0, 0, kGiven},
        {"greyed before, not after", 1, 0, kGiven},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OptSetItemValue(ctx_, ITEM_qdmFuncSelectStaple, 1);
        OptSetItemValue(ctx_, ITEM_qdmStapleType, kGiven);
        OptSetItemValue(ctx_, ITEM_qdmFuncSelectNup, c.nupGiven);
        const uint8_t* block = OptGetValueBlock(ctx_);
        // Copied out, so the given settings stay fixed while the context gets its own values
        // below.
        std::vector<uint8_t> given(block, block + OptGetDevmodeSize());
        OptSetItemValue(ctx_, ITEM_qdmStapleType, kOwn);
        OptSetItemValue(ctx_, ITEM_qdmFuncSelectNup, c.nupBefore);
        // Confirms the edited rule reacts to N-up before the merge is judged.
        ASSERT_EQ(StapleGreyed(), c.nupBefore != 0);
        ASSERT_TRUE(ApiMergeKeepingFinishing(ctx_, reinterpret_cast<const DEVMODEW*>(given.data())));
        EXPECT_EQ(StapleGreyed(), c.nupGiven != 0);
        // With N-up 1 on both sides the context's 67 survives the block's 34; with N-up going from
        // 1 to 0 the greying ends and 34 is taken.
        EXPECT_EQ(Value(ctx_, ITEM_qdmStapleType), c.staple);
    }
}

}  // namespace
