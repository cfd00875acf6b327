// The desktop application while a fleet job runs: the real main window (offscreen) on the lab's
// configuration endpoint searches, selects every listed module and runs "Apply to selected" with a
// profile (store and reset: each module found again and verified) through the window's own buttons.
// The event loop's longest stall during the job (the stall probe of the search fan-in benchmark)
// is what the operator feels as a frozen window. Prints the job's time, the results and the stall
// beside the goal. Runs on the PC host of tools/netlab only.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <cstdio>

#include "gui/fleet/fleet_windows.h"
#include "gui/fleet/frm_apply.h"
#include "gui/app/main_windows.h"
#include "stall_probe.h"

namespace {

constexpr double StallGoalMs = 100.0;

bool WriteFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

} // namespace

int main(int argc, char* argv[]) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int modules = 100;
    int limitMs = 60000;
    QString baud = QStringLiteral("9600");
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--modules") && i + 1 < args.size())
            modules = args[++i].toInt();
        else if (args[i] == QLatin1String("--baud") && i + 1 < args.size())
            baud = args[++i];
        else if (args[i] == QLatin1String("--limit-ms") && i + 1 < args.size())
            limitMs = args[++i].toInt();
        else {
            std::fprintf(stderr, "usage: fleet_window [--modules N] [--baud RATE] [--limit-ms MS]\n");
            return 2;
        }
    }
    QTemporaryDir settings;
    if (!WriteFile(settings.filePath(QStringLiteral("program.ini")), "[System]\r\nLanguage=0\r\n") ||
        !WriteFile(settings.filePath(QStringLiteral("profile.ini")),
                   "[Port0]\r\nBaudRate0=" + baud.toLatin1() + "\r\n"))
        return 2;
    vyr::MainOptions options;
    options.settingsFolder = settings.path();
    options.hooks.messageBox = [](const QString& text) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); };
    vyr::MainWindows windows = vyr::CreateMainWindows(std::move(options));
    vyr::Tfrm_Main* main = windows.main.get();
    vyr::Tfrm_Apply* apply = windows.fleet->apply();
    apply->setConfirmHook([](const QString&) { return true; });
    main->show();

    auto* list = main->findChild<QTreeView*>(QStringLiteral("lv1"));
    if (!list)
        return 2;
    auto* status = apply->findChild<QLabel*>(QStringLiteral("lbl_Status"));
    vyr::bench::StallProbe probe;
    QElapsedTimer clock;
    qint64 jobMs = -1;
    int exitCode = 0;
    QTimer::singleShot(300, main, [&] { main->findChild<QPushButton*>(QStringLiteral("btn_Search"))->click(); });
    // Polls: the search is done when the list holds every module; then the job starts; it is done when
    // the window's Close button is enabled again.
    QTimer poll;
    bool started = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!started) {
            if (list->model()->rowCount() < modules)
                return;
            list->selectAll();
            main->findChild<QAction*>(QStringLiteral("mniApplySelected"))->trigger();
            apply->findChild<QAbstractButton*>(QStringLiteral("rb_Profile"))->setChecked(true);
            apply->findChild<QLineEdit*>(QStringLiteral("edt_Profile"))
                ->setText(settings.filePath(QStringLiteral("profile.ini")));
            apply->findChild<QAbstractButton*>(QStringLiteral("chk_Store"))->setChecked(true);
            apply->findChild<QAbstractButton*>(QStringLiteral("chk_Reset"))->setChecked(true);
            started = true;
            probe.start();
            clock.start();
            apply->findChild<QPushButton*>(QStringLiteral("btn_Apply"))->click();
            return;
        }
        if (!apply->runner().running()) {
            jobMs = clock.elapsed();
            probe.stop();
            QCoreApplication::exit(0);
        }
    });
    poll.start(20);
    QTimer::singleShot(limitMs, main, [&] {
        std::fprintf(stderr, "fleet_window: not done within %d ms (listed %d of %d)\n", limitMs,
                     list->model()->rowCount(), modules);
        exitCode = 1;
        QCoreApplication::exit(1);
    });
    QCoreApplication::exec();
    const QList<vyr::ModuleResult>& results = apply->runner().results();
    int failed = 0;
    for (const vyr::ModuleResult& r : results)
        failed += r.code != 0;
    std::printf(
        "window   modules %4lld  job %8lld ms  failed %3d  pulses %4d  longest stall %6.1f ms  (goal < %.0f ms: "
        "%s, %.2fx of the goal)  %s\n",
        static_cast<long long>(results.size()), jobMs, failed, probe.ticks(), probe.longestMs(), StallGoalMs,
        probe.longestMs() < StallGoalMs ? "met" : "NOT MET", probe.longestMs() / StallGoalMs,
        qPrintable(status->text().trimmed()));
    main->hide();
    return exitCode ? exitCode : (failed || results.size() != modules ? 1 : 0);
}
