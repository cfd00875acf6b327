/*
 * Loads a font built in as a Qt resource once and adds its family behind a widget's own families,
 * so that Chinese characters in that widget's texts come from it rather than from a system
 * fallback.
 */
#include "gui/widgets/cjk_caption_font.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>
#include <QWidget>

namespace vyr {

QString CjkCaptionFamily() {
    // Loaded once: the font database keeps application fonts until the program ends.
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/cjk-caption.ttf"));
        return id < 0 ? QString() : QFontDatabase::applicationFontFamilies(id).value(0);
    }();
    return family;
}

void AddCjkCaptionFont(QWidget* widget) {
    const QString caption = CjkCaptionFamily();
    if (caption.isEmpty())
        return;
    QFont font = widget->font();
    QStringList families = font.families();
    // families() is empty when the font was set by one family name, so that name is put first;
    // otherwise appending would replace the widget's own family.
    if (families.isEmpty())
        families.append(font.family());
    // Calling again on the same widget adds nothing.
    if (families.contains(caption))
        return;
    families.append(caption);
    font.setFamilies(families);
    widget->setFont(font);
}

} // namespace vyr
