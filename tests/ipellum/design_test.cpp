/*
 * Checks how design notes are found by title and how folders are created, moved, renamed, copied
 * and deleted, on a database made anew for each test. The design notes are written through the
 * ordinary note calls, and the results are read back through the title, flags and class of the
 * stored notes. A folder's place in the tree is the path in its title, parts separated by a
 * backslash, so most folder checks compare titles. Steps within a test build on one another: ids
 * and titles left by one call are what the next one works on.
 */
#include <cstring>
#include <string>

#include "storage_fixture.h"

using qdtest::StorageTest;

class DesignTest : public StorageTest {
protected:
    void SetUp() override
    {
        StorageTest::SetUp();
        db = Create("design.vdx");
    }
    void TearDown() override
    {
        PcDbClose(db);
        StorageTest::TearDown();
    }
    // Saves a design note and returns its id. The checks are EXPECT because ASSERT cannot be used
    // in a function that returns a value. Without flags the note is a plain design note, which the
    // folder calls do not take for a folder.
    NOTEID Design(WORD noteclass, const char* title, const char* flags = "")
    {
        NOTEHANDLE note;
        EXPECT_EQ(PcNoteCreate(db, &note), NOERROR);
        EXPECT_EQ(PcNoteInfoSet(note, NOTE_CLASS, &noteclass), NOERROR);
        EXPECT_EQ(PcItemSetText(note, "$TITLE", title, 0xFFFF), NOERROR);
        EXPECT_EQ(PcItemSetText(note, "$Flags", flags, 0xFFFF), NOERROR);
        EXPECT_EQ(PcNoteUpdate(note, 0), NOERROR);
        NOTEID id = 0;
        EXPECT_EQ(PcNoteInfoGet(note, NOTE_ID, &id), NOERROR);
        PcNoteClose(note);
        return id;
    }
    std::string Title(NOTEID id)
    {
        NOTEHANDLE note;
        EXPECT_EQ(PcNoteOpen(db, id, 0, &note), NOERROR);
        // Zeroed, so a note without a title gives an empty string.
        char buf[256] = {};
        PcItemGetText(note, "$TITLE", buf, sizeof buf);
        PcNoteClose(note);
        return buf;
    }
    DBHANDLE db = NULLHANDLE;
};

TEST_F(DesignTest, FindByNameOrAliasWithinTheClass)
{
    // One title carries three names, split at the bar and the semicolon, with the blank after
    // Second trimmed. The whole title finds the note too.
    NOTEID memo = Design(NOTE_CLASS_FORM, "Memo|MemoAlias; Second ");
    NOTEID view = Design(NOTE_CLASS_VIEW, "Memo");
    // The parentheses belong to the name: asking for Hidden Agent without them finds nothing.
    NOTEID agent = Design(NOTE_CLASS_FILTER, "(Hidden Agent)");
    // The private bit keeps this view out of PcDesignFind, although the class asked for is a view.
    // PcDesignFindPrivate finds it, and in turn passes over the shared view Memo.
    NOTEID mine = Design(NOTE_CLASS_PRIVATE | NOTE_CLASS_VIEW, "Mine");
    // Shares a name with the first form apart from case, so it answers once that form is deleted.
    NOTEID later = Design(NOTE_CLASS_FORM, "memo");
    struct Case {
        const char* name;
        WORD noteclass;
        STATUS status;
        NOTEID id;
    };
    const Case cases[] = {
        {"Memo", NOTE_CLASS_FORM, NOERROR, memo},
        {"memoalias", NOTE_CLASS_FORM, NOERROR, memo},
        {"second", NOTE_CLASS_FORM, NOERROR, memo},
        {"Memo|MemoAlias; Second ", NOTE_CLASS_FORM, NOERROR, memo},
        {"Memo", NOTE_CLASS_VIEW, NOERROR, view},
        {"(Hidden Agent)", NOTE_CLASS_FILTER, NOERROR, agent},
        {"Hidden Agent", NOTE_CLASS_FILTER, ERR_DESIGN_NOT_FOUND, 0},
        {"Mine", NOTE_CLASS_VIEW, ERR_DESIGN_NOT_FOUND, 0},
        {"Nothing", NOTE_CLASS_FORM, ERR_DESIGN_NOT_FOUND, 0},
        {"Memo", NOTE_CLASS_FIELD, ERR_DESIGN_NOT_FOUND, 0},
    };
    for (const Case& c : cases) {
        // Starts at 1 so that the 0 expected for a name not found proves the call cleared it.
        NOTEID id = 1;
        EXPECT_EQ(PcDesignFind(db, c.name, c.noteclass, &id), c.status) << c.name;
        EXPECT_EQ(id, c.id) << c.name;
    }
    NOTEID id = 0;
    EXPECT_EQ(PcDesignFindPrivate(db, "MINE", NOTE_CLASS_VIEW, &id), NOERROR);
    EXPECT_EQ(id, mine);
    EXPECT_EQ(PcDesignFindPrivate(db, "Memo", NOTE_CLASS_VIEW, &id), ERR_DESIGN_NOT_FOUND);
    // The lowest id wins; once it is gone the next one answers.
    ASSERT_EQ(PcNoteDelete(db, memo, 0), NOERROR);
    EXPECT_EQ(PcDesignFind(db, "Memo", NOTE_CLASS_FORM, &id), NOERROR);
    EXPECT_EQ(id, later);
}

