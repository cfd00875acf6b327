#pragma once
#include <QObject>

#include <functional>
#include <memory>

#include "gui/widgets/window_on_demand.h"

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

    // Each window is made when first opened (or asked for here).
    Tfrm_Apply* apply() const;
    Tfrm_Backup* backup() const;
    void applyTexts();
    // Answers both windows' questions (a script is the operator), also of a window made later.
    void setConfirmHook(std::function<bool(const QString& text)> hook);

private:
    Tfrm_Main* m_main;
    WindowOnDemand<Tfrm_Apply> m_apply;
    WindowOnDemand<Tfrm_Backup> m_backup;
    std::function<bool(const QString& text)> m_confirm;
    QAction* m_applyItem = nullptr;
    QAction* m_backupItem = nullptr;
    QAction* m_restoreItem = nullptr;
};

} // namespace vyr
