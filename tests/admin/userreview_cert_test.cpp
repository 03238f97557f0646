/*
 * userreview_cert_test.cpp: certifiers, ID files, registration and log entries as an
 * administration program uses them, through their documented behaviour only: a certifier made and
 * opened, users, servers and certifiers registered under it, the new ID files read back and used to
 * start sessions that sign as certified, recertification and cross-certification seen in what the
 * files hold and in what signatures verify as, the refusals with their statuses and texts; and log
 * entries written into "log.vdx" or dropped.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "qdaddin.h"
#include "qdcreopt.h"
#include "qddb.h"
#include "qddoc.h"
#include "qddtime.h"
#include "qditem.h"
#include "qdlogent.h"
#include "qdmqb.h"
#include "qdnote.h"
#include "qdreg.h"
#include "session.h"
#include "thrown.h"

#include "pcaddin.h"
#include "pcident.h"
#include "pcnote.h"
#include "pcreg.h"

namespace {

namespace fs = std::filesystem;
using qdtest::SessionTest;
using qdtest::Thrown;
using qdtest::ThrowAllErrors;

// The status of the lookup itself is ignored: the buffer starts as "", so a lookup that writes
// nothing gives an empty string and the comparison in the caller fails visibly. A text is cut to
// what 256 bytes can hold.
std::string TextOf(QDRESULT status)
{
    char text[256] = "";
    QDGetErrorMessageText(status, text, sizeof text);
    return text;
}

// Reads in binary mode so that sizes and bytes compare exactly. A file that cannot be opened gives
// an empty string, the same result as an empty file, so a caller that needs the file to exist has
// to check that separately.
std::string Bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Replaces the whole content. The stream is closed when the function returns, so the bytes are in
// the file before the next library call opens it.
void Overwrite(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Compares both halves of the stamp exactly, with no tolerance: a date that was rounded or rebuilt
// on its way through the library counts as different.
bool SameInstant(const QDDatetime& a, const QDDatetime& b)
{
    const TIMEDATE &x = a.GetTIMEDATE(), &y = b.GetTIMEDATE();
    return x.time == y.time && x.date == y.date;
}

/* ---- Registration options ---- */

/* Texts from the program's own character set need the library started. */
class ReviewRegistrationOptionsTest : public SessionTest {};

// Client type 1 and flags 0 belong together: type 1 is the one that sets neither of the two client
// flags. The valid text options run from 1 to 14, so 0 and 15 are the nearest numbers outside on
// either side.
TEST_F(ReviewRegistrationOptionsTest, NewOptionsHoldTheDefaults)
{
    QDRegistrationOptions options;
    EXPECT_EQ(options.GetClientType(), 1u);
    EXPECT_EQ(options.GetIDType(), 4u);
    EXPECT_EQ(options.GetMailProgram(), 0u);
    EXPECT_EQ(options.GetMinPasswordLength(), 0u);
    EXPECT_EQ(options.GetRegistrationFlags(), 0u);
    for (int option = 1; option <= 14; ++option)
        EXPECT_TRUE(options.GetText(option).IsNull()) << "text option " << option;
    EXPECT_EQ(options.GetClassID(), 158u);
    EXPECT_STREQ(options.GetClassName(), "QDRegistrationOptions");
    EXPECT_FALSE(options.IsBody());
    EXPECT_EQ(options.Close(), 0u);
    EXPECT_EQ(options.SetText(0, QDString("x")), QDERR_OUT_OF_RANGE);
    EXPECT_EQ(options.SetText(15, QDString("x")), QDERR_OUT_OF_RANGE);
}

TEST_F(ReviewRegistrationOptionsTest, EachSetterTakesItsValueSetAndRefusesTheRest)
{
    // Values travel as unsigned long so that a case can hold numbers wider than the setting. 0x104
    // has the low byte 4, an accepted ID type, and 0x100 has the low byte 0, an accepted client
    // type: a setter that cut the value down before checking it would take both.
    struct Case {
        const char* what;
        std::vector<unsigned long> taken, refused;
        std::function<QDRESULT(QDRegistrationOptions&, unsigned long)> set;
        std::function<unsigned long(const QDRegistrationOptions&)> get;
    } cases[] = {
        {"minimum password length", {0, 1, 30, 31}, {32, 100, 0x10000}, [](auto& o, unsigned long v) {
             return o.SetMinPasswordLength(v);
         }, [](const auto& o) { return (unsigned long)o.GetMinPasswordLength(); }},
        {"mail program", {0, 1, 2, 99}, {3, 98, 100}, [](auto& o, unsigned long v) {
             return o.SetMailProgram((QDMAILPROGRAM)v);
         }, [](const auto& o) { return (unsigned long)o.GetMailProgram(); }},
        {"ID type", {0, 1, 4}, {2, 3, 5, 0x104}, [](auto& o, unsigned long v) {
             return o.SetIDType((QDIDTYPE)v);
         }, [](const auto& o) { return (unsigned long)o.GetIDType(); }},
        {"client type", {0, 1, 2}, {3, 0x100}, [](auto& o, unsigned long v) {
             return o.SetClientType((QDCLIENTTYPE)v);
         }, [](const auto& o) { return (unsigned long)o.GetClientType(); }},
    };
    // Each setting gets its own new options object, so a value accepted in one case cannot
    // influence the next.
    for (auto& c : cases) {
        QDRegistrationOptions options;
        for (unsigned long value : c.taken) {
            EXPECT_EQ(c.set(options, value), 0u) << c.what << " " << value;
            EXPECT_EQ(c.get(options), value) << c.what;
        }
        // This is the last accepted value, for example 31 for the password length and 99 for the
        // mail program. Every refusal below is measured against it.
        unsigned long kept = c.get(options);
        for (unsigned long value : c.refused) {
            EXPECT_EQ(c.set(options, value), 0xC0000019u) << c.what << " " << value;
            EXPECT_EQ(c.get(options), kept) << c.what << ": a refused value changes nothing";
            // The guard lasts until the end of this loop pass. The first call of the next pass
            // therefore reports by return value again, and both ways of reporting are checked for
            // each refused value.
            ThrowAllErrors on;
            EXPECT_EQ(Thrown([&] { c.set(options, value); }), 0xC0000019u) << c.what;
            EXPECT_EQ(c.get(options), kept) << c.what;
        }
    }
    EXPECT_EQ(TextOf(0xC0000019u), "Invalid parameter passed to function");
}

TEST_F(ReviewRegistrationOptionsTest, TheClientTypeMovesOnlyItsTwoFlags)
{
    QDRegistrationOptions options;
    // These two low bits stand for flags the caller owns and have to survive every change of
    // client type. Type 2 adds 0x0080, giving 0x0083; type 0 swaps that for 0x0100, giving 0x0103;
    // type 1 clears both and leaves 0x0003.
    options.SetRegistrationFlags(0x0003);
    ASSERT_EQ(options.SetClientType(2), 0u);
    EXPECT_EQ(options.GetRegistrationFlags(), 0x0083u);
    ASSERT_EQ(options.SetClientType(0), 0u);
    EXPECT_EQ(options.GetRegistrationFlags(), 0x0103u) << "0x0080 cleared, 0x0100 set";
    EXPECT_EQ(options.GetClientType(), 0u);
    // A refused type must fail before the flags are touched. If the two client bits were cleared
    // first, the word would read 0x0003 here instead of 0x0103.
    EXPECT_EQ(options.SetClientType(7), 0xC0000019u);
    EXPECT_EQ(options.GetRegistrationFlags(), 0x0103u) << "the flags stay";
    ASSERT_EQ(options.SetClientType(1), 0u);
    EXPECT_EQ(options.GetRegistrationFlags(), 0x0003u);
    EXPECT_EQ(options.GetClientType(), 1u);
    // Setting the flags replaces the word and does not add to it: 0x0003 becomes 0x0001, so the
    // bit 0x0002 is gone.
    options.SetRegistrationFlags(0x0001);
    EXPECT_EQ(options.GetRegistrationFlags(), 0x0001u);
}

TEST_F(ReviewRegistrationOptionsTest, CopiesCarryEveryMember)
{
    QDRegistrationOptions original;
    // Each option gets a text with its own number, so a copy that skips an option or mixes two up
    // shows at that number.
    for (int option = 1; option <= 14; ++option)
        ASSERT_EQ(original.SetText(option, QDString(("text " + std::to_string(option)).c_str())), 0u);
    // The flags are set first and the client type then adds its bit: 0x0002 with 0x0080 gives the
    // 0x0082 that every copy is compared with.
    original.SetRegistrationFlags(0x0002);
    ASSERT_EQ(original.SetClientType(2), 0u);
    ASSERT_EQ(original.SetIDType(1), 0u);
    ASSERT_EQ(original.SetMailProgram(99), 0u);
    ASSERT_EQ(original.SetMinPasswordLength(9), 0u);

    // Compares a copy with the literal values set above, not with the original, so a copy
    // operation that damaged its source could not hide the damage.
    auto same = [&](const QDRegistrationOptions& copy, const char* how) {
        for (int option = 1; option <= 14; ++option)
            EXPECT_STREQ(copy.GetText(option).GetBuf(), ("text " + std::to_string(option)).c_str())
                << how << ", text option " << option;
        EXPECT_EQ(copy.GetRegistrationFlags(), 0x0082u) << how;
        EXPECT_EQ(copy.GetIDType(), 1u) << how;
        EXPECT_EQ(copy.GetMailProgram(), 99u) << how;
        EXPECT_EQ(copy.GetMinPasswordLength(), 9u) << how;
    };
    QDRegistrationOptions constructed(original);
    same(constructed, "copy constructor");
    QDRegistrationOptions assigned;
    assigned = original;
    same(assigned, "assignment");
    QDRegistrationOptions copied;
    copied.CopyData(original);
    same(copied, "CopyData");
    // Through this reference the same object stands on both sides of the copy. A copy operation
    // that emptied its target before reading the source would lose all fourteen texts here.
    QDRegistrationOptions& self = assigned;
    assigned = self;
    same(assigned, "assignment to itself");
    assigned.CopyData(self);
    same(assigned, "CopyData from itself");

    // A change to the copy must stay in the copy. If the two objects shared their text storage,
    // option 11 of the original would now read "changed".
    ASSERT_EQ(constructed.SetText(11, QDString("changed")), 0u);
    constructed.SetRegistrationFlags(0);
    same(original, "the original after its copy changed");
}

