/*
 * Mail router: a message saved into mail.box reaches every recipient's mail database once, blind
 * copies unseen by the others, groups expanded, unknown names reported back to the sender; a router
 * run drains what was deposited while none ran, and a delivery killed at any moment and run again
 * delivers every message exactly once.
 */
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <pthread.h>
#include <sqlite3.h>
#include <unistd.h>
#include <vector>

#include "childwait.h"
#include "mail_support.h"
#include "storage_fixture.h"

using namespace qdtest;

namespace {

// The full form of the names. Tests also address the same people in the short form, such as "Bob
// Baker/Example", and the router must match both.
const char* const Alice = "CN=Alice Able/O=Example";
const char* const Bob = "CN=Bob Baker/O=Example";
const char* const Carol = "CN=Carol Cole/O=Example";

struct Message {
    std::vector<std::string> sendTo, copyTo, blindCopyTo;
    std::string subject;
    // Alice is the default sender, so failure reports land in mail/alice.vdx unless a test sets
    // another sender.
    std::string from = Alice;
};

// Builds a memo and saves it into the mail box. While the router is switched on, the save also
// delivers the message, so recipients can be checked as soon as this returns. The first failing
// step is the status returned, and the later ones are skipped.
STATUS Deposit(DBHANDLE mailbox, const Message& m, NOTEID* retid = nullptr)
{
    NOTEHANDLE note;
    STATUS status = PcNoteCreate(mailbox, &note);
    if (status)
        return status;
    // Recipients joins the three address lists. It keeps repeated names, which leaves it to the
    // router to send one copy to a person named twice.
    std::vector<std::string> all = m.sendTo;
    all.insert(all.end(), m.copyTo.begin(), m.copyTo.end());
    all.insert(all.end(), m.blindCopyTo.begin(), m.blindCopyTo.end());
    if (!status) status = PutList(note, "Form", {"Memo"});
    if (!status) status = PutList(note, "From", {m.from});
    if (!status) status = PutList(note, "Subject", {m.subject});
    if (!status) status = PutList(note, "SendTo", m.sendTo);
    // An empty list is left off the note altogether instead of being stored as an empty item.
    if (!status && !m.copyTo.empty()) status = PutList(note, "CopyTo", m.copyTo);
    if (!status && !m.blindCopyTo.empty()) status = PutList(note, "BlindCopyTo", m.blindCopyTo);
    if (!status) status = PutList(note, "Recipients", all);
    // The length 0xFFFF stands for text that ends at its zero byte.
    if (!status) status = PcItemSetText(note, "Body", ("text of " + m.subject).c_str(), 0xFFFF);
    if (!status) status = PcNoteUpdate(note, 0);
    // The id is asked for even when an earlier step failed, but a failure here does not replace
    // the earlier status.
    if (retid) {
        STATUS got = PcNoteInfoGet(note, NOTE_ID, retid);
        if (!status)
            status = got;
    }
    PcNoteClose(note);
    return status;
}

std::vector<std::string> Subjects(const std::vector<MailDoc>& docs)
{
    std::vector<std::string> subjects;
    for (const MailDoc& doc : docs)
        subjects.push_back(doc.subject);
    return subjects;
}

/* The subjects of the mail in `file`, with as many of each as arrived. */
std::multiset<std::string> SubjectsIn(const std::string& file)
{
    // A multiset, since a plain set would hide a message that was delivered twice.
    std::multiset<std::string> subjects;
    for (const std::string& s : Subjects(ReadMail(file)))
        subjects.insert(s);
    return subjects;
}

/* Bob's and Carol's mail files each hold the messages "`prefix` 0" to "`prefix` count-1" once,
 * and nothing else. */
void ExpectBobAndCarolHoldEachOnce(const std::string& prefix, int count)
{
    // The total and the count of each subject are checked together: the total shows strays, the
    // single counts show losses and doubles.
    for (const char* file : {"mail/bob.vdx", "mail/carol.vdx"}) {
        const std::multiset<std::string> got = SubjectsIn(file);
        EXPECT_EQ((size_t)count, got.size()) << file;
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(1u, got.count(prefix + " " + std::to_string(i))) << file << " " << i;
    }
}

class MailRouterTest : public StorageTest {
protected:
    // Sets up the address book and an empty mail.box, but no mail databases: the router makes a
    // recipient's database when it first delivers there.
    void SetUp() override
    {
        StorageTest::SetUp();
        DBHANDLE book = Create("names.vdx");
        AddPerson(book, Alice, "Alice Able/Example", "mail/alice.vdx");
        AddPerson(book, Bob, "Bob Baker/Example", "mail/bob.vdx");
        AddPerson(book, Carol, "Carol Cole/Example", "mail/carol.vdx");
        AddGroup(book, "Team", {"Bob Baker/Example", "Crew"});
        AddGroup(book, "Crew", {Carol, "Team"});  // a loop: each member once all the same
        PcDbClose(book);
        PcDbClose(Create("mail.box"));
    }
    // The engine is shut down and started again so that it takes up the changed setting. Handles
    // opened before do not carry over, so tests close theirs first. Switching off stops delivery
    // on deposit only; an explicit router run still works.
    void SwitchRouter(bool on)
    {
        PcTerm();
        dir.writeSettings({{"MailRouter", on ? "1" : "0"}});
        ASSERT_EQ(NOERROR, PcInitWithSettings(dir.settingsFile().c_str()));
    }
    /* Ten router runs, each in a child process killed at a moment drawn from `seed`: a run may
     * die anywhere, but none may fail on its own. */
    void KillRoutersAtRandom(unsigned seed)
    {
        // A fixed seed gives the same sequence of delays each time, though where in the run a kill
        // lands still depends on the machine.
        std::mt19937 random(seed);
        for (int round = 0; round < 10; ++round) {
            pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // The child starts the engine for itself and leaves through _exit, so that it does
                // not run the test program's exit handlers or flush buffers copied from the
                // parent.
                if (PcInitWithSettings(dir.settingsFile().c_str()) != NOERROR)
                    _exit(2);
                _exit(PcMailRouterRun(nullptr, nullptr) == NOERROR ? 0 : 3);
            }
            // Waits between 20 and just under 140 milliseconds, so a kill may hit the start, the
            // middle of a delivery or a run that has already ended.
            usleep(20000 + random() % 120000);
            kill(child, SIGKILL);
            // Killed already: the limit is only for a kill that never takes, not a speed check.
            qdtest::ChildEnd end = qdtest::WaitForChildWithin(child, std::chrono::minutes(1));
            ASSERT_FALSE(end.killed) << "the router outlived its kill";
            // Two ends are accepted: killed by the signal, or finished with exit 0 before the kill
            // came. Exit 2 or 3 means that the start or the run itself failed.
            ASSERT_TRUE(WIFSIGNALED(end.how) || end.Succeeded())
                << "the router failed on its own: exit " << WEXITSTATUS(end.how);
        }
    }
public:
    // Public because the test on deeply nested groups calls it through a MailRouterTest pointer,
    // which protected access would not allow from a derived test. The box is closed whether or not
    // the deposit succeeded.
    STATUS Send(const Message& m)
    {
        DBHANDLE box = Open("mail.box");
        STATUS status = Deposit(box, m);
        PcDbClose(box);
        return status;
    }
};

