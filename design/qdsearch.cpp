/*
 * qdsearch.cpp: the search criteria of agents as values: the bodies of the ten kinds with their
 * defaults, the handles that share them or copy them by kind, and the list of searches that grows
 * ten slots at a time. Nothing here reaches the platform or a note; qdagquery.cpp stores them.
 */
#include "qdsearch.h"

#include <new>
#include <memory>

namespace {

/* A list of its own holding the entries of `source` (no value when it has none). */
QDText CopyList(const QDText& source)
{
    // Stays without a value when the source has no body or no entries. QDText is a handle, so
    // handing over the source itself could leave two owners editing one list. A failed copy is
    // thrown, since the result has no place for a status.
    QDText copy;
    if (source.GetTextBody() && source.GetCount() > 0)
        QDThrowIfError(copy.SetValue(source));
    return copy;
}

/* A text list of one empty entry, the default of the kinds that keep a list. */
QDText OneEmptyEntry()
{
    // An empty entry is not the same as an empty list: this one has a count of 1 and so survives
    // CopyList, while a list without entries comes out of it with no value.
    QDText list;
    (void)list.SetValue(QDString(""));  // an empty text
    return list;
}

}  // namespace

/* ---- Bodies ---- */

QDSearchByAuthorBody::QDSearchByAuthorBody()
    : QDSearchBody(QDSEARCHTYPE_BY_AUTHOR), AuthorList(OneEmptyEntry()), Contains(TRUE)
{
}

// An empty list passed here leaves the search with no list value, unlike the default constructor,
// which starts with one empty entry.
QDSearchByAuthorBody::QDSearchByAuthorBody(const QDText& authors, int contains)
    : QDSearchBody(QDSEARCHTYPE_BY_AUTHOR), AuthorList(CopyList(authors)), Contains(contains)
{
}

// Written out because copying member by member would copy the list's handle rather than its
// entries.
QDSearchByAuthorBody::QDSearchByAuthorBody(const QDSearchByAuthorBody& other)
    : QDSearchBody(other), AuthorList(CopyList(other.AuthorList)), Contains(other.Contains)
{
}

QDSearchByAuthorBody& QDSearchByAuthorBody::operator=(const QDSearchByAuthorBody& other)
{
    if (this != &other) {
        QDSearchBody::operator=(other);
        // The new list is complete before the old one is replaced, so if the copy throws,
        // AuthorList keeps what it held.
        AuthorList = CopyList(other.AuthorList);
        Contains = other.Contains;
    }
    return *this;
}

// The caller gets a copy and may edit it freely; a change reaches the search only through
// SetAuthorList.
QDText QDSearchByAuthorBody::GetAuthorList() const { return CopyList(AuthorList); }

QDRESULT QDSearchByAuthorBody::SetAuthorList(const QDText& authors)
{
    // A failing copy leaves as an exception, so the status returned is 0 whenever the call returns
    // at all.
    AuthorList = CopyList(authors);
    return 0;
}

QDSearchByDateBody::QDSearchByDateBody()
    : QDSearchBody(QDSEARCHTYPE_BY_DATE), IsDateCreated(TRUE), DateCondition(QDSEARCHDATECOND_0),
      Date1(QDDATETIMESPECIAL_MINIMUM), Date2(QDDATETIMESPECIAL_MINIMUM), NumberOfDays(0)
{
}

// Stores the values as given. Nothing here checks that the dates or the number of days go with the
// condition, so the caller has to supply a matching set.
QDSearchByDateBody::QDSearchByDateBody(int created, QDSEARCHDATECOND condition, const QDDatetime& date1,
                                       const QDDatetime& date2, DWORD days)
    : QDSearchBody(QDSEARCHTYPE_BY_DATE), IsDateCreated(created), DateCondition(condition), Date1(date1),
      Date2(date2), NumberOfDays(days)
{
}

QDRESULT QDSearchByDateBody::SetDateCondition(QDSEARCHDATECOND condition)
{
    // Changes the condition alone. Dates and days set for an earlier condition stay in place until
    // their own setters are called.
    DateCondition = condition;
    return 0;
}

QDRESULT QDSearchByDateBody::SetDate1(const QDDatetime& date)
{
    Date1 = date;
    return 0;
}

QDRESULT QDSearchByDateBody::SetDate2(const QDDatetime& date)
{
    Date2 = date;
    return 0;
}

QDRESULT QDSearchByDateBody::SetNumberOfDays(DWORD days)
{
    NumberOfDays = days;
    return 0;
}

