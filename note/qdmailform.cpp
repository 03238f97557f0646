/*
 * qdmailform.cpp: the form carried in a mailed document. The copy deposited in "mail.box" receives
 * the "$" design items of the document's form and of its subforms, script items of a subform under
 * names numbered by its place, and loses "Form". It changes no design note; its rule: only the
 * deposited copy is changed, so readers without the form can show it.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "qdcommon.h"
#include "qddb.h"
#include "qddoc.h"

#include "pcdesign.h"
#include "pclist.h"
#include "pcmem.h"
#include "../core/scoped.h"
#include "itemcache.h"
#include "pcnote.h"

namespace {

struct FormItemName {
    const char* name;
    WORD length;
};

/* Never copied from the form: its own identity and the fonts, which the copy keeps its own of. */
const FormItemName FormExcluded[6] = {{"$$XMB", 5},      {"$ACTIONS", 8},   {"$Class", 6},
                                      {"$Flags", 6},     {"$UpdatedBy", 10}, {"$Fonts", 6}};
/* Never copied from a subform: the form's own body, title and information stay. */
const FormItemName SubformExcluded[6] = {{"$Class", 6}, {"$Flags", 6}, {"$UpdatedBy", 10},
                                         {"$Body", 5},  {"$TITLE", 6}, {"$Info", 5}};
/* Script items of a subform; the last two keep their "_O" ending after the number. */
const FormItemName ScriptNames[6] = {{"$$FormScript", 12}, {"$Script", 7},          {"$$ScriptName", 12},
                                     {"$$FormAction", 12}, {"$$$FormScript_O", 15}, {"$$Script_O", 10}};

bool SameName(const char* name, WORD length, const FormItemName& entry)
{
    return length == entry.length && std::memcmp(name, entry.name, length) == 0;
}

std::string ScriptName(size_t position, WORD index)
{
    char buf[64];
    const FormItemName& entry = ScriptNames[position];
    if (position >= 4)
        std::snprintf(buf, sizeof buf, "%.*s%d_O", (int)(entry.length - 2), entry.name, (int)index);
    else
        std::snprintf(buf, sizeof buf, "%s%d", entry.name, (int)index);
    return buf;
}

/* A design note of the class found by name and opened; 0 with the status otherwise. */
[[nodiscard]] STATUS OpenDesign(DBHANDLE db, const char* name, NOTEHANDLE* note)
{
    *note = NULLHANDLE;
    NOTEID id = 0;
    STATUS status = PcDesignFind(db, name, NOTE_CLASS_FORM, &id);
    if (!status)
        status = PcNoteOpen(db, id, 0, note);
    return status;
}

}  // namespace

QDRESULT QDDocumentBody::CopyFormItems(NOTEHANDLE formnote, WORD count, const void* excluded, WORD index)
{
    QDASSERT(formnote != NULLHANDLE);
    const FormItemName* names = static_cast<const FormItemName*>(excluded);
    // Cached changes of the target go into its note first, and the cache is rebuilt after.
    if (QDRESULT synced = Sync())
        return synced;
    QDRESULT result = 0;
    // The form is another note than the target: appending to the target leaves this walk's list as
    // it was read.
    STATUS status = QDItemCache::WalkItems(formnote, [&](const ITEMLISTENTRY* entries, WORD entrycount,
                                                         const char* listed, DWORD, DWORD) {
        for (WORD at = 0; at < entrycount; ++at) {
            const ITEMLISTENTRY& entry = entries[at];
            const char* name = listed + entry.name;
            WORD length = entry.namelength, flags = entry.flags;
            BLOCKID item = entry.item, value = entry.value;
            DWORD valuelength = entry.length;
            if (length == 0 || name[0] != '$')
                continue;
            bool skip = false;
            for (WORD i = 0; i < count && !skip; ++i)
                skip = SameName(name, length, names[i]);
            if (skip)
                continue;
            size_t script = sizeof ScriptNames / sizeof ScriptNames[0];
            if (index)
                for (size_t i = 0; i < sizeof ScriptNames / sizeof ScriptNames[0]; ++i)
                    if (SameName(name, length, ScriptNames[i]))
                        script = i;
            STATUS copied;
            if (script < sizeof ScriptNames / sizeof ScriptNames[0]) {
                // The target adopts the block it is given: hand it a copy of the value, never the
                // form's own block, which stays the form note's.
                std::string renamed = ScriptName(script, index);
                QDOwnedBlock block;
                copied = block.Alloc(0, valuelength ? valuelength : 1);
                if (!copied) {
                    {
                        QDLockedBlock from(value.pool);
                        QDLockedBlock to(block.Get());
                        if (from && to && valuelength)
                            std::memcpy(to.Get(), from.As<const char>() + value.offset, valuelength);
                    }
                    BLOCKID adopted{block.Get(), 0};
                    copied = PcItemAppendBlock(NoteHandle, flags, renamed.c_str(), (WORD)renamed.size(), adopted,
                                               valuelength, nullptr);
                    // The note adopts the block it took; one it refused is freed here.
                    if (!copied)
                        block.Release();
                }
            } else {
                copied = PcItemCopy(NoteHandle, item);
            }
            Modified = TRUE;
            if (copied) {
                result = QDPlatformStatus(copied);
                return false;
            }
        }
        return true;
    });
    if (!result && status != NOERROR)
        result = QDPlatformStatus(status);
    QDRESULT refreshed = RefreshItems();
    return result ? result : refreshed;
}

