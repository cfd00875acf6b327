/*
 * Words the shared-IP warning of fleet windows: one paragraph per address that SharedAddresses
 * reports, joined by single line breaks.
 */
#include "gui/shared_ip_note.h"

#include <QStringList>

#include "client/shared_addresses.h"
#include "gui/own_texts.h"

namespace vyr {

QString SharedIpNote(const QList<FoundModule>& modules) {
    QStringList paragraphs;
    for (const SharedAddress& shared : SharedAddresses(modules))
        paragraphs << OwnText("lang_Fleet_SharedIp").arg(shared.count).arg(QString::fromLatin1(shared.ip));
    return paragraphs.join(QLatin1Char('\n'));
}

QString FleetQuestion(const QList<FoundModule>& modules, const QString& question) {
    const QString note = SharedIpNote(modules);
    if (note.isEmpty())
        return question;
    // With a note and an empty question the result is the note, a blank line, then Continue?.
    return note + QStringLiteral("\n\n") + (question.isEmpty() ? OwnText("lang_Fleet_Continue") : question);
}

} // namespace vyr
