#pragma once
#include <QSize>

class QDialog;

namespace vyr {

// Fixes a dialog's size to what its layout needs for the texts it shows now, never below the designed
// size. Called again after every change of texts (a language switch), so that no caption is cut in
// either language.
void FitDialogSize(QDialog* dialog, const QSize& designed);

} // namespace vyr
