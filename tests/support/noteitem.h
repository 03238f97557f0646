/*
 * noteitem.h: an open note in a fresh database, for tests of item bodies that work on a value
 * where the note keeps it; the platform must be started before Open.
 */
#ifndef TESTS_SUPPORT_NOTEITEM_H
#define TESTS_SUPPORT_NOTEITEM_H

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pellum.h"
#include "qditem.h"
#include "qdnote.h"

namespace qdtest {

class NoteItems {
public:
    /* Creates the database file, opens it and creates a note in it. */
    void Open(const char* file)
    {
        ASSERT_EQ(PcDbCreate(file, 0, FALSE, 0, 0, 0), NOERROR);
        ASSERT_EQ(PcDbOpen(file, &db), NOERROR);
        ASSERT_EQ(PcNoteCreate(db, &note), NOERROR);
    }
    /* Closes the note body (which closes the note) or else the note, then the database. */
    void Close()
    {
        if (owner) {
            owner->Close();
            note = NULLHANDLE;
            QDBody::ReleaseReference(owner);
            owner = nullptr;
        }
        if (note)
            PcNoteClose(note);
        PcDbClose(db);
    }
    /* The item as the note's item cache makes it, `extra` bytes added to its value length. */
    template <class Handle, class Body>
    Handle Item(const char* name, DWORD extra = 0)
    {
        BLOCKID item{}, value{};
        WORD type = 0;
        DWORD length = 0;
        EXPECT_EQ(PcItemInfo(note, name, (WORD)std::strlen(name), &item, &type, &value, &length), NOERROR);
        Handle handle;
        handle.Assign(Owner(), new Body(Owner(), item, type, 0, value, length + extra));
        return handle;
    }
    /* The item's value as the note holds it now. */
    std::vector<BYTE> InNote(const char* name) const
    {
        BLOCKID value{};
        DWORD length = 0;
        EXPECT_EQ(PcItemInfo(note, name, (WORD)std::strlen(name), nullptr, nullptr, &value, &length), NOERROR);
        const BYTE* p = static_cast<const BYTE*>(PcMemLock(value.pool)) + value.offset;
        std::vector<BYTE> out(p, p + length);
        PcMemUnlock(value.pool);
        return out;
    }
    /* The note's body, made over the open note when first asked for; closed by Close. */
    QDNoteBody* Owner()
    {
        if (!owner) {
            QDRESULT status = 0;
            owner = new QDNoteBody(note, nullptr, &status);
            owner->AddReference();
            EXPECT_EQ(status, 0u);
        }
        return owner;
    }

    DBHANDLE db = NULLHANDLE;
    NOTEHANDLE note = NULLHANDLE;
    QDNoteBody* owner = nullptr;
};

}  // namespace qdtest

#endif
