/*
 * identity_test.cpp: ID files, note signatures and sealed items against the real engine and real
 * database files.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "acllist.h"
#include "storage_fixture.h"

namespace {

// NewNote stores this as the value of "Body". The leak tests search the database bytes for its
// tail "4711 widgets", so a new text here has to keep that tail, or those searches would pass
// without proving anything.
const char* const Secret = "Quarterly figures: 4711 widgets";

// Binary mode keeps every byte as stored, which the tests rely on when they index into the result
// and write it back. A file that cannot be opened gives an empty string, so adding the bytes of an
// absent "-wal" file changes nothing.
std::string FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Builds a text list value by hand: the entry count, then the length of each entry, then all texts
// run together without separators. {"Plans"} becomes 01 00, 05 00 and the five letters, 9 bytes in
// all. The count and each length have to fit 16 bits.
std::string TextList(const std::vector<std::string>& entries)
{
    std::string value;
    // Writes the low byte first, so the length 14 of "Reader/Example" goes out as 0E 00.
    auto word = [&](size_t w) { value += char(w & 0xFF), value += char(w >> 8); };
    word(entries.size());
    for (const auto& e : entries)
        word(e.size());
    for (const auto& e : entries)
        value += e;
    return value;
}

class IdentityTest : public qdtest::StorageTest {
protected:
    // The environment belongs to the whole process, so a password set by an earlier test, or by
    // the shell that started the run, would still be there. It is dropped before the base class
    // sets up.
    void SetUp() override
    {
        unsetenv(ID_PASSWORD_VARIABLE);
        StorageTest::SetUp();
    }
    /* Makes an ID file in the data directory and makes it the session's. */
    void BecomeUser(const std::string& file, const char* name, const char* password)
    {
        // A failed ASSERT leaves only this helper; the calling test carries on, and its later
        // checks then fail as well.
        ASSERT_EQ(PcIdFileCreate(File(file).c_str(), name, password), NOERROR);
        // The setting gets the bare file name, while the file itself was created under File(file)
        // in the data directory.
        ASSERT_EQ(PcEnvSetText("KeyFilename", file.c_str()), NOERROR);
        // A null password has to clear the variable, not just leave it, since a former user's
        // password could still be set. Tests that later change only "KeyFilename" keep the
        // password set here.
        if (password)
            setenv(ID_PASSWORD_VARIABLE, password, 1);
        else
            unsetenv(ID_PASSWORD_VARIABLE);
    }
    // Makes an unsaved note with one item of each kind the tests need: "Subject" is signed but
    // stays readable, "Body" is signed and marked for sealing, "Unsigned" is neither. Name and
    // value lengths are passed by hand and must follow any change of the texts. The caller closes
    // the note.
    NOTEHANDLE NewNote(DBHANDLE db)
    {
        NOTEHANDLE note = NULLHANDLE;
        EXPECT_EQ(PcNoteCreate(db, &note), NOERROR);
        EXPECT_EQ(PcItemAppend(note, ITEM_SUMMARY | ITEM_SIGN, "Subject", 7, TYPE_TEXT, "Plans", 5), NOERROR);
        EXPECT_EQ(PcItemAppend(note, ITEM_SIGN | ITEM_SEAL, "Body", 4, TYPE_TEXT, Secret, std::strlen(Secret)),
                  NOERROR);
        EXPECT_EQ(PcItemAppend(note, 0, "Unsigned", 8, TYPE_TEXT, "free", 4), NOERROR);
        return note;
    }
    std::string Text(NOTEHANDLE note, const char* name)
    {
        // Secret has 31 characters, so it fits with room to spare; a test value of 256 characters
        // or more would need a larger buffer.
        char buf[256];
        PcItemGetText(note, name, buf, sizeof buf);
        return buf;
    }
};

TEST_F(IdentityTest, IdFileOpensWithItsPasswordOnly)
{
    const std::string withPassword = File("one.id").string(), without = File("two.id").string();
    // One name is given in the short form and one with its CN= and O= labels. Both are expected
    // back in the labelled form, so "User One/Example" reads as "CN=User One/O=Example".
    ASSERT_EQ(PcIdFileCreate(withPassword.c_str(), "User One/Example", "s3cret pass"), NOERROR);
    ASSERT_EQ(PcIdFileCreate(without.c_str(), "CN=User Two/O=Example", nullptr), NOERROR);

    char name[MAXUSERNAME + 1];
    BOOL password = FALSE;
    ASSERT_EQ(PcIdFileGetName(withPassword.c_str(), name, &password), NOERROR);
    EXPECT_STREQ(name, "CN=User One/O=Example");
    EXPECT_TRUE(password);
    ASSERT_EQ(PcIdFileGetName(without.c_str(), name, &password), NOERROR);
    EXPECT_STREQ(name, "CN=User Two/O=Example");
    // The variable still holds TRUE from the first file, so FALSE here proves that the call writes
    // it for a file without a password too.
    EXPECT_FALSE(password);

    EXPECT_EQ(PcIdFileCheck(withPassword.c_str(), "s3cret pass"), NOERROR);
    // Only the case of the last letter differs. A wrong password and a missing one have separate
    // status codes, as the next check shows.
    EXPECT_EQ(PcIdFileCheck(withPassword.c_str(), "s3cret pasS"), ERR_ID_BAD_PASSWORD);
    EXPECT_EQ(PcIdFileCheck(withPassword.c_str(), nullptr), ERR_ID_NO_PASSWORD);
    EXPECT_EQ(PcIdFileCheck(without.c_str(), nullptr), NOERROR);

    // Neither the password nor anything but the public part is in the file in the clear.
    EXPECT_EQ(FileBytes(withPassword).find("s3cret"), std::string::npos);
    EXPECT_EQ(PcIdFileCreate(withPassword.c_str(), "Other", nullptr), ERR_EXISTS) << "never overwritten";
    // An empty password is not the same as none: nullptr makes an unprotected file, while "" is
    // refused.
    EXPECT_EQ(PcIdFileCreate(File("three.id").c_str(), "x", ""), ERR_ID_NO_PASSWORD);
}

