#include "core/debugqt.h"
#include "editor/commandwidget.h"
#include "editor/commonwidget.h"
#include "editor/dateinput.h"
#include "editor/logwidget.h"
#include "editortest.h"
#include "fakeuserdialogs.h"
#include "linetest.h"
#include "measure/measurewidget.h"
#include "modeleditor.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QShowEvent>
#include <QSpinBox>
#include <QtTest>

#include <memory>

namespace {

// What a field shows, and for a list whether an item is chosen; a date as
// ISO text, a check box as checked or unchecked, nothing for its third
// state.
QString shownText(QWidget *field)
{
    if (auto *combo = qobject_cast<QComboBox *>(field))
        return combo->currentIndex() < 0 ? QString() : combo->currentText();
    if (auto *date = qobject_cast<DateInput *>(field))
        return date->hasDate() ? date->date().toString(Qt::ISODate) : QString();
    if (auto *spin = qobject_cast<QSpinBox *>(field))
        return spin->cleanText().isEmpty() ? QString() : spin->text();
    if (auto *spin = qobject_cast<QDoubleSpinBox *>(field))
        return spin->cleanText().isEmpty() ? QString() : spin->text();
    if (auto *line = qobject_cast<QLineEdit *>(field))
        return line->text();
    if (auto *label = qobject_cast<QLabel *>(field))
        return label->text();
    if (auto *box = qobject_cast<QCheckBox *>(field)) {
        const Qt::CheckState state = box->checkState();
        return state == Qt::PartiallyChecked ? QString() : state == Qt::Checked ? "checked" : "unchecked";
    }
    return QStringLiteral("?");
}

// The pages whose fields hold no device values: the measurement page's
// settings, the log's and the command page's.
bool onOwnPage(const QWidget *field)
{
    for (const QObject *page = field; page; page = page->parent()) {
        if (qobject_cast<const MeasureWidget *>(page) || qobject_cast<const LogWidget *>(page)
            || qobject_cast<const CommandWidget *>(page))
            return true;
    }
    return false;
}

// A label shows a value when its text is a number or a bracketed range.
bool showsNumber(const QLabel *label)
{
    static const QRegularExpression number(QStringLiteral("^\\s*\\[?\\s*[-+]?\\d"));
    return number.match(label->text()).hasMatch();
}

// The fields of the editor that show a value as its page will show them;
// a spin box works out its text when it is shown.
QStringList fieldsShowingValues(QWidget *editor)
{
    QStringList names;
    const QList<QWidget *> fields = editor->findChildren<QWidget *>();
    for (QWidget *field : fields) {
        if (field->objectName().startsWith(QLatin1String("qt_")) || onOwnPage(field))
            continue;
        auto *label = qobject_cast<QLabel *>(field);
        if (label && !showsNumber(label))
            continue;
        const bool value = qobject_cast<QComboBox *>(field) || qobject_cast<QAbstractSpinBox *>(field)
                || qobject_cast<QLineEdit *>(field) || qobject_cast<QCheckBox *>(field) || label;
        if (!value)
            continue;
        if (qobject_cast<QAbstractSpinBox *>(field)) {
            QShowEvent shown;
            QCoreApplication::sendEvent(field, &shown);
        }
        if (!shownText(field).isEmpty())
            names.append(field->objectName());
    }
    names.sort();
    return names;
}

// Inputs of an operation with a default the user starts from: the fixed
// and the measured current, the access code, the linearization point and
// the graduation type to run, the option to read the additional status
// with the variables.
const QStringList Inputs { "chkAdditionalStatus", "cmbGrdType", "dspn20mA", "dspn4mA", "dspnAdjustCode",
                           "dspnFixedCurrent", "dspnMeasuringCurrent", "spnPoint" };
// The device node's configuration: its line and its polling address.
const QStringList Configuration { "cmbPorts", "spnPollingAddress" };
// Fields of metrology pages that show nothing or what the device gives as
// their page opens: the readings of the input adjustments, the pressure of
// a linearization point and the point count, a graduation point's pH and
// drift, the temperature wizard's temperatures and steps.
const QStringList FilledAsPageOpens { "dspnPH_p1", "dspnPH_p2", "dspnPressure", "dspnRc", "dspnResistance",
                                      "dspnRt", "dspnT1", "dspnT2", "dspnTemperature", "dspnU", "dspnVoltage",
                                      "lbDeltaU_1", "lbDeltaU_2", "lbP1T1", "lbP1T2", "lbP2T1", "lbP2T2",
                                      "spnLinePoints" };

} // namespace

