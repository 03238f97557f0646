/*
 * formula.h: the formula language as the other areas reach it: the note a formula works on, the
 * evaluation of compiled code against one, the contained compute contexts the engine runs on its own
 * account, and the walks over a database's notes and address book groups built on them.
 *
 * Inside: values in formula_value.h, the code block's decoded form in formula_code.h, the compiler
 * in formula_compile.h, the evaluator in formula_machine.h and the @function table in
 * formula_functions.h. Text is lexed and parsed (formula_lex.cpp, formula_parse.cpp) straight into
 * stack code for one segment (formula_code.cpp, which also lays out, checks and reads code blocks);
 * formula_eval.cpp runs segments over values, formula_functions.cpp holds the @functions (with
 * formula_text.cpp and formula_time.cpp), formula_value.cpp the stored forms of values,
 * formula_note.cpp the notes a formula works on, formula_api.cpp the Pc calls.
 */
#ifndef IPELLUM_FORMULA_H
#define IPELLUM_FORMULA_H

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pcformula.h"
#include "pctime.h"

namespace ipellum::formula {

/*
 * What a formula reads and writes: a note's items and facts, the session's user and the settings.
 * This base class is "no note": every item is unavailable and writes are refused; the user name and
 * the environment settings are the platform's own. The storage layer's open notes (NoteForHandle in
 * formula_note.cpp) derive from it, and so do the tests' in-memory notes.
 */
class FormulaNote {
public:
    virtual ~FormulaNote() = default;
    /* True for a real note: FIELD assignments and @SetField are dropped without one. */
    virtual bool IsNote() const { return false; }
    /* The stored form (type word first) of the first item of the name (names compare without case). */
    PC_NODISCARD virtual bool GetItem(std::string_view name, std::string* value) const;
    /* The same stored form as a view: of the note's own bytes where it keeps them (valid until the
     * note changes), else of `buffer`, which GetItem fills. */
    PC_NODISCARD virtual bool ReadItem(std::string_view name, std::string_view* value, std::string* buffer) const;
    /* Replaces every item of the name with one item of this stored value. */
    PC_NODISCARD virtual STATUS SetItem(std::string_view name, std::string_view value);
    /* SetItem that says whether the note changed: `*changed` is false when it held the value
     * already (one item of the name, of that type and those bytes, keeping its flags), which it
     * keeps untouched. This base takes every write that succeeds for a change. */
    PC_NODISCARD virtual STATUS AssignItem(std::string_view name, std::string_view value, bool* changed);
    PC_NODISCARD virtual STATUS DeleteItem(std::string_view name);
    /* The start of an evaluation: `once` when it cannot write any field twice (its code holds one
     * field write at most), so that nothing of what the fields held need be kept for FinishWrites. */
    virtual void BeginWrites(bool once) { (void)once; }
    /* The end of an evaluation's writes: whether the note differs from what it was at their start.
     * `changed` says whether any write changed it; a note that can tell a field written and then
     * written back to what it held (the storage layer's) says so, and puts back what such a write
     * changed (the items' times). This base takes `changed` as it is. */
    virtual bool FinishWrites(bool changed) { return changed; }
    virtual NOTEID NoteId() const { return 0; }
    PC_NODISCARD virtual bool GetUnid(UNID* unid) const;
    PC_NODISCARD virtual bool GetCreated(TIMEDATE* stamp) const;
    PC_NODISCARD virtual bool GetModified(TIMEDATE* stamp) const;
    virtual bool IsResponse() const { return false; }
    /* The note's database: its server ("" for local) and its file path; false without one. */
    PC_NODISCARD virtual bool GetDbName(std::string* server, std::string* path) const;
    /* The entry's number in the view being built, as "1.2.3"; "" outside a view. */
    virtual std::string DocNumber() const { return std::string(); }
    virtual std::string UserName() const;
    /* A setting of the settings file; false when unset. */
    PC_NODISCARD virtual bool GetEnvironment(std::string_view name, std::string* value) const;
    PC_NODISCARD virtual STATUS SetEnvironment(std::string_view name, std::string_view value);
};

/* The note behind a note handle, for PcComputeEvaluate; null when the handle is not one. */
std::unique_ptr<FormulaNote> NoteForHandle(NOTEHANDLE note);

/* PcComputeEvaluate against a given note (formula_api.cpp): what the Pc call does once it has the
 * note, for callers inside the engine (database search, collections) and for tests. *retmodified
 * is TRUE when the formula changed the note: a field written with the value it held already is no
 * change. *retassigned (the engine's own, for a run that makes a new document of what a formula
 * assigned, whatever the note held) is TRUE when any field write or removal took. A write the
 * note (or the settings) refuses ends the evaluation and is its status, every output cleared. */
PC_NODISCARD STATUS ComputeEvaluateOn(HCOMPUTE compute, FormulaNote& note, MEMHANDLE* retresult, WORD* retlength,
                         BOOL* retmatch, BOOL* retdelete, BOOL* retmodified, BOOL* retassigned = nullptr);
/* The same against the open note of a handle (NULLHANDLE: no note), as PcComputeEvaluate. */
PC_NODISCARD STATUS ComputeEvaluateNote(HCOMPUTE compute, NOTEHANDLE note, MEMHANDLE* retresult, WORD* retlength,
                           BOOL* retmatch, BOOL* retdelete, BOOL* retmodified, BOOL* retassigned);

/* Starts a compute context for stored code that the engine runs on its own account, once per
 * document: a view's selection and column formulas, the selection of a database search. The code
 * is `length` bytes (nothing past them is read; ERR_FORMULA_BAD_CODE when it is damaged or cut
 * short), and code that would change anything outside the note it runs on (the settings file) is
 * refused with ERR_FORMULA_SIDE_EFFECT: reading a view or searching changes nothing. With
 * `selectsAll` an evaluation that meets no SELECT matches the note whatever its result, as if
 * "SELECT @All" ran first (an agent's formula), without that statement's cost on every note. */
PC_NODISCARD STATUS ComputeStartContained(const void* code, size_t length, HCOMPUTE* retcompute,
                                          bool selectsAll = false);

/* The groups an address book lists (addrgroups.cpp), each group's name key and its members'
 * keys, found by a search of its documents: what access control in storage reads through its
 * hook (storagehooks.h, AddressGroups). */
PC_NODISCARD STATUS ReadBookGroups(DBHANDLE book, std::vector<std::pair<std::string, std::vector<std::string>>>& groups);

/* Called with each note OpenEachNote opens: `opened` is the status of its open (the note, when it
 * opened, is the callee's to close); a status other than NOERROR ends the walk with that status. */
using OpenedNoteProc = STATUS (*)(void* context, NOTEID id, STATUS opened, NOTEHANDLE note);
/* Opens every note of the class mask in the handle's database that its user may read (those
 * changed after `since`, when it is given and no wildcard), one after another in note-id order,
 * as the notes PcDbSearch would find: read in batches of headers and item rows, each opened from
 * the rows read, with the image of its stored version that a save of it compares with, so that
 * a walk that opens and saves every note reads each once. Notes made during the walk are not
 * visited. The file's lock is let go around each visit. */
PC_NODISCARD STATUS OpenEachNote(DBHANDLE handle, WORD mask, const TIMEDATE* since, OpenedNoteProc visit, void* context);

}  // namespace ipellum::formula

#endif
