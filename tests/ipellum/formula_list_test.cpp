/*
 * formula_list_test.cpp: the entry list of formula values against std::vector, over random runs of
 * the operations the evaluator uses: the first entry in place, growth to the heap, copies and moves
 * of both forms, and inserts of a list's own entries.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "formula_list.h"

namespace {

using ipellum::formula::EntryList;

void ExpectSame(const std::vector<std::string>& model, const EntryList<std::string>& list, int step)
{
    ASSERT_EQ(model.size(), list.size()) << "step " << step;
    for (size_t i = 0; i < model.size(); ++i)
        ASSERT_EQ(model[i], list[i]) << "step " << step << " entry " << i;
    ASSERT_EQ(model, std::vector<std::string>(list)) << "step " << step;
}

TEST(FormulaEntryList, AgreesWithAVectorOverRandomOperations)
{
    std::mt19937 random(7);
    // Short texts stay in the string itself, long ones are on the heap: both must survive moves.
    auto text = [&] { return std::string(random() % 2 ? 3 : 40, (char)('a' + random() % 26)); };
    std::vector<std::string> model;
    EntryList<std::string> list;
    for (int step = 0; step < 20000; ++step) {
        switch (random() % 10) {
        case 0:
        case 1: {
            std::string t = text();
            model.push_back(t);
            list.push_back(t);
            break;
        }
        case 2:
            if (!model.empty()) {
                // An entry of the list itself, appended as the list grows.
                size_t i = random() % model.size();
                model.push_back(std::string(model[i]));
                list.push_back(list[i]);
            }
            break;
        case 3: {
            size_t at = model.empty() ? 0 : random() % (model.size() + 1);
            std::vector<std::string> copy = model;
            model.insert(model.begin() + (ptrdiff_t)at, copy.begin(), copy.end());
            list.insert(list.begin() + at, list.begin(), list.end());
            break;
        }
        case 4:
            if (!model.empty()) {
                size_t from = random() % model.size(), to = from + random() % (model.size() - from + 1);
                model.erase(model.begin() + (ptrdiff_t)from, model.begin() + (ptrdiff_t)to);
                list.erase(list.begin() + from, list.begin() + to);
            }
            break;
        case 5: {
            EntryList<std::string> moved(std::move(list));
            EXPECT_TRUE(list.empty());
            list = std::move(moved);
            break;
        }
        case 6: {
            EntryList<std::string> copy(list);
            ExpectSame(model, copy, step);
            list = copy;
            break;
        }
        case 7: {
            size_t n = random() % 4;
            model.resize(n);
            list.resize(n);
            break;
        }
        case 8:
            if (!model.empty()) {
                model.pop_back();
                list.pop_back();
            }
            break;
        default:
            if (model.size() > 64) {
                model.clear();
                list.clear();
            }
            break;
        }
        ExpectSame(model, list, step);
    }
}

TEST(FormulaEntryList, TakesAndGivesVectors)
{
    std::vector<double> numbers{1, 2.5, 4};
    EntryList<double> list(numbers);
    EXPECT_EQ(numbers, std::vector<double>(list));
    list = std::vector<double>{};
    EXPECT_TRUE(list.empty());
    list = std::vector<double>{9};
    EXPECT_EQ(1u, list.size());
    EXPECT_EQ(9, list.front());
    EXPECT_TRUE(list == EntryList<double>({9}));
    EXPECT_FALSE(list == EntryList<double>({9, 9}));
}

}  // namespace
