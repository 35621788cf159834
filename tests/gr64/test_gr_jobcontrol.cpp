// The renderer's job-control binding against the job-control module double
// (VOVAZ64.DLL of the driver directory): the fields read into a renderer
// context, the user-name gate, the authentication restriction, the text
// encoder's two passes and its length checks, refused reads and failing
// calls.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core_flavour.h"
#include "gr_job_fixture.h"
#include "gr_private.h"
#include "plat_test.h"
#include "settings/stg_job_control.h"

namespace {

using LogLines = std::vector<std::string>;

// Each UTF-16 unit of 0x80 or more turns into one '?', so the length is kept but such characters
// can no longer be told apart. Texts compared through TextOf should therefore be plain ASCII.
std::string narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// The loop variable is unsigned so that a byte such as 0xE9 gives the indexes 14 and 9; as a
// negative char the shift would index in front of the table.
std::string hex(const std::string& bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    }
    return out;
}

// The double's encoding: mode 4 (or 2 without credentials) writes hex, mode
// 2 hex of the bytes XORed with user name and key in turn; the second pass
// puts "E1:" in front.
std::string Encoded(const std::string& password, const std::string& credentials = "") {
    // Example: "pw" is 70 77 in hex and gives "E1:7077". With the credentials "auserkey", 'p' ^
    // 'a' is 11 and 'w' ^ 'u' is 02, which gives "E1:1102". The length is the same in both cases,
    // three characters plus two for each byte.
    std::string x = password;
    // The test for empty credentials also keeps the modulo from dividing by zero.
    for (size_t i = 0; i < x.size() && !credentials.empty(); ++i) x[i] ^= credentials[i % credentials.size()];
    return "E1:" + hex(x);
}

// Every test starts with an open RAW job and a context for the same printer, because Run needs
// both. A test then writes the double's answers with Configure, seeds items with SetText, calls
// Run and compares the items and the double's log.
class GrJobControlTest : public GrJobTest {
protected:
    void SetUp() override {
        GrJobTest::SetUp();
        CoreSetFlavour(CoreFlavour::Renderer);
        InstallModule("modules/jobcontrol/qumajobcontrol.so", "VOVAZ64.DLL");
        ctx_ = OptCreateContext(printer_, printer_, nullptr, GR_CONTEXT_MODE);
        ASSERT_NE(ctx_, nullptr);
        DOC_INFO_1W doc = {const_cast<LPWSTR>(u"Report"), nullptr, const_cast<LPWSTR>(u"RAW")};
        job_ = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&doc));
        ASSERT_NE(job_, 0u);
    }
    // gtest calls this even after an ASSERT in SetUp has failed, so the job and the context may
    // still hold their initial 0 and nullptr and are tested before they are given back.
    void TearDown() override {
        if (job_ != 0) EndDocPrinter(printer_);
        if (ctx_ != nullptr) OptReleaseContext(ctx_, 5);
        CoreSetFlavour(CoreFlavour::None);
        GrJobTest::TearDown();
    }
    // The double's answers; its log goes to C:\Windows\Temp\jobctl.log.
    void Configure(const std::string& sections) const {
        // The file is written anew with the log path first, so settings of an earlier case do not
        // carry over and a caller adds only its own sections. Emptying the log as well lets each
        // case compare it from the first line.
        WriteHostFile("C/VOVAZ64.ini", "[Log]\r\nPath=C:\\Windows\\Temp\\jobctl.log\r\n" + sections);
        WriteHostFile("C/Windows/Temp/jobctl.log", "");
    }
    LogLines Log() const { return Lines("C/Windows/Temp/jobctl.log"); }
    // Matches only at the start of a line: "encoder" finds "encoder open 4" but not "dispose
    // encoder", and "open" finds "open P1" but not "encoder open 4".
    LogLines LogStarting(const std::string& prefix) const {
        LogLines out;
        for (const std::string& line : Log())
            if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
        return out;
    }
    void SetText(uint16_t id, const WCHAR* text) const { OptSetItemText(ctx_, OptFindItem(ctx_, id), text); }
    std::string TextOf(uint16_t id) const { return narrow(Text(ctx_, id)); }
    // An ASSERT in a helper returns from the helper only; the calling test records the failure and
    // runs on.
    void SecureMode(DWORD value) const {
        ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"AuthenticationSecureMode"), REG_DWORD,
                                  reinterpret_cast<LPBYTE>(&value), sizeof value),
                  static_cast<DWORD>(ERROR_SUCCESS));
    }
    // The default mask has nine bits set: 0 to 4, 7 and 11 to 13. They go with the nine fields the
    // first test sees read, 1 to 5 and 8 to 11. The clear bits 5 and 6 leave out fields 6 and 7. A
    // mask of 0x1 reads field 1 alone.
    BOOL Run(uint32_t mask = 0x389F) const { return GrRunJobControl(ctx_, printer_, job_, mask); }

    DriverContext* ctx_ = nullptr;
    DWORD job_ = 0;
};

