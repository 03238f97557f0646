/*
 * Tests of form fields in rich text: stored field records read into field objects and written
 * back, new fields made by name and inserted into a form's rich text, the form's list of field
 * objects, shared fields, and deleting fields.
 */
#include <gtest/gtest.h>

#include "qdform.h"
#include "qdsbform.h"
#include "rtedit.h"

namespace qdtest {
namespace {

/* A field record: the fixed part (the older form has no choices length), then the three
 * formulas' bytes, the name and the description. */
std::string FieldRecord(unsigned flags, unsigned datatype, const std::string& name, bool old = false,
                        const std::string& formula = "", const std::string& help = "")
{
    const unsigned fixed = old ? 34 : 36;
    std::string variable = formula + name + help;
    unsigned length = fixed + (unsigned)variable.size();
    std::string r = Le16(old ? 0xFF84 : 0xFF8A) + Le16(length) + Le16(flags) + Le16(datatype) + Le16(0x2002) +
                    std::string{2, 0, 0, 0, 0, 0, 0, 2} + Le32(0x0A000001) + Le16((unsigned)formula.size()) +
                    Le16(0) + Le16(0x1234) + Le16(0) + Le16((unsigned)name.size()) + Le16((unsigned)help.size());
    if (!old)
        r += Le16(0);
    return r + variable;
}

/* An extended field record naming a choices database and view. */
std::string ExtendedRecord(const std::string& db, const std::string& view)
{
    return Le16(0xFFB0) + Le16(20 + (unsigned)(db.size() + view.size())) + Le32(0x00010000) + Le32(0) + Le16(3) +
           Le16((unsigned)db.size()) + Le16((unsigned)view.size()) + Le16(1) + db + view;
}

std::string Name(const QDFormFieldBody* field) { return field->GetName().GetBuf(); }

class FieldTest : public RichTextEditTest {
protected:
    /* The stored records of "Body" after the tree is written back whole. */
    std::string Rewritten()
    {
        EXPECT_EQ(Top()->SetDirty(1), 0u);
        EXPECT_EQ(note.Save(), 0u);
        std::vector<std::string> values = StoredValues(id, "Body");
        std::string all;
        for (const std::string& v : values)
            all += v;
        return all;
    }
    QDFormFieldBody* Found(QDRichTextBody* rich, const char* name)
    {
        QDFormField field;
        QDRESULT status = rich->GetFormField(QDString(name), &field);
        return status == 0 ? field.GetFormFieldBody() : nullptr;
    }

    /* A saved form named Memo with an empty "$Body", open in `form`. */
    void MakeForm(const char* name = "Memo")
    {
        ASSERT_EQ(db.CreateForm(QDString(name), &form), 0u);
        ASSERT_EQ(form.GetNoteBody()->CreateNullItem(QDString("$Body"), TYPE_COMPOSITE, 0), 0u);
        ASSERT_EQ(form.Save(), 0u);
    }
    void ReopenForm(const char* name = "Memo")
    {
        ASSERT_EQ(form.Close(), 0u);
        form = QDForm();
        ASSERT_EQ(db.GetFormXYZ(QDString(name), &form), 0u);
        if (!form.IsOpen()) {
            ASSERT_EQ(form.Open(), 0u);
        }
    }
    QDFormBody* FormBody() const { return static_cast<QDFormBody*>(form.GetNoteBody()); }
    /* The top container of the item, parsed. */
    static QDRTContainer* TopOf(const QDRichText& rich)
    {
        QDRTCursor cursor;
        QDRESULT status = rich.GetRichTextBody()->GetCursor(&cursor);
        EXPECT_TRUE(status == 0 || status == QDWARN_NOT_FOUND) << std::hex << status;
        return rich.GetRichTextBody()->GetRTContainer();
    }
    QDRichText FormBodyItem()
    {
        QDRichText rich;
        EXPECT_EQ(form.GetItem(QDString("$Body"), &rich), 0u);
        return rich;
    }

