/*
 * Drives the device search dialog through its own form widgets against simulated field lines, with
 * a scripted user standing in for message boxes and progress dialogs. A test chooses ports, sets
 * the address range and clicks Start. It then compares three records: the frames the simulator
 * received, the progress steps and messages the scripted user saw, and the result table with the
 * selection read from it. The simulator, the scripted user and the dialog are built anew before a
 * test and torn down after it, dialog first. The devices on the main line sit at polling addresses
 * 0, 2, 5 and 7, and the expected row counts follow from that.
 */
#include "core/debugqt.h"
#include "fakeuserdialogs.h"
#include "fieldsim.h"
#include "service/finddevicedialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {

// Four devices on one line: a known model, two devices the program does
// not know and another known model.
const char LineDevices[] = R"({
  "pacing": false,
  "devices": [
    { "polling_address": 0, "manufacturer_code": "0xE0", "device_type_code": "0x92", "device_id": "00 00 0A",
      "tag": "TT-1", "descriptor": "BOILER ROOM", "date": "2020-01-01" },
    { "polling_address": 2, "manufacturer_code": "0xE0", "device_type_code": "0x95", "device_id": "00 00 0B",
      "tag": "X-2" },
    { "polling_address": 5, "manufacturer_code": "0x3A", "device_type_code": "0x94", "device_id": "00 00 0C" },
    { "polling_address": 7, "manufacturer_code": "0xE0", "device_type_code": "0x91", "device_id": "00 00 0D",
      "date": "2014-06-15" }
  ]
})";

// The one device here sits at address 1, which is free on the first line, so its row cannot be
// mistaken for one from there. Addresses 8 to 10 are empty on both lines, which the tests that
// find nothing rely on.
const char OtherLineDevices[] = R"({
  "pacing": false,
  "devices": [ { "polling_address": 1, "manufacturer_code": "0xE0", "device_type_code": "0x93",
                 "device_id": "00 01 00" } ]
})";

// Answers like the scripted user and records what the scan shows in its
// progress dialog.
class ScanDialogs : public FakeUserDialogs
{
public:
    QProgressDialog *progressDialog(QWidget *parent, const QString &title, const QString &cancelText,
                                    int minimum, int maximum) override
    {
        // The base class builds the dialog and keeps its own records; this override only adds
        // listeners to the finished dialog. The bar and the label are looked up as its children,
        // so both must exist by the time the base call returns.
        QProgressDialog *dialog = FakeUserDialogs::progressDialog(parent, title, cancelText, minimum, maximum);
        cancelTexts.append(cancelText);
        maxima.append(maximum);
        auto *bar = dialog->findChild<QProgressBar *>();
        auto *label = dialog->findChild<QLabel *>();
        // The label is read at the moment the bar moves, so labels.at(i) belongs to values.at(i)
        // only while the scan sets the text before the value. Using the dialog as context ends the
        // connection with the dialog, so the captured label is not used after it is gone.
        QObject::connect(bar, &QProgressBar::valueChanged, dialog, [this, label](int value) {
            values.append(value);
            labels.append(label->text());
        });
        return dialog;
    }

    QStringList cancelTexts;
    QList<int> maxima;
    QList<int> values;
    QStringList labels;
};

// Half open: range(3, 6) gives 3, 4, 5, and from equal to or above to gives an empty list. An
// inclusive scan from a to b is therefore written range(a, b + 1).
QList<int> range(int from, int to)
{
    QList<int> list;
    for (int i = from; i < to; ++i)
        list.append(i);
    return list;
}

std::unique_ptr<FieldSim> startSim(const char *devices)
{
    auto sim = std::make_unique<FieldSim>();
    sim->setQuiet(true);
    // A failed start is only logged, since QVERIFY returns without a value and cannot be used in a
    // function that returns one. The simulator is handed back either way, and init() checks
    // isRunning() on its own.
    if (!sim->start(QString::fromLatin1(devices)))
        qWarning() << sim->errorString();
    return sim;
}

// The polling addresses that command 0 went to, in order.
QList<int> probedAddresses(const FieldSim &sim)
{
    QList<int> addresses;
    const QList<fieldsim::Request> frames = sim.requestFrames();
    for (const fieldsim::Request &frame : frames) {
        // A short frame has a single address byte with the polling address in its low six bits;
        // the bits above are flags. Address 5 sent by the primary master is 0x85, and 0x85 & 0x3F
        // gives 5. Long frames hold a device address instead, so they are left out.
        if (frame.command == 0 && !frame.isLong())
            addresses.append(quint8(frame.address.at(0)) & 0x3F);
    }
    return addresses;
}

} // namespace

