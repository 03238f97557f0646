/*
 * freetime.cpp: the free time a set of people share: the busy stretches of the calendar entries in
 * each person's mail database (found in the address books as the router finds it), merged, and
 * the gaps between them within an interval that are long enough. It changes no calendar; its
 * rule: a person is found the way the router finds them, so free time and delivery agree.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "pcdb.h"
#include "pcenv.h"
#include "pclist.h"
#include "pcmail.h"
#include "pcmem.h"
#include "pcnet.h"
#include "pcnote.h"
#include "pcsearch.h"
#include "pctime.h"
#include "settings.h"

namespace {

/* Stamps ordered as the platform orders them. */
bool Before(const TIMEDATE& a, const TIMEDATE& b)
{
    return PcTimeCompare(&a, &b) < 0;
}

/* The first stamp of a date-time item (a single time or the first of a list). */
bool FirstTime(NOTEHANDLE note, const char* name, TIMEDATE* stamp)
{
    WORD type = 0;
    BLOCKID value{};
    DWORD length = 0;
    if (PcItemInfo(note, name, (WORD)std::strlen(name), nullptr, &type, &value, &length) != NOERROR)
        return false;
    const BYTE* at = static_cast<const BYTE*>(PcMemLock(value.pool)) + value.offset;
    bool found = false;
    if (type == TYPE_TIME && length >= 2 + sizeof(TIMEDATE)) {
        std::memcpy(stamp, at + 2, sizeof(TIMEDATE));
        found = true;
    } else if (type == TYPE_TIME_RANGE && length >= 6) {
        WORD singles = 0, ranges = 0;
        std::memcpy(&singles, at + 2, 2);
        std::memcpy(&ranges, at + 4, 2);
        if (singles && length >= 6 + sizeof(TIMEDATE)) {
            std::memcpy(stamp, at + 6, sizeof(TIMEDATE));
            found = true;
        } else if (ranges && length >= 6 + sizeof(TIMEDATE_PAIR)) {
            std::memcpy(stamp, at + 6, sizeof(TIMEDATE));
            found = true;
        }
    }
    PcMemUnlock(value.pool);
    return found;
}

bool TextIs(NOTEHANDLE note, const char* name, const char* text)
{
    char buf[64];
    WORD length = PcItemTextEntry(note, name, 0, buf, sizeof buf - 1);
    return PcItemTextCount(note, name) && length == std::strlen(text) && std::memcmp(buf, text, length) == 0;
}

STATUS CollectDocument(void* context, const SEARCH_MATCH* match, const void*)
{
    static_cast<std::vector<NOTEID>*>(context)->push_back(match->NoteID);
    return NOERROR;
}

/* The busy stretches of one mail database that reach into the interval. */
STATUS BusyOf(const char* server, const char* file, const TIMEDATE_PAIR& interval, std::vector<TIMEDATE_PAIR>& busy)
{
    char path[MAXPATH] = {0};
    if (STATUS status = PcNetPathBuild(nullptr, server && *server ? server : nullptr, file, path))
        return status;
    DBHANDLE db;
    STATUS status = PcDbOpen(path, &db);
    if (status == ERR_DB_NOT_FOUND)
        return NOERROR;  // no mail has arrived yet: nothing is booked
    if (status)
        return status;
    std::vector<NOTEID> ids;
    status = PcDbSearch(db, NULLHANDLE, nullptr, 0, NOTE_CLASS_DOCUMENT, nullptr, CollectDocument, &ids, nullptr);
    for (size_t i = 0; !status && i < ids.size(); ++i) {
        NOTEHANDLE note;
        if (PcNoteOpen(db, ids[i], 0, &note) != NOERROR)
            continue;  // gone since the walk
        TIMEDATE_PAIR range{};
        bool entry = (TextIs(note, "Form", "Appointment") || TextIs(note, "NOTICETYPE", "I")) &&
                     !TextIs(note, "$BusyPriority", "2") && FirstTime(note, "StartDateTime", &range.lower) &&
                     FirstTime(note, "EndDateTime", &range.upper);
        PcNoteClose(note);
        if (!entry || !Before(range.lower, range.upper))
            continue;  // a start-only entry takes no time
        if (Before(range.upper, interval.lower) || !Before(range.lower, interval.upper) ||
            PcTimeCompare(&range.upper, &interval.lower) == 0)
            continue;
        busy.push_back(range);
    }
    PcDbClose(db);
    return status;
}

}  // namespace

STATUS PcFreeTimeSearch(const void*, const void*, DWORD, DWORD, const TIMEDATE_PAIR* interval, WORD duration,
                        const void* names, MEMHANDLE* retfree)
{
    if (retfree)
        *retfree = NULLHANDLE;
    if (!interval || !names || !retfree)
        return ERR_MAIL_NULL_ARGUMENT;
    if (!ipellum::PlatformStarted())
        return ERR_ENV_NOT_STARTED;
    if (duration == 0 || Before(interval->upper, interval->lower))
        return ERR_MAIL_BAD_INTERVAL;

    std::vector<TIMEDATE_PAIR> busy;
    WORD count = PcListCount(names, FALSE);
    for (WORD i = 0; i < count; ++i) {
        const char* text = nullptr;
        WORD length = 0;
        if (STATUS status = PcListGetEntry(names, FALSE, i, &text, &length))
            return status;
        std::string name(text, length);
        char server[MAXPATH], file[MAXPATH];
        if (STATUS status = PcMailLookupName(nullptr, name.c_str(), server, file))
            return status;
        if (STATUS status = BusyOf(server, file, *interval, busy))
            return status;
    }
    std::sort(busy.begin(), busy.end(), [](const TIMEDATE_PAIR& a, const TIMEDATE_PAIR& b) {
        return Before(a.lower, b.lower);
    });

    /* Walk the merged busy stretches; each gap of the interval between them may be free time. */
    std::vector<TIMEDATE_PAIR> free;
    const LONG needed = (LONG)duration * 60;
    TIMEDATE from = interval->lower;
    auto gap = [&](const TIMEDATE& to) {
        if (Before(from, to) && PcTimeDifference(&to, &from) >= needed)
            free.push_back(TIMEDATE_PAIR{from, to});
    };
    for (const TIMEDATE_PAIR& b : busy) {
        if (!Before(b.lower, interval->upper))
            break;
        if (Before(from, b.lower))
            gap(b.lower);
        if (Before(from, b.upper))
            from = b.upper;
    }
    if (Before(from, interval->upper))
        gap(interval->upper);

    const DWORD header = 4;
    if (free.size() > (0xFFFFu - header) / sizeof(TIMEDATE_PAIR))
        return ERR_MEM_TOO_LARGE;
    MEMHANDLE block;
    if (STATUS status = PcMemAlloc(0, header + (DWORD)(free.size() * sizeof(TIMEDATE_PAIR)), &block))
        return status;
    BYTE* at = static_cast<BYTE*>(PcMemLock(block));
    WORD words[2] = {0, (WORD)free.size()};
    std::memcpy(at, words, header);
    if (!free.empty())
        std::memcpy(at + header, free.data(), free.size() * sizeof(TIMEDATE_PAIR));
    PcMemUnlock(block);
    *retfree = block;
    return NOERROR;
}
