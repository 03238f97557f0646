/*
 * viewfixture.h: a started session with one open database, and helpers that read the stored items
 * of view design notes through the engine, so tests see what the library wrote byte for byte.
 */
#ifndef TESTS_VIEW_VIEWFIXTURE_H
#define TESTS_VIEW_VIEWFIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "pellum.h"
#include "qddb.h"
#include "qdview.h"
#include "session.h"
#include "thrown.h"

namespace qdtest {

using Bytes = std::vector<BYTE>;

/* The stored value of every item of the name, type word first, in note order. */
inline std::vector<Bytes> StoredValues(DBHANDLE db, NOTEID id, const std::string& name)
{
    std::vector<Bytes> values;
    NOTEHANDLE note = 0;
    if (PcNoteOpen(db, id, 0, &note) != NOERROR)
        return values;
    BLOCKID item{}, value{};
    DWORD length = 0;
    STATUS status = PcItemInfo(note, name.data(), (WORD)name.size(), &item, nullptr, &value, &length);
    while (status == NOERROR) {
        const BYTE* at = static_cast<const BYTE*>(PcMemLock(value.pool)) + value.offset;
        values.emplace_back(at, at + length);
        PcMemUnlock(value.pool);
        status = PcItemInfoNext(note, item, name.data(), (WORD)name.size(), &item, nullptr, &value, &length);
    }
    PcNoteClose(note);
    return values;
}

/* The one stored value of the item; empty when the note has none. */
inline Bytes StoredValue(DBHANDLE db, NOTEID id, const std::string& name)
{
    std::vector<Bytes> values = StoredValues(db, id, name);
    return values.empty() ? Bytes() : values.front();
}

/* Little-endian pieces of expected stored forms. */
inline void Put16(Bytes& out, WORD v)
{
    out.push_back((BYTE)v);
    out.push_back((BYTE)(v >> 8));
}
inline void Put32(Bytes& out, DWORD v)
{
    Put16(out, (WORD)v);
    Put16(out, (WORD)(v >> 16));
}
inline void PutText(Bytes& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
}

class ViewTest : public SessionTest {
protected:
    explicit ViewTest(const std::map<std::string, std::string>& settings = {}) : SessionTest(settings) {}

    void SetUp() override
    {
        ASSERT_EQ(0, PcDbCreate("views.vdx", 0, FALSE, 0, 0, 0));
        ASSERT_EQ(0u, db.CreateDatabaseBody(&session, QDString("views.vdx"), QDString("")));
        ASSERT_EQ(0u, db.Open(0));
        handle = db.GetDatabaseBody()->GetDbHandle();
    }

    /* A new stored view made by the library, open through the handle. */
    QDViewFolder NewView(const char* name)
    {
        QDViewFolder view;
        EXPECT_EQ(0u, db.CreateView(QDString(name), &view));
        return view;
    }

    /* A new stored folder, open through the handle. */
    QDViewFolder NewFolder(const char* name)
    {
        QDViewFolder folder;
        EXPECT_EQ(0u, db.CreateFolder(QDString(name), &folder));
        return folder;
    }

    /* The view handle of a stored design, opened. */
    QDViewFolder Reopen(NOTEID id)
    {
        QDViewFolder view(db.GetDatabaseBody(), id);
        EXPECT_EQ(0u, view.Open());
        return view;
    }

    /* A design note made through the engine: class view, the title and flags, and raw items. */
    struct RawItem {
        const char* name;
        WORD type;
        Bytes value;  /* without the type word */
    };
    NOTEID MakeDesign(const char* title, const char* flags, const std::vector<RawItem>& items)
    {
        NOTEHANDLE note = 0;
        EXPECT_EQ(0, PcNoteCreate(handle, &note));
        WORD cls = NOTE_CLASS_VIEW;
        EXPECT_EQ(0, PcNoteInfoSet(note, NOTE_CLASS, &cls));
        EXPECT_EQ(0, PcItemSetText(note, "$TITLE", title, 0xFFFF));
        EXPECT_EQ(0, PcItemSetText(note, "$Flags", flags, 0xFFFF));
        for (const RawItem& item : items)
            EXPECT_EQ(0, PcItemAppend(note, 0, item.name, (WORD)std::strlen(item.name), item.type, item.value.data(),
                                      (DWORD)item.value.size()));
        EXPECT_EQ(0, PcNoteUpdate(note, 0));
        NOTEID id = 0;
        EXPECT_EQ(0, PcNoteInfoGet(note, NOTE_ID, &id));
        PcNoteClose(note);
        return id;
    }

    std::string StoredText(NOTEID id, const char* name) const
    {
        NOTEHANDLE note = 0;
        if (PcNoteOpen(handle, id, 0, &note) != NOERROR)
            return "gone";
        char buf[512] = {0};
        bool has = PcItemInfo(note, name, (WORD)std::strlen(name), nullptr, nullptr, nullptr, nullptr) == NOERROR;
        PcItemGetText(note, name, buf, sizeof buf);
        PcNoteClose(note);
        return has ? std::string(buf) : "-";
    }

    static std::string Text(const QDString& s) { return s.GetBuf() ? std::string(s.GetBuf(), s.GetBufLength()) : ""; }

    QDDatabase db;
    DBHANDLE handle = 0;
};

}  // namespace qdtest

#endif
