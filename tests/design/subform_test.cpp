/*
 * Tests of subform and shared-field design notes: names and aliases of subforms, their flags,
 * fields and save; shared fields made from a field definition, the records of their "$Body",
 * their definition bound on open, and the checks made before any note is created.
 */
#include <gtest/gtest.h>

#include <functional>

#include "designfixture.h"
#include "qdagent.h"
#include "qdview.h"

namespace qdtest {
namespace {

// Builds subform, form and shared-field notes, saves them, and compares the items stored under the
// note id with what the open handle reported. Many tests go from a create call through setters to
// Save and then fetch the note again by name or id, so a value held just in memory would show as a
// difference. Errors arrive in two ways: accessors that return a value throw the status, while
// calls that return a result hand it back unless a throw-all-errors scope is on. RecordsOf splits
// a stored "$Body" so that its records can be matched byte for byte.
class SubformNoteTest : public DesignTest {
protected:
    // The cast is not checked at run time, so the handle must already hold the body that
    // CreateSubform gave it.
    QDSubformBody* Sub(const QDSubform& subform) { return static_cast<QDSubformBody*>(subform.GetNoteBody()); }
};

TEST_F(SubformNoteTest, NamesAndAliasesGoIntoTheTitleAtSave)
{
    QDSubform subform;
    // One string carries name and aliases: it is split at "|" and ";" and the blanks around a part
    // are dropped. "Main | M1;M2" gives the name "Main" and the alias text "|M1|M2", in which each
    // alias has a bar in front.
    ASSERT_EQ(db.CreateSubform(QDString("Main | M1;M2"), &subform), 0u);
    EXPECT_EQ(Text(subform.GetName()), "Main");
    EXPECT_EQ(Text(subform.GetAlias()), "|M1|M2");
    ASSERT_EQ(subform.Save(), 0u);
    const NOTEID id = subform.GetNoteID();
    EXPECT_EQ(StoredList(id, "$TITLE"), (std::vector<std::string>{"Main", "M1", "M2"}));
    EXPECT_EQ(StoredList(id, "$Flags"), (std::vector<std::string>{"ACU3"}));
    EXPECT_EQ(StoredValues(id, "$Info").size(), 1u);

    ASSERT_EQ(subform.SetAlias(QDString("X")), 0u);
    ASSERT_EQ(subform.SetName(QDString("Y|Z")), 0u);
    EXPECT_EQ(Text(subform.GetName()), "Y");
    EXPECT_EQ(Text(subform.GetAlias()), "|X|Z") << "aliases given with the name add to the others";
    // The aliases are cleared first so that the length limit is met by the name alone: 130
    // characters are refused, 129 are taken.
    ASSERT_EQ(subform.SetAlias(QDString("")), 0u);
    EXPECT_EQ(subform.SetName(QDString(std::string(130, 'n').c_str())), QDERR_SUBFORM_NAME_INCLUDING_ALIAS);
    EXPECT_EQ(subform.SetName(QDString(std::string(129, 'n').c_str())), 0u);
    // A separator with blanks leaves no name after splitting, which is a different error from an
    // empty string.
    EXPECT_EQ(subform.SetName(QDString(" ; ")), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(subform.SetName(QDString("")), QDERR_NULL_STRING);
    subform.SetHideFromR3Users(TRUE);
    EXPECT_TRUE(subform.GetHideFromR3Users());
    ASSERT_EQ(subform.Save(), 0u);
    // A single title entry shows two things at once: the cleared aliases are gone from the stored
    // list, and the names refused above left no trace. The hide setting adds an "x" before the "3"
    // of the flags.
    EXPECT_EQ(StoredList(id, "$TITLE"), (std::vector<std::string>{std::string(129, 'n')}));
    EXPECT_EQ(StoredList(id, "$Flags"), (std::vector<std::string>{"ACUx3"}));
    // The short name is put back because the lookup below searches for "Main".
    ASSERT_EQ(subform.SetName(QDString("Main")), 0u);
    ASSERT_EQ(subform.Save(), 0u);
    subform.Close();

    QDSubform again;
    ASSERT_EQ(Db()->GetSubform(QDString("Main"), &again), 0u);
    // The test accepts a handle that comes back open or closed. It opens just the closed one,
    // since a second Open answers with the already-open warning, as checked at the end.
    if (!again.IsOpen()) {
        ASSERT_EQ(again.Open(), 0u);
    }
    EXPECT_TRUE(again.GetIncludeInSubformDialog());
    EXPECT_FALSE(again.GetIncludeInNewFormDialog());
    EXPECT_EQ(again.Open(), QDWARN_ALREADY_OPEN);
}

TEST_F(SubformNoteTest, ASubformWithoutAUsableNameIsNotSaved)
{
    QDSubform subform;
    ASSERT_EQ(db.CreateSubform(QDString(std::string(130, 'n').c_str()), &subform), 0u);
    // Creating the subform succeeds even with 130 characters; the name is judged at Save. The
    // refused Save stores no note, so the database then lists no subforms.
    EXPECT_EQ(subform.Save(), QDERR_SUBFORM_HAVE_VALID_NAME);
    QDSubformArray subforms(db);
    EXPECT_EQ(Db()->GetSubforms(&subforms), QDWARN_NOT_FOUND);
    EXPECT_EQ(subforms.GetCount(), 0u);
}

TEST_F(SubformNoteTest, FieldsAreListedFoundAndTakenOut)
{
    QDSubform subform;
    ASSERT_EQ(db.CreateSubform(QDString("Address"), &subform), 0u);
    QDSubformBody* body = Sub(subform);
    ASSERT_EQ(body->AddSubformField(QDString("Street"), TYPE_TEXT), 0u);
    ASSERT_EQ(body->AddSubformField(QDString("Number"), TYPE_NUMBER_RANGE), 0u);
    EXPECT_EQ(body->RemoveSubformField(QDString("City")), QDWARN_NOT_FOUND);
    // Removal has to undo both effects of adding a field: the item on the note, checked next, and
    // the entry in "$Fields", checked after Save.
    ASSERT_EQ(body->RemoveSubformField(QDString("Street")), 0u);
    EXPECT_FALSE(body->HasItem(QDString("Street")));
    ASSERT_EQ(subform.Save(), 0u);
    EXPECT_EQ(StoredList(subform.GetNoteID(), "$Fields"), (std::vector<std::string>{"Number"}));
    EXPECT_EQ(StoredValues(subform.GetNoteID(), "Number"), (std::vector<std::string>{std::string(8, '\0')}))
        << "a single number stands for a range field";
    EXPECT_EQ(StoredType(subform.GetNoteID(), "Number"), TYPE_NUMBER);
    QDFormField field;
    // Fields added through the body live in "$Fields" and as items. This lookup searches the rich
    // text instead, so it finds nothing and leaves the caller's handle empty.
    EXPECT_EQ(subform.GetSubformField(QDString("Number"), &field), QDWARN_NOT_FOUND) << "no field in \"$Body\"";
    EXPECT_TRUE(field.IsNull());
    QDRichText rich;
    EXPECT_EQ(subform.GetSubformBody(&rich), 0u);
}

TEST_F(SubformNoteTest, HandlesWithoutANoteThrowFromTheirValueAccessors)
{
    QDSubform none;
    // With throw-all-errors off, accessors that return a plain value still throw, because they
    // have no other way to report. SetName returns a result and so hands the same status back.
    QDThrowAllErrorsScope off(0);
    EXPECT_EQ(Thrown([&] { none.GetIncludeInSubformDialog(); }), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { none.SetHideFromR3Users(TRUE); }), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { none.GetName(); }), QDERR_NO_BODY);
    EXPECT_EQ(none.SetName(QDString("x")), QDERR_NO_BODY);
    QDSubform made;
    ASSERT_EQ(db.CreateSubform(QDString("Part"), &made), 0u);
    ASSERT_EQ(made.Save(), 0u);
    // A handle bound by id has a body but no loaded note, so the error becomes "not open" instead
    // of "no body". The null argument given to GetSubformBody is not reached, as the open check
    // comes first.
    QDSubform bound(Db(), made.GetNoteID());
    EXPECT_EQ(Thrown([&] { bound.GetAlias(); }), QDERR_NOTE_NOT_OPEN);
    EXPECT_EQ(bound.GetSubformBody(nullptr), QDERR_NOTE_NOT_OPEN);
    QDForm form;
    ASSERT_EQ(db.CreateForm(QDString("Whole"), &form), 0u);
    ASSERT_EQ(form.Save(), 0u);
    // The note's class is checked while binding by id, so a form's id is refused in the
    // constructor, before any Open.
    EXPECT_EQ(Thrown([&] { QDSubform wrong(Db(), form.GetNoteID()); }), QDERR_INCORRECT_NOTE_TYPE_SPECIFIED);
}

TEST_F(SubformNoteTest, ArgumentsAreCheckedBeforeANoteIsMade)
{
    QDRESULT status = 0;
    EXPECT_EQ(Thrown([&] { new QDSubformBody(nullptr, QDString("Part"), &status); }), QDERR_ASSERTION_FAILED);
    EXPECT_EQ(Thrown([&] { new QDFormBody(nullptr, QDString("Main"), &status); }), QDERR_ASSERTION_FAILED);
    EXPECT_EQ(Thrown([&] { new QDSharedFieldBody(Db(), QDFormField(), nullptr); }), QDERR_ASSERTION_FAILED);
    // A field without a body makes no note at all.
    QDSharedField held;
    // Unlike the null arguments above, an empty field does not make the constructor throw. The
    // object exists, reports through status, and stays unopened.
    QDSharedFieldBody* made = new QDSharedFieldBody(Db(), QDFormField(), &status);
    held = made;
    EXPECT_EQ(status, QDERR_NO_BODY);
    EXPECT_FALSE(made->IsOpen());
}

/* The stored records of a composite value, each checked to start at an even offset. */
std::vector<std::string> RecordsOf(const std::string& value)
{
    std::vector<std::string> records;
    size_t at = 0;
    while (at + 2 <= value.size()) {
        EXPECT_EQ(at % 2, 0u) << "record " << records.size() << " starts at an odd offset";
        // The high byte of the first word tells the two header forms apart. Bytes 81 02 are a
        // short record of length 2; in 85 FF 08 00 the high byte is FF, so the length 8 comes from
        // the next word.
        const unsigned char high = (unsigned char)value[at + 1];
        size_t length = high == 0xFF ? (unsigned char)value[at + 2] | ((unsigned char)value[at + 3] << 8) : high;
        // A length below 2 would not get past the header, and one beyond the value would overrun
        // it. Stopping here leaves at short of the end, so the final size check reports the
        // damage.
        if (length < 2 || at + length > value.size())
            break;
        records.push_back(value.substr(at, length));
        // The pad byte is skipped but kept out of the record: a 25-byte record moves the position
        // by 26.
        at += length + (length % 2);
    }
    EXPECT_EQ(at, value.size());
    return records;
}

TEST_F(SubformNoteTest, ASharedFieldHoldsItsDefinitionInEvenRecords)
{
    // The extended record naming "Db" and "Lst" is 25 bytes long: odd.
    const std::string extended = ExtendedRecord("Db", "Lst");
    ASSERT_EQ(extended.size() % 2, 1u);
    const std::string field = FieldRecord(0x008A, TYPE_NUMBER, "Total");
    StoredForm("Order", Records().Text("").Raw(extended).Raw(field));
    QDForm form = OpenForm("Order");
    QDFormField total;
    ASSERT_EQ(form.GetFormField(QDString("Total"), &total), 0u);
    QDSharedField shared;
    ASSERT_EQ(db.CreateSharedField(total, &shared), 0u);
    ASSERT_EQ(shared.Save(), 0u);
    const NOTEID id = shared.GetNoteID();

    std::vector<std::string> body = StoredValues(id, "$Body");
    ASSERT_EQ(body.size(), 1u);
    std::vector<std::string> records = RecordsOf(body[0]);
    // The six records are two short leading ones, an 8-byte reference record, the extended record,
    // the field record, and the same reference record again as the closing one.
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[0], std::string("\x81\x02", 2));
    EXPECT_EQ(records[1], std::string("\x83\x04", 2) + Le16(1));
    EXPECT_EQ(records[2], Le16(0xFF85) + Le16(8) + Le32(0x0A000001));
    // The odd record compares equal without its pad, since RecordsOf cuts at the stored length. A
    // missing pad would have made the next record start at an odd offset.
    EXPECT_EQ(records[3], extended);
    EXPECT_EQ(records[4], field);
    EXPECT_EQ(records[5], records[2]);
    EXPECT_EQ(StoredList(id, "$TITLE"), (std::vector<std::string>{"Total"}));
    EXPECT_EQ(StoredList(id, "$Fields"), (std::vector<std::string>{"Total"}));
    EXPECT_EQ(StoredType(id, "Total"), TYPE_NUMBER);
    EXPECT_EQ(StoredType(id, "$Info"), TYPE_COMPOSITE);
    EXPECT_EQ(StoredList(id, "$Flags"), (std::vector<std::string>{""}));
    shared.Close();

