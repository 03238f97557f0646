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
    void Close()
    {
        PcNoteClose(note);
        PcDbClose(db);
    }
    /* The item as the note's item cache makes it, `extra` bytes added to its value length. */
    template <class Handle, class Body>
    Handle Item(const char* name, DWORD extra = 0) const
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
    /* Stands for the note body, which these calls never reach. */
    static QDNoteBody* Owner()
    {
        static int marker;
        return reinterpret_cast<QDNoteBody*>(&marker);
    }

    DBHANDLE db = NULLHANDLE;
    NOTEHANDLE note = NULLHANDLE;
};

}  // namespace qdtest

#endif