// The strings start empty rather than null, so they hold a value before any setter is called.
QDSearchByTextInFieldBody::QDSearchByTextInFieldBody()
    : QDSearchBody(QDSEARCHTYPE_BY_TEXT_IN_FIELD), Contains(TRUE), FieldName(""), SearchString("")
{
}

QDSearchByTextInFieldBody::QDSearchByTextInFieldBody(int contains, const QDString& field, const QDString& text)
    : QDSearchBody(QDSEARCHTYPE_BY_TEXT_IN_FIELD), Contains(contains), FieldName(field), SearchString(text)
{
}

QDRESULT QDSearchByTextInFieldBody::SetFieldName(const QDString& field)
{
    FieldName = field;
    return 0;
}

QDRESULT QDSearchByTextInFieldBody::SetSearchString(const QDString& text)
{
    SearchString = text;
    return 0;
}

QDSearchByNumberInFieldBody::QDSearchByNumberInFieldBody()
    : QDSearchBody(QDSEARCHTYPE_BY_NUMBER_IN_FIELD), FieldName(""), NumberCondition(QDSEARCHNUMBERCOND_0),
      Number1(0.0), Number2(0.0)
{
}

QDSearchByNumberInFieldBody::QDSearchByNumberInFieldBody(const QDString& field, QDSEARCHNUMBERCOND condition,
                                                         const double& number1, const double& number2)
    : QDSearchBody(QDSEARCHTYPE_BY_NUMBER_IN_FIELD), FieldName(field), NumberCondition(condition),
      Number1(number1), Number2(number2)
{
}

QDRESULT QDSearchByNumberInFieldBody::SetFieldName(const QDString& field)
{
    // The name is taken as it comes; whether such a field exists is not looked into.
    FieldName = field;
    return 0;
}

QDRESULT QDSearchByNumberInFieldBody::SetNumberCondition(QDSEARCHNUMBERCOND condition)
{
    // Both numbers keep their values when the condition changes, so set them again if the new
    // condition reads them differently.
    NumberCondition = condition;
    return 0;
}

QDRESULT QDSearchByNumberInFieldBody::SetNumber1(const double& number)
{
    Number1 = number;
    return 0;
}

QDRESULT QDSearchByNumberInFieldBody::SetNumber2(const double& number)
{
    Number2 = number;
    return 0;
}

QDSearchByDateInFieldBody::QDSearchByDateInFieldBody()
    : QDSearchBody(QDSEARCHTYPE_BY_DATE_IN_FIELD), FieldName(""), DateCondition(QDSEARCHDATECOND_0),
      Date1(QDDATETIMESPECIAL_MINIMUM), Date2(QDDATETIMESPECIAL_MINIMUM), NumberOfDays(0)
{
}

// Takes no number of days, unlike the constructor of the search by date. It starts at 0, and a
// condition that counts days needs SetNumberOfDays afterwards.
QDSearchByDateInFieldBody::QDSearchByDateInFieldBody(const QDString& field, QDSEARCHDATECOND condition,
                                                     const QDDatetime& date1, const QDDatetime& date2)
    : QDSearchBody(QDSEARCHTYPE_BY_DATE_IN_FIELD), FieldName(field), DateCondition(condition), Date1(date1),
      Date2(date2), NumberOfDays(0)
{
}

QDRESULT QDSearchByDateInFieldBody::SetFieldName(const QDString& field)
{
    FieldName = field;
    return 0;
}

QDRESULT QDSearchByDateInFieldBody::SetDateCondition(QDSEARCHDATECOND condition)
{
    DateCondition = condition;
    return 0;
}

QDRESULT QDSearchByDateInFieldBody::SetDate1(const QDDatetime& date)
{
    Date1 = date;
    return 0;
}

QDRESULT QDSearchByDateInFieldBody::SetDate2(const QDDatetime& date)
{
    Date2 = date;
    return 0;
}

QDRESULT QDSearchByDateInFieldBody::SetNumberOfDays(DWORD days)
{
    NumberOfDays = days;
    return 0;
}

// The two lists stay without a value instead of getting one empty entry, because an entry here
// would count as a field with a value.
QDSearchByFieldsInFormBody::QDSearchByFieldsInFormBody()
    : QDSearchBody(QDSEARCHTYPE_BY_FIELDS_IN_FORM), FormName("")
{
}

