/*
 * qdpabdef.cpp: paragraph definition records. The body keeps no decoded copy of its record: every
 * getter converts the whole record from its stored form and every setter writes it back, so the
 * record in the tree is the only truth; the body itself keeps the PAB id, the remembered
 * indentation amount and the two unit settings.
 */
#include <cmath>
#include <cstdlib>

#include "qdpabdef.h"
#include "qdinter.h"
#include "qdrtcont.h"
#include "pcmem.h"

namespace {

// In twips: 360 of the 1440 that make an inch, so a first indent or outdent moves the first line
// by a quarter inch.
constexpr WORD kDefaultIndentation = 360;

// Two bits per tab in one 32-bit word, so there is room for sixteen tabs. Tab 3 sits at bits 6 and
// 7. A later tab reads as kind 0, and the test also keeps the shift below the width of the word.
DWORD KindBits(DWORD types, int tab) { return tab < 16 ? (types >> (2 * tab)) & 3u : 0; }

// Returns a changed copy, which lets callers go on reading the old word while they build the new
// one. The slot is cleared before the kind goes in: kind 3 for tab 2 sets 0x30 and leaves the
// other tabs alone. Slots from 16 on are ignored.
DWORD WithKind(DWORD types, int tab, DWORD kind)
{
    if (tab >= 16)
        return types;
    return (types & ~(3u << (2 * tab))) | ((kind & 3u) << (2 * tab));
}

}  // namespace

/* ---- construction ---- */

QDPABDefinitionBody::QDPABDefinitionBody(WORD signature)
    : QDRTObjectBody(signature), PABID(0), IndentationAmount(kDefaultIndentation), Units(QDUNITS_INCHES),
      TabUnits(QDUNITS_INCHES)
{
    SetRTType(QDRTTYPE_PAB_DEFINITION);
    try {
        QDThrowIfError(SetDefaults(TRUE));
    } catch (QDRESULT) {
        /* A new body that cannot take its defaults is left to fail on first use. */
    }
}

QDPABDefinitionBody::QDPABDefinitionBody(WORD pabID, QDUNITS units, WORD flags)
    : QDRTObjectBody(SIG_CDPABDEFINITION), PABID(pabID), IndentationAmount(kDefaultIndentation),
      Units(QDUNITS_INCHES), TabUnits(QDUNITS_INCHES)
{
    SetRTType(QDRTTYPE_PAB_DEFINITION);
    QDThrowAllErrorsScope scope(1);
    QDThrowIfError(SetDefaults(TRUE));
    // The caller's units must come after SetDefaults, which sets both units back to the
    // international default.
    QDThrowIfError(SetUnits(units));
    QDThrowIfError(SetTabUnits(units));
    // Nonzero flags have to carry the unlink bit, since they are stored below exactly as given,
    // without passing through UpdateV4Flags.
    QDAssert(flags == 0 || (flags & PABFLAG_HIDE_UNLINK), "flags & PABFLAG_HIDE_UNLINK", __FILE__, __LINE__);
    // SetDefaults has already written a complete record, so id and flags are replaced in it and
    // the default margins stay.
    CDPABDEFINITION record = Record();
    record.PABID = pabID;
    record.Flags = flags;
    QDThrowIfError(WriteRecord(record));
}

QDPABDefinitionBody::QDPABDefinitionBody(WORD signature, WORD pool, DWORD offset, DWORD length)
    : QDRTObjectBody(signature, pool, offset, length), PABID(0), IndentationAmount(kDefaultIndentation),
      Units(QDUNITS_INCHES), TabUnits(QDUNITS_INCHES)
{
    SetRTType(QDRTTYPE_PAB_DEFINITION);
    QDThrowAllErrorsScope scope(1);
    /* Units are no part of the record: a record just read is not changed by taking them. */
    Units = TabUnits = Resolve(QDUNITS_DEFAULT);
    // Record() throws when the stored form cannot be read, so construction fails rather than
    // leaving a body with a made-up id.
    CDPABDEFINITION record = Record();
    PABID = record.PABID;
    /* The stored first line tells the amount it stands from the left margin; a record without
     * indentation keeps the amount a new definition starts with, for a later indent. */
    if (record.FirstLineMargin != record.LeftMargin)
        IndentationAmount = (WORD)std::abs((int)record.FirstLineMargin - (int)record.LeftMargin);
}

QDPABDefinitionBody::QDPABDefinitionBody(const CDPABDEFINITION& record, QDUNITS units)
    : QDRTObjectBody(SIG_CDPABDEFINITION), PABID(record.PABID),
      IndentationAmount((WORD)std::abs((int)record.FirstLineMargin - (int)record.LeftMargin)), Units(QDUNITS_INCHES),
      TabUnits(QDUNITS_INCHES)
{
    SetRTType(QDRTTYPE_PAB_DEFINITION);
    QDThrowAllErrorsScope scope(1);
    QDThrowIfError(SetUnits(units));
    QDThrowIfError(SetTabUnits(units));
    if (QDRESULT status = WriteODS(ODS_CDPABDEFINITION, &record, 0, record.Length))
        QDThrow(status);
}

QDPABDefinitionBody::~QDPABDefinitionBody()
{
    if (!IsClosed())
        Close();
}

