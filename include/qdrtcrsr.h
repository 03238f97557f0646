/*
 * qdrtcrsr.h: a place in rich text, the gap before or after one position (an element, or one
 * character of a text run). A cursor never shares its place: copying a cursor copies the position.
 * The navigation and search operations extend this class.
 */
#ifndef QDRTCRSR_H
#define QDRTCRSR_H

#include "qdrtobj.h"

class QDRTContainer;

/* What a selection of rich text covers. */
struct QDAPI QDRTSelection {
    QDRTObject FirstSelected;
    QDRTObject LastSelected;
    QDRTObject CommonContainer;
    QDRTObject AfterSelection;
};

class QDAPI QDRTCursorBody : public QDBody {
public:
    QDRTCursorBody() : After(0) {}
    /* Character `offset` of the run (a registered character position), before it or after it. */
    QDRTCursorBody(QDStylizedTextBody* run, DWORD offset, int after);
    /* Before or after a whole object. */
    QDRTCursorBody(const QDRTObject& position, int after);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDRTCURSORBODY; }
    QDRESULT Close() override;
    QDRESULT GetRTElement(QDRTObject* out) const;

    /* Rewrites "after X" as "before Y" when nothing (paragraph end, container boundary) lies
     * between X and the next position Y; every other gap keeps its form. */
    QDRESULT Normalize();
    /* The outermost container above the position, which the cursor never leaves; null when the
     * position lies in no container. */
    QDRTBaseContainerBody* FindBound() const;
    /* The next or previous object of `type` from the position within the bound; characters of a
     * run count as positions, containers are entered, elements are not. 0xD00000FD when none. */
    QDRESULT FindNext(QDRTTYPE type, QDRTObject* out) const;
    QDRESULT FindPrevious(QDRTTYPE type, QDRTObject* out) const;
    int IsValid() const;
    int IsAtStart();
    int IsAtEnd();
    int operator==(QDRTCursorBody& other);
    int operator<(QDRTCursorBody& other);
    /* One step forward or back; at the end or start of the bound nothing changes. */
    void operator++();
    void operator--();

    QDRTObject Position;
    int After;
};

class QDAPI QDRTCursor : public QDHandle<QDRTCursorBody> {
public:
    QDRTCursor() = default;
    QDRTCursor(const QDRTCursor& other);
    QDRTCursor& operator=(const QDRTCursor& other);
    QDRTCursor& operator=(QDRTCursorBody* body);
    ~QDRTCursor() = default;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDRTCURSOR; }

    /* Puts the cursor on character `offset` of the run; a null run or offset 0 gives 0xC0000019. */
    QDRESULT Assign(QDStylizedTextBody* run, DWORD offset, int after);
    QDRESULT Copy(const QDRTCursor& other);
    /* The 1-based character offset, plus 1 after the character; throws 0xC000001E without a body. */
    DWORD GetOffset() const;
    int IsAfter() const;
    QDRESULT GetRTElement(QDRTObject* out) const;
    QDRESULT GetParentContainer(QDRTTYPE type, QDRTContainer* out) const;
    /* Valid, and (when a container is given) inside it. */
    int IsValid(const QDRTBaseContainerBody* container = nullptr) const;
    int IsAtStart() const;
    int IsAtEnd() const;

    /* Steps; all forms move this cursor and return it. Not valid: 0xC00000AB is thrown. */
    QDRTCursor& operator++();
    QDRTCursor& operator++(int) { return ++*this; }
    QDRTCursor& operator--();
    QDRTCursor& operator--(int) { return --*this; }
    QDRTCursor& operator+=(DWORD n);
    QDRTCursor& operator-=(DWORD n);
    QDRTCursor operator+(DWORD n) const;
    QDRTCursor operator-(DWORD n) const;
    /* The number of single steps from `other` to this cursor, positive when this one lies after
     * it. When steps cannot reach `other` (another tree, or a gap that steps pass over) the count
     * ends where the stepping cursor stops at its bound. */
    LONG operator-(const QDRTCursor& other) const;

    int operator==(const QDRTCursor& other) const;
    int operator!=(const QDRTCursor& other) const { return !(*this == other); }
    int operator<(const QDRTCursor& other) const;
    int operator<=(const QDRTCursor& other) const { return *this < other || *this == other; }
    int operator>=(const QDRTCursor& other) const { return other <= *this; }
    int operator>(const QDRTCursor& other) const { return other < *this; }

    QDRTCursorBody* GetCursorBody() const { return body(); }
};

#endif
