// The desktop application's upgrade window in its multi-module mode, run in the lab: the program's
// windows as vyrconfig makes them, a search from the main window until COUNT modules are listed, those
// modules as the selection, the image file typed in, Program clicked; when the window is idle again
// each row is printed ("MAC | IP | name | version | image | result") and, with a folder given, the
// window is saved as a picture in each language. Exit status 0 when every row says the module was
// upgraded, 1 when one did not, 3 when the modules were not listed or the upgrade did not end in time.
//
// usage: upgrade_window_lab SETTINGS_DIR IMAGE COUNT [PICTURE_PREFIX]
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

#include "client/module_session.h"
#include "core/lang/text_lookup.h"
#include "gui/main_window/frm_main.h"
#include "gui/upgrade/frm_upgrade.h"
#include "gui/app/main_windows.h"

using namespace vyr;

namespace {

// Runs the event loop until done() or the time is up; whether done() came.
bool WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

QStringList Rows(QTreeWidget* list) {
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < list->columnCount(); ++c)
            cells << list->topLevelItem(i)->text(c);
        rows << cells.join(QStringLiteral(" | "));
    }
    return rows;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: upgrade_window_lab SETTINGS_DIR IMAGE COUNT [PICTURE_PREFIX]\n");
        return 2;
    }
    const QString pictures = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString();
    const int count = QString::fromLocal8Bit(argv[3]).toInt();
    MainOptions options;
    options.settingsFolder = QString::fromLocal8Bit(argv[1]);
    MainWindows windows = CreateMainWindows(options);
    windows.main->show();
    LangList()->UseChinese = false;

    // The modules as the main window's search lists them, with the addresses they answered from.
    QList<FoundModule> found;
    bool searched = false;
    ModuleSession session(*windows.main->endpoint(), SessionOptions{});
    session.search(3000, {}, [&](const QList<FoundModule>& modules) {
        found = modules;
        searched = true;
    });
    if (!WaitFor([&] { return searched; }, 10000) || found.size() != count) {
        std::fprintf(stderr, "upgrade_window_lab: %lld modules answered the search, %d expected\n",
                     static_cast<long long>(found.size()), count);
        return 3;
    }
    std::sort(found.begin(), found.end(),
              [](const FoundModule& a, const FoundModule& b) { return a.info.macText < b.info.macText; });

    Tfrm_Upgrade& window = *windows.upgrade;
    window.takeModules(found);
    window.applyTexts();
    window.show();
    window.findChild<QLineEdit*>(QStringLiteral("edt_BinFileName"))->setText(QString::fromLocal8Bit(argv[2]));
    // The question before the start ("Upgrade the firmware of N modules?") is answered Yes.
    window.setConfirmHook([](const QString&) { return true; });
    auto* exitButton = window.findChild<QPushButton*>(QStringLiteral("btn_Exit"));
    window.findChild<QPushButton*>(QStringLiteral("btn_Program"))->click();
    if (exitButton->isEnabled()) {
        std::fprintf(stderr, "upgrade_window_lab: the upgrade did not start\n");
        return 3;
    }
    if (!WaitFor([&] { return exitButton->isEnabled(); }, 180000)) {
        std::fprintf(stderr, "upgrade_window_lab: the upgrade did not end within 180 s\n");
        return 3;
    }
    auto* list = window.findChild<QTreeWidget*>(QStringLiteral("lv_Modules"));
    const QStringList rows = Rows(list);
    bool all = true;
    for (const QString& row : rows) {
        std::printf("%s\n", qPrintable(row));
        all = all && row.contains(QStringLiteral("| upgraded: version "));
    }
    std::printf("status:%s\n", qPrintable(window.findChild<QLabel*>(QStringLiteral("lbl_Info"))->text()));
    if (!pictures.isEmpty()) {
        for (const bool chinese : {false, true}) {
            LangList()->UseChinese = chinese;
            window.applyTexts();
            QCoreApplication::processEvents();
            window.grab().save(pictures + (chinese ? QStringLiteral("-zh.png") : QStringLiteral("-en.png")));
        }
    }
    std::fflush(stdout);
    return all ? 0 : 1;
}
