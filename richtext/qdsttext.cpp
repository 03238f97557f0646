/*
 * qdsttext.cpp: styled text runs. A run is one text record (header, then its text in the platform
 * character set), preceded when written by a colour record when its font carries a text effect.
 * Every query reads the record and asks the platform to count characters; every change goes to
 * the run's private copy and keeps the character handles on the run in step.
 */
#include <algorithm>
#include <string>

#include "qdnote.h"
#include "qdrtcb.h"
#include "qdrtcont.h"
#include "qdrtitem.h"
#include "qdrtcrsr.h"

#include "pcmem.h"
#include "pctext.h"

namespace {

DWORD RoundEven(DWORD size)
{
    return size + (size & 1u);
}

/* The attribute bits that select a text effect; the text record never stores them. */
constexpr DWORD kEffectBits = 0x8000u | 0x2000u | 0x1000u;
constexpr DWORD kEffect = 0x8000u;

/* The font id the text record itself carries: a font with an effect keeps the effect in the
 * colour record in front of the run, and the record the rest. */
DWORD HeaderFontID(DWORD font)
{
    return (font & kEffect) ? font & ~kEffectBits : font;
}

WORD HeaderLength()
{
    return ODSLength(ODS_CDTEXT);
}

/* The platform's text calls end a text at a NUL byte, which inside a run is a line break: they
 * are given the text with line feeds in its place (a NUL is never part of a multi-byte character). */
std::string Countable(const std::string& text)
{
    std::string countable = text;
    for (char& c : countable) {
        if (c == '\0')
            c = '\n';
    }
    return countable;
}

/* Bytes below 0x80 are characters of one byte each (a NUL among them is a line break): text of
 * such bytes alone is counted without the platform's decoding. */
bool SingleBytes(const char* text, size_t length)
{
    unsigned char high = 0;
    for (size_t i = 0; i < length; ++i)
        high |= (unsigned char)text[i];
    return high < 0x80;
}

/* The byte length of the first `chars` characters of the text. */
[[nodiscard]] QDRESULT LeadingBytes(const std::string& text, DWORD chars, DWORD* bytes)
{
    *bytes = 0;
    if (chars == 0 || text.empty())
        return 0;
    if (const size_t front = std::min<size_t>(chars, text.size()); chars <= 0xFFFF && text.size() <= 0xFFFF &&
                                                                   SingleBytes(text.data(), front)) {
        *bytes = (DWORD)front;
        return 0;
    }
    WORD count = 0;
    if (PcTextCharBytes(Countable(text).data(), (WORD)chars, &count, PcCharSetCurrent()))
        return QDERR_ERROR_ENCOUNTERED_WHILE_USING;
    *bytes = count;
    return 0;
}

[[nodiscard]] QDRESULT CharacterCount(const std::string& text, DWORD* count)
{
    *count = 0;
    if (text.empty())
        return 0;
    if (text.size() <= 0xFFFF && SingleBytes(text.data(), text.size())) {
        *count = (DWORD)text.size();
        return 0;
    }
    WORD characters = 0;
    if (PcTextCharCount(Countable(text).data(), (WORD)text.size(), &characters, PcCharSetCurrent()))
        return QDERR_ERROR_ENCOUNTERED_WHILE_USING;
    *count = characters;
    return 0;
}

/* Text that may hold no line break (`refuse`) is refused with one; a failure to look is returned
 * as well. Both are reported. */
[[nodiscard]] QDRESULT CheckLineBreaks(const QDString& text, int refuse)
{
    if (!refuse || text.IsNull())
        return 0;
    DWORD position = 0;
    QDRESULT found = text.FindChar(QDString("\n"), 0, &position);
    if (found == 0)
        return QDReport(QDERR_CANNOT_CONVERT_NULLS_STYLIZED);
    return found == QDWARN_NOT_FOUND ? 0 : QDReport(found);
}

/* Merges the parts of `source` that the mask selects into `target`'s font id. */
DWORD MergedFontID(DWORD target, DWORD source, DWORD mask)
{
    DWORD attributes = mask & 0xFFFFu;
    DWORD attributeBits = (attributes & 0xFFu) << 8;
    if (attributes == 0xFFFFu)
        attributeBits = 0xFF00u;
    DWORD merged = (target & ~attributeBits) | (source & attributeBits);
    if (mask & 0x00010000u)
        merged = (merged & ~0x00FF0000u) | (source & 0x00FF0000u);
    if (mask & 0x00020000u)
        merged = (merged & ~0xFFu) | (source & 0xFFu);
    if (mask & 0x00040000u)
        merged = (merged & ~0xFF000000u) | (source & 0xFF000000u);
    return merged;
}

}  // namespace

