// How long a technician's operation waits on a busy line, through the real
// main window (offscreen): the README's line of the simulator (four
// instruments answering at 1200 baud) with a fifth, generic transmitter at
// polling address 4 for the operations. Every device is checked from its
// page first; then the first 1, 2, 3 and 4 instruments are polled every
// second from their measurement pages, started as a user starts them.
//
// Printed for each number of polled devices (0: the quiet line), over 10
// tries each (or the number given), min, median and max in seconds:
//   - the wait of a one-exchange operation, the Set of the fixed loop
//     current on the generic editor's page: from the click until its own
//     exchange takes the port (the device logs the exchange's header), and
//     the most poll exchanges the simulator received in that time;
//   - the whole time of the page's Read from device (its six exchanges:
//     commands 8, 3, 50, 9, 14 and 15), from the click until it returns.
// The tries start at moments spread over the polls' second.
//
// Usage: turn_bench [tries]

#include "benchwindow.h"
#include "core/debugqt.h"
#include "device/device.h"
#include "fieldsim.h"
#include "measure/measurewidget.h"
#include "shell/mainwindow.h"
#include "tree/port.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const int PollPeriodS = 1;
const int OperatedAddress = 4;
const int Instruments = 4;

// The README's line in the configuration: the devices' names and templates,
// polling addresses 0 to 3, and the generic transmitter of the operations.
const char *const Names[] = { "Gen", "TT1", "PT1", "PH1", "Op" };
const char *const Templates[] = { "General", "Toron-C", "Brisa-1C", "Quell-7", "General" };
const int Addresses[] = { 0, 1, 2, 3, OperatedAddress };

void settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    } while (clock.elapsed() < ms);
}

bool writeJson(const QString &fileName, const QJsonObject &object)
{
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(object).toJson()) > 0;
}

bool prepareConfiguration(const QDir &dir, const QString &serialName)
{
    QJsonArray devices;
    for (int i = 0; i <= Instruments; ++i)
        devices.append(QJsonObject { { "name", Names[i] }, { "template", Templates[i] },
                                     { "polling_address", Addresses[i] } });
    const QJsonObject port { { "name", "Sim" }, { "serial_name", serialName }, { "baudrate", 1200 },
                             { "parity", 79 }, { "databits", 8 }, { "stopbits", 1 }, { "devices", devices } };
    const QJsonObject configuration { { "srv", QJsonObject { { "ports", QJsonArray { port } } } } };
    const QString fileName = dir.filePath(QStringLiteral("cfg/turns.cfg"));
    return dir.mkpath(QStringLiteral("cfg")) && writeJson(fileName, configuration)
            && writeJson(dir.filePath(QStringLiteral("cfg/startup.cfg")), QJsonObject { { "cfg_filename", fileName } });
}

// A generic transmitter like the README's, at the operations' address.
QJsonObject operatedDevice()
{
    return { { "name", "operated" }, { "polling_address", OperatedAddress }, { "device_id", "00 10 05" },
             { "tag", "OP-05" }, { "range_unit_code", 12 }, { "range_min", 0.0 }, { "range_max", 100.0 },
             { "device_variables", QJsonArray { QJsonObject { { "code", 0 }, { "unit", 12 }, { "value", 42.5 } },
                                                QJsonObject { { "code", 1 }, { "unit", 32 }, { "value", 23.1 } } } },
             { "dynamic_variables", QJsonArray { 0, 1, 250, 250 } } };
}

struct Figures
{
    std::vector<double> values;

    void add(double value) { values.push_back(value); }
    QString text() const
    {
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        return QStringLiteral("%1 / %2 / %3")
                .arg(sorted.front(), 5, 'f', 2)
                .arg(sorted.at(sorted.size() / 2), 5, 'f', 2)
                .arg(sorted.back(), 5, 'f', 2);
    }
    double max() const { return *std::max_element(values.begin(), values.end()); }
};

class Line
{
public:
    Line(MainWindow *window, FieldSim *sim)
        : m_window(window)
        , m_sim(sim)
        , m_tree(window->findChild<QTreeWidget *>(QStringLiteral("treeWidget")))
        , m_stack(window->findChild<QStackedWidget *>(QStringLiteral("stackedWidget")))
    {
    }

    // The device's editor, shown as a click on its tree item shows it.
    QWidget *editor(int index)
    {
        QTreeWidgetItem *item = m_tree->topLevelItem(0)->child(0)->child(index);
        m_tree->setCurrentItem(item);
        settle(50);
        return m_stack->currentWidget();
    }

    Device *device(int index) const { return m_window->ports().first()->devices().at(index); }

    bool check(int index)
    {
        button(editor(index), "btnCheck")->click();
        return !device(index)->hartAddress().isEmpty();
    }

