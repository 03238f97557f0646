/*
 * qdhotspt.h: the objects a hotspot bracket in stored rich text becomes. A hotspot (link hotspot,
 * URL link, pop-ups, action hotspot) is a container whose contents are the records between its
 * begin and end records; an attachment icon and a subform reference are elements that keep their
 * further records and their end record as children, in the order they were read. A button keeps
 * its further records (button record, script object, second begin) and its end record as members
 * beside its label.
 */
#ifndef QDHOTSPT_H
#define QDHOTSPT_H

#include <initializer_list>
#include <string>
#include <vector>

#include "pcpict.h"
#include "qdformula.h"
#include "qdinter.h"
#include "qdpabdef.h"
#include "qdrtcont.h"
#include "qdrtext.h"
#include "qdrtlink.h"
#include "qdsimact.h"

/* Whether a record of the length (counted wide) fits its 16-bit length field and the even-sized
 * memory that holds it: a record of 65535 bytes would need 65536. */
inline bool QDRTRecordFits(unsigned long long length) { return length + (length & 1) <= 0xFFFF; }

/* The class id of a hotspot-like body of the type. */
QDAPI QDCLASSID QDHotspotClassID(QDRTTYPE type);

/* The handle over a hotspot's end record: a plain record body of the end type. */
class QDAPI QDHotspotEnd : public QDRTObject {
public:
    QDHotspotEnd() = default;
    /* A new end record; a signature other than 0xAE or 0xAA throws 0xC0000019. */
    explicit QDHotspotEnd(WORD signature);
    QDHotspotEnd(const QDHotspotEnd& other) : QDRTObject(other) {}
    /* Throws 0xC0000021 for an object that is no end record. */
    QDHotspotEnd(const QDRTObject& object);
    QDHotspotEnd& operator=(const QDHotspotEnd& other)
    {
        QDRTObject::operator=(other);
        return *this;
    }
    QDHotspotEnd& operator=(const QDRTObject& other);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDHOTSPOTEND; }
    void ValidateRTType(const QDRTObject& object) const override;
    void ValidateRTType(const QDRTObjectBody* body) const override;
};

/*
 * The body of a hotspot: its own record is the begin record with its data area, its children are
 * the records between begin and end, and the end record is a member beside them: it has no
 * parent, takes no index value and no search of the tree meets it.
 */
class QDAPI QDHotspotBody : public QDRTContainerBody {
public:
    /* A new hotspot of the kind (23 to 28) whose begin record is written later. */
    explicit QDHotspotBody(QDRTTYPE type);
    /* A new hotspot: begin record without data and the end record that matches its signature;
     * a signature other than 0xFFAD or 0xFFA9 throws 0xC0000019. */
    QDHotspotBody(WORD signature, WORD hotspotType, DWORD flags);
    /* Over a begin record the parser found in the item's memory; the end record comes later. */
    QDHotspotBody(WORD signature, WORD pool, DWORD offset, DWORD length);
    QDHotspotBody(WORD signature, WORD pool, DWORD offset, DWORD length, QDRTTYPE type);
    ~QDHotspotBody() override;

