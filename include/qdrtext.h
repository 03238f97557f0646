/*
 * qdrtext.h: rich-text items and font tables. A composite item (data type 1) holds a stream of
 * stored records; QDRichTextBody stands for every item of one rich-text field, QDFontTableBody for
 * a note's "$Fonts", and QDFontStyle for the character format that text records carry.
 */
#ifndef QDRTEXT_H
#define QDRTEXT_H

#include <memory>
#include <string>
#include <vector>

#include "qditem.h"
#include "qdmblock.h"
#include "qdstring.h"
#include "pcrtext.h"
#include "qdrttype.h"

class QDFontTable;
class QDFontTableBody;
class QDLinks;
class QDRTContainer;
class QDRTObjectBody;
class QDRTObject;
class QDRTCursor;
struct QDOLEGUID;
enum QDOLECLIPBOARDFORMAT : BYTE;
class QDOLEObject;

/* The universal id of a note (as the database header names it too), for the links created here. */
typedef UNID UNIVERSALNOTEID;

/* The largest value a rich-text body writes into one item. */
#define QDRICHTEXT_BLOCK_SIZE 40960u
/* MBIndex while the first block is the one being written. */
#define MBINDEXUNUSED 0xFFFFu
/* The default font id: face 1 ("Helv"), no attributes, colour 0, 10 points. */
#define QDFONTID_DEFAULT 0x0A000001u
/* The bits of a font style's attribute word (QDFontStyle::GetAttributes, SetAttributes). The first
 * four combine freely; of the last five a style has at most one. In a font id (byte 1) the first six
 * stand as they are, the last three as the codes 0x80, 0x90 and 0xA0. */
#define QDFONTATTRIB_BOLD 0x0001u
#define QDFONTATTRIB_ITALIC 0x0002u
#define QDFONTATTRIB_UNDERLINE 0x0004u
#define QDFONTATTRIB_STRIKEOUT 0x0008u
#define QDFONTATTRIB_SUPERSCRIPT 0x0010u
#define QDFONTATTRIB_SUBSCRIPT 0x0020u
#define QDFONTATTRIB_SHADOW 0x0080u
#define QDFONTATTRIB_EMBOSS 0x0100u
#define QDFONTATTRIB_EXTRUDE 0x0200u
/* A font id from its parts: a face id, an attribute byte (the word's first six bits as they are),
 * a colour index and a point size. */
#define QDMAKEFONTID(face, attributes, color, points)                                              \
    ((DWORD)(((DWORD)(BYTE)(points) << 24) | ((DWORD)(BYTE)(color) << 16) |                        \
             ((DWORD)(BYTE)(attributes) << 8) | (DWORD)(BYTE)(face)))
/* Face ids 0 to 4 are built into the platform and never stand in a font table. */
#define QDFONT_FIRST_TABLE_FACE 5

/*
 * The item body of a composite item. The value is only ever rebuilt whole, by the derived class's
 * Update; the generic byte editing of the item body is refused. Save hands the rebuilt value to
 * the note as a new item of the same name and flags and deletes the old item.
 */
class QDAPI QDCompositeItemBody : public QDItemBody {
public:
    QDCompositeItemBody(QDNoteBody* note, BLOCKID item, WORD datatype, WORD itemflags, BLOCKID value, DWORD length);
    /* An own value that belongs to no note: the type word alone. */
    QDCompositeItemBody();
    /* A value that belongs to no note (richtext/qdrtvalue.cpp): over a platform block the body
     * never frees, or over its own copy of `length` bytes in memory (type word included). A
     * length below 2, or one above 65535 for the copy, throws 0xC0000019. */
    QDCompositeItemBody(BLOCKID value, DWORD itemtype, DWORD length);
    QDCompositeItemBody(const void* value, DWORD itemtype, DWORD length);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDCOMPOSITEITEMBODY; }
    QDRESULT Close() override;
    QD_NODISCARD QDRESULT Save(const char* name = nullptr) override;
    QD_NODISCARD QDRESULT Write(DWORD offset, DWORD length, const void* data) override;
    QD_NODISCARD QDRESULT WriteODS(DWORD offset, WORD type, const void* data) override;
    QD_NODISCARD QDRESULT Expand(DWORD, DWORD) override { return 0; }
    QD_NODISCARD QDRESULT Shorten(DWORD, DWORD) override { return 0; }
    /* Writes the current state into a new value and puts it in place (SwapValue). */
    QD_NODISCARD virtual QDRESULT Update() = 0;
    BOOL IsClosed() const { return Closed; }

protected:
    /* Makes the platform block `handle` (offset 0, `size` bytes) the value; the body owns it until
     * Save gives it to the note. */
    void SwapValue(MEMHANDLE handle, DWORD size);
    /* Reads the item's name and flags from the note: the platform status of the query. */
    STATUS QueryItem(char* name, WORD* namelength, WORD* itemflags) const;

    BOOL Closed;
};

/* One further piece of a rich-text field. */
struct RichTextExtension {
    BLOCKID ItemBlockID;
    BLOCKID ValueBlockID;
    DWORD ValueLength;
};

/* The creating operations that a rich-text item's body and handle declare alike (the links also a
 * container's handle), written once so that the declarations cannot drift apart. */
#define QDRT_LINK_CREATING_OPERATIONS                                                                                  \
    QD_NODISCARD QDRESULT CreateButton(const QDString& label, const class QDFormula& formula, QDRTCursor* cursor,                   \
                          class QDButton* out);                                                                        \
    QD_NODISCARD QDRESULT CreateAnchorLocation(const QDString& text, QDRTCursor* cursor, class QDAnchorLocation* out);              \
    QD_NODISCARD QDRESULT CreateDatabaseLink(const class QDDatabase& database, QDRTCursor* cursor, class QDDatabaseLink* out);      \
    QD_NODISCARD QDRESULT CreateDatabaseLink(const TIMEDATE replicaID, const QDString& description, const QDPellumSession* session, \
                                QDRTCursor* cursor, class QDDatabaseLink* out);                                        \
    QD_NODISCARD QDRESULT CreateViewLink(const class QDDatabase& database, const class QDViewFolder& view, QDRTCursor* cursor,      \
                            class QDViewLink* out);                                                                    \
    QD_NODISCARD QDRESULT CreateViewLink(const TIMEDATE replicaID, const UNIVERSALNOTEID* viewID, const QDString& description,      \
                            const QDPellumSession* session, QDRTCursor* cursor, class QDViewLink* out);                \
    QD_NODISCARD QDRESULT CreateDocumentLink(const class QDViewFolder& view, const class QDDocument& document, QDRTCursor* cursor,  \
                                class QDDocumentLink* out);                                                            \
    QD_NODISCARD QDRESULT CreateDocumentLink(const TIMEDATE replicaID, const UNIVERSALNOTEID* viewID,                               \
                                const UNIVERSALNOTEID* noteID, const QDString& description,                            \
                                const QDPellumSession* session, QDRTCursor* cursor, class QDDocumentLink* out);        \
    QD_NODISCARD QDRESULT CreateAnchorLink(const TIMEDATE replicaID, const UNIVERSALNOTEID* viewID, const UNIVERSALNOTEID* noteID,  \
                              const QDString& description, const QDString& anchorText,                                 \
                              const QDPellumSession* session, QDRTCursor* cursor, class QDAnchorLink* out);            \
    QD_NODISCARD QDRESULT CreateAnchorLink(const class QDViewFolder& view, const class QDDocument& document,                        \
                              const QDString& anchorText, QDRTCursor* cursor, class QDAnchorLink* out);                \
    QD_NODISCARD QDRESULT CreateAnchorLink(const class QDViewFolder& view, const class QDAnchorLocation& anchor,                    \
                              QDRTCursor* cursor, class QDAnchorLink* out);

