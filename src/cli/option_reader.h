#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// How mossvane-cli and mossvane-uz read their command lines.
namespace cli {

// A command line that asks for nothing that can be done; what() says why in
// one line.
class UsageError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Walks the arguments after the program's name, one at a time. An option is
// written alone ("-r", "--update") or with its value: "--name=value" or
// "--name value" for a long name, "-n value" for a short one. "--" ends the
// options: every argument after it is an operand, a second "--" too.
class OptionReader {
public:
    explicit OptionReader(const std::vector<std::string>& arguments) : m_arguments(arguments) {}

    // Moves to the next argument, passing over the "--" that ends the
    // options; false after the last.
    bool next()
    {
        while (++m_at < m_arguments.size()) {
            if (m_onlyOperands || m_arguments[m_at] != "--")
                return true;
            m_onlyOperands = true;
        }
        return false;
    }

    const std::string& argument() const { return m_arguments[m_at]; }

    // The argument is an operand, not an option: it comes after "--", is
    // empty, or does not start with '-'.
    bool isOperand() const
    {
        const std::string& arg = argument();
        return m_onlyOperands || arg.empty() || arg[0] != '-';
    }

    // The argument is one of names, written alone.
    bool is(std::initializer_list<std::string_view> names) const
    {
        for (const std::string_view name : names)
            if (argument() == name)
                return true;
        return false;
    }

    // When the argument is one of names with its value, the value: after the
    // "=" of a long name, or the next argument, which is then passed over.
    // Throws UsageError("<the name as written> <missing>") when no argument
    // follows. nullopt when the argument is none of names.
    std::optional<std::string> value(std::initializer_list<std::string_view> names, std::string_view missing)
    {
        const std::string& arg = argument();
        for (const std::string_view name : names) {
            if (name.starts_with("--") && arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=')
                return arg.substr(name.size() + 1);
            if (arg != name)
                continue;
            if (m_at + 1 >= m_arguments.size())
                throw UsageError(arg + " " + std::string(missing));
            return m_arguments[++m_at];
        }
        return std::nullopt;
    }

private:
    const std::vector<std::string>& m_arguments;
    std::size_t m_at = static_cast<std::size_t>(-1); // before the first
    bool m_onlyOperands = false;
};

} // namespace cli
