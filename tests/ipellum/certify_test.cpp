/*
 * certify_test.cpp: certifiers and registration with real keys: registered ID files open with
 * their password, sign as their user and name their certifier; damaged, foreign, expired and
 * untrusted certificates are refused; recertification and cross-certification change the file.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "identity.h"
#include "storage_fixture.h"

namespace {

constexpr const char* CertPassword = "certifier pass";

std::string FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

/* The parts of a registered ID file: everything up to its certificates, and the certificates.
 * The extension is "PLX2", attributes, their signature (64 bytes), count, certificates; files of
 * the earlier form have "PLX1" and no signature. */
struct IdFileParts {
    std::string head;  // up to and with the count of certificates
    std::vector<std::string> certificates;
    size_t extension = 0;  // where the extension starts: its magic, then the attributes
};

IdFileParts Split(const std::string& bytes)
{
    auto b = (const unsigned char*)bytes.data();
    size_t nameLength = b[25] | (b[26] << 8);
    size_t at = 27 + nameLength + 64 + 12 + 64 + 16;
    bool signedForm = bytes.compare(at, 4, "PLX2") == 0;
    EXPECT_TRUE(signedForm || bytes.compare(at, 4, "PLX1") == 0);
    IdFileParts parts;
    parts.extension = at;
    at += 8 + (signedForm ? 64 : 0);
    size_t count = b[at] | (b[at + 1] << 8);
    at += 2;
    parts.head = bytes.substr(0, at);
    for (size_t i = 0; i < count; ++i) {
        size_t length = b[at] | (b[at + 1] << 8);
        parts.certificates.push_back(bytes.substr(at + 2, length));
        at += 2 + length;
    }
    return parts;
}

/* The file put together again, with a check that fits it (as a careful forger would). */
std::string Join(const IdFileParts& parts)
{
    std::string bytes = parts.head;
    bytes[bytes.size() - 2] = char(parts.certificates.size());
    for (const std::string& c : parts.certificates) {
        bytes += char(c.size() & 0xFF);
        bytes += char(c.size() >> 8);
        bytes += c;
    }
    ipellum::Key32 check = ipellum::Sha256(bytes);
    bytes.append((const char*)check.data(), check.size());
    return bytes;
}

class CertifyTest : public qdtest::StorageTest {
protected:
    void SetUp() override
    {
        unsetenv(ID_PASSWORD_VARIABLE);
        StorageTest::SetUp();
        PcTimeNow(&later);
        PcTimeAdjust(&later, 0, 0, 0, 0, 0, 2);  // two years
        PcTimeNow(&earlier);
        PcTimeAdjust(&earlier, 0, 0, 0, -1, 0, 0);
    }
    void TearDown() override
    {
        for (WORD context : contexts)
            PcCertContextFree(context);
        StorageTest::TearDown();
    }
    WORD TopCertifier(const char* path, const char* org, const TIMEDATE& expires)
    {
        EXPECT_EQ(PcRegCertifier(0, REG_KIND_TOP_CERTIFIER, "", nullptr, org, nullptr, CertPassword, path, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0),
                  NOERROR);
        return OpenCertifier(path, expires);
    }
    WORD OpenCertifier(const char* path, const TIMEDATE& expires)
    {
        char parsed[CERT_ARG_SIZE];
        EXPECT_EQ(PcCertArgParse(CertPassword, parsed), NOERROR);
        char name[MAXUSERNAME + 1];
        WORD context = 0, version = 0;
        DWORD hierarchical = 0;
        EXPECT_EQ(PcCertContextOpen(path, parsed, nullptr, &expires, name, &context, &hierarchical, &version), NOERROR);
        contexts.push_back(context);
        return context;
    }
    STATUS User(WORD certifier, const char* path, const char* first, const char* last, const char* password,
                WORD minimum = 0, const char* unit = nullptr)
    {
        return PcRegUser(certifier, REG_IDTYPE_AS_CERTIFIER, "", unit, last, first, nullptr, password, path, nullptr,
                         nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0, minimum, 0, 0);
    }
    void Become(const char* file, const char* password)
    {
        ASSERT_EQ(PcEnvSetText("KeyFilename", file), NOERROR);
        setenv(ID_PASSWORD_VARIABLE, password, 1);
    }
    /* A note signed by the session's user, saved in the database. */
    STATUS SignNew(DBHANDLE db, NOTEID* id)
    {
        NOTEHANDLE note = NULLHANDLE;
        EXPECT_EQ(PcNoteCreate(db, &note), NOERROR);
        EXPECT_EQ(PcItemAppend(note, ITEM_SUMMARY | ITEM_SIGN, "Subject", 7, TYPE_TEXT, "Minutes", 7), NOERROR);
        STATUS status = PcSignatureAdd(note);
        if (status == NOERROR) {
            EXPECT_EQ(PcNoteUpdate(note, 0), NOERROR);
        }
        EXPECT_EQ(PcNoteInfoGet(note, NOTE_ID, id), NOERROR);
        PcNoteClose(note);
        return status;
    }
    STATUS Verify(DBHANDLE db, NOTEID id, std::string& signer, std::string& certifier)
    {
        NOTEHANDLE note = NULLHANDLE;
        EXPECT_EQ(PcNoteOpen(db, id, 0, &note), NOERROR);
        char who[MAXUSERNAME + 1], by[MAXUSERNAME + 1];
        STATUS status = PcSignatureVerify(note, 0, 0, who, by);
        signer = who;
        certifier = by;
        PcNoteClose(note);
        return status;
    }
    DWORD Property(const char* path, WORD property)
    {
        DWORD value = 99;
        EXPECT_EQ(PcIdFileProperty(path, property, &value, sizeof value, nullptr), NOERROR);
        return value;
    }

