/*
 * Tests written as an application uses forms: fields made in a form's rich text, shared and
 * released and read back after the form is saved and reopened, the form's field arrays by kind,
 * and the checks a form handle makes before it reaches its note.
 */
#include <gtest/gtest.h>

#include "designfixture.h"
#include "qdformfa.h"

namespace qdtest {
namespace {

// Drives a form through create, edit, save, close and reopen, and checks what comes back both
// through the handles and in the stored items of the note. MakeForm comes first in a test that
// uses the fixture's form: it creates the "$Body" item that Rich fetches and AddFields writes to.
// Edits live in the open form until Save, so a test saves before Reopen or before it looks at
// stored items by note id. Several field handles sit in inner blocks and are gone before the form
// is closed under them.
class FormUseTest : public DesignTest {
protected:
    void MakeForm(const char* name)
    {
        ASSERT_EQ(db.CreateForm(QDString(name), &form), 0u);
        ASSERT_EQ(form.GetNoteBody()->CreateNullItem(QDString("$Body"), TYPE_COMPOSITE, 0), 0u);
        ASSERT_EQ(form.Save(), 0u);
    }
    // The name has to be the one last saved: after a rename the form is found under its new name,
    // as the last test does with "Bill".
    void Reopen(const char* name)
    {
        ASSERT_EQ(form.Close(), 0u);
        form = OpenForm(name);
    }
    // Uses EXPECT because gtest's ASSERT macros return without a value and so compile only in void
    // functions. On failure the caller still gets a handle, and the field creation after it
    // reports its own error.
    QDRichText Rich()
    {
        QDRichText rich;
        EXPECT_EQ(form.GetItem(QDString("$Body"), &rich), 0u);
        return rich;
    }
    // Creates the fields in the order given, which later checks of "$Fields" and of array
    // positions rely on. Nothing is saved here; the caller does that.
    void AddFields(const std::vector<std::pair<const char*, QDRTTYPE>>& fields)
    {
        QDRichText rich = Rich();
        for (const auto& f : fields) {
            QDFormField made;
            EXPECT_EQ(rich.CreateFormField(QDString(f.first), f.second, nullptr, &made), 0u) << f.first;
        }
    }

