/*
 * collection_support.h: stored view designs written the way the library writes them, documents
 * with the fields the test views sort on, and an independent model of what a view must show:
 * its entries in order (categories, documents, responses), their counts and positions, and where
 * each navigation code and key lookup must lead.
 */
#ifndef TESTS_IPELLUM_COLLECTION_SUPPORT_H
#define TESTS_IPELLUM_COLLECTION_SUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "pellum.h"

namespace qdtest::coll {

/* ---- Stored designs ---- */

struct ColumnPlan {
    ColumnPlan(std::string item, WORD flags1 = 0, WORD flags2 = 0, std::string formula = std::string())
        : item(std::move(item)), flags1(flags1), flags2(flags2), formula(std::move(formula))
    {
    }
    std::string item;      // the internal name; the document field for an item column
    WORD flags1 = 0;       // 0x0001 sorted, 0x0002 categorized, 0x0004 descending, 0x4000 caseless
    WORD flags2 = 0;       // 0x0100 separate multiple values
    std::string formula;   // formula text for a formula column
    std::string code;      // stored code as it stands, in place of the formula's (damaged code)
};

// kCategory includes the sorted bit, so flags1 & kCategory is also nonzero for a column that is
// merely sorted. Code that asks whether a column is categorized tests 0x0002 alone.
constexpr WORD kSorted = 0x0001, kCategory = 0x0002 | 0x0001, kDescending = 0x0004, kCaseless = 0x4000;

struct ViewPlan {
    // The constructor takes no selectionCode, just as ColumnPlan's takes no code: a test that
    // wants raw stored bytes assigns the member afterwards.
    ViewPlan(std::string title, std::vector<ColumnPlan> columns, std::string selection = std::string(),
             bool flat = false, bool folder = false)
        : title(std::move(title)), columns(std::move(columns)), selection(std::move(selection)), flat(flat),
          folder(folder)
    {
    }
    std::string title;
    std::vector<ColumnPlan> columns;
    std::string selection;  // formula text; empty selects every document
    bool flat = false;
    bool folder = false;
    std::string selectionCode;  // stored code as it stands, in place of the selection's
};

// Appends the low byte first whatever the host's byte order: 0x4356 becomes the bytes 56 43.
inline void PutWord(std::string& out, WORD w)
{
    out.push_back((char)(w & 0xFF));
    out.push_back((char)(w >> 8));
}

inline std::string Compile(const std::string& text)
{
    MEMHANDLE code = NULLHANDLE;
    WORD length = 0;
    STATUS detail = 0;
    WORD line, column, offset, size;
    EXPECT_EQ(PcFormulaCompile(nullptr, 0, text.data(), (WORD)text.size(), &code, &length, &detail, &line, &column,
                               &offset, &size),
              NOERROR)
        << text;
    // The code is copied out while its block is locked, so the handle can be unlocked and freed
    // before the return.
    std::string bytes((const char*)PcMemLock(code), length);
    PcMemUnlock(code);
    PcMemFree(code);
    return bytes;
}

// Lays out a header of 10 bytes, then one record of 16 words (32 bytes) per column, then the texts
// of the columns. With two columns the texts start at byte 10 + 2 * 32 = 74.
inline std::string ViewFormat(const ViewPlan& plan)
{
    std::string out;
    out.push_back(1);
    out.push_back(0);
    PutWord(out, (WORD)plan.columns.size());
    PutWord(out, 0);
    PutWord(out, (WORD)(0x0008 | (plan.flat ? 0x0002 : 0)));
    PutWord(out, 0);
    // The formulas are compiled before any record is written, because each record states its
    // formula's length while the bytes themselves come after the last record. A column without
    // formula or code gets an empty string, so its length is 0.
    std::vector<std::string> formulas;
    for (const ColumnPlan& c : plan.columns)
        formulas.push_back(!c.code.empty() ? c.code : c.formula.empty() ? std::string() : Compile(c.formula));
    for (size_t i = 0; i < plan.columns.size(); ++i) {
        const ColumnPlan& c = plan.columns[i];
        PutWord(out, 0x4356);
        PutWord(out, c.flags1);
        PutWord(out, (WORD)c.item.size());
        PutWord(out, (WORD)c.item.size());  // the title is the name
        PutWord(out, (WORD)formulas[i].size());
        PutWord(out, 0);
        PutWord(out, 80);
        PutWord(out, 1), PutWord(out, 0x0A00);
        PutWord(out, c.flags2);
        PutWord(out, 0), PutWord(out, 0), PutWord(out, 0), PutWord(out, 0x0200);
        PutWord(out, 2);
        PutWord(out, 0);
    }
    // The texts carry no lengths or separators of their own. They must follow in the order of the
    // records, as name, title and formula, since the record's three lengths are what tells them
    // apart.
    for (size_t i = 0; i < plan.columns.size(); ++i)
        out += plan.columns[i].item + plan.columns[i].item + formulas[i];
    return out;
}

// Lays out a header of 6 bytes, a descriptor of 7 bytes for each sorted column in column order,
// then their names run together. Sorted columns "Cat" and "Name" give 6 + 2 * 7 + 7 = 27 bytes,
// with "Cat" at name offset 0 and "Name" at 3.
inline std::string Collation(const ViewPlan& plan)
{
    std::string descriptors, names;
    WORD count = 0;
    for (const ColumnPlan& c : plan.columns) {
        if (!(c.flags1 & kSorted))
            continue;
        // The descriptor has its own bits for what the column flags say, so they are translated
        // one by one: a caseless column with separate multiple values gives 0x02 | 0x08 = 0x0A.
        descriptors.push_back((char)((c.flags1 & kDescending ? 0x01 : 0) | (c.flags1 & kCaseless ? 0x02 : 0) |
                                     (c.flags2 & 0x0100 ? 0x08 : 0)));
        descriptors.push_back(0x66);
        descriptors.push_back((char)(c.flags1 & 0x0002 ? 7 : 0));
        // The offset is the length of the names gathered so far, so it has to be written before
        // this column's name is added.
        PutWord(descriptors, (WORD)names.size());
        PutWord(descriptors, (WORD)c.item.size());
        names += c.item;
        ++count;
    }
    std::string out;
    // The total length and the count lead the item but are known after the loop, which is why
    // descriptors and names are gathered apart and joined at the end.
    PutWord(out, (WORD)(6 + descriptors.size() + names.size()));
    PutWord(out, count);
    out.push_back(0);
    out.push_back(0x44);
    return out + descriptors + names;
}

inline NOTEID SaveView(DBHANDLE db, const ViewPlan& plan)
{
    NOTEHANDLE note;
    EXPECT_EQ(PcNoteCreate(db, &note), NOERROR);
    WORD cls = NOTE_CLASS_VIEW;
    EXPECT_EQ(PcNoteInfoSet(note, NOTE_CLASS, &cls), NOERROR);
    EXPECT_EQ(PcItemSetText(note, "$TITLE", plan.title.data(), (WORD)plan.title.size()), NOERROR);
    // The item is written for a view too, with empty text; "F3" is what marks the note as a folder
    // here.
    std::string flags = plan.folder ? "F3" : "";
    EXPECT_EQ(PcItemAppend(note, 0, "$Flags", 6, TYPE_TEXT, flags.data(), (DWORD)flags.size()), NOERROR);
    std::string format = ViewFormat(plan), collation = Collation(plan);
    EXPECT_EQ(PcItemAppend(note, 0, "$ViewFormat", 11, TYPE_VIEW_FORMAT, format.data(), (DWORD)format.size()), NOERROR);
    EXPECT_EQ(PcItemAppend(note, 0, "$Collation", 10, TYPE_COLLATION, collation.data(), (DWORD)collation.size()), NOERROR);
    // Stored code wins over formula text when a plan has both. A plan with neither gets no
    // "$Formula" item at all.
    if (!plan.selection.empty() || !plan.selectionCode.empty()) {
        std::string code = !plan.selectionCode.empty() ? plan.selectionCode : Compile(plan.selection);
        EXPECT_EQ(PcItemAppend(note, 0, "$Formula", 8, TYPE_FORMULA, code.data(), (DWORD)code.size()), NOERROR);
    }
    EXPECT_EQ(PcNoteUpdate(note, 0), NOERROR);
    NOTEID id = 0;
    EXPECT_EQ(PcNoteInfoGet(note, NOTE_ID, &id), NOERROR);
    PcNoteClose(note);
    return id;
}

/* ---- Documents ---- */

struct Doc {
    // Stays 0 until SaveDoc fills it in; ChangeDoc, ChangeParent and responses to this document
    // need it.
    NOTEID id = 0;
    NOTEID parent = 0;
    std::vector<std::string> cats;
    std::string sub, name;
    double num = 0;
};

// Writes the four fields of a new or an existing note. The category list is a count, one length
// per value, then the values without separators: "alpha" and "x" take 2 + 2 * 2 + 6 = 12 bytes.
// The old items are deleted first, so that ChangeDoc replaces values instead of appending to those
// already there. The parent is not written here.
inline void WriteFields(NOTEHANDLE note, const Doc& doc)
{
    std::string list;
    PutWord(list, (WORD)doc.cats.size());
    for (const std::string& c : doc.cats)
        PutWord(list, (WORD)c.size());
    for (const std::string& c : doc.cats)
        list += c;
    // A new note has none of them yet.
    for (const char* name : {"Cat", "Sub", "Name", "Num"}) {
        STATUS gone = PcItemDelete(note, name, (WORD)strlen(name));
        EXPECT_TRUE(gone == NOERROR || gone == ERR_ITEM_NOT_FOUND) << name << ": status " << gone;
    }
    EXPECT_EQ(PcItemAppend(note, ITEM_SUMMARY, "Cat", 3, TYPE_TEXT_LIST, list.data(), (DWORD)list.size()), NOERROR);
    EXPECT_EQ(PcItemAppend(note, ITEM_SUMMARY, "Sub", 3, TYPE_TEXT, doc.sub.data(), (DWORD)doc.sub.size()), NOERROR);
    EXPECT_EQ(PcItemAppend(note, ITEM_SUMMARY, "Name", 4, TYPE_TEXT, doc.name.data(), (DWORD)doc.name.size()), NOERROR);
    EXPECT_EQ(PcItemAppend(note, ITEM_SUMMARY, "Num", 3, TYPE_NUMBER, &doc.num, 8), NOERROR);
}

/* Makes the note a response to parent ("$REF"), or a main topic for 0. */
inline void WriteParent(DBHANDLE db, NOTEHANDLE note, NOTEID parent)
{
    STATUS gone = PcItemDelete(note, "$REF", 4);
    ASSERT_TRUE(gone == NOERROR || gone == ERR_ITEM_NOT_FOUND) << "status " << gone;
    if (!parent)
        return;
    // The reference is stored as the parent's UNID rather than its note id, so the parent must
    // already be saved in this file for the lookup to succeed.
    ORIGINATORID oid{};
    ASSERT_EQ(PcNoteLookupById(db, parent, &oid, nullptr, nullptr), NOERROR);
    // A list of one: a two-byte count, low byte first, then the sixteen bytes of the UNID.
    unsigned char ref[2 + 16];
    ref[0] = 1, ref[1] = 0;
    void* cursor = ref + 2;
    UNID unid{oid.file, oid.note};
    PcOdsWrite(&cursor, ODS_UNID, &unid, 1);
    ASSERT_EQ(PcItemAppend(note, ITEM_SUMMARY, "$REF", 4, TYPE_NOTEREF_LIST, ref, sizeof ref), NOERROR);
}

/* Saves a new document (a response when doc.parent is set); its id comes back in doc. */
inline void SaveDoc(DBHANDLE db, Doc& doc)
{
    NOTEHANDLE note;
    ASSERT_EQ(PcNoteCreate(db, &note), NOERROR);
    WriteFields(note, doc);
    WriteParent(db, note, doc.parent);
    ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
    ASSERT_EQ(PcNoteInfoGet(note, NOTE_ID, &doc.id), NOERROR);
    PcNoteClose(note);
}

// Rewrites the four fields and leaves "$REF" alone. A new value in doc.parent does not reach the
// file this way; ChangeParent is for that.
inline void ChangeDoc(DBHANDLE db, const Doc& doc)
{
    NOTEHANDLE note;
    ASSERT_EQ(PcNoteOpen(db, doc.id, 0, &note), NOERROR);
    WriteFields(note, doc);
    ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
    PcNoteClose(note);
}

/* Gives a saved document another parent, or none. */
inline void ChangeParent(DBHANDLE db, Doc& doc, NOTEID parent)
{
    NOTEHANDLE note;
    ASSERT_EQ(PcNoteOpen(db, doc.id, 0, &note), NOERROR);
    WriteParent(db, note, parent);
    ASSERT_EQ(PcNoteUpdate(note, 0), NOERROR);
    PcNoteClose(note);
    // Set last, after the save, so that the model built from doc follows the file. A failed
    // assertion above returns before it and leaves the old parent.
    doc.parent = parent;
}

/* ---- The model ---- */

/* An exact sum for the model, independent of the engine's: the test's numbers are whole
 * multiples of 2^-60 below 2^66, so a 128-bit integer of them holds any sum of a few thousand
 * exactly; the conversion back rounds once, to nearest. */
class ModelSum {
public:
    void Add(double value)
    {
        // Scaling by a power of two changes the exponent and not the digits, so the value stays
        // exact: 0.125 becomes 2^57. The check below turns away fractions finer than 2^-60, and
        // infinities and NaN as well.
        double scaled = std::ldexp(value, 60);
        EXPECT_TRUE(scaled == std::trunc(scaled) && std::fabs(scaled) < 0x1p126) << value << " is no number the model sums";
        sum += (__int128)scaled;
    }
    // The conversion to double is the one place that rounds. The scaling back is exact, because
    // the smallest nonzero sum is 2^-60, far above the subnormals.
    double Value() const { return std::ldexp((double)sum, -60); }

private:
    __int128 sum = 0;
};

struct Entry {
    bool category = false;  // a category or the total
    bool total = false;
    NOTEID id = 0;          // the document's
    std::string text;       // a category's value
    // level is the depth in the tree from 0, with categories counted; indent counts responses
    // alone, so a main topic under two categories has level 2 and indent 0. parent is an index
    // into Model::entries, -1 at the top. ordinal counts from 1 among the siblings.
    int level = 0, indent = 0, parent = -1, ordinal = 0;
    // Entries are stored parent first, so the descendants of entry i are i + 1 up to end: i = 4
    // with end = 9 has four. It is 0 until Close sets it.
    int end = 0;            // one past the last descendant
    std::vector<int> kids;
    double num = 0;         // the document's, for lookups
    std::string name, sub;
    std::string catValue;   // the category value this entry of the document sits under
};

struct Model {
    std::vector<Entry> entries;
    std::vector<int> top;
    // Indices of the entries placed as main topics, in display order. A document under two
    // category values appears twice, and in a flat view responses are here too.
    std::vector<int> mains;
    // Build leaves this empty; the caller fills it in before asking for unread steps.
    std::set<NOTEID> unread;

