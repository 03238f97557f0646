/*
 * Session database services and creation options: binding by path and by open handle, creating
 * (and cleaning up after a failed creation), copies and replicas, deleting and compacting.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "dbfixture.h"
#include "pcdesign.h"
#include "qdcreopt.h"
#include "qddbarr.h"
#include "qdrepopt.h"

namespace {

using qdtest::DatabaseTest;
using qdtest::Thrown;

// Each setter touches its own bits and leaves the rest alone. The setters that can refuse a value
// return a result code, and a refused value changes nothing.
TEST(CreateDatabaseOptions, DefaultsAndSetters)
{
    QDCreateDatabaseOptions o;
    EXPECT_EQ(0x20u, o.CreationOptions);
    EXPECT_EQ(0x0004u, o.CopyOptions);
    EXPECT_EQ(0u, o.ExtendedSettings);
    // Starting from 0x20, clearing the ACL copy drops that bit and the two setters turned on add
    // 0x10 and 0x200, which gives 0x210.
    o.SetCreateFTIndex(1);
    o.SetCopyACL(0);
    o.SetPreserveNoteModifiedTime(1);
    EXPECT_EQ(0x210u, o.CreationOptions);
    // The default 0x0004 goes away with SetInheritDesign(0), while the overwrite and design-only
    // settings add the two low bits: 0x0004 becomes 0x0003.
    o.SetOverwriteExistingFile(1);
    o.SetCopyDesignOnly(1);
    o.SetInheritDesign(0);
    EXPECT_EQ(0x0003u, o.CopyOptions);

    // Strong is set first so that going to medium shows the old strength being replaced: under the
    // mask 0x1C0 only 0x80 may remain. Were the new bits simply or-ed in, the strong setting would
    // show through.
    EXPECT_EQ(0u, o.SetLocalEncryption(QDLOCALENCRYPTION_STRONG));
    EXPECT_EQ(0u, o.SetLocalEncryption(QDLOCALENCRYPTION_MEDIUM));
    EXPECT_EQ(0x80u, o.CreationOptions & 0x1C0u);
    // The cast forces a value the setter does not accept. The strength chosen before, medium, has
    // to survive the refusal.
    EXPECT_EQ(QDERR_INVALID_PARAMETER, o.SetLocalEncryption((QDLOCALENCRYPTION)4));
    EXPECT_EQ(QDLOCALENCRYPTION_MEDIUM, o.LocalEncryption);
    EXPECT_EQ(0u, o.SetLocalEncryption(QDLOCALENCRYPTION_NONE));
    EXPECT_EQ(0u, o.CreationOptions & 0x1C0u);
    EXPECT_EQ(0u, o.ExtendedSettings & 0x0001u);

    /* 4096 MB is the largest limit; a refused one leaves the earlier limit. */
    EXPECT_EQ(0u, o.SetSizeLimitInMB(4096));
    EXPECT_EQ(0x0004u, o.ExtendedSettings & 0x0004u);
    EXPECT_EQ(QDERR_OUT_OF_RANGE, o.SetSizeLimitInMB(4097));
    EXPECT_EQ(4096u, o.SizeLimit);
    // Zero means no limit: it is accepted and takes back the 0x0004 flag that the limit of 4096
    // had raised.
    EXPECT_EQ(0u, o.SetSizeLimitInMB(0));
    EXPECT_EQ(0u, o.ExtendedSettings & 0x0004u);

    // By now o holds 0x210 and 0x0003 where a fresh object holds 0x20 and 0x0004, so a copy that
    // merely kept its defaults would be noticed.
    QDCreateDatabaseOptions copy(o), assigned;
    assigned = o;
    // Self-assignment must leave the values intact; the loop below compares them with o
    // afterwards.
    assigned = assigned;
    for (const QDCreateDatabaseOptions* c : {&copy, &assigned}) {
        EXPECT_EQ(o.CreationOptions, c->CreationOptions);
        EXPECT_EQ(o.CopyOptions, c->CopyOptions);
        EXPECT_EQ(o.ExtendedSettings, c->ExtendedSettings);
    }
}