/* ---- Certifiers and ID files ---- */

class ReviewCertTest : public SessionTest {
protected:
    // Gives every certifier test the same start: no password in the environment, a date two years
    // ahead, and "acme.id" made and bound to the fixture's certifier. Tests that count ID files or
    // expect ERR_EXISTS rely on that file being there.
    void SetUp() override
    {
        // The variable belongs to the process, not to the fixture, so a value set before this test
        // would otherwise be offered as the password of its ID files.
        unsetenv(ID_PASSWORD_VARIABLE);
        expiration = In(2);
        ASSERT_EQ(session.CreateCertifier(QDString("acme.id"), Password("acme secret"), QDString("Acme"), expiration,
                                          &acme, QDString("")),
                  0u);
    }
    // StartAs leaves the password in the environment. It is removed here so that it does not reach
    // whatever runs next in the same process.
    void TearDown() override { unsetenv(ID_PASSWORD_VARIABLE); }

    /* Now, moved by whole years (negative: in the past). */
    QDDatetime In(LONG years)
    {
        // The current time comes from the library, so the result is a full date and time that the
        // certifier calls accept. The check is an EXPECT because an ASSERT can only be used in a
        // function that returns void.
        QDDatetime when = session.GetCurrentDatetime();
        EXPECT_EQ(when.AdjustDate(0, 0, years), 0u);
        return when;
    }
    // Everything except the password keeps its default, so the minimum length is 0 and any
    // password length passes that check unless a test raises the minimum.
    static QDRegistrationOptions Password(const char* password)
    {
        QDRegistrationOptions options;
        options.SetPassword(QDString(password));
        return options;
    }
    // The library gets bare names such as "ann.id" and finds them in the data directory. This
    // gives the full path of the same file for checks made directly on the disk.
    fs::path File(const char* name) { return temp.dir().path() / name; }
    // Reads the name through a new ID file object each time, so the answer comes from what the
    // file holds now and not from an object the test already has.
    std::string Owner(const char* file)
    {
        QDIDFile id;
        QDString name;
        EXPECT_EQ(session.GetIDFile(QDString(file), &id), 0u) << file;
        EXPECT_EQ(id.GetUserName(&name), 0u) << file;
        return name.GetBuf();
    }
    // The last name comes before the first, as in the library call, and the middle name is empty:
    // ("Lee", "Ann") gives "CN=Ann Lee/O=Acme". The status is returned unchecked because several
    // tests expect a refusal.
    QDRESULT RegisterUser(QDCertifier& certifier, const char* file, const char* password, const char* last,
                          const char* first)
    {
        return certifier.RegisterUser(QDString(file), Password(password), QDString(last), QDString(first),
                                      QDString(""));
    }

    /* Ends the session and starts it again as the owner of the ID file, with the password given. */
    void StartAs(const char* file, const char* password)
    {
        // The order matters. The key file is named while the session still runs, the session ends,
        // the password enters the environment, and only then does the new session start. Starting
        // succeeds even with a wrong password or a damaged file; Sign is where those are refused.
        // A failed ASSERT leaves only this helper, not the test.
        ASSERT_EQ(session.SetEnvironmentString(QDString("KeyFilename"), QDString(file)), 0u);
        ASSERT_EQ(session.Term(), 0u);
        setenv(ID_PASSWORD_VARIABLE, password, 1);
        ASSERT_EQ(session.Initialize(QDAPI_LIBRARY_VERSION, 0, nullptr, temp.dir().settingsFile().c_str()), 0u);
    }

    /* A new document in "signed.vdx", signed and saved as the session's user: the status of that. */
    QDRESULT Sign(DWORD* id)
    {
        QDDatabase db;
        // The first signature in a test creates the database and later ones add to it. Documents
        // signed by different users thus lie side by side and can still be verified after a change
        // of user.
        if (fs::exists(File("signed.vdx"))) {
            EXPECT_EQ(session.GetDatabase(QDString("signed.vdx"), &db, QDString("")), 0u);
            EXPECT_EQ(db.Open(), 0u);
        } else {
            EXPECT_EQ(session.CreateDatabase(QDString("signed.vdx"), QDString(""), QDCreateDatabaseOptions(), &db), 0u);
        }
        QDDocument doc;
        EXPECT_EQ(db.CreateDocument(&doc), 0u);
        // The length 6 counts "Agenda" without its terminating zero.
        EXPECT_EQ(doc.CreateItem(QDString("Subject"), TYPE_TEXT, "Agenda", 6, ITEM_SUMMARY | ITEM_SIGN,
                                 QDITEMOPTION_REPLACE, nullptr),
                  0u);
        // A document that could not be signed is not saved. The id is written in either case, so
        // callers use it only after a status of 0.
        QDRESULT status = doc.Sign();
        if (status == 0)
            status = doc.Save();
        *id = doc.GetNoteID();
        return status;
    }
    /* Who signed the document and who certified the signer, as this session verifies them:
     * "signer|certifier", or the status the verification threw. */
    std::string Verify(DWORD id)
    {
        // The database and the note are opened anew on each call, so the result reflects the
        // stored document and the session running now, not the objects that signed it.
        QDDatabase db;
        EXPECT_EQ(session.GetDatabase(QDString("signed.vdx"), &db, QDString("")), 0u);
        EXPECT_EQ(db.Open(), 0u);
        QDNote note(db.GetDatabaseBody(), id);
        EXPECT_EQ(note.Open(), 0u);
        // The two getters return texts and have no way to return a status, so a failed
        // verification arrives as an exception. If either throws, the whole result is the status
        // text and no half pair is returned.
        try {
            std::string signer = note.GetSigner().GetBuf();
            return signer + "|" + note.GetVerifier().GetBuf();
        } catch (QDRESULT status) {
            return "status " + std::to_string(status);
        }
    }
    // Builds the same text as the catch branch of Verify, with the status in decimal, so an
    // expected refusal can be compared as a string.
    static std::string Refused(STATUS status) { return "status " + std::to_string(status); }

    // Set in SetUp to two years ahead. Besides dating "acme.id" it serves the tests as a valid
    // date where the date is not what they examine.
    QDDatetime expiration;
    QDCertifier acme;
};

TEST_F(ReviewCertTest, ANewCertifierReportsWhatThePlatformOpened)
{
    EXPECT_STREQ(acme.GetName().GetBuf(), "O=Acme");
    EXPECT_TRUE(acme.IsHierarchical());
    EXPECT_NE(acme.GetVersion(), 0u);
    // The certifier has to give back the date it was opened with to the last unit, not just the
    // same day.
    EXPECT_TRUE(SameInstant(acme.GetExpirationDate(), expiration));
    EXPECT_EQ(acme.GetClassID(), 48u);
    EXPECT_STREQ(acme.GetClassName(), "QDCertifier");
    EXPECT_EQ(acme.GetSession(), &session);
    EXPECT_FALSE(acme.IsBody());
    // Close reports success but does not end the certifier's use: the registration on the next
    // line needs the same open context.
    EXPECT_EQ(acme.Close(), 0u);
    EXPECT_EQ(RegisterUser(acme, "ann.id", "ann's secret", "Lee", "Ann"), 0u) << "Close keeps the context";

    QDIDFile file;
    // Reads the same facts again from the file on disk, through a separate object, so they do not
    // depend on what the certifier remembers.
    ASSERT_EQ(session.GetIDFile(QDString("acme.id"), &file), 0u);
    EXPECT_TRUE(file.IsCertifier());
    EXPECT_TRUE(file.IsHierarchical());
    QDString name;
    ASSERT_EQ(file.GetUserName(&name), 0u);
    EXPECT_STREQ(name.GetBuf(), "O=Acme");
    EXPECT_EQ(file.GetClassID(), 100u);
    EXPECT_STREQ(file.GetClassName(), "QDIDFile");
    EXPECT_EQ(file.GetSession(), &session);
    EXPECT_EQ(file.Close(), 0u);
}

TEST_F(ReviewCertTest, AnEmptyCertifierRefusesEveryOperation)
{
    QDCertifier empty;
    QDRegistrationOptions options;
    // No "ann.id" exists in this test. Since the expected status is about the certifier and not
    // about a missing file, an unbound certifier has to be refused before the file is looked at.
    QDIDFile file(&session, QDString("ann.id"));
    const QDString path("ann.id"), name("Lee"), none("");
    struct Case {
        const char* what;
        // Each call is stored and not run at once, because it is made twice: once to return its
        // status and once to throw it.
        std::function<QDRESULT()> call;
    } cases[] = {
        {"RegisterUser", [&] { return empty.RegisterUser(path, options, name, none, none); }},
        {"RegisterUser (ID file)", [&] { return empty.RegisterUser(file, options, name, none, none); }},
        {"RegisterServer", [&] { return empty.RegisterServer(path, options, name, name); }},
        {"RegisterServer (ID file)", [&] { return empty.RegisterServer(file, options, name, name); }},
        {"RegisterCertifier", [&] { return empty.RegisterCertifier(path, options, name); }},
        {"RegisterCertifier (ID file)", [&] { return empty.RegisterCertifier(file, options, name); }},
        {"Recertify", [&] { return empty.Recertify(path, expiration, none, none); }},
        {"Recertify (ID file)", [&] { return empty.Recertify(file, expiration, none, none); }},
        {"CrossCertify", [&] { return empty.CrossCertify(path, none, none); }},
        {"CrossCertify (ID file)", [&] { return empty.CrossCertify(file, none, none); }},
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.call(), 0xC000001Eu) << c.what;
        // From here to the end of the pass the same refusal must come as an exception. The guard
        // ends with the pass, so the next case begins by returning its status again.
        ThrowAllErrors on;
        EXPECT_EQ(Thrown([&] { c.call(); }), 0xC000001Eu) << c.what << " with throw-all-errors";
    }
    EXPECT_FALSE(fs::exists(File("ann.id"))) << "nothing reached the platform";
    EXPECT_EQ(TextOf(0xC000001Eu), "Object has not been initialized");
    /* The getters cannot return a status: they throw, whatever the setting. */
    EXPECT_EQ(Thrown([&] { empty.IsHierarchical(); }), 0xC000001Eu);
    EXPECT_EQ(Thrown([&] { empty.GetVersion(); }), 0xC000001Eu);
    EXPECT_EQ(Thrown([&] { empty.GetName(); }), 0xC000001Eu);
    EXPECT_EQ(Thrown([&] { empty.GetExpirationDate(); }), 0xC000001Eu);
    // Unlike the other getters, this one has a value for the unbound state: it returns null and
    // does not throw.
    EXPECT_EQ(empty.GetSession(), nullptr);
}

