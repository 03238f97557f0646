/*
 * run.cpp: opening and running agents (the Pc agent calls). An open agent holds what its note
 * says (documents option, search criteria, action); a run selects the documents, applies the
 * action to each in one write transaction of the agent's file, and writes the run information
 * and the stamp that "new or modified since the last run" starts from into the agent note, in
 * the same transaction.
 */
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "agent.h"
#include "database.h"
#include "formula.h"
#include "handles.h"
#include "memory.h"
#include "objects.h"
#include "pcmail.h"
#include "pellum.h"
#include "settings.h"
#include "sqlite.h"

namespace ipellum {
namespace {

constexpr WORD kTypeAgentInfo = 0x0011;
constexpr WORD kTypeObject = 3;
constexpr WORD kRunInfoObject = 8;  // object type of run information
constexpr WORD kSignatureFormula = 0xFF84, kSignatureScript = 0xFF85, kSignatureJava = 0xFF93;
constexpr size_t kActionHeader = 2;  // the action stream's header record (0x81, length)
constexpr size_t kFormulaRecord = 10;
constexpr size_t kAgentInfoRecord = 102;

/* The documents options the agent's "which documents" setting names. */
enum DocumentsOption : WORD {
    kDocsEvent = 0,       // the document an event (here: the caller) hands in
    kDocsAll = 1,         // every document of the database
    kDocsNewOrModified = 3,  // new or modified since the last run
    kDocsSelected = 4,    // the document handed in; without one, every document
    kDocsUnread = 5,      // the current user's unread documents
    kDocsInView = 6,      // every document (no view is current outside a user's window)
    kDocsRunOnce = 8,     // the document handed in, or none: the action runs once
};

enum class Kind { Formula, Script, Java, Simple };

/* Formula types, as the formula record's flags keep them. */
enum FormulaFlags : DWORD { kFormulaModify = 0, kFormulaCreate = 1, kFormulaSelect = 2 };

WORD Word(const unsigned char* p) { return (WORD)(p[0] | p[1] << 8); }
DWORD Dword(const unsigned char* p) { return (DWORD)p[0] | (DWORD)p[1] << 8 | (DWORD)p[2] << 16 | (DWORD)p[3] << 24; }
TIMEDATE Stamp(const unsigned char* p) { return TIMEDATE{Dword(p), Dword(p + 4)}; }
double Double(const unsigned char* p)
{
    double d;
    std::memcpy(&d, p, sizeof d);
    return d;
}
void PutWord(std::string& out, WORD w) { out.push_back((char)(w & 0xFF)), out.push_back((char)(w >> 8)); }
void PutDword(std::string& out, DWORD d)
{
    for (int i = 0; i < 4; ++i)
        out.push_back((char)(d >> (8 * i)));
}
void PutStamp(std::string& out, const TIMEDATE& t) { PutDword(out, t.time), PutDword(out, t.date); }

/* One stored search criterion of the agent (the records of "$AssistQuery"). */
struct Criterion {
    enum Type { Terms, Field, FieldsInForm, Folder, FormUsed } type = Terms;
    std::vector<std::string> terms;  // Terms: the words; FormUsed: the form names
    bool any = false;                // Terms: any of them (else all)
    DWORD kind = 0;                  // Field: 0 named field, 1 creation or revision date, 2 authors
    WORD dataType = 0, op = 0;
    TIMEDATE date1{}, date2{};
    double number1 = 0, number2 = 0;
    std::string name, value;  // Field: field and value; FieldsInForm, Folder: form or folder name
    std::vector<std::pair<std::string, std::string>> fields;  // FieldsInForm: field, value
};

struct Agent {
    DBHANDLE db = NULLHANDLE;
    NOTEID id = 0;
    WORD noteClass = 0;
    std::string title;
    WORD documents = kDocsSelected;
    Kind kind = Kind::Simple;
    std::string action;  // "$AssistAction" after its type word
    std::vector<Criterion> criteria;
};

struct RunContext {
    WORD agent = 0;
    DWORD flags = 0;
    NOTEHANDLE doc = NULLHANDLE;
    WORD output = AGENT_OUTPUT_NONE;
    MEMHANDLE buffer = NULLHANDLE;
    DWORD length = 0;
};

std::mutex& TablesMutex()
{
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}
HandleTable<Agent>& Agents()
{
    static auto* table = new HandleTable<Agent>;
    return *table;
}
HandleTable<RunContext>& Contexts()
{
    static auto* table = new HandleTable<RunContext>;
    return *table;
}

/* The value of the first item of the name (type word first); false when there is none. */
bool ItemValue(NOTEHANDLE note, const char* name, std::string* value)
{
    BLOCKID block{};
    DWORD length = 0;
    if (PcItemInfo(note, name, (WORD)std::strlen(name), nullptr, nullptr, &block, &length))
        return false;
    const char* bytes = (const char*)PcMemLock(block.pool);
    if (!bytes)
        return false;
    value->assign(bytes + block.offset, length);
    PcMemUnlock(block.pool);
    return true;
}

/* Reads the stored records of "$AssistQuery" (after the type word and the query header). */
STATUS ReadCriteria(const std::string& value, std::vector<Criterion>* criteria)
{
    const auto* p = (const unsigned char*)value.data();
    size_t size = value.size(), at = 8;
    auto text = [&](size_t length, std::string* out) {
        if (length > size - at)
            return false;
        out->assign((const char*)p + at, length);
        at += length;
        return true;
    };
    while (at < size) {
        if (size - at < 4)
            return ERR_AGENT_QUERY;
        size_t start = at;
        WORD signature = Word(p + at);
        Criterion c;
        if (signature == 0xFF82) {
            if (size - at < 48)
                return ERR_AGENT_QUERY;
            DWORD flags = Dword(p + at + 4);
            DWORD lengths[10];
            for (int i = 0; i < 10; ++i)
                lengths[i] = Dword(p + at + 8 + 4 * i);
            at += 48;
            for (DWORD length : lengths) {
                std::string term;
                if (!text(length, &term))
                    return ERR_AGENT_QUERY;
                if (length)
                    c.terms.push_back(term);
            }
            c.type = Criterion::Terms;
            c.any = (flags & 0x08) != 0;
            bool plain = (flags & 0x20) != 0;
            // A plain-text record of the one word "AND" joins two criteria; it selects nothing.
            bool connector = plain && c.terms.size() == 1 && c.terms[0] == "AND";
            if (!connector && !c.terms.empty() && (plain || (flags & 0x0C)))
                criteria->push_back(std::move(c));
        } else if (signature == 0xFF83) {
            if (size - at < 48)
                return ERR_AGENT_QUERY;
            c.type = Criterion::Field;
            c.kind = Dword(p + at + 4);
            c.dataType = Word(p + at + 8);
            c.op = Word(p + at + 10);
            c.date1 = Stamp(p + at + 12);
            c.date2 = Stamp(p + at + 20);
            c.number1 = Double(p + at + 28);
            c.number2 = Double(p + at + 36);
            WORD namelength = Word(p + at + 44), valuelength = Word(p + at + 46);
            at += 48;
            if (!text(namelength, &c.name) || !text(valuelength, &c.value))
                return ERR_AGENT_QUERY;
            criteria->push_back(std::move(c));
        } else if (signature == 0xFF87) {
            if (size - at < 12)
                return ERR_AGENT_QUERY;
            c.type = Criterion::FieldsInForm;
            WORD count = Word(p + at + 8), formlength = Word(p + at + 10);
            at += 12;
            for (WORD i = 0; i < count; ++i) {
                if (size - at < 12)
                    return ERR_AGENT_QUERY;
                size_t entry = at;
                WORD entrylength = Word(p + at), namelength = Word(p + at + 4), valuelength = Word(p + at + 6);
                at += 12;
                std::string name, stored, shown;
                if (!text(namelength, &name) || !text(valuelength, &stored) || entrylength < 12)
                    return ERR_AGENT_QUERY;
                const auto* v = (const unsigned char*)stored.data();
                if (stored.size() >= 6 && Word(v) == TYPE_TEXT_LIST)
                    shown = stored.substr(6);
                else if (stored.size() >= 10 && Word(v) == 1)
                    shown = stored.substr(10);  // rich text: one text record
                else
                    return ERR_AGENT_QUERY;
                c.fields.emplace_back(name, shown);
                if (entrylength > size - entry)
                    return ERR_AGENT_QUERY;
                at = entry + entrylength;
            }
            if (!text(formlength, &c.name))
                return ERR_AGENT_QUERY;
            criteria->push_back(std::move(c));
        } else if (signature == 0xFF88) {
            if (size - at < 10)
                return ERR_AGENT_QUERY;
            c.type = Criterion::Folder;
            WORD length = Word(p + at + 8);
            at += 10;
            if (!text(length, &c.name))
                return ERR_AGENT_QUERY;
            criteria->push_back(std::move(c));
        } else if (signature == 0xFF89) {
            if (size - at < 10)
                return ERR_AGENT_QUERY;
            c.type = Criterion::FormUsed;
            WORD count = Word(p + at + 8);
            at += 10;
            if ((size - at) / 2 < count)
                return ERR_AGENT_QUERY;
            std::vector<WORD> lengths;
            for (WORD i = 0; i < count; ++i, at += 2)
                lengths.push_back(Word(p + at));
            for (WORD length : lengths) {
                std::string name;
                if (!text(length, &name))
                    return ERR_AGENT_QUERY;
                c.terms.push_back(name);
            }
            criteria->push_back(std::move(c));
        } else {
            return ERR_AGENT_QUERY;
        }
        if (at == start)
            return ERR_AGENT_QUERY;
        at += at & 1;  // records begin at even offsets
    }
    return NOERROR;
}

STATUS ReadAgent(NOTEHANDLE note, Agent* agent)
{
    WORD noteclass = 0;
    if (STATUS status = PcNoteInfoGet(note, NOTE_CLASS, &noteclass))
        return status;
    if (!(noteclass & NOTE_CLASS_FILTER))
        return ERR_AGENT_NOT_AGENT;
    agent->noteClass = noteclass;
    char title[256] = {0};
    PcItemGetText(note, "$TITLE", title, sizeof title);
    agent->title = title;
    std::string info;
    if (!ItemValue(note, "$AssistInfo", &info))
        return ERR_AGENT_DAMAGED;  // no settings of this form: nothing tells which documents
    const auto* p = (const unsigned char*)info.data();
    if (info.size() < 2 + kAgentInfoRecord || Word(p) != kTypeAgentInfo || Word(p + 2) > 1)
        return ERR_AGENT_DAMAGED;
    agent->documents = Word(p + 2 + 4);
    // "$AssistType" keeps the signature of the first action record; none at all: simple actions.
    WORD type = 0;
    std::string number;
    if (ItemValue(note, "$AssistType", &number) && number.size() >= 10 && Word((const unsigned char*)number.data()) == TYPE_NUMBER)
        type = (WORD)(long long)Double((const unsigned char*)number.data() + 2);
    agent->kind = type == kSignatureFormula ? Kind::Formula
                  : type == kSignatureScript ? Kind::Script
                  : type == kSignatureJava   ? Kind::Java
                                             : Kind::Simple;
    std::string action;
    if (ItemValue(note, "$AssistAction", &action) && action.size() >= 2)
        agent->action = action.substr(2);
    if (agent->kind == Kind::Formula) {
        const auto* a = (const unsigned char*)agent->action.data();
        if (agent->action.size() < kActionHeader + kFormulaRecord || Word(a + kActionHeader) != kSignatureFormula ||
            Word(a + kActionHeader + 8) > agent->action.size() - kActionHeader - kFormulaRecord)
            return ERR_AGENT_DAMAGED;
    }
    std::string query;
    if (ItemValue(note, "$AssistQuery", &query))
        if (STATUS status = ReadCriteria(query, &agent->criteria))
            return status;
    return NOERROR;
}

/* ---- Selection ---- */

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    return text;
}

bool Contains(const std::string& haystack, const std::string& needle)
{
    return Lower(haystack).find(Lower(needle)) != std::string::npos;
}

/* The entries of a text or text-list item, as texts. */
std::vector<std::string> TextsOf(NOTEHANDLE note, const std::string& name)
{
    std::vector<std::string> texts;
    WORD count = PcItemTextCount(note, name.c_str());
    for (WORD i = 0; i < count; ++i) {
        char buf[4096];
        WORD length = PcItemTextEntry(note, name.c_str(), i, buf, sizeof buf - 1);
        texts.emplace_back(buf, length);
    }
    return texts;
}

long long Ticks(const TIMEDATE& t) { return (long long)(t.date & 0xFFFFFF) * 8640000LL + t.time; }

/* The comparisons of the operator codes of field conditions: 1 greater (after), 2 less (before),
 * 3 not equal, 4 between the two, 5 not between, 6 equal (on the day), 8 in the last n days, 9 in
 * the next n days, 10 older than n days, 11 more than n days ahead. */
bool Compare(WORD op, double value, double first, double second, bool dates, double now, double days)
{
    constexpr double kDay = 8640000.0;
    auto sameDay = [&](double a, double b) { return std::floor(a / kDay) == std::floor(b / kDay); };
    double low = std::min(first, second), high = std::max(first, second);
    switch (op) {
    case 1: return value > first;
    case 2: return value < first;
    case 3: return dates ? !sameDay(value, first) : value != first;
    case 4: return value >= low && value <= high;
    case 5: return value < low || value > high;
    case 6: return dates ? sameDay(value, first) : value == first;
    case 8: return value <= now && value >= now - days * kDay;
    case 9: return value >= now && value <= now + days * kDay;
    case 10: return value < now - days * kDay;
    case 11: return value > now + days * kDay;
    default: return false;
    }
}

bool FieldMatches(const Criterion& c, NOTEHANDLE note)
{
    TIMEDATE now;
    PcTimeNow(&now);
    double days = std::trunc(c.number1);
    if (c.kind == 2 || (c.kind == 0 && c.dataType == TYPE_TEXT)) {
        std::vector<std::string> texts = TextsOf(note, c.kind == 2 ? "$UpdatedBy" : c.name);
        bool found = false;
        if (c.kind == 2) {
            // The authors: names joined by ";", any of them.
            size_t from = 0;
            while (from <= c.value.size() && !found) {
                size_t to = c.value.find(';', from);
                std::string name = c.value.substr(from, to == std::string::npos ? std::string::npos : to - from);
                while (!name.empty() && name.front() == ' ')
                    name.erase(0, 1);
                while (!name.empty() && name.back() == ' ')
                    name.pop_back();
                for (const auto& t : texts)
                    found = found || (!name.empty() && Contains(t, name));
                if (to == std::string::npos)
                    break;
                from = to + 1;
            }
        } else {
            for (const auto& t : texts)
                found = found || Contains(t, c.value);
        }
        return c.op == 12 ? !found : found;
    }
    if (c.kind == 1) {
        TIMEDATE stamp{};
        if (c.name == "_CreationDate") {
            // The document was opened for this test: header reads of a live handle cannot fail.
            ORIGINATORID oid{};
            (void)PcNoteInfoGet(note, NOTE_OID, &oid);
            stamp = oid.note;
        } else {
            (void)PcNoteInfoGet(note, NOTE_MODIFIED, &stamp);
        }
        return Compare(c.op, (double)Ticks(stamp), (double)Ticks(c.date1), (double)Ticks(c.date2), true,
                       (double)Ticks(now), days);
    }
    std::string value;
    if (!ItemValue(note, c.name.c_str(), &value) || value.size() < 2)
        return false;
    const auto* v = (const unsigned char*)value.data();
    if (c.dataType == TYPE_NUMBER) {
        if (Word(v) != TYPE_NUMBER || value.size() < 10)
            return false;
        return Compare(c.op, Double(v + 2), c.number1, c.number2, false, 0, 0);
    }
    if (c.dataType == TYPE_TIME) {
        if (Word(v) != TYPE_TIME || value.size() < 10)
            return false;
        return Compare(c.op, (double)Ticks(Stamp(v + 2)), (double)Ticks(c.date1), (double)Ticks(c.date2), true,
                       (double)Ticks(now), days);
    }
    return false;
}

bool FormIs(NOTEHANDLE note, const std::string& form)
{
    char buf[256] = {0};
    PcItemGetText(note, "Form", buf, sizeof buf);
    return Lower(buf) == Lower(form);
}

/* What the criteria need besides a document's own items: the hits of the full-text terms and the
 * members of the folders named, as id tables (all of them must hold a document). */
struct Narrowing {
    std::vector<IDTABLEHANDLE> tables;
    ~Narrowing()
    {
        for (IDTABLEHANDLE t : tables)
            PcIdTableDestroy(t);
    }
};

/* A full-text query of the terms: each quoted as a phrase, joined by AND or OR. */
std::string TermsQuery(const Criterion& c)
{
    std::string query;
    for (const auto& term : c.terms) {
        if (!query.empty())
            query += c.any ? " OR " : " AND ";
        query += '"';
        for (char ch : term)
            if (ch != '"')
                query += ch;
        query += '"';
    }
    return query;
}

STATUS Narrow(DBHANDLE db, const std::vector<Criterion>& criteria, Narrowing* narrowing, std::vector<std::string>* log)
{
    bool indexed = false;
    for (const auto& c : criteria) {
        IDTABLEHANDLE table = NULLHANDLE;
        if (c.type == Criterion::Terms) {
            // The index first catches up with the documents changed since its last update.
            if (!indexed) {
                TIMEDATE when;
                if (STATUS status = PcFtIndexTime(db, &when))
                    return status;
                if (STATUS status = PcFtIndexUpdate(db, FT_INDEX_AUTOOPTIONS, nullptr, nullptr))
                    return status;
                indexed = true;
            }
            if (STATUS status = PcIdTableCreate(sizeof(NOTEID), &table))
                return status;
            narrowing->tables.push_back(table);
            MEMHANDLE result = NULLHANDLE;
            std::string query = TermsQuery(c);
            FTSEARCHHANDLE search = 0;
            STATUS status = PcFtSearchOpen(&search);
            if (status)
                return status;
            status = PcFtSearchRun(db, &search, NULLHANDLE, query.c_str(), 0, 0, NULLHANDLE, nullptr, nullptr, &result);
            PcFtSearchClose(search);
            if (status == ERR_FT_NOT_FOUND)
                continue;  // an empty table: no document matches
            if (status)
                return status;
            const auto* block = (const unsigned char*)PcMemLock(result);
            DWORD count = block ? Dword(block) : 0;
            for (DWORD i = 0; i < count && !status; ++i)
                status = PcIdTableInsert(table, Dword(block + 8 + 4 * i), nullptr);
            PcMemUnlock(result);
            PcMemFree(result);
            if (status)
                return status;
            log->push_back("Full-text search \"" + query + "\": " + std::to_string(count) + " documents");
        } else if (c.type == Criterion::Folder) {
            NOTEID folder = 0;
            if (PcDesignFind(db, c.name.c_str(), NOTE_CLASS_VIEW, &folder) &&
                PcDesignFindPrivate(db, c.name.c_str(), NOTE_CLASS_VIEW, &folder)) {
                log->push_back("No folder \"" + c.name + "\": no document is in it");
                if (STATUS status = PcIdTableCreate(sizeof(NOTEID), &table))
                    return status;
            } else if (STATUS status = PcFolderDocs(db, folder, &table)) {
                return status;
            }
            narrowing->tables.push_back(table);
        }
    }
    return NOERROR;
}

/* Whether an open document meets every criterion. */
bool Meets(const std::vector<Criterion>& criteria, const Narrowing& narrowing, NOTEID id, NOTEHANDLE note)
{
    for (IDTABLEHANDLE table : narrowing.tables)
        if (!PcIdTableContains(table, id))
            return false;
    for (const auto& c : criteria) {
        switch (c.type) {
        case Criterion::Terms:
        case Criterion::Folder:
            break;  // the tables above
        case Criterion::Field:
            if (!FieldMatches(c, note))
                return false;
            break;
        case Criterion::FormUsed: {
            bool any = false;
            for (const auto& form : c.terms)
                any = any || FormIs(note, form);
            if (!any)
                return false;
            break;
        }
        case Criterion::FieldsInForm:
            if (!FormIs(note, c.name))
                return false;
            for (const auto& [field, value] : c.fields) {
                if (value.empty())
                    continue;
                bool found = false;
                for (const auto& t : TextsOf(note, field))
                    found = found || Contains(t, value);
                if (!found)
                    return false;
            }
            break;
        }
    }
    return true;
}

STATUS CollectDocument(void* context, const SEARCH_MATCH* match, const void*)
{
    static_cast<std::vector<NOTEID>*>(context)->push_back(match->NoteID);
    return NOERROR;
}

/* The ids of the documents the documents option names (before the criteria). */
STATUS Candidates(const Agent& agent, const TIMEDATE& lastRun, std::vector<NOTEID>* ids, std::vector<std::string>* log)
{
    switch (agent.documents) {
    case kDocsEvent:
    case kDocsRunOnce:
        return NOERROR;  // only a document handed in
    case kDocsAll:
    case kDocsSelected:
    case kDocsInView:
        return PcDbSearch(agent.db, NULLHANDLE, nullptr, 0, NOTE_CLASS_DOCUMENT, nullptr, CollectDocument, ids, nullptr);
    case kDocsNewOrModified:
        return PcDbSearch(agent.db, NULLHANDLE, nullptr, 0, NOTE_CLASS_DOCUMENT, &lastRun, CollectDocument, ids,
                          nullptr);
    case kDocsUnread: {
        // Without the name the table read would be that of no one: every document unread.
        char user[MAXUSERNAME + 1] = {0};
        if (STATUS status = PcUserNameCurrent(user))
            return status;
        IDTABLEHANDLE unread = NULLHANDLE;
        if (STATUS status = PcUnreadTableGet(agent.db, user, (WORD)std::strlen(user), TRUE, &unread))
            return status;
        NOTEID id = 0;
        for (BOOL first = TRUE; PcIdTableScan(unread, first, &id); first = FALSE)
            ids->push_back(id);
        PcIdTableDestroy(unread);
        return NOERROR;
    }
    default:
        log->push_back("The documents option " + std::to_string(agent.documents) + " is not known");
        return ERR_AGENT_DOCUMENTS;
    }
}

/* ---- Applying the action ---- */

struct Run {
    Agent agent;
    DWORD contextFlags = 0;
    std::vector<std::string> log;
    DWORD processed = 0;  // documents the action ran on
    DWORD changed = 0, deleted = 0, created = 0;
    STATUS status = NOERROR;  // the first failure
    HCOMPUTE compute = 0;
    DWORD formulaFlags = 0;
    int depth = 0;
    std::vector<NOTEID> path;
    std::vector<DeferredEffect>* outside = nullptr;  // what the lists do past the run's database
    void Fail(STATUS failure, const std::string& line)
    {
        if (!status)
            status = failure;
        log.push_back(line);
    }
};

std::string StatusLine(STATUS status)
{
    char text[256] = {0};
    if (!PcStringLoad(0, status, text, sizeof text))
        return "status " + std::to_string(status);
    return text;
}

STATUS RunNamedAgent(const std::string& name, NOTEHANDLE doc, const ActionRun& outer);

/* What one document's run did, for the caller's save. */
struct DocOutcome {
    bool changed = false, deleted = false;
    bool assigned = false;  // a formula's field write took, a change of the open note or not
    NOTEHANDLE created = NULLHANDLE;  // a new document the formula made, to be saved
};

/* Applies the action to one open document, in memory. */
STATUS ApplyAction(Run& run, NOTEHANDLE doc, DocOutcome* outcome)
{
    if (run.agent.kind == Kind::Formula) {
        // Modified: the document changed, so it is saved; a field given the value it held already
        // is no change (a save would make a new version of a document nothing changed). Assigned:
        // a field write took, which is what a run that makes new documents makes one of.
        BOOL match = FALSE, remove = FALSE, modified = FALSE, assigned = FALSE;
        if (STATUS status = formula::ComputeEvaluateNote(run.compute, doc, nullptr, nullptr, &match, &remove,
                                                         &modified, &assigned))
            return status;
        if (!match)
            return NOERROR;
        ++run.processed;
        if (run.formulaFlags == kFormulaSelect)
            return NOERROR;  // a selection changes nothing
        if (run.formulaFlags == kFormulaCreate) {
            if (!assigned)
                return NOERROR;
            // The changes go into a new document; the one the formula ran on stays as stored.
            NOTEHANDLE copy = NULLHANDLE;
            if (STATUS status = PcNoteDuplicate(doc, &copy))
                return status;
            ORIGINATORID oid{};
            STATUS status = PcDbNewOid(run.agent.db, &oid);
            if (!status)
                status = PcNoteInfoSet(copy, NOTE_ID, nullptr);
            if (!status)
                status = PcNoteInfoSet(copy, NOTE_OID, &oid);
            if (status) {
                PcNoteClose(copy);
                return status;
            }
            outcome->created = copy;
            return NOERROR;
        }
        outcome->deleted = remove != FALSE;
        outcome->changed = modified != FALSE;
        outcome->assigned = assigned != FALSE;
        return NOERROR;
    }
    ++run.processed;
    ActionRun actions;
    actions.db = run.agent.db;
    actions.depth = run.depth + 1;
    actions.path = run.path;
    actions.path.push_back(run.agent.id);
    actions.log = &run.log;
    actions.runAgent = RunNamedAgent;
    actions.outside = run.outside;
    ActionOutcome done;
    STATUS status = PerformSimpleActions(actions, doc, (const BYTE*)run.agent.action.data(),
                                         (DWORD)run.agent.action.size(), &done);
    outcome->changed = done.changed;
    outcome->deleted = done.deleted;
    return status;
}

/* The agent's formula selects every document it is given unless a SELECT of its own says
 * otherwise, whatever value its last statement has: as if a "SELECT @All" ran first, which the
 * compute context says instead of running that statement on every document. It runs on the
 * engine's account, once per document, as a view's formulas do: one that would write the settings
 * (or anything else outside its document) is refused before any document is touched, since
 * nothing of the run could take such a write back and repeating it per document floods the file. */
STATUS StartFormula(Run& run)
{
    const auto* a = (const unsigned char*)run.agent.action.data() + kActionHeader;
    run.formulaFlags = Dword(a + 4);
    WORD length = Word(a + 8);
    return formula::ComputeStartContained(a + kFormulaRecord, length, &run.compute, true);
}

/* Runs the agent `name` of the outer run's database on its document, in memory: what a "run
 * agent" simple action does. The inner agent's documents option and criteria do not apply. */
STATUS RunNamedAgent(const std::string& name, NOTEHANDLE doc, const ActionRun& outer)
{
    if (outer.depth >= kMaxAgentDepth)
        return ERR_AGENT_DEPTH;
    NOTEID id = 0;
    if (PcDesignFind(outer.db, name.c_str(), NOTE_CLASS_FILTER, &id) &&
        PcDesignFindPrivate(outer.db, name.c_str(), NOTE_CLASS_FILTER, &id))
        return ERR_AGENT_NOT_FOUND;
    for (NOTEID visited : outer.path)
        if (visited == id)
            return ERR_AGENT_DEPTH;
    Run run;
    run.agent.db = outer.db;
    run.agent.id = id;
    run.depth = outer.depth;
    run.path = outer.path;
    run.outside = outer.outside;
    NOTEHANDLE note = NULLHANDLE;
    if (STATUS status = PcNoteOpen(outer.db, id, 0, &note))
        return status;
    STATUS status = ReadAgent(note, &run.agent);
    PcNoteClose(note);
    if (status)
        return status;
    if (run.agent.kind == Kind::Script)
        return ERR_AGENT_SCRIPT;
    if (run.agent.kind == Kind::Java)
        return ERR_AGENT_JAVA;
    if (run.agent.kind == Kind::Formula && (status = StartFormula(run)))
        return status;
    DocOutcome outcome;
    status = ApplyAction(run, doc, &outcome);
    if (run.compute)
        PcComputeStop(run.compute);
    if (outcome.created)
        PcNoteClose(outcome.created);
    if (outer.log)
        for (auto& line : run.log)
            outer.log->push_back(line);
    return status;
}

/* Saves (or deletes) one document after its run; the failures are the run's, logged by id. */
void Finish(Run& run, NOTEHANDLE doc, NOTEID id, const DocOutcome& outcome, bool handedIn)
{
    bool save = !(handedIn && (run.contextFlags & AGENT_CTX_NO_SAVE));
    // Made only for a line of the log: nearly every document has none.
    auto which = [id] { return "Document " + std::to_string(id); };
    if (outcome.created) {
        if (STATUS status = PcNoteUpdate(outcome.created, 0))
            run.Fail(status, which() + ": the new document cannot be saved: " + StatusLine(status));
        else
            ++run.created;
        PcNoteClose(outcome.created);
    }
    if (outcome.deleted) {
        if (!save)
            return;
        if (STATUS status = PcNoteDelete(run.agent.db, id, 0))
            run.Fail(status, which() + " cannot be deleted: " + StatusLine(status));
        else
            ++run.deleted;
    } else if (save && (outcome.changed || (handedIn && outcome.assigned && !HoldsStoredItems(doc)))) {
        // A handed-in document is the program's open note: it may hold what the formula assigned
        // while its stored version does not (changes not saved yet, the program's or those of a
        // run that did not save), and it is saved then. The run's own documents are read from
        // the file, where an assignment that changed nothing leaves nothing to save.
        // A save that finds the document changed by someone else since it was read writes nothing.
        if (STATUS status = PcNoteUpdate(doc, 0))
            run.Fail(status, which() + " cannot be saved: " + StatusLine(status));
        else
            ++run.changed;
    } else if (outcome.changed) {
        ++run.changed;
    }
}

/* Whether the documents of the option are all those of the file (or those changed since the last
 * run): a formula agent's run then walks them as they are read, rather than listing them first
 * and opening each again. */
bool WalksStored(WORD documents)
{
    return documents == kDocsAll || documents == kDocsSelected || documents == kDocsInView ||
           documents == kDocsNewOrModified;
}

/* The documents a formula agent's walk saves go in batches of up to kWalkBatch under one mark
 * (a savepoint of the run) instead of a savepoint each: a document whose save fails takes the
 * batch back to its mark, and the documents of the batch up to it are done again one by one, each
 * save with its own savepoint as a lone save has, so that the documents before and after it keep
 * their changes and it keeps none. While a mark is open SQLite copies each page into its savepoint
 * journal (a temporary file) the first time the mark's work touches it, so every batch copies
 * again the pages all saves touch (the tail of the changed keys, the trees' upper pages, those
 * shared with the batch before): at 64 documents a batch the journal took nearly three times the
 * pages the log took, at 1024 about as many (each page the saves change, about once). Only a
 * failed save pays for the size, by doing up to that many documents again. */
constexpr size_t kWalkBatch = 1024;

/* What the run had when a batch began: a batch taken back takes these back with it. */
struct RunCounts {
    DWORD processed, changed, deleted, created;
    STATUS status;
    size_t lines;
    explicit RunCounts(const Run& run)
        : processed(run.processed), changed(run.changed), deleted(run.deleted), created(run.created),
          status(run.status), lines(run.log.size())
    {
    }
    void Restore(Run& run) const
    {
        run.processed = processed, run.changed = changed, run.deleted = deleted, run.created = created;
        run.status = status;
        run.log.resize(lines);
    }
};

struct Walk {
    Run& run;
    const Narrowing& narrowing;
    Database& db;
    bool batched;  // false: each save keeps its own savepoint (a mail box routes what it saves)
    // The open batch: its mark, the run as it began, and its documents so far (with the failure
    // of an open that did not open).
    std::optional<Transaction> mark;
    std::optional<RunCounts> before;
    std::vector<std::pair<NOTEID, STATUS>> done;
};

/* One document of the walk, opened: selected, run and saved (or deleted); the failures are the
 * run's, logged by id. */
void DoDocument(Walk& walk, NOTEID id, STATUS opened, NOTEHANDLE doc)
{
    Run& run = walk.run;
    if (opened) {
        run.Fail(opened, "Document " + std::to_string(id) + " cannot be opened: " + StatusLine(opened));
        return;
    }
    if (Meets(run.agent.criteria, walk.narrowing, id, doc)) {
        DocOutcome outcome;
        if (STATUS status = ApplyAction(run, doc, &outcome))
            run.Fail(status, "Document " + std::to_string(id) + ": " + StatusLine(status));
        else
            Finish(run, doc, id, outcome, false);
    }
    PcNoteClose(doc);
}

/* Takes the open batch back to its mark and does its documents again, each save on its own: the
 * last of them is the one whose save failed. Each is opened again from the file, which is as the
 * batch found it. */
void RedoBatch(Walk& walk)
{
    walk.mark.reset();
    walk.before->Restore(walk.run);
    for (const auto& [id, opened] : walk.done) {
        NOTEHANDLE doc = NULLHANDLE;
        STATUS open = opened ? opened : PcNoteOpen(walk.run.agent.db, id, 0, &doc);
        DoDocument(walk, id, open, doc);
    }
    walk.done.clear();
}

/* Ends the open batch: its documents keep their changes (within the run). */
STATUS EndBatch(Walk& walk)
{
    STATUS status = walk.mark ? walk.mark->Commit() : NOERROR;
    walk.mark.reset();
    walk.done.clear();
    return status;
}

STATUS WalkDocument(void* context, NOTEID id, STATUS opened, NOTEHANDLE doc)
{
    Walk& walk = *static_cast<Walk*>(context);
    if (!walk.batched) {
        DoDocument(walk, id, opened, doc);
        return NOERROR;
    }
    if (!walk.mark) {
        walk.mark.emplace(walk.db.sql);
        if (STATUS status = walk.mark->status()) {
            walk.mark.reset();
            if (doc)
                PcNoteClose(doc);
            return status;
        }
        walk.mark->CoverNested();
        walk.before.emplace(walk.run);
    }
    walk.done.emplace_back(id, opened);
    DoDocument(walk, id, opened, doc);
    if (walk.mark->NestedFailed())
        RedoBatch(walk);
    else if (walk.done.size() >= kWalkBatch)
        return EndBatch(walk);
    return NOERROR;
}

/* A formula agent's run over the documents its option names, each opened from the rows of one
 * read of them and saved. The walk is a savepoint of the run: documents that fail to select
 * (a damaged header met midway) leave the run as one whose documents could not be selected at
 * all, with none of them changed, as when the documents are listed before any is opened. */
void WalkDocuments(Run& run, Database& db, const TIMEDATE& since)
{
    Narrowing narrowing;
    STATUS status = Narrow(run.agent.db, run.agent.criteria, &narrowing, &run.log);
    if (!status) {
        const RunCounts before(run);
        Transaction walked(db.sql);
        status = walked.status();
        if (!status) {
            // A save into the mail box routes the message at once, which no batch could take back.
            Walk walk{run, narrowing, db, !SameName(db.file.filename().string(), MAIL_ROUTER_FILE), {}, {}, {}};
            status = formula::OpenEachNote(run.agent.db, NOTE_CLASS_DOCUMENT,
                                           run.agent.documents == kDocsNewOrModified ? &since : nullptr, WalkDocument,
                                           &walk);
            if (!status)
                status = EndBatch(walk);
            walk.mark.reset();  // a walk that failed: its batch goes before the walk's savepoint
        }
        if (!status)
            status = walked.Commit();
        if (status)
            before.Restore(run);  // taken back with the savepoint: the counts and lines of the documents done
    }
    if (status)
        run.Fail(status, "The documents cannot be selected: " + StatusLine(status));
}

/* ---- Run information ---- */

/* The run-information object: header, three entries, the run record, nothing, the log text. */
std::string RunInfoObject(const TIMEDATE& start, const TIMEDATE& end, const TIMEDATE& stamp, DWORD count,
                          STATUS status, const std::string& log)
{
    std::string record;
    PutStamp(record, start);
    PutDword(record, count);
    PutStamp(record, end);
    PutStamp(record, stamp);
    PutDword(record, status);
    std::string object(4, '\0');
    PutWord(object, 3);
    PutWord(object, 0);
    for (size_t length : {record.size(), (size_t)0, log.size()}) {
        PutDword(object, (DWORD)length);
        PutDword(object, 0);
    }
    return object + record + log;
}

std::string NativeLog(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    std::string native;
    for (size_t at = 0; at < text.size();) {
        WORD piece = (WORD)std::min<size_t>(text.size() - at, 16000);
        std::string out((size_t)piece * 3, '\0');
        WORD made = PcTextTranslate(TRANSLATE_PLATFORM_TO_NATIVE, text.data() + at, piece, out.data(), (WORD)out.size());
        native.append(out.data(), made);
        at += piece;
    }
    return native;
}

/* The storage object the note's "$AssistRunInfo" names, when it names one that exists; else 0. */
DWORD NamedRunInfoObject(DBHANDLE db, NOTEHANDLE note)
{
    std::string value;
    if (!ItemValue(note, "$AssistRunInfo", &value) || value.size() < 8)
        return 0;
    const auto* p = (const unsigned char*)value.data();
    if (Word(p) != kTypeObject || Word(p + 2) != kRunInfoObject)
        return 0;
    DWORD id = Dword(p + 4), size = 0;
    WORD objclass = 0, privileges = 0;
    return id && PcDbObjectSize(db, id, 0xFFFF, &size, &objclass, &privileges) == NOERROR ? id : 0;
}

/* Writes the run information into the object the agent note's "$AssistRunInfo" names (the one the
 * library gave the agent when it made it), grown to hold it: the note itself is not changed, so a
 * program that holds the agent open since before the run reads this run through the item it has,
 * and can still save the agent. Only a note naming no object gets a new one, the item, and the
 * stamp in "$AssistLastRun" and the count in "$AssistDocCount", and is saved. */
/* Removes an item before it is written anew; one not there is no failure. */
STATUS DeleteIfThere(NOTEHANDLE note, const char* name, WORD length)
{
    STATUS status = PcItemDelete(note, name, length);
    return status == ERR_ITEM_NOT_FOUND ? NOERROR : status;
}

STATUS WriteRunInfo(const Run& run, const TIMEDATE& start, const TIMEDATE& stamp, STATUS outcome)
{
    Database* db = FindDatabase(run.agent.db);
    if (!db)
        return ERR_DB_BAD_HANDLE;
    TIMEDATE end;
    PcTimeNow(&end);
    std::string object = RunInfoObject(start, end, stamp, run.processed, outcome, NativeLog(run.log));
    NOTEHANDLE note = NULLHANDLE;
    if (STATUS status = PcNoteOpen(run.agent.db, run.agent.id, 0, &note))
        return status;
    DWORD id = NamedRunInfoObject(run.agent.db, note);
    const bool fresh = id == 0;
    // An object the engine makes has its object type as its class.
    STATUS status = fresh ? PcDbObjectAlloc(run.agent.db, (DWORD)object.size(), kRunInfoObject, 0, &id)
                          : ResizeStoredObject(*db, id, (DWORD)object.size());
    if (status) {
        PcNoteClose(note);
        return status;
    }
    MEMHANDLE block = NULLHANDLE;
    status = PcMemAlloc(0, (DWORD)object.size(), &block);
    if (!status) {
        std::memcpy(PcMemLock(block), object.data(), object.size());
        PcMemUnlock(block);
        status = PcDbObjectWrite(run.agent.db, id, block, 0, (DWORD)object.size());
        PcMemFree(block);
    }
    if (!status && fresh) {
        std::string value;
        PutWord(value, kRunInfoObject);
        PutDword(value, id);
        double count = run.processed;
        status = DeleteIfThere(note, "$AssistRunInfo", 14);
        if (!status)
            status = PcItemAppend(note, ITEM_SUMMARY, "$AssistRunInfo", 14, kTypeObject, value.data(), (DWORD)value.size());
        if (!status)
            status = DeleteIfThere(note, "$AssistLastRun", 14);
        if (!status)
            status = PcItemAppend(note, ITEM_SIGN | ITEM_SUMMARY, "$AssistLastRun", 14, TYPE_TIME, &stamp, sizeof stamp);
        if (!status)
            status = DeleteIfThere(note, "$AssistDocCount", 15);
        if (!status)
            status = PcItemAppend(note, ITEM_SIGN | ITEM_SUMMARY, "$AssistDocCount", 15, TYPE_NUMBER, &count, sizeof count);
        if (!status)
            status = PcNoteUpdate(note, 0);
    }
    PcNoteClose(note);
    // A failure takes back a new object; the caller's transaction takes back the rest.
    if (status && fresh)
        (void)PcDbObjectFree(run.agent.db, id);  // clean-up after the failure returned below
    return status;
}

/* The stamp the next "new or modified" run starts from: that of the last run's record in the
 * run-information object, else "$AssistLastRun" (a note a run gave its object), else the earliest
 * time. */
TIMEDATE LastRunStamp(const Agent& agent)
{
    TIMEDATE stamp;
    PcTimeConstant(TIMEDATE_MINIMUM, &stamp);
    NOTEHANDLE note = NULLHANDLE;
    if (PcNoteOpen(agent.db, agent.id, 0, &note))
        return stamp;
    std::string value;
    if (ItemValue(note, "$AssistLastRun", &value) && value.size() >= 10 &&
        Word((const unsigned char*)value.data()) == TYPE_TIME)
        stamp = Stamp((const unsigned char*)value.data() + 2);
    DWORD object = NamedRunInfoObject(agent.db, note);
    PcNoteClose(note);
    // The header (entry count at 4), the entries of 8 bytes, then the record: its stamp at 20.
    constexpr DWORD kHeader = 8, kEntry = 8, kRecord = 32, kStampAt = 20;
    MEMHANDLE block = NULLHANDLE;
    if (!object || PcDbObjectRead(agent.db, object, 0, kHeader, &block))
        return stamp;
    WORD entries = Word((const unsigned char*)PcMemLock(block) + 4);
    PcMemUnlock(block);
    PcMemFree(block);
    if (entries == 0 || PcDbObjectRead(agent.db, object, kHeader, kEntry, &block))
        return stamp;
    DWORD first = Dword((const unsigned char*)PcMemLock(block));
    PcMemUnlock(block);
    PcMemFree(block);
    if (first < kRecord || PcDbObjectRead(agent.db, object, kHeader + entries * kEntry + kStampAt, 8, &block))
        return stamp;
    stamp = Stamp((const unsigned char*)PcMemLock(block));
    PcMemUnlock(block);
    PcMemFree(block);
    return stamp;
}

STATUS SetOutput(RunContext& context, const std::vector<std::string>& log)
{
    if (context.buffer)
        PcMemFree(context.buffer);
    context.buffer = NULLHANDLE;
    context.length = 0;
    if (context.output != AGENT_OUTPUT_BUFFER && context.output != AGENT_OUTPUT_BOTH)
        return NOERROR;
    std::string text = NativeLog(log);
    if (STATUS status = PcMemAlloc(0, (DWORD)text.size() + 1, &context.buffer))
        return status;
    char* bytes = (char*)PcMemLock(context.buffer);
    std::memcpy(bytes, text.data(), text.size());
    bytes[text.size()] = '\0';
    PcMemUnlock(context.buffer);
    context.length = (DWORD)text.size();
    return NOERROR;
}

/* The run itself, under the agent file's lock and inside one write transaction of it. */
STATUS RunAgent(Run& run, NOTEHANDLE handedIn, bool writeRunInfo, TIMEDATE* retstamp)
{
    std::vector<DeferredEffect> outside;
    run.outside = &outside;
    Database* db = FindDatabase(run.agent.db);
    if (!db)
        return ERR_DB_BAD_HANDLE;
    Transaction transaction(db->sql);
    if (transaction.status())
        return transaction.status();
    TIMEDATE start;
    PcTimeNow(&start);
    run.log.push_back("Started running agent '" + run.agent.title + "'");
    // Every document the run saves is stamped later than this: the next "new or modified" run
    // starts from the stamp taken at the end, so it finds none of this run's own saves.
    TIMEDATE since = LastRunStamp(run.agent);
    if (run.agent.kind == Kind::Script || run.agent.kind == Kind::Java) {
        STATUS refusal = run.agent.kind == Kind::Script ? ERR_AGENT_SCRIPT : ERR_AGENT_JAVA;
        run.Fail(refusal, StatusLine(refusal));
    } else if (run.agent.kind == Kind::Formula && run.agent.action.size() >= kActionHeader + kFormulaRecord &&
               (run.status = StartFormula(run))) {
        run.log.push_back("The formula cannot run: " + StatusLine(run.status));
    } else if (handedIn) {
        NOTEID id = 0;
        DocOutcome outcome;
        if (STATUS status = PcNoteInfoGet(handedIn, NOTE_ID, &id))
            run.Fail(status, "The document handed in: " + StatusLine(status));
        else if (STATUS status = ApplyAction(run, handedIn, &outcome))
            run.Fail(status, "Document " + std::to_string(id) + ": " + StatusLine(status));
        else
            Finish(run, handedIn, id, outcome, true);
    } else if (run.agent.kind == Kind::Formula && WalksStored(run.agent.documents)) {
        WalkDocuments(run, *db, since);
    } else {
        std::vector<NOTEID> ids;
        Narrowing narrowing;
        STATUS status = Candidates(run.agent, since, &ids, &run.log);
        if (!status)
            status = Narrow(run.agent.db, run.agent.criteria, &narrowing, &run.log);
        if (status) {
            run.Fail(status, "The documents cannot be selected: " + StatusLine(status));
            ids.clear();
        }
        for (NOTEID id : ids) {
            NOTEHANDLE doc = NULLHANDLE;
            if ((status = PcNoteOpen(run.agent.db, id, 0, &doc))) {
                run.Fail(status, "Document " + std::to_string(id) + " cannot be opened: " + StatusLine(status));
                continue;
            }
            if (Meets(run.agent.criteria, narrowing, id, doc)) {
                DocOutcome outcome;
                if ((status = ApplyAction(run, doc, &outcome)))
                    run.Fail(status, "Document " + std::to_string(id) + ": " + StatusLine(status));
                else
                    Finish(run, doc, id, outcome, false);
            }
            PcNoteClose(doc);
        }
    }
    if (run.compute)
        PcComputeStop(run.compute);
    auto summary = [&run] {
        return std::vector<std::string>{
            "Ran on " + std::to_string(run.processed) + " documents: " + std::to_string(run.changed) + " changed, " +
                std::to_string(run.deleted) + " deleted, " + std::to_string(run.created) + " created",
            run.status ? "Ended with: " + StatusLine(run.status) : "Done running agent '" + run.agent.title + "'"};
    };
    auto writeInfo = [&](TIMEDATE* stamp) -> STATUS {
        // The stamp covers every change committed up to here, this run's saves included.
        *stamp = TicksToTimedate(CoveredChange(*db));
        if (!writeRunInfo)
            return NOERROR;
        size_t kept = run.log.size();
        for (std::string& line : summary())
            run.log.push_back(std::move(line));
        STATUS status = WriteRunInfo(run, start, *stamp, run.status);
        run.log.resize(kept);
        return status;
    };
    // The run information is the run's last check: a user who may not write it (or any failure
    // of it) takes back the whole run, and nothing outside the database has happened yet.
    TIMEDATE stamp{};
    if (STATUS status = writeInfo(&stamp)) {
        run.log.push_back("The run information cannot be written: " + StatusLine(status));
        return status;
    }
    if (!outside.empty()) {
        std::set<NOTEID> failed;
        for (DeferredEffect& effect : outside) {
            if (STATUS status = effect.commit()) {
                run.Fail(status, "Document " + std::to_string(effect.doc) + ": " +
                                     (effect.done.empty() ? std::string("its effect") : effect.done.front()) +
                                     " failed: " + StatusLine(status));
                // The document's actions were not all done: it does not count as processed.
                if (failed.insert(effect.doc).second && run.processed > 0)
                    --run.processed;
            } else {
                for (std::string& line : effect.done)
                    run.log.push_back(std::move(line));
            }
        }
        // Written again with what was done outside, and a stamp past it.
        if (STATUS status = writeInfo(&stamp))
            return status;
    }
    for (std::string& line : summary())
        run.log.push_back(std::move(line));
    *retstamp = stamp;
    if (STATUS status = transaction.Commit())
        return status;
    return run.status;
}

}  // namespace
}  // namespace ipellum

