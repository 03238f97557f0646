/*
 * qdobjlist.h: object lists, the way containers own the library objects they made.
 *
 * Emptying or destroying a list destroys its objects, except a body that a handle still holds,
 * which is closed and lives on outside the list until its last handle goes.
 */
#ifndef QDOBJLIST_H
#define QDOBJLIST_H

#include <cstddef>
#include <new>

#include "qdcommon.h"

/* One object in a list; from the runtime heap, not from QDNew. An element is made and freed for
 * every object listed: a thread keeps a few freed ones for the next. The item bodies of a note's
 * cache carry theirs in themselves (QDInPlaceElement). */
struct QDAPI QDElement {
    explicit QDElement(QDPellumClass* object);
    virtual ~QDElement();
    QDElement(const QDElement&) = delete;
    QDElement& operator=(const QDElement&) = delete;

    static void* operator new(size_t size);
    static void* operator new(size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* p, size_t size);

    QDElement* Next;
    QDElement* Previous;
    QDPellumClass* Object;      /* null once the object was destroyed behind the list's back */
    QDObjectList* ObjectList;   /* null until added */
};

/* An element built inside the object it lists (an item body in its note's cache), so that listing
 * the object allocates nothing: freeing it ends it in place and gives no memory back. */
struct QDAPI QDInPlaceElement : QDElement {
    explicit QDInPlaceElement(QDPellumClass* object) : QDElement(object) {}
    static void* operator new(size_t, void* where) noexcept { return where; }
    static void operator delete(void*) noexcept {}
};

struct QDAPI QDSortedElement : QDElement {
    QDSortedElement(QDPellumClass* object, DWORD key) : QDElement(object), Key(key) {}
    DWORD Key;
};

class QDAPI QDObjectList : public QDPellumClass {
public:
    QDObjectList();
    ~QDObjectList() override;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDOBJECTLIST; }
    QD_NODISCARD virtual QDRESULT AddObject(QDPellumClass* object);

    QD_NODISCARD QDRESULT RemoveObject(QDPellumClass* object);
    QD_NODISCARD QDRESULT DeleteObject(QDPellumClass* object);
    void DeleteAllObjects();
    /* The same for objects whose closing and destruction touch no list: the list is emptied at once,
     * then every object is disposed of, last first, and its element freed. */
    void DeleteAllDetachedObjects();

    QDPellumClass* GetFirst() const;
    QDPellumClass* GetLast() const;
    QDPellumClass* GetNext(const QDPellumClass* object) const;
    QDPellumClass* GetPrevious(const QDPellumClass* object) const;
    DWORD GetCount() const { return Count; }

    /* Returned, not reported. */
    QD_NODISCARD QDRESULT GetElement(const QDPellumClass* object, QDElement** element) const;
    QD_NODISCARD QDRESULT CheckObject(const QDPellumClass* object) const;

    void AddElement(QDElement* element);
    void DeleteElement(QDElement* element);
    /* Moves an element of this list to its end. */
    void MoveToEnd(QDElement* element);

protected:
    void CheckInvariant() const;
    /* Destroys an object that left the list, or closes a body that a handle still holds. */
    static void DisposeObject(QDPellumClass* object, bool closeHeldBody);

    DWORD Count;
    QDElement* First;
    QDElement* Last;
};

class QDAPI QDSortedObjectList : public QDObjectList {
public:
    QDSortedObjectList() = default;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDSORTEDOBJECTLIST; }
    QD_NODISCARD QDRESULT AddObject(QDPellumClass* object) override;
    QD_NODISCARD QDRESULT AddObject(QDPellumClass* object, DWORD key);

    using QDObjectList::DeleteObject;
    using QDObjectList::GetElement;
    using QDObjectList::RemoveObject;

    QDPellumClass* FindObject(DWORD key) const;
    QDSortedElement* GetElement(DWORD key) const;
    QD_NODISCARD QDRESULT RemoveObject(DWORD key);
    QD_NODISCARD QDRESULT DeleteObject(DWORD key);
    QD_NODISCARD QDRESULT GetKey(const QDPellumClass* object, DWORD* key) const;
    QD_NODISCARD QDRESULT SetKey(const QDPellumClass* object, DWORD key);
    DWORD GetMaxKey() const;

    void AddElement(QDSortedElement* element);
};

#endif
