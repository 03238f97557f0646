/*
 * actions.h: a stored list of simple actions as the executor reads it (actionlist.cpp) before it
 * performs any: every record decoded and checked against its own length and the list's, so that
 * a damaged list is refused whole and nothing of it is done.
 */
#ifndef IPELLUM_ACTIONS_H
#define IPELLUM_ACTIONS_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "agent.h"
#include "pcactive.h"
#include "pctypes.h"

namespace ipellum {

/* One value of a fields-in-form action: its operator code, the field and the value in stored
 * form (type word first). */
struct ActionFieldValue {
    WORD code = 0;
    std::string name;
    std::string value;
};

/* One field of a send mail or newsletter (To, CC, BCC, Subject, body): a text, or compiled code. */
struct ActionMailField {
    bool present = false;
    bool formula = false;
    std::string bytes;
};

enum { kMailTo, kMailCopyTo, kMailBlindCopyTo, kMailSubject, kMailBody, kMailFields };

/* A decoded action. Which members a kind fills: */
struct SimpleAction {
    WORD signature = 0;   // as stored (SIG_SIMPLE_RUN_FORMULA_ONLY reads as a run formula)
    DWORD flags = 0;      // the record's flags word
    std::string name;     // the field, folder, agent or form; the server of copy to database
    std::string text;     // the value of modify field; the path of copy to database; the reply's text
    std::string code;     // the compiled formula of run formula
    std::vector<ActionFieldValue> values;  // fields in form
    ActionMailField fields[kMailFields];   // send mail and newsletter
    std::string view;     // newsletter
    DWORD gather = 0;     // newsletter: how many documents it gathers, while its flag says so
};

/* Reads a stored list: an optional type word TYPE_ACTION (as item values carry it), the stream's
 * head record, then the action records, each at an even offset. ERR_ACTION_LIST_DAMAGED for any
 * record that runs past its length or the list's, or a part that runs past its record;
 * ERR_ACTION_KIND_UNKNOWN for a signature no simple action performs (script and Java code among
 * them). */
PC_NODISCARD STATUS ReadSimpleActions(const BYTE* list, DWORD length, std::vector<SimpleAction>* actions);

/* The words the log gives a kind of action ("modify field", ...). */
const char* SimpleActionName(WORD signature);

/* ---- Performing (actions.cpp, actionmail.cpp) ---- */

/* An open note the executor made, closed unless something took it over. */
struct OwnedNote {
    NOTEHANDLE handle = NULLHANDLE;
    OwnedNote() = default;
    OwnedNote(const OwnedNote&) = delete;
    OwnedNote& operator=(const OwnedNote&) = delete;
    ~OwnedNote();
};

/* An open database the executor opened, closed with the last effect that needs it. */
struct OwnedDb {
    DBHANDLE handle = NULLHANDLE;
    OwnedDb() = default;
    OwnedDb(const OwnedDb&) = delete;
    OwnedDb& operator=(const OwnedDb&) = delete;
    ~OwnedDb();
};

/* What an action does outside the document, made only once every action of the list could be
 * performed: `commit` does it, `done` is its line for the log. `outside`: it reaches past the
 * database of the run (another database, "mail.box"), so an agent run makes it only after its
 * checks. */
struct ActionEffect {
    std::string done;
    std::function<STATUS()> commit;
    bool outside = false;
};

/* One performance of a list on one document. The document's items change as the actions run;
 * everything else waits in `effects`, in the order of the actions, so a list that fails part way
 * has changed nothing but items, and those are put back. */
struct ActionContext {
    ActionContext(const ActionRun& run, NOTEHANDLE doc, DBHANDLE db) : run(run), doc(doc), db(db) {}
    ActionContext(const ActionContext&) = delete;
    ActionContext& operator=(const ActionContext&) = delete;
    /* The "mail.box" of the database's server, opened by the first message; the deposits that
     * wait for the runner hold it open past this context. */
    PC_NODISCARD STATUS Mailbox(std::shared_ptr<OwnedDb>* retbox);
    void Note(std::string line) { lines.push_back(std::move(line)); }

    const ActionRun& run;
    NOTEHANDLE doc;
    DBHANDLE db;
    std::vector<ActionEffect> effects;
    std::vector<std::string> lines;  // what the actions did to the document itself
    bool deleteDoc = false;          // a delete action (or a formula's @DeleteDocument) ran
    bool deletedMeanwhile = false;   // an agent run from the list deleted the document
    std::shared_ptr<OwnedDb> mailbox;
};

/* The stored value (type word first) of the first item of the name; false when there is none. */
PC_NODISCARD bool GetValue(NOTEHANDLE note, const std::string& name, std::string* value);
/* Replaces every item of the name with one of the stored value (keeping the old item's flags). */
PC_NODISCARD STATUS SetValue(NOTEHANDLE note, const std::string& name, const std::string& value);
/* The text value of a text or a text list. */
std::string TextValue(const std::vector<std::string>& entries);
/* Evaluates compiled code on a note: the result in stored form, and what the formula asked for. */
PC_NODISCARD STATUS EvaluateCode(NOTEHANDLE note, const std::string& code, std::string* result, BOOL* match, BOOL* remove);
/* A copy of a note in memory with an identity of its own in `target`, to be saved there as new. */
PC_NODISCARD STATUS CopyAsNew(NOTEHANDLE note, DBHANDLE target, OwnedNote* copy);

/* Send mail, send reply, send newsletter and send document: the message is composed now, from
 * the document as it stands, and deposited in "mail.box" as an effect. */
PC_NODISCARD STATUS PrepareMessage(ActionContext& context, const SimpleAction& action);

}  // namespace ipellum

#endif
