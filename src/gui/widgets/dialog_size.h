#pragma once
#include <QSize>

class QDialog;

namespace vyr {

// Fixes a dialog's size to what its layout needs for the texts it shows now, never below the designed
// size. Called again after every change of texts (a language switch), so that no caption is cut in
// either language.
void FitDialogSize(QDialog* dialog, const QSize& designed);

// For a window the operator may resize and maximise (a list that grows with it): its minimum is what
// the layout needs for the texts it shows now, so that no caption is cut in either language; before
// it is first shown it takes the designed size (or what the texts need, if more); while shown it
// only grows when new texts need more room. Called again after every change of texts.
void FitResizableDialogSize(QDialog* dialog, const QSize& designed);

// The window flags of such a window: title, close and maximise buttons.
void MakeDialogResizable(QDialog* dialog);

} // namespace vyr
