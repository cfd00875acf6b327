#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>

#include "client/module_target.h"

namespace vyr {

// The credentials the window sends to each module. The window's own (program.ini's, set from the
// menu) go to every module, except to a module that refused them and for which the operator then gave
// others in the credentials dialog: those stay with that module for the rest of the run, so that going
// back to it does not ask again and the other modules keep the window's. They are held sealed, as
// program.ini holds the window's, and opened only to build a frame.
class ModuleLogin {
public:
    // userName, password: the window's credentials, which the credentials dialog edits in place.
    ModuleLogin(QByteArray& userName, QByteArray& password, QString settingsFolder);

    Credentials credentialsFor(const QString& mac) const;

    // The module refused the credentials and the dialog opens for it; rerun runs the refused command.
    void refused(const QString& mac, std::function<void()> rerun);
    // The dialog opens from the menu: what it takes is the window's, for every module.
    void openedFromMenu();
    // OK in the dialog: the credentials it took become the refusing module's own (the window's are
    // put back). Returns the refused command to run again (empty when none).
    std::function<void()> accepted();
    void rejected();

private:
    struct Sealed {
        QByteArray user;
        QByteArray password; // sealed
    };
    QByteArray& m_userName;
    QByteArray& m_password;
    QString m_settingsFolder;
    QHash<QString, Sealed> m_byMac;
    QString m_refusedBy;          // the module the open dialog answers; empty: the window's credentials
    Credentials m_windowBefore;   // the window's credentials when the dialog opened for a module
    std::function<void()> m_rerun;
};

} // namespace vyr
