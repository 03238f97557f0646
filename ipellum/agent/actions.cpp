/*
 * actions.cpp: the executor of simple actions. A list is read whole first (actionlist.cpp); then
 * its actions run in order on the open document: what they change in the document changes its
 * items at once, what they do outside it (folders, read marks, messages, copies, the delete)
 * waits until every action could be performed. An action that cannot be performed ends the list
 * with its own status, its items are put back as they were and nothing outside has happened.
 */
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "actions.h"
#include "folders.h"
#include "formula.h"
#include "formula_value.h"
#include "item.h"
#include "note.h"
#include "pellum.h"

namespace ipellum {

OwnedNote::~OwnedNote()
{
    if (handle)
        PcNoteClose(handle);
}

OwnedDb::~OwnedDb()
{
    if (handle)
        PcDbClose(handle);
}

STATUS ActionContext::Mailbox(std::shared_ptr<OwnedDb>* retbox)
{
    if (!mailbox) {
        char canonical[MAXPATH] = {0}, expanded[MAXPATH] = {0};
        char port[MAXPORTNAME] = {0}, server[MAXPATH] = {0}, file[MAXPATH] = {0};
        if (STATUS status = PcDbGetPath(db, canonical, expanded))
            return status;
        char path[MAXPATH] = MAIL_ROUTER_FILE;
        if (PcNetPathParse(expanded, port, server, file) == NOERROR && server[0])
            if (STATUS status = PcNetPathBuild(nullptr, server, MAIL_ROUTER_FILE, path))
                return status;
        auto box = std::make_shared<OwnedDb>();
        if (STATUS status = PcDbOpen(path, &box->handle)) {
            box->handle = NULLHANDLE;
            return status;
        }
        mailbox = std::move(box);
    }
    *retbox = mailbox;
    return NOERROR;
}

bool GetValue(NOTEHANDLE note, const std::string& name, std::string* value)
{
    std::unique_ptr<formula::FormulaNote> items = formula::NoteForHandle(note);
    return items && items->GetItem(name, value);
}

STATUS SetValue(NOTEHANDLE note, const std::string& name, const std::string& value)
{
    if (name.empty() || name.size() > MAXITEMNAME)
        return ERR_ACTION_FIELD;
    std::unique_ptr<formula::FormulaNote> items = formula::NoteForHandle(note);
    if (!items)
        return ERR_NOTE_INVALID_HANDLE;
    return items->SetItem(name, value);
}

std::string TextValue(const std::vector<std::string>& entries)
{
    return formula::ValueToStored(entries.size() == 1 ? formula::Value::Text(entries[0])
                                                      : formula::Value::TextList(entries));
}

STATUS EvaluateCode(NOTEHANDLE note, const std::string& code, std::string* result, BOOL* match, BOOL* remove)
{
    HCOMPUTE compute = 0;
    // The executor runs formulas for agents: like a view's formulas they may change the document
    // but nothing beyond it (the settings least of all), since no list or run can take that back.
    if (STATUS status = formula::ComputeStartContained(code.data(), code.size(), &compute))
        return status;
    MEMHANDLE block = NULLHANDLE;
    WORD length = 0;
    STATUS status = PcComputeEvaluate(compute, note, &block, &length, match, remove, nullptr);
    PcComputeStop(compute);
    if (status)
        return status;
    const char* bytes = static_cast<const char*>(PcMemLock(block));
    result->assign(bytes ? bytes : "", bytes ? length : 0);
    PcMemUnlock(block);
    PcMemFree(block);
    return NOERROR;
}

STATUS CopyAsNew(NOTEHANDLE note, DBHANDLE target, OwnedNote* copy)
{
    if (STATUS status = PcNoteDuplicate(note, &copy->handle)) {
        copy->handle = NULLHANDLE;
        return status;
    }
    DBHANDLE from = NULLHANDLE;
    if (STATUS status = PcNoteInfoGet(copy->handle, NOTE_DB, &from))
        return status;
    if (from != target)
        if (STATUS status = PcNoteInfoSet(copy->handle, NOTE_DB, &target))
            return status;
    ORIGINATORID oid{};
    if (STATUS status = PcDbNewOid(target, &oid))
        return status;
    if (STATUS status = PcNoteInfoSet(copy->handle, NOTE_OID, &oid))
        return status;
    return PcNoteInfoSet(copy->handle, NOTE_ID, nullptr);
}

namespace {

/* ---- The items of the document: kept before the list runs, put back when it fails ---- */

struct SavedItem {
    WORD flags;
    std::string name;
    std::string value;
    long long modified;
};

STATUS SaveItems(NOTEHANDLE doc, std::vector<SavedItem>* saved)
{
    return WithNote(doc, [&](Note& note) -> STATUS {
        for (const ItemPtr& item : note.items) {
            const unsigned char* value = item->valueLength ? LockValue(*item) : nullptr;
            if (item->valueLength && !value)
                return ERR_MEM_INVALID_HANDLE;
            saved->push_back({item->flags, item->name,
                              std::string(reinterpret_cast<const char*>(value), value ? item->valueLength : 0),
                              item->modified});
            if (value)
                UnlockValue(*item);
        }
        return NOERROR;
    });
}

/* Whether the document holds the saved items: in their order (`placed`), as putting them back
 * needs, or only each the same as the saved one of its name and occurrence (the second "X" as the
 * second saved "X"), as a save tells a changed item: one that only moved (a field removed and set
 * again goes to the end) keeps its time, so the document is not changed by it. */
bool SameItems(NOTEHANDLE doc, const std::vector<SavedItem>& saved, bool placed)
{
    std::vector<SavedItem> now;
    if (SaveItems(doc, &now) != NOERROR || now.size() != saved.size())
        return false;
    auto same = [](const SavedItem& a, const SavedItem& b) {
        return a.flags == b.flags && a.name == b.name && a.value == b.value;
    };
    if (std::equal(now.begin(), now.end(), saved.begin(), same))
        return true;
    if (placed)
        return false;
    // Each list in name order, a name's items in their order: the n-th of a name meet.
    auto byName = [](const std::vector<SavedItem>& items) {
        std::vector<const SavedItem*> sorted;
        for (const SavedItem& item : items)
            sorted.push_back(&item);
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const SavedItem* a, const SavedItem* b) { return a->name < b->name; });
        return sorted;
    };
    const std::vector<const SavedItem*> a = byName(now), b = byName(saved);
    for (size_t i = 0; i < a.size(); ++i)
        if (!same(*a[i], *b[i]))
            return false;
    return true;
}

