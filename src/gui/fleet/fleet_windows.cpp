/*
 * Owns the main window's Apply window and its single Backup/Restore window, each made on first
 * use, plus the three device-menu actions that open them. The constructor builds each window's
 * factory, inserts the actions into the menu and wires them: Back up and Restore open the same
 * Tfrm_Backup, passing false and true. The confirm hook and the menu texts are kept here. They are
 * pushed to any window already made, and a window made later gets them through its factory and its
 * own constructor.
 */
#include "gui/fleet/fleet_windows.h"

#include <QAction>
#include <QMenu>

#include "gui/fleet/frm_apply.h"
#include "gui/fleet/frm_backup.h"
#include "gui/main_window/frm_main.h"
#include "gui/widgets/gbk.h"
#include "gui/main_window/main_fleet.h"

namespace vyr {

FleetWindows::FleetWindows(Tfrm_Main* main) : m_main(main) {
    // Each window applies the texts of the moment in its own creation.
    m_apply = WindowOnDemand<Tfrm_Apply>([this] {
        // Each window is given its own FleetHost, built from the main window at the moment it is
        // made.
        auto window = std::make_unique<Tfrm_Apply>(MainFleetHost(m_main), m_main);
        // The hook set before the window is made goes in here; a hook set afterwards reaches it
        // through setConfirmHook.
        if (m_confirm)
            window->setConfirmHook(m_confirm);
        return window;
    });
    m_backup = WindowOnDemand<Tfrm_Backup>([this] {
        auto window = std::make_unique<Tfrm_Backup>(MainFleetHost(m_main), m_main);
        if (m_confirm)
            window->setConfirmHook(m_confirm);
        return window;
    });
    // Menu and separator are found by object name. If the menu is missing, the actions still exist
    // and get texts, but no menu shows them.
    auto* menu = main->findChild<QMenu*>(QStringLiteral("mniN1"));
    QAction* separator = main->findChild<QAction*>(QStringLiteral("mniN5"));
    const auto addItem = [&](const char* name) {
        auto* item = new QAction(main);
        item->setObjectName(QLatin1String(name));
        // When the separator is absent, the null argument makes insertAction append, so the items
        // go at the end of the menu.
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

// The backup window is released before the apply window.
FleetWindows::~FleetWindows() {
    m_backup.reset();
    m_apply.reset();
}

Tfrm_Apply* FleetWindows::apply() const {
    return m_apply.get();
}

Tfrm_Backup* FleetWindows::backup() const {
    return m_backup.get();
}

void FleetWindows::setConfirmHook(std::function<bool(const QString& text)> hook) {
    m_confirm = std::move(hook);
    // made() is checked for null, so a window not yet made is not created here; its factory hands
    // it m_confirm later.
    if (Tfrm_Apply* apply = m_apply.made())
        apply->setConfirmHook(m_confirm);
    if (Tfrm_Backup* backup = m_backup.made())
        backup->setConfirmHook(m_confirm);
}

// Only the menu texts and windows already made are updated here; a window made later applies texts
// in its own constructor.
void FleetWindows::applyTexts() {
    m_applyItem->setText(LookupText("lang_Menu_ApplySelected"));
    m_backupItem->setText(LookupText("lang_Menu_BackupSelected"));
    m_restoreItem->setText(LookupText("lang_Menu_RestoreSelected"));
    if (Tfrm_Apply* apply = m_apply.made())
        apply->applyTexts();
    if (Tfrm_Backup* backup = m_backup.made())
        backup->applyTexts();
}

} // namespace vyr
