/*
 * Prints one page and dumps its trace and stream blocks to stdout; only the print's success is
 * asserted.
 */
#include <cstdio>
#include "gr_job_fixture.h"

TEST_F(GrJobTest, SmokeOnePage) {
    std::string error;
    ASSERT_TRUE(Print(1, u"Report", &error)) << error;
    for (const auto& l : Trace()) std::printf("T: %s\n", l.c_str());
    for (const auto& b : ParseBlocks(Stream())) {
        std::printf("B %d len %zu: ", b.code, b.payload.size());
        // Unsigned, so byte 0x80 prints as 80 rather than sign-extended FFFFFF80.
        for (unsigned char c : b.payload) { if (c >= 32 && c < 127) std::printf("%c", c); else std::printf("<%02X>", c); }
        std::printf("\n");
    }
}
