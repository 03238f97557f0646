// Running agents: agent notes written item by item in the stored form the class library writes,
// run over all documents, over their search criteria and over what changed since the last run;
// the run information read back from the agent note's object as the library reads it; agents
// the engine cannot run refused with nothing changed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "acllist.h"
#include "action_lists.h"
#include "childcase.h"
#include "sqlite.h"
#include "storage_fixture.h"

namespace {

// Writes the low byte first whatever the host's own order: 0xFF82 becomes the bytes 82 FF. The
// record builders below rely on this for their signatures and lengths.
void Word(std::string& out, WORD w) { out.push_back((char)(w & 0xFF)), out.push_back((char)(w >> 8)); }
void Dword(std::string& out, DWORD d)
{
    for (int i = 0; i < 4; ++i)
        out.push_back((char)(d >> (8 * i)));
}
void Stamp(std::string& out, const TIMEDATE& t) { Dword(out, t.time), Dword(out, t.date); }
// Copies the eight bytes as the host holds them, unlike Word and Dword, which fix the byte order
// themselves.
void Double(std::string& out, double d)
{
    char b[8];
    std::memcpy(b, &d, 8);
    out.append(b, 8);
}
// Keeps records on even offsets. In a query the zero byte added here lies outside the record's
// stated length, so a reader has to round an odd length up to find the next record.
void Pad(std::string& out)
{
    if (out.size() & 1)
        out.push_back('\0');
}
// The inverse of Word, working byte by byte so that the pointer may have any alignment.
WORD GetWord(const unsigned char* p) { return (WORD)(p[0] | p[1] << 8); }
DWORD GetDword(const unsigned char* p) { return (DWORD)p[0] | (DWORD)p[1] << 8 | (DWORD)p[2] << 16 | (DWORD)p[3] << 24; }

/* The records of "$AssistQuery", built as the library writes them (the value begins with its
 * type word and the query header). */
struct Query {
    // The length 8 is given explicitly because the bytes contain zeros, at which a plain string
    // constructor would stop. The first two are the type word 15, which Agent skips when it stores
    // the value, since there the type is passed as an argument.
    std::string value = std::string("\x0F\x00\x81\x06\x00\x00\x00\x00", 8);
    // The fixed part is 48 bytes: 4 for signature and length, 4 for flags and ten lengths of 4.
    // The terms follow without separators, so "budget" and "review" give a record of 48 + 12 = 60
    // bytes.
    Query& Terms(const std::vector<std::string>& terms, DWORD flags)
    {
        std::string r;
        DWORD total = 0;
        for (const auto& t : terms)
            total += (DWORD)t.size();
        Word(r, 0xFF82), Word(r, (WORD)(48 + total)), Dword(r, flags);
        // All ten length slots are written, with zero for the unused ones. An eleventh term would
        // have its text appended but no length, so callers must pass ten at most.
        for (int i = 0; i < 10; ++i)
            Dword(r, i < (int)terms.size() ? (DWORD)terms[i].size() : 0);
        for (const auto& t : terms)
            r += t;
        value += r;
        Pad(value);
        return *this;
    }
    // A connector between two criteria is itself a terms record, holding the word "AND" with the
    // same flag as the plain text case further down.
    Query& Connector() { return Terms({"AND"}, 0x20); }
    // The fixed part is again 48 bytes: 12 for signature, length, kind, type and operator, 16 for
    // the two dates, 16 for the two numbers and 4 for the two text lengths. With "Owner" and "ann"
    // the record length is 48 + 5 + 3 = 56. Operands a case does not use stay zero.
    Query& Field(DWORD kind, WORD type, WORD op, const std::string& name, const std::string& text, double n1 = 0,
                 double n2 = 0, TIMEDATE d1 = {}, TIMEDATE d2 = {})
    {
        std::string r;
        Word(r, 0xFF83), Word(r, (WORD)(48 + name.size() + text.size())), Dword(r, kind), Word(r, type), Word(r, op);
        Stamp(r, d1), Stamp(r, d2), Double(r, n1), Double(r, n2);
        Word(r, (WORD)name.size()), Word(r, (WORD)text.size());
        value += r + name + text;
        Pad(value);
        return *this;
    }
    // Form names are stored as a count, their lengths and then the joined texts. "Task" and
    // "Other" give 8 + 2 + 4 + 9 = 23 bytes, an odd length, so Pad adds one byte after the record.
    Query& FormUsed(const std::vector<std::string>& forms)
    {
        std::string r, names;
        for (const auto& f : forms)
            names += f;
        Word(r, 0xFF89), Word(r, (WORD)(8 + 2 + 2 * forms.size() + names.size())), Dword(r, 0);
        Word(r, (WORD)forms.size());
        for (const auto& f : forms)
            Word(r, (WORD)f.size());
        value += r + names;
        Pad(value);
        return *this;
    }
    // Each field becomes an entry of its own, with the text wrapped as a text list of one element;
    // the entries come before the form's name, though the name's length stands in the fixed part.
    Query& FieldsInForm(const std::string& form, const std::vector<std::pair<std::string, std::string>>& fields)
    {
        std::string entries;
        for (const auto& [name, text] : fields) {
            std::string stored;
            Word(stored, TYPE_TEXT_LIST), Word(stored, 1), Word(stored, (WORD)text.size());
            stored += text;
            std::string e;
            // Here the length is rounded up to even and so counts the pad byte, unlike the lengths
            // of whole records. "Subject" with an empty text takes 12 + 7 + 6 = 25 bytes and is
            // stated as 26, which is what Pad makes it.
            WORD length = (WORD)((12 + name.size() + stored.size() + 1) & ~1u);
            Word(e, length), Word(e, 1), Word(e, (WORD)name.size()), Word(e, (WORD)stored.size()), Dword(e, 0);
            e += name + stored;
            Pad(e);
            entries += e;
        }
        std::string r;
        Word(r, 0xFF87), Word(r, (WORD)(12 + entries.size() + form.size())), Dword(r, 0);
        Word(r, (WORD)fields.size()), Word(r, (WORD)form.size());
        value += r + entries + form;
        Pad(value);
        return *this;
    }
    Query& Folder(const std::string& name)
    {
        std::string r;
        Word(r, 0xFF88), Word(r, (WORD)(10 + name.size())), Dword(r, 0), Word(r, (WORD)name.size());
        value += r + name;
        Pad(value);
        return *this;
    }
};

/* What the run information object of an agent note holds, read the way the library reads it. */
struct RunInfo {
    STATUS status = 0;  // of reading it
    TIMEDATE start{}, end{}, stamp{};
    DWORD count = 0;
    DWORD exit = 0;
    std::string log;
    // A run is expected to replace this item rather than add another, so the tests look for 1 even
    // after several runs.
    int items = 0;  // "$AssistRunInfo" items of the note
};

class AgentRunTest : public qdtest::StorageTest {
protected:
    // The base class comes first because Create needs the library started. TearDown goes the other
    // way round and closes whatever handle `db` holds at that moment, so a test that reopens or
    // swaps `db` must leave a handle there that it has not closed itself.
    void SetUp() override
    {
        StorageTest::SetUp();
        db = Create("agents.vdx");
    }
    void TearDown() override
    {
        PcDbClose(db);
        StorageTest::TearDown();
    }

    /* What each document's version is: its sequence number and modified time. */
    struct Version {
        DWORD sequence;
        TIMEDATE modified;
    };
    // The result follows the order of `docs`, so callers can compare two snapshots index by index.
    std::vector<Version> Versions(const std::vector<NOTEID>& docs)
    {
        std::vector<Version> out;
        for (NOTEID id : docs) {
            NOTEHANDLE note;
            EXPECT_EQ(PcNoteOpen(db, id, 0, &note), NOERROR);
            ORIGINATORID oid{};
            TIMEDATE modified{};
            EXPECT_EQ(PcNoteInfoGet(note, NOTE_OID, &oid), NOERROR);
            EXPECT_EQ(PcNoteInfoGet(note, NOTE_MODIFIED, &modified), NOERROR);
            PcNoteClose(note);
            out.push_back({oid.sequence, modified});
        }
        return out;
    }

