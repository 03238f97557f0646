/*
 * qdrtcont.h: rich-text containers and styled text runs. QDRTContainer is the handle through which
 * every container is edited; QDStylizedText is a run of text in one font style, stored as one text
 * record (preceded by a colour record when the font carries an effect); QDRTCharArray keeps the
 * handles that stand on single characters of a run; QDRTTextObjectList joins the texts of
 * consecutive runs for a search.
 */
#ifndef QDRTCONT_H
#define QDRTCONT_H

#include <string>

#include "qdrtext.h"
#include "qdrtobj.h"

class QDRTCursor;
class QDRTContainer;
class QDHotspot;
class QDStylizedText;
struct QDRTSelection;
struct QDOLEGUID;
enum QDOLECLIPBOARDFORMAT : BYTE;
class QDParagraphStyle;
class QDPABDefinition;
class QDPABStyleName;
class QDPABHide;

/* The text record of a run may not grow beyond this (0xC00000BD), and warns above the other. */
#define QDSTYLIZEDTEXT_MAX_RECORD 40960u
#define QDSTYLIZEDTEXT_WARN_RECORD 20480u

/*
 * The body of a container: a base container that takes insertions of text and objects. This is
 * the least of the editing engine that runs and container handles need; the engine's searches,
 * selections and creating operations extend it.
 */
