/*
 * tour: an API program that walks through what the library does, one step at a time, on a fresh
 * data directory of its own (or the one named by the first argument).
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "check.h"
#include "pcident.h"
#include "pctime.h"
#include "qdacl.h"
#include "qdaction.h"
#include "qdagent.h"
#include "qdattach.h"
#include "qddb.h"
#include "qddbarr.h"
#include "qddoc.h"
#include "qddtime.h"
#include "qddts.h"
#include "qdcal.h"
#include "qdmail.h"
#include "qdcreopt.h"
#include "qdform.h"
#include "qdformula.h"
#include "qdhotspt.h"
#include "qdft.h"
#include "qdnum.h"
#include "qdnote.h"
#include "qdparstl.h"
#include "qdrepopt.h"
#include "qdrtcont.h"
#include "qdrtcrsr.h"
#include "qdrtext.h"
#include "qdrtgrph.h"
#include "qdrtlink.h"
#include "qdsbform.h"
#include "qdsearch.h"
#include "qdinter.h"
#include "qdlogent.h"
#include "qdmqb.h"
#include "qdreg.h"
#include "qdnumber.h"
#include "qdsession.h"
#include "qdtable.h"
#include "qdstring.h"
#include "qdtext.h"
#include "qdview.h"

namespace {

void Heading(const char* title)
{
    std::printf("\n== %s\n", title);
}

/* Prints a status the way a program would show it to its user. */
void Show(const char* what, QDRESULT status)
{
    // Show only reports. CHECK ends the program on a nonzero status, warnings included, so a call
    // goes through Show where its status is part of the output or a refusal is expected, and the
    // steps after it still run.
    char text[512];
    QDGetErrorMessageText(status, text, sizeof text);
    // The label is padded to 44 columns so that the statuses line up; a longer label is not cut,
    // it only pushes its own status to the right. A status of 0 prints "(success)" whatever
    // message was fetched for it.
    std::printf("  %-44s 0x%08X  %s\n", what, (unsigned)status, status ? text : "(success)");
}

// Copies the characters into a std::string, so the result does not depend on how long the QDString
// lives. Callers hand its c_str() straight to printf, which works because the temporary string
// lasts until the end of the full expression. The pointer must not be null, since a std::string
// cannot be built from one.
std::string Text(const QDString& s)
{
    return s.GetPlatformTextPtr();
}

