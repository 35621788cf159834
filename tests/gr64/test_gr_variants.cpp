// The renderer's versions of shared settings operations, in this process
// with the renderer flavour: nodes by symbol and variant, the log file name,
// value strings, the bidirectional flag, context start-up without writing
// back, and the user fields carried between contexts.

#include <gtest/gtest.h>

#include "core_flavour.h"
#include "gr_header_fixture.h"
#include "model/mdl_image.h"
#include "option/opt_devmode.h"
#include "sample_printer_fixture.h"
#include "settings/stg_bidi_flags.h"

namespace {

class GrVariantsTest : public SamplePrinterTest {
protected:
    void SetUp() override {
        SamplePrinterTest::SetUp();
        CoreSetFlavour(CoreFlavour::Renderer);
    }
    void TearDown() override {
        CoreSetFlavour(CoreFlavour::None);
        SamplePrinterTest::TearDown();
    }
    DriverContext* Renderer() {
        DriverContext* ctx = OptCreateContext(printer_, printer_, nullptr, GR_CONTEXT_MODE);
        EXPECT_NE(ctx, nullptr);
        if (ctx != nullptr) contexts_.push_back(ctx);
        return ctx;
    }
};

TEST_F(GrVariantsTest, FindFeatureNodeBySymbolAndVariant) {
    DriverContext* ctx = Renderer();
    ASSERT_NE(ctx, nullptr);
    const SymbolEntry* quality = OptFindSymbolByName("QPD_PrintQuality");
    const SymbolEntry* yres = OptFindSymbolByName("QPD_dmYResolution");
    ASSERT_NE(quality, nullptr);
    ASSERT_NE(yres, nullptr);
    const auto sym = static_cast<uint16_t>(quality->symbol);
    const ModelNode* base = GrFindFeatureNode(sym, 0, ctx);
    const ModelNode* variant = GrFindFeatureNode(sym, 1, ctx);
    ASSERT_NE(base, nullptr);
    ASSERT_NE(variant, nullptr);
    EXPECT_NE(base, variant);
    EXPECT_EQ(MdlReadU16(variant, MDL_NODE_VARIANT), 1);
    EXPECT_EQ(GrFindFeatureNode(sym, 2, ctx), nullptr);
    // The Identity node answers for any variant.
    const auto ysym = static_cast<uint16_t>(yres->symbol);
    const ModelNode* identity = GrFindFeatureNode(ysym, 0, ctx);
    ASSERT_NE(identity, nullptr);
    EXPECT_EQ(GrFindFeatureNode(ysym, 7, ctx), identity);
}

TEST_F(GrVariantsTest, LogFileNameAndValueStrings) {
    DriverContext* ctx = Renderer();
    ASSERT_NE(ctx, nullptr);
    WCHAR buffer[64] = {u'#'};
    EXPECT_FALSE(GrGetLogFileNameData(buffer, 0, ctx));
    EXPECT_EQ(buffer[0], u'#');
    EXPECT_FALSE(GrGetLogFileNameData(buffer, sizeof buffer, ctx));  // no such value
    const WCHAR log[] = u"C:\\log.txt";
    Write(u"LogFileName", REG_SZ, log, sizeof log);
    ASSERT_TRUE(GrGetLogFileNameData(buffer, sizeof buffer, ctx));
    EXPECT_EQ(std::u16string(buffer), u"C:\\log.txt");

    struct Case {
        const char* text;
        uint32_t field;
        BOOL ok;
    };
    const Case cases[] = {
        {"Alice", 9, TRUE},  {"Alice", 10, TRUE}, {"a:b", 9, FALSE},   {"a:b", 10, TRUE},
        {"a\"b", 9, FALSE},  {"a\"b", 10, TRUE},  {"\xE9t\xE9", 9, FALSE}, {"\xE9t\xE9", 10, FALSE},
        {"", 9, TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(GrCheckValueString(c.text, c.field), c.ok);
    }
}

TEST_F(GrVariantsTest, StartUpImportsTheFlagsIniWithoutWritingBackAndBidiNeverAsksTheDevice) {
    // A flags INI section for "P1" with BidiFlag 1: the renderer reads it
    // and leaves both the file and the printer data as they were.
    const std::string flags = "[P1]\r\nBidiFlag=1\r\n";
    WriteHostFile("C/_quma/QM00T171.ini", flags);
    DriverContext* ctx = Renderer();
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ReadHostFile("C/_quma/QM00T171.ini"), flags);
    EXPECT_NE(Read(u"BidiFlag").rc, static_cast<DWORD>(ERROR_SUCCESS));
    // The flags INI's BidiFlag decides qdmBiDirect; no device is asked.
    OptClearBiDirect(ctx);
    GrRefreshBiDirect(ctx);
    EXPECT_EQ(OptGetItemValue(ctx, ITEM_qdmBiDirect, nullptr), 1);
    // Without the key, printer data decides.
    WriteHostFile("C/_quma/QM00T171.ini", "[P1]\r\n");
    GrRefreshBiDirect(ctx);
    EXPECT_EQ(OptGetItemValue(ctx, ITEM_qdmBiDirect, nullptr), 0);
    const DWORD one = 1;
    Write(u"BidiFlag", REG_BINARY, &one, sizeof one);
    GrRefreshBiDirect(ctx);
    EXPECT_EQ(OptGetItemValue(ctx, ITEM_qdmBiDirect, nullptr), 1);
}

TEST_F(GrVariantsTest, UserFieldsTravelBetweenContexts) {
    DriverContext* from = Renderer();
    DriverContext* to = Renderer();
    ASSERT_NE(from, nullptr);
    ASSERT_NE(to, nullptr);
    OptSetItemText(from, OptFindItem(from, ITEM_qdmUserCode), u"1234");
    OptSetItemText(from, OptFindItem(from, ITEM_qdmJOBPassword), u"pw\"1");
    OptSetItemValue(from, ITEM_qdmTelLine, 2);
    GrCopyUserFields(to, from);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(OptGetItemValue(to, ITEM_qdmUserCode, nullptr))), "1234");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(OptGetItemValue(to, ITEM_qdmJOBPassword, nullptr))), "pw\"1");
    EXPECT_EQ(OptGetItemValue(to, ITEM_qdmTelLine, nullptr), 2);
}

}  // namespace
