/*
 * register_test.cpp: registration through the library: options, certifiers, ID files, and a
 * registered user who starts a session with the new ID file and signs as certified.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "qddb.h"
#include "qdnote.h"
#include "qdreg.h"
#include "session.h"
#include "thrown.h"

#include "pcdb.h"
#include "pcident.h"
#include "pcnote.h"
#include "pcreg.h"
#include "pctime.h"

namespace {

using qdtest::SessionTest;
using qdtest::Thrown;

std::string Bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(RegistrationOptionsTest, DefaultsAndTheValueSets)
{
    QDRegistrationOptions options;
    EXPECT_EQ(options.GetClientType(), QDCLIENTTYPE_DEFAULT);
    EXPECT_EQ(options.GetIDType(), QDIDTYPE_AS_CERTIFIER);
    EXPECT_EQ(options.GetMailProgram(), 0u);
    EXPECT_EQ(options.GetMinPasswordLength(), 0u);
    EXPECT_EQ(options.GetRegistrationFlags(), 0u);
    EXPECT_EQ(options.SetMinPasswordLength(31), 0u);
    EXPECT_EQ(options.SetMinPasswordLength(32), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(options.GetMinPasswordLength(), 31u) << "a refused value changes nothing";
    EXPECT_EQ(options.SetMailProgram(99), 0u);
    EXPECT_EQ(options.SetMailProgram(3), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(options.GetMailProgram(), 99u);
    EXPECT_EQ(options.SetIDType(1), 0u);
    EXPECT_EQ(options.SetIDType(2), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(options.GetIDType(), 1u);
    options.SetRegistrationFlags(QDREGFLAG_ADD_TO_ADDRESS_BOOK);
    EXPECT_EQ(options.SetClientType(QDCLIENTTYPE_LIMITED), 0u);
    EXPECT_EQ(options.GetRegistrationFlags(), QDREGFLAG_ADD_TO_ADDRESS_BOOK | QDREGFLAG_CLIENT_LIMITED);
    EXPECT_EQ(options.SetClientType(QDCLIENTTYPE_FULL), 0u);
    EXPECT_EQ(options.GetRegistrationFlags(), QDREGFLAG_ADD_TO_ADDRESS_BOOK | QDREGFLAG_CLIENT_FULL)
        << "0x0080 cleared, 0x0100 set, the other bits kept";
    EXPECT_EQ(options.GetClientType(), QDCLIENTTYPE_FULL);
    EXPECT_EQ(options.SetClientType(3), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(options.GetClientType(), QDCLIENTTYPE_FULL);
}

class RegistrationTest : public SessionTest {
protected:
    void SetUp() override
    {
        unsetenv(ID_PASSWORD_VARIABLE);
        expiration = session.GetCurrentDatetime();
        TIMEDATE stamp = expiration.GetTIMEDATE();
        PcTimeAdjust(&stamp, 0, 0, 0, 0, 0, 1);
        expiration = QDDatetime(stamp);
        QDRegistrationOptions certifierOptions;
        certifierOptions.SetPassword(QDString("certifier pass"));
        ASSERT_EQ(session.CreateCertifier(QDString("example.id"), certifierOptions, QDString("Example"), expiration,
                                          &certifier, QDString("")),
                  0u);
    }
    void TearDown() override { unsetenv(ID_PASSWORD_VARIABLE); }

    /* Restarts the session as the owner of the ID file, with the password given. */
    void StartAs(const char* file, const char* password)
    {
        ASSERT_EQ(session.SetEnvironmentString(QDString("KeyFilename"), QDString(file)), 0u);
        ASSERT_EQ(session.Term(), 0u);
        setenv(ID_PASSWORD_VARIABLE, password, 1);
        ASSERT_EQ(session.Initialize(QDAPI_LIBRARY_VERSION, 0, nullptr, temp.dir().settingsFile().c_str()), 0u);
    }
    /* A new signed note in "signed.vdx" as the session's user: the status of the signing. */
    QDRESULT SignNote(NOTEID* id)
    {
        EXPECT_EQ(PcDbCreate("signed.vdx", 0, FALSE, 0, 0, 0), NOERROR);
        QDDatabase db;
        EXPECT_EQ(session.GetDatabase(QDString("signed.vdx"), &db, QDString("")), 0u);
        EXPECT_EQ(db.Open(), 0u);
        NOTEHANDLE raw = NULLHANDLE;
        EXPECT_EQ(PcNoteCreate(db.GetDatabaseBody()->GetDbHandle(), &raw), NOERROR);
        EXPECT_EQ(PcItemAppend(raw, ITEM_SUMMARY | ITEM_SIGN, "Subject", 7, TYPE_TEXT, "Agenda", 6), NOERROR);
        EXPECT_EQ(PcNoteUpdate(raw, 0), NOERROR);
        EXPECT_EQ(PcNoteInfoGet(raw, NOTE_ID, id), NOERROR);
        PcNoteClose(raw);
        QDNote note(db.GetDatabaseBody(), *id);
        EXPECT_EQ(note.Open(), 0u);
        QDRESULT status = note.Sign();
        if (status == 0)
            status = note.Save();
        return status;
    }

    QDDatetime expiration;
    QDCertifier certifier;
};

