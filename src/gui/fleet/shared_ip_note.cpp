/*
 * Builds the notes a fleet window shows before a job. Each note is made of paragraphs joined by
 * newlines, and an empty string means there is nothing to tell.
 */
#include "gui/fleet/shared_ip_note.h"

#include <QStringList>

#include "client/shared_addresses.h"
#include "gui/widgets/own_texts.h"

namespace vyr {

QString SharedIpNote(const QList<FoundModule>& modules) {
    QStringList paragraphs;
    // One paragraph per address, giving how many modules share it and the address.
    for (const SharedAddress& shared : SharedAddresses(modules))
        paragraphs << OwnText("lang_Fleet_SharedIp").arg(shared.count).arg(QString::fromLatin1(shared.ip));
    return paragraphs.join(QLatin1Char('\n'));
}

QString AddressClashNote(const QMap<QByteArray, QList<FieldChange>>& changes, const QList<FoundModule>& listed,
                         bool heldByOthers) {
    // The StaticIP each module would get, in the order of their MACs.
    QMap<QByteArray, QList<QByteArray>> macsOfIp;
    // QMap keeps the IPs sorted by their bytes, so the paragraphs come out in that order. Each
    // IP's MACs follow the key order of changes.
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        for (const FieldChange& change : it.value())
            if (change.field.cliName() == QLatin1String("StaticIP"))
                macsOfIp[change.value.trimmed().toLatin1()].append(it.key());
    QStringList paragraphs;
    for (auto it = macsOfIp.cbegin(); it != macsOfIp.cend(); ++it) {
        const QString ip = QString::fromLatin1(it.key());
        if (it.value().size() > 1)
            paragraphs << OwnText("lang_Fleet_IpToMany").arg(ip).arg(it.value().size());
        if (!heldByOthers)
            continue;
        // A module already on that IP counts only if it is not among those receiving it, so a
        // module that keeps its own address raises nothing.
        for (const FoundModule& other : listed)
            if (other.info.ipText == it.key() && !it.value().contains(other.info.macText))
                paragraphs << OwnText("lang_Fleet_IpHeld").arg(ip, QString::fromLatin1(other.info.macText));
    }
    return paragraphs.join(QLatin1Char('\n'));
}

QString FleetQuestion(const QList<FoundModule>& modules, const QString& question, const QString& moreNotes) {
    QString note = SharedIpNote(modules);
    if (!moreNotes.isEmpty())
        note += (note.isEmpty() ? QString() : QStringLiteral("\n")) + moreNotes;
    if (note.isEmpty())
        return question;
    // A blank line separates the notes from the question. Continue is asked when the window has no
    // question of its own.
    return note + QStringLiteral("\n\n") + (question.isEmpty() ? OwnText("lang_Fleet_Continue") : question);
}

} // namespace vyr
