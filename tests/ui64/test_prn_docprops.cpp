// The windowless document properties as an application gets them through
// DocumentPropertiesW (the stand-in spooler loads the installed qumaui.dll
// for each call): the printer's device mode, merged with the caller's; the
// stored device mode kept, upgraded or rebuilt; what the copy to the caller
// leaves out (identity, the common block, the passwords of a device mode the
// spooler keeps) and fills in (the capability block, collation).

#include <cstring>
#include <string>
#include <vector>

#include "option/opt_private_devmode.h"
#include "plat_test.h"
#include "sample_install.h"
#include "settings/stg_user_data.h"
#include "ui_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kCommonAt = 285;
constexpr size_t kCapsAt = 317;
constexpr size_t kModelTagAt = 349;
constexpr size_t kModelVersionAt = 357;
constexpr size_t kUserCodeAt = 606;
// qdmUserID, qdmJOBPassword, qdmPrnMethod, qdmSavePrintPassword.
constexpr size_t kUserIdAt = 597;
constexpr size_t kJobPasswordAt = 714;
constexpr size_t kMethodAt = 732;
constexpr size_t kSavePrintPasswordAt = 1108;

class PrnDocprops : public UiPrinterTest {
protected:
    Bytes ModelDevmode() {
        DriverContext* ctx = Context(0);
        return ctx != nullptr ? Bytes(ctx->values, ctx->values + DEVMODE_FULL_SIZE) : Bytes();
    }
    static DEVMODEW* Dm(Bytes& b) { return reinterpret_cast<DEVMODEW*>(b.data()); }
    LONG Properties(Bytes* out, Bytes* in, DWORD mode) {
        return DocumentPropertiesW(nullptr, printer_, const_cast<LPWSTR>(u"P1"), out != nullptr ? Dm(*out) : nullptr,
                                   in != nullptr ? Dm(*in) : nullptr, mode);
    }
    void StoreDevmode(Bytes dm) {
        PRINTER_INFO_8W info{Dm(dm)};
        ASSERT_TRUE(SetPrinterW(printer_, 8, reinterpret_cast<LPBYTE>(&info), 0));
    }
    uint32_t U32(const Bytes& b, size_t at) {
        uint32_t v = 0;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    }
};

TEST_F(PrnDocprops, TheDriversDevmodeWithoutAnInput) {
    Bytes out(1236 + 4, 0xCD);
    ASSERT_EQ(Properties(&out, nullptr, DM_OUT_BUFFER), IDOK);
    const Bytes model = ModelDevmode();
    DEVMODEW* o = Dm(out);
    EXPECT_EQ(o->dmSize, 220);
    EXPECT_EQ(o->dmDriverExtra, 1016);
    EXPECT_EQ(o->dmCopies, 1);
    // The sample printer was never set up, so this first call follows a
    // rename: the printer keeps its paper (the model's A4), never the en-US
    // locale's Letter.
    EXPECT_EQ(o->dmPaperSize, DMPAPER_A4);
    // The header words as the model has them; the name is the printer's.
    EXPECT_EQ(Bytes(out.begin() + 64, out.begin() + 72), Bytes(model.begin() + 64, model.begin() + 72));
    EXPECT_EQ(std::u16string(o->dmDeviceName), u"P1");
    EXPECT_TRUE(OptIsPrivateDevmodeValid(o, 1236, nullptr));
    EXPECT_EQ(Bytes(out.begin() + kCommonAt, out.begin() + kCommonAt + 32), Bytes(32, 0));
    EXPECT_EQ(out[kCapsAt + 3], 3);   // the capability block is filled
    EXPECT_EQ(out[kCapsAt + 12], 0x3F);
    EXPECT_EQ(Bytes(out.begin() + 1236, out.end()), Bytes(4, 0xCD));
    // Collation is not possible on this printer: cleared.
    EXPECT_EQ(o->dmFields & DM_COLLATE, 0u);
    EXPECT_EQ(o->dmCollate, 0);
}

// The device mode handed out names the printer, cut to 31 characters and
// zero-filled, whatever name the caller's device mode held.
TEST_F(PrnDocprops, TheDevmodeHandedOutNamesThePrinter) {
    const std::u16string longName = u"QUMA Sample on the third floor east wing";
    std::string error;
    ASSERT_TRUE(SampleAddPrinter(longName.c_str(), nullptr, &error)) << error;
    HANDLE other = Open(longName.c_str());
    ASSERT_NE(other, nullptr);
    const struct {
        HANDLE printer;
        std::u16string name;
        std::u16string handedOut;
    } cases[] = {{printer_, u"P1", u"P1"}, {other, longName, longName.substr(0, 31)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.name));
        Bytes in = ModelDevmode();
        const std::u16string callers = u"Another printer";
        std::memcpy(in.data(), callers.c_str(), (callers.size() + 1) * sizeof(WCHAR));
        Bytes out(1236, 0xCD);
        ASSERT_EQ(DocumentPropertiesW(nullptr, c.printer, const_cast<LPWSTR>(c.name.c_str()), Dm(out), Dm(in),
                                      DM_IN_BUFFER | DM_OUT_BUFFER),
                  IDOK);
        std::u16string field(32, u'\0');
        std::memcpy(field.data(), out.data(), 64);
        std::u16string want = c.handedOut;
        want.resize(32, u'\0');
        EXPECT_EQ(field, want);
    }
}