/* ---- the record ---- */

QDRESULT QDPABDefinitionBody::ReadRecord(CDPABDEFINITION* out) const
{
    // A closed body is answered with a status. Callers depend on that: Record() turns it into a
    // throw, while the status-returning setters pass it to QDReport.
    if (IsClosed())
        return QDERR_ALREADY_CLOSED;
    QDThrowAllErrorsScope scope(0);
    return ReadODS(ODS_CDPABDEFINITION, out, 0);
}

// The throwing form of ReadRecord, for getters whose return value has no place for a status.
CDPABDEFINITION QDPABDefinitionBody::Record() const
{
    CDPABDEFINITION record{};
    if (QDRESULT status = ReadRecord(&record))
        QDThrow(status);
    return record;
}

// Writes the record as given. Setters that should also bring old flags up to date go through
// WriteNormalised instead.
QDRESULT QDPABDefinitionBody::WriteRecord(const CDPABDEFINITION& record)
{
    return WriteODS(ODS_CDPABDEFINITION, &record, 0, record.Length);
}

QDRESULT QDPABDefinitionBody::WriteNormalised(CDPABDEFINITION& record)
{
    // The same word is input and output here. That works because the input is passed by value, so
    // it keeps the old flags while the result is written.
    UpdateV4Flags(record.Flags, &record.Flags);
    return WriteRecord(record);
}

QDRESULT QDPABDefinitionBody::GetCDPABDefinition(CDPABDEFINITION* out) const
{
    if (!out)
        return QDReport(QDERR_INVALID_PARAMETER);
    return QDReport(ReadRecord(out));
}

QDUNITS QDPABDefinitionBody::Resolve(QDUNITS units)
{
    // A concrete unit passes through. The default is looked up at the moment of the call, so a
    // later change of the international setting does not alter a body that already holds its unit.
    if (units != QDUNITS_DEFAULT)
        return units;
    return QDInternational().GetUseMetricMeasurements() ? QDUNITS_CENTIMETERS : QDUNITS_INCHES;
}

namespace {

/* Units are no part of the record, yet a change of them is a change of the body. */
[[nodiscard]] QDRESULT ChangeUnits(QDPABDefinitionBody* body, QDUNITS* held, QDUNITS units)
{
    // Setting the unit already held leaves the body's dirty state alone. The callers resolve the
    // default first, so two concrete units are compared here.
    if (units == *held)
        return 0;
    *held = units;
    return QDReport(body->SetDirty(TRUE));
}

}  // namespace

QDRESULT QDPABDefinitionBody::SetUnits(QDUNITS units) { return ChangeUnits(this, &Units, Resolve(units)); }

QDRESULT QDPABDefinitionBody::SetTabUnits(QDUNITS units) { return ChangeUnits(this, &TabUnits, Resolve(units)); }

// Resets units, remembered indentation and the whole record. With newPABID false, or without a
// parent container to ask, the body keeps its present id.
QDRESULT QDPABDefinitionBody::SetDefaults(int newPABID)
{
    if (QDRESULT status = SetUnits(QDUNITS_DEFAULT))
        return status;
    if (QDRESULT status = SetTabUnits(QDUNITS_DEFAULT))
        return status;
    WORD id = PABID;
    QDRTObject parent;
    if (newPABID && GetParentContainer(&parent) == 0 && parent.IsType(QDRTTYPE_CONTAINER)) {
        /* Every id of the item is taken: refused before the body changes, rather than handing
         * out an id that another definition already has. */
        id = static_cast<QDRTContainerBody*>(parent.GetRTObjectBody())->GetNewPABID();
        if (id == 0)
            return QDReport(QDERR_OUT_OF_RANGE);
    }
    PABID = id;
    IndentationAmount = kDefaultIndentation;
    // Starting from zeroes clears whatever is not set below, such as alignment, spacing, right
    // margin and the tab count.
    CDPABDEFINITION record{};
    record.Signature = SIG_CDPABDEFINITION;
    record.Length = (WORD)ODSLength(ODS_CDPABDEFINITION);
    record.PABID = id;
    record.LeftMargin = 1440;
    // Equal to the left margin, which is how a record says that it has no first line indentation.
    // IndentationAmount still holds 360 for the first time one is asked for.
    record.FirstLineMargin = 1440;
    // TabCount stays 0, so this position is not found by FindTab or returned by GetNthTab, and the
    // first AddTab overwrites it.
    record.TabPositions[0] = 720;
    // With this bit set from the start, the preview flags stand on their own and are not derived
    // from the reading and editing flags.
    record.Flags = PABFLAG_HIDE_UNLINK;
    return QDReport(WriteRecord(record));
}

// Stores one word exactly as given and throws on failure. Unlike SetWord it does not normalise the
// flags; otherwise a caller that sets the flags word could get back other bits than it passed.
void QDPABDefinitionBody::SetRawWord(WORD CDPABDEFINITION::*field, WORD value)
{
    if (IsClosed())
        QDThrow(QDERR_ALREADY_CLOSED);
    CDPABDEFINITION record = Record();
    if (record.*field == value)
        return;
    record.*field = value;
    if (QDRESULT status = WriteRecord(record))
        QDThrow(status);
}

