/*
 * Tests of form-field properties: what each accessor stores in the field record and the extended
 * record, the statuses it answers, the handles' forwarding to a shared definition, renaming and
 * validation, and every field kind saved in a form and read back here and by another process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>

#include "../richtext/rtedit.h"
#include "childcase.h"
#include "parentnote.h"
#include "qdform.h"
#include "qdformfa.h"
#include "qdsbform.h"

namespace qdtest {
namespace {

/* A compiled formula, and one whose code holds a text literal of n bytes. */
QDFormula Code(const std::string& text) { return QDFormula(QDString(text.c_str())); }
QDFormula Literal(size_t n)
{
    // The compiler takes text literals of up to 20000 bytes: longer code is made of several.
    std::string text;
    // Takes at most 16000 characters per round and joins the pieces with plus signs: 40000 becomes
    // literals of 16000, 16000 and 8000. For 0 the loop does not run and the text stays empty.
    for (size_t left = n; left; ) {
        size_t piece = left < 16000 ? left : 16000;
        text += (text.empty() ? "\"" : " + \"") + std::string(piece, 'v') + "\"";
        left -= piece;
    }
    return Code(text);
}
std::string CodeOf(const QDFormula& formula)
{
    return formula.IsNull() ? std::string("<none>") : std::string(formula.GetCode(), formula.GetCodeLength());
}
// Null and empty strings both give an empty result, and the buffer is asked for only when there is
// one.
std::string Str(const QDString& s) { return s.IsNull() ? std::string() : std::string(s.GetBuf(), s.GetBufLength()); }

/* The field record and the extended record as they stand in the body. */
std::string Record(const QDFormFieldBody* field)
{
    // RecordSize gives the whole stored length, so the bytes include the padding that makes the
    // record even. The last argument of Read is the offset to start from.
    std::string bytes(field->RecordSize(), '\0');
    EXPECT_EQ(field->Read((DWORD)bytes.size(), bytes.data(), 0), 0u);
    return bytes;
}
// Gives an empty string when the field has no extended record, so a caller can tell "none" from a
// record holding only defaults, which would still have its fixed part.
std::string Extended(const QDFormFieldBody* field)
{
    const QDRTObjectBody* ext = field->GetExtendedField().GetRTObjectBody();
    if (!ext)
        return std::string();
    std::string bytes(ext->RecordSize(), '\0');
    EXPECT_EQ(ext->Read((DWORD)bytes.size(), bytes.data(), 0), 0u);
    return bytes;
}
// Reads a word stored low byte first: 24 00 in hex gives 36. The casts keep a byte above 0x7F from
// being extended as a negative char. The caller must make sure that at + 1 lies inside the string.
unsigned WordAt(const std::string& bytes, size_t at) { return (unsigned char)bytes[at] | (unsigned char)bytes[at + 1] << 8; }

// The records go to the child process in an environment variable, which cannot hold zero bytes;
// two hex digits per byte can be passed. The loop variable is unsigned so that the shift gives an
// index from 0 to 15.
std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

class FieldRecordTest : public RichTextEditTest {
protected:
    // Creates the "$Body" item empty and saves the form, so that FormBodyItem has rich text to
    // open. The fields are then added by the tests through Make.
    void MakeForm(const char* name = "Memo")
    {
        ASSERT_EQ(db.CreateForm(QDString(name), &form), 0u);
        ASSERT_EQ(form.GetNoteBody()->CreateNullItem(QDString("$Body"), TYPE_COMPOSITE, 0), 0u);
        ASSERT_EQ(form.Save(), 0u);
    }
    // Closes the form, drops its handle and fetches it again by name, so that what is read
    // afterwards comes from the stored note. Tests let go of the rich text and fields they took
    // from the form before calling this.
    void ReopenForm(const char* name = "Memo")
    {
        ASSERT_EQ(form.Close(), 0u);
        form = QDForm();
        ASSERT_EQ(db.GetFormXYZ(QDString(name), &form), 0u);
        if (!form.IsOpen()) {
            ASSERT_EQ(form.Open(), 0u);
        }
    }
    // The downcast is unchecked; it holds because the member is a form, whose note body is a form
    // body.
    QDFormBody* FormBody() const { return static_cast<QDFormBody*>(form.GetNoteBody()); }
    QDRichText FormBodyItem()
    {
        QDRichText rich;
        EXPECT_EQ(form.GetItem(QDString("$Body"), &rich), 0u);
        return rich;
    }
    // A test that assigns the result to a keywords or names handle must ask for a matching type,
    // since those handles refuse a field of another kind by throwing.
    QDFormField Make(QDRichText& rich, const char* name, QDRTTYPE type)
    {
        QDFormField made;
        EXPECT_EQ(rich.CreateFormField(QDString(name), type, nullptr, &made), 0u) << name;
        return made;
    }

    QDForm form;
};

/* ---- every kind of field, saved and read back ---- */

const char* const kFieldNames[] = {"Subject", "When", "Amount", "Topic", "Mood", "Pick",
                                   "Notes",   "Owner", "Editors", "Readers"};

/* What the form's fields hold once saved; checked in this process and in another one. */
void CheckSavedFields(QDRichText& rich)
{
    // A failed lookup is recorded and gives back a null handle. Only the first field is tested for
    // null with ASSERT, which leaves this function alone; a caller that must stop wraps the call
    // in ASSERT_NO_FATAL_FAILURE.
    auto field = [&](const char* name) {
        QDFormField f;
        EXPECT_EQ(rich.GetFormField(QDString(name), &f), 0u) << name;
        return f;
    };
    QDFormField subject = field("Subject");
    ASSERT_FALSE(subject.IsNull());
    EXPECT_EQ(subject.GetRTType(), QDRTTYPE_TEXT_FIELD);
    EXPECT_EQ(subject.GetComputeOption(), QDCOMPUTEOPTION_COMPUTED);
    EXPECT_EQ(CodeOf(subject.GetValueFormula()), CodeOf(Code("Subject")));
    EXPECT_EQ(CodeOf(subject.GetInputTranslationFormula()), CodeOf(Code("@Trim(Subject)")));
    EXPECT_EQ(CodeOf(subject.GetInputValidationFormula()), CodeOf(Code("@Success")));
    EXPECT_EQ(CodeOf(subject.GetHTMLAttributesFormula()), CodeOf(Code("\"class=memo\"")));
    EXPECT_EQ(Str(subject.GetHelpDescription()), "What the memo is about");
    EXPECT_EQ(subject.GetAllowMultiValues(), 1);
    EXPECT_EQ(subject.GetDisplayValueSeparator(), QDSEPARATOR_SEMICOLON);
    // Validation adds the display separator to the input separators.
    EXPECT_EQ(subject.GetInputValueSeparators(), QDSEPARATOR_COMMA | QDSEPARATOR_NEWLINE | QDSEPARATOR_SEMICOLON);
    EXPECT_EQ(subject.GetSecurityFlags(), QDFIELDSECURITY_SIGN | QDFIELDSECURITY_SEAL);
    EXPECT_EQ(subject.GetGiveDefaultFocus(), 1);
    EXPECT_EQ(subject.GetComputeAfterValidation(), 0);

    QDFormField when = field("When");
    EXPECT_EQ(when.GetRTType(), QDRTTYPE_DATETIME_FIELD);
    // The format is kept in a variable so that it outlives the pointer taken from it on the next
    // line. The numbers below are the stored forms of what the parent test set: date 1, hour only
    // as 2, zone shown sometimes as 1, and date and time or today as 3.
    const QDDatetimeFormat stored = when.GetDatetimeFormat();
    const TFMT* t = stored.GetTFMT();
    EXPECT_EQ(t->date, 1);
    EXPECT_EQ(t->time, 2);
    EXPECT_EQ(t->zone, 1);
    EXPECT_EQ(t->structure, 3);
    EXPECT_EQ(when.GetComputeAfterValidation(), 1);
    EXPECT_EQ(when.GetComputeOption(), QDCOMPUTEOPTION_EDITABLE);

    QDFormField amount = field("Amount");
    EXPECT_EQ(amount.GetRTType(), QDRTTYPE_NUMBER_FIELD);
    QDNumberFormat number = amount.GetNumberFormat();
    EXPECT_EQ(number.GetNFMT()->digits, 4);
    EXPECT_EQ(number.GetNFMT()->format, QDNUMBERFORMAT_CURRENCY);
    EXPECT_TRUE(number.GetParentheses());
    EXPECT_TRUE(number.GetPunctuated());
    // Percentage was not set when the field was made. Reading it back as false shows that the two
    // neighbouring flags, which were set, did not spill over.
    EXPECT_FALSE(number.GetPercentage());
    EXPECT_EQ(amount.GetComputeOption(), QDCOMPUTEOPTION_COMPUTED_WHEN_COMPOSED);

    QDKeywordsField topic = field("Topic");
    EXPECT_EQ(topic.GetChoicesOption(), QDKWCHOICES_LIST);
    QDText list = topic.GetChoicesList();
    ASSERT_EQ(list.GetCount(), 3u);
    EXPECT_EQ(Str(list[0]), "One");
    EXPECT_EQ(Str(list[1]), "Three");
    EXPECT_EQ(Str(list[2]), "Fo");
    EXPECT_EQ(topic.GetInterfaceOption(), QDKWINTERFACEOPTION_RADIO_BUTTON);
    EXPECT_EQ(topic.GetInterfaceFrameOption(), QDKWFRAMEOPTION_STANDARD);
    EXPECT_EQ(topic.GetInterfaceColumnCount(), 3u);
    EXPECT_EQ(topic.GetRefreshFieldsOnChange(), 1);
    EXPECT_EQ(topic.GetRefreshChoicesOnDocRefresh(), 1);
    // Left at its default by the maker of the field, whereas Pick below sets it; the two fields
    // together show both states.
    EXPECT_EQ(topic.GetAllowValuesNotInList(), 0);

    QDKeywordsField mood = field("Mood");
    EXPECT_EQ(mood.GetChoicesOption(), QDKWCHOICES_FORMULA);
    EXPECT_EQ(CodeOf(mood.GetChoicesFormula()), CodeOf(Code("\"a\" : \"b\"")));
    EXPECT_EQ(mood.GetInterfaceOption(), QDKWINTERFACEOPTION_CHECKBOX);
    // A check-box field holds a text list separated by commas.
    EXPECT_EQ(mood.GetFormFieldBody()->GetDataType(), TYPE_TEXT_LIST);
    EXPECT_EQ(mood.GetDisplayValueSeparator(), QDSEPARATOR_COMMA);

    QDKeywordsField pick = field("Pick");
    EXPECT_EQ(pick.GetChoicesOption(), QDKWCHOICES_VIEW_DIALOG);
    EXPECT_EQ(Str(pick.GetChoicesView()), "People");
    EXPECT_EQ(Str(pick.GetChoicesViewDatabase()), "names.vdx");
    EXPECT_EQ(pick.GetChoicesViewColumnNumber(), 2u);
    EXPECT_EQ(pick.GetAllowValuesNotInList(), 1);
    EXPECT_EQ(pick.GetLookUpNames(), 1);
    EXPECT_EQ(pick.GetDontDisplayHelperButton(), 1);
    // Values not in the list make a single text value.
    EXPECT_EQ(pick.GetFormFieldBody()->GetDataType(), TYPE_TEXT);

    QDFormField notes = field("Notes");
    EXPECT_EQ(notes.GetRTType(), QDRTTYPE_RICH_TEXT_FIELD);
    EXPECT_EQ(notes.GetComputeOption(), QDCOMPUTEOPTION_COMPUTED);

    struct Names {
        const char* name;
        QDRTTYPE type;
        QDNAMESCHOICES choice;
        const char* view;
    } names[] = {
        {"Owner", QDRTTYPE_NAMES_FIELD, QDNAMESCHOICES_ADDRESS_DIALOG, ""},
        {"Editors", QDRTTYPE_AUTHORS_FIELD, QDNAMESCHOICES_ACL_DIALOG, ""},
        {"Readers", QDRTTYPE_READERS_FIELD, QDNAMESCHOICES_VIEW_DIALOG, "Groups"},
    };
    for (const Names& n : names) {
        SCOPED_TRACE(n.name);
        QDNamesField f = field(n.name);
        EXPECT_EQ(f.GetRTType(), n.type);
        EXPECT_EQ(f.GetChoicesOption(), n.choice);
        EXPECT_EQ(Str(f.GetChoicesView()), n.view);
        // Only Owner was told to look up names when the fields were made, and Owner is the only
        // row of the names type, so comparing the type gives the expected flag for each row.
        EXPECT_EQ(f.GetLookUpNames(), n.type == QDRTTYPE_NAMES_FIELD);
    }
}

