/*
 * qdhotkind.cpp: the hotspot kinds whose value lives in their begin record (text pop-ups, URL
 * links, formula pop-ups), link hotspots with the text record and link they keep beside their
 * contents, and the handles of all of them. It parses no record stream (qdhotspt.cpp builds them);
 * its rule: the value is kept nowhere but in the begin record's data, which every setter rewrites.
 */
#include "qdhotspt.h"

#include <string>

#include "pcrtext.h"
#include "qdrtgrph.h"
#include "qdrtkind.h"
#include "qdrtlink.h"

namespace {

// Both pop-up kinds share kPopupType and differ only in flag 0x10: 0x00010005 for text, 0x00010015
// for formulas. URL links and link hotspots likewise share kLinkType, so the type word alone does
// not tell one kind from its partner.
constexpr DWORD kTextPopupFlags = 0x00010005u;
constexpr DWORD kFormulaPopupFlags = 0x00010015u;
constexpr DWORD kURLLinkFlags = 0x10011009u;
constexpr DWORD kLinkHotspotFlags = 0x00000005u;
// This bit is already part of the text pop-up, formula pop-up and URL link flags. Link hotspots
// start without it, and SetLinkDescription passes it to WriteData where the other setters pass 0.
constexpr DWORD kUnusedFlag = 0x00010000u;
constexpr WORD kPopupType = 1;
constexpr WORD kLinkType = HOTSPOTREC_TYPE_DOCLINK;
/* The range of a top container: a text record that is no child still orders its positions. */
constexpr DWORD kTopIndex = 1;
// The value lies beyond a signed 32-bit integer (2147483647) but within a DWORD (4294967295), so
// index values must stay unsigned wherever they are compared.
constexpr DWORD kTopEndIndex = 4000000000u;

/* A text out of data-area bytes: up to its first zero byte, or all of them. */
QDString DataText(const std::string& data)
{
    // With no zero byte find() gives npos, and substr(0, npos) takes the whole string. The bytes
    // "ab\0\0" give "ab"; empty data gives a text of length 0.
    const std::string text = data.substr(0, data.find('\0'));
    return QDString(text.data(), (DWORD)text.size());
}

}  // namespace

/* ---- pop-up texts and URLs ---- */

QDTextValueHotspotBody::QDTextValueHotspotBody(WORD signature, WORD hotspotType, DWORD flags, QDRTTYPE type)
    : QDHotspotBody(signature, hotspotType, flags), ThrowsReadFailure(type == QDRTTYPE_TEXT_POPUP)
{
    // The type also decides ThrowsReadFailure, which is true for text pop-ups and false for URL
    // links. SetValueText hands it on to WriteData, so the two kinds differ there although they
    // share all the code.
    SetRTType(type);
}

// This form is given the place of a record instead of a type and flags, so it sets only the kind
// and ThrowsReadFailure and writes no value.
QDTextValueHotspotBody::QDTextValueHotspotBody(WORD signature, WORD pool, DWORD offset, DWORD length,
                                               QDRTTYPE type)
    : QDHotspotBody(signature, pool, offset, length), ThrowsReadFailure(type == QDRTTYPE_TEXT_POPUP)
{
    SetRTType(type);
}

QDRESULT QDTextValueHotspotBody::Close()
{
    return QDHotspotBody::Close();
}

// One body serves two kinds, so the source is checked against this object's own type: a URL link
// is no source for a text pop-up. The check comes before the base copy, so a refused source has
// changed nothing yet. ThrowsReadFailure needs no copying, since it follows from the kind.
QDRESULT QDTextValueHotspotBody::CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option)
{
    if (QDRESULT status = CheckCopySource(source, GetType()))
        return QDReport(status);
    return QDHotspotBody::CopyRTObject(source, option);
}

// The text is the return value, so failures leave as exceptions: QDERR_CONVERSION when this is not
// a begin record, or the status of the failed read. SetValueText returns the same conversion error
// as a status instead.
QDString QDTextValueHotspotBody::GetValueText() const
{
    if (GetCDSignature() != SIG_CDV4HOTSPOTBEGIN)
        QDThrow(QDERR_CONVERSION);
    std::string data;
    QDThrowIfError(ReadData(&data));
    return DataText(data);
}

