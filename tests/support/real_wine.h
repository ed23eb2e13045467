#pragma once

#include "support/environment.h"
#include "support/standin.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// Runs of Windows programs through the real wine, the way scripts/test sets
// it up: its prefix (MOSSVANE_TEST_WINEPREFIX), quiet, with no display and
// in the tests' locale. Without that prefix, or without the 32-bit stand-in,
// a test skips, and fails when MOSSVANE_WINE_REQUIRED=1 says wine must work.
// Tests never use the user's own prefix.
class RealWineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto prefix = environment("MOSSVANE_TEST_WINEPREFIX");
        std::string missing;
        if (!prefix || prefix->empty())
            missing = "MOSSVANE_TEST_WINEPREFIX is not set: scripts/test makes a wine prefix for these";
        else if (standin32ToolPath().empty())
            missing = "the 32-bit stand-in was not built: no i686 MinGW-w64 compiler (scripts/deps --windows)";
        if (!missing.empty()) {
            if (environment("MOSSVANE_WINE_REQUIRED").value_or("") == "1")
                FAIL() << missing;
            GTEST_SKIP() << missing;
        }
        useWinePrefix(*prefix);
    }

    // Names the prefix that wine runs in from here on.
    void useWinePrefix(const std::string& prefix)
    {
        m_overrides.clear();
        const std::vector<std::pair<const char*, std::optional<std::string>>> settings = {
            {"WINEPREFIX", prefix},
            {"WINEDEBUG", "-all"},
            {"WINEDLLOVERRIDES", "mscoree,mshtml="},
            {"LC_ALL", "C.UTF-8"},
            {"DISPLAY", std::nullopt},
            {"WAYLAND_DISPLAY", std::nullopt},
        };
        for (const auto& [name, value] : settings)
            m_overrides.push_back(std::make_unique<EnvironmentOverride>(name, value));
    }

private:
    std::vector<std::unique_ptr<EnvironmentOverride>> m_overrides;
};

} // namespace testsupport
