/*
 * Design flags and design-element lookups over a real database whose design notes are made
 * through the engine: shared and private ones, with "$Flags" as a text or a text list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dbfixture.h"
#include "qdagent.h"
#include "qddesflg.h"
#include "qdnote.h"
#include "qdsbform.h"
#include "qdview.h"

namespace qdtest {
namespace {

// Gives each test an open, empty "design.vdx" and helpers that write design notes through the
// engine. The lookups under test therefore read notes they had no part in making.
class DesignLookupTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        db = MakeOpen("design.vdx");
        // The engine handle belongs to the open body in db, so notes made with it land in the very
        // database the lookups search. It must not be used once db is closed.
        handle = db.GetDatabaseBody()->GetDbHandle();
    }

    // Builds a text list in engine memory, appends it as a summary item and frees the memory. A
    // failed ASSERT leaves only this helper, not the calling test, which goes on with an
    // incomplete note.
    static void AppendList(NOTEHANDLE note, const char* name, const std::vector<std::string>& entries)
    {
        // PcListAlloc wants the total length of the texts beforehand: {"c", "sGFX"} needs room for
        // 1 + 4 = 5 bytes.
        WORD room = 0;
        for (const std::string& e : entries)
            room = (WORD)(room + e.size());
        MEMHANDLE list = 0;
        void* addr = nullptr;
        WORD size = 0;
        ASSERT_EQ(0, PcListAlloc((WORD)entries.size(), room, FALSE, &list, &addr, &size));
        for (size_t i = 0; i < entries.size(); ++i)
            ASSERT_EQ(0, PcListPutEntry(addr, FALSE, (WORD)i, entries[i].data(), (WORD)entries[i].size()));
        ASSERT_EQ(0, PcItemAppend(note, ITEM_SUMMARY, name, (WORD)strlen(name), TYPE_TEXT_LIST, addr, size));
        // The list memory comes back locked from PcListAlloc, so it is unlocked before it is
        // freed.
        PcMemUnlock(list);
        PcMemFree(list);
    }

    /* A saved design note; flags null: no "$Flags"; asList: "$Flags" as a text list. */
    NOTEID Make(WORD cls, const char* title, const char* flags, bool asList = false)
    {
        // The checks here are EXPECTs because gtest's ASSERT macros return without a value and so
        // do not compile in a function that returns a NOTEID.
        NOTEHANDLE note = 0;
        EXPECT_EQ(0, PcNoteCreate(handle, &note));
        EXPECT_EQ(0, PcNoteInfoSet(note, NOTE_CLASS, &cls));
        if (title) {
            EXPECT_EQ(0, PcItemSetText(note, "$TITLE", title, 0xFFFF));
        }
        if (flags && asList) {
            // The second entry is bait. Read by mistake, its "s" would take an agent out of the
            // agent lists, and its "F" would turn a view into a folder.
            AppendList(note, "$Flags", {flags, "sGFX"});
        } else if (flags) {
            EXPECT_EQ(0, PcItemSetText(note, "$Flags", flags, 0xFFFF));
        }
        return SaveAndClose(note);
    }

    /* A saved design note whose "$TITLE" is a text list of the entries, as a design save writes it. */
    NOTEID MakeListed(WORD cls, const std::vector<std::string>& title, const char* flags)
    {
        NOTEHANDLE note = 0;
        EXPECT_EQ(0, PcNoteCreate(handle, &note));
        EXPECT_EQ(0, PcNoteInfoSet(note, NOTE_CLASS, &cls));
        AppendList(note, "$TITLE", title);
        if (flags) {
            EXPECT_EQ(0, PcItemSetText(note, "$Flags", flags, 0xFFFF));
        }
        return SaveAndClose(note);
    }

    // Keeps the array's own order, so a comparison with the result checks the order as well as the
    // members.
    static std::vector<DWORD> Ids(const QDNoteArray& array) { return NoteIds<std::vector<DWORD>>(array); }

    QDDatabase db;
    DBHANDLE handle = 0;
};

/* ---- Design flags ---- */

