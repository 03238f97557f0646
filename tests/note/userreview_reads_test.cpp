/*
 * userreview_reads_test.cpp: the reading paths as a caller of the library meets them: notes bound
 * by id and opened later, text entries taken out of items, items found by name after changes,
 * look-ups by universal id and the changed-notes list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "notefixture.h"
#include "qddoc.h"
#include "qddts.h"
#include "pcnoteread.h"
#include "qdnum.h"
#include "qdview.h"
#include "subjectview.h"
#include "qdvfnav.h"
#include "qdformula.h"

using qdtest::NoteTest;

namespace {

/* Rewrites the "Subject" of a saved note through the engine on the given database handle. */
void EngineSubject(DBHANDLE db, NOTEID id, const std::string& text)
{
    NOTEHANDLE h = 0;
    ASSERT_EQ(0, PcNoteOpen(db, id, 0, &h));
    ASSERT_EQ(0, PcItemDelete(h, "Subject", 7));
    ASSERT_EQ(0, PcItemAppend(h, 0, "Subject", 7, TYPE_TEXT, text.data(), text.size()));
    ASSERT_EQ(0, PcNoteUpdate(h, 0));
    ASSERT_EQ(0, PcNoteClose(h));
}

std::string SubjectOf(QDNote& note)
{
    QDText subject;
    if (note.GetItem(QDString("Subject"), &subject) != 0 || subject.GetCount() == 0)
        return "<none>";
    return QDString(subject[0]).GetBuf();
}

std::set<DWORD> Ids(QDNoteArray& notes)
{
    std::set<DWORD> ids;
    for (DWORD i = 0; i < notes.GetCount(); ++i)
        ids.insert(notes.GetNoteID(i));
    return ids;
}

}  // namespace

/* Many notes bound at once, more than are read ahead at the bind, each changed after its bind by
 * one writer or another and then opened: every open reads what was saved last. */
TEST_F(NoteTest, ManyBoundNotesOpenAsSavedAfterTheirBinds)
{
    QDDatabase second;
    ASSERT_EQ(second.CreateDatabaseBody(&session, QDString("notes.vdx"), QDString("")), 0u);
    ASSERT_EQ(second.Open(0), 0u);
    constexpr int kNotes = 90;
    std::vector<NOTEID> ids;
    for (int i = 0; i < kNotes; ++i)
        ids.push_back(SavedNote({{"Subject", "as bound " + std::to_string(i)}}));
    std::vector<std::unique_ptr<QDNote>> bound;
    for (NOTEID id : ids)
        bound.push_back(std::make_unique<QDNote>(Db(), id));
    // A third of them saved by this database handle, a third by another one, a third left alone.
    for (int i = 0; i < kNotes; ++i) {
        if (i % 3 == 0) {
            ASSERT_NO_FATAL_FAILURE(EngineSubject(Handle(), ids[i], "same handle " + std::to_string(i)));
        } else if (i % 3 == 1) {
            ASSERT_NO_FATAL_FAILURE(
                EngineSubject(second.GetDatabaseBody()->GetDbHandle(), ids[i], "second handle " + std::to_string(i)));
        }
    }
    for (int i = 0; i < kNotes; ++i) {
        const std::string want = (i % 3 == 0   ? "same handle "
                                  : i % 3 == 1 ? "second handle "
                                               : "as bound ") +
                                 std::to_string(i);
        ASSERT_EQ(bound[i]->Open(), 0u) << i;
        EXPECT_EQ(SubjectOf(*bound[i]), want) << i;
    }
    // Open at once, then closed and opened again, they still read the same.
    for (int i = 0; i < kNotes; ++i) {
        ASSERT_EQ(bound[i]->Close(), 0u) << i;
        ASSERT_EQ(bound[i]->Open(), 0u) << i;
        EXPECT_NE(SubjectOf(*bound[i]), "<none>") << i;
    }
    bound.clear();
    second.Close();
}

/* A bound note opened reports the header of the note as it stands at the open, whether the bind's
 * read served the open or the note was saved since the bind: id, universal id, modified time and
 * class are those the engine gives for the open note's own handle. */
TEST_F(NoteTest, ABoundNoteOpensWithTheHeaderOfTheNoteAsItStands)
{
    struct Case {
        const char* what;
        bool savedSinceBind;
    };
    const Case cases[] = {{"unchanged since its bind", false}, {"saved since its bind", true}};
    for (const Case& c : cases) {
        NOTEID id = SavedNote({{"Subject", "header"}});
        QDNote bound(Db(), id);
        if (c.savedSinceBind) {
            ASSERT_NO_FATAL_FAILURE(EngineSubject(Handle(), id, "saved again"));
        }
        ASSERT_EQ(bound.Open(), 0u) << c.what;
        NOTEID engineId = 0;
        ORIGINATORID engineOid{};
        WORD engineClass = 0;
        TIMEDATE engineModified{};
        ASSERT_EQ(0, PcNoteIdentity(bound.GetNoteBody()->GetNoteHandle(), &engineId, &engineOid, &engineClass,
                                    &engineModified));
        QDNoteBody* body = bound.GetNoteBody();
        EXPECT_EQ(body->GetNoteID(), engineId) << c.what;
        EXPECT_EQ(0, std::memcmp(body->GetOriginatorID(), &engineOid, sizeof engineOid)) << c.what;
        EXPECT_EQ(body->GetNoteClass(), engineClass) << c.what;
        EXPECT_EQ(body->GetLastModifiedTime().date, engineModified.date) << c.what;
        EXPECT_EQ(body->GetLastModifiedTime().time, engineModified.time) << c.what;
        EXPECT_EQ(bound.GetLastModified().GetTIMEDATE().time, engineModified.time) << c.what;
        EXPECT_EQ(SubjectOf(bound), c.savedSinceBind ? "saved again" : "header") << c.what;
        ASSERT_EQ(bound.Close(), 0u) << c.what;
    }
}

/* Items read by name right after the open, each into handles of every value kind and the plain
 * one: a handle of the item's own kind (or the plain one) is bound to the item's body, the same
 * body for every read of the item; a handle of another kind is refused and left unbound, and the
 * item reads through its own kind afterwards all the same. */
