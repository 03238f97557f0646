/*
 * qdagquery.cpp: an agent's search criteria in its item "$AssistQuery": the reader that turns the
 * query records into a list of searches and the writer that builds them from one. The searches as
 * values are qdsearch.cpp's; its rule: every form, field and folder a search names is checked
 * against the agent's database before the query is written.
 */
#include "qdagent.h"

#include <cstring>
#include <string>
#include <vector>

#include "qdform.h"
#include "qdformfa.h"
#include "qdview.h"
#include "pcnote.h"
#include "pcrtext.h"

namespace {

/* Operator codes of the date and number conditions, by condition. */
constexpr WORD kDateOperators[10] = {6, 1, 2, 3, 8, 9, 10, 11, 4, 5};
// Indexed by condition: condition 2 is stored as 1. No code occurs twice in this table or in the
// one for dates, which is what lets CondOf turn a stored code back into exactly one condition.
constexpr WORD kNumberOperators[6] = {6, 3, 1, 2, 4, 5};
// Used for authors and for text in a field. Neither code is in the date or number table, so on
// such a condition CondOf refuses them.
constexpr WORD kContains = 7, kDoesNotContain = 12;
constexpr DWORD kFontOfTexts = 0x0A000001;
// The bytes in front of the text in a stored field value. Rich text has a type word and a text
// record head of 8 bytes, 10 in all; a text list has a type word, an entry count and one entry
// length, 3 words or 6 bytes.
constexpr WORD kRichTextEntryBytes = 10, kTextListEntryBytes = 6;
/* The working block: the whole value, its type word included, must fit. */
constexpr size_t kMaxQueryBytes = 65535 - 2;

// The three names stand where other conditions have the name of a form's field. For dates the name
// is the only thing that tells a search by creation from one by revision.
const char kAuthorField[] = "$UpdatedBy";
const char kCreatedField[] = "_CreationDate";
const char kRevisedField[] = "_RevisionDate";
// Stored as a plain-text record between two searches. It is no search itself and has to be told
// apart from a search for the same word, which the slot number does.
const char kConnector[] = "AND";

bool Empty(const QDString& text) { return text.IsNull() || text.GetBufLength() == 0; }

// The way back through an operator table: code 8 among the date operators is at index 4, hence
// condition 4. An unknown code gives -1, which callers must test before they cast the result to a
// condition.
int CondOf(const WORD* table, int size, WORD code)
{
    for (int i = 0; i < size; ++i)
        if (table[i] == code)
            return i;
    return -1;
}

QDString PlatformText(const std::string& bytes) { return QDString((QDPLATFORMTEXT)bytes.data(), (DWORD)bytes.size()); }

bool IsConnectorText(const std::string& text) { return text == kConnector; }

/* Appends an entry to a text list, an empty one included: a list begun from an empty text would
 * hold no entry at all, so a list is begun as a list. */
[[nodiscard]] QDRESULT AppendEntry(QDText* list, const QDString& entry)
{
    if (!list->GetTextBody()) {
        // The placeholder makes the text non-empty so that ExpandToList produces a list with one
        // entry. Deleting that entry leaves a list of zero entries, to which an empty string can
        // be added as a real entry.
        if (QDRESULT status = list->SetValue(QDString("-")))
            return status;
        if (QDRESULT status = list->GetTextBody()->ExpandToList())
            return status;
        (void)list->Delete(0, 1);  // the one entry just made
    }
    // Inserting at the count appends. ReadFieldsInForm depends on empty entries being kept, since
    // it pairs names and values by index.
    return list->Insert(list->GetCount(), entry);
}

/* A cursor over the stored value, every step checked against its end. */
class QueryReader {
public:
    // Takes over the whole stored value, type word included, so positions count from that word. A
    // nested value gets a reader of its own.
    explicit QueryReader(std::string value) : Value(std::move(value)) {}
    size_t Position = 0;
    size_t Size() const { return Value.size(); }

