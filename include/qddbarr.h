/*
 * qddbarr.h: database arrays, the databases a directory search or the address-book list reported:
 * per entry the path and title, in the order reported, with a database body made on first demand.
 */
#ifndef QDDBARR_H
#define QDDBARR_H

#include "qdcommon.h"
#include "qddb.h"
#include "qdstring.h"
#include "pcsearch.h"

class QDPellumSession;

/* The directory-search callback: context is the array body; one entry per call. Never lets an
 * exception out into the platform: a failure ends the walk and the array keeps its status. */
extern "C" QDAPI STATUS DatabaseArrayEnumFunc(void* context, const SEARCH_MATCH* match, const void* summary);

class QDAPI QDDatabaseArrayBody : public QDBody {
public:
    /* The databases of a directory (flags: 0x0001 databases, 0x0002 templates, 0x0004 subdirectories). */
    QDDatabaseArrayBody(const QDPellumSession* session, const QDString& server, const QDString& directory,
                        WORD flags, QDRESULT* status);
    /* The address books of a server, or the local ones when the server is empty. */
    QDDatabaseArrayBody(const QDPellumSession* session, const QDString& server, QDRESULT* status);
    ~QDDatabaseArrayBody() override;
    QDDatabaseArrayBody(const QDDatabaseArrayBody&) = delete;
    QDDatabaseArrayBody& operator=(const QDDatabaseArrayBody&) = delete;

    QDRESULT Close() override;
    QDCLASSID GetClassID() const override { return QDCLASSID_QDDATABASEARRAYBODY; }

    /* Throws 0xC0000028 when the entry cannot be allocated. */
    void AppendDatabase(const char* path, WORD pathlength, const char* title, WORD titlelength);
    void CreateIndex();
    /* The database of entry i (a closed body, made once); failures are thrown. */
    QDDatabase operator[](DWORD i);
    DWORD GetCount() const { return Count; }
    /* The path and title of entry i (no bounds check beyond the count: null past it). */
    const char* GetPath(DWORD i) const;
    const char* GetTitle(DWORD i) const;
    /* The failure the directory-search callback caught, or 0. */
    QD_NODISCARD QDRESULT GetSearchStatus() const { return CallbackStatus; }

private:
    friend STATUS DatabaseArrayEnumFunc(void*, const SEARCH_MATCH*, const void*);
    struct Entry;

    DWORD Count;
    Entry* List;
    Entry** Index;
    QDString Server;
    /* A failure caught inside the directory search's callback, reported by the constructor. */
    QDRESULT CallbackStatus;
};

class QDAPI QDDatabaseArray : public QDHandle<QDDatabaseArrayBody> {
public:
    QDDatabaseArray() = default;
    QDDatabaseArray(const QDDatabaseArray& other) : QDHandle<QDDatabaseArrayBody>(other) {}
    ~QDDatabaseArray() {}
    QDDatabaseArray& operator=(const QDDatabaseArray& other)
    {
        QDHandle<QDDatabaseArrayBody>::operator=(other);
        return *this;
    }
    QDDatabaseArray& operator=(QDDatabaseArrayBody* newBody)
    {
        QDHandle<QDDatabaseArrayBody>::operator=(newBody);
        return *this;
    }

    QDCLASSID GetClassID() const override { return QDCLASSID_QDDATABASEARRAY; }
    DWORD GetCount() const { return body() ? body()->GetCount() : 0; }
    QDDatabase operator[](DWORD i) { return (*BodyOrThrow())[i]; }
    QDDatabaseArrayBody* GetDatabaseArrayBody() const { return body(); }
};

#endif
