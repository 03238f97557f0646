/*
 * actionlist.cpp: reading a stored list of simple actions into decoded actions. The list is read
 * whole before anything is performed; every length is checked against the bytes that hold it, so a
 * list cut short or lying about its parts is refused without one byte read past it.
 */
#include "actions.h"

#include <cstring>

#include "pcactive.h"
#include "pcagent.h"
#include "pcmem.h"

namespace ipellum {

namespace {

DWORD Even(DWORD n) { return n + (n & 1); }

/* One record of the list: where it starts and how long its own length field says it is. */
struct Record {
    const BYTE* start = nullptr;
    DWORD length = 0;
    WORD signature = 0;
};

/* The record header at `at` of the `left` bytes there, in its byte, word or long form (a length 0
 * is the header's own size); false when the header or the length runs past them. */
bool ReadHeader(const BYTE* at, DWORD left, Record* record)
{
    if (left < 2)
        return false;
    const void* cursor = at;
    WORD word = 0;
    PcOdsRead(&cursor, ODS_WORD, &word, 1);
    DWORD headerSize = 0, length = 0;
    if (word > 0xFEFF) {
        headerSize = 4;
        if (left < headerSize)
            return false;
        WORD length16 = 0;
        PcOdsRead(&cursor, ODS_WORD, &length16, 1);
        length = length16;
    } else if (word >= 0x100) {
        headerSize = 2;
        length = word >> 8;
        word &= 0xFF;
    } else {
        headerSize = 6;
        if (left < headerSize)
            return false;
        PcOdsRead(&cursor, ODS_DWORD, &length, 1);
    }
    if (length == 0)
        length = headerSize;
    if (length < headerSize || length > left)
        return false;
    record->start = at;
    record->length = length;
    record->signature = word;
    return true;
}

/* Reads the parts of one record in order, never past its length. */
class Parts {
public:
    explicit Parts(const Record& record) : at(record.start), end(record.start + record.length) {}

