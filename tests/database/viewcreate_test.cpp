/*
 * Making, copying, moving and deleting views and folders through a database over a real engine
 * database: what lands in the database at once, what the delete-on-close mark takes away again,
 * and what a save keeps.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "dbfixture.h"
#include "faultfiles.h"
#include "pcdesign.h"
#include "qdview.h"

namespace qdtest {
namespace {

// The helpers read notes back mostly through platform calls, so the expectations see what is
// stored and not what an open QDViewFolder holds in memory. `body` and `handle` are borrowed from
// `db`: a test that closes and reopens the database has to fetch `handle` again before it uses a
// helper.
class ViewCreateTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        db = MakeOpen("views.vdx");
        body = db.GetDatabaseBody();
        handle = body->GetDbHandle();
    }

    /* A design note made through the engine, with an extra item "Columns" when asked. */
    static NOTEID MakeDesign(DBHANDLE in, WORD cls, const char* title, const char* flags, const char* columns = nullptr)
    {
        NOTEHANDLE note = 0;
        EXPECT_EQ(0, PcNoteCreate(in, &note));
        EXPECT_EQ(0, PcNoteInfoSet(note, NOTE_CLASS, &cls));
        EXPECT_EQ(0, PcItemSetText(note, "$TITLE", title, 0xFFFF));
        EXPECT_EQ(0, PcItemSetText(note, "$Flags", flags, 0xFFFF));
        if (columns) {
            EXPECT_EQ(0, PcItemSetText(note, "Columns", columns, 0xFFFF));
        }
        EXPECT_EQ(0, PcNoteUpdate(note, 0));
        NOTEID id = 0;
        EXPECT_EQ(0, PcNoteInfoGet(note, NOTE_ID, &id));
        PcNoteClose(note);
        return id;
    }

    /* The text of an item of a stored note; "-" when the item is missing, "gone" for no note. */
    std::string Item(NOTEID id, const char* name) const
    {
        NOTEHANDLE note = 0;
        if (PcNoteOpen(handle, id, 0, &note) != NOERROR)
            return "gone";
        char buf[256] = {0};
        // Presence is asked separately from the text, because an empty item and a missing one both
        // leave `buf` empty. An empty item gives "" and a missing one "-", a difference the saved
        // view's "$Flags" and "$Name" depend on.
        bool has = PcItemInfo(note, name, (WORD)strlen(name), nullptr, nullptr, nullptr, nullptr) == NOERROR;
        PcItemGetText(note, name, buf, sizeof buf);
        PcNoteClose(note);
        return has ? std::string(buf) : "-";
    }

    // Id 0 counts as not live without a lookup, so the result of a Find that failed can be passed
    // straight in.
    bool Live(NOTEID id) const { return id && PcNoteLookupById(handle, id, nullptr, nullptr, nullptr) == NOERROR; }

    WORD ClassOf(NOTEID id) const
    {
        WORD cls = 0;
        EXPECT_EQ(0, PcNoteLookupById(handle, id, nullptr, nullptr, &cls));
        return cls;
    }

    NOTEID Find(const char* name)
    {
        // Any status other than 0 becomes id 0. The handle is local, so a lookup leaves no design
        // open behind it.
        QDViewFolder found;
        return body->GetViewFolder(QDString(name), &found) == 0 ? found.GetNoteID() : 0;
    }

    QDDatabase db;
    QDDatabaseBody* body = nullptr;
    DBHANDLE handle = 0;
};

/* ---- Arguments ---- */

