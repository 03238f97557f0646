/*
 * qdpabref.cpp: paragraph references, hide-when records, paragraph separators and paragraph
 * styles. The definitions themselves are qdpabdef.cpp's. Its rule: fixed parts are converted
 * through their stored forms, the compiled formula behind a hide-when record is copied byte for
 * byte, and a style copies its records into objects of its own.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "qdpabref.h"
#include "qdparstl.h"
#include "qdrtcont.h"
#include "qdrtcrsr.h"
#include "pcmem.h"

namespace {

constexpr WORD SIG_PARAGRAPH_BYTE = 0x81;

void RequireLibrary()
{
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
}

// The size of the fixed part in its stored form. The compiled formula starts at this offset, and a
// record's Length is this size plus the number of code bytes.
DWORD FixedLength() { return ODSLength(ODS_CDPABHIDE); }

constexpr WORD SIG_REFERENCE_BYTE = 0x83;
constexpr WORD SIG_FORMULAREF_BYTE = 0xBC;
/* Where the ids stand: the reference's only id, and in a formula reference the source id first,
 * then the definition's. */
constexpr DWORD kFirstID = 2;
constexpr DWORD kSecondID = 4;

/* Containers whose children a walk in document order visits; runs hold only their colour record. */
bool IsEntered(const QDRTObjectBody* body)
{
    return body->IsType(QDRTTYPE_BASE_CONTAINER) && !body->IsType(QDRTTYPE_STYLIZED_TEXT) &&
           !body->IsType(QDRTTYPE_COMPOSITE_DATA);
}

/* The object before `node` in document order (a container stands before its children), never
 * leaving `bound`; empty at the start of the bound. */
QDRTObject Before(const QDRTObject& node, const QDRTObjectBody* bound)
{
    // The status of the call is not looked at, because the handle tells enough: if it stays empty,
    // node is the first child of its container.
    QDRTObject sibling;
    node.GetRTObjectBody()->GetPreviousSibling(&sibling);
    if (sibling.IsNull()) {
        QDRTObject parent;
        node.GetRTObjectBody()->GetParentContainer(&parent);
        // With no earlier sibling the parent is next in the walk, unless it is the bound, which is
        // itself never returned. The node must lie inside the bound for the climb to end here.
        if (parent.GetRTObjectBody() == bound)
            return QDRTObject();
        return parent;
    }
    // An earlier sibling is entered from its end, as deep as it goes. For a container that holds A
    // and then B, the walk gives B, then A, and only then the container, when A has no earlier
    // sibling.
    for (;;) {
        QDRTObject last;
        if (IsEntered(sibling.GetRTObjectBody()))
            static_cast<QDRTBaseContainerBody*>(sibling.GetRTObjectBody())->GetLastChild(&last);
        if (last.IsNull())
            return sibling;
        sibling = last;
    }
}

/* The nearest object of `type` before `from` within `bound`. The containers that hold `from` are
 * not before it and never match. */
QDRTObject PreviousOfType(const QDRTObject& from, QDRTTYPE type, const QDRTObjectBody* bound)
{
    // The walk backwards climbs through the containers around `from`, such as its own cell and
    // table. They are gathered first so that the search below can tell them from objects that end
    // before `from`.
    std::vector<const QDRTObjectBody*> holders;
    for (QDRTObject up = from;;) {
        QDRTObject parent;
        up.GetRTObjectBody()->GetParentContainer(&parent);
        if (parent.IsNull())
            break;
        holders.push_back(parent.GetRTObjectBody());
        up = parent;
    }
    for (QDRTObject node = Before(from, bound); !node.IsNull(); node = Before(node, bound)) {
        const QDRTObjectBody* body = node.GetRTObjectBody();
        // Holders are matched by body address, so another object of the same type and content is
        // still found.
        if (body->IsType(type) && std::find(holders.begin(), holders.end(), body) == holders.end())
            return node;
    }
    return QDRTObject();
}

}  // namespace

/* ---- hide-when records ---- */

QDPABHide::QDPABHide(const QDRTObject& other) : QDRTObject()
{
    RequireLibrary();
    ValidateRTType(other);
    QDRTObject::operator=(other);
}

