/*
 * qdrtparse.h: the reader and writer of a rich-text item's stored record stream. QDRTInputParser
 * builds the object tree below the item's top container from the records of its value blocks,
 * QDRTOutputStream writes the tree back, and QDCompositeData is the handle of a record that no
 * class of its own claims, which is kept byte for byte.
 */
#ifndef QDRTPARSE_H
#define QDRTPARSE_H

#include "qdcommon.h"
#include "qdrtobj.h"

class QDRichText;
class QDRichTextBody;
class QDFontTable;
class QDLinks;

/* What the parser hands to a program's parse error handler; the status the handler returns
 * replaces the parser's own (0 lets the parse go on, or end early with the tree built so far). */
#pragma pack(push, 1)
struct QDRTPARSERERRORDATA {
    QDRichText* RichText; /* valid only during the call */
    DWORD Offset;         /* the sum of the lengths of every record fed before the offending one */
    WORD Signature;       /* 0 at the end of the item */
    DWORD Length;         /* 0 at the end of the item */
    QDRESULT Error;       /* the status the parser is about to return */
};
#pragma pack(pop)

typedef QDRESULT (*QDRTPARSERERRORHANDLER)(const QDRTPARSERERRORDATA& error);

/* Raw records: a record the parser keeps as it was read, or one a program builds byte by byte. */
class QDAPI QDCompositeData : public QDRTElement {
public:
    QDCompositeData() = default;
    QDCompositeData(const QDCompositeData& other) : QDRTElement(other) {}
    QDCompositeData(const QDRTObject& object) : QDRTElement(object) {}
    QDCompositeData& operator=(const QDCompositeData& other);
    QDCompositeData& operator=(const QDRTObject& other);

    QDCLASSID GetClassID() const override { return QDCLASSID_QDCOMPOSITEDATA; }
    DWORD GetSize() const override;
    void ValidateRTType(const QDRTObject& object) const override;
    void ValidateRTType(const QDRTObjectBody* body) const override;

    /* The record's signature as its header gives it; throws 0xC000001E without a body. */
    WORD GetCDSignature() const;
    QD_NODISCARD QDRESULT Read(DWORD length, void* dest, DWORD offset) const;
    QD_NODISCARD QDRESULT ReadODS(WORD type, void* dest, DWORD offset) const;
    /* Both give a handle without a body a free record first; writing into a kind of record that
     * belongs to another class gives the warning 0xD000010B after the write. */
    QD_NODISCARD QDRESULT Write(DWORD length, const void* data, DWORD offset);
    QD_NODISCARD QDRESULT WriteODS(WORD type, const void* data, DWORD offset);
};

/* One locked value block of a rich-text item as the parser walks it: the type word at `Value`,
 * the records from offset 2 up to `Length`. */
struct QDRTValueBlock {
    BLOCKID ID;        /* where the value lies in platform memory */
    const char* Value; /* the locked value */
    DWORD Length;      /* the value's length, type word included */
};

/*
 * The parser of one rich-text item. It lives for one parse: the driver hands it the top container
 * (SetTopContainer), then every value block (FeedBLOCKID) and every record of the block with the
 * next record's signature (FeedCDRECORD), then ends with Term. Parse does all of that over checked
 * records and consults the session's parse error handler. The parser keeps a stack of at most ten
 * open objects; every object it makes goes to the container on top of it, or to the top container.
 */
class QDAPI QDRTInputParser {
public:
    explicit QDRTInputParser(QDRichTextBody* body);
    ~QDRTInputParser();
    QDRTInputParser(const QDRTInputParser&) = delete;
    QDRTInputParser& operator=(const QDRTInputParser&) = delete;

    /* The container the records go into while the stack is empty (a top container of the body). */
    void SetTopContainer(const QDRTObject& top) { TopContainer = top; }

    QD_NODISCARD QDRESULT FeedBLOCKID(BLOCKID blockID);
    QD_NODISCARD QDRESULT FeedCDRECORD(char* block, DWORD offset, WORD signature, DWORD length, char* nextBlock, DWORD nextOffset,
                          WORD nextSignature, DWORD nextLength, DWORD position, const QDFontTable& fonts,
                          QDLinks* links);
    QD_NODISCARD QDRESULT Term(DWORD totalLength);

    int IsStackOK() const { return StackPointer < 10 ? 1 : 0; }
    void Push(QDRTObject& object);
    QDRTObject* Pop();
    QD_NODISCARD QDRESULT GetPreviousObject(QDRTObject* out);
    QD_NODISCARD QDRESULT AddObject(QDRTObject* object);
    QD_NODISCARD QDRESULT AddCompositeData(WORD signature, WORD pool, DWORD offset, DWORD length);
    QD_NODISCARD QDRESULT GraphicErrorHandler(DWORD offset, WORD signature, DWORD length, QDRTTYPE type);

