/*
 * Creating and deleting forms, subforms, shared fields and agents in a real database: new
 * elements stay unsaved on a handle or are saved at once without one, copies carry the marks that
 * make their save refuse a taken name, and deletions by name find the right kind.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "dbfixture.h"
#include "qdagent.h"
#include "qdrttype.h"
#include "qdsbform.h"
#include "qdview.h"

namespace qdtest {
namespace {

class DesignCreateTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        db = MakeOpen("descreate.vdx");
        body = db.GetDatabaseBody();
    }

    /* The number of elements a list operation finds (0 for "No match found"). */
    template <class Array, class List>
    DWORD Count(List list)
    {
        Array array(db);
        QDRESULT status = (body->*list)(&array);
        EXPECT_TRUE(status == 0 || status == QDWARN_NOT_FOUND) << std::hex << status;
        return status == 0 ? array.GetCount() : 0;
    }
    DWORD Forms() { return Count<QDFormArray>(&QDDatabaseBody::GetForms); }
    DWORD Subforms() { return Count<QDSubformArray>(&QDDatabaseBody::GetSubforms); }
    DWORD SharedFields() { return Count<QDSharedFieldArray>(&QDDatabaseBody::GetSharedFields); }
    DWORD Agents() { return Count<QDAgentArray>(&QDDatabaseBody::GetAgents); }

    /* The text of an item of an open note ("" without one). */
    static std::string ItemText(QDNote& note, const char* name)
    {
        char buf[256] = {0};
        PcItemGetText(note.GetNoteBody()->GetNoteHandle(), name, buf, sizeof buf);
        return buf;
    }

    /* The data type of an item of an open note (0 without one). */
    static WORD DataType(QDNote& note, const char* name)
    {
        BLOCKID item{}, value{};
        WORD type = 0;
        DWORD length = 0;
        EXPECT_EQ(0, PcItemInfo(note.GetNoteBody()->GetNoteHandle(), name, (WORD)strlen(name), &item, &type, &value,
                                &length));
        return type;
    }

    QDDatabase db;
    QDDatabaseBody* body = nullptr;
};

/* ---- Forms ---- */

TEST_F(DesignCreateTest, NewFormIsUnsavedUntilTheCallerSavesIt)
{
    QDForm form;
    ASSERT_EQ(0u, db.CreateForm(QDString("Invoice"), &form));
    ASSERT_TRUE(form.IsOpen());
    EXPECT_EQ(0u, form.GetNoteID());
    EXPECT_EQ(0x00010004u, form.GetNoteType());
    EXPECT_FALSE(db.FormExists(QDString("Invoice")));
    ASSERT_EQ(0u, form.Save());
    EXPECT_TRUE(db.FormExists(QDString("Invoice")));

    QDForm again;
    EXPECT_EQ(QDERR_NOTE_ALREADY_EXISTS_DATABASE, db.CreateForm(QDString("Invoice"), &again));
    EXPECT_TRUE(again.IsNull());

    // A copy is a new unsaved form of the same name beside its source.
    QDForm copy;
    ASSERT_EQ(0u, db.CreateForm(form, &copy));
    ASSERT_EQ(0u, copy.Save());
    EXPECT_NE(form.GetNoteID(), copy.GetNoteID());
    EXPECT_EQ(2u, Forms());
}

TEST_F(DesignCreateTest, FormAndAgentNeedANameAndAHandle)
{
    QDForm form;
    QDAgent agent;
    struct Case {
        const char* what;
        QDRESULT status;
    } cases[] = {
        {"form, empty name", db.CreateForm(QDString(""), &form)},
        {"form, no handle", db.CreateForm(QDString("Memo"), nullptr)},
        {"agent, empty name", db.CreateAgent(QDString(""), TRUE, &agent)},
        {"agent, no handle", db.CreateAgent(QDString("Nightly"), TRUE, nullptr)},
        {"subform, empty name", db.CreateSubform(QDString(""), nullptr)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(QDERR_INVALID_PARAMETER, c.status);
    }
    EXPECT_EQ(0u, Forms() + Subforms() + Agents());

    db.Close();
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, db.CreateForm(QDString("Memo"), &form));
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, db.CreateAgent(QDString("Nightly"), TRUE, &agent));
    QDSubform subform;
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, db.CreateSubform(QDString("Header"), &subform));
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, db.CreateSharedField(QDString("Total"), QDRTTYPE_NUMBER_FIELD, nullptr));

    QDDatabase none;
    EXPECT_EQ(QDERR_NO_BODY, none.CreateForm(QDString("Memo"), &form));
    EXPECT_EQ(QDERR_NO_BODY, none.DeleteAgent(&agent));
}

