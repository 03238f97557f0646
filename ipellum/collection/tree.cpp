/*
 * tree.cpp: arranges the sorted rows of a view into its entries: a category for each distinct
 * value of each categorized key (nested in key order), the main topics under them, and under each
 * document its responses (by "$REF", unless the design shows responses flat). It reads no file
 * and keeps no row; its rule: every level of the tree comes out in sort order.
 */
#include <cstring>
#include <unordered_map>

#include "figures.h"
#include "formula_value.h"
#include "invariants.h"
#include "pccoll.h"
#include "rows.h"
#include "tree.h"
#include "viewdesign.h"

namespace ipellum::collection {

namespace {

constexpr uint16_t kMaxLevel = 31;

class Builder {
public:
    Builder(Tree& tree) : tree(tree) {}

    void Run()
    {
        const Design& design = *tree.design;
        size_t categories = design.categories();
        if (!categories && Plain())
            return;
        tree.nodes.reserve(tree.rows.size() + tree.rows.size() / 8);
        tree.mains.reserve(tree.rows.size());
        tree.top.reserve(categories ? 16 : tree.rows.size() + 1);
        if (Threads(categories))
            return;
        if (!design.flat)
            for (size_t i = 0; i < tree.rows.size(); ++i)
                if (tree.rows[i].parent != 0)
                    responses[tree.rows[i].parent].push_back((int32_t)i);
        std::vector<int32_t> open;  // open category nodes, outermost first
        const Row* previous = nullptr;
        // The main topics, in row order; responses come under their documents.
        for (size_t i = 0; i < tree.rows.size(); ++i) {
            if (tree.rows[i].parent != 0 && !design.flat)
                continue;
            int32_t r = (int32_t)i;
            const Row* row = categories ? tree.rows[(size_t)r].row : nullptr;
            // How many of the previous row's categories this row shares.
            size_t shared = 0;
            if (previous)
                while (shared < categories && shared < open.size() && SameKey(*previous, *row, shared))
                    ++shared;
            while (open.size() > shared) {
                Close(open.back());
                open.pop_back();
            }
            while (open.size() < categories) {
                int32_t node = Add(open.empty() ? -1 : open.back(), r, (uint16_t)(open.size() + 1), 0);
                open.push_back(node);
            }
            int32_t doc = Add(open.empty() ? -1 : open.back(), r, 0, 0);
            tree.mains.push_back(doc);
            Responses(doc, 1);
            Close(doc);
            previous = row;
        }
        while (!open.empty()) {
            Close(open.back());
            open.pop_back();
        }
        Totals();
        Link();
    }

private:
    /* A view without categories, responses shown under documents or totals is a list of its rows:
     * built in one pass (every update builds it again). False, having built nothing, otherwise. */
    bool Plain()
    {
        const Design& design = *tree.design;
        for (int c : design.summary)
            if (design.columns[(size_t)c].totals())
                return false;
        size_t n = tree.rows.size();
        if (!design.flat)
            for (size_t i = 0; i < n; ++i)
                if (tree.rows[i].parent != 0)
                    return false;
        tree.nodes.resize(n);
        tree.top.resize(n);
        tree.mains.resize(n);
        for (size_t i = 0; i < n; ++i) {
            Node& node = tree.nodes[i];
            node.end = (int32_t)i + 1;
            node.row = (int32_t)i;
            node.ordinal = (uint32_t)i + 1;
            node.id = tree.rows[i].id;
            tree.top[i] = tree.mains[i] = (int32_t)i;
        }
        return true;
    }