TEST_F(ReviewCertTest, RequiredArgumentsAreCheckedBeforeThePlatformIsAsked)
{
    QDRegistrationOptions options;
    QDDatetime dateless;
    QDDatetime timeOnly;
    // A time without a date counts as no date. Recertify has to refuse it just like the wholly
    // empty object above, so both forms appear in the table.
    ASSERT_EQ(timeOnly.SetTime(10, 0, 0, 0), 0u);
    ASSERT_FALSE(timeOnly.IsDateValid());
    const QDString none(""), path("new.id"), name("Name");
    // An ID file object can exist with a session and an empty path. The overloads that take such
    // an object have to refuse it just as the path overloads refuse an empty string.
    QDIDFile unnamed(&session, none);
    // Each case leaves out one required argument and fills the other required ones, so the refusal
    // can only be about that one. A missing first or middle name is not among them: those may be
    // empty.
    struct Case {
        const char* what;
        std::function<QDRESULT()> call;
    } cases[] = {
        {"a user without a last name", [&] { return acme.RegisterUser(path, options, none, name, name); }},
        {"a server without a name", [&] { return acme.RegisterServer(path, options, none, name); }},
        {"a server without a domain", [&] { return acme.RegisterServer(path, options, name, none); }},
        {"a certifier without a path", [&] { return acme.RegisterCertifier(none, options, name); }},
        {"a certifier without a path (ID file)", [&] { return acme.RegisterCertifier(unnamed, options, name); }},
        {"a certifier without a unit", [&] { return acme.RegisterCertifier(path, options, none); }},
        {"recertify without a path", [&] { return acme.Recertify(none, expiration, none, none); }},
        {"recertify without a date", [&] { return acme.Recertify(QDString("acme.id"), dateless, none, none); }},
        {"recertify with a time only", [&] { return acme.Recertify(QDString("acme.id"), timeOnly, none, none); }},
        {"cross-certify without a path", [&] { return acme.CrossCertify(none, none, none); }},
        {"cross-certify without a path (ID file)", [&] { return acme.CrossCertify(unnamed, none, none); }},
    };
    // Two cases name the existing "acme.id" with an unusable date. Comparing its bytes afterwards
    // shows that the refusal came before anything was written.
    const std::string before = Bytes(File("acme.id"));
    for (auto& c : cases) {
        EXPECT_EQ(c.call(), 0xC0000019u) << c.what;
        ThrowAllErrors on;
        EXPECT_EQ(Thrown([&] { c.call(); }), 0xC0000019u) << c.what << " with throw-all-errors";
    }
    EXPECT_FALSE(fs::exists(File("new.id")));
    EXPECT_EQ(Bytes(File("acme.id")), before);
    // Counts ID files under any name, so a file made at a place of the platform's own choosing
    // would show as well. The one expected file is "acme.id" from SetUp.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(temp.dir().path()))
        files += entry.path().extension() == ".id";
    EXPECT_EQ(files, 1) << "no ID file was made";
}

TEST_F(ReviewCertTest, ACertifierRegistersAUserAServerAndACertifier)
{
    QDRegistrationOptions user = Password("ann's secret");
    // Only this registration sets a client type. The other three keep the default 1, which is the
    // value the table below expects for them.
    ASSERT_EQ(user.SetClientType(0), 0u);
    // The name is put together as first, middle, last: "Lee", "Ann" and "Q" become "CN=Ann Q
    // Lee/O=Acme".
    ASSERT_EQ(acme.RegisterUser(QDString("ann.id"), user, QDString("Lee"), QDString("Ann"), QDString("Q")), 0u);
    ASSERT_EQ(acme.RegisterServer(QDIDFile(&session, QDString("mail1.id")), Password("server secret"),
                                  QDString("Mail1"), QDString("AcmeDomain")),
              0u);
    ASSERT_EQ(acme.RegisterCertifier(QDIDFile(&session, QDString("sales.id")), Password("sales secret"),
                                     QDString("Sales")),
              0u);
    QDRegistrationOptions inUnit = Password("dee's secret");
    // The unit in the options enters the user's name between the common name and the organisation,
    // giving "CN=Dee Fox/OU=Lab/O=Acme". No certifier named Lab is needed: the issuer is still the
    // top-level one.
    inUnit.SetOrgUnit(QDString("Lab"));
    ASSERT_EQ(acme.RegisterUser(QDIDFile(&session, QDString("dee.id")), inUnit, QDString("Fox"), QDString("Dee"),
                                QDString("")),
              0u);

    // What each new file should say about itself. Only "sales.id" is a certifier, although all
    // four are hierarchical and come from the same issuer.
    struct Expected {
        const char* file;
        const char* owner;
        BOOL certifier;
        QDCLIENTTYPE client;
    } expected[] = {
        {"ann.id", "CN=Ann Q Lee/O=Acme", FALSE, 0},
        {"mail1.id", "CN=Mail1/O=Acme", FALSE, 1},
        {"sales.id", "OU=Sales/O=Acme", TRUE, 1},
        {"dee.id", "CN=Dee Fox/OU=Lab/O=Acme", FALSE, 1},
    };
    // Each file is read back through an object that had no part in the registration, and its path
    // stays as it was given, not expanded to a full one.
    for (const auto& e : expected) {
        QDIDFile file;
        ASSERT_EQ(session.GetIDFile(QDString(e.file), &file), 0u) << e.file;
        EXPECT_STREQ(file.GetPath().GetBuf(), e.file);
        QDString owner;
        ASSERT_EQ(file.GetUserName(&owner), 0u) << e.file;
        EXPECT_STREQ(owner.GetBuf(), e.owner);
        EXPECT_EQ(file.IsCertifier(), e.certifier) << e.file;
        EXPECT_TRUE(file.IsHierarchical()) << e.file;
        EXPECT_FALSE(file.IsSafe()) << e.file;
        EXPECT_EQ(file.IsNorthAmerican(), TRUE) << e.file << ": the certifier's kind of keys";
        EXPECT_EQ(file.GetClientType(), e.client) << e.file;
    }

    /* The new certifier opens with its password and registers under its own name. */
    QDCertifier sales;
    // Registration only makes the file. To issue anything under the new name it first has to be
    // opened as a certifier with its own password, not with that of its parent.
    ASSERT_EQ(session.GetCertifier(QDIDFile(&session, QDString("sales.id")), expiration, &sales,
                                   QDString("sales secret"), QDString("")),
              0u);
    EXPECT_STREQ(sales.GetName().GetBuf(), "OU=Sales/O=Acme");
    // A user registered here carries the whole chain: "OU=Sales" from this certifier, followed by
    // "O=Acme" from the one above it.
    ASSERT_EQ(RegisterUser(sales, "cy.id", "cy's secret", "Orr", "Cy"), 0u);
    EXPECT_EQ(Owner("cy.id"), "CN=Cy Orr/OU=Sales/O=Acme");
}

TEST_F(ReviewCertTest, EmptyOptionalTextsAreLeftToThePlatform)
{
    /* No path: the platform's own place and name; no first name: the last name alone. */
    ASSERT_EQ(acme.RegisterUser(QDString(""), Password("a secret"), QDString("Lee"), QDString("Ann"), QDString("")),
              0u);
    // With no path given, the file is named after the person: first and last name joined in lower
    // case, so "Ann" and "Lee" give "annlee.id". The server "Hub2" below gives "hub2.id" in the
    // same way.
    EXPECT_EQ(Owner("annlee.id"), "CN=Ann Lee/O=Acme");
    // The options here hold no password. That passes because the default minimum length is 0.
    ASSERT_EQ(acme.RegisterServer(QDIDFile(&session, QDString("")), QDRegistrationOptions(), QDString("Hub2"),
                                  QDString("AcmeDomain")),
              0u);
    EXPECT_EQ(Owner("hub2.id"), "CN=Hub2/O=Acme");
    ASSERT_EQ(acme.RegisterUser(QDString("lee.id"), Password("a secret"), QDString("Lee"), QDString(""), QDString("")),
              0u);
    EXPECT_EQ(Owner("lee.id"), "CN=Lee/O=Acme");

    /* The registration server (text option 13) left empty: the local address book. */
    QDRegistrationOptions listed = Password("bo's secret");
    // This flag is what makes a registration write a person document. The three registrations
    // before it did not set it.
    listed.SetRegistrationFlags(QDREGFLAG_ADD_TO_ADDRESS_BOOK);
    ASSERT_EQ(acme.RegisterUser(QDString("bo.id"), listed, QDString("Ek"), QDString("Bo"), QDString("")), 0u);
    QDDatabase names;
    ASSERT_EQ(session.GetDatabase(QDString("names.vdx"), &names, QDString("")), 0u);
    ASSERT_EQ(names.Open(), 0u);
    QDDocumentArray people;
    ASSERT_EQ(names.GetDocuments(&people), 0u);
    // Exactly one document, although three others were registered earlier in this test: those
    // without the flag left no trace in the address book.
    ASSERT_EQ(people.GetCount(), 1u);
    QDDocument person = people[0];
    ASSERT_EQ(person.Open(0), 0u);
    char text[MAXUSERNAME + 1] = "";
    // Reads the item through the platform's own call, so the stored text is checked without
    // passing through the library's text classes. The buffer has one byte more than the longest
    // name, for the terminating zero.
    PcItemGetText(person.GetNoteHandle(TRUE), "FullName", text, sizeof text);
    EXPECT_STREQ(text, "CN=Bo Ek/O=Acme");
}

