/*
 * translate.cpp: special values of constant columns: the marks in a column's stored text that stand
 * for something of the entry it is shown in (its number, its counts, its unread mark, the names of
 * its database and view), replaced by their texts when the entry is read. It stores nothing; its
 * rule: a mark is replaced only at read time, so the index keeps the design's text.
 */
#include <cstring>
#include <string>

#include "pccoll.h"
#include "pcidtab.h"

namespace {

constexpr char kMark = 0x7F;

DWORD CountAt(const void* counts, size_t at)
{
    DWORD value;
    std::memcpy(&value, static_cast<const char*>(counts) + at, 4);
    return value;
}

}  // namespace

STATUS PcSummaryTranslateSpecial(const char* text, WORD length, char* retbuffer, WORD buffersize, NOTEID noteid,
                                 const COLLECTIONPOSITION* position, const void* counts, IDTABLEHANDLE unread,
                                 IDTABLEHANDLE ids, const char* dbtitle, const char* viewname, WORD* retlength)
{
    (void)ids;
    if ((!text && length) || (!retbuffer && buffersize) || !retlength)
        return ERR_COLL_NULL_ARGUMENT;
    *retlength = 0;
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        if (text[i] != kMark || i + 1 == length) {
            out.push_back(text[i]);
            continue;
        }
        char code = text[i + 1];
        switch (code) {
        case 'N':
            if (position) {
                // A stored position may claim more levels than it has ordinals.
                WORD levels = position->Level < MAXTUMBLERLEVELS ? position->Level : MAXTUMBLERLEVELS - 1;
                for (WORD l = 0; l <= levels; ++l) {
                    if (l)
                        out.push_back('.');
                    out += std::to_string(position->Ordinal[l]);
                }
            }
            break;
        case 'S':
        case 'C':
        case 'D':
            if (counts)
                out += std::to_string(CountAt(counts, code == 'S' ? 0 : code == 'C' ? 4 : 8));
            break;
        case 'U':
            out.push_back(unread && !(noteid & NOTEID_CATEGORY) && PcIdTableContains(unread, noteid) ? '1' : '0');
            break;
        case 'T':
            if (dbtitle)
                out += dbtitle;
            break;
        case 'V':
            if (viewname)
                out += viewname;
            break;
        default:
            out.push_back(text[i]);
            continue;  // not a mark: the letter is copied as text next
        }
        ++i;
    }
    if (out.size() > buffersize)
        return ERR_COLL_SPECIAL_ROOM;
    if (!out.empty())
        std::memcpy(retbuffer, out.data(), out.size());
    *retlength = (WORD)out.size();
    return NOERROR;
}
