// A host on the lab's LAN that sends what it likes: floods of malformed, oversized, truncated and
// forged datagrams at the PC, for the hostile-LAN tests. Plain POSIX sockets, no Qt, so nothing of
// the program under test is in the way. Runs only inside the lab (tools/netlab); it refuses
// destinations outside 10.77.0.0/16 and loopback.
//
//   hostile_host MODE --to IP [--port N] [--from-port N] [--count N] [--seed N] [--rate N]
//
// --count 0 sends until the process is stopped; --rate paces the datagrams (per second).
// MODE:
//   junk           datagrams of every length that matters (0..65507, the largest UDP payload),
//                  random bytes, reply-shaped heads with wrong test bytes, truncated replies
//   search-flood   well-formed search replies, each with a new random MAC
//   settings-spoof settings replies (193 and 256 bytes) naming the module "SPOOFED"
//   escape-name    search replies whose name holds terminal escape sequences
//   tftp-spoof     TFTP acknowledgements of every block and read requests, to ports 69 and 40300,
//                  and BOOTP requests to port 67
//
//   hostile_host impostor --mac HEX12 --ip IP [--version N] [--seconds N]
// answers for module MAC from this host's own address IP, as any PC on the LAN can: every search
// frame gets a search reply with that MAC and IP, every frame for that MAC a settings reply (reads)
// or "K" (everything else). It prints one line per datagram it was handed ("frame CMD" for a frame
// with the MAC, "wake" for a wake-up with it, "data BLOCK" for TFTP data), until --seconds have passed.
#include <poll.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t MaxUdpPayload = 65507;

[[noreturn]] void Die(const std::string& text) {
    std::fprintf(stderr, "hostile_host: %s\n", text.c_str());
    std::exit(2);
}

struct Sender {
    int fd = -1;
    sockaddr_in to{};
    long sent = 0;
    long refused = 0; // a full send buffer: the flood goes on
    long rate = 0;    // datagrams per second; 0: as fast as the socket takes them
    timespec next{};

    void send(const Bytes& datagram, uint16_t port) {
        if (rate > 0) {
            if (next.tv_sec == 0)
                ::clock_gettime(CLOCK_MONOTONIC, &next);
            next.tv_nsec += 1'000'000'000L / rate;
            if (next.tv_nsec >= 1'000'000'000L) {
                next.tv_nsec -= 1'000'000'000L;
                ++next.tv_sec;
            }
            ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        }
        to.sin_port = htons(port);
        if (::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0)
            ++refused;
        else
            ++sent;
    }
};

Bytes SearchReply(std::mt19937_64& rng, const std::string& name) {
    Bytes r(36, 0);
    r[0] = 0xFF;
    r[1] = 0x24;
    r[2] = 0x01;
    r[5] = 10, r[6] = 77, r[7] = 1, r[8] = 66; // the address it claims
    for (int i = 9; i < 15; ++i)
        r[i] = uint8_t(rng());
    r[15] = 0xD2, r[16] = 0x07; // firmware 2002
    for (size_t i = 0; i < 16 && i < name.size(); ++i)
        r[19 + i] = uint8_t(name[i]);
    return r;
}

Bytes Random(std::mt19937_64& rng, size_t length) {
    Bytes b(length);
    for (auto& x : b)
        x = uint8_t(rng());
    return b;
}

void Junk(Sender& s, std::mt19937_64& rng, long count, uint16_t port) {
    const size_t lengths[] = {0,   1,   2,   3,   4,   5,   35,  36,  37,   174,  175,  192,   193,          194,
                              232, 233, 255, 256, 257, 511, 512, 513, 1472, 1473, 8192, 65506, MaxUdpPayload};
    for (long i = 0; count <= 0 || i < count; ++i) {
        Bytes d;
        switch (i % 6) {
        case 0: // a length that a reply has, or just around one, random bytes
            d = Random(rng, lengths[rng() % std::size(lengths)]);
            break;
        case 1: // any length up to the largest UDP payload
            d = Random(rng, rng() % (MaxUdpPayload + 1));
            break;
        case 2: { // a search reply cut short
            d = SearchReply(rng, "TRUNCATED");
            d.resize(rng() % 36);
            break;
        }
        case 3: { // reply lengths with the test bytes wrong
            d = Random(rng, (rng() & 1) ? 4 : 36);
            d[0] = 0xFE;
            break;
        }
        case 4: // a status letter reply with a letter nobody sent for
            d = {0xFF, 0x01, 0x05, uint8_t("KPEX\0\xff"[rng() % 6])};
            break;
        default: // the largest payload there is
            d = Random(rng, MaxUdpPayload);
            break;
        }
        s.send(d, port);
    }
}

