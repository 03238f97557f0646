/*
 * framework.h: small library objects for tests of the object model, the allocator and lists.
 */
#ifndef TESTS_CORE_FRAMEWORK_H
#define TESTS_CORE_FRAMEWORK_H

#include "qdobjlist.h"
#include "thrown.h"

namespace qdtest {

/* A body that counts its closes and destructions in counters the test owns. */
struct CountingBody : QDBody {
    explicit CountingBody(int* closes = nullptr, int* destroyed = nullptr) : closes(closes), destroyed(destroyed) {}
    ~CountingBody() override
    {
        if (destroyed)
            ++*destroyed;
    }
    QDCLASSID GetClassID() const override { return QDCLASSID_QDSTRINGBODY; }
    QDRESULT Close() override
    {
        if (closes)
            ++*closes;
        return 0;
    }
    int* closes;
    int* destroyed;
};

/* A body whose close throws a status, as a close that fails on the platform's side may. */
struct ThrowingBody : CountingBody {
    explicit ThrowingBody(QDRESULT status, int* closes = nullptr, int* destroyed = nullptr)
        : CountingBody(closes, destroyed), status(status)
    {
    }
    QDRESULT Close() override
    {
        CountingBody::Close();
        QDThrow(status);
    }
    QDRESULT status;
};

/* A plain (non-body) object. */
struct PlainObject : QDPellumClass {
    explicit PlainObject(int* destroyed = nullptr) : destroyed(destroyed) {}
    ~PlainObject() override
    {
        if (destroyed)
            ++*destroyed;
    }
    QDCLASSID GetClassID() const override { return QDCLASSID_QDFILE; }
    int* destroyed;
};

struct CountingHandle : QDHandle<CountingBody> {
    explicit CountingHandle(CountingBody* b = nullptr) : QDHandle<CountingBody>(b) {}
    QDCLASSID GetClassID() const override { return QDCLASSID_QDSTRING; }
    CountingBody* get() const { return body(); }
    using QDHandle<CountingBody>::operator=;
    using QDHandle<CountingBody>::BodyOrThrow;
    using QDHandle<CountingBody>::NoBody;
    using QDHandle<CountingBody>::ForwardValue;
    using QDHandle<CountingBody>::ForwardResult;
    using QDHandle<CountingBody>::ForwardValueUnless;
    using QDHandle<CountingBody>::ForwardResultUnless;
    using QDHandle<CountingBody>::ForwardValueAs;
    using QDHandle<CountingBody>::ForwardResultAs;
};

}  // namespace qdtest

#endif