TEST_F(IdentityTest, DamagedIdFileIsRefused)
{
    const std::string path = File("one.id").string();
    ASSERT_EQ(PcIdFileCreate(path.c_str(), "User One/Example", "pw"), NOERROR);
    std::string bytes = FileBytes(path);
    // A changed name (public part) breaks the authentication of the private part.
    std::string renamed = bytes;
    // One letter is replaced by another, so the length and all later positions stay the same and
    // only the content of the name differs.
    renamed[renamed.find("User One")] = 'X';
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the next call reads it. A named stream would have to be closed first.
    std::ofstream(File("renamed.id"), std::ios::binary) << renamed;
    // The password is the right one, so the status has to tell damage apart from a bad password.
    EXPECT_EQ(PcIdFileCheck(File("renamed.id").c_str(), "pw"), ERR_ID_DAMAGED);
    std::ofstream(File("short.id"), std::ios::binary) << bytes.substr(0, bytes.size() - 1);
    // Both result pointers may be null; the call then serves only to check the file. Here a single
    // byte is missing at the end.
    EXPECT_EQ(PcIdFileGetName(File("short.id").c_str(), nullptr, nullptr), ERR_ID_DAMAGED);
    EXPECT_EQ(PcIdFileGetName(File("missing.id").c_str(), nullptr, nullptr), ERR_ID_NOT_FOUND);
}

/* The bytes of a file as hex, and back. */
std::string FromHex(const char* hex)
{
    std::string bytes;
    // Takes two digits at a time, so "7f" gives one byte of value 127. An odd digit at the end is
    // dropped, and std::stoi throws if a pair does not start with a hex digit.
    for (const char* p = hex; p[0] && p[1]; p += 2)
        bytes += (char)std::stoi(std::string(p, 2), nullptr, 16);
    return bytes;
}

