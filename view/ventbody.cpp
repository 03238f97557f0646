/*
 * ventbody.cpp: one entry of a collection as a navigator read it: its type, ids and marks from
 * the fixed part of its bytes, its counts read once on demand, its document, and the value of any
 * column as an item taken from its summary, its constant or its formula. It moves nowhere; the
 * navigator does. Its rule: the entry's buffer is its own, locked only for a read and freed with it.
 */
#include "qdview.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "qddoc.h"
#include "qddts.h"
#include "qdnum.h"
#include "qdtext.h"
#include "pccoll.h"
#include "pcidtab.h"
#include "pcmem.h"

#include "../core/scoped.h"

namespace {

// Bits of EntryFlags: one holds the unread mark found when the entry was built, the other says
// that the counts need no further read.
constexpr WORD kUnread = 0x0002;
constexpr WORD kCountsKnown = 0x0004;
// Selects what UpdateCounts asks for and thereby fixes the layout it decodes: three DWORD counts
// and a WORD, 14 bytes. Mask and decoding have to change together.
constexpr DWORD kCountsMask = 0x0438;

// Copies the bytes because words in an entry or summary may sit at odd addresses, where reading
// through a WORD pointer would not be valid.
WORD Word(const BYTE* at)
{
    WORD v;
    std::memcpy(&v, at, 2);
    return v;
}


// Builds an item from a stored value, which is a type word followed by its data. A value of 10
// bytes gives a type and a size of 8. A length of 2 or less has no data and gives an empty item,
// as does a type not listed here.
QDItem MakeItem(const BYTE* value, DWORD length)
{
    if (length <= 2)
        return QDItem();
    WORD type = Word(value);
    const BYTE* data = value + 2;
    WORD size = (WORD)(length - 2);
    switch (type) {
    case TYPE_TEXT:
    case TYPE_TEXT_LIST: return QDItem(new QDTextBody(data, type, size));
    case TYPE_NUMBER:
    case TYPE_NUMBER_RANGE: return QDItem(new QDNumbersBody(data, type, size));
    case TYPE_TIME:
    case TYPE_TIME_RANGE: return QDItem(new QDDatetimesBody(data, type, size));
    default: return QDItem();
    }
}

}  // namespace

// Decodes the fixed part at the front of the buffer. The note id is at 0 and the indent levels at
// 6; a full-text entry then has its score at 8 and its unread word at 10, while an ordinary one
// has the unread word at 8. The summary follows at EntryDataSize. The entry owns the buffer even
// when *status reports a failure, and its destructor then frees it.
QDVFEntryBody::QDVFEntryBody(QDVFNavigatorBody* navigator, const QDVFPosition* position, MEMHANDLE buffer,
                             WORD bufsize, QDRESULT* status)
    : QDBody(navigator ? navigator->GetSession() : nullptr), ChildCount(0), DescendantCount(0), EntryBuffer(buffer),
      EntryFlags(0), IndentLevels(0), NoteID(0), FTSearchScore(0), SiblingCount(0), EntryDataSize(VFENTRYDATA_SIZE),
      EntryType(QDVFENTRYTYPE_MAIN_TOPIC), UnreadWord(0), UnreadTable(0)
{
    QDAssert(navigator && position && buffer != 0 && bufsize,
             "navigator && position && buffer != NULLHANDLE && bufsize", "ventbody", __LINE__);
    UnreadTable = navigator->GetUnreadTable();
    Navigator = navigator;
    Position = *position;
    WORD unread = 0;
    {
        QDLockedBlock data(EntryBuffer);
        const BYTE* at = data.As<const BYTE>();
        if (navigator->IsFTSearch()) {
            // A full-text result is treated as a flat list: its entry count serves as the sibling
            // count, child and descendant counts stay 0, and UpdateCounts returns at once.
            EntryFlags |= kCountsKnown;
            QDAssert(bufsize >= VFFTENTRYDATA_SIZE, "bufsize >= VFFTENTRYDATA_SIZE", "ventbody", __LINE__);
            EntryDataSize = VFFTENTRYDATA_SIZE;
            SiblingCount = navigator->GetEntryCount();
            if (navigator->IsScored())
                FTSearchScore = Word(at + 8);
            unread = Word(at + 10);
        } else {
            QDAssert(bufsize >= VFENTRYDATA_SIZE, "bufsize >= VFENTRYDATA_SIZE", "ventbody", __LINE__);
            unread = Word(at + 8);
        }
        std::memcpy(&NoteID, at, 4);
        IndentLevels = Word(at + 6);
        // The unread word counts only when the navigator has an unread table; without one the mark
        // stays clear and IsUnread throws.
        if (UnreadTable && unread)
            EntryFlags |= kUnread;
        // The summary is the stored data the rest relies on: it must lie within the copy.
        *status = (bufsize < EntryDataSize + 4 || bufsize < EntryDataSize + Word(at + EntryDataSize))
                      ? QDERR_CANNOT_CREATE_VIEW_FOLDER
                      : 0;
    }
    // After a failed size check the type keeps its initial value, so the caller has to look at the
    // status before using the entry.
    if (*status)
        return;
    // The category bit in the id separates rows without a note from documents, and a second bit
    // picks out totals among them. For documents the indent decides: 0 is a main topic, anything
    // above it a response.
    if (NoteID & NOTEID_CATEGORY)
        EntryType = (NoteID & 0x40000000u) ? QDVFENTRYTYPE_TOTAL : QDVFENTRYTYPE_CATEGORY;
    else
        EntryType = IndentLevels ? QDVFENTRYTYPE_RESPONSE : QDVFENTRYTYPE_MAIN_TOPIC;
}

