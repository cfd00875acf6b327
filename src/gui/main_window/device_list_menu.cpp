/*
 * Builds the device list's right-click menu from the Items table and keeps every entry tied to a
 * control of the window by objectName. Choosing an entry finds that control at that moment and
 * clicks the button, or triggers the main menu item, only if it is enabled. Before each popup,
 * updateItems copies each control's enabled state to its entry, and openAt first selects the row
 * under the cursor if it is not already part of the selection.
 */
#include "gui/main_window/device_list_menu.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>

#include "gui/widgets/gbk.h"

namespace vyr {

namespace {

struct ListItem {
    const char* name;    // the item's objectName
    const char* textKey; // its text in the language table
    const char* control; // the button or main menu item it runs
};

// An entry whose fields are all null becomes a separator; applyTexts and updateItems skip it by
// its null name.
constexpr ListItem Items[] = {
    {"mni_ListRead", "lang_Btn_ReadConfig", "btn_Read"},
    {"mni_ListOpen", "lang_Btn_OpenDev", "btn_Open"},
    {"mni_ListReset", "lang_Btn_Reset", "btn_Reset"},
    {nullptr, nullptr, nullptr}, // a separator: what follows works on every selected module
    {"mni_ListApply", "lang_Menu_ApplySelected", "mniApplySelected"},
    {"mni_ListBackup", "lang_Menu_BackupSelected", "mniBackupSelected"},
    {"mni_ListUpgrade", "lang_Menu_UpgradeSelected", "mniUpgradeSelected"},
};

} // namespace

DeviceListMenu::DeviceListMenu(QTreeView* list, QWidget* window)
    : QObject(window), m_list(list), m_window(window), m_menu(new QMenu(window)) {
    m_menu->setObjectName(QStringLiteral("pm_DeviceList"));
    for (const ListItem& item : Items) {
        if (!item.name) {
            m_menu->addSeparator();
            continue;
        }
        QAction* action = m_menu->addAction(QString());
        action->setObjectName(QLatin1String(item.name));
        const QString control = QLatin1String(item.control);
        // The control is looked up when the entry is chosen, not when the menu is built. A
        // QPushButton of that name wins over a QAction of the same name.
        connect(action, &QAction::triggered, this, [this, control] {
            // The control as it is when chosen: the fleet windows add their items after the window.
            if (auto* button = m_window->findChild<QPushButton*>(control)) {
                if (button->isEnabled())
                    button->click();
            } else if (auto* mainItem = m_window->findChild<QAction*>(control); mainItem && mainItem->isEnabled()) {
                mainItem->trigger();
            }
        });
    }
    // With CustomContextMenu the view emits customContextMenuRequested with a point in its
    // viewport, which openAt maps to global coordinates for the popup.
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) { openAt(position); });
    applyTexts();
}

void DeviceListMenu::applyTexts() {
    for (const ListItem& item : Items)
        if (item.name)
            if (auto* action = m_menu->findChild<QAction*>(QLatin1String(item.name)))
                action->setText(LookupText(item.textKey));
}

void DeviceListMenu::updateItems() {
    for (const ListItem& item : Items) {
        if (!item.name)
            continue;
        const QString control = QLatin1String(item.control);
        bool enabled = false;
        if (auto* button = m_window->findChild<QPushButton*>(control))
            enabled = button->isEnabled();
        else if (auto* mainItem = m_window->findChild<QAction*>(control))
            enabled = mainItem->isEnabled();
        // Every named entry was added in the constructor, so this lookup finds it. A control
        // missing from the window leaves its entry disabled.
        m_menu->findChild<QAction*>(QLatin1String(item.name))->setEnabled(enabled);
    }
}

bool DeviceListMenu::openAt(const QPoint& position) {
    const QModelIndex row = m_list->indexAt(position);
    if (!row.isValid())
        return false;
    QItemSelectionModel* selection = m_list->selectionModel();
    // A right click on a row that is already selected keeps the whole multi-selection, so the
    // "selected" entries act on all of it; an unselected row replaces the selection.
    if (!selection->isRowSelected(row.row(), row.parent())) {
        m_list->setCurrentIndex(row);
        selection->select(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    updateItems();
    m_menu->popup(m_list->viewport()->mapToGlobal(position));
    return true;
}

} // namespace vyr
