#pragma once
#include <QList>

class QWidget;

namespace vyr {

// A control of a window (a button, a check box, a radio button or a label) and the language table's key
// of its text.
struct KeyedText {
    QWidget* control;
    const char* textKey;
};

// Gives each control its text in the current language with an Alt key: the same letter in both
// languages, chosen from the English texts in the order given (see ChooseKeys), so that the first
// controls get the letters of their own words; no two controls of the list share a key. A label's key
// goes to its buddy.
void SetTextsWithKeys(const QList<KeyedText>& controls);

} // namespace vyr
