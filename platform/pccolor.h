/*
 * pccolor.h: the platform's palette. Designs store colours as indexes into a palette of 240
 * colours; a few records also keep the 16-bit colour value the platform maps an index to. It keeps
 * no colour of a design; its rule: the map from index to value is fixed, the same in every process.
 */
#ifndef PLATFORM_PCCOLOR_H
#define PLATFORM_PCCOLOR_H

#include "pctypes.h"

PC_EXTERN_C_BEGIN

#define PALETTE_COLORS 240

/* The 16-bit colour value of a palette index (an index beyond the palette maps like index 0). */
PCAPI WORD PcColorIndexMap(WORD index);

PC_EXTERN_C_END

#endif
