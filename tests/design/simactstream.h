/*
 * simactstream.h: the stored stream of a list of simple actions, as the list writes it.
 */
#ifndef TESTS_DESIGN_SIMACTSTREAM_H
#define TESTS_DESIGN_SIMACTSTREAM_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qdsimact.h"

namespace qdtest {

/* What the list's Update writes, checked against its GetSize. */
inline std::string StreamOf(const QDSimpleActions& list)
{
    std::vector<char> buffer(list.GetSize() + 16);
    void* next = nullptr;
    EXPECT_EQ(list.Update(buffer.data(), &next), 0u);
    size_t used = static_cast<char*>(next) - buffer.data();
    EXPECT_EQ(used, list.GetSize());
    return std::string(buffer.data(), used);
}

}  // namespace qdtest

#endif
