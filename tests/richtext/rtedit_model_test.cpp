/*
 * rtedit_model_test.cpp: random sequences of edits (text with and without line feeds, new
 * paragraphs, paragraph styles, font colours, links inserted and deleted, hotspots (pop-ups, URL
 * links, link hotspots) and named anchors inserted and deleted, runs copied and pasted,
 * ranges copied as rich text and pasted or appended, bare paragraph breaks copied and pasted,
 * ranges deleted within and across paragraphs)
 * applied to rich text and to a plain model of its paragraphs and of the paragraph references
 * each holds; after every save and reload the two agree and the stored records parse.
 */
#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "qdhotspt.h"
#include "qdrtext.h"
#include "rtedit.h"

namespace qdtest {
namespace {

/* A paragraph reference: where it stands in its paragraph's text, and the margin of the
 * definition it names. A paragraph opens with one at 0; a paste brings the reference in force at
 * the start of what it copied, and a reference inside the paragraph sets the style of the new
 * paragraphs started behind it. Several may stand between the same two characters: a copy brings
 * the record that follows the definition it needs, which may be a reference, and a reference may
 * close a paragraph behind its last run. */
struct Ref {
    size_t at;
    WORD margin;
    bool operator==(const Ref&) const = default;
};

struct Paragraph {
    std::string text;
    std::vector<Ref> refs;
};

std::ostream& operator<<(std::ostream& out, const Ref& r)
{
    return out << r.at << ":" << r.margin;
}

/* Which references stand before a cursor at character j, of which `inFront` of those at j stand
 * in front of the run the cursor is in (the others close the paragraph behind its last run). */
std::vector<bool> Before(const Paragraph& p, size_t j, size_t inFront)
{
    std::vector<bool> before;
    size_t atJ = 0;
    for (const Ref& r : p.refs)
        before.push_back(r.at < j || (r.at == j && atJ++ < inFront));
    return before;
}

/* The margin in force at a cursor at character j: that of the last reference before it. */
WORD StyleAt(const Paragraph& p, size_t j, size_t inFront)
{
    WORD margin = 0;
    const std::vector<bool> before = Before(p, j, inFront);
    for (size_t i = 0; i < p.refs.size(); ++i) {
        if (before[i])
            margin = p.refs[i].margin;
    }
    return margin;
}

/* Takes the references behind a cursor at character j out of the paragraph, counted from j. */
std::vector<Ref> RefsAfter(Paragraph& p, size_t j, size_t inFront)
{
    std::vector<Ref> kept, after;
    const std::vector<bool> before = Before(p, j, inFront);
    for (size_t i = 0; i < p.refs.size(); ++i) {
        const Ref& r = p.refs[i];
        if (before[i])
            kept.push_back(r);
        else
            after.push_back(Ref{r.at - j, r.margin});
    }
    p.refs = kept;
    return after;
}

/* The references between a cursor in front of character `from` and one at `to`, counted from
 * `from`. */
std::vector<Ref> RefsWithin(const Paragraph& p, size_t from, size_t to, size_t inFront)
{
    std::vector<Ref> within;
    const std::vector<bool> before = Before(p, to, inFront);
    for (size_t i = 0; i < p.refs.size(); ++i) {
        if (p.refs[i].at > from && before[i])
            within.push_back(Ref{p.refs[i].at - from, p.refs[i].margin});
    }
    return within;
}

/* The margins in force along the references: what a reader of the paragraphs sees, whichever
 * references a copy brought along. */
std::vector<Ref> InForce(const std::vector<Ref>& refs)
{
    std::vector<Ref> out;
    for (const Ref& r : refs) {
        if (!out.empty() && out.back().at == r.at)
            out.back() = r;
        else
            out.push_back(r);
    }
    return out;
}

void PlaceRefs(std::vector<Ref>& into, std::vector<Ref> refs, size_t offset)
{
    for (Ref& r : refs)
        into.push_back(Ref{r.at + offset, r.margin});
}

class RichTextModelTest : public RichTextEditTest {
protected:
    /* The paragraphs of the top container: text of their runs, and each of their references with
     * the margin of the definition in force at it (0 without one). */
    std::vector<Paragraph> Paragraphs() { return Paragraphs(Top()); }
    static std::vector<Paragraph> Paragraphs(QDRTContainerBody* top)
    {
        std::vector<Paragraph> out(1);
        QDRTObject child;
        top->GetFirstChild(&child);
        while (!child.IsNull()) {
            QDRTObjectBody* b = child.GetRTObjectBody();
            if (b->IsType(QDRTTYPE_NEW_PARAGRAPH)) {
                out.emplace_back();
            } else if (b->IsType(QDRTTYPE_STYLIZED_TEXT)) {
                out.back().text += RunText(b);
            } else if (b->IsType(QDRTTYPE_PAB_REFERENCE)) {
                CDPABDEFINITION in{};
                WORD margin = top->GetParagraphDefinition(child, &in) == 0 ? in.LeftMargin : 0;
                out.back().refs.push_back(Ref{out.back().text.size(), margin});
            }
            QDRTObject next;
            b->GetNextSibling(&next);
            child = next;
        }
        return out;
    }

