/*
 * owndatabase.h: what a test's worker thread starts from: a session of its own, started on the
 * thread, and its own handle on a database file of the test's data directory.
 */
#pragma once

#include "qddb.h"
#include "qdsession.h"
#include "qdstring.h"

namespace qdtest {

/* Runs work(file) with the thread's own session and open handle on the file name, then closes the
 * file and ends the session; false, and work not run, when either does not start (false as well
 * when the session does not end). */
template <class Work>
bool WithOwnDatabase(const char* name, Work&& work)
{
    QDPellumSession own;
    if (own.InitThread())
        return false;
    bool opened = false;
    {
        QDDatabase file;
        if (!file.CreateDatabaseBody(&own, QDString(name), QDString("")) && !file.Open(0)) {
            opened = true;
            work(file);
            file.Close();
        }
    }
    bool ended = !QDIsError(own.TermThread());
    return opened && ended;
}

}  // namespace qdtest
