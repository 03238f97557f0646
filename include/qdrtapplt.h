/*
 * qdrtapplt.h: active objects in rich text (program objects such as applets) and applets with
 * their files. One hotspot begin record carries the object's header, its four strings, its
 * parameters and its internal links; an alternate text record, up to two text runs and the end
 * record follow. An applet's files are attachments of the note; its internal links name them.
 */
#ifndef QDRTAPPLT_H
#define QDRTAPPLT_H

#include <string>
#include <vector>

#include "qdhotspt.h"
#include "qdnote.h"
#include "qdrtparam.h"
#include "qdtext.h"
#include "pcactive.h"
#include "pcrtext.h"

/* The code base every new applet gets: its classes are the note's "$FILE" attachments. */
extern "C" QDAPI const char DefaultCodeBaseString[];

/* The units of an object's width: stored as 0 and as 3. Its height is always in the first. */
enum QDACTIVEOBJECTUNITTYPE : BYTE {
    QDACTIVEOBJECTUNITTYPE_PRIMARY = 0,
    QDACTIVEOBJECTUNITTYPE_SECONDARY = 1,
};

/* The kind of program an active object runs. */
enum QDACTIVEOBJECTTYPE : BYTE {
    QDACTIVEOBJECTTYPE_APPLET = 1,
    QDACTIVEOBJECTTYPE_PLUGIN = 2,
    QDACTIVEOBJECTTYPE_PROGRAM = 3,
};

class QDAPI QDActiveObjectBody : public QDRTElementBody {
public:
    /* A new object with empty strings and lists, whose header a copy or a derived kind fills. */
    explicit QDActiveObjectBody(WORD signature);
    /* Over a stored begin record: its header, strings, parameters and links are read at once;
     * lengths that run past the record throw 0xC000009C. */
    QDActiveObjectBody(WORD signature, WORD pool, DWORD offset, DWORD length);

    QDRESULT Close() override;
    QDCLASSID GetClassID() const override { return QDCLASSID_QDACTIVEOBJECTBODY; }
    QD_NODISCARD QDRESULT CopyRTObject(QDRTObjectBody* source, QDRTCOPYOPTIONS option) override;
    /* The begin record, the alternate text and the end record; the text runs count themselves. */
    DWORD GetSize() const override;
    /* The begin record, the alternate text, the text runs, the end record. */
    QD_NODISCARD QDRESULT Update(DWORD offset, QDRichTextBody* item, DWORD* next) override;
    /* Text runs are the object's text records: a third is refused with 0xC000009C. */
    QD_NODISCARD QDRESULT AppendChild(QDRTObject* child) override;
    /* The note whose rich text holds the object (for a copy whose files are not copied yet, that
     * of its source); 0xD00000FD when none is known. */
    QD_NODISCARD virtual QDRESULT GetOriginalNote(QDNote& note);

    /* The reader's hooks; a null record gives 0xC0000017. */
    QD_NODISCARD QDRESULT SetTextRecord(const QDStylizedText& text);
    QD_NODISCARD QDRESULT SetHotspotEnd(QDRTObject* end);
    QD_NODISCARD QDRESULT SetAlternateTextRecord(QDRTObject* record);

    /* Object type 1 to 3; another throws 0xC00000BB. */
    QDACTIVEOBJECTTYPE GetActiveObjectType() const;
    DWORD GetWidth() const { return Header.Width; }
    DWORD GetHeight() const { return Header.Height; }
    /* Stored unit 0 gives the first unit, 3 the second; another throws 0xC000009C. */
    QDACTIVEOBJECTUNITTYPE GetWidthUnits() const;
    QDACTIVEOBJECTUNITTYPE GetHeightUnits() const { return QDACTIVEOBJECTUNITTYPE_PRIMARY; }
    const QDString& GetURL() const { return URL; }
    const QDString& GetCodeBase() const { return CodeBase; }
    /* The caller's list becomes a copy of the object's (0xC0000017 for a null pointer). */
    QD_NODISCARD QDRESULT GetActiveObjectParameters(QDActiveObjectParameters* list) const;
    const QDActiveObjectInternalLinks& GetInternalLinks() const { return Links; }
    const CDACTIVEOBJECT& GetActiveObjectHeader() const { return Header; }

