/*
 * rtrecords.h: stored rich-text records and font tables built byte by byte, and the fixture that
 * puts them into notes through the engine.
 */
#ifndef TESTS_RICHTEXT_RTRECORDS_H
#define TESTS_RICHTEXT_RTRECORDS_H

#include <fstream>
#include <string>
#include <vector>

#include "../note/notefixture.h"
#include "olevalue.h"
#include "qdrtcont.h"
#include "qdrtext.h"

namespace qdtest {

inline std::string Le16(unsigned v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; }
inline std::string Le32(unsigned v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

/* The bytes of an object's own record as it holds them now. */
inline std::string Record(const QDRTObjectBody* body)
{
    DWORD length = 0;
    body->GetCDSignatureAndLength(&length);
    std::string bytes(length, '\0');
    EXPECT_EQ(body->Read(length, bytes.data(), 0), 0u);
    return bytes;
}

/* The rich-text types of the container's children in order. */
inline std::vector<int> ChildTypes(const QDRTObject& container)
{
    std::vector<int> types;
    QDRTObject child;
    container.GetRTBaseContainerBody()->GetFirstChild(&child);
    while (!child.IsNull()) {
        types.push_back(child.GetType());
        QDRTObject next;
        child.GetNextSibling(&next);
        child = next;
    }
    return types;
}

/* Records of a composite value, each padded to an even length as stored. */
struct Records {
    std::string bytes;

    Records& Raw(const std::string& record)
    {
        bytes += record;
        if (record.size() & 1)
            bytes += '\0';
        return *this;
    }
    Records& Text(const std::string& text, unsigned font = QDFONTID_DEFAULT)
    {
        return Raw(Le16(0xFF85) + Le16(8 + (unsigned)text.size()) + Le32(font) + text);
    }
    Records& Paragraph() { return Raw(std::string{char(0x81), char(0x02)}); }
    Records& Hotspot(unsigned type, const std::string& data)
    {
        return Raw(Le16(0xFFA9) + Le16(12 + (unsigned)data.size()) + Le16(type) + Le32(9) +
                   Le16((unsigned)data.size()) + data);
    }
    Records& Icon(const std::string& name) { return Hotspot(4, name + '\0' + name + '\0'); }
    Records& HotspotEnd() { return Raw(std::string{char(0xAA), char(0x02)}); }
    Records& Link(unsigned id) { return Raw(Le16(0xFF91) + Le16(9) + Le16(id) + std::string("d\0\0", 3)); }
    Records& OLEBegin(const std::string& name)
    {
        return Raw(Le16(0xFFA7) + Le16(18 + (unsigned)name.size()) + Le16(2) + Le32(1) + Le16(9) +
                   Le16((unsigned)name.size()) + Le16(0) + Le16(0) + name);
    }
    Records& OLEEnd() { return Raw(Le16(0xFFA8) + Le16(8) + Le32(0)); }
};

/* The bytes behind the type word of a "$Fonts" value. */
inline std::string FontTableValue(const std::vector<std::pair<int, std::string>>& faces)
{
    std::string value = Le16(0xFF8B) + Le16(6 + 34 * (unsigned)faces.size()) + Le16((unsigned)faces.size());
    for (const auto& face : faces) {
        std::string name = face.second;
        name.resize(32, '\0');
        value += std::string{char(face.first), char(0x22)} + name;
    }
    return value;
}

/* An "$OLEOBJINFO" value (behind the type word) for the attachment name, in rich text. */
inline std::string OLEInfoValue(const std::string& attachment)
{
    return qdtest::OLEInfoBytes(qdtest::OLERecord(), {attachment, "", "Body", ""});
}

class RichTextTest : public NoteTest {
protected:
    using NoteTest::NoteTest;
    /* A saved note of the given composite items (name, value behind the type word), in order. */
    NOTEID SavedComposite(const std::vector<std::pair<std::string, std::string>>& items,
                          WORD cls = NOTE_CLASS_DOCUMENT)
    {
        NOTEHANDLE note = 0;
        EXPECT_EQ(0, PcNoteCreate(Handle(), &note));
        EXPECT_EQ(0, PcNoteInfoSet(note, NOTE_CLASS, &cls));
        for (const auto& item : items)
            Append(note, item.first.c_str(), TYPE_COMPOSITE, item.second);
        return SaveAndClose(note);
    }

    std::string WriteFile(const char* name, const std::string& bytes)
    {
        std::string path = (temp.dir().path() / name).string();
        std::ofstream(path, std::ios::binary).write(bytes.data(), (std::streamsize)bytes.size());
        return path;
    }

    QDNote Opened(NOTEID id)
    {
        QDNote note(Db(), id);
        EXPECT_EQ(note.Open(), 0u);
        return note;
    }

    /* The rich-text field of the name in an open note. */
    static QDRichTextBody* Field(QDNote& note, const char* name)
    {
        QDRichText text;
        EXPECT_EQ(note.GetItem(QDString(name), &text), 0u);
        return text.GetRichTextBody();
    }

    /* The values of every item of the name, in note order (behind their type words). */
    std::vector<std::string> StoredValues(NOTEID id, const char* name)
    {
        std::vector<std::string> values;
        NOTEHANDLE note = 0;
        if (PcNoteOpen(Handle(), id, 0, &note))
            return values;
        BLOCKID item{}, value{};
        DWORD length = 0;
        STATUS status = PcItemInfo(note, name, (WORD)std::strlen(name), &item, nullptr, &value, &length);
        while (status == NOERROR) {
            const char* base = static_cast<const char*>(PcMemLock(value.pool));
            values.emplace_back(base + value.offset + 2, length - 2);
            PcMemUnlock(value.pool);
            status = PcItemInfoNext(note, item, name, (WORD)std::strlen(name), &item, nullptr, &value, &length);
        }
        PcNoteClose(note);
        return values;
    }
};

}  // namespace qdtest

#endif