    QDForm form;
};

TEST_F(FormUseTest, ASharedFieldStaysSharedAcrossASaveAndComesBackLocalWhenReleased)
{
    MakeForm("Order");
    AddFields({{"Amount", QDRTTYPE_NUMBER_FIELD}, {"Note", QDRTTYPE_TEXT_FIELD}});
    ASSERT_EQ(form.Save(), 0u);
    Reopen("Order");
    {
        QDFormField amount;
        ASSERT_EQ(form.GetFormField(QDString("Amount"), &amount), 0u);
        // Set before sharing, so that the text has to travel: into the shared definition, back
        // through the reopened form while shared, and into the local copy once the field is
        // released.
        ASSERT_EQ(amount.SetHelpDescription(QDString("What it costs")), 0u);
        ASSERT_EQ(amount.Share(), 0u);
        EXPECT_TRUE(amount.IsShared());
        EXPECT_EQ(amount.Share(), QDWARN_FIELD_ALREADY_SHARED);
    }
    ASSERT_EQ(form.Save(), 0u);
    EXPECT_TRUE(db.SharedFieldExists(QDString("Amount")));
    {
        QDSharedField shared;
        ASSERT_EQ(Db()->GetSharedField(QDString("Amount"), &shared), 0u);
        // The handle may arrive already open, and opening it again gives QDWARN_ALREADY_OPEN,
        // which is not 0 and would fail the assertion.
        if (!shared.IsOpen()) {
            ASSERT_EQ(shared.Open(), 0u);
        }
        QDFormField definition;
        ASSERT_EQ(shared.GetField(&definition), 0u);
        EXPECT_EQ(Text(definition.GetHelpDescription()), "What it costs");
    }
    Reopen("Order");
    {
        QDFormField amount;
        ASSERT_EQ(form.GetFormField(QDString("Amount"), &amount), 0u);
        EXPECT_TRUE(amount.IsShared()) << "the shared mark is read back";
        EXPECT_EQ(Text(amount.GetHelpDescription()), "What it costs") << "from the definition";
        QDFormField note;
        ASSERT_EQ(form.GetFormField(QDString("Note"), &note), 0u);
        EXPECT_FALSE(note.IsShared());
        EXPECT_EQ(note.Unshare(), QDWARN_FIELD_NOT_SHARED);
        // Releasing changes the open form only; the save and reopen that follow show that the
        // local state was stored too.
        ASSERT_EQ(amount.Unshare(), 0u);
        EXPECT_FALSE(amount.IsShared());
    }
    ASSERT_EQ(form.Save(), 0u);
    Reopen("Order");
    QDFormField amount;
    ASSERT_EQ(form.GetFormField(QDString("Amount"), &amount), 0u);
    EXPECT_FALSE(amount.IsShared());
    EXPECT_EQ(Text(amount.GetHelpDescription()), "What it costs") << "a local copy of the definition";
    EXPECT_EQ(amount.GetFormFieldBody()->GetDataType(), TYPE_NUMBER);
    EXPECT_TRUE(db.SharedFieldExists(QDString("Amount"))) << "releasing keeps the shared field";
    EXPECT_EQ(StoredList(form.GetNoteID(), "$Fields"), (std::vector<std::string>{"Amount", "Note"}));
}

TEST_F(FormUseTest, FieldArraysHoldTheFieldsOfTheKindAskedFor)
{
    MakeForm("Survey");
    {
        QDFormFieldArray none;
        // With no fields at all the answer is a warning, not success with an empty array.
        // QDRTTYPE_FORM_FIELD asks for fields of every kind, as the count of 5 further down shows.
        EXPECT_EQ(form.GetFormFields(&none, QDRTTYPE_FORM_FIELD), QDWARN_NOT_FOUND);
    }
    // The keyword fields stand first, third and fifth, so the filtered array must close the gaps
    // and keep the order: they become elements 0, 1 and 2.
    AddFields({{"Colour", QDRTTYPE_KEYWORDS_FIELD},
               {"Name", QDRTTYPE_TEXT_FIELD},
               {"Size", QDRTTYPE_KEYWORDS_FIELD},
               {"Count", QDRTTYPE_NUMBER_FIELD},
               {"Mood", QDRTTYPE_KEYWORDS_FIELD}});
    ASSERT_EQ(form.Save(), 0u);
    Reopen("Survey");

    QDFormFieldArray keywords;
    ASSERT_EQ(form.GetFormFields(&keywords, QDRTTYPE_KEYWORDS_FIELD), 0u);
    ASSERT_EQ(keywords.GetCount(), 3u);
    EXPECT_EQ(Text(keywords[0].GetName()), "Colour");
    EXPECT_EQ(Text(keywords[1].GetName()), "Size");
    EXPECT_EQ(Text(keywords[2].GetName()), "Mood");
    // Index 3 equals the count, the first position past the end.
    EXPECT_EQ(Thrown([&] { keywords[3]; }), QDERR_SUBSCRIPT_RANGE);

    QDFormFieldArray all;
    ASSERT_EQ(form.GetFormFields(&all, QDRTTYPE_FORM_FIELD), 0u);
    ASSERT_EQ(all.GetCount(), 5u);
    EXPECT_EQ(Text(all[4].GetName()), "Mood");
    EXPECT_TRUE(form.HasFormField(QDString("Count")));
    EXPECT_FALSE(form.HasFormField(QDString("Weight")));

    // Once the form is closed the arrays taken from it hold nothing to hand out.
    ASSERT_EQ(form.Close(), 0u);
    EXPECT_EQ(Thrown([&] { keywords.GetCount(); }), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { keywords[0]; }), QDERR_NO_BODY);
}

TEST_F(FormUseTest, AFormHandleChecksItsNoteBeforeItsBody)
{
    QDThrowAllErrorsScope quiet(0);
    QDForm empty;
    EXPECT_TRUE(empty.IsNull());
    // A getter has no status to return and throws its error; a setter returns the same code as its
    // result.
    EXPECT_EQ(Thrown([&] { empty.GetReaders(); }), QDERR_NO_BODY);
    EXPECT_EQ(empty.SetReaders(QDText()), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { empty.HasFormField(QDString("X")); }), QDERR_NO_BODY);

    MakeForm("Plain");
    const NOTEID id = form.GetNoteID();
    form.Close();
    // Built from a note id but never opened, this handle has a body, so the error moves on from
    // QDERR_NO_BODY to QDERR_NOTE_NOT_OPEN.
    QDForm bound(Db(), id);
    EXPECT_EQ(Thrown([&] { bound.GetName(); }), QDERR_NOTE_NOT_OPEN);
    EXPECT_EQ(bound.SetName(QDString("Other")), QDERR_NOTE_NOT_OPEN);

