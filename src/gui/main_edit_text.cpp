#include "gui/main_edit_text.h"

#include <QLineEdit>
#include <QVariant>

#include <algorithm>

namespace vyr {

namespace {

constexpr const char* TypingLimitProperty = "TypingLimit";
constexpr int NoLimit = 32767; // QLineEdit's own default maxLength

int TypingLimit(const QLineEdit* edit) {
    const QVariant limit = edit->property(TypingLimitProperty);
    return limit.isValid() ? limit.toInt() : NoLimit;
}

void Tighten(QLineEdit* edit) {
    edit->setMaxLength(std::max(TypingLimit(edit), static_cast<int>(edit->text().size())));
}

} // namespace

void InstallTypingLimit(QLineEdit* edit) {
    if (edit->maxLength() >= NoLimit || edit->property(TypingLimitProperty).isValid())
        return;
    edit->setProperty(TypingLimitProperty, edit->maxLength());
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit] { Tighten(edit); });
}

void SetEditText(QLineEdit* edit, const QString& text) {
    edit->setMaxLength(std::max(TypingLimit(edit), static_cast<int>(text.size())));
    edit->setText(text);
}

} // namespace vyr
