/*
 * qdaction.cpp: the action bar of a design note: its stored value (bar record and action records)
 * read from "$ACTIONS" or made as the default bar, counted, and written back into a note.
 */
#include "qdaction.h"

#include <cstring>
#include <string>
#include <vector>

#include "qditemar.h"
#include "qdstring.h"
#include "pcmem.h"
#include "pctext.h"

extern "C" QDAPI const char* const QDActionNameString = "$ACTIONS";

extern "C" QDAPI const QDActionsSystemCommand QDActionsSystemCommandTable[] = {
    {1, 0x7C4E, "Categori_ze"},
    {2, 0x0A02, "_Edit Document"},
    {3, 0x0A03, "Send Docu_ment"},
    {4, 0x0A04, "_Forward"},
    {5, 0x7C3D, "_Move To Folder..."},
    {6, 0x7C3E, "_Remove From Folder"},
    {0, 0, nullptr},
};

namespace {

constexpr WORD kFirstTitleString = 2954;
constexpr DWORD kCommandFlags = 0x019D;  // menu, previewing, reading, editing, no hide-if formula
constexpr WORD kCommandType = 5;
const char kScriptObjectPrefix[] = "$QSOBJECT_";
constexpr DWORD kScriptObjectType = 20;  // compiled script code

WORD BarLength()
{
    return ODSLength(ODS_CDACTIONBAR);
}

CDACTIONBAR NewBar()
{
    CDACTIONBAR bar{};
    bar.Signature = SIG_CDACTIONBAR;
    bar.Length = (BYTE)BarLength();
    bar.BackColor = 15;
    bar.LineStyle = 1;
    bar.LineType = 1;
    return bar;
}

template <class T>
void PutRecord(std::string& out, WORD type, const T& record)
{
    size_t at = out.size();
    out.resize(at + ODSLength(type));
    void* p = out.data() + at;
    PcOdsWrite(&p, type, &record, 1);
}

void Pad(std::string& out)
{
    if (out.size() & 1)
        out.push_back('\0');
}

/* A built-in command action: its record, its title, and the command and code words. */
void PutCommand(std::string& out, const std::string& title, WORD command, WORD code)
{
    WORD header = ODSLength(ODS_CDACTION);
    DWORD titled = header + (DWORD)title.size();
    CDACTION record{};
    record.Signature = SIG_CDACTION;
    record.Length = titled + (titled & 1) + 4;
    record.Type = kCommandType;
    record.Flags = kCommandFlags;
    record.TitleLen = (WORD)title.size();
    size_t start = out.size();
    PutRecord(out, ODS_CDACTION, record);
    out += title;
    if ((out.size() - start) & 1)
        out.push_back('\0');
    WORD words[2] = {command, code};
    size_t at = out.size();
    out.resize(at + 2 * ODSLength(ODS_WORD));
    void* p = out.data() + at;
    PcOdsWrite(&p, ODS_WORD, words, 2);
}

std::string DefaultValue()
{
    std::string value;
    WORD type = TYPE_COMPOSITE;
    value.append(reinterpret_cast<const char*>(&type), 2);
    PutRecord(value, ODS_CDACTIONBAR, NewBar());
    Pad(value);
    for (WORD row = 0; QDActionsSystemCommandTable[row].Command; ++row) {
        const QDActionsSystemCommand& command = QDActionsSystemCommandTable[row];
        char text[129];
        WORD length = PcStringLoad(0, (STATUS)(kFirstTitleString + row), text, sizeof text);
        std::string title = length > 0 ? std::string(text, length) : std::string(command.Title);
        PutCommand(value, title, command.Command, command.Code);
    }
    return value;
}

/* An item's value locked for the length of a scope. */
struct Locked {
    QDItemBody* item;
    const BYTE* value;
    explicit Locked(QDItemBody* item) : item(item), value(static_cast<const BYTE*>(item->LockValuePtr())) {}
    ~Locked() { item->UnlockValuePtr(); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

}  // namespace

/* ---- The body ---- */

QDActionsBody::QDActionsBody() : QDActionsBody(DefaultValue()) {}

QDActionsBody::QDActionsBody(const std::string& value) : QDActionsBody(value.data(), (WORD)value.size()) {}

QDActionsBody::QDActionsBody(const void* value, WORD size)
    : QDItemBody(value, TYPE_COMPOSITE, size), Parsed(FALSE), Bar{}, Count(0)
{
}

QDRESULT QDActionsBody::Parse() const
{
    if (Parsed)
        return 0;
    auto* self = const_cast<QDActionsBody*>(this);
    const BYTE* value = static_cast<const BYTE*>(self->LockValuePtr());
    DWORD size = GetValueSize();
    DWORD header = ODSLength(ODS_CDACTION), at = 2 + BarLength();
    QDRESULT status = 0;
    DWORD count = 0;
    if (!value || size < at) {
        status = QDERR_OFFSET_BEYOND_RANGE_ITEM;
    } else {
        const void* p = value + 2;
        PcOdsRead(&p, ODS_CDACTIONBAR, &Bar, 1);
        // Every record must lie inside the value and hold at least its fixed part and title.
        while (at < size && !status) {
            CDACTION record;
            if (size - at < header) {
                status = QDERR_OFFSET_BEYOND_RANGE_ITEM;
                break;
            }
            p = value + at;
            PcOdsRead(&p, ODS_CDACTION, &record, 1);
            DWORD least = header + record.TitleLen + (record.TitleLen & 1u) + record.FormulaLen;
            if (record.Type < 1 || record.Type > 5)
                status = QDERR_RICH_TEXT_OBJECT_INVALID;
            else if (record.Length < least || record.Length > size - at)
                status = QDERR_OFFSET_BEYOND_RANGE_ITEM;
            else {
                at += record.Length + (record.Length & 1u);
                ++count;
            }
        }
    }
    self->UnlockValuePtr();
    if (status)
        return QDReport(status);
    Count = count;
    Parsed = TRUE;
    return 0;
}

DWORD QDActionsBody::GetCount() const
{
    QDThrowIfError(Parse());
    return Count;
}

DWORD QDActionsBody::GetSize()
{
    QDThrowIfError(Parse());
    return GetValueSize() - 2;
}

const CDACTIONBAR& QDActionsBody::GetBar()
{
    QDThrowIfError(Parse());
    return Bar;
}

/* ---- The handle ---- */

QDActions::QDActions(const QDItem& item) : QDItem()
{
    *this = item;
}

QDActions& QDActions::operator=(const QDActions& other)
{
    QDItem::operator=(other);
    return *this;
}

QDActions& QDActions::operator=(const QDItem& item)
{
    QDCLASSID handle = item.GetClassID();
    QDItemBody* other = item.GetItemBody();
    if ((handle != QDCLASSID_QDACTIONS && handle != QDCLASSID_QDITEM) ||
        (other && other->GetClassID() != QDCLASSID_QDACTIONSBODY))
        QDThrow(QDERR_INCORRECT_ITEM_TYPE_SPECIFIED);
    QDItem::operator=(item);
    return *this;
}

QDActions::~QDActions() = default;

QDActionsBody* QDActions::GetActionsBody() const
{
    if (!GetItemBody())
        QDThrow(QDERR_NO_BODY);
    return static_cast<QDActionsBody*>(GetItemBody());
}

DWORD QDActions::GetCount() const
{
    return GetActionsBody()->GetCount();
}

DWORD QDActions::GetSize() const
{
    return GetActionsBody()->GetSize();
}

QDRESULT QDActions::Load(QDNoteBody* note)
{
    if (!note)
        return QDReport(QDERR_INVALID_PARAMETER);
    QDString name(QDActionNameString);
    if (!note->HasItem(name)) {
        *this = QDActions(QDItem(new QDActionsBody()));
        return 0;
    }
    QDItem item;
    if (QDRESULT status = note->GetItem(name, &item))
        return status;
    QDItemBody* stored = item.GetItemBody();
    DWORD size = stored->GetValueSize();
    if (stored->GetDataType() != TYPE_COMPOSITE || size < 2u + BarLength() || size > MAXVALUELENGTH)
        return QDReport(QDERR_INCORRECT_ITEM_TYPE_SPECIFIED);
    // The bar gets a copy of its own: the note's item may change or go while the bar is kept.
    QDActions loaded;
    QDActionsBody* body = nullptr;
    {
        Locked locked(stored);
        body = new QDActionsBody(locked.value, (WORD)size);
        loaded = QDActions(QDItem(body));
    }
    if (QDRESULT status = body->Parse())
        return status;
    *this = loaded;
    return 0;
}

QDRESULT QDActions::Save(QDNoteBody* note) const
{
    QDActionsBody* body = static_cast<QDActionsBody*>(GetItemBody());
    if (!body)
        return QDReport(QDERR_NO_BODY);
    if (!note)
        return QDReport(QDERR_INVALID_PARAMETER);
    // Compiled script objects belong to the bar that is replaced.
    QDItemArray scripts;
    if (note->GetItems(&scripts, kScriptObjectType) == 0) {
        QDString prefix(kScriptObjectPrefix);
        for (DWORD i = 0; i < scripts.GetCount(); ++i) {
            QDItem item = scripts[i];
            QDString name = item.GetName();
            QDString start;
            if (name.GetBufLength() < prefix.GetBufLength() ||
                name.GetSubString(0, prefix.GetLength(), &start) != 0 || QDStringCompare(start, prefix, 0) != 0)
                continue;
            if (note->DeleteItem(&item) != 0)
                break;
        }
    }
    Locked locked(body);
    return note->CreateItem(QDString(QDActionNameString), QDITEMTYPE_ACTION_BAR, locked.value + 2,
                            body->GetValueSize() - 2, 1, QDITEMOPTION_REPLACE, nullptr);
}