TEST_F(NoteTest, ItemsReadAtTheOpenBindOnlyHandlesOfTheirKind)
{
    QDNote made = NewNote();
    QDText single, list;
    single << QDString("one text");
    list << QDString("first") << QDString("second");
    QDNumbers numbers;
    numbers << 1.5;
    QDDatetimes times;
    times << QDDatetime(TIMEDATE{360000, 0x00250000u + 2460000u});
    ASSERT_EQ(made.CreateItem(QDString("Single"), single, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
    ASSERT_EQ(made.CreateItem(QDString("List"), list, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
    ASSERT_EQ(made.CreateItem(QDString("Amount"), numbers, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
    ASSERT_EQ(made.CreateItem(QDString("When"), times, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
    enum Kind { Plain, Text, Numbers, Times };
    struct Case {
        const char* item;
        Kind kind;
    };
    const Case items[] = {{"Single", Text}, {"List", Text}, {"Amount", Numbers}, {"When", Times}};
    const Kind handles[] = {Plain, Text, Numbers, Times};
    for (const Case& c : items) {
        for (Kind first : handles) {
            QDNote note = SaveAndReopen(made);
            QDText t;
            QDNumbers n;
            QDDatetimes d;
            QDItem p;
            QDItem* handle[] = {&p, &t, &n, &d};
            const bool fits = first == Plain || first == c.kind;
            QDRESULT got = note.GetItem(QDString(c.item), handle[first]);
            EXPECT_EQ(got == 0, fits) << c.item << " as " << first << ": " << std::hex << got;
            EXPECT_EQ(handle[first]->GetItemBody() != nullptr, fits) << c.item << " as " << first;
            // The item's own kind reads it now, to the body a fitting first read was bound to.
            QDItem* own = handle[c.kind];
            QDItemBody* before = handle[first]->GetItemBody();
            if (first != c.kind) {
                ASSERT_EQ(note.GetItem(QDString(c.item), own), 0u) << c.item << " after " << first;
            }
            if (fits) {
                EXPECT_EQ(own->GetItemBody(), before) << c.item << " after " << first;
            }
            switch (c.kind) {
            case Text:
                EXPECT_EQ(QDString(t[0]).GetBuf(), std::string(c.item == std::string("List") ? "first" : "one text"));
                break;
            case Numbers:
                EXPECT_EQ(double(n[0]), 1.5);
                break;
            case Times:
                EXPECT_EQ(QDDatetime(d[0]).GetTIMEDATE().time, 360000u);
                break;
            default:
                break;
            }
            made = note;
        }
    }
    ASSERT_EQ(made.Close(), 0u);
}

/* A value item read by name at once after the open gets its body from what the open listed; the
 * same item read after the open's walk has made every body must look the same: its name as stored
 * (asked for in other letters), its flags, type, size and entry count, and its first entry. */
TEST_F(NoteTest, AValueReadByNameAtTheOpenIsTheBodyTheWalkOfItsItemsMakes)
{
    const double cost = 2.5;
    const TIMEDATE start{360000, 0x00250000u + 2460000u};
    struct Case {
        const char* stored;
        const char* asked;
        WORD type;
        std::string data;
        WORD flags;
        DWORD count;
    };
    const Case cases[] = {
        {"Title", "TITLE", TYPE_TEXT, "a title", ITEM_SUMMARY, 1},
        {"Blank", "blank", TYPE_TEXT, "", 0, 0},
        {"Names", "nAMES", TYPE_TEXT_LIST, std::string("\x02\x00\x01\x00\x02\x00xyz", 9), ITEM_NAMES | ITEM_READERS, 2},
        {"Cost", "cost", TYPE_NUMBER, std::string(reinterpret_cast<const char*>(&cost), sizeof cost), ITEM_SUMMARY, 1},
        {"Start", "START", TYPE_TIME, std::string(reinterpret_cast<const char*>(&start), sizeof start), 0, 1},
    };
    NOTEHANDLE made = 0;
    ASSERT_EQ(0, PcNoteCreate(Handle(), &made));
    for (const Case& c : cases)
        Append(made, c.stored, c.type, c.data, c.flags);
    const NOTEID id = qdtest::SaveAndClose(made);

    struct Seen {
        std::string name;
        WORD flags = 0, type = 0;
        DWORD size = 0, count = 0;
        std::string first;
    };
    auto read = [&](const Case& c, bool walkedFirst) {
        Seen seen;
        QDNote note(Db(), id);
        EXPECT_EQ(note.Open(), 0u);
        if (walkedFirst) {
            EXPECT_EQ(note.GetItemCount(), (DWORD)(sizeof cases / sizeof cases[0]));
        }
        QDItem item;
        EXPECT_EQ(note.GetItem(QDString(c.asked), &item), 0u) << c.asked;
        const QDItemBody* body = item.GetItemBody();
        if (!body)
            return seen;
        seen.name.assign(body->GetName(), body->GetNameLength());
        seen.flags = body->GetFlags();
        seen.type = body->GetDataType();
        seen.size = body->GetValueSize();
        seen.count = body->GetCount();
        if (seen.count > 0) {
            switch (c.type) {
            case TYPE_TEXT:
            case TYPE_TEXT_LIST:
                seen.first = QDString(QDText(item)[0]).GetBuf();
                break;
            case TYPE_NUMBER:
                seen.first = std::to_string(double(QDNumbers(item)[0]));
                break;
            default:
                seen.first = std::to_string(QDDatetime(QDDatetimes(item)[0]).GetTIMEDATE().time);
                break;
            }
        }
        // The item is the note's one body for it, whichever way it was asked for.
        QDItem again;
        EXPECT_EQ(note.GetItem(QDString(c.stored), &again), 0u);
        EXPECT_EQ(again.GetItemBody(), body) << c.stored;
        EXPECT_EQ(note.Close(), 0u);
        return seen;
    };
    for (const Case& c : cases) {
        const Seen listed = read(c, false);
        const Seen walked = read(c, true);
        EXPECT_EQ(listed.name, c.stored);
        EXPECT_EQ(listed.flags & c.flags, c.flags) << c.stored;
        EXPECT_EQ(listed.type, c.type) << c.stored;
        EXPECT_EQ(listed.count, c.count) << c.stored;
        EXPECT_EQ(listed.name, walked.name);
        EXPECT_EQ(listed.flags, walked.flags) << c.stored;
        EXPECT_EQ(listed.type, walked.type) << c.stored;
        EXPECT_EQ(listed.size, walked.size) << c.stored;
        EXPECT_EQ(listed.count, walked.count) << c.stored;
        EXPECT_EQ(listed.first, walked.first) << c.stored;
    }
    EXPECT_EQ(read(cases[0], false).first, "a title");
    EXPECT_EQ(read(cases[2], false).first, "x");
}

/* A note saved after its bind by a change made through its own handle (opened, changed, saved,
 * closed) and by a note copied over it from another database is read as it now stands. */
TEST_F(NoteTest, ABoundNoteOpensAsChangedThroughACopyOfItsHandle)
{
    NOTEID id = SavedNote({{"Subject", "first"}});
    QDNote bound(Db(), id);
    QDNote copy(bound);
    ASSERT_EQ(copy.Open(), 0u);
    QDText subject;
    subject << QDString("through the copy");
    ASSERT_EQ(copy.CreateItem(QDString("Subject"), subject, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
    ASSERT_EQ(copy.Save(), 0u);
    ASSERT_EQ(copy.Close(), 0u);
    ASSERT_EQ(bound.Open(), 0u);
    EXPECT_EQ(SubjectOf(bound), "through the copy");
    bound.Close();
}

/* A note bound while its database is open, then the database closed and opened again: the open
 * reads the note, and a bound note whose database closed lets go of it cleanly. */
TEST_F(NoteTest, ABoundNoteOutlivesTheCloseOfItsDatabase)
{
    NOTEID id = SavedNote({{"Subject", "kept"}});
    {
        QDNote bound(Db(), id);
        ASSERT_EQ(db.Close(), 0u);
        ASSERT_EQ(db.Open(0), 0u);
        ASSERT_NO_FATAL_FAILURE(EngineSubject(Handle(), id, "after the reopen"));
        ASSERT_EQ(bound.Open(), 0u);
        EXPECT_EQ(SubjectOf(bound), "after the reopen");
        bound.Close();
    }
    {
        auto bound = std::make_unique<QDNote>(Db(), id);
        ASSERT_EQ(db.Close(), 0u);
        bound.reset();  // under ASan: lets go of what the bind read without the database
    }
}

/* Strings taken from a long text list (more than 64 entries, more than 4 KB) are values of their
 * own: changing one leaves the others and the item as they were; they outlive the note and the
 * database; native text of non-ASCII entries comes back as it went in; and entries taken before
 * the item changed in place keep the text they had. */
TEST_F(NoteTest, TextEntriesAreIndependentValues)
{
    const std::string kLong(70, 'x');
    std::vector<std::string> entries;
    for (int i = 0; i < 100; ++i)
        entries.push_back("entry " + std::to_string(i) + " " + kLong);
    entries[5] = "Grüße aus Köln";
    entries[77] = "日本語のテキスト";
    entries[99] = "ünïcödé at the end";

    QDNote note = NewNote();
    QDText list;
    for (const auto& e : entries)
        list << QDString(e.c_str());
    ASSERT_EQ(note.CreateItem(QDString("List"), list, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
    QDNote saved = SaveAndReopen(note);

    QDText item;
    ASSERT_EQ(saved.GetItem(QDString("List"), &item), 0u);
    ASSERT_EQ(item.GetCount(), entries.size());
    std::vector<QDString> taken;
    for (DWORD i = 0; i < item.GetCount(); ++i)
        taken.push_back(QDString(item[i]));
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(std::string(taken[i].GetPlatformTextPtr()), entries[i]) << i;

    // Copies are independent of each other and of the item.
    QDString copy = taken[77];
    QDString again = taken[77];
    ASSERT_EQ(copy.Append(QDString(" changed")), 0u);
    EXPECT_EQ(std::string(copy.GetPlatformTextPtr()), entries[77] + " changed");
    EXPECT_EQ(std::string(again.GetPlatformTextPtr()), entries[77]);
    EXPECT_EQ(std::string(taken[77].GetPlatformTextPtr()), entries[77]);
    EXPECT_EQ(std::string(QDString(item[77]).GetPlatformTextPtr()), entries[77]);
    ASSERT_EQ(taken[0].ToUpper(), 0u);
    EXPECT_EQ(std::string(QDString(item[0]).GetPlatformTextPtr()), entries[0]);

    // The item changed in place: entries taken before keep their text, new reads see the change.
    QDString before3 = QDString(item[3]);
    QDString before98 = QDString(item[98]);
    item[3] = QDString("replaced three");
    ASSERT_EQ(item.Delete(0, 1), 0u);
    ASSERT_EQ(item.Insert(50, QDString("inserted")), 0u);
    EXPECT_EQ(std::string(before3.GetPlatformTextPtr()), entries[3]);
    EXPECT_EQ(std::string(before98.GetPlatformTextPtr()), entries[98]);
    EXPECT_EQ(std::string(QDString(item[2]).GetPlatformTextPtr()), "replaced three");
    EXPECT_EQ(std::string(QDString(item[50]).GetPlatformTextPtr()), "inserted");
    EXPECT_EQ(std::string(QDString(item[98]).GetPlatformTextPtr()), entries[98]);
    EXPECT_EQ(std::string(QDString(item[99]).GetPlatformTextPtr()), entries[99]);

    // The strings outlive the note and the database.
    QDString last = QDString(item[99]);
    item = QDText();
    ASSERT_EQ(saved.Close(), 0u);
    ASSERT_EQ(db.Close(), 0u);
    EXPECT_EQ(std::string(last.GetPlatformTextPtr()), entries[99]);
    EXPECT_EQ(std::string(before3.GetPlatformTextPtr()), entries[3]);
    for (size_t i = 1; i < entries.size(); ++i)
        EXPECT_EQ(std::string(taken[i].GetPlatformTextPtr()), entries[i]) << i;
}

/* An entry taken, then the item's value replaced through the engine handle of the same note
 * (another writer of the same open note): the string keeps its text. */
TEST_F(NoteTest, AnEntryTakenBeforeTheEngineRewritesTheItemKeepsItsText)
{
    NOTEID id = SavedNote({{"Subject", "original text"}});
    QDNote note(Db(), id);
    ASSERT_EQ(note.Open(), 0u);
    QDText subject;
    ASSERT_EQ(note.GetItem(QDString("Subject"), &subject), 0u);
    QDString taken = QDString(subject[0]);
    ASSERT_EQ(subject.SetValue(QDString("a new value that is longer than the one before it")), 0u);
    EXPECT_EQ(Text(taken), "original text");
    EXPECT_EQ(Text(QDString(subject[0])), "a new value that is longer than the one before it");
    ASSERT_EQ(note.Save(), 0u);
    ASSERT_EQ(note.Close(), 0u);
    EXPECT_EQ(StoredText(id, "Subject"), "a new value that is longer than the one before it");
    EXPECT_EQ(Text(taken), "original text");
}

/* GetItem by name finds items renamed, created, copied in from another note and added since the
 * open, and reads numbers and times as they were written. */
TEST_F(NoteTest, GetItemByNameAfterChangesSinceTheOpen)
{
    NOTEID sourceId = SavedNote({{"Source", "copied text"}});
    NOTEID id = SavedNote({{"Subject", "subject"}, {"Old", "renamed text"}});
    QDNote source(Db(), sourceId);
    ASSERT_EQ(source.Open(), 0u);
    QDNote note(Db(), id);
    ASSERT_EQ(note.Open(), 0u);

    ASSERT_EQ(note.RenameItem(QDString("Old"), QDString("New")), 0u);
    QDText src;
    ASSERT_EQ(source.GetItem(QDString("Source"), &src), 0u);
    ASSERT_EQ(note.CreateItem(src, QDITEMOPTION_REPLACE, nullptr), 0u);
    ASSERT_EQ(note.CreateItem(QDString("Copied"), src, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
    QDNumbers numbers;
    numbers << 1.5 << -2.25 << 1e10;
    ASSERT_EQ(note.CreateItem(QDString("Numbers"), numbers, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
    QDDatetime when(QDString("03/04/2001 10:00:00"), nullptr);
    ASSERT_EQ(note.CreateItem(QDString("When"), TYPE_TIME, &when.GetTIMEDATE(), sizeof(TIMEDATE), 0,
                              QDITEMOPTION_REPLACE, nullptr),
              0u);
    const std::string raw = "raw";
    ASSERT_EQ(note.CreateItem(QDString("Raw"), TYPE_TEXT, raw.data(), (DWORD)raw.size(), 0, QDITEMOPTION_REPLACE,
                              nullptr),
              0u);

    auto check = [&](QDNote& n, const char* where) {
        QDText text;
        EXPECT_EQ(n.GetItem(QDString("Old"), &text), QDPlatformStatus(ERR_ITEM_NOT_FOUND)) << where;
        for (auto [name, want] : {std::pair{"New", "renamed text"}, {"Source", "copied text"},
                                  {"Copied", "copied text"}, {"Subject", "subject"}}) {
            QDText t;
            ASSERT_EQ(n.GetItem(QDString(name), &t), 0u) << where << " " << name;
            ASSERT_EQ(t.GetCount(), 1u) << where << " " << name;
            EXPECT_EQ(Text(QDString(t[0])), want) << where << " " << name;
        }
        QDItem rawItem;
        ASSERT_EQ(n.GetItem(QDString("Raw"), &rawItem), 0u) << where;
        // The value's size counts its type word.
        ASSERT_EQ(rawItem.GetValueSize(), sizeof(WORD) + raw.size()) << where;
        std::string rawRead(raw.size(), '\0');
        ASSERT_EQ(rawItem.Read(sizeof(WORD), (DWORD)raw.size(), rawRead.data()), 0u) << where;
        EXPECT_EQ(rawRead, raw) << where;
        QDNumbers got;
        ASSERT_EQ(n.GetItem(QDString("Numbers"), &got), 0u) << where;
        ASSERT_EQ(got.GetCount(), 3u) << where;
        EXPECT_EQ(double(got[0]), 1.5) << where;
        EXPECT_EQ(double(got[1]), -2.25) << where;
        EXPECT_EQ(double(got[2]), 1e10) << where;
        QDItem time;
        ASSERT_EQ(n.GetItem(QDString("When"), &time), 0u) << where;
        TIMEDATE stored{};
        ASSERT_EQ(time.Read(sizeof(WORD), sizeof stored, &stored), 0u) << where;
        EXPECT_EQ(stored.date, when.GetTIMEDATE().date) << where;
        EXPECT_EQ(stored.time, when.GetTIMEDATE().time) << where;
    };
    check(note, "before the save");
    ASSERT_EQ(note.Save(), 0u);
    check(note, "after the save");
    ASSERT_EQ(note.Close(), 0u);
    ASSERT_EQ(note.Open(), 0u);
    check(note, "reopened");
    note.Close();
    source.Close();
}

/* Look-ups by universal id and the changed-notes list after saves, deletes and copies into
 * another database. */
TEST_F(NoteTest, UniversalIdLookupsAndChangedNotesFollowSavesDeletesAndCopies)
{
    ASSERT_EQ(0, PcDbCreate("other.vdx", 0, FALSE, 0, 0, 0));
    QDDatabase other;
    ASSERT_EQ(other.CreateDatabaseBody(&session, QDString("other.vdx"), QDString("")), 0u);
    ASSERT_EQ(other.Open(0), 0u);

    QDDatetime start;
    QDNoteArray none;
    ASSERT_EQ(db.GetModifiedNotes(QDDatetime(QDDATETIMESPECIAL_MINIMUM), &none, NOTE_CLASS_DOCUMENT, &start),
              QDWARN_NOT_FOUND);

    std::vector<NOTEID> ids;
    std::vector<UNIVERSALNOTEID> unids;
    for (int i = 0; i < 5; ++i) {
        QDDocument doc;
        ASSERT_EQ(db.CreateDocument(&doc), 0u);
        QDText subject;
        subject << QDString(("doc " + std::to_string(i)).c_str());
        ASSERT_EQ(doc.CreateItem(QDString("Subject"), subject, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
        ASSERT_EQ(doc.Save(), 0u);
        ids.push_back(doc.GetNoteID());
        unids.push_back(*doc.GetUniversalID());
        doc.Close();
    }
    for (int i = 0; i < 5; ++i) {
        QDDocument found;
        ASSERT_EQ(db.GetDocument(&unids[i], &found), 0u) << i;
        EXPECT_EQ(found.GetNoteID(), ids[i]) << i;
        ASSERT_EQ(found.Open(), 0u);
        EXPECT_EQ(SubjectOf(found), "doc " + std::to_string(i));
        found.Close();
    }
    QDNoteArray changed;
    QDDatetime until;
    ASSERT_EQ(db.GetModifiedNotes(start, &changed, NOTE_CLASS_DOCUMENT, &until), 0u);
    EXPECT_EQ(Ids(changed), std::set<DWORD>(ids.begin(), ids.end()));

    // Saving one again moves it past the new start; deleting another leaves its stub there.
    ASSERT_NO_FATAL_FAILURE(EngineSubject(Handle(), ids[1], "saved again"));
    ASSERT_EQ(0, PcNoteDelete(Handle(), ids[2], 0));
    QDNoteArray later;
    ASSERT_EQ(db.GetModifiedNotes(until, &later, NOTE_CLASS_DOCUMENT, nullptr), 0u);
    EXPECT_EQ(Ids(later), (std::set<DWORD>{ids[1], ids[2] | NOTEID_DELETED}));
    {
        QDDocument found;
        ASSERT_EQ(db.GetDocument(&unids[1], &found), 0u);
        EXPECT_EQ(found.GetNoteID(), ids[1]);
        ASSERT_EQ(found.Open(), 0u);
        EXPECT_EQ(SubjectOf(found), "saved again");
        found.Close();
        QDDocument gone;
        ASSERT_EQ(db.GetDocument(&unids[2], &gone), 0u);
        EXPECT_TRUE(gone.IsDeleted());
        EXPECT_EQ(gone.GetNoteID(), ids[2] | NOTEID_DELETED);
    }

    // Copies into the other database keep their universal ids and are found by them there; a copy
    // of a note whose universal id the other database holds replaces that note.
    NOTEID copied = 0;
    ASSERT_EQ(0, PcNoteCopyToDb(Handle(), nullptr, nullptr, ids[3], other.GetDatabaseBody()->GetDbHandle(), nullptr,
                                nullptr, 0, &copied));
    ASSERT_NO_FATAL_FAILURE(EngineSubject(Handle(), ids[3], "changed at home"));
    NOTEID copiedAgain = 0;
    ASSERT_EQ(0, PcNoteCopyToDb(Handle(), nullptr, nullptr, ids[3], other.GetDatabaseBody()->GetDbHandle(), nullptr,
                                nullptr, 0, &copiedAgain));
    EXPECT_EQ(copiedAgain, copied);
    {
        QDDocument there;
        ASSERT_EQ(other.GetDocument(&unids[3], &there), 0u);
        EXPECT_EQ(there.GetNoteID(), copied);
        ASSERT_EQ(there.Open(), 0u);
        EXPECT_EQ(SubjectOf(there), "changed at home");
        there.Close();
        QDDocument missing;
        EXPECT_NE(qdtest::Thrown([&] { return other.GetDocument(&unids[4], &missing); }), 0u);
        QDNoteArray otherChanged;
        ASSERT_EQ(other.GetModifiedNotes(QDDatetime(QDDATETIMESPECIAL_MINIMUM), &otherChanged, NOTE_CLASS_DOCUMENT,
                                         nullptr),
                  0u);
        EXPECT_EQ(Ids(otherChanged), std::set<DWORD>{copied});
    }
    other.Close();
}

/* A new note saved under the universal id of a note of the database replaces that note: the
 * look-up by the id answers with it, and the changed-notes list names it once. */
TEST_F(NoteTest, SavingANoteUnderAnExistingUniversalId)
{
    NOTEID firstId = SavedNote({{"Subject", "first"}});
    ORIGINATORID oid{};
    ASSERT_EQ(0, PcNoteLookupById(Handle(), firstId, &oid, nullptr, nullptr));
    UNID unid{oid.file, oid.note};

    NOTEHANDLE h = 0;
    ASSERT_EQ(0, PcNoteCreate(Handle(), &h));
    WORD cls = NOTE_CLASS_DOCUMENT;
    ASSERT_EQ(0, PcNoteInfoSet(h, NOTE_CLASS, &cls));
    ASSERT_EQ(0, PcItemAppend(h, 0, "Subject", 7, TYPE_TEXT, "second", 6));
    ORIGINATORID same = oid;
    ASSERT_EQ(0, PcNoteInfoSet(h, NOTE_OID, &same));
    STATUS saved = PcNoteUpdate(h, 0);
    NOTEID secondId = 0;
    ASSERT_EQ(0, PcNoteInfoGet(h, NOTE_ID, &secondId));
    PcNoteClose(h);

    NOTEID byUnid = 0;
    ASSERT_EQ(0, PcNoteLookupByUnid(Handle(), &unid, &byUnid, nullptr, nullptr, nullptr));
    QDDocument found;
    ASSERT_EQ(db.GetDocument(&unid, &found), 0u);
    EXPECT_EQ(found.GetNoteID(), byUnid);
    ASSERT_EQ(found.Open(), 0u);
    // The save takes the place of the note of that universal id, as a newer version of it.
    ASSERT_EQ(saved, NOERROR);
    EXPECT_EQ(secondId, firstId);
    EXPECT_EQ(byUnid, firstId);
    EXPECT_EQ(SubjectOf(found), "second");
    found.Close();
    QDNoteArray all;
    ASSERT_EQ(db.GetModifiedNotes(QDDatetime(QDDATETIMESPECIAL_MINIMUM), &all, NOTE_CLASS_DOCUMENT, nullptr), 0u);
    std::vector<DWORD> listed;
    for (DWORD i = 0; i < all.GetCount(); ++i)
        listed.push_back(all.GetNoteID(i));
    EXPECT_EQ(listed.size(), std::set<DWORD>(listed.begin(), listed.end()).size());
}

/* Two notes whose universal ids differ only in one half of their file part are two notes: each is
 * found by its own id. */
TEST_F(NoteTest, UniversalIdsDifferingInOneHalfOfTheFilePartAreDistinct)
{
    NOTEID firstId = SavedNote({{"Subject", "first"}});
    ORIGINATORID oid{};
    ASSERT_EQ(0, PcNoteLookupById(Handle(), firstId, &oid, nullptr, nullptr));
    for (int half = 0; half < 2; ++half) {
        ORIGINATORID other = oid;
        if (half == 0)
            other.file.date ^= 0x1000;
        else
            other.file.time ^= 0x1000;
        NOTEHANDLE h = 0;
        ASSERT_EQ(0, PcNoteCreate(Handle(), &h));
        WORD cls = NOTE_CLASS_DOCUMENT;
        ASSERT_EQ(0, PcNoteInfoSet(h, NOTE_CLASS, &cls));
        std::string text = "half " + std::to_string(half);
        ASSERT_EQ(0, PcItemAppend(h, 0, "Subject", 7, TYPE_TEXT, text.data(), text.size()));
        ASSERT_EQ(0, PcNoteInfoSet(h, NOTE_OID, &other));
        ASSERT_EQ(0, PcNoteUpdate(h, 0)) << half;
        NOTEID id = 0;
        ASSERT_EQ(0, PcNoteInfoGet(h, NOTE_ID, &id));
        PcNoteClose(h);
        UNID unid{other.file, other.note};
        QDDocument found;
        ASSERT_EQ(db.GetDocument(&unid, &found), 0u) << half;
        EXPECT_EQ(found.GetNoteID(), id) << half;
    }
    UNID first{oid.file, oid.note};
    QDDocument found;
    ASSERT_EQ(db.GetDocument(&first, &found), 0u);
    EXPECT_EQ(found.GetNoteID(), firstId);
}

/* A text item made from a raw value (the data type given as its type) and then asked for as text
 * in the same open: the handle must be bound to a text body or refused, never a text handle over
 * a plain item body (whose text operations would read it as what it is not). */
TEST_F(NoteTest, ARawTextItemAskedForAsTextInTheSameOpen)
{
    QDNote note = NewNote();
    const std::string raw = "raw text";
    ASSERT_EQ(note.CreateItem(QDString("Raw"), TYPE_TEXT, raw.data(), (DWORD)raw.size(), 0, QDITEMOPTION_REPLACE,
                              nullptr),
              0u);
    // The raw value has a text body from the start: a text handle reads it in this open, and a
    // plain item handle shares that body.
    QDText text;
    ASSERT_EQ(note.GetItem(QDString("Raw"), &text), 0u);
    ASSERT_TRUE(text.GetItemBody() != nullptr);
    EXPECT_EQ(text.GetItemBody()->GetClassID(), QDCLASSID_QDTEXTBODY);
    EXPECT_EQ(Text(QDString(text[0])), raw);
    QDItem plain;
    ASSERT_EQ(note.GetItem(QDString("Raw"), &plain), 0u);
    EXPECT_EQ(plain.GetItemBody(), text.GetItemBody());
    EXPECT_EQ(plain.GetItemBody()->GetDataType(), TYPE_TEXT);
    QDNote saved = SaveAndReopen(note);
    QDText reread;
    ASSERT_EQ(saved.GetItem(QDString("Raw"), &reread), 0u);
    EXPECT_EQ(Text(QDString(reread[0])), raw);
}

namespace {

/* How many entries the look-up of the key in the open view finds (0 when it finds none). */
DWORD Matches(QDViewFolder& view, const std::string& key, NOTEID* firstId)
{
    QDVFFindKeys keys;
    EXPECT_EQ(0u, keys.Append(QDString(key.c_str())));
    QDVFFindOptions options;
    QDVFEntry first;
    DWORD count = 0;
    QDVFNavigator run;
    QDRESULT status = view.Find(keys, options, &first, &count, &run);
    if (status != 0)
        count = 0;
    if (count && firstId)
        *firstId = first.GetNoteID();
    return count;
}

std::string Key(int i)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "k%04d", i);
    return buf;
}

}  // namespace

/* A sorted view looked up by key after many updates of a few changed documents each, then after
 * one update of many: every key is found where the documents now are, as often as documents hold
 * it, and no old key remains. */
TEST_F(NoteTest, AViewsKeyLookupsFollowManySmallUpdatesAndOneLargeOne)
{
    constexpr int kDocs = 200;
    std::vector<NOTEID> ids;
    std::vector<std::string> subject;
    for (int i = 0; i < kDocs; ++i) {
        ids.push_back(SavedNote({{"Subject", Key(i)}}));
        subject.push_back(Key(i));
    }
    NOTEID viewId = qdtest::SortedSubjectView(db);
    // Each check opens the view, which brings its index up to date with the saves before it.
    auto check = [&](const char* when, const std::vector<int>& changed) {
        QDViewFolder view(db.GetDatabaseBody(), viewId);
        ASSERT_EQ(view.Open(), 0u) << when;
        for (int i : changed) {
            NOTEID found = 0;
            DWORD same = (DWORD)std::count(subject.begin(), subject.end(), subject[i]);
            EXPECT_EQ(Matches(view, subject[i], &found), same) << when << " " << subject[i];
            if (same == 1) {
                EXPECT_EQ(found, ids[i]) << when << " " << subject[i];
            }
            EXPECT_EQ(Matches(view, Key(i), nullptr), subject[i] == Key(i) ? 1u : 0u) << when << " " << Key(i);
        }
        // A few keys nobody changed, at the ends and in the middle.
        for (int i : {0, kDocs / 2 + 1, kDocs - 1})
            EXPECT_EQ(Matches(view, subject[i], nullptr), 1u) << when << " " << subject[i];
        view.Close();
    };
    check("first read", {});
    std::vector<int> everChanged;
    // Twenty-five updates of three documents each, spread over the sort order; some change twice.
    for (int round = 0; round < 25; ++round) {
        std::vector<int> changed;
        for (int j = 0; j < 3; ++j) {
            int i = (round * 37 + j * 101) % kDocs;
            // One of each three takes a key that several documents share by then.
            subject[i] = j == 2 ? std::string("shared key") : "m" + std::to_string(round) + "_" + Key(i);
            ASSERT_NO_FATAL_FAILURE(EngineSubject(Handle(), ids[i], subject[i]));
            changed.push_back(i);
            everChanged.push_back(i);
        }
        check(("small update " + std::to_string(round)).c_str(), changed);
    }
    check("after the small updates", everChanged);
    // One update of a hundred and twenty documents, a few deleted in it.
    std::vector<int> changed;
    for (int i = 0; i < 120; ++i) {
        int d = (i * 7) % kDocs;
        subject[d] = "z" + Key(d);
        ASSERT_NO_FATAL_FAILURE(EngineSubject(Handle(), ids[d], subject[d]));
        changed.push_back(d);
    }
    for (int d : {3, 98, 196}) {
        ASSERT_EQ(0, PcNoteDelete(Handle(), ids[d], 0));
        changed.erase(std::remove(changed.begin(), changed.end(), d), changed.end());
    }
    check("after the large update", changed);
    QDViewFolder view(db.GetDatabaseBody(), viewId);
    ASSERT_EQ(view.Open(), 0u);
    for (int d : {3, 98, 196})
        EXPECT_EQ(Matches(view, subject[d], nullptr), 0u) << "deleted " << subject[d];
    view.Close();
}

/* The entries of short lists (where the strings read share bodies the list keeps) and of lists
 * just past that: reading an entry twice gives the same text, a changed copy leaves the others
 * and the item alone, a change of the item leaves the strings read before it, and the strings
 * stay valid, and changeable, after the note and the database are closed. */
TEST_F(NoteTest, EntriesOfShortAndLongListsStayIndependentAndOutliveTheirNote)
{
    const struct {
        const char* what;
        int entries;
        size_t width;
    } cases[] = {
        {"one entry", 1, 5},       {"three entries", 3, 8},          {"sixty-four short entries", 64, 10},
        {"sixty-five entries", 65, 10}, {"a value just under 4 KB", 30, 120}, {"a value just over 4 KB", 40, 120},
    };
    std::vector<std::vector<std::string>> wanted;
    std::vector<std::vector<QDString>> kept;
    for (const auto& c : cases) {
        std::vector<std::string> entries;
        for (int i = 0; i < c.entries; ++i) {
            std::string e = (i % 4 == 1 ? "Größe " : "entry ") + std::to_string(i) + " ";
            e.resize(c.width, i % 4 == 2 ? 'y' : 'x');
            entries.push_back(e);
        }
        QDNote note = NewNote();
        QDText list;
        for (const auto& e : entries)
            list << QDString(e.c_str());
        ASSERT_EQ(note.CreateItem(QDString("List"), list, 0, QDITEMOPTION_REPLACE, nullptr), 0u) << c.what;
        QDNote saved = SaveAndReopen(note);
        QDText item;
        ASSERT_EQ(saved.GetItem(QDString("List"), &item), 0u) << c.what;
        ASSERT_EQ(item.GetCount(), (DWORD)c.entries) << c.what;
        std::vector<QDString> taken, twice;
        for (int i = 0; i < c.entries; ++i) {
            taken.push_back(QDString(item[i]));
            twice.push_back(QDString(item[i]));
        }
        for (int i = 0; i < c.entries; ++i) {
            EXPECT_EQ(std::string(taken[i].GetPlatformTextPtr()), entries[i]) << c.what << " " << i;
            EXPECT_EQ(std::string(twice[i].GetPlatformTextPtr()), entries[i]) << c.what << " " << i;
        }
        // A change of one string reaches neither its twin nor the item.
        int last = c.entries - 1;
        ASSERT_EQ(taken[last].Append(QDString(" more")), 0u);
        EXPECT_EQ(std::string(taken[last].GetPlatformTextPtr()), entries[last] + " more") << c.what;
        EXPECT_EQ(std::string(twice[last].GetPlatformTextPtr()), entries[last]) << c.what;
        EXPECT_EQ(std::string(QDString(item[last]).GetPlatformTextPtr()), entries[last]) << c.what;
        ASSERT_EQ(twice[0].ToUpper(), 0u);
        EXPECT_NE(std::string(twice[0].GetPlatformTextPtr()), entries[0]) << c.what;
        EXPECT_EQ(std::string(QDString(item[0]).GetPlatformTextPtr()), entries[0]) << c.what;
        if (c.entries > 1) {
            EXPECT_EQ(std::string(taken[0].GetPlatformTextPtr()), entries[0]) << c.what;
        }
        // The item changed in place: the strings read before keep their text.
        item[0] = QDString("changed first");
        EXPECT_EQ(std::string(QDString(item[0]).GetPlatformTextPtr()), "changed first") << c.what;
        if (c.entries > 1) {
            EXPECT_EQ(std::string(taken[0].GetPlatformTextPtr()), entries[0]) << c.what;
            EXPECT_EQ(std::string(QDString(item[1]).GetPlatformTextPtr()), entries[1]) << c.what;
        }
        ASSERT_EQ(saved.Save(), 0u) << c.what;
        item = QDText();
        ASSERT_EQ(saved.Close(), 0u) << c.what;
        entries[last] += " more";
        wanted.push_back(entries);
        kept.push_back(taken);
    }
    ASSERT_EQ(db.Close(), 0u);
    for (size_t n = 0; n < kept.size(); ++n) {
        for (size_t i = 0; i < kept[n].size(); ++i) {
            EXPECT_EQ(std::string(kept[n][i].GetPlatformTextPtr()), wanted[n][i]) << cases[n].what << " " << i;
            // Alone now, each can be changed where it lies.
            ASSERT_EQ(kept[n][i].Append(QDString("!")), 0u);
            EXPECT_EQ(std::string(kept[n][i].GetPlatformTextPtr()), wanted[n][i] + "!") << cases[n].what << " " << i;
        }
    }
}

/* Notes whose universal ids were made on a clock far ahead or far behind (copied in from such a
 * replica): each is found by its id, the changed-notes list names them, and the time it gives to
 * read on from lets the next list find a save made after it. */
TEST_F(NoteTest, UniversalIdsMadeOnAClockAheadOrBehindLeaveTheChangedNotesListRight)
{
    NOTEID plain = SavedNote({{"Subject", "plain"}});
    ORIGINATORID oid{};
    ASSERT_EQ(0, PcNoteLookupById(Handle(), plain, &oid, nullptr, nullptr));
    std::vector<std::pair<NOTEID, UNID>> odd;
    for (long shift : {40000L, -2000000L}) {
        ORIGINATORID made = oid;
        made.note.date = (DWORD)((long)(oid.note.date & 0xFFFFFF) + shift) | (oid.note.date & 0xFF000000);
        made.file.time ^= (DWORD)shift;
        NOTEHANDLE h = 0;
        ASSERT_EQ(0, PcNoteCreate(Handle(), &h));
        WORD cls = NOTE_CLASS_DOCUMENT;
        ASSERT_EQ(0, PcNoteInfoSet(h, NOTE_CLASS, &cls));
        ASSERT_EQ(0, PcItemAppend(h, 0, "Subject", 7, TYPE_TEXT, "odd", 3));
        ASSERT_EQ(0, PcNoteInfoSet(h, NOTE_OID, &made));
        ASSERT_EQ(0, PcNoteUpdate(h, 0)) << shift;
        NOTEID id = 0;
        ASSERT_EQ(0, PcNoteInfoGet(h, NOTE_ID, &id));
        PcNoteClose(h);
        odd.push_back({id, UNID{made.file, made.note}});
    }
    for (auto& [id, unid] : odd) {
        QDDocument found;
        ASSERT_EQ(db.GetDocument(&unid, &found), 0u);
        EXPECT_EQ(found.GetNoteID(), id);
    }
    QDNoteArray all;
    QDDatetime until;
    ASSERT_EQ(db.GetModifiedNotes(QDDatetime(QDDATETIMESPECIAL_MINIMUM), &all, NOTE_CLASS_DOCUMENT, &until), 0u);
    EXPECT_EQ(Ids(all), (std::set<DWORD>{plain, odd[0].first, odd[1].first}));

    // A save after the list is in the next one, however far ahead a universal id's clock was.
    ASSERT_NO_FATAL_FAILURE(EngineSubject(Handle(), plain, "saved after the list"));
    QDNoteArray next;
    QDDatetime after;
    ASSERT_EQ(db.GetModifiedNotes(until, &next, NOTE_CLASS_DOCUMENT, &after), 0u);
    EXPECT_EQ(Ids(next), std::set<DWORD>{plain});
    QDNoteArray none;
    EXPECT_EQ(db.GetModifiedNotes(after, &none, NOTE_CLASS_DOCUMENT, nullptr), QDWARN_NOT_FOUND);
}

/* In one open: an item read, deleted (its handle kept) and made again under its name, or replaced,
 * or renamed with another item taking the old name: a read by the name finds the item that now
 * holds it, never the body of the one that went. */
TEST_F(NoteTest, GetItemAfterAnItemOfTheNameWentAndCameBack)
{
    NOTEID id = SavedNote({{"A", "old a"}, {"B", "old b"}, {"C", "old c"}});
    const struct {
        const char* what;
        std::function<void(QDNote&)> change;
        const char* a;  // the text "A" reads afterwards
    } cases[] = {
        {"deleted and made again",
         [](QDNote& n) {
             ASSERT_EQ(n.DeleteItem(QDString("A")), 0u);
             QDText t;
             t << QDString("new a");
             ASSERT_EQ(n.CreateItem(QDString("A"), t, 0, QDITEMOPTION_ADD, nullptr), 0u);
         },
         "new a"},
        {"replaced",
         [](QDNote& n) {
             QDText t;
             t << QDString("replaced a");
             ASSERT_EQ(n.CreateItem(QDString("A"), t, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
         },
         "replaced a"},
        {"renamed away and another renamed to it",
         [](QDNote& n) {
             ASSERT_EQ(n.RenameItem(QDString("A"), QDString("Gone")), 0u);
             ASSERT_EQ(n.RenameItem(QDString("B"), QDString("A")), 0u);
         },
         "old b"},
        {"deleted through the engine and appended again",
         [](QDNote& n) {
             NOTEHANDLE h = n.GetNoteBody()->GetNoteHandle();
             ASSERT_EQ(0, PcItemDelete(h, "A", 1));
             ASSERT_EQ(0, PcItemAppend(h, 0, "A", 1, TYPE_TEXT, "engine a", 8));
         },
         "engine a"},
    };
    for (const auto& c : cases) {
        QDNote note(Db(), id);
        ASSERT_EQ(note.Open(), 0u) << c.what;
        QDText before;
        ASSERT_EQ(note.GetItem(QDString("A"), &before), 0u) << c.what;
        ASSERT_EQ(Text(QDString(before[0])), "old a") << c.what;
        QDText other;
        ASSERT_EQ(note.GetItem(QDString("C"), &other), 0u) << c.what;
        ASSERT_NO_FATAL_FAILURE(c.change(note)) << c.what;
        QDText after;
        ASSERT_EQ(note.GetItem(QDString("A"), &after), 0u) << c.what;
        EXPECT_EQ(Text(QDString(after[0])), c.a) << c.what;
        EXPECT_NE(after.GetItemBody(), before.GetItemBody()) << c.what;
        EXPECT_EQ(SubjectOf(note), "<none>") << c.what;
        QDText c2;
        ASSERT_EQ(note.GetItem(QDString("C"), &c2), 0u) << c.what;
        EXPECT_EQ(Text(QDString(c2[0])), "old c") << c.what;
        ASSERT_EQ(note.Close(), 0u) << c.what;  // discarded: every case starts from the stored note
    }
}

/* One note bound by many handles at once (more than are read ahead at the bind): a save through
 * the first is what every other reads when it opens, all of them open at the same time. */
TEST_F(NoteTest, OneNoteBoundByManyHandlesReadsTheSaveOfAnyOfThem)
{
    NOTEID id = SavedNote({{"Subject", "as bound"}});
    std::vector<std::unique_ptr<QDNote>> handles;
    for (int i = 0; i < 80; ++i)
        handles.push_back(std::make_unique<QDNote>(Db(), id));
    ASSERT_EQ(handles[0]->Open(), 0u);
    QDText subject;
    subject << QDString("saved by the first");
    ASSERT_EQ(handles[0]->CreateItem(QDString("Subject"), subject, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
    ASSERT_EQ(handles[0]->Save(), 0u);
    for (size_t i = 1; i < handles.size(); ++i) {
        ASSERT_EQ(handles[i]->Open(), 0u) << i;
        EXPECT_EQ(SubjectOf(*handles[i]), "saved by the first") << i;
    }
    // A save through the last of them, while all are open, conflicts with none of the reads.
    QDText last;
    last << QDString("saved by the last");
    ASSERT_EQ(handles.back()->CreateItem(QDString("Subject"), last, 0, QDITEMOPTION_REPLACE, nullptr), 0u);
    ASSERT_EQ(handles.back()->Save(), 0u);
    for (auto& h : handles)
        ASSERT_EQ(h->Close(), 0u);
    QDNote again(Db(), id);
    ASSERT_EQ(again.Open(), 0u);
    EXPECT_EQ(SubjectOf(again), "saved by the last");
    again.Close();
}

/* The note type of a design note bound by id, asked before it is opened, follows its "$Flags" as
 * stored when it is asked, not as they were at the bind. */
TEST_F(NoteTest, TheNoteTypeOfABoundDesignNoteFollowsItsStoredFlags)
{
    NOTEHANDLE h = 0;
    ASSERT_EQ(0, PcNoteCreate(Handle(), &h));
    WORD cls = NOTE_CLASS_VIEW;
    ASSERT_EQ(0, PcNoteInfoSet(h, NOTE_CLASS, &cls));
    ASSERT_EQ(0, PcItemSetText(h, "$TITLE", "Design", 0xFFFF));
    ASSERT_EQ(0, PcItemSetText(h, "$Flags", "", 0xFFFF));
    NOTEID id = qdtest::SaveAndClose(h);

    QDNote bound(Db(), id);
    DWORD asView = QDNote(Db(), id).GetNoteType();
    ASSERT_EQ(0, PcNoteOpen(Handle(), id, 0, &h));
    ASSERT_EQ(0, PcItemSetText(h, "$Flags", "G", 0xFFFF));
    ASSERT_EQ(0, PcNoteUpdate(h, 0));
    ASSERT_EQ(0, PcNoteClose(h));
    DWORD asHidden = QDNote(Db(), id).GetNoteType();
    ASSERT_NE(asView, asHidden) << "the flags give the view another design type";
    EXPECT_EQ(bound.GetNoteType(), asHidden);
}