/* Every field's records, in the order of the names above. */
std::string SavedRecords(QDRichText& rich)
{
    // Fields come in the fixed order of kFieldNames and the extended record stands before the
    // field record, so the parent and the child build the same string from the same stored bytes.
    // A field without an extended record adds only its field record.
    std::string all;
    for (const char* name : kFieldNames) {
        QDFormField f;
        EXPECT_EQ(rich.GetFormField(QDString(name), &f), 0u) << name;
        if (!f.IsNull())
            all += Extended(f.GetFormFieldBody()) + Record(f.GetFormFieldBody());
    }
    return all;
}

TEST_F(FieldRecordTest, EveryKindOfFieldIsSavedAndReadBackHereAndByAnotherProcess)
{
    MakeForm();
    {
        // The rich text and all field handles live inside this block, so they are gone before the
        // form is saved and reopened below. Otherwise the later reading could lean on objects of
        // this first round.
        QDRichText rich = FormBodyItem();
        QDFormField subject = Make(rich, "Subject", QDRTTYPE_TEXT_FIELD);
        ASSERT_EQ(subject.SetValueFormula(Code("Subject")), 0u);
        ASSERT_EQ(subject.SetComputeOption(QDCOMPUTEOPTION_COMPUTED), 0u);
        ASSERT_EQ(subject.SetInputTranslationFormula(Code("@Trim(Subject)")), 0u);
        ASSERT_EQ(subject.SetInputValidationFormula(Code("@Success")), 0u);
        ASSERT_EQ(subject.SetHTMLAttributesFormula(Code("\"class=memo\"")), 0u);
        ASSERT_EQ(subject.SetHelpDescription(QDString("What the memo is about")), 0u);
        ASSERT_EQ(subject.SetAllowMultiValues(1), 0u);
        ASSERT_EQ(subject.SetDisplayValueSeparator(QDSEPARATOR_SEMICOLON), 0u);
        // The semicolon is left out on purpose of the input separators. Validate adds it because
        // it is the display separator, and CheckSavedFields expects all three.
        ASSERT_EQ(subject.SetInputValueSeparators(QDSEPARATOR_COMMA | QDSEPARATOR_NEWLINE), 0u);
        ASSERT_EQ(subject.SetSecurityFlags(QDFIELDSECURITY_SIGN | QDFIELDSECURITY_SEAL), 0u);
        ASSERT_EQ(subject.SetGiveDefaultFocus(1), 0u);

        QDFormField when = Make(rich, "When", QDRTTYPE_DATETIME_FIELD);
        QDDatetimeFormat format;
        ASSERT_EQ(format.SetDateFormat((QDDATEFORMAT)1), 0u);
        ASSERT_EQ(format.SetTimeFormat(QDTIMEFORMAT_HOUR), 0u);
        ASSERT_EQ(format.SetTimeZoneDisplay(QDTIMEZONEDISPLAY_SOMETIMES), 0u);
        ASSERT_EQ(format.SetDatetimeDisplay(QDDATETIMEDISPLAY_DATETIME_OR_TODAY), 0u);
        ASSERT_EQ(when.SetDatetimeFormat(format), 0u);
        ASSERT_EQ(when.SetComputeAfterValidation(1), 0u);

        QDFormField amount = Make(rich, "Amount", QDRTTYPE_NUMBER_FIELD);
        QDNumberFormat number;
        ASSERT_EQ(number.SetDigits(4), 0u);
        ASSERT_EQ(number.SetFormat(QDNUMBERFORMAT_CURRENCY), 0u);
        number.SetParentheses(1);
        number.SetPunctuated(1);
        ASSERT_EQ(amount.SetNumberFormat(number), 0u);
        ASSERT_EQ(amount.SetComputeOption(QDCOMPUTEOPTION_COMPUTED_WHEN_COMPOSED), 0u);

        QDKeywordsField topic = Make(rich, "Topic", QDRTTYPE_KEYWORDS_FIELD);
        QDText choices;
        // The texts are 3, 5 and 2 bytes long, so a wrong length or offset in the stored list
        // would show as shifted text.
        for (const char* c : {"One", "Three", "Fo"})
            ASSERT_EQ(choices.Insert(choices.GetCount(), QDString(c)), 0u);
        ASSERT_EQ(topic.SetChoicesList(choices), 0u);
        ASSERT_EQ(topic.SetInterfaceOption(QDKWINTERFACEOPTION_RADIO_BUTTON), 0u);
        ASSERT_EQ(topic.SetInterfaceFrameOption(QDKWFRAMEOPTION_STANDARD), 0u);
        ASSERT_EQ(topic.SetInterfaceColumnCount(3), 0u);
        ASSERT_EQ(topic.SetRefreshFieldsOnChange(1), 0u);
        ASSERT_EQ(topic.SetRefreshChoicesOnDocRefresh(1), 0u);

        QDKeywordsField mood = Make(rich, "Mood", QDRTTYPE_KEYWORDS_FIELD);
        ASSERT_EQ(mood.SetChoicesFormula(Code("\"a\" : \"b\"")), 0u);
        ASSERT_EQ(mood.SetInterfaceOption(QDKWINTERFACEOPTION_CHECKBOX), 0u);

        QDKeywordsField pick = Make(rich, "Pick", QDRTTYPE_KEYWORDS_FIELD);
        // Pick takes its choices from a view: the view, database, column and look-up settings all
        // go to the field's choice options, and allowing other values as well makes it hold a
        // single text.
        ASSERT_EQ(pick.SetChoicesOption(QDKWCHOICES_VIEW_DIALOG), 0u);
        ASSERT_EQ(pick.SetChoicesView(QDString("People")), 0u);
        ASSERT_EQ(pick.SetChoicesViewDatabase(QDString("names.vdx")), 0u);
        ASSERT_EQ(pick.SetChoicesViewColumnNumber(2), 0u);
        ASSERT_EQ(pick.SetAllowValuesNotInList(1), 0u);
        ASSERT_EQ(pick.SetLookUpNames(1), 0u);
        ASSERT_EQ(pick.SetDontDisplayHelperButton(1), 0u);

        QDFormField notes = Make(rich, "Notes", QDRTTYPE_RICH_TEXT_FIELD);
        ASSERT_EQ(notes.SetComputeOption(QDCOMPUTEOPTION_COMPUTED), 0u);

        QDNamesField owner = Make(rich, "Owner", QDRTTYPE_NAMES_FIELD);
        ASSERT_EQ(owner.SetChoicesOption(QDNAMESCHOICES_ADDRESS_DIALOG), 0u);
        ASSERT_EQ(owner.SetLookUpNames(1), 0u);
        QDNamesField editors = Make(rich, "Editors", QDRTTYPE_AUTHORS_FIELD);
        ASSERT_EQ(editors.SetChoicesOption(QDNAMESCHOICES_ACL_DIALOG), 0u);
        QDNamesField readers = Make(rich, "Readers", QDRTTYPE_READERS_FIELD);
        ASSERT_EQ(readers.SetChoicesOption(QDNAMESCHOICES_VIEW_DIALOG), 0u);
        ASSERT_EQ(readers.SetChoicesView(QDString("Groups")), 0u);

        // Every field is validated before its form is saved.
        for (const char* name : kFieldNames) {
            QDFormField f;
            ASSERT_EQ(rich.GetFormField(QDString(name), &f), 0u);
            ASSERT_EQ(f.Validate(), 0u) << name;
        }
        // The same checks run before the save too. A failure here lies in the setters or in
        // validation; one that shows up only after ReopenForm lies in saving or reading.
        CheckSavedFields(rich);
    }
    ASSERT_EQ(form.Save(), 0u);
    ReopenForm();
    QDRichText rich = FormBodyItem();
    ASSERT_NO_FATAL_FAILURE(CheckSavedFields(rich));
    // The records are taken from the reopened form, so the child compares its bytes with what this
    // process read from storage and not with what it wrote.
    std::string records = SavedRecords(rich);
    ASSERT_FALSE(records.empty());
    RunChildCase("FieldProcess.ReadsTheFieldsTheParentSaved",
                 {"QD_FIELD_CHILD_DIR=" + temp.dir().path().string(), "QD_FIELD_CHILD_RECORDS=" + Hex(records)});
}