/* ---- Subforms ---- */

TEST_F(DesignCreateTest, SubformsAreBoundUnsavedOrSavedAtOnceAndNamesMayRepeat)
{
    QDSubform bound;
    ASSERT_EQ(0u, db.CreateSubform(QDString("Header"), &bound));
    EXPECT_EQ(0x00020004u, bound.GetNoteType());
    EXPECT_TRUE(bound.HasItem(QDString("$Body")));
    EXPECT_EQ(0u, Subforms());
    ASSERT_EQ(0u, bound.Save());

    // Without a handle the subform is written at once; a taken name is no obstacle.
    ASSERT_EQ(0u, db.CreateSubform(QDString("Header"), nullptr));
    EXPECT_EQ(2u, Subforms());
    EXPECT_EQ(0u, Forms());

    // A handle given to a failing creation is emptied first.
    QDSubform reused = bound;
    EXPECT_EQ(QDERR_INVALID_PARAMETER, db.CreateSubform(QDString(""), &reused));
    EXPECT_TRUE(reused.IsNull());
}

TEST_F(DesignCreateTest, SubformCopyOpensItsSourceAndCountsAsModified)
{
    QDSubform source;
    ASSERT_EQ(0u, db.CreateSubform(QDString("Footer"), &source));
    ASSERT_EQ(0u, source.Save());
    NOTEID id = source.GetNoteID();
    source.Close();
    source.Assign(body, id);
    ASSERT_FALSE(source.IsOpen());

    QDSubform copy;
    ASSERT_EQ(0u, db.CreateSubform(source, &copy));
    EXPECT_TRUE(source.IsOpen());
    EXPECT_TRUE(copy.IsModified());
    ASSERT_EQ(0u, copy.Save());
    EXPECT_FALSE(copy.IsModified());

    ASSERT_EQ(0u, db.CreateSubform(source, nullptr));
    EXPECT_EQ(3u, Subforms());

    QDSubform unbound;
    EXPECT_EQ(QDERR_NO_BODY, db.CreateSubform(unbound, &copy));
    EXPECT_TRUE(copy.IsNull());
}

/* ---- Shared fields ---- */

TEST_F(DesignCreateTest, SharedFieldFromAFieldDefinition)
{
    QDSharedField field;
    ASSERT_EQ(0u, db.CreateSharedField(QDFormField(QDString("Total"), QDRTTYPE_NUMBER_FIELD), &field));
    EXPECT_EQ(0x00000400u, field.GetNoteType());
    EXPECT_EQ("Total", ItemText(field, "$TITLE"));
    EXPECT_EQ("Total", ItemText(field, "$Fields"));
    EXPECT_EQ(TYPE_NUMBER, DataType(field, "Total"));
    EXPECT_TRUE(field.HasItem(QDString("$Body")));
    EXPECT_FALSE(db.SharedFieldExists(QDString("Total")));
    ASSERT_EQ(0u, field.Save());
    EXPECT_TRUE(db.SharedFieldExists(QDString("Total")));

    // Saved at once without a handle: a taken name is refused and nothing is written.
    ASSERT_EQ(0u, db.CreateSharedField(QDString("Subject"), QDRTTYPE_TEXT_FIELD, nullptr));
    EXPECT_EQ(QDERR_SHARED_FIELD_NAME_ALREADY, db.CreateSharedField(QDString("Subject"), QDRTTYPE_TEXT_FIELD, nullptr));
    EXPECT_EQ(2u, SharedFields());

    // Bound to a handle it is made, and its save refuses the name.
    QDSharedField twin;
    ASSERT_EQ(0u, db.CreateSharedField(QDString("Subject"), QDRTTYPE_AUTHORS_FIELD, &twin));
    EXPECT_EQ(QDERR_SHARED_FIELD_NAME_ALREADY, twin.Save());
    EXPECT_EQ(2u, SharedFields());
}

