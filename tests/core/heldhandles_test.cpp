/*
 * heldhandles_test.cpp: what a program still holds when its session ends. The end of the session
 * closes every body that handles keep; the handles live on over closed objects, and the process can
 * start a new session that works.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "qdacl.h"
#include "qdaction.h"
#include "qdagent.h"
#include "qdattach.h"
#include "qdcreopt.h"
#include "qddb.h"
#include "qddbarr.h"
#include "qddoc.h"
#include "qddts.h"
#include "qdform.h"
#include "qdformula.h"
#include "qdhotspt.h"
#include "qditemar.h"
#include "qdmqb.h"
#include "qdpabdef.h"
#include "qdpabref.h"
#include "qdparstl.h"
#include "qdrtapplt.h"
#include "qdnum.h"
#include "qdrtcrsr.h"
#include "qdrtext.h"
#include "qdrtlink.h"
#include "qdsbform.h"
#include "qdsearch.h"
#include "qdsession.h"
#include "qdsimact.h"
#include "qdtable.h"
#include "qdtext.h"
#include "qdview.h"
#include "qdvfnav.h"
#include "session.h"
#include "thrown.h"

using qdtest::TempDataDir;
using qdtest::Thrown;

namespace {

// Both sessions of the test start with the same settings file, so the second one finds the
// database that the first one made.
QDRESULT Start(QDPellumSession& session, const TempDataDir& dir)
{
    return session.Initialize(QDAPI_LIBRARY_VERSION, 0, nullptr, dir.settingsFile().c_str());
}

/* The status of a call on a closed object: returned, or thrown when it throws; 0 when it worked. */
QDRESULT Outcome(const std::function<QDRESULT()>& call)
{
    // The lambda stores the returned status here by reference. If the call throws, this stays 0
    // and the thrown status is used instead, so one check covers both ways of failing and holds
    // whatever the throw setting is.
    QDRESULT status = 0;
    QDRESULT thrown = Thrown([&] { status = call(); });
    return thrown ? thrown : status;
}

/* Every public handle kind a program can hold, made in one database of the session. */
struct Held {
    // Members are destroyed in reverse order, so the handles declared later go first and the
    // database handle goes last.
    QDDatabase db;
    QDDatabaseArray databases;
    QDNote note;
    QDDocument doc;
    QDText text;           // an item of the document
    QDText standalone;     // a value of no note
    QDNumbers numbers;
    QDDatetimes times;
    QDItem plain;
    QDAttachment attachment;
    QDItemArray items;
    QDRichText body;
    QDRTCursor cursor;
    QDRTObject run;
    // Rich-text elements and design values that belong to no note: only the library's last walk
    // reaches them.
    QDRTJavaApplet applet;
    QDStylizedText words;
    QDButton button;
    QDURLLink urlLink;
    QDTextPopup popup;
    QDDatabaseLink dbLink;
    QDFormField field;
    QDAction action;
    QDOrvaneScript script;
    QDTable table;
    QDPABDefinition paragraph;
    QDParagraphStyle style;
    QDNamedStyle named;
    QDFontStyle font;
    QDRichText looseText;
    QDFormula formula;
    // Unlike the formula above, this one is never evaluated, so the end of the session meets a
    // formula that has had no document.
    QDFormula compiledOnly;
    QDString string;
    QDViewFolder view;
    QDVFNavigator navigator;
    QDVFEntry entry;
    QDForm form;
    QDSubform subform;
    QDSharedField sharedField;
    QDAgent agent;
    QDAgentJava java;
    QDSearches searches;
    QDSearchByAuthor author;
    QDACL acl;
    QDACLEntry aclEntry;
    QDMessageQueue queue;
    QDDocumentArray documents;
    QDNoteArray notes;
};

