/*
 * Exercises the plain and the key-sorted object list: adding, walking, removing and emptying. An
 * object records the element that ties it to its list, so it can be in one list at a time, and
 * removal clears that link. Removing hands the object back to the caller, while deleting or
 * emptying disposes of it, except that a body still referenced elsewhere survives. The counters
 * passed to CountingBody and PlainObject show which objects were closed or destroyed, and
 * CountingHandle supplies the outside references.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "framework.h"

using qdtest::CountingBody;
using qdtest::CountingHandle;
using qdtest::PlainObject;
using qdtest::ThrowingBody;
using qdtest::Thrown;

namespace {

// Collects the keys in list order by walking from GetFirst until GetNext gives null, checking that
// each object can be asked for its key.
std::vector<DWORD> Keys(const QDSortedObjectList& list)
{
    std::vector<DWORD> keys;
    for (QDPellumClass* o = list.GetFirst(); o; o = list.GetNext(o)) {
        DWORD key = 0;
        EXPECT_EQ(list.GetKey(o, &key), 0u);
        keys.push_back(key);
    }
    return keys;
}

}  // namespace

TEST(ObjectListTest, AddChecksInOrder)
{
    QDObjectList list, other;
    PlainObject onStack;
    PlainObject* a = new PlainObject;
    EXPECT_EQ(list.AddObject(nullptr), QDERR_NULL_POINTER);
    EXPECT_EQ(list.AddObject(&onStack), QDERR_NOT_ON_HEAP);
    EXPECT_EQ(list.AddObject(a), 0u);
    EXPECT_EQ(list.AddObject(a), QDERR_ALREADY_IN_LIST);
    // Membership is recorded on the object, not looked up per list, so a second list refuses it
    // with the same status. Removing it through the wrong list fails as well and leaves both
    // counts as they were.
    EXPECT_EQ(other.AddObject(a), QDERR_ALREADY_IN_LIST);
    EXPECT_EQ(other.RemoveObject(a), QDERR_NOT_IN_LIST);
    EXPECT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(other.GetCount(), 0u);
    {
        qdtest::ThrowAllErrors on;
        EXPECT_EQ(Thrown([&] { return other.RemoveObject(a); }), QDERR_NOT_IN_LIST);
    }
}

TEST(ObjectListTest, WalksAndRemoves)
{
    QDObjectList list;
    PlainObject* a = new PlainObject;
    PlainObject* b = new PlainObject;
    PlainObject* c = new PlainObject;
    for (PlainObject* o : {a, b, c})
        ASSERT_EQ(list.AddObject(o), 0u);
    // A null starting point means the outside of the list: GetNext(nullptr) gives the first object
    // and GetPrevious(nullptr) the last.
    EXPECT_EQ(list.GetNext(nullptr), a);
    EXPECT_EQ(list.GetNext(a), b);
    EXPECT_EQ(list.GetNext(c), nullptr);
    EXPECT_EQ(list.GetPrevious(nullptr), c);
    EXPECT_EQ(list.GetPrevious(a), nullptr);
    EXPECT_EQ(list.RemoveObject(b), 0u);
    EXPECT_EQ(list.GetNext(a), c);
    // RemoveObject only unlinks. The object lives on with no element and belongs to the caller
    // again, hence the delete that follows.
    EXPECT_EQ(b->GetElement(), nullptr);
    delete b;
    int destroyed = 0;
    PlainObject* d = new PlainObject(&destroyed);
    ASSERT_EQ(list.AddObject(d), 0u);
    // Unlike RemoveObject this also destroys the object, so d must not be used afterwards. The
    // count of 2 below is a and c.
    EXPECT_EQ(list.DeleteObject(d), 0u);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(list.GetCount(), 2u);
}

TEST(ObjectListTest, ObjectDestroyedBehindTheListsBack)
{
    QDObjectList list;
    PlainObject* a = new PlainObject;
    PlainObject* b = new PlainObject;
    ASSERT_EQ(list.AddObject(a), 0u);
    ASSERT_EQ(list.AddObject(b), 0u);
    // Deleting the object directly empties its element but leaves it in the list. The count
    // therefore stays at 2, and GetLast and GetNext(a) return null although an element is there,
    // so a null from them does not prove that the list has ended.
    delete b;
    EXPECT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.GetLast(), nullptr);
    EXPECT_EQ(list.GetNext(a), nullptr);
    list.DeleteAllObjects();  // frees the empty element without touching any object
    EXPECT_EQ(list.GetCount(), 0u);
}

TEST(ObjectListTest, EmptyingAtOnceDisposesOfEveryObjectAsOneByOneDoes)
{
    // Either way: a body still held is closed and stays, one held by nobody is destroyed, a plain
    // object is destroyed, and an element whose object went behind the list's back is freed.
    for (bool atOnce : {false, true}) {
        QDObjectList list;
        int closes = 0, destroyed = 0, plainGone = 0;
        auto* held = new CountingBody(&closes, &destroyed);
        // A new body starts with no references. This one raises held to 1, which is what separates
        // it from free when the list is emptied.
        held->AddReference();
        auto* free = new CountingBody(&closes, &destroyed);
        auto* gone = new PlainObject;
        for (QDPellumClass* o : {static_cast<QDPellumClass*>(held), static_cast<QDPellumClass*>(free),
                                 static_cast<QDPellumClass*>(new PlainObject(&plainGone)),
                                 static_cast<QDPellumClass*>(gone)})
            ASSERT_EQ(list.AddObject(o), 0u);
        // Its element stays behind without an object, so emptying has to cope with a null in the
        // middle of its work.
        delete gone;
        if (atOnce)
            list.DeleteAllDetachedObjects();
        else
            list.DeleteAllObjects();
        EXPECT_EQ(list.GetCount(), 0u) << atOnce;
        EXPECT_EQ(list.GetFirst(), nullptr) << atOnce;
        // Only held is closed and only free is destroyed, so each counter shared by the two bodies
        // ends at 1, whichever way the list was emptied.
        EXPECT_EQ(closes, 1) << atOnce;
        EXPECT_EQ(destroyed, 1) << atOnce;
        EXPECT_EQ(plainGone, 1) << atOnce;
        EXPECT_EQ(held->GetElement(), nullptr) << atOnce;
        EXPECT_EQ(list.AddObject(held), 0u) << atOnce;  // free to join a list again
        // held must leave the list before its last reference is dropped, as the release on the
        // next line destroys it.
        ASSERT_EQ(list.RemoveObject(held), 0u);
        QDBody::ReleaseReference(held);
    }
}

TEST(ObjectListTest, ElementsOfOneThreadMayGoOnAnother)
{
    // A thread keeps the elements it frees for the lists it fills next; elements made on one
    // thread and freed on another, and the sorted kind beside the plain one, all come and go.
    std::vector<QDObjectList*> lists;
    std::thread maker([&] {
        for (int i = 0; i < 4; ++i) {
            auto* list = new QDObjectList;
            for (int j = 0; j < 100; ++j)
                ASSERT_EQ(list->AddObject(new PlainObject), 0u);
            lists.push_back(list);
        }
    });
    // Joining first makes the filled vector visible to this thread, so no lock is needed around
    // lists.
    maker.join();
    ASSERT_EQ(lists.size(), 4u);
    QDSortedObjectList sorted;
    for (QDObjectList* list : lists) {
        // Moves half of each list's 100 objects into the sorted list. The keys rise from 0 to 49,
        // so each one goes in at the end.
        for (int j = 0; j < 50; ++j) {
            QDPellumClass* first = list->GetFirst();
            ASSERT_EQ(list->RemoveObject(first), 0u);
            ASSERT_EQ(sorted.AddObject(first, (DWORD)j), 0u);
        }
        // The 50 objects left in the list, and their elements, are freed on a thread that made
        // none of them. The join keeps this in step with the checks below.
        std::thread([list] { delete list; }).join();
        EXPECT_EQ(sorted.GetCount(), 50u);
        // Emptied on each round, so the next list again ends at a count of 50.
        sorted.DeleteAllObjects();
    }
}

TEST(ObjectListTest, DeleteAllClosesHeldBodiesAndDestroysTheRest)
{
    int closes = 0, destroyedHeld = 0, destroyedFree = 0, destroyedPlain = 0;
    // Declared outside the inner block so that it outlives the list, whose destructor does the
    // emptying under test.
    CountingHandle held;
    {
        QDObjectList list;
        CountingBody* body = new CountingBody(&closes, &destroyedHeld);
        held = body;
        ASSERT_EQ(list.AddObject(body), 0u);
        ASSERT_EQ(list.AddObject(new CountingBody(nullptr, &destroyedFree)), 0u);
        ASSERT_EQ(list.AddObject(new PlainObject(&destroyedPlain)), 0u);
    }
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(destroyedHeld, 0);
    EXPECT_EQ(destroyedFree, 1);
    EXPECT_EQ(destroyedPlain, 1);
    // The body outlives its list, so its link to the element must be gone before the last
    // reference is released.
    EXPECT_EQ(held.get()->GetElement(), nullptr);
    held = nullptr;
    EXPECT_EQ(destroyedHeld, 1);
}

/* A held body whose close throws keeps no reference of the walk's, and the rest of the list is still
 * closed or destroyed before the failure comes out. */
