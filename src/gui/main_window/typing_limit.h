#pragma once
#include <QObject>
#include <QString>

class QLineEdit;

namespace vyr {

// A typing limit that, unlike QLineEdit::setMaxLength, does not cut a longer text set by the program
// (values loaded from program.ini are shown in full): an edit by the operator that would make the
// text longer than the limit, and longer than it was, is undone; shortening is always allowed.
// Lengths are counted in bytes of the system's code page (GBK), as the fields on the wire hold
// them: a Chinese character takes two of a name's 16 bytes.
class TypingLimit : public QObject {
public:
    TypingLimit(QLineEdit* edit, int limit);

    // Installs a TypingLimit owned by the edit.
    static void Install(QLineEdit* edit, int limit);

    // The length of a text in GBK bytes.
    static int ByteLength(const QString& text);

private:
    void textChanged(const QString& text);
    void textEdited(const QString& text);

    QLineEdit* m_edit;
    int m_limit;
    QString m_current; // the text as it stood after the last change
    bool m_undo = false;
    QString m_undoText;
    int m_undoCursor = 0;
};

} // namespace vyr
