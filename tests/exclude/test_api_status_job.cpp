// The job type, user id, printer-data, authentication and network-key
// statuses: their checks, what they hand the job-control module (its double,
// installed as VOVAZ64.DLL, logs every field it is given), what they write to
// the printer's data and the settings INI, their queries, and that no secret
// they take lands anywhere on the machine in clear.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "api_records.h"
#include "api_test_record.h"
#include "exc_fixture.h"
#include "plat_test.h"
#include "settings/settings.h"
#include "settings/stg_user_lists.h"

namespace {

using Rec = ApiTestRec;

// Fixture for these statuses: one session at API level 16, with the job-control double installed.
// Tests drive a status either through its row's handlers (Set, Confirm and Get, where 1 means
// accepted) or through the exports (where a set answers 0), and both paths work on the same
// context. Items put into that context outlive a call, so tables that loop over cases clear
// whatever an earlier case could have left behind.
class JobStatusTest : public ExcTest {
protected:
    // The order matters. The model is edited before Session() because the session reads the
    // description file, and the context must exist before the level-16 checks and Put calls can
    // use it. The double and its configuration come last, yet before a test body makes its first
    // call.
    void SetUp() override {
        ExcTest::SetUp();
        SetApiLevel(u"16");
        ASSERT_EQ(QUMADrvCheckAPIVer("P1"), 16);
        EditModel();
        // A failed ASSERT inside EditModel's helpers leaves that helper alone, not SetUp. Without
        // this check a session would be opened on a model that was not edited as the test expects.
        if (HasFatalFailure()) return;
        handle_ = Session();
        ctx_ = ApiFindSession(handle_);
        ASSERT_NE(ctx_, nullptr);
        // This level steers the handlers called directly and also sets made through the exports,
        // as the user-code and job-binder cases show. Tests lower it to reach the branches for
        // older levels and must raise it again before they rely on level-16 behaviour.
        ApiSetCurrentLevel(16);
        Put(ITEM_qdmOutputOptionTypeHDD, 1);  // stored jobs need the hard disk
        InstallJobControl();
        Configure("");
    }

    // Changes the installed description file before the session reads it.
    virtual void EditModel() {}
    // Replaces the first occurrence of a text in the installed description file. A text that is
    // not found is a fatal failure, so a changed sample model shows up here and not as a puzzling
    // result in a later check.
    void ReplaceInModel(const std::string& from, const std::string& to) const {
        const std::string path = "C/Windows/System32/spool/drivers/x64/3/QMSAMPLE.QPD";
        std::string text = ReadHostFile(path);
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        WriteHostFile(path, text);
    }

    // Copies the built double byte for byte under the file name the driver loads. If the build has
    // not produced it, the assertion fails in SetUp, and googletest then skips the test body.
    void InstallJobControl() const {
        std::ifstream in(std::string(QUMA_BUILD_DIR) + "/modules/jobcontrol/qumajobcontrol.so", std::ios::binary);
        ASSERT_TRUE(in) << "the job-control double is not built";
        WriteHostFile("C/Windows/System32/spool/drivers/x64/3/VOVAZ64.DLL",
                      std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    // The double's answers; its log is emptied.
    void Configure(const std::string& sections) const {
        // The log path is written on every call because the file is replaced as a whole; a call
        // that gave just the sections would lose the log. The sections are of the form "[Field3]"
        // with a "Value=" line, which is what the double answers when that field is read.
        WriteHostFile("C/VOVAZ64.ini", "[Log]\r\nPath=C:\\Windows\\Temp\\jobctl.log\r\n" + sections);
        // Emptying the log makes FieldsSet() report just the calls made after this point, so a
        // case does not see the fields of the case before it.
        WriteHostFile("C/Windows/Temp/jobctl.log", "");
    }
    // The fields handed to the module: "<field>=<text>" of every "set" line.
    std::vector<std::string> FieldsSet() const {
        std::vector<std::string> out;
        std::istringstream in(ReadHostFile("C/Windows/Temp/jobctl.log"));
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // rfind with start position 0 can match at the beginning of the line alone, which
            // makes this a prefix test.
            if (line.rfind("set ", 0) != 0) continue;
            const size_t space = line.find(' ', 4);
            const size_t value = line.find("value=");
            // A "set" line without a field number followed by a space, or without "value=", is
            // passed over silently; a test then sees fewer fields than it expects.
            if (space == std::string::npos || value == std::string::npos) continue;
            // For "set 4 value=USER1" the space is at 5 and "value=" at 6, so the field is the one
            // character from 4 and the text starts at 12, giving "4=USER1". An empty value gives
            // "4=", which still counts as handed over.
            out.push_back(line.substr(4, space - 4) + "=" + line.substr(value + 6));
        }
        return out;
    }

    // Uses EXPECT because an ASSERT cannot be used in a function that returns a value. Callers
    // therefore still have to deal with a null row.
    const ApiCommandRow* Row(uint32_t id) {
        const ApiCommandRow* row = ApiFindStatusRow(id);
        EXPECT_NE(row, nullptr) << id;
        return row;
    }
    // The row's handlers on the session's context, as the cores call them.
    int Set(uint32_t id, Rec& r) {
        const ApiCommandRow* row = Row(id);
        // -2 stands for a missing row or handler. The handlers answer 1 or -1 in these tests, so a
        // gap in the table cannot pass for an expected refusal.
        return row != nullptr && row->set != nullptr ? row->set(ctx_, id, r.data(), 0) : -2;
    }
    int Confirm(uint32_t id, Rec& r) {
        const ApiCommandRow* row = Row(id);
        return row != nullptr && row->confirm != nullptr ? row->confirm(ctx_, id, r.data(), 0) : -2;
    }
    // Takes a plain pointer, unlike Set and Confirm, so that a test can pass null and ask for the
    // record size. The version is a separate argument because a null record cannot carry one.
    int Get(uint32_t id, void* record, int32_t version) {
        const ApiCommandRow* row = Row(id);
        return row != nullptr && row->get != nullptr ? row->get(ctx_, id, record, version) : -2;
    }
    // A set through the export.
    int SetStatus(uint32_t id, Rec& r) { return QUMADrvSetStatus(handle_, static_cast<int>(id), r.data(), nullptr, 0); }

    uint32_t Item(uint16_t id) const { return OptValueAsU32(OptGetItemValue(ctx_, id, nullptr)); }
    void Put(uint16_t id, int64_t v) const { OptSetItemValue(ctx_, id, v); }
    // Keeps the low byte of each UTF-16 unit. That is exact for the ASCII texts used here; a
    // character above 0xFF would lose its high byte and could compare equal to another one.
    std::string TextOf(uint16_t id) const {
        std::string out;
        for (char16_t c : Text(ctx_, id)) out += static_cast<char>(c);
        return out;
    }
    void SetText(uint16_t id, const char16_t* t) const { OptSetItemText(ctx_, OptFindItem(ctx_, id), t); }
    int32_t LastError() const { return OptGetApiSession(ctx_)->lastError; }
    // Some refusals set an error and others leave it as it was. Clearing it first is what lets a
    // case tell the two apart, since an expected 0 then means the handler did not touch it.
    void ClearError() const { OptGetApiSession(ctx_)->lastError = 0; }
    // The bytes of a printer-data value of "P1" (empty when absent).
    std::vector<uint8_t> Data(const WCHAR* name) const { return Read(name).bytes; }

    // The exports take the handle and the row handlers take the context; both name the same
    // session. The context belongs to the session, so it must not be used once the handle has been
    // disabled.
    int handle_ = 0;
    DriverContext* ctx_ = nullptr;
};

// Every file under the machine root that holds needle, as 8-bit or as
// UTF-16 text, except the double's log and configuration (the double logs
// what it is handed, in clear, so that tests can read it) and the installed
// program files (modules and the description file's image, larger than
// any settings, printer-data or spooler file).
std::vector<std::string> FilesHolding(const std::string& root, const std::string& needle) {
    // Builds the little-endian UTF-16 form by putting a zero byte after each character: "80"
    // becomes 38 00 30 00. This holds for ASCII needles, which is what the caller passes.
    std::string wide;
    for (char c : needle) wide += std::string{c, '\0'};
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        constexpr uintmax_t kProgramFileBytes = 1u << 20;
        // The size is asked after the file type because file_size reports an error for a
        // directory. Files above 1 << 20 bytes (1,048,576) are skipped, so a secret written into a
        // file that large would not be found.
        if (!entry.is_regular_file() || entry.file_size() > kProgramFileBytes) continue;
        const std::string path = entry.path().string();
        // "VOVAZ64" matches both the installed module and the double's INI file, while
        // "jobctl.log" matches its log.
        if (path.find("jobctl.log") != std::string::npos || path.find("VOVAZ64") != std::string::npos) continue;
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.find(needle) != std::string::npos || bytes.find(wide) != std::string::npos) found.push_back(path);
    }
    return found;
}

// Record size in bytes, indexed by record version: version 2 is 408. Entry 0 is a filler that
// keeps the index equal to the version.
constexpr uint32_t kJobBytes[] = {0, 392, 408, 484};

// A text field of a job record and what a case writes into it.
struct JobText {
    ApiRecField field;
    std::string text;
};

}  // namespace

// ---------------------------------------------------------------- rows