/* A data directory with its settings file. */
std::filesystem::path MakeDataDirectory(int argc, char** argv)
{
    std::filesystem::path root;
    if (argc > 1) {
        // A directory named on the command line is created with its missing parents, or used as it
        // is when it exists. It stays after the run; main removes only the temporary one made in
        // the other branch.
        root = argv[1];
        std::filesystem::create_directories(root);
    } else {
        // mkdtemp overwrites the six X's in place with a unique suffix and creates the directory,
        // so it needs a writable buffer that ends in them. That is why a std::string and its
        // data() are passed instead of a literal.
        std::string pattern = (std::filesystem::temp_directory_path() / "qdtour-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        // By now pattern holds the real name and no longer the template.
        root = pattern;
    }
    // Opening with trunc replaces a settings file left in a named directory by an earlier run. The
    // text is sure to be on disk once the stream is destroyed at the return, which is before main
    // passes the path to Initialize.
    std::ofstream settings(root / "PELLUM.INI", std::ios::trunc);
    // This directory plays the server: the "Server.Archive" line ties the name "Archive" to it,
    // and Databases uses that name to make a replica, to replicate and to list what is there.
    std::filesystem::create_directories(root / "archive");
    settings << "[Pellum]\nDirectory=" << root.string() << "\nUserName=Tour Guide/Example\n"
             << "Server.Archive=" << (root / "archive").string() << "\n";
    return root;
}

/* Strings, text lists, date-times, numbers and error texts. */
void Values(QDPellumSession& session)
{
    Heading("Strings and text lists");
    // begin strings
    QDString greeting(u8"Grüße aus Köln");
    QDString shared = greeting;  // shares the body until one of them changes
    // Only shared is put in upper case; greeting is printed beside it to show that it kept its own
    // text.
    CHECK(shared.ToUpper());
    std::printf("  %s -> %s (%u characters)\n", Text(greeting).c_str(), Text(shared).c_str(),
                (unsigned)greeting.GetLength());
    QDText cities;
    // The source has a blank after the commas, and trimming drops it, so cities[1] is "Köln" and
    // not " Köln". CHECK fits here because the text does contain the delimiter; a text without one
    // answers "not found", which Databases has to let through.
    CHECK(QDString(u8"Berlin, Köln, München").Parse(QDString(","), &cities, QDPARSE_TRIM));
    std::printf("  parsed %u entries; the second is \"%s\"\n", (unsigned)cities.GetCount(),
                Text(QDString(cities[1])).c_str());
    // end strings

    Heading("Date-times through the international settings");
    QDInternational intl = session.GetInternational();
    QDDatetime leapDay;
    // The order of the arguments is month, day, year. 2028 is divisible by 4 and is no century
    // year, so 29 February exists.
    CHECK(leapDay.SetDate(2, 29, 2028));
    CHECK(leapDay.SetTime(13, 45, 30, 0));
    QDString text;
    CHECK(leapDay.GetText(&text, nullptr, &intl));
    std::printf("  leap day, current settings:   %s\n", Text(text).c_str());
    // The same date-time is printed again after the order, the separator and the clock format have
    // been changed in intl, so the two lines differ in format alone.
    CHECK(intl.SetDateOrder(QDDATEORDER_DMY));
    CHECK(intl.SetDateSeparator("."));
    intl.Set24HourFormat(1);
    CHECK(leapDay.GetText(&text, nullptr, &intl));
    std::printf("  leap day, day-month-year:     %s\n", Text(text).c_str());
    QDDatetime dayAfter(leapDay);
    // The middle argument is the day, as in SetDate. One day after 29 February 2028 is 1 March, so
    // the step has to carry into the next month. The adjustment is made on dayAfter, which was
    // built from leapDay for this purpose.
    CHECK(dayAfter.AdjustDate(0, 1, 0));
    CHECK(dayAfter.GetText(&text, nullptr, &intl));
    std::printf("  one day later:                %s\n", Text(text).c_str());
    // A constructor has no return value, so the outcome of the parse comes back through this
    // variable. It is used for both parses below, and therefore has to be shown after the first
    // one before the second overwrites it.
    DWORD parseStatus = 0;
    QDDatetime parsed(QDString("07/04/2027 09:15:00 AM"), &parseStatus);
    Show("parse \"07/04/2027 09:15:00 AM\"", parseStatus);
    std::printf("  parsed back:                  %s\n", Text(parsed).c_str());
    // No order of day, month and year makes sense of three 31s, and there is no hour 25 or minute
    // 61. The status is the point here; the object itself is not read afterwards.
    QDDatetime bad(QDString("31/31/31 25:61"), &parseStatus);
    Show("parse \"31/31/31 25:61\"", parseStatus);

    Heading("Numbers");
    QDNumber price(1234567.891);
    QDNumberFormat money;
    CHECK(money.SetFormat(QDNUMBERFORMAT_CURRENCY));
    CHECK(money.SetDigits(2));
    money.SetPunctuated(1);
    // The settings are fetched afresh for the first currency line, because intl already carries
    // the changed date order, separator and clock.
    QDInternational plain = session.GetInternational();
    CHECK(price.GetText(&text, &money, &plain));
    std::printf("  as currency:   %s\n", Text(text).c_str());
    // The two separators are changed as a pair, since a "." for thousands beside a "." for
    // decimals could not be read. With two digits, 1234567.891 then shows as 1.234.567,89, next to
    // whatever currency sign the settings give.
    CHECK(intl.SetThousandSeparator("."));
    CHECK(intl.SetDecimalSeparator(","));
    CHECK(price.GetText(&text, &money, &intl));
    std::printf("  with . and ,:  %s\n", Text(text).c_str());
    QDNumber fromText;
    // ConvertString stores the value in the object and returns how the conversion went. "2.5e3" is
    // 2.5 times 1000, printed as 2500. After the failing "twelve" below the value is not read
    // again.
    Show("\"2.5e3\" as a number", fromText.ConvertString(QDString("2.5e3")));
    std::printf("  value: %g\n", fromText.GetValue());
    Show("\"twelve\" as a number", fromText.ConvertString(QDString("twelve")));

    Heading("Error texts");
    Show("a library error", QDERR_NULL_POINTER);
    Show("a library warning", QDWARN_NOT_FOUND);
    // Show prints statuses in hexadecimal, so the decimal 546 appears as 0x00000222. The same
    // message routine is asked about library, platform and unknown statuses alike.
    Show("a platform status", 546);
    Show("an unknown status", 0xC0000FFFu);
}

/* A database with documents: items of each kind, saved and read back, searched by formula and by
 * full text, listed with the data directory and replicated to a server. */
void Databases(QDPellumSession& session)
{
    Heading("A database with documents");
    QDCreateDatabaseOptions options;
    // The full-text index is asked for together with the database, so that UpdateFTIndex and
    // FTSearch further down have one to work on. Views takes the other way and calls CreateFTIndex
    // once its documents exist.
    options.SetCreateFTIndex(1);
    QDDatabase db;
    Show("CreateDatabase \"tour.vdx\"", session.CreateDatabase(QDString("tour.vdx"), QDString(), options, &db));
    CHECK(db.SetTitle(QDString("The tour")));
    struct {
        const char* subject;
        double amount;
        const char* tags;
    } rows[] = {
        {"Spring cleaning of the archive", 120, "house,archive"},
        {"Quarterly report", 3400.5, "finance"},
        {"Spring catalogue", 80, "sales,print"},
    };
    for (const auto& row : rows) {
        QDDocument document;
        CHECK(db.CreateDocument(&document, QDString("Memo")));
        // Items hold lists even for a single value: a value is appended with << when writing, and
        // read back as element 0.
        QDText subject;
        subject << QDString(row.subject);
        QDText tags;
        // A text without a comma is one entry, and the answer is "not found" (no delimiter).
        if (QDRESULT status = QDString(row.tags).Parse(QDString(","), &tags, QDPARSE_TRIM); status != QDWARN_NOT_FOUND)
            CHECK(status);
        QDNumbers amount;
        amount << row.amount;
        QDDatetimes when;
        when << session.GetCurrentDatetime();
        // The last argument can receive the new item, as the rich-text steps below use it to go on
        // editing. Plain values are finished once stored, so nullptr is passed.
        CHECK(document.CreateItem(QDString("Subject"), subject, ITEM_SUMMARY, QDITEMOPTION_REPLACE, nullptr));
        CHECK(document.CreateItem(QDString("Tags"), tags, ITEM_SUMMARY, QDITEMOPTION_REPLACE, nullptr));
        CHECK(document.CreateItem(QDString("Amount"), amount, ITEM_SUMMARY, QDITEMOPTION_REPLACE, nullptr));
        CHECK(document.CreateItem(QDString("Written"), when, ITEM_SUMMARY, QDITEMOPTION_REPLACE, nullptr));
        // The subject doubles as the label, and a save that fails is printed beside it without
        // ending the loop.
        Show(row.subject, document.Save(0));
    }

    QDDocumentArray documents;
    CHECK(db.GetDocuments(&documents));
    std::printf("  %u documents; read back:\n", (unsigned)documents.GetCount());
    for (DWORD i = 0; i < documents.GetCount(); ++i) {
        // An element of the array is a document that still has to be opened before its items can
        // be read. It is closed again in the same turn, so the loop does not pile up open
        // documents.
        QDDocument document = documents[i];
        CHECK(document.Open());
        QDText subject, tags;
        QDNumbers amount;
        CHECK(document.GetItem(QDString("Subject"), &subject));
        CHECK(document.GetItem(QDString("Tags"), &tags));
        CHECK(document.GetItem(QDString("Amount"), &amount));
        QDString joined;
        // The list is joined back into one string with the separator given: "house,archive" was
        // stored as two entries and prints as "house + archive", while "finance" is a single entry
        // and gets no separator.
        CHECK(tags.GetText(&joined, QDString(" + ")));
        std::printf("    %-32s %8.2f  %s\n", Text(QDString(subject[0])).c_str(), (double)amount[0],
                    Text(joined).c_str());
        document.Close();
    }

    Heading("Formula search and full-text search");
    // begin search
    QDNoteArray spring;
    // Both conditions must hold. "Spring cleaning of the archive" fails on its amount of 120,
    // "Quarterly report" on its first word, and only "Spring catalogue" with 80 passes, so one
    // document is expected.
    QDFormula selection(QDString("SELECT @Begins(Subject; \"Spring\") & Amount < 100"));
    Show("search: Spring and under 100", db.Search(selection, &spring));
    std::printf("  %u found\n", (unsigned)spring.GetCount());
    // end search
    Show("UpdateFTIndex", db.UpdateFTIndex(nullptr));
    // The documents were saved after the index was created, so it is brought up to date before
    // this search. The "|" means or: the archive document matches on one word and the quarterly
    // report on the other, while the catalogue has neither.
    QDDocumentArray hits;
    Show("full text: archive | report", db.FTSearch(QDString("archive | report"), &hits));
    for (DWORD i = 0; i < hits.GetCount(); ++i) {
        QDDocument document = hits[i];
        CHECK(document.Open());
        QDText subject;
        CHECK(document.GetItem(QDString("Subject"), &subject));
        // The score belongs to the search, so it is read from the document handle taken out of
        // hits and not from one fetched in some other way.
        std::printf("    score %3u  %s\n", (unsigned)document.GetFTSearchScore(), Text(QDString(subject[0])).c_str());
        document.Close();
    }
    QDDocumentArray none;
    // The word occurs in none of the three documents. Show is used so that the answer to a search
    // without hits is printed, whatever its status.
    Show("full text: zeppelin", db.FTSearch(QDString("zeppelin"), &none));

    Heading("The data directory and a replica on a server");
    QDDatabase replica;
    Show("replica on \"Archive\"", session.CreateDatabaseCopyOrReplica(db, QDString("tour.vdx"), QDString("Archive"),
                                                                   QDCreateDatabaseOptions(), &replica, 1));
    // With the replica already made, the fourth document is saved in the local database alone.
    // Replicate then has something to carry, and the count printed at the end should be 4, not the
    // 3 that were there when the replica was created.
    replica.Close();
    QDDocument later;
    CHECK(db.CreateDocument(&later, QDString("Memo")));
    QDText subject;
    subject << QDString("Written after the replica was made");
    CHECK(later.CreateItem(QDString("Subject"), subject, ITEM_SUMMARY, QDITEMOPTION_REPLACE, nullptr));
    CHECK(later.Save(0));
    later.Close();
    db.Close();
    Show("Replicate with \"Archive\"", session.Replicate(QDString("Archive")));
    QDDatabaseArray local;
    CHECK(session.GetDatabases(&local, QDString(), QDString(), 0x0001));
    // Paths and titles come out of the array's body by index, so the listing needs no database
    // handle for its entries.
    for (DWORD i = 0; i < local.GetCount(); ++i)
        std::printf("  local:   %-12s %s\n", local.GetDatabaseArrayBody()->GetPath(i),
                    local.GetDatabaseArrayBody()->GetTitle(i));
    QDDatabaseArray archive;
    CHECK(session.GetDatabases(&archive, QDString("Archive"), QDString(), 0x0001));
    for (DWORD i = 0; i < archive.GetCount(); ++i)
        std::printf("  archive: %-12s %s\n", archive.GetDatabaseArrayBody()->GetPath(i),
                    archive.GetDatabaseArrayBody()->GetTitle(i));
    QDDatabase copy;
    CHECK(session.GetDatabase(QDString("tour.vdx"), &copy, QDString("Archive")));
    // GetDatabase only fills in the handle; the database is opened in a step of its own before its
    // documents are listed.
    CHECK(copy.Open());
    QDDocumentArray copied;
    CHECK(copy.GetDocuments(&copied));
    std::printf("  the archive's replica now holds %u documents\n", (unsigned)copied.GetCount());
}

/* The user's identity: an ID file named by the settings and protected by a password of its own.
 * Until registration can make one through the library, the platform's helper makes it. */
bool MakeIdentity(QDPellumSession& session, const std::filesystem::path& data)
{
    std::ifstream random("/dev/urandom", std::ios::binary);
    unsigned char bytes[12] = {};
    random.read(reinterpret_cast<char*>(bytes), sizeof bytes);
    std::string password;
    // Each byte picks one of 36 characters by its remainder: 46 gives index 10, the letter "a",
    // and 75 gives index 3, the digit "3". Twelve bytes make a password of twelve characters.
    for (unsigned char b : bytes)
        password += "0123456789abcdefghijklmnopqrstuvwxyz"[b % 36];
    std::string path = (data / "guide.id").string();
    std::string user = Text(session.GetUserNameText());
    STATUS status = PcIdFileCreate(path.c_str(), user.c_str(), password.c_str());
    Show("an ID file for the user", status);
    // Without an ID file neither the password variable nor the setting is touched, and
    // SecureDocuments leaves before it creates its database.
    if (status)
        return false;
    // The identity has two halves, the password in this environment variable and the file named by
    // "KeyFilename", and both have to be in place before Sign, Encrypt or Decrypt. The final 1
    // replaces a value that is already set. Both stay in force for the steps that follow, until
    // Administration switches to another ID file.
    setenv(ID_PASSWORD_VARIABLE, password.c_str(), 1);
    return PcEnvSetText("KeyFilename", path.c_str()) == NOERROR;
}

/* A document with text, number, date-time and attachment items, signed and encrypted. */
void SecureDocuments(QDPellumSession& session, const std::filesystem::path& data)
{
    Heading("Attachments, signatures and encryption");
    // Signing and encrypting below need the identity, so the step ends here when it could not be
    // made.
    if (!MakeIdentity(session, data))
        return;
    QDDatabase db;
    Show("CreateDatabase \"vault.vdx\"",
         session.CreateDatabase(QDString("vault.vdx"), QDString(), QDCreateDatabaseOptions(), &db));
    std::filesystem::path report = data / "report.txt";
    {
        // The inner scope closes the stream, and so writes out its buffer, before the file is
        // attached; otherwise the end of the text could still be in memory. A line is 31
        // characters plus the digits of its number. The 200 numbers have 492 digits, which makes
        // 6200 + 492 = 6692 bytes, and binary mode keeps the line ends at one byte.
        std::ofstream out(report, std::ios::binary);
        for (int line = 1; line <= 200; ++line)
            out << "line " << line << " of the quarterly figures\n";
    }

    QDDocument document;
    CHECK(db.CreateDocument(&document, QDString("Memo")));
    QDText subject;
    subject << QDString("Quarterly figures, for the guide only");
    QDNumbers amount;
    amount << 4711.0;
    QDDatetimes due;
    due << session.GetCurrentDatetime();
    // The flags decide what Sign and Encrypt work on, so they are given when the items are made,
    // before either call. Subject is signed but stays readable, Amount is signed and sealed, and
    // Due is neither.
    CHECK(document.CreateItem(QDString("Subject"), subject, ITEM_SUMMARY | ITEM_SIGN, QDITEMOPTION_REPLACE, nullptr));
    CHECK(document.CreateItem(QDString("Amount"), amount, ITEM_SIGN | ITEM_SEAL, QDITEMOPTION_REPLACE, nullptr));
    CHECK(document.CreateItem(QDString("Due"), due, ITEM_SUMMARY, QDITEMOPTION_REPLACE, nullptr));
    QDAttachment attached;
    Show("attach report.txt", document.CreateAttachment(QDString(report.string().c_str()),
                                                                      QDString("report.txt"), 0, &attached));
    std::printf("  attached %u bytes\n", (unsigned)attached.GetFileSize());
    // The order matters: the items and the attachment are in place first, then comes the
    // signature, then the encryption, and Save is last so that the stored document has both.
    Show("Sign", document.Sign());
    // Option 1: the sealed items open for the author alone.
    Show("Encrypt for the author", document.Encrypt(QDENCRYPTOPTION_1));
    Show("Save", document.Save(0));
    // The id is read after the save and before the close, and is what a fresh handle uses below to
    // fetch the stored document.
    DWORD id = document.GetNoteID();
    document.Close();

    QDDocument again;
    CHECK(db.GetDocument(id, &again));
    Show("open it again", again.Open());
    if (again.IsSigned())
        std::printf("  signed by %s\n", Text(again.GetSigner()).c_str());
    std::printf("  encrypted: %s\n", again.IsEncrypted() ? "yes" : "no");
    // Amount was sealed, so Decrypt has to come before it is read. It relies on the same ID file
    // and password that were set up by MakeIdentity.
    Show("Decrypt", again.Decrypt());
    QDText readSubject;
    QDNumbers readAmount;
    CHECK(again.GetItem(QDString("Subject"), &readSubject));
    CHECK(again.GetItem(QDString("Amount"), &readAmount));
    std::printf("  %s: %.0f\n", Text(QDString(readSubject[0])).c_str(), (double)readAmount[0]);
    // The attachment is looked up by the name given to it when it was attached, the second
    // argument of CreateAttachment, and not by the path of its source file.
    QDAttachment found;
    Show("find report.txt", again.GetAttachment(QDString("report.txt"), &found));
    std::filesystem::path copy = data / "report-copy.txt";
    // It is extracted under a new name, so the source file survives and the two can be measured
    // side by side.
    Show("extract report.txt", found.Detach(QDString(copy.string().c_str())));
    std::printf("  extracted %ju bytes, the same as attached: %s\n", (uintmax_t)std::filesystem::file_size(copy),
                std::filesystem::file_size(copy) == std::filesystem::file_size(report) ? "yes" : "no");
    again.Close();
    db.Close();
}

/* One entry as a line: categories by their topic, documents indented under them. */
void PrintEntry(const QDVFEntry& entry)
{
    QDText text;
    // Column 0 is taken for categories and column 1 for documents. The views printed here must
    // therefore have the shelf first and the title second, which is why Views clears their columns
    // and appends its own in that order.
    text = entry.GetColumnItem(entry.IsCategory() ? 0 : 1);
    // A column without text leaves no body behind the list, and taking element 0 would then have
    // nothing to read; such an entry prints as an empty string.
    QDString value = text.GetBodyPointer() ? (QDString)text[0] : QDString();
    // Levels count from 1, and the width of an empty string makes the indent: level 1 gives 0
    // blanks and level 2 gives 4.
    std::printf("  %*s%s %s\n", (int)(entry.GetDocLevel() - 1) * 4, "", entry.IsCategory() ? "+" : "-",
                Text(value).c_str());
}

// Works in stages that build on each other: store the books, index them, design and save a view,
// reopen it by its id with its collection, then look up, search and fill a folder from the hits.
// At the end a view kept in a second database lists the same books, so the shelf database has to
// stay open to the last.
void Views(QDPellumSession& session)
{
    Heading("A categorized view, a lookup, a search, a folder and a view over another database");
    QDDatabase db;
    QDCreateDatabaseOptions options;
    Show("CreateDatabase \"shelf.vdx\"", session.CreateDatabase(QDString("shelf.vdx"), QDString(), options, &db));
    const char* books[][2] = {{"Garden", "Roses in spring"}, {"Kitchen", "Bread at home"},
                              {"Garden", "Hedges and trees"}, {"Kitchen", "Soups of winter"}};
    for (const auto& book : books) {
        QDDocument document;
        CHECK(db.CreateDocument(&document));
        QDText shelf, title;
        shelf << QDString(book[0]);
        title << QDString(book[1]);
        CHECK(document.CreateItem(QDString("Shelf"), shelf, ITEM_SUMMARY, QDITEMOPTION_REPLACE, nullptr));
        CHECK(document.CreateItem(QDString("Title"), title, ITEM_SUMMARY, QDITEMOPTION_REPLACE, nullptr));
        CHECK(document.Save());
        document.Close();
    }
    // Made once the books are stored, because the options of this database did not ask for an
    // index. The view's FTSearch below depends on it.
    Show("CreateFTIndex", db.CreateFTIndex(0, QDString(), nullptr));

    QDViewFolder view;
    Show("CreateView \"By shelf\"", db.CreateView(QDString("By shelf"), &view));
    // A new view comes with a column of its own. Removing what is there makes Shelf column 0 and
    // Title column 1, the positions PrintEntry reads.
    CHECK(view.DeleteColumns(0, view.GetColumnCount()));
    QDVFColumn shelf, title;
    CHECK(view.AppendColumn(&shelf));
    CHECK(shelf.SetFieldName(QDString("Shelf")));
    // Sorting groups equal shelves together, and the categories are made from those groups. The
    // walk should show Garden with "Hedges and trees" and "Roses in spring", then Kitchen with
    // "Bread at home" and "Soups of winter", as titles are sorted too.
    CHECK(shelf.SetSortOption(QDVFSORTOPTION_ASCENDING));
    shelf.SetIsCategorized(1);
    CHECK(view.AppendColumn(&title));
    CHECK(title.SetFieldName(QDString("Title")));
    CHECK(title.SetSortOption(QDVFSORTOPTION_ASCENDING));
    Show("Save the design", view.Save());
    NOTEID id = view.GetNoteID();
    view.Close();

    // The handle used for designing is closed, and the saved view is bound anew by its note id.
    // Opening this one gives the collection of entries that the navigation below walks through.
    QDViewFolder opened(db.GetDatabaseBody(), id);
    Show("Open the view with its collection", opened.Open());
    std::printf("  %u entries:\n", (unsigned)opened.GetEntryCount());
    QDVFEntry entry;
    // The loop ends on the first status that is not 0. Normally that is the answer past the last
    // entry, but a failure ends it in the same way.
    for (QDRESULT s = opened.Goto(QDNAVIGATION_FIRST, &entry); s == 0; s = opened.Goto(QDNAVIGATION_NEXT, &entry))
        PrintEntry(entry);

    DWORD count = 0;
    // Find leaves the match in entry. Shelf is the categorized column, so the match is the
    // category itself, and its children are the two Kitchen books.
    Show("Find \"Kitchen\"", opened.Find(QDString("Kitchen"), &entry, &count));
    std::printf("  the category holds %u documents\n", (unsigned)entry.GetChildCount());

    QDVFNavigator hits;
    // One hit comes from each word, "Roses in spring" and "Soups of winter". The navigator is kept
    // open after the printing because the folder below is filled from it.
    Show("FTSearch \"spring OR winter\"", opened.FTSearch(QDString("spring OR winter"), &hits));
    for (QDRESULT s = hits.Goto(QDNAVIGATION_FIRST, &entry); s == 0; s = hits.Goto(QDNAVIGATION_NEXT, &entry))
        PrintEntry(entry);

    QDViewFolder folder;
    Show("CreateFolder \"To read\"", db.CreateFolder(QDString("To read"), &folder));
    Show("FolderAddDocuments (the search hits)", folder.FolderAddDocuments(hits));
    // Reads the membership through the platform's own call, which hands over a table that the
    // caller must destroy. On failure the lambda leaves before that, with no table to free. It
    // captures by reference and fetches the members anew at each call, so it shows two documents
    // after the hits are added and none after the folder is emptied.
    auto showMembers = [&] {
        IDTABLEHANDLE members = 0;
        if (STATUS status = PcFolderDocs(db.GetDatabaseBody()->GetDbHandle(), folder.GetNoteID(), &members)) {
            std::printf("  the folder's documents cannot be read (status %u)\n", (unsigned)status);
            return;
        }
        std::printf("  the folder holds %u documents\n", (unsigned)IDEntries(members));
        PcIdTableDestroy(members);
    };
    showMembers();
    // This empties the folder, not the database: the four books are still there for the view
    // opened over them further down.
    Show("FolderRemoveAllDocuments", folder.FolderRemoveAllDocuments());
    showMembers();

    // A view's design may live in one database and its documents in another: the catalogue's
    // view "Titles" shows the shelf's books, and keeps its index with them.
    QDDatabase catalogue;
    Show("CreateDatabase \"catalogue.vdx\"",
         session.CreateDatabase(QDString("catalogue.vdx"), QDString(), options, &catalogue));
    QDViewFolder titles;
    Show("CreateView \"Titles\"", catalogue.CreateView(QDString("Titles"), &titles));
    CHECK(titles.DeleteColumns(0, titles.GetColumnCount()));
    QDVFColumn first, byTitle;
    CHECK(titles.AppendColumn(&first));
    CHECK(first.SetFieldName(QDString("Shelf")));
    CHECK(titles.AppendColumn(&byTitle));
    CHECK(byTitle.SetFieldName(QDString("Title")));
    // Titles are sorted and nothing is categorized here, so the entries are plain documents and
    // PrintEntry shows column 1: "Bread at home", "Hedges and trees", "Roses in spring", "Soups of
    // winter".
    CHECK(byTitle.SetSortOption(QDVFSORTOPTION_ASCENDING));
    Show("Save the design", titles.Save());
    NOTEID titlesId = titles.GetNoteID();
    titles.Close();
    QDViewFolder overShelf(catalogue.GetDatabaseBody(), titlesId);
    // The second argument names the database whose documents are shown. The catalogue received
    // only the design, so without it there would be no books to list.
    Show("Open \"Titles\" over shelf.vdx", overShelf.Open(0, db));
    for (QDRESULT s = overShelf.Goto(QDNAVIGATION_FIRST, &entry); s == 0;
         s = overShelf.Goto(QDNAVIGATION_NEXT, &entry))
        PrintEntry(entry);
    overShelf.Close();
    catalogue.Close();

    // What was opened from the shelf database is closed first, the search hits before the view
    // they came from, and the database itself last.
    hits.Close();
    folder.Close();
    opened.Close();
    db.Close();
}

/* Rich text written out to a plain-text file and read back, through the filter modules that the
 * settings name. A filter module is code that runs in this process: only trusted paths belong in
 * "EDITIMP"n and "EDITEXP"n. */
void RichTextFilters(QDPellumSession& session, const std::filesystem::path& data)
{
    Heading("Rich text out to a text file and back, through filter modules");
    // The module macros have to be string literals, because they are joined to the text around
    // them at compile time. The "||" stops at the first setting that fails. The two settings
    // outlast this step, and RichTextWalk counts on them for its own export and import.
    if (PcEnvSetText("EDITEXP1", "Plain text,," QD_TEXT_EXPORT_MODULE ",,.TXT,") ||
        PcEnvSetText("EDITIMP1", "Plain text,," QD_TEXT_IMPORT_MODULE ",,.TXT,")) {
        std::printf("  the filter modules cannot be named in the settings\n");
        return;
    }
    QDDatabase db;
    QDCreateDatabaseOptions options;
    Show("CreateDatabase \"letters.vdx\"", session.CreateDatabase(QDString("letters.vdx"), QDString(), options, &db));
    QDDocument letter;
    CHECK(db.CreateDocument(&letter));
    QDRichText text;
    // The first Append names the note the text is for; RichTextWalk shows that later ones leave it
    // out. CreateItem then makes the item from text and hands back body, which is the handle that
    // edits and cursors use from there on.
    CHECK(text.Append(QDString("Dear reader,"), 0, letter.GetNoteBody()));
    QDRichText body;
    Show("a rich-text Body", letter.CreateItem(QDString("Body"), text, 0, QDITEMOPTION_REPLACE, &body));
    // The pair of cursors spans the whole body, so the export covers its full text. RichTextWalk
    // exports only a part by starting elsewhere.
    QDRTCursor start, end;
    CHECK(body.GetCursor(&start));
    CHECK(body.GetEndCursor(&end));
    std::string file = (data / "letter.txt").string();
    Show("Export to letter.txt", body.Export(QDString(file.c_str()), start, end, QDString()));
    // The file is read back with plain C++ streams after the export, to show what the filter
    // really wrote. Only its first line is looked at.
    std::ifstream written(file);
    std::string line;
    std::getline(written, line);
    std::printf("  letter.txt: \"%s\"\n", line.c_str());

    QDDocument copy;
    CHECK(db.CreateDocument(&copy));
    QDRichText empty;
    CHECK(empty.Append(QDString(""), 0, copy.GetNoteBody()));
    QDRichText into;
    CHECK(copy.CreateItem(QDString("Body"), empty, 0, QDITEMOPTION_REPLACE, &into));
    // No cursor is given here, since the target has no text that the imported lines would have to
    // be placed against. RichTextWalk passes one to choose the position.
    Show("Import letter.txt", into.Import(QDString(file.c_str()), nullptr, QDString()));
    std::printf("  imported: \"%s\"\n", Text(into.GetText()).c_str());
    Show("Save", copy.Save());
    db.Close();
}

/* A document whose rich text is built (two paragraphs and a link to its database), saved, read
 * back and walked with a cursor: run by run, by a text search, to the link. A part of it goes out
 * through the export filter, and the file comes back in at a cursor through the import filter. */
void RichTextWalk(QDPellumSession& session, const std::filesystem::path& data)
{
    Heading("Rich text built, saved, reloaded and walked with a cursor");
    QDDatabase db;
    QDCreateDatabaseOptions options;
    Show("CreateDatabase \"notebook.vdx\"", session.CreateDatabase(QDString("notebook.vdx"), QDString(), options, &db));
    CHECK(db.SetTitle(QDString("Notebook")));
    UNIVERSALNOTEID id{};
    {
        QDDocument page;
        CHECK(db.CreateDocument(&page));
        QDRichText text;
        CHECK(text.Append(QDString("The first paragraph."), 0, page.GetNoteBody()));
        // Text appended after this goes into a second paragraph. The search for "paragraph"
        // backwards from "second" later depends on the two sentences being apart in this order.
        CHECK(text.GetRichTextBody()->AppendParagraph());
        CHECK(text.Append(QDString("The second one, with a link: "), 0));
        QDDatabaseLink link(db);
        Show("Append a link to the database", text.Append(link, nullptr));
        QDRTCursor walker;
        CHECK(text.GetCursor(&walker));
        QDRTObject found;
        Show("GotoFirst link", walker.GotoFirst(QDRTTYPE_LINK, &found));
        // The cursor hands out a general rich-text object. Assigning it to a link handle gives
        // access to what only a link has, here its description.
        QDDatabaseLink appended;
        appended = found;
        std::printf("  link: \"%s\"\n", Text(appended.GetDescription()).c_str());
        QDRichText body;
        Show("a rich-text Body", page.CreateItem(QDString("Body"), text, 0, QDITEMOPTION_REPLACE, &body));
        Show("Save", page.Save());
        // The id is copied by value while the page is still open, because GetUniversalID returns a
        // pointer and the page is closed on the next line.
        id = *page.GetUniversalID();
        page.Close();
    }
    QDDocument page;
    // This overload looks the document up by its universal id, passed by address; elsewhere in the
    // tour the plain note id is used.
    CHECK(db.GetDocument(&id, &page));
    Show("Open the document again", page.Open());
    QDRichText body;
    Show("its Body", page.GetItem(QDString("Body"), &body));
    std::printf("  text: \"%s\"\n", Text(body.GetText()).c_str());

    QDRTCursor cursor;
    CHECK(body.GetCursor(&cursor));
    QDRTObject found;
    int runs = 0;
    // The walk visits stylized text only, so the link appears here at most through its text. It
    // stops at the first nonzero status, which is "not found" once the last run is behind it.
    for (QDRESULT at = cursor.GotoFirst(QDRTTYPE_STYLIZED_TEXT, &found); at == 0;
         at = cursor.GotoNext(QDRTTYPE_STYLIZED_TEXT, &found)) {
        QDString run;
        CHECK(found.GetText(&run));
        std::printf("  run %d: \"%s\"\n", ++runs, Text(run).c_str());
    }
    Show("GotoFirst \"SECOND\" (case folded)", cursor.GotoFirst(QDString("SECOND")));
    std::printf("  found at character %u of its run\n", (unsigned)cursor.GetOffset());
    // The hit is kept in a second cursor because the backward search on the next line moves the
    // first one. The export further down starts from this copy.
    QDRTCursor from(cursor);
    Show("GotoPrevious \"paragraph\"", cursor.GotoPrevious(QDString("paragraph")));
    QDRTObject at;
    // The cursor gives the position and this object the run it stands in; the offset printed below
    // counts within that run, not within the whole text.
    CHECK(cursor.GetRTObject(&at));
    QDString inRun;
    CHECK(at.GetText(&inRun));
    std::printf("  character %u of \"%s\"\n", (unsigned)cursor.GetOffset(), Text(inRun).c_str());

    // Export from the search hit to the end of the text, then import that file at the start.
    QDRTCursor end;
    CHECK(body.GetEndCursor(&end));
    std::string file = (data / "part.txt").string();
    Show("Export from \"second\" on to part.txt", body.Export(QDString(file.c_str()), from, end, QDString()));
    std::ifstream written(file);
    std::string line;
    std::getline(written, line);
    std::printf("  part.txt: \"%s\"\n", line.c_str());
    // The part from "second" onward goes in ahead of the text it was taken from, so those words
    // occur twice afterwards. The cursors taken before the import are not used again after it.
    QDRTCursor start;
    CHECK(body.GetCursor(&start));
    Show("Import part.txt at the start", body.Import(QDString(file.c_str()), &start, QDString()));
    std::printf("  text now: \"%s\"\n", Text(body.GetText()).c_str());
    Show("Save", page.Save());
    page.Close();
    db.Close();
}

/* A price list as a table: made in a page's rich text, laid out, filled cell by cell, saved, and
 * printed cell by cell from what the note stored. */
void PriceTable(QDPellumSession& session)
{
    Heading("A table built, laid out, filled, saved and printed cell by cell");
    QDDatabase db;
    QDCreateDatabaseOptions options;
    Show("CreateDatabase \"prices.vdx\"", session.CreateDatabase(QDString("prices.vdx"), QDString(), options, &db));
    UNIVERSALNOTEID id{};
    {
        QDDocument page;
        CHECK(db.CreateDocument(&page));
        QDRichText text;
        CHECK(text.Append(QDString("Prices:"), 0, page.GetNoteBody()));
        QDRichText body;
        Show("a rich-text Body", page.CreateItem(QDString("Body"), text, 0, QDITEMOPTION_REPLACE, &body));
        QDRTCursor end;
        CHECK(body.GetEndCursor(&end));
        QDTable table;
        Show("CreateTable 2 x 2 at the end", body.GetRichTextBody()->GetRTContainer()->CreateTable(2, 2, &end, &table));
        // The measures that follow are in the unit set on this handle, so it has to be set before
        // the first of them. The table read back later is a new handle and gets its unit again.
        table.SetUnits(QDUNITS_INCHES);
        Show("SetLeftMargin 1.5 inches", table.SetLeftMargin(1.5));
        Show("SetColumnSpacing 0.05 inches", table.SetColumnSpacing(0.05));
        Show("SetColumnWidth of column 0 to 12 inches", table.SetColumnWidth(0, 12.0));
        // Two rows were created and one is appended, which gives the three that the cell texts
        // need. The outline is drawn after this so that it encloses the added row as well.
        Show("AppendRows 1", table.AppendRows(1));
        Show("Outline with double borders", table.Outline(QDTABLEBORDERTYPE_DOUBLE));
        Show("SetBackgroundColor of the first row's cells", table(0, 0).SetBackgroundColor(7));
        CHECK(table(0, 1).SetBackgroundColor(7));
        const char* cells[3][2] = {{"Item", "Price"}, {"Tea", "4.50"}, {"Bread", "2.80"}};
        // The bounds repeat the dimensions of cells and must match the table: 2 + 1 rows by 2
        // columns. Row 0 holds the captions, whose two cells were given a background above.
        for (DWORD row = 0; row < 3; ++row)
            for (DWORD column = 0; column < 2; ++column)
                CHECK(table(row, column).Append(QDString(cells[row][column]), 0));
        // A refusal is what this call is meant to show, so it must not go through CHECK, which
        // would end the tour here.
        Show("SetColumnWidth 0 to 25 inches (too wide)", table.SetColumnWidth(0, 25.0));
        Show("Save", page.Save());
        id = *page.GetUniversalID();
        page.Close();
    }
    QDDocument page;
    CHECK(db.GetDocument(&id, &page));
    Show("Open the document again", page.Open());
    QDRichText body;
    Show("its Body", page.GetItem(QDString("Body"), &body));
    QDRTCursor cursor;
    CHECK(body.GetCursor(&cursor));
    QDRTObject found;
    Show("GotoFirst table", cursor.GotoFirst(QDRTTYPE_TABLE, &found));
    QDTable table(found);
    table.SetUnits(QDUNITS_INCHES);
    std::printf("  %u rows, %u columns, left margin %.2f in, columns %.2f and %.2f in wide\n",
                (unsigned)table.GetRowCount(), (unsigned)table.GetColumnCount(), table.GetLeftMargin(),
                table.GetColumnWidth(0), table.GetColumnWidth(1));
    // Here the bounds come from the stored table and not from constants, so the listing shows what
    // was really saved.
    for (DWORD row = 0; row < table.GetRowCount(); ++row)
        for (DWORD column = 0; column < table.GetColumnCount(); ++column) {
            QDTableCell cell = table(row, column);
            QDString content;
            CHECK(cell.GetText(&content));
            std::printf("  cell (%u, %u): %-6s top border %d, background %u\n", (unsigned)row, (unsigned)column,
                        Text(content).c_str(), (int)cell.GetTopBorderType(), (unsigned)cell.GetBackgroundColor());
        }
    // Assigning empty objects lets go of the parts of the page's rich text that these two still
    // refer to, before the page and the database are closed.
    found = QDRTObject();
    table = QDTable();
    page.Close();
    db.Close();
}

/* A postscript line with a link to the letter's database and a button that marks the letter
 * printed, both placed at the cursor (the end of the letter). */
void LetterLinkAndButton(QDDatabase& db, QDRichText& body, QDRTCursor& cursor)
{
    // The cursor belongs to the caller and is moved along: after each insertion it is set to the
    // new end, so the postscript, the link and the button follow one another in that order.
    QDRTContainer& top = *body.GetRichTextBody()->GetRTContainer();
    Show("Insert the postscript", top.Insert(QDString("\nP.S. The catalogue: "), &cursor, 1));
    CHECK(top.GetEndCursor(&cursor));
    QDDatabaseLink link(db);
    Show("Insert a link to the database", top.Insert(link, &cursor, nullptr));
    CHECK(top.GetEndCursor(&cursor));
    // Pressing the button creates the field "Printed". EditedLetter hides its office paragraph by
    // testing whether that very field is available, so the two names have to stay the same.
    QDButton button;
    Show("CreateButton \"Printed\"",
         body.CreateButton(QDString("Printed"), QDFormula(QDString("FIELD Printed := 1")), &cursor, &button));
    // The postscript folds away under a title of its own.
    QDRTCursor from, to;
    QDStylizedText run;
    DWORD offset = 0;
    if (top.FindFirstStr(QDString("P.S."), 0, run, offset) == 0 && from.Assign(run.GetStylizedTextBody(), offset, 0) == 0) {
        // The end is taken only now, after the button was made, so that the section covers the
        // link and the button as well as the words. If "P.S." is not found, the section is skipped
        // and the rest of the letter stands.
        CHECK(top.GetEndCursor(&to));
        Show("CreateStringSection \"Postscript\"", top.CreateStringSection(QDString("Postscript"), &from, &to));
    }
}

/* A cursor before the first character of the first run that holds the phrase. */
[[nodiscard]] QDRESULT CursorOnPhrase(QDRTContainer& top, const char* phrase, QDRTCursor* cursor)
{
    // The search returns the run and the offset of the phrase in it, and Assign turns the two into
    // a cursor; the last argument 0 puts it before that character. When the phrase is not found,
    // the search's status is passed on and the caller's cursor is left as it was.
    QDStylizedText run;
    DWORD offset = 0;
    if (QDRESULT status = top.FindFirstStr(QDString(phrase), 0, run, offset))
        return status;
    return cursor->Assign(run.GetStylizedTextBody(), offset, 0);
}

/* How a paragraph of the letter looks: its style's name, margin and hide formula. */
void PrintParagraph(QDRTContainer& top, const char* phrase)
{
    QDRTCursor cursor;
    QDRTObject at;
    QDParagraphStyle style;
    // Each step needs the result of the one before: phrase to cursor, cursor to the element there,
    // element to its paragraph's style. The "||" stops at the first nonzero status, and a phrase
    // that is missing costs one output line instead of ending the program.
    if (CursorOnPhrase(top, phrase, &cursor) || cursor.GetRTElement(&at) || top.FindParagraphStyle(at, style)) {
        std::printf("  \"%s\": not found\n", phrase);
        return;
    }
    std::string name = "plain";
    if (style.IsNamed())
        name = "named \"" + Text(QDNamedStyle(style).GetName()) + "\"";
    CDPABDEFINITION record{};
    CHECK(style.GetCDPABDefinition(&record));
    QDFormula hide;
    // Two answers mean "not hidden": a status other than 0, or a formula that is null. Only a real
    // formula adds the last part of the line.
    const bool hidden = style.GetHideIfFormula(&hide) == 0 && !hide.IsNull();
    // The margin is printed in twips, 1440 to the inch, so the half inch of the indented style is
    // 720. The strings built inside the call live until printf has returned, so passing their
    // c_str() is valid.
    std::printf("  %-36s %-18s left margin %4u twips%s\n", (std::string("\"") + phrase + "\"").c_str(),
                name.c_str(), (unsigned)record.LeftMargin,
                hidden ? (", hidden when " + Text(hide.GetText())).c_str() : "");
}

/* A letter written paragraph by paragraph and then styled through the editing engine: a named
 * greeting style that carries its font, an indented body, and a paragraph hidden by a formula.
 * It is saved, opened again from the database and printed with the style of each paragraph. */
void EditedLetter(QDPellumSession& session)
{
    Heading("A letter built by editing rich text");
    QDDatabase db;
    QDCreateDatabaseOptions options;
    Show("CreateDatabase \"edited.vdx\"", session.CreateDatabase(QDString("edited.vdx"), QDString(), options, &db));
    CHECK(db.SetTitle(QDString("Letters")));
    QDDocument letter;
    CHECK(db.CreateDocument(&letter));
    QDRichText text;
    CHECK(text.Append(QDString("Dear reader,"), 0, letter.GetNoteBody()));
    QDRichText body;
    Show("a rich-text Body", letter.CreateItem(QDString("Body"), text, 0, QDITEMOPTION_REPLACE, &body));
    QDRTCursor start, end;
    CHECK(body.GetCursor(&start));
    // A reference into the body's own container: the edits below change the item directly, and
    // body has to outlive top.
    QDRTContainer& top = *body.GetRichTextBody()->GetRTContainer();
    // The greeting gets a paragraph of its own, which a style can be set on; each line feed of the
    // text after it opens another.
    Show("StartNewParagraph before the greeting", top.StartNewParagraph(&start));
    // The end is looked up after the greeting has been given its paragraph, since that edit
    // changed the text. The inserted string contains four line feeds, so the letter then has five
    // paragraphs, the same five that are listed after reloading.
    CHECK(top.GetEndCursor(&end));
    Show("Insert the paragraphs",
         top.Insert(QDString("\nThank you for your letter of the ninth; the parcel left today.\n"
                             "Office copy: ship by the slow route.\nYours sincerely,\nThe editor"),
                    &end, 1));
    QDRTCursor cursor;
    QDParagraphStyle indented;
    // The unit comes first, so that the 0.5 below is taken as inches.
    CHECK(indented.SetUnits(QDUNITS_INCHES));
    CHECK(indented.SetLeftMargin(0.5));
    QDNamedStyle greeting(QDString("Greeting"), indented,
                          QDFontStyle(QDMAKEFONTID(1, QDFONTATTRIB_BOLD, 0, 10), (const QDFontTable*)nullptr));
    // The named style starts from the indented one and would bring its half inch along, so the
    // margin is set back to 0.
    CHECK(greeting.SetLeftMargin(0));
    Show("Find \"Dear reader\"", CursorOnPhrase(top, "Dear reader", &cursor));
    Show("SetParagraphStyle named \"Greeting\"", top.SetParagraphStyle(cursor, greeting));
    Show("Find \"Thank you\"", CursorOnPhrase(top, "Thank you", &cursor));
    Show("SetParagraphStyle indented", top.SetParagraphStyle(cursor, indented));
    // Built from the indented style, so the office line keeps the half-inch margin and adds only
    // the condition. The letter has no field "Printed" yet, so the line shows until the button
    // from LetterLinkAndButton writes one.
    QDParagraphStyle office(indented);
    CHECK(office.SetHideIfFormula(QDFormula(QDString("@IsAvailable(Printed)"))));
    Show("Find \"Office copy\"", CursorOnPhrase(top, "Office copy", &cursor));
    Show("SetParagraphStyle hidden by a formula", top.SetParagraphStyle(cursor, office));
    // The closing lines take the greeting's style again: its records are written once more for them.
    QDRTCursor closing, last;
    Show("Find \"Yours\"", CursorOnPhrase(top, "Yours", &closing));
    // With two cursors the style applies to the stretch between them, here "Yours sincerely," and
    // "The editor". The end is taken before the postscript exists, so that is not part of the
    // stretch.
    CHECK(top.GetEndCursor(&last));
    Show("SetParagraphStyle over the closing lines", top.SetParagraphStyle(closing, last, greeting));
    // Setting the style rewrote the records at the end of the text, so the position is looked up
    // once more before anything is inserted there.
    CHECK(top.GetEndCursor(&last));
    LetterLinkAndButton(db, body, last);
    Show("Save", letter.Save());
    const DWORD id = letter.GetNoteID();
    letter.Close();

    // The letter is read back as a plain note, bound by id through the database's body, so the
    // styles printed below come from what was stored.
    QDNote again(db.GetDatabaseBody(), id);
    Show("Open the letter again", again.Open());
    QDRichText reloaded;
    Show("GetItem \"Body\"", again.GetItem(QDString("Body"), &reloaded));
    QDRTCursor probe;
    CHECK(reloaded.GetCursor(&probe));
    QDRTContainer& stored = *reloaded.GetRichTextBody()->GetRTContainer();
    for (const char* phrase : {"Dear reader", "Thank you", "Office copy", "Yours sincerely", "The editor"})
        PrintParagraph(stored, phrase);
    std::string printed = Text(reloaded.GetText());
    // The paragraph started before the greeting leaves a line feed at the very front. It is
    // dropped so that the printed line does not begin with a separator.
    if (!printed.empty() && printed[0] == '\n')
        printed.erase(0, 1);
    // The search restarts at the front in each round and still comes to an end, because the
    // replacement " / " contains no line feed. The letter prints on a single line.
    for (std::size_t at; (at = printed.find('\n')) != std::string::npos;)
        printed.replace(at, 1, " / ");
    std::printf("  text: %s\n", printed.c_str());
    QDRTCursor walker;
    CHECK(reloaded.GetCursor(&walker));
    QDRTObject found;
    // GotoFirst starts from the beginning of the text, so one cursor serves for the link and then
    // for the button, in whatever order they stand.
    if (walker.GotoFirst(QDRTTYPE_LINK, &found) == 0)
        std::printf("  link: \"%s\"\n", Text(QDDatabaseLink(found).GetDescription()).c_str());
    if (walker.GotoFirst(QDRTTYPE_BUTTON, &found) == 0)
        std::printf("  button: \"%s\"\n", Text(QDButton(found).GetLabel()).c_str());
    again.Close();
    db.Close();
}

/* A form made of a text field, a subform and a shared field: saved, reopened, listed and used. */
void Forms(QDPellumSession& session)
{
    Heading("A form with a subform and a shared field");
    QDDatabase db;
    Show("CreateDatabase \"forms.vdx\"", session.CreateDatabase(QDString("forms.vdx"), QDString(),
                                                                QDCreateDatabaseOptions(), &db));
    QDSubform address;
    // The name and its alias are given together, separated by "|". The form further down is made
    // in the same way and is later fetched by its alias alone.
    Show("CreateSubform \"Address | addr\"", db.CreateSubform(QDString("Address | addr"), &address));
    address.SetIncludeInNewFormDialog(TRUE);
    Show("Save the subform", address.Save());
    QDSharedField total;
    Show("CreateSharedField \"Total\"", db.CreateSharedField(QDString("Total"), QDRTTYPE_NUMBER_FIELD, &total));
    // The subform and the shared field are saved before the form is built, so both are stored in
    // the database when the form refers to them.
    Show("Save the shared field", total.Save());

    // begin form
    QDForm order;
    Show("CreateForm \"Order | ord\"", db.CreateForm(QDString("Order | ord"), &order));
    QDRichText body;
    // The body obtained here is the form's own design. Fields and the subform are put into it, and
    // saving the form stores them; the body is not saved separately.
    Show("GetFormBody", order.GetFormBody(&body));
    QDFormField subject, shared;
    Show("CreateFormField \"Subject\"", body.CreateFormField(QDString("Subject"), QDRTTYPE_TEXT_FIELD, nullptr, &subject));
    Show("InsertSubform \"Address\"", body.InsertSubform(address, nullptr, nullptr));
    Show("InsertSharedField \"Total\"", body.InsertSharedField(total, nullptr, &shared));
    order.SetIncludeInSearchBuilder(TRUE);
    Show("SetBackgroundColor 17", order.SetBackgroundColor(17));
    Show("Save the form", order.Save());
    // end form
    order.Close();
    address.Close();
    total.Close();

    QDForm again;
    Show("GetFormXYZ \"ord\"", db.GetFormXYZ(QDString("ord"), &again));
    // The form may come back already open, so it is opened only when it is not.
    if (!again.IsOpen())
        Show("Open the form", again.Open());
    std::printf("  form \"%s\" (alias \"%s\"), background colour %u\n", Text(again.GetName()).c_str(),
                Text(again.GetAlias()).c_str(), (unsigned)again.GetBackgroundColor());
    // This and the field pointer in the loop point into the open form and are not owned here. They
    // must not be deleted, nor used after the form is closed.
    QDFormBody* form = again.GetFormDesignBody();
    for (DWORD i = 0; i < form->GetFormFieldCount(); ++i) {
        QDFormFieldBody* field = form->GetFormFieldAt(i);
        std::printf("  field \"%s\"%s\n", Text(field->GetName()).c_str(), field->IsShared() ? " (shared)" : "");
    }
    QDText subforms;
    // The subforms are listed from an item of the form's note. The status is tested and not
    // checked, because a form without that item is no error here and simply prints no line.
    if (form->GetItem(QDString("$SubForms"), &subforms) == 0)
        for (DWORD i = 0; i < subforms.GetCount(); ++i)
            std::printf("  subform \"%s\"\n", Text(QDString(subforms[i])).c_str());
    // The list was read from the form's note and can keep it open, as ValueKeptPastItsNote shows,
    // so it is emptied before the form is closed.
    subforms = QDText();
    again.Close();

    QDDocument doc;
    Show("CreateDocument with the form \"Order\"", db.CreateDocument(&doc, QDString("Order")));
    QDText value;
    value << QDString("Spring catalogue");
    CHECK(doc.CreateItem(QDString("Subject"), value, ITEM_SUMMARY, QDITEMOPTION_REPLACE, nullptr));
    Show("Save the document", doc.Save(0));
    QDString formName;
    // The form's name comes back through the argument. The document was created with "Order", the
    // name part of "Order | ord".
    Show("GetFormNote", doc.GetFormNote(&formName));
    std::printf("  the document's form: \"%s\"\n", Text(formName).c_str());
    doc.Close();
    db.Close();
}

}  // namespace

