// The lock defaults kept equal in their two stores (printer data
// "LockDefaultData" and the default section of the settings INI), from the
// section, from the printer data or from the context's own lock defaults,
// with the context's current values left as they were; and the revalidation
// of item ranges, on the installed sample printer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/model.h"
#include "option/opt_checks.h"
#include "option/option.h"
#include "sample_printer_fixture.h"
#include "settings/settings.h"
#include "settings/stg_restore.h"
#include "settings/stg_user_data.h"
#include "windows.h"

namespace {

const WCHAR kSection[] = u"P1.DefaultSection";

// Stored values of the sample model's colour mode.
constexpr int64_t kColorColour = 1, kColorMono = 2;

class StgLockDefaults : public SamplePrinterTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SamplePrinterTest::SetUp());
        ctx_ = Context();
        ASSERT_NE(ctx_, nullptr);
        ASSERT_NE(ctx_->work->lockDefaults, nullptr);
    }

    int64_t Value(uint16_t id) const { return SamplePrinterTest::Value(ctx_, id); }
    int64_t LockDefault(uint16_t id) const { return OptGetLockDefaultItemValue(ctx_, id, nullptr); }
    void Set(uint16_t id, int64_t v) const { OptSetItemValue(ctx_, id, v); }
    std::vector<uint8_t> Values() const { return {ctx_->values, ctx_->values + VALUE_BLOCK_SIZE}; }
    std::vector<uint8_t> LockDefaults() const {
        return {ctx_->work->lockDefaults, ctx_->work->lockDefaults + VALUE_BLOCK_SIZE};
    }
    std::vector<uint8_t> StoredLockData() const {
        const Stored stored = Read(u"LockDefaultData");
        if (stored.rc != ERROR_SUCCESS || stored.type != REG_BINARY) return {};
        return stored.bytes;
    }
    std::u16string Ini(const WCHAR* key) const {
        return SamplePrinterTest::Ini(kSection, key, OptGetSettingsIniPath(ctx_));
    }
    static std::u16string Num(int64_t v) {
        const std::string s = std::to_string(v);
        return {s.begin(), s.end()};
    }
    // Both stores hold the lock-default copy; the section key of item id
    // holds its lock default.
    void ExpectStoresEqualLockDefaults(std::initializer_list<uint16_t> ids) const {
        EXPECT_EQ(StoredLockData(), LockDefaults());
        EXPECT_EQ(Ini(u"RstMachine"), u"96");
        for (uint16_t id : ids) {
            SCOPED_TRACE(id);
            EXPECT_EQ(Ini(OptGetItemName(ctx_, id)), Num(LockDefault(id)));
        }
    }

    DriverContext* ctx_ = nullptr;
};

TEST_F(StgLockDefaults, WithoutEitherStoreTheCreationDefaultsAreWritten) {
    ASSERT_TRUE(StoredLockData().empty());
    ASSERT_EQ(Ini(u"RstMachine"), u"<absent>");
    const std::vector<uint8_t> creation = LockDefaults();
    Set(ITEM_dmOrientation, DMORIENT_LANDSCAPE);  // the context's own settings
    Set(ITEM_qdmPrinterMemory, 256);
    OptSetRestoreResult(ctx_, 7);
    const std::vector<uint8_t> before = Values();

    EXPECT_EQ(StgSyncLockDefaults(ctx_), 1);

    EXPECT_EQ(Values(), before);
    EXPECT_EQ(OptGetRestoreResult(ctx_), 7u);
    EXPECT_EQ(std::u16string(OptGetPrinterName(ctx_)), u"P1");
    int16_t creationOrientation = 0;
    std::memcpy(&creationOrientation, creation.data() + offsetof(DEVMODEW, dmOrientation), sizeof creationOrientation);
    EXPECT_EQ(LockDefault(ITEM_dmOrientation), creationOrientation);
    EXPECT_NE(LockDefault(ITEM_qdmPrinterMemory), 262144);
    ExpectStoresEqualLockDefaults({ITEM_dmOrientation, ITEM_qdmPrinterMemory, ITEM_qdmColorMode});
}