TEST_F(IdentityTest, AnyChangedByteIsNoticedEvenWithoutThePassword)
{
    const std::string path = File("whole.id").string();
    ASSERT_EQ(PcIdFileCreate(path.c_str(), "User One/Example", "pw"), NOERROR);
    const std::string bytes = FileBytes(path);
    // The name is stored as plain text, so it serves as a landmark: it is 21 characters long, and
    // keys is the position of the first byte after it. Most offsets below count from these two,
    // and a longer user name would not move them off their parts.
    const size_t name = bytes.find("CN=User One"), keys = name + std::strlen("CN=User One/O=Example");
    // The part is only a label for failure messages; the byte at the given position is what gets
    // changed.
    struct Case {
        const char* part;
        size_t at;
    };
    // The positions touch each part of the file once. The check adds 32 bytes at the end, so 40
    // bytes from the end still lies before it, while the last byte lies inside it.
    const Case cases[] = {
        {"flags", 5},         {"salt", 12},           {"name", name + 3},       {"signing key", keys + 1},
        {"sealing key", keys + 40}, {"nonce", keys + 66}, {"sealed keys", keys + 100}, {"tag", bytes.size() - 40},
        {"check", bytes.size() - 1},
    };
    for (const Case& c : cases) {
        // Each round starts again from the sound bytes, so exactly one byte is wrong at a time.
        std::string damaged = bytes;
        // Flipping a bit always yields a different byte, whatever was there: 'U' (0x55) becomes
        // 'Q' (0x51). Writing a fixed value could by chance leave the byte as it was.
        damaged[c.at] = (char)(damaged[c.at] ^ 0x04);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << damaged;
        EXPECT_EQ(PcIdFileGetName(path.c_str(), nullptr, nullptr), ERR_ID_DAMAGED) << c.part;
        // Knowing the right password makes no difference: damage is reported, not a bad password.
        EXPECT_EQ(PcIdFileCheck(path.c_str(), "pw"), ERR_ID_DAMAGED) << c.part;
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    // The untouched bytes at the same path are accepted, so the refusals above came from the
    // changed byte and not from rewriting the file.
    EXPECT_EQ(PcIdFileCheck(path.c_str(), "pw"), NOERROR);
}

TEST_F(IdentityTest, OwnDamagedIdFileStopsEncryptionBeforeAnythingIsSealed)
{
    BecomeUser("own.id", "User One/Example", "pw");
    const std::string bytes = FileBytes(File("own.id"));
    DBHANDLE db = Create("seal.vdx");
    // A byte of the public sealing key changed: a note sealed for it could never be opened again.
    std::string damaged = bytes;
    size_t keys = damaged.find("CN=User One/O=Example") + std::strlen("CN=User One/O=Example");
    damaged[keys + 45] = (char)(damaged[keys + 45] ^ 0x01);
    std::ofstream(File("own.id"), std::ios::binary | std::ios::trunc) << damaged;
    // Making the note needs no key, so it works while the ID file is damaged; only the encryption
    // has to fail.
    NOTEHANDLE note = NewNote(db), sealed = NULLHANDLE;
    EXPECT_EQ(PcNoteEncrypt(note, ENCRYPT_WITH_KEYS, &sealed), ERR_ID_DAMAGED);
    EXPECT_EQ(sealed, NULLHANDLE);
    char name[MAXUSERNAME + 1];
    // The session's name comes from the same file, so it is refused for the same reason.
    EXPECT_EQ(PcUserNameCurrent(name), ERR_ID_DAMAGED);

    std::ofstream(File("own.id"), std::ios::binary | std::ios::trunc) << bytes;
    // This is the same note as in the refused attempt, so the failure must have left it fit for
    // sealing.
    ASSERT_EQ(PcNoteEncrypt(note, ENCRYPT_WITH_KEYS, &sealed), NOERROR);
    ENCRYPTION_KEY key{};
    EXPECT_EQ(PcNoteDecrypt(sealed, 0, &key), NOERROR);
    EXPECT_EQ(Text(sealed, "Body"), Secret);
    PcNoteClose(sealed);
    PcNoteClose(note);
    PcDbClose(db);
}

/* ID files of the earlier form (no check of their own), made by the tool of that time. */
const char* const OldFormNoPassword =
    "504c494401000f08011a85f2cf7e934d99acc5bea034b37d071200434e3d4f6c6420466f726d2f4f3d54657374dbf35aa04144ebf67a"
    "2a7723a5ae29edf5d146155981a31c87e2afb092ccfbb1fba6721f76acd1eba6809690892f2d5b4ef10c9d0ad252ef3117d1df0060d6"
    "19df1d28368629fcde79a6cb6a71b609486357fabafd862c3406d0bb46889a8831ba807a87eb054cf3a78b9da789ee62523b697ace46"
    "95f4143e026b1bb8b6d8605848082c2ec2de53c62d5c56b8296e60cc7adf23199fbf7dea0f8dc1";
const char* const OldFormPassword = /* password "oldsecret" */
    "504c494401010f08019969303d8f67d2cfcd5c7fe436738def1200434e3d4f6c64204c6f636b2f4f3d54657374b1d13f0acbaf81fcb2"
    "aa9514fde7365dd3946814ba630f48a63d1a67c25b74a9dea8dda547023c18d87dbfb949a13fe318e6679a8fe720dba887ab98e9e653"
    "10289fdd2cdbf38d9de3d03bd83316c67bbbf40a153e8eb440fd1e8c340a6ce1483b47fcffb911b36767b1c30b81de46ce43f2d1fdbf"
    "3b362b8f1b78cbe8bb723700c9783b9733daacb0ef4866077c0f3a1251c95662a0c6fddbaafa6d";

TEST_F(IdentityTest, OldFormFilesAreReadWhenSoundAndRewrittenWithTheCheck)
{
    const std::string open = File("old-open.id").string(), locked = File("old-locked.id").string();
    const std::string openBytes = FromHex(OldFormNoPassword), lockedBytes = FromHex(OldFormPassword);
    char name[MAXUSERNAME + 1];

    // Without a password its sealed part vouches for it at once; a changed public byte is caught.
    std::string damaged = openBytes;
    // Flips one bit, so the byte is sure to differ. The distance is counted from the end of the
    // old form, which lacks the 32 bytes added later.
    damaged[damaged.size() - 100] ^= 0x10;  // inside the sealing key
    std::ofstream(open, std::ios::binary) << damaged;
    EXPECT_EQ(PcIdFileGetName(open.c_str(), name, nullptr), ERR_ID_DAMAGED);
    std::ofstream(open, std::ios::binary | std::ios::trunc) << openBytes;
    // Asking for the name is enough to rewrite an old file without a password, which is why the
    // bytes are read again afterwards.
    ASSERT_EQ(PcIdFileGetName(open.c_str(), name, nullptr), NOERROR);
    EXPECT_STREQ(name, "CN=Old Form/O=Test");
    std::string now = FileBytes(open);
    // The fifth byte holds the number of the form; a file in the current form has 2 there.
    EXPECT_EQ(now[4], 2) << "rewritten in the current form";
    // The current form is longer by the 32 bytes of the check.
    EXPECT_EQ(now.size(), openBytes.size() + 32);
    EXPECT_EQ(PcIdFileCheck(open.c_str(), nullptr), NOERROR);

    // Under a password it is taken as it stands until the password opens it, then rewritten.
    std::ofstream(locked, std::ios::binary) << lockedBytes;
    ASSERT_EQ(PcIdFileGetName(locked.c_str(), name, nullptr), NOERROR);
    EXPECT_STREQ(name, "CN=Old Lock/O=Test");
    // The name was readable without the password, but the file must not be rewritten yet: nothing
    // has vouched for its public part so far.
    EXPECT_EQ(FileBytes(locked), lockedBytes);
    EXPECT_EQ(PcIdFileCheck(locked.c_str(), "wrong"), ERR_ID_BAD_PASSWORD);
    // The right password opens the private part, and this call also rewrites the file in the
    // current form.
    ASSERT_EQ(PcIdFileCheck(locked.c_str(), "oldsecret"), NOERROR);
    now = FileBytes(locked);
    EXPECT_EQ(now[4], 2);
    // Rewriting must keep the password: the new file still opens with the old one.
    EXPECT_EQ(PcIdFileCheck(locked.c_str(), "oldsecret"), NOERROR);
    // The file has grown by 32 bytes, so this index is 32 higher than the same expression gives
    // for the old form. The damage is now noticed by reading the name alone, without the password.
    now[now.size() - 100] ^= 0x10;
    std::ofstream(locked, std::ios::binary | std::ios::trunc) << now;
    EXPECT_EQ(PcIdFileGetName(locked.c_str(), name, nullptr), ERR_ID_DAMAGED);
}

TEST_F(IdentityTest, OwnOldFormFileUnderAPasswordIsVouchedForBeforeANoteIsSealed)
{
    DBHANDLE db = Create("seal.vdx");
    std::string damaged = FromHex(OldFormPassword);
    damaged[damaged.size() - 100] ^= 0x10;  // inside the sealing key
    std::ofstream(File("own.id"), std::ios::binary) << damaged;
    // The setting is made directly because BecomeUser would create a new ID file instead of using
    // these stored bytes.
    ASSERT_EQ(PcEnvSetText("KeyFilename", "own.id"), NOERROR);
    // The password is correct, so the refusal below can only come from the changed byte.
    setenv(ID_PASSWORD_VARIABLE, "oldsecret", 1);
    NOTEHANDLE note = NewNote(db), sealed = NULLHANDLE;
    // Any refusal will do here, so no particular status is asked for; what matters is that no
    // sealed note comes out.
    EXPECT_NE(PcNoteEncrypt(note, ENCRYPT_AUTHOR_ONLY, &sealed), NOERROR) << "sealed for a key nobody holds";
    EXPECT_EQ(sealed, NULLHANDLE);

    std::ofstream(File("own.id"), std::ios::binary | std::ios::trunc) << FromHex(OldFormPassword);
    ASSERT_EQ(PcNoteEncrypt(note, ENCRYPT_AUTHOR_ONLY, &sealed), NOERROR);
    // Sealing made the session open its own ID file with the password, and that alone brings the
    // file to the current form.
    EXPECT_EQ(FileBytes(File("own.id"))[4], 2) << "rewritten with the check once vouched for";
    ENCRYPTION_KEY key{};
    EXPECT_EQ(PcNoteDecrypt(sealed, 0, &key), NOERROR);
    EXPECT_EQ(Text(sealed, "Body"), Secret);
    PcNoteClose(sealed);
    PcNoteClose(note);
    PcDbClose(db);
}

TEST_F(IdentityTest, IdToolWritesFilesWithTheCheck)
{
    const std::string path = File("tool.id").string();
    // The paths stand in single quotes for the shell, so spaces are fine but a quote inside a path
    // would break the command.
    std::string command = std::string("'") + QD_PELLUM_ID_TOOL + "' create --name 'CN=Tool User/O=Test' --no-password '" +
                          path + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string bytes = FileBytes(path);
    // Makes sure there is a byte at index 4 before it is read.
    ASSERT_GT(bytes.size(), 5u);
    EXPECT_EQ(bytes[4], 2);
    // The library accepts the file as the tool wrote it, so the tool's refusal further down is due
    // to the byte changed next.
    ASSERT_EQ(PcIdFileGetName(path.c_str(), nullptr, nullptr), NOERROR);
    bytes[bytes.size() - 120] ^= 0x01;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    // The error output is discarded as well, since a complaint from the tool is expected here.
    command = std::string("'") + QD_PELLUM_ID_TOOL + "' show '" + path + "' >/dev/null 2>&1";
    EXPECT_NE(std::system(command.c_str()), 0) << "the tool refuses a damaged file";
}

TEST_F(IdentityTest, SessionUserIsTheOwnerOfTheIdFile)
{
    char name[MAXUSERNAME + 1];
    ASSERT_EQ(PcEnvSetText("UserName", "Fallback/Example"), NOERROR);
    // No ID file is named yet, so the "UserName" setting supplies the name, brought into the
    // labelled form.
    ASSERT_EQ(PcUserNameCurrent(name), NOERROR);
    EXPECT_STREQ(name, "CN=Fallback/O=Example");
    // From here on the ID file wins over "UserName", which stays set. With three parts the middle
    // one becomes the OU.
    BecomeUser("one.id", "User One/Sales/Example", "pw");
    ASSERT_EQ(PcUserNameCurrent(name), NOERROR);
    EXPECT_STREQ(name, "CN=User One/OU=Sales/O=Example");
    // "UserName" still holds a usable name, so this shows that a missing ID file does not make the
    // session fall back to it.
    ASSERT_EQ(PcEnvSetText("KeyFilename", "missing.id"), NOERROR);
    EXPECT_EQ(PcUserNameCurrent(name), ERR_ID_NOT_FOUND) << "a named ID file that is not there is an error";
}

/* Another user's ID file named as the session's own makes the session that user only with that
 * file's password: without it the session has no name at all, so a list that lets the owner in
 * keeps the session out, and the refusal says why. */
TEST_F(IdentityTest, AnIdFileNamesTheSessionsUserOnlyOnceItsPasswordOpensIt)
{
    DBHANDLE db = Create("guarded.vdx");
    qdtest::StoreLevelsList(db, "CN=Clerk/O=Example");
    MEMHANDLE acl = NULLHANDLE;
    ASSERT_EQ(PcAclRead(db, 0, &acl), NOERROR);
    ASSERT_EQ(PcAclFlagsSet(acl, ACL_UNIFORM_ACCESS), NOERROR);
    ASSERT_EQ(PcAclStore(db, acl, 0, ACL_STORE_REPLACE), NOERROR);
    PcMemFree(acl);
    // The database is closed before the session's user changes, so each open in the loop below is
    // made under the user and password of that round.
    PcDbClose(db);
    // BecomeUser is not used because it would also set the right password, and here the password
    // has to vary from round to round.
    ASSERT_EQ(PcIdFileCreate(File("manager.id").c_str(), "Manager/Example", "managers own"), NOERROR);
    // If a refused ID file let the session fall back to this setting, the stranger's name would
    // turn up in the checks below.
    ASSERT_EQ(PcEnvSetText("UserName", "CN=Stranger/O=Example"), NOERROR);
    ASSERT_EQ(PcEnvSetText("KeyFilename", "manager.id"), NOERROR);

    struct Case {
        const char* password;  // null: none in the environment
        STATUS status;
    } cases[] = {
        {"a guess", ERR_ID_BAD_PASSWORD},
        {nullptr, ERR_ID_NO_PASSWORD},
        {"managers own", NOERROR},
        {"a guess", ERR_ID_BAD_PASSWORD},  // refused again after the owner's session
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password ? c.password : "(none)");
        if (c.password)
            setenv(ID_PASSWORD_VARIABLE, c.password, 1);
        else
            unsetenv(ID_PASSWORD_VARIABLE);
        // Starts with a dummy text, so an empty name after a refusal proves that the call cleared
        // it and did not merely leave it alone.
        char name[MAXUSERNAME + 1] = "x";
        EXPECT_EQ(PcUserNameCurrent(name), c.status);
        EXPECT_STREQ(name, c.status ? "" : "CN=Manager/O=Example");
        DBHANDLE opened = NULLHANDLE;
        // Opening the database reports the same status as asking for the name, so the caller
        // learns about the password and not just that access was denied.
        EXPECT_EQ(PcDbOpen(File("guarded.vdx").c_str(), &opened), c.status);
        if (opened)
            PcDbClose(opened);  // the stranger the setting names is kept out: this is the owner
        EXPECT_EQ(opened != NULLHANDLE, c.status == NOERROR);
    }
}

