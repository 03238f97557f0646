/*
 * The executor of simple actions on real documents of a real database: every kind of action, mail
 * delivered by the router to a person's mail database, agents running agents (a loop and a chain
 * too deep refused), damaged lists refused whole, and a list that fails part way leaving the
 * document, its folders, its read mark and the mail as they were.
 */
#include <gtest/gtest.h>

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "action_lists.h"
#include "actions.h"
#include "agent.h"
#include "formula_value.h"
#include "item.h"
#include "mail_support.h"
#include "note.h"
#include "storage_fixture.h"

using namespace qdtest;
using ipellum::ActionOutcome;
using ipellum::ActionRun;
using ipellum::PerformSimpleActions;

namespace {

// Full names, as the UserName setting and the From item hold them. AddPerson also gets the short
// form, such as "Bob Baker/Example", and that is what the mail tests address, so a delivery passes
// through the address book.
const char* const Alice = "CN=Alice Able/O=Example";  // the user the actions run as
const char* const Bob = "CN=Bob Baker/O=Example";
const char* const Carol = "CN=Carol Cole/O=Example";

// Snapshot of one item, taken before and after a list runs, so that "left as it was" can be tested
// byte for byte.
struct Item {
    WORD flags;
    std::string name, value;
    // Compares flags, name and value bytes. Two vectors of items are equal only when the order
    // agrees too, so an item that merely moved makes snapshots differ.
    bool operator==(const Item&) const = default;
};

/* Every item of an open note, in order, as the engine holds them. */
std::vector<Item> ItemsOf(NOTEHANDLE note)
{
    std::vector<Item> items;
    // EXPECT is used here and in the other helpers that return a value, because the ASSERT macros
    // return from the function without one and compile only in void functions.
    EXPECT_EQ(ipellum::WithNote(note, [&](ipellum::Note& n) -> STATUS {
        for (const ipellum::ItemPtr& item : n.items) {
            // The bytes are copied by length while the value is locked. They may hold zeros, and
            // the pointer is not used after the unlock.
            const unsigned char* value = ipellum::LockValue(*item);
            items.push_back({item->flags, item->name, std::string((const char*)value, item->valueLength)});
            ipellum::UnlockValue(*item);
        }
        return NOERROR;
    }), NOERROR);
    return items;
}

// The length 10 covers eight escaped bytes and two letters. Without it the string would end at the
// first zero byte, after three bytes.
std::string Composite() { return std::string("\x85\xFF\x0A\x00\x01\x00\x00\x0A" "Hi", 10); }

// A number in stored form: a two-byte type word, then the eight bytes of the number. Values in a
// fields-by-form action need the type word, while NewDoc skips it for PcItemAppend.
std::string NumberValue(double number)
{
    return ipellum::formula::ValueToStored(ipellum::formula::Value::Number(number));
}

// Gives each test an address book of three people, an empty mail.box and an open database with one
// saved document. Tests build a list with ActionList, run it through Perform on an open note, then
// look at the note, the folders, the unread table or the mail databases. The log and the record of
// agents run gather over all runs of one test unless the test clears them.
class ActionsTest : public StorageTest {
protected:
    void SetUp() override
    {
        // Written before the base set-up runs, so the user name is already in the settings when
        // that set-up starts.
        dir.writeSettings({{"UserName", Alice}});
        StorageTest::SetUp();
        // Links each name to a mail database. The paths are the ones the tests later hand to
        // ReadMail to see what arrived.
        DBHANDLE book = Create("names.vdx");
        AddPerson(book, Alice, "Alice Able/Example", "mail/alice.vdx");
        AddPerson(book, Bob, "Bob Baker/Example", "mail/bob.vdx");
        AddPerson(book, Carol, "Carol Cole/Example", "mail/carol.vdx");
        PcDbClose(book);
        PcDbClose(Create("mail.box"));
        db = Create("app.vdx");
        // Comes last because NewDoc creates its note in db, which must be open by then.
        doc = NewDoc();
    }
    void TearDown() override
    {
        // Notes are closed before their database, and the database before the base fixture is torn
        // down. A test that opens a note without adding it to this list closes it itself.
        for (NOTEHANDLE note : open)
            PcNoteClose(note);
        PcDbClose(db);
        StorageTest::TearDown();
    }

    /* A saved document of form "Order", left open: texts, a number and a rich-text body. */
    NOTEHANDLE NewDoc(const std::map<std::string, std::vector<std::string>>& texts = {})
    {
        NOTEHANDLE note = NULLHANDLE;
        EXPECT_EQ(NOERROR, PcNoteCreate(db, &note));
        // Defaults that texts may override by name: {"Status", {"urgent"}} replaces "open", and a
        // name not listed here adds a field.
        std::map<std::string, std::vector<std::string>> all = {
            {"Form", {"Order"}}, {"Subject", {"Order 7"}}, {"Status", {"open"}}, {"Tags", {"a", "b"}}};
        for (const auto& [name, entries] : texts)
            all[name] = entries;
        for (const auto& [name, entries] : all) {
            // An empty list leaves that text out. It does not touch the rich-text Body, which is
            // appended below in any case.
            if (!entries.empty()) {
                EXPECT_EQ(NOERROR, PutList(note, name.c_str(), entries));
            }
        }
        std::string count = NumberValue(2);
        // Skips the two bytes of the type word, since the type is passed as an argument, and hands
        // over the eight bytes of the number.
        EXPECT_EQ(NOERROR, PcItemAppend(note, ITEM_SUMMARY, "Count", 5, TYPE_NUMBER, count.data() + 2, 8));
        std::string body = Composite();
        EXPECT_EQ(NOERROR, PcItemAppend(note, 0, "Body", 4, TYPE_COMPOSITE, body.data(), (DWORD)body.size()));
        // Saving matters: folder actions refuse a document that was not saved, and the read mark
        // and deletion tests look documents up by their id.
        EXPECT_EQ(NOERROR, PcNoteUpdate(note, 0));
        open.push_back(note);
        return note;
    }
    NOTEID IdOf(NOTEHANDLE note)
    {
        NOTEID id = 0;
        EXPECT_EQ(NOERROR, PcNoteInfoGet(note, NOTE_ID, &id));
        return id;
    }

