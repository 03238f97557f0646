/*
 * The design-element classes over a real database: the note-body factory gives each design note
 * its body class, typed handles refuse other kinds, and new bodies keep their save rules.
 */
#include <gtest/gtest.h>

#include <string>

#include "dbfixture.h"
#include "qdagent.h"
#include "qdsbform.h"
#include "qdview.h"

namespace qdtest {
namespace {

// Builds design notes with the C-level note calls, then looks them up, binds, saves and closes
// them through the typed handle classes. SetUp leaves an open database, its body and the raw
// DBHANDLE; the helpers write through the raw handle, while the tests mostly go through the body.
// Wrong names and failed saves are checked as returned codes, but binding or copying a note of the
// wrong kind is expected to throw a QDRESULT.
class DesignClassTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        db = MakeOpen("descls.vdx");
        body = db.GetDatabaseBody();
        handle = body->GetDbHandle();
    }

    // Failures here are reported with EXPECT rather than ASSERT, because a fatal assertion cannot
    // be used in a function that returns a value. A null flags argument leaves the note without a
    // $Flags item.
    NOTEID Make(WORD cls, const char* title, const char* flags)
    {
        NOTEHANDLE note = 0;
        EXPECT_EQ(0, PcNoteCreate(handle, &note));
        EXPECT_EQ(0, PcNoteInfoSet(note, NOTE_CLASS, &cls));
        EXPECT_EQ(0, PcItemSetText(note, "$TITLE", title, 0xFFFF));
        if (flags) {
            EXPECT_EQ(0, PcItemSetText(note, "$Flags", flags, 0xFFFF));
        }
        if (cls == NOTE_CLASS_FIELD)
            AppendSharedFieldDefinition(note, title);
        EXPECT_EQ(0, PcNoteUpdate(note, 0));
        // The id is read after the update, since an element that was never saved has no note id
        // yet.
        NOTEID id = 0;
        EXPECT_EQ(0, PcNoteInfoGet(note, NOTE_ID, &id));
        PcNoteClose(note);
        return id;
    }

    NOTEID MakeFolder(const char* name)
    {
        NOTEID id = 0;
        EXPECT_EQ(0, PcFolderCreate(handle, 0, 0, 0, name, (WORD)strlen(name), DESIGN_SHARED, 0, &id));
        return id;
    }

    QDDatabase db;
    QDDatabaseBody* body = nullptr;
    DBHANDLE handle = 0;
};

