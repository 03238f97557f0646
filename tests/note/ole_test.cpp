/*
 * ole_test.cpp: OLE object information items: reading "$OLEOBJINFO" values, writing them back
 * byte for byte through save and reopen, unique user types, the note's OLE operations and
 * malformed values, which leave their notes openable.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "notefixture.h"
#include "olevalue.h"
#include "qditemar.h"
#include "qdoleobj.h"

using qdtest::Thrown;

namespace {

using Strings = qdtest::OLEStrings;

// Values are written and read back through the engine's own calls, with the library under test in
// between, so an error in its reading cannot hide a matching error in its writing.
class OLEObjectTest : public qdtest::NoteTest {
protected:
    /* A record with every carried field set to a distinct pattern. */
    static CDOLEOBJ_INFO Record()
    {
        // Zeroing the record leaves its string lengths at 0, to be filled in by Value or by a
        // malformed case.
        CDOLEOBJ_INFO r{};
        r.Signature = SIG_CDOLEOBJ_INFO;
        for (int i = 0; i < 16; ++i)
            r.ClassID[i] = (BYTE)(0xA0 + i);
        r.Format = 0x1234;
        // GetOLEClipboardFormat reads this back as 3, so the high byte shows that only the low one
        // is reported.
        r.ClipboardFormat = 0x0103;
        // Bits 0, 2 and 31 are set. The top bit belongs to none of the flag accessors tested here
        // and must survive their changes.
        r.Flags = 0x80000005;
        r.SecondFormat = 0x5678;
        // Nonzero reserved fields show whether an operation keeps them, as a save does, or clears
        // them, as CopyOleObjectBody does.
        r.Reserved1 = 1, r.Reserved2 = 2, r.Reserved3 = 3, r.Reserved4 = 0x01020304;
        return r;
    }

    static std::string Value(CDOLEOBJ_INFO r, const Strings& s, bool setLengths = true)
    {
        // Malformed cases pass false for setLengths so that the wrong lengths they put in the
        // record stay there.
        return qdtest::OLEInfoBytes(r, s, setLengths);
    }

    /* A note stored by the engine with raw "$OLEOBJINFO" items, then opened through the library. */
    QDNote NoteWith(const std::vector<std::string>& values)
    {
        NOTEHANDLE handle = 0;
        EXPECT_EQ(0, PcNoteCreate(Handle(), &handle));
        WORD cls = NOTE_CLASS_DOCUMENT;
        EXPECT_EQ(0, PcNoteInfoSet(handle, NOTE_CLASS, &cls));
        for (const std::string& v : values)
            Append(handle, QDOLEOBJECT_ITEM_NAME, TYPE_COMPOSITE, v);
        // An item of another type, which HandlesCheckTheirBodies uses to show that it cannot be
        // bound.
        Append(handle, "Plain", TYPE_TEXT, "text");
        // The note is stored and its handle closed before the library opens it by ID, so the
        // library has to build its items from stored data.
        QDNote note(Db(), qdtest::SaveAndClose(handle));
        EXPECT_EQ(note.Open(), 0u);
        return note;
    }

    /* The stored values (after their type words) of every "$OLEOBJINFO" item, as the engine keeps them. */
    std::vector<std::string> StoredValues(DWORD id)
    {
        // An unopened note gives an empty vector, which the size checks in the tests report.
        std::vector<std::string> out;
        NOTEHANDLE note = 0;
        if (PcNoteOpen(Handle(), id, 0, &note))
            return out;
        BLOCKID item{}, value{};
        WORD type = 0;
        DWORD length = 0;
        const char* name = QDOLEOBJECT_ITEM_NAME;
        STATUS status = PcItemInfo(note, name, (WORD)std::strlen(name), &item, &type, &value, &length);
        while (status == NOERROR) {
            const char* base = static_cast<const char*>(PcMemLock(value.pool)) + value.offset;
            // Skips the two-byte type word, so the result compares directly with Value().
            out.emplace_back(base + 2, length - 2);
            PcMemUnlock(value.pool);
            // The block just found is where the search goes on from, and the same variable
            // receives the next one. Any status but NOERROR ends the loop.
            status = PcItemInfoNext(note, item, name, (WORD)std::strlen(name), &item, &type, &value, &length);
        }
        PcNoteClose(note);
        return out;
    }

    // A failed lookup is recorded and a null handle returned, on which the next accessor throws
    // QDERR_NO_BODY.
    QDOLEObject Get(QDNote& note, const char* name)
    {
        QDOLEObject object;
        EXPECT_EQ(note.GetNoteBody()->GetOLEObject(QDString(name), &object), 0u) << name;
        return object;
    }
};