// The lists run side by side: the value at an index belongs to the name at the same index. They
// are copied as given, so the caller must pass them in matching order and length.
QDSearchByFieldsInFormBody::QDSearchByFieldsInFormBody(const QDString& form, const QDText& fields,
                                                       const QDText& values)
    : QDSearchBody(QDSEARCHTYPE_BY_FIELDS_IN_FORM), FormName(form), FieldNames(CopyList(fields)),
      FieldValues(CopyList(values))
{
}

QDSearchByFieldsInFormBody::QDSearchByFieldsInFormBody(const QDSearchByFieldsInFormBody& other)
    : QDSearchBody(other), FormName(other.FormName), FieldNames(CopyList(other.FieldNames)),
      FieldValues(CopyList(other.FieldValues))
{
}

QDSearchByFieldsInFormBody& QDSearchByFieldsInFormBody::operator=(const QDSearchByFieldsInFormBody& other)
{
    if (this != &other) {
        QDSearchBody::operator=(other);
        FormName = other.FormName;
        FieldNames = CopyList(other.FieldNames);
        FieldValues = CopyList(other.FieldValues);
    }
    return *this;
}

// The names come as a copy, so reordering or deleting entries in it cannot pull the two lists
// apart.
QDText QDSearchByFieldsInFormBody::GetFieldNames() const { return CopyList(FieldNames); }

QDRESULT QDSearchByFieldsInFormBody::SetFormName(const QDString& form)
{
    // The fields and values already set are kept, even though they were chosen for the former
    // form.
    FormName = form;
    return 0;
}

// Sets or adds one pair. With names "A" and "B", setting "B" replaces the value at index 1, while
// setting "C" appends to both lists and gives it index 2. An empty value is accepted; a null one
// is refused.
QDRESULT QDSearchByFieldsInFormBody::SetField(const QDString& field, const QDString& value)
{
    if (field.IsNull() || value.IsNull())
        return QDReport(QDERR_INVALID_PARAMETER);
    DWORD index = 0;
    // The body and the count are tested before the search, because a list that was never filled
    // has no text body to look in.
    if (FieldNames.GetTextBody() && FieldNames.GetCount() > 0 && FieldNames.FindEntry(field, &index) == 0) {
        FieldValues[index] = value;
        return 0;
    }
    // Name and value are appended together; adding to one list alone would shift every later pair.
    FieldNames << field;
    FieldValues << value;
    return 0;
}

// Removes the name and the value at the same index, so the pairs behind it move up together:
// taking "B" out of "A", "B", "C" leaves "C" at index 1 in both lists. A null or unknown name is
// no error and changes nothing.
QDRESULT QDSearchByFieldsInFormBody::RemoveField(const QDString& field)
{
    DWORD index = 0;
    if (!field.IsNull() && FieldNames.GetTextBody() && FieldNames.GetCount() > 0 &&
        FieldNames.FindEntry(field, &index) == 0) {
        (void)FieldNames.Delete(index, 1);  // an index just found
        // The constructor accepts lists of different length, so there may be no value at this
        // index.
        if (FieldValues.GetTextBody() && index < FieldValues.GetCount())
            (void)FieldValues.Delete(index, 1);  // tested in range
    }
    return 0;
}

// Writes the result only when the field was found; on an error the caller's string keeps what it
// had.
QDRESULT QDSearchByFieldsInFormBody::GetFieldSearchString(const QDString& field, QDString* out)
{
    if (field.IsNull() || !out)
        return QDReport(QDERR_INVALID_PARAMETER);
    DWORD index = 0;
    if (!FieldNames.GetTextBody() || FieldNames.GetCount() == 0 || FieldNames.FindEntry(field, &index) != 0)
        return QDReport(QDERR_NOT_FOUND);
    *out = QDString(FieldValues[index]);
    return 0;
}

QDSearchInFolderBody::QDSearchInFolderBody() : QDSearchBody(QDSEARCHTYPE_IN_FOLDER), FolderName("") {}

QDSearchInFolderBody::QDSearchInFolderBody(const QDString& folder)
    : QDSearchBody(QDSEARCHTYPE_IN_FOLDER), FolderName(folder)
{
}

QDRESULT QDSearchInFolderBody::SetFolderName(const QDString& folder)
{
    FolderName = folder;
    return 0;
}

QDSearchByFormUsedBody::QDSearchByFormUsedBody()
    : QDSearchBody(QDSEARCHTYPE_BY_FORM_USED), FormNames(OneEmptyEntry())
{
}

QDSearchByFormUsedBody::QDSearchByFormUsedBody(const QDText& forms)
    : QDSearchBody(QDSEARCHTYPE_BY_FORM_USED), FormNames(CopyList(forms))
{
}