void QDPABDefinitionBody::SetCDPABDefinitionFlags(WORD flags) { SetRawWord(&CDPABDEFINITION::Flags, flags); }

void QDPABDefinitionBody::SetCDPABDefinitionFlags2(WORD flags2) { SetRawWord(&CDPABDEFINITION::Flags2, flags2); }

QDRESULT QDPABDefinitionBody::SetPABID(WORD id)
{
    // The held id is enough for this test, because it must match the id in the record; the
    // assertion below checks that whenever the record is read.
    if (id == PABID)
        return 0;
    CDPABDEFINITION record{};
    if (QDRESULT status = ReadRecord(&record))
        return QDReport(status);
    QDAssert(record.PABID == PABID, "pabdef.PABID == StoredPABID", __FILE__, __LINE__);
    PABID = id;
    record.PABID = id;
    return QDReport(WriteRecord(record));
}

/* ---- flags ---- */

void QDPABDefinitionBody::UpdateV4Flags(WORD flags, WORD* out) const
{
    // The unlink bit tells how the preview bits are to be read. When it is set they are already
    // explicit, and the flags are taken over unchanged.
    if (flags & PABFLAG_HIDE_UNLINK) {
        *out = flags;
        return;
    }
    // Without the unlink bit, hiding when reading or editing also means hiding in the matching
    // preview. That meaning is written out as bits before the unlink bit goes in, so the paragraph
    // behaves as before. For example, reading alone becomes reading, reading preview and unlink.
    WORD result = *out;
    if (flags & PABFLAG_HIDE_WHEN_READING)
        result |= PABFLAG_HIDE_WHEN_READING_PREVIEW;
    if (flags & PABFLAG_HIDE_WHEN_EDITING)
        result |= PABFLAG_HIDE_WHEN_EDITING_PREVIEW;
    *out = (WORD)(result | PABFLAG_HIDE_UNLINK);
}

// Other getters call this with bit 0 just for its checks: it throws on a closed body and asserts
// the signature, and the result is then 0.
int QDPABDefinitionBody::GetFlag(WORD bit) const
{
    if (IsClosed())
        QDThrow(QDERR_ALREADY_CLOSED);
    QDAssert(GetCDSignature() == SIG_CDPABDEFINITION, "GetCDSignature() == SIG_CD_PABDEFINITION", __FILE__,
             __LINE__);
    return (Record().Flags & bit) ? 1 : 0;
}

void QDPABDefinitionBody::SetFlag(WORD bit, int on)
{
    if (IsClosed())
        QDThrow(QDERR_ALREADY_CLOSED);
    QDAssert(GetCDSignature() == SIG_CDPABDEFINITION, "GetCDSignature() == SIG_CD_PABDEFINITION", __FILE__,
             __LINE__);
    CDPABDEFINITION record = Record();
    // Must come before the comparison. Take an old record with only the reading flag: switching
    // the reading preview off would find that bit already clear and do nothing. Once normalised,
    // the implied bit is there and can be cleared.
    UpdateV4Flags(record.Flags, &record.Flags);
    // When nothing differs, the normalised flags are dropped as well, and the stored record keeps
    // its older form.
    if (((record.Flags & bit) != 0) == (on != 0))
        return;
    record.Flags = on ? (WORD)(record.Flags | bit) : (WORD)(record.Flags & ~bit);
    if (QDRESULT status = WriteRecord(record))
        QDThrow(status);
}

// Hiding when reading counts as hiding when printing too, so this can return 1 although the
// printing bit is clear.
int QDPABDefinitionBody::GetHideWhenPrinting() const
{
    // The left side of the comma is there for the closed and signature checks; the value comes
    // from the second operand.
    WORD flags = (GetFlag(0), Record().Flags);
    return (flags & (PABFLAG_HIDE_WHEN_PRINTING | PABFLAG_HIDE_WHEN_READING)) ? 1 : 0;
}

int QDPABDefinitionBody::GetHideWhenReadingPreview() const
{
    WORD flags = (GetFlag(0), Record().Flags);
    // Without the unlink bit the preview follows the plain reading flag, the same rule that
    // UpdateV4Flags writes out when a setter next stores the record.
    WORD bit = (flags & PABFLAG_HIDE_UNLINK) ? PABFLAG_HIDE_WHEN_READING_PREVIEW : PABFLAG_HIDE_WHEN_READING;
    return (flags & bit) ? 1 : 0;
}

int QDPABDefinitionBody::GetHideWhenEditingPreview() const
{
    WORD flags = (GetFlag(0), Record().Flags);
    // As for the reading preview: the editing flag answers for its preview until the record
    // carries the unlink bit.
    WORD bit = (flags & PABFLAG_HIDE_UNLINK) ? PABFLAG_HIDE_WHEN_EDITING_PREVIEW : PABFLAG_HIDE_WHEN_EDITING;
    return (flags & bit) ? 1 : 0;
}

int QDPABDefinitionBody::GetHideFromBrowsers() const
{
    GetFlag(0);
    return (Record().Flags2 & PABFLAG2_HIDE_FROM_BROWSERS) ? 1 : 0;
}

