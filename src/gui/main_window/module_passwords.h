#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

#include "client/module_target.h"

namespace vyr {

// The credentials an operator gave for one module after it refused the window's own, kept for the
// rest of the run so that going back to that module does not ask again, and other modules keep the
// window's credentials. The password is held sealed, as program.ini holds the window's, and opened
// only to build a frame.
class ModulePasswords {
public:
    explicit ModulePasswords(QString settingsFolder);

    // Keeps the module's credentials; false (nothing kept) when the password cannot be sealed.
    bool keep(const QString& mac, const Credentials& credentials);
    // The module's own credentials, when the operator gave them and they can still be opened.
    std::optional<Credentials> find(const QString& mac) const;

private:
    struct Sealed {
        QByteArray user;
        QByteArray password; // sealed
    };
    QString m_settingsFolder;
    QHash<QString, Sealed> m_byMac;
};

} // namespace vyr