TEST_F(PrnDocprops, TheCallersDevmodeIsMergedIn) {
    Bytes in = ModelDevmode();
    DEVMODEW* i = Dm(in);
    i->dmOrientation = DMORIENT_LANDSCAPE;
    i->dmCopies = 5;
    i->dmFields |= DM_ORIENTATION | DM_COPIES;
    std::memcpy(in.data() + kUserCodeAt, "1234", 5);  // a user code never goes back out
    in[kCommonAt + 1] = 1;                            // a marked block: duplex on, type 1
    in[kCommonAt + 2] = 2;
    // Without the duplex unit the job prints one-sided, and the device mode
    // handed back says so; with it, type 1 binds a landscape page at its
    // top, a long edge.
    const struct {
        BYTE unit;
        BYTE duplexSwitch;
        short dmDuplex;
    } cases[] = {{0, 0, DMDUP_SIMPLEX}, {1, 0x08, DMDUP_VERTICAL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "duplex unit " << int{c.unit});
        BYTE unit[4] = {c.unit, 0, 0, 0};
        ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"Duplex"), REG_BINARY, unit, sizeof unit),
                  static_cast<DWORD>(ERROR_SUCCESS));
        Bytes out(1236, 0);
        ASSERT_EQ(Properties(&out, &in, DM_IN_BUFFER | DM_OUT_BUFFER), IDOK);
        EXPECT_EQ(Dm(out)->dmOrientation, DMORIENT_LANDSCAPE);
        EXPECT_EQ(Dm(out)->dmCopies, 5);
        EXPECT_EQ(out[kUserCodeAt], 0);
        EXPECT_EQ(out[kCommonAt + 1], 0);
        EXPECT_EQ(out[436] & 0x08, c.duplexSwitch);  // qdmFuncSelectDuplex
        EXPECT_EQ(out[451], 1);                      // qdmDuplexType
        EXPECT_EQ(Dm(out)->dmDuplex, c.dmDuplex);
    }

    // A device mode of another driver gives its public fields only.
    Bytes foreign(220, 0);
    Dm(foreign)->dmSpecVersion = 0x401;
    Dm(foreign)->dmSize = 220;
    Dm(foreign)->dmFields = DM_COPIES;
    Dm(foreign)->dmCopies = 9;
    Bytes out2(1236, 0);
    ASSERT_EQ(Properties(&out2, &foreign, DM_IN_BUFFER | DM_OUT_BUFFER), IDOK);
    // The output is the driver's whole device mode all the same.
    EXPECT_EQ(Dm(out2)->dmSize, 220);
    EXPECT_EQ(Dm(out2)->dmDriverExtra, 1016);
    EXPECT_TRUE(OptIsPrivateDevmodeValid(Dm(out2), 1236, nullptr));
    EXPECT_EQ(Dm(out2)->dmCopies, 9);
}

TEST_F(PrnDocprops, WithoutModifyTheInputIsNotLookedAt) {
    Bytes in = ModelDevmode();
    Dm(in)->dmCopies = 5;
    Bytes out(1236, 0);
    ASSERT_EQ(Properties(&out, &in, DM_OUT_BUFFER), IDOK);
    EXPECT_EQ(Dm(out)->dmCopies, 1);
    // fMode 0 only answers the size; no output answers it too.
    EXPECT_EQ(Properties(&out, &in, 0), 1236);
    EXPECT_EQ(Properties(nullptr, &in, DM_OUT_BUFFER), 1236);
    // With a prompt the sheet host is needed: without it, -1.
    PlatSetModuleMissing(u"compstui.dll", TRUE);
    EXPECT_EQ(Properties(&out, &in, DM_IN_PROMPT | DM_OUT_BUFFER), -1);
}