    /* A cursor at character j (0-based, j == length: the end) of paragraph p. */
    QDRTCursor Place(size_t p, size_t j)
    {
        size_t paragraph = 0, seen = 0;
        QDStylizedTextBody* lastRun = nullptr;
        QDRTObject child;
        Top()->GetFirstChild(&child);
        QDRTCursor cursor;
        while (!child.IsNull()) {
            QDRTObjectBody* b = child.GetRTObjectBody();
            if (b->IsType(QDRTTYPE_NEW_PARAGRAPH)) {
                if (paragraph == p)
                    break;
                ++paragraph;
            } else if (paragraph == p && b->IsType(QDRTTYPE_STYLIZED_TEXT)) {
                auto* run = static_cast<QDStylizedTextBody*>(b);
                size_t count = run->GetCharacterCount();
                if (j < seen + count) {
                    EXPECT_EQ(cursor.Assign(run, (DWORD)(j - seen + 1), 0), 0u);
                    return cursor;
                }
                seen += count;
                lastRun = run;
            }
            QDRTObject next;
            b->GetNextSibling(&next);
            child = next;
        }
        EXPECT_NE(lastRun, nullptr) << "every paragraph keeps a run";
        if (lastRun) {
            DWORD count = lastRun->GetCharacterCount();
            EXPECT_EQ(cursor.Assign(lastRun, count ? count : 1, count ? 1 : 0), 0u);
        }
        return cursor;
    }

    /* How many of the references at character j of paragraph p stand in front of the run that a
     * cursor placed there is in. */
    size_t InFront(size_t p, size_t j)
    {
        QDRTObject element;
        if (Place(p, j).GetRTElement(&element) != 0)
            return 0;
        size_t paragraph = 0, seen = 0, count = 0;
        QDRTObject child;
        Top()->GetFirstChild(&child);
        while (!child.IsNull()) {
            QDRTObjectBody* b = child.GetRTObjectBody();
            if (b->IsType(QDRTTYPE_NEW_PARAGRAPH))
                ++paragraph;
            else if (paragraph == p && b == element.GetRTObjectBody())
                return count;
            else if (paragraph == p && b->IsType(QDRTTYPE_STYLIZED_TEXT))
                seen += static_cast<QDStylizedTextBody*>(b)->GetCharacterCount();
            else if (paragraph == p && b->IsType(QDRTTYPE_PAB_REFERENCE) && seen == j)
                ++count;
            QDRTObject next;
            b->GetNextSibling(&next);
            child = next;
        }
        return count;
    }