    const std::vector<int>& Kids(int parent) const { return parent < 0 ? top : entries[(size_t)parent].kids; }
    // Climbs from the entry to the top collecting ordinals, then reverses them: the second entry
    // under the third category gives 2, 3 and becomes 3.2 with Level 1. i must be an index of an
    // entry, not the -1 that ModelStep returns for nowhere.
    COLLECTIONPOSITION Position(int i) const
    {
        COLLECTIONPOSITION p{};
        std::vector<DWORD> ords;
        for (int n = i; n >= 0; n = entries[(size_t)n].parent)
            ords.push_back((DWORD)entries[(size_t)n].ordinal);
        p.Level = (WORD)(ords.size() - 1);
        p.MaxLevel = 31;
        for (size_t k = 0; k < ords.size(); ++k)
            p.Ordinal[k] = ords[ords.size() - 1 - k];
        return p;
    }
};

inline WORD Options(WORD flags1)
{
    return (WORD)((flags1 & kCaseless) ? COMPARE_ACCENT_SENSITIVE : COMPARE_EXACT);
}

inline int CompareText(const std::string& a, const std::string& b, WORD options)
{
    return PcTextCompare(a.data(), (WORD)a.size(), b.data(), (WORD)b.size(), options);
}

/* One row of the model before it is arranged: a document under one of its category values. */
struct ModelRow {
    const Doc* doc;
    std::string cat;
    // The place of cat among the document's values. It separates two rows of one document whose
    // keys are equal, as when a value is listed twice.
    size_t seq;
};

class ModelBuilder {
public:
    // Keeps a reference to the plan and pointers into docs, so both must stay alive and unmoved
    // until Build returns. The finished model holds copies and depends on neither.
    ModelBuilder(const ViewPlan& plan, const std::vector<Doc>& docs, std::function<bool(const Doc&)> selected)
        : plan(plan)
    {
        for (const Doc& d : docs)
            if (selected(d))
                shown[d.id] = &d;
    }