// A null text is refused, but an empty one that is not null goes on to WriteData with its own
// length. Both checks come before the write, so a refused call leaves the old value in place.
QDRESULT QDTextValueHotspotBody::SetValueText(const QDString& text)
{
    if (text.IsNull())
        return QDReport(QDERR_NULL_POINTER);
    if (GetCDSignature() != SIG_CDV4HOTSPOTBEGIN)
        return QDReport(QDERR_CONVERSION);
    return QDReport(WriteData(text.GetBuf(), text.GetBufLength(), true, 0, ThrowsReadFailure));
}

QDTextPopupBody::QDTextPopupBody(WORD signature)
    : QDTextValueHotspotBody(signature, kPopupType, kTextPopupFlags, QDRTTYPE_TEXT_POPUP)
{
}

QDTextPopupBody::QDTextPopupBody(WORD signature, WORD pool, DWORD offset, DWORD length)
    : QDTextValueHotspotBody(signature, pool, offset, length, QDRTTYPE_TEXT_POPUP)
{
}

// A constructor has no status to return, so a failed setter becomes an exception. In a new
// expression the language then destroys the finished base part and frees the memory, and no handle
// ever sees the half-made body.
QDTextPopupBody::QDTextPopupBody(const QDString& popupText)
    : QDTextValueHotspotBody(SIG_CDV4HOTSPOTBEGIN, kPopupType, kTextPopupFlags, QDRTTYPE_TEXT_POPUP)
{
    if (QDRESULT status = SetPopupText(popupText))
        QDThrow(status);
}

QDURLLinkBody::QDURLLinkBody(WORD signature)
    : QDTextValueHotspotBody(signature, kLinkType, kURLLinkFlags, QDRTTYPE_URL_LINK)
{
}

QDURLLinkBody::QDURLLinkBody(WORD signature, WORD pool, DWORD offset, DWORD length)
    : QDTextValueHotspotBody(signature, pool, offset, length, QDRTTYPE_URL_LINK)
{
}

QDURLLinkBody::QDURLLinkBody(const QDString& url)
    : QDTextValueHotspotBody(SIG_CDV4HOTSPOTBEGIN, kLinkType, kURLLinkFlags, QDRTTYPE_URL_LINK)
{
    if (QDRESULT status = SetURL(url))
        QDThrow(status);
}

/* ---- formula pop-ups ---- */

QDFormulaPopupBody::QDFormulaPopupBody(WORD signature) : QDHotspotBody(signature, kPopupType, kFormulaPopupFlags)
{
    SetRTType(QDRTTYPE_FORMULA_POPUP);
}

QDFormulaPopupBody::QDFormulaPopupBody(WORD signature, WORD pool, DWORD offset, DWORD length)
    : QDHotspotBody(signature, pool, offset, length)
{
    SetRTType(QDRTTYPE_FORMULA_POPUP);
}

QDFormulaPopupBody::QDFormulaPopupBody(const QDFormula& formula)
    : QDHotspotBody(SIG_CDV4HOTSPOTBEGIN, kPopupType, kFormulaPopupFlags)
{
    SetRTType(QDRTTYPE_FORMULA_POPUP);
    // SetFormula refuses a formula without code, so this constructor throws for one. The signature
    // check inside it passes because the base was just given the begin signature.
    if (QDRESULT status = SetFormula(formula))
        QDThrow(status);
}

QDRESULT QDFormulaPopupBody::Close()
{
    return QDHotspotBody::Close();
}

QDRESULT QDFormulaPopupBody::CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option)
{
    if (QDRESULT status = CheckCopySource(source, QDRTTYPE_FORMULA_POPUP))
        return QDReport(status);
    return QDHotspotBody::CopyRTObject(source, option);
}

// Callers have two ways of failure to handle: a null pointer, a wrong signature or a refused
// SetCode comes back as a status, while a failed read is thrown. The caller's formula is not
// touched until the code has been read.
QDRESULT QDFormulaPopupBody::GetFormula(QDFormula* formula) const
{
    if (!formula)
        return QDReport(QDERR_NULL_POINTER);
    if (GetCDSignature() != SIG_CDV4HOTSPOTBEGIN)
        return QDReport(QDERR_CONVERSION);
    std::string code;
    QDThrowIfError(ReadData(&code));
    // The full size of the data is passed on, with no cut at a zero byte as in DataText, because
    // compiled code is binary and a zero byte in it does not mark its end.
    return QDReport(formula->SetCode(code.data(), (DWORD)code.size(), 0));
}