    /* Each setter rewrites the begin record at once. One the record cannot hold (a length past
     * its 16-bit field: 0xC000001A; a parameter that cannot be stored: its status) changes
     * nothing, neither the record nor what the object says. */
    QD_NODISCARD QDRESULT SetWidth(DWORD width);
    QD_NODISCARD QDRESULT SetHeight(DWORD height);
    /* 0xC0000019 for a unit other than the two; the byte beside the unit is kept. */
    QD_NODISCARD QDRESULT SetWidthUnits(QDACTIVEOBJECTUNITTYPE units);
    /* Only the first unit: 0 and nothing changes; another 0xC0000019. */
    QD_NODISCARD QDRESULT SetHeightUnits(QDACTIVEOBJECTUNITTYPE units);
    QD_NODISCARD QDRESULT SetURL(const QDString& url);
    QD_NODISCARD QDRESULT SetCodeBase(const QDString& codeBase);
    QD_NODISCARD QDRESULT SetActiveObjectParameters(const QDActiveObjectParameters& list);
    /* Empty without an alternate text record; a damaged record throws. */
    QDString GetAlternateText() const;
    /* Makes the alternate text record when there is none; the begin record is left alone. */
    QD_NODISCARD QDRESULT SetAlternateText(const QDString& text);
    const QDRTObject& GetAlternateTextRecord() const { return AlternateText; }
    const QDRTObject& GetHotspotEnd() const { return HotspotEnd; }

    /* Reads the begin record into the header, strings and lists. */
    QD_NODISCARD QDRESULT ParseODSData();
    /* The data and record lengths of the begin record from the strings and lists, into the
     * begin structure. They are summed in 64 bits: a record past 65535 bytes gives 0xC000001A
     * and leaves them as they were. */
    QD_NODISCARD QDRESULT ComputeHeaderLengths();
    /* Writes the header, strings and lists back as the begin record (0xC000009C when the header's
     * counts differ from the lists, 0xC000001A when a length passes its field); everything is
     * measured before anything is written. */
    QD_NODISCARD QDRESULT RewriteHotspotRecord();
    /* Reads of the begin record that stay inside its own length (0xC000009C past it), for the
     * parameter and link readers. */
    QD_NODISCARD QDRESULT ReadStored(WORD structure, void* dest, DWORD offset) const;
    QD_NODISCARD QDRESULT ReadStoredBytes(DWORD length, void* dest, DWORD offset) const;
    /* Gives the member records private copies, for a body that leaves its tree while held. */
    void KeepMemberRecords();

protected:
    /* Applies a change to the header, strings or lists and rewrites the record; a rewrite that
     * fails puts everything back as it was. */
    template <class Change> QD_NODISCARD QDRESULT Changed(Change change);

    CDHOTSPOTBEGIN Begin;
    CDACTIVEOBJECT Header;
    QDString URL;
    QDString CodeBase;
    QDString ClassName;
    QDString ObjectName;
    QDActiveObjectParameters Parameters;
    QDActiveObjectInternalLinks Links;
    QDRTObject AlternateText;
    QDRTObject HotspotEnd;
    QDNote OriginalNote;
};