    /* Rows kept in the order they show in, each response after the entry it is under at its
     * depth (threads.cpp): arranged in one pass. False, having built nothing, for other rows. */
    bool Threads(size_t categories)
    {
        if (tree.design->flat)
            return false;
        bool any = false;
        for (const RowRef& row : tree.rows)
            any = any || row->depth > 0;
        if (!any)
            return false;
        std::vector<int32_t> open, docs;  // open categories, outermost first; open documents by depth
        const Row* previous = nullptr;
        for (size_t i = 0; i < tree.rows.size(); ++i) {
            int32_t r = (int32_t)i;
            const Row& row = *tree.rows[i];
            size_t depth = row.depth;
            if (depth > docs.size())
                continue;  // under no entry: damage, passed over
            while (docs.size() > depth) {
                Close(docs.back());
                docs.pop_back();
            }
            if (depth > 0) {
                docs.push_back(Add(docs.back(), r, 0, (uint16_t)depth));
                continue;
            }
            size_t shared = 0;
            if (previous)
                while (shared < categories && shared < open.size() && SameKey(*previous, row, shared))
                    ++shared;
            while (open.size() > shared) {
                Close(open.back());
                open.pop_back();
            }
            while (open.size() < categories)
                open.push_back(Add(open.empty() ? -1 : open.back(), r, (uint16_t)(open.size() + 1), 0));
            int32_t doc = Add(open.empty() ? -1 : open.back(), r, 0, 0);
            tree.mains.push_back(doc);
            docs.push_back(doc);
            previous = &row;
        }
        while (!docs.empty()) {
            Close(docs.back());
            docs.pop_back();
        }
        while (!open.empty()) {
            Close(open.back());
            open.pop_back();
        }
        Totals();
        Link();
        return true;
    }

    bool SameKey(const Row& a, const Row& b, size_t k) const
    {
        size_t start = k ? a.keyEnds[k - 1] : 0, end = a.keyEnds[k];
        size_t startB = k ? b.keyEnds[k - 1] : 0, endB = b.keyEnds[k];
        return end - start == endB - startB && std::memcmp(a.key.data() + start, b.key.data() + startB, end - start) == 0;
    }

    int32_t Add(int32_t parent, int32_t row, uint16_t category, uint16_t indent)
    {
        // Entries come in collection order: a parent before its children, a document of a row.
        ENGINE_ASSERT(parent < (int32_t)tree.nodes.size());
        ENGINE_ASSERT(category || (row >= 0 && (size_t)row < tree.rows.size()));
        Node node;
        node.parent = parent;
        node.row = row;
        node.category = category;
        node.indent = indent;
        node.level = parent < 0 ? 0 : (uint16_t)(tree.nodes[(size_t)parent].level + 1);
        int32_t at = (int32_t)tree.nodes.size();
        node.id = category ? NOTEID_CATEGORY | (NOTEID)(at & 0x3FFFFFFF) : tree.rows[(size_t)row].id;
        // Ordinals are counted as the entries come; Link places the children lists.
        if (parent < 0) {
            tree.top.push_back(at);
            node.ordinal = (uint32_t)tree.top.size();
        } else
            node.ordinal = ++tree.nodes[(size_t)parent].childCount;
        tree.nodes.push_back(node);
        return at;
    }

    void Close(int32_t node)
    {
        ENGINE_ASSERT(node >= 0 && (size_t)node < tree.nodes.size());
        tree.nodes[(size_t)node].end = (int32_t)tree.nodes.size();
    }

    void Responses(int32_t parent, uint16_t indent)
    {
        const Node& p = tree.nodes[(size_t)parent];
        if (p.level >= kMaxLevel || responses.empty())
            return;
        auto found = responses.find(p.id);
        if (found == responses.end())
            return;
        // Copied: adding nodes below moves the vector that held p.
        std::vector<int32_t> rows = found->second;
        for (int32_t r : rows) {
            int32_t node = Add(parent, r, 0, indent);
            Responses(node, (uint16_t)(indent + 1));
            Close(node);
        }
    }

