/*
 * Design notes as a program finds and opens them: forms and subforms looked up by any part of
 * their titles, the type checks of the form, subform and shared-field handles, a new form's items,
 * shared fields whose rich text holds no field, and action bars changed through their subscript.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "designfixture.h"
#include "qdaction.h"
#include "qddoc.h"
#include "qdformfa.h"
#include "qdview.h"

namespace qdtest {
namespace {

// Writes form notes straight into the database through Stored, so the lookups run against notes
// that no form or subform handle has built.
class DesignLookupUseTest : public DesignTest {
protected:
    /* A stored form-class note whose "$TITLE" is the given text and "$Flags" the given flags. */
    NOTEID Stored(const std::string& title, const std::string& flags = "")
    {
        std::vector<std::pair<std::string, std::string>> texts;
        // A note stored without flags gets no "$Flags" item at all, rather than an empty one.
        if (!flags.empty())
            texts.emplace_back("$Flags", flags);
        NOTEID id = StoredForm(title, Records().Paragraph().Text("x"), texts);
        // HasFailure is true after an earlier failed expectation in the same test; the note is
        // then not reopened, since its id may name nothing.
        if (!HasFailure()) {
            NOTEHANDLE note = 0;
            EXPECT_EQ(0, PcNoteOpen(Handle(), id, 0, &note));
            // The item is appended to the reopened note, so PcNoteUpdate has to run before the
            // close for the lookups to meet it in the stored note.
            Append(note, "$Info", TYPE_COMPOSITE, Le16(0x1886) + std::string(22, '\0'));
            EXPECT_EQ(0, PcNoteUpdate(note, 0));
            PcNoteClose(note);
        }
        return id;
    }
};

