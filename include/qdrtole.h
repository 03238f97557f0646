/*
 * qdrtole.h: embedded OLE objects in rich text. An object stands in the stored records as a group:
 * a begin record naming the attachment that holds the object's data and its OLE class, the text
 * before its presentation picture, the picture, the text after it, and an end record. The data and
 * the note's "$OLEOBJINFO" item live in the note; the group only shows them.
 */
#ifndef QDRTOLE_H
#define QDRTOLE_H

#include <string>

#include "qdoleobj.h"
#include "qdrtobj.h"

class QDNote;
class QDGraphic;
class QDStylizedText;

/* The presentation formats an object in rich text may name. The library makes every object
 * with QDOLECLIPBOARDFORMAT_DEFAULT. */
constexpr QDOLECLIPBOARDFORMAT QDOLECLIPBOARDFORMAT_TEXT = (QDOLECLIPBOARDFORMAT)1;
constexpr QDOLECLIPBOARDFORMAT QDOLECLIPBOARDFORMAT_BITMAP = (QDOLECLIPBOARDFORMAT)2;
constexpr QDOLECLIPBOARDFORMAT QDOLECLIPBOARDFORMAT_METAFILE = (QDOLECLIPBOARDFORMAT)3;
constexpr QDOLECLIPBOARDFORMAT QDOLECLIPBOARDFORMAT_RICHTEXT = (QDOLECLIPBOARDFORMAT)4;
constexpr QDOLECLIPBOARDFORMAT QDOLECLIPBOARDFORMAT_DEFAULT = (QDOLECLIPBOARDFORMAT)9;

/* The kind of object the begin record's flags give (their low four bits); 0 when they match none. */
enum QDOLEOBJECTTYPE : BYTE {
    QDOLEOBJECTTYPE_NONE = 0,
    QDOLEOBJECTTYPE_OBJECT = 1,
    QDOLEOBJECTTYPE_LINK = 2,
    QDOLEOBJECTTYPE_PACKAGE = 3
};
/* The begin record's flag bits beside the object type. */
constexpr DWORD QDOLEFLAG_NEW_OBJECT = 0x10;
constexpr DWORD QDOLEFLAG_PASTED = 0x20;
constexpr DWORD QDOLEFLAG_SAVE_WHEN_CHANGED = 0x40;
constexpr DWORD QDOLEFLAG_NO_VISUALIZE = 0x80;

/* Whether a clipboard format is one a begin record may carry. */
QDAPI int QDIsOLEClipboardFormat(int format);

/* The stored records of the presentation picture every new object starts with, one behind the
 * other (a record of odd length is followed by one byte 0): the graphic, a metafile of 3750 bytes
 * in one segment, and a bitmap of 110 by 62 pixels in two segments with its tables. */
struct QDRTOLEObjectPictureRecords {
    BYTE Graphic[28];
    BYTE WinMetaHeader[22];
    BYTE WinMetaSegment[3760];
    BYTE BitmapHeader[38];
    BYTE BitmapSegment1[1126];
    BYTE BitmapSegment2[78];
    BYTE ColorTable[774];
    BYTE PatternTable[102];
};
extern "C" QDAPI const QDRTOLEObjectPictureRecords QDRTOLEObjectPicture;
/* The same eight records under their own names, each the address of its record in the run above,
 * so that they lie one behind the other in this order. A program reaches them in the library
 * itself: a copy of each in the program, placed where its linker chose, would not lie behind the
 * one before it. */
#if defined(__has_attribute)
#if __has_attribute(nodirect_extern_access)
#define QDRT_PICTURE_IN_LIBRARY __attribute__((nodirect_extern_access))
#endif
#endif
#ifndef QDRT_PICTURE_IN_LIBRARY
#define QDRT_PICTURE_IN_LIBRARY
#endif
extern "C" QDAPI const BYTE QDRTOLEObjectGraphic[28] QDRT_PICTURE_IN_LIBRARY;
extern "C" QDAPI const BYTE QDRTOLEObjectWinMetaHeader[22] QDRT_PICTURE_IN_LIBRARY;
extern "C" QDAPI const BYTE QDRTOLEObjectWinMetaSegment[3760] QDRT_PICTURE_IN_LIBRARY;
extern "C" QDAPI const BYTE QDRTOLEObjectBitmapHeader[38] QDRT_PICTURE_IN_LIBRARY;
extern "C" QDAPI const BYTE QDRTOLEObjectBitmapSegment1[1126] QDRT_PICTURE_IN_LIBRARY;
extern "C" QDAPI const BYTE QDRTOLEObjectBitmapSegment2[78] QDRT_PICTURE_IN_LIBRARY;
extern "C" QDAPI const BYTE QDRTOLEObjectColorTable[774] QDRT_PICTURE_IN_LIBRARY;
extern "C" QDAPI const BYTE QDRTOLEObjectPatternTable[102] QDRT_PICTURE_IN_LIBRARY;