QDVFEntryBody::~QDVFEntryBody()
{
    // The qualified name calls this class's Close directly, with no virtual dispatch during
    // destruction.
    QDVFEntryBody::Close();
}

// May be called more than once: the handle is zeroed after the free, so a later call or the
// destructor does not free the buffer again.
QDRESULT QDVFEntryBody::Close()
{
    if (EntryBuffer)
        PcMemFree(EntryBuffer);
    EntryBuffer = 0;
    return 0;
}

// Reads the counts on first use and corrects them for what the navigator can reach. The first read
// gives the counts stored for this row; for a restricted or categorized navigator a second pass
// skips over the descendants and counts them.
void QDVFEntryBody::UpdateCounts()
{
    if (EntryFlags & kCountsKnown)
        return;
    QDVFNavigatorBody* nav = Navigator.GetVFNavigatorBody();
    QDAssert(nav != nullptr, "navigator", "ventbody", __LINE__);
    HCOLLECTION collection = 0;
    QDThrowIfError(nav->GetCollectionHandle(&collection));
    // ReadEntries gets a local copy, so a position it moves is not the entry's own.
    COLLECTIONPOSITION at = *Position.GetCollectionPosition();
    MEMHANDLE buffer = 0;
    QDRESULT status =
        nav->ReadEntries(&at, NAVIGATE_CURRENT, 0, NAVIGATE_CURRENT, 1, kCountsMask, &buffer, nullptr, nullptr,
                         nullptr, nullptr);
    // The entry stands at this position, so finding nothing there is a failure and the warning is
    // raised to an error.
    if (status == QDWARN_NOT_FOUND)
        QDThrow(QDERR_UNEXPECTED_VCXREADENTRIES_FAILURE);
    QDThrowIfError(status);
    {
        // Declared before the lock, so on the way out, by a throw as well, the buffer is unlocked
        // first and freed afterwards.
        QDOwnedBlock owned(buffer);
        DWORD size = 0;
        QDLockedBlock data(buffer, &size);
        // Three counts and the unread word: a shorter buffer is damaged, not read past its end.
        if (!data || size < 14)
            QDThrow(QDERR_CORRUPT);
        const BYTE* at = data.As<const BYTE>();
        std::memcpy(&SiblingCount, at, 4);
        std::memcpy(&ChildCount, at + 4, 4);
        std::memcpy(&DescendantCount, at + 8, 4);
        UnreadWord = Word(at + 12);
    }
    EntryFlags |= kCountsKnown;
    const COLLECTIONPOSITION* sp = nav->GetStartPosition().GetCollectionPosition();
    // An entry already at the deepest level the restricted navigator may reach has no reachable
    // rows below it, whatever the stored counts say.
    if (nav->IsRestricted() && Position.GetCollectionPosition()->Level >= sp->MaxLevel) {
        ChildCount = DescendantCount = 0;
        return;
    }
    if (!nav->IsRestricted() && !nav->IsCategorized())
        return;
    // Categories and subtrees count only the rows the navigator reaches.
    WORD skip = NAVIGATE_NEXT_DESCENDANT;
    // A limit is passed on only when it is below the deepest possible level; otherwise the skip
    // needs no bound.
    if (nav->IsRestricted() && sp->MaxLevel < MAXTUMBLERLEVELS - 1) {
        QDAssert(sp->MaxLevel != 0, "maxlvl", "ventbody", __LINE__);
        Position.GetCollectionPosition()->MaxLevel = sp->MaxLevel;
        skip |= NAVIGATE_MAXLEVEL;
    }
    // Copied afresh, because the first read may have moved the old copy and the level limit set
    // just above has to be included.
    at = *Position.GetCollectionPosition();
    DWORD skipped = 0;
    // Skips as many descendants as there are and returns no entries, so `skipped` is the number
    // wanted. Running out of rows ends the skip with a not-found warning, which is accepted below.
    status = nav->ReadEntries(&at, skip, 0xFFFFFFFFu, NAVIGATE_CURRENT, 0, 0, nullptr, nullptr, &skipped, nullptr,
                              nullptr);
    if (status && status != QDWARN_NOT_FOUND) {
        // The counts are already marked as known, so the stored descendant number is cleared
        // before the throw; a later call would otherwise return it uncorrected.
        DescendantCount = 0;
        QDThrow(status);
    }
    DescendantCount = skipped;
}

