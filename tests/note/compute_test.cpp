/*
 * compute_test.cpp: computing documents with their forms over a real database file: the form found
 * by the document's "Form", a missing form an error unless asked to go on, and the item cache
 * rebuilt from the note whatever the outcome.
 */
#include <gtest/gtest.h>

#include "notefixture.h"
#include "qddoc.h"

namespace {

using qdtest::NoteTest;

class ComputeTest : public NoteTest {};

TEST_F(ComputeTest, TheDocumentsOwnFormIsFoundOrTheMissingOneReported)
{
    SavedNote({{"$TITLE", "Order"}}, NOTE_CLASS_FORM);
    struct Case {
        const char* form;  // null: no "Form" item
        int continueonerror;
        QDRESULT result;
    } cases[] = {
        {"Order", 0, 0},
        {nullptr, 0, 0},
        {"Missing", 0, QDPlatformStatus(ERR_DESIGN_NOT_FOUND)},
        {"Missing", 1, 0},
    };
    for (const Case& c : cases) {
        QDDocument doc;
        ASSERT_EQ(0u, db.CreateDocument(&doc));
        if (c.form) {
            ASSERT_EQ(0u, doc.SetFormNote(QDString(c.form)));
        }
        // A change only in the cache reaches the note and stays in the rebuilt cache.
        QDText value;
        value << QDString("kept");
        ASSERT_EQ(0u, doc.CreateItem(QDString("Field"), value, 0, QDITEMOPTION_REPLACE, nullptr));
        EXPECT_EQ(c.result, doc.ComputeWithForm(c.continueonerror)) << (c.form ? c.form : "no form");
        NOTEHANDLE note = doc.GetNoteBody()->GetNoteHandle();
        char buf[16] = {0};
        PcItemGetText(note, "Field", buf, sizeof buf);
        EXPECT_STREQ("kept", buf) << "the cached change did not reach the note";
        EXPECT_TRUE(doc.HasItem(QDString("Field")));
        doc.Close();
    }
    QDDocument closed;
    EXPECT_EQ(QDERR_NO_BODY, closed.ComputeWithForm(0));
}

}  // namespace