    /* How many of the references at character j of paragraph p lie in the selection: a range's
     * ends stand at elements, which references are not, so which of them it takes depends on
     * what follows them. */
    size_t SelectedAt(size_t p, size_t j, const QDRTSelection& selection)
    {
        size_t paragraph = 0, seen = 0, count = 0;
        QDRTObject child;
        Top()->GetFirstChild(&child);
        while (!child.IsNull()) {
            QDRTObjectBody* b = child.GetRTObjectBody();
            if (b->IsType(QDRTTYPE_NEW_PARAGRAPH))
                ++paragraph;
            else if (paragraph == p && b->IsType(QDRTTYPE_STYLIZED_TEXT))
                seen += static_cast<QDStylizedTextBody*>(b)->GetCharacterCount();
            else if (paragraph == p && b->IsType(QDRTTYPE_PAB_REFERENCE) && seen == j &&
                     !child.IsLeftOf(selection.FirstSelected) && !selection.LastSelected.IsLeftOf(child))
                ++count;
            QDRTObject next;
            b->GetNextSibling(&next);
            child = next;
        }
        return count;
    }
    static size_t CountAt(const Paragraph& p, size_t j)
    {
        return (size_t)std::count_if(p.refs.begin(), p.refs.end(), [&](const Ref& r) { return r.at == j; });
    }

    int Links()
    {
        int n = 0;
        QDRTObject child;
        for (Top()->GetFirstChild(&child); !child.IsNull();) {
            n += child.IsType(QDRTTYPE_LINK);
            QDRTObject next;
            child.GetRTObjectBody()->GetNextSibling(&next);
            child = next;
        }
        return n;
    }

    /* The links of a copy, counted at every depth of its tree. */
    static int LinksIn(const QDRichText& copy)
    {
        std::string tree = Describe(copy.GetRichTextBody()->GetRTContainer()->GetRTContainerBody());
        int n = 0;
        for (std::size_t at = 0; (at = tree.find('L', at)) != std::string::npos; ++at)
            ++n;
        return n;
    }

    /* The hotspots and anchors among the children of a container, each as its kind and value,
     * sorted: what a reader sees of them whatever their order. */
    static std::vector<std::string> Marks(QDRTContainerBody* container)
    {
        std::vector<std::string> marks;
        QDRTObject child;
        for (container->GetFirstChild(&child); !child.IsNull();) {
            if (std::string mark = MarkOf(child); !mark.empty())
                marks.push_back(mark);
            QDRTObject next;
            child.GetRTObjectBody()->GetNextSibling(&next);
            child = next;
        }
        std::sort(marks.begin(), marks.end());
        return marks;
    }
    static std::string MarkOf(const QDRTObject& object)
    {
        switch (object.GetType()) {
        case QDRTTYPE_TEXT_POPUP: return "pop-up " + std::string(QDTextPopup(object).GetPopupText().GetBuf());
        case QDRTTYPE_URL_LINK: return "url " + std::string(QDURLLink(object).GetURL().GetBuf());
        case QDRTTYPE_LINK_HOTSPOT: {
            auto* body = static_cast<QDLinkHotspotBody*>(object.GetRTObjectBody());
            return "link " + std::string(QDDatabaseLink(body->GetLinkRecord()).GetDescription().GetBuf());
        }
        case QDRTTYPE_ANCHOR_LOCATION: return "anchor " + std::string(QDAnchorLocation(object).GetAnchorText().GetBuf());
        default: return "";
        }
    }
    /* The marks a selection of the top container holds. */
    std::vector<std::string> MarksIn(const QDRTSelection& selection)
    {
        std::vector<std::string> marks;
        QDRTObject child;
        for (Top()->GetFirstChild(&child); !child.IsNull();) {
            if (!child.IsLeftOf(selection.FirstSelected) && !selection.LastSelected.IsLeftOf(child))
                if (std::string mark = MarkOf(child); !mark.empty())
                    marks.push_back(mark);
            QDRTObject next;
            child.GetRTObjectBody()->GetNextSibling(&next);
            child = next;
        }
        return marks;
    }
    static void Add(std::vector<std::string>& marks, const std::vector<std::string>& more)
    {
        marks.insert(marks.end(), more.begin(), more.end());
        std::sort(marks.begin(), marks.end());
    }
    static void Remove(std::vector<std::string>& marks, const std::vector<std::string>& gone)
    {
        for (const std::string& mark : gone) {
            auto at = std::find(marks.begin(), marks.end(), mark);
            if (at != marks.end())
                marks.erase(at);
        }
    }

