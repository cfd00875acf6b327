#pragma once
#include <QPoint>

#include <optional>

class QHideEvent;
class QWidget;

namespace vyr {

// Where a window that is closed and opened again appears: back where the operator last saw it. A
// dialog is otherwise placed anew over its parent at each opening, lower than the first time once
// its frame is known, and elsewhere again when its size changed. The place kept is that of the
// window's inside: the frame's size is not always known at once after a window is shown again, so a
// place that counts the frame (pos()) would move it by the frame's height now and then.
class KeptPlace {
public:
    // From the window's setVisible(true), before it is shown.
    void beforeShow(QWidget* window) const;
    // From the window's hideEvent.
    void atHide(const QWidget* window, const QHideEvent* event);

private:
    std::optional<QPoint> m_place;
};

} // namespace vyr