    QDRESULT Close() override;
    QDCLASSID GetClassID() const override { return QDHotspotClassID(GetType()); }
    /* Checks, then the end record and what a container copies (paragraph id, record, children). */
    QD_NODISCARD QDRESULT CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option) override;
    /* The begin record, every child and the end record. */
    DWORD GetSize() const override;
    /* The begin record, the members behind it, the children, the end record (none when it never
     * came, as for a hotspot a table cell closed). */
    QD_NODISCARD QDRESULT Update(DWORD offset, QDRichTextBody* item, DWORD* next) override;

    /* The contents as a new rich-text item without this hotspot's bracket: 0xC0000017 for no
     * result, 0xC0000024 for a hotspot without contents. */
    QD_NODISCARD virtual QDRESULT GetRichText(QDRichText* result) const;
    QD_NODISCARD QDRESULT GetRichText(QDRTSelection& selection, QDRichText* richText) const override;
    QD_NODISCARD QDRESULT GetRichText(const QDRTObject& object, QDRichText* richText) const override;
    QD_NODISCARD QDRESULT GetRichText(const QDRTCursor& cursor, QDRTTYPE type, QDRichText* richText) const override;
    QD_NODISCARD QDRESULT GetRichText(const QDRTCursor& start, const QDRTCursor& end, QDRichText* richText) const override;
    QD_NODISCARD QDRESULT GetRichText(const QDRTCursor& cursor, unsigned long count, QDRichText* richText) const;
    /* The contents replaced by the text (0xC0000017 for an empty one) or by a copy of the graphic. */
    QD_NODISCARD QDRESULT SetValue(const QDString& text, int newParagraphs) override;
    QD_NODISCARD virtual QDRESULT SetValue(const class QDGraphic& graphic);

    /* The parser's hook: the end record closes the contents; 0xC0000017 for none. */
    QD_NODISCARD QDRESULT SetHotspotEnd(QDHotspotEnd* end);
    QD_NODISCARD QDRESULT SetHotspotEnd(QDRTObject* end);
    const QDHotspotEnd& GetHotspotEnd() const { return HotspotEnd; }
    /* A record of the hotspot's own that is not its end: kept among the contents. */
    QD_NODISCARD QDRESULT SetOwnRecord(QDRTObject* record);

    /* A border shows while flag 0x00000008 is clear. Both throw 0xC000001D for a closed body and
     * a record that cannot be read or written its status. */
    int GetShowBorder() const;
    QD_NODISCARD QDRESULT SetShowBorder(int show);

    /* The records the hotspot writes beside its children: those right behind its begin record
     * (a link hotspot's text record and link) and the end record. */
    virtual void GetMemberRecords(std::vector<const QDRTObjectBody*>* leads, const QDRTObjectBody** trail) const;
    /* Gives the member records private copies, for a body that leaves its tree while held. */
    virtual void KeepMemberRecords();

protected:
    /* The checks every kind's copy makes first, with its own type. */
    QD_NODISCARD QDRESULT CheckCopySource(QDRTObjectBody* source, QDRTTYPE type) const;
    /* The bytes of the data area (0xC000009C for a data length past the record's end). */
    QD_NODISCARD QDRESULT ReadData(std::string* data) const;
    /* Stores n bytes as the data area, and a zero byte behind them for text. The record's 16-bit
     * lengths are checked (0xC000001A) before anything is written; `clearFlags` go from the
     * flags. A failing read of the fixed part is thrown when `throwRead` says so. */
    QD_NODISCARD QDRESULT WriteData(const char* bytes, DWORD n, bool text, DWORD clearFlags, bool throwRead);
    /* The begin record's fixed part as a new hotspot of the kind has it. */
    void WriteNewBegin(WORD signature, WORD hotspotType, DWORD flags);

    QDHotspotEnd HotspotEnd;
};

class QDAPI QDHotspotElementBody : public QDRTElementBody {
public:
    /* A new element of the kind (22, 29, 49, 50, 52, 53). */
    explicit QDHotspotElementBody(QDRTTYPE type);
    QDHotspotElementBody(WORD signature, WORD pool, DWORD offset, DWORD length, QDRTTYPE type);

    QDCLASSID GetClassID() const override { return QDHotspotClassID(GetType()); }
    QD_NODISCARD QDRESULT SetHotspotEnd(QDRTObject* end);
    /* A record of the element's own, kept as a child in the order it was read. */
    QD_NODISCARD QDRESULT SetOwnRecord(QDRTObject* record);
};

/*
 * A button: its label is its child; its button record, script object and second begin record are
 * members, kept in the order they were read and written right behind its own record, and its end
 * record is a member written last. Searches and walks of its children do not meet them.
 */
