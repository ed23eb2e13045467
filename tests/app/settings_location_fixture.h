#pragma once

#include "support/tempdir.h"

#include <QByteArray>
#include <QtGlobal>
#include <gtest/gtest.h>

#include <optional>
#include <string>

// Sets the two variables of the XDG rule for one test and gives the old
// values back afterwards.
class UserEnvironment {
public:
    UserEnvironment() : m_xdg(saved("XDG_CONFIG_HOME")), m_home(saved("HOME")) {}
    ~UserEnvironment()
    {
        restore("XDG_CONFIG_HOME", m_xdg);
        restore("HOME", m_home);
    }
    UserEnvironment(const UserEnvironment&) = delete;
    UserEnvironment& operator=(const UserEnvironment&) = delete;

    // nullptr leaves the variable unset.
    void set(const char* xdgConfigHome, const char* home)
    {
        restore("XDG_CONFIG_HOME", xdgConfigHome ? std::optional<QByteArray>(xdgConfigHome) : std::nullopt);
        restore("HOME", home ? std::optional<QByteArray>(home) : std::nullopt);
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
};

// A temporary folder with the user's config folder below it and no home.
class SettingsLocation : public ::testing::Test {
protected:
    void SetUp() override { m_env.set((m_temp.path() + "config").c_str(), "/nonexistent-home"); }

    std::string xdgFile() const { return m_temp.path() + "config/Mossvane/Mossvane.ini"; }

    testsupport::TempDir m_temp;
    UserEnvironment m_env;
};
