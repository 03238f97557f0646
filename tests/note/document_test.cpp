/*
 * document_test.cpp: documents over a real database file: created, saved and reopened through a
 * document array, forms set and read back (also by another process), the handle's checks and
 * scores, categories and the abstracted flag, and the rule that closes a database with a document.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "childcase.h"
#include "parentnote.h"
#include "notefixture.h"
#include "qddoc.h"
#include "qdform.h"
#include "qdrtext.h"

namespace {

using qdtest::NoteTest;
using qdtest::Thrown;

// Drives documents through the library's handles and checks the outcome a second time through the
// engine, so that a value held only in the cache cannot pass for a stored one. The helpers save a
// document with given forms and return its id, which the tests use to reopen it, find it in an
// array or read its stored items. Several tests change the open note through its raw handle; they
// must then refresh the document before its cache shows the change. Later tests use a second
// database to follow which handle keeps it open, and start a child process that reads a saved form
// from the file.
class DocumentTest : public NoteTest {
protected:
    /* A saved document made through the library, with the form names given (none: no "Form"). */
    DWORD SavedDocument(const std::vector<const char*>& forms)
    {
        QDDocument doc;
        EXPECT_EQ(0u, db.CreateDocument(&doc));
        // An empty list of names is refused by SetFormNote, so a document without forms must skip
        // the call altogether.
        if (!forms.empty()) {
            QDText names;
            for (const char* f : forms)
                names << QDString(f);
            EXPECT_EQ(0u, doc.SetFormNote(names));
        }
        EXPECT_EQ(0u, doc.Save());
        // The id is read after the save and before the close, while the handle still has its note.
        DWORD id = doc.GetNoteID();
        doc.Close();
        return id;
    }

    /* Every entry of the stored "Form" item, read back through the engine alone. */
    std::vector<std::string> StoredForms(DWORD id)
    {
        std::vector<std::string> out;
        NOTEHANDLE note = 0;
        // A note that cannot be opened yields a marker that matches no list expected here, so the
        // failure shows in the comparison and is not mistaken for a document without forms.
        if (PcNoteOpen(Handle(), id, 0, &note))
            return {"<no note>"};
        WORD n = PcItemTextCount(note, "Form");
        for (WORD i = 0; i < n; ++i) {
            char buf[256] = {0};
            PcItemTextEntry(note, "Form", i, buf, sizeof buf);
            out.emplace_back(buf);
        }
        PcNoteClose(note);
        return out;
    }

    // Returns the name and passes the status out, so a caller can compare both. With no form the
    // name is empty and the status is QDWARN_NOT_FOUND.
    static std::string FormOf(const QDDocument& doc, QDRESULT* status)
    {
        QDString name;
        *status = doc.GetFormNote(&name);
        return name.GetBuf();
    }
};

TEST_F(DocumentTest, SavedDocumentsReopenThroughADocumentArray)
{
    DWORD a = SavedDocument({"Memo"}), b = SavedDocument({"Reply", "Memo"}), c = SavedDocument({});
    // A form note in the same file, which GetDocuments must leave out: the count expected below is
    // 3, not 4.
    SavedNote({}, NOTE_CLASS_FORM);
    QDDocumentArray docs;
    ASSERT_EQ(0u, db.GetDocuments(&docs));
    ASSERT_EQ(3u, docs.GetCount());
    EXPECT_FALSE(docs.IsFTSearch());
    struct Expect {
        DWORD id;
        const char* form;
        QDRESULT status;
    } expected[] = {{a, "Memo", 0}, {b, "Reply", 0}, {c, "", QDWARN_NOT_FOUND}};
    // No order is assumed for the array. Each document is matched to its expectation by note id,
    // and an unknown id fails the test.
    for (DWORD i = 0; i < docs.GetCount(); ++i) {
        QDDocument doc = docs[i];
        EXPECT_EQ(0u, doc.GetFTSearchScore());
        EXPECT_EQ(0u, docs.GetFTSearchScore(i));
        ASSERT_EQ(0u, doc.Open());
        ASSERT_EQ(QDCLASSID_QDDOCUMENTBODY, doc.GetNoteBody()->GetClassID());
        const Expect* e = nullptr;
        for (const Expect& x : expected)
            if (x.id == doc.GetNoteID())
                e = &x;
        ASSERT_NE(nullptr, e) << "an id the array should not hold: " << doc.GetNoteID();
        // Starts as 1 so that a call which never sets it cannot pass for success.
        QDRESULT status = 1;
        EXPECT_EQ(e->form, FormOf(doc, &status));
        EXPECT_EQ(e->status, status);
        // A second subscript of an opened position shares its body.
        QDDocument again = docs[i];
        EXPECT_EQ(doc.GetNoteBody(), again.GetNoteBody());
        // The array already handed out an opened body for this position, and opening it a second
        // time is a warning, not an error.
        EXPECT_EQ(QDWARN_ALREADY_OPEN, doc.Open());
        doc.Close();
    }
    // Three documents have the positions 0 to 2, so 3 is the first one outside. Both the subscript
    // and the score check it, and an array without a database reports the missing body instead.
    EXPECT_EQ(QDERR_SUBSCRIPT_RANGE, Thrown([&] { docs[3]; }));
    EXPECT_EQ(QDERR_SUBSCRIPT_RANGE, Thrown([&] { docs.GetFTSearchScore(3); }));
    EXPECT_EQ(QDERR_NO_BODY, Thrown([] { QDDocumentArray()[0]; }));
    EXPECT_EQ(QDERR_NO_BODY, Thrown([] { QDDocumentArray().GetFTSearchScore(0); }));
}

