// The job-control binding against the job-control module double (installed
// as VOVAZ64.DLL in the sample driver's directory): loading and version
// negotiation, the operations, reading, writing and clearing the job fields,
// the credential flag, and the read without a context.

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/mdl_query.h"
#include "option/option.h"
#include "plat_test.h"
#include "sample_printer_fixture.h"
#include "settings/settings.h"
#include "settings/stg_job_control.h"
#include "settings/stg_plugins.h"
#include "windows.h"

namespace {

// Host view of the same file that the tests delete as
// C:\Windows\System32\spool\drivers\x64\3\VOVAZ64.DLL. The two spellings have to change together,
// or a case that expects no module would still find one.
const char kModuleHostPath[] = "C/Windows/System32/spool/drivers/x64/3/VOVAZ64.DLL";

// Turns UTF-16 text into a byte string so that it can be compared with plain literals and printed
// on failure. Each code unit from 0x80 up becomes one '?', so a surrogate pair gives two and
// different non-ASCII texts of equal length look the same.
std::string narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// Fixture that runs the binding against a replaceable module. A test copies a built library into
// the driver directory, scripts its answers through an ini file, calls the binding, and then
// compares the item values and the module's own call log. The log is the evidence for call order,
// buffer sizes and whether the module was reached at all.
class StgJobControl : public SamplePrinterTest {
protected:
    // Job-control records are released before the base teardown, while the context pointers in
    // contexts_ can still be passed on. A test may already have released its own context: a second
    // release finds nothing and still returns 1.
    void TearDown() override {
        for (DriverContext* ctx : contexts_) StgReleaseJobControl(ctx);
        SamplePrinterTest::TearDown();
    }

