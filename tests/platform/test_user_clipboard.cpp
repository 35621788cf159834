// The headless clipboard: what a test puts there as 8-bit text, read back
// through the calls a paste makes, the open and close rules, and double-byte
// lead bytes by the configured code page.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "errhandlingapi.h"
#include "plat_fixture.h"
#include "plat_test.h"
#include "plat_user_test.h"
#include "windows.h"
#include "winerror.h"

namespace {

class PlatClipboard : public PlatTest {};

// CF_TEXT as a paste reads it: open, get, lock, copy, unlock, close.
std::string Paste() {
    std::string text;
    if (!OpenClipboard(nullptr)) return "<not opened>";
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        const auto* p = static_cast<const char*>(GlobalLock(data));
        text.assign(p, strnlen(p, GlobalSize(data)));
        GlobalUnlock(data);
    } else {
        text = "<none>";
    }
    CloseClipboard();
    return text;
}

TEST_F(PlatClipboard, TextPutByTheTestIsReadBackByAPaste) {
    EXPECT_EQ(Paste(), "<none>");
    ASSERT_TRUE(PlatSetClipboardText("12\x82\xa0" "34", 6));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_EQ(Paste(), "12\x82\xa0" "34");
    ASSERT_TRUE(PlatSetClipboardText(nullptr, 0));
    EXPECT_EQ(Paste(), "<none>");
}

TEST_F(PlatClipboard, OpenAndCloseRules) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_FALSE(OpenClipboard(nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 3);
    std::memcpy(GlobalLock(block), "ab", 3);
    GlobalUnlock(block);
    EXPECT_EQ(SetClipboardData(CF_TEXT, block), block);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_FALSE(CloseClipboard());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN));
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);  // closed
    EXPECT_EQ(Paste(), "ab");
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(EmptyClipboard());
    CloseClipboard();
    EXPECT_EQ(Paste(), "<none>");
}

TEST_F(PlatClipboard, LeadBytesFollowTheCodePage) {
    struct Case {
        const char* codePage;
        BYTE byte;
        bool lead;
    } cases[] = {{"1252", 0x82, false}, {"932", 0x82, true}, {"932", 0x41, false}, {"932", 0xA0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.codePage << " " << int{c.byte});
        ASSERT_TRUE(PlatSetProfileValue("CodePage", c.codePage));
        EXPECT_EQ(IsDBCSLeadByte(c.byte) != FALSE, c.lead);
    }
}

}  // namespace
