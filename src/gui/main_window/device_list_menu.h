#pragma once
#include <QObject>

class QMenu;
class QPoint;
class QTreeView;
class QWidget;

namespace vyr {

// The device list's context menu: Read, Open Device, Reset, then Apply, Back up and Upgrade selected.
// Each item runs what its button or main menu item runs (it clicks or triggers that control, found by
// its objectName when chosen) and is enabled as that control is. A right click on a row that is not
// selected selects it first, as a click does; on the list's empty space no menu opens.
class DeviceListMenu : public QObject {
public:
    DeviceListMenu(QTreeView* list, QWidget* window);

    QMenu* menu() const { return m_menu; }
    // The items' texts in the current language.
    void applyTexts();
    // Opens the menu for the row at a point of the list's viewport; false when no row is there.
    bool openAt(const QPoint& position);
    // Enables each item as its control is.
    void updateItems();

private:
    QTreeView* m_list;
    QWidget* m_window;
    QMenu* m_menu;
};

} // namespace vyr