/* ---- construction and closing ---- */

QDStylizedTextBody::QDStylizedTextBody(WORD signature) : QDRTContainerBody(signature)
{
    SetRTType(QDRTTYPE_STYLIZED_TEXT);
    FontStyle = QDFontStyle(QDFONTID_DEFAULT, static_cast<const QDFontTable*>(nullptr));
}

QDStylizedTextBody::QDStylizedTextBody(WORD signature, WORD pool, DWORD offset, DWORD length,
                                       const QDFontTable& fonts, QDRTObject* color)
    : QDRTContainerBody(signature, pool, offset, length)
{
    SetRTType(QDRTTYPE_STYLIZED_TEXT);
    if (signature != SIG_CDTEXT)
        QDThrow(QDERR_DIFFERENT_RICH_TEXT_TYPE);
    CDTEXT header{};
    QDThrowIfError(ReadHeader(&header));
    DWORD fontID = header.FontID;
    if (color && !color->IsNull()) {
        QDRTObjectBody* record = color->GetRTObjectBody();
        if (record->GetCDSignature() != SIG_CDCOLOR)
            QDThrow(QDERR_DIFFERENT_RICH_TEXT_TYPE);
        CDCOLOR colour{};
        QDThrowIfError(record->ReadODS(ODS_CDCOLOR, &colour, 0));
        fontID = colour.FontID;
    }
    FontStyle = QDFontStyle(fontID, fonts.IsNull() ? nullptr : &fonts);
}

QDStylizedTextBody::QDStylizedTextBody(const QDString& text) : QDRTContainerBody(SIG_CDTEXT)
{
    SetRTType(QDRTTYPE_STYLIZED_TEXT);
    QDThrowIfError(InsertText(0, text));
    FontStyle = QDFontStyle(QDFONTID_DEFAULT, static_cast<const QDFontTable*>(nullptr));
}

QDStylizedTextBody::~QDStylizedTextBody()
{
    QDStylizedTextBody::Close();
}

QDRESULT QDStylizedTextBody::Close()
{
    if (Closed)
        return QDWARN_NOT_OPEN;
    Closing = 1;
    FontStyle.DeleteBody();
    // The children leave and close whatever it says: it could only fail to mark this run
    // changed, and a closed run is never written.
    (void)RemoveAllChildren();
    RTCharArray.Close();
    EndIndexValue = QDRT_UNSET_INDEX_VALUE;
    QDRESULT status = QDRTObjectBody::Close();
    Closing = 0;
    return status;
}

int QDStylizedTextBody::IsIsland() const
{
    return !Closed && !Closing && RefCount <= ChildCount + 1;
}

/* ---- the record ---- */

QDRESULT QDStylizedTextBody::ReadHeader(CDTEXT* header) const
{
    if (Closed)
        return QDERR_ALREADY_CLOSED;
    if (CurrentBlock().Size == 0)
        return QDERR_DIFFERENT_RICH_TEXT_TYPE;
    if (QDRESULT status = CurrentBlock().ReadODS(ODS_CDTEXT, header, 0))
        return status;
    if (header->Signature != SIG_CDTEXT || header->Length < HeaderLength())
        return QDERR_DIFFERENT_RICH_TEXT_TYPE;
    return 0;
}

QDRESULT QDStylizedTextBody::WriteHeader(const CDTEXT& header)
{
    if (QDRESULT status = WriteODS(ODS_CDTEXT, &header, 0, header.Length))
        return status;
    // A record of odd length is stored with one filler byte; a shortened text leaves none behind.
    if ((header.Length & 1) && CurrentBlock().Size > header.Length)
        return Write(1, "", header.Length, 0);
    return 0;
}

QDRESULT QDStylizedTextBody::ReadTextBytes(std::string* bytes) const
{
    CDTEXT header{};
    if (QDRESULT status = ReadHeader(&header))
        return status;
    bytes->assign(header.Length - HeaderLength(), '\0');
    if (bytes->empty())
        return 0;
    return CurrentBlock().Read((DWORD)bytes->size(), bytes->data(), HeaderLength());
}