TEST_F(ReviewCertTest, TheKindOfKeysAndTheClientTypeReachTheFile)
{
    // Types 0 and 1 ask for one kind of keys each, while 4 takes over the certifier's kind, which
    // is the North American one for the fixture's certifier. The client types differ from row to
    // row as well, so neither setting can pass for the other.
    struct Case {
        const char* file;
        QDIDTYPE idtype;
        QDCLIENTTYPE client;
        BOOL northAmerican;
    } cases[] = {
        {"a.id", 0, 0, TRUE},
        {"b.id", 1, 2, FALSE},
        {"c.id", 4, 1, TRUE},
    };
    for (const auto& c : cases) {
        QDRegistrationOptions options = Password("a secret");
        ASSERT_EQ(options.SetIDType(c.idtype), 0u);
        ASSERT_EQ(options.SetClientType(c.client), 0u);
        // The file name serves as the last name too, which keeps the three owners distinct. The
        // first name is empty, so for the first row the person is simply "a.id".
        ASSERT_EQ(acme.RegisterUser(QDString(c.file), options, QDString(c.file), QDString(""), QDString("")), 0u);
        QDIDFile file;
        ASSERT_EQ(session.GetIDFile(QDString(c.file), &file), 0u);
        EXPECT_EQ(file.IsNorthAmerican(), c.northAmerican) << c.file;
        EXPECT_EQ(file.GetClientType(), c.client) << c.file;
    }
}

TEST_F(ReviewCertTest, APasswordShorterThanTheMinimumIsRefused)
{
    QDRegistrationOptions options = Password("short");
    // "short" has 5 characters, below the minimum of 12. The same options object then goes through
    // all three kinds of registration, and each has to refuse it.
    ASSERT_EQ(options.SetMinPasswordLength(12), 0u);
    EXPECT_EQ(acme.RegisterUser(QDString("ann.id"), options, QDString("Lee"), QDString("Ann"), QDString("")),
              QDPlatformStatus(ERR_REG_PASSWORD_SHORT));
    EXPECT_FALSE(fs::exists(File("ann.id")));
    options.SetPassword(QDString(""));
    EXPECT_EQ(acme.RegisterServer(QDString("hub.id"), options, QDString("Hub"), QDString("Domain")),
              QDPlatformStatus(ERR_REG_PASSWORD_SHORT))
        << "no password at all is shorter still";
    EXPECT_EQ(acme.RegisterCertifier(QDString("unit.id"), options, QDString("Unit")),
              QDPlatformStatus(ERR_REG_PASSWORD_SHORT));
    // These are exactly 12 characters, counting the space: a password as long as the minimum is
    // accepted. That this call succeeds also shows the refusal above left no "ann.id" behind.
    options.SetPassword(QDString("twelve chars"));
    EXPECT_EQ(acme.RegisterUser(QDString("ann.id"), options, QDString("Lee"), QDString("Ann"), QDString("")), 0u);
    // The helper uses new options with a minimum of 0, so the only thing in the way is the file
    // that exists already.
    EXPECT_EQ(RegisterUser(acme, "ann.id", "another secret", "Lee", "Ann"), QDPlatformStatus(ERR_EXISTS))
        << "an ID file is never overwritten";
    // The slash separates the parts of a hierarchical name and the equals sign, tried below,
    // separates a part's label from its value. Neither may appear within a last name.
    EXPECT_EQ(RegisterUser(acme, "x.id", "a secret", "Le/e", "Ann"), QDPlatformStatus(ERR_REG_BAD_NAME));
    ThrowAllErrors on;
    EXPECT_EQ(Thrown([&] { RegisterUser(acme, "x.id", "a secret", "Le=e", "Ann"); }),
              QDPlatformStatus(ERR_REG_BAD_NAME));
}

TEST_F(ReviewCertTest, TheNewUserStartsASessionAndSignsAsCertified)
{
    ASSERT_EQ(RegisterUser(acme, "ann.id", "ann's secret", "Lee", "Ann"), 0u);
    ASSERT_EQ(acme.RegisterCertifier(QDString("sales.id"), Password("sales secret"), QDString("Sales")), 0u);
    QDCertifier sales;
    // The unit's certifier is opened while the first session runs, and the user it registers
    // becomes the second signer. This gives the test a chain one level longer than Ann's.
    ASSERT_EQ(session.GetCertifier(QDString("sales.id"), expiration, &sales, QDString("sales secret"), QDString("")),
              0u);
    ASSERT_EQ(RegisterUser(sales, "cy.id", "cy's secret", "Orr", "Cy"), 0u);

    StartAs("ann.id", "ann's secret");
    EXPECT_STREQ(session.GetUserNameText().GetBuf(), "CN=Ann Lee/O=Acme");
    DWORD annNote = 0;
    ASSERT_EQ(Sign(&annNote), 0u);
    // The pair reads signer, then issuer. If the new file held only a self-issued certificate, the
    // second half would repeat her own name.
    EXPECT_EQ(Verify(annNote), "CN=Ann Lee/O=Acme|O=Acme") << "certified by the certifier, not by herself";

    StartAs("cy.id", "cy's secret");
    DWORD cyNote = 0;
    ASSERT_EQ(Sign(&cyNote), 0u);
    // The issuer is the unit's certifier and not the organisation at the top, so Verify names the
    // direct parent in the chain.
    EXPECT_EQ(Verify(cyNote), "CN=Cy Orr/OU=Sales/O=Acme|OU=Sales/O=Acme");
    // This session belongs to Cy, whose certificate comes from another certifier than Ann's. The
    // two share the organisation at the top, and that is enough to verify her signature.
    EXPECT_EQ(Verify(annNote), "CN=Ann Lee/O=Acme|O=Acme") << "and the other user's signature verifies too";
}

TEST_F(ReviewCertTest, AWrongOrMissingPasswordIsRefusedClearly)
{
    ASSERT_EQ(RegisterUser(acme, "ann.id", "ann's secret", "Lee", "Ann"), 0u);

    // Stays unbound through all the refusals that follow. Its getter is asked at the end to
    // confirm that no failed opening left a half-filled object.
    QDCertifier other;
    EXPECT_EQ(session.GetCertifier(QDString("acme.id"), expiration, &other, QDString("a guess"), QDString("")),
              QDPlatformStatus(ERR_ID_BAD_PASSWORD));
    EXPECT_EQ(TextOf(QDPlatformStatus(ERR_ID_BAD_PASSWORD)), "Wrong password for the ID file");
    // An empty password has a status of its own, so a caller can tell "none given" from "wrong one
    // given".
    EXPECT_EQ(session.GetCertifier(QDString("acme.id"), expiration, &other, QDString(""), QDString("")),
              QDPlatformStatus(ERR_ID_NO_PASSWORD));
    // The password is right here. The refusal therefore concerns the kind of file and not access
    // to it.
    EXPECT_EQ(session.GetCertifier(QDString("ann.id"), expiration, &other, QDString("ann's secret"), QDString("")),
              QDPlatformStatus(ERR_CERT_NOT_CERTIFIER))
        << "a user's ID certifies nobody";
    EXPECT_EQ(session.GetCertifier(QDString("gone.id"), expiration, &other, QDString("x"), QDString("")),
              QDPlatformStatus(ERR_ID_NOT_FOUND));
    // At 300 bytes the text is too long to be passed on as a password at all, so the status speaks
    // of a bad argument and not of a wrong password.
    EXPECT_EQ(session.GetCertifier(QDString("acme.id"), expiration, &other, QDString(std::string(300, 'p').c_str()),
                                   QDString("")),
              QDPlatformStatus(ERR_REG_BAD_ARGUMENT))
        << "a password the platform cannot take";
    EXPECT_EQ(Thrown([&] { other.GetName(); }), 0xC000001Eu) << "nothing was bound";
    {
        // The block limits the throwing mode to this one check. The session restarts below have to
        // report by return value again.
        ThrowAllErrors on;
        EXPECT_EQ(Thrown([&] {
                      return session.GetCertifier(QDString("acme.id"), expiration, &other, QDString("a guess"),
                                                  QDString(""));
                  }),
                  QDPlatformStatus(ERR_ID_BAD_PASSWORD));
    }

    StartAs("ann.id", "not her secret");
    DWORD id = 0;
    // The session itself started without complaint. The password is only found to be wrong when
    // the private part of the file is needed for signing.
    EXPECT_EQ(Sign(&id), QDPlatformStatus(ERR_ID_BAD_PASSWORD));
    StartAs("ann.id", "ann's secret");
    EXPECT_EQ(Sign(&id), 0u) << "the right password opens it still";
}

TEST_F(ReviewCertTest, ADamagedIDFileIsRefusedByEveryReader)
{
    ASSERT_EQ(RegisterUser(acme, "ann.id", "ann's secret", "Lee", "Ann"), 0u);
    // Kept as the base of the altered versions, so each of them starts from a file known to be
    // whole.
    const std::string sound = Bytes(File("ann.id"));
    const std::string acmeSound = Bytes(File("acme.id"));
    const STATUS damaged = ERR_ID_DAMAGED;
    EXPECT_EQ(TextOf(QDPlatformStatus(damaged)), "The file is not an ID file or is damaged");

    /* A byte of the certificate the file holds, a cut-off file and a file that never was one. */
    std::string certificate = sound;
    // Flips one bit and keeps the length, so checking the size alone would not notice it.
    certificate[certificate.size() - 40] ^= 0x10;
    // Three different ways to be unreadable: right length with wrong content, right content one
    // byte short, and no ID structure at all. All three must end in the same status.
    const std::string versions[] = {certificate, sound.substr(0, sound.size() - 1), "not an ID file at all"};
    for (const std::string& bytes : versions) {
        Overwrite(File("ann.id"), bytes);
        QDIDFile file;
        EXPECT_EQ(session.GetIDFile(QDString("ann.id"), &file), QDPlatformStatus(damaged));
        EXPECT_TRUE(file.GetPath().IsNull()) << "the caller's object is left as it was";
        // Naming a file in the constructor does not read it, so this object can be made for a
        // damaged file. The damage shows at the first query.
        QDIDFile named(&session, QDString("ann.id"));
        QDString owner;
        EXPECT_EQ(named.GetUserName(&owner), QDPlatformStatus(damaged));
        EXPECT_TRUE(owner.IsNull());
        EXPECT_EQ(Thrown([&] { named.IsCertifier(); }), QDPlatformStatus(damaged)) << "thrown, whatever the setting";
        EXPECT_EQ(Thrown([&] { named.IsSafe(); }), QDPlatformStatus(damaged));
        EXPECT_EQ(Thrown([&] { named.IsNorthAmerican(); }), QDPlatformStatus(damaged));
        EXPECT_EQ(Thrown([&] { named.IsHierarchical(); }), QDPlatformStatus(damaged));
        EXPECT_EQ(Thrown([&] { named.GetClientType(); }), QDPlatformStatus(damaged));
        // Both calls would rewrite the file if they went ahead, so they have to refuse it before
        // writing. The byte comparison below confirms that they did.
        EXPECT_EQ(acme.Recertify(named, expiration, QDString(""), QDString("")), QDPlatformStatus(damaged));
        EXPECT_EQ(acme.CrossCertify(named, QDString(""), QDString("")), QDPlatformStatus(damaged));
        EXPECT_EQ(Bytes(File("ann.id")), bytes) << "and nothing rewrote it";
    }

    std::string broken = acmeSound;
    // The same check for a certifier's own file, with one bit changed in the middle. The right
    // password does not help: the damage is reported, not a password error.
    broken[broken.size() / 2] ^= 0x01;
    Overwrite(File("acme.id"), broken);
    QDCertifier again;
    EXPECT_EQ(session.GetCertifier(QDString("acme.id"), expiration, &again, QDString("acme secret"), QDString("")),
              QDPlatformStatus(damaged));

    // The loop ended with a plain text in "ann.id". Now the version with one changed bit goes
    // back, which still looks most like a real ID file.
    Overwrite(File("ann.id"), certificate);
    StartAs("ann.id", "ann's secret");
    DWORD id = 0;
    EXPECT_EQ(Sign(&id), QDPlatformStatus(damaged)) << "a damaged ID signs nothing";
}

