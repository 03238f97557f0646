/*
 * Tests of forms: new forms named and saved, the items a save writes group by group, names and
 * aliases, the auto-launch record, the fields' items and the subform list.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "designfixture.h"

namespace qdtest {
namespace {

// The fixture adds one helper; `db`, `Db()`, `OpenForm`, `Body`, `Text` and the `Stored...`
// readers come from `DesignTest`. Tests look at the open form through `Body` and at the saved note
// through the `Stored...` readers, so mind which side of a `Save` a check stands on.
class FormTest : public DesignTest {
protected:
    // Lists the forms anew on each call, so it counts what the database holds, not the handles a
    // test has open. It uses EXPECT because a fatal ASSERT cannot stand in a function that returns
    // a value.
    DWORD FormCount()
    {
        QDFormArray forms(db);
        EXPECT_EQ(Db()->GetForms(&forms), 0u);
        return forms.GetCount();
    }
};

TEST_F(FormTest, ANameTheFormWouldRefuseMakesNoForm)
{
    QDForm saved;
    ASSERT_EQ(db.CreateForm(QDString("Memo"), &saved), 0u);
    ASSERT_EQ(saved.Save(), 0u);
    const std::string tooLong(130, 'n');
    // The length check counts the whole string with its bar: 120 + 1 + 9 = 130 is refused just
    // like a plain name of 130. The last case shows that the name alone collides, even though the
    // alias is new.
    struct Case {
        const char* what;
        std::string name;
        QDRESULT status;
    } cases[] = {
        {"130 bytes with its alias", std::string(120, 'n') + "|" + std::string(9, 'a'), QDERR_FORM_NAME_INCLUDING_ALIAS},
        {"130 bytes", tooLong, QDERR_FORM_NAME_INCLUDING_ALIAS},
        {"blank first entry", "  | Other", QDERR_INVALID_PARAMETER},
        {"another form's name", "Memo | M2", QDERR_NOTE_ALREADY_EXISTS_DATABASE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new handle for each case, so that `IsNull` afterwards speaks of this call and not of
        // an earlier one.
        QDForm form;
        EXPECT_EQ(db.CreateForm(QDString(c.name.c_str()), &form), c.status);
        EXPECT_TRUE(form.IsNull()) << "nothing is bound";
    }
    // Only "Memo" was saved, so one form means the four refused calls left no note behind. The
    // count must come before the next successful `CreateForm`.
    EXPECT_EQ(FormCount(), 1u);
    QDForm made;
    ASSERT_EQ(db.CreateForm(QDString(std::string(129, 'n').c_str()), &made), 0u) << "129 bytes are taken";
}

TEST_F(FormTest, ANewFormSavedAtOnceWritesItsNameFlagsAndInfo)
{
    QDForm form;
    // Bars and semicolons are mixed on purpose. In memory the pieces between bars are trimmed and
    // joined with ";", while "inv; bill" stays one piece with its inner blank. The save splits at
    // both signs, which gives four "$TITLE" entries.
    ASSERT_EQ(db.CreateForm(QDString("Invoice | inv; bill|  pay "), &form), 0u);
    EXPECT_EQ(Text(form.GetName()), "Invoice");
    EXPECT_EQ(Text(form.GetAlias()), "inv; bill;pay");
    EXPECT_FALSE(form.GetAllowAllAuthors());
    EXPECT_FALSE(form.GetAllowAllReaders());
    EXPECT_FALSE(form.GetUserCanOverrideBackground());
    ASSERT_EQ(form.Save(), 0u);
    const NOTEID id = form.GetNoteID();
    EXPECT_EQ(StoredList(id, "$TITLE"), (std::vector<std::string>{"Invoice", "inv", "bill", "pay"}));
    // Of the three aliases only the last one goes into "$$ScriptName".
    EXPECT_EQ(StoredList(id, "$$ScriptName"), (std::vector<std::string>{"pay"}));
    EXPECT_FALSE(Stored(id, "$Fields")) << "a form without fields lists none";
    EXPECT_EQ(StoredType(id, "$Body"), TYPE_COMPOSITE);
    std::vector<std::string> info = StoredValues(id, "$Info");
    ASSERT_EQ(info.size(), 1u);
    // The explicit length 6 is needed because the literal holds zero bytes, at the first of which
    // a plain C string would end. The parts add up to 6 + 6 + 2 + 10 = 24 bytes, which is the 0x18
    // in the second byte.
    EXPECT_EQ(info[0], std::string("\x86\x18\x01\x00\x80\x00", 6) + std::string(6, '\0') + Le16(1) +
                           std::string(10, '\0'));
    EXPECT_TRUE(db.FormExists(QDString("bill")));

    form.Close();
    // Opened again by name after the close, so the answers now come from the stored items. The
    // three flags that were FALSE on the new form read TRUE here, since that state was not carried
    // by the save.
    QDForm again = OpenForm("Invoice");
    EXPECT_TRUE(again.GetAllowAllAuthors()) << "no \"$FormUsers\" was written";
    EXPECT_TRUE(again.GetAllowAllReaders());
    EXPECT_TRUE(again.GetUserCanOverrideBackground());
    // After a reopen the alias is put together from the "$TITLE" entries with "|", not with the
    // ";" seen before the save. Code that compares aliases must allow for both forms.
    EXPECT_EQ(Text(again.GetAlias()), "inv|bill|pay");
}

TEST_F(FormTest, NamesAndAliasesAreCheckedAndSplit)
{
    QDForm form;
    ASSERT_EQ(db.CreateForm(QDString("Main"), &form), 0u);
    // A name with bars sets both parts at once: the first entry becomes the name and the rest
    // replace the aliases, each trimmed.
    ASSERT_EQ(form.SetName(QDString(" First | A | B ")), 0u);
    EXPECT_EQ(Text(form.GetName()), "First");
    EXPECT_EQ(Text(form.GetAlias()), "A;B");
    ASSERT_EQ(form.SetName(QDString("Second")), 0u);
    EXPECT_EQ(Text(form.GetAlias()), "A;B") << "a name without aliases keeps them";
    // With a name of 100 bytes the next two calls meet the limit from both sides: 100 + 30 = 130
    // is refused and 100 + 29 = 129 is taken. Here only the two parts are added, with no byte for
    // a separator between them.
    ASSERT_EQ(form.SetName(QDString(std::string(100, 'n').c_str())), 0u);
    EXPECT_EQ(form.SetAlias(QDString(std::string(30, 'a').c_str())), QDERR_FORM_NAME_INCLUDING_ALIAS);
    EXPECT_EQ(form.SetAlias(QDString(std::string(29, 'a').c_str())), 0u);
    // An empty alias is allowed and clears the aliases, whereas an empty name is refused.
    EXPECT_EQ(form.SetAlias(QDString("")), 0u);
    EXPECT_EQ(Text(form.GetAlias()), "");
    EXPECT_EQ(form.SetName(QDString("")), QDERR_NULL_STRING);
    // This succeeds because `CreateForm` has not saved anything yet, so no stored form is called
    // "Main". After the save below the same call is refused.
    ASSERT_EQ(form.SetName(QDString("Main")), 0u);
    ASSERT_EQ(form.Save(), 0u);
    EXPECT_EQ(form.SetName(QDString("Main")), QDERR_FORM_SPECIFIED_NAME_ALREADY) << "its own saved name";
    EXPECT_EQ(StoredList(form.GetNoteID(), "$TITLE"), (std::vector<std::string>{"Main"}));
}

TEST_F(FormTest, PropertiesSurviveASaveAndAReopen)
{
    QDForm form;
    ASSERT_EQ(db.CreateForm(QDString("Props"), &form), 0u);
    // 239 is the highest colour taken; 240 is the first one refused, and the value read back at
    // the end must still be 239.
    ASSERT_EQ(form.SetBackgroundColor(239), 0u);
    EXPECT_EQ(form.SetBackgroundColor(240), QDERR_INVALID_PARAMETER);
    // 64 is 0x40, the first bit above the six of 0x3F, which the launch test shows to be accepted.
    EXPECT_EQ(form.SetHideDocumentWhenFlags(64), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(form.SetLaunchObjectWhenFlags(8), QDERR_INVALID_PARAMETER);
    // The low byte of 0x100 is zero, so a check made after cutting the value down to a byte would
    // let it pass.
    EXPECT_EQ(form.SetVersioningOption((QDVERSIONINGOPTION)0x100), QDERR_INVALID_PARAMETER);
    // Two options are set one after the other, here and for the context pane, because the second
    // must replace the first. If the setter only added bits, the reopened form would show a
    // mixture.
    ASSERT_EQ(form.SetVersioningOption(QDVERSIONING_NEW_AS_RESPONSES), 0u);
    ASSERT_EQ(form.SetVersioningOption(QDVERSIONING_NEW_AS_SIBLINGS), 0u);
    ASSERT_EQ(form.SetFormType(QDFORMTYPE_RESPONSE), 0u);
    ASSERT_EQ(form.SetContextPaneOption(QDCONTEXTPANE_PARENT), 0u);
    ASSERT_EQ(form.SetContextPaneOption(QDCONTEXTPANE_NONE), 0u);
    ASSERT_EQ(form.SetIncludeInMenuOption(QDINCLUDEINMENU_CASCADE), 0u);
    ASSERT_EQ(form.SetInheritDocumentOption(QDINHERITDOC_COLLAPSED), 0u);
    ASSERT_EQ(form.SetInheritDocumentFieldName(QDString("Parent")), 0u);
    form.SetEditOnOpen(TRUE);
    form.SetCreateVersionsAutomatically(FALSE);
    form.SetHideFromBrowsers(TRUE);
    form.SetMergeReplicationConflicts(TRUE);
    form.SetAllowAllReaders(FALSE);
    QDText readers;
    readers << QDString("Ann") << QDString("Bob");
    ASSERT_EQ(form.SetReaders(readers), 0u);
    // No author list follows, unlike for the readers. The save then writes "$FormUsers" with a
    // single empty entry, because a missing item would read as all authors allowed after a reopen.
    form.SetAllowAllAuthors(FALSE);
    form.SetDisablePrintingAndCopying(TRUE);
    ASSERT_EQ(form.SetInheritsFromTemplateName(QDString("Base")), 0u);
    QDFormula title;
    ASSERT_EQ(title.SetText(QDString("\"Title\"")), 0u);
    ASSERT_EQ(form.SetWindowTitleFormula(title), 0u);
    form.SetTreatContentsAsHTML(TRUE);
    EXPECT_TRUE(form.GetTreatContentsAsHTML());
    ASSERT_EQ(form.Save(), 0u);
    const NOTEID id = form.GetNoteID();
    EXPECT_EQ(StoredList(id, "$FormUsers"), (std::vector<std::string>{""})) << "authors never set";
    EXPECT_EQ(StoredList(id, "$Readers"), (std::vector<std::string>{"Ann", "Bob"}));
    EXPECT_EQ(StoredList(id, "$WebFlags"), (std::vector<std::string>{"H"}));
    EXPECT_TRUE(Stored(id, "$ConflictAction"));
    EXPECT_TRUE(Stored(id, "$KeepPrivate"));
    EXPECT_FALSE(Stored(id, "$AUTOLAUNCH")) << "no object to launch";
    form.Close();

    // The first handle was closed, so everything below is read back from the stored note and not
    // from the values just set.
    QDForm again = OpenForm("Props");
    EXPECT_EQ(again.GetBackgroundColor(), 239);
    EXPECT_EQ(again.GetVersioningOption(), QDVERSIONING_NEW_AS_SIBLINGS);
    EXPECT_EQ(again.GetFormType(), QDFORMTYPE_RESPONSE);
    EXPECT_EQ(again.GetContextPaneOption(), QDCONTEXTPANE_NONE);
    EXPECT_EQ(again.GetIncludeInMenuOption(), QDINCLUDEINMENU_CASCADE);
    EXPECT_EQ(again.GetInheritDocumentOption(), QDINHERITDOC_COLLAPSED);
    EXPECT_EQ(Text(again.GetInheritDocumentFieldName()), "Parent");
    EXPECT_TRUE(again.GetEditOnOpen());
    EXPECT_FALSE(again.GetCreateVersionsAutomatically());
    EXPECT_TRUE(again.GetHideFromBrowsers());
    EXPECT_TRUE(again.GetMergeReplicationConflicts());
    EXPECT_FALSE(again.GetAllowAllReaders());
    EXPECT_EQ(again.GetReaders().GetCount(), 2u);
    EXPECT_TRUE(again.GetDisablePrintingAndCopying());
    EXPECT_EQ(Text(again.GetInheritsFromTemplateName()), "Base");
    QDFormula read;
    ASSERT_EQ(again.GetWindowTitleFormula(&read), 0u);
    EXPECT_EQ(Text(read.GetText()), "\"Title\"");
    QDFormula none;
    // A formula that was never set is reported with a warning, not with an error or an empty
    // formula.
    EXPECT_EQ(again.GetWebQueryOpenFormula(&none), QDWARN_NOT_FOUND);
}

TEST_F(FormTest, TheLaunchRecordIsBroughtIntoLineAtSave)
{
    QDForm form;
    ASSERT_EQ(db.CreateForm(QDString("Launch"), &form), 0u);
    ASSERT_EQ(form.SetAutoLaunchObjectType(QDAUTOLAUNCH_OLE_OBJECT), 0u);
    ASSERT_EQ(form.SetLaunchObjectWhenFlags(0x05), 0u);
    // All six bits are set first so that the later 0x01 has something to clear. The getter must
    // answer 0x01 after the save, which shows that the flags are replaced and not added to.
    ASSERT_EQ(form.SetHideDocumentWhenFlags(0x3F), 0u);
    form.SetPresentDocumentAsDialog(TRUE);
    // Turning in-place launch on clears the dialog flag set just before. Turning it off again does
    // not belong to that check; it resets the form for the save.
    form.SetLaunchOLEObjectInPlace(TRUE);
    EXPECT_FALSE(form.GetPresentDocumentAsDialog()) << "in place and as a dialog exclude each other";
    form.SetLaunchOLEObjectInPlace(FALSE);
    ASSERT_EQ(form.SetHideDocumentWhenFlags(0x01), 0u);
    ASSERT_EQ(form.SetCreateObjectInFieldOption(QDCREATEOBJECT_NAMED_FIELD), 0u);
    ASSERT_EQ(form.SetCreateObjectInFieldName(QDString("Doc")), 0u);
    ASSERT_EQ(form.Save(), 0u);
    const CDFORMINFO& info = Body(form)->GetInfoRecord();
    // The mask takes bits 8 to 13. Three of them must be set, 0x2500 together, and the other three
    // must be clear. It is read after `Save` because that is where the record is adjusted.
    EXPECT_EQ(info.Flags & 0x3F00, 0x0100 | 0x0400 | 0x2000);
    EXPECT_EQ(form.GetHideDocumentWhenFlags(), 0x01u);
    std::vector<std::string> launch = StoredValues(form.GetNoteID(), "$AUTOLAUNCH");
    ASSERT_EQ(launch.size(), 1u);
    // 53 is odd, so a filler byte makes the item 54 long. The length word in the record still says
    // 53 and leaves the filler out.
    EXPECT_EQ(launch[0].size(), 54u) << "the record of 53 bytes and its filler";
    EXPECT_EQ(launch[0].substr(0, 4), Le16(0xFFBF) + Le16(53));
    // The field name follows the fixed part directly: it starts at offset 50 and its three bytes
    // end at 53, the recorded length.
    EXPECT_EQ(launch[0].substr(50, 3), "Doc");
    form.Close();

    QDForm again = OpenForm("Launch");
    EXPECT_EQ(again.GetAutoLaunchObjectType(), QDAUTOLAUNCH_OLE_OBJECT);
    EXPECT_EQ(Text(again.GetCreateObjectInFieldName()), "Doc");
    EXPECT_EQ(again.GetLaunchObjectWhenFlags(), 0x05u);
    // Setting the type to none is not enough to remove the stored item; the save that follows
    // takes "$AUTOLAUNCH" out of the note.
    ASSERT_EQ(again.SetAutoLaunchObjectType(QDAUTOLAUNCH_NONE), 0u);

    ASSERT_EQ(again.Save(), 0u);
    EXPECT_FALSE(Stored(again.GetNoteID(), "$AUTOLAUNCH"));
}

TEST_F(FormTest, ReadingTheFieldsTakesOnlyTheirPlaceholdersOut)
{
    // "$Fields" as another program may leave it: a design item and a real value among the names.
    const NOTEID id = StoredForm("Order", Records().Text("").Raw(FieldRecord(0x008A, TYPE_NUMBER, "Total")),
                                 {{"$Fields", "Total"}});
    {
        NOTEHANDLE note = 0;
        ASSERT_EQ(0, PcNoteOpen(Handle(), id, 0, &note));
        // `StoredForm` already wrote a "$Fields" item. It has to go first, or the append below
        // would leave two items of the same name.
        ASSERT_EQ(0, PcItemDelete(note, "$Fields", 7));
        const char list[] = "\x04\x00\x05\x00\x06\x00\x07\x00\x05\x00TotalSubject$TITLENotes";
        Append(note, "$Fields", TYPE_TEXT_LIST, std::string(list, sizeof list - 1));
        // Eight zero bytes for a number, and type 0 without data for "Notes", are the same shapes
        // a save writes for fields, as the next test shows. "Subject" carries real text instead.
        const std::string zero(8, '\0');
        Append(note, "Total", TYPE_NUMBER, zero);
        Append(note, "Subject", TYPE_TEXT, "kept");
        Append(note, "Notes", 0, "");
        // The appended items reach the database only with this update; closing the note without it
        // would drop them before `OpenForm` reads the form.
        ASSERT_EQ(0, PcNoteUpdate(note, 0));
        PcNoteClose(note);
    }
    QDForm form = OpenForm("Order");
    EXPECT_TRUE(form.HasFormField(QDString("Total")));
    EXPECT_FALSE(form.HasFormField(QDString("total"))) << "names compare with their case";
    // These checks look at the items the open form holds. The stored note still has the
    // placeholders until the save below.
    QDFormBody* body = Body(form);
    EXPECT_FALSE(body->HasItem(QDString("$Fields")));
    EXPECT_FALSE(body->HasItem(QDString("Total")));
    EXPECT_FALSE(body->HasItem(QDString("Notes")));
    EXPECT_TRUE(body->HasItem(QDString("Subject"))) << "a value is no placeholder";
    EXPECT_TRUE(body->HasItem(QDString("$TITLE"))) << "a design item is never taken out";
    EXPECT_EQ(Text(form.GetName()), "Order");

    ASSERT_EQ(form.Save(), 0u);
    // The save builds the list from the field records, not from the old item. Only "Total" has a
    // record, so it is the only name left, and its placeholder is written again.
    EXPECT_EQ(StoredList(id, "$Fields"), (std::vector<std::string>{"Total"}));
    EXPECT_EQ(StoredType(id, "Total"), TYPE_NUMBER);
    EXPECT_EQ(StoredList(id, "$TITLE"), (std::vector<std::string>{"Order"}));
}

TEST_F(FormTest, SaveWritesAPlaceholderOfEachFieldsKind)
{
    // One record for each kind of placeholder. A number gets eight zero bytes and a time keeps its
    // own type, but a text field gets type 0 and no data. "$Fields" follows the order of the
    // records.
    const NOTEID id = StoredForm("Kinds", Records()
                                              .Text("")
                                              .Raw(FieldRecord(0x008A, TYPE_NUMBER, "Amount"))
                                              .Raw(FieldRecord(0x008A, TYPE_TIME, "When"))
                                              .Raw(FieldRecord(0x008A, TYPE_TEXT, "Note")));
    QDForm form = OpenForm("Kinds");
    QDFormField field;
    EXPECT_EQ(form.GetFormField(QDString("Missing"), &field), QDERR_NOT_FOUND);
    ASSERT_EQ(form.GetFormField(QDString("When"), &field), 0u);
    EXPECT_EQ(Text(field.GetName()), "When");
    ASSERT_EQ(form.Save(), 0u);
    EXPECT_EQ(StoredList(id, "$Fields"), (std::vector<std::string>{"Amount", "When", "Note"}));
    EXPECT_EQ(StoredValues(id, "Amount"), (std::vector<std::string>{std::string(8, '\0')}));
    EXPECT_EQ(StoredType(id, "When"), TYPE_TIME);
    EXPECT_EQ(StoredType(id, "Note"), 0);
    EXPECT_EQ(StoredValues(id, "Note"), (std::vector<std::string>{""}));
}

TEST_F(FormTest, TheSubformListKeepsEachNameOnce)
{
    QDForm form;
    ASSERT_EQ(db.CreateForm(QDString("Host"), &form), 0u);
    QDFormBody* body = Body(form);
    ASSERT_EQ(body->AddSubform(QDString("Address")), 0u);
    ASSERT_EQ(body->AddSubform(QDString("Footer")), 0u);
    // A duplicate is refused with an error, while removing an unknown name gives only a warning.
    // Neither changes the list, as the single "Footer" in the stored item confirms.
    EXPECT_EQ(body->AddSubform(QDString("Address")), QDERR_ITEM_ALREADY_EXISTS_NOTE);
    EXPECT_EQ(body->RemoveSubform(QDString("Header")), QDWARN_NOT_FOUND);
    ASSERT_EQ(body->RemoveSubform(QDString("Address")), 0u);
    ASSERT_EQ(form.Save(), 0u);
    EXPECT_EQ(StoredList(form.GetNoteID(), "$SubForms"), (std::vector<std::string>{"Footer"}));
    // This works on the open body after the save. Without a second save the stored note keeps its
    // "$SubForms" item, so the check asks the body and not the note.
    ASSERT_EQ(body->RemoveSubform(QDString("Footer")), 0u);
    EXPECT_FALSE(body->HasItem(QDString("$SubForms"))) << "the last name takes the item with it";
}

TEST_F(FormTest, TheHandleChecksItsNoteFirst)
{
    QDForm none;
    // Methods that return a value have no room for a status and throw it. Setters with a QDRESULT
    // return the same code, so callers must handle both ways.
    EXPECT_EQ(Thrown([&] { none.GetReaders(); }), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { none.HasFormField(QDString("x")); }), QDERR_NO_BODY);
    EXPECT_EQ(none.SetReaders(QDText()), QDERR_NO_BODY);
    QDForm made;
    ASSERT_EQ(db.CreateForm(QDString("Bound"), &made), 0u);
    ASSERT_EQ(made.Save(), 0u);
    // A handle made from a note ID is bound but not open. It therefore reports
    // QDERR_NOTE_NOT_OPEN, where a handle without a note reports QDERR_NO_BODY. The save above is
    // needed to have an ID at all.
    QDForm bound(Db(), made.GetNoteID());
    EXPECT_EQ(Thrown([&] { bound.GetName(); }), QDERR_NOTE_NOT_OPEN);
    EXPECT_EQ(bound.SetName(QDString("Other")), QDERR_NOTE_NOT_OPEN);
    made.SetHideFromBrowsers(TRUE);
    EXPECT_TRUE(made.GetHideFromBrowsers());
    QDSubform part;
    ASSERT_EQ(db.CreateSubform(QDString("Part"), &part), 0u);
    ASSERT_EQ(part.Save(), 0u);
    // The constructor itself checks the kind of note, so a subform's ID fails at once and not at a
    // later `Open`.
    EXPECT_EQ(Thrown([&] { QDForm wrong(Db(), part.GetNoteID()); }), QDERR_INCORRECT_NOTE_TYPE_SPECIFIED);
    ASSERT_EQ(made.SetIsDefaultForm(TRUE), 0u);
    EXPECT_TRUE(made.GetIsDefaultForm());
}

TEST_F(FormTest, RefusedSettersChangeNothing)
{
    QDForm form;
    ASSERT_EQ(db.CreateForm(QDString("Checks"), &form), 0u);
    // One byte too many for each record: fixed part plus name come to 256, over the 255 a byte can
    // hold, and to 0x10000 in the launch record, over the 0xFFFF of a word.
    const std::string longinfo(256 - ODSLength(ODS_CDFORMINFO), 'f');
    const std::string longlaunch(0x10000 - ODSLength(ODS_CDFORMLAUNCH), 'f');
    struct Case {
        const char* what;
        // The calls are wrapped so that they run in the loop, after the records have been copied.
        // Calling them while the table is built would make the comparison worthless.
        std::function<QDRESULT()> set;
        QDRESULT status;
    } cases[] = {
        {"object type 3", [&] { return form.SetAutoLaunchObjectType((QDAUTOLAUNCHOBJECTTYPE)3); }, QDERR_INVALID_PARAMETER},
        {"create option 3", [&] { return form.SetCreateObjectInFieldOption((QDCREATEOBJECTINFIELDOPTION)3); },
         QDERR_INVALID_PARAMETER},
        {"inherit option 4", [&] { return form.SetInheritDocumentOption((QDINHERITDOCOPTION)4); }, QDERR_INVALID_PARAMETER},
        {"context pane 3", [&] { return form.SetContextPaneOption((QDCONTEXTPANEOPTION)3); }, QDERR_INVALID_PARAMETER},
        {"form type 3", [&] { return form.SetFormType((QDFORMTYPE)3); }, QDERR_INVALID_PARAMETER},
        {"menu option 3", [&] { return form.SetIncludeInMenuOption((QDINCLUDEINMENUOPTION)3); }, QDERR_INVALID_PARAMETER},
        {"empty inherit field", [&] { return form.SetInheritDocumentFieldName(QDString("")); }, QDERR_NULL_STRING},
        {"empty object field", [&] { return form.SetCreateObjectInFieldName(QDString("")); }, QDERR_NULL_STRING},
        // The records' length fields count the names: one byte for "$Info", a word for the launch.
        {"inherit field past the info length", [&] { return form.SetInheritDocumentFieldName(QDString(longinfo.c_str())); },
         QDERR_OUT_OF_RANGE},
        {"object field past the launch length",
         [&] { return form.SetCreateObjectInFieldName(QDString(longlaunch.c_str())); }, QDERR_OUT_OF_RANGE},
        {"null formula out", [&] { return form.GetWindowTitleFormula(nullptr); }, QDERR_NULL_POINTER},
        {"null graphic out", [&] { return form.GetBackgroundGraphic(nullptr); }, QDERR_NULL_POINTER},
        {"no background", [&] { return form.RemoveBackgroundGraphic(); }, QDWARN_NOT_FOUND},
    };
    // Both records are copied by value. The getters return references into the body, and a kept
    // reference would be compared with itself and always match.
    const CDFORMINFO info = Body(form)->GetInfoRecord();
    const CDFORMLAUNCH launch = Body(form)->GetLaunchRecord();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.set(), c.status);
    }
    EXPECT_EQ(memcmp(&info, &Body(form)->GetInfoRecord(), sizeof info), 0);
    EXPECT_EQ(memcmp(&launch, &Body(form)->GetLaunchRecord(), sizeof launch), 0);
    // The names are not part of the two compared structures, so they need their own check that
    // nothing was stored.
    EXPECT_EQ(form.GetInheritDocumentFieldName().GetBufLength(), 0u);
    EXPECT_EQ(form.GetCreateObjectInFieldName().GetBufLength(), 0u);
    // The longest name that fits is stored whole.
    const std::string fits(longinfo.size() - 1, 'f');
    ASSERT_EQ(form.SetInheritDocumentFieldName(QDString(fits.c_str())), 0u);
    ASSERT_EQ(form.Save(), 0u);
    // The name is one byte shorter than the refused one, so the total is 255 = 0xFF, the largest
    // value the length byte can hold.
    EXPECT_EQ(Body(form)->GetInfoRecord().Length, 0xFF);
    {
        // The inner block limits the throwing mode to this one call; the calls after it return
        // their status again.
        QDThrowAllErrorsScope on(1);
        EXPECT_EQ(form.RemoveBackgroundGraphic(), QDWARN_NOT_FOUND) << "a warning is never thrown";
    }
    ASSERT_EQ(form.SetInheritDocumentOption(QDINHERITDOC_COLLAPSED), 0u);
    ASSERT_EQ(form.SetInheritDocumentOption(QDINHERITDOC_NONE), 0u);
    EXPECT_EQ(form.GetInheritDocumentOption(), QDINHERITDOC_NONE);
    // Both bits of 0x0006 are set although the option reads as none, so these bits alone do not
    // tell which option is in force.
    EXPECT_EQ(Body(form)->GetInfoRecord().Flags2 & 0x0006, 0x0006) << "the other bits stay";
    // `CreateForm` left the form open, so another `Open` is answered with a warning and does no
    // harm to the caller's flow.
    EXPECT_EQ(form.Open(), QDWARN_ALREADY_OPEN);
}

TEST_F(FormTest, TheHTMLFlagEditsTheFirstEntryOfTheWebFlags)
{
    QDForm form;
    ASSERT_EQ(db.CreateForm(QDString("Web"), &form), 0u);
    QDFormBody* body = Body(form);
    // Reads the item afresh on each call, and gives an empty list when there is none, so the
    // checks below see the body's present state.
    auto entries = [&] {
        QDText flags;
        std::vector<std::string> out;
        if (body->GetItem(QDString("$WebFlags"), &flags) == 0)
            for (DWORD i = 0; i < flags.GetCount(); ++i)
                out.push_back(Text(QDString(flags[i])));
        return out;
    };
    form.SetTreatContentsAsHTML(FALSE);
    EXPECT_FALSE(body->HasItem(QDString("$WebFlags"))) << "nothing to clear";
    QDText stored;
    // "H" stands twice in the first entry to show that clearing removes each one, and a second
    // entry is there to show what becomes of it.
    stored << QDString("aHbH") << QDString("second");
    ASSERT_EQ(body->CreateItem(QDString("$WebFlags"), stored, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
    EXPECT_TRUE(form.GetTreatContentsAsHTML());
    form.SetTreatContentsAsHTML(TRUE);
    EXPECT_EQ(entries(), (std::vector<std::string>{"aHbH", "second"})) << "already set: unchanged";
    form.SetTreatContentsAsHTML(FALSE);
    // Clearing writes the item back with the first entry only: "aHbH" becomes "ab" and "second" is
    // gone. Setting the flag again appends "H" at the end, not at its old place.
    EXPECT_EQ(entries(), (std::vector<std::string>{"ab"}));
    form.SetTreatContentsAsHTML(TRUE);
    EXPECT_EQ(entries(), (std::vector<std::string>{"abH"}));
    ASSERT_EQ(body->Close(), 0u);  // the handle keeps the closed body
    // Called on the body directly, which after its close reports QDERR_FORM_NOT_OPEN by throwing,
    // since this setter returns no status.
    EXPECT_EQ(Thrown([&] { body->SetTreatContentsAsHTML(TRUE); }), QDERR_FORM_NOT_OPEN);
    EXPECT_EQ(body->Close(), 0u) << "closing a closed form is no error";
}

TEST_F(FormTest, AFormWithoutANameIsNotSaved)
{
    // A stored form whose "$TITLE" is empty opens without a name; renaming it marks the title.
    StoredForm("", Records().Text(""));
    QDFormArray forms(db);
    ASSERT_EQ(Db()->GetForms(&forms), 0u);
    ASSERT_EQ(forms.GetCount(), 1u);
    // The form has no name to be opened by, so it is taken from the list. Such a handle still has
    // to be opened before its setters can be used.
    QDForm form = forms[0];
    ASSERT_EQ(form.Open(), 0u);
    ASSERT_EQ(form.SetAlias(QDString("alias")), 0u);
    // An alias can be set without a name, but the save refuses the form. The refusal keeps the
    // form open and its alias intact, so giving it a name and saving again is enough.
    EXPECT_EQ(form.Save(), QDERR_FORM_HAVE_VALID_NAME);
    ASSERT_EQ(form.SetName(QDString("Named")), 0u);
    EXPECT_EQ(form.Save(), 0u);
    EXPECT_EQ(StoredList(form.GetNoteID(), "$TITLE"), (std::vector<std::string>{"Named", "alias"}));
}

}  // namespace
}  // namespace qdtest