TEST_F(DatabaseTest, GetDatabaseBindsClosedBodies)
{
    QDDatabase db;
    EXPECT_EQ(QDERR_NULL_POINTER, session.GetDatabase(QDString("a.vdx"), nullptr, QDString()));
    // Binding by path does not look for the file, so a name with nothing behind it succeeds and
    // yields a closed handle. Callers learn of a missing database only when they open it.
    EXPECT_EQ(0u, session.GetDatabase(QDString("nothing-yet.vdx"), &db, QDString()));
    EXPECT_FALSE(db.IsOpen());
    EXPECT_NE(0u, db.Open(0)); /* the failure comes at Open */
    EXPECT_EQ(QDERR_INVALID_PATHNAME, session.GetDatabase(QDString(), &db, QDString()));

    MakeFile("byhandle.vdx");
    DBHANDLE handle = 0;
    ASSERT_EQ(0, PcDbOpen("byhandle.vdx", &handle));
    EXPECT_EQ(QDERR_INVALID_PARAMETER, session.GetDatabase((DBHANDLE)0, &db));
    EXPECT_EQ(QDERR_NULL_POINTER, session.GetDatabase(handle, nullptr));
    // Binding by platform handle differs from binding by path: the database is open at once, and
    // its file name is found from the handle.
    ASSERT_EQ(0u, session.GetDatabase(handle, &db));
    EXPECT_TRUE(db.IsOpen());
    EXPECT_EQ("byhandle.vdx", Text(db.GetFilename()));
}

TEST_F(DatabaseTest, CreateDatabase)
{
    QDCreateDatabaseOptions options;
    QDDatabase db;
    ASSERT_EQ(0u, session.CreateDatabase(QDString("new.vdx"), QDString(), options, &db));
    EXPECT_TRUE(db.IsOpen());
    EXPECT_EQ(0u, db.SetTitle(QDString("Fresh")));
    EXPECT_FALSE(db.IsFTIndexed()) << "no index unless the options ask for one";
    QDCreateDatabaseOptions indexed;
    indexed.SetCreateFTIndex(1);
    QDDatabase withIndex;
    ASSERT_EQ(0u, session.CreateDatabase(QDString("indexed.vdx"), QDString(), indexed, &withIndex));
    EXPECT_TRUE(withIndex.IsFTIndexed());
    /* Without a handle the database exists, closed. */
    ASSERT_EQ(0u, session.CreateDatabase(QDString("quiet.vdx"), QDString(), options, nullptr));
    EXPECT_TRUE(std::filesystem::exists(temp.dir().path() / "quiet.vdx"));
    /* An existing file is kept unless overwriting is asked for. */
    EXPECT_EQ((QDRESULT)ERR_EXISTS, ERR((STATUS)session.CreateDatabase(QDString("quiet.vdx"), QDString(), options, nullptr)));
    // The same options object serves the remaining calls, so the two failures after this one are
    // met with overwriting allowed and have nothing to do with an existing file.
    options.SetOverwriteExistingFile(1);
    EXPECT_EQ(0u, session.CreateDatabase(QDString("quiet.vdx"), QDString(), options, nullptr));
    EXPECT_EQ(QDERR_INVALID_PATHNAME, session.CreateDatabase(QDString(), QDString(), options, nullptr));
    /* An unknown server: the platform's "server not responding". */
    EXPECT_EQ((QDRESULT)ERR_SERVER_NOT_RESPONDING,
              ERR((STATUS)session.CreateDatabase(QDString("x.vdx"), QDString("Nowhere"), options, nullptr)));
}

TEST_F(DatabaseTest, OverwritingReplacesOnlyADatabase)
{
    QDCreateDatabaseOptions options;
    // With overwriting on, the refusals below cannot be the plain "exists" error; they come from
    // the check that the file to be replaced is a database.
    options.SetOverwriteExistingFile(1);
    const std::filesystem::path settings = temp.dir().settingsFile();
    // The settings are read before the attempts and compared afterwards, because an error code
    // alone would not show that the file had been emptied or rewritten on the way to the refusal.
    const std::string before = temp.dir().readSettings();
    std::ofstream(temp.dir().path() / "letter.txt") << "not a database\n";
    for (const char* name : {"PELLUM.INI", "letter.txt"}) {
        EXPECT_EQ((QDRESULT)ERR_DB_REPLACE_NOT_DATABASE,
                  ERR((STATUS)session.CreateDatabase(QDString(name), QDString(), options, nullptr)))
            << name;
    }
    EXPECT_EQ(before, temp.dir().readSettings()) << "the session's own settings are left alone";
    EXPECT_TRUE(std::filesystem::is_regular_file(settings));
    /* A database of the engine is replaced as asked. */
    ASSERT_EQ(0u, session.CreateDatabase(QDString("again.vdx"), QDString(), options, nullptr));
    // The second call meets the file made by the first. Without the overwrite option it would end
    // in ERR_EXISTS, as in the CreateDatabase test.
    EXPECT_EQ(0u, session.CreateDatabase(QDString("again.vdx"), QDString(), options, nullptr));
}

