#include "gui/fleet/fleet_windows.h"

#include <QAction>
#include <QMenu>

#include "gui/fleet/frm_apply.h"
#include "gui/fleet/frm_backup.h"
#include "gui/main_window/frm_main.h"
#include "gui/widgets/gbk.h"
#include "gui/main_window/main_fleet.h"

namespace vyr {

FleetWindows::FleetWindows(Tfrm_Main* main)
    : m_main(main), m_apply(std::make_unique<Tfrm_Apply>(MainFleetHost(main), main)),
      m_backup(std::make_unique<Tfrm_Backup>(MainFleetHost(main), main)) {
    auto* menu = main->findChild<QMenu*>(QStringLiteral("mniN1"));
    QAction* separator = main->findChild<QAction*>(QStringLiteral("mniN5"));
    const auto addItem = [&](const char* name) {
        auto* item = new QAction(main);
        item->setObjectName(QLatin1String(name));
        if (menu)
            menu->insertAction(separator && menu->actions().contains(separator) ? separator : nullptr, item);
        return item;
    };
    m_applyItem = addItem("mniApplySelected");
    m_backupItem = addItem("mniBackupSelected");
    m_restoreItem = addItem("mniRestoreSelected");
    connect(m_applyItem, &QAction::triggered, this, [this] { m_apply->openFromMenu(); });
    connect(m_backupItem, &QAction::triggered, this, [this] { m_backup->openFromMenu(false); });
    connect(m_restoreItem, &QAction::triggered, this, [this] { m_backup->openFromMenu(true); });
    connect(main, &Tfrm_Main::languageApplied, this, &FleetWindows::applyTexts);
    applyTexts();
}

FleetWindows::~FleetWindows() = default;

void FleetWindows::applyTexts() {
    m_applyItem->setText(LookupText("lang_Menu_ApplySelected"));
    m_backupItem->setText(LookupText("lang_Menu_BackupSelected"));
    m_restoreItem->setText(LookupText("lang_Menu_RestoreSelected"));
    m_apply->applyTexts();
    m_backup->applyTexts();
}

} // namespace vyr
