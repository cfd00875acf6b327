/*
 * Finds the upgrade window's inputs by their object names and sets label buddies and accessible
 * names; any child that is not found is simply skipped.
 */
#include "gui/widgets/dialog_names.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "gui/upgrade/frm_upgrade.h"

namespace vyr {

void ShowUpgradeInputNames(Tfrm_Upgrade* upgrade) {
    auto* lblIp = upgrade->findChild<QLabel*>(QStringLiteral("lbl_IP"));
    auto* lblMac = upgrade->findChild<QLabel*>(QStringLiteral("lbl_MAC"));
    auto* edtIp = upgrade->findChild<QLineEdit*>(QStringLiteral("edt_IP"));
    auto* edtMac = upgrade->findChild<QLineEdit*>(QStringLiteral("edt_MAC"));
    if (lblIp && edtIp)
        lblIp->setBuddy(edtIp);
    if (lblMac && edtMac)
        lblMac->setBuddy(edtMac);
    auto* group = upgrade->findChild<QGroupBox*>(QStringLiteral("grp2"));
    if (!group)
        return;
    // The group title is read at call time, so the file edit and the Browse button share the name
    // in whatever language the group shows then.
    const QString name = group->title().trimmed();
    if (auto* file = upgrade->findChild<QLineEdit*>(QStringLiteral("edt_BinFileName")))
        file->setAccessibleName(name);
    if (auto* browse = upgrade->findChild<QToolButton*>(QStringLiteral("btn_Browse")))
        browse->setAccessibleName(name);
}

} // namespace vyr
