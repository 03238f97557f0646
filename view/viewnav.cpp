/*
 * viewnav.cpp: the navigator handle, which keeps its own place in a shared navigator body, and
 * collection positions with their order, level and text form; the table of move codes. It reads
 * nothing of the platform; its rule: one handle's moves never change another handle's place.
 */
#include "qdview.h"

#include <cstdlib>
#include <cstring>
#include <string>

// Goto in the navigator body uses the move's own value as the index here, after refusing moves of
// QDNAVIGATION_COUNT and above, so the order must follow the enumeration. A move added there needs
// its code at the same place; an entry left out would silently become 0. The full-text and
// lookup-result branches of Goto pick their codes without this table.
extern "C" const BYTE NavigateCodes[QDNAVIGATION_COUNT] = {4,  0,  7, 1,  8,  11, 1, 41, 12, 43, 19, 5,
                                                           10, 18, 3, 9,  42, 13, 44, 20, 6, 21, 34};

/* ---- Positions ---- */

namespace {

// Hands out a zero-filled record that is never null, since a failed allocation throws. The caller
// owns it and must release it with std::free, not delete.
COLLECTIONPOSITION* NewPosition()
{
    auto* p = static_cast<COLLECTIONPOSITION*>(std::calloc(1, sizeof(COLLECTIONPOSITION)));
    if (!p)
        QDThrow(QDERR_NO_MEMORY);
    return p;
}

// The default is Level 0 with first ordinal 1, in text "1", the first top-level entry. MinLevel 0
// and the highest MaxLevel mean no limit on levels.
void SetDefault(COLLECTIONPOSITION* p)
{
    std::memset(p, 0, sizeof *p);
    p->MaxLevel = MAXTUMBLERLEVELS - 1;
    p->Ordinal[0] = 1;
}

/* A record from a program or from stored data is only copied when its Level fits the ordinals. */
void CopyTaken(COLLECTIONPOSITION* to, const COLLECTIONPOSITION* from)
{
    // The check has to come before the copy, because the number of bytes to copy is worked out
    // from this same record.
    if (from->Level >= MAXTUMBLERLEVELS)
        QDThrow(QDERR_INVALID_PARAMETER);
    // Bytes of the target beyond that size keep what they held: zeros in a new record, older data
    // in a reused one.
    std::memcpy(to, from, QDVFPositionBytes(from));
}

}  // namespace

QDVFPosition::QDVFPosition() : Position(NewPosition())
{
    SetDefault(Position);
}

// The copy gets its own record, so a later move through one object does not show in the other. A
// source without a record gives a copy without one.
QDVFPosition::QDVFPosition(const QDVFPosition& other) : QDPellumClass(other), Position(nullptr)
{
    if (other.Position) {
        Position = NewPosition();
        std::memcpy(Position, other.Position, sizeof *Position);
    }
}

// A null pointer gives the default position "1" here, while assigning a null pointer drops the
// record. Code that exchanges one form for the other changes behaviour.
QDVFPosition::QDVFPosition(const COLLECTIONPOSITION* position) : Position(NewPosition())
{
    if (!position) {
        SetDefault(Position);
        return;
    }
    // CopyTaken makes the same check, but a throw from there would leak the record: the destructor
    // does not run for an object whose constructor throws. So the record is freed here first.
    if (position->Level >= MAXTUMBLERLEVELS) {
        std::free(Position);
        Position = nullptr;
        QDThrow(QDERR_INVALID_PARAMETER);
    }
    CopyTaken(Position, position);
}

QDVFPosition::~QDVFPosition()
{
    std::free(Position);
}

QDVFPosition& QDVFPosition::operator=(const QDVFPosition& other)
{
    // Self-assignment returns early, since memcpy must not be given the same block as source and
    // target.
    if (this == &other)
        return *this;
    if (!other.Position) {
        std::free(Position);
        Position = nullptr;
        return *this;
    }
    // An existing record is reused, so pointers got earlier from GetCollectionPosition stay valid
    // over an assignment between two filled positions.
    if (!Position)
        Position = NewPosition();
    std::memcpy(Position, other.Position, sizeof *Position);
    return *this;
}

// Null leaves the object without a record, and the methods that go through Need then throw
// QDERR_NO_BODY until a new position is assigned.
QDVFPosition& QDVFPosition::operator=(const COLLECTIONPOSITION* position)
{
    if (!position) {
        std::free(Position);
        Position = nullptr;
        return *this;
    }
    // Checked before anything is allocated or copied, so a refused record leaves this position as
    // it was.
    if (position->Level >= MAXTUMBLERLEVELS)
        QDThrow(QDERR_INVALID_PARAMETER);
    if (!Position)
        Position = NewPosition();
    CopyTaken(Position, position);
    return *this;
}