void QDPABDefinitionBody::SetHideFromBrowsers(int on)
{
    GetFlag(0);
    CDPABDEFINITION record = Record();
    // The browser bit lives in Flags2, yet a write from here also brings the older Flags word into
    // its explicit form.
    UpdateV4Flags(record.Flags, &record.Flags);
    if (((record.Flags2 & PABFLAG2_HIDE_FROM_BROWSERS) != 0) == (on != 0))
        return;
    record.Flags2 = on ? (WORD)(record.Flags2 | PABFLAG2_HIDE_FROM_BROWSERS)
                       : (WORD)(record.Flags2 & ~PABFLAG2_HIDE_FROM_BROWSERS);
    if (QDRESULT status = WriteRecord(record))
        QDThrow(status);
}

QDLISTSTYLE QDPABDefinitionBody::GetListStyle() const
{
    // Should a record carry both bits, bullet wins. SetListStyle uses the same order to decide
    // whether anything changes.
    WORD flags = Record().Flags;
    if (flags & PABFLAG_BULLET)
        return QDLISTSTYLE_BULLET;
    if (flags & PABFLAG_NUMBERED)
        return QDLISTSTYLE_NUMBERED;
    return QDLISTSTYLE_NONE;
}

QDRESULT QDPABDefinitionBody::SetListStyle(QDLISTSTYLE style)
{
    if (IsClosed())
        return QDReport(QDERR_ALREADY_CLOSED);
    QDAssert(GetCDSignature() == SIG_CDPABDEFINITION, "GetCDSignature() == SIG_CD_PABDEFINITION", __FILE__,
             __LINE__);
    CDPABDEFINITION record{};
    if (QDRESULT status = ReadRecord(&record))
        return QDReport(status);
    QDLISTSTYLE now = (record.Flags & PABFLAG_BULLET)     ? QDLISTSTYLE_BULLET
                      : (record.Flags & PABFLAG_NUMBERED) ? QDLISTSTYLE_NUMBERED
                                                          : QDLISTSTYLE_NONE;
    if (now == style)
        return 0;
    // Both bits are cleared before one is set, so a switch from bullet to numbered cannot leave
    // both on. QDLISTSTYLE_NONE matches neither branch and leaves them clear.
    record.Flags &= (WORD) ~(PABFLAG_BULLET | PABFLAG_NUMBERED);
    if (style == QDLISTSTYLE_BULLET)
        record.Flags |= PABFLAG_BULLET;
    else if (style == QDLISTSTYLE_NUMBERED)
        record.Flags |= PABFLAG_NUMBERED;
    return QDReport(WriteNormalised(record));
}

// The common path for a one-word change that reports a status: read, compare, write. An equal
// value returns before the write, and a real change also normalises the flags, in contrast to
// SetRawWord.
QDRESULT QDPABDefinitionBody::SetWord(WORD CDPABDEFINITION::*field, WORD value, bool checkSignature)
{
    if (IsClosed())
        return QDReport(QDERR_ALREADY_CLOSED);
    if (checkSignature)
        QDAssert(GetCDSignature() == SIG_CDPABDEFINITION, "GetCDSignature() == SIG_CD_PABDEFINITION", __FILE__,
                 __LINE__);
    CDPABDEFINITION record{};
    if (QDRESULT status = ReadRecord(&record))
        return QDReport(status);
    if (record.*field == value)
        return 0;
    record.*field = value;
    return QDReport(WriteNormalised(record));
}

/* ---- units, margins and indentation ---- */

double QDPABDefinitionBody::ToTwips(double value, QDUNITS units)
{
    // Truncates toward zero to whole twips. In inches 1.25 gives 1800; in centimeters, which the
    // default branch handles, 1 gives 566 from 566.93.
    switch (units) {
    case QDUNITS_INCHES:
        return std::trunc(value * 1440.0);
    case QDUNITS_TWIPS:
        return std::trunc(value);
    default:
        return std::trunc(value * 1440.0 / 2.54);
    }
}

double QDPABDefinitionBody::FromTwips(double twips, QDUNITS units)
{
    // No rounding on the way back, so what was cut off by ToTwips shows: 1 cm is stored as 566
    // twips and reads back as about 0.998.
    switch (units) {
    case QDUNITS_INCHES:
        return twips / 1440.0;
    case QDUNITS_TWIPS:
        return twips;
    default:
        return twips * 2.54 / 1440.0;
    }
}

// The kind of indentation is not stored; it follows from where the first line stands against the
// left margin.
QDINDENTATION QDPABDefinitionBody::ComputeFirstLineIndentation(WORD left, WORD first) const
{
    if (first == left)
        return QDINDENTATION_NONE;
    return first < left ? QDINDENTATION_OUTDENT : QDINDENTATION_INDENT;
}

WORD QDPABDefinitionBody::ComputeFirstLineLeftMargin(WORD left, QDINDENTATION kind, WORD amount) const
{
    // With left 1440 and amount 360, an indent gives 1800 and an outdent 1080. An outdent larger
    // than the margin stops at 0 and an indent is cut to a WORD, so callers test both limits first
    // and refuse such a change.
    switch (kind) {
    case QDINDENTATION_INDENT:
        return (WORD)(left + amount);
    case QDINDENTATION_OUTDENT:
        return left < amount ? 0 : (WORD)(left - amount);
    default:
        return left;
    }
}

