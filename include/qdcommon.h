/*
 * qdcommon.h: the shared header of the class library.
 *
 * Status codes and how a status is reported (returned, or thrown when throw-all-errors is on), the
 * process-wide record QDGlobalData, the tracked allocator, and the root object model: QDPellumClass,
 * the reference-counted QDBody and the handle base QDSmartPtr with the typed handle helper QDHandle.
 */
#ifndef QDCOMMON_H
#define QDCOMMON_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "pctypes.h"

#if defined(__GNUC__)
#define QDAPI __attribute__((visibility("default")))
#else
#define QDAPI
#endif

/* A method whose status reports a failure: with QD_CHECK_STATUSES defined the compiler warns where
 * one is dropped. Off by default, so that a program that throws all errors is not made to keep
 * statuses it never reads. Left unmarked: Close and QDMemoryTerm (releases: the caller lets go
 * whatever they say);
 * the walks between rich-text objects GetFirstChild, GetLastChild, GetNextSibling,
 * GetPreviousSibling, GetParentContainer and GetParentDocument, and the rich-text cursor's
 * FindBound(QDRTContainer*), whose object given back stays empty on any failure, which is what
 * their callers test; and the list fillers QDNoteArray::Assign and QDACLEntryArray::AddEntry, which
 * give 0 and throw any failure. Every other method that gives a status is marked. */
#if defined(QD_CHECK_STATUSES)
#define QD_NODISCARD [[nodiscard]]
#else
#define QD_NODISCARD
#endif

/* An unsigned 32-bit status: 0 success; high word 0xC000 a library error, 0xD000 a library warning
 * (the low word selects the row of the message table); 1 to 0xFFFF a platform status. */
typedef uint32_t QDRESULT;

#define QDSTATUS_ERROR_TYPE 0xC000u
#define QDSTATUS_WARNING_TYPE 0xD000u
#define QDSTATUS_TYPE_MASK 0xF000u
#define QDMESSAGE_COUNT 281u

#include "qdstatus.h"
#include "qdclassid.h"

#ifndef MAXWORD
#define MAXWORD 0xFFFFu
#endif

class QDPellumSession;
class QDPellumClass;
class QDBody;
class QDObjectList;
struct QDElement;

/* The test every operation uses to tell an error from a warning or success. */
inline bool QDIsError(QDRESULT status)
{
    return ((status >> 16) & QDSTATUS_TYPE_MASK) == QDSTATUS_ERROR_TYPE || (status < 0x10000u && status != 0);
}

/* A platform status passed on as a library status: the 16-bit word zero-extended. */
QD_NODISCARD inline QDRESULT QDPlatformStatus(STATUS status)
{
    return (QDRESULT)status;
}

/* The header of a block from QDNew. The magic is the word immediately before the object; the
 * reserved words keep objects at the allocator's full alignment on a 64-bit host. */
struct QDBlockHeader {
    QDBlockHeader* Next;      /* toward the head (newer); null for the newest and unlinked blocks */
    QDBlockHeader* Previous;  /* toward the oldest */
    uint32_t Reserved[3];
    uint32_t Magic;
};
#define QDBLOCK_MAGIC 9457u

/* The library's process-wide state. */
struct QDGLOBALDATA {
    DWORD StatusLineCounter;  /* server add-in status line ids: incremented before each use */
    int DeleteAll;            /* 1 while QDDeleteAllObjects runs */
    DWORD InitCount;          /* QDInitializeAPI minus QDTerminateAPI */
    DWORD SetupMarker;        /* 91283 once set up */
    QDBlockHeader* Head;      /* newest live block of QDNew */
    int ThrowAllErrors;
    const char* ClassNames[287];
};
#define QDSETUP_MARKER 91283u

extern "C" QDAPI QDGLOBALDATA QDGlobalData;

/* Throw a status: the exception object is always the unsigned 32-bit status. */
[[noreturn]] inline void QDThrow(QDRESULT status)
{
    throw (QDRESULT)status;
}