    // Builds a fresh run for the outermost list, with no agent on its path. The agent callback
    // stands in for the agent runner and works on the fixture's own agents, log and record of
    // runs.
    ActionRun Run()
    {
        ActionRun run;
        run.db = db;
        run.log = &log;
        run.runAgent = [this](const std::string& name, NOTEHANDLE note, const ActionRun& outer) -> STATUS {
            // What the agent runner does for an agent of simple actions: its list, one level deeper.
            // Agents are found by name without regard to case, as design notes are.
            auto agent = agents.begin();
            // A linear search, because the map's own lookup minds case: "tag" has to find the
            // agent stored as "Tag".
            while (agent != agents.end() && strcasecmp(agent->first.c_str(), name.c_str()) != 0)
                ++agent;
            if (agent == agents.end())
                return ERR_ACTION_AGENT_NOT_FOUND;
            // The copy keeps the database, the log and this callback, which is what lets an agent
            // run a further agent. Only the depth and the path differ: Ping run from the outermost
            // list gets depth 1 and its own id as path, and Pong run from Ping gets depth 2 and
            // both ids.
            ActionRun inner = outer;
            inner.depth = outer.depth + 1;
            inner.path.push_back(agent->second.id);
            // Recorded before the agent's list runs, so the record shows every agent that was
            // started, even one whose list then fails.
            seen.push_back({name, inner.depth, inner.path});
            // What the inner list changed or deleted is dropped here. The caller gets back only a
            // status, yet the tests expect the outer outcome to tell of a deletion made by an
            // agent.
            ActionOutcome ignored;
            return PerformSimpleActions(inner, note, agent->second.list.data(), agent->second.list.size(), &ignored);
        };
        return run;
    }
    // Runs the list on the fixture's document unless another note is given. Callers that don't
    // look at the outcome may leave it out.
    STATUS Perform(const ActionList& list, NOTEHANDLE on = NULLHANDLE, ActionOutcome* outcome = nullptr)
    {
        ActionOutcome ignored;
        return PerformSimpleActions(Run(), on ? on : doc, list.data(), list.size(), outcome ? outcome : &ignored);
    }

    NOTEID NewFolder(const char* name)
    {
        NOTEID id = 0;
        EXPECT_EQ(NOERROR, PcFolderCreate(db, 0, 0, NULLHANDLE, name, (WORD)std::strlen(name), DESIGN_SHARED, 0, &id));
        return id;
    }
    // Asks the engine anew on each call, so the answer reflects the folder at that moment. The
    // table handed back is destroyed here.
    bool Holds(NOTEID folder, NOTEID id)
    {
        IDTABLEHANDLE members = NULLHANDLE;
        EXPECT_EQ(NOERROR, PcFolderDocs(db, folder, &members));
        bool holds = PcIdTableContains(members, id);
        PcIdTableDestroy(members);
        return holds;
    }
    // Puts a document into a folder directly, without an action, to prepare a test. A failed
    // ASSERT in here ends this helper but not the test that called it.
    void Put(NOTEID folder, NOTEID id)
    {
        IDTABLEHANDLE one = NULLHANDLE;
        ASSERT_EQ(NOERROR, PcIdTableCreate(sizeof(NOTEID), &one));
        ASSERT_EQ(NOERROR, PcIdTableInsert(one, id, nullptr));
        ASSERT_EQ(NOERROR, PcFolderAddDocs(db, 0, folder, one, 0));
        PcIdTableDestroy(one);
    }
    // Reads the unread table of Alice, the user the actions run as, since a read mark belongs to a
    // user and not to the document.
    bool Unread(NOTEID id)
    {
        IDTABLEHANDLE table = NULLHANDLE;
        EXPECT_EQ(NOERROR, PcUnreadTableGet(db, Alice, (WORD)std::strlen(Alice), TRUE, &table));
        bool unread = PcIdTableContains(table, id);
        PcIdTableDestroy(table);
        return unread;
    }

    // The id is that of a real design note, while the list is held in the fixture and not in the
    // note.
    struct Agent {
        NOTEID id = 0;
        ActionList list;
    };
    // Saves a design note that carries the agent's title and keeps its list in the agents map,
    // where the callback of Run finds it. The saved note supplies the id that goes on the path for
    // loop checks.
    void AddAgent(const std::string& name, const ActionList& list)
    {
        NOTEHANDLE note = NULLHANDLE;
        ASSERT_EQ(NOERROR, PcNoteCreate(db, &note));
        WORD cls = NOTE_CLASS_FILTER;
        ASSERT_EQ(NOERROR, PcNoteInfoSet(note, NOTE_CLASS, &cls));
        ASSERT_EQ(NOERROR, PcItemSetText(note, "$TITLE", name.c_str(), (WORD)name.size()));
        ASSERT_EQ(NOERROR, PcNoteUpdate(note, 0));
        // The id is read after the save and while the note is still open. Adding a name a second
        // time replaces its entry in the map.
        agents[name] = Agent{IdOf(note), list};
        PcNoteClose(note);
    }
    // One agent run, in the order of starting. The name is spelled as the action gave it, which
    // may differ in case from the agent's title.
    struct Seen {
        std::string name;
        int depth;
        std::vector<NOTEID> path;
    };