QDRESULT QDFormulaPopupBody::SetFormula(const QDFormula& formula)
{
    // A formula object without compiled code counts the same as a null one: the record holds only
    // code, so there would be nothing to store.
    if (formula.IsNull() || formula.GetCodeLength() == 0)
        return QDReport(QDERR_NULL_POINTER);
    if (GetCDSignature() != SIG_CDV4HOTSPOTBEGIN)
        return QDReport(QDERR_CONVERSION);
    return QDReport(WriteData(formula.GetCode(), formula.GetCodeLength(), false, 0, true));
}

/* ---- link hotspots ---- */

QDLinkHotspotBody::QDLinkHotspotBody(WORD signature) : QDHotspotBody(signature, kLinkType, kLinkHotspotFlags)
{
    SetRTType(QDRTTYPE_LINK_HOTSPOT);
}

QDLinkHotspotBody::QDLinkHotspotBody(WORD signature, WORD pool, DWORD offset, DWORD length)
    : QDHotspotBody(signature, pool, offset, length)
{
    SetRTType(QDRTTYPE_LINK_HOTSPOT);
}

QDLinkHotspotBody::QDLinkHotspotBody(const QDDatabaseLink& link)
    : QDHotspotBody(SIG_CDV4HOTSPOTBEGIN, kLinkType, kLinkHotspotFlags)
{
    SetRTType(QDRTTYPE_LINK_HOTSPOT);
    // The description goes into the begin record as well as staying in the link, the same pairing
    // that SetLinkRecord keeps up when the link is replaced later.
    const QDString description = link.GetDescription();
    if (!description.IsNull())
        if (QDRESULT status = SetLinkDescription(description))
            QDThrow(status);
    TextRecord = QDStylizedText(QDString(""));
    // The hotspot gets a link of its own through Copy(), so its later changes, such as
    // ConvertLinks or ResetLinkIDs, work on that copy and not on the caller's link.
    QDDatabaseLink copy;
    if (QDRESULT status = copy.Copy(link))
        QDThrow(status);
    Link = copy;
}

// Assigning empty handles lets go of the link first and the text record second, before the base
// destructor runs and whatever order the members are declared in. Close uses the same order.
QDLinkHotspotBody::~QDLinkHotspotBody()
{
    Link = QDDatabaseLink();
    TextRecord = QDStylizedText();
}

QDRESULT QDLinkHotspotBody::Close()
{
    // Once Closed is set, a further call touches nothing and answers with a warning. Otherwise the
    // two members are let go before the base closes the rest.
    if (Closed)
        return QDWARN_NOT_OPEN;
    Link = QDDatabaseLink();
    TextRecord = QDStylizedText();
    return QDHotspotBody::Close();
}

// The handle is stored as it is, without Copy(), and the index values are then written into the
// body it refers to. The range 1 to 4000000000 marks that body as a top container. The static_cast
// checks nothing, so the body of a stylized text has to be a base container.
QDRESULT QDLinkHotspotBody::SetTextRecord(QDStylizedText* text)
{
    if (!text || text->IsNull())
        return QDReport(QDERR_NULL_POINTER);
    TextRecord = *text;
    QDRTObjectBody* body = TextRecord.GetRTObjectBody();
    body->SetIndexValue(kTopIndex);
    static_cast<QDRTBaseContainerBody*>(body)->SetEndIndexValue(kTopEndIndex);
    return SetDirty(1);
}

QDStylizedText QDLinkHotspotBody::ReleaseTextRecord()
{
    // The local handle keeps the text alive while the member is emptied. Without a text record the
    // caller gets a null handle and the hotspot is not marked as changed.
    QDStylizedText text = TextRecord;
    TextRecord = QDStylizedText();
    if (!text.IsNull()) {
        // It takes the index values of the place it goes to.
        text.GetRTObjectBody()->SetIndexValue(QDRT_UNSET_INDEX_VALUE);
        static_cast<QDRTBaseContainerBody*>(text.GetRTObjectBody())->SetEndIndexValue(QDRT_UNSET_INDEX_VALUE);
        (void)SetDirty(1);  // marking a change only sets flags up the tree: it cannot fail
    }
    return text;
}