TEST(FieldProcess, ReadsTheFieldsTheParentSaved)
{
    std::string dir;
    DWORD unused = 0;
    // Only a directory is asked for here, with no name for a number, so the last argument merely
    // fills its place.
    if (!ChildSettings("QD_FIELD_CHILD_DIR", nullptr, &dir, &unused))
        GTEST_SKIP() << "run by another test";
    QDPellumSession session;
    QDDatabase db;
    ASSERT_NO_FATAL_FAILURE(OpenParentDatabase(session, dir, "notes.vdx", db));
    {
        QDForm form;
        ASSERT_EQ(db.GetFormXYZ(QDString("Memo"), &form), 0u);
        if (!form.IsOpen()) {
            ASSERT_EQ(form.Open(), 0u);
        }
        QDRichText rich;
        ASSERT_EQ(form.GetItem(QDString("$Body"), &rich), 0u);
        CheckSavedFields(rich);
        // The same records, byte for byte.
        EXPECT_EQ(Hex(SavedRecords(rich)), std::getenv("QD_FIELD_CHILD_RECORDS"));
        // The rich text is dropped before the form it belongs to is closed, and the block ends
        // before the database is closed.
        rich = QDRichText();
        form.Close();
    }
    db.Close();
}

/* ---- the record's areas ---- */