TEST(ObjectListTest, DeleteAllEmptiesTheListPastACloseThatThrows)
{
    int olderCloses = 0, freeDestroyed = 0, throwerCloses = 0, throwerDestroyed = 0;
    CountingHandle older(new CountingBody(&olderCloses));
    CountingHandle thrower(new ThrowingBody(QDERR_INVALID_PARAMETER, &throwerCloses, &throwerDestroyed));
    QDObjectList list;
    ASSERT_EQ(list.AddObject(older.get()), 0u);
    ASSERT_EQ(list.AddObject(new CountingBody(nullptr, &freeDestroyed)), 0u);
    ASSERT_EQ(list.AddObject(thrower.get()), 0u);  // last: met first
    EXPECT_EQ(Thrown([&] { list.DeleteAllObjects(); }), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(throwerCloses, 1);
    // Only the handle's reference is left. If emptying had kept one of its own because of the
    // exception, clearing the handle below would not destroy the body.
    EXPECT_EQ(thrower.get()->RefCount, 1u);
    EXPECT_EQ(olderCloses, 1);
    EXPECT_EQ(freeDestroyed, 1);
    thrower = nullptr;
    EXPECT_EQ(throwerDestroyed, 1);
}

TEST(ObjectListTest, DeleteObjectLeavesHeldBodiesOpen)
{
    int closes = 0, destroyed = 0;
    QDObjectList list;
    CountingHandle held(new CountingBody(&closes, &destroyed));
    ASSERT_EQ(list.AddObject(held.get()), 0u);
    // Deleting a single object differs from emptying the list here: a body that is still held is
    // not closed, merely let go.
    EXPECT_EQ(list.DeleteObject(held.get()), 0u);
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(destroyed, 0);
}

TEST(SortedListTest, KeepsKeyOrder)
{
    QDSortedObjectList list;
    std::vector<PlainObject*> objects;
    for (int i = 0; i < 5; ++i)
        objects.push_back(new PlainObject);
    // The form without a key is refused, and the object stays free, so it can be added with a key
    // on the next line.
    EXPECT_EQ(list.AddObject(objects[0]), QDERR_SORT_KEY_REQUIRED);
    EXPECT_EQ(0u, list.AddObject(objects[0], 5));
    EXPECT_EQ(0u, list.AddObject(objects[1], 5));
    EXPECT_EQ(0u, list.AddObject(objects[2], 3));
    // Keys added as 5, 5, 3 come out as 3, 5, 5.
    EXPECT_EQ(Keys(list), (std::vector<DWORD>{3, 5, 5}));
    EXPECT_EQ(list.FindObject(5), objects[0]);  // the first 5 is the one added first
    EXPECT_EQ(0u, list.AddObject(objects[3], 4));
    // An equal key goes behind those already there, which makes objects[4] the last of the three
    // 5s, while the 4 went in before all of them.
    EXPECT_EQ(0u, list.AddObject(objects[4], 5));
    EXPECT_EQ(Keys(list), (std::vector<DWORD>{3, 4, 5, 5, 5}));
    EXPECT_EQ(list.GetLast(), objects[4]);
    EXPECT_EQ(list.GetFirst(), objects[2]);
    EXPECT_EQ(list.GetMaxKey(), 5u);
    // Looks past both ends: 9 is above the largest key and 1 below the smallest.
    EXPECT_EQ(list.FindObject(9), nullptr);
    EXPECT_EQ(list.FindObject(1), nullptr);
}

TEST(SortedListTest, SetKeyKeepsTheOrder)
{
    QDSortedObjectList list;
    PlainObject* a = new PlainObject;
    PlainObject* b = new PlainObject;
    PlainObject* c = new PlainObject;
    EXPECT_EQ(list.AddObject(a, 10), 0u);
    EXPECT_EQ(list.AddObject(b, 20), 0u);
    EXPECT_EQ(list.AddObject(c, 30), 0u);
    // A key may move only as far as its neighbours allow, as the object is not moved in the list.
    // Between 10 and 30, b can take 25, but 31 would pass c and 9 would pass a.
    EXPECT_EQ(list.SetKey(b, 25), 0u);
    EXPECT_EQ(list.SetKey(b, 31), QDERR_OUT_OF_RANGE);
    EXPECT_EQ(list.SetKey(b, 9), QDERR_OUT_OF_RANGE);
    // The first object has no lower neighbour, so its key may go down to 0.
    EXPECT_EQ(list.SetKey(a, 0), 0u);
    DWORD key = 0;
    EXPECT_EQ(list.GetKey(b, &key), 0u);
    // Still 25: the two refused changes left the key alone.
    EXPECT_EQ(key, 25u);
    EXPECT_EQ(list.GetKey(b, nullptr), QDERR_NULL_POINTER);
}

TEST(SortedListTest, RemovalByKey)
{
    QDSortedObjectList list;
    int destroyed = 0;
    PlainObject* a = new PlainObject(&destroyed);
    PlainObject* b = new PlainObject;
    EXPECT_EQ(0u, list.AddObject(a, 1));
    EXPECT_EQ(0u, list.AddObject(b, 2));
    {
        qdtest::ThrowAllErrors on;  // a missing key is a warning: never thrown
        // An unsigned argument selects removal by key rather than by object pointer.
        EXPECT_EQ(list.RemoveObject(7u), QDWARN_NOT_FOUND);
        EXPECT_EQ(list.DeleteObject(7u), QDWARN_NOT_FOUND);
    }
    EXPECT_EQ(list.DeleteObject(1u), 0u);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(list.RemoveObject(2u), 0u);
    EXPECT_EQ(list.GetCount(), 0u);
    // Removal by key gives b back undestroyed, whereas deletion by key has already destroyed a.
    delete b;
}
