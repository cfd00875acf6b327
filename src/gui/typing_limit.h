#pragma once
#include <QValidator>

class QLineEdit;

namespace vyr {

// A typing limit that, unlike QLineEdit::setMaxLength, does not cut a longer text set by the program
// (values loaded from program.ini are shown in full): typing may not make the text longer than the
// limit, but shortening a longer text is always allowed.
class TypingLimit : public QValidator {
public:
    TypingLimit(QLineEdit* edit, int limit);
    State validate(QString& input, int& pos) const override;

    // Installs a TypingLimit owned by the edit.
    static void Install(QLineEdit* edit, int limit);

private:
    QLineEdit* m_edit;
    int m_limit;
};

} // namespace vyr