// Margins are converted with Units, tab positions with TabUnits; the two can differ on one body.
double QDPABDefinitionBody::GetLeftMargin() const { return FromTwips(Record().LeftMargin, Units); }
double QDPABDefinitionBody::GetRightMargin() const { return FromTwips(Record().RightMargin, Units); }
double QDPABDefinitionBody::GetFirstLineMargin() const { return FromTwips(Record().FirstLineMargin, Units); }

QDRESULT QDPABDefinitionBody::SetLeftMargin(const double& value)
{
    double twips = ToTwips(value, Units);
    // The sign is tested on the value itself, because truncation turns a small negative such as
    // -0.0005 inch into zero twips.
    if (value < 0 || twips > QDPAB_MAX_MARGIN)
        return QDReport(QDERR_INVALID_PARAMETER);
    CDPABDEFINITION record{};
    if (QDRESULT status = ReadRecord(&record))
        return QDReport(status);
    WORD left = (WORD)twips;
    if (record.LeftMargin == left)
        return 0;
    /* The first line keeps the kind and the distance it has in the record: the remembered amount
     * may belong to an indentation the record no longer has. */
    QDINDENTATION kind = ComputeFirstLineIndentation(record.LeftMargin, record.FirstLineMargin);
    DWORD distance = (DWORD)std::abs((int)record.FirstLineMargin - (int)record.LeftMargin);
    DWORD first = kind == QDINDENTATION_INDENT ? left + distance : kind == QDINDENTATION_OUTDENT ? left - distance : left;
    if ((kind == QDINDENTATION_OUTDENT && left < distance) || first > QDPAB_MAX_MARGIN)
        return QDReport(QDERR_RICH_TEXT_PARAGRAPH_MARGIN);
    record.LeftMargin = left;
    record.FirstLineMargin = (WORD)first;
    return QDReport(WriteNormalised(record));
}

QDRESULT QDPABDefinitionBody::SetRightMargin(const double& value)
{
    double twips = ToTwips(value, Units);
    if (value < 0 || twips > QDPAB_MAX_MARGIN)
        return QDReport(QDERR_INVALID_PARAMETER);
    return SetWord(&CDPABDEFINITION::RightMargin, (WORD)twips, false);
}

// Takes twips directly, whatever Units says. The first line is put on the left margin, so any
// indentation in the record ends, while IndentationAmount is kept for a later
// SetFirstLineIndentation.
QDRESULT QDPABDefinitionBody::SetMargins(DWORD left, DWORD right)
{
    if (right > QDPAB_MAX_MARGIN || left > QDPAB_MAX_MARGIN)
        return QDReport(QDERR_INVALID_PARAMETER);
    CDPABDEFINITION record{};
    if (QDRESULT status = ReadRecord(&record))
        return QDReport(status);
    if (record.LeftMargin == left && record.FirstLineMargin == left && record.RightMargin == right)
        return 0;
    record.LeftMargin = (WORD)left;
    record.FirstLineMargin = (WORD)left;
    record.RightMargin = (WORD)right;
    return QDReport(WriteNormalised(record));
}

QDINDENTATION QDPABDefinitionBody::GetFirstLineIndentation() const
{
    CDPABDEFINITION record = Record();
    return ComputeFirstLineIndentation(record.LeftMargin, record.FirstLineMargin);
}

double QDPABDefinitionBody::GetFirstLineIndentationValue() const
{
    // The record decides whether there is an indentation, the remembered amount gives its size.
    // The result is positive for an outdent too; GetFirstLineIndentation tells the direction.
    if (GetFirstLineIndentation() == QDINDENTATION_NONE)
        return 0.0;
    return FromTwips(IndentationAmount, Units);
}

QDRESULT QDPABDefinitionBody::SetFirstLineIndentation(QDINDENTATION kind)
{
    CDPABDEFINITION record{};
    if (QDRESULT status = ReadRecord(&record))
        return QDReport(status);
    if (kind == ComputeFirstLineIndentation(record.LeftMargin, record.FirstLineMargin))
        return 0;
    // Refused here, before ComputeFirstLineLeftMargin would clamp or cut the result. With left 200
    // and amount 360, an outdent fails and the record stays as it was.
    if ((kind == QDINDENTATION_OUTDENT && record.LeftMargin < IndentationAmount) ||
        (kind == QDINDENTATION_INDENT && (DWORD)record.LeftMargin + IndentationAmount > QDPAB_MAX_MARGIN))
        return QDReport(QDERR_RICH_TEXT_PARAGRAPH_MARGIN);
    record.FirstLineMargin = ComputeFirstLineLeftMargin(record.LeftMargin, kind, IndentationAmount);
    return QDReport(WriteNormalised(record));
}