    TIMEDATE later{}, earlier{};
    std::vector<WORD> contexts;
};

/* The key-derivation cost a file names is outside input: a file that asks for far more work than
 * the files made here is damaged, refused before any of that work is done. */
TEST_F(CertifyTest, AFileAskingForAnUnboundedKeyDerivationIsRefused)
{
    WORD example = TopCertifier("example.id", "Example", later);
    ASSERT_EQ(User(example, "ann.id", "Ann", "Smith", "ann's pass"), NOERROR);
    const std::string ann = FileBytes(File("ann.id"));
    ASSERT_EQ(PcIdFileCheck(File("ann.id").c_str(), "ann's pass"), NOERROR);
    struct Case {
        const char* what;
        unsigned char logN, r, p;
    } cases[] = {
        {"many parallel passes", 15, 8, 93},
        {"the most parallel passes", 15, 8, 255},
        {"a long block", 15, 255, 1},
        {"the largest cost with a long block", 20, 255, 1},
        {"a cost past the largest", 21, 8, 1},
        {"no passes", 15, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IdFileParts parts = Split(ann);
        parts.head[6] = char(c.logN);
        parts.head[7] = char(c.r);
        parts.head[8] = char(c.p);
        WriteBytes(File("ann.id"), Join(parts));
        EXPECT_EQ(PcIdFileCheck(File("ann.id").c_str(), "ann's pass"), ERR_ID_DAMAGED);
    }
}

TEST_F(CertifyTest, ARegisteredUserSignsAndTheSignatureNamesItsCertifier)
{
    WORD example = TopCertifier("example.id", "Example", later);
    ASSERT_EQ(User(example, "ann.id", "Ann", "Smith", "ann's pass"), NOERROR);
    ASSERT_EQ(User(example, "bob.id", "Bob", "Jones", "bob's pass", 8, "Sales"), NOERROR);
    EXPECT_EQ(User(example, "ann.id", "Ann", "Smith", "x"), ERR_EXISTS);

    EXPECT_EQ(Property("example.id", IDFILE_CERTIFIER), 1u);
    EXPECT_EQ(Property("ann.id", IDFILE_CERTIFIER), 0u);
    EXPECT_EQ(Property("ann.id", IDFILE_HIERARCHICAL), 1u);
    EXPECT_EQ(Property("ann.id", IDFILE_NORTH_AMERICAN), 1u) << "the certifier's kind";
    char name[MAXUSERNAME];
    WORD length = 0;
    ASSERT_EQ(PcIdFileProperty("bob.id", IDFILE_USER_NAME, name, sizeof name, &length), NOERROR);
    EXPECT_EQ(std::string(name, length), "CN=Bob Jones/OU=Sales/O=Example");
    EXPECT_EQ(PcIdFileProperty("bob.id", IDFILE_USER_NAME, name, 5, &length), ERR_IDFILE_BUFFER);
    DWORD value;
    EXPECT_EQ(PcIdFileProperty("bob.id", 8, &value, sizeof value, nullptr), ERR_IDFILE_BAD_PROPERTY);

    Become("ann.id", "ann's pass");
    char user[MAXUSERNAME + 1];
    ASSERT_EQ(PcUserNameCurrent(user), NOERROR);
    EXPECT_STREQ(user, "CN=Ann Smith/O=Example") << "the session runs as the registered user";
    DBHANDLE db = Create("signed.vdx");
    NOTEID id = 0;
    ASSERT_EQ(SignNew(db, &id), NOERROR);
    std::string signer, certifier;
    ASSERT_EQ(Verify(db, id, signer, certifier), NOERROR);
    EXPECT_EQ(signer, "CN=Ann Smith/O=Example");
    EXPECT_EQ(certifier, "O=Example");

    // Another user of the organisation trusts the same certifier.
    Become("bob.id", "bob's pass");
    ASSERT_EQ(Verify(db, id, signer, certifier), NOERROR);
    EXPECT_EQ(certifier, "O=Example");
    PcDbClose(db);
}

TEST_F(CertifyTest, AWrongPasswordIsRefused)
{
    WORD example = TopCertifier("example.id", "Example", later);
    ASSERT_EQ(User(example, "ann.id", "Ann", "Smith", "ann's pass"), NOERROR);
    Become("ann.id", "not ann's pass");
    DBHANDLE db = Create("signed.vdx");
    NOTEID id;
    EXPECT_EQ(SignNew(db, &id), ERR_ID_BAD_PASSWORD);
    PcDbClose(db);

    char parsed[CERT_ARG_SIZE], name[MAXUSERNAME + 1];
    WORD context = 0, version;
    DWORD hierarchical;
    ASSERT_EQ(PcCertArgParse("guess", parsed), NOERROR);
    EXPECT_EQ(PcCertContextOpen("example.id", parsed, nullptr, &later, name, &context, &hierarchical, &version),
              ERR_ID_BAD_PASSWORD);
    EXPECT_EQ(context, 0);
    EXPECT_EQ(PcCertContextOpen("ann.id", nullptr, nullptr, &later, name, &context, &hierarchical, &version),
              ERR_ID_NO_PASSWORD);
    ASSERT_EQ(PcCertArgParse("ann's pass", parsed), NOERROR);
    EXPECT_EQ(PcCertContextOpen("ann.id", parsed, nullptr, &later, name, &context, &hierarchical, &version),
              ERR_CERT_NOT_CERTIFIER) << "a user's ID certifies nobody";
}

TEST_F(CertifyTest, DamagedAndForeignCertificatesAreRefused)
{
    WORD example = TopCertifier("example.id", "Example", later);
    ASSERT_EQ(User(example, "ann.id", "Ann", "Smith", "ann's pass"), NOERROR);
    ASSERT_EQ(User(example, "bob.id", "Bob", "Jones", "bob's pass"), NOERROR);
    const std::string ann = FileBytes(File("ann.id")), bob = FileBytes(File("bob.id"));

    // A byte of the certificate changed, the file's check made to fit again.
    IdFileParts parts = Split(ann);
    ASSERT_EQ(parts.certificates.size(), 1u);
    parts.certificates[0][20] ^= 0x01;
    WriteBytes(File("ann.id"), Join(parts));
    EXPECT_EQ(PcIdFileGetName(File("ann.id").c_str(), nullptr, nullptr), ERR_CERT_DAMAGED);
    EXPECT_EQ(PcIdFileCheck(File("ann.id").c_str(), "ann's pass"), ERR_CERT_DAMAGED);
    // Changed without the check fitting: the file itself is damaged.
    std::string changed = ann;
    changed[changed.size() - 40] ^= 0x01;
    WriteBytes(File("ann.id"), changed);
    EXPECT_EQ(PcIdFileGetName(File("ann.id").c_str(), nullptr, nullptr), ERR_ID_DAMAGED);

    // Bob's certificate, whole and truly signed, in Ann's file.
    parts = Split(ann);
    parts.certificates[0] = Split(bob).certificates[0];
    WriteBytes(File("ann.id"), Join(parts));
    EXPECT_EQ(PcIdFileGetName(File("ann.id").c_str(), nullptr, nullptr), ERR_CERT_FOREIGN);
    Become("ann.id", "ann's pass");
    char user[MAXUSERNAME + 1];
    EXPECT_EQ(PcUserNameCurrent(user), ERR_CERT_FOREIGN) << "no session runs on it";

    // Only the certifier that issued a file's certificate renews it.
    WriteBytes(File("ann.id"), ann);
    WORD other = TopCertifier("other.id", "Other", later);
    EXPECT_EQ(PcRegRecertify(other, 0, "", nullptr, "ann.id", &later, 0, 0, 0, 0), ERR_CERT_FOREIGN);
    EXPECT_EQ(PcRegRecertify(example, 0, "", nullptr, "ann.id", &later, 0, 0, 0, 0), NOERROR);
}

TEST_F(CertifyTest, AnExpiredCertificateSignsAgainOnceRecertified)
{
    WORD lapsed = TopCertifier("example.id", "Example", earlier);
    ASSERT_EQ(User(lapsed, "ann.id", "Ann", "Smith", "ann's pass"), NOERROR);
    Become("ann.id", "ann's pass");
    DBHANDLE db = Create("signed.vdx");
    NOTEID id;
    EXPECT_EQ(SignNew(db, &id), ERR_CERT_EXPIRED);
    const std::string before = FileBytes(File("ann.id"));
    WORD example = OpenCertifier("example.id", later);
    ASSERT_EQ(PcRegRecertify(example, 0, "", nullptr, "ann.id", &later, 0, 0, 0, 0), NOERROR);
    EXPECT_NE(FileBytes(File("ann.id")), before);
    ASSERT_EQ(SignNew(db, &id), NOERROR) << "the password still opens it: only the certificate changed";
    std::string signer, certifier;
    EXPECT_EQ(Verify(db, id, signer, certifier), NOERROR);
    PcDbClose(db);
}

TEST_F(CertifyTest, ASignerOfAnotherOrganisationIsTrustedOnceCrossCertified)
{
    WORD example = TopCertifier("example.id", "Example", later);
    std::filesystem::create_directory(File("elsewhere"));
    WORD other = TopCertifier("elsewhere/other.id", "Other", later);
    ASSERT_EQ(User(example, "ann.id", "Ann", "Smith", "ann's pass"), NOERROR);
    ASSERT_EQ(User(other, "elsewhere/carl.id", "Carl", "Brown", "carl's pass"), NOERROR);

    Become("elsewhere/carl.id", "carl's pass");
    DBHANDLE db = Create("signed.vdx");
    NOTEID first = 0, second = 0;
    ASSERT_EQ(SignNew(db, &first), NOERROR);
    Become("ann.id", "ann's pass");
    std::string signer, certifier;
    EXPECT_EQ(Verify(db, first, signer, certifier), ERR_CERT_UNTRUSTED) << "Ann knows nothing of Other";

    ASSERT_EQ(PcRegCrossCertify(example, 0, "", "elsewhere/carl.id", 0, nullptr, 0, 0, 0, 0), NOERROR);
    ASSERT_EQ(PcRegCrossCertify(example, 0, "", "elsewhere/carl.id", 0, nullptr, 0, 0, 0, 0), NOERROR);
    EXPECT_EQ(Split(FileBytes(File("elsewhere/carl.id"))).certificates.size(), 2u) << "a new one replaces the old";
    Become("elsewhere/carl.id", "carl's pass");
    ASSERT_EQ(SignNew(db, &second), NOERROR);
    Become("ann.id", "ann's pass");
    ASSERT_EQ(Verify(db, second, signer, certifier), NOERROR);
    EXPECT_EQ(signer, "CN=Carl Brown/O=Other");
    EXPECT_EQ(certifier, "O=Other");
    EXPECT_EQ(Verify(db, first, signer, certifier), ERR_CERT_UNTRUSTED) << "what was signed before carries no cross-certificate";
    PcDbClose(db);
}

TEST_F(CertifyTest, ACrossCertifiedTopCertifierReadsOpensAndSignsAsBefore)
{
    WORD example = TopCertifier("example.id", "Example", later);
    std::filesystem::create_directory(File("elsewhere"));
    TopCertifier("elsewhere/other.id", "Other", later);
    ASSERT_EQ(PcRegCrossCertify(example, 0, "", "elsewhere/other.id", 0, nullptr, 0, 0, 0, 0), NOERROR);
    ASSERT_EQ(PcRegCrossCertify(example, 0, "", "elsewhere/other.id", 0, nullptr, 0, 0, 0, 0), NOERROR);
    const std::string crossed = FileBytes(File("elsewhere/other.id"));
    EXPECT_EQ(Split(crossed).certificates.size(), 1u) << "the file holds the one cross-certificate of its key";
    EXPECT_EQ(PcIdFileGetName(File("elsewhere/other.id").c_str(), nullptr, nullptr), NOERROR);
    EXPECT_EQ(Property("elsewhere/other.id", IDFILE_CERTIFIER), 1u);
    WORD other = OpenCertifier("elsewhere/other.id", later);
    ASSERT_NE(other, 0);
    ASSERT_EQ(User(other, "carl.id", "Carl", "Brown", "carl's pass"), NOERROR);
    EXPECT_EQ(PcRegRecertify(example, 0, "", nullptr, "elsewhere/other.id", &later, 0, 0, 0, 0), ERR_CERT_FOREIGN)
        << "a cross-certificate is not the file's own";
    EXPECT_EQ(FileBytes(File("elsewhere/other.id")), crossed);

    Become("elsewhere/other.id", CertPassword);
    DBHANDLE db = Create("signed.vdx");
    NOTEID id = 0;
    ASSERT_EQ(SignNew(db, &id), NOERROR);
    std::string signer, certifier;
    ASSERT_EQ(Verify(db, id, signer, certifier), NOERROR);
    EXPECT_EQ(signer, "O=Other");
    EXPECT_EQ(certifier, "O=Other") << "it signs as itself, as before";
    PcDbClose(db);

    // A cross-certificate of another key does not belong in the file.
    IdFileParts parts = Split(crossed);
    TopCertifier("third.id", "Third", later);
    ASSERT_EQ(PcRegCrossCertify(example, 0, "", "third.id", 0, nullptr, 0, 0, 0, 0), NOERROR);
    parts.certificates[0] = Split(FileBytes(File("third.id"))).certificates[0];
    WriteBytes(File("elsewhere/other.id"), Join(parts));
    EXPECT_EQ(PcIdFileGetName(File("elsewhere/other.id").c_str(), nullptr, nullptr), ERR_CERT_FOREIGN);
    // Nor an own certificate after a cross-certificate.
    parts = Split(crossed);
    parts.certificates.push_back(Split(FileBytes(File("carl.id"))).certificates[0]);
    WriteBytes(File("elsewhere/other.id"), Join(parts));
    EXPECT_EQ(PcIdFileGetName(File("elsewhere/other.id").c_str(), nullptr, nullptr), ERR_CERT_FOREIGN);
}

/* The extension of a file in the earlier form: the same attributes and certificates, no signature. */
IdFileParts EarlierForm(IdFileParts parts)
{
    const size_t at = parts.extension;
    if (parts.head.compare(at, 4, "PLX2") == 0)
        parts.head = parts.head.substr(0, at) + "PLX1" + parts.head.substr(at + 4, 4) + parts.head.substr(at + 72, 2);
    return parts;
}

/* The certifier mark is what a file's certifier vouched for (its own key for a top-level one), and
 * only a name that fits a certifier carries it: a user who sets the mark in her file and
 * recomputes the closing check, in either form of the file, opens no certifier and can certify
 * nobody. Certifiers, of the current form and of the earlier one, open as before. */
TEST_F(CertifyTest, TheCertifierMarkIsVouchedForAndCheckedAtOpen)
{
    WORD example = TopCertifier("example.id", "Example", later);
    ASSERT_EQ(PcRegCertifier(example, REG_KIND_UNDER_CERTIFIER, "", nullptr, nullptr, "Sales", CertPassword,
                             "sales.id", nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0),
              NOERROR);
    ASSERT_EQ(User(example, "ann.id", "Ann", "Smith", "ann's pass"), NOERROR);
    ASSERT_EQ(User(example, "bob.id", "Bob", "Jones", "bob's pass"), NOERROR);
    ASSERT_EQ(PcIdFileCreate(File("unit.id").c_str(), "OU=Sales/O=Example", nullptr), NOERROR);
    const std::string ann = FileBytes(File("ann.id")), bob = FileBytes(File("bob.id"));
    const std::string top = FileBytes(File("example.id")), unit = FileBytes(File("sales.id"));

    auto marked = [](IdFileParts parts) {
        parts.head[parts.extension + 4] = char(parts.head[parts.extension + 4] | 0x02);
        return Join(parts);
    };
    // A self-made file has no extension: one is added, in the earlier form, with the mark.
    std::string selfMade = FileBytes(File("unit.id"));
    selfMade.resize(selfMade.size() - 32);
    IdFileParts unitParts{selfMade + std::string("PLX1\x02\0\0\0\0\0", 10), {}, selfMade.size()};

    IdFileParts annSigned = Split(ann);
    IdFileParts annWithUnitsSignature = annSigned;
    annWithUnitsSignature.head.replace(annSigned.extension, 72, Split(unit).head.substr(Split(unit).extension, 72));

    struct Case {
        const char* what;
        std::string bytes;
        const char* password;
        STATUS status;
    } cases[] = {
        {"a user's file with the mark set", marked(Split(ann)), "ann's pass", ERR_ID_DAMAGED},
        {"a user's file of the earlier form with the mark set", marked(EarlierForm(Split(ann))), "ann's pass",
         ERR_CERT_NOT_CERTIFIER},
        {"a user's file with a certifier's signed attributes", Join(annWithUnitsSignature), "ann's pass",
         ERR_ID_DAMAGED},
        {"a self-made file named as a unit, with the mark", Join(unitParts), nullptr, ERR_CERT_NOT_CERTIFIER},
        {"a top-level certifier", top, CertPassword, NOERROR},
        {"a unit certifier", unit, CertPassword, NOERROR},
        {"a top-level certifier of the earlier form", Join(EarlierForm(Split(top))), CertPassword, NOERROR},
        {"a unit certifier of the earlier form", Join(EarlierForm(Split(unit))), CertPassword, NOERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(File("tried.id"), c.bytes);
        char parsed[CERT_ARG_SIZE] = "", name[MAXUSERNAME + 1];
        if (c.password) {
            ASSERT_EQ(PcCertArgParse(c.password, parsed), NOERROR);
        }
        WORD context = 0, version = 0;
        DWORD hierarchical = 0, certifier = 99;
        EXPECT_EQ(PcCertContextOpen("tried.id", c.password ? parsed : nullptr, nullptr, &later, name, &context,
                                    &hierarchical, &version),
                  c.status);
        STATUS property = PcIdFileProperty("tried.id", IDFILE_CERTIFIER, &certifier, sizeof certifier, nullptr);
        if (c.status == ERR_ID_DAMAGED) {
            EXPECT_EQ(property, ERR_ID_DAMAGED);
        } else {
            EXPECT_EQ(property, NOERROR);
            EXPECT_EQ(certifier, c.status == NOERROR ? 1u : 0u);
        }
        if (context) {
            contexts.push_back(context);
            ASSERT_EQ(PcRegCrossCertify(context, 0, "", "bob.id", 0, nullptr, 0, 0, 0, 0), NOERROR);
            EXPECT_NE(FileBytes(File("bob.id")), bob);
            WriteBytes(File("bob.id"), bob);
        } else {
            EXPECT_EQ(FileBytes(File("bob.id")), bob) << "nothing written into another user's file";
        }
    }
    // The files the certifiers made stay sound after a renewal of their certificate.
    ASSERT_EQ(PcRegRecertify(example, 0, "", nullptr, "sales.id", &later, 0, 0, 0, 0), NOERROR);
    EXPECT_NE(OpenCertifier("sales.id", later), 0);
    ASSERT_EQ(PcRegRecertify(example, 0, "", nullptr, "ann.id", &later, 0, 0, 0, 0), NOERROR);
    EXPECT_EQ(Property("ann.id", IDFILE_NORTH_AMERICAN), 1u);
}

TEST_F(CertifyTest, RegistrationsCheckTheirArguments)
{
    WORD example = TopCertifier("example.id", "Example", later);
    struct Case {
        const char* what;
        STATUS status;
        WORD context;
        const char* path;
        const char* last;
        const char* password;
        WORD minimum;
    } cases[] = {
        {"no certifier", ERR_CERT_BAD_CONTEXT, 999, "a.id", "Smith", "pass", 0},
        {"no last name", ERR_REG_BAD_NAME, example, "b.id", nullptr, "pass", 0},
        {"a separator in a name", ERR_REG_BAD_NAME, example, "c.id", "Smith/O=Evil", "pass", 0},
        {"a short password", ERR_REG_PASSWORD_SHORT, example, "d.id", "Smith", "short", 8},
        {"no password where one is needed", ERR_REG_PASSWORD_SHORT, example, "e.id", "Smith", nullptr, 1},
        {"a path out of the data directory", ERR_REG_BAD_ARGUMENT, example, "../f.id", "Smith", "pass", 0},
        {"no password, none asked", NOERROR, example, "g.id", "Smith", nullptr, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(User(c.context, c.path, "Al", c.last, c.password, c.minimum), c.status) << c.what;
    EXPECT_FALSE(std::filesystem::exists(File("d.id")));
    EXPECT_EQ(PcRegCertifier(example, REG_KIND_UNDER_CERTIFIER, "", nullptr, nullptr, "Sales", CertPassword,
                             "sales.id", nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0),
              NOERROR);
    EXPECT_EQ(PcRegCertifier(example, REG_KIND_TOP_CERTIFIER, "", nullptr, "X", nullptr, CertPassword, "x.id",
                             nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0),
              ERR_REG_BAD_ARGUMENT)
        << "a top-level certifier has no certifier";
    const std::string tooLong(CERT_ARG_SIZE, 'p');
    EXPECT_EQ(PcRegCertifier(0, REG_KIND_TOP_CERTIFIER, "", nullptr, "Y", nullptr, tooLong.c_str(), "y.id", nullptr,
                             nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0),
              ERR_REG_BAD_ARGUMENT)
        << "a password the certifier could never be opened with";
    EXPECT_FALSE(std::filesystem::exists(File("y.id")));
    // A user of the unit certifier carries the unit's certificate too, and is trusted through it.
    WORD sales = OpenCertifier("sales.id", later);
    ASSERT_EQ(User(sales, "dora.id", "Dora", "Lee", "dora's pass"), NOERROR);
    EXPECT_EQ(Split(FileBytes(File("dora.id"))).certificates.size(), 2u);
    ASSERT_EQ(PcRegServer(example, REG_IDTYPE_INTERNATIONAL, "", nullptr, "Mail1", nullptr, "mail1.id", nullptr,
                          nullptr, "Domain", nullptr, nullptr, nullptr, nullptr, REG_ADD_TO_ADDRESS_BOOK, 0, 0, 0),
              NOERROR);
    EXPECT_EQ(Property("mail1.id", IDFILE_NORTH_AMERICAN), 0u);
    Become("dora.id", "dora's pass");
    DBHANDLE db = Create("signed.vdx");
    NOTEID id;
    ASSERT_EQ(SignNew(db, &id), NOERROR);
    Become("mail1.id", "");
    unsetenv(ID_PASSWORD_VARIABLE);
    std::string signer, certifier;
    ASSERT_EQ(Verify(db, id, signer, certifier), NOERROR) << "the server trusts its own certifier";
    EXPECT_EQ(certifier, "OU=Sales/O=Example");
    PcDbClose(db);
    DBHANDLE names = StorageTest::Open("names.vdx");
    ASSERT_NE(names, NULLHANDLE) << "the server's document went into the address book";
    PcDbClose(names);
}

TEST_F(CertifyTest, ARegistrationMakesTheMailFileAndThePersonDocumentWhenAsked)
{
    WORD example = TopCertifier("example.id", "Example", later);
    std::filesystem::create_directory(File("mail"));
    ASSERT_EQ(PcRegUser(example, REG_IDTYPE_AS_CERTIFIER, "", nullptr, "Smith", "Ann", nullptr, "ann's pass", "ann.id",
                        "Office", nullptr, 0, nullptr, "mail/ann.vdx", nullptr, nullptr, nullptr,
                        REG_CREATE_MAIL_DATABASE | REG_ADD_TO_ADDRESS_BOOK, 0, 0, 0),
              NOERROR);
    DBHANDLE mail = Open("mail/ann.vdx");
    ASSERT_NE(mail, NULLHANDLE);
    PcDbClose(mail);
    DBHANDLE names = Open("names.vdx");
    IDTABLEHANDLE all = NULLHANDLE;
    TIMEDATE until;
    ASSERT_EQ(PcDbChangedNoteTable(names, NOTE_CLASS_DOCUMENT, TIMEDATE{0xFFFFFFFF, 0xFFFFFFFF}, &until, &all), NOERROR);
    NOTEID id = 0;
    ASSERT_TRUE(PcIdTableScan(all, TRUE, &id));
    PcIdTableDestroy(all);
    NOTEHANDLE person = NULLHANDLE;
    ASSERT_EQ(PcNoteOpen(names, id, 0, &person), NOERROR);
    char text[256];
    PcItemGetText(person, "Form", text, sizeof text);
    EXPECT_STREQ(text, "Person");
    ASSERT_EQ(PcItemTextCount(person, "FullName"), 2);
    PcItemTextEntry(person, "FullName", 0, text, sizeof text - 1);
    EXPECT_STREQ(text, "CN=Ann Smith/O=Example");
    PcItemTextEntry(person, "FullName", 1, text, sizeof text - 1);
    EXPECT_STREQ(text, "Ann Smith/Example");
    PcItemGetText(person, "MailFile", text, sizeof text);
    EXPECT_STREQ(text, "mail/ann.vdx");
    PcNoteClose(person);
    PcDbClose(names);
    EXPECT_EQ(PcRegUser(example, REG_IDTYPE_AS_CERTIFIER, "", nullptr, "Jones", "Bob", nullptr, nullptr, "bob.id",
                        nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, REG_CREATE_MAIL_DATABASE, 0,
                        0, 0),
              ERR_REG_BAD_ARGUMENT)
        << "a mail database needs its file";
    EXPECT_FALSE(std::filesystem::exists(File("bob.id")));
}

TEST_F(CertifyTest, ARegistrationThatFailsAfterItsIdFileTakesTheFileBack)
{
    WORD example = TopCertifier("example.id", "Example", later);
    auto user = [&](const char* regserver) {
        return PcRegUser(example, REG_IDTYPE_AS_CERTIFIER, regserver, nullptr, "Smith", "Ann", nullptr, "ann's pass",
                         "ann.id", nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                         REG_ADD_TO_ADDRESS_BOOK, 0, 0, 0);
    };
    auto server = [&](const char* regserver) {
        return PcRegServer(example, REG_IDTYPE_INTERNATIONAL, regserver, nullptr, "Mail1", nullptr, "mail1.id",
                           nullptr, nullptr, "Domain", nullptr, nullptr, nullptr, nullptr, REG_ADD_TO_ADDRESS_BOOK,
                           0, 0, 0);
    };
    EXPECT_NE(user("NoSuchServer"), NOERROR) << "the address book's server is unknown";
    EXPECT_FALSE(std::filesystem::exists(File("ann.id")));
    EXPECT_EQ(user(""), NOERROR) << "a retry is not refused by the first attempt's file";
    EXPECT_NE(server("NoSuchServer"), NOERROR);
    EXPECT_FALSE(std::filesystem::exists(File("mail1.id")));
    EXPECT_EQ(server(""), NOERROR);
}

}  // namespace