    // Splits the shown documents into main rows and responses by parent, sorts both, then walks
    // the main rows once, closing and opening categories where their paths differ. Call it once
    // per builder, since it adds to the members it works on.
    Model Build()
    {
        std::vector<ModelRow> mains;
        for (const auto& [id, d] : shown) {
            bool main = d->parent == 0 || plan.flat;
            if (!main) {
                // Filed under the parent even if the selection leaves the parent out. AddDoc looks
                // up responses of documents it places, so such a response, and its own responses
                // with it, never appears.
                responses[d->parent].push_back({d, d->cats.empty() ? "" : d->cats[0], 0});
                continue;
            }
            // A document gets one row per value when the view categorizes by "Cat": values alpha
            // and beta give two rows, each later carrying its own copy of the responses. Otherwise
            // one row with the first value stands for it.
            if (CatColumn() >= 0 && d->cats.size() > 1)
                for (size_t k = 0; k < d->cats.size(); ++k)
                    mains.push_back({d, d->cats[k], k});
            else
                mains.push_back({d, d->cats.empty() ? "" : d->cats[0], 0});
        }
        auto before = [&](const ModelRow& a, const ModelRow& b) { return Less(a, b); };
        std::sort(mains.begin(), mains.end(), before);
        // Responses sort by the same keys as main topics, the category columns first, although
        // they open no categories of their own.
        for (auto& [parent, list] : responses)
            std::sort(list.begin(), list.end(), before);
        std::vector<int> open;  // open categories
        const ModelRow* previous = nullptr;
        for (const ModelRow& row : mains) {
            std::vector<std::string> path = Categories(row);
            size_t same = 0;
            if (previous) {
                std::vector<std::string> last = Categories(*previous);
                // Counts the leading levels shared with the row before, stopping at the first
                // difference. After alpha/x, the path alpha/y shares one level; beta/x shares
                // none, so its x is a new category despite the equal text. Each level compares by
                // its own column's options, so a caseless column keeps "Alpha" and "alpha"
                // together.
                while (same < path.size() && same < open.size() &&
                       CompareText(last[same], path[same], CategoryOptions(same)) == 0)
                    ++same;
            }
            // Innermost first, and before anything is added for this row, because Close takes the
            // current number of entries as the end of the category.
            while (open.size() > same) {
                Close(open.back());
                open.pop_back();
            }
            while (open.size() < path.size()) {
                Entry e;
                e.category = true;
                // The category shows the value of the first row that opened it; later rows that
                // differ in case alone do not change it.
                e.text = path[open.size()];
                open.push_back(Add(open.empty() ? -1 : open.back(), e));
            }
            int doc = AddDoc(open.empty() ? -1 : open.back(), row, 0);
            model.mains.push_back(doc);
            previous = &row;
        }
        while (!open.empty()) {
            Close(open.back());
            open.pop_back();
        }
        // Columns with totals add one total entry at the end, for the whole view.
        bool totals = false;
        for (const ColumnPlan& c : plan.columns)
            totals |= (c.flags2 & 0x003C) != 0;
        // An empty view has no total entry. In others it is the last top-level entry, so it counts
        // as a sibling there, and closing it at once leaves it without descendants.
        if (totals && !model.entries.empty()) {
            Entry e;
            e.category = true;
            e.total = true;
            Close(Add(-1, e));
        }
        return model;
    }

private:
    int CatColumn() const
    {
        for (size_t i = 0; i < plan.columns.size(); ++i)
            if (plan.columns[i].item == "Cat" && (plan.columns[i].flags1 & 0x0002))
                return (int)i;
        return -1;
    }
    // Categorized columns come first, then the other sorted ones, each group in column order. Rows
    // of one category are therefore adjacent after sorting, which Build's single pass depends on,
    // wherever the category column stands in the plan.
    std::vector<const ColumnPlan*> Keys() const
    {
        std::vector<const ColumnPlan*> keys;
        for (const ColumnPlan& c : plan.columns)
            if ((c.flags1 & kSorted) && (c.flags1 & 0x0002))
                keys.push_back(&c);
        for (const ColumnPlan& c : plan.columns)
            if ((c.flags1 & kSorted) && !(c.flags1 & 0x0002))
                keys.push_back(&c);
        return keys;
    }
    std::vector<std::string> Categories(const ModelRow& row) const
    {
        std::vector<std::string> path;
        for (const ColumnPlan* c : Keys())
            if (c->flags1 & 0x0002)
                path.push_back(c->item == "Cat" ? row.cat : row.doc->sub);
        return path;
    }
    // Valid because Keys puts the categorized columns first: the k-th key is the k-th level of the
    // path from Categories.
    WORD CategoryOptions(size_t k) const { return Options(Keys()[k]->flags1); }
    int CompareKey(const ColumnPlan& c, const ModelRow& a, const ModelRow& b) const
    {
        int order;
        if (c.item == "Num")
            order = a.doc->num < b.doc->num ? -1 : a.doc->num > b.doc->num;
        else {
            const std::string& x = c.item == "Cat" ? a.cat : c.item == "Sub" ? a.doc->sub : a.doc->name;
            const std::string& y = c.item == "Cat" ? b.cat : c.item == "Sub" ? b.doc->sub : b.doc->name;
            order = CompareText(x, y, Options(c.flags1));
        }
        // Descending reverses this key alone. The tie-breakers in Less, document id and then seq,
        // stay ascending, and they leave no two rows equal, so the sorted order is fully
        // determined.
        return c.flags1 & kDescending ? -order : order;
    }
    bool Less(const ModelRow& a, const ModelRow& b) const
    {
        for (const ColumnPlan* c : Keys())
            if (int order = CompareKey(*c, a, b))
                return order < 0;
        if (a.doc->id != b.doc->id)
            return a.doc->id < b.doc->id;
        return a.seq < b.seq;
    }
    int Add(int parent, Entry e)
    {
        e.parent = parent;
        e.level = parent < 0 ? 0 : model.entries[(size_t)parent].level + 1;
        // This reference may point into an element of model.entries, which push_back below can
        // move. It is read for the ordinal and not used after that; the list is looked up again to
        // record the new entry.
        std::vector<int>& siblings = parent < 0 ? model.top : model.entries[(size_t)parent].kids;
        e.ordinal = (int)siblings.size() + 1;
        model.entries.push_back(e);
        int at = (int)model.entries.size() - 1;
        (parent < 0 ? model.top : model.entries[(size_t)parent].kids).push_back(at);
        return at;
    }
    void Close(int at) { model.entries[(size_t)at].end = (int)model.entries.size(); }
    // Places the row and then, recursively, the responses to its document. It works with the index
    // at, not a reference, since the recursion grows model.entries. Close comes last so that end
    // covers the whole thread.
    int AddDoc(int parent, const ModelRow& row, int indent)
    {
        Entry e;
        e.id = row.doc->id;
        e.indent = indent;
        e.num = row.doc->num;
        e.name = row.doc->name;
        e.sub = row.doc->sub;
        e.catValue = row.cat;
        int at = Add(parent, e);
        // Level 31 is the deepest a position reaches, so responses to an entry there are left out.
        // Categories use up levels as well: under one category the main topic already stands at
        // level 1.
        if (model.entries[(size_t)at].level < 31 && !plan.flat)
            for (const ModelRow& child : responses[row.doc->id])
                AddDoc(at, child, indent + 1);
        Close(at);
        return at;
    }