TEST_F(OLEObjectTest, ReadsTheRecordAndTheFourStrings)
{
    QDNote note = NoteWith({Value(Record(), {"ext1", "Pic", "Body", "ftidx"})});
    EXPECT_TRUE(note.HasOLEObjects());
    QDOLEObject object = Get(note, "ext1");
    QDOLEObjectBody* body = object.GetOLEObjectBody();
    EXPECT_STREQ(body->GetClassName(), "QDOLEObjectBody");
    EXPECT_EQ(Text(object.GetAttachmentName()), "ext1");
    EXPECT_EQ(Text(object.GetOLEUserType()), "Pic");
    EXPECT_EQ(Text(object.GetFieldName()), "Body");
    EXPECT_EQ(Text(body->GetFullTextIndexObjectName()), "ftidx");
    // The stored word is 0x0103.
    EXPECT_EQ(object.GetOLEClipboardFormat(), 3);
    // True because the field name "Body" is not empty.
    EXPECT_TRUE(object.IsInRichText());
    EXPECT_EQ(body->GetOleObjectFlags(), 0x80000005u);
    EXPECT_TRUE(object.GetScriptedFlag());
    // The flags 0x80000005 have bits 0x01 and 0x04 set but not 0x02.
    EXPECT_FALSE(object.GetRunReadOnlyFlag());
    EXPECT_TRUE(object.GetIsOLEControlFlag());
    QDOLEGUID id{};
    ASSERT_EQ(object.GetOLEClassID(&id), 0u);
    // The length of 16 is given, so the comparison covers the whole ID and would not stop at a
    // zero byte.
    EXPECT_EQ(std::string((char*)id.Data, 16), std::string((char*)Record().ClassID, 16));
    // Reading must not mark the item for saving.
    EXPECT_FALSE(object.IsDirty());
}

TEST_F(OLEObjectTest, ClassIdAndIndexNameChangesAreSavedWithTheNote)
{
    QDNote note = NoteWith({Value(Record(), {"ext1", "Pic", "", "ftidx"})});
    QDOLEObject object = Get(note, "ext1");
    QDOLEGUID id{};
    for (int i = 0; i < 16; ++i)
        id.Data[i] = (BYTE)(0xA0 + i);
    ASSERT_EQ(object.SetOLEClassID(&id), 0u);
    // Setting the ID marks the object dirty even when the bytes equal those already in the record.
    EXPECT_TRUE(object.IsDirty());
    // The new name is one byte longer than the old, so the value has to be rebuilt with a new
    // length.
    ASSERT_EQ(object.GetOLEObjectBody()->SetFullTextIndexObjectName(QDString("index2")), 0u);
    QDNote again = SaveAndReopen(note);

    QDOLEObject read = Get(again, "ext1");
    QDOLEGUID back{};
    ASSERT_EQ(read.GetOLEClassID(&back), 0u);
    EXPECT_EQ(std::string((char*)back.Data, 16), std::string((char*)id.Data, 16));
    EXPECT_EQ(Text(read.GetOLEObjectBody()->GetFullTextIndexObjectName()), "index2");
    EXPECT_EQ(Text(read.GetOLEUserType()), "Pic") << "the other strings keep their places";
    // The missing body is reported before the null argument is looked at.
    EXPECT_EQ(Thrown([] { return QDOLEObject().SetOLEClassID(nullptr); }), QDERR_NO_BODY);
}

// Attachment and index name must be the same in before and after, because the test changes only
// the other two strings.
struct RoundTrip {
    const char* name;
    Strings before, after;  // the user type and field name are changed through the handle
};