TEST_F(MailRouterTest, AMemoReachesEveryRecipientAndTheBlindCopyStaysHidden)
{
    Message m;
    m.subject = "Quarterly plan";
    m.sendTo = {"alice able/example"};  // abbreviated, any case
    m.copyTo = {Bob};
    m.blindCopyTo = {"Carol Cole/Example"};
    ASSERT_EQ(NOERROR, Send(m));

    // Each copy must show the same public fields. Even Carol, who was the blind copy, does not
    // find herself listed in hers.
    for (const char* file : {"mail/alice.vdx", "mail/bob.vdx", "mail/carol.vdx"}) {
        std::vector<MailDoc> docs = ReadMail(file);
        ASSERT_EQ(1u, docs.size()) << file;
        EXPECT_EQ("Quarterly plan", docs[0].subject) << file;
        EXPECT_EQ("text of Quarterly plan", docs[0].body) << file;
        // The address stays as the sender typed it. Matching ignores case and form but does not
        // rewrite the item.
        EXPECT_EQ(std::vector<std::string>{"alice able/example"}, docs[0].sendTo) << file;
        EXPECT_EQ(std::vector<std::string>{Bob}, docs[0].copyTo) << file;
        EXPECT_TRUE(docs[0].blindCopyTo.empty()) << file << ": the blind copy shows";
        // Recipients names everyone, blind copies included, so leaving it on a delivered copy
        // would give away what removing BlindCopyTo hides.
        EXPECT_TRUE(docs[0].recipients.empty()) << file << ": the recipient list shows the blind copy";
    }
    EXPECT_TRUE(ReadMail("mail.box").empty()) << "a delivered message stays in mail.box";
}

TEST_F(MailRouterTest, AttachmentsTravelWithTheirBytesToEveryRecipient)
{
    // 70000 bytes is more than a 16-bit length can hold, so the attachment cannot pass as one item
    // of plain text.
    std::string bytes(70000, '\0');
    // Since 7 is odd, the pattern runs through all 256 byte values, zero included, before it
    // repeats.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (char)(i * 7 + 3);
    std::filesystem::path host = dir.path() / "report.bin";
    std::ofstream(host, std::ios::binary).write(bytes.data(), (std::streamsize)bytes.size());
    DBHANDLE box = Open("mail.box");
    NOTEHANDLE note;
    ASSERT_EQ(NOERROR, PcNoteCreate(box, &note));
    ASSERT_EQ(NOERROR, PutList(note, "From", {Alice}));
    ASSERT_EQ(NOERROR, PutList(note, "Subject", {"with file"}));
    ASSERT_EQ(NOERROR, PutList(note, "BlindCopyTo", {Carol}));
    // Bob stands in this list only, not in SendTo or CopyTo. His copy shows that the router goes
    // by Recipients.
    ASSERT_EQ(NOERROR, PutList(note, "Recipients", {Bob, Carol}));
    ASSERT_EQ(NOERROR, PcNoteAttachFile(note, "$FILE", 5, host.string().c_str(), "report.bin", 0));
    // The save delivers the message, so the attachment must already be on the note by now.
    ASSERT_EQ(NOERROR, PcNoteUpdate(note, 0));
    PcNoteClose(note);
    PcDbClose(box);
    EXPECT_TRUE(ReadMail("mail.box").empty());
    for (const char* file : {"mail/bob.vdx", "mail/carol.vdx"}) {
        std::vector<MailDoc> docs = ReadMail(file);
        ASSERT_EQ(1u, docs.size()) << file;
        EXPECT_TRUE(docs[0].blindCopyTo.empty()) << file;
        // The file is extracted again from each recipient's own database, after mail.box is
        // already empty. The copy must therefore hold the bytes itself and not refer back to the
        // original.
        DBHANDLE db = Open(file);
        NOTEHANDLE copy;
        ASSERT_EQ(NOERROR, PcNoteOpen(db, docs[0].id, 0, &copy));
        BLOCKID item;
        ASSERT_EQ(NOERROR, PcItemInfo(copy, "$FILE", 5, &item, nullptr, nullptr, nullptr)) << file;
        std::filesystem::path out = dir.path() / "out.bin";
        ASSERT_EQ(NOERROR, PcNoteExtractFile(copy, item, out.string().c_str(), nullptr)) << file;
        std::ifstream in(out, std::ios::binary);
        std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Compared as a truth value so that a failure does not print 70000 bytes twice.
        EXPECT_TRUE(got == bytes) << file << ": the attachment's bytes differ";
        PcNoteClose(copy);
        PcDbClose(db);
    }
}

TEST_F(MailRouterTest, GroupsExpandToTheirMembersOnceEach)
{
    Message m;
    m.subject = "To the team";
    // Team holds Bob and Crew, and Crew holds Carol and Team again. Expansion must end at the
    // loop, and Bob, who is also named directly, still gets one copy.
    m.sendTo = {"team", "Bob Baker/Example"};
    ASSERT_EQ(NOERROR, Send(m));
    EXPECT_EQ(std::vector<std::string>{"To the team"}, Subjects(ReadMail("mail/bob.vdx")));
    EXPECT_EQ(std::vector<std::string>{"To the team"}, Subjects(ReadMail("mail/carol.vdx")));
    EXPECT_TRUE(ReadMail("mail/alice.vdx").empty());
    EXPECT_TRUE(ReadMail("mail.box").empty());
}

TEST_F(MailRouterTest, UnknownNamesComeBackToTheSenderOnce)
{
    struct Case {
        const char* what;
        std::vector<std::string> sendTo;
        std::vector<std::string> intended;  // empty: no report expected
        size_t bobCopies;
    } cases[] = {
        {"only unknown", {"Nobody Here/Example"}, {"Nobody Here/Example"}, 0},
        {"one of two unknown", {"Bob Baker/Example", "ghost"}, {"ghost"}, 1},
        {"all known", {Bob}, {}, 1},
    };
    // Mail piles up over the cases, so the checks use running totals: Bob has 0, 1 and 2 messages,
    // Alice 1, 2 and still 2 reports.
    size_t bobTotal = 0, reports = 0;
    for (const Case& c : cases) {
        Message m;
        m.subject = c.what;
        m.sendTo = c.sendTo;
        // An unknown recipient does not make the deposit fail. The sender learns of it from the
        // report.
        ASSERT_EQ(NOERROR, Send(m)) << c.what;
        bobTotal += c.bobCopies;
        EXPECT_EQ(bobTotal, ReadMail("mail/bob.vdx").size()) << c.what;
        std::vector<MailDoc> alice = ReadMail("mail/alice.vdx");
        if (!c.intended.empty())
            ++reports;
        ASSERT_EQ(reports, alice.size()) << c.what;
        if (!c.intended.empty()) {
            // The newest report is the last one read, because the cases share Alice's database.
            const MailDoc& report = alice.back();
            EXPECT_EQ("NonDelivery Report", report.form) << c.what;
            EXPECT_EQ(std::string("DELIVERY FAILURE: ") + c.what, report.subject) << c.what;
            // The report lists only the names that failed: for "Bob Baker/Example" and "ghost" it
            // names just "ghost".
            EXPECT_EQ(c.intended, report.intended) << c.what;
            EXPECT_EQ(std::vector<std::string>{Alice}, report.sendTo) << c.what;
        }
    }
    EXPECT_TRUE(ReadMail("mail.box").empty());
}