TEST_F(FieldRecordTest, SettingAnAreaMovesTheAreasBehindItAndKeepsTheRecordEven)
{
    // The name, description and choices are 3, 5 and 7 bytes, all odd, so areas start at odd
    // offsets and the padding at the record's end is put to use.
    QDFormField field(QDString("Abc"), QDRTTYPE_KEYWORDS_FIELD);
    QDFormFieldBody* body = field.GetFormFieldBody();
    ASSERT_EQ(field.SetHelpDescription(QDString("Help!")), 0u);
    QDText choices;
    ASSERT_EQ(choices.Insert(0, QDString("abc")), 0u);
    ASSERT_EQ(body->SetChoicesList(choices), 0u);
    // The code lengths are measured and not written down, so the test holds whatever the compiler
    // emits, as long as the second formula is the longer one.
    const QDFormula small = Code("1"), larger = Code("Subject + \"tail\"");
    const int smallLength = (int)small.GetCodeLength(), largerLength = (int)larger.GetCodeLength();
    ASSERT_GT(largerLength, smallLength);
    ASSERT_EQ(field.SetValueFormula(small), 0u);
    std::string before = Record(body);
    // 36 + the code + 3 + 5 + (2 + 2 + 3) bytes, stored even.
    const unsigned end = 36 + smallLength + 3 + 5 + 7;
    // The length word counts the padded size. An end of 59 is stored as 60, and an end of 60 stays
    // 60.
    ASSERT_EQ(WordAt(before, 2), end + (end & 1));

    // The steps build on one another: the second removes the larger formula that the first put in,
    // so everything behind it moves back by that whole length, and the third grows the name from 3
    // to 5 bytes.
    struct Step {
        const char* what;
        std::function<QDRESULT()> set;
        int moved;  // how far the name, description and choices move
    } steps[] = {
        {"a longer value formula", [&] { return field.SetValueFormula(larger); }, largerLength - smallLength},
        {"no value formula", [&] { return field.SetValueFormula(QDFormula()); }, -largerLength},
        {"a 5-byte name", [&] { return field.SetName(QDString("Abcde")); }, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        std::string old = Record(body);
        // The areas follow a fixed part of 36 bytes, and these words hold their lengths, the
        // name's at 30 and the choices' at 34. The word at 26 takes no part in the sum. The result
        // is the end before padding.
        unsigned oldEnd = 36 + WordAt(old, 22) + WordAt(old, 24) + WordAt(old, 28) + WordAt(old, 30) +
                          WordAt(old, 32) + WordAt(old, 34);
        ASSERT_EQ(s.set(), 0u);
        std::string now = Record(body);
        // A negative move works although the sum is unsigned: the wrap-around gives the right
        // smaller end. The 12 bytes compared below are the 5 of "Help!" and the 7 of the choices,
        // counted back from the unpadded end so that a padding byte does not shift them.
        unsigned end = oldEnd + s.moved;
        EXPECT_EQ(WordAt(now, 2), end + (end & 1));
        EXPECT_EQ(now.size(), size_t(end + (end & 1)));
        // The description and the choices are the same bytes, moved.
        EXPECT_EQ(now.substr(end - 12, 12), old.substr(oldEnd - 12, 12));
    }
    EXPECT_EQ(Str(field.GetHelpDescription()), "Help!");
    EXPECT_EQ(Str(field.GetName()), "Abcde");
    EXPECT_EQ(CodeOf(field.GetValueFormula()), "<none>");
    // The general handle is taken over by a keywords handle to the same field, which is possible
    // only because the field was made with the keywords type.
    QDKeywordsField keywords = field;
    ASSERT_EQ(keywords.GetChoicesList().GetCount(), 1u);
    EXPECT_EQ(Str(keywords.GetChoicesList()[0]), "abc");

    // The choices list's layout: count, lengths, then the texts back to back.
    QDText three;
    for (const char* c : {"abc", "defgh", "ijkl"})
        ASSERT_EQ(three.Insert(three.GetCount(), QDString(c)), 0u);
    ASSERT_EQ(keywords.SetChoicesList(three), 0u);
    std::string r = Record(body);
    // The choices are the last area, so their start is the fixed part plus the lengths of all the
    // areas before them.
    unsigned start = 36 + WordAt(r, 22) + WordAt(r, 24) + WordAt(r, 28) + WordAt(r, 30) + WordAt(r, 32);
    // Two bytes of count, three length words of 2 bytes, and 3 + 5 + 4 = 12 bytes of text make 20.
    EXPECT_EQ(WordAt(r, 34), 2u + 6u + 12u);
    EXPECT_EQ(r.substr(start, 20), Le16(3) + Le16(3) + Le16(5) + Le16(4) + "abcdefghijkl");
    // An empty choices formula removes the list: the record ends after the description.
    ASSERT_EQ(keywords.SetChoicesFormula(QDFormula()), 0u);
    r = Record(body);
    EXPECT_EQ(WordAt(r, 34), 0u);
    EXPECT_EQ(WordAt(r, 2), start + (start & 1));
    EXPECT_EQ(keywords.GetChoicesList().GetCount(), 0u);
    // With neither formula nor list stored, the option falls back to a list, and the list has no
    // entries.
    EXPECT_EQ(keywords.GetChoicesOption(), QDKWCHOICES_LIST);
}

/* The longest literal code of at most `length` bytes (code grows with its literal). */
QDFormula CodeNear(DWORD length)
{
    // A binary search over the length of the literal, not of the code. It relies on code growing
    // with its literal. When even the shortest literal is too long it still returns that one, so
    // tests check the length they got before building on it.
    size_t low = 1, high = 40000;
    while (low < high) {
        // The middle is rounded up because low can be set to mid. With low 5 and high 6, rounding
        // down would give 5 again, and the loop would not end.
        size_t mid = (low + high + 1) / 2;
        if (Literal(mid).GetCodeLength() <= length)
            low = mid;
        else
            high = mid - 1;
    }
    return Literal(low);
}

TEST_F(FieldRecordTest, ARecordThatWouldOutgrowItsLengthWordIsRefusedUnchanged)
{
    // With throw-all-errors off, the setters answer a status that can be compared. The earlier
    // setting holds again once the scope object is gone.
    QDThrowAllErrorsScope quiet(0);
    QDKeywordsField field(QDString("Big"));
    QDFormFieldBody* body = field.GetFormFieldBody();
    // The sizes are chosen to pass 65535 only together. The fixed part, the name, over 1800 bytes
    // of medium code and the 200 bytes of help come to more than 2039; with over 63800 bytes of
    // huge code that is above 65839, while huge alone is at most 64000 and fits a length word.
    const QDFormula medium = CodeNear(2000), huge = CodeNear(64000);
    ASSERT_GT(medium.GetCodeLength(), 1800u);
    ASSERT_GT(huge.GetCodeLength(), 63800u);
    ASSERT_EQ(field.SetInputValidationFormula(medium), 0u);
    ASSERT_EQ(field.SetHelpDescription(QDString(std::string(200, 'h').c_str())), 0u);
    const std::string before = Record(body);
    struct Case {
        const char* what;
        std::function<QDRESULT()> set;
    } cases[] = {
        // Each fits its own 16-bit length word; behind the fixed part and the other areas the
        // record's length would pass 65535.
        {"value formula", [&] { return field.SetValueFormula(huge); }},
        {"translation formula", [&] { return field.SetInputTranslationFormula(huge); }},
        {"choices formula", [&] { return field.SetChoicesFormula(huge); }},
        {"choices list", [&] {
             // As a choices area this takes 2 + 2 + 63800 = 63804 bytes, which fits a length word
             // by itself but not behind the areas already there.
             QDText list;
             EXPECT_EQ(list.Insert(0, QDString(std::string(63800, 'x').c_str())), 0u);
             return field.SetChoicesList(list);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.set(), QDERR_OUT_OF_RANGE);
        // A refusal must come before the first byte moves. The whole record is compared, so an
        // area that was shifted or a length word that was changed would show.
        EXPECT_EQ(Record(body), before);
    }
    // What fits is taken.
    const QDFormula fits = CodeNear(60000);
    // With at most 60000 bytes here, 2000 of validation code, 200 of help and 39 of fixed part and
    // name, the record stays at 62239 or less. The other areas must come through the move
    // unharmed.
    ASSERT_EQ(field.SetValueFormula(fits), 0u);
    EXPECT_EQ(CodeOf(field.GetValueFormula()), CodeOf(fits));
    EXPECT_EQ(CodeOf(field.GetInputValidationFormula()), CodeOf(medium));
    EXPECT_EQ(Str(field.GetHelpDescription()), std::string(200, 'h'));
}

/* ---- options and their statuses ---- */

TEST_F(FieldRecordTest, OptionSettersStoreTheirBitsAndRefuseWhatTheyCannotStore)
{
    QDThrowAllErrorsScope quiet(0);
    QDKeywordsField keywords(QDString("Kw"));
    QDNamesField names(QDString("Nm"), QDRTTYPE_NAMES_FIELD);
    QDFormField text(QDString("Tx"), QDRTTYPE_TEXT_FIELD);
    QDFormField rich(QDString("Rt"), QDRTTYPE_RICH_TEXT_FIELD);
    QDFormFieldBody* kw = keywords.GetFormFieldBody();
    QDFormFieldBody* nm = names.GetFormFieldBody();
    QDFormFieldBody* tx = text.GetFormFieldBody();

    // The rows run in order on the same four fields, and the checks after the loop build on what
    // they leave: 15 digits and the sign flag on the text field. The limits are tried from both
    // sides, such as 130 and 131 bytes for a view name, 256 and 257 for a database and 255 and 256
    // for the help text.
    struct Case {
        const char* what;
        std::function<QDRESULT()> call;
        QDRESULT status;  // returned, or thrown for the calls that throw
    } cases[] = {
        {"digits 15",
         [&] {
             QDNumberFormat f;
             EXPECT_EQ(f.SetDigits(15), 0u);
             return tx->SetNumberFormat(f);
         },
         0},
        {"security 0x1001", [&] { return tx->SetSecurityFlags(0x1001); }, 0},
        {"security 1", [&] { return tx->SetSecurityFlags(0x0001); }, QDERR_INVALID_PARAMETER},
        {"columns 0", [&] { return kw->SetInterfaceColumnCount(0); }, QDERR_OUT_OF_RANGE},
        {"columns 9", [&] { return kw->SetInterfaceColumnCount(9); }, QDERR_OUT_OF_RANGE},
        {"columns on a names field", [&] { return nm->SetInterfaceColumnCount(2); }, QDERR_INAPPROPRIATE_FUNCTION},
        {"interface 3", [&] { return kw->SetInterfaceOption((QDKWINTERFACEOPTION)3); }, QDERR_INVALID_PARAMETER},
        {"frame 3", [&] { return kw->SetInterfaceFrameOption((QDKWFRAMEOPTION)3); }, QDERR_INVALID_PARAMETER},
        {"refresh on a names field", [&] { return nm->SetRefreshFieldsOnChange(1); }, QDERR_INAPPROPRIATE_FUNCTION},
        {"keywords choice 5", [&] { return kw->SetKeywordsChoicesOption((QDKWCHOICES)5); }, QDERR_INVALID_PARAMETER},
        {"names choice 4", [&] { return nm->SetNamesChoicesOption((QDNAMESCHOICES)4); }, QDERR_INVALID_PARAMETER},
        {"names choice on keywords", [&] { return kw->SetNamesChoicesOption(QDNAMESCHOICES_NONE); },
         QDERR_INAPPROPRIATE_FUNCTION},
        {"choices list on names", [&] { return nm->SetChoicesList(QDText()); }, QDERR_INAPPROPRIATE_FUNCTION},
        {"choices formula on text", [&] { return tx->SetChoicesFormula(QDFormula()); }, QDERR_INAPPROPRIATE_FUNCTION},
        {"view of 130 bytes", [&] { return kw->SetChoicesView(QDString(std::string(130, 'v').c_str())); }, 0},
        {"view of 131 bytes", [&] { return kw->SetChoicesView(QDString(std::string(131, 'v').c_str())); },
         QDERR_OUT_OF_RANGE},
        {"database of 256 bytes", [&] { return nm->SetChoicesViewDatabase(QDString(std::string(256, 'd').c_str())); },
         0},
        {"database of 257 bytes", [&] { return nm->SetChoicesViewDatabase(QDString(std::string(257, 'd').c_str())); },
         QDERR_OUT_OF_RANGE},
        {"column 65536 on a text field", [&] { return tx->SetChoicesViewColumnNumber(65536); }, QDERR_OUT_OF_RANGE},
        {"view on a text field", [&] { return tx->SetChoicesView(QDString("v")); }, QDERR_INAPPROPRIATE_FUNCTION},
        {"help of 255 characters", [&] { return tx->SetHelpDescription(QDString(std::string(255, 'h').c_str())); }, 0},
        {"help of 256 characters", [&] { return tx->SetHelpDescription(QDString(std::string(256, 'h').c_str())); },
         QDERR_OUT_OF_RANGE},
        {"computed for display, rich text",
         [&] { return rich.GetFormFieldBody()->SetComputeOption(QDCOMPUTEOPTION_COMPUTED_FOR_DISPLAY); },
         QDERR_INVALID_PARAMETER},
        {"compute option 4", [&] { return tx->SetComputeOption((QDCOMPUTEOPTION)4); }, QDERR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDRESULT status = 0;
        // Some calls throw their error even with throw-all-errors off and others return it. The
        // lambda stores the returned status, and the line below takes the thrown one first, so a
        // row need not say which way its call reports.
        QDRESULT thrown = Thrown([&] { status = c.call(); });
        EXPECT_EQ(thrown ? thrown : status, c.status);
    }
    QDNumberFormat sixteen;
    ASSERT_EQ(sixteen.SetDigits(15), 0u);
    // Writes 16 into the format object directly, going round SetDigits, so that the check inside
    // SetNumberFormat is the one that answers.
    const_cast<NFMT*>(sixteen.GetNFMT())->digits = 16;
    std::string before = Record(tx);
    EXPECT_EQ(tx->SetNumberFormat(sixteen), QDERR_OUT_OF_RANGE);
    EXPECT_EQ(Record(tx), before);
    // The refused format has left the 15 that the first row of the table stored.
    EXPECT_EQ(tx->GetNumberFormat().GetNFMT()->digits, 15);
    // Of 0x1001 only the sign bit was kept. The later row with 1 alone was refused, so it did not
    // clear what was there.
    EXPECT_EQ(tx->GetSecurityFlags(), QDFIELDSECURITY_SIGN);
    ASSERT_EQ(tx->SetSecurityFlags(0), 0u);
    EXPECT_EQ(tx->GetSecurityFlags(), 0u);

    // Display separator 0x0003 is none; the input separators stay.
    ASSERT_EQ(tx->SetInputValueSeparators(0xFFFF), 0u);
    // All sixteen bits are offered and the low five are kept, so the display separator in the same
    // word cannot be overwritten through this setter.
    EXPECT_EQ(tx->GetInputValueSeparators(), 0x001Fu);
    ASSERT_EQ(tx->SetDisplayValueSeparator(0x0003), 0u);
    EXPECT_EQ(tx->GetDisplayValueSeparator(), 0u);
    EXPECT_EQ(tx->GetInputValueSeparators(), 0x001Fu);
    // A rich-text field keeps its data type.
    ASSERT_EQ(rich.SetAllowMultiValues(1), 0u);
    // On other kinds, allowing several values turns the data type into its list form, as the
    // shared number field further down shows with 0x0301. Rich text has to stay composite.
    EXPECT_EQ(rich.GetFormFieldBody()->GetDataType(), TYPE_COMPOSITE);

    // Values not in the list, and the interface option they imply.
    ASSERT_EQ(keywords.SetAllowValuesNotInList(1), 0u);
    // The check-box option appears although nobody set it: in the flag words of the validation
    // table below, other values are 0xC28A and check boxes 0x428A, so the first contains the bit
    // of the second. Taking the permission back also returns the interface to the dialog list.
    EXPECT_EQ(keywords.GetInterfaceOption(), QDKWINTERFACEOPTION_CHECKBOX);
    ASSERT_EQ(keywords.SetAllowValuesNotInList(0), 0u);
    EXPECT_EQ(keywords.GetInterfaceOption(), QDKWINTERFACEOPTION_DIALOG_LIST);
    // The largest count that is taken; the table above shows 0 and 9 refused.
    ASSERT_EQ(keywords.SetInterfaceColumnCount(8), 0u);
    EXPECT_EQ(keywords.GetInterfaceColumnCount(), 8u);

    // The kind checks of getters throw whatever throw-all-errors says.
    EXPECT_EQ(Thrown([&] { nm->GetRefreshFieldsOnChange(); }), QDERR_INAPPROPRIATE_FUNCTION);
    EXPECT_EQ(Thrown([&] { kw->GetNamesChoicesOption(); }), QDERR_INAPPROPRIATE_FUNCTION);
    EXPECT_EQ(Thrown([&] { tx->GetChoicesList(); }), QDERR_INAPPROPRIATE_FUNCTION);
}

TEST_F(FieldRecordTest, TheExtendedRecordExistsOnlyWhileItHoldsSomething)
{
    QDKeywordsField keywords(QDString("Kw"));
    QDFormFieldBody* kw = keywords.GetFormFieldBody();
    CDEXTFIELD ext{};
    // Without an extended record, ExtFieldReadODS still answers a ready-made empty one with its
    // signature and the bare length of 20, so callers can change it and write it back.
    // ExtFieldRead asks for stored bytes and therefore fails with no body.
    ASSERT_EQ(kw->ExtFieldReadODS(&ext), 0u);
    EXPECT_EQ(ext.Signature, 0xFFB0);
    EXPECT_EQ(ext.Length, 20u);
    EXPECT_TRUE(kw->ExtFieldIsEmpty(ext));
    char byte = 0;
    EXPECT_EQ(kw->ExtFieldRead(1, &byte, 0), QDERR_NO_BODY);
    // The defaults of a field without extended record.
    EXPECT_EQ(keywords.GetInterfaceFrameOption(), QDKWFRAMEOPTION_3D);
    EXPECT_EQ(keywords.GetInterfaceColumnCount(), 1u);
    EXPECT_EQ(keywords.GetComputeAfterValidation(), 0);
    EXPECT_EQ(CodeOf(keywords.GetHTMLAttributesFormula()), "<none>");

    // Every setting is followed by its undoing, so each pair starts from a field without an
    // extended record. The record must appear with the first value that differs from the defaults
    // and go with the last one.
    struct Step {
        const char* what;
        std::function<QDRESULT()> set;
        bool present;
    } steps[] = {
        {"3-D frame stores nothing", [&] { return keywords.SetInterfaceFrameOption(QDKWFRAMEOPTION_3D); }, false},
        {"no frame", [&] { return keywords.SetInterfaceFrameOption(QDKWFRAMEOPTION_NONE); }, true},
        {"3-D again", [&] { return keywords.SetInterfaceFrameOption(QDKWFRAMEOPTION_3D); }, false},
        {"look up names", [&] { return keywords.SetLookUpNames(1); }, true},
        {"and not", [&] { return keywords.SetLookUpNames(0); }, false},
        {"a view name", [&] { return keywords.SetChoicesView(QDString("View")); }, true},
        {"no view name", [&] { return keywords.SetChoicesView(QDString("")); }, false},
        {"an HTML formula", [&] { return keywords.SetHTMLAttributesFormula(Code("\"id=x\"")); }, true},
        {"no HTML formula", [&] { return keywords.SetHTMLAttributesFormula(QDFormula()); }, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        ASSERT_EQ(s.set(), 0u);
        EXPECT_EQ(!kw->GetExtendedField().IsNull(), s.present);
    }

    // The database name grows under a view name and an HTML formula: both move and stay whole.
    ASSERT_EQ(keywords.SetChoicesViewDatabase(QDString("abcd")), 0u);
    ASSERT_EQ(keywords.SetChoicesView(QDString("People")), 0u);
    ASSERT_EQ(keywords.SetHTMLAttributesFormula(Code("\"id=x\"")), 0u);
    std::string old = Extended(kw);
    // Measured by compiling the same text again. The HTML block is this code behind a head of 4
    // bytes, which is why 4 + html appears in the sums below.
    const unsigned html = Code("\"id=x\"").GetCodeLength();
    EXPECT_EQ(WordAt(old, 2), 20u + 4 + 6 + 4 + html);
    ASSERT_EQ(keywords.SetChoicesViewDatabase(QDString("abcdefgh")), 0u);
    std::string grown = Extended(kw);
    // The database name grows from 4 to 8 bytes, so the length grows by 4. The view name and the
    // HTML block, 6 + 4 + html bytes, stood at 20 + 4 = 24 and now stand at 20 + 8 = 28.
    EXPECT_EQ(WordAt(grown, 2), WordAt(old, 2) + 4);
    EXPECT_EQ(grown.substr(28, 6 + 4 + html), old.substr(24, 6 + 4 + html));
    EXPECT_EQ(Str(keywords.GetChoicesView()), "People");
    EXPECT_EQ(Str(keywords.GetChoicesViewDatabase()), "abcdefgh");
    EXPECT_EQ(CodeOf(keywords.GetHTMLAttributesFormula()), CodeOf(Code("\"id=x\"")));

    // An HTML block that runs past its record is refused by every reader of it.
    CDEXTFIELD damaged{};
    ASSERT_EQ(kw->ExtFieldReadODS(&damaged), 0u);
    // Stored low byte first, these bytes read as the length 255, far more than the record has
    // left.
    BYTE big[2] = {0xFF, 0x00};
    // The offset 20 + 8 + 6 = 34 is the end of the fixed part, the database name and the view
    // name, so the bytes land on the head of the HTML block. Setting a view name must refuse as
    // well, since it would have to move that block.
    ASSERT_EQ(kw->ExtFieldWrite(2, reinterpret_cast<char*>(big), 20 + 8 + 6), 0u);
    EXPECT_EQ(Thrown([&] { keywords.GetHTMLAttributesFormula(); }), QDERR_OBJECT_CREATED_PELLUM_4);
    EXPECT_EQ(Thrown([&] { return keywords.SetHTMLAttributesFormula(Code("2")); }), QDERR_OBJECT_CREATED_PELLUM_4);
    EXPECT_EQ(Thrown([&] { return keywords.SetChoicesView(QDString("v")); }), QDERR_OBJECT_CREATED_PELLUM_4);
}

TEST_F(FieldRecordTest, ChoicesOptionsFollowTheStoredChoicesAndThePicker)
{
    QDKeywordsField keywords(QDString("Kw"));
    ASSERT_EQ(keywords.SetChoicesFormula(Code("1")), 0u);
    EXPECT_EQ(keywords.GetChoicesOption(), QDKWCHOICES_FORMULA);
    EXPECT_EQ(Thrown([&] { keywords.GetChoicesList(); }), QDERR_FIELD_DOES_NOT_CONTAIN_2);
    // The picker hides the stored formula without removing it: the next option call brings the
    // formula back into view, and with the picker gone the extended record has nothing left to
    // hold.
    ASSERT_EQ(keywords.SetChoicesOption(QDKWCHOICES_VIEW_DIALOG), 0u);
    EXPECT_EQ(keywords.GetChoicesOption(), QDKWCHOICES_VIEW_DIALOG);
    ASSERT_EQ(keywords.SetChoicesOption(QDKWCHOICES_FORMULA), 0u);
    EXPECT_EQ(keywords.GetChoicesOption(), QDKWCHOICES_FORMULA);
    EXPECT_TRUE(keywords.GetFormFieldBody()->GetExtendedField().IsNull());
    QDText list;
    ASSERT_EQ(list.Insert(0, QDString("a")), 0u);
    // Formula and list share one area of the record, so storing the list replaces the formula.
    // Asking for the kind that is not there throws, with a status of its own for each direction.
    ASSERT_EQ(keywords.SetChoicesList(list), 0u);
    EXPECT_EQ(Thrown([&] { keywords.GetChoicesFormula(); }), QDERR_FIELD_DOES_NOT_CONTAIN);

    QDNamesField names(QDString("Nm"), QDRTTYPE_NAMES_FIELD);
    EXPECT_EQ(names.GetChoicesOption(), QDNAMESCHOICES_NONE);
    // Choosing none on a field that has none must not create an extended record.
    ASSERT_EQ(names.SetChoicesOption(QDNAMESCHOICES_NONE), 0u);
    EXPECT_TRUE(names.GetFormFieldBody()->GetExtendedField().IsNull());
}

/* ---- handles ---- */

TEST_F(FieldRecordTest, HandlesTakeOnlyTheirKindAndThrowOrReportAMissingBody)
{
    QDFormField keywordsField(QDString("Kw"), QDRTTYPE_KEYWORDS_FIELD);
    // Through the base handle the compiler no longer knows the field's kind, so the conversions
    // below are decided by the type of the object behind it.
    QDRTObject object = keywordsField;
    EXPECT_EQ(Thrown([&] { QDKeywordsField k(object); }), 0u);
    EXPECT_EQ(Thrown([&] { QDNamesField n(object); }), QDERR_CONVERSION);
    QDNamesField names;
    EXPECT_EQ(Thrown([&] { names = keywordsField.GetFormFieldBody(); }), QDERR_CONVERSION);
    // A refused assignment leaves the handle as it was, here null, and not bound to a field of the
    // wrong kind.
    EXPECT_TRUE(names.IsNull());
    for (QDRTTYPE type : {QDRTTYPE_NAMES_FIELD, QDRTTYPE_AUTHORS_FIELD, QDRTTYPE_READERS_FIELD})
        EXPECT_EQ(Thrown([&] { QDNamesField n(QDString("N"), type); }), 0u);
    EXPECT_EQ(Thrown([&] { QDNamesField n(QDString("N"), QDRTTYPE_KEYWORDS_FIELD); }), QDERR_CONVERSION);

    QDThrowAllErrorsScope quiet(0);
    QDFormField empty;
    // On a handle without a body, most setters and actions answer the status when throw-all-errors
    // is off. A getter has no status to give back, so it throws even then.
    EXPECT_EQ(empty.SetValueFormula(Code("2")), QDERR_NO_BODY);
    EXPECT_EQ(empty.Validate(), QDERR_NO_BODY);
    EXPECT_EQ(empty.Share(), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { empty.GetValueFormula(); }), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { return empty.SetAllowMultiValues(1); }), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { return QDKeywordsField().SetChoicesList(QDText()); }), QDERR_NO_BODY);

    // Names: the checks, and a field in no rich text skips the duplicate check.
    QDFormField free(QDString("Free"), QDRTTYPE_TEXT_FIELD);
    // A successful row renames the field, and the next row starts from that name; a refused one
    // leaves it. The two long names are 33 and 32 characters, the second being the longest that is
    // taken. A digit may not come first, while an underscore, a dollar sign or a dot may.
    struct Case {
        const char* name;
        QDRESULT status;
    } cases[] = {
        {"", QDERR_NULL_STRING},           {"9lives", QDERR_ILLEGAL_CHARACTERS_FIELD_NAME},
        {"has space", QDERR_ILLEGAL_CHARACTERS_FIELD_NAME}, {"hy-phen", QDERR_ILLEGAL_CHARACTERS_FIELD_NAME},
        {"abcdefghijklmnopqrstuvwxyz0123456", QDERR_OUT_OF_RANGE},
        {"abcdefghijklmnopqrstuvwxyz012345", 0}, {"_under", 0}, {"$dollar", 0}, {".dot", 0}, {"Free", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(free.SetName(QDString(c.name)), c.status);
    }
    // The bare check answers an empty name with another status than SetName does, so callers of
    // the two must not expect the same one.
    EXPECT_EQ(QDFormFieldBody::ValidateFieldName(QDString("")), QDERR_NULL_POINTER);
}

TEST_F(FieldRecordTest, ValidationNormalisesTheRecordAndRefusesWhatCannotBeStored)
{
    QDThrowAllErrorsScope quiet(0);
    QDFormField computed(QDString("Total"), QDRTTYPE_NUMBER_FIELD);
    ASSERT_EQ(computed.SetComputeOption(QDCOMPUTEOPTION_COMPUTED), 0u);
    std::string before = Record(computed.GetFormFieldBody());
    // A computed field needs a value formula. The check comes before anything is normalised, so
    // the record is unchanged after the refusal.
    EXPECT_EQ(computed.Validate(), QDERR_NO_FORMULA_SPECIFIED_COMPUTED);
    EXPECT_EQ(Record(computed.GetFormFieldBody()), before);

    QDFormField authors(QDString("By"), QDRTTYPE_TEXT_FIELD);
    QDFormFieldBody* b = authors.GetFormFieldBody();
    std::string r = Record(b);
    // Sets bit 0x0001 in the flags word at offset 4 and writes just those two bytes back, so the
    // record is in a state for validation to normalise: it must clear the bit and give the field
    // data type 0x0700 instead.
    r[4] |= 0x01;
    ASSERT_EQ(b->Write(2, r.data() + 4, 4, 0), 0u);
    ASSERT_EQ(authors.Validate(), 0u);
    EXPECT_EQ(b->GetDataType(), 0x0700);
    EXPECT_FALSE(b->GetFieldFlags() & 0x0001);

    // 60000 bytes of areas pass, 60001 do not.
    QDFormField large(QDString("L"), QDRTTYPE_TEXT_FIELD);
    const QDFormula code = CodeNear(59900);
    ASSERT_EQ(large.SetValueFormula(code), 0u);
    // Fills the areas up to exactly 60000 bytes: the code, one byte for the name "L", and the rest
    // as help text. If the code came to 59890 bytes, the help would get 109.
    const long help = 60000 - 1 - (long)code.GetCodeLength();
    ASSERT_GE(help, 0);
    // The help text is made two longer further down and may have 255 characters at most, so it
    // must not start above 253. Otherwise the setter would refuse it and Validate would not be the
    // one tested.
    ASSERT_LE(help, 253);
    ASSERT_EQ(large.SetHelpDescription(QDString(std::string((size_t)help, 'h').c_str())), 0u);
    EXPECT_EQ(large.Validate(), 0u);
    ASSERT_EQ(large.SetHelpDescription(QDString(std::string((size_t)help + 2, 'h').c_str())), 0u);
    EXPECT_EQ(large.Validate(), QDERR_FIELD_TOO_LARGE);

    // An extended record with names only but no picker or flag does not survive.
    QDNamesField names(QDString("Nm"), QDRTTYPE_NAMES_FIELD);
    ASSERT_EQ(names.SetChoicesViewDatabase(QDString("db.vdx")), 0u);
    // Shows first that the database name did create an extended record, so that its absence after
    // Validate is the work of validation.
    ASSERT_FALSE(names.GetFormFieldBody()->GetExtendedField().IsNull());
    ASSERT_EQ(names.Validate(), 0u);
    EXPECT_TRUE(names.GetFormFieldBody()->GetExtendedField().IsNull());
}

TEST_F(FieldRecordTest, ValidationSetsTheSeparatorsAndDataTypeTheFieldsKindCalls)
{
    // The first three numbers are the words at offsets 4, 6 and 8 before validation, the last two
    // what 6 and 8 must hold after it. In the separators word the top four bits are the display
    // separator and the rest the input ones: 0x4002 becomes 0x400A because display separator 4
    // adds input bit 0x0008.
    struct Case {
        const char* what;
        QDRTTYPE type;
        unsigned flags, datatype, separators;
        bool picker;
        unsigned wantType, wantSeparators;
    } cases[] = {
        {"a single text has none", QDRTTYPE_TEXT_FIELD, 0x008A, 0x0500, 0x3006, false, 0x0500, 0x0000},
        {"a text list is split at commas", QDRTTYPE_TEXT_FIELD, 0x008A, 0x0501, 0x0000, false, 0x0501, 0x0002},
        {"a number list at commas and semicolons", QDRTTYPE_NUMBER_FIELD, 0x008A, 0x0301, 0x0000, false, 0x0301,
         0x0006},
        {"the display separator splits input too", QDRTTYPE_TEXT_FIELD, 0x008A, 0x0501, 0x4002, false, 0x0501,
         0x400A},
        {"keywords show commas", QDRTTYPE_KEYWORDS_FIELD, 0x028A, 0x0501, 0x3005, false, 0x0501, 0x2002},
        {"check boxes hold a list", QDRTTYPE_KEYWORDS_FIELD, 0x428A, 0x0500, 0x0000, false, 0x0501, 0x2002},
        {"values not in the list make one value", QDRTTYPE_KEYWORDS_FIELD, 0xC28A, 0x0501, 0x0000, false, 0x0500,
         0x2002},
        {"a picker drops the stored choices", QDRTTYPE_KEYWORDS_FIELD, 0x028A, 0x0501, 0x2002, true, 0x0501, 0x2002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDFormField field(QDString("F"), c.type);
        QDFormFieldBody* body = field.GetFormFieldBody();
        // A keywords field gets one stored choice, so that the picker row has something to drop
        // and the other keywords rows something to keep.
        if (c.type == QDRTTYPE_KEYWORDS_FIELD) {
            QDText list;
            ASSERT_EQ(list.Insert(0, QDString("a")), 0u);
            ASSERT_EQ(body->SetChoicesList(list), 0u);
        }
        if (c.picker) {
            ASSERT_EQ(body->SetKeywordsChoicesOption(QDKWCHOICES_ADDRESS_DIALOG), 0u);
        }
        const std::string words = Le16(c.flags) + Le16(c.datatype) + Le16(c.separators);
        // Writes the three words directly, which also allows combinations that the setters would
        // not leave behind. This comes after the choices and the picker are set, because their
        // setters could change the same words.
        ASSERT_EQ(body->Write(6, words.data(), 4, 0), 0u);
        ASSERT_EQ(field.Validate(), 0u);
        std::string r = Record(body);
        EXPECT_EQ(WordAt(r, 6), c.wantType);
        EXPECT_EQ(WordAt(r, 8), c.wantSeparators);
        if (c.type == QDRTTYPE_KEYWORDS_FIELD) {
            // The stored list must be empty when a picker is set and must still be there when none
            // is.
            EXPECT_EQ(WordAt(r, 34) == 0, c.picker);
        }
        EXPECT_EQ(WordAt(r, 2), r.size());
    }
}

/* ---- shared fields ---- */

class SharedFieldTest : public FieldRecordTest {
protected:
    // The shared field is saved before the form refers to it. Each test then starts with a form
    // whose "$Body" holds one field bound to that definition, not yet saved with the form.
    void SetUp() override
    {
        FieldRecordTest::SetUp();
        ASSERT_EQ(db.CreateSharedField(QDFormField(QDString("Total"), QDRTTYPE_NUMBER_FIELD), &shared), 0u);
        ASSERT_EQ(shared.Save(), 0u);
        MakeForm();
        rich = FormBodyItem();
        QDRTCursor cursor;
        QDRESULT parsed = rich.GetRichTextBody()->GetCursor(&cursor);
        // The body was made empty, so the warning that nothing was found is as good as success
        // here; any other status stops the test.
        ASSERT_TRUE(parsed == 0 || parsed == QDWARN_NOT_FOUND) << std::hex << parsed;
        ASSERT_EQ(rich.GetRichTextBody()->GetRTContainer()->InsertSharedField(shared, nullptr, &local), 0u);
        ASSERT_TRUE(local.IsShared());
    }
    // The field is let go first, then the rich text it lies in, and only then does the base
    // fixture take down the form and database behind them.
    void TearDown() override
    {
        local = QDFormField();
        rich = QDRichText();
        FieldRecordTest::TearDown();
    }

    QDSharedField shared;
    QDRichText rich;
    QDFormField local;
};

TEST_F(SharedFieldTest, PropertiesGoToTheDefinitionAndFlagsToBoth)
{
    // There are two bodies: the definition in the shared field's note and the local one in the
    // form. They are given different help texts, so that reading "shared" through the handle
    // proves which of them answers.
    QDFormFieldBody* definition = local.GetSharedFormFieldBody();
    ASSERT_NE(definition, nullptr);
    ASSERT_NE(definition, local.GetFormFieldBody());
    ASSERT_EQ(local.GetFormFieldBody()->SetHelpDescription(QDString("local")), 0u);
    ASSERT_EQ(definition->SetHelpDescription(QDString("shared")), 0u);
    EXPECT_EQ(Str(local.GetHelpDescription()), "shared");
    EXPECT_EQ(Str(local.GetName()), "Total");

    ASSERT_EQ(local.SetAllowMultiValues(1), 0u);
    // The number type becomes its list form in both bodies, because the form's own record must
    // agree on the data type. The compute option below is different: it goes to the definition
    // alone, and the local body stays editable.
    EXPECT_EQ(definition->GetDataType(), 0x0301);
    EXPECT_EQ(local.GetFormFieldBody()->GetDataType(), 0x0301);
    ASSERT_EQ(local.SetComputeOption(QDCOMPUTEOPTION_COMPUTED_WHEN_COMPOSED), 0u);
    EXPECT_EQ(definition->GetComputeOption(), QDCOMPUTEOPTION_COMPUTED_WHEN_COMPOSED);
    EXPECT_EQ(local.GetFormFieldBody()->GetComputeOption(), QDCOMPUTEOPTION_EDITABLE);

    // Sharing again, and the warnings that never throw.
    QDThrowAllErrorsScope loud(1);
    EXPECT_EQ(local.Share(), QDWARN_FIELD_ALREADY_SHARED);
    QDFormField other = Make(rich, "Other", QDRTTYPE_TEXT_FIELD);
    EXPECT_EQ(other.Unshare(), QDWARN_FIELD_NOT_SHARED);
    EXPECT_EQ(Thrown([&] { return QDFormField(QDString("Island"), QDRTTYPE_TEXT_FIELD).Share(); }),
              QDERR_WRONG_SITUATION);
    // Sharing a field of the form makes a shared field of the database.
    ASSERT_EQ(other.Share(), 0u);
    EXPECT_TRUE(other.IsShared());
    EXPECT_FALSE(other.GetFormFieldBody()->GetSharedFieldNote().IsNull());
    // Writing the form's rich text saves the new shared field with it.
    other = QDFormField();
    // All handles into the rich text are dropped before the form is saved, and the database is
    // asked only after that whether the new shared field exists.
    local = QDFormField();
    rich = QDRichText();
    ASSERT_EQ(form.Save(), 0u);
    EXPECT_TRUE(db.SharedFieldExists(QDString("Other")));
}

TEST_F(SharedFieldTest, RenamingASharedFieldRenamesItsDefinitionAndRefusesATakenName)
{
    QDThrowAllErrorsScope quiet(0);
    QDSharedField taken;
    ASSERT_EQ(db.CreateSharedField(QDFormField(QDString("Taken"), QDRTTYPE_TEXT_FIELD), &taken), 0u);
    ASSERT_EQ(taken.Save(), 0u);
    EXPECT_EQ(local.SetName(QDString("Taken")), QDERR_SHARED_FIELD_NAME_ALREADY);
    EXPECT_EQ(Str(local.GetName()), "Total");
    // Its own present name is not a clash with itself and is accepted.
    EXPECT_EQ(local.SetName(QDString("Total")), 0u);
    QDFormField twin = Make(rich, "Twin", QDRTTYPE_TEXT_FIELD);
    // A clash with another field of the same form has a status of its own, apart from the one for
    // a name taken by a shared field of the database.
    EXPECT_EQ(twin.SetName(QDString("Total")), QDERR_FORM_FIELD_NAME_ALREADY);
    ASSERT_EQ(local.SetName(QDString("Sum")), 0u);
    // The name is read through the handle and from the definition's body, since the form's field
    // and its definition must carry the same one.
    EXPECT_EQ(Str(local.GetName()), "Sum");
    EXPECT_EQ(Str(local.GetSharedFormFieldBody()->GetName()), "Sum");
}

TEST_F(SharedFieldTest, AFailedValidationGivesTheDefinitionItsMarkBack)
{
    QDFormFieldBody* definition = local.GetSharedFormFieldBody();
    // A definition that carries a mark of its own, and cannot be stored: computed, no formula.
    ASSERT_EQ(definition->SetSharedField(shared), 0u);
    ASSERT_EQ(definition->SetComputeOption(QDCOMPUTEOPTION_COMPUTED), 0u);
    // A thrown error leaves Validate by another path than a returned one. The definition's mark is
    // taken off during validation and must be put back on both, so the same failure is tried each
    // way.
    for (int loud : {0, 1}) {
        SCOPED_TRACE(loud ? "thrown" : "returned");
        QDThrowAllErrorsScope scope(loud);
        QDRESULT status = 0;
        QDRESULT thrown = Thrown([&] { status = local.Validate(); });
        EXPECT_EQ(thrown ? thrown : status, QDERR_NO_FORMULA_SPECIFIED_COMPUTED);
        EXPECT_TRUE(definition->IsShared());
    }
    // Once it can be stored, the local field takes it and stays bound.
    ASSERT_EQ(definition->SetValueFormula(Code("1")), 0u);
    ASSERT_EQ(local.Validate(), 0u);
    EXPECT_TRUE(definition->IsShared());
    EXPECT_TRUE(local.IsShared());
    EXPECT_FALSE(local.GetFormFieldBody()->GetSharedFieldNote().IsNull());
    // Validation copied the definition's formula into the form's own record, while the binding to
    // the shared field's note was kept.
    EXPECT_EQ(CodeOf(local.GetFormFieldBody()->GetValueFormula()), CodeOf(Code("1")));
}

TEST_F(SharedFieldTest, SharingAFieldOfNoNotesRichTextFailsAndLeavesItLocal)
{
    QDThrowAllErrorsScope quiet(0);
    // A container with no item and no note behind it, so there is no database in which a shared
    // field could be made.
    QDRTContainer loose(new QDRTContainerBody(0));
    QDFormField field(QDString("Loose"), QDRTTYPE_TEXT_FIELD);
    ASSERT_EQ(loose.GetRTBaseContainerBody()->AppendChild(&field), 0u);
    EXPECT_EQ(field.Share(), QDERR_WRONG_SITUATION);
    EXPECT_FALSE(field.IsShared());
    // Neither the flag in the record nor the reference to a note may be left behind by the failed
    // attempt, or the field would claim a definition that does not exist.
    EXPECT_EQ(field.GetFormFieldBody()->GetFieldFlags() & QDFIELDFLAG_SHARED, 0u);
    EXPECT_TRUE(field.GetFormFieldBody()->GetSharedFieldNote().IsNull());
}

TEST_F(SharedFieldTest, RenamingTheDefinitionBringsTheNotesItemsInStep)
{
    QDThrowAllErrorsScope quiet(0);
    QDSharedField taken;
    ASSERT_EQ(db.CreateSharedField(QDFormField(QDString("Taken"), QDRTTYPE_TEXT_FIELD), &taken), 0u);
    ASSERT_EQ(taken.Save(), 0u);
    EXPECT_EQ(shared.SetName(QDString("Taken")), QDERR_SHARED_FIELD_NAME_ALREADY);
    EXPECT_EQ(Str(shared.GetNoteBody()->GetName()), "Total");

    // Through the shared field's handle, and through the form's field bound to it.
    struct Case {
        const char* how;
        std::function<QDRESULT(const QDString&)> rename;
        const char* from;
        const char* to;
    } cases[] = {
        {"the definition", [&](const QDString& n) { return shared.SetName(n); }, "Total", "Sum"},
        {"the form's field", [&](const QDString& n) { return local.SetName(n); }, "Sum", "Amount"},
    };
    QDNoteBody* note = shared.GetNoteBody();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        ASSERT_EQ(c.rename(QDString(c.to)), 0u);
        QDFormField definition;
        ASSERT_EQ(shared.GetField(&definition), 0u);
        EXPECT_EQ(Str(definition.GetName()), c.to);
        EXPECT_EQ(Str(note->GetName()), c.to);
        QDItemBody* fields = note->GetItemBody("$Fields", 7);
        ASSERT_NE(fields, nullptr);
        EXPECT_EQ(fields->GetDataType(), TYPE_TEXT);
        // The first two bytes of the value are not part of the text, so the read starts at offset
        // 2 and the buffer is two shorter than the value.
        std::string text(fields->GetValueSize() - 2, '\0');
        ASSERT_EQ(fields->Read(2, (DWORD)text.size(), text.data()), 0u);
        EXPECT_EQ(text, c.to);
        // The item named after the field moves with the rename: the old one is gone, and the new
        // one still has the number type of the field.
        EXPECT_FALSE(note->HasItem(QDString(c.from)));
        ASSERT_TRUE(note->HasItem(QDString(c.to)));
        EXPECT_EQ(note->GetItemBody(c.to, (DWORD)strlen(c.to))->GetDataType(), TYPE_NUMBER);
    }
    // With nothing to bring in step, the call succeeds and may be repeated without harm.
    EXPECT_EQ(shared.SyncName(), 0u) << "in step already";
    ASSERT_EQ(shared.Save(), 0u);
    EXPECT_TRUE(db.SharedFieldExists(QDString("Amount")));
    EXPECT_FALSE(db.SharedFieldExists(QDString("Total")));

    // A second handle to the same stored note that was not opened: renaming needs the note's
    // items, so it is refused.
    QDSharedField unopened(db.GetDatabaseBody(), shared.GetNoteID());
    EXPECT_EQ(unopened.SetName(QDString("Other")), QDERR_NOTE_NOT_OPEN);
}

TEST_F(SharedFieldTest, SavingTheFormValidatesEveryField)
{
    QDThrowAllErrorsScope quiet(0);
    // The definition's help reaches the form's field when the form is saved.
    ASSERT_EQ(local.GetSharedFormFieldBody()->SetHelpDescription(QDString("shared help")), 0u);
    QDFormField computed = Make(rich, "Computed", QDRTTYPE_TEXT_FIELD);
    ASSERT_EQ(computed.SetComputeOption(QDCOMPUTEOPTION_COMPUTED), 0u);
    // A computed field without a formula cannot be stored: the save stops before the note.
    EXPECT_EQ(form.Save(), QDERR_NO_FORMULA_SPECIFIED_COMPUTED);
    // Validation runs before the list of field names is written, so the refused save has left no
    // "$Fields" item.
    EXPECT_FALSE(form.HasItem(QDString("$Fields")));
    // The bound field stands before the computed one and was validated first, so it has already
    // taken over the definition's help although the save as a whole failed.
    EXPECT_EQ(Str(local.GetFormFieldBody()->GetHelpDescription()), "shared help");

    ASSERT_EQ(computed.SetValueFormula(Code("\"x\"")), 0u);
    ASSERT_EQ(form.Save(), 0u);
    QDText names;
    ASSERT_EQ(form.GetItem(QDString("$Fields"), &names), 0u);
    // One entry for the bound field Total and one for Computed.
    EXPECT_EQ(names.GetCount(), 2u);
}

/* ---- field arrays ---- */

TEST_F(FieldRecordTest, AFieldArrayHoldsTheFormsFieldsOfATypeUntilClosed)
{
    MakeForm();
    QDRichText rich = FormBodyItem();
    Make(rich, "K1", QDRTTYPE_KEYWORDS_FIELD);
    Make(rich, "T1", QDRTTYPE_TEXT_FIELD);
    Make(rich, "K2", QDRTTYPE_KEYWORDS_FIELD);
    Make(rich, "N1", QDRTTYPE_NUMBER_FIELD);
    Make(rich, "K3", QDRTTYPE_KEYWORDS_FIELD);
    QDThrowAllErrorsScope quiet(0);

    // The plain pointer is kept beside the handle so that the test can close and refresh the body
    // directly. The body stays alive as long as the handle holds it.
    auto* keywords = new QDFormFieldArrayBody(FormBody(), QDRTTYPE_KEYWORDS_FIELD);
    QDFormFieldArray array;
    array.Assign(FormBody(), keywords);
    ASSERT_EQ(array.GetCount(), 3u);
    EXPECT_EQ(Str(array[0].GetName()), "K1");
    EXPECT_EQ(Str(array[2].GetName()), "K3");
    EXPECT_EQ(Thrown([&] { array[3]; }), QDERR_SUBSCRIPT_RANGE);
    // Refresh collects the fields again. It has to give back the references it held before taking
    // new ones, so the field's count must be the same afterwards.
    const DWORD refs = array[0].GetFormFieldBody()->RefCount;
    ASSERT_EQ(keywords->Refresh(), 0u);
    EXPECT_EQ(array[0].GetFormFieldBody()->RefCount, refs);

    QDFormFieldArray all;
    // The general field type stands for fields of every kind, so all five are found, where the
    // keywords type gave three. A type that no field has gives an empty array and no error.
    all.Assign(FormBody(), new QDFormFieldArrayBody(FormBody(), QDRTTYPE_FORM_FIELD));
    EXPECT_EQ(all.GetCount(), 5u);
    EXPECT_EQ(QDFormFieldArrayBody(FormBody(), QDRTTYPE_DATETIME_FIELD).GetCount(), 0u);

    // Closed, the array has no count to give: it throws, also with throw-all-errors off.
    EXPECT_EQ(keywords->Close(), 0u);
    // Closing twice is only a warning; the second call has nothing to release.
    EXPECT_EQ(keywords->Close(), QDWARN_NOT_OPEN);
    EXPECT_EQ(Thrown([&] { array.GetCount(); }), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { array[0]; }), QDERR_NO_BODY);
    EXPECT_EQ(keywords->Refresh(), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { QDFormFieldArray().GetCount(); }), QDERR_NO_BODY);
}