STATUS PutItemsBack(NOTEHANDLE doc, const std::vector<SavedItem>& saved)
{
    if (SameItems(doc, saved, true))
        return NOERROR;
    return WithNote(doc, [&](Note& note) -> STATUS {
        RemoveAllItems(note);
        for (const SavedItem& item : saved) {
            if (STATUS status = AddItemCopy(doc, note, item.flags, item.name, item.value.data(),
                                            (DWORD)item.value.size(), nullptr))
                return status;
            note.items.back()->modified = item.modified;
        }
        return NOERROR;
    });
}

/* ---- Values of fields ---- */

WORD TypeOf(const std::string& value)
{
    return value.size() < 2 ? 0 : (WORD)((unsigned char)value[0] | ((unsigned char)value[1] << 8));
}

/* The kind of list a stored value joins: text, numbers or times; none for any other type (rich
 * text, attachments, ...), which an append must never read as an empty text and overwrite. */
int ListKind(WORD type)
{
    switch (type) {
    case TYPE_TEXT:
    case TYPE_TEXT_LIST: return 1;
    case TYPE_NUMBER:
    case TYPE_NUMBER_RANGE: return 2;
    case TYPE_TIME:
    case TYPE_TIME_RANGE: return 3;
    default: return 0;
    }
}

/* The field's value with `added` behind its entries; the field is made when there is none. */
STATUS AppendValue(NOTEHANDLE doc, const std::string& name, const std::string& added)
{
    std::string old;
    if (!GetValue(doc, name, &old))
        return SetValue(doc, name, added);
    int kind = ListKind(TypeOf(old));
    if (kind == 0 || kind != ListKind(TypeOf(added)))
        return ERR_ACTION_FIELD;
    formula::Value joined, more;
    if (!formula::ValueFromStored(old.data(), old.size(), &joined) ||
        !formula::ValueFromStored(added.data(), added.size(), &more))
        return ERR_ACTION_FIELD;
    for (size_t i = 0; i < more.texts.size(); ++i)
        joined.texts.push_back(more.texts[i]);
    for (size_t i = 0; i < more.numbers.size(); ++i)
        joined.numbers.push_back(more.numbers[i]);
    for (size_t i = 0; i < more.times.size(); ++i)
        joined.times.push_back(more.times[i]);
    joined.numberRanges.insert(joined.numberRanges.end(), more.numberRanges.begin(), more.numberRanges.end());
    joined.timeRanges.insert(joined.timeRanges.end(), more.timeRanges.begin(), more.timeRanges.end());
    if (joined.StoredSize() > MAXVALUELENGTH)
        return ERR_ITEM_TOO_LARGE;
    return SetValue(doc, name, formula::ValueToStored(joined));
}

