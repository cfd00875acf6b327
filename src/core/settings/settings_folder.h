#pragma once
#include <QString>

namespace vyr {

// The folder of program.ini, lang.txt, About.jpg, upgrade.key and the password key file, in this
// order of choice: the --config-dir option when given; else the program's own folder when it already
// holds program.ini (a portable install, as operators know it from Windows); else
// $XDG_CONFIG_HOME/vyrconfig, or ~/.config/vyrconfig when XDG_CONFIG_HOME is unset, empty or not an
// absolute path. No file system change; only the existence of programDir/program.ini is looked at.
QString ChooseSettingsFolder(const QString& configDirOption, const QString& programDir, const QString& xdgConfigHome,
                             const QString& homeDir);

// The user's own configuration folder of the programs: $XDG_CONFIG_HOME/vyrconfig, or
// ~/.config/vyrconfig when XDG_CONFIG_HOME is unset, empty or not an absolute path.
QString UserConfigFolder(const QString& xdgConfigHome, const QString& homeDir);
// The same with the environment's XDG_CONFIG_HOME and home folder.
QString UserConfigFolder();

// ChooseSettingsFolder with the environment's XDG_CONFIG_HOME and home folder; the folder is created
// (mode 0700 for a new one) when missing. Returns the absolute, cleaned path. A folder that cannot be
// created is still returned: the later write to it reports the failure with its path.
QString ResolveSettingsFolder(const QString& configDirOption, const QString& programDir);

} // namespace vyr
