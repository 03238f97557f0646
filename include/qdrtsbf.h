/*
 * qdrtsbf.h: subform references in rich text. A reference is a hotspot bracket of hotspot type 14
 * whose begin record names a subform design note, or holds the formula that computes the name. In
 * stored rich text it stands between an empty run before it and an empty run after it; the
 * reference keeps both, so that they go and come back with it and are written where they stood.
 */
#ifndef QDRTSBF_H
#define QDRTSBF_H

#include "qdhotspt.h"
#include "qdsbform.h"

class QDDatabaseBody;

/* The hotspot type of a subform reference, and the flag bit of one computed by a formula. */
#define QDRTSUBFORM_HOTSPOT_TYPE 14
#define QDRTSUBFORM_FLAG_COMPUTED 0x00000010u
/* The flags a new reference is written with: named, and computed (the computed bit added). */
#define QDRTSUBFORM_FLAGS_NAMED 0x00000009u
#define QDRTSUBFORM_FLAGS_COMPUTED 0x00000019u

class QDAPI QDRTSubformBody : public QDHotspotElementBody {
public:
    /* A new reference without a begin record yet (type 67 until a copy or a maker gives it its
     * kind); the copy factory passes 0xFFAD. */
    explicit QDRTSubformBody(WORD signature);
    /* Over a hotspot begin of hotspot type 14 the parser found: type 50 when its flags carry
     * 0x10, else 49. */
    QDRTSubformBody(WORD signature, WORD pool, DWORD offset, DWORD length);
    /* A new named reference for the subform, holding a copy of the subform's content (throws
     * 0xC000001E for an empty handle, 0xC000003B for a subform that is not open, 0xC0000025 for one
     * without a name). */
    explicit QDRTSubformBody(const QDSubform& subform);
    /* A new reference computed by the formula (throws 0xC0000017 for an empty handle, 0xC0000019
     * for a formula without code). */
    explicit QDRTSubformBody(const QDFormula& formula);

    QDRESULT Close() override;
    QD_NODISCARD QDRESULT CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option) override;
    QD_NODISCARD QDRESULT Update(DWORD offset, QDRichTextBody* item, DWORD* next) override;
    /* Gives the reference its own empty runs before and after it where it has none; the records
     * beside it stay as they are. */
    QD_NODISCARD QDRESULT InsertSiblingRecords(int before, int after, QDRTCursor* cursor) override;
    QD_NODISCARD QDRESULT AppendChild(QDRTObject* child) override;
    /* Takes the reference out of its container with the runs it holds; a paragraph it leaves
     * without text keeps an empty run. */
    QD_NODISCARD QDRESULT DeleteThis() override;

    /* The reader hooks: the empty run before and after the reference, and the end record that
     * closes it; null gives 0xC0000017, a second run for the same side 0xC000009C. */
    QD_NODISCARD QDRESULT SetTextBefore(QDStylizedText* run);
    QD_NODISCARD QDRESULT SetTextAfter(QDStylizedText* run);
    QD_NODISCARD QDRESULT SetHotspotEnd(QDRTObject* end);
    int HasTextBefore() const;
    int HasTextAfter() const;
    /* Whether the run is the one the reference holds before or after it. */
    int HoldsRun(const QDRTObjectBody* run) const;

    /* The subform name stored in a named reference, aliases included ("" for a computed one);
     * throws 0xC000001D when closed and 0xC0000024 for a named record without data. */
    QDString GetName() const;
    /* The names a name is known by: split at "|" and ";", trimmed, empty parts dropped. */
    QD_NODISCARD static QDRESULT GetAliases(const QDString& name, QDText* aliases);
    /* Opens the subform the reference names in the database (null: that of the note holding the
     * rich text, or the subform the reference was made from). 0xC000001D when closed, 0xC0000018
     * for a null out, 0xC000008B when there is no database, the warning 0xD00000FD (out emptied)
     * for a computed reference, which never binds, and when it holds no subform of the name. */
    QD_NODISCARD QDRESULT GetSubform(QDDatabaseBody* database, QDSubform* subform);
    QD_NODISCARD QDRESULT GetSubform(QDSubform* subform) { return GetSubform(nullptr, subform); }
    /* Binds an open subform of the stored name (0xC0000019 for another name, 0xC0000017 for
     * null) without touching the record. */
    QD_NODISCARD QDRESULT SetSubform(QDSubform* subform);
    /* Whether the record's flags mark a computed reference; throws 0xC000001D when closed. */
    int IsComputed() const;
    /* The formula of a computed reference (0xD00000FD and an empty formula for a named one;
     * 0xC0000019 for a null out; 0xC0000024 when the stored length does not fit the record). */
    QD_NODISCARD QDRESULT GetFormula(QDFormula* formula) const;
    /* Replaces the compiled formula of a computed reference, keeping any bytes behind it
     * (0xC0000023 for a named one, 0xC0000017 for a formula without code). */
    QD_NODISCARD QDRESULT SetFormula(const QDFormula& formula);

    /* Before an object is placed in `into`: every named reference it holds (the object itself
     * included) must find its subform (0xC000008C) and be new to the tree (0xC0000089); then the
     * names are added to the "$SubForms" of the form note that holds the tree (none: nothing is
     * registered). With `checkOnly` the checks are made and nothing is registered. */
    QD_NODISCARD static QDRESULT RegisterWithForm(const QDRTContainerBody* into, QDDatabaseBody* database,
                                     const QDRTObject& object, QDNoteBody* destination, int checkOnly = 0);