/* Sets the program's throw-all-errors flag for the whole process. */
QDAPI void QDSetThrowAllErrors(int on);
/* The program's own setting, as it set it: never the library's temporary switch. */
QDAPI int QDGetThrowAllErrors();
/* Whether errors are thrown on the calling thread now: the library's temporary switch on this
 * thread while one is in force, else the program's setting. */
QDAPI int QDThrowAllErrorsInEffect();
/* The library's temporary switch on the calling thread only (1 on, 0 off, -1 none: the program's
 * setting holds); gives back the switch that was in force, to be put back. */
QDAPI int QDSetThreadThrowAllErrors(int on);

/* Report a status: an error is thrown when throw-all-errors is in effect on this thread, else
 * returned; warnings and success are always returned. Every public operation that returns a
 * QDRESULT ends through this. */
QD_NODISCARD inline QDRESULT QDReport(QDRESULT status)
{
    if (QDIsError(status) && QDThrowAllErrorsInEffect())
        QDThrow(status);
    return status;
}

/* Throw a status when it is an error, whatever throw-all-errors says (for operations that cannot
 * return one: constructors, operators, value accessors). */
inline void QDThrowIfError(QDRESULT status)
{
    if (QDIsError(status))
        QDThrow(status);
}

/*
 * Switches throw-all-errors on for a scope whose inner failures are caught as thrown statuses, on
 * the calling thread only, and puts back the switch in force before when the scope ends. Other
 * threads and the program's own setting are left alone.
 */
class QDThrowAllErrorsScope {
public:
    explicit QDThrowAllErrorsScope(int on = 1)
        : saved(QDThrowAllErrorsInEffect()), previous(QDSetThreadThrowAllErrors(on))
    {
    }
    ~QDThrowAllErrorsScope() { QDSetThreadThrowAllErrors(previous); }
    QDThrowAllErrorsScope(const QDThrowAllErrorsScope&) = delete;
    QDThrowAllErrorsScope& operator=(const QDThrowAllErrorsScope&) = delete;
    /* What was in effect on this thread when the scope began. */
    int Saved() const { return saved; }
    /* Switches again within the scope (on this thread). */
    void Set(int on) { QDSetThreadThrowAllErrors(on); }

private:
    int saved;
    int previous;
};

QDAPI unsigned QDGetErrorMessageText(QDRESULT status, char* buffer, DWORD size, int unused = 0);
QDAPI void QDAssert(int condition, const char* expression, const char* file, int line);
/* A check that holds costs no call: the hot paths of lists and bodies assert on every step. */
#define QDASSERT(expression) ((expression) ? (void)0 : QDAssert(0, #expression, __FILE__, __LINE__))
QDAPI int QDIsPellumInitialized();

/* Library start and stop. */
#define QDAPI_LIBRARY_VERSION 201u
QD_NODISCARD QDAPI QDRESULT QDInitializeAPI(DWORD version);
QD_NODISCARD QDAPI QDRESULT QDTerminateAPI();
QD_NODISCARD QDAPI QDRESULT QDErrorInit();
QDAPI void QDErrorTerm();
[[noreturn]] QDAPI void QDErrorExit(QDRESULT status);
QDAPI unsigned QDDeleteAllObjects();
QDAPI DWORD QDGetAPILibraryVersion();
QDAPI const char* QDGetAPILibraryVersionText(int unused = 0);
QDAPI WORD QDGetCDSignatureAndLength(const void* record, DWORD* length);

/* Tracked memory. */
QDAPI void* QDNew(size_t size);
QDAPI void QDDelete(void* p);
QDAPI int QDIsObjectOnHeap(const QDPellumClass* object);
QD_NODISCARD QDAPI QDRESULT QDMemoryInit();
QDAPI QDRESULT QDMemoryTerm();  // a release, unmarked: it gives 0
/* Number of blocks handed out by QDNew, and bodies by the arenas, not yet released (for leak checks). */
QDAPI DWORD QDMemoryLiveCount();

QDAPI const char* QDGetClassName(QDCLASSID id, int unused = 0);