DWORD QDStylizedTextBody::GetByteCount() const
{
    if (CurrentBlock().Size == 0 && !Closed)
        return 0;
    CDTEXT header{};
    QDThrowIfError(ReadHeader(&header));
    return header.Length - HeaderLength();
}

DWORD QDStylizedTextBody::GetCharacterCount() const
{
    if (CurrentBlock().Size == 0 && !Closed)
        return 0;
    std::string bytes;
    QDThrowIfError(ReadTextBytes(&bytes));
    DWORD count = 0;
    QDThrowIfError(CharacterCount(bytes, &count));
    return count;
}

QDRESULT QDStylizedTextBody::GetFontID(DWORD* fontID) const
{
    CDTEXT header{};
    if (QDRESULT status = ReadHeader(&header))
        return QDReport(status);
    *fontID = header.FontID;
    return 0;
}

QDRESULT QDStylizedTextBody::GetText(QDString* text) const
{
    if (!text)
        return QDReport(QDERR_INVALID_PARAMETER);
    std::string bytes;
    if (QDRESULT status = ReadTextBytes(&bytes))
        return QDReport(status);
    *text = bytes.empty() ? QDString("") : QDString(QDPlatformText(bytes.data()), (DWORD)bytes.size());
    return 0;
}

QDRESULT QDStylizedTextBody::GetText(const QDRTCursor& start, const QDRTCursor& end, QDString* text) const
{
    bool done = false;
    if (QDRESULT status = qdrtcb::OpenRangeText(this, start, end, text, QDERR_INVALID_PARAMETER, &done); status || done)
        return status;
    if (end < start)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (GetByteCount() == 0)
        return 0;
    QDRTCursor first, last;
    if (QDRESULT status = GetCursor(&first))
        return status;
    if (QDRESULT status = GetEndCursor(&last))
        return status;
    if (last <= start || first >= end)
        return 0;
    QDString whole;
    if (QDRESULT status = GetText(&whole))
        return status;
    DWORD s = start.GetOffset(), e = end.GetOffset();
    bool fromStart = first >= start, toEnd = last <= end;
    if (fromStart && toEnd)
        *text = whole;
    else if (fromStart)
        return QDReport(whole.GetSubString(0, e - 1, text));
    else if (toEnd)
        return QDReport(whole.GetSubString(s - 1, whole.GetLength() - (s - 1), text));
    else
        return QDReport(whole.GetSubString(s - 1, e - s, text));
    return 0;
}

DWORD QDStylizedTextBody::GetSize() const
{
    DWORD size = RecordSize();
    if (!FontStyle.IsNull() && (FontStyle.GetFontID() & kEffect)) {
        QDRTObjectBody* colour = FirstChild.GetRTObjectBody();
        size += colour ? colour->GetSize() : RoundEven(ODSLength(ODS_CDCOLOR));
    }
    return size;
}

QDRESULT QDStylizedTextBody::GetFontStyle(QDFontStyle* style) const
{
    if (!style)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (FontStyle.IsNull())
        return QDReport(QDERR_ALREADY_CLOSED);
    style->DeleteBody();
    *style = FontStyle;  // a copy of the values: later changes of either do not reach the other
    return 0;
}

QDRESULT QDStylizedTextBody::GetCursor(QDRTCursor* cursor) const
{
    if (!cursor)
        return QDReport(QDERR_INVALID_PARAMETER);
    // Handles hold non-const bodies; this const query hands one out but changes nothing.
    *cursor = new QDRTCursorBody(const_cast<QDStylizedTextBody*>(this), 1, 0);
    return 0;
}

QDRESULT QDStylizedTextBody::GetEndCursor(QDRTCursor* cursor) const
{
    if (!cursor)
        return QDReport(QDERR_INVALID_PARAMETER);
    DWORD count = GetCharacterCount();
    // Handles hold non-const bodies; this const query hands one out but changes nothing.
    *cursor = new QDRTCursorBody(const_cast<QDStylizedTextBody*>(this), count ? count : 1, count ? 1 : 0);
    return 0;
}

