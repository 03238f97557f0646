/*
 * qdrtbdy3.cpp: the rich-text item's paragraph, range, font and link edits and its copies of
 * parts, the plain text that can stop at 64K and say where, and the handle's constructors from an
 * item or a text. It edits no record itself; its rule: each edit is handed to the top container
 * only once the body passes its checks.
 */
#include <string>

#include "qdlinks.h"
#include "qdparstl.h"
#include "qdrtcrsr.h"
#include "qdrtitem.h"

namespace {

/* The plain text of one GetText: the bytes so far, and where they were cut when they were. */
struct PlainText {
    std::string bytes;
    bool cut = false;
    QDRTCursor stop;
};

/* The most bytes of text a string of the text queries holds. */
constexpr DWORD kMostText = 0xFFFD;

/* The text runs and paragraph breaks below the container in document order, as the record walk
 * of GetText(QDString*) reads them, stopping before the first that does not fit whole. */
[[nodiscard]] QDRESULT GatherPlainText(const QDRTObject& container, const QDRTContainer& top, PlainText* out)
{
    QDRTBaseContainerBody* base = container.GetRTBaseContainerBody();
    if (!base)
        return 0;
    QDRTObject child;
    base->GetFirstChild(&child);
    while (!child.IsNull() && !out->cut) {
        QDRTObjectBody* body = child.GetRTObjectBody();
        if (body->GetSize() && body->IsType(QDRTTYPE_STYLIZED_TEXT)) {
            QDString piece("");
            if (QDRESULT status = body->GetText(&piece))
                return status;
            if (out->bytes.size() + piece.GetBufLength() > kMostText) {
                // Before the run's first character: the rest of the text starts with the run.
                out->cut = true;
                out->stop = QDRTCursor(static_cast<QDStylizedTextBody*>(body), 1, 0);
                return 0;
            }
            out->bytes.append(piece.GetBuf(), piece.GetBufLength());
        } else if (body->GetSize() && body->GetCDSignature() == (SIG_CDPARAGRAPH & 0xFF)) {
            // Every paragraph mark is a line feed of the text, as in GetText(QDString*).
            if (out->bytes.size() + 1 > kMostText) {
                // At the first position after the break; the end when none follows it.
                out->cut = true;
                try {
                    out->stop = new QDRTCursorBody(child);
                } catch (QDRESULT) {
                    if (QDRESULT status = top.GetEndCursor(&out->stop))
                        return status;
                }
                return 0;
            }
            out->bytes.push_back('\n');
        }
        if (!body->IsType(QDRTTYPE_STYLIZED_TEXT) && body->IsType(QDRTTYPE_BASE_CONTAINER))
            if (QDRESULT status = GatherPlainText(child, top, out))
                return status;
        QDRTObject next;
        child.GetNextSibling(&next);
        child = next;
    }
    return 0;
}

}  // namespace

/* ---- edits and copies through the top container ---- */

QDRT_ITEM_FORWARD(StartNewParagraph, false, (QDRTCursor * cursor), (cursor))
QDRT_ITEM_FORWARD(MergePreviousParagraph, false, (QDRTCursor * cursor), (cursor))
QDRT_ITEM_FORWARD(MergeNextParagraph, false, (QDRTCursor * cursor), (cursor))
QDRT_ITEM_FORWARD(MergeParagraphs, false, (QDRTCursor * start, QDRTCursor* end), (start, end))
QDRT_ITEM_FORWARD(SetParagraphStyle, true, (const QDRTCursor& cursor, const QDParagraphStyle& style),
                  (cursor, style))
QDRT_ITEM_FORWARD(InsertSharedField, true, (const QDSharedField& shared, QDRTCursor* cursor, QDFormField* field),
                  (shared, cursor, field))
QDRT_ITEM_FORWARD(Delete, true, (QDRTCursor * cursor, DWORD count), (cursor, count))
QDRT_ITEM_FORWARD(Delete, true, (QDRTCursor * start, QDRTCursor* end), (start, end))
QDRT_ITEM_FORWARD_CONST(GetRichText, true, (const QDRTObject& object, QDRichText* richText), (object, richText))
QDRT_ITEM_FORWARD_CONST(GetRichText, true, (const QDRTCursor& cursor, QDRTTYPE type, QDRichText* richText),
                        (cursor, type, richText))
QDRT_ITEM_FORWARD_CONST(GetRichText, true, (const QDRTCursor& cursor, unsigned long count, QDRichText* richText),
                        (cursor, count, richText))
QDRT_ITEM_FORWARD_CONST(GetRichText, true, (const QDRTCursor& start, const QDRTCursor& end, QDRichText* richText),
                        (start, end, richText))

QDRESULT QDRichTextBody::GetParagraphStyle(const QDRTCursor& cursor, QDParagraphStyle* style) const
{
    if (QDRESULT status = QDRTItemFrame(this, false))
        return QDReport(status);
    // The body only checks and parses: the cursor knows the paragraph it stands in.
    return cursor.GetParagraphStyle(style);
}

