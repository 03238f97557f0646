/*
 * log.cpp: the log: entries gathered in memory and written, when completed, as one document each
 * of the data directory's database "log.vdx". An entry that is discarded, or whose process ends
 * before it is completed, leaves nothing behind.
 */
#include <cctype>
#include <cerrno>
#include <strings.h>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "admin.h"
#include "pcaddin.h"
#include "pcdb.h"
#include "pcnote.h"
#include "pctime.h"
#include "settings.h"

namespace ipellum {
namespace {

constexpr const char* NameItem = "EventName";
constexpr const char* TimeItem = "EventTime";
constexpr const char* ProgramItem = "Program";

struct Field {
    std::string name;
    WORD type;
    std::string value;  // the stored bytes after the type word
};

struct Record {
    std::string name;
    std::vector<Field> fields;
};

struct Log {
    std::mutex mutex;
    WORD next = 1;
    std::map<WORD, Record> open;
};
Log& Records()
{
    static Log* log = new Log;  // used until the process ends
    return *log;
}

bool SameAscii(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

STATUS CheckField(const char* field)
{
    if (!field)
        return ERR_LOG_NULL_ARGUMENT;
    size_t length = std::strlen(field);
    if (length == 0 || length > LOG_MAX_FIELD_NAME)
        return ERR_LOG_BAD_FIELD;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = (unsigned char)field[i];
        if (!(std::isalnum(c) && c < 0x80) && c != '_' && c != '$')
            return ERR_LOG_BAD_FIELD;
    }
    std::string name(field);
    if (SameAscii(name, NameItem) || SameAscii(name, TimeItem) || SameAscii(name, ProgramItem))
        return ERR_LOG_BAD_FIELD;
    return NOERROR;
}

STATUS Append(WORD handle, const char* field, WORD type, std::string value)
{
    if (STATUS status = CheckField(field))
        return status;
    Log& log = Records();
    std::lock_guard<std::mutex> lock(log.mutex);
    auto found = log.open.find(handle);
    if (found == log.open.end())
        return ERR_LOG_BAD_HANDLE;
    found->second.fields.push_back(Field{field, type, std::move(value)});
    return NOERROR;
}

std::string TimeBytes(const TIMEDATE& stamp)
{
    std::string bytes;
    for (DWORD part : {stamp.time, stamp.date})
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(char((part >> shift) & 0xFF));
    return bytes;
}

STATUS OpenLog(DBHANDLE* db)
{
    STATUS status = PcDbOpen(LOG_DATABASE, db);
    if (ERR(status) != ERR_NOT_FOUND && ERR(status) != ERR_DB_NOT_FOUND)
        return status;
    // The first entry makes the log; another process may make it at the same moment.
    status = PcDbCreate(LOG_DATABASE, 0, FALSE, 0, 0, 0);
    if (status != NOERROR && ERR(status) != ERR_EXISTS)
        return status;
    return PcDbOpen(LOG_DATABASE, db);
}

STATUS Write(const Record& record)
{
    DBHANDLE db = NULLHANDLE;
    if (STATUS status = OpenLog(&db))
        return status;
    NOTEHANDLE note = NULLHANDLE;
    STATUS status = PcNoteCreate(db, &note);
    auto item = [&](const std::string& name, WORD type, const std::string& value) {
        if (status == NOERROR)
            status = PcItemAppend(note, ITEM_SUMMARY, name.c_str(), (WORD)name.size(), type, value.data(),
                                  (DWORD)value.size());
    };
    TIMEDATE now;
    PcTimeNow(&now);
    item("Form", TYPE_TEXT, "LogEntry");
    item(NameItem, TYPE_TEXT, record.name);
    item(TimeItem, TYPE_TIME, TimeBytes(now));
    item(ProgramItem, TYPE_TEXT, program_invocation_short_name);
    for (const Field& field : record.fields)
        item(field.name, field.type, field.value);
    if (status == NOERROR)
        status = PcNoteUpdate(note, 0);
    if (note)
        PcNoteClose(note);
    PcDbClose(db);
    return status;
}

}  // namespace

STATUS WriteLogText(const std::string& name, const std::vector<std::pair<std::string, std::string>>& fields)
{
    Record record{name, {}};
    for (const auto& [field, text] : fields)
        record.fields.push_back(Field{field, TYPE_TEXT, text});
    return Write(record);
}

}  // namespace ipellum

using namespace ipellum;

STATUS PcLogCreate(const char* name, WORD* rethandle)
{
    if (!name || !rethandle)
        return ERR_LOG_NULL_ARGUMENT;
    *rethandle = NULLHANDLE;
    if (!*name)
        return ERR_LOG_BAD_NAME;
    Log& log = Records();
    std::lock_guard<std::mutex> lock(log.mutex);
    WORD handle = log.next;
    while (handle == 0 || log.open.count(handle))
        ++handle;
    log.next = WORD(handle + 1);
    log.open[handle] = Record{name, {}};
    *rethandle = handle;
    return NOERROR;
}

STATUS PcLogAppendText(WORD handle, WORD, const char* field, const char* text)
{
    if (!text)
        return ERR_LOG_NULL_ARGUMENT;
    return Append(handle, field, TYPE_TEXT, text);
}

STATUS PcLogAppendNumber(WORD handle, WORD, const char* field, const NUMBER* value)
{
    if (!value)
        return ERR_LOG_NULL_ARGUMENT;
    return Append(handle, field, TYPE_NUMBER, std::string((const char*)value, sizeof(NUMBER)));
}

STATUS PcLogAppendTime(WORD handle, WORD, const char* field, const TIMEDATE* value)
{
    if (!value)
        return ERR_LOG_NULL_ARGUMENT;
    return Append(handle, field, TYPE_TIME, TimeBytes(*value));
}

STATUS PcLogComplete(WORD handle)
{
    Record record;
    {
        Log& log = Records();
        std::lock_guard<std::mutex> lock(log.mutex);
        auto found = log.open.find(handle);
        if (found == log.open.end())
            return ERR_LOG_BAD_HANDLE;
        record = found->second;
    }
    if (STATUS status = Write(record))
        return status;  // the entry stays open: the caller may try again or discard it
    Log& log = Records();
    std::lock_guard<std::mutex> lock(log.mutex);
    log.open.erase(handle);
    return NOERROR;
}

STATUS PcLogDiscard(WORD handle)
{
    Log& log = Records();
    std::lock_guard<std::mutex> lock(log.mutex);
    return log.open.erase(handle) ? NOERROR : ERR_LOG_BAD_HANDLE;
}