// Adds the parameter to the fixture, so NoteWith, Get and StoredValues are available to each case.
class OLERoundTrip : public OLEObjectTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(OLERoundTrip, SavedValuesReadBackByteForByte)
{
    const RoundTrip& c = GetParam();
    QDNote note = NoteWith({Value(Record(), c.before)});
    // The attachment name is the key for finding the object, both here and after reopening.
    QDOLEObject object = Get(note, c.before.attachment.c_str());
    ASSERT_EQ(object.SetOLEUserType(QDString(c.after.usertype.c_str())), 0u);
    ASSERT_EQ(object.SetFieldName(QDString(c.after.field.c_str())), 0u);
    // The record still tells the stored state until the save.
    EXPECT_EQ(object.IsInRichText(), !c.before.field.empty());
    EXPECT_TRUE(object.IsDirty());
    // Taken before the note is reopened, so that StoredValues reads the same note through the
    // engine.
    DWORD id = note.GetNoteBody()->GetNoteID();
    QDNote again = SaveAndReopen(note);

    std::vector<std::string> stored = StoredValues(id);
    ASSERT_EQ(stored.size(), 1u);
    // Built from an untouched Record(), so each field the test did not change, the reserved ones
    // included, must come back as it was.
    std::string expected = Value(Record(), c.after);
    EXPECT_EQ(stored[0], expected);
    // The index name is left out of the sum because it is empty in each case.
    size_t strings = c.after.attachment.size() + c.after.usertype.size() + c.after.field.size();
    // Rounds up to an even size. For "abc" and "Pict" that is (48 + 7 + 1) & ~1 = 56, one pad
    // byte; for "ab", "Sheet" and "Fld" it is (48 + 10 + 1) & ~1 = 58, no pad.
    EXPECT_EQ(stored[0].size(), (ODSLength(ODS_CDOLEOBJ_INFO) + strings + 1) & ~size_t(1));

    QDOLEObject read = Get(again, c.after.attachment.c_str());
    EXPECT_EQ(Text(read.GetOLEUserType()), c.after.usertype);
    EXPECT_EQ(Text(read.GetFieldName()), c.after.field);
    EXPECT_EQ(read.IsInRichText(), !c.after.field.empty());
    EXPECT_EQ(read.GetOLEClipboardFormat(), 3);
    // Saved again unchanged, the value stays exactly as it is.
    DWORD again_id = again.GetNoteBody()->GetNoteID();
    // Guards against a save that adds another pad byte or a new suffix to the user type each time.
    QDNote third = SaveAndReopen(again);
    EXPECT_EQ(StoredValues(again_id)[0], expected);
}

