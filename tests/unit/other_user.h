#pragma once
// Runs a piece of a test as another user: the two users of a shared settings folder. Needs root
// (which the test command has); without it the caller skips.
#include <functional>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vyr::test {

// The user and group that play "the other person": nobody/nogroup.
constexpr uid_t OtherUid = 65534;
constexpr gid_t OtherGid = 65534;

inline bool CanActAsOtherUser() {
    return ::geteuid() == 0;
}

// Runs body in a child process under OtherUid/OtherGid and returns what it returned (or -1 when the
// child did not end normally). The body must not use test assertions: it returns 0 for success and
// any other number to say which step failed.
inline int RunAsOtherUser(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(OtherGid) != 0 || ::setuid(OtherUid) != 0)
            ::_exit(100);
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace vyr::test