TEST_F(DesignLookupUseTest, TitlesMatchByAnyOfTheirParts)
{
    // Both '|' and ';' part a title, blanks around a part are dropped and case is ignored. The
    // asked text is split the same way and one common part is enough: "Beta|Other" matches through
    // "Beta". A blank inside a part does not split it, so "Alpha Beta" matches neither "Alpha" nor
    // "Beta".
    NOTEID form = Stored(" Alpha | Beta ; Gamma ");
    struct Case {
        const char* asked;
        bool found;
    };
    const Case cases[] = {
        {"Alpha", true},      {"Beta", true},      {"Gamma", true},  {"beta", true},
        {"Beta|Other", true}, {"Gamma ;more", true}, {" Alpha ", true}, {"Delta", false},
        {"Alpha Beta", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        // A fresh handle for each case, so that IsNull after a miss can't be answered by a form
        // found earlier.
        QDForm found;
        QDRESULT status = Db()->GetForm(QDString(c.asked), &found);
        if (c.found) {
            EXPECT_EQ(status, 0u);
            EXPECT_EQ(found.GetNoteID(), form);
        } else {
            EXPECT_EQ(status, 0xC0000003u);
            EXPECT_TRUE(found.IsNull());
        }
        EXPECT_EQ(db.FormExists(QDString(c.asked)) != 0, c.found);
        QDNoteArray all;
        // A search that matches nothing reports its own status, 0xD00000FD, instead of success
        // with an empty array; GetForm reports the same miss as 0xC0000003.
        EXPECT_EQ(Db()->GetNotesOfClassForm(QDString(c.asked), 1, &all), c.found ? 0u : 0xD00000FDu);
    }
}

TEST_F(DesignLookupUseTest, ASubformNamedLikeAFormIsFoundByItsType)
{
    NOTEID form = Stored("Shared");
    // Both notes are of the form class and share the title part "Shared"; the "U" in "$Flags" is
    // what makes this one a subform. Each lookup must therefore pass over a note whose title fits
    // but whose type doesn't.
    NOTEID subform = Stored("Other|Shared", "U");
    QDSubform sub;
    ASSERT_EQ(Db()->GetSubform(QDString("Shared"), &sub), 0u);
    EXPECT_EQ(sub.GetNoteID(), subform);
    QDForm f;
    ASSERT_EQ(Db()->GetForm(QDString("Shared"), &f), 0u);
    EXPECT_EQ(f.GetNoteID(), form);
    // The type is checked as soon as the handle is bound to an id, so the constructor throws
    // without any call to Open.
    EXPECT_EQ(Thrown([&] { QDForm wrong(Db(), subform); }), 0xC000003Du);
    EXPECT_EQ(Thrown([&] { QDSubform wrong(Db(), form); }), 0xC000003Du);
}

TEST_F(DesignLookupUseTest, NameLimitsAndEmptyDatabases)
{
    QDNoteArray array;
    EXPECT_EQ(Db()->GetNotesOfClassForm(2, &array), 0xD00000FDu);
    EXPECT_EQ(array.GetNoteType(), 0x10004u);
    QDForm form;
    // The two names sit on either side of the length limit: 64 characters are accepted and merely
    // not found, while 65 are refused with a different status before a match can matter.
    std::string name64(64, 'n'), name65(65, 'n');
    EXPECT_EQ(Db()->GetForm(QDString(name64.c_str()), &form), 0xC0000003u);
    EXPECT_EQ(Db()->GetForm(QDString(name65.c_str()), &form), 0xC000004Du);
    {
        // The braces end the throwing mode before the next call, whose error is compared as a
        // returned status. Inside them Thrown must give 0, because a missing form is an ordinary
        // answer for FormExists and not an error.
        ThrowAllErrors on;
        EXPECT_EQ(Thrown([&] { EXPECT_FALSE(db.FormExists(QDString("None"))); }), 0u);
    }
    EXPECT_EQ(Db()->GetDefaultViewFolder(&form), 0xC000003Du);
}

class FormHandleUseTest : public DesignTest {};

TEST_F(FormHandleUseTest, HandlesCheckBeforeTheyForward)
{
    // On a null handle, methods that return a value can report the error only by throwing, while
    // setters return the same code as their status.
    QDForm none;
    EXPECT_TRUE(none.IsNull());
    EXPECT_EQ(Thrown([&] { none.GetReaders(); }), 0xC000001Eu);
    EXPECT_EQ(none.SetReaders(QDText()), 0xC000001Eu);
    EXPECT_EQ(Thrown([&] { none.HasFormField(QDString("A")); }), 0xC000001Eu);
    EXPECT_EQ(Thrown([&] { none.GetInheritsFromTemplateName(); }), 0xC000001Eu);

    QDForm made;
    ASSERT_EQ(db.CreateForm(QDString("Order|O"), &made), 0u);
    ASSERT_EQ(made.Save(), 0u);
    NOTEID id = made.GetNoteID();
    ASSERT_EQ(made.Close(), 0u);
    // Bound to an id but not opened, which is a different state from null: calls now give
    // 0xC000003B instead of 0xC000001E, again thrown by the getter and returned by the setter.
    QDForm closed(Db(), id);
    EXPECT_EQ(Thrown([&] { closed.GetName(); }), 0xC000003Bu);
    EXPECT_EQ(closed.SetName(QDString("New")), 0xC000003Bu);

    QDNote asNote(Db(), id);
    QDForm fromNote(asNote);
    EXPECT_EQ(fromNote.GetNoteID(), id) << "a bound, unopened note handle passes";

    QDDocument doc;
    ASSERT_EQ(db.CreateDocument(&doc), 0u);
    EXPECT_EQ(Thrown([&] {
                  QDForm f;
                  // The cast selects the assignment of the base class, so the check has to know
                  // the real type of the handle behind the reference; otherwise a form handle
                  // could end up holding a document.
                  static_cast<QDNote&>(f) = doc.GetNoteBody();
              }),
              0xC000003Du);
    EXPECT_EQ(Thrown([&] {
                  QDSharedField s;
                  s = asNote;
              }),
              0xC000003Du) << "a plain note handle is no shared field";
}

TEST_F(FormHandleUseTest, ANewFormHasItsBodyAndSavesItsTitle)
{
    QDForm form;
    ASSERT_EQ(db.CreateForm(QDString(" Main | M1 | M2 "), &form), 0u);
    EXPECT_TRUE(form.HasItem(QDString("$Body"))) << "created with the form";
    EXPECT_TRUE(form.HasItem(QDString("$$ScriptName")));
    EXPECT_FALSE(form.GetAllowAllAuthors());
    EXPECT_FALSE(form.GetAllowAllReaders());
    EXPECT_FALSE(form.GetUserCanOverrideBackground());
    QDRichText body;
    EXPECT_EQ(form.GetFormBody(&body), 0u);
    QDRichText again;
    EXPECT_EQ(form.GetFormBody(&again), 0u);
    EXPECT_EQ(again.GetRichTextBody(), body.GetRichTextBody()) << "the same item both times";
    ASSERT_EQ(form.Save(), 0u);
    NOTEID id = form.GetNoteID();
    // The checks below read the stored items by id, so they show what the save wrote and not what
    // the open handle remembers.
    form.Close();
    EXPECT_EQ(StoredList(id, "$TITLE"), (std::vector<std::string>{"Main", "M1", "M2"}));
    EXPECT_EQ(StoredType(id, "$Body"), TYPE_COMPOSITE);
    EXPECT_TRUE(Stored(id, "$Info"));
}

class SharedFieldUseTest : public DesignTest {};

TEST_F(SharedFieldUseTest, ABodyWithoutAFieldCannotBeOpened)
{
    NOTEHANDLE note = 0;
    ASSERT_EQ(0, PcNoteCreate(Handle(), &note));
    WORD cls = NOTE_CLASS_FIELD;
    ASSERT_EQ(0, PcNoteInfoSet(note, NOTE_CLASS, &cls));
    // The length 6 counts the letters of "Lonely" without a terminating zero.
    ASSERT_EQ(0, PcItemSetText(note, "$TITLE", "Lonely", 6));
    Append(note, "$Body", TYPE_COMPOSITE, Records().Paragraph().Text("no field here").bytes);
    NOTEID id = SaveAndClose(note);

    QDSharedField byId(Db(), id);
    // The note itself exists and has a body, but no field is found in its text, so Open fails and
    // must close the note again. GetField then answers as for any handle that isn't open.
    EXPECT_EQ(byId.Open(), 0xC000001Eu);
    EXPECT_FALSE(byId.IsOpen()) << "nothing is left open";
    QDFormField field;
    EXPECT_EQ(byId.GetField(&field), 0xC000003Bu);

    QDSharedField looked;
    // The lookup goes by title and succeeds; the missing field shows only when the note is opened.
    ASSERT_EQ(Db()->GetSharedField(QDString("Lonely"), &looked), 0u);
    EXPECT_EQ(looked.Open(), 0xC000001Eu);
}

class ActionSubscriptUseTest : public DesignTest {};

TEST_F(ActionSubscriptUseTest, TheSubscriptGivesTheActionItself)
{
    QDActions bar;
    EXPECT_EQ(Thrown([&] { (void)bar[0]; }), 0xC000001Eu);
    EXPECT_EQ(bar.Delete(0, 1), 0xC000001Eu);
    ASSERT_EQ(bar.SetActionBarLineColor(0), 0u) << "an empty bar first gets the default actions";
    ASSERT_EQ(bar.GetCount(), 6u);
    // A reference to slot 0, while the next line makes a handle of its own. Were the subscript to
    // return a copy, the assignment would leave the bar unchanged.
    QDAction& first = bar[0];
    QDAction replacement = bar[1];
    first = replacement;
    EXPECT_EQ(bar[0].GetActionBody(), bar[1].GetActionBody()) << "assigning through the reference changes the slot";
    EXPECT_EQ(Thrown([&] { (void)bar[6]; }), 0xC000001Bu);
    // With six actions only index 5 is left to delete from there, so one goes, the status warns
    // that five were asked for, and 6 - 1 = 5 remain. A start of 6 then lies beyond the end and is
    // an error that deletes nothing.
    EXPECT_EQ(bar.Delete(5, 5), 0xD0000110u);
    EXPECT_EQ(bar.GetCount(), 5u);
    EXPECT_EQ(bar.Delete(6, 1), 0xC000001Bu);
}

}  // namespace
}  // namespace qdtest
