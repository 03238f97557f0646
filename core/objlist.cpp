/*
 * objlist.cpp: object lists. An object knows the element that holds it, so removal and the
 * object-to-element step cost nothing; sorted lists keep their elements in key order. A list owns
 * its elements, not its objects: removing an element leaves its object alive, and only the
 * closing walk of a list's owner closes what it holds.
 */
#include <cstdlib>
#include <exception>
#include <new>

#include "qdobjlist.h"

#include "sanitize.h"

namespace {

/* The freed elements a thread keeps (plain elements only; sorted ones are larger). Kept ones stay
 * poisoned under the address sanitizer, so a use after free is still caught. */
struct FreedElements {
    static constexpr int kKept = 64;
    void* kept[kKept];
    int count;
    bool gone;  // the thread is ending: every element goes back to the heap
};
thread_local FreedElements Freed;

/* Gives the kept elements back when the thread ends; elements freed after that are not kept. */
struct FreedElementsDrain {
    ~FreedElementsDrain()
    {
        Freed.gone = true;
        while (Freed.count > 0) {
            void* p = Freed.kept[--Freed.count];
            QD_UNPOISON(p, sizeof(QDElement));
            std::free(p);
        }
    }
};
thread_local FreedElementsDrain Drain;

void* TakeElement(size_t size)
{
    if (size == sizeof(QDElement) && Freed.count > 0) {
        void* p = Freed.kept[--Freed.count];
        QD_UNPOISON(p, size);
        return p;
    }
    return std::malloc(size);
}

}  // namespace

