#include "gui/main_window/main_edit_text.h"

#include <QLineEdit>
#include <QVariant>

#include "gui/widgets/gbk.h"
#include "gui/main_window/typing_limit.h"

namespace vyr {

namespace {

constexpr const char* TypingLimitProperty = "TypingLimit";
constexpr const char* DesignedHintProperty = "DesignedToolTip";
constexpr int NoLimit = 32767; // QLineEdit's own default maxLength

} // namespace

void InstallTypingLimit(QLineEdit* edit) {
    if (edit->maxLength() >= NoLimit || edit->property(TypingLimitProperty).isValid())
        return;
    const int limit = edit->maxLength();
    edit->setProperty(TypingLimitProperty, limit);
    edit->setProperty(DesignedHintProperty, edit->toolTip());
    // QLineEdit's own limit counts characters and cuts texts set by the program; the typing limit
    // counts GBK bytes and applies to typing only.
    edit->setMaxLength(NoLimit);
    TypingLimit::Install(edit, limit);
}

int TypingLimitOf(const QLineEdit* edit) {
    return edit->property(TypingLimitProperty).toInt();
}

void ShowTypingLimit(QLineEdit* edit, bool textField) {
    const int limit = TypingLimitOf(edit);
    if (limit <= 0)
        return;
    const QString line = limit == 1   ? LookupText("lang_Hint_TypingLimitOne")
                         : textField ? LookupText("lang_Hint_TypingLimitText").arg(limit)
                                     : LookupText("lang_Hint_TypingLimit").arg(limit);
    const QString designed = edit->property(DesignedHintProperty).toString();
    edit->setToolTip(designed.isEmpty() ? line : designed + QLatin1Char('\n') + line);
}

void SetEditText(QLineEdit* edit, const QString& text) {
    edit->setText(text);
}

} // namespace vyr