TEST_F(ViewCreateTest, NamesAreLimitedToSixtyThreeBytesNotCharacters)
{
    const std::string e = "\xC3\xA9";  // one character, two bytes of platform text
    // Both names have 32 characters: 1 + 31 * 2 = 63 bytes here and 32 * 2 = 64 bytes for the
    // other. Only a limit counted in bytes accepts the first and refuses the second.
    std::string twoByte63 = "x", twoByte64;
    for (int i = 0; i < 31; ++i)
        twoByte63 += e;
    for (int i = 0; i < 32; ++i)
        twoByte64 += e;
    struct Case {
        std::string name;
        QDRESULT status;
    } cases[] = {
        {std::string(63, 'a'), 0},
        {twoByte63, 0},
        {std::string(64, 'b'), QDERR_STRING_TOO_LONG},
        {twoByte64, QDERR_STRING_TOO_LONG},
        {"", QDERR_NULL_STRING},
    };
    QDViewFolder source;
    ASSERT_EQ(0u, db.CreateFolder(QDString("Source"), &source));
    // Saved so that the source of the copies no longer carries the delete-on-close mark.
    ASSERT_EQ(0u, source.Save());
    using Make = std::function<QDRESULT(const QDString&)>;
    // A null result leaves no handle to save later, so each operation has to store its design
    // within the call.
    const std::pair<const char*, Make> operations[] = {
        {"folder", [&](const QDString& n) { return db.CreateFolder(n, nullptr); }},
        {"view", [&](const QDString& n) { return db.CreateView(n, nullptr); }},
        {"copy", [&](const QDString& n) { return db.CreateViewFolder(n, source, nullptr); }},
    };
    for (const auto& [what, make] : operations) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(what) + " of " + std::to_string(c.name.size()) + " bytes");
            // Built as platform text with an explicit byte count, so the length under test is
            // exactly that of the case.
            QDString name(QDPlatformText(c.name.c_str()), (DWORD)c.name.size());
            // The empty case uses a default-made QDString, the null string that the expected
            // status speaks of.
            if (c.name.empty())
                name = QDString();
            ASSERT_EQ(c.status, make(name));
            // The delete finds the design by the full name, which would fail if the name had been
            // cut. It also frees the name, since all three operations use the same list.
            if (c.status == 0) {
                // Stored under exactly that name, which then is free again for the next operation.
                ASSERT_EQ(0u, db.DeleteViewFolder(name));
            }
        }
    }
}