// The common guard of the methods below: they get a record that is not null, or QDERR_NO_BODY is
// thrown.
COLLECTIONPOSITION* QDVFPosition::Need() const
{
    if (!Position)
        QDThrow(QDERR_NO_BODY);
    return Position;
}

void QDVFPosition::Reset()
{
    SetDefault(Need());
}

// Gives -1, 0 or 1 in outline order: ordinals are compared as numbers from the top level down, and
// a parent comes before its descendants. So 1.2 is before 1.10, and 2 is before 2.1. MinLevel and
// MaxLevel play no part.
int QDVFPosition::Compare(const COLLECTIONPOSITION* other) const
{
    const COLLECTIONPOSITION* self = Need();
    if (!other)
        QDThrow(QDERR_NULL_POINTER);
    // Level is used as an index into Ordinal below, so a damaged record must stop here and not
    // lead to a read past the array.
    if (self->Level >= MAXTUMBLERLEVELS || other->Level >= MAXTUMBLERLEVELS)
        QDThrow(QDERR_CORRUPT);
    // Level is zero-based and a record holds Level + 1 ordinals, hence the loop up to and
    // including n. For 2 against 2.1, n is 0 and the first ordinals are equal, so the levels
    // decide.
    DWORD n = self->Level < other->Level ? self->Level : other->Level;
    for (DWORD i = 0; i <= n; ++i)
        if (self->Ordinal[i] != other->Ordinal[i])
            return self->Ordinal[i] < other->Ordinal[i] ? -1 : 1;
    if (self->Level == other->Level)
        return 0;
    return self->Level < other->Level ? -1 : 1;
}

int QDVFPosition::operator==(const COLLECTIONPOSITION* other) const
{
    return Compare(other) == 0;
}

// An operand without a record throws QDERR_NO_BODY, even when both sides have none; two empty
// positions do not compare equal.
int QDVFPosition::operator==(const QDVFPosition& other) const
{
    return Compare(other.Need()) == 0;
}

int QDVFPosition::operator<(const QDVFPosition& other) const
{
    return Compare(other.Need()) < 0;
}

int QDVFPosition::operator>(const QDVFPosition& other) const
{
    return Compare(other.Need()) > 0;
}

DWORD QDVFPosition::GetDocLevel() const
{
    // Level counts from 0, so 2.3.1 has Level 2 and gives 3.
    return (DWORD)Need()->Level + 1;
}

// Joins the ordinals from the top level down: 2, 3, 1 with the separator "." become "2.3.1". A
// separator without a buffer counts as empty and gives "231".
QDString QDVFPosition::GetDocNumber(const QDString& separator) const
{
    const COLLECTIONPOSITION* p = Need();
    if (p->Level >= MAXTUMBLERLEVELS)
        QDThrow(QDERR_CORRUPT);
    // The buffer is tested first because a std::string must not be built from a null pointer.
    std::string sep = separator.GetBuf() ? std::string(separator.GetBuf(), separator.GetBufLength()) : "";
    std::string text = std::to_string(p->Ordinal[0]);
    for (DWORD i = 1; i <= p->Level; ++i)
        text += sep + std::to_string(p->Ordinal[i]);
    return QDString(text.c_str());
}

/* ---- The navigator handle ---- */

QDVFNavigator::QDVFNavigator() : LastIndex(0), ClosedErrorCode(QDERR_NO_BODY) {}

// Both handles now work on one body, but Current and LastIndex are copied by value, so each goes
// on from the same place independently.
QDVFNavigator::QDVFNavigator(const QDVFNavigator& other)
    : QDHandle<QDVFNavigatorBody>(other), LastIndex(other.LastIndex), Current(other.Current),
      ClosedErrorCode(other.ClosedErrorCode)
{
}

QDVFNavigator& QDVFNavigator::operator=(const QDVFNavigator& other)
{
    if (this != &other) {
        QDHandle<QDVFNavigatorBody>::operator=(other);
        LastIndex = other.LastIndex;
        Current = other.Current;
        ClosedErrorCode = other.ClosedErrorCode;
    }
    return *this;
}

// A newly attached body starts at its own start position, which for a subtree is the first child
// and not "1". LastIndex 0 belongs with that place. Without a body, the default position stands
// in.
QDVFNavigator& QDVFNavigator::operator=(QDVFNavigatorBody* newBody)
{
    QDHandle<QDVFNavigatorBody>::operator=(newBody);
    if (newBody)
        Current = newBody->GetStartPosition();
    else
        Current = QDVFPosition();
    LastIndex = 0;
    ClosedErrorCode = QDERR_NO_BODY;
    return *this;
}

QDVFNavigator::~QDVFNavigator() = default;

