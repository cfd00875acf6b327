// vyrconfig: the desktop application for serial-to-Ethernet modules.
#include <QApplication>
#include <QCommandLineParser>
#include <QScreen>

#include "core/settings/settings_folder.h"
#include "core/version.h"
#include "gui/main_script.h"
#include "gui/main_windows.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vyrconfig"));
    QApplication::setApplicationVersion(QString::fromLatin1(vyr::ProgramVersionText()));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Finds and configures serial-to-Ethernet modules on the LAN."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption configDir(
        QStringLiteral("config-dir"),
        QStringLiteral("Folder of program.ini, lang.txt and About.jpg (default: the program's folder when it holds "
                       "program.ini, else ~/.config/vyrconfig)."),
        QStringLiteral("DIR"));
    parser.addOption(configDir);
    // process() handles --help and --version itself, printing them and ending the program.
    parser.process(app);

    vyr::MainOptions options;
    // The --config-dir value (empty when not given) is resolved against the executable's folder.
    options.settingsFolder =
        vyr::ResolveSettingsFolder(parser.value(configDir), QCoreApplication::applicationDirPath());
    vyr::MainWindows windows = vyr::CreateMainWindows(std::move(options));

    vyr::Tfrm_Main& window = *windows.main;
    // Closing the main window ends the program, also while the credentials window stands open.
    QObject::connect(&window, &vyr::Tfrm_Main::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    window.show();
    // Centres the window on the free area of its screen; when screen() is null the window stays
    // where it was placed.
    if (QScreen* screen = window.screen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    // Runs after the window is shown and placed, but before the event loop starts.
    vyr::StartScriptFromEnvironment(windows);
    // Returns the event loop's exit code; the loop ends through quit() from the closed connection
    // above.
    return QApplication::exec();
}