class QDAPI QDRTJavaAppletBody : public QDActiveObjectBody {
public:
    /* A new applet: object type 1, 200 by 200, the default code base; its record is written. */
    explicit QDRTJavaAppletBody(WORD signature);
    QDRTJavaAppletBody(WORD signature, WORD pool, DWORD offset, DWORD length);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDRTJAVAAPPLETBODY; }
    QD_NODISCARD QDRESULT CopyEmbeddedObjects(QDNoteBody* source, const QDRichText& destination) override;

    const QDString& GetBaseClassName() const { return ClassName; }
    const QDString& GetObjectName() const { return ObjectName; }
    QD_NODISCARD QDRESULT SetBaseClassName(const QDString& name);
    QD_NODISCARD QDRESULT SetObjectName(const QDString& name);
    /* The files the applet lists, in order. */
    QDText GetFilenames() const;
    /* Attaches directory/name to the note (replacing an attachment of that name) and lists it:
     * 0xC0000019 for an empty name or directory, 0xC0000015 for a listed name, 0xD00000FD for an
     * applet in no rich text, 0xC0000048 for rich text in no note. */
    QD_NODISCARD QDRESULT ImportFile(const QDString& name, const QDString& directory);
    /* Each entry in turn; the first failure ends it and what was imported stays. */
    QD_NODISCARD QDRESULT ImportFiles(const QDText& names, const QDString& directory);
    /* Replaces the attachment of a listed file (0xC00000F7 when it is not listed) with the file
     * of that name in the directory; the file keeps its place in the list. */
    QD_NODISCARD QDRESULT ReimportFile(const QDString& name, const QDString& directory);
    QD_NODISCARD QDRESULT ReimportAllFiles(const QDString& directory);
    /* Writes the attachment of a listed file to the path; 0xC00000F7 when the file is not listed
     * or the note has no attachment of its name. */
    QD_NODISCARD QDRESULT ExportFile(const QDString& name, const QDString& path) const;
    /* Every listed file into the directory (0xC0000019 for an empty one). */
    QD_NODISCARD QDRESULT ExportAllFiles(const QDString& directory) const;
    /* Takes a listed file out of the note and the list (0xC00000F7 when it is not listed or the
     * note has no attachment of its name; the list then stays). */
    QD_NODISCARD QDRESULT RemoveFile(const QDString& name);
    QD_NODISCARD QDRESULT RemoveAllFiles();
    /* Moves a listed file (0xC0000003 when it is not) to the position, counted from 0; a position
     * past the last file gives 0xC000001B and changes nothing. */
    QD_NODISCARD QDRESULT ReorderFilename(const QDString& name, DWORD position);
    /* Whether a listed name is a file name only, with no separator, drive or parent step, so
     * that the paths made of it stay inside the directory they are made for. */
    static bool IsPlainFileName(const QDString& name);
    /* Copies the attachment of one listed file from the source note (or the note the applet came
     * from) into the destination's note; a file that is found nowhere is skipped. */
    QD_NODISCARD virtual QDRESULT CopyOneEmbeddedObject(QDNoteBody* source, const QDString& name, const QDRichText& destination);
    QD_NODISCARD QDRESULT GetOriginalAttachment(QDNoteBody* source, const QDString& name, QDAttachment* out);

private:
    /* The note of the rich text the applet stands in. */
    QD_NODISCARD QDRESULT ItemNote(QDNoteBody** note) const;
    /* The position of the listed name, or the number of listed files. */
    DWORD FindName(const QDString& name) const;
};