TEST_F(DatabaseTest, CopiesAndReplicas)
{
    QDDatabase source = MakeOpen("source.vdx");
    ASSERT_EQ(0u, source.SetTitle(QDString("Original")));
    NOTEHANDLE note = 0;
    ASSERT_EQ(0, PcNoteCreate(source.GetDatabaseHandle(TRUE), &note));
    ASSERT_EQ(0, PcItemSetText(note, "Subject", "kept", 0xFFFF));
    ASSERT_EQ(0, PcNoteUpdate(note, 0));
    PcNoteClose(note);
    // The id is copied by value because GetReplicaID returns a pointer and the source is closed on
    // the next line, while the id is still needed for the comparisons below.
    TIMEDATE sourceReplica = *source.GetReplicaID();
    source.Close();

    QDCreateDatabaseOptions options;
    QDDatabase copy, replica;
    // The last argument chooses the kind: 0 makes a copy with a replica id of its own, 1 makes a
    // replica that keeps the source's id. One call takes the source as a closed handle, the other
    // as a path, so both overloads are covered.
    ASSERT_EQ(0u, session.CreateDatabaseCopyOrReplica(source, QDString("copy.vdx"), QDString(), options, &copy, 0));
    ASSERT_EQ(0u, session.CreateDatabaseCopyOrReplica(QDString("source.vdx"), QDString(), QDString("replica.vdx"),
                                                      QDString(), options, &replica, 1));
    EXPECT_EQ("Original", Text(copy.GetTitle()));
    EXPECT_NE(0, std::memcmp(&sourceReplica, copy.GetReplicaID(), sizeof sourceReplica));
    EXPECT_EQ(0, std::memcmp(&sourceReplica, replica.GetReplicaID(), sizeof sourceReplica));
    IDTABLEHANDLE table = 0;
    TIMEDATE since, until;
    // The wildcard time as the start leaves no note out for its age, so the table lists every
    // document: exactly the one saved in the source.
    PcTimeConstant(TIMEDATE_WILDCARD, &since);
    ASSERT_EQ(0, PcDbChangedNoteTable(copy.GetDatabaseHandle(TRUE), NOTE_CLASS_DOCUMENT, since, &until, &table));
    EXPECT_EQ(1u, IDEntries(table));
    // The table belongs to the caller once the call has succeeded and must be destroyed here; the
    // variable is used again for the design-only copy.
    PcIdTableDestroy(table);

    /* Onto an existing path: refused, and nothing is deleted. */
    EXPECT_EQ(QDERR_CANNOT_CREATE_DATABASE_SPECIFIED,
              session.CreateDatabaseCopyOrReplica(source, QDString("copy.vdx"), QDString(), options, nullptr, 0));
    // Cleaning up after a failed creation must remove only a file which that call made itself.
    // Here the file was there before, so it has to stay.
    EXPECT_TRUE(std::filesystem::exists(temp.dir().path() / "copy.vdx"));
    EXPECT_EQ(QDERR_INVALID_PATHNAME,
              session.CreateDatabaseCopyOrReplica(source, QDString(), QDString(), options, nullptr, 0));
    EXPECT_EQ(QDERR_UNINITIALIZED_ARGUMENT,
              session.CreateDatabaseCopyOrReplica(QDDatabase(), QDString("z.vdx"), QDString(), options, nullptr, 0));
    /* Design only: no documents. */
    options.SetCopyDesignOnly(1);
    QDDatabase design;
    ASSERT_EQ(0u, session.CreateDatabaseCopyOrReplica(source, QDString("design.vdx"), QDString(), options, &design, 0));
    // A search that finds nothing reports ERR_NO_MODIFIED_NOTES instead of handing back an empty
    // table, so there is no table to destroy on this path.
    EXPECT_EQ(ERR_NO_MODIFIED_NOTES,
              ERR(PcDbChangedNoteTable(design.GetDatabaseHandle(TRUE), NOTE_CLASS_DOCUMENT, since, &until, &table)));
}