    const ViewPlan& plan;
    std::map<NOTEID, const Doc*> shown;
    std::map<NOTEID, std::vector<ModelRow>> responses;
    Model model;
};

/* Where one navigation code leads from entry i in the model (-1: nowhere). */
inline int ModelStep(const Model& m, WORD code, int i)
{
    const auto& e = m.entries;
    int n = (int)e.size();
    // The total entry has category set, so it is no document here: steps by category can land on
    // it, steps by document pass over it.
    auto isDoc = [&](int k) { return !e[(size_t)k].category; };
    auto isMain = [&](int k) { return isDoc(k) && e[(size_t)k].indent == 0; };
    auto unread = [&](int k) { return isDoc(k) && m.unread.count(e[(size_t)k].id) != 0; };
    auto forward = [&](auto want) {
        for (int k = i + 1; k < n; ++k)
            if (want(k))
                return k;
        return -1;
    };
    auto backward = [&](auto want) {
        for (int k = i - 1; k >= 0; --k)
            if (want(k))
                return k;
        return -1;
    };
    const std::vector<int>& peers = m.Kids(e[(size_t)i].parent);
    // Ordinals count from 1, and peers from 0.
    int place = e[(size_t)i].ordinal - 1;
    switch (code) {
    case NAVIGATE_NEXT:
        return i + 1 < n ? i + 1 : -1;
    case NAVIGATE_PREV:
        return i - 1;
    case NAVIGATE_PARENT:
        return e[(size_t)i].parent;
    case NAVIGATE_CHILD:
        return e[(size_t)i].kids.empty() ? -1 : e[(size_t)i].kids[0];
    case NAVIGATE_NEXT_PEER:
        return place + 1 < (int)peers.size() ? peers[(size_t)place + 1] : -1;
    case NAVIGATE_PREV_PEER:
        return place > 0 ? peers[(size_t)place - 1] : -1;
    // An entry is among its own peers, so this and the last peer lead somewhere from any entry,
    // possibly to the entry itself.
    case NAVIGATE_FIRST_PEER:
        return peers.front();
    case NAVIGATE_LAST_PEER:
        return peers.back();
    case NAVIGATE_NEXT_UNREAD:
        return forward(unread);
    case NAVIGATE_PREV_UNREAD:
        return backward(unread);
    // Climbs through the responses to the entry with indent 0, and a main topic leads to itself. A
    // category has no main topic.
    case NAVIGATE_MAIN: {
        if (!isDoc(i))
            return -1;
        int k = i;
        while (e[(size_t)k].indent > 0)
            k = e[(size_t)k].parent;
        return k;
    }
    case NAVIGATE_NEXT_MAIN:
        return forward(isMain);
    case NAVIGATE_PREV_MAIN:
        return backward(isMain);
    case NAVIGATE_NEXT_UNREAD_MAIN:
        return forward([&](int k) { return isMain(k) && unread(k); });
    case NAVIGATE_PREV_UNREAD_MAIN:
        return backward([&](int k) { return isMain(k) && unread(k); });
    // The nearest later entry on a higher level, whether or not it is related: from 1.2.1 it can
    // be 1.3 or, failing that, 2. From the top level there is none.
    case NAVIGATE_NEXT_PARENT:
        return forward([&](int k) { return e[(size_t)k].level < e[(size_t)i].level; });
    // Not the mirror of the step above: it leads to the sibling before the parent, so 2.1 leads to
    // 1, while an entry under the first top-level entry leads nowhere.
    case NAVIGATE_PREV_PARENT: {
        int p = e[(size_t)i].parent;
        if (p < 0)
            return -1;
        const std::vector<int>& up = m.Kids(e[(size_t)p].parent);
        int at = e[(size_t)p].ordinal - 1;
        return at > 0 ? up[(size_t)at - 1] : -1;
    }
    case NAVIGATE_NEXT_CATEGORY:
        return forward([&](int k) { return !isDoc(k); });
    case NAVIGATE_PREV_CATEGORY:
        return backward([&](int k) { return !isDoc(k); });
    case NAVIGATE_NEXT_NONCATEGORY:
        return forward(isDoc);
    case NAVIGATE_PREV_NONCATEGORY:
        return backward(isDoc);
    // A code without a case here gives the same answer as a step that finds nothing.
    default:
        return -1;
    }
}

}  // namespace qdtest::coll

#endif
