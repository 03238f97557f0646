/*
 * formula_machine.h: the evaluation of a checked program against a note: its outcome, the state of
 * one evaluation as the @functions see it (Machine), and the operations the evaluator and the
 * @functions share.
 */
#ifndef IPELLUM_FORMULA_MACHINE_H
#define IPELLUM_FORMULA_MACHINE_H

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "formula.h"
#include "formula_code.h"
#include "formula_value.h"
#include "pctime.h"

namespace ipellum::formula {

struct Outcome {
    Value result;
    bool match = false;
    bool deleteNote = false;
    bool modified = false;  // the note changed
    bool assigned = false;  // a field write or removal took, a change or not
    /* The engine's refusal of a write the formula asked for (a field's value, its removal, a
     * setting): the evaluation ends there and fails with it, since a formula that goes on would
     * report a write that did not happen as done. */
    STATUS refused = NOERROR;
};

/* Runs every segment of a checked program against a note. Never throws; errors are values, and a
 * write the engine refuses ends the run with its status in refused. */
Outcome Evaluate(const Program& program, FormulaNote& note);

/* The state of one evaluation, as the @functions see it. */
class Machine {
public:
    explicit Machine(FormulaNote& note) : note(note) {}
    FormulaNote& note;
    Outcome outcome;
    std::map<std::string, Value> variables;  // keys in upper case
    std::map<std::string, Value> defaults;   // DEFAULT values, keys in upper case
    uint64_t work = 0;

    /* Counts work; false (and the evaluation ends with an error) once the budget is spent. Left
     * unmarked: a step whose work its inputs bound counts it and goes on, since the next
     * instruction, and the end of every call, stop a run that is over its budget. */
    bool Charge(uint64_t units);
    bool OutOfWork() const { return work > MaxWork; }
    /* The value of a name: variable, then field, then default, then "". */
    Value Load(std::string_view name);
    /* The same into a value of the caller's (the evaluator's stack). */
    void LoadInto(std::string_view name, Value* value);
    /* Field writes: the note gets the stored value; assigned is set when the note took it, and
     * modified when that changed the note (a value it held already does not). The
     * statement's value is the value itself (an error, which is never written, included), so it
     * is left where it lies rather than copied back. A write the note refuses leaves the note as
     * it was, is recorded by Refuse and returned (the caller ends the run). */
    STATUS StoreField(std::string_view name, const Value& value);
    /* Records the first write the engine refused; the run stops at the next instruction. */
    void Refuse(STATUS status);
    bool Refused() const { return outcome.refused != NOERROR; }
    Value StoreVariable(std::string_view name, const Value& value);
};

/* ---- Operations shared by the evaluator and the @functions (formula_eval.cpp) ---- */

bool IsTrue(const Value& value);
/* Text ordering: the engine's collation, exact bytes breaking ties, so only identical texts are equal. */
int CompareText(std::string_view a, std::string_view b);
int CompareTime(const TIMEDATE& a, const TIMEDATE& b);
Value Binary(Machine& machine, uint8_t op, const Value& left, const Value& right);
/* The value when it fits MaxValueBytes, else the "too large" error. */
Value Checked(Value value);
std::string UpperName(std::string_view name);

}  // namespace ipellum::formula

#endif
