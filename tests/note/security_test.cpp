/*
 * security_test.cpp: signing, encryption and decryption of note bodies with real ID files, saved
 * to a real database file and read back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "notefixture.h"
#include "qdattach.h"
#include "pcident.h"

namespace {

// This name goes into the ID file made in SetUp, and GetSigner and GetVerifier must give it back
// letter for letter after a signing.
const char* const kUserOne = "CN=User One/O=Example";
const char* const kUserTwo = "CN=User Two/O=Example";
// This text is looked for in the raw bytes of the database files, so it has to be distinctive
// enough not to turn up there by chance.
const char* const kSecret = "Quarterly figures: 4711 widgets";

// Each test runs with two ID files in its temporary directory and starts as User One. The current
// user is process state, a KeyFilename setting plus a password variable, so a test changes
// identity with BecomeUser before it opens or decrypts a note.
class SecurityTest : public qdtest::NoteTest {
protected:
    void SetUp() override
    {
        NoteTest::SetUp();
        // The first ID file has a password and the second has none, so both ways through
        // BecomeUser are used.
        ASSERT_EQ(PcIdFileCreate(Path("one.id").c_str(), kUserOne, "one pass"), NOERROR);
        ASSERT_EQ(PcIdFileCreate(Path("two.id").c_str(), kUserTwo, nullptr), NOERROR);
        BecomeUser("one.id", "one pass");
    }
    // The password variable belongs to the whole process. Without its removal a later test in the
    // same run would inherit it.
    void TearDown() override { unsetenv(ID_PASSWORD_VARIABLE); }

    std::string Path(const std::string& file) { return (temp.dir().path() / file).string(); }
    // The setting takes the bare file name, not the full path the ID file was created under. A
    // null password removes the variable, so the password of the user before does not stay behind
    // for the next one.
    void BecomeUser(const char* file, const char* password)
    {
        ASSERT_EQ(PcEnvSetText("KeyFilename", file), NOERROR);
        if (password)
            setenv(ID_PASSWORD_VARIABLE, password, 1);
        else
            unsetenv(ID_PASSWORD_VARIABLE);
    }

    /* A stored document: a signed subject, a signed single number, a sealed body, a free item. */
    NOTEID StoredDocument()
    {
        NOTEHANDLE note = 0;
        EXPECT_EQ(PcNoteCreate(Handle(), &note), NOERROR);
        Append(note, "Subject", TYPE_TEXT, "Plans", ITEM_SIGN | ITEM_SUMMARY);
        // The number is appended as the raw bytes of a double. "Free" below has neither the sign
        // nor the seal flag and serves as the control: signing and encryption must leave its type
        // and text alone.
        double amount = 42;
        Append(note, "Amount", TYPE_NUMBER, std::string((const char*)&amount, sizeof amount), ITEM_SIGN);
        Append(note, "Body", TYPE_TEXT, kSecret, ITEM_SIGN | ITEM_SEAL);
        Append(note, "Free", TYPE_TEXT, "free");
        return qdtest::SaveAndClose(note);
    }
    QDNote Opened(NOTEID id)
    {
        // EXPECT does not stop the helper, so a note that failed to open is still returned and the
        // test goes on with it.
        QDNote note(Db(), id);
        EXPECT_EQ(note.Open(), 0u);
        return note;
    }
    static std::string Text(QDNote& note, const char* name)
    {
        // The status of the read is dropped. The buffer starts zeroed, so an item for which
        // nothing is written reads as empty text, and the checks on values compare against text
        // shorter than 256 bytes.
        char buf[256] = {0};
        PcItemGetText(note.GetNoteBody()->GetNoteHandle(), name, buf, sizeof buf);
        return buf;
    }
    static STATUS Verify(QDNote& note)
    {
        // The engine is asked directly over the note handle, so the answer does not rest on what
        // the library has cached about the signature. Tests that expect a failure pass the status
        // through ERR before they compare it.
        return PcSignatureVerify(note.GetNoteBody()->GetNoteHandle(), 0, 0, nullptr, nullptr);
    }
    static WORD TypeOf(QDNote& note, const char* name)
    {
        // This is the type the item has in the note handle, which can differ from the class of the
        // body the library caches for it.
        WORD type = 0;
        EXPECT_EQ(PcItemInfo(note.GetNoteBody()->GetNoteHandle(), name, (WORD)std::strlen(name), nullptr, &type,
                             nullptr, nullptr),
                  NOERROR);
        return type;
    }
    /* Every byte of the database's files, so that a clear text anywhere in them is found. */
    std::string DatabaseBytes()
    {
        std::string all;
        for (const auto& entry : std::filesystem::directory_iterator(temp.dir().path())) {
            // rfind with position 0 is a test for a prefix: "notes.vdx" and files whose names
            // continue it are read, others are skipped. That matters because some tests write the
            // secret in the clear to figures.txt and out.txt in the same directory.
            if (entry.path().filename().string().rfind("notes.vdx", 0) != 0)
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream out;
            out << in.rdbuf();
            all += out.str();
        }
        return all;
    }
};