QDRESULT QDRichTextBody::SetFontStyle(const QDRTCursor& start, const QDRTCursor& end, const QDFontStyle& style,
                                      DWORD mask)
{
    // A closed body that never parsed fails in the parse (0xC0000024); one that did fails the
    // validity test below.
    QDRESULT status = 0;
    if (!IsInitialized())
        status = Initialize(0, nullptr, nullptr);
    else if (!Closed && ParseState != 2)
        status = ParseStatus;
    if (status)
        return QDReport(status);
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    QDFontStyle local;
    if (QDRESULT added = AddCDFaceToFontTable(style, &local, mask))
        return added;
    return TopContainer->SetFontStyle(start, end, local, mask);
}

QDRESULT QDRichTextBody::SetFontStyle(const QDRTCursor& cursor, const QDFontStyle& style)
{
    if (QDRESULT status = QDRTItemFrame(this, true))
        return QDReport(status);
    QDFontStyle local;
    if (QDRESULT added = AddCDFaceToFontTable(style, &local, QDFONTSTYLEMASK_ALL))
        return added;
    return TopContainer->SetFontStyle(cursor, local);
}

QDRESULT QDRichTextBody::DeleteLinks(DWORD count, DWORD* ids)
{
    if (QDRESULT status = QDRTItemFrame(this, false))
        return QDReport(status);
    QDAssert(count > 0, "count > 0", "qdrtbdy3", __LINE__);
    return TopContainer->GetRTContainerBody()->DeleteLinks(count, ids);
}

QDRESULT QDRichTextBody::ResetFonts(QDRichTextBody* source) { return FixupReferences(source); }

QDRESULT QDRichTextBody::AddFieldsToForm()
{
    if (QDRESULT status = QDRTItemFrame(this, false))
        return QDReport(status);
    // No other database: the fields are the form's own.
    return TopContainer->GetRTContainerBody()->AddFieldsToForm(nullptr, *TopContainer);
}

QDRESULT QDRichTextBody::AddParagraphsToList(QDRTObject* object)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    // Called by the parser while it builds the tree, never to start a parse.
    if (!IsInitialized() || TopContainer->IsNull())
        return QDReport(QDERR_WRONG_SITUATION);
    return TopContainer->GetRTContainerBody()->AddParagraphsToList(object);
}

/* ---- plain text with a resume point ---- */

QDRESULT QDRichTextBody::GetText(QDString* text, QDRTCursor* stop)
{
    if (Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (!text)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (QDRESULT status = Parsed())
        return QDReport(status);
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    PlainText plain;
    TextCursor = stop;
    QDRESULT status = GatherPlainText(*TopContainer, *TopContainer, &plain);
    if (status == 0 && plain.cut)
        status = SetTextCursor(plain.stop);
    TextCursor = nullptr;
    if (status)
        return QDReport(status);
    *text = QDString(QDPlatformText(plain.bytes.data()), (DWORD)plain.bytes.size());
    return plain.cut ? QDWARN_RICH_TEXT_ITEM_MORE : 0;
}

QDRESULT QDRichTextBody::SetTextCursor(const QDRTCursor& cursor)
{
    if (TextCursor)
        *TextCursor = cursor;
    return 0;
}

/* ---- the handle ---- */

QDRichText::QDRichText(const QDItem& item) : QDItem(item)
{
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    if (const QDItemBody* shared = GetItemBody(); shared && shared->GetClassID() != QDCLASSID_QDRICHTEXTBODY)
        QDThrow(QDERR_CONVERSION);
}

QDRichText::QDRichText(const QDString& text)
{
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    // Warnings too: a constructor has no other way to say the text did not go in whole.
    if (QDRESULT status = Append(text, 0))
        QDThrow(status);
}

QDRichText& QDRichText::operator=(const QDItem& item)
{
    if (&item == this)
        return *this;
    if (const QDItemBody* other = item.GetItemBody(); other && other->GetClassID() != QDCLASSID_QDRICHTEXTBODY)
        QDThrow(QDERR_CONVERSION);
    QDItem::operator=(item);
    return *this;
}

QDRichText& QDRichText::operator=(QDRichTextBody* body)
{
    QDItem::operator=(body);
    return *this;
}

QDRTContainer* QDRichText::GetRTContainer() const
{
    QDRichTextBody* rich = GetRichTextBody();
    if (!rich)
        return nullptr;
    // Callers walk the tree at once: an item nothing has parsed yet is parsed first. A failed
    // parse leaves the tree as far as it got; the operations on the item report the failure.
    if (!rich->IsClosed() && !rich->IsInitialized()) {
        QDThrowAllErrorsScope quiet(0);
        (void)rich->Initialize(0, nullptr, nullptr);
    }
    return rich->GetRTContainer();
}

QDRESULT QDRichText::GetParagraphStyle(const QDRTCursor& cursor, QDParagraphStyle* style) const
{
    return ForwardResultAs<QDRichTextBody>([&](QDRichTextBody* rich) { return rich->GetParagraphStyle(cursor, style); });
}

QDRESULT QDRichText::SetFontStyle(const QDRTCursor& cursor, const QDFontStyle& style)
{
    return ForwardResultAs<QDRichTextBody>([&](QDRichTextBody* rich) { return rich->SetFontStyle(cursor, style); });
}

QDRESULT QDRichText::SetFontStyle(const QDRTCursor& start, const QDRTCursor& end, const QDFontStyle& style,
                                  DWORD mask)
{
    return ForwardResultAs<QDRichTextBody>(
        [&](QDRichTextBody* rich) { return rich->SetFontStyle(start, end, style, mask); });
}
