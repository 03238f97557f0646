/*
 * qdcrdes.cpp: creating the form-like design elements of a database: new forms, subforms, shared
 * fields and agents built by their bodies, and copies made through the note copy. It designs
 * nothing itself; its rule: a copy marks its new body so that its save applies the rules of a new
 * element, never those of the element it came from.
 */
#include <memory>

#include "qdagent.h"
#include "qddb.h"
#include "qdsbform.h"

namespace {

/* Without a handle the new body is saved and closed at once (a failed save still closes it, so
 * that nothing of the element stays open); with one it is bound, unsaved. */
template <class Handle, class Body>
[[nodiscard]] QDRESULT BindOrSaveBody(Body* made, Handle* handle)
{
    if (handle) {
        *handle = made;
        return 0;
    }
    Handle owner;
    owner = made;
    QDRESULT saved = made->Save(0);
    owner.Close();
    return saved;
}

template <class Handle>
void Empty(Handle* handle)
{
    if (handle)
        handle->Assign(static_cast<QDDatabaseBody*>(nullptr), (DWORD)0);
}

/* The name of a source note, opened for the moment when it is closed. */
[[nodiscard]] QDRESULT SourceName(QDNote& source, QDString* name)
{
    bool opened = false;
    if (!source.IsOpen()) {
        if (QDRESULT status = source.Open(0))
            return QDReport(status);
        opened = true;
    }
    QDRESULT status = 0;
    try {
        *name = source.GetName();
    } catch (QDRESULT thrown) {
        status = thrown;
    }
    if (opened)
        source.Close();
    return status ? QDReport(status) : 0;
}

}  // namespace

QDRESULT QDDatabaseBody::CreateForm(const QDString& name, QDForm* form)
{
    if (!IsOpen())
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    if (name.IsNull() || !form)
        return QDReport(QDERR_INVALID_PARAMETER);
    if (FormExists(name))
        return QDReport(QDERR_NOTE_ALREADY_EXISTS_DATABASE);
    QDRESULT status = 0;
    auto made = std::make_unique<QDFormBody>(this, name, &status);
    if (status != 0)
        return QDReport(status);
    *form = made.release();
    return 0;
}

QDRESULT QDDatabaseBody::CreateForm(QDForm& source, QDForm* form)
{
    return CreateNote(source, form);
}

QDRESULT QDDatabaseBody::CreateSubform(const QDString& name, QDSubform* subform)
{
    Empty(subform);
    if (!IsOpen())
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    if (name.IsNull() || name.GetLength() == 0)
        return QDReport(QDERR_INVALID_PARAMETER);
    QDRESULT status = 0;
    auto made = std::make_unique<QDSubformBody>(this, name, &status);
    if (status != 0)
        return QDReport(status);
    return BindOrSaveBody(made.release(), subform);
}

QDRESULT QDDatabaseBody::CreateSubform(QDSubform& source, QDSubform* subform)
{
    Empty(subform);
    if (source.IsNull())
        return QDReport(QDERR_NO_BODY);
    // The source is opened here when it is closed, and stays open.
    if (!source.IsOpen()) {
        if (QDRESULT opened = source.Open(0))
            return QDReport(opened);
    }
    if (QDRESULT copied = CreateNote(source, subform))
        return copied;
    if (subform)
        static_cast<QDSubformBody*>(subform->GetNoteBody())->SetModifiedMark(1);
    return 0;
}

QDRESULT QDDatabaseBody::CreateSharedField(const QDFormField& field, QDSharedField* sharedfield)
{
    Empty(sharedfield);
    if (!IsOpen())
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    if (field.IsNull())
        return QDReport(QDERR_INVALID_PARAMETER);
    QDRESULT status = 0;
    auto made = std::make_unique<QDSharedFieldBody>(this, field, &status);
    if (status != 0)
        return QDReport(status);
    made->SetNewMark(1);
    return BindOrSaveBody(made.release(), sharedfield);
}

