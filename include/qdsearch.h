/*
 * qdsearch.h: formula search options, and the callback through which the platform hands every note
 * a formula search found to the library, which narrows the hits by type, date window and count.
 * Also the search criteria of agents: QDSearch and its ten kinds, values over shared bodies that
 * carry their kind with them, and the list QDSearches.
 */
#ifndef QDSEARCH_H
#define QDSEARCH_H

#include <memory>

#include "qdcommon.h"
#include "qddtime.h"
#include "qdstring.h"
#include "qdtext.h"
#include "pcsearch.h"

/* The note types a search picks out one of: the default form and the default view. */
#define QDNOTETYPE_DEFAULT_FORM 0x18004u
/* Split as SetNoteType describes, 0xE8008 is class 0x8008 in the low word with design type 0x0E in
   bits 16 to 23. The form value before it, 0x18004, is class 0x8004 with design type 1. */
#define QDNOTETYPE_DEFAULT_VIEW 0xE8008u

/* What a formula search accepts. A date left unset (all bytes 0xFF) excludes nothing. */
class QDAPI QDSearchOptions : public QDPellumClass {
public:
    QDSearchOptions();
    QDSearchOptions(const QDSearchOptions& other);
    QDSearchOptions& operator=(const QDSearchOptions& other);
    ~QDSearchOptions() override;

    /* The options hold two numbers and three stamps by value, so there is nothing to release and
       closing just reports success. */
    QDRESULT Close() override { return 0; }
    QDCLASSID GetClassID() const override { return QDCLASSID_QDSEARCHOPTIONS; }

    /* The 32-bit note type: class in the low word, design type in bits 16 to 23 (default 1). */
    QD_NODISCARD QDRESULT SetNoteType(DWORD notetype);
    DWORD GetNoteType() const { return NoteType; }
    /* 0: no limit. */
    QD_NODISCARD QDRESULT SetMaxNotes(DWORD maximum);
    DWORD GetMaxNotes() const { return MaxNotes; }
    /* Inclusive bounds on the notes' time stamps. A date-time never set throws 0xC000001E; text
     * that does not parse gives the parse status and leaves the date as it was. */
    QD_NODISCARD QDRESULT SetBeginDate(const QDDatetime& date);
    QD_NODISCARD QDRESULT SetBeginDate(const QDString& text);
    QD_NODISCARD QDRESULT SetEndDate(const QDDatetime& date);
    QD_NODISCARD QDRESULT SetEndDate(const QDString& text);
    /* The stamp the platform reported at the end of the last search made with these options. */
    QD_NODISCARD QDRESULT SetCompletedDate(TIMEDATE* stamp);
    /* The three date getters build a new QDDatetime from the stored stamp on each call, and do so
       for a stamp that is still unset (all bytes 0xFF) as well. Nothing here tells the caller that
       the date was not set. */
    QDDatetime GetBeginDate() const { return QDDatetime(BeginDate); }
    QDDatetime GetCompletedDate() const { return QDDatetime(CompletedDate); }
    QDDatetime GetEndDate() const { return QDDatetime(EndDate); }

    /* Points at the member itself, not at a copy, and has the type that Begin in QDSearchContext
       takes. The pointer is good only while these options live, and a later SetBeginDate shows
       through it. */
    const TIMEDATE* BeginStamp() const { return &BeginDate; }
    const TIMEDATE* EndStamp() const { return &EndDate; }

private:
    /* Static, with the stamp to fill passed in, so one parser can serve both the begin and the end
       date without touching the rest of the options. */
    QD_NODISCARD static QDRESULT ParseInto(const QDString& text, TIMEDATE* target);

    /* None of these five members has an initialiser, so a constructor has to set them all. For a
       date that means all bytes 0xFF when it is to exclude nothing, since a zeroed stamp is not
       the unset pattern. */
    TIMEDATE BeginDate;
    TIMEDATE CompletedDate;
    TIMEDATE EndDate;
    DWORD MaxNotes;
    DWORD NoteType;
};

/* What a formula search hands the platform, and the platform back to ProcessNote with every hit. */
struct QDSearchContext {
    IDTABLEHANDLE Table;
    /* Begin and End are borrowed: the context frees nothing, and the stamps they point at must
       stay alive until the search has ended. */
    const TIMEDATE* Begin;
    const TIMEDATE* End;
    DWORD Maximum;
    DWORD Count;
    DWORD NoteType;
    /* A failure the callback caught: it ended the walk, and the search reports it. */
    QDRESULT Failure;
};

/* The platform's callback of a formula search: 0 goes on, anything else ends the search. */
extern "C" QDAPI STATUS ProcessNote(void* context, const SEARCH_MATCH* match, const void* summary);

/* ---- Search criteria of agents ---- */

enum QDSEARCHTYPE : BYTE {
    /* The code of a QDSearch made without a kind. The ten codes after it each have one body class
       and one handle class in this header, so a new kind needs a code, a body and a handle
       together. */
    QDSEARCHTYPE_NONE = 0,
    QDSEARCHTYPE_BY_AUTHOR = 1,
    QDSEARCHTYPE_BY_DATE = 2,
    QDSEARCHTYPE_BY_TEXT_IN_FIELD = 3,
    QDSEARCHTYPE_BY_NUMBER_IN_FIELD = 4,
    QDSEARCHTYPE_BY_DATE_IN_FIELD = 5,
    QDSEARCHTYPE_BY_FIELDS_IN_FORM = 6,
    QDSEARCHTYPE_IN_FOLDER = 7,
    QDSEARCHTYPE_BY_FORM_USED = 8,
    QDSEARCHTYPE_BY_TEXT_TERMS = 9,
    QDSEARCHTYPE_BY_PLAIN_TEXT = 10
};