class QDAPI QDRTContainerBody : public QDRTBaseContainerBody {
public:
    explicit QDRTContainerBody(WORD signature);
    QDRTContainerBody(WORD signature, WORD pool, DWORD offset, DWORD length);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDRTCONTAINERBODY; }
    QD_NODISCARD QDRESULT CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option) override;
    QD_NODISCARD QDRESULT FindContainer(QDRTTYPE type, QDRTObject* out) const override;

    QD_NODISCARD virtual QDRESULT Append(const QDString& text, int flag);
    QD_NODISCARD virtual QDRESULT Append(const QDRichText& richText);
    QD_NODISCARD virtual QDRESULT Append(const QDRTObject& object, QDRTObject* result);
    QD_NODISCARD QDRESULT GetCursor(QDRTCursor* cursor) const override;
    QD_NODISCARD virtual QDRESULT GetEndCursor(QDRTCursor* cursor) const;
    QD_NODISCARD virtual QDRESULT Insert(const QDString& text, QDRTCursor* cursor, int flag);
    QD_NODISCARD virtual QDRESULT Insert(const QDRichText& richText, QDRTCursor* cursor);
    QD_NODISCARD virtual QDRESULT Insert(const QDRTObject& object, QDRTCursor* cursor, QDRTObject* result);
    virtual int IsInsertableType(QDRTTYPE type) const;
    QD_NODISCARD virtual QDRESULT SetValue(const QDString& text, int flag);
    /* Inserts the object (a copy with `copy` set; with `whole` 0 the container's children instead)
     * at the cursor, or at the end without one; with `flag` the runs and opening records that keep
     * the rich text well formed are added around it, and the cursor ends behind it. */
    QD_NODISCARD virtual QDRESULT InsertObject(const QDRTObject& object, int whole, int copy, int flag, QDRTCursor* cursor,
                                  QDRTObject* result);
    QD_NODISCARD virtual QDRESULT Delete(QDRTObject* object);

    /* Places this container as the item's top container, every object below taking its index
     * value; with `clean` also marks the tree as read, in the same walk (SetDirty(0)). */
    QD_NODISCARD QDRESULT SetTopContainer(QDRichTextBody* item, bool clean = false);
    /* The next PAB id of the item's top container; 0 once every id is taken. */
    WORD GetNewPABID();
    /* A paragraph record read into the tree: every id it names is taken as in use; any other
     * object gives 0xC000009B. */
    QD_NODISCARD QDRESULT AddParagraphsToList(QDRTObject* object);
    QD_NODISCARD QDRESULT ClearHotspotContainer(QDRTBaseContainerBody* hotspot);

    /* ---- queries, selections, insertion and paragraph upkeep ---- */
    QD_NODISCARD QDRESULT GetText(QDString* text) const override;
    QD_NODISCARD QDRESULT GetText(const QDRTCursor& start, const QDRTCursor& end, QDString* text) const override;
    /* Selections: 1 valid (the record filled), 0 not; the callers report 0xC000009D. With
     * `splitRuns` the runs at the ends are split so that the selection holds whole runs. */
    virtual int IsSelectionValid(const QDRTCursor& start, const QDRTCursor& end, int splitRuns,
                                 QDRTSelection* selection) const;
    virtual int IsSelectionValid(const QDRTCursor& start, DWORD count, int splitRuns,
                                 QDRTSelection* selection) const;
    virtual int IsSelectionValid(const QDRTCursor& cursor, QDRTTYPE type, QDRTSelection* selection) const;
    int IsSelectionValid(const QDRTObject& object, QDRTSelection* selection) const override;
    /* Whether the selection may become the content of a hotspot (0xC000009E otherwise). */
    virtual int IsSelectionValidHotRegion(const QDRTSelection& selection) const;
    /* Ends the paragraph at the cursor and opens one with the reference in force there. */
    QD_NODISCARD virtual QDRESULT StartNewParagraph(QDRTCursor* cursor);
    /* The next (previous) paragraph record of the type after (before) `from` that names `pabID`
     * (or, for hide-when records and references, `sourcePABID`); `found` is written on success. */
    QD_NODISCARD QDRESULT FindNextPAB(const QDRTObject& from, QDRTTYPE type, WORD pabID, QDRTObject& found,
                         WORD sourcePABID) const;
    QD_NODISCARD QDRESULT FindPreviousPAB(const QDRTObject& from, QDRTTYPE type, WORD pabID, QDRTObject& found,
                             WORD sourcePABID) const;
    /* Points the paragraphs from the one at `start` to the one before `end` at a definition equal to
     * `definition` (its PABID set aside): an equal one already before them is reused, else a new one
     * with a new id goes in front of the first paragraph's reference. */
    QD_NODISCARD virtual QDRESULT SetParagraphStyle(const QDRTCursor& start, const QDRTCursor& end,
                                       const CDPABDEFINITION& definition);
    QD_NODISCARD virtual QDRESULT SetParagraphStyle(const QDRTCursor& cursor, const CDPABDEFINITION& definition);
    /* The same with a whole style: its hide-when or style-name record goes in (or is reused) right
     * behind the definition, and a named style's font is set on the text of the paragraphs. */
    QD_NODISCARD virtual QDRESULT SetParagraphStyle(const QDRTCursor& start, const QDRTCursor& end, const QDParagraphStyle& style);
    QD_NODISCARD virtual QDRESULT SetParagraphStyle(const QDRTCursor& cursor, const QDParagraphStyle& style);
    /* The style in force at the object, as copies of its records (named when a style-name record
     * names its paragraph); the default style before every paragraph. A QDNamedStyle handle takes
     * only a named style (0xC0000019). The second form is that of the container's first element. */
    QD_NODISCARD virtual QDRESULT FindParagraphStyle(const QDRTObject& object, QDParagraphStyle& style) const;
    QD_NODISCARD virtual QDRESULT FindParagraphStyle(QDParagraphStyle& style) const;
    /* A definition of this container outside its tables (with the record right behind it) that
     * makes the style; a named style whose name is found with other attributes rewrites those
     * records in place. 0xD00000FD when none. */
    QD_NODISCARD virtual QDRESULT FindSameParagraphStyle(const QDParagraphStyle& style, QDPABDefinition* definition,
                                            QDPABStyleName* styleName, QDPABHide* hide) const;
    /* The definition in force at the object (the item's default when none); 0xD00000FD for an
     * object before every paragraph reference. */
    QD_NODISCARD QDRESULT GetParagraphDefinition(const QDRTObject& object, CDPABDEFINITION* definition) const;
    /* Points every reference from `first` to `last` (both included) at the ids. */
    QD_NODISCARD virtual QDRESULT ResetPABReferences(const QDRTObject& first, const QDRTObject& last, WORD id, WORD sourceID);
    /* Moves every paragraph id inside this container above `highest`, in document order;
     * `newHighest` receives the highest id handed out. With the table cell the container goes
     * into, its paragraphs are fitted to the cell: references to definitions it does not bring
     * take the cell's first id, hide-when records go and definitions take the cell's margins. */
    QD_NODISCARD virtual QDRESULT ResetAllPABIDs(WORD highest, WORD* newHighest, const QDRTContainerBody* cell = nullptr);
    /* Searches across runs, from the first (last) run or after (before) the character at `offset`
     * of `run`; the result is the run and the 1-based offset of the match's first character. */
    QD_NODISCARD virtual QDRESULT FindFirstStr(const QDString& text, DWORD options, QDStylizedText& run, DWORD& offset) const;
    QD_NODISCARD virtual QDRESULT FindNextStr(const QDString& text, DWORD options, QDStylizedText& run, DWORD& offset) const;
    QD_NODISCARD virtual QDRESULT FindLastStr(const QDString& text, DWORD options, QDStylizedText& run, DWORD& offset) const;
    QD_NODISCARD virtual QDRESULT FindPreviousStr(const QDString& text, DWORD options, QDStylizedText& run,
                                     DWORD& offset) const;
    QD_NODISCARD virtual QDRESULT FindFirstChar(const QDChar& c, DWORD options, QDStylizedText& run, QDString& text,
                                   DWORD& offset) const;
    QD_NODISCARD virtual QDRESULT FindNextChar(const QDChar& c, DWORD options, QDStylizedText& run, QDString& text,
                                  DWORD& offset) const;
    QD_NODISCARD virtual QDRESULT FindLastChar(const QDChar& c, DWORD options, QDStylizedText& run, QDString& text,
                                  DWORD& offset) const;
    QD_NODISCARD virtual QDRESULT FindPreviousChar(const QDChar& c, DWORD options, QDStylizedText& run, QDString& text,
                                      DWORD& offset) const;
    /* The run or form field at the cursor takes the style (0xC00000AB for anything else); over a
     * range, the parts of the style the mask names go into every run and field between the
     * cursors, runs split where a cursor falls inside them. */
    QD_NODISCARD QDRESULT SetFontStyle(const QDRTCursor& cursor, const QDFontStyle& style) override;
    QD_NODISCARD QDRESULT SetFontStyle(const QDRTCursor& start, const QDRTCursor& end, const QDFontStyle& style,
                          DWORD mask) override;
    /* The ids of the links inside a validated selection, sorted, in a new array (null for none)
     * that the caller releases with delete[]. */
    QD_NODISCARD QDRESULT GetLinksInSelection(const QDRTSelection& selection, DWORD* count, DWORD** array);
    /* Before a selection is deleted: every definition that a paragraph behind it still uses goes,
     * with its hide-when or style-name record, in front of the first such paragraph's reference. */
    QD_NODISCARD QDRESULT MovePABsOver(QDRTSelection* selection);
    /* Before a paragraph's reference goes: the definition it was the first user of moves to the
     * next user of its id, or leaves the item. */
    QD_NODISCARD QDRESULT MovePABsOver(const QDRTObject& reference);
    /* Run on the top container of a copy of the selection: the copy gets the reference in force
     * where the selection starts, the definitions (and hide-when or style-name records) that its
     * references name and it lacks, from the source in front of the selection, and a closing run. */
    QD_NODISCARD QDRESULT IncludeMissingPABs(const QDRTSelection& selection);
    /* Takes a paragraph's mark and reference out; 0xD00000FD when the paragraph cannot be joined
     * to the one before it (the first of its container or cell, or right behind a table). */
    QD_NODISCARD QDRESULT RemoveParagraph(QDRTObject* reference);
    QD_NODISCARD virtual QDRESULT MergePreviousParagraph(QDRTCursor* cursor);
    QD_NODISCARD virtual QDRESULT MergeNextParagraph(QDRTCursor* cursor);
    QD_NODISCARD virtual QDRESULT MergeParagraphs(QDRTCursor* start, QDRTCursor* end);
    /* Removes an empty run right after the cursor that stands behind another run. */
    QD_NODISCARD QDRESULT RemoveEmptyText(QDRTCursor* cursor);
    WORD GetHighestPABID() const { return HighestPABID; }
    /* Copies of part of the container as a new rich-text item of no note: the selection, one
     * object, the nearest container of the type around the cursor, the range between two cursors
     * or `count` positions after the cursor. The copy stands alone: its paragraph records come
     * along, its links are self-contained and attachments and OLE objects stay behind. Equal
     * cursors give an empty item. */
    QD_NODISCARD virtual QDRESULT GetRichText(QDRTSelection& selection, QDRichText* richText) const;
    QD_NODISCARD virtual QDRESULT GetRichText(const QDRTObject& object, QDRichText* richText) const;
    QD_NODISCARD virtual QDRESULT GetRichText(const QDRTCursor& cursor, QDRTTYPE type, QDRichText* richText) const;
    QD_NODISCARD virtual QDRESULT GetRichText(const QDRTCursor& start, const QDRTCursor& end, QDRichText* richText) const;
    QD_NODISCARD QDRESULT GetRichText(const QDRTCursor& cursor, unsigned long count, QDRichText* richText) const;
    /* Removes every attachment icon and OLE object from the item this container belongs to; the
     * note keeps what they stood for. */
    QD_NODISCARD QDRESULT StripEmbeddedObjects();
    /* The paragraph style in force and the font of the text at the cursor. */
    QD_NODISCARD QDRESULT GetParagraphStyle(const QDRTCursor& cursor, QDParagraphStyle* style) const;
    QD_NODISCARD QDRESULT GetFontStyle(const QDRTCursor& cursor, QDFontStyle* style) const;
    /* The first attachment icon in document order whose attachment name is `name`; 0xD00000FD
     * (the handle untouched) when none. */
    QD_NODISCARD QDRESULT GetAttachment(const QDString& name, class QDRTAttachment* attachment) const;
    /* ---- creating, appending and deleting ---- */
    /* Each throws every status but 0 of its append, warnings included. */
    QDRTContainerBody& operator<<(const QDString& text);
    QDRTContainerBody& operator<<(const QDRichText& richText);
    QDRTContainerBody& operator<<(const QDRTObject& object);
    /* Copies of the selected objects at the end; wrapped in a record-only copy of the common
     * container unless that is the top container of an item. */
    QD_NODISCARD virtual QDRESULT AppendSelection(QDRTSelection* selection);
    /* Deletes from the first selected object up to the object after the selection, removes
     * containers left empty and gives a paragraph that lost all its text an empty run. */
    QD_NODISCARD virtual QDRESULT DeleteSelection(QDRTSelection* selection);
    /* Removes the links whose ids the ascending array lists and lowers the others to match. */
    QD_NODISCARD virtual QDRESULT DeleteLinks(DWORD count, DWORD* ids);
    QD_NODISCARD virtual QDRESULT DeleteAllLinks();
    /* Brings the note's link table and all its rich-text items in line after links with these
     * ids left this container. */
    QD_NODISCARD virtual QDRESULT DeleteOtherLinks(DWORD count, DWORD* ids);
    /* Deletes the `count` positions after the cursor (0xC000001A when fewer are left), or the range
     * between the cursors; a paragraph left without text keeps an empty run, rich text left empty
     * gets a new paragraph, and both cursors end where the range was (both empty once the item's
     * top container is closed). Links of the range leave the note's link table too. */
    QD_NODISCARD virtual QDRESULT Delete(QDRTCursor* cursor, DWORD count);
    QD_NODISCARD virtual QDRESULT Delete(QDRTCursor* start, QDRTCursor* end);
    /* The field or subform reference (by name or alias) of that name goes; the warning 0xD00000FD
     * when there is none, 0xC0000025 for an empty name. */
    QD_NODISCARD QDRESULT DeleteFormField(const QDString& name);
    QD_NODISCARD QDRESULT DeleteRTSubform(const QDString& name);
    /* The range between the cursors becomes the contents of the hotspot, which takes its place
     * (0xC000009D for no valid range, 0xC000009E for a range no hotspot may hold). The kinds below
     * build their hotspot first; `out`, when given, refers to it once the range is wrapped. A URL
     * link also sets the attribute bits 0x0001 and 0x0004 on the text of the range. */
    QD_NODISCARD virtual QDRESULT CreateHotspotContainer(QDHotspot* hotspot, QDRTCursor* start, QDRTCursor* end);
    QD_NODISCARD QDRESULT CreateTextPopup(const QDString& text, QDRTCursor* start, QDRTCursor* end, class QDTextPopup* out);
    QD_NODISCARD QDRESULT CreateFormulaPopup(const class QDFormula& formula, QDRTCursor* start, QDRTCursor* end,
                                class QDFormulaPopup* out);
    QD_NODISCARD virtual QDRESULT CreateLinkHotspot(const class QDDatabaseLink& link, QDRTCursor* start, QDRTCursor* end,
                                       class QDLinkHotspot* out);
    QD_NODISCARD virtual QDRESULT CreateURLLink(const QDString& url, QDRTCursor* start, QDRTCursor* end, class QDURLLink* out);
    /* The range becomes a collapsible section titled by the text or by what the formula computes:
     * paragraphs break around it, it is indented, and the section's begin, title and end records
     * stand around it with empty runs outside them. Refused (0xC000009D) inside a table or hotspot. */
    QD_NODISCARD virtual QDRESULT CreateStringSection(const QDString& title, QDRTCursor* start, QDRTCursor* end);
    QD_NODISCARD virtual QDRESULT CreateFormulaSection(const class QDFormula& title, QDRTCursor* start, QDRTCursor* end);
    QD_NODISCARD QDRESULT CreateSectionStructure(class QDCompositeData* titleRecord, QDRTCursor* start, QDRTCursor* end);
    /* Attaches the file to the container's note (under its file name, compressed, when no name
     * is given) and inserts its icon at the cursor. The cursor is checked before anything is
     * attached, and an attachment whose icon cannot be inserted is taken off the note again. */
    QD_NODISCARD virtual QDRESULT CreateAttachment(const QDString& path, QDRTCursor* cursor, class QDRTAttachment* out);
    QD_NODISCARD virtual QDRESULT CreateAttachment(const QDString& path, QDRTCursor* cursor, const QDString& name, int compress,
                                      class QDRTAttachment* out);
    /* An icon for a file already attached to a note, or a copy of another icon. */
    QD_NODISCARD virtual QDRESULT CreateAttachment(const class QDAttachment& attachment, QDRTCursor* cursor,
                                      class QDRTAttachment* out);
    QD_NODISCARD virtual QDRESULT CreateAttachment(const class QDRTAttachment& hotspot, QDRTCursor* cursor,
                                      class QDRTAttachment* out);
    /* Moves the objects of a validated selection into the hotspot, which takes their place with
     * text runs beside it: what wrapping a range in a hotspot does once the range is checked. */
    QD_NODISCARD virtual QDRESULT EncloseSelection(QDRTBaseContainerBody* hotspot, const QDRTSelection& selection);
    /* A new button or named anchor, inserted itself at the cursor (the end without one) with
     * text runs beside it; `out` then refers to it in the tree. */
    QD_NODISCARD virtual QDRESULT CreateButton(const QDString& label, const class QDFormula& formula, QDRTCursor* cursor,
                                  class QDButton* out);
    QD_NODISCARD virtual QDRESULT CreateAnchorLocation(const QDString& text, QDRTCursor* cursor, class QDAnchorLocation* out);
    /* ---- links ---- */
    /* A new link to a database, view, document or named anchor, inserted itself at the cursor
     * (the end without one) with text runs beside it; `out` then refers to it in the tree. What
     * the link's constructor refuses is thrown, and nothing is inserted. */
    QD_NODISCARD virtual QDRESULT CreateDatabaseLink(const class QDDatabase& database, QDRTCursor* cursor, class QDDatabaseLink* out);
    QD_NODISCARD virtual QDRESULT CreateDatabaseLink(const TIMEDATE replicaID, const QDString& description,
                                        const QDPellumSession* session, QDRTCursor* cursor, class QDDatabaseLink* out);
    QD_NODISCARD virtual QDRESULT CreateViewLink(const class QDDatabase& database, const class QDViewFolder& view, QDRTCursor* cursor,
                                    class QDViewLink* out);
    QD_NODISCARD virtual QDRESULT CreateViewLink(const TIMEDATE replicaID, const UNIVERSALNOTEID* viewID, const QDString& description,
                                    const QDPellumSession* session, QDRTCursor* cursor, class QDViewLink* out);
    QD_NODISCARD virtual QDRESULT CreateDocumentLink(const class QDViewFolder& view, const class QDDocument& document,
                                        QDRTCursor* cursor, class QDDocumentLink* out);
    QD_NODISCARD virtual QDRESULT CreateDocumentLink(const TIMEDATE replicaID, const UNIVERSALNOTEID* viewID,
                                        const UNIVERSALNOTEID* noteID, const QDString& description,
                                        const QDPellumSession* session, QDRTCursor* cursor, class QDDocumentLink* out);
    QD_NODISCARD virtual QDRESULT CreateAnchorLink(const TIMEDATE replicaID, const UNIVERSALNOTEID* viewID,
                                      const UNIVERSALNOTEID* noteID, const QDString& description,
                                      const QDString& anchorText, const QDPellumSession* session, QDRTCursor* cursor,
                                      class QDAnchorLink* out);
    QD_NODISCARD virtual QDRESULT CreateAnchorLink(const class QDViewFolder& view, const class QDDocument& document,
                                      const QDString& anchorText, QDRTCursor* cursor, class QDAnchorLink* out);
    QD_NODISCARD virtual QDRESULT CreateAnchorLink(const class QDViewFolder& view, const class QDAnchorLocation& anchor,
                                      QDRTCursor* cursor, class QDAnchorLink* out);
    /* ---- buttons with other actions, action hotspots and applets ---- */
    /* Buttons that run simple actions or script code, inserted at the cursor as CreateButton. */
    QD_NODISCARD virtual QDRESULT CreateButton(const QDString& label, const class QDSimpleAction& action, QDRTCursor* cursor,
                                  class QDButton* out);
    QD_NODISCARD virtual QDRESULT CreateButton(const QDString& label, const class QDSimpleActions& actions, QDRTCursor* cursor,
                                  class QDButton* out);
    QD_NODISCARD virtual QDRESULT CreateButton(const QDString& label, const class QDOrvaneScript& script, QDRTCursor* cursor,
                                  class QDButton* out);
    /* The range between the cursors becomes the contents of a new action hotspot; `out` is set
     * only when that worked. */
    QD_NODISCARD virtual QDRESULT CreateActionHotspot(const class QDFormula& formula, QDRTCursor* start, QDRTCursor* end,
                                         class QDActionHotspot* out);
    QD_NODISCARD virtual QDRESULT CreateActionHotspot(const class QDOrvaneScript& script, QDRTCursor* start, QDRTCursor* end,
                                         class QDActionHotspot* out);
    QD_NODISCARD virtual QDRESULT CreateActionHotspot(const class QDSimpleAction& action, QDRTCursor* start, QDRTCursor* end,
                                         class QDActionHotspot* out);
    QD_NODISCARD virtual QDRESULT CreateActionHotspot(const class QDSimpleActions& actions, QDRTCursor* start, QDRTCursor* end,
                                         class QDActionHotspot* out);
    /* A new applet of the class at the cursor; the longer forms give it an alternate text and then
     * attach the named files from the directory to the note (the applet stays when that fails). */
    QD_NODISCARD virtual QDRESULT CreateJavaApplet(const QDString& baseClass, QDRTCursor* cursor, class QDRTJavaApplet* out);
    QD_NODISCARD virtual QDRESULT CreateJavaApplet(const QDString& baseClass, const QDString& alternateText, const class QDText& files,
                                      const QDString& directory, QDRTCursor* cursor, class QDRTJavaApplet* out);
    QD_NODISCARD virtual QDRESULT CreateJavaApplet(const QDString& baseClass, const QDString& alternateText, const QDString& file,
                                      const QDString& directory, QDRTCursor* cursor, class QDRTJavaApplet* out);
    /* ---- end of buttons with other actions, action hotspots and applets ---- */
    /* A new embedded OLE object at the cursor, its data made by the container's note under the
     * attachment name (clipboard format 9 whatever `format` says). A null or empty cursor gives
     * 0xC00000AB and rich text in no note 0xC00000EB, before the note is asked. */
    QD_NODISCARD virtual QDRESULT CreateOLEObject(const QDString& path, const QDOLEGUID& classID, QDOLECLIPBOARDFORMAT format,
                                     const QDString& className,
                                     const QDString& third, QDRTCursor* cursor, const QDString& attachmentName,
                                     class QDRTOLEObject* out);
    /* An object that shows an OLE object item of the note (its item stays as it is), and a copy
     * of another object for this note under a new attachment name, whose data the note must copy
     * (richtext/qdrtole.cpp). The cursor and the note are checked as above. */
    QD_NODISCARD virtual QDRESULT CreateOLEObject(const QDOLEObject& object, QDOLECLIPBOARDFORMAT format, const QDString& className,
                                     QDRTCursor* cursor, class QDRTOLEObject* out);
    QD_NODISCARD virtual QDRESULT CreateOLEObject(const class QDRTOLEObject& source, QDRTCursor* cursor, class QDRTOLEObject* out);
    /* Checks the fields and subform references of an object about to be placed in this tree
     * against the note the tree belongs to (0xC000007F outside a form, 0xC000008A for a subform
     * reference in a subform, 0xC000008B for a named one in rich text of no database). */
    QD_NODISCARD virtual QDRESULT AddFieldsToForm(class QDDatabaseBody* database, const QDRTObject& object);
    /* ---- form fields ---- */
    /* The first field in document order, at any depth, whose name is `name` (compared whole);
     * 0xC0000025 for an empty name, the warning 0xD00000FD when none. `field` may be null; when
     * given it is emptied first. */
    QD_NODISCARD QDRESULT GetFormField(const QDString& name, class QDFormField* field) const;
    /* A new field of the name and field type, inserted itself at the cursor (the end without
     * one) with text runs beside it and registered with the form the rich text belongs to. */
    QD_NODISCARD virtual QDRESULT CreateFormField(const QDString& name, QDRTTYPE type, QDRTCursor* cursor, class QDFormField* out);
    /* Every shared field of the container becomes a field of its own. */
    QD_NODISCARD QDRESULT ConvertFieldsAndSubforms();
    /* A copy of the shared field's definition at the cursor, bound to the shared field; only from
     * the database the rich text belongs to (0xC0000090). */
    QD_NODISCARD QDRESULT InsertSharedField(const class QDSharedField& shared, QDRTCursor* cursor, class QDFormField* field);
    /* Takes the container's fields out of the form's list of field objects; the rich text keeps
     * them. 0xC000007F for rich text of a note that is no form. */
    QD_NODISCARD QDRESULT RemoveFieldsFromForm();
    /* The field steps of placing an object: no field of the object may be named like one the
     * tree holds (0xC0000080); then each joins the destination note's fields (unshared first
     * when it comes from another database). */
    QD_NODISCARD QDRESULT CheckFieldNames(const QDRTObject& object) const;
    QD_NODISCARD static QDRESULT RegisterFields(class QDNoteBody* destination, int otherDatabase, const QDRTObject& object);

    /* ---- subform references ---- */
    /* The first reference to a named subform in document order (nested containers included) that
     * any alias of its stored name matches the first entry of `name` (split at "|", "," or ";");
     * computed references are never found. 0xC0000025 for an empty name, 0xC0000019 for a name of
     * delimiters only, the warning 0xD00000FD (the handle left empty) when none matches. */
    QD_NODISCARD QDRESULT GetRTSubform(const QDString& name, class QDRTSubform* subform) const;
    /* A new reference to the subform, or one computed by the formula, inserted itself at the
     * cursor (the end without one); `out` then refers to it in the tree. */
    QD_NODISCARD QDRESULT InsertSubform(const class QDSubform& subform, QDRTCursor* cursor, class QDRTSubform* reference);
    QD_NODISCARD virtual QDRESULT CreateRTComputedSubform(const class QDFormula& formula, QDRTCursor* cursor,
                                             class QDRTComputedSubform* out);

    /* ---- tables ---- */
    /* The style as it must be inside this container: unchanged here, fitted to the cell in a cell. */
    QD_NODISCARD virtual QDRESULT AdjustParagraphStyle(const QDParagraphStyle& style, QDParagraphStyle* out) const;
    /* A new table of that size with its cells at the cursor (the end without one), with the
     * paragraph records around it; the constructor's failures are thrown. */
    QD_NODISCARD virtual QDRESULT CreateTable(DWORD rows, DWORD columns, QDRTCursor* cursor, class QDTable* out);