// Qt Test runs the private slots in the order of declaration and calls init() and cleanup() around
// each data row as well, so rows of one table share no simulator, dialog or scripted user. A slot
// ending in _data fills the table for the slot of the same name without the ending.
class tst_FindDeviceDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void constructsWithDefaults();
    void timeoutRule_data();
    void timeoutRule();
    void probeRanges_data();
    void probeRanges();
    void rowsOfSeveralDevicesOnOneLine();
    void burstingDeviceHidesNoDevice();
    void modelGuess_data();
    void modelGuess();
    void tagDescriptorDate_data();
    void tagDescriptorDate();
    void twoPortsShareTheProgress();
    void portThatFailsToOpenIsSkipped();
    void cancelEndsAfterCurrentProbe();
    void nothingFoundNamesScannedPorts_data();
    void nothingFoundNamesScannedPorts();
    void userSelectionTypesAndOrder();
    void reopeningKeepsRowsButNotPortSelection();
    void busyPortCannotBeChosen();
    void languageChangeRetranslatesForm();

private:
    // The form's widgets are reached by object name, so the names in the form are part of what
    // these tests depend on. findChild gives null for a name that does not exist, and the callers
    // use the result unchecked.
    QListWidget *ports() const { return m_dialog->findChild<QListWidget *>("lstPorts"); }
    QTableWidget *table() const { return m_dialog->findChild<QTableWidget *>("tableWidget"); }
    QSpinBox *spin(const char *name) const { return m_dialog->findChild<QSpinBox *>(name); }
    QPushButton *startButton() const { return m_dialog->findChild<QPushButton *>("btnStart"); }
    QPushButton *boxButton(QDialogButtonBox::StandardButton which) const
    {
        return m_dialog->findChild<QDialogButtonBox *>("buttonBox")->button(which);
    }
    void selectPorts(const QStringList &names);
    void scan(int from, int to);
    void tick(int row, bool on = true);

    std::unique_ptr<ScanDialogs> m_user;
    std::unique_ptr<FieldSim> m_sim;
    std::unique_ptr<QWidget> m_parent;
    // Not owned here: the dialog is a child of m_parent and is deleted with it, so this pointer is
    // valid only between init() and cleanup().
    FindDeviceDialog *m_dialog = nullptr;
};

void tst_FindDeviceDialog::initTestCase()
{
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
}

void tst_FindDeviceDialog::init()
{
    // The scripted user is created before the dialog and destroyed after it, so it is there for
    // the dialog's whole life.
    m_user = std::make_unique<ScanDialogs>();
    m_sim = startSim(LineDevices);
    QVERIFY(m_sim->isRunning());
    m_parent = std::make_unique<QWidget>();
    // The dialog is a shared instance that belongs to the parent passed when it is built. Giving
    // it a parent that cleanup() deletes lets the next test start with default field values, an
    // empty table and no port chosen.
    m_dialog = FindDeviceDialog::instance(m_parent.get());
    m_dialog->setSerialDevices({ m_sim->slavePath() });
}

void tst_FindDeviceDialog::cleanup()
{
    // Deleting the parent deletes the dialog and the port object it holds, so this comes before
    // the simulator that provides the other end of the line.
    m_parent.reset();
    m_sim.reset();
    m_user.reset();
}

// Adds to the current selection instead of replacing it, so several ports can be chosen in one
// call or in several. A port must be listed exactly once. A failed comparison leaves only this
// helper; the calling test records the failure and goes on.
void tst_FindDeviceDialog::selectPorts(const QStringList &names)
{
    for (const QString &name : names) {
        const QList<QListWidgetItem *> items = ports()->findItems(name, Qt::MatchExactly);
        QCOMPARE(items.size(), 1);
        items.first()->setSelected(true);
    }
}

// A short response time-out keeps silent addresses quick.
void tst_FindDeviceDialog::scan(int from, int to)
{
    spin("spnResponseTimeout")->setValue(40);
    spin("spnAddrFrom")->setValue(from);
    spin("spnAddrTo")->setValue(to);
    // Start is enabled only while a port is selected, so selectPorts() has to come before scan().
    QVERIFY(startButton()->isEnabled());
    // The whole scan runs inside the click, so the callers can compare the table, the frames and
    // the messages straight afterwards.
    startButton()->click();
}

