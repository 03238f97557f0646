/*
 * rtnamed_test.cpp: elements of rich text found and deleted by the name they carry (attachment
 * icons by their attachment's name, also through a note's attachment handle), and the records a
 * changed item reads before it is saved.
 */
#include <algorithm>
#include <functional>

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
        // The name a.txt is there twice, with different text inside, so a test can tell from the
        // text or the index which of the two icons a call touched.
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
        // Icons are told apart by body, not by name: two handles on the same element give the same
        // index, and the two a.txt icons give 0 and 2. A status other than 0 from the search ends
        // the loop and gives -1.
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
        // The attachment is made from a real file of four bytes. A failure is only expected
        // against, not asserted, because a fatal assertion cannot be used in a function that
        // returns a value; callers check the handle for null instead.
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
        // Declared inside the loop, so the handle is null before each lookup and a null handle
        // afterwards shows that a lookup without a match bound nothing.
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
    // Thrown gives back only the code of an exception, so the returned status is caught in a
    // variable of its own. It starts at 0, which would fail the check below if the lookup never
    // got as far as returning.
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
    // A lookup through a handle without a body counts as finding nothing and gives the warning,
    // unlike a deletion through such a handle, which is the error QDERR_NO_BODY.
    EXPECT_EQ(QDRichText().GetAttachment(QDString("a.txt"), &icon), QDWARN_NOT_FOUND);
    // The body is asked directly once it is closed. The one icon handle serves all these calls, so
    // the last check covers each of them: no refusal bound it.
    QDRichTextBody* body = rich.GetRichTextBody();
    body->Close();
    EXPECT_EQ(body->GetAttachment(QDString("a.txt"), &icon), QDERR_ALREADY_CLOSED);
    EXPECT_TRUE(icon.IsNull());
}

TEST_F(NamedTest, ALookupParsesAnItemNotYetParsed)
{
    Open();
    // The precondition of the test: fetching the item has not parsed it, so the lookup that
    // follows has to build the tree itself before it can search.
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
    // The icons stood as a.txt, b.txt, a.txt. Without the first they are b.txt at 0 and a.txt at
    // 1; had the later a.txt gone instead, the index would be 0.
    EXPECT_EQ(IconIndex(icon), 1) << "the first icon in document order went: the other is now second";

    // Flag set: the icon and the note's attachment go.
    ASSERT_EQ(rich.DeleteAttachment(&b, 1), 0u);
    EXPECT_EQ(note.GetNoteBody()->FindAttachment(QDString("b.txt")), nullptr);
    EXPECT_EQ(rich.GetAttachment(QDString("b.txt"), &icon), QDWARN_NOT_FOUND);

    // The saved records show that deleting an icon takes its whole hotspot: the texts "first" and
    // "second" and their end records are gone too, while the text before the icons stays.
    ASSERT_EQ(note.Save(), 0u);
    EXPECT_EQ(StoredValues(id, "Body")[0],
              Records().Text("start").Icon("a.txt").Text("third").HotspotEnd().bytes);
}

TEST_F(NamedTest, DeletingByAttachmentNeedsOne)
{
    Open();
    // The cast picks the overload that takes an attachment rather than the one that takes a name.
    // A null pointer and a handle bound to nothing are told apart by their error codes.
    EXPECT_EQ(rich.DeleteAttachment(static_cast<const QDAttachment*>(nullptr), 1), QDERR_NULL_POINTER);
    QDAttachment unbound;
    EXPECT_EQ(rich.DeleteAttachment(&unbound, 1), QDERR_UNINITIALIZED_ARGUMENT);
    EXPECT_EQ(QDRichText().DeleteAttachment(QDString("a.txt"), 0), QDERR_NO_BODY);
    QDRTAttachment icon;
    EXPECT_EQ(rich.GetAttachment(QDString("a.txt"), &icon), 0u) << "nothing was removed";
}

}  // namespace
}  // namespace qdtest