class QDAPI QDActiveObject : public QDRTElement {
public:
    QDActiveObject() = default;
    QDActiveObject(QDActiveObjectBody* body) : QDRTElement(QDRTObject(static_cast<QDRTObjectBody*>(body))) {}
    /* These throw 0xC000001E for an empty object, 0xC0000021 for one that is no active object. */
    QDActiveObject(const QDActiveObject& other);
    QDActiveObject(const QDRTObject& object);
    QDActiveObject& operator=(QDActiveObjectBody* body);
    QDActiveObject& operator=(const QDActiveObject& other);
    QDActiveObject& operator=(const QDRTObject& other);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDACTIVEOBJECT; }
    void ValidateRTType(const QDRTObject& object) const override;
    void ValidateRTType(const QDRTObjectBody* body) const override;

    /* These throw 0xC000001E without a body. */
    QDActiveObjectBody* GetActiveObjectBody() const;
    QDACTIVEOBJECTTYPE GetActiveObjectType() const { return GetActiveObjectBody()->GetActiveObjectType(); }
    DWORD GetWidth() const { return GetActiveObjectBody()->GetWidth(); }
    DWORD GetHeight() const { return GetActiveObjectBody()->GetHeight(); }
    QDACTIVEOBJECTUNITTYPE GetWidthUnits() const { return GetActiveObjectBody()->GetWidthUnits(); }
    QDACTIVEOBJECTUNITTYPE GetHeightUnits() const { return GetActiveObjectBody()->GetHeightUnits(); }
    QDString GetURL() const { return GetActiveObjectBody()->GetURL(); }
    QDString GetCodeBase() const { return GetActiveObjectBody()->GetCodeBase(); }
    QDString GetAlternateText() const { return GetActiveObjectBody()->GetAlternateText(); }
    /* These return 0xC000001E without a body. */
    QD_NODISCARD QDRESULT GetActiveObjectParameters(QDActiveObjectParameters* list) const;
    QD_NODISCARD QDRESULT SetWidth(DWORD width);
    QD_NODISCARD QDRESULT SetHeight(DWORD height);
    QD_NODISCARD QDRESULT SetWidthUnits(QDACTIVEOBJECTUNITTYPE units);
    QD_NODISCARD QDRESULT SetHeightUnits(QDACTIVEOBJECTUNITTYPE units);
    QD_NODISCARD QDRESULT SetURL(const QDString& url);
    QD_NODISCARD QDRESULT SetCodeBase(const QDString& codeBase);
    QD_NODISCARD QDRESULT SetAlternateText(const QDString& text);
    QD_NODISCARD QDRESULT SetActiveObjectParameters(const QDActiveObjectParameters& list);

protected:
    /* Shares the other's body, an empty one too: for the kinds derived from this one. */
    struct ShareAny {};
    QDActiveObject(const QDRTObject& other, ShareAny) : QDRTElement(other) {}
};

class QDAPI QDRTJavaApplet : public QDActiveObject {
public:
    QDRTJavaApplet() = default;
    QDRTJavaApplet(QDRTJavaAppletBody* body) : QDActiveObject(body) {}
    QDRTJavaApplet(const QDRTJavaApplet& other) : QDActiveObject(other, ShareAny{}) {}
    /* Throws 0xC000001E for an empty object, 0xC0000021 for one that is no applet. */
    QDRTJavaApplet(const QDRTObject& object);
    QDRTJavaApplet& operator=(const QDRTJavaApplet& other)
    {
        QDRTObject::operator=(other);
        return *this;
    }
    QDRTJavaApplet& operator=(const QDRTObject& other);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDRTJAVAAPPLET; }
    void ValidateRTType(const QDRTObject& object) const override;
    void ValidateRTType(const QDRTObjectBody* body) const override;

    /* These throw 0xC000001E without a body. */
    QDRTJavaAppletBody* GetRTJavaAppletBody() const;
    QDString GetBaseClassName() const { return GetRTJavaAppletBody()->GetBaseClassName(); }
    QDString GetObjectName() const { return GetRTJavaAppletBody()->GetObjectName(); }
    QDText GetFilenames() const { return GetRTJavaAppletBody()->GetFilenames(); }
    /* A handle without a body gets a new applet first. */
    QD_NODISCARD QDRESULT SetBaseClassName(const QDString& name);
    QD_NODISCARD QDRESULT SetObjectName(const QDString& name);
    QD_NODISCARD QDRESULT ImportFile(const QDString& name, const QDString& directory);
    QD_NODISCARD QDRESULT ImportFiles(const QDText& names, const QDString& directory);
    QD_NODISCARD QDRESULT ReimportFile(const QDString& name, const QDString& directory);
    QD_NODISCARD QDRESULT ReimportAllFiles(const QDString& directory);
    /* These throw 0xC000001E without a body. */
    QD_NODISCARD QDRESULT ExportFile(const QDString& name, const QDString& path) const;
    QD_NODISCARD QDRESULT ExportAllFiles(const QDString& directory) const;
    QD_NODISCARD QDRESULT RemoveFile(const QDString& name);
    QD_NODISCARD QDRESULT RemoveAllFiles();
    QD_NODISCARD QDRESULT ReorderFilename(const QDString& name, DWORD position);

private:
    QDRTJavaAppletBody* MadeBody();
};

#endif