TEST_F(MailRouterTest, MailFilesOutsideTheServerAreRefusedAndReported)
{
    // A path beside the test's directory, with that directory's name in it, so that tests running
    // at the same time do not share the file.
    std::filesystem::path outside = dir.path().parent_path() / ("outside-" + dir.path().filename().string() + ".vdx");
    DBHANDLE book = Open("names.vdx");
    AddPerson(book, "CN=Abs Path/O=Example", "Abs Path/Example", outside.string());
    // The same escape by a relative path that climbs one level above the data directory.
    AddPerson(book, "CN=Up Level/O=Example", "Up Level/Example", "../up-" + dir.path().filename().string() + ".vdx");
    // Delivering into mail.box would turn a delivered copy into a new message waiting to be
    // routed.
    AddPerson(book, "CN=Box Owner/O=Example", "Box Owner/Example", "mail.box");
    // A server named inside the file field, which must not send the delivery elsewhere.
    AddPerson(book, "CN=Other Server/O=Example", "Other Server/Example", "Hub!!mail/x.vdx");
    PcDbClose(book);
    Message m;
    m.subject = "probe";
    m.sendTo = {"Abs Path/Example", "Up Level/Example", "Box Owner/Example", "Other Server/Example", Bob};
    ASSERT_EQ(NOERROR, Send(m));
    // Noted before the clean-up below, so that a failing run leaves nothing outside the test's
    // directory and still reports what happened.
    bool wroteOutside = std::filesystem::exists(outside);
    for (const char* suffix : {"", "-wal", "-shm", "-commits"})
        std::filesystem::remove(outside.string() + suffix);
    EXPECT_FALSE(wroteOutside) << "an address book made the router write outside";
    EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / ("up-" + dir.path().filename().string() + ".vdx")));
    EXPECT_EQ(1u, ReadMail("mail/bob.vdx").size());
    std::vector<MailDoc> alice = ReadMail("mail/alice.vdx");
    ASSERT_EQ(1u, alice.size());
    // The four refused names come back in one report, while Bob, who is good, gets his copy from
    // the same message.
    EXPECT_EQ(4u, alice[0].intended.size()) << "each refused name is reported";
    EXPECT_TRUE(ReadMail("mail.box").empty()) << "the router delivered into mail.box itself";
}

TEST_F(MailRouterTest, ARouterRunDrainsDepositsLeftWhileNoneRan)
{
    SwitchRouter(false);
    for (int i = 0; i < 5; ++i) {
        Message m;
        m.subject = "waiting " + std::to_string(i);
        // One good and one unknown name per message, so each has to give both a delivery and a
        // report when the router runs at last.
        m.sendTo = {Bob, "ghost"};
        ASSERT_EQ(NOERROR, Send(m));
    }
    EXPECT_EQ(5u, ReadMail("mail.box").size()) << "with the router off deposits wait";
    EXPECT_TRUE(ReadMail("mail/bob.vdx").empty());
    // A delivery cut short: one message already sits in Bob's database under its own identity.
    {
        DBHANDLE box = Open("mail.box"), bob;
        // The database is made by hand here because nothing has been delivered to Bob yet.
        ASSERT_EQ(NOERROR, PcDbCreate("mail/bob.vdx", 0, FALSE, 0, 0, 0));
        ASSERT_EQ(NOERROR, PcDbOpen("mail/bob.vdx", &bob));
        std::vector<NOTEID> ids;
        ASSERT_EQ(NOERROR, PcDbSearch(box, NULLHANDLE, nullptr, 0, NOTE_CLASS_DOCUMENT, nullptr, CollectNote, &ids, nullptr));
        // Copies the third waiting message to Bob while leaving it in mail.box, as if a router had
        // died between delivering and removing it. The run below must recognize the copy and not
        // add a second.
        ASSERT_EQ(NOERROR, PcNoteCopyToDb(box, nullptr, nullptr, ids.at(2), bob, nullptr, nullptr, 0, nullptr));
        PcDbClose(bob);
        PcDbClose(box);
    }
    DWORD routed = 0;
    ASSERT_EQ(NOERROR, PcMailRouterRun(nullptr, &routed));
    // Counts the messages taken out of mail.box, including the one whose copy was already in
    // place.
    EXPECT_EQ(5u, routed);
    const std::multiset<std::string> bob = SubjectsIn("mail/bob.vdx");
    EXPECT_EQ(5u, bob.size());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(1u, bob.count("waiting " + std::to_string(i))) << i;
    EXPECT_EQ(5u, ReadMail("mail/alice.vdx").size()) << "one report per message";
    EXPECT_TRUE(ReadMail("mail.box").empty());
    // A second run finds nothing to do: it reports 0 and adds no copies.
    ASSERT_EQ(NOERROR, PcMailRouterRun(nullptr, &routed));
    EXPECT_EQ(0u, routed);
    EXPECT_EQ(5u, ReadMail("mail/bob.vdx").size());
}

TEST_F(MailRouterTest, TheRouterToolDrainsAMailBox)
{
    SwitchRouter(false);
    for (int i = 0; i < 3; ++i) {
        Message m;
        m.subject = "tool " + std::to_string(i);
        m.sendTo = {Bob};
        ASSERT_EQ(NOERROR, Send(m));
    }
    // The tool runs as a process of its own and gets the engine's settings from the file. The
    // paths are quoted for the shell.
    std::string command = std::string(QD_ROUTER_TOOL) + " --settings '" + dir.settingsFile() + "' > '" +
                          (dir.path() / "router.out").string() + "' 2>&1";
    // The tool routes although the setting is off, since that setting governs delivery on deposit
    // and not a run that is asked for.
    ASSERT_EQ(0, std::system(command.c_str()));
    std::ifstream out(dir.path() / "router.out");
    std::string line;
    std::getline(out, line);
    EXPECT_EQ("3 message(s) routed", line);
    EXPECT_EQ(3u, ReadMail("mail/bob.vdx").size());
    EXPECT_TRUE(ReadMail("mail.box").empty());
    command = std::string(QD_ROUTER_TOOL) + " --settings '" + dir.settingsFile() +
              "' --server Nowhere/Example > /dev/null 2>&1";
    EXPECT_NE(0, std::system((command).c_str())) << "an unknown server is a failure";
}

