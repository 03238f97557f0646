/*
 * qdparstl.h: style names and named styles. A style-name record names the paragraph definition of
 * its PAB id and carries the style's name, its cycle-list and all-documents flags, optionally the
 * style's font and, for a style available to all documents, a user name. QDPABStyleNameBody holds
 * one record and the font style of its font id; QDPABStyleName is its handle. A named style is a
 * paragraph style that carries a style-name record.
 */
#ifndef QDPARSTL_H
#define QDPARSTL_H

#include <string>

#include "qdpabref.h"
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
    QD_NODISCARD QDRESULT CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option) override;
    QD_NODISCARD QDRESULT SetFontStyle(const QDRTCursor&, const QDRTCursor&, const QDFontStyle&, DWORD) override { return 0; }
    QD_NODISCARD QDRESULT SetFontStyle(const QDRTCursor&, const QDFontStyle&) override { return 0; }
    QD_NODISCARD QDRESULT ResetFonts(const QDRichText& target) override;
    QD_NODISCARD QDRESULT Update(DWORD offset, QDRichTextBody* item, DWORD* next) override;
    /* Sets, replaces or (null style) removes the font. */
    QD_NODISCARD virtual QDRESULT SetFontStyle(const QDFontStyle& font);

    QDString GetName() const;
    QDString GetUserName() const;
    WORD GetPABID() const;
    int HasFontStyle() const;
    int IsOnCycleList() const;
    int GetIsAvailableToAllDocuments() const;
    QD_NODISCARD QDRESULT GetFontStyle(QDFontStyle* out) const;
    QD_NODISCARD QDRESULT SetName(const QDString& name);
    QD_NODISCARD QDRESULT SetPABID(WORD id);
    QD_NODISCARD QDRESULT AssignToCycleList() { return SetFlag(STYLE_FLAG_INCYCLE, 1); }
    QD_NODISCARD QDRESULT RemoveFromCycleList() { return SetFlag(STYLE_FLAG_INCYCLE, 0); }
    QD_NODISCARD QDRESULT SetIsAvailableToAllDocuments(int) { return QDReport(QDERR_NOT_IMPLEMENTED); }
    QD_NODISCARD QDRESULT SetDefaults();
    int operator==(QDPABStyleNameBody* other) const;

private:
    CDSTYLENAME Fixed() const;
    QD_NODISCARD QDRESULT ReadFixed(CDSTYLENAME* out) const;
    QD_NODISCARD QDRESULT WriteFixed(const CDSTYLENAME& record);
    QD_NODISCARD QDRESULT SetFlag(DWORD flag, int on);
    void CheckSignature() const;
    /* The user name's length word and bytes, read where a record with or without a font has them. */
    QD_NODISCARD QDRESULT ReadUserName(const CDSTYLENAME& record, WORD* length, std::string* bytes) const;
    /* Copies the name into the field: at most 35 bytes, cut at a character boundary. */
    QD_NODISCARD static QDRESULT StoreName(const QDString& name, CDSTYLENAME* record);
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
    /* Declared here so that comparing two handles of this class takes this pair, in either
     * order: without the same-class form the reversed candidate is as good as this one. */
    bool operator==(const QDPABStyleName& other) const { return (*this == static_cast<const QDRTObject&>(other)) != 0; }
    int operator!=(const QDRTObject& other) const override { return !(*this == other); }
    void ValidateRTType(const QDRTObject& object) const override;
    void ValidateRTType(const QDRTObjectBody* body) const override;
    QD_NODISCARD virtual QDRESULT SetFontStyle(const QDFontStyle& font);

    QDString GetName() const { return Body()->GetName(); }
    QDString GetUserName() const { return Body()->GetUserName(); }
    WORD GetPABID() const { return Body()->GetPABID(); }
    int HasFontStyle() const { return Body()->HasFontStyle(); }
    int IsOnCycleList() const { return Body()->IsOnCycleList(); }
    int GetIsAvailableToAllDocuments() const { return Body()->GetIsAvailableToAllDocuments(); }
    QD_NODISCARD QDRESULT GetFontStyle(QDFontStyle* out) const;
    /* A handle without a body gets a new record with PAB id 0 and the name. */
    QD_NODISCARD QDRESULT SetName(const QDString& name);
    QD_NODISCARD QDRESULT SetPABID(WORD id);
    QD_NODISCARD QDRESULT AssignToCycleList();
    QD_NODISCARD QDRESULT RemoveFromCycleList();
    QD_NODISCARD QDRESULT SetIsAvailableToAllDocuments(int on);
    QD_NODISCARD QDRESULT SetDefaults();

    QDPABStyleNameBody* GetPABStyleNameBody() const
    {
        return static_cast<QDPABStyleNameBody*>(GetRTObjectBody());
    }

