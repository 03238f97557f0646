/*
 * qddts.h: date-time lists, the values of time items.
 *
 * A value is one date-time (TYPE_TIME) or a list of single date-times followed by date-time ranges
 * (TYPE_TIME_RANGE). The body keeps the value in stored form and edits those bytes itself; entries
 * cross the interface as QDDatetime (singles) and QDDatetimeRange (ranges).
 */
#ifndef QDDTS_H
#define QDDTS_H

#include "qditem.h"
#include "qddtime.h"

class QDString;
class QDInternational;
class QDDatetimes;
class QDDatetimesElement;

/* The body of a date-time list: a stand-alone value or a time item of a note. */
class QDAPI QDDatetimesBody : public QDItemBody {
public:
    /* A stand-alone value: `value` holds the `length` bytes behind the type word. */
    QDDatetimesBody(const void* value, WORD datatype, WORD length);
    /* A time item inside a note. */
    QDDatetimesBody(QDNoteBody* note, BLOCKID item, WORD datatype, WORD flags, BLOCKID value, DWORD length);
    QDDatetimesBody(QDNoteBody* note, const QDListedValue& listed) : QDItemBody(note, listed) {}
    ~QDDatetimesBody() override;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDDATETIMESBODY; }

    /* The address of entry `index` inside the locked value (`value` points at the type word); TRUE
     * through isrange (when not null) for a range. Throws 0xC000001A for an index beyond the
     * entries and 0xC0000024 for a value whose counts do not fit its size. */
    void* GetEntry(void* value, DWORD index, int* isrange) const;
    DWORD GetDatetimeCount() const;
    DWORD GetDatetimeRangeCount() const;

    using QDItemBody::SetValue;
    QD_NODISCARD QDRESULT SetValue(const QDDatetime& datetime);
    QD_NODISCARD QDRESULT SetValue(const QDDatetimeRange& range);
    QD_NODISCARD QDRESULT Insert(DWORD index, const QDDatetime& datetime);
    QD_NODISCARD QDRESULT Insert(DWORD index, const QDDatetimeRange& range);
    QD_NODISCARD QDRESULT Insert(DWORD index, const QDDatetimes& other);
    QD_NODISCARD QDRESULT Append(const QDDatetimeRange& range);
    QD_NODISCARD QDRESULT Append(const QDDatetimes& other);
    QD_NODISCARD QDRESULT Delete(DWORD index, DWORD count);
    QD_NODISCARD QDRESULT Replace(DWORD index, const QDDatetime& datetime);
    QD_NODISCARD QDRESULT Replace(DWORD index, const QDDatetimeRange& range);
    QD_NODISCARD QDRESULT GetText(QDString* text, QDDatetimeFormat* format, QDInternational* intl, const QDString& separator);

private:
    friend class QDDatetimes;
    struct Layout;
    struct Entries;
    QD_NODISCARD QDRESULT ReadLayout(const void* value, Layout* layout) const;
    QD_NODISCARD QDRESULT Inspect(Layout* layout) const;
    QD_NODISCARD QDRESULT CheckChange(bool argumentSet) const;
    QD_NODISCARD QDRESULT StoreSingle(const TIMEDATE& stamp);
    QD_NODISCARD QDRESULT StoreRange(const TIMEDATE_PAIR& pair);
    QD_NODISCARD QDRESULT InsertEntry(DWORD index, const TIMEDATE* stamp, const TIMEDATE_PAIR* pair);
    QD_NODISCARD QDRESULT TakeEntries(const QDDatetimes& other, Entries* entries) const;
    QD_NODISCARD QDRESULT CopyWhole(const Entries& entries);
    QD_NODISCARD QDRESULT InsertList(DWORD index, const QDDatetimes& other);
    QD_NODISCARD QDRESULT AppendList(const QDDatetimes& other);
    QD_NODISCARD QDRESULT DeleteEntries(DWORD index, DWORD count);
    QD_NODISCARD QDRESULT ReplaceEntry(DWORD index, const TIMEDATE* stamp, const TIMEDATE_PAIR* pair);
    QD_NODISCARD QDRESULT BuildText(QDString* text, QDDatetimeFormat* format, QDInternational* intl, const QDString& separator);
};

