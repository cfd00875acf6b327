#pragma once
#include <QColor>
#include <QPalette>

namespace vyr {

// Colours that must stay readable on the palette in use (a desktop's dark theme included).

// True when the palette's window background is dark.
bool IsDarkPalette(const QPalette& palette);

// The text colour of a greyed label: silver (C0 C0 C0) on a light palette, as designed; the palette's
// own disabled text colour on a dark one, where silver would look like ordinary text.
QColor OffLabelColour(const QPalette& palette);

// The colour of a clickable web address: blue on a light palette, the palette's link colour (made
// light enough to read) on a dark one.
QColor LinkColour(const QPalette& palette);

} // namespace vyr
