/*
 * qdpabref.h: the small records that belong to paragraphs without being definitions: the
 * hide-when record carrying the compiled hide-when formula of one PAB id, and the paragraph
 * separator in front of each paragraph. Both are held by plain record bodies; these handles
 * refuse any other kind of object.
 */
#ifndef QDPABREF_H
#define QDPABREF_H

#include "qdformula.h"
#include "qdrtobj.h"
#include "pcrtext.h"

class QDAPI QDPABHide : public QDRTObject {
public:
    QDPABHide() = default;
    QDPABHide(const QDPABHide& other) : QDRTObject(other) {}
    QDPABHide(const QDRTObject& other);
    /* A new record; a formula whose code the record's length cannot carry is refused (thrown)
     * before anything is made. */
    QDPABHide(WORD pabID, const QDFormula& formula);
    QDPABHide& operator=(const QDPABHide& other);
    QDPABHide& operator=(const QDRTObject& other);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDPABHIDE; }
    int operator==(const QDRTObject& other) const override;
    void ValidateRTType(const QDRTObject& object) const override;
    void ValidateRTType(const QDRTObjectBody* body) const override;

    /* Throws 0xC000001E without a body. */
    WORD GetPABID() const;
    QDRESULT SetPABID(WORD pabID);
    /* The record afterwards holds exactly the new code; code past 65521 bytes is refused with
     * 0xC0000026 and the record stays as it was. */
    QDRESULT SetHideIfFormula(const QDFormula& formula);
    QDRESULT GetHideIfFormula(QDFormula* formula) const;
};

class QDAPI QDNewParagraph : public QDRTObject {
public:
    QDNewParagraph() = default;
    QDNewParagraph(const QDNewParagraph& other) : QDRTObject(other) {}
    QDNewParagraph(const QDRTObject& other);
    QDNewParagraph& operator=(const QDNewParagraph& other);
    QDNewParagraph& operator=(const QDRTObject& other);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDNEWPARAGRAPH; }
    void ValidateRTType(const QDRTObject& object) const override;
    void ValidateRTType(const QDRTObjectBody* body) const override;

    /* A handle without a body gets a new separator record. */
    QDRESULT SetDefaults();
};

#endif
