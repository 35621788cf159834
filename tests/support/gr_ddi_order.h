// The renderer's DDI table as DrvEnableDriver hands it to the graphics
// engine: the DDI index of each row, in row order. The Linux and the
// Windows tests of the renderer's entry both check the table against it.
#pragma once

#include <cstdint>

inline constexpr uint32_t kGrDdiOrder[] = {0,  2,  1,  7,  3,  4,  33, 32, 35, 34, 57, 58, 18, 20, 14,
                                           15, 16, 12, 24, 37, 13, 19, 26, 28, 27, 64, 65, 69, 53, 23};
