/*
 * addrgroups.cpp: the groups an address book lists, read for access control in storage, which
 * cannot search a database itself: every document of the book is found by a search, and those of
 * type (or, without one, form) "Group" with a list name give their members.
 */
#include <cstring>
#include <string>
#include <vector>

#include "access.h"
#include "formula.h"
#include "net.h"
#include "pcmem.h"
#include "pcnote.h"
#include "pcsearch.h"
#include "storagehooks.h"

namespace ipellum::formula {

namespace {

std::vector<std::string> ItemTexts(NOTEHANDLE note, const char* name)
{
    std::vector<std::string> texts;
    BLOCKID value{};
    DWORD length = 0;
    if (PcItemInfo(note, name, (WORD)std::strlen(name), nullptr, nullptr, &value, &length))
        return texts;
    const BYTE* p = static_cast<const BYTE*>(PcMemLock(value.pool)) + value.offset;
    ForEachText(p, length, [&](const std::string& text) { texts.push_back(text); });
    PcMemUnlock(value.pool);
    return texts;
}

STATUS CollectId(void* context, const SEARCH_MATCH* match, const void*)
{
    static_cast<std::vector<NOTEID>*>(context)->push_back(match->NoteID);
    return NOERROR;
}

}  // namespace

STATUS ReadBookGroups(DBHANDLE book, AddressGroups& groups)
{
    std::vector<NOTEID> ids;
    STATUS status = PcDbSearch(book, NULLHANDLE, nullptr, 0, NOTE_CLASS_DOCUMENT, nullptr, CollectId, &ids, nullptr);
    for (size_t i = 0; !status && i < ids.size(); ++i) {
        NOTEHANDLE note;
        if (PcNoteOpen(book, ids[i], 0, &note))
            continue;  // gone since the walk
        std::vector<std::string> type = ItemTexts(note, "Type");
        if (type.empty())
            type = ItemTexts(note, "Form");
        std::vector<std::string> name = ItemTexts(note, "ListName");
        if (!type.empty() && NameKey(type[0]) == "group" && !name.empty() && !NameKey(name[0]).empty()) {
            std::vector<std::string> members;
            for (const std::string& member : ItemTexts(note, "Members"))
                members.push_back(NameKey(member));
            groups.emplace_back(NameKey(name[0]), std::move(members));
        }
        PcNoteClose(note);
    }
    return status;
}

}  // namespace ipellum::formula