#define QDRT_ACTION_CREATING_OPERATIONS                                                                                \
    QD_NODISCARD QDRESULT CreateButton(const QDString& label, const class QDSimpleAction& action, QDRTCursor* cursor,               \
                          class QDButton* out);                                                                        \
    QD_NODISCARD QDRESULT CreateButton(const QDString& label, const class QDSimpleActions& actions, QDRTCursor* cursor,             \
                          class QDButton* out);                                                                        \
    QD_NODISCARD QDRESULT CreateButton(const QDString& label, const class QDOrvaneScript& script, QDRTCursor* cursor,               \
                          class QDButton* out);                                                                        \
    QD_NODISCARD QDRESULT CreateActionHotspot(const class QDSimpleActions& actions, QDRTCursor* start, QDRTCursor* end,             \
                                 class QDActionHotspot* out);                                                          \
    QD_NODISCARD QDRESULT CreateActionHotspot(const class QDSimpleAction& action, QDRTCursor* start, QDRTCursor* end,               \
                                 class QDActionHotspot* out);                                                          \
    QD_NODISCARD QDRESULT CreateActionHotspot(const class QDOrvaneScript& script, QDRTCursor* start, QDRTCursor* end,               \
                                 class QDActionHotspot* out);                                                          \
    QD_NODISCARD QDRESULT CreateActionHotspot(const class QDFormula& formula, QDRTCursor* start, QDRTCursor* end,                   \
                                 class QDActionHotspot* out);                                                          \
    QD_NODISCARD QDRESULT CreateJavaApplet(const QDString& baseClass, const QDString& alternateText, const class QDText& files,     \
                              const QDString& directory, QDRTCursor* cursor, class QDRTJavaApplet* out);               \
    QD_NODISCARD QDRESULT CreateJavaApplet(const QDString& baseClass, const QDString& alternateText, const QDString& file,          \
                              const QDString& directory, QDRTCursor* cursor, class QDRTJavaApplet* out);               \
    QD_NODISCARD QDRESULT CreateJavaApplet(const QDString& baseClass, QDRTCursor* cursor, class QDRTJavaApplet* out);

/* All the creating operations of a rich-text item, its body's and its handle's alike. Each goes to
 * the top container once the body passes its checks. The attachment and OLE operations never
 * parse: before the records are parsed they give 0xC0000007. The others parse the records first
 * when nothing has yet; a named anchor and the links to anchors are made even in a damaged tree.
 * A table comes with its cells at the cursor (the end without one); popups, link hotspots and
 * sections go around the range between the cursors. */
#define QDRT_ITEM_CREATING_OPERATIONS                                                                                  \
    QDRT_ITEM_EMBEDDING_OPERATIONS()                                                                                   \
    QDRT_ITEM_ELEMENT_CREATING_OPERATIONS

/* The attachment icons and the OLE object from a file; the handle declares them const, since they
 * change the body it refers to, not the handle. */
#define QDRT_ITEM_EMBEDDING_OPERATIONS(qualifier)                                                                      \
    QD_NODISCARD QDRESULT CreateAttachment(const QDString& path, QDRTCursor* cursor, class QDRTAttachment* out) qualifier;          \
    QD_NODISCARD QDRESULT CreateAttachment(const QDString& path, QDRTCursor* cursor, const QDString& name, int compress,            \
                              class QDRTAttachment* out) qualifier;                                                    \
    QD_NODISCARD QDRESULT CreateAttachment(const class QDAttachment& attachment, QDRTCursor* cursor, class QDRTAttachment* out)     \
        qualifier;                                                                                                     \
    QD_NODISCARD QDRESULT CreateAttachment(const class QDRTAttachment& hotspot, QDRTCursor* cursor, class QDRTAttachment* out)      \
        qualifier;                                                                                                     \
    QD_NODISCARD QDRESULT CreateOLEObject(const QDString& path, const QDOLEGUID& classID, QDOLECLIPBOARDFORMAT format,              \
                             const QDString& className, const QDString& third, QDRTCursor* cursor,                     \
                             const QDString& attachmentName, class QDRTOLEObject* out) qualifier;

#define QDRT_ITEM_ELEMENT_CREATING_OPERATIONS                                                                          \
    QDRT_LINK_CREATING_OPERATIONS                                                                                      \
    QDRT_ACTION_CREATING_OPERATIONS                                                                                    \
    QD_NODISCARD QDRESULT CreateTextPopup(const QDString& text, QDRTCursor* start, QDRTCursor* end, class QDTextPopup* out);        \
    QD_NODISCARD QDRESULT CreateFormulaPopup(const class QDFormula& formula, QDRTCursor* start, QDRTCursor* end,                    \
                                class QDFormulaPopup* out);                                                            \
    QD_NODISCARD QDRESULT CreateLinkHotspot(const class QDDatabaseLink& link, QDRTCursor* start, QDRTCursor* end,                   \
                               class QDLinkHotspot* out);                                                              \
    QD_NODISCARD QDRESULT CreateURLLink(const QDString& url, QDRTCursor* start, QDRTCursor* end, class QDURLLink* out);             \
    QD_NODISCARD QDRESULT CreateStringSection(const QDString& title, QDRTCursor* start, QDRTCursor* end);                           \
    QD_NODISCARD QDRESULT CreateFormulaSection(const class QDFormula& title, QDRTCursor* start, QDRTCursor* end);                   \
    QD_NODISCARD QDRESULT CreateTable(DWORD rows, DWORD columns, QDRTCursor* cursor, class QDTable* out);

/*
 * The body of a rich-text field: its first item and every further item of the same name. The
 * records are parsed into an object tree when first needed; saving writes the tree back into
 * values of at most 40960 bytes, each a new item, before the old items go.
 */