    NOTEID Document(const std::map<std::string, std::string>& texts, const std::map<std::string, double>& numbers = {})
    {
        NOTEHANDLE note;
        EXPECT_EQ(PcNoteCreate(db, &note), NOERROR);
        for (const auto& [name, text] : texts)
            EXPECT_EQ(PcItemSetText(note, name.c_str(), text.c_str(), 0xFFFF), NOERROR);
        for (const auto& [name, number] : numbers)
            EXPECT_EQ(PcItemAppend(note, ITEM_SUMMARY, name.c_str(), (WORD)name.size(), TYPE_NUMBER, &number, 8), NOERROR);
        // The id is asked for after the save, so the value returned is that of the stored
        // document, which the tests open again later.
        EXPECT_EQ(PcNoteUpdate(note, 0), NOERROR);
        NOTEID id = 0;
        EXPECT_EQ(PcNoteInfoGet(note, NOTE_ID, &id), NOERROR);
        PcNoteClose(note);
        return id;
    }

    // Opens the document anew, so it shows what is stored and not what some open handle holds in
    // memory. Any failure to open gives "(gone)", for a deleted document as for a damaged one,
    // while a missing item gives an empty text.
    std::string Text(NOTEID id, const char* name)
    {
        NOTEHANDLE note;
        if (PcNoteOpen(db, id, 0, &note))
            return "(gone)";
        char buf[256] = {0};
        PcItemGetText(note, name, buf, sizeof buf);
        PcNoteClose(note);
        return buf;
    }

    std::string Code(const std::string& formula)
    {
        MEMHANDLE code;
        WORD length = 0;
        STATUS compile = 0;
        EXPECT_EQ(PcFormulaCompile(nullptr, 0, formula.data(), (WORD)formula.size(), &code, &length, &compile, nullptr,
                                   nullptr, nullptr, nullptr),
                  NOERROR);
        // The length is passed on because compiled code is binary and may contain zero bytes; the
        // copy is made before the block is freed.
        std::string bytes((const char*)PcMemLock(code), length);
        PcMemUnlock(code);
        PcMemFree(code);
        return bytes;
    }

    /* "$AssistAction" of a formula agent: header record, formula record, code. */
    std::string FormulaAction(const std::string& formula, DWORD flags = 0)
    {
        // The formula record has 10 fixed bytes (signature, length, flags, code length) and then
        // the compiled code, so its stated length is 10 plus the code's. A flag of 1 makes the run
        // create new documents instead of changing the selected ones, as the copying agent below
        // shows.
        std::string code = Code(formula), a;
        Word(a, 16);
        a += "\x81\x02";
        Word(a, 0xFF84), Word(a, (WORD)(10 + code.size())), Dword(a, flags), Word(a, (WORD)code.size());
        return a + code;
    }

    /* An agent note as the library's save writes it. */
    NOTEID Agent(const std::string& title, WORD documents, double type, const std::string& action,
                 const Query* query = nullptr, bool isPrivate = false)
    {
        NOTEHANDLE note;
        EXPECT_EQ(PcNoteCreate(db, &note), NOERROR);
        WORD noteclass = isPrivate ? 0x1200 : NOTE_CLASS_FILTER;
        EXPECT_EQ(PcNoteInfoSet(note, NOTE_CLASS, &noteclass), NOERROR);
        EXPECT_EQ(PcItemSetText(note, "$TITLE", title.c_str(), 0xFFFF), NOERROR);
        EXPECT_EQ(PcItemSetText(note, "$Flags", "f3", 0xFFFF), NOERROR);
        EXPECT_EQ(PcItemSetText(note, "$AssistFlags", "E", 0xFFFF), NOERROR);
        EXPECT_EQ(PcItemSetText(note, "$AssistTrigger", "4", 0xFFFF), NOERROR);
        std::string info;
        // The third word is the documents option, the choice of what the agent runs on: 1 for all
        // documents, 3 for new or modified ones in these tests. With the stamps and the 64 zero
        // bytes the value comes to 102 bytes.
        Word(info, 1), Word(info, 4), Word(info, documents), Word(info, 0), Word(info, 0);
        Dword(info, 0), Dword(info, 0);
        TIMEDATE earliest;
        // Starting from the earliest possible time makes every document count as new on an agent's
        // first run.
        PcTimeConstant(TIMEDATE_MINIMUM, &earliest);
        Stamp(info, earliest), Stamp(info, earliest);
        Dword(info, 0);
        info.append(64, '\0');
        EXPECT_EQ(PcItemAppend(note, ITEM_SIGN, "$AssistInfo", 11, 0x0011, info.data(), (DWORD)info.size()), NOERROR);
        EXPECT_EQ(PcItemAppend(note, ITEM_SIGN | ITEM_SUMMARY, "$AssistType", 11, TYPE_NUMBER, &type, 8), NOERROR);
        // The action string begins with its type word, but the append call takes the type as its
        // own argument, here 16. So the first two bytes are skipped and the length is 2 less; the
        // query below is stored in the same way.
        EXPECT_EQ(PcItemAppend(note, ITEM_SIGN, "$AssistAction", 13, 16, action.data() + 2, (DWORD)action.size() - 2),
                  NOERROR);
        if (query) {
            EXPECT_EQ(PcItemAppend(note, ITEM_SIGN, "$AssistQuery", 12, 15, query->value.data() + 2,
                                   (DWORD)query->value.size() - 2),
                      NOERROR);
        }
        EXPECT_EQ(PcItemAppend(note, ITEM_SIGN | ITEM_SUMMARY, "$AssistLastRun", 14, TYPE_TIME, &earliest, 8), NOERROR);
        double zero = 0;
        EXPECT_EQ(PcItemAppend(note, ITEM_SIGN | ITEM_SUMMARY, "$AssistDocCount", 15, TYPE_NUMBER, &zero, 8), NOERROR);
        EXPECT_EQ(PcNoteUpdate(note, 0), NOERROR);
        NOTEID id = 0;
        EXPECT_EQ(PcNoteInfoGet(note, NOTE_ID, &id), NOERROR);
        PcNoteClose(note);
        return id;
    }

    // Opens the agent, sets up a context, runs and cleans up. An agent refused at open returns
    // that status at once, before any context exists, so a test that must tell an open failure
    // from a run failure reads the run information too.
    STATUS Run(NOTEID agent, NOTEHANDLE doc = NULLHANDLE, DWORD ctxflags = 0, std::string* output = nullptr,
               DWORD runflags = 0)
    {
        HAGENT h = 0;
        if (STATUS status = PcAgentOpen(db, agent, &h))
            return status;
        HAGENTCTX ctx = 0;
        EXPECT_EQ(PcAgentContextCreate(h, 0, ctxflags, &ctx), NOERROR);
        // The redirection and the handed-in document belong to the context, so both are set before
        // the run starts.
        if (output) {
            EXPECT_EQ(PcAgentOutputRedirect(ctx, AGENT_OUTPUT_BUFFER), NOERROR);
        }
        if (doc) {
            EXPECT_EQ(PcAgentContextSetDoc(ctx, doc), NOERROR);
        }
        STATUS status = PcAgentRun(h, ctx, 0, runflags);
        if (output) {
            MEMHANDLE buffer = 0;
            DWORD length = 0;
            EXPECT_EQ(PcAgentOutputGet(ctx, &buffer, &length), NOERROR);
            output->clear();
            // The output is copied while the context still exists; the buffer is only unlocked
            // here, since the context it came from is destroyed just below. An agent that printed
            // nothing may give no buffer, and the text then stays empty.
            if (buffer) {
                output->assign((const char*)PcMemLock(buffer), length);
                PcMemUnlock(buffer);
            }
        }
        PcAgentContextDestroy(ctx);
        PcAgentClose(h);
        return status;
    }