protected:
    /* The last step of ResetAllPABIDs into a table cell. */
    QD_NODISCARD QDRESULT FitToCell(const QDRTContainerBody& cell);
    /* The text inserted at the container's end cursor (0xC0000022 when it has none). */
    QD_NODISCARD QDRESULT InsertAtEnd(const QDString& text, int flag);
    /* One link (or link hotspot) of DeleteLinks: it goes when the ids list its own, else its id
     * drops by the number of listed ids below it. */
    QD_NODISCARD QDRESULT DeleteLink(const QDRTObject& current, DWORD count, const DWORD* ids);

    WORD HighestPABID;
};

/* Search options: accents and case count only when asked for. */
#define QDRTSEARCH_ACCENT_SENSITIVE 0x1u
#define QDRTSEARCH_CASE_SENSITIVE 0x2u

/* Brings a text into the form the searches compare: lower case unless case-sensitive, without
 * accents unless accent-sensitive. */
QDAPI void ConvertString(QDString& text, DWORD options);

/*
 * The handle of every container. It forwards to the container body; the appending operations make
 * an empty container body first when the handle has none. A container handle never stands for a
 * character.
 */
class QDAPI QDRTContainer : public QDRTObject {
public:
    QDRTContainer() = default;
    QDRTContainer(QDRTContainerBody* body);
    QDRTContainer(const QDRTContainer& other);
    QDRTContainer(const QDRTObject& object);
    ~QDRTContainer();
    QDRTContainer& operator=(const QDRTContainer& other);
    QDRTContainer& operator=(const QDRTObject& other);
    QDRTContainer& operator=(QDRTContainerBody* body);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDRTCONTAINER; }
    void ValidateRTType(const QDRTObject& object) const override;
    void ValidateRTType(const QDRTObjectBody* body) const override;

    QD_NODISCARD virtual QDRESULT Append(const QDString& text, int flag);
    QD_NODISCARD virtual QDRESULT Append(const QDRichText& richText);
    QD_NODISCARD virtual QDRESULT Append(const QDRTObject& object, QDRTObject* result);
    QD_NODISCARD virtual QDRESULT Delete(QDRTObject* object);
    QD_NODISCARD virtual QDRESULT GetCursor(QDRTCursor* cursor) const;
    QD_NODISCARD virtual QDRESULT GetEndCursor(QDRTCursor* cursor) const;
    QD_NODISCARD virtual QDRESULT Insert(const QDString& text, QDRTCursor* cursor, int flag);
    QD_NODISCARD virtual QDRESULT Insert(const QDRichText& richText, QDRTCursor* cursor);
    QD_NODISCARD virtual QDRESULT Insert(const QDRTObject& object, QDRTCursor* cursor, QDRTObject* result);
    QD_NODISCARD virtual QDRESULT SetValue(const QDString& text, int flag);
    QD_NODISCARD virtual QDRESULT ConvertLinks(const QDRichText& source, const QDRichText& target);
    QD_NODISCARD virtual QDRESULT SetTopContainer(QDRichTextBody* item);

    QD_NODISCARD QDRESULT Append(const QDRTObject& object, int flag, QDRTObject* result);
    QDRTContainer& operator<<(const QDRTObject& object);
    QDRTContainer& operator<<(const QDRichText& richText);
    QDRTContainer& operator<<(const QDString& text);
    /* Always throws 0xC000001E without a body. */
    WORD GetNewPABID();
    QD_NODISCARD QDRESULT ClearHotspot(QDRTObject* hotspot);
    /* ---- creating and deleting, forwarded to the body (0xC000001E without one) ---- */
    QD_NODISCARD virtual QDRESULT Delete(QDRTCursor* cursor, DWORD count);
    QD_NODISCARD virtual QDRESULT Delete(QDRTCursor* start, QDRTCursor* end);
    QD_NODISCARD QDRESULT DeleteFormField(const QDString& name);
    QD_NODISCARD QDRESULT DeleteRTSubform(const QDString& name);
    /* ---- form fields, forwarded to the body (0xC000001E without one) ---- */
    QD_NODISCARD QDRESULT GetFormField(const QDString& name, class QDFormField* field) const;
    QD_NODISCARD QDRESULT CreateFormField(const QDString& name, QDRTTYPE type, QDRTCursor* cursor, class QDFormField* out);
    QD_NODISCARD QDRESULT InsertSharedField(const class QDSharedField& shared, QDRTCursor* cursor, class QDFormField* field);
    QD_NODISCARD virtual QDRESULT CreateTextPopup(const QDString& text, QDRTCursor* start, QDRTCursor* end,
                                     class QDTextPopup* out);
    QD_NODISCARD virtual QDRESULT CreateFormulaPopup(const class QDFormula& formula, QDRTCursor* start, QDRTCursor* end,
                                        class QDFormulaPopup* out);
    QD_NODISCARD virtual QDRESULT CreateLinkHotspot(const class QDDatabaseLink& link, QDRTCursor* start, QDRTCursor* end,
                                       class QDLinkHotspot* out);
    QD_NODISCARD virtual QDRESULT CreateURLLink(const QDString& url, QDRTCursor* start, QDRTCursor* end, class QDURLLink* out);
    QD_NODISCARD virtual QDRESULT CreateStringSection(const QDString& title, QDRTCursor* start, QDRTCursor* end);
    QD_NODISCARD virtual QDRESULT CreateFormulaSection(const class QDFormula& title, QDRTCursor* start, QDRTCursor* end);
    /* Subform references, forwarded to the body (0xC000001E without one). */
    QD_NODISCARD QDRESULT GetRTSubform(const QDString& name, class QDRTSubform* subform) const;
    QD_NODISCARD QDRESULT InsertSubform(const class QDSubform& subform, QDRTCursor* cursor, class QDRTSubform* reference);
    QD_NODISCARD virtual QDRESULT CreateRTComputedSubform(const class QDFormula& formula, QDRTCursor* cursor,
                                             class QDRTComputedSubform* out);
    /* Embedded OLE objects at the cursor (richtext/qdrtole.cpp). */
    QD_NODISCARD QDRESULT CreateOLEObject(const QDOLEObject& object, QDOLECLIPBOARDFORMAT format, const QDString& className,
                             QDRTCursor* cursor, class QDRTOLEObject* out) const;
    QD_NODISCARD QDRESULT CreateOLEObject(const class QDRTOLEObject& source, QDRTCursor* cursor, class QDRTOLEObject* out) const;
    QD_NODISCARD QDRESULT CreateOLEObject(const QDString& path, const QDOLEGUID& classID, QDOLECLIPBOARDFORMAT format,
                             const QDString& className, const QDString& third, QDRTCursor* cursor,
                             const QDString& attachmentName, class QDRTOLEObject* out) const;

    /* ---- forwarded to the body with the same arguments (0xC000001E without one) ---- */
    QDRT_LINK_CREATING_OPERATIONS
    QD_NODISCARD QDRESULT CreateAttachment(const QDString& path, QDRTCursor* cursor, class QDRTAttachment* out) const;
    QD_NODISCARD QDRESULT CreateAttachment(const QDString& path, QDRTCursor* cursor, const QDString& name, int compress,
                              class QDRTAttachment* out) const;
    QD_NODISCARD QDRESULT CreateAttachment(const class QDAttachment& attachment, QDRTCursor* cursor,
                              class QDRTAttachment* out) const;
    QD_NODISCARD QDRESULT CreateAttachment(const class QDRTAttachment& hotspot, QDRTCursor* cursor, class QDRTAttachment* out) const;
    /* Copies of part of the container as new rich text (see the body). */
    QD_NODISCARD virtual QDRESULT GetRichText(const QDRTCursor& start, const QDRTCursor& end, QDRichText* richText) const;
    QD_NODISCARD virtual QDRESULT GetRichText(const QDRTObject& object, QDRichText* richText) const;
    QD_NODISCARD virtual QDRESULT GetRichText(const QDRTCursor& cursor, unsigned long count, QDRichText* richText) const;
    QD_NODISCARD virtual QDRESULT GetRichText(const QDRTCursor& cursor, QDRTTYPE type, QDRichText* richText) const;
    QD_NODISCARD QDRESULT GetParagraphStyle(const QDRTCursor& cursor, QDParagraphStyle* style) const;
    QD_NODISCARD QDRESULT GetFontStyle(const QDRTCursor& cursor, QDFontStyle* style) const;
    QD_NODISCARD QDRESULT SetFontStyle(const QDRTCursor& cursor, const QDFontStyle& style);
    QD_NODISCARD QDRESULT SetFontStyle(const QDRTCursor& start, const QDRTCursor& end, const QDFontStyle& style, DWORD mask);
    QD_NODISCARD QDRESULT FindSameParagraphStyle(const QDParagraphStyle& style, QDPABDefinition* definition,
                                    QDPABStyleName* styleName, QDPABHide* hide) const;
    /* Both references are required (0xC0000019). */
    QD_NODISCARD QDRESULT ResetPABReferences(class QDPABReference* start, class QDPABReference* end, WORD id, WORD sourceID);
    /* Action hotspots around a range, forwarded to the body. */
    QD_NODISCARD virtual QDRESULT CreateActionHotspot(const class QDFormula& formula, QDRTCursor* start, QDRTCursor* end,
                                         class QDActionHotspot* out);
    QD_NODISCARD virtual QDRESULT CreateActionHotspot(const class QDOrvaneScript& script, QDRTCursor* start, QDRTCursor* end,
                                         class QDActionHotspot* out);
    QD_NODISCARD virtual QDRESULT CreateActionHotspot(const class QDSimpleAction& action, QDRTCursor* start, QDRTCursor* end,
                                         class QDActionHotspot* out);
    QD_NODISCARD virtual QDRESULT CreateActionHotspot(const class QDSimpleActions& actions, QDRTCursor* start, QDRTCursor* end,
                                         class QDActionHotspot* out);
    /* ---- tables, forwarded to the body (0xC000001E without one) ---- */
    QD_NODISCARD virtual QDRESULT CreateTable(DWORD rows, DWORD columns, QDRTCursor* cursor, class QDTable* out);
    /* ---- buttons of the other actions, applets and the form's field list, forwarded to the body
     * with the same arguments (0xC000001E without one) ---- */
    QD_NODISCARD QDRESULT CreateButton(const QDString& label, const class QDSimpleAction& action, QDRTCursor* cursor,
                          class QDButton* out);
    QD_NODISCARD QDRESULT CreateButton(const QDString& label, const class QDSimpleActions& actions, QDRTCursor* cursor,
                          class QDButton* out);
    QD_NODISCARD QDRESULT CreateButton(const QDString& label, const class QDOrvaneScript& script, QDRTCursor* cursor,
                          class QDButton* out);
    QD_NODISCARD QDRESULT CreateJavaApplet(const QDString& baseClass, QDRTCursor* cursor, class QDRTJavaApplet* out);
    QD_NODISCARD QDRESULT CreateJavaApplet(const QDString& baseClass, const QDString& alternateText, const class QDText& files,
                              const QDString& directory, QDRTCursor* cursor, class QDRTJavaApplet* out);
    QD_NODISCARD QDRESULT CreateJavaApplet(const QDString& baseClass, const QDString& alternateText, const QDString& file,
                              const QDString& directory, QDRTCursor* cursor, class QDRTJavaApplet* out);
    QD_NODISCARD QDRESULT RemoveFieldsFromForm();
    /* ---- end of buttons of the other actions, applets and the form's field list ---- */
    QD_NODISCARD QDRESULT AdjustParagraphStyle(const QDParagraphStyle& style, QDParagraphStyle* out) const;

    QDRTContainerBody* GetRTContainerBody() const;

    /* ---- queries, selections, insertion and paragraph upkeep ---- */
    QD_NODISCARD virtual QDRESULT StartNewParagraph(QDRTCursor* cursor);
    QD_NODISCARD virtual QDRESULT SetParagraphStyle(const QDRTCursor& start, const QDRTCursor& end,
                                       const CDPABDEFINITION& definition);
    QD_NODISCARD virtual QDRESULT SetParagraphStyle(const QDRTCursor& cursor, const CDPABDEFINITION& definition);
    QD_NODISCARD virtual QDRESULT SetParagraphStyle(const QDRTCursor& start, const QDRTCursor& end, const QDParagraphStyle& style);
    QD_NODISCARD virtual QDRESULT SetParagraphStyle(const QDRTCursor& cursor, const QDParagraphStyle& style);
    QD_NODISCARD virtual QDRESULT FindParagraphStyle(const QDRTObject& object, QDParagraphStyle& style) const;
    QD_NODISCARD virtual QDRESULT FindParagraphStyle(QDParagraphStyle& style) const;
    QD_NODISCARD virtual QDRESULT FindFirstStr(const QDString& text, DWORD options, QDStylizedText& run, DWORD& offset) const;
    QD_NODISCARD virtual QDRESULT FindNextStr(const QDString& text, DWORD options, QDStylizedText& run, DWORD& offset) const;
    QD_NODISCARD virtual QDRESULT FindLastStr(const QDString& text, DWORD options, QDStylizedText& run, DWORD& offset) const;
    QD_NODISCARD virtual QDRESULT FindPreviousStr(const QDString& text, DWORD options, QDStylizedText& run,
                                     DWORD& offset) const;
    /* Selections; these always throw 0xC000001E without a body. */
    virtual int IsSelectionValid(const QDRTCursor& start, const QDRTCursor& end, int splitRuns,
                                 QDRTSelection* selection) const;
    virtual int IsSelectionValid(const QDRTCursor& start, DWORD count, int splitRuns,
                                 QDRTSelection* selection) const;
    virtual int IsSelectionValid(const QDRTCursor& cursor, QDRTTYPE type, QDRTSelection* selection) const;
    virtual int IsSelectionValid(const QDRTObject& object, QDRTSelection* selection) const;
    QD_NODISCARD virtual QDRESULT MergePreviousParagraph(QDRTCursor* cursor);
    QD_NODISCARD virtual QDRESULT MergeNextParagraph(QDRTCursor* cursor);
    QD_NODISCARD virtual QDRESULT MergeParagraphs(QDRTCursor* start, QDRTCursor* end);

