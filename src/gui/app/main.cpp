// vyrconfig: the desktop application for serial-to-Ethernet modules.
#include <QApplication>
#include <QCommandLineParser>
#include <QScreen>

#include <cstring>

#include "core/settings/settings_folder.h"
#include "core/version.h"
#include "gui/app/main_script.h"
#include "gui/app/main_windows.h"

namespace {

const QCommandLineOption ConfigDirOption(
    QStringLiteral("config-dir"),
    QStringLiteral("Folder of program.ini, lang.txt and About.jpg (default: the program's folder when it holds "
                   "program.ini, else ~/.config/vyrconfig)."),
    QStringLiteral("DIR"));

// Parses the command line; --help and --version print and end the program here.
void ProcessCommandLine(QCommandLineParser& parser, const QCoreApplication& app) {
    QCoreApplication::setApplicationName(QStringLiteral("vyrconfig"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(vyr::ProgramVersionText()));
    parser.setApplicationDescription(QStringLiteral("Finds and configures serial-to-Ethernet modules on the LAN."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(ConfigDirOption);
    parser.process(app);
}

// --help and --version need no display: they are answered before the window system is opened.
bool AsksHelpOrVersion(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i)
        for (const char* option : {"-h", "--help", "--help-all", "-?", "-v", "--version"})
            if (std::strcmp(argv[i], option) == 0)
                return true;
    return false;
}

} // namespace

int main(int argc, char* argv[]) {
    if (AsksHelpOrVersion(argc, argv)) {
        QCoreApplication app(argc, argv);
        QCommandLineParser parser;
        ProcessCommandLine(parser, app);
    }
    QApplication app(argc, argv);
    QCommandLineParser parser;
    ProcessCommandLine(parser, app);
    // The desktop entry (its name matches the installed .desktop file). The icon of every window is
    // set by the main window as it is made.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.vyrconfig.vyrconfig"));

    vyr::MainOptions options;
    options.settingsFolder =
        vyr::ResolveSettingsFolder(parser.value(ConfigDirOption), QCoreApplication::applicationDirPath());
    vyr::MainWindows windows = vyr::CreateMainWindows(std::move(options));

    vyr::Tfrm_Main& window = *windows.main;
    // Closing the main window ends the program, also while the credentials window stands open.
    QObject::connect(&window, &vyr::Tfrm_Main::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    window.show();
    if (QScreen* screen = window.screen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    vyr::StartScriptFromEnvironment(windows);
    return QApplication::exec();
}