/* ---- the end record ---- */

class QDAPI QDRTOLEObjectEndBody : public QDRTObjectBody {
public:
    /* No record yet: CreateOLEObjectEndBody or a copy writes it. */
    QDRTOLEObjectEndBody();
    QDRTOLEObjectEndBody(WORD signature, WORD pool, DWORD offset, DWORD length);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDRTOLEOBJECTENDBODY; }
    QD_NODISCARD QDRESULT CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option) override;
    /* Writes a new end record (8 bytes). */
    QD_NODISCARD QDRESULT CreateOLEObjectEndBody();
};

class QDAPI QDRTOLEObjectEnd : public QDRTObject {
public:
    /* With `create` 0 an empty handle; otherwise a new end record (0xC000000B thrown before the
     * library is started). */
    explicit QDRTOLEObjectEnd(int create = 0);
    QDRTOLEObjectEnd(const QDRTOLEObjectEnd& other) : QDRTObject(other) {}
    /* Throws 0xC0000021 unless the object is empty or an end record. */
    QDRTOLEObjectEnd(const QDRTObject& object);
    QDRTOLEObjectEnd& operator=(const QDRTOLEObjectEnd& other)
    {
        QDRTObject::operator=(other);
        return *this;
    }
    QDRTOLEObjectEnd& operator=(const QDRTObject& other);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDRTOLEOBJECTEND; }
    void ValidateRTType(const QDRTObject& object) const override;
    void ValidateRTType(const QDRTObjectBody* body) const override;
    /* Throws 0xC000001E for an empty handle. */
    QDRTOLEObjectEndBody* GetOLEObjectEndBody() const;
};

/* ---- the object ---- */

/*
 * The body keeps the records of its group as its children, in the order they were read (or, for
 * an object the library makes, in the order they are written): the texts, the picture and the end
 * record are found among them, so writing the object back gives the stored bytes again, also for a
 * group whose parts stand in an unusual order or that holds more than they should. Searches and
 * cursors never go inside: the object is one element of the text around it.
 */
