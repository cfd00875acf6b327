// One search against many simulated modules, received three ways:
//   cli      vyrctl's search command as it runs (ConfigEndpoint, the session, the text rows),
//            with its output going to a clock that notes when each row was written;
//   window   the desktop application's main window (offscreen), its search button clicked; the
//            clock notes when each row reaches the device list, and a 5 ms timer measures the
//            longest time the event loop could not run (what the operator feels as a freeze);
//   minimal  a bare UDP socket that only counts the 36-byte replies (the kernel's limit).
// Prints one line: the mode, replies listed, the time from the search frame to the last one, the
// processor time the process spent on the search (from the click or command to the end of the
// wait; for the window also the part spent inside the click, which reads the burst), and the
// receive buffer the kernel granted. --rcvbuf-208k holds the buffer at the size a stock
// desktop gives without privileges. Runs on the PC host of tools/netlab only.
#include "cli/cli.h"
#include "cli/cli_endpoint.h"
#include "net/config_endpoint.h"
#include "net/udp_socket.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include "gui/main_window/frm_main.h"
#include "stall_probe.h"
#include <QIODevice>
#include <QTextStream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Linux doubles the value given to SO_RCVBUF: this gives the default 212992 bytes (208 KiB).
constexpr int Buffer208kRequest = 106496;

QElapsedTimer Clock;
qint64 SearchSentNs = 0;
int CliBufferGranted = 0;

// Processor time of the whole process so far, in milliseconds (every thread, user and system).
double ProcessCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The search command's output: counts the rows and notes when the last one was written.
class RowClock final : public QIODevice {
public:
    int rows = 0;
    qint64 lastRowNs = 0;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        pending_.append(data, size);
        qsizetype start = 0;
        qsizetype end;
        bool row = false;
        while ((end = pending_.indexOf('\n', start)) >= 0) {
            if (pending_.mid(start, 3) == "10.") {
                ++rows;
                row = true;
            }
            start = end + 1;
        }
        pending_.remove(0, start);
        if (row)
            lastRowNs = Clock.nsecsElapsed();
        return size;
    }

private:
    QByteArray pending_;
};

// The configuration endpoint, its receive buffer shrunk after binding when asked, and the moment
// the search frame leaves noted.
class MeasuredEndpoint final : public vyr::DatagramTransport {
public:
    // vyrctl's endpoint, or the window's (a ConfigEndpoint as it comes).
    MeasuredEndpoint(bool hold208k, bool asVyrctl) : hold208k_(hold208k) {
        if (asVyrctl)
            vyr::ConfigureCliEndpoint(endpoint_);
        connect(&endpoint_, &vyr::DatagramTransport::datagramReceived, this, &vyr::DatagramTransport::datagramReceived);
        connect(&endpoint_, &vyr::DatagramTransport::datagramsReceived, this,
                &vyr::DatagramTransport::datagramsReceived);
    }
    QString bind(quint16 port) override {
        const QString error = endpoint_.bind(port);
        if (error.isEmpty() && hold208k_)
            if (auto* socket = endpoint_.findChild<vyr::UdpSocket*>())
                socket->setReceiveBufferSize(Buffer208kRequest);
        CliBufferGranted = endpoint_.receiveBufferSize();
        return error;
    }
    void close() override { endpoint_.close(); }
    bool isBound() const override { return endpoint_.isBound(); }
    quint16 localPort() const override { return endpoint_.localPort(); }
    QString broadcast(const QByteArray& bytes, quint16 port) override {
        SearchSentNs = Clock.nsecsElapsed();
        return endpoint_.broadcast(bytes, port);
    }
    QString sendTo(const QByteArray& bytes, const vyr::HostAddress& address, quint16 port) override {
        return endpoint_.sendTo(bytes, address, port);
    }
    void readBurstNow(std::chrono::milliseconds searchLeft) override { endpoint_.readBurstNow(searchLeft); }

private:
    vyr::ConfigEndpoint endpoint_;
    bool hold208k_;
};

int RunCliSearch(int port, int waitMs, bool hold208k) {
    RowClock rows;
    rows.open(QIODevice::WriteOnly);
    QTextStream out(&rows);
    QString errors;
    QTextStream err(&errors);
    vyr::CliContext context;
    context.out = &out;
    context.err = &err;
    context.makeTransport = [&] { return std::make_unique<MeasuredEndpoint>(hold208k, true); };
    const QString dir = QCoreApplication::applicationDirPath();
    const double cpuStart = ProcessCpuMs();
    vyr::RunCli(context,
                {QStringLiteral("search"), QStringLiteral("--port"), QString::number(port), QStringLiteral("--timeout"),
                 QString::number(waitMs / 1000.0), QStringLiteral("--config-dir"), dir});
    if (!errors.isEmpty())
        std::fprintf(stderr, "%s", qPrintable(errors));
    const double cpuMs = ProcessCpuMs() - cpuStart;
    const double lastMs = rows.rows ? (rows.lastRowNs - SearchSentNs) / 1e6 : 0;
    std::printf("cli      listed %5d  last %8.1f ms  cpu %7.1f ms  (receive buffer %d bytes)\n", rows.rows, lastMs,
                cpuMs, CliBufferGranted);
    return 0;
}