QDRESULT QDPABDefinitionBody::SetFirstLineIndentationValue(const double& value)
{
    double twips = ToTwips(value, Units);
    if (value < 0 || twips > QDPAB_MAX_MARGIN)
        return QDReport(QDERR_INVALID_PARAMETER);
    WORD amount = (WORD)twips;
    if (amount == IndentationAmount)
        return 0;
    CDPABDEFINITION record{};
    if (QDRESULT status = ReadRecord(&record))
        return QDReport(status);
    QDINDENTATION kind = ComputeFirstLineIndentation(record.LeftMargin, record.FirstLineMargin);
    if ((kind == QDINDENTATION_OUTDENT && record.LeftMargin < amount) ||
        (kind == QDINDENTATION_INDENT && (DWORD)record.LeftMargin + amount > QDPAB_MAX_MARGIN))
        return QDReport(QDERR_RICH_TEXT_PARAGRAPH_MARGIN);
    // Without an indentation this gives the left margin again, so the new amount is merely
    // remembered. A value of 0 on an indented paragraph puts the first line on the left margin,
    // after which the record counts as not indented.
    record.FirstLineMargin = ComputeFirstLineLeftMargin(record.LeftMargin, kind, amount);
    // Set after the checks, so a refused value leaves the old amount in force.
    IndentationAmount = amount;
    return QDReport(WriteNormalised(record));
}

/* ---- tab stops ---- */

int QDPABDefinitionBody::FindTab(const CDPABDEFINITION& record, double twips)
{
    // The count comes from the record and may exceed the array, so it is capped before it is used
    // as a bound.
    int count = record.TabCount > MAXTABS ? MAXTABS : record.TabCount;
    // Positions are matched by magnitude and within one twip, since the conversion to whole twips
    // can drop a fraction: a stored 720 is found by 719, 720 or 721. The first match is taken.
    for (int i = 0; i < count; ++i)
        if (std::fabs(std::fabs((double)record.TabPositions[i]) - twips) <= 1.0)
            return i;
    return -1;
}

QDRESULT QDPABDefinitionBody::AddTab(const double& position, QDTABALIGNMENT kind)
{
    double twips = ToTwips(position, TabUnits);
    /* A position past the signed field would read back negative. */
    if (position < 0 || twips > QDPAB_MAX_TAB)
        return QDReport(QDERR_INVALID_PARAMETER);
    CDPABDEFINITION record{};
    if (QDRESULT status = ReadRecord(&record))
        return QDReport(status);
    int count = record.TabCount > MAXTABS ? MAXTABS : record.TabCount;
    if (count >= MAXTABS)
        return QDReport(QDERR_TAB_ARRAY_ALREADY_FULL);
    // A tab within one twip of the new one counts as the same. It is left as it is, its kind
    // included, and the caller gets a warning.
    if (FindTab(record, twips) >= 0)
        return QDWARN_INPUT_TAB_STOP_ALREADY;
    // Without a tab further right, the new one goes at the end. Otherwise it goes before the first
    // larger position, which keeps an ascending list ascending.
    int at = count;
    for (int i = 0; i < count; ++i)
        if (record.TabPositions[i] > twips) {
            at = i;
            break;
        }
    DWORD types = record.TabTypes;
    // Runs downward so that each position is copied before it is overwritten. Adding 1440 to 720
    // and 2160 moves 2160 to slot 2 and leaves slot 1 free. Kinds are read from the record's
    // unchanged word; a tab moved from slot 15 to 16 has no bits there and reads as kind 0.
    for (int i = count; i > at; --i) {
        record.TabPositions[i] = record.TabPositions[i - 1];
        types = WithKind(types, i, KindBits(record.TabTypes, i - 1));
    }
    record.TabPositions[at] = (int16_t)twips;
    record.TabTypes = WithKind(types, at, kind);
    record.TabCount = (WORD)(count + 1);
    return QDReport(WriteNormalised(record));
}

QDRESULT QDPABDefinitionBody::RemoveTab(const double& position)
{
    double twips = ToTwips(position, TabUnits);
    CDPABDEFINITION record{};
    if (QDRESULT status = ReadRecord(&record))
        return QDReport(status);
    int at = FindTab(record, twips);
    if (at < 0)
        return QDWARN_NOT_FOUND;
    int count = record.TabCount > MAXTABS ? MAXTABS : record.TabCount;
    DWORD types = record.TabTypes;
    // Closes the gap from the left, positions and kinds together, so that each tab in the first
    // sixteen slots keeps its own kind.
    for (int i = at; i + 1 < count; ++i) {
        record.TabPositions[i] = record.TabPositions[i + 1];
        types = WithKind(types, i, KindBits(record.TabTypes, i + 1));
    }
    // The last slot is now a duplicate or the removed tab itself, so it is cleared. The count is
    // at least 1 here, because FindTab found something.
    record.TabPositions[count - 1] = 0;
    record.TabTypes = WithKind(types, count - 1, 0);
    record.TabCount = (WORD)(count - 1);
    if (QDRESULT status = WriteNormalised(record))
        return QDReport(status);
    return QDReport(SetDirty(TRUE));
}

QDRESULT QDPABDefinitionBody::RemoveAllTabs()
{
    if (IsClosed())
        return QDReport(QDERR_ALREADY_CLOSED);
    CDPABDEFINITION record{};
    if (QDRESULT status = ReadRecord(&record))
        return QDReport(status);
    if (record.TabCount == 0)
        return 0;
    // Bounded by the array as well as by the count, which is read from the record.
    for (int i = 0; i < record.TabCount && i < MAXTABS; ++i)
        record.TabPositions[i] = 0;
    record.TabCount = 0;
    record.TabTypes = 0;
    return QDReport(WriteNormalised(record));
}

