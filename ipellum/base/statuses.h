/*
 * statuses.h: the engine's one list of status numbers. Each row gives the number, the name of its
 * macro in the platform headers and the text PcStringLoad answers with, so that no two statuses
 * can share a number unseen and none lacks its sentence.
 */
#ifndef IPELLUM_STATUSES_H
#define IPELLUM_STATUSES_H

#include <span>

#include "pctypes.h"

namespace ipellum {

struct StatusText {
    STATUS number;
    const char* name;  // the macro, as written in its platform header
    const char* text;
};

/* Every status number the engine returns and the class library makes up, one row each. */
std::span<const StatusText> StatusTexts();

}  // namespace ipellum

#endif