class QDAPI QDRTOLEObjectBody : public QDRTElementBody {
public:
    /* Over a stored begin record; the parser hands it the rest of the group. */
    QDRTOLEObjectBody(WORD signature, WORD pool, DWORD offset, DWORD length);
    /* An object without records, which a copy fills. */
    QDRTOLEObjectBody();
    /* A copy of the source for the note: its texts, picture, class name and clipboard format, a
     * new end record and an attachment name no OLE object of the note carries, written to
     * *newName. Throws 0xC0000019 for a null source, 0xC0000017 for a null name pointer. */
    QDRTOLEObjectBody(const QDNote& note, QDRTOLEObjectBody* source, QDString* newName);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDRTOLEOBJECTBODY; }
    /* The group is copied whole whatever the option asks (its parts are no contents of their
     * own); the note's item of the source is remembered for CopyEmbeddedObjects. A source in no
     * rich text and without an item is not copied: 0xD00000FD. */
    QD_NODISCARD QDRESULT CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option) override;
    /* The object leaves its container and its note loses the information item of its name; when
     * the item is not found the status is returned and the object stays where it is. */
    QD_NODISCARD QDRESULT DeleteThis() override;
    /* For an object copied from one that has a note item: a new attachment name in the target's
     * note and a copy of the item there, which the note must make (0xC0000007 where it cannot). */
    QD_NODISCARD QDRESULT CopyEmbeddedObjects(QDNoteBody* note, const QDRichText& target) override;
    /* Nothing is found inside an object: 0xD00000FD, the handle emptied. */
    QD_NODISCARD QDRESULT FindFirst(QDRTTYPE type, QDRTObject& out) const override;
    QD_NODISCARD QDRESULT FindLast(QDRTTYPE type, QDRTObject& out) const override;

    /* Writes the begin record of a new object: the format (1 to 4 or 9, else 0xC0000019) is
     * checked and 9 is recorded; an empty *attachmentName (0xC0000017 for null) becomes a free
     * one of the note. Failures are thrown. */
    void CreateOLEObjectBody(const QDNote& note, QDOLECLIPBOARDFORMAT format, const QDString& className,
                             QDString* attachmentName);
    /* Makes the built-in presentation picture the object's picture; a failure leaves the
     * picture as it was. */
    QD_NODISCARD QDRESULT CreateDefaultGraphic();
    /* "EXT" and five digits, a name none of the note's OLE object items carries; 0xD00000FD when
     * the note has every one. */
    QD_NODISCARD static QDRESULT GetNewAttachmentName(const QDNoteBody* note, QDString* name);
    QD_NODISCARD QDRESULT GetNewAttachmentName(const QDNote& note, QDString* name) const;
    /* How many of those names there are, from EXT00000 on: 32768, or fewer where a test narrows
     * them to see a note run out. Gives the count it replaces. */
    static DWORD SetAttachmentNameCount(DWORD count);

    /* The begin record's strings and fields; a record too short for them reads as empty. */
    QDString GetAttachmentName() const;
    QDString GetOLEClassName() const;
    QDOLECLIPBOARDFORMAT GetOLEClipboardFormat() const;
    DWORD GetFlags() const;
    QD_NODISCARD QDRESULT SetOLEClassName(const QDString& name);
    QD_NODISCARD QDRESULT SetAttachmentName(const QDString& name);
    QD_NODISCARD QDRESULT SetOLEClipboardFormat(QDOLECLIPBOARDFORMAT format);
    /* The type the flags give; setting one (1 to 3, else 0xC0000019) replaces their low four bits. */
    QDOLEOBJECTTYPE GetOLEObjectType() const;
    QD_NODISCARD QDRESULT SetOLEObjectType(QDOLEOBJECTTYPE type);
    /* One flag bit; failures of reading the record are thrown. */
    int GetFlag(DWORD bit) const;
    QD_NODISCARD QDRESULT SetFlag(DWORD bit, int on);
    /* The three strings of the begin record, each handed out (a new[] array the caller frees with
     * delete[]) only when both its pointers are given and it is not empty; 0xC0000024 when their
     * lengths do not fit the record. */
    QD_NODISCARD QDRESULT ReadDataStrings(DWORD* length1, char** text1, DWORD* length2, char** text2, DWORD* length3,
                             char** text3) const;
    /* Replaces the three strings (a null text counts as empty), keeping the bytes behind them. */
    QD_NODISCARD QDRESULT WriteDataStrings(DWORD length1, const char* text1, DWORD length2, const char* text2, DWORD length3,
                              const char* text3);
    /* Nothing is inserted into an object. */
    int IsInsertableType(QDRTTYPE) const { return 0; }
    /* Writes the object's data to the path through the note's item; the platform offers no such
     * copy (0xC0000007 once the item is found). */
    QD_NODISCARD QDRESULT Detach(const QDString& path, int flags);

    /* The parts of the group; each empty when the group has none. The first text run is the
     * text before the picture when no picture stands ahead of it, and the next run is the text
     * after; further runs are kept but are neither. */
    QD_NODISCARD QDRESULT GetTextBeforeGraphic(QDStylizedText* out) const;
    QD_NODISCARD QDRESULT GetTextAfterGraphic(QDStylizedText* out) const;
    QD_NODISCARD QDRESULT GetGraphic(QDGraphic* out) const;
    QD_NODISCARD QDRESULT GetRTOLEObjectEnd(QDRTOLEObjectEnd* out) const;

    /* Reader hooks and setters. While the group is being read (it has no end record yet) each
     * part joins it behind what came before; afterwards a part takes the place of the one it
     * replaces, or its own place in the group. A part that belongs to another container is
     * copied. */
    QD_NODISCARD QDRESULT StoreMemberText(const QDStylizedText& text);
    QD_NODISCARD QDRESULT SetTextBeforeGraphic(const QDStylizedText& text);
    QD_NODISCARD QDRESULT SetTextAfterGraphic(const QDStylizedText& text);
    QD_NODISCARD QDRESULT SetGraphic(const QDGraphic& graphic);
    QD_NODISCARD QDRESULT SetRTOLEObjectEnd(const QDRTOLEObjectEnd& end);

    /* The note's "$OLEOBJINFO" item of the object: the one set, or the one of the attachment name
     * in the note of the rich text the object is in (0xD00000FD for an object in no rich text of
     * a note, or when the note has none of that name). 0xC0000018 for a null out-parameter. */
    QD_NODISCARD QDRESULT GetOLEObject(QDOLEObject* out) const;
    QD_NODISCARD QDRESULT SetOLEObject(const QDOLEObject& object);

    ~QDRTOLEObjectBody() override;
    QDRESULT Close() override;

private:
    /* The strings of the begin record and the bytes behind them. */
    QD_NODISCARD QDRESULT ReadStrings(std::string* name, std::string* className, std::string* third, std::string* rest) const;
    QD_NODISCARD QDRESULT WriteRecord(WORD version, DWORD flags, WORD format, const std::string& name,
                         const std::string& className, const std::string& third, const std::string& rest);
    /* Rewrites the begin record with its attachment name or its class name replaced. */
    QD_NODISCARD QDRESULT ReplaceName(const QDString& name, bool className);
    /* The child that is the part of the kind, or null. */
    enum Part { TextBefore, TextAfter, Picture, End };
    QDRTObjectBody* FindPart(Part part) const;
    /* Puts the object in place of `old`, or (no old) at the part's own place. */
    QD_NODISCARD QDRESULT PlacePart(Part part, const QDRTObject& object);

    /* Bound through QDKeepWithinNote only. */
    mutable QDOLEObject Item;
    mutable BOOL ItemAdopted = FALSE;
    QDOLEObject SourceItem;
    BOOL SourceItemAdopted = FALSE;
};

