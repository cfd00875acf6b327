#include "gui/main_edit_text.h"

#include <QLineEdit>
#include <QVariant>

#include "gui/typing_limit.h"

namespace vyr {

namespace {

constexpr const char* TypingLimitProperty = "TypingLimit";
constexpr int NoLimit = 32767; // QLineEdit's own default maxLength

} // namespace

void InstallTypingLimit(QLineEdit* edit) {
    if (edit->maxLength() >= NoLimit || edit->property(TypingLimitProperty).isValid())
        return;
    const int limit = edit->maxLength();
    edit->setProperty(TypingLimitProperty, limit);
    // QLineEdit's own limit counts characters and cuts texts set by the program; the typing limit
    // counts GBK bytes and applies to typing only.
    edit->setMaxLength(NoLimit);
    TypingLimit::Install(edit, limit);
}

void SetEditText(QLineEdit* edit, const QString& text) {
    edit->setText(text);
}

} // namespace vyr
