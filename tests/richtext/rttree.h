/*
 * rttree.h: object trees built over the records of a composite item as the engine loads it, and
 * the bytes an object tree writes back.
 */
#ifndef TESTS_RICHTEXT_RTTREE_H
#define TESTS_RICHTEXT_RTTREE_H

#include <string>
#include <vector>

#include "qdrtcont.h"
#include "qdrtcrsr.h"
#include "rtrecords.h"

namespace qdtest {

class RichTextTreeTest : public RichTextTest {
protected:
    using RichTextTest::RichTextTest;
    void TearDown() override
    {
        if (open)
            PcNoteClose(open);
    }

    /* Saves a note with one "Body" item of the records and opens it through the engine; the
     * records then lie in the note's memory at Pool() from Offset(0). */
    void Load(const Records& records)
    {
        NOTEID id = SavedComposite({{"Body", records.bytes}});
        ASSERT_EQ(0, PcNoteOpen(Handle(), id, 0, &open));
        BLOCKID item{};
        DWORD length = 0;
        ASSERT_EQ(0, PcItemInfo(open, "Body", 4, &item, nullptr, &value, &length));
        stored = records.bytes;
    }
    WORD Pool() const { return value.pool; }
    DWORD Offset(DWORD recordOffset) const { return value.offset + 2 + recordOffset; }
    /* The item's bytes as the note holds them now. */
    std::string ItemBytes() const
    {
        const char* base = static_cast<const char*>(PcMemLock(value.pool));
        std::string bytes(base + value.offset + 2, stored.size());
        PcMemUnlock(value.pool);
        return bytes;
    }
    void CloseNote()
    {
        PcNoteClose(open);
        open = 0;
    }

    /* The top container of a tree holding one body for each loaded record, as a parser builds them:
     * text runs (with the colour record before them), paragraph marks and plain records. */
    QDRTContainer Tree()
    {
        QDRTContainer top(new QDRTContainerBody(0));
        EXPECT_EQ(top.SetTopContainer(item.GetRichTextBody()), 0u);
        QDRTObject colour;
        for (DWORD at = 0; at < stored.size();) {
            DWORD length = 0;
            WORD signature = QDGetCDSignatureAndLength(stored.data() + at, &length);
            QDRTObject object;
            if (signature == SIG_CDCOLOR) {
                colour = new QDRTObjectBody(signature, Pool(), Offset(at), length);
                colour.GetRTObjectBody()->SetRTType(QDRTTYPE_COLOR_RECORD);
            } else if (signature == SIG_CDTEXT) {
                object = new QDStylizedTextBody(signature, Pool(), Offset(at), length, QDFontTable(), &colour);
                if (!colour.IsNull()) {
                    EXPECT_EQ(object.GetRTBaseContainerBody()->AppendChild(&colour), 0u);
                    colour = QDRTObject();
                }
            } else {
                object = new QDRTObjectBody(signature, Pool(), Offset(at), length);
                if (signature == (SIG_CDPARAGRAPH & 0xFF))
                    object.GetRTObjectBody()->SetRTType(QDRTTYPE_NEW_PARAGRAPH);
            }
            if (!object.IsNull()) {
                EXPECT_EQ(top.GetRTBaseContainerBody()->AppendChild(&object), 0u);
            }
            at += length + (length & 1);
        }
        return top;
    }

    /* Writes the tree back into the item's fresh blocks; the bytes of the first block behind its
     * type word. */
    std::string WrittenBack(QDRTObject& top)
    {
        item.GetRichTextBody()->ResetSaveInstanceData();
        DWORD next = 0;
        EXPECT_EQ(top.Update(2, item.GetRichTextBody(), &next), 0u);
        if (item.GetRichTextBody()->GetMemoryBlockCount() == 0)
            return "";
        DWORD used = 0;
        const QDMemoryBlock* block = item.GetRichTextBody()->GetMemoryBlock(0, &used);
        EXPECT_EQ(next, used);
        std::string bytes(used, '\0');
        EXPECT_EQ(block->Read(used, bytes.data(), 0), 0u);
        EXPECT_EQ(bytes.substr(0, 2), Le16(TYPE_COMPOSITE));
        return bytes.substr(2);
    }

    static std::string Text(const QDString& text) { return std::string(text.GetBuf(), text.GetBufLength()); }
    static std::string NativeText(const QDString& text) { return text.GetPlatformTextPtr(); }

    /* The run's text as the platform buffer holds it. */
    static std::string RunText(const QDStylizedText& run)
    {
        QDString text;
        EXPECT_EQ(run.GetStylizedTextBody()->GetText(&text), 0u);
        return Text(text);
    }

    /* The run's text bytes as its record holds them. */
    static std::string RunBytes(const QDStylizedText& run)
    {
        std::string bytes(run.GetByteCount(), '\0');
        if (!bytes.empty()) {
            EXPECT_EQ(run.GetRTObjectBody()->Read((DWORD)bytes.size(), bytes.data(), 8), 0u);
        }
        return bytes;
    }

    /* The n-th child of a container. */
    static QDRTObject Child(const QDRTObject& container, int n)
    {
        QDRTObject child;
        container.GetRTBaseContainerBody()->GetFirstChild(&child);
        while (n-- > 0 && !child.IsNull()) {
            QDRTObject next;
            child.GetNextSibling(&next);
            child = next;
        }
        return child;
    }

    QDRichText item{new QDRichTextBody()};
    NOTEHANDLE open = 0;
    BLOCKID value{};
    std::string stored;
};

}  // namespace qdtest

#endif