    // Follows the stored chain: the item on the agent note names an object, and the object holds a
    // directory of section lengths followed by the sections. The first failing step is left in
    // `status` and the remaining fields keep their zero defaults, so callers check it first.
    RunInfo ReadRunInfo(NOTEID agent)
    {
        RunInfo info;
        NOTEHANDLE note;
        if ((info.status = PcNoteOpen(db, agent, 0, &note)))
            return info;
        BLOCKID item{}, value{};
        DWORD length = 0;
        WORD type = 0;
        for (STATUS s = PcItemInfo(note, "$AssistRunInfo", 14, &item, &type, &value, &length); !s;
             s = PcItemInfoNext(note, item, "$AssistRunInfo", 14, &item, &type, &value, &length))
            ++info.items;
        // The counting loop ends on a failed call, so the item is looked up once more to have a
        // value that is certain to be valid.
        EXPECT_EQ(PcItemInfo(note, "$AssistRunInfo", 14, &item, &type, &value, &length), NOERROR);
        const auto* v = (const unsigned char*)PcMemLock(value.pool) + value.offset;
        EXPECT_EQ(type, 3);
        EXPECT_EQ(length, 8u);
        EXPECT_EQ(GetWord(v + 2), 8);
        // The value is the type word, another word that must be 8, and then the object's id as
        // four bytes. The id is taken before the pool is unlocked and the note closed.
        DWORD object = GetDword(v + 4);
        PcMemUnlock(value.pool);
        PcNoteClose(note);
        DWORD size = 0;
        WORD objclass = 0, privileges = 0;
        if ((info.status = PcDbObjectSize(db, object, 8, &size, &objclass, &privileges)))
            return info;
        MEMHANDLE block;
        if ((info.status = PcDbObjectRead(db, object, 0, size, &block)))
            return info;
        const auto* o = (const unsigned char*)PcMemLock(block);
        WORD entries = GetWord(o + 4);
        EXPECT_GE(entries, 3);
        EXPECT_LE(entries, 5);
        // The directory starts at byte 8 and has 8 bytes for each entry, so with 3 entries the
        // first section begins at 8 + 24 = 32.
        size_t at = 8 + 8 * entries;
        const unsigned char* record = o + at;
        auto stamp = [](const unsigned char* p) { return TIMEDATE{GetDword(p), GetDword(p + 4)}; };
        // The offsets within the first section are: start at 0, count at 8, end at 12, stamp at 20
        // and exit status at 28. The status is masked to its low 14 bits, so tests comparing it
        // with a full status mask that one as well.
        info.start = stamp(record);
        info.count = GetDword(record + 8);
        info.end = stamp(record + 12);
        info.stamp = stamp(record + 20);
        info.exit = GetDword(record + 28) & 0x3FFF;
        // Each section begins where the one before it ended, so `at` must grow by every length,
        // including those of sections that are not read. The third section is the log, and the sum
        // has to meet the object's size exactly.
        for (WORD e = 0; e < entries; ++e) {
            DWORD section = GetDword(o + 8 + 8 * e);
            if (e == 2)
                info.log.assign((const char*)o + at, section);
            at += section;
        }
        EXPECT_EQ(at, size);
        PcMemUnlock(block);
        PcMemFree(block);
        return info;
    }