QDPABHide::QDPABHide(WORD pabID, const QDFormula& formula) : QDRTObject()
{
    RequireLibrary();
    DWORD n = formula.GetCodeLength();
    // This test comes before a body exists and before the length is narrowed to 16 bits, so code
    // that is too long throws and leaves nothing to undo.
    if (n > CDPABHIDE_MAX_FORMULA)
        QDThrow(QDERR_STRING_TOO_LONG);
    QDRTObjectBody* body = new QDRTObjectBody(SIG_CDPABHIDE);
    body->SetRTType(QDRTTYPE_PAB_HIDE);
    // The handle takes the body before the writes that may throw. Its base part is complete by
    // then, so it is destroyed in the ordinary way if this constructor fails, and the body is not
    // left without a holder.
    QDRTObject::operator=(body);
    QDThrowAllErrorsScope scope(0);
    CDPABHIDE fixed{};
    fixed.Signature = SIG_CDPABHIDE;
    // Length covers the fixed part and the code. It is also passed to both writes as the size of
    // the whole record, although each of them fills only its own part.
    fixed.Length = (WORD)(FixedLength() + n);
    fixed.PABID = pabID;
    if (QDRESULT status = body->WriteODS(ODS_CDPABHIDE, &fixed, 0, fixed.Length))
        QDThrow(status);
    if (n)
        if (QDRESULT status = body->Write(n, formula.GetCode(), FixedLength(), fixed.Length))
            QDThrow(status);
}

QDPABHide& QDPABHide::operator=(const QDPABHide& other)
{
    QDRTObject::operator=(other);
    return *this;
}

QDPABHide& QDPABHide::operator=(const QDRTObject& other)
{
    QDRTObject::operator=(other);
    return *this;
}

void QDPABHide::ValidateRTType(const QDRTObject& object) const
{
    // An empty handle passes, so an empty record may be wrapped or assigned; the type matters only
    // where there is a body.
    if (!object.IsNull() && !object.IsType(QDRTTYPE_PAB_HIDE))
        QDThrow(QDERR_CONVERSION);
}

void QDPABHide::ValidateRTType(const QDRTObjectBody* body) const
{
    if (body && !body->IsType(QDRTTYPE_PAB_HIDE))
        QDThrow(QDERR_CONVERSION);
}

WORD QDPABHide::GetPABID() const
{
    // There is no status to return here, so a missing body and a failed read are thrown. SetPABID
    // hands the same failures back as a status.
    if (IsNull())
        QDThrow(QDERR_NO_BODY);
    CDPABHIDE fixed{};
    QDThrowAllErrorsScope scope(0);
    if (QDRESULT status = GetRTObjectBody()->ReadODS(ODS_CDPABHIDE, &fixed, 0))
        QDThrow(status);
    return fixed.PABID;
}

QDRESULT QDPABHide::SetPABID(WORD pabID)
{
    if (IsNull())
        return QDReport(QDERR_NO_BODY);
    QDRTObjectBody* body = GetRTObjectBody();
    CDPABHIDE fixed{};
    if (QDRESULT status = body->ReadODS(ODS_CDPABHIDE, &fixed, 0))
        return status;
    // Setting the id that is already stored succeeds without writing to the body.
    if (fixed.PABID == pabID)
        return 0;
    fixed.PABID = pabID;
    // Length still holds the value just read, formula included. Only the fixed part is written,
    // but the record keeps its full size and with it the code behind.
    return body->WriteODS(ODS_CDPABHIDE, &fixed, 0, fixed.Length);
}

QDRESULT QDPABHide::SetHideIfFormula(const QDFormula& formula)
{
    if (IsNull())
        return QDReport(QDERR_NO_BODY);
    QDRTObjectBody* body = GetRTObjectBody();
    CDPABHIDE fixed{};
    // The old fixed part is read so that its PAB id and other fields go into the rebuilt record
    // unchanged; only Length gets a new value.
    if (QDRESULT status = body->ReadODS(ODS_CDPABHIDE, &fixed, 0))
        return status;
    DWORD n = formula.GetCodeLength();
    /* The length is 16 bits: longer code would wrap it and cut the record. */
    if (n > CDPABHIDE_MAX_FORMULA)
        return QDReport(QDERR_STRING_TOO_LONG);
    fixed.Length = (WORD)(FixedLength() + n);
    /* The record is rebuilt at its new size, so that nothing of a longer old formula stays. */
    std::vector<char> record(fixed.Length + (fixed.Length & 1u), 0);
    // The buffer is rounded up to an even size while Length is not: a Length of 45 gives 46 bytes,
    // the last one zero. PcOdsWrite gets the address of `out`, so the copy of the code counts from
    // record.data() instead of relying on that pointer.
    void* out = record.data();
    PcOdsWrite(&out, ODS_CDPABHIDE, &fixed, 1);
    if (n)
        std::memcpy(record.data() + FixedLength(), formula.GetCode(), n);
    body->SwitchToValueBlock((DWORD)record.size());
    return body->Write((DWORD)record.size(), record.data(), 0, (DWORD)record.size());
}