/* The comparisons of dates and numbers; the platform decides what each one means. */
enum QDSEARCHDATECOND : BYTE {
    /* The numbers are implicit, 0 for QDSEARCHDATECOND_0 up to 9 for QDSEARCHDATECOND_9, so a
       value put in anywhere but at the end shifts those after it. Searches by date and by date in
       a field share this enum. */
    QDSEARCHDATECOND_0, QDSEARCHDATECOND_1, QDSEARCHDATECOND_2, QDSEARCHDATECOND_3, QDSEARCHDATECOND_4,
    QDSEARCHDATECOND_5, QDSEARCHDATECOND_6, QDSEARCHDATECOND_7, QDSEARCHDATECOND_8, QDSEARCHDATECOND_9
};
/* Numbered 0 to 5 in the same implicit way. As a type of its own it keeps a date condition from
   being passed where a number condition is expected, because one enum does not convert to another
   without a cast. */
enum QDSEARCHNUMBERCOND : BYTE {
    QDSEARCHNUMBERCOND_0, QDSEARCHNUMBERCOND_1, QDSEARCHNUMBERCOND_2, QDSEARCHNUMBERCOND_3,
    QDSEARCHNUMBERCOND_4, QDSEARCHNUMBERCOND_5
};

/* The body every kind of search derives from: its kind. Setters change a body in place, so every
 * handle and list slot that shares it sees the change. */
class QDAPI QDSearchBody : public QDBody {
public:
    /* The derived class names its kind here. There is no setter for it, so after construction the
       code can change only through assignment. */
    explicit QDSearchBody(QDSEARCHTYPE type) : Type(type) {}
    /* QDBody is built fresh and not copied from the source, so base state that belongs to the
       source body does not pass to the copy. The new body keeps only the kind, and the derived
       copy constructors add the fields. */
    QDSearchBody(const QDSearchBody& other) : QDBody(), Type(other.Type) {}
    QDSearchBody& operator=(const QDSearchBody& other)
    {
        if (this != &other) {
            /* Goes straight to QDPellumClass and passes over QDBody's own assignment. What QDBody
               holds for the target stays as it was, as it must for a body that handles may be
               sharing while its contents change. */
            QDPellumClass::operator=(other);
            Type = other.Type;
        }
        return *this;
    }
    QDCLASSID GetClassID() const override { return QDCLASSID_QDSEARCHBODY; }
    /* None of the ten kinds overrides this. Their fields are values that are cleaned up by their
       own destructors. */
    QDRESULT Close() override { return 0; }
    /* A new body of the same kind holding copies of the fields. */
    virtual QDSearchBody* Clone() const = 0;
    QDSEARCHTYPE GetSearchType() const { return Type; }

private:
    QDSEARCHTYPE Type;
};

/* The bodies with QDText members (this one, fields in form, form used and text terms) declare
   their copy operations here and define them elsewhere, where the other six use the defaulted
   ones. When a member is added to one of these four, check that both definitions carry it over. */
class QDAPI QDSearchByAuthorBody : public QDSearchBody {
public:
    /* Made uses this constructor when a setter runs on a handle without a body. A body class
       without a constructor that takes no arguments could not be used with QDSearchOf. */
    QDSearchByAuthorBody();
    QDSearchByAuthorBody(const QDText& authors, int contains);
    QDSearchByAuthorBody(const QDSearchByAuthorBody& other);
    QDSearchByAuthorBody& operator=(const QDSearchByAuthorBody& other);
    QDCLASSID GetClassID() const override { return QDCLASSID_QDSEARCHBYAUTHORBODY; }
    /* Clone runs the copy constructor of the real class, so it copies just what that constructor
       copies. The result is a new body that no handle holds yet: the caller has to give it to a
       handle or delete it. */
    QDSearchBody* Clone() const override { return new QDSearchByAuthorBody(*this); }
    QDText GetAuthorList() const;
    int GetContains() const { return Contains; }
    QD_NODISCARD QDRESULT SetAuthorList(const QDText& authors);
    /* The flag is stored as given and not reduced to 0 or 1: after SetContains(5), GetContains
       returns 5. Test it for zero or non-zero, not for equality with 1. */
    void SetContains(int contains) { Contains = contains; }

private:
    QDText AuthorList;
    /* A plain int without an initialiser, so both constructors that do not copy have to give it a
       value. The same holds for the ints, enums, counts and doubles in the other bodies. */
    int Contains;
};