class QDAPI QDButtonBody : public QDHotspotElementBody {
public:
    /* A new button whose begin record is written later. */
    QDButtonBody();
    /* The body the factory makes before a copy. */
    explicit QDButtonBody(WORD signature);
    /* Over a begin record the parser found in the item's memory. */
    QDButtonBody(WORD signature, WORD pool, DWORD offset, DWORD length);

    QDRESULT Close() override;
    QD_NODISCARD QDRESULT CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option) override;
    /* The begin record and the members; the label counts for itself. */
    DWORD GetSize() const override;
    /* The begin record, the members in their order, the label, the end record. */
    QD_NODISCARD QDRESULT Update(DWORD offset, QDRichTextBody* item, DWORD* next) override;

    /* The hooks of the parser and of a new button; each refuses no record with 0xC0000017. */
    QD_NODISCARD QDRESULT SetButtonRecord(QDRTObject* record);
    QD_NODISCARD QDRESULT SetButtonRecord(QDRTObject* record, const QDFontTable& fonts);
    QD_NODISCARD QDRESULT SetQSObject(QDRTObject* record);
    QD_NODISCARD QDRESULT SetHotspotBegin(QDRTObject* record);
    QD_NODISCARD QDRESULT SetHotspotEnd(QDRTObject* end);
    QD_NODISCARD QDRESULT SetHotspotEnd(QDHotspotEnd* end) { return SetHotspotEnd(static_cast<QDRTObject*>(end)); }
    /* The first member of the type (empty when there is none). */
    QDRTObject GetMember(QDRTTYPE type) const;
    const std::vector<QDRTObject>& GetMembers() const { return Members; }
    const QDRTObject& GetHotspotEnd() const { return HotspotEnd; }
    /* Gives the members private copies, for a body that leaves its tree while held. */
    void KeepMemberRecords();

    /* ---- the button record: label, label font, width, wrapping ---- */
    /* A new button record holding the label (flags 0, 2880 twips wide, 5 lines, the default
     * font), behind the other members; 0xC000001A for a label the record cannot hold. */
    QD_NODISCARD QDRESULT AddCDButtonRecord(const QDString& label);
    /* The getters throw a record that cannot be read (0xC000009C for none). */
    QDString GetLabel() const;
    /* 0xC0000017 for an empty label, 0xC000001A for one the record cannot hold. */
    QD_NODISCARD QDRESULT SetLabel(const QDString& label);
    QDFontStyle GetLabelFontStyle() const;
    /* Every part of the style goes into the record's font id. */
    QD_NODISCARD QDRESULT SetLabelFontStyle(const QDFontStyle& style);
    /* In the button's units. */
    double GetWidth() const;
    /* 0xC0000019 for a width below 0 or above 65535 twips; nothing changes then. */
    QD_NODISCARD QDRESULT SetWidth(double width);
    QDUNITS GetUnits() const { return Units; }
    /* QDUNITS_DEFAULT takes the international setting; widths stored do not change. */
    QD_NODISCARD QDRESULT SetUnits(QDUNITS units);
    int GetWrapText() const;
    /* Exactly 1 turns wrapping on; any other value turns it off. */
    QD_NODISCARD QDRESULT SetWrapText(int wrap);

    /* ---- what the button runs ---- */
    /* A new script object record (length 12, no code) in front of the other members. */
    QD_NODISCARD QDRESULT AddQSObjectRecord();
    /* A new fallback begin record with its formula, behind the script object. */
    QD_NODISCARD QDRESULT AddHotspotRecord();
    /* Adds and drops the member records a change of kind needs (0xC0000021 for a current kind
     * outside the three). */
    QD_NODISCARD QDRESULT SortRecords(QDACTIONTYPE current, QDACTIONTYPE wanted);
    /* Releases the first member of the type. */
    void DropMember(QDRTTYPE type);

private:
    QD_NODISCARD QDRESULT AddMember(QDRTObject* record);
    /* The button record's fixed part and its writing back. */
    QD_NODISCARD QDRESULT ReadButtonFixed(BYTE* fixed) const;
    QD_NODISCARD QDRESULT WriteButtonFixed(const BYTE* fixed);

    std::vector<QDRTObject> Members;
    QDRTObject HotspotEnd;
    QDUNITS Units;
};

