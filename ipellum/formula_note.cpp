/*
 * formula_note.cpp: what a formula sees when it has no note (every item unavailable), the session's
 * user and settings, and the place where a note handle becomes a note the formula can read and write.
 */
#include "formula.h"
#include "pcenv.h"

namespace ipellum::formula {

bool FormulaNote::GetItem(std::string_view, std::string*) const
{
    return false;
}

STATUS FormulaNote::SetItem(std::string_view, std::string_view)
{
    return ERR_FORMULA_NO_NOTE;
}

STATUS FormulaNote::DeleteItem(std::string_view)
{
    return ERR_FORMULA_NO_NOTE;
}

bool FormulaNote::GetUnid(UNID*) const
{
    return false;
}

bool FormulaNote::GetCreated(TIMEDATE*) const
{
    return false;
}

bool FormulaNote::GetModified(TIMEDATE*) const
{
    return false;
}

bool FormulaNote::GetDbName(std::string*, std::string*) const
{
    return false;
}

std::string FormulaNote::UserName() const
{
    char name[MAXUSERNAME + 1] = {0};
    if (PcUserNameCurrent(name) != NOERROR)
        return std::string();
    return name;
}

bool FormulaNote::GetEnvironment(std::string_view name, std::string* value) const
{
    char buf[1024];
    if (!PcEnvGetText(std::string(name).c_str(), buf, sizeof buf - 1))
        return false;
    value->assign(buf);
    return true;
}

STATUS FormulaNote::SetEnvironment(std::string_view name, std::string_view value)
{
    return PcEnvSetText(std::string(name).c_str(), std::string(value).c_str());
}

/*
 * The storage layer's note plugs in here: it returns a FormulaNote over the open note behind the
 * handle (items by name as stored values, replacing and deleting items, id, UNID, times, response
 * flag, database path). Until notes exist every handle is refused and PcComputeEvaluate reports
 * ERR_FORMULA_NO_NOTE.
 */
std::unique_ptr<FormulaNote> NoteForHandle(NOTEHANDLE)
{
    return nullptr;
}

}  // namespace ipellum::formula