TEST_F(DocumentTest, ArrayRefusesNotesThatAreNoDocuments)
{
    DWORD form = SavedNote({}, NOTE_CLASS_FORM);
    QDDocumentArray mixed(db);
    // Adding by id does not look at the class of the note. The refusal comes when the position is
    // read as a document.
    ASSERT_EQ(0u, mixed.Add(form));
    EXPECT_EQ(QDCLASSID_QDDOCUMENTARRAY, mixed.GetClassID());
    EXPECT_EQ(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED, Thrown([&] { mixed[0]; }));
    EXPECT_EQ(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED, Thrown([&] { QDDocument(Db(), form, 0); }));
    // The plain note array still takes it.
    QDNote plain = static_cast<const QDNoteArray&>(mixed)[0];
    // The cast selects the subscript of the base array, which returns a plain note and so accepts
    // the form.
    EXPECT_EQ(form, plain.GetNoteID());
}

/* A document holding two "Form" items gets its new form in place of both, or, when one cannot go
 * (its value locked by a reader), keeps both as they were and says why. */
TEST_F(DocumentTest, ANewFormReplacesEveryOldFormItemOrNone)
{
    QDDocument doc;
    ASSERT_EQ(0u, db.CreateDocument(&doc));
    // The items are appended to the note itself, since SetFormNote would never leave two of the
    // same name. The cache learns of them through the refresh that follows.
    NOTEHANDLE h = doc.GetNoteHandle(1);
    Append(h, "Form", TYPE_TEXT, "One");
    Append(h, "Subject", TYPE_TEXT, "s");
    Append(h, "Form", TYPE_TEXT, "Two");
    ASSERT_EQ(0u, doc.RefreshObjectFromNoteHandle());
    // Walks every "Form" item in its order in the note and puts each in brackets. A text value
    // starts with a two-byte type word, which is skipped: "One" is stored in 5 bytes, of which the
    // last 3 are taken.
    auto forms = [&] {
        std::string all;
        BLOCKID item{}, value{};
        DWORD length = 0;
        for (STATUS found = PcItemInfo(h, "Form", 4, &item, nullptr, &value, &length); found == NOERROR;
             found = PcItemInfoNext(h, item, "Form", 4, &item, nullptr, &value, &length)) {
            const char* bytes = static_cast<const char*>(PcMemLock(value.pool)) + value.offset;
            all += "[" + std::string(bytes + 2, length - 2) + "]";
            PcMemUnlock(value.pool);
        }
        return all;
    };
    BLOCKID item{}, second{};
    ASSERT_EQ(0, PcItemInfo(h, "Form", 4, &item, nullptr, nullptr, nullptr));
    ASSERT_EQ(0, PcItemInfoNext(h, item, "Form", 4, &item, nullptr, &second, nullptr));
    // Locking the value of the second item is what makes its removal fail. The second is chosen
    // because by then the first could already be gone, which is the half-done state the test rules
    // out.
    ASSERT_NE(nullptr, PcMemLock(second.pool));
    EXPECT_EQ(QDPlatformStatus(ERR_MEM_LOCKED), doc.SetFormNote(QDString("New")));
    // The lock must be released before the next SetFormNote, which is expected to succeed on the
    // same two items.
    PcMemUnlock(second.pool);
    EXPECT_EQ("[One][Two]", forms());
    ASSERT_EQ(0u, doc.SetFormNote(QDString("New")));
    QDRESULT status = 0;
    EXPECT_EQ("New", FormOf(doc, &status));
    EXPECT_EQ(0u, status);
    // One text entry is left, so the new form stands alone and was not added to the old ones.
    EXPECT_EQ(1, PcItemTextCount(h, "Form"));
    EXPECT_EQ(std::string::npos, forms().find("One"));
}