class QDAPI QDSearchByDateBody : public QDSearchBody {
public:
    QDSearchByDateBody();
    /* Takes both dates and the day count along with the condition, whichever of them that
       condition uses. A caller therefore passes something for the operands it does not need. */
    QDSearchByDateBody(int created, QDSEARCHDATECOND condition, const QDDatetime& date1, const QDDatetime& date2,
                       DWORD days);
    /* Memberwise: the base copy constructor first, which starts a fresh QDBody with the same kind,
       then each field by its own copy constructor. A member added to this class is picked up
       without further work, by Clone too. */
    QDSearchByDateBody(const QDSearchByDateBody& other) = default;
    QDSearchByDateBody& operator=(const QDSearchByDateBody& other) = default;
    QDCLASSID GetClassID() const override { return QDCLASSID_QDSEARCHBYDATEBODY; }
    QDSearchBody* Clone() const override { return new QDSearchByDateBody(*this); }
    int GetIsDateCreated() { return IsDateCreated; }
    QDSEARCHDATECOND GetDateCondition() const { return DateCondition; }
    QDDatetime GetDate1() const { return Date1; }
    QDDatetime GetDate2() const { return Date2; }
    DWORD GetNumberOfDays() const { return NumberOfDays; }
    void SetIsDateCreated(int created) { IsDateCreated = created; }
    QD_NODISCARD QDRESULT SetDateCondition(QDSEARCHDATECOND condition);
    QD_NODISCARD QDRESULT SetDate1(const QDDatetime& date);
    QD_NODISCARD QDRESULT SetDate2(const QDDatetime& date);
    QD_NODISCARD QDRESULT SetNumberOfDays(DWORD days);

private:
    int IsDateCreated;
    QDSEARCHDATECOND DateCondition;
    QDDatetime Date1;
    QDDatetime Date2;
    DWORD NumberOfDays;
};

class QDAPI QDSearchByTextInFieldBody : public QDSearchBody {
public:
    QDSearchByTextInFieldBody();
    /* The field name and the text are both QDString, so swapping them compiles. The order is the
       flag, then the field, then the text to look for. */
    QDSearchByTextInFieldBody(int contains, const QDString& field, const QDString& text);
    QDSearchByTextInFieldBody(const QDSearchByTextInFieldBody& other) = default;
    QDSearchByTextInFieldBody& operator=(const QDSearchByTextInFieldBody& other) = default;
    QDCLASSID GetClassID() const override { return QDCLASSID_QDSEARCHBYTEXTINFIELDBODY; }
    QDSearchBody* Clone() const override { return new QDSearchByTextInFieldBody(*this); }
    int GetContains() const { return Contains; }
    QDString GetFieldName() const { return FieldName; }
    QDString GetSearchString() const { return SearchString; }
    void SetContains(int contains) { Contains = contains; }
    QD_NODISCARD QDRESULT SetFieldName(const QDString& field);
    QD_NODISCARD QDRESULT SetSearchString(const QDString& text);

private:
    int Contains;
    QDString FieldName;
    QDString SearchString;
};

class QDAPI QDSearchByNumberInFieldBody : public QDSearchBody {
public:
    QDSearchByNumberInFieldBody();
    /* The numbers come in by reference but are stored as doubles, so a later change to the
       caller's variables does not reach the body. */
    QDSearchByNumberInFieldBody(const QDString& field, QDSEARCHNUMBERCOND condition, const double& number1,
                                const double& number2);
    QDSearchByNumberInFieldBody(const QDSearchByNumberInFieldBody& other) = default;
    QDSearchByNumberInFieldBody& operator=(const QDSearchByNumberInFieldBody& other) = default;
    QDCLASSID GetClassID() const override { return QDCLASSID_QDSEARCHBYNUMBERINFIELDBODY; }
    QDSearchBody* Clone() const override { return new QDSearchByNumberInFieldBody(*this); }
    QDString GetFieldName() const { return FieldName; }
    QDSEARCHNUMBERCOND GetNumberCondition() const { return NumberCondition; }
    double GetNumber1() const { return Number1; }
    double GetNumber2() const { return Number2; }
    QD_NODISCARD QDRESULT SetFieldName(const QDString& field);
    QD_NODISCARD QDRESULT SetNumberCondition(QDSEARCHNUMBERCOND condition);
    QD_NODISCARD QDRESULT SetNumber1(const double& number);
    QD_NODISCARD QDRESULT SetNumber2(const double& number);

private:
    QDString FieldName;
    QDSEARCHNUMBERCOND NumberCondition;
    double Number1;
    double Number2;
};

class QDAPI QDSearchByDateInFieldBody : public QDSearchBody {
public:
    QDSearchByDateInFieldBody();
    /* Unlike the search by date, there is no argument for the day count. A condition that works
       with days needs a call to SetNumberOfDays after construction. */
    QDSearchByDateInFieldBody(const QDString& field, QDSEARCHDATECOND condition, const QDDatetime& date1,
                              const QDDatetime& date2);
    QDSearchByDateInFieldBody(const QDSearchByDateInFieldBody& other) = default;
    QDSearchByDateInFieldBody& operator=(const QDSearchByDateInFieldBody& other) = default;
    QDCLASSID GetClassID() const override { return QDCLASSID_QDSEARCHBYDATEINFIELDBODY; }
    QDSearchBody* Clone() const override { return new QDSearchByDateInFieldBody(*this); }
    QDString GetFieldName() const { return FieldName; }
    QDSEARCHDATECOND GetDateCondition() const { return DateCondition; }
    QDDatetime GetDate1() const { return Date1; }
    QDDatetime GetDate2() const { return Date2; }
    DWORD GetNumberOfDays() const { return NumberOfDays; }
    QD_NODISCARD QDRESULT SetFieldName(const QDString& field);
    QD_NODISCARD QDRESULT SetDateCondition(QDSEARCHDATECOND condition);
    QD_NODISCARD QDRESULT SetDate1(const QDDatetime& date);
    QD_NODISCARD QDRESULT SetDate2(const QDDatetime& date);
    QD_NODISCARD QDRESULT SetNumberOfDays(DWORD days);

private:
    QDString FieldName;
    QDSEARCHDATECOND DateCondition;
    QDDatetime Date1;
    QDDatetime Date2;
    DWORD NumberOfDays;
};

