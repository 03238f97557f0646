/*
 * parentfield.h: the whole of the child's side of a rich-text case that RunChildCase starts: the
 * parent's note opened again in this process, its field "Body" read, and all of it closed after
 * the case's own checks and saves.
 */
#ifndef TESTS_SUPPORT_PARENTFIELD_H
#define TESTS_SUPPORT_PARENTFIELD_H

#include <gtest/gtest.h>

#include <string>

#include "parentnote.h"
#include "qdrtext.h"

namespace qdtest {

/* Skips the case when the settings under `dirName` and `idName` are missing (the binary runs it
 * on its own). Otherwise opens the note, reads "Body" into a field and runs `check(note, text)`,
 * which saves what it means to; the field, the note, the database and the session are let go in
 * that order after it, and the session must end cleanly. Call it as the whole body of the case. */
template <class Check>
void InParentField(const char* dirName, const char* idName, Check&& check)
{
    std::string dir;
    DWORD id = 0;
    if (!ChildSettings(dirName, idName, &dir, &id))
        GTEST_SKIP() << "run by another test";
    QDPellumSession session;
    {
        QDDatabase db;
        QDNote note;
        ASSERT_NO_FATAL_FAILURE(OpenParentNote(session, dir, id, db, note));
        {
            QDRichText text;
            ASSERT_EQ(note.GetItem(QDString("Body"), &text), 0u);
            check(note, text);
            if (::testing::Test::HasFatalFailure())
                return;
        }
        note.Close();
        db.Close();
    }
    EXPECT_EQ(session.Term(), 0u);
}

}  // namespace qdtest

#endif
