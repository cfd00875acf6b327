#pragma once
#include <QString>

class QWidget;

namespace vyr {

// The English window shows a few Chinese characters (the language item, "中文(&L)"). A font built into
// the program holds them, cut from the CJK font the window would otherwise find by fallback
// (data/fonts/cjk-caption.ttf, tools/fonts/cjk-caption): the fallback lookup maps about 3 MiB of the
// system's CJK font at start for two characters. Its glyphs are drawn pixel for pixel as that font's.

// The built-in font's family; empty when it could not be loaded.
QString CjkCaptionFamily();

// The widget's texts take Chinese characters from the built-in font before any fallback: it goes after
// the widget's own families, which still draw everything they hold. Other characters fall back as before.
void AddCjkCaptionFont(QWidget* widget);

} // namespace vyr
