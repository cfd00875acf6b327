// Network helpers of the upgrade benchmark.
//
//   upgrade_netbench relay TAP_A TAP_B DELAY_US   creates two TAP devices and copies every Ethernet
//       frame from one to the other DELAY_US microseconds after it arrived (both directions).
//       Prints "ready" once the devices exist; runs until killed. The devices can be moved into
//       other network namespaces while it runs.
//   upgrade_netbench echo PORT                    answers every UDP datagram on PORT with itself.
//   upgrade_netbench rtt ADDRESS PORT COUNT       sends COUNT probes one after the other to an echo
//       and prints the median round trip in microseconds.
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int Die(const char* what) {
    std::perror(what);
    return 1;
}

int OpenTap(const char* name) {
    const int fd = open("/dev/net/tun", O_RDWR | O_NONBLOCK);
    if (fd < 0)
        return -1;
    ifreq ifr{};
    ifr.ifr_flags = IFF_TAP | IFF_NO_PI;
    std::strncpy(ifr.ifr_name, name, IFNAMSIZ - 1);
    if (ioctl(fd, TUNSETIFF, &ifr) < 0) {
        close(fd);
        return -1;
    }
    return fd;
}

struct Frame {
    Clock::time_point due;
    std::vector<char> bytes;
};

int Relay(const char* a, const char* b, long delayUs) {
    const int fds[2] = {OpenTap(a), OpenTap(b)};
    if (fds[0] < 0 || fds[1] < 0)
        return Die("tap");
    // The default timer slack of 50 us would add to every frame's delay.
    prctl(PR_SET_TIMERSLACK, 1UL);
    std::printf("ready\n");
    std::fflush(stdout);
    const auto delay = std::chrono::microseconds(delayUs);
    std::deque<Frame> queues[2]; // queues[i]: frames read from fds[i], to be written to the other
    std::vector<char> buffer(65536);
    for (;;) {
        // Wait for a frame or for the next one that is due, whichever comes first (ppoll keeps
        // microseconds, where poll would round to milliseconds).
        bool waitForever = true;
        auto next = Clock::time_point::max();
        for (const auto& q : queues)
            if (!q.empty()) {
                waitForever = false;
                next = std::min(next, q.front().due);
            }
        timespec timeout{};
        if (!waitForever) {
            const long long ns =
                std::max<long long>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(next - Clock::now()).count());
            timeout.tv_sec = static_cast<time_t>(ns / 1000000000);
            timeout.tv_nsec = static_cast<long>(ns % 1000000000);
        }
        pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
        if (ppoll(p, 2, waitForever ? nullptr : &timeout, nullptr) < 0)
            return Die("poll");
        for (int i = 0; i < 2; ++i)
            if (p[i].revents & POLLIN)
                for (;;) {
                    const ssize_t n = read(fds[i], buffer.data(), buffer.size());
                    if (n <= 0)
                        break;
                    queues[i].push_back({Clock::now() + delay, std::vector<char>(buffer.begin(), buffer.begin() + n)});
                }
        const auto t = Clock::now();
        for (int i = 0; i < 2; ++i)
            while (!queues[i].empty() && queues[i].front().due <= t) {
                const auto& f = queues[i].front().bytes;
                if (write(fds[1 - i], f.data(), f.size()) < 0 && errno != EIO)
                    std::perror("write");
                queues[i].pop_front();
            }
    }
}

int Socket(uint16_t port) {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0)
        return -1;
    return s;
}

int Echo(uint16_t port) {
    const int s = Socket(port);
    if (s < 0)
        return Die("echo socket");
    std::printf("ready\n");
    std::fflush(stdout);
    char buf[2048];
    for (;;) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = recvfrom(s, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n >= 0)
            sendto(s, buf, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), len);
    }
}

int Rtt(const char* address, uint16_t port, int count) {
    const int s = Socket(0);
    if (s < 0)
        return Die("rtt socket");
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    if (inet_pton(AF_INET, address, &to.sin_addr) != 1)
        return Die("address");
    std::vector<long> samples;
    char probe[516] = {}; // the size of a full data packet
    char reply[2048];
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        sendto(s, probe, sizeof probe, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        pollfd p{s, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0)
            continue;
        recv(s, reply, sizeof reply, 0);
        samples.push_back(
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
    }
    if (samples.empty())
        return Die("no echo");
    std::sort(samples.begin(), samples.end());
    std::printf("%ld\n", samples[samples.size() / 2]);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "relay" && argc == 5)
        return Relay(argv[2], argv[3], std::atol(argv[4]));
    if (mode == "echo" && argc == 3)
        return Echo(static_cast<uint16_t>(std::atoi(argv[2])));
    if (mode == "rtt" && argc == 5)
        return Rtt(argv[2], static_cast<uint16_t>(std::atoi(argv[3])), std::atoi(argv[4]));
    std::fprintf(stderr, "usage: upgrade_netbench relay TAP_A TAP_B DELAY_US | echo PORT | rtt ADDRESS PORT COUNT\n");
    return 2;
}