QDRESULT QDStylizedTextBody::FindFirst(QDRTTYPE type, QDRTObject& out) const
{
    out = QDRTObject();
    // Handles hold non-const bodies; this const query hands one out but changes nothing.
    auto* self = const_cast<QDStylizedTextBody*>(this);
    if (type == QDRTTYPE_STYLIZED_TEXT || type == QDRTTYPE_CONTAINER || type == QDRTTYPE_BASE_CONTAINER) {
        out = static_cast<QDRTObjectBody*>(self);
        return 0;
    }
    if (type == QDRTTYPE_OBJECT || type == QDRTTYPE_ELEMENT || type == QDRTTYPE_CHAR) {
        out.SetRTChar(self, 1);
        return 0;
    }
    return QDWARN_NOT_FOUND;
}

QDRESULT QDStylizedTextBody::FindLast(QDRTTYPE type, QDRTObject& out) const
{
    if (type == QDRTTYPE_OBJECT || type == QDRTTYPE_ELEMENT || type == QDRTTYPE_CHAR) {
        out = QDRTObject();
        DWORD count = GetCharacterCount();
        // Handles hold non-const bodies; this const query hands one out but changes nothing.
        out.SetRTChar(const_cast<QDStylizedTextBody*>(this), count ? count : 1);
        return 0;
    }
    return FindFirst(type, out);
}

/* ---- children ---- */

QDRESULT QDStylizedTextBody::AppendChild(QDRTObject* child)
{
    if (child && !child->IsNull() && !child->HasOffset() && child->IsType(QDRTTYPE_COLOR_RECORD))
        return QDRTBaseContainerBody::AppendChild(child);
    if (!child || child->IsNull())
        return QDReport(QDERR_INVALID_PARAMETER);
    return QDReport(QDERR_USERS_CANNOT_ACCESS_RICH);
}

QDRESULT QDStylizedTextBody::PrependChild(QDRTObject* child)
{
    if (!child || child->IsNull() || child->HasOffset() || child->GetRTObjectBody()->GetCDSignature() != SIG_CDCOLOR)
        return QDReport(QDERR_USERS_CANNOT_ACCESS_RICH);
    return QDRTBaseContainerBody::PrependChild(child);
}

void QDStylizedTextBody::DetachPositionsAbove(DWORD keep)
{
    ++RefCount;  // a detached handle may have been the run's last holder
    for (DWORD i = RTCharArray.GetCount(); i-- > 0;) {
        if (i >= RTCharArray.GetCount())
            continue;
        QDRTObject* position = RTCharArray.Get(i);
        if (position->GetOffset() > keep)
            position->QDRTObject::operator=(static_cast<QDRTObjectBody*>(nullptr));
    }
    --RefCount;
}

QDRESULT QDStylizedTextBody::RemoveAllChildren()
{
    DetachPositionsAbove(0);
    return QDRTBaseContainerBody::RemoveAllChildren();
}

int QDStylizedTextBody::IsInsertableType(QDRTTYPE type) const
{
    return ISRTTYPE(type, QDRTTYPE_STYLIZED_TEXT);
}

/* ---- changing the text ---- */

QDRESULT QDStylizedTextBody::InsertText(DWORD offset, const QDString& text)
{
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    if (!IsInsertableType(QDRTTYPE_STYLIZED_TEXT))
        return QDReport(QDERR_CANNOT_INSERT_TYPE);
    DWORD count = GetCharacterCount();
    if (count && offset > count)
        return QDReport(QDERR_INVALID_PARAMETER);
    DWORD existing = GetByteCount();
    DWORD added = text.GetLength();
    DWORD bytes = text.GetBufLength();
    CDTEXT header{SIG_CDTEXT, HeaderLength(), QDFONTID_DEFAULT};
    if (CurrentBlock().Size != 0) {
        if (QDRESULT status = ReadHeader(&header))
            return QDReport(status);
    }
    DWORD total = existing + bytes;
    DWORD record = RoundEven(HeaderLength() + total);
    if (record > QDSTYLIZEDTEXT_MAX_RECORD)
        return QDReport(QDERR_QDSTYLIZEDTEXT_OBJECT_CANNOT_EXCEED);
    std::string old;
    if (existing) {
        if (QDRESULT status = ReadTextBytes(&old))
            return QDReport(status);
    }
    SwitchToValueBlock(record);
    DWORD front = 0;
    if (existing) {
        if (QDRESULT status = LeadingBytes(old, offset, &front))
            return QDReport(status);
    }
    if (bytes && existing - front) {
        if (QDRESULT status = ShiftToRight(existing - front, (LONG)bytes, HeaderLength() + front))
            return status;
    }
    if (bytes) {
        // Inside a paragraph a line break is stored as a NUL byte.
        std::string stored(text.GetBuf(), bytes);
        for (char& c : stored) {
            if (c == '\n')
                c = '\0';
        }
        if (QDRESULT status = Write(bytes, stored.data(), HeaderLength() + front, 0))
            return status;
    }
    header.Length = (WORD)(HeaderLength() + total);
    if (QDRESULT status = WriteHeader(header))
        return status;
    QDAssert(QDRTObjectBody::GetSize() % 2 == 0, "QDRTObjectBody::GetSize()%2 == 0", "qdrtcont", __LINE__);
    if (existing) {
        for (DWORD i = 0; i < RTCharArray.GetCount(); ++i) {
            QDRTObject* position = RTCharArray.Get(i);
            if (position->GetOffset() > offset)
                position->SetOffset(position->GetOffset() + added);
        }
    }
    return record > QDSTYLIZEDTEXT_WARN_RECORD ? QDWARN_QDSTYLIZEDTEXT_OBJECT_EXCEEDS_20 : 0;
}