/* A person of the address book: the names the router resolves, and the mail database it delivers to. */
void AddPerson(QDDatabase& book, const char* canonical, const char* abbreviated, const char* mailFile)
{
    QDDocument person;
    CHECK(book.CreateDocument(&person, QDString("Person")));
    QDText type, names, file;
    type << QDString("Person");
    // Both spellings go into one list, so the person can be found by the full form with its CN=
    // and O= labels and by the short one. The memo and the invitation later use the short one.
    names << QDString(canonical) << QDString(abbreviated);
    file << QDString(mailFile);
    CHECK(person.CreateItem(QDString("Type"), type, ITEM_SUMMARY, QDITEMOPTION_REPLACE, nullptr));
    CHECK(person.CreateItem(QDString("FullName"), names, ITEM_SUMMARY, QDITEMOPTION_REPLACE, nullptr));
    CHECK(person.CreateItem(QDString("MailFile"), file, ITEM_SUMMARY, QDITEMOPTION_REPLACE, nullptr));
    Show(abbreviated, person.Save(0));
}

// Preparation fills the first half, and its order counts: the address book, the mail template, the
// two settings that name the template and the user's mail file, and the mail box all exist before
// the first message is sent. The second half sends a memo, then an invitation, and reads the
// effects.
void MailAndMeetings(QDPellumSession& session)
{
    Heading("Mail between two users, and a meeting");
    // The address book names both users and their mail databases; the mail template carries the
    // calendar view, so the router's new mail databases have it.
    QDDatabase book, templ;
    Show("CreateDatabase \"names.vdx\"", session.CreateDatabase(QDString("names.vdx"), QDString(),
                                                                QDCreateDatabaseOptions(), &book));
    AddPerson(book, "CN=Tour Guide/O=Example", "Tour Guide/Example", "mail/guide.vdx");
    AddPerson(book, "CN=Rita Reader/O=Example", "Rita Reader/Example", "mail/rita.vdx");
    book.Close();
    Show("CreateDatabase \"mail.vtx\"", session.CreateDatabase(QDString("mail.vtx"), QDString(),
                                                               QDCreateDatabaseOptions(), &templ));
    QDViewFolder calendarView;
    CHECK(templ.CreateView(QDString("$Calendar"), &calendarView));
    // The view selects appointments only, so ordinary memos in the same mail database stay out of
    // the calendar.
    CHECK(calendarView.SetSelectionFormula(QDFormula(QDString("SELECT Form = \"Appointment\""))));
    Show("the template's calendar view", calendarView.Save());
    calendarView.Close();
    templ.Close();
    CHECK(session.SetEnvironmentString(QDString("MailTemplate"), QDString("mail.vtx")));
    // The path must agree in three places: here, in the guide's entry of the address book, and
    // where the database is created below.
    CHECK(session.SetEnvironmentString(QDString("MailFile"), QDString("mail/guide.vdx")));
    QDDatabase box;
    Show("CreateDatabase \"mail.box\"", session.CreateDatabase(QDString("mail.box"), QDString(),
                                                               QDCreateDatabaseOptions(), &box));
    box.Close();

    // begin memo
    // A memo from the guide to Rita: the router delivers it once the deposit has committed.
    QDDatabase guideMail;
    Show("CreateDatabase \"mail/guide.vdx\"", session.CreateDatabase(QDString("mail/guide.vdx"), QDString(),
                                                                     QDCreateDatabaseOptions(), &guideMail));
    // The session starts the memo in the user's mail database ("MailFile"); closing it closes that.
    QDMailMessage memo;
    Show("CreateMailMessage (the guide's)", session.CreateMailMessage(&memo));
    CHECK(memo.SetRecipients(QDRECIPIENTTYPE_PRIMARY, QDString("Rita Reader/Example")));
    CHECK(memo.SetSubject(QDString("Lunch on Friday?")));
    Show("Send the memo", memo.Send(0));
    memo.Close();
    // end memo
    QDDatabase ritaMail;
    // This database was not created by the tour. The router makes it from the template when it
    // delivers the memo, so fetching it before the send would find nothing.
    CHECK(session.GetDatabase(QDString("mail/rita.vdx"), &ritaMail, QDString("")));
    Show("Open Rita's mail database", ritaMail.Open(0));
    QDDocumentArray arrived;
    Show("GetDocuments", ritaMail.GetDocuments(&arrived));
    std::printf("  Rita's mail holds %u document(s)\n", (unsigned)arrived.GetCount());
    for (DWORD i = 0; i < arrived.GetCount(); ++i) {
        QDDocument doc = arrived[i];
        CHECK(doc.Open(0));
        QDText subject;
        // The count is tested as well as the status, so that element 0 is read only when the
        // subject has an entry.
        if (doc.GetItem(QDString("Subject"), &subject) == 0 && subject.GetCount())
            std::printf("  - \"%s\"\n", Text(QDString(subject[0])).c_str());
        doc.Close();
    }
    ritaMail.Close();

    // A meeting: the invitation goes to Rita, and the slot is no longer free for either of them.
    QDDatetime start = session.GetCurrentDatetime();
    // Tomorrow is used so that the slot lies in the future at whatever hour the tour runs. The
    // other times are built from start and then set to their hour, so they share its date.
    CHECK(start.AdjustDate(0, 1, 0));
    CHECK(start.SetTime(10, 0, 0, 0));
    QDDatetime end(start);
    CHECK(end.SetTime(11, 0, 0, 0));
    QDDatetime dayStart(start), dayEnd(start);
    CHECK(dayStart.SetTime(9, 0, 0, 0));
    CHECK(dayEnd.SetTime(12, 0, 0, 0));
    // A range takes its start first and its end second: 10:00 to 11:00 for the meeting, and 9:00
    // to 12:00 for the morning in which free time is looked for.
    QDDatetimeRange meetingRange(TIMEDATE_PAIR{start.GetTIMEDATE(), end.GetTIMEDATE()});
    QDDatetimeRange morning(TIMEDATE_PAIR{dayStart.GetTIMEDATE(), dayEnd.GetTIMEDATE()});
    QDCalendar calendar;
    Show("GetCalendar (the guide's)", session.GetCalendar(&calendar, QDString(""), QDString(""), QDString("")));
    QDText attendees;
    attendees << QDString("Rita Reader/Example");
    Show("CreateInvitation", calendar.CreateInvitation(meetingRange, QDString("Plan the tour"), attendees, nullptr));
    calendar.Close();
    QDDatetimes free;
    QDText both;
    both << session.GetUserNameText() << QDString("Rita Reader/Example");
    // Times when both people are free are wanted. The meeting takes 10:00 to 11:00 out of the
    // morning, leaving 9:00 to 10:00 and 11:00 to 12:00, each long enough for 30 minutes.
    Show("FreeTimeSearch 9:00 to 12:00, 30 minutes", session.FreeTimeSearch(morning, 30, &free, both));
    // In one list the single date-times come before the ranges, so range i is element singles + i.
    // With no single values the first range is element 0.
    DWORD singles = free.GetDatetimeCount();
    for (DWORD i = 0; i < free.GetDatetimeRangeCount(); ++i) {
        QDString range;
        CHECK(QDDatetimeRange(free[singles + i]).GetText(&range, nullptr, nullptr));
        std::printf("  free: %s\n", Text(range).c_str());
    }
}

