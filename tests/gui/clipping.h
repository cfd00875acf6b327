#pragma once
// Finds captions that their widget cuts: a test of "no caption clipped in either language".
#include <QAbstractButton>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QStringList>
#include <QWidget>

namespace vyr::testing {

// Names of the visible labels, buttons and group boxes under root whose text needs more room than
// the widget has. Call with root shown, so that the layout has placed everything.
inline QStringList ClippedCaptions(QWidget* root) {
    QStringList clipped;
    auto note = [&clipped](const QWidget* w, const QString& text) {
        clipped << QStringLiteral("%1 (\"%2\")").arg(w->objectName(), text);
    };
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(root) || label->text().isEmpty() || !label->pixmap().isNull())
            continue;
        const QRect room = label->contentsRect();
        // A label with a buddy shows its Alt key underlined, without the "&".
        const QRect needed = label->fontMetrics().boundingRect(
            room,
            int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0) |
                (label->buddy() ? Qt::TextShowMnemonic : 0),
            label->text());
        if (needed.width() > room.width() || needed.height() > room.height())
            note(label, label->text());
    }
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(root) && button->sizeHint().width() > button->width())
            note(button, button->text());
    }
    for (QGroupBox* group : root->findChildren<QGroupBox*>()) {
        // The title is drawn over the frame with a small indent on each side.
        if (group->isVisibleTo(root) && group->fontMetrics().horizontalAdvance(group->title()) + 16 > group->width())
            note(group, group->title());
    }
    return clipped;
}

} // namespace vyr::testing