    DBHANDLE db = NULLHANDLE;
};

// Each number is the signature of the action record its agents carry: 65412 is 0xFF84, 65413 is
// 0xFF85 and 65427 is 0xFF93. Agent type and action therefore have to be changed together.
constexpr double kFormula = 65412, kScript = 65413, kJava = 65427;

// The formula selects the two memos and the junk document, deletes the latter and marks the rest.
// That makes a count of 3 for 2 changed and 1 deleted, with the task left out of both.
TEST_F(AgentRunTest, FormulaOverAllDocumentsChangesTheSelectedOnesSeenInAnotherProcess)
{
    NOTEID memo1 = Document({{"Form", "Memo"}, {"Subject", "one"}});
    NOTEID memo2 = Document({{"Form", "Memo"}, {"Subject", "two"}});
    NOTEID task = Document({{"Form", "Task"}, {"Subject", "three"}});
    NOTEID doomed = Document({{"Form", "Junk"}});
    NOTEID agent = Agent("Mark memos", 1, kFormula,
                         FormulaAction("SELECT Form = \"Memo\" | Form = \"Junk\";\n"
                                       "@If(Form = \"Junk\"; @DeleteDocument; \"\");\n"
                                       "FIELD Status := \"done\"; @SetField(\"Count\"; 7)"));
    ASSERT_EQ(Run(agent), NOERROR);
    EXPECT_EQ(Text(memo1, "Status"), "done");
    EXPECT_EQ(Text(memo2, "Status"), "done");
    EXPECT_EQ(Text(task, "Status"), "");
    EXPECT_EQ(Text(doomed, "Form"), "(gone)");
    RunInfo info = ReadRunInfo(agent);
    ASSERT_EQ(info.status, NOERROR);
    EXPECT_EQ(info.count, 3u);
    EXPECT_EQ(info.exit, 0u);
    EXPECT_EQ(info.items, 1);
    EXPECT_NE(info.log.find("2 changed, 1 deleted"), std::string::npos) << info.log;
    EXPECT_LE(PcTimeCompare(&info.start, &info.end), 0);

    // Another process reads the file and sees the changes.
    std::string out = File("child.txt").string();
    // The child gets all it needs through the environment and answers through a file. This process
    // keeps the database open meanwhile, so the child sees what the run has already stored and not
    // something written at close.
    qdtest::RunChildCase("AgentRunChild.ReadsStatusForTheParent",
                         {"QD_AGENT_CHILD_SETTINGS=" + dir.settingsFile(), "QD_AGENT_CHILD_OUT=" + out,
                          "QD_AGENT_CHILD_IDS=" + std::to_string(memo1) + " " + std::to_string(memo2) + " " +
                              std::to_string(task) + " " + std::to_string(doomed)});
    std::ifstream read(out);
    std::string child((std::istreambuf_iterator<char>(read)), std::istreambuf_iterator<char>());
    // Each document gives "status/count" and a space. The task was not selected, so it has neither
    // and shows as a bare "/", and the deleted document cannot be opened.
    EXPECT_EQ(child, "done/7 done/7 / (gone) ");
}

/* The child of the case above: the "Status" and "Count" of each document the parent names. */
/* Damage the engine's checks find, made on the closed file behind the engine's back: `sql` with ?1
 * bound to the note. */
void DamageRow(const std::string& file, const char* sql, NOTEID id)
{
    ipellum::Connection raw;
    ASSERT_EQ(raw.Open(file, false), NOERROR);
    ipellum::Statement change(raw, sql);
    ASSERT_EQ(change.Bind(1, (long long)id).Run(), NOERROR) << sql;
    // Exactly one row must have changed; a statement that matched nothing would leave the file
    // whole, and the test would then look for damage that is not there.
    ASSERT_EQ(raw.Changes(), 1) << sql;
}

/* A run reads the documents in batches as it goes: a damaged item row fails that document's open
 * alone, and a damaged header, wherever the run meets it, leaves every document as it was, as
 * when the documents are listed before the first is changed. Enough documents for several
 * batches, the damage in a late one. */
TEST_F(AgentRunTest, DamageMetMidwayFailsOnlyTheDamagedDocumentOrTheWholeSelection)
{
    struct Case {
        const char* sql;
        // True when the damage is in the note's own row and not in one of its items; this decides
        // which of the two outcomes below is expected.
        bool header;
    };
    const Case cases[] = {
        {"UPDATE items SET checksum = checksum + 1 WHERE note_id = ?1 AND position = 0", false},
        {"DELETE FROM items WHERE note_id = ?1 AND position = 0", false},
        {"UPDATE notes SET checksum = checksum + 1 WHERE note_id = ?1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        PcDbClose(db);
        // The index of the case makes the name unique, as in "walki0.vdx" or "walkh2.vdx", so no
        // case opens a file another one damaged.
        std::string name = std::string("walk") + (c.header ? "h" : "i") + std::to_string(&c - cases) + ".vdx";
        db = Create(name.c_str());
        std::vector<NOTEID> ids;
        for (int i = 0; i < 600; ++i)
            ids.push_back(Document({{"Form", "Memo"}, {"Subject", "n" + std::to_string(i)}}));
        NOTEID agent = Agent("Close all", 1, kFormula, FormulaAction("FIELD Status := \"closed\""));
        // With 600 documents and index 540 damaged, many documents lie before the damage, so a run
        // that changed documents before it had checked the selection would leave some of them
        // closed.
        const NOTEID damaged = ids[540];
        PcDbClose(db);
        // The handle is closed before the file is altered directly, and cleared so that a failed
        // reopen does not leave TearDown a handle that was already closed.
        db = NULLHANDLE;
        DamageRow(File(name).string(), c.sql, damaged);
        ASSERT_EQ(PcDbOpen(name.c_str(), &db), NOERROR);
        std::string output;
        ASSERT_EQ(Run(agent, NULLHANDLE, 0, &output), ERR_DB_DAMAGED);
        RunInfo info = ReadRunInfo(agent);
        ASSERT_EQ(info.status, NOERROR);
        EXPECT_EQ(info.exit, (DWORD)(ERR_DB_DAMAGED & 0x3FFF)) << info.log;
        int closed = 0;
        for (NOTEID id : ids)
            if (id != damaged)
                closed += Text(id, "Status") == "closed";
        // For a damaged header the whole selection fails: no document is changed, the 540 before
        // it included. For a damaged item the other 599 are changed and one line in the log names
        // the failed document. The run returns ERR_DB_DAMAGED in both cases.
        if (c.header) {
            EXPECT_EQ(closed, 0);
            EXPECT_NE(info.log.find("The documents cannot be selected"), std::string::npos) << info.log;
            EXPECT_NE(info.log.find("Ran on 0 documents: 0 changed"), std::string::npos) << info.log;
        } else {
            EXPECT_EQ(closed, 599);
            EXPECT_EQ(Text(damaged, "Status"), "(gone)");  // still damaged: it does not open
            EXPECT_NE(info.log.find("Document " + std::to_string(damaged) + " cannot be opened"), std::string::npos)
                << info.log;
            EXPECT_NE(info.log.find("Ran on 599 documents: 599 changed"), std::string::npos) << info.log;
        }
    }
}

/* A save that fails after it has written part of a document (its item row rewritten, then its
 * header refused, here by a trigger put into the closed file) takes back that document alone,
 * wherever it lies among the documents saved together: those before and after it keep their
 * changes, and it is left as stored, opening whole (a half-written note fails its sums). A
 * deletion in the same run stays too. */
TEST_F(AgentRunTest, ASaveFailingMidwayTakesBackItsDocumentAloneAmongThoseSavedWithIt)
{
    // The saves go together in batches of 1024 documents: failures within the first, at its
    // last document and at the second's first, and in both.
    struct Case {
        int count;
        std::vector<int> failing;
    };
    // Each case gives the number of documents and the indexes whose save is refused. They cover
    // the first and last document, neighbours and several at once. Index 5 must stay out of these
    // lists, because the formula deletes that document and the checks below treat it separately.
    const std::vector<Case> cases = {{200, {70}},     {200, {64}},          {200, {127}},       {200, {0}},
                                     {200, {199}},    {200, {70, 72, 140}}, {200, {6, 7}},      {1100, {1023}},
                                     {1100, {1024}},  {1100, {1030, 1099}}, {1100, {300, 1050}}};
    for (const Case& c : cases) {
        const std::vector<int>& failing = c.failing;
        const int count = c.count;
        std::string name = "refuse" + std::to_string(&c - cases.data()) + ".vdx";
        SCOPED_TRACE(name);
        PcDbClose(db);
        db = Create(name.c_str());
        std::vector<NOTEID> ids;
        for (int i = 0; i < count; ++i)
            ids.push_back(Document({{"Form", "Memo"}, {"Subject", "n" + std::to_string(i)}}));
        NOTEID agent = Agent("Close all", 1, kFormula,
                             FormulaAction("@If(Subject = \"n5\"; @DeleteDocument; \"\"); FIELD Status := \"closed\""));
        PcDbClose(db);
        db = NULLHANDLE;
        {
            std::string list;
            for (int i : failing)
                list += (list.empty() ? "" : ", ") + std::to_string(ids[i]);
            ipellum::Connection raw;
            ASSERT_EQ(raw.Open(File(name).string(), false), NOERROR);
            // The trigger fires when the header row's sequence is updated. In SQLite, RAISE(ABORT)
            // takes back only the statement it interrupts and leaves earlier writes of the open
            // transaction in place, so the item row already rewritten stays unless the engine
            // undoes it itself. That is what the test is after.
            ipellum::Statement trigger(raw, ("CREATE TRIGGER refuse BEFORE UPDATE OF sequence ON notes WHEN old.note_id "
                                             "IN (" + list + ") BEGIN SELECT RAISE(ABORT, 'refused'); END").c_str());
            ASSERT_EQ(trigger.Run(), NOERROR);
        }
        ASSERT_EQ(PcDbOpen(name.c_str(), &db), NOERROR);
        std::string output;
        STATUS ran = Run(agent, NULLHANDLE, 0, &output);
        EXPECT_NE(ran, NOERROR);
        RunInfo info = ReadRunInfo(agent);
        ASSERT_EQ(info.status, NOERROR);
        EXPECT_EQ(info.exit, (DWORD)(ran & 0x3FFF));
        // The count covers every document the formula ran on, the deleted one and those whose save
        // was refused included.
        EXPECT_EQ(info.count, (DWORD)count);
        std::set<int> refused(failing.begin(), failing.end());
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            // The words on both sides of the id keep the search exact: document 12 is not found in
            // a line about document 112 or 120.
            std::string which = "Document " + std::to_string(ids[i]) + " cannot be saved";
            size_t at = info.log.find(which);
            if (i == 5) {
                EXPECT_EQ(Text(ids[i], "Subject"), "(gone)");
            } else if (refused.count(i)) {
                EXPECT_EQ(Text(ids[i], "Subject"), "n" + std::to_string(i));  // opens: nothing half-written
                EXPECT_EQ(Text(ids[i], "Status"), "");
                EXPECT_NE(at, std::string::npos) << info.log;
                EXPECT_EQ(info.log.find(which, at + 1), std::string::npos) << info.log;  // told once
            } else {
                EXPECT_EQ(Text(ids[i], "Status"), "closed");
                EXPECT_EQ(at, std::string::npos);
            }
        }
        // One document is deleted and the refused ones do not count as changed. With 200 documents
        // and three refusals the log must say 200 - 1 - 3 = 196 changed.
        std::string counts = "Ran on " + std::to_string(count) + " documents: " +
                             std::to_string(count - 1 - (int)failing.size()) + " changed, 1 deleted";
        EXPECT_NE(info.log.find(counts), std::string::npos) << info.log;
    }
}

// Without the variable set by the parent the case skips itself, so an ordinary run of the whole
// suite does not fail here. It does its own start and end of the library because it is a process
// of its own.
TEST(AgentRunChild, ReadsStatusForTheParent)
{
    const char* settings = std::getenv("QD_AGENT_CHILD_SETTINGS");
    if (!settings)
        GTEST_SKIP() << "run by its parent";
    ASSERT_EQ(PcInitWithSettings(settings), NOERROR);
    DBHANDLE db;
    ASSERT_EQ(PcDbOpen("agents.vdx", &db), NOERROR);
    std::istringstream ids(std::getenv("QD_AGENT_CHILD_IDS"));
    std::string seen;
    for (NOTEID id; ids >> id;) {
        NOTEHANDLE note;
        if (PcNoteOpen(db, id, 0, &note)) {
            seen += "(gone) ";
            continue;
        }
        char status[64] = {0};
        PcItemGetText(note, "Status", status, sizeof status);
        BLOCKID value{};
        DWORD length = 0;
        std::string count;
        // A document without "Count" leaves the text empty, which the parent expects for the
        // document its agent did not select. The number begins 2 bytes in, after the type word.
        if (!PcItemInfo(note, "Count", 5, nullptr, nullptr, &value, &length)) {
            double d;
            std::memcpy(&d, (const char*)PcMemLock(value.pool) + value.offset + 2, 8);
            PcMemUnlock(value.pool);
            count = std::to_string((int)d);
        }
        seen += std::string(status) + "/" + count + " ";
        PcNoteClose(note);
    }
    PcDbClose(db);
    std::ofstream(std::getenv("QD_AGENT_CHILD_OUT")) << seen;
    PcTerm();
}

TEST_F(AgentRunTest, SearchCriteriaNarrowTheDocumentsTheFormulaChanges)
{
    TIMEDATE now;
    PcTimeNow(&now);
    // The two times lie on either side of now, so that the date cases have a bound that is surely
    // earlier and a field value that is surely later.
    TIMEDATE past = now, future = now;
    PcTimeAdjust(&past, 0, 0, 0, -10, 0, 0);
    PcTimeAdjust(&future, 0, 0, 0, 10, 0, 0);
    NOTEID a = Document({{"Form", "Memo"}, {"Subject", "quarterly budget review"}, {"Owner", "Ann Lee"}}, {{"Amount", 5}});
    NOTEID b = Document({{"Form", "Memo"}, {"Subject", "holiday plans"}, {"Owner", "Bob Ray"}}, {{"Amount", 50}});
    NOTEID c = Document({{"Form", "Task"}, {"Subject", "budget spreadsheet"}, {"Owner", "Ann Lee"}}, {{"Amount", 500}});
    NOTEHANDLE dated;
    // Only `c` gets a "Due" field, so the cases on that field can match no other document.
    ASSERT_EQ(PcNoteOpen(db, c, 0, &dated), NOERROR);
    ASSERT_EQ(PcItemAppend(dated, ITEM_SUMMARY, "Due", 3, TYPE_TIME, &future, 8), NOERROR);
    ASSERT_EQ(PcNoteUpdate(dated, 0), NOERROR);
    PcNoteClose(dated);
    // The index is built after the last change to the texts, and before any agent with a full-text
    // criterion runs; without one such a run fails with ERR_FT_NOT_INDEXED.
    ASSERT_EQ(PcFtIndexUpdate(db, 0, nullptr, nullptr), NOERROR);
    NOTEID folder = 0;
    ASSERT_EQ(PcFolderCreate(db, 0, 0, NULLHANDLE, "Keep", 4, 0, 0, &folder), NOERROR);
    IDTABLEHANDLE members;
    ASSERT_EQ(PcIdTableCreate(sizeof(NOTEID), &members), NOERROR);
    ASSERT_EQ(PcIdTableInsert(members, b, nullptr), NOERROR);
    ASSERT_EQ(PcFolderAddDocs(db, 0, folder, members, 0), NOERROR);
    PcIdTableDestroy(members);

    struct Case {
        const char* what;
        Query query;
        std::set<NOTEID> changed;
    };
    // Each case pairs a criterion with the documents it must leave. The amounts are 5, 50 and 500,
    // so "number in field" with 10 leaves b and c, and "number between" 1 and 60 leaves a and b.
    // In the last case "budget" matches a and c, the form "Memo" a and b, and the connector leaves
    // a alone. An empty text in "fields in form" sets no condition.
    std::vector<Case> cases = {
        {"full-text term", Query().Terms({"budget"}, 0x04), {a, c}},
        {"full-text terms, all", Query().Terms({"budget", "review"}, 0x04), {a}},
        {"full-text terms, any", Query().Terms({"holiday", "spreadsheet"}, 0x08), {b, c}},
        {"plain text", Query().Terms({"holiday"}, 0x20), {b}},
        {"form used", Query().FormUsed({"Task", "Other"}), {c}},
        {"text in field", Query().Field(0, TYPE_TEXT, 7, "Owner", "ann"), {a, c}},
        {"text not in field", Query().Field(0, TYPE_TEXT, 12, "Owner", "ann"), {b}},
        {"number in field", Query().Field(0, TYPE_NUMBER, 1, "Amount", "", 10), {b, c}},
        {"number between", Query().Field(0, TYPE_NUMBER, 4, "Amount", "", 1, 60), {a, b}},
        {"date in field, in the next days", Query().Field(0, TYPE_TIME, 9, "Due", "", 30), {c}},
        {"date in field, after", Query().Field(0, TYPE_TIME, 1, "Due", "", 0, 0, past), {c}},
        {"created in the last days", Query().Field(1, TYPE_TIME, 8, "_CreationDate", "", 1), {a, b, c}},
        {"revised before", Query().Field(1, TYPE_TIME, 2, "_RevisionDate", "", 0, 0, past), {}},
        {"fields in form", Query().FieldsInForm("Memo", {{"Owner", "bob"}, {"Subject", ""}}), {b}},
        {"in folder", Query().Folder("Keep"), {b}},
        {"two criteria and their connector", Query().Terms({"budget"}, 0x04).Connector().FormUsed({"Memo"}), {a}},
    };
    int round = 0;
    for (auto& k : cases) {
        // Every round writes its own mark ("r1", "r2" and so on), so a mark left by an earlier
        // round is not taken for a change made in this one.
        std::string mark = "r" + std::to_string(++round);
        NOTEID agent = Agent(std::string("Narrow ") + k.what, 1, kFormula, FormulaAction("FIELD Mark := \"" + mark + "\""),
                             &k.query);
        ASSERT_EQ(Run(agent), NOERROR) << k.what;
        std::set<NOTEID> changed;
        for (NOTEID id : {a, b, c})
            if (Text(id, "Mark") == mark)
                changed.insert(id);
        EXPECT_EQ(changed, k.changed) << k.what;
        EXPECT_EQ(ReadRunInfo(agent).count, k.changed.size()) << k.what;
    }
}

TEST_F(AgentRunTest, NewOrModifiedRunsTouchOnlyWhatChangedSinceTheLastRun)
{
    NOTEID a = Document({{"Subject", "a"}});
    NOTEID b = Document({{"Subject", "b"}});
    // The formula counts its own runs in each document: 1 when the field is missing, otherwise one
    // more. The field thus shows how often a document was processed, apart from what the run
    // information says.
    NOTEID agent = Agent("Count runs", 3, kFormula, FormulaAction("FIELD Runs := @If(@IsAvailable(Runs); Runs + 1; 1)"));
    ASSERT_EQ(Run(agent), NOERROR);
    RunInfo first = ReadRunInfo(agent);
    EXPECT_EQ(first.count, 2u);
    // Nothing changed since: the run's own saves are not new to the next run.
    ASSERT_EQ(Run(agent), NOERROR);
    EXPECT_EQ(ReadRunInfo(agent).count, 0u);
    // Between the runs `c` is created and `b` is saved again while `a` is left alone, so the third
    // run must process exactly two documents.
    NOTEID c = Document({{"Subject", "c"}});
    NOTEHANDLE note;
    ASSERT_EQ(PcNoteOpen(db, b, 0, &note), NOERROR);
    ASSERT_EQ(PcItemSetText(note, "Subject", "b again", 0xFFFF), NOERROR);
    ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
    PcNoteClose(note);
    TIMEDATE modifiedA;
    ASSERT_EQ(PcNoteLookupById(db, a, nullptr, &modifiedA, nullptr), NOERROR);
    ASSERT_EQ(Run(agent), NOERROR);
    RunInfo third = ReadRunInfo(agent);
    EXPECT_EQ(third.count, 2u);
    EXPECT_GT(PcTimeCompare(&third.stamp, &first.stamp), 0);
    TIMEDATE after;
    ASSERT_EQ(PcNoteLookupById(db, a, nullptr, &after, nullptr), NOERROR);
    EXPECT_EQ(PcTimeCompare(&after, &modifiedA), 0) << "a did not change, and was not saved";
    // Reads the stored counter; -1 means the document has no such field, which no run can write.
    auto runs = [&](NOTEID id) {
        NOTEHANDLE n;
        EXPECT_EQ(PcNoteOpen(db, id, 0, &n), NOERROR);
        BLOCKID value{};
        DWORD length = 0;
        double d = -1;
        if (!PcItemInfo(n, "Runs", 4, nullptr, nullptr, &value, &length)) {
            std::memcpy(&d, (const char*)PcMemLock(value.pool) + value.offset + 2, 8);
            PcMemUnlock(value.pool);
        }
        PcNoteClose(n);
        return d;
    };
    // `a` was processed by the first run only, `b` by the first and third, `c` by the third only;
    // the second run touched none.
    EXPECT_EQ(runs(a), 1);
    EXPECT_EQ(runs(b), 2);
    EXPECT_EQ(runs(c), 1);
    EXPECT_EQ(ReadRunInfo(agent).items, 1) << "each run replaces the run information";
}

/* A formula agent saves only the documents its formula changed: those that hold the values it
 * assigns already keep their version (sequence number and modified time), so neither the file nor
 * a replication sees a change where there was none. The run still ran on every document it
 * selected (its count), and its log counts as changed only those it saved. The documents are
 * walked as stored, or handed in; a run that makes new documents makes one of every document its
 * formula assigned to, whatever that document held. */
TEST_F(AgentRunTest, AFormulaThatChangesNothingLeavesTheDocumentUnsaved)
{
    // Documents with an even index already hold both values the formula assigns; those with an odd
    // index have another status and no count. So exactly five of the ten differ from what the
    // formula writes.
    std::vector<NOTEID> docs;
    for (int i = 0; i < 10; ++i)
        docs.push_back(i % 2 ? Document({{"Status", "open"}}) : Document({{"Status", "done"}}, {{"Count", 3}}));
    auto versions = [&] { return Versions(docs); };
    const std::vector<Version> before = versions();
    NOTEID agent = Agent("Mark done", 1, kFormula, FormulaAction("FIELD Status := \"done\"; @SetField(\"Count\"; 3)"));
    ASSERT_EQ(Run(agent), NOERROR);
    const std::vector<Version> first = versions();
    for (size_t i = 0; i < docs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Text(docs[i], "Status"), "done");
        const bool held = i % 2 == 0;
        // A changed document must go up by exactly one, so two saves for its two assigned fields
        // would fail here; one that held the values keeps its number.
        EXPECT_EQ(first[i].sequence, before[i].sequence + (held ? 0 : 1));
        EXPECT_EQ(PcTimeCompare(&first[i].modified, &before[i].modified) == 0, held);
    }
    RunInfo info = ReadRunInfo(agent);
    EXPECT_EQ(info.count, 10u);
    EXPECT_NE(info.log.find("Ran on 10 documents: 5 changed, 0 deleted, 0 created"), std::string::npos) << info.log;