class QDGraphic;

/* A hotspot whose value is a text in its begin record: a pop-up text or a URL. */
class QDAPI QDTextValueHotspotBody : public QDHotspotBody {
public:
    QDRESULT Close() override;
    QD_NODISCARD QDRESULT CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option) override;
    /* Only a begin record of signature 0xFFAD holds a value: another throws 0xC0000021, as does a
     * record that cannot be read. */
    QDString GetValueText() const;
    /* 0xC0000017 for an empty text, 0xC0000021 for a begin record of signature 0xFFA9,
     * 0xC000001A for a text the record's lengths cannot hold; nothing is written then. */
    QD_NODISCARD QDRESULT SetValueText(const QDString& text);

protected:
    QDTextValueHotspotBody(WORD signature, WORD hotspotType, DWORD flags, QDRTTYPE type);
    QDTextValueHotspotBody(WORD signature, WORD pool, DWORD offset, DWORD length, QDRTTYPE type);
    /* A failing read of the fixed part when the value is set: thrown, or returned. */
    bool ThrowsReadFailure;
};

/* A hotspot that shows a text when the reader points at its contents. */
class QDAPI QDTextPopupBody : public QDTextValueHotspotBody {
public:
    /* The body the factory makes before a copy. */
    explicit QDTextPopupBody(WORD signature);
    QDTextPopupBody(WORD signature, WORD pool, DWORD offset, DWORD length);
    /* A new pop-up holding the text; a failure is thrown. */
    explicit QDTextPopupBody(const QDString& popupText);
    QDCLASSID GetClassID() const override { return QDCLASSID_QDTEXTPOPUPBODY; }
    QDString GetPopupText() const { return GetValueText(); }
    QD_NODISCARD QDRESULT SetPopupText(const QDString& popupText) { return SetValueText(popupText); }
};

/* A hotspot that opens a URL. */
class QDAPI QDURLLinkBody : public QDTextValueHotspotBody {
public:
    explicit QDURLLinkBody(WORD signature);
    QDURLLinkBody(WORD signature, WORD pool, DWORD offset, DWORD length);
    explicit QDURLLinkBody(const QDString& url);
    QDCLASSID GetClassID() const override { return QDCLASSID_QDURLLINKBODY; }
    QDString GetURL() const { return GetValueText(); }
    QD_NODISCARD QDRESULT SetURL(const QDString& url) { return SetValueText(url); }
};

/* A pop-up whose text a formula computes: the begin record holds the compiled code. */
class QDAPI QDFormulaPopupBody : public QDHotspotBody {
public:
    explicit QDFormulaPopupBody(WORD signature);
    QDFormulaPopupBody(WORD signature, WORD pool, DWORD offset, DWORD length);
    /* A new pop-up holding the formula; a failure is thrown. */
    explicit QDFormulaPopupBody(const QDFormula& formula);
    QDRESULT Close() override;
    QDCLASSID GetClassID() const override { return QDCLASSID_QDFORMULAPOPUPBODY; }
    QD_NODISCARD QDRESULT CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option) override;
    /* 0xC0000017 for no result, 0xC0000021 for a begin record of signature 0xFFA9; a record
     * that cannot be read throws. */
    QD_NODISCARD QDRESULT GetFormula(QDFormula* formula) const;
    /* 0xC0000017 for a formula without compiled code, 0xC0000021 for a begin record of signature
     * 0xFFA9, 0xC000001A for code the record's lengths cannot hold. */
    QD_NODISCARD QDRESULT SetFormula(const QDFormula& formula);
};

/*
 * A hotspot that opens a database, view or document. Beside its contents it keeps a text record
 * and the link as members, written right behind the begin record, whose data repeats the link's
 * description.
 */