class QDAPI QDRichTextBody : public QDCompositeItemBody {
public:
    QDRichTextBody(QDNoteBody* note, BLOCKID item, WORD datatype, WORD itemflags, BLOCKID value, DWORD length);
    /* An empty rich text that belongs to no note yet. */
    QDRichTextBody();
    /* Rich text of a value that belongs to no note (see QDCompositeItemBody); parsed when first
     * needed like an item's. */
    QDRichTextBody(BLOCKID value, DWORD itemtype, DWORD length);
    QDRichTextBody(const void* value, DWORD itemtype, DWORD length);
    ~QDRichTextBody() override;
    QDRichTextBody(const QDRichTextBody&) = delete;
    QDRichTextBody& operator=(const QDRichTextBody&) = delete;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDRICHTEXTBODY; }
    QDRESULT Close() override;

    /* The further pieces. */
    QD_NODISCARD QDRESULT AddItemInfo(BLOCKID item, BLOCKID value, DWORD length);
    QD_NODISCARD QDRESULT AddBlockID(DWORD index, BLOCKID item, BLOCKID value, DWORD length);
    QD_NODISCARD QDRESULT GetBIDArray(RichTextExtension** table, DWORD* count);
    /* Index 0 is the first further piece; an index at or above the count always throws 0xC000001A. */
    void GetBlockID(DWORD index, BLOCKID* item, BLOCKID* value, DWORD* length) const;
    DWORD GetBlockIDCount() const { return BlockIDCount; }
    DWORD GetBlockIDCapacity() const { return BlockIDCapacity; }

    BOOL IsBlockID(BLOCKID item) const override;
    DWORD GetValueSize() const override;
    BOOL IsDirty() const override;
    BOOL IsIsland() const override { return FALSE; }
    void UpdateItemBody(BLOCKID item, WORD datatype, WORD itemflags, BLOCKID value, DWORD length) override;
    /* Record bytes of the field, counted as if the pieces stood back to back without their type
     * words; the tree's current records once it has changes. Reading never rewrites the item.
     * 0xD0000110 when the field ends first (the bytes that exist are copied). */
    QD_NODISCARD QDRESULT Read(DWORD offset, DWORD length, void* buffer) override;
    QD_NODISCARD QDRESULT ReadODS(DWORD offset, WORD type, void* out) override;

    QD_NODISCARD QDRESULT Update() override;
    QD_NODISCARD QDRESULT Save(const char* name = nullptr) override;

    /* Parsing. */
    BOOL IsInitialized() const { return ParseState != 0; }
    QD_NODISCARD QDRESULT Initialize(DWORD otherBlockIds, QDFontTableBody* otherFonts, QDItemBody* otherLinks) const;
    BOOL IsValid() const;
    /* The root of the tree; the records are parsed first when nothing has yet, so that edits
     * through it land in the stored tree (a closed container, refusing edits, once the body is
     * closed). */
    QDRTContainer* GetRTContainer() const;

    using QDItemBody::SetValue;
    /* Replaces the whole content by the text (line feeds stay line breaks inside the runs). */
    QD_NODISCARD QDRESULT SetValue(const QDString& text, int);
    /* Appends the text as new text runs; with the flag each line feed starts a new paragraph. */
    QD_NODISCARD QDRESULT Append(const QDString& text, int flag);
    /* Appends a paragraph separator. */
    QD_NODISCARD QDRESULT AppendParagraph();

    /* The style on the paragraphs of the range, through the top container (parsed first). */
    QD_NODISCARD QDRESULT SetParagraphStyle(const QDRTCursor& start, const QDRTCursor& end, const class QDParagraphStyle& style);

    BOOL HasLinks() const;
    QD_NODISCARD QDRESULT DeleteAllLinks();
    /* Removes the first attachment icon (or embedded OLE object) of the name; with alsoNote also the
     * note's attachment (OLE object), which for an OLE object goes only when no other element of
     * the note's rich text refers to it. The first failure of the two steps is returned; 0xD00000FD
     * when no element has the name. */
    QD_NODISCARD QDRESULT DeleteAttachment(const QDString& name, int alsoNote);
    QD_NODISCARD QDRESULT DeleteOLEObject(const QDString& name, int alsoNote);
    /* Whether an element of the tree names the OLE object. */
    BOOL RefersToOLEObject(const QDString& name) const;
    /* Embedded OLE objects (richtext/qdrtole.cpp). The first object in document order whose
     * attachment name is the given one is bound to the handle (0xC0000019 for an empty name or no
     * handle; the warning 0xD00000FD, the handle unchanged, when none has it). Deleting an object
     * by its handle takes out that very element; the note's item goes with it only on request and
     * only when no other element of the note's rich text shows it. */
    QD_NODISCARD QDRESULT GetOLEObject(const QDString& name, class QDRTOLEObject* out) const;
    QD_NODISCARD QDRESULT DeleteOLEObject(class QDRTOLEObject& object, int alsoNote);
    /* An object for an OLE object item of the note, or a copy of another object (whose data the
     * note must copy); neither parses: 0xC0000007 before the records are parsed. */
    QD_NODISCARD QDRESULT CreateOLEObject(const QDOLEObject& object, QDOLECLIPBOARDFORMAT format, const QDString& className,
                             QDRTCursor* cursor, class QDRTOLEObject* out);
    QD_NODISCARD QDRESULT CreateOLEObject(const class QDRTOLEObject& source, QDRTCursor* cursor, class QDRTOLEObject* out);

    /* Named elements: the first attachment icon in document order whose attachment name is the
     * given one is bound to the handle; 0xC0000019 for an empty name or no handle, 0xC000009C for a
     * tree that is not valid, the warning 0xD00000FD (never thrown, the handle unchanged) when no
     * icon has the name. Deleting by a note's attachment works by its attachment name. */
    QD_NODISCARD QDRESULT GetAttachment(const QDString& name, class QDRTAttachment* out) const;
    QD_NODISCARD QDRESULT DeleteAttachment(const class QDAttachment* attachment, int alsoNote);
    /* Subform references, through the top container (parsed first): found by name or alias,
     * deleted by name (0xC0000025 for an empty name, the warning 0xD00000FD when none matches),
     * a new one inserted for a subform, or one computed by a formula created at the cursor. */
    QD_NODISCARD QDRESULT GetRTSubform(const QDString& name, class QDRTSubform* subform) const;
    QD_NODISCARD QDRESULT DeleteRTSubform(const QDString& name);
    QD_NODISCARD QDRESULT InsertSubform(const class QDSubform& subform, QDRTCursor* cursor, class QDRTSubform* reference);
    QD_NODISCARD QDRESULT CreateRTComputedSubform(const class QDFormula& formula, QDRTCursor* cursor,
                                     class QDRTComputedSubform* out);
    /* Brings the faces and links that records copied from another note use into this note's
     * "$Fonts" and link table; 0xC0000007 once the records were parsed. */
    QD_NODISCARD QDRESULT FixupReferences(QDFontTableBody* fonts, QDItemBody* links, QDNoteBody* source);
    QD_NODISCARD QDRESULT FixupReferences(QDRichTextBody* source);

    /* The plain text of the text runs, paragraph breaks as line feeds; 0xD0000115 when it was cut
     * at 0xFFFD bytes. */
    QD_NODISCARD QDRESULT GetText(QDString* text);

    /* Queries over the tree (parsed when first needed). A closed body throws 0xC000001D from the
     * tests that answer a value, except IsPlainText and IsEmpty, which answer TRUE. */
    BOOL HasType(QDRTTYPE type) const;
    BOOL HasOLEObjects() const { return HasType(QDRTTYPE_OLE_OBJECT); }
    BOOL HasAttachments() const { return HasType(QDRTTYPE_ATTACHMENT); }
    QDRTTYPE GetType() const;
    /* Only text runs, paragraph marks and paragraph attributes at the top level. */
    BOOL IsPlainText() const;
    /* Paragraph attributes, then nothing but empty text runs. */
    BOOL IsEmpty() const;
    QD_NODISCARD QDRESULT GetCursor(QDRTCursor* cursor) const;
    QD_NODISCARD QDRESULT GetEndCursor(QDRTCursor* cursor) const;
    QD_NODISCARD QDRESULT Delete(QDRTObject* object);

    /* Creating elements (see QDRT_ITEM_CREATING_OPERATIONS). */
    QDRT_ITEM_CREATING_OPERATIONS

    /* Form fields, through the top container once the item is parsed: the first field of the
     * name, its deletion, a new field at the cursor, and taking the fields out of the form's list
     * of field objects. */
    QD_NODISCARD QDRESULT GetFormField(const QDString& name, class QDFormField* field) const;
    QD_NODISCARD QDRESULT DeleteFormField(const QDString& name);
    QD_NODISCARD QDRESULT CreateFormField(const QDString& name, QDRTTYPE type, QDRTCursor* cursor, class QDFormField* out);
    QD_NODISCARD QDRESULT RemoveFieldsFromForm();

    /* The next free paragraph-definition id; 0xC0000007 (thrown) before the item is parsed. */
    WORD GetNewPABID();

    /* The note's font table and link table: the warning 0xD00000FD without a note or such an
     * item (the handle then empty). */
    QD_NODISCARD QDRESULT GetFontTable(QDFontTable* table) const;
    QD_NODISCARD QDRESULT GetLinkArray(QDLinks* links) const;
    /* Copies the style; with the face bit (0x20000) in the mask its face also enters the note's
     * font table and the copy takes the face's id there. */
    QD_NODISCARD QDRESULT AddCDFaceToFontTable(const class QDFontStyle& source, class QDFontStyle* result, DWORD mask);
    /* Appends the link to the note's link table (made when missing) and gives its index. */
    QD_NODISCARD QDRESULT AddNoteLinkToLinkArray(const NOTELINK& link, DWORD* index);

    /* The note's link table name for this body's note. */
    const char* LinkTableName() const;

    /* Import and export through filter modules. The settings "EDITIMP"n and "EDITEXP"n (n from 1
     * to 99) list the modules: display name, unused, module path, filter argument, then the
     * extensions each followed by a comma. A module runs with the caller's rights: whoever can
     * write the settings chooses code that runs here. The exchange file lives in a private
     * temporary folder for the one call and is gone when it returns. One call at a time in a
     * process: the callback variables are process-wide. The extension is the file name's from its
     * last "."; a file to import that is no regular file, or an export target that stands as a
     * link or a special file, gives 0x07D6 (platform) before any filter runs. */
    QD_NODISCARD QDRESULT Import(const QDString& file, const QDString& library, QDRTCursor* cursor, const QDString& argument);
    QD_NODISCARD QDRESULT Import(const QDString& file, QDRTCursor* cursor, const QDString& type);
    /* Runs the import filter into the exchange file `exchange` names (the filter may report
     * another): the name the filter reports comes back in `exchange`. */
    QD_NODISCARD QDRESULT ImportCD(const QDString& file, const QDString& library, QDString& exchange, const QDString& argument);
    /* Inserts the records of the exchange file at the cursor (null: the end). */
    QD_NODISCARD QDRESULT ReadCDFile(const QDString& exchange, QDRTCursor* cursor);
    QD_NODISCARD QDRESULT Export(const QDString& file, const QDString& library, const QDRTCursor& start, const QDRTCursor& end,
                    const QDString& argument);
    QD_NODISCARD QDRESULT Export(const QDString& file, const QDRTCursor& start, const QDRTCursor& end, const QDString& type);
    /* Writes the range as an exchange file, created new (never over an existing file); faces of
     * the note's font table become face 1 and special effects go, since a filter knows neither. */
    QD_NODISCARD QDRESULT WriteCDFile(const QDString& exchange, const QDRTCursor& start, const QDRTCursor& end);
    /* The range between the cursors as a rich text of its own: the top-level objects it touches,
     * with the runs at its ends cut to the characters inside it. Cursors outside this item:
     * 0xC00000AB; an end before the start: 0xC0000019. */
    QD_NODISCARD QDRESULT CopyRange(const QDRTCursor& start, const QDRTCursor& end, class QDRichText* out);
    /* The records of the last write's blocks, each behind its type word. */
    QD_NODISCARD QDRESULT ReadWrittenRecords(std::string* records) const;

    /* Edits at a cursor and appends through the top container, once the item is parsed; a closed
     * body gives 0xC000001D, a tree that is not valid 0xC000009C. */
    QD_NODISCARD QDRESULT Insert(const QDRTObject& object, QDRTCursor* cursor, QDRTObject* result);
    QD_NODISCARD QDRESULT Insert(const QDRichText& richText, QDRTCursor* cursor);
    QD_NODISCARD QDRESULT Insert(const QDString& text, QDRTCursor* cursor, int flag);
    QD_NODISCARD QDRESULT Append(const QDRTObject& object, int flag, QDRTObject* result);
    QD_NODISCARD QDRESULT Append(const QDRTObject& object, QDRTObject* result);
    QD_NODISCARD QDRESULT Append(const QDRichText& richText);
    /* The style in force at the cursor (the cursor's own answer, once the item is parsed). */
    QD_NODISCARD QDRESULT GetFontStyle(const QDRTCursor& cursor, QDFontStyle* style) const;
    /* The plain text between the cursors; the stop cursor is not moved yet. */
    QD_NODISCARD QDRESULT GetText(const QDRTCursor& start, const QDRTCursor& end, QDString* text, QDRTCursor* stop);
    /* Takes the hotspot's brackets away and keeps what they held; the item must be parsed already
     * (0xC0000007), a null hotspot gives 0xC0000017. */
    QD_NODISCARD QDRESULT ClearHotspot(QDRTObject* hotspot);
    /* Appends what the platform renders of the document through the form (null: none), by way of
     * a temporary item of this item's note that is gone again when the call returns; a document or
     * form that the call opened is closed again. One rendering at a time into a note. */
    QD_NODISCARD QDRESULT AppendRenderedDocument(class QDDocument& document, class QDForm* form);
    /* The form by name or alias in the document's database (empty: none). */
    QD_NODISCARD QDRESULT AppendRenderedDocument(class QDDocument& document, const QDString& formName);

    /* The length of the field's records as Read gives them (type words left out). */
    DWORD GetRecordsLength() const;

    /* ---- paragraphs, ranges, fonts and links through the top container (richtext/qdrtbdy3.cpp).
     * Each refuses a closed body (0xC000001D) and parses first when nothing has yet; those that
     * read or change content refuse a tree that is not valid (0xC000009C); the merges and the new
     * paragraph work on any parsed tree. ---- */
    QD_NODISCARD QDRESULT StartNewParagraph(QDRTCursor* cursor);
    QD_NODISCARD QDRESULT MergePreviousParagraph(QDRTCursor* cursor);
    QD_NODISCARD QDRESULT MergeNextParagraph(QDRTCursor* cursor);
    QD_NODISCARD QDRESULT MergeParagraphs(QDRTCursor* start, QDRTCursor* end);
    QD_NODISCARD QDRESULT SetParagraphStyle(const QDRTCursor& cursor, const class QDParagraphStyle& style);
    /* The paragraph style in force at the cursor (the cursor's own answer). */
    QD_NODISCARD QDRESULT GetParagraphStyle(const QDRTCursor& cursor, class QDParagraphStyle* style) const;
    QD_NODISCARD QDRESULT InsertSharedField(const class QDSharedField& shared, QDRTCursor* cursor, class QDFormField* field);
    /* Copies of part of the item as new rich text. */
    QD_NODISCARD QDRESULT GetRichText(const QDRTObject& object, QDRichText* richText) const;
    QD_NODISCARD QDRESULT GetRichText(const QDRTCursor& cursor, QDRTTYPE type, QDRichText* richText) const;
    QD_NODISCARD QDRESULT GetRichText(const QDRTCursor& cursor, unsigned long count, QDRichText* richText) const;
    QD_NODISCARD QDRESULT GetRichText(const QDRTCursor& start, const QDRTCursor& end, QDRichText* richText) const;
    /* `count` positions from the cursor, or the positions between the cursors. */
    QD_NODISCARD QDRESULT Delete(QDRTCursor* cursor, DWORD count);
    QD_NODISCARD QDRESULT Delete(QDRTCursor* start, QDRTCursor* end);
    /* The style on a range (the parts the mask chooses) or at a position (all of it); with the
     * face chosen, the face enters the note's "$Fonts" first. A range on a body that was never
     * parsed and is closed gives 0xC0000024. */
    QD_NODISCARD virtual QDRESULT SetFontStyle(const QDRTCursor& start, const QDRTCursor& end, const class QDFontStyle& style,
                                  DWORD mask);
    QD_NODISCARD QDRESULT SetFontStyle(const QDRTCursor& cursor, const class QDFontStyle& style);
    /* Removes the link elements whose ids the ascending array lists (a count of 0 is an
     * assertion) and lowers the others to match. */
    QD_NODISCARD QDRESULT DeleteLinks(DWORD count, DWORD* ids);
    /* The faces and links of rich text copied from the source's note (FixupReferences). */
    QD_NODISCARD QDRESULT ResetFonts(QDRichTextBody* source);
    /* Registers the tree's fields with the form the item belongs to (0xC000007F for a note that
     * is no form). */
    QD_NODISCARD QDRESULT AddFieldsToForm();
    /* The parser's hook for each paragraph-attribute record it builds: its ids are taken as in
     * use. The item must be parsed, or being parsed (0xC0000007). */
    QD_NODISCARD QDRESULT AddParagraphsToList(QDRTObject* object);
    /* The plain text as GetText(QDString*) gives it, but cut before the first text run (or
     * paragraph break) that would take it past 0xFFFD bytes: then 0xD0000115, and the stop
     * cursor, when given, is placed where the text stopped, so that the text between it and
     * the end is the rest. Without a cut the stop cursor stays as it was. */
    QD_NODISCARD QDRESULT GetText(QDString* text, QDRTCursor* stop);
    /* While a GetText with a stop cursor runs, puts that cursor at `cursor`; otherwise nothing. */
    QD_NODISCARD QDRESULT SetTextCursor(const QDRTCursor& cursor);

    /* Where the record bodies of an object tree write themselves back: the block into which the
     * next record of `needed` bytes goes at *position. A fresh block of at most 40960 bytes (its
     * type word first, the position then 2) is started when the current one cannot take it. */
    QD_NODISCARD QDRESULT GetCurrentMemoryBlock(DWORD needed, DWORD* position, QDMemoryBlock** block);
    BOOL NeedNewBlock(DWORD needed, DWORD position) const;
    /* Record bytes already written into finished blocks of the current write. */
    DWORD GetTotalMBSizes() const;
    /* The blocks of the current write (0 the first), and the bytes used in each. */
    DWORD GetMemoryBlockCount() const;
    const QDMemoryBlock* GetMemoryBlock(DWORD index, DWORD* used) const;
    DWORD GetSaveSize() const { return SaveSize; }
    DWORD GetMBIndex() const { return MBIndex; }
    /* Ends a write: the state is idle again. Blocks that records may still refer to are kept
     * until the body closes. */
    void ResetSaveInstanceData();