TEST_F(MailRouterTest, AServerHasItsOwnMailBoxAndMailDatabases)
{
    std::filesystem::create_directories(dir.path() / "hub");
    PcTerm();
    // Maps the server name to the directory "hub" below the data directory. Paths of the form
    // Hub/Example!!file are then looked up there.
    dir.writeSettings({{"Server.Hub/Example", "hub"}});
    ASSERT_EQ(NOERROR, PcInitWithSettings(dir.settingsFile().c_str()));
    ASSERT_EQ(NOERROR, PcDbCreate("Hub/Example!!names.vdx", 0, FALSE, 0, 0, 0));
    DBHANDLE book = Open("Hub/Example!!names.vdx");
    AddPerson(book, "CN=Dan Dale/O=Example", "Dan Dale/Example", "dan.vdx");
    // Eve's entry names its mail server and Dan's does not. Both must end in the hub's directory,
    // as the book itself belongs to the hub.
    AddPerson(book, "CN=Eve East/O=Example", "Eve East/Example", "eve.vdx", "CN=Hub/O=Example");
    PcDbClose(book);
    ASSERT_EQ(NOERROR, PcDbCreate("Hub/Example!!mail.box", 0, FALSE, 0, 0, 0));
    DBHANDLE box = Open("Hub/Example!!mail.box");
    Message m;
    m.subject = "on the hub";
    m.from = "Dan Dale/Example";
    m.sendTo = {"Dan Dale/Example", "Eve East/Example"};
    // Saving into the hub's mail.box routes with the hub's address book and mail files, not the
    // local ones.
    ASSERT_EQ(NOERROR, Deposit(box, m));
    PcDbClose(box);
    EXPECT_EQ(1u, ReadMail("Hub/Example!!dan.vdx").size());
    EXPECT_EQ(1u, ReadMail("Hub/Example!!eve.vdx").size());
    EXPECT_TRUE(ReadMail("dan.vdx").empty()) << "delivered into the local directory instead of the hub's";
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "hub" / "dan.vdx"));

    char server[MAXPATH], file[MAXPATH];
    // Lookup ignores case and gives the full server name and the file as the book holds it. Both
    // buffers are MAXPATH long.
    ASSERT_EQ(NOERROR, PcMailLookupName("Hub/Example", "eve east/example", server, file));
    EXPECT_STREQ("CN=Hub/O=Example", server);
    EXPECT_STREQ("eve.vdx", file);
    // A null server means the local books, where Dan is not listed.
    EXPECT_EQ(ERR_MAIL_NAME_NOT_FOUND, PcMailLookupName(nullptr, "Dan Dale/Example", server, file))
        << "the local books do not list the hub's persons";
}

/* A server's mail.box whose list lets everyone deposit and no one read: a message a depositor saves
 * there is delivered on the deposit all the same (the router reads and removes it as the server),
 * and the depositor still reads nothing of mail.box, not even what waits there. */
TEST_F(MailRouterTest, ADepositorOnlyMailBoxDeliversWhatADepositorSends)
{
    std::filesystem::create_directories(dir.path() / "hub");
    PcTerm();
    dir.writeSettings({{"Server.Hub/Example", "hub"}});
    ASSERT_EQ(NOERROR, PcInitWithSettings(dir.settingsFile().c_str()));
    // The plain path hub/... opens the files from the server's own side, where access lists do not
    // bind. The name Hub/Example!!... used further down goes through the server and is checked.
    ASSERT_EQ(NOERROR, PcDbCreate("hub/names.vdx", 0, FALSE, 0, 0, 0));
    DBHANDLE book = Open("hub/names.vdx");
    AddPerson(book, Alice, "Alice Able/Example", "alice.vdx");
    AddPerson(book, Bob, "Bob Baker/Example", "bob.vdx");
    PcDbClose(book);
    // Made on the server's side, where its list does not hold.
    ASSERT_EQ(NOERROR, PcDbCreate("hub/mail.box", 0, FALSE, 0, 0, 0));
    DBHANDLE own = Open("hub/mail.box");
    MEMHANDLE acl = NULLHANDLE;
    ASSERT_EQ(NOERROR, PcAclCreate(0, 0, 0, ACL_FORMAT, &acl));
    // The default entry covers everyone not listed, Alice among them: depositing is allowed,
    // reading is not.
    ASSERT_EQ(NOERROR, PcAclEntryAdd(acl, "-Default-", ACL_LEVEL_DEPOSITOR, nullptr, 0));
    ASSERT_EQ(NOERROR, PcAclStore(own, acl, 0, ACL_STORE_REPLACE));
    PcMemFree(acl);
    PcDbClose(own);
    // From here on the calls act as Alice. The list has been stored by now, so it applies to what
    // she opens through the server.
    ASSERT_EQ(NOERROR, PcEnvSetText("UserName", Alice));

    // One message waits, deposited while the router was off.
    ASSERT_EQ(NOERROR, PcEnvSetText("MailRouter", "0"));
    DBHANDLE box = Open("Hub/Example!!mail.box");
    Message waiting;
    waiting.subject = "waiting";
    waiting.sendTo = {"Bob Baker/Example"};
    NOTEID waitingId = 0;
    // The id is kept to try reading exactly this message later, which a search by the depositor
    // would not reveal.
    ASSERT_EQ(NOERROR, Deposit(box, waiting, &waitingId));
    PcDbClose(box);
    ASSERT_EQ(NOERROR, PcEnvSetText("MailRouter", "1"));

    box = Open("Hub/Example!!mail.box");
    Message sent;
    sent.subject = "sent";
    sent.sendTo = {"Bob Baker/Example"};
    ASSERT_EQ(NOERROR, Deposit(box, sent));
    EXPECT_EQ(std::vector<std::string>{"sent"}, Subjects(ReadMail("hub/bob.vdx")));
    // Read from the server's side. A deposit routes just the message it saved, so the one left
    // from before still waits.
    EXPECT_EQ(std::vector<std::string>{"waiting"}, Subjects(ReadMail("hub/mail.box")))
        << "the deposit routes its own message, and it left mail.box";
    // The depositor reads nothing of mail.box.
    std::vector<NOTEID> found;
    // The search succeeds but finds nothing, although one message is there. Opening the known id
    // is refused outright.
    ASSERT_EQ(NOERROR, PcDbSearch(box, NULLHANDLE, nullptr, 0, NOTE_CLASS_DOCUMENT, nullptr, CollectNote, &found, nullptr));
    EXPECT_TRUE(found.empty());
    NOTEHANDLE note;
    EXPECT_EQ(ERR_ACL_CANNOT_READ, PcNoteOpen(box, waitingId, 0, &note));
    EXPECT_EQ(ERR_ACL_CANNOT_READ, PcNoteLookupById(box, waitingId, nullptr, nullptr, nullptr));
    // Routing through the depositor's handle is the server's work too.
    EXPECT_EQ(NOERROR, PcMailRouteNote(box, waitingId));
    PcDbClose(box);
    // The waiting message arrives second, once it is routed by its id. The depositor could not
    // read it but may have it delivered.
    EXPECT_EQ((std::vector<std::string>{"sent", "waiting"}), Subjects(ReadMail("hub/bob.vdx")));
    EXPECT_TRUE(ReadMail("hub/mail.box").empty());
}

TEST_F(MailRouterTest, RoutingCallsRefuseWhatIsNoMailBox)
{
    DBHANDLE other = Create("other.vdx");
    // The database is refused for not being a mail box, so it does not matter that no note with
    // this id was made.
    EXPECT_EQ(ERR_MAIL_NOT_ROUTER, PcMailRouteNote(other, 4));
    PcDbClose(other);
    EXPECT_EQ(ERR_MAIL_NULL_ARGUMENT, PcMailLookupName(nullptr, nullptr, nullptr, nullptr));
    // Starts at a value other than 0, so the check below proves that the call wrote the count.
    DWORD routed = 9;
    std::filesystem::remove(File("mail.box"));
    EXPECT_EQ(NOERROR, PcMailRouterRun(nullptr, &routed)) << "no mail.box: nothing waits";
    EXPECT_EQ(0u, routed);
}