// Fields 6 and 7 have values too, so a read outside the default mask would find something and show
// up in the log and the items.
const char kAllFields[] =
    "[Field1]\r\nValue=1234\r\n[Field2]\r\nValue=Owner\r\n[Field3]\r\nValue=jp\r\n[Field4]\r\nValue=alice\r\n"
    "[Field5]\r\nValue=Doc\r\n[Field6]\r\nValue=0123\r\n[Field7]\r\nValue=4\r\n[Field8]\r\nValue=sp\r\n"
    "[Field9]\r\nValue=auser\r\n[Field10]\r\nValue=pw\r\n[Field11]\r\nValue=key\r\n";

}  // namespace

TEST_F(GrJobControlTest, ReadsTheFieldsOfTheMaskAndEncodesThePassword) {
    Configure(kAllFields);
    // A marker for a field outside the mask: the text must still be there after the run.
    SetText(ITEM_qdmTelNo, u"555");
    EXPECT_EQ(Run(), 1);
    const std::pair<uint16_t, std::string> texts[] = {
        {ITEM_qdmUserCode, "1234"},  {ITEM_qdmOwnerName, "Owner"},  {ITEM_qdmJOBPassword, "jp"},
        {ITEM_qdmUserID, "alice"},   {ITEM_qdmDocumentName, "Doc"}, {ITEM_qdmStoredPassword, "sp"},
        {ITEM_wdmAuthenticationUserName, "auser"}, {ITEM_wdmAuthenticationNetworkKey, "key"},
        {ITEM_wdmAuthenticationPassword, Encoded("pw")},
        {ITEM_qdmTelNo, "555"},  // fields 6 and 7 are not in the mask
    };
    for (const auto& [item, text] : texts) {
        SCOPED_TRACE(item);
        EXPECT_EQ(TextOf(item), text);
    }
    // Version 517, then the encoder; the password read twice (the second
    // time through query field), encoded in mode 4 and again in mode 1.
    const LogLines expected = {
        "getinterface 517", "getinterface 642", "open P1",
        "get 1 type=1 size=0", "get 1 type=1 size=18", "get 2 type=1 size=0", "get 2 type=1 size=34",
        "get 3 type=1 size=0", "get 3 type=1 size=18", "get 4 type=1 size=0", "get 4 type=1 size=18",
        "get 5 type=1 size=0", "get 5 type=1 size=34", "get 8 type=1 size=0", "get 8 type=1 size=18",
        "get 9 type=1 size=0", "get 9 type=1 size=258", "get 10 type=1 size=0", "get 10 type=1 size=386",
        "encoder open 4", "query 10", "get 10 type=1 size=0", "get 10 type=1 size=6",
        "encoder encode 4 in=2 capacity=0", "encoder encode 4 in=2 capacity=5", "encoder close 4",
        "encoder open 1", "encoder encode 1 in=4 capacity=0", "encoder encode 1 in=4 capacity=8", "encoder close 1",
        "get 11 type=1 size=0", "get 11 type=1 size=66", "close 4660", "dispose", "dispose encoder",
    };
    // Sizes are in bytes of two-byte characters with the terminator: 18 is 8 characters plus one,
    // 386 is 192 plus one, and the 6 of the second password read is "pw" plus one. Encoder
    // capacities count characters: 5 is "7077" plus the terminator, 8 is "E1:7077" plus the
    // terminator. Each size 0 or capacity 0 call asks for the length first.
    EXPECT_EQ(Log(), expected);
    // The run must not leave the module loaded; a null handle shows that its load was released.
    EXPECT_EQ(GetModuleHandleW(u"VOVAZ64.DLL"), nullptr);
}