TEST_F(DesignCreateTest, SharedFieldNameAndTypeAreChecked)
{
    EXPECT_EQ(QDERR_NULL_STRING, db.CreateSharedField(QDString(""), QDRTTYPE_TEXT_FIELD, nullptr));
    EXPECT_EQ(QDERR_INVALID_PARAMETER, db.CreateSharedField(QDFormField(), nullptr));
    // A type that is no field type is thrown even while errors are returned.
    for (QDRTTYPE type : {QDRTTYPE_ELEMENT, QDRTTYPE_TABLE, QDRTTYPE_SUBFORM}) {
        SCOPED_TRACE((int)type);
        EXPECT_EQ(QDERR_INVALID_PARAMETER, Thrown([&] { return db.CreateSharedField(QDString("Odd"), type, nullptr); }));
    }
    // A field without a name is never made (its constructor refuses it), so nothing is written.
    QDSharedField field;
    EXPECT_EQ(QDERR_NULL_STRING,
              Thrown([&] { return db.CreateSharedField(QDFormField(QDString(""), QDRTTYPE_TEXT_FIELD), &field); }));
    EXPECT_TRUE(field.IsNull());
    EXPECT_EQ(0u, SharedFields());
    {
        QDThrowAllErrorsScope throwing;
        EXPECT_EQ(QDERR_NULL_STRING, Thrown([&] { return db.CreateSharedField(QDString(""), QDRTTYPE_TEXT_FIELD, &field); }));
    }
}

TEST_F(DesignCreateTest, SharedFieldCopyNeedsAFreeNameToBeSaved)
{
    QDSharedField source;
    ASSERT_EQ(0u, db.CreateSharedField(QDString("Status"), QDRTTYPE_KEYWORDS_FIELD, &source));
    ASSERT_EQ(0u, source.Save());
    source.Close();

    EXPECT_EQ(QDERR_SHARED_FIELD_NAME_ALREADY, db.CreateSharedField(source, nullptr));
    EXPECT_EQ(1u, SharedFields());

    QDSharedField copy;
    ASSERT_EQ(0u, db.CreateSharedField(source, &copy));
    EXPECT_EQ(QDERR_SHARED_FIELD_NAME_ALREADY, copy.Save());
    ASSERT_EQ(0u, QDWriteDesignTitle(copy.GetNoteBody(), QDString("State")));
    ASSERT_EQ(0u, copy.Save());
    EXPECT_EQ(2u, SharedFields());

    // Into another database the copy is saved at once.
    QDDatabase other = MakeOpen("other.vdx");
    ASSERT_EQ(0u, other.CreateSharedField(source, nullptr));
    EXPECT_TRUE(other.SharedFieldExists(QDString("Status")));
}

/* A title the note cannot take (its summary is full) fails and leaves the title it had. */
TEST_F(DesignCreateTest, ATitleThatCannotBeWrittenLeavesTheOldOne)
{
    QDSharedField field;
    ASSERT_EQ(0u, db.CreateSharedField(QDString("Status"), QDRTTYPE_KEYWORDS_FIELD, &field));
    ASSERT_EQ(0u, QDWriteDesignTitle(field.GetNoteBody(), QDString("State")));
    NOTEHANDLE note = field.GetNoteBody()->GetNoteHandle();
    // Summary items until the summary has no room for a few bytes more.
    const std::string filler(32000, 'f');
    for (DWORD size = 32000; size >= 1; size /= 2)
        while (PcItemAppend(note, ITEM_SUMMARY, "Filler", 6, TYPE_TEXT, filler.data(), size) == NOERROR) {
        }
    EXPECT_EQ(QDPlatformStatus(ERR_NOT_SUMMARY),
              QDWriteDesignTitle(field.GetNoteBody(), QDString("A name much longer than the one it had")));
    EXPECT_EQ("State", ItemText(field, "$TITLE"));
}

/* ---- Agents ---- */