    DBHANDLE db = NULLHANDLE;
    NOTEHANDLE doc = NULLHANDLE;
    std::vector<NOTEHANDLE> open;
    std::vector<std::string> log;
    std::map<std::string, Agent> agents;
    std::vector<Seen> seen;
};

// Looks for a part of a line, so tests depend on the telling words of a message and not on its
// whole text.
bool LogHas(const std::vector<std::string>& log, const std::string& part)
{
    for (const std::string& line : log)
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

// Each case runs on a new document, so the starting values are known: Status "open", Tags "a" and
// "b", Count 2 and a rich-text Body. A refused case is checked against a snapshot of all items,
// and its expected value is not looked at.
TEST_F(ActionsTest, ModifyFieldSetsOrAppendsByItsFlagsAndRefusesWhatTheFieldCannotTake)
{
    struct Case {
        const char* what;
        const char* field;
        const char* value;
        DWORD flags;
        STATUS status;
        std::string expected;  // the field's stored value afterwards ("" = as it was)
    } cases[] = {
        {"replace", "Status", "closed", SIMPLE_MODIFY_REPLACE, NOERROR, TextValueOf({"closed"})},
        {"no flag replaces", "Status", "held", 0, NOERROR, TextValueOf({"held"})},
        {"replace wins over append", "Status", "x", SIMPLE_MODIFY_REPLACE | SIMPLE_MODIFY_APPEND, NOERROR,
         TextValueOf({"x"})},
        {"append to a text", "Status", "late", SIMPLE_MODIFY_APPEND, NOERROR, TextValueOf({"open", "late"})},
        {"append to a list", "Tags", "c", SIMPLE_MODIFY_APPEND, NOERROR, TextValueOf({"a", "b", "c"})},
        {"append makes a missing field", "Note", "first", SIMPLE_MODIFY_APPEND, NOERROR, TextValueOf({"first"})},
        {"a new field", "Note", "n", SIMPLE_MODIFY_REPLACE, NOERROR, TextValueOf({"n"})},
        {"append a number to a number", "Count", "3", SIMPLE_MODIFY_APPEND, NOERROR,
         ipellum::formula::ValueToStored(ipellum::formula::Value::NumberList({2, 3}))},
        {"a word appended to a number", "Count", "three", SIMPLE_MODIFY_APPEND, ERR_ACTION_FIELD, ""},
        {"appended to rich text", "Body", "more", SIMPLE_MODIFY_APPEND, ERR_ACTION_FIELD, ""},
        {"no field name", "", "v", SIMPLE_MODIFY_REPLACE, ERR_ACTION_FIELD, ""},
    };
    for (const Case& c : cases) {
        NOTEHANDLE note = NewDoc();
        const std::vector<Item> before = ItemsOf(note);
        ActionOutcome outcome;
        EXPECT_EQ(c.status, Perform(ActionList().ModifyField(c.field, c.value, c.flags), note, &outcome)) << c.what;
        if (c.status) {
            EXPECT_EQ(before, ItemsOf(note)) << c.what;
            EXPECT_FALSE(outcome.changed) << c.what;
            continue;
        }
        EXPECT_TRUE(outcome.changed) << c.what;
        std::string value;
        // The stored value includes the type word, so the comparison covers the type as well.
        // Appending "3" to Count must give the number list 2, 3 and not a text.
        ASSERT_TRUE(ipellum::GetValue(note, c.field, &value)) << c.what;
        EXPECT_EQ(c.expected, value) << c.what;
    }
}

// A list may be handed over as ActionList builds it or as an item stores it, with a type word in
// front. Both must run alike.
TEST_F(ActionsTest, ListsReadWithTheTypeWordOfTheirItemValue)
{
    ActionList list = ActionList().ModifyField("Status", "typed", SIMPLE_MODIFY_REPLACE);
    // A variable, because the two bytes are copied from its address.
    const WORD type = TYPE_ACTION;
    list.bytes.insert(0, std::string((const char*)&type, 2));
    ASSERT_EQ(NOERROR, Perform(list));
    char text[64];
    PcItemGetText(doc, "Status", text, sizeof text);
    EXPECT_STREQ("typed", text);
}

TEST_F(ActionsTest, FieldsByFormChangeDocumentsOfTheirFormOnly)
{
    // The field is put on the open note and not saved. The actions must see it, as they work on
    // the note in memory.
    ASSERT_EQ(NOERROR, PutList(doc, "Obsolete", {"old"}));
    // The form is written "order" while the document has "Order", so the match must not mind case.
    // The value to remove is an empty text with its type word, because a value without one makes
    // the list damaged. The last entry shows that the "none" operator sets the field too: Count
    // goes from 2 to 5.
    ActionList list = ActionList().FieldsInForm(
        "order", {{SIMPLE_VALUE_REPLACE, "Status", TextValueOf({"shipped"})},
                  {SIMPLE_VALUE_APPEND, "Tags", TextValueOf({"c", "d"})},
                  {SIMPLE_VALUE_REMOVE, "Obsolete", TextValueOf({""})},
                  {SIMPLE_VALUE_NONE, "Count", NumberValue(5)}});
    ActionOutcome outcome;
    ASSERT_EQ(NOERROR, Perform(list, doc, &outcome));
    EXPECT_TRUE(outcome.changed);
    EXPECT_EQ(std::vector<std::string>{"shipped"}, GetList(doc, "Status"));
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "d"}), GetList(doc, "Tags"));
    EXPECT_NE(NOERROR, PcItemInfo(doc, "Obsolete", 8, nullptr, nullptr, nullptr, nullptr));
    std::string count;
    ASSERT_TRUE(ipellum::GetValue(doc, "Count", &count));
    EXPECT_EQ(NumberValue(5), count);

    NOTEHANDLE memo = NewDoc({{"Form", {"Memo"}}});
    const std::vector<Item> before = ItemsOf(memo);
    // The same outcome is passed again with its changed flag still true from the run before, so
    // the check below also proves that a run resets it.
    ASSERT_EQ(NOERROR, Perform(list, memo, &outcome));
    EXPECT_EQ(before, ItemsOf(memo)) << "a document of another form was changed";
    EXPECT_FALSE(outcome.changed);

    // A search test is no action: refused, and the values before it are put back.
    ActionList searching = ActionList().FieldsInForm(
        "Order", {{SIMPLE_VALUE_REPLACE, "Status", TextValueOf({"x"})}, {7, "Subject", TextValueOf({"y"})}});
    // Status is replaced first and operator 7 is met second, so an equal snapshot afterwards means
    // that the replacement was undone.
    NOTEHANDLE other = NewDoc();
    const std::vector<Item> untouched = ItemsOf(other);
    EXPECT_EQ(ERR_ACTION_OPERATOR, Perform(searching, other));
    EXPECT_EQ(untouched, ItemsOf(other));
}

