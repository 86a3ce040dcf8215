// What the hold of the window's input costs while a device operation runs,
// through the real main window (offscreen, 1280 x 800) with the editors of
// the four example devices made and kept, a field of the generic device's
// focused: the user's keys reach the window as the window system gives
// them, each is held with a view of the window, and all are given back
// once the operation has ended.
//
// Printed: the window's widgets; the time to hold a key (median and worst
// of the keys, the view taken and compared with the last one included);
// the views that the keys kept (one while the window shows the same); the
// resident memory the held keys take; and the time to give them all back.
//
// Usage: hold_bench [keys, 100 to 5000]

#include "benchwindow.h"
#include "core/debugqt.h"
#include "core/eventpump.h"
#include "shell/appsettings.h"
#include "shell/mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>

namespace {

void settle()
{
    for (int round = 0; round < 3; ++round)
        QCoreApplication::processEvents();
}

bool writeConfiguration()
{
    QJsonArray devices;
    const char *templates[] = { "General", "Toron-C", "Brisa-1C", "Quell-7" };
    for (int address = 0; address < 4; ++address) {
        devices.append(QJsonObject { { "name", templates[address] }, { "template", templates[address] },
                                     { "polling_address", address } });
    }
    const QJsonObject port { { "name", "Line" }, { "serial_name", "/dev/null" }, { "devices", devices } };
    const QJsonObject configuration { { "srv", QJsonObject { { "ports", QJsonArray { port } } } },
                                      { "app", QJsonObject { { "language", "en_US" } } } };
    QFile file(QStringLiteral("cfg/hold.cfg"));
    QFile startup(QStringLiteral("cfg/startup.cfg"));
    return QDir().mkpath(QStringLiteral("cfg")) && file.open(QIODevice::WriteOnly)
            && file.write(QJsonDocument(configuration).toJson()) > 0 && startup.open(QIODevice::WriteOnly)
            && startup.write(QJsonDocument(QJsonObject { { "cfg_filename", QDir::current().absoluteFilePath(
                                                                                     "cfg/hold.cfg") } })
                                     .toJson())
            > 0;
}

// Shows each device's editor once, the generic one last, in front.
QLineEdit *showEditors(MainWindow *window)
{
    auto *tree = window->findChild<QTreeWidget *>(QStringLiteral("treeWidget"));
    QTreeWidgetItem *port = tree->topLevelItem(0)->child(0);
    for (int index = port->childCount() - 1; index >= 0; --index) {
        tree->setCurrentItem(port->child(index));
        settle();
    }
    auto *stack = window->findChild<QStackedWidget *>(QStringLiteral("stackedWidget"));
    return stack->currentWidget()->findChild<QLineEdit *>(QStringLiteral("txtMessage"));
}

// Counts the keys that reach a field.
class KeyCounter : public QObject
{
public:
    using QObject::QObject;
    int keys = 0;

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            ++keys;
        return false;
    }
};

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
    const int keys = argc > 1 ? std::clamp(QByteArray(argv[1]).toInt(), 100, 5000) : 1000;
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path()) || !writeConfiguration()) {
        std::fprintf(stderr, "no configuration could be written\n");
        return 1;
    }
    QuietUser user;
    UserDialogs::setInstance(&user);
    AppSettings::instance()->load();
    MainWindow window;
    window.resize(1280, 800);
    window.show();
    QLineEdit *field = showEditors(&window);
    if (!field) {
        std::fprintf(stderr, "no message field\n");
        return 1;
    }
    field->setFocus();
    settle();
    KeyCounter counter;
    field->installEventFilter(&counter);
    std::printf("widgets of the window: %lld\n", qlonglong(window.findChildren<QWidget *>().size()));

    const double residentBefore = residentMb();
    QList<double> times;
    {
        const EventPump::Operation operation;
        for (int key = 0; key < keys; ++key) {
            QElapsedTimer timer;
            timer.start();
            QTest::keyClick(window.windowHandle(), Qt::Key_A);
            times.append(double(timer.nsecsElapsed()) / 1e6);
        }
        std::printf("%d keys held: %.2f ms a key (median), %.2f ms at worst; %d reached the field meanwhile\n",
                    keys, median(times), *std::max_element(times.cbegin(), times.cend()), counter.keys);
        std::printf("resident memory of the held keys: %+.1f MB\n", residentMb() - residentBefore);
    }
    QElapsedTimer timer;
    timer.start();
    while (counter.keys < keys && timer.elapsed() < 60000)
        QCoreApplication::processEvents();
    std::printf("%d keys given back in %lld ms (%.3f ms a key)\n", counter.keys, timer.elapsed(),
                double(timer.elapsed()) / keys);
    UserDialogs::setInstance(nullptr);
    return 0;
}