TEST_F(JobStatusTest, RowsCarryTheirHandlersAndItems) {
    struct Case {
        uint32_t id;
        uint16_t primary;
        // The items in table order with the unused slots left out. Both lists are compared as
        // vectors, so the order counts as well as the content.
        std::vector<uint16_t> items;
    } cases[] = {
        {10, ITEM_qdmPrnMethod,
         {ITEM_qdmPrnMethod, ITEM_qdmUserID, ITEM_qdmJOBPassword, ITEM_qdmStoredPassword, ITEM_qdmOwnerName,
          ITEM_qdmDocumentName, ITEM_qdmMergeFileName, ITEM_wdmOvlPath}},
        {26, ITEM_qdmUserID, {ITEM_qdmUserID}},
        {50, 0, {}},
        {59, ITEM_qdmPrnFuncAuthenticationMode,
         {ITEM_qdmPrnFuncAuthenticationMode, ITEM_qdmPrnFuncAuthenticationSecureMode, ITEM_wdmAuthenticationUserName,
          ITEM_wdmAuthenticationPassword}},
        {60, ITEM_qdmPrnFuncAuthenticationMode,
         {ITEM_qdmPrnFuncAuthenticationMode, ITEM_qdmPrnFuncAuthenticationSecureMode,
          ITEM_wdmAuthenticationNetworkKey}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const ApiCommandRow* row = Row(c.id);
        ASSERT_NE(row, nullptr);
        EXPECT_NE(row->set, nullptr);
        EXPECT_NE(row->confirm, nullptr);
        EXPECT_NE(row->get, nullptr);
        EXPECT_EQ(row->primaryItem, c.primary);
        std::vector<uint16_t> items;
        // A zero marks an unused slot of the row's item array. Status 50 ends up with an empty
        // list and no primary item: what it works on depends on the sub-command in the record.
        for (uint16_t item : row->items)
            if (item != 0) items.push_back(item);
        EXPECT_EQ(items, c.items);
    }
}

// ---------------------------------------------------------------- status 10: job type

TEST_F(JobStatusTest, JobTypeOnePasswordsAreDigitsAndReachTheModule) {
    struct Case {
        uint32_t version;
        // Flag bits tell which fields of the record count: 0x1 the user id, 0x2 the 4-digit
        // password and 0x80 the longer one. So 0x83 offers both passwords, and 0x1 offers a user
        // id without a password.
        uint32_t flags;
        std::string password4, password8;
        int rc;
        std::vector<std::string> fields;  // what the module was handed
    } cases[] = {
        {2, 0x3, "1234", "", 0, {"4=USER1", "3=1234"}},
        {2, 0x3, "12a4", "", -1, {}},
        {2, 0x3, "123", "", -1, {}},
        {2, 0x3, "", "", -1, {}},
        // The 4-digit password wins over the longer one.
        {2, 0x83, "1234", "99999999", 0, {"4=USER1", "3=1234"}},
        {2, 0x81, "", "12345678", 0, {"4=USER1", "3=12345678"}},
        {2, 0x81, "", "123", -1, {}},
        {2, 0x81, "", "1234567a", -1, {}},
        {2, 0x81, "", "123456789", -1, {}},  // fills the field: no terminator
        // Without a password flag the module's stored job password counts; it has none.
        {2, 0x1, "", "", -1, {}},
        // The model's password takes 8 digits: a version-1 record cannot carry them.
        {1, 0x3, "1234", "", -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password4 + "/" + c.password8 + "/" + std::to_string(c.flags));
        Configure("");
        SetText(ITEM_qdmJOBPassword, u"");  // a set keeps the password in the session
        Rec r(c.version, kJobBytes[c.version]);
        r.u32(JOB_TYPE, 1).u32(JOB_FLAGS, c.flags).text(JOB_USER_ID, "USER1").text(JOB_PASSWORD4, c.password4);
        // The longer password field is filled from version 2 on; a version-1 record has to do with
        // the 4-digit one.
        if (c.version >= 2) r.text(JOB_PASSWORD8, c.password8);
        EXPECT_EQ(SetStatus(10, r), c.rc) << "last error " << QUMADrvGetLastError(handle_);
        // The log is compared in order, so the user id has to arrive before the password. For a
        // refused record the list is empty, which means the checks have to be finished before the
        // first field is handed over.
        EXPECT_EQ(FieldsSet(), c.fields);
        if (c.rc == 0) {
            EXPECT_EQ(Item(ITEM_qdmPrnMethod), 1u);
            EXPECT_EQ(Ini(StgGetPrinterSectionName(ctx_), u"PrnMethod"), u"1");
        }
    }
    // A stored job password of digits serves a record without one.
    Configure("[Field3]\r\nValue=5678\r\n[Field4]\r\nValue=USER2\r\n");
    // With no flags set, neither the password nor the user id comes from the record; the module's
    // answers for fields 3 and 4 have to serve. The second configuration shows that a stored
    // password is held to the same digit rule, as "56x8" is refused.
    Rec r(2, 408);
    r.u32(JOB_TYPE, 1).u32(JOB_FLAGS, 0);
    EXPECT_EQ(SetStatus(10, r), 0) << "last error " << QUMADrvGetLastError(handle_);
    Configure("[Field3]\r\nValue=56x8\r\n[Field4]\r\nValue=USER2\r\n");
    EXPECT_EQ(SetStatus(10, r), -1);
}

TEST_F(JobStatusTest, JobTypeChecksFollowTheType) {
    // Handlers called directly; each case starts from normal paper, no
    // watermark and no stored overlay path.
    struct Case {
        const char* name;
        // Types met here are 0 normal, 2 locked, 3 hold, 5 merge and 7 overlay. The flags continue
        // the set used for passwords: 0x4 the 4-digit stored password, 0x8 the owner, 0x10 the
        // document, 0x20 the merge file, 0x40 the overlay path and 0x100 the longer stored
        // password.
        uint32_t type, flags;
        std::vector<JobText> texts;
        int rc;
        int32_t error;  // 0: the preset error stays
    } cases[] = {
        {"normal, no user id", 0, 0x1, {{JOB_USER_ID, ""}}, 1, 0},
        {"normal, user id with a hyphen", 0, 0x1, {{JOB_USER_ID, "ab-c"}}, -1, 0},
        {"locked needs a user id", 2, 0x1, {{JOB_USER_ID, ""}}, -1, 0},
        {"locked, no stored user id", 2, 0, {}, -1, 0},
        {"locked", 2, 0x1, {{JOB_USER_ID, "abc"}}, 1, 0},
        {"hold, owner with a quote", 3, 0x8, {{JOB_OWNER, "a\"b"}}, -1, 0},
        {"hold, document with a quote", 3, 0x10, {{JOB_DOCUMENT, "\"x"}}, -1, 0},
        {"hold, empty stored password", 3, 0x4, {{JOB_STORED4, ""}}, 1, 0},
        {"hold, stored password with a letter", 3, 0x4, {{JOB_STORED4, "12a4"}}, -1, 0},
        {"hold, long stored password", 3, 0x100, {{JOB_STORED8, "1234567"}}, 1, 0},
        {"hold, short long stored password", 3, 0x100, {{JOB_STORED8, "123"}}, -1, 0},
        {"hold, owner without a terminator", 3, 0x8, {{JOB_OWNER, std::string(17, 'o')}}, -1, 0},
        {"merge file with a colon", 5, 0x20, {{JOB_MERGE_FILE, "a:b"}}, -1, 0},
        {"merge file", 5, 0x20, {{JOB_MERGE_FILE, "merge1"}}, 1, 0},
        {"overlay in a folder that cannot be made", 7, 0x40, {{JOB_OVERLAY_PATH, "C:\\no\\such\\a.qpo"}}, -1, 0},
        {"overlay that is no option file", 7, 0x40, {{JOB_OVERLAY_PATH, "C:\\forms\\a.txt"}}, -1, 0},
        {"overlay without a folder", 7, 0x40, {{JOB_OVERLAY_PATH, "a.qpo"}}, -1, 0},
        {"overlay without a path, none stored", 7, 0, {}, -1, 0},
        {"the model's stored-job type is no interface type", 4, 0, {}, -1, 0},
        {"type 11", 11, 0, {}, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearError();
        Put(ITEM_qdmFuncSelectWaterMark, 0);
        SetText(ITEM_wdmOvlPath, u"");
        Rec r(2, 408);
        r.u32(JOB_TYPE, c.type).u32(JOB_FLAGS, c.flags);
        for (const JobText& f : c.texts) r.text(f.field, f.text);
        EXPECT_EQ(Set(10, r), c.rc);
        // Refusals in this table leave the last error at 0 because the handler is called directly.
        // Through the export such a refusal is reported as QUMA_ERR_NOT_NOW, as the password-limit
        // cases show.
        EXPECT_EQ(LastError(), c.error);
        if (c.rc == 1) {
            EXPECT_EQ(Item(ITEM_qdmPrnMethod), c.type);
        }
    }
}

TEST_F(JobStatusTest, StoredJobOnAUserPaperIsRefusedByTheModelAlert) {
    Rec r(2, 408);
    r.u32(JOB_TYPE, 3);
    Put(ITEM_qdmOutPaperSize, 1024);  // the output paper is the input paper
    // 256 is the Windows number for a user-defined paper and 9 is A4. The same record is sent both
    // times and just the paper differs, so the first refusal can be put down to the paper.
    Put(ITEM_dmPaperSize, 256);
    EXPECT_EQ(Set(10, r), -1);
    Put(ITEM_dmPaperSize, 9);
    EXPECT_EQ(Set(10, r), 1);
    EXPECT_EQ(Item(ITEM_qdmPrnMethod), 3u);
}

TEST_F(JobStatusTest, StoredJobTakesOnlyTheCheckedStoredPassword) {
    // Both password flags: the 4-digit one is checked and taken, the
    // unchecked longer one is never stored.
    Rec r(2, 408);
    // 0x104 is 0x100 plus 0x4, so both stored passwords are flagged. "x" would fail the digit
    // check if it were looked at; the set succeeding shows that the longer field is ignored once
    // the shorter one is taken.
    r.u32(JOB_TYPE, 3).u32(JOB_FLAGS, 0x104).text(JOB_STORED4, "1234").text(JOB_STORED8, "x");
    ASSERT_EQ(Set(10, r), 1);
    EXPECT_EQ(TextOf(ITEM_qdmStoredPassword), "1234");
    EXPECT_EQ(FieldsSet(), (std::vector<std::string>{"8=1234"}));
}

TEST_F(JobStatusTest, SavedJobTypesRefuseWhatThePrinterCannotTake) {
    // Types 8 to 10 need a user id as the locked types do, but a text the
    // printer cannot take is refused with error 11. Each type reads only its
    // own document and password flags. Through the export: a refused set
    // keeps the job type and hands the module nothing.
    struct Case {
        const char* name;
        // The document and password flags differ by type: 0x200 is the document of type 8, 0x400
        // and 0x800 the document and password of type 9, 0x1000 and 0x2000 those of type 10. The
        // texts themselves are written to the same two fields, so a bad text under another type's
        // flag is not looked at and the set goes through.
        uint32_t type, flags;
        std::vector<JobText> texts;
        int rc;
        int32_t error;                    // the last error after a refusal
        std::vector<std::string> fields;  // what the module was handed
    } cases[] = {
        {"saved", 8, 0x201, {{JOB_USER_ID, "S8"}, {JOB_DOCUMENT, "Report"}}, 0, 0, {"4=S8"}},
        {"saved, user id with a hyphen", 8, 0x1, {{JOB_USER_ID, "s-8"}}, -1, QUMA_ERR_CHARACTERS, {}},
        {"saved, empty user id", 8, 0x1, {{JOB_USER_ID, ""}}, -1, QUMA_ERR_NOT_NOW, {}},
        {"saved, no user id given or stored", 8, 0, {}, -1, QUMA_ERR_NOT_NOW, {}},
        {"saved, document with a quote", 8, 0x201, {{JOB_USER_ID, "S8"}, {JOB_DOCUMENT, "a\"b"}}, -1,
         QUMA_ERR_CHARACTERS, {}},
        {"saved, another type's document flag", 8, 0x401, {{JOB_USER_ID, "S8"}, {JOB_DOCUMENT, "a\"b"}}, 0, 0,
         {"4=S8"}},
        {"locked", 9, 0x801, {{JOB_USER_ID, "S9"}, {JOB_STORED8, "12345678"}}, 0, 0, {"4=S9"}},
        {"locked, no password", 9, 0x801, {{JOB_USER_ID, "S9"}, {JOB_STORED8, ""}}, 0, 0, {"4=S9"}},
        {"locked, password with a letter", 9, 0x801, {{JOB_USER_ID, "S9"}, {JOB_STORED8, "12a45"}}, -1,
         QUMA_ERR_CHARACTERS, {}},
        {"locked, short password", 9, 0x801, {{JOB_USER_ID, "S9"}, {JOB_STORED8, "123"}}, -1, QUMA_ERR_CHARACTERS, {}},
        {"locked, document with a quote", 9, 0x401, {{JOB_USER_ID, "S9"}, {JOB_DOCUMENT, "\""}}, -1,
         QUMA_ERR_CHARACTERS, {}},
        {"saved and printed", 10, 0x3001, {{JOB_USER_ID, "S10"}, {JOB_DOCUMENT, "Plan"}, {JOB_STORED8, "2468"}}, 0, 0,
         {"4=S10"}},
        {"saved and printed, type 9's password flag", 10, 0x801, {{JOB_USER_ID, "S10"}, {JOB_STORED8, "x"}}, 0, 0,
         {"4=S10"}},
        {"saved and printed, password with a letter", 10, 0x2001, {{JOB_USER_ID, "S10"}, {JOB_STORED8, "1x34"}}, -1,
         QUMA_ERR_CHARACTERS, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Configure("");
        ClearError();
        SetText(ITEM_qdmUserID, u"");  // a set keeps the user id in the session
        // The job type stays in the session from case to case, so a refusal is compared with the
        // value found just before the call and not with a fixed one.
        const uint32_t before = Item(ITEM_qdmPrnMethod);
        Rec r(3, 484);
        r.u32(JOB_TYPE, c.type).u32(JOB_FLAGS, c.flags);
        for (const JobText& f : c.texts) r.text(f.field, f.text);
        EXPECT_EQ(SetStatus(10, r), c.rc);
        // The export's own error is read here. A missing user id gives QUMA_ERR_NOT_NOW, while a
        // text with a character or a length the printer cannot take gives QUMA_ERR_CHARACTERS, so
        // callers can tell the two apart.
        EXPECT_EQ(QUMADrvGetLastError(handle_), c.rc == 0 ? 0 : c.error);
        // For these types the module gets the user id alone, even when a document name or a
        // password was accepted. A hold job differs: its owner, document and stored password are
        // handed over too.
        EXPECT_EQ(FieldsSet(), c.fields);
        EXPECT_EQ(Item(ITEM_qdmPrnMethod), c.rc == 0 ? c.type : before);
    }
}

// Sends each saved type through the export and reads it back in a version-3 record, checking the
// settings INI in between. The set gives its texts in the common document and password fields,
// while the query has to repeat them in the fields of the other types.
TEST_F(JobStatusTest, SavedJobTypesRoundTripThroughTheExports) {
    // Version 3 fills every type's document and password fields with the
    // one document name and stored password.
    struct Case {
        uint32_t type, flags;
        std::string document, password;
    } cases[] = {
        {8, 0x201, "Report", ""},
        {9, 0xC01, "Minutes", "1357"},
        {10, 0x3001, "Plan", "24680246"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Type 8 carries no password and so leaves the stored one alone. Without these two lines a
        // text from an earlier record could come back and be taken for part of this one.
        SetText(ITEM_qdmDocumentName, u"");
        SetText(ITEM_qdmStoredPassword, u"");
        Rec set(3, 484);
        set.u32(JOB_TYPE, c.type).u32(JOB_FLAGS, c.flags).text(JOB_USER_ID, "S" + std::to_string(c.type));
        set.text(JOB_DOCUMENT, c.document).text(JOB_STORED8, c.password);
        ASSERT_EQ(SetStatus(10, set), 0) << "last error " << QUMADrvGetLastError(handle_);
        const std::string type = std::to_string(c.type);
        EXPECT_EQ(Ini(StgGetPrinterSectionName(ctx_), u"PrnMethod"), std::u16string(type.begin(), type.end()));

        Rec got(3, 484);
        ASSERT_EQ(QUMADrvGetStatus(handle_, 10, got.data(), 3), 484);
        EXPECT_EQ(got.u32(JOB_TYPE), c.type);
        // The answered flags do not echo the ones sent. 0x7FF9 is the fifteen low bits without 0x2
        // and 0x4, the flags of the two 4-digit passwords, which are not reported from version 2
        // on.
        EXPECT_EQ(got.u32(JOB_FLAGS), 0x7FF9u);
        EXPECT_EQ(got.text(JOB_USER_ID), "S" + std::to_string(c.type));
        for (ApiRecField f : {JOB_DOCUMENT, JOB_DOC_TYPE8, JOB_DOC_TYPE9, JOB_DOC_TYPE10})
            EXPECT_EQ(got.text(f), c.document) << f.offset;
        for (ApiRecField f : {JOB_STORED8, JOB_STORED_TYPE9, JOB_STORED_TYPE10})
            EXPECT_EQ(got.text(f), c.password) << f.offset;
    }
}

// The cases form a sequence: an accepted path stays stored and serves the following ones. "The
// stored path serves" sends no path and works because the case before it stored logo.qpo, and the
// four refusals at the end all expect the path of the new folder. Moving a row changes what its
// neighbours must expect.
TEST_F(JobStatusTest, OverlayJobTakesAnOptionFileItCanWrite) {
    // The overlay form is registered under the full path of a file that
    // exists or can be made; the probe leaves the folder as it found it and
    // never touches a file that is there.
    const std::string folder = "C/Windows/Temp/forms";
    // Writing this file also provides the folder, so the first new-file case finds its folder
    // there. The text "FORM" is compared at the end to show that probing an existing file did not
    // empty or rewrite it.
    WriteHostFile(folder + "/kept.qpo", "FORM");
    struct Case {
        const char* name;
        std::string path;  // empty: no overlay flag
        bool watermark, hardDisk;
        int rc;
        std::string stored;  // the overlay path afterwards
    } cases[] = {
        {"no path and none stored", "", false, true, -1, ""},
        {"a new file", "C:\\Windows\\Temp\\forms\\logo.qpo", false, true, 0, "C:\\Windows\\Temp\\forms\\logo.qpo"},
        {"the stored path serves", "", false, true, 0, "C:\\Windows\\Temp\\forms\\logo.qpo"},
        {"a file that is there", "C:\\Windows\\Temp\\forms\\kept.qpo", false, true, 0,
         "C:\\Windows\\Temp\\forms\\kept.qpo"},
        {"a new file in a new folder", "C:\\Windows\\Temp\\forms\\new\\a.qpo", false, true, 0,
         "C:\\Windows\\Temp\\forms\\new\\a.qpo"},
        {"a folder that cannot be made", "C:\\Windows\\Temp\\none\\deeper\\a.qpo", false, true, -1,
         "C:\\Windows\\Temp\\forms\\new\\a.qpo"},
        {"not an option file", "C:\\Windows\\Temp\\forms\\logo.bmp", false, true, -1,
         "C:\\Windows\\Temp\\forms\\new\\a.qpo"},
        {"while a stamp is printed", "C:\\Windows\\Temp\\forms\\logo.qpo", true, true, -1,
         "C:\\Windows\\Temp\\forms\\new\\a.qpo"},
        {"without the hard disk", "C:\\Windows\\Temp\\forms\\logo.qpo", false, false, -1,
         "C:\\Windows\\Temp\\forms\\new\\a.qpo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put(ITEM_qdmFuncSelectWaterMark, c.watermark ? 1 : 0);
        Put(ITEM_qdmOutputOptionTypeHDD, c.hardDisk ? 1 : 0);
        // Going back to type 0 lets a refused set be recognised: the item must still be 0, not a 7
        // left by an earlier case.
        Put(ITEM_qdmPrnMethod, 0);
        ClearError();
        Rec r(2, 408);
        r.u32(JOB_TYPE, 7).u32(JOB_FLAGS, c.path.empty() ? 0 : 0x40).text(JOB_OVERLAY_PATH, c.path);
        EXPECT_EQ(SetStatus(10, r), c.rc);
        EXPECT_EQ(QUMADrvGetLastError(handle_), c.rc == 0 ? 0 : QUMA_ERR_NOT_NOW);
        EXPECT_EQ(Item(ITEM_qdmPrnMethod), c.rc == 0 ? 7u : 0u);
        EXPECT_EQ(TextOf(ITEM_wdmOvlPath), c.stored);
        // The path has to agree in two places, the session item and the printer's section of the
        // settings INI. After a refusal both must still hold the previous path.
        EXPECT_EQ(Ini(StgGetPrinterSectionName(ctx_), u"OvlPath"), std::u16string(c.stored.begin(), c.stored.end()));
        std::vector<std::string> left;
        // The recursive walk lists folders as well as files, so a "new" folder left over from the
        // probe would show up in the list beside kept.qpo.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(HostPath(folder)))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"kept.qpo"});
        // The refused path lacks two folder levels, "none" and "deeper", whereas the accepted one
        // lacked a single level. This makes sure the failed attempt did not leave the upper folder
        // behind.
        EXPECT_FALSE(HostExists("C/Windows/Temp/none"));
    }
    EXPECT_EQ(ReadHostFile(folder + "/kept.qpo"), "FORM");

    // The last case switched the hard disk off. Both conditions for an overlay job are put back
    // before the stored job is queried.
    Put(ITEM_qdmFuncSelectWaterMark, 0);
    Put(ITEM_qdmOutputOptionTypeHDD, 1);
    Rec got(2, 408);
    ASSERT_EQ(QUMADrvGetStatus(handle_, 10, got.data(), 2), 408);
    EXPECT_EQ(got.u32(JOB_TYPE), 7u);
    EXPECT_EQ(got.text(JOB_OVERLAY_PATH), "C:\\Windows\\Temp\\forms\\new\\a.qpo");
}

TEST_F(JobStatusTest, JobQueryReportsTheFieldsOfItsVersion) {
    Rec set(2, 408);
    // 0x119 is 0x1 + 0x8 + 0x10 + 0x100: user id, owner, document and the longer stored password.
    // These four fields are the ones the module is expected to receive, in the order user id,
    // owner, document, password.
    set.u32(JOB_TYPE, 3)
        .u32(JOB_FLAGS, 0x119)
        .text(JOB_USER_ID, "U7")
        .text(JOB_OWNER, "Owner")
        .text(JOB_DOCUMENT, "Doc")
        .text(JOB_STORED8, "2468024");
    ASSERT_EQ(SetStatus(10, set), 0) << "last error " << QUMADrvGetLastError(handle_);
    EXPECT_EQ(FieldsSet(), (std::vector<std::string>{"4=U7", "2=Owner", "5=Doc", "8=2468024"}));

    for (uint32_t version : {2u, 3u}) {
        SCOPED_TRACE(version);
        Rec got(version, kJobBytes[version]);
        // Fills the record with a pattern behind the 4-byte version number. A field that the query
        // forgot to write would then show 0xEE bytes instead of a harmless-looking zero or empty
        // text.
        std::fill(got.bytes.begin() + 4, got.bytes.end(), 0xEE);
        EXPECT_EQ(Get(10, got.data(), static_cast<int32_t>(version)), static_cast<int>(kJobBytes[version]));
        EXPECT_EQ(got.u32(JOB_TYPE), 3u);
        // Version 2 reports 0x1F9, the nine flags it knows less the two for 4-digit passwords (0x2
        // and 0x4). Version 3 adds 0x7E00 for its further fields, which makes 0x7FF9.
        EXPECT_EQ(got.u32(JOB_FLAGS), version == 2 ? 0x1F9u : 0x7FF9u);
        EXPECT_EQ(got.text(JOB_USER_ID), "U7");
        EXPECT_EQ(got.text(JOB_OWNER), "Owner");
        EXPECT_EQ(got.text(JOB_DOCUMENT), "Doc");
        EXPECT_EQ(got.text(JOB_STORED4), "");  // the 4-digit fields are not reported from version 2
        EXPECT_EQ(got.text(JOB_STORED8), "2468024");
        EXPECT_EQ(got.text(JOB_MERGE_FILE), "");
        if (version == 3) {
            for (ApiRecField f : {JOB_DOC_TYPE8, JOB_DOC_TYPE9, JOB_DOC_TYPE10}) EXPECT_EQ(got.text(f), "Doc");
            for (ApiRecField f : {JOB_STORED_TYPE9, JOB_STORED_TYPE10}) EXPECT_EQ(got.text(f), "2468024");
            EXPECT_EQ(got.u32(JOB_SHARED_DATA), Item(ITEM_qdmSharedPrnData));
        }
    }
    // Sizes for a null record; a version-1 record cannot carry the model's
    // 8-digit passwords, nor can version 0, which asks for version 1's size;
    // version 3 needs level 14.
    EXPECT_EQ(Get(10, nullptr, 2), 408);
    EXPECT_EQ(Get(10, nullptr, 3), 484);
    for (int32_t version : {1, 0}) {
        ClearError();
        EXPECT_EQ(Get(10, nullptr, version), -1);
        EXPECT_EQ(LastError(), QUMA_ERR_VERSION);
    }
    // The same query answered 484 at level 16, so the version error now comes from the level
    // alone. The error is cleared first because the loop above left the same code behind.
    ApiSetCurrentLevel(13);
    ClearError();
    EXPECT_EQ(Get(10, nullptr, 3), -1);
    EXPECT_EQ(LastError(), QUMA_ERR_VERSION);
}

// The sample model's job password takes 8 digits (capability 83 answers 8);
// a model whose password feature takes 4 answers 4. The digit rules of the
// job and hold types and the record versions follow the limit; the saved
// types' password is 4 to 8 digits under either.
class PasswordLimitTest : public JobStatusTest, public ::testing::WithParamInterface<int> {
protected:
    // Runs from SetUp before the session opens. The sample model already answers 8, so the file is
    // changed for the parameter 4 alone.
    void EditModel() override {
        if (GetParam() == 4)
            ReplaceInModel("*QPD_qdmJOBPassword: String\r\n*StringValue: 8 ",
                           "*QPD_qdmJOBPassword: String\r\n*StringValue: 4 ");
    }
};

TEST_P(PasswordLimitTest, DigitRulesFollowTheLimit) {
    const int limit = GetParam();
    // Confirms that the model edit reached the driver. Without it, the limit-4 run could be
    // testing the unedited model, and the failures below would point to the wrong place.
    ASSERT_EQ(ApiAskCaps(ctx_, 83, nullptr, 0), limit);
    struct Case {
        const char* name;
        uint32_t version, type, flags;
        ApiRecField field;
        std::string password;
        // The expected answer under each limit. For example, "12345" in the longer field is
        // refused at limit 4 and accepted at limit 8, while "1234" in a version-1 record goes the
        // other way: at limit 8 that record version is refused whatever its digits are.
        int rc4, rc8;  // under the limits 4 and 8
        uint16_t item;  // where a set password is kept
    } cases[] = {
        {"4 digits in a version-1 record", 1, 1, 0x3, JOB_PASSWORD4, "1234", 0, -1, ITEM_qdmJOBPassword},
        {"4 digits", 2, 1, 0x3, JOB_PASSWORD4, "4321", 0, 0, ITEM_qdmJOBPassword},
        {"4 digits in the longer field", 2, 1, 0x81, JOB_PASSWORD8, "1357", 0, 0, ITEM_qdmJOBPassword},
        {"5 digits", 2, 1, 0x81, JOB_PASSWORD8, "12345", -1, 0, ITEM_qdmJOBPassword},
        {"8 digits", 2, 1, 0x81, JOB_PASSWORD8, "12345678", -1, 0, ITEM_qdmJOBPassword},
        {"hold, 6 digits", 2, 3, 0x100, JOB_STORED8, "123456", -1, 0, ITEM_qdmStoredPassword},
        {"hold, 4 digits", 2, 3, 0x100, JOB_STORED8, "9876", 0, 0, ITEM_qdmStoredPassword},
        {"saved with a password, 8 digits", 3, 9, 0x801, JOB_STORED8, "87654321", 0, 0, ITEM_qdmStoredPassword},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearError();
        // The item is emptied before the call so that the check afterwards can tell a password
        // kept by this set from one left by an earlier case. A refused set must leave it empty.
        SetText(c.item, u"");
        Rec r(c.version, kJobBytes[c.version]);
        r.u32(JOB_TYPE, c.type).u32(JOB_FLAGS, c.flags).text(JOB_USER_ID, "U1").text(c.field, c.password);
        const int rc = limit == 4 ? c.rc4 : c.rc8;
        EXPECT_EQ(SetStatus(10, r), rc);
        EXPECT_EQ(QUMADrvGetLastError(handle_), rc == 0 ? 0 : QUMA_ERR_NOT_NOW);
        EXPECT_EQ(TextOf(c.item), rc == 0 ? c.password : "");
    }

    // A version-1 query carries 4-digit passwords only; version 0 asks for
    // version 1's size and meets the same refusal, writing nothing.
    for (int version : {1, 0}) {
        SCOPED_TRACE(version);
        ClearError();
        // A deliberately small buffer: version 0 asks for a size, so a query that tried to fill
        // 392 bytes would overrun these 8. The pattern must be intact whether the size is answered
        // or the version refused.
        std::vector<uint8_t> sized(8, 0xEE);
        EXPECT_EQ(QUMADrvGetStatus(handle_, 10, version == 0 ? sized.data() : nullptr, version), limit == 4 ? 392 : -1);
        EXPECT_EQ(QUMADrvGetLastError(handle_), limit == 4 ? 0 : QUMA_ERR_VERSION);
        EXPECT_EQ(sized, std::vector<uint8_t>(8, 0xEE));
    }
    if (limit == 4) {
        Rec set(1, 392);
        set.u32(JOB_TYPE, 1).u32(JOB_FLAGS, 0x3).text(JOB_USER_ID, "U1").text(JOB_PASSWORD4, "2468");
        ASSERT_EQ(SetStatus(10, set), 0);
        Rec got(1, 392);
        ASSERT_EQ(QUMADrvGetStatus(handle_, 10, got.data(), 1), 392);
        // 0x7F is the seven flags of a version-1 record, including 0x2 and 0x4. The flags for the
        // longer passwords, 0x80 and 0x100, are missing because this version has no room for them.
        EXPECT_EQ(got.u32(JOB_FLAGS), 0x7Fu);
        EXPECT_EQ(got.text(JOB_PASSWORD4), "2468");
    }
}

// Runs the test on both models, so the two columns of expected answers are each used.
INSTANTIATE_TEST_SUITE_P(Limits, PasswordLimitTest, ::testing::Values(4, 8));

// ---------------------------------------------------------------- status 26: user id

TEST_F(JobStatusTest, UserIdIsAlphanumericAndNeededByTheLockedTypes) {
    // An empty id is fine for a normal job (method 0) but not for methods 1 and 2. Here the method
    // comes from the session and not from the record, unlike in status 10.
    struct Case {
        const char* id;
        uint32_t method;
        int rc;
    } cases[] = {{"abc12", 0, 1}, {"ab-c", 0, -1}, {"", 0, 1}, {"", 1, -1}, {"", 2, -1}, {"Z9", 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + "/" + std::to_string(c.method));
        Configure("");
        Put(ITEM_qdmPrnMethod, c.method);
        Rec r(1, USER_RECORD_BYTES);
        r.text(USER_ID, c.id);
        EXPECT_EQ(Set(26, r), c.rc);
        // The confirmation answers 1 after a refused set too, so it cannot be used to find out
        // whether the id was taken.
        EXPECT_EQ(Confirm(26, r), 1);
        if (c.rc == 1) {
            EXPECT_EQ(FieldsSet(), (std::vector<std::string>{std::string("4=") + c.id}));
            Rec got(1, USER_RECORD_BYTES);
            std::fill(got.bytes.begin() + 4, got.bytes.end(), 0xEE);
            EXPECT_EQ(Get(26, got.data(), 1), static_cast<int>(USER_RECORD_BYTES));
            // The flag tells whether there is an id. For an accepted empty id it is 0 and the text
            // is empty, although the module was still handed "4=".
            EXPECT_EQ(got.u32(USER_FLAGS), c.id[0] != 0 ? 1u : 0u);
            EXPECT_EQ(got.text(USER_ID), c.id);
        } else {
            EXPECT_TRUE(FieldsSet().empty());
        }
    }
    EXPECT_EQ(Get(26, nullptr, 1), static_cast<int>(USER_RECORD_BYTES));
}

// ---------------------------------------------------------------- status 50: printer-data sub-commands

TEST_F(JobStatusTest, UserCodeNeedsAnAdministratorAndOneToEightDigits) {
    struct Case {
        const char* name;
        const char* code;
        bool admin;
        bool moduleAnswers;  // the module answers a direct read of the user-code field
        // The level check comes before the administrator check: at level 12 a caller without
        // administrator rights gets success, yet nothing is stored or handed over. At level 16 the
        // same caller is refused with QUMA_ERR_ADMIN.
        int level;
        int rc;
        int32_t error;
        std::vector<std::string> fields;
        const char* printerData;  // "PWUserCode", null: not written
    } cases[] = {
        {"to the printer data", "12345", true, true, 16, 1, 0, {}, "12345"},
        {"to the module", "12345", true, false, 16, 1, 0, {"1=12345"}, nullptr},
        {"nine digits", "123456789", true, true, 16, -1, 0, {}, nullptr},
        {"empty", "", true, true, 16, -1, 0, {}, nullptr},
        {"a letter", "12a45", true, true, 16, -1, QUMA_ERR_CHARACTERS, {}, nullptr},
        {"no administrator", "12345", false, true, 16, -1, QUMA_ERR_ADMIN, {}, nullptr},
        {"below its level nothing happens", "12345", false, true, 12, 1, 0, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearError();
        // This decides where the code goes. If the module answers a read of field 1, the code is
        // written to the printer data and the module is handed nothing; if it does not, the code
        // goes to the module as field 1 and the printer data stays untouched.
        Configure(c.moduleAnswers ? "[Field1]\r\nValue=1\r\n" : "");
        // Removes the value an earlier case may have written. Otherwise a case that expects
        // nothing to be written would find the old code and fail.
        DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"PWUserCode"));
        PlatSetProfileValue("Administrator", c.admin ? "1" : "0");
        ApiSetCurrentLevel(c.level);
        SetText(ITEM_qdmUserCode, u"");
        Rec r(1, PRINTER_DATA_RECORD_BYTES);
        r.u32(PD_SUBCOMMAND, 246).text(PD_TEXT, c.code);
        EXPECT_EQ(SetStatus(50, r), c.rc == 1 ? 0 : -1);
        if (c.rc < 0) {
            // A refusal for which the handler sets no error of its own, such as nine digits or an
            // empty code, reaches the caller of the export as QUMA_ERR_NOT_NOW.
            EXPECT_EQ(QUMADrvGetLastError(handle_), c.error != 0 ? c.error : QUMA_ERR_NOT_NOW);
        }
        EXPECT_EQ(FieldsSet(), c.fields);
        const Stored stored = Read(u"PWUserCode");
        if (c.printerData == nullptr) {
            EXPECT_NE(stored.rc, static_cast<DWORD>(ERROR_SUCCESS));
        } else {
            // Plain UTF-16 with its terminator, as the job-control module reads it.
            EXPECT_EQ(stored.type, static_cast<DWORD>(REG_SZ));
            std::vector<uint8_t> want;
            // The loop adds the terminator before it stops, so "12345" becomes 12 bytes: five
            // characters of two bytes each and a two-byte zero.
            for (const char* p = c.printerData;; ++p) {
                want.push_back(static_cast<uint8_t>(*p));
                want.push_back(0);
                if (*p == 0) break;
            }
            EXPECT_EQ(stored.bytes, want);
        }
        // The accepted case at level 12 is left out because the code is not taken there, and the
        // item would be compared with a text it was never given.
        if (c.rc == 1 && c.level >= 13) {
            EXPECT_EQ(TextOf(ITEM_qdmUserCode), c.code);
        }
    }
    PlatSetProfileValue("Administrator", "1");
}

TEST_F(JobStatusTest, PrinterDataSubCommandsSetAndReport) {
    // The job binder: passing jobs through is refused while the job-binder
    // application is not installed; the query reports the item and the
    // confirmation compares it.
    Rec binder(1, PRINTER_DATA_RECORD_BYTES);
    binder.u32(PD_SUBCOMMAND, 254).u32(PD_VALUE, 1);
    EXPECT_EQ(Set(50, binder), -1);
    // The set was refused, so the item is put in place directly. That lets the confirmation and
    // the query be tried without installing the application.
    Put(ITEM_qdmJobBinder, 1);
    EXPECT_EQ(Confirm(50, binder), 1);
    Rec got(1, PRINTER_DATA_RECORD_BYTES);
    got.u32(PD_SUBCOMMAND, 254);
    EXPECT_EQ(Get(50, got.data(), 1), 300);
    EXPECT_EQ(got.u32(PD_VALUE), 1u);
    Put(ITEM_qdmJobBinder, 0);
    EXPECT_EQ(Confirm(50, binder), -1);
    ApiSetCurrentLevel(11);
    EXPECT_EQ(Confirm(50, binder), 1);  // not compared below its level
    ApiSetCurrentLevel(16);

    Rec track(1, PRINTER_DATA_RECORD_BYTES);
    // The text has 24 characters and the query gives back 20, so the trailing "DEFG" is cut off
    // without the set being refused.
    track.u32(PD_SUBCOMMAND, 256).text(PD_TEXT, "TRACK-0123456789-ABCDEFG");
    EXPECT_EQ(Set(50, track), 1);
    Rec trackGot(1, PRINTER_DATA_RECORD_BYTES);
    trackGot.u32(PD_SUBCOMMAND, 256);
    EXPECT_EQ(Get(50, trackGot.data(), 1), 300);
    EXPECT_EQ(trackGot.text(PD_TEXT), "TRACK-0123456789-ABC");  // the first 20 bytes

    // Reserved and unknown sub-commands.
    struct Case {
        // The two reserved numbers, 248 and 253, are refused with an error of their own, while
        // numbers without a set action are accepted and leave the error alone. The confirmation
        // answers 1 for both groups.
        uint32_t sub;
        int rc;
        int32_t error;
    } cases[] = {{248, -1, QUMA_ERR_SUBCODE}, {253, -1, QUMA_ERR_SUBCODE}, {255, 1, 0}, {0, 1, 0}, {9999, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sub);
        ClearError();
        Rec r(1, PRINTER_DATA_RECORD_BYTES);
        r.u32(PD_SUBCOMMAND, c.sub).u32(PD_VALUE, 7);
        EXPECT_EQ(Set(50, r), c.rc);
        EXPECT_EQ(LastError(), c.error);
        EXPECT_EQ(Confirm(50, r), 1);
    }

    // Versions: the driver's from the model, the core's from its marker.
    Rec versions(1, PRINTER_DATA_RECORD_BYTES);
    // The pattern starts at 8, behind the version and the sub-command, which the query needs. A
    // version text written without its terminator would run on into the 0xEE bytes and fail the
    // comparison.
    std::fill(versions.bytes.begin() + 8, versions.bytes.end(), 0xEE);
    versions.u32(PD_SUBCOMMAND, 0);
    EXPECT_EQ(Get(50, versions.data(), 1), 300);
    EXPECT_EQ(versions.text(PD_TEXT), "6.647");
    EXPECT_FALSE(versions.text(PD_VERSION_TEXT).empty());
    // Strictly smaller than the field, so that the terminator has its place inside it.
    EXPECT_LT(versions.text(PD_VERSION_TEXT).size(), PD_VERSION_TEXT.size);

    // The stamp copy cannot be asked; function states follow their items.
    ClearError();
    Rec stamp(1, PRINTER_DATA_RECORD_BYTES);
    stamp.u32(PD_SUBCOMMAND, 247);
    EXPECT_EQ(Get(50, stamp.data(), 1), -1);
    EXPECT_EQ(LastError(), QUMA_ERR_QUERY_SUBCODE);
    // Below the sub-command's level the same query is not refused; it answers the plain record
    // size. A null record gets the size as well, since there is no sub-command to look at.
    ApiSetCurrentLevel(11);
    EXPECT_EQ(Get(50, stamp.data(), 1), 300);
    EXPECT_EQ(Get(50, nullptr, 1), 300);
}

TEST_F(JobStatusTest, JobBinderIsSetAndAskedThroughTheExports) {
    // The model knows the binder off and on; passing jobs through to the
    // job-binder application needs the application.
    struct Case {
        const char* name;
        uint32_t value;
        bool installed;
        int level;
        int rc;
        // The item's value after the call, which carries over to the next case. The refused value
        // 2 and the call below the level both leave the 1 set before them, and the last case then
        // shows that switching off works without the application.
        uint32_t after;
    } cases[] = {
        {"on without the application", 1, false, 16, -1, 0},
        {"on", 1, true, 16, 0, 1},
        {"a state the model does not know", 2, true, 16, -1, 1},
        {"below the sub-command's level", 0, true, 11, 0, 1},
        {"off without the application", 0, false, 16, 0, 0},
    };
    // The application is installed as its installer records it; every merge
    // asks the registry again.
    const WCHAR kBinderKey[] = u"Software\\VORNE\\Dalvorniket\\JobBinder";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearError();
        // Starting without the key means a case has the application installed because it created
        // the key itself, not because an earlier one did.
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kBinderKey);
        if (c.installed) {
            HKEY key = nullptr;
            ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kBinderKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                      nullptr),
                      ERROR_SUCCESS);
            const DWORD count = 1;
            ASSERT_EQ(RegSetValueExW(key, u"INSTALL_COUNT", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count),
                                     sizeof count),
                      ERROR_SUCCESS);
            RegCloseKey(key);
        }
        // The item has to say the same as the registry. If just the item were set, the next merge
        // would ask the registry again and could overwrite it with the opposite answer.
        Put(ITEM_qdmJBInstalled, c.installed ? 1 : 0);
        ApiSetCurrentLevel(c.level);
        Rec r(1, PRINTER_DATA_RECORD_BYTES);
        r.u32(PD_SUBCOMMAND, 254).u32(PD_VALUE, c.value);
        EXPECT_EQ(SetStatus(50, r), c.rc);
        EXPECT_EQ(QUMADrvGetLastError(handle_), c.rc == 0 ? 0 : QUMA_ERR_NOT_NOW);
        EXPECT_EQ(Item(ITEM_qdmJobBinder), c.after);
        Rec got(1, PRINTER_DATA_RECORD_BYTES);
        // A value the item cannot have here. If it comes back unchanged, the query wrote nothing,
        // which is what is expected below level 12; a real 0 or 1 would not show this.
        got.u32(PD_SUBCOMMAND, 254).u32(PD_VALUE, 0xDEADBEEF);
        EXPECT_EQ(QUMADrvGetStatus(handle_, 50, got.data(), 1), 300);
        EXPECT_EQ(got.u32(PD_VALUE), c.level >= 12 ? c.after : 0xDEADBEEF);  // nothing reported below the level
    }
}