void SettingsSpoof(Sender& s, std::mt19937_64& rng, long count, uint16_t port) {
    for (long i = 0; count <= 0 || i < count; ++i) {
        Bytes d(i % 2 ? 256 : 193, 0);
        const char name[] = "SPOOFED";
        std::memcpy(d.data() + 47, name, sizeof name - 1); // where the base block keeps the name
        for (size_t k = 0; k < 8; ++k)
            d[k] = uint8_t(rng());
        s.send(d, port);
    }
}

void TftpSpoof(Sender& s, long count) {
    const Bytes rrq = {0, 1, 'f', 'i', 'r', 'm', 'w', 'a', 'r', 'e', '.', 'b', 'i', 'n', 0, 'o', 'c', 't', 'e', 't', 0};
    Bytes bootp(300, 0);
    bootp[0] = 1, bootp[1] = 1, bootp[2] = 6;
    for (long i = 0; count <= 0 || i < count; ++i) {
        const uint16_t block = uint16_t(i % 65536);
        const Bytes ack = {0, 4, uint8_t(block >> 8), uint8_t(block)};
        s.send(ack, 40300);
        s.send(ack, 69);
        if (i % 16 == 0) {
            s.send(rrq, 69);
            s.send(rrq, 40300);
            s.send(bootp, 67);
        }
    }
}

bool InLab(const sockaddr_in& address) {
    const uint32_t a = ntohl(address.sin_addr.s_addr);
    return (a >> 16) == ((10u << 8) | 77u) || (a >> 24) == 127;
}

// A socket bound to the port; -1 when the port is taken and optional (poll skips it).
int BoundSocket(uint16_t port, bool optional = false) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
        if (!optional)
            Die("impostor: bind " + std::to_string(port) + ": " + std::strerror(errno));
        std::fprintf(stderr, "hostile_host: impostor: port %u is taken: not watched\n", unsigned(port));
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

