/*
 * richtext.h: what the engine reads of stored rich text itself: the text of its text records, for
 * the full-text index (internal). It builds no rich text; the class library does.
 */
#ifndef IPELLUM_RICHTEXT_H
#define IPELLUM_RICHTEXT_H

#include <string_view>
#include <vector>

#include "pctypes.h"

namespace ipellum {

/* The texts of the text records of a composite value (type word first), in order. A record whose
 * length does not fit the value ends the walk: what follows it cannot be trusted. */
std::vector<std::string_view> RichTextTexts(const unsigned char* value, DWORD length);

}  // namespace ipellum

#endif