void* QDElement::operator new(size_t size)
{
    void* p = TakeElement(size);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void* QDElement::operator new(size_t size, const std::nothrow_t&) noexcept
{
    return TakeElement(size);
}

void QDElement::operator delete(void* p, size_t size)
{
    if (!p)
        return;
    if (size == sizeof(QDElement) && !Freed.gone && Freed.count < FreedElements::kKept) {
        (void)&Drain;  // the thread's drain is made before its first element is kept
        QD_POISON(p, size);
        Freed.kept[Freed.count++] = p;
        return;
    }
    std::free(p);
}

QDPellumClass::~QDPellumClass()
{
    // Destroyed behind its list's back: the element stays, empty, until the list frees it.
    if (Element)
        Element->Object = nullptr;
}

QDElement::QDElement(QDPellumClass* object) : Next(nullptr), Previous(nullptr), Object(object), ObjectList(nullptr)
{
    if (Object)
        Object->Element = this;
}

QDElement::~QDElement()
{
    if (Object)
        Object->Element = nullptr;
}

QDObjectList::QDObjectList() : Count(0), First(nullptr), Last(nullptr) {}

QDObjectList::~QDObjectList()
{
    DeleteAllObjects();
}

void QDObjectList::CheckInvariant() const
{
    QDASSERT((Count && First && Last) || (Count == 0 && First == 0 && Last == 0));
}

QDRESULT QDObjectList::CheckObject(const QDPellumClass* object) const
{
    if (!object)
        return QDERR_NULL_POINTER;
    if (object->Element)
        return QDERR_ALREADY_IN_LIST;
    if (!object->IsOnHeap())
        return QDERR_NOT_ON_HEAP;
    return 0;
}

QDRESULT QDObjectList::AddObject(QDPellumClass* object)
{
    QDRESULT status = CheckObject(object);
    if (status)
        return QDReport(status);
    QDElement* element = new (std::nothrow) QDElement(object);
    if (!element)
        return QDReport(QDERR_NO_MEMORY);
    AddElement(element);
    return 0;
}

void QDObjectList::AddElement(QDElement* element)
{
    QDASSERT(element);
    CheckInvariant();
    element->Next = nullptr;
    element->Previous = Last;
    if (Last)
        Last->Next = element;
    else
        First = element;
    Last = element;
    ++Count;
    element->ObjectList = this;
    CheckInvariant();
}

void QDObjectList::DeleteElement(QDElement* element)
{
    QDASSERT(element && element->ObjectList == this);
    CheckInvariant();
    if (element->Previous)
        element->Previous->Next = element->Next;
    else
        First = element->Next;
    if (element->Next)
        element->Next->Previous = element->Previous;
    else
        Last = element->Previous;
    delete element;
    --Count;
    CheckInvariant();
}

void QDObjectList::MoveToEnd(QDElement* element)
{
    QDASSERT(element && element->ObjectList == this);
    if (element == Last)
        return;
    if (element->Previous)
        element->Previous->Next = element->Next;
    else
        First = element->Next;
    element->Next->Previous = element->Previous;
    element->Previous = Last;
    element->Next = nullptr;
    Last->Next = element;
    Last = element;
    CheckInvariant();
}

QDRESULT QDObjectList::GetElement(const QDPellumClass* object, QDElement** element) const
{
    if (!object || !element)
        return QDERR_NULL_POINTER;
    if (!object->Element || object->Element->ObjectList != this)
        return QDERR_NOT_IN_LIST;
    *element = object->Element;
    return 0;
}

QDRESULT QDObjectList::RemoveObject(QDPellumClass* object)
{
    QDElement* element = nullptr;
    QDRESULT status = GetElement(object, &element);
    if (status)
        return QDReport(status);
    DeleteElement(element);
    return 0;
}

void QDObjectList::DisposeObject(QDPellumClass* object, bool closeHeldBody)
{
    if (!object)
        return;
    if (object->IsBody()) {
        QDBody* body = static_cast<QDBody*>(object);
        if (body->RefCount != 0) {
            if (closeHeldBody) {
                body->AddReference();
                try {
                    body->Close();
                } catch (...) {
                    // The reference taken for the close goes back whatever the close threw.
                    QDBody::ReleaseReference(body);
                    throw;
                }
                QDBody::ReleaseReference(body);
            }
            return;
        }
    }
    delete object;
}

QDRESULT QDObjectList::DeleteObject(QDPellumClass* object)
{
    QDRESULT status = RemoveObject(object);
    if (status)
        return status;
    DisposeObject(object, false);
    return 0;
}

void QDObjectList::DeleteAllObjects()
{
    // One close that throws does not keep the others open: the list is emptied all the same, and
    // the first failure is thrown once it is.
    std::exception_ptr failure;
    while (Last) {
        QDPellumClass* object = Last->Object;
        DeleteElement(Last);
        try {
            DisposeObject(object, true);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    QDASSERT(Count == 0 && First == 0);
    if (failure)
        std::rethrow_exception(failure);
}

void QDObjectList::DeleteAllDetachedObjects()
{
    CheckInvariant();
    QDElement* element = Last;
    First = Last = nullptr;
    Count = 0;
    while (element) {
        QDElement* previous = element->Previous;
        QDPellumClass* object = element->Object;
        delete element;
        DisposeObject(object, true);
        element = previous;
    }
}

QDPellumClass* QDObjectList::GetFirst() const
{
    return First ? First->Object : nullptr;
}

QDPellumClass* QDObjectList::GetLast() const
{
    return Last ? Last->Object : nullptr;
}

QDPellumClass* QDObjectList::GetNext(const QDPellumClass* object) const
{
    if (!object)
        return GetFirst();
    QDElement* element = object->GetElement();
    if (!element || element->ObjectList != this || !element->Next)
        return nullptr;
    return element->Next->Object;
}

QDPellumClass* QDObjectList::GetPrevious(const QDPellumClass* object) const
{
    if (!object)
        return GetLast();
    QDElement* element = object->GetElement();
    if (!element || element->ObjectList != this || !element->Previous)
        return nullptr;
    return element->Previous->Object;
}

/* Sorted lists. */

QDRESULT QDSortedObjectList::AddObject(QDPellumClass*)
{
    return QDReport(QDERR_SORT_KEY_REQUIRED);
}

QDRESULT QDSortedObjectList::AddObject(QDPellumClass* object, DWORD key)
{
    QDRESULT status = CheckObject(object);
    if (status)
        return QDReport(status);
    QDSortedElement* element = new (std::nothrow) QDSortedElement(object, key);
    if (!element)
        return QDReport(QDERR_NO_MEMORY);
    AddElement(element);
    return 0;
}

static DWORD KeyOf(const QDElement* element)
{
    return static_cast<const QDSortedElement*>(element)->Key;
}

void QDSortedObjectList::AddElement(QDSortedElement* element)
{
    QDASSERT(element);
    if (!Last || element->Key >= KeyOf(Last)) {
        QDObjectList::AddElement(element);
        return;
    }
    CheckInvariant();
    QDElement* p = First;
    while (p && KeyOf(p) < element->Key)
        p = p->Next;
    QDASSERT(p != 0);
    element->Next = p;
    element->Previous = p->Previous;
    if (p->Previous) {
        p->Previous->Next = element;
    } else {
        QDASSERT(First == p);
        First = element;
    }
    p->Previous = element;
    element->ObjectList = this;
    ++Count;
    CheckInvariant();
}

QDSortedElement* QDSortedObjectList::GetElement(DWORD key) const
{
    if (!Last || key > KeyOf(Last))
        return nullptr;
    for (QDElement* p = First; p; p = p->Next)
        if (KeyOf(p) == key)
            return static_cast<QDSortedElement*>(p);
    return nullptr;
}

QDPellumClass* QDSortedObjectList::FindObject(DWORD key) const
{
    QDSortedElement* element = GetElement(key);
    return element ? element->Object : nullptr;
}

QDRESULT QDSortedObjectList::RemoveObject(DWORD key)
{
    QDSortedElement* element = GetElement(key);
    if (!element)
        return QDWARN_NOT_FOUND;
    DeleteElement(element);
    return 0;
}

QDRESULT QDSortedObjectList::DeleteObject(DWORD key)
{
    QDSortedElement* element = GetElement(key);
    if (!element)
        return QDWARN_NOT_FOUND;
    QDPellumClass* object = element->Object;
    DeleteElement(element);
    DisposeObject(object, false);
    return 0;
}

QDRESULT QDSortedObjectList::GetKey(const QDPellumClass* object, DWORD* key) const
{
    if (!key)
        return QDReport(QDERR_NULL_POINTER);
    QDElement* element = nullptr;
    QDRESULT status = QDObjectList::GetElement(object, &element);
    if (status)
        return QDReport(status);
    *key = KeyOf(element);
    return 0;
}

QDRESULT QDSortedObjectList::SetKey(const QDPellumClass* object, DWORD key)
{
    QDElement* element = nullptr;
    QDRESULT status = QDObjectList::GetElement(object, &element);
    if (status)
        return QDReport(status);
    if ((element->Next && key > KeyOf(element->Next)) || (element->Previous && key < KeyOf(element->Previous)))
        return QDReport(QDERR_OUT_OF_RANGE);
    static_cast<QDSortedElement*>(element)->Key = key;
    return 0;
}

DWORD QDSortedObjectList::GetMaxKey() const
{
    return Last ? KeyOf(Last) : 0;
}
