/*
 * userreview_subforms_test.cpp: subform references as an application makes and asks them: a
 * reference made from a subform that is not open, and which subform a reference answers for with
 * or without a database at hand, bound once or looked up again.
 */
#include <string>

#include "qddb.h"
#include "qdrtsbf.h"
#include "qdsbform.h"
#include "rtedit.h"
#include "thrown.h"

namespace qdtest {
namespace {

std::string Reference(const std::string& data, unsigned flags)
{
    return Le16(0xFFAD) + Le16(12 + (unsigned)data.size()) + Le16(14) + Le32(flags) + Le16((unsigned)data.size()) + data;
}
std::string End() { return std::string{char(0xAE), char(2)}; }
std::string RecordOf(const QDRTObjectBody* body)
{
    std::string bytes(body->RecordSize(), '\0');
    EXPECT_EQ(body->Read((DWORD)bytes.size(), bytes.data(), 0), 0u);
    return bytes;
}

class UserSubformTest : public RichTextEditTest {
protected:
    /* A saved subform of the title whose "$Body" holds the records; the handle given back is
     * bound by identity only (never opened). */
    QDSubform UnopenedSubform(const char* title, const Records& records)
    {
        QDSubform made;
        EXPECT_EQ(db.CreateSubform(QDString(title), &made), 0u);
        EXPECT_EQ(made.Save(), 0u);
        const NOTEID subformID = made.GetNoteID();
        made = QDSubform();
        NOTEHANDLE handle = 0;
        EXPECT_EQ(0, PcNoteOpen(Handle(), subformID, 0, &handle));
        while (PcItemDelete(handle, "$Body", 5) == 0) {
        }
        Append(handle, "$Body", TYPE_COMPOSITE, records.bytes);
        SaveAndClose(handle);
        QDSubform found;
        EXPECT_EQ(db.GetDatabaseBody()->GetSubform(QDString(title), &found), 0u);
        EXPECT_FALSE(found.IsOpen());
        return found;
    }
    void LoadForm(const Records& records)
    {
        NOTEHANDLE handle = 0;
        WORD cls = NOTE_CLASS_FORM;
        ASSERT_EQ(0, PcNoteCreate(Handle(), &handle));
        ASSERT_EQ(0, PcNoteInfoSet(handle, NOTE_CLASS, &cls));
        ASSERT_EQ(0, PcItemSetText(handle, "$TITLE", "Main", 0xFFFF));
        Append(handle, "Body", TYPE_COMPOSITE, records.bytes);
        id = SaveAndClose(handle);
        Reopen();
    }
    QDRTSubformBody* ReferenceAt(int n) const
    {
        QDRTObject found;
        QDRESULT status = Top()->FindFirst(QDRTTYPE_SUBFORM_REFERENCE, found);
        for (; status == 0 && n > 0; --n) {
            QDRTObject next;
            status = Top()->FindNext(found, QDRTTYPE_SUBFORM_REFERENCE, next);
            found = next;
        }
        return status == 0 ? static_cast<QDRTSubformBody*>(found.GetRTObjectBody()) : nullptr;
    }
};

/* A subform handle that was only looked up is opened for the making and closed again: the caller's
 * handle stays as it was and the reference carries the name and the content. */
TEST_F(UserSubformTest, AReferenceIsMadeFromASubformThatIsNotOpen)
{
    QDSubform address = UnopenedSubform(
        "Address", Records().Paragraph().Raw(RefRecord(1)).Text("Street").Paragraph().Raw(RefRecord(1)).Text("Town"));
    QDRTSubform made;
    ASSERT_EQ(Thrown([&] { made = QDRTSubform(address); }), 0u);
    ASSERT_FALSE(made.IsNull());
    EXPECT_FALSE(address.IsOpen()) << "the caller's handle is left unopened";
    EXPECT_STREQ(made.GetName().GetBuf(), "Address");
    const std::string record = RecordOf(made.GetRTObjectBody());
    EXPECT_EQ(record.substr(0, 12), Reference(std::string("Address\0", 8), 9).substr(0, 12)) << "flags 9, data length 8, length 20";
    EXPECT_EQ(record.substr(12, 8), std::string("Address\0", 8));
    // The content follows the paragraph that opens the subform's body, in order.
    std::string content;
    QDRTObject child;
    made.GetRTSubformBody()->GetFirstChild(&child);
    while (!child.IsNull()) {
        if (child.IsType(QDRTTYPE_STYLIZED_TEXT)) {
            QDString text("");
            EXPECT_EQ(child.GetRTObjectBody()->GetText(&text), 0u);
            if (text.GetBufLength())
                content += std::string(text.GetBuf()) + ";";
        } else if (child.IsType(QDRTTYPE_NEW_PARAGRAPH)) {
            content += "|";
        }
        QDRTObject next;
        child.GetRTObjectBody()->GetNextSibling(&next);
        child = next;
    }
    EXPECT_EQ(content, "Street;|Town;");

    // A subform note that cannot be opened is refused, and nothing is left open.
    QDSubform nothing;
    EXPECT_EQ(Thrown([&] { QDRTSubform(nothing).IsNull(); }), QDERR_NO_BODY);
}

/* Which subform a named reference answers for: a binding with an open note is kept whatever
 * database is passed; one by identity only, or none, is looked up where a database is at hand,
 * and stays as it is where none is. */
TEST_F(UserSubformTest, GetSubformKeepsAnOpenBindingAndLooksUpOnlyWithADatabase)
{
    QDSubform address = UnopenedSubform("Address", Records().Paragraph().Raw(RefRecord(1)).Text("x"));
    LoadForm(Records().Raw(RefRecord(1)).Raw(Reference(std::string("Address\0", 8), 9)).Raw(End()).Text("z"));
    QDRTSubformBody* stored = ReferenceAt(0);
    ASSERT_NE(stored, nullptr);

    // An open subform bound to the reference is what it answers, also when a database is given.
    QDSubform open = address;
    ASSERT_EQ(open.Open(), 0u);
    ASSERT_EQ(stored->SetSubform(&open), 0u);
    QDSubform answer;
    ASSERT_EQ(stored->GetSubform(Db(), &answer), 0u);
    EXPECT_EQ(answer.GetNoteBody(), open.GetNoteBody()) << "the held handle, not a new lookup";
    ASSERT_EQ(stored->GetSubform(nullptr, &answer), 0u);
    EXPECT_EQ(answer.GetNoteBody(), open.GetNoteBody());
    ASSERT_EQ(open.Close(), 0u);

    // A reference made from a subform (closed again after the making) and held by identity answers
    // for it where no database is at hand, instead of refusing.
    QDRTSubform loose(address);
    QDSubform held;
    {
        QDThrowAllErrorsScope loud;
        ASSERT_EQ(Thrown([&] { EXPECT_EQ(loose.GetSubform(&held), 0u); }), 0u);
    }
    EXPECT_EQ(held.GetNoteID(), address.GetNoteID());

    // A copy outside any rich text of a reference whose subform is missing holds nothing: the
    // warning, with no database to look in.
    LoadForm(Records().Raw(RefRecord(1)).Raw(Reference(std::string("Missing\0", 8), 9)).Raw(End()).Text("z"));
    QDSubform none;
    EXPECT_EQ(ReferenceAt(0)->GetSubform(nullptr, &none), QDWARN_NOT_FOUND);
    QDRTObject copy;
    ASSERT_EQ(copy.Copy(QDRTObject(ReferenceAt(0))), 0u);
    none = address;
    EXPECT_EQ(static_cast<QDRTSubformBody*>(copy.GetRTObjectBody())->GetSubform(nullptr, &none), QDWARN_NOT_FOUND);
    EXPECT_TRUE(none.IsNull());
    // With the database given, the name is looked up there and still not found.
    none = address;
    EXPECT_EQ(static_cast<QDRTSubformBody*>(copy.GetRTObjectBody())->GetSubform(Db(), &none), QDWARN_NOT_FOUND);
    EXPECT_TRUE(none.IsNull());
}

}  // namespace
}  // namespace qdtest
