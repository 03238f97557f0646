/*
 * formula_api.cpp: the Pc calls of formulas: compiling into code blocks, code back to text, merging,
 * item names, and compute contexts (a process-wide table of decoded programs) that evaluate them.
 * It parses and runs nothing itself; its rule: the context table is touched only under its mutex.
 */
#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "formula.h"
#include "formula_code.h"
#include "formula_compile.h"
#include "formula_functions.h"
#include "formula_machine.h"
#include "formula_value.h"
#include "pcmem.h"

using namespace ipellum::formula;

namespace {

/* A new memory block holding the bytes. */
STATUS NewBlock(std::string_view bytes, MEMHANDLE* rethandle)
{
    // The handle stays local until the bytes are in, so a failed allocation leaves *rethandle as
    // the caller set it. On success the block belongs to the caller.
    MEMHANDLE handle = NULLHANDLE;
    STATUS status = PcMemAlloc(0, (DWORD)bytes.size(), &handle);
    if (status != NOERROR)
        return status;
    // Empty input asks for a block of zero bytes and copies nothing into it.
    if (!bytes.empty()) {
        void* p = PcMemLock(handle);
        std::memcpy(p, bytes.data(), bytes.size());
        PcMemUnlock(handle);
    }
    *rethandle = handle;
    return NOERROR;
}

/* Decodes the code in a block, bounded by the block's size. */
STATUS ReadBlock(MEMHANDLE handle, Program* program)
{
    void* p = PcMemLock(handle);
    if (!p)
        return ERR_MEM_INVALID_HANDLE;
    bool ok = DecodeProgram(p, PcMemSize(handle), program);
    // DecodeProgram copies names, texts, constants and instructions into the Program, so nothing
    // in it points into the block once the lock is gone.
    PcMemUnlock(handle);
    return ok ? NOERROR : ERR_FORMULA_BAD_CODE;
}

/* Replaces the code in a block (which must not be locked, since it may move). */
STATUS WriteBlock(MEMHANDLE handle, const Program& program)
{
    // Encoding comes first: a program that grew past the size limit is refused while the block
    // still holds its old code.
    std::string code;
    if (!EncodeProgram(program, &code))
        return ERR_FORMULA_TOO_LONG;
    STATUS status = PcMemRealloc(handle, (DWORD)code.size());
    if (status != NOERROR)
        return status;
    void* p = PcMemLock(handle);
    std::memcpy(p, code.data(), code.size());
    PcMemUnlock(handle);
    return NOERROR;
}

/* The merge and item-name calls change a block the caller holds: it must not be locked meanwhile. */
STATUS CheckUnlocked(MEMHANDLE handle)
{
    // Callers test this before ReadBlock, whose own lock is released again by the time WriteBlock
    // reallocates.
    return PcMemLockCount(handle) > 0 ? ERR_MEM_LOCKED : NOERROR;
}

// Names are compared through UpperName, but the list keeps the spelling that came first; a name
// that matches one already there changes nothing.
void AddItemName(Program* program, std::string_view name)
{
    std::string wanted = UpperName(name);
    for (const std::string& known : program->itemNames)
        if (UpperName(known) == wanted)
            return;
    program->itemNames.emplace_back(name);
}

// Maps handles to decoded programs. A program is const once stored and is held by shared_ptr, so
// an evaluation works on its own reference outside the mutex while other threads start or stop
// contexts.
class ComputeTable {
public:
    STATUS Start(Program program, HCOMPUTE* retcompute)
    {
        // The scan needs no lock, as it reads only this call's own copy. One FIELD counts 1 and
        // gives true; a FIELD and an @SetField count 2 and give false; code without field writes
        // counts 0 and gives true.
        program.writesFieldOnce = FieldWrites(program) <= 1;
        std::lock_guard<std::mutex> guard(mutex);
        // Handles count up and skip 0 and those in use, so a stopped context's handle is not
        // handed out again soon.
        do
            ++last;
        while (last == 0 || contexts.count(last));
        contexts[last] = std::make_shared<const Program>(std::move(program));
        *retcompute = last;
        return NOERROR;
    }
    // The reference is copied under the mutex, so a Stop right afterwards cannot free the program
    // under the caller. An unknown handle gives null.
    std::shared_ptr<const Program> Find(HCOMPUTE compute)
    {
        std::lock_guard<std::mutex> guard(mutex);
        auto found = contexts.find(compute);
        return found == contexts.end() ? nullptr : found->second;
    }
    bool Stop(HCOMPUTE compute)
    {
        std::lock_guard<std::mutex> guard(mutex);
        // Erasing drops only the table's reference; an evaluation that already found the program
        // keeps it alive until it ends.
        return contexts.erase(compute) > 0;
    }

private:
    // Guards both last and contexts.
    std::mutex mutex;
    // Start counts up before use, so the first handle is 1 and 0 can mean that no context was
    // started.
    HCOMPUTE last = 0;
    std::unordered_map<HCOMPUTE, std::shared_ptr<const Program>> contexts;
};

ComputeTable& Computes()
{
    static ComputeTable* table = new ComputeTable;  // never destroyed: used until the process ends
    return *table;
}

// A null out pointer means the caller does not want that value, so results can be stored without a
// test at each place.
template <class T>
void Put(T* out, T value)
{
    if (out)
        *out = value;
}

// Leaves retassigned out: the two functions that have that parameter clear it themselves.
void ClearEvaluation(MEMHANDLE* retresult, WORD* retlength, BOOL* retmatch, BOOL* retdelete, BOOL* retmodified)
{
    Put(retresult, (MEMHANDLE)NULLHANDLE);
    Put(retlength, (WORD)0);
    Put(retmatch, (BOOL)FALSE);
    Put(retdelete, (BOOL)FALSE);
    Put(retmodified, (BOOL)FALSE);
}

}  // namespace