QDRESULT QDDocumentBody::CopySubFormItems(NOTEHANDLE formnote, DBHANDLE formdb)
{
    QDASSERT(formnote != NULLHANDLE);
    WORD type = 0;
    BLOCKID value{};
    DWORD length = 0;
    if (PcItemInfo(formnote, "$SubForms", 9, nullptr, &type, &value, &length) != NOERROR || type != TYPE_TEXT_LIST)
        return 0;
    WORD entries = PcItemTextCount(formnote, "$SubForms");
    for (WORD i = 0; i < entries; ++i) {
        char name[MAXITEMNAME * 4 + 1];
        WORD got = PcItemTextEntry(formnote, "$SubForms", i, name, sizeof name);
        name[got] = 0;
        NOTEHANDLE subform = NULLHANDLE;
        if (OpenDesign(formdb, name, &subform))
            continue;  // a subform that is gone is no failure
        QDRESULT status = CopyFormItems(subform, 6, SubformExcluded, (WORD)(i + 2));
        PcNoteClose(subform);
        if (status)
            return status;
    }
    return 0;
}

QDRESULT QDDocumentBody::StoreForm(QDDocumentBody* target)
{
    QDASSERT(target != nullptr);
    if (!NoteHandle || !target->GetNoteHandle())
        return QDReport(QDERR_NOTE_NOT_OPEN);
    NOTEHANDLE form = NULLHANDLE;
    DBHANDLE formdb = GetDatabaseBody() ? GetDatabaseBody()->GetDbHandle() : NULLHANDLE;
    QDString formname;
    if (GetForm(&formname) == 0) {
        if (STATUS status = OpenDesign(formdb, formname.GetBuf(), &form))
            return QDReport(QDPlatformStatus(status));
        QDRESULT status = target->CopyFormItems(form, 6, FormExcluded, 0);
        if (!status)
            status = target->CopySubFormItems(form, formdb);
        if (status) {
            PcNoteClose(form);
            return QDReport(status);
        }
    }
    QDRESULT deleted = 0;
    try {
        deleted = target->DeleteItem(QDString("Form"), TRUE);
    } catch (QDRESULT thrown) {
        deleted = thrown;
    }
    if (deleted) {
        if (form)
            PcNoteClose(form);
        return QDReport(deleted);
    }
    if (form) {
        BLOCKID fonts{};
        NOTEHANDLE copy = target->GetNoteHandle();
        if (target->Sync() == 0 && PcItemInfo(copy, "$Fonts", 6, nullptr, nullptr, nullptr, nullptr) != NOERROR &&
            PcItemInfo(form, "$Fonts", 6, &fonts, nullptr, nullptr, nullptr) == NOERROR) {
            // The form's faces are a courtesy to the mailed copy, which is whole without them: a
            // copy that fails does not fail the mailing.
            (void)PcItemCopy(copy, fonts);
            (void)target->RefreshItems();
        }
        PcNoteClose(form);
    }
    return 0;
}