TEST_F(JobStatusTest, AllowedNamesQueryNeverFollowsTheCallersReference) {
    // The value at 28 is a 32-bit field: a 64-bit caller's buffer cannot be
    // named there. Sizing answers 0 bytes; a fill writes nothing anywhere.
    struct Case {
        // Request 0 asks for the size and gets 0 in the reference field. Request 1 asks for the
        // names: a non-zero reference is accepted but left as it is, a zero one is refused.
        // Request 2 is refused and its reference is kept.
        uint32_t request, reference;
        int rc;
        uint32_t referenceAfter;
    } cases[] = {
        {0, 0xDEADBEEF, 300, 0},
        {1, 0xDEADBEEF, 300, 0xDEADBEEF},  // an address that would crash if followed
        {1, 0, -1, 0},
        {2, 0x1000, -1, 0x1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        ClearError();
        Rec r(1, PRINTER_DATA_RECORD_BYTES);
        std::fill(r.bytes.begin() + 4, r.bytes.end(), 0xA5);
        r.u32(PD_SUBCOMMAND, 248).u32(PD_VALUE, c.request).u32(PD_BUFFER_REF, c.reference);
        // The copy is taken after the three request fields are written, so a later difference can
        // come from the query alone.
        const std::vector<uint8_t> before = r.bytes;
        EXPECT_EQ(Get(50, r.data(), 1), c.rc);
        EXPECT_EQ(r.u32(PD_BUFFER_REF), c.referenceAfter);
        if (c.rc < 0) {
            EXPECT_EQ(LastError(), QUMA_ERR_NOT_NOW);
        }
        // Compares the record outside the reference field, bytes 28 to 31, which has its own
        // expected value above. The loop stops at the first difference, as one overwritten stretch
        // would otherwise report a failure for each byte.
        for (size_t i = 0; i < before.size(); ++i)
            if (i < PD_BUFFER_REF.offset || i >= ApiRecEnd(PD_BUFFER_REF)) {
                ASSERT_EQ(r.bytes[i], before[i]) << i;
            }
    }
}

// ---------------------------------------------------------------- statuses 59 and 60: authentication

TEST_F(JobStatusTest, AuthenticationTextsAreCheckedAndHandedOver) {
    // Status 59 is refused altogether while authentication is off, as the end of this test shows.
    // Without this line the cases would be refused for the wrong reason.
    Put(ITEM_qdmPrnFuncAuthenticationMode, 1);
    struct Case {
        const char* name;
        std::string user, password;
        int level;
        int rc;
        // A character that cannot be taken sets QUMA_ERR_CHARACTERS, while an empty user name or a
        // text over the model's length is refused with the error left at 0. The colon is refused
        // in the user name but allowed in the password.
        int32_t error;
    } cases[] = {
        {"plain", "user.name", "pass word!", 16, 1, 0},
        {"empty password", "user", "", 16, 1, 0},
        {"empty user", "", "pw", 16, -1, 0},
        {"quote in the user name", "us\"er", "pw", 16, -1, QUMA_ERR_CHARACTERS},
        {"colon in the user name", "do:main", "pw", 16, -1, QUMA_ERR_CHARACTERS},
        {"colon in the password", "user", "a:b", 16, 1, 0},
        {"8-bit character in the password", "user", "p\xE9", 16, -1, QUMA_ERR_CHARACTERS},
        {"control character", "us\ter", "pw", 16, -1, QUMA_ERR_CHARACTERS},
        {"user name at the model's length", std::string(128, 'u'), "pw", 16, 1, 0},
        {"user name over the model's length", std::string(129, 'u'), "pw", 16, -1, 0},
        {"password at the model's length", "user", std::string(32, 'p'), 16, 1, 0},
        {"password over the model's length", "user", std::string(33, 'p'), 16, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Configure("");
        ClearError();
        ApiSetCurrentLevel(c.level);
        Rec r(1, AUTH_RECORD_BYTES);
        r.text(AUTH_USER_NAME, c.user).text(AUTH_PASSWORD, c.password);
        EXPECT_EQ(Set(59, r), c.rc);
        EXPECT_EQ(LastError(), c.error);
        EXPECT_EQ(Confirm(59, r), 1);
        if (c.rc == 1)
            EXPECT_EQ(FieldsSet(), (std::vector<std::string>{"9=" + c.user, "10=" + c.password}));
        else
            EXPECT_TRUE(FieldsSet().empty());
    }
    // At level 12 exactly the secure mode needs a password.
    Put(ITEM_qdmPrnFuncAuthenticationSecureMode, 1);
    // The record has a user name and an empty password. It is refused at level 12 and accepted at
    // 13 with nothing else changed, so the level makes the difference.
    Rec r(1, AUTH_RECORD_BYTES);
    r.text(AUTH_USER_NAME, "user");
    ApiSetCurrentLevel(12);
    EXPECT_EQ(Set(59, r), -1);
    ApiSetCurrentLevel(13);
    EXPECT_EQ(Set(59, r), 1);
    // Without authentication nothing is taken.
    Put(ITEM_qdmPrnFuncAuthenticationMode, 0);
    EXPECT_EQ(Set(59, r), -1);
}

TEST_F(JobStatusTest, NetworkKeyModesNeedAnAdministratorAndWriteThePrinterData) {
    struct Case {
        const char* name;
        uint32_t mode;
        std::string key;
        bool admin;
        int rc;  // the export's answer
        int32_t error;
        // The mode splits into two switches: 0 gives 0 and 0, 1 gives 1 and 0, 2 gives 1 and 1. A
        // refused call must write neither of them, which shows as 9 and 9.
        uint32_t authMode, secureMode;  // printer data after the call; 9: absent
        std::vector<std::string> fields;
    } cases[] = {
        {"no administrator", 2, "key", false, -1, QUMA_ERR_ADMIN, 9, 9, {}},
        {"no administrator, mode 0", 0, "", false, -1, QUMA_ERR_ADMIN, 9, 9, {}},
        {"mode 3", 3, "", true, -1, QUMA_ERR_NOT_NOW, 9, 9, {}},
        {"key of 33 bytes", 2, std::string(33, 'k'), true, -1, QUMA_ERR_NOT_NOW, 9, 9, {}},
        {"key with DEL", 2, "ke\x7Fy", true, -1, QUMA_ERR_CHARACTERS, 9, 9, {}},
        {"key with an 8-bit character", 2, "k\xA4y", true, -1, QUMA_ERR_CHARACTERS, 9, 9, {}},
        {"secure mode", 2, std::string(32, 'K'), true, 0, 0, 1, 1, {"11=" + std::string(32, 'K')}},
        {"on", 1, "ignored", true, 0, 0, 1, 0, {}},
        {"off", 0, "", true, 0, 0, 0, 0, {}},
    };
    // Turns a printer-data value into a number that is easy to compare: 9 when it is absent, 99
    // when it is not exactly 4 bytes long, otherwise its first byte. The first byte is enough
    // because the switches are 0 or 1 and stored low byte first.
    auto stored = [this](const WCHAR* name) {
        const Stored s = Read(name);
        return s.rc != ERROR_SUCCESS ? 9u : s.bytes.size() == 4 ? static_cast<uint32_t>(s.bytes[0]) : 99u;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Configure("");
        PlatSetProfileValue("Administrator", c.admin ? "1" : "0");
        // Both values are deleted before each call. What a successful case wrote would otherwise
        // hide whether the next one wrote anything.
        for (const WCHAR* name : {u"AuthenticationMode", u"AuthenticationSecureMode"})
            DeletePrinterDataW(printer_, const_cast<LPWSTR>(name));
        Rec r(1, KEY_RECORD_BYTES);
        r.u32(KEY_MODE, c.mode).text(KEY_TEXT, c.key);
        EXPECT_EQ(SetStatus(60, r), c.rc) << "last error " << QUMADrvGetLastError(handle_);
        if (c.rc < 0) {
            EXPECT_EQ(QUMADrvGetLastError(handle_), c.error);
        }
        EXPECT_EQ(stored(u"AuthenticationMode"), c.authMode);
        EXPECT_EQ(stored(u"AuthenticationSecureMode"), c.secureMode);
        // The key reaches the module as field 11 in mode 2 alone. Mode 1 is sent with the text
        // "ignored", and the module is handed nothing.
        EXPECT_EQ(FieldsSet(), c.fields);
        if (c.rc == 0) {
            // The queries of both statuses report the mode.
            Rec key(1, KEY_RECORD_BYTES), auth(1, AUTH_RECORD_BYTES);
            EXPECT_EQ(Get(60, key.data(), 1), static_cast<int>(KEY_RECORD_BYTES));
            EXPECT_EQ(Get(59, auth.data(), 1), static_cast<int>(AUTH_RECORD_BYTES));
            EXPECT_EQ(key.u32(KEY_MODE), c.mode);
            EXPECT_EQ(auth.u32(AUTH_MODE), c.mode);
            EXPECT_EQ(Confirm(60, r), 1);
        }
    }
    PlatSetProfileValue("Administrator", "1");
    // The confirmation wants both switches as the mode sets them.
    Rec off(1, KEY_RECORD_BYTES);
    // With the mode off, a secure switch that is still on is enough to fail the confirmation; it
    // passes once both are 0.
    Put(ITEM_qdmPrnFuncAuthenticationMode, 0);
    Put(ITEM_qdmPrnFuncAuthenticationSecureMode, 1);
    EXPECT_EQ(Confirm(60, off), -1);
    Put(ITEM_qdmPrnFuncAuthenticationSecureMode, 0);
    EXPECT_EQ(Confirm(60, off), 1);
    EXPECT_EQ(Get(59, nullptr, 1), 524);
    EXPECT_EQ(Get(60, nullptr, 1), 44);
}

TEST_F(JobStatusTest, NetworkKeyModeSetsItsSwitchesBackWhenThePrinterDataRefuses) {
    // Setting a mode takes two writes to the printer data. Failing the first and then the second
    // covers both a change that never started and one that is half done.
    for (DWORD failing : {1u, 2u}) {
        SCOPED_TRACE(failing);
        // The starting point is authentication on, secure mode off, in the session as well as in
        // the printer data. The call then asks for mode 0, so the first switch really has to
        // change and a missing step back would be seen.
        Put(ITEM_qdmPrnFuncAuthenticationMode, 1);
        Put(ITEM_qdmPrnFuncAuthenticationSecureMode, 0);
        const uint32_t on = 1;
        Write(u"AuthenticationMode", REG_BINARY, &on, 4);
        ClearError();
        Rec r(1, KEY_RECORD_BYTES);
        r.u32(KEY_MODE, 0);
        PlatInjectFault(PLAT_FAULT_SET_PRINTER_DATA, failing, ERROR_ACCESS_DENIED, FALSE);
        EXPECT_EQ(Set(60, r), -1);
        // The fault is removed before the checks so that it cannot affect later printer-data calls
        // or the next round.
        PlatClearFaults();
        EXPECT_EQ(LastError(), QUMA_ERR_PRINTER);
        EXPECT_EQ(Item(ITEM_qdmPrnFuncAuthenticationMode), 1u);
        EXPECT_EQ(Item(ITEM_qdmPrnFuncAuthenticationSecureMode), 0u);
        // The first switch is written back when the second write failed.
        EXPECT_EQ(Data(u"AuthenticationMode"), (std::vector<uint8_t>{1, 0, 0, 0}));
    }
}

// ---------------------------------------------------------------- secrets

TEST_F(JobStatusTest, SecretsReachNoFileInClear) {
    // Passwords, the authentication password, the network key and a user
    // code handed to the module: none of them may land in the settings INI,
    // printer data or any other file of the machine.
    Put(ITEM_qdmPrnFuncAuthenticationMode, 1);
    Rec job(2, 408);
    job.u32(JOB_TYPE, 1).u32(JOB_FLAGS, 0x81).text(JOB_USER_ID, "U1").text(JOB_PASSWORD8, "73914682");
    // The sets in this test are asserted, not just expected. A secret that was refused would be
    // found in no file, and the search at the end would pass without having shown anything.
    ASSERT_EQ(SetStatus(10, job), 0) << "last error " << QUMADrvGetLastError(handle_);
    Rec hold(2, 408);
    hold.u32(JOB_TYPE, 3).u32(JOB_FLAGS, 0x100).text(JOB_STORED8, "55190327");
    ASSERT_EQ(SetStatus(10, hold), 0) << "last error " << QUMADrvGetLastError(handle_);
    Rec saved(3, 484);
    saved.u32(JOB_TYPE, 10).u32(JOB_FLAGS, 0x2001).text(JOB_USER_ID, "U1").text(JOB_STORED8, "31857264");
    ASSERT_EQ(SetStatus(10, saved), 0) << "last error " << QUMADrvGetLastError(handle_);
    Rec auth(1, AUTH_RECORD_BYTES);
    auth.text(AUTH_USER_NAME, "user").text(AUTH_PASSWORD, "Pw-Qx7Zr0");
    ASSERT_EQ(SetStatus(59, auth), 0) << "last error " << QUMADrvGetLastError(handle_);
    Rec key(1, KEY_RECORD_BYTES);
    key.u32(KEY_MODE, 2).text(KEY_TEXT, "NetKey-J4w9");
    ASSERT_EQ(SetStatus(60, key), 0) << "last error " << QUMADrvGetLastError(handle_);
    Rec code(1, PRINTER_DATA_RECORD_BYTES);
    // The double is configured without an answer for field 1, so the code goes to the module. With
    // such an answer it would be written to the printer data as plain UTF-16, and the search below
    // would find it.
    code.u32(PD_SUBCOMMAND, 246).text(PD_TEXT, "80417");
    ASSERT_EQ(SetStatus(50, code), 0) << "last error " << QUMADrvGetLastError(handle_);
    // The session is closed before the search, so that anything written on closing is on disk by
    // then. The handle and the context must not be used after this.
    QUMADrvDisable(handle_);
    sessions_.clear();
    for (const char* secret : {"73914682", "55190327", "31857264", "Pw-Qx7Zr0", "NetKey-J4w9", "80417"}) {
        SCOPED_TRACE(secret);
        // Comparing with an empty list, instead of just testing for emptiness, makes a failure
        // print the paths of the files that hold the secret.
        EXPECT_EQ(FilesHolding(root_, secret), std::vector<std::string>{});
    }
}

// ---------------------------------------------------------------- set, then get through the exports

TEST_F(JobStatusTest, SetThenGetThroughTheExportsGivesTheRecordBack) {
    // One entry serves for both numbers and texts. An empty text in a 4-byte field means the
    // number counts; an empty text in a field of another size is a real empty text, as with the
    // network key that is not read back.
    struct Field {
        ApiRecField field;
        std::string text;  // empty: the u32 below
        uint32_t value;
    };
    struct Case {
        // The cases share one session, so their order matters: the authentication texts expect
        // mode 2 from their query because the case before them switched secure authentication on.
        // They also could not be set at all without it.
        const char* name;
        uint32_t id, version, bytes;
        std::vector<Field> set;   // the record set
        std::vector<Field> want;  // what the query gives back (the differences the queries name)
    } cases[] = {
        {"held job",
         10,
         2,
         408,
         {{JOB_TYPE, "", 3}, {JOB_FLAGS, "", 0x119}, {JOB_USER_ID, "U7", 0}, {JOB_OWNER, "Owner", 0},
          {JOB_DOCUMENT, "Doc", 0}, {JOB_STORED8, "2468024", 0}},
         {{JOB_TYPE, "", 3}, {JOB_FLAGS, "", 0x1F9}, {JOB_USER_ID, "U7", 0}, {JOB_OWNER, "Owner", 0},
          {JOB_DOCUMENT, "Doc", 0}, {JOB_STORED8, "2468024", 0}}},
        {"proof job", 10, 3, 484,
         {{JOB_TYPE, "", 1}, {JOB_FLAGS, "", 0x81}, {JOB_USER_ID, "U8", 0}, {JOB_PASSWORD8, "13572468", 0}},
         {{JOB_TYPE, "", 1}, {JOB_FLAGS, "", 0x7FF9}, {JOB_USER_ID, "U8", 0}, {JOB_PASSWORD8, "13572468", 0}}},
        {"user id", 26, 1, USER_RECORD_BYTES, {{USER_ID, "AB12", 0}}, {{USER_FLAGS, "", 1}, {USER_ID, "AB12", 0}}},
        {"tracking id", 50, 1, PRINTER_DATA_RECORD_BYTES, {{PD_SUBCOMMAND, "", 256}, {PD_TEXT, "T-0042", 0}},
         {{PD_TEXT, "T-0042", 0}}},
        {"authentication on", 60, 1, KEY_RECORD_BYTES, {{KEY_MODE, "", 1}}, {{KEY_MODE, "", 1}}},
        {"secure authentication", 60, 1, KEY_RECORD_BYTES, {{KEY_MODE, "", 2}, {KEY_TEXT, "k3y", 0}},
         {{KEY_MODE, "", 2}, {KEY_TEXT, "", 0}}},  // the key is not read back
        {"authentication texts", 59, 1, AUTH_RECORD_BYTES, {{AUTH_USER_NAME, "user", 0}, {AUTH_PASSWORD, "pw", 0}},
         {{AUTH_MODE, "", 2}, {AUTH_USER_NAME, "", 0}}},  // the mode only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rec set(c.version, c.bytes);
        for (const Field& f : c.set) {
            if (f.text.empty() && f.field.size == 4) set.u32(f.field, f.value);
            else set.text(f.field, f.text);
        }
        ASSERT_EQ(SetStatus(c.id, set), 0) << "last error " << QUMADrvGetLastError(handle_);
        Rec got(c.version, c.bytes);
        // For status 50 the sub-command is an input of the query as well, so it has to be in the
        // record beforehand. 256 fits because the tracking id is the one status-50 case in this
        // table.
        if (c.id == 50) got.u32(PD_SUBCOMMAND, 256);
        EXPECT_EQ(QUMADrvGetStatus(handle_, static_cast<int>(c.id), got.data(), static_cast<int>(c.version)),
                  static_cast<int>(c.bytes));
        EXPECT_EQ(got.u32(REC_VERSION), c.version);
        for (const Field& f : c.want) {
            if (f.text.empty() && f.field.size == 4) EXPECT_EQ(got.u32(f.field), f.value) << f.field.offset;
            else EXPECT_EQ(got.text(f.field), f.text) << f.field.offset;
        }
    }
    // Sizes for a null record.
    for (const auto& [id, version, bytes] : {std::tuple{10, 1, -1}, std::tuple{10, 2, 408}, std::tuple{10, 3, 484},
                                             std::tuple{26, 1, 392}, std::tuple{50, 1, 300}, std::tuple{59, 1, 524},
                                             std::tuple{60, 1, 44}}) {
        // Makes a single number of both values for the failure message: status 10 with version 2
        // shows as 102.
        SCOPED_TRACE(id * 10 + version);
        EXPECT_EQ(QUMADrvGetStatus(handle_, id, nullptr, version), bytes);
    }
}

TEST_F(JobStatusTest, StampCopyStoresTheInterfaceStampAndKeepsTheContextsOwn) {
    // One stored text stamp, "DRAFT"; the context's own stamp text is "MINE".
    Put(ITEM_qdmWmKind, 1);
    // The text is saved as a stamp and then replaced in the context. The two different texts tell
    // later whether the stored stamp or the context's own is being looked at.
    SetText(ITEM_wdmWmChar, u"DRAFT");
    ASSERT_TRUE(StgSaveStamp(ctx_, 0));
    SetText(ITEM_wdmWmChar, u"MINE");
    std::vector<uint32_t> stamps(8);
    // The list is cut to the number of stamps answered. A negative answer counts as 0: converted
    // to size_t as it is, it would ask for an enormous vector instead of letting the next check
    // fail plainly.
    stamps.resize(static_cast<size_t>(std::max(ApiAskCaps(ctx_, 32, stamps.data(), 8), 0)));
    ASSERT_NE(std::find(stamps.begin(), stamps.end(), 1u), stamps.end());
    struct Case {
        // 256 is the interface stamp, the target of the copy, and is refused as a source. 0 and
        // the unknown 9999 are refused too; stamp 1, the stored "DRAFT", is the one that can be
        // copied.
        uint32_t stamp;
        int rc;
    } cases[] = {{256, -1}, {9999, -1}, {0, -1}, {1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stamp);
        const uint32_t id = Item(ITEM_qdmWmID);
        Rec r(1, PRINTER_DATA_RECORD_BYTES);
        r.u32(PD_SUBCOMMAND, 247).u32(PD_VALUE, c.stamp);
        EXPECT_EQ(SetStatus(50, r), c.rc);
        // The copy must leave the context's stamp id and text as they were, whether it succeeded
        // or was refused.
        EXPECT_EQ(Item(ITEM_qdmWmID), id);
        EXPECT_EQ(TextOf(ITEM_wdmWmChar), "MINE");
    }
    // Loading the interface stamp replaces the context's own text, so this comes after the checks
    // for "MINE". Finding "DRAFT" shows that the stored stamp was copied and not the one the
    // context held.
    ASSERT_TRUE(StgLoadStamp(ctx_, 256));
    EXPECT_EQ(TextOf(ITEM_wdmWmChar), "DRAFT");
}