TEST_F(DocumentTest, FormsAreReplacedAndReadBack)
{
    QDDocument doc;
    ASSERT_EQ(0u, db.CreateDocument(&doc));
    QDRESULT status = 0;
    EXPECT_EQ("", FormOf(doc, &status));
    EXPECT_EQ(QDWARN_NOT_FOUND, status);

    ASSERT_EQ(0u, doc.SetFormNote(QDString("First")));
    QDText two;
    two << QDString("Second") << QDString("Third");
    // The second call replaces the first form and does not extend it; reading a single name from a
    // list gives its first entry.
    ASSERT_EQ(0u, doc.SetFormNote(two));
    EXPECT_EQ("Second", FormOf(doc, &status));
    EXPECT_EQ(0u, status);

    // Empty names change nothing.
    EXPECT_EQ(QDERR_NULL_STRING, doc.SetFormNote(QDString("")));
    EXPECT_EQ(QDERR_NULL_STRING, doc.SetFormNote(QDString()));
    EXPECT_EQ(QDERR_NULL_STRING, doc.SetFormNote(QDText()));
    // The cast picks the overload, as GetFormNote also takes a pointer to a form and a bare null
    // would fit both.
    EXPECT_EQ(QDERR_NULL_POINTER, doc.GetFormNote(static_cast<QDString*>(nullptr)));
    ASSERT_EQ(0u, doc.Save());
    // The refused calls above must not have touched the item: the file holds exactly the two names
    // set before them.
    EXPECT_EQ((std::vector<std::string>{"Second", "Third"}), StoredForms(doc.GetNoteID()));

    // Reopened by id: the stored list is what the document reads.
    DWORD id = doc.GetNoteID();
    doc.Close();
    QDDocument reopened(Db(), id, 0);
    ASSERT_EQ(0u, reopened.Open());
    EXPECT_EQ("Second", FormOf(reopened, &status));
}

TEST_F(DocumentTest, AReplacedFormReadsAsItsNewListAsItGrowsAndShrinks)
{
    QDDocument doc;
    ASSERT_EQ(0u, db.CreateDocument(&doc));
    // The lengths run 1, 2, 4, 1, 2, so each replacement changes the number of entries, upward and
    // downward. A count kept from the list before would fail at the next step.
    const std::vector<std::vector<std::string>> lists = {
        {"Memo"}, {"Reply", "Memo"}, {"A", "B", "C", "D"}, {"Single"}, {"X", "Y"},
    };
    for (const auto& list : lists) {
        SCOPED_TRACE(list.front() + " and " + std::to_string(list.size() - 1) + " more");
        QDText names;
        for (const std::string& name : list)
            names << QDString(name.c_str());
        ASSERT_EQ(0u, doc.SetFormNote(names));
        QDItem item;
        ASSERT_EQ(0u, doc.GetItem(QDString("Form"), &item));
        QDText form(item);
        ASSERT_EQ(list.size(), form.GetCount());
        for (DWORD i = 0; i < list.size(); ++i)
            EXPECT_EQ(list[i], Text(QDString(form[i])));
    }
    ASSERT_EQ(0u, doc.Save());
    // Only the last list is expected in the file, since nothing was saved in between.
    EXPECT_EQ(lists.back(), StoredForms(doc.GetNoteID()));
}