QDSearchByFormUsedBody::QDSearchByFormUsedBody(const QDSearchByFormUsedBody& other)
    : QDSearchBody(other), FormNames(CopyList(other.FormNames))
{
}

QDSearchByFormUsedBody& QDSearchByFormUsedBody::operator=(const QDSearchByFormUsedBody& other)
{
    if (this != &other) {
        QDSearchBody::operator=(other);
        // As with the authors, the form names are copied entry by entry so that the two searches
        // stay independent.
        FormNames = CopyList(other.FormNames);
    }
    return *this;
}

QDText QDSearchByFormUsedBody::GetFormNames() const { return CopyList(FormNames); }

QDRESULT QDSearchByFormUsedBody::SetFormNames(const QDText& forms)
{
    FormNames = CopyList(forms);
    return 0;
}

QDSearchByTextTermsBody::QDSearchByTextTermsBody()
    : QDSearchBody(QDSEARCHTYPE_BY_TEXT_TERMS), IsAny(TRUE), SearchStrings(OneEmptyEntry())
{
}

// The flag and the list belong together: the flag applies to the list of terms as a whole, not to
// single entries.
QDSearchByTextTermsBody::QDSearchByTextTermsBody(int any, const QDText& terms)
    : QDSearchBody(QDSEARCHTYPE_BY_TEXT_TERMS), IsAny(any), SearchStrings(CopyList(terms))
{
}

QDSearchByTextTermsBody::QDSearchByTextTermsBody(const QDSearchByTextTermsBody& other)
    : QDSearchBody(other), IsAny(other.IsAny), SearchStrings(CopyList(other.SearchStrings))
{
}

QDSearchByTextTermsBody& QDSearchByTextTermsBody::operator=(const QDSearchByTextTermsBody& other)
{
    if (this != &other) {
        QDSearchBody::operator=(other);
        IsAny = other.IsAny;
        SearchStrings = CopyList(other.SearchStrings);
    }
    return *this;
}

QDText QDSearchByTextTermsBody::GetSearchStrings() const { return CopyList(SearchStrings); }

QDRESULT QDSearchByTextTermsBody::SetSearchStrings(const QDText& terms)
{
    // The former terms are replaced, not added to; an empty list leaves the search with no terms
    // value.
    SearchStrings = CopyList(terms);
    return 0;
}

QDSearchByPlainTextBody::QDSearchByPlainTextBody() : QDSearchBody(QDSEARCHTYPE_BY_PLAIN_TEXT), SearchString("") {}

QDSearchByPlainTextBody::QDSearchByPlainTextBody(const QDString& text)
    : QDSearchBody(QDSEARCHTYPE_BY_PLAIN_TEXT), SearchString(text)
{
}

QDRESULT QDSearchByPlainTextBody::SetSearchString(const QDString& text)
{
    SearchString = text;
    return 0;
}

/* ---- Handles ---- */

QDSearch::QDSearch(QDSearchBody* body)
    : QDHandle<QDSearchBody>(body), Type(body ? body->GetSearchType() : QDSEARCHTYPE_NONE)
{
}

// Takes over both the body and the type, so the handle can change its kind here. CopyOf and
// ShareOf keep the type and refuse a source of another one.
QDSearch& QDSearch::operator=(const QDSearch& other)
{
    if (this != &other) {
        QDHandle<QDSearchBody>::operator=(other);
        Type = other.Type;
    }
    return *this;
}

// Gives this handle a body of its own, cloned from the source, so later changes to one do not show
// in the other. Both must be of the same kind, and handles without a kind are refused.
void QDSearch::CopyOf(const QDSearch& source)
{
    if (source.Type != Type || Type == QDSEARCHTYPE_NONE)
        QDThrow(QDERR_CONVERSION);
    QDSearchBody* from = source.GetSearchBody();
    // The clone is made before the old body is let go, so copying a handle onto itself works. A
    // source without a body empties this handle, but its type stays.
    QDHandle<QDSearchBody>::operator=(from ? from->Clone() : nullptr);
}

// Makes both handles refer to one body, so a change through either shows in both. Unlike CopyOf,
// it accepts two handles without a kind.
void QDSearch::ShareOf(const QDSearch& source)
{
    if (this == &source)
        return;
    if (source.Type != Type)
        QDThrow(QDERR_WRONG_TYPE);
    QDHandle<QDSearchBody>::operator=(source);
}