private:
    QD_NODISCARD QDRESULT InitializeRTObjects(DWORD otherBlockIds, QDFontTableBody* otherFonts, QDItemBody* otherLinks);
    /* Feeds every stored record of the field to the parser, piece by piece with one record of
     * look-ahead. */
    QD_NODISCARD QDRESULT ParseStoredRecords(const QDFontTable& fonts, QDLinks* links);
    /* Parses when needed; the closed and parse failures as a status. */
    QD_NODISCARD QDRESULT Parsed() const;
    void FreeBlockIDArray();
    /* Frees the values of further pieces that the body owns (a body without a note). */
    void FreeOwnedPieces();
    void FreeWriteBlocks();
    /* Starts a block of `size` bytes as the current one; its type word is written. */
    QD_NODISCARD QDRESULT StartBlock(DWORD size, QDMemoryBlock** block);
    /* Gives the blocks of a failed write up: they stay until the body closes. */
    void AbandonWrite();
    /* With `flag`, each line feed starts a new paragraph. */
    QD_NODISCARD QDRESULT AppendText(const QDString& text, int flag);
    /* Removes the top-level element group whose first record names `name`. */
    QD_NODISCARD QDRESULT RemoveNamedGroup(const QDString& name, bool (*nameOf)(const QDRTObjectBody*, QDString*),
                              WORD endsig1, WORD endsig2);

    DWORD FirstBlockUsed;
    std::unique_ptr<struct QDRTTopHolder> Top;
    QDRTContainer* TopContainer;
    mutable int ParseState; /* 0 not parsed, 1 parse running or failed, 2 parsed */
    mutable QDRESULT ParseStatus;
    DWORD BlockIDCapacity;
    DWORD BlockIDCount;
    std::unique_ptr<RichTextExtension[]> BlockIDArray;
    /* The further pieces' values are the body's own (a body without a note). */
    BOOL OwnsPieces;
    DWORD MBIndex;
    DWORD SaveSize;
    /* The blocks of a write: entry 0 the first, then the further ones. */
    struct WriteBlock {
        std::unique_ptr<QDMemoryBlock> MemBlock;
        DWORD Used;
        /* A block made blank: the bytes behind the last record are cleared when it is finished. */
        bool Blank = false;
    };
    std::vector<WriteBlock> MemBlockArray;
    /* Full blocks made at once for a write, sized from the tree's length, not yet taken. */
    std::vector<MEMHANDLE> SpareBlocks;
    /* Makes the full blocks a write of SaveSize bytes needs at least; gives back those not taken. */
    void PrepareBlocks();
    void ReleaseSpareBlocks();
    /* Clears the bytes behind the last record of the current block when it was made blank. */
    void FinishBlock();
    /* Record bytes of the finished blocks of the current write (all entries but the last). */
    DWORD FinishedBytes = 0;
    BOOL Writing;
    /* Platform blocks of given-up writes that records may still refer to. */
    std::vector<MEMHANDLE> RetiredHandles;
    /* Where the parse makes the tree's bodies; a new one for each parse. */
    std::unique_ptr<class QDArena> Arena;
    /* The caller's stop cursor while GetText runs; not owned. */
    QDRTCursor* TextCursor = nullptr;
};