protected:
    /* The body, made (an empty container body) when the handle has none. */
    QDRTContainerBody* MadeBody();
    void CheckNoOffset() const;
};

/*
 * The handles registered on the characters of one run. The first 30 need no allocation; beyond
 * that the entries move to ordinary heap storage that doubles as it fills. The array does not own
 * the handles.
 */
class QDAPI QDRTCharArray {
public:
    QDRTCharArray() : Count(0), Capacity(kInline), Heap(nullptr), Inline{} {}
    virtual ~QDRTCharArray() { Close(); }
    QDRTCharArray(const QDRTCharArray&) = delete;
    QDRTCharArray& operator=(const QDRTCharArray&) = delete;

    DWORD GetCount() const { return Count; }
    DWORD GetCapacity() const { return Capacity; }
    /* An index at or beyond the count always throws 0xC000001B. */
    QDRTObject* Get(DWORD index) const;
    void Add(QDRTObject* position);
    void Remove(DWORD index);
    void Remove(QDRTObject* position);
    /* Detaches every registered handle, last first, and returns to the inline slots. */
    virtual QDRESULT Close();

private:
    static constexpr DWORD kInline = 30;
    QDRTObject** Slots() { return Capacity > kInline ? Heap : Inline; }
    QDRTObject* const* Slots() const { return Capacity > kInline ? Heap : Inline; }