TEST_F(ReviewCertTest, RecertifyingRenewsTheCertificateTheFileHolds)
{
    ASSERT_EQ(RegisterUser(acme, "ann.id", "ann's secret", "Lee", "Ann"), 0u);
    // Made before the session is restarted and used after it. It holds the path and the address of
    // the session object, and both stay the same across the restart.
    QDIDFile ann(&session, QDString("ann.id"));
    StartAs("ann.id", "ann's secret");
    DWORD id = 0;
    ASSERT_EQ(Sign(&id), 0u);

    const std::string registered = Bytes(File("ann.id"));
    // A date in the past is accepted: only a missing one is refused. The certifier was bound in
    // SetUp, before the restart, and still works in the new session.
    ASSERT_EQ(acme.Recertify(ann, In(-1), QDString(""), QDString("")), 0u);
    const std::string lapsed = Bytes(File("ann.id"));
    EXPECT_NE(lapsed, registered);
    // There was no restart between the recertification and this call. Signing therefore takes
    // account of what the file holds now and not only of what it held when the session began.
    EXPECT_EQ(Sign(&id), QDPlatformStatus(ERR_CERT_EXPIRED)) << "her certificate has lapsed";
    EXPECT_EQ(Owner("ann.id"), "CN=Ann Lee/O=Acme");

    // Renewal needs neither the user's password nor her session. The lapsed certificate is no
    // obstacle either, as the issuer is the same.
    ASSERT_EQ(acme.Recertify(QDString("ann.id"), In(1), QDString("a comment"), QDString("")), 0u);
    StartAs("ann.id", "ann's secret");
    ASSERT_EQ(Sign(&id), 0u) << "renewed, and her password opens the file as before";
    EXPECT_EQ(Verify(id), "CN=Ann Lee/O=Acme|O=Acme");

    /* Only the certifier that issued the certificate renews it. */
    fs::create_directory(File("elsewhere"));
    QDCertifier other;
    // The second certifier lies in a subfolder and stands for an unrelated organisation. Its date
    // and password are valid, so the refusals below can only be about who issued what.
    ASSERT_EQ(session.CreateCertifier(QDString("elsewhere/other.id"), Password("other secret"), QDString("Other"),
                                      expiration, &other, QDString("")),
              0u);
    const std::string renewed = Bytes(File("ann.id"));
    // Being a working certifier is not enough: it has to be the one whose certificate the file
    // holds. The comparison of the bytes below shows that neither refusal wrote to Ann's file.
    EXPECT_EQ(other.Recertify(ann, In(5), QDString(""), QDString("")), QDPlatformStatus(ERR_CERT_FOREIGN));
    EXPECT_EQ(acme.Recertify(QDString("elsewhere/other.id"), In(5), QDString(""), QDString("")),
              QDPlatformStatus(ERR_CERT_FOREIGN))
        << "a top-level certifier holds no certificate of anyone's";
    EXPECT_EQ(Bytes(File("ann.id")), renewed);
    EXPECT_EQ(acme.Recertify(QDString("gone.id"), In(5), QDString(""), QDString("")),
              QDPlatformStatus(ERR_ID_NOT_FOUND));
}

TEST_F(ReviewCertTest, CrossCertifyingMakesAnotherOrganisationsUsersTrusted)
{
    /* Another organisation's certifier, outside the data directory's certifiers this machine
     * trusts. */
    fs::create_directory(File("elsewhere"));
    QDCertifier other;
    ASSERT_EQ(session.CreateCertifier(QDString("elsewhere/other.id"), Password("other secret"), QDString("Other"),
                                      expiration, &other, QDString("")),
              0u);
    ASSERT_EQ(RegisterUser(other, "bob.id", "bob's secret", "Ray", "Bob"), 0u);
    ASSERT_EQ(RegisterUser(acme, "ann.id", "ann's secret", "Lee", "Ann"), 0u);

    StartAs("bob.id", "bob's secret");
    // Bob signs once before his file is cross-certified and once after, and both documents are
    // kept. The comparison between them is the point of the test.
    DWORD before = 0;
    ASSERT_EQ(Sign(&before), 0u);
    StartAs("ann.id", "ann's secret");
    // The signature itself is intact and Bob's certificate is valid. What is missing is a link
    // from "O=Other" to anything Ann's organisation has issued.
    EXPECT_EQ(Verify(before), Refused(ERR_CERT_UNTRUSTED)) << "nobody Ann trusts certified Bob's certifier";

    const std::string plain = Bytes(File("bob.id"));
    ASSERT_EQ(acme.CrossCertify(QDIDFile(&session, QDString("bob.id")), QDString(""), QDString("")), 0u);
    const std::string crossed = Bytes(File("bob.id"));
    // The growth shows that the cross-certificate is added beside the one Bob was registered with.
    // Overwriting that one would have cut his tie to his own organisation.
    EXPECT_GT(crossed.size(), plain.size()) << "a certificate more";
    ASSERT_EQ(acme.CrossCertify(QDString("bob.id"), QDString(""), QDString("a comment")), 0u);
    EXPECT_EQ(Bytes(File("bob.id")).size(), crossed.size()) << "a second cross-certificate replaces the first";
    // Cross-certifying does not move Bob to another organisation: his name still ends in
    // "O=Other".
    EXPECT_EQ(Owner("bob.id"), "CN=Bob Ray/O=Other");

    StartAs("bob.id", "bob's secret");
    DWORD after = 0;
    ASSERT_EQ(Sign(&after), 0u) << "his password still opens his file";
    StartAs("ann.id", "ann's secret");
    // The named certifier is still Bob's own. The cross-certificate makes the chain acceptable but
    // does not take the place of its issuer in the result.
    EXPECT_EQ(Verify(after), "CN=Bob Ray/O=Other|O=Other");
    // Trust is not gained after the fact. Documents signed before the cross-certification have to
    // be signed again to become verifiable for Ann.
    EXPECT_EQ(Verify(before), Refused(ERR_CERT_UNTRUSTED)) << "an old signature carries the old certificates";
}

TEST_F(ReviewCertTest, ACrossCertifiedTopLevelCertifierStaysUsable)
{
    fs::create_directory(File("elsewhere"));
    QDCertifier other;
    ASSERT_EQ(session.CreateCertifier(QDString("elsewhere/other.id"), Password("other secret"), QDString("Other"),
                                      expiration, &other, QDString("")),
              0u);
    QDIDFile file(&session, QDString("elsewhere/other.id"));
    // Sizes are compared in three steps: the first cross-certificate makes the file longer, while
    // a second one from the same certifier leaves the length unchanged.
    const std::string plain = Bytes(File("elsewhere/other.id"));
    ASSERT_EQ(acme.CrossCertify(file, QDString(""), QDString("")), 0u);
    const std::string crossed = Bytes(File("elsewhere/other.id"));
    EXPECT_GT(crossed.size(), plain.size()) << "the certificate is stored";
    ASSERT_EQ(acme.CrossCertify(file, QDString(""), QDString("")), 0u);
    EXPECT_EQ(Bytes(File("elsewhere/other.id")).size(), crossed.size()) << "and replaced, not added again";

    /* The file reads as before and its certifier opens with its password and registers. */
    QDIDFile read;
    ASSERT_EQ(session.GetIDFile(QDString("elsewhere/other.id"), &read), 0u);
    EXPECT_TRUE(read.IsCertifier());
    EXPECT_EQ(Owner("elsewhere/other.id"), "O=Other");
    QDCertifier reopened;
    // Opening the certifier again reads the extended file from the start, so an added certificate
    // that upset its layout or the protected part would show here.
    ASSERT_EQ(session.GetCertifier(file, expiration, &reopened, QDString("other secret"), QDString("")), 0u);
    EXPECT_STREQ(reopened.GetName().GetBuf(), "O=Other");
    // A certifier that opens must also still be able to issue. The name of the new user shows that
    // it does so as "O=Other" and not on behalf of the one that cross-certified it.
    ASSERT_EQ(RegisterUser(reopened, "bob.id", "bob's secret", "Ray", "Bob"), 0u);
    EXPECT_EQ(Owner("bob.id"), "CN=Bob Ray/O=Other");
    const std::string kept = Bytes(File("elsewhere/other.id"));
    // The certifier asking here did issue a certificate in this file, but as a cross-certificate.
    // Recertify looks only for one the file holds as its own, and a top-level certifier has none
    // from anyone else.
    EXPECT_EQ(acme.Recertify(file, In(1), QDString(""), QDString("")), QDPlatformStatus(ERR_CERT_FOREIGN))
        << "a cross-certificate is not the file's own";
    EXPECT_EQ(Bytes(File("elsewhere/other.id")), kept);

    // A certifier's ID can also be the key file of a session. Its certificate is self-issued, so
    // signer and issuer are the same name in the result.
    StartAs("elsewhere/other.id", "other secret");
    DWORD id = 0;
    ASSERT_EQ(Sign(&id), 0u) << "its owner signs as before";
    EXPECT_EQ(Verify(id), "O=Other|O=Other");
}