    // Run again: every document holds the values now, and none is saved.
    ASSERT_EQ(Run(agent), NOERROR);
    const std::vector<Version> second = versions();
    for (size_t i = 0; i < docs.size(); ++i) {
        EXPECT_EQ(second[i].sequence, first[i].sequence) << i;
        EXPECT_EQ(PcTimeCompare(&second[i].modified, &first[i].modified), 0) << i;
    }
    info = ReadRunInfo(agent);
    EXPECT_EQ(info.count, 10u);
    EXPECT_NE(info.log.find("Ran on 10 documents: 0 changed"), std::string::npos) << info.log;

    // A handed-in document that holds the values is not saved either.
    NOTEID handed = Agent("Mark one", 0, kFormula, FormulaAction("FIELD Status := \"done\""));
    NOTEHANDLE note;
    ASSERT_EQ(PcNoteOpen(db, docs[1], 0, &note), NOERROR);
    ASSERT_EQ(Run(handed, note), NOERROR);
    PcNoteClose(note);
    EXPECT_EQ(versions()[1].sequence, first[1].sequence);
    info = ReadRunInfo(handed);
    EXPECT_EQ(info.count, 1u);
    EXPECT_NE(info.log.find("Ran on 1 documents: 0 changed"), std::string::npos) << info.log;