/* One entry of a date-time list, as the subscript operator gives it. Holds a counted reference to
 * the body, so it outlives the handle it came from. */
class QDAPI QDDatetimesElement : public QDPellumClass {
public:
    QDDatetimesElement(QDDatetimesBody* body, DWORD index);
    QDDatetimesElement(const QDDatetimesElement& other);
    ~QDDatetimesElement() override;
    /* An element stands for one entry of one list; re-pointing it is not an operation. */
    QDDatetimesElement& operator=(const QDDatetimesElement&) = delete;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDDATETIMESELEMENT; }
    BOOL IsBody() const override { return FALSE; }

    /* The entry's stamp (for a range, its begin). */
    operator QDDatetime() const;
    /* A range entry with both ends set; a single entry as a begin with a wildcard end. */
    QDDatetimeRange GetDatetimeRange() const;
    /* Replace the entry; an entry never changes its kind. Every non-zero status is thrown. */
    QDDatetimesElement& operator=(const QDDatetime& datetime);
    QDDatetimesElement& operator=(const QDDatetimeRange& range);

private:
    QDDatetimesBody* Body;
    DWORD Index;
};

/* The handle of a date-time list. A list without a body is a valid, empty list. */
class QDAPI QDDatetimes : public QDItem {
public:
    QDDatetimes() = default;
    /* Shares the item's body, which must be a date-time body (else throws 0xC0000042). */
    QDDatetimes(const QDItem& item);
    QDDatetimes(const QDDatetimes& other);
    ~QDDatetimes();
    QDDatetimes& operator=(const QDItem& item);
    QDDatetimes& operator=(const QDDatetimes& other);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDDATETIMES; }

    DWORD GetCount() const
    {
        const QDDatetimesBody* list = GetDatetimesBody();
        if (!list)
            return 0;
        return list->CountQuickly();
    }
    DWORD GetDatetimeCount() const;
    DWORD GetDatetimeRangeCount() const;
    QDDatetimesElement operator[](DWORD index) const;

    QD_NODISCARD QDRESULT SetValue(const QDDatetime& datetime);
    QD_NODISCARD QDRESULT SetValue(const QDDatetimeRange& range);
    QD_NODISCARD QDRESULT SetValue(const QDDatetimes& other);
    QD_NODISCARD QDRESULT Insert(DWORD index, const QDDatetime& datetime);
    QD_NODISCARD QDRESULT Insert(DWORD index, const QDDatetimeRange& range);
    QD_NODISCARD QDRESULT Insert(DWORD index, const QDDatetimes& other);
    QD_NODISCARD QDRESULT Append(const QDDatetimeRange& range);
    QD_NODISCARD QDRESULT Append(const QDDatetimes& other);
    QD_NODISCARD QDRESULT Delete(DWORD index, DWORD count);
    QD_NODISCARD QDRESULT DeleteAll();
    QD_NODISCARD QDRESULT GetText(QDString* text, const QDString& separator) const;
    QD_NODISCARD QDRESULT GetText(const QDDatetimeFormat& format, const QDInternational& intl, QDString* text,
                     const QDString& separator) const;

    /* These throw every non-zero status. */
    QDDatetimes& operator<<(const QDDatetime& datetime);
    QDDatetimes& operator<<(const QDDatetimeRange& range);
    QDDatetimes& operator<<(const QDDatetimes& other);
    QDDatetimes& operator<<(const QDDatetimesElement& element);

    QDDatetimesBody* GetDatetimesBody() const { return static_cast<QDDatetimesBody*>(body()); }

private:
    /* Binds the handle to a new stand-alone body over the given value bytes. */
    QD_NODISCARD QDRESULT BindStandAlone(const void* value, WORD datatype, WORD length);
};

#endif
