/*
 * qdrtvalue.cpp: composite and rich-text bodies over a value that belongs to no note: a platform
 * block that stays its owner's (an import's exchange value, say), or a private copy of bytes in
 * memory that the body frees when it closes.
 */
#include "qdrtitem.h"

#include "../core/arena.h"

namespace {

/* The item body takes a copy of at most a 16-bit length; a longer one would be cut silently. */
WORD CopyLength(DWORD length)
{
    if (length > 0xFFFFu)
        QDThrow(QDERR_INVALID_PARAMETER);
    return (WORD)length;
}

WORD DataTypeOf(DWORD itemtype)
{
    WORD datatype = 0;
    QDUnmapItemType(itemtype, &datatype, nullptr);
    return datatype;
}

}  // namespace

QDCompositeItemBody::QDCompositeItemBody(BLOCKID value, DWORD itemtype, DWORD length)
    : QDItemBody(value, itemtype, length), Closed(FALSE)
{
}

QDCompositeItemBody::QDCompositeItemBody(const void* value, DWORD itemtype, DWORD length)
    : QDItemBody(value, DataTypeOf(itemtype), CopyLength(length)), Closed(FALSE)
{
}

QDRichTextBody::QDRichTextBody(BLOCKID value, DWORD itemtype, DWORD length)
    : QDCompositeItemBody(value, itemtype, length), FirstBlockUsed(0), Top(new QDRTTopHolder),
      TopContainer(&Top->Container), ParseState(0), ParseStatus(0), BlockIDCapacity(0), BlockIDCount(0),
      BlockIDArray(nullptr), OwnsPieces(FALSE), MBIndex(MBINDEXUNUSED), SaveSize(0), Writing(FALSE)
{
}

QDRichTextBody::QDRichTextBody(const void* value, DWORD itemtype, DWORD length)
    : QDCompositeItemBody(value, itemtype, length), FirstBlockUsed(0), Top(new QDRTTopHolder),
      TopContainer(&Top->Container), ParseState(0), ParseStatus(0), BlockIDCapacity(0), BlockIDCount(0),
      BlockIDArray(nullptr), OwnsPieces(FALSE), MBIndex(MBINDEXUNUSED), SaveSize(0), Writing(FALSE)
{
}