// Closes the shared body itself, so other handles on it find it closed too. This handle keeps the
// closed body attached, and without a body the call succeeds and does nothing.
QDRESULT QDVFNavigator::Close()
{
    if (!body())
        return 0;
    Current = QDVFPosition();
    LastIndex = 0;
    return body()->Close();
}

QDRESULT QDVFNavigator::Goto(QDNAVIGATION move, QDVFEntry* entry)
{
    return ForwardResultUnless(NavigatorStatus(), [&](QDVFNavigatorBody* nav) {
        QDRESULT status = nav->Goto(move, &Current, entry);
        // LastIndex tells operator[] which index Current stands for, and 0 makes it count from the
        // start again. After nav[5], a move to the next entry puts Current on index 6; with
        // LastIndex still 5, nav[6] would step once more and return index 7.
        if (status == 0)
            LastIndex = 0;
        return status;
    });
}

QDRESULT QDVFNavigator::GetEntry(QDVFEntry* entry)
{
    return ForwardResultUnless(NavigatorStatus(), [&](QDVFNavigatorBody* nav) {
        QDRESULT status = nav->GetEntry(&Current, entry, 0);
        if (status == 0)
            LastIndex = 0;
        return status;
    });
}

QDRESULT QDVFNavigator::GetEntry(QDVFEntry* entry, const QDVFPosition& position)
{
    return ForwardResultUnless(NavigatorStatus(), [&](QDVFNavigatorBody* nav) {
        QDRESULT status = nav->GetEntry(&position, entry, 0);
        if (status == 0) {
            // Current takes the new position only after the body has read an entry there, so a
            // refused position does not become this handle's place.
            Current = position;
            LastIndex = 0;
        }
        return status;
    });
}

QDRESULT QDVFNavigator::SetPosition(const QDVFPosition& position)
{
    return ForwardResultUnless(NavigatorStatus(), [&](QDVFNavigatorBody* nav) {
        // The body checks the range and, except for full-text hits, that an entry really stands at
        // the position, before this handle adopts it.
        QDRESULT status = nav->ValidatePosition(&position);
        if (status == 0) {
            Current = position;
            LastIndex = 0;
        }
        return status;
    });
}

QDRESULT QDVFNavigator::ResetPosition()
{
    return ForwardResultUnless(NavigatorStatus(), [&](QDVFNavigatorBody* nav) {
        Current = nav->GetStartPosition();
        LastIndex = 0;
        return (QDRESULT)0;
    });
}

QDRESULT QDVFNavigator::GetPosition(QDVFPosition* position) const
{
    return ForwardResultUnless(NavigatorStatus(), [&](QDVFNavigatorBody* nav) {
        if (!position)
            return QDReport(QDERR_NULL_POINTER);
        *position = Current;
        COLLECTIONPOSITION* p = position->GetCollectionPosition();
        // A full-text place with ordinal 0 is given out as 1, since hits are numbered from 1. This
        // changes the caller's copy, not Current. IsOpen must be asked before GetEntryCount, which
        // throws on a closed body.
        if (p && nav->IsFTSearch() && p->Level == 0 && p->Ordinal[0] == 0 && nav->IsOpen() &&
            nav->GetEntryCount() > 0)
            p->Ordinal[0] = 1;
        return (QDRESULT)0;
    });
}

// The collection is refreshed for all handles on the body, but only this handle goes back to the
// start; the others keep their places.
QDRESULT QDVFNavigator::Refresh()
{
    return ForwardResultUnless(NavigatorStatus(), [&](QDVFNavigatorBody* nav) {
        QDRESULT status = nav->Refresh();
        if (status == 0) {
            Current = nav->GetStartPosition();
            LastIndex = 0;
        }
        return status;
    });
}

int QDVFNavigator::IsFTSearch() const
{
    return ForwardValueUnless(NavigatorStatus(), [](QDVFNavigatorBody* nav) {
        // Closing clears the body's flags, so without this test a closed navigator would answer 0,
        // as if it were open and not a full-text search.
        if (!nav->IsOpen())
            QDThrow(nav->GetClosedErrorCode());
        return nav->IsFTSearch() ? 1 : 0;
    });
}

int QDVFNavigator::IsCategorized() const
{
    return ForwardValueUnless(NavigatorStatus(), [](QDVFNavigatorBody* nav) {
        if (!nav->IsOpen())
            QDThrow(nav->GetClosedErrorCode());
        return nav->IsCategorized() ? 1 : 0;
    });
}

QDRESULT QDVFNavigator::GetViewFolder(QDViewFolder* view) const
{
    return ForwardResultUnless(NavigatorStatus(), [&](QDVFNavigatorBody* nav) { return nav->GetViewFolder(view); });
}

/* A status like every other: the navigator without a body reports its closed error code. */
QDRESULT QDVFNavigator::GetIDTable(IDTABLEHANDLE* table) const
{
    return ForwardResultUnless(NavigatorStatus(), [&](QDVFNavigatorBody* nav) { return nav->GetIDTable(table); });
}