    // Reads one fixed structure in its stored form, whose size comes from ODSLength and not from
    // sizeof. When too few bytes are left, neither the position nor the output changes.
    template <class Record>
    QDRESULT Fixed(WORD type, Record* out)
    {
        WORD length = ODSLength(type);
        if (Position + length > Value.size())
            return QDERR_OFFSET_BEYOND_RANGE_ITEM;
        const void* at = Value.data() + Position;
        PcOdsRead(&at, type, out, 1);
        Position += length;
        return 0;
    }
    QDRESULT Bytes(size_t length, std::string* out)
    {
        // The second comparison catches a length so large that the sum wraps round and would look
        // small enough.
        if (Position + length > Value.size() || Position + length < Position)
            return QDERR_OFFSET_BEYOND_RANGE_ITEM;
        if (out)
            out->assign(Value, Position, length);
        Position += length;
        return 0;
    }
    QDRESULT Word(WORD* out) { return Fixed(ODS_WORD, out); }
    // Records begin at even offsets: 7 becomes 8, 8 stays. After an odd last record this may step
    // one past the end, so loops compare with less-than and not with inequality. The type word has
    // two bytes, so evenness is the same for the writer, which counts without it.
    void Pad()
    {
        if (Position & 1)
            ++Position;
    }

private:
    std::string Value;
};

/* The plain text of a rich-text value: the texts of its text records, in order. */
[[nodiscard]] QDRESULT RichTextToPlain(const std::string& value, std::string* text)
{
    text->clear();
    QueryReader reader(value);
    WORD type = 0;
    // The value starts with its type word, which is read only to get past it.
    if (QDRESULT status = reader.Word(&type))
        return status;
    // Four bytes are the least a record can have, its signature and its length. A smaller rest,
    // such as a padding byte, ends the loop without an error.
    while (reader.Position + 4 <= reader.Size()) {
        WORD signature = 0, length = 0;
        size_t start = reader.Position;
        if (QDRESULT status = reader.Word(&signature))
            return status;
        if (QDRESULT status = reader.Word(&length))
            return status;
        // A length below 4 could leave the position where it was, and the loop would not end. The
        // second test keeps the record inside the value.
        if (length < 4 || start + length > reader.Size())
            return QDERR_CORRUPT;
        // The characters of a text record start 8 bytes in, so a record of length 12 holds 4 of
        // them. Records of other kinds are passed over by their length and add nothing.
        if (signature == SIG_CDTEXT && length >= 8) {
            std::string part;
            reader.Position = start + 8;
            if (QDRESULT status = reader.Bytes(length - 8, &part))
                return status;
            *text += part;
        }
        // The position is set from the record's start, whatever was read of it, so skipped records
        // and text records end at the same place.
        reader.Position = start + length;
        reader.Pad();
    }
    return 0;
}

// The record has a table with one length for each slot, followed by the texts packed in slot
// order. The flags decide whether they make a plain-text search, a search for any or all terms, or
// the connector, which adds no search to the result.
[[nodiscard]] QDRESULT ReadTextTerms(QueryReader& reader, QDSearches* result)
{
    CDQUERYTEXTTERMS record{};
    if (QDRESULT status = reader.Fixed(ODS_CDQUERYTEXTTERMS, &record))
        return status;
    QDText terms;
    std::string first;
    int used = 0, firstSlot = -1;
    for (int slot = 0; slot < MAX_TEXTTERMS; ++slot) {
        // A length of zero marks an unused slot, and no bytes are stored for it. The used slots
        // need not start at 0, so the first one is remembered for the test below.
        if (!record.Lengths[slot])
            continue;
        std::string term;
        if (QDRESULT status = reader.Bytes(record.Lengths[slot], &term))
            return status;
        if (used++ == 0) {
            first = term;
            firstSlot = slot;
        }
        terms << PlatformText(term);
    }
    reader.Pad();
    if (record.Flags & TEXTTERM_FLAG_PLAIN) {
        // The connector stands in slot 0 alone; a plain-text search of that same text is written
        // into slot 1 so that it reads back as itself.
        if (used == 1 && !(firstSlot == 0 && IsConnectorText(first)))
            return result->Append(QDSearchByPlainText(PlatformText(first)));
        return 0;
    }
    if (record.Flags & TEXTTERM_FLAG_ANY)
        return result->Append(QDSearchByTextTerms(1, terms));
    if (record.Flags & TEXTTERM_FLAG_ALL)
        return result->Append(QDSearchByTextTerms(0, terms));
    return 0;
}

// One record layout serves authors, dates, and text, numbers or dates in a named field. Kind is
// looked at first, then DataType; the field name and the value follow the fixed part in this
// order.
[[nodiscard]] QDRESULT ReadFieldCondition(QueryReader& reader, QDSearches* result)
{
    CDQUERYBYFIELD record{};
    if (QDRESULT status = reader.Fixed(ODS_CDQUERYBYFIELD, &record))
        return status;
    std::string field, value;
    if (QDRESULT status = reader.Bytes(record.FieldNameLength, &field))
        return status;
    if (QDRESULT status = reader.Bytes(record.ValueLength, &value))
        return status;
    reader.Pad();
    // Only the one code means "does not contain"; any other operator is read as "contains". The
    // result matters for authors and text, while the date and number branches check the operator
    // against their tables.
    int contains = record.Operator == kDoesNotContain ? FALSE : TRUE;
    // A date condition keeps its day count in a floating-point field. Converting a value outside
    // the DWORD range, below 2^32, would be undefined, so such a value becomes 0; a NaN fails both
    // comparisons and becomes 0 as well.
    DWORD days = record.Number1 >= 0 && record.Number1 < 4294967296.0 ? (DWORD)record.Number1 : 0;
    if (record.Kind == QUERYBYFIELD_AUTHOR) {
        QDText authors;
        // The authors are stored as one text joined by semicolons, the form in which WriteSearch
        // writes them. QDWARN_NOT_FOUND is not treated as a failure.
        QDRESULT parsed = PlatformText(value).Parse(QDString(";"), &authors, QDPARSE_TRIM);
        if (parsed != 0 && parsed != QDWARN_NOT_FOUND)
            return parsed;
        if (authors.GetCount() == 0)
            if (QDRESULT status = authors.SetValue(QDString("")))
                return status;
        return result->Append(QDSearchByAuthor(authors, contains));
    }
    if (record.Kind == QUERYBYFIELD_DATE) {
        int cond = CondOf(kDateOperators, 10, record.Operator);
        if (cond < 0)
            return QDERR_INVALID_PARAMETER;
        // The stored name decides between creation and revision; any other name in a record of
        // this kind is taken as damage and not guessed at.
        int created;
        if (field == kCreatedField)
            created = TRUE;
        else if (field == kRevisedField)
            created = FALSE;
        else
            return QDERR_CORRUPT;
        return result->Append(QDSearchByDate(created, (QDSEARCHDATECOND)cond, QDDatetime(record.Date1),
                                             QDDatetime(record.Date2), days));
    }
    QDString name = PlatformText(field);
    // Reached for every Kind that is neither author nor date. The type of the field selects the
    // class of the search, and a type without a case ends the read with an error.
    switch (record.DataType) {
    case TYPE_TEXT: return result->Append(QDSearchByTextInField(contains, name, PlatformText(value)));
    case TYPE_TIME: {
        int cond = CondOf(kDateOperators, 10, record.Operator);
        if (cond < 0)
            return QDERR_INVALID_PARAMETER;
        QDSearchByDateInField search(name, (QDSEARCHDATECOND)cond, QDDatetime(record.Date1), QDDatetime(record.Date2));
        if (QDRESULT status = search.SetNumberOfDays(days))  // a stored count may be out of range
            return status;
        return result->Append(search);
    }
    case TYPE_NUMBER: {
        int cond = CondOf(kNumberOperators, 6, record.Operator);
        if (cond < 0)
            return QDERR_INVALID_PARAMETER;
        return result->Append(
            QDSearchByNumberInField(name, (QDSEARCHNUMBERCOND)cond, record.Number1, record.Number2));
    }
    default: return QDERR_INVALID_PARAMETER;
    }
}

// Reads one entry for each field of the form, then the form's name, which stands behind the
// entries. Two lists are filled side by side, so the value at index i belongs to the name at index
// i.
[[nodiscard]] QDRESULT ReadFieldsInForm(QueryReader& reader, QDSearches* result)
{
    CDQUERYBYFORM record{};
    if (QDRESULT status = reader.Fixed(ODS_CDQUERYBYFORM, &record))
        return status;
    QDText names, values;
    for (WORD i = 0; i < record.FieldCount; ++i) {
        // Entry lengths count from this point, so it is kept to find the next entry no matter how
        // much of this one is read.
        size_t start = reader.Position;
        CDACTIONFIELDVALUE entry{};
        if (QDRESULT status = reader.Fixed(ODS_CDACTIONFIELDVALUE, &entry))
            return status;
        std::string name;
        if (QDRESULT status = reader.Bytes(entry.NameLength, &name))
            return status;
        size_t valueStart = reader.Position;
        WORD type = 0;
        if (QDRESULT status = reader.Word(&type))
            return status;
        std::string text;
        if (type == TYPE_TEXT_LIST) {
            // Must precede the subtraction: a length of 4 less 6 would be negative and turn into a
            // huge size_t. A length of 10 leaves 4 bytes of text after type, count and entry
            // length.
            if (entry.ValueLength < kTextListEntryBytes)
                return QDERR_CORRUPT;
            reader.Position = valueStart + kTextListEntryBytes;
            if (QDRESULT status = reader.Bytes(entry.ValueLength - kTextListEntryBytes, &text))
                return status;
        } else if (type == TYPE_COMPOSITE) {
            std::string value;
            // Goes back to the type word, because RichTextToPlain expects a value that begins with
            // it.
            reader.Position = valueStart;
            if (entry.Length < ODSLength(ODS_CDACTIONFIELDVALUE) + entry.NameLength)
                return QDERR_CORRUPT;
            // The size comes from the length of the whole entry and not from ValueLength, so it
            // may include a padding byte. RichTextToPlain ignores such a rest.
            if (QDRESULT status = reader.Bytes(entry.Length - ODSLength(ODS_CDACTIONFIELDVALUE) - entry.NameLength,
                                               &value))
                return status;
            if (QDRESULT status = RichTextToPlain(value, &text))
                return status;
        } else {
            return QDERR_CORRUPT;
        }
        // Fields without a search text are stored too, and their empty values must become entries.
        // If they were dropped, later values would move to the wrong names.
        if (QDRESULT status = AppendEntry(&names, PlatformText(name)))
            return status;
        if (QDRESULT status = AppendEntry(&values, PlatformText(text)))
            return status;
        // An entry shorter than its fixed part is damage. The test also makes sure that the
        // position set below lies beyond the start of the entry.
        if (entry.Length < ODSLength(ODS_CDACTIONFIELDVALUE))
            return QDERR_CORRUPT;
        reader.Position = start + entry.Length;
        if (reader.Position > reader.Size())
            return QDERR_OFFSET_BEYOND_RANGE_ITEM;
    }
    std::string form;
    if (QDRESULT status = reader.Bytes(record.FormNameLength, &form))
        return status;
    reader.Pad();
    return result->Append(QDSearchByFieldsInForm(PlatformText(form), names, values));
}

// The lengths of all names stand together before the first name. They are read as one block and
// walked with a second reader while the first goes through the names.
[[nodiscard]] QDRESULT ReadFormUsed(QueryReader& reader, QDSearches* result)
{
    CDQUERYFORMUSED record{};
    if (QDRESULT status = reader.Fixed(ODS_CDQUERYFORMUSED, &record))
        return status;
    WORD count = 0;
    if (QDRESULT status = reader.Word(&count))
        return status;
    std::string lengths;
    if (QDRESULT status = reader.Bytes(2u * count, &lengths))
        return status;
    QDText names;
    QueryReader words(lengths);
    for (WORD i = 0; i < count; ++i) {
        WORD length = 0;
        // The status can be passed over, because the block holds exactly one word of two bytes for
        // each turn of the loop.
        words.Word(&length);
        std::string name;
        if (QDRESULT status = reader.Bytes(length, &name))
            return status;
        names << PlatformText(name);
    }
    reader.Pad();
    return result->Append(QDSearchByFormUsed(names));
}

[[nodiscard]] QDRESULT ReadFolder(QueryReader& reader, QDSearches* result)
{
    CDQUERYBYFOLDER record{};
    if (QDRESULT status = reader.Fixed(ODS_CDQUERYBYFOLDER, &record))
        return status;
    std::string name;
    if (QDRESULT status = reader.Bytes(record.FolderNameLength, &name))
        return status;
    reader.Pad();
    // Only the name goes into the search. The private flag of the record is not carried along;
    // WriteFolder finds it out from the folder again.
    return result->Append(QDSearchInFolder(PlatformText(name)));
}

/* ---- Writing ---- */

class QueryWriter {
public:
    // The value under construction, without its type word: that is given to CreateItem separately.
    // This is why kMaxQueryBytes is two below 65535.
    std::string Out;
    QDRESULT Failure = 0;