void tst_FindDeviceDialog::tick(int row, bool on)
{
    // The check box lives on the Port cell in column 0. Both the OK button and userSelection() go
    // by it, not by the row highlighted in the table.
    table()->item(row, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void tst_FindDeviceDialog::constructsWithDefaults()
{
    QCOMPARE(m_dialog->objectName(), QStringLiteral("FindDeviceDialog"));
    QCOMPARE(m_dialog->parent(), m_parent.get());
    // Once the dialog exists, a null parent still returns the same object.
    QCOMPARE(FindDeviceDialog::instance(nullptr), m_dialog);
    QStringList headings;
    for (int column = 0; column < table()->columnCount(); ++column)
        headings << table()->horizontalHeaderItem(column)->text();
    QCOMPARE(headings, QStringList({ "Port", "Address", "Long Address", "Template", "Tag", "Description", "Date" }));
    QCOMPARE(spin("spnAddrFrom")->value(), 0);
    QCOMPARE(spin("spnAddrTo")->value(), 15);
    // The range includes its end, and polling addresses end at 63.
    QCOMPARE(spin("spnAddrTo")->maximum(), 63);
    QCOMPARE(spin("spnResponseTimeout")->value(), 370);
    // Setting up the form already passes the times on to the port, before any scan. The byte
    // time-out is half of the response time-out, 370 / 2 = 185, while the request time-out is a
    // value of its own.
    QCOMPARE(m_dialog->hartPort().responseTimeout(), 370);
    QCOMPARE(m_dialog->hartPort().byteTimeout(), 185);
    QCOMPARE(m_dialog->hartPort().requestTimeout(), 200);
    QVERIFY(!boxButton(QDialogButtonBox::Ok)->isEnabled());
    QVERIFY(boxButton(QDialogButtonBox::Cancel)->isEnabled());
    QVERIFY(!startButton()->isEnabled());

    QCOMPARE(ports()->count(), 1);
    QCOMPARE(ports()->item(0)->text(), m_sim->slavePath());
    selectPorts({ m_sim->slavePath() });
    QVERIFY(startButton()->isEnabled());
    ports()->clearSelection();
    QVERIFY(!startButton()->isEnabled());
}

void tst_FindDeviceDialog::timeoutRule_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("response");
    QTest::addColumn<int>("byte");

    // The response time-out falls back to 370 for a field of 0, but the byte time-out is worked
    // out from the field itself: 0 / 2 is 0, which becomes 50, not 185. A field of 1 also halves
    // to 0 in whole numbers and gives 50, while 3 gives 1.
    QTest::newRow("0") << 0 << 370 << 50;
    QTest::newRow("1") << 1 << 1 << 50;
    QTest::newRow("3") << 3 << 3 << 1;
    QTest::newRow("9000") << 9000 << 9000 << 4500;
}

void tst_FindDeviceDialog::timeoutRule()
{
    QFETCH(int, field);
    QFETCH(int, response);
    QFETCH(int, byte);

    // Changing the field is enough; the port has the new times at once, without a scan.
    spin("spnResponseTimeout")->setValue(field);
    QCOMPARE(m_dialog->hartPort().responseTimeout(), response);
    QCOMPARE(m_dialog->hartPort().byteTimeout(), byte);
}

void tst_FindDeviceDialog::probeRanges_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QList<int>>("probed");
    QTest::addColumn<int>("rows");
    // What the scan says when it finds nothing (%1: the port).
    QTest::addColumn<QString>("message");

    QTest::newRow("default 0 to 15") << 0 << 15 << range(0, 16) << 4 << QString();
    // The device at 5 is the only one between 3 and 5. If the end address were left out, only 3
    // and 4 would be probed and the table would stay empty.
    QTest::newRow("a device at the end address") << 3 << 5 << range(3, 6) << 1 << QString();
    QTest::newRow("one address, a device there") << 7 << 7 << range(7, 8) << 1 << QString();
    QTest::newRow("nobody at 8 to 10") << 8 << 10 << range(8, 11) << 0
                                       << "No device answered on %1 at polling addresses 8 to 10.";
    QTest::newRow("nobody at 1") << 1 << 1 << range(1, 2) << 0
                                 << "No device answered on %1 at polling address 1.";
    // A reversed range is accepted: the progress dialog opens with a maximum of 0, nothing is
    // sent, and no message claims that nobody answered.
    QTest::newRow("from above to") << 10 << 3 << QList<int>() << 0 << QString();
}

// Probing runs from "from" to "to", both included; the progress counts one
// step per probe, with the address and the port in its label.
void tst_FindDeviceDialog::probeRanges()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QList<int>, probed);
    QFETCH(int, rows);
    QFETCH(QString, message);

    selectPorts({ m_sim->slavePath() });
    scan(from, to);

    QCOMPARE(probedAddresses(*m_sim), probed);
    QCOMPARE(table()->rowCount(), rows);
    QCOMPARE(m_user->progressTitles, QStringList { "Scanning ..." });
    QCOMPARE(m_user->cancelTexts, QStringList { "Cancel" });
    QCOMPARE(m_user->maxima, QList<int> { int(probed.size()) });
    // The bar shows a step when its probe begins and does not reach the maximum: 16 probes have a
    // maximum of 16 and the values 0 to 15.
    QCOMPARE(m_user->values, range(0, int(probed.size())));
    if (!probed.isEmpty()) {
        QCOMPARE(m_user->labels.last(), QStringLiteral("Search by address %1 via %2 ...")
                                                .arg(probed.last())
                                                .arg(m_sim->slavePath()));
    }
    // Every request went out as primary master.
    const QList<fieldsim::Request> frames = m_sim->requestFrames();
    // The top bit of the first address byte marks the primary master in short and long frames
    // alike, so one check covers the probes as well as the reads sent to long addresses.
    for (const fieldsim::Request &frame : frames)
        QVERIFY(quint8(frame.address.at(0)) & 0x80);
    // The line is closed once the scan has ended.
    QVERIFY(!m_dialog->hartPort().isOpen());
    if (message.isEmpty()) {
        QVERIFY(m_user->messages.isEmpty());
    } else {
        QCOMPARE(m_user->messages.size(), 1);
        QCOMPARE(m_user->messages.first().icon, QMessageBox::Information);
        QCOMPARE(m_user->messages.first().title, m_dialog->windowTitle());
        QCOMPARE(m_user->messages.first().text, message.arg(m_sim->slavePath()));
    }
}