// The fields of the editors before anything was read: a configuration that
// holds none of their values opens each editor with the field empty (no
// item chosen in a list, no number), never with a value that looks read;
// once the value is loaded or read the field shows it.
class tst_UnreadFields : public QObject, private LineFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void noFieldLooksRead_data();
    void noFieldLooksRead();
    void emptyUntilRead_data();
    void emptyUntilRead();
    void unreadValueIsNotWritten_data();
    void unreadValueIsNotWritten();

private:
    std::unique_ptr<MainDeviceWidget> openEditor(const QString &templateName, Device *device);
};

void tst_UnreadFields::initTestCase()
{
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
    showRussianNumbers();
}

void tst_UnreadFields::cleanup()
{
    stopLine();
}

// The editor as the window opens it for a device of the configuration.
std::unique_ptr<MainDeviceWidget> tst_UnreadFields::openEditor(const QString &templateName, Device *device)
{
    std::unique_ptr<MainDeviceWidget> editor = createEditor(templateName);
    editor->setItem(device);
    editor->showDeviceInfoInFields();
    return editor;
}

void tst_UnreadFields::noFieldLooksRead_data()
{
    QTest::addColumn<QString>("templateName");

    for (const char *name : { "Toron-C", "Brisa-1C", "Quell-7", "General" })
        QTest::newRow(name) << name;
}

// Every page of an editor opened with a configuration that holds no values:
// a field that shows a value is an input of an operation, the device node's
// configuration, or one that its page fills or empties as it opens.
void tst_UnreadFields::noFieldLooksRead()
{
    QFETCH(QString, templateName);

    addPort();
    Device *device = addDevice(templateName, 1);
    QVERIFY(device);
    FakeUserDialogs user;
    std::unique_ptr<MainDeviceWidget> editor = openEditor(templateName, device);

    QStringList looksRead = fieldsShowingValues(editor.get());
    for (const QStringList &known : { Inputs, Configuration, FilledAsPageOpens }) {
        for (const QString &name : known)
            looksRead.removeAll(name);
    }
    QVERIFY2(looksRead.isEmpty(), qPrintable(looksRead.join(QLatin1String(", "))));
    QVERIFY(user.messages.isEmpty());
}