TEST_F(ReviewCertTest, ACertifierIsMadeOnlyWithAPasswordItCanBeOpenedWith)
{
    /* The longest password a certifier opens with, and one byte more. */
    const std::string longest(CERT_ARG_SIZE - 1, 'p'), tooLong(CERT_ARG_SIZE, 'p');
    QDCertifier big;
    EXPECT_EQ(session.CreateCertifier(QDString("big.id"), Password(tooLong.c_str()), QDString("Big"), expiration,
                                      &big, QDString("")),
              QDPlatformStatus(ERR_REG_BAD_ARGUMENT));
    EXPECT_FALSE(fs::exists(File("big.id"))) << "no certifier that nobody could open";
    EXPECT_EQ(acme.RegisterCertifier(QDString("unit.id"), Password(tooLong.c_str()), QDString("Unit")),
              QDPlatformStatus(ERR_REG_BAD_ARGUMENT));
    EXPECT_FALSE(fs::exists(File("unit.id")));

    // Uses the same path as the refused attempt. Had that left a file behind, this call would end
    // in ERR_EXISTS.
    ASSERT_EQ(session.CreateCertifier(QDString("big.id"), Password(longest.c_str()), QDString("Big"), expiration,
                                      &big, QDString("")),
              0u);
    EXPECT_STREQ(big.GetName().GetBuf(), "O=Big");
    ASSERT_EQ(acme.RegisterCertifier(QDString("unit.id"), Password(longest.c_str()), QDString("Unit")), 0u);
    QDCertifier unit;
    // Making a file with this password would prove little by itself. The limit is only right if
    // the same text is accepted when the file is opened again.
    ASSERT_EQ(session.GetCertifier(QDString("unit.id"), expiration, &unit, QDString(longest.c_str()), QDString("")),
              0u);
    EXPECT_STREQ(unit.GetName().GetBuf(), "OU=Unit/O=Acme");
    /* A user's password is not limited so: it opens through the session's environment. */
    ASSERT_EQ(RegisterUser(acme, "ann.id", tooLong.c_str(), "Lee", "Ann"), 0u);
    StartAs("ann.id", tooLong.c_str());
    DWORD id = 0;
    EXPECT_EQ(Sign(&id), 0u);
}

TEST_F(ReviewCertTest, ACertifierBoundAgainServesTheNewFile)
{
    ASSERT_EQ(acme.RegisterCertifier(QDString("sales.id"), Password("sales secret"), QDString("Sales")), 0u);
    // A different date from the fixture's, so the check after binding can tell the new date from
    // the old one.
    QDDatetime sooner = In(1);
    // The object passed in is already bound to "acme.id". Binding replaces its name, date and
    // context together: a leftover context would show as a user registered under "O=Acme".
    ASSERT_EQ(session.GetCertifier(QDString("sales.id"), sooner, &acme, QDString("sales secret"), QDString("")), 0u);
    EXPECT_STREQ(acme.GetName().GetBuf(), "OU=Sales/O=Acme");
    EXPECT_TRUE(SameInstant(acme.GetExpirationDate(), sooner));
    ASSERT_EQ(RegisterUser(acme, "cy.id", "cy's secret", "Orr", "Cy"), 0u);
    EXPECT_EQ(Owner("cy.id"), "CN=Cy Orr/OU=Sales/O=Acme");
    /* Bound a third time, to the first file, through its ID-file object. */
    QDIDFile top;
    ASSERT_EQ(session.GetIDFile(QDString("acme.id"), &top), 0u);
    // Binding back also has to restore the fixture's date and the top-level context. The
    // registration that follows puts Ann directly under "O=Acme", with no trace of the unit.
    ASSERT_EQ(session.GetCertifier(top, expiration, &acme, QDString("acme secret"), QDString("")), 0u);
    EXPECT_STREQ(acme.GetName().GetBuf(), "O=Acme");
    ASSERT_EQ(RegisterUser(acme, "ann.id", "ann's secret", "Lee", "Ann"), 0u);
    EXPECT_EQ(Owner("ann.id"), "CN=Ann Lee/O=Acme");
}

TEST_F(ReviewCertTest, CreateCertifierRefusalsAndWhatItPasses)
{
    /* The country (text option 3) reaches the platform, which refuses one that cannot be part of a
     * name. */
    QDCertifier beta;
    QDRegistrationOptions country;
    // The option itself takes any text. The slash is only refused when the platform builds the
    // name, and because it is refused there, this shows that the country is passed on.
    ASSERT_EQ(country.SetText(QDREGTEXT_COUNTRY, QDString("U/S")), 0u);
    EXPECT_EQ(session.CreateCertifier(QDString("beta.id"), country, QDString("Beta"), expiration, &beta, QDString("")),
              QDPlatformStatus(ERR_REG_BAD_NAME));
    EXPECT_FALSE(fs::exists(File("beta.id")));
    // The refused attempt used the same path, so success here also means that it left nothing
    // behind.
    ASSERT_EQ(session.CreateCertifier(QDIDFile(&session, QDString("beta.id")), QDRegistrationOptions(),
                                      QDString("Beta"), expiration, &beta, QDString("")),
              0u)
        << "without a password";
    EXPECT_STREQ(beta.GetName().GetBuf(), "O=Beta");
    QDCertifier reopened;
    // A file made without a password opens with an empty one. For "acme.id", which has a password,
    // an empty one is refused with ERR_ID_NO_PASSWORD.
    ASSERT_EQ(session.GetCertifier(QDString("beta.id"), expiration, &reopened, QDString(""), QDString("")), 0u);

    QDRegistrationOptions strict = Password("short");
    ASSERT_EQ(strict.SetMinPasswordLength(10), 0u);
    QDCertifier gamma;
    EXPECT_EQ(session.CreateCertifier(QDString("gamma.id"), strict, QDString("Gamma"), expiration, &gamma,
                                      QDString("")),
              QDPlatformStatus(ERR_REG_PASSWORD_SHORT));
    EXPECT_FALSE(fs::exists(File("gamma.id")));
    // Two different outcomes of a failed creation are checked: there is no file, and the object
    // passed in is still unbound.
    EXPECT_EQ(Thrown([&] { gamma.GetName(); }), 0xC000001Eu);
    EXPECT_EQ(session.CreateCertifier(QDString("acme.id"), Password("new secret"), QDString("Acme"), expiration,
                                      &gamma, QDString("")),
              QDPlatformStatus(ERR_EXISTS))
        << "an existing certifier is never overwritten";
    // The refused creation offered "new secret". That the old password still works shows that the
    // existing file was not touched. From here on this object is bound, and the calls below are
    // refused all the same.
    EXPECT_EQ(session.GetCertifier(QDString("acme.id"), expiration, &gamma, QDString("acme secret"), QDString("")), 0u)
        << "and opens with its own password still";

    QDDatetime timeOnly;
    ASSERT_EQ(timeOnly.SetTime(9, 0, 0, 0), 0u);
    const QDRegistrationOptions options;
    // Each case lacks one thing that is needed. The opening cases give "x", which is not the
    // password of "acme.id", yet expect the invalid parameter status: the arguments are checked
    // before the file is opened.
    struct Case {
        const char* what;
        std::function<QDRESULT()> call;
    } cases[] = {
        {"create: no path", [&] {
             return session.CreateCertifier(QDString(""), options, QDString("D"), expiration, &gamma, QDString(""));
         }},
        {"create: no organisation", [&] {
             return session.CreateCertifier(QDString("d.id"), options, QDString(""), expiration, &gamma, QDString(""));
         }},
        {"create: no date", [&] {
             return session.CreateCertifier(QDString("d.id"), options, QDString("D"), QDDatetime(), &gamma, QDString(""));
         }},
        {"create: a time only", [&] {
             return session.CreateCertifier(QDString("d.id"), options, QDString("D"), timeOnly, &gamma, QDString(""));
         }},
        {"create: no certifier", [&] {
             return session.CreateCertifier(QDString("d.id"), options, QDString("D"), expiration, nullptr, QDString(""));
         }},
        {"open: no path", [&] {
             return session.GetCertifier(QDString(""), expiration, &gamma, QDString("x"), QDString(""));
         }},
        {"open: no path (ID file)", [&] {
             return session.GetCertifier(QDIDFile(), expiration, &gamma, QDString("x"), QDString(""));
         }},
        {"open: no date", [&] {
             return session.GetCertifier(QDString("acme.id"), QDDatetime(), &gamma, QDString("x"), QDString(""));
         }},
        {"open: no certifier", [&] {
             return session.GetCertifier(QDString("acme.id"), expiration, nullptr, QDString("x"), QDString(""));
         }},
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.call(), 0xC0000019u) << c.what;
        ThrowAllErrors on;
        EXPECT_EQ(Thrown([&] { c.call(); }), 0xC0000019u) << c.what << " with throw-all-errors";
    }
    EXPECT_FALSE(fs::exists(File("d.id")));
}

