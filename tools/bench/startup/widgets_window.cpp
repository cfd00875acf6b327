// A second yardstick of the start-up benchmark: the main window's widgets alone, made from its .ui
// and nothing else (no settings, texts, endpoint, device list or other windows), shown and ended
// after 50 ms like bare_window. What vyrconfig costs beyond it is what the program does besides
// making its described controls. The language item "中文(&L)" is shown in Latin letters: vyrconfig
// draws those two characters from its built-in caption font, and the system's fallback CJK font this
// program would load instead costs more than that font does.
//   widgets_window [WIDTH HEIGHT]     the window's size (the run gives vyrconfig's)
#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include "ui_frm_main.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    Ui::Tfrm_Main ui;
    ui.setupUi(&window);
    ui.mniEnglish1->setText(QStringLiteral("Chinese(&L)"));
    if (argc == 3)
        window.resize(QString::fromLocal8Bit(argv[1]).toInt(), QString::fromLocal8Bit(argv[2]).toInt());
    window.show();
    QTimer::singleShot(50, &app, &QCoreApplication::quit);
    return QApplication::exec();
}