/* The child: deposits messages to all three users, each delivered as it is saved, and reports each
 * deposit that returned. Never returns. */
[[noreturn]] void DepositForever(const std::string& settings, int pipe, int round)
{
    // Every failure has an exit code of its own, which the parent prints if the child ends before
    // it is killed.
    if (PcInitWithSettings(settings.c_str()) != NOERROR)
        _exit(2);
    DBHANDLE box;
    if (PcDbOpen("mail.box", &box))
        _exit(3);
    for (int i = 0;; ++i) {
        Message m;
        m.subject = "r" + std::to_string(round) + " m" + std::to_string(i);
        // Alice is reached directly, Bob and Carol through Team, Carol a second time as blind
        // copy, and "ghost" not at all. One message thus makes three copies and one report, which
        // is what the final counts rest on.
        m.sendTo = {"Alice Able/Example"};
        m.copyTo = {"Team"};
        m.blindCopyTo = {Carol, "ghost"};
        if (Deposit(box, m))
            _exit(4);
        // The subject is reported only after the deposit has returned. A line in the pipe
        // therefore vouches for a message that must arrive, while a message without a line may or
        // may not have been saved.
        std::string line = m.subject + "\n";
        if (write(pipe, line.data(), line.size()) != (ssize_t)line.size())
            _exit(5);
    }
}

TEST_F(MailRouterTest, DeliveryKilledAtAnyMomentAndRunAgainDeliversEachMessageExactlyOnce)
{
    std::set<std::string> reported;
    // Seeded once for all rounds, so the twelve rounds draw different delays.
    std::mt19937 random(4242);
    for (int round = 0; round < 12; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            DepositForever(dir.settingsFile(), fds[1], round);
        }
        // The parent must give up its write end, or its reads would not see the end of the pipe
        // after the child has died.
        close(fds[1]);
        // The kill comes at a random moment after the first deposit returned, however long a
        // loaded machine takes to start the child. The write end is the child's alone, so that one
        // that ends early ends the read; the limit is for one that never deposits nor ends, not a
        // speed check.
        std::string lines;
        char buf[4096];
        for (ssize_t n; lines.find('\n') == std::string::npos &&
                        (n = qdtest::ReadWithin(fds[0], buf, sizeof buf, std::chrono::minutes(2))) > 0;)
            lines.append(buf, (size_t)n);
        // Between 30 and just under 180 milliseconds after the first reported deposit, by which
        // time the child is in the middle of later ones.
        usleep(30000 + random() % 150000);
        kill(child, SIGKILL);
        // Killed already (or stuck and killed now): every deposit it reported still counts.
        qdtest::ChildEnd end = qdtest::WaitForChildWithin(child, std::chrono::minutes(1));
        ASSERT_FALSE(end.killed) << "the depositing child outlived its kill";
        EXPECT_NE(lines.find('\n'), std::string::npos) << "round " << round << ": no deposit was reported";
        ASSERT_TRUE(WIFSIGNALED(end.how)) << "the child failed on its own: exit " << WEXITSTATUS(end.how);
        // What the child wrote before dying stays in the pipe and is read to the end here.
        // Skipping this would leave out deposits that had returned.
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
            lines.append(buf, (size_t)n);
        close(fds[0]);
        size_t start = 0;
        // Takes whole lines only, so text without its newline is not counted as a reported
        // deposit.
        for (size_t end; (end = lines.find('\n', start)) != std::string::npos; start = end + 1)
            reported.insert(lines.substr(start, end - start));
    }
    ASSERT_FALSE(reported.empty());
    // This last run finishes whatever the kills left half done, and mail.box must be empty after
    // it.
    ASSERT_EQ(NOERROR, PcMailRouterRun(nullptr, nullptr));
    EXPECT_TRUE(ReadMail("mail.box").empty());

    std::map<std::string, std::multiset<std::string>> got;
    for (const char* file : {"mail/alice.vdx", "mail/bob.vdx", "mail/carol.vdx"})
        for (const MailDoc& doc : ReadMail(file)) {
            got[file].insert(doc.subject);
            EXPECT_TRUE(doc.blindCopyTo.empty()) << file << " " << doc.subject;
        }
    // Every deposit that returned arrived; a deposit that committed just before the kill arrives
    // too. Whatever arrived, arrived once in each database: Alice's also holds one report each.
    std::set<std::string> deposited;
    // Bob's file serves as the list of messages that were saved, since it may hold one more per
    // round than was reported. The other two files are then measured against it.
    for (const std::string& s : got["mail/bob.vdx"])
        deposited.insert(s);
    for (const std::string& s : reported)
        EXPECT_EQ(1u, deposited.count(s)) << s << " was deposited but never reached Bob";
    for (const std::string& s : deposited) {
        EXPECT_EQ(1u, got["mail/bob.vdx"].count(s)) << s;
        EXPECT_EQ(1u, got["mail/carol.vdx"].count(s)) << s;
        EXPECT_EQ(1u, got["mail/alice.vdx"].count(s)) << s;
        EXPECT_EQ(1u, got["mail/alice.vdx"].count("DELIVERY FAILURE: " + s)) << s;
    }
    // Alice holds two documents for each message, the memo and the report on "ghost"; 50 messages
    // would make 100. Carol holds one for each.
    EXPECT_EQ(2 * deposited.size(), got["mail/alice.vdx"].size());
    EXPECT_EQ(deposited.size(), got["mail/carol.vdx"].size());
}

}  // namespace

namespace {

TEST_F(MailRouterTest, RouterRunsKilledAtAnyMomentDeliverEachWaitingMessageOnce)
{
    SwitchRouter(false);
    constexpr int kWaiting = 120;
    {
        DBHANDLE box = Open("mail.box");
        for (int i = 0; i < kWaiting; ++i) {
            Message m;
            m.subject = "waiting " + std::to_string(i);
            m.sendTo = {"Bob Baker/Example"};
            // Crew leads to Carol and, through Team, to Bob, who is also in SendTo. Each still
            // gets one copy.
            m.copyTo = {"Crew"};
            m.blindCopyTo = {"nobody"};
            ASSERT_EQ(NOERROR, Deposit(box, m));
        }
        PcDbClose(box);
    }
    // A failed ASSERT inside the helper only returns from the helper. This wrapper makes it end
    // the test as well.
    ASSERT_NO_FATAL_FAILURE(KillRoutersAtRandom(99));
    ASSERT_EQ(NOERROR, PcMailRouterRun(nullptr, nullptr));
    EXPECT_TRUE(ReadMail("mail.box").empty());
    ExpectBobAndCarolHoldEachOnce("waiting", kWaiting);
    const std::multiset<std::string> reports = SubjectsIn("mail/alice.vdx");
    // Makes sure that a run killed after writing a report but before removing the message does not
    // lead to a second report.
    EXPECT_EQ((size_t)kWaiting, reports.size()) << "one failure report per message, never two";
    for (int i = 0; i < kWaiting; ++i)
        EXPECT_EQ(1u, reports.count("DELIVERY FAILURE: waiting " + std::to_string(i))) << i;
}

}  // namespace