int RunWindowSearch(int port, int waitMs, bool hold208k) {
    QTemporaryDir settings;
    QFile ini(settings.filePath(QStringLiteral("program.ini")));
    if (!ini.open(QIODevice::WriteOnly) ||
        ini.write(QByteArray("[System]\r\nSearchPort=") + QByteArray::number(port) + "\r\nLanguage=0\r\n") < 0)
        return 2;
    ini.close();
    vyr::MainOptions options;
    options.settingsFolder = settings.path();
    options.hooks.makeTransport = [hold208k] { return std::make_unique<MeasuredEndpoint>(hold208k, false); };
    options.hooks.messageBox = [](const QString& text) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); };
    vyr::Tfrm_Main window(std::move(options));
    window.show();

    auto* list = window.findChild<QTreeView*>(QStringLiteral("lv1"));
    qint64 lastRowNs = 0;
    QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, [&] { lastRowNs = Clock.nsecsElapsed(); });
    // The event loop's pulse (what the operator feels as a freeze), from the click on.
    vyr::bench::StallProbe stalls;
    double cpuStart = 0;
    double cpuClickMs = 0;
    double cpuMs = 0;
    QTimer::singleShot(300, &window, [&] {
        stalls.start();
        cpuStart = ProcessCpuMs();
        window.findChild<QPushButton*>(QStringLiteral("btn_Search"))->click();
        cpuClickMs = ProcessCpuMs() - cpuStart;
        QTimer::singleShot(waitMs, &window, [&] {
            cpuMs = ProcessCpuMs() - cpuStart;
            stalls.stop();
            QCoreApplication::exit(0);
        });
    });
    QCoreApplication::exec();
    const int rows = list->model()->rowCount();
    std::printf("window   listed %5d  last %8.1f ms  longest stall %6.1f ms  cpu %7.1f ms  in click %6.1f ms  "
                "(receive buffer %d bytes)\n",
                rows, rows ? (lastRowNs - SearchSentNs) / 1e6 : 0.0, stalls.longestMs(), cpuMs, cpuClickMs,
                CliBufferGranted);
    window.hide();
    return 0;
}

int RunMinimal(int port, int waitMs, bool hold208k) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    // The same buffer the configuration endpoint asks for, or the stock one.
    const int request = hold208k ? Buffer208kRequest : vyr::ConfigEndpoint::RequestedReceiveBuffer;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &request, sizeof request);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(port));
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        std::perror("bind");
        return 2;
    }
    int granted = 0;
    socklen_t len = sizeof granted;
    ::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &len);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    const unsigned char search[4] = {0xFF, 0x01, 0x01, 0x02};
    const qint64 sent = Clock.nsecsElapsed();
    ::sendto(fd, search, sizeof search, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    int count = 0;
    qint64 last = sent;
    unsigned char buffer[8192];
    const qint64 end = sent + qint64{waitMs} * 1000000;
    for (qint64 now = sent; now < end; now = Clock.nsecsElapsed()) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>((end - now) / 1000000) + 1) <= 0)
            continue;
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0)
                break;
            if (n == 36 && buffer[0] == 0xFF && buffer[1] == 0x24 && buffer[2] == 0x01) {
                ++count;
                last = Clock.nsecsElapsed();
            }
        }
    }
    ::close(fd);
    std::printf("minimal  listed %5d  last %8.1f ms  (receive buffer %d bytes)\n", count,
                count ? (last - sent) / 1e6 : 0.0, granted);
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    // The window mode needs widgets (on the offscreen platform unless a display is given).
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString mode = QStringLiteral("cli");
    int port = 1901;
    int waitMs = 2000;
    bool hold208k = false;
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--mode") && i + 1 < args.size())
            mode = args[++i];
        else if (args[i] == QLatin1String("--port") && i + 1 < args.size())
            port = args[++i].toInt();
        else if (args[i] == QLatin1String("--wait-ms") && i + 1 < args.size())
            waitMs = args[++i].toInt();
        else if (args[i] == QLatin1String("--rcvbuf-208k"))
            hold208k = true;
        else {
            std::fprintf(stderr,
                         "usage: search_fanin [--mode cli|window|minimal] [--port N] [--wait-ms MS] [--rcvbuf-208k]\n");
            return 2;
        }
    }
    Clock.start();
    if (mode == QLatin1String("minimal"))
        return RunMinimal(port, waitMs, hold208k);
    if (mode == QLatin1String("window"))
        return RunWindowSearch(port, waitMs, hold208k);
    return RunCliSearch(port, waitMs, hold208k);
}