TEST_F(DocumentTest, AListChangedBehindTheCacheReadsAsItsNewListAfterARefresh)
{
    // The platform replaces a list item of the open note; the refreshed cache must not keep
    // the count it had read of the old value.
    QDDocument doc;
    ASSERT_EQ(0u, db.CreateDocument(&doc));
    QDText start;
    start << QDString("one") << QDString("two");
    QDItem made;
    ASSERT_EQ(0u, doc.CreateItem(QDString("Tags"), start, 0, QDITEMOPTION_REPLACE, &made));
    // This handle is kept through all replacements. Its count is read here on purpose, so that
    // there is an old value of 2 that could wrongly survive.
    QDText held(made);
    ASSERT_EQ(2u, held.GetCount());
    NOTEHANDLE note = doc.GetNoteBody()->GetNoteHandle();
    for (const std::vector<std::string>& list :
         {std::vector<std::string>{"a", "b", "c", "d", "e"}, {"only"}, {"p", "q", "r"}}) {
        SCOPED_TRACE(list.size());
        std::string value;
        // Appends a 16-bit number, low byte first.
        auto word = [&value](size_t v) {
            value.push_back((char)(v & 0xFF));
            value.push_back((char)(v >> 8));
        };
        // A text list is its number of entries, then the length of each, then all characters
        // without separators. The list holding just "only" takes 2 + 2 + 4 = 8 bytes.
        word(list.size());
        for (const std::string& entry : list)
            word(entry.size());
        for (const std::string& entry : list)
            value += entry;
        // Deletes by name until no such item is left, so the appended list is the only one called
        // "Tags".
        while (PcItemDelete(note, "Tags", 4) == NOERROR) {
        }
        ASSERT_EQ(0, PcItemAppend(note, 0, "Tags", 4, TYPE_TEXT_LIST, value.data(), (DWORD)value.size()));
        ASSERT_EQ(0u, doc.RefreshObjectFromNoteHandle());
        QDItem item;
        ASSERT_EQ(0u, doc.GetItem(QDString("Tags"), &item));
        QDText got(item);
        // Both the old handle and one obtained after the refresh must show the new list; checking
        // the new one alone would miss a stale count in the old.
        for (QDText* read : {&held, &got}) {
            ASSERT_EQ(list.size(), read->GetCount()) << (read == &held ? "the handle held across" : "one got after");
            for (DWORD i = 0; i < list.size(); ++i)
                EXPECT_EQ(list[i], Text(QDString((*read)[i])));
        }
    }
}

TEST_F(DocumentTest, MissingFormIsAWarningNeverThrown)
{
    QDDocument doc;
    ASSERT_EQ(0u, db.CreateDocument(&doc));
    // Within this scope errors are thrown instead of returned. A missing form must still come back
    // as a status, and the earlier text in name must be cleared.
    QDThrowAllErrorsScope throwing;
    QDString name("stale");
    EXPECT_EQ(QDWARN_NOT_FOUND, doc.GetFormNote(&name));
    EXPECT_EQ(0u, name.GetLength());
}

TEST_F(DocumentTest, HandlesWithoutNoteOrBodyReportInOrder)
{
    DWORD id = SavedDocument({"Memo"});
    // One handle has no body at all; the other is bound to a note by id but was never opened. They
    // fail with different statuses, and the missing body is reported first.
    QDDocument unbound;
    QDDocument closed(Db(), id, 0);
    QDString name;
    struct Case {
        const QDDocument* doc;
        QDRESULT status;
    } cases[] = {{&unbound, QDERR_NO_BODY}, {&closed, QDERR_NOTE_NOT_OPEN}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.status, c.doc->SetFormNote(QDString("X")));
        // The empty list would be an error of its own, but the state of the handle is checked
        // before the names.
        EXPECT_EQ(c.status, c.doc->SetFormNote(QDText()));
        EXPECT_EQ(c.status, c.doc->GetFormNote(&name));
        // Value accessors throw whatever the throw-all setting.
        EXPECT_EQ(c.status, Thrown([&] { c.doc->IsAbstracted(); }));
        EXPECT_EQ(c.status, Thrown([&] { c.doc->GetCategories(); }));
        QDThrowAllErrorsScope throwing;
        EXPECT_EQ(c.status, Thrown([&] { return c.doc->GetFormNote(&name); }));
    }
    EXPECT_EQ(QDERR_NO_BODY, Thrown([&] { unbound.GetFTSearchScore(); }));
    // The score belongs to the handle, so it can be read without opening the note; only a handle
    // without a body has none to give.
    EXPECT_EQ(0u, closed.GetFTSearchScore());
}