void tst_UnreadFields::emptyUntilRead_data()
{
    QTest::addColumn<QString>("templateName");
    QTest::addColumn<QString>("name");
    // The values that fill the field once they are held, and what it shows.
    QTest::addColumn<QVariantMap>("held");
    QTest::addColumn<QString>("shown");

    QTest::newRow("pH, graduation: pH of the first point")
            << "Quell-7" << "dspnCurrentPH_1" << QVariantMap { { "current_ph_1", 6.86f } } << "6,86";
    QTest::newRow("pH, graduation: EMF of the first point")
            << "Quell-7" << "dspnCurrentEDS_1" << QVariantMap { { "current_eds_1", 12.5f } } << "12,500";
    QTest::newRow("pH, graduation: temperature of the first point")
            << "Quell-7" << "dspnCurrentT_1" << QVariantMap { { "current_t_1", 25.0f } } << "25,00";
    QTest::newRow("pH, graduation: type")
            << "Quell-7" << "txtCurrentGrdType" << QVariantMap { { "current_grd_type", 1 } } << "2-point";
    QTest::newRow("pH, graduation: Ei")
            << "Quell-7" << "dspnGrdEi" << QVariantMap { { "ei_isopotential_point", -21.5f } } << "-21,50";
    QTest::newRow("pH, graduation: S")
            << "Quell-7" << "dspnGrdS" << QVariantMap { { "steepness", 98.5f } } << "98,50";
    QTest::newRow("pH, graduation: Ei range")
            << "Quell-7" << "lbEiRange" << QVariantMap { { "ei_min", -60.0f }, { "ei_max", 60.0f } } << "[ -60 : 60]";
    QTest::newRow("generic: alarm code")
            << "General" << "txtPVAlarmCode" << QVariantMap { { "PV_alarm_selection_code", 1 } } << "Low";
    QTest::newRow("generic: transfer function")
            << "General" << "cmbTransferFunction" << QVariantMap { { "conversion_function", 1 } } << "Square Root";
    QTest::newRow("generic: PV classification")
            << "General" << "lbPVClass" << QVariantMap { { "PV_class_code", 0 } } << "Not Classified";
    QTest::newRow("pressure: unit")
            << "Brisa-1C" << "cmbInputUnits" << QVariantMap { { "input_units", 12 } } << "kPa (kPa)";
    QTest::newRow("pressure: decimal point")
            << "Brisa-1C" << "cmbDecimalPoint" << QVariantMap { { "decimal_point_position", 2 } } << "00.00";
    QTest::newRow("temperature: input type")
            << "Toron-C" << "cmbInputSignalType" << QVariantMap { { "input_signal_type", 1 } } << "Thermocouple";
    QTest::newRow("temperature: sensor")
            << "Toron-C" << "cmbSensorType" << QVariantMap { { "input_signal_type", 0 }, { "sensor_type", 2 } }
            << "Cu  (TCM)";
    QTest::newRow("temperature: wiring")
            << "Toron-C" << "cmbConnectRsSchem" << QVariantMap { { "connection_schema", 1 } } << "3 wire's";
    QTest::newRow("temperature: decimal point")
            << "Toron-C" << "cmbDecimalPoint" << QVariantMap { { "decimal_point_position", 1 } } << "000.0";
    QTest::newRow("identification page: universal command version")
            << "Toron-C" << "lbUniversalCmdVersion" << QVariantMap { { "universal_cmd_version", 7 } } << "7";
    QTest::newRow("identification page: software version")
            << "General" << "lbSoftwareVersion" << QVariantMap { { "software_version", 5 } } << "5";
    QTest::newRow("identification page: hardware version")
            << "Quell-7" << "lbHardwareVersion" << QVariantMap { { "hardware_version", 8 } } << "8";
    QTest::newRow("identification page: flags")
            << "Brisa-1C" << "lbFlags" << QVariantMap { { "device_flags", 1 } } << "01";
    QTest::newRow("identification page: date")
            << "Toron-C" << "dateDev" << QVariantMap { { "date", QDate(2015, 3, 4) } } << "2015-03-04";
    QTest::newRow("identification page: final assembly number")
            << "General" << "txtAssemlblyNumber" << QVariantMap { { "final_assembly_number", 4321 } } << "4321";
    QTest::newRow("identification page: write protection")
            << "Quell-7" << "chkWriteProtection" << QVariantMap { { "write_protection", 0 } } << "unchecked";
    QTest::newRow("sensor page: lower limit")
            << "Brisa-1C" << "dspnSensorMin" << QVariantMap { { "sensor_range_min", -100.0f } } << "-100,00";
    QTest::newRow("sensor page: unit")
            << "Quell-7" << "cmbSensorUnits" << QVariantMap { { "sensor_unit_code", 36 } } << "mV";
    QTest::newRow("temperature correction: mode") << "Brisa-1C" << "cmbTCorrectionMode"
                                                  << QVariantMap { { "temper_correction_mode", 1 } }
                                                  << "zero offset correction";
    QTest::newRow("input adjustment: reference of Rt")
            << "Quell-7" << "dspnAdjustRt" << QVariantMap { { "adjust_Rt_p", 110.5f } } << "110,5";
    QTest::newRow("input adjustment: stored points of U") << "Quell-7" << "lbEiPoints"
                                                          << QVariantMap { { "adjust_U_p1", 0.0f },
                                                                           { "adjust_U_p2", 1000.0f } }
                                                          << "[ 0 : 1000]";
}

// The editor is opened as the window opens it for a device of the
// configuration; nothing is marked to be written.
void tst_UnreadFields::emptyUntilRead()
{
    QFETCH(QString, templateName);
    QFETCH(QString, name);
    QFETCH(QVariantMap, held);
    QFETCH(QString, shown);

    addPort();
    Device *device = addDevice(templateName, 1);
    QVERIFY(device);
    FakeUserDialogs user;
    std::unique_ptr<MainDeviceWidget> editor = openEditor(templateName, device);
    auto *field = editor->findChild<QWidget *>(name);
    QVERIFY(field);

    QCOMPARE(shownText(field), QString());
    QVERIFY(!editor->findChild<QPushButton *>("btnWriteCfgInDevice")->isEnabled());
    QVERIFY(user.messages.isEmpty());

    for (auto it = held.cbegin(); it != held.cend(); ++it)
        device->setDeviceInfo(it.key(), it.value());
    editor->showDeviceInfoInFields();
    QCOMPARE(shownText(field), shown);
    QVERIFY(!editor->findChild<QPushButton *>("btnWriteCfgInDevice")->isEnabled());
}