QDSearchByAuthor::QDSearchByAuthor(const QDText& authors, int contains)
    : QDSearchOf(new QDSearchByAuthorBody(authors, contains))
{
}

QDSearchByDate::QDSearchByDate(int created, QDSEARCHDATECOND condition, const QDDatetime& date1,
                               const QDDatetime& date2, DWORD days)
    : QDSearchOf(new QDSearchByDateBody(created, condition, date1, date2, days))
{
}

QDSearchByTextInField::QDSearchByTextInField(int contains, const QDString& field, const QDString& text)
    : QDSearchOf(new QDSearchByTextInFieldBody(contains, field, text))
{
}

QDSearchByNumberInField::QDSearchByNumberInField(const QDString& field, QDSEARCHNUMBERCOND condition,
                                                 const double& number1, const double& number2)
    : QDSearchOf(new QDSearchByNumberInFieldBody(field, condition, number1, number2))
{
}

QDSearchByDateInField::QDSearchByDateInField(const QDString& field, QDSEARCHDATECOND condition,
                                             const QDDatetime& date1, const QDDatetime& date2)
    : QDSearchOf(new QDSearchByDateInFieldBody(field, condition, date1, date2))
{
}

// The body copies both lists, so the caller's lists are not tied to the search afterwards.
QDSearchByFieldsInForm::QDSearchByFieldsInForm(const QDString& form, const QDText& fields, const QDText& values)
    : QDSearchOf(new QDSearchByFieldsInFormBody(form, fields, values))
{
}

QDSearchInFolder::QDSearchInFolder(const QDString& folder) : QDSearchOf(new QDSearchInFolderBody(folder)) {}

QDSearchByFormUsed::QDSearchByFormUsed(const QDText& forms) : QDSearchOf(new QDSearchByFormUsedBody(forms)) {}

QDSearchByTextTerms::QDSearchByTextTerms(int any, const QDText& terms)
    : QDSearchOf(new QDSearchByTextTermsBody(any, terms))
{
}

QDSearchByPlainText::QDSearchByPlainText(const QDString& text) : QDSearchOf(new QDSearchByPlainTextBody(text)) {}

/* ---- The list ---- */

QDSearchesBody::QDSearchesBody()
{
    // The nothrow form returns null when memory runs out, which lets the failure be thrown as the
    // library's own error.
    Slots.reset(new (std::nothrow) QDSearch[10]);
    if (!Slots)
        QDThrow(QDERR_NO_MEMORY);
    Capacity = 10;
}

QDSearchesBody::~QDSearchesBody() = default;

QDSearch& QDSearchesBody::operator[](DWORD index)
{
    if (!Slots)
        QDThrow(QDERR_NO_BODY);
    // The test is against Count, not Capacity: slots past the count exist but are not entries. The
    // reference returned holds only until the array is next reallocated.
    if (index >= Count)
        QDThrow(QDERR_SUBSCRIPT_RANGE);
    return Slots[index];
}

// Moves the list into a larger array. The new one is filled before it replaces the old, so running
// out of memory leaves the list as it was.
QDRESULT QDSearchesBody::ReallocateArray(DWORD count)
{
    // A smaller request is raised to the number of entries, so no entry is ever cut off.
    if (count < Count)
        count = Count;
    // Rounds up to the next multiple of ten strictly above the count: 9 gives 10, 10 gives 20 and
    // 25 gives 30. There is thus at least one free slot.
    DWORD size = (count / 10) * 10 + 10;
    std::unique_ptr<QDSearch[]> grown(new (std::nothrow) QDSearch[size]);
    if (!grown)
        return QDReport(QDERR_NO_MEMORY);
    for (DWORD i = 0; i < Count; ++i)
        grown[i] = Slots[i];
    Slots = std::move(grown);
    Capacity = size;
    return 0;
}

QDRESULT QDSearchesBody::Append(const QDSearch& search)
{
    if (!Slots || Capacity < Count + 1)
        if (QDRESULT status = ReallocateArray(Count + 1))
            return status;
    Slots[Count++] = search;
    return 0;
}

QDRESULT QDSearchesBody::Insert(DWORD index, const QDSearch& search)
{
    // A position past the end is not an error; the search is then appended.
    if (index > Count)
        index = Count;
    if (!Slots || Capacity < Count + 1)
        if (QDRESULT status = ReallocateArray(Count + 1))
            return status;
    // Runs from the end backwards so that no entry is overwritten before it has moved. With three
    // entries and index 1, slot 3 takes slot 2, slot 2 takes slot 1, and slot 1 is free.
    for (DWORD i = Count; i > index; --i)
        Slots[i] = Slots[i - 1];
    Slots[index] = search;
    ++Count;
    return 0;
}

