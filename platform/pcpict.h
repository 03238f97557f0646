/*
 * pcpict.h: the stored records of pictures in rich text and of named anchors. A picture is a
 * graphic record followed by a bitmap (header, segments, colour, pattern and transparency tables)
 * or by a metafile (a header and its segments, or one CGM record). All picture records have the
 * long header (WORD signature, DWORD length); the anchor record has the word header.
 * Pixel and metafile bytes follow the fixed parts as they are; nothing here decodes them.
 */
#ifndef PLATFORM_PCPICT_H
#define PLATFORM_PCPICT_H

#include "pctypes.h"

PC_EXTERN_C_BEGIN

/* The host structures have the stored layout exactly, so each converts as one copy. */
#pragma pack(push, 1)

/* A picture placed in rich text; stored length 28. */
#define ODS_CDGRAPHIC 166

typedef struct {
    WORD Signature; /* 0x0099 */
    DWORD Length;
    WORD DestWidth;
    WORD DestHeight;
    BYTE Reserved[12];
    WORD Resize;  /* not 0 once the picture was resized */
    BYTE Format;
    BYTE Flags;   /* bit 0 travels with the destination size */
    WORD Reserved2;
} CDGRAPHIC;

/* A bitmap's header; stored length 38. Its segments and tables follow it. */
#define ODS_CDBITMAPHEADER 162

typedef struct {
    WORD Signature; /* 0x0095 */
    DWORD Length;
    WORD DestWidth;
    WORD DestHeight;
    BYTE Reserved[12];
    WORD Width;
    WORD Height;
    WORD BitsPerPixel;
    WORD SamplesPerPixel;
    WORD BitsPerSample;
    WORD SegmentCount;
    WORD ColorCount;
    WORD PatternCount;
} CDBITMAPHEADER;

/* A run of scanlines of a bitmap; stored length 18, then DataSize bytes of pixels. */
#define ODS_CDBITMAPSEGMENT 163

typedef struct {
    WORD Signature; /* 0x0096 */
    DWORD Length;
    BYTE Reserved[8];
    WORD ScanlineCount;
    WORD DataSize;
} CDBITMAPSEGMENT;

/* A bitmap's colours, 3 bytes each behind the 6-byte header. */
#define ODS_CDCOLORTABLE 164

typedef struct {
    WORD Signature; /* 0x0097 */
    DWORD Length;
} CDCOLORTABLE;

/* A bitmap's patterns, the pattern bytes behind the 6-byte header. */
#define ODS_CDPATTERNTABLE 165

typedef struct {
    WORD Signature; /* 0x0098 */
    DWORD Length;
} CDPATTERNTABLE;

/* A bitmap's transparent colours; stored length 10, then the entries. */
#define ODS_CDTRANSPARENTTABLE 541

typedef struct {
    WORD Signature; /* 0x00C5 */
    DWORD Length;
    WORD Reserved;
    WORD Count;
} CDTRANSPARENTTABLE;

/* The headers of segmented metafiles: the PM and Windows headers share one layout (stored
 * length 22), the Macintosh header is shorter (16). Segments follow the header. */
#define ODS_CDPMMETAHEADER 167
#define ODS_CDWINMETAHEADER 168
#define ODS_CDMACMETAHEADER 169

typedef struct {
    WORD Signature; /* 0x009E PM, 0x009F Windows */
    DWORD Length;
    int16_t MappingMode;
    int16_t DrawingWidth;
    int16_t DrawingHeight;
    WORD OriginalWidth;
    WORD OriginalHeight;
    DWORD MetafileSize;
    WORD SegmentCount;
} CDWINMETAHEADER;
typedef CDWINMETAHEADER CDPMMETAHEADER;

typedef struct {
    WORD Signature; /* 0x00A0 */
    DWORD Length;
    WORD OriginalWidth;
    WORD OriginalHeight;
    DWORD MetafileSize;
    WORD SegmentCount;
} CDMACMETAHEADER;

/* A CGM metafile in one record; stored length 16, further bytes travel with it. */
#define ODS_CDCGMMETA 170

typedef struct {
    WORD Signature; /* 0x009D */
    DWORD Length;
    int16_t MappingMode;
    int16_t DrawingWidth;
    int16_t DrawingHeight;
    WORD OriginalWidth;
    WORD OriginalHeight;
} CDCGMMETA;

/* A segment of a metafile; stored length 10, then the segment's bytes. */
#define ODS_CDPMMETASEG 171
#define ODS_CDWINMETASEG 172
#define ODS_CDMACMETASEG 173

typedef struct {
    WORD Signature; /* 0x009A PM, 0x009B Windows, 0x009C Macintosh */
    DWORD Length;
    WORD DataSize;
    WORD SegSize;
} CDWINMETASEG;
typedef CDWINMETASEG CDPMMETASEG;
typedef CDWINMETASEG CDMACMETASEG;

/* A named anchor; stored length 10, then TextLength bytes of text and any further bytes. */
#define ODS_CDANCHOR 559

typedef struct {
    WORD Signature; /* 0xFFCB */
    WORD Length;
    WORD TextLength;
    DWORD Reserved;
} CDANCHOR;

#pragma pack(pop)

PC_EXTERN_C_END

#endif