TEST_F(RegistrationTest, ARegisteredUserStartsASessionAndSignsAsCertified)
{
    EXPECT_STREQ(certifier.GetName().GetBuf(), "O=Example");
    EXPECT_TRUE(certifier.IsHierarchical());
    TIMEDATE expires = certifier.GetExpirationDate().GetTIMEDATE(), wanted = expiration.GetTIMEDATE();
    EXPECT_EQ(PcTimeCompare(&expires, &wanted), 0);

    QDRegistrationOptions options;
    options.SetPassword(QDString("ann's password"));
    ASSERT_EQ(options.SetMinPasswordLength(8), 0u);
    ASSERT_EQ(options.SetClientType(QDCLIENTTYPE_LIMITED), 0u);
    ASSERT_EQ(certifier.RegisterUser(QDString("ann.id"), options, QDString("Smith"), QDString("Ann"), QDString("")), 0u);

    QDIDFile file;
    ASSERT_EQ(session.GetIDFile(QDString("ann.id"), &file), 0u);
    QDString name;
    ASSERT_EQ(file.GetUserName(&name), 0u);
    EXPECT_STREQ(name.GetBuf(), "CN=Ann Smith/O=Example");
    EXPECT_FALSE(file.IsCertifier());
    EXPECT_TRUE(file.IsHierarchical());
    EXPECT_FALSE(file.IsSafe());
    EXPECT_EQ(file.GetClientType(), QDCLIENTTYPE_LIMITED);
    QDIDFile issuer;
    ASSERT_EQ(session.GetIDFile(QDString("example.id"), &issuer), 0u);
    EXPECT_TRUE(issuer.IsCertifier());

    StartAs("ann.id", "ann's password");
    EXPECT_STREQ(session.GetUserNameText().GetBuf(), "CN=Ann Smith/O=Example");
    NOTEID id = 0;
    ASSERT_EQ(SignNote(&id), 0u);
    QDDatabase db;
    ASSERT_EQ(session.GetDatabase(QDString("signed.vdx"), &db, QDString("")), 0u);
    ASSERT_EQ(db.Open(), 0u);
    QDNote note(db.GetDatabaseBody(), id);
    ASSERT_EQ(note.Open(), 0u);
    EXPECT_STREQ(note.GetSigner().GetBuf(), "CN=Ann Smith/O=Example");
    EXPECT_STREQ(note.GetVerifier().GetBuf(), "O=Example") << "certified by the certifier, not by herself";
}

TEST_F(RegistrationTest, AWrongPasswordAndAForeignCertifierAreRefused)
{
    QDRegistrationOptions options;
    options.SetPassword(QDString("ann's password"));
    ASSERT_EQ(certifier.RegisterUser(QDString("ann.id"), options, QDString("Smith"), QDString("Ann"), QDString("")), 0u);
    StartAs("ann.id", "not her password");
    NOTEID id = 0;
    EXPECT_EQ(SignNote(&id), QDPlatformStatus(ERR_ID_BAD_PASSWORD));

    QDCertifier other;
    QDRegistrationOptions otherOptions;
    otherOptions.SetPassword(QDString("other pass"));
    ASSERT_EQ(session.CreateCertifier(QDString("other.id"), otherOptions, QDString("Other"), expiration, &other,
                                      QDString("")),
              0u);
    EXPECT_EQ(other.Recertify(QDString("ann.id"), expiration, QDString(""), QDString("")),
              QDPlatformStatus(ERR_CERT_FOREIGN));
    QDCertifier wrong;
    EXPECT_EQ(session.GetCertifier(QDString("example.id"), expiration, &wrong, QDString("guess"), QDString("")),
              QDPlatformStatus(ERR_ID_BAD_PASSWORD));
    EXPECT_EQ(Thrown([&] { wrong.GetName(); }), QDERR_NO_BODY) << "nothing was bound";
}