TEST_F(DocumentTest, ScoreTravelsWithCopiesAndIsDroppedByNoteAssignment)
{
    DWORD id = SavedDocument({});
    QDNote note(Db(), id);
    QDDocument scored(note, 42);
    EXPECT_EQ(42u, scored.GetFTSearchScore());
    QDDocument copy(scored);
    EXPECT_EQ(42u, copy.GetFTSearchScore());
    QDDocument assigned;
    assigned = scored;
    EXPECT_EQ(42u, assigned.GetFTSearchScore());
    // A plain note carries no score, so assigning one resets the 42 to 0 even though it is the
    // same note.
    assigned = note;
    EXPECT_EQ(0u, assigned.GetFTSearchScore());
    // Opening gives the score to the body, and a handle later bound to that body takes it back.
    ASSERT_EQ(0u, scored.Open());
    auto* body = static_cast<QDDocumentBody*>(scored.GetNoteBody());
    EXPECT_EQ(42u, body->GetFTSearchScore());
    QDDocument fromBody;
    fromBody = body;
    EXPECT_EQ(42u, fromBody.GetFTSearchScore());
    // The constructor must accept a null database body; the temporary is destroyed at the end of
    // the line.
    QDDocument(static_cast<QDDatabaseBody*>(nullptr), 0, 7);
}

/* A note bound by id is opened as the class the bind found only while it still is that class: one
 * saved as another class in between is refused at the open, and one left alone opens with the
 * class and body the bind gave. */
TEST_F(DocumentTest, TheOpenOfABoundNoteChecksTheClassItFinds)
{
    DWORD changed = SavedDocument({}), kept = SavedDocument({});
    // Bound while the note is still a document. The class is then changed through the engine, so
    // what the bind found no longer holds at the open.
    QDDocument stale(Db(), changed, 0);
    NOTEHANDLE note = 0;
    ASSERT_EQ(NOERROR, PcNoteOpen(Handle(), changed, 0, &note));
    WORD form = NOTE_CLASS_FORM;
    ASSERT_EQ(NOERROR, PcNoteInfoSet(note, NOTE_CLASS, &form));
    ASSERT_EQ(NOERROR, PcNoteUpdate(note, 0));
    PcNoteClose(note);
    EXPECT_EQ(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED, stale.Open());
    EXPECT_FALSE(stale.IsOpen());
    QDDocument fresh(Db(), kept, 0);  // bound after the save: its read is current at the open
    ASSERT_EQ(0u, fresh.Open());
    EXPECT_EQ(QDCLASSID_QDDOCUMENTBODY, fresh.GetNoteBody()->GetClassID());
    // The mask removes the top bit of the class word before the comparison, so the test depends on
    // the class alone.
    EXPECT_EQ((DWORD)NOTE_CLASS_DOCUMENT, fresh.GetNoteBody()->GetNoteClass() & 0x7FFFu);
}

TEST_F(DocumentTest, NoteHandlesAreCheckedByKindAndBody)
{
    DWORD form = SavedNote({}, NOTE_CLASS_FORM);
    DWORD docid = SavedDocument({});

    // A plain note handle without body is taken whatever note it is bound to; opening then fails.
    QDNote formNote(Db(), form);
    QDDocument doc;
    doc = formNote;
    // The assignment could not tell that the note is a form, because nothing had been read yet;
    // the open is the first step that can.
    EXPECT_EQ(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED, doc.Open());
    EXPECT_FALSE(doc.IsOpen());

    // Open, the form's body is no document body; a document's body is.
    ASSERT_EQ(0u, formNote.Open());
    // Once the note is open its body shows what it is, so the same assignment that passed above is
    // refused at once, as is the copy.
    EXPECT_EQ(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED, Thrown([&] { doc = formNote; }));
    EXPECT_EQ(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED, Thrown([&] { QDDocument copy(formNote, 0); }));
    QDNote docNote(Db(), docid);
    ASSERT_EQ(0u, docNote.Open());
    EXPECT_EQ(QDCLASSID_QDDOCUMENTBODY, docNote.GetNoteBody()->GetClassID());
    doc = docNote;
    // The document shares the body of the note handle and does not get one of its own.
    EXPECT_EQ(docNote.GetNoteBody(), doc.GetNoteBody());
}

