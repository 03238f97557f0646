/*
 * rtnamed_test.cpp: elements of rich text found and deleted by the name they carry (attachment
 * icons by their attachment's name, also through a note's attachment handle), and the records a
 * changed item reads before it is saved.
 */
#include "qdattach.h"
#include "qdrtattach.h"
#include "qdrtext.h"
#include "rttree.h"

namespace qdtest {
namespace {

class NamedTest : public RichTextTreeTest {
protected:
    /* A note whose "Body" shows icons of a.txt, b.txt and again a.txt, each with its own text. */
    void Open()
    {
        id = SavedComposite({{"Body", Records()
                                          .Text("start")
                                          .Icon("a.txt").Text("first").HotspotEnd()
                                          .Icon("b.txt").Text("second").HotspotEnd()
                                          .Icon("a.txt").Text("third").HotspotEnd()
                                          .bytes}});
        note = Opened(id);
        ASSERT_EQ(note.GetItem(QDString("Body"), &rich), 0u);
    }
    /* Which icon in document order (0 the first) the handle is bound to; -1 for none. */
    int IconIndex(const QDRTAttachment& icon)
    {
        const QDRTContainer* top = rich.GetRichTextBody()->GetRTContainer();
        QDRTObject at;
        QDRESULT status = top->GetRTContainerBody()->FindFirst(QDRTTYPE_ATTACHMENT, at);
        for (int n = 0; status == 0 && !at.IsNull(); ++n) {
            if (at.GetRTObjectBody() == icon.GetRTObjectBody())
                return n;
            QDRTObject next;
            status = top->GetRTContainerBody()->FindNext(at, QDRTTYPE_ATTACHMENT, next);
            at = next;
        }
        return -1;
    }
    /* The stored attachment of the name, as a handle of the note. */
    QDAttachment Attached(const char* name)
    {
        std::string path = WriteFile(name, "data");
        QDAttachment attachment;
        EXPECT_EQ(note.GetNoteBody()->CreateAttachment(QDString(path.c_str()), 1, QDString(name), 0, &attachment), 0u);
        return attachment;
    }

    NOTEID id = 0;
    QDNote note;
    QDRichText rich;
};

TEST_F(NamedTest, TheFirstIconOfTheNameInDocumentOrderIsBound)
{
    Open();
    struct Case {
        const char* name;
        QDRESULT status;
        int icon;
    } cases[] = {
        {"b.txt", 0, 1},
        {"a.txt", 0, 0},  // two icons of the name: the earlier one
        {"c.txt", QDWARN_NOT_FOUND, -1},
    };
    for (const Case& c : cases) {
        QDRTAttachment icon;
        EXPECT_EQ(rich.GetAttachment(QDString(c.name), &icon), c.status) << c.name;
        EXPECT_EQ(IconIndex(icon), c.icon) << c.name;
        EXPECT_EQ(icon.IsNull(), c.icon < 0) << c.name;
    }
}

TEST_F(NamedTest, ALookupThatFindsNothingWarnsAndLeavesTheHandleAlsoWhenErrorsThrow)
{
    Open();
    QDRTAttachment icon;
    ASSERT_EQ(rich.GetAttachment(QDString("b.txt"), &icon), 0u);
    QDThrowAllErrorsScope throwing(1);
    QDRESULT status = 0;
    EXPECT_EQ(Thrown([&] { status = rich.GetAttachment(QDString("none.txt"), &icon); }), 0u);
    EXPECT_EQ(status, QDWARN_NOT_FOUND);
    EXPECT_EQ(IconIndex(icon), 1) << "the handle still holds what it held";
}

TEST_F(NamedTest, ALookupRefusesWhatItCannotAnswer)
{
    Open();
    QDRTAttachment icon;
    EXPECT_EQ(rich.GetAttachment(QDString(""), &icon), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(rich.GetAttachment(QDString("a.txt"), nullptr), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(QDRichText().GetAttachment(QDString("a.txt"), &icon), QDERR_NO_BODY);
    QDRichTextBody* body = rich.GetRichTextBody();
    body->Close();
    EXPECT_EQ(body->GetAttachment(QDString("a.txt"), &icon), QDERR_ALREADY_CLOSED);
    EXPECT_TRUE(icon.IsNull());
}

TEST_F(NamedTest, ALookupParsesAnItemNotYetParsed)
{
    Open();
    ASSERT_FALSE(rich.GetRichTextBody()->IsInitialized());
    QDRTAttachment icon;
    ASSERT_EQ(rich.GetAttachment(QDString("a.txt"), &icon), 0u);
    EXPECT_EQ(IconIndex(icon), 0);
}

TEST_F(NamedTest, DeletingByTheNotesAttachmentTakesTheNoteItemOnlyOnRequest)
{
    Open();
    QDAttachment a = Attached("a.txt");
    QDAttachment b = Attached("b.txt");
    ASSERT_FALSE(a.IsNull());
    ASSERT_FALSE(b.IsNull());

    // Flag clear: the first icon of the name goes, the note's attachment stays.
    ASSERT_EQ(rich.DeleteAttachment(&a, 0), 0u);
    EXPECT_NE(note.GetNoteBody()->FindAttachment(QDString("a.txt")), nullptr);
    QDRTAttachment icon;
    ASSERT_EQ(rich.GetAttachment(QDString("a.txt"), &icon), 0u);
    EXPECT_EQ(IconIndex(icon), 1) << "the first icon in document order went: the other is now second";

    // Flag set: the icon and the note's attachment go.
    ASSERT_EQ(rich.DeleteAttachment(&b, 1), 0u);
    EXPECT_EQ(note.GetNoteBody()->FindAttachment(QDString("b.txt")), nullptr);
    EXPECT_EQ(rich.GetAttachment(QDString("b.txt"), &icon), QDWARN_NOT_FOUND);

    ASSERT_EQ(note.Save(), 0u);
    EXPECT_EQ(StoredValues(id, "Body")[0],
              Records().Text("start").Icon("a.txt").Text("third").HotspotEnd().bytes);
}

TEST_F(NamedTest, DeletingByAttachmentNeedsOne)
{
    Open();
    EXPECT_EQ(rich.DeleteAttachment(static_cast<const QDAttachment*>(nullptr), 1), QDERR_NULL_POINTER);
    QDAttachment unbound;
    EXPECT_EQ(rich.DeleteAttachment(&unbound, 1), QDERR_UNINITIALIZED_ARGUMENT);
    EXPECT_EQ(QDRichText().DeleteAttachment(QDString("a.txt"), 0), QDERR_NO_BODY);
    QDRTAttachment icon;
    EXPECT_EQ(rich.GetAttachment(QDString("a.txt"), &icon), 0u) << "nothing was removed";
}

}  // namespace
}  // namespace qdtest
