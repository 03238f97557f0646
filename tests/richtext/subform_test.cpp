/*
 * subform_test.cpp: subform references in rich text of real notes: stored ones (named and
 * computed, with the empty runs beside them) read and written back unchanged, new ones inserted
 * into a form and found by name or alias after a reload, the subform design note opened from a
 * reference, and references deleted by element and by name.
 */
#include <functional>

#include "qddb.h"
#include "qdrtapplt.h"
#include "qdrtattach.h"
#include "qdrtgrph.h"
#include "qdrtole.h"
#include "qdrtsbf.h"
#include "qdsession.h"
#include "childcase.h"
#include "parentfield.h"
#include "rtedit.h"

namespace qdtest {
namespace {

/* A subform reference's begin record as stored: the name (or formula code) as data. */
std::string Reference(const std::string& data, unsigned flags = 0)
{
    // The fixed part is 12 bytes: three 16-bit words, the 32-bit flags and the data length. The
    // second word is the length of the whole record, the last one that of the data alone.
    // Named("A") has the data "A" plus its zero byte, so the words say 14 and 2.
    return Le16(0xFFAD) + Le16(12 + (unsigned)data.size()) + Le16(14) + Le32(flags) + Le16((unsigned)data.size()) + data;
}
// The terminating zero is part of the data and counted in both lengths: "Address|Addr" gives 13
// bytes of data and a record length of 25. The flags stay 0, which tells these stored references
// from the ones Made describes.
std::string Named(const std::string& name) { return Reference(name + '\0'); }
/* The begin record of a named reference as the library makes it: flags 9. */
std::string Made(const std::string& name) { return Reference(name + '\0', 9); }
// Formula code is binary and gets no terminating zero; its length word alone says where it ends.
// The flag 0x10 marks the reference as computed, so the data is not read as a name.
std::string Computed(const std::string& code) { return Reference(code, 0x10); }
// A short record of two bytes, the second being its whole length. It closes the innermost
// reference that is still open.
std::string End() { return std::string{char(0xAE), char(2)}; }
// Takes the record out of the object in memory, without a save, from offset 0 and for the full
// RecordSize. The buffer may be longer than the length word inside the record says, so callers
// that build their expected bytes by hand compare a prefix.
std::string RecordOf(const QDRTObjectBody* body)
{
    std::string bytes(body->RecordSize(), '\0');
    EXPECT_EQ(body->Read((DWORD)bytes.size(), bytes.data(), 0), 0u);
    return bytes;
}

// The tests run in a fixed rhythm: save the subforms a test needs, load one note with hand-built
// records, change it through the library, then compare Shape (the tree) and Rewritten (the stored
// bytes). LoadNote must come before the helpers that look at the tree or the item. The inherited
// constructors let a derived fixture pass other settings.
class SubformTest : public RichTextEditTest {
protected:
    using RichTextEditTest::RichTextEditTest;
    /* Saves a design or document note of the class whose "Body" holds the records, and opens it. */
    void LoadNote(WORD cls, const Records& records, const char* title = nullptr, const char* flags = nullptr)
    {
        // The note is built through the C interface, so the records reach the database exactly as
        // given and the library meets them for the first time when it reads. An ASSERT that fails
        // here leaves this helper, not the calling test.
        NOTEHANDLE handle = 0;
        ASSERT_EQ(0, PcNoteCreate(Handle(), &handle));
        ASSERT_EQ(0, PcNoteInfoSet(handle, NOTE_CLASS, &cls));
        if (title) {
            ASSERT_EQ(0, PcItemSetText(handle, "$TITLE", title, 0xFFFF));
        }
        // With NOTE_CLASS_FORM the flags decide what kind of design note it is: "U" makes the note
        // a subform, and without the item it is a form.
        if (flags) {
            ASSERT_EQ(0, PcItemSetText(handle, "$Flags", flags, 0xFFFF));
        }
        Append(handle, "Body", TYPE_COMPOSITE, records.bytes);
        // The ID is kept in the fixture because Rewritten reads the stored values of this note by
        // it; Reopen then binds the handles to the saved note.
        id = SaveAndClose(handle);
        Reopen();
    }
    /* A saved subform design note of the title (aliases after "|"). */
    QDSubform SavedSubform(const char* title)
    {
        // A function that returns a value cannot use ASSERT, so a failure is recorded here and the
        // handle is returned as it stands.
        QDSubform subform;
        EXPECT_EQ(db.CreateSubform(QDString(title), &subform), 0u);
        EXPECT_EQ(subform.Save(), 0u);
        return subform;
    }
    /* A saved subform of the title whose "$Body" holds the records, opened. */
    QDSubform SubformWithBody(const char* title, const Records& records)
    {
        // The library makes and saves the design note first; its body is then replaced through the
        // C interface, and the subform is fetched again by title. The ID has to be read before the
        // handle is emptied.
        QDSubform made = SavedSubform(title);
        const NOTEID subformID = made.GetNoteID();
        // Lets go of this handle before the note is opened a second time below, so that the object
        // does not go on with the old body.
        made = QDSubform();
        NOTEHANDLE handle = 0;
        EXPECT_EQ(0, PcNoteOpen(Handle(), subformID, 0, &handle));
        // A field can be stored as several items of one name, so items are deleted until the call
        // reports that there is none left. The 5 is the length of "$Body".
        while (PcItemDelete(handle, "$Body", 5) == 0) {
        }
        Append(handle, "$Body", TYPE_COMPOSITE, records.bytes);
        SaveAndClose(handle);
        QDSubform opened;
        EXPECT_EQ(db.GetDatabaseBody()->GetSubform(QDString(title), &opened), 0u);
        // The lookup may hand out the note open or closed; it is opened here if need be, since
        // inserting a reference copies the content of the body.
        if (!opened.GetNoteBody() || !opened.GetNoteBody()->IsOpen()) {
            EXPECT_EQ(opened.Open(), 0u);
        }
        return opened;
    }
    /* Writes the whole tree again, saves, and answers the stored records. */
    std::string Rewritten()
    {
        // Marking the tree as changed makes the save build the records from the objects. Without
        // it a comparison with the input could pass on bytes that were never written anew.
        EXPECT_EQ(Top()->SetDirty(1), 0u);
        SaveAndReload();
        std::string all;
        // A long field is split over several items; joined in their order they give the record
        // stream that the tests compare.
        for (const std::string& value : StoredValues(id, "Body"))
            all += value;
        return all;
    }
    /* The top level in short, as Describe, with a reference shown as S (named) or C (computed)
     * and "<" / ">" for the run it holds before / after it. */
    std::string Shape() const
    {
        // Walks the children of the top container and does not descend, so whatever lies between
        // the begin and end of a reference stays invisible. The stored sequence paragraph
        // reference, "a", empty run, named reference, empty run, "b" reads "r [a] <S> [b]": the
        // empty runs show up as the angle brackets, not as "[]".
        std::string out;
        QDRTObject child;
        Top()->GetFirstChild(&child);
        while (!child.IsNull()) {
            const QDRTObjectBody* b = child.GetRTObjectBody();
            if (!out.empty())
                out += ' ';
            // QDRTTYPE_SUBFORM_REFERENCE covers both kinds, so it is asked first; QDRTTYPE_SUBFORM
            // then holds for a named reference and not for a computed one.
            if (b->IsType(QDRTTYPE_SUBFORM_REFERENCE)) {
                auto* reference = static_cast<const QDRTSubformBody*>(b);
                out += std::string(reference->HasTextBefore() ? "<" : "") + (b->IsType(QDRTTYPE_SUBFORM) ? "S" : "C") +
                       (reference->HasTextAfter() ? ">" : "");
            } else if (b->IsType(QDRTTYPE_STYLIZED_TEXT)) {
                out += "[" + RunText(b) + "]";
            } else if (b->IsType(QDRTTYPE_NEW_PARAGRAPH)) {
                out += "|";
            } else if (b->IsType(QDRTTYPE_PAB_REFERENCE)) {
                out += "r";
            } else {
                out += "o";
            }
            // b is borrowed from child, so the sibling is fetched into a handle of its own before
            // child moves on.
            QDRTObject next;
            b->GetNextSibling(&next);
            child = next;
        }
        return out;
    }
    /* The n-th reference of either kind in document order. */
    QDRTObject ReferenceAt(int n) const
    {
        // n counts from 0, over named and computed references together. With fewer than n + 1
        // references the walk ends in a nonzero status and the answer is a null object, so a
        // caller that uses the body must know that the reference exists.
        QDRTObject found;
        QDRESULT status = Top()->FindFirst(QDRTTYPE_SUBFORM_REFERENCE, found);
        for (; status == 0 && n > 0; --n) {
            QDRTObject next;
            status = Top()->FindNext(found, QDRTTYPE_SUBFORM_REFERENCE, next);
            found = next;
        }
        return status == 0 ? found : QDRTObject();
    }
    std::vector<std::string> ListedSubforms()
    {
        std::vector<std::string> names;
        QDText list;
        // A form without the item answers an empty list, the same as one whose list has no
        // entries.
        if (note.GetNoteBody()->HasItem(QDString("$SubForms")) &&
            note.GetNoteBody()->GetItem(QDString("$SubForms"), &list) == 0)
            for (DWORD i = 0; i < list.GetCount(); ++i)
                names.push_back(QDString(list[i]).GetBuf());
        return names;
    }
};

// An empty run directly beside a reference belongs to that reference once read, and is written
// again with it. The test checks that this loses no run, moves none, and does not mark the tree as
// changed.
TEST_F(SubformTest, StoredReferencesKeepTheirRunsAndWriteBackByteForByte)
{
    struct Case {
        const char* name;
        Records records;
        const char* shape;
    };
    // Between two references the first empty run goes to the reference before it and the second to
    // the one after it, hence "S> <S". In the nested case B opens before A is closed: A keeps the
    // run in front of it, the run after B's end lies inside A, and B itself is not shown because
    // it is no child of the top container.
    const Case cases[] = {
        {"named, empty runs on both sides",
         Records().Raw(RefRecord(1)).Text("a").Text("").Raw(Named("Address|Addr")).Raw(End()).Text("").Text("b"),
         "r [a] <S> [b]"},
        {"computed, empty runs on both sides",
         Records().Raw(RefRecord(1)).Text("").Raw(Computed("code")).Raw(End()).Text("").Paragraph().Raw(RefRecord(1)),
         "r <C> | r"},
        {"a run with text beside it stays in the container",
         Records().Raw(RefRecord(1)).Text("x").Raw(Named("A")).Raw(End()).Text("y"), "r [x] S [y]"},
        {"two references with two empty runs between them",
         Records().Raw(RefRecord(1)).Raw(Named("A")).Raw(End()).Text("").Text("").Raw(Named("B")).Raw(End()),
         "r S> <S"},
        {"an empty run inside the bracket stays inside",
         Records().Raw(RefRecord(1)).Raw(Named("A")).Text("").Raw(End()).Text("z"), "r S [z]"},
        {"a reference opened inside another leaves the outer one its run",
         Records().Raw(RefRecord(1)).Text("").Raw(Named("A")).Raw(Named("B")).Raw(End()).Text("").Raw(End()),
         "r <S"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadNote(NOTE_CLASS_FORM, c.records, "Main");
        EXPECT_EQ(Shape(), c.shape);
        EXPECT_FALSE(Top()->IsDirty()) << "taking the runs is part of reading, no change";
        // Rewritten also reloads the note, so the Shape that follows describes the tree read from
        // the newly written bytes.
        EXPECT_EQ(Rewritten(), c.records.bytes);
        EXPECT_EQ(Shape(), c.shape) << "read back alike";
    }
}

// The subform is saved before the form is loaded, because inserting a reference looks for its
// design note in the database.
TEST_F(SubformTest, CreatedReferencesSaveReloadAndAreFoundByNameOrAlias)
{
    QDSubform address = SavedSubform("Address|Addr");
    LoadNote(NOTE_CLASS_FORM, Records().Raw(RefRecord(1)).Text("a"), "Main");
    QDRTSubform inserted;
    // A null cursor puts the reference at the end of the rich text, as the shape "r [a] <S> <C>"
    // below shows.
    ASSERT_EQ(body->InsertSubform(address, nullptr, &inserted), 0u);
    EXPECT_STREQ(inserted.GetName().GetBuf(), "Address|Addr");
    QDFormula formula{QDString("\"Addr\"")};
    QDRTComputedSubform computed;
    ASSERT_EQ(body->CreateRTComputedSubform(formula, nullptr, &computed), 0u);
    EXPECT_FALSE(computed.IsNull());
    // Just the named reference enters "$SubForms", with its aliases. The computed one adds
    // nothing, since its subform is known only when the formula runs.
    EXPECT_EQ(ListedSubforms(), (std::vector<std::string>{"Address|Addr"})) << "the form lists what it shows";
    SaveAndReload();
    EXPECT_EQ(Shape(), "r [a] <S> <C>");
    EXPECT_EQ(ListedSubforms(), (std::vector<std::string>{"Address|Addr"}));

    // Names are compared whole: "Addr" matches the alias, "Add" does not match as a beginning of
    // it. From a wanted name with several parts the first one that is not empty counts, so
    // "Addr|Other" finds the reference and "Other|Addr" does not. A text of nothing but spaces and
    // delimiters has no such part and is an invalid parameter, which differs from the empty
    // string.
    struct Case {
        const char* name;
        QDRESULT status;
    } cases[] = {
        {"Address", 0},
        {"Addr", 0},
        {" Addr ", 0},               // spaces around the wanted name do not count
        {"Addr|Other", 0},           // a name given with aliases is looked up by its first
        {"|Addr", 0},                // a name that begins with a delimiter: what follows it
        {"Other|Addr", QDWARN_NOT_FOUND},
        {"Add", QDWARN_NOT_FOUND},
        {"\"Addr\"", QDWARN_NOT_FOUND},  // a computed reference is never found
        {"", QDERR_NULL_STRING},
        {" | ; ", QDERR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The handle starts out bound to a reference, so that being emptied by a failed search can
        // be told from being left alone.
        QDRTSubform found(inserted);
        EXPECT_EQ(body->GetRTSubform(QDString(c.name), &found), c.status);
        // For the two error statuses the test makes no statement about the handle.
        if (c.status == 0 || c.status == QDWARN_NOT_FOUND) {
            EXPECT_EQ(found.IsNull(), c.status != 0) << "bound when found, emptied otherwise";
        }
        if (c.status == 0) {
            // Compares the object itself, not its name: the search must hand out the one in the
            // tree and no copy.
            EXPECT_EQ(found.GetRTObjectBody(), ReferenceAt(0).GetRTObjectBody());
        }
    }
    {
        // With this scope errors are thrown as exceptions, so a plain return shows that "not
        // found" counts as a warning. The null out-handle is allowed here; the search then only
        // reports whether there is a match.
        QDThrowAllErrorsScope loud;
        EXPECT_EQ(body->GetRTSubform(QDString("Other"), nullptr), QDWARN_NOT_FOUND) << "a warning, never thrown";
    }
}

/* The host's text in a single-byte character set: names outside ASCII differ in their bytes
 * between the host and the stored records. */
class Latin1SubformTest : public SubformTest {
protected:
    // The setting reaches the base through the constructors SubformTest inherits, so the tests of
    // this class run with another host character set while the helpers stay the same.
    Latin1SubformTest() : SubformTest({{"NativeCharset", "ISO-8859-1"}}) {}
};

TEST_F(Latin1SubformTest, ANameOutsideAsciiIsReadAsTheHostGaveItAndFoundByIt)
{
    // The hex escape ends at the "s", which is no hex digit. The host's single byte E9 becomes the
    // two UTF-8 bytes C3 A9 in the record, so a search that compared raw bytes would miss the
    // name.
    const char* name = "Adr\xE9sse";  // Latin-1 bytes, as the host hands them over
    QDSubform subform = SavedSubform(name);
    LoadNote(NOTE_CLASS_FORM, Records().Raw(RefRecord(1)).Text("a"), "Main");
    QDRTSubform made;
    ASSERT_EQ(top.InsertSubform(subform, nullptr, &made), 0u);
    EXPECT_STREQ(made.GetName().GetPlatformTextPtr(), name);
    SaveAndReload();
    QDRTSubform found;
    ASSERT_EQ(top.GetRTSubform(QDString(name), &found), 0u) << "the reference read back is found by the name";
    // GetPlatformTextPtr gives the text in the host's character set, GetBuf as the library holds
    // it; the same name therefore has 8 bytes in one and 9 in the other.
    EXPECT_STREQ(found.GetName().GetPlatformTextPtr(), name);
    EXPECT_EQ(std::string(found.GetName().GetBuf()), "Adr\xC3\xA9sse") << "the name as the record keeps it";
    QDSubform opened;
    EXPECT_EQ(static_cast<QDRTSubformBody*>(found.GetRTObjectBody())->GetSubform(nullptr, &opened), 0u)
        << "and opens its subform";
}

TEST_F(SubformTest, AReferenceOpensItsSubformOrWarnsWhenThereIsNone)
{
    QDSubform address = SavedSubform("Address|Addr");
    // The three references stand for the three outcomes: 0 names a saved subform by its alias, 1
    // names one that does not exist, 2 is computed.
    LoadNote(NOTE_CLASS_FORM,
             Records().Raw(RefRecord(1)).Raw(Named("Addr")).Raw(End()).Raw(Named("Missing")).Raw(End())
                 .Raw(Computed("code")).Raw(End()),
             "Main");
    // The cast is unchecked, so n must be the index of a reference that exists. The pointer is
    // borrowed from the tree and is used at once.
    auto referenceBody = [&](int n) { return static_cast<QDRTSubformBody*>(ReferenceAt(n).GetRTObjectBody()); };
    QDSubform opened;
    ASSERT_EQ(referenceBody(0)->GetSubform(nullptr, &opened), 0u) << "in the database of the note";
    EXPECT_EQ(opened.GetNoteID(), address.GetNoteID());
    QDSubform again;
    EXPECT_EQ(referenceBody(0)->GetSubform(Db(), &again), 0u) << "in the database given";
    EXPECT_EQ(again.GetNoteID(), address.GetNoteID());
    QDSubform none;
    EXPECT_EQ(referenceBody(1)->GetSubform(nullptr, &none), QDWARN_NOT_FOUND);
    EXPECT_TRUE(none.IsNull());
    // Bound on purpose before the call: a handle that was null already would not show that the
    // call empties it.
    QDSubform held = address;
    EXPECT_EQ(referenceBody(2)->GetSubform(nullptr, &held), QDWARN_NOT_FOUND) << "a formula chooses it";
    EXPECT_TRUE(held.IsNull()) << "and the out-handle is emptied";

    // A reference made from a subform knows it also where no database is at hand.
    QDRTSubform loose(address);
    // This reference was never inserted and so has no note to take a database from; the answer
    // comes from the subform it was constructed with.
    EXPECT_EQ(loose.GetRTSubformBody()->GetSubform(nullptr, &held), 0u);
    EXPECT_EQ(held.GetNoteID(), address.GetNoteID());

    // The handle keeps the object after it has been deleted from the tree, so calls on it still
    // answer, with the "already closed" status.
    QDRTObject closed = ReferenceAt(1);
    ASSERT_EQ(closed.GetRTObjectBody()->DeleteThis(), 0u);
    EXPECT_EQ(static_cast<QDRTSubformBody*>(closed.GetRTObjectBody())->GetSubform(nullptr, &none), QDERR_ALREADY_CLOSED);
}

TEST_F(SubformTest, ReferencesAreDeletedByElementAndByNameWithTheirRuns)
{
    // One reference for each situation: between two runs with text, alone in its paragraph with
    // empty runs on both sides, and alone without any run. The last two would leave their
    // paragraphs empty when deleted.
    const Records stored = Records()
                               .Raw(RefRecord(1))
                               .Text("a")
                               .Text("")
                               .Raw(Named("Address|Addr"))
                               .Raw(End())
                               .Text("")
                               .Text("b")
                               .Paragraph()
                               .Raw(RefRecord(1))
                               .Text("")
                               .Raw(Computed("code"))
                               .Raw(End())
                               .Text("")
                               .Paragraph()
                               .Raw(RefRecord(1))
                               .Raw(Named("Alone"))
                               .Raw(End());
    LoadNote(NOTE_CLASS_FORM, stored, "Main");
    EXPECT_EQ(body->DeleteRTSubform(QDString("Nothing")), QDWARN_NOT_FOUND);
    EXPECT_EQ(body->DeleteRTSubform(QDString("")), QDERR_NULL_STRING);
    ASSERT_EQ(body->DeleteRTSubform(QDString("Addr")), 0u) << "by an alias";
    // The named reference in front is gone, so index 0 is now the computed one. It has no name to
    // be found by and is deleted by element.
    QDRTObject computed = ReferenceAt(0);
    ASSERT_TRUE(computed.IsType(QDRTTYPE_COMPUTED_SUBFORM));
    ASSERT_EQ(top.Delete(&computed), 0u);
    EXPECT_TRUE(computed.IsNull());
    QDRTSubform alone;
    ASSERT_EQ(top.GetRTSubform(QDString("Alone"), &alone), 0u);
    ASSERT_EQ(top.Delete(&alone), 0u);
    EXPECT_TRUE(ReferenceAt(0).IsNull());
    // Each paragraph keeps a run; nothing of the references stays behind.
    EXPECT_EQ(Rewritten(), Records()
                               .Raw(RefRecord(1))
                               .Text("a")
                               .Text("b")
                               .Paragraph()
                               .Raw(RefRecord(1))
                               .Text("")
                               .Paragraph()
                               .Raw(RefRecord(1))
                               .Text("")
                               .bytes);
}

/* A new reference is written with the flags of its kind, and one made from a subform carries the
 * subform's content between its begin and end records, the paragraph that opens the subform's
 * body left out. */
TEST_F(SubformTest, ANewReferenceCarriesTheFlagsOfItsKindAndTheSubformsContent)
{
    struct Case {
        const char* name;
        Records subformBody;
        Records copied;  // what the reference holds between its begin and end
    };
    const std::string definition = DefRecord(1);
    // What is left out depends on the first records of the body: a paragraph mark goes, together
    // with a paragraph reference directly after it. A body that opens with a definition is copied
    // from its first byte, including the reference that follows. Later paragraphs are copied as
    // they are.
    const Case cases[] = {
        {"the opening paragraph and its reference are left out",
         Records().Paragraph().Raw(RefRecord(1)).Text("Street").Paragraph().Raw(RefRecord(1)).Text("Town"),
         Records().Text("Street").Paragraph().Raw(RefRecord(1)).Text("Town")},
        {"a new paragraph without a reference after it: only it is left out",
         Records().Paragraph().Text("Street"), Records().Text("Street")},
        {"a body that opens with anything else is copied whole",
         Records().Raw(definition).Raw(RefRecord(1)).Text("Street"),
         Records().Raw(definition).Raw(RefRecord(1)).Text("Street")},
        {"an empty body gives an empty reference", Records(), Records()},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The subforms of earlier cases stay in the same database and are looked up by title, so
        // every case needs a title of its own.
        const std::string title = "Part" + std::to_string(n++);
        QDSubform subform = SubformWithBody(title.c_str(), c.subformBody);
        ASSERT_FALSE(subform.IsNull());
        LoadNote(NOTE_CLASS_FORM, Records().Raw(RefRecord(1)).Text("a"), "Main");
        QDRTCursor end;
        ASSERT_EQ(top.GetEndCursor(&end), 0u);
        ASSERT_EQ(top.InsertSubform(subform, &end, nullptr), 0u);
        // The stored note held no empty runs; the two around the reference were added by the
        // insertion. The copied records stand between them, inside the begin and end records.
        EXPECT_EQ(Rewritten(), Records()
                                   .Raw(RefRecord(1))
                                   .Text("a")
                                   .Text("")
                                   .Raw(Made(title))
                                   .Raw(c.copied.bytes)
                                   .Raw(End())
                                   .Text("")
                                   .bytes);
    }

    QDFormula formula;
    ASSERT_EQ(formula.SetText(QDString("\"Part0\"")), 0u);
    QDRTComputedSubform computed(formula);
    const std::string code(formula.GetCode(), formula.GetCodeLength());
    // Compares the 12 fixed bytes and the code. What RecordSize may count beyond them is cut off,
    // as it is not part of the length the record states.
    EXPECT_EQ(RecordOf(computed.GetRTObjectBody()).substr(0, 12 + code.size()), Reference(code, 0x19))
        << "a computed reference is flagged 0x19";
}

/* What a reference answers that binds no subform, or is asked without an out-handle; and a
 * named record without data is damaged, not a reference without a name. */
TEST_F(SubformTest, StatusesOfReferencesThatCannotAnswer)
{
    QDSubform address = SavedSubform("Address");
    LoadNote(NOTE_CLASS_FORM,
             Records().Raw(RefRecord(1)).Raw(Named("Address")).Raw(End()).Raw(Computed("code")).Raw(End())
                 .Raw(Reference("", 9)).Raw(End()),
             "Main");
    // Borrowed pointers into the loaded tree; they stay usable because the test neither reloads
    // the note nor deletes the references.
    auto* named = static_cast<QDRTSubformBody*>(ReferenceAt(0).GetRTObjectBody());
    auto* computed = static_cast<QDRTSubformBody*>(ReferenceAt(1).GetRTObjectBody());
    auto* damaged = static_cast<QDRTSubformBody*>(ReferenceAt(2).GetRTObjectBody());
    EXPECT_EQ(named->GetSubform(nullptr, nullptr), QDERR_NULL_ARGUMENT);
    EXPECT_EQ(named->GetSubform(Db(), nullptr), QDERR_NULL_ARGUMENT);
    // Runs the same calls with errors returned and with errors thrown; the result must not depend
    // on the switch. The out-handle is bound again before each call, so every call has to empty it
    // itself.
    for (int loud = 0; loud <= 1; ++loud) {
        SCOPED_TRACE(loud ? "throw-all-errors on" : "off");
        QDThrowAllErrorsScope scope(loud);
        QDSubform out = address;
        EXPECT_EQ(computed->GetSubform(nullptr, &out), QDWARN_NOT_FOUND) << "a warning, never thrown";
        EXPECT_TRUE(out.IsNull());
        out = address;
        EXPECT_EQ(computed->GetSubform(Db(), &out), QDWARN_NOT_FOUND) << "whatever the database";
        EXPECT_TRUE(out.IsNull());
        QDRTSubform handle(ReferenceAt(1));
        out = address;
        EXPECT_EQ(handle.GetSubform(&out), QDWARN_NOT_FOUND);
        EXPECT_TRUE(out.IsNull());
    }
    // GetName returns the name itself and has no status to report through, so it throws whatever
    // the switch says. The calls below, which do return a status, answer the same error that way.
    EXPECT_EQ(Thrown([&] { damaged->GetName(); }), QDERR_CORRUPT);
    EXPECT_EQ(Thrown([&] { QDRTSubform(ReferenceAt(2)).GetName(); }), QDERR_CORRUPT);
    EXPECT_EQ(damaged->SetSubform(&address), QDERR_CORRUPT);
    QDSubform none;
    EXPECT_EQ(damaged->GetSubform(Db(), &none), QDERR_CORRUPT);
    // "Other" does not match the first reference and the computed one has no name to compare, so
    // the search reaches the damaged third one.
    EXPECT_EQ(body->GetRTSubform(QDString("Other"), nullptr), QDERR_CORRUPT)
        << "a search that meets it reports it instead of throwing";
}

/* Either handle holds a reference of either kind; only the assignment asks for its own kind. */
TEST_F(SubformTest, EitherHandleHoldsAReferenceOfEitherKind)
{
    LoadNote(NOTE_CLASS_FORM, Records().Raw(Named("Address")).Raw(End()).Raw(Computed("code")).Raw(End()), "Main");
    // The constructor accepts a reference of the other kind; the difference shows later, in what
    // the handle answers: an empty name here, "not found" for a formula below.
    QDRTSubform computedAsNamed(ReferenceAt(1));
    EXPECT_EQ(computedAsNamed.GetRTObjectBody(), ReferenceAt(1).GetRTObjectBody());
    EXPECT_STREQ(computedAsNamed.GetName().GetBuf(), "") << "a computed reference names nothing";
    QDRTComputedSubform namedAsComputed(ReferenceAt(0));
    EXPECT_EQ(namedAsComputed.GetRTObjectBody(), ReferenceAt(0).GetRTObjectBody());
    QDFormula formula;
    EXPECT_EQ(namedAsComputed.GetFormula(&formula), QDWARN_NOT_FOUND);
    // The braces matter: with parentheses this line would declare a function.
    QDRTSubform empty{QDRTObject()};
    EXPECT_TRUE(empty.IsNull());
    EXPECT_EQ(Thrown([] { QDRTComputedSubform wrong(QDStylizedText(QDString("x"))); }), QDERR_CONVERSION)
        << "what is no reference at all is still refused";
}

TEST_F(SubformTest, InsertingAReferenceRefusesWhatTheNoteCannotHold)
{
    QDSubform address = SavedSubform("Address");
    struct Case {
        const char* name;
        WORD cls;
        const char* flags;
        const char* subform;  // the subform to insert; null: a second reference to Address
        // The expected error tells which rule stopped the insertion. "U" turns the form into a
        // subform, which may not hold a reference, and a document is refused with a status of its
        // own.
        QDRESULT status;
    } cases[] = {
        {"a subform the database lacks", NOTE_CLASS_FORM, nullptr, "Gone", QDERR_CANNOT_LOCATE_SUBFORM_NOTE},
        {"a name the rich text holds already", NOTE_CLASS_FORM, nullptr, nullptr,
         QDERR_SUBFORM_SPECIFIED_NAME_ALREADY},
        {"into a subform", NOTE_CLASS_FORM, "U", "Address", QDERR_CANNOT_INSERT_OBJECT_TYPE},
        {"into a document", NOTE_CLASS_DOCUMENT, nullptr, "Address", QDERR_OPERATION_CAN_ONLY_PERFORMED_3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Records records = Records().Raw(RefRecord(1)).Text("a");
        // This case stores a reference to Address first, so that inserting the same subform again
        // meets the name. The others start from the plain run.
        if (!c.subform)
            records.Text("").Raw(Named("Address")).Raw(End()).Text("");
        LoadNote(c.cls, records, "Main", c.flags);
        QDSubform target = address;
        // The new design note exists only in memory, so looking for it in the database fails.
        // CreateSubform binds target anew; address is not touched.
        if (c.subform && std::string(c.subform) == "Gone") {
            ASSERT_EQ(db.CreateSubform(QDString("Gone"), &target), 0u) << "made, never saved";
        }
        const std::string before = Shape();
        EXPECT_EQ(top.InsertSubform(target, nullptr, nullptr), c.status);
        EXPECT_EQ(Shape(), before) << "nothing went in";
        // The list must stay empty also where a reference is stored already: LoadNote writes the
        // records but no "$SubForms" item, and a refused insertion must not create one.
        EXPECT_TRUE(ListedSubforms().empty());
    }
}

TEST_F(SubformTest, AFormListsEachSubformOnce)
{
    LoadNote(NOTE_CLASS_FORM, Records().Raw(RefRecord(1)).Text("a"), "Main");
    auto* form = static_cast<QDFormBody*>(note.GetNoteBody());
    // Confirms the cast above before the pointer is used.
    ASSERT_EQ(form->GetClassID(), QDCLASSID_QDFORMBODY);
    EXPECT_EQ(form->AddSubform(QDString("")), QDERR_NULL_STRING);
    ASSERT_EQ(form->AddSubform(QDString("Address")), 0u);
    ASSERT_EQ(form->AddSubform(QDString("Footer")), 0u);
    // A second entry of the same name is refused with an error and leaves the list and its order
    // as they were.
    EXPECT_EQ(form->AddSubform(QDString("Address")), QDERR_ITEM_ALREADY_EXISTS_NOTE);
    EXPECT_EQ(ListedSubforms(), (std::vector<std::string>{"Address", "Footer"}));
    // Lets go of the container before the form that holds it is closed. The form pointer remains
    // valid, as note still holds the body.
    top = QDRTContainer();
    ASSERT_EQ(form->Close(), 0u);
    EXPECT_EQ(form->AddSubform(QDString("Header")), QDERR_FORM_NOT_OPEN);
}

TEST_F(SubformTest, CopiesKeepTheRunsBesideTheReference)
{
    const Records stored =
        Records().Raw(RefRecord(1)).Text("a").Text("").Raw(Named("A")).Raw(End()).Text("").Text("b");
    LoadNote(NOTE_CLASS_FORM, stored, "Main");
    // The runs lie in the reference and not beside it as siblings, so copying or extracting this
    // one object has to bring them along.
    QDRTObject reference = ReferenceAt(0);
    QDRTObject deep;
    ASSERT_EQ(deep.Copy(reference), 0u);
    auto* copy = static_cast<QDRTSubformBody*>(deep.GetRTObjectBody());
    EXPECT_TRUE(copy->HasTextBefore() && copy->HasTextAfter());
    EXPECT_STREQ(copy->GetName().GetBuf(), "A");

    // Taken out as rich text of its own, the reference comes with its runs.
    QDRichText extracted;
    ASSERT_EQ(Top()->GetRichText(reference, &extracted), 0u);
    QDRTObject found;
    // The extracted piece is searched by type instead of by position, so the test does not depend
    // on what else the new rich text holds, such as a paragraph reference.
    ASSERT_EQ(extracted.GetRichTextBody()->GetRTContainer()->GetRTContainerBody()->FindFirst(QDRTTYPE_SUBFORM, found),
              0u);
    auto* piece = static_cast<QDRTSubformBody*>(found.GetRTObjectBody());
    EXPECT_TRUE(piece->HasTextBefore() && piece->HasTextAfter());
}

TEST_F(SubformTest, AReferenceInsertedInsideARunSplitsItAndHoldsItsOwnRuns)
{
    QDSubform address = SavedSubform("Address");
    LoadNote(NOTE_CLASS_FORM, Records().Raw(RefRecord(1)).Text("abcd"), "Main");
    // Child 1 is the run "abcd", child 0 the paragraph reference. Position 3 stands before the
    // "c", so the run is split into "ab" and "cd".
    QDRTCursor cursor = At(1, 3);
    QDRTSubform inserted;
    ASSERT_EQ(top.InsertSubform(address, &cursor, &inserted), 0u);
    EXPECT_EQ(Shape(), "r [ab] <S> [cd]");
    // After the insertion the cursor stands before the first character of the second half, so a
    // further insertion lands behind the reference.
    EXPECT_EQ(Where(cursor), "[cd]@1");
    EXPECT_EQ(Rewritten(), Records()
                               .Raw(RefRecord(1))
                               .Text("ab")
                               .Text("")
                               .Raw(Made("Address"))
                               .Raw(End())
                               .Text("")
                               .Text("cd")
                               .bytes);
    EXPECT_EQ(Shape(), "r [ab] <S> [cd]");
}

TEST_F(SubformTest, TextAfterAReferenceAtTheEndGoesIntoANewParagraph)
{
    LoadNote(NOTE_CLASS_FORM,
             Records().Raw(RefRecord(1)).Text("a").Text("").Raw(Named("A")).Raw(End()).Text(""), "Main");
    QDRTCursor cursor;
    // The last stored run belongs to the reference, so the end of the item lies behind the
    // reference and in no run that could take the text.
    ASSERT_EQ(top.GetEndCursor(&cursor), 0u);
    EXPECT_EQ(cursor.IsInsertablePosition(QDRTTYPE_GRAPHIC), 1) << "the end of the item takes anything";
    // The new paragraph comes with a paragraph reference and gives the text a place of its own.
    // The run after the reference stays empty, as the stored bytes below show.
    ASSERT_EQ(top.StartNewParagraph(&cursor), 0u);
    ASSERT_EQ(top.Insert(QDString("z"), &cursor, 0), 0u);
    EXPECT_EQ(Shape(), "r [a] <S> | r [z]");
    EXPECT_EQ(Rewritten(), Records()
                               .Raw(RefRecord(1))
                               .Text("a")
                               .Text("")
                               .Raw(Named("A"))
                               .Raw(End())
                               .Text("")
                               .Paragraph()
                               .Raw(RefRecord(1))
                               .Text("z")
                               .bytes);
}

TEST_F(SubformTest, EmptyHandlesClosedItemsAndWrongKindsAreRefused)
{
    QDSubform address = SavedSubform("Address");
    LoadNote(NOTE_CLASS_FORM, Records().Raw(RefRecord(1)).Raw(Named("Address")).Raw(End()), "Main");
    QDFormula formula{QDString("\"Address\"")};
    QDRichText noItem;
    QDRTContainer noContainer;
    // A second handle to the same body, so that the closed item can still be reached after the
    // Close below.
    QDRichText closed(body);
    ASSERT_EQ(body->Close(), 0u);
    struct Case {
        const char* name;
        std::function<QDRESULT()> call;
        QDRESULT status;
    };
    // The calls are wrapped in lambdas and run in the loop, after the item has been closed. They
    // capture the handles by reference. An empty handle answers "no body" before the arguments
    // matter, a closed item answers "already closed" even for a name it held.
    const Case cases[] = {
        {"item without body: find", [&] { return noItem.GetRTSubform(QDString("A"), nullptr); }, QDERR_NO_BODY},
        {"item without body: delete", [&] { return noItem.DeleteRTSubform(QDString("A")); }, QDERR_NO_BODY},
        {"item without body: insert", [&] { return noItem.InsertSubform(address, nullptr, nullptr); }, QDERR_NO_BODY},
        {"item without body: create", [&] { return noItem.CreateRTComputedSubform(formula, nullptr, nullptr); },
         QDERR_NO_BODY},
        {"container without body: find", [&] { return noContainer.GetRTSubform(QDString("A"), nullptr); },
         QDERR_NO_BODY},
        {"container without body: insert", [&] { return noContainer.InsertSubform(address, nullptr, nullptr); },
         QDERR_NO_BODY},
        {"closed item: find", [&] { return closed.GetRTSubform(QDString("Address"), nullptr); }, QDERR_ALREADY_CLOSED},
        {"closed item: delete", [&] { return closed.DeleteRTSubform(QDString("Address")); }, QDERR_ALREADY_CLOSED},
        {"closed item: insert", [&] { return closed.InsertSubform(address, nullptr, nullptr); }, QDERR_ALREADY_CLOSED},
        {"closed item: create", [&] { return closed.CreateRTComputedSubform(formula, nullptr, nullptr); },
         QDERR_ALREADY_CLOSED},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.call(), c.status) << c.name;

    QDRTComputedSubform computed(formula);
    EXPECT_EQ(Thrown([] { QDRTSubform().GetName(); }), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([] { QDRTSubform wrong(QDStylizedText(QDString("x"))); }), QDERR_CONVERSION);
    // Construction accepts a reference of either kind, assignment between typed handles does not.
    // Both directions are tried, computed to named and named to computed.
    EXPECT_EQ(Thrown([&] {
                  QDRTSubform wrong;
                  wrong = computed;
              }),
              QDERR_CONVERSION)
        << "a computed one is assigned to no named handle";
    EXPECT_EQ(Thrown([&] {
                  QDRTComputedSubform wrong;
                  wrong = QDRTSubform(address);
              }),
              QDERR_CONVERSION);
    // An empty formula and an empty subform give different errors, since each constructor asks its
    // own argument. The constructors have no status to return and therefore throw.
    EXPECT_EQ(Thrown([] { QDRTComputedSubform none{QDFormula()}; }), QDERR_NULL_POINTER) << "an empty formula";
    EXPECT_EQ(Thrown([] { QDRTSubform none{QDSubform()}; }), QDERR_NO_BODY);
}

TEST_F(SubformTest, AComputedReferenceReadsAndReplacesItsFormulaInPlace)
{
    QDFormula first, second;
    ASSERT_EQ(first.SetText(QDString("\"Address\"")), 0u);
    ASSERT_EQ(second.SetText(QDString("@If(1; \"Address\"; \"Other\")")), 0u);
    const std::string code(first.GetCode(), first.GetCodeLength());
    // Two bytes behind the code that the record's length covers and the code's length does not.
    // They must survive when the formula is replaced by one of another length.
    const std::string tail = "TT";
    // The record length is 12 + code + 2, the code length word just the code. Reference() cannot
    // build this record, because it derives both lengths from the same data.
    const std::string begin = Le16(0xFFAD) + Le16(12 + (unsigned)(code.size() + tail.size())) + Le16(14) + Le32(0x19) +
                              Le16((unsigned)code.size()) + code + tail;
    LoadNote(NOTE_CLASS_FORM, Records().Raw(begin).Raw(End()).Text("z"), "Main");
    QDRTComputedSubform computed(ReferenceAt(0));
    ASSERT_FALSE(computed.IsNull());
    EXPECT_TRUE(computed.GetRTSubformBody()->IsComputed());
    QDFormula read;
    ASSERT_EQ(computed.GetFormula(&read), 0u);
    EXPECT_EQ(std::string(read.GetCode(), read.GetCodeLength()), code);
    EXPECT_EQ(Text(read.GetText()), Text(first.GetText()));

    ASSERT_EQ(computed.SetFormula(second), 0u);
    const std::string longer(second.GetCode(), second.GetCodeLength());
    std::string record(computed.GetRTObjectBody()->RecordSize(), '\0');
    ASSERT_EQ(computed.GetRTObjectBody()->Read((DWORD)record.size(), record.data(), 0), 0u);
    // Checks three things at once: the record length has grown with the code, the code length
    // names the new code, and the two extra bytes have moved behind it instead of being
    // overwritten.
    EXPECT_EQ(record.substr(0, 12 + longer.size() + tail.size()),
              Le16(0xFFAD) + Le16(12 + (unsigned)(longer.size() + tail.size())) + Le16(14) + Le32(0x19) +
                  Le16((unsigned)longer.size()) + longer + tail)
        << "the bytes behind the code follow the new code";
    SaveAndReload();
    // A new handle from the reloaded tree; the former one belongs to the tree before the reload.
    QDRTComputedSubform again(ReferenceAt(0));
    ASSERT_EQ(again.GetFormula(&read), 0u);
    EXPECT_EQ(std::string(read.GetCode(), read.GetCodeLength()), longer);

    EXPECT_EQ(again.GetFormula(nullptr), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(again.SetFormula(QDFormula()), QDERR_NULL_POINTER);
    QDRTComputedSubform none;
    EXPECT_EQ(none.GetFormula(&read), QDERR_NO_BODY);
}

TEST_F(SubformTest, ANamedReferenceHasNoFormulaAndBindsOnlyItsOwnSubform)
{
    QDSubform address = SavedSubform("Address");
    QDSubform other = SavedSubform("Other");
    LoadNote(NOTE_CLASS_FORM, Records().Raw(Named("Address")).Raw(End()).Text("z"), "Main");
    QDRTSubform named(ReferenceAt(0));
    ASSERT_FALSE(named.IsNull());
    // The record is kept to show that binding a subform changes only what the object knows in
    // memory, not what would be stored.
    const std::string before = RecordOf(named.GetRTObjectBody());
    EXPECT_FALSE(named.GetRTSubformBody()->IsComputed());
    QDFormula formula;
    ASSERT_EQ(formula.SetText(QDString("\"Other\"")), 0u);
    // Setting a formula is an error because it would change the kind of the reference; asking for
    // one gives a mere warning.
    EXPECT_EQ(named.GetRTSubformBody()->SetFormula(formula), QDERR_WRONG_TYPE);
    QDFormula read;
    EXPECT_EQ(named.GetRTSubformBody()->GetFormula(&read), QDWARN_NOT_FOUND);
    // SetSubform does not rename a reference: the title of the subform must fit the name in the
    // record, and "Other" does not fit "Address".
    EXPECT_EQ(named.SetSubform(&other), QDERR_INVALID_PARAMETER) << "another subform's name";
    EXPECT_EQ(named.SetSubform(nullptr), QDERR_NULL_POINTER);
    ASSERT_EQ(named.SetSubform(&address), 0u);
    EXPECT_EQ(RecordOf(named.GetRTObjectBody()), before) << "binding leaves the record alone";
    QDSubform bound;
    ASSERT_EQ(named.GetSubform(&bound), 0u);
    EXPECT_EQ(bound.GetNoteID(), address.GetNoteID());
    QDRTSubform none;
    EXPECT_EQ(none.GetSubform(&bound), QDERR_NO_BODY);
    EXPECT_EQ(none.SetSubform(&address), QDERR_NO_BODY);
}

/* The groups of stored records the second process reads: an OLE object with a third string, bytes
 * behind its strings and a record of no kind of its own inside, an attachment icon with its
 * picture and text, and a computed subform reference. */
std::string StoredGroups(const std::string& code)
{
    // The strings are 8, 5 and 4 bytes long, as the three length words below say, and "tail" adds
    // 4 bytes that none of them covers. With the 18 fixed bytes the record is 39 bytes long.
    const std::string strings = std::string("EXT00077") + "Sheet" + "tmpl" + "tail";
    const std::string ole = Le16(0xFFA7) + Le16(18 + (unsigned)strings.size()) + Le16(2) + Le32(0x36) + Le16(3) +
                            Le16(8) + Le16(5) + Le16(4) + strings;
    Records r;
    r.Raw(RefRecord(1)).Text("a").Raw(ole).Text("before").Raw(std::string{char(0x99), char(22)} + std::string(20, 'g'));
    // A record with a word-sized length: 2 bytes of signature, 2 of length and 3 of data make 7.
    // The odd length and the unfamiliar kind must both survive the rewrite, and in its place
    // between the runs.
    r.Raw(Le16(0xFF99) + Le16(7) + "odd").Text("after").OLEEnd();
    r.Icon("report.txt").Raw(std::string{char(0x99), char(22)} + std::string(20, 'g')).Text(" - report.txt").HotspotEnd();
    r.Raw(Computed(code)).Raw(End()).Text("z");
    return r.bytes;
}

/* The child: the groups read back as their objects, and the whole field written again. */
TEST(RichTextGroupsProcess, ReadsTheGroupsAndRewritesTheField)
{
    // The two names must match the environment variables the parent passes to RunChildCase;
    // through them the child finds the directory and the note.
    InParentField("QD_GROUPS_CHILD_DIR", "QD_GROUPS_CHILD_ID", [](QDNote& note, QDRichText& text) {
        QDRTCursor cursor;
        ASSERT_EQ(text.GetCursor(&cursor), 0u);
        QDRTContainerBody* top = text.GetRichTextBody()->GetRTContainer()->GetRTContainerBody();
        QDRTOLEObject stored, made;
        ASSERT_EQ(text.GetRichTextBody()->GetOLEObject(QDString("EXT00077"), &stored), 0u);
        EXPECT_EQ(stored.GetOLEObjectType(), QDOLEOBJECTTYPE_LINK);
        EXPECT_TRUE(stored.GetPastedFlag() && stored.GetNewObjectFlag());
        ASSERT_EQ(text.GetRichTextBody()->GetOLEObject(QDString("EXT00078"), &made), 0u);
        QDGraphic picture;
        ASSERT_EQ(made.GetGraphic(&picture), 0u);
        QDBitmap bitmap;
        ASSERT_EQ(picture.GetBitmap(&bitmap), 0u);
        // The object made by the library is expected to carry a bitmap of two segments, so the
        // rewrite has to keep both and their order.
        EXPECT_EQ(static_cast<QDBitmapBody*>(bitmap.GetRTObjectBody())->GetSegmentCount(), 2u);
        QDRTObject found;
        ASSERT_EQ(top->FindFirst(QDRTTYPE_JAVA_APPLET, found), 0u);
        QDText files = QDRTJavaApplet(found).GetFilenames();
        ASSERT_EQ(files.GetCount(), 2u);
        EXPECT_STREQ(QDString(files[1]).GetBuf(), "Face.class");
        ASSERT_EQ(top->FindFirst(QDRTTYPE_ATTACHMENT, found), 0u);
        EXPECT_STREQ(QDRTAttachment(found).GetDisplayText().GetBuf(), " - report.txt");
        // The stored group holds a computed reference, so the first of the named kind is the one
        // the parent inserted.
        ASSERT_EQ(top->FindFirst(QDRTTYPE_SUBFORM, found), 0u);
        EXPECT_STREQ(QDRTSubform(found).GetName().GetBuf(), "Address");
        ASSERT_EQ(top->FindFirst(QDRTTYPE_COMPUTED_SUBFORM, found), 0u);
        QDFormula formula;
        ASSERT_EQ(QDRTComputedSubform(found).GetFormula(&formula), 0u);
        EXPECT_GT(formula.GetCodeLength(), 0u);
        // The order counts: marking the tree makes Save build every group from its objects, Save
        // puts the records into the item, and saving the note stores the item in the database.
        ASSERT_EQ(top->SetDirty(1), 0u);
        ASSERT_EQ(text.Save("Body"), 0u);
        ASSERT_EQ(note.Save(), 0u);
    });
}

TEST_F(SubformTest, AnotherProcessReadsOLEObjectsAppletsAndReferencesBackByteForByte)
{
    QDFormula formula;
    ASSERT_EQ(formula.SetText(QDString("\"Address\"")), 0u);
    QDSubform address = SavedSubform("Address");
    // The code is taken from a formula the library compiled, so the child can read it back as a
    // formula and not merely as bytes.
    LoadNote(NOTE_CLASS_FORM, Records{StoredGroups(std::string(formula.GetCode(), formula.GetCodeLength()))}, "Main");
    // Made through the library: a subform reference, an applet with its files, an OLE object.
    ASSERT_EQ(top.InsertSubform(address, nullptr, nullptr), 0u);
    // The applet is given file names and a directory separately, so the files must exist before
    // CreateJavaApplet is called.
    WriteFile("Clock.class", "clock bytes");
    WriteFile("Face.class", "face bytes");
    QDText files;
    files << QDString("Clock.class") << QDString("Face.class");
    QDRichText text(body);
    QDRTJavaApplet applet;
    ASSERT_EQ(text.CreateJavaApplet(QDString("Clock.class"), QDString("A clock"), files,
                                    QDString(temp.dir().path().string().c_str()), nullptr, &applet),
              0u);
    QDString name("EXT00078");
    QDRTOLEObject object(note, QDOLECLIPBOARDFORMAT_DEFAULT, QDString("Paint"), &name);
    QDRTCursor end;
    // Fetched after the subform and the applet went in, so that the object lands behind them.
    ASSERT_EQ(top.GetEndCursor(&end), 0u);
    // A new object lies in no rich text and has no note item: it goes in itself, not as a copy.
    ASSERT_EQ(top.GetRTContainerBody()->InsertObject(object, 1, 0, 1, &end, nullptr), 0u);
    SaveAndReload();
    // This is the baseline: the bytes as this process stored them, taken before the child writes.
    const std::vector<std::string> saved = StoredValues(id, "Body");
    ASSERT_FALSE(saved.empty());

    // The first argument must name the child test exactly as it is declared above.
    RunChildCase("RichTextGroupsProcess.ReadsTheGroupsAndRewritesTheField",
                 {"QD_GROUPS_CHILD_DIR=" + temp.dir().path().string(), "QD_GROUPS_CHILD_ID=" + std::to_string(id)});
    const std::vector<std::string> again = StoredValues(id, "Body");
    // Compares item by item, so a field that is divided differently would fail as well, even if
    // the joined bytes were equal.
    EXPECT_TRUE(again == saved) << "every group written back as the first process stored it";
    // The note in this process was read before the child saved it; it is opened again so that the
    // attachments are looked up in the note the child stored.
    Reopen();
    EXPECT_TRUE(note.HasAttachment(QDString("Clock.class")));
    EXPECT_TRUE(note.HasAttachment(QDString("Face.class")));
}

}  // namespace
}  // namespace qdtest