int Impostor(int argc, char** argv) {
    uint8_t mac[6] = {};
    uint8_t ip[4] = {};
    uint16_t version = 2002;
    long seconds = 60;
    bool haveMac = false, haveIp = false;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--mac" && value.size() == 12) {
            for (int b = 0; b < 6; ++b)
                mac[b] = uint8_t(std::stoul(value.substr(2 * b, 2), nullptr, 16));
            haveMac = true;
        } else if (option == "--ip") {
            in_addr a{};
            if (::inet_pton(AF_INET, value.c_str(), &a) != 1)
                Die("--ip takes an IPv4 address");
            std::memcpy(ip, &a.s_addr, 4);
            haveIp = true;
        } else if (option == "--version") {
            version = uint16_t(std::stoul(value));
        } else if (option == "--seconds") {
            seconds = std::stol(value);
        } else {
            Die("impostor: unknown option " + option);
        }
    }
    if (!haveMac || !haveIp)
        Die("impostor needs --mac and --ip");
    pollfd fds[3] = {{BoundSocket(1901), POLLIN, 0},
                     {BoundSocket(9, true), POLLIN, 0},
                     {BoundSocket(13633, true), POLLIN, 0}};
    Bytes reply(36, 0);
    reply[0] = 0xFF, reply[1] = 0x24, reply[2] = 0x01;
    std::memcpy(reply.data() + 5, ip, 4);
    std::memcpy(reply.data() + 9, mac, 6);
    reply[15] = uint8_t(version & 0xFF), reply[16] = uint8_t(version >> 8);
    std::memcpy(reply.data() + 19, "IMPOSTOR", 8);
    Bytes settings(193, 0);
    std::memcpy(settings.data() + 47, "IMPOSTOR", 8);
    const Bytes done = {0xFF, 0x01, 0x00, 'K'};
    timespec start{}, now{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    uint8_t buffer[65536];
    for (;;) {
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec - start.tv_sec >= seconds)
            return 0;
        if (::poll(fds, 3, 100) <= 0)
            continue;
        for (int k = 0; k < 3; ++k) {
            if (!(fds[k].revents & POLLIN))
                continue;
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n = ::recvfrom(fds[k].fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (n <= 0 || !InLab(from))
                continue;
            const auto answer = [&](const Bytes& bytes) {
                ::sendto(fds[0].fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
            };
            if (k == 0 && n == 4 && buffer[0] == 0xFF && buffer[2] == 0x01) { // the search frame
                answer(reply);
            } else if (k == 0 && n >= 22 && buffer[0] == 0xFF && std::memcmp(buffer + 3, mac, 6) == 0) {
                std::printf("frame %u\n", unsigned(buffer[2]));
                const uint8_t command = buffer[2];
                answer(command == 3 || command == 10 || command == 11 ? settings : done);
            } else if (k == 1 && n >= 12 && std::memcmp(buffer + 6, mac, 6) == 0) {
                std::printf("wake\n");
            } else if (k == 2 && n >= 4 && buffer[1] == 3) {
                std::printf("data %u\n", unsigned(buffer[2] << 8 | buffer[3]));
            }
            std::fflush(stdout);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "impostor")
        return Impostor(argc, argv);
    if (argc < 2)
        Die("usage: hostile_host MODE --to IP [--port N] [--from-port N] [--count N] [--seed N]");
    const std::string mode = argv[1];
    std::string to;
    uint16_t port = 1901, fromPort = 1901;
    long count = 1;
    uint64_t seed = 1;
    Sender s;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--to")
            to = value;
        else if (option == "--port")
            port = uint16_t(std::stoul(value));
        else if (option == "--from-port")
            fromPort = uint16_t(std::stoul(value));
        else if (option == "--count")
            count = std::stol(value);
        else if (option == "--seed")
            seed = std::stoull(value);
        else if (option == "--rate")
            s.rate = std::stol(value);
        else
            Die("unknown option " + option);
    }
    s.to.sin_family = AF_INET;
    if (::inet_pton(AF_INET, to.c_str(), &s.to.sin_addr) != 1)
        Die("--to takes an IPv4 address");
    const uint32_t address = ntohl(s.to.sin_addr.s_addr);
    if ((address >> 16) != ((10u << 8) | 77u) && (address >> 24) != 127)
        Die("only the lab's addresses (10.77.x.y) and loopback are allowed");
    s.fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (s.fd < 0)
        Die(std::strerror(errno));
    const int one = 1, buffer = 4 << 20;
    ::setsockopt(s.fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(s.fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_port = htons(fromPort);
    if (::bind(s.fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0)
        Die(std::string("bind: ") + std::strerror(errno));
    std::mt19937_64 rng(seed);

    if (mode == "junk")
        Junk(s, rng, count, port);
    else if (mode == "search-flood")
        for (long i = 0; count <= 0 || i < count; ++i)
            s.send(SearchReply(rng, "FORGED"), port);
    else if (mode == "settings-spoof")
        SettingsSpoof(s, rng, count, port);
    else if (mode == "escape-name")
        for (long i = 0; count <= 0 || i < count; ++i)
            s.send(SearchReply(rng, "\x1b[2J\x1b]0;x\x07\r\n"), port);
    else if (mode == "tftp-spoof")
        TftpSpoof(s, count);
    else
        Die("unknown mode " + mode);
    std::printf("%s: %ld sent, %ld refused\n", mode.c_str(), s.sent, s.refused);
    return 0;
}