/* Root of every library object. */
class QDAPI QDPellumClass {
public:
    QDPellumClass() : Element(nullptr), Session(nullptr) {}
    explicit QDPellumClass(const QDPellumSession* session) : Element(nullptr), Session(session) {}
    QDPellumClass(const QDPellumClass& other) : Element(nullptr), Session(other.Session) {}
    QDPellumClass& operator=(const QDPellumClass& other)
    {
        Session = other.Session;
        return *this;
    }
    virtual ~QDPellumClass();

    virtual QDRESULT Close() { return 0; }
    virtual QDCLASSID GetClassID() const = 0;
    virtual const char* GetClassName() const { return QDGetClassName(GetClassID(), 0); }
    virtual const QDPellumSession* GetSession() const { return Session; }
    virtual BOOL IsBody() const { return FALSE; }
    virtual BOOL IsOnHeap() const;

    static void* operator new(size_t size) { return QDNew(size); }
    static void operator delete(void* p) { QDDelete(p); }
    /* Placement forms for objects built inside storage the caller owns. */
    static void* operator new(size_t, void* where) { return where; }
    static void operator delete(void*, void*) {}

    QDElement* GetElement() const { return Element; }

protected:
    void SetSession(const QDPellumSession* session) { Session = session; }

private:
    friend class QDObjectList;
    friend struct QDElement;
    QDElement* Element;
    const QDPellumSession* Session;
};

/* A reference-counted body shared by handles. A handle's references are taken and dropped
 * atomically: handles that share a body without their program knowing (strings read from one
 * entry of a list, say) may live in different threads.
 *
 * A body may have owners: a note's item cache owns its bodies. An owner's reference counts twice
 * in the count word: once in its low half, with every other reference, and once in its high half,
 * which counts the owners alone; so the atomic step that drops a reference tells whether the last
 * reference beyond the owners' has gone, and the body hears of it (OwnersAlone). A reference an
 * object inside the owner keeps may be adopted as an owner's. A body without owners is counted as
 * any other. */
#define QDBODY_OWNER_ONE (uint64_t{1} << 32)
class QDBody : public QDPellumClass {
public:
    QDBody() : RefCount(0) {}
    explicit QDBody(const QDPellumSession* session) : QDPellumClass(session), RefCount(0) {}
    BOOL IsBody() const override { return TRUE; }

    /* Takes a reference. */
    void AddReference() { __atomic_add_fetch(&RefCount, 1u, __ATOMIC_RELAXED); }
    /* Drops a reference (asserting one is held); the body's last reference gone, the body goes
     * (LastReleased). 1 then. The body may be gone once OwnersAlone returns too (the note of an
     * item may go with it, and the item with the note): nothing of it is touched after either. */
    static int ReleaseReference(QDBody* body)
    {
        if (!body)
            return 0;
        uint64_t left = __atomic_sub_fetch(&body->RefCount, 1u, __ATOMIC_ACQ_REL);
        QDAssert(left + 1u > 0, "RefCount > 0", __FILE__, __LINE__);
        if (left == 0) {
            body->LastReleased();
            return 1;
        }
        if (left >= QDBODY_OWNER_ONE && (uint32_t)left == (uint32_t)(left >> 32))
            body->OwnersAlone();
        return 0;
    }
    /* A reference the body takes on itself for a while, and gives back, which its caller's own
     * reference (if any) outlives: the body is never destroyed here, and hears nothing of it. */
    void TakeOwnReference() { __atomic_add_fetch(&RefCount, 1u, __ATOMIC_RELAXED); }
    void DropOwnReference()
    {
        uint64_t left = __atomic_sub_fetch(&RefCount, 1u, __ATOMIC_ACQ_REL);
        QDAssert(left + 1u > 0, "RefCount > 0", __FILE__, __LINE__);
    }
    /* The references held, owners' included. */
    DWORD GetReferenceCount() const { return (uint32_t)__atomic_load_n(&RefCount, __ATOMIC_RELAXED); }
    /* Whether references beyond the owners' are held. */
    bool HeldBeyondOwners() const { return HeldBeyondOwners(__atomic_load_n(&RefCount, __ATOMIC_ACQUIRE)); }
    /* Whether an owner holds the body. */
    bool HasOwners() const { return __atomic_load_n(&RefCount, __ATOMIC_ACQUIRE) >= QDBODY_OWNER_ONE; }