QDRESULT QDStylizedTextBody::Insert(const QDString& text, QDRTCursor* cursor, int flag)
{
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    if (!cursor || !cursor->IsValid(this))
        return QDReport(QDERR_RICH_TEXT_CURSOR_INVALID);
    if (!IsInsertableType(QDRTTYPE_STYLIZED_TEXT))
        return QDReport(QDERR_CANNOT_INSERT_TYPE);
    if (QDRESULT status = CheckLineBreaks(text, flag))
        return status;
    DWORD at = cursor->GetOffset();
    bool hadText = GetByteCount() != 0;
    QDRESULT inserted = InsertText(at - 1, text);
    if (inserted && inserted != QDWARN_QDSTYLIZEDTEXT_OBJECT_EXCEEDS_20)
        return inserted;
    if (cursor->GetOffset() != at && hadText)
        return inserted;
    if (!text.IsNull()) {
        if (QDRESULT moved = cursor->Assign(this, text.GetLength() + at - 1, 1))
            return moved;
    }
    return inserted;
}

QDRESULT QDStylizedTextBody::Append(const QDString& text, int flag)
{
    if (!IsValid())
        return QDReport(QDERR_RICH_TEXT_OBJECT_INVALID);
    if (!IsInsertableType(QDRTTYPE_STYLIZED_TEXT))
        return QDReport(QDERR_CANNOT_INSERT_TYPE);
    if (QDRESULT status = CheckLineBreaks(text, flag))
        return status;
    return InsertText(GetCharacterCount(), text);
}

QDRESULT QDStylizedTextBody::Append(const QDRichText&)
{
    return QDReport(QDERR_CANNOT_INSERT_TYPE);
}

QDRESULT QDStylizedTextBody::Append(const QDRTObject&, QDRTObject*)
{
    return QDReport(QDERR_CANNOT_INSERT_TYPE);
}

/*
 * The new text must fit the record as insertion requires: the 16-bit length field would wrap
 * beyond 64 KB, and the platform refuses runs above 40 KB. The check comes before anything changes.
 */
QDRESULT QDStylizedTextBody::SetValue(const QDString& text, int flag)
{
    if (QDRESULT status = CheckLineBreaks(text, flag))
        return status;
    DWORD bytes = text.GetBufLength();
    DWORD record = RoundEven(HeaderLength() + bytes);
    if (record > QDSTYLIZEDTEXT_MAX_RECORD)
        return QDReport(QDERR_QDSTYLIZEDTEXT_OBJECT_CANNOT_EXCEED);
    CDTEXT header{};
    if (QDRESULT read = ReadHeader(&header))
        return QDReport(read == QDERR_DIFFERENT_RICH_TEXT_TYPE && CurrentBlock().Size == 0
                            ? QDERR_RICH_TEXT_OBJECT_INVALID
                            : read);
    DetachPositionsAbove(text.GetLength());
    header.Length = (WORD)(HeaderLength() + bytes);
    if (QDRESULT written = WriteHeader(header))
        return written;
    if (bytes) {
        if (QDRESULT written = Write(bytes, text.GetBuf(), HeaderLength(), 0))
            return written;
    }
    return record > QDSTYLIZEDTEXT_WARN_RECORD ? QDWARN_QDSTYLIZEDTEXT_OBJECT_EXCEEDS_20 : 0;
}