void tst_UnreadFields::unreadValueIsNotWritten_data()
{
    QTest::addColumn<QString>("templateName");
    QTest::addColumn<int>("address");
    // What the user does before the write: "read" the configuration, or
    // open the "sensor" page of the metrology tab; the commands the device
    // refuses meanwhile.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QList<int>>("refused");
    QTest::addColumn<QVariantMap>("typed");
    QTest::addColumn<QString>("button");
    // The field the refusal names, and the command the device never gets.
    QTest::addColumn<QString>("named");
    QTest::addColumn<int>("command");

    QTest::newRow("tag and descriptor, with the date never read")
            << "Toron-C" << 1 << "" << QList<int>() << QVariantMap { { "txtTag", "NEW-TAG" } }
            << "btnSaveTagDescDate" << "Date" << 18;
    QTest::newRow("damping time never read") << "Quell-7" << 3 << "" << QList<int>() << QVariantMap()
                                             << "btnSaveDampingTime" << "Damping time" << 34;
    QTest::newRow("long tag never read: not erased") << "General" << 0 << "" << QList<int>() << QVariantMap()
                                                     << "btnSaveLongTag" << "Long Tag" << 22;
    QTest::newRow("upper range end beside a lower one never read")
            << "General" << 0 << "read" << QList<int> { 15 } << QVariantMap { { "dspnRangeMax", 80.0 } }
            << "btnWriteCfgInDevice" << "МИН значение PV для преобразования в выходной сигнал постоянного тока 4 мА"
            << 35;
    QTest::newRow("sensor parameters never read") << "Brisa-1C" << 2 << "sensor" << QList<int> { 14 }
                                                  << QVariantMap { { "cmbSensorUnits", 1 } }
                                                  << "btnSaveSensorParam" << "Номер сенсора" << 49;
}

// A write whose field the device never gave, the file never held and the
// user never typed is refused naming the field: the device gets nothing.
void tst_UnreadFields::unreadValueIsNotWritten()
{
    QFETCH(QString, templateName);
    QFETCH(int, address);
    QFETCH(QString, before);
    QFETCH(QList<int>, refused);
    QFETCH(QVariantMap, typed);
    QFETCH(QString, button);
    QFETCH(QString, named);
    QFETCH(int, command);

    QVERIFY(startLine(QStringLiteral(FIELDSIM_DEVICES)));
    Device *device = addIdentifiedDevice(templateName, address);
    QVERIFY(device);
    FakeUserDialogs user;
    std::unique_ptr<MainDeviceWidget> editor = openEditor(templateName, device);
    // As an identification leaves the editor and its identification page.
    QVERIFY(QMetaObject::invokeMethod(editor.get(), "onUpdateButtons", Q_ARG(bool, true)));
    QVERIFY(QMetaObject::invokeMethod(editor->findChild<CommonWidget *>(), "onUpdateButtons", Q_ARG(bool, true)));
    const auto click = [&editor](const QString &name) {
        auto *found = editor->findChild<QPushButton *>(name);
        QVERIFY2(found, qPrintable(name));
        found->click();
    };
    for (int refusedCommand : refused)
        m_sim.injectFault(address, QJsonObject { { "command", refusedCommand }, { "response_code", 64 } });
    if (before == QLatin1String("read")) {
        click(QStringLiteral("btnReadCfgFromDevice"));
    } else if (before == QLatin1String("sensor")) {
        click(QStringLiteral("btnStartSensorParam"));
        m_sim.injectFault(address, QJsonObject { { "command", 170 }, { "data", "80" } });
        click(QStringLiteral("btnCheckCode"));
        QVERIFY(commands().contains(14));
    }
    for (auto it = typed.cbegin(); it != typed.cend(); ++it) {
        QWidget *field = editor->findChild<QWidget *>(it.key());
        QVERIFY2(field, qPrintable(it.key()));
        if (auto *combo = qobject_cast<QComboBox *>(field))
            combo->setCurrentIndex(it.value().toInt());
        else if (auto *spin = qobject_cast<QDoubleSpinBox *>(field))
            spin->setValue(it.value().toDouble());
        else
            static_cast<QLineEdit *>(field)->setText(it.value().toString());
    }
    m_sim.clearRequests();
    user.messages.clear();
    user.answers = { QMessageBox::Yes };

    click(button);

    QVERIFY2(!commands().contains(command), qPrintable(QString::number(command)));
    QVERIFY(!user.messages.isEmpty());
    QCOMPARE(user.messages.last().text,
             QStringLiteral("No value is chosen for \"%1\": nothing has been written.").arg(named));
    QVERIFY(!DeviceWidget::anyActiveTransaction());
}

QTEST_MAIN(tst_UnreadFields)
#include "tst_unreadfields.moc"
