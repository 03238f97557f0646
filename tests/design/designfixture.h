/*
 * designfixture.h: a database with forms, subforms and shared fields made through the library or
 * stored byte by byte through the engine, and readers of the items they hold.
 */
#ifndef TESTS_DESIGN_DESIGNFIXTURE_H
#define TESTS_DESIGN_DESIGNFIXTURE_H

#include <string>
#include <vector>

#include "../richtext/rtrecords.h"
#include "qdform.h"
#include "qdsbform.h"

namespace qdtest {

/* A field record: the fixed part, then the name (of even length, so is the record). */
inline std::string FieldRecord(unsigned flags, unsigned datatype, const std::string& name)
{
    std::string r = Le16(0xFF8A) + Le16(36 + (unsigned)name.size()) + Le16(flags) + Le16(datatype) + Le16(0x2002) +
                    std::string{2, 0, 0, 0, 0, 0, 0, 2} + Le32(0x0A000001) + Le16(0) + Le16(0) + Le16(0) + Le16(0) +
                    Le16((unsigned)name.size()) + Le16(0) + Le16(0);
    return r + name;
}

/* An extended field record naming a choices database and view (odd in length when they are). */
inline std::string ExtendedRecord(const std::string& db, const std::string& view)
{
    return Le16(0xFFB0) + Le16(20 + (unsigned)(db.size() + view.size())) + Le32(0x00010000) + Le32(0) + Le16(3) +
           Le16((unsigned)db.size()) + Le16((unsigned)view.size()) + Le16(1) + db + view;
}

class DesignTest : public RichTextTest {
protected:
    using RichTextTest::RichTextTest;
    /* A stored form note with the rich-text "$Body" and further text items, made by the engine. */
    NOTEID StoredForm(const std::string& name, const Records& body,
                      const std::vector<std::pair<std::string, std::string>>& texts = {})
    {
        NOTEHANDLE note = 0;
        EXPECT_EQ(0, PcNoteCreate(Handle(), &note));
        WORD cls = NOTE_CLASS_FORM;
        EXPECT_EQ(0, PcNoteInfoSet(note, NOTE_CLASS, &cls));
        EXPECT_EQ(0, PcItemSetText(note, "$TITLE", name.c_str(), (WORD)name.size()));
        Append(note, "$Body", TYPE_COMPOSITE, body.bytes);
        for (const auto& text : texts)
            Append(note, text.first.c_str(), TYPE_TEXT, text.second);
        return SaveAndClose(note);
    }

    QDForm OpenForm(const char* name, QDDatabase& where)
    {
        QDForm form;
        EXPECT_EQ(where.GetFormXYZ(QDString(name), &form), 0u);
        if (!form.IsOpen()) {
            EXPECT_EQ(form.Open(), 0u);
        }
        return form;
    }
    QDForm OpenForm(const char* name) { return OpenForm(name, db); }

    static QDFormBody* Body(const QDForm& form) { return static_cast<QDFormBody*>(form.GetNoteBody()); }

    /* The entries of a text-list item of the stored note. */
    std::vector<std::string> StoredList(NOTEID id, const char* name)
    {
        std::vector<std::string> entries;
        NOTEHANDLE note = 0;
        if (PcNoteOpen(Handle(), id, 0, &note))
            return entries;
        char buf[256];
        for (WORD i = 0, n = PcItemTextCount(note, name); i < n; ++i) {
            WORD length = PcItemTextEntry(note, name, i, buf, sizeof buf);
            entries.emplace_back(buf, length);
        }
        PcNoteClose(note);
        return entries;
    }
    /* The data type of the first stored item of the name, or -1 when there is none. */
    int StoredType(NOTEID id, const char* name)
    {
        NOTEHANDLE note = 0;
        if (PcNoteOpen(Handle(), id, 0, &note))
            return -1;
        WORD type = 0;
        STATUS status = PcItemInfo(note, name, (WORD)std::strlen(name), nullptr, &type, nullptr, nullptr);
        PcNoteClose(note);
        return status == NOERROR ? type : -1;
    }
    bool Stored(NOTEID id, const char* name) { return StoredType(id, name) >= 0; }
};

inline std::string Text(const QDString& text) { return text.IsNull() ? std::string() : std::string(text.GetBuf()); }

}  // namespace qdtest

#endif
