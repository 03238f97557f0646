/*
 * applet_test.cpp: applets and other active objects in rich text: stored ones (header, strings,
 * parameters, internal links, alternate text, text runs) are read and written back byte for byte,
 * damaged ones stop the parse with a clear status, new applets are saved with their files as
 * note attachments, and a copy into another note takes the files along.
 */
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "pcrtext.h"
#include "qdattach.h"
#include "qdrtactn.h"
#include "qdrtapplt.h"
#include "qdrtext.h"
#include "qdsession.h"
#include "childcase.h"
#include "parentfield.h"
#include "activerecords.h"
#include "rtedit.h"

namespace qdtest {
namespace {

// Shared between Record and the damaged-object test. It lives outside the fixture, so its entries
// last until something clears it; a test that counts calls has to empty it before each case.
std::vector<QDRESULT> handled;
// Stands in as the session's parser error handler. It hands back the status it was given, so the
// call that started the parse can be expected to return the same status that lands in `handled`.
QDRESULT Record(const QDRTPARSERERRORDATA& error)
{
    QDRESULT status = error.Error;  // the structure is packed: copied out before it is kept
    handled.push_back(status);
    return status;
}

// Adds helpers for files on disk and attachments to the rich text fixture. The tests here share
// its temporary directory both as the place new applet files are imported from and as the place
// attachments are written to for checking.
class AppletTest : public RichTextEditTest {
protected:
    // Turns the library's list into a plain vector, so that one EXPECT_EQ checks count, order and
    // spelling together and prints both lists when they differ.
    static std::vector<std::string> Names(const QDText& text)
    {
        std::vector<std::string> names;
        for (DWORD i = 0; i < text.GetCount(); ++i)
            names.push_back(QDString(text[i]).GetBuf());
        return names;
    }
    /* The contents of a note's attachment, written out and read back. */
    std::string Attached(QDNote& of, const char* name)
    {
        std::string path = (temp.dir().path() / "out.bin").string();
        // The same out.bin serves each call. Without this, a Detach that failed would leave the
        // bytes of the call before to be read as if they belonged to this attachment.
        std::remove(path.c_str());
        // A function that returns a value cannot use ASSERT, so a failed Detach is recorded and
        // the code goes on; the file is then absent and the result is an empty string.
        EXPECT_EQ(of.GetNoteBody()->Detach(QDString(name), QDString(path.c_str())), 0u);
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    std::string Directory() { return temp.dir().path().string(); }
    /* A note of its own, saved with an applet of "Clock.class" (from the directory) in its field;
     * the note and its field stay open in `from` and `text` for the applet's sake. */
    void AppletInANoteOfItsOwn(QDNote& from, QDRichText& text, QDRTJavaApplet& applet)
    {
        // Clock.class must already lie in the directory, because creating the applet reads it. The
        // function returns void so that it can use ASSERT; that only leaves this function, so
        // callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
        NOTEID source = SavedComposite({{"Body", Records().Raw(RefRecord(1)).Text("src").bytes}});
        from = Opened(source);
        text = QDRichText(Field(from, "Body"));
        ASSERT_EQ(text.CreateJavaApplet(QDString("Clock.class"), QDString("alt"), QDString("Clock.class"),
                                        QDString(Directory().c_str()), nullptr, &applet),
                  0u);
        // The order matters: the rich text is first written into its field, and only then is the
        // note that holds the field saved.
        ASSERT_EQ(text.Save(), 0u);
        ASSERT_EQ(from.Save(), 0u);
    }
    // Gives an empty string for a file that cannot be opened, so a comparison with expected
    // contents also fails when the file was never written.
    static std::string ReadAll(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
};

TEST_F(AppletTest, StoredActiveObjectsAreReadAndWrittenBackByteForByte)
{
    QDFormula formula(QDString("\"blue\""));
    // The code is copied by its length and not as a C string, so a zero byte within it would not
    // cut it short.
    const std::string code(formula.GetCode(), formula.GetCodeLength());
    Active applet;
    applet.url = "http://example.invalid/";
    applet.codeBase = "pellum:///./$FILE";
    applet.className = "Clock.class";
    applet.objectName = "clock";
    // Three kinds of parameter: a plain name and value, a name with compiled formula code as its
    // value, and a value that itself holds an equals sign. The cases below expect a count of 3
    // from these.
    applet.parameters = {Parameter("width=100"), Parameter("c", code), Parameter("a=b=c")};
    applet.links = {"Clock.class", "Face.class"};
    Active other;
    other.objectType = 2;
    other.className = "odd";  // odd lengths: the record needs its pad byte
    // A parameter with nothing before the equals sign is still accepted and counted, unlike one
    // without any equals sign, which the test of damaged objects expects to stop the parse.
    other.parameters = {Parameter("=only a value")};
    other.widthUnit = 3;
    // This begin signature goes with the other end record, so the case that uses it closes with
    // End(0xAA) and not with the default End().
    other.signature = 0xFFA9;
    struct Case {
        const char* name;
        Records records;
        QDRTTYPE type;
        std::vector<std::string> files;
        // What GetAlternateText should give: the first alternate text that stands before any text
        // run. A second one, or one behind a run, stays in the record stream but is not returned,
        // so the late one expects an empty string.
        std::string alternate;
        size_t parameters;
    };
    const Case cases[] = {
        {"applet", Records().Raw(Begin(applet)).Raw(Alternate("A clock")).Text("one").Text("two").Raw(End()),
         QDRTTYPE_JAVA_APPLET, {"Clock.class", "Face.class"}, "A clock", 3},
        {"a second alternate text, kept where it stands",
         Records().Raw(Begin(applet)).Raw(Alternate("A clock")).Raw(Alternate("again")).Text("one").Raw(End()),
         QDRTTYPE_JAVA_APPLET, {"Clock.class", "Face.class"}, "A clock", 3},
        {"an alternate text behind a run, kept where it stands",
         Records().Raw(Begin(applet)).Text("one").Raw(Alternate("late")).Raw(End()), QDRTTYPE_JAVA_APPLET,
         {"Clock.class", "Face.class"}, "", 3},
        {"applet without alternate text or runs", Records().Raw(Begin(applet)).Raw(End()), QDRTTYPE_JAVA_APPLET,
         {"Clock.class", "Face.class"}, "", 3},
        {"another object type", Records().Text("before").Raw(Begin(other)).Text("inside").Raw(End(0xAA)),
         QDRTTYPE_ACTIVE_OBJECT, {}, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.records);
        // The search asks for the general type even in the applet cases, which shows that an
        // applet is found as an active object too; GetType then tells the two apart.
        QDActiveObject object(First(QDRTTYPE_ACTIVE_OBJECT));
        EXPECT_EQ(object.GetType(), c.type);
        EXPECT_EQ(object.GetActiveObjectBody()->GetClassID(),
                  c.type == QDRTTYPE_JAVA_APPLET ? QDCLASSID_QDRTJAVAAPPLETBODY : QDCLASSID_QDACTIVEOBJECTBODY);
        EXPECT_EQ(object.GetAlternateText().GetBuf(), c.alternate);
        QDActiveObjectParameters parameters;
        ASSERT_EQ(object.GetActiveObjectParameters(&parameters), 0u);
        EXPECT_EQ(parameters.GetCount(), c.parameters);
        if (c.type == QDRTTYPE_JAVA_APPLET) {
            // Converting the general handle to the applet class works only when the object found
            // is an applet. The other branch expects the same conversion to throw
            // QDERR_CONVERSION.
            QDRTJavaApplet read(object);
            EXPECT_EQ(read.GetActiveObjectType(), 1);
            EXPECT_STREQ(read.GetBaseClassName().GetBuf(), "Clock.class");
            EXPECT_STREQ(read.GetObjectName().GetBuf(), "clock");
            EXPECT_STREQ(read.GetURL().GetBuf(), "http://example.invalid/");
            EXPECT_EQ(Names(read.GetFilenames()), c.files);
        } else {
            EXPECT_EQ(object.GetActiveObjectType(), 2);
            EXPECT_EQ(Thrown([&] { QDRTJavaApplet not_one(object); }), QDERR_CONVERSION);
        }
        // Compared after all the reading above, so this also shows that asking for strings,
        // parameters and file names leaves the records as they were.
        EXPECT_EQ(Rewritten(), c.records.bytes);
    }
}

TEST_F(AppletTest, ChangesRewriteTheBeginRecordFromWhatTheObjectHolds)
{
    Active stored;
    stored.className = "A";
    stored.parameters = {Parameter("k=v")};
    stored.links = {"A.class"};
    Load(Records().Raw(Begin(stored)).Raw(End()));
    QDRTJavaApplet applet(First(QDRTTYPE_JAVA_APPLET));
    ASSERT_EQ(applet.SetURL(QDString("u")), 0u);
    ASSERT_EQ(applet.SetBaseClassName(QDString("Longer.class")), 0u);
    // Sets a text that is empty but present. The stored object had no alternate text record, so
    // this call has to add one, which the checks after the reload look for.
    ASSERT_EQ(applet.SetAlternateText(QDString("")), 0u);
    SaveAndReload();
    // A new handle is fetched after the reload, so what is read comes from the stored records and
    // not from the object that was changed.
    QDRTJavaApplet read(First(QDRTTYPE_JAVA_APPLET));
    EXPECT_STREQ(read.GetURL().GetBuf(), "u");
    EXPECT_STREQ(read.GetBaseClassName().GetBuf(), "Longer.class");
    EXPECT_EQ(Names(read.GetFilenames()), std::vector<std::string>{"A.class"});
    QDActiveObjectParameters parameters;
    ASSERT_EQ(read.GetActiveObjectParameters(&parameters), 0u);
    // ASSERT and not EXPECT, because the next lines index the first entry.
    ASSERT_EQ(parameters.GetCount(), 1u);
    EXPECT_STREQ(parameters[0].GetParameterName().GetBuf(), "k");
    EXPECT_STREQ(parameters[0].GetValueString().GetBuf(), "v");
    // An empty alternate text is a record of its fixed part alone.
    ASSERT_FALSE(read.GetActiveObjectBody()->GetAlternateTextRecord().IsNull());
    EXPECT_EQ(read.GetActiveObjectBody()->GetAlternateTextRecord().GetRTObjectBody()->GetSize(), 12u);
    EXPECT_STREQ(read.GetAlternateText().GetBuf(), "");
    // The expected bytes start from the stored object and change only what was set, so link and
    // parameter must survive untouched. The lengths in the header have to follow too: the class
    // name grows from 1 byte to 12.
    Active expected = stored;
    expected.url = "u";
    expected.className = "Longer.class";
    EXPECT_EQ(Rewritten(), Records().Raw(Begin(expected)).Raw(Alternate("")).Raw(End()).bytes);
}

TEST_F(AppletTest, DamagedActiveObjectsStopTheParse)
{
    Active applet;
    applet.className = "C";
    Active pastTheEnd = applet;
    std::string tooLong = Begin(pastTheEnd);
    // The index skips the 12 bytes of the record's fixed part and goes 28 bytes into the data
    // behind it, where the length of the class name stands. The real name, "C", has one byte.
    tooLong[12 + 28] = 40;  // the class name claims more bytes than the record holds
    Active noEquals = applet;
    noEquals.parameters = {Parameter("width")};
    // The record's own lengths agree, 16 in all with 4 bytes of data, so it can be walked as a
    // record. The object's header needs far more than those 4 bytes: the class name length alone
    // lies 28 bytes in.
    std::string shortHeader = Le16(0xFFAD) + Le16(12 + 4) + Le16(15) + Le32(9) + Le16(4) + Le16(0) + Le16(1);
    struct Case {
        const char* name;
        Records records;
    };
    // The first case marks the limit on text runs: an applet with two is read back in the test of
    // stored objects, and a third is refused. The others damage the begin record itself.
    const Case cases[] = {
        {"a third text record", Records().Raw(Begin(applet)).Text("1").Text("2").Text("3").Raw(End())},
        {"a string that runs past the record", Records().Raw(tooLong).Raw(End())},
        {"a string parameter without a value", Records().Raw(Begin(noEquals)).Raw(End())},
        {"a header cut short", Records().Raw(shortHeader).Raw(End())},
    };
    // The handler is set on the session and not on a note, so it stays in force for the whole loop
    // and has to be taken off again afterwards.
    session.SetRTParserErrorHandler(Record);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Makes the comparison below count only this case's calls; it expects exactly one entry
        // for each damaged field.
        handled.clear();
        NOTEID damaged = SavedComposite({{"Body", c.records.bytes}});
        QDNote opened = Opened(damaged);
        QDRichTextBody* field = Field(opened, "Body");
        QDRTCursor cursor;
        EXPECT_EQ(field->GetCursor(&cursor), QDERR_RICH_TEXT_OBJECT_INVALID);
        EXPECT_EQ(handled, std::vector<QDRESULT>{QDERR_RICH_TEXT_OBJECT_INVALID}) << "the handler heard of it";
    }
    session.SetRTParserErrorHandler(nullptr);

    // The reader's hooks refuse a missing record.
    QDRTJavaApplet keep(new QDRTJavaAppletBody(SIG_CDV4HOTSPOTBEGIN));
    // The pointer is only borrowed: `keep` holds the body and has to outlive its use. The local
    // name also hides the fixture's own `body` for the rest of this test.
    QDActiveObjectBody* body = keep.GetActiveObjectBody();
    EXPECT_EQ(body->SetHotspotEnd(nullptr), QDERR_NULL_POINTER);
    EXPECT_EQ(body->SetAlternateTextRecord(nullptr), QDERR_NULL_POINTER);
    // A handle that holds no body is refused in the same way as a null pointer, so a caller cannot
    // attach an alternate text record that is not there.
    QDRTObject empty;
    EXPECT_EQ(body->SetAlternateTextRecord(&empty), QDERR_NULL_POINTER);
}

TEST_F(AppletTest, ANewAppletIsSavedWithItsFilesAsAttachmentsOfTheNote)
{
    // Both files have to be on disk before the applet is created, because creating it reads each
    // listed name from the directory and attaches it.
    WriteFile("Clock.class", "clock bytes");
    WriteFile("Face.class", "face bytes");
    Load(Records().Raw(RefRecord(1)).Text("x"));
    QDText files;
    files << QDString("Clock.class") << QDString("Face.class");
    QDRichText text(body);
    QDRTJavaApplet made;
    ASSERT_EQ(text.CreateJavaApplet(QDString("Clock.class"), QDString("A clock"), files, QDString(Directory().c_str()),
                                    nullptr, &made),
              0u);
    ASSERT_FALSE(made.IsNull());
    // The list keeps the order in which the names were given. The refused imports that follow are
    // checked against this same list.
    EXPECT_EQ(Names(made.GetFilenames()), (std::vector<std::string>{"Clock.class", "Face.class"}));
    // A file listed already, and one that is not there: refused, the applet stays as it was.
    EXPECT_EQ(made.ImportFile(QDString("Clock.class"), QDString(Directory().c_str())), QDERR_ALREADY_IN_LIST);
    // Only that this is an error is checked, not which one, since the status comes from the
    // attempt to read a file that is not there.
    EXPECT_TRUE(QDIsError(made.ImportFile(QDString("Missing.class"), QDString(Directory().c_str()))));
    EXPECT_EQ(made.ImportFile(QDString(""), QDString(Directory().c_str())), QDERR_INVALID_PARAMETER);
    EXPECT_EQ(Names(made.GetFilenames()), (std::vector<std::string>{"Clock.class", "Face.class"}));
    SaveAndReload();

    QDRTJavaApplet read(First(QDRTTYPE_JAVA_APPLET));
    EXPECT_EQ(read.GetActiveObjectType(), 1);
    // Neither the width nor the code base was given when the applet was created, so this line and
    // the next check the defaults written for a new applet.
    EXPECT_EQ(read.GetActiveObjectBody()->GetWidth(), 200u);
    EXPECT_STREQ(read.GetCodeBase().GetBuf(), DefaultCodeBaseString);
    EXPECT_STREQ(read.GetBaseClassName().GetBuf(), "Clock.class");
    EXPECT_STREQ(read.GetAlternateText().GetBuf(), "A clock");
    EXPECT_EQ(Names(read.GetFilenames()), (std::vector<std::string>{"Clock.class", "Face.class"}));
    EXPECT_TRUE(note.HasAttachment(QDString("Clock.class")));
    // The refused import must leave no trace in the note either, not only in the applet's list.
    EXPECT_FALSE(note.HasAttachment(QDString("Missing.class")));
    EXPECT_EQ(Attached(note, "Face.class"), "face bytes");

    // An applet that stands in no rich text has no note to take files.
    QDRTJavaApplet loose;
    // Sets up an applet through a setter alone. It is never inserted anywhere, so the import below
    // has a file to read but no note to put it in, and answers with a warning while the list stays
    // empty.
    ASSERT_EQ(loose.SetBaseClassName(QDString("Loose")), 0u);
    EXPECT_EQ(loose.ImportFile(QDString("Clock.class"), QDString(Directory().c_str())), QDWARN_NOT_FOUND);
    EXPECT_TRUE(Names(loose.GetFilenames()).empty());
}

// Importing a file whose name the note has attached already replaces that attachment, but only
// once the new file is attached: one that cannot be attached leaves the old attachment as it was.
TEST_F(AppletTest, ImportingOverAnAttachmentOfTheNameKeepsItUntilTheFileIsAttached)
{
    WriteFile("Clock.class", "clock bytes");
    WriteFile("old-face.bin", "old face");
    Load(Records().Raw(RefRecord(1)).Text("x"));
    // The attachment is called Face.class but its bytes come from old-face.bin. The directory
    // therefore holds no Face.class yet, which is what makes the first import below fail.
    ASSERT_EQ(note.GetNoteBody()->CreateAttachment(QDString((Directory() + "/old-face.bin").c_str()), 0,
                                                   QDString("Face.class"), 0, nullptr),
              0u);
    QDRichText text(body);
    QDRTJavaApplet made;
    // Only Clock.class is listed. Were Face.class listed too, importing it would be refused as
    // already in the list and the replacement would never be tried.
    ASSERT_EQ(text.CreateJavaApplet(QDString("Clock.class"), QDString("A clock"), QDString("Clock.class"),
                                    QDString(Directory().c_str()), nullptr, &made),
              0u);
    // Reads the attachments afresh on each call, from whatever note the fixture holds at that
    // time, so it also works after a reload. The names are sorted because their order in the note
    // is not under test.
    auto names = [&] {
        QDAttachmentArray all;
        EXPECT_EQ(note.GetNoteBody()->GetAttachments(&all), 0u);
        std::vector<std::string> found;
        for (DWORD i = 0; i < all.GetCount(); ++i)
            found.push_back(all[i].GetAttachmentName().GetBuf());
        std::sort(found.begin(), found.end());
        return found;
    };

    // No Face.class in the directory: refused, and the note keeps the one it has.
    EXPECT_TRUE(QDIsError(made.ImportFile(QDString("Face.class"), QDString(Directory().c_str()))));
    EXPECT_EQ(Names(made.GetFilenames()), (std::vector<std::string>{"Clock.class"}));
    EXPECT_EQ(names(), (std::vector<std::string>{"Clock.class", "Face.class"}));
    EXPECT_EQ(Attached(note, "Face.class"), "old face");

    // With the file there, it takes the old one's place under the name and nothing else is left.
    WriteFile("Face.class", "new face");
    ASSERT_EQ(made.ImportFile(QDString("Face.class"), QDString(Directory().c_str())), 0u);
    EXPECT_EQ(Names(made.GetFilenames()), (std::vector<std::string>{"Clock.class", "Face.class"}));
    // Exactly two names, so neither a second attachment of the name nor a leftover from the
    // replacement remains in the open note. The same check is repeated after the reload for the
    // stored note.
    EXPECT_EQ(names(), (std::vector<std::string>{"Clock.class", "Face.class"}));
    EXPECT_EQ(Attached(note, "Face.class"), "new face");
    SaveAndReload();
    EXPECT_EQ(names(), (std::vector<std::string>{"Clock.class", "Face.class"}));
    EXPECT_EQ(Attached(note, "Face.class"), "new face");
}

TEST_F(AppletTest, ACopyInAnotherNoteTakesTheAppletsFilesAlong)
{
    WriteFile("Clock.class", "clock bytes");
    QDNote from;
    QDRichText sourceText;
    QDRTJavaApplet applet;
    ASSERT_NO_FATAL_FAILURE(AppletInANoteOfItsOwn(from, sourceText, applet));

    // Loads the target as the fixture's note, while the source stays open in `from`. From here
    // `note` and `top` mean the target.
    Load(Records().Raw(RefRecord(1)).Text("target"));
    QDRTCursor at = At(1, 2);
    QDRTObject placed;
    ASSERT_EQ(top.Insert(applet, &at, &placed), 0u);
    ASSERT_FALSE(placed.IsNull());
    // Insert reports the object it placed, and its body must differ from the source's; otherwise
    // one body would stand in two notes and a change to one would show in the other.
    EXPECT_NE(placed.GetRTObjectBody(), applet.GetRTObjectBody()) << "a copy went in";
    EXPECT_TRUE(note.HasAttachment(QDString("Clock.class")));
    SaveAndReload();
    EXPECT_EQ(Attached(note, "Clock.class"), "clock bytes");
    QDRTJavaApplet read(First(QDRTTYPE_JAVA_APPLET));
    EXPECT_EQ(Names(read.GetFilenames()), std::vector<std::string>{"Clock.class"});

    // A copy within the one note keeps the attachment it would copy from.
    QDRTCursor front = At(1, 1);
    // Here source and target are the same note, so the attachment to copy from is also the one of
    // that name in the target. Deleting it first to make room would lose the only copy.
    ASSERT_EQ(top.Insert(read, &front, nullptr), 0u);
    SaveAndReload();
    EXPECT_EQ(Attached(note, "Clock.class"), "clock bytes");
}

// A copy into a note that has an attachment of a file's name already puts the applet's file in its
// place, under the name, and leaves nothing else behind.
TEST_F(AppletTest, ACopyReplacesTheTargetsAttachmentOfTheName)
{
    WriteFile("Clock.class", "clock bytes");
    WriteFile("stale.bin", "stale");
    QDNote from;
    QDRichText sourceText;
    QDRTJavaApplet applet;
    ASSERT_NO_FATAL_FAILURE(AppletInANoteOfItsOwn(from, sourceText, applet));

    Load(Records().Raw(RefRecord(1)).Text("target"));
    // The target gets its own Clock.class with other contents. Only the contents can then tell
    // whether the applet's file took its place.
    ASSERT_EQ(note.GetNoteBody()->CreateAttachment(QDString((Directory() + "/stale.bin").c_str()), 0,
                                                   QDString("Clock.class"), 0, nullptr),
              0u);
    QDRTCursor at = At(1, 2);
    ASSERT_EQ(top.Insert(applet, &at, nullptr), 0u);
    SaveAndReload();
    QDAttachmentArray all;
    ASSERT_EQ(note.GetNoteBody()->GetAttachments(&all), 0u);
    // One entry in all: the old attachment is gone and no helper attachment is left. It is an
    // ASSERT because the next line reads the first entry.
    ASSERT_EQ(all.GetCount(), 1u);
    EXPECT_STREQ(all[0].GetAttachmentName().GetBuf(), "Clock.class");
    EXPECT_EQ(Attached(note, "Clock.class"), "clock bytes");
}

/* An applet in the note's rich text listing the files, each imported from the test directory. */
QDRTJavaApplet AppletWith(QDRichText& text, const std::vector<std::string>& files, const std::string& dir)
{
    QDText names;
    for (const std::string& f : files)
        names << QDString(f.c_str());
    QDRTJavaApplet made;
    // Main.class is the class name but need not be among the files. EXPECT is used because the
    // function returns a value; after a failure the returned handle may have no body, so a caller
    // can check IsNull.
    EXPECT_EQ(text.CreateJavaApplet(QDString("Main.class"), QDString("alt"), names, QDString(dir.c_str()), nullptr,
                                    &made),
              0u);
    return made;
}

TEST_F(AppletTest, FilesAreExportedReimportedRemovedAndReordered)
{
    WriteFile("A.class", "a1");
    WriteFile("B.class", "b1");
    WriteFile("C.class", "c1");
    Load(Records().Raw(RefRecord(1)).Text("x"));
    QDRichText text(body);
    QDRTJavaApplet applet = AppletWith(text, {"A.class", "B.class", "C.class"}, Directory());
    ASSERT_FALSE(applet.IsNull());
    const QDString dir(Directory().c_str());

    // Export: one file to a path of the caller's, all of them into a directory.
    const std::string out = (temp.dir().path() / "out").string();
    std::filesystem::create_directory(out);
    // ExportFile takes a full path, so the file on disk can have another name than the attachment.
    // ExportAllFiles takes only a directory and uses the listed names.
    ASSERT_EQ(applet.ExportFile(QDString("B.class"), QDString((out + "/b.bin").c_str())), 0u);
    EXPECT_EQ(ReadAll(out + "/b.bin"), "b1");
    ASSERT_EQ(applet.ExportAllFiles(QDString(out.c_str())), 0u);
    ASSERT_EQ(applet.ExportAllFiles(QDString((out + "/").c_str())), 0u) << "a trailing separator is the same";
    // The second export ran over the files of the first and still succeeded, so files already in
    // the directory are no obstacle.
    EXPECT_EQ(ReadAll(out + "/A.class"), "a1");
    EXPECT_EQ(ReadAll(out + "/C.class"), "c1");

    // Reimport: the attachment takes the file's new contents; the list keeps its order.
    WriteFile("B.class", "b2");
    ASSERT_EQ(applet.ReimportFile(QDString("B.class"), dir), 0u);
    EXPECT_EQ(Attached(note, "B.class"), "b2");
    EXPECT_EQ(Names(applet.GetFilenames()), (std::vector<std::string>{"A.class", "B.class", "C.class"}));
    // Only this file changes between the two reimports, so its new contents show that reimporting
    // all files reaches a name the single reimport did not touch.
    WriteFile("A.class", "a2");
    ASSERT_EQ(applet.ReimportAllFiles(dir), 0u);
    EXPECT_EQ(Attached(note, "A.class"), "a2");

    // Reorder: the last file first, then a file to its own place.
    ASSERT_EQ(applet.ReorderFilename(QDString("C.class"), 0), 0u);
    // C.class goes from position 2 to 0, and the two before it move up by one: A.class from 0 to
    // 1, B.class from 1 to 2.
    EXPECT_EQ(Names(applet.GetFilenames()), (std::vector<std::string>{"C.class", "A.class", "B.class"}));
    // A.class is already at position 1. Moving a name to its own place succeeds and must neither
    // drop nor double it.
    ASSERT_EQ(applet.ReorderFilename(QDString("A.class"), 1), 0u);
    EXPECT_EQ(Names(applet.GetFilenames()), (std::vector<std::string>{"C.class", "A.class", "B.class"}));

    // Remove: out of the note and out of the list.
    ASSERT_EQ(applet.RemoveFile(QDString("B.class")), 0u);
    EXPECT_FALSE(note.HasAttachment(QDString("B.class")));
    EXPECT_EQ(Names(applet.GetFilenames()), (std::vector<std::string>{"C.class", "A.class"}));
    SaveAndReload();
    // The reload replaced the note, so the applet is fetched again; the removals below have to act
    // on attachments of the note that is open now.
    QDRTJavaApplet read(First(QDRTTYPE_JAVA_APPLET));
    EXPECT_EQ(Names(read.GetFilenames()), (std::vector<std::string>{"C.class", "A.class"}))
        << "the stored list and its count agree";
    ASSERT_EQ(read.RemoveAllFiles(), 0u);
    EXPECT_TRUE(Names(read.GetFilenames()).empty());
    EXPECT_FALSE(note.HasAttachment(QDString("A.class")));
    EXPECT_FALSE(note.HasAttachment(QDString("C.class")));
    EXPECT_EQ(read.RemoveAllFiles(), 0u) << "no files: nothing to do";
}

TEST_F(AppletTest, FileOperationsRefuseWhatTheyCannotDo)
{
    WriteFile("A.class", "a1");
    WriteFile("B.class", "b1");
    Load(Records().Raw(RefRecord(1)).Text("x"));
    QDRichText text(body);
    QDRTJavaApplet applet = AppletWith(text, {"A.class", "B.class"}, Directory());
    const QDString dir(Directory().c_str());
    const QDString path((temp.dir().path() / "x.bin").string().c_str());
    // Each call is kept as a function and not run while the table is built. It runs inside the
    // loop, one at a time, and can be run a second time under other error settings.
    struct Case {
        const char* what;
        std::function<QDRESULT()> call;
        QDRESULT expected;
    };
    // With two files listed the valid positions are 0 and 1, so both 3 and the count itself, 2,
    // are out of range. An unlisted name gives QDERR_NOT_FOUND when reordering but
    // QDERR_JAVA_CODE_MISSING when a file is involved.
    const std::vector<Case> cases = {
        {"reimport of a name not listed", [&] { return applet.ReimportFile(QDString("Z.class"), dir); },
         QDERR_JAVA_CODE_MISSING},
        {"reimport with no directory", [&] { return applet.ReimportFile(QDString("A.class"), QDString("")); },
         QDERR_INVALID_PARAMETER},
        {"export of a name not listed", [&] { return applet.ExportFile(QDString("Z.class"), path); },
         QDERR_JAVA_CODE_MISSING},
        {"remove of a name not listed", [&] { return applet.RemoveFile(QDString("Z.class")); },
         QDERR_JAVA_CODE_MISSING},
        {"remove of an empty name", [&] { return applet.RemoveFile(QDString("")); }, QDERR_INVALID_PARAMETER},
        {"reorder past the end", [&] { return applet.ReorderFilename(QDString("A.class"), 3); },
         QDERR_SUBSCRIPT_RANGE},
        {"reorder to the count", [&] { return applet.ReorderFilename(QDString("A.class"), 2); },
         QDERR_SUBSCRIPT_RANGE},
        {"reorder of a name not listed", [&] { return applet.ReorderFilename(QDString("Z.class"), 0); },
         QDERR_NOT_FOUND},
        {"import of a path", [&] { return applet.ImportFile(QDString("../A.class"), dir); },
         QDERR_INVALID_PARAMETER},
        {"import of a drive", [&] { return applet.ImportFile(QDString("C:A.class"), dir); },
         QDERR_INVALID_PARAMETER},
    };
    // All cases run on the one applet without a fresh start between them, so the single check of
    // the list afterwards covers every refusal.
    for (const Case& c : cases)
        EXPECT_EQ(c.call(), c.expected) << c.what;
    EXPECT_EQ(Names(applet.GetFilenames()), (std::vector<std::string>{"A.class", "B.class"})) << "nothing changed";

    // A listed file whose attachment went elsewhere can neither be exported nor removed.
    ASSERT_EQ(note.GetNoteBody()->DeleteAttachment(QDString("B.class"), 0), 0u);
    EXPECT_EQ(applet.ExportFile(QDString("B.class"), path), QDERR_JAVA_CODE_MISSING);
    EXPECT_EQ(applet.RemoveFile(QDString("B.class")), QDERR_JAVA_CODE_MISSING);
    // The name stays listed although its attachment is gone: a removal that fails must not shorten
    // the list.
    EXPECT_EQ(Names(applet.GetFilenames()), (std::vector<std::string>{"A.class", "B.class"}));

    // A handle without a body: the operations on listed files answer so, the imports make a new
    // applet.
    QDRTJavaApplet none;
    const Case empty[] = {
        {"export", [&] { return none.ExportFile(QDString("A.class"), path); }, QDERR_NO_BODY},
        {"export all", [&] { return none.ExportAllFiles(dir); }, QDERR_NO_BODY},
        {"remove", [&] { return none.RemoveFile(QDString("A.class")); }, QDERR_NO_BODY},
        {"remove all", [&] { return none.RemoveAllFiles(); }, QDERR_NO_BODY},
        {"reorder", [&] { return none.ReorderFilename(QDString("A.class"), 0); }, QDERR_NO_BODY},
    };
    for (const Case& c : empty) {
        EXPECT_EQ(c.call(), c.expected) << c.what;
        EXPECT_TRUE(none.IsNull()) << c.what << ": no body made";
        // The scope ends with each turn of the loop, so the plain call of the next case returns
        // its status again and does not throw.
        QDThrowAllErrorsScope loud;
        EXPECT_EQ(Thrown(c.call), c.expected) << c.what << ", thrown when all errors are";
    }
    // This has to come after the loop, because it gives the handle a body, and the cases above
    // need it without one. With no files listed there is nothing to read, hence the status 0.
    EXPECT_EQ(none.ReimportAllFiles(dir), 0u);
    EXPECT_FALSE(none.IsNull());
}

/* Stored rich text can list any name: one that is no plain file name must not lead an export out
 * of the chosen directory, nor a reimport to read from elsewhere. */
TEST_F(AppletTest, StoredFileNamesReachNoPathOutsideTheDirectory)
{
    const std::string inside = (temp.dir().path() / "in").string();
    std::filesystem::create_directory(inside);
    WriteFile("evil.class", "outside");  // one level above "in"
    // The names cover a step up with either separator, an absolute path, a drive prefix and a bare
    // parent directory. Both separators are tried whatever the platform, since stored text can
    // come from another one.
    for (const char* name : {"../evil.class", "..\\evil.class", "/tmp/evil.class", "C:evil.class", ".."}) {
        SCOPED_TRACE(name);
        Active stored;
        stored.className = "Main.class";
        // The name is written straight into the stored record, because ImportFile refuses such
        // names and so could not bring one into the list.
        stored.links = {name};
        NOTEID id = SavedComposite({{"Body", Records().Raw(Begin(stored)).Raw(End()).bytes}});
        QDNote opened = Opened(id);
        QDRichTextBody* field = Field(opened, "Body");
        QDRTCursor cursor;
        // The parse accepts the odd name and succeeds. It is refused only when a file operation is
        // about to use it as a path.
        ASSERT_EQ(field->GetCursor(&cursor), 0u);
        QDRTObject found;
        ASSERT_EQ(field->GetRTContainer()->GetRTContainerBody()->FindFirst(QDRTTYPE_JAVA_APPLET, found), 0u);
        QDRTJavaApplet applet(found);
        EXPECT_EQ(applet.ReimportFile(QDString(name), QDString(inside.c_str())), QDERR_INVALID_PARAMETER);
        EXPECT_FALSE(opened.HasAttachment(QDString("evil.class"))) << "nothing was read from outside";
        EXPECT_EQ(applet.ExportAllFiles(QDString(inside.c_str())), QDERR_INVALID_PARAMETER);
        // Also needed for the next name, which uses the same directory: anything left here would
        // fail the later turns as well.
        EXPECT_TRUE(std::filesystem::is_empty(inside)) << "nothing was written";
        // Exporting "../evil.class" into the inner directory would land on this very file, so its
        // unchanged contents show that it was not overwritten.
        EXPECT_EQ(ReadAll((temp.dir().path() / "evil.class").string()), "outside");
    }
}

TEST_F(AppletTest, ObjectsTakenOutAndHeldKeepTheRecordsTheyHoldBesideTheirChildren)
{
    Active stored;
    stored.className = "C";
    // The length is the 12 bytes of the fixed part (two 16-bit and two 32-bit values) plus the 4
    // bytes of "CODE".
    std::string script = Le16(0xFFB1) + Le16(12 + 4) + Le32(0) + Le32(0) + "CODE";
    Load(Records()
             .Raw(Begin(stored))
             .Raw(Alternate("kept text"))
             .Raw(End())
             .Raw(Le16(0xFFAD) + Le16(12 + 3) + Le16(2) + Le32(0x10010105) + Le16(3) + "Sub")
             .Raw(script)
             .Text("run")
             .Raw(End()));
    // Both handles are taken before the objects are removed, since a search of the container could
    // no longer find them afterwards; from then on the handles are what the test reads through.
    QDActiveObject applet(First(QDRTTYPE_JAVA_APPLET));
    QDActionHotspot hotspot(First(QDRTTYPE_ACTION_HOTSPOT));
    ASSERT_EQ(applet.GetRTObjectBody()->RemoveThis(1), 0u);
    ASSERT_EQ(hotspot.GetRTObjectBody()->RemoveThis(1), 0u);
    // The item's memory goes with the note; what the objects read afterwards is their own.
    top = QDRTContainer();
    // The fixture's container handle and raw field pointer refer to the note about to be closed,
    // so both are cleared first and nothing can reach the field through them later.
    body = nullptr;
    ASSERT_EQ(note.Close(), 0u);
    note = QDNote();
    EXPECT_STREQ(applet.GetAlternateText().GetBuf(), "kept text");
    QDOrvaneScript back;
    ASSERT_EQ(hotspot.GetOrvaneScript(&back), 0u);
    // Compared by length, as the script code is a run of bytes whose end is given by its length
    // and not by a closing zero.
    EXPECT_EQ(std::string(back.GetObjectCode(), back.GetObjectCodeLength()), "CODE");
}

/* Action hotspots, buttons of each newer kind, applets and other active objects as stored. */
Records ActiveCorpus()
{
    Active applet;
    applet.url = "u";
    applet.codeBase = "pellum:///./$FILE";
    applet.className = "Main.class";
    const QDFormula formula(QDString("@Now"));
    applet.parameters = {Parameter("speed=3"), Parameter("f", std::string(formula.GetCode(), formula.GetCodeLength()))};
    applet.links = {"Main.class"};
    Active other;
    other.objectType = 3;
    other.objectName = "o";
    // The braces make strings from a list of characters; with parentheses the first value would be
    // taken as a repeat count. In both pieces the second byte equals the piece's length: 2, and 2
    // plus the 4 bytes of Le32(1), which is 6.
    const std::string stream = std::string{char(0x81), 2} + std::string{char(0x8A), 6} + Le32(1);
    // Builds a begin record whose two lengths both follow from the data, so they cannot disagree.
    // For "Sub Go", 6 bytes, the record length is 18 and the data length 6.
    auto begin = [](unsigned sig, unsigned type, unsigned flags, const std::string& data) {
        return Le16(sig) + Le16(12 + (unsigned)data.size()) + Le16(type) + Le32(flags) +
               Le16((unsigned)data.size()) + data;
    };
    Records r;
    // The records stand in the order they are stored, and each object has to be closed before the
    // next begins. The script of 3 bytes makes a record of odd length, 15, so padding is covered
    // too. The button has two begin records but a single end record, End(0xAA).
    r.Raw(begin(0xFFAD, 2, 0x10010105, "Sub Go"))
        .Raw(Le16(0xFFB1) + Le16(15) + Le32(0) + Le32(0) + "abc")
        .Text("script hotspot")
        .Raw(End())
        .Raw(begin(0xFFAD, 2, 0x10010085, Le16(0x10) + stream))
        .Text("action hotspot")
        .Raw(End())
        .Raw(begin(0xFFAD, 3, 0x10010088, Le16(0x10) + stream))
        .Raw(Le16(0xFFAB) + Le16(18) + Le32(0) + Le16(0) + Le16(0) + Le16(1) + Le32(0x0A000001))
        .Raw(begin(0xFFA9, 3, 0x10010018, "fallback"))
        .Text("button")
        .Raw(End(0xAA))
        .Raw(Begin(applet))
        .Raw(Alternate("alt"))
        .Text("first")
        .Raw(End())
        .Raw(Begin(other))
        .Raw(End());
    return r;
}

/* The child: open the note the parent saved, parse its field and save it again in full. */
TEST(ActiveObjectProcess, ParsesAndRewritesTheFieldOfTheParent)
{
    // Runs in a second process. The directory and note ID come from the two environment variables,
    // whose names must match those the parent test sets when it starts this case.
    InParentField("QD_ACTIVE_CHILD_DIR", "QD_ACTIVE_CHILD_ID", [](QDNote& note, QDRichText& text) {
        QDRTCursor cursor;
        // Asking for a cursor comes first, so that a field that does not parse stops the test
        // here, before the container is searched.
        ASSERT_EQ(text.GetCursor(&cursor), 0u);
        QDRTObject found;
        QDRTContainerBody* top = text.GetRichTextBody()->GetRTContainer()->GetRTContainerBody();
        for (QDRTTYPE type : {QDRTTYPE_ACTION_HOTSPOT, QDRTTYPE_BUTTON, QDRTTYPE_JAVA_APPLET, QDRTTYPE_ACTIVE_OBJECT})
            EXPECT_EQ(top->FindFirst(type, found), 0u) << "type " << int(type);
        // The field is written before the note, as the note's save is what puts the new field in
        // the store for the parent to read.
        ASSERT_EQ(text.Save("Body"), 0u);
        ASSERT_EQ(note.Save(), 0u);
    });
}

TEST_F(AppletTest, AnotherProcessWritesActiveObjectsBackByteForByte)
{
    const std::string corpus = ActiveCorpus().bytes;
    NOTEID saved = SavedComposite({{"Body", corpus}});
    // The child is picked by its suite and test name, so renaming that test means changing this
    // string too.
    RunChildCase("ActiveObjectProcess.ParsesAndRewritesTheFieldOfTheParent",
                 {"QD_ACTIVE_CHILD_DIR=" + temp.dir().path().string(), "QD_ACTIVE_CHILD_ID=" + std::to_string(saved)});
    // Read from the store after the child has saved. The expected list has a single entry, so the
    // field must still be one value and equal the corpus in every byte.
    EXPECT_EQ(StoredValues(saved, "Body"), std::vector<std::string>{corpus});
}

}  // namespace
}  // namespace qdtest