class QDAPI QDLinkHotspotBody : public QDHotspotBody {
public:
    explicit QDLinkHotspotBody(WORD signature);
    QDLinkHotspotBody(WORD signature, WORD pool, DWORD offset, DWORD length);
    /* A new hotspot around a deep copy of the link, with an empty text record; a failure is
     * thrown. */
    explicit QDLinkHotspotBody(const QDDatabaseLink& link);
    ~QDLinkHotspotBody() override;

    QDRESULT Close() override;
    QDCLASSID GetClassID() const override { return QDCLASSID_QDLINKHOTSPOTBODY; }
    QD_NODISCARD QDRESULT ConvertLinks(const QDRichText& source, const QDRichText& target) override;
    QD_NODISCARD QDRESULT CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option) override;
    int IsIsland() const override;
    QD_NODISCARD QDRESULT ResetLinkIDs(DWORD first, LONG delta) override;
    DWORD GetSize() const override;
    QD_NODISCARD QDRESULT Update(DWORD offset, QDRichTextBody* item, DWORD* next) override;
    void GetMemberRecords(std::vector<const QDRTObjectBody*>* leads, const QDRTObjectBody** trail) const override;
    void KeepMemberRecords() override;

    /* The parser's hooks. The text record is placed as a top container's range would be;
     * 0xC0000017 for none. The link rewrites the description in the begin record. */
    QD_NODISCARD QDRESULT SetTextRecord(QDStylizedText* text);
    QD_NODISCARD QDRESULT SetLinkRecord(QDDatabaseLink* link);
    /* The description as the begin record's data; 0xC000001A for one its lengths cannot hold. */
    QD_NODISCARD QDRESULT SetLinkDescription(const QDString& description);
    /* A deep copy of the link becomes the hotspot's. */
    QD_NODISCARD QDRESULT SetLink(const QDDatabaseLink& link);
    /* A deep copy of the link; 0xD00000FD when there is none (the result is then empty). */
    QD_NODISCARD QDRESULT GetLink(QDDatabaseLink* link) const;
    const QDStylizedText& GetTextRecord() const { return TextRecord; }
    /* Hands the text record over (for a hotspot dissolved into its contents) and keeps none. */
    QDStylizedText ReleaseTextRecord();
    const QDDatabaseLink& GetLinkRecord() const { return Link; }

private:
    QDStylizedText TextRecord;
    QDDatabaseLink Link;
};

/*
 * The handle of a hotspot of any kind: a container whose contents are the rich text it makes
 * active; its begin and end records bracket them.
 */
class QDAPI QDHotspot : public QDRTContainer {
public:
    QDHotspot() = default;
    QDHotspot(QDHotspotBody* body) : QDRTContainer(body) {}
    QDHotspot(const QDHotspot& other) : QDRTContainer(other) {}
    /* Throws 0xC0000021 unless the object is empty or a hotspot of some kind. */
    QDHotspot(const QDRTObject& object);
    QDHotspot& operator=(QDHotspotBody* body)
    {
        QDRTObject::operator=(static_cast<QDRTObjectBody*>(body));
        return *this;
    }
    QDHotspot& operator=(const QDHotspot& other)
    {
        QDRTObject::operator=(other);
        return *this;
    }
    QDHotspot& operator=(const QDRTObject& other);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDHOTSPOT; }
    void ValidateRTType(const QDRTObject& object) const override;
    void ValidateRTType(const QDRTObjectBody* body) const override;

    /* All of these return 0xC000001E without a body. */
    QD_NODISCARD QDRESULT Append(const QDString& text, int newParagraphs) override;
    QD_NODISCARD QDRESULT Append(const QDRichText& richText) override;
    QD_NODISCARD QDRESULT Append(const QDRTObject& object, QDRTObject* copy) override;
    using QDRTContainer::Append;
    QD_NODISCARD virtual QDRESULT GetRichText(QDRichText* result) const;
    QD_NODISCARD QDRESULT GetRichText(const QDRTObject& object, QDRichText* richText) const override;
    QD_NODISCARD QDRESULT GetRichText(const QDRTCursor& cursor, QDRTTYPE type, QDRichText* richText) const override;
    QD_NODISCARD QDRESULT GetRichText(const QDRTCursor& cursor, unsigned long count, QDRichText* richText) const override;
    QD_NODISCARD QDRESULT GetRichText(const QDRTCursor& start, const QDRTCursor& end, QDRichText* richText) const override;
    QD_NODISCARD QDRESULT SetValue(const QDString& text, int newParagraphs) override;
    QD_NODISCARD virtual QDRESULT SetValue(const QDGraphic& graphic);
    /* Both throw 0xC000001E without a body, whatever the throw-all-errors flag. */
    int GetShowBorder() const;
    QD_NODISCARD QDRESULT SetShowBorder(int show);

    QDHotspotBody* GetHotspotBody() const { return static_cast<QDHotspotBody*>(GetRTObjectBody()); }