/* The body of a note's "$Fonts" item, or a table of its own; faces are read when first needed. */
class QDAPI QDFontTableBody : public QDCompositeItemBody {
public:
    QDFontTableBody(QDNoteBody* note, BLOCKID item, WORD datatype, WORD itemflags, BLOCKID value, DWORD length);
    QDFontTableBody();
    /* A table of that one face under its id; an id below 5 always throws 0xC0000019. */
    explicit QDFontTableBody(const CDFACE& face);
    ~QDFontTableBody() override;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDFONTTABLEBODY; }

    /* Reads the faces: 0xC00000B2 for more than 255, 0xC0000024 when they do not fit the value. */
    QD_NODISCARD QDRESULT Initialize() const;
    DWORD GetCount() const override;
    QD_NODISCARD QDRESULT InsertFace(DWORD position, BYTE faceID, BYTE family, const char* name, BYTE* newFaceID);
    QD_NODISCARD QDRESULT Append(const CDFACE& face);
    QD_NODISCARD QDRESULT AddFace(char family, const char* name, char* faceID);
    QD_NODISCARD QDRESULT GetCDFaceByPosition(DWORD position, CDFACE* face) const;
    QD_NODISCARD QDRESULT GetCDFaceByName(const char* name, CDFACE* face) const;
    QD_NODISCARD QDRESULT GetCDFaceByFaceID(BYTE faceID, CDFACE* face) const;
    QD_NODISCARD QDRESULT DeleteByPosition(DWORD position, DWORD count);

    /* The ways in of InsertFace: a new id for a name, a given face, or the face of a style made
     * from its parts (a built-in name thereby enters as a table face with a new id). */
    QD_NODISCARD QDRESULT Insert(DWORD position, char family, const QDString& name, char* newFaceID);
    QD_NODISCARD QDRESULT Insert(DWORD position, const CDFACE& face);
    QD_NODISCARD QDRESULT Insert(DWORD position, char pitch, char family, const QDString& name, int trueType, int monospaced,
                    char* newFaceID);
    QD_NODISCARD QDRESULT Append(char family, const QDString& name, char* newFaceID);
    QD_NODISCARD QDRESULT Append(char pitch, char family, const QDString& name, int trueType, int monospaced, char* newFaceID);
    /* The parts of a face into every result given; a failed lookup fills in nothing. */
    QD_NODISCARD QDRESULT GetFaceByPosition(DWORD position, char* faceID, char* pitch, char* family, QDString* name,
                               int* trueType, int* monospaced) const;
    QD_NODISCARD QDRESULT GetFaceByName(const QDString& name, char* faceID, char* pitch, char* family, int* trueType,
                           int* monospaced) const;
    QD_NODISCARD QDRESULT GetFaceByFaceID(char faceID, char* pitch, char* family, QDString* name, int* trueType,
                             int* monospaced) const;
    /* 0xD00000FD when the table has no such face. */
    QD_NODISCARD QDRESULT DeleteByName(const QDString& name);
    QD_NODISCARD QDRESULT DeleteByFaceID(char faceID);
    /* Every face of the other table by name; faces new here get ids of this table. */
    QD_NODISCARD QDRESULT Merge(const QDFontTableBody& other);

    QD_NODISCARD QDRESULT Update() override;
    /* Binds the body again to the note's first "$Fonts" item; the faces are read again. */
    QD_NODISCARD QDRESULT Refresh();
    void ResetHighestFace() { HighestFace = 0; }
    void UpdateItemBody(BLOCKID item, WORD datatype, WORD itemflags, BLOCKID value, DWORD length) override;

private:
    mutable CDFONTTABLE FontTable;
    mutable CDFACE Faces[256];
    mutable BYTE HighestFace; /* 0: not read yet */
};

