// Runs the C caller's cases of exc_c_cases.c.

#include "exc_fixture.h"

extern "C" {
const char* ExcCaseBaseWithoutTray(void);
const char* ExcCaseBufferProtocol(void);
const char* ExcCaseUpdates(void);
}

namespace {

TEST_F(ExcTest, CallerProgramInC) {
    struct Case {
        const char* name;
        const char* (*run)(void);
    } cases[] = {
        {"base without TRAY", ExcCaseBaseWithoutTray},
        {"buffer protocol", ExcCaseBufferProtocol},
        {"updates", ExcCaseUpdates},
    };
    for (const Case& c : cases) {
        const char* failure = c.run();
        EXPECT_EQ(failure, nullptr) << c.name << ": " << (failure != nullptr ? failure : "");
    }
}

}  // namespace