class QDAPI QDRTOLEObject : public QDRTElement {
public:
    QDRTOLEObject() = default;
    QDRTOLEObject(QDRTOLEObjectBody* body) : QDRTElement() { QDRTObject::operator=(body); }
    QDRTOLEObject(const QDRTOLEObject& other) : QDRTElement(other) {}
    /* Throws 0xC0000021 unless the object is empty or an OLE object. */
    QDRTOLEObject(const QDRTObject& object);
    /* A new object for the note: its begin record (clipboard format 9 for any accepted format),
     * empty texts before and after its picture place, and its end record; an empty
     * *attachmentName is replaced by a free name of the note. Failures are thrown. */
    QDRTOLEObject(const QDNote& note, QDOLECLIPBOARDFORMAT format, const QDString& className,
                  QDString* attachmentName);
    QDRTOLEObject& operator=(const QDRTOLEObject& other)
    {
        QDRTObject::operator=(other);
        return *this;
    }
    QDRTOLEObject& operator=(const QDRTObject& other);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDRTOLEOBJECT; }
    void ValidateRTType(const QDRTObject& object) const override;
    void ValidateRTType(const QDRTObjectBody* body) const override;

    /* Each throws 0xC000001E for an empty handle. */
    QDRTOLEObjectBody* GetRTOLEObjectBody() const;
    QDString GetAttachmentName() const;
    QDString GetOLEClassName() const;
    QDOLECLIPBOARDFORMAT GetOLEClipboardFormat() const;
    QD_NODISCARD QDRESULT SetOLEClassName(const QDString& name);
    QD_NODISCARD QDRESULT SetOLEClipboardFormat(QDOLECLIPBOARDFORMAT format);
    QD_NODISCARD QDRESULT GetGraphic(QDGraphic* out) const;
    QD_NODISCARD QDRESULT SetGraphic(const QDGraphic& graphic);
    QD_NODISCARD QDRESULT GetOLEObject(QDOLEObject* out) const;
    QD_NODISCARD QDRESULT SetOLEObject(const QDOLEObject& object);
    QDOLEOBJECTTYPE GetOLEObjectType() const;
    QD_NODISCARD QDRESULT SetOLEObjectType(QDOLEOBJECTTYPE type);
    int GetNoVisualizeFlag() const;
    int GetSaveWhenChangedFlag() const;
    int GetPastedFlag() const;
    int GetNewObjectFlag() const;
    QD_NODISCARD QDRESULT SetNoVisualizeFlag(int on);
    QD_NODISCARD QDRESULT SetSaveWhenChangedFlag(int on);
    QD_NODISCARD QDRESULT SetPastedFlag(int on);
    QD_NODISCARD QDRESULT SetNewObjectFlag(int on);
    QD_NODISCARD QDRESULT Detach(const QDString& path, int flags);
};

/* ---- embedded objects ---- */

/* The handle of an object whose data the note holds (an attachment icon). */
class QDAPI QDRTEmbeddedObject : public QDRTElement {
public:
    QDRTEmbeddedObject() = default;
    QDRTEmbeddedObject(const QDRTEmbeddedObject& other) : QDRTElement(other) {}
    /* Throws 0xC0000021 unless the object is empty or an embedded object. */
    QDRTEmbeddedObject(const QDRTObject& object);
    QDRTEmbeddedObject& operator=(const QDRTEmbeddedObject& other)
    {
        QDRTObject::operator=(other);
        return *this;
    }
    QDRTEmbeddedObject& operator=(const QDRTObject& other);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDRTEMBEDDEDOBJECT; }
    void ValidateRTType(const QDRTObject& object) const override;
    void ValidateRTType(const QDRTObjectBody* body) const override;

    /* These throw 0xC000001E without a body and forward to it (qdrtattach.h). */
    class QDRTEmbeddedObjectBody* GetEmbeddedObjectBody() const;
    WORD GetHotspotType() const;
    QD_NODISCARD QDRESULT SetHotspotType(WORD type);
    DWORD GetHotspotFlags() const;
    QD_NODISCARD QDRESULT SetHotspotFlags(DWORD flags);
    QD_NODISCARD QDRESULT GetData(WORD* length, char** data) const;
    QD_NODISCARD QDRESULT SetData(WORD byteCount, WORD dataLength, const char* data);
};

/* The bodies a copy of an object of these types starts from. */
QDAPI QDRTObjectBody* QDNewOLEObjectBody(QDRTTYPE type);

#endif
