/*
 * sesslocation.cpp: the user's own places: the document of the current location in the user's
 * address book, and the mail database it (or, failing it, the settings file) names. It changes no
 * location document; its rule: a lookup that fails inside is caught and reported once, as the
 * operation's own status.
 */
#include <cstring>

#include "qddb.h"
#include "qddoc.h"
#include "qdsession.h"
#include "qdtext.h"
#include "qdview.h"
#include "qdvfnav.h"

#include "pcenv.h"
#include "pcnote.h"

namespace {

/* A setting into a buffer of 256 bytes, cut at its first comma when asked; empty when unset. */
void ReadSetting(const char* name, char (&buffer)[256], bool toComma)
{
    buffer[0] = 0;
    if (!PcEnvGetText(name, buffer, sizeof buffer - 1))
        buffer[0] = 0;
    buffer[sizeof buffer - 1] = 0;
    if (toComma) {
        if (char* comma = std::strchr(buffer, ','))
            *comma = 0;
    }
}

/* Whether an open note has an item of the name, whatever its value. */
bool HasItem(NOTEHANDLE note, const char* item)
{
    return note != NULLHANDLE &&
           PcItemInfo(note, item, (WORD)std::strlen(item), nullptr, nullptr, nullptr, nullptr) == NOERROR;
}

/* The first entry of a text item of an open note: false when missing, empty or 256 bytes and more. */
bool FirstEntry(NOTEHANDLE note, const char* item, char (&buffer)[256])
{
    buffer[0] = 0;
    if (note == NULLHANDLE || PcItemTextCount(note, item) == 0)
        return false;
    char entry[1024];
    WORD length = PcItemTextEntry(note, item, 0, entry, sizeof entry);
    if (length == 0 || length > 255)
        return false;
    std::memcpy(buffer, entry, length);
    buffer[length] = 0;
    return true;
}

}  // namespace

QDRESULT QDPellumSession::GetLocationDocument(QDDocument* document)
{
    if (!IsInitialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    if (!document)
        return QDReport(QDERR_NULL_POINTER);
    *document = QDDocument();
    char location[256];
    ReadSetting("Location", location, true);
    if (!location[0])
        return QDWARN_NOT_FOUND;

    bool bound = false;
    QDThrowAllErrorsScope scope;
    try {
        char book[256];
        ReadSetting("names", book, true);
        if (!book[0])
            std::strcpy(book, "names.vdx");
        QDDatabase names;
        QDThrowIfError(GetDatabase(QDString(QDPlatformText(book)), &names, QDString("")));
        QDThrowIfError(names.Open());
        QDViewFolder view;
        QDThrowIfError(names.GetViewFolder(QDString("($Locations)"), &view));
        QDThrowIfError(view.Open(0));
        QDVFFindOptions options;
        options.SetFlag(2, 1);
        options.SetFlag(1, 0);
        QDThrowIfError(options.SetComparison(QDVFCOMPARISON_EQUAL));
        QDVFEntry entry;
        QDRESULT found = QDWARN_NOT_FOUND;
        /* A document of the user's own first, else the one stored for every user ("*"). */
        for (const char* owner : {"", "*"}) {
            QDVFFindKeys keys;
            QDThrowIfError(keys.Append(owner[0] ? QDString(owner) : GetUserNameText()));
            QDThrowIfError(keys.Append(QDString(QDPlatformText(location))));
            found = view.Find(keys, options, &entry);
            if (found == 0)
                break;
            QDThrowIfError(found);
        }
        if (found == 0) {
            QDThrowIfError(entry.GetDocument(document));
            document->SetCloseDatabase(1);
            bound = true;
        }
        view.Close();
    } catch (QDRESULT) {
        bound = false;
    }
    if (!bound) {
        *document = QDDocument();
        return QDWARN_NOT_FOUND;
    }
    return 0;
}

QDRESULT QDPellumSession::GetMailDatabase(QDDatabase* database)
{
    if (!IsInitialized())
        return QDReport(QDERR_NOT_INITIALIZED);
    if (!database)
        return QDReport(QDERR_NULL_POINTER);
    char file[256] = {0};
    char server[256] = {0};
    bool found = false;
    QDRESULT recorded = 0;
    {
        QDThrowAllErrorsScope scope;
        try {
            QDDocument location;
            if (GetLocationDocument(&location) == 0) {
                QDThrowIfError(location.Open(1));
                NOTEHANDLE note = location.GetNoteHandle(TRUE);
                // A location that does not say how it reaches mail leaves the choice to the settings.
                if (HasItem(note, "MailType") && FirstEntry(note, "MailFile", file)) {
                    server[0] = 0;
                    found = true;
                    char type[256];
                    FirstEntry(note, "MailType", type);
                    if (QDStringCompare(QDString(QDPlatformText(type)), QDString("1"), 0) != 0) {
                        FirstEntry(note, "MailServer", server);
                        if (!server[0])
                            ReadSetting("MailServer", server, false);
                    }
                }
                location.Close();
            }
        } catch (QDRESULT thrown) {
            recorded = thrown;
        }
    }
    if (found && recorded)
        return QDReport(recorded);
    if (!found) {
        ReadSetting("MailFile", file, false);
        if (!file[0])
            return QDReport(QDERR_CANNOT_LOCATE_MAIL_DATABASE);
        ReadSetting("MailServer", server, false);
    }
    return GetDatabase(QDString(QDPlatformText(file)), database, QDString(QDPlatformText(server)));
}