class DesignFlagsTest : public DesignLookupTest {
protected:
    /* An open body over a note with "$Flags" as given (null: none). */
    QDNoteBody* Open(const char* flags, bool asList = false)
    {
        // The note is a form whatever the flags are, since Load maps view and agent characters too
        // without regard to the note's class.
        NOTEID id = Make(NOTE_CLASS_FORM, "f", flags, asList);
        // The handle is kept in the fixture because the body returned below is the one it is bound
        // to. The next call rebinds it, so an earlier body should not be used after that.
        note = QDNote(db.GetDatabaseBody(), id);
        EXPECT_EQ(0u, note.Open(0));
        return note.GetNoteBody();
    }
    std::string Stored()
    {
        // The zeroed buffer makes a missing item and an empty one both read as "", so tests that
        // must tell them apart also ask HasItem or count the items.
        char buf[256] = {0};
        PcItemGetText(note.GetNoteBody()->GetNoteHandle(), "$Flags", buf, sizeof buf);
        return buf;
    }
    QDNote note;
};

TEST_F(DesignFlagsTest, LoadMapsCharactersToWordsAndKeepsUnknownOnes)
{
    // Each row gives the stored text, the four flag words and leftover characters expected from
    // Load, and the text Save writes back. "4" alone sets 0x0800, which is written as the whole
    // run "456789", while "5" alone sets nothing and is dropped. Unknown characters are kept with
    // their repeats and go last, so "zFz" becomes "Fzz".
    struct Case {
        const char* text;
        WORD form, view, agent, other;
        const char* extra;
        const char* saved;
    } cases[] = {
        {"456789", 0, 0, 0, 0x0800, "", "456789"},
        {"5", 0, 0, 0, 0, "", ""},
        {"zFz", 0, 0x0002, 0, 0, "zz", "Fzz"},
        {"UA4!?", 0x0021, 0, 0, 0x0800, "!?", "AU456789!?"},
        {"mXO3", 0, 0, 0x1100, 0x0404, "", "Xm" "O3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QDDesignFlags flags;
        ASSERT_EQ(0u, flags.Load(Open(c.text)));
        EXPECT_EQ(c.form, flags.FormFlags);
        EXPECT_EQ(c.view, flags.ViewFolderFlags);
        EXPECT_EQ(c.agent, flags.AgentFlags);
        EXPECT_EQ(c.other, flags.OtherFlags);
        EXPECT_STREQ(c.extra, flags.ExtraCharacters.GetBuf());
        EXPECT_FALSE(flags.IsModified());
        // Nothing was modified, yet Save still writes: this is how "5" turns into an empty item
        // and "UA4!?" into its ordered, expanded form.
        ASSERT_EQ(0u, flags.Save(note.GetNoteBody()));
        EXPECT_EQ(c.saved, Stored());
        note.Close();
    }
}

TEST_F(DesignFlagsTest, OnlyTheFirstEntryIsReadAndSaveWritesOne)
{
    QDNoteBody* body = Open("c", true);  // second entry "sGFX"
    QDDesignFlags flags;
    ASSERT_EQ(0u, flags.Load(body));
    EXPECT_EQ(0x0001, flags.ViewFolderFlags);
    // The "s" of the second entry stands for agent flag 0x0200, so a zero here shows that this
    // entry was not read.
    EXPECT_EQ(0, flags.AgentFlags);
    flags.SetAgentFlag(0x0200, 1);
    EXPECT_TRUE(flags.IsModified());
    ASSERT_EQ(0u, flags.Save(body));
    EXPECT_FALSE(flags.IsModified());
    // The two-entry list has been replaced by a single text, and the second entry is gone with it.
    // The "s" in "cs" comes from the flag set above.
    EXPECT_EQ(1, PcItemTextCount(body->GetNoteHandle(), "$Flags"));
    EXPECT_EQ("cs", Stored());
    // The note body sees the new item at once.
    QDDesignFlags again;
    ASSERT_EQ(0u, again.Load(body));
    EXPECT_EQ(0x0200, again.AgentFlags);
}

TEST_F(DesignFlagsTest, MissingItemLeavesFlagsAndEmptyFlagsStillSave)
{
    QDNoteBody* body = Open(nullptr);
    QDDesignFlags flags;
    // Clearing a bit that is already clear still counts as a modification.
    flags.SetFormFlag(0x0004, 0);
    EXPECT_EQ(0, flags.FormFlags);
    EXPECT_TRUE(flags.IsModified());
    // A missing item is a warning, not an error, and Load then leaves the object as it was, its
    // modified mark included.
    EXPECT_EQ(QDWARN_NOT_FOUND, flags.Load(body));
    EXPECT_TRUE(flags.IsModified());
    flags.Init();
    // With no flags set, Save still writes an item, an empty one, instead of leaving "$Flags" out.
    ASSERT_EQ(0u, flags.Save(body));
    EXPECT_TRUE(note.HasItem(QDString("$Flags")));
    EXPECT_EQ("", Stored());
    QDDesignFlags copy;
    // A copy starts out modified even though its source has just been saved, because the copy
    // itself has not been written to any note.
    copy.Copy(flags);
    EXPECT_TRUE(copy.IsModified());
    EXPECT_EQ(QDERR_ASSERTION_FAILED, Thrown([&] { return flags.Save(nullptr); }));
}

TEST_F(DesignFlagsTest, SaveThatCannotRemoveTheOldItemSaysSoAndAddsNone)
{
    QDNoteBody* body = Open("c");
    // This is the note's handle; it hides the fixture member of the same name, which is the
    // database's.
    NOTEHANDLE handle = body->GetNoteHandle();
    BLOCKID item{}, value{};
    // The value's block id is needed to lock the pool it lies in, which is what makes the engine
    // refuse to delete the item.
    ASSERT_EQ(0, PcItemInfo(handle, "$Flags", 6, &item, nullptr, &value, nullptr));
    ASSERT_NE(nullptr, PcMemLock(value.pool));  // a reader of the old value holds it
    QDDesignFlags flags;
    ASSERT_EQ(0u, flags.Load(body));
    flags.SetAgentFlag(0x0200, 1);
    EXPECT_EQ(QDPlatformStatus(ERR_MEM_LOCKED), flags.Save(body));
    PcMemUnlock(value.pool);
    // Walks the items of that name through the engine, so a duplicate appended beside the old item
    // is counted even though Stored would show just one text.
    auto items = [&] {
        int count = 0;
        BLOCKID at{};
        for (STATUS found = PcItemInfo(handle, "$Flags", 6, &at, nullptr, nullptr, nullptr); found == NOERROR;
             found = PcItemInfoNext(handle, at, "$Flags", 6, &at, nullptr, nullptr, nullptr))
            ++count;
        return count;
    };
    EXPECT_EQ(1, items()) << "no second item beside the old one";
    EXPECT_EQ("c", Stored());
    // The refused save kept the changed flags in the object, so repeating the call is enough once
    // the lock is gone.
    ASSERT_EQ(0u, flags.Save(body)) << "once the value is let go";
    EXPECT_EQ(1, items());
    EXPECT_EQ("cs", Stored());
}

/* A note whose "$Flags" is two items with another between them: a save replaces both by one item
 * or, refused, leaves every item of the note (values, flags, order) and the cached bodies as they
 * were, and the flags still modified. */
TEST_F(DesignFlagsTest, SaveReplacesEveryFlagsItemWholeOrNotAtAll)
{
    QDNoteBody* body = Open("c");
    NOTEHANDLE handle = body->GetNoteHandle();
    // An item with other flags between the two "$Flags" makes a change of order visible in the
    // comparisons below.
    ASSERT_EQ(0, PcItemAppend(handle, 0, "Between", 7, TYPE_TEXT, "b", 1));
    ASSERT_EQ(0, PcItemAppend(handle, ITEM_SUMMARY, "$Flags", 6, TYPE_TEXT, "F", 1));
    // The items were appended through the engine, behind the note body's back, so its cached items
    // have to be read again.
    ASSERT_EQ(0u, note.RefreshObjectFromNoteHandle());
    // Describes every item as name/flags/value in stored order, so comparing two results shows a
    // lost, moved or altered item. The null name makes the walk visit all items.
    auto items = [&] {
        std::vector<std::string> all;
        BLOCKID item{}, value{};
        DWORD length = 0;
        for (STATUS found = PcItemInfo(handle, nullptr, 0, &item, nullptr, &value, &length); found == NOERROR;
             found = PcItemInfoNext(handle, item, nullptr, 0, &item, nullptr, &value, &length)) {
            char name[MAXITEMNAME + 1] = {};
            WORD namelength = 0, itemflags = 0;
            EXPECT_EQ(0, PcItemQuery(handle, item, name, MAXITEMNAME, &namelength, &itemflags, nullptr, nullptr, nullptr));
            // The pool is locked only while the bytes are copied. A lock left behind would itself
            // make the next Save fail with ERR_MEM_LOCKED.
            const char* bytes = static_cast<const char*>(PcMemLock(value.pool)) + value.offset;
            all.push_back(std::string(name, namelength) + "/" + std::to_string(itemflags) + "/" +
                          std::string(bytes, length));
            PcMemUnlock(value.pool);
        }
        return all;
    };
    auto count = [&] {
        int n = 0;
        for (const std::string& i : items())
            n += i.rfind("$Flags/", 0) == 0;
        return n;
    };
    // Holds the cached body of the first item, so the test can see whether a save dropped that
    // cache or left it standing.
    QDItem first;
    ASSERT_EQ(0u, body->GetItem(QDString("$Flags"), &first));
    QDDesignFlags flags;
    ASSERT_EQ(0u, flags.Load(body));
    flags.SetAgentFlag(0x0200, 1);

    // The second old value is held by a reader.
    BLOCKID item{}, second{};
    ASSERT_EQ(0, PcItemInfo(handle, "$Flags", 6, &item, nullptr, nullptr, nullptr));
    // The first "$Flags" is the starting point and is overwritten with the next one. Locking the
    // second rather than the first matters: a save that deleted items one by one would already
    // have lost the first when it failed.
    ASSERT_EQ(0, PcItemInfoNext(handle, item, "$Flags", 6, &item, nullptr, &second, nullptr));
    std::vector<std::string> before = items();
    ASSERT_NE(nullptr, PcMemLock(second.pool));
    EXPECT_EQ(QDPlatformStatus(ERR_MEM_LOCKED), flags.Save(body));
    PcMemUnlock(second.pool);
    EXPECT_EQ(before, items());
    EXPECT_TRUE(flags.IsModified());
    EXPECT_FALSE(first.IsDeleted()) << "the cache still stands for the old items";
    EXPECT_EQ(first.GetItemBody(), body->GetItemBody("$Flags", 6));

    // A value the summary cannot take beside the rest of it (the old items not counted).
    ASSERT_EQ(0, PcItemAppend(handle, ITEM_SUMMARY, "Filler", 6, TYPE_TEXT, std::string(60000, 'f').data(), 60000));
    ASSERT_EQ(0u, note.RefreshObjectFromNoteHandle());
    before = items();
    // The new value would be "cs" plus 5000 characters, 5002 in all, beside the 60000 of "Filler",
    // and the summary refuses it. With a single "z" the value is 3 characters and fits.
    flags.ExtraCharacters = QDString(std::string(5000, 'z').c_str());
    EXPECT_EQ(QDPlatformStatus(ERR_NOT_SUMMARY), flags.Save(body));
    EXPECT_EQ(before, items());
    EXPECT_TRUE(flags.IsModified());

    flags.ExtraCharacters = QDString("z");
    ASSERT_EQ(0u, flags.Save(body));
    EXPECT_FALSE(flags.IsModified());
    EXPECT_EQ(1, count());
    EXPECT_EQ("csz", Stored());
    EXPECT_TRUE(first.IsDeleted()) << "the old items' bodies have left the cache";
    QDDesignFlags again;
    ASSERT_EQ(0u, again.Load(body));
    EXPECT_EQ(0x0200, again.AgentFlags);
    // Only the first item's "c" was loaded, so the "F" of the second item, 0x0002, does not
    // survive the save that replaces both.
    EXPECT_EQ(0x0001, again.ViewFolderFlags);
}

/* ---- Forms and subforms ---- */

TEST_F(DesignLookupTest, FormsAreFoundByTheFirstPartOfTheName)
{
    // One title holds three names, parted by "|" or ";" with blanks around them. The subform below
    // shares the name "Memo", so a lookup has to tell the two by their flags.
    NOTEID form = Make(NOTE_CLASS_FORM, "Memo | Note ; Letter", nullptr);
    NOTEID subform = Make(NOTE_CLASS_FORM, "Memo", "U");
    QDDatabaseBody* body = db.GetDatabaseBody();
    // The name asked for is cut at its first separator and trimmed, so "Memo ;more" looks for
    // "Memo", and letter case does not matter.
    for (const char* name : {"Memo|x", "Memo ;more", "Note", " Letter ", "memo"}) {
        SCOPED_TRACE(name);
        QDForm found;
        ASSERT_EQ(0u, body->GetForm(QDString(name), &found));
        EXPECT_EQ(form, found.GetNoteID());
    }
    QDSubform sub;
    ASSERT_EQ(0u, body->GetSubform(QDString("Memo"), &sub));
    EXPECT_EQ(subform, sub.GetNoteID());
    EXPECT_TRUE(db.SubformExists(QDString("Memo")));
    EXPECT_FALSE(db.SubformExists(QDString("Letter")));
    EXPECT_FALSE(db.FormExists(QDString("Nothing")));

    // The handle starts out bound to an existing note, so the zero id after the failed lookup
    // shows that it was reset, not merely left alone.
    QDNote missing(body, form);
    EXPECT_EQ(QDERR_NOT_FOUND, body->GetNoteOfClassForm(QDString("Nothing"), QDNOTETYPEEXT_FORM, &missing));
    EXPECT_EQ(0u, missing.GetNoteID());
    // A name of 64 characters is still looked for and just not found; with 65 the call refuses it
    // before searching.
    EXPECT_EQ(QDERR_NOTE_NAME_TOO_LONG, body->GetNoteOfClassForm(QDString(std::string(65, 'a').c_str()), 1, &missing));
    EXPECT_EQ(QDERR_NOT_FOUND, body->GetNoteOfClassForm(QDString(std::string(64, 'a').c_str()), 1, &missing));
    QDForm none;
    EXPECT_EQ(QDERR_INVALID_PARAMETER, body->GetForm(QDString(""), &none));
    EXPECT_EQ(QDERR_INVALID_PARAMETER, body->GetForm(QDString("Memo"), nullptr));

    QDNoteArray named;
    ASSERT_EQ(0u, body->GetNotesOfClassForm(QDString("Note"), QDNOTETYPEEXT_FORM, &named));
    // The braces make a vector with the one element form; parentheses would make one of that many
    // zeros.
    EXPECT_EQ(std::vector<DWORD>{form}, Ids(named));
    QDNoteArray subs;
    ASSERT_EQ(0u, db.GetSubforms(&subs));
    EXPECT_EQ(std::vector<DWORD>{subform}, Ids(subs));
    EXPECT_EQ(0x20004u, subs.GetNoteType());
}

/* A design note is found by any alias its title holds: in a further entry of a "$TITLE" list, or
 * beyond the first 64 bytes of its one entry, also where the platform's first match by that name
 * is a note of another design type. */
TEST_F(DesignLookupTest, DesignNotesAreFoundByEveryAliasOfTheirTitle)
{
    // The subforms come first: the platform finds them first by the shared names.
    NOTEID betaSub = Make(NOTE_CLASS_FORM, "Beta", "U");
    NOTEID shortSub = Make(NOTE_CLASS_FORM, "Short", "U");
    NOTEID form = MakeListed(NOTE_CLASS_FORM, {"Alpha", "Beta", "Gamma"}, nullptr);
    NOTEID lonely = MakeListed(NOTE_CLASS_FORM, {"Delta", "Epsilon"}, nullptr);
    // 60 letters and the three characters of " | " put "Short" at offset 63, so only its "S" lies
    // within the first 64 bytes. A lookup that saw no more than those would miss the alias.
    const std::string longName(60, 'L');
    NOTEID longForm = Make(NOTE_CLASS_FORM, (longName + " | Short").c_str(), nullptr);
    NOTEID agent = MakeListed(NOTE_CLASS_FILTER, {"Report", "Weekly"}, nullptr);
    NOTEID view = MakeListed(NOTE_CLASS_VIEW, {"By Date", "dated"}, nullptr);
    NOTEID field = MakeListed(NOTE_CLASS_FIELD, {"Subject", "Topic"}, nullptr);
    QDDatabaseBody* body = db.GetDatabaseBody();

    struct Case {
        const char* name;
        NOTEID id;
    } forms[] = {{"Alpha", form}, {"Beta", form}, {"Gamma", form}, {"Epsilon", lonely}, {"Short", longForm}};
    for (const Case& c : forms) {
        SCOPED_TRACE(c.name);
        QDForm found;
        ASSERT_EQ(0u, db.GetFormXYZ(QDString(c.name), &found));
        EXPECT_EQ(c.id, found.GetNoteID());
        EXPECT_TRUE(db.FormExists(QDString(c.name)));
        QDNoteArray named;
        // The list must hold the form alone. For "Beta" and "Short" a subform of the same name
        // exists and has to be left out.
        ASSERT_EQ(0u, body->GetNotesOfClassForm(QDString(c.name), QDNOTETYPEEXT_FORM, &named));
        EXPECT_EQ(std::vector<DWORD>{c.id}, Ids(named));
    }
    // The same two names asked for as subforms must lead to the other notes, so the type decides
    // and not the order of creation.
    for (const Case& c : {Case{"Beta", betaSub}, Case{"Short", shortSub}}) {
        SCOPED_TRACE(c.name);
        QDSubform sub;
        ASSERT_EQ(0u, body->GetSubform(QDString(c.name), &sub));
        EXPECT_EQ(c.id, sub.GetNoteID());
    }

    // An agent asked for in parentheses is looked for by its bare name among every entry.
    for (const char* name : {"Weekly", "(Weekly)", "Report"}) {
        SCOPED_TRACE(name);
        QDAgent found;
        ASSERT_EQ(0u, body->GetAgent(QDString(name), &found));
        EXPECT_EQ(agent, found.GetNoteID());
        EXPECT_TRUE(db.AgentExists(QDString(name)));
    }
    QDViewFolder byAlias;
    ASSERT_EQ(0u, body->GetViewFolder(QDString("dated"), &byAlias));
    EXPECT_EQ(view, byAlias.GetNoteID());
    QDSharedField shared;
    ASSERT_EQ(0u, db.GetSharedField(QDString("Topic"), &shared));
    EXPECT_EQ(field, shared.GetNoteID());
}

TEST_F(DesignLookupTest, WithoutFormsListsBindAnEmptyArray)
{
    QDNoteArray forms;
    // Finding nothing is a warning, and the array is still bound: it can be asked for its count,
    // which is 0, and for the note type it was meant to list.
    EXPECT_EQ(QDWARN_NOT_FOUND, db.GetNotesOfClassForm(QDNOTETYPEEXT_SUBFORM, &forms));
    EXPECT_EQ(0u, forms.GetCount());
    EXPECT_EQ(0x10004u, forms.GetNoteType());
    QDNoteArray fields;
    EXPECT_EQ(QDWARN_NOT_FOUND, db.GetSharedFields(&fields));
    EXPECT_EQ(0x400u, fields.GetNoteType());
    QDNoteArray agents;
    EXPECT_EQ(QDWARN_NOT_FOUND, db.GetAgents(&agents));
    EXPECT_EQ(0x80200u, agents.GetNoteType());
    EXPECT_EQ(QDERR_NULL_POINTER, db.GetForms(nullptr));
}

/* ---- Shared fields, views, folders, defaults ---- */

TEST_F(DesignLookupTest, SharedFieldsAndViewsByName)
{
    NOTEID field = Make(NOTE_CLASS_FIELD, "Subject", nullptr);
    NOTEID view = Make(NOTE_CLASS_VIEW, "All", nullptr);
    // "F" marks this private note as a folder. GetViewFolder has to find it by name just as it
    // finds the shared view.
    NOTEID mine = Make(NOTE_CLASS_PRIVATE | NOTE_CLASS_VIEW, "Mine", "F");
    QDDatabaseBody* body = db.GetDatabaseBody();
    QDSharedField shared;
    ASSERT_EQ(0u, db.GetSharedField(QDString("Subject"), &shared));
    EXPECT_EQ(field, shared.GetNoteID());
    // For shared fields a missing name gives the platform's own status, not the QDERR_NOT_FOUND
    // that the form and agent lookups give.
    EXPECT_EQ((QDRESULT)ERR_DESIGN_NOT_FOUND, db.GetSharedField(QDString("None"), &shared));
    EXPECT_TRUE(db.SharedFieldExists(QDString("Subject")));
    // The function returns only yes or no, so an invalid name has to be thrown; returning FALSE
    // would read as "no such field".
    EXPECT_EQ(QDERR_INVALID_PARAMETER, Thrown([&] { db.SharedFieldExists(QDString("")); }));
    QDViewFolder viewfound;
    ASSERT_EQ(0u, body->GetViewFolder(QDString("All"), &viewfound));
    EXPECT_EQ(view, viewfound.GetNoteID());
    ASSERT_EQ(0u, body->GetViewFolder(QDString("Mine"), &viewfound));
    EXPECT_EQ(mine, viewfound.GetNoteID());
    EXPECT_TRUE(db.ViewFolderExists(QDString("Mine")));
    EXPECT_FALSE(db.ViewFolderExists(QDString("Theirs")));
    EXPECT_EQ(QDERR_NULL_STRING, body->GetViewFolder(QDString(""), &viewfound));
    EXPECT_EQ(QDERR_NULL_POINTER, body->GetViewFolder(QDString("All"), nullptr));
}

TEST_F(DesignLookupTest, DefaultsNeedAFittingHandle)
{
    QDNote note;
    EXPECT_EQ(QDWARN_NOT_FOUND, db.GetDefaultViewFolder(&note));
    // The same handle is used again after the default view has been made, so the earlier "not
    // found" must not be remembered.
    NOTEID view = Make(NOTE_CLASS_VIEW | NOTE_CLASS_DEFAULT, "Default", nullptr);
    ASSERT_EQ(0u, db.GetDefaultViewFolder(&note));
    EXPECT_EQ(view, note.GetNoteID());
    EXPECT_EQ(QDERR_NULL_POINTER, db.GetDefaultForm(nullptr));
}

TEST_F(DesignLookupTest, ViewListsTellViewsFromFoldersByTheEntriesText)
{
    NOTEID plain = Make(NOTE_CLASS_VIEW, "Plain", nullptr);
    // "F" makes the note a folder even beside "G", while "G" alone, as in the next note, keeps it
    // out of all three lists.
    NOTEID both = Make(NOTE_CLASS_VIEW, "Both", "FG");
    Make(NOTE_CLASS_VIEW, "Hidden", "G");
    // A text list whose later entry holds "F" and "G": only the first entry counts.
    NOTEID listed = Make(NOTE_CLASS_VIEW, "Listed", "c", true);
    NOTEID folder = Make(NOTE_CLASS_PRIVATE | NOTE_CLASS_VIEW, "Private", "F3");
    // This note shares the private class bit and the "F" with the folder above but is a form, so
    // none of the lists may pick it up.
    Make(NOTE_CLASS_PRIVATE | NOTE_CLASS_FORM, "Other", "F");
    struct Case {
        QDRESULT (QDDatabase::*list)(QDNoteArray*);
        std::vector<DWORD> ids;
    } cases[] = {
        {&QDDatabase::GetViews, {plain, listed}},
        {&QDDatabase::GetFolders, {both, folder}},
        {&QDDatabase::GetViewFolders, {plain, both, listed, folder}},
    };
    for (const Case& c : cases) {
        QDNoteArray array;
        ASSERT_EQ(0u, (db.*c.list)(&array));
        std::vector<DWORD> want = c.ids;
        // The arrays come in ascending note id order, so the wanted ids are sorted before
        // comparing.
        std::sort(want.begin(), want.end());
        EXPECT_EQ(want, Ids(array));
        EXPECT_EQ(0xE0008u, array.GetNoteType());
    }
}

TEST_F(DesignLookupTest, ListsOnAClosedDatabase)
{
    QDNoteArray array;
    db.Close();
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, db.GetViewFolders(&array));
    // The null output pointer is deliberate: a closed database is reported before the arguments
    // are looked at, so the result is not QDERR_NULL_POINTER.
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, db.GetDatabaseBody()->GetAgent(QDString("a"), nullptr));
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, Thrown([&] { db.AgentExists(QDString("a")); }));
    EXPECT_EQ(QDERR_DATABASE_NOT_OPEN, db.GetDatabaseBody()->GetNoteOfClassForm(QDString("a"), 1, nullptr));
}

