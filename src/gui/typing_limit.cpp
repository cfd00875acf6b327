#include "gui/typing_limit.h"

#include <QLineEdit>

namespace vyr {

TypingLimit::TypingLimit(QLineEdit* edit, int limit) : QValidator(edit), m_edit(edit), m_limit(limit) {}

QValidator::State TypingLimit::validate(QString& input, int&) const
{
    // The edit still holds the text before the change while it asks us.
    if (input.size() <= m_limit || input.size() <= m_edit->text().size())
        return Acceptable;
    return Invalid;
}

void TypingLimit::Install(QLineEdit* edit, int limit) { edit->setValidator(new TypingLimit(edit, limit)); }

} // namespace vyr