    template <class Record>
    void Fixed(WORD type, const Record& record)
    {
        size_t at = Out.size();
        Out.resize(at + ODSLength(type));
        // The pointer is taken after the resize and used for this one write, as any further growth
        // of Out may move the buffer.
        void* to = Out.data() + at;
        PcOdsWrite(&to, type, &record, 1);
    }
    void Text(const QDString& text)
    {
        if (!Empty(text))
            Out.append(text.GetBuf(), text.GetBufLength());
    }
    void Pad()
    {
        if (Out.size() & 1)
            Out.push_back('\0');
    }
    void Word(WORD value) { Fixed(ODS_WORD, value); }
};

// Takes the record by value and completes it, so callers set only kind, type, operator and
// operands. For the field "Status" and the value "New" the length is the fixed part plus 9; the
// padding byte is written but not counted.
void WriteFieldCondition(QueryWriter& writer, CDQUERYBYFIELD record, const QDString& field, const QDString& value)
{
    record.Signature = SIG_QUERY_BYFIELD;
    record.FieldNameLength = (WORD)field.GetBufLength();
    // A text too long for a WORD would be cut here in its length only. The full text still goes
    // into Out, which then passes kMaxQueryBytes, and WriteQuery refuses the query before anything
    // reaches the note.
    record.ValueLength = Empty(value) ? 0 : (WORD)value.GetBufLength();
    record.Length = (WORD)(ODSLength(ODS_CDQUERYBYFIELD) + record.FieldNameLength + record.ValueLength);
    writer.Fixed(ODS_CDQUERYBYFIELD, record);
    writer.Text(field);
    writer.Text(value);
    writer.Pad();
}

// Puts the texts into consecutive slots from firstSlot on. A single text with firstSlot 1 leaves
// slot 0 at length zero, which is how a search for the connector's own word is marked. Empty texts
// get length zero and are passed over when read.
[[nodiscard]] QDRESULT WriteTextTerms(QueryWriter& writer, DWORD flags, const QDString* texts, DWORD count, DWORD firstSlot)
{
    if (firstSlot + count > MAX_TEXTTERMS)
        return QDERR_OUT_OF_RANGE;
    CDQUERYTEXTTERMS record{};
    record.Signature = SIG_QUERY_TEXTTERMS;
    record.Flags = flags;
    DWORD total = 0;
    for (DWORD i = 0; i < count; ++i) {
        record.Lengths[firstSlot + i] = Empty(texts[i]) ? 0 : texts[i].GetBufLength();
        total += record.Lengths[firstSlot + i];
    }
    // Stops before the length is cast and the texts are appended, so an oversized search costs no
    // large copy.
    if (total > kMaxQueryBytes)
        return QDERR_OUT_OF_RANGE;
    record.Length = (WORD)(ODSLength(ODS_CDQUERYTEXTTERMS) + total);
    writer.Fixed(ODS_CDQUERYTEXTTERMS, record);
    for (DWORD i = 0; i < count; ++i)
        writer.Text(texts[i]);
    writer.Pad();
    return 0;
}

[[nodiscard]] QDRESULT WriteConnector(QueryWriter& writer)
{
    QDString connector(kConnector);
    return WriteTextTerms(writer, TEXTTERM_FLAG_PLAIN, &connector, 1, 0);
}

/* The fields-in-form record: one entry for every field of the form, the named ones with their
 * values, the others empty. */
[[nodiscard]] QDRESULT WriteFieldsInForm(QueryWriter& writer, QDDatabaseBody* db, QDSearchByFieldsInForm search)
{
    QDString formName = search.GetFormName();
    if (Empty(formName) || !db->FormExists(formName))
        return QDERR_SPECIFIED_FIELDS_FORM_SEARCH;
    QDForm form;
    if (QDRESULT status = db->GetForm(formName, &form))
        return status;
    if (!form.IsOpen())
        if (QDRESULT status = form.Open(0))
            return status;
    // Every field named by the search must be on the form, and this is settled before the first
    // byte is written. The loop below goes through the form's fields, not the named ones, so an
    // unknown name would otherwise vanish silently.
    QDText named = search.GetFieldNames();
    DWORD namedCount = named.GetTextBody() ? named.GetCount() : 0;
    for (DWORD i = 0; i < namedCount; ++i)
        if (!form.HasFormField(QDString(named[i])))
            return QDERR_SPECIFIED_FIELDS_FORM_SEARCH;
    struct Entry {
        QDString name, value;
        bool richText;
    };
    // Entries are gathered first because the record's head, which comes before them, needs their
    // number and their total length. The block around the field array ends its life before the
    // form is closed.
    std::vector<Entry> entries;
    {
        QDFormFieldArray fields;
        if (QDRESULT status = form.GetFormFields(&fields, QDRTTYPE_FORM_FIELD))
            return status;
        for (DWORD i = 0; i < fields.GetCount(); ++i) {
            QDFormField field = fields[i];
            Entry entry{field.GetName(), QDString(""), field.GetType() == QDRTTYPE_RICH_TEXT_FIELD};
            DWORD index = 0;
            // A field that the search does not name keeps the empty value set above and still gets
            // its entry.
            if (namedCount && named.FindEntry(entry.name, &index) == 0)
                if (QDRESULT status = search.GetFieldSearchString(entry.name, &entry.value))
                    return status;
            entries.push_back(entry);
        }
    }
    // Counts the bytes in front of the text as well: "Open" takes 4 + 6 = 10 bytes in a plain
    // field and 4 + 10 = 14 in a rich-text field.
    auto valueLength = [](const Entry& entry) {
        return (WORD)(entry.value.GetBufLength() + (entry.richText ? kRichTextEntryBytes : kTextListEntryBytes));
    };
    auto entryLength = [&](const Entry& entry) {
        DWORD length = ODSLength(ODS_CDACTIONFIELDVALUE) + entry.name.GetBufLength() + valueLength(entry);
        // Rounds up to an even number, 27 to 28 and 28 to 28, to include the byte that Pad adds
        // after the value. ReadFieldsInForm jumps from entry to entry by this length, so it has to
        // match what is written.
        return (WORD)((length + 1) & ~1u);
    };
    CDQUERYBYFORM record{};
    record.Signature = SIG_QUERY_BYFORM;
    DWORD total = ODSLength(ODS_CDQUERYBYFORM) + formName.GetBufLength();
    for (const Entry& entry : entries)
        total += entryLength(entry);
    if (total > kMaxQueryBytes)
        return QDERR_OUT_OF_RANGE;
    record.Length = (WORD)total;
    record.FieldCount = (WORD)entries.size();
    record.FormNameLength = (WORD)formName.GetBufLength();
    writer.Fixed(ODS_CDQUERYBYFORM, record);
    for (const Entry& entry : entries) {
        CDACTIONFIELDVALUE fixed{};
        fixed.Length = entryLength(entry);
        fixed.Operator = 1;
        fixed.NameLength = (WORD)entry.name.GetBufLength();
        // The value length leaves out the rounding of the entry, so the reader gets a text without
        // the padding byte.
        fixed.ValueLength = valueLength(entry);
        writer.Fixed(ODS_CDACTIONFIELDVALUE, fixed);
        writer.Text(entry.name);
        // The type word and what follows it must add up to the constants used by valueLength; a
        // change here needs the same change there.
        if (entry.richText) {
            writer.Word(TYPE_COMPOSITE);
            CDTEXT text{};
            text.Signature = SIG_CDTEXT;
            text.Length = (WORD)(ODSLength(ODS_CDTEXT) + entry.value.GetBufLength());
            text.FontID = kFontOfTexts;
            writer.Fixed(ODS_CDTEXT, text);
        } else {
            // A list with one entry: the type, the count 1 and the length of the text, which is
            // written after the branch for both kinds.
            writer.Word(TYPE_TEXT_LIST);
            writer.Word(1);
            writer.Word((WORD)entry.value.GetBufLength());
        }
        writer.Text(entry.value);
        writer.Pad();
    }
    writer.Text(formName);
    // Only an error ends the writing; a warning from closing is let through.
    if (QDRESULT status = form.Close(); QDIsError(status))
        return status;
    writer.Pad();
    return 0;
}

[[nodiscard]] QDRESULT WriteFolder(QueryWriter& writer, QDDatabaseBody* db, QDSearchInFolder search)
{
    QDString name = search.GetFolderName();
    // The folder is looked up by name before it is opened, so a search that names a missing one
    // ends with its own status.
    if (Empty(name) || !db->ViewFolderExists(name))
        return QDERR_SPECIFIED_SEARCH_FOLDER_DOES;
    int isPrivate = 0;
    {
        // The folder is opened only to learn whether it is private, which the record states in its
        // flags. It is closed again before the record is built.
        QDViewFolder folder;
        if (QDRESULT status = db->GetViewFolder(name, &folder))
            return status;
        if (QDRESULT status = folder.Open(0); QDIsError(status))
            return status;
        isPrivate = folder.IsPrivate();
        if (QDRESULT status = folder.Close(); QDIsError(status))
            return status;
    }
    CDQUERYBYFOLDER record{};
    record.Signature = SIG_QUERY_BYFOLDER;
    record.FolderNameLength = (WORD)name.GetBufLength();
    record.Length = (WORD)(ODSLength(ODS_CDQUERYBYFOLDER) + record.FolderNameLength);
    record.Flags = isPrivate ? QUERYBYFOLDER_PRIVATE : 0;
    writer.Fixed(ODS_CDQUERYBYFOLDER, record);
    writer.Text(name);
    writer.Pad();
    return 0;
}

[[nodiscard]] QDRESULT WriteFormUsed(QueryWriter& writer, QDDatabaseBody* db, QDSearchByFormUsed search)
{
    // A list without a text body counts as no names, which yields a record with a count of zero.
    QDText names = search.GetFormNames();
    DWORD count = names.GetTextBody() ? names.GetCount() : 0;
    std::vector<QDString> forms;
    DWORD total = 0;
    for (DWORD i = 0; i < count; ++i) {
        QDString name(names[i]);
        if (Empty(name) || !db->FormExists(name))
            return QDERR_SPECIFIED_FORM_USED_SEARCH;
        total += name.GetBufLength();
        forms.push_back(name);
    }
    // Adds the fixed part, the count word and one length word for each name. "Memo" and "Reply"
    // take 4 + 5 + 2 + 4 = 15 bytes beyond the fixed part.
    total += ODSLength(ODS_CDQUERYFORMUSED) + 2 + 2 * count;
    if (total > kMaxQueryBytes)
        return QDERR_OUT_OF_RANGE;
    CDQUERYFORMUSED record{};
    record.Signature = SIG_QUERY_FORMUSED;
    record.Length = (WORD)total;
    writer.Fixed(ODS_CDQUERYFORMUSED, record);
    writer.Word((WORD)count);
    // Two passes, since ReadFormUsed expects all lengths before the first name. Both go over the
    // same vector, so lengths and names stay in step.
    for (const QDString& name : forms)
        writer.Word((WORD)name.GetBufLength());
    for (const QDString& name : forms)
        writer.Text(name);
    writer.Pad();
    return 0;
}

// Turns one search into one record, chosen by its type. Conditions on authors, dates and single
// fields share WriteFieldCondition; the kinds that name a form or folder need the database to
// check it.
[[nodiscard]] QDRESULT WriteSearch(QueryWriter& writer, QDDatabaseBody* db, const QDSearch& search)
{
    CDQUERYBYFIELD condition{};
    switch (search.GetSearchType()) {
    case QDSEARCHTYPE_BY_AUTHOR: {
        QDSearchByAuthor author(search);
        QDString joined;
        QDText authors = author.GetAuthorList();
        // The list becomes one text joined by semicolons, which ReadFieldCondition splits again.
        // Without a list the value stays empty.
        if (authors.GetTextBody())
            if (QDRESULT status = authors.GetText(&joined, QDString(";")))
                return status;
        condition.Kind = QUERYBYFIELD_AUTHOR;
        condition.DataType = TYPE_TEXT;
        condition.Operator = author.GetContains() ? kContains : kDoesNotContain;
        WriteFieldCondition(writer, condition, QDString(kAuthorField), joined);
        return 0;
    }
    case QDSEARCHTYPE_BY_DATE: {
        QDSearchByDate date(search);
        // The condition is the index into a table of ten operators, so a value above 9 must be
        // turned away before the lookup.
        if (date.GetDateCondition() > QDSEARCHDATECOND_9)
            return QDERR_INVALID_PARAMETER;
        condition.Kind = QUERYBYFIELD_DATE;
        condition.DataType = TYPE_TIME;
        condition.Operator = kDateOperators[date.GetDateCondition()];
        condition.Date1 = date.GetDate1().GetTIMEDATE();
        condition.Date2 = date.GetDate2().GetTIMEDATE();
        // The day count goes into the floating-point operand, where the reader looks for it for
        // both kinds of date search.
        condition.Number1 = (double)date.GetNumberOfDays();
        WriteFieldCondition(writer, condition, QDString(date.GetIsDateCreated() ? kCreatedField : kRevisedField),
                            QDString(""));
        return 0;
    }
    case QDSEARCHTYPE_BY_TEXT_IN_FIELD: {
        QDSearchByTextInField text(search);
        condition.Kind = QUERYBYFIELD_FIELD;
        condition.DataType = TYPE_TEXT;
        condition.Operator = text.GetContains() ? kContains : kDoesNotContain;
        WriteFieldCondition(writer, condition, text.GetFieldName(), text.GetSearchString());
        return 0;
    }
    case QDSEARCHTYPE_BY_NUMBER_IN_FIELD: {
        QDSearchByNumberInField number(search);
        // Protects the lookup in the table of six number operators in the same way.
        if (number.GetNumberCondition() > QDSEARCHNUMBERCOND_5)
            return QDERR_INVALID_PARAMETER;
        condition.Kind = QUERYBYFIELD_FIELD;
        condition.DataType = TYPE_NUMBER;
        condition.Operator = kNumberOperators[number.GetNumberCondition()];
        condition.Number1 = number.GetNumber1();
        condition.Number2 = number.GetNumber2();
        WriteFieldCondition(writer, condition, number.GetFieldName(), QDString(""));
        return 0;
    }
    case QDSEARCHTYPE_BY_DATE_IN_FIELD: {
        QDSearchByDateInField date(search);
        if (date.GetDateCondition() > QDSEARCHDATECOND_9)
            return QDERR_INVALID_PARAMETER;
        condition.Kind = QUERYBYFIELD_FIELD;
        condition.DataType = TYPE_TIME;
        condition.Operator = kDateOperators[date.GetDateCondition()];
        condition.Date1 = date.GetDate1().GetTIMEDATE();
        condition.Date2 = date.GetDate2().GetTIMEDATE();
        condition.Number1 = (double)date.GetNumberOfDays();
        WriteFieldCondition(writer, condition, date.GetFieldName(), QDString(""));
        return 0;
    }
    case QDSEARCHTYPE_BY_FIELDS_IN_FORM: return WriteFieldsInForm(writer, db, QDSearchByFieldsInForm(search));
    case QDSEARCHTYPE_IN_FOLDER: return WriteFolder(writer, db, QDSearchInFolder(search));
    case QDSEARCHTYPE_BY_FORM_USED: return WriteFormUsed(writer, db, QDSearchByFormUsed(search));
    case QDSEARCHTYPE_BY_TEXT_TERMS: {
        QDSearchByTextTerms terms(search);
        QDText strings = terms.GetSearchStrings();
        DWORD count = strings.GetTextBody() ? strings.GetCount() : 0;
        // Has to come before the loop, which fills an array of exactly MAX_TEXTTERMS strings.
        if (count > MAX_TEXTTERMS)
            return QDERR_OUT_OF_RANGE;
        QDString texts[MAX_TEXTTERMS];
        for (DWORD i = 0; i < count; ++i)
            texts[i] = QDString(strings[i]);
        return WriteTextTerms(writer, terms.GetIsAny() ? TEXTTERM_FLAG_ANY : TEXTTERM_FLAG_ALL, texts, count, 0);
    }
    case QDSEARCHTYPE_BY_PLAIN_TEXT: {
        QDString text = QDSearchByPlainText(search).GetSearchString();
        // Slot 0 alone holding the connector's text is the connector: the same text as a search
        // of its own goes into slot 1.
        DWORD slot = (!Empty(text) && IsConnectorText(std::string(text.GetBuf(), text.GetBufLength()))) ? 1 : 0;
        return WriteTextTerms(writer, TEXTTERM_FLAG_PLAIN, &text, 1, slot);
    }
    default: return QDERR_INVALID_PARAMETER;
    }
}

/* "$AssistQuery" from the list: nothing changes in the note unless every record could be built. */
[[nodiscard]] QDRESULT WriteQuery(QDAgentBody* agent, const QDSearches& searches)
{
    // The checks of forms and folders need an open database, so without one nothing is built, not
    // even for an empty list.
    QDDatabaseBody* db = agent->GetDatabaseBody();
    if (!db || !db->IsOpen())
        return QDERR_DATABASE_NOT_OPEN;
    QueryWriter writer;
    CDQUERYHEADER header{SIG_QUERY_HEADER, (BYTE)ODSLength(ODS_CDQUERYHEADER), 0};
    writer.Fixed(ODS_CDQUERYHEADER, header);
    // A null list still produces a value, the header alone, which replaces an earlier query and
    // reads back as no searches.
    if (!searches.IsNull()) {
        QDSEARCHTYPE previous = QDSEARCHTYPE_NONE;
        for (DWORD i = 0; i < searches.GetCount(); ++i) {
            QDSearch search = searches[i];
            QDSEARCHTYPE type = search.GetSearchType();
            // A connector goes between two neighbours when neither is a plain-text search. A date
            // and a folder give date, connector, folder; with a plain-text search between them no
            // connector is written at all.
            if (i > 0 && previous != QDSEARCHTYPE_BY_PLAIN_TEXT && type != QDSEARCHTYPE_BY_PLAIN_TEXT)
                if (QDRESULT status = WriteConnector(writer))
                    return status;
            QDRESULT status = 0;
            // Making the typed search and its values may throw a status. It is caught here so that
            // the caller gets it as a return value, like every other failure.
            try {
                status = WriteSearch(writer, db, search);
            } catch (QDRESULT thrown) {
                status = thrown;
            }
            if (status)
                return status;
            // Tested after each search, so that a long list stops as soon as the limit is passed.
            // At this point Out also shows lengths that were cut to a WORD in a record.
            if (writer.Out.size() > kMaxQueryBytes)
                return QDERR_OUT_OF_RANGE;
            previous = type;
        }
    }
    return agent->CreateItem(QDString("$AssistQuery"), TYPE_QUERY, writer.Out.data(), (DWORD)writer.Out.size(),
                             ITEM_SIGN, QDITEMOPTION_REPLACE, nullptr);
}

}  // namespace