TEST_F(DesignCreateTest, NewAgentsSharedOrPrivate)
{
    QDAgent shared, personal;
    ASSERT_EQ(0u, db.CreateAgent(QDString("Nightly"), TRUE, &shared));
    ASSERT_EQ(0u, db.CreateAgent(QDString("Mine"), FALSE, &personal));
    EXPECT_EQ("E", ItemText(shared, "$AssistFlags"));
    EXPECT_EQ(0u, Agents());
    ASSERT_EQ(0u, shared.Save());
    ASSERT_EQ(0u, personal.Save());
    EXPECT_EQ(2u, Agents());

    QDAgent found;
    ASSERT_EQ(0u, db.GetAgent(QDString("Mine"), &found));
    ASSERT_EQ(0u, found.Open(0));
    EXPECT_EQ(NOTE_CLASS_FILTER | NOTE_CLASS_PRIVATE, found.GetNoteType() & 0xFFFF);
    EXPECT_FALSE(static_cast<QDAgentBody*>(found.GetNoteBody())->IsShared());

    // No test of the name here: the second agent of the name is refused when it is saved.
    QDAgent twin;
    ASSERT_EQ(0u, db.CreateAgent(QDString("Nightly"), TRUE, &twin));
    EXPECT_EQ(QDERR_AGENT_SPECIFIED_NAME_ALREADY, twin.Save());
    EXPECT_EQ(2u, Agents());
}

TEST_F(DesignCreateTest, AgentCopyTakesTheSourceSettingsAndRefusesATakenName)
{
    QDAgent source;
    ASSERT_EQ(0u, db.CreateAgent(QDString("Archive"), TRUE, &source));
    ASSERT_EQ(0u, source.Save());

    QDAgent unbound, copy;
    EXPECT_EQ(QDERR_NO_BODY, db.CreateAgent(unbound, &copy));
    QDAgent closed;
    closed.Assign(body, source.GetNoteID());
    EXPECT_EQ(QDERR_NOTE_NOT_OPEN, db.CreateAgent(closed, &copy));

    ASSERT_EQ(0u, db.CreateAgent(source, &copy));
    auto* made = static_cast<QDAgentBody*>(copy.GetNoteBody());
    EXPECT_EQ(QDAGENTCHANGE_COPY, made->GetChangeMarks());
    EXPECT_EQ(QDERR_AGENT_SPECIFIED_NAME_ALREADY, copy.Save());
    ASSERT_EQ(0u, copy.SetName(QDString("Archive2")));
    ASSERT_EQ(0u, copy.Save());
    EXPECT_EQ(0, made->GetChangeMarks());

    // Settings changed on the source and not yet saved go into a copy saved at once.
    auto* original = static_cast<QDAgentBody*>(source.GetNoteBody());
    ASSERT_EQ(0u, original->SetName(QDString("Purge")));
    ASSERT_EQ(0u, original->SetEnabled(FALSE));
    ASSERT_EQ(0u, db.CreateAgent(source, nullptr));
    QDAgent purge;
    ASSERT_EQ(0u, db.GetAgent(QDString("Purge"), &purge));
    ASSERT_EQ(0u, purge.Open(0));
    EXPECT_EQ("", ItemText(purge, "$AssistFlags"));
    EXPECT_EQ(3u, Agents());
}

/* ---- Deletions ---- */

TEST_F(DesignCreateTest, DeletionsByNameFindTheirKind)
{
    QDForm form;
    ASSERT_EQ(0u, db.CreateForm(QDString("Memo"), &form));
    ASSERT_EQ(0u, form.Save());
    ASSERT_EQ(0u, db.CreateSubform(QDString("Part"), nullptr));
    ASSERT_EQ(0u, db.CreateSharedField(QDString("Total"), QDRTTYPE_NUMBER_FIELD, nullptr));

    EXPECT_EQ(QDERR_NOT_FOUND, db.DeleteFormXYZ(QDString("Part")));
    EXPECT_EQ(QDERR_NOT_FOUND, db.DeleteSubform(QDString("Memo")));
    EXPECT_EQ(QDERR_INVALID_PARAMETER, db.DeleteSubform(QDString("")));
    EXPECT_EQ((QDRESULT)ERR_DESIGN_NOT_FOUND, db.DeleteSharedField(QDString("Memo")));
    ASSERT_EQ(0u, db.DeleteSubform(QDString("Part")));
    ASSERT_EQ(0u, db.DeleteSharedField(QDString("Total")));
    ASSERT_EQ(0u, db.DeleteFormXYZ(QDString("Memo")));
    EXPECT_EQ(0u, Forms() + Subforms() + SharedFields());
    // A form the caller holds open stays open: a deletion by name closes only its own handle.
    EXPECT_TRUE(form.IsOpen());

    // Lookups that scan the form notes pass over the deletion stubs.
    QDForm memo;
    ASSERT_EQ(0u, db.CreateForm(QDString("Memo"), &memo));
    ASSERT_EQ(0u, memo.Save());
    ASSERT_EQ(0u, db.CreateSubform(QDString("Memo"), nullptr));
    QDSubform found;
    ASSERT_EQ(0u, db.GetSubform(QDString("Memo"), &found));
    EXPECT_NE(memo.GetNoteID(), found.GetNoteID());

    db.Close();
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, db.DeleteFormXYZ(QDString("Memo")));
}