TEST_F(ActionsTest, FolderActionsMoveCopyAndRemoveTheDocument)
{
    const NOTEID in = NewFolder("In"), done = NewFolder("Done"), other = NewFolder("Other"), id = IdOf(doc);
    // The document goes into two folders, so a move that took it out of just one of them would be
    // caught.
    Put(in, id);
    Put(other, id);

    ASSERT_EQ(NOERROR, Perform(ActionList().Folder(SIG_SIMPLE_MOVE_TO_FOLDER, "Done")));
    EXPECT_TRUE(Holds(done, id));
    EXPECT_FALSE(Holds(in, id)) << "a move leaves the document where it was";
    EXPECT_FALSE(Holds(other, id)) << "a move leaves the document where it was";

    // Written "in" for the folder "In": folder names are matched without regard to case. After the
    // copy the document is in both folders.
    ASSERT_EQ(NOERROR, Perform(ActionList().Folder(SIG_SIMPLE_COPY_TO_FOLDER, "in")));
    EXPECT_TRUE(Holds(in, id));
    EXPECT_TRUE(Holds(done, id));

    ASSERT_EQ(NOERROR, Perform(ActionList().Folder(SIG_SIMPLE_REMOVE_FROM_FOLDER, "Done")));
    EXPECT_FALSE(Holds(done, id));
    EXPECT_TRUE(Holds(in, id));

    // Two actions that make one missing folder make it once.
    ASSERT_EQ(NOERROR, Perform(ActionList()
                                   .Folder(SIG_SIMPLE_COPY_TO_FOLDER, "Fresh", SIMPLE_FOLDER_CREATE)
                                   .Folder(SIG_SIMPLE_COPY_TO_FOLDER, "Fresh", SIMPLE_FOLDER_CREATE)));
    NOTEID fresh = 0;
    ASSERT_EQ(NOERROR, PcDesignFind(db, "Fresh", NOTE_CLASS_VIEW, &fresh));
    EXPECT_TRUE(Holds(fresh, id));
    std::vector<NOTEID> views;
    // Folders are design notes of the view class. In, Done, Other and Fresh make four, and a
    // second Fresh would make five.
    ASSERT_EQ(NOERROR, PcDbSearch(db, NULLHANDLE, nullptr, 0, NOTE_CLASS_VIEW, nullptr, CollectNote, &views, nullptr));
    EXPECT_EQ(4u, views.size()) << "the missing folder was made twice";
    EXPECT_TRUE(LogHas(log, "Copied to folder \"Fresh\""));

    EXPECT_EQ(ERR_ACTION_FOLDER_NOT_FOUND, Perform(ActionList().Folder(SIG_SIMPLE_COPY_TO_FOLDER, "Nowhere")));
    // The create flag does not help a removal: a missing folder stays an error and is not made
    // just to take something out of it.
    EXPECT_EQ(ERR_ACTION_FOLDER_NOT_FOUND,
              Perform(ActionList().Folder(SIG_SIMPLE_REMOVE_FROM_FOLDER, "Nowhere", SIMPLE_FOLDER_CREATE)));
    NOTEHANDLE unsaved = NULLHANDLE;
    ASSERT_EQ(NOERROR, PcNoteCreate(db, &unsaved));
    // Handed to the fixture before the check, so the note is closed at the end whatever the
    // result.
    open.push_back(unsaved);
    EXPECT_EQ(ERR_ACTION_NOT_SAVED, Perform(ActionList().Folder(SIG_SIMPLE_COPY_TO_FOLDER, "In"), unsaved));
}

TEST_F(ActionsTest, ReadMarksChangeTheUsersUnreadTable)
{
    const NOTEID id = IdOf(doc);
    // A new document starts unread. Without this the check after marking it read would prove
    // nothing.
    ASSERT_TRUE(Unread(id));
    ActionOutcome outcome;
    ASSERT_EQ(NOERROR, Perform(ActionList().Generic(SIG_SIMPLE_MARK_READ), doc, &outcome));
    EXPECT_FALSE(Unread(id));
    EXPECT_FALSE(outcome.changed) << "a read mark is no change of the document";
    ASSERT_EQ(NOERROR, Perform(ActionList().Generic(SIG_SIMPLE_MARK_UNREAD)));
    EXPECT_TRUE(Unread(id));
}

TEST_F(ActionsTest, DeleteDeletesTheDocumentWhenTheListIsDone)
{
    ActionOutcome outcome;
    // The delete stands first, yet the action after it still runs without error, because the
    // document is deleted at the end of the list. The outcome then tells of the deletion and not
    // of the changed field.
    ASSERT_EQ(NOERROR, Perform(ActionList().Generic(SIG_SIMPLE_DELETE).ModifyField("Status", "gone", 0), doc, &outcome));
    EXPECT_TRUE(outcome.deleted);
    EXPECT_FALSE(outcome.changed);
    EXPECT_EQ(ERR_NOTE_DELETED, PcNoteLookupById(db, IdOf(doc), nullptr, nullptr, nullptr));
}

// Follows one mail from the action through mail.box to the mail databases, then looks at its
// sender, its link, the saved copy and a mail that includes the document.
TEST_F(ActionsTest, SendMailIsDeliveredByTheRouterToTheRecipientsMailDatabase)
{
    // Bob is the recipient, there is no copy, and Carol gets a blind copy. The subject is a
    // compiled formula, marked by true, and is evaluated on the document: "About " and "Order 7"
    // give "About Order 7".
    ActionList list = ActionList().SendMail(SIMPLE_MAIL_SAVE | SIMPLE_MAIL_DOCLINK, {"Bob Baker/Example"}, None(),
                                            {"Carol Cole/Example"}, {Compiled("\"About \" + Subject"), true},
                                            {"Please look"});
    ActionOutcome outcome;
    ASSERT_EQ(NOERROR, Perform(list, doc, &outcome));
    EXPECT_FALSE(outcome.changed);

    std::vector<MailDoc> bob = ReadMail("mail/bob.vdx");
    ASSERT_EQ(1u, bob.size());
    EXPECT_EQ("About Order 7", bob[0].subject);
    EXPECT_EQ("Please look", bob[0].body);
    EXPECT_EQ("Memo", bob[0].form);
    EXPECT_TRUE(bob[0].blindCopyTo.empty()) << "the blind copy shows";
    ASSERT_EQ(1u, ReadMail("mail/carol.vdx").size());
    // Delivered mail has left the router's box, so nothing is waiting or was left behind
    // undelivered.
    EXPECT_TRUE(ReadMail("mail.box").empty());

    DBHANDLE box = Open("mail/bob.vdx");
    NOTEHANDLE got = NULLHANDLE;
    ASSERT_EQ(NOERROR, PcNoteOpen(box, bob[0].id, 0, &got));
    EXPECT_EQ(std::vector<std::string>{Alice}, GetList(got, "From"));
    std::string link;
    ASSERT_TRUE(ipellum::GetValue(got, "DocLink", &link));
    ORIGINATORID oid{};
    ASSERT_EQ(NOERROR, PcNoteInfoGet(doc, NOTE_OID, &oid));
    // Type word, a two-byte count and one link of 40 bytes make 44.
    ASSERT_EQ(2u + 2u + 40u, link.size());
    // The offset 2 + 2 + 8 + 16 is 28, which leaves exactly the last 16 of the 44 bytes. They must
    // equal the first 16 bytes of the document's originator id.
    EXPECT_EQ(0, std::memcmp(link.data() + 2 + 2 + 8 + 16, &oid, 16)) << "the link names another document";
    PcNoteClose(got);
    PcDbClose(box);

    // The copy the action saves stays in the database beside the document.
    std::vector<MailDoc> here = ReadMail("app.vdx");
    // The first entry is the fixture's document and the second is the saved mail.
    ASSERT_EQ(2u, here.size());
    EXPECT_EQ("About Order 7", here[1].subject);

    // With the document: its items travel, and the text comes before its own.
    NOTEHANDLE textual = NewDoc({{"Body", {}}, {"Status", {"urgent"}}});
    // NewDoc adds the rich-text Body even when texts gives an empty list for it, so it is deleted
    // here and a plain text takes its place.
    ASSERT_EQ(NOERROR, PcItemDelete(textual, "Body", 4));
    ASSERT_EQ(NOERROR, PcItemSetText(textual, "Body", "The order text", 0xFFFF));
    ASSERT_EQ(NOERROR, Perform(ActionList().SendMail(SIMPLE_MAIL_INCLUDE, {"Bob Baker/Example"}, None(), None(),
                                                     {"With it"}, {"See below"}),
                               textual));
    bob = ReadMail("mail/bob.vdx");
    ASSERT_EQ(2u, bob.size());
    EXPECT_EQ("See below\n\nThe order text", bob[1].body);
    // A mail that includes the document keeps the document's form, where the mail above, which
    // only links to it, had the form "Memo".
    EXPECT_EQ("Order", bob[1].form);

    // The recipient text holds nothing but separators, so it yields no names, and that is an error
    // rather than a mail to nobody.
    EXPECT_EQ(ERR_ACTION_NO_RECIPIENTS,
              Perform(ActionList().SendMail(0, {" , ;"}, None(), None(), {"Nobody"}, {"text"})));
}