QDRESULT QDSearchesBody::Delete(DWORD start, DWORD count)
{
    if (!Slots)
        return QDReport(QDERR_NO_BODY);
    // A start equal to the count is allowed: nothing is deleted, and a count above 0 gives the
    // warning.
    if (start > Count)
        return QDReport(QDERR_SUBSCRIPT_RANGE);
    QDRESULT result = 0;
    // Subtracting cannot wrap, because start was just tested; start + count could overflow for a
    // huge count. With 5 entries, start 3 and count 4, two are deleted and the warning is
    // returned.
    if (count > Count - start) {
        count = Count - start;
        result = QDWARN_END_DATA_REACHED;
    }
    // Moves the tail down. With 5 entries, start 1 and count 2, slots 1 and 2 take the contents of
    // slots 3 and 4.
    for (DWORD i = start; i + count < Count; ++i)
        Slots[i] = Slots[i + count];
    // The slots left over still hold handles on searches that moved or were deleted. Emptying them
    // gives up those references; the capacity stays.
    for (DWORD i = Count - count; i < Count; ++i)
        Slots[i] = QDSearch();
    Count -= count;
    return result;
}

QDRESULT QDSearchesBody::CopyBody(const QDSearchesBody* source)
{
    if (!source)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (source == this)
        return 0;
    Slots.reset();
    // Both must be zero before the array is allocated: ReallocateArray copies Count entries out of
    // Slots, which is now null.
    Count = Capacity = 0;
    if (QDRESULT status = ReallocateArray(source->Count))
        return status;
    // Copies the handles, so the two lists are separate but their entries share the search bodies.
    for (DWORD i = 0; i < source->Count; ++i)
        Slots[i] = source->Slots[i];
    Count = source->Count;
    return 0;
}

QDSearches::QDSearches(QDSearchesBody* source) { CreateBody(source); }

// Copying a handle makes a new list instead of sharing the old one. A source without a list is
// thrown as an error.
QDSearches::QDSearches(const QDSearches& other) : QDHandle<QDSearchesBody>() { CreateBody(other.BodyOrThrow()); }

QDSearches& QDSearches::operator=(const QDSearches& other)
{
    if (this != &other)
        CreateBody(other.BodyOrThrow());
    return *this;
}

void QDSearches::CreateBody(QDSearchesBody* source)
{
    if (source && source->GetClassID() != QDCLASSID_QDSEARCHESBODY)
        QDThrow(QDERR_CONVERSION);
    // The copy is whole before the handle lets go of what it held (perhaps the source's last
    // reference): a copy that runs out of memory is thrown, as a constructor or operator must, and
    // leaves the handle as it was rather than holding a list short of searches.
    QDSearchesBody* made = new QDSearchesBody();
    // The local reference keeps the new list alive while it is filled, and releasing it is what
    // frees the list on the failure paths.
    made->AddReference();
    QDRESULT status = 0;
    try {
        if (source)
            status = made->CopyBody(source);
    } catch (...) {
        QDBody::ReleaseReference(made);
        throw;
    }
    // Only errors discard the copy; a warning lets it through.
    if (QDIsError(status)) {
        QDBody::ReleaseReference(made);
        QDThrow(status);
    }
    QDHandle<QDSearchesBody>::operator=(made);
    // The handle holds a reference of its own by now, so the local one is given up.
    QDBody::ReleaseReference(made);
}

// The result is a copy of the handle: assigning to it does not alter the list, but changing its
// search does, because the body is shared. An index past the end throws.
QDSearch QDSearches::operator[](DWORD index) const { return (*BodyOrThrow())[index]; }

QDRESULT QDSearches::Insert(DWORD index, const QDSearch& search)
{
    // A handle without a list gets an empty one at the first insertion, so callers need not create
    // it.
    if (!body())
        QDHandle<QDSearchesBody>::operator=(new QDSearchesBody());
    return body()->Insert(index, search);
}

QDRESULT QDSearches::Append(const QDSearch& search)
{
    if (!body())
        QDHandle<QDSearchesBody>::operator=(new QDSearchesBody());
    return body()->Append(search);
}

QDRESULT QDSearches::Delete(DWORD start, DWORD count)
{
    // Unlike Insert and Append, this creates no list, as there would be nothing in it to delete.
    return ForwardResult([&](QDSearchesBody* list) { return list->Delete(start, count); });
}
