/*
 * rtedit.h: the fixture of the editing tests: a note whose "Body" item holds the given records,
 * opened through the engine, its tree described in a short notation, and cursors placed by run
 * and character.
 */
#ifndef TESTS_RICHTEXT_RTEDIT_H
#define TESTS_RICHTEXT_RTEDIT_H

#include <string>
#include <vector>

#include "childcase.h"
#include "qdpabdef.h"
#include "qdrtcont.h"
#include "qdrtcrsr.h"
#include "qdrtlink.h"
#include "rtrecords.h"

namespace qdtest {

/* Records the paragraph engine writes: references and definitions. */
inline std::string RefRecord(unsigned id) { return std::string{char(0x83), char(4)} + Le16(id); }
inline std::string FormulaRefRecord(unsigned id, unsigned source)
{
    return std::string{char(0xBC), char(6)} + Le16(source) + Le16(id);
}
inline std::string DefRecord(unsigned id, unsigned leftMargin = 0)
{
    CDPABDEFINITION record{};
    std::string bytes = Le16(SIG_CDPABDEFINITION) + Le16(sizeof record) + Le16(id);
    bytes.resize(sizeof record, '\0');
    // The left margin, stored behind the id in the fixed part.
    std::size_t at = offsetof(CDPABDEFINITION, LeftMargin);
    bytes[at] = char(leftMargin & 0xFF);
    bytes[at + 1] = char(leftMargin >> 8);
    return bytes;
}

class RichTextEditTest : public RichTextTest {
protected:
    using RichTextTest::RichTextTest;
    /* Saves a note of the records and opens it; the top container is parsed. The note has a
     * link table of eight entries, so that link records name real targets (copies of a link
     * are made through that table). */
    void Load(const Records& records)
    {
        NOTEHANDLE handle = 0;
        WORD cls = NOTE_CLASS_DOCUMENT;
        ASSERT_EQ(0, PcNoteCreate(Handle(), &handle));
        ASSERT_EQ(0, PcNoteInfoSet(handle, NOTE_CLASS, &cls));
        NOTELINK links[8] = {};
        for (unsigned i = 0; i < 8; ++i) {
            links[i].file = {1, 2};
            links[i].note = {{i + 1, 8}, {9, 10}};
        }
        Append(handle, "$Links", TYPE_NOTELINK_LIST,
               Le16(8) + std::string(reinterpret_cast<const char*>(links), sizeof links));
        Append(handle, "Body", TYPE_COMPOSITE, records.bytes);
        id = SaveAndClose(handle);
        Reopen();
    }
    void Reopen()
    {
        top = QDRTContainer();
        body = nullptr;
        note = QDNote();
        note = Opened(id);
        body = Field(note, "Body");
        ASSERT_NE(body, nullptr);
        QDRTCursor probe;
        QDRESULT status = body->GetCursor(&probe);
        ASSERT_TRUE(status == 0 || status == QDWARN_NOT_FOUND) << std::hex << status;
        top = *body->GetRTContainer();
    }
    /* Saves the field and the note, closes the note and has the child case `testcase` parse the
     * field and write it again in a process of its own (told the directory and the note under
     * `settings` + "_DIR" and "_ID"); it must store the very value this process stored. */
    void RewrittenByChild(QDRichText& text, const char* testcase, const std::string& settings)
    {
        ASSERT_EQ(text.Save("Body"), 0u);
        ASSERT_EQ(note.Save(), 0u);
        const std::vector<std::string> saved = StoredValues(id, "Body");
        ASSERT_EQ(saved.size(), 1u);
        ASSERT_EQ(note.Close(), 0u);
        RunChildCase(testcase,
                     {settings + "_DIR=" + temp.dir().path().string(), settings + "_ID=" + std::to_string(id)});
        EXPECT_EQ(StoredValues(id, "Body"), saved);
    }
    /* Saves, closes and opens the note again: what the stored records parse to. */
    void SaveAndReload()
    {
        ASSERT_EQ(note.Save(), 0u);
        ASSERT_EQ(note.Close(), 0u);
        Reopen();
    }
    QDRTContainerBody* Top() const { return top.GetRTContainerBody(); }
    /* The first object of the type in the tree (a failure when there is none). */
    QDRTObject First(QDRTTYPE type) const
    {
        QDRTObject found;
        EXPECT_EQ(Top()->FindFirst(type, found), 0u) << "type " << int(type);
        return found;
    }
    /* The link ids of the tree's link records, in their order. */
    std::vector<DWORD> LinkIDs() const
    {
        std::vector<DWORD> ids;
        QDRTObject link;
        QDRESULT status = Top()->FindFirst(QDRTTYPE_LINK, link);
        while (status == 0) {
            ids.push_back(static_cast<QDRTLinkBody*>(link.GetRTObjectBody())->GetLinkID());
            QDRTObject next;
            status = Top()->FindNext(link, QDRTTYPE_LINK, next);
            link = next;
        }
        return ids;
    }
    /* The whole field written again from the tree, then what the note stores. Small fields stay
     * one item: a size the write did not foresee would split them. */
    std::string Rewritten()
    {
        QDRichText text(body);
        EXPECT_EQ(text.Save("Body"), 0u);
        EXPECT_EQ(note.Save(), 0u);
        std::vector<std::string> values = StoredValues(id, "Body");
        EXPECT_EQ(values.size(), 1u);
        return values.empty() ? std::string() : values[0];
    }

