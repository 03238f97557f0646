/*
 * qdaddin.h: server add-ins, programs that run as a task of a server.
 *
 * A session holds at most one add-in and does not own it. Either may go first: closing or
 * destroying the add-in clears the session's add-in field, and a session that ends forgets the add-in.
 */
#ifndef QDADDIN_H
#define QDADDIN_H

#include "qdcommon.h"

class QDAPI QDServerAddin : public QDPellumClass {
public:
    QDServerAddin() = default;
    ~QDServerAddin() override;
    /* An add-in is registered by its address: copies would share one registration. */
    QDServerAddin(const QDServerAddin&) = delete;
    QDServerAddin& operator=(const QDServerAddin&) = delete;

    QDCLASSID GetClassID() const override { return QDCLASSID_QDSERVERADDIN; }
    /* Ends the add-in: it leaves its session (whose add-in field is cleared). Returns 0. */
    QDRESULT Close() override;

protected:
    /* Registers the add-in with the session: 0xC0000010 when the session holds an add-in already,
     * 0xC000000B when it is not initialised. */
    QDRESULT AttachSession(const QDPellumSession* session);

private:
    friend class QDPellumSession;
    /* Leaves the session, clearing its add-in field when it still names this add-in. */
    void DetachSession();
};

#endif
