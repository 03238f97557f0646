/*
 * Tests that forms with subforms and shared fields made by the library are read back the same by
 * another process, and by another database the form is copied into.
 */
#include <gtest/gtest.h>

#include "childcase.h"
#include "designfixture.h"
#include "parentnote.h"

namespace qdtest {
namespace {

/* What every reader must find. */
void CheckDesign(QDDatabase& db)
{
    QDForm form;
    ASSERT_EQ(db.GetFormXYZ(QDString("o"), &form), 0u) << "found by its alias";
    // The lookups may hand back an object that is not open, so it is opened only when needed; the
    // subform and the shared field below get the same guard.
    if (!form.IsOpen()) {
        ASSERT_EQ(form.Open(), 0u);
    }
    EXPECT_EQ(Text(form.GetName()), "Order");
    // The alias text holds two names split by a bar, and the lookup above asked for the second of
    // them, "o".
    EXPECT_EQ(Text(form.GetAlias()), "ord|o");
    EXPECT_EQ(form.GetBackgroundColor(), 17);
    EXPECT_EQ(form.GetInheritDocumentOption(), QDINHERITDOC_LINK);
    EXPECT_EQ(Text(form.GetInheritDocumentFieldName()), "Origin");
    EXPECT_FALSE(form.GetAllowAllAuthors());
    ASSERT_EQ(form.GetAuthors().GetCount(), 1u);
    EXPECT_EQ(Text(QDString(form.GetAuthors()[0])), "Editors");
    EXPECT_TRUE(form.HasFormField(QDString("Subject")));
    QDFormBody* body = static_cast<QDFormBody*>(form.GetNoteBody());
    QDText subforms;
    ASSERT_EQ(body->GetItem(QDString("$SubForms"), &subforms), 0u);
    ASSERT_EQ(subforms.GetCount(), 1u);
    EXPECT_EQ(Text(QDString(subforms[0])), "Address");
    // The list read from the form's note is let go before that note is closed.
    subforms = QDText();
    form.Close();

    QDSubform address;
    ASSERT_EQ(db.GetSubform(QDString("addr"), &address), 0u);
    if (!address.IsOpen()) {
        ASSERT_EQ(address.Open(), 0u);
    }
    EXPECT_EQ(Text(address.GetName()), "Address");
    EXPECT_TRUE(address.GetIncludeInNewFormDialog());
    address.Close();

    QDSharedField total;
    ASSERT_EQ(db.GetSharedField(QDString("Total"), &total), 0u);
    if (!total.IsOpen()) {
        ASSERT_EQ(total.Open(), 0u);
    }
    QDFormField definition;
    ASSERT_EQ(total.GetField(&definition), 0u);
    EXPECT_EQ(Text(definition.GetName()), "Total");
    EXPECT_EQ(definition.GetFormFieldBody()->GetDataType(), TYPE_NUMBER);
    total.Close();
}

class RoundTripTest : public DesignTest {
protected:
    /* What the parent saves: a subform, a shared number field and a form that lists the subform and
     * holds a text field, with a few properties set. */
    void MakeDesign()
    {
        // The name part "Address" is what the form lists below, and the part behind the bar,
        // "addr", is what CheckDesign looks the subform up by.
        QDSubform address;
        ASSERT_EQ(db.CreateSubform(QDString("Address | addr"), &address), 0u);
        address.SetIncludeInNewFormDialog(TRUE);
        ASSERT_EQ(address.Save(), 0u);
        // No Save follows and no handle is asked for, so the tests rely on this call storing the
        // field itself.
        ASSERT_EQ(db.CreateSharedField(QDString("Total"), QDRTTYPE_NUMBER_FIELD, nullptr), 0u);
        StoredForm("Order", Records().Text("").Raw(FieldRecord(0x008A, TYPE_TEXT, "Subject")));
        QDForm form = OpenForm("Order");
        ASSERT_EQ(form.SetAlias(QDString("ord|o")), 0u);
        ASSERT_EQ(static_cast<QDFormBody*>(form.GetNoteBody())->AddSubform(QDString("Address")), 0u);
        ASSERT_EQ(form.SetBackgroundColor(17), 0u);
        ASSERT_EQ(form.SetInheritDocumentOption(QDINHERITDOC_LINK), 0u);
        ASSERT_EQ(form.SetInheritDocumentFieldName(QDString("Origin")), 0u);
        form.SetAllowAllAuthors(FALSE);
        QDText authors;
        authors << QDString("Editors");
        ASSERT_EQ(form.SetAuthors(authors), 0u);
        // Saving comes after the last setter, because the other readers see what is stored and not
        // this open handle.
        ASSERT_EQ(form.Save(), 0u);
        form.Close();
    }
};

TEST(FormDesignProcess, ReadsTheDesignOfTheParent)
{
    std::string dir;
    DWORD unused = 0;
    // Without the variable the case skips itself, so an ordinary run of all tests does not fail
    // here. No note id is needed, hence the null name and the unused number.
    if (!ChildSettings("QD_DESIGN_CHILD_DIR", nullptr, &dir, &unused))
        GTEST_SKIP() << "run by another test";
    QDPellumSession session;
    QDDatabase db;
    // A fatal check inside a helper ends just the helper; the wrapper ends the test too, so that
    // nothing runs on a database that did not open.
    ASSERT_NO_FATAL_FAILURE(OpenParentDatabase(session, dir, "notes.vdx", db));
    ASSERT_NO_FATAL_FAILURE(CheckDesign(db));
    db.Close();
}

TEST_F(RoundTripTest, AnotherProcessReadsTheSameDesign)
{
    ASSERT_NO_FATAL_FAILURE(MakeDesign());
    // Checking here first tells a design that was made wrongly from one that another process reads
    // differently.
    ASSERT_NO_FATAL_FAILURE(CheckDesign(db));
    // The text must match the suite and test name above, or the child has no case to run.
    RunChildCase("FormDesignProcess.ReadsTheDesignOfTheParent", {"QD_DESIGN_CHILD_DIR=" + temp.dir().path().string()});
}

TEST_F(RoundTripTest, AFormCopiedIntoAnotherDatabaseKeepsItsDesign)
{
    ASSERT_NO_FATAL_FAILURE(MakeDesign());
    ASSERT_EQ(0, PcDbCreate("copy.vdx", 0, FALSE, 0, 0, 0));
    QDDatabase other;
    ASSERT_EQ(other.CreateDatabaseBody(&session, QDString("copy.vdx"), QDString("")), 0u);
    ASSERT_EQ(other.Open(0), 0u);
    QDForm source = OpenForm("Order");
    QDForm copy;
    ASSERT_EQ(other.CreateForm(source, &copy), 0u);
    ASSERT_EQ(copy.Save(), 0u);
    copy.Close();
    source.Close();
    // Reopening by name from the other database checks what was stored there, not what the closed
    // handle held in memory.
    QDForm again = OpenForm("Order", other);
    EXPECT_EQ(Text(again.GetAlias()), "ord|o");
    EXPECT_EQ(again.GetBackgroundColor(), 17);
    EXPECT_EQ(Text(again.GetInheritDocumentFieldName()), "Origin");
    EXPECT_TRUE(again.HasFormField(QDString("Subject")));
    // A name that was not copied must be reported as missing, so the finds above mean something.
    EXPECT_FALSE(other.FormExists(QDString("Nothing")));
    again.Close();
    other.Close();
}

}  // namespace
}  // namespace qdtest