void tst_FindDeviceDialog::rowsOfSeveralDevicesOnOneLine()
{
    selectPorts({ m_sim->slavePath() });
    scan(0, 8);

    QCOMPARE(table()->rowCount(), 4);
    const QStringList addresses { "0", "2", "5", "7" };
    // The first byte is the manufacturer code cut to six bits, followed by the device type and the
    // three bytes of the device id. 0xE0 & 0x3F gives 20, while 0x3A fits in six bits and stays
    // 3A.
    const QStringList longAddresses { "20 92 00 00 0A", "20 95 00 00 0B", "3A 94 00 00 0C", "20 91 00 00 0D" };
    for (int row = 0; row < 4; ++row) {
        QTableWidgetItem *port = table()->item(row, 0);
        QCOMPARE(port->text(), m_sim->slavePath());
        QCOMPARE(port->checkState(), Qt::Unchecked);
        QVERIFY(port->flags() & Qt::ItemIsUserCheckable);
        QVERIFY(!(port->flags() & Qt::ItemIsEditable));
        QCOMPARE(table()->item(row, 1)->text(), addresses.at(row));
        QCOMPARE(table()->item(row, 1)->textAlignment(), int(Qt::AlignCenter));
        QCOMPARE(table()->item(row, 2)->text(), longAddresses.at(row));
        // The cell keeps the raw five bytes beside the text, so the address need not be parsed
        // back from what is displayed.
        QCOMPARE(table()->item(row, 2)->data(Qt::UserRole).toByteArray(),
                 QByteArray::fromHex(longAddresses.at(row).toLatin1()));
    }
    // Command 13 went to each device's long address.
    QList<QByteArray> tagReads;
    const QList<fieldsim::Request> frames = m_sim->requestFrames();
    for (const fieldsim::Request &frame : frames) {
        // deviceAddress() comes without the flag bits. The request goes out with the master bit
        // set, so its first byte is A0 on the line, yet it compares equal to 20 here.
        if (frame.command == 13)
            tagReads.append(frame.deviceAddress());
    }
    QCOMPARE(tagReads.size(), 4);
    QCOMPARE(tagReads.first(), QByteArray::fromHex("209200000A"));

    QCOMPARE(table()->item(0, 3)->text(), QStringLiteral("Sabre-C"));
    QCOMPARE(table()->item(0, 4)->text(), QStringLiteral("TT-1"));
    QCOMPARE(table()->item(0, 5)->text(), QStringLiteral("BOILER ROOM"));
    QCOMPARE(table()->item(0, 6)->text(), QStringLiteral("01.01.2020"));
    QCOMPARE(table()->item(3, 6)->data(Qt::UserRole).toDate(), QDate(2014, 6, 15));
    // A device the program does not know gets the generic template, which
    // the user may change.
    QVERIFY(!table()->item(1, 3));
    auto *templates = qobject_cast<QComboBox *>(table()->cellWidget(1, 3));
    QVERIFY(templates);
    QStringList entries;
    for (int i = 0; i < templates->count(); ++i)
        entries << templates->itemText(i);
    QCOMPARE(entries, QStringList({ "Toron-C", "Sabre-C", "Brisa-1C", "Quell-7", "General" }));
    QCOMPARE(templates->currentText(), QStringLiteral("General"));

    // OK follows the ticks of the Port column.
    QVERIFY(!boxButton(QDialogButtonBox::Ok)->isEnabled());
    QVERIFY(boxButton(QDialogButtonBox::Cancel)->isEnabled());
    // Two rows are ticked so that clearing one shows OK staying enabled while another tick
    // remains; only clearing the last one disables it.
    tick(1);
    tick(3);
    QVERIFY(boxButton(QDialogButtonBox::Ok)->isEnabled());
    tick(1, false);
    QVERIFY(boxButton(QDialogButtonBox::Ok)->isEnabled());
    tick(3, false);
    QVERIFY(!boxButton(QDialogButtonBox::Ok)->isEnabled());
}