namespace ipellum::formula {

std::shared_ptr<const Program> ComputeProgram(HCOMPUTE compute)
{
    return Computes().Find(compute);
}

// Clears every output first, then fills them only once nothing can fail any more, so a caller that
// ignores the status still reads an empty result. The local shared_ptr keeps the program alive
// even if the context is stopped during the evaluation.
STATUS ComputeEvaluateOn(HCOMPUTE compute, FormulaNote& note, MEMHANDLE* retresult, WORD* retlength,
                         BOOL* retmatch, BOOL* retdelete, BOOL* retmodified, BOOL* retassigned)
{
    ClearEvaluation(retresult, retlength, retmatch, retdelete, retmodified);
    Put(retassigned, (BOOL)FALSE);
    std::shared_ptr<const Program> program = Computes().Find(compute);
    if (!program)
        return ERR_FORMULA_BAD_HANDLE;
    Outcome outcome = Evaluate(*program, note);
    // A write the engine refused fails the evaluation with the engine's status, as a failed call
    // does: the caller sees no result, and no modified note to save.
    if (outcome.refused != NOERROR)
        return outcome.refused;
    // The result is converted and copied only for a caller that takes the block; without
    // retresult, retlength stays 0 too.
    if (retresult) {
        std::string stored = ValueToStored(outcome.result);
        STATUS status = NewBlock(stored, retresult);
        if (status != NOERROR)
            return status;
        Put(retlength, (WORD)stored.size());
    }
    Put(retmatch, (BOOL)outcome.match);
    Put(retdelete, (BOOL)outcome.deleteNote);
    Put(retmodified, (BOOL)outcome.modified);
    Put(retassigned, (BOOL)outcome.assigned);
    return NOERROR;
}

STATUS ComputeEvaluateNote(HCOMPUTE compute, NOTEHANDLE note, MEMHANDLE* retresult, WORD* retlength,
                           BOOL* retmatch, BOOL* retdelete, BOOL* retmodified, BOOL* retassigned)
{
    // Without a note the formula runs against a default FormulaNote, which is how expressions that
    // need no document are computed.
    if (note == NULLHANDLE) {
        FormulaNote none;
        return ComputeEvaluateOn(compute, none, retresult, retlength, retmatch, retdelete, retmodified, retassigned);
    }
    std::unique_ptr<FormulaNote> bound = NoteForHandle(note);
    // ComputeEvaluateOn is not reached on this path, so the outputs have to be cleared here as
    // well.
    if (!bound) {
        ClearEvaluation(retresult, retlength, retmatch, retdelete, retmodified);
        Put(retassigned, (BOOL)FALSE);
        return ERR_FORMULA_NO_NOTE;
    }
    return ComputeEvaluateOn(compute, *bound, retresult, retlength, retmatch, retdelete, retmodified, retassigned);
}

// Starts a context only for code that changes nothing outside its note. Unlike the Pc calls it
// does not test retcompute, which must not be null.
STATUS ComputeStartContained(const void* code, size_t length, HCOMPUTE* retcompute, bool selectsAll)
{
    *retcompute = 0;
    Program program;
    if (!code || !DecodeProgram(code, std::min<size_t>(length, MEM_MAXSIZE), &program))
        return ERR_FORMULA_BAD_CODE;
    // The test looks at the instructions, not at a run: one ENVIRONMENT statement refuses the code
    // even if it sits in a branch that would not be taken.
    if (WritesOutside(program))
        return ERR_FORMULA_SIDE_EFFECT;
    // Has to be set before Start, which stores the program as const.
    program.selectsAll = selectsAll;
    return Computes().Start(std::move(program), retcompute);
}

}  // namespace ipellum::formula