class QDAPI QDSearchByFieldsInFormBody : public QDSearchBody {
public:
    QDSearchByFieldsInFormBody();
    QDSearchByFieldsInFormBody(const QDString& form, const QDText& fields, const QDText& values);
    QDSearchByFieldsInFormBody(const QDSearchByFieldsInFormBody& other);
    QDSearchByFieldsInFormBody& operator=(const QDSearchByFieldsInFormBody& other);
    QDCLASSID GetClassID() const override { return QDCLASSID_QDSEARCHBYFIELDSINFORMBODY; }
    QDSearchBody* Clone() const override { return new QDSearchByFieldsInFormBody(*this); }
    QDString GetFormName() const { return FormName; }
    /* Only the names can be fetched as a list. The values have no such getter and are read one at
       a time, by field name, with GetFieldSearchString. */
    QDText GetFieldNames() const;
    QD_NODISCARD QDRESULT SetFormName(const QDString& form);
    /* The value of a field, kept in step with its name. */
    QD_NODISCARD QDRESULT SetField(const QDString& field, const QDString& value);
    /* The name and its value have to leave their lists together. Taking out the name alone would
       move each later field onto the value of the one before it. */
    QD_NODISCARD QDRESULT RemoveField(const QDString& field);
    QD_NODISCARD QDRESULT GetFieldSearchString(const QDString& field, QDString* out);

private:
    QDString FormName;
    /* FieldNames and FieldValues pair up by position. With names City, Year and values Rome, 2001,
       entry 1 of both lists belongs to Year, so a change in the length or order of one list has to
       be made in the other too. */
    QDText FieldNames;
    QDText FieldValues;
};

class QDAPI QDSearchInFolderBody : public QDSearchBody {
public:
    QDSearchInFolderBody();
    explicit QDSearchInFolderBody(const QDString& folder);
    QDSearchInFolderBody(const QDSearchInFolderBody& other) = default;
    QDSearchInFolderBody& operator=(const QDSearchInFolderBody& other) = default;
    QDCLASSID GetClassID() const override { return QDCLASSID_QDSEARCHINFOLDERBODY; }
    QDSearchBody* Clone() const override { return new QDSearchInFolderBody(*this); }
    QDString GetFolderName() const { return FolderName; }
    QD_NODISCARD QDRESULT SetFolderName(const QDString& folder);

private:
    QDString FolderName;
};

class QDAPI QDSearchByFormUsedBody : public QDSearchBody {
public:
    QDSearchByFormUsedBody();
    explicit QDSearchByFormUsedBody(const QDText& forms);
    QDSearchByFormUsedBody(const QDSearchByFormUsedBody& other);
    QDSearchByFormUsedBody& operator=(const QDSearchByFormUsedBody& other);
    QDCLASSID GetClassID() const override { return QDCLASSID_QDSEARCHBYFORMUSEDBODY; }
    QDSearchBody* Clone() const override { return new QDSearchByFormUsedBody(*this); }
    QDText GetFormNames() const;
    QD_NODISCARD QDRESULT SetFormNames(const QDText& forms);

private:
    QDText FormNames;
};

class QDAPI QDSearchByTextTermsBody : public QDSearchBody {
public:
    QDSearchByTextTermsBody();
    /* The flag comes first and the list second. One flag covers the whole list; the terms have no
       settings of their own. */
    QDSearchByTextTermsBody(int any, const QDText& terms);
    QDSearchByTextTermsBody(const QDSearchByTextTermsBody& other);
    QDSearchByTextTermsBody& operator=(const QDSearchByTextTermsBody& other);
    QDCLASSID GetClassID() const override { return QDCLASSID_QDSEARCHBYTEXTTERMSBODY; }
    QDSearchBody* Clone() const override { return new QDSearchByTextTermsBody(*this); }
    int GetIsAny() const { return IsAny; }
    QDText GetSearchStrings() const;
    void SetIsAny(int any) { IsAny = any; }
    QD_NODISCARD QDRESULT SetSearchStrings(const QDText& terms);

private:
    int IsAny;
    QDText SearchStrings;
};

class QDAPI QDSearchByPlainTextBody : public QDSearchBody {
public:
    QDSearchByPlainTextBody();
    explicit QDSearchByPlainTextBody(const QDString& text);
    QDSearchByPlainTextBody(const QDSearchByPlainTextBody& other) = default;
    QDSearchByPlainTextBody& operator=(const QDSearchByPlainTextBody& other) = default;
    QDCLASSID GetClassID() const override { return QDCLASSID_QDSEARCHBYPLAINTEXTBODY; }
    QDSearchBody* Clone() const override { return new QDSearchByPlainTextBody(*this); }
    QDString GetSearchString() const { return SearchString; }
    QD_NODISCARD QDRESULT SetSearchString(const QDString& text);

private:
    QDString SearchString;
};

/* A search of any kind: shares its body and carries the kind's code beside it. */
class QDAPI QDSearch : public QDHandle<QDSearchBody> {
public:
    /* Has neither body nor kind: Type keeps its initial QDSEARCHTYPE_NONE and GetSearchBody gives
       null. */
    QDSearch() = default;
    /* Not explicit, so a body pointer turns into a search where one is expected. For example,
       list.Append(search.GetSearchBody()->Clone()) adds a slot whose body is separate from that of
       the original search. */
    QDSearch(QDSearchBody* body);
    /* Copying as a plain QDSearch shares the body, whereas the copy constructors of the ten kinds
       make a private one through CopyOf. The declared type of the copy thus decides whether a
       later setter also changes the source. */
    QDSearch(const QDSearch& other) : QDHandle<QDSearchBody>(other), Type(other.Type) {}
    QDSearch& operator=(const QDSearch& other);
    ~QDSearch() = default;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDSEARCH; }
    /* Null for a handle without a body, where QDSearches::GetSearchesBody throws. The body still
       belongs to the handles that share it, so the pointer must not be deleted or kept beyond
       them. */
    QDSearchBody* GetSearchBody() const { return body(); }
    /* Reads the handle's own code and not the body's, so it works before there is a body: a fresh
       QDSearchByDate answers QDSEARCHTYPE_BY_DATE, while its GetDate1 throws. */
    QDSEARCHTYPE GetSearchType() const { return Type; }

