/*
 * Sets the texts of a list of controls in the current language. Their Alt keys come from the
 * English texts, so each control gets the same key in either language.
 */
#include "gui/widgets/keyed_texts.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSet>
#include <QStringList>

#include "core/lang/text_lookup.h"
#include "gui/widgets/gbk.h"
#include "gui/widgets/mnemonics.h"

namespace vyr {

void SetTextsWithKeys(const QList<KeyedText>& controls) {
    QStringList english;
    for (const KeyedText& each : controls)
        english << FromGbk(TextLookupIn(each.textKey, false));
    QSet<QChar> used;
    // Few controls: every one gets a key of its own.
    const QList<QChar> keys = ChooseKeys(english, used, {}, false);
    for (qsizetype i = 0; i < controls.size(); ++i) {
        const QString text = WithKey(LookupText(controls[i].textKey), keys[i]);
        // A control that is neither a button nor a label is skipped, although its key stays
        // counted as taken.
        if (auto* button = qobject_cast<QAbstractButton*>(controls[i].control))
            button->setText(text);
        else if (auto* label = qobject_cast<QLabel*>(controls[i].control))
            label->setText(text);
    }
}

} // namespace vyr