    QDSubform subform;
    ASSERT_EQ(db.CreateSubform(QDString("Part"), &subform), 0u);
    ASSERT_EQ(subform.Save(), 0u);
    // A constructor cannot return a status, so the mismatch between a form handle and a subform's
    // note arrives as an exception.
    EXPECT_EQ(Thrown([&] { QDForm wrong(Db(), subform.GetNoteID()); }), QDERR_INCORRECT_NOTE_TYPE_SPECIFIED);
}


TEST_F(FormUseTest, RenamingASharedFieldRenamesItsNoteAndItsPlaceholder)
{
    QDThrowAllErrorsScope quiet(0);
    QDSharedField total;
    ASSERT_EQ(db.CreateSharedField(QDFormField(QDString("Total"), QDRTTYPE_NUMBER_FIELD), &total), 0u);
    EXPECT_EQ(total.SyncName(), 0u) << "nothing to bring in step yet";
    ASSERT_EQ(total.Save(), 0u);
    QDSharedField taken;
    ASSERT_EQ(db.CreateSharedField(QDFormField(QDString("Taken"), QDRTTYPE_TEXT_FIELD), &taken), 0u);
    ASSERT_EQ(taken.Save(), 0u);

    // The refused rename leaves the handle usable: the next SetName on it succeeds.
    EXPECT_EQ(total.SetName(QDString("Taken")), QDERR_SHARED_FIELD_NAME_ALREADY);
    ASSERT_EQ(total.SetName(QDString("Sum")), 0u);
    ASSERT_EQ(total.Save(), 0u);
    const NOTEID id = total.GetNoteID();
    total.Close();
    EXPECT_EQ(StoredList(id, "$TITLE"), (std::vector<std::string>{"Sum"}));
    EXPECT_EQ(StoredList(id, "$Fields"), (std::vector<std::string>{"Sum"}));
    // The placeholder is an item named after the field and carrying its data type. It must move to
    // the new name, leaving none under "Total", for which StoredType gives -1.
    EXPECT_EQ(StoredType(id, "Sum"), TYPE_NUMBER);
    EXPECT_EQ(StoredType(id, "Total"), -1);

    EXPECT_FALSE(db.SharedFieldExists(QDString("Total")));
    QDSharedField again;
    ASSERT_EQ(Db()->GetSharedField(QDString("Sum"), &again), 0u);
    if (!again.IsOpen()) {
        ASSERT_EQ(again.Open(), 0u);
    }
    QDFormField definition;
    ASSERT_EQ(again.GetField(&definition), 0u);
    EXPECT_EQ(Text(definition.GetName()), "Sum");
    EXPECT_EQ(again.Open(), QDWARN_ALREADY_OPEN);
}