// A device in burst mode on the line, its burst frames (0.37 s each at
// 1200 baud) 75 ms apart, shorter than the dialog's own byte time-out of
// 185 ms: the search with the dialog's time-outs lists every device, the
// bursting one too.
void tst_FindDeviceDialog::burstingDeviceHidesNoDevice()
{
    QVERIFY(m_sim->updateDevice(5, QJsonObject { { "burst_command", 3 }, { "burst_gap_ms", 75 } }));
    // The device list turns pacing off to keep the other tests quick. Here the time a burst frame
    // takes on the line is the point, so it is turned on.
    m_sim->setPacing(true);
    selectPorts({ m_sim->slavePath() });
    // scan() is not used because it would set the response time-out to 40, and with it a byte
    // time-out of 20, instead of the dialog's own values.
    spin("spnResponseTimeout")->setValue(370);
    spin("spnAddrFrom")->setValue(0);
    spin("spnAddrTo")->setValue(7);
    startButton()->click();

    // The address and the date that command 13 read.
    QStringList rows;
    for (int row = 0; row < table()->rowCount(); ++row) {
        // The date cell is missing when command 13 got no answer. The text "no date" then tells a
        // device that was found but not read from one that was not found at all.
        const QTableWidgetItem *date = table()->item(row, 6);
        rows << table()->item(row, 1)->text() + ' ' + (date ? date->text() : QString("no date"));
    }
    // Devices 2 and 5 are listed without a date, so 01.01.2000 is the simulator's default. It
    // still proves that command 13 was answered.
    QCOMPARE(rows, QStringList({ "0 01.01.2020", "2 01.01.2000", "5 01.01.2000", "7 15.06.2014" }));
    QVERIFY(m_user->messages.isEmpty());
}

void tst_FindDeviceDialog::modelGuess_data()
{
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<QString>("deviceType");
    QTest::addColumn<QString>("model");

    QTest::newRow("E0 91") << "0xE0" << "0x91" << "Toron-C";
    QTest::newRow("E0 92") << "0xE0" << "0x92" << "Sabre-C";
    QTest::newRow("E0 93") << "0xE0" << "0x93" << "Brisa-1C";
    QTest::newRow("E0 94") << "0xE0" << "0x94" << "Quell-7";
    // An empty model means that no template is known. Both codes have to match: type 94 is known
    // with manufacturer E0 but not with 3A, and E0 is not known with type 95.
    QTest::newRow("E0 95") << "0xE0" << "0x95" << "";
    QTest::newRow("3A 94") << "0x3A" << "0x94" << "";
    // 0x60 and 0xE0 have the same low six bits, 0x20, so both devices start their long address
    // with the same byte. The model must therefore come from the full manufacturer code, not from
    // the address.
    QTest::newRow("60 91") << "0x60" << "0x91" << "";
}

void tst_FindDeviceDialog::modelGuess()
{
    QFETCH(QString, manufacturer);
    QFETCH(QString, deviceType);
    QFETCH(QString, model);

    // Address 12 is free in the device list and 13 stays silent, so the scan of 12 to 13 finds
    // exactly the device set here.
    QVERIFY(m_sim->setDevice(12, QJsonObject { { "manufacturer_code", manufacturer },
                                               { "device_type_code", deviceType } }));
    selectPorts({ m_sim->slavePath() });
    scan(12, 13);

    QCOMPARE(table()->rowCount(), 1);
    QCOMPARE(FindDeviceDialog::modelTemplate(manufacturer.toInt(nullptr, 16), deviceType.toInt(nullptr, 16)),
             model);
    // userSelection() returns ticked rows only, so without this tick the list would be empty and
    // first() would have nothing to return.
    tick(0);
    const QString chosen = m_dialog->userSelection().first().value("template").toString();
    if (model.isEmpty()) {
        QVERIFY(qobject_cast<QComboBox *>(table()->cellWidget(0, 3)));
        QCOMPARE(chosen, QStringLiteral("General"));
    } else {
        QCOMPARE(table()->item(0, 3)->text(), model);
        QVERIFY(!(table()->item(0, 3)->flags() & Qt::ItemIsEditable));
        QCOMPARE(chosen, model);
    }
}

void tst_FindDeviceDialog::tagDescriptorDate_data()
{
    QTest::addColumn<QJsonObject>("device");
    QTest::addColumn<bool>("cells");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("descriptor");
    QTest::addColumn<QString>("dateText");
    QTest::addColumn<QDate>("date");

    QTest::newRow("full answer")
            << QJsonObject { { "tag", "PT-7" }, { "descriptor", "PUMP" }, { "date", "2020-01-01" } } << true
            << "PT-7" << "PUMP" << "01.01.2020" << QDate(2020, 1, 1);
    // Day 1, month 1, year byte 120, the date bytes of 01.01.2020.
    QTest::newRow("date bytes")
            << QJsonObject { { "commands", QJsonObject { { "13", QJsonObject { { "data",
                            "000000000000 000000000000000000000000 01 01 78" } } } } } }
            << true << "" << "" << "01.01.2020" << QDate(2020, 1, 1);
    // A full answer has 6 bytes of tag, 12 of descriptor and 3 of date, 21 in all. With 20 only
    // the year byte is missing, yet the tag and the descriptor are dropped too.
    QTest::newRow("20 bytes: too short")
            << QJsonObject { { "commands", QJsonObject { { "13", QJsonObject { { "data",
                            "50 11 e0 c6 08 20 82 08 20 82 08 20 82 08 20 82 08 20 01 01" } } } } } }
            << true << "" << "" << "" << QDate();
    QTest::newRow("5 bytes: too short")
            << QJsonObject { { "commands", QJsonObject { { "13", QJsonObject { { "data", "50 11 e0 c6 08" } } } } } }
            << true << "" << "" << "" << QDate();
    // A reply that carries this response code counts as no answer, unlike the short replies above,
    // which still create empty cells.
    QTest::newRow("no answer")
            << QJsonObject { { "commands", QJsonObject { { "13", QJsonObject { { "response_code", 64 } } } } } }
            << false << "" << "" << "" << QDate();
}

