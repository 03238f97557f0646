/*
 * qdrtkind.h: how a handle of one element class takes only objects of its own kind: a whole
 * object of its type (never a character of a text run) or none, and its body once it has one.
 */
#ifndef QDRTKIND_H
#define QDRTKIND_H

#include "qdrtobj.h"

/* Throws 0xC0000021 (conversion) for an object of another type or a character. */
inline void QDRTCheckKind(const QDRTObject& object, QDRTTYPE type)
{
    if (!object.IsNull() && (object.HasOffset() || !object.IsType(type)))
        QDThrow(QDERR_CONVERSION);
}

inline void QDRTCheckKind(const QDRTObjectBody* body, QDRTTYPE type)
{
    if (body && !body->IsType(type))
        QDThrow(QDERR_CONVERSION);
}

/* The handle's body as its own class; 0xC000001E thrown without one. */
template <class Body>
Body* QDRTKindBody(const QDRTObject& handle)
{
    if (handle.IsNull())
        QDThrow(QDERR_NO_BODY);
    return static_cast<Body*>(handle.GetRTObjectBody());
}

/* The members by which a handle of one kind takes an object: its constructor from any object and
 * its assignment from one, both through the class's own check of the kind. */
#define QDRT_KIND_TAKING(Class)                                                                             \
    Class::Class(const QDRTObject& object)                                                                  \
    {                                                                                                       \
        ValidateRTType(object);                                                                             \
        QDRTObject::operator=(object);                                                                      \
    }                                                                                                       \
    Class& Class::operator=(const QDRTObject& other)                                                        \
    {                                                                                                       \
        ValidateRTType(other);                                                                              \
        QDRTObject::operator=(other);                                                                       \
        return *this;                                                                                       \
    }

/* The same with the two checks of the kind that a whole object of one type passes. */
#define QDRT_KIND_HANDLE(Class, Type)                                                                       \
    QDRT_KIND_TAKING(Class)                                                                                 \
    void Class::ValidateRTType(const QDRTObject& object) const { QDRTCheckKind(object, Type); }             \
    void Class::ValidateRTType(const QDRTObjectBody* body) const { QDRTCheckKind(body, Type); }

#endif
