/*
 * figures.h: the figures of the columns with totals: exact sums, their stored form, what an
 * entry shows of them, and the figures a paged view reads from its snapshot (figures.cpp).
 */
#ifndef IPELLUM_COLLECTION_FIGURES_H
#define IPELLUM_COLLECTION_FIGURES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "database.h"
#include "rows.h"
#include "viewdesign.h"

namespace ipellum::collection {

/* An exact sum of doubles. Every finite double is a whole multiple of 2^-1074 below 2^1024, so a
 * two's-complement fixed-point integer with 1074 bits below the point and room above for 2^64 of
 * the largest holds any sum of them exactly: numbers can be added and taken away in any order
 * and the sum stays the same, bit for bit, rounded once when it is shown. Infinities and NaNs are
 * counted apart, so that taking one away leaves the finite sum as it was. */
class ExactSum {
public:
    void Add(double value, int sign = 1);
    void Add(const ExactSum& other, int sign = 1);
    /* The sum rounded to the nearest double (ties to even); +0 for nothing. */
    double Value() const;
    bool operator==(const ExactSum& other) const = default;
    /* The stored form: a few bytes, only the limbs that are not all zero or sign. */
    void Encode(std::string* out) const;
    PC_NODISCARD bool Decode(const unsigned char*& p, const unsigned char* end);

private:
    static constexpr size_t kLimbs = 34;  // 2176 bits: 1074 below the point, 1024 + 64 + sign above
    void AddBits(uint64_t bits, size_t at, bool negative);
    uint64_t limbs[kLimbs] = {};
    long long positive = 0, negative = 0, nan = 0;  // infinities and NaNs
};

/* What a category, or the whole view, holds of one column with totals: the rows with a number
 * in it and the exact sum of their numbers. */
struct Figure {
    long long count = 0;
    ExactSum sum;
    bool operator==(const Figure& other) const = default;
};
using Figures = std::vector<Figure>;  // one per summary item with totals, in summary order
std::string EncodeFigures(const Figures& figures);
/* False when the bytes are not the figures of that many columns. */
PC_NODISCARD bool DecodeFigures(const void* data, size_t size, size_t columns, Figures* figures);
/* A row's numbers (one or more per column), or takes them away (sign -1). */
void AddNumbers(Figures& figures, const Numbers& numbers, int sign);

/* The summary items (indexes into Design::summary) whose columns ask for totals. */
std::vector<int> TotalItems(const Design& design);
/* The numbers of a summary item table in the items with totals: for each item (its place in
 * items) holding a number or number list, every number it holds. */
void NumbersOf(const std::string& summary, const std::vector<int>& items, Numbers* numbers);
/* What an entry shows by its column's totals code: 4 the sum, 8 the average per row with a
 * number, 12 the sum over the entries one level down, 16 the sum as a percentage of the entry
 * above, 20 of the whole view; an average or percentage of nothing is 0. */
double ShownTotal(WORD kind, double sum, long long count, size_t below, double up, double whole);

/* Whether the file keeps the figures of a view with totals beside its counts (files from before
 * them do not, nor categories written by an earlier library). */
PC_NODISCARD STATUS FiguresPresent(Connection& sql, NOTEID view, bool* present);

/* The figures of a paged view as its snapshot reads them: the whole view's, and each category's
 * in collection order, checked to nest as they are read (a category's are those of its
 * subcategories, the top level's the whole view's). */
class PagedFigures {
public:
    /* The whole view's figures of the snapshot (*present false when the file keeps none). */
    PC_NODISCARD STATUS Begin(Connection& sql, NOTEID view, const Design& design, bool* present);
    void Clear();
    bool Any() const { return !items.empty(); }
    /* A category read at level, its stored figures at column of get; false for damage, and
     * *present false when it has none. */
    PC_NODISCARD bool Open(const Statement& get, int column, bool* present);
    /* The innermost open category ends; last is whether it is of the last level (whose rows
     * are not in the file's figures). False when it does not nest. */
    PC_NODISCARD bool Close(bool last);
    PC_NODISCARD bool Finish(bool categories);
    /* What the c-th category (or the whole view, c < 0) shows in the t-th column with totals;
     * parent is the category above (-1 for the whole view), below the entries one level down. */
    double Shown(const Design& design, size_t t, int32_t c, int32_t parent, size_t below) const;
    std::vector<int> items;

private:
    Figures whole;
    std::vector<double> sums;          // per category and column, rounded
    std::vector<long long> counts;
    std::vector<Figures> own, under;   // the open categories' figures, and their children's
    Figures top;                       // the top level's
    bool complete = true;              // every figure read was there (else none is checked)
};

}  // namespace ipellum::collection

#endif
