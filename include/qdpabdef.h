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
    QDRESULT CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option) override;
    QDRESULT SetFontStyle(const QDRTCursor&, const QDRTCursor&, const QDFontStyle&, DWORD) override { return 0; }
    QDRESULT SetFontStyle(const QDRTCursor&, const QDFontStyle&) override { return 0; }
    QDRESULT ResetFonts(const QDRichText&) override { return 0; }
    virtual int IsNamed() const { return 0; }
    virtual QDRESULT SetDefaults(int newPABID);

    QDRESULT GetCDPABDefinition(CDPABDEFINITION* out) const;
    void SetCDPABDefinitionFlags(WORD flags);
    void SetCDPABDefinitionFlags2(WORD flags2);
    WORD GetPABID() const { return PABID; }
    QDRESULT SetPABID(WORD id);
    QDUNITS GetUnits() const { return Units; }
    QDUNITS GetTabUnits() const { return TabUnits; }
    QDRESULT SetUnits(QDUNITS units);
    QDRESULT SetTabUnits(QDUNITS units);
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
    QDRESULT SetListStyle(QDLISTSTYLE style);

    /* The platform's codes, passed through unchanged. */
    WORD GetAlignment() const { return Record().Alignment; }
    QDRESULT SetAlignment(WORD value) { return SetWord(&CDPABDEFINITION::Alignment, value, false); }
    WORD GetLineSpacing() const { return Record().LineSpacing; }
    QDRESULT SetLineSpacing(WORD value) { return SetWord(&CDPABDEFINITION::LineSpacing, value, true); }
    WORD GetSpacingAbove() const { return Record().SpacingAbove; }
    QDRESULT SetSpacingAbove(WORD value) { return SetWord(&CDPABDEFINITION::SpacingAbove, value, true); }
    WORD GetSpacingBelow() const { return Record().SpacingBelow; }
    QDRESULT SetSpacingBelow(WORD value) { return SetWord(&CDPABDEFINITION::SpacingBelow, value, true); }

    /* Margins and indentation in the body's units. */
    double GetLeftMargin() const;
    QDRESULT SetLeftMargin(const double& value);
    double GetRightMargin() const;
    QDRESULT SetRightMargin(const double& value);
    double GetFirstLineMargin() const;
    QDINDENTATION GetFirstLineIndentation() const;
    QDRESULT SetFirstLineIndentation(QDINDENTATION kind);
    double GetFirstLineIndentationValue() const;
    QDRESULT SetFirstLineIndentationValue(const double& value);
    /* In twips: left and first line become `left`, so any indentation goes. */
    QDRESULT SetMargins(DWORD left, DWORD right);

    /* Tab stops, positions in the tab units. */
    QDRESULT AddTab(const double& position, QDTABALIGNMENT kind);
    QDRESULT RemoveTab(const double& position);
    QDRESULT RemoveAllTabs();
    QDRESULT SetTabInterval(const double& interval, QDTABALIGNMENT kind);
    QDRESULT SetTabAlignment(const double& position, QDTABALIGNMENT kind);
    QDRESULT GetTabAlignment(const double& position, QDTABALIGNMENT* out);
    double GetNthTab(DWORD index) const;
    WORD GetTabCount() const { return Record().TabCount; }

    /* Flag normalisation: without PABFLAG_HIDE_UNLINK the preview states follow reading and editing. */
    void UpdateV4Flags(WORD flags, WORD* out) const;
    QDINDENTATION ComputeFirstLineIndentation(WORD left, WORD first) const;
    WORD ComputeFirstLineLeftMargin(WORD left, QDINDENTATION kind, WORD amount) const;

private:
    /* The record read whole; failures are thrown. */
    CDPABDEFINITION Record() const;
    QDRESULT ReadRecord(CDPABDEFINITION* out) const;
    QDRESULT WriteRecord(const CDPABDEFINITION& record);
    /* Normalises the flags, then writes. */
    QDRESULT WriteNormalised(CDPABDEFINITION& record);
    int GetFlag(WORD bit) const;
    void SetFlag(WORD bit, int on);
    QDRESULT SetWord(WORD CDPABDEFINITION::*field, WORD value, bool checkSignature);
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

/* The handle of a paragraph definition: refuses any other kind of object. */
class QDAPI QDPABDefinition : public QDRTObject {
public:
    QDPABDefinition() = default;
    QDPABDefinition(QDPABDefinitionBody* body) : QDRTObject(body) {}
    QDPABDefinition(const QDPABDefinition& other) : QDRTObject(other) {}
    QDPABDefinition(const QDRTObject& other);
    QDPABDefinition& operator=(const QDPABDefinition& other);
    QDPABDefinition& operator=(const QDRTObject& other);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDPABDEFINITION; }
    void ValidateRTType(const QDRTObject& object) const override;
    void ValidateRTType(const QDRTObjectBody* body) const override;
    /* Throws 0xC000001E without a body. */
    QDPABDefinitionBody* GetPABDefinitionBody() const;
};

#endif