using namespace ipellum;

STATUS PcAgentOpen(DBHANDLE db, NOTEID agentid, HAGENT* rethagent)
{
    if (!rethagent)
        return ERR_AGENT_BAD_HANDLE;
    *rethagent = 0;
    NOTEHANDLE note = NULLHANDLE;
    if (STATUS status = PcNoteOpen(db, agentid, 0, &note))
        return status;
    auto agent = std::make_unique<Agent>();
    agent->db = db;
    agent->id = agentid;
    STATUS status = ReadAgent(note, agent.get());
    PcNoteClose(note);
    if (status)
        return status;
    std::lock_guard<std::mutex> lock(TablesMutex());
    WORD handle = Agents().Add(std::move(agent));
    if (!handle)
        return ERR_AGENT_BAD_HANDLE;
    *rethagent = handle;
    return NOERROR;
}

void PcAgentClose(HAGENT hagent)
{
    if (hagent > 0xFFFF)
        return;
    std::lock_guard<std::mutex> lock(TablesMutex());
    Agents().Remove((WORD)hagent);
}

STATUS PcAgentContextCreate(HAGENT hagent, DWORD, DWORD flags, HAGENTCTX* rethctx)
{
    if (!rethctx)
        return ERR_AGENT_BAD_HANDLE;
    *rethctx = 0;
    std::lock_guard<std::mutex> lock(TablesMutex());
    if (hagent > 0xFFFF || !Agents().Find((WORD)hagent))
        return ERR_AGENT_BAD_HANDLE;
    auto context = std::make_unique<RunContext>();
    context->agent = (WORD)hagent;
    context->flags = flags;
    WORD handle = Contexts().Add(std::move(context));
    if (!handle)
        return ERR_AGENT_BAD_HANDLE;
    *rethctx = handle;
    return NOERROR;
}

