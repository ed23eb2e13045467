#pragma once

#include "support/tempdir.h"

#include <gtest/gtest.h>

#include "support/environment.h"

#include <optional>
#include <string>

// Sets the variables that name the user's folder for one test, the two of
// the XDG rule and Windows' APPDATA, and gives the old values back afterwards.
class UserEnvironment {
public:
    UserEnvironment()
        : m_xdg(testsupport::environment("XDG_CONFIG_HOME"))
        , m_home(testsupport::environment("HOME"))
        , m_appData(testsupport::environment("APPDATA"))
    {
    }
    ~UserEnvironment()
    {
        testsupport::setEnvironment("XDG_CONFIG_HOME", m_xdg);
        testsupport::setEnvironment("HOME", m_home);
        testsupport::setEnvironment("APPDATA", m_appData);
    }
    UserEnvironment(const UserEnvironment&) = delete;
    UserEnvironment& operator=(const UserEnvironment&) = delete;

    // nullptr leaves the variable unset.
    void set(const char* xdgConfigHome, const char* home)
    {
        testsupport::setEnvironment("XDG_CONFIG_HOME", valueOf(xdgConfigHome));
        testsupport::setEnvironment("HOME", valueOf(home));
    }
    void setAppData(const char* appData) { testsupport::setEnvironment("APPDATA", valueOf(appData)); }

private:
    static std::optional<std::string> valueOf(const char* text)
    {
        return text ? std::optional<std::string>(text) : std::nullopt;
    }

    std::optional<std::string> m_xdg;
    std::optional<std::string> m_home;
    std::optional<std::string> m_appData;
};

// A temporary folder with the user's config folder below it and no home.
class SettingsLocation : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string config = m_temp.path() + "config";
        m_env.set(config.c_str(), "/nonexistent-home");
        m_env.setAppData(config.c_str());
    }

    // Where the user's own settings file goes.
    std::string userFile() const { return testsupport::nativePath(m_temp.path() + "config/Mossvane/Mossvane.ini"); }

    testsupport::TempDir m_temp;
    UserEnvironment m_env;
};