TEST_F(RegistrationTest, RecertifyAndCrossCertifyChangeTheFile)
{
    QDRegistrationOptions options;
    ASSERT_EQ(certifier.RegisterServer(QDString("mail1.id"), options, QDString("Mail1"), QDString("Domain")), 0u);
    QDIDFile server(&session, QDString("mail1.id"));
    const auto file = temp.dir().path() / "mail1.id";
    std::string registered = Bytes(file);
    ASSERT_EQ(certifier.Recertify(server, expiration, QDString(""), QDString("")), 0u);
    std::string recertified = Bytes(file);
    EXPECT_NE(recertified, registered) << "a new certificate";
    EXPECT_EQ(recertified.size(), registered.size());
    QDCertifier sales;
    options.SetPassword(QDString("sales pass"));
    ASSERT_EQ(certifier.RegisterCertifier(QDString("sales.id"), options, QDString("Sales")), 0u);
    ASSERT_EQ(session.GetCertifier(QDString("sales.id"), expiration, &sales, QDString("sales pass"), QDString("")), 0u);
    EXPECT_STREQ(sales.GetName().GetBuf(), "OU=Sales/O=Example");
    ASSERT_EQ(session.GetCertifier(QDString("sales.id"), expiration, &sales, QDString("sales pass"), QDString("")), 0u)
        << "bound again: the first context is freed";
    ASSERT_EQ(sales.CrossCertify(server, QDString(""), QDString("")), 0u);
    EXPECT_GT(Bytes(file).size(), recertified.size()) << "a cross-certificate more";
    QDString name;
    ASSERT_EQ(server.GetUserName(&name), 0u) << "and the file still reads";
    EXPECT_STREQ(name.GetBuf(), "CN=Mail1/O=Example");
}

TEST_F(RegistrationTest, ArgumentsAreCheckedBeforeThePlatformIsAsked)
{
    QDRegistrationOptions options;
    EXPECT_EQ(certifier.RegisterUser(QDString("x.id"), options, QDString(""), QDString("A"), QDString("")),
              QDERR_INVALID_PARAMETER) << "a user needs a last name";
    EXPECT_EQ(certifier.RegisterServer(QDString("x.id"), options, QDString("S"), QDString("")), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(certifier.RegisterCertifier(QDString(""), options, QDString("Unit")), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(certifier.Recertify(QDString("x.id"), QDDatetime(), QDString(""), QDString("")), QDERR_INVALID_PARAMETER)
        << "an expiration needs a date";
    EXPECT_EQ(certifier.CrossCertify(QDString(""), QDString(""), QDString("")), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(certifier.RegisterUser(QDString("../out.id"), options, QDString("Smith"), QDString(""), QDString("")),
              QDPlatformStatus(ERR_REG_BAD_ARGUMENT));

    QDCertifier empty;
    EXPECT_EQ(empty.RegisterUser(QDString("x.id"), options, QDString("Smith"), QDString(""), QDString("")), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { empty.IsHierarchical(); }), QDERR_NO_BODY);
    EXPECT_EQ(Thrown([&] { QDIDFile().IsCertifier(); }), QDERR_NO_BODY);
    QDString name;
    EXPECT_EQ(QDIDFile().GetUserName(&name), QDERR_NO_BODY);

    QDIDFile file;
    EXPECT_EQ(session.GetIDFile(QDString(""), &file), QDERR_NULL_STRING);
    EXPECT_EQ(session.GetIDFile(QDString("example.id"), nullptr), QDERR_NULL_POINTER);
    EXPECT_EQ(session.GetIDFile(QDString("missing.id"), &file), QDPlatformStatus(ERR_ID_NOT_FOUND));
    EXPECT_EQ(session.GetCertifier(QDString("example.id"), QDDatetime(), &empty, QDString(""), QDString("")),
              QDERR_INVALID_PARAMETER);
    EXPECT_EQ(session.CreateCertifier(QDString("new.id"), options, QDString(""), expiration, &empty, QDString("")),
              QDERR_INVALID_PARAMETER);
}

}  // namespace