namespace {

const char* ActionKind(QDACTIONTYPE kind)
{
    switch (kind) {
    case QDACTIONTYPE_FORMULA: return "formula";
    case QDACTIONTYPE_SCRIPT: return "script";
    case QDACTIONTYPE_SIMPLE_ACTIONS: return "simple actions";
    case QDACTIONTYPE_COMMAND: return "built-in command";
    default: return "nothing";
    }
}

// Used on the default bar and again on the stored one, so the two listings can be compared.
// Numbers are printed from 1 while the bar is indexed from 0: the action shown as "1." is bar[0].
void PrintActionBar(QDActions& bar)
{
    for (DWORD i = 0; i < bar.GetCount(); ++i) {
        QDAction action = bar[i];
        std::printf("  %u. \"%s\" runs %s%s\n", (unsigned)i + 1, Text(action.GetTitle()).c_str(),
                    ActionKind(action.GetActionType()), action.GetShowInButtonBar() ? "" : " (menu only)");
    }
}

/* The action bar of a view: a new view shows the six built-in commands; the bar is changed (one
 * command gone, an action of simple actions and one with a hide-if formula added, a new line
 * style) and written into the view's design note, and read back from it. */
void ViewActionBar(QDPellumSession& session)
{
    Heading("A view's action bar read and changed");
    QDDatabase db;
    Show("CreateDatabase \"tasks.vdx\"", session.CreateDatabase(QDString("tasks.vdx"), QDString(),
                                                                QDCreateDatabaseOptions(), &db));
    QDViewFolder view;
    Show("CreateView \"Open tasks\"", db.CreateView(QDString("Open tasks"), &view));
    Show("Save the design", view.Save());
    NOTEID id = view.GetNoteID();

    QDActions bar;
    Show("GetActions (the default bar)", view.GetActions(&bar));
    PrintActionBar(bar);
    // The arguments are a position and a count, so this removes the first action and relies on
    // "Categorize" standing there in a new view's bar.
    Show("Delete \"Categorize\"", bar.Delete(0, 1));
    QDSimpleModifyFieldAction done;
    CHECK(done.SetFieldName(QDString("Status")));
    CHECK(done.SetValueString(QDString("Done")));
    CHECK(done.SetReplaceField(TRUE));
    QDAction markDone(QDString("Mark _done"), done);
    Show("Append \"Mark done\" (modify field Status)", bar.Append(markDone));
    // The action and its condition work together: running it sets "Archived" to 1, and the hide-if
    // formula below then takes the action away for that document. It is kept out of the button
    // bar, so PrintActionBar marks it as menu only.
    QDAction archive(QDString("_Archive"), QDFormula(QDString("FIELD Archived := 1")));
    CHECK(archive.SetHideIfFormula(QDFormula(QDString("Archived = 1"))));
    CHECK(archive.SetShowInButtonBar(FALSE));
    Show("Append \"Archive\" (hidden once archived)", bar.Append(archive));
    Show("SetActionBarLineStyle 2", bar.SetActionBarLineStyle(QDACTIONBARLINESTYLE_2));
    // The edited bar is put into the view first and the view is saved after that; without this
    // call the save would not include the changes made to bar.
    Show("SetActions", view.SetActions(bar));
    Show("Save the design with its bar", view.Save());
    view.Close();

    QDViewFolder again(db.GetDatabaseBody(), id);
    Show("Open the view again", again.Open());
    QDActions stored;
    Show("GetActions", again.GetActions(&stored));
    // Six built-in commands, less one, plus two make seven. The appended actions are the last two,
    // which is why they are addressed from the end of the bar below.
    std::printf("  line style %u, %u actions:\n", (unsigned)stored.GetActionBarLineStyle(),
                (unsigned)stored.GetCount());
    PrintActionBar(stored);
    QDSimpleActions list;
    Show("GetSimpleActions of \"Mark done\"", stored[stored.GetCount() - 2].GetSimpleActions(&list));
    // The list holds simple actions of a general type. The first is turned into the field-changing
    // kind to reach its name and value, which is valid because that is the kind stored above.
    QDSimpleModifyFieldAction read(list[0]);
    std::printf("  it sets \"%s\" to \"%s\"\n", Text(read.GetFieldName()).c_str(),
                Text(read.GetValueString()).c_str());
    QDFormula hideIf;
    Show("GetHideIfFormula of \"Archive\"", stored[stored.GetCount() - 1].GetHideIfFormula(&hideIf));
    again.Close();
    db.Close();
}

/* A picture, a button that runs a formula and a named anchor placed in a page's rich text, saved,
 * and listed from what the note stored: the picture is a graphic holding a small bitmap. */
void PictureButtonAndAnchor(QDPellumSession& session)
{
    Heading("A picture, a button and an anchor in rich text, saved and listed");
    QDDatabase db;
    QDCreateDatabaseOptions options;
    Show("CreateDatabase \"pictures.vdx\"", session.CreateDatabase(QDString("pictures.vdx"), QDString(), options, &db));
    UNIVERSALNOTEID id{};
    {
        QDDocument page;
        CHECK(db.CreateDocument(&page));
        QDRichText text;
        CHECK(text.Append(QDString("A sign:"), 0, page.GetNoteBody()));
        QDRichText body;
        Show("a rich-text Body", page.CreateItem(QDString("Body"), text, 0, QDITEMOPTION_REPLACE, &body));
        // A 4 x 4 picture of 8-bit pixels in one segment, with a colour table of two entries.
        CDGRAPHIC graphic{};
        graphic.Signature = 0x99;
        graphic.Length = 28;
        graphic.DestWidth = 4;
        graphic.DestHeight = 4;
        // The body is made with new and handed to the handle, and nothing here deletes it. The
        // bitmap, its segment and its colour table are set up in the same way.
        QDGraphic picture(new QDGraphicBody(graphic));
        CDBITMAPHEADER header{};
        header.Signature = 0x95;
        header.Length = 38;
        // The size must agree with the data below: 4 x 4 pixels of 8 bits are 16 bytes, the size
        // of the pixel array, and the one segment carries all 4 scan lines.
        header.DestWidth = header.Width = 4;
        header.DestHeight = header.Height = 4;
        header.BitsPerPixel = 8;
        header.SamplesPerPixel = 1;
        header.BitsPerSample = 8;
        header.SegmentCount = 1;
        header.ColorCount = 2;
        QDRTObject bitmap(new QDBitmapBody(header));
        const char pixels[16] = {0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0};
        CDBITMAPSEGMENT segment{};
        segment.Signature = 0x96;
        // The length covers the fixed part and the pixels behind it, 18 + 16 = 34. The Write below
        // puts the pixels at offset 18, directly after the fixed part, so the two numbers have to
        // change together.
        segment.Length = 18 + sizeof pixels;
        segment.ScanlineCount = 4;
        segment.DataSize = sizeof pixels;
        auto* segmentBody = new QDBitmapSegmentBody(segment);
        // The handle takes the body, while the plain pointer is kept beside it because Write is
        // called on that type. The pointer is used only while the handle exists.
        QDRTObject segmentRecord(segmentBody);
        CHECK(segmentBody->Write(sizeof pixels, pixels, 18, 0));
        CHECK(bitmap.GetRTBaseContainerBody()->AppendChild(&segmentRecord));
        // Two entries of three bytes each, black and then white, which the pixel values 0 and 1
        // select. The casts are needed because 255 does not fit a signed char, and a braced list
        // does not allow such a narrowing.
        const char colours[6] = {0, 0, 0, char(0xFF), char(0xFF), char(0xFF)};
        CDCOLORTABLE table{0x97, 6 + sizeof colours};
        auto* tableBody = new QDBitmapColorTableBody(table);
        QDRTObject tableRecord(tableBody);
        CHECK(tableBody->Write(sizeof colours, colours, 6, 0));
        CHECK(bitmap.GetRTBaseContainerBody()->AppendChild(&tableRecord));
        // The picture is put together from the inside out: segment and colour table into the
        // bitmap, the bitmap into the graphic, and the graphic into the body of the page.
        CHECK(picture.GetRTBaseContainerBody()->AppendChild(&bitmap));
        QDRTObject placed = picture;
        Show("Append the picture", body.GetRichTextBody()->GetRTContainer()->GetRTContainerBody()->AppendChild(&placed));
        QDRTCursor end;
        CHECK(body.GetEndCursor(&end));
        QDButton button;
        Show("CreateButton \"Greet\" with a formula",
             body.CreateButton(QDString("Greet"), QDFormula(QDString("@Prompt([OK]; \"Hello\"; \"A sign\")")), &end,
                               &button));
        // The end is looked up again after the button was inserted, so the anchor is placed behind
        // it and not at the old end.
        CHECK(body.GetEndCursor(&end));
        QDAnchorLocation anchor;
        Show("CreateAnchorLocation \"sign\"", body.CreateAnchorLocation(QDString("sign"), &end, &anchor));
        Show("Save", page.Save());
        id = *page.GetUniversalID();
        page.Close();
    }
    QDDocument page;
    CHECK(db.GetDocument(&id, &page));
    Show("Open the document again", page.Open());
    QDRichText body;
    Show("its Body", page.GetItem(QDString("Body"), &body));
    QDRTCursor cursor;
    CHECK(body.GetCursor(&cursor));
    QDRTObject found;
    // From here each part is looked up on its own, and one that is missing leaves out its line
    // while the others are still listed.
    if (cursor.GotoFirst(QDRTTYPE_GRAPHIC, &found) == 0) {
        QDGraphic picture(found);
        QDBitmap bitmap;
        Show("the picture's bitmap", picture.GetBitmap(&bitmap));
        // The status of GetBitmap was only shown, so the handle may still be empty and is tested
        // before its values are read.
        if (!bitmap.IsNull()) {
            QDBitmapColorTable colours;  // a bitmap of full colour has none: "not found" leaves it empty
            if (QDRESULT status = bitmap.GetColorTable(&colours); status != QDWARN_NOT_FOUND)
                CHECK(status);
            // The values should match what was built: 4 x 4 pixels, 8 bits, 1 segment and 2
            // colours.
            std::printf("  picture: %u x %u pixels, %u bits each, %u segment(s), %u colours\n",
                        (unsigned)bitmap.GetWidth(), (unsigned)bitmap.GetHeight(), (unsigned)bitmap.GetBitsPerPixel(),
                        (unsigned)bitmap.GetSegmentCount(), colours.IsNull() ? 0u : (unsigned)colours.GetCount());
        }
    }
    CHECK(body.GetCursor(&cursor));
    if (cursor.GotoFirst(QDRTTYPE_BUTTON, &found) == 0) {
        QDButton button(found);
        QDFormula formula;
        CHECK(button.GetFormula(&formula));
        std::printf("  button: \"%s\" runs %s\n", Text(button.GetLabel()).c_str(), Text(formula.GetText()).c_str());
    }
    CHECK(body.GetCursor(&cursor));
    if (cursor.GotoFirst(QDRTTYPE_ANCHOR_LOCATION, &found) == 0)
        std::printf("  anchor: \"%s\"\n", Text(QDAnchorLocation(found).GetAnchorText()).c_str());
    found = QDRTObject();
    page.Close();
    db.Close();
}

/* A URL link and a text pop-up put around words of a page, saved, and listed from what the note
 * stored: each hotspot's kind, its value and the text it makes active. */
void HotspotsSavedAndListed(QDPellumSession& session)
{
    Heading("A URL link and a text pop-up, saved and listed");
    QDDatabase db;
    QDCreateDatabaseOptions options;
    Show("CreateDatabase \"hotspots.vdx\"", session.CreateDatabase(QDString("hotspots.vdx"), QDString(), options, &db));
    DWORD id = 0;
    {
        QDDocument page;
        CHECK(db.CreateDocument(&page));
        QDRichText text;
        CHECK(text.Append(QDString("See the project page, or read the footnote."), 0, page.GetNoteBody()));
        QDRichText body;
        Show("a rich-text Body", page.CreateItem(QDString("Body"), text, 0, QDITEMOPTION_REPLACE, &body));
        QDRTContainer& top = *body.GetRichTextBody()->GetRTContainer();
        // Each hotspot goes around the words of a phrase: from its first character to its last.
        auto around = [&](const char* phrase, QDRTCursor* from, QDRTCursor* to) {
            QDStylizedText run;
            DWORD offset = 0;
            if (QDRESULT status = top.FindFirstStr(QDString(phrase), 0, run, offset))
                return status;
            if (QDRESULT status = from->Assign(run.GetStylizedTextBody(), offset, 0))
                return status;
            // The last character is at the offset plus the length less one, and the final 1 puts
            // the cursor behind it. In this sentence "the project page" starts at 4 and has 16
            // characters, so its last is at 19. The phrase must lie within one run, and its byte
            // count must equal its character count, as it does for plain ASCII.
            return to->Assign(run.GetStylizedTextBody(), offset + (DWORD)std::string(phrase).size() - 1, 1);
        };
        QDRTCursor from, to;
        QDURLLink url;
        if (around("the project page", &from, &to) == 0)
            Show("CreateURLLink around \"the project page\"",
                 body.CreateURLLink(QDString("http://example.invalid/project"), &from, &to, &url));
        QDTextPopup popup;
        // The phrase is looked up after the link has been made, not before, because the edit may
        // have divided the text into other runs and an earlier offset would then no longer fit.
        if (around("the footnote", &from, &to) == 0)
            Show("CreateTextPopup around \"the footnote\"",
                 body.CreateTextPopup(QDString("Printed in small type."), &from, &to, &popup));
        Show("Save", page.Save());
        id = page.GetNoteID();
        page.Close();
    }
    QDNote again(db.GetDatabaseBody(), id);
    Show("Open the page again", again.Open());
    QDRichText stored;
    Show("GetItem \"Body\"", again.GetItem(QDString("Body"), &stored));
    QDRTCursor walker;
    CHECK(stored.GetCursor(&walker));
    QDRTObject found;
    // The walk asks for the general hotspot type, which takes in both kinds made above. IsType
    // then tells them apart, and only after that is the object turned into its own type to read
    // the value; a hotspot of another kind prints nothing.
    for (QDRESULT status = walker.GotoFirst(QDRTTYPE_HOTSPOT, &found); status == 0;
         status = walker.GotoNext(QDRTTYPE_HOTSPOT, &found)) {
        QDString shown("");
        CHECK(found.GetText(&shown));
        if (found.IsType(QDRTTYPE_URL_LINK))
            std::printf("  URL link to %s over \"%s\"\n", Text(QDURLLink(found).GetURL()).c_str(), Text(shown).c_str());
        else if (found.IsType(QDRTTYPE_TEXT_POPUP))
            std::printf("  text pop-up \"%s\" over \"%s\"\n", Text(QDTextPopup(found).GetPopupText()).c_str(),
                        Text(shown).c_str());
    }
    // The last hotspot found is let go before the note and the database are closed.
    found = QDRTObject();
    again.Close();
    db.Close();
}

/* A database's access control list: the session's own user made a reader with a role, the list
 * stored with uniform access, and what the user may do once the list holds the local database. */
void AccessControl(QDPellumSession& session)
{
    Heading("Access control");
    QDDatabase db;
    Show("CreateDatabase \"acl.vdx\"", session.CreateDatabase(QDString("acl.vdx"), QDString(),
                                                                QDCreateDatabaseOptions(), &db));
    QDDocument memo;
    CHECK(db.CreateDocument(&memo));
    // This form of the call takes raw text with its length, 5 for "Hello", without the terminating
    // zero. The same holds for the 7 of "Changed" below.
    CHECK(memo.CreateItem(QDString("Subject"), TYPE_TEXT, "Hello", 5, 0, QDITEMOPTION_REPLACE, nullptr));
    Show("Save a document", memo.Save());
    DWORD id = memo.GetNoteID();
    // Gives up the handle, so that no document is left in use when the database is closed and
    // opened again below.
    memo = QDDocument();
    QDString user = session.GetUserNameText();
    {
        // The block ends the list and its entry before the database is closed.
        QDACL acl;
        Show("GetACL", db.GetACL(&acl));
        QDACLEntry reader;
        Show("CreateEntry for the user (reader)", acl.CreateEntry(user, QDACLLEVEL_READER, &reader));
        // The role is added to the list first, since the entry can only be given a role that the
        // list knows.
        Show("CreateRole \"Auditors\"", acl.CreateRole(QDString("Auditors")));
        Show("EnableRole on the entry", reader.EnableRole(QDString("Auditors")));
        // Everyone without an entry is shut out. The user keeps reader access because an entry was
        // created for that name above; without it the reads below would be refused as well.
        Show("SetDefaultAccessLevel (no access)", acl.SetDefaultAccessLevel(QDACLLEVEL_NOACCESS));
        Show("SetUniformAccess", acl.SetUniformAccess(TRUE));
        Show("Save the list", acl.Save());
        std::printf("  the user's level: %u, an auditor: %s\n", (unsigned)acl.GetAccessLevel(user),
                    reader.IsRoleEnabled(QDString("Auditors")) ? "yes" : "no");
    }
    Show("Close", db.Close());
    Show("Open again, held to the list", db.Open(0));
    QDNote read(db.GetDatabaseBody(), id);
    Show("Read the document", read.Open());
    // Changing the item in memory succeeds even for a reader, hence CHECK. The refusal comes at
    // the save, whose status is shown.
    CHECK(read.CreateItem(QDString("Subject"), TYPE_TEXT, "Changed", 7, 0, QDITEMOPTION_REPLACE, nullptr));
    Show("Save a change (a reader may not)", read.Save());
    read = QDNote();
    QDDocument fresh;
    CHECK(db.CreateDocument(&fresh));
    Show("Save a new document (nor this)", fresh.Save());
    fresh = QDDocument();
    db.Close();
}

}  // namespace

