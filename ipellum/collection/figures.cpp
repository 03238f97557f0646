/*
 * figures.cpp: the figures columns with totals show. Sums are exact (a fixed-point integer wide
 * enough for every finite double), so a category's figure is the same bits whether its tree was
 * built in one pass, read from figures kept in the file, or kept by adding and taking away the
 * numbers of changed rows any number of times; each sum is rounded once, when it is shown.
 */
#include <cmath>
#include <cstring>
#include <limits>

#include "figures.h"
#include "formula_value.h"
#include "invariants.h"
#include "pages.h"
#include "pccoll.h"
#include "rows.h"
#include "tree.h"
#include "viewdesign.h"

namespace ipellum::collection {

/* ---- The exact sum ---- */

void ExactSum::AddBits(uint64_t bits, size_t at, bool negative)
{
    // A double's 53 bits at its place: the fixed point's limbs have room for them and for carries.
    ENGINE_ASSERT(bits >> 53 == 0 && at + 53 <= (kLimbs - 1) * 64);
    // Shifting a 64-bit value by 64 is undefined, so a zero shift gives the upper part as a plain
    // 0. For 1.0, bits is 2^52 and at is 1022, so i is 15 and shift is 62: the low part becomes 0
    // and the high part 2^50, which lands in limb 16 as bit 1074, the units place.
    size_t i = at / 64, shift = at % 64;
    uint64_t parts[2] = {bits << shift, shift ? bits >> (64 - shift) : 0};
    if (!negative) {
        uint64_t carry = 0;
        // Runs over the two limbs the value touches, then on only while a carry is left. A carry
        // out of the last limb is dropped, which is right for two's complement: a negative sum
        // crossing zero wraps to a positive one.
        for (size_t k = i; k < kLimbs && (k < i + 2 || carry); ++k) {
            uint64_t add = (k < i + 2 ? parts[k - i] : 0);
            uint64_t before = limbs[k];
            limbs[k] = before + add + carry;
            // With a carry coming in, an unchanged limb also means overflow: the amount added was
            // then 2^64 - 1 plus 1. Testing for less than before would miss that case.
            carry = (limbs[k] < before || (carry && limbs[k] == before)) ? 1 : 0;
        }
    } else {
        uint64_t borrow = 0;
        for (size_t k = i; k < kLimbs && (k < i + 2 || borrow); ++k) {
            uint64_t take = (k < i + 2 ? parts[k - i] : 0);
            uint64_t before = limbs[k];
            limbs[k] = before - take - borrow;
            // The incoming borrow matters only when both sides are equal: nothing is left to lend,
            // so the borrow passes up.
            borrow = (before < take || (borrow && before == take)) ? 1 : 0;
        }
    }
}

// Splits the double into its IEEE fields and adds its mantissa as an integer. The sign must be 1
// or -1. Taking a value away is adding its opposite, so the finite part needs no record of what
// was added before.
void ExactSum::Add(double value, int sign)
{
    // Both zeros leave the limbs alone; AddNumbers still counts the row that held one.
    if (value == 0)
        return;
    if (std::isnan(value)) {
        nan += sign;
        return;
    }
    if (std::isinf(value)) {
        (value > 0 ? positive : negative) += sign;
        return;
    }
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    uint64_t exponent = (bits >> 52) & 0x7FF, mantissa = bits & ((1ull << 52) - 1);
    // value = mantissa * 2^(at - 1074): subnormals have no hidden bit and sit at the bottom.
    size_t at = 0;
    if (exponent) {
        mantissa |= 1ull << 52;
        // Exponent 1 shares place 0 with the subnormals, since both have the same lowest bit,
        // 2^-1074; hence the 1 taken off.
        at = (size_t)exponent - 1;
    }
    AddBits(mantissa, at, (value < 0) != (sign < 0));
}

// Limb by limb over the whole width, with the carry rules of AddBits. The limbs look only at the
// direction of sign, while the counts below are multiplied by it, so the two agree only for 1 and
// -1.
void ExactSum::Add(const ExactSum& other, int sign)
{
    if (sign > 0) {
        uint64_t carry = 0;
        for (size_t k = 0; k < kLimbs; ++k) {
            uint64_t before = limbs[k];
            limbs[k] = before + other.limbs[k] + carry;
            carry = (limbs[k] < before || (carry && limbs[k] == before)) ? 1 : 0;
        }
    } else {
        uint64_t borrow = 0;
        for (size_t k = 0; k < kLimbs; ++k) {
            uint64_t before = limbs[k], take = other.limbs[k];
            limbs[k] = before - take - borrow;
            borrow = (before < take || (borrow && before == take)) ? 1 : 0;
        }
    }
    positive += sign * other.positive;
    negative += sign * other.negative;
    nan += sign * other.nan;
}

double ExactSum::Value() const
{
    // Follows IEEE addition: a NaN, or infinities of both signs, make the sum NaN, and an infinity
    // of one sign outweighs any finite part.
    if (nan > 0 || (positive > 0 && negative > 0))
        return std::numeric_limits<double>::quiet_NaN();
    if (positive > 0)
        return std::numeric_limits<double>::infinity();
    if (negative > 0)
        return -std::numeric_limits<double>::infinity();
    bool below = limbs[kLimbs - 1] >> 63;
    uint64_t magnitude[kLimbs];
    std::memcpy(magnitude, limbs, sizeof magnitude);
    // Negates by inverting the limbs and adding 1, so that rounding works on a magnitude and is
    // the same for both signs. The carry goes on only while a limb turns to zero.
    if (below) {
        uint64_t carry = 1;
        for (uint64_t& limb : magnitude) {
            limb = ~limb + carry;
            carry = carry && limb == 0;
        }
    }
    size_t high = kLimbs;
    while (high > 0 && magnitude[high - 1] == 0)
        --high;
    if (high == 0)
        return 0.0;
    size_t top = (high - 1) * 64 + 63 - (size_t)__builtin_clzll(magnitude[high - 1]);  // the highest bit set
    double result;
    if (top < 53) {
        result = std::ldexp((double)magnitude[0], -1074);  // exact: subnormal or the least normals
    } else {
        // The 64 bits from top down, and whether any bit below them is set.
        uint64_t window;
        bool sticky = false;
        if (top < 63) {
            window = magnitude[0] << (63 - top);
        } else {
            // A nonzero shift means the window straddles two limbs. Bit top then lies in limb i +
            // 1, so reading that limb stays inside the array.
            size_t start = top - 63, i = start / 64, shift = start % 64;
            window = magnitude[i] >> shift;
            if (shift)
                window |= magnitude[i + 1] << (64 - shift);
            sticky = shift && (magnitude[i] & ((1ull << shift) - 1)) != 0;
            for (size_t k = 0; k < i && !sticky; ++k)
                sticky = magnitude[k] != 0;
        }
        // Keeps 53 bits and rounds on the 11 below, where 0x400 is exactly half. 2^53 + 1 is a tie
        // with kept even and gives 2^53; 2^53 + 3 is a tie with kept odd and gives 2^53 + 4. 2^53
        // + 1 + 2^-20 has the same window as the first, but sticky shows it is over half, so it
        // gives 2^53 + 2.
        uint64_t kept = window >> 11, rest = window & 0x7FF;
        if (rest > 0x400 || (rest == 0x400 && (sticky || (kept & 1)))) {
            // Rounding up 53 set bits gives 2^53, one bit too many; halving it loses nothing, and
            // top moves up to match.
            if (++kept >> 53) {
                kept >>= 1;
                ++top;
            }
        }
        result = std::ldexp((double)kept, (int)top - 52 - 1074);  // past the largest double: infinity
    }
    return below ? -result : result;
}

namespace {

// Seven bits a byte, lowest first, with the high bit set on every byte but the last: 300 becomes
// AC 02. Zero still takes one byte, hence the do loop.
void PutCount(std::string* out, unsigned long long v)
{
    do {
        unsigned char byte = (unsigned char)(v & 0x7F);
        v >>= 7;
        out->push_back((char)(v ? byte | 0x80 : byte));
    } while (v);
}

bool TakeCount(const unsigned char*& p, const unsigned char* end, unsigned long long* v)
{
    *v = 0;
    // At most ten bytes are read, enough for 64 bits; a tenth that still asks for more fails. On
    // failure p has already moved, so the caller must give up the whole record.
    for (int shift = 0; shift < 64; shift += 7) {
        if (p == end)
            return false;
        unsigned char byte = *p++;
        *v |= (unsigned long long)(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

}  // namespace

void ExactSum::Encode(std::string* out) const
{
    // A flags byte: 1 the counts of infinities and NaNs follow, 2 limbs follow (the first one
    // not zero, how many, then each little-endian; those above are the last one's sign).
    size_t low = 0;
    while (low < kLimbs && limbs[low] == 0)
        ++low;
    bool odd = positive || negative || nan;
    out->push_back((char)((odd ? 1 : 0) | (low < kLimbs ? 2 : 0)));
    if (odd)
        for (long long n : {positive, negative, nan})
            PutCount(out, (unsigned long long)n);
    if (low == kLimbs)
        return;
    uint64_t sign = (limbs[kLimbs - 1] >> 63) ? ~0ull : 0;
    size_t high = kLimbs - 1;
    // A top limb is dropped only if it is pure sign and the limb below carries the same sign in
    // its highest bit, because Decode extends from that bit. 1.0 and -1.0 both shrink to limb 16
    // alone, 11 bytes with the flags, place and length.
    while (high > low && limbs[high] == sign && (limbs[high - 1] >> 63) == (sign & 1))
        --high;
    out->push_back((char)low);
    out->push_back((char)(high - low + 1));
    for (size_t k = low; k <= high; ++k)
        for (int b = 0; b < 8; ++b)
            out->push_back((char)(limbs[k] >> (8 * b)));
}

// Reads what Encode wrote and moves p past it. Each length is checked before the bytes are read;
// after a false return the sum may be partly filled.
bool ExactSum::Decode(const unsigned char*& p, const unsigned char* end)
{
    *this = ExactSum();
    if (p == end)
        return false;
    unsigned char flags = *p++;
    if (flags & ~3)
        return false;
    if (flags & 1)
        for (long long* n : {&positive, &negative, &nan}) {
            unsigned long long v;
            // The bound keeps the conversion to a signed count in range; a count that was negative
            // when written comes back above it and is refused.
            if (!TakeCount(p, end, &v) || v > (1ull << 62))
                return false;
            *n = (long long)v;
        }
    if (!(flags & 2))
        return true;
    if (end - p < 2)
        return false;
    size_t low = p[0], count = p[1];
    p += 2;
    if (count == 0 || low + count > kLimbs || (size_t)(end - p) < count * 8)
        return false;
    for (size_t k = low; k < low + count; ++k) {
        uint64_t limb = 0;
        for (int b = 0; b < 8; ++b)
            limb |= (uint64_t)p[b] << (8 * b);
        p += 8;
        limbs[k] = limb;
    }
    // Limbs above the stored ones are already zero from the reset, so only a negative sum needs
    // its sign filled in.
    if (limbs[low + count - 1] >> 63)
        for (size_t k = low + count; k < kLimbs; ++k)
            limbs[k] = ~0ull;
    return true;
}

/* ---- Figures ---- */

std::string EncodeFigures(const Figures& figures)
{
    std::string out;
    for (const Figure& f : figures) {
        PutCount(&out, (unsigned long long)f.count);
        f.sum.Encode(&out);
    }
    return out;
}

bool DecodeFigures(const void* data, size_t size, size_t columns, Figures* figures)
{
    figures->assign(columns, Figure());
    const auto* p = (const unsigned char*)data;
    const unsigned char* end = p + size;
    // The bytes hold no column count of their own: the caller's number decides how many figures
    // are read, and bytes left over fail as surely as bytes missing.
    for (Figure& f : *figures) {
        unsigned long long count;
        if (!TakeCount(p, end, &count) || count > 0x7FFFFFFF || !f.sum.Decode(p, end))
            return false;
        f.count = (long long)count;
    }
    return p == end;
}

void AddNumbers(Figures& figures, const Numbers& numbers, int sign)
{
    for (size_t i = 0; i < numbers.size(); ++i) {
        Figure& f = figures[numbers[i].first];
        // Compares with the entry just before, so a column's numbers must stand next to each
        // other, as NumbersOf leaves them. A list of 2, 3 and 5 adds 10 to the sum and 1 to the
        // count.
        if (i == 0 || numbers[i - 1].first != numbers[i].first)
            f.count += sign;  // a row counts once, whatever its list holds
        f.sum.Add(numbers[i].second, sign);
    }
}

// The indexes come out in rising order, which NumbersOf relies on to match them in one pass.
std::vector<int> TotalItems(const Design& design)
{
    std::vector<int> items;
    for (size_t i = 0; i < design.summary.size(); ++i)
        if (design.columns[(size_t)design.summary[i]].totals())
            items.push_back((int)i);
    return items;
}

void NumbersOf(const std::string& summary, const std::vector<int>& items, Numbers* numbers)
{
    numbers->clear();
    if (items.empty() || summary.size() < 4)
        return;
    // The table is a 4-byte head with the item count at offset 2, then a pair of WORDs per item
    // (name and value length), then each item's name and value back to back. The fields are copied
    // out because the bytes may not be aligned.
    const auto* p = (const unsigned char*)summary.data();
    WORD count;
    std::memcpy(&count, p + 2, 2);
    if (4 + 4u * count > summary.size())
        return;
    thread_local formula::Value value;  // read for every row: keeps its room
    size_t at = 4 + 4u * count, next = 0;
    for (size_t i = 0; i < count && next < items.size(); ++i) {
        WORD name, length;
        std::memcpy(&name, p + 4 + 4 * i, 2);
        std::memcpy(&length, p + 6 + 4 * i, 2);
        // A table cut short ends the reading, and the numbers found so far stay in the list.
        if (at + name + length > summary.size())
            return;
        if ((int)i == items[next]) {
            if (formula::ValueFromStored(p + at + name, length, &value) && value.kind == formula::Kind::Number)
                for (double d : value.numbers)
                    numbers->emplace_back((uint16_t)next, d);
            // Moves on even when the item held no number, else the later items would never match.
            ++next;
        }
        // Items without totals must be stepped over too, since an item's place is known only from
        // the lengths before it.
        at += (size_t)name + length;
    }
}

// With sum 30, count 3, below 5, up 60 and whole 120, the codes 8, 12, 16 and 20 give 10, 6, 50
// and 25.
double ShownTotal(WORD kind, double sum, long long count, size_t below, double up, double whole)
{
    switch (kind) {
    case 8:  // average per row with a number
        return count ? sum / (double)count : 0;
    case 12:  // average per entry one level down (subcategories, or documents at the last level)
        return below ? sum / (double)below : 0;
    case 16:  // percent of the entry above (the whole view for the top level)
        return up != 0 ? sum / up * 100 : 0;
    case 20:  // percent of the whole view
        return whole != 0 ? sum / whole * 100 : 0;
    default:  // 4: the sum
        return sum;
    }
}

/* ---- In the file ---- */

STATUS FiguresPresent(Connection& sql, NOTEID view, bool* present)
{
    Statement whole(sql, "SELECT figures IS NOT NULL FROM coll_counts WHERE view_id = ?1");
    whole.Bind(1, view);
    *present = whole.Step() && whole.Int(0) != 0;
    if (whole.status() || !*present)
        return whole.status();
    // One category without figures is enough to make the view count as having none. The answer in
    // present holds only when the status returned is NOERROR.
    Statement missing(sql, "SELECT 1 FROM coll_categories WHERE view_id = ?1 AND figures IS NULL LIMIT 1");
    missing.Bind(1, view);
    *present = !missing.Step();
    return missing.status();
}

/* ---- A paged view's figures ---- */

STATUS PagedFigures::Begin(Connection& sql, NOTEID view, const Design& design, bool* present)
{
    // Clearing first also sets complete again, so a view read earlier cannot switch off the checks
    // of this one.
    Clear();
    items = TotalItems(design);
    *present = true;
    if (items.empty())
        return NOERROR;
    whole.assign(items.size(), Figure());
    top.assign(items.size(), Figure());
    Statement get(sql, "SELECT figures FROM coll_counts WHERE view_id = ?1");
    get.Bind(1, view);
    if (!get.Step() || get.IsNull(0)) {
        *present = complete = false;
        return get.status();
    }
    if (!DecodeFigures(get.Blob(0), get.Size(0), items.size(), &whole))
        return ERR_COLL_BAD_INDEX;
    return NOERROR;
}

void PagedFigures::Clear()
{
    items.clear();
    whole.clear();
    sums.clear();
    counts.clear();
    own.clear();
    under.clear();
    top.clear();
    complete = true;
}

// Called as each category starts, parents before their subcategories, with a Close for each. The
// rounded sums and counts stay for Shown; the exact figures are kept only until Close has checked
// them.
bool PagedFigures::Open(const Statement& get, int column, bool* present)
{
    if (items.empty())
        return true;
    Figures figures;
    if (get.IsNull(column)) {
        *present = complete = false;
        // Zeros stand in so that sums and counts keep one slot per category and column, which
        // Shown's indexing needs.
        figures.assign(items.size(), Figure());
    } else if (!DecodeFigures(get.Blob(column), get.Size(column), items.size(), &figures))
        return false;
    for (const Figure& f : figures) {
        sums.push_back(f.sum.Value());
        counts.push_back(f.count);
    }
    own.push_back(std::move(figures));
    under.emplace_back(items.size(), Figure());
    return true;
}

bool PagedFigures::Close(bool last)
{
    if (items.empty())
        return true;
    Figures figures = std::move(own.back());
    // Compares counts and exact sums with no tolerance, which works because the order of adding
    // cannot change a sum. The last level has no subcategories to compare with, so it passes.
    bool nested = last || !complete || figures == under.back();
    own.pop_back();
    under.pop_back();
    // After the pop, the back of under belongs to the category above; with none left open the
    // figures go to the top level, which Finish compares with the whole view.
    Figures& into = under.empty() ? top : under.back();
    for (size_t t = 0; t < items.size(); ++t) {
        into[t].count += figures[t].count;
        into[t].sum.Add(figures[t].sum);
    }
    return nested;
}

bool PagedFigures::Finish(bool categories)
{
    return items.empty() || !categories || !complete || top == whole;
}

double PagedFigures::Shown(const Design& design, size_t t, int32_t c, int32_t parent, size_t below) const
{
    size_t k = items.size();
    double all = whole[t].sum.Value();
    // The arrays run category by category, k columns each: with 2 columns, category 3 has its
    // second total at index 7.
    double sum = c < 0 ? all : sums[(size_t)c * k + t];
    long long count = c < 0 ? whole[t].count : counts[(size_t)c * k + t];
    double up = parent < 0 ? all : sums[(size_t)parent * k + t];
    WORD kind = design.columns[(size_t)design.summary[(size_t)items[t]]].totals();
    return ShownTotal(kind, sum, count, below, up, all);
}

Node Pages::Total() const
{
    Node node;
    int32_t n = TotalEntry();
    node.end = n + 1;
    // One past the last top-level entry: the total after 3 top categories has ordinal 4.
    node.ordinal = (uint32_t)(levels ? top.size() : (size_t)count) + 1;
    node.category = Node::kTotal;
    node.id = NOTEID_CATEGORY_TOTAL | (NOTEID)(n & 0x3FFFFFFF);
    return node;
}

std::string Pages::Summary(const Design& design, int32_t n)
{
    Node node = Entry(n);
    if (!figures.Any())
        return KeySummary(design, At(node.row), node.category);
    std::vector<double> shown(figures.items.size());
    bool total = node.category == Node::kTotal;
    int32_t c = total ? -1 : CategoryAt(n);
    // A category's parent is kept as an entry number, so it goes through CategoryAt to become the
    // category index Shown expects; -1 makes the whole view the entry above.
    int32_t parent = total || cats[(size_t)c].parent < 0 ? -1 : CategoryAt(cats[(size_t)c].parent);
    size_t below = total ? (levels ? top.size() : (size_t)count) : cats[(size_t)c].childCount;
    for (size_t t = 0; t < shown.size(); ++t)
        shown[t] = figures.Shown(design, t, c, parent, below);
    return FigureSummary(design, total ? nullptr : &At(node.row), node.category, figures.items, shown);
}

}  // namespace ipellum::collection