    QDSharedField again;
    ASSERT_EQ(Db()->GetSharedField(QDString("Total"), &again), 0u);
    if (!again.IsOpen()) {
        ASSERT_EQ(again.Open(), 0u);
    }
    QDFormField definition;
    ASSERT_EQ(again.GetField(&definition), 0u);
    EXPECT_EQ(Text(definition.GetName()), "Total");
    EXPECT_EQ(definition.GetFormFieldBody()->GetDataType(), TYPE_NUMBER);
    EXPECT_FALSE(definition.GetFormFieldBody()->GetExtendedField().IsNull()) << "the odd record read back";
    EXPECT_EQ(definition.GetFormFieldBody()->GetSharedFieldNote().GetNoteID(), id) << "bound to its own note";
    EXPECT_EQ(again.Open(), QDWARN_ALREADY_OPEN);
    EXPECT_EQ(again.SyncName(), 0u);
}

TEST_F(SubformNoteTest, ASharedFieldNameIsTakenOnce)
{
    // Passing null for the handle still stores the field: the second Save finds the name taken,
    // and one shared field is listed. A duplicate is therefore refused at Save, not at creation.
    ASSERT_EQ(db.CreateSharedField(QDString("Total"), QDRTTYPE_NUMBER_FIELD, nullptr), 0u);
    QDSharedField second;
    ASSERT_EQ(db.CreateSharedField(QDString("Total"), QDRTTYPE_NUMBER_FIELD, &second), 0u);
    EXPECT_EQ(second.Save(), QDERR_SHARED_FIELD_NAME_ALREADY);
    QDSharedFieldArray fields(db);
    ASSERT_EQ(Db()->GetSharedFields(&fields), 0u);
    EXPECT_EQ(fields.GetCount(), 1u);
}

