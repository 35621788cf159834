// The job-control component as the interface library uses it (the call log
// of the module double shows the slot and mask sequences), the identity
// items in printer data (secrets never in clear), and the user codes with
// their log-code fallback.

#include <cstring>
#include <string>
#include <vector>

#include "model/mdl_build.h"
#include "plat_test.h"
#include "ui_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// Drives job-control sessions, card authentication and user codes through a double of the control
// module and checks the calls it logs. Configure feeds the double its answers as INI text, and a
// log read after it holds just the calls made since. Tests that need a working module call
// InstallJobControl first; the fallback test leaves it out, so the component counts as missing.
// Item values travel between the driver context, the module and printer data. The second fixture
// adds stored log codes and a context prepared with known old values.
class PrnJobControl : public UiPrinterTest {
protected:
    static void SetText(DriverContext* ctx, uint16_t id, const WCHAR* text) {
        OptSetItemText(ctx, OptFindItem(ctx, id), text);
    }
    static std::string TextOf(const DriverContext* ctx, uint16_t id) { return Narrow(Text(ctx, id)); }

    // Every printer-data value of P1 holds none of the bytes of `secret`.
    bool NoValueHolds(const std::string& secret) const {
        // The loop has no bound of its own: it ends with TRUE at ERROR_NO_MORE_ITEMS. Another
        // error, such as a value too big for the 16384 bytes, gives FALSE, so a value that could
        // not be searched is not taken for one without the secret.
        for (DWORD i = 0;; ++i) {
            WCHAR name[256];
            BYTE data[16384];
            DWORD cbName = 0, type = 0, cbData = 0;
            DWORD rc = EnumPrinterDataW(printer_, i, name, sizeof name, &cbName, &type, data, sizeof data, &cbData);
            if (rc == ERROR_NO_MORE_ITEMS) return true;
            if (rc != ERROR_SUCCESS) return false;
            // Built with an explicit length because sealed or binary values may hold zero bytes,
            // which would end a plain C string early.
            const std::string bytes(reinterpret_cast<char*>(data), cbData);
            if (bytes.find(secret) != std::string::npos) return false;
        }
    }
};

// Runs a session call by call and compares the whole log, so an extra, lost or reordered call
// fails the test.
TEST_F(PrnJobControl, SessionOperationsCallTheirSlotsInOrder) {
    InstallJobControl();
    Configure("[Field1]\r\nValue=UC9\r\n[Property]\r\nFlags=256\r\n");
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    // Without a session nothing reaches the module.
    EXPECT_EQ(PrnJobControlNotify(ctx, 9), 0u);
    EXPECT_EQ(PrnJobControlSetLanguage(ctx), 0u);
    // The 7 is a marker. The call returns 0 even with no session open, so only the untouched
    // variable shows that no property was delivered.
    DWORD value = 7;
    EXPECT_EQ(PrnJobControlGetProperty(ctx, 9, &value), 0u);
    EXPECT_EQ(value, 7u);
    EXPECT_TRUE(JobLog().empty());

    OptSetItemValue(ctx, ITEM_qdmLanguageID, 6);  // "fr": primary 0x0C
    SetText(ctx, ITEM_qdmDocumentName, u"Report");
    EXPECT_EQ(PrnJobControlConnect(ctx), 0u);
    // Mask bit n stands for field n + 1 in this test: 0x1 reads field 1, the 0x10 below sends
    // field 5 and 0x40 clears field 7.
    EXPECT_EQ(PrnFetchJobItems(ctx, 0x1), 0u);
    EXPECT_EQ(PrnSendJobItems(ctx, 0x10), 0u);
    EXPECT_EQ(PrnJobControlNotify(ctx, 9), 0u);
    EXPECT_EQ(PrnJobControlSetLanguage(ctx), 0u);
    EXPECT_EQ(PrnJobControlSetMode(ctx, 2, 0), 0u);
    EXPECT_EQ(PrnJobControlGetProperty(ctx, 9, &value), 0u);
    EXPECT_EQ(value, 256u);
    // Clearing is a write of its own: the log shows field 7 set to 0, not a skipped field.
    EXPECT_EQ(PrnClearJobItems(ctx, 0x40), 0u);
    EXPECT_EQ(PrnJobControlDisconnect(ctx), 0u);
    // Read after the disconnect: the fetched code lives in the context's item and does not depend
    // on the session.
    EXPECT_EQ(TextOf(ctx, ITEM_qdmUserCode), "UC9");
    // A fetch asks twice, first with size 0 for the length and then with the buffer. "UC9" and its
    // terminator are 4 characters of 2 bytes, hence size=8.
    EXPECT_EQ(JobLog(), (Lines{"getinterface 517", "open P1", "query 1", "get 1 type=1 size=0",
                               "get 1 type=1 size=8", "set 5 type=1 size=34 value=Report", "notify 9",
                               "setlanguage 1 size=8 primary=12 sub=0", "setmode 2 0", "getprop 9 type=1 size=4",
                               "set 7 type=1 size=32 value=0", "close 4660", "dispose"}));
    // The shortcuts of the entries are the same dispatches.
    Configure("");
    EXPECT_EQ(PrnJobControlOpenSession(ctx), 0u);
    // 0x700 holds bits 8, 9 and 10, which here select the fields 256, 257 and 258. With interface,
    // open, close and dispose around them the log has 7 lines.
    EXPECT_EQ(PrnJobControlSendItems(ctx, 0x700), 0u);
    EXPECT_EQ(PrnJobControlCloseSession(ctx), 0u);
    const Lines log = JobLog();
    // Fatal on purpose, since the lines below index into the log. They compare the first 8
    // characters only, "set 256 " for example, and leave size and value open.
    ASSERT_EQ(log.size(), 7u);
    EXPECT_EQ(log[2].substr(0, 8), "set 256 ");
    EXPECT_EQ(log[3].substr(0, 8), "set 257 ");
    EXPECT_EQ(log[4].substr(0, 8), "set 258 ");
}