/* Private design notes are left out of the platform's copy and come over one by one, into copies,
 * replicas and design-only copies alike. */
TEST_F(DatabaseTest, CopiesAndReplicasTakeThePrivateDesignNotes)
{
    QDDatabase source = MakeOpen("private.vdx");
    NOTEHANDLE note = 0;
    ASSERT_EQ(0, PcNoteCreate(source.GetDatabaseHandle(TRUE), &note));
    // The private bit is joined to the view class, and the class is set before the first update so
    // that the note is stored as a private design note from the start.
    WORD cls = NOTE_CLASS_PRIVATE | NOTE_CLASS_VIEW;
    ASSERT_EQ(0, PcNoteInfoSet(note, NOTE_CLASS, &cls));
    // The title is the name by which each copy is searched below; the F flag makes this view note
    // a folder, which is why GetFolders counts it.
    ASSERT_EQ(0, PcItemSetText(note, "$TITLE", "Mine", 0xFFFF));
    ASSERT_EQ(0, PcItemSetText(note, "$Flags", "F", 0xFFFF));
    ASSERT_EQ(0, PcNoteUpdate(note, 0));
    PcNoteClose(note);
    source.Close();

    struct Case {
        const char* path;
        int replica;
        int designOnly;
    } cases[] = {{"pcopy.vdx", 0, 0}, {"preplica.vdx", 1, 0}, {"pdesign.vdx", 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The options are made anew for each case, so the design-only setting of one case cannot
        // carry over into another.
        QDCreateDatabaseOptions options;
        options.SetCopyDesignOnly(c.designOnly);
        QDDatabase made;
        ASSERT_EQ(0u, session.CreateDatabaseCopyOrReplica(source, QDString(c.path), QDString(), options, &made,
                                                          c.replica));
        NOTEID id = 0;
        EXPECT_EQ(0, PcDesignFindPrivate(made.GetDatabaseHandle(TRUE), "Mine", NOTE_CLASS_VIEW, &id));
        QDNoteArray folders;
        ASSERT_EQ(0u, made.GetFolders(&folders));
        // Exactly one folder: the note must arrive, and it must not arrive twice, once with the
        // platform's copy and once with the separate step for private notes.
        EXPECT_EQ(1u, folders.GetCount());
    }
}

/* The largest size limit makes a database too; the whole making runs the same with throw-all-errors
 * on, index included. */
TEST_F(DatabaseTest, CreateDatabaseWithTheLargestLimitAndThrowAllErrors)
{
    QDCreateDatabaseOptions options;
    ASSERT_EQ(0u, options.SetSizeLimitInMB(4096));
    options.SetCreateFTIndex(1);
    // While this scope lives, errors are thrown instead of returned. An error raised and handled
    // inside the making of the database could therefore escape here, which the successful calls
    // below rule out.
    QDThrowAllErrorsScope throwing;
    QDDatabase db;
    ASSERT_EQ(0u, session.CreateDatabase(QDString("large.vdx"), QDString(), options, &db));
    EXPECT_TRUE(db.IsOpen());
    EXPECT_TRUE(db.IsFTIndexed());
    ASSERT_EQ(0u, session.CreateDatabase(QDString("large2.vdx"), QDString(), options, nullptr));
    EXPECT_TRUE(std::filesystem::exists(temp.dir().path() / "large2.vdx"));
    // Thrown runs the call and gives back the code of the error it throws, so the code can be
    // compared as a returned one would be.
    EXPECT_EQ((QDRESULT)ERR_EXISTS, ERR((STATUS)Thrown([&] {
                  return session.CreateDatabase(QDString("large2.vdx"), QDString(), options, nullptr);
              })));
}

TEST_F(DatabaseTest, DeleteAndCompact)
{
    QDDatabase db = MakeOpen("doomed.vdx");
    EXPECT_EQ(QDERR_NULL_POINTER, session.DeleteDatabase(nullptr));
    QDDatabase empty;
    EXPECT_EQ(QDERR_UNINITIALIZED_ARGUMENT, session.DeleteDatabase(&empty));
    // The database is still open, and compacting it is refused with 553. The same call succeeds
    // once the handle has been closed, so callers must close first.
    EXPECT_EQ(553u, session.CompactDatabase(db, nullptr, nullptr));
    db.Close();
    DWORD after = 0, before = 0;
    ASSERT_EQ(0u, session.CompactDatabase(db, &after, &before));
    EXPECT_GT(before, 0u);
    EXPECT_GT(after, 0u);
    EXPECT_EQ(QDERR_NULL_STRING, session.CompactDatabase(QDString(), nullptr, nullptr));
    QDDatabase remote = Bind("r.vdx", "Elsewhere");
    // A handle bound to another server is refused with a code of its own, 544; compacting works on
    // local databases.
    EXPECT_EQ(544u, session.CompactDatabase(remote, nullptr, nullptr));

    // Deleting through a handle removes the file and also empties the handle, so it can no longer
    // be used to reach the database.
    ASSERT_EQ(0u, session.DeleteDatabase(&db));
    EXPECT_TRUE(db.IsNull());
    EXPECT_FALSE(std::filesystem::exists(temp.dir().path() / "doomed.vdx"));
    MakeFile("bypath.vdx");
    EXPECT_EQ(0u, session.DeleteDatabase(QDString("bypath.vdx"), QDString()));
    // The file went with the first call, so deleting the same path again is an error and not a
    // silent success.
    EXPECT_NE(0u, session.DeleteDatabase(QDString("bypath.vdx"), QDString()));
}

/* A database whose file the platform will not delete stays bound, closed. */
TEST_F(DatabaseTest, DeleteDatabaseThatCannotBeDeletedKeepsTheHandle)
{
    // A directory bearing a database's name gives a path that exists but cannot be deleted as a
    // database. Binding to it works because binding does not open anything.
    std::filesystem::create_directory(temp.dir().path() / "notadb.vdx");
    QDDatabase db = Bind("notadb.vdx");
    // The body's address is kept so that the check after the failure can tell the same body from a
    // new one bound to the same path.
    QDDatabaseBody* body = db.GetDatabaseBody();
    EXPECT_NE(0u, session.DeleteDatabase(&db));
    EXPECT_EQ(body, db.GetDatabaseBody());
    EXPECT_FALSE(db.IsOpen());
    EXPECT_TRUE(std::filesystem::is_directory(temp.dir().path() / "notadb.vdx"));
}

/* Every database service of a session that was never started refuses before it touches anything. */
TEST_F(DatabaseTest, ServicesOfAnIdleSession)
{
    MakeFile("idle.vdx");
    QDPellumSession idle;
    QDDatabase db = Bind("idle.vdx");
    QDDatabase out;
    QDDatabaseArray array;
    QDCreateDatabaseOptions options;
    QDReplicationOptions replication;
    TIMEDATE replica{};
    const QDString path("idle.vdx"), none, made("made.vdx");
    // The calls are stored as lambdas that capture by reference, so their arguments are evaluated
    // in the loop below and not here. That matters for GetDatabaseHandle, which is then asked of a
    // database already opened.
    const std::function<QDRESULT()> ops[] = {
        [&] { return idle.GetDatabase(path, &out, none); },
        [&] { return idle.GetDatabase(db.GetDatabaseHandle(TRUE), &out); },
        [&] { return idle.GetDatabase(replica, &out, none); },
        [&] { return idle.GetDatabases(&array, none, none, 1); },
        [&] { return idle.GetAddressBooks(&array, none); },
        [&] { return idle.CreateDatabase(made, none, options, &out); },
        [&] { return idle.CreateDatabaseFromTemplate(db, made, none, options, &out); },
        [&] { return idle.CreateDatabaseCopyOrReplica(path, none, made, none, options, &out, 0); },
        [&] { return idle.CreateDatabaseCopyOrReplica(db, made, none, options, &out, 1); },
        [&] { return idle.DeleteDatabase(path, none); },
        [&] { return idle.DeleteDatabase(&db); },
        [&] { return idle.CompactDatabase(path, nullptr, nullptr); },
        [&] { return idle.CompactDatabase(db, nullptr, nullptr); },
        [&] { return idle.Replicate(QDString("Hub"), replication, nullptr); },
        [&] { return idle.Replicate(QDString("Hub")); },
    };
    // Opening the database gives the idle session valid arguments, so each refusal is due to the
    // session alone. It also shows the order of the checks: compacting an open database would
    // otherwise give 553.
    ASSERT_EQ(0u, db.Open());
    int i = 0;
    for (const auto& op : ops) {
        // The lambdas have no names, so the index in the trace is what tells which entry of the
        // list failed.
        SCOPED_TRACE(i++);
        EXPECT_EQ(QDERR_NOT_INITIALIZED, op());
    }
    // The return codes are not enough: these checks show that no call bound the output handle,
    // closed or deleted the existing database, or left a new file behind.
    EXPECT_TRUE(out.IsNull());
    EXPECT_TRUE(db.IsOpen());
    EXPECT_FALSE(std::filesystem::exists(temp.dir().path() / "made.vdx"));
    EXPECT_TRUE(std::filesystem::exists(temp.dir().path() / "idle.vdx"));
}

}  // namespace