// A reply goes by the From item of the document. Bob is the sender, Alice the user and Carol a
// copy recipient, so the three mail databases show who was answered.
TEST_F(ActionsTest, RepliesGoToTheSenderOnceAndNeverToMailAnAgentSent)
{
    NOTEHANDLE question =
        NewDoc({{"Form", {"Memo"}}, {"Subject", {"Question"}}, {"From", {Bob}}, {"SendTo", {Alice}}, {"CopyTo", {Carol}}});
    ActionList reply = ActionList().Reply(SIMPLE_REPLY_ONCE | SIMPLE_REPLY_NOT_TO_AGENTS, "Thanks");
    ActionOutcome outcome;
    ASSERT_EQ(NOERROR, Perform(reply, question, &outcome));
    EXPECT_TRUE(outcome.changed) << "the mark of the reply is not on the document";
    // Saves the mark that the first reply left on the document. The second run finds it, sends
    // nothing and still succeeds.
    ASSERT_EQ(NOERROR, PcNoteUpdate(question, 0));
    ASSERT_EQ(NOERROR, Perform(reply, question));
    std::vector<MailDoc> bob = ReadMail("mail/bob.vdx");
    ASSERT_EQ(1u, bob.size()) << "a reply once went twice";
    EXPECT_EQ("Re: Question", bob[0].subject);
    EXPECT_EQ("Thanks", bob[0].body);
    EXPECT_TRUE(ReadMail("mail/carol.vdx").empty());

    // To all: the sender and the others, never the user who replies.
    ASSERT_EQ(NOERROR, Perform(ActionList().Reply(SIMPLE_REPLY_ALL, "To all"), question));
    // This reply does not ask for once only, so the mark does not hold it back. Bob now has two
    // replies and Carol her first, while Alice gets none although SendTo names her.
    EXPECT_EQ(2u, ReadMail("mail/bob.vdx").size());
    EXPECT_EQ(1u, ReadMail("mail/carol.vdx").size());
    EXPECT_TRUE(ReadMail("mail/alice.vdx").empty());

    // Bob's copy of a reply was sent by an agent: a reply to it would start a conversation of agents.
    DBHANDLE box = Open("mail/bob.vdx");
    NOTEHANDLE received = NULLHANDLE;
    ASSERT_EQ(NOERROR, PcNoteOpen(box, bob[0].id, 0, &received));
    // Makes Alice the sender to be answered, so a reply sent by mistake would land in her mail
    // database, the one checked below.
    ASSERT_EQ(NOERROR, PutList(received, "From", {Alice}));
    // Passing over a mail that an agent sent is no error: the run succeeds and sends nothing.
    ASSERT_EQ(NOERROR, Perform(ActionList().Reply(SIMPLE_REPLY_NOT_TO_AGENTS, "Again"), received));
    PcNoteClose(received);
    PcDbClose(box);
    EXPECT_TRUE(ReadMail("mail/alice.vdx").empty());

    // No From item means nobody to reply to, which is refused, unlike the replies that are held
    // back on purpose.
    NOTEHANDLE anonymous = NewDoc({{"Subject", {"No sender"}}});
    EXPECT_EQ(ERR_ACTION_NO_RECIPIENTS, Perform(ActionList().Reply(0, "?"), anonymous));
}

TEST_F(ActionsTest, NewslettersAndSentDocumentsReachTheirReaders)
{
    ASSERT_EQ(NOERROR, Perform(ActionList().Newsletter(SIMPLE_NEWSLETTER_SUMMARY, 0, "", {"Bob Baker/Example"},
                                                       {"This week"}, {"New orders:"})));
    std::vector<MailDoc> bob = ReadMail("mail/bob.vdx");
    ASSERT_EQ(1u, bob.size());
    EXPECT_EQ("This week", bob[0].subject);
    // The text of the newsletter comes first, then the subject of the document on a line of its
    // own.
    EXPECT_EQ("New orders:\nOrder 7", bob[0].body);
    EXPECT_EQ(ERR_ACTION_GATHER, Perform(ActionList().Newsletter(SIMPLE_NEWSLETTER_GATHER, 3, "",
                                                                 {"Bob Baker/Example"}, {"s"}, {"b"})));
    EXPECT_EQ(ERR_ACTION_VIEW_NOT_FOUND,
              Perform(ActionList().Newsletter(0, 0, "No view", {"Bob Baker/Example"}, {"s"}, {"b"})));

    NOTEHANDLE addressed = NewDoc({{"SendTo", {"Carol Cole/Example"}}, {"Subject", {"For Carol"}}});
    // The recipients come from the document's own SendTo, and the mail arrives with the document's
    // own form, "Order".
    ASSERT_EQ(NOERROR, Perform(ActionList().Generic(SIG_SIMPLE_SEND_DOCUMENT), addressed));
    std::vector<MailDoc> carol = ReadMail("mail/carol.vdx");
    ASSERT_EQ(1u, carol.size());
    EXPECT_EQ("For Carol", carol[0].subject);
    EXPECT_EQ("Order", carol[0].form);
    EXPECT_EQ(ERR_ACTION_NO_RECIPIENTS, Perform(ActionList().Generic(SIG_SIMPLE_SEND_DOCUMENT)));
    // Still the one newsletter from the start: the refused newsletters and the refused sending
    // left no mail for Bob.
    EXPECT_EQ(1u, ReadMail("mail/bob.vdx").size());
}