    void startPolling(int index)
    {
        auto *page = editor(index)->findChild<MeasureWidget *>();
        page->findChild<QCheckBox *>(QStringLiteral("chkPeriod"))->setChecked(true);
        page->findChild<QSpinBox *>(QStringLiteral("spnPeriod"))->setValue(PollPeriodS);
        page->findChild<QComboBox *>(QStringLiteral("cmbTimes"))->setCurrentIndex(0);
        button(page, "btnStartStop")->click();
    }

    void stopPolling(int index) { button(editor(index)->findChild<MeasureWidget *>(), "btnStartStop")->click(); }

    // The seconds from the click on Set until the device logs its exchange
    // on the GUI thread; the poll exchanges received meanwhile.
    void set(double mA, Figures &wait, Figures &passed)
    {
        QWidget *page = editor(Instruments);
        page->findChild<QDoubleSpinBox *>(QStringLiteral("dspnFixedCurrent"))->setValue(mA);
        Device *operated = device(Instruments);
        QElapsedTimer clock;
        qint64 startedNs = -1;
        const QMetaObject::Connection logged = QObject::connect(
                operated, &Device::modbusMessage, operated,
                [&](int, const QString &) {
                    if (startedNs < 0 && QThread::currentThread() == qApp->thread())
                        startedNs = clock.nsecsElapsed();
                },
                Qt::DirectConnection);
        const int before = int(m_sim->requestFrames().size());
        clock.start();
        button(page, "btnSetFixedCurrent")->click();
        QObject::disconnect(logged);
        wait.add(double(startedNs) / 1e9);
        passed.add(pollsBefore(before, 40));
    }

    double read()
    {
        QPushButton *read = button(editor(Instruments), "btnReadCfgFromDevice");
        QElapsedTimer clock;
        clock.start();
        read->click();
        return double(clock.nsecsElapsed()) / 1e9;
    }

    void releaseLoop() { button(editor(Instruments), "btnResetFixedCurrent")->click(); }

private:
    static QPushButton *button(QWidget *page, const char *name)
    {
        auto *found = page->findChild<QPushButton *>(QLatin1String(name));
        if (!found)
            qFatal("no button %s", name);
        return found;
    }

    // Frames of other addresses than the operated device's, received from
    // `first` on before the first frame of the command.
    int pollsBefore(int first, int command) const
    {
        const QList<fieldsim::Request> frames = m_sim->requestFrames();
        const QByteArray operated = device(Instruments)->hartAddress();
        int polls = 0;
        for (int i = first; i < frames.size(); ++i) {
            const fieldsim::Request &frame = frames.at(i);
            if (frame.command == command && frame.deviceAddress() == operated)
                return polls;
            ++polls;
        }
        return polls;
    }

    MainWindow *m_window;
    FieldSim *m_sim;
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
    const int tries = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    QuietUser user;
    UserDialogs::setInstance(&user);

    FieldSim sim;
    sim.setQuiet(true);
    if (!sim.start(QStringLiteral(FIELDSIM_DEVICES)) || !sim.setDevice(OperatedAddress, operatedDevice())) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(sim.errorString()));
        return 1;
    }
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path()) || !prepareConfiguration(QDir(dir.path()), sim.slavePath()))
        return 1;

    MainWindow window;
    window.resize(1280, 800);
    window.show();
    settle(200);
    Line line(&window, &sim);
    for (int i = 0; i <= Instruments; ++i) {
        if (!line.check(i)) {
            std::fprintf(stderr, "%s did not answer its check\n", Names[i]);
            return 1;
        }
    }

    std::printf("turn_bench: the README's line at 1200 baud and a generic transmitter for the operations, "
                "polled every %d s; %d tries, min / median / max\n",
                PollPeriodS, tries);
    std::printf("%-7s %-24s %-14s %-24s\n", "polled", "Set: wait s", "polls passed", "Read from device: s");
    std::fflush(stdout);
    for (int polled = 0; polled <= Instruments; ++polled) {
        if (polled > 0) {
            line.startPolling(polled - 1);
            settle(2000);
        }
        Figures wait;
        Figures passed;
        Figures read;
        for (int i = 0; i < tries; ++i) {
            settle(137 * (i + 1) % 1000);
            line.set(4.0 + 0.5 * (i % 8), wait, passed);
            settle(137 * (i + 3) % 1000);
            read.add(line.read());
        }
        std::printf("%-7d %-24s %-14.0f %-24s\n", polled, qPrintable(wait.text()), passed.max(),
                    qPrintable(read.text()));
        std::fflush(stdout);
    }
    for (int index = 0; index < Instruments; ++index)
        line.stopPolling(index);
    line.releaseLoop();
    settle(500);
    return 0;
}