TEST_F(SecurityTest, SignedNoteVerifiesAfterReopenAndNotAfterAChange)
{
    NOTEID id = StoredDocument();
    {
        QDNote note = Opened(id);
        EXPECT_FALSE(note.IsSigned());
        // Signing changes only the open note. It counts as modified until the save, and the inner
        // block ends before the note is opened again, so the later checks read what was stored.
        ASSERT_EQ(note.Sign(), 0u);
        EXPECT_TRUE(note.IsSigned());
        EXPECT_TRUE(note.IsModified());
        ASSERT_EQ(note.Save(), 0u);
        EXPECT_FALSE(note.IsModified());
    }
    QDNote note = Opened(id);
    EXPECT_TRUE(note.IsSigned());
    EXPECT_EQ(Verify(note), NOERROR);
    EXPECT_EQ(note.GetSigner().GetBuf(), std::string(kUserOne));
    EXPECT_EQ(note.GetVerifier().GetBuf(), std::string(kUserOne));

    // A signed item changed behind the signature's back no longer verifies.
    NOTEHANDLE raw = note.GetNoteBody()->GetNoteHandle();
    // The edit goes through the engine handle, so the library does not notice it and the old
    // signature stays on the note. The 7 is the length of "Subject".
    ASSERT_EQ(PcItemDelete(raw, "Subject", 7), NOERROR);
    Append(raw, "Subject", TYPE_TEXT, "Other plans", ITEM_SIGN);
    EXPECT_EQ(ERR(Verify(note)), ERR_NOTE_BAD_SIGNATURE);
    // GetSigner returns a name and not a status, so the bad signature reaches the caller as an
    // exception carrying the platform's code.
    EXPECT_EQ(qdtest::Thrown([&] { note.GetSigner(); }), QDPlatformStatus(ERR_NOTE_BAD_SIGNATURE));

    // Saving a note that was signed signs it again, so the change is covered by a new signature.
    ASSERT_EQ(note.RefreshObjectFromNoteHandle(), 0u);
    // The refresh before this save is needed because the item was exchanged underneath the
    // library's cached bodies.
    ASSERT_EQ(note.Save(), 0u);
    QDNote again = Opened(id);
    EXPECT_EQ(Verify(again), NOERROR);
    EXPECT_EQ(Text(again, "Subject"), "Other plans");
}