TEST_F(DesignTest, FoldersAreMadeCopiedMovedRenamedAndDeleted)
{
    NOTEID top = 0, sub = 0, other = 0, copy = 0;
    ASSERT_EQ(PcFolderCreate(db, 0, 0, NULLHANDLE, "Projects", 8, DESIGN_SHARED, 0, &top), NOERROR);
    ASSERT_EQ(PcFolderCreate(db, 0, 0, NULLHANDLE, "Active", 6, DESIGN_SHARED, 0, &sub), NOERROR);
    // The third argument is the folder whose layout is taken, not a parent. NULLHANDLE as its
    // database means the one being written to.
    ASSERT_EQ(PcFolderCreate(db, 0, top, NULLHANDLE, "Mine", 4, DESIGN_PRIVATE, 0, &other), NOERROR);
    NOTEHANDLE note;
    ASSERT_EQ(PcNoteOpen(db, top, 0, &note), NOERROR);
    char flags[32], name[64];
    WORD noteclass = 0;
    PcItemGetText(note, "$Flags", flags, sizeof flags);
    EXPECT_STREQ(flags, "F3");
    EXPECT_EQ(PcItemGetText(note, "$Name", name, sizeof name), 8);
    ASSERT_EQ(PcNoteInfoGet(note, NOTE_CLASS, &noteclass), NOERROR);
    EXPECT_EQ(noteclass, NOTE_CLASS_VIEW);
    PcNoteClose(note);
    EXPECT_EQ(PcNoteLookupById(db, other, nullptr, nullptr, &noteclass), NOERROR);
    EXPECT_EQ(noteclass, NOTE_CLASS_PRIVATE | NOTE_CLASS_VIEW);

    // The parent's title is put in front: Active becomes Projects\Active.
    ASSERT_EQ(PcFolderMove(db, 0, sub, 0, top, 0), NOERROR);
    EXPECT_EQ(Title(sub), "Projects\\Active");
    NOTEID deep = 0;
    ASSERT_EQ(PcFolderCreate(db, 0, 0, NULLHANDLE, "Deep", 4, DESIGN_SHARED, 0, &deep), NOERROR);
    ASSERT_EQ(PcFolderMove(db, 0, deep, 0, sub, 0), NOERROR);
    EXPECT_EQ(Title(deep), "Projects\\Active\\Deep");
    // Deep lies two levels below top, so this move would close the tree into a ring. The next call
    // tries the shortest such ring, a folder under itself.
    EXPECT_EQ(PcFolderMove(db, 0, top, 0, deep, 0), ERR_FOLDER_INTO_ITSELF);
    EXPECT_EQ(PcFolderMove(db, 0, top, 0, top, 0), ERR_FOLDER_INTO_ITSELF);
    // Only the front part of the path changes in the folders below: Projects\Active\Deep becomes
    // Work\Active\Deep.
    ASSERT_EQ(PcFolderRename(db, 0, top, "Work", 4, 0), NOERROR);
    EXPECT_EQ(Title(top), "Work");
    EXPECT_EQ(Title(sub), "Work\\Active") << "subfolders follow";
    EXPECT_EQ(Title(deep), "Work\\Active\\Deep");
    // Parent 0 is the top level, so the path loses its front part here and in Deep.
    ASSERT_EQ(PcFolderMove(db, 0, sub, 0, 0, 0), NOERROR);
    EXPECT_EQ(Title(sub), "Active");
    EXPECT_EQ(Title(deep), "Active\\Deep");
    NOTEID found = 0;
    EXPECT_EQ(PcDesignFind(db, "Active\\Deep", NOTE_CLASS_VIEW, &found), NOERROR);
    EXPECT_EQ(found, deep);

    // The copy's title starts with the same letters as the original but has no backslash after
    // them, so it is no subfolder and outlives the deletion below.
    ASSERT_EQ(PcFolderCopy(db, 0, sub, "Active 2", 8, 0, &copy), NOERROR);
    EXPECT_NE(copy, sub);
    EXPECT_EQ(Title(copy), "Active 2");
    ASSERT_EQ(PcFolderDelete(db, 0, sub, 0), NOERROR);
    EXPECT_EQ(PcNoteLookupById(db, sub, nullptr, nullptr, nullptr), ERR_NOTE_DELETED);
    EXPECT_EQ(PcNoteLookupById(db, deep, nullptr, nullptr, nullptr), ERR_NOTE_DELETED) << "with its subfolders";
    EXPECT_EQ(Title(copy), "Active 2");

    NOTEID view = Design(NOTE_CLASS_VIEW, "Plain view");
    EXPECT_EQ(PcFolderDelete(db, 0, view, 0), ERR_FOLDER_NOT_FOLDER);
    EXPECT_EQ(PcFolderCreate(db, 0, 0, NULLHANDLE, "", 0, DESIGN_SHARED, 0, &found), ERR_FOLDER_NAME);
    EXPECT_EQ(PcFolderCreate(db, 0, 0, NULLHANDLE, "a\nb", 3, DESIGN_SHARED, 0, &found), ERR_FOLDER_NAME);
}