/* A new form's and a new subform's "$Body" is an item of the note from the start: it can be
 * replaced and deleted at once, before anything reads it. */
TEST_F(SubformNoteTest, ANewDesignNotesBodyIsAnItemOfItsNoteAtOnce)
{
    struct Kind {
        const char* what;
        std::function<QDNote(const char*)> make;
    } kinds[] = {
        {"form",
         [&](const char* name) {
             QDForm form;
             EXPECT_EQ(db.CreateForm(QDString(name), &form), 0u);
             return QDNote(form);
         }},
        {"subform",
         [&](const char* name) {
             QDSubform sub;
             EXPECT_EQ(db.CreateSubform(QDString(name), &sub), 0u);
             return QDNote(sub);
         }},
    };
    // The counter keeps note names distinct between the two kinds, for example "Replaced0" for the
    // form and "Replaced1" for the subform.
    int n = 0;
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        QDNote replaced = kind.make(("Replaced" + std::to_string(n)).c_str());
        ASSERT_TRUE(replaced.IsOpen());
        QDRichText fresh;
        ASSERT_EQ(replaced.CreateItem(QDString("$Body"), &fresh, 0, QDITEMOPTION_REPLACE), 0u);
        QDRichText now;
        ASSERT_EQ(replaced.GetItem(QDString("$Body"), &now), 0u);
        // Comparing body pointers, not contents, shows that the lookup reaches the very item just
        // created and not a leftover of the original body.
        EXPECT_EQ(now.GetItemBody(), fresh.GetItemBody()) << "the one item of the name";
        EXPECT_EQ(replaced.Save(), 0u);

        // Replaced by a copy of another note's rich text.
        QDNote source = kind.make(("Source" + std::to_string(n)).c_str());
        QDRichText value;
        ASSERT_EQ(source.GetItem(QDString("$Body"), &value), 0u);
        QDNote copied = kind.make(("Copied" + std::to_string(n)).c_str());
        QDRichText copy;
        ASSERT_EQ(copied.CreateItem(QDString("$Body"), value, 0, QDITEMOPTION_REPLACE, &copy), 0u);
        ASSERT_EQ(copied.GetItem(QDString("$Body"), &now), 0u);
        EXPECT_EQ(now.GetItemBody(), copy.GetItemBody());

        QDNote deleted = kind.make(("Deleted" + std::to_string(n)).c_str());
        EXPECT_EQ(deleted.DeleteItem(QDString("$Body")), 0u);
        EXPECT_FALSE(deleted.HasItem(QDString("$Body")));
        ++n;
    }
}