// Only a null pointer is refused; a null link behind a valid pointer empties the member and ends
// the call early. The link is taken over without Copy(), so a caller who wants to keep a separate
// one goes through SetLink.
QDRESULT QDLinkHotspotBody::SetLinkRecord(QDDatabaseLink* link)
{
    if (!link)
        return QDReport(QDERR_NULL_POINTER);
    Link = *link;
    if (QDRESULT status = SetDirty(1))
        return QDReport(status);
    if (Link.IsNull())
        return 0;
    // The begin record repeats the description of the link it holds.
    return QDReport(SetLinkDescription(Link.GetDescription()));
}

QDRESULT QDLinkHotspotBody::SetLinkDescription(const QDString& description)
{
    // Null and empty descriptions are treated alike: n is 0 and WriteData gets "" instead of a
    // null buffer.
    const DWORD n = description.IsNull() ? 0 : description.GetBufLength();
    return QDReport(WriteData(n ? description.GetBuf() : "", n, true, kUnusedFlag, false));
}

// The copy is finished before the member changes, so a failed copy leaves the old link in place. A
// null link skips the copying, and the still empty handle then clears the member through
// SetLinkRecord.
QDRESULT QDLinkHotspotBody::SetLink(const QDDatabaseLink& link)
{
    QDDatabaseLink copy;
    if (!link.IsNull())
        if (QDRESULT status = copy.Copy(link))
            return QDReport(status);
    return SetLinkRecord(&copy);
}

QDRESULT QDLinkHotspotBody::GetLink(QDDatabaseLink* link) const
{
    if (!link)
        return QDReport(QDERR_NULL_POINTER);
    // Having no link is a warning, not an error, and the caller's handle is emptied so that it
    // cannot keep an older link.
    if (Link.IsNull()) {
        *link = QDDatabaseLink();
        return QDWARN_NOT_FOUND;
    }
    // The caller receives a separate copy, so editing it does not alter the hotspot; SetLink has
    // to bring changes back. Copying into a local first leaves *link as it was when the copy
    // fails.
    QDDatabaseLink copy;
    if (QDRESULT status = copy.Copy(Link))
        return QDReport(status);
    *link = copy;
    return 0;
}

int QDLinkHotspotBody::IsIsland() const
{
    // One reference for each child and one more are allowed. With 3 children a RefCount of 4 still
    // passes, while 5 does not.
    return !Closed && RefCount <= GetChildCount() + 1;
}

// The link sits in a member and not among the contents, so it is converted here by name before the
// base takes its turn. A failure in the link returns at once, and the base part is then not
// converted.
QDRESULT QDLinkHotspotBody::ConvertLinks(const QDRichText& source, const QDRichText& target)
{
    if (!Link.IsNull())
        if (QDRESULT status = Link.GetRTObjectBody()->ConvertLinks(source, target))
            return status;
    return QDHotspotBody::ConvertLinks(source, target);
}

QDRESULT QDLinkHotspotBody::ResetLinkIDs(DWORD first, LONG delta)
{
    if (!Link.IsNull())
        if (QDRESULT status = Link.GetRTObjectBody()->ResetLinkIDs(first, delta))
            return status;
    return QDHotspotBody::ResetLinkIDs(first, delta);
}

DWORD QDLinkHotspotBody::GetSize() const
{
    return QDHotspotBody::GetSize();
}

QDRESULT QDLinkHotspotBody::Update(DWORD offset, QDRichTextBody* item, DWORD* next)
{
    return QDHotspotBody::Update(offset, item, next);
}

// The order is fixed: the leads of the base, then the text record, then the link, with null
// members left out. The pointers are borrowed from the member handles and hold only as long as
// those keep their bodies.
void QDLinkHotspotBody::GetMemberRecords(std::vector<const QDRTObjectBody*>* leads,
                                         const QDRTObjectBody** trail) const
{
    QDHotspotBody::GetMemberRecords(leads, trail);
    if (!TextRecord.IsNull())
        leads->push_back(TextRecord.GetRTObjectBody());
    if (!Link.IsNull())
        leads->push_back(Link.GetRTObjectBody());
}

void QDLinkHotspotBody::KeepMemberRecords()
{
    QDHotspotBody::KeepMemberRecords();
}

