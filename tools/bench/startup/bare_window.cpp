// The yardstick of the start-up benchmark: a bare Qt main window that is shown and ends after 50 ms,
// as vyrconfig does under a script whose one command, "close", runs at the script's first step.
//   bare_window [WIDTH HEIGHT]     the window's size (the run gives vyrconfig's); Qt's own otherwise
#include <QApplication>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    // Like with like: a backing store as large as vyrconfig's (an empty main window is 200 x 100).
    if (argc == 3)
        window.resize(QString::fromLocal8Bit(argv[1]).toInt(), QString::fromLocal8Bit(argv[2]).toInt());
    window.show();
    QTimer::singleShot(50, &app, &QCoreApplication::quit);
    return QApplication::exec();
}