TEST_F(DesignCreateTest, DeletionsByHandleCloseAndEmptyTheHandle)
{
    QDForm form;
    QDSubform subform;
    QDSharedField field;
    QDAgent agent;
    ASSERT_EQ(0u, db.CreateForm(QDString("Memo"), &form));
    ASSERT_EQ(0u, db.CreateSubform(QDString("Part"), &subform));
    ASSERT_EQ(0u, db.CreateSharedField(QDString("Total"), QDRTTYPE_NUMBER_FIELD, &field));
    ASSERT_EQ(0u, db.CreateAgent(QDString("Nightly"), TRUE, &agent));
    // An element never saved has no note to delete.
    EXPECT_EQ(QDERR_INVALID_PARAMETER, db.DeleteFormXYZ(&form));
    EXPECT_TRUE(form.IsOpen());
    for (QDNote* note : std::initializer_list<QDNote*>{&form, &subform, &field, &agent})
        ASSERT_EQ(0u, note->Save());

    EXPECT_EQ(0u, db.DeleteFormXYZ(&form));
    EXPECT_EQ(0u, db.DeleteSubform(&subform));
    EXPECT_EQ(0u, db.DeleteSharedField(&field));
    EXPECT_EQ(0u, db.DeleteAgent(&agent));
    for (QDNote* note : std::initializer_list<QDNote*>{&form, &subform, &field, &agent}) {
        EXPECT_TRUE(note->IsNull());
        EXPECT_EQ(0u, note->GetNoteID());
    }
    EXPECT_EQ(0u, Forms() + Subforms() + SharedFields() + Agents());
}

/* ---- The type test shared fields rely on ---- */

TEST_F(DesignCreateTest, RichTextTypesFollowTheTypeTree)
{
    struct Case {
        QDRTTYPE type, wanted;
        int is;
    } cases[] = {
        {QDRTTYPE_AUTHORS_FIELD, QDRTTYPE_NAMES_FIELD, 1},      {QDRTTYPE_READERS_FIELD, QDRTTYPE_FORM_FIELD, 1},
        {QDRTTYPE_KEYWORDS_FIELD, QDRTTYPE_NAMES_FIELD, 0},     {QDRTTYPE_FORM_FIELD, QDRTTYPE_FORM_FIELD, 1},
        {QDRTTYPE_PAB_FORMULA_REFERENCE, QDRTTYPE_PAB, 1},      {QDRTTYPE_PAB_REFERENCE, QDRTTYPE_PAB_FORMULA_REFERENCE, 0},
        {QDRTTYPE_TOP_CONTAINER, QDRTTYPE_BASE_CONTAINER, 1},   {QDRTTYPE_TOP_CONTAINER, QDRTTYPE_STYLIZED_TEXT, 0},
        {QDRTTYPE_CHAR, QDRTTYPE_ELEMENT, 1},                   {QDRTTYPE_WIN_METAFILE_SEGMENT, QDRTTYPE_METAFILE, 0},
        {QDRTTYPE_DOCUMENT_LINK, QDRTTYPE_VIEW_LINK, 0},        {QDRTTYPE_NONE, QDRTTYPE_OBJECT, 0},
        {QDRTTYPE_HOTSPOT_BEGIN, QDRTTYPE_OBJECT, 1},           {QDRTTYPE_COMPUTED_SUBFORM, QDRTTYPE_SUBFORM_REFERENCE, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.wanted));
        EXPECT_EQ(c.is, ISRTTYPE(c.type, c.wanted));
    }
    EXPECT_EQ(QDERR_OUT_OF_RANGE, Thrown([] { ISRTTYPE((QDRTTYPE)70, QDRTTYPE_OBJECT); }));
    EXPECT_EQ(QDERR_OUT_OF_RANGE, Thrown([] { ISRTTYPE(QDRTTYPE_STYLIZED_TEXT, QDRTTYPE_NONE); }));
}

}  // namespace
}  // namespace qdtest

