/*
 * olevalue.h: stored "$OLEOBJINFO" values for tests: the record (its string lengths and whole
 * length set from the strings unless asked not to), then the four strings, then the pad byte that
 * makes the whole even. The type word is not part of it.
 */
#ifndef QDTEST_OLEVALUE_H
#define QDTEST_OLEVALUE_H

#include <string>

#include "pcmem.h"
#include "pcole.h"

namespace qdtest {

struct OLEStrings {
    std::string attachment, usertype, field, index;
};

inline std::string OLEInfoBytes(CDOLEOBJ_INFO r, const OLEStrings& s, bool setLengths = true)
{
    std::string strings = s.attachment + s.usertype + s.field + s.index;
    if (setLengths) {
        r.AttachmentNameLength = (WORD)s.attachment.size();
        r.UserTypeLength = (WORD)s.usertype.size();
        r.FieldNameLength = (WORD)s.field.size();
        r.IndexObjectNameLength = (WORD)s.index.size();
        r.RecordLength = (WORD)((ODSLength(ODS_CDOLEOBJ_INFO) + strings.size() + 1) & ~1u);
    }
    std::string data(ODSLength(ODS_CDOLEOBJ_INFO), '\0');
    void* p = data.data();
    PcOdsWrite(&p, ODS_CDOLEOBJ_INFO, &r, 1);
    data += strings;
    if (data.size() & 1)
        data += '\0';
    return data;
}

/* A record with only its signature (and the given clipboard format) set. */
inline CDOLEOBJ_INFO OLERecord(WORD clipboardFormat = 0)
{
    CDOLEOBJ_INFO r{};
    r.Signature = SIG_CDOLEOBJ_INFO;
    r.ClipboardFormat = clipboardFormat;
    return r;
}

}  // namespace qdtest

#endif