// A failing ASSERT returns from this function alone, so the caller has to ask for fatal failures
// before it goes on. Locals such as subject and numbers are gone on return, which leaves the
// members of Held as the handles the program still has.
void Fill(QDPellumSession& session, const TempDataDir& dir, Held& h)
{
    ASSERT_EQ(0u, session.CreateDatabase(QDString("held.vdx"), QDString(), QDCreateDatabaseOptions(), &h.db));
    ASSERT_EQ(0u, h.db.CreateNote(0x0400, &h.note));
    ASSERT_EQ(0u, h.db.CreateDocument(&h.doc));

    QDText subject;
    ASSERT_EQ(0u, subject.SetValue(QDString("held subject")));
    ASSERT_EQ(0u, h.doc.CreateItem(QDString("Subject"), subject, 0, QDITEMOPTION_REPLACE, nullptr));
    ASSERT_EQ(0u, h.doc.GetItem(QDString("Subject"), &h.plain));
    // The same item is now held twice, once through the general item handle and once through the
    // typed one.
    h.text = h.plain;
    ASSERT_EQ(0u, h.standalone.SetValue(QDString("alone")));
    QDNumbers numbers;
    ASSERT_EQ(0u, numbers.SetValue(4.5));
    ASSERT_EQ(0u, h.doc.CreateItem(QDString("Size"), numbers, 0, QDITEMOPTION_REPLACE, nullptr));
    QDItem sizeItem;
    // The item is fetched back from the document, so the held handle refers to the note's own item
    // and not to the local value it was made from. The date item below is treated the same way.
    ASSERT_EQ(0u, h.doc.GetItem(QDString("Size"), &sizeItem));
    h.numbers = sizeItem;
    QDDatetimes times;
    ASSERT_EQ(0u, times.SetValue(QDDatetime(QDDATETIMESPECIAL_MAXIMUM)));
    ASSERT_EQ(0u, h.doc.CreateItem(QDString("When"), times, 0, QDITEMOPTION_REPLACE, nullptr));
    QDItem whenItem;
    ASSERT_EQ(0u, h.doc.GetItem(QDString("When"), &whenItem));
    h.times = whenItem;

    std::string file = (dir.path() / "held.txt").string();
    // The unnamed stream closes at the end of this statement, so the file is complete before it is
    // attached.
    std::ofstream(file) << "attached";
    ASSERT_EQ(0u, h.doc.GetNoteBody()->CreateAttachment(QDString(file.c_str()), 0, QDString("held.txt"), 0, &h.attachment));
    // Taken before Body is created, so the array covers the items made so far and the attachment,
    // not the rich text.
    ASSERT_EQ(0u, h.doc.GetItems(&h.items, 0xFFFFFFFFu));

    ASSERT_EQ(0u, h.doc.CreateItem(QDString("Body"), &h.body, 0, QDITEMOPTION_REPLACE));
    // Text has to be in the container before its first child can be taken as the held run below.
    ASSERT_EQ(0u, h.body.Append(QDString("rich words"), 0));
    ASSERT_EQ(0u, h.body.GetCursor(&h.cursor));
    ASSERT_EQ(0u, h.body.GetRTContainer()->GetRTContainerBody()->GetFirstChild(&h.run));
    // Saving comes before the view is opened and the documents are gathered, so that there is a
    // stored document for them to find.
    ASSERT_EQ(0u, h.doc.Save());
    // From here to looseText the objects are made without the document, so closing the note's
    // contents cannot be what closes them.
    ASSERT_EQ(0u, h.applet.SetBaseClassName(QDString("HeldApplet")));
    h.words = QDStylizedText(QDString("loose words"));
    h.button = QDButton(QDString("Press"), QDFormula(QDString("1")));
    h.urlLink = QDURLLink(QDString("http://example.com/"), QDString("link"));
    h.popup = QDTextPopup(QDString("pop"), QDString("text"));
    h.dbLink = QDDatabaseLink(h.db);
    h.field = QDFormField(QDString("Loose"), QDRTTYPE_TEXT_FIELD);
    h.script = QDOrvaneScript(QDString("Sub Initialize\nEnd Sub"));
    h.action = QDAction(QDString("Act"), QDFormula(QDString("2")));
    h.table = QDTable(2, 2);
    ASSERT_EQ(0u, h.paragraph.SetLeftMargin(1.5));
    ASSERT_EQ(0u, h.style.SetLeftMargin(2.0));
    // The style gets its margin first because the named style is built from it.
    h.named = QDNamedStyle(QDString("Held style"), h.style);
    h.font = QDFontStyle(0, 0, QDString("Serif"), 1, 0);
    ASSERT_EQ(0u, h.looseText.Append(QDString("no note"), 0));

    // The formula the fault was first seen with: compiled, with its text still held.
    h.formula = QDFormula(QDString("Subject + \" and more\""));
    QDItem result;
    // Evaluating against the document makes the formula do real work before the session ends. The
    // result is a local and is not held.
    ASSERT_EQ(0u, h.formula.Evaluate(&result, h.doc, nullptr));
    h.compiledOnly = QDFormula(QDString("1 + 2"));
    h.string = QDString("held string");

    ASSERT_EQ(0u, h.db.CreateView(QDString("Held"), QDVFSHARINGOPTION_SHARED, &h.view));
    ASSERT_EQ(0u, h.view.Save());
    ASSERT_EQ(0u, h.view.Open());
    // The navigator comes from an opened view, and the view is saved before it is opened. The
    // entry held below is the one the navigator stands on after moving to the first.
    ASSERT_EQ(0u, h.view.GetEntries(&h.navigator));
    EXPECT_EQ(0u, Outcome([&] { return h.navigator.Goto(QDNAVIGATION_FIRST); }));
    EXPECT_EQ(0u, Outcome([&] { return h.navigator.GetEntry(&h.entry); }));

    ASSERT_EQ(0u, h.db.CreateForm(QDString("Held form"), &h.form));
    ASSERT_EQ(0u, h.db.CreateSubform(QDString("Held subform"), &h.subform));
    ASSERT_EQ(0u, h.db.CreateSharedField(QDString("HeldField"), QDRTTYPE_TEXT_FIELD, &h.sharedField));
    ASSERT_EQ(0u, h.db.CreateAgent(QDString("Held agent"), 1, &h.agent));
    QDText files;
    ASSERT_EQ(0u, files.SetValue(QDString("Held.class")));
    // The object is tied to the body of the agent created just above, so the agent must exist
    // first.
    h.java = QDAgentJava(QDString("Held"), QDString(dir.path().string().c_str()), files, h.agent.GetAgentBody());
    QDText authors;
    ASSERT_EQ(0u, authors.SetValue(QDString("Ann")));
    h.author = QDSearchByAuthor(authors, 1);
    h.searches = QDSearches(nullptr);
    // The search is held both directly and through the collection, and the count of 1 is checked
    // again after the session has ended.
    ASSERT_EQ(0u, h.searches.Append(h.author));

    ASSERT_EQ(0u, h.db.GetACL(&h.acl));
    ASSERT_EQ(0u, h.acl.GetEntry(QDString("-Default-"), &h.aclEntry));
    ASSERT_EQ(0u, session.CreateMessageQueue(QDString("held queue"), 4, &h.queue));
    ASSERT_EQ(0u, h.db.GetDocuments(&h.documents));
    ASSERT_EQ(0u, h.db.GetNotes(&h.notes));
    ASSERT_EQ(0u, session.GetDatabases(&h.databases, QDString(""), QDString(""), 1));
}

}  // namespace