namespace {

/* Mail files that cannot be delivered into, each made as it stands on the disk. */
class BadTargetsTest : public MailRouterTest {
protected:
    void SetUp() override
    {
        // The base class comes first, since the address book opened below is made there.
        MailRouterTest::SetUp();
        // Also makes the directory mail itself when it is missing, which the junk file and the
        // pipe below need.
        std::filesystem::create_directories(File("mail/folder.vdx"));
        std::ofstream(File("mail/junk.vdx")) << std::string(4096, 'j');
        // Nobody opens the other end of this pipe, so a router that opened it for plain reading
        // would hang.
        ASSERT_EQ(mkfifo(File("mail/pipe.vdx").c_str(), 0644), 0);
        DBHANDLE book = Open("names.vdx");
        AddPerson(book, "CN=Folder Person/O=Example", "Folder Person/Example", "mail/folder.vdx");
        AddPerson(book, "CN=Junk Person/O=Example", "Junk Person/Example", "mail/junk.vdx");
        AddPerson(book, "CN=Pipe Person/O=Example", "Pipe Person/Example", "mail/pipe.vdx");
        // The name holds the byte 1. The escape ends at the dot, which is not a hexadecimal digit.
        AddPerson(book, "CN=Control Person/O=Example", "Control Person/Example", "mail/ctl\x01.vdx");
        PcDbClose(book);
    }
    /* Runs the router tool as a process (never longer than a minute) and gives its exit code
     * and first line. */
    int RunTool(std::string* line, std::string* next = nullptr)
    {
        std::filesystem::path out = dir.path() / "router.out";
        // `timeout` stops a tool that hangs and gives exit code 124, which differs from the codes
        // the tests expect.
        std::string command = "timeout 60 " + std::string(QD_ROUTER_TOOL) + " --settings '" + dir.settingsFile() +
                              "' > '" + out.string() + "' 2>&1";
        int status = std::system(command.c_str());
        std::ifstream in(out);
        std::getline(in, *line);
        // Without a second line `next` ends up empty and does not keep the text of an earlier run.
        if (next && !std::getline(in, *next))
            next->clear();
        // std::system gives a wait status, not the exit code. A shell that ended by a signal
        // yields -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

/* Flips the checksum of a note's item rows in a closed file, as a damaged page would. */
void DamageItems(const std::filesystem::path& file, NOTEID id)
{
    // Goes to the table directly through SQLite, because the engine's own calls would store a
    // matching checksum. The caller closes its handle first.
    sqlite3* sql = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &sql), SQLITE_OK);
    sqlite3_busy_timeout(sql, 5000);
    sqlite3_stmt* damage = nullptr;
    // The mask keeps the value within 32 bits, so 4294967295 becomes 0. Either way it differs from
    // the old one.
    ASSERT_EQ(sqlite3_prepare_v2(sql, "UPDATE items SET checksum = (checksum + 1) & 4294967295 WHERE note_id = ?1", -1, &damage, nullptr),
              SQLITE_OK);
    sqlite3_bind_int64(damage, 1, id);
    EXPECT_EQ(sqlite3_step(damage), SQLITE_DONE);
    // Without this check a wrong id would change no row, and the tests would go on with an
    // undamaged message.
    EXPECT_GT(sqlite3_changes(sql), 0);
    sqlite3_finalize(damage);
    sqlite3_close(sql);
}

TEST_F(BadTargetsTest, NoBadTargetOrDamagedMessageStopsTheRunAndEachGoesBackToItsSender)
{
    SwitchRouter(false);
    struct Case {
        const char* subject;
        std::vector<std::string> sendTo;
        const char* from;
        // Null covers both messages that are delivered without trouble and those that end up set
        // aside without a report.
        const char* reason;  // of the report to Alice; null: none
    } cases[] = {
        {"first", {Bob}, Alice, nullptr},
        {"to a folder", {"Folder Person/Example", Bob}, Alice, "The handle names a directory, not a database"},
        {"to a pipe", {"Pipe Person/Example"}, Alice, "The file is not a database"},
        {"to no database", {"Junk Person/Example"}, Alice, "The file is not a database"},
        {"to a control name", {"Control Person/Example"}, Alice, "The database name holds a control character"},
        {"damaged", {Bob}, Alice, nullptr},
        {"from a stranger", {"ghost"}, "Stranger/Example", nullptr},
        {"last", {Bob}, Alice, nullptr},
    };
    std::map<std::string, NOTEID> ids;
    DBHANDLE box = Open("mail.box");
    for (const Case& c : cases) {
        Message m;
        m.subject = c.subject;
        m.sendTo = c.sendTo;
        m.from = c.from;
        // Keeps each message's id by its subject, for damaging one and looking up others after the
        // run.
        ASSERT_EQ(NOERROR, Deposit(box, m, &ids[c.subject]));
    }
    PcDbClose(box);
    DamageItems(File("mail.box"), ids["damaged"]);

    std::string line, next;
    // The damaged message and the stranger's could not be routed: the tool says so.
    ASSERT_EQ(3, RunTool(&line, &next)) << line;
    // Of the eight messages, the damaged one and the stranger's are set aside. The four with bad
    // targets count as routed, because their reports reached the sender.
    EXPECT_EQ("6 message(s) routed", line);
    EXPECT_EQ("2 message(s) could not be routed and are set aside in mail.box", next);
    const std::multiset<std::string> bob = SubjectsIn("mail/bob.vdx");
    // The message to the folder also names Bob, who gets it in spite of the bad target. "last"
    // shows that the run went on past all the trouble.
    EXPECT_EQ((std::multiset<std::string>{"first", "to a folder", "last"}), bob);
    std::map<std::string, std::string> reasons;  // by subject
    DBHANDLE alice = Open("mail/alice.vdx");
    for (const MailDoc& doc : ReadMail("mail/alice.vdx")) {
        NOTEHANDLE note;
        ASSERT_EQ(NOERROR, PcNoteOpen(alice, doc.id, 0, &note));
        std::vector<std::string> why = GetList(note, "FailureReason");
        // FailureReason runs parallel to the list of failed names, with one reason for each.
        // Reading the first is enough here, as each of these messages has one bad name.
        EXPECT_EQ(doc.intended.size(), why.size()) << doc.subject << ": a reason beside each name";
        reasons[doc.subject] = why.empty() ? "" : why[0];
        PcNoteClose(note);
    }
    PcDbClose(alice);
    for (const Case& c : cases) {
        if (c.reason) {
            EXPECT_EQ(c.reason, reasons[std::string("DELIVERY FAILURE: ") + c.subject]) << c.subject;
        }
    }
    // Exactly the four bad targets are reported, with nothing about the damaged message or the
    // stranger's.
    EXPECT_EQ(4u, reasons.size());

    // What could not go back to a sender stays in mail.box, passed over by the next run, which
    // still says it is there.
    ASSERT_EQ(3, RunTool(&line, &next)) << line;
    // Messages set aside are not tried again, yet the exit code and second line still tell of
    // them.
    EXPECT_EQ("0 message(s) routed", line);
    EXPECT_EQ("2 message(s) could not be routed and are set aside in mail.box", next);
    box = Open("mail.box");
    NOTEHANDLE note;
    EXPECT_EQ(ERR_DB_DAMAGED, PcNoteOpen(box, ids["damaged"], 0, &note));
    ASSERT_EQ(NOERROR, PcNoteOpen(box, ids["from a stranger"], 0, &note));
    char state[32];
    // The comma first fills the buffer and then hands it to the comparison.
    EXPECT_STREQ("SetAside", (PcItemGetText(note, "RoutingState", state, sizeof state), state));
    PcNoteClose(note);
    EXPECT_EQ(ERR_NOTE_NOT_FOUND, PcNoteOpen(box, ids["last"], 0, &note));
    PcDbClose(box);
    struct stat info {};
    // lstat looks at the name itself without opening it, which on a pipe could block.
    ASSERT_EQ(lstat(File("mail/pipe.vdx").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the pipe was replaced";
    EXPECT_FALSE(std::filesystem::exists(File("mail/ctl\x01.vdx")));
}

/* A damaged message alone in mail.box: no run delivers it or loses it silently. Each run counts
 * it as set aside and the tool ends with its own exit status until someone takes it out; a
 * readable message beside it is routed all the same. */
TEST_F(BadTargetsTest, ADamagedMessageIsSetAsideAndEveryRunSaysSo)
{
    SwitchRouter(false);
    std::map<std::string, NOTEID> ids;
    DBHANDLE box = Open("mail.box");
    // The damaged message is deposited first, so the good one has to be routed in spite of a bad
    // one before it.
    for (const char* subject : {"damaged", "fine"}) {
        Message m;
        m.subject = subject;
        m.sendTo = {Bob};
        m.from = Alice;
        ASSERT_EQ(NOERROR, Deposit(box, m, &ids[subject]));
    }
    PcDbClose(box);
    DamageItems(File("mail.box"), ids["damaged"]);

    // Both counts start at 99, so that an untouched value cannot pass for a result.
    DWORD routed = 99, setAside = 99;
    ASSERT_EQ(NOERROR, PcMailRouterRunCounts(nullptr, &routed, &setAside));
    EXPECT_EQ(1u, routed);
    EXPECT_EQ(1u, setAside);
    EXPECT_EQ((std::multiset<std::string>{"fine"}), SubjectsIn("mail/bob.vdx"));

    std::string line, next;
    // Run twice to show that the notice does not fade: each run exits with 3 and counts the
    // message again.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        EXPECT_EQ(3, RunTool(&line, &next)) << line;
        EXPECT_EQ("0 message(s) routed", line);
        EXPECT_EQ("1 message(s) could not be routed and are set aside in mail.box", next);
    }
    box = Open("mail.box");
    NOTEHANDLE note;
    EXPECT_EQ(ERR_DB_DAMAGED, PcNoteOpen(box, ids["damaged"], 0, &note)) << "still there to look at";
    // Deleting by id works although the note can no longer be opened. This is how a damaged
    // message is taken out, and the next run then exits with 0 and prints no second line.
    ASSERT_EQ(NOERROR, PcNoteDelete(box, ids["damaged"], 0));
    PcDbClose(box);
    EXPECT_EQ(0, RunTool(&line, &next)) << line;
    EXPECT_EQ("0 message(s) routed", line);
    EXPECT_EQ("", next);
}

/* Runs `work` on a thread with a small stack, as a server's worker may have. */
void OnSmallStack(void (*work)(void*), void* context)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // 512 << 10 is 524288 bytes, half a megabyte.
    pthread_attr_setstacksize(&attributes, 512 << 10);
    // A thread takes a single pointer, so function and context travel together. The struct lives
    // on this function's stack, which holds because the thread is joined before the function
    // returns.
    struct Call {
        void (*work)(void*);
        void* context;
    } call{work, context};
    pthread_t thread;
    ASSERT_EQ(0, pthread_create(&thread, &attributes, [](void* c) -> void* {
        static_cast<Call*>(c)->work(static_cast<Call*>(c)->context);
        return nullptr;
    }, &call));
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

TEST_F(MailRouterTest, GroupsNestedThousandsDeepAreAFailureReportNotACrash)
{
    struct Case {
        int depth;
        size_t bobCopies;
        const char* reason;
    } cases[] = {
        {8, 1, nullptr},
        {2000, 0, "The group holds groups nested too deeply to be expanded"},
    };
    DBHANDLE book = Open("names.vdx");
    for (const Case& c : cases)
        for (int level = 0; level < c.depth; ++level) {
            // Each group's only member is the next group, and the last one holds Bob: Chain8-0
            // names Chain8-1, and so on to Chain8-7. A depth of 8 is expanded, while 2000 must be
            // turned down.
            NOTEHANDLE note;
            ASSERT_EQ(NOERROR, PcNoteCreate(book, &note));
            std::string prefix = "Chain" + std::to_string(c.depth) + "-";
            ASSERT_EQ(NOERROR, PutList(note, "Type", {"Group"}));
            ASSERT_EQ(NOERROR, PcItemSetText(note, "ListName", (prefix + std::to_string(level)).c_str(), 0xFFFF));
            ASSERT_EQ(NOERROR, PutList(note, "Members", {level + 1 < c.depth ? prefix + std::to_string(level + 1) : Bob}));
            // Delayed commits, so that some two thousand saves do not each wait for the disk.
            ASSERT_EQ(NOERROR, PcNoteUpdate(note, UPDATE_NOCOMMIT));
            PcNoteClose(note);
        }
    PcDbClose(book);
    size_t bob = 0;
    for (const Case& c : cases) {
        struct Send {
            MailRouterTest* test;
            Message m;
            // Starts as a failure, so a thread that did not run cannot look like a successful
            // send.
            STATUS status = 1;
        } send{this, {}};
        send.m.subject = "chain " + std::to_string(c.depth);
        send.m.sendTo = {"Chain" + std::to_string(c.depth) + "-0"};
        // The router is on, so the deposit expands the groups on this thread and its small stack.
        // Recursing once per level without a bound could overrun it.
        OnSmallStack([](void* s) {
            Send& send = *static_cast<Send*>(s);
            send.status = send.test->Send(send.m);
        }, &send);
        ASSERT_EQ(NOERROR, send.status) << c.depth;
        // Bob's total is 1 after both cases: the short chain reaches him, the long one does not.
        bob += c.bobCopies;
        EXPECT_EQ(bob, ReadMail("mail/bob.vdx").size()) << c.depth;
        std::vector<MailDoc> alice = ReadMail("mail/alice.vdx");
        // A report is expected exactly when the case names a reason, and only Alice's newest
        // document is looked at.
        bool reported = !alice.empty() && alice.back().subject == "DELIVERY FAILURE: " + send.m.subject;
        EXPECT_EQ(c.reason != nullptr, reported) << c.depth;
    }
    EXPECT_TRUE(ReadMail("mail.box").empty());
}

TEST_F(MailRouterTest, AnAddressBookThatCannotBeReadLeavesTheMessageWaitingUnreported)
{
    // With the router off, the deposit succeeds without the address book. Only the explicit run
    // below has to read it.
    SwitchRouter(false);
    // The book's file as it was, then one more save, then the file put back: the commit record
    // has seen a commit the file lacks, so the book opens as damaged.
    std::filesystem::copy_file(File("names.vdx"), File("names.old"));
    DBHANDLE book = Open("names.vdx");
    AddPerson(book, "CN=Late Comer/O=Example", "Late Comer/Example", "mail/late.vdx");
    PcDbClose(book);
    std::filesystem::copy_file(File("names.old"), File("names.vdx"), std::filesystem::copy_options::overwrite_existing);
    // The log files go too, since a log left behind could bring the last save back into the old
    // file. The commit record stays, and it is what shows the loss.
    for (const char* log : {"names.vdx-wal", "names.vdx-shm"})
        std::filesystem::remove(File(log));
    ASSERT_EQ(ERR_DB_DAMAGED, PcDbOpen("names.vdx", &book));
    Message m;
    m.subject = "while the book is unread";
    m.sendTo = {Bob};
    ASSERT_EQ(NOERROR, Send(m));
    // The run gives the book's own error. A book that cannot be read does not show that Bob is
    // unknown, so nothing is reported and the message waits.
    EXPECT_EQ(ERR_DB_DAMAGED, PcMailRouterRun(nullptr, nullptr));
    EXPECT_TRUE(ReadMail("mail/alice.vdx").empty()) << "Bob was reported unknown";
    EXPECT_EQ(1u, ReadMail("mail.box").size());
}

/* One process of the race: waits for the start (the end of `go`), then either routes mail.box or
 * deposits one message (delivered on deposit); the exit code is 0 when its call succeeded. */
[[noreturn]] void RouteOrSend(const std::string& settings, int go, bool router, const Message& m)
{
    char byte;
    // Nobody writes to the pipe. The read returns 0 once its last write end is closed, and that is
    // the start signal.
    if (PcInitWithSettings(settings.c_str()) != NOERROR || read(go, &byte, 1) != 0)
        _exit(2);
    if (router)
        _exit(PcMailRouterRun(nullptr, nullptr) == NOERROR ? 0 : 3);
    DBHANDLE box;
    if (PcDbOpen("mail.box", &box))
        _exit(4);
    _exit(Deposit(box, m) == NOERROR ? 0 : 5);
}

TEST_F(MailRouterTest, TwoRoutersAndTwoSendersAtOnceOnRecipientsWithoutMailFilesLoseNoCopy)
{
    constexpr int kRounds = 5, kWaiting = 12;
    std::vector<std::string> recipients;
    {
        // Ten people, two for each round, none with a mail file yet. Each round thus begins with
        // the processes competing to create the same two databases.
        DBHANDLE book = Open("names.vdx");
        for (int round = 0; round < kRounds; ++round)
            for (int i = 0; i < 2; ++i) {
                std::string name = "Fresh " + std::to_string(round) + "-" + std::to_string(i);
                AddPerson(book, "CN=" + name + "/O=Example", name + "/Example",
                          "mail/fresh-" + std::to_string(round) + "-" + std::to_string(i) + ".vdx");
            }
        PcDbClose(book);
    }
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::string> to = {"Fresh " + std::to_string(round) + "-0/Example",
                                       "Fresh " + std::to_string(round) + "-1/Example"};
        std::set<std::string> expected;
        // Off while the messages are laid in, so that they still wait when the race starts, and on
        // again before the fork so that the two senders deliver on deposit.
        SwitchRouter(false);
        DBHANDLE box = Open("mail.box");
        for (int i = 0; i < kWaiting; ++i) {
            Message m;
            m.subject = "waiting " + std::to_string(round) + "-" + std::to_string(i);
            m.sendTo = to;
            ASSERT_EQ(NOERROR, Deposit(box, m));
            expected.insert(m.subject);
        }
        PcDbClose(box);
        SwitchRouter(true);
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        std::vector<qdtest::OwnedChild> children;  // a round that fails before waiting kills them
        for (int i = 0; i < 4; ++i) {
            Message m;
            m.subject = "sent " + std::to_string(round) + "-" + std::to_string(i);
            m.sendTo = to;
            // Children 0 and 1 are routers and send nothing; 2 and 3 each deposit one message. A
            // round therefore expects 12 + 2 = 14 subjects.
            if (i >= 2)
                expected.insert(m.subject);
            pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // The child gives up its inherited write end. Otherwise it would hold the pipe
                // open itself and wait for the start without end.
                close(go[1]);
                RouteOrSend(dir.settingsFile(), go[0], i < 2, m);
            }
            children.emplace_back(child);
        }
        close(go[0]);
        // Closes the last write end, which lets all four processes go at the same moment.
        close(go[1]);
        // A limit for a router or sender that never ends (a lock it was forked with held), not a
        // speed check.
        for (qdtest::OwnedChild& child : children) {
            qdtest::ChildEnd end = child.WaitWithin(std::chrono::minutes(2));
            ASSERT_FALSE(end.killed) << "round " << round << ": a router or sender never ended";
            EXPECT_TRUE(end.Succeeded()) << "round " << round << ": a router or sender failed: " << end.ExitCode();
        }
        // Clears up anything the racing processes left to one another before the files are
        // counted.
        ASSERT_EQ(NOERROR, PcMailRouterRun(nullptr, nullptr));
        for (const std::string& name : to) {
            // Takes the part between "Fresh " and the slash: "Fresh 0-1/Example" gives "0-1", and
            // so mail/fresh-0-1.vdx.
            std::string file = "mail/fresh-" + name.substr(6, name.find('/') - 6) + ".vdx";
            const std::multiset<std::string> got = SubjectsIn(file);
            EXPECT_EQ(expected.size(), got.size()) << file;
            for (const std::string& s : expected)
                EXPECT_EQ(1u, got.count(s)) << file << ": " << s;
        }
        EXPECT_TRUE(ReadMail("mail.box").empty()) << "round " << round;
    }
    // A recipient whose database another process was just creating must not be taken for one that
    // cannot be reached.
    EXPECT_TRUE(ReadMail("mail/alice.vdx").empty()) << "a failure was reported";
}

