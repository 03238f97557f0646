/*
 * qddbnote.cpp: the database handle's note getters, which bind a note or document handle to a note
 * of the database by open note handle, universal id or note id, and its special-note forwarders.
 * It reads no item. Its rule: what the binding finds wrong (closed database, unknown note, wrong
 * kind) is always thrown.
 */
#include "qddb.h"
#include "qdagent.h"
#include "qddoc.h"
#include "qdform.h"
#include "qdview.h"

QDRESULT QDDatabase::GetNote(NOTEHANDLE handle, QDNote* note)
{
    return ForwardResult([&](QDDatabaseBody* db) {
        if (!handle)
            return QDReport(QDERR_INVALID_PARAMETER);
        if (!note)
            return QDReport(QDERR_NULL_POINTER);
        note->Assign(db, handle);
        return (QDRESULT)0;
    });
}

QDRESULT QDDatabase::GetNote(const UNIVERSALNOTEID* unid, QDNote* note)
{
    return ForwardResult([&](QDDatabaseBody* db) {
        if (!unid || !note)
            return QDReport(QDERR_NULL_POINTER);
        note->Assign(db, unid);
        return (QDRESULT)0;
    });
}

QDRESULT QDDatabase::GetNote(const DWORD noteid, QDNote* note)
{
    return ForwardResult([&](QDDatabaseBody* db) {
        if (!note)
            return QDReport(QDERR_NULL_POINTER);
        note->Assign(db, noteid);
        return (QDRESULT)0;
    });
}

QDRESULT QDDatabase::GetDocument(const UNIVERSALNOTEID* unid, QDDocument* document)
{
    return GetNote(unid, static_cast<QDNote*>(document));
}

QDRESULT QDDatabase::GetDocument(const DWORD noteid, QDDocument* document)
{
    return GetNote(noteid, static_cast<QDNote*>(document));
}

/* The typed getters: the handle's class checks the note's kind when it binds. */

QDRESULT QDDatabase::GetViewFolder(const UNIVERSALNOTEID* unid, QDViewFolder* viewfolder)
{
    return GetNote(unid, static_cast<QDNote*>(viewfolder));
}

QDRESULT QDDatabase::GetViewFolder(const DWORD noteid, QDViewFolder* viewfolder)
{
    return GetNote(noteid, static_cast<QDNote*>(viewfolder));
}

QDRESULT QDDatabase::GetFormXYZ(const UNIVERSALNOTEID* unid, QDForm* form)
{
    return GetNote(unid, static_cast<QDNote*>(form));
}

QDRESULT QDDatabase::GetFormXYZ(const DWORD noteid, QDForm* form)
{
    return GetNote(noteid, static_cast<QDNote*>(form));
}

QDRESULT QDDatabase::GetAgent(const UNIVERSALNOTEID* unid, QDAgent* agent)
{
    return GetNote(unid, static_cast<QDNote*>(agent));
}

QDRESULT QDDatabase::GetAgent(const DWORD noteid, QDAgent* agent)
{
    return GetNote(noteid, static_cast<QDNote*>(agent));
}

/* Special notes. */

QDRESULT QDDatabase::GetIcon(QDNote* note)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->GetIcon(note); });
}

QDRESULT QDDatabase::CreateIcon(QDNote* note)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->CreateIcon(note); });
}

QDRESULT QDDatabase::CreateIcon(QDNote& source, QDNote* note)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->CreateIcon(source, note); });
}

QDRESULT QDDatabase::GetAboutDatabaseDocument(QDDocument* document)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->GetAboutDatabaseDocument(document); });
}

QDRESULT QDDatabase::CreateAboutDatabaseDocument(QDDocument* document)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->CreateAboutDatabaseDocument(document); });
}

QDRESULT QDDatabase::CreateAboutDatabaseDocument(QDDocument& source, QDDocument* document)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->CreateAboutDatabaseDocument(source, document); });
}

QDRESULT QDDatabase::GetUsingDatabaseDocument(QDDocument* document)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->GetUsingDatabaseDocument(document); });
}

QDRESULT QDDatabase::CreateUsingDatabaseDocument(QDDocument* document)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->CreateUsingDatabaseDocument(document); });
}

QDRESULT QDDatabase::CreateUsingDatabaseDocument(QDDocument& source, QDDocument* document)
{
    return ForwardResult([&](QDDatabaseBody* db) { return db->CreateUsingDatabaseDocument(source, document); });
}
