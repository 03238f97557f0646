/*
 * color.cpp: the palette. The 16-bit value of a palette index is a fixed 5-6-5 colour: the first
 * sixteen indexes are the classic display colours, the rest a 6 x 6 x 6 cube followed by greys. It
 * holds no state; its rule: the map is computed, the same in every process and every start.
 */
#include "pccolor.h"

namespace {

WORD Pack(unsigned red, unsigned green, unsigned blue)
{
    return (WORD)(((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3));
}

}  // namespace

PCAPI WORD PcColorIndexMap(WORD index)
{
    static const unsigned kBasic[16][3] = {
        {0, 0, 0},     {255, 255, 255}, {255, 0, 0},     {0, 255, 0},   {0, 0, 255},   {255, 0, 255},
        {255, 255, 0}, {0, 255, 255},   {128, 0, 0},     {0, 128, 0},   {0, 0, 128},   {128, 0, 128},
        {128, 128, 0}, {0, 128, 128},   {128, 128, 128}, {192, 192, 192}};
    if (index >= PALETTE_COLORS)
        index = 0;
    if (index < 16)
        return Pack(kBasic[index][0], kBasic[index][1], kBasic[index][2]);
    unsigned cube = index - 16u;
    if (cube < 216)
        return Pack(cube / 36 * 51, cube / 6 % 6 * 51, cube % 6 * 51);
    unsigned grey = (cube - 216u) * 10u + 10u;
    return Pack(grey, grey, grey);
}