protected:
    /* For the kinds only: the handle knows its kind from the start, even though no body exists
       yet. */
    explicit QDSearch(QDSEARCHTYPE type) : Type(type) {}
    /* The kinds' shared steps: a private copy of a source of the kind (0xC0000021 otherwise), a
     * shared body of one (0xC0000023 otherwise), and the body a setter works on, made first when
     * the handle has none (a getter without a body throws 0xC000001E). */
    void CopyOf(const QDSearch& source);
    /* Behind the assignment operators of the kinds, as CopyOf is behind their copy constructors.
       Both check the kind first, so a typed handle does not end up with the body of another kind
       through them. */
    void ShareOf(const QDSearch& source);
    template <class KindBody>
    KindBody* Made()
    {
        /* Creates the body on first use, so a setter works on a default-made handle. The base
           operator is called by its full name because QDSearch declares its own operator=, which
           hides the one that takes a body pointer. */
        if (!body())
            QDHandle<QDSearchBody>::operator=(new KindBody());
        /* The cast is not checked at run time. It relies on the rule that a typed handle holds
           only bodies of its own kind, which CopyOf and ShareOf keep by throwing for any other
           source. */
        return static_cast<KindBody*>(body());
    }

    /* Kept beside the body and not read from it, so the kind outlasts the lack of a body. Code
       that replaces the body of a plain QDSearch has to bring this value into line with it. */
    QDSEARCHTYPE Type = QDSEARCHTYPE_NONE;
};

/* One kind of search: a handle whose body is `KindBody`. */
template <class KindBody, QDSEARCHTYPE Kind>
class QDSearchOf : public QDSearch {
protected:
    /* Sets the code but allocates nothing. Until the first setter runs, getters that go through
       Get throw 0xC000001E. */
    QDSearchOf() : QDSearch(Kind) {}
    /* Hands a newly made body to the handle. The kind comes from the template argument and not
       from the body, so KindBody and Kind have to be a matching pair in each derived class. */
    explicit QDSearchOf(KindBody* body) : QDSearch(Kind) { QDHandle<QDSearchBody>::operator=(body); }
    /* The lambda returns the body pointer unchanged; the call is there for the cast to KindBody
       and for the throw when the handle is empty. The pointer is not const even for a const
       handle, since const covers the handle and not the shared body. */
    KindBody* Get() const { return ForwardValueAs<KindBody>([](KindBody* kind) { return kind; }); }
    /* Unlike Get this does not throw for an empty handle, but starts from a default-made body.
       Fields the setter does not touch then hold that body's starting values. */
    KindBody* Set() { return Made<KindBody>(); }
};

/* The template arguments fix both the body class that Set creates and the code that GetSearchType
   returns. The nine handle classes after this one follow the same pattern. */
class QDAPI QDSearchByAuthor : public QDSearchOf<QDSearchByAuthorBody, QDSEARCHTYPE_BY_AUTHOR> {
public:
    QDSearchByAuthor() = default;
    QDSearchByAuthor(const QDText& authors, int contains);
    /* The base starts empty and CopyOf then gives it a private copy. Copying the base from the
       source instead would share the body, and a setter on the copy would change the original. */
    QDSearchByAuthor(const QDSearchByAuthor& other) : QDSearchOf() { CopyOf(other); }
    /* Lets a typed search be taken from a list: QDSearchByAuthor a = list[0]; gives a private
       copy, or throws 0xC0000021 when slot 0 holds another kind. Setters on it leave the list as
       it was. */
    QDSearchByAuthor(const QDSearch& other) { CopyOf(other); }
    /* Shares where the copy constructor copies: after a = b both handles use one body, and
       a.SetContains(0) also changes what b.GetContains() returns. */
    QDSearchByAuthor& operator=(const QDSearchByAuthor& other) { ShareOf(other); return *this; }
    /* Without this overload, a QDSearch on the right would first be converted by the constructor
       that copies, and the handle would share that private copy. With it, a = list[0] shares the
       slot's own body, so setters on a reach the list. */
    QDSearchByAuthor& operator=(const QDSearch& other) { ShareOf(other); return *this; }
    QDCLASSID GetClassID() const override { return QDCLASSID_QDSEARCHBYAUTHOR; }
    QDText GetAuthorList() const { return Get()->GetAuthorList(); }
    int GetContains() const { return Get()->GetContains(); }
    QD_NODISCARD QDRESULT SetAuthorList(const QDText& authors) { return Set()->SetAuthorList(authors); }
    void SetContains(int contains) { Set()->SetContains(contains); }
};

