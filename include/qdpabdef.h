/*
 * qdpabdef.h: paragraph definitions. A definition record holds the formatting of every paragraph
 * whose reference names its PAB id: margins, spacing, alignment, tab stops and the pagination,
 * list and hide-when flags. QDPABDefinitionBody presents the record in the caller's units and
 * keeps the hide-when flags in the form where the preview states stand on their own.
 */
#ifndef QDPABDEF_H
#define QDPABDEF_H

#include "qdrtobj.h"
#include "pcrtext.h"

/* The unit of paragraph measurements; stored values are always twips. QDUNITS_DEFAULT is
 * resolved when it is set (centimetres with metric international settings, else inches). */
enum QDUNITS : BYTE { QDUNITS_INCHES = 0, QDUNITS_CENTIMETERS = 1, QDUNITS_TWIPS = 2, QDUNITS_DEFAULT = 3 };
enum QDINDENTATION : BYTE { QDINDENTATION_NONE = 0, QDINDENTATION_INDENT = 1, QDINDENTATION_OUTDENT = 2 };
enum QDLISTSTYLE : BYTE { QDLISTSTYLE_NONE = 0, QDLISTSTYLE_BULLET = 1, QDLISTSTYLE_NUMBERED = 2 };
/* The kind of one tab stop: a platform code 0 to 3. */
typedef BYTE QDTABALIGNMENT;

/* The largest margin or indentation, and the largest tab position, in twips. */
#define QDPAB_MAX_MARGIN 64800u
#define QDPAB_MAX_TAB 32760

class QDAPI QDPABDefinitionBody : public QDRTObjectBody {
public:
    /* A new definition with the defaults (a fresh PAB id only once it has a parent). */
    explicit QDPABDefinitionBody(WORD signature);
    /* A new definition with that id and flags word (non-zero flags must carry PABFLAG_HIDE_UNLINK). */
    QDPABDefinitionBody(WORD pabID, QDUNITS units, WORD flags);
    /* Over a stored record of the item's memory. */
    QDPABDefinitionBody(WORD signature, WORD pool, DWORD offset, DWORD length);
    /* The caller's record as it stands. */
    QDPABDefinitionBody(const CDPABDEFINITION& record, QDUNITS units);
    ~QDPABDefinitionBody() override;