namespace qdtest {
namespace {

/* The handle's typed getters by note id and universal id bind only a note of their kind. */
TEST_F(DesignCreateTest, TypedGettersByIdBindTheirKindOnly)
{
    QDForm form;
    ASSERT_EQ(0u, db.CreateForm(QDString("Order"), &form));
    ASSERT_EQ(0u, form.Save());
    QDAgent agent;
    ASSERT_EQ(0u, db.CreateAgent(QDString("Nightly"), 1, &agent));
    ASSERT_EQ(0u, agent.Save());
    QDViewFolder folder;
    ASSERT_EQ(0u, db.CreateFolder(QDString("Kept"), &folder));
    ASSERT_EQ(0u, folder.Save());

    QDForm gotForm;
    ASSERT_EQ(0u, db.GetFormXYZ(form.GetNoteID(), &gotForm));
    EXPECT_EQ(form.GetNoteID(), gotForm.GetNoteID());
    ASSERT_EQ(0u, db.GetFormXYZ(form.GetUniversalID(), &gotForm));
    EXPECT_EQ(form.GetNoteID(), gotForm.GetNoteID());
    QDAgent gotAgent;
    ASSERT_EQ(0u, db.GetAgent(agent.GetUniversalID(), &gotAgent));
    EXPECT_EQ(agent.GetNoteID(), gotAgent.GetNoteID());
    QDViewFolder gotFolder;
    ASSERT_EQ(0u, db.GetViewFolder(folder.GetNoteID(), &gotFolder));
    ASSERT_EQ(0u, gotFolder.Open());
    EXPECT_FALSE(gotFolder.IsView());

    // Another kind is always thrown by the binding; null arguments are reported.
    EXPECT_EQ(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED, Thrown([&] { return db.GetFormXYZ(agent.GetNoteID(), &gotForm); }));
    EXPECT_EQ(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED, Thrown([&] { return db.GetAgent(form.GetUniversalID(), &gotAgent); }));
    EXPECT_EQ(QDERR_INCORRECT_NOTE_TYPE_SPECIFIED,
              Thrown([&] { return db.GetViewFolder(form.GetNoteID(), &gotFolder); }));
    EXPECT_EQ(QDERR_NULL_POINTER, db.GetAgent(agent.GetNoteID(), nullptr));
    EXPECT_EQ(QDERR_NULL_POINTER, db.GetViewFolder((const UNIVERSALNOTEID*)nullptr, &gotFolder));
    EXPECT_EQ(QDERR_NO_BODY, QDDatabase().GetFormXYZ(form.GetNoteID(), &gotForm));

    // A closed database is thrown even with throw-all-errors off.
    DWORD id = folder.GetNoteID();
    folder.Close();
    gotFolder.Close();
    ASSERT_EQ(0u, db.Close());
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, Thrown([&] { return db.GetViewFolder(id, &gotFolder); }));
}

}  // namespace
}  // namespace qdtest

namespace qdtest {
namespace {

/* With a single-byte native character set, design names outside ASCII are still found. */
class Latin1DesignTest : public DatabaseTest {
protected:
    Latin1DesignTest() : DatabaseTest({{"NativeCharset", "ISO-8859-1"}}) {}
};

TEST_F(Latin1DesignTest, NamesOutsideAsciiAreFoundByName)
{
    QDDatabase db = MakeOpen("latin1.vdx");
    const QDString name("\xDC" "bersicht");  // native Latin-1 bytes
    QDForm form;
    ASSERT_EQ(0u, db.CreateForm(name, &form));
    ASSERT_EQ(0u, form.Save());
    ASSERT_EQ(0u, db.CreateFolder(name, nullptr));
    ASSERT_EQ(0u, db.CreateSharedField(name, QDRTTYPE_TEXT_FIELD, nullptr));

    QDForm foundForm;
    EXPECT_EQ(0u, db.GetFormXYZ(name, &foundForm));
    EXPECT_EQ(form.GetNoteID(), foundForm.GetNoteID());
    QDViewFolder folder;
    EXPECT_EQ(0u, db.GetViewFolder(name, &folder));
    EXPECT_TRUE(db.GetDatabaseBody()->SharedFieldExists(name));
}

}  // namespace
}  // namespace qdtest