TEST_F(IdentityTest, WithoutIdFileEveryKeyCallFails)
{
    DBHANDLE db = Create("keys.vdx");
    NOTEHANDLE note = NewNote(db), sealed = NULLHANDLE;
    EXPECT_EQ(PcSignatureAdd(note), ERR_ID_NO_ID_FILE);
    EXPECT_EQ(PcNoteEncrypt(note, ENCRYPT_WITH_KEYS, &sealed), ERR_ID_NO_ID_FILE);
    EXPECT_EQ(sealed, NULLHANDLE);
    // The next two calls look at the note first: a note that is unsigned or unsealed is reported
    // as such, even though there is no ID file.
    EXPECT_EQ(PcSignatureVerify(note, 0, 0, nullptr, nullptr), ERR_NOTE_NOT_SIGNED);
    EXPECT_EQ(PcNoteDecrypt(note, 0, nullptr), ERR_NOTE_NOT_SEALED);
    char text[256];
    // The status also has to have a message text that can be shown to a user; a length of 0 would
    // mean there is none.
    EXPECT_GT(PcStringLoad(0, ERR_ID_NO_ID_FILE, text, sizeof text), 0);
    PcNoteClose(note);
    PcDbClose(db);
}

TEST_F(IdentityTest, SignatureVerifiesUntilASignedItemChanges)
{
    BecomeUser("one.id", "User One/Example", "pw");
    DBHANDLE db = Create("sign.vdx");
    NOTEHANDLE note = NewNote(db);
    ASSERT_EQ(PcSignatureAdd(note), NOERROR);
    // The signed note is stored so that each change below can start from the same saved state by
    // its id.
    ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
    NOTEID id = 0;
    ASSERT_EQ(PcNoteInfoGet(note, NOTE_ID, &id), NOERROR);
    PcNoteClose(note);

    // Each row makes one change to a freshly opened note and says whether the signature must
    // break. The functions capture nothing, so they convert to plain function pointers, and an
    // ASSERT that fails inside one leaves only that function.
    struct Change {
        const char* what;
        void (*apply)(NOTEHANDLE);
        bool breaks;
    } changes[] = {
        {"nothing", [](NOTEHANDLE) {}, false},
        {"an unsigned item", [](NOTEHANDLE n) { ASSERT_EQ(PcItemSetText(n, "Unsigned", "other", 0xFFFF), NOERROR); },
         false},
        {"a signed value", [](NOTEHANDLE n) { ASSERT_EQ(PcItemSetText(n, "Subject", "Plans!", 0xFFFF), NOERROR); },
         true},
        {"a signed type",
         [](NOTEHANDLE n) {
             // The new item has the same name and the same letters but is a list with one entry,
             // so only a signature that covers the type can notice it.
             ASSERT_EQ(PcItemDelete(n, "Subject", 7), NOERROR);
             std::string list = TextList({"Plans"});
             ASSERT_EQ(PcItemAppend(n, ITEM_SIGN, "Subject", 7, TYPE_TEXT_LIST, list.data(), list.size()), NOERROR);
         },
         true},
        {"a signed name",
         [](NOTEHANDLE n) {
             ASSERT_EQ(PcItemDelete(n, "Subject", 7), NOERROR);
             // Type, value and name length stay the same and one letter of the name differs, so
             // the name itself must be covered.
             ASSERT_EQ(PcItemAppend(n, ITEM_SIGN, "Subjekt", 7, TYPE_TEXT, "Plans", 5), NOERROR);
         },
         true},
        {"a signed item dropped", [](NOTEHANDLE n) { ASSERT_EQ(PcItemDelete(n, "Subject", 7), NOERROR); }, true},
        {"a signed item added",
         [](NOTEHANDLE n) { ASSERT_EQ(PcItemAppend(n, ITEM_SIGN, "More", 4, TYPE_TEXT, "x", 1), NOERROR); }, true},
    };
    for (const Change& change : changes) {
        // The changed note is closed without an update, so no round sees the change of an earlier
        // one.
        NOTEHANDLE opened = NULLHANDLE;
        ASSERT_EQ(PcNoteOpen(db, id, 0, &opened), NOERROR);
        change.apply(opened);
        // Both names start as "x", so the values checked below must have been written by the call,
        // including the empty signer after a failure.
        char signer[MAXUSERNAME + 1] = "x", certifier[MAXUSERNAME + 1] = "x";
        STATUS status = PcSignatureVerify(opened, 0, 0, signer, certifier);
        if (change.breaks) {
            EXPECT_EQ(status, ERR_NOTE_BAD_SIGNATURE) << change.what;
            EXPECT_STREQ(signer, "") << change.what;
        } else {
            EXPECT_EQ(status, NOERROR) << change.what;
            EXPECT_STREQ(signer, "CN=User One/O=Example");
            // The certifier is reported as the signer's own name.
            EXPECT_STREQ(certifier, "CN=User One/O=Example");
        }
        BOOL isSigned = FALSE;
        ASSERT_EQ(PcNoteProtectionFlags(opened, &isSigned, nullptr), NOERROR);
        // The flag says that a signature is present, not that it is valid, so it stays true after
        // the changes that break it.
        EXPECT_TRUE(isSigned);
        PcNoteClose(opened);
    }

    // Signed again after the change, it verifies; removed, the note is unsigned.
    NOTEHANDLE opened = NULLHANDLE;
    ASSERT_EQ(PcNoteOpen(db, id, 0, &opened), NOERROR);
    // This is the change that broke the signature in the table above; signing again replaces the
    // old signature instead of adding a second one.
    ASSERT_EQ(PcItemSetText(opened, "Subject", "Plans!", 0xFFFF), NOERROR);
    ASSERT_EQ(PcSignatureAdd(opened), NOERROR);
    EXPECT_EQ(PcSignatureVerify(opened, 0, 0, nullptr, nullptr), NOERROR);
    EXPECT_EQ(PcItemTextCount(opened, ITEM_NAME_SIGNATURE), 0) << "one signature, not a text";
    ASSERT_EQ(PcSignatureRemove(opened), NOERROR);
    EXPECT_EQ(PcSignatureVerify(opened, 0, 0, nullptr, nullptr), ERR_NOTE_NOT_SIGNED);
    // The name length is given by hand, so 10 must stay in step with ITEM_NAME_SIGNATURE. With a
    // wrong length the item would not be found in any case and the check would prove nothing.
    EXPECT_EQ(PcItemInfo(opened, ITEM_NAME_SIGNATURE, 10, nullptr, nullptr, nullptr, nullptr), ERR_ITEM_NOT_FOUND);
    PcNoteClose(opened);
    PcDbClose(db);
}