// The first of the three count getters to be called pays for the read and may throw; the others
// then use the kept values.
DWORD QDVFEntryBody::GetSiblingCount()
{
    UpdateCounts();
    return SiblingCount;
}

DWORD QDVFEntryBody::GetChildCount()
{
    UpdateCounts();
    return ChildCount;
}

DWORD QDVFEntryBody::GetDescendantCount()
{
    UpdateCounts();
    return DescendantCount;
}

int QDVFEntryBody::IsUnread() const
{
    // Without an unread table the mark is unknown, not read, so the question is refused.
    if (!UnreadTable)
        QDThrow(QDERR_OPERATION_REQUIRES_QDVIEWFOLDER_OPEN);
    return (EntryFlags & kUnread) ? 1 : 0;
}

QDRESULT QDVFEntryBody::GetDocument(QDDocument* doc)
{
    if (!doc)
        return QDReport(QDERR_NULL_POINTER);
    // Categories and totals have no note behind them, so only the two document types go on.
    if (EntryType != QDVFENTRYTYPE_MAIN_TOPIC && EntryType != QDVFENTRYTYPE_RESPONSE)
        return QDReport(QDERR_CANNOT_GET_DOCUMENT_CATEGORY);
    QDVFNavigatorBody* nav = Navigator.GetVFNavigatorBody();
    QDAssert(nav != nullptr, "Navigator.GetVFNavigatorBody()", "ventbody", __LINE__);
    *doc = QDDocument(nav->GetEntryDatabaseBody(), NoteID, FTSearchScore);
    return 0;
}

