#pragma once
#include <stdexcept>
#include <string>

#include <QString>

namespace vyr {

// Exit codes of vyrctl, the same for every subcommand.
enum ExitCode : int {
    ExitDone = 0,
    ExitModuleError = 1, // the module answered with an error (status "E" or a check error)
    ExitUsage = 2,       // usage error or a bad value; nothing was sent
    ExitNoReply = 3,     // no reply within the time-out
    ExitCredentials = 4, // the module refused the user name or password (status "P")
    ExitFirmware = 5,    // firmware below 2002: listed, but not configurable
};

// A failure that ends a subcommand with the given exit code; the message is shown to the user.
class CliError : public std::runtime_error {
public:
    CliError(int exitCode, const std::string& message) : std::runtime_error(message), exitCode(exitCode) {}
    CliError(int exitCode, const QString& message) : std::runtime_error(message.toStdString()), exitCode(exitCode) {}
    int exitCode;
};

} // namespace vyr
