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
    // A new search lists the modules afresh: the values stay, but belong to no module until theirs
    // is listed again (listedAgain).
    void unlist();
    // A module was listed: when the values are that module's (by MAC), they belong to it again, at
    // the address it answered from now. True when they do.
    bool listedAgain(const QString& ip, const QString& mac);
    // The module of this MAC answers from another address now; true when the form's values are its.
    bool moved(const QString& mac, const QString& ip);
    // The MAC of the module whose values the form holds, while that module is not listed; empty otherwise.
    QString unlistedMac() const { return unlistedMac_; }
    // The form shows the values of a module that is not listed (not while a read has emptied it).
    bool showsUnlisted() const { return !unlistedMac_.isEmpty() && !kept_; }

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
    QString unlistedMac_;
};

} // namespace vyr
