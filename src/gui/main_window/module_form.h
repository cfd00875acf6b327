#pragma once
#include <QHash>
#include <QString>

#include <optional>

class QLineEdit;

namespace vyr {

// The module whose settings the base group and the port tabs hold. A save goes only to that module
// and only while it is the selected target: values of program.ini, values of another module, and
// values put back after a read that got no answer never reach a module they were not read from.
class ModuleForm {
public:
    using Texts = QHash<QLineEdit*, QString>;

    // The form now shows what this module answered (a read of its stored or running settings, or
    // the defaults it loaded).
    void filledFrom(const QString& ip, const QString& mac);
    // The values belong to no module any more (a new search lists the modules afresh).
    void detach();

    // A read is about to empty the form: its texts are kept with their module. A second read before
    // the first was answered keeps what the first kept.
    void keepBeforeRead(Texts texts);
    // The read got no settings reply: the kept texts come back, and with them their module.
    std::optional<Texts> takeKeptAfterSilentRead();

    // True when a save may go to the module of this MAC: the form holds values read from it.
    bool savableTo(const QString& mac) const { return !mac.isEmpty() && mac == mac_; }
    // "IP  MAC" of the module the values came from; empty when they came from none.
    QString caption() const;
    QString ip() const { return ip_; }
    QString mac() const { return mac_; }

private:
    QString ip_, mac_;
    std::optional<Texts> kept_;
    QString keptIp_, keptMac_;
};

} // namespace vyr
