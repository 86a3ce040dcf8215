// Tree selections in a large plant, through the real main window: a
// configuration of 64 ports of 16 devices loads into the window (offscreen,
// 1280 x 800), and the devices are chosen by mouse clicks on their tree items.
// A selection's time runs from the click until the window has processed the
// events it caused (the page shown, laid out and painted).
//
// Printed, each as the median and the worst of 20 selections that switch
// between two devices of the first port (and of the 148 first shows between
// the first two figures):
//   - with those two devices the only ones shown so far;
//   - after 150 devices have been shown;
//   - with 150 editors that each hold a field the user changed and did not
//     write, which no window may drop.
// The resident memory held over the window's start is printed after the 150
// devices and, between the second and the third figure, once every device
// of the plant (or the number given) has been shown.
//
// Usage: selection_bench [devices shown, 150 to 1024]

#include "benchwindow.h"
#include "core/debugqt.h"
#include "editor/maindevicewidget.h"
#include "plantconfig.h"
#include "shell/mainwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>

namespace {

const int Ports = 64;
const int Selections = 20;
const int ShownDevices = 150;

void settle()
{
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

void printResident(int shown, double atStart, int editorsMade)
{
    settle();
    const double resident = residentMb();
    std::printf("%4d devices shown: resident %.1f MB, %+.1f MB over the start  (%d editors made)\n", shown,
                resident, resident - atStart, editorsMade);
    std::fflush(stdout);
}

class Plant
{
public:
    explicit Plant(MainWindow *window)
        : m_window(window)
        , m_tree(window->findChild<QTreeWidget *>(QStringLiteral("treeWidget")))
        , m_stack(window->findChild<QStackedWidget *>(QStringLiteral("stackedWidget")))
    {
    }

    // The device at the index, counted over all ports.
    QTreeWidgetItem *device(int index) const
    {
        QTreeWidgetItem *top = m_tree->topLevelItem(0);
        return top->child(index / PlantConfig::DevicesPerPort)->child(index % PlantConfig::DevicesPerPort);
    }

    // Clicks the item, scrolled into view beforehand; the time of the
    // selection in milliseconds.
    double click(QTreeWidgetItem *item)
    {
        m_tree->scrollToItem(item);
        settle();
        const QPoint where = m_tree->visualItemRect(item).center();
        QElapsedTimer timer;
        timer.start();
        QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, Qt::NoModifier, where);
        settle();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (m_tree->currentItem() != item)
            std::fprintf(stderr, "the click missed %s\n", qPrintable(item->text(0)));
        return ms;
    }

    // Shows each device once; the selections' times.
    QList<double> show(int first, int count)
    {
        QList<double> times;
        for (int index = first; index < first + count; ++index)
            times.append(click(device(index)));
        return times;
    }

    // Types into the descriptor field of the device's editor, which marks
    // the field changed.
    void changeField(int index)
    {
        click(device(index));
        auto *field = m_stack->currentWidget()->findChild<QLineEdit *>(QStringLiteral("txtDesc"));
        if (!field) {
            std::fprintf(stderr, "no descriptor field for %s\n", qPrintable(device(index)->text(0)));
            return;
        }
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral(" changed"));
    }

    // Switches between two devices and prints the selections' times.
    void switchBetween(const char *what, int first, int second)
    {
        QList<double> times;
        for (int run = 0; run < Selections; ++run)
            times.append(click(device(run % 2 == 0 ? first : second)));
        print(what, times);
    }

    void print(const char *what, QList<double> times) const
    {
        std::sort(times.begin(), times.end());
        std::printf("%-52s median %7.1f ms, worst %7.1f ms  (%d editors made)\n", what, times.at(times.size() / 2),
                    times.last(), editorsMade());
        std::fflush(stdout);
    }

    int editorsMade() const { return int(m_window->findChildren<MainDeviceWidget *>().size()); }

private:
    MainWindow *m_window;
    QTreeWidget *m_tree;
    QStackedWidget *m_stack;
};

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
    QuietUser user;
    UserDialogs::setInstance(&user);

    QTemporaryDir dir;
    const int deviceCount = Ports * PlantConfig::DevicesPerPort;
    const int allShown = qBound(ShownDevices, argc > 1 ? atoi(argv[1]) : deviceCount, deviceCount);
    if (!dir.isValid() || !QDir::setCurrent(dir.path()) || !PlantConfig::prepare(QDir(dir.path()), deviceCount))
        return 1;

    MainWindow window;
    window.resize(1280, 800);
    window.show();
    settle();
    const double residentAtStart = residentMb();
    Plant plant(&window);
    std::printf("%d devices on %d ports, resident at start %.1f MB\n", deviceCount, Ports, residentAtStart);

    plant.show(0, 2);
    plant.switchBetween("switch, 2 devices shown", 0, 1);
    plant.print("first show of each further device up to 150", plant.show(2, ShownDevices - 2));
    printResident(ShownDevices, residentAtStart, plant.editorsMade());
    plant.switchBetween("switch, 150 devices shown", 0, 1);

    plant.show(ShownDevices, allShown - ShownDevices);
    printResident(allShown, residentAtStart, plant.editorsMade());

    for (int index = 0; index < ShownDevices; ++index)
        plant.changeField(index);
    plant.switchBetween("switch, 150 editors with a changed field", 0, 1);
    return 0;
}
