/*
 * response_test.cpp: response documents over a real database file: threads made with MakeResponse
 * and saved, read back as parent, counts and arrays at one or every depth; the refusals; and a
 * cycle of responses, which the walk of every depth finishes.
 */
#include <gtest/gtest.h>

#include <set>

#include "notefixture.h"
#include "qddoc.h"

namespace {

using qdtest::NoteTest;
using qdtest::Thrown;

class ResponseTest : public NoteTest {
protected:
    /* A saved document, a response to parent when one is given; kept open. */
    QDDocument Saved(const QDDocument* parent = nullptr)
    {
        QDDocument doc;
        EXPECT_EQ(0u, db.CreateDocument(&doc));
        if (parent) {
            EXPECT_EQ(0u, doc.MakeResponse(*parent));
        }
        EXPECT_EQ(0u, doc.Save());
        return doc;
    }
    static std::set<DWORD> Ids(const QDDocumentArray& docs)
    {
        std::set<DWORD> ids;
        for (DWORD i = 0; i < docs.GetCount(); ++i)
            ids.insert(docs.GetNoteID(i));
        return ids;
    }
};

TEST_F(ResponseTest, AThreadReadsBackAtOneAndAtEveryDepth)
{
    QDDocument parent = Saved();
    QDDocument first = Saved(&parent), second = Saved(&parent);
    QDDocument nested = Saved(&second);

    EXPECT_FALSE(parent.IsResponse());
    EXPECT_TRUE(nested.IsResponse());
    EXPECT_EQ(2u, parent.GetResponseCount());
    EXPECT_EQ(0u, first.GetResponseCount());

    QDDocumentArray direct, all;
    ASSERT_EQ(0u, parent.GetResponses(&direct));
    EXPECT_EQ((std::set<DWORD>{first.GetNoteID(), second.GetNoteID()}), Ids(direct));
    ASSERT_EQ(0u, parent.GetAllResponses(&all));
    EXPECT_EQ((std::set<DWORD>{first.GetNoteID(), second.GetNoteID(), nested.GetNoteID()}), Ids(all));
    EXPECT_EQ(QDWARN_NOT_FOUND, first.GetAllResponses(&all));
    EXPECT_EQ(0u, all.GetCount());

    // Reopened, the response still knows its parent, bound but not opened.
    DWORD id = nested.GetNoteID();
    nested.Close();
    QDDocument again(Db(), id, 0);
    ASSERT_EQ(0u, again.Open());
    QDDocument found;
    ASSERT_EQ(0u, again.GetParentDocument(&found));
    EXPECT_EQ(second.GetNoteID(), found.GetNoteID());
    EXPECT_FALSE(found.IsOpen());
    QDDocument none;
    EXPECT_EQ(QDWARN_NOT_FOUND, parent.GetParentDocument(&none));
    EXPECT_TRUE(none.IsNull());
}

TEST_F(ResponseTest, NoResponsesIsAWarningEvenWhenErrorsThrow)
{
    QDDocument lone = Saved();
    QDThrowAllErrorsScope throwing;
    QDDocumentArray responses;
    EXPECT_EQ(QDWARN_NOT_FOUND, lone.GetResponses(&responses));
    EXPECT_EQ(0u, responses.GetCount());
}

TEST_F(ResponseTest, UnsavedDocumentsAndBadParentsAreRefused)
{
    QDDocument fresh;
    ASSERT_EQ(0u, db.CreateDocument(&fresh));
    QDDocumentArray responses;
    QDDocument parent;
    EXPECT_EQ(QDERR_NOTE_NOT_OPEN, fresh.GetResponses(&responses));
    EXPECT_EQ(QDERR_NOTE_NOT_OPEN, fresh.GetAllResponses(&responses));
    EXPECT_EQ(QDERR_NOTE_NOT_OPEN, fresh.GetParentDocument(&parent));
    EXPECT_EQ(QDERR_NOTE_NOT_OPEN, Thrown([&] { fresh.GetResponseCount(); }));

    QDDocument saved = Saved();
    EXPECT_EQ(QDERR_INVALID_PARAMETER, saved.GetParentDocument(nullptr));
    EXPECT_EQ(QDERR_INVALID_PARAMETER, saved.GetAllResponses(nullptr));
    EXPECT_EQ(QDERR_UNINITIALIZED_ARGUMENT, fresh.MakeResponse(QDDocument()));
    EXPECT_EQ(QDERR_INVALID_PARAMETER, saved.MakeResponse(saved)) << "a document answering itself";
    QDDocument sameNote(Db(), saved.GetNoteID(), 0);
    EXPECT_EQ(QDERR_INVALID_PARAMETER, saved.MakeResponse(sameNote)) << "itself through another handle";
    EXPECT_FALSE(saved.IsResponse());

    // The same file opened a second time is another database object.
    QDDatabase other;
    ASSERT_EQ(0u, other.CreateDatabaseBody(&session, QDString("notes.vdx"), QDString("")));
    ASSERT_EQ(0u, other.Open(0));
    QDDocument elsewhere(other.GetDatabaseBody(), saved.GetNoteID(), 0);
    EXPECT_EQ(QDERR_CANT_MAKE_RESPONSE_DOCUMENT, fresh.MakeResponse(elsewhere));
}

TEST_F(ResponseTest, ACycleOfResponsesIsWalkedOnce)
{
    // Two documents answering each other: made with the library, one after the other.
    QDDocument a = Saved();
    QDDocument b = Saved(&a);
    ASSERT_EQ(0u, a.MakeResponse(b));
    ASSERT_EQ(0u, a.Save());
    QDDocument c = Saved(&b);
    QDDocumentArray all;
    ASSERT_EQ(0u, a.GetAllResponses(&all));
    EXPECT_EQ((std::set<DWORD>{a.GetNoteID(), b.GetNoteID(), c.GetNoteID()}), Ids(all));
    EXPECT_EQ(QDWARN_NOT_FOUND, c.GetAllResponses(&all));
}

}  // namespace
