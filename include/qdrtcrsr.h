/*
 * qdrtcrsr.h: a place in rich text, the gap before or after one position (an element, or one
 * character of a text run) within an optional scope container. A cursor never shares its place:
 * copying a cursor copies the position, scope and search options.
 */
#ifndef QDRTCRSR_H
#define QDRTCRSR_H

#include "qdrtcont.h"
#include "qdrtobj.h"

class QDFontStyle;

/* What a selection of rich text covers. */
struct QDAPI QDRTSelection {
    QDRTObject FirstSelected;
    QDRTObject LastSelected;
    QDRTObject CommonContainer;
    QDRTObject AfterSelection;
};

class QDAPI QDRTCursorBody : public QDBody {
public:
    QDRTCursorBody() : SearchOptions(0), After(0) {}
    /* Character `offset` of the run (a registered character position), before it or after it. */
    QDRTCursorBody(QDStylizedTextBody* run, DWORD offset, int after);
    /* Before or after a whole object. */
    QDRTCursorBody(const QDRTObject& position, int after);
    /* At the object as GotoObject places a cursor that has no position yet; an empty object throws
     * 0xC0000024 and every non-zero status of the placing is thrown. */
    explicit QDRTCursorBody(const QDRTObject& object);
    /* Copies position, scope, search options and side; a source that is not valid throws 0xC00000AB. */
    QDRTCursorBody(const QDRTCursorBody& source);
    QDRTCursorBody& operator=(const QDRTCursorBody&) = delete;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDRTCURSORBODY; }
    QDRESULT Close() override;
    QD_NODISCARD QDRESULT GetRTElement(QDRTObject* out) const;

    /* Rewrites "after X" as "before Y" when nothing (paragraph end, container boundary) lies
     * between X and the next position Y; every other gap keeps its form. */
    QD_NODISCARD QDRESULT Normalize();
    /* The container the cursor never leaves: its scope, else the outermost container above the
     * position; null when the position lies in no container. */
    QDRTBaseContainerBody* FindBound() const;
    /* The same as a handle: 0xD00000FD (and an empty handle) for a position in no container.
     * Unmarked: the handle it fills stays empty on any failure, which is what its callers test. */
    QDRESULT FindBound(QDRTContainer* bound) const;
    /* The next or previous object of `type` from the position within the bound; characters of a
     * run count as positions, containers are entered, elements are not. 0xD00000FD when none. */
    QD_NODISCARD QDRESULT FindNext(QDRTTYPE type, QDRTObject* out) const;
    QD_NODISCARD QDRESULT FindPrevious(QDRTTYPE type, QDRTObject* out) const;
    int IsValid() const;
    int IsValid(const QDRTBaseContainerBody* container) const;
    int IsAtStart();
    int IsAtEnd();
    int operator==(QDRTCursorBody& other);
    int operator<(QDRTCursorBody& other);
    /* One step forward or back; at the end or start of the bound nothing changes. */
    void operator++();
    void operator--();

    /* Placing the cursor at an object: before an element or character, before the first position
     * of a container, before the first position after a paragraph record, after the last position
     * before any other record. The object then holds what the cursor stands at (a character's
     * run, never the character). The bound limits the searches from records. */
    QD_NODISCARD QDRESULT Goto(const QDRTContainer& bound, QDRTObject* object);
    /* Placing without regard to the scope: the object must lie in the cursor's tree. */
    QD_NODISCARD QDRESULT GotoObject(const QDRTObject& object);
    QD_NODISCARD QDRESULT GotoStart(const QDRTContainer& container);
    QD_NODISCARD QDRESULT GotoEnd(const QDRTContainer& container);
    /* The start or end of the enclosing object of the type (a run, a table, a hotspot...). */
    QD_NODISCARD QDRESULT GotoStart(QDRTTYPE type);
    QD_NODISCARD QDRESULT GotoEnd(QDRTTYPE type);
    /* Object searches within the bound; `found` may be null. */
    QD_NODISCARD QDRESULT GotoFirst(QDRTTYPE type, QDRTObject* found);
    QD_NODISCARD QDRESULT GotoNext(QDRTTYPE type, QDRTObject* found);
    QD_NODISCARD QDRESULT GotoPrevious(QDRTTYPE type, QDRTObject* found);
    QD_NODISCARD QDRESULT GotoLast(QDRTTYPE type, QDRTObject* found);
    /* Text searches within the bound; consecutive runs are read as one text. Case and accents are
     * folded unless the search options ask for them (0x2 case, 0x1 accents). */
    QD_NODISCARD QDRESULT GotoFirst(const QDString& text);
    QD_NODISCARD QDRESULT GotoNext(const QDString& text);
    QD_NODISCARD QDRESULT GotoPrevious(const QDString& text);
    QD_NODISCARD QDRESULT GotoLast(const QDString& text);

    QD_NODISCARD QDRESULT SetScope(const QDRTContainer& container);
    QD_NODISCARD QDRESULT RemoveScope();
    QD_NODISCARD QDRESULT SetSearchOptions(DWORD options);

    /* The object after the gap (an element or a whole run), the next object of any kind, and the
     * object before the gap. 0xD00000FD with an empty result. */
    QD_NODISCARD QDRESULT GetObject(QDRTObject* out);
    QD_NODISCARD QDRESULT GetNextObject(QDRTObject* out);
    QD_NODISCARD QDRESULT GetPreviousObject(QDRTObject* out);
    /* The nearest base container of the type from the position outwards. */
    QDRESULT GetParentContainer(QDRTTYPE type, QDRTObject* out) const;
    /* The style of the position's run, else of the nearest run before it, else the default. */
    QD_NODISCARD QDRESULT GetFontStyle(QDFontStyle* out);
    /* The paragraph style in force at the position, found by the container the position lies in. */
    QD_NODISCARD QDRESULT GetParagraphStyle(class QDParagraphStyle* out);
    /* Whether an object of the type may be inserted at the cursor. Not valid: 0xC00000AB (thrown). */
    int IsInsertablePosition(QDRTTYPE type);

    QDRTObject Position;
    QDRTContainer Scope;
    DWORD SearchOptions;
    int After;

    /* Takes over where the other cursor's walk by type stopped (copies of a cursor walk on). */
    void TakeWalk(const QDRTCursorBody& other);