// Finds a column's value in up to three places: the entry's summary, then the column's constant,
// then its formula. An empty item means that this row shows nothing in that column; a bad index or
// damaged data throws.
QDItem QDVFEntryBody::GetColumnItem(DWORD column, int includeHidden)
{
    QDViewFolder view;
    QDThrowIfError(Navigator.GetViewFolder(&view));
    QDViewFolderBody* vb = view.GetViewFolderBody();
    QDAssert(vb != nullptr, "viewbody", "ventbody", __LINE__);
    if (column >= vb->GetColumnCount())
        QDThrow(QDERR_OUT_OF_RANGE);
    QDVFColumnBody* col = vb->GetColumns()[column];
    QDAssert(col != nullptr, "col", "ventbody", __LINE__);
    bool category = EntryType == QDVFENTRYTYPE_CATEGORY;
    bool response = EntryType == QDVFENTRYTYPE_RESPONSE;
    // Category rows fill only categorized columns, and other rows only the rest. A response row
    // shows nothing past the first responses-only column: if that is column 2, columns 0 to 2 may
    // have values and column 3 is empty.
    if ((!category && col->GetIsCategorized()) || (category && !col->GetIsCategorized()) ||
        (!response && col->GetShowResponsesOnly()) || (response && column > vb->GetFirstResponseColumn()) ||
        (!includeHidden && col->GetHideColumn()))
        return QDItem();
    QDLockedBlock data(EntryBuffer);
    const BYTE* summary = data.As<const BYTE>() + EntryDataSize;
    // The map from columns to summary items is kept on the design body and built from whichever
    // row asks first, with a flag telling whether that row is a category.
    if (!vb->IsSummaryIndexed())
        vb->InitializeSummaryIndex(summary, category ? 0 : 1);
    WORD index = vb->GetSummaryIndex(column);
    // 0xFFFF means that the column has no item in the summary, so its value has to come from the
    // constant or the formula.
    if (index != 0xFFFF) {
        WORD total = Word(summary), items = Word(summary + 2);
        if (index >= items || 4 + 4 * (DWORD)items > total)
            return QDItem();
        // Offsets come from the stored row: every one must stay inside the summary.
        DWORD offset = 4 + 4 * (DWORD)items;
        // The summary begins with its total and item count, then two lengths per item, then the
        // items' bytes. With lengths (3,10) and (4,12) the data starts at 12; item 1 starts at 12
        // + 13 = 25 and its value at 25 + 4 = 29, so the total must be at least 41.
        for (WORD i = 0; i < index; ++i)
            offset += (DWORD)Word(summary + 4 + 4 * i) + Word(summary + 6 + 4 * i);
        offset += Word(summary + 4 + 4 * index);
        WORD length = Word(summary + 6 + 4 * index);
        if (offset + length > total)
            QDThrow(QDERR_CORRUPT);
        return MakeItem(summary + offset, length);
    }
    const std::string& constant = col->GetConstantValue();
    if (!constant.empty()) {
        WORD type = constant.size() >= 2 ? Word(reinterpret_cast<const BYTE*>(constant.data())) : 0;
        // The search starts at byte 2, past the type word, so a type byte cannot be taken for a
        // mark. Only text with a mark needs translating.
        if ((type == TYPE_TEXT || type == TYPE_TEXT_LIST) && constant.size() > 2 &&
            constant.find('\x7F', 2) != std::string::npos) {
            std::string translated = TranslateSpecial(constant, vb);
            return MakeItem(reinterpret_cast<const BYTE*>(translated.data()), (DWORD)translated.size());
        }
        return MakeItem(reinterpret_cast<const BYTE*>(constant.data()), (DWORD)constant.size());
    }
    QDFormula formula;
    QDRESULT got = 0;
    try {
        got = col->GetFormula(&formula);
    } catch (QDRESULT thrown) {
        got = thrown;
    }
    // A column without a usable formula is simply empty, whether the formula was refused by
    // status, thrown or blank.
    if (got || formula.GetText().GetBufLength() == 0)
        return QDItem();
    QDItem result;
    QDRESULT evaluated;
    try {
        evaluated = formula.Evaluate(&result);
    } catch (QDRESULT thrown) {
        evaluated = thrown;
    }
    // Only real errors throw; a warning from the evaluation still returns the result.
    if (QDIsError(evaluated))
        QDThrow(QDERR_QDVFENTRY_OPERATOR_CANNOT_EVALUATE);
    return result;
}