    /* The fixed part of structure `type` into `host`. */
    bool Fixed(WORD type, void* host)
    {
        WORD length = ODSLength(type);
        if (length == 0 || Left() < length)
            return false;
        const void* cursor = at;
        PcOdsRead(&cursor, type, host, 1);
        at += length;
        return true;
    }
    bool Bytes(DWORD length, std::string* out)
    {
        if (Left() < length)
            return false;
        out->assign(reinterpret_cast<const char*>(at), length);
        at += length;
        return true;
    }
    /* A text field of send mail: its text ends at its first zero byte, the field at its length. */
    bool Text(DWORD length, std::string* out)
    {
        if (!Bytes(length, out))
            return false;
        out->resize(strnlen(out->data(), out->size()));
        return true;
    }
    bool Skip(DWORD length)
    {
        if (Left() < length)
            return false;
        at += length;
        return true;
    }
    DWORD Left() const { return (DWORD)(end - at); }
    const BYTE* Position() const { return at; }

private:
    const BYTE* at;
    const BYTE* end;
};

bool ReadTexts(const Record& record, WORD type, SimpleAction* action, bool second)
{
    Parts parts(record);
    CDACTIONTEXTS fixed{};
    if (!parts.Fixed(type, &fixed))
        return false;
    action->flags = fixed.Flags;
    if (!parts.Bytes(fixed.Length1, &action->name))
        return false;
    return !second || parts.Bytes(fixed.Length2, &action->text);
}

bool ReadData(const Record& record, WORD type, SimpleAction* action, std::string* data)
{
    Parts parts(record);
    CDACTIONDATA fixed{};
    if (!parts.Fixed(type, &fixed))
        return false;
    action->flags = fixed.Flags;
    return parts.Bytes(fixed.DataLength, data);
}

/* The field values behind the fixed part, each at an even offset within the record, then the form
 * name: a count that promises more values than the record holds is damage, not a shorter list. */
bool ReadFieldsInForm(const Record& record, SimpleAction* action)
{
    Parts parts(record);
    CDACTIONTEXTS fixed{};
    if (!parts.Fixed(ODS_CDACTIONFIELDSINFORM, &fixed))
        return false;
    action->flags = fixed.Flags;
    const WORD fixedValue = ODSLength(ODS_CDACTIONFIELDVALUE);
    for (WORD i = 0; i < fixed.Length1; ++i) {
        if (parts.Left() < fixedValue)
            return false;
        Record value{parts.Position(), 0, 0};
        const void* cursor = parts.Position();
        CDACTIONFIELDVALUE stored{};
        PcOdsRead(&cursor, ODS_CDACTIONFIELDVALUE, &stored, 1);
        DWORD known = (DWORD)fixedValue + stored.NameLength + stored.ValueLength;
        if (stored.Length < known || stored.ValueLength < 2 || stored.Length > parts.Left())
            return false;
        value.length = stored.Length;
        Parts inner(value);
        ActionFieldValue field;
        field.code = stored.Operator;
        if (!inner.Skip(fixedValue) || !inner.Bytes(stored.NameLength, &field.name) ||
            !inner.Bytes(stored.ValueLength, &field.value))
            return false;
        action->values.push_back(std::move(field));
        // The pad byte of an odd value may be the record's last byte.
        if (!parts.Skip(stored.Length) || ((stored.Length & 1) && parts.Left() && !parts.Skip(1)))
            return false;
    }
    return parts.Bytes(fixed.Length2, &action->name);
}

bool ReadMailFields(Parts& parts, const WORD* lengths, SimpleAction* action)
{
    for (int i = 0; i < kMailFields; ++i) {
        ActionMailField& field = action->fields[i];
        if (lengths[i] == 0)
            continue;
        field.present = true;
        field.formula = i < kMailBody && (action->flags & SIMPLE_MAIL_FORMULA(i));
        if (!(field.formula ? parts.Bytes(lengths[i], &field.bytes) : parts.Text(lengths[i], &field.bytes)))
            return false;
    }
    return true;
}

bool ReadSendMail(const Record& record, SimpleAction* action)
{
    Parts parts(record);
    CDACTIONSENDMAIL fixed{};
    if (!parts.Fixed(ODS_CDACTIONSENDMAIL, &fixed))
        return false;
    action->flags = fixed.Flags;
    return ReadMailFields(parts, fixed.FieldLength, action);
}

bool ReadNewsletter(const Record& record, SimpleAction* action)
{
    Parts parts(record);
    CDACTIONNEWSLETTER fixed{};
    if (!parts.Fixed(ODS_CDACTIONNEWSLETTER, &fixed))
        return false;
    action->flags = fixed.Flags;
    action->gather = fixed.GatherCount;
    return parts.Bytes(fixed.ViewNameLength, &action->view) && ReadMailFields(parts, fixed.FieldLength, action);
}

bool ReadGeneric(const Record& record, WORD type)
{
    Parts parts(record);
    CDACTIONGENERIC fixed{};
    return parts.Fixed(type, &fixed);
}

/* One action record: NOERROR, ERR_ACTION_LIST_DAMAGED or ERR_ACTION_KIND_UNKNOWN. */
STATUS ReadAction(const Record& record, SimpleAction* action)
{
    action->signature = record.signature;
    bool read = false;
    switch (record.signature) {
    case SIG_SIMPLE_DELETE: read = ReadGeneric(record, ODS_CDACTIONGENERIC_88); break;
    case SIG_SIMPLE_MARK_READ:
    case SIG_SIMPLE_MARK_UNREAD: read = ReadGeneric(record, ODS_CDACTIONGENERIC_8A); break;
    case SIG_SIMPLE_SEND_DOCUMENT: read = ReadGeneric(record, ODS_CDACTIONGENERIC_91); break;
    case SIG_SIMPLE_MODIFY_FIELD: read = ReadTexts(record, ODS_CDACTIONMODIFYFIELD, action, true); break;
    case SIG_SIMPLE_COPY_TO_DATABASE: read = ReadTexts(record, ODS_CDACTIONDBCOPY, action, true); break;
    case SIG_SIMPLE_MOVE_TO_FOLDER:
    case SIG_SIMPLE_COPY_TO_FOLDER:
    case SIG_SIMPLE_REMOVE_FROM_FOLDER:
    case SIG_SIMPLE_RUN_AGENT:
        read = ReadTexts(record, record.signature == SIG_SIMPLE_RUN_AGENT ? ODS_CDACTIONRUNAGENT : ODS_CDACTIONFOLDER,
                         action, false);
        break;
    case SIG_SIMPLE_FIELDS_IN_FORM: read = ReadFieldsInForm(record, action); break;
    case SIG_SIMPLE_SEND_REPLY: read = ReadData(record, ODS_CDACTIONREPLY, action, &action->text); break;
    case SIG_SIMPLE_RUN_FORMULA:
    case SIG_SIMPLE_RUN_FORMULA_ONLY: read = ReadData(record, ODS_CDACTIONFORMULA, action, &action->code); break;
    case SIG_SIMPLE_SEND_MAIL: read = ReadSendMail(record, action); break;
    case SIG_SIMPLE_SEND_NEWSLETTER: read = ReadNewsletter(record, action); break;
    default: return ERR_ACTION_KIND_UNKNOWN;
    }
    return read ? NOERROR : ERR_ACTION_LIST_DAMAGED;
}

}  // namespace

STATUS ReadSimpleActions(const BYTE* list, DWORD length, std::vector<SimpleAction>* actions)
{
    actions->clear();
    if (!list)
        return ERR_ACTION_LIST_DAMAGED;
    DWORD position = 0;
    if (length >= 2) {
        const void* cursor = list;
        WORD type = 0;
        PcOdsRead(&cursor, ODS_WORD, &type, 1);
        if (type == TYPE_ACTION)
            position = 2;
    }
    Record head;
    if (!ReadHeader(list + position, length - position, &head) || head.signature != SIG_CDACTIONHEADER)
        return ERR_ACTION_LIST_DAMAGED;
    position += Even(head.length);
    while (position < length) {
        // A list is read whole or not at all: nothing of it is handed on after a failure.
        Record record;
        SimpleAction action;
        STATUS status = ReadHeader(list + position, length - position, &record) ? ReadAction(record, &action)
                                                                               : ERR_ACTION_LIST_DAMAGED;
        if (status) {
            actions->clear();
            return status;
        }
        actions->push_back(std::move(action));
        position += Even(record.length);
    }
    return NOERROR;
}

const char* SimpleActionName(WORD signature)
{
    switch (signature) {
    case SIG_SIMPLE_MODIFY_FIELD: return "modify field";
    case SIG_SIMPLE_SEND_REPLY: return "send reply";
    case SIG_SIMPLE_RUN_FORMULA:
    case SIG_SIMPLE_RUN_FORMULA_ONLY: return "run formula";
    case SIG_SIMPLE_SEND_MAIL: return "send mail";
    case SIG_SIMPLE_COPY_TO_DATABASE: return "copy to database";
    case SIG_SIMPLE_DELETE: return "delete document";
    case SIG_SIMPLE_FIELDS_IN_FORM: return "modify fields by form";
    case SIG_SIMPLE_MARK_READ: return "mark read";
    case SIG_SIMPLE_MARK_UNREAD: return "mark unread";
    case SIG_SIMPLE_MOVE_TO_FOLDER: return "move to folder";
    case SIG_SIMPLE_COPY_TO_FOLDER: return "copy to folder";
    case SIG_SIMPLE_REMOVE_FROM_FOLDER: return "remove from folder";
    case SIG_SIMPLE_SEND_NEWSLETTER: return "send newsletter";
    case SIG_SIMPLE_RUN_AGENT: return "run agent";
    case SIG_SIMPLE_SEND_DOCUMENT: return "send document";
    default: return "unknown action";
    }
}

}  // namespace ipellum