    /*
     * The whole parse over the item's value blocks in order: every record is checked before it is
     * fed (its header fits, its length covers its header and fixed part, it and its filler byte
     * lie inside the value), a record that is not gives 0xC0000024; each failure is shown to the
     * session's handler, whose 0 ends the feeding early with the tree built so far (then Term).
     * The result is 0 or the status that makes the parse fail; Refused() then tells whether the
     * handler (or its absence) let a failure stand.
     */
    QD_NODISCARD QDRESULT Parse(const QDRTValueBlock* blocks, DWORD count, const QDFontTable& fonts, QDLinks* links);
    /* 1 once a failure ended the parse without the handler accepting it. */
    int Refused() const { return RefusedFlag; }

    /* The record at `offset` of a value of `size` bytes, checked: 0 with its signature and length,
     * or 0xC0000024 when its header, fixed part, or its bytes and filler do not fit the value. */
    QD_NODISCARD static QDRESULT CheckCDRecord(const char* value, DWORD size, DWORD offset, WORD* signature, DWORD* length);

    QDRichTextBody* RichTextBody;
    WORD StackPointer;
    WORD Pool;
    DWORD Block;
    QDRTObject Stack[10];
    int NewButton;
    LONG SegmentsExpected;
    int ColorTableExpected;
    int PatternTableExpected;
    int BitmapComplete;
    int MetafileComplete;
    int GraphicValid;

    /* Picture records: whether the signature is one, and the reading of one into the open
     * picture, checked against the counts its headers announce. */
    static int IsGraphicRecord(WORD signature);
    QD_NODISCARD QDRESULT FeedGraphicRecord(DWORD offset, WORD signature, DWORD length, DWORD position);

private:
    int CollectionInProgress() const;
    /* The type of the open object on top, the top container's with an empty stack. */
    QDRTTYPE TopType() const;
    /* After an accepted damage: back to the open graphic, with no picture in progress. */
    void RepairGraphicStack();
    int TopIs(QDRTTYPE type) const { return StackPointer > 0 && Stack[StackPointer - 1].IsType(type); }
    QDRTObject PlainObject(WORD signature, DWORD offset, DWORD length, QDRTTYPE type) const;
    QD_NODISCARD QDRESULT TextRecord(DWORD offset, WORD signature, DWORD length, const QDFontTable& fonts);
    /* A field record, with the extended record pending before it: a field body, or raw records. */
    QD_NODISCARD QDRESULT FieldRecord(char* block, DWORD offset, WORD signature, DWORD length, const QDFontTable& fonts);
    /* Hotspot begin and end records, button, script object and alternate text records. */
    QD_NODISCARD QDRESULT HotspotRecord(char* block, DWORD offset, WORD signature, DWORD length);
    /* Table cell and table end records. */
    QD_NODISCARD QDRESULT TableRecord(DWORD offset, WORD signature, DWORD length);
    /* A paragraph record read: its ids are in use in the item from now on. */
    QD_NODISCARD QDRESULT ReportParagraph(QDRTObject* object);
    /* Subform references: the begin record opens one, taking an empty run right before it; an
     * empty run right after a closed one is its run after (the reference that takes it, or null). */
    QD_NODISCARD QDRESULT SubformBegin(DWORD offset, WORD signature, DWORD length);
    class QDRTSubformBody* SubformBefore(const QDRTObject& run);
    /* The link hotspot open on the stack, whose hooks take its own text record and link. */
    class QDLinkHotspotBody* OpenLinkHotspot() const;
    static int StyleNameFits(const char* block, DWORD offset, DWORD length);
    /* The session's handler called with the error; `status` when there is none. */
    QD_NODISCARD QDRESULT CallHandler(DWORD offset, WORD signature, DWORD length, QDRESULT status);
    QDRTPARSERERRORHANDLER FindHandler() const;

    /* A colour or field extension record pushed until its taker comes, kept raw when none does. */
    QD_NODISCARD QDRESULT KeepPendingRaw();
    struct PendingRecord {
        WORD Signature;
        WORD Pool;
        DWORD Offset;
        DWORD Length;
    };
    PendingRecord Pending[10] = {};

    QDRTObject TopContainer;
    int RefusedFlag;
};

/* The writer: the whole tree of a rich-text body into its write blocks, from a fresh first block. */
class QDAPI QDRTOutputStream {
public:
    explicit QDRTOutputStream(QDRichTextBody* body) : RichTextBody(body) {}
    ~QDRTOutputStream() { RichTextBody = nullptr; }
    QDRTOutputStream(const QDRTOutputStream&) = delete;
    QDRTOutputStream& operator=(const QDRTOutputStream&) = delete;

    void SetTopContainer(const QDRTObject& top) { TopContainer = top; }
    /* Writes every record of the tree in document order and marks the tree unchanged. */
    QD_NODISCARD QDRESULT UpdateCDRECORDS();
    /* The stored size of the whole tree. */
    DWORD GetSize() const;

    QDRichTextBody* RichTextBody;

private:
    QDRTObject TopContainer;
};

#endif
