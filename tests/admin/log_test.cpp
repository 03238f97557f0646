/*
 * log_test.cpp: log entries through the session, written into "log.vdx" and read back.
 */
#include <gtest/gtest.h>

#include <string>

#include "qddb.h"
#include "qddoc.h"
#include "qddtime.h"
#include "qdlogent.h"
#include "session.h"
#include "thrown.h"

#include "pcaddin.h"
#include "pcnote.h"

namespace {

using qdtest::SessionTest;

// Writes log entries through a session and reads them back as documents of "log.vdx". An entry is
// created, filled by Append and then either completed or discarded, and its object tells whether
// it is free for a new entry or holds an open one. Documents turns each stored document into one
// string, so that an entry can be compared as a whole.
class LogEntryTest : public SessionTest {
protected:
    /* The text items of the log's documents, one string per document: "Name=Text;..." of the
     * names asked for. */
    std::vector<std::string> Documents(const std::vector<const char*>& names)
    {
        std::vector<std::string> result;
        QDDatabase log;
        EXPECT_EQ(session.GetDatabase(QDString("log.vdx"), &log, QDString("")), 0u);
        EXPECT_EQ(log.Open(), 0u);
        QDDocumentArray docs;
        // A failure here gives an empty result without a message of its own; the caller's check of
        // the size reports it.
        if (log.GetDocuments(&docs) != 0)
            return result;
        for (DWORD i = 0; i < docs.GetCount(); ++i) {
            QDDocument doc = docs[i];
            EXPECT_EQ(doc.Open(0), 0u);
            NOTEHANDLE note = doc.GetNoteHandle(TRUE);
            std::string fields;
            for (const char* name : names) {
                // Starts empty for each name, so that no text carries over from the name before.
                char text[256] = "";
                PcItemGetText(note, name, text, sizeof text);
                fields += std::string(name) + "=" + text + ";";
            }
            result.push_back(fields);
            doc.Close();
        }
        return result;
    }
};

TEST_F(LogEntryTest, ACompletedEntryIsReadBackAndADiscardedOneLeavesNothing)
{
    QDLogEntry entry;
    EXPECT_TRUE(entry.IsNewEntryValid());
    EXPECT_FALSE(entry.IsEntryValid());
    ASSERT_EQ(session.CreateLogEntry(&entry, QDString("Sync finished")), 0u);
    EXPECT_FALSE(entry.IsNewEntryValid());
    EXPECT_TRUE(entry.IsEntryValid());
    // An object that holds an open entry is refused, and the first entry stays open for the calls
    // below.
    EXPECT_EQ(session.CreateLogEntry(&entry, QDString("again")), QDERR_LOGENTRY_OBJECT_INVALID);
    entry.SetLockEntry(1);
    ASSERT_EQ(entry.Append(QDString("handheld 7"), QDString("Device")), 0u);
    ASSERT_EQ(entry.Append(12.0, QDString("Records")), 0u);
    ASSERT_EQ(entry.Append(session.GetCurrentDatetime(), QDString("Finished")), 0u);
    // A field name with spaces is refused by the platform, but the entry survives and can still be
    // completed.
    EXPECT_EQ(entry.Append(QDString("x"), QDString("not a name")), QDPlatformStatus(ERR_LOG_BAD_FIELD));
    QDLogEntry copy = entry;  // the same record
    ASSERT_EQ(session.CompleteLogEntry(&entry), 0u);
    EXPECT_TRUE(entry.IsNewEntryValid());
    EXPECT_EQ(entry.GetLockEntry(), 0) << "reset when the entry ends";
    // Only entry was reset by the completion. The copy still looks open, so it passes the object's
    // own check and the platform refuses its handle, unlike dropped below, which is stopped by the
    // object itself.
    EXPECT_EQ(session.CompleteLogEntry(&copy), QDPlatformStatus(ERR_LOG_BAD_HANDLE)) << "written once";

    QDLogEntry dropped;
    ASSERT_EQ(session.CreateLogEntry(&dropped, QDString("Sync aborted")), 0u);
    ASSERT_EQ(dropped.Append(QDString("handheld 8"), QDString("Device")), 0u);
    ASSERT_EQ(session.DiscardLogEntry(&dropped), 0u);
    EXPECT_EQ(session.CompleteLogEntry(&dropped), QDERR_LOGENTRY_OBJECT_INVALID);
    EXPECT_EQ(session.DiscardLogEntry(&dropped), QDERR_LOGENTRY_OBJECT_INVALID);

    std::vector<std::string> docs = Documents({"EventName", "Device"});
    // Two entries were begun and one was discarded, which leaves one document.
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0], "EventName=Sync finished;Device=handheld 7;");
}

TEST_F(LogEntryTest, WithoutAStartedSessionDiscardAlwaysThrows)
{
    QDLogEntry entry;
    QDString name("x");
    ASSERT_EQ(session.Term(), 0u);
    EXPECT_EQ(session.CreateLogEntry(&entry, name), QDERR_NOT_INITIALIZED);
    EXPECT_EQ(session.CompleteLogEntry(&entry), QDERR_NOT_INITIALIZED);
    // The two calls above return the code, while this one throws it although the test has not
    // switched throwing on.
    EXPECT_EQ(qdtest::Thrown([&] { return session.DiscardLogEntry(&entry); }), QDERR_NOT_INITIALIZED);
}

}  // namespace