    // New documents: one for each document assigned to, though each held the value; the
    // documents themselves stay as they were.
    NOTEID copier = Agent("Copy done", 1, kFormula, FormulaAction("SELECT Status = \"done\"; FIELD Status := \"done\"", 1));
    ASSERT_EQ(Run(copier), NOERROR);
    info = ReadRunInfo(copier);
    EXPECT_EQ(info.count, 10u);
    EXPECT_NE(info.log.find("Ran on 10 documents: 0 changed, 0 deleted, 10 created"), std::string::npos) << info.log;
    const std::vector<Version> third = versions();
    for (size_t i = 0; i < docs.size(); ++i)
        EXPECT_EQ(third[i].sequence, first[i].sequence) << i;
}

/* A formula without a SELECT works on every document, whatever the value of its last statement
 * (false, an error, a return before its writes); one with a SELECT, wherever it stands, selects
 * by the last one it reaches. Counted as processed: the documents matched. */
TEST_F(AgentRunTest, AFormulaSelectsEveryDocumentUnlessASelectItReachesSaysOtherwise)
{
    struct Case {
        const char* formula;
        std::set<int> changed;  // of the documents "a", "b", "c"
        DWORD processed;
    };
    // Follow the last formula: "c" returns before it reaches the SELECT and so still counts as
    // selected, "b" reaches it and is left out, and "a" matches and is written. That gives 2
    // processed but only "a" changed. In the fourth, "b" returns before the write, so 3 are
    // processed and "a" and "c" are changed.
    const Case cases[] = {
        {"FIELD Status := \"closed\"; 0", {0, 1, 2}, 3},
        {"FIELD Status := \"closed\"; @Text(1) + 1", {0, 1, 2}, 3},
        {"FIELD Status := \"closed\"; \"\"", {0, 1, 2}, 3},
        {"@If(Subject = \"b\"; @Return(0); \"\"); FIELD Status := \"closed\"", {0, 2}, 3},
        {"SELECT Subject = \"b\"; FIELD Status := \"closed\"", {1}, 1},
        {"FIELD Status := \"closed\"; SELECT Subject != \"a\"", {1, 2}, 2},
        {"SELECT Subject = \"a\"; FIELD Status := \"closed\"; SELECT @All", {0, 1, 2}, 3},
        {"@If(Subject = \"c\"; @Return(1); \"\"); SELECT Subject = \"a\"; FIELD Status := \"closed\"", {0}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        // Each case gets a new database, because "closed" written by an earlier formula could not
        // be told from this one's.
        PcDbClose(db);
        std::string name = "selects" + std::to_string(&c - cases) + ".vdx";
        db = Create(name.c_str());
        const NOTEID docs[] = {Document({{"Subject", "a"}}), Document({{"Subject", "b"}}),
                               Document({{"Subject", "c"}})};
        NOTEID agent = Agent("Close", 1, kFormula, FormulaAction(c.formula));
        ASSERT_EQ(Run(agent), NOERROR);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Text(docs[i], "Status"), c.changed.count(i) ? "closed" : "") << i;
        RunInfo info = ReadRunInfo(agent);
        EXPECT_EQ(info.count, c.processed) << info.log;
    }
}

/* A formula that changes a field and then changes it back (or makes a field and removes it) leaves
 * each document as it was: the run saves none of them, so each keeps its version. */
TEST_F(AgentRunTest, AFormulaThatWritesAFieldBackLeavesTheDocumentUnsaved)
{
    std::vector<NOTEID> docs;
    for (int i = 0; i < 4; ++i)
        docs.push_back(Document({{"Status", "open"}}, {{"Count", 3}}));
    const std::vector<Version> before = Versions(docs);
    // Status goes from "open" to "busy" and back, Count from 3 to 4 and back, and Scratch is made
    // and removed. Every write changes something when it is made, so noticing that nothing differs
    // takes a comparison with the document as it was first read.
    NOTEID agent = Agent("Back and forth", 1, kFormula,
                         FormulaAction("FIELD Status := \"busy\"; @SetField(\"Count\"; 4); FIELD Status := \"open\"; "
                                       "FIELD Count := 3; FIELD Scratch := 1; FIELD Scratch := @DeleteField"));
    ASSERT_EQ(Run(agent), NOERROR);
    const std::vector<Version> after = Versions(docs);
    for (size_t i = 0; i < docs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Text(docs[i], "Status"), "open");
        EXPECT_EQ(after[i].sequence, before[i].sequence);
        EXPECT_EQ(PcTimeCompare(&after[i].modified, &before[i].modified), 0);
    }
    RunInfo info = ReadRunInfo(agent);
    EXPECT_EQ(info.count, 4u);
    EXPECT_NE(info.log.find("Ran on 4 documents: 0 changed"), std::string::npos) << info.log;
}

TEST_F(AgentRunTest, ScriptAndJavaAgentsAreRefusedAndChangeNothing)
{
    NOTEID doc = Document({{"Subject", "keep"}});
    TIMEDATE before;
    ASSERT_EQ(PcNoteLookupById(db, doc, nullptr, &before, nullptr), NOERROR);
    std::string script;
    Word(script, 16);
    script += "\x81\x02";
    std::string source = "Print \"hello\"";
    // The script record has 12 fixed bytes (signature, length, flags, source length). The source
    // has 13 characters, so the length is 25.
    Word(script, 0xFF85), Word(script, (WORD)(12 + source.size())), Dword(script, 0), Dword(script, (DWORD)source.size());
    script += source;
    std::string java;
    Word(java, 16);
    java += "\x81\x02";
    // The length of 20 is made up of the five words written here (10 bytes), 8 zero bytes and 2
    // more at the end.
    Word(java, 0xFF93), Word(java, 18 + 2), Word(java, 0), Word(java, 0), Word(java, 2);
    java.append(8, '\0');
    java.append(2, '\0');
    struct Case {
        double type;
        const std::string* action;
        STATUS refusal;
    };
    for (const Case& k : {Case{kScript, &script, ERR_AGENT_SCRIPT}, Case{kJava, &java, ERR_AGENT_JAVA}}) {
        NOTEID agent = Agent("Print", 1, k.type, *k.action);
        std::string output;
        EXPECT_EQ(Run(agent, NULLHANDLE, 0, &output), k.refusal);
        char sentence[256] = {0};
        // The message is loaded by its status, so the test does not depend on its wording; the
        // caller's output and the stored log must both contain it.
        PcStringLoad(0, k.refusal, sentence, sizeof sentence);
        EXPECT_NE(output.find(sentence), std::string::npos) << output;
        RunInfo info = ReadRunInfo(agent);
        EXPECT_EQ(info.exit, k.refusal);
        EXPECT_EQ(info.count, 0u);
        EXPECT_NE(info.log.find(sentence), std::string::npos) << info.log;
        TIMEDATE after;
        ASSERT_EQ(PcNoteLookupById(db, doc, nullptr, &after, nullptr), NOERROR);
        // An unchanged modified time shows the document was not saved at all, which says more than
        // finding its text the same.
        EXPECT_EQ(PcTimeCompare(&after, &before), 0);
    }
}