// The signing of a document turns its signed single values into one-entry lists; the compaction
// that a save does must not turn them back after the signature was made.
TEST_F(SecurityTest, SavedSignedDocumentStoresTheValuesThatWereSigned)
{
    NOTEID id = StoredDocument();
    {
        QDNote note = Opened(id);
        ASSERT_EQ(note.Sign(), 0u);
        ASSERT_EQ(note.Save(), 0u);
        // The second save finds nothing changed and a signature already in place. It too must
        // leave the list types as they are.
        ASSERT_EQ(note.Save(), 0u);
    }
    QDNote note = Opened(id);
    // "Amount" went in as TYPE_NUMBER and "Subject" as TYPE_TEXT, and both come back as lists.
    // "Free" was not flagged for signing and keeps its single type.
    EXPECT_EQ(TypeOf(note, "Amount"), TYPE_NUMBER_RANGE);
    EXPECT_EQ(TypeOf(note, "Subject"), TYPE_TEXT_LIST);
    EXPECT_EQ(TypeOf(note, "Free"), TYPE_TEXT);
    EXPECT_EQ(Verify(note), NOERROR);
}

TEST_F(SecurityTest, UnsignRemovesTheSignatureAndItsBody)
{
    NOTEID id = StoredDocument();
    {
        QDNote note = Opened(id);
        ASSERT_EQ(note.Sign(), 0u);
        ASSERT_EQ(note.Save(), 0u);
    }
    {
        QDNote note = Opened(id);
        ASSERT_TRUE(note.HasItem(QDString(ITEM_NAME_SIGNATURE)));
        // The signature is loaded from the database here, not left over from the signing in the
        // same open note, so removal is checked on a stored signature.
        ASSERT_EQ(note.Unsign(), 0u);
        EXPECT_FALSE(note.HasItem(QDString(ITEM_NAME_SIGNATURE)));
        EXPECT_FALSE(note.IsSigned());
        ASSERT_EQ(note.Save(), 0u);
    }
    QDNote note = Opened(id);
    EXPECT_FALSE(note.IsSigned());
    EXPECT_EQ(ERR(Verify(note)), ERR_NOTE_NOT_SIGNED);
    // Unsign on a note without a signature succeeds, so callers need not ask IsSigned first.
    EXPECT_EQ(note.Unsign(), 0u);
}

TEST_F(SecurityTest, EncryptedNoteIsStoredSealedAndDecryptsForItsAuthor)
{
    NOTEID id = StoredDocument();
    // This proves that the scan can find the clear text at all. Without it the later checks for
    // its absence would pass even if the scan looked in the wrong place.
    ASSERT_NE(DatabaseBytes().find(kSecret), std::string::npos);
    {
        QDNote note = Opened(id);
        // The pointer is taken before the encryption and compared after it, which shows that a
        // body held by a caller stays the body of its item.
        QDItemBody* free = note.GetNoteBody()->GetItemBody("Free", 4);
        ASSERT_NE(free, nullptr);
        ASSERT_EQ(note.Encrypt(QDENCRYPTOPTION_1), 0u);
        EXPECT_TRUE(note.IsEncrypted());
        EXPECT_TRUE(note.IsModified());
        EXPECT_NE(Text(note, "Body"), kSecret);
        // The cached bodies were rebound to the encrypted copy and keep their identity.
        EXPECT_EQ(note.GetNoteBody()->GetItemBody("Free", 4), free);
        EXPECT_EQ(Text(note, "Free"), "free");
        ASSERT_EQ(note.Save(), 0u);
    }
    // The database is closed before the scan, so whatever closing writes is covered too. The text
    // had been stored in the clear by StoredDocument, so the earlier copy must be gone as well,
    // not just absent from the new value.
    ASSERT_EQ(Db()->Close(), 0u);
    EXPECT_EQ(DatabaseBytes().find(kSecret), std::string::npos);
    ASSERT_EQ(db.Open(0), 0u);

    QDNote note = Opened(id);
    EXPECT_TRUE(note.IsEncrypted());
    EXPECT_NE(Text(note, "Body"), kSecret);
    ASSERT_EQ(note.Decrypt(), 0u);
    EXPECT_EQ(Text(note, "Body"), kSecret);
    EXPECT_EQ(Text(note, "Free"), "free");
    // Decryption is in memory only: nothing to save, and a save stores the values sealed again.
    EXPECT_FALSE(note.IsModified());
    // The pointer is kept, not a copy, and is read again after the body is closed. The record must
    // therefore be storage that closing wipes but does not free.
    const BYTE* key = note.GetNoteBody()->GetDecryptionKey();
    EXPECT_NE(std::vector<BYTE>(key, key + QDNOTE_DECRYPTION_KEY_SIZE), std::vector<BYTE>(QDNOTE_DECRYPTION_KEY_SIZE));
    ASSERT_EQ(note.Save(), 0u);
    EXPECT_EQ(DatabaseBytes().find(kSecret), std::string::npos);

    // The key record does not outlive the open note.
    QDNoteBody* body = note.GetNoteBody();
    ASSERT_EQ(body->Close(), 0u);
    EXPECT_EQ(std::vector<BYTE>(key, key + QDNOTE_DECRYPTION_KEY_SIZE), std::vector<BYTE>(QDNOTE_DECRYPTION_KEY_SIZE));

    // A fresh open shows that the save made from the decrypted note stored a value that can still
    // be decrypted.
    QDNote reopened = Opened(id);
    ASSERT_EQ(reopened.Decrypt(), 0u);
    EXPECT_EQ(Text(reopened, "Body"), kSecret);
}

