#pragma once
#include <QObject>

#include <memory>

class QAction;

namespace vyr {

class Tfrm_Apply;
class Tfrm_Backup;
class Tfrm_Main;

// The fleet windows of the main window and their entries in its device menu ("Apply to selected...",
// "Back up selected...", "Restore selected..."), placed before the menu's separator. They follow the
// main window's language switch.
class FleetWindows : public QObject {
    Q_OBJECT
public:
    explicit FleetWindows(Tfrm_Main* main);
    ~FleetWindows() override;

    Tfrm_Apply* apply() const { return m_apply.get(); }
    Tfrm_Backup* backup() const { return m_backup.get(); }
    void applyTexts();

private:
    Tfrm_Main* m_main;
    std::unique_ptr<Tfrm_Apply> m_apply;
    std::unique_ptr<Tfrm_Backup> m_backup;
    QAction* m_applyItem = nullptr;
    QAction* m_backupItem = nullptr;
    QAction* m_restoreItem = nullptr;
};

} // namespace vyr
