/*
 * qdtext.h: text lists: the value of a text or text-list item, and the library's list of strings.
 *
 * QDText is an item handle over a QDTextBody, whose value stays in the stored TEXT or TEXT_LIST form
 * and is changed only through the platform's list calls. A line break is a zero byte in the stored
 * value and a line feed in a QDString; every read and write converts. QDTextElement is one entry.
 */
#ifndef QDTEXT_H
#define QDTEXT_H

#include <string_view>

#include "qditem.h"
#include "qdstring.h"

class QDText;
class QDTextElement;

/* Flags of QDString::Parse. */
#define QDPARSE_TRIM 0x0001       /* trim white space from both ends of every entry */
#define QDPARSE_FIRST_ONLY 0x0002 /* split at the first delimiter only */

class QDAPI QDTextBody : public QDItemBody {
public:
    /* A stand-alone value: `value` is the item value without its type word, `length` its bytes. */
    QDTextBody(const void* value, WORD datatype, WORD length);
    /* An item inside a note, made by the note's item cache. */
    QDTextBody(QDNoteBody* note, BLOCKID item, WORD datatype, WORD flags, BLOCKID value, DWORD length);
    QDTextBody(QDNoteBody* note, const QDListedValue& listed) : QDItemBody(note, listed) {}
    QDTextBody(const QDTextBody&) = delete;
    QDTextBody& operator=(const QDTextBody&) = delete;
    ~QDTextBody() override;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDTEXTBODY; }
    DWORD GetCount() const override;
    /* A TEXT becomes a one-entry (or, empty, a no-entry) TEXT_LIST. */
    QD_NODISCARD QDRESULT ExpandToList() override;
    /* A TEXT_LIST of fewer than 2 entries becomes a TEXT. */
    QD_NODISCARD QDRESULT CompactList() override;

    using QDItemBody::SetValue;
    /* The value becomes the one text. */
    QD_NODISCARD QDRESULT SetValue(const QDString& text);
    /* A new entry before index (index equal to the count appends). */
    QD_NODISCARD QDRESULT Insert(DWORD index, const QDString& text);
    /* All the other's entries before index, in their order and stored form. */
    QD_NODISCARD QDRESULT Insert(DWORD index, const QDText& other);
    QD_NODISCARD QDRESULT Delete(DWORD index, DWORD count);
    QD_NODISCARD QDRESULT Replace(DWORD index, const QDString& text);
    /* The index of the first entry equal to text; QDWARN_NOT_FOUND when none is. */
    QD_NODISCARD QDRESULT FindEntry(const QDString& text, DWORD* index);
    /* The text of entry index (0 of an empty TEXT gives an empty string). */
    QD_NODISCARD QDRESULT GetEntry(DWORD index, QDString* out);
    /* The string body of entry index, with one reference for the caller to adopt or drop: every
     * string read from the entry shares one body while the value keeps the bytes it was read from. */
    QD_NODISCARD QDRESULT ShareEntry(DWORD index, QDStringBody** out);

private:
    friend class QDText;
    friend class QDTextElement;

    /* ShareEntry, with the caller's reference only when `counted`: otherwise the body is one the
     * text body keeps (or a new one), for the caller's string to take at once. */
    QD_NODISCARD QDRESULT LendEntry(DWORD index, QDStringBody** out, bool counted);
    /* The value a stand-alone body is made of, checked first (null for no bytes). */
    static const void* Checked(const void* value, WORD datatype, WORD length);
    /* Insert of a stored entry into a stand-alone value by writing the longer list out at once;
     * false when it cannot be made so (too long). */
    bool InsertByCopy(DWORD index, std::string_view stored, QDRESULT* result);

    /* The string bodies handed out for the entries, and the value bytes they were read from. */
    struct QDSharedEntries* Shared = nullptr;
    /* The shared entries of the value as it is now, made when missing or read from other bytes;
     * null for a value too large to keep them for. The value is locked. */
    QDSharedEntries* CurrentEntries(const BYTE* value);
    void DropSharedEntries();

    /* The block a change is made in: the value's own for a stand-alone value, a copy for a note item. */
    struct ListEdit {
        MEMHANDLE handle;
        WORD size;
    };
    /* The entry count, a damaged list header reported as 0xC0000024. */
    QD_NODISCARD QDRESULT CountEntries(DWORD* count);
    /* Locks the value and checks that a TEXT_LIST's entries lie within it (0xC0000024 otherwise). */
    QD_NODISCARD QDRESULT LockChecked(const BYTE** value);
    QD_NODISCARD QDRESULT ReadEntry(const BYTE* value, DWORD index, QDString* out) const;
    QD_NODISCARD QDRESULT BeginEdit(ListEdit* edit);
    QD_NODISCARD QDRESULT EndEdit(const ListEdit& edit, STATUS status, DWORD count, BOOL changedSome);
    /* The checks every change makes first: an initialised library and a value. */
    QD_NODISCARD QDRESULT CheckChangeable() const;
    /* Those checks, the entry count, and `index` within the list (or at its end when `orEnd`). */
    QD_NODISCARD QDRESULT CheckChangeAt(DWORD index, bool orEnd, DWORD* count);
};

/* The handle of a text or text list. Without a body it is a valid, empty list. */
class QDAPI QDText : public QDItem {
public:
    QDText() = default;
    /* Shares the item's body, which must be a text body (else throws 0xC0000042). */
    QDText(const QDItem& item);
    QDText(const QDText& other);
    QDText& operator=(const QDItem& item);
    QDText& operator=(const QDText& other);
    ~QDText();

    QDCLASSID GetClassID() const override { return QDCLASSID_QDTEXT; }
    DWORD GetCount() const
    {
        const QDTextBody* list = GetTextBody();
        if (!list)
            return 0;
        return list->CountQuickly();
    }
    QDTextElement operator[](DWORD index) const;
    /* All entries joined, the separator between each two. */
    QD_NODISCARD QDRESULT GetText(QDString* out, const QDString& separator) const;
    QD_NODISCARD QDRESULT FindEntry(const QDString& text, DWORD* index);
    QD_NODISCARD QDRESULT SetValue(const QDString& text);
    QD_NODISCARD QDRESULT SetValue(const QDText& other);
    QD_NODISCARD QDRESULT Insert(DWORD index, const QDString& text);
    QD_NODISCARD QDRESULT Insert(DWORD index, const QDText& other);
    /* Append at the end; a non-zero status is thrown. */
    QDText& operator<<(const QDString& text);
    QDText& operator<<(const QDText& other);
    QDText& operator<<(const QDTextElement& element);
    QD_NODISCARD QDRESULT Delete(DWORD index, DWORD count);
    QD_NODISCARD QDRESULT DeleteAll();

    QDTextBody* GetTextBody() const { return static_cast<QDTextBody*>(body()); }
};

/* One entry of a text list: reads as its text, and assigning a text replaces the entry. */
class QDAPI QDTextElement : public QDPellumClass {
public:
    QDTextElement(QDTextBody* body, DWORD index);
    QDTextElement(const QDTextElement& other);
    ~QDTextElement() override;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDTEXTELEMENT; }
    operator QDString() const;
    /* Replaces the entry; a non-zero status is thrown. */
    QDTextElement& operator=(const QDString& text);
    /* Replaces this entry by the other's text (never re-points the element). */
    QDTextElement& operator=(const QDTextElement& other);

private:
    QDTextBody* TextBody;
    DWORD Index;
};

#endif