/* The handle of a font table. */
class QDAPI QDFontTable : public QDItem {
public:
    QDFontTable() = default;
    explicit QDFontTable(QDFontTableBody* body);
    QDFontTable(const QDFontTable& other) : QDItem(other) {}
    /* The item's body when it is a font table (or none); another always throws 0xC0000021. */
    QDFontTable(const QDItem& item);
    QDFontTable& operator=(const QDFontTable& other);
    QDFontTable& operator=(const QDItem& item);
    QDFontTable& operator=(QDFontTableBody* body);
    ~QDFontTable();

    QDCLASSID GetClassID() const override { return QDCLASSID_QDFONTTABLE; }
    BOOL operator==(const QDFontTable& other) const { return body() == other.body(); }
    BOOL operator!=(const QDFontTable& other) const { return body() != other.body(); }

    DWORD GetCount() const;
    /* A handle without a body gets a new empty table first. */
    QD_NODISCARD QDRESULT AddFace(char family, const char* name, char* faceID);
    QD_NODISCARD QDRESULT Append(const CDFACE& face);
    /* 0xC000001E without a body. */
    QD_NODISCARD QDRESULT GetCDFaceByPosition(DWORD position, CDFACE* face) const;
    QD_NODISCARD QDRESULT GetCDFaceByName(const QDString& name, CDFACE* face) const;
    QD_NODISCARD QDRESULT GetCDFaceByFaceID(char faceID, CDFACE* face) const;
    QD_NODISCARD QDRESULT Update();

    /* The face at the position; failures other than 0xD00000FD always throw. */
    CDFACE operator[](DWORD position) const;
    /* Appends the face; a failure always throws. */
    QDFontTable& operator<<(const CDFACE& face);
    /* Without a body only position 0 is taken, into a new empty table. */
    QD_NODISCARD QDRESULT Insert(DWORD position, char family, const QDString& name, char* newFaceID);
    QD_NODISCARD QDRESULT Insert(DWORD position, const CDFACE& face);
    QD_NODISCARD QDRESULT Insert(DWORD position, char pitch, char family, const QDString& name, int trueType, int monospaced,
                    char* newFaceID);
    /* Without a body a new empty table is made first. */
    QD_NODISCARD QDRESULT Append(char family, const QDString& name, char* newFaceID);
    QD_NODISCARD QDRESULT Append(char pitch, char family, const QDString& name, int trueType, int monospaced, char* newFaceID);
    /* 0xC000001E without a body. */
    QD_NODISCARD QDRESULT GetFaceByPosition(DWORD position, char* faceID, char* pitch, char* family, QDString* name,
                               int* trueType, int* monospaced) const;
    QD_NODISCARD QDRESULT GetFaceByName(const QDString& name, char* faceID, char* pitch, char* family, int* trueType,
                           int* monospaced) const;
    QD_NODISCARD QDRESULT GetFaceByFaceID(char faceID, char* pitch, char* family, QDString* name, int* trueType,
                             int* monospaced) const;
    QD_NODISCARD QDRESULT DeleteByPosition(DWORD position, DWORD count);
    QD_NODISCARD QDRESULT DeleteByName(const QDString& name);
    QD_NODISCARD QDRESULT DeleteByFaceID(char faceID);
    /* An other table without a body merges nothing. */
    QD_NODISCARD QDRESULT Merge(const QDFontTable& other);

    QDFontTableBody* GetFontTableBody() const { return static_cast<QDFontTableBody*>(body()); }
};

/* What a style merge takes from the other style. */
typedef DWORD QDFONTSTYLEMASK;
#define QDFONTSTYLEMASK_ATTRIBUTES 0x0000FFFFu
#define QDFONTSTYLEMASK_COLOR 0x00010000u
#define QDFONTSTYLEMASK_FACE 0x00020000u
#define QDFONTSTYLEMASK_POINT_SIZE 0x00040000u
#define QDFONTSTYLEMASK_SIZE QDFONTSTYLEMASK_POINT_SIZE
#define QDFONTSTYLEMASK_ALL 0xFFFFFFFFu

class QDFontStyle;

/*
 * A font style's data: the font id and, for a face of a font table, a copy of its face entry, so
 * that the style keeps its face when it is carried into another note. The rich-text object whose
 * record carries the style (when there is one) is marked changed by every change of the style.
 */
class QDAPI QDFontStyleBody : public QDBody {
public:
    /* Always throws 0xC0000006: a style is never made without a font id. */
    QDFontStyleBody();
    QDFontStyleBody(DWORD fontID, const QDFontTable* table);
    /* The style of a record: `object` carries it, `colorRecord` (when given) is the colour record
     * before a text run, whose font id replaces the record's. */
    QDFontStyleBody(DWORD fontID, const QDFontTable* table, QDRTObjectBody* object, QDRTObjectBody* colorRecord);
    QDFontStyleBody(DWORD fontID, QDNoteBody* note);
    /* A style of the named face: a built-in name gives its built-in id, any other the provisional
     * id 5 until the face enters a font table. */
    QDFontStyleBody(char pitch, char family, const QDString& faceName, int trueType, int monospaced);
    /* A copy carries no object. */
    QDFontStyleBody(const QDFontStyleBody& other);
    QDFontStyleBody& operator=(const QDFontStyleBody&) = delete;
    ~QDFontStyleBody() override;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDFONTSTYLEBODY; }
    QDRESULT Close() override;
    QD_NODISCARD virtual QDRESULT Assign(DWORD fontID, const QDFontTable* table, QDRTObjectBody* colorRecord);
    QD_NODISCARD virtual QDRESULT Assign(DWORD fontID, const QDFontTable* table, QDRTObjectBody* object,
                            QDRTObjectBody* colorRecord);
    QD_NODISCARD virtual QDRESULT Assign(DWORD fontID, QDNoteBody* note);
    virtual BOOL IsValidAttributes(char attributes) const;
    virtual BOOL IsValidAttributes(WORD attributes) const;
    QD_NODISCARD QDRESULT Assign(DWORD fontID, const QDFontTable* table) { return Assign(fontID, table, nullptr); }

    DWORD GetFontID() const { return FontID; }
    /* The face id; 0xC0000024 (thrown) when the kept face entry names another. */
    BYTE GetFaceID() const;
    WORD GetAttributes() const { return ConvertFontIDToAttributes((char)(FontID >> 8)); }
    WORD GetColor() const { return (WORD)((FontID >> 16) & 0xFF); }
    DWORD GetPointSize() const { return FontID >> 24; }
    DWORD GetShadowOffset() const;
    /* Pitch, family and name; the built-in faces 2 and 3 have none (0xC0000019, thrown). */
    char GetPitch() const;
    char GetFamily() const;
    QDString GetFaceName() const;
    BOOL IsTrueType() const { return (CDFace.Family & 0x04) ? TRUE : FALSE; }
    BOOL IsMonospaced() const { return (CDFace.Family & 0x08) ? TRUE : FALSE; }
    QD_NODISCARD QDRESULT GetCDFace(CDFACE* out) const;
    /* A style does not know its table: 0xC0000004 after emptying the handle. */
    QD_NODISCARD QDRESULT GetFontTable(QDFontTable* out) const;
    BOOL IsValid() const;

    char ConvertAttributesToFontID(WORD attributes) const;
    WORD ConvertFontIDToAttributes(char attributes) const;
    /* The current font id with the parts the mask chooses taken from the source. */
    QD_NODISCARD QDRESULT ComputeNewFontID(DWORD current, DWORD source, DWORD mask, DWORD* result) const;

    QD_NODISCARD QDRESULT SetPointSize(DWORD points);
    QD_NODISCARD QDRESULT SetColor(WORD color);
    /* Built-in faces only. */
    QD_NODISCARD QDRESULT SetFaceID(char faceID);
    QD_NODISCARD QDRESULT SetAttributes(WORD attributes);
    /* A font id brings no face of a table: the face part must be built in. */
    QD_NODISCARD QDRESULT SetFontID(DWORD fontID, DWORD mask);
    QD_NODISCARD QDRESULT SetDefaults();
    /* A face of a table (id 5 or more), renumbered into the carrier's note when there is one. */
    QD_NODISCARD QDRESULT SetCDFace(CDFACE face);
    QD_NODISCARD QDRESULT SetFontStyle(const QDFontStyle& source, DWORD mask);
    /* The values of the other style; the carrier is not marked. */
    QD_NODISCARD QDRESULT Copy(QDFontStyleBody* other);
    BOOL operator==(QDFontStyleBody* other) const;

    /* Changes attributes, colour or size of the font id; the face byte stays (its face entry with it). */
    void SetFontIDKeepingFace(DWORD fontID) { FontID = (fontID & ~0xFFu) | (FontID & 0xFFu); }