TEST_F(DocumentTest, CategoriesAndAbstractedFlagComeFromTheNote)
{
    QDDocument doc;
    ASSERT_EQ(0u, db.CreateDocument(&doc));
    EXPECT_EQ(0u, doc.GetCategories().GetCount());
    EXPECT_FALSE(doc.IsAbstracted());
    NOTEHANDLE h = doc.GetNoteHandle(1);
    // Two entries of 3 and 4 characters: 6 bytes of counts and 7 of text make 13. The length must
    // be given, because the zero bytes would otherwise end the string early.
    std::string list("\x02\x00\x03\x00\x04\x00OneTwo!", 13);
    Append(h, "Categories", TYPE_TEXT_LIST, list);
    WORD flags = NOTE_FLAG_ABSTRACTED;
    ASSERT_EQ(0, PcNoteInfoSet(h, NOTE_FLAGS, &flags));
    // The list and the flag were written to the note directly, and the document reads them only
    // after this refresh.
    ASSERT_EQ(0u, doc.RefreshObjectFromNoteHandle());
    QDText categories;
    ASSERT_EQ(0u, Thrown([&] { categories = doc.GetCategories(); }));
    ASSERT_EQ(2u, categories.GetCount());
    EXPECT_EQ("One", Text(categories[0]));
    EXPECT_EQ("Two!", Text(categories[1]));
    EXPECT_TRUE(doc.IsAbstracted());
}

TEST_F(DocumentTest, FormNoteIsTheDatabaseFormOfTheFirstName)
{
    // The title holds a name and, after the bar, an alias; the cases below find the form by
    // either.
    NOTEID main = SavedNote({{"$TITLE", "Main | M"}}, NOTE_CLASS_FORM);
    QDDocument doc;
    ASSERT_EQ(0u, db.CreateDocument(&doc));
    QDForm form;
    EXPECT_EQ(QDERR_NULL_POINTER, doc.GetFormNote(static_cast<QDForm*>(nullptr)));

    // Without "Form" the handle is emptied and the warning is never thrown.
    {
        QDForm stale;
        // The handle is bound to a real form first, so that finding it null afterwards proves that
        // the call emptied it.
        ASSERT_EQ(0u, Db()->GetForm(QDString("Main"), &stale));
        QDThrowAllErrorsScope throwing;
        EXPECT_EQ(QDWARN_NOT_FOUND, doc.GetFormNote(&stale));
        EXPECT_TRUE(stale.IsNull());
    }

    // Only the first name is looked up. With "Other" before "Main" the result is an error,
    // although the second name has a form in the database.
    struct Case {
        const char* forms[2];
        QDRESULT status;
        NOTEID found;
    } cases[] = {
        {{"Main", nullptr}, 0, main},
        {{"M", "Other"}, 0, main},
        {{"Other", "Main"}, QDERR_NOT_FOUND, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.forms[0]);
        QDText names;
        for (const char* f : c.forms)
            if (f)
                names << QDString(f);
        ASSERT_EQ(0u, doc.SetFormNote(names));
        QDForm found;
        EXPECT_EQ(c.status, doc.GetFormNote(&found));
        EXPECT_EQ(c.found, found.GetNoteID());
    }

    QDDocument unbound;
    // Bound by id only: its form cannot be read until the document is opened, after which the same
    // call finds "Main".
    QDDocument closed(Db(), SavedDocument({"Main"}), 0);
    EXPECT_EQ(QDERR_NO_BODY, unbound.GetFormNote(&form));
    EXPECT_EQ(QDERR_NOTE_NOT_OPEN, closed.GetFormNote(&form));
    ASSERT_EQ(0u, closed.Open());
    ASSERT_EQ(0u, closed.GetFormNote(&form));
    EXPECT_EQ(main, form.GetNoteID());
}

