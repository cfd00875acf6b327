#pragma once
#include <stdexcept>
#include <string>

#include <QString>

namespace vyr {

// The outcome of work on a module, as a number the command line also uses as its exit code.
// Higher numbers are worse for a fleet's summary, except that a usage error (2) stops the run
// before anything is sent.
enum ResultCode : int {
    ResultDone = 0,
    ResultModuleError = 1, // the module answered with an error (status "E" or a check error)
    ResultUsage = 2,       // usage error or a bad value; nothing was sent
    ResultNoReply = 3,     // no reply within the time-out
    ResultCredentials = 4, // the module refused the user name or password (status "P")
    ResultFirmware = 5,    // firmware below 2002: listed, but not configurable
    ResultConflict = 6,    // the module's MAC answered from two addresses: nothing was sent to it
};

// A failure with its result code; the message is shown to the user.
class ClientError : public std::runtime_error {
public:
    ClientError(int code, const std::string& message) : std::runtime_error(message), exitCode(code) {}
    ClientError(int code, const QString& message) : std::runtime_error(message.toStdString()), exitCode(code) {}
    int exitCode;
};

} // namespace vyr