namespace {

/* A fresh password: the tour keeps none in its code. */
std::string RandomPassword()
{
    std::ifstream random("/dev/urandom", std::ios::binary);
    // Twelve bytes give twelve characters of digits and lower-case letters, which is more than the
    // minimum of 8 that Administration asks for.
    unsigned char bytes[12] = {};
    random.read(reinterpret_cast<char*>(bytes), sizeof bytes);
    std::string password;
    for (unsigned char b : bytes)
        password += "0123456789abcdefghijklmnopqrstuvwxyz"[b % 36];
    return password;
}

/* Administration: a certifier registers a user, who signs a document as certified; an entry goes
 * into the log and is read back; a message passes through a queue. */
void Administration(QDPellumSession& session)
{
    Heading("A certifier, a registered user, the log and a message queue");
    QDDatetime expiration = session.GetCurrentDatetime();
    // The adjustment works in place on the platform's own time value, so it is taken out of the
    // date-time, moved forward and wrapped in a new one.
    TIMEDATE stamp = expiration.GetTIMEDATE();
    PcTimeAdjust(&stamp, 0, 0, 0, 0, 0, 1);
    expiration = QDDatetime(stamp);
    QDRegistrationOptions certifierOptions;
    certifierOptions.SetPassword(QDString(RandomPassword().c_str()));
    QDCertifier certifier;
    Show("CreateCertifier \"O=Tour\"", session.CreateCertifier(QDString("tour-org.id"), certifierOptions,
                                                                QDString("Tour"), expiration, &certifier, QDString()));
    // A certifier without a session was not made. The user, the signature and the rest of this
    // step depend on it, so the step ends here.
    if (certifier.GetSession() == nullptr)
        return;
    // This password is kept in a variable, unlike the certifier's, because it is needed again
    // below when the session switches to the user's ID file.
    std::string password = RandomPassword();
    QDRegistrationOptions userOptions;
    userOptions.SetPassword(QDString(password.c_str()));
    CHECK(userOptions.SetMinPasswordLength(8));
    // The family name is passed before the given name. The file name given here is the one used
    // afterwards to read the ID file and to sign with it.
    Show("RegisterUser Ann Smith", certifier.RegisterUser(QDString("ann.id"), userOptions, QDString("Smith"),
                                                          QDString("Ann"), QDString()));
    QDIDFile file;
    QDString name;
    Show("GetIDFile \"ann.id\"", session.GetIDFile(QDString("ann.id"), &file));
    CHECK(file.GetUserName(&name));
    std::printf("  registered %s, certifier file: %s\n", Text(name).c_str(), file.IsCertifier() ? "yes" : "no");

    // The session signs as Ann from now on: her ID file and its password.
    CHECK(session.SetEnvironmentString(QDString("KeyFilename"), QDString("ann.id")));
    // File and password change together, or the new file would be tried with the password of the
    // one made for SecureDocuments. Steps that need the earlier identity have to run before this
    // one.
    setenv(ID_PASSWORD_VARIABLE, password.c_str(), 1);
    QDDatabase db;
    Show("CreateDatabase \"minutes.vdx\"",
         session.CreateDatabase(QDString("minutes.vdx"), QDString(), QDCreateDatabaseOptions(), &db));
    QDDocument document;
    CHECK(db.CreateDocument(&document, QDString("Memo")));
    QDText subject;
    subject << QDString("Minutes of the tour");
    CHECK(document.CreateItem(QDString("Subject"), subject, ITEM_SUMMARY | ITEM_SIGN, QDITEMOPTION_REPLACE, nullptr));
    Show("Sign", document.Sign());
    Show("Save", document.Save(0));
    // The signer is the registered user and the verifier is who certified that user, so this line
    // shows the chain made above.
    std::printf("  signed by %s, certified by %s\n", Text(document.GetSigner()).c_str(),
                Text(document.GetVerifier()).c_str());
    document.Close();
    db.Close();

    QDLogEntry entry;
    // An entry is begun, filled field by field and then completed; the value comes before the name
    // of its field. The log database is only opened after the completion, so that the entry is
    // there to be read.
    Show("CreateLogEntry \"Tour\"", session.CreateLogEntry(&entry, QDString("Tour")));
    CHECK(entry.Append(QDString("administration"), QDString("Step")));
    CHECK(entry.Append(12.0, QDString("Steps")));
    Show("CompleteLogEntry", session.CompleteLogEntry(&entry));
    QDDatabase log;
    CHECK(session.GetDatabase(QDString("log.vdx"), &log, QDString()));
    Show("open log.vdx", log.Open());
    QDDocumentArray entries;
    // The count is tested first because it is unsigned: subtracting 1 from 0 would give a huge
    // index. The last document is taken as the entry just written.
    if (log.GetDocuments(&entries) == 0 && entries.GetCount() > 0) {
        QDDocument written = entries[entries.GetCount() - 1];
        CHECK(written.Open());
        QDText event, step;
        CHECK(written.GetItem(QDString("EventName"), &event));
        CHECK(written.GetItem(QDString("Step"), &step));
        std::printf("  the log holds \"%s\", step \"%s\"\n", Text(QDString(event[0])).c_str(),
                    Text(QDString(step[0])).c_str());
        written.Close();
    }
    log.Close();

    QDMessageQueue queue;
    Show("CreateMessageQueue \"tour\"", session.CreateMessageQueue(QDString("tour"), 10, &queue));
    char message[] = "hello through the queue";
    Show("PutMessage", queue.PutMessage(message, 0));
    std::printf("  %lu message waiting\n", queue.GetMessageCount());
    char buffer[64] = {0};
    unsigned long length = 0;
    Show("GetNextMessage", queue.GetNextMessage(sizeof buffer, buffer, &length, 1000));
    // The length returned limits the output, so the text does not need a terminating zero. The
    // message has 23 characters and fits the 64-byte buffer.
    std::printf("  received \"%.*s\"\n", (int)length, buffer);
    Show("Close the queue", queue.Close());
}

/* An agent made, saved and run over a search: a formula that marks every document whose subject
 * says "urgent", and the run information it leaves behind. */
void AgentOverASearch(QDPellumSession& session)
{
    Heading("An agent run over a search");
    QDDatabase db;
    Show("CreateDatabase \"agents.vdx\"", session.CreateDatabase(QDString("agents.vdx"), QDString(),
                                                                   QDCreateDatabaseOptions(), &db));
    DWORD ids[3] = {0, 0, 0};
    const char* subjects[3] = {"urgent: pumps", "pipes", "urgent: valves"};
    for (int i = 0; i < 3; ++i) {
        QDDocument doc;
        CHECK(db.CreateDocument(&doc));
        CHECK(doc.CreateItem(QDString("Subject"), TYPE_TEXT, subjects[i], (DWORD)std::strlen(subjects[i]), 0,
                             QDITEMOPTION_REPLACE, nullptr));
        CHECK(doc.Save());
        // The ids are kept in the order of the subjects, so the check at the end can pair each
        // document with its text.
        ids[i] = doc.GetNoteID();
    }
    QDAgent agent;
    Show("CreateAgent \"Mark urgent\"", db.CreateAgent(QDString("Mark urgent"), TRUE, &agent));
    Show("SetFormula", agent.SetFormula(QDFormula(QDString("FIELD Status := \"urgent\"")), QDAGENTFORMULATYPE_1));
    Show("SetAgentDocumentsOption (all documents)", agent.SetAgentDocumentsOption(QDAGENTDOCUMENTSOPTION_1));
    // The agent is set to work on all documents, and this search narrows them to those whose
    // subject holds "urgent": the first and the third of the three. The searches are collected in
    // a list and given to the agent before it is saved and run.
    QDSearches searches;
    CHECK(searches.Append(QDSearchByTextInField(1, QDString("Subject"), QDString("urgent"))));
    Show("SetSearches (Subject contains \"urgent\")", agent.SetSearches(searches));
    Show("Save", agent.Save());
    Show("Execute", agent.Execute(0, QDAGENTOUTPUTOPTION_NONE));
    // Fetched after Execute, since it describes the last run. Two processed documents are expected
    // here.
    QDAgentRunData run = agent.GetAgentRunData();
    std::printf("  documents processed: %lu, exit status: %lu\n", (unsigned long)run.GetDocumentCount(),
                (unsigned long)run.GetExitStatus());
    std::string log = Text(run.GetLogText());
    // Splits the log at its line feeds. A last line without one ends at the end of the text, and a
    // text that closes with one gives no extra empty line: for "a\nb\n", of length 4, the parts
    // start at 0 and 2, and then at is 4 and the loop stops.
    for (size_t at = 0; at < log.size();) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos)
            end = log.size();
        std::printf("  log: %s\n", log.substr(at, end - at).c_str());
        at = end + 1;
    }
    for (int i = 0; i < 3; ++i) {
        // The documents are opened anew by id, so the values shown are those the agent stored, not
        // ones held from before the run.
        QDNote doc(db.GetDatabaseBody(), ids[i]);
        CHECK(doc.Open());
        QDText status;
        // The item is asked for only when it exists, so "pipes", which the agent did not select,
        // is reported as not marked instead of giving an error.
        bool marked = doc.HasItem(QDString("Status")) && doc.GetItem(QDString("Status"), &status) == 0;
        std::printf("  \"%s\": %s\n", subjects[i], marked ? Text(QDString(status[0])).c_str() : "(not marked)");
    }
    agent.Close();
    db.Close();
}

}  // namespace