    /* Takes a reference for an owner. */
    void AddOwnerReference() { __atomic_add_fetch(&RefCount, QDBODY_OWNER_ONE + 1u, __ATOMIC_ACQ_REL); }
    /* Drops a reference and every owner's mark: the body leaves what owned it, and the references
     * left are plain ones. Never destroys the body (the owner disposes of it). */
    void LeaveOwners()
    {
        Step([](uint64_t count) { return (uint64_t)((uint32_t)count - 1u); }, false);
    }
    /* Makes a reference the caller holds count as an owner's while the body has owners (TRUE when
     * it does, and the caller gives it back with DisownReference before it drops it). */
    BOOL AdoptReference()
    {
        BOOL adopted = FALSE;
        Step(
            [&](uint64_t count) {
                adopted = count >= QDBODY_OWNER_ONE;
                return adopted ? count + QDBODY_OWNER_ONE : count;
            },
            true);
        return adopted;
    }
    /* An adopted reference a plain one again; nothing once the body has left its owners. */
    void DisownReference()
    {
        Step([](uint64_t count) { return count >= QDBODY_OWNER_ONE ? count - QDBODY_OWNER_ONE : count; }, true);
    }

    uint64_t RefCount;

protected:
    /* The last reference has gone: the body is destroyed (a body that others may still need
     * decides for itself). */
    virtual void LastReleased() { delete this; }
    /* The last reference beyond the owners' has gone; the body may be gone once it returns. */
    virtual void OwnersAlone() {}

private:
    /* One atomic change of the count word; when `heard`, the body hears if the change leaves its
     * owners' references alone where others were held before. */
    template <class Change>
    void Step(Change change, bool heard)
    {
        uint64_t before = __atomic_load_n(&RefCount, __ATOMIC_RELAXED), after;
        do
            after = change(before);
        while (!__atomic_compare_exchange_n(&RefCount, &before, after, true, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED));
        if (heard && HeldBeyondOwners(before) && !HeldBeyondOwners(after) && after >= QDBODY_OWNER_ONE)
            OwnersAlone();
    }
    /* Of a count word: owners hold the body, and other references besides. */
    static bool HeldBeyondOwners(uint64_t count)
    {
        return count >= QDBODY_OWNER_ONE && (uint32_t)count > (uint32_t)(count >> 32);
    }
};

/* The handle base: one body or none. */
class QDAPI QDSmartPtr {
public:
    QDSmartPtr(QDBody* body = nullptr) : Body(body)
    {
        if (Body)
            Body->AddReference();
    }
    QDSmartPtr(const QDSmartPtr& other) : Body(other.Body)
    {
        if (Body)
            Body->AddReference();
    }
    QDSmartPtr& operator=(QDBody* body)
    {
        QDBody* old = Body;
        if (body)
            body->AddReference();
        Body = body;
        QDBody::ReleaseReference(old);
        return *this;
    }
    QDSmartPtr& operator=(const QDSmartPtr& other)
    {
        if (this != &other)
            *this = other.Body;
        return *this;
    }

    virtual int DeleteBody()
    {
        QDBody* old = Body;
        Body = nullptr;
        return QDBody::ReleaseReference(old);
    }
    virtual QDCLASSID GetClassID() const = 0;
    virtual const char* GetClassName() const { return QDGetClassName(GetClassID(), 0); }
    virtual const QDPellumSession* GetSession() const { return Body ? Body->GetSession() : nullptr; }
    virtual BOOL IsNull() const { return Body == nullptr; }

    QDBody* GetBodyPointer() const { return Body; }

protected:
    /* Not virtual: handles are values. Each handle class's destructor releases its body. */
    ~QDSmartPtr() { DeleteBody(); }