    /* With columns that ask for totals: the sum and count of every category's documents, and a
     * total entry at the end for the whole view. Sums are exact, so that they are the same bits
     * as the figures kept in the file whatever order those were added in. */
    void Totals()
    {
        const Design& design = *tree.design;
        std::vector<int> items = TotalItems(design);
        tree.totalColumns = items;
        if (items.empty() || tree.nodes.empty())
            return;
        size_t k = items.size(), n = tree.nodes.size() + 1, whole = n - 1;
        tree.sums.assign(n * k, 0);
        tree.counts.assign(n * k, 0);
        // The open categories, innermost last, each with the figures of what is below it so far.
        std::vector<int32_t> open;
        std::vector<Figures> below(1, Figures(k));  // [0] the whole view, then one per open category
        Numbers numbers;
        auto close = [&]() {
            size_t at = (size_t)open.back();
            Figures& done = below.back();
            Figures& into = below[below.size() - 2];
            for (size_t c = 0; c < k; ++c) {
                tree.sums[at * k + c] = done[c].sum.Value();
                tree.counts[at * k + c] = (uint32_t)done[c].count;
                into[c].count += done[c].count;
                into[c].sum.Add(done[c].sum);
            }
            open.pop_back();
            below.pop_back();
        };
        for (size_t i = 0; i < tree.nodes.size(); ++i) {
            while (!open.empty() && (int32_t)i >= tree.nodes[(size_t)open.back()].end)
                close();
            const Node& node = tree.nodes[i];
            if (!node.isDoc()) {
                open.push_back((int32_t)i);
                below.emplace_back(k);
                continue;
            }
            // A document, or a response below one: its numbers count for every category above.
            NumbersOf(tree.rows[(size_t)node.row]->summary, items, &numbers);
            AddNumbers(below.back(), numbers, 1);
        }
        while (!open.empty())
            close();
        ENGINE_ASSERT(below.size() == 1);
        for (size_t c = 0; c < k; ++c) {
            tree.sums[whole * k + c] = below[0][c].sum.Value();
            tree.counts[whole * k + c] = (uint32_t)below[0][c].count;
        }
        Node total;
        total.row = -1;
        total.category = Node::kTotal;
        int32_t at = (int32_t)tree.nodes.size();
        total.id = NOTEID_CATEGORY_TOTAL | (NOTEID)(at & 0x3FFFFFFF);
        tree.top.push_back(at);
        total.ordinal = (uint32_t)tree.top.size();
        tree.nodes.push_back(total);
        Close(at);
    }

    /* Children lists: where each node's children start in one array, then the children. */
    void Link()
    {
        size_t at = 0;
        for (Node& node : tree.nodes) {
            node.kids = (int32_t)at;
            at += node.childCount;
        }
        if (at == 0)
            return;  // every entry is at the top
        tree.kids.assign(at, 0);
        for (size_t i = 0; i < tree.nodes.size(); ++i) {
            const Node& node = tree.nodes[i];
            if (node.parent >= 0) {
                const Node& parent = tree.nodes[(size_t)node.parent];
                ENGINE_ASSERT(node.ordinal >= 1 && node.ordinal <= parent.childCount && node.parent < (int32_t)i);
                tree.kids[(size_t)parent.kids + node.ordinal - 1] = (int32_t)i;
            }
        }
    }