// The strings grow from 7 to 10 bytes, shrink from 11 to 7 and grow from 3 to 10, so values are
// rewritten both longer and shorter, with a field name added or removed. The last argument names
// each test after its case; gtest needs such names to be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Values, OLERoundTrip,
    ::testing::Values(RoundTrip{"OddGetsPadByte", {"ext", "Word", "", ""}, {"ext", "Pic", "Body", ""}},
                      RoundTrip{"Strings3400", {"abc", "Pict", "Body", ""}, {"abc", "Pict", "", ""}},
                      RoundTrip{"EvenHasNoPad", {"ab", "X", "", ""}, {"ab", "Sheet", "Fld", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OLEObjectTest, ThreeAndFourByteStringsGetOnePadByte)
{
    QDNote note = NoteWith({Value(Record(), {"abc", "Pict", "", ""})});
    QDOLEObject object = Get(note, "abc");
    // A small change is enough to have the value written by the library instead of kept as the
    // engine stored it.
    ASSERT_EQ(object.SetScriptedFlag(0), 0u);
    DWORD id = note.GetNoteBody()->GetNoteID();
    QDNote again = SaveAndReopen(note);
    std::string stored = StoredValues(id).at(0);
    // A record of 48 bytes, 3 + 4 bytes of strings and one pad byte.
    ASSERT_EQ(stored.size(), 48u + 7 + 1);
    EXPECT_EQ(stored.back(), '\0');
    // Put together from the low byte and the high byte; the length counts the pad byte, so it is
    // 56 and not 55.
    EXPECT_EQ(stored[2] | stored[3] << 8, 48 + 7 + 1);  // the record length word
    EXPECT_FALSE(Get(again, "abc").GetScriptedFlag());
    // Only bit 0x01 has gone from 0x80000005; the top bit is still there.
    EXPECT_EQ(Get(again, "abc").GetOLEObjectBody()->GetOleObjectFlags(), 0x80000004u);
}

TEST_F(OLEObjectTest, FirstSaveMakesTheUserTypeUnique)
{
    // In the first case both "Picture" and "Picture0" are taken, so the suffix counts on to 1. In
    // the last nothing clashes and the name stays.
    struct Case {
        std::vector<const char*> others;
        const char* mine;
        const char* saved;
    } cases[] = {
        {{"Picture", "Picture0"}, "Picture", "Picture1"},
        {{"Picture0"}, "Picture0", "Picture00"},  // a digit at the end is suffixed, never incremented
        {{"Sheet"}, "Picture", "Picture"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> values;
        int n = 0;
        for (const char* other : c.others)
            values.push_back(Value(Record(), {"o" + std::to_string(n++), other, "", ""}));
        // Stored under a user type of its own; the clash arises only when the new one is set
        // below.
        values.push_back(Value(Record(), {"mine", "Word", "", ""}));
        QDNote note = NoteWith(values);
        QDOLEObject mine = Get(note, "mine");
        ASSERT_EQ(mine.SetOLEUserType(QDString(c.mine)), 0u);
        QDNote again = SaveAndReopen(note);
        EXPECT_EQ(Text(Get(again, "mine").GetOLEUserType()), c.saved) << c.mine;
        // The objects already there keep their names; only the changed one gives way.
        for (size_t i = 0; i < c.others.size(); ++i)
            EXPECT_EQ(Text(Get(again, ("o" + std::to_string(i)).c_str()).GetOLEUserType()), c.others[i]);
    }
}

TEST_F(OLEObjectTest, CopyTakesTheSourceForAnotherFieldAndAttachment)
{
    QDNote note = NoteWith({Value(Record(), {"src", "Picture", "", "ix"}), Value(Record(), {"dst", "Other", "", ""})});
    // The handles returned by Get end with their statements, so these plain pointers depend on the
    // note staying open.
    QDOLEObjectBody* source = Get(note, "src").GetOLEObjectBody();
    QDOLEObjectBody* target = Get(note, "dst").GetOLEObjectBody();
    ASSERT_EQ(target->CopyOleObjectBody(source, QDString("Body"), QDString("copy")), 0u);
    // "Picture" belongs to the source in the same note, so the copy gets its suffix at once,
    // without waiting for a save.
    EXPECT_EQ(Text(target->GetOLEUserType()), "Picture0");
    EXPECT_EQ(Text(target->GetAttachmentName()), "copy");
    EXPECT_EQ(Text(target->GetFullTextIndexObjectName()), "ix");
    // The copy updates the record right away, unlike SetFieldName, after which IsInRichText keeps
    // its old answer until the save.
    EXPECT_TRUE(target->IsInRichText());
    const CDOLEOBJ_INFO& r = target->GetRecord();
    // The OR is zero only if all four reserved fields are; the source had 1, 2, 3 and 0x01020304.
    EXPECT_EQ(r.Reserved1 | r.Reserved2 | r.Reserved3 | r.Reserved4, 0u);
    EXPECT_EQ(r.Format, 0x1234);
    EXPECT_EQ(r.SecondFormat, 0x5678);
    DWORD id = note.GetNoteBody()->GetNoteID();
    QDNote again = SaveAndReopen(note);
    CDOLEOBJ_INFO expected = Record();
    // The one difference from the source's record, apart from the string lengths that Value fills
    // in.
    expected.Reserved1 = expected.Reserved2 = expected.Reserved3 = 0, expected.Reserved4 = 0;
    std::vector<std::string> stored = StoredValues(id);
    ASSERT_EQ(stored.size(), 2u);
    // Index 1 is the second item appended, the former "dst", rewritten in its place.
    EXPECT_EQ(stored[1], Value(expected, {"copy", "Picture0", "Body", "ix"}));
    EXPECT_EQ(Text(Get(again, "copy").GetOLEUserType()), "Picture0");
}

TEST_F(OLEObjectTest, FlagsTouchOnlyTheirBits)
{
    QDNote note = NoteWith({Value(Record(), {"a", "T", "", ""})});
    QDOLEObject object = Get(note, "a");
    QDOLEObjectBody* body = object.GetOLEObjectBody();
    // The first argument chooses between clearing and setting the bits of the mask; this clears
    // them all.
    ASSERT_EQ(body->SetOneFlag(0, 0xFFFFFFFF), 0u);
    // A mask can hold several bits: 0x0C is 0x04 and 0x08, the control and fit-to-window flags.
    ASSERT_EQ(body->SetOneFlag(1, 0x0C), 0u);
    EXPECT_TRUE(object.GetFitToWindowFlag());
    EXPECT_TRUE(object.GetIsOLEControlFlag());
    using Set = QDRESULT (QDOLEObject::*)(int);
    using Get_ = BOOL (QDOLEObject::*)() const;
    // Member function pointers let one loop check each setter and getter against its bit.
    struct Flag {
        Set set;
        Get_ get;
        DWORD bit;
    } flags[] = {
        {&QDOLEObject::SetScriptedFlag, &QDOLEObject::GetScriptedFlag, 0x01},
        {&QDOLEObject::SetRunReadOnlyFlag, &QDOLEObject::GetRunReadOnlyFlag, 0x02},
        {&QDOLEObject::SetIsOLEControlFlag, &QDOLEObject::GetIsOLEControlFlag, 0x04},
        {&QDOLEObject::SetFitToWindowFlag, &QDOLEObject::GetFitToWindowFlag, 0x08},
        {&QDOLEObject::SetFitBelowFieldsFlag, &QDOLEObject::GetFitBelowFieldsFlag, 0x10},
        {&QDOLEObject::SetUpdateFromDocumentFlag, &QDOLEObject::GetUpdateFromDocumentFlag, 0x20},
        {&QDOLEObject::SetIncludeRichTextFlag, &QDOLEObject::GetIncludeRichTextFlag, 0x40},
    };
    for (const Flag& f : flags) {
        // Starting from no bits, the setter must leave exactly its own one.
        ASSERT_EQ(body->SetOneFlag(0, 0xFFFFFFFF), 0u);
        ASSERT_EQ((object.*f.set)(1), 0u);
        EXPECT_EQ(body->GetOleObjectFlags(), f.bit);
        EXPECT_TRUE((object.*f.get)());
        // Starting from all bits, a setter that cleared a neighbour would show. For 0x08 the
        // result must be 0xFFFFFFF7.
        ASSERT_EQ(body->SetOneFlag(1, 0xFFFFFFFF), 0u);
        ASSERT_EQ((object.*f.set)(0), 0u);
        EXPECT_EQ(body->GetOleObjectFlags(), ~f.bit);
        EXPECT_FALSE((object.*f.get)());
    }
}

TEST_F(OLEObjectTest, NoteFindsListsAndDeletesByWholeName)
{
    QDNote note = NoteWith({Value(Record(), {"one", "A", "", ""}), Value(Record(), {"two", "B", "", ""})});
    QDNoteBody* body = note.GetNoteBody();
    QDOLEObjectArray all;
    ASSERT_EQ(body->GetOLEObjects(&all), 0u);
    ASSERT_EQ(all.GetCount(), 2u);
    // The array follows the order in which the items were appended.
    EXPECT_EQ(Text(all[1].GetAttachmentName()), "two");
    QDOLEObject found;
    // No directory part is stripped from the name before it is compared.
    EXPECT_EQ(body->GetOLEObject(QDString("dir/two"), &found), QDERR_NOT_FOUND);
    EXPECT_EQ(body->GetOLEObject(QDString(""), &found), QDERR_NULL_STRING);
    EXPECT_EQ(body->GetOLEObject(QDString("two"), nullptr), QDERR_NULL_POINTER);
    // A beginning of a name does not match. This lookup reports failure by a null pointer, not by
    // a status.
    EXPECT_EQ(body->FindOLEObject(QDString("tw")), nullptr);

    QDOLEObject held = Get(note, "one");
    ASSERT_EQ(body->DeleteOLEObject(QDString("one"), 1), 0u);
    EXPECT_EQ(body->FindOLEObject(QDString("one")), nullptr);
    // The handle still reaches its body after the deletion, and the body knows that it was
    // deleted.
    EXPECT_TRUE(held.GetOLEObjectBody()->IsDeleted());
    // Deleting the same name twice is an error, not a silent success.
    EXPECT_EQ(body->DeleteOLEObject(QDString("one"), 0), QDERR_NOT_FOUND);
    QDOLEObject empty;
    // A handle without a body and a null pointer to a handle are told apart by their errors.
    EXPECT_EQ(body->DeleteOLEObject(&empty, 0), QDERR_UNINITIALIZED_ARGUMENT);
    EXPECT_EQ(body->DeleteOLEObject((QDOLEObject*)nullptr, 0), QDERR_NULL_POINTER);

    QDNote again = SaveAndReopen(note);
    QDNoteBody* reopened = again.GetNoteBody();
    // The deletion must hold in the stored note, not just in the lists in memory.
    EXPECT_EQ(reopened->FindOLEObject(QDString("one")), nullptr);
    ASSERT_EQ(reopened->DeleteOLEObject(QDString("two"), 0), 0u);
    QDOLEObjectArray none;
    // Finding no objects is a warning with an empty array, while asking for one missing name is an
    // error.
    EXPECT_EQ(reopened->GetOLEObjects(&none), QDWARN_NOT_FOUND);
    EXPECT_EQ(none.GetCount(), 0u);
    EXPECT_FALSE(again.HasOLEObjects());

    QDOLEObject out;
    EXPECT_EQ(reopened->CreateOLEObject(held, QDString("f"), QDString("a"), &out), QDERR_WRONG_SITUATION);
    EXPECT_EQ(reopened->CreateOLEObject(QDString("p"), QDOLEGUID{}, QDOLECLIPBOARDFORMAT_NONE, QDString("u"),
                                        QDString("f"), 0, QDString("a"), &out),
              QDERR_WRONG_SITUATION);
    // The refused calls leave the output handle unbound.
    EXPECT_TRUE(out.IsNull());
    // Declared late because it lasts to the end of the test: the checks above expect returned
    // errors, the one below a thrown one.
    QDThrowAllErrorsScope throwing;
    EXPECT_EQ(Thrown([&] { return reopened->CreateOLEObject(held, QDString(), QDString(), nullptr); }),
              QDERR_WRONG_SITUATION);
}

TEST_F(OLEObjectTest, TheNoteHandleForwardsEveryOLEOperation)
{
    QDNote note = NoteWith({Value(Record(), {"one", "A", "Body", ""}), Value(Record(), {"two", "B", "", ""})});
    EXPECT_TRUE(note.HasOLEObject(QDString("one")));
    EXPECT_FALSE(note.HasOLEObject(QDString("dir/one"))) << "OLE names are compared whole";
    // HasOLEObject has no status to return, so a missing name is thrown even outside a throwing
    // scope.
    EXPECT_EQ(Thrown([&] { note.HasOLEObject(QDString()); }), QDERR_NULL_STRING);
    QDOLEObjectArray all;
    ASSERT_EQ(note.GetOLEObjects(&all), 0u);
    EXPECT_EQ(all.GetCount(), 2u);
    QDOLEObject one;
    ASSERT_EQ(note.GetOLEObject(QDString("one"), &one), 0u);
    EXPECT_EQ(Text(one.GetFieldName()), "Body");

    // Extracting by name falls back to the OLE objects, whose data is not written out this way.
    EXPECT_EQ(note.Detach(QDString("one"), QDString("/tmp/unused")), QDERR_WRONG_SITUATION);
    // Found neither as an attachment nor as an OLE object.
    EXPECT_EQ(note.Detach(QDString("three"), QDString("/tmp/unused")), QDERR_NOT_FOUND);
    {
        // The inner block ends the throwing scope before the calls below, which expect returned
        // errors.
        QDThrowAllErrorsScope throwing;
        EXPECT_EQ(Thrown([&] { return note.Detach(QDString("one"), QDString("/tmp/unused")); }), QDERR_NOT_FOUND)
            << "the attachment lookup throws before an OLE object is tried";
    }

    QDOLEObject out;
    EXPECT_EQ(note.CreateOLEObject(one, QDString("f"), QDString("a"), &out), QDERR_WRONG_SITUATION);
    EXPECT_EQ(note.CreateOLEObject(QDString("p"), QDOLEGUID{}, QDOLECLIPBOARDFORMAT_NONE, QDString("u"), QDString("f"),
                                   0, QDString("a"), &out),
              QDERR_WRONG_SITUATION);
    // Deleting through the handle has the same effect as deleting by name: the object can no
    // longer be found.
    ASSERT_EQ(note.DeleteOLEObject(&one, 0), 0u);
    EXPECT_FALSE(note.HasOLEObject(QDString("one")));
    ASSERT_EQ(note.DeleteOLEObject(QDString("two"), 0), 0u);
    EXPECT_FALSE(note.HasOLEObjects());
    EXPECT_EQ(note.GetOLEObjects(&all), QDWARN_NOT_FOUND);

    // Unbound, a handle reports 0xC000001E; bound without a body, 0xC000003B.
    ASSERT_EQ(note.Save(), 0u);
    DWORD id = note.GetNoteID();
    ASSERT_EQ(note.Close(), 0u);
    QDNote unbound;
    // Made from a valid ID but not opened, which is a different state from the note with no
    // binding at all.
    QDNote closed(Db(), id);
    // The entries capture the note's outputs by reference and take the note as a parameter, so
    // each call can run on both notes.
    const struct {
        const char* what;
        std::function<QDRESULT(QDNote&)> call;
    } calls[] = {
        {"GetOLEObjects", [&](QDNote& n) { return n.GetOLEObjects(&all); }},
        {"GetOLEObject", [&](QDNote& n) { return n.GetOLEObject(QDString("one"), &out); }},
        {"DeleteOLEObject(name)", [&](QDNote& n) { return n.DeleteOLEObject(QDString("one"), 0); }},
        {"DeleteOLEObject(handle)", [&](QDNote& n) { return n.DeleteOLEObject(&out, 0); }},
        {"CreateOLEObject(copy)", [&](QDNote& n) { return n.CreateOLEObject(out, QDString(), QDString(), nullptr); }},
        {"CreateOLEObject(file)",
         [&](QDNote& n) {
             return n.CreateOLEObject(QDString("p"), QDOLEGUID{}, QDOLECLIPBOARDFORMAT_NONE, QDString(), QDString(), 0,
                                      QDString(), nullptr);
         }},
    };
    for (const auto& c : calls) {
        // The note's state is checked before the arguments: DeleteOLEObject gets a null handle
        // here, yet the answer is about the note.
        EXPECT_EQ(c.call(unbound), QDERR_NO_BODY) << c.what;
        EXPECT_EQ(c.call(closed), QDERR_NOTE_NOT_OPEN) << c.what;
        // Placed after the two checks of returned errors and ended with each pass, so the next
        // pass starts without it.
        QDThrowAllErrorsScope throwing;
        EXPECT_EQ(Thrown([&] { c.call(closed); }), QDERR_NOTE_NOT_OPEN) << c.what;
    }
    EXPECT_EQ(Thrown([&] { unbound.HasOLEObject(QDString("one")); }), QDERR_NO_BODY);
    // Thrown with no throwing scope active, since the BOOL result cannot carry the error.
    EXPECT_EQ(Thrown([&] { closed.HasOLEObject(QDString("one")); }), QDERR_NOTE_NOT_OPEN);
}

TEST_F(OLEObjectTest, HandlesCheckTheirBodies)
{
    QDOLEObject empty;
    EXPECT_TRUE(empty.IsNull());
    EXPECT_EQ(Thrown([&] { empty.GetAttachmentName(); }), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { return empty.SetScriptedFlag(1); }), QDERR_NO_BODY);

    QDNote note = NoteWith({Value(Record(), {"a", "T", "", ""})});
    QDItem plain;
    ASSERT_EQ(note.GetItem(QDString("Plain"), &plain), 0u);
    // The item type is checked when a handle is bound, not at its first use.
    EXPECT_EQ(Thrown([&] { QDOLEObject bad(plain); }), QDERR_INCORRECT_ITEM_TYPE_SPECIFIED);
    QDItem item;
    // Found by its item name as an ordinary QDItem, and then bound to the OLE handle, which takes
    // it because the body is of the right kind.
    ASSERT_EQ(note.GetItem(QDString(QDOLEOBJECT_ITEM_NAME), &item), 0u);
    QDOLEObject object(item);
    EXPECT_EQ(Text(object.GetAttachmentName()), "a");
    // Assignment makes the same type check as construction.
    EXPECT_EQ(Thrown([&] { object = plain; }), QDERR_INCORRECT_ITEM_TYPE_SPECIFIED);

    void* out = nullptr;
    // Reaching the object's data is refused even for a bound handle with a valid output pointer.
    EXPECT_EQ(object.GetOLEIStorage(0, &out), QDERR_WRONG_SITUATION);
    EXPECT_EQ(object.GetOLEILockBytes(&out), QDERR_WRONG_SITUATION);
    EXPECT_EQ(object.Detach(QDString("/tmp/x")), QDERR_WRONG_SITUATION);
    EXPECT_EQ(object.GetOLEObjectBody()->CopyIStorage(nullptr), QDERR_WRONG_SITUATION);
    EXPECT_EQ(object.GetOLEObjectBody()->GetExtendableFile(nullptr), QDERR_NOT_IMPLEMENTED);
    // The same refusal becomes an exception for the rest of the test.
    QDThrowAllErrorsScope throwing;
    EXPECT_EQ(Thrown([&] { return object.GetOLEILockBytes(&out); }), QDERR_WRONG_SITUATION);
}

TEST_F(OLEObjectTest, MalformedValuesKeepTheirNotesOpenable)
{
    CDOLEOBJ_INFO unsigned_ = Record();
    unsigned_.Signature = 0x1234;
    CDOLEOBJ_INFO overlong = Record();
    // The sum is chosen to overflow: 3 + 0xFFFF is 65538, which wraps to 2 in 16 bits and would
    // then seem to fit.
    overlong.AttachmentNameLength = 3, overlong.UserTypeLength = 0xFFFF;
    CDOLEOBJ_INFO justover = Record();
    // The lengths add up to 5, the smallest excess over the 4 bytes that are there.
    justover.AttachmentNameLength = 4, justover.UserTypeLength = 1;  // 4 bytes of strings are stored
    struct Case {
        const char* name;
        std::string value;
    } cases[] = {
        {"too short", std::string(20, '\x01')},
        {"record only half there", Value(Record(), {}).substr(0, 30)},
        {"wrong signature", Value(unsigned_, {"abcd", "", "", ""}, false)},
        {"lengths past the end", Value(overlong, {"abc", "", "", ""}, false)},
        {"one byte past the end", Value(justover, {"abcd", "", "", ""}, false)},
    };
    for (const Case& c : cases) {
        // A good object follows each bad one, to show that one malformed item does not hide the
        // others.
        QDNote note = NoteWith({c.value, Value(Record(), {"good", "T", "", ""})});
        DWORD id = note.GetNoteBody()->GetNoteID();
        QDNote again = SaveAndReopen(note);
        ASSERT_TRUE(again.IsOpen()) << c.name;
        QDOLEObjectArray objects;
        ASSERT_EQ(again.GetNoteBody()->GetOLEObjects(&objects), 0u) << c.name;
        // The malformed item is left out without an error.
        ASSERT_EQ(objects.GetCount(), 1u) << c.name;
        EXPECT_EQ(Text(objects[0].GetAttachmentName()), "good");
        // The malformed item is kept as it is, in a plain body.
        std::vector<std::string> stored = StoredValues(id);
        ASSERT_EQ(stored.size(), 2u);
        // The save must neither repair nor pad the bytes, not even in the value of 20 bytes.
        EXPECT_EQ(stored[0], c.value) << c.name;
        QDItem first;
        ASSERT_EQ(again.GetItem(QDString(QDOLEOBJECT_ITEM_NAME), &first), 0u);
        // A lookup by name gives the first of the two items, the malformed one, which has the
        // general body class.
        EXPECT_EQ(first.GetItemBody()->GetClassID(), QDCLASSID_QDITEMBODY) << c.name;
    }
}

TEST_F(OLEObjectTest, BodyRefusesLengthsPastTheValue)
{
    CDOLEOBJ_INFO overlong = Record();
    // The user type claims 200 bytes, far more than the value holds.
    overlong.UserTypeLength = 200;
    QDNote note = NoteWith({Value(overlong, {"abc", "", "", ""}, false)});
    QDNoteBody* body = note.GetNoteBody();
    QDItem item;
    ASSERT_EQ(note.GetItem(QDString(QDOLEOBJECT_ITEM_NAME), &item), 0u);
    QDItemBody* plain = item.GetItemBody();
    // The library has already fallen back to a plain body on opening, which gives the test the
    // block IDs to build an OLE body by hand.
    ASSERT_EQ(plain->GetClassID(), QDCLASSID_QDITEMBODY);
    BLOCKID value = plain->GetValueBlockID();
    EXPECT_EQ(Thrown([&] {
                  QDOLEObjectBody made(body, plain->GetItemBlockID(), TYPE_COMPOSITE, 0, value,
                                       plain->GetValueSize());
              }),
              QDERR_CORRUPT);
    // The value is the same, but a wrong item type gives a different error, so the type is checked
    // before the lengths.
    EXPECT_EQ(Thrown([&] {
                  QDOLEObjectBody made(body, plain->GetItemBlockID(), TYPE_TEXT, 0, value, plain->GetValueSize());
              }),
              QDERR_ASSERTION_FAILED);
}

}  // namespace