private:
    /* Throws 0xC000001E without a body. */
    QDPABStyleNameBody* Body() const;
};

/*
 * The body of a named style: a paragraph style with a style-name record. A paragraph that a hide
 * formula hides has its style name no longer looked up when the rich text is read, so a named
 * style never carries a hide formula: every way of giving it one is refused with 0xC0000006
 * before anything changes.
 */
class QDAPI QDNamedStyleBody : public QDParagraphStyleBody {
public:
    /* Over the caller's definition and style-name record, shared; no hide-when record. */
    QDNamedStyleBody(QDPABDefinition* definition, QDPABStyleName* styleName);
    /* Default formatting, a style-name record with PAB id 0 and the name; failures are thrown. */
    explicit QDNamedStyleBody(const QDString& name);
    /* The style's formatting under the name; failures are thrown. */
    QDNamedStyleBody(const QDString& name, const QDParagraphStyle& style);
    ~QDNamedStyleBody() override;

    QDRESULT Close() override;
    QDCLASSID GetClassID() const override { return QDCLASSID_QDNAMEDSTYLEBODY; }
    QD_NODISCARD QDRESULT Copy(QDParagraphStyleBody* source) override;
    QD_NODISCARD QDRESULT GetHideIfFormula(QDFormula* out) const override;
    QD_NODISCARD QDRESULT GetPABStyleName(QDPABStyleName* out) const override;
    int IsEqual(const QDPABDefinition&, const QDPABHide&) const override { return 0; }
    int IsNamed() const override { return 1; }
    QD_NODISCARD QDRESULT SetDefaults() override;
    /* Only an empty formula is taken (it drops nothing, a named style has no hide record). */
    QD_NODISCARD QDRESULT SetHideIfFormula(const QDFormula& formula) override;
    QD_NODISCARD QDRESULT SetPABID(WORD pabID) override;
    /* Whether a definition and a style-name record found in rich text make this style, PAB ids aside. */
    virtual int IsEqual(const QDPABDefinition& definition, const QDPABStyleName& styleName) const;

    int operator==(QDNamedStyleBody* other) const;
    /* Takes another style's formatting; name, font and flags stay. */
    QD_NODISCARD QDRESULT Redefine(const QDParagraphStyle& source);

    QD_NODISCARD QDRESULT SetName(const QDString& name) { return StyleName.SetName(name); }
    QDString GetName() const { return StyleName.GetName(); }
    QDString GetUserName() const { return StyleName.GetUserName(); }
    int HasFontStyle() const { return StyleName.HasFontStyle(); }
    QD_NODISCARD QDRESULT GetFontStyle(QDFontStyle* out) const { return StyleName.GetFontStyle(out); }
    QD_NODISCARD QDRESULT SetFontStyle(const QDFontStyle& font) { return StyleName.SetFontStyle(font); }
    int IsOnCycleList() const { return StyleName.IsOnCycleList(); }
    QD_NODISCARD QDRESULT AssignToCycleList() { return StyleName.AssignToCycleList(); }
    QD_NODISCARD QDRESULT RemoveFromCycleList() { return StyleName.RemoveFromCycleList(); }
    int GetIsAvailableToAllDocuments() const { return StyleName.GetIsAvailableToAllDocuments(); }
    QD_NODISCARD QDRESULT SetIsAvailableToAllDocuments(int on) { return StyleName.SetIsAvailableToAllDocuments(on); }

private:
    /* 0xC0000006 when the source style carries a hide formula. */
    QD_NODISCARD static QDRESULT RefuseHidden(QDParagraphStyleBody* source);

