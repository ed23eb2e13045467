#pragma once

#include "support/tempdir.h"

#include <QByteArray>
#include <QtGlobal>
#include <gtest/gtest.h>

#include <optional>
#include <string>

// Sets the variables that name the user's folder for one test, the two of
// the XDG rule and Windows' APPDATA, and gives the old values back afterwards.
class UserEnvironment {
public:
    UserEnvironment() : m_xdg(saved("XDG_CONFIG_HOME")), m_home(saved("HOME")), m_appData(saved("APPDATA")) {}
    ~UserEnvironment()
    {
        restore("XDG_CONFIG_HOME", m_xdg);
        restore("HOME", m_home);
        restore("APPDATA", m_appData);
    }
    UserEnvironment(const UserEnvironment&) = delete;
    UserEnvironment& operator=(const UserEnvironment&) = delete;

    // nullptr leaves the variable unset.
    void set(const char* xdgConfigHome, const char* home)
    {
        restore("XDG_CONFIG_HOME", xdgConfigHome ? std::optional<QByteArray>(xdgConfigHome) : std::nullopt);
        restore("HOME", home ? std::optional<QByteArray>(home) : std::nullopt);
    }
    void setAppData(const char* appData)
    {
        restore("APPDATA", appData ? std::optional<QByteArray>(appData) : std::nullopt);
    }

private:
    static std::optional<QByteArray> saved(const char* name)
    {
        return qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
    }
    static void restore(const char* name, const std::optional<QByteArray>& value)
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }

    std::optional<QByteArray> m_xdg;
    std::optional<QByteArray> m_home;
    std::optional<QByteArray> m_appData;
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