private:
    BYTE FamilyByte() const;
    QD_NODISCARD QDRESULT MarkCarrier() const;  // marks the object that carries the style changed
    void TakeCarrier(QDRTObjectBody* object);

    DWORD FontID;
    CDFACE CDFace;
    QDRTObjectBody* RTObject; /* counted */
};

/* The handle of a font style; copies carry their own body, a handle made from a body shares it. */
class QDAPI QDFontStyle : public QDHandle<QDFontStyleBody> {
public:
    QDFontStyle() = default;
    explicit QDFontStyle(QDFontStyleBody* body) : QDHandle<QDFontStyleBody>(body) {}
    QDFontStyle(DWORD fontID, const QDFontTable* table);
    QDFontStyle(DWORD fontID, QDNoteBody* note);
    QDFontStyle(char pitch, char family, const QDString& faceName, int trueType, int monospaced);
    QDFontStyle(const QDFontStyle& other);
    /* A style about to go hands its body over instead of being copied. */
    QDFontStyle(QDFontStyle&& other);
    /* The other's values into this handle's body (a new one when it has none); a handle without
     * a body makes this one empty too. */
    QDFontStyle& operator=(const QDFontStyle& other);
    QDFontStyle& operator=(QDFontStyle&& other);
    QDFontStyle& operator=(QDFontStyleBody* body);
    ~QDFontStyle() = default;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDFONTSTYLE; }

    /* Each throws 0xC000001E without a body. */
    DWORD GetFontID() const;
    BYTE GetFaceID() const;
    WORD GetAttributes() const;
    WORD GetColor() const;
    DWORD GetPointSize() const;
    DWORD GetShadowOffset() const;
    char GetPitch() const;
    char GetFamily() const;
    QDString GetFaceName() const;
    BOOL IsTrueType() const;
    BOOL IsMonospaced() const;
    /* 0xC000001E without a body. */
    QD_NODISCARD QDRESULT GetCDFace(CDFACE* out) const;
    QD_NODISCARD QDRESULT GetFontTable(QDFontTable* out) const;
    /* Setters give a handle without a body the default style first. */
    QD_NODISCARD QDRESULT SetPointSize(DWORD points);
    QD_NODISCARD QDRESULT SetColor(WORD color);
    QD_NODISCARD QDRESULT SetFaceID(char faceID);
    QD_NODISCARD QDRESULT SetAttributes(WORD attributes);
    QD_NODISCARD QDRESULT SetFontID(DWORD fontID, DWORD mask);
    QD_NODISCARD QDRESULT SetDefaults();
    QD_NODISCARD QDRESULT SetCDFace(CDFACE face);
    QD_NODISCARD QDRESULT SetFontStyle(const QDFontStyle& source, DWORD mask);
    /* Re-binds the style to the font id, its face resolved in the table. */
    QD_NODISCARD QDRESULT Assign(DWORD fontID, const QDFontTable* table);
    QD_NODISCARD QDRESULT Assign(DWORD fontID, QDNoteBody* note);
    QD_NODISCARD QDRESULT Copy(const QDFontStyle& source);
    BOOL operator==(const QDFontStyle& other) const;
    BOOL operator!=(const QDFontStyle& other) const { return !(*this == other); }
    QDFontStyleBody* GetFontStyleBody() const { return body(); }

private:
    void Rebind(QDFontStyleBody* body) { QDHandle<QDFontStyleBody>::operator=(body); }
    QDFontStyleBody* MadeBody();
};

/* The filter interface's callbacks and process-wide variables. */
extern "C" {
QDAPI unsigned short impDialogProc(unsigned long, unsigned short, void (**)());
QDAPI unsigned short expDialogProc(unsigned long, unsigned short, void (**)());
QDAPI unsigned short MyMessageProc(char* text, unsigned short type);
QDAPI extern void (*impDlgProc)();
QDAPI extern void (*expDlgProc)();
QDAPI extern void* ProcAddress;
QDAPI extern unsigned short (*oldProc)(char*, unsigned short);
}

/* Walks the note's rich-text bodies in cache order, calling `remove(name, 0)` on each (the
 * deletion of an attachment icon or an embedded OLE object) until none of the name is left; the
 * first status other than 0 and 0xD00000FD ends the walk and is returned. */
QD_NODISCARD QDAPI QDRESULT QDDeleteFromRichText(const QDNoteBody& note, const QDString& name,
                                                 QDRESULT (QDRichTextBody::*remove)(const QDString&, int));

/* The handle of a rich-text field. */
class QDAPI QDRichText : public QDItem {
public:
    QDRichText() = default;
    explicit QDRichText(QDRichTextBody* body);
    QDRichText(const QDRichText& other) : QDItem(other) {}
    /* Shares the item's body; always throws 0xC000000B before the library is initialised and
     * 0xC0000021 for an item whose body is not rich text. No body gives no body. */
    QDRichText(const QDItem& item);
    /* A new rich text holding the text; every non-zero status of the append is thrown. */
    explicit QDRichText(const QDString& text);
    QDRichText& operator=(const QDRichText& other);
    /* An item whose body is not rich text always throws 0xC0000021, the handle unchanged. */
    QDRichText& operator=(const QDItem& item);
    QDRichText& operator=(QDRichTextBody* body);
    ~QDRichText();

    QDCLASSID GetClassID() const override { return QDCLASSID_QDRICHTEXT; }

    /* Without a body: a new rich text holding the text, for a new item of the note (on a form
     * note a paragraph separator comes first). A handle with a body gives 0xC0000006, no note
     * 0xC0000007. */
    QD_NODISCARD QDRESULT Append(const QDString& text, int, QDNoteBody* note);
    /* Without a body a new empty one is made first (SetValue too); with the flag each line feed
     * starts a new paragraph. */
    QD_NODISCARD QDRESULT Append(const QDString& text, int flag);
    /* Without a body: the text appended to a new empty rich text. */
    QD_NODISCARD QDRESULT SetValue(const QDString& text, int);
    /* The plain text; throws 0xC000001E without a body. */
    QDString GetText() const;
    /* Without a body the text is empty and 0 is returned. Text cut at 0xFFFD bytes (0xD0000115)
     * places the stop cursor where it stopped (see QDRichTextBody). */
    QD_NODISCARD QDRESULT GetText(QDString* text, QDRTCursor* stop) const;
    BOOL HasLinks() const;
    QD_NODISCARD QDRESULT Save();
    QD_NODISCARD QDRESULT Save(const char* name);

    /* Answers without a body: valid FALSE, plain and empty TRUE, no OLE objects or attachments. */
    BOOL IsValid() const;
    BOOL IsPlainText() const;
    BOOL IsEmpty() const;
    BOOL HasOLEObjects() const;
    BOOL HasAttachments() const;
    /* Both always throw 0xC000001E without a body. */
    DWORD GetValueSize() const;
    QDRTTYPE GetType() const;
    /* A handle without a body gets an empty one first. */
    QD_NODISCARD QDRESULT GetCursor(QDRTCursor* cursor) const;
    QD_NODISCARD QDRESULT GetEndCursor(QDRTCursor* cursor) const;
    QD_NODISCARD QDRESULT Delete(QDRTObject* object);
    /* The style on the paragraphs of the range; 0xC000001E without a body. */
    QD_NODISCARD QDRESULT SetParagraphStyle(const QDRTCursor& start, const QDRTCursor& end, const class QDParagraphStyle& style);
    QD_NODISCARD QDRESULT GetCurrentMemoryBlock(DWORD needed, DWORD* position, QDMemoryBlock** block);