TEST_F(GrJobControlTest, SecureModeEncodesWithTheCredentials) {
    Configure(kAllFields);
    SecureMode(1);
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(TextOf(ITEM_wdmAuthenticationPassword), Encoded("pw", "auserkey"));
    // The credentials go in between open and the first encode, and only for the mode 2 pass. The
    // second pass in mode 1 gets none and works on the four hex digits of the first.
    EXPECT_EQ(LogStarting("encoder"),
              (LogLines{"encoder open 2", "encoder parameter 256 size=16 user=auser key=3",
                     "encoder encode 2 in=2 capacity=0", "encoder encode 2 in=2 capacity=5", "encoder close 2",
                     "encoder open 1", "encoder encode 1 in=4 capacity=0", "encoder encode 1 in=4 capacity=8",
                     "encoder close 1"}));
    // Bit 0 only: 2 is a plain printer.
    Configure(kAllFields);
    SecureMode(2);
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(TextOf(ITEM_wdmAuthenticationPassword), Encoded("pw"));
}

TEST_F(GrJobControlTest, EncodingFailuresAndOverlongEncodingsLeaveThePasswordEmpty) {
    struct Case {
        const char* what;
        std::string ini;
        bool secure;
        std::string password;  // the item afterwards
    };
    // An encoding has 3 + 2n characters, so its length is odd and 192 itself cannot occur. 94 and
    // 95 are the neighbouring lengths on either side of the limit.
    const std::string p94(94, 'a'), p95(95, 'a');
    const Case cases[] = {
        // 94 characters encode to "E1:" and 188 hex digits: 191 of 192.
        {"longest encoding that fits", "[Field10]\r\nValue=" + p94 + "\r\n", false, Encoded(p94)},
        {"one character more: 193", "[Field10]\r\nValue=" + p95 + "\r\n", false, ""},
        {"encoder reports more than it was given", "[Field10]\r\nValue=pw\r\n[Encoder]\r\nWritten=600\r\n", false, ""},
        {"encode fails", "[Field10]\r\nValue=pw\r\n[Encoder]\r\nEncodeResult=5\r\n", false, ""},
        {"no encoder", "[Field10]\r\nValue=pw\r\n[Encoder]\r\nRefuse=87\r\n", false, ""},
        {"second pass cannot open", "[Field10]\r\nValue=pw\r\n[Encoder]\r\nOpenFailsMode=1\r\nOpenResult=9\r\n", false,
         ""},
        {"first pass cannot open", "[Field10]\r\nValue=pw\r\n[Encoder]\r\nOpenResult=9\r\n", false, ""},
        {"the password's second read fails", "[Field10]\r\nValue=pw\r\nGetFailsAt=2\r\n", false, ""},
        {"parameter refused", "[Field9]\r\nValue=u\r\n[Field10]\r\nValue=pw\r\n[Field11]\r\nValue=k\r\n"
                              "[Encoder]\r\nParameterResult=3\r\n", true, ""},
        {"no network key for the parameter", "[Field9]\r\nValue=u\r\n[Field10]\r\nValue=pw\r\n", true, ""},
        {"empty password: nothing to encode", "[Field10]\r\nValue=\r\n", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Configure(c.ini);
        SecureMode(c.secure ? 1 : 0);
        // The old text tells an emptied item from an untouched one: the failing cases expect "",
        // not "OLD".
        SetText(ITEM_wdmAuthenticationPassword, u"OLD");
        // A password that cannot be encoded costs only its own item; the run as a whole still
        // succeeds.
        EXPECT_EQ(Run(), 1);
        EXPECT_EQ(TextOf(ITEM_wdmAuthenticationPassword), c.password);
        // Every encoder handle opened was closed again.
        const LogLines log = Log();
        // The double logs an open even when it refuses it, and a refused open has no handle to
        // close. The cases with OpenResult therefore end with one open more than closes: if only
        // mode 1 fails, the log has open 4, close 4, open 1. In the other cases the counts must
        // match, also where the parameter or the encode call fails.
        EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("encoder open", 0) == 0; }) -
                      std::count_if(log.begin(), log.end(),
                                    [](const std::string& l) { return l.rfind("encoder close", 0) == 0; }),
                  c.ini.find("OpenResult") != std::string::npos ? 1 : 0);
    }
}

