/*
 * qdparstl.h: style names. A style-name record names the paragraph definition of its PAB id and
 * carries the style's name, its cycle-list and all-documents flags, optionally the style's font
 * and, for a style available to all documents, a user name. QDPABStyleNameBody holds one record
 * and the font style of its font id; QDPABStyleName is its handle.
 */
#ifndef QDPARSTL_H
#define QDPARSTL_H

#include <string>

#include "qdrtobj.h"
#include "qdrtext.h"
#include "pcrtext.h"

/* The font of a record that claims one but has no room for it: face 1, 10 point. */
#define QDSTYLENAME_DEFAULT_FONTID 0x0A000001u
/* The longest record the byte header can carry: a length byte of 255 would make the header's
 * first word read as a two-byte signature with a word length behind it. */
#define QDSTYLENAME_MAX_RECORD 254u

class QDAPI QDPABStyleNameBody : public QDRTObjectBody {
public:
    /* The default record: no font, PAB id 0, the name "NoName". */
    explicit QDPABStyleNameBody(WORD signature);
    /* A null or empty name throws 0xC0000019. */
    QDPABStyleNameBody(WORD pabID, const QDString& name);
    QDPABStyleNameBody(const CDSTYLENAME& record);
    QDPABStyleNameBody(const CDSTYLENAME& record, const QDFontStyle& font);
    /* Over a stored record of the item's memory, its font resolved in the note's font table. */
    QDPABStyleNameBody(WORD signature, WORD pool, DWORD offset, DWORD length, const QDFontTable& fonts);
    ~QDPABStyleNameBody() override;

    QDRESULT Close() override;
    QDCLASSID GetClassID() const override { return QDCLASSID_QDPABSTYLENAMEBODY; }
    QDRESULT CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option) override;
    QDRESULT SetFontStyle(const QDRTCursor&, const QDRTCursor&, const QDFontStyle&, DWORD) override { return 0; }
    QDRESULT SetFontStyle(const QDRTCursor&, const QDFontStyle&) override { return 0; }
    QDRESULT ResetFonts(const QDRichText& target) override;
    QDRESULT Update(DWORD offset, QDRichTextBody* item, DWORD* next) override;
    /* Sets, replaces or (null style) removes the font. */
    virtual QDRESULT SetFontStyle(const QDFontStyle& font);

    QDString GetName() const;
    QDString GetUserName() const;
    WORD GetPABID() const;
    int HasFontStyle() const;
    int IsOnCycleList() const;
    int GetIsAvailableToAllDocuments() const;
    QDRESULT GetFontStyle(QDFontStyle* out) const;
    QDRESULT SetName(const QDString& name);
    QDRESULT SetPABID(WORD id);
    QDRESULT AssignToCycleList() { return SetFlag(STYLE_FLAG_INCYCLE, 1); }
    QDRESULT RemoveFromCycleList() { return SetFlag(STYLE_FLAG_INCYCLE, 0); }
    QDRESULT SetIsAvailableToAllDocuments(int) { return QDReport(QDERR_NOT_IMPLEMENTED); }
    QDRESULT SetDefaults();
    int operator==(QDPABStyleNameBody* other) const;

private:
    CDSTYLENAME Fixed() const;
    QDRESULT ReadFixed(CDSTYLENAME* out) const;
    QDRESULT WriteFixed(const CDSTYLENAME& record);
    QDRESULT SetFlag(DWORD flag, int on);
    void CheckSignature() const;
    /* The user name's length word and bytes, read where a record with or without a font has them. */
    QDRESULT ReadUserName(const CDSTYLENAME& record, WORD* length, std::string* bytes) const;
    /* Copies the name into the field: at most 35 bytes, cut at a character boundary. */
    static QDRESULT StoreName(const QDString& name, CDSTYLENAME* record);
    /* The record from a structure's signature, flags, PAB id and name; flag 0x1 cleared, length 44. */
    static CDSTYLENAME FixedFrom(const CDSTYLENAME& record);

    QDFontStyle FontStyle;
    /* The font id the record holds, so that writing back changes it only when the font changed. */
    DWORD StoredFontID = 0;
};

class QDAPI QDPABStyleName : public QDRTObject {
public:
    QDPABStyleName() = default;
    QDPABStyleName(QDPABStyleNameBody* body) : QDRTObject(body) {}
    QDPABStyleName(const QDPABStyleName& other) : QDRTObject(other) {}
    QDPABStyleName(const QDRTObject& other);
    QDPABStyleName(const CDSTYLENAME& record);
    QDPABStyleName(const CDSTYLENAME& record, const QDFontStyle& font);
    QDPABStyleName(WORD pabID, const QDString& name);
    QDPABStyleName& operator=(const QDPABStyleName& other);
    QDPABStyleName& operator=(const QDRTObject& other);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDPABSTYLENAME; }
    int operator==(const QDRTObject& other) const override;
    void ValidateRTType(const QDRTObject& object) const override;
    void ValidateRTType(const QDRTObjectBody* body) const override;
    virtual QDRESULT SetFontStyle(const QDFontStyle& font);

    QDString GetName() const { return Body()->GetName(); }
    QDString GetUserName() const { return Body()->GetUserName(); }
    WORD GetPABID() const { return Body()->GetPABID(); }
    int HasFontStyle() const { return Body()->HasFontStyle(); }
    int IsOnCycleList() const { return Body()->IsOnCycleList(); }
    int GetIsAvailableToAllDocuments() const { return Body()->GetIsAvailableToAllDocuments(); }
    QDRESULT GetFontStyle(QDFontStyle* out) const;
    /* A handle without a body gets a new record with PAB id 0 and the name. */
    QDRESULT SetName(const QDString& name);
    QDRESULT SetPABID(WORD id);
    QDRESULT AssignToCycleList();
    QDRESULT RemoveFromCycleList();
    QDRESULT SetIsAvailableToAllDocuments(int on);
    QDRESULT SetDefaults();

    QDPABStyleNameBody* GetPABStyleNameBody() const
    {
        return static_cast<QDPABStyleNameBody*>(GetRTObjectBody());
    }

private:
    /* Throws 0xC000001E without a body. */
    QDPABStyleNameBody* Body() const;
};

#endif