    DWORD Count;
    DWORD Capacity;
    QDRTObject** Heap;
    QDRTObject* Inline[kInline];
};

/*
 * The body of a text run: a container of type 6 whose only possible child is its colour record.
 * The text is never cached: every count or text query reads the record.
 */
class QDAPI QDStylizedTextBody : public QDRTContainerBody {
public:
    explicit QDStylizedTextBody(WORD signature);
    /* Over a text record in the item's memory; `color`, when not empty, is the colour record that
     * stood before it, whose font id replaces the record's. */
    QDStylizedTextBody(WORD signature, WORD pool, DWORD offset, DWORD length, const QDFontTable& fonts,
                       QDRTObject* color);
    explicit QDStylizedTextBody(const QDString& text);
    ~QDStylizedTextBody() override;

    QDRESULT Close() override;
    QDCLASSID GetClassID() const override { return QDCLASSID_QDSTYLIZEDTEXTBODY; }
    QD_NODISCARD QDRESULT CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option) override;
    QD_NODISCARD QDRESULT GetText(QDString* text) const override;
    QD_NODISCARD QDRESULT GetText(const QDRTCursor& start, const QDRTCursor& end, QDString* text) const override;
    QD_NODISCARD QDRESULT InsertSiblingRecords(int, int, QDRTCursor*) override { return 0; }
    int IsIsland() const override;
    QD_NODISCARD QDRESULT ResetLinkIDs(DWORD, LONG) override { return 0; }
    QD_NODISCARD QDRESULT SetFontStyle(const QDRTCursor& start, const QDRTCursor& end, const QDFontStyle& style,
                          DWORD mask) override;
    QD_NODISCARD QDRESULT SetFontStyle(const QDRTCursor& cursor, const QDFontStyle& style) override;
    DWORD GetSize() const override;
    QD_NODISCARD QDRESULT ResetFonts(const QDRichText& target) override;
    QD_NODISCARD QDRESULT SetDirty(int dirty) override { return QDRTObjectBody::SetDirty(dirty); }
    QD_NODISCARD QDRESULT Update(DWORD offset, QDRichTextBody* item, DWORD* next) override;
    QD_NODISCARD QDRESULT AppendChild(QDRTObject* child) override;
    QD_NODISCARD QDRESULT PrependChild(QDRTObject* child) override;
    QD_NODISCARD QDRESULT RemoveAllChildren() override;
    QD_NODISCARD QDRESULT FindFirst(QDRTTYPE type, QDRTObject& out) const override;
    QD_NODISCARD QDRESULT FindLast(QDRTTYPE type, QDRTObject& out) const override;
    QD_NODISCARD QDRESULT GetCursor(QDRTCursor* cursor) const override;
    QD_NODISCARD QDRESULT GetEndCursor(QDRTCursor* cursor) const override;
    QD_NODISCARD QDRESULT Append(const QDString& text, int flag) override;
    QD_NODISCARD QDRESULT Append(const QDRichText& richText) override;
    QD_NODISCARD QDRESULT Append(const QDRTObject& object, QDRTObject* result) override;
    QD_NODISCARD QDRESULT Insert(const QDString& text, QDRTCursor* cursor, int flag) override;
    int IsInsertableType(QDRTTYPE type) const override;
    QD_NODISCARD QDRESULT SetValue(const QDString& text, int flag) override;
    using QDRTContainerBody::Insert;

    QD_NODISCARD virtual QDRESULT GetFontStyle(QDFontStyle* style) const;
    QD_NODISCARD virtual QDRESULT SetFontStyle(const QDFontStyle& style);

    DWORD GetCharacterCount() const;
    DWORD GetByteCount() const;
    QD_NODISCARD QDRESULT GetFontID(DWORD* fontID) const;
    QD_NODISCARD QDRESULT InsertText(DWORD offset, const QDString& text);
    QD_NODISCARD QDRESULT SplitText(DWORD offset);
    void AddRTCharToList(QDRTObject* position) { RTCharArray.Add(position); }
    void RemoveRTCharFromList(QDRTObject* position) { RTCharArray.Remove(position); }
    const QDRTCharArray& GetRTCharArray() const { return RTCharArray; }

