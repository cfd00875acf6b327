#include "core/lang/locale.h"

#include <QByteArrayList>
#include <QString>

namespace vyr {

namespace {

// The locale that names the language of messages, by the POSIX order of precedence.
QString MessagesLocale(const QProcessEnvironment& env) {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = env.value(QString::fromLatin1(name));
        if (!value.isEmpty())
            return value;
    }
    return {};
}

} // namespace

bool IsChineseLocale(const QProcessEnvironment& env) {
    QString name = MessagesLocale(env);
    // language[_territory][.codeset][@modifier]; only language and territory matter.
    name = name.section(QLatin1Char('@'), 0, 0).section(QLatin1Char('.'), 0, 0);
    const QStringList parts = name.split(QLatin1Char('_'));
    return parts.size() == 2 && parts[0] == QLatin1String("zh") && parts[1] == QLatin1String("CN");
}

bool IsChineseLocale() {
    return IsChineseLocale(QProcessEnvironment::systemEnvironment());
}

} // namespace vyr