/* Modify field: the value is a text; appended to a number field it must read as a number. */
STATUS ModifyField(ActionContext& context, const SimpleAction& action)
{
    if (action.name.empty() || action.name.size() > MAXITEMNAME)
        return ERR_ACTION_FIELD;
    std::string value = TextValue({action.text});
    const bool append = (action.flags & SIMPLE_MODIFY_APPEND) && !(action.flags & SIMPLE_MODIFY_REPLACE);
    if (append) {
        std::string old;
        if (GetValue(context.doc, action.name, &old) && ListKind(TypeOf(old)) == 2) {
            char* end = nullptr;
            double number = std::strtod(action.text.c_str(), &end);
            if (action.text.empty() || *end || !std::isfinite(number))
                return ERR_ACTION_FIELD;
            value = formula::ValueToStored(formula::Value::Number(number));
        }
        if (STATUS status = AppendValue(context.doc, action.name, value))
            return status;
        context.Note("Appended \"" + action.text + "\" to field \"" + action.name + "\"");
        return NOERROR;
    }
    if (STATUS status = SetValue(context.doc, action.name, value))
        return status;
    context.Note("Set field \"" + action.name + "\" to \"" + action.text + "\"");
    return NOERROR;
}

/* Modify fields by form: a document of another form than the action's is passed over. */
STATUS FieldsInForm(ActionContext& context, const SimpleAction& action)
{
    if (!action.name.empty()) {
        char form[MAXITEMNAME + 1] = {0};
        PcItemGetText(context.doc, "Form", form, sizeof form);
        if (strcasecmp(form, action.name.c_str()) != 0) {
            context.Note("Fields of form \"" + action.name + "\" passed over: the document is of form \"" +
                         form + "\"");
            return NOERROR;
        }
    }
    for (const ActionFieldValue& field : action.values) {
        if (field.name.empty() || field.name.size() > MAXITEMNAME)
            return ERR_ACTION_FIELD;
        STATUS status = NOERROR;
        switch (field.code) {
        case SIMPLE_VALUE_NONE:
        case SIMPLE_VALUE_REPLACE: status = SetValue(context.doc, field.name, field.value); break;
        case SIMPLE_VALUE_APPEND: status = AppendValue(context.doc, field.name, field.value); break;
        case SIMPLE_VALUE_REMOVE:
            status = PcItemDelete(context.doc, field.name.data(), (WORD)field.name.size());
            if (ERR(status) == ERR_ITEM_NOT_FOUND)
                status = NOERROR;
            break;
        default: return ERR_ACTION_OPERATOR;
        }
        if (status)
            return status;
    }
    context.Note("Modified " + std::to_string(action.values.size()) + " fields of form \"" + action.name + "\"");
    return NOERROR;
}

/* ---- Folders and read marks ---- */

