// netlab_probe: broadcasts one frame through the configuration endpoint and lists the replies.
// Used by the lab's smoke test; runs only inside the lab.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QTimer>

#include <cstdio>

#include "net/config_endpoint.h"

// Binds the configuration endpoint to the search port, broadcasts one frame to that port, and
// collects replies until a single-shot timer quits the event loop after the wait. Every datagram
// the endpoint reports is counted, timed against a clock started just before the send, and
// deduplicated by payload. The totals are printed after the loop returns. A bind failure exits
// with 1 before anything is sent.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{"port", "Search port.", "PORT", "1901"},
                       {"wait-ms", "How long to collect replies.", "MS", "1500"},
                       {"frame", "Frame to send, hex (default: the search frame).", "HEX", "FF010102"},
                       {"rcvbuf", "Receive buffer to ask for, bytes.", "BYTES"},
                       {"quiet", "Print only the counts."}});
    parser.process(app);
    // Text that is not a number gives port 0, and values above 65535 are truncated by the cast.
    const auto port = static_cast<quint16>(parser.value("port").toUInt());
    const QByteArray frame = QByteArray::fromHex(parser.value("frame").toLatin1());

    vyr::ConfigEndpoint endpoint;
    if (parser.isSet("rcvbuf"))
        endpoint.setReceiveBufferRequest(parser.value("rcvbuf").toInt());
    const QString error = endpoint.bind(port);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "netlab_probe: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("receive buffer %d\n", endpoint.receiveBufferSize());
    const bool quiet = parser.isSet("quiet");
    int total = 0;
    // Stays -1 when no reply comes, so the stderr line then reports -1 ms.
    qint64 lastMs = -1;
    QElapsedTimer clock;
    // Identical payloads from different senders count once here but twice in total.
    QSet<QByteArray> distinct;
    QObject::connect(&endpoint, &vyr::DatagramTransport::datagramReceived,
                     [&](const QByteArray& bytes, const vyr::HostAddress& sender, quint16) {
                         ++total;
                         lastMs = clock.elapsed();
                         distinct.insert(bytes);
                         if (!quiet)
                             std::printf("reply %s from %s\n", bytes.toHex(' ').toUpper().constData(),
                                         qPrintable(sender.toString()));
                     });
    clock.start();
    const QString sendError = endpoint.broadcast(frame, port);
    // A failed send is reported but not fatal: the program still waits and exits 0.
    if (!sendError.isEmpty())
        std::fprintf(stderr, "netlab_probe: send: %s\n", qPrintable(sendError));
    QTimer::singleShot(parser.value("wait-ms").toInt(), &app, &QCoreApplication::quit);
    QCoreApplication::exec();
    std::fprintf(stderr, "last reply after %lld ms\n", static_cast<long long>(lastMs));
    std::printf("replies %d distinct %lld\n", total, static_cast<long long>(distinct.size()));
    std::fflush(stdout);
    return 0;
}