TEST_F(DesignTest, FolderFromATemplateOfAnotherDatabaseTakesTheSharingOfTheCall)
{
    DBHANDLE other = Create("template.vdx");
    NOTEHANDLE note;
    ASSERT_EQ(PcNoteCreate(other, &note), NOERROR);
    WORD privateView = NOTE_CLASS_PRIVATE | NOTE_CLASS_VIEW;
    ASSERT_EQ(PcNoteInfoSet(note, NOTE_CLASS, &privateView), NOERROR);
    ASSERT_EQ(PcItemSetText(note, "$TITLE", "Layout", 0xFFFF), NOERROR);
    ASSERT_EQ(PcItemSetText(note, "$Flags", "Vc", 0xFFFF), NOERROR);
    ASSERT_EQ(PcItemSetText(note, "Columns", "Subject", 0xFFFF), NOERROR);
    ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
    NOTEID layout = 0;
    ASSERT_EQ(PcNoteInfoGet(note, NOTE_ID, &layout), NOERROR);
    PcNoteClose(note);

    // The template is private with flags Vc. A shared folder drops the V and gets cF3, a private
    // one keeps it as cVF3, so class and flags follow the sharing asked for and not the template.
    struct Case {
        const char* name;
        BYTE sharing;
        WORD noteclass;
        const char* flags;
    } cases[] = {
        {"Shared", DESIGN_SHARED, NOTE_CLASS_VIEW, "cF3"},
        {"Mine", DESIGN_PRIVATE, NOTE_CLASS_PRIVATE | NOTE_CLASS_VIEW, "cVF3"},
    };
    for (const Case& c : cases) {
        NOTEID made = 0;
        ASSERT_EQ(PcFolderCreate(db, 0, layout, other, c.name, (WORD)strlen(c.name), c.sharing, 0, &made), NOERROR);
        ASSERT_EQ(PcNoteOpen(db, made, 0, &note), NOERROR);
        char text[64] = {};
        WORD noteclass = 0;
        ASSERT_EQ(PcNoteInfoGet(note, NOTE_CLASS, &noteclass), NOERROR);
        EXPECT_EQ(noteclass, c.noteclass) << c.name;
        PcItemGetText(note, "$Flags", text, sizeof text);
        EXPECT_STREQ(text, c.flags) << c.name;
        // The template's own items come along, which shows that the note was copied from the other
        // database.
        PcItemGetText(note, "Columns", text, sizeof text);
        EXPECT_STREQ(text, "Subject") << c.name;
        PcNoteClose(note);
        EXPECT_EQ(Title(made), c.name);
    }
    // TearDown closes just db, so the second database is closed here.
    PcDbClose(other);
}