QDRESULT QDStylizedTextBody::SplitText(DWORD offset)
{
    CDTEXT header{};
    if (QDRESULT status = ReadHeader(&header))
        return QDReport(status);
    DWORD bytes = header.Length - HeaderLength();
    if (bytes == 0)
        return QDReport(QDERR_INVALID_PARAMETER);
    std::string text;
    if (QDRESULT status = ReadTextBytes(&text))
        return QDReport(status);
    DWORD count = 0;
    if (QDRESULT status = CharacterCount(text, &count))
        return QDReport(status);
    if (count < 2 || offset < 2 || offset > count)
        return QDReport(QDERR_INVALID_PARAMETER);
    DWORD front = 0;
    if (QDRESULT status = LeadingBytes(text, offset - 1, &front))
        return QDReport(status);

    QDStylizedText rest;
    auto* fresh = new QDStylizedTextBody((WORD)0);
    rest = static_cast<QDRTObjectBody*>(fresh);
    for (QDRTObjectBody* child = FirstChild.GetRTObjectBody(); child; child = child->NextSibling.GetRTObjectBody()) {
        QDRTObject copy;
        if (QDRESULT status = copy.Copy(QDRTObject(child)))
            return status;
        if (QDRESULT status = fresh->AppendChild(&copy))
            return status;
    }
    CDTEXT restHeader = header;
    restHeader.Length = (WORD)(HeaderLength() + bytes - front);
    if (QDRESULT status = fresh->WriteHeader(restHeader))
        return status;
    if (bytes - front) {
        if (QDRESULT status = fresh->Write(bytes - front, text.data() + front, HeaderLength(), 0))
            return status;
    }
    fresh->FontStyle = FontStyle;
    if (QDRESULT status = InsertNextSibling(&rest))
        return status;
    for (DWORD i = 0; i < RTCharArray.GetCount();) {
        QDRTObject* position = RTCharArray.Get(i);
        DWORD at = position->GetOffset();
        if (at >= offset) {
            position->SetRTChar(fresh, at - offset + 1);  // leaves this array; the next entry moves to i
            // An entry that did not leave (it lost this run behind the array's back) would be
            // moved again and again; it no longer belongs here.
            if (i < RTCharArray.GetCount() && RTCharArray.Get(i) == position)
                RTCharArray.Remove(i);
        } else {
            ++i;
        }
    }
    header.Length = (WORD)(HeaderLength() + front);
    if (QDRESULT status = WriteHeader(header))
        return status;
    if (QDRESULT status = SetDirty(1))
        return QDReport(status);
    return QDReport(fresh->SetDirty(1));
}

/* ---- font styles ---- */

QDRESULT QDStylizedTextBody::TakeStyle(const QDFontStyle& style, DWORD mask)
{
    if (FontStyle.IsNull())
        return QDReport(QDERR_ALREADY_CLOSED);
    if (style.IsNull())
        return QDReport(QDERR_NO_BODY);
    DWORD merged = MergedFontID(FontStyle.GetFontID(), style.GetFontID(), mask);
    const bool face = (merged & 0xFFu) == (style.GetFontID() & 0xFFu) && (mask & 0x00020000u);
    if (face)
        FontStyle = style;  // the face comes from the style, with its face entry
    FontStyle.GetFontStyleBody()->SetFontIDKeepingFace(merged);
    // A face of a font table must stand in the note's table, under that table's id, or the
    // record names a face the note does not know once it is read again.
    if (face && (merged & 0xFFu) >= QDFONT_FIRST_TABLE_FACE) {
        QDRichText item;
        if (QDRTQuietItem(this, &item) == 0 && item.IsNoteItem())
            if (QDNoteBody* note = item.GetRichTextBody()->GetNote())
                if (QDRESULT status = note->UpdateFontTable(&FontStyle))
                    return QDReport(status);
    }
    // The record says the same as the style at once, not only once the item is written back.
    if (CurrentBlock().Size != 0) {
        CDTEXT header{};
        if (QDRESULT status = ReadHeader(&header))
            return QDReport(status);
        const DWORD stored = HeaderFontID(FontStyle.GetFontID());
        if (header.FontID != stored) {
            header.FontID = stored;
            if (QDRESULT status = WriteHeader(header))
                return QDReport(status);
        }
    }
    return QDReport(SetDirty(1));
}