    QDForm form;
};

/* ---- stored fields ---- */

TEST_F(FieldTest, StoredFieldsBecomeFieldObjectsAndWriteBackByteForByte)
{
    struct Case {
        const char* what;
        unsigned flags, datatype;
        bool extended;
        QDRTTYPE type;
    } cases[] = {
        {"text", 0x008A, TYPE_TEXT, false, QDRTTYPE_TEXT_FIELD},
        {"keywords with an extended record", 0x028A, TYPE_TEXT_LIST, true, QDRTTYPE_KEYWORDS_FIELD},
        {"names", 0x008E, TYPE_TEXT, true, QDRTTYPE_NAMES_FIELD},
        {"authors by flag", 0x008F, TYPE_TEXT_LIST, false, QDRTTYPE_AUTHORS_FIELD},
        {"authors by data type", 0x008A, 0x0700, false, QDRTTYPE_AUTHORS_FIELD},
        {"readers", 0x009E, TYPE_TEXT, true, QDRTTYPE_READERS_FIELD},
        {"number", 0x008A, TYPE_NUMBER_RANGE, false, QDRTTYPE_NUMBER_FIELD},
        {"date-time", 0x008A, TYPE_TIME, true, QDRTTYPE_DATETIME_FIELD},
        {"rich text", 0x0082, TYPE_COMPOSITE, false, QDRTTYPE_RICH_TEXT_FIELD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Records r;
        r.Paragraph().Raw(RefRecord(1)).Text("before");
        if (c.extended)
            r.Raw(ExtendedRecord("names.vdx", "People"));
        // An odd-length name gets the filler byte its record length leaves out.
        r.Raw(FieldRecord(c.flags, c.datatype, "Field", false, "fx", "help")).Text("after");
        Load(r);
        QDFormFieldBody* field = Found(body, "Field");
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->GetType(), c.type);
        EXPECT_EQ(field->GetDataType(), c.datatype);
        EXPECT_EQ(field->GetExtendedField().IsNull(), !c.extended);
        // The extended record is the field's, not an object of the tree.
        EXPECT_EQ(Squeezed(Tree()), "| r1 [before] o [after]");
        EXPECT_EQ(Rewritten(), r.bytes);
        Reopen();
        ASSERT_NE(Found(body, "Field"), nullptr);
    }
}

TEST_F(FieldTest, AFieldOfAnotherDataTypeStaysRawWithItsExtendedRecord)
{
    Records r;
    r.Paragraph().Raw(RefRecord(1)).Raw(ExtendedRecord("db", "v")).Raw(FieldRecord(0x008A, 0x0600, "Odd"));
    // A record whose name area runs past its end is no field either.
    std::string cut = FieldRecord(0x008A, TYPE_TEXT, "Cut");
    cut[30] = char(40);
    r.Raw(cut).Text("end");
    Load(r);
    EXPECT_EQ(Found(body, "Odd"), nullptr);
    EXPECT_EQ(Squeezed(Tree()), "| r1 o o o [end]");
    EXPECT_EQ(Rewritten(), r.bytes);
}

TEST_F(FieldTest, TheOlderRecordIsUpgradedWithItsAreasTwoBytesOn)
{
    struct Case {
        const char* what;
        std::string formula, name, help;
    } cases[] = {
        {"formula, name and help", "code", "Older", "Some help"},
        {"nothing behind the fixed part", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string old = FieldRecord(0x008A, TYPE_TEXT, c.name, true, c.formula, c.help);
        Records r;
        r.Paragraph().Raw(RefRecord(1)).Raw(old).Text("x");
        Load(r);
        QDFormFieldBody* field = nullptr;
        QDRTObject found;
        ASSERT_EQ(Top()->FindFirst(QDRTTYPE_FORM_FIELD, found), 0u);
        field = static_cast<QDFormFieldBody*>(found.GetRTObjectBody());
        ASSERT_EQ(field->GetClassID(), QDCLASSID_QDFORMFIELDBODY);
        EXPECT_EQ(Name(field), c.name);

        // The new record: signature and length renewed, offsets 4 to 33 kept (the word at 26
        // too), choices length 0, then the areas, padded to even.
        unsigned length = 34 + (unsigned)(c.formula.size() + c.name.size() + c.help.size()) + 2;
        std::string upgraded = Le16(0xFF8A) + Le16(length + (length & 1)) + old.substr(4, 30) + Le16(0) + old.substr(34);
        Records expected;
        expected.Paragraph().Raw(RefRecord(1)).Raw(upgraded).Text("x");
        EXPECT_EQ(Rewritten(), expected.bytes);
        Reopen();
        if (!c.name.empty()) {
            EXPECT_NE(Found(body, c.name.c_str()), nullptr);
        }
    }
}

/* ---- new fields ---- */

TEST_F(FieldTest, ANewFieldIsCheckedAndStoredWithTheDefaultsOfItsType)
{
    struct Case {
        const char* name;
        QDRTTYPE type;
        QDRESULT status;
    } cases[] = {
        {"Subject", QDRTTYPE_TEXT_FIELD, 0},
        {"A$._9", QDRTTYPE_NUMBER_FIELD, 0},
        {"abcdefghijklmnopqrstuvwxyz012345", QDRTTYPE_KEYWORDS_FIELD, 0},
        {"abcdefghijklmnopqrstuvwxyz0123456", QDRTTYPE_TEXT_FIELD, QDERR_OUT_OF_RANGE},
        {"", QDRTTYPE_TEXT_FIELD, QDERR_NULL_STRING},
        {"1st", QDRTTYPE_TEXT_FIELD, QDERR_ILLEGAL_CHARACTERS_FIELD_NAME},
        {"_x", QDRTTYPE_TEXT_FIELD, 0},
        {"-x", QDRTTYPE_TEXT_FIELD, QDERR_ILLEGAL_CHARACTERS_FIELD_NAME},
        {"two words", QDRTTYPE_TEXT_FIELD, QDERR_ILLEGAL_CHARACTERS_FIELD_NAME},
        {"semi;colon", QDRTTYPE_TEXT_FIELD, QDERR_ILLEGAL_CHARACTERS_FIELD_NAME},
        {"Table", QDRTTYPE_TABLE, QDERR_INVALID_PARAMETER},
        {"Subform", QDRTTYPE_SUBFORM, QDERR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The constructor throws whatever the throw-all-errors setting.
        QDFormField field;
        EXPECT_EQ(Thrown([&] { field = QDFormField(QDString(c.name), c.type); }), c.status);
        EXPECT_EQ(field.IsNull(), c.status != 0);
        if (field.IsNull())
            continue;
        EXPECT_EQ(Text(field.GetName()), c.name);
        EXPECT_EQ(field.GetRTType(), c.type);
    }

    // A field handle takes only field objects.
    EXPECT_EQ(Thrown([] { QDFormField f{QDRTObject(new QDStylizedTextBody(QDString("run")))}; }), QDERR_CONVERSION);

    // A keywords field: its flags, data type, separators, digits, date-time display, font and
    // name length; the 7-byte name makes a 44-byte record.
    QDFormField keywords(QDString("Subject"), QDRTTYPE_KEYWORDS_FIELD);
    QDFormFieldBody* b = keywords.GetFormFieldBody();
    ASSERT_EQ(b->RecordSize(), 44u);
    std::string record(44, '\0');
    ASSERT_EQ(b->Read(44, record.data(), 0), 0u);
    std::string expected = Le16(0xFF8A) + Le16(44) + Le16(0x028A) + Le16(TYPE_TEXT) + Le16(0x2002) +
                           std::string{2, 0, 0, 0, 0, 0, 0, 2} + Le32(0x0A000001) + std::string(8, '\0') +
                           Le16(7) + Le16(0) + Le16(0) + "Subject" + '\0';
    EXPECT_EQ(record, expected);
}

TEST_F(FieldTest, ACreatedFieldIsRegisteredSavedAndFoundByNameAfterReload)
{
    MakeForm();
    QDRichText rich = FormBodyItem();
    QDFormField made;
    ASSERT_EQ(rich.CreateFormField(QDString("Subject"), QDRTTYPE_TEXT_FIELD, nullptr, &made), 0u);
    ASSERT_FALSE(made.IsNull());
    ASSERT_EQ(FormBody()->GetFormFieldCount(), 1u);
    EXPECT_EQ(FormBody()->GetFormFieldAt(0), made.GetFormFieldBody());
    ASSERT_EQ(rich.CreateFormField(QDString("Amount"), QDRTTYPE_NUMBER_FIELD, nullptr, nullptr), 0u);
    EXPECT_EQ(FormBody()->GetFormFieldCount(), 2u);

    // A second field of a name the rich text holds is refused, and the list stays as it was.
    QDFormField twin;
    EXPECT_EQ(rich.CreateFormField(QDString("Subject"), QDRTTYPE_NUMBER_FIELD, nullptr, &twin),
              QDERR_FORM_FIELD_NAME_ALREADY);
    EXPECT_TRUE(twin.IsNull());
    EXPECT_EQ(FormBody()->GetFormFieldCount(), 2u);

    made = QDFormField();
    rich = QDRichText();
    ASSERT_EQ(form.Save(), 0u);
    ReopenForm();
    rich = FormBodyItem();
    QDFormField found;
    ASSERT_EQ(rich.GetFormField(QDString("Subject"), &found), 0u);
    EXPECT_EQ(found.GetRTType(), QDRTTYPE_TEXT_FIELD);
    ASSERT_EQ(rich.GetFormField(QDString("Amount"), &found), 0u);
    EXPECT_EQ(found.GetRTType(), QDRTTYPE_NUMBER_FIELD);
    EXPECT_EQ(found.GetFormFieldBody()->GetDataType(), TYPE_NUMBER);
    // The names are compared whole.
    EXPECT_EQ(rich.GetFormField(QDString("Sub"), &found), QDWARN_NOT_FOUND);
    EXPECT_TRUE(found.IsNull());
    // The reopened form gathers its field list from its rich text.
    EXPECT_EQ(FormBody()->GetFormFieldCount(), 2u);
}

TEST_F(FieldTest, RichTextInsertedIntoAFormBringsItsFieldsUnlessTheirNamesAreTaken)
{
    MakeForm("Source");
    QDRichText rich = FormBodyItem();
    ASSERT_EQ(rich.CreateFormField(QDString("Moved"), QDRTTYPE_DATETIME_FIELD, nullptr, nullptr), 0u);
    QDRTCursor start, end;
    ASSERT_EQ(TopOf(rich)->GetCursor(&start), 0u);
    ASSERT_EQ(TopOf(rich)->GetEndCursor(&end), 0u);
    QDRichText copy;
    ASSERT_EQ(TopOf(rich)->GetRTContainerBody()->GetRichText(start, end, &copy), 0u);
    rich = QDRichText();
    ASSERT_EQ(form.Close(), 0u);

    MakeForm("Target");
    QDRichText target = FormBodyItem();
    ASSERT_EQ(target.Append(QDString("text"), 0), 0u);
    ASSERT_EQ(TopOf(target)->Insert(copy, nullptr), 0u);
    ASSERT_EQ(FormBody()->GetFormFieldCount(), 1u);
    EXPECT_EQ(Name(FormBody()->GetFormFieldAt(0)), "Moved");
    // The same again would hold two fields of one name: refused, and nothing is added.
    QDString before;
    ASSERT_EQ(TopOf(target)->GetText(&before), 0u);
    EXPECT_EQ(TopOf(target)->Insert(copy, nullptr), QDERR_FORM_FIELD_NAME_ALREADY);
    EXPECT_EQ(FormBody()->GetFormFieldCount(), 1u);
    QDString after;
    ASSERT_EQ(TopOf(target)->GetText(&after), 0u);
    EXPECT_EQ(Text(after), Text(before));
}

TEST_F(FieldTest, FieldsGoOnlyIntoFormsAndANullNameInsertsNothing)
{
    Load(Records().Paragraph().Raw(RefRecord(1)).Text("doc"));
    const std::string tree = Tree();
    EXPECT_EQ(Top()->CreateFormField(QDString("Subject"), QDRTTYPE_TEXT_FIELD, nullptr, nullptr),
              QDERR_OPERATION_CAN_ONLY_PERFORMED_3);
    EXPECT_EQ(Top()->CreateFormField(QDString(), QDRTTYPE_TEXT_FIELD, nullptr, nullptr), QDERR_NULL_STRING);
    EXPECT_EQ(Thrown([&] { Top()->CreateFormField(QDString("9"), QDRTTYPE_TEXT_FIELD, nullptr, nullptr); }),
              QDERR_ILLEGAL_CHARACTERS_FIELD_NAME);
    EXPECT_EQ(Tree(), tree);

    // Rich text of no item takes a field and registers it nowhere.
    QDRTContainer loose(new QDRTContainerBody(0));
    QDFormField field;
    EXPECT_EQ(loose.CreateFormField(QDString("Free"), QDRTTYPE_TEXT_FIELD, nullptr, &field), 0u);
    EXPECT_EQ(loose.GetFormField(QDString("Free"), nullptr), 0u);
}

TEST_F(FieldTest, AFieldInASubformJoinsItsFieldList)
{
    QDSubform sub;
    ASSERT_EQ(db.CreateSubform(QDString("Address"), &sub), 0u);
    ASSERT_EQ(sub.Save(), 0u);
    QDRichText rich;
    ASSERT_EQ(sub.GetItem(QDString("$Body"), &rich), 0u);
    ASSERT_EQ(rich.CreateFormField(QDString("Street"), QDRTTYPE_TEXT_FIELD, nullptr, nullptr), 0u);
    ASSERT_EQ(rich.CreateFormField(QDString("Number"), QDRTTYPE_NUMBER_FIELD, nullptr, nullptr), 0u);
    QDText fields;
    ASSERT_EQ(sub.GetItem(QDString("$Fields"), &fields), 0u);
    ASSERT_EQ(fields.GetCount(), 2u);
    EXPECT_EQ(Text(fields[0]), "Street");
    EXPECT_EQ(Text(fields[1]), "Number");
    WORD datatype = 0;
    BLOCKID item{}, value{};
    DWORD length = 0;
    ASSERT_EQ(PcItemInfo(sub.GetNoteBody()->GetNoteHandle(), "Number", 6, &item, &datatype, &value, &length), 0);
    EXPECT_EQ(datatype, TYPE_NUMBER);
    // The item that stands for a value is there already: a field of its name cannot join.
    QDSubformBody* body = static_cast<QDSubformBody*>(sub.GetNoteBody());
    EXPECT_EQ(body->AddSubformField(QDString("Number"), TYPE_NUMBER), QDERR_ITEM_ALREADY_EXISTS_NOTE);
    EXPECT_EQ(body->AddSubformField(QDString(""), TYPE_TEXT), QDERR_NULL_STRING);
}

/* ---- fonts ---- */

TEST_F(FieldTest, AFieldTakesAFontAtItsCursorAndFromARangeThatCoversIt)
{
    MakeForm();
    QDRichText rich = FormBodyItem();
    ASSERT_EQ(rich.Append(QDString("Label "), 0), 0u);
    QDFormField field;
    ASSERT_EQ(rich.CreateFormField(QDString("Subject"), QDRTTYPE_TEXT_FIELD, nullptr, &field), 0u);
    QDRTContainerBody* top = TopOf(rich)->GetRTContainerBody();
    QDRTCursor at;
    ASSERT_EQ(at.GotoObject(field), 0u);
    QDFontStyle bigger(0x0C020001u, static_cast<const QDFontTable*>(nullptr));
    ASSERT_EQ(top->SetFontStyle(at, bigger), 0u);
    QDFontStyle now;
    ASSERT_EQ(field.GetFormFieldBody()->GetFontStyle(&now), 0u);
    EXPECT_EQ(now.GetFontID(), 0x0C020001u);

    // Over a range only the masked part is taken: here the size.
    QDRTCursor start, end;
    ASSERT_EQ(top->GetCursor(&start), 0u);
    ASSERT_EQ(top->GetEndCursor(&end), 0u);
    QDFontStyle huge(0x18000001u, static_cast<const QDFontTable*>(nullptr));
    ASSERT_EQ(top->SetFontStyle(start, end, huge, 0x00040000u), 0u);
    ASSERT_EQ(field.GetFormFieldBody()->GetFontStyle(&now), 0u);
    EXPECT_EQ(now.GetFontID(), 0x18020001u);
    // A range that ends before the field leaves it alone.
    QDRTCursor label;
    ASSERT_EQ(top->GetCursor(&label), 0u);
    QDRTCursor labelEnd = label + 3;
    ASSERT_EQ(top->SetFontStyle(label, labelEnd, bigger, 0xFFFFFFFFu), 0u);
    ASSERT_EQ(field.GetFormFieldBody()->GetFontStyle(&now), 0u);
    EXPECT_EQ(now.GetFontID(), 0x18020001u);

    // The font id is stored in the field record.
    field = QDFormField();
    rich = QDRichText();
    ASSERT_EQ(form.Save(), 0u);
    ReopenForm();
    rich = FormBodyItem();
    ASSERT_EQ(rich.GetFormField(QDString("Subject"), &field), 0u);
    BYTE font[4] = {};
    ASSERT_EQ(field.GetFormFieldBody()->Read(4, font, 18), 0u);
    EXPECT_EQ((DWORD)(font[0] | font[1] << 8 | font[2] << 16 | (DWORD)font[3] << 24), 0x18020001u);
}

TEST_F(FieldTest, AFormListsItsSubformsOnceEach)
{
    MakeForm();
    EXPECT_EQ(FormBody()->AddSubform(QDString("Address")), 0u);
    EXPECT_EQ(FormBody()->AddSubform(QDString("Footer")), 0u);
    EXPECT_EQ(FormBody()->AddSubform(QDString("Address")), QDERR_ITEM_ALREADY_EXISTS_NOTE);
    EXPECT_EQ(FormBody()->AddSubform(QDString("")), QDERR_NULL_STRING);
    ASSERT_EQ(form.Save(), 0u);
    ReopenForm();
    QDText list;
    ASSERT_EQ(form.GetItem(QDString("$SubForms"), &list), 0u);
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(Text(list[0]), "Address");
    EXPECT_EQ(Text(list[1]), "Footer");
}

/* ---- deleting ---- */

TEST_F(FieldTest, DeletingAFieldTakesItOutOfTheRichTextAndTheFormList)
{
    MakeForm();
    QDRichText rich = FormBodyItem();
    for (const char* name : {"First", "Second", "Third"})
        ASSERT_EQ(rich.CreateFormField(QDString(name), QDRTTYPE_TEXT_FIELD, nullptr, nullptr), 0u);
    ASSERT_EQ(FormBody()->GetFormFieldCount(), 3u);

    ASSERT_EQ(rich.DeleteFormField(QDString("Second")), 0u);
    EXPECT_EQ(FormBody()->GetFormFieldCount(), 2u);
    EXPECT_EQ(rich.GetFormField(QDString("Second"), nullptr), QDWARN_NOT_FOUND);
    {
        QDThrowAllErrorsScope throwing;
        EXPECT_EQ(rich.DeleteFormField(QDString("Missing")), QDWARN_NOT_FOUND);
    }
    EXPECT_EQ(rich.DeleteFormField(QDString("")), QDERR_NULL_STRING);

    // Deleting the object itself does the same.
    QDFormField third;
    ASSERT_EQ(rich.GetFormField(QDString("Third"), &third), 0u);
    QDRTObject object(third);
    third = QDFormField();
    ASSERT_EQ(TopOf(rich)->Delete(&object), 0u);
    EXPECT_TRUE(object.IsNull());
    EXPECT_EQ(FormBody()->GetFormFieldCount(), 1u);

    rich = QDRichText();
    ASSERT_EQ(form.Save(), 0u);
    ReopenForm();
    rich = FormBodyItem();
    EXPECT_EQ(rich.GetFormField(QDString("First"), nullptr), 0u);
    EXPECT_EQ(rich.GetFormField(QDString("Second"), nullptr), QDWARN_NOT_FOUND);
    EXPECT_EQ(rich.GetFormField(QDString("Third"), nullptr), QDWARN_NOT_FOUND);
    EXPECT_EQ(FormBody()->GetFormFieldCount(), 1u);
}

TEST_F(FieldTest, RemovingFieldsFromTheFormKeepsTheirRecords)
{
    MakeForm();
    QDRichText rich = FormBodyItem();
    ASSERT_EQ(rich.CreateFormField(QDString("Kept"), QDRTTYPE_TEXT_FIELD, nullptr, nullptr), 0u);
    ASSERT_EQ(rich.RemoveFieldsFromForm(), 0u);
    EXPECT_EQ(FormBody()->GetFormFieldCount(), 0u);
    EXPECT_EQ(rich.GetFormField(QDString("Kept"), nullptr), 0u);

    EXPECT_EQ(FormBody()->AddFormField(nullptr), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(FormBody()->RemoveFormField(nullptr), QDERR_INVALID_PARAMETER);

    // In a document the fields have no form to leave.
    Load(Records().Paragraph().Raw(RefRecord(1)).Raw(FieldRecord(0x008A, TYPE_TEXT, "Doc")).Text("x"));
    EXPECT_EQ(body->RemoveFieldsFromForm(), QDERR_OPERATION_CAN_ONLY_PERFORMED_3);
}

/* ---- shared fields ---- */

TEST_F(FieldTest, ASharedFieldIsInsertedBoundAndReadBackAsShared)
{
    QDSharedField shared;
    ASSERT_EQ(db.CreateSharedField(QDFormField(QDString("Total"), QDRTTYPE_NUMBER_FIELD), &shared), 0u);
    ASSERT_EQ(shared.Save(), 0u);
    QDFormField definition;
    ASSERT_EQ(shared.GetField(&definition), 0u);
    EXPECT_EQ(Text(definition.GetName()), "Total");
    EXPECT_EQ(definition.GetRTType(), QDRTTYPE_NUMBER_FIELD);
    EXPECT_EQ(QDSharedField().GetField(&definition), QDERR_NO_BODY);

    MakeForm();
    QDRichText rich = FormBodyItem();
    QDFormField inserted;
    ASSERT_EQ(TopOf(rich)->InsertSharedField(shared, nullptr, &inserted), 0u);
    ASSERT_FALSE(inserted.IsNull());
    EXPECT_TRUE(inserted.IsShared());
    EXPECT_TRUE(inserted.GetFormFieldBody()->GetFieldFlags() & QDFIELDFLAG_SHARED);
    EXPECT_EQ(FormBody()->GetFormFieldCount(), 1u);

    inserted = QDFormField();
    rich = QDRichText();
    ASSERT_EQ(form.Save(), 0u);
    ReopenForm();
    rich = FormBodyItem();
    QDFormField read;
    ASSERT_EQ(rich.GetFormField(QDString("Total"), &read), 0u);
    EXPECT_TRUE(read.IsShared());
    EXPECT_EQ(read.GetRTType(), QDRTTYPE_NUMBER_FIELD);

    // A copy taken out of the form stands alone: its field is no longer shared.
    QDRichText copy;
    ASSERT_EQ(TopOf(rich)->GetRTContainerBody()->GetRichText(QDRTObject(read), &copy), 0u);
    QDFormField copied;
    ASSERT_EQ(copy.GetFormField(QDString("Total"), &copied), 0u);
    EXPECT_FALSE(copied.IsShared());
    EXPECT_TRUE(read.IsShared());

    // Converting makes it a field of its own, the definition copied in.
    ASSERT_EQ(TopOf(rich)->GetRTContainerBody()->ConvertFieldsAndSubforms(), 0u);
    EXPECT_FALSE(read.IsShared());
    EXPECT_FALSE(read.GetFormFieldBody()->GetFieldFlags() & QDFIELDFLAG_SHARED);
    EXPECT_EQ(Text(read.GetName()), "Total");
    EXPECT_EQ(read.GetFormFieldBody()->GetDataType(), TYPE_NUMBER);
}

TEST_F(FieldTest, AFieldFlaggedSharedWithoutItsSharedFieldIsReadAsLocal)
{
    Records r;
    r.Paragraph().Raw(RefRecord(1)).Raw(FieldRecord(0x088A, TYPE_TEXT, "Gone")).Text("x");
    Load(r);
    QDFormFieldBody* field = Found(body, "Gone");
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(field->IsShared());
    Records expected;
    expected.Paragraph().Raw(RefRecord(1)).Raw(FieldRecord(0x008A, TYPE_TEXT, "Gone")).Text("x");
    EXPECT_EQ(Rewritten(), expected.bytes);
}

TEST_F(FieldTest, AReferenceToASharedFieldTakesTheDefinitionsTypeAndIsUnsharedFromIt)
{
    QDSharedField shared;
    ASSERT_EQ(db.CreateSharedField(QDFormField(QDString("Total"), QDRTTYPE_NUMBER_FIELD), &shared), 0u);
    ASSERT_EQ(shared.Save(), 0u);
    ASSERT_EQ(shared.Close(), 0u);
    // The stored reference claims a text field; the shared field is a number field.
    Load(Records().Paragraph().Raw(RefRecord(1)).Raw(FieldRecord(0x088A, TYPE_TEXT, "Total")).Text("x"));
    QDFormFieldBody* field = Found(body, "Total");
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->IsShared());
    EXPECT_EQ(field->GetType(), QDRTTYPE_NUMBER_FIELD);
    EXPECT_EQ(field->GetDataType(), TYPE_TEXT);
    ASSERT_EQ(Top()->ConvertFieldsAndSubforms(), 0u);
    EXPECT_FALSE(field->IsShared());
    EXPECT_EQ(field->GetDataType(), TYPE_NUMBER);
    EXPECT_EQ(Name(field), "Total");
    EXPECT_FALSE(field->GetFieldFlags() & QDFIELDFLAG_SHARED);
}

/* A subform reference's begin record naming the subform, and the end of its bracket. */
std::string SubformBegin(const std::string& name)
{
    const std::string data = name + '\0';
    return Le16(0xFFAD) + Le16(12 + (unsigned)data.size()) + Le16(14) + Le32(0) + Le16((unsigned)data.size()) + data;
}
std::string SubformComputed(const std::string& code)
{
    return Le16(0xFFAD) + Le16(12 + (unsigned)code.size()) + Le16(14) + Le32(0x10) + Le16((unsigned)code.size()) + code;
}
std::string BracketEnd() { return std::string{char(0xAE), char(2)}; }

TEST_F(FieldTest, UnsharingReachesTheFieldsInsideNamedSubformReferences)
{
    for (const char* name : {"Total", "Count", "Other"}) {
        QDSharedField shared;
        ASSERT_EQ(db.CreateSharedField(QDFormField(QDString(name), QDRTTYPE_NUMBER_FIELD), &shared), 0u);
        ASSERT_EQ(shared.Save(), 0u);
        ASSERT_EQ(shared.Close(), 0u);
    }
    // A shared field of the container's own, one in the bracket of a named reference and one in
    // that of a computed reference, which names no subform whose fields it brings.
    Load(Records()
             .Paragraph()
             .Raw(RefRecord(1))
             .Raw(FieldRecord(0x088A, TYPE_NUMBER, "Total"))
             .Text("")
             .Raw(SubformBegin("Address"))
             .Raw(FieldRecord(0x088A, TYPE_NUMBER, "Count"))
             .Raw(BracketEnd())
             .Text("")
             .Raw(SubformComputed("\"Footer\""))
             .Raw(FieldRecord(0x088A, TYPE_NUMBER, "Other"))
             .Raw(BracketEnd())
             .Text("x"));
    QDRTObject reference;
    ASSERT_EQ(Top()->FindFirst(QDRTTYPE_SUBFORM, reference), 0u);
    QDRTObject inside;
    ASSERT_EQ(reference.GetRTBaseContainerBody()->FindFirst(QDRTTYPE_FORM_FIELD, inside), 0u)
        << "the field is read into the reference's bracket";
    std::vector<QDFormFieldBody*> fields;
    for (const char* name : {"Total", "Count", "Other"}) {
        QDRTObject found;
        QDFormFieldBody* field = nullptr;
        QDRTObject at;
        for (QDRESULT s = Top()->FindFirst(QDRTTYPE_FORM_FIELD, at); s == 0;) {
            auto* candidate = static_cast<QDFormFieldBody*>(at.GetRTObjectBody());
            if (Name(candidate) == name)
                field = candidate;
            QDRTObject next;
            s = Top()->FindNext(at, QDRTTYPE_FORM_FIELD, next);
            at = next;
        }
        ASSERT_NE(field, nullptr) << name;
        ASSERT_TRUE(field->IsShared()) << name;
        fields.push_back(field);
    }
    ASSERT_EQ(Top()->ConvertFieldsAndSubforms(), 0u);
    for (QDFormFieldBody* field : fields)
        EXPECT_FALSE(field->IsShared()) << Name(field);
    ASSERT_EQ(Top()->ConvertFieldsAndSubforms(), 0u) << "what is unshared stays so";
    SaveAndReload();
    QDRTObject read;
    ASSERT_EQ(Top()->FindFirst(QDRTTYPE_SUBFORM, reference), 0u);
    ASSERT_EQ(reference.GetRTBaseContainerBody()->FindFirst(QDRTTYPE_FORM_FIELD, read), 0u);
    EXPECT_FALSE(static_cast<QDFormFieldBody*>(read.GetRTObjectBody())->IsShared()) << "and is saved so";
}

TEST_F(FieldTest, AReferenceBringsTheFieldsOfItsBracketAndEveryNameIsCheckedBeforeAnyIsListed)
{
    QDSubform address;
    ASSERT_EQ(db.CreateSubform(QDString("Address"), &address), 0u);
    ASSERT_EQ(address.Save(), 0u);

    // Rich text of a field and a reference to Address, copied out of a form.
    MakeForm("Source");
    QDRichText source = FormBodyItem();
    ASSERT_EQ(source.CreateFormField(QDString("Extra"), QDRTTYPE_TEXT_FIELD, nullptr, nullptr), 0u);
    ASSERT_EQ(TopOf(source)->InsertSubform(address, nullptr, nullptr), 0u);
    QDRTCursor start, end;
    ASSERT_EQ(TopOf(source)->GetCursor(&start), 0u);
    ASSERT_EQ(TopOf(source)->GetEndCursor(&end), 0u);
    QDRichText copy;
    ASSERT_EQ(TopOf(source)->GetRTContainerBody()->GetRichText(start, end, &copy), 0u);
    source = QDRichText();
    ASSERT_EQ(form.Close(), 0u);

    // A form that shows Address already refuses the copy for its reference before its field
    // joins the form's list.
    MakeForm("Target");
    QDRichText target = FormBodyItem();
    ASSERT_EQ(target.Append(QDString("text"), 0), 0u);
    ASSERT_EQ(TopOf(target)->InsertSubform(address, nullptr, nullptr), 0u);
    ASSERT_EQ(FormBody()->GetFormFieldCount(), 0u);
    EXPECT_EQ(TopOf(target)->Insert(copy, nullptr), QDERR_SUBFORM_SPECIFIED_NAME_ALREADY);
    EXPECT_EQ(FormBody()->GetFormFieldCount(), 0u) << "a refused insertion registers nothing";
    target = QDRichText();
    ASSERT_EQ(form.Close(), 0u);

    // A reference read with a field inside its bracket, placed on its own in another form: the
    // field joins that form's list and the subform its list of subforms.
    Load(Records()
             .Paragraph()
             .Raw(RefRecord(1))
             .Text("")
             .Raw(SubformBegin("Address"))
             .Raw(FieldRecord(0x008A, TYPE_TEXT, "Street"))
             .Raw(BracketEnd())
             .Text("x"));
    QDRTObject reference;
    ASSERT_EQ(Top()->FindFirst(QDRTTYPE_SUBFORM, reference), 0u);
    MakeForm("Letter");
    QDRichText letter = FormBodyItem();
    ASSERT_EQ(letter.Append(QDString("text"), 0), 0u);
    QDRTCursor at;
    ASSERT_EQ(TopOf(letter)->GetEndCursor(&at), 0u);
    ASSERT_EQ(TopOf(letter)->Insert(reference, &at, nullptr), 0u);
    ASSERT_EQ(FormBody()->GetFormFieldCount(), 1u);
    EXPECT_EQ(Name(FormBody()->GetFormFieldAt(0)), "Street");
    QDText subforms;
    ASSERT_EQ(form.GetItem(QDString("$SubForms"), &subforms), 0u);
    ASSERT_EQ(subforms.GetCount(), 1u);
    EXPECT_EQ(Text(subforms[0]), "Address");

    // Into a form whose rich text holds a field of that name, the reference is refused whole.
    MakeForm("Other");
    QDRichText other = FormBodyItem();
    ASSERT_EQ(other.CreateFormField(QDString("Street"), QDRTTYPE_TEXT_FIELD, nullptr, nullptr), 0u);
    QDRTCursor there;
    ASSERT_EQ(TopOf(other)->GetEndCursor(&there), 0u);
    EXPECT_EQ(TopOf(other)->Insert(reference, &there, nullptr), QDERR_FORM_FIELD_NAME_ALREADY);
    EXPECT_EQ(FormBody()->GetFormFieldCount(), 1u);
    EXPECT_FALSE(form.GetNoteBody()->HasItem(QDString("$SubForms")));
}

TEST_F(FieldTest, ASharedFieldOfAnotherDatabaseIsRefused)
{
    ASSERT_EQ(0, PcDbCreate("other.vdx", 0, FALSE, 0, 0, 0));
    QDDatabase other;
    ASSERT_EQ(other.CreateDatabaseBody(&session, QDString("other.vdx"), QDString("")), 0u);
    ASSERT_EQ(other.Open(0), 0u);
    QDSharedField shared;
    ASSERT_EQ(other.CreateSharedField(QDFormField(QDString("Elsewhere"), QDRTTYPE_TEXT_FIELD), &shared), 0u);
    ASSERT_EQ(shared.Save(), 0u);

    MakeForm();
    QDRichText rich = FormBodyItem();
    QDFormField inserted;
    EXPECT_EQ(TopOf(rich)->InsertSharedField(shared, nullptr, &inserted),
              QDERR_ATTEMPT_INSERT_SHARED_FIELD);
    EXPECT_TRUE(inserted.IsNull());
    EXPECT_EQ(rich.GetFormField(QDString("Elsewhere"), nullptr), QDWARN_NOT_FOUND);

    // Inserted there in a form of its own database, and copied from that form into this one, it
    // arrives as a field of its own.
    QDForm there;
    ASSERT_EQ(other.CreateForm(QDString("There"), &there), 0u);
    ASSERT_EQ(there.GetNoteBody()->CreateNullItem(QDString("$Body"), TYPE_COMPOSITE, 0), 0u);
    QDRichText theirs;
    ASSERT_EQ(there.GetItem(QDString("$Body"), &theirs), 0u);
    QDFormField bound;
    ASSERT_EQ(TopOf(theirs)->InsertSharedField(shared, nullptr, &bound), 0u);
    ASSERT_TRUE(bound.IsShared());
    QDRTObject arrived;
    ASSERT_EQ(TopOf(rich)->Append(bound, &arrived), 0u);
    QDFormField local(arrived);
    EXPECT_FALSE(local.IsShared());
    EXPECT_FALSE(local.GetFormFieldBody()->GetFieldFlags() & QDFIELDFLAG_SHARED);
    EXPECT_EQ(Text(local.GetName()), "Elsewhere");
    EXPECT_EQ(FormBody()->GetFormFieldCount(), 1u);
    local = QDFormField();
    arrived = QDRTObject();
    bound = QDFormField();
    theirs = QDRichText();
    ASSERT_EQ(there.Close(), 0u);

    // Rich text of no item has no database to compare with.
    QDRTContainer loose(new QDRTContainerBody(0));
    EXPECT_EQ(loose.InsertSharedField(shared, nullptr, nullptr), QDWARN_NOT_FOUND);
    shared = QDSharedField();
    ASSERT_EQ(other.Close(), 0u);
}

}  // namespace
}  // namespace qdtest