protected:
    /* Takes a new body of a kind, then appends a run of the text, or a copy of the graphic, as
     * its only content; a failure is thrown. */
    void Take(QDHotspotBody* body);
    void TakeWithText(QDHotspotBody* body, const QDString& text, bool urlFont = false);
    void TakeWithGraphic(QDHotspotBody* body, const QDGraphic& graphic);
    /* The conversion check of a kind: empty, or of the type. */
    static void CheckKind(const QDRTObject& object, QDRTTYPE type);
    static void CheckKind(const QDRTObjectBody* body, QDRTTYPE type);
};

/* The members every kind of hotspot handle has: conversions that check the kind's type. */
#define QDHOTSPOT_KIND_MEMBERS(Class, Body, Type, ClassID)                                                    \
    Class() = default;                                                                                        \
    Class(Body* body) : QDHotspot(body) {}                                                                    \
    Class(const Class& other) : QDHotspot(other) {}                                                           \
    Class(const QDRTObject& object) { CheckKind(object, Type); QDRTObject::operator=(object); }                \
    Class& operator=(Body* body)                                                                              \
    {                                                                                                         \
        QDRTObject::operator=(static_cast<QDRTObjectBody*>(body));                                            \
        return *this;                                                                                         \
    }                                                                                                         \
    Class& operator=(const Class& other)                                                                      \
    {                                                                                                         \
        QDRTObject::operator=(other);                                                                         \
        return *this;                                                                                         \
    }                                                                                                         \
    Class& operator=(const QDRTObject& other)                                                                 \
    {                                                                                                         \
        QDRTObject::operator=(other);                                                                         \
        return *this;                                                                                         \
    }                                                                                                         \
    QDCLASSID GetClassID() const override { return ClassID; }                                                 \
    void ValidateRTType(const QDRTObject& object) const override { CheckKind(object, Type); }                 \
    void ValidateRTType(const QDRTObjectBody* body) const override { CheckKind(body, Type); }

/* A hotspot that shows a text when the reader points at its contents. */
class QDAPI QDTextPopup : public QDHotspot {
public:
    QDHOTSPOT_KIND_MEMBERS(QDTextPopup, QDTextPopupBody, QDRTTYPE_TEXT_POPUP, QDCLASSID_QDTEXTPOPUP)
    /* Throws 0xC0000017 for an empty text. */
    explicit QDTextPopup(const QDString& popupText);
    /* The same whose only content is a run of the text, or a copy of the graphic; both throw
     * 0xC000000B before the library is started. */
    QDTextPopup(const QDString& popupText, const QDString& text);
    QDTextPopup(const QDString& popupText, const QDGraphic& graphic);
    /* Throws 0xC000001E without a body, a record that cannot be read its status. */
    QDString GetPopupText() const;
    /* 0xC0000017 for an empty text, 0xC000001A for one the begin record cannot hold. */
    QD_NODISCARD QDRESULT SetPopupText(const QDString& popupText);
};

