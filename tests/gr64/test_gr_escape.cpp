// Printer escapes: every code of the escape table with adequate buffers, then
// short and missing inputs and outputs (exact-size heap buffers, so that an
// overrun shows under ASan), the choice-text table of escape 122, the data
// string of escape 121, and a pass-through job against its golden stream.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core_flavour.h"
#include "gr_job_fixture.h"
#include "gr_private.h"
#include "gr_unit_device.h"
#include "plat_test.h"
#include "sample_printer_fixture.h"
#include "plat_test.h"

namespace {

constexpr ULONG FAILED = static_cast<ULONG>(-1);

std::string narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

std::string Le32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string Float(float v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// A unit device with a renderer context of "P1" and a recording output.
class GrEscapeTest : public GrJobTest {
protected:
    void SetUp() override {
        GrJobTest::SetUp();
        CoreSetFlavour(CoreFlavour::Renderer);
        ctx_ = OptCreateContext(printer_, printer_, nullptr, GR_CONTEXT_MODE);
        ASSERT_NE(ctx_, nullptr);
        unit_ = std::make_unique<UnitDevice>();
        unit_->BindOutput();
        RenderDevice* d = unit_->device();
        d->settings = ctx_;
        d->printableWidthDots = 4760;
        d->printableLengthDots = 6815;
        d->offsetXDots = 118;
        d->offsetYDots = 100;
        lstrcpyW(d->outputModuleName, u"QM52T124.DLL");
        so_.dhpdev = d;
    }
    void TearDown() override {
        unit_->device()->settings = nullptr;
        unit_.reset();
        if (ctx_ != nullptr) OptReleaseContext(ctx_, 5);
        CoreSetFlavour(CoreFlavour::None);
        GrJobTest::TearDown();
    }
    // DrvEscape with heap buffers of exactly the given sizes (input may be
    // absent: null; output: outSize bytes filled with 0xEE first, or null
    // when outSize is ~0). *out receives the output buffer afterwards.
    ULONG Escape(ULONG code, const std::string* in, size_t outSize = ~size_t{0}, std::string* out = nullptr) {
        std::unique_ptr<uint8_t[]> inBuf, outBuf;
        if (in != nullptr) {
            inBuf.reset(new uint8_t[in->size() + (in->empty() ? 1 : 0)]);
            std::memcpy(inBuf.get(), in->data(), in->size());
        }
        const bool hasOut = outSize != ~size_t{0};
        if (hasOut) {
            outBuf.reset(new uint8_t[outSize + (outSize == 0 ? 1 : 0)]);
            std::memset(outBuf.get(), 0xEE, outSize);
        }
        const ULONG r = DrvEscape(&so_, code, in != nullptr ? static_cast<ULONG>(in->size()) : 0, inBuf.get(),
                                  hasOut ? static_cast<ULONG>(outSize) : 0, outBuf.get());
        if (out != nullptr) *out = hasOut ? std::string(reinterpret_cast<char*>(outBuf.get()), outSize) : std::string();
        return r;
    }
    ULONG Escape(ULONG code, const std::string& in, size_t outSize = ~size_t{0}, std::string* out = nullptr) {
        return Escape(code, &in, outSize, out);
    }
    int64_t Get(uint16_t id) const { return OptGetItemValue(ctx_, id, nullptr); }
    std::string TextOf(uint16_t id) const { return narrow(Text(ctx_, id)); }
    // The raw bytes of a text item (its whole width).
    std::string Raw(uint16_t id) const {
        ItemRecord* item = nullptr;
        const int64_t v = OptGetItemValue(ctx_, id, &item);
        return std::string(reinterpret_cast<const char*>(OptValueAsBytes(v)), ItemTypeWidth(item->type));
    }

    DriverContext* ctx_ = nullptr;
    std::unique_ptr<UnitDevice> unit_;
    SURFOBJ so_{};
};

std::string Wide(const std::u16string& s) { return std::string(reinterpret_cast<const char*>(s.c_str()), (s.size() + 1) * 2); }

// A ChoiceTextRecord: value, string id, a text (cut or padded to 261 units).
std::string Record(uint16_t value, uint16_t id, const std::u16string& text) {
    std::string r(526, '\0');
    std::memcpy(&r[0], &value, 2);
    std::memcpy(&r[2], &id, 2);
    std::memcpy(&r[4], text.data(), std::min<size_t>(text.size(), 261) * 2);
    return r;
}

TEST_F(GrEscapeTest, EveryCodeAnswersAsItsTableSays) {
    // The read escapes answer UI values (the default source's value map
    // turns stored 7 into its choice id).
    OptSetItemValue(ctx_, ITEM_dmDefaultSource, 7);
    OptSetItemValue(ctx_, ITEM_qdmAPIUseFlag, 1);
    const auto source = static_cast<uint16_t>(OptGetItemUiValueById(ctx_, ITEM_dmDefaultSource, nullptr));
    const auto method = static_cast<uint16_t>(OptGetItemUiValueById(ctx_, ITEM_qdmPrnMethod, nullptr));
    ASSERT_NE(source, 7);
    struct Case {
        ULONG code;
        std::string in;
        size_t outSize;  // ~0: no output
        ULONG result;
        std::string out;  // expected output (outSize bytes)
    };
    const size_t none = ~size_t{0};
    const Case cases[] = {
        {QUERYESCSUPPORT, Le32(SETCOPYCOUNT), none, 999, ""},
        {QUERYESCSUPPORT, Le32(PASSTHROUGH), none, 0, ""},  // not in pass-through mode
        {QUERYESCSUPPORT, Le32(130), none, 0, ""},
        {QUERYESCSUPPORT, Le32(0x10000 + GETTECHNOLOGY), none, 1, ""},  // low 16 bits
        {SETCOPYCOUNT, Le32(5), 4, 1, Le32(5)},
        {PASSTHROUGH, std::string("\x02\x00xy", 4), none, 0, ""},  // not in pass-through mode: unsupported
        {GETTECHNOLOGY, "", 5, 1, std::string("QUMA\0", 5)},
        {GETDEVICEUNITS, "", 16, 1, Float(4760) + Float(6815) + Float(0) + Float(0)},
        {ESC_SET_USER_CODE, std::string("4711\0", 5), none, 1, ""},
        {ESC_SET_OWNER_NAME, std::string("Owner\0", 6), none, 1, ""},
        {ESC_SET_JOB_PASSWORD, std::string("jp\0", 3), none, 1, ""},
        {ESC_SET_USER_ID, std::string("alice\0", 6), none, 1, ""},
        {ESC_SET_DOCUMENT_NAME, std::string("Doc\0", 4), none, 1, ""},
        {ESC_SET_TEL_NO, std::string("0123\0", 5), none, 1, ""},
        {ESC_SET_TEL_LINE, std::string("12\0", 3), none, 1, ""},
        {ESC_SET_STORED_PASSWORD, std::string("sp\0", 3), none, 1, ""},
        {ESC_GET_DEFAULT_SOURCE, "", 2, 1, std::string(reinterpret_cast<const char*>(&source), 2)},
        {ESC_GET_PRINT_METHOD, "", 2, 1, std::string(reinterpret_cast<const char*>(&method), 2)},
        {ESC_SET_DATA_STRING, Wide(u"data"), none, 1, ""},
        {ESC_SET_CHOICE_TEXTS, Record(731, 15000, u"Bin") + Record(0, 0, u""), none, 1, ""},
        {ESC_SET_AUTH_USER_NAME, std::string("auser\0", 6), none, 1, ""},
        {ESC_SET_AUTH_NETWORK_KEY, std::string("key\0", 4), none, 1, ""},
        {ESC_SET_AUTH_PASSWORD, std::string("apw\0", 4), none, 1, ""},
        {ESC_GET_API_USE_FLAG, "", 2, 1, std::string("\x01\x00", 2)},
        {ESC_GET_VERSION_TEXT, "", 26, 1, std::string("PLOVEX.LIB MASTER 1.66.04\0", 26)},
        {ESC_GET_OUTPUT_MODULE_NAME, "", 13, 1, std::string("QM52T124.DLL\0", 13)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        std::string out;
        EXPECT_EQ(Escape(c.code, c.in, c.outSize, &out), c.result);
        EXPECT_EQ(out, c.out);
        if (c.code != PASSTHROUGH) {
            EXPECT_EQ(Escape(QUERYESCSUPPORT, Le32(c.code)), c.code == SETCOPYCOUNT ? 999u : 1u);
        }
    }
    // Every known code is in the table above; another code is unsupported.
    EXPECT_EQ(Escape(130, "x"), 0u);
    EXPECT_EQ(unit_->device()->copies, 5);
    EXPECT_EQ(Get(ITEM_dmCopies), 5);
    const std::pair<uint16_t, const char*> texts[] = {
        {ITEM_qdmUserCode, "4711"}, {ITEM_qdmOwnerName, "Owner"}, {ITEM_qdmJOBPassword, "jp"},
        {ITEM_qdmUserID, "alice"}, {ITEM_qdmDocumentName, "Doc"}, {ITEM_qdmTelNo, "0123"},
        {ITEM_qdmStoredPassword, "sp"}, {ITEM_wdmAuthenticationUserName, "auser"},
        {ITEM_wdmAuthenticationNetworkKey, "key"}, {ITEM_wdmAuthenticationPassword, "apw"},
    };
    for (const auto& [item, text] : texts) EXPECT_EQ(TextOf(item), text) << item;
    EXPECT_EQ(Get(ITEM_qdmTelLine), 12);
    EXPECT_EQ(std::u16string(unit_->device()->dataString), u"data");
    EXPECT_EQ(std::u16string(GrGetChoiceTextTable()[0].text), u"Bin");
    GrGetChoiceTextTable()[0].text[0] = 0;
}

TEST_F(GrEscapeTest, CopyCountsAndDeviceUnits) {
    const struct {
        int32_t asked;
        uint32_t set;
    } counts[] = {{0, 1}, {-3, 1}, {1, 1}, {999, 999}, {5000, 999}};
    for (const auto& c : counts) {
        SCOPED_TRACE(c.asked);
        std::string out;
        EXPECT_EQ(Escape(SETCOPYCOUNT, Le32(static_cast<uint32_t>(c.asked)), 4, &out), 1u);
        EXPECT_EQ(out, Le32(c.set));
        EXPECT_EQ(Get(ITEM_dmCopies), static_cast<int64_t>(c.set));
    }
    // While a page is open the offsets of the printable area follow.
    unit_->device()->stateFlags |= DEV_PAGE_OPEN;
    std::string out;
    EXPECT_EQ(Escape(GETDEVICEUNITS, nullptr, 16, &out), 1u);
    EXPECT_EQ(out, Float(4760) + Float(6815) + Float(118) + Float(100));
}

TEST_F(GrEscapeTest, ShortAndMissingBuffersAreRefusedWithoutAnOverrun) {
    const std::string sentinel1(1, '\xEE'), sentinel3(3, '\xEE');
    struct Case {
        const char* what;
        ULONG code;
        const std::string* in;  // null: no input
        size_t outSize;
        ULONG result;
        std::string out;
    };
    const std::string shortCount = std::string("\x05\x00", 2);
    const std::string u16Code = std::string("\x11\x00", 2);
    const std::string oneByte = std::string("\x11", 1);
    const std::string threeBytes = std::string("\x05\x00\x00", 3);
    const std::string count5 = Le32(5);
    const size_t none = ~size_t{0};
    const Case cases[] = {
        {"query: no input", QUERYESCSUPPORT, nullptr, none, 0, ""},
        {"query: one byte", QUERYESCSUPPORT, &oneByte, none, 0, ""},
        {"query: a 16-bit code", QUERYESCSUPPORT, &u16Code, none, 999, ""},
        {"copy count: no input", SETCOPYCOUNT, nullptr, 4, FAILED, std::string(4, '\xEE')},
        {"copy count: three bytes", SETCOPYCOUNT, &threeBytes, 4, FAILED, std::string(4, '\xEE')},
        {"copy count: output too small is left alone", SETCOPYCOUNT, &count5, 3, 1, sentinel3},
        {"technology: output too small", GETTECHNOLOGY, nullptr, 4, 0, std::string(4, '\xEE')},
        {"technology: no output", GETTECHNOLOGY, nullptr, none, 0, ""},
        {"device units: output too small", GETDEVICEUNITS, nullptr, 15, 0, std::string(15, '\xEE')},
        {"device units: no output", GETDEVICEUNITS, nullptr, none, 0, ""},
        {"default source: output too small", ESC_GET_DEFAULT_SOURCE, nullptr, 1, 1, sentinel1},
        {"print method: no output", ESC_GET_PRINT_METHOD, nullptr, none, 1, ""},
        {"API use flag: output too small", ESC_GET_API_USE_FLAG, nullptr, 1, 1, sentinel1},
        {"version text: output too small", ESC_GET_VERSION_TEXT, nullptr, 25, 0, std::string(25, '\xEE')},
        {"module name: output too small", ESC_GET_OUTPUT_MODULE_NAME, nullptr, 12, 0, std::string(12, '\xEE')},
        {"set escape without input", ESC_SET_USER_CODE, nullptr, none, 1, ""},
        {"tel line without input", ESC_SET_TEL_LINE, nullptr, none, 1, ""},
        {"data string without input", ESC_SET_DATA_STRING, nullptr, none, 1, ""},
        {"choice texts without input", ESC_SET_CHOICE_TEXTS, nullptr, none, 1, ""},
        {"choice texts: less than a record", ESC_SET_CHOICE_TEXTS, &shortCount, none, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out;
        EXPECT_EQ(Escape(c.code, c.in, c.outSize, &out), c.result);
        EXPECT_EQ(out, c.out);
    }
    EXPECT_EQ(std::u16string(GrGetChoiceTextTable()[0].text), u"");
    // An invalid device answers 0 with ERROR_INVALID_PARAMETER.
    SURFOBJ broken{};
    SetLastError(0);
    EXPECT_EQ(DrvEscape(&broken, GETTECHNOLOGY, 0, nullptr, 0, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(DrvEscape(nullptr, GETTECHNOLOGY, 0, nullptr, 0, nullptr), 0u);
}

TEST_F(GrEscapeTest, TextItemsTakeAtMostTheirWidth) {
    struct Case {
        ULONG code;
        uint16_t item;
        std::string in;
        std::string raw;  // the item's bytes afterwards
    };
    const Case cases[] = {
        // Longer than the model's String feature allows (8 for the user
        // code and the user ID, 16 for the owner name, 32 for the
        // authentication password): cut to it, zero-padded to the width.
        {ESC_SET_USER_CODE, ITEM_qdmUserCode, "ABCDEFGHIJKLMNOP", std::string("ABCDEFGH\0", 9)},
        {ESC_SET_USER_CODE, ITEM_qdmUserCode, "123456789", std::string("12345678\0", 9)},
        {ESC_SET_USER_CODE, ITEM_qdmUserCode, "12345678", std::string("12345678\0", 9)},
        {ESC_SET_USER_ID, ITEM_qdmUserID, std::string(9, 'u'), std::string(8, 'u') + std::string(1, '\0')},
        {ESC_SET_AUTH_PASSWORD, ITEM_wdmAuthenticationPassword, std::string(300, 'p'),
         std::string(32, 'p') + std::string(161, '\0')},
        // Less than the width: zero-padded.
        {ESC_SET_USER_CODE, ITEM_qdmUserCode, "12", std::string("12\0\0\0\0\0\0\0", 9)},
        {ESC_SET_OWNER_NAME, ITEM_qdmOwnerName, std::string(40, 'o'), std::string(16, 'o') + std::string(1, '\0')},
        // Items the model gives no String feature: the width's bytes.
        {ESC_SET_TEL_NO, ITEM_qdmTelNo, std::string(65, '5'), std::string(65, '5')},
        {ESC_SET_AUTH_NETWORK_KEY, ITEM_wdmAuthenticationNetworkKey, "k", "k" + std::string(32, '\0')},
        {ESC_SET_USER_ID, ITEM_qdmUserID, "", std::string(9, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(Escape(c.code, c.in), 1u);
        EXPECT_EQ(Raw(c.item), c.raw);
    }
    // The line: atoi of a bounded copy, kept in one byte.
    const struct {
        std::string in;
        int64_t line;
    } lines[] = {{"12", 12}, {"300", 44}, {" -1", 255}, {"+7x", 7}, {"abc", 0}, {"99999999999", 255},
                 {std::string(40, '1'), 255}};
    for (const auto& l : lines) {
        SCOPED_TRACE(l.in);
        EXPECT_EQ(Escape(ESC_SET_TEL_LINE, l.in), 1u);
        EXPECT_EQ(Get(ITEM_qdmTelLine), l.line);
    }
}

TEST_F(GrEscapeTest, DataStringAndChoiceTexts) {
    const std::u16string iniPath = OptGetSettingsIniPath(ctx_);
    std::u16string longText(300, u'd');
    EXPECT_EQ(Escape(ESC_SET_DATA_STRING, Wide(longText)), 1u);
    EXPECT_EQ(std::u16string(unit_->device()->dataString), std::u16string(259, u'd'));
    // An odd size: only whole characters; the settings INI path is never touched.
    EXPECT_EQ(Escape(ESC_SET_DATA_STRING, std::string("a\0b", 3)), 1u);
    EXPECT_EQ(std::u16string(unit_->device()->dataString), u"a");
    EXPECT_EQ(std::u16string(ctx_->work->settingsIniPath), iniPath);

    ChoiceTextRow* table = GrGetChoiceTextTable();
    // Rows by position, not by value; the terminator record ends the input.
    const std::string two = Record(735, 1, u"first") + Record(731, 2, u"second") + Record(0, 0, u"") +
                            Record(733, 3, u"after the end");
    EXPECT_EQ(Escape(ESC_SET_CHOICE_TEXTS, two), 1u);
    EXPECT_EQ(std::u16string(table[0].text), u"first");
    EXPECT_EQ(std::u16string(table[1].text), u"second");
    EXPECT_EQ(std::u16string(table[2].text), u"");
    EXPECT_EQ(table[0].value, 731);  // the rows keep their values and ids
    EXPECT_EQ(table[1].stringId, 15001);
    // The input ends at its size: a record cut short is not read; an
    // unterminated text is cut at 260 characters.
    const std::string cut = Record(731, 0, std::u16string(261, u'x')) + Record(733, 0, u"short").substr(0, 300);
    EXPECT_EQ(Escape(ESC_SET_CHOICE_TEXTS, cut), 1u);
    EXPECT_EQ(std::u16string(table[0].text), std::u16string(260, u'x'));
    EXPECT_EQ(std::u16string(table[1].text), u"second");
    // More records than rows: the table's three rows only.
    EXPECT_EQ(Escape(ESC_SET_CHOICE_TEXTS, Record(1, 0, u"a") + Record(2, 0, u"b") + Record(3, 0, u"c") +
                                              Record(4, 0, u"d")),
              1u);
    EXPECT_EQ(std::u16string(table[2].text), u"c");
    EXPECT_EQ(table[3].value, 0);
    for (int i = 0; i < 3; ++i) table[i].text[0] = 0;
}

// Only whole 526-byte records are taken, and a text without a terminator in
// its 261 units arrives as 260 characters and a terminator.
TEST_F(GrEscapeTest, ChoiceTextsTakeWholeRecordsAndTerminateTheirTexts) {
    ChoiceTextRow* table = GrGetChoiceTextTable();
    const struct {
        const char* what;
        std::string in;
        std::u16string first;
    } cases[] = {
        {"525 bytes", Record(731, 15000, u"cut").substr(0, 525), u""},
        {"300 characters unterminated", Record(731, 15000, std::u16string(300, u'y')), std::u16string(260, u'y')},
        {"one whole record", Record(731, 15000, u"whole"), u"whole"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        table[0].text[0] = 0;
        EXPECT_EQ(Escape(ESC_SET_CHOICE_TEXTS, c.in), 1u);
        EXPECT_EQ(std::u16string(table[0].text), c.first);
        EXPECT_EQ(std::u16string(table[1].text), u"");
    }
    table[0].text[0] = 0;
}

TEST_F(GrEscapeTest, PassThroughFlushesRecordsThenWritesRawBytes) {
    RenderDevice* d = unit_->device();
    d->passThrough = 1;
    d->pageNumber = 2;
    EXPECT_EQ(Escape(QUERYESCSUPPORT, Le32(PASSTHROUGH)), 1u);
    ASSERT_NE(GrPutPageEnd(&d->writer), nullptr);  // a pending record
    UnitDevice::written.clear();
    EXPECT_EQ(Escape(PASSTHROUGH, std::string("\x03\x00" "abc", 5)), 3u);
    EXPECT_EQ(UnitDevice::written, Bytes({245, 0, 0, 0}) + U32(4) + Bytes({97, 0, 0, 0}) + "abc");
    // A count beyond the input, or no count: -1, nothing written.
    UnitDevice::written.clear();
    EXPECT_EQ(Escape(PASSTHROUGH, std::string("\x04\x00" "abc", 5)), FAILED);
    EXPECT_EQ(Escape(PASSTHROUGH, std::string("\x01", 1)), FAILED);
    EXPECT_EQ(Escape(PASSTHROUGH, nullptr), FAILED);
    EXPECT_EQ(Escape(PASSTHROUGH, std::string("\x00\x00", 2)), 0u);
    EXPECT_EQ(UnitDevice::written, "");
    // A failed write: -1 and the output stays failed.
    UnitDevice::failAt = static_cast<uint32_t>(UnitDevice::pieces.size()) + 1;
    EXPECT_EQ(Escape(PASSTHROUGH, std::string("\x01\x00" "z", 3)), FAILED);
    EXPECT_NE(d->stateFlags & DEV_OUTPUT_FAILED, 0u);
}

// ---------------------------------------------------------------- a pass-through job

bool send_raw(HarnessCanvas* canvas, void*) {
    HarnessDevice* device = canvas->device;
    const std::string raw = canvas->page == 1 ? std::string("\x1b%-12345X@PJL RAW\r\n") : std::string("RAW PAGE 2");
    std::string in(2, '\0');
    const auto count = static_cast<uint16_t>(raw.size());
    std::memcpy(&in[0], &count, 2);
    in += raw;
    auto escape = device->renderer->Get<PFN_DrvEscape>(INDEX_DrvEscape);
    return escape(device->so, PASSTHROUGH, static_cast<ULONG>(in.size()), in.data(), 0, nullptr) == raw.size();
}

TEST_F(GrJobTest, PassThroughJobMatchesGolden) {
    // Pass-through is a choice only where the job binder is installed.
    const std::vector<uint8_t> dm = Devmode({{ITEM_qdmJobBinder, 1}, {ITEM_qdmJBInstalled, 1}});
    HarnessJob job;
    job.printerName = u"P1";
    job.documentName = u"Report";
    job.pages = 2;
    job.devmode = reinterpret_cast<const DEVMODEW*>(dm.data());
    job.drawPage = send_raw;
    std::string error;
    ASSERT_TRUE(HarnessPrintJob(job, &error)) << error;
    EXPECT_EQ(Stream(), ReadGolden("render_passthrough_2page.bin"));
}

TEST_F(GrEscapeTest, TextEscapesReachTheJobHeaderCutAndQuoted) {
    // A user ID with a quote, and a 9-character user code where the model
    // allows 8.
    ASSERT_EQ(Escape(ESC_SET_USER_ID, std::string("a\"b X\0", 6)), 1u);
    EXPECT_EQ(Escape(ESC_SET_USER_CODE, std::string("12\0\"", 4)), 1u) << "a quote past the text's end is no part of it";
    ASSERT_EQ(Escape(ESC_SET_USER_CODE, "123456789"), 1u);
    // A secret is sent byte for byte, and a PJL string cannot carry a
    // double quote: such a code, password or key is refused and the one set
    // before stays.
    for (ULONG code : {ESC_SET_USER_CODE, ESC_SET_JOB_PASSWORD, ESC_SET_STORED_PASSWORD, ESC_SET_AUTH_NETWORK_KEY,
                       ESC_SET_AUTH_PASSWORD}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(Escape(code, "a\"b\"c"), 0u);
        EXPECT_EQ(Escape(code, std::string("\"\0", 2)), 0u);
    }
    uint32_t length = 0;
    ASSERT_GE(GrJobStartCommands(ctx_, 0, nullptr, &length), 0);
    std::string text(length, '#');
    ASSERT_GE(GrJobStartCommands(ctx_, length, text.data(), &length), 0);
    // The user name's quote becomes an apostrophe, as in the JOBNAME line.
    EXPECT_NE(text.find("@PJL SET USERNAME = \"a'b X\"\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("@PJL SET USERCODE = \"12345678\"\r\n"), std::string::npos) << text;
}

// Escape 122 end to end: a document started on "P1" makes the installed
// interface library load the three texts from the language library that
// the printer's help file names and send them; this process's renderer takes
// them into its table. A help-file name with a path loads nothing, even where
// such a library lies, and the 2104-byte escape still goes with empty texts.
// (The interface library the printer's device contexts load keeps an engine
// surface of its own, so this fixture does not count surfaces.)
class GrChoiceTextsEndToEnd : public SamplePrinterTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SamplePrinterTest::SetUp());
        unit_ = std::make_unique<UnitDevice>();
        so_.dhpdev = unit_->device();
    }
    void TearDown() override {
        unit_.reset();
        SamplePrinterTest::TearDown();
    }
    // A built module as a file of the driver directory.
    void Install(const std::string& built, const std::string& windowsName) const {
        std::ifstream in(std::string(QUMA_BUILD_DIR) + "/" + built, std::ios::binary);
        ASSERT_TRUE(in) << built;
        std::stringstream bytes;
        bytes << in.rdbuf();
        WriteHostFile("C/Windows/System32/spool/drivers/x64/3/" + windowsName, bytes.str());
    }
    std::unique_ptr<UnitDevice> unit_;
    SURFOBJ so_{};
};

struct RoutedEscapes {
    SURFOBJ* so = nullptr;
    std::vector<int> sizes;  // cbIn of each escape 122
};

int route_to_renderer(void* context, int escape, int cbIn, const void* in, int cbOut, void* out) {
    auto* routed = static_cast<RoutedEscapes*>(context);
    if (escape == ESC_SET_CHOICE_TEXTS) routed->sizes.push_back(cbIn);
    return static_cast<int>(DrvEscape(routed->so, static_cast<ULONG>(escape), static_cast<ULONG>(cbIn),
                                      const_cast<void*>(in), static_cast<ULONG>(cbOut), out));
}

TEST_F(GrChoiceTextsEndToEnd, TextsOfTheLanguageLibraryReachTheRenderersTable) {
    const std::string library = "tests/qumatestlang.so";
    ASSERT_NO_FATAL_FAILURE(Install(library, "abc.dll"));
    // Where the names with a path would lead.
    ASSERT_NO_FATAL_FAILURE(Install(library, "../x.dll"));
    ASSERT_NO_FATAL_FAILURE(Install(library, "a/b.dll"));
    ChoiceTextRow* table = GrGetChoiceTextTable();
    const struct {
        const char16_t* helpFile;
        bool loads;
    } cases[] = {
        {u"abc.hlp", true}, {u"..\\x.hlp", false}, {u"C:\\x.hlp", false}, {u"a/b.hlp", false}, {u"a\\b.hlp", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.helpFile, c.helpFile + std::char_traits<char16_t>::length(c.helpFile)));
        for (int i = 0; i < 3; ++i) table[i].text[0] = 0;
        Write(u"HelpFileName", REG_SZ, c.helpFile,
              static_cast<DWORD>((std::char_traits<char16_t>::length(c.helpFile) + 1) * sizeof(WCHAR)));
        RoutedEscapes routed;
        routed.so = &so_;
        HDC dc = CreateDCW(nullptr, u"P1", nullptr, nullptr);
        ASSERT_NE(dc, nullptr);
        ASSERT_TRUE(PlatSetDcEscapeHandler(dc, route_to_renderer, &routed));
        DOCINFOW doc{sizeof(DOCINFOW), u"Report", nullptr, nullptr, 0};
        EXPECT_GT(StartDocW(dc, &doc), 0);
        EXPECT_EQ(EndDoc(dc), 1);
        EXPECT_TRUE(DeleteDC(dc));
        EXPECT_EQ(routed.sizes, std::vector<int>{2104});
        if (c.loads) {
            EXPECT_EQ(std::u16string(table[0].text), u"Finisher Upper Tray");
            EXPECT_EQ(std::u16string(table[1].text), u"Finisher Shift Tray");
            // 300 characters in the library: cut to 260 on the way.
            EXPECT_EQ(std::u16string(table[2].text).size(), 260u);
            EXPECT_EQ(std::u16string(table[2].text).substr(0, 21), u"Staple position note ");
        } else {
            for (int i = 0; i < 3; ++i) EXPECT_EQ(table[i].text[0], 0) << i;
        }
    }
    for (int i = 0; i < 3; ++i) table[i].text[0] = 0;
}

}  // namespace
