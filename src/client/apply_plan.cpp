/*
 * Reads the operator's input files for an apply and builds an ApplyPlan from them. Each path is
 * first checked to be a regular file. Profiles are read as settings files with their sealed
 * passwords opened. A targets file is read whole, up to a size cap. LoadApplyPlan checks every
 * target row merged with the profile before it returns, so a bad input fails before anything is
 * sent.
 */
#include "client/apply_plan.h"

#include <QFile>

#include <memory>
#include <sys/stat.h>

#include "client/file_error.h"
#include "core/files/regular_file.h"
#include "core/settings/ini_file.h"
#include "core/settings/password_protection.h"

namespace vyr {

void CheckInputFile(const QString& path) {
    struct stat st {};
    // stat runs first so that a missing path is reported as missing, not as some other kind of
    // file.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        throw FileError(FileProblem::Missing, path, QStringLiteral("%1: no such file").arg(path));
    if (const QString kind = NonRegularFileKind(path); !kind.isEmpty())
        throw FileError(FileProblem::NotAFile, path, QStringLiteral("%1 is %2, not a file").arg(path, kind));
}

QByteArray ReadInputFile(const QString& path, qint64 maxBytes) {
    CheckInputFile(path);
    const FileRead read = ReadRegularFile(path, maxBytes);
    // The file can vanish between the check and the read; that case still reports the file as
    // missing.
    if (read.status == FileRead::Missing)
        throw FileError(FileProblem::Missing, path, QStringLiteral("%1: no such file").arg(path));
    if (!read.ok())
        throw FileError(FileProblem::Unreadable, path, QStringLiteral("%1: %2").arg(path, read.error));
    return read.data;
}

UnsealFn SealedPasswordOpener(const QString& settingsFolder) {
    // Held in a shared_ptr so every copy of the returned lambda shares the one protection object.
    const auto protection =
        std::make_shared<const PasswordProtection>(PasswordProtection::ForSettingsFolder(settingsFolder));
    return [protection](const QByteArray& value) { return protection->Unprotect(value); };
}

QList<FieldChange> ReadSettingsFile(const QString& path, const QString& settingsFolder) {
    CheckInputFile(path);
    return ChangesFromIni(IniFile(path), path, SealedPasswordOpener(settingsFolder));
}

bool ApplyPlan::covers(const QByteArray& mac) const {
    // Without a targets file every MAC is covered; with one, only the MACs its rows name are
    // covered.
    return !targets || targets->changes.contains(mac);
}

QList<FieldChange> ApplyPlan::changesFor(const QByteArray& mac) const {
    // The row's fields are laid over the profile; without targets every module gets the profile
    // alone.
    return targets ? MergeChanges(profile, targets->changes.value(mac)) : profile;
}

ApplyPlan LoadApplyPlan(const QString& profilePath, const QString& targetsPath, const QString& settingsFolder) {
    ApplyPlan plan;
    plan.profile = ReadSettingsFile(profilePath, settingsFolder);
    if (!targetsPath.isEmpty()) {
        // The targets file is read up to TargetsFileMaxBytes.
        plan.targets = ReadTargetRows(ReadInputFile(targetsPath, TargetsFileMaxBytes), targetsPath);
        // Every row with the profile must make sense on its own.
        for (const QByteArray& mac : plan.targets->macs)
            PrecheckChanges(plan.changesFor(mac));
    }
    return plan;
}

} // namespace vyr