TEST_F(IdentityTest, SealedItemsRoundTripAndNeverReachTheFileInTheClear)
{
    BecomeUser("one.id", "User One/Example", "pw");
    DBHANDLE db = Create("seal.vdx");
    NOTEHANDLE note = NewNote(db), sealed = NULLHANDLE;
    // An unknown option is refused before a note is made, and the next call can use the same
    // handle variable.
    ASSERT_EQ(PcNoteEncrypt(note, 2, &sealed), ERR_ID_BAD_OPTION);
    ASSERT_EQ(PcNoteEncrypt(note, ENCRYPT_WITH_KEYS, &sealed), NOERROR);
    ASSERT_NE(sealed, note);
    EXPECT_EQ(Text(note, "Body"), Secret) << "the original note is left as it was";
    // The original is closed first, and all that follows works on the sealed note, which therefore
    // has to stand on its own.
    PcNoteClose(note);
    WORD type = 0;
    ASSERT_EQ(PcItemInfo(sealed, "Body", 4, nullptr, &type, nullptr, nullptr), NOERROR);
    EXPECT_EQ(type, TYPE_SEALED);
    EXPECT_EQ(Text(sealed, "Subject"), "Plans") << "items without the seal flag stay readable";
    BOOL isSealed = FALSE;
    ASSERT_EQ(PcNoteProtectionFlags(sealed, nullptr, &isSealed), NOERROR);
    EXPECT_TRUE(isSealed);
    NOTEHANDLE twice = NULLHANDLE;
    EXPECT_EQ(PcNoteEncrypt(sealed, ENCRYPT_WITH_KEYS, &twice), ERR_NOTE_ALREADY_SEALED);
    ASSERT_EQ(PcNoteUpdate(sealed, 0), NOERROR);
    NOTEID id = 0;
    ASSERT_EQ(PcNoteInfoGet(sealed, NOTE_ID, &id), NOERROR);
    PcNoteClose(sealed);

    NOTEHANDLE opened = NULLHANDLE;
    ASSERT_EQ(PcNoteOpen(db, id, 0, &opened), NOERROR);
    ENCRYPTION_KEY key{};
    ASSERT_EQ(PcNoteDecrypt(opened, 0, &key), NOERROR);
    EXPECT_EQ(Text(opened, "Body"), Secret);
    WORD flags = 0;
    BLOCKID item;
    ASSERT_EQ(PcItemInfo(opened, "Body", 4, &item, &type, nullptr, nullptr), NOERROR);
    ASSERT_EQ(PcItemQuery(opened, item, nullptr, 0, nullptr, &flags, nullptr, nullptr, nullptr), NOERROR);
    EXPECT_EQ(type, TYPE_TEXT);
    // Opening brings back the item's original type and flags, not only its text; the seal flag is
    // what makes a later update seal it again.
    EXPECT_EQ(flags, ITEM_SIGN | ITEM_SEAL);
    EXPECT_NE(key.bytes[0], 0);
    // Updated while opened, the note goes to the file sealed again.
    ASSERT_EQ(PcItemAppend(opened, ITEM_SEAL, "Extra", 5, TYPE_TEXT, "Also secret 0815", 16), NOERROR);
    ASSERT_EQ(PcNoteUpdate(opened, 0), NOERROR);
    EXPECT_EQ(Text(opened, "Body"), Secret) << "the open note keeps its opened values";
    PcNoteClose(opened);
    ASSERT_EQ(PcDbClose(db), NOERROR);

    // Both the database and its "-wal" file are searched, since stored bytes may lie in either
    // one.
    std::string bytes = FileBytes(File("seal.vdx")) + FileBytes(File("seal.vdx-wal"));
    ASSERT_NE(bytes.find("Plans"), std::string::npos) << "the check reads the items' bytes";
    EXPECT_EQ(bytes.find("4711 widgets"), std::string::npos);
    EXPECT_EQ(bytes.find("0815"), std::string::npos);

    db = Open("seal.vdx");
    ASSERT_EQ(PcNoteOpen(db, id, 0, &opened), NOERROR);
    ASSERT_EQ(PcNoteDecrypt(opened, 0, nullptr), NOERROR);
    // The item added to the open note can be read after a fresh open, so it was sealed for the
    // same keys as the rest.
    EXPECT_EQ(Text(opened, "Extra"), "Also secret 0815");
    PcNoteClose(opened);
    PcDbClose(db);
}