TEST_F(ReviewCertTest, IDFileObjectsAndTheirRefusals)
{
    ASSERT_EQ(RegisterUser(acme, "ann.id", "ann's secret", "Lee", "Ann"), 0u);
    QDIDFile file;
    // An empty path and a null result pointer have statuses of their own here, unlike the
    // certifier calls, which answer both with 0xC0000019.
    EXPECT_EQ(session.GetIDFile(QDString(""), &file), 0xC0000025u);
    EXPECT_EQ(TextOf(0xC0000025u), "Null string passed to function");
    EXPECT_EQ(session.GetIDFile(QDString("ann.id"), nullptr), 0xC0000017u);
    EXPECT_EQ(TextOf(0xC0000017u), "Null pointer or invalid object passed to function");
    // The session checks that the file is there before it fills the object, so a failure leaves
    // the object without a path.
    EXPECT_EQ(session.GetIDFile(QDString("gone.id"), &file), QDPlatformStatus(ERR_ID_NOT_FOUND));
    EXPECT_TRUE(file.GetPath().IsNull());
    {
        ThrowAllErrors on;
        EXPECT_EQ(Thrown([&] { return session.GetIDFile(QDString(""), &file); }), 0xC0000025u);
        EXPECT_EQ(Thrown([&] { return session.GetIDFile(QDString("gone.id"), &file); }),
                  QDPlatformStatus(ERR_ID_NOT_FOUND));
    }

    /* An object without a path: the queries throw, the name is refused. */
    QDIDFile none;
    QDString owner;
    EXPECT_EQ(none.GetUserName(&owner), 0xC000001Eu);
    EXPECT_EQ(Thrown([&] { none.IsNorthAmerican(); }), 0xC000001Eu);
    EXPECT_EQ(Thrown([&] { none.IsHierarchical(); }), 0xC000001Eu);
    EXPECT_EQ(Thrown([&] { none.IsSafe(); }), 0xC000001Eu);
    EXPECT_EQ(Thrown([&] { none.IsCertifier(); }), 0xC000001Eu);
    EXPECT_EQ(Thrown([&] { none.GetClientType(); }), 0xC000001Eu);

    /* An object named directly for a file that is not there: the platform's refusal, thrown by the
     * queries that cannot return it. */
    QDIDFile gone(&session, QDString("gone.id"));
    EXPECT_EQ(gone.GetUserName(&owner), QDPlatformStatus(ERR_ID_NOT_FOUND));
    EXPECT_EQ(Thrown([&] { gone.IsSafe(); }), QDPlatformStatus(ERR_ID_NOT_FOUND));
    EXPECT_EQ(Thrown([&] { gone.GetClientType(); }), QDPlatformStatus(ERR_ID_NOT_FOUND));

    ASSERT_EQ(session.GetIDFile(QDString("ann.id"), &file), 0u);
    EXPECT_EQ(file.GetUserName(nullptr), 0xC0000019u);
    QDIDFile copy(file);
    EXPECT_STREQ(copy.GetPath().GetBuf(), "ann.id");
    EXPECT_EQ(copy.GetSession(), &session);
    QDIDFile assigned;
    assigned = file;
    // Assigning an object to itself must keep its path and session. If the target were cleared
    // first, the name read below would be refused.
    assigned = assigned;
    EXPECT_STREQ(assigned.GetPath().GetBuf(), "ann.id");
    EXPECT_EQ(assigned.GetSession(), &session);
    ASSERT_EQ(assigned.GetUserName(&owner), 0u);
    EXPECT_STREQ(owner.GetBuf(), "CN=Ann Lee/O=Acme");
}

TEST_F(ReviewCertTest, WithoutAStartedSessionNothingReachesThePlatform)
{
    QDCertifier certifier;
    QDIDFile file;
    // The texts, options and status text are all prepared while the session runs, because
    // converting texts needs the started library. After Term only finished objects are passed in.
    const QDString path("acme.id"), password("acme secret"), none(""), fresh("new.id"), org("New");
    const QDRegistrationOptions options = Password("new secret");
    const QDString queueName("review.cert"), task("Task");
    const std::string text = TextOf(0xC000000Bu);
    QDServerAddin addin;
    QDMessageQueue queue;
    ASSERT_EQ(session.Term(), 0u);
    // All arguments are valid and "acme.id" exists with this password, so the missing session is
    // the only reason left to refuse.
    EXPECT_EQ(session.GetCertifier(path, expiration, &certifier, password, none), 0xC000000Bu);
    EXPECT_EQ(session.GetCertifier(QDIDFile(&session, path), expiration, &certifier, password, none), 0xC000000Bu);
    EXPECT_EQ(session.CreateCertifier(fresh, options, org, expiration, &certifier, none), 0xC000000Bu);
    EXPECT_EQ(session.GetIDFile(path, &file), 0xC000000Bu);
    EXPECT_EQ(session.GetServerAddin(task, none, &addin), 0xC000000Bu);
    EXPECT_EQ(session.GetMessageQueue(queueName, &queue), 0xC000000Bu);
    EXPECT_EQ(session.CreateMessageQueue(queueName, 4, &queue), 0xC000000Bu);
    // The null pointer would be an error by itself. The status shows that the check for a started
    // session comes before it.
    EXPECT_EQ(session.CreateMessageQueue(queueName, nullptr), 0xC000000Bu);
    {
        ThrowAllErrors on;
        EXPECT_EQ(Thrown([&] { return session.GetIDFile(path, &file); }), 0xC000000Bu);
        EXPECT_EQ(Thrown([&] { return session.GetCertifier(path, expiration, &certifier, password, none); }),
                  0xC000000Bu);
    }
    EXPECT_EQ(text, "Pellum session has not been initialized");
    EXPECT_FALSE(fs::exists(File("new.id")));
    EXPECT_EQ(Thrown([&] { certifier.GetName(); }), 0xC000001Eu);
}

TEST_F(ReviewCertTest, AssignTakesTheNameAsPlatformText)
{
    /* A context the platform opened, handed to a certifier with its name as platform text. */
    char parsed[CERT_ARG_SIZE] = "";
    // The platform does not take the password as plain text: it is first parsed into an argument
    // buffer, which the opening call below then receives.
    ASSERT_EQ(PcCertArgParse("acme secret", parsed), NOERROR);
    TIMEDATE stamp = expiration.GetTIMEDATE();
    char name[MAXUSERNAME + 1] = "";
    WORD context = 0, version = 0;
    DWORD hierarchical = 0;
    // Opens the certifier without the library. The context, the hierarchy mark and the version it
    // returns are exactly what Assign needs to make a working object.
    ASSERT_EQ(PcCertContextOpen("acme.id", parsed, nullptr, &stamp, name, &context, &hierarchical, &version), NOERROR);

    // Assign takes the name through an int pointer, so the character buffer has to be aligned for
    // int before the cast. The bytes after the text are zero, which ends the name.
    alignas(int) char text[16] = "O=Acme";
    QDCertifier certifier;
    certifier.Assign(&session, context, &stamp, hierarchical, reinterpret_cast<const int*>(text), version);
    EXPECT_EQ(certifier.GetSession(), &session);
    EXPECT_STREQ(certifier.GetName().GetBuf(), "O=Acme");
    EXPECT_EQ(certifier.GetVersion(), version);
    EXPECT_TRUE(certifier.IsHierarchical());
    EXPECT_TRUE(SameInstant(certifier.GetExpirationDate(), expiration));
    // Changing the buffer after the call tells a copy from a kept pointer: with a kept pointer the
    // name would now read "X=Acme".
    text[0] = 'X';
    EXPECT_STREQ(certifier.GetName().GetBuf(), "O=Acme") << "the name is copied";
    // The name and the date could be right with a useless context. Registering a user shows that
    // the context handed over really works, and the test does not close it itself.
    ASSERT_EQ(RegisterUser(certifier, "ann.id", "ann's secret", "Lee", "Ann"), 0u);
    EXPECT_EQ(Owner("ann.id"), "CN=Ann Lee/O=Acme");
}

/* ---- Log entries ---- */

class ReviewLogTest : public SessionTest {
protected:
    /* The documents of "log.vdx" (none when the log was never written). */
    std::vector<QDDocument> Entries(QDDatabase* log)
    {
        std::vector<QDDocument> result;
        // A log nobody has written to has no file. Returning an empty list here keeps the opening
        // below from failing, so "no file" and "no documents" look the same to the caller.
        if (!fs::exists(temp.dir().path() / "log.vdx"))
            return result;
        EXPECT_EQ(session.GetDatabase(QDString("log.vdx"), log, QDString("")), 0u);
        EXPECT_EQ(log->Open(), 0u);
        QDDocumentArray docs;
        EXPECT_EQ(log->GetDocuments(&docs), 0u);
        for (DWORD i = 0; i < docs.GetCount(); ++i) {
            // The document is copied into the result first and opened there, so it is the copy the
            // caller gets that is open.
            result.push_back(docs[i]);
            EXPECT_EQ(result.back().Open(0), 0u);
        }
        return result;
    }
    // The buffer starts empty, so an item the document does not have reads as "". One of the tests
    // uses this to show that a field is absent.
    static std::string Text(QDDocument& doc, const char* item)
    {
        char text[256] = "";
        PcItemGetText(doc.GetNoteHandle(TRUE), item, text, sizeof text);
        return text;
    }
    /* The item's data type and its value's bytes after the type word. */
    static WORD Value(QDDocument& doc, const char* name, void* out, DWORD size)
    {
        // A missing item gives type 0, which matches neither of the types the callers expect, and
        // leaves the output as it was.
        QDItem item;
        if (doc.GetItem(QDString(name), &item) != 0)
            return 0;
        // Reading starts after the type word that precedes the value, so the output receives the
        // number or time stamp alone. The type is asked from the platform separately, below.
        EXPECT_EQ(item.Read(sizeof(WORD), size, out), 0u) << name;
        WORD type = 0;
        EXPECT_EQ(PcItemInfo(doc.GetNoteHandle(TRUE), name, (WORD)std::strlen(name), nullptr, &type, nullptr, nullptr),
                  NOERROR);
        return type;
    }
};

