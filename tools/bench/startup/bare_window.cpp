// The yardstick of the start-up benchmark: a bare Qt main window that is shown and ends after 50 ms,
// as vyrconfig does under a script whose one command, "close", runs at the script's first step.
#include <QApplication>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.show();
    QTimer::singleShot(50, &app, &QCoreApplication::quit);
    return QApplication::exec();
}
