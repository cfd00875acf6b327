/*
 * Keeps a window's inside top-left corner when the program hides it, and puts the window back
 * there before it is next shown.
 */
#include "gui/widgets/kept_place.h"

#include <QHideEvent>
#include <QWidget>

namespace vyr {

void KeptPlace::beforeShow(QWidget* window) const {
    if (m_place && !window->isVisible() && !window->isMaximized() && !window->isFullScreen())
        window->setGeometry(QRect(*m_place, window->size()));
}

void KeptPlace::atHide(const QWidget* window, const QHideEvent* event) {
    // A hide sent by the window system, such as minimizing, keeps the earlier place.
    if (!event->spontaneous() && !window->isMaximized() && !window->isFullScreen())
        m_place = window->geometry().topLeft();
}

} // namespace vyr