TEST_F(ViewCreateTest, RefusedArgumentsLeaveNoNote)
{
    // Three kinds of unusable object are kept apart: a handle with no body, a database that is
    // bound but not opened, and a database handle with no body. Each has its own status in the
    // table.
    QDViewFolder unbound, result;
    QDDatabase closed = Bind("views.vdx");
    QDDatabase none;
    struct Case {
        const char* what;
        QDRESULT status;
        std::function<QDRESULT()> call;
    } cases[] = {
        {"sharing 2", QDERR_INVALID_PARAMETER,
         [&] { return db.CreateFolder(QDString("F"), (QDVFSHARINGOPTION)2, &result); }},
        {"unbound template", QDERR_INVALID_PARAMETER,
         [&] { return db.CreateView(QDString("V"), QDVFSHARINGOPTION_SHARED, unbound, &result); }},
        {"unbound source", QDERR_UNINITIALIZED_ARGUMENT,
         [&] { return db.CreateViewFolder(QDString("C"), unbound, &result); }},
        {"closed database", QDERR_DATABASE_NOT_OPEN, [&] { return closed.CreateFolder(QDString("F"), &result); }},
        {"closed database view", QDERR_DATABASE_NOT_OPEN, [&] { return closed.CreateView(QDString("V"), &result); }},
        {"closed database move", QDERR_DATABASE_NOT_OPEN, [&] { return closed.MoveFolder(QDString("a"), QDString("b")); }},
        {"no body", QDERR_NO_BODY, [&] { return none.CreateFolder(QDString("F"), &result); }},
        {"unbound move", QDERR_UNINITIALIZED_ARGUMENT, [&] { return db.MoveFolder(unbound, unbound); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.status, c.call());
        // One `result` is shared by all cases, so a call that filled it despite refusing would
        // show here and in every later case.
        EXPECT_TRUE(result.IsNull());
    }
    QDNoteArray all;
    // Asks the whole database once at the end: not found means that none of the refused calls
    // wrote a note before it failed.
    EXPECT_EQ(QDWARN_NOT_FOUND, db.GetViewFolders(&all));
}

/* ---- Folders ---- */

TEST_F(ViewCreateTest, NewFolderIsInTheDatabaseAtOnceWithItsSharingOption)
{
    // A private folder differs from a shared one in two places: the NOTE_CLASS_PRIVATE bit in the
    // class and the V in front of the same "F3" flags.
    struct Case {
        QDVFSHARINGOPTION sharing;
        const char* name;
        WORD cls;
        const char* flags;
    } cases[] = {
        {QDVFSHARINGOPTION_SHARED, "Shared", NOTE_CLASS_VIEW, "F3"},
        {QDVFSHARINGOPTION_PRIVATE, "Mine", NOTE_CLASS_VIEW | NOTE_CLASS_PRIVATE, "VF3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With a null result the folder carries no delete-on-close mark, which is why Find can
        // still reach it afterwards.
        ASSERT_EQ(0u, db.CreateFolder(QDString(c.name), c.sharing, nullptr));
        NOTEID id = Find(c.name);
        ASSERT_NE(0u, id);
        EXPECT_EQ(c.cls, ClassOf(id));
        EXPECT_EQ(c.flags, Item(id, "$Flags"));
        EXPECT_EQ(c.name, Item(id, "$Name"));
    }
    QDNoteArray folders;
    ASSERT_EQ(0u, db.GetFolders(&folders));
    // GetFolders counts the private folder along with the shared one.
    EXPECT_EQ(2u, folders.GetCount());
}

TEST_F(ViewCreateTest, FolderHandedOverIsDeletedWhenClosedOrDroppedUnsaved)
{
    QDViewFolder folder;
    ASSERT_EQ(0u, db.CreateFolder(QDString("Scratch"), &folder));
    ASSERT_TRUE(folder.IsOpen());
    EXPECT_TRUE(folder.IsFolder());
    // The id has to be read before the close, which leaves the handle null.
    NOTEID id = folder.GetNoteID();
    ASSERT_TRUE(Live(id)) << "the folder is written at once";
    EXPECT_EQ(0u, folder.Close());
    EXPECT_FALSE(Live(id));
    EXPECT_FALSE(db.ViewFolderExists(QDString("Scratch")));
    EXPECT_TRUE(folder.IsNull());

    // Declared outside the block so the id outlives the only handle to the folder.
    NOTEID dropped = 0;
    {
        QDViewFolder scoped;
        ASSERT_EQ(0u, db.CreateFolder(QDString("Dropped"), &scoped));
        dropped = scoped.GetNoteID();
    }
    EXPECT_FALSE(Live(dropped)) << "the last handle going closes the body";

    QDViewFolder open;
    ASSERT_EQ(0u, db.CreateView(QDString("Open at close"), &open));
    // `open` is still held and unsaved here, so the database's close has to deal with it rather
    // than the handle.
    ASSERT_EQ(0u, db.Close());
    ASSERT_EQ(0u, db.Open());
    // The old handle belonged to the opening that has just ended, and Live and Item below go
    // through this member.
    handle = body->GetDbHandle();
    EXPECT_FALSE(db.ViewFolderExists(QDString("Open at close"))) << "closing the database closes it unsaved";

    QDViewFolder kept;
    ASSERT_EQ(0u, db.CreateFolder(QDString("Kept"), &kept));
    // The save takes the delete-on-close mark away; with it the same Close that removed "Scratch"
    // leaves this folder stored.
    ASSERT_EQ(0u, kept.Save());
    EXPECT_EQ(0u, kept.Close());
    NOTEID keptid = Find("Kept");
    ASSERT_TRUE(Live(keptid));
    EXPECT_EQ("F3", Item(keptid, "$Flags"));
}

/* The texts a view's or folder's save writes are text items of the open note at once: read as
 * text in the same open, and read back by the design itself. */
TEST_F(ViewCreateTest, TextsASaveWritesReadAsTextInTheSameOpen)
{
    // Lists the text items each kind's save writes; only a folder has "$Name".
    struct Case {
        const char* what;
        std::function<QDRESULT(QDViewFolder*)> make;
        std::vector<const char*> items;
    } cases[] = {
        {"view", [&](QDViewFolder* v) { return db.CreateView(QDString("Sales|byregion"), v); }, {"$TITLE"}},
        {"folder", [&](QDViewFolder* v) { return db.CreateFolder(QDString("Kept|k"), v); }, {"$TITLE", "$Name"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDViewFolder design;
        ASSERT_EQ(0u, c.make(&design));
        // Gives the save a comment to write, so "$Comment" can be checked for both kinds along
        // with the listed items.
        ASSERT_EQ(0u, design.SetComment(QDString("kept by region")));
        ASSERT_EQ(0u, design.Save());
        ASSERT_TRUE(design.IsOpen());
        std::vector<const char*> items = c.items;
        items.push_back("$Comment");
        for (const char* name : items) {
            SCOPED_TRACE(name);
            QDText text;
            // Read from the note body that is still open after the save. An item stored there as
            // anything but text would show a different class id, even if a later open read it as
            // text.
            ASSERT_EQ(0u, design.GetNoteBody()->GetItem(QDString(name), &text));
            EXPECT_EQ(text.GetItemBody()->GetClassID(), QDCLASSID_QDTEXTBODY);
            EXPECT_EQ(1u, text.GetCount());
        }
        EXPECT_STREQ("kept by region", design.GetComment().GetBuf());
    }
}

TEST_F(ViewCreateTest, TemplateInAClosedDatabaseIsOpenedForTheCallOnly)
{
    MakeFile("tmpl.vdx");
    QDDatabase other = Bind("tmpl.vdx");
    ASSERT_EQ(0u, other.Open());
    // The template is made private, with the flags "Vc", so that what is copied from it can be
    // told from what the call itself decides.
    MakeDesign(other.GetDatabaseBody()->GetDbHandle(), NOTE_CLASS_VIEW | NOTE_CLASS_PRIVATE, "Layout", "Vc",
               "Subject;Date");
    QDViewFolder layout;
    ASSERT_EQ(0u, other.GetDatabaseBody()->GetViewFolder(QDString("Layout"), &layout));
    // `layout` is kept across this close, so the create call below gets a template whose database
    // is shut and has to open it itself.
    ASSERT_EQ(0u, other.Close());

    QDViewFolder folder;
    ASSERT_EQ(0u, db.CreateFolder(QDString("From template"), QDVFSHARINGOPTION_SHARED, layout, &folder));
    EXPECT_FALSE(other.IsOpen()) << "closed again after the call";
    ASSERT_EQ(0u, folder.Save());
    NOTEID id = folder.GetNoteID();
    EXPECT_EQ("Subject;Date", Item(id, "Columns"));
    EXPECT_EQ("From template", Item(id, "$TITLE"));
    EXPECT_EQ(NOTE_CLASS_VIEW, ClassOf(id)) << "the call's sharing option, not the template's";
    // The template's "Vc" loses its V because this folder is shared, keeps the c, and gains the
    // folder's "F3", which gives "cF3".
    EXPECT_EQ("cF3", Item(id, "$Flags"));

    // A template in an open database stays open.
    ASSERT_EQ(0u, other.Open());
    ASSERT_EQ(0u, db.CreateView(QDString("Second"), QDVFSHARINGOPTION_PRIVATE, layout, nullptr));
    EXPECT_TRUE(other.IsOpen());
    NOTEID second = Find("Second");
    EXPECT_EQ("Subject;Date", Item(second, "Columns"));
    // The same "Vc" now gives "cV": the c is kept, V stands for the private option of the call,
    // and no F3 remains because a null result saves the view at once.
    EXPECT_EQ("cV", Item(second, "$Flags")) << "private, and a view";
}

/* ---- Views ---- */

TEST_F(ViewCreateTest, ViewHandedOverIsGoneUnsavedAndAViewOnceSaved)
{
    QDViewFolder view;
    ASSERT_EQ(0u, db.CreateView(QDString("Scratch"), &view));
    ASSERT_TRUE(view.IsOpen());
    EXPECT_TRUE(view.IsView());
    // The open view already lacks the folder's "$Name", although the stored note still has the
    // folder's flags.
    EXPECT_FALSE(view.HasItem(QDString("$Name")));
    NOTEID id = view.GetNoteID();
    EXPECT_EQ("F3", Item(id, "$Flags")) << "until it is saved the stored note is the folder";
    EXPECT_EQ(0u, view.Close());
    EXPECT_FALSE(Live(id));

    QDViewFolder kept;
    ASSERT_EQ(0u, db.CreateView(QDString("Kept"), &kept));
    ASSERT_EQ(0u, kept.Save());
    EXPECT_EQ(0u, kept.Close());
    NOTEID keptid = Find("Kept");
    ASSERT_TRUE(Live(keptid));
    // "F3" before the save becomes "" after it: the item is still there, since a missing one would
    // read as "-".
    EXPECT_EQ("", Item(keptid, "$Flags")) << "the design flags are saved, without the folder's characters";
    EXPECT_EQ("-", Item(keptid, "$Name"));
    // Fetched anew by name, so that IsView is answered from the stored note and not from the
    // handle that created it.
    QDViewFolder again;
    ASSERT_EQ(0u, db.GetViewFolder(QDString("Kept"), &again));
    EXPECT_TRUE(again.IsView());
}

TEST_F(ViewCreateTest, UnsavedViewThatCannotBeDeletedAtCloseSaysSo)
{
    FaultFiles::Install();  // before the database is opened
    QDDatabase faulty = MakeOpen("faulty.vdx");
    // The fixture's `handle` belongs to views.vdx, so the lookup at the end needs this database's
    // own.
    DBHANDLE in = faulty.GetDatabaseBody()->GetDbHandle();
    QDViewFolder view;
    ASSERT_EQ(0u, faulty.CreateView(QDString("Scratch"), &view));
    NOTEID id = view.GetNoteID();
    // Switched on only after the view exists and its id is known, so the creation succeeds and the
    // failure falls on the deletion made by Close.
    FaultFiles::FailWrites("faulty.vdx-wal", 1 << 20);
    EXPECT_NE(0u, view.Close()) << "the view it made stays in the database";
    // Makes sure a write really was refused, so the status of Close cannot have come from
    // something else.
    EXPECT_GT(FaultFiles::FailedWrites(), 0);
    // Cleared before the lookup, so the answer about the note is not disturbed by the simulated
    // failure.
    FaultFiles::Clear();
    EXPECT_EQ(NOERROR, PcNoteLookupById(in, id, nullptr, nullptr, nullptr));
}

TEST_F(ViewCreateTest, ViewWithoutHandleIsSavedAtOnce)
{
    ASSERT_EQ(0u, db.CreateView(QDString("Direct"), nullptr));
    NOTEID id = Find("Direct");
    ASSERT_TRUE(Live(id));
    QDNoteArray views;
    ASSERT_EQ(0u, db.GetViews(&views));
    ASSERT_EQ(1u, views.GetCount());
    // The id found by name is the one in the view list, so the call left a single design and not a
    // folder beside the view.
    EXPECT_EQ(id, views.GetNoteID(0));
    QDNoteArray folders;
    // The note is stored as a folder until it is saved; finding no folder shows that the call went
    // through with the save.
    EXPECT_EQ(QDWARN_NOT_FOUND, db.GetFolders(&folders));
}

/* ---- Copies ---- */

TEST_F(ViewCreateTest, CopyOfAViewIsUnsavedAndOfAFolderStoredAtOnce)
{
    // Made through the engine with a "Columns" item, which shows below that a copy carries the
    // content of its source. The flags have no F, so this is a view.
    NOTEID viewid = MakeDesign(handle, NOTE_CLASS_VIEW, "Original", "c", "Subject");
    QDViewFolder view;
    ASSERT_EQ(0u, db.GetViewFolder(QDString("Original"), &view));

    QDViewFolder copy;
    ASSERT_EQ(0u, db.CreateViewFolder(QDString("Copy"), view, &copy));
    // A new view has an id from the start, but a copied view does not. Code that needs an id, such
    // as a move, cannot use this copy before its save.
    EXPECT_EQ(0u, copy.GetNoteID()) << "no note id until it is saved";
    EXPECT_TRUE(copy.IsView());
    EXPECT_STREQ("Copy", copy.GetName().GetBuf());
    ASSERT_EQ(0u, copy.Save());
    NOTEID copyid = copy.GetNoteID();
    EXPECT_NE(viewid, copyid);
    EXPECT_EQ("Subject", Item(copyid, "Columns"));
    // The new name must go to the copy alone; the source keeps its title.
    EXPECT_EQ("Original", Item(viewid, "$TITLE"));

    ASSERT_EQ(0u, db.CreateViewFolder(QDString("Saved copy"), view, nullptr));
    EXPECT_EQ("Subject", Item(Find("Saved copy"), "Columns"));

    QDViewFolder folder, folderCopy;
    ASSERT_EQ(0u, db.CreateFolder(QDString("Box"), &folder));
    // Saved so that the source can outlast the copy: the last check needs it live after the
    // unsaved copy is gone.
    ASSERT_EQ(0u, folder.Save());
    ASSERT_EQ(0u, db.CreateViewFolder(QDString("Box copy"), folder, &folderCopy));
    NOTEID boxcopy = folderCopy.GetNoteID();
    ASSERT_TRUE(Live(boxcopy)) << "a folder copy is stored at once";
    EXPECT_TRUE(folderCopy.IsFolder());
    EXPECT_EQ(0u, folderCopy.Close());
    EXPECT_FALSE(Live(boxcopy)) << "and goes again when closed unsaved";
    EXPECT_TRUE(Live(folder.GetNoteID()));
}

TEST_F(ViewCreateTest, FolderOfAnotherDatabaseIsNotCopiedByItsNoteId)
{
    QDDatabase other = MakeOpen("other.vdx");
    QDViewFolder foreign;
    ASSERT_EQ(0u, other.CreateFolder(QDString("Foreign"), &foreign));
    ASSERT_EQ(0u, foreign.Save());
    MakeDesign(handle, NOTE_CLASS_VIEW, "Local", "F3");  // may share the foreign folder's note id
    // A note id means something only within its own database. Looked up by number alone in `db`,
    // the foreign folder's id could hit "Local", and the call would copy the wrong folder and
    // report success.
    EXPECT_EQ(QDERR_SPECIFIED_NOTE_S_NOTE, db.CreateViewFolder(QDString("Copy"), foreign, nullptr));
    EXPECT_EQ(0u, Find("Copy"));
}

/* ---- Moving ---- */

TEST_F(ViewCreateTest, MoveFolderByHandleAndByName)
{
    QDViewFolder parent, child, view;
    // Both folders are saved so that they stay in the database and their ids remain valid through
    // all the moves below.
    for (auto [name, handleptr] : {std::pair{"Projects", &parent}, std::pair{"Active", &child}}) {
        ASSERT_EQ(0u, db.CreateFolder(QDString(name), handleptr));
        ASSERT_EQ(0u, handleptr->Save());
    }
    ASSERT_EQ(0u, db.MoveFolder(child, parent));
    // The place of a folder is kept in its title as a path: "Active" moved under "Projects" is
    // stored as "Projects\Active".
    EXPECT_EQ("Projects\\Active", Item(child.GetNoteID(), "$TITLE"));
    EXPECT_TRUE(child.IsOpen()) << "the handles are left as they were";

    ASSERT_EQ(0u, db.CreateFolder(QDString("Archive"), nullptr));
    ASSERT_EQ(0u, db.MoveFolder(QDString("Projects"), QDString("Archive")));
    // Only "Projects" was named in the move, yet the title of its child is rewritten as well, from
    // "Projects\Active" to "Archive\Projects\Active".
    EXPECT_EQ("Archive\\Projects\\Active", Item(child.GetNoteID(), "$TITLE")) << "subfolders follow";

    EXPECT_EQ((QDRESULT)ERR_DESIGN_NOT_FOUND, db.MoveFolder(QDString("Nowhere"), QDString("Archive")));
    // The unknown name is tried on both sides, since the folder to move and the new parent are
    // looked up separately.
    EXPECT_EQ((QDRESULT)ERR_DESIGN_NOT_FOUND, db.MoveFolder(QDString("Archive"), QDString("Nowhere")));
    EXPECT_EQ("Archive", Item(Find("Archive"), "$TITLE")) << "an unknown name moves nothing";

    ASSERT_EQ(0u, db.CreateView(QDString("Plain"), nullptr));
    // The name exists but belongs to a view, so the status differs from that for an unknown name.
    EXPECT_EQ((QDRESULT)ERR_FOLDER_NOT_FOLDER, db.MoveFolder(QDString("Plain"), QDString("Archive")));

    // An unsaved parent has no note id to name: it must not send the folder to the top.
    QDViewFolder unsaved;
    ASSERT_EQ(0u, db.GetViewFolder(QDString("Plain"), &view));
    // A copied view is the way to get a parent with id 0, as a new folder has its id at once.
    ASSERT_EQ(0u, db.CreateViewFolder(QDString("Unsaved"), view, &unsaved));
    EXPECT_EQ(QDERR_INVALID_PARAMETER, db.MoveFolder(child, unsaved));
    EXPECT_EQ("Archive\\Projects\\Active", Item(child.GetNoteID(), "$TITLE"));
}

/* ---- Deleting ---- */

TEST_F(ViewCreateTest, DeleteViewFolderByHandleAndByName)
{
    ASSERT_EQ(0u, db.CreateFolder(QDString("Top"), nullptr));
    ASSERT_EQ(0u, db.CreateFolder(QDString("Sub"), nullptr));
    ASSERT_EQ(0u, db.MoveFolder(QDString("Sub"), QDString("Top")));
    // After the move the folder is found under its full path, no longer as "Sub".
    NOTEID sub = Find("Top\\Sub");
    ASSERT_EQ(0u, db.CreateView(QDString("Plain"), nullptr));
    NOTEID plain = Find("Plain");

    QDViewFolder top;
    ASSERT_EQ(0u, db.GetViewFolder(QDString("Top"), &top));
    // Read before the delete, because a successful delete leaves the handle null.
    NOTEID topid = top.GetNoteID();
    ASSERT_EQ(0u, db.DeleteViewFolder(&top));
    EXPECT_TRUE(top.IsNull());
    EXPECT_FALSE(Live(topid));
    EXPECT_FALSE(Live(sub)) << "a folder goes with its subfolders";

    ASSERT_EQ(0u, db.DeleteViewFolder(QDString("Plain")));
    EXPECT_FALSE(Live(plain));
    // The second delete of the same name reports that there is nothing to delete, not success.
    EXPECT_EQ((QDRESULT)ERR_DESIGN_NOT_FOUND, db.DeleteViewFolder(QDString("Plain")));

    // A folder just handed over carries the delete-on-close mark: deleting it is still a success.
    QDViewFolder fresh;
    ASSERT_EQ(0u, db.CreateFolder(QDString("Fresh"), &fresh));
    NOTEID freshid = fresh.GetNoteID();
    // Two deletions meet here, the one asked for and the one the mark asks for at close. The
    // second finding no note must not turn the result into a failure.
    EXPECT_EQ(0u, db.DeleteViewFolder(&fresh));
    EXPECT_FALSE(Live(freshid));

    QDViewFolder unbound;
    // The cast selects the overload taking a handle, since DeleteViewFolder also accepts a name.
    EXPECT_EQ(QDERR_NULL_POINTER, db.DeleteViewFolder(static_cast<QDViewFolder*>(nullptr)));
    EXPECT_EQ(QDERR_INVALID_PARAMETER, db.DeleteViewFolder(&unbound));
    EXPECT_EQ(QDERR_NULL_STRING, db.DeleteViewFolder(QDString()));

    QDDatabase other = MakeOpen("other.vdx");
    QDViewFolder foreign;
    ASSERT_EQ(0u, other.CreateFolder(QDString("Foreign"), &foreign));
    ASSERT_EQ(0u, foreign.Save());
    EXPECT_EQ(QDERR_SPECIFIED_NOTE_S_NOTE, db.DeleteViewFolder(&foreign));
    // A refused delete leaves the caller's handle open, unlike a successful one, which clears it.
    EXPECT_TRUE(foreign.IsOpen());
}

}  // namespace
}  // namespace qdtest