QDRESULT QDLinkHotspotBody::CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option)
{
    if (QDRESULT status = CheckCopySource(source, QDRTTYPE_LINK_HOTSPOT))
        return QDReport(status);
    // The cast checks nothing itself; it relies on CheckCopySource having accepted the source as a
    // link hotspot just before.
    auto* from = static_cast<QDLinkHotspotBody*>(source);
    // The target's own members go first, so that it ends up with exactly the source's.
    QDDatabaseLink link;
    // Both copies are made in locals before either member is assigned, so a failure in one leaves
    // the target with its old link and text record. A member that is null in the source leaves its
    // local empty and so clears the target's.
    if (!from->Link.IsNull())
        if (QDRESULT status = link.Copy(from->Link))
            return QDReport(status);
    QDStylizedText text;
    if (!from->TextRecord.IsNull())
        if (QDRESULT status = text.Copy(from->TextRecord))
            return QDReport(status);
    Link = link;
    TextRecord = text;
    if (!TextRecord.IsNull()) {
        // The copied text is a top container in its new hotspot too, so it gets the same range as
        // in SetTextRecord.
        TextRecord.GetRTObjectBody()->SetIndexValue(kTopIndex);
        static_cast<QDRTBaseContainerBody*>(TextRecord.GetRTObjectBody())->SetEndIndexValue(kTopEndIndex);
    }
    return QDHotspotBody::CopyRTObject(source, option);
}

/* ---- handles ---- */

QDHotspot::QDHotspot(const QDRTObject& object)
{
    // The kind is checked before the handle takes the object. The call is explicit because a base
    // constructor would not reach this class's ValidateRTType: virtual calls made during
    // construction stop at the class being built.
    CheckKind(object, QDRTTYPE_HOTSPOT);
    QDRTObject::operator=(object);
}

QDHotspot& QDHotspot::operator=(const QDRTObject& other)
{
    QDRTObject::operator=(other);
    return *this;
}

void QDHotspot::ValidateRTType(const QDRTObject& object) const
{
    CheckKind(object, QDRTTYPE_HOTSPOT);
}

void QDHotspot::ValidateRTType(const QDRTObjectBody* body) const
{
    CheckKind(body, QDRTTYPE_HOTSPOT);
}

void QDHotspot::CheckKind(const QDRTObject& object, QDRTTYPE type)
{
    QDRTCheckKind(object, type);
}

void QDHotspot::CheckKind(const QDRTObjectBody* body, QDRTTYPE type)
{
    QDRTCheckKind(body, type);
}

// The macro is a whole function body: it returns on both paths and brings its own semicolon, so it
// suits only functions that return QDRESULT. Commas in the forwarded call do no harm, since they
// stand inside that call's parentheses.
#define QDHOTSPOT_FORWARD(call)                                                                              \
    if (IsNull())                                                                                            \
        return QDReport(QDERR_NO_BODY);                                                                      \
    return GetHotspotBody()->call;

QDRESULT QDHotspot::Append(const QDString& text, int newParagraphs) { QDHOTSPOT_FORWARD(Append(text, newParagraphs)) }
QDRESULT QDHotspot::Append(const QDRichText& richText) { QDHOTSPOT_FORWARD(Append(richText)) }
QDRESULT QDHotspot::Append(const QDRTObject& object, QDRTObject* copy) { QDHOTSPOT_FORWARD(Append(object, copy)) }
QDRESULT QDHotspot::GetRichText(QDRichText* result) const { QDHOTSPOT_FORWARD(GetRichText(result)) }
QDRESULT QDHotspot::GetRichText(const QDRTObject& object, QDRichText* richText) const
{
    QDHOTSPOT_FORWARD(GetRichText(object, richText))
}
QDRESULT QDHotspot::GetRichText(const QDRTCursor& cursor, QDRTTYPE type, QDRichText* richText) const
{
    QDHOTSPOT_FORWARD(GetRichText(cursor, type, richText))
}
QDRESULT QDHotspot::GetRichText(const QDRTCursor& cursor, unsigned long count, QDRichText* richText) const
{
    QDHOTSPOT_FORWARD(GetRichText(cursor, count, richText))
}
QDRESULT QDHotspot::GetRichText(const QDRTCursor& start, const QDRTCursor& end, QDRichText* richText) const
{
    QDHOTSPOT_FORWARD(GetRichText(start, end, richText))
}
QDRESULT QDHotspot::SetValue(const QDString& text, int newParagraphs) { QDHOTSPOT_FORWARD(SetValue(text, newParagraphs)) }
QDRESULT QDHotspot::SetValue(const QDGraphic& graphic) { QDHOTSPOT_FORWARD(SetValue(graphic)) }