void PcAgentContextDestroy(HAGENTCTX hctx)
{
    if (hctx > 0xFFFF)
        return;
    std::unique_ptr<RunContext> context;
    {
        std::lock_guard<std::mutex> lock(TablesMutex());
        context = Contexts().Remove((WORD)hctx);
    }
    if (context && context->buffer)
        PcMemFree(context->buffer);
}

STATUS PcAgentContextSetDoc(HAGENTCTX hctx, NOTEHANDLE note)
{
    std::lock_guard<std::mutex> lock(TablesMutex());
    RunContext* context = hctx > 0xFFFF ? nullptr : Contexts().Find((WORD)hctx);
    if (!context)
        return ERR_AGENT_BAD_HANDLE;
    context->doc = note;
    return NOERROR;
}

STATUS PcAgentOutputRedirect(HAGENTCTX hctx, WORD mode)
{
    std::lock_guard<std::mutex> lock(TablesMutex());
    RunContext* context = hctx > 0xFFFF ? nullptr : Contexts().Find((WORD)hctx);
    if (!context)
        return ERR_AGENT_BAD_HANDLE;
    if (mode > AGENT_OUTPUT_BOTH)
        return ERR_AGENT_OUTPUT_MODE;
    context->output = mode;
    return NOERROR;
}

