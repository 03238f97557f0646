/*
 * compute.cpp: computing a document with its form. The form is the one the call names or the
 * document's own ("Form"); the forms' field formulas are not stored by the engine, so a found form
 * leaves the document as it is, and a named form that is missing is an error.
 */
#include <string>

#include "pcdesign.h"
#include "pcnote.h"

STATUS PcNoteComputeWithForm(NOTEHANDLE note, NOTEHANDLE formnote, DWORD flags, void*, void*)
{
    DBHANDLE db = NULLHANDLE;
    if (STATUS status = PcNoteInfoGet(note, NOTE_DB, &db))
        return status;
    if (formnote) {
        WORD noteclass = 0;
        if (STATUS status = PcNoteInfoGet(formnote, NOTE_CLASS, &noteclass))
            return status;
        return (noteclass & NOTE_CLASS_FORM) ? NOERROR : ERR_DESIGN_NOT_FOUND;
    }
    char name[MAXITEMNAME * 4 + 1] = {0};
    WORD length = PcItemGetText(note, "Form", name, sizeof name);
    if (!length)
        return NOERROR;  // no form named: nothing to compute with
    NOTEID id = 0;
    STATUS status = PcDesignFind(db, std::string(name, length).c_str(), NOTE_CLASS_FORM, &id);
    if (status == ERR_DESIGN_NOT_FOUND && (flags & COMPUTE_CONTINUE_ON_ERROR))
        return NOERROR;
    return status;
}