#undef QDHOTSPOT_FORWARD

// The border state is the return value, leaving no room for a status, so a null handle throws.
// SetShowBorder throws for it as well, unlike the forwarders above, which return QDERR_NO_BODY.
int QDHotspot::GetShowBorder() const
{
    if (IsNull())
        QDThrow(QDERR_NO_BODY);
    return GetHotspotBody()->GetShowBorder();
}

QDRESULT QDHotspot::SetShowBorder(int show)
{
    if (IsNull())
        QDThrow(QDERR_NO_BODY);
    return GetHotspotBody()->SetShowBorder(show);
}

void QDHotspot::Take(QDHotspotBody* body)
{
    // The cast makes the pointer a QDRTObjectBody*, which selects the assignment that takes a
    // body.
    QDRTObject::operator=(static_cast<QDRTObjectBody*>(body));
}

void QDHotspot::TakeWithText(QDHotspotBody* body, const QDString& text, bool urlFont)
{
    // The handle takes the body first, so that it already has an owner if a later step throws. The
    // raw pointer is still used below, which works because the handle keeps the body alive.
    Take(body);
    QDStylizedText run(text);
    // The font is set on the run before it is appended. Only the URL link constructor with a text
    // asks for it; the other kinds keep the run's own font.
    if (urlFont) {
        QDFontStyle style(QDFONTID_DEFAULT, static_cast<const QDFontTable*>(nullptr));
        QDThrowIfError(style.SetAttributes(5));
        QDThrowIfError(run.SetFontStyle(style));
    }
    QDThrowIfError(body->AppendChild(&run));
}

void QDHotspot::TakeWithGraphic(QDHotspotBody* body, const QDGraphic& graphic)
{
    Take(body);
    // The graphic argument is const and stays the caller's, so a copy of it becomes the child.
    QDGraphic copy;
    QDThrowIfError(copy.Copy(graphic));
    QDThrowIfError(body->AppendChild(&copy));
}

namespace {

// Constructors that add a text or a graphic call this before they allocate a body, so without a
// session nothing has been built. Those for a bare pop-up or URL link do not call it.
void RequireSession()
{
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
}

}  // namespace

QDTextPopup::QDTextPopup(const QDString& popupText) { Take(new QDTextPopupBody(popupText)); }

QDTextPopup::QDTextPopup(const QDString& popupText, const QDString& text)
{
    RequireSession();
    TakeWithText(new QDTextPopupBody(popupText), text);
}

QDTextPopup::QDTextPopup(const QDString& popupText, const QDGraphic& graphic)
{
    RequireSession();
    TakeWithGraphic(new QDTextPopupBody(popupText), graphic);
}

QDString QDTextPopup::GetPopupText() const
{
    if (IsNull())
        QDThrow(QDERR_NO_BODY);
    // The downcast is unchecked and rests on the handle holding nothing but a text pop-up body.
    // The other typed handles below rely on the same rule for their own kinds.
    return static_cast<QDTextPopupBody*>(GetRTObjectBody())->GetPopupText();
}

QDRESULT QDTextPopup::SetPopupText(const QDString& popupText)
{
    if (IsNull())
        return QDReport(QDERR_NO_BODY);
    return static_cast<QDTextPopupBody*>(GetRTObjectBody())->SetPopupText(popupText);
}

QDURLLink::QDURLLink(const QDString& url) { Take(new QDURLLinkBody(url)); }

QDURLLink::QDURLLink(const QDString& url, const QDString& text)
{
    RequireSession();
    TakeWithText(new QDURLLinkBody(url), text, true);
}

QDURLLink::QDURLLink(const QDString& url, const QDGraphic& graphic)
{
    RequireSession();
    TakeWithGraphic(new QDURLLinkBody(url), graphic);
}