NOTEID DocumentId(NOTEHANDLE doc)
{
    // The run holds the document open: a header read of a live handle cannot fail.
    NOTEID id = 0;
    (void)PcNoteInfoGet(doc, NOTE_ID, &id);
    return id;
}

/* A table of the one document, for the folder and unread calls. */
class OneId {
public:
    explicit OneId(NOTEID id)
    {
        status = PcIdTableCreate(sizeof(NOTEID), &table);
        if (!status)
            status = PcIdTableInsert(table, id, nullptr);
    }
    ~OneId()
    {
        if (table)
            PcIdTableDestroy(table);
    }
    OneId(const OneId&) = delete;
    OneId& operator=(const OneId&) = delete;
    IDTABLEHANDLE table = NULLHANDLE;
    STATUS status = NOERROR;
};

STATUS FindFolder(DBHANDLE db, const std::string& name, bool privateFirst, NOTEID* retid)
{
    *retid = 0;
    STATUS status = privateFirst ? PcDesignFindPrivate(db, name.c_str(), NOTE_CLASS_VIEW, retid) : ERR_DESIGN_NOT_FOUND;
    if (ERR(status) == ERR_DESIGN_NOT_FOUND)
        status = PcDesignFind(db, name.c_str(), NOTE_CLASS_VIEW, retid);
    if (ERR(status) == ERR_DESIGN_NOT_FOUND)
        return ERR_ACTION_FOLDER_NOT_FOUND;
    if (status)
        return status;
    // A view of that name is no folder: found now, before anything of the list has happened.
    IDTABLEHANDLE members = NULLHANDLE;
    status = PcFolderDocs(db, *retid, &members);
    if (members)
        PcIdTableDestroy(members);
    return status;
}

STATUS Folder(ActionContext& context, const SimpleAction& action)
{
    const NOTEID id = DocumentId(context.doc);
    if (!id)
        return ERR_ACTION_NOT_SAVED;
    const bool privately = action.flags & SIMPLE_FOLDER_PRIVATE;
    NOTEID folder = 0;
    STATUS status = FindFolder(context.db, action.name, privately, &folder);
    const bool create = status == ERR_ACTION_FOLDER_NOT_FOUND && (action.flags & SIMPLE_FOLDER_CREATE) &&
                        action.signature != SIG_SIMPLE_REMOVE_FROM_FOLDER;
    if (status && !create)
        return status;
    DBHANDLE db = context.db;
    const WORD signature = action.signature;
    const std::string name = action.name;
    std::string done = signature == SIG_SIMPLE_REMOVE_FROM_FOLDER ? "Removed from folder \"" + name + "\""
                       : signature == SIG_SIMPLE_MOVE_TO_FOLDER   ? "Moved to folder \"" + name + "\""
                                                                  : "Copied to folder \"" + name + "\"";
    context.effects.push_back({done, [db, id, folder, create, privately, signature, name]() -> STATUS {
        NOTEID target = folder;
        // An action before this one may have made the folder already.
        if (create && FindFolder(db, name, privately, &target) == ERR_ACTION_FOLDER_NOT_FOUND)
            if (STATUS made = PcFolderCreate(db, 0, 0, NULLHANDLE, name.data(), (WORD)name.size(),
                                             privately ? DESIGN_PRIVATE : DESIGN_SHARED, 0, &target))
                return made;
        OneId one(id);
        if (one.status)
            return one.status;
        if (signature == SIG_SIMPLE_REMOVE_FROM_FOLDER)
            return PcFolderRemoveDocs(db, 0, target, one.table, 0);
        if (STATUS added = PcFolderAddDocs(db, 0, target, one.table, 0))
            return added;
        if (signature != SIG_SIMPLE_MOVE_TO_FOLDER)
            return NOERROR;
        std::vector<NOTEID> holding;
        if (STATUS listed = collection::FoldersHolding(db, id, &holding))
            return listed;
        for (NOTEID other : holding)
            if (other != target)
                if (STATUS removed = PcFolderRemoveDocs(db, 0, other, one.table, 0))
                    return removed;
        return NOERROR;
    }});
    return NOERROR;
}