namespace {

/* Public documents: everyone held at no access but for the documents marked public, which the user
 * finds and reads, and nothing more. */
void PublicDocuments(QDPellumSession& session)
{
    Heading("Public documents");
    QDDatabase db;
    Show("CreateDatabase \"public.vdx\"", session.CreateDatabase(QDString("public.vdx"), QDString(),
                                                                  QDCreateDatabaseOptions(), &db));
    // Index 0 is the private document and index 1 the public one throughout this step; the lengths
    // 7 and 6 below belong to the two words.
    DWORD ids[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        QDDocument doc;
        CHECK(db.CreateDocument(&doc));
        CHECK(doc.CreateItem(QDString("Subject"), TYPE_TEXT, i ? "Public" : "Private", i ? 6 : 7, 0,
                             QDITEMOPTION_REPLACE, nullptr));
        if (i)
            CHECK(doc.CreateItem(QDString("$PublicAccess"), TYPE_TEXT, "1", 1, ITEM_SUMMARY, QDITEMOPTION_REPLACE,
                                 nullptr));
        Show(i ? "Save a public document" : "Save a private document", doc.Save());
        ids[i] = doc.GetNoteID();
    }
    {
        QDACL acl;
        Show("GetACL", db.GetACL(&acl));
        // Unlike in AccessControl, the user gets no entry of their own here and therefore falls
        // under "-Default-". With that at no access, the right to read public documents granted
        // below is the only way in.
        Show("SetDefaultAccessLevel (no access)", acl.SetDefaultAccessLevel(QDACLLEVEL_NOACCESS));
        QDACLEntry everyone;
        Show("GetEntry \"-Default-\"", acl.GetEntry(QDString("-Default-"), &everyone));
        Show("SetCanReadPublicDocuments", everyone.SetCanReadPublicDocuments(TRUE));
        Show("SetUniformAccess", acl.SetUniformAccess(TRUE));
        Show("Save the list", acl.Save());
    }
    Show("Close", db.Close());
    Show("Open again, held to the list", db.Open(0));
    QDNoteArray found;
    // Only the public document should be counted, although both were saved before the list took
    // hold.
    CHECK(db.Search(QDFormula(), &found, nullptr));
    std::printf("  documents found: %u\n", (unsigned)found.GetCount());
    for (int i = 1; i >= 0; --i) {
        QDRESULT status = 0;
        // A refusal can arrive as a returned status or as a thrown one, so the two are kept apart
        // and Show prints the thrown one if there is one. The loop then goes on to the private
        // document, which comes second.
        QDRESULT thrown = 0;
        try {
            QDDocument doc;
            status = db.GetDocument(ids[i], &doc);  // a refusal here or at the open is what is shown
            if (status == 0)
                status = doc.Open();
        } catch (QDRESULT refused) {
            thrown = refused;
        }
        Show(i ? "Read the public document" : "Read the private one (refused)", thrown ? thrown : status);
    }
    db.Close();
}

/* A note bound by id reads the note with its look-up; a save made through another database
 * handle before the open is what the open shows. */
void BoundThenSavedElsewhere(QDPellumSession& session)
{
    Heading("A note bound, saved through another handle, then opened");
    QDDatabase db, other;
    Show("CreateDatabase \"bound.vdx\"", session.CreateDatabase(QDString("bound.vdx"), QDString(),
                                                                 QDCreateDatabaseOptions(), &db));
    QDDocument doc;
    CHECK(db.CreateDocument(&doc));
    CHECK(doc.CreateItem(QDString("Subject"), TYPE_TEXT, "First draft", 11, 0, QDITEMOPTION_REPLACE, nullptr));
    Show("Save", doc.Save());
    DWORD id = doc.GetNoteID();
    doc.Close();
    // Bound while the stored subject is still "First draft", but not opened yet. That order is
    // what the step is about, so this line has to stay ahead of the second handle's save.
    QDDocument bound(db.GetDatabaseBody(), id, 0);
    CHECK(session.GetDatabase(QDString("bound.vdx"), &other, QDString()));
    Show("Open a second handle", other.Open(0));
    {
        // The block lets go of this document before the first handle opens its own, so the save is
        // finished by then.
        QDDocument elsewhere(other.GetDatabaseBody(), id, 0);
        CHECK(elsewhere.Open());
        CHECK(elsewhere.CreateItem(QDString("Subject"), TYPE_TEXT, "Final text", 10, 0, QDITEMOPTION_REPLACE, nullptr));
        Show("Save through the second handle", elsewhere.Save());
    }
    // "Final text" is expected, which shows that Open does not fall back on what was seen at the
    // binding.
    Show("Open the note bound before", bound.Open());
    QDText subject;
    CHECK(bound.GetItem(QDString("Subject"), &subject));
    // The buffer belongs to a temporary string that lives until printf has returned, so the
    // pointer can be passed on but not stored. An empty list prints nothing.
    std::printf("  Subject: %s\n", subject.GetCount() ? QDString(subject[0]).GetBuf() : "");
    bound.Close();
    other.Close();
    db.Close();
}

// Shows who keeps a note open: a value read from a document still holds its note after the
// document's handle has gone. The value is then read, its note is closed through it, and the value
// is examined again. The document is never saved, so the text can only come from the note in
// memory.
void ValueKeptPastItsNote(QDPellumSession& session)
{
    Heading("A value kept past its note's handle");
    QDDatabase db;
    Show("CreateDatabase \"kept.vdx\"", session.CreateDatabase(QDString("kept.vdx"), QDString(),
                                                                QDCreateDatabaseOptions(), &db));
    // Declared outside the block, so that it outlives the document handle it is read from.
    QDText kept;
    {
        QDDocument doc;
        CHECK(db.CreateDocument(&doc));
        QDText subject;
        subject << QDString("Kept open");
        CHECK(doc.CreateItem(QDString("Subject"), subject, 0, QDITEMOPTION_REPLACE, nullptr));
        Show("GetItem \"Subject\"", doc.GetItem(QDString("Subject"), &kept));
    }  // the note's last handle goes without a Close: the value holds the note open
    std::printf("  Subject after the note's handle went: %s (its note open: %s)\n",
                kept.GetCount() ? QDString(kept[0]).GetBuf() : "", kept.GetNote().IsOpen() ? "yes" : "no");
    // The value leads back to its note, and closing that takes the ground from under the value: no
    // entries should be left in it, as the next line prints.
    Show("Close the note through the value's note", kept.GetNote().Close());
    std::printf("  Entries left in the value: %u\n", (unsigned)kept.GetCount());
    // The item's body may be gone after the close, so it is tested first. Closing it a second time
    // shows which status a repeated close gives.
    if (kept.GetItemBody())
        Show("Close the value's body once more", kept.GetItemBody()->Close());
    // The value is emptied before the database is closed, so that nothing read from it is still
    // held.
    kept = QDText();
    db.Close();
}

}  // namespace