/* A pop-up whose text a formula computes. */
class QDAPI QDFormulaPopup : public QDHotspot {
public:
    QDHOTSPOT_KIND_MEMBERS(QDFormulaPopup, QDFormulaPopupBody, QDRTTYPE_FORMULA_POPUP, QDCLASSID_QDFORMULAPOPUP)
    /* Throws 0xC000001E for a formula without compiled code. */
    explicit QDFormulaPopup(const QDFormula& formula);
    /* Both throw 0xC000000B before the library is started. */
    QDFormulaPopup(const QDFormula& formula, const QDString& text);
    QDFormulaPopup(const QDFormula& formula, const QDGraphic& graphic);
    /* The stored compiled code, as a formula. */
    QD_NODISCARD QDRESULT GetFormula(QDFormula* formula) const;
    /* 0xC0000017 for a formula without compiled code, 0xC000001A for code the begin record
     * cannot hold. */
    QD_NODISCARD QDRESULT SetFormula(const QDFormula& formula);
};

/* A hotspot that opens a URL. */
class QDAPI QDURLLink : public QDHotspot {
public:
    QDHOTSPOT_KIND_MEMBERS(QDURLLink, QDURLLinkBody, QDRTTYPE_URL_LINK, QDCLASSID_QDURLLINK)
    /* Throws 0xC0000017 for an empty URL. */
    explicit QDURLLink(const QDString& url);
    /* The text's run has the default font with attribute flags 5. */
    QDURLLink(const QDString& url, const QDString& text);
    QDURLLink(const QDString& url, const QDGraphic& graphic);
    QDString GetURL() const;
    /* 0xC0000017 for an empty URL, 0xC000001A for one the begin record cannot hold. */
    QD_NODISCARD QDRESULT SetURL(const QDString& url);
};

/* A hotspot that opens a database, view or document. */
class QDAPI QDLinkHotspot : public QDHotspot {
public:
    QDHOTSPOT_KIND_MEMBERS(QDLinkHotspot, QDLinkHotspotBody, QDRTTYPE_LINK_HOTSPOT, QDCLASSID_QDLINKHOTSPOT)
    /* All three throw 0xC000000B before the library is started and 0xC000001E for an empty link. */
    explicit QDLinkHotspot(const QDDatabaseLink& link);
    QDLinkHotspot(const QDDatabaseLink& link, const QDString& text);
    QDLinkHotspot(const QDDatabaseLink& link, const QDGraphic& graphic);
    /* 0xC000001E without a body. */
    QD_NODISCARD QDRESULT GetLink(QDDatabaseLink* link) const;
    /* Without a body, a new hotspot around the link whose content is the text "link hotspot". */
    QD_NODISCARD QDRESULT SetLink(const QDDatabaseLink& link);
};

/*
 * A button: a begin record of hotspot type 3 whose data is the compiled formula it runs, its
 * button record (flags, width, height, lines, the label's font id), a second begin record, the
 * label as a run, and the end record.
 */