TEST_F(AgentRunTest, ASimpleActionAgentChangesItsDocumentsThroughTheExecutor)
{
    NOTEID doc = Document({{"Subject", "before"}});
    // A "modify field" action: replace Subject with "after" (the value as text, as the library
    // stores it).
    std::string value = "after";
    std::string action;
    Word(action, 16);
    action += "\x81\x02";
    // The record has 12 fixed bytes, then the field's name of 7 and the value of 5, so its length
    // is 24. The two words at its end give those last two lengths, which is how a reader splits
    // the joined text.
    Word(action, 0xFF82), Word(action, (WORD)(12 + 7 + value.size())), Dword(action, 1), Word(action, 7),
        Word(action, (WORD)value.size());
    action += "Subject" + value;
    Pad(action);
    NOTEID agent = Agent("Modify", 1, 0xFF82, action);
    ASSERT_EQ(Run(agent), NOERROR);
    RunInfo info = ReadRunInfo(agent);
    EXPECT_EQ(info.exit, NOERROR);
    EXPECT_EQ(info.count, 1u);
    EXPECT_EQ(Text(doc, "Subject"), "after");
}

TEST_F(AgentRunTest, AHandedInDocumentIsTheOnlyOneAndMayStayUnsaved)
{
    NOTEID a = Document({{"Subject", "a"}});
    NOTEID b = Document({{"Subject", "b"}});
    // The agent is set to run on all documents, yet with a document handed in it has to leave `b`
    // alone and report a count of 1.
    NOTEID agent = Agent("Touch", 1, kFormula, FormulaAction("FIELD Touched := \"yes\""));
    NOTEHANDLE note;
    ASSERT_EQ(PcNoteOpen(db, a, 0, &note), NOERROR);
    ASSERT_EQ(Run(agent, note, AGENT_CTX_NO_SAVE), NOERROR);
    char buf[16] = {0};
    PcItemGetText(note, "Touched", buf, sizeof buf);
    EXPECT_STREQ(buf, "yes") << "changed in memory";
    EXPECT_EQ(Text(a, "Touched"), "") << "not saved";
    // The open note already holds "yes" from the first run, so the formula assigns a value that is
    // there in memory but not in the file. The run must save it all the same.
    ASSERT_EQ(Run(agent, note), NOERROR);
    PcNoteClose(note);
    EXPECT_EQ(Text(a, "Touched"), "yes");
    EXPECT_EQ(Text(b, "Touched"), "");
    EXPECT_EQ(ReadRunInfo(agent).count, 1u);

    // A document changed by someone else since the caller opened it is not written over.
    ASSERT_EQ(PcNoteOpen(db, b, 0, &note), NOERROR);
    NOTEHANDLE other;
    // The second handle is opened and saved while `note` still holds the older version, and that
    // is what makes the later run conflict. The refused save must leave the other handle's subject
    // in place and still record the status on the agent.
    ASSERT_EQ(PcNoteOpen(db, b, 0, &other), NOERROR);
    ASSERT_EQ(PcItemSetText(other, "Subject", "theirs", 0xFFFF), NOERROR);
    ASSERT_EQ(PcNoteUpdate(other, 0), NOERROR);
    PcNoteClose(other);
    EXPECT_EQ(Run(agent, note), ERR_NOTE_CONFLICT);
    PcNoteClose(note);
    EXPECT_EQ(Text(b, "Subject"), "theirs");
    EXPECT_EQ(Text(b, "Touched"), "");
    EXPECT_EQ(ReadRunInfo(agent).exit, (DWORD)ERR_NOTE_CONFLICT);
}

/* A field write the engine refuses (the caller holds the item's value locked) fails the formula on
 * that document: the run reports the document's failure with the engine's status, logs it by the
 * document's id, and saves nothing (the writes before the refused one included). */
TEST_F(AgentRunTest, AFieldWriteTheEngineRefusesIsTheDocumentsFailure)
{
    NOTEID a = Document({{"Subject", "a"}});
    NOTEID agent = Agent("Rewrite", 1, kFormula, FormulaAction("FIELD Touched := \"yes\"; FIELD Subject := \"b\""));
    NOTEHANDLE note;
    ASSERT_EQ(PcNoteOpen(db, a, 0, &note), NOERROR);
    BLOCKID value{};
    ASSERT_EQ(PcItemInfo(note, "Subject", 7, nullptr, nullptr, &value, nullptr), NOERROR);
    // Holding this lock through the run is what makes the second assignment fail. The first one,
    // to "Touched", goes through in memory before it, so the test can see that a half-done
    // document is not saved.
    ASSERT_NE(PcMemLock(value.pool), nullptr);
    EXPECT_EQ(ERR(Run(agent, note)), ERR_MEM_LOCKED);
    // The lock is released only after the run and before the note is read and closed through its
    // handle.
    PcMemUnlock(value.pool);
    char buf[16] = {0};
    PcItemGetText(note, "Subject", buf, sizeof buf);
    EXPECT_STREQ(buf, "a");
    PcNoteClose(note);
    EXPECT_EQ(Text(a, "Subject"), "a");
    EXPECT_EQ(Text(a, "Touched"), "") << "nothing of the failed document is saved";
    RunInfo info = ReadRunInfo(agent);
    EXPECT_EQ(info.exit & 0x3FFF, (DWORD)ERR_MEM_LOCKED) << info.log;
    EXPECT_NE(info.log.find("Document " + std::to_string(a) + ": "), std::string::npos) << info.log;
}

TEST_F(AgentRunTest, NoRunInformationFlagLeavesTheAgentAsItWas)
{
    Document({{"Subject", "a"}});
    // Option 3 is used because such an agent depends on the stamp of its last run: had the flagged
    // run recorded one, the next run would find nothing new.
    NOTEID agent = Agent("Quiet", 3, kFormula, FormulaAction("FIELD Seen := 1"));
    ASSERT_EQ(Run(agent, NULLHANDLE, 0, nullptr, AGENT_RUN_NO_RUN_INFO), NOERROR);
    NOTEHANDLE note;
    ASSERT_EQ(PcNoteOpen(db, agent, 0, &note), NOERROR);
    EXPECT_EQ(PcItemInfo(note, "$AssistRunInfo", 14, nullptr, nullptr, nullptr, nullptr), ERR_ITEM_NOT_FOUND);
    PcNoteClose(note);
    // The stamp stayed too: the next run still finds the document new.
    ASSERT_EQ(Run(agent), NOERROR);
    EXPECT_EQ(ReadRunInfo(agent).count, 1u);
}

TEST_F(AgentRunTest, DocumentsOptionsWithoutDocumentsAndUnknownOnes)
{
    NOTEID doc = Document({{"Subject", "a"}});
    struct Case {
        WORD option;
        STATUS status;
        DWORD count;
    };
    // Options 0 and 8 run without error on nothing, while 5 and 4 take the one document there is.
    // The agent with 77 opens, and it is the run that refuses it, as the status stored in its run
    // information shows.
    for (const Case& k : {Case{0, NOERROR, 0}, Case{8, NOERROR, 0}, Case{5, NOERROR, 1}, Case{4, NOERROR, 1},
                          Case{77, ERR_AGENT_DOCUMENTS, 0}}) {
        NOTEID agent = Agent("Option " + std::to_string(k.option), k.option, kFormula, FormulaAction("FIELD Seen := 1"));
        EXPECT_EQ(Run(agent), k.status) << k.option;
        RunInfo info = ReadRunInfo(agent);
        EXPECT_EQ(info.count, k.count) << k.option;
        EXPECT_EQ(info.exit, (DWORD)k.status) << k.option;
    }
    // A full-text criterion in a database without an index fails the run, and changes nothing.
    Query terms;
    terms.Terms({"a"}, 0x04);
    NOTEID agent = Agent("Needs an index", 1, kFormula, FormulaAction("FIELD Indexed := 1"), &terms);
    EXPECT_EQ(Run(agent), ERR_FT_NOT_INDEXED);
    EXPECT_EQ(Text(doc, "Indexed"), "");
    EXPECT_EQ(ReadRunInfo(agent).exit, (DWORD)ERR_FT_NOT_INDEXED);
}

