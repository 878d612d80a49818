// The baseline of the settings application's start: a bare Qt Widgets window
// of the same size, nothing in it.

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.resize(920, 680);
    window.show();
    return QApplication::exec();
}