QDString QDURLLink::GetURL() const
{
    if (IsNull())
        QDThrow(QDERR_NO_BODY);
    return static_cast<QDURLLinkBody*>(GetRTObjectBody())->GetURL();
}

QDRESULT QDURLLink::SetURL(const QDString& url)
{
    if (IsNull())
        return QDReport(QDERR_NO_BODY);
    return static_cast<QDURLLinkBody*>(GetRTObjectBody())->SetURL(url);
}

namespace {

/* A formula pop-up needs compiled code to hold. */
const QDFormula& WithCode(const QDFormula& formula)
{
    // Testing here gives handle users QDERR_NO_BODY before any body exists; SetFormula on the body
    // would report QDERR_NULL_POINTER for the same formula. The returned reference is the argument
    // itself, so it lives no longer than the caller's formula.
    if (formula.IsNull() || formula.GetCodeLength() == 0)
        QDThrow(QDERR_NO_BODY);
    return formula;
}

}  // namespace

QDFormulaPopup::QDFormulaPopup(const QDFormula& formula)
{
    const QDFormula& held = WithCode(formula);
    Take(new QDFormulaPopupBody(held));
}

QDFormulaPopup::QDFormulaPopup(const QDFormula& formula, const QDString& text)
{
    // The session test comes first, so with no session even a null formula gives
    // QDERR_NOT_INITIALIZED and not QDERR_NO_BODY.
    RequireSession();
    const QDFormula& held = WithCode(formula);
    TakeWithText(new QDFormulaPopupBody(held), text);
}

QDFormulaPopup::QDFormulaPopup(const QDFormula& formula, const QDGraphic& graphic)
{
    RequireSession();
    const QDFormula& held = WithCode(formula);
    TakeWithGraphic(new QDFormulaPopupBody(held), graphic);
}

QDRESULT QDFormulaPopup::GetFormula(QDFormula* formula) const
{
    if (IsNull())
        return QDReport(QDERR_NO_BODY);
    return static_cast<QDFormulaPopupBody*>(GetRTObjectBody())->GetFormula(formula);
}

QDRESULT QDFormulaPopup::SetFormula(const QDFormula& formula)
{
    if (IsNull())
        return QDReport(QDERR_NO_BODY);
    return static_cast<QDFormulaPopupBody*>(GetRTObjectBody())->SetFormula(formula);
}

namespace {

// All three link hotspot constructors pass through here, so even the one without contents needs a
// session. The argument itself is returned; the copy is made later, in the body's constructor.
const QDDatabaseLink& UsableLink(const QDDatabaseLink& link)
{
    RequireSession();
    if (link.IsNull())
        QDThrow(QDERR_NO_BODY);
    return link;
}

}  // namespace

QDLinkHotspot::QDLinkHotspot(const QDDatabaseLink& link)
{
    const QDDatabaseLink& around = UsableLink(link);
    Take(new QDLinkHotspotBody(around));
}

QDLinkHotspot::QDLinkHotspot(const QDDatabaseLink& link, const QDString& text)
{
    const QDDatabaseLink& around = UsableLink(link);
    TakeWithText(new QDLinkHotspotBody(around), text);
}

QDLinkHotspot::QDLinkHotspot(const QDDatabaseLink& link, const QDGraphic& graphic)
{
    const QDDatabaseLink& around = UsableLink(link);
    TakeWithGraphic(new QDLinkHotspotBody(around), graphic);
}

QDRESULT QDLinkHotspot::GetLink(QDDatabaseLink* link) const
{
    if (IsNull())
        return QDReport(QDERR_NO_BODY);
    return static_cast<QDLinkHotspotBody*>(GetRTObjectBody())->GetLink(link);
}

// Unlike the other setters, this one accepts a null handle and builds a new hotspot around the
// link, with the run "link hotspot" as its contents. On that path the body's constructor can
// throw, while a failed AppendChild comes back as a status and leaves the handle holding the new
// body.
QDRESULT QDLinkHotspot::SetLink(const QDDatabaseLink& link)
{
    if (!IsNull())
        return static_cast<QDLinkHotspotBody*>(GetRTObjectBody())->SetLink(link);
    auto* body = new QDLinkHotspotBody(link);
    Take(body);
    QDStylizedText run(QDString("link hotspot"));
    return QDReport(body->AppendChild(&run));
}