QDRESULT QDPABHide::GetHideIfFormula(QDFormula* formula) const
{
    if (!formula)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (IsNull())
        return QDReport(QDERR_NO_BODY);
    QDRTObjectBody* body = GetRTObjectBody();
    CDPABHIDE fixed{};
    if (QDRESULT status = body->ReadODS(ODS_CDPABHIDE, &fixed, 0))
        return status;
    // A Length that does not reach past the fixed part means no code. Without the comparison the
    // unsigned subtraction would wrap to a huge size. The buffer has at least one byte, so data()
    // points at real storage even for an empty formula.
    DWORD n = fixed.Length > FixedLength() ? fixed.Length - FixedLength() : 0;
    std::vector<char> code(n ? n : 1);
    if (n)
        if (QDRESULT status = body->Read(n, code.data(), FixedLength()))
            return status;
    return formula->SetCode(code.data(), n, 0);
}

int QDPABHide::operator==(const QDRTObject& other) const
{
    // The empty and foreign cases are settled first, because the code further down throws on them:
    // the constructor of `that` refuses another type, and GetPABID refuses a missing body.
    if (other.IsNull())
        return IsNull();
    if (!other.IsType(QDRTTYPE_PAB_HIDE) || IsNull())
        return 0;
    if (other.GetRTObjectBody() == GetRTObjectBody())
        return 1;
    QDPABHide that(other);
    if (GetPABID() != that.GetPABID())
        return 0;
    // Two formulas count as equal when their compiled code has the same length and their texts
    // compare equal. The code bytes themselves are not compared.
    QDFormula a, b;
    QDThrowAllErrorsScope scope(1);
    QDThrowIfError(GetHideIfFormula(&a));
    QDThrowIfError(that.GetHideIfFormula(&b));
    if (a.GetCodeLength() != b.GetCodeLength())
        return 0;
    return QDStringCompare(a.GetText(), b.GetText(), 0) == 0;
}

/* ---- paragraph separators ---- */

QDNewParagraph::QDNewParagraph(const QDRTObject& other) : QDRTObject()
{
    RequireLibrary();
    ValidateRTType(other);
    QDRTObject::operator=(other);
}

QDNewParagraph& QDNewParagraph::operator=(const QDNewParagraph& other)
{
    QDRTObject::operator=(other);
    return *this;
}

QDNewParagraph& QDNewParagraph::operator=(const QDRTObject& other)
{
    QDRTObject::operator=(other);
    return *this;
}

void QDNewParagraph::ValidateRTType(const QDRTObject& object) const
{
    if (!object.IsNull() && !object.IsType(QDRTTYPE_NEW_PARAGRAPH))
        QDThrow(QDERR_CONVERSION);
}

void QDNewParagraph::ValidateRTType(const QDRTObjectBody* body) const
{
    if (body && !body->IsType(QDRTTYPE_NEW_PARAGRAPH))
        QDThrow(QDERR_CONVERSION);
}

QDRESULT QDNewParagraph::SetDefaults()
{
    // An empty handle gets a new body, an existing body is written over. The record is nothing but
    // its header, the signature byte and the length 2.
    if (IsNull()) {
        QDRTObjectBody* body = new QDRTObjectBody(SIG_PARAGRAPH_BYTE);
        body->SetRTType(QDRTTYPE_NEW_PARAGRAPH);
        QDRTObject::operator=(body);
    }
    const BYTE record[2] = {(BYTE)SIG_PARAGRAPH_BYTE, 2};
    QDThrowAllErrorsScope scope(0);
    if (QDRESULT status = GetRTObjectBody()->Write(2, record, 0, 2))
        QDThrow(status);
    return 0;
}

/* ---- paragraph references ---- */

QDPABReference::QDPABReference(const QDRTObject& other) : QDRTObject()
{
    RequireLibrary();
    ValidateRTType(other);
    QDRTObject::operator=(other);
}

QDPABReference::QDPABReference(WORD pabID) : QDRTObject()
{
    RequireLibrary();
    QDThrowAllErrorsScope scope(0);
    // The handle is still empty, so WriteID takes its creating branch: it makes a body of the
    // plain type and writes a four-byte record.
    if (QDRESULT status = WriteID(ODS_CDPABREFERENCE, kFirstID, pabID))
        QDThrow(status);
}

QDPABReference& QDPABReference::operator=(const QDPABReference& other)
{
    QDRTObject::operator=(other);
    return *this;
}

QDPABReference& QDPABReference::operator=(const QDRTObject& other)
{
    QDRTObject::operator=(other);
    return *this;
}