/* ---- Agents ---- */

TEST_F(DesignLookupTest, AgentsByNameAliasAndParentheses)
{
    NOTEID hidden = Make(NOTE_CLASS_FILTER, "(Cleanup)", nullptr);
    NOTEID aliased = Make(NOTE_CLASS_FILTER, "Archive | Old", nullptr);
    // The parentheses enclose just the first name here. "Broom" finds the agent but "Sweep" does
    // not, whereas "(Cleanup)", enclosed as a whole, is found with and without them.
    NOTEID both = Make(NOTE_CLASS_FILTER, "(Sweep)|Broom", nullptr);
    // The "s" flag takes this agent out of both the lookup by name and the list of agents,
    // although its class fits.
    Make(NOTE_CLASS_FILTER, "Macro", "s");
    // The list header of a text list never reads as flags: this agent has no type-changing flag.
    NOTEID listed = Make(NOTE_CLASS_FILTER, "Listed", "B", true);
    NOTEID personal = Make(NOTE_CLASS_PRIVATE | NOTE_CLASS_FILTER, "Mine", nullptr);
    // Shares the private class bit with the agent above but is a view, so asking for an agent
    // "Theirs" must fail.
    Make(NOTE_CLASS_PRIVATE | NOTE_CLASS_VIEW, "Theirs", nullptr);
    QDDatabaseBody* body = db.GetDatabaseBody();
    struct Case {
        const char* name;
        NOTEID id;  // 0: not found
    } cases[] = {
        {"Cleanup", hidden}, {"(Cleanup)", hidden}, {"Old", aliased}, {"Archive", aliased},
        {"Broom", both},     {"Sweep", 0},          {"Macro", 0},     {"Listed", listed},
        {"Mine", personal},  {"Theirs", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDAgent agent;
        QDRESULT status = body->GetAgent(QDString(c.name), &agent);
        // An id of 0 in the table turns all three checks around: the status is "not found", the
        // handle stays without a note, and AgentExists says no.
        EXPECT_EQ(c.id ? 0u : QDERR_NOT_FOUND, status);
        EXPECT_EQ(c.id, agent.GetNoteID());
        EXPECT_EQ(c.id != 0, db.AgentExists(QDString(c.name)));
    }
    QDNoteArray agents;
    ASSERT_EQ(0u, db.GetAgents(&agents));
    std::vector<DWORD> want{hidden, aliased, both, listed, personal};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(want, Ids(agents));

    QDAgent agent;
    // Without its parentheses "()" is an empty name, which GetAgent refuses. AgentExists answers
    // FALSE for it but throws for a name that is empty from the start.
    EXPECT_EQ(QDERR_NULL_STRING, body->GetAgent(QDString("()"), &agent));
    EXPECT_FALSE(db.AgentExists(QDString("()")));
    EXPECT_EQ(QDERR_NULL_STRING, Thrown([&] { db.AgentExists(QDString("")); }));
    EXPECT_EQ(QDERR_NULL_POINTER, body->GetAgent(QDString("Mine"), nullptr));
}

}  // namespace
}  // namespace qdtest