// Signed while decrypted, a note is sealed again first: the stored values are those the signature
// covers, and every reader still opens them with the same "$Seal" items.
TEST_F(IdentityTest, DecryptedNoteSignedAndSavedStillVerifiesAndStaysSealed)
{
    ASSERT_EQ(PcIdFileCreate(File("reader.id").c_str(), "Reader/Example", nullptr), NOERROR);
    BecomeUser("author.id", "Author/Example", "pw");
    DBHANDLE db = Create("resign.vdx");
    NOTEHANDLE note = NewNote(db), sealed = NULLHANDLE;
    // The author is not in the list but still opens the note at the end of the test, so sealing
    // includes the author by itself.
    std::string list = TextList({"Reader/Example"});
    ASSERT_EQ(PcItemAppend(note, 0, ITEM_NAME_ENCRYPTION_KEYS, 20, TYPE_TEXT_LIST, list.data(), list.size()),
              NOERROR);
    ASSERT_EQ(PcNoteEncrypt(note, ENCRYPT_WITH_KEYS, &sealed), NOERROR);
    PcNoteClose(note);
    ASSERT_EQ(PcSignatureAdd(sealed), NOERROR);
    ASSERT_EQ(PcNoteUpdate(sealed, 0), NOERROR);
    NOTEID id = 0;
    ASSERT_EQ(PcNoteInfoGet(sealed, NOTE_ID, &id), NOERROR);
    PcNoteClose(sealed);

    // Returns the stored bytes of "Body" if it is sealed and an empty string if it is not, so a
    // check for emptiness is also a check of the type. The bytes are copied while the pool is
    // locked; the pointer must not be used after the unlock.
    auto sealedBody = [&](NOTEHANDLE n) {
        BLOCKID value;
        DWORD length = 0;
        WORD type = 0;
        EXPECT_EQ(PcItemInfo(n, "Body", 4, nullptr, &type, &value, &length), NOERROR);
        std::string bytes((const char*)PcMemLock(value.pool) + value.offset, length);
        PcMemUnlock(value.pool);
        return type == TYPE_SEALED ? bytes : std::string();
    };
    // Empty in round 0, so the comparison with the signed bytes says something only in round 1,
    // when it holds what round 0 stored.
    std::string stored;
    for (int round = 0; round < 2; ++round) {
        NOTEHANDLE opened = NULLHANDLE;
        ASSERT_EQ(PcNoteOpen(db, id, 0, &opened), NOERROR);
        ASSERT_EQ(PcNoteDecrypt(opened, 0, nullptr), NOERROR);
        ASSERT_EQ(Text(opened, "Body"), Secret);
        if (round == 1) {
            // The second round also signs an item that has never been sealed, to cover a new item
            // next to one that was opened.
            ASSERT_EQ(PcItemAppend(opened, ITEM_SIGN | ITEM_SEAL, "Extra", 5, TYPE_TEXT, "Added 0815", 10), NOERROR);
        }
        // Signing seals the opened items first. From here on "Body" is sealed in the open note,
        // which is why its bytes are taken next.
        ASSERT_EQ(PcSignatureAdd(opened), NOERROR);
        std::string signedBody = sealedBody(opened);
        ASSERT_FALSE(signedBody.empty()) << "signed in its sealed form";
        EXPECT_NE(signedBody, stored) << "sealed afresh, round " << round;
        EXPECT_EQ(PcSignatureVerify(opened, 0, 0, nullptr, nullptr), NOERROR);
        ASSERT_EQ(PcNoteUpdate(opened, 0), NOERROR);
        EXPECT_EQ(sealedBody(opened), signedBody) << "an update does not seal a sealed value again";
        PcNoteClose(opened);

        ASSERT_EQ(PcNoteOpen(db, id, 0, &opened), NOERROR);
        // Read from a fresh open and without decrypting, so these are the stored bytes. If the
        // update had sealed them again, they would differ and the signature would fail.
        stored = sealedBody(opened);
        EXPECT_EQ(stored, signedBody) << "stored exactly as signed, round " << round;
        char signer[MAXUSERNAME + 1] = "";
        EXPECT_EQ(PcSignatureVerify(opened, 0, 0, signer, nullptr), NOERROR) << "round " << round;
        EXPECT_STREQ(signer, "CN=Author/O=Example");
        PcNoteClose(opened);
    }
    ASSERT_EQ(PcDbClose(db), NOERROR);
    std::string bytes = FileBytes(File("resign.vdx")) + FileBytes(File("resign.vdx-wal"));
    ASSERT_NE(bytes.find("Plans"), std::string::npos) << "the check reads the items' bytes";
    EXPECT_EQ(bytes.find("4711 widgets"), std::string::npos);
    EXPECT_EQ(bytes.find("0815"), std::string::npos);

    db = Open("resign.vdx");
    // Only the ID file changes; the author's password stays in the environment. It does no harm to
    // the reader's file, which has none.
    for (const char* file : {"reader.id", "author.id"}) {
        ASSERT_EQ(PcEnvSetText("KeyFilename", file), NOERROR);
        NOTEHANDLE opened = NULLHANDLE;
        ASSERT_EQ(PcNoteOpen(db, id, 0, &opened), NOERROR);
        ASSERT_EQ(PcNoteDecrypt(opened, 0, nullptr), NOERROR) << file;
        EXPECT_EQ(Text(opened, "Body"), Secret) << file;
        EXPECT_EQ(Text(opened, "Extra"), "Added 0815") << file;
        PcNoteClose(opened);
    }
    PcDbClose(db);
}