// A short answer to command 13 is not taken apart: its cells stay empty. A
// device without an answer has no cells there at all.
void tst_FindDeviceDialog::tagDescriptorDate()
{
    QFETCH(QJsonObject, device);
    QFETCH(bool, cells);
    QFETCH(QString, tag);
    QFETCH(QString, descriptor);
    QFETCH(QString, dateText);
    QFETCH(QDate, date);

    QVERIFY(m_sim->setDevice(12, device));
    selectPorts({ m_sim->slavePath() });
    scan(12, 13);

    QCOMPARE(table()->rowCount(), 1);
    // Only the presence of the cell is compared here; an empty cell and a missing one are
    // different results.
    QCOMPARE(bool(table()->item(0, 4)), cells);
    if (cells) {
        QCOMPARE(table()->item(0, 4)->text(), tag);
        QCOMPARE(table()->item(0, 5)->text(), descriptor);
        QCOMPARE(table()->item(0, 6)->text(), dateText);
        QCOMPARE(table()->item(0, 6)->data(Qt::UserRole).toDate(), date);
    } else {
        QVERIFY(!table()->item(0, 5) && !table()->item(0, 6));
    }
    tick(0);
    const QVariantMap found = m_dialog->userSelection().first();
    QCOMPARE(found.value("tag").toString(), tag);
    QCOMPARE(found.value("descriptor").toString(), descriptor);
    QCOMPARE(found.value("date").toDate(), date);
    // toDate() gives an invalid date for a missing entry too, so the comparison above cannot tell
    // the two apart. The type check proves that the entry is there and holds a QDate, even when no
    // date was read.
    QCOMPARE(found.value("date").typeId(), QMetaType::QDate);
}

void tst_FindDeviceDialog::twoPortsShareTheProgress()
{
    std::unique_ptr<FieldSim> other = startSim(OtherLineDevices);
    m_dialog->setSerialDevices({ m_sim->slavePath(), other->slavePath() });
    selectPorts({ m_sim->slavePath(), other->slavePath() });
    scan(0, 15);

    // The maximum covers both ports: 2 times 16 addresses. Values 0 to 15 belong to the first
    // port, so index 16 is address 0 on the second.
    QCOMPARE(m_user->maxima, QList<int> { 32 });
    QCOMPARE(m_user->values, range(0, 32));
    QCOMPARE(m_user->labels.at(16), QStringLiteral("Search by address 0 via %1 ...").arg(other->slavePath()));
    QCOMPARE(probedAddresses(*m_sim), range(0, 16));
    QCOMPARE(probedAddresses(*other), range(0, 16));
    QCOMPARE(table()->rowCount(), 5);
    QCOMPARE(table()->item(4, 0)->text(), other->slavePath());
    QCOMPARE(table()->item(4, 3)->text(), QStringLiteral("Brisa-1C"));
}

// A port that does not open is reported once and counts with all its
// addresses; the next port is still scanned.
void tst_FindDeviceDialog::portThatFailsToOpenIsSkipped()
{
    const QString missing = QDir::tempPath() + "/tessel-no-such-tty";
    m_dialog->setSerialDevices({ missing, m_sim->slavePath() });
    selectPorts({ missing, m_sim->slavePath() });
    scan(0, 3);

    QCOMPARE(m_user->messages.size(), 1);
    QCOMPARE(m_user->messages.first().icon, QMessageBox::Critical);
    QCOMPARE(m_user->messages.first().title, QStringLiteral("Open port..."));
    QVERIFY(!m_user->messages.first().text.isEmpty());
    QCOMPARE(m_user->maxima, QList<int> { 8 });
    // Two ports with 4 addresses each make 8 steps. The port that fails uses up steps 0 to 3
    // without showing them, so the first value seen is 4. Devices 0 and 2 are then found on the
    // second port, which is why no message about an empty search follows.
    QCOMPARE(m_user->values, range(4, 8));
    QCOMPARE(probedAddresses(*m_sim), range(0, 4));
    QCOMPARE(table()->rowCount(), 2);
    QVERIFY(boxButton(QDialogButtonBox::Cancel)->isEnabled());
}

