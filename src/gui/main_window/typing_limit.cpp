#include "gui/main_window/typing_limit.h"

#include <QLineEdit>
#include <QToolTip>

#include "gui/widgets/gbk.h"

namespace vyr {

TypingLimit::TypingLimit(QLineEdit* edit, int limit)
    : QObject(edit), m_edit(edit), m_limit(limit), m_current(edit->text()) {
    // For an edit by the operator QLineEdit emits textEdited, then textChanged; for a text set by the
    // program only textChanged. The undo waits for textChanged, the last signal of the change.
    connect(edit, &QLineEdit::textEdited, this, &TypingLimit::textEdited);
    connect(edit, &QLineEdit::textChanged, this, &TypingLimit::textChanged);
}

void TypingLimit::Install(QLineEdit* edit, int limit) {
    new TypingLimit(edit, limit);
}

int TypingLimit::ByteLength(const QString& text) {
    return static_cast<int>(ToGbk(text).size());
}

void TypingLimit::textEdited(const QString& text) {
    const int length = ByteLength(text);
    if (length <= m_limit || length <= ByteLength(m_current))
        return;
    m_undo = true;
    // Why typing stopped: the edit's hint names its limit.
    if (!m_edit->toolTip().isEmpty())
        QToolTip::showText(m_edit->mapToGlobal(QPoint(0, m_edit->height())), m_edit->toolTip(), m_edit);
    m_undoText = m_current;
    m_undoCursor = qMax(0, m_edit->cursorPosition() - int(text.size() - m_current.size()));
}

void TypingLimit::textChanged(const QString& text) {
    m_current = text;
    if (!m_undo)
        return;
    m_undo = false;
    m_edit->setText(m_undoText); // comes back here once, with m_undo cleared
    m_edit->setCursorPosition(m_undoCursor);
}

} // namespace vyr