TEST_F(ReviewLogTest, ACompletedEntryBecomesADocumentOfTheLog)
{
    // The time is moved away from now, so the value found in the log can only be the one appended
    // and not a stamp taken while writing.
    QDDatetime finished = session.GetCurrentDatetime();
    ASSERT_EQ(finished.AdjustDate(0, -3, 0), 0u);
    QDLogEntry entry;
    EXPECT_EQ(entry.GetClassID(), 112u);
    EXPECT_STREQ(entry.GetClassName(), "QDLogEntry");
    ASSERT_EQ(session.CreateLogEntry(&entry, QDString("Sync finished")), 0u);
    ASSERT_EQ(entry.Append(QDString("handheld 7"), QDString("Device")), 0u);
    ASSERT_EQ(entry.Append(12.5, QDString("Records")), 0u);
    ASSERT_EQ(entry.Append(finished, QDString("Finished")), 0u);
    ASSERT_EQ(session.CompleteLogEntry(&entry), 0u);
    // Completing returns the object to its empty state, ready for a new record.
    EXPECT_TRUE(entry.IsNewEntryValid());
    QDLogEntry second;
    ASSERT_EQ(session.CreateLogEntry(&second, QDString("Sync started")), 0u);
    ASSERT_EQ(second.Append(QDString("handheld 8"), QDString("Device")), 0u);
    ASSERT_EQ(session.CompleteLogEntry(&second), 0u);

    QDDatabase log;
    std::vector<QDDocument> docs = Entries(&log);
    ASSERT_EQ(docs.size(), 2u);
    // The order of the documents in the log is not relied on. The event name decides which is the
    // first entry, and the other is taken by exclusion at the end.
    QDDocument* first = &docs[0];
    if (Text(docs[0], "EventName") != "Sync finished")
        first = &docs[1];
    EXPECT_EQ(Text(*first, "EventName"), "Sync finished");
    EXPECT_EQ(Text(*first, "Device"), "handheld 7");
    double records = 0;
    EXPECT_EQ(Value(*first, "Records", &records, sizeof records), TYPE_NUMBER);
    // 12.5 has an exact binary form, so comparing for equality is sound here.
    EXPECT_EQ(records, 12.5);
    TIMEDATE stamp{};
    EXPECT_EQ(Value(*first, "Finished", &stamp, sizeof stamp), TYPE_TIME);
    EXPECT_EQ(stamp.date, finished.GetTIMEDATE().date);
    EXPECT_EQ(stamp.time, finished.GetTIMEDATE().time);
    QDDocument* other = first == &docs[0] ? &docs[1] : &docs[0];
    EXPECT_EQ(Text(*other, "EventName"), "Sync started");
    EXPECT_EQ(Text(*other, "Device"), "handheld 8");
}

TEST_F(ReviewLogTest, ADiscardedEntryLeavesNothing)
{
    QDLogEntry entry;
    ASSERT_EQ(session.CreateLogEntry(&entry, QDString("Sync aborted")), 0u);
    // The lock entry is part of the state that discarding has to clear: it goes from 3 back to 0.
    entry.SetLockEntry(3);
    ASSERT_EQ(entry.Append(QDString("handheld 9"), QDString("Device")), 0u);
    ASSERT_EQ(session.DiscardLogEntry(&entry), 0u);
    EXPECT_TRUE(entry.IsNewEntryValid());
    EXPECT_EQ(entry.GetLockEntry(), 0);
    QDDatabase log;
    // Started and filled, but not completed: none of the appended data reached the log, either as
    // a document or as a document without fields.
    EXPECT_TRUE(Entries(&log).empty());
    // After the discard the object counts as empty, so a late completion is refused by the session
    // and cannot bring the record back.
    EXPECT_EQ(session.CompleteLogEntry(&entry), 0xC000000Fu);
    EXPECT_EQ(session.DiscardLogEntry(&entry), 0xC000000Fu);
    EXPECT_EQ(TextOf(0xC000000Fu), "LogEntry object is invalid");

    /* The same object starts a new record, which is written alone. */
    ASSERT_EQ(session.CreateLogEntry(&entry, QDString("Sync finished")), 0u);
    ASSERT_EQ(session.CompleteLogEntry(&entry), 0u);
    // A second record is dropped after one was written. This shows that discarding affects only
    // its own record and not the log.
    QDLogEntry dropped;
    ASSERT_EQ(session.CreateLogEntry(&dropped, QDString("Dropped")), 0u);
    ASSERT_EQ(session.DiscardLogEntry(&dropped), 0u);
    std::vector<QDDocument> docs = Entries(&log);
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(Text(docs[0], "EventName"), "Sync finished");
    // The discarded record had a Device field and this one was given none. An empty text means
    // nothing was carried over in the reused object.
    EXPECT_EQ(Text(docs[0], "Device"), "");
}

TEST_F(ReviewLogTest, TheEntrysStatesAndTheirStatuses)
{
    QDLogEntry entry;
    // The two questions are opposites in the states checked here: an entry is either empty and
    // ready to be started, or open and ready to be filled and completed.
    EXPECT_TRUE(entry.IsNewEntryValid());
    EXPECT_FALSE(entry.IsEntryValid());
    EXPECT_EQ(entry.GetLockEntry(), 0);
    EXPECT_EQ(session.CompleteLogEntry(&entry), 0xC000000Fu);
    EXPECT_EQ(session.DiscardLogEntry(&entry), 0xC000000Fu);
    EXPECT_EQ(entry.Append(QDString("x"), QDString("Device")), QDPlatformStatus(ERR_LOG_BAD_HANDLE))
        << "an empty entry reaches the platform, which refuses it";
    EXPECT_EQ(session.CreateLogEntry(&entry, QDString("")), QDPlatformStatus(ERR_LOG_BAD_NAME));
    EXPECT_TRUE(entry.IsNewEntryValid()) << "a refused start leaves the entry empty";

    ASSERT_EQ(session.CreateLogEntry(&entry, QDString("First")), 0u);
    EXPECT_TRUE(entry.IsEntryValid());
    EXPECT_FALSE(entry.IsNewEntryValid());
    // Starting again on an open entry is refused, because the handle of the first record would be
    // lost. The field appended further down shows that this record stayed open.
    EXPECT_EQ(session.CreateLogEntry(&entry, QDString("Second")), 0xC000000Fu);
    {
        ThrowAllErrors on;
        EXPECT_EQ(Thrown([&] { return session.CreateLogEntry(&entry, QDString("Second")); }), 0xC000000Fu);
        QDLogEntry empty;
        EXPECT_EQ(Thrown([&] { return session.CompleteLogEntry(&empty); }), 0xC000000Fu);
        // A field becomes an item of the document, and a name with spaces is not accepted for one.
        // The refusal does not close the record.
        EXPECT_EQ(Thrown([&] { return entry.Append(QDString("x"), QDString("not a name")); }),
                  QDPlatformStatus(ERR_LOG_BAD_FIELD));
    }
    ASSERT_EQ(entry.Append(QDString("kept"), QDString("Note")), 0u) << "the first record is open still";
    // This item already holds the name the entry was started with, so a field may not use it.
    EXPECT_EQ(entry.Append(QDString("x"), QDString("EventName")), QDPlatformStatus(ERR_LOG_BAD_FIELD));

    /* A copy names the same record: it is written once. */
    QDLogEntry copy(entry);
    EXPECT_TRUE(copy.IsEntryValid());
    ASSERT_EQ(session.CompleteLogEntry(&copy), 0u);
    // Each object keeps its own state and they share only the record. The original therefore still
    // believes it is open, and completing it reaches the platform, which no longer knows the
    // handle.
    EXPECT_TRUE(entry.IsEntryValid()) << "the original object is not told";
    EXPECT_EQ(session.CompleteLogEntry(&entry), QDPlatformStatus(ERR_LOG_BAD_HANDLE));
    EXPECT_TRUE(entry.IsEntryValid()) << "a failed completion leaves the object as it was";
    // Discarding succeeds even when the record is gone. That gives the caller a way to empty an
    // object whose completion can no longer work.
    ASSERT_EQ(session.DiscardLogEntry(&entry), 0u) << "discarding a record the platform no longer has";
    QDLogEntry assigned;
    assigned = entry;
    assigned = assigned;
    EXPECT_TRUE(assigned.IsNewEntryValid());

    QDDatabase log;
    std::vector<QDDocument> docs = Entries(&log);
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(Text(docs[0], "EventName"), "First");
    EXPECT_EQ(Text(docs[0], "Note"), "kept");
}

TEST_F(ReviewLogTest, AFailedCompletionLeavesTheEntryOpen)
{
    /* A folder where the log should be: the platform cannot write it. */
    const fs::path where = temp.dir().path() / "log.vdx";
    fs::create_directory(where);
    QDLogEntry entry;
    ASSERT_EQ(session.CreateLogEntry(&entry, QDString("Retry")), 0u);
    entry.SetLockEntry(1);
    ASSERT_EQ(entry.Append(QDString("one"), QDString("Before")), 0u);
    // The write fails here, not at the start of the entry or when a field is appended: until
    // completion the log file is not needed.
    QDRESULT failed = session.CompleteLogEntry(&entry);
    EXPECT_NE(failed, 0u);
    EXPECT_TRUE(QDIsError(failed));
    EXPECT_TRUE(entry.IsEntryValid());
    EXPECT_EQ(entry.GetLockEntry(), 1) << "the lock entry stays with the open entry";

    // The folder is empty, so this removes it and the path is free for the log.
    fs::remove(where);
    // The record can still be extended after the failed attempt. The final document has to hold
    // the field from before it as well as this one, and only once.
    ASSERT_EQ(entry.Append(QDString("two"), QDString("After")), 0u);
    ASSERT_EQ(session.CompleteLogEntry(&entry), 0u);
    EXPECT_EQ(entry.GetLockEntry(), 0);
    QDDatabase log;
    std::vector<QDDocument> docs = Entries(&log);
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(Text(docs[0], "Before"), "one");
    EXPECT_EQ(Text(docs[0], "After"), "two");
}

TEST_F(ReviewLogTest, WithoutAStartedSessionTheSessionRefuses)
{
    QDLogEntry entry;
    // Started while the session runs, so there is an open entry to refuse later. A new one could
    // not be started after Term.
    ASSERT_EQ(session.CreateLogEntry(&entry, QDString("Open")), 0u);
    // Made before Term for the same reason as the entry: creating a text needs the started
    // library.
    const QDString name("x");
    ASSERT_EQ(session.Term(), 0u);
    QDLogEntry fresh;
    EXPECT_EQ(session.CreateLogEntry(&fresh, name), 0xC000000Bu);
    EXPECT_EQ(session.CompleteLogEntry(&entry), 0xC000000Bu);
    // A refusal for lack of a session does not touch the entry: it stays open and is not mistaken
    // for completed.
    EXPECT_TRUE(entry.IsEntryValid());
    // Discarding differs from the two calls above: it throws this status even though the throwing
    // mode has not been switched on yet.
    EXPECT_EQ(Thrown([&] { return session.DiscardLogEntry(&entry); }), 0xC000000Bu) << "thrown with the setting off";
    EXPECT_TRUE(entry.IsEntryValid());
    ThrowAllErrors on;
    EXPECT_EQ(Thrown([&] { return session.CreateLogEntry(&fresh, name); }), 0xC000000Bu);
    EXPECT_EQ(Thrown([&] { return session.CompleteLogEntry(&entry); }), 0xC000000Bu);
}

}  // namespace