void QDPABReference::ValidateRTType(const QDRTObject& object) const
{
    if (!object.IsNull() && !object.IsType(QDRTTYPE_PAB_REFERENCE))
        QDThrow(QDERR_CONVERSION);
}

void QDPABReference::ValidateRTType(const QDRTObjectBody* body) const
{
    if (body && !body->IsType(QDRTTYPE_PAB_REFERENCE))
        QDThrow(QDERR_CONVERSION);
}

QDRTObjectBody* QDPABReference::MadeBody(WORD signature, QDRTTYPE type)
{
    // The signature and type are used only when a body has to be made. An existing body comes back
    // as it is, even if it is of the other kind, so a caller that changes the kind must set the
    // type itself.
    if (IsNull()) {
        QDRTObjectBody* body = new QDRTObjectBody(signature);
        body->SetRTType(type);
        QDRTObject::operator=(body);
    }
    return GetRTObjectBody();
}

WORD QDPABReference::ReadID(WORD type, DWORD offset) const
{
    if (IsNull())
        QDThrow(QDERR_NO_BODY);
    /* Both fixed parts are the header and then words: read whole, then pick the one asked for. */
    BYTE fixed[sizeof(CDPABFORMULAREF)] = {};
    QDThrowAllErrorsScope scope(0);
    if (QDRESULT status = GetRTObjectBody()->ReadODS(type, fixed, 0))
        QDThrow(status);
    WORD id = 0;
    // The id is copied out of the byte buffer with memcpy, which does not depend on alignment. The
    // offset has to suit the record type: kSecondID lies inside a formula reference only, as a
    // plain one ends after four bytes.
    std::memcpy(&id, fixed + offset, sizeof id);
    return id;
}

QDRESULT QDPABReference::WriteID(WORD type, DWORD offset, WORD value)
{
    const bool formula = type == ODS_CDPABFORMULAREF;
    if (IsNull()) {
        QDRTObjectBody* body = formula ? MadeBody(SIG_FORMULAREF_BYTE, QDRTTYPE_PAB_FORMULA_REFERENCE)
                                       : MadeBody(SIG_REFERENCE_BYTE, QDRTTYPE_PAB_REFERENCE);
        if (formula) {
            // Only one id is known at this point, so a new formula reference gets it in both
            // fields. A caller that wants two different ids writes the other one afterwards. The
            // size 6 is the two-byte header and two ids of two bytes.
            CDPABFORMULAREF record{(BYTE)SIG_FORMULAREF_BYTE, 6, value, value};
            return QDReport(body->WriteODS(type, &record, 0, 6));
        }
        CDPABREFERENCE record{(BYTE)SIG_REFERENCE_BYTE, 4, value};
        return QDReport(body->WriteODS(type, &record, 0, 4));
    }
    QDRTObjectBody* body = GetRTObjectBody();
    BYTE fixed[sizeof(CDPABFORMULAREF)] = {};
    if (QDRESULT status = body->ReadODS(type, fixed, 0))
        return QDReport(status);
    // Only the two bytes at the offset change. Writing 9 at kSecondID into a record with source 3
    // and definition 7 leaves source 3 and definition 9. The second header byte is the stored
    // length, so the record is written back at the size it had.
    std::memcpy(fixed + offset, &value, sizeof value);
    return QDReport(body->WriteODS(type, fixed, 0, fixed[1]));
}

WORD QDPABReference::GetPABID() const { return ReadID(ODS_CDPABREFERENCE, kFirstID); }

QDRESULT QDPABReference::SetPABID(WORD pabID) { return WriteID(ODS_CDPABREFERENCE, kFirstID, pabID); }

QDRESULT QDPABReference::ResetPABIDs(WORD pabID, WORD sourcePABID)
{
    // When both ids are the same, one id says everything and the plain form is enough.
    if (pabID == sourcePABID)
        return SetPABID(pabID);
    QDRTObjectBody* body = MadeBody(SIG_FORMULAREF_BYTE, QDRTTYPE_PAB_FORMULA_REFERENCE);
    // MadeBody does not touch the type of a body that was there before, so it is set here. The
    // write then replaces the four-byte record, signature included, with the six-byte one.
    body->SetRTType(QDRTTYPE_PAB_FORMULA_REFERENCE);
    CDPABFORMULAREF record{(BYTE)SIG_FORMULAREF_BYTE, 6, sourcePABID, pabID};
    return QDReport(body->WriteODS(ODS_CDPABFORMULAREF, &record, 0, 6));
}

