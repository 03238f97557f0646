/*
 * qdlinks.h: note-link lists, the value of "$Links" that the rich text of a note refers to.
 *
 * The handle reads the list from a plain item body of data type 7; every change builds a whole
 * new value and gives it to the note's item, or to the handle's stand-alone value.
 */
#ifndef QDLINKS_H
#define QDLINKS_H

#include "qditem.h"

#include "pcnote.h"

#include <vector>

class QDAPI QDLinks : public QDItem {
public:
    QDLinks() = default;
    QDLinks(const QDLinks& other);
    /* These throw 0xC000000B before the library is started and 0xC0000021 for a body of another
     * item type; from an item without a body, 0xC000001E. */
    QDLinks(const QDItem& item);
    explicit QDLinks(QDItemBody* body);
    ~QDLinks();
    QDLinks& operator=(const QDLinks& other);
    /* A null body or an item without a body leaves the handle empty. */
    QDLinks& operator=(QDItemBody* body);
    QDLinks& operator=(const QDItem& item);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDLINKS; }

    DWORD GetCount() const;
    /* A copy of the link at the position; 0xC0000019 at or beyond the count (thrown). */
    NOTELINK operator[](DWORD index) const;

    QD_NODISCARD QDRESULT SetValue(const NOTELINK& link);
    QD_NODISCARD QDRESULT SetValue(const QDLinks& other);
    QD_NODISCARD QDRESULT Insert(DWORD index, const NOTELINK& link);
    QD_NODISCARD QDRESULT Insert(DWORD index, const QDLinks& other);
    QD_NODISCARD QDRESULT Append(const NOTELINK& link);
    QD_NODISCARD QDRESULT Append(const QDLinks& other);
    /* Removes `count` links from the position on; a list keeps at least one link. */
    QD_NODISCARD QDRESULT Delete(DWORD index, DWORD count);
    /* Removes the links at the positions, which must be strictly ascending. */
    QD_NODISCARD QDRESULT Delete(DWORD count, const DWORD* positions);

    /* Append; these throw every non-zero status. */
    QDLinks& operator<<(const NOTELINK& link);
    QDLinks& operator<<(const QDLinks& other);

private:
    /* The stored links (40 bytes each) of the list, read whole. */
    QD_NODISCARD QDRESULT ReadLinks(std::vector<BYTE>* links) const;
    /* Makes the given stored links the whole list. */
    QD_NODISCARD QDRESULT Install(const std::vector<BYTE>& links);
};

#endif