TEST_F(DocumentTest, NewMemoHasItsFormAndAnEmptyBody)
{
    QDRESULT status = 1;
    // The new body is handed to the document handle on assignment, and the test never deletes it.
    // The raw pointer is kept only to question the body directly.
    auto* memo = new QDDocumentBody(Db(), &status, QDMAILMSGTYPE_MEMO);
    QDDocument doc;
    doc = memo;
    ASSERT_EQ(0u, status);
    EXPECT_EQ(QDMAILMSGTYPE_MEMO, memo->GetMailMessageType());
    EXPECT_TRUE(memo->IsRetainedAfterClose()) << "a library-made message stays with its handle";
    QDRESULT got = 1;
    EXPECT_EQ("Memo", FormOf(doc, &got));
    EXPECT_EQ(0u, got);
    QDRichText body;
    ASSERT_EQ(0u, doc.GetItem(QDString("Body"), &body));
    EXPECT_EQ(ITEM_SIGN | ITEM_SEAL, body.GetFlags());
    EXPECT_EQ("", Text(body.GetText()));

    ASSERT_EQ(0u, doc.Save());
    NOTEHANDLE h = 0;
    ASSERT_EQ(0, PcNoteOpen(Handle(), doc.GetNoteID(), 0, &h));
    BLOCKID item{}, value{};
    WORD type = 0;
    DWORD length = 0;
    ASSERT_EQ(0, PcItemInfo(h, "Body", 4, &item, &type, &value, &length));
    EXPECT_EQ(TYPE_COMPOSITE, type);
    // Read through the engine after the save, to show that the empty body was really stored as an
    // item and not left out.
    EXPECT_EQ(2u, length) << "an empty rich-text value: its type word alone";
    PcNoteClose(h);
    EXPECT_EQ(std::vector<std::string>{"Memo"}, StoredForms(doc.GetNoteID()));

    // Only ordinary documents and memos are made new.
    QDRESULT refused = 0;
    // The constructor refuses by throwing, and in that case the new expression itself releases the
    // memory.
    EXPECT_EQ(QDERR_ASSERTION_FAILED, Thrown([&] { new QDDocumentBody(Db(), &refused, QDMAILMSGTYPE_REPLY); }));
}

// Uses a second database, closing.vdx, so that closing it does not disturb the one the base
// fixture works with. Each test sets up who holds the database and then checks whether closing a
// document closed it.
class CloseDatabaseTest : public DocumentTest {
protected:
    /* A document of its own database handle, opened with the close-database flag; the handle let go. */
    QDDocument FlaggedDocument(DWORD id, QDDatabase* keep = nullptr)
    {
        QDDatabase own;
        EXPECT_EQ(0u, own.CreateDatabaseBody(&session, QDString("closing.vdx"), QDString("")));
        EXPECT_EQ(0u, own.Open(0));
        QDDocument doc(own.GetDatabaseBody(), id, 0);
        // The flag is set before the open, as the body is to stay with the handle and to close the
        // database when the document is closed.
        doc.SetCloseDatabase(1);
        EXPECT_EQ(0u, doc.Open());
        // Without keep the local handle ends with this function, and the returned document is the
        // only holder left. With keep the caller becomes a second one.
        if (keep)
            *keep = own;
        return doc;
    }

    void SetUp() override
    {
        DocumentTest::SetUp();
        ASSERT_EQ(0, PcDbCreate("closing.vdx", 0, FALSE, 0, 0, 0));
        // The handles used to prepare the file end with SetUp, so they do not count as holders in
        // the tests.
        QDDatabase maker;
        ASSERT_EQ(0u, maker.CreateDatabaseBody(&session, QDString("closing.vdx"), QDString("")));
        ASSERT_EQ(0u, maker.Open(0));
        QDDocument doc;
        ASSERT_EQ(0u, maker.CreateDocument(&doc));
        ASSERT_EQ(0u, doc.SetFormNote(QDString("Kept")));
        ASSERT_EQ(0u, doc.Save());
        id = doc.GetNoteID();
    }

    DWORD id = 0;
};