int QDPABReference::IsRemovable() const
{
    // The answer is 1 when the reference can be taken out, so that its paragraph joins the one
    // before, and 0 when something stands in the way. A reference without a body or outside any
    // container has no neighbours to consider and is removable.
    if (IsNull())
        return 1;
    QDRTObjectBody* body = GetRTObjectBody();
    QDRTObject top;
    QDRESULT status = body->GetTopParentContainer(&top, 0);
    if (status == QDWARN_NOT_FOUND)
        return 1;
    if (status)
        QDThrow(status);
    const QDRTObjectBody* bound = top.GetRTObjectBody();
    QDRTObject self(body);
    /* In a hotspot no previous reference is sought, so a table before the reference there decides
     * nothing: only the cell and separator tests apply. */
    QDRTObject previous;
    if (!top.IsType(QDRTTYPE_HOTSPOT)) {
        previous = PreviousOfType(self, QDRTTYPE_PAB_REFERENCE, bound);
        // The first paragraph reference in the container has none before it whose paragraph could
        // be joined, so it must stay.
        if (previous.IsNull())
            return 0;
    }
    QDRTObject cell;
    status = body->FindContainer(QDRTTYPE_TABLE_CELL, &cell);
    // Not standing in a table cell is an ordinary case and not a failure; only other statuses are
    // thrown.
    if (status && status != QDWARN_NOT_FOUND)
        QDThrow(status);
    if (status == 0) {
        // The first reference in a cell must stay. The test above does not catch it, because the
        // walk may well have found an earlier reference in a cell before this one or in front of
        // the table.
        QDRTObject first;
        status = cell.GetRTBaseContainerBody()->FindFirst(QDRTTYPE_PAB_REFERENCE, first);
        if (status && status != QDWARN_NOT_FOUND)
            QDThrow(status);
        if (status == 0 && first == *this)
            return 0;
    }
    // In the order reference, table, this one, the table separates the two paragraphs. A table
    // that holds this reference is never returned by PreviousOfType, so only one that ends before
    // it counts here.
    QDRTObject table = PreviousOfType(self, QDRTTYPE_TABLE, bound);
    if (!table.IsNull() && !previous.IsNull() && previous.IsLeftOf(table))
        return 0;
    /* A previous reference inside a table this one is not in (the last cell's, for the paragraph
     * right behind the table): joining would pull the paragraph into that cell. */
    if (!previous.IsNull()) {
        QDRTObject around, own;
        if (previous.GetRTObjectBody()->FindContainer(QDRTTYPE_TABLE, &around) == 0 &&
            (body->FindContainer(QDRTTYPE_TABLE, &own) != 0 || own != around))
            return 0;
    }
    // A separator has to stand before this reference and behind the nearest table. In a hotspot,
    // the order separator, table, reference gives 0, while table, separator, reference gives 1.
    QDRTObject separator = PreviousOfType(self, QDRTTYPE_NEW_PARAGRAPH, bound);
    if (separator.IsNull())
        return 0;
    if (!table.IsNull() && separator.IsLeftOf(table))
        return 0;
    return 1;
}

/* ---- formula references ---- */

QDPABFormulaReference::QDPABFormulaReference(const QDRTObject& other) : QDPABReference()
{
    RequireLibrary();
    ValidateRTType(other);
    QDRTObject::operator=(other);
}

QDPABFormulaReference::QDPABFormulaReference(WORD pabID, WORD sourcePABID) : QDPABReference()
{
    RequireLibrary();
    QDRTObjectBody* body = MadeBody(SIG_FORMULAREF_BYTE, QDRTTYPE_PAB_FORMULA_REFERENCE);
    // The stored order is the reverse of the parameters: the source id comes first, the
    // definition's id second.
    CDPABFORMULAREF record{(BYTE)SIG_FORMULAREF_BYTE, 6, sourcePABID, pabID};
    QDThrowAllErrorsScope scope(0);
    if (QDRESULT status = body->WriteODS(ODS_CDPABFORMULAREF, &record, 0, 6))
        QDThrow(status);
}

QDPABFormulaReference& QDPABFormulaReference::operator=(const QDPABFormulaReference& other)
{
    QDRTObject::operator=(other);
    return *this;
}

QDPABFormulaReference& QDPABFormulaReference::operator=(const QDRTObject& other)
{
    QDRTObject::operator=(other);
    return *this;
}

void QDPABFormulaReference::ValidateRTType(const QDRTObject& object) const
{
    if (!object.IsNull() && !object.IsType(QDRTTYPE_PAB_FORMULA_REFERENCE))
        QDThrow(QDERR_CONVERSION);
}