TEST_F(AgentRunTest, NotesThatAreNoAgentsOrAreDamagedAreRefusedAtOpen)
{
    NOTEID doc = Document({{"Subject", "a"}});
    // Starts at a value other than zero so that the next check proves a failed open clears the
    // handle.
    HAGENT h = 99;
    EXPECT_EQ(PcAgentOpen(db, doc, &h), ERR_AGENT_NOT_AGENT);
    EXPECT_EQ(h, 0u);
    Query bad;
    // A record of 4 bytes with a signature none of the builders above use; its length is
    // consistent, so the refusal has to come from the signature.
    bad.value += std::string("\x77\xFF\x04\x00", 4);
    NOTEID agent = Agent("Bad query", 1, kFormula, FormulaAction("1"), &bad);
    EXPECT_EQ(PcAgentOpen(db, agent, &h), ERR_AGENT_QUERY);
    Query cut;
    cut.Field(0, TYPE_TEXT, 7, "Owner", "ann");
    // The whole value is 8 + 56 = 64 bytes and has no pad, so taking off 3 removes exactly "ann"
    // while the record still states its full length.
    cut.value.resize(cut.value.size() - 3);  // the value text runs past the end
    agent = Agent("Cut query", 1, kFormula, FormulaAction("1"), &cut);
    EXPECT_EQ(PcAgentOpen(db, agent, &h), ERR_AGENT_QUERY);
    std::string shortAction = FormulaAction("1");
    // Eight bytes keep the type word, the header and the formula record's signature and length,
    // but nothing of its flags, code length or code.
    shortAction.resize(8);
    agent = Agent("Short formula", 1, kFormula, shortAction);
    EXPECT_EQ(PcAgentOpen(db, agent, &h), ERR_AGENT_DAMAGED);
    EXPECT_EQ(PcAgentRun(12345, 1, 0, 0), ERR_AGENT_BAD_HANDLE);
}

}  // namespace


/* The formulas the engine runs for an agent, on each of its documents, change nothing outside
 * them: a write of the program's settings (however the formula says it) refuses the run before
 * any document is touched, and the settings file stays as it was. Reading a setting is fine. */
TEST_F(AgentRunTest, AgentFormulasMayNotWriteTheSettings)
{
    NOTEID doc = Document({{"Subject", "a"}});
    // Reads the settings file anew on each call, so a write that any run made to the file would
    // show in the comparison.
    auto settings = [&] {
        std::ifstream in(dir.settingsFile());
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // In the third case the condition is never true, so the call is never reached and the refusal
    // must come from looking at the formula and not from running it. In the fourth the field
    // change stands ahead of the formula in the action list, and must not be carried out either.
    struct Case {
        const char* name;
        double type;
        std::string action;
    } cases[] = {
        {"set environment", kFormula, FormulaAction("@SetEnvironment(\"Seen\"; Subject); FIELD Touched := \"yes\"")},
        {"environment assignment", kFormula, FormulaAction("ENVIRONMENT Seen := Subject; FIELD Touched := \"yes\"")},
        {"unreached call", kFormula, FormulaAction("@If(Subject = \"zz\"; @SetEnvironment(\"Seen\"; \"1\"); \"\"); "
                                                   "FIELD Touched := \"yes\"")},
        {"run formula action", 0xFF82,
         [] {
             // The action list's bytes are joined to a type word here because Agent drops the
             // first two bytes of what it is given.
             std::string a;
             Word(a, 16);
             return a + qdtest::ActionList()
                            .ModifyField("Touched", "yes", 1)
                            .Formula("@SetEnvironment(\"Seen\"; Subject)")
                            .bytes;
         }()},
    };
    const std::string before = settings();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NOTEID agent = Agent(c.name, 1, c.type, c.action);
        EXPECT_EQ(Run(agent), ERR_FORMULA_SIDE_EFFECT);
        EXPECT_EQ(settings(), before);
        EXPECT_EQ(Text(doc, "Touched"), "");
        EXPECT_EQ(ReadRunInfo(agent).exit, (DWORD)ERR_FORMULA_SIDE_EFFECT);
    }
    // The setting is stored as "$Seen" while the formula asks for "Seen"; the name used in a
    // formula has no "$".
    ASSERT_EQ(PcEnvSetText("$Seen", "before"), NOERROR);
    NOTEID reader = Agent("reads", 1, kFormula, FormulaAction("FIELD Touched := @Environment(\"Seen\")"));
    EXPECT_EQ(Run(reader), NOERROR);
    EXPECT_EQ(Text(doc, "Touched"), "before");
}

/* A shared agent that copies into another database, run by an Editor, who may not write the
 * agent's run information: the run fails as a whole, so no copy reaches the other database
 * either, and the count stays what was done (nothing). */
TEST_F(AgentRunTest, ACopyToAnotherDatabaseWaitsForTheRunsChecks)
{
    std::filesystem::create_directory(dir.path() / "hub");
    ASSERT_EQ(PcEnvSetText("Server.Hub", "hub"), NOERROR);
    DBHANDLE served = Create("hub/shared.vdx");
    DBHANDLE target = Create("hub/target.vdx");
    PcDbClose(target);
    // Document and Agent work on the member `db`, so the shared database is swapped in while it is
    // being filled. The fixture's own handle waits in `served` and is put back after the shared
    // one is closed.
    std::swap(db, served);
    Document({{"Subject", "a"}});
    std::string action;
    Word(action, 16);
    action += qdtest::ActionList().CopyToDatabase("", "hub/target.vdx").bytes;
    NOTEID agent = Agent("Copy out", 1, 0xFF82, action);
    // The access list is stored last, after the document and the agent are in place; the users
    // named below get their rights from it.
    qdtest::StoreLevelsList(db, "CN=Other Author/O=Example");
    PcDbClose(db);
    db = served;

    // Opens the target afresh and counts its documents, so each call shows what has really been
    // stored there at that moment.
    auto copies = [&] {
        DBHANDLE t = Open("hub/target.vdx");
        int count = 0;
        EXPECT_EQ(PcDbSearch(
                      t, NULLHANDLE, nullptr, 0, NOTE_CLASS_DOCUMENT, nullptr,
                      [](void* context, const SEARCH_MATCH*, const void*) -> STATUS {
                          ++*static_cast<int*>(context);
                          return NOERROR;
                      },
                      &count, nullptr),
                  NOERROR);
        PcDbClose(t);
        return count;
    };
    for (const char* user : {"CN=Reader/O=Example", "CN=Editor/O=Example"}) {
        SCOPED_TRACE(user);
        // The user is set before the database is opened, and it is opened through the server name
        // and not by its path as before, so that each open is made as that user.
        ASSERT_EQ(PcEnvSetText("UserName", user), NOERROR);
        DBHANDLE shared = NULLHANDLE;
        ASSERT_EQ(PcDbOpen("Hub!!shared.vdx", &shared), NOERROR);
        std::swap(db, shared);
        STATUS status = Run(agent);
        std::swap(db, shared);
        PcDbClose(shared);
        EXPECT_NE(status, NOERROR);
        EXPECT_EQ(copies(), 0);
    }
    // The same agent run by a user with enough rights does make its one copy. Without this the
    // zeros above could also come from an action that never works.
    ASSERT_EQ(PcEnvSetText("UserName", "CN=Designer/O=Example"), NOERROR);
    DBHANDLE shared = NULLHANDLE;
    ASSERT_EQ(PcDbOpen("Hub!!shared.vdx", &shared), NOERROR);
    std::swap(db, shared);
    EXPECT_EQ(Run(agent), NOERROR);
    // The run information is read before swapping back, because ReadRunInfo also looks in the
    // member `db`.
    RunInfo info = ReadRunInfo(agent);
    std::swap(db, shared);
    PcDbClose(shared);
    EXPECT_EQ(info.count, 1u);
    EXPECT_EQ(copies(), 1);
}