class QDAPI QDButton : public QDRTElement {
public:
    QDButton() = default;
    /* Throws 0xC000000B before the library is started and 0xC0000019 for a null label or a
     * formula handle without a body. */
    QDButton(const QDString& label, const QDFormula& formula);
    /* ---- buttons that run simple actions or script code ---- */
    /* Their own record holds the action; a fallback begin record with a formula for readers that
     * cannot run them, and for a script the script object record, stand behind the button record.
     * Throw 0xC000000B before the library is started, 0xC0000019 for a null label or an empty
     * list or action, 0xC0000017 for a script with neither source nor object code. */
    QDButton(const QDString& label, const QDSimpleActions& actions);
    QDButton(const QDString& label, const QDSimpleAction& action);
    QDButton(const QDString& label, const QDOrvaneScript& script);
    /* The kind of action the own record says; throws 0xC000001E without a body. */
    QDACTIONTYPE GetActionType() const;
    /* 0xC0000023 for a button of another kind; a script button without its object record gives 0
     * and leaves the script as it was. */
    QD_NODISCARD QDRESULT GetSimpleActions(class QDSimpleActions* actions) const;
    QD_NODISCARD QDRESULT GetOrvaneScript(class QDOrvaneScript* script) const;
    /* ---- end of buttons that run simple actions or script code ---- */
    QDButton(const QDButton& other) : QDRTElement(other) {}
    /* Throws 0xC000000B before the library is started, 0xC000001E for an empty object and
     * 0xC0000021 for one that is no button. */
    QDButton(const QDRTObject& object);
    QDButton& operator=(const QDButton& other)
    {
        QDRTObject::operator=(other);
        return *this;
    }
    QDButton& operator=(const QDRTObject& other);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDBUTTON; }
    void ValidateRTType(const QDRTObject& object) const override;
    void ValidateRTType(const QDRTObjectBody* body) const override;
    QDButton& operator=(QDButtonBody* body)
    {
        QDRTObject::operator=(static_cast<QDRTObjectBody*>(body));
        return *this;
    }
    /* The getters and SetLabelFontStyle throw 0xC000001E without a body; the other setters
     * return it. */
    QDString GetLabel() const;
    QD_NODISCARD QDRESULT SetLabel(const QDString& label);
    QDFontStyle GetLabelFontStyle() const;
    QD_NODISCARD QDRESULT SetLabelFontStyle(const QDFontStyle& style);
    double GetWidth() const;
    QD_NODISCARD QDRESULT SetWidth(double width);
    QDUNITS GetUnits() const;
    QD_NODISCARD QDRESULT SetUnits(QDUNITS units);
    int GetWrapText() const;
    QD_NODISCARD QDRESULT SetWrapText(int wrap);
    /* Switching the kind adds and drops the member records the kind needs. */
    QD_NODISCARD QDRESULT GetFormula(QDFormula* formula) const;
    QD_NODISCARD QDRESULT SetFormula(const QDFormula& formula);
    QD_NODISCARD QDRESULT SetSimpleActions(const QDSimpleActions& actions);
    QD_NODISCARD QDRESULT SetSimpleAction(const QDSimpleAction& action);
    QD_NODISCARD QDRESULT SetOrvaneScript(const QDOrvaneScript& script);
    QDButtonBody* GetButtonBody() const;
};

/* A named place in a document that anchor links lead to: one record holding its text. */
class QDAPI QDAnchorLocation : public QDRTElement {
public:
    QDAnchorLocation() = default;
    /* A new named anchor in no rich text yet. Throws 0xC000000B before the library is started,
     * 0xC0000025 for a null text and 0xC000001A for a text its 16-bit record length cannot hold. */
    explicit QDAnchorLocation(const QDString& text);
    QDAnchorLocation(const QDAnchorLocation& other) : QDRTElement(other) {}
    QDAnchorLocation(const QDRTObject& object);
    QDAnchorLocation& operator=(const QDAnchorLocation& other)
    {
        QDRTObject::operator=(other);
        return *this;
    }
    QDAnchorLocation& operator=(const QDRTObject& object)
    {
        QDRTObject::operator=(object);
        return *this;
    }

    QDCLASSID GetClassID() const override { return QDCLASSID_QDANCHORLOCATION; }
    void ValidateRTType(const QDRTObject& object) const override;
    void ValidateRTType(const QDRTObjectBody* body) const override;
    /* The anchor's name. Throws 0xC000001E without a body, 0xC000009C for a record whose text
     * does not fit its data area. */
    QDString GetAnchorText() const;
    QDString GetText() const { return GetAnchorText(); }
    /* Renames the anchor; the bytes stored behind the text move with its end. 0xC0000025 for a
     * null text, 0xC000009C for a damaged record, 0xC000001A when the record would outgrow its
     * 16-bit length; nothing is written then. */
    QD_NODISCARD QDRESULT SetAnchorText(const QDString& text);
    /* The record's fixed part; 0xC0000017 for a null argument. */
    QD_NODISCARD QDRESULT GetCDAnchor(CDANCHOR* anchor) const;
};

/* A new body for a copy of a hotspot-like object of the type. */
QDAPI QDRTObjectBody* QDNewHotspotBody(QDRTTYPE type);

#endif