void QDPABFormulaReference::ValidateRTType(const QDRTObjectBody* body) const
{
    if (body && !body->IsType(QDRTTYPE_PAB_FORMULA_REFERENCE))
        QDThrow(QDERR_CONVERSION);
}

WORD QDPABFormulaReference::GetPABID() const { return ReadID(ODS_CDPABFORMULAREF, kSecondID); }

WORD QDPABFormulaReference::GetSourcePABID() const { return ReadID(ODS_CDPABFORMULAREF, kFirstID); }

QDRESULT QDPABFormulaReference::SetPABID(WORD pabID) { return WriteID(ODS_CDPABFORMULAREF, kSecondID, pabID); }

QDRESULT QDPABFormulaReference::SetSourcePABID(WORD sourcePABID)
{
    return WriteID(ODS_CDPABFORMULAREF, kFirstID, sourcePABID);
}

QDRESULT QDPABFormulaReference::ResetPABIDs(WORD pabID, WORD sourcePABID)
{
    // On an empty handle the two steps build on each other. With pabID 7 and sourcePABID 3, the
    // first call makes a record that holds 7 twice, and the second puts 3 into the source field.
    // If the first one fails, the source id is not touched.
    if (pabID != sourcePABID) {
        if (QDRESULT status = SetPABID(pabID))
            return status;
        return SetSourcePABID(sourcePABID);
    }
    // Equal ids turn the reference into a plain one. The body object stays the same and only its
    // type and record change, so whoever else holds it sees the change too.
    QDRTObjectBody* body = MadeBody(SIG_REFERENCE_BYTE, QDRTTYPE_PAB_REFERENCE);
    body->SetRTType(QDRTTYPE_PAB_REFERENCE);
    /* The record becomes the four-byte plain reference: nothing of the longer one stays behind. */
    body->SwitchToValueBlock(4);
    CDPABREFERENCE record{(BYTE)SIG_REFERENCE_BYTE, 4, pabID};
    return QDReport(body->WriteODS(ODS_CDPABREFERENCE, &record, 0, 4));
}

/* ---- paragraph style bodies ---- */

QDParagraphStyleBody::QDParagraphStyleBody(QDPABDefinition* definition, QDPABHide* hide)
{
    // A style needs a definition, whereas the hide-when record is optional and may be given as
    // null or as an empty handle.
    if (!definition || definition->IsNull())
        QDThrow(QDERR_INVALID_PARAMETER);
    Definition = *definition;
    const bool hidden = hide && !hide->IsNull();
    if (hidden)
        Hide = *hide;
    /* The flag is written into the shared definition: the caller's object sees it too. */
    Definition.SetHideIfFormulaFlag(hidden ? 1 : 0);
}

QDParagraphStyleBody::QDParagraphStyleBody(WORD pabID, QDUNITS units)
{
    // No hide-when record is made here, so Hide stays empty.
    Definition = QDPABDefinition(new QDPABDefinitionBody(pabID, units, PABFLAG_HIDE_UNLINK));
}

QDParagraphStyleBody::QDParagraphStyleBody(const CDPABDEFINITION& record, const QDFormula& hideFormula,
                                           QDUNITS units)
{
    Definition = QDPABDefinition(record, units);
    // The record may come in with its hide flag set. Without a formula there is no hide-when
    // record to back it, so the flag is cleared; with one, the new record takes the definition's
    // id and the flag is set.
    if (hideFormula.IsNull()) {
        Definition.SetHideIfFormulaFlag(0);
        return;
    }
    Hide = QDPABHide(Definition.GetPABID(), hideFormula);
    Definition.SetHideIfFormulaFlag(1);
}

QDParagraphStyleBody::~QDParagraphStyleBody() { QDParagraphStyleBody::Close(); }

QDRESULT QDParagraphStyleBody::Close()
{
    // Only this style's hold on the records is given up. Closing again merely empties empty
    // handles, which matters because the destructor of a named style closes this part before the
    // destructor here does so again.
    Definition = QDPABDefinition();
    Hide = QDPABHide();
    return 0;
}

QDRESULT QDParagraphStyleBody::CheckFree() const
{
    QDRTObject parent;
    // Status 0 means that a container was found. Copy gives the style new record objects, which
    // would leave those in the rich text as they were, so it is refused while either record stands
    // in a container.
    if (!Definition.IsNull() && Definition.GetRTObjectBody()->GetParentContainer(&parent) == 0)
        return QDReport(QDERR_RICH_TEXT_OBJECT_ALREADY);
    if (!Hide.IsNull() && Hide.GetRTObjectBody()->GetParentContainer(&parent) == 0)
        return QDReport(QDERR_RICH_TEXT_OBJECT_ALREADY);
    return 0;
}

