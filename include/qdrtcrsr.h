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
    QDRESULT GetRTElement(QDRTObject* out) const;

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

    int operator==(const QDRTCursor& other) const;
    int operator!=(const QDRTCursor& other) const { return !(*this == other); }
    int operator<(const QDRTCursor& other) const;
    int operator<=(const QDRTCursor& other) const { return *this < other || *this == other; }
    int operator>=(const QDRTCursor& other) const { return !(*this < other); }
    int operator>(const QDRTCursor& other) const { return !(*this <= other); }

    QDRTCursorBody* GetCursorBody() const { return body(); }
};

#endif
