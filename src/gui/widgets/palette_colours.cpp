#include "gui/widgets/palette_colours.h"

namespace vyr {

bool IsDarkPalette(const QPalette& palette) {
    return palette.color(QPalette::Active, QPalette::Window).lightness() < 128;
}

QColor OffLabelColour(const QPalette& palette) {
    if (!IsDarkPalette(palette))
        return QColor(0xC0, 0xC0, 0xC0);
    return palette.color(QPalette::Disabled, QPalette::WindowText);
}

QColor LinkColour(const QPalette& palette) {
    if (!IsDarkPalette(palette))
        return QColor(Qt::blue);
    QColor link = palette.color(QPalette::Active, QPalette::Link);
    // Some dark themes keep the light theme's dark blue: lighten it until it stands out.
    while (link.lightness() < 150)
        link = link.lighter(130);
    return link;
}

} // namespace vyr