    static std::string RunText(const QDRTObjectBody* run)
    {
        QDString text("");
        EXPECT_EQ(run->GetText(&text), 0u);
        return text.GetBuf();
    }

    /* The tree in short: [text] a run, | a paragraph mark, rN a reference, fN/S a formula
     * reference, dN a definition, L a link, {..} another container, o anything else. */
    static std::string Describe(const QDRTObjectBody* container)
    {
        std::string out;
        QDRTObject child;
        static_cast<const QDRTBaseContainerBody*>(container)->GetFirstChild(&child);
        while (!child.IsNull()) {
            const QDRTObjectBody* b = child.GetRTObjectBody();
            if (!out.empty())
                out += ' ';
            BYTE bytes[6] = {};
            if (b->IsType(QDRTTYPE_STYLIZED_TEXT))
                out += "[" + RunText(b) + "]";
            else if (b->IsType(QDRTTYPE_NEW_PARAGRAPH))
                out += "|";
            else if (b->IsType(QDRTTYPE_PAB_FORMULA_REFERENCE)) {
                EXPECT_EQ(b->Read(6, bytes, 0), 0u);
                out += "f" + std::to_string(bytes[4] | bytes[5] << 8) + "/" + std::to_string(bytes[2] | bytes[3] << 8);
            } else if (b->IsType(QDRTTYPE_PAB_REFERENCE)) {
                EXPECT_EQ(b->Read(4, bytes, 0), 0u);
                out += "r" + std::to_string(bytes[2] | bytes[3] << 8);
            } else if (b->IsType(QDRTTYPE_PAB_DEFINITION))
                out += "d" + std::to_string(static_cast<const QDPABDefinitionBody*>(b)->GetPABID());
            else if (b->IsType(QDRTTYPE_LINK))
                out += "L";
            else if (b->IsType(QDRTTYPE_CONTAINER))
                out += "{" + Describe(b) + "}";
            else
                out += "o";
            QDRTObject next;
            b->GetNextSibling(&next);
            child = next;
        }
        return out;
    }
    std::string Tree() const { return Describe(Top()); }
    /* The tree without empty runs: the runs an object gets beside it come from the object's kind. */
    static std::string Squeezed(std::string tree)
    {
        for (std::size_t at; (at = tree.find(" []")) != std::string::npos;)
            tree.erase(at, 3);
        if (tree.rfind("[] ", 0) == 0)
            tree.erase(0, 3);
        return tree;
    }

    /* The n-th child (0-based) of the top container. */
    QDRTObject Child(int n) const
    {
        QDRTObject child;
        Top()->GetFirstChild(&child);
        for (int i = 0; i < n && !child.IsNull(); ++i) {
            QDRTObject next;
            child.GetRTObjectBody()->GetNextSibling(&next);
            child = next;
        }
        return child;
    }
    /* A cursor on character `offset` of the run that is the n-th child, before it or after it. */
    QDRTCursor At(int n, DWORD offset, int after = 0) const
    {
        QDRTCursor cursor;
        EXPECT_EQ(cursor.Assign(static_cast<QDStylizedTextBody*>(Child(n).GetRTObjectBody()), offset, after), 0u);
        return cursor;
    }
    /* Where a cursor stands: "[run text]@offset" (offset of the character it stands before). */
    static std::string Where(const QDRTCursor& cursor)
    {
        QDRTObject position;
        if (cursor.IsNull() || cursor.GetRTElement(&position))
            return "none";
        if (!position.HasOffset())
            return std::string(cursor.IsAfter() ? "after " : "before ") + (position.IsType(QDRTTYPE_LINK) ? "L" : "o");
        return "[" + RunText(position.GetRTObjectBody()) + "]@" + std::to_string(cursor.GetOffset());
    }
    std::string PlainText()
    {
        QDString text("");
        EXPECT_EQ(Top()->GetText(&text), 0u);
        return text.GetBuf();
    }

    NOTEID id = 0;
    QDNote note;
    QDRichTextBody* body = nullptr;
    QDRTContainer top;
};

}  // namespace qdtest

#endif