private:
    /* Copies the content of the subform's body into the reference, before its end record. */
    void CopySubformContent(const QDSubform& subform);
    /* Writes the begin record (signature 0xFFAD) of the kind and its end record. */
    void MakeRecords(DWORD flags, const std::string& data);
    /* Whether the first (last) child is the run the reference holds on that side. */
    bool IsBefore(const QDRTObjectBody* child) const;
    bool IsAfter(const QDRTObjectBody* child) const;

    QDRTObject TextBefore;
    QDRTObject TextAfter;
    /* A shallow copy gets its children later: which of them are its runs is known then. */
    int BeforePending = 0;
    int AfterPending = 0;
    /* The subform a new reference was made from. */
    QDSubform Subform;
};

/* The handle of a reference to a named subform (type 49). */
class QDAPI QDRTSubform : public QDRTElement {
public:
    QDRTSubform() = default;
    /* A new reference naming the subform, in no container (throws as its body does). */
    explicit QDRTSubform(const QDSubform& subform);
    QDRTSubform(const QDRTSubform& other) : QDRTElement(other) {}
    /* Takes a reference of either kind, unchecked; throws 0xC0000021 for an object that is no
     * subform reference (the assignment takes only a named one). */
    QDRTSubform(const QDRTObject& object);
    QDRTSubform& operator=(const QDRTSubform& other)
    {
        QDRTObject::operator=(other);
        return *this;
    }
    QDRTSubform& operator=(const QDRTObject& other);
    /* Re-points the handle (null: empty), releasing the old body. */
    QDRTSubform& operator=(QDRTSubformBody* body);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDRTSUBFORM; }
    void ValidateRTType(const QDRTObject& object) const override;
    void ValidateRTType(const QDRTObjectBody* body) const override;

    /* The stored name with its aliases; throws 0xC000001E without a body. */
    QDString GetName() const;
    /* These return 0xC000001E without a body. */
    QD_NODISCARD QDRESULT GetSubform(QDSubform* subform) const;
    QD_NODISCARD QDRESULT SetSubform(QDSubform* subform);
    QDRTSubformBody* GetRTSubformBody() const { return static_cast<QDRTSubformBody*>(GetRTObjectBody()); }
};

/* The handle of a reference whose subform a formula chooses (type 50). */
class QDAPI QDRTComputedSubform : public QDRTElement {
public:
    QDRTComputedSubform() = default;
    /* A new reference computed by the formula, in no container; throws 0xC000000B before the
     * library is started, 0xC0000017 for an empty formula handle and 0xC0000019 for a formula
     * without code. */
    explicit QDRTComputedSubform(const QDFormula& formula);
    QDRTComputedSubform(const QDRTComputedSubform& other) : QDRTElement(other) {}
    /* Takes a reference of either kind, unchecked; throws 0xC0000021 for an object that is no
     * subform reference (the assignment takes only a computed one). */
    QDRTComputedSubform(const QDRTObject& object);
    QDRTComputedSubform& operator=(const QDRTComputedSubform& other)
    {
        QDRTObject::operator=(other);
        return *this;
    }
    QDRTComputedSubform& operator=(const QDRTObject& other);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDRTCOMPUTEDSUBFORM; }
    void ValidateRTType(const QDRTObject& object) const override;
    void ValidateRTType(const QDRTObjectBody* body) const override;
    /* These return 0xC000001E without a body. */
    QD_NODISCARD QDRESULT GetFormula(QDFormula* formula) const;
    QD_NODISCARD QDRESULT SetFormula(const QDFormula& formula);

    QDRTSubformBody* GetRTSubformBody() const { return static_cast<QDRTSubformBody*>(GetRTObjectBody()); }
};

#endif