// Cancel lets the probe under way complete; no further address is probed
// and no further port opened, and the rows found so far stay.
void tst_FindDeviceDialog::cancelEndsAfterCurrentProbe()
{
    std::unique_ptr<FieldSim> other = startSim(OtherLineDevices);
    m_dialog->setSerialDevices({ m_sim->slavePath(), other->slavePath() });
    selectPorts({ m_sim->slavePath(), other->slavePath() });
    // The cancel arrives when the bar shows 3, with the probe of address 3 already under way. Four
    // addresses, 0 to 3, are therefore probed, and the devices at 0 and 2 stay in the table.
    m_user->cancelProgressAt = 3;
    scan(0, 15);

    QCOMPARE(probedAddresses(*m_sim), range(0, 4));
    QVERIFY(other->requests().isEmpty());
    QCOMPARE(table()->rowCount(), 2);
    QVERIFY(!m_dialog->hartPort().isOpen());
    QVERIFY(boxButton(QDialogButtonBox::Cancel)->isEnabled());
    QVERIFY(!boxButton(QDialogButtonBox::Ok)->isEnabled());
}

void tst_FindDeviceDialog::nothingFoundNamesScannedPorts_data()
{
    QTest::addColumn<bool>("withMissingPort");
    QTest::addColumn<int>("cancelAt");
    QTest::addColumn<QStringList>("titles");

    // A cancelAt of -1 stands for a scan that is not cancelled.
    QTest::newRow("two lines") << false << -1 << QStringList { "Search device ..." };
    QTest::newRow("a port that does not open") << true << -1 << QStringList { "Open port...", "Search device ..." };
    QTest::newRow("cancelled") << false << 1 << QStringList();
}

// A scan that finds nothing names the ports it scanned and the addresses;
// a port that did not open has its own message, and a cancelled scan says
// nothing more.
void tst_FindDeviceDialog::nothingFoundNamesScannedPorts()
{
    QFETCH(bool, withMissingPort);
    QFETCH(int, cancelAt);
    QFETCH(QStringList, titles);

    std::unique_ptr<FieldSim> other = startSim(OtherLineDevices);
    QStringList names { m_sim->slavePath(), other->slavePath() };
    // The missing port goes between the two working ones, so the scan has to go on after the
    // failure. The closing message is still expected to name only the two ports that opened.
    if (withMissingPort)
        names.insert(1, QDir::tempPath() + "/tessel-no-such-tty");
    m_dialog->setSerialDevices(names);
    selectPorts(names);
    m_user->cancelProgressAt = cancelAt;
    scan(8, 10);

    QCOMPARE(table()->rowCount(), 0);
    QStringList shown;
    for (const FakeUserDialogs::Message &message : m_user->messages)
        shown << message.title;
    QCOMPARE(shown, titles);
    if (cancelAt < 0) {
        QCOMPARE(m_user->messages.last().text,
                 QStringLiteral("No device answered on %1, %2 at polling addresses 8 to 10.")
                         .arg(m_sim->slavePath(), other->slavePath()));
    }
}

void tst_FindDeviceDialog::userSelectionTypesAndOrder()
{
    selectPorts({ m_sim->slavePath() });
    scan(0, 8);
    QVERIFY(m_dialog->userSelection().isEmpty());

    // The rows are ticked out of order on purpose: the selection follows the table, so addresses
    // 0, 2 and 7 come back in that order.
    tick(3);
    tick(0);
    tick(1);
    // The combo's entry counts as it stands when the selection is read.
    qobject_cast<QComboBox *>(table()->cellWidget(1, 3))->setCurrentText("Brisa-1C");

    const QList<QVariantMap> selection = m_dialog->userSelection();
    QCOMPARE(selection.size(), 3);
    QList<int> addresses;
    for (const QVariantMap &found : selection) {
        // The keys are port, polling_address, address, template, tag, descriptor and date. They
        // are present for each ticked row, whatever the device reported.
        QCOMPARE(found.size(), 7);
        QCOMPARE(found.value("port").typeId(), QMetaType::QString);
        QCOMPARE(found.value("polling_address").typeId(), QMetaType::Int);
        QCOMPARE(found.value("address").typeId(), QMetaType::QByteArray);
        QCOMPARE(found.value("date").typeId(), QMetaType::QDate);
        addresses << found.value("polling_address").toInt();
    }
    QCOMPARE(addresses, QList<int>({ 0, 2, 7 }));
    const QVariantMap first = selection.first();
    QCOMPARE(first.value("port").toString(), m_sim->slavePath());
    QCOMPARE(first.value("address").toByteArray(), QByteArray::fromHex("209200000A"));
    QCOMPARE(first.value("template").toString(), QStringLiteral("Sabre-C"));
    QCOMPARE(first.value("tag").toString(), QStringLiteral("TT-1"));
    QCOMPARE(first.value("descriptor").toString(), QStringLiteral("BOILER ROOM"));
    QCOMPARE(first.value("date").toDate(), QDate(2020, 1, 1));
    QCOMPARE(selection.at(1).value("template").toString(), QStringLiteral("Brisa-1C"));
    QCOMPARE(selection.at(2).value("template").toString(), QStringLiteral("Toron-C"));

    // Clearing removes the ticks, and with them the OK button's enabled state, but the four rows
    // stay.
    m_dialog->clearUserSelection();
    QVERIFY(m_dialog->userSelection().isEmpty());
    QVERIFY(!boxButton(QDialogButtonBox::Ok)->isEnabled());
    QCOMPARE(table()->rowCount(), 4);
}

