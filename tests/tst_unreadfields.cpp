#include "core/debugqt.h"
#include "fakeuserdialogs.h"
#include "linetest.h"
#include "models/brisa1widget.h"
#include "models/defaultdevicewidget.h"
#include "models/quell7widget.h"
#include "models/toron2widget.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

std::unique_ptr<MainDeviceWidget> createEditor(const QString &templateName)
{
    if (templateName == QLatin1String("Toron-C"))
        return std::make_unique<Toron2Widget>();
    if (templateName == QLatin1String("Brisa-1C"))
        return std::make_unique<Brisa1Widget>();
    if (templateName == QLatin1String("Quell-7"))
        return std::make_unique<Quell7Widget>();
    return std::make_unique<DefaultDeviceWidget>();
}

// What a field shows, and for a list whether an item is chosen.
QString shownText(QWidget *field)
{
    if (auto *combo = qobject_cast<QComboBox *>(field))
        return combo->currentIndex() < 0 ? QString() : combo->currentText();
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(field))
        return spin->text();
    if (auto *line = qobject_cast<QLineEdit *>(field))
        return line->text();
    if (auto *label = qobject_cast<QLabel *>(field))
        return label->text();
    return QStringLiteral("?");
}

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

    void emptyUntilRead_data();
    void emptyUntilRead();
};

void tst_UnreadFields::initTestCase()
{
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
}

void tst_UnreadFields::cleanup()
{
    m_server.reset();
    m_port = nullptr;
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
    std::unique_ptr<MainDeviceWidget> editor = createEditor(templateName);
    editor->setItem(device);
    editor->showDeviceInfoInFields();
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

QTEST_MAIN(tst_UnreadFields)
#include "tst_unreadfields.moc"