// The parameter is the throw setting under which the session is ended, 0 or 1.
class HeldHandlesTest : public testing::TestWithParam<int> {};

/* Term ends the session whatever the program still holds, and whether failures are thrown or
 * not: each held body is closed, the handles stay usable as handles of closed objects, and a
 * second session of the same process works. */
TEST_P(HeldHandlesTest, TermClosesEveryHeldKindAndTheProcessStartsAgain)
{
    // Declared outside the blocks because the directory must outlive both sessions: the second
    // opens the database that the first one left there.
    TempDataDir dir;
    {
        // Declared before the session, so these handles are still alive when the session object is
        // destroyed, which is the case under test.
        Held h;
        {
            QDPellumSession session;
            ASSERT_EQ(0u, Start(session, dir));
            Fill(session, dir, h);
            // Without this a half-filled set would go on into the checks below, and their failures
            // would hide the first one.
            if (HasFatalFailure())
                return;
            // Created after Fill, so the parameter affects the end of the session and not the
            // filling.
            qdtest::ThrowAllErrors throwing(GetParam());
            // Everything in Held is still referenced here. Ending must succeed in both settings,
            // so a problem met while closing one object must not escape as an exception and leave
            // the rest open.
            EXPECT_EQ(0u, session.Term(0));
            EXPECT_FALSE(QDIsPellumInitialized());
        }

        // Every handle answers as a closed object: nothing is read from the platform any more.
        EXPECT_FALSE(h.db.IsOpen());
        EXPECT_FALSE(h.note.IsOpen());
        EXPECT_FALSE(h.doc.IsOpen());
        EXPECT_FALSE(h.form.IsOpen());
        EXPECT_FALSE(h.subform.IsOpen());
        EXPECT_FALSE(h.sharedField.IsOpen());
        EXPECT_FALSE(h.agent.IsOpen());
        EXPECT_FALSE(h.view.IsOpen());
        // Compared with the length of an empty string and not with 0, so the check does not depend
        // on how an empty string is counted.
        EXPECT_EQ(QDString().GetBufLength(), h.formula.GetText().GetBufLength());
        EXPECT_EQ(0u, h.formula.GetCodeHandle());
        EXPECT_EQ(0u, h.compiledOnly.GetCodeHandle());
        QDItem out;
        EXPECT_NE(0u, Outcome([&] { return h.formula.Evaluate(&out); }));
        // The string keeps its text, unlike the formula: its characters do not depend on the
        // session.
        EXPECT_EQ(std::string("held string"), std::string(h.string.GetBuf()));
        // Closed items answer with size 0 and do not fail. That holds for items of the document
        // and for the value that belongs to no note.
        EXPECT_EQ(0u, h.plain.GetValueSize());
        EXPECT_EQ(0u, h.numbers.GetValueSize());
        EXPECT_EQ(0u, h.times.GetValueSize());
        EXPECT_EQ(0u, h.standalone.GetValueSize());
        // Writing to a closed object must fail, whether by a returned status or by an exception,
        // so these calls go through Outcome.
        EXPECT_NE(0u, Outcome([&] { return h.text.SetValue(QDString("again")); }));
        EXPECT_NE(0u, Outcome([&] { return h.numbers.SetValue(1.0); }));
        EXPECT_NE(0u, Outcome([&] { return h.body.Append(QDString("more"), 0); }));
        EXPECT_NE(0u, Outcome([&] { return h.looseText.Append(QDString("more"), 0); }));
        EXPECT_NE(0u, Outcome([&] { return h.navigator.Goto(QDNAVIGATION_FIRST); }));
        EXPECT_TRUE(h.applet.GetRTObjectBody()->IsClosed());
        EXPECT_TRUE(h.run.GetRTObjectBody()->IsClosed());
        // The elements differ in type, so they are visited through pointers to their common base.
        // The class name in the message tells which one was left open.
        for (const QDRTObject* element : std::vector<const QDRTObject*>{&h.words, &h.button, &h.urlLink, &h.popup,
                                                                         &h.dbLink, &h.field, &h.table,
                                                                         &h.paragraph})
            EXPECT_TRUE(element->GetRTObjectBody()->IsClosed()) << element->GetClassName();
        EXPECT_NE(0u, Outcome([&] { return (QDRESULT)h.acl.GetEntryCount(); }));
        char message[] = "late";
        EXPECT_NE(0u, Outcome([&] { return h.queue.PutMessage(message, 0); }));
        EXPECT_NE(0u, Outcome([&] { return h.doc.Save(); }));
        EXPECT_NE(0u, Outcome([&] { return h.java.SaveJavaCodeInfo(); }));
        EXPECT_EQ(0u, h.databases.GetCount());
        EXPECT_NE(0u, Outcome([&] { return (QDRESULT)h.documents.GetCount(); }));
        EXPECT_NE(0u, Outcome([&] { return (QDRESULT)h.notes.GetCount(); }));
        EXPECT_EQ(0u, h.items.GetCount()) << "a closed array holds no item";
        // Pure values keep what they hold: they hold nothing of the platform.
        EXPECT_EQ(1u, h.searches.GetCount());
        EXPECT_EQ(1, h.author.GetContains());
    }
    // Asked after the block, once the held handles are gone, and before the next session allocates
    // anything. A body still counted here would be one that the end of the session closed but
    // nobody released.
    EXPECT_EQ(0u, QDMemoryLiveCount()) << "every held body went with its last handle";

    // A second session of the same process starts and works.
    QDPellumSession again;
    ASSERT_EQ(0u, Start(again, dir));
    QDDatabase db;
    // The database is looked up and not created, so this also shows that the first session left it
    // usable on disk. It is opened in a separate step below.
    ASSERT_EQ(0u, again.GetDatabase(QDString("held.vdx"), &db, QDString()));
    ASSERT_EQ(0u, db.Open(0));
    QDDocument doc;
    ASSERT_EQ(0u, db.CreateDocument(&doc));
    QDText value;
    ASSERT_EQ(0u, value.SetValue(QDString("second")));
    ASSERT_EQ(0u, doc.CreateItem(QDString("Subject"), value, 0, QDITEMOPTION_REPLACE, nullptr));
    QDFormula formula(QDString("Subject"));
    QDText result;
    ASSERT_EQ(0u, formula.Evaluate(&result, doc, nullptr));
    // The formula is just the field's name, so "second" can only come from the new document. That
    // shows documents and formula evaluation working together again after the restart.
    EXPECT_EQ(std::string("second"), std::string(QDString(result[0]).GetBuf()));
    EXPECT_EQ(0u, doc.Save());
    // The database, document and formula are still held here too, so this session also ends under
    // live handles. It leaves the library stopped for the next parameter, which may run in the
    // same process.
    EXPECT_EQ(0u, again.Term(0));
}

// Runs the whole sequence twice, and the suffix On or Off in the test name tells which throw
// setting failed.
INSTANTIATE_TEST_SUITE_P(ThrowAllErrors, HeldHandlesTest, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& info) { return info.param ? "On" : "Off"; });