TEST_F(DesignClassTest, LookupsBindTypedHandlesWhoseBodiesFitTheNote)
{
    Make(NOTE_CLASS_FORM, "Main", nullptr);
    // This note has the same class as "Main"; only its $Flags text sets it apart, so the subform
    // lookup and body class in the table depend on it.
    Make(NOTE_CLASS_FORM, "Part", "ACU3");
    Make(NOTE_CLASS_FILTER, "Nightly", nullptr);
    Make(NOTE_CLASS_FIELD, "Shared", nullptr);
    Make(NOTE_CLASS_VIEW, "All", nullptr);
    MakeFolder("Saved");

    QDForm form;
    QDSubform subform;
    QDAgent agent;
    QDSharedField field;
    QDViewFolder view, folder;
    // The lookups run while the table is being initialised, so the handles must be declared above
    // it, and every lookup is finished before the loop opens the first note.
    struct Case {
        const char* name;
        QDNote* handle;
        QDRESULT found;
        QDCLASSID bodyclass;
    } cases[] = {
        {"Main", &form, body->GetForm(QDString("Main"), &form), QDCLASSID_QDFORMBODY},
        {"Part", &subform, body->GetSubform(QDString("Part"), &subform), QDCLASSID_QDSUBFORMBODY},
        {"Nightly", &agent, body->GetAgent(QDString("Nightly"), &agent), QDCLASSID_QDAGENTBODY},
        {"Shared", &field, body->GetSharedField(QDString("Shared"), &field), QDCLASSID_QDSHAREDFIELDBODY},
        {"All", &view, body->GetViewFolder(QDString("All"), &view), QDCLASSID_QDVIEWFOLDERBODY},
        {"Saved", &folder, body->GetViewFolder(QDString("Saved"), &folder), QDCLASSID_QDVIEWFOLDERBODY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(0u, c.found);
        ASSERT_EQ(0u, c.handle->Open(0));
        // The handle is seen here as a plain QDNote, so the class id has to come from the body
        // that was actually created for the note.
        EXPECT_EQ(c.bodyclass, c.handle->GetNoteBody()->GetClassID());
        EXPECT_STREQ(c.name, c.handle->GetName().GetBuf());
    }
    // Views and folders share one body class, so the table cannot tell "All" from "Saved"; these
    // calls do.
    EXPECT_TRUE(view.IsView());
    EXPECT_FALSE(view.IsFolder());
    EXPECT_TRUE(folder.IsFolder());
}

TEST_F(DesignClassTest, TypedHandlesRefuseNotesOfAnotherKind)
{
    NOTEID viewid = Make(NOTE_CLASS_VIEW, "All", nullptr);
    NOTEID formid = Make(NOTE_CLASS_FORM, "Main", nullptr);
    QDForm form;
    QDViewFolder view;
    QDAgent agent;
    // Written out by hand because EXPECT_THROW checks only the exception's type, not the code it
    // carries. FAIL returns from the test, so the catch below cannot swallow it.
    try {
        form.Assign(body, viewid);
        FAIL() << "a view bound to a form handle";
    } catch (QDRESULT status) {
        EXPECT_EQ(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED, status);
    }
    EXPECT_THROW(agent.Assign(body, formid), QDRESULT);
    view.Assign(body, viewid);
    ASSERT_EQ(0u, view.Open(QDVFOPENFLAGS_DESIGN_ONLY));
    // A copy between kinds, or a foreign body, is refused whatever the throw-all-errors flag says.
    EXPECT_THROW(form = view, QDRESULT);
    // The cast hides the static type, so the refusal has to come from what the handle is bound to
    // at run time.
    EXPECT_THROW(form = static_cast<QDNote&>(view), QDRESULT);
    QDNote plain;
    plain.Assign(body, formid);
    // The counterpart of the refusals above: an untyped handle is accepted when the note it is
    // bound to is a form.
    form = plain;
    EXPECT_EQ(formid, form.GetNoteID());
}

TEST_F(DesignClassTest, NewFormsAndSubformsAreFoundOnceSaved)
{
    QDRESULT status = 0;
    QDForm form;
    // The handle takes over the new body, so the test never deletes it. The name holds two parts
    // split by "|": the form is missing under "Invoice" before the save and found under "inv"
    // after it.
    form = new QDFormBody(body, QDString("Invoice|inv"), &status);
    ASSERT_EQ(0u, status);
    EXPECT_FALSE(body->FormExists(QDString("Invoice")));
    ASSERT_EQ(0u, form.Save());
    EXPECT_TRUE(body->FormExists(QDString("inv")));

    QDSubform subform;
    subform = new QDSubformBody(body, QDString("Header"), &status);
    ASSERT_EQ(0u, status);
    auto* sub = static_cast<QDSubformBody*>(subform.GetNoteBody());
    EXPECT_TRUE(subform.HasItem(QDString("$Body")));
    // Marks the body as changed by hand, so that IsModified returning false below shows that Save
    // cleared the mark.
    sub->SetModifiedMark(1);
    ASSERT_EQ(0u, subform.Save());
    EXPECT_FALSE(subform.IsModified());
    EXPECT_TRUE(body->SubformExists(QDString("Header")));
    EXPECT_FALSE(body->FormExists(QDString("Header")));

    QDFormArray forms(db);
    ASSERT_EQ(0u, body->GetForms(&forms));
    // One form, although a subform was saved too: the list leaves "Header" out and counts the
    // two-part name once.
    ASSERT_EQ(1u, forms.GetCount());
    EXPECT_EQ(form.GetNoteID(), forms[0].GetNoteID());

    QDRESULT empty = 0;
    // The empty name is reported through the status, yet the object exists. No handle took it
    // over, so it must be deleted here.
    QDFormBody* unnamed = new QDFormBody(body, QDString(""), &empty);
    EXPECT_EQ(QDERR_NULL_STRING, empty);
    delete unnamed;
}

TEST_F(DesignClassTest, NewAgentRefusesATakenNameUntilRenamed)
{
    Make(NOTE_CLASS_FILTER, "Nightly", nullptr);
    QDRESULT status = 0;
    QDAgent agent;
    agent = new QDAgentBody(body, QDString("Nightly"), TRUE, &status);
    ASSERT_EQ(0u, status);
    EXPECT_EQ(QDERR_AGENT_SPECIFIED_NAME_ALREADY, agent.Save());
    // The refused save leaves the body in the handle, so the same unsaved agent can be renamed and
    // saved again.
    ASSERT_EQ(0u, agent.SetName(QDString("Weekly")));
    ASSERT_EQ(0u, agent.Save());
    EXPECT_TRUE(body->AgentExists(QDString("Weekly")));
    EXPECT_EQ(0, static_cast<QDAgentBody*>(agent.GetNoteBody())->GetChangeMarks());

    QDAgentArray agents(db);
    ASSERT_EQ(0u, body->GetAgents(&agents));
    EXPECT_EQ(2u, agents.GetCount());
    EXPECT_EQ(QDCLASSID_QDAGENT, agents[1].GetClassID());
}

TEST_F(DesignClassTest, SharedFieldWithNewMarkRefusesATakenName)
{
    Make(NOTE_CLASS_FIELD, "Total", nullptr);
    QDNote plain;
    // Makes a second field note titled "Total". The title is saved first, then the definition is
    // added through a C note handle, which needs the id that the save assigned.
    ASSERT_EQ(0u, body->CreateNote(NOTE_CLASS_FIELD, &plain));
    ASSERT_EQ(0u, plain.CreateItem(QDString("$TITLE"), TYPE_TEXT, "Total", 5, 0, QDITEMOPTION_REPLACE, nullptr));
    ASSERT_EQ(0u, plain.Save());
    {
        NOTEHANDLE note = 0;
        ASSERT_EQ(0, PcNoteOpen(handle, plain.GetNoteID(), 0, &note));
        AppendSharedFieldDefinition(note, "Total");
        ASSERT_EQ(0, PcNoteUpdate(note, 0));
        PcNoteClose(note);
    }
    QDSharedField field;
    ASSERT_EQ(0u, body->GetSharedField(QDString("Total"), &field));
    ASSERT_EQ(0u, field.Open(0));
    auto* shared = static_cast<QDSharedFieldBody*>(field.GetNoteBody());
    ASSERT_EQ(0u, field.Save());  // an existing field saves under its own name
    // Two notes already share the title and the save above still passed; the mark alone turns the
    // name test on.
    shared->SetNewMark(1);
    EXPECT_EQ(QDERR_SHARED_FIELD_NAME_ALREADY, field.Save());
}

TEST_F(DesignClassTest, MarkedFolderIsDeletedOnCloseUnlessSaved)
{
    NOTEID id = MakeFolder("Scratch");
    QDViewFolder folder;
    folder.Assign(body, id);
    ASSERT_EQ(0u, folder.Open(QDVFOPENFLAGS_DESIGN_ONLY));
    // The mark takes effect at Close, not here, so the folder still exists until the next line.
    folder.GetNoteBody()->SetDeleteOnClose(TRUE);
    folder.Close();
    EXPECT_FALSE(body->ViewFolderExists(QDString("Scratch")));

    QDViewFolder kept;
    kept.Assign(body, MakeFolder("Kept"));
    ASSERT_EQ(0u, kept.Open(0));
    ASSERT_EQ(0u, kept.GetViewFolderBody()->ChangeFolderToView());
    kept.GetNoteBody()->SetDeleteOnClose(TRUE);
    // The save in between cancels the deletion and also stores the change from folder to view.
    ASSERT_EQ(0u, kept.Save());
    kept.Close();

    QDViewFolderArray views(db);
    ASSERT_EQ(0u, body->GetViewFolders(&views, QDVFTYPE_VIEW));
    // "Scratch" is gone and "Kept" is now a view, so exactly one entry is left.
    ASSERT_EQ(1u, views.GetCount());
    QDViewFolder view = views[0];
    EXPECT_TRUE(view.IsView());
    // The kind is read without opening the design; its items are there once it is open.
    ASSERT_EQ(0u, view.Open());
    EXPECT_FALSE(view.HasItem(QDString("$Name")));
}

}  // namespace
}  // namespace qdtest