// Replaces the existing tabs with evenly spaced ones of one kind, as many as fit the array and the
// range of a tab position.
QDRESULT QDPABDefinitionBody::SetTabInterval(const double& interval, QDTABALIGNMENT kind)
{
    CDPABDEFINITION record{};
    if (QDRESULT status = ReadRecord(&record))
        return QDReport(status);
    int count = 0;
    DWORD types = 0;
    for (; count < MAXTABS; ++count) {
        // Each position is computed from the interval, not from the tab before it, so truncation
        // does not add up: 1 cm gives 566, 1133 and 1700, where repeated adding would give 566,
        // 1132 and 1698.
        double twips = ToTwips(interval * (count + 1), TabUnits);
        if (twips < 0 || twips > QDPAB_MAX_TAB)
            break;
        record.TabPositions[count] = (int16_t)twips;
        types = WithKind(types, count, kind);
    }
    // Slots beyond this count can still hold earlier positions; readers stop at TabCount and do
    // not see them.
    record.TabCount = (WORD)count;
    record.TabTypes = types;
    return QDReport(WriteNormalised(record));
}

QDRESULT QDPABDefinitionBody::SetTabAlignment(const double& position, QDTABALIGNMENT kind)
{
    // A kind has two bits in the record, so a larger value would be cut by WithKind.
    QDAssert(kind <= 3, "kind <= 3", __FILE__, __LINE__);
    double twips = ToTwips(position, TabUnits);
    CDPABDEFINITION record{};
    if (QDRESULT status = ReadRecord(&record))
        return QDReport(status);
    int at = FindTab(record, twips);
    if (at < 0)
        return QDWARN_NOT_FOUND;
    // Tested before the slot limit: a tab without bits reads as kind 0, so asking for kind 0 there
    // succeeds with nothing to write.
    if (KindBits(record.TabTypes, at) == kind)
        return 0;
    /* Tabs past the sixteenth have no bits for a kind: it could not be kept. */
    if (at >= 16)
        return QDReport(QDERR_INVALID_PARAMETER);
    record.TabTypes = WithKind(record.TabTypes, at, kind);
    return QDReport(WriteNormalised(record));
}

QDRESULT QDPABDefinitionBody::GetTabAlignment(const double& position, QDTABALIGNMENT* out)
{
    if (!out)
        return QDReport(QDERR_INVALID_PARAMETER);
    *out = 0;
    // The result has been set to 0 by now, so a caller that ignores the not-found warning still
    // reads a defined value.
    double twips = ToTwips(position, TabUnits);
    CDPABDEFINITION record{};
    if (QDRESULT status = ReadRecord(&record))
        return QDReport(status);
    int at = FindTab(record, twips);
    if (at < 0)
        return QDWARN_NOT_FOUND;
    *out = (QDTABALIGNMENT)KindBits(record.TabTypes, at);
    return 0;
}

double QDPABDefinitionBody::GetNthTab(DWORD index) const
{
    CDPABDEFINITION record = Record();
    // The index counts from 0 and must be within both the array and the record's count.
    if (index >= MAXTABS || index >= record.TabCount)
        QDThrow(QDERR_SUBSCRIPT_RANGE);
    return FromTwips(record.TabPositions[index], TabUnits);
}

/* ---- equality and copies ---- */

int QDPABDefinitionBody::operator==(QDPABDefinitionBody* other) const
{
    // Units are compared although they are not in the record: two definitions with equal records
    // but different units are unequal.
    if (!other || other->Units != Units || other->TabUnits != TabUnits || other->PABID != PABID)
        return 0;
    CDPABDEFINITION a = Record(), b = other->Record();
    if (a.PABID != b.PABID || a.Alignment != b.Alignment || a.LineSpacing != b.LineSpacing ||
        a.SpacingAbove != b.SpacingAbove || a.SpacingBelow != b.SpacingBelow || a.LeftMargin != b.LeftMargin ||
        a.RightMargin != b.RightMargin || a.FirstLineMargin != b.FirstLineMargin || a.TabCount != b.TabCount ||
        a.Flags != b.Flags || a.Flags2 != b.Flags2)
        return 0;
    // The remembered amount matters when the first line is indented. Without an indentation, two
    // bodies may remember different amounts and still be equal.
    if (a.FirstLineMargin != a.LeftMargin && IndentationAmount != other->IndentationAmount)
        return 0;
    // Kinds are compared tab by tab rather than as whole words, so leftover bits beyond the
    // counted tabs make no difference.
    for (int i = 0; i < a.TabCount && i < MAXTABS; ++i)
        if (a.TabPositions[i] != b.TabPositions[i] || KindBits(a.TabTypes, i) != KindBits(b.TabTypes, i))
            return 0;
    return 1;
}

