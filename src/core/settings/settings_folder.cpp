/*
 * Picks the settings folder: the explicit option first, then the program folder if it already
 * holds program.ini, then the XDG user folder. ChooseSettingsFolder and UserConfigFolder only
 * compute paths from their arguments. The argument-free UserConfigFolder and ResolveSettingsFolder
 * read the environment, and ResolveSettingsFolder also creates a missing folder.
 */
#include "core/settings/settings_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace vyr {

namespace {
const QString AppFolderName = QStringLiteral("vyrconfig");
const QString ProgramIniName = QStringLiteral("program.ini");
} // namespace

QString ChooseSettingsFolder(const QString& configDirOption, const QString& programDir, const QString& xdgConfigHome,
                             const QString& homeDir) {
    // A relative option is resolved against the current working directory, then cleaned.
    if (!configDirOption.isEmpty())
        return QDir::cleanPath(QDir(configDirOption).absolutePath());
    // Only a regular file named program.ini counts; a folder of that name does not select the
    // program folder.
    if (!programDir.isEmpty() && QFileInfo(QDir(programDir).filePath(ProgramIniName)).isFile())
        return QDir::cleanPath(QDir(programDir).absolutePath());
    return UserConfigFolder(xdgConfigHome, homeDir);
}

QString UserConfigFolder(const QString& xdgConfigHome, const QString& homeDir) {
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the base directory rules say.
    const QString configHome = (!xdgConfigHome.isEmpty() && QDir::isAbsolutePath(xdgConfigHome))
                                   ? xdgConfigHome
                                   : QDir(homeDir).filePath(QStringLiteral(".config"));
    return QDir::cleanPath(QDir(configHome).filePath(AppFolderName));
}

QString UserConfigFolder() {
    return UserConfigFolder(qEnvironmentVariable("XDG_CONFIG_HOME"), QDir::homePath());
}

QString ResolveSettingsFolder(const QString& configDirOption, const QString& programDir) {
    const QString folder =
        ChooseSettingsFolder(configDirOption, programDir, qEnvironmentVariable("XDG_CONFIG_HOME"), QDir::homePath());
    // isDir is also false when the path names a file; mkdir then fails, and the path is still
    // returned.
    if (!QFileInfo(folder).isDir()) {
        // Only the last level is private; parents are made as the system makes them.
        const QString parent = QFileInfo(folder).absolutePath();
        // mkpath's result is not checked; a failure shows up later, when a write into the folder
        // fails.
        QDir().mkpath(parent);
        ::mkdir(QFile::encodeName(folder).constData(), S_IRWXU);
    }
    return folder;
}

} // namespace vyr