TEST_F(PrnDocprops, TheStoredDevmodeIsKeptUpgradedOrRebuilt) {
    const Bytes model = ModelDevmode();
    const struct {
        const char* name;
        uint32_t version;
        uint32_t tag;  // 0: the model's
        short copies;  // in the output, and whether the landscape orientation stayed
    } cases[] = {
        {"valid: kept", 322, 0, 4},
        {"an older minor version: upgraded", 321, 0, 4},
        // The private part of another major version is the model's; its
        // public part stays, as a program's device mode of that version.
        {"an older major version: its public part kept", 299, 0, 4},
        {"another model: rebuilt", 322, 0x7777, 1},
    };
    ASSERT_EQ(reinterpret_cast<const DEVMODEW*>(model.data())->dmOrientation, DMORIENT_PORTRAIT);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes stored = model;
        Dm(stored)->dmCopies = 4;
        Dm(stored)->dmOrientation = DMORIENT_LANDSCAPE;
        std::memcpy(stored.data() + kModelVersionAt, &c.version, 4);
        if (c.tag != 0) std::memcpy(stored.data() + kModelTagAt, &c.tag, 4);
        ASSERT_NO_FATAL_FAILURE(StoreDevmode(stored));
        Bytes out(1236, 0);
        ASSERT_EQ(Properties(&out, nullptr, DM_OUT_BUFFER), IDOK);
        EXPECT_EQ(Dm(out)->dmCopies, c.copies);
        EXPECT_EQ(Dm(out)->dmOrientation, c.copies == 4 ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT);
        EXPECT_EQ(U32(out, kModelVersionAt), 322u);
        EXPECT_EQ(U32(out, kModelTagAt), U32(model, kModelTagAt));
    }
}

// A device mode the spooler keeps holds no password in clear: the printing
// preferences (DM_USER_DEFAULT) keep the job password sealed for their user,
// the printer's default (DM_UPDATE), which every user of the printer reads,
// keeps none; a program's own copy keeps them for its job.
TEST_F(PrnDocprops, ADevmodeTheSpoolerKeepsHoldsNoPassword) {
    const struct {
        const char* name;
        DWORD mode;
        bool passwordsOut;  // the passwords in the device mode handed out
        bool sealed;        // the job password kept sealed for the user
    } cases[] = {
        {"a program's copy", DM_IN_BUFFER | DM_OUT_BUFFER, true, false},
        {"the printer's default", DM_IN_BUFFER | DM_UPDATE, false, false},
        {"the printer's default and a copy", DM_IN_BUFFER | DM_OUT_BUFFER | DM_UPDATE, false, false},
        {"the printing preferences", DM_IN_BUFFER | DM_OUT_BUFFER | DM_USER_DEFAULT, false, true},
    };
    DriverContext* ctx = Context(0);
    ASSERT_NE(ctx, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(StgWriteLockedJobPassword(ctx, u"USER1", u""));
        Bytes in = ModelDevmode();
        in[kMethodAt] = 1;  // locked print
        std::memcpy(in.data() + kUserIdAt, "USER1", 6);
        std::memcpy(in.data() + kJobPasswordAt, "4711", 5);
        std::memcpy(in.data() + kSavePrintPasswordAt, "0610", 5);
        Bytes out(1236, 0xCD);
        ASSERT_EQ(Properties(&out, &in, c.mode), IDOK);
        EXPECT_EQ(out[kMethodAt], 1);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data() + kUserIdAt)), "USER1");
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data() + kJobPasswordAt)),
                  c.passwordsOut ? "4711" : "");
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data() + kSavePrintPasswordAt)),
                  c.passwordsOut ? "0610" : "");
        if (!c.passwordsOut) {
            EXPECT_EQ(Bytes(out.begin() + kJobPasswordAt, out.begin() + kJobPasswordAt + 9), Bytes(9, 0));
        }
        WCHAR kept[32] = {};
        EXPECT_EQ(StgReadLockedJobPassword(ctx, u"USER1", kept, 32), c.sealed ? TRUE : FALSE);
        EXPECT_EQ(std::u16string(kept), c.sealed ? u"4711" : u"");
    }
}

TEST_F(PrnDocprops, UpdateAloneAdjustsTheContextsOwnDevmode) {
    DOCUMENTPROPERTYHEADER header{};
    header.cbSize = sizeof header;
    header.hPrinter = printer_;
    Bytes out(1236, 0);
    header.pdmOut = Dm(out);
    header.fMode = DM_UPDATE;
    ASSERT_EQ(PrnMergeDocumentPropertiesNoUi(&header, nullptr, FALSE), 1);
    EXPECT_EQ(header.cbOut, 1236u);
    EXPECT_EQ(Dm(out)->dmSize, 220);
    // A document-properties context is copied out as with DM_COPY, without
    // the capability block.
    EXPECT_EQ(out[kCapsAt + 3], 0);
    EXPECT_EQ(Dm(out)->dmFields & DM_COLLATE, 0u);
}

}  // namespace
