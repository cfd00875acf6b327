/*
 * Sizes dialogs to what their layouts need for the texts they show now: a fixed size for plain
 * dialogs, a minimum and a first size for resizable ones. Both fitting functions first lift
 * earlier limits and recompute the layout, then compare its hint with the designed size.
 */
#include "gui/widgets/dialog_size.h"

#include <QDialog>
#include <QLayout>

namespace vyr {

void FitDialogSize(QDialog* dialog, const QSize& designed) {
    // A fixed size from an earlier call sets both minimum and maximum, so both are cleared first;
    // otherwise the new hint would be held at the old size.
    dialog->setMinimumSize(0, 0);
    dialog->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (QLayout* layout = dialog->layout()) {
        // invalidate then activate makes the layout recompute from the current texts before
        // sizeHint is read.
        layout->invalidate();
        layout->activate();
    }
    // expandedTo takes the larger of each dimension: a hint of 380 x 230 against 400 x 199 gives
    // 400 x 230.
    QSize size = dialog->sizeHint().expandedTo(designed);
    // Word-wrapped labels report their height for the width they get.
    if (dialog->hasHeightForWidth())
        size.setHeight(qMax(size.height(), dialog->heightForWidth(size.width())));
    dialog->setFixedSize(size);
}

void FitResizableDialogSize(QDialog* dialog, const QSize& designed) {
    dialog->setMinimumSize(0, 0);
    if (QLayout* layout = dialog->layout()) {
        layout->invalidate();
        layout->activate();
    }
    QSize needed = dialog->sizeHint().expandedTo(designed);
    if (dialog->hasHeightForWidth())
        needed.setHeight(qMax(needed.height(), dialog->heightForWidth(needed.width())));
    // The minimum comes from minimumSizeHint, not from the designed size, so the operator may
    // shrink the window below the designed size down to what the layout needs.
    dialog->setMinimumSize(dialog->minimumSizeHint());
    // A maximised or full-screen window keeps its geometry; only its minimum changes.
    if (dialog->isMaximized() || dialog->isFullScreen())
        return;
    // While shown, the current size is kept unless it is below the new minimum; before it is
    // shown, the window takes the needed size.
    dialog->resize(dialog->isVisible() ? dialog->size().expandedTo(dialog->minimumSizeHint()) : needed);
}

void MakeDialogResizable(QDialog* dialog) {
    // setWindowFlags replaces every flag, so the full set is listed; the size grip adds a resize
    // handle in the corner.
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::WindowMinMaxButtonsHint);
    dialog->setSizeGripEnabled(true);
}

} // namespace vyr