    // Copies a built library byte for byte to the place where the driver looks for VOVAZ64.DLL.
    // The default is the job-control double; another library can be given to test a module that
    // lacks the expected exports. ASSERT_TRUE leaves only this helper, so the calling test goes on
    // after a recorded failure.
    void InstallModule(const char* built = "modules/jobcontrol/qumajobcontrol.so") const {
        std::ifstream in(std::string(QUMA_BUILD_DIR) + "/" + built, std::ios::binary);
        ASSERT_TRUE(in) << built << " is not built";
        WriteHostFile(kModuleHostPath, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    // The double's answers; the log goes to C:\Windows\Temp\jobctl.log.
    void Configure(const std::string& sections) const {
        // The whole ini is replaced, so answers from an earlier call do not carry over; a test has
        // to pass every section it needs each time.
        WriteHostFile("C/VOVAZ64.ini", "[Log]\r\nPath=C:\\Windows\\Temp\\jobctl.log\r\n" + sections);
        // Emptying the log makes later expectations cover only the calls made since this point. It
        // also means there is a file to read when the module is missing and writes nothing.
        WriteHostFile("C/Windows/Temp/jobctl.log", "");
    }
    // Returns the log one entry per line. A trailing carriage return is removed, so entries
    // compare equal whether the log ends its lines with CRLF or LF.
    std::vector<std::string> Log() const {
        std::vector<std::string> lines;
        std::istringstream in(ReadHostFile("C/Windows/Temp/jobctl.log"));
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }
    // The match is a plain prefix, so the caller's spacing matters: "set " with its blank picks
    // the field writes and leaves out the "setmode" lines.
    std::vector<std::string> LogLinesStarting(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& line : Log())
            if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
        return out;
    }

    static void SetText(DriverContext* ctx, uint16_t id, const WCHAR* text) {
        OptSetItemText(ctx, OptFindItem(ctx, id), text);
    }
    static std::string TextOf(const DriverContext* ctx, uint16_t id) { return narrow(Text(ctx, id)); }
};

using Lines = std::vector<std::string>;

// Breaks the start-up at each stage in turn: finding the file, finding its exports, agreeing on a
// version, getting the interface, and opening the connection. Each row checks the returned code,
// how far the log got, and that no module, connection or loaded library is left behind.
TEST_F(StgJobControl, LoadAndOpenFailuresChangeNothing) {
    struct Case {
        const char* what;
        const char* built;     // the file installed as VOVAZ64.DLL; null: none
        const char* sections;  // the double's answers
        uint32_t operation;
        DWORD rc;
        // True only for the read-once row whose open is refused. The same refusal on write once or
        // read all leaves both items alone, and so does a read once that fails before the open.
        bool userCodeItemsCleared;
        Lines log;
    };
    // There is no "close" entry because no connection came into being, but the interface had been
    // obtained and must still be disposed. An open that reports success with handle 0 is expected
    // to end the same way.
    const Lines openRefused = {"getinterface 517", "open P1", "dispose"};
    // Codes set in the ini must come back unchanged, such as 1234 from the version request and 5
    // from the open. The other codes come from the binding itself. Rows that never obtain an
    // interface expect no "dispose" in the log, while the row without an open slot does.
    const Case cases[] = {
        {"module missing", nullptr, "", JOB_OP_READ_ONCE, ERROR_MOD_NOT_FOUND, false, {}},
        {"module without the exports", "modules/testdouble/qumatestdouble.so", "", JOB_OP_READ_ONCE,
         ERROR_PROC_NOT_FOUND, false, {}},
        {"version refused", "modules/jobcontrol/qumajobcontrol.so", "[Interface]\r\nAccept=500\r\nRefuse=1234\r\n",
         JOB_OP_READ_ONCE, 1234, false, {"getinterface 517"}},
        {"null interface", "modules/jobcontrol/qumajobcontrol.so", "[Interface]\r\nNullInterface=1\r\n",
         JOB_OP_OPEN, ERROR_NOT_SUPPORTED, false, {"getinterface 517"}},
        {"open refused, read once", "modules/jobcontrol/qumajobcontrol.so", "[Open]\r\nResult=5\r\n",
         JOB_OP_READ_ONCE, 5, true, openRefused},
        {"open refused, write once", "modules/jobcontrol/qumajobcontrol.so", "[Open]\r\nResult=5\r\n",
         JOB_OP_WRITE_ONCE, 5, false, openRefused},
        {"open refused, read all", "modules/jobcontrol/qumajobcontrol.so", "[Open]\r\nResult=5\r\n",
         JOB_OP_OPEN_READ_ALL, 5, false, openRefused},
        {"open without a connection handle", "modules/jobcontrol/qumajobcontrol.so", "[Open]\r\nHandle=0\r\n",
         JOB_OP_OPEN, ERROR_INVALID_HANDLE, false, openRefused},
        {"no open slot", "modules/jobcontrol/qumajobcontrol.so", "[Interface]\r\nNullSlot=0\r\n", JOB_OP_OPEN,
         ERROR_PROC_NOT_FOUND, false, {"getinterface 517", "dispose"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the copy installed by the preceding row, so that a row with a null library
        // really runs without a module.
        DeleteFileW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\VOVAZ64.DLL");
        if (c.built != nullptr) InstallModule(c.built);
        Configure(c.sections);
        DriverContext* ctx = Context();
        ASSERT_NE(ctx, nullptr);
        // Known starting values make a change visible: the text must survive every row, while the
        // two flags go from 1 to 0 only where the row says so.
        SetText(ctx, ITEM_qdmUserCode, u"KEEP");
        OptSetItemValue(ctx, ITEM_qdmUserCodeGet, 1);
        OptSetItemValue(ctx, ITEM_qdmUserCodeDLL, 1);

        // Mask bits follow the order of the field table, so 0x1 selects its first entry, field 1,
        // the user code.
        EXPECT_EQ(StgJobControlDispatch(ctx, c.operation, 0x1), c.rc);
        EXPECT_EQ(TextOf(ctx, ITEM_qdmUserCode), "KEEP");
        EXPECT_EQ(Value(ctx, ITEM_qdmUserCodeGet), c.userCodeItemsCleared ? 0 : 1);
        EXPECT_EQ(Value(ctx, ITEM_qdmUserCodeDLL), c.userCodeItemsCleared ? 0 : 1);
        EXPECT_EQ(Log(), c.log);
        // A record is handed out even after a failed load, so a non-null record does not mean that
        // a module is present; its module and connection members tell that.
        JobControlModule* rec = StgGetJobControlModule(ctx);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->module, nullptr);
        EXPECT_EQ(rec->connection, 0u);
        EXPECT_EQ(GetModuleHandleW(u"VOVAZ64.DLL"), nullptr);
    }
}

TEST_F(StgJobControl, ReadAllKeepsTheConnectionUntilClosed) {
    InstallModule();
    Configure(
        "[Field1]\r\nValue=UC1\r\n[Field2]\r\nValue=Owner\r\n[Field3]\r\nValue=jp\r\n[Field4]\r\nValue=uid\r\n"
        "[Field5]\r\nValue=Doc\r\n[Field6]\r\nValue=0123\r\n[Field7]\r\nValue=4\r\n[Field8]\r\nValue=sp\r\n"
        "[Field9]\r\nValue=auth user\r\n[Field10]\r\nValue=auth pw\r\n[Field11]\r\nValue=key\r\n");
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    OptSetItemValue(ctx, ITEM_qdmUserCodeGet, 1);
    OptSetItemValue(ctx, ITEM_qdmUserCodeDLL, 1);

    // The mask is 0 and all eleven readable fields are still expected, so this operation does not
    // depend on the mask.
    EXPECT_EQ(StgJobControlDispatch(ctx, JOB_OP_OPEN_READ_ALL, 0), 0u);
    const std::pair<uint16_t, const char*> texts[] = {
        {ITEM_qdmUserCode, "UC1"},       {ITEM_qdmOwnerName, "Owner"},
        {ITEM_qdmJOBPassword, "jp"},     {ITEM_qdmUserID, "uid"},
        {ITEM_qdmDocumentName, "Doc"},   {ITEM_qdmTelNo, "0123"},
        {ITEM_qdmStoredPassword, "sp"},  {ITEM_wdmAuthenticationUserName, "auth user"},
        {ITEM_wdmAuthenticationPassword, "auth pw"}, {ITEM_wdmAuthenticationNetworkKey, "key"},
    };
    for (const auto& [item, text] : texts) {
        SCOPED_TRACE(item);
        EXPECT_EQ(TextOf(ctx, item), text);
    }
    EXPECT_EQ(Value(ctx, ITEM_qdmTelLine), 4);
    // Both flags were set to 1 above; a successful read of the user code has to clear them.
    EXPECT_EQ(Value(ctx, ITEM_qdmUserCodeGet), 0);
    EXPECT_EQ(Value(ctx, ITEM_qdmUserCodeDLL), 0);
    // Fields in table order; the write-only fields are never asked for.
    EXPECT_EQ(LogLinesStarting("query"), (Lines{"query 1", "query 2", "query 3", "query 4", "query 5", "query 6",
                                                 "query 7", "query 8", "query 9", "query 10", "query 11"}));
    EXPECT_TRUE(LogLinesStarting("close").empty());
    EXPECT_NE(GetModuleHandleW(u"VOVAZ64.DLL"), nullptr);

    // Reads on the open connection; then the close operation.
    Configure("[Field1]\r\nValue=again\r\n");
    // The log was emptied just before, so the missing "getinterface" and "open" entries below show
    // that this read used the existing connection.
    EXPECT_EQ(StgJobControlDispatch(ctx, JOB_OP_READ, 0x1), 0u);
    EXPECT_EQ(TextOf(ctx, ITEM_qdmUserCode), "again");
    EXPECT_EQ(StgJobControlDispatch(ctx, JOB_OP_CLOSE, 0), 0u);
    // A field is read in two calls: the first, with size 0, asks for the length, and the second
    // fetches the text. "again" has 5 letters, and with the terminator that is 6 units of 2 bytes,
    // hence size=12. On closing, the connection goes first and the interface after it.
    EXPECT_EQ(Log(), (Lines{"query 1", "get 1 type=1 size=0", "get 1 type=1 size=12", "close 4660", "dispose"}));
    EXPECT_EQ(GetModuleHandleW(u"VOVAZ64.DLL"), nullptr);
}

// Feeds single fields with values that are too long, missing, refused or malformed. Over-long text
// is cut to the item's length, and anything that cannot be used leaves the earlier item value in
// place.
TEST_F(StgJobControl, ReadTakesOnlyWhatFitsTheItem) {
    InstallModule();
    struct Case {
        const char* what;
        uint32_t field;
        const char* section;  // [Field<n>] keys
        DWORD rc;
        const char* text;     // the item afterwards (field 7: its number)
    };
    // A field that is unavailable or has no value is not an error: the result is 0 and the item
    // keeps "OLD". Codes 21, 5 and 31 come from the three module calls in turn (query, size, read)
    // and are passed on. A reported size of 70000 is rejected, but 300 for a two-letter text is
    // accepted. A telephone line of 300 or "4x" is ignored with result 0.
    const Case cases[] = {
        {"a user code longer than the buffer is cut", 1, "Value=ABCDEFGHIJKLMNOP", 0, "ABCDEFGH"},
        {"an owner name cut to the item", 2, "Value=0123456789abcdefghij", 0, "0123456789abcdef"},
        {"the size given with result 0", 1, "Value=X\r\nSizeResult=0", 0, "X"},
        {"field unavailable", 1, "Value=X\r\nAvailable=0", 0, "OLD"},
        {"no value", 1, "", 0, "OLD"},
        {"empty value", 1, "Value=", 0, "OLD"},
        {"query refused", 1, "Value=X\r\nQueryResult=21", 21, "OLD"},
        {"size query refused", 1, "Value=X\r\nSizeResult=5", 5, "OLD"},
        {"read refused", 1, "Value=X\r\nGetResult=31", 31, "OLD"},
        {"size beyond any field", 1, "Value=X\r\nNeeded=70000", ERROR_INVALID_DATA, "OLD"},
        {"a larger size than the text", 1, "Value=XY\r\nNeeded=300", 0, "XY"},
        {"telephone line", 7, "Value=12", 0, "12"},
        {"telephone line too large for the item", 7, "Value=300", 0, "2"},
        {"telephone line not a number", 7, "Value=4x", 0, "2"},
        {"write-only field", 256, "Value=X", JOB_RESULT_SIZE_ONLY, nullptr},
        {"unknown field", 12, "Value=X", JOB_RESULT_SIZE_ONLY, nullptr},
    };
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(StgReadJobField(ctx, 1), 0u);  // no connection: nothing
    Configure("");
    // One connection serves all rows; only the ini changes between them, so the double has to take
    // up new answers while it is open.
    ASSERT_EQ(StgJobControlDispatch(ctx, JOB_OP_OPEN, 0), 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Configure("[Field" + std::to_string(c.field) + "]\r\n" + c.section + "\r\n");
        // Reset for each row, since a value read by the preceding row could otherwise pass for
        // this row's result.
        SetText(ctx, ITEM_qdmUserCode, u"OLD");
        SetText(ctx, ITEM_qdmOwnerName, u"OLD");
        OptSetItemValue(ctx, ITEM_qdmTelLine, 2);
        EXPECT_EQ(StgReadJobField(ctx, c.field), c.rc);
        // A null text marks fields that the binding turns down by itself. The empty log proves
        // that the module was not even queried for them.
        if (c.text == nullptr) {
            EXPECT_TRUE(Log().empty());
        } else if (c.field == 7) {
            EXPECT_EQ(std::to_string(Value(ctx, ITEM_qdmTelLine)), c.text);
        } else {
            EXPECT_EQ(TextOf(ctx, c.field == 1 ? ITEM_qdmUserCode : ITEM_qdmOwnerName), c.text);
        }
    }
}

// Covers the one-call write: it loads, opens, sends all fourteen fields, closes and unloads. The
// expected log fixes the order as well as the sizes.
TEST_F(StgJobControl, WriteSendsEveryFieldInTableOrder) {
    InstallModule();
    Configure("");
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    const std::pair<uint16_t, const WCHAR*> texts[] = {
        {ITEM_qdmUserCode, u"UC1"},      {ITEM_qdmOwnerName, u"Owner"},
        {ITEM_qdmJOBPassword, u"jp"},    {ITEM_qdmUserID, u"uid"},
        {ITEM_qdmDocumentName, u"Doc"},  {ITEM_qdmTelNo, u"0123"},
        {ITEM_qdmStoredPassword, u"sp"}, {ITEM_wdmAuthenticationUserName, u"au"},
        {ITEM_wdmAuthenticationPassword, u"ap"}, {ITEM_wdmAuthenticationNetworkKey, u"nk"},
        {ITEM_wdmDriverVersion, u"1.2.3"},
    };
    for (const auto& [item, text] : texts) SetText(ctx, item, text);
    OptSetItemValue(ctx, ITEM_qdmTelLine, 3);
    OptSetItemValue(ctx, ITEM_qdmLanguageID, 4);  // "gm": primary id 0x07

    EXPECT_EQ(StgWriteJobFields(ctx, JOB_FIELD_MASK_ALL), 0u);
    // This group comes before field 9 and again before field 10: switch the mode, read a property,
    // switch back. The property number stays 9 both times, so it is not the number of the field
    // being sent. The second setmode carries the first one's two values in reverse order.
    const Lines flags = {"setmode 2 0", "getprop 9 type=1 size=4", "setmode 0 2"};
    // Sizes are those of the whole field buffer, not of the text: "UC1" goes out with size=18,
    // which is 8 characters plus the terminator at 2 bytes each, and 130 is 64 plus 1. Fields 256
    // to 258 stand between 8 and 9 in the table. Field 258 is the only one sent as a 4-byte
    // number, logged in decimal.
    Lines want = {"getinterface 517",
                  "open P1",
                  "set 1 type=1 size=18 value=UC1",
                  "set 2 type=1 size=34 value=Owner",
                  "set 3 type=1 size=18 value=jp",
                  "set 4 type=1 size=18 value=uid",
                  "set 5 type=1 size=34 value=Doc",
                  "set 6 type=1 size=130 value=0123",
                  "set 7 type=1 size=32 value=3",
                  "set 8 type=1 size=18 value=sp",
                  "set 256 type=1 size=32 value=QUMA",
                  "set 257 type=1 size=32 value=1.2.3",
                  "set 258 type=4 size=4 value=7"};
    want.insert(want.end(), flags.begin(), flags.end());
    want.push_back("set 9 type=1 size=258 value=au");
    want.insert(want.end(), flags.begin(), flags.end());
    want.push_back("set 10 type=1 size=386 value=ap");
    want.insert(want.end(), {"set 11 type=1 size=66 value=nk", "close 4660", "dispose"});
    EXPECT_EQ(Log(), want);
    EXPECT_EQ(GetModuleHandleW(u"VOVAZ64.DLL"), nullptr);
}

TEST_F(StgJobControl, CredentialsStayWithTheModuleWhenItsFlagSaysSo) {
    InstallModule();
    struct Case {
        DWORD flags;
        DWORD propertyResult;
        bool credentialsSent;
    };
    // Bit 0x100 decides. With 0x100 or 0x1FF fields 9 and 10 are held back, while 0x0FF lacks the
    // bit and lets them through. In the last row the bit is set but the property read fails with
    // 6, which counts as no flag, so they are sent.
    const Case cases[] = {{0x100, 0, false}, {0x1FF, 0, false}, {0x0FF, 0, true}, {0x100, 6, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        Configure("[Property]\r\nFlags=" + std::to_string(c.flags) + "\r\nResult=" + std::to_string(c.propertyResult) +
                  "\r\n");
        DriverContext* ctx = Context();
        ASSERT_NE(ctx, nullptr);
        // The mask goes by table position, not field number: fields 1 to 8 take bits 0 to 7, 256
        // to 258 take bits 8 to 10, and 9 to 11 take bits 11 to 13. 0x3800 is bits 11, 12 and 13.
        EXPECT_EQ(StgWriteJobFields(ctx, 0x3800), 0u);  // fields 9, 10, 11
        Lines sets = LogLinesStarting("set ");
        Lines want;
        if (c.credentialsSent) want = {"set 9 type=1 size=258 value=", "set 10 type=1 size=386 value="};
        // Field 11 is outside the flag's reach and is expected in every row.
        want.push_back("set 11 type=1 size=66 value=");
        EXPECT_EQ(sets, want);
        // The property is read once for each of the two credential fields, whether or not they are
        // then sent.
        EXPECT_EQ(LogLinesStarting("getprop").size(), 2u);
    }
    EXPECT_EQ(StgReadJobControlFlags(nullptr, 1), 0u);
    EXPECT_EQ(StgJobControlSetMode(nullptr, 1, 2, 0), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
}

TEST_F(StgJobControl, ClearSendsEmptyTextsAndTheTelephoneLineDefault) {
    InstallModule();
    Configure("");
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(StgJobControlDispatch(ctx, JOB_OP_OPEN, 0), 0u);
    // Taken from the model data instead of a fixed number, so the test holds whatever default the
    // sample model has.
    const uint32_t lineDefault = MdlGetFeatureDefault(ITEM_qdmTelLine, ctx);
    SetText(ctx, ITEM_qdmUserCode, u"UC");
    SetText(ctx, ITEM_qdmOwnerName, u"Owner");
    // Gives a value that differs from the default and still fits in a byte; a default of 255 would
    // wrap to 0.
    OptSetItemValue(ctx, ITEM_qdmTelLine, (lineDefault + 1) & 0xFF);

    // 0x41 is bits 0 and 6, which are fields 1 and 7. Clearing has to change the items in the
    // context and send the new values to the module too, and it leaves the connection open: the
    // log below has no "close".
    EXPECT_EQ(StgJobControlDispatch(ctx, JOB_OP_CLEAR, 0x41), 0u);
    EXPECT_EQ(TextOf(ctx, ITEM_qdmUserCode), "");
    EXPECT_EQ(TextOf(ctx, ITEM_qdmOwnerName), "Owner");  // not in the mask
    EXPECT_EQ(Value(ctx, ITEM_qdmTelLine), lineDefault);
    EXPECT_EQ(Log(), (Lines{"getinterface 517", "open P1", "set 1 type=1 size=18 value=",
                            "set 7 type=1 size=32 value=" + std::to_string(lineDefault)}));
}

TEST_F(StgJobControl, LanguageIdCarriesItsSubLanguage) {
    InstallModule();
    // A Windows language id keeps the primary language in the low 10 bits and the sub-language
    // above them. Index 16 gives 0x04 + 0x800 = 2052 and index 17 gives 0x04 + 0x400 = 1028. An
    // index without an entry still sends the field, with value 0.
    const std::pair<uint16_t, DWORD> cases[] = {
        {4, 0x07},                 // "gm"
        {16, 0x04 | (0x02 << 10)}, // "cs"
        {17, 0x04 | (0x01 << 10)}, // "ct"
        {1, 0x09},                 // "us"
        {200, 0},                  // no such index
    };
    for (const auto& [index, langId] : cases) {
        SCOPED_TRACE(index);
        Configure("");
        DriverContext* ctx = Context();
        ASSERT_NE(ctx, nullptr);
        OptSetItemValue(ctx, ITEM_qdmLanguageID, index);
        EXPECT_EQ(StgWriteJobFields(ctx, 0x400), 0u);
        EXPECT_EQ(LogLinesStarting("set "), (Lines{"set 258 type=4 size=4 value=" + std::to_string(langId)}));
    }
}

TEST_F(StgJobControl, OperationsWithoutAConnection) {
    InstallModule();
    Configure("");
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    SetText(ctx, ITEM_qdmUserCode, u"UC");
    OptSetItemValue(ctx, ITEM_qdmUserCodeGet, 1);
    OptSetItemValue(ctx, ITEM_qdmUserCodeDLL, 1);
    // These operations need an open connection and must not make one themselves. Without it they
    // return 0, as does the unknown code 0x999, and they touch neither the items nor the module.
    const uint32_t operations[] = {JOB_OP_READ, JOB_OP_WRITE, JOB_OP_CLEAR, JOB_OP_CLOSE, JOB_OP_CLOSE_2, 0x999};
    for (uint32_t op : operations) {
        SCOPED_TRACE(op);
        EXPECT_EQ(StgJobControlDispatch(ctx, op, JOB_FIELD_MASK_ALL), 0u);
    }
    // The single-field call obeys the same rule: clearing without a connection must not wipe the
    // item, or the text would be lost with nothing sent.
    EXPECT_EQ(StgWriteJobField(ctx, 1, JOB_OP_CLEAR), 0u);
    EXPECT_EQ(TextOf(ctx, ITEM_qdmUserCode), "UC");
    EXPECT_EQ(Value(ctx, ITEM_qdmUserCodeGet), 1);
    EXPECT_TRUE(Log().empty());

    // Resetting the user code works on the two context flags alone, so it succeeds without a
    // connection and loads nothing.
    EXPECT_EQ(StgJobControlDispatch(ctx, JOB_OP_RESET_USER_CODE, 0), 0u);
    EXPECT_EQ(Value(ctx, ITEM_qdmUserCodeGet), 0);
    EXPECT_EQ(Value(ctx, ITEM_qdmUserCodeDLL), 0);
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(StgJobControlDispatch(nullptr, JOB_OP_READ_ONCE, 1), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    // Open twice: one load, one connection.
    EXPECT_EQ(StgJobControlDispatch(ctx, JOB_OP_OPEN, 0), 0u);
    EXPECT_EQ(StgJobControlDispatch(ctx, JOB_OP_OPEN, 0), 0u);
    EXPECT_EQ(Log(), (Lines{"getinterface 517", "open P1"}));
    // With the connection open, the result can only concern the field number: 300 is not in the
    // table.
    EXPECT_EQ(StgWriteJobField(ctx, 300, JOB_OP_WRITE), JOB_RESULT_SIZE_ONLY);
}

TEST_F(StgJobControl, RecordsEndWithTheirContext) {
    InstallModule();
    Configure("");
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(StgJobControlDispatch(ctx, JOB_OP_OPEN, 0), 0u);
    // Releasing a context that still has an open connection shuts everything down in order:
    // connection, interface, then the library.
    EXPECT_EQ(StgReleaseJobControl(ctx), 1);
    EXPECT_EQ(Log(), (Lines{"getinterface 517", "open P1", "close 4660", "dispose"}));
    EXPECT_EQ(GetModuleHandleW(u"VOVAZ64.DLL"), nullptr);
    EXPECT_EQ(StgReleaseJobControl(ctx), 1);  // nothing left

    // A record whose context was freed, met again by a new context at the
    // same address (seen through another work area), is closed and dropped.
    Configure("");
    ASSERT_EQ(StgJobControlDispatch(ctx, JOB_OP_OPEN, 0), 0u);
    auto otherWork = std::make_unique<ContextWorkArea>();
    ContextWorkArea* own = ctx->work;
    // A record is tied to the work area as well as to the context's address. Swapping the pointer
    // for a moment makes the same address look like a new context, and the real one is put back
    // before anything is checked.
    ctx->work = otherWork.get();
    JobControlModule* rec = StgGetJobControlModule(ctx);
    ctx->work = own;
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->module, nullptr);
    EXPECT_EQ(rec->connection, 0u);
    EXPECT_EQ(Log(), (Lines{"getinterface 517", "open P1", "close 4660", "dispose"}));
    StgReleaseJobControl(ctx);
    EXPECT_EQ(StgGetJobControlModule(nullptr), nullptr);
}

// The direct read takes a printer handle instead of a context and does the whole cycle from load
// to unload in one call. Its result is only TRUE or FALSE, so every kind of failure looks alike to
// the caller and must leave the destination untouched.
TEST_F(StgJobControl, DirectReadNeedsNoContext) {
    struct Case {
        const char* what;
        bool installed;
        std::string sections;
        uint32_t field;
        BOOL want;
        std::u16string text;  // the destination's text when read
    };
    const Case cases[] = {
        {"owner name", true, "[Field2]\r\nValue=Owner\r\n", 2, TRUE, u"Owner"},
        {"cut to the field's size", true, "[Field2]\r\nValue=0123456789abcdefghij\r\n", 2, TRUE,
         u"0123456789abcdef"},
        {"fax number of 64 characters", true, "[Field6]\r\nValue=" + std::string(70, '9') + "\r\n", 6, TRUE,
         std::u16string(64, u'9')},
        {"no value", true, "", 1, FALSE, u""},
        {"the module's no-value answer", true, "[Field1]\r\nValue=X\r\nSizeResult=13\r\n", 1, FALSE, u""},
        {"size query refused", true, "[Field1]\r\nValue=X\r\nSizeResult=5\r\n", 1, FALSE, u""},
        {"read refused", true, "[Field1]\r\nValue=X\r\nGetResult=31\r\n", 1, FALSE, u""},
        {"open refused", true, "[Open]\r\nResult=5\r\n[Field1]\r\nValue=X\r\n", 1, FALSE, u""},
        {"module missing", false, "[Field1]\r\nValue=X\r\n", 1, FALSE, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFileW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\VOVAZ64.DLL");
        if (c.installed) InstallModule();
        Configure(c.sections);
        WCHAR dest[200];
        // The marker fills the whole buffer so that a stray write shows up, both past the end of a
        // field and at the start after a failure.
        std::fill(std::begin(dest), std::end(dest), 0xBEEF);
        EXPECT_EQ(StgReadJobControlFieldDirect(printer_, c.field, JOB_VALUE_TEXT, dest), c.want);
        // Converts bytes to characters, terminator included. Field 2 has 34 bytes, so cch is 17:
        // sixteen characters and the terminator fill indexes 0 to 16, and index 17 must still hold
        // the marker. The 200 elements leave room for this check even for the largest field, 386
        // bytes or 193 elements.
        const size_t cch = StgJobFieldDirectSize(c.field) / sizeof(WCHAR);
        if (c.want) {
            EXPECT_EQ(std::u16string(dest), c.text);
            EXPECT_EQ(dest[cch], 0xBEEF);  // nothing past the field's size
        } else {
            EXPECT_EQ(dest[0], 0xBEEF);
        }
        Lines log = Log();
        // Success or failure, an installed module must see its interface disposed as the last
        // call, including after a refused open.
        if (c.installed) {
            EXPECT_EQ(log.front(), "getinterface 517");
            EXPECT_EQ(log.back(), "dispose");
        }
        EXPECT_EQ(GetModuleHandleW(u"VOVAZ64.DLL"), nullptr);
    }
    WCHAR dest[8];
    EXPECT_EQ(StgReadJobControlFieldDirect(nullptr, 1, JOB_VALUE_TEXT, dest), 0);
    EXPECT_EQ(StgReadJobControlFieldDirect(printer_, 1, JOB_VALUE_TEXT, nullptr), 0);
    // Numbers 12 and 258 have no readable text and give 2 bytes, room for just the terminator.
    // Field 7 gives 18 here, although a write sends it with size 32.
    const std::pair<uint32_t, DWORD> sizes[] = {{1, 18}, {2, 34}, {5, 34}, {6, 130}, {7, 18},
                                                {9, 258}, {10, 386}, {11, 66}, {12, 2}, {258, 2}};
    for (const auto& [field, size] : sizes) EXPECT_EQ(StgJobFieldDirectSize(field), size) << field;
}

}  // namespace
