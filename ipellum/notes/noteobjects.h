/*
 * noteobjects.h: the storage objects of a file as its notes name them: who may reach one, when one
 * goes, how a note's objects come along into another file, and the sealed values that name them
 * without the engine being able to read them.
 */
#ifndef IPELLUM_NOTEOBJECTS_H
#define IPELLUM_NOTEOBJECTS_H

#include <cstddef>
#include <string>

#include "database.h"
#include "pcnote.h"

namespace ipellum {

struct Item;
struct Note;

/* Frees a storage object unless a note stored in the file references it or an open note of the
 * file names it (attach.cpp's detach; updates free what they drop as they commit). */
PC_NODISCARD STATUS ReleaseObject(Database& db, DWORD id);
/* Whether the handle's user may reach the storage object: read it (and its size) or, when
 * `change`, write or free it. Read: a note that references it may be read by the user (a design
 * note by anyone, a document as its open judges it); write and free: such a note may also be
 * changed by the user (a document as its save judges it, a design note as its class and script
 * code require). An object no note references yet is reached only by the handle that made it
 * (ClaimObject), and changed only by a user who may write some note. Refused as the note would be:
 * ERR_OBJECT_NOT_FOUND where the user may read documents but none that references the object (so
 * an object of a document hidden by reader items, or of another handle's note in the making, is as
 * absent), ERR_ACL_CANNOT_READ below reader, and for a note read but not to be changed the refusal
 * its change gets (ERR_ACL_CANNOT_CHANGE, or a design note's refusal). NOERROR at once for a
 * handle whose access is not enforced. */
PC_NODISCARD STATUS MayReachObject(Database& db, DWORD id, bool change);

/* The storage object a value names when it is a plain object value (type word, then the object
 * descriptor: WORD object type, DWORD object id). */
PC_NODISCARD bool ObjectOfValue(const unsigned char* value, size_t length, DWORD* id);
bool IsSealedValue(const unsigned char* value, size_t length);

/* Brings into `to` the objects a note read from `from` names, under ids of `to`: plain object
 * values are rewritten to name the copies; a sealed value keeps the id it names, which maps to the
 * copy. The copies join the note's objects, so closing it unsaved frees them again. Inside the
 * caller's transaction of `to`. */
PC_NODISCARD STATUS CarryObjects(Database& from, Database& to, Note& note);

/* The sealed form to store of an opened sealed item (replace set), when the note holds its key: the
 * identity area seals, through the sealer it registers as the library loads (notehooks.h).
 * ERR_ID_CRYPTO when sealing fails or no sealer is there, so nothing is stored in the clear. */
PC_NODISCARD STATUS SealForStore(const Note& note, const Item& item, const unsigned char* value, std::string& sealed,
                    bool& replace);

}  // namespace ipellum

#endif