STATUS MarkRead(ActionContext& context, bool read)
{
    const NOTEID id = DocumentId(context.doc);
    if (!id)
        return ERR_ACTION_NOT_SAVED;
    DBHANDLE db = context.db;
    context.effects.push_back({read ? "Marked read" : "Marked unread", [db, id, read]() -> STATUS {
        char user[MAXUSERNAME + 1] = {0};
        if (STATUS status = PcUserNameCurrent(user))
            return status;
        const WORD length = (WORD)std::strlen(user);
        IDTABLEHANDLE unread = NULLHANDLE, previous = NULLHANDLE;
        STATUS status = PcUnreadTableGet(db, user, length, TRUE, &unread);
        if (!status)
            status = PcIdTableCopy(unread, &previous);
        if (!status)
            status = read ? PcIdTableDelete(unread, id, nullptr) : PcIdTableInsert(unread, id, nullptr);
        if (!status)
            status = PcUnreadTableSet(db, user, length, TRUE, previous, unread);
        if (previous)
            PcIdTableDestroy(previous);
        if (unread)
            PcIdTableDestroy(unread);
        return status;
    }});
    return NOERROR;
}

/* ---- Copies, formulas and agents ---- */

STATUS CopyToDatabase(ActionContext& context, const SimpleAction& action)
{
    char path[MAXPATH] = {0};
    if (action.name.empty()) {
        if (action.text.size() >= MAXPATH)
            return ERR_ACTION_FIELD;
        std::memcpy(path, action.text.data(), action.text.size());
    } else if (STATUS status = PcNetPathBuild(nullptr, action.name.c_str(), action.text.c_str(), path)) {
        return status;
    }
    auto target = std::make_shared<OwnedDb>();
    if (STATUS status = PcDbOpen(path, &target->handle)) {
        target->handle = NULLHANDLE;
        return status;
    }
    // The copy is the document as it stands now: what later actions change stays in this one.
    // The copy goes before the database it belongs to, whenever the effect goes.
    struct Held {
        std::shared_ptr<OwnedDb> target;
        OwnedNote copy;
    };
    auto held = std::make_shared<Held>();
    held->target = std::move(target);
    if (STATUS status = CopyAsNew(context.doc, held->target->handle, &held->copy))
        return status;
    const bool move = action.flags & SIMPLE_DBCOPY_DELETE;
    if (move)
        context.deleteDoc = true;
    context.effects.push_back({(move ? "Moved to database \"" : "Copied to database \"") + std::string(path) + "\"",
                               [held]() { return PcNoteUpdate(held->copy.handle, 0); }, true});
    return NOERROR;
}

STATUS FormulaError(ActionContext& context, const std::string& result)
{
    if (TypeOf(result) != TYPE_ERROR)
        return NOERROR;
    // Said at once: the lines of a list that fails are dropped with what it did.
    if (context.run.log)
        context.run.log->push_back("The formula ended with the error \"" + result.substr(2) + "\"");
    return ERR_ACTION_FORMULA;
}

STATUS RunFormula(ActionContext& context, const SimpleAction& action, bool* stop)
{
    std::string result;
    BOOL match = TRUE, remove = FALSE;
    if (action.flags & SIMPLE_FORMULA_NEW_DOC) {
        auto copy = std::make_shared<OwnedNote>();
        if (STATUS status = CopyAsNew(context.doc, context.db, copy.get()))
            return status;
        if (STATUS status = EvaluateCode(copy->handle, action.code, &result, &match, &remove))
            return status;
        if (STATUS status = FormulaError(context, result))
            return status;
        if (!remove)
            context.effects.push_back({"Made a new document by formula",
                                       [copy]() { return PcNoteUpdate(copy->handle, 0); }});
        return NOERROR;
    }
    if (STATUS status = EvaluateCode(context.doc, action.code, &result, &match, &remove))
        return status;
    if (STATUS status = FormulaError(context, result))
        return status;
    context.Note("Ran a formula");
    if (remove)
        context.deleteDoc = true;
    if ((action.flags & SIMPLE_FORMULA_SELECT) && !match) {
        context.Note("The formula does not select the document: the actions after it are passed over");
        *stop = true;
    }
    return NOERROR;
}