QDRESULT QDStylizedTextBody::SetFontStyle(const QDFontStyle& style)
{
    return TakeStyle(style, 0xFFFFFFFFu);
}

QDRESULT QDStylizedTextBody::SetFontStyle(const QDRTCursor& cursor, const QDFontStyle& style)
{
    QDRTObject position;
    if (cursor.IsNull() || cursor.GetRTElement(&position) || position.GetRTObjectBody() != this)
        return QDReport(QDERR_OUT_OF_RANGE);
    DWORD at = cursor.GetOffset();
    if (at == 1)
        return SetFontStyle(style);
    if (QDRESULT status = SplitText(at))
        return status;
    auto* next = static_cast<QDStylizedTextBody*>(NextSibling.GetRTObjectBody());
    if (!next)
        return QDReport(QDERR_CORRUPT);
    return next->SetFontStyle(style);
}

QDRESULT QDStylizedTextBody::SetFontStyle(const QDRTCursor& start, const QDRTCursor& end, const QDFontStyle& style,
                                          DWORD mask)
{
    if (end < start)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (GetByteCount() == 0) {
        // Only a cursor standing in this run gives it the style. A cursor may stand at an element
        // (a link, a button) whose own body is the base container around it: that is no reason
        // to refuse the range, it only is not this run.
        QDRTObject first, last;
        if (!start.GetCursorBody() || !end.GetCursorBody() ||
            start.GetCursorBody()->GetParentContainer(QDRTTYPE_BASE_CONTAINER, &first) ||
            end.GetCursorBody()->GetParentContainer(QDRTTYPE_BASE_CONTAINER, &last))
            return QDReport(QDERR_OUT_OF_RANGE);
        if (first.GetRTObjectBody() == this || last.GetRTObjectBody() == this) {
            if (QDRESULT status = TakeStyle(style, mask))
                return status;
        }
        return QDReport(SetDirty(1));
    }
    QDRTCursor first, last;
    if (QDRESULT status = GetCursor(&first))
        return status;
    if (QDRESULT status = GetEndCursor(&last))
        return status;
    if (last <= start || first >= end)
        return 0;
    bool fromStart = first >= start, toEnd = last <= end;
    DWORD s = start.GetOffset(), e = end.GetOffset();
    QDStylizedTextBody* target = this;
    if (!toEnd) {
        if (QDRESULT status = SplitText(e))
            return status;
    }
    if (!fromStart) {
        if (QDRESULT status = SplitText(s))
            return status;
        target = static_cast<QDStylizedTextBody*>(NextSibling.GetRTObjectBody());
        if (!target)
            return QDReport(QDERR_CORRUPT);
    }
    if (QDRESULT status = target->TakeStyle(style, mask))
        return status;
    return QDReport(SetDirty(1));
}

QDRESULT QDStylizedTextBody::ResetFonts(const QDRichText& target)
{
    if (target.IsNull() || !target.IsNoteItem())
        return 0;
    QDNoteBody* note = target.GetRichTextBody()->GetNote();
    if (!note || FontStyle.IsNull())
        return 0;
    return QDReport(note->UpdateFontTable(&FontStyle));
}

/* ---- copying ---- */

QDRESULT QDStylizedTextBody::CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option)
{
    if (!source)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (source->IsClosed() || Closed)
        return QDReport(QDERR_ALREADY_CLOSED);
    if (source == this)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (!source->IsType(QDRTTYPE_STYLIZED_TEXT))
        return QDReport(QDERR_INAPPROPRIATE_FUNCTION);
    if (QDRESULT status = RemoveAllChildren())
        return QDReport(status);
    QDFontStyle style;
    if (QDRESULT status = static_cast<QDStylizedTextBody*>(source)->GetFontStyle(&style))
        return status;
    FontStyle = style;
    return QDRTContainerBody::CopyRTObject(source, option);
}

/* ---- writing back ---- */

