/*
 * userreview_items_test.cpp: items found by name and values read as a caller of the library meets
 * them: names in other letter case, several items of one name, items changed since the open by
 * each of the ways a note's items change, values held across changes of other items, many notes
 * open at once with their handles used again, and two threads reading notes of one file at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "notefixture.h"
#include "owndatabase.h"
#include "qdattach.h"
#include "qddts.h"
#include "qditemar.h"
#include "qdnum.h"
#include "qdrtext.h"

using qdtest::NoteTest;
using qdtest::Thrown;

namespace {

/* The first text of the item of the name, "<status>" when GetItem refuses it. */
std::string FirstText(QDNote& note, const char* name)
{
    QDText text;
    if (QDRESULT status = note.GetItem(QDString(name), &text))
        return "<" + std::to_string(status) + ">";
    return text.GetCount() ? std::string(QDString(text[0]).GetBuf()) : "<empty>";
}

std::string Missing() { return "<" + std::to_string(QDPlatformStatus(ERR_ITEM_NOT_FOUND)) + ">"; }

/* Every text of a text item. */
std::vector<std::string> Texts(const QDText& text)
{
    std::vector<std::string> all;
    for (DWORD i = 0; i < text.GetCount(); ++i)
        all.emplace_back(QDString(text[i]).GetBuf());
    return all;
}

}  // namespace

/* The names of items match as the note matches them (letter case aside); of two items of one name
 * the first is found, then, once it is deleted, the next; a name the note lacks, or one that only
 * begins like an item's name, is not found. */
TEST_F(NoteTest, FindByNameMatchesCaseAndFindsTheFirstThenTheNextOfOneName)
{
    NOTEHANDLE h = 0;
    ASSERT_EQ(0, PcNoteCreate(Handle(), &h));
    Append(h, "Subject", TYPE_TEXT, "the subject");
    Append(h, "Tag", TYPE_TEXT, "first tag");
    Append(h, "Tags", TYPE_TEXT, "the longer name");
    Append(h, "TAG", TYPE_TEXT, "second tag");
    NOTEID id = qdtest::SaveAndClose(h);

    QDNote note(Db(), id);
    ASSERT_EQ(note.Open(), 0u);
    for (const char* name : {"subject", "SUBJECT", "sUbJeCt", "Subject"})
        EXPECT_EQ(FirstText(note, name), "the subject") << name;
    EXPECT_EQ(FirstText(note, "tag"), "first tag");
    EXPECT_EQ(FirstText(note, "TAGS"), "the longer name");
    for (const char* name : {"Missing", "Ta", "Subjec", "Subjects", "Tag "})
        EXPECT_EQ(FirstText(note, name), Missing()) << name;
    EXPECT_FALSE(note.HasItem(QDString("Missing")));
    EXPECT_TRUE(note.HasItem(QDString("tAg")));

    // Every item of the name in the note's order.
    QDItemArray all;
    ASSERT_EQ(note.GetItems(&all, 0x501), 0u);
    std::vector<std::string> order;
    for (DWORD i = 0; i < all.GetCount(); ++i)
        order.push_back(Texts(QDText(all[i]))[0]);
    EXPECT_EQ(order, (std::vector<std::string>{"the subject", "first tag", "the longer name", "second tag"}));

    QDText first;
    ASSERT_EQ(note.GetItem(QDString("Tag"), &first), 0u);
    ASSERT_EQ(note.DeleteItem(&first), 0u);
    EXPECT_EQ(FirstText(note, "tag"), "second tag");
    QDText second;
    ASSERT_EQ(note.GetItem(QDString("tag"), &second), 0u);
    EXPECT_EQ(Text(second.GetName()), "TAG");
    ASSERT_EQ(note.DeleteItem(&second), 0u);
    EXPECT_EQ(FirstText(note, "Tag"), Missing());
    EXPECT_EQ(FirstText(note, "Tags"), "the longer name");

    // As saved and read again.
    QDNote again = SaveAndReopen(note);
    EXPECT_EQ(FirstText(again, "tag"), Missing());
    EXPECT_EQ(FirstText(again, "tags"), "the longer name");
    EXPECT_EQ(FirstText(again, "SUBJECT"), "the subject");
    again.Close();
}

/* Each way the items of an open note change, made after a first look-up by name in the open: the
 * look-ups by name that follow, in the same open, after the save and in a new open, find what the
 * note now holds, both for the changed name and for the items left alone. */