class QDAPI QDSearchByDate : public QDSearchOf<QDSearchByDateBody, QDSEARCHTYPE_BY_DATE> {
public:
    QDSearchByDate() = default;
    /* Same operands in the same order as the body's constructor. To change one later, use its
       setter, which works on the body in place. */
    QDSearchByDate(int created, QDSEARCHDATECOND condition, const QDDatetime& date1, const QDDatetime& date2,
                   DWORD days);
    QDSearchByDate(const QDSearchByDate& other) : QDSearchOf() { CopyOf(other); }
    QDSearchByDate(const QDSearch& other) { CopyOf(other); }
    QDSearchByDate& operator=(const QDSearchByDate& other) { ShareOf(other); return *this; }
    QDSearchByDate& operator=(const QDSearch& other) { ShareOf(other); return *this; }
    QDCLASSID GetClassID() const override { return QDCLASSID_QDSEARCHBYDATE; }
    int GetIsDateCreated() { return Get()->GetIsDateCreated(); }
    QDSEARCHDATECOND GetDateCondition() const { return Get()->GetDateCondition(); }
    QDDatetime GetDate1() const { return Get()->GetDate1(); }
    QDDatetime GetDate2() const { return Get()->GetDate2(); }
    DWORD GetNumberOfDays() const { return Get()->GetNumberOfDays(); }
    /* On an empty handle this first makes a body, so the condition, dates and day count can be
       read afterwards without a throw, even though none of them was set. */
    void SetIsDateCreated(int created) { Set()->SetIsDateCreated(created); }
    QD_NODISCARD QDRESULT SetDateCondition(QDSEARCHDATECOND condition) { return Set()->SetDateCondition(condition); }
    QD_NODISCARD QDRESULT SetDate1(const QDDatetime& date) { return Set()->SetDate1(date); }
    QD_NODISCARD QDRESULT SetDate2(const QDDatetime& date) { return Set()->SetDate2(date); }
    QD_NODISCARD QDRESULT SetNumberOfDays(DWORD days) { return Set()->SetNumberOfDays(days); }
};

class QDAPI QDSearchByTextInField : public QDSearchOf<QDSearchByTextInFieldBody, QDSEARCHTYPE_BY_TEXT_IN_FIELD> {
public:
    QDSearchByTextInField() = default;
    QDSearchByTextInField(int contains, const QDString& field, const QDString& text);
    QDSearchByTextInField(const QDSearchByTextInField& other) : QDSearchOf() { CopyOf(other); }
    QDSearchByTextInField(const QDSearch& other) { CopyOf(other); }
    QDSearchByTextInField& operator=(const QDSearchByTextInField& other) { ShareOf(other); return *this; }
    QDSearchByTextInField& operator=(const QDSearch& other) { ShareOf(other); return *this; }
    QDCLASSID GetClassID() const override { return QDCLASSID_QDSEARCHBYTEXTINFIELD; }
    int GetContains() const { return Get()->GetContains(); }
    QDString GetFieldName() const { return Get()->GetFieldName(); }
    QDString GetSearchString() const { return Get()->GetSearchString(); }
    void SetContains(int contains) { Set()->SetContains(contains); }
    QD_NODISCARD QDRESULT SetFieldName(const QDString& field) { return Set()->SetFieldName(field); }
    QD_NODISCARD QDRESULT SetSearchString(const QDString& text) { return Set()->SetSearchString(text); }
};

class QDAPI QDSearchByNumberInField
    : public QDSearchOf<QDSearchByNumberInFieldBody, QDSEARCHTYPE_BY_NUMBER_IN_FIELD> {
public:
    QDSearchByNumberInField() = default;
    QDSearchByNumberInField(const QDString& field, QDSEARCHNUMBERCOND condition, const double& number1,
                            const double& number2);
    QDSearchByNumberInField(const QDSearchByNumberInField& other) : QDSearchOf() { CopyOf(other); }
    QDSearchByNumberInField(const QDSearch& other) { CopyOf(other); }
    QDSearchByNumberInField& operator=(const QDSearchByNumberInField& other) { ShareOf(other); return *this; }
    QDSearchByNumberInField& operator=(const QDSearch& other) { ShareOf(other); return *this; }
    QDCLASSID GetClassID() const override { return QDCLASSID_QDSEARCHBYNUMBERINFIELD; }
    QDString GetFieldName() const { return Get()->GetFieldName(); }
    QDSEARCHNUMBERCOND GetNumberCondition() const { return Get()->GetNumberCondition(); }
    double GetNumber1() const { return Get()->GetNumber1(); }
    double GetNumber2() const { return Get()->GetNumber2(); }
    QD_NODISCARD QDRESULT SetFieldName(const QDString& field) { return Set()->SetFieldName(field); }
    QD_NODISCARD QDRESULT SetNumberCondition(QDSEARCHNUMBERCOND condition) { return Set()->SetNumberCondition(condition); }
    QD_NODISCARD QDRESULT SetNumber1(const double& number) { return Set()->SetNumber1(number); }
    QD_NODISCARD QDRESULT SetNumber2(const double& number) { return Set()->SetNumber2(number); }
};