TEST_F(IdentityTest, OnlyTheReadersOpenASealedNote)
{
    ASSERT_EQ(PcIdFileCreate(File("reader.id").c_str(), "Reader/Example", nullptr), NOERROR);
    ASSERT_EQ(PcIdFileCreate(File("outsider.id").c_str(), "Outsider/Example", nullptr), NOERROR);
    BecomeUser("author.id", "Author/Example", "pw");
    DBHANDLE db = Create("readers.vdx");
    NOTEHANDLE note = NewNote(db), sealed = NULLHANDLE;
    std::string list = TextList({"Nobody/Example"});
    ASSERT_EQ(PcItemAppend(note, ITEM_SUMMARY, ITEM_NAME_ENCRYPTION_KEYS, 20, TYPE_TEXT_LIST, list.data(),
                           list.size()),
              NOERROR);
    // One unknown name in the list makes the whole call fail, so a note is not sealed with a
    // reader silently left out.
    EXPECT_EQ(PcNoteEncrypt(note, ENCRYPT_WITH_KEYS, &sealed), ERR_ID_UNKNOWN_READER);
    // The old list goes first, so that the note holds only the list with the known reader.
    ASSERT_EQ(PcItemDelete(note, ITEM_NAME_ENCRYPTION_KEYS, 20), NOERROR);
    list = TextList({"Reader/Example"});
    ASSERT_EQ(PcItemAppend(note, ITEM_SUMMARY, ITEM_NAME_ENCRYPTION_KEYS, 20, TYPE_TEXT_LIST, list.data(),
                           list.size()),
              NOERROR);
    ASSERT_EQ(PcNoteEncrypt(note, ENCRYPT_WITH_KEYS, &sealed), NOERROR);
    ASSERT_EQ(PcNoteUpdate(sealed, 0), NOERROR);
    NOTEID id = 0;
    ASSERT_EQ(PcNoteInfoGet(sealed, NOTE_ID, &id), NOERROR);
    PcNoteClose(sealed);
    PcNoteClose(note);

    // The author may open the note without being listed. The outsider has a sound ID file as well,
    // so only the missing key for him causes the refusal.
    struct Reader {
        const char* file;
        STATUS status;
    } readers[] = {{"author.id", NOERROR}, {"reader.id", NOERROR}, {"outsider.id", ERR_NOTE_NO_KEY}};
    for (const Reader& reader : readers) {
        ASSERT_EQ(PcEnvSetText("KeyFilename", reader.file), NOERROR);
        NOTEHANDLE opened = NULLHANDLE;
        // Each reader gets a freshly opened note, so values opened by the one before cannot make
        // the next one pass.
        ASSERT_EQ(PcNoteOpen(db, id, 0, &opened), NOERROR);
        EXPECT_EQ(PcNoteDecrypt(opened, 0, nullptr), reader.status) << reader.file;
        // Checks both directions: a reader must see the text, and after a refusal the text must
        // not show up.
        EXPECT_EQ(Text(opened, "Body") == Secret, reader.status == NOERROR) << reader.file;
        PcNoteClose(opened);
    }

    // A wrong password keeps even the author out.
    ASSERT_EQ(PcEnvSetText("KeyFilename", "author.id"), NOERROR);
    setenv(ID_PASSWORD_VARIABLE, "wrong", 1);
    NOTEHANDLE opened = NULLHANDLE;
    ASSERT_EQ(PcNoteOpen(db, id, 0, &opened), NOERROR);
    EXPECT_EQ(PcNoteDecrypt(opened, 0, nullptr), ERR_ID_BAD_PASSWORD);
    // Signing needs the private part of the ID file just as opening does, so it fails with the
    // same status.
    EXPECT_EQ(PcSignatureAdd(opened), ERR_ID_BAD_PASSWORD);
    PcNoteClose(opened);
    PcDbClose(db);
}