TEST_F(BadTargetsTest, RoutersKilledAtAnyMomentAmongGroupsAndBadTargetsDeliverOrReportEachMessageOnce)
{
    SwitchRouter(false);
    constexpr int kWaiting = 60;
    {
        DBHANDLE box = Open("mail.box");
        for (int i = 0; i < kWaiting; ++i) {
            Message m;
            m.subject = "mixed " + std::to_string(i);
            m.sendTo = {"Crew"};  // Carol, and Bob through Team
            // By i % 3: 0 has no bad target, 1 has two, 2 has the pipe. That leaves 20 messages
            // without a report and 40 with one.
            if (i % 3 == 1)
                m.copyTo = {"Folder Person/Example", "Junk Person/Example"};
            if (i % 3 == 2)
                m.copyTo = {"Pipe Person/Example"};
            ASSERT_EQ(NOERROR, Deposit(box, m));
        }
        PcDbClose(box);
    }
    ASSERT_NO_FATAL_FAILURE(KillRoutersAtRandom(7));
    ASSERT_EQ(NOERROR, PcMailRouterRun(nullptr, nullptr));
    EXPECT_TRUE(ReadMail("mail.box").empty());
    ExpectBobAndCarolHoldEachOnce("mixed", kWaiting);
    // A message with two bad targets still gives one report, and being killed and run again must
    // not add another.
    const std::multiset<std::string> reports = SubjectsIn("mail/alice.vdx");
    for (int i = 0; i < kWaiting; ++i)
        EXPECT_EQ(i % 3 ? 1u : 0u, reports.count("DELIVERY FAILURE: mixed " + std::to_string(i))) << i;
}

}  // namespace