// The answer is TRUE only when the property can be read and reports the restriction. 256 is bit 8
// alone and 255 is the eight bits below it, so the first two cases tell that bit from the lower
// ones. Mode 2 is left again even when the property is refused. A refused open still disposes of
// the interface but closes nothing, and a refused version leaves nothing to dispose of.
TEST_F(PrnJobControl, CardAuthenticationAsksPropertyNineBetweenTheModes) {
    InstallJobControl();
    const struct {
        const char* what;
        const char* sections;
        BOOL card;
        Lines log;
    } cases[] = {
        {"restricted", "[Property]\r\nFlags=256\r\n", TRUE,
         {"getinterface 517", "open P1", "setmode 2 0", "getprop 9 type=1 size=4", "setmode 0 2", "close 4660",
          "dispose"}},
        {"not restricted", "[Property]\r\nFlags=255\r\n", FALSE,
         {"getinterface 517", "open P1", "setmode 2 0", "getprop 9 type=1 size=4", "setmode 0 2", "close 4660",
          "dispose"}},
        {"property refused", "[Property]\r\nFlags=256\r\nResult=5\r\n", FALSE,
         {"getinterface 517", "open P1", "setmode 2 0", "getprop 9 type=1 size=4", "setmode 0 2", "close 4660",
          "dispose"}},
        {"open refused", "[Open]\r\nResult=5\r\n", FALSE, {"getinterface 517", "open P1", "dispose"}},
        {"version refused", "[Interface]\r\nAccept=500\r\n", FALSE, {"getinterface 517"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Configure(c.sections);
        DriverContext* ctx = Context();
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(PrnQueryCardAuthentication(ctx), c.card);
        EXPECT_EQ(JobLog(), c.log);
    }
}

// A restricted printer goes on to mode 3 and asks for field 9 with size 0 only; no second read
// fetches the name itself. Without the restriction the session closes straight after the property,
// and a refused open ends in dispose.
TEST_F(PrnJobControl, PromptAsksTheUserNameSizeOnlyWhenRestricted) {
    InstallJobControl();
    Configure("[Property]\r\nFlags=256\r\n[Field9]\r\nValue=someone\r\n");
    PrnPromptJobAuthentication(printer_);
    EXPECT_EQ(JobLog(), (Lines{"getinterface 517", "open P1", "setmode 2 0", "getprop 9 type=1 size=4",
                               "setmode 0 2", "setmode 3 0", "get 9 type=1 size=0", "setmode 0 3", "close 4660",
                               "dispose"}));
    Configure("[Property]\r\nFlags=0\r\n");
    PrnPromptJobAuthentication(printer_);
    EXPECT_EQ(JobLog(), (Lines{"getinterface 517", "open P1", "setmode 2 0", "getprop 9 type=1 size=4",
                               "setmode 0 2", "close 4660", "dispose"}));
    Configure("[Open]\r\nResult=5\r\n");
    PrnPromptJobAuthentication(printer_);
    EXPECT_EQ(JobLog(), (Lines{"getinterface 517", "open P1", "dispose"}));
    Configure("");
    PrnPromptJobAuthentication(nullptr);  // no printer record: nothing
    PlatSetModuleMissing(u"VOVAZ64.DLL", TRUE);
    PrnPromptJobAuthentication(printer_);
    PlatSetModuleMissing(u"VOVAZ64.DLL", FALSE);
    // One check covers both prompts above, the one without a printer and the one with the module
    // missing: neither leaves a line in the log.
    EXPECT_TRUE(JobLog().empty());
}

// Saves the items, searches the raw printer data for the secrets, then resets and reloads them to
// show that the sealed values still open.
TEST_F(PrnJobControl, IdentityItemsInPrinterDataKeepSecretsSealed) {
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    SetText(ctx, ITEM_qdmOwnerName, u"Ann Owner");
    SetText(ctx, ITEM_qdmJOBPassword, u"JobPw123");
    SetText(ctx, ITEM_qdmStoredPassword, u"StorePw9");
    SetText(ctx, ITEM_qdmUserCode, u"UCode77");
    SetText(ctx, ITEM_wdmAuthenticationPassword, u"AuthPw456");
    SetText(ctx, ITEM_wdmAuthenticationNetworkKey, u"NetKey789");
    SetText(ctx, ITEM_wdmAuthenticationUserName, u"ann");
    OptSetItemValue(ctx, ITEM_qdmTelLine, 3);
    PrnSaveJobItemsToPrinterData(ctx, 0x700);  // no items behind these bits
    EXPECT_EQ(Read(u"qdmOwnerName").rc, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // Save, reset and load use the same mask, so the items emptied below are the ones that were
    // stored here.
    PrnSaveJobItemsToPrinterData(ctx, JOB_MASK_IDENTITY_AND_CODE | 0x40);
    Stored owner = Read(u"qdmOwnerName");
    ASSERT_EQ(owner.rc, static_cast<DWORD>(ERROR_SUCCESS));
    // The owner name is no secret: it is stored as readable narrow text, and so it is absent from
    // the list searched below.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(owner.bytes.data())), "Ann Owner");
    Stored job = Read(u"qdmJOBPassword");
    ASSERT_EQ(job.rc, static_cast<DWORD>(ERROR_SUCCESS));
    // A sealed value starts with the 4-byte tag, which tells it from clear text.
    EXPECT_EQ(std::memcmp(job.bytes.data(), SECRET_VALUE_TAG, 4), 0);
    for (const char* secret : {"JobPw123", "StorePw9", "UCode77", "AuthPw456", "NetKey789"})
        EXPECT_TRUE(NoValueHolds(secret)) << secret;

    // Reset, then load back through the seal.
    PrnResetJobItems(ctx, JOB_MASK_IDENTITY_AND_CODE | 0x40);
    // The items must be seen empty first, otherwise the later comparison could pass on values the
    // reset had left behind.
    EXPECT_EQ(TextOf(ctx, ITEM_qdmJOBPassword), "");
    EXPECT_EQ(TextOf(ctx, ITEM_wdmAuthenticationNetworkKey), "");
    EXPECT_EQ(Value(ctx, ITEM_qdmTelLine), 0);  // the number 0, not text
    PrnLoadJobItemsFromPrinterData(ctx, JOB_MASK_IDENTITY_AND_CODE | 0x40);
    EXPECT_EQ(TextOf(ctx, ITEM_qdmOwnerName), "Ann Owner");
    EXPECT_EQ(TextOf(ctx, ITEM_qdmJOBPassword), "JobPw123");
    EXPECT_EQ(TextOf(ctx, ITEM_qdmUserCode), "UCode77");
    EXPECT_EQ(TextOf(ctx, ITEM_wdmAuthenticationNetworkKey), "NetKey789");
    EXPECT_EQ(Value(ctx, ITEM_qdmTelLine), 3);
    // A value that cannot be read leaves the item as it is.
    DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"qdmOwnerName"));
    SetText(ctx, ITEM_qdmOwnerName, u"Kept");
    // Mask 0x2 selects the owner name, whose stored value was just deleted.
    PrnLoadJobItemsFromPrinterData(ctx, 0x2);
    EXPECT_EQ(TextOf(ctx, ITEM_qdmOwnerName), "Kept");
}

class PrnUserCodes : public PrnJobControl {
protected:
    // Stores both one-byte switches and the sealed code together, so a case does not inherit them
    // from the one before. It returns void because the ASSERT macros need that.
    void StoreLogCode(uint8_t serverUse, uint8_t userCodeUse, const char* code) {
        Write(u"ServerUse", REG_BINARY, &serverUse, 1);
        Write(u"UserCodeUse", REG_BINARY, &userCodeUse, 1);
        // Eight characters and a terminator. The array starts as zeros and at most 8 bytes are
        // copied, so the last one stays 0; "4321" leaves five zeros, and all 9 bytes are sealed.
        char bytes[9] = {};
        std::strncpy(bytes, code, sizeof bytes - 1);
        ASSERT_TRUE(StgWriteSecretPrinterData(printer_, u"UserCode", bytes, 9));
    }
    // Starts from "OLD" and both source flags at 1, so a test can see what was replaced or
    // cleared. It may return null, which callers must check before use.
    DriverContext* Prepared() {
        DriverContext* ctx = Context();
        if (ctx == nullptr) return nullptr;
        SetText(ctx, ITEM_qdmUserCode, u"OLD");
        OptSetItemValue(ctx, ITEM_qdmUserCodeGet, 1);
        OptSetItemValue(ctx, ITEM_qdmUserCodeDLL, 1);
        return ctx;
    }
};

TEST_F(PrnUserCodes, AServingComponentKeepsTheUserCodeAndGetsTheDriverFields) {
    InstallJobControl();
    Configure("");
    // A usable log code is stored on purpose: "OLD" surviving below shows that a serving component
    // keeps the fallback from running.
    StoreLogCode(1, 1, "4321");
    DriverContext* ctx = Prepared();
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(PrnRefreshJobControlUserCode(ctx), 0u);
    EXPECT_EQ(TextOf(ctx, ITEM_qdmUserCode), "OLD");
    EXPECT_EQ(Value(ctx, ITEM_qdmUserCodeGet), 1);
    const Lines log = JobLog();
    // The probe, then the driver identity fields 256, 257 and 258 only.
    ASSERT_EQ(log.size(), 11u);
    // The probe opens and closes a session of its own, 4 lines. The second session adds 2 lines to
    // open, 3 fields and 2 to close, which makes 11.
    EXPECT_EQ(Lines(log.begin(), log.begin() + 6),
              (Lines{"getinterface 517", "open P1", "close 4660", "dispose", "getinterface 517", "open P1"}));
    EXPECT_EQ(log[6].substr(0, 8), "set 256 ");
    EXPECT_EQ(log[7].substr(0, 8), "set 257 ");
    EXPECT_EQ(log[8].substr(0, 8), "set 258 ");
    EXPECT_EQ(Lines(log.begin() + 9, log.end()), (Lines{"close 4660", "dispose"}));
}

// The log code replaces the user code only if both switches are 1, the code is not empty and the
// connection is no client. The source flags drop from 1 to 0 in all four cases, also where "OLD"
// stays.
TEST_F(PrnUserCodes, LogCodeFallback) {
    const struct {
        const char* what;
        bool client;
        uint8_t serverUse, userCodeUse;
        const char* code;
        const char* expected;
        int flags;  // qdmUserCodeGet afterwards
    } cases[] = {
        {"the printer's log code", false, 1, 1, "4321", "4321", 0},
        {"log code not to be used", false, 1, 0, "4321", "OLD", 0},
        {"empty log code", false, 1, 1, "", "OLD", 0},
        {"a client connection never takes one", true, 1, 1, "4321", "OLD", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StoreLogCode(c.serverUse, c.userCodeUse, c.code);
        DriverContext* ctx = Prepared();
        ASSERT_NE(ctx, nullptr);
        ctx->work->clientState = c.client ? 1 : 2;
        PrnRefreshJobControlUserCode(ctx);  // the component is missing
        EXPECT_EQ(TextOf(ctx, ITEM_qdmUserCode), c.expected);
        EXPECT_EQ(Value(ctx, ITEM_qdmUserCodeGet), c.flags);
        EXPECT_EQ(Value(ctx, ITEM_qdmUserCodeDLL), c.flags);
    }
    // "ServerUse" 0: the user-code INI decides.
    StoreLogCode(0, 1, "4321");
    const std::u16string ini = u"C:\\_quma\\QM00T170.ini";
    ASSERT_TRUE(StgIniWriteString(u"P1", u"UserCode", u"1", ini.c_str()));
    ASSERT_TRUE(StgWriteSecretIni(u"P1", u"UserCodeString", u"5555", STG_SECRET_MACHINE, ini.c_str()));
    DriverContext* ctx = Prepared();
    ASSERT_NE(ctx, nullptr);
    EXPECT_TRUE(PrnCopyLogCodeToUserCode(ctx));
    EXPECT_EQ(TextOf(ctx, ITEM_qdmUserCode), "5555");
    // The INI must hold the code sealed, so its digits may not appear in the file's text.
    EXPECT_EQ(ReadHostFile("C/_quma/QM00T170.ini").find("5555"), std::string::npos);
}

TEST_F(PrnUserCodes, AClearUserCodeOfAnOlderInstallIsSealedOnFirstRead) {
    const uint8_t one = 1;
    Write(u"ServerUse", REG_BINARY, &one, 1);
    Write(u"UserCodeUse", REG_BINARY, &one, 1);
    char clear[9] = "2468";
    // Written raw, not through the secret writer, to stand for a value stored in clear.
    Write(u"UserCode", REG_BINARY, clear, 9);
    DriverContext* ctx = Prepared();
    ASSERT_NE(ctx, nullptr);
    ASSERT_TRUE(PrnLoadServerLogCode(ctx));
    EXPECT_EQ(TextOf(ctx, ITEM_qdmLogCode), "2468");
    // Loading also rewrites the stored value: the digits are in the item but no longer in printer
    // data.
    EXPECT_TRUE(NoValueHolds("2468"));
    // A value that does not open gives an empty log code.
    const uint8_t junk[12] = {0, 'Q', 'S', 1, 9, 9, 9, 9, 9, 9, 9, 9};
    Write(u"UserCode", REG_BINARY, junk, sizeof junk);
    // The load still reports success and replaces the "2468" read before, so an unreadable value
    // leaves no stale code behind.
    ASSERT_TRUE(PrnLoadServerLogCode(ctx));
    EXPECT_EQ(TextOf(ctx, ITEM_qdmLogCode), "");
}

TEST_F(PrnUserCodes, AllowedValuesAnswerWhetherAnyIsLeft) {
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    EXPECT_TRUE(PrnHasAllowedValue(ctx, ITEM_dmOrientation));
    EXPECT_FALSE(PrnHasAllowedValue(ctx, ITEM_qdmUserCode));  // a text item has no list
    PrnClearUserCodeSourceFlags(ctx);
    EXPECT_EQ(Value(ctx, ITEM_qdmUserCodeDLL), 0);
}

}  // namespace
