/*
 * fulltext.h: what the full-text units share: the word splitter that feeds the index, and the
 * query parser that turns the platform's query language into an FTS5 expression. Its rule: one
 * splitter for both, so a word indexed is the word a query finds.
 */
#ifndef IPELLUM_FULLTEXT_H
#define IPELLUM_FULLTEXT_H

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pctypes.h"

namespace ipellum {

/* The words of UTF-8 text: runs of letters, digits and combining marks, as written. */
std::vector<std::string> SplitWords(std::string_view text);
/* Appends text as the index hands it to FTS5, which then splits it into the words SplitWords
 * finds: every character that is no word character here (FTS5 would take private-use characters
 * and some ill-formed bytes into its words) becomes spaces; the rest is left as it is. Whether
 * the text holds a word. */
PC_NODISCARD bool AppendIndexText(std::string_view text, std::string& out);
/* A word as the index compares it: case folded, accents removed. */
std::string FoldWord(std::string_view word);
/* The prefix that tags a word with its item's name in the "fields" column. */
std::string FieldTag(std::string_view name);
/* The word of the "fields" column that every indexed document has. */
inline const char* AllDocumentsMarker() { return "fx"; }

/* The word between the texts of two items (or list entries), so that no phrase runs from one
 * into the next: a private-use character, never part of a word of SplitWords. */
inline const char* ItemBoundary() { return "\xEE\x80\x80"; }

/* Expands a wildcard: the index's words of a column ("body" or "fields") that match a GLOB
 * pattern (its literal part before the first wildcard given too); ERR_FT_WILDCARD_TOO_BROAD when
 * there are too many. */
using FtExpand = std::function<STATUS(const char* column, const std::string& pattern, const std::string& prefix,
                                      std::vector<std::string>& words)>;

/* Parses a query and writes the FTS5 expression into match; every word the caller wrote reaches
 * FTS5 only inside a quoted string. An empty match means that no document can match (a query of
 * stop words only, or wildcards that match no word). ERR_FT_QUERY for a malformed query. */
PC_NODISCARD STATUS TranslateFtQuery(std::string_view query, const std::set<std::string>& stopwords, const FtExpand& expand,
                        std::string& match);

}  // namespace ipellum

#endif