private:
    /* Where the next step of a walk by type starts: the record the last step stopped at while
     * the cursor still stands where that step left it, else the position. */
    const QDRTObject& WalkFrom() const;
    /* Goto for a walk by type, remembering the object found when it is a record, which the
     * cursor cannot stand at. */
    QD_NODISCARD QDRESULT GotoFound(const QDRTContainer& bound, QDRTObject* found);
    void RememberWalk(const QDRTObject& found);

    /* A record is no position: a step that found one leaves the cursor beside it, and the next
     * step would find the same record again from there. */
    QDRTObject WalkRecord;
    QDRTObject WalkPosition;
    int WalkAfter = 0;

    QD_NODISCARD QDRESULT ObjectAhead(QDRTTYPE type, QDRTObject* out);
    QD_NODISCARD QDRESULT GotoEdge(const QDRTContainer& container, bool end);
    QD_NODISCARD QDRESULT GotoEnclosingEdge(QDRTTYPE type, bool end);
    /* The text search shared by the four directions. */
    QD_NODISCARD QDRESULT GotoText(const QDString& text, int direction);
};

class QDAPI QDRTCursor : public QDHandle<QDRTCursorBody> {
public:
    QDRTCursor() = default;
    /* Before (after 0) or after character `offset` of the run; a null or invalid run or offset 0
     * throws 0xC0000019. */
    QDRTCursor(QDStylizedTextBody* run, DWORD offset, int after);
    /* Before or after the element (a character position included); not valid: 0xC0000019. */
    QDRTCursor(const QDRTElement& element, int after);
    QDRTCursor(const QDRTCursor& other);
    QDRTCursor& operator=(const QDRTCursor& other);
    QDRTCursor& operator=(QDRTCursorBody* body);
    ~QDRTCursor() = default;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDRTCURSOR; }

    /* Puts the cursor on character `offset` of the run; a null run or offset 0 gives 0xC0000019. */
    QD_NODISCARD QDRESULT Assign(QDStylizedTextBody* run, DWORD offset, int after);
    QD_NODISCARD QDRESULT Copy(const QDRTCursor& other);
    /* The 1-based character offset, plus 1 after the character; throws 0xC000001E without a body. */
    DWORD GetOffset() const;
    int IsAfter() const;
    QD_NODISCARD QDRESULT GetRTElement(QDRTObject* out) const;
    QDRESULT GetParentContainer(QDRTTYPE type, QDRTContainer* out) const;
    /* Valid, and (when a container is given) inside it. */
    int IsValid(const QDRTBaseContainerBody* container = nullptr) const;
    /* Inside the object, which must be a base container (0xC0000021 thrown otherwise). */
    int IsValid(const QDRTObject& object) const;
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

    /* Placing and searching; a handle without a body gives 0xC000001E, except that the three
     * below get a body at the container or object first. */
    QD_NODISCARD QDRESULT GotoStart(const QDRTContainer& container);
    QD_NODISCARD QDRESULT GotoEnd(const QDRTContainer& container);
    QD_NODISCARD QDRESULT GotoObject(const QDRTObject& object);
    QD_NODISCARD QDRESULT GotoStart(QDRTTYPE type);
    QD_NODISCARD QDRESULT GotoEnd(QDRTTYPE type);
    QD_NODISCARD QDRESULT GotoFirst(QDRTTYPE type, QDRTObject* found = nullptr);
    QD_NODISCARD QDRESULT GotoNext(QDRTTYPE type, QDRTObject* found = nullptr);
    QD_NODISCARD QDRESULT GotoPrevious(QDRTTYPE type, QDRTObject* found = nullptr);
    QD_NODISCARD QDRESULT GotoLast(QDRTTYPE type, QDRTObject* found = nullptr);
    QD_NODISCARD QDRESULT GotoFirst(const QDString& text);
    QD_NODISCARD QDRESULT GotoNext(const QDString& text);
    QD_NODISCARD QDRESULT GotoPrevious(const QDString& text);
    QD_NODISCARD QDRESULT GotoLast(const QDString& text);
    /* One character as a text (a zero byte: the empty text). */
    QD_NODISCARD QDRESULT GotoFirst(char c);
    QD_NODISCARD QDRESULT GotoNext(char c);
    QD_NODISCARD QDRESULT GotoPrevious(char c);
    QD_NODISCARD QDRESULT GotoLast(char c);

    QD_NODISCARD QDRESULT SetScope(const QDRTContainer& container);
    QD_NODISCARD QDRESULT RemoveScope();
    QD_NODISCARD QDRESULT SetSearchOptions(DWORD options);

    QD_NODISCARD QDRESULT GetRTObject(QDRTObject* out) const;
    QD_NODISCARD QDRESULT GetNextObject(QDRTObject* out) const;
    QD_NODISCARD QDRESULT GetPreviousObject(QDRTObject* out) const;
    QD_NODISCARD QDRESULT GetFontStyle(QDFontStyle* out) const;
    QD_NODISCARD QDRESULT GetParagraphStyle(class QDParagraphStyle* out) const;
    /* Throws 0xC000001E without a body and 0xC00000AB for a cursor that is not valid. */
    int IsInsertablePosition(QDRTTYPE type) const;

    QDRTCursorBody* GetCursorBody() const { return body(); }
};

#endif