    void Agree(const std::vector<Paragraph>& model, int links, const std::string& step)
    {
        std::vector<Paragraph> got = Paragraphs();
        ASSERT_EQ(got.size(), model.size()) << step;
        std::string joined;
        for (size_t i = 0; i < model.size(); ++i) {
            EXPECT_EQ(got[i].text, model[i].text) << step << ", paragraph " << i;
            EXPECT_EQ(got[i].refs, model[i].refs) << step << ", paragraph " << i << " of " << Tree();
            joined += (i ? "\n" : "") + model[i].text;
        }
        EXPECT_EQ(PlainText(), joined) << step;
        EXPECT_EQ(Links(), links) << step;
        EXPECT_EQ(Marks(Top()), marks) << step;
    }

    std::vector<std::string> marks;
};

TEST_F(RichTextModelTest, RandomEditsAgreeWithTheModelAfterEverySave)
{
    const WORD margins[] = {0, 360, 720, 1440};
    // QD_MODEL_SEEDS runs more sequences by hand; the suite keeps to a few.
    const char* wanted = std::getenv("QD_MODEL_SEEDS");
    const unsigned seeds = wanted && std::atoi(wanted) > 0 ? (unsigned)std::atoi(wanted) : 8u;
    for (unsigned seed = 1; seed <= seeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        auto pick = [&](size_t n) { return (size_t)(random() % n); };
        Load(Records().Raw(DefRecord(1)).Raw(RefRecord(1)).Text("start").Link(1));
        QDRTObject linkTemplate;
        ASSERT_EQ(linkTemplate.Copy(Child(3)), 0u);
        std::vector<Paragraph> model{{"start", {{0, 0}}}};
        int links = 1;
        marks.clear();
        // Hotspots without contents and anchors add no text: the model keeps only what they hold.
        const QDRTObject markTemplates[] = {QDTextPopup(QDString("tip")), QDURLLink(QDString("http://example.invalid/")),
                                            QDLinkHotspot(QDDatabaseLink(linkTemplate)),
                                            QDAnchorLocation(QDString("here"))};
        for (int step = 0; step < 24; ++step) {
            const size_t p = pick(model.size());
            const size_t j = pick(model[p].text.size() + 1);
            // Taken before the edit: where the cursor at j stands among the references there.
            const size_t here = InFront(p, j);
            std::string what;
            switch (pick(14)) {
            case 0:
            case 1: {
                const char* pieces[] = {"ab", "x y", "q\nr", "\n", "end\n", "long text "};
                std::string text = pieces[pick(6)];
                int convert = (int)pick(2);
                what = "insert \"" + text + "\" convert " + std::to_string(convert);
                QDRTCursor cursor = Place(p, j);
                ASSERT_EQ(Top()->Insert(QDString(text.c_str()), &cursor, convert), 0u) << what;
                std::string rest = model[p].text.substr(j);
                const WORD style = StyleAt(model[p], j, here);
                std::vector<Ref> behind = RefsAfter(model[p], j, here);
                model[p].text.erase(j);
                if (!convert || text.find('\n') == std::string::npos) {
                    model[p].text += text + rest;
                    PlaceRefs(model[p].refs, behind, j + text.size());
                    break;
                }
                // Every paragraph the line feeds open takes the reference in force at the cursor.
                std::vector<Paragraph> opened;
                size_t from = 0;
                for (size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1) {
                    (opened.empty() ? model[p].text : opened.back().text) += text.substr(from, at - from);
                    opened.push_back(Paragraph{"", {{0, style}}});
                }
                opened.back().text += text.substr(from) + rest;
                PlaceRefs(opened.back().refs, behind, text.size() - from);
                model.insert(model.begin() + (long)p + 1, opened.begin(), opened.end());
                break;
            }
            case 2: {
                what = "new paragraph";
                QDRTCursor cursor = Place(p, j);
                ASSERT_EQ(Top()->StartNewParagraph(&cursor), 0u) << what;
                // The new paragraph takes the reference in force at the cursor.
                Paragraph next{model[p].text.substr(j), {{0, StyleAt(model[p], j, here)}}};
                PlaceRefs(next.refs, RefsAfter(model[p], j, here), 0);
                model[p].text.erase(j);
                model.insert(model.begin() + (long)p + 1, next);
                break;
            }
            case 3: {
                WORD margin = margins[pick(4)];
                what = "style " + std::to_string(margin);
                QDRTCursor cursor = Place(p, 0);
                CDPABDEFINITION definition{};
                definition.LeftMargin = margin;
                ASSERT_EQ(Top()->SetParagraphStyle(cursor, definition), 0u) << what;
                // The paragraph is restyled whole: every reference it holds takes the style.
                for (Ref& r : model[p].refs)
                    r.margin = margin;
                break;
            }
            case 4: {
                what = "insert link";
                QDRTCursor cursor = Place(p, j);
                ASSERT_EQ(Top()->Insert(linkTemplate, &cursor, nullptr), 0u) << what;
                ++links;
                break;
            }
            case 6: {
                what = "font to the paragraph's end";
                QDRTCursor start = Place(p, j), end = Place(p, model[p].text.size());
                const QDFontStyle font(0x0C020304u, (const QDFontTable*)nullptr);
                ASSERT_EQ(Top()->SetFontStyle(start, end, font, 0x00010000u), 0u)
                    << what << " in " << Tree() << " " << Where(start) << " " << Where(end);
                // The run from the start on carries the new colour in its record before any save.
                QDRTObject run;
                if (j < model[p].text.size() && Place(p, j).GetRTElement(&run) == 0 && run.HasOffset()) {
                    DWORD id = 0;
                    ASSERT_EQ(static_cast<QDStylizedTextBody*>(run.GetRTObjectBody())->GetFontID(&id), 0u);
                    EXPECT_EQ((id >> 16) & 0xFFu, 0x02u) << what;
                }
                break;
            }
            case 7: {
                // Copy and paste of a whole run: the copy goes in at the cursor.
                QDRTObject run;
                if (Top()->FindLast(QDRTTYPE_STYLIZED_TEXT, run) != 0)
                    break;
                const std::string copied = RunText(run.GetRTObjectBody());
                what = "paste a copy of [" + copied + "]";
                QDRTCursor cursor = Place(p, j);
                ASSERT_EQ(Top()->Insert(run, &cursor, nullptr), 0u) << what;
                PlaceRefs(model[p].refs, RefsAfter(model[p], j, here), j + copied.size());
                model[p].text.insert(j, copied);
                break;
            }
            case 8: {
                // A range of one paragraph copied as rich text, pasted elsewhere or appended.
                if (model[p].text.empty())
                    break;
                const size_t from = pick(model[p].text.size());
                const size_t to = from + 1 + pick(model[p].text.size() - from);
                const std::string copied = model[p].text.substr(from, to - from);
                size_t toSelected = 0;
                {
                    QDRTSelection range;
                    ASSERT_EQ(Top()->IsSelectionValid(Place(p, from), Place(p, to), 0, &range), 1) << copied;
                    toSelected = SelectedAt(p, to, range);
                }
                QDRichText copy;
                ASSERT_EQ(Top()->GetRichText(Place(p, from), Place(p, to), &copy), 0u) << "copy " << copied;
                const int copiedLinks = LinksIn(copy);
                QDRTContainerBody* copyTop = copy.GetRichTextBody()->GetRTContainer()->GetRTContainerBody();
                const std::vector<std::string> copiedMarks = Marks(copyTop);
                // The copy starts with the reference in force where it was taken from, and brings
                // the references within it.
                const std::vector<Ref> within = RefsWithin(model[p], from, to, toSelected);
                if (pick(2)) {
                    const size_t q = pick(model.size());
                    const size_t at = pick(model[q].text.size() + 1);
                    what = "paste [" + copied + "] at " + std::to_string(q) + "/" + std::to_string(at) + " as " +
                           Describe(copy.GetRichTextBody()->GetRTContainer()->GetRTContainerBody());
                    QDRTCursor cursor = Place(q, at);
                    const size_t landsInFront = InFront(q, at);
                    ASSERT_EQ(Top()->Insert(copy, &cursor), 0u) << what;
                    // What the copy holds reads as the model says, whatever records came along.
                    std::vector<Ref> predicted{{0, StyleAt(model[p], from, InFront(p, from))}};
                    PlaceRefs(predicted, within, 0);
                    const std::vector<Ref> pasted = Paragraphs(copyTop).at(0).refs;
                    ASSERT_EQ(InForce(pasted), InForce(predicted)) << what;
                    std::vector<Ref> behind = RefsAfter(model[q], at, landsInFront);
                    PlaceRefs(model[q].refs, pasted, at);
                    PlaceRefs(model[q].refs, behind, at + copied.size());
                    model[q].text.insert(at, copied);
                    links += copiedLinks;
                    Add(marks, copiedMarks);
                } else {
                    // The selection itself goes to the end, as copies of its objects: copied links
                    // share their entries of the note's link table with the originals.
                    what = "append the selection [" + copied + "]";
                    QDRTSelection selection;
                    ASSERT_EQ(Top()->IsSelectionValid(Place(p, from), Place(p, to), 0, &selection), 1) << what;
                    ASSERT_EQ(Top()->AppendSelection(&selection), 0u) << what;
                    PlaceRefs(model.back().refs, within, model.back().text.size());
                    model.back().text += copied;
                    links += copiedLinks;
                    Add(marks, copiedMarks);
                }
                break;
            }
            case 11: {
                // The break between two paragraphs, and nothing else, copied and pasted: the
                // paragraph it lands in ends there, and its rest opens a paragraph of the style
                // the break's second paragraph had.
                if (p + 1 >= model.size())
                    break;
                QDRichText copy;
                ASSERT_EQ(Top()->GetRichText(Place(p, model[p].text.size()), Place(p + 1, 0), &copy), 0u)
                    << "copy the break after " << p;
                const int copiedLinks = LinksIn(copy);
                const std::vector<std::string> copiedMarks =
                    Marks(copy.GetRichTextBody()->GetRTContainer()->GetRTContainerBody());
                const size_t q = pick(model.size());
                const size_t at = pick(model[q].text.size() + 1);
                what = "paste the break after " + std::to_string(p) + " at " + std::to_string(q) + "/" +
                       std::to_string(at);
                QDRTCursor cursor = Place(q, at);
                // The copy's first paragraph brings what stood behind the first paragraph's text,
                // its second the references that open the break's second paragraph: the rest of
                // the paragraph the break lands in goes behind those.
                const std::vector<Paragraph> copied =
                    Paragraphs(copy.GetRichTextBody()->GetRTContainer()->GetRTContainerBody());
                ASSERT_EQ(copied.size(), 2u) << what;
                Paragraph second = model[p + 1];
                {
                    QDRTSelection range;
                    ASSERT_EQ(Top()->IsSelectionValid(Place(p, model[p].text.size()), Place(p + 1, 0), 0, &range), 1);
                    RefsAfter(second, 0, SelectedAt(p + 1, 0, range));
                }
                const std::vector<Ref> opening = second.refs;  // those in front of its text
                ASSERT_EQ(InForce(copied[1].refs), InForce(opening)) << what;
                const size_t landsInFront = InFront(q, at);
                ASSERT_EQ(Top()->Insert(copy, &cursor), 0u) << what;
                Paragraph rest{model[q].text.substr(at), copied[1].refs};
                std::vector<Ref> behind = RefsAfter(model[q], at, landsInFront);
                PlaceRefs(model[q].refs, copied[0].refs, at);
                PlaceRefs(rest.refs, behind, 0);
                model[q].text.erase(at);
                model.insert(model.begin() + (long)q + 1, rest);
                links += copiedLinks;
                Add(marks, copiedMarks);
                break;
            }
            case 9:
            case 10: {
                // A range deleted, within one paragraph or from one paragraph into a later one.
                const size_t q = p + pick(std::min<size_t>(2, model.size() - p));
                const size_t from = j, to = q == p ? j + pick(model[p].text.size() - j + 1)
                                                   : pick(model[q].text.size() + 1);
                if (q == p && to == from)
                    break;
                what = "delete to " + std::to_string(q) + "/" + std::to_string(to) + " of " + Tree();
                QDRTCursor start = Place(p, from), end = Place(q, to);
                QDRTSelection selection;
                ASSERT_EQ(Top()->IsSelectionValid(start, end, 1, &selection), 1) << what;
                // The references at the range's start that it takes, and at its end.
                const size_t startInFront = CountAt(model[p], from) - SelectedAt(p, from, selection);
                const size_t endInFront = SelectedAt(q, to, selection);
                // Deleting a selection: definitions that later paragraphs use move out of it first,
                // and the note's link table loses the entries of its links.
                ASSERT_EQ(Top()->MovePABsOver(&selection), 0u) << what;
                DWORD count = 0;
                DWORD* ids = nullptr;
                ASSERT_EQ(Top()->GetLinksInSelection(selection, &count, &ids), 0u) << what;
                const std::vector<std::string> selectedMarks = MarksIn(selection);
                Remove(marks, selectedMarks);
                const int linkHotspots = (int)std::count_if(selectedMarks.begin(), selectedMarks.end(),
                                                            [](const std::string& m) { return m.rfind("link ", 0) == 0; });
                QDRESULT deleted = Top()->DeleteSelection(&selection);
                if (deleted == 0 && count)
                    deleted = Top()->DeleteOtherLinks(count, ids);
                delete[] ids;
                ASSERT_EQ(deleted, 0u) << what;
                // References inside the range go with it; those behind it close up.
                std::vector<Ref> behind = RefsAfter(model[q], to, endInFront);
                RefsAfter(model[p], from, startInFront);
                PlaceRefs(model[p].refs, behind, from);
                model[p].text = model[p].text.substr(0, from) + model[q].text.substr(to);
                model.erase(model.begin() + (long)p + 1, model.begin() + (long)q + 1);
                // Link hotspots in the range gave their links' entries too; the count here is of
                // the links themselves.
                links -= (int)count - linkHotspots;
                break;
            }
            case 12: {
                const QDRTObject& mark = markTemplates[pick(4)];
                what = "insert " + MarkOf(mark);
                QDRTCursor cursor = Place(p, j);
                ASSERT_EQ(Top()->Insert(mark, &cursor, nullptr), 0u) << what;
                Add(marks, {MarkOf(mark)});
                break;
            }
            case 13: {
                std::vector<QDRTObject> found;
                QDRTObject child;
                for (Top()->GetFirstChild(&child); !child.IsNull();) {
                    if (!MarkOf(child).empty())
                        found.push_back(child);
                    QDRTObject next;
                    child.GetRTObjectBody()->GetNextSibling(&next);
                    child = next;
                }
                if (found.empty())
                    break;
                QDRTObject gone = found[pick(found.size())];
                what = "delete " + MarkOf(gone);
                Remove(marks, {MarkOf(gone)});
                ASSERT_EQ(Top()->Delete(&gone), 0u) << what;
                break;
            }
            case 5: {
                what = "delete link";
                QDRTObject link;
                if (Top()->FindFirst(QDRTTYPE_LINK, link) != 0)
                    break;
                ASSERT_EQ(Top()->Delete(&link), 0u) << what;
                --links;
                break;
            }
            }
            what = "step " + std::to_string(step) + ": " + what + " at " + std::to_string(p) + "/" + std::to_string(j);
            Agree(model, links, what + " (in memory)");
            if (HasFatalFailure() || HasFailure())
                return;
            SaveAndReload();
            Agree(model, links, what + " (reloaded)");
            if (HasFailure())
                return;
        }
    }
}

}  // namespace
}  // namespace qdtest
