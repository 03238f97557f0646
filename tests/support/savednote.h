/*
 * savednote.h: the last step of making a note through the engine in a test: save it, close it
 * and give its id.
 */
#ifndef TESTS_SUPPORT_SAVEDNOTE_H
#define TESTS_SUPPORT_SAVEDNOTE_H

#include <gtest/gtest.h>

#include "pellum.h"

namespace qdtest {

inline NOTEID SaveAndClose(NOTEHANDLE note)
{
    EXPECT_EQ(0, PcNoteUpdate(note, 0));
    NOTEID id = 0;
    EXPECT_EQ(0, PcNoteInfoGet(note, NOTE_ID, &id));
    PcNoteClose(note);
    return id;
}

}  // namespace qdtest

#endif
