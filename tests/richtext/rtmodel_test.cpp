/*
 * rtmodel_test.cpp: random sequences of appends, deletions and pastes of selections applied both
 * to the rich text of a saved note and to a plain model of its runs and raw records; after every
 * step the note is saved and read again, and the records it holds parse into exactly the model.
 */
#include <random>

#include "rttree.h"

namespace qdtest {
namespace {

/* One top-level object of the model: a run with its text, or a raw record (empty text). */
struct Piece {
    // A raw record carries no text here, so two raw pieces compare equal whatever bytes they hold;
    // the model checks kind and position for them, and characters only for runs.
    bool run;
    std::string text;
    bool operator==(const Piece& other) const { return run == other.run && text == other.text; }
};

class ModelTest : public RichTextTreeTest {
protected:
    // On the first call document is null and nothing is saved. An ASSERT in here returns from this
    // helper only, so the test that called it goes on.
    void Reopen()
    {
        if (!document.IsNull()) {
            ASSERT_EQ(document.Save(), 0u);
        }
        // The handles into the earlier tree are emptied before document is replaced, so that none
        // of them reaches back into the note just saved.
        texts = QDRichText();
        top = QDRTContainer();
        document = Opened(id);
        ASSERT_EQ(document.GetItem(QDString("Body"), &texts), 0u);
        ASSERT_EQ(texts.GetRichTextBody()->Initialize(0, nullptr, nullptr), 0u) << "the stored records parse";
        top = *texts.GetRichTextBody()->GetRTContainer();
    }
    // Walks the direct children of the top container in sibling order and does not descend;
    // anything that is not a text run is recorded as a raw piece.
    std::vector<Piece> Read() const
    {
        std::vector<Piece> pieces;
        QDRTObject child;
        top.GetRTBaseContainerBody()->GetFirstChild(&child);
        while (!child.IsNull()) {
            if (child.IsType(QDRTTYPE_STYLIZED_TEXT))
                pieces.push_back({true, RunText(QDStylizedText(child))});
            else
                pieces.push_back({false, ""});
            // A new handle each round starts out null, and the loop ends because it is still null
            // once the last child has no sibling.
            QDRTObject next;
            child.GetNextSibling(&next);
            child = next;
        }
        return pieces;
    }
    static QDRTObject Raw()
    {
        QDRTObject raw(new QDRTElementBody(0));
        raw.GetRTObjectBody()->SetRTType(QDRTTYPE_COMPOSITE_DATA);
        const char record[6] = {char(0x93), char(0xFF), 6, 0, 'r', 'w'};
        EXPECT_EQ(raw.GetRTObjectBody()->Write(6, record, 0, 6), 0u);
        return raw;
    }

    NOTEID id = 0;
    QDNote document;
    QDRichText texts;
    QDRTContainer top;
};

TEST_F(ModelTest, RandomEditsSavedAndReadAgainMatchTheModel)
{
    id = SavedComposite({{"Body", Records().Text("seed").bytes}});
    Reopen();
    std::vector<Piece> model = {{true, "seed"}};
    // The fixed seed repeats the same edits on each run, though another standard library may draw
    // other numbers from the same generator through its distributions.
    std::mt19937 random(20261227);
    // Gives 0 to n - 1. n must be at least 1, since for 0 the upper bound would wrap to the
    // largest size_t.
    auto pick = [&](size_t n) { return (size_t)std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    auto word = [&] {
        std::string w;
        for (size_t i = 0, n = 1 + pick(6); i < n; ++i)
            w += char('a' + pick(26));
        return w;
    };

    for (int step = 0; step < 60; ++step) {
        SCOPED_TRACE(step);
        // Fetched again in each step, because Reopen at the end of a step puts another tree behind
        // top.
        QDRTBaseContainerBody* body = top.GetRTBaseContainerBody();
        size_t op = model.empty() ? 0 : pick(4);
        if (op == 0) {
            std::string w = word();
            QDStylizedText run{QDString(w.c_str())};
            ASSERT_EQ(body->AppendChild(&run), 0u);
            model.push_back({true, w});
        } else if (op == 1) {
            QDRTObject raw = Raw();
            ASSERT_EQ(body->AppendChild(&raw), 0u);
            model.push_back({false, ""});
        } else if (op == 2) {
            // Delete whole objects i..j.
            size_t i = pick(model.size()), j = i + pick(std::min<size_t>(3, model.size() - i));
            QDRTSelection selection;
            selection.FirstSelected = Child(top, (int)i);
            selection.LastSelected = Child(top, (int)j);
            selection.CommonContainer = top;
            selection.AfterSelection = Child(top, (int)j + 1);
            ASSERT_EQ(top.GetRTContainerBody()->DeleteSelection(&selection), 0u);
            model.erase(model.begin() + (long)i, model.begin() + (long)j + 1);
        } else {
            // Paste copies of a selection at the end, its end runs cut to the selected characters.
            size_t i = pick(model.size()), j = i + pick(std::min<size_t>(3, model.size() - i));
            QDRTSelection selection;
            selection.CommonContainer = top;
            std::vector<Piece> copied(model.begin() + (long)i, model.begin() + (long)j + 1);
            QDRTObject first = Child(top, (int)i), last = Child(top, (int)j);
            DWORD from = 0, to = 0;
            if (model[i].run) {
                // Character positions count from 1 while substr counts from 0, hence the from - 1
                // further down.
                from = 1 + (DWORD)pick(model[i].text.size());
                first = QDRTObject(QDStylizedText(first).GetStylizedTextBody(), from);
            }
            if (model[j].run) {
                // Within one run the end may not lie before the start. For "abcde" with from 3,
                // pick(3) adds 0 to 2, so to is 3, 4 or 5; with to 4 the model keeps substr(2, 2),
                // "cd".
                size_t low = i == j ? from : 1;
                to = (DWORD)(low + pick(model[j].text.size() - low + 1));
                last = QDRTObject(QDStylizedText(last).GetStylizedTextBody(), to);
            }
            selection.FirstSelected = first;
            selection.LastSelected = last;
            if (i == j && model[i].run) {
                copied[0].text = model[i].text.substr(from - 1, to - from + 1);
            } else {
                if (model[j].run)
                    copied.back().text = model[j].text.substr(0, to);
                if (model[i].run)
                    copied.front().text = model[i].text.substr(from - 1);
            }
            ASSERT_EQ(body->CopyAndPasteSelection(selection, top, nullptr), 0u);
            model.insert(model.end(), copied.begin(), copied.end());
        }
        // This check lets the test go on to the stored form, while the one after Reopen stops it,
        // since later steps would build on a tree that no longer matches.
        EXPECT_EQ(Read(), model) << "in memory";
        Reopen();
        ASSERT_EQ(Read(), model) << "saved and read again";
    }
}

}  // namespace
}  // namespace qdtest