TEST_F(NoteTest, FindByNameAfterEachKindOfChangeOfTheItems)
{
    NOTEID sourceId = SavedNote({{"From", "copied in"}});
    QDNote source(Db(), sourceId);
    ASSERT_EQ(source.Open(), 0u);
    struct Case {
        const char* what;
        std::function<void(QDNote&)> change;
        std::vector<std::pair<const char*, std::string>> want;  // name, first text (or Missing())
    };
    const std::string longer(3000, 'L');
    const std::vector<Case> cases = {
        {"removed by name", [](QDNote& n) { ASSERT_EQ(n.DeleteItem(QDString("subject")), 0u); },
         {{"Subject", Missing()}, {"Keep", "kept"}}},
        {"removed through its handle",
         [](QDNote& n) {
             QDText t;
             ASSERT_EQ(n.GetItem(QDString("Subject"), &t), 0u);
             ASSERT_EQ(n.DeleteItem(&t), 0u);
         },
         {{"Subject", Missing()}, {"Keep", "kept"}}},
        {"renamed", [](QDNote& n) { ASSERT_EQ(n.RenameItem(QDString("Subject"), QDString("Topic")), 0u); },
         {{"Subject", Missing()}, {"topic", "subject text"}, {"Keep", "kept"}}},
        {"renamed through its handle",
         [](QDNote& n) {
             QDText t;
             ASSERT_EQ(n.GetItem(QDString("Subject"), &t), 0u);
             ASSERT_EQ(n.RenameItem(t, QDString("Topic")), 0u);
         },
         {{"Subject", Missing()}, {"TOPIC", "subject text"}, {"Keep", "kept"}}},
        {"replaced",
         [](QDNote& n) {
             QDText t;
             t << QDString("replacement");
             ASSERT_EQ(n.CreateItem(QDString("Subject"), t, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
         },
         {{"Subject", "replacement"}, {"Keep", "kept"}}},
        {"a second of its name added",
         [](QDNote& n) {
             QDText t;
             t << QDString("added after");
             QDText made;
             ASSERT_EQ(n.CreateItem(QDString("Subject"), t, 0, QDITEMOPTION_ADD, &made), 0u);
             EXPECT_EQ(Texts(made), std::vector<std::string>{"added after"});
         },
         {{"Subject", "subject text"}, {"Keep", "kept"}}},
        {"appended to",
         [](QDNote& n) {
             QDText t;
             ASSERT_EQ(n.GetItem(QDString("Subject"), &t), 0u);
             t << QDString("second entry") << QDString("third entry");
             QDText again;
             ASSERT_EQ(n.GetItem(QDString("subject"), &again), 0u);
             EXPECT_EQ(Texts(again), (std::vector<std::string>{"subject text", "second entry", "third entry"}));
         },
         {{"Subject", "subject text"}, {"Keep", "kept"}}},
        {"changed in size",
         [&longer](QDNote& n) {
             QDText t;
             ASSERT_EQ(n.GetItem(QDString("Subject"), &t), 0u);
             ASSERT_EQ(t.SetValue(QDString(longer.c_str())), 0u);
             ASSERT_EQ(t.SetValue(QDString("short")), 0u);
         },
         {{"Subject", "short"}, {"Keep", "kept"}}},
        {"a new item created empty, then filled",
         [](QDNote& n) {
             QDText t;
             ASSERT_EQ(n.CreateItem(QDString("Fresh"), &t, 0, QDITEMOPTION_NO_REPLACE), 0u);
             t << QDString("filled");
         },
         {{"fresh", "filled"}, {"Subject", "subject text"}, {"Keep", "kept"}}},
        {"copied in from another note",
         [&source](QDNote& n) {
             QDText from;
             ASSERT_EQ(source.GetItem(QDString("From"), &from), 0u);
             ASSERT_EQ(n.CreateItem(from, QDITEMOPTION_NO_REPLACE, nullptr), 0u);
             ASSERT_EQ(n.CreateItem(QDString("Subject"), from, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
         },
         {{"from", "copied in"}, {"Subject", "copied in"}, {"Keep", "kept"}}},
        {"added through the engine on the note's own handle",
         [](QDNote& n) {
             NOTEHANDLE h = n.GetNoteHandle(1);
             ASSERT_EQ(0, PcItemSetText(h, "Subject", "set by the engine", 0xFFFF));
             Append(h, "Engine", TYPE_TEXT, "appended by the engine");
         },
         {{"Subject", "set by the engine"}, {"ENGINE", "appended by the engine"}, {"Keep", "kept"}}},
        {"rich text made",
         [](QDNote& n) {
             QDRichText body;
             ASSERT_EQ(n.CreateItem(QDString("Body"), &body, 0, QDITEMOPTION_NO_REPLACE), 0u);
             ASSERT_EQ(body.Append(QDString("some rich text"), 0), 0u);
             ASSERT_EQ(body.GetItemBody()->Save(), 0u);
         },
         {{"Subject", "subject text"}, {"Keep", "kept"}}},
        {"an attachment made",
         [this](QDNote& n) {
             const std::string path = (temp.dir().path() / "attached.txt").string();
             FILE* f = std::fopen(path.c_str(), "wb");
             ASSERT_NE(f, nullptr);
             std::fputs("attached bytes", f);
             std::fclose(f);
             QDAttachment made;
             ASSERT_EQ(n.CreateAttachment(QDString(path.c_str()), QDString(), 0, &made), 0u);
             EXPECT_TRUE(n.HasAttachment(QDString("attached.txt")));
         },
         {{"Subject", "subject text"}, {"Keep", "kept"}}},
        {"every item deleted, one made again",
         [](QDNote& n) {
             ASSERT_EQ(n.DeleteAllItems(), 0u);
             QDText t;
             t << QDString("alone");
             ASSERT_EQ(n.CreateItem(QDString("Keep"), t, 0, QDITEMOPTION_NO_REPLACE, nullptr), 0u);
         },
         {{"Subject", Missing()}, {"Keep", "alone"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NOTEID id = SavedNote({{"Subject", "subject text"}, {"Keep", "kept"}});
        QDNote note(Db(), id);
        ASSERT_EQ(note.Open(), 0u);
        // A first look-up, so that the open's list has served once before the change.
        ASSERT_EQ(FirstText(note, "Subject"), "subject text");
        ASSERT_NO_FATAL_FAILURE(c.change(note));
        auto check = [&](QDNote& n, const char* when) {
            for (const auto& [name, text] : c.want)
                EXPECT_EQ(FirstText(n, name), text) << when << ": " << name;
        };
        check(note, "in the open");
        QDNote again = SaveAndReopen(note);
        check(again, "opened again");
        if (std::string(c.what) == "rich text made") {
            QDRichText body;
            ASSERT_EQ(again.GetItem(QDString("body"), &body), 0u);
            QDText wrong;
            EXPECT_EQ(again.GetItem(QDString("Body"), &wrong), QDERR_INCORRECT_ITEM_TYPE_SPECIFIED);
        }
        if (std::string(c.what) == "an attachment made") {
            QDItem file;
            EXPECT_EQ(again.GetItem(QDString("$file"), &file), 0u);
            EXPECT_TRUE(again.HasAttachments());
        }
        again.Close();
    }
    source.Close();
}

/* A second open of the same note changes it and saves: the first open keeps reading what it
 * opened; once it is opened again it reads the save. A look-up in the first open after its own
 * change reads its own change. */
TEST_F(NoteTest, FindByNameAfterASecondHandleOnTheNoteChangedAndSavedIt)
{
    NOTEID id = SavedNote({{"Subject", "as saved"}, {"Keep", "kept"}});
    QDNote first(Db(), id), second(Db(), id);
    ASSERT_EQ(first.Open(), 0u);
    ASSERT_EQ(second.Open(), 0u);
    ASSERT_EQ(FirstText(first, "Subject"), "as saved");
    QDText t;
    t << QDString("by the second");
    ASSERT_EQ(second.CreateItem(QDString("Subject"), t, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
    ASSERT_EQ(second.CreateItem(QDString("Added"), t, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
    ASSERT_EQ(second.Save(), 0u);
    EXPECT_EQ(FirstText(first, "Subject"), "as saved");
    EXPECT_EQ(FirstText(first, "Added"), Missing());
    EXPECT_EQ(FirstText(second, "subject"), "by the second");
    ASSERT_EQ(first.Close(), 0u);
    ASSERT_EQ(first.Open(), 0u);
    EXPECT_EQ(FirstText(first, "Subject"), "by the second");
    EXPECT_EQ(FirstText(first, "added"), "by the second");
    EXPECT_EQ(FirstText(first, "Keep"), "kept");
    first.Close();
    second.Close();
}

/* Values of each kind read, changed and read again in one open, and bodies held while other items
 * of the note are made, deleted, renamed and grown: each held body reads its own value. */
TEST_F(NoteTest, ValuesReadChangedAndReadAgainWhileOtherItemsChange)
{
    std::vector<std::string> longList;
    for (int i = 0; i < 400; ++i)
        longList.push_back("entry " + std::to_string(i) + std::string(20, char('a' + i % 26)));
    NOTEID id;
    {
        QDNote made = NewNote();
        QDText text, list;
        text << QDString("one text");
        for (const std::string& e : longList)
            list << QDString(e.c_str());
        QDNumbers numbers;
        numbers << 1.5 << -2.0;
        QDDatetimes times;
        times << QDDatetime(QDString("03/04/2001 10:00:00"), nullptr);
        ASSERT_EQ(made.CreateItem(QDString("Text"), text, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
        ASSERT_EQ(made.CreateItem(QDString("List"), list, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
        ASSERT_EQ(made.CreateItem(QDString("Numbers"), numbers, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
        ASSERT_EQ(made.CreateItem(QDString("Times"), times, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
        ASSERT_EQ(made.CreateItem(QDString("Other"), text, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
        ASSERT_EQ(made.Save(), 0u);
        id = made.GetNoteBody()->GetNoteID();
        made.Close();
    }
    QDNote note(Db(), id);
    ASSERT_EQ(note.Open(), 0u);
    QDText text, list;
    QDNumbers numbers;
    QDDatetimes times;
    QDItem raw;
    ASSERT_EQ(note.GetItem(QDString("Text"), &text), 0u);
    ASSERT_EQ(note.GetItem(QDString("List"), &list), 0u);
    ASSERT_EQ(note.GetItem(QDString("Numbers"), &numbers), 0u);
    ASSERT_EQ(note.GetItem(QDString("Times"), &times), 0u);
    ASSERT_EQ(note.GetItem(QDString("Other"), &raw), 0u);
    ASSERT_EQ(Texts(list), longList);
    const QDDatetime when(QDString("03/04/2001 10:00:00"), nullptr);

    auto readAll = [&](const std::vector<std::string>& wantList, const char* wantText, double firstNumber,
                       const char* step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(Texts(text), std::vector<std::string>{wantText});
        EXPECT_EQ(Texts(list), wantList);
        ASSERT_EQ(numbers.GetCount(), 2u);
        EXPECT_EQ(double(numbers[0]), firstNumber);
        EXPECT_EQ(double(numbers[1]), -2.0);
        ASSERT_EQ(times.GetCount(), 1u);
        EXPECT_EQ(QDDatetime(times[0]).GetTIMEDATE().date, when.GetTIMEDATE().date);
        EXPECT_EQ(QDDatetime(times[0]).GetTIMEDATE().time, when.GetTIMEDATE().time);
        WORD type = 0;
        ASSERT_EQ(raw.Read(0, sizeof type, &type), 0u);
        EXPECT_EQ(type, TYPE_TEXT);
        // Found again by name: the same values.
        QDText byName;
        ASSERT_EQ(note.GetItem(QDString("list"), &byName), 0u);
        EXPECT_EQ(Texts(byName), wantList);
        QDNumbers numbersByName;
        ASSERT_EQ(note.GetItem(QDString("NUMBERS"), &numbersByName), 0u);
        EXPECT_EQ(double(numbersByName[0]), firstNumber);
    };
    readAll(longList, "one text", 1.5, "as opened");

    // The held bodies' own values changed.
    ASSERT_EQ(text.SetValue(QDString("changed text")), 0u);
    std::vector<std::string> changedList = longList;
    ASSERT_EQ(list.Delete(10, 5), 0u);
    changedList.erase(changedList.begin() + 10, changedList.begin() + 15);
    ASSERT_EQ(list.Insert(0, QDString("inserted first")), 0u);
    changedList.insert(changedList.begin(), "inserted first");
    numbers[0] = 7.25;
    readAll(changedList, "changed text", 7.25, "own values changed");

    // Other items made, grown, renamed and deleted while the bodies are held.
    QDText fresh;
    ASSERT_EQ(note.CreateItem(QDString("Fresh"), &fresh, 0, QDITEMOPTION_NO_REPLACE), 0u);
    for (int i = 0; i < 200; ++i)
        fresh << QDString(std::string(50, 'f').c_str());
    readAll(changedList, "changed text", 7.25, "another item made and grown");
    ASSERT_EQ(note.RenameItem(QDString("Other"), QDString("Renamed")), 0u);
    readAll(changedList, "changed text", 7.25, "another item renamed");
    ASSERT_EQ(note.DeleteItem(QDString("Fresh")), 0u);
    readAll(changedList, "changed text", 7.25, "another item deleted");
    Append(note.GetNoteHandle(1), "Engine", TYPE_TEXT, "through the engine");
    readAll(changedList, "changed text", 7.25, "another item appended by the engine");

    QDNote again = SaveAndReopen(note);
    QDText listAgain;
    ASSERT_EQ(again.GetItem(QDString("List"), &listAgain), 0u);
    EXPECT_EQ(Texts(listAgain), changedList);
    EXPECT_EQ(FirstText(again, "Text"), "changed text");
    EXPECT_EQ(FirstText(again, "Renamed"), "one text");
    again.Close();
}

/* Strings taken from entries outlive the note's close and the database's close; bodies and their
 * entries still held after the close refuse their values rather than read freed memory or another
 * note's, and let go cleanly after the database has closed. */
TEST_F(NoteTest, TakenStringsOutliveTheNoteAndTheDatabase)
{
    NOTEHANDLE h = 0;
    ASSERT_EQ(0, PcNoteCreate(Handle(), &h));
    Append(h, "Subject", TYPE_TEXT, "kept after the close");
    const double number = 2.5;
    Append(h, "Number", TYPE_NUMBER, std::string(reinterpret_cast<const char*>(&number), sizeof number));
    NOTEID id = qdtest::SaveAndClose(h);
    QDString taken, takenLong;
    QDText held;
    QDNumbers numbers;
    std::unique_ptr<QDTextElement> entry;
    std::unique_ptr<QDNumbersElement> numberEntry;
    QDItem plain;
    {
        QDNote note(Db(), id);
        ASSERT_EQ(note.Open(), 0u);
        ASSERT_EQ(note.GetItem(QDString("Subject"), &held), 0u);
        ASSERT_EQ(note.GetItem(QDString("Number"), &numbers), 0u);
        ASSERT_EQ(note.GetItem(QDString("number"), &plain), 0u);
        taken = QDString(held[0]);
        held << QDString(std::string(2000, 'z').c_str());
        takenLong = QDString(held[1]);
        entry = std::make_unique<QDTextElement>(held[1]);
        numberEntry = std::make_unique<QDNumbersElement>(numbers[0]);
        EXPECT_EQ(double(*numberEntry), 2.5);
        ASSERT_EQ(note.Close(), 0u);
    }
    EXPECT_EQ(Text(taken), "kept after the close");
    EXPECT_EQ(Thrown([&] { (void)QDString(held[0]); }), QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
    EXPECT_EQ(Thrown([&] { (void)QDString(*entry); }), QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
    EXPECT_EQ(Thrown([&] { (void)double(*numberEntry); }), QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
    char byte = 0;
    EXPECT_EQ(plain.Read(0, 1, &byte), QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
    ASSERT_EQ(db.Close(), 0u);
    EXPECT_EQ(Text(taken), "kept after the close");
    EXPECT_EQ(Text(takenLong), std::string(2000, 'z'));
    entry.reset();
    numberEntry.reset();
    held = QDText();
    numbers = QDNumbers();
    plain = QDItem();
    EXPECT_EQ(Text(takenLong), std::string(2000, 'z'));
}

/* Many notes open at once, read, and closed in other orders than they were opened; a closed note's
 * handle is used again by other notes, whose items are their own. */
TEST_F(NoteTest, ManyOpenNotesClosedInOtherOrdersAndHandlesUsedAgain)
{
    constexpr int kNotes = 24;
    std::vector<NOTEID> ids;
    for (int i = 0; i < kNotes; ++i)
        ids.push_back(SavedNote({{"Subject", "note " + std::to_string(i)}, {"N" + std::to_string(i), "own"}}));
    std::vector<std::unique_ptr<QDNote>> open(kNotes);
    for (int i = 0; i < kNotes; ++i) {
        open[i] = std::make_unique<QDNote>(Db(), ids[i]);
        ASSERT_EQ(open[i]->Open(), 0u);
    }
    auto readOpen = [&](const char* step) {
        for (int i = 0; i < kNotes; ++i) {
            if (!open[i]->IsOpen())
                continue;
            EXPECT_EQ(FirstText(*open[i], "Subject"), "note " + std::to_string(i)) << step << " " << i;
            EXPECT_EQ(FirstText(*open[i], ("n" + std::to_string(i)).c_str()), "own") << step << " " << i;
            EXPECT_EQ(FirstText(*open[i], ("N" + std::to_string((i + 1) % kNotes)).c_str()), Missing())
                << step << " " << i;
        }
    };
    readOpen("all open");
    // Closed: every third from the back, then the odd ones, then the rest; read between each.
    for (int i = kNotes - 1; i >= 0; i -= 3)
        ASSERT_EQ(open[i]->Close(), 0u);
    readOpen("every third closed");
    for (int i = 1; i < kNotes; i += 2)
        if (open[i]->IsOpen()) {
            ASSERT_EQ(open[i]->Close(), 0u);
        }
    readOpen("odd ones closed");

    // Handles let go of are given to the next opens: one note closed, other notes opened, each
    // reading its own items, also after an item change in the note opened under the old handle.
    for (int round = 0; round < 6; ++round) {
        QDNote a(Db(), ids[round]);
        ASSERT_EQ(a.Open(), 0u);
        QDText held;
        ASSERT_EQ(a.GetItem(QDString("Subject"), &held), 0u);
        NOTEHANDLE was = a.GetNoteHandle(1);
        ASSERT_EQ(a.Close(), 0u);
        int other = kNotes - 1 - round;
        QDNote b(Db(), ids[other]);
        ASSERT_EQ(b.Open(), 0u);
        SCOPED_TRACE(b.GetNoteHandle(1) == was ? "same handle" : "another handle");
        EXPECT_EQ(FirstText(b, "Subject"), "note " + std::to_string(other));
        EXPECT_EQ(FirstText(b, ("N" + std::to_string(round)).c_str()), Missing());
        EXPECT_EQ(FirstText(b, ("N" + std::to_string(other)).c_str()), "own");
        // The body held from the closed note reads nothing of the new one.
        EXPECT_EQ(Thrown([&] { (void)QDString(held[0]); }), QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
        QDText t;
        t << QDString("changed");
        ASSERT_EQ(b.CreateItem(QDString("Subject"), t, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
        EXPECT_EQ(FirstText(b, "Subject"), "changed");
        ASSERT_EQ(b.Close(), 0u);
    }
    for (auto& n : open)
        if (n->IsOpen()) {
            ASSERT_EQ(n->Close(), 0u);
        }
    open.clear();
    // The notes opened later read as stored (the changes above were not saved).
    for (int i = 0; i < kNotes; ++i)
        EXPECT_EQ(StoredText(ids[i], "Subject"), "note " + std::to_string(i)) << i;
}

/* Two threads, each with its own session and database handle on one file, open their own notes,
 * read, change and read again at once; each reads only its own notes' values. */
TEST_F(NoteTest, TwoThreadsReadTheirOwnNotesOfOneFileAtOnce)
{
    constexpr int kThreads = 2, kNotes = 20, kRounds = 3;
    std::vector<std::vector<NOTEID>> ids(kThreads);
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kNotes; ++i)
            ids[t].push_back(SavedNote({{"Owner", "thread " + std::to_string(t)}, {"Index", std::to_string(i)}}));
    std::atomic<int> wrong{0}, read{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            if (!qdtest::WithOwnDatabase("notes.vdx", [&](QDDatabase& file) {
                const std::string owner = "thread " + std::to_string(t);
                for (int round = 0; round < kRounds; ++round)
                    for (int i = 0; i < kNotes; ++i) {
                        QDNote note(file.GetDatabaseBody(), ids[t][i]);
                        if (note.Open()) {
                            ++wrong;
                            continue;
                        }
                        QDText text;
                        text << QDString((owner + " changed").c_str());
                        bool ok = FirstText(note, "owner") == owner && FirstText(note, "INDEX") == std::to_string(i) &&
                                  note.CreateItem(QDString("Owner"), text, 0, QDITEMOPTION_REPLACE, nullptr) == 0 &&
                                  FirstText(note, "Owner") == owner + " changed" &&
                                  FirstText(note, "Index") == std::to_string(i);
                        if (ok)
                            ++read;
                        else
                            ++wrong;
                        note.Close();
                    }
            }))
                ++wrong;
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(read.load(), kThreads * kNotes * kRounds);
}

/* The class of the handle is checked against the first item of the name, before and after the
 * open has made that item's body; the item type by name is found among the note's items in any
 * letter case and with accents aside; the items listed after a few look-ups are in the note's
 * order, with items made since at the end. */
TEST_F(NoteTest, HandleClassesTypesAndOrderFollowTheNotesItems)
{
    NOTEHANDLE h = 0;
    ASSERT_EQ(0, PcNoteCreate(Handle(), &h));
    const double number = 4.5;
    Append(h, "Mixed", TYPE_NUMBER, std::string(reinterpret_cast<const char*>(&number), sizeof number));
    Append(h, "Mixed", TYPE_TEXT, "text after the number");
    Append(h, "Plain", TYPE_TEXT, "plain");
    Append(h, "Last", TYPE_TEXT, "last");
    Append(h, "Café", TYPE_TEXT, "coffee");
    NOTEID id = qdtest::SaveAndClose(h);

    QDNote note(Db(), id);
    ASSERT_EQ(note.Open(), 0u);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round ? "with the body made" : "before any body is made");
        QDText asText;
        EXPECT_EQ(note.GetItem(QDString("mixed"), &asText), QDERR_INCORRECT_ITEM_TYPE_SPECIFIED);
        QDNumbers asNumbers;
        ASSERT_EQ(note.GetItem(QDString("MIXED"), &asNumbers), 0u);
        ASSERT_EQ(asNumbers.GetCount(), 1u);
        EXPECT_EQ(double(asNumbers[0]), 4.5);
        QDNumbers wrong;
        EXPECT_EQ(note.GetItem(QDString("Plain"), &wrong), QDERR_INCORRECT_ITEM_TYPE_SPECIFIED);
        QDItem any;
        EXPECT_EQ(note.GetItem(QDString("plain"), &any), 0u);
    }
    // An accent aside (the name's length the same), and the letter case of plain letters.
    EXPECT_EQ(note.GetItemType(QDString("CAFÈ")), 0x501u);
    EXPECT_EQ(FirstText(note, "CAFé"), "coffee");
    EXPECT_EQ(note.GetItemType(QDString("MIXED")), 0x301u);
    EXPECT_EQ(note.GetItemType(QDString("Nothing")), 0x80000000u);
    EXPECT_EQ(note.GetItemCount(), 5u);

    QDText last;
    ASSERT_EQ(note.GetItem(QDString("Last"), &last), 0u);
    QDText made;
    ASSERT_EQ(note.CreateItem(QDString("Made"), &made, 0, QDITEMOPTION_NO_REPLACE), 0u);
    EXPECT_EQ(note.CreateItem(QDString("made"), &made, 0, QDITEMOPTION_NO_REPLACE), QDERR_ITEM_ALREADY_EXISTS_NOTE);
    QDItemArray all;
    ASSERT_EQ(note.GetItems(&all, 0xFFFFFFFF), 0u);
    std::vector<std::string> names;
    for (DWORD i = 0; i < all.GetCount(); ++i)
        names.push_back(Text(all[i].GetName()));
    EXPECT_EQ(names, (std::vector<std::string>{"Mixed", "Mixed", "Plain", "Last", "Café", "Made"}));
    note.Close();
}

/* Rich text stored as pieces of one name among other items: one body stands for every composite
 * piece of its name, a text item of that name keeps a body of its own, and each is found by name
 * with the handle of its kind, before and after the note's other bodies are made. */
TEST_F(NoteTest, RichTextPiecesAndAnItemOfTheSameNameAreFoundByName)
{
    // A composite value as the library writes it.
    std::string composite;
    {
        QDNote made = NewNote();
        QDRichText body;
        ASSERT_EQ(made.CreateItem(QDString("Body"), &body, 0, QDITEMOPTION_NO_REPLACE), 0u);
        ASSERT_EQ(body.Append(QDString("piece"), 0), 0u);
        ASSERT_EQ(made.Save(), 0u);
        NOTEHANDLE h = made.GetNoteHandle(1);
        BLOCKID value{};
        DWORD length = 0;
        ASSERT_EQ(0, PcItemInfo(h, "Body", 4, nullptr, nullptr, &value, &length));
        const char* bytes = static_cast<const char*>(PcMemLock(value.pool)) + value.offset;
        composite.assign(bytes + sizeof(WORD), length - sizeof(WORD));
        PcMemUnlock(value.pool);
        made.Close();
    }
    NOTEHANDLE h = 0;
    ASSERT_EQ(0, PcNoteCreate(Handle(), &h));
    Append(h, "Text", TYPE_COMPOSITE, composite);
    Append(h, "Other", TYPE_COMPOSITE, composite);
    Append(h, "Text", TYPE_COMPOSITE, composite);
    Append(h, "TEXT", TYPE_TEXT, "plain text of the name");
    Append(h, "After", TYPE_TEXT, "after");
    NOTEID id = qdtest::SaveAndClose(h);

    QDNote note(Db(), id);
    ASSERT_EQ(note.Open(), 0u);
    QDRichText text;
    ASSERT_EQ(note.GetItem(QDString("text"), &text), 0u);
    QDString all;
    ASSERT_EQ(text.GetText(&all, nullptr), 0u);
    EXPECT_EQ(std::string(all.GetBuf()).find("piece"), 0u);
    EXPECT_NE(std::string(all.GetBuf()).rfind("piece"), 0u) << "the third item is a piece of the first";
    QDText plain;
    EXPECT_EQ(note.GetItem(QDString("Text"), &plain), QDERR_INCORRECT_ITEM_TYPE_SPECIFIED);
    EXPECT_EQ(FirstText(note, "after"), "after");
    // Text, Other, the text item, After.
    EXPECT_EQ(note.GetItemCount(), 4u);
    QDItemArray texts;
    ASSERT_EQ(note.GetItems(&texts, 0x501), 0u);
    ASSERT_EQ(texts.GetCount(), 2u);
    EXPECT_EQ(Texts(QDText(texts[0])), std::vector<std::string>{"plain text of the name"});
    QDRichText other;
    ASSERT_EQ(note.GetItem(QDString("OTHER"), &other), 0u);
    EXPECT_EQ(note.GetItem(QDString("text"), &text), 0u);
    note.Close();
}

/* An item array taken in an open is the items as they were when it was taken: an item deleted
 * since stays listed (deleted), one made since is not; once the note closes the array is closed
 * and an item handle taken from it refuses its value. */
TEST_F(NoteTest, AnItemArrayKeepsTheItemsOfItsMomentAndClosesWithTheNote)
{
    NOTEID id = SavedNote({{"A", "a"}, {"B", "b"}, {"C", "c"}});
    QDNote note(Db(), id);
    ASSERT_EQ(note.Open(), 0u);
    ASSERT_EQ(FirstText(note, "c"), "c");
    QDItemArray all;
    ASSERT_EQ(note.GetItems(&all, 0xFFFFFFFF), 0u);
    ASSERT_EQ(all.GetCount(), 3u);
    ASSERT_EQ(note.DeleteItem(QDString("B")), 0u);
    QDText d;
    d << QDString("d");
    ASSERT_EQ(note.CreateItem(QDString("D"), d, 0, QDITEMOPTION_NO_REPLACE, nullptr), 0u);
    ASSERT_EQ(all.GetCount(), 3u);
    EXPECT_EQ(Text(all[0].GetName()), "A");
    EXPECT_TRUE(all[1].IsDeleted());
    EXPECT_EQ(Texts(QDText(all[2])), std::vector<std::string>{"c"});
    QDItem kept = all[0];
    ASSERT_EQ(note.Close(), 0u);
    EXPECT_EQ(Thrown([&] { (void)all[0]; }), QDERR_NO_BODY);
    char byte = 0;
    EXPECT_EQ(kept.Read(0, 1, &byte), QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
    ASSERT_EQ(note.Open(), 0u);
    EXPECT_EQ(FirstText(note, "B"), "b") << "the deletion was not saved";
    EXPECT_EQ(FirstText(note, "D"), Missing());
    note.Close();
}

/* A value locked through its body keeps its block locked in the platform until the last unlock,
 * on the first lock of the open and on every later one: while it is, the platform neither frees
 * nor moves the value under the address the body gave out. */
TEST_F(NoteTest, AValueLockedThroughItsBodyIsLockedInThePlatformOnEveryLock)
{
    NOTEID id = SavedNote({{"Subject", "locked value"}, {"Other", "other"}});
    QDNote note(Db(), id);
    ASSERT_EQ(note.Open(), 0u);
    QDText subject;
    ASSERT_EQ(note.GetItem(QDString("Subject"), &subject), 0u);
    NOTEHANDLE h = note.GetNoteHandle(1);
    BLOCKID value{};
    ASSERT_EQ(0, PcItemInfo(h, "Subject", 7, nullptr, nullptr, &value, nullptr));
    QDItemBody* body = subject.GetItemBody();
    for (int lock = 1; lock <= 3; ++lock) {
        SCOPED_TRACE("lock " + std::to_string(lock));
        WORD before = PcMemLockCount(value.pool);
        {
            QDItemValueLock held(body);
            EXPECT_EQ(std::memcmp(held.get() + sizeof(WORD), "locked value", 12), 0);
            EXPECT_EQ(PcMemLockCount(value.pool), before + 1);
            // The platform keeps the block where the body's address points.
            EXPECT_EQ(PcItemDelete(h, "Subject", 7), ERR_MEM_LOCKED);
            BLOCKID moved = value;
            EXPECT_NE(PcItemValueRealloc(subject.GetItemBody()->GetItemBlockID(), &moved, 4000), NOERROR);
            EXPECT_EQ(std::memcmp(held.get() + sizeof(WORD), "locked value", 12), 0);
        }
        EXPECT_EQ(PcMemLockCount(value.pool), before);
        // Another item of the note read between the locks.
        EXPECT_EQ(FirstText(note, "Other"), "other");
    }
    EXPECT_EQ(Texts(subject), std::vector<std::string>{"locked value"});
    note.Close();
}

/* Items changed underneath the note through the platform on its own handle, then the note brought
 * back in line with them: held handles of changed items read the new values, one of an unchanged
 * item keeps its body, one of a removed item is closed, an item that changed its kind gets a body
 * of the new kind, and look-ups by name find what the note now holds. */
TEST_F(NoteTest, ItemsChangedThroughThePlatformThenRefreshedAreFoundAsTheyNowAre)
{
    NOTEID id = SavedNote({{"Subject", "old subject"}, {"Keep", "kept"}, {"Gone", "gone"}, {"Kind", "text"}});
    QDNote note(Db(), id);
    ASSERT_EQ(note.Open(), 0u);
    QDText subject, keep, gone, kind;
    ASSERT_EQ(note.GetItem(QDString("Subject"), &subject), 0u);
    ASSERT_EQ(note.GetItem(QDString("Keep"), &keep), 0u);
    ASSERT_EQ(note.GetItem(QDString("Gone"), &gone), 0u);
    ASSERT_EQ(note.GetItem(QDString("Kind"), &kind), 0u);
    QDItemBody* keptBody = keep.GetItemBody();
    NOTEHANDLE h = note.GetNoteHandle(1);
    ASSERT_EQ(0, PcItemSetText(h, "Subject", "new subject", 0xFFFF));
    ASSERT_EQ(0, PcItemDelete(h, "Gone", 4));
    ASSERT_EQ(0, PcItemDelete(h, "Kind", 4));
    const double number = 9.0;
    Append(h, "Kind", TYPE_NUMBER, std::string(reinterpret_cast<const char*>(&number), sizeof number));
    Append(h, "Added", TYPE_TEXT, "added");
    ASSERT_EQ(note.RefreshObjectFromNoteHandle(), 0u);

    EXPECT_EQ(Texts(subject), std::vector<std::string>{"new subject"});
    EXPECT_EQ(keep.GetItemBody(), keptBody);
    EXPECT_EQ(Texts(keep), std::vector<std::string>{"kept"});
    EXPECT_EQ(Thrown([&] { (void)QDString(gone[0]); }), QDERR_ITEM_UNINITIALIZED_POSSIBLY_BECAUSE);
    EXPECT_EQ(FirstText(note, "subject"), "new subject");
    EXPECT_EQ(FirstText(note, "Gone"), Missing());
    EXPECT_EQ(FirstText(note, "ADDED"), "added");
    EXPECT_EQ(FirstText(note, "Keep"), "kept");
    QDNumbers asNumbers;
    ASSERT_EQ(note.GetItem(QDString("Kind"), &asNumbers), 0u);
    EXPECT_EQ(double(asNumbers[0]), 9.0);
    QDText asText;
    EXPECT_EQ(note.GetItem(QDString("Kind"), &asText), QDERR_INCORRECT_ITEM_TYPE_SPECIFIED);
    EXPECT_EQ(note.GetItemCount(), 4u);
    note.Close();
}

/* A note of more items than the note describes in one reply, with names of the longest length the
 * note takes: each is found by name in any letter case, before and after an item near the end
 * goes, and the open's count of items is the note's. */
TEST_F(NoteTest, ManyItemsAndTheLongestNamesAreFoundByName)
{
    constexpr int kItems = 150;
    const std::string longest(MAXITEMNAME, 'n');
    const std::string longestOther = std::string(MAXITEMNAME - 1, 'n') + "x";
    NOTEHANDLE h = 0;
    ASSERT_EQ(0, PcNoteCreate(Handle(), &h));
    for (int i = 0; i < kItems; ++i)
        Append(h, ("Item" + std::to_string(i)).c_str(), TYPE_TEXT, "value " + std::to_string(i));
    Append(h, longest.c_str(), TYPE_TEXT, "longest");
    Append(h, longestOther.c_str(), TYPE_TEXT, "longest other");
    NOTEID id = qdtest::SaveAndClose(h);

    QDNote note(Db(), id);
    ASSERT_EQ(note.Open(), 0u);
    std::string upper = longest;
    for (char& c : upper)
        c = 'N';
    EXPECT_EQ(FirstText(note, upper.c_str()), "longest");
    EXPECT_EQ(FirstText(note, longestOther.c_str()), "longest other");
    for (int i = kItems - 1; i >= 0; i -= 7)
        EXPECT_EQ(FirstText(note, ("ITEM" + std::to_string(i)).c_str()), "value " + std::to_string(i)) << i;
    ASSERT_EQ(note.DeleteItem(QDString("Item140")), 0u);
    EXPECT_EQ(FirstText(note, "item140"), Missing());
    EXPECT_EQ(FirstText(note, "item141"), "value 141");
    EXPECT_EQ(FirstText(note, "item14"), "value 14");
    EXPECT_EQ(FirstText(note, upper.c_str()), "longest");
    EXPECT_EQ(note.GetItemCount(), (DWORD)kItems + 1);
    note.Close();
}