QDRESULT QDParagraphStyleBody::Copy(QDParagraphStyleBody* source)
{
    if (!source || source == this)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (QDRESULT status = CheckFree())
        return status;
    /* Copies go into new objects, so that nothing is shared with the source, nor with whatever
     * shared this style's former records. */
    QDPABDefinition definition;
    // The copy is made in a local handle, so a failure here leaves the style with its old
    // definition.
    if (QDRESULT status = definition.Copy(source->Definition))
        return QDReport(status);
    Definition = definition;
    if (source->Hide.IsNull()) {
        Hide = QDPABHide();
        return 0;
    }
    QDPABHide hide;
    QDRESULT status = hide.Copy(source->Hide);
    if (status == 0)
        Hide = hide;
    return QDReport(status);
}

QDRESULT QDParagraphStyleBody::GetPABDefinition(QDPABDefinition* out) const
{
    if (!out)
        return QDReport(QDERR_INVALID_PARAMETER);
    *out = Definition;
    return 0;
}

QDRESULT QDParagraphStyleBody::GetPABHide(QDPABHide* out) const
{
    if (!out)
        return QDReport(QDERR_INVALID_PARAMETER);
    *out = Hide;
    // The caller's handle is set in either case. With the warning it receives an empty record, so
    // an old value cannot be mistaken for the answer.
    return Hide.IsNull() ? QDWARN_NOT_FOUND : 0;
}

QDRESULT QDParagraphStyleBody::GetPABStyleName(QDPABStyleName* out) const
{
    if (!out)
        return QDReport(QDERR_INVALID_PARAMETER);
    *out = QDPABStyleName();
    // A plain style carries no name. QDNamedStyleBody has its own version, which hands out its
    // style-name record.
    return QDWARN_NOT_FOUND;
}

QDRESULT QDParagraphStyleBody::GetHideIfFormula(QDFormula* out) const
{
    if (!out)
        return QDReport(QDERR_INVALID_PARAMETER);
    *out = QDFormula();
    if (Hide.IsNull())
        return QDWARN_NOT_FOUND;
    return Hide.GetHideIfFormula(out);
}

QDRESULT QDParagraphStyleBody::SetHideIfFormula(const QDFormula& formula)
{
    // The flag in the definition and the record in Hide go together: flag 1 with a record, flag 0
    // without. A null formula therefore removes both, and SetDefaults does the same.
    if (formula.IsNull()) {
        Definition.SetHideIfFormulaFlag(0);
        Hide = QDPABHide();
        return 0;
    }
    if (!Hide.IsNull()) {
        Definition.SetHideIfFormulaFlag(1);
        return Hide.SetHideIfFormula(formula);
    }
    /* The record first: a formula it cannot carry leaves the style without record and flag. */
    try {
        Hide = QDPABHide(Definition.GetPABID(), formula);
    } catch (QDRESULT status) {
        return QDReport(status);
    }
    Definition.SetHideIfFormulaFlag(1);
    return 0;
}

QDRESULT QDParagraphStyleBody::SetPABID(WORD pabID)
{
    if (QDRESULT status = Definition.SetPABID(pabID))
        return status;
    // The hide-when record carries the id of its definition, so both are renumbered together.
    if (!Hide.IsNull())
        return Hide.SetPABID(pabID);
    return 0;
}

QDRESULT QDParagraphStyleBody::SetDefaults()
{
    if (QDRESULT status = Definition.SetDefaults())
        return status;
    /* The defaults hide nothing: the flag goes with the record. */
    Definition.SetHideIfFormulaFlag(0);
    Hide = QDPABHide();
    return 0;
}

int QDParagraphStyleBody::IsEqual(const QDPABDefinition& definition, const QDPABHide& hide) const
{
    if (Definition.IsNull() || definition.IsNull())
        return Definition.IsNull() && definition.IsNull();
    /* PAB ids never make a style differ: a renumbered copy is compared where the ids differ. */
    if (Definition.GetPABID() != definition.GetPABID()) {
        // The renumbering is done on a copy, so that comparing does not change the style. With id
        // 5 here and 9 there, the copy gets 9 and any difference that remains is a real one.
        QDPABDefinition copy;
        if (QDRESULT status = copy.Copy(Definition))
            QDThrow(status);
        if (QDRESULT status = copy.SetPABID(definition.GetPABID()))
            QDThrow(status);
        if (!(copy == definition))
            return 0;
    } else if (!(Definition == definition)) {
        return 0;
    }
    // Two styles without hide-when records are equal at this point, and a record on one side only
    // makes them differ.
    if (hide.IsNull() || Hide.IsNull())
        return hide.IsNull() && Hide.IsNull();
    if (Hide.GetPABID() != hide.GetPABID()) {
        QDPABHide copy;
        if (QDRESULT status = copy.Copy(Hide))
            QDThrow(status);
        if (QDRESULT status = copy.SetPABID(hide.GetPABID()))
            QDThrow(status);
        return copy == hide;
    }
    return Hide == hide;
}