TEST_F(SecurityTest, SealedValuesGetTheBodiesOfTheirKindOnceDecrypted)
{
    // An attachment item is written sealable, so encryption hides its file descriptor; once the
    // note is decrypted the attachment and the sealed numbers are themselves again.
    std::string path = Path("figures.txt");
    std::ofstream(path, std::ios::binary) << kSecret;
    NOTEID id = 0;
    {
        QDNote note = Opened(StoredDocument());
        QDAttachment made;
        // No name is given for the attachment, and the lookup further down finds it under the file
        // name of the path, "figures.txt".
        ASSERT_EQ(note.GetNoteBody()->CreateAttachment(QDString(path.c_str()), 0, QDString(), 0, &made), 0u);
        ASSERT_EQ(note.Encrypt(QDENCRYPTOPTION_1), 0u);
        // The answer is already no before the save, because the item in the open note is sealed
        // from the moment of encryption.
        EXPECT_FALSE(note.HasAttachments());
        ASSERT_EQ(note.Save(), 0u);
        id = note.GetNoteID();
    }
    QDNote note = Opened(id);
    EXPECT_FALSE(note.HasAttachments());
    ASSERT_EQ(note.Decrypt(), 0u);
    EXPECT_TRUE(note.HasAttachments());
    QDAttachment found;
    ASSERT_EQ(note.GetNoteBody()->GetAttachment(QDString("figures.txt"), &found), 0u);
    // The file is written under another name, so the comparison reads what came out of the
    // database and not the source file.
    ASSERT_EQ(found.Detach(QDString(Path("out.txt").c_str())), 0u);
    std::ifstream in(Path("out.txt"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kSecret);
    QDItemBody* amount = note.GetNoteBody()->GetItemBody("Amount", 6);
    ASSERT_NE(amount, nullptr);
    // The class of the cached body is checked here, not the stored type, since callers work with
    // the item through that class.
    EXPECT_EQ(amount->GetClassID(), QDCLASSID_QDNUMBERSBODY);
}

TEST_F(SecurityTest, AnEncryptedNoteClosedUnsavedAfterADetachKeepsTheFile)
{
    // The stored "$FILE" is sealed, so the object it names cannot be seen in the file: it must stay.
    std::string path = Path("figures.txt");
    std::ofstream(path, std::ios::binary) << kSecret;
    NOTEID id = 0;
    {
        // Saved in the clear first: the update that seals the item must keep its object.
        QDNote note = Opened(StoredDocument());
        ASSERT_EQ(note.CreateAttachment(QDString(path.c_str()), QDString(), 0, nullptr), 0u);
        ASSERT_EQ(note.Save(), 0u);
        ASSERT_EQ(note.Encrypt(QDENCRYPTOPTION_1), 0u);
        ASSERT_EQ(note.Save(), 0u);
        id = note.GetNoteID();
    }
    // The second round is the real check. The first deletes the attachment in the open note and
    // closes without saving, so the stored note still names the file, and its contents must come
    // out whole again.
    for (int round = 0; round < 2; ++round) {
        QDNote note = Opened(id);
        ASSERT_EQ(note.Decrypt(), 0u);
        ASSERT_EQ(note.Detach(QDString("figures.txt"), QDString(Path("out.txt").c_str())), 0u) << round;
        std::ifstream in(Path("out.txt"), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kSecret) << round;
        ASSERT_EQ(note.DeleteAttachment(QDString("figures.txt"), 0), 0u);
        EXPECT_FALSE(note.HasAttachments());
        // The note is closed without a save on purpose, which gives up the deletion above.
        ASSERT_EQ(note.Close(), 0u);
    }
}

TEST_F(SecurityTest, EncryptionForNamedReadersOpensForThemOnly)
{
    NOTEID id = StoredDocument();
    {
        QDNote note = Opened(id);
        // User One encrypts and names User Two as the reader, so the decryption below has to work
        // for someone other than the author.
        ASSERT_EQ(note.Encrypt(QDString(kUserTwo)), 0u);
        EXPECT_TRUE(note.HasItem(QDString(ITEM_NAME_ENCRYPTION_KEYS)));
        ASSERT_EQ(note.Save(), 0u);
    }
    BecomeUser("two.id", nullptr);
    {
        QDNote note = Opened(id);
        ASSERT_EQ(note.Decrypt(), 0u);
        EXPECT_EQ(Text(note, "Body"), kSecret);
    }
    // The third user has a valid ID file but is not among the readers, so the refusal is about the
    // missing key and not about a missing identity.
    ASSERT_EQ(PcIdFileCreate(Path("three.id").c_str(), "CN=User Three/O=Example", nullptr), NOERROR);
    BecomeUser("three.id", nullptr);
    QDNote note = Opened(id);
    EXPECT_EQ(note.Decrypt(), QDPlatformStatus(ERR_NOTE_NO_KEY));
    // A refused decryption must leave the sealed value in place.
    EXPECT_NE(Text(note, "Body"), kSecret);
}

/* The readers of an encryption take the place of every old list of readers or of none: a list
 * that cannot go (its value locked by a reader) leaves the note unencrypted with its old lists as
 * they were; once it can, the note is encrypted for the new readers alone. */
TEST_F(SecurityTest, NewReadersReplaceEveryOldListOfReadersOrNone)
{
    NOTEID id = StoredDocument();
    {
        QDNote note = Opened(id);
        NOTEHANDLE h = note.GetNoteHandle(1);
        const char* name = ITEM_NAME_ENCRYPTION_KEYS;
        const WORD length = (WORD)std::strlen(name);
        // Two items of the same name are appended through the engine, which gives the note two
        // separate lists of readers. The refresh after the loop lets the library see them.
        for (const char* reader : {"CN=Old One/O=Example", "CN=Old Two/O=Example"})
            ASSERT_EQ(PcItemAppend(h, ITEM_SUMMARY, name, length, TYPE_TEXT, reader, (DWORD)std::strlen(reader)),
                      NOERROR);
        ASSERT_EQ(note.RefreshObjectFromNoteHandle(), 0u);
        BLOCKID item{}, second{};
        ASSERT_EQ(PcItemInfo(h, name, length, &item, nullptr, nullptr, nullptr), NOERROR);
        // The item block is both the position to go on from and the place for the result, so it
        // moves from the first list to the second, whose value block lands in second.
        ASSERT_EQ(PcItemInfoNext(h, item, name, length, &item, nullptr, &second, nullptr), NOERROR);
        // Locking the second list rather than the first makes the test catch a removal that drops
        // the first list and only then finds the second one stuck.
        ASSERT_NE(PcMemLock(second.pool), nullptr);
        EXPECT_EQ(note.Encrypt(QDString(kUserTwo)), QDPlatformStatus(ERR_MEM_LOCKED));
        // The lock has to go before the next attempt, which would otherwise be refused in the same
        // way.
        PcMemUnlock(second.pool);
        EXPECT_FALSE(note.IsEncrypted());
        char first[64] = {};
        PcItemGetText(h, name, first, sizeof first);
        EXPECT_STREQ(first, "CN=Old One/O=Example");
        ASSERT_EQ(PcItemInfo(h, name, length, &item, nullptr, nullptr, nullptr), NOERROR);
        EXPECT_EQ(PcItemInfoNext(h, item, name, length, &item, nullptr, nullptr, nullptr), NOERROR)
            << "both old lists stand";

        ASSERT_EQ(note.Encrypt(QDString(kUserTwo)), 0u);
        EXPECT_TRUE(note.IsEncrypted());
        // The handle is fetched again because a successful encryption binds the note to the
        // encrypted copy. After the refused attempt above the old handle was still good.
        h = note.GetNoteHandle(1);
        ASSERT_EQ(PcItemInfo(h, name, length, &item, nullptr, nullptr, nullptr), NOERROR);
        EXPECT_EQ(PcItemInfoNext(h, item, name, length, &item, nullptr, nullptr, nullptr), ERR_ITEM_NOT_FOUND)
            << "one list of readers";
        ASSERT_EQ(note.Save(), 0u);
    }
    BecomeUser("two.id", nullptr);
    QDNote note = Opened(id);
    ASSERT_EQ(note.Decrypt(), 0u);
    EXPECT_EQ(Text(note, "Body"), kSecret);
}

TEST_F(SecurityTest, SigningAfterEncryptionVerifiesOverTheSealedValues)
{
    NOTEID id = StoredDocument();
    {
        QDNote note = Opened(id);
        ASSERT_EQ(note.Encrypt(QDENCRYPTOPTION_1), 0u);
        // Signing comes second, so the signature covers the sealed values and can be verified
        // below without decrypting the note.
        ASSERT_EQ(note.Sign(), 0u);
        ASSERT_EQ(note.Save(), 0u);
    }
    QDNote note = Opened(id);
    EXPECT_TRUE(note.IsSigned());
    EXPECT_TRUE(note.IsEncrypted());
    EXPECT_EQ(Verify(note), NOERROR);
}

// A save of a decrypted signed note signs it again over the values as they are stored.
TEST_F(SecurityTest, DecryptedSignedNoteSavedAgainStillVerifiesAndStaysSealed)
{
    NOTEID id = StoredDocument();
    {
        QDNote note = Opened(id);
        ASSERT_EQ(note.Encrypt(QDString(kUserTwo)), 0u);
        ASSERT_EQ(note.Sign(), 0u);
        ASSERT_EQ(note.Save(), 0u);
    }
    // The second round starts from what the first one stored, so a save that damaged the seal or
    // the signature would show there.
    for (int round = 0; round < 2; ++round) {
        {
            QDNote note = Opened(id);
            ASSERT_EQ(note.Decrypt(), 0u);
            EXPECT_EQ(Text(note, "Body"), kSecret);
            ASSERT_EQ(note.Save(), 0u);
            // After the save the open note holds the sealed value again, although it was decrypted
            // just before.
            EXPECT_EQ(TypeOf(note, "Body"), TYPE_SEALED) << "the signed values are the sealed ones";
            EXPECT_EQ(Verify(note), NOERROR);
        }
        QDNote note = Opened(id);
        EXPECT_EQ(Verify(note), NOERROR) << "round " << round;
        EXPECT_EQ(note.GetSigner().GetBuf(), std::string(kUserOne));
    }
    ASSERT_EQ(Db()->Close(), 0u);
    // Only the end of the secret is looked for, so a partial copy left in the files is found as
    // well.
    EXPECT_EQ(DatabaseBytes().find("4711 widgets"), std::string::npos);
    ASSERT_EQ(db.Open(0), 0u);

    struct Reader {
        const char* file;
        const char* password;
    } readers[] = {{"two.id", nullptr}, {"one.id", "one pass"}};
    // Only User Two was named as a reader, yet the author, User One, must be able to decrypt too,
    // even after the repeated saves.
    for (const Reader& reader : readers) {
        BecomeUser(reader.file, reader.password);
        QDNote note = Opened(id);
        ASSERT_EQ(note.Decrypt(), 0u) << reader.file;
        EXPECT_EQ(Text(note, "Body"), kSecret) << reader.file;
    }
}

TEST_F(SecurityTest, BadArgumentsAndUnopenedNotesAreRefusedBeforeThePlatform)
{
    NOTEID id = StoredDocument();
    QDNote note = Opened(id);
    QDText none, emptyFirst;
    emptyFirst << QDString(kUserTwo);
    // The empty entry is put in front of a usable name, so the list becomes an empty string
    // followed by User Two and must be refused as a whole.
    ASSERT_EQ(emptyFirst.Insert(0, QDString("")), 0u);
    struct Case {
        const char* what;
        std::function<QDRESULT()> call;
        QDRESULT expected;
    } cases[] = {
        {"option 2", [&] { return note.Encrypt((QDENCRYPTOPTION)2); }, QDERR_INVALID_PARAMETER},
        {"no keys", [&] { return note.Encrypt(none); }, QDERR_UNINITIALIZED_ARGUMENT},
        {"empty first key", [&] { return note.Encrypt(emptyFirst); }, QDERR_NULL_STRING},
        {"empty key", [&] { return note.Encrypt(QDString("")); }, QDERR_NULL_STRING},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.call(), c.expected) << c.what;
    // A refused call must leave no trace, neither an encrypted note nor a list of readers.
    EXPECT_FALSE(note.IsEncrypted());
    EXPECT_FALSE(note.HasItem(QDString(ITEM_NAME_ENCRYPTION_KEYS)));

    QDNoteBody* body = note.GetNoteBody();
    ASSERT_EQ(body->Close(), 0u);
    // The braced list makes all seven calls, from left to right, before the first comparison, so
    // each one runs on the closed body whatever the others return.
    for (QDRESULT status : {body->Sign(), body->Unsign(), body->Encrypt(QDENCRYPTOPTION_0), body->Decrypt(),
                            body->Save(0), body->Sync(), body->RefreshItems()})
        EXPECT_EQ(status, QDERR_NOTE_NOT_OPEN);
    // These two return values and not statuses, so the refusal arrives as an exception.
    EXPECT_EQ(qdtest::Thrown([&] { body->IsSigned(); }), QDERR_NOTE_NOT_OPEN);
    EXPECT_EQ(qdtest::Thrown([&] { body->GetSigner(); }), QDERR_NOTE_NOT_OPEN);
}

TEST_F(SecurityTest, WithoutAnIdentityNothingIsSignedOrEncrypted)
{
    NOTEID id = StoredDocument();
    ASSERT_EQ(PcEnvSetText("KeyFilename", ""), NOERROR);
    QDNote note = Opened(id);
    EXPECT_EQ(note.Sign(), QDPlatformStatus(ERR_ID_NO_ID_FILE));
    EXPECT_FALSE(note.IsSigned());
    EXPECT_EQ(note.Encrypt(QDENCRYPTOPTION_1), QDPlatformStatus(ERR_ID_NO_ID_FILE));
    EXPECT_FALSE(note.IsEncrypted());
    // The note was never sealed, and that is what is reported here, not the missing ID file.
    EXPECT_EQ(note.Decrypt(), QDPlatformStatus(ERR_NOTE_NOT_SEALED));
    // The refused calls must leave the note fit to save, with its body still in the clear.
    ASSERT_EQ(note.Save(), 0u);
    EXPECT_EQ(Text(note, "Body"), kSecret);
}

}  // namespace
