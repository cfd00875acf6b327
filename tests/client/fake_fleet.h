#pragma once
#include <QByteArray>
#include <QList>

#include "core/settings/settings_image.h"
#include "net/fake_transport.h"

namespace vyr::test {

// Modules behind one FakeTransport, answering what was sent when answer() is called, each from its
// own address (several may share one). Every frame handled is logged as "command MAC".
class FakeFleet {
public:
    struct Module {
        QByteArray mac; // "02 00 00 00 00 01"
        QByteArray ip;
        QByteArray password = "qovex";
        SettingsImage stored{};
        SettingsImage running{};
        bool takesBlocks = true; // false: acknowledges a set with "K" and keeps its settings
        bool losesSetAnswers = false;   // takes a set block, but its acknowledgement never arrives
        bool losesStoreAnswers = false; // stores, but the acknowledgement of the store never arrives
    };

    explicit FakeFleet(FakeTransport& transport) : transport_(transport) {}
    // A module with factory settings at ip.
    Module& add(const QByteArray& mac, const QByteArray& ip);
    // Answers everything sent since the last call; returns the number of datagrams handled.
    int answer();

    QList<Module> modules;
    QList<QByteArray> log; // "3 02 00 00 00 00 01" (command, MAC); "search" for the search frame
    QList<QByteArray> frames; // every configuration frame handled, as it was sent

private:
    FakeTransport& transport_;
};

} // namespace vyr::test