extern "C" {

// Reports on two levels: the return value says that compiling failed, while retcompilestatus and
// the position outputs say why and where. A failed allocation comes back as the return value
// alone.
STATUS PcFormulaCompile(const char* name, WORD namelength, const char* text, WORD textlength,
                        MEMHANDLE* rethandle, WORD* retlength, STATUS* retcompilestatus, WORD* retline,
                        WORD* retcolumn, WORD* retoffset, WORD* retsize)
{
    Put(rethandle, (MEMHANDLE)NULLHANDLE);
    Put(retlength, (WORD)0);
    Put(retcompilestatus, (STATUS)NOERROR);
    Put(retline, (WORD)0);
    Put(retcolumn, (WORD)0);
    Put(retoffset, (WORD)0);
    Put(retsize, (WORD)0);
    // Null text or a null name is accepted when its length is 0, and is then read as an empty
    // string.
    if (!rethandle || (!text && textlength > 0) || (!name && namelength > 0))
        return ERR_FORMULA_ARGUMENT;
    std::string_view source(text ? text : "", textlength);
    Program program;
    CompileError error;
    std::string code;
    bool compiled = CompileText(source, std::string_view(name ? name : "", namelength), &program, &error);
    if (compiled && !EncodeProgram(program, &code)) {
        compiled = false;
        error.status = ERR_FORMULA_TOO_LONG;
        error.offset = 0;
        error.length = source.size();
        error.line = error.column = 1;
    }
    if (!compiled) {
        Put(retcompilestatus, error.status);
        Put(retline, error.line);
        Put(retcolumn, error.column);
        Put(retoffset, (WORD)error.offset);
        Put(retsize, (WORD)error.length);
        return ERR_FORMULA_COMPILATION;
    }
    STATUS status = NewBlock(code, rethandle);
    if (status != NOERROR)
        return status;
    // The cast loses nothing, since EncodeProgram refuses anything above 65535 bytes.
    Put(retlength, (WORD)code.size());
    return NOERROR;
}

STATUS PcFormulaCodeToTextLength(const void* code, DWORD length, BOOL selection, MEMHANDLE* rettext, WORD* retlength)
{
    (void)selection;  // a selection formula's text is kept as it was written, SELECT included
    Put(rettext, (MEMHANDLE)NULLHANDLE);
    Put(retlength, (WORD)0);
    if (!code || !rettext)
        return ERR_FORMULA_ARGUMENT;
    Program program;
    if (!DecodeProgram(code, std::min<DWORD>(length, MEM_MAXSIZE), &program))
        return ERR_FORMULA_BAD_CODE;
    // Merged code gives its formulas' texts as one sequence of statements.
    std::string text;
    // Segments with the texts "a := 1" and "b" give "a := 1;" and "b" on two lines. Empty texts
    // are skipped, so they leave no stray separator.
    for (const Segment& segment : program.segments) {
        if (segment.text.empty())
            continue;
        if (!text.empty())
            text += ";\n";
        text += segment.text;
    }
    if (text.empty())
        return ERR_FORMULA_NO_TEXT;
    if (text.size() > MEM_MAXSIZE)
        return ERR_FORMULA_TOO_LONG;
    STATUS status = NewBlock(text, rettext);
    if (status != NOERROR)
        return status;
    // Fits a WORD: each separator adds 2 bytes, less than the 6 bytes of lengths each segment has
    // in a block of at most 65535 bytes.
    Put(retlength, (WORD)text.size());
    return NOERROR;
}

STATUS PcFormulaCodeToText(const void* code, BOOL selection, MEMHANDLE* rettext, WORD* retlength)
{
    // No length is known here, so the total in the block's header sets how far the code is read;
    // the pointer must be to a whole code block.
    return PcFormulaCodeToTextLength(code, MEM_MAXSIZE, selection, rettext, retlength);
}

// Appends the source's formulas to the target's. The source is only read, and the target is
// rewritten at the very end, so a failure while reading or encoding leaves both as they were. The
// target keeps its own name.
STATUS PcFormulaMerge(MEMHANDLE source, MEMHANDLE target)
{
    Program from, into;
    STATUS status = CheckUnlocked(target);
    if (status == NOERROR)
        status = ReadBlock(source, &from);
    if (status == NOERROR)
        status = ReadBlock(target, &into);
    if (status != NOERROR)
        return status;
    into.flags |= from.flags;
    for (const std::string& name : from.itemNames)
        AddItemName(&into, name);
    // Each segment brings its own constants and its jumps count from its own start, so nothing
    // needs renumbering. Appending makes the source's formulas run after the target's.
    for (Segment& segment : from.segments)
        into.segments.push_back(std::move(segment));
    return WriteBlock(target, into);
}

STATUS PcFormulaGetSize(MEMHANDLE code, WORD* retlength)
{
    Put(retlength, (WORD)0);
    if (!retlength)
        return ERR_FORMULA_ARGUMENT;
    void* p = PcMemLock(code);
    if (!p)
        return ERR_MEM_INVALID_HANDLE;
    // Only the header is read, so this does not check the instructions. The answer is the length
    // of the code, which may be less than the size of the block.
    size_t length = CodeLength(p, PcMemSize(code));
    PcMemUnlock(code);
    if (length == 0 || length > PcMemSize(code))
        return ERR_FORMULA_BAD_CODE;
    *retlength = (WORD)length;
    return NOERROR;
}

STATUS PcFormulaAddItemName(MEMHANDLE code, const char* name, WORD namelength)
{
    if (!name || namelength == 0)
        return ERR_FORMULA_ARGUMENT;
    Program program;
    STATUS status = CheckUnlocked(code);
    if (status == NOERROR)
        status = ReadBlock(code, &program);
    if (status != NOERROR)
        return status;
    // A name already listed still leads to the block being written again, with the same list.
    AddItemName(&program, std::string_view(name, namelength));
    return WriteBlock(code, program);
}

STATUS PcComputeStartLength(WORD flags, const void* code, DWORD length, HCOMPUTE* retcompute)
{
    Put(retcompute, (HCOMPUTE)0);
    if (flags != 0 || !code || !retcompute)
        return ERR_FORMULA_ARGUMENT;
    Program program;
    if (!DecodeProgram(code, std::min<DWORD>(length, MEM_MAXSIZE), &program))
        return ERR_FORMULA_BAD_CODE;
    // Unlike ComputeStartContained, this accepts code with outside effects and leaves selectsAll
    // false.
    return Computes().Start(std::move(program), retcompute);
}

STATUS PcComputeStart(WORD flags, const void* code, HCOMPUTE* retcompute)
{
    return PcComputeStartLength(flags, code, MEM_MAXSIZE, retcompute);
}

STATUS PcComputeEvaluate(HCOMPUTE compute, NOTEHANDLE note, MEMHANDLE* retresult, WORD* retlength, BOOL* retmatch,
                         BOOL* retdelete, BOOL* retmodified)
{
    // The null stands for retassigned, which this call does not offer.
    return ComputeEvaluateNote(compute, note, retresult, retlength, retmatch, retdelete, retmodified, nullptr);
}

STATUS PcComputeStop(HCOMPUTE compute)
{
    // Stopping the same handle a second time finds nothing and gives ERR_FORMULA_BAD_HANDLE.
    return Computes().Stop(compute) ? NOERROR : ERR_FORMULA_BAD_HANDLE;
}

}  // extern "C"