void tst_FindDeviceDialog::reopeningKeepsRowsButNotPortSelection()
{
    selectPorts({ m_sim->slavePath() });
    scan(0, 3);
    tick(1);

    // Stands for opening the dialog again: the rows found and their ticks survive, while a port
    // has to be chosen anew before Start is enabled.
    QCOMPARE(FindDeviceDialog::instance(nullptr), m_dialog);
    QCOMPARE(table()->rowCount(), 2);
    QCOMPARE(table()->item(1, 0)->checkState(), Qt::Checked);
    QVERIFY(boxButton(QDialogButtonBox::Ok)->isEnabled());
    QCOMPARE(ports()->count(), 1);
    QVERIFY(ports()->selectedItems().isEmpty());
    QVERIFY(!startButton()->isEnabled());

    selectPorts({ m_sim->slavePath() });
    QVERIFY(startButton()->isEnabled());
    m_dialog->findChild<QPushButton *>("btnRefreshPortList")->click();
    QVERIFY(ports()->selectedItems().isEmpty());
    QVERIFY(!startButton()->isEnabled());

    // A new scan empties the table first.
    selectPorts({ m_sim->slavePath() });
    // Only the device at 5 lies in this range. One row instead of three shows that the old rows
    // are gone, and their tick went with them, so OK is disabled again.
    scan(5, 6);
    QCOMPARE(table()->rowCount(), 1);
    QVERIFY(!boxButton(QDialogButtonBox::Ok)->isEnabled());
}

// A line kept open by a polled device is listed, but cannot be chosen.
void tst_FindDeviceDialog::busyPortCannotBeChosen()
{
    m_dialog->setSerialDevices({ "/dev/ttyTESSEL0", m_sim->slavePath() });
    // The busy list marks ports that are already listed, so it is set after setSerialDevices().
    // The path need not exist, because the test never scans it.
    m_dialog->setBusySerialDevices({ "/dev/ttyTESSEL0" });

    QCOMPARE(ports()->count(), 2);
    QListWidgetItem *busy = ports()->item(0);
    QCOMPARE(busy->text(), QStringLiteral("/dev/ttyTESSEL0"));
    QVERIFY(!(busy->flags() & Qt::ItemIsSelectable));
    QVERIFY(!(busy->flags() & Qt::ItemIsEnabled));
    QVERIFY(!busy->toolTip().isEmpty());
    QVERIFY(ports()->item(1)->flags() & Qt::ItemIsSelectable);

    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog));
    // Real mouse clicks show that the item flags hold against the user. They go to the viewport,
    // which receives the list's mouse events and whose coordinates visualItemRect() uses; the
    // dialog has to be on screen for that.
    QTest::mouseClick(ports()->viewport(), Qt::LeftButton, {}, ports()->visualItemRect(busy).center());
    QVERIFY(ports()->selectedItems().isEmpty());
    QVERIFY(!startButton()->isEnabled());
    // The same kind of click on the free port does select it, so the empty selection above comes
    // from the busy state and not from a click that missed.
    QTest::mouseClick(ports()->viewport(), Qt::LeftButton, {},
                      ports()->visualItemRect(ports()->item(1)).center());
    QCOMPARE(ports()->selectedItems().size(), 1);
    QVERIFY(startButton()->isEnabled());
    m_dialog->hide();
}

// The form follows a language change; the table headings keep the language
// the dialog was built in.
void tst_FindDeviceDialog::languageChangeRetranslatesForm()
{
    QTranslator russian;
    QVERIFY(russian.load(":/lang/ru_ru.qm"));
    QCoreApplication::installTranslator(&russian);
    // The language change reaches the widgets through the event loop, so QTRY_COMPARE keeps it
    // running until the title has changed. Once it has, the other texts of the form can be
    // compared directly.
    QTRY_COMPARE(m_dialog->windowTitle(), QStringLiteral("Поиск устройства..."));
    QCOMPARE(startButton()->text(), QStringLiteral("Старт поиска"));
    QCOMPARE(m_dialog->findChild<QPushButton *>("btnRefreshPortList")->text(),
             QStringLiteral("Обновить список портов"));
    QCOMPARE(table()->horizontalHeaderItem(0)->text(), QStringLiteral("Port"));
    // The translator is removed before the test ends because other tests compare English texts.
    // Waiting for the English button text also shows that the form changes back.
    QCoreApplication::removeTranslator(&russian);
    QTRY_COMPARE(startButton()->text(), QStringLiteral("Start Find"));
}

// QTEST_MAIN creates the QApplication that the widgets need. The moc output is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(tst_FindDeviceDialog)
#include "tst_finddevicedialog.moc"