STATUS PcAgentRun(HAGENT hagent, HAGENTCTX hctx, DWORD, DWORD flags)
{
    Run run;
    NOTEHANDLE handedIn = NULLHANDLE;
    {
        std::lock_guard<std::mutex> lock(TablesMutex());
        Agent* agent = hagent > 0xFFFF ? nullptr : Agents().Find((WORD)hagent);
        RunContext* context = hctx > 0xFFFF ? nullptr : Contexts().Find((WORD)hctx);
        if (!agent || !context || context->agent != hagent)
            return ERR_AGENT_BAD_HANDLE;
        run.agent = *agent;
        run.contextFlags = context->flags;
        handedIn = context->doc;
    }
    // The handed-in document must be a note of the agent's database.
    if (handedIn) {
        DBHANDLE of = NULLHANDLE;
        if (STATUS status = PcNoteInfoGet(handedIn, NOTE_DB, &of))
            return status;
        if (of != run.agent.db)
            return ERR_AGENT_OTHER_DATABASE;
    }
    STATUS status;
    TIMEDATE stamp{};
    {
        StorageLock lock = LockDatabase(run.agent.db);
        status = RunAgent(run, handedIn, (flags & AGENT_RUN_NO_RUN_INFO) == 0, &stamp);
    }
    std::lock_guard<std::mutex> lock(TablesMutex());
    if (RunContext* context = Contexts().Find((WORD)hctx))
        if (STATUS output = SetOutput(*context, run.log); output && !status)
            status = output;
    return status;
}

STATUS PcAgentOutputGet(HAGENTCTX hctx, MEMHANDLE* retbuffer, DWORD* retlength)
{
    if (retbuffer)
        *retbuffer = 0;
    if (retlength)
        *retlength = 0;
    std::lock_guard<std::mutex> lock(TablesMutex());
    RunContext* context = hctx > 0xFFFF ? nullptr : Contexts().Find((WORD)hctx);
    if (!context)
        return ERR_AGENT_BAD_HANDLE;
    if (retbuffer)
        *retbuffer = context->buffer;
    if (retlength)
        *retlength = context->length;
    return NOERROR;
}