namespace {

/* The default access list: the default entry and the local domain's servers manage a new
 * database; servers of other domains get no access. */
TEST_F(DatabaseTest, CreateDatabaseStoresDefaultAccessList)
{
    QDDatabase db;
    ASSERT_EQ(0u, session.CreateDatabase("acl.vdx", "", QDCreateDatabaseOptions(), &db));
    MEMHANDLE acl = NULLHANDLE;
    ASSERT_EQ(0, PcAclRead(db.GetDatabaseHandle(TRUE), 0, &acl));
    WORD count = 0;
    ASSERT_EQ(0, PcAclEntryCount(acl, &count));
    // This has to be a fatal check, since the loop below reads entries 0 to 2. Entries are
    // compared by position, so their order in the list counts too.
    ASSERT_EQ(3, count);
    struct {
        const char* name;
        WORD level;
        WORD flags;
    } expected[] = {{"-Default-", ACL_LEVEL_MANAGER, 0},
                    {"LocalDomainServers", ACL_LEVEL_MANAGER, 0x42},
                    {"OtherDomainServers", ACL_LEVEL_NOACCESS, 0x42}};
    for (WORD i = 0; i < 3; ++i) {
        char name[64];
        // The level starts at 99, which is none of the expected levels, so a call that succeeded
        // without filling it in would be caught.
        WORD level = 99, flags = 0;
        ACL_PRIVILEGES roles{};
        ASSERT_EQ(0, PcAclEntryGet(acl, i, name, sizeof name, &level, &roles, &flags));
        EXPECT_STREQ(expected[i].name, name);
        EXPECT_EQ(expected[i].level, level);
        EXPECT_EQ(expected[i].flags, flags);
        EXPECT_EQ(ACL_PRIVILEGES{}.BitMask[0], roles.BitMask[0]);
    }
    // PcAclRead hands the list over as a memory handle that the caller has to free.
    PcMemFree(acl);
}

}  // namespace