namespace qdtest {
namespace {

class EffectReadTest : public RichTextTest {
protected:
    /* The first text run of the text, anywhere in the tree. */
    static QDRTObject RunOf(const QDRTObject& container, const std::string& text)
    {
        QDRTObject child;
        // Searches depth first, so the run found is the first in document order. The container
        // passed in must have a base container body, as it is used without a check; a null handle
        // comes back when no run has exactly this text.
        container.GetRTBaseContainerBody()->GetFirstChild(&child);
        while (!child.IsNull()) {
            if (child.IsType(QDRTTYPE_STYLIZED_TEXT)) {
                QDString found;
                static_cast<QDStylizedTextBody*>(child.GetRTObjectBody())->GetText(&found);
                if (std::string(found.GetBuf(), found.GetBufLength()) == text)
                    return child;
            } else if (child.IsType(QDRTTYPE_BASE_CONTAINER)) {
                QDRTObject inner = RunOf(child, text);
                if (!inner.IsNull())
                    return inner;
            }
            QDRTObject next;
            child.GetNextSibling(&next);
            child = next;
        }
        return QDRTObject();
    }
    static size_t Colours(const std::string& records)
    {
        size_t count = 0;
        // Counts the two bytes of the signature 0xFFC3 as they lie in the records, low byte first.
        // This is a byte search, not a parse, so the test data must not hold that pair anywhere
        // else.
        for (size_t at = records.find("\xC3\xFF"); at != std::string::npos; at = records.find("\xC3\xFF", at + 1))
            ++count;
        return count;
    }
};

TEST_F(EffectReadTest, AChangedItemReadsOneColourRecordBeforeEachRunInAnEffectFont)
{
    // Two bytes of signature, two of length and four of value make the 8 that the length field
    // states.
    const std::string colour = Le16(0xFFC3) + Le16(8) + Le32(0x0A00A201);
    enum Change { AppendText, GiveAnotherEffect, SaveThenAppend };
    struct Case {
        const char* what;
        std::string records;
        Change change;
    } cases[] = {
        {"run first, text appended", Records().Paragraph().Raw(colour).Text("fx", 0x0A000201).Text("plain").bytes,
         AppendText},
        {"run first, another effect", Records().Paragraph().Raw(colour).Text("fx", 0x0A000201).Text("plain").bytes,
         GiveAnotherEffect},
        {"run last, another effect", Records().Paragraph().Text("plain").Raw(colour).Text("fx", 0x0A000201).bytes,
         GiveAnotherEffect},
        {"saved once, then changed", Records().Paragraph().Text("plain").Text("fx").bytes, SaveThenAppend},
    };
    for (const Case& c : cases) {
        NOTEID id = SavedComposite({{"Body", c.records}});
        QDNote note = Opened(id);
        QDRichTextBody* body = Field(note, "Body");
        QDRTCursor start;
        ASSERT_EQ(body->GetCursor(&start), 0u) << c.what;
        // Bound before the change, so that the new font goes to the run "fx" itself wherever it
        // stands in the paragraph.
        QDStylizedText fx(RunOf(*body->GetRTContainer(), "fx"));
        if (c.change == AppendText) {
            ASSERT_EQ(body->Append(QDString(" more"), 0), 0u) << c.what;
        } else {
            // GiveAnotherEffect sets a value that differs from the one in the loaded run and its
            // colour record, so a count of one afterwards means that the old record was replaced
            // and not joined by a second.
            DWORD font = c.change == GiveAnotherEffect ? 0x0A00C201u : 0x0A00A201u;
            ASSERT_EQ(fx.SetFontStyle(QDFontStyle(font, (const QDFontTable*)nullptr)), 0u) << c.what;
        }
        if (c.change == SaveThenAppend) {
            // The first save already writes the run in its effect font. The append makes the item
            // changed again, so writing the records a second time must not add another colour
            // record to the first.
            ASSERT_EQ(body->Save(), 0u) << c.what;
            ASSERT_EQ(body->Append(QDString(" more"), 0), 0u) << c.what;
        }
        std::string read(body->GetRecordsLength(), '\0');
        ASSERT_EQ(body->Read(0, (DWORD)read.size(), read.data()), 0u) << c.what;
        EXPECT_EQ(Colours(read), 1u) << c.what;
        // Read piecewise, the bytes are the same.
        std::string pieces(read.size(), '\0');
        // Steps of 5 start and stop in the middle of records, and the last one is cut to what is
        // left: 12 bytes would be read as 5, 5 and 2.
        for (DWORD at = 0; at < read.size(); at += 5)
            ASSERT_EQ(body->Read(at, std::min<DWORD>(5, (DWORD)read.size() - at), pieces.data() + at), 0u) << c.what;
        EXPECT_EQ(pieces, read) << c.what;
        ASSERT_EQ(note.Save(), 0u) << c.what;
        std::vector<std::string> saved = StoredValues(id, "Body");
        ASSERT_EQ(saved.size(), 1u) << c.what;
        EXPECT_EQ(read, saved[0]) << c.what << ": read before the save, the records are those the save stores";
    }
}

}  // namespace
}  // namespace qdtest
