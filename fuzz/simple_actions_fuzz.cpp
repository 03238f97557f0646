/*
 * simple_actions_fuzz.cpp: libFuzzer target for the executor of simple actions. Each input is a
 * stored list performed on a scratch document of a real database (with a folder, an agent whose
 * list is the input itself, run one level deeper each time, and a "mail.box" the router leaves
 * alone). Nothing may crash, hang, read past the list or leak; and a list that is refused must
 * leave the document's items exactly as they were.
 *
 * Input: a flags byte, then (flag 0x04) a 16-bit little-endian length and that much formula text,
 * then the list's bytes.
 *   flags 0x01 the stream's head record is put in front   0x02 and before it the item's type word
 *         0x04 a run-formula record of the compiled text is put behind the list
 *         0x08 and a send mail whose subject is that formula
 */
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "agent.h"
#include "note.h"
#include "pcactive.h"
#include "pellum.h"
#include "scratchdir.h"

namespace {

class Platform {
public:
    Platform()
    {
        if (PcInitWithSettings(scratch.Settings().c_str()) || PcDbCreate("app.vdx", 0, FALSE, 0, 0, 0) ||
            PcDbCreate("mail.box", 0, FALSE, 0, 0, 0) || PcDbCreate("archive.vdx", 0, FALSE, 0, 0, 0) ||
            PcDbOpen("app.vdx", &db))
            std::abort();
        NOTEID folder = 0;
        if (PcFolderCreate(db, 0, 0, NULLHANDLE, "In", 2, DESIGN_SHARED, 0, &folder))
            std::abort();
        NOTEHANDLE agent = NULLHANDLE;
        WORD cls = NOTE_CLASS_FILTER;
        if (PcNoteCreate(db, &agent) || PcNoteInfoSet(agent, NOTE_CLASS, &cls) ||
            PcItemSetText(agent, "$TITLE", "Again", 5) || PcNoteUpdate(agent, 0) ||
            PcNoteInfoGet(agent, NOTE_ID, &agentId))
            std::abort();
        PcNoteClose(agent);
    }
    ~Platform()
    {
        PcDbClose(db);
        PcTerm();
    }
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

private:
    qdfuzz::ScratchDirectory scratch{"actionfuzz", "MailRouter=0\nUserName=CN=Fuzz/O=Example\n"};

public:
    DBHANDLE db = NULLHANDLE;
    NOTEID agentId = 0;
};

Platform& Started()
{
    static Platform platform;
    return platform;
}

void PutWord(std::string& out, WORD w)
{
    out.push_back((char)(w & 0xFF));
    out.push_back((char)(w >> 8));
}

std::string Compiled(const std::string& text)
{
    MEMHANDLE code = NULLHANDLE;
    WORD length = 0;
    if (text.size() > 0xFFFF ||
        PcFormulaCompile(nullptr, 0, text.data(), (WORD)text.size(), &code, &length, nullptr, nullptr, nullptr,
                         nullptr, nullptr))
        return std::string();
    std::string bytes((const char*)PcMemLock(code), length);
    PcMemUnlock(code);
    PcMemFree(code);
    return bytes;
}

/* A record of the word form: signature, length (with the pad byte), the fixed words, the parts. */
void AppendRecord(std::string& list, WORD signature, const std::string& fixed, const std::string& parts)
{
    std::string record;
    PutWord(record, signature);
    size_t length = 4 + fixed.size() + parts.size();
    PutWord(record, (WORD)(length + (length & 1)));
    record += fixed + parts;
    if (record.size() & 1)
        record.push_back('\0');
    if (list.size() & 1)
        list.push_back('\0');
    list += record;
}

struct Item {
    WORD flags;
    std::string name, value;
    bool operator==(const Item&) const = default;
};

std::vector<Item> ItemsOf(NOTEHANDLE note)
{
    std::vector<Item> items;
    // The target's own note, open for the whole run: failing to reach it is the code's fault.
    qdfuzz::Must(ipellum::WithNote(note, [&](ipellum::Note& n) -> STATUS {
        for (const ipellum::ItemPtr& item : n.items) {
            const unsigned char* value = ipellum::LockValue(*item);
            items.push_back({item->flags, item->name, std::string((const char*)value, value ? item->valueLength : 0)});
            if (value)
                ipellum::UnlockValue(*item);
        }
        return NOERROR;
    }));
    return items;
}

void PutText(NOTEHANDLE note, const char* name, const char* text)
{
    qdfuzz::Must(PcItemAppend(note, ITEM_SUMMARY, name, (WORD)std::strlen(name), TYPE_TEXT, text, (DWORD)std::strlen(text)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Platform& platform = Started();
    const uint8_t flags = data[0];
    size_t at = 1;
    std::string formula;
    if (flags & 0x04) {
        if (size < 3)
            return 0;
        size_t length = std::min<size_t>(data[1] | data[2] << 8, size - 3);
        formula.assign((const char*)data + 3, length);
        at = 3 + length;
    }
    std::string list;
    if (flags & 0x02)
        PutWord(list, TYPE_ACTION);
    if (flags & 0x01) {
        list.push_back((char)SIG_CDACTIONHEADER);
        list.push_back(2);
    }
    list.append((const char*)data + at, size - at);
    if (flags & 0x04) {
        std::string code = Compiled(formula);
        std::string fixed;
        PutWord(fixed, 0);
        PutWord(fixed, 0);
        PutWord(fixed, (WORD)code.size());
        AppendRecord(list, SIG_SIMPLE_RUN_FORMULA, fixed, code);
        if (flags & 0x08) {
            std::string mail;
            PutWord(mail, (WORD)SIMPLE_MAIL_FORMULA(3));
            PutWord(mail, 0);
            const std::string to("Someone", 8);  // the text, its zero byte, already even
            for (WORD length : {(WORD)to.size(), (WORD)0, (WORD)0, (WORD)code.size(), (WORD)0})
                PutWord(mail, length);
            AppendRecord(list, SIG_SIMPLE_SEND_MAIL, mail, to + code);
        }
    }

    NOTEHANDLE doc = NULLHANDLE;
    if (PcNoteCreate(platform.db, &doc))
        std::abort();
    PutText(doc, "Form", "Order");
    PutText(doc, "Subject", "Order 7");
    PutText(doc, "From", "CN=Other/O=Example");
    PutText(doc, "SendTo", "CN=Fuzz/O=Example");
    const double count = 2;
    qdfuzz::Must(PcItemAppend(doc, ITEM_SUMMARY, "Count", 5, TYPE_NUMBER, &count, sizeof count));
    qdfuzz::Must(PcItemAppend(doc, 0, "Body", 4, TYPE_COMPOSITE, "\x85\xFF\x08\x00\x01\x00\x00\x0A", 8));
    if (PcNoteUpdate(doc, 0))
        std::abort();
    NOTEID id = 0;
    qdfuzz::Must(PcNoteInfoGet(doc, NOTE_ID, &id));

    ipellum::ActionRun run;
    run.db = platform.db;
    std::vector<std::string> log;
    run.log = &log;
    const NOTEID agent = platform.agentId;
    // The one agent runs the input again, one level deeper: loops and depths come from the input.
    // A few runs per input: a list of many run-agent records would otherwise multiply them by
    // its length at each level.
    int budget = 32;
    run.runAgent = [&list, &budget, agent](const std::string&, NOTEHANDLE note,
                                           const ipellum::ActionRun& outer) -> STATUS {
        if (--budget < 0)
            return ERR_ACTION_NOT_PERFORMED;
        ipellum::ActionRun inner = outer;
        inner.depth = outer.depth + 1;
        if (outer.depth >= 1)
            inner.path.push_back(agent);
        ipellum::ActionOutcome ignored;
        return ipellum::PerformSimpleActions(inner, note, (const BYTE*)list.data(), (DWORD)list.size(), &ignored);
    };
    const std::vector<Item> before = ItemsOf(doc);
    ipellum::ActionOutcome outcome;
    STATUS status = ipellum::PerformSimpleActions(run, doc, (const BYTE*)list.data(), (DWORD)list.size(), &outcome);
    if (status && ItemsOf(doc) != before)
        std::abort();  // a refused list changed the document
    if (status && (outcome.changed || outcome.deleted))
        std::abort();
    PcNoteClose(doc);
    if (PcNoteLookupById(platform.db, id, nullptr, nullptr, nullptr) == NOERROR)
        (void)PcNoteDelete(platform.db, id, 0);
    return 0;
}
