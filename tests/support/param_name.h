#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

// Names each case of a parameterised test after its parameter's `name`
// field, so the output reads "Cases/Suite.Test/Blanks" rather than a dump of
// the parameter's bytes.
struct ByName {
    template <typename Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& test) const
    {
        return std::string(test.param.name);
    }
};

} // namespace testsupport
