/*
 * notefixture.h: a started session with one open database file, and helpers that make notes and
 * items through the engine and read them back.
 */
#ifndef TESTS_NOTE_NOTEFIXTURE_H
#define TESTS_NOTE_NOTEFIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pellum.h"
#include "qddb.h"
#include "qdnote.h"
#include "qdtext.h"
#include "savednote.h"
#include "session.h"
#include "thrown.h"

namespace qdtest {

class NoteTest : public SessionTest {
protected:
    using SessionTest::SessionTest;
    void SetUp() override
    {
        ASSERT_EQ(0, PcDbCreate("notes.vdx", 0, FALSE, 0, 0, 0));
        ASSERT_EQ(0u, db.CreateDatabaseBody(&session, QDString("notes.vdx"), QDString("")));
        ASSERT_EQ(0u, db.Open(0));
    }

    QDDatabaseBody* Db() const { return db.GetDatabaseBody(); }
    DBHANDLE Handle() const { return Db()->GetDbHandle(); }

    /* A new note body of the class, held by a handle. */
    QDNote NewNote(WORD noteclass = NOTE_CLASS_DOCUMENT)
    {
        QDRESULT status = 0;
        QDNoteBody* body = new QDNoteBody(Db(), noteclass, &status);
        EXPECT_EQ(status, 0u);
        QDNote note;
        note = body;
        return note;
    }

    /* A saved note with the given text items (name, one text each), made through the engine. */
    NOTEID SavedNote(const std::vector<std::pair<std::string, std::string>>& items, WORD cls = NOTE_CLASS_DOCUMENT)
    {
        NOTEHANDLE note = 0;
        EXPECT_EQ(0, PcNoteCreate(Handle(), &note));
        EXPECT_EQ(0, PcNoteInfoSet(note, NOTE_CLASS, &cls));
        for (const auto& item : items)
            EXPECT_EQ(0, PcItemAppend(note, 0, item.first.c_str(), (WORD)item.first.size(), TYPE_TEXT,
                                      item.second.data(), item.second.size()));
        return SaveAndClose(note);
    }

    /* Saves the note and opens it again in a new handle. */
    QDNote SaveAndReopen(QDNote& note)
    {
        EXPECT_EQ(note.Save(), 0u);
        DWORD id = note.GetNoteBody()->GetNoteID();
        EXPECT_EQ(note.Close(), 0u);
        QDNote again(Db(), id);
        EXPECT_EQ(again.Open(), 0u);
        return again;
    }

    /* Appends a raw item (value without its type word) to an open note. */
    static void Append(NOTEHANDLE note, const char* name, WORD type, const std::string& data, WORD flags = 0)
    {
        ASSERT_EQ(0, PcItemAppend(note, flags, name, (WORD)std::strlen(name), type, data.data(), data.size()));
    }

    /* The text of the first item of the name in a freshly opened copy of the note. */
    std::string StoredText(NOTEID id, const char* name)
    {
        NOTEHANDLE note = 0;
        if (PcNoteOpen(Handle(), id, 0, &note))
            return "<no note>";
        char buf[256] = {0};
        PcItemGetText(note, name, buf, sizeof buf);
        PcNoteClose(note);
        return buf;
    }

    static std::string Text(const QDString& s) { return s.GetBuf(); }

    QDDatabase db;
};


}  // namespace qdtest

#endif
