/*
 * pcattach.h: file attachments. A file attached to a note is a storage object of the note's
 * database holding the file's bytes, and an item (by convention "$FILE") of type TYPE_OBJECT whose value
 * is the type word, a FILEOBJECT header (stored form ODS_FILEOBJECT) and the attachment name.
 */
#ifndef PLATFORM_PCATTACH_H
#define PLATFORM_PCATTACH_H

#include "pcnote.h"
#include "pctypes.h"

PC_EXTERN_C_BEGIN

/* Stored structures: the object descriptor that opens every object item value, and the header of
 * a file object (the descriptor, then the file's description). */
#define ODS_OBJECT_DESCRIPTOR 27
#define ODS_FILEOBJECT 58

/* Object kinds: the low 14 bits of ObjectType; the top two bits are not part of the kind. */
#define OBJECT_TYPE_MASK 0x3FFF
#define OBJECT_FILE 0

/* Host type: bits 0x0F00 name the kind of host the file came from. */
#define HOST_MASK 0x0F00
/* Compression type: the low 4 bits; the engine keeps the bytes as they are either way. */
#define COMPRESS_MASK 0x000F
#define COMPRESS_NONE 0
#define COMPRESS_HUFF 1
/* File attributes. */
#define ATTRIB_READONLY 0x0001
#define ATTRIB_PRIVATE 0x0002
/* File flags. */
#define FILEFLAG_SIGN 0x0001
#define FILEFLAG_INDOC 0x0002

/* Encoding words of PcNoteAttachFile: the host type bits (HOST_MASK) are stored as given;
 * ATTACH_COMPRESS asks for compression, ATTACH_INDOC marks the file as shown in rich text. */
#define ATTACH_COMPRESS 0x0001
#define ATTACH_INDOC 0x1000

typedef struct {
    WORD ObjectType;
    DWORD RRV; /* the object id */
} OBJECT_DESCRIPTOR;

typedef struct {
    OBJECT_DESCRIPTOR Header;
    WORD FileNameLength;
    WORD HostType;
    WORD CompressionType;
    WORD FileAttributes;
    WORD Flags;
    DWORD FileSize;
    TIMEDATE FileCreated;
    TIMEDATE FileModified;
} FILEOBJECT;

/* Error numbers of attachments. */
#define ERR_ATTACH_FILE_OPEN 0x0780   /* The file to attach cannot be opened or read */
#define ERR_ATTACH_FILE_WRITE 0x0781  /* The extracted file cannot be written */
#define ERR_ATTACH_NOT_FILE 0x0782    /* The item is not a file attachment */
#define ERR_ATTACH_TOO_LARGE 0x0783   /* The file is larger than 4 GB less one byte */
#define ERR_ATTACH_NAME 0x0784        /* The attachment name is empty or too long */
#define ERR_ATTACH_NOT_REGULAR 0x07A0 /* The extraction target exists and is not a regular file */

/* Reads the host file into a new storage object and appends an item of the name (the last one of
 * that name) describing it, named `attachname` (the host path's file name when null or empty).
 * Attaching is atomic: on failure no object stays behind. */
PC_NODISCARD PCAPI STATUS PcNoteAttachFile(NOTEHANDLE note, const char* itemname, WORD namelength, const char* hostpath,
                              const char* attachname, WORD encoding);
/* Writes the bytes of the attachment item out to the host file, replacing a regular file; a
 * target that is anything else (a pipe, a device, a symbolic link, a folder) is refused with
 * ERR_ATTACH_NOT_REGULAR and left as it was. A file is never left half written. The key (the record of a decrypted note, or null) is not needed: the engine
 * keeps attachment bytes in clear. */
PC_NODISCARD PCAPI STATUS PcNoteExtractFile(NOTEHANDLE note, BLOCKID item, const char* hostpath, const void* key);
/* Deletes the attachment item and its storage object. */
PC_NODISCARD PCAPI STATUS PcNoteDetachFile(NOTEHANDLE note, BLOCKID item);

PC_EXTERN_C_END

#endif