STATUS RunAgent(ActionContext& context, const SimpleAction& action, bool* stop)
{
    const ActionRun& run = context.run;
    NOTEID agent = 0;
    STATUS status = PcDesignFindPrivate(context.db, action.name.c_str(), NOTE_CLASS_FILTER, &agent);
    if (ERR(status) == ERR_DESIGN_NOT_FOUND)
        status = PcDesignFind(context.db, action.name.c_str(), NOTE_CLASS_FILTER, &agent);
    if (ERR(status) == ERR_DESIGN_NOT_FOUND)
        return ERR_ACTION_AGENT_NOT_FOUND;
    if (status)
        return status;
    for (NOTEID outer : run.path)
        if (outer == agent)
            return ERR_ACTION_AGENT_LOOP;
    if (run.depth + 1 > kMaxAgentDepth)
        return ERR_ACTION_AGENT_TOO_DEEP;
    if (!run.runAgent)
        return ERR_ACTION_NO_AGENT_RUNNER;
    if (STATUS ran = run.runAgent(action.name, context.doc, run))
        return ran;
    context.Note("Ran agent \"" + action.name + "\"");
    // The agent may have deleted the document: then nothing more is done to it.
    const NOTEID id = DocumentId(context.doc);
    if (id) {
        STATUS found = PcNoteLookupById(context.db, id, nullptr, nullptr, nullptr);
        if (ERR(found) == ERR_NOTE_DELETED || ERR(found) == ERR_NOTE_NOT_FOUND) {
            context.deletedMeanwhile = true;
            *stop = true;
        }
    }
    return NOERROR;
}

STATUS Perform(ActionContext& context, const SimpleAction& action, bool* stop)
{
    switch (action.signature) {
    case SIG_SIMPLE_MODIFY_FIELD: return ModifyField(context, action);
    case SIG_SIMPLE_FIELDS_IN_FORM: return FieldsInForm(context, action);
    case SIG_SIMPLE_MOVE_TO_FOLDER:
    case SIG_SIMPLE_COPY_TO_FOLDER:
    case SIG_SIMPLE_REMOVE_FROM_FOLDER: return Folder(context, action);
    case SIG_SIMPLE_MARK_READ: return MarkRead(context, true);
    case SIG_SIMPLE_MARK_UNREAD: return MarkRead(context, false);
    case SIG_SIMPLE_DELETE: context.deleteDoc = true; return NOERROR;
    case SIG_SIMPLE_COPY_TO_DATABASE: return CopyToDatabase(context, action);
    case SIG_SIMPLE_RUN_FORMULA:
    case SIG_SIMPLE_RUN_FORMULA_ONLY: return RunFormula(context, action, stop);
    case SIG_SIMPLE_RUN_AGENT: return RunAgent(context, action, stop);
    case SIG_SIMPLE_SEND_MAIL:
    case SIG_SIMPLE_SEND_REPLY:
    case SIG_SIMPLE_SEND_NEWSLETTER:
    case SIG_SIMPLE_SEND_DOCUMENT: return PrepareMessage(context, action);
    default: return ERR_ACTION_KIND_UNKNOWN;
    }
}

std::string Sentence(STATUS status)
{
    char text[256] = {0};
    PcStringLoad(0, ERR(status), text, sizeof text);
    return text;
}

void Log(const ActionRun& run, std::string line)
{
    if (run.log)
        run.log->push_back(std::move(line));
}

}  // namespace

bool HoldsStoredItems(NOTEHANDLE doc)
{
    NOTEID id = 0;
    DBHANDLE db = NULLHANDLE;
    if (PcNoteInfoGet(doc, NOTE_ID, &id) || !id || PcNoteInfoGet(doc, NOTE_DB, &db))
        return false;
    OwnedNote stored;
    if (PcNoteOpen(db, id, 0, &stored.handle)) {
        stored.handle = NULLHANDLE;
        return false;
    }
    std::vector<SavedItem> items;
    return SaveItems(stored.handle, &items) == NOERROR && SameItems(doc, items, false);
}