TEST_F(CloseDatabaseTest, ClosingTheOnlyHolderClosesTheDatabaseAndKeepsTheBody)
{
    QDDocument doc = FlaggedDocument(id);
    // Kept to compare addresses: after the close, and again after reopening, the handle must still
    // have this same body and not a new one.
    QDDocumentBody* body = static_cast<QDDocumentBody*>(doc.GetNoteBody());
    EXPECT_TRUE(body->IsRetainedAfterClose());
    ASSERT_EQ(0u, doc.Close());
    EXPECT_FALSE(doc.GetDatabase().IsOpen());
    ASSERT_EQ(body, doc.GetNoteBody()) << "the body stays with the handle";
    // Opening again opens the database again, on the same body.
    ASSERT_EQ(0u, doc.Open());
    EXPECT_TRUE(doc.GetDatabase().IsOpen());
    EXPECT_EQ(body, doc.GetNoteBody());
    QDRESULT status = 1;
    EXPECT_EQ("Kept", FormOf(doc, &status));
}

TEST_F(CloseDatabaseTest, AnotherHolderKeepsTheDatabaseOpen)
{
    QDDatabase kept;
    QDDocument doc = FlaggedDocument(id, &kept);
    ASSERT_EQ(0u, doc.Close());
    EXPECT_TRUE(kept.IsOpen());

    QDDocument first = FlaggedDocument(id);
    // Made from the database body of the first document, so both hold the same open database.
    // Closing the first, flagged as it is, must leave it open for the second.
    QDDocument second(first.GetDatabase().GetDatabaseBody(), id, 0);
    ASSERT_EQ(0u, second.Open());
    ASSERT_EQ(0u, first.Close());
    EXPECT_TRUE(second.GetDatabase().IsOpen()) << "the second document still holds it";
}

TEST_F(CloseDatabaseTest, WithoutTheFlagTheDatabaseStaysAndTheBodyGoes)
{
    QDDatabase own;
    ASSERT_EQ(0u, own.CreateDatabaseBody(&session, QDString("closing.vdx"), QDString("")));
    ASSERT_EQ(0u, own.Open(0));
    QDDocument doc(own.GetDatabaseBody(), id, 0);
    // Drops the last separate handle, which leaves the document as the only holder. That the
    // database stays open is then due to the missing flag and not to somebody else.
    own = QDDatabase();
    ASSERT_EQ(0u, doc.Open());
    ASSERT_EQ(0u, doc.Close());
    EXPECT_TRUE(doc.GetDatabase().IsOpen());
    // In contrast to the flagged case the body is let go at the close, and the handle has none.
    EXPECT_EQ(nullptr, doc.GetNoteBody());
}

/* Reads the documents in a process of its own: the child runs this test with the data directory set. */
TEST(DocumentProcess, ReadsTheFormsSavedByTheParent)
{
    std::string dir;
    DWORD unused = 0;
    // The settings come from the environment and are there only when the parent test starts this
    // one. In an ordinary run the test skips itself.
    if (!qdtest::ChildSettings("QD_DOC_CHILD_DIR", nullptr, &dir, &unused))
        GTEST_SKIP() << "run by another test";
    QDPellumSession session;
    QDDatabase db;
    // A fatal failure inside the helper returns only from the helper; the macro makes it end this
    // test too, before the database is used.
    ASSERT_NO_FATAL_FAILURE(qdtest::OpenParentDatabase(session, dir, "notes.vdx", db));
    QDDocumentArray docs;
    ASSERT_EQ(0u, db.GetDocuments(&docs));
    ASSERT_EQ(1u, docs.GetCount());
    QDDocument doc = docs[0];
    ASSERT_EQ(0u, doc.Open());
    QDString name;
    ASSERT_EQ(0u, doc.GetFormNote(&name));
    // The parent stored two names, and a single read must give the first.
    EXPECT_EQ(std::string(name.GetBuf()), "From the parent");
    doc.Close();
    db.Close();
}

TEST_F(DocumentTest, AnotherProcessReadsTheSavedForm)
{
    SavedDocument({"From the parent", "second"});
    std::string dirEnv = "QD_DOC_CHILD_DIR=" + temp.dir().path().string();
    // The child is selected by its full test name and finds the directory through the variable.
    // Both are plain strings here, so renaming the test or the variable above has to be repeated
    // in this place.
    qdtest::RunChildCase("DocumentProcess.ReadsTheFormsSavedByTheParent", {dirEnv});
}

}  // namespace