    /* Creating elements (see QDRT_ITEM_CREATING_OPERATIONS); 0xC000001E without a body. */
    QDRT_ITEM_EMBEDDING_OPERATIONS(const)
    QDRT_ITEM_ELEMENT_CREATING_OPERATIONS

    /* Import, export and rendering (see QDRichTextBody); a handle without a body gets an empty
     * one of no note first (which renders nothing: 0xC0000048). */
    QD_NODISCARD QDRESULT Import(const QDString& file, const QDString& library, QDRTCursor* cursor, const QDString& argument);
    QD_NODISCARD QDRESULT Import(const QDString& file, QDRTCursor* cursor, const QDString& type);
    QD_NODISCARD QDRESULT Export(const QDString& file, const QDString& library, const QDRTCursor& start, const QDRTCursor& end,
                    const QDString& argument);
    QD_NODISCARD QDRESULT Export(const QDString& file, const QDRTCursor& start, const QDRTCursor& end, const QDString& type);
    QD_NODISCARD QDRESULT AppendRenderedDocument(class QDDocument& document, class QDForm& form);
    QD_NODISCARD QDRESULT AppendRenderedDocument(class QDDocument& document);
    QD_NODISCARD QDRESULT AppendRenderedDocument(class QDDocument& document, const QDString& formName);

    /* Edits and appends; a null cursor appends. The appends, and an insert at no cursor, make an
     * empty body first; the other edits give 0xC000001E without a body. operator<< throws every
     * non-zero status, warnings included. */
    QD_NODISCARD QDRESULT Insert(const QDRTObject& object, QDRTCursor* cursor, QDRTObject* result);
    QD_NODISCARD QDRESULT Insert(const QDRichText& richText, QDRTCursor* cursor);
    QD_NODISCARD QDRESULT Insert(const QDString& text, QDRTCursor* cursor, int flag);
    QD_NODISCARD QDRESULT Append(const QDRTObject& object, int flag, QDRTObject* result);
    QD_NODISCARD QDRESULT Append(const QDRTObject& object, QDRTObject* result);
    QD_NODISCARD QDRESULT Append(const QDRichText& richText);
    QDRichText& operator<<(const QDRTObject& object);
    QDRichText& operator<<(const QDRichText& richText);
    QDRichText& operator<<(const QDString& text);
    QD_NODISCARD QDRESULT GetFontStyle(const QDRTCursor& cursor, QDFontStyle* style) const;
    QD_NODISCARD QDRESULT GetText(const QDRTCursor& start, const QDRTCursor& end, QDString* text, QDRTCursor* stop) const;
    QD_NODISCARD QDRESULT ClearHotspot(QDRTObject* hotspot);

    /* Named elements (see QDRichTextBody); 0xC000001E without a body, except the lookup, which
     * answers 0xD00000FD and empties the handle. */
    QD_NODISCARD QDRESULT GetAttachment(const QDString& name, class QDRTAttachment* out) const;
    QD_NODISCARD QDRESULT DeleteAttachment(const QDString& name, int alsoNote);
    QD_NODISCARD QDRESULT DeleteAttachment(const class QDAttachment* attachment, int alsoNote);
    QD_NODISCARD QDRESULT DeleteOLEObject(const QDString& name, int alsoNote);
    /* Subform references (see QDRichTextBody); 0xC000001E without a body. */
    QD_NODISCARD QDRESULT GetRTSubform(const QDString& name, class QDRTSubform* subform) const;
    QD_NODISCARD QDRESULT DeleteRTSubform(const QDString& name);
    QD_NODISCARD QDRESULT InsertSubform(const class QDSubform& subform, QDRTCursor* cursor, class QDRTSubform* reference);
    QD_NODISCARD QDRESULT CreateRTComputedSubform(const class QDFormula& formula, QDRTCursor* cursor,
                                     class QDRTComputedSubform* out);
    /* OLE objects (see QDRichTextBody): the lookup answers 0xD00000FD without a body, the others
     * 0xC000001E. */
    QD_NODISCARD QDRESULT GetOLEObject(const QDString& name, class QDRTOLEObject* out) const;
    QD_NODISCARD QDRESULT DeleteOLEObject(class QDRTOLEObject& object, int alsoNote);
    QD_NODISCARD QDRESULT CreateOLEObject(const QDOLEObject& object, QDOLECLIPBOARDFORMAT format, const QDString& className,
                             QDRTCursor* cursor, class QDRTOLEObject* out) const;
    QD_NODISCARD QDRESULT CreateOLEObject(const class QDRTOLEObject& source, QDRTCursor* cursor, class QDRTOLEObject* out) const;
    /* Form fields (see QDRichTextBody); 0xC000001E without a body. */
    QD_NODISCARD QDRESULT GetFormField(const QDString& name, class QDFormField* field) const;
    QD_NODISCARD QDRESULT DeleteFormField(const QDString& name);
    QD_NODISCARD QDRESULT CreateFormField(const QDString& name, QDRTTYPE type, QDRTCursor* cursor, class QDFormField* out);
    QD_NODISCARD QDRESULT RemoveFieldsFromForm();

    QDRichTextBody* GetRichTextBody() const { return static_cast<QDRichTextBody*>(body()); }

    /* ---- forwarded to the body with the same arguments; 0xC000001E without a body
     * (richtext/qdrtbdy3.cpp) ---- */
    /* The root of the tree, the item parsed first; null without a body. */
    QDRTContainer* GetRTContainer() const;
    QD_NODISCARD QDRESULT GetParagraphStyle(const QDRTCursor& cursor, class QDParagraphStyle* style) const;
    QD_NODISCARD QDRESULT GetRichText(const QDRTObject& object, QDRichText* richText) const;
    QD_NODISCARD QDRESULT GetRichText(const QDRTCursor& cursor, QDRTTYPE type, QDRichText* richText) const;
    QD_NODISCARD QDRESULT GetRichText(const QDRTCursor& cursor, unsigned long count, QDRichText* richText) const;
    QD_NODISCARD QDRESULT GetRichText(const QDRTCursor& start, const QDRTCursor& end, QDRichText* richText) const;
    QD_NODISCARD QDRESULT InsertSharedField(const class QDSharedField& shared, QDRTCursor* cursor, class QDFormField* field);
    QD_NODISCARD QDRESULT StartNewParagraph(QDRTCursor* cursor);
    QD_NODISCARD QDRESULT MergePreviousParagraph(QDRTCursor* cursor);
    QD_NODISCARD QDRESULT MergeNextParagraph(QDRTCursor* cursor);
    QD_NODISCARD QDRESULT MergeParagraphs(QDRTCursor* start, QDRTCursor* end);
    QD_NODISCARD QDRESULT SetParagraphStyle(const QDRTCursor& cursor, const class QDParagraphStyle& style);
    QD_NODISCARD QDRESULT SetFontStyle(const QDRTCursor& cursor, const class QDFontStyle& style);
    QD_NODISCARD virtual QDRESULT SetFontStyle(const QDRTCursor& start, const QDRTCursor& end, const class QDFontStyle& style,
                                  DWORD mask);
    QD_NODISCARD QDRESULT Delete(QDRTCursor* cursor, DWORD count);
    QD_NODISCARD QDRESULT Delete(QDRTCursor* start, QDRTCursor* end);

private:
    /* The body, an empty rich text made when the handle has none. */
    QDRichTextBody* MadeBody();
};

#endif