// Gives either the list held in memory or the one stored in the note. Reading the note does not
// change the list in memory, and the output is assigned only at the end, so after a failure it is
// what it was.
QDRESULT QDAgentBody::GetSearches(QDSearches* searches, int fromNote)
{
    if (!searches)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (!fromNote) {
        QDSearches copy(Searches.IsNull() ? nullptr : Searches.GetSearchesBody());
        *searches = copy;
        return 0;
    }
    // Starts without searches. An agent that has no query item therefore succeeds with an empty
    // result.
    QDSearches result(nullptr);
    if (HasItem(QDString("$AssistQuery"))) {
        QDItem item;
        if (QDRESULT status = GetItem(QDString("$AssistQuery"), &item))
            return status;
        std::string value(item.GetValueSize(), '\0');
        if (QDRESULT status = item.Read(0, (DWORD)value.size(), value.data()))
            return status;
        QueryReader reader(std::move(value));
        // Starts behind the type word and the query header; a value that ends there contains no
        // records and the loop does not run.
        reader.Position = ODSLength(ODS_WORD) + ODSLength(ODS_CDQUERYHEADER);
        while (reader.Position < reader.Size()) {
            WORD signature = 0;
            size_t start = reader.Position;
            if (QDRESULT status = reader.Word(&signature))
                return QDReport(status);
            // The signature is only looked at. The position goes back because each record reader
            // reads the signature again as the first field of its structure.
            reader.Position = start;
            QDRESULT status = 0;
            // A stored value that does not convert (a date-time out of range, a text too long) is
            // this read's status, never an exception out of the load.
            try {
                switch (signature) {
                case SIG_QUERY_TEXTTERMS: status = ReadTextTerms(reader, &result); break;
                case SIG_QUERY_BYFIELD: status = ReadFieldCondition(reader, &result); break;
                case SIG_QUERY_BYFORM: status = ReadFieldsInForm(reader, &result); break;
                case SIG_QUERY_FORMUSED: status = ReadFormUsed(reader, &result); break;
                case SIG_QUERY_BYFOLDER: status = ReadFolder(reader, &result); break;
                // An unknown record ends the read, rather than being skipped and leaving a list
                // that silently lacks a search.
                default: status = QDERR_CORRUPT;
                }
            } catch (QDRESULT thrown) {
                status = thrown;
            }
            if (status)
                return QDReport(status);
        }
    }
    *searches = result;
    return 0;
}

// The two targets are separate: with toNote only the item is written and the list in memory stays,
// without it only the list changes. The agent is marked as modified in both cases, before the
// write is tried.
QDRESULT QDAgentBody::SetSearches(const QDSearches& searches, int toNote)
{
    StateFlags |= QDAGENTSTATE_MODIFIED;
    if (!toNote) {
        Searches = QDSearches(searches.IsNull() ? nullptr : searches.GetSearchesBody());
        return 0;
    }
    if (QDRESULT status = WriteQuery(this, searches))
        return QDReport(status);
    return 0;
}