    QDRESULT Close() override { return QDRTObjectBody::Close(); }
    QDCLASSID GetClassID() const override { return QDCLASSID_QDPABDEFINITIONBODY; }
    QD_NODISCARD QDRESULT CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option) override;
    QD_NODISCARD QDRESULT SetFontStyle(const QDRTCursor&, const QDRTCursor&, const QDFontStyle&, DWORD) override { return 0; }
    QD_NODISCARD QDRESULT SetFontStyle(const QDRTCursor&, const QDFontStyle&) override { return 0; }
    QD_NODISCARD QDRESULT ResetFonts(const QDRichText&) override { return 0; }
    virtual int IsNamed() const { return 0; }
    QD_NODISCARD virtual QDRESULT SetDefaults(int newPABID);

    QD_NODISCARD QDRESULT GetCDPABDefinition(CDPABDEFINITION* out) const;
    void SetCDPABDefinitionFlags(WORD flags);
    void SetCDPABDefinitionFlags2(WORD flags2);
    WORD GetPABID() const { return PABID; }
    QD_NODISCARD QDRESULT SetPABID(WORD id);
    QDUNITS GetUnits() const { return Units; }
    QDUNITS GetTabUnits() const { return TabUnits; }
    QD_NODISCARD QDRESULT SetUnits(QDUNITS units);
    QD_NODISCARD QDRESULT SetTabUnits(QDUNITS units);
    int operator==(QDPABDefinitionBody* other) const;

    /* Flags; a paragraph hidden when reading is also reported hidden when printing. */
    int GetPageBreakBefore() const { return GetFlag(PABFLAG_PAGE_BREAK_BEFORE); }
    void SetPageBreakBefore(int on) { SetFlag(PABFLAG_PAGE_BREAK_BEFORE, on); }
    int GetKeepParagraphsTogether() const { return GetFlag(PABFLAG_KEEP_PARAGRAPHS_TOGETHER); }
    void SetKeepParagraphsTogether(int on) { SetFlag(PABFLAG_KEEP_PARAGRAPHS_TOGETHER, on); }
    int GetKeepLinesTogether() const { return GetFlag(PABFLAG_KEEP_LINES_TOGETHER); }
    void SetKeepLinesTogether(int on) { SetFlag(PABFLAG_KEEP_LINES_TOGETHER, on); }
    int GetHideWhenReading() const { return GetFlag(PABFLAG_HIDE_WHEN_READING); }
    void SetHideWhenReading(int on) { SetFlag(PABFLAG_HIDE_WHEN_READING, on); }
    int GetHideWhenEditing() const { return GetFlag(PABFLAG_HIDE_WHEN_EDITING); }
    void SetHideWhenEditing(int on) { SetFlag(PABFLAG_HIDE_WHEN_EDITING, on); }
    int GetHideWhenPrinting() const;
    void SetHideWhenPrinting(int on) { SetFlag(PABFLAG_HIDE_WHEN_PRINTING, on); }
    int GetHideWhenCopying() const { return GetFlag(PABFLAG_HIDE_WHEN_COPYING); }
    void SetHideWhenCopying(int on) { SetFlag(PABFLAG_HIDE_WHEN_COPYING, on); }
    int GetHideIfFormulaFlag() const { return GetFlag(PABFLAG_HIDE_IF_FORMULA); }
    void SetHideIfFormulaFlag(int on) { SetFlag(PABFLAG_HIDE_IF_FORMULA, on); }
    int GetHideWhenReadingPreview() const;
    void SetHideWhenReadingPreview(int on) { SetFlag(PABFLAG_HIDE_WHEN_READING_PREVIEW, on); }
    int GetHideWhenEditingPreview() const;
    void SetHideWhenEditingPreview(int on) { SetFlag(PABFLAG_HIDE_WHEN_EDITING_PREVIEW, on); }
    int GetHideFromClients() const { return GetFlag(PABFLAG_HIDE_FROM_CLIENTS); }
    void SetHideFromClients(int on) { SetFlag(PABFLAG_HIDE_FROM_CLIENTS, on); }
    int GetHideFromBrowsers() const;
    void SetHideFromBrowsers(int on);
    QDLISTSTYLE GetListStyle() const;
    QD_NODISCARD QDRESULT SetListStyle(QDLISTSTYLE style);

    /* The platform's codes, passed through unchanged. */
    WORD GetAlignment() const { return Record().Alignment; }
    QD_NODISCARD QDRESULT SetAlignment(WORD value) { return SetWord(&CDPABDEFINITION::Alignment, value, false); }
    WORD GetLineSpacing() const { return Record().LineSpacing; }
    QD_NODISCARD QDRESULT SetLineSpacing(WORD value) { return SetWord(&CDPABDEFINITION::LineSpacing, value, true); }
    WORD GetSpacingAbove() const { return Record().SpacingAbove; }
    QD_NODISCARD QDRESULT SetSpacingAbove(WORD value) { return SetWord(&CDPABDEFINITION::SpacingAbove, value, true); }
    WORD GetSpacingBelow() const { return Record().SpacingBelow; }
    QD_NODISCARD QDRESULT SetSpacingBelow(WORD value) { return SetWord(&CDPABDEFINITION::SpacingBelow, value, true); }

    /* Margins and indentation in the body's units. */
    double GetLeftMargin() const;
    QD_NODISCARD QDRESULT SetLeftMargin(const double& value);
    double GetRightMargin() const;
    QD_NODISCARD QDRESULT SetRightMargin(const double& value);
    double GetFirstLineMargin() const;
    QDINDENTATION GetFirstLineIndentation() const;
    QD_NODISCARD QDRESULT SetFirstLineIndentation(QDINDENTATION kind);
    double GetFirstLineIndentationValue() const;
    QD_NODISCARD QDRESULT SetFirstLineIndentationValue(const double& value);
    /* In twips: left and first line become `left`, so any indentation goes. */
    QD_NODISCARD QDRESULT SetMargins(DWORD left, DWORD right);

    /* Tab stops, positions in the tab units. */
    QD_NODISCARD QDRESULT AddTab(const double& position, QDTABALIGNMENT kind);
    QD_NODISCARD QDRESULT RemoveTab(const double& position);
    QD_NODISCARD QDRESULT RemoveAllTabs();
    QD_NODISCARD QDRESULT SetTabInterval(const double& interval, QDTABALIGNMENT kind);
    QD_NODISCARD QDRESULT SetTabAlignment(const double& position, QDTABALIGNMENT kind);
    QD_NODISCARD QDRESULT GetTabAlignment(const double& position, QDTABALIGNMENT* out);
    double GetNthTab(DWORD index) const;
    WORD GetTabCount() const { return Record().TabCount; }

    /* Flag normalisation: without PABFLAG_HIDE_UNLINK the preview states follow reading and editing. */
    void UpdateV4Flags(WORD flags, WORD* out) const;
    QDINDENTATION ComputeFirstLineIndentation(WORD left, WORD first) const;
    WORD ComputeFirstLineLeftMargin(WORD left, QDINDENTATION kind, WORD amount) const;

