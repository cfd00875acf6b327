#pragma once
#include <QByteArray>
#include <QObject>

#include "core/settings/settings_image.h"
#include "net/fake_transport.h"

namespace vyr::test {

// A module behind a FakeTransport: answers what the commands send, as a module does. Stored and
// running settings, credentials, firmware version and the status it answers with can be set.
class FakeModule : public QObject {
public:
    explicit FakeModule(QByteArray mac = "02 77 01 01 00 00", QByteArray ip = "10.77.1.11",
                        int deviceType = DeviceType2Port);

    // The transport of one command run; detach() records what is left unanswered. The module
    // answers each datagram sent after the send has returned (a queued call), as a module's answer
    // arrives after the send; with nothing else to do the event loop is then idle.
    void attach(FakeTransport* transport);
    void detach();

    // Every frame the module received, in order (the search frame included).
    QList<QByteArray> received;

    QByteArray mac;
    QByteArray ip;
    QByteArray name = "VYR-H1";
    uint16_t version = 2002;
    int deviceType;
    QByteArray user = "admin";
    QByteArray password = "qovex";
    SettingsImage stored{};
    SettingsImage running{};
    bool silent = false;     // answers nothing but the search
    char answerLetter = 0;   // when set, every command is answered with this status letter
    bool checkError = false; // every command is answered with a check error
    int searchRepeats = 1;   // how many times the search reply is sent (duplicates)
    bool echo = false;       // every frame comes back to the sender first, as broadcasts do
    bool takesBlocks = true; // false: a set is acknowledged with "K" and changes nothing
    QByteArray impostorIp;   // when set, another host answers each search for this MAC from there

    // Another module on the same wire: answers the search only.
    void addOtherModule(const QByteArray& otherMac, const QByteArray& otherIp, uint16_t otherVersion = 2002);

    // The factory settings the fake starts with and returns on load defaults.
    static SettingsImage Factory(int deviceType);

private:
    void poll();
    void answer(const QByteArray& frame);

    FakeTransport* transport_ = nullptr;
    QMetaObject::Connection sent_;
    QList<QByteArray> others_;
};

} // namespace vyr::test