QDRESULT QDStylizedTextBody::Update(DWORD offset, QDRichTextBody* item, DWORD* next)
{
    CDTEXT header{};
    if (QDRESULT status = ReadHeader(&header))
        return QDReport(status);
    DWORD font = FontStyle.IsNull() ? header.FontID : FontStyle.GetFontID();
    QDRTObjectBody* colour = FirstChild.GetRTObjectBody();
    if (colour && !colour->IsType(QDRTTYPE_COLOR_RECORD))
        colour = nullptr;
    const DWORD stored = HeaderFontID(font);
    DWORD position = offset;
    if (font & kEffect) {
        CDCOLOR record{SIG_CDCOLOR, ODSLength(ODS_CDCOLOR), font};
        if (!colour) {
            QDRTObject fresh(new QDRTObjectBody(SIG_CDCOLOR));
            fresh.GetRTObjectBody()->SetRTType(QDRTTYPE_COLOR_RECORD);
            if (QDRESULT status = AppendChild(&fresh))
                return status;
            colour = fresh.GetRTObjectBody();
        } else if (QDRESULT status = colour->ReadODS(ODS_CDCOLOR, &record, 0)) {
            return status;
        }
        record.FontID = font;
        if (QDRESULT status = colour->WriteODS(ODS_CDCOLOR, &record, 0, record.Length))
            return status;
        if (QDRESULT status = colour->Update(position, item, &position))
            return status;
    } else if (colour) {
        if (QDRESULT status = colour->RemoveThis(1))
            return status;
    }
    if (stored != header.FontID) {
        header.FontID = stored;
        if (QDRESULT status = WriteHeader(header))
            return status;
    }
    return QDRTObjectBody::Update(position, item, next);
}

/* ---- the handle ---- */

QDStylizedText::QDStylizedText(const QDString& text)
{
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    QDRTObject::operator=(static_cast<QDRTObjectBody*>(new QDStylizedTextBody(text)));
}

QDStylizedText::QDStylizedText(const QDRTObject& object)
{
    ValidateRTType(object);
    QDRTObject::operator=(object);
}

QDStylizedText& QDStylizedText::operator=(const QDStylizedText& other)
{
    QDRTObject::operator=(other);
    return *this;
}

QDStylizedText& QDStylizedText::operator=(const QDRTObject& other)
{
    QDRTObject::operator=(other);
    return *this;
}

void QDStylizedText::ValidateRTType(const QDRTObject& object) const
{
    if (!object.IsNull() && !object.IsType(QDRTTYPE_STYLIZED_TEXT))
        QDThrow(QDERR_CONVERSION);
}

void QDStylizedText::ValidateRTType(const QDRTObjectBody* body) const
{
    if (body && !body->IsType(QDRTTYPE_STYLIZED_TEXT))
        QDThrow(QDERR_CONVERSION);
}

QDStylizedTextBody* QDStylizedText::GetStylizedTextBody() const
{
    return static_cast<QDStylizedTextBody*>(GetRTObjectBody());
}

QDRESULT QDStylizedText::Append(const QDString& text, int flag)
{
    if (QDStylizedTextBody* run = GetStylizedTextBody())
        return run->Append(text, flag);
    if (QDRESULT status = CheckLineBreaks(text, flag))
        return status;
    QDRTObject::operator=(static_cast<QDRTObjectBody*>(new QDStylizedTextBody(text)));
    return 0;
}

QDRESULT QDStylizedText::Append(const QDRichText&)
{
    return QDReport(QDERR_CANNOT_INSERT_TYPE);
}

QDRESULT QDStylizedText::Append(const QDRTObject&, QDRTObject*)
{
    return QDReport(QDERR_CANNOT_INSERT_TYPE);
}

QDRESULT QDStylizedText::GetFontStyle(QDFontStyle* style) const
{
    return ForwardResultAs<QDStylizedTextBody>([&](QDStylizedTextBody* run) { return run->GetFontStyle(style); });
}

QDRESULT QDStylizedText::SetFontStyle(const QDFontStyle& style)
{
    return ForwardResultAs<QDStylizedTextBody>([&](QDStylizedTextBody* run) { return run->SetFontStyle(style); });
}

DWORD QDStylizedText::GetCharacterCount() const
{
    return ForwardValueAs<QDStylizedTextBody>([](QDStylizedTextBody* run) { return run->GetCharacterCount(); });
}

DWORD QDStylizedText::GetByteCount() const
{
    return ForwardValueAs<QDStylizedTextBody>([](QDStylizedTextBody* run) { return run->GetByteCount(); });
}

QDRESULT QDStylizedText::SplitText(DWORD offset)
{
    return ForwardResultAs<QDStylizedTextBody>([&](QDStylizedTextBody* run) { return run->SplitText(offset); });
}