int QDParagraphStyleBody::operator==(QDParagraphStyleBody* other) const
{
    // A named style never equals a plain one; two named ones are compared by QDNamedStyleBody.
    if (!other || other->IsNamed())
        return 0;
    return IsEqual(other->Definition, other->Hide);
}

/* ---- the paragraph style handle ---- */

QDParagraphStyleBody* QDParagraphStyle::CopyBodyFor(const QDParagraphStyleBody* source)
{
    // The new body must be of the source's kind, as a plain body has no place for a style name.
    // Its first contents do not last, because the callers run Copy on it straight away.
    if (source->IsNamed())
        return new QDNamedStyleBody(QDString("nonsense"));
    return new QDParagraphStyleBody(0, QDUNITS_INCHES);
}

QDParagraphStyle::QDParagraphStyle(const QDParagraphStyle& other) : QDHandle<QDParagraphStyleBody>(nullptr)
{
    QDParagraphStyleBody* source = other.body();
    // Copying an empty style gives an empty style. Otherwise the new handle gets a body of its
    // own, and later changes to one style do not show in the other.
    if (!source)
        return;
    QDSmartPtr::operator=(CopyBodyFor(source));
    QDThrowAllErrorsScope scope(0);
    if (QDRESULT status = body()->Copy(source))
        QDThrow(status);
}

QDParagraphStyle::QDParagraphStyle(const CDPABDEFINITION& record, const QDFormula& hideFormula, QDUNITS units)
    : QDHandle<QDParagraphStyleBody>(new QDParagraphStyleBody(record, hideFormula, units))
{
}

QDParagraphStyle::QDParagraphStyle(const CDPABDEFINITION& record, QDUNITS units)
    : QDHandle<QDParagraphStyleBody>(new QDParagraphStyleBody(record, QDFormula(), units))
{
}

QDParagraphStyle& QDParagraphStyle::operator=(const QDParagraphStyle& other)
{
    // Two handles on one body are already equal. They must also be kept away from Copy, which
    // refuses a source that is the target itself.
    if (this == &other || body() == other.body())
        return *this;
    if (!other.body()) {
        DeleteBody();
        return *this;
    }
    QDThrowAllErrorsScope scope(0);
    // Copy fills the body this handle already has and makes one only if there is none. Other
    // handles on that body therefore see the new formatting.
    if (QDRESULT status = Copy(other))
        QDThrow(status);
    return *this;
}

QDParagraphStyle& QDParagraphStyle::operator=(QDParagraphStyleBody* newBody)
{
    QDSmartPtr::operator=(newBody);
    return *this;
}

QDParagraphStyleBody* QDParagraphStyle::MadeBody()
{
    if (!body())
        QDSmartPtr::operator=(new QDParagraphStyleBody(0, QDUNITS_DEFAULT));
    return body();
}

QDRESULT QDParagraphStyle::Copy(const QDParagraphStyle& other)
{
    QDParagraphStyleBody* source = other.body();
    if (!source)
        return QDReport(QDERR_NO_BODY);
    if (!body())
        QDSmartPtr::operator=(CopyBodyFor(source));
    return body()->Copy(source);
}

QDRESULT QDParagraphStyle::SetDefaults()
{
    if (!body()) {
        // A newly made body already stands at its starting values, so SetDefaults is run only on
        // one that existed before.
        MadeBody();
        return 0;
    }
    return body()->SetDefaults();
}

int QDParagraphStyle::operator==(const QDParagraphStyle& other) const
{
    QDParagraphStyleBody* mine = body();
    QDParagraphStyleBody* theirs = other.body();
    if (!mine || !theirs)
        return !mine && !theirs;
    if (mine == theirs)
        return 1;
    // Named and plain styles never match. After this test one check of `mine` is enough to know
    // the kind of both, which is what makes the two casts below valid.
    if (mine->IsNamed() != theirs->IsNamed())
        return 0;
    if (!mine->IsNamed())
        return *mine == theirs;
    return *static_cast<QDNamedStyleBody*>(mine) == static_cast<QDNamedStyleBody*>(theirs);
}

/* ---- starting a new paragraph ---- */