TEST_F(FormUseTest, ASubformKeepsItsFieldsAndAFormListsIt)
{
    QDSubform address;
    // The text after the bar is an alias: the subform is later found as "Address", and GetName
    // returns that part alone.
    ASSERT_EQ(db.CreateSubform(QDString("Address | Addr"), &address), 0u);
    QDSubformBody* body = static_cast<QDSubformBody*>(address.GetNoteBody());
    ASSERT_EQ(body->AddSubformField(QDString("Street"), TYPE_TEXT), 0u);
    ASSERT_EQ(body->AddSubformField(QDString("Zip"), TYPE_NUMBER), 0u);
    EXPECT_EQ(body->AddSubformField(QDString("Zip"), TYPE_NUMBER), QDERR_ITEM_ALREADY_EXISTS_NOTE);
    ASSERT_EQ(address.GetNoteBody()->CreateNullItem(QDString("$Body"), TYPE_COMPOSITE, 0), 0u);
    {
        // Listing a field names it; the field itself lies in the subform's rich text.
        QDRichText rich;
        ASSERT_EQ(address.GetSubformBody(&rich), 0u);
        QDFormField phone;
        ASSERT_EQ(rich.CreateFormField(QDString("Phone"), QDRTTYPE_TEXT_FIELD, nullptr, &phone), 0u);
    }
    ASSERT_EQ(address.Save(), 0u);
    const NOTEID subformId = address.GetNoteID();
    address.Close();
    const std::vector<std::string> listed = StoredList(subformId, "$Fields");
    ASSERT_GE(listed.size(), 2u);
    // Only the first two entries are compared, since creating "Phone" in the rich text may add to
    // the list. The size check before it keeps begin() + 2 within the vector.
    EXPECT_EQ(std::vector<std::string>(listed.begin(), listed.begin() + 2), (std::vector<std::string>{"Street", "Zip"}));

    QDSubform again;
    ASSERT_EQ(Db()->GetSubform(QDString("Address"), &again), 0u);
    if (!again.IsOpen()) {
        ASSERT_EQ(again.Open(), 0u);
    }
    EXPECT_EQ(Text(again.GetName()), "Address");
    QDFormField phone;
    ASSERT_EQ(again.GetSubformField(QDString("Phone"), &phone), 0u);
    EXPECT_EQ(phone.GetRTType(), QDRTTYPE_TEXT_FIELD);
    // The handle still holds "Phone" from the search before, so the next check can tell an emptied
    // handle from an untouched one.
    EXPECT_EQ(again.GetSubformField(QDString("City"), &phone), QDWARN_NOT_FOUND);
    EXPECT_TRUE(phone.IsNull()) << "a search that finds nothing empties the handle";

    MakeForm("Letter");
    ASSERT_EQ(Body(form)->AddSubform(QDString("Address")), 0u);
    // No subform called "Signature" was created: the list takes names without looking them up, and
    // refuses only a repeated one.
    ASSERT_EQ(Body(form)->AddSubform(QDString("Signature")), 0u);
    EXPECT_EQ(Body(form)->AddSubform(QDString("Address")), QDERR_ITEM_ALREADY_EXISTS_NOTE);
    ASSERT_EQ(form.Save(), 0u);
    Reopen("Letter");
    EXPECT_EQ(StoredList(form.GetNoteID(), "$SubForms"), (std::vector<std::string>{"Address", "Signature"}));
    EXPECT_EQ(Body(form)->RemoveSubform(QDString("Footer")), QDWARN_NOT_FOUND);
    ASSERT_EQ(Body(form)->RemoveSubform(QDString("Address")), 0u);
    ASSERT_EQ(Body(form)->RemoveSubform(QDString("Signature")), 0u);
    ASSERT_EQ(form.Save(), 0u);
    // Removing the last name removes the whole item instead of leaving an empty list behind.
    EXPECT_EQ(StoredType(form.GetNoteID(), "$SubForms"), -1);
}

TEST_F(FormUseTest, AFieldThatFailsValidationStopsTheFormsSave)
{
    QDThrowAllErrorsScope quiet(0);
    MakeForm("Invoice");
    {
        QDFormField none;
        // A single field that is missing is an error here, while GetFormFields and GetSubformField
        // answer a fruitless search with the warning QDWARN_NOT_FOUND.
        EXPECT_EQ(form.GetFormField(QDString("Total"), &none), QDERR_NOT_FOUND);
    }
    AddFields({{"Total", QDRTTYPE_NUMBER_FIELD}});
    ASSERT_EQ(form.Save(), 0u);
    Reopen("Invoice");
    QDFormField total;
    ASSERT_EQ(form.GetFormField(QDString("Total"), &total), 0u);
    ASSERT_EQ(total.SetComputeOption(QDCOMPUTEOPTION_COMPUTED), 0u);
    EXPECT_EQ(total.Validate(), QDERR_NO_FORMULA_SPECIFIED_COMPUTED);
    // The rename gives the refused save something visible to hold back: the stored title must
    // still be "Invoice" afterwards.
    ASSERT_EQ(form.SetName(QDString("Bill")), 0u);
    EXPECT_EQ(form.Save(), QDERR_NO_FORMULA_SPECIFIED_COMPUTED);
    EXPECT_EQ(StoredList(form.GetNoteID(), "$TITLE"), (std::vector<std::string>{"Invoice"})) << "nothing saved";

    ASSERT_EQ(total.SetValueFormula(QDFormula(QDString("Price * Count"))), 0u);
    // Lets go of the field before the form is saved and reopened. The rename made earlier is still
    // pending in the open form, so this save stores "Bill" without a second SetName.
    total = QDFormField();
    ASSERT_EQ(form.Save(), 0u);
    EXPECT_EQ(StoredList(form.GetNoteID(), "$TITLE"), (std::vector<std::string>{"Bill"}));
    Reopen("Bill");
    ASSERT_EQ(form.GetFormField(QDString("Total"), &total), 0u);
    EXPECT_EQ(total.GetComputeOption(), QDCOMPUTEOPTION_COMPUTED);
}

}  // namespace
}  // namespace qdtest
