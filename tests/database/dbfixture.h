/*
 * dbfixture.h: a started session over a fresh data directory, with helpers that make database
 * files through the engine and bind handles to them.
 */
#ifndef TESTS_DATABASE_DBFIXTURE_H
#define TESTS_DATABASE_DBFIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "pellum.h"
#include "qddb.h"
#include "qdnote.h"
#include "savednote.h"
#include "session.h"
#include "thrown.h"

namespace qdtest {

/* A shared field is its definition: appends a "$Body" whose one record is a text field of the
 * name, without which the note opens as no shared field. */
inline void AppendSharedFieldDefinition(NOTEHANDLE note, const std::string& name)
{
    auto le16 = [](unsigned v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; };
    std::string record = le16(0xFF8A) + le16(36 + (unsigned)name.size()) + le16(0) + le16(TYPE_TEXT) + le16(0x2002) +
                         std::string{2, 0, 0, 0, 0, 0, 0, 2} + le16(1) + le16(0x0A00) + le16(0) + le16(0) + le16(0) +
                         le16(0) + le16((unsigned)name.size()) + le16(0) + le16(0) + name;
    if (record.size() % 2)
        record += '\0';  // records are stored at even lengths
    EXPECT_EQ(0, PcItemAppend(note, 0, "$Body", 5, TYPE_COMPOSITE, record.data(), record.size()));
}

class DatabaseTest : public SessionTest {
protected:
    using SessionTest::SessionTest;

    /* Makes an empty database file (relative to the data directory). */
    static void MakeFile(const std::string& path)
    {
        ASSERT_EQ(0, PcDbCreate(path.c_str(), 0, FALSE, 0, 0, 0));
    }

    /* A handle on a new closed body for the path. */
    QDDatabase Bind(const std::string& path, const std::string& server = "")
    {
        QDDatabase db;
        EXPECT_EQ(0u, db.CreateDatabaseBody(&session, QDString(path.c_str()), QDString(server.c_str())));
        return db;
    }

    /* A handle on an open new database. */
    QDDatabase MakeOpen(const std::string& path)
    {
        MakeFile(path);
        QDDatabase db = Bind(path);
        EXPECT_EQ(0u, db.Open(0));
        return db;
    }

    /* Makes the database's icon note, with a "$TITLE" item when asked. */
    static void MakeIconNote(DBHANDLE db, bool withTitle)
    {
        NOTEHANDLE note = 0;
        ASSERT_EQ(0, PcNoteCreate(db, &note));
        WORD cls = NOTE_CLASS_ICON | NOTE_CLASS_DEFAULT;
        ASSERT_EQ(0, PcNoteInfoSet(note, NOTE_CLASS, &cls));
        if (withTitle) {
            ASSERT_EQ(0, PcItemSetText(note, "$TITLE", "old", 0xFFFF));
        }
        ASSERT_EQ(0, PcNoteUpdate(note, 0));
        PcNoteClose(note);
    }

    /* The text of the icon note's "$TITLE" ("" without one). */
    static std::string IconTitle(DBHANDLE db)
    {
        NOTEHANDLE note = 0;
        if (PcNoteOpen(db, NOTE_ID_ICON, 0, &note))
            return "";
        char buf[256] = {0};
        PcItemGetText(note, "$TITLE", buf, sizeof buf);
        PcNoteClose(note);
        return buf;
    }

    static std::string Text(const QDString& s) { return s.GetBuf(); }

    /* The note ids of an array, in its order, into the container the test compares with. */
    template <class Ids>
    static Ids NoteIds(const QDNoteArray& array)
    {
        Ids ids;
        for (DWORD i = 0; i < array.GetCount(); ++i)
            ids.insert(ids.end(), array.GetNoteID(i));
        return ids;
    }
};


}  // namespace qdtest

#endif