/* A design handle copies a plain note handle by its class and its body's class only: one bound
 * to a note but not open passes whatever the note is; a body of another kind does not. A
 * shared-field handle takes no plain note handle at all. */
TEST_F(SubformNoteTest, DesignHandlesCheckTheHandleAndItsBodyNotTheNoteType)
{
    NOTEHANDLE made = 0;
    ASSERT_EQ(PcNoteCreate(Handle(), &made), 0);
    Append(made, "Subject", TYPE_TEXT, "a document");
    const NOTEID document = SaveAndClose(made);
    QDSharedField field;
    ASSERT_EQ(db.CreateSharedField(QDFormField(QDString("Total"), QDRTTYPE_NUMBER_FIELD), &field), 0u);
    ASSERT_EQ(field.Save(), 0u);
    const NOTEID sharedId = field.GetNoteID();
    field.Close();

    // Two handles on the same document differ just in being open. The closed one has no loaded
    // content to contradict the design class, so copying it passes; the open one carries a
    // document's body and is refused.
    QDNote bound(Db(), document);
    ASSERT_FALSE(bound.IsOpen());
    QDNote open(Db(), document);
    ASSERT_EQ(open.Open(), 0u);
    struct Case {
        const char* what;
        std::function<void(const QDNote&)> copy;
    } cases[] = {
        {"form", [](const QDNote& n) { QDForm h(n); }},
        {"form assigned", [](const QDNote& n) { QDForm h; h = n; }},
        {"subform", [](const QDNote& n) { QDSubform h(n); }},
        {"view", [](const QDNote& n) { QDViewFolder h; h = n; }},
        {"agent", [](const QDNote& n) { QDAgent h(n); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Thrown([&] { c.copy(bound); }), 0u) << "a plain note bound, not open";
        EXPECT_EQ(Thrown([&] { c.copy(open); }), QDERR_INCORRECT_NOTE_TYPE_SPECIFIED) << "a document's body";
        QDThrowAllErrorsScope quiet(0);
        EXPECT_EQ(Thrown([&] { c.copy(bound); }), 0u) << "whatever throw-all-errors says";
    }

    QDNote plainShared(Db(), sharedId);
    QDSharedField taken;
    // The refusal holds although the id does belong to a shared field, and the target stays empty.
    // Binding by database and id is the way that works, as the next lines show.
    EXPECT_EQ(Thrown([&] { taken = plainShared; }), QDERR_INCORRECT_NOTE_TYPE_SPECIFIED);
    EXPECT_TRUE(taken.IsNull());
    QDSharedField byId(Db(), sharedId);
    QDSharedField copied(byId);
    EXPECT_EQ(copied.GetNoteID(), sharedId);
    EXPECT_EQ(Thrown([&] { taken = copied; }), 0u);
    EXPECT_EQ(taken.GetNoteID(), sharedId);
}

/* A shared field whose "$Body" holds no field cannot be opened: there is no definition to give,
 * and asking an unopened handle for it says the note is not open. */
TEST_F(SubformNoteTest, ASharedFieldWithoutADefinitionHasNoFieldToGive)
{
    // Platform calls build the note by hand so that its "$Body" can hold text and no field record.
    NOTEHANDLE made = 0;
    ASSERT_EQ(PcNoteCreate(Handle(), &made), 0);
    WORD cls = NOTE_CLASS_FIELD;
    ASSERT_EQ(PcNoteInfoSet(made, NOTE_CLASS, &cls), 0);
    ASSERT_EQ(PcItemSetText(made, "$TITLE", "Empty", 5), 0);
    Append(made, "$Body", TYPE_COMPOSITE, Records().Text("no field here").bytes);
    SaveAndClose(made);

    QDSharedField shared;
    // The lookup goes by title and succeeds; the lack of a definition comes to light when the note
    // is opened.
    ASSERT_EQ(Db()->GetSharedField(QDString("Empty"), &shared), 0u);
    QDFormField definition;
    {
        QDThrowAllErrorsScope quiet(0);
        EXPECT_EQ(shared.Open(), QDERR_NO_BODY);
        EXPECT_FALSE(shared.IsOpen());
        EXPECT_EQ(shared.GetField(&definition), QDERR_NOTE_NOT_OPEN);
    }
    EXPECT_TRUE(definition.IsNull());
    QDThrowAllErrorsScope loud(1);
    EXPECT_EQ(Thrown([&] { shared.Open(); }), QDERR_NO_BODY);
    // A handle with no body at all reports that first, so the status differs from the "not open"
    // one given above.
    QDSharedField unopened;
    EXPECT_EQ(Thrown([&] { return unopened.GetField(&definition); }), QDERR_NO_BODY);
}

}  // namespace
}  // namespace qdtest