QDRESULT QDDatabaseBody::CreateSharedField(const QDString& name, QDRTTYPE type, QDSharedField* sharedfield)
{
    Empty(sharedfield);
    if (name.IsNull() || name.GetLength() == 0)
        return QDReport(QDERR_NULL_STRING);
    if (!ISRTTYPE(type, QDRTTYPE_FORM_FIELD))
        QDThrow(QDERR_INVALID_PARAMETER);
    return CreateSharedField(QDFormField(name, type), sharedfield);
}

QDRESULT QDDatabaseBody::CreateSharedField(QDSharedField& source, QDSharedField* sharedfield)
{
    Empty(sharedfield);
    // A copy saved here must not take a name another shared field has; a bound copy's save checks.
    if (!sharedfield && IsOpen() && !source.IsNull()) {
        QDString name;
        if (QDRESULT status = SourceName(source, &name))
            return status;
        if (!name.IsNull() && SharedFieldExists(name))
            return QDReport(QDERR_SHARED_FIELD_NAME_ALREADY);
    }
    if (QDRESULT copied = CreateNote(source, sharedfield))
        return copied;
    if (sharedfield)
        static_cast<QDSharedFieldBody*>(sharedfield->GetNoteBody())->SetNewMark(1);
    return 0;
}

QDRESULT QDDatabaseBody::CreateAgent(const QDString& name, int shared, QDAgent* agent)
{
    if (!IsOpen())
        return QDReport(QDERR_DATABASE_NOT_OPEN);
    if (name.IsNull() || !agent)
        return QDReport(QDERR_INVALID_PARAMETER);
    QDRESULT status = 0;
    auto made = std::make_unique<QDAgentBody>(this, name, shared, &status);
    if (status != 0)
        return QDReport(status);
    *agent = made.release();
    return 0;
}

QDRESULT QDDatabaseBody::CreateAgent(QDAgent& source, QDAgent* agent)
{
    if (source.IsNull())
        return QDReport(QDERR_NO_BODY);
    if (!source.IsOpen())
        return QDReport(QDERR_NOTE_NOT_OPEN);
    // The copy takes the source's current settings, also those not yet saved.
    if (QDRESULT synced = static_cast<QDAgentBody*>(source.GetNoteBody())->SyncAgent())
        return QDReport(synced);
    if (QDRESULT copied = CreateNote(source, agent))
        return copied;
    if (agent)
        static_cast<QDAgentBody*>(agent->GetNoteBody())->SetChangeMarks(QDAGENTCHANGE_COPY);
    return 0;
}

/* ---- The database handle forwards to its body ---- */

QDRESULT QDDatabase::CreateForm(const QDString& name, QDForm* form)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->CreateForm(name, form); });
}

QDRESULT QDDatabase::CreateForm(QDForm& source, QDForm* form)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->CreateForm(source, form); });
}

QDRESULT QDDatabase::CreateSubform(const QDString& name, QDSubform* subform)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->CreateSubform(name, subform); });
}

QDRESULT QDDatabase::CreateSubform(QDSubform& source, QDSubform* subform)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->CreateSubform(source, subform); });
}

QDRESULT QDDatabase::CreateSharedField(const QDFormField& field, QDSharedField* sharedfield)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->CreateSharedField(field, sharedfield); });
}

QDRESULT QDDatabase::CreateSharedField(const QDString& name, QDRTTYPE type, QDSharedField* sharedfield)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->CreateSharedField(name, type, sharedfield); });
}

QDRESULT QDDatabase::CreateSharedField(QDSharedField& source, QDSharedField* sharedfield)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->CreateSharedField(source, sharedfield); });
}

QDRESULT QDDatabase::CreateAgent(const QDString& name, int shared, QDAgent* agent)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->CreateAgent(name, shared, agent); });
}

QDRESULT QDDatabase::CreateAgent(QDAgent& source, QDAgent* agent)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->CreateAgent(source, agent); });
}
