#include "platform/process.h"

namespace platform {

std::string commandLineText(const CommandLine& command)
{
    std::string text;
    const auto append = [&text](const std::string& part) {
        if (!text.empty())
            text += ' ';
        if (part.find(' ') != std::string::npos)
            text += '"' + part + '"';
        else
            text += part;
    };
    append(command.program);
    for (const std::string& argument : command.arguments)
        append(argument);
    return text;
}

} // namespace platform