TEST_F(ActionsTest, CopyToDatabaseCopiesAndMovesTheDocument)
{
    // Only created here and closed again, since the action opens the target by its path.
    PcDbClose(Create("archive.vdx"));
    ASSERT_EQ(NOERROR, Perform(ActionList().CopyToDatabase("", "archive.vdx")));
    ASSERT_EQ(1u, ReadMail("archive.vdx").size());
    EXPECT_EQ("Order 7", ReadMail("archive.vdx")[0].subject);
    // A plain copy leaves the original in place.
    EXPECT_EQ(NOERROR, PcNoteLookupById(db, IdOf(doc), nullptr, nullptr, nullptr));

    ActionOutcome outcome;
    ASSERT_EQ(NOERROR, Perform(ActionList().CopyToDatabase("", "archive.vdx", SIMPLE_DBCOPY_DELETE), doc, &outcome));
    EXPECT_TRUE(outcome.deleted);
    // The move adds a second copy to the first, and the original is deleted only in this run.
    EXPECT_EQ(2u, ReadMail("archive.vdx").size());
    EXPECT_EQ(ERR_NOTE_DELETED, PcNoteLookupById(db, IdOf(doc), nullptr, nullptr, nullptr));

    NOTEHANDLE other = NewDoc();
    EXPECT_NE(NOERROR, Perform(ActionList().CopyToDatabase("", "missing.vdx"), other));
}

TEST_F(ActionsTest, RunFormulaChangesSelectsCopiesAndDeletes)
{
    ActionOutcome outcome;
    // The second assignment reads a field of the document, so it shows that the formula is
    // evaluated on that document. The results are read from the open note, which is not saved.
    ASSERT_EQ(NOERROR, Perform(ActionList().Formula("FIELD Status := \"done\"; FIELD Seen := Subject"), doc, &outcome));
    EXPECT_TRUE(outcome.changed);
    EXPECT_EQ(std::vector<std::string>{"done"}, GetList(doc, "Status"));
    EXPECT_EQ(std::vector<std::string>{"Order 7"}, GetList(doc, "Seen"));

    // The formula-only signature reads as run formula.
    ASSERT_EQ(NOERROR, Perform(ActionList().Formula("FIELD Status := \"again\"", 0, SIG_SIMPLE_RUN_FORMULA_ONLY)));
    EXPECT_EQ(std::vector<std::string>{"again"}, GetList(doc, "Status"));

    // A document the formula does not select: the actions after it are passed over.
    ASSERT_EQ(NOERROR, Perform(ActionList()
                                   .Formula("SELECT Status = \"never\"", SIMPLE_FORMULA_SELECT)
                                   .ModifyField("Status", "changed", 0)));
    // Not being selected is no failure: the run returns without error, and the field keeps the
    // value of the step before.
    EXPECT_EQ(std::vector<std::string>{"again"}, GetList(doc, "Status"));

    // On a new copy: the document stays as it was.
    const std::vector<Item> before = ItemsOf(doc);
    ASSERT_EQ(NOERROR, Perform(ActionList().Formula("FIELD Subject := \"The copy\"", SIMPLE_FORMULA_NEW_DOC)));
    EXPECT_EQ(before, ItemsOf(doc));
    std::vector<MailDoc> docs = ReadMail("app.vdx");
    // The document and the new copy. The changed subject is on the copy alone.
    ASSERT_EQ(2u, docs.size());
    EXPECT_EQ("The copy", docs[1].subject);

    // Status is changed before the formula fails, so the equal snapshot shows that an error also
    // undoes the actions ahead of it.
    EXPECT_EQ(ERR_ACTION_FORMULA, Perform(ActionList().ModifyField("Status", "x", 0).Formula("@Error")));
    EXPECT_EQ(before, ItemsOf(doc));
    EXPECT_TRUE(LogHas(log, "An error was raised by @Error"));

    ASSERT_EQ(NOERROR, Perform(ActionList().Formula("@DeleteDocument"), doc, &outcome));
    EXPECT_TRUE(outcome.deleted);
    EXPECT_EQ(ERR_NOTE_DELETED, PcNoteLookupById(db, IdOf(doc), nullptr, nullptr, nullptr));
}

TEST_F(ActionsTest, RunAgentRunsTheNamedAgentOneLevelDeeperOnTheSameDocument)
{
    AddAgent("Tag", ActionList().ModifyField("Tags", "tagged", SIMPLE_MODIFY_APPEND));
    ActionOutcome outcome;
    // The agent's title is "Tag", so this finds it without regard to case. The second action shows
    // that the list goes on after the agent returns.
    ASSERT_EQ(NOERROR, Perform(ActionList().RunAgent("tag").ModifyField("Status", "after", 0), doc, &outcome));
    EXPECT_TRUE(outcome.changed);
    EXPECT_EQ((std::vector<std::string>{"a", "b", "tagged"}), GetList(doc, "Tags"));
    EXPECT_EQ(std::vector<std::string>{"after"}, GetList(doc, "Status"));
    ASSERT_EQ(1u, seen.size());
    // The outermost list runs at depth 0, so the first agent runs at 1, with just its own id on
    // the path.
    EXPECT_EQ(1, seen[0].depth);
    EXPECT_EQ(std::vector<NOTEID>{agents["Tag"].id}, seen[0].path);

    // An agent that deletes the document: nothing more is done to it.
    AddAgent("Remove", ActionList().Generic(SIG_SIMPLE_DELETE));
    NOTEHANDLE doomed = NewDoc();
    // The action after the agent is passed over and the run still succeeds, because the deletion
    // was asked for.
    ASSERT_EQ(NOERROR, Perform(ActionList().RunAgent("Remove").ModifyField("Status", "late", 0), doomed, &outcome));
    EXPECT_TRUE(outcome.deleted);
    EXPECT_EQ(ERR_NOTE_DELETED, PcNoteLookupById(db, IdOf(doomed), nullptr, nullptr, nullptr));

    // A run without the callback can't start agents, and the list must be refused with a status
    // instead of calling an empty function.
    ActionRun alone = Run();
    alone.runAgent = nullptr;
    // Two equal lists are built, one for the bytes and one for the length. Both live until the
    // whole expression is done, so the pointer stays valid during the call.
    EXPECT_EQ(ERR_ACTION_NO_AGENT_RUNNER, PerformSimpleActions(alone, doc, ActionList().RunAgent("Tag").data(),
                                                               ActionList().RunAgent("Tag").size(), &outcome));
    EXPECT_EQ(ERR_ACTION_AGENT_NOT_FOUND, Perform(ActionList().RunAgent("Nobody")));
}