    QDPABStyleName StyleName;
};

/*
 * The handle of a named style: a named body or none. Copies are values, as for every paragraph
 * style. The formatting setters need a body: on an empty named style they throw 0xC000001E,
 * since a named style has no default name to give itself.
 */
class QDAPI QDNamedStyle : public QDParagraphStyle {
public:
    QDNamedStyle() = default;
    QDNamedStyle(QDNamedStyleBody* body) : QDParagraphStyle(body) {}
    QDNamedStyle(const QDNamedStyle& other) : QDParagraphStyle(other) {}
    /* A null or named source; a plain one throws 0xC0000021. */
    QDNamedStyle(const QDParagraphStyle& other);
    explicit QDNamedStyle(const QDString& name);
    QDNamedStyle(const QDString& name, const QDParagraphStyle& style);
    QDNamedStyle(const QDString& name, const QDParagraphStyle& style, const QDFontStyle& font);
    ~QDNamedStyle() = default;
    QDNamedStyle& operator=(QDNamedStyleBody* body);
    QDNamedStyle& operator=(const QDNamedStyle& other);
    QDNamedStyle& operator=(const QDParagraphStyle& other);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDNAMEDSTYLE; }
    QD_NODISCARD QDRESULT Copy(const QDParagraphStyle& other) override;
    QD_NODISCARD QDRESULT SetDefaults() override;

    /* These throw 0xC000001E without a body. */
    QDString GetName() const { return Named()->GetName(); }
    QDString GetUserName() const { return Named()->GetUserName(); }
    int HasFontStyle() const { return Named()->HasFontStyle(); }
    int IsOnCycleList() const { return Named()->IsOnCycleList(); }
    int GetIsAvailableToAllDocuments() const { return Named()->GetIsAvailableToAllDocuments(); }
    int IsEqual(const QDPABDefinition& definition, const QDPABStyleName& styleName) const
    {
        return Named()->IsEqual(definition, styleName);
    }
    using QDParagraphStyle::IsEqual;

    /* These return 0xC000001E without a body. */
    QD_NODISCARD QDRESULT GetFontStyle(QDFontStyle* out) const
    {
        return ForwardResultAs<QDNamedStyleBody>([&](QDNamedStyleBody* b) { return b->GetFontStyle(out); });
    }
    QD_NODISCARD QDRESULT SetFontStyle(const QDFontStyle& font)
    {
        return ForwardResultAs<QDNamedStyleBody>([&](QDNamedStyleBody* b) { return b->SetFontStyle(font); });
    }
    QD_NODISCARD QDRESULT AssignToCycleList()
    {
        return ForwardResultAs<QDNamedStyleBody>([](QDNamedStyleBody* b) { return b->AssignToCycleList(); });
    }
    QD_NODISCARD QDRESULT RemoveFromCycleList()
    {
        return ForwardResultAs<QDNamedStyleBody>([](QDNamedStyleBody* b) { return b->RemoveFromCycleList(); });
    }
    QD_NODISCARD QDRESULT SetIsAvailableToAllDocuments(int on)
    {
        return ForwardResultAs<QDNamedStyleBody>(
            [&](QDNamedStyleBody* b) { return b->SetIsAvailableToAllDocuments(on); });
    }

    /* A handle without a body gets a new named style of that name. */
    QD_NODISCARD QDRESULT SetName(const QDString& name);
    QD_NODISCARD QDRESULT Redefine(const QDParagraphStyle& source);

    QDNamedStyleBody* GetNamedStyleBody() const { return static_cast<QDNamedStyleBody*>(body()); }

protected:
    QDParagraphStyleBody* MadeBody() override;

private:
    QDNamedStyleBody* Named() const { return static_cast<QDNamedStyleBody*>(BodyOrThrow()); }
    /* Gives an empty handle the body a copy or redefinition from `source` starts from. */
    QD_NODISCARD QDRESULT PrepareFrom(const QDParagraphStyle& source);
};

#endif