TEST_F(FieldRecordTest, TheFormHandsOutFieldArraysItClosesWithItself)
{
    MakeForm();
    QDRichText rich = FormBodyItem();
    Make(rich, "K1", QDRTTYPE_KEYWORDS_FIELD);
    Make(rich, "T1", QDRTTYPE_TEXT_FIELD);
    Make(rich, "K2", QDRTTYPE_KEYWORDS_FIELD);
    QDThrowAllErrorsScope quiet(0);

    QDFormFieldArray keywords;
    ASSERT_EQ(form.GetFormFields(&keywords, QDRTTYPE_KEYWORDS_FIELD), 0u);
    ASSERT_EQ(keywords.GetCount(), 2u);
    EXPECT_EQ(Str(keywords[1].GetName()), "K2");
    QDFormFieldArray all;
    ASSERT_EQ(form.GetFormFields(&all, QDRTTYPE_FORM_FIELD), 0u);
    EXPECT_EQ(all.GetCount(), 3u);
    QDFormFieldArray none;
    // No match is a warning, and the array handed back is usable with a count of 0. That differs
    // from the refusals below, which leave the handle null.
    EXPECT_EQ(form.GetFormFields(&none, QDRTTYPE_NUMBER_FIELD), QDWARN_NOT_FOUND);
    EXPECT_EQ(none.GetCount(), 0u);

    QDFormFieldArray refused;
    EXPECT_EQ(form.GetFormFields(&refused, QDRTTYPE_STYLIZED_TEXT), QDERR_INVALID_PARAMETER) << "not a field type";
    EXPECT_EQ(form.GetFormFields(nullptr, QDRTTYPE_FORM_FIELD), QDERR_INVALID_PARAMETER);
    EXPECT_TRUE(refused.IsNull());
    EXPECT_EQ(QDForm().GetFormFields(&refused, QDRTTYPE_FORM_FIELD), QDERR_NO_BODY);
    QDForm unopened(db.GetDatabaseBody(), form.GetNoteID());
    EXPECT_EQ(unopened.GetFormFields(&refused, QDRTTYPE_FORM_FIELD), QDERR_NOTE_NOT_OPEN);
    QDFormField found;
    EXPECT_EQ(form.GetFormField(QDString("T1"), &found), 0u);
    EXPECT_EQ(Str(found.GetName()), "T1");
    EXPECT_TRUE(form.HasFormField(QDString("K1")));
    // This handle and the rich text are let go before the form closes. The two arrays are kept on
    // purpose, to see what closing does to them.
    found = QDFormField();

    // Closing the form closes the arrays it handed out; the handles keep their closed bodies.
    rich = QDRichText();
    ASSERT_EQ(form.Close(), 0u);
    EXPECT_EQ(Thrown([&] { keywords.GetCount(); }), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { all[0]; }), QDERR_NO_BODY);
}