private:
    /* The header of the text record; a run whose record is still empty has none (0xC000009B). */
    QD_NODISCARD QDRESULT ReadHeader(CDTEXT* header) const;
    QD_NODISCARD QDRESULT WriteHeader(const CDTEXT& header);
    /* The text bytes of the record. */
    QD_NODISCARD QDRESULT ReadTextBytes(std::string* bytes) const;
    /* Detaches every registered position whose offset is above `keep`, last entry first. */
    void DetachPositionsAbove(DWORD keep);
    /* Merges the style into the run's own and marks the run changed. */
    QD_NODISCARD QDRESULT TakeStyle(const QDFontStyle& style, DWORD mask);

    QDFontStyle FontStyle;
    QDRTCharArray RTCharArray;
};

/* The handle of a text run; it never stands for one of its characters. */
class QDAPI QDStylizedText : public QDRTContainer {
public:
    QDStylizedText() = default;
    explicit QDStylizedText(const QDString& text);
    QDStylizedText(const QDStylizedText& other) : QDRTContainer(other) {}
    QDStylizedText(const QDRTObject& object);
    QDStylizedText& operator=(const QDStylizedText& other);
    QDStylizedText& operator=(const QDRTObject& other);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDSTYLIZEDTEXT; }
    void ValidateRTType(const QDRTObject& object) const override;
    void ValidateRTType(const QDRTObjectBody* body) const override;
    QD_NODISCARD QDRESULT Append(const QDString& text, int flag) override;
    QD_NODISCARD QDRESULT Append(const QDRichText& richText) override;
    QD_NODISCARD QDRESULT Append(const QDRTObject& object, QDRTObject* result) override;
    using QDRTContainer::Append;

    QD_NODISCARD virtual QDRESULT GetFontStyle(QDFontStyle* style) const;
    QD_NODISCARD virtual QDRESULT SetFontStyle(const QDFontStyle& style);

    /* Both always throw 0xC000001E without a body. */
    DWORD GetCharacterCount() const;
    DWORD GetByteCount() const;
    QD_NODISCARD QDRESULT SplitText(DWORD offset);

    QDStylizedTextBody* GetStylizedTextBody() const;
};

