/*
 * mail_support.h: an address book of persons and groups and the reading of mail databases, for the
 * router's tests and the library's mail tests.
 */
#ifndef TESTS_IPELLUM_MAIL_SUPPORT_H
#define TESTS_IPELLUM_MAIL_SUPPORT_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pellum.h"

namespace qdtest {

// Packs the entries in the layout of a text list value: a WORD count, one WORD length per entry,
// then the texts end to end with no separators or terminators. {"ab", "c"} gives the words 2, 2, 1
// and then "abc", 9 bytes in all; no entries give just the zero count. The count and each length
// must fit in a WORD.
inline std::string TextListValue(const std::vector<std::string>& entries)
{
    std::string value;
    auto put = [&](WORD word) { value.append((const char*)&word, 2); };
    put((WORD)entries.size());
    for (const std::string& entry : entries)
        put((WORD)entry.size());
    for (const std::string& entry : entries)
        value.append(entry);
    return value;
}

inline STATUS PutList(NOTEHANDLE note, const char* name, const std::vector<std::string>& entries)
{
    std::string value = TextListValue(entries);
    // The list replaces an item of the name, if the note has one.
    STATUS gone = PcItemDelete(note, name, (WORD)std::strlen(name));
    // A new note has no such item yet, so "not found" is no failure here; any other status returns
    // before the append.
    if (gone && gone != ERR_ITEM_NOT_FOUND)
        return gone;
    return PcItemAppend(note, ITEM_SUMMARY, name, (WORD)std::strlen(name), TYPE_TEXT_LIST, value.data(),
                        (DWORD)value.size());
}

// Gives an empty vector when the count is zero, so a caller that must tell an empty item from an
// absent one has to ask for the item itself, as ReadMail does for "BlindCopyTo".
inline std::vector<std::string> GetList(NOTEHANDLE note, const char* name)
{
    std::vector<std::string> entries;
    WORD count = PcItemTextCount(note, name);
    for (WORD i = 0; i < count; ++i) {
        char buf[512];
        WORD length = PcItemTextEntry(note, name, i, buf, sizeof buf);
        // The returned length bounds the text, not a terminator in the buffer.
        entries.emplace_back(buf, length);
    }
    return entries;
}

/* Persons ("FullName": canonical then abbreviated) and groups, saved into a book. */
inline void AddPerson(DBHANDLE book, const std::string& canonical, const std::string& abbreviated,
                      const std::string& mailfile, const std::string& mailserver = "")
{
    NOTEHANDLE note;
    // A failed ASSERT returns from this helper only; the calling test goes on unless it checks for
    // fatal failures.
    ASSERT_EQ(NOERROR, PcNoteCreate(book, &note));
    ASSERT_EQ(NOERROR, PutList(note, "Form", {"Person"}));
    ASSERT_EQ(NOERROR, PutList(note, "Type", {"Person"}));
    ASSERT_EQ(NOERROR, PutList(note, "FullName", {canonical, abbreviated}));
    ASSERT_EQ(NOERROR, PcItemSetText(note, "MailFile", mailfile.c_str(), 0xFFFF));
    ASSERT_EQ(NOERROR, PcItemSetText(note, "MailServer", mailserver.c_str(), 0xFFFF));
    ASSERT_EQ(NOERROR, PcNoteUpdate(note, 0));
    PcNoteClose(note);
}

inline void AddGroup(DBHANDLE book, const std::string& name, const std::vector<std::string>& members)
{
    NOTEHANDLE note;
    ASSERT_EQ(NOERROR, PcNoteCreate(book, &note));
    ASSERT_EQ(NOERROR, PutList(note, "Form", {"Group"}));
    ASSERT_EQ(NOERROR, PutList(note, "Type", {"Group"}));
    ASSERT_EQ(NOERROR, PcItemSetText(note, "ListName", name.c_str(), 0xFFFF));
    // With no members the item is still written, as a list whose count is zero.
    ASSERT_EQ(NOERROR, PutList(note, "Members", members));
    ASSERT_EQ(NOERROR, PcNoteUpdate(note, 0));
    PcNoteClose(note);
}

/* Every live document of a database as (note id, open handle); the caller closes them. */
struct MailDoc {
    NOTEID id = 0;
    std::string subject;
    std::string form;
    std::vector<std::string> sendTo, copyTo, blindCopyTo, recipients, intended;
    std::string body;
};

// Only gathers ids in the vector passed as context; ReadMail opens the notes once the search is
// over.
inline STATUS CollectNote(void* context, const SEARCH_MATCH* match, const void*)
{
    static_cast<std::vector<NOTEID>*>(context)->push_back(match->NoteID);
    return NOERROR;
}

/* The documents of a database (none when it does not exist). */
inline std::vector<MailDoc> ReadMail(const std::string& path)
{
    std::vector<MailDoc> docs;
    DBHANDLE db;
    // Any failure to open, not just a missing file, gives the empty result.
    if (PcDbOpen(path.c_str(), &db))
        return docs;
    std::vector<NOTEID> ids;
    EXPECT_EQ(NOERROR, PcDbSearch(db, NULLHANDLE, nullptr, 0, NOTE_CLASS_DOCUMENT, nullptr, CollectNote, &ids, nullptr));
    for (NOTEID id : ids) {
        NOTEHANDLE note;
        // A note that does not open is left out, so the result can be shorter than the list of
        // ids.
        if (PcNoteOpen(db, id, 0, &note))
            continue;
        MailDoc doc;
        doc.id = id;
        // One buffer serves the three reads below: each assign copies its text out before the next
        // read overwrites it.
        char buf[1024];
        doc.subject.assign(buf, PcItemGetText(note, "Subject", buf, sizeof buf));
        doc.form.assign(buf, PcItemGetText(note, "Form", buf, sizeof buf));
        doc.body.assign(buf, PcItemGetText(note, "Body", buf, sizeof buf));
        doc.sendTo = GetList(note, "SendTo");
        doc.copyTo = GetList(note, "CopyTo");
        doc.blindCopyTo = GetList(note, "BlindCopyTo");
        doc.recipients = GetList(note, "Recipients");
        doc.intended = GetList(note, "IntendedRecipient");
        BLOCKID item;
        // Marks an item that is there but holds no entries, so an empty blindCopyTo means that the
        // note has no such item. 11 is the length of "BlindCopyTo".
        if (PcItemInfo(note, "BlindCopyTo", 11, &item, nullptr, nullptr, nullptr) == NOERROR && doc.blindCopyTo.empty())
            doc.blindCopyTo.push_back("<present>");
        docs.push_back(doc);
        PcNoteClose(note);
    }
    PcDbClose(db);
    return docs;
}

}  // namespace qdtest

#endif