    Tree& tree;
    std::unordered_map<NOTEID, std::vector<int32_t>> responses;
};

std::string StoredKey(const KeyValue& value)
{
    switch (value.kind) {
    case KeyValue::Number:
        return formula::ValueToStored(formula::Value::Number(value.number));
    case KeyValue::Time: {
        TIMEDATE t;
        t.date = (DWORD)(value.time >> 32);
        t.time = (DWORD)(value.time & 0xFFFFFFFF);
        return formula::ValueToStored(formula::Value::Time(t));
    }
    case KeyValue::Text:
        return formula::ValueToStored(formula::Value::Text(value.text));
    default:
        return formula::ValueToStored(formula::Value::EmptyText());
    }
}

}  // namespace

std::shared_ptr<const Tree> BuildTree(std::shared_ptr<const Design> design, std::vector<RowRef> rows,
                                      std::vector<RowChunk> chunks, size_t unused)
{
    auto tree = std::make_shared<Tree>();
    tree->design = std::move(design);
    tree->rows = std::move(rows);
    tree->chunks = std::move(chunks);
    tree->unused = unused;
    Builder(*tree).Run();
    return tree;
}

/* The value a category or total entry shows in the t-th column with totals, by its totals kind. */
static double TotalValue(const Tree& tree, const Node& node, size_t at, size_t t)
{
    const Design& design = *tree.design;
    size_t k = tree.totalColumns.size();
    size_t whole = tree.nodes.size() - 1;  // the total entry: the sums of the whole view
    bool total = node.category == Node::kTotal;
    size_t below = total ? tree.top.size() - 1 : node.childCount;
    size_t up = total || node.parent < 0 ? whole : (size_t)node.parent;
    return ShownTotal(design.columns[(size_t)design.summary[(size_t)tree.totalColumns[t]]].totals(),
                      tree.sums[at * k + t], tree.counts[at * k + t], below, tree.sums[up * k + t],
                      tree.sums[whole * k + t]);
}

std::string KeySummary(const Design& design, const Row& row, uint16_t category)
{
    int keyColumn = design.keys[(size_t)category - 1].column;
    std::string empty = formula::ValueToStored(formula::Value::EmptyText());
    std::vector<std::pair<std::string, std::string>> items;
    for (int c : design.summary)
        items.emplace_back(design.columns[(size_t)c].itemName,
                           c == keyColumn && (size_t)category <= row.values.size()
                               ? StoredKey(row.values[(size_t)category - 1])
                               : empty);
    return SummaryTable(items);
}

std::string FigureSummary(const Design& design, const Row* row, uint16_t category, const std::vector<int>& items,
                          const std::vector<double>& shown)
{
    int keyColumn = row && category != Node::kTotal ? design.keys[(size_t)category - 1].column : -1;
    std::string empty = formula::ValueToStored(formula::Value::EmptyText());
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t next = 0;
    for (size_t i = 0; i < design.summary.size(); ++i) {
        int c = design.summary[i];
        std::string value = empty;
        if (c == keyColumn && (size_t)category <= row->values.size())
            value = StoredKey(row->values[(size_t)category - 1]);
        if (next < items.size() && (size_t)items[next] == i)
            value = formula::ValueToStored(formula::Value::Number(shown[next++]));
        pairs.emplace_back(design.columns[(size_t)c].itemName, std::move(value));
    }
    return SummaryTable(pairs);
}

std::string CategorySummary(const Tree& tree, const Node& node)
{
    const Design& design = *tree.design;
    bool total = node.category == Node::kTotal;
    int keyColumn = total ? -1 : design.keys[(size_t)node.category - 1].column;
    size_t at = (size_t)(&node - tree.nodes.data());
    if (total)
        at = tree.nodes.size() - 1;  // the whole view's sums sit in the last slot
    std::string empty = formula::ValueToStored(formula::Value::EmptyText());
    std::vector<std::pair<std::string, std::string>> items;
    for (size_t i = 0; i < design.summary.size(); ++i) {
        int c = design.summary[i];
        std::string value = empty;
        if (c == keyColumn)
            value = StoredKey(tree.rows[(size_t)node.row]->values[(size_t)node.category - 1]);
        for (size_t t = 0; t < tree.totalColumns.size(); ++t) {
            if ((size_t)tree.totalColumns[t] != i)
                continue;
            value = formula::ValueToStored(formula::Value::Number(TotalValue(tree, node, at, t)));
        }
        items.emplace_back(design.columns[(size_t)c].itemName, std::move(value));
    }
    return SummaryTable(items);
}

std::string SummaryTable(const std::vector<std::pair<std::string, std::string>>& items)
{
    constexpr size_t kRoom = 0xFF00;  // leaves room for an entry's other fields in one read
    size_t size = 4, count = 0;
    for (const auto& [name, value] : items) {
        if (size + 4 + name.size() + value.size() > kRoom)
            break;
        size += 4 + name.size() + value.size();
        ++count;
    }
    std::string table;
    table.reserve(size);
    WORD header[2] = {(WORD)size, (WORD)count};
    table.append((const char*)header, 4);
    for (size_t i = 0; i < count; ++i) {
        WORD lengths[2] = {(WORD)items[i].first.size(), (WORD)items[i].second.size()};
        table.append((const char*)lengths, 4);
    }
    for (size_t i = 0; i < count; ++i)
        table += items[i].first + items[i].second;
    return table;
}

}  // namespace ipellum::collection