namespace {

/* Databases made from a template: a copy of it (documents too, even when the options ask for the
 * design only) that inherits from the template's name when the options say so. */
class TemplateTest : public DatabaseTest {
protected:
    // The base set-up comes first because the helpers below rely on its session. It leaves two
    // closed databases: std.vtx with the template name "Standard" and one document, and plain.vdx
    // without a template name.
    void SetUp() override
    {
        DatabaseTest::SetUp();
        QDDatabase tmpl = MakeOpen("std.vtx");
        ASSERT_EQ(0u, tmpl.SetTemplateName(QDString("Standard")));
        NOTEHANDLE note = 0;
        ASSERT_EQ(0, PcNoteCreate(tmpl.GetDatabaseHandle(TRUE), &note));
        ASSERT_EQ(0, PcNoteUpdate(note, 0));
        PcNoteClose(note);
        tmpl.Close();
        MakeFile("plain.vdx");
    }

    // Counts the documents by asking for all notes changed since the wildcard time. Any error
    // gives 0, including the one the platform reports when there are no documents, so 0 can also
    // mean that the search failed.
    static DWORD Documents(QDDatabase& db)
    {
        TIMEDATE since, until;
        PcTimeConstant(TIMEDATE_WILDCARD, &since);
        IDTABLEHANDLE table = 0;
        if (PcDbChangedNoteTable(db.GetDatabaseHandle(TRUE), NOTE_CLASS_DOCUMENT, since, &until, &table))
            return 0;
        DWORD count = IDEntries(table);
        PcIdTableDestroy(table);
        return count;
    }