private:
    /* The record read whole; failures are thrown. */
    CDPABDEFINITION Record() const;
    QD_NODISCARD QDRESULT ReadRecord(CDPABDEFINITION* out) const;
    QD_NODISCARD QDRESULT WriteRecord(const CDPABDEFINITION& record);
    /* Normalises the flags, then writes. */
    QD_NODISCARD QDRESULT WriteNormalised(CDPABDEFINITION& record);
    int GetFlag(WORD bit) const;
    void SetFlag(WORD bit, int on);
    QD_NODISCARD QDRESULT SetWord(WORD CDPABDEFINITION::*field, WORD value, bool checkSignature);
    /* Writes one word of the record as given, not normalised; failures are thrown. */
    void SetRawWord(WORD CDPABDEFINITION::*field, WORD value);
    /* Twips from a caller's value, truncated toward zero (the full value, before narrowing). */
    static double ToTwips(double value, QDUNITS units);
    static double FromTwips(double twips, QDUNITS units);
    /* The first tab in use within one twip of the position, or -1. */
    static int FindTab(const CDPABDEFINITION& record, double twips);
    static QDUNITS Resolve(QDUNITS units);

    WORD PABID;
    WORD IndentationAmount;
    QDUNITS Units;
    QDUNITS TabUnits;
};

/*
 * The attributes of a definition as the handles present them; the definition handle, the paragraph
 * style body and the paragraph style handle each forward the same list. Getters first (result,
 * name), then setters with a status (name, argument), then setters without one.
 */
#define QDPAB_VALUE_GETTERS(X)                                                                                 \
    X(WORD, GetAlignment)                                                                                      \
    X(QDINDENTATION, GetFirstLineIndentation)                                                                  \
    X(double, GetFirstLineIndentationValue)                                                                    \
    X(double, GetFirstLineMargin)                                                                              \
    X(double, GetLeftMargin)                                                                                   \
    X(double, GetRightMargin)                                                                                  \
    X(int, GetHideFromBrowsers)                                                                                \
    X(int, GetHideFromClients)                                                                                 \
    X(int, GetHideIfFormulaFlag)                                                                               \
    X(int, GetHideWhenCopying)                                                                                 \
    X(int, GetHideWhenEditing)                                                                                 \
    X(int, GetHideWhenEditingPreview)                                                                          \
    X(int, GetHideWhenPrinting)                                                                                \
    X(int, GetHideWhenReading)                                                                                 \
    X(int, GetHideWhenReadingPreview)                                                                          \
    X(int, GetKeepLinesTogether)                                                                               \
    X(int, GetKeepParagraphsTogether)                                                                          \
    X(int, GetPageBreakBefore)                                                                                 \
    X(WORD, GetLineSpacing)                                                                                    \
    X(WORD, GetSpacingAbove)                                                                                   \
    X(WORD, GetSpacingBelow)                                                                                   \
    X(QDLISTSTYLE, GetListStyle)                                                                               \
    X(QDUNITS, GetUnits)

