/*
 * Writes and reads the backup INI files of module settings. WriteSettingsSections puts every field
 * of the settings under its section and key, with the password passed through a caller's callback.
 * WriteBackupFile adds a header naming the program and the module, then replaces the file
 * atomically. ReadBackupFolder turns each MAC-named .ini file of a folder back into field changes
 * through an unseal callback.
 */
#include "client/backup_file.h"

#include "client/file_error.h"
#include "client/field_table.h"
#include "client/text_codec.h"
#include "core/files/atomic_file.h"
#include "core/settings/ini_file.h"

#include <QDir>
#include <QFileInfo>

namespace vyr {

namespace {

// The INI reader trims values and drops a pair of surrounding quotes, so such values are quoted.
QByteArray IniValue(const QByteArray& value) {
    // For example " 9600" or "'abc'" is written quoted, while "abc" is written as it stands;
    // unquoted, the reader would lose the spaces or the quotes.
    if (value != value.trimmed() || value.startsWith('"') || value.startsWith('\''))
        return '"' + value + '"';
    return value;
}

} // namespace

void WriteSettingsSections(const ModuleSettings& settings, IniFile& ini,
                           const std::function<QByteArray(const QByteArray&)>& password) {
    for (const FieldRef& field : AllFields(settings.portCount())) {
        QByteArray value;
        if (field.isSecret())
            value = password(settings.base.password);
        else
            value = ToGbk(FieldValueText(settings, field)).value_or(QByteArray());
        ini.writeString(field.section().toLatin1(), field.iniKey().toLatin1(), IniValue(value));
    }
}

QString ModuleLine(const FoundModule& module, int portCount) {
    QString line = QStringLiteral("%1 at %2, firmware %3")
                       .arg(QString::fromLatin1(module.info.macText), QString::fromLatin1(module.info.ipText))
                       .arg(module.info.version);
    // With portCount 0 (the default) the serial-port part is left out.
    if (portCount > 0)
        line += QStringLiteral(", %1 serial ports").arg(portCount);
    return line;
}

QString BackupFileName(const QByteArray& mac) {
    // The MAC is copied before replace, so the caller's bytes are untouched: "00 11 22 33 44 55"
    // becomes "001122334455.ini".
    return QString::fromLatin1(QByteArray(mac).replace(' ', QByteArray())) + QStringLiteral(".ini");
}

void WriteBackupFile(const QString& path, const FoundModule& module, const ModuleSettings& settings,
                     const std::function<QByteArray(const QByteArray&)>& seal, const QString& program) {
    const QString header = QStringLiteral("; %1 backup of the stored settings of %2\n"
                                          "; Values as `vyrctl set` takes them; the password is sealed for this "
                                          "user on this machine.\n")
                               .arg(program, ModuleLine(module, settings.portCount()));
    IniFile ini = IniFile::FromText(header.toUtf8());
    try {
        WriteSettingsSections(settings, ini, seal);
    } catch (const std::exception& error) {
        // Any std::exception from the seal callback, for example a failure to protect the
        // password, becomes a usage error before anything is written.
        throw ClientError(ResultUsage,
                          QStringLiteral("cannot seal the password: %1").arg(QString::fromUtf8(error.what())));
    }
    // A new backup is private (it holds the sealed password); an existing one keeps its mode.
    try {
        WriteFileAtomically(path, ini.text(), PrivateFileMode);
    } catch (const FileWriteError& error) {
        // A failed atomic write is reported as an unwritable file, with the writer's detail.
        throw FileError(FileProblem::Unwritable, path, QStringLiteral("cannot write %1: %2").arg(path, error.detail()));
    }
}

QMap<QByteArray, QList<FieldChange>> ReadBackupFolder(const QString& dir, const UnsealFn& unseal) {
    if (!QFileInfo(dir).isDir())
        throw FileError(FileProblem::NoFolder, dir, QStringLiteral("%1: no such folder").arg(dir));
    QMap<QByteArray, QList<FieldChange>> byMac;
    for (const QFileInfo& file : QDir(dir).entryInfoList({QStringLiteral("*.ini")}, QDir::Files)) {
        // completeBaseName drops ".ini", and a name that CanonicalMac rejects gives an empty MAC.
        const QByteArray mac = CanonicalMac(file.completeBaseName());
        if (mac.isEmpty())
            continue; // not named by a MAC: no module's file
        // When two file names give the same canonical MAC, the later file replaces the earlier one
        // in the map.
        byMac.insert(mac, ChangesFromIni(IniFile(file.filePath()), file.filePath(), unseal));
    }
    // A folder that holds only files not named by a MAC fails here, as an empty folder would.
    if (byMac.isEmpty())
        throw FileError(FileProblem::NoBackups, dir,
                        QStringLiteral("%1 holds no backup files named by MAC (001122334455.ini)").arg(dir));
    return byMac;
}

} // namespace vyr
