/*
 * qdnum.h: number lists, the values of number items.
 *
 * A value is one 8-byte number (TYPE_NUMBER) or a list of numbers, which another writer may have
 * followed by number pairs (TYPE_NUMBER_RANGE). The body edits the stored bytes itself; an element
 * stands for one number of a body.
 */
#ifndef QDNUM_H
#define QDNUM_H

#include "qditem.h"

class QDString;
class QDInternational;
class QDNumberFormat;
class QDNumbers;

/* The body of a number list: a stand-alone value or a number item of a note. */
class QDAPI QDNumbersBody : public QDItemBody {
public:
    /* A stand-alone value: `value` holds the `length` bytes behind the type word. A value whose
     * counts do not fit its length throws 0xC0000024. */
    QDNumbersBody(const void* value, WORD datatype, WORD length);
    /* A number item inside a note. */
    QDNumbersBody(QDNoteBody* note, BLOCKID item, WORD datatype, WORD flags, BLOCKID value, DWORD length);
    QDNumbersBody(QDNoteBody* note, const QDListedValue& listed) : QDItemBody(note, listed) {}
    ~QDNumbersBody() override;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDNUMBERSBODY; }

    using QDItemBody::SetValue;
    QD_NODISCARD QDRESULT SetValue(const double& number);
    QD_NODISCARD QDRESULT Insert(DWORD index, const double& number);
    QD_NODISCARD QDRESULT Insert(DWORD index, const QDNumbers& other);
    QD_NODISCARD QDRESULT Delete(DWORD index, DWORD count);
    QD_NODISCARD QDRESULT Replace(DWORD index, const double& number);
    QD_NODISCARD QDRESULT GetText(QDString* text, QDNumberFormat* format, QDInternational* intl, const QDString& separator);

    /* The number at a position (8-byte slots in stored order); throws 0xC000001A beyond the
     * entries and 0xC0000024 for a damaged value. */
    double GetNumber(DWORD index) const;

private:
    friend class QDNumbers;
    struct Layout;
    QD_NODISCARD QDRESULT ReadLayout(const void* value, Layout* layout) const;
    QD_NODISCARD QDRESULT Inspect(Layout* layout) const;
    QD_NODISCARD QDRESULT CheckChange() const;
    QD_NODISCARD QDRESULT InsertNumbers(DWORD index, const BYTE* numbers, DWORD count);
    QD_NODISCARD QDRESULT InsertList(DWORD index, const QDNumbers& other);
    QD_NODISCARD QDRESULT DeleteNumbers(DWORD index, DWORD count);
    QD_NODISCARD QDRESULT ReplaceNumber(DWORD index, const double& number);
    QD_NODISCARD QDRESULT BuildText(QDString* text, QDNumberFormat* format, QDInternational* intl, const QDString& separator);
};

/* One number of a list, as the subscript operator gives it. Holds a counted reference to the body,
 * so it outlives the handle it came from. */
class QDAPI QDNumbersElement : public QDPellumClass {
public:
    QDNumbersElement(QDNumbersBody* body, DWORD index);
    QDNumbersElement(const QDNumbersElement& other);
    ~QDNumbersElement() override;
    /* Assigning an element to an element assigns its number. */
    QDNumbersElement& operator=(const QDNumbersElement& other) { return *this = double(other); }

    QDCLASSID GetClassID() const override { return QDCLASSID_QDNUMBERSELEMENT; }
    BOOL IsBody() const override { return FALSE; }

    operator double() const;
    /* Replaces the number in place; every non-zero status is thrown. */
    QDNumbersElement& operator=(const double& number);

private:
    QDNumbersBody* Body;
    DWORD Index;
};

/* The handle of a number list. A list without a body is a valid, empty list. */
class QDAPI QDNumbers : public QDItem {
public:
    QDNumbers() = default;
    /* Shares the item's body, which must be a number body (else throws 0xC0000042). */
    QDNumbers(const QDItem& item);
    QDNumbers(const QDNumbers& other);
    ~QDNumbers();
    QDNumbers& operator=(const QDItem& item);
    QDNumbers& operator=(const QDNumbers& other);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDNUMBERS; }

    DWORD GetCount() const
    {
        const QDNumbersBody* list = GetNumbersBody();
        if (!list)
            return 0;
        return list->CountQuickly();
    }
    QDNumbersElement operator[](DWORD index) const;

    QD_NODISCARD QDRESULT SetValue(const double& number);
    QD_NODISCARD QDRESULT SetValue(const QDNumbers& other);
    QD_NODISCARD QDRESULT Insert(DWORD index, const double& number);
    QD_NODISCARD QDRESULT Insert(DWORD index, const QDNumbers& other);
    QD_NODISCARD QDRESULT Delete(DWORD index, DWORD count);
    QD_NODISCARD QDRESULT DeleteAll();
    QD_NODISCARD QDRESULT GetText(QDString* text, const QDString& separator) const;
    QD_NODISCARD QDRESULT GetText(const QDNumberFormat& format, const QDInternational& intl, QDString* text,
                     const QDString& separator) const;

    /* Append; these throw every non-zero status. */
    QDNumbers& operator<<(const double& number);
    QDNumbers& operator<<(const QDNumbersElement& element);
    QDNumbers& operator<<(const QDNumbers& other);

    QDNumbersBody* GetNumbersBody() const { return static_cast<QDNumbersBody*>(body()); }

private:
    QD_NODISCARD QDRESULT BindStandAlone(const void* value, WORD datatype, WORD length, BOOL changed);
};

#endif