QDRESULT QDPABDefinitionBody::CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option)
{
    if (!source || !source->IsType(QDRTTYPE_PAB_DEFINITION))
        return QDReport(source ? QDERR_INAPPROPRIATE_FUNCTION : QDERR_INVALID_PARAMETER);
    if (IsClosed())
        return QDReport(QDERR_ALREADY_CLOSED);
    auto* from = static_cast<QDPABDefinitionBody*>(source);
    // These members are held beside the record and have to be taken over here. The id in
    // particular must match the copied record, or the assertion in SetPABID fails.
    PABID = from->PABID;
    IndentationAmount = from->IndentationAmount;
    Units = from->Units;
    TabUnits = from->TabUnits;
    return QDRTObjectBody::CopyRTObject(source, option);
}

/* ---- the handle ---- */

QDPABDefinition::QDPABDefinition(const QDRTObject& other) : QDRTObject()
{
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    // Checked before the assignment, because GetPABDefinitionBody later casts the body without
    // testing its type. A null object is accepted and gives a null handle.
    ValidateRTType(other);
    QDRTObject::operator=(other);
}

QDPABDefinition& QDPABDefinition::operator=(const QDPABDefinition& other)
{
    QDRTObject::operator=(other);
    return *this;
}

QDPABDefinition& QDPABDefinition::operator=(const QDRTObject& other)
{
    QDRTObject::operator=(other);
    return *this;
}

void QDPABDefinition::ValidateRTType(const QDRTObject& object) const
{
    if (!object.IsNull() && !object.IsType(QDRTTYPE_PAB_DEFINITION))
        QDThrow(QDERR_CONVERSION);
}

void QDPABDefinition::ValidateRTType(const QDRTObjectBody* body) const
{
    if (body && !body->IsType(QDRTTYPE_PAB_DEFINITION))
        QDThrow(QDERR_CONVERSION);
}

QDPABDefinitionBody* QDPABDefinition::GetPABDefinitionBody() const
{
    if (IsNull())
        QDThrow(QDERR_NO_BODY);
    return static_cast<QDPABDefinitionBody*>(GetRTObjectBody());
}

QDPABDefinition::QDPABDefinition(const CDPABDEFINITION& record, QDUNITS units) : QDRTObject()
{
    if (!QDIsPellumInitialized())
        QDThrow(QDERR_NOT_INITIALIZED);
    QDRTObject::operator=(new QDPABDefinitionBody(record, units));
}

QDPABDefinitionBody* QDPABDefinition::MadeBody()
{
    // A null handle gets a default definition on first need, whereas GetPABDefinitionBody throws
    // for one.
    if (IsNull())
        QDRTObject::operator=(new QDPABDefinitionBody(SIG_CDPABDEFINITION));
    return static_cast<QDPABDefinitionBody*>(GetRTObjectBody());
}

int QDPABDefinition::operator==(const QDRTObject& other) const
{
    // Two null handles are equal. The type test comes before the conversion below, which would
    // throw for another kind of object where a comparison should answer 0.
    if (other.IsNull())
        return IsNull();
    if (!other.IsType(QDRTTYPE_PAB_DEFINITION))
        return 0;
    QDPABDefinition that(other);
    // Handles on the same body are equal without reading any record.
    if (that.GetRTObjectBody() == GetRTObjectBody())
        return 1;
    if (IsNull())
        return 0;
    // The body's operator takes a pointer, so this compares contents and not addresses.
    return *GetPABDefinitionBody() == that.GetPABDefinitionBody();
}

QDRESULT QDPABDefinition::SetPABID(WORD id)
{
    return IsNull() ? QDReport(QDERR_NO_BODY) : GetPABDefinitionBody()->SetPABID(id);
}

QDRESULT QDPABDefinition::GetTabs(QDTabs* tabs) const
{
    // Unlike GetPABDefinitionBody, a null handle is reported as a status here. The tabs handle is
    // given this definition's own body, so tab changes made through it are changes to this
    // definition.
    if (IsNull())
        return QDReport(QDERR_NO_BODY);
    if (!tabs)
        return QDReport(QDERR_INVALID_PARAMETER);
    *tabs = GetPABDefinitionBody();
    return 0;
}

QDRESULT QDPABDefinition::GetCDPABDefinition(CDPABDEFINITION* out) const
{
    return IsNull() ? QDReport(QDERR_NO_BODY) : GetPABDefinitionBody()->GetCDPABDefinition(out);
}

/* ---- tab stops through their own handle ---- */

QDTabs::QDTabs(QDUNITS units) : QDHandle<QDPABDefinitionBody>(nullptr)
{
    QDThrowAllErrorsScope scope(1);
    QDThrowIfError(SetUnits(units));
}

QDTabs& QDTabs::operator=(const QDTabs& other)
{
    QDSmartPtr::operator=(other);
    return *this;
}

QDTabs& QDTabs::operator=(QDPABDefinitionBody* newBody)
{
    QDSmartPtr::operator=(newBody);
    return *this;
}

QDPABDefinitionBody* QDTabs::MadeBody()
{
    // Lets a tabs handle be used without a paragraph definition behind it: the tabs then live in a
    // default definition body made here.
    if (!body())
        QDSmartPtr::operator=(new QDPABDefinitionBody(SIG_CDPABDEFINITION));
    return body();
}
