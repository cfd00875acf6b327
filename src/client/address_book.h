#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

namespace vyr {

// One MAC, one address. The protocol has no authentication: any host can answer the search with a
// module's MAC. So the client ties each MAC to the one address it answers from, and a MAC heard
// from a second address (a search reply sent from another address) is a conflict:
// the module gets no command, because nothing tells which host is the module. The rule lives here
// once; the session, the command line and the window's device list all use it.
class AddressBook {
public:
    // A search reply for mac that carries `carried` came from `sender` (IPv4 numbers, 0 when not
    // IPv4; the sender counts, the carried address only when the sender is unknown). Returns true when this reply makes
    // the MAC a conflict (false for a conflict already known, and for a reply that agrees).
    bool observe(const QByteArray& mac, quint32 carried, quint32 sender);

    // The client makes the module move (a reset with new settings): it is tied to newAddress, and
    // replies from its old address (sent before it restarted) are no conflict. newAddress 0: it may
    // come back anywhere, and the first reply from another address than the old one ties it again.
    void expectMove(const QByteArray& mac, quint32 newAddress);

    bool inConflict(const QByteArray& mac) const;
    // The address the MAC is tied to; 0 when none yet.
    quint32 addressOf(const QByteArray& mac) const;
    // Every address the MAC was heard from, in the order heard.
    QList<quint32> addresses(const QByteArray& mac) const;
    // "answered from 10.77.1.11 and 10.77.1.14" (empty when the MAC is no conflict).
    QString conflictText(const QByteArray& mac) const;

    // "10.77.1.11, 10.77.1.14": every address heard for the MAC, in the order heard.
    QString addressList(const QByteArray& mac) const;

    // Takes every address the other book heard (a window's device list handing its search to a job).
    void merge(const AddressBook& other);

    void clear() { entries_.clear(); }

private:
    struct Entry {
        QList<quint32> addresses;
        quint32 left = 0; // the address it had before the client moved it
        bool conflict = false;
    };
    QHash<QByteArray, Entry> entries_;
};

// Dotted text of an IPv4 number ("10.77.1.11").
QString AddressText(quint32 address);

} // namespace vyr