// Ping runs Pong and Pong runs Ping. Each appends to Trail before it runs the other, so the
// snapshot would differ if either change survived the refusal.
TEST_F(ActionsTest, AnAgentThatWouldRunInsideItselfIsRefusedAndTheDocumentStaysAsItWas)
{
    AddAgent("Ping", ActionList().ModifyField("Trail", "ping", SIMPLE_MODIFY_APPEND).RunAgent("Pong"));
    AddAgent("Pong", ActionList().ModifyField("Trail", "pong", SIMPLE_MODIFY_APPEND).RunAgent("Ping"));
    const std::vector<Item> before = ItemsOf(doc);
    ActionOutcome outcome;
    EXPECT_EQ(ERR_ACTION_AGENT_LOOP, Perform(ActionList().RunAgent("Ping"), doc, &outcome));
    EXPECT_EQ(before, ItemsOf(doc));
    EXPECT_FALSE(outcome.changed);
    // Ping and Pong were started once each. The second Ping was refused before the callback was
    // reached, or it would be the third entry.
    ASSERT_EQ(2u, seen.size()) << "the loop was not caught where it closed";
    EXPECT_TRUE(LogHas(log, "The agent named would run inside itself"));

    // An agent run as the outermost one (its id on the path) may not run itself either.
    ActionRun run = Run();
    // Makes it look as if Pong itself were already running, with its id on the path. Its list then
    // names Pong, which closes the loop at once.
    run.depth = 1;
    run.path = {agents["Pong"].id};
    ActionList self = ActionList().RunAgent("Pong");
    EXPECT_EQ(ERR_ACTION_AGENT_LOOP, PerformSimpleActions(run, doc, self.data(), self.size(), &outcome));
}

TEST_F(ActionsTest, AChainOfAgentsDeeperThanTheLimitIsRefused)
{
    // Step1 runs Step2, ... each one level deeper; the last of a chain of `length` runs none.
    auto chain = [&](int length) {
        // Clears only the map, while the design notes of an earlier chain stay in the database.
        // The length is therefore part of each name, such as "Step1of3", to keep the titles of two
        // chains apart.
        agents.clear();
        for (int i = 1; i <= length; ++i) {
            // Each agent leaves one entry in Trail, so the number of entries tells how many agents
            // ran.
            ActionList list = ActionList().ModifyField("Trail", std::to_string(i), SIMPLE_MODIFY_APPEND);
            if (i < length)
                list.RunAgent("Step" + std::to_string(i + 1) + "of" + std::to_string(length));
            AddAgent("Step" + std::to_string(i) + "of" + std::to_string(length), list);
        }
        return ActionList().RunAgent("Step1of" + std::to_string(length));
    };
    NOTEHANDLE deep = NewDoc();
    // The first agent runs at depth 1, so the last of this chain runs exactly at the limit, which
    // is still allowed.
    ASSERT_EQ(NOERROR, Perform(chain(ipellum::kMaxAgentDepth), deep));
    EXPECT_EQ((size_t)ipellum::kMaxAgentDepth, GetList(deep, "Trail").size());

    NOTEHANDLE deeper = NewDoc();
    const std::vector<Item> before = ItemsOf(deeper);
    // One agent more goes over the limit. The refusal comes from the deepest level, after the
    // agents above it changed Trail, and all of those entries must be gone.
    EXPECT_EQ(ERR_ACTION_AGENT_TOO_DEEP, Perform(chain(ipellum::kMaxAgentDepth + 1), deeper));
    EXPECT_EQ(before, ItemsOf(deeper));
}

TEST_F(ActionsTest, DamagedListsAreRefusedWholeAndNothingOfThemHappens)
{
    const NOTEID folder = NewFolder("In");
    // Two sound actions that would leave visible traces, a folder entry and a changed field. Each
    // damaged record is put after them, so a list run before it was checked to its end would be
    // noticed.
    auto start = [] {
        return ActionList().Folder(SIG_SIMPLE_COPY_TO_FOLDER, "In").ModifyField("Status", "changed", 0);
    };
    // Two raw bytes of a word in the machine's order, for building records that the ActionList
    // methods would not make.
    auto word = [](WORD w) { return std::string((const char*)&w, 2); };
    // Most built records give a correct length of their own and are wrong in one place. "A name
    // past its record" is 2 + 2 + 4 + 2 + 2 = 12 bytes, as it says, but claims a name of 40. The
    // script and Java records, 12 and 18 bytes, are whole, so what is refused there is their kind.
    struct Case {
        const char* what;
        std::string list;
        STATUS status;
    } cases[] = {
        {"empty", "", ERR_ACTION_LIST_DAMAGED},
        {"no head record", start().bytes.substr(2), ERR_ACTION_LIST_DAMAGED},
        {"a head of another kind", std::string("\x82\x02", 2) + start().bytes.substr(2), ERR_ACTION_LIST_DAMAGED},
        {"the last record cut short", start().bytes.substr(0, start().bytes.size() - 3), ERR_ACTION_LIST_DAMAGED},
        {"a record longer than the list", start().Raw(word(SIG_SIMPLE_DELETE | 0x4000)).bytes, ERR_ACTION_LIST_DAMAGED},
        {"a name past its record", start().Raw(word(SIG_SIMPLE_MODIFY_FIELD) + word(12) + std::string(4, 0) + word(40) +
                                               word(0)).bytes, ERR_ACTION_LIST_DAMAGED},
        {"a record shorter than its fixed part", start().Raw(word(SIG_SIMPLE_RUN_AGENT) + word(6) + word(0)).bytes,
         ERR_ACTION_LIST_DAMAGED},
        {"more field values than the record holds",
         start().Raw(word(SIG_SIMPLE_FIELDS_IN_FORM) + word(12) + std::string(4, 0) + word(3) + word(0)).bytes,
         ERR_ACTION_LIST_DAMAGED},
        {"a field value without its type word",
         start().FieldsInForm("Order", {{SIMPLE_VALUE_REPLACE, "Status", ""}}).bytes, ERR_ACTION_LIST_DAMAGED},
        {"a mail field past its record",
         start().Raw(word(SIG_SIMPLE_SEND_MAIL) + word(18) + std::string(4, 0) + word(30) + std::string(8, 0)).bytes,
         ERR_ACTION_LIST_DAMAGED},
        {"script code", start().Raw(word(SIG_SIMPLE_SCRIPT) + word(12) + std::string(8, 0)).bytes,
         ERR_ACTION_KIND_UNKNOWN},
        {"Java code", start().Raw(word(SIG_SIMPLE_JAVA) + word(18) + std::string(14, 0)).bytes, ERR_ACTION_KIND_UNKNOWN},
        {"an unknown signature", start().Raw(word(0xFF99) + word(4)).bytes, ERR_ACTION_KIND_UNKNOWN},
    };
    const std::vector<Item> before = ItemsOf(doc);
    for (const Case& c : cases) {
        // Clears the lines of the case before, so the message looked for below must come from this
        // one.
        log.clear();
        ActionOutcome outcome;
        // Set beforehand to show that even a refused list resets the outcome.
        outcome.changed = true;
        // Calls the executor directly, since the cases hold raw bytes and not an ActionList.
        EXPECT_EQ(c.status, PerformSimpleActions(Run(), doc, (const BYTE*)c.list.data(), (DWORD)c.list.size(), &outcome))
            << c.what;
        EXPECT_FALSE(outcome.changed || outcome.deleted) << c.what;
        EXPECT_EQ(before, ItemsOf(doc)) << c.what;
        EXPECT_FALSE(Holds(folder, IdOf(doc))) << c.what << ": an action of a damaged list happened";
        EXPECT_TRUE(LogHas(log, "not performed")) << c.what;
    }
    ActionOutcome outcome;
    // A null list with a length of 10 must be refused without being read.
    EXPECT_EQ(ERR_ACTION_LIST_DAMAGED, PerformSimpleActions(Run(), doc, nullptr, 10, &outcome));
}