// Makes the data directory, starts one session on it, runs the steps in a fixed order and ends the
// session. The exit code is 1 when the session cannot start or a CHECK fails; statuses that are
// only shown do not change it, so a run that returns 0 still has to be read.
int main(int argc, char** argv)
{
    std::filesystem::path data = MakeDataDirectory(argc, argv);
    // Kept in a named string, so that the pointer given to Initialize stays valid during the call.
    std::string settingsFile = (data / "PELLUM.INI").string();

    Heading("The library");
    std::printf("  %s (version %u)\n", QDGetAPILibraryVersionText(), (unsigned)QDGetAPILibraryVersion());

    Heading("A session on a fresh data directory");
    QDPellumSession session;
    QDRESULT status = session.Initialize(QDAPI_LIBRARY_VERSION, 0, nullptr, settingsFile.c_str());
    Show("Initialize", status);
    if (status)
        return 1;
    std::printf("  data directory: %s\n", Text(session.GetDataDirectory()).c_str());
    std::printf("  user:           %s\n", Text(session.GetUserNameText()).c_str());
    WORD version = 0;
    Show("GetPellumVersion", session.GetPellumVersion(&version, QDString()));
    std::printf("  platform version %u\n", (unsigned)version);

    // Every handle of the tour is released before Term, so nothing is left over.
    Values(session);
    // The steps share one directory and create their databases under names that no other step
    // uses. A new step needs a name of its own as well.
    Databases(session);
    SecureDocuments(session, data);
    Views(session);
    RichTextFilters(session, data);
    // Has to follow RichTextFilters, which names the filter modules in the settings; this step
    // exports and imports without naming them itself.
    RichTextWalk(session, data);
    PriceTable(session);
    EditedLetter(session);
    Forms(session);
    MailAndMeetings(session);
    ViewActionBar(session);
    PictureButtonAndAnchor(session);
    HotspotsSavedAndListed(session);
    AccessControl(session);
    // Changes the ID file and the password for the rest of the run, which is why it stands after
    // the steps that use the identity made by SecureDocuments.
    Administration(session);
    AgentOverASearch(session);
    PublicDocuments(session);
    BoundThenSavedElsewhere(session);
    ValueKeptPastItsNote(session);

    Heading("Stopping");
    Show("Term", session.Term(1));
    // The files are removed only after Term, when the session has let go of them, and only if the
    // directory was a temporary one made by this run. A directory named by the user is left for
    // inspection.
    if (argc <= 1)
        std::filesystem::remove_all(data);
    return 0;
}
