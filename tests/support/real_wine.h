#pragma once

#include "support/environment.h"
#include "support/standin.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// The environment of a run of Windows programs through the real wine, as
// scripts/test sets it up: the given prefix, quiet, with no display and in
// the tests' locale. Tests never use the user's own prefix.
class WineEnvironment {
public:
    explicit WineEnvironment(const std::string& prefix)
    {
        const std::vector<std::pair<const char*, std::optional<std::string>>> settings = {
            {"WINEPREFIX", prefix}, {"WINEDEBUG", "-all"},     {"WINEDLLOVERRIDES", "mscoree,mshtml="},
            {"LC_ALL", "C.UTF-8"},  {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt},
        };
        for (const auto& [name, value] : settings)
            m_overrides.push_back(std::make_unique<EnvironmentOverride>(name, value));
    }

private:
    std::vector<std::unique_ptr<EnvironmentOverride>> m_overrides;
};

// True when MOSSVANE_WINE_REQUIRED=1 says that wine must work: a test that
// cannot use it fails instead of skipping.
inline bool wineRequired()
{
    return environment("MOSSVANE_WINE_REQUIRED").value_or("") == "1";
}

// Why the 32-bit stand-in cannot run through wine here; nullopt when it can.
inline std::optional<std::string> wine32Missing()
{
    if (standin32ToolPath().empty())
        return "the 32-bit stand-in was not built: no i686 MinGW-w64 compiler (scripts/deps --windows)";
    return std::nullopt;
}

// Runs in the prefix that scripts/test made (MOSSVANE_TEST_WINEPREFIX).
// Without it, or without the 32-bit stand-in, a test skips, or fails when
// wine is required.
class RealWineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto prefix = environment("MOSSVANE_TEST_WINEPREFIX");
        std::optional<std::string> missing = wine32Missing();
        if (!prefix || prefix->empty())
            missing = "MOSSVANE_TEST_WINEPREFIX is not set: scripts/test makes a wine prefix for these";
        if (missing) {
            if (wineRequired())
                FAIL() << *missing;
            GTEST_SKIP() << *missing;
        }
        m_wine = std::make_unique<WineEnvironment>(*prefix);
    }

private:
    std::unique_ptr<WineEnvironment> m_wine;
};

} // namespace testsupport