STATUS PerformSimpleActions(const ActionRun& run, NOTEHANDLE doc, const BYTE* list, DWORD length,
                            ActionOutcome* outcome)
{
    if (outcome)
        *outcome = ActionOutcome{};
    std::vector<SimpleAction> actions;
    if (STATUS status = ReadSimpleActions(list, length, &actions)) {
        Log(run, "The simple actions were not performed: " + Sentence(status));
        return status;
    }
    DBHANDLE db = run.db;
    if (STATUS status = db ? NOERROR : PcNoteInfoGet(doc, NOTE_DB, &db))
        return status;
    std::vector<SavedItem> saved;
    if (STATUS status = SaveItems(doc, &saved))
        return status;

    ActionContext context(run, doc, db);
    STATUS status = NOERROR;
    for (size_t i = 0; i < actions.size(); ++i) {
        bool stop = false;
        status = Perform(context, actions[i], &stop);
        if (status) {
            Log(run, "Simple action " + std::to_string(i + 1) + " (" + SimpleActionName(actions[i].signature) +
                         ") was not performed: " + Sentence(status) + "; the document stays as it was");
            break;
        }
        if (stop)
            break;
    }
    // Everything outside the document, in the order of the actions; the delete comes last. What
    // reaches past the run's database waits for the runner when it asked for that, and the delete
    // of a document that moves out waits with its copy, so a copy that fails loses nothing.
    std::vector<const ActionEffect*> held;
    if (run.outside)
        for (const ActionEffect& effect : context.effects)
            if (effect.outside)
                held.push_back(&effect);
    auto isHeld = [&](const ActionEffect& effect) {
        return std::find(held.begin(), held.end(), &effect) != held.end();
    };
    std::vector<const ActionEffect*> committed;
    for (const ActionEffect& effect : context.effects) {
        if (status)
            break;
        if (isHeld(effect))
            continue;
        if ((status = effect.commit()))
            Log(run, effect.done + " failed: " + Sentence(status));
        else
            committed.push_back(&effect);
    }
    const NOTEID id = DocumentId(doc);
    const bool deleteNow = context.deleteDoc && !context.deletedMeanwhile && id;
    const bool deleteHeld = deleteNow && !held.empty();
    if (!status && deleteNow && !deleteHeld)
        if ((status = PcNoteDelete(db, id, 0)))
            Log(run, "Deleting the document failed: " + Sentence(status));
    if (status) {
        for (const ActionEffect* effect : committed)
            Log(run, effect->done + " (done before the failure)");
        if (STATUS restored = PutItemsBack(doc, saved))
            Log(run, "The document's items could not be put back: " + Sentence(restored));
        return status;
    }
    for (std::string& line : context.lines)
        Log(run, std::move(line));
    for (const ActionEffect* effect : committed)
        Log(run, effect->done);
    if (!held.empty()) {
        DeferredEffect later;
        later.doc = id;
        std::vector<std::function<STATUS()>> commits;
        for (const ActionEffect* effect : held) {
            later.done.push_back(effect->done);
            commits.push_back(effect->commit);
        }
        if (deleteHeld)
            later.done.push_back("Deleted the document");
        later.commit = [commits, deleteHeld, db, id]() -> STATUS {
            for (const auto& commit : commits)
                if (STATUS status = commit())
                    return status;
            return deleteHeld ? PcNoteDelete(db, id, 0) : NOERROR;
        };
        run.outside->push_back(std::move(later));
    }
    const bool deleted = (context.deleteDoc && !deleteHeld) || context.deletedMeanwhile;
    if (deleted)
        Log(run, context.deletedMeanwhile ? "The document was deleted by an agent it ran" : "Deleted the document");
    if (outcome) {
        // A delete that waits with its copy: nothing of the document is saved meanwhile.
        outcome->deleted = deleted;
        outcome->changed = !deleted && !deleteHeld && !SameItems(doc, saved, false);
    }
    return NOERROR;
}

}  // namespace ipellum