#define QDPAB_STATUS_SETTERS(X)                                                                                \
    X(SetAlignment, WORD)                                                                                      \
    X(SetFirstLineIndentation, QDINDENTATION)                                                                  \
    X(SetFirstLineIndentationValue, const double&)                                                             \
    X(SetLeftMargin, const double&)                                                                            \
    X(SetRightMargin, const double&)                                                                           \
    X(SetLineSpacing, WORD)                                                                                    \
    X(SetSpacingAbove, WORD)                                                                                   \
    X(SetSpacingBelow, WORD)                                                                                   \
    X(SetListStyle, QDLISTSTYLE)                                                                               \
    X(SetUnits, QDUNITS)

#define QDPAB_PLAIN_SETTERS(X)                                                                                 \
    X(SetCDPABDefinitionFlags, WORD)                                                                           \
    X(SetCDPABDefinitionFlags2, WORD)                                                                          \
    X(SetHideFromBrowsers, int)                                                                                \
    X(SetHideFromClients, int)                                                                                 \
    X(SetHideIfFormulaFlag, int)                                                                               \
    X(SetHideWhenCopying, int)                                                                                 \
    X(SetHideWhenEditing, int)                                                                                 \
    X(SetHideWhenEditingPreview, int)                                                                          \
    X(SetHideWhenPrinting, int)                                                                                \
    X(SetHideWhenReading, int)                                                                                 \
    X(SetHideWhenReadingPreview, int)                                                                          \
    X(SetKeepLinesTogether, int)                                                                               \
    X(SetKeepParagraphsTogether, int)                                                                          \
    X(SetPageBreakBefore, int)

class QDTabs;

/*
 * The handle of a paragraph definition: refuses any other kind of object. Getters throw 0xC000001E
 * without a body; every setter but SetPABID first gives an empty handle a free-standing default
 * definition (PAB id 0) of its own.
 */
class QDAPI QDPABDefinition : public QDRTObject {
public:
    QDPABDefinition() = default;
    QDPABDefinition(QDPABDefinitionBody* body) : QDRTObject(body) {}
    QDPABDefinition(const QDPABDefinition& other) : QDRTObject(other) {}
    QDPABDefinition(const QDRTObject& other);
    /* A new definition holding the record as it stands; 0xC000000B before the library starts. */
    QDPABDefinition(const CDPABDEFINITION& record, QDUNITS units);
    QDPABDefinition& operator=(const QDPABDefinition& other);
    QDPABDefinition& operator=(const QDRTObject& other);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDPABDEFINITION; }
    int operator==(const QDRTObject& other) const override;
    /* Declared here so that comparing two handles of this class takes this pair, in either
     * order: without the same-class form the reversed candidate is as good as this one. */
    bool operator==(const QDPABDefinition& other) const { return (*this == static_cast<const QDRTObject&>(other)) != 0; }
    int operator!=(const QDRTObject& other) const override { return !(*this == other); }
    void ValidateRTType(const QDRTObject& object) const override;
    void ValidateRTType(const QDRTObjectBody* body) const override;

#define QDPAB_GETTER(Result, Name) \
    Result Name() const { return GetPABDefinitionBody()->Name(); }
#define QDPAB_STATUS_SETTER(Name, Argument) \
    QD_NODISCARD QDRESULT Name(Argument value) { return MadeBody()->Name(value); }