/* A document is changed when an item of it is: one that only moved (a field removed and set again
 * goes to the end, and those after it move up a place) is the same item, as the save that keeps
 * its time tells, so the list leaves nothing to save. */
TEST_F(ActionsTest, ItemsThatOnlyMovedAreNoChangeOfTheDocument)
{
    struct Case {
        const char* what;
        const char* status;  // the value Status is set to after its removal (nullptr: none, "": as it was)
        bool changed;
    };
    const Case cases[] = {
        {"removed and set again as it was", "", false},
        {"removed and set to another value", "closed", true},
        {"removed", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NOTEHANDLE note = NewDoc();
        const std::vector<Item> before = ItemsOf(note);
        std::string stored;
        ASSERT_TRUE(ipellum::GetValue(note, "Status", &stored));
        // One action removes Status and, in the first two cases, sets it again. The field is gone
        // in between, so it comes back at the end of the items.
        std::vector<ActionList::Value> values = {{SIMPLE_VALUE_REMOVE, "Status", TextValueOf({""})}};
        // An empty status puts back the stored bytes taken above, so that only the place of the
        // item can differ.
        if (c.status)
            values.push_back({SIMPLE_VALUE_REPLACE, "Status", *c.status ? TextValueOf({c.status}) : stored});
        ActionOutcome outcome;
        ASSERT_EQ(NOERROR, Perform(ActionList().FieldsInForm("Order", values), note, &outcome));
        const std::vector<Item> after = ItemsOf(note);
        if (!c.changed) {
            // The same items, Status moved to the end.
            ASSERT_NE(before, after);
            std::vector<Item> moved = before;
            auto status = std::find_if(moved.begin(), moved.end(), [](const Item& i) { return i.name == "Status"; });
            ASSERT_NE(status, moved.end());
            // Takes the single Status item to the end and moves those after it up a place: A,
            // Status, B, C becomes A, B, C, Status. This builds the expected order from the first
            // snapshot.
            std::rotate(status, status + 1, moved.end());
            ASSERT_EQ(moved, after);
        }
        // The outcome must say unchanged although the snapshots differ in order, so it can't rest
        // on comparing the items place by place.
        EXPECT_EQ(c.changed, outcome.changed);
    }
}

// Puts an action of each kind with an effect outside the document ahead of one that fails, then
// checks every effect by itself.
TEST_F(ActionsTest, AnActionThatFailsPartWayLeavesTheDocumentAndEverythingElseAsItWas)
{
    const NOTEID folder = NewFolder("In"), id = IdOf(doc);
    ASSERT_TRUE(Unread(id));
    // The list is well formed and passes the check for damage. It fails only when the eighth
    // action tries to append text to the rich-text Body, with seven actions ahead of it.
    ActionList list = ActionList()
                          .ModifyField("Status", "handled", SIMPLE_MODIFY_REPLACE)
                          .ModifyField("Tags", "c", SIMPLE_MODIFY_APPEND)
                          .Formula("FIELD Extra := \"x\"")
                          .Folder(SIG_SIMPLE_COPY_TO_FOLDER, "In")
                          .SendMail(0, {"Bob Baker/Example"}, None(), None(), {"Handled"}, {"Done"})
                          .Generic(SIG_SIMPLE_MARK_READ)
                          .Generic(SIG_SIMPLE_DELETE)
                          .ModifyField("Body", "more", SIMPLE_MODIFY_APPEND);
    const std::vector<Item> before = ItemsOf(doc);
    ActionOutcome outcome;
    EXPECT_EQ(ERR_ACTION_FIELD, Perform(list, doc, &outcome));
    EXPECT_FALSE(outcome.changed || outcome.deleted);
    EXPECT_EQ(before, ItemsOf(doc));
    EXPECT_FALSE(Holds(folder, id));
    // Neither delivered nor waiting in mail.box, so the router can't deliver the mail of a failed
    // list later.
    EXPECT_TRUE(ReadMail("mail/bob.vdx").empty());
    EXPECT_TRUE(ReadMail("mail.box").empty());
    EXPECT_TRUE(Unread(id));
    // The delete came before the failing action, yet the document is still there.
    EXPECT_EQ(NOERROR, PcNoteLookupById(db, id, nullptr, nullptr, nullptr));
    // Actions are counted from 1, so the last of the eight is named as number 8.
    EXPECT_TRUE(LogHas(log, "Simple action 8 (modify field) was not performed"));

    // The same list without the failing action does all of it.
    list.bytes.resize(ActionList()
                          .ModifyField("Status", "handled", SIMPLE_MODIFY_REPLACE)
                          .ModifyField("Tags", "c", SIMPLE_MODIFY_APPEND)
                          .Formula("FIELD Extra := \"x\"")
                          .Folder(SIG_SIMPLE_COPY_TO_FOLDER, "In")
                          .SendMail(0, {"Bob Baker/Example"}, None(), None(), {"Handled"}, {"Done"})
                          .Generic(SIG_SIMPLE_MARK_READ)
                          .size());
    // The list now ends after its sixth action. The delete is cut off along with the failing
    // action, so the document is still there to be checked.
    log.clear();
    ASSERT_EQ(NOERROR, Perform(list, doc, &outcome));
    EXPECT_TRUE(outcome.changed);
    EXPECT_EQ(std::vector<std::string>{"handled"}, GetList(doc, "Status"));
    EXPECT_TRUE(Holds(folder, id));
    EXPECT_EQ(1u, ReadMail("mail/bob.vdx").size());
    EXPECT_FALSE(Unread(id));
    EXPECT_TRUE(LogHas(log, "Sent mail to Bob Baker/Example"));
}

}  // namespace
