// The job-field pass-throughs of the application interfaces against the
// job-control module double (installed as VOVAZ64.DLL; it logs every call):
// which fields a mask reads and writes, and into and from which items.

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "exc_fixture.h"
#include "plat_test.h"

namespace {

using Lines = std::vector<std::string>;

class JobFieldsTest : public ExcTest {
protected:
    void SetUp() override {
        ExcTest::SetUp();
        ctx_ = ApiFindSession(Session());
        ASSERT_NE(ctx_, nullptr);
        std::ifstream in(std::string(QUMA_BUILD_DIR) + "/modules/jobcontrol/qumajobcontrol.so", std::ios::binary);
        ASSERT_TRUE(in) << "the job-control double is not built";
        WriteHostFile("C/Windows/System32/spool/drivers/x64/3/VOVAZ64.DLL",
                      std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    // The double's answers; its log is emptied.
    void Configure(const std::string& sections) const {
        WriteHostFile("C/VOVAZ64.ini", "[Log]\r\nPath=C:\\Windows\\Temp\\jobctl.log\r\n" + sections);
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
            const size_t end = line.find(' ', prefix.size());
            out.push_back(whole || end == std::string::npos ? line : line.substr(0, end));
        }
        return out;
    }
    std::string TextOf(uint16_t id) const {
        std::string out;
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
    EXPECT_EQ(Logged("close ").size(), 1u);
    EXPECT_EQ(Logged("dispose").size(), 1u);
}

TEST_F(JobFieldsTest, EachBitWritesAndReadsOnlyItsOwnField) {
    for (const FieldRow& f : kFields) {
        SCOPED_TRACE(f.field);
        const std::string field = std::to_string(f.field);
        for (const FieldRow& g : kFields) SetText(g.item, u"OTHER");
        SetText(f.item, u"MINE");
        Configure("");
        EXPECT_EQ(ApiWriteJobFields(ctx_, f.bit), 0u);
        const Lines sets = Logged("set ", true);
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_EQ(sets[0].rfind("set " + field + " ", 0), 0u) << sets[0];
        EXPECT_NE(sets[0].find("value=MINE"), std::string::npos) << sets[0];

        Configure("[Field" + field + "]\r\nValue=NEW\r\n");
        EXPECT_EQ(ApiReadJobFields(ctx_, f.bit), 0u);
        EXPECT_EQ(Logged("query "), Lines{"query " + field});
        EXPECT_EQ(TextOf(f.item), "NEW");
    }
}

TEST_F(JobFieldsTest, WithoutTheModuleNothingChanges) {
    WriteHostFile("C/Windows/System32/spool/drivers/x64/3/VOVAZ64.DLL", "not a module");
    Configure("[Field1]\r\nValue=NEW\r\n");
    SetText(ITEM_qdmUserCode, u"OLD");
    EXPECT_NE(ApiReadJobFields(ctx_, API_JOB_FIELDS_DEVMODE), 0u);
    EXPECT_NE(ApiWriteJobFields(ctx_, 0x1), 0u);
    EXPECT_EQ(TextOf(ITEM_qdmUserCode), "OLD");
    EXPECT_TRUE(Logged("").empty());
}

}  // namespace