// Replaces the special marks in a text or text list constant with this entry's values and returns
// it in the same stored form, type word first.
std::string QDVFEntryBody::TranslateSpecial(const std::string& value, QDViewFolderBody* view)
{
    // Room for what the marks may grow into: a short value gets a fixed work buffer.
    size_t room = value.size() < 32 ? 128 : value.size() * 4;
    // The cap keeps every length within the WORD that the translation call takes. A value of 20
    // bytes gets 128 bytes of room, one of 100 gets 400.
    room = std::min<size_t>(room, 0xFFFF);
    std::string work(room, '\0');
    std::memcpy(work.data(), value.data(), 2);
    // The marks may call for counts, so these have to be read before they are packed below in the
    // same 14-byte order in which they arrive.
    UpdateCounts();
    BYTE counts[14];
    std::memcpy(counts, &SiblingCount, 4);
    std::memcpy(counts + 4, &ChildCount, 4);
    std::memcpy(counts + 8, &DescendantCount, 4);
    std::memcpy(counts + 12, &UnreadWord, 2);
    IDTABLEHANDLE empty = 0;
    QDThrowIfError(PcIdTableCreate(sizeof(NOTEID), &empty));
    // Frees the empty table on every way out, including the throws below. That table also stands
    // in when the navigator has no unread table.
    struct Table {
        IDTABLEHANDLE handle;
        ~Table() { PcIdTableDestroy(handle); }
    } owned{empty};
    IDTABLEHANDLE unread = UnreadTable ? UnreadTable : empty;
    QDDatabase database = view->GetEntryDatabase();
    QDString title = database.GetTitle();
    QDString name = view->GetName();
    const COLLECTIONPOSITION* position = Position.GetCollectionPosition();
    // Writes one translated text at `at`, with only the room still left after it, so a list that
    // grows too large fails here and does not run past the buffer.
    auto translate = [&](const char* text, WORD length, size_t at, WORD* written) {
        if (PcSummaryTranslateSpecial(text, length, work.data() + at, (WORD)(room - at), NoteID, position, counts,
                                      unread, empty, title.GetPlatformTextPtr(), name.GetPlatformTextPtr(),
                                      written) != NOERROR)
            QDThrow(QDERR_QDVFENTRY_OPERATOR_CANNOT_TRANSLATE);
    };
    const char* data = value.data() + 2;
    size_t size = value.size() - 2;
    if (Word(reinterpret_cast<const BYTE*>(value.data())) == TYPE_TEXT) {
        WORD written = 0;
        translate(data, (WORD)size, 2, &written);
        work.resize(2 + (size_t)written);
        return work;
    }
    // A text list: the count, one length per entry, then the entries' texts.
    if (size < 2)
        QDThrow(QDERR_QDVFENTRY_OPERATOR_CANNOT_TRANSLATE);
    WORD count = Word(reinterpret_cast<const BYTE*>(data));
    // Offsets in `work` include the type word and those in `data` do not: with three entries the
    // texts start at 10 in the output and at 8 in the input.
    size_t header = 4 + 2 * (size_t)count;
    if (header > room || 2 + 2 * (size_t)count > size)
        QDThrow(QDERR_QDVFENTRY_OPERATOR_CANNOT_TRANSLATE);
    std::memcpy(work.data() + 2, &count, 2);
    size_t in = 2 + 2 * (size_t)count, out = header;
    for (WORD i = 0; i < count; ++i) {
        WORD length = Word(reinterpret_cast<const BYTE*>(data) + 2 + 2 * i);
        if (in + length > size)
            QDThrow(QDERR_QDVFENTRY_OPERATOR_CANNOT_TRANSLATE);
        WORD written = 0;
        translate(data + in, length, out, &written);
        // A translated text may differ in length from its source, so each entry's length is
        // rewritten and `out` advances apart from `in`.
        std::memcpy(work.data() + 4 + 2 * i, &written, 2);
        in += length;
        out += written;
    }
    work.resize(out);
    return work;
}