TEST_F(FieldRecordTest, APurgedFieldArrayHasNothingLeftToHandOutOrRelease)
{
    MakeForm();
    QDRichText rich = FormBodyItem();
    Make(rich, "A", QDRTTYPE_TEXT_FIELD);
    Make(rich, "B", QDRTTYPE_TEXT_FIELD);
    QDThrowAllErrorsScope quiet(0);
    auto* body = new QDFormFieldArrayBody(FormBody(), QDRTTYPE_FORM_FIELD);
    QDFormFieldArray array;
    array.Assign(FormBody(), body);
    ASSERT_EQ(array.GetCount(), 2u);
    // A plain pointer, which takes no reference itself. The field lives on through the form's rich
    // text when the array lets go of it, so its count can still be read after the purge.
    QDFormFieldBody* first = array[0].GetFormFieldBody();
    const DWORD refs = first->RefCount;
    body->Purge();
    EXPECT_EQ(array.GetCount(), 0u);
    // A purged array is empty but not closed: the index is out of range, where a closed array
    // would answer that it has no body.
    EXPECT_EQ(Thrown([&] { array[0]; }), QDERR_SUBSCRIPT_RANGE);
    body->Purge();
    // The count is one lower after two purges, so the second found nothing to release. Refresh
    // afterwards collects both fields and takes the reference again.
    EXPECT_EQ(first->RefCount, refs - 1) << "each reference is given back once";
    ASSERT_EQ(body->Refresh(), 0u);
    EXPECT_EQ(array.GetCount(), 2u);
    EXPECT_EQ(first->RefCount, refs);
}

}  // namespace
}  // namespace qdtest
