#pragma once
#include <QObject>

class QMenu;
class QWidget;

namespace vyr {

// The main window's keyboard: Alt keys on every push button, label and menu item, the same letters in
// both languages (chosen from the English texts, see mnemonics.h), F5 to search and Ctrl+F to the
// device list's filter.
//
// The buttons and labels seen at once share one set of keys: the menu bar's letters, then the buttons,
// then the base group's labels, then the port tab's (the tabs' labels share letters, as only one tab is
// seen). There are more controls than letters and digits: the last label shares its key with another
// label (Alt then moves between the two), never with a button. Each menu has keys of its own, given
// again whenever an item is added or its text changes (items are added by other windows).
class MainKeys : public QObject {
public:
    explicit MainKeys(QWidget* window);

    // Gives the keys to the texts shown now; called after every application of texts.
    void apply();

    // Keys for the items of a menu, kept as items come and change.
    void keepMenuKeys(QMenu* menu);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyMenu(QMenu* menu);

    QWidget* m_window;
    bool m_applyingMenu = false;
};

} // namespace vyr