/* One run in a text object list, with its text as the search prepared it. */
class QDAPI QDRTTextObject {
public:
    QDRTTextObject() : TextLength(0), Next(nullptr), Previous(nullptr) {}
    QDRTTextObject(QDStylizedText& run, QDString& text)
        : TextLength(text.GetLength()), Next(nullptr), Previous(nullptr), Run(run), Text(text)
    {
    }
    void SetNext(QDRTTextObject* next) { Next = next; }
    void SetPrevious(QDRTTextObject* previous) { Previous = previous; }

    DWORD TextLength;
    QDRTTextObject* Next;
    QDRTTextObject* Previous;
    QDStylizedText Run;
    QDString Text;
};

/*
 * Consecutive runs joined into one text, so that a match may span runs; positions of the joined
 * text map back to the run that holds them. The list owns its objects.
 */
class QDAPI QDRTTextObjectList {
public:
    explicit QDRTTextObjectList(QDRTTextObject* object = nullptr);
    ~QDRTTextObjectList();
    QDRTTextObjectList(const QDRTTextObjectList&) = delete;
    QDRTTextObjectList& operator=(const QDRTTextObjectList&) = delete;

    QDRTTextObject* GetFirst() const { return First; }
    QDRTTextObject* GetLast() const { return Last; }
    QDRTTextObject* GetCurrent() const { return Current; }
    DWORD GetCurrentObjectOffset() const { return CurrentOffset; }
    DWORD GetLength() { return BaseString.GetLength(); }
    const QDString& GetBaseString() const { return BaseString; }

    void AppendObject(QDStylizedText& run, QDString& text);
    void AppendObject(QDRTTextObject* object);
    void PrependObject(QDStylizedText& run, QDString& text);
    void PrependObject(QDRTTextObject* object, QDString& text);
    QD_NODISCARD QDRESULT FindString(const QDString& pattern, DWORD& position);
    QD_NODISCARD QDRESULT FindCharacter(const QDChar c, DWORD& position);
    QD_NODISCARD QDRESULT FindStringPrevious(const QDString& pattern, DWORD& position);
    QD_NODISCARD QDRESULT FindCharacterPrevious(const QDChar c, DWORD& position);
    QDRTTextObject* GetCurrent(DWORD& position);
    void Increment();
    void Decrement();
    void UpdateNext(DWORD count, DWORD& position);
    void UpdatePrevious(DWORD count, DWORD& position);
    void DeleteFirst();
    void DeleteLast();
    void DeleteAll();
    void CreateBaseString();

private:
    QDString BaseString;
    DWORD CurrentOffset;
    QDRTTextObject* Current;
    QDRTTextObject* First;
    QDRTTextObject* Last;
};

#endif