DWORD QDVFNavigator::GetEntryCount() const
{
    return ForwardValueUnless(NavigatorStatus(), [](QDVFNavigatorBody* nav) { return nav->GetEntryCount(); });
}

QDDatabase QDVFNavigator::GetEntryDatabase() const
{
    return ForwardValueUnless(NavigatorStatus(), [](QDVFNavigatorBody* nav) {
        QDDatabase db;
        db = nav->GetEntryDatabaseBody();
        return db;
    });
}

// The index is zero-based, and failure is thrown because the return value is the entry. Current
// and LastIndex are passed as a pair, so a loop over rising indexes costs one step per entry
// instead of counting from the start each time.
QDVFEntry QDVFNavigator::operator[](DWORD index)
{
    return ForwardValueUnless(NavigatorStatus(), [&](QDVFNavigatorBody* nav) {
        QDVFEntry entry;
        QDRESULT status;
        // The body can return a status or throw one. Both have to end at the reset of LastIndex
        // below, since Current may already have moved and no longer matches the old index.
        try {
            status = nav->GetEntry(index, LastIndex, &Current, &entry);
        } catch (QDRESULT thrown) {
            status = thrown;
        }
        if (status) {
            LastIndex = 0;
            QDThrow(status);
        }
        LastIndex = index;
        return entry;
    });
}

// The match goes into Current, so a successful lookup also moves this handle. The optional result
// receives a separate navigator over the matches.
QDRESULT QDVFNavigator::Find(const QDVFFindKeys* keys, const QDVFFindOptions* options, QDVFEntry* entry,
                             DWORD* count, QDVFNavigator* result)
{
    return ForwardResultUnless(NavigatorStatus(), [&](QDVFNavigatorBody* nav) {
        QDRESULT status = nav->Find(keys, options, entry, &Current, count, result);
        if (status == 0)
            LastIndex = 0;
        return status;
    });
}

QDRESULT QDVFNavigator::Find(const QDVFFindKeys& keys, const QDVFFindOptions& options, QDVFEntry* entry,
                             DWORD* count, QDVFNavigator* result)
{
    return Find(&keys, &options, entry, count, result);
}

QDRESULT QDVFNavigator::Find(const QDVFFindKeys& keys, QDVFEntry* entry, DWORD* count, QDVFNavigator* result)
{
    // Null options make the body use QDVFFindOptions::kDefault.
    return Find(&keys, nullptr, entry, count, result);
}

/* The typed lookups build their one key before anything else. */
#define QDVF_TYPED_FIND(KeyType)                                                                                  \
    QDRESULT QDVFNavigator::Find(const KeyType& key, const QDVFFindOptions& options, QDVFEntry* entry,          \
                                 DWORD* count, QDVFNavigator* result)                                           \
    {                                                                                                           \
        QDVFFindKeys keys;                                                                                      \
        if (QDRESULT status = keys.Append(key))                                                                 \
            return status;                                                                                      \
        return Find(&keys, &options, entry, count, result);                                                     \
    }                                                                                                           \
    QDRESULT QDVFNavigator::Find(const KeyType& key, QDVFEntry* entry, DWORD* count, QDVFNavigator* result)     \
    {                                                                                                           \
        QDVFFindKeys keys;                                                                                      \
        if (QDRESULT status = keys.Append(key))                                                                 \
            return status;                                                                                      \
        return Find(&keys, nullptr, entry, count, result);                                                      \
    }
// Each of these lines makes two overloads, with and without options. If the key cannot be
// appended, its status is returned before the navigator is looked at, so the place stays as it
// was.
QDVF_TYPED_FIND(double)
QDVF_TYPED_FIND(QDDatetime)
QDVF_TYPED_FIND(QDString)
#undef QDVF_TYPED_FIND

QDRESULT QDVFNavigator::DeleteEntries(const QDVFPosition& position, int deleteDescendants) const
{
    // Neither Current nor LastIndex is touched by the deletions, which is why they can be const
    // although they change the database.
    return ForwardResultUnless(NavigatorStatus(), [&](QDVFNavigatorBody* nav) { return nav->DeleteEntries(&position, deleteDescendants); });
}

QDRESULT QDVFNavigator::DeleteEntries(QDVFEntry* entry, int deleteDescendants) const
{
    return ForwardResultUnless(NavigatorStatus(), [&](QDVFNavigatorBody* nav) { return nav->DeleteEntries(entry, deleteDescendants); });
}

QDRESULT QDVFNavigator::DeleteAllEntries() const
{
    return ForwardResultUnless(NavigatorStatus(), [&](QDVFNavigatorBody* nav) { return nav->DeleteAllEntries(); });
}
