// A bare Qt Widgets window of the program's size with a tab control, shown as the program shows
// its own: the start-up time that no program logic adds to.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTabWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    auto* tabs = new QTabWidget;
    for (const char* name : {"Introduction", "Step By Step Setup", "General Settings", "Download File Settings"})
        tabs->addTab(new QLabel(QString::fromLatin1(name)), QString::fromLatin1(name));
    window.setCentralWidget(tabs);
    window.setWindowTitle(QStringLiteral("Bare Qt Window"));
    window.resize(900, 700);
    window.show();
    return app.exec();
}