TEST_F(GrJobControlTest, RefusedAndOddReadsLeaveTheItem) {
    struct Case {
        const char* what;
        const char* section;  // [Field1] keys
        const char* text;     // qdmUserCode afterwards
    };
    // Field 1 is read with 18 bytes, room for 8 characters and the terminator, so "123456789012"
    // ends as "12345678". The size the module reports matters less than the text: 300 is accepted
    // and gives "77", while 100000 makes the run leave the item alone.
    const Case cases[] = {
        {"a value longer than the read size is cut", "Value=123456789012", "12345678"},
        {"the size query says no value (13)", "Value=77\r\nSizeResult=13", "OLD"},
        {"no value", "", "OLD"},
        {"the read of the value fails", "Value=77\r\nGetFailsAt=1", "OLD"},
        {"the read of the value answers an error", "Value=77\r\nGetResult=31", "OLD"},
        {"a size no field has", "Value=77\r\nNeeded=100000", "OLD"},
        {"a larger size than the text", "Value=77\r\nNeeded=300", "77"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Configure(std::string("[Field1]\r\n") + c.section + "\r\n");
        SetText(ITEM_qdmUserCode, u"OLD");
        // A refused read is no failure of the run, so the result is 1 in each case, whether the
        // item changed or not.
        EXPECT_EQ(Run(0x1), 1);
        EXPECT_EQ(TextOf(ITEM_qdmUserCode), c.text);
    }
}

TEST_F(GrJobControlTest, AuthenticationRestriction) {
    struct Case {
        const char* what;
        bool mode;      // qdmPrnFuncAuthenticationMode
        DWORD flags;    // the module's property 9
        const char* user;
        const char* password;
        std::string userAfter;
        std::string passwordAfter;
    };
    // Under the restriction user name and password stand or fall together: a password with the
    // byte 0xE9 also empties a user name that had already passed. Without it the same password is
    // encoded as it is, to "E1:70E977".
    const Case cases[] = {
        {"restricted, both pass", true, 0x100, "auser", "pw", "auser", Encoded("pw")},
        {"restricted, ':' in the user name: both emptied", true, 0x100, "a:b", "pw", "", ""},
        {"restricted, the password fails: the user name is emptied again", true, 0x100, "auser", "p\xE9w", "", ""},
        {"restricted, no user name: the password is skipped", true, 0x100, nullptr, "pw", "", ""},
        {"mode off: flags not read, nothing checked", false, 0x100, "a:b", "p\xE9w", "a:b", Encoded("p\xE9w")},
        {"mode on, flag clear: nothing checked", true, 0, "a:b", "pw", "a:b", Encoded("pw")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string ini = "[Property]\r\nFlags=" + std::to_string(c.flags) + "\r\n";
        if (c.user != nullptr) ini += std::string("[Field9]\r\nValue=") + c.user + "\r\n";
        ini += std::string("[Field10]\r\nValue=") + c.password + "\r\n";
        Configure(ini);
        OptSetItemValue(ctx_, ITEM_qdmPrnFuncAuthenticationMode, c.mode ? 1 : 0);
        SetText(ITEM_wdmAuthenticationUserName, u"OLDU");
        SetText(ITEM_wdmAuthenticationPassword, u"OLDP");
        EXPECT_EQ(Run(), 1);
        // Both conditions are needed: the mode item of the context and the flag 0x100 from the
        // module.
        const bool restricted = c.mode && c.flags == 0x100;
        // A missing user name empties the item under the restriction, where the old text would
        // otherwise stay.
        const std::string userIfNone = restricted ? "" : "OLDU";
        EXPECT_EQ(TextOf(ITEM_wdmAuthenticationUserName), c.user == nullptr ? userIfNone : c.userAfter);
        EXPECT_EQ(TextOf(ITEM_wdmAuthenticationPassword), c.passwordAfter);
        // The flags are read between set mode (2, 0) and (0, 2); under the
        // restriction the fields are read inside another such pair.
        const LogLines modes = LogStarting("setmode");
        if (!c.mode) {
            EXPECT_TRUE(modes.empty());
        }
        else if (!restricted) EXPECT_EQ(modes, (LogLines{"setmode 2 0", "setmode 0 2"}));
        else EXPECT_EQ(modes, (LogLines{"setmode 2 0", "setmode 0 2", "setmode 2 0", "setmode 0 2"}));
        // One read of four bytes, and only with the mode on; with the mode off the module is not
        // asked at all.
        EXPECT_EQ(LogStarting("getprop"), c.mode ? LogLines{"getprop 9 type=1 size=4"} : LogLines{});
    }
}

TEST_F(GrJobControlTest, UserGateLoadFailuresAndDisposal) {
    // A job submitted as "UNKNOWN" takes the calling user: the handle opens.
    EndDocPrinter(printer_);
    // The name is UNKNOWN only while the job is started, so the job keeps it. It is bob again
    // before the run, which makes the calling user differ from the name in the job.
    ASSERT_TRUE(PlatSetProfileValue("UserName", "UNKNOWN"));
    DOC_INFO_1W doc = {const_cast<LPWSTR>(u"Report"), nullptr, const_cast<LPWSTR>(u"RAW")};
    job_ = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&doc));
    ASSERT_NE(job_, 0u);
    ASSERT_TRUE(PlatSetProfileValue("UserName", "bob"));
    Configure("[Field1]\r\nValue=42\r\n");
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(TextOf(ITEM_qdmUserCode), "42");
    EXPECT_EQ(LogStarting("open"), LogLines{"open P1"});

    struct Case {
        const char* what;
        const char* ini;
        BOOL result;
        LogLines log;
    };
    // The logs show how far each run got and that it gives back just what it obtained: no "close"
    // without a job handle, and no "dispose encoder" where the encoder was refused.
    const Case cases[] = {
        {"version refused", "[Interface]\r\nRefuse=5\r\nAccept=1\r\n", 0, {"getinterface 517"}},
        {"open refused: both interfaces disposed", "[Open]\r\nResult=5\r\n", 0,
         {"getinterface 517", "getinterface 642", "open P1", "dispose", "dispose encoder"}},
        {"no job handle", "[Open]\r\nHandle=0\r\n", 0,
         {"getinterface 517", "getinterface 642", "open P1", "dispose", "dispose encoder"}},
        {"no open slot", "[Interface]\r\nNullSlot=0\r\n", 0,
         {"getinterface 517", "getinterface 642", "dispose", "dispose encoder"}},
        {"encoder refused: the run goes on", "[Encoder]\r\nRefuse=87\r\n[Field1]\r\nValue=7\r\n", 1,
         {"getinterface 517", "getinterface 642", "open P1", "get 1 type=1 size=0", "get 1 type=1 size=18",
          "close 4660", "dispose"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Configure(c.ini);
        SetText(ITEM_qdmUserCode, u"OLD");
        EXPECT_EQ(Run(0x1), c.result);
        // A run that returns 0 must not have touched the item.
        EXPECT_EQ(TextOf(ITEM_qdmUserCode), c.result ? "7" : "OLD");
        EXPECT_EQ(Log(), c.log);
        // The module has to be unloaded on the failing paths as well.
        EXPECT_EQ(GetModuleHandleW(u"VOVAZ64.DLL"), nullptr);
    }
    // No module: nothing is read.
    DeleteFileW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\VOVAZ64.DLL");
    // The last case left "7" in the item, so the marker is set again.
    SetText(ITEM_qdmUserCode, u"OLD");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(TextOf(ITEM_qdmUserCode), "OLD");
}

namespace {

// The lines of the first JobStart block of the stream that set one of the
// job-control fields' PJL variables.
LogLines JobFieldLines(const std::string& stream) {
    static const char* const kVariables[] = {"USERCODE", "OWNERNAME", "USERNAME", "DOCUMENTNAME", "STOREDPASSWORD",
                                             "AUTHENTICATIONUSER", "AUTHENTICATIONPASSWORD"};
    LogLines out;
    // The blocks stay in a named vector because the text below is a reference into the first of
    // them.
    const std::vector<StreamBlock> blocks = ParseBlocks(stream);
    // An empty result for a stream that starts with another block makes the comparison fail, since
    // each case expects some lines.
    if (blocks.empty() || blocks[0].code != 243) return out;
    const std::string& text = blocks[0].payload;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        // The " = " in the prefix ties it to the whole variable name, so a line matches one
        // variable at most. Lines are kept in stream order, which the test compares too.
        for (const char* v : kVariables)
            if (line.rfind(std::string("@PJL SET ") + v + " = ", 0) == 0) out.push_back(line);
        // For a last line without CR LF, end is the text size and this step moves past it, which
        // ends the loop.
        at = end + 2;
    }
    return out;
}

}  // namespace

TEST_F(GrJobControlTest, WhatTheModuleSuppliesReachesTheJobEachTextOneQuotedValue) {
    // Secrets (user code, stored password, the encoded authentication
    // password) are compared by the printer byte for byte: one that cannot
    // stand in quotes as it is stays out of the job. Other texts keep one
    // value: '"' becomes '\'' and control bytes blanks.
    const struct {
        const char* what;
        std::string ini;
        // In the order of the stream, not of the field numbers. A secret that is held back has no
        // line at all: 12"AB and s"p are missing, while O"wner becomes O'wner. The byte 0x7F
        // counts as a control byte and keeps a stored password out.
        LogLines lines;
    } cases[] = {
        {"plain fields", kAllFields,
         {"@PJL SET USERNAME = \"alice\"", "@PJL SET USERCODE = \"1234\"", "@PJL SET OWNERNAME = \"Owner\"",
          "@PJL SET DOCUMENTNAME = \"Doc\"", "@PJL SET STOREDPASSWORD = \"sp\"",
          "@PJL SET AUTHENTICATIONUSER = \"auser\"", "@PJL SET AUTHENTICATIONPASSWORD = \"" + Encoded("pw") + "\""}},
        {"quotes",
         "[Field1]\r\nValue=12\"AB\r\n[Field2]\r\nValue=O\"wner\r\n[Field4]\r\nValue=al\"ice\r\n"
         "[Field8]\r\nValue=s\"p\r\n[Field9]\r\nValue=a\"user\r\n",
         {"@PJL SET USERNAME = \"al'ice\"", "@PJL SET OWNERNAME = \"O'wner\"",
          "@PJL SET AUTHENTICATIONUSER = \"a'user\""}},
        {"control bytes",
         "[Field1]\r\nValue=12\x01" "34\r\n[Field4]\r\nValue=al\x1bice\r\n[Field5]\r\nValue=D\toc\r\n"
         "[Field8]\r\nValue=s\x7fp\r\n",
         {"@PJL SET USERNAME = \"al ice\"", "@PJL SET DOCUMENTNAME = \"D oc\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Configure(c.ini);
        // Emptied for each case, so that the first block parsed belongs to this job and not to the
        // one before.
        WriteHostFile("C/stream.bin", "");
        std::string error;
        // Goes through a whole print instead of Run, so the fields are checked in the job stream
        // and not in the context.
        ASSERT_TRUE(Print(1, u"Report", &error)) << error;
        EXPECT_EQ(JobFieldLines(Stream()), c.lines);
    }
}
