/*
 * pcdesign.h: design notes: lookup by name and class, and folders. A design note's name is its
 * "$TITLE": the name and its aliases separated by "|" or ";"; lookups compare each part, trimmed,
 * without case, and the lowest note id wins. Nested folders are named "Parent\Child".
 */
#ifndef PLATFORM_PCDESIGN_H
#define PLATFORM_PCDESIGN_H

#include "pctypes.h"

PC_EXTERN_C_BEGIN

/* Sharing options of PcFolderCreate. */
#define DESIGN_SHARED 0
#define DESIGN_PRIVATE 1 /* a private folder: class NOTE_CLASS_PRIVATE | NOTE_CLASS_VIEW */

/* The shared design note of the class (NOTE_CLASS_FORM, _VIEW, _FILTER, _FIELD, ...) with that name
 * or alias; ERR_DESIGN_NOT_FOUND when there is none. */
PC_NODISCARD PCAPI STATUS PcDesignFind(DBHANDLE db, const char* name, WORD noteclass, NOTEID* retid);
/* The same among the private design notes. */
PC_NODISCARD PCAPI STATUS PcDesignFindPrivate(DBHANDLE db, const char* name, WORD noteclass, NOTEID* retid);

/* A new folder, saved at once: "$TITLE" and "$Name" the name, "$Flags" with "F" and "3" (and "V"
 * when private). With a template view or folder (of templatedb, or of db when that is 0) its other
 * items are copied; the sharing option is the new folder's own, whatever the template's was. */
PC_NODISCARD PCAPI STATUS PcFolderCreate(DBHANDLE db, DWORD reserved1, NOTEID templateid, DBHANDLE templatedb, const char* name,
                            WORD namelength, BYTE sharing, DWORD reserved2, NOTEID* retid);
/* A copy of a folder under a new name. */
PC_NODISCARD PCAPI STATUS PcFolderCopy(DBHANDLE db, DWORD reserved1, NOTEID sourceid, const char* name, WORD namelength,
                          DWORD reserved2, NOTEID* retid);
/* Moves a folder (with its subfolders) under another folder, or to the top with parentid 0. */
PC_NODISCARD PCAPI STATUS PcFolderMove(DBHANDLE db, DWORD reserved1, NOTEID folderid, DWORD reserved2, NOTEID parentid,
                          DWORD reserved3);
/* Gives a folder a new last name part, keeping its place (its subfolders follow). */
PC_NODISCARD PCAPI STATUS PcFolderRename(DBHANDLE db, DWORD reserved1, NOTEID folderid, const char* name, WORD namelength,
                            DWORD reserved2);
/* Deletes a folder and its subfolders (deletion stubs stay). */
PC_NODISCARD PCAPI STATUS PcFolderDelete(DBHANDLE db, DWORD reserved1, NOTEID folderid, DWORD reserved2);

#define ERR_FOLDER_NOT_FOLDER 0x0740 /* The note is not a folder */
#define ERR_FOLDER_NAME 0x0741       /* The folder name is empty, too long or contains a line break */
#define ERR_FOLDER_INTO_ITSELF 0x0742 /* A folder cannot be moved under itself */

PC_EXTERN_C_END

#endif