TEST_F(IdentityTest, DamagedSealedValueChangesNothing)
{
    BecomeUser("one.id", "User One/Example", nullptr);
    DBHANDLE db = Create("damage.vdx");
    NOTEHANDLE note = NewNote(db), sealed = NULLHANDLE;
    ASSERT_EQ(PcNoteEncrypt(note, ENCRYPT_AUTHOR_ONLY, &sealed), NOERROR);
    BLOCKID value;
    DWORD length = 0;
    ASSERT_EQ(PcItemInfo(sealed, "Body", 4, nullptr, nullptr, &value, &length), NOERROR);
    // The value is reached through its pool and offset and changed in memory only; the note is not
    // stored in this test.
    auto* bytes = (unsigned char*)PcMemLock(value.pool) + value.offset;
    // Flipping the lowest bit of the last byte is enough: the length and the rest of the value
    // stay as they were.
    bytes[length - 1] ^= 1;
    PcMemUnlock(value.pool);
    EXPECT_EQ(PcNoteDecrypt(sealed, 0, nullptr), ERR_NOTE_SEAL_DAMAGED);
    WORD type = 0;
    ASSERT_EQ(PcItemInfo(sealed, "Body", 4, nullptr, &type, nullptr, nullptr), NOERROR);
    // A failed opening must leave the item sealed, not half changed or holding wrong text.
    EXPECT_EQ(type, TYPE_SEALED);
    PcNoteClose(sealed);
    PcNoteClose(note);
    PcDbClose(db);
}

}  // namespace