class QDAPI QDSearchByDateInField : public QDSearchOf<QDSearchByDateInFieldBody, QDSEARCHTYPE_BY_DATE_IN_FIELD> {
public:
    QDSearchByDateInField() = default;
    /* Has no day count, like the body's constructor; SetNumberOfDays supplies it when the
       condition needs one. */
    QDSearchByDateInField(const QDString& field, QDSEARCHDATECOND condition, const QDDatetime& date1,
                          const QDDatetime& date2);
    QDSearchByDateInField(const QDSearchByDateInField& other) : QDSearchOf() { CopyOf(other); }
    QDSearchByDateInField(const QDSearch& other) { CopyOf(other); }
    QDSearchByDateInField& operator=(const QDSearchByDateInField& other) { ShareOf(other); return *this; }
    QDSearchByDateInField& operator=(const QDSearch& other) { ShareOf(other); return *this; }
    QDCLASSID GetClassID() const override { return QDCLASSID_QDSEARCHBYDATEINFIELD; }
    QDString GetFieldName() const { return Get()->GetFieldName(); }
    QDSEARCHDATECOND GetDateCondition() const { return Get()->GetDateCondition(); }
    QDDatetime GetDate1() const { return Get()->GetDate1(); }
    QDDatetime GetDate2() const { return Get()->GetDate2(); }
    DWORD GetNumberOfDays() const { return Get()->GetNumberOfDays(); }
    QD_NODISCARD QDRESULT SetFieldName(const QDString& field) { return Set()->SetFieldName(field); }
    QD_NODISCARD QDRESULT SetDateCondition(QDSEARCHDATECOND condition) { return Set()->SetDateCondition(condition); }
    QD_NODISCARD QDRESULT SetDate1(const QDDatetime& date) { return Set()->SetDate1(date); }
    QD_NODISCARD QDRESULT SetDate2(const QDDatetime& date) { return Set()->SetDate2(date); }
    QD_NODISCARD QDRESULT SetNumberOfDays(DWORD days) { return Set()->SetNumberOfDays(days); }
};

class QDAPI QDSearchByFieldsInForm
    : public QDSearchOf<QDSearchByFieldsInFormBody, QDSEARCHTYPE_BY_FIELDS_IN_FORM> {
public:
    QDSearchByFieldsInForm() = default;
    /* The two lists are matched by position, so fields and values should have the same number of
       entries in the same order. */
    QDSearchByFieldsInForm(const QDString& form, const QDText& fields, const QDText& values);
    QDSearchByFieldsInForm(const QDSearchByFieldsInForm& other) : QDSearchOf() { CopyOf(other); }
    QDSearchByFieldsInForm(const QDSearch& other) { CopyOf(other); }
    QDSearchByFieldsInForm& operator=(const QDSearchByFieldsInForm& other) { ShareOf(other); return *this; }
    QDSearchByFieldsInForm& operator=(const QDSearch& other) { ShareOf(other); return *this; }
    QDCLASSID GetClassID() const override { return QDCLASSID_QDSEARCHBYFIELDSINFORM; }
    QDString GetFormName() const { return Get()->GetFormName(); }
    QDText GetFieldNames() const { return Get()->GetFieldNames(); }
    QD_NODISCARD QDRESULT SetFormName(const QDString& form) { return Set()->SetFormName(form); }
    QD_NODISCARD QDRESULT SetField(const QDString& field, const QDString& value) { return Set()->SetField(field, value); }
    QD_NODISCARD QDRESULT RemoveField(const QDString& field) { return Set()->RemoveField(field); }
    QD_NODISCARD QDRESULT GetFieldSearchString(const QDString& field, QDString* out)
    {
        /* Goes through Set and not Get, because the body's method is a status operation: an empty
           handle gets a default body and the answer comes back as a status, with no 0xC000001E
           thrown. Afterwards GetFormName no longer throws on this handle either. */
        return Set()->GetFieldSearchString(field, out);
    }
};

class QDAPI QDSearchInFolder : public QDSearchOf<QDSearchInFolderBody, QDSEARCHTYPE_IN_FOLDER> {
public:
    QDSearchInFolder() = default;
    /* Explicit, so a bare string is not taken for a folder search. A plain-text search is also
       made from one string, and the caller has to say which is meant. */
    explicit QDSearchInFolder(const QDString& folder);
    QDSearchInFolder(const QDSearchInFolder& other) : QDSearchOf() { CopyOf(other); }
    QDSearchInFolder(const QDSearch& other) { CopyOf(other); }
    QDSearchInFolder& operator=(const QDSearchInFolder& other) { ShareOf(other); return *this; }
    QDSearchInFolder& operator=(const QDSearch& other) { ShareOf(other); return *this; }
    QDCLASSID GetClassID() const override { return QDCLASSID_QDSEARCHINFOLDER; }
    QDString GetFolderName() const { return Get()->GetFolderName(); }
    QD_NODISCARD QDRESULT SetFolderName(const QDString& folder) { return Set()->SetFolderName(folder); }
};

class QDAPI QDSearchByFormUsed : public QDSearchOf<QDSearchByFormUsedBody, QDSEARCHTYPE_BY_FORM_USED> {
public:
    QDSearchByFormUsed() = default;
    /* Explicit for the same reason: a QDText list alone does not say whether it holds forms,
       authors or terms. */
    explicit QDSearchByFormUsed(const QDText& forms);
    QDSearchByFormUsed(const QDSearchByFormUsed& other) : QDSearchOf() { CopyOf(other); }
    QDSearchByFormUsed(const QDSearch& other) { CopyOf(other); }
    QDSearchByFormUsed& operator=(const QDSearchByFormUsed& other) { ShareOf(other); return *this; }
    QDSearchByFormUsed& operator=(const QDSearch& other) { ShareOf(other); return *this; }
    QDCLASSID GetClassID() const override { return QDCLASSID_QDSEARCHBYFORMUSED; }
    QDText GetFormNames() const { return Get()->GetFormNames(); }
    QD_NODISCARD QDRESULT SetFormNames(const QDText& forms) { return Set()->SetFormNames(forms); }
};