    bool Exists(const char* name) { return std::filesystem::exists(temp.dir().path() / name); }
};

TEST_F(TemplateTest, CreatesAnInheritingCopy)
{
    QDCreateDatabaseOptions options;
    // Design-only is asked for on purpose: the template's one document must still come over, as
    // the count of 1 below shows.
    options.SetCopyDesignOnly(1);
    QDDatabase made;
    ASSERT_EQ(0u, session.CreateDatabaseFromTemplate(QDString("std.vtx"), QDString(), QDString("new.vdx"), QDString(),
                                                     options, &made));
    ASSERT_TRUE(made.IsOpen());
    EXPECT_EQ("Standard", Text(made.GetInheritsFromTemplateName()));
    EXPECT_EQ(1u, Documents(made));

    /* Without a handle the new database is left closed, its inheritance stored. */
    QDDatabase tmpl = Bind("std.vtx");
    ASSERT_EQ(0u, session.CreateDatabaseFromTemplate(tmpl, QDString("quiet.vdx"), QDString(), options, nullptr));
    // A fresh handle reads the database back from its file, so the inherited name must have been
    // stored and not merely held in memory during the creation.
    QDDatabase quiet = Bind("quiet.vdx");
    ASSERT_EQ(0u, quiet.Open(0));
    EXPECT_EQ("Standard", Text(quiet.GetInheritsFromTemplateName()));
}

TEST_F(TemplateTest, TemplateNameAndFailures)
{
    QDCreateDatabaseOptions options;
    /* A database without a template name is no template to inherit from. */
    EXPECT_EQ(QDERR_DATABASE_NOT_DESIGN_TEMPLATE,
              session.CreateDatabaseFromTemplate(QDString("plain.vdx"), QDString(), QDString("refused.vdx"),
                                                 QDString(), options, nullptr));
    // The missing template name must be noticed without leaving a half-made database at the target
    // path.
    EXPECT_FALSE(Exists("refused.vdx"));
    {
        // The inner block ends the throwing mode before the checks that follow, which expect their
        // errors as return values.
        QDThrowAllErrorsScope throwing;
        EXPECT_EQ(QDERR_DATABASE_NOT_DESIGN_TEMPLATE, Thrown([&] {
                      return session.CreateDatabaseFromTemplate(Bind("plain.vdx"), QDString("refused.vdx"), QDString(),
                                                                options, nullptr);
                  }));
    }
    /* Without inheritance the template name is never asked for. */
    options.SetInheritDesign(0);
    QDDatabase made;
    ASSERT_EQ(0u, session.CreateDatabaseFromTemplate(QDString("plain.vdx"), QDString(), QDString("copy.vdx"),
                                                     QDString(), options, &made));
    EXPECT_TRUE(made.IsOpen());
    EXPECT_EQ("", Text(made.GetInheritsFromTemplateName()));

    // The path copy.vdx was taken by the successful call above and the options do not ask for
    // overwriting, so this second creation is refused.
    EXPECT_EQ(QDERR_CANNOT_CREATE_DATABASE_SPECIFIED,
              session.CreateDatabaseFromTemplate(QDString("plain.vdx"), QDString(), QDString("copy.vdx"), QDString(),
                                                 options, nullptr));
    // Inheritance is still off here, so the failure comes from the missing template file and not
    // from a check of its name; no target file may remain.
    EXPECT_NE(0u, session.CreateDatabaseFromTemplate(QDString("missing.vtx"), QDString(), QDString("none.vdx"),
                                                     QDString(), options, nullptr));
    EXPECT_FALSE(Exists("none.vdx"));
    EXPECT_EQ(QDERR_UNINITIALIZED_ARGUMENT,
              session.CreateDatabaseFromTemplate(QDDatabase(), QDString("z.vdx"), QDString(), options, nullptr));
    QDPellumSession idle;
    EXPECT_EQ(QDERR_NOT_INITIALIZED, idle.CreateDatabaseFromTemplate(QDString("plain.vdx"), QDString(),
                                                                     QDString("z.vdx"), QDString(), options, nullptr));
}

}  // namespace