QDItem QDVFEntryBody::GetColumnItem(const QDString* title, int includeHidden)
{
    QDViewFolder view;
    QDThrowIfError(Navigator.GetViewFolder(&view));
    DWORD column = 0;
    {
        // A title that no column has is thrown here, unlike the view's GetColumn by title, which
        // only warns.
        QDThrowIfError(view.GetViewFolderBody()->MapColumnTitle(title, &column));
    }
    return GetColumnItem(column, includeHidden);
}

/* ---- The entry handle ---- */

QDVFENTRYTYPE QDVFEntry::GetType() const
{
    return ForwardValue([](QDVFEntryBody* e) { return e->GetType(); });
}
int QDVFEntry::IsCategory() const
{
    // The four type questions all go through GetType, so they treat the handle in the same way.
    return GetType() == QDVFENTRYTYPE_CATEGORY;
}
int QDVFEntry::IsMainTopic() const
{
    return GetType() == QDVFENTRYTYPE_MAIN_TOPIC;
}
int QDVFEntry::IsResponse() const
{
    return GetType() == QDVFENTRYTYPE_RESPONSE;
}
int QDVFEntry::IsTotal() const
{
    return GetType() == QDVFENTRYTYPE_TOTAL;
}
DWORD QDVFEntry::GetNoteID() const
{
    return ForwardValue([](QDVFEntryBody* e) { return e->GetNoteID(); });
}
WORD QDVFEntry::GetIndentLevels() const
{
    return ForwardValue([](QDVFEntryBody* e) { return e->GetIndentLevels(); });
}
WORD QDVFEntry::GetFTSearchScore() const
{
    return ForwardValue([](QDVFEntryBody* e) { return e->GetFTSearchScore(); });
}
DWORD QDVFEntry::GetDocLevel() const
{
    // The document level is worked out by the entry's position and is not the same source as the
    // stored indent levels.
    return ForwardValue([](QDVFEntryBody* e) { return e->GetPosition().GetDocLevel(); });
}
int QDVFEntry::IsUnread() const
{
    return ForwardValue([](QDVFEntryBody* e) { return e->IsUnread(); });
}
DWORD QDVFEntry::GetSiblingCount() const
{
    return ForwardValue([](QDVFEntryBody* e) { return e->GetSiblingCount(); });
}
DWORD QDVFEntry::GetChildCount() const
{
    return ForwardValue([](QDVFEntryBody* e) { return e->GetChildCount(); });
}
DWORD QDVFEntry::GetDescendantCount() const
{
    return ForwardValue([](QDVFEntryBody* e) { return e->GetDescendantCount(); });
}
QDItem QDVFEntry::GetColumnItem(DWORD column, int includeHidden) const
{
    return ForwardValue([&](QDVFEntryBody* e) { return e->GetColumnItem(column, includeHidden); });
}
QDItem QDVFEntry::GetColumnItem(const QDString& title, int includeHidden) const
{
    // The title comes by reference, so the pointer passed to the body is never null; a null string
    // is still refused by the lookup.
    return ForwardValue([&](QDVFEntryBody* e) { return e->GetColumnItem(&title, includeHidden); });
}
QDRESULT QDVFEntry::GetDocument(QDDocument* doc) const
{
    return ForwardResult([&](QDVFEntryBody* e) { return e->GetDocument(doc); });
}
QDRESULT QDVFEntry::GetViewFolder(QDViewFolder* view) const
{
    // An entry keeps no view of its own; its navigator supplies it.
    return ForwardResult([&](QDVFEntryBody* e) { return e->GetNavigator().GetViewFolder(view); });
}
QDRESULT QDVFEntry::GetPosition(QDVFPosition* position) const
{
    return ForwardResult([&](QDVFEntryBody* e) {
        if (!position)
            return QDReport(QDERR_NULL_POINTER);
        *position = e->GetPosition();
        // The cast gives both returns of the lambda the same type, which its deduced return type
        // requires.
        return (QDRESULT)0;
    });
}