class QDAPI QDSearchByTextTerms : public QDSearchOf<QDSearchByTextTermsBody, QDSEARCHTYPE_BY_TEXT_TERMS> {
public:
    QDSearchByTextTerms() = default;
    QDSearchByTextTerms(int any, const QDText& terms);
    QDSearchByTextTerms(const QDSearchByTextTerms& other) : QDSearchOf() { CopyOf(other); }
    QDSearchByTextTerms(const QDSearch& other) { CopyOf(other); }
    QDSearchByTextTerms& operator=(const QDSearchByTextTerms& other) { ShareOf(other); return *this; }
    QDSearchByTextTerms& operator=(const QDSearch& other) { ShareOf(other); return *this; }
    QDCLASSID GetClassID() const override { return QDCLASSID_QDSEARCHBYTEXTTERMS; }
    int GetIsAny() const { return Get()->GetIsAny(); }
    QDText GetSearchStrings() const { return Get()->GetSearchStrings(); }
    /* As with the other int flags, the value is kept as passed and read back the same. */
    void SetIsAny(int any) { Set()->SetIsAny(any); }
    QD_NODISCARD QDRESULT SetSearchStrings(const QDText& terms) { return Set()->SetSearchStrings(terms); }
};

class QDAPI QDSearchByPlainText : public QDSearchOf<QDSearchByPlainTextBody, QDSEARCHTYPE_BY_PLAIN_TEXT> {
public:
    QDSearchByPlainText() = default;
    explicit QDSearchByPlainText(const QDString& text);
    QDSearchByPlainText(const QDSearchByPlainText& other) : QDSearchOf() { CopyOf(other); }
    QDSearchByPlainText(const QDSearch& other) { CopyOf(other); }
    QDSearchByPlainText& operator=(const QDSearchByPlainText& other) { ShareOf(other); return *this; }
    QDSearchByPlainText& operator=(const QDSearch& other) { ShareOf(other); return *this; }
    QDCLASSID GetClassID() const override { return QDCLASSID_QDSEARCHBYPLAINTEXT; }
    QDString GetSearchString() const { return Get()->GetSearchString(); }
    QD_NODISCARD QDRESULT SetSearchString(const QDString& text) { return Set()->SetSearchString(text); }
};

/* The slots of a list of searches; each slot shares its search's body. */
class QDAPI QDSearchesBody : public QDBody {
public:
    QDSearchesBody();
    ~QDSearchesBody() override;
    QDCLASSID GetClassID() const override { return QDCLASSID_QDSEARCHESBODY; }
    QDRESULT Close() override { return 0; }
    /* Both throw: 0xC000001E without an array, 0xC000001B past the count. */
    QDSearch& operator[](DWORD index);
    /* Insert, Append and ReallocateArray may move the slots to another array. A reference from
       operator[] points into the present one, so do not hold it across these calls; take it again
       afterwards. */
    QD_NODISCARD QDRESULT Insert(DWORD index, const QDSearch& search);
    QD_NODISCARD QDRESULT Append(const QDSearch& search);
    QD_NODISCARD QDRESULT Delete(DWORD start, DWORD count);
    QD_NODISCARD QDRESULT ReallocateArray(DWORD count);
    /* Copies into an existing body. The slots hold handles, so copying a slot as a QDSearch shares
       the search's body and does not clone it. */
    QD_NODISCARD virtual QDRESULT CopyBody(const QDSearchesBody* source);
    DWORD GetCount() const { return Count; }
    DWORD GetCapacity() const { return Capacity; }

private:
    /* Count is the number of slots in use and Capacity the number allocated, so Count must not
       exceed Capacity. Slots from Count onwards are spare and not part of the list. */
    DWORD Count = 0;
    DWORD Capacity = 0;
    /* A newly allocated array default-constructs its slots, so spare ones are searches without
       body or kind. Freeing it destroys each handle and so gives up its share of a body. The
       unique_ptr also rules out an implicit copy of this class, so copying needs a method such as
       CopyBody. */
    std::unique_ptr<QDSearch[]> Slots;
};

/* A list of searches. Every copy is a list of its own whose slots share the searches' bodies. */
class QDAPI QDSearches : public QDHandle<QDSearchesBody> {
public:
    /* Has no list yet, so GetCount throws and does not return 0. The first Insert or Append makes
       the list. */
    QDSearches() = default;
    /* 0xC0000021 (thrown) for a body of another class; null gives an empty list. */
    explicit QDSearches(QDSearchesBody* body);
    /* Copies the list but not the searches. Appending to the copy leaves the count of the original
       alone, while a setter on a body that both lists hold is seen through both. */
    QDSearches(const QDSearches& other);
    QDSearches& operator=(const QDSearches& other);
    ~QDSearches() = default;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDSEARCHES; }
    /* These throw 0xC000001E without a list (operator[] 0xC000001B past the count). */
    DWORD GetCount() const { return BodyOrThrow()->GetCount(); }
    /* Returns a handle by value, where the body's operator returns a reference. Assigning to
       list[0] therefore changes only a temporary; to replace a slot, go through
       (*list.GetSearchesBody())[0]. Changes made to the returned search's body do reach the list,
       because that body is shared. */
    QDSearch operator[](DWORD index) const;
    QDSearchesBody* GetSearchesBody() const { return BodyOrThrow(); }
    /* A handle without a list gets one first. */
    QD_NODISCARD QDRESULT Insert(DWORD index, const QDSearch& search);
    QD_NODISCARD QDRESULT Append(const QDSearch& search);
    /* The range is given as first slot and number of slots, not as first and last: Delete(1, 2)
       means slots 1 and 2. */
    QD_NODISCARD QDRESULT Delete(DWORD start, DWORD count);
    void CreateBody(QDSearchesBody* source);
};

#endif