#define QDPAB_PLAIN_SETTER(Name, Argument) \
    void Name(Argument value) { MadeBody()->Name(value); }
    QDPAB_VALUE_GETTERS(QDPAB_GETTER)
    QDPAB_STATUS_SETTERS(QDPAB_STATUS_SETTER)
    QDPAB_PLAIN_SETTERS(QDPAB_PLAIN_SETTER)
#undef QDPAB_GETTER
#undef QDPAB_STATUS_SETTER
#undef QDPAB_PLAIN_SETTER

    WORD GetPABID() const { return GetPABDefinitionBody()->GetPABID(); }
    /* Rewrites every field; the PAB id stays. */
    QD_NODISCARD QDRESULT SetDefaults() { return MadeBody()->SetDefaults(FALSE); }
    /* No body is made for these. */
    QD_NODISCARD QDRESULT SetPABID(WORD id);
    QD_NODISCARD QDRESULT GetTabs(QDTabs* tabs) const;
    QD_NODISCARD QDRESULT GetCDPABDefinition(CDPABDEFINITION* out) const;

    /* Throws 0xC000001E without a body. */
    QDPABDefinitionBody* GetPABDefinitionBody() const;

private:
    /* The body, a new default definition when the handle has none. */
    QDPABDefinitionBody* MadeBody();
};

/*
 * The tab stops of a definition: a second handle on a definition body, so that its changes are
 * changes of the definition. Add and SetUnits give an empty handle a default definition of its own.
 */
class QDAPI QDTabs : public QDHandle<QDPABDefinitionBody> {
public:
    QDTabs() = default;
    QDTabs(const QDTabs& other) : QDHandle<QDPABDefinitionBody>(other) {}
    QDTabs(QDPABDefinitionBody* body) : QDHandle<QDPABDefinitionBody>(body) {}
    /* A default definition of its own in those tab units; failures are thrown. */
    explicit QDTabs(QDUNITS units);
    ~QDTabs() = default;
    QDTabs& operator=(const QDTabs& other);
    QDTabs& operator=(QDPABDefinitionBody* body);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDTABS; }

    QD_NODISCARD QDRESULT Add(const double& position, QDTABALIGNMENT kind) { return MadeBody()->AddTab(position, kind); }
    QD_NODISCARD QDRESULT SetUnits(QDUNITS units) { return MadeBody()->SetTabUnits(units); }
    QD_NODISCARD QDRESULT Remove(const double& position)
    {
        return ForwardResult([&](QDPABDefinitionBody* b) { return b->RemoveTab(position); });
    }
    QD_NODISCARD QDRESULT RemoveAll()
    {
        return ForwardResult([](QDPABDefinitionBody* b) { return b->RemoveAllTabs(); });
    }
    QD_NODISCARD QDRESULT SetInterval(const double& interval, QDTABALIGNMENT kind)
    {
        return ForwardResult([&](QDPABDefinitionBody* b) { return b->SetTabInterval(interval, kind); });
    }
    QD_NODISCARD QDRESULT SetAlignment(const double& position, QDTABALIGNMENT kind)
    {
        return ForwardResult([&](QDPABDefinitionBody* b) { return b->SetTabAlignment(position, kind); });
    }
    QD_NODISCARD QDRESULT GetAlignment(const double& position, QDTABALIGNMENT* out)
    {
        return ForwardResult([&](QDPABDefinitionBody* b) { return b->GetTabAlignment(position, out); });
    }
    /* These three always throw 0xC000001E without a body. */
    DWORD GetCount() const
    {
        return ForwardValue([](QDPABDefinitionBody* b) { return (DWORD)b->GetTabCount(); });
    }
    QDUNITS GetUnits() const
    {
        return ForwardValue([](QDPABDefinitionBody* b) { return b->GetTabUnits(); });
    }
    double operator[](DWORD index) const
    {
        return ForwardValue([&](QDPABDefinitionBody* b) { return b->GetNthTab(index); });
    }

    QDPABDefinitionBody* GetPABDefinitionBody() const { return body(); }

private:
    QDPABDefinitionBody* MadeBody();
};

#endif