TEST_F(StgLockDefaults, PrinterDataIsRevalidatedAndCopiedIntoTheSection) {
    // "LockDefaultData" holds landscape, 128 MB and a colour mode the model
    // does not know; the context's copy is then put back to other values.
    const std::vector<uint8_t> original = Values();
    Set(ITEM_dmOrientation, DMORIENT_LANDSCAPE);
    Set(ITEM_qdmPrinterMemory, 131072);  // 128 MB in KB
    Set(ITEM_qdmColorMode, 9);
    std::memcpy(ctx_->work->lockDefaults, ctx_->values, VALUE_BLOCK_SIZE);
    ASSERT_TRUE(StgWriteLockDefaultData(printer_, ctx_));
    std::memcpy(ctx_->work->lockDefaults, original.data(), VALUE_BLOCK_SIZE);
    std::memcpy(ctx_->values, original.data(), VALUE_BLOCK_SIZE);
    Set(ITEM_qdmColorMode, kColorColour);
    const std::vector<uint8_t> before = Values();

    EXPECT_EQ(StgSyncLockDefaults(ctx_), 1);

    EXPECT_EQ(Values(), before);
    EXPECT_EQ(LockDefault(ITEM_dmOrientation), DMORIENT_LANDSCAPE);
    EXPECT_EQ(LockDefault(ITEM_qdmPrinterMemory), 131072);
    EXPECT_EQ(LockDefault(ITEM_qdmColorMode), kColorMono);  // repaired to the model default
    ExpectStoresEqualLockDefaults({ITEM_dmOrientation, ITEM_qdmPrinterMemory, ITEM_qdmColorMode});
}

TEST_F(StgLockDefaults, TheSectionWinsOverThePrinterData) {
    const std::vector<uint8_t> original = Values();
    Set(ITEM_dmOrientation, DMORIENT_LANDSCAPE);
    Set(ITEM_qdmPrinterMemory, 64);
    ASSERT_EQ(StgSaveDefaultSection(ctx_), 1);
    std::memcpy(ctx_->values, original.data(), VALUE_BLOCK_SIZE);
    Set(ITEM_qdmPrinterMemory, 512);
    std::memcpy(ctx_->work->lockDefaults, ctx_->values, VALUE_BLOCK_SIZE);
    ASSERT_TRUE(StgWriteLockDefaultData(printer_, ctx_));  // disagrees with the section
    Set(ITEM_qdmPrinterMemory, 32);
    const std::vector<uint8_t> before = Values();

    EXPECT_EQ(StgSyncLockDefaults(ctx_), 1);

    EXPECT_EQ(Values(), before);
    EXPECT_EQ(LockDefault(ITEM_dmOrientation), DMORIENT_LANDSCAPE);
    EXPECT_EQ(LockDefault(ITEM_qdmPrinterMemory), 64);
    ExpectStoresEqualLockDefaults({ITEM_dmOrientation, ITEM_qdmPrinterMemory});
}

TEST_F(StgLockDefaults, RefusesWithoutContextValuesOrCopy) {
    EXPECT_EQ(StgSyncLockDefaults(nullptr), 0);
    uint8_t* copy = ctx_->work->lockDefaults;
    ctx_->work->lockDefaults = nullptr;
    EXPECT_EQ(StgSyncLockDefaults(ctx_), 0);
    ctx_->work->lockDefaults = copy;
    EXPECT_TRUE(StoredLockData().empty());
    EXPECT_EQ(Ini(u"RstMachine"), u"<absent>");
    EXPECT_EQ(StgGetSettingsLockDepth(), 0u);
}

TEST_F(StgLockDefaults, RevalidationRepairsOnlyNumbersTheModelRefuses) {
    Set(ITEM_qdmColorMode, 9);
    Set(ITEM_dmOrientation, DMORIENT_LANDSCAPE);
    WCHAR name[65] = {};
    OptSetItemText(ctx_, OptFindItem(ctx_, ITEM_qdmTelNo), u"555-0100");
    StgRevalidateItemRange(ctx_, 1, 696);
    EXPECT_EQ(Value(ITEM_qdmColorMode), kColorMono);
    EXPECT_EQ(Value(ITEM_dmOrientation), DMORIENT_LANDSCAPE);
    OptGetItemText(ctx_, OptFindItem(ctx_, ITEM_qdmTelNo), name);
    EXPECT_EQ(std::u16string(name), u"555-0100");

    // Ids without items and the top of the id space end the walk cleanly.
    StgRevalidateItemRange(ctx_, 65530, 65535);
    StgRevalidateItemRange(ctx_, 1556, 10000);
    StgRevalidateItemRange(nullptr, 1, 10);
}

}  // namespace