    QDBody* Body;
};

/*
 * The typed handle: the forwarding helpers every handle class shares.
 *   body()          the body or null;
 *   BodyStatus()    why the handle cannot reach a body: 0xC000001E without one, else 0;
 *   BodyOrThrow()   the body, or throws 0xC000001E (for operations that cannot return a status);
 *   NoBody()        the status to report from an operation that returns one;
 *   ForwardValue(call), ForwardResult(call)
 *                   a handle operation that only checks for its body and calls it (with the body,
 *                   or with nothing when it needs only to know the body is there): the value form
 *                   throws 0xC000001E without a body, the status form reports it;
 *   ForwardValueUnless(why, call), ForwardResultUnless(why, call)
 *                   the same two shapes for a handle that has more reasons than a missing body not
 *                   to call it (a view without its design, an object that is only a position): the
 *                   handle says once what `why` is, 0 when the body can be called.
 * The ...As<Typed> forms hand the call the body as the derived class the handle knows it to be.
 */
template <class BodyType>
class QDHandle : public QDSmartPtr {
public:
    QDHandle(BodyType* body = nullptr) : QDSmartPtr(body) {}
    QDHandle(const QDHandle& other) : QDSmartPtr(other) {}
    QDHandle& operator=(const QDHandle& other)
    {
        QDSmartPtr::operator=(other);
        return *this;
    }
    QDHandle& operator=(BodyType* newBody)
    {
        QDSmartPtr::operator=(newBody);
        return *this;
    }

protected:
    ~QDHandle() = default;
    BodyType* body() const { return static_cast<BodyType*>(Body); }
    QD_NODISCARD QDRESULT BodyStatus() const { return Body ? 0 : QDERR_NO_BODY; }
    BodyType* BodyOrThrow() const
    {
        if (!Body)
            QDThrow(QDERR_NO_BODY);
        return static_cast<BodyType*>(Body);
    }
    QD_NODISCARD static QDRESULT NoBody() { return QDReport(QDERR_NO_BODY); }

private:
    /* The call takes the body, or nothing when it reaches the body through the handle's members
     * and needs only to know that it is there. */
    template <class Typed, class Call>
    auto Reach(Call& call) const
    {
        if constexpr (std::is_invocable_v<Call&>)
            return call();
        else
            return call(static_cast<Typed*>(body()));
    }

protected:

    template <class Typed = BodyType, class Call>
    auto ForwardValueUnless(QDRESULT why, Call call) const
    {
        if (why)
            QDThrow(why);
        return Reach<Typed>(call);
    }
    template <class Typed = BodyType, class Call>
    QD_NODISCARD QDRESULT ForwardResultUnless(QDRESULT why, Call call) const
    {
        return why ? QDReport(why) : Reach<Typed>(call);
    }

    template <class Call>
    auto ForwardValue(Call call) const
    {
        return ForwardValueUnless(BodyStatus(), call);
    }
    template <class Call>
    QD_NODISCARD QDRESULT ForwardResult(Call call) const
    {
        return ForwardResultUnless(BodyStatus(), call);
    }
    template <class Typed, class Call>
    auto ForwardValueAs(Call call) const
    {
        return ForwardValueUnless<Typed>(BodyStatus(), call);
    }
    template <class Typed, class Call>
    QD_NODISCARD QDRESULT ForwardResultAs(Call call) const
    {
        return ForwardResultUnless<Typed>(BodyStatus(), call);
    }
};

/*
 * Declarations from a handle's property list (the list names each getter and setter once, for the
 * declarations and for the forwarders): a getter that reads its value, the same not const where the
 * body reads what it gives from storage first, and a setter that returns a status.
 */
#define QDHANDLE_DECLARE_VALUE(Type, Name) Type Name() const;
#define QDHANDLE_DECLARE_LOADING_VALUE(Type, Name) Type Name();
#define QDHANDLE_DECLARE_STATUS(Name, Arg) QD_NODISCARD QDRESULT Name(Arg);

#endif
