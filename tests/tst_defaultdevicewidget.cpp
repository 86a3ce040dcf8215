#include "defaultdevicewidgettest.h"
#include "editor/pvwidget.h"
#include "measure/measurewidget.h"
#include "tracelines.h"

#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QTranslator>

#include <climits>

namespace {

// The window around the editor: it records the keys that reach it, the
// modifier keys' own presses aside.
class Window : public QWidget
{
public:
    QList<QKeyCombination> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() != Qt::Key_Control && event->key() != Qt::Key_Shift)
            keys.append(event->keyCombination());
    }
};

} // namespace

// The generic editor: its frame and pages, reading the configuration,
// writing the changed fields with the re-reads they need, the Write button,
// the unit and transfer-function lists, language and keys, and its form.
class tst_DefaultDeviceWidget : public QObject, private DefaultEditorFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void frame();
    void identificationEnablesButtons();
    void read_data();
    void read();
    void shortAnswerShowsNothing_data();
    void shortAnswerShowsNothing();
    void slotCodes_data();
    void slotCodes();
    void write_data();
    void write();
    void unitListFollowsWrites_data();
    void unitListFollowsWrites();
    void listWithoutChoice_data();
    void listWithoutChoice();
    void writeButtonWaitsForRead();
    void pollingKeepsWriteButton_data();
    void pollingKeepsWriteButton();

    void unitsByClass_data();
    void unitsByClass();
    void fullFillKeepsIndex();
    void sharedUnitCode();
    void listedUnitsHaveTexts();
    void transferFunctions();
    void languageChange();
    void keys_data();
    void keys();
    void pollingAddressTypedBack_data();
    void pollingAddressTypedBack();
    void formWidgets_data();
    void formWidgets();
};

void tst_DefaultDeviceWidget::initTestCase()
{
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
    showRussianNumbers();
}

void tst_DefaultDeviceWidget::init()
{
    QVERIFY(startEditor());
}

void tst_DefaultDeviceWidget::cleanup()
{
    QVERIFY(stopEditor());
}

// ------------------------------------------------------------------ frame

// The tabs in their order, the shared pages side by side on the first one,
// the status line below the tabs, and the pages wired to the editor.
void tst_DefaultDeviceWidget::frame()
{
    auto *tabs = widget<QTabWidget>("tabMainWidget");
    QCOMPARE(tabTexts(tabs),
             (QStringList { "Текущее состояние", "Конфигурация", "Measurement", "Hart Log", "Custom" }));
    QCOMPARE(tabs->currentIndex(), 0);

    auto *state = widget<QWidget>("tabCurrentState");
    auto *pv = m_editor->findChild<PVWidget *>();
    auto *common = m_editor->findChild<CommonWidget *>();
    QCOMPARE(pv->parentWidget(), state);
    QCOMPARE(common->parentWidget(), state);
    auto *grid = qobject_cast<QGridLayout *>(state->layout());
    QVERIFY(grid);
    QCOMPARE(grid->indexOf(pv), 0);
    QCOMPARE(grid->indexOf(common), 1);
    QVERIFY(!field<QPushButton>(common, "btnSelfTest")->isHidden());

    auto *status = m_editor->findChild<StatusWidget *>();
    QVERIFY(widget<QLayout>("verticalLayoutStatus")->indexOf(status) == 0);
    QCOMPARE(tabs->indexOf(m_editor->findChild<MeasureWidget *>()), 2);

    // Every device button waits for an identification.
    for (const char *name : { "btnReadCfgFromDevice", "btnWriteCfgInDevice", "btnAdjust4mA", "btnAdjust20mA",
                              "btnAdjustZero", "btnSaveMinByPV", "btnSaveMaxByPV", "btnSetFixedCurrent",
                              "btnResetFixedCurrent" })
        QVERIFY2(!widget<QPushButton>(name)->isEnabled(), name);

    // A poll result reaches the dynamic variables page; the editor relays
    // the pages' changes.
    bindTo(Hart7);
    QSignalSpy changed(m_editor.get(), &DeviceWidget::changed);
    emit m_editor->findChild<MeasureWidget *>()->changed();
    QCOMPARE(changed.size(), 1);
    m_device->setDeviceInfo(QStringLiteral("PV"), 12.5f);
    emit m_editor->findChild<MeasureWidget *>()->responsePV(QVariantMap { { "PV", 12.5f } });
    QCOMPARE(field<QLCDNumber>(pv, "lcdPVValue")->value(), 12.5);
}

// A successful check enables the device buttons and the pages' own; a new
// identification first disables them and forgets the read configuration.
void tst_DefaultDeviceWidget::identificationEnablesButtons()
{
    bindTo(Hart7);
    QSignalSpy updates(m_editor.get(), &DeviceWidget::updateButtons);
    QSignalSpy resets(m_editor.get(), &DeviceWidget::resetWidget);
    auto *check = field<QPushButton>(m_editor->findChild<CommonWidget *>(), "btnCheck");
    check->click();
    QVERIFY(!m_device->hartDeviceID().isEmpty());
    for (const char *name : { "btnReadCfgFromDevice", "btnAdjust4mA", "btnAdjust20mA", "btnAdjustZero",
                              "btnSaveMinByPV", "btnSaveMaxByPV", "btnSetFixedCurrent", "btnResetFixedCurrent" })
        QVERIFY2(widget<QPushButton>(name)->isEnabled(), name);
    QVERIFY(!widget<QPushButton>("btnWriteCfgInDevice")->isEnabled());
    QCOMPARE(updates.last().at(0).toBool(), true);
    QCOMPARE(resets.size(), 1);

    assumeRead();
    m_sim.injectFault(Hart7, QJsonObject { { "response_code", 64 } });
    check->click();
    QCOMPARE(resets.size(), 2);
    QVERIFY(!m_editor->m_hasReadedConfig);
    QVERIFY(!widget<QPushButton>("btnReadCfgFromDevice")->isEnabled());
    QCOMPARE(updates.last().at(0).toBool(), false);
}

// ---------------------------------------------------------------- reading

void tst_DefaultDeviceWidget::read_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("failing");
    QTest::addColumn<QList<int>>("sent");
    QTest::addColumn<int>("steps");

    const QList<int> all { 8, 3, 50, 9, 14, 15 };
    const QList<int> hart5 { 3, 50, 14, 15 };
    QTest::newRow("HART 7, all ok") << Hart7 << 0 << all << 7;
    QTest::newRow("HART 7, all fail") << Hart7 << int(all.size()) << all << 1;
    QTest::newRow("HART 5, all ok") << Hart5 << 0 << hart5 << 7;
    // The commands a HART 5 device lacks are not sent and count as done.
    QTest::newRow("HART 5, all fail") << Hart5 << int(hart5.size()) << hart5 << 3;
}

// Every command is tried whatever the others gave; the configuration counts
// as read in any case.
void tst_DefaultDeviceWidget::read()
{
    QFETCH(int, address);
    QFETCH(int, failing);
    QFETCH(QList<int>, sent);
    QFETCH(int, steps);

    bindTo(address);
    QVERIFY(identify());
    // Left over from an earlier read: the classifications go before command 8.
    for (const char *key : { "PV_class_code", "SV_class_code", "TV_class_code", "QV_class_code" })
        m_device->setDeviceInfo(QLatin1String(key), 99);
    widget<QLineEdit>("lbPVClass")->setText(QStringLiteral("old"));
    if (failing > 0)
        m_sim.injectFault(address, QJsonObject { { "response_code", 64 } }, failing);
    QSignalSpy changed(m_editor.get(), &DeviceWidget::changed);

    widget<QPushButton>("btnReadCfgFromDevice")->click();

    QCOMPARE(commands(), sent);
    QCOMPARE(lastSteps(), steps);
    QCOMPARE(finalText().contains(QLatin1String("completed successfully")), steps == 7);
    QVERIFY(m_editor->m_hasReadedConfig);
    QVERIFY(!changed.isEmpty());
    const bool classified = address == Hart7 && failing == 0;
    // A classification that was not read is not shown.
    QCOMPARE(widget<QLineEdit>("lbPVClass")->text(), classified ? QStringLiteral("Pressure") : QString());
    QCOMPARE(m_device->hasDeviceInfoParam(QStringLiteral("PV_class_code")), classified);
    if (classified)
        QCOMPARE(m_device->getDeviceInfo(QStringLiteral("PV_class_code")).toInt(), 65);
    // Assignments the device did not give read as "Unknown".
    const int pvCode = m_device->getDeviceInfo(QStringLiteral("PV_dev_variable_code")).toInt();
    const int qvCode = m_device->getDeviceInfo(QStringLiteral("QV_dev_variable_code")).toInt();
    QCOMPARE(pvCode, failing == 0 ? 0 : 252);
    QCOMPARE(qvCode, failing == 0 ? 250 : 252);
    auto *pvVariable = widget<QComboBox>("cmbPVDevVariable");
    QCOMPARE(pvVariable->currentData().toInt(), pvCode);
    QCOMPARE(pvVariable->isEnabled(), failing == 0);
    if (failing == 0) {
        QCOMPARE(m_device->getDeviceInfo(QStringLiteral("sensor_number")).toInt(), address == Hart7 ? 4711 : 17);
        QCOMPARE(m_device->getDeviceInfoFloat(QStringLiteral("range_min")), address == Hart7 ? 0.0f : -10.0f);
        // Each step shows what it read.
        QCOMPARE(widget<QSpinBox>("spnSensorNumber")->value(), address == Hart7 ? 4711 : 17);
        QCOMPARE(widget<QDoubleSpinBox>("dspnRangeMin")->value(), address == Hart7 ? 0.0 : -10.0);
        for (const char *name : { "lbSensorUnit1", "lbSensorUnit2", "lbSensorUnit3", "lbUnitMinRange" })
            QCOMPARE(widget<QLabel>(name)->text(), QStringLiteral("kPa"));
        // The PV unit list holds the units of the PV's classification.
        auto *units = widget<QComboBox>("cmbInputUnits");
        QCOMPARE(units->currentData().toInt(), 12);
        QCOMPARE(units->count(), address == Hart7 ? 16 : 77);
        // Slots for the variables 0 to the device's count of 4; the HART 5
        // device is not asked, and a slot without an answer shows no row.
        QCOMPARE(widget<QTableWidget>("tableWidgetDV")->rowCount(), address == Hart7 ? 5 : 0);
    }
    QCOMPARE(m_device->hasDeviceInfoParam(QStringLiteral("slot_1_value")), address == Hart7 && failing == 0);
    // Command 9 goes through the write path, but it reads: the device is
    // marked read, never written.
    QCOMPARE(m_device->deviceTagsStateToShortString(), failing == 0 ? QStringLiteral("[>]") : QString());
}

void tst_DefaultDeviceWidget::shortAnswerShowsNothing_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("fields");

    // Three bytes of command 15 once gave a range in °C beside a PV in kPa.
    QTest::newRow("range") << 15 << "000120"
                           << QStringList { "range_unit_code", "range_min", "range_max", "write_protection" }
                           << QStringList { "dspnRangeMin", "dspnRangeMax", "lbUnitMinRange", "txtPVAlarmCode" };
    QTest::newRow("sensor") << 14 << "0012670c43480000000000004080"
                            << QStringList { "sensor_number", "sensor_unit_code", "sensor_range_max",
                                             "sensor_minimum_range" }
                            << QStringList { "spnSensorNumber", "lbSensorUnit1", "lbSensorRangeMax",
                                             "lbSensorMinimumRange" };
    // Not even the first slot whole; bytes after a whole slot would be read.
    QTest::newRow("device variables") << 9 << "00 00 41 0c 422a"
                                      << QStringList { "slot_0_class", "slot_0_value", "slot_1_value" }
                                      << QStringList();
}

// A read whose answer is short of its fields shows none of them, and the
// read of the configuration is not reported as complete.
void tst_DefaultDeviceWidget::shortAnswerShowsNothing()
{
    QFETCH(int, command);
    QFETCH(QString, answer);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, fields);

    bindTo(Hart7);
    QVERIFY(identify());
    m_sim.injectFault(Hart7, QJsonObject { { "command", command }, { "data", answer } });

    widget<QPushButton>("btnReadCfgFromDevice")->click();

    QCOMPARE(lastSteps(), 6);
    QVERIFY(!finalText().contains(QLatin1String("completed successfully")));
    for (const QString &key : keys)
        QVERIFY2(!m_device->hasDeviceInfoParam(key), qPrintable(key));
    for (const QString &name : fields) {
        QWidget *shown = widget<QWidget>(qPrintable(name));
        QString text;
        if (auto *spin = qobject_cast<QAbstractSpinBox *>(shown))
            text = spin->text();
        else if (auto *label = qobject_cast<QLabel *>(shown))
            text = label->text();
        else if (auto *line = qobject_cast<QLineEdit *>(shown))
            text = line->text();
        else
            QFAIL(qPrintable(name));
        // A unit not read reads "?".
        QVERIFY2(text.trimmed().isEmpty() || text == QLatin1String("?"), qPrintable(name + ": " + text));
    }
    // The PV itself was read whole and keeps its unit.
    QCOMPARE(widget<QComboBox>("cmbInputUnits")->currentData().toInt(), 12);
}

void tst_DefaultDeviceWidget::slotCodes_data()
{
    QTest::addColumn<QVariant>("count");
    QTest::addColumn<QByteArray>("request");

    QTest::newRow("missing") << QVariant() << QByteArray::fromHex("00");
    QTest::newRow("0") << QVariant(0) << QByteArray::fromHex("00");
    QTest::newRow("3") << QVariant(3) << QByteArray::fromHex("00010203");
    QTest::newRow("negative") << QVariant(-1) << QByteArray();
    // Command 9 has eight slots; no key is left behind past them.
    QTest::newRow("10") << QVariant(10) << QByteArray::fromHex("0001020304050607");
}

// Slot i asks for device variable i, from 0 to the device's count.
void tst_DefaultDeviceWidget::slotCodes()
{
    QFETCH(QVariant, count);
    QFETCH(QByteArray, request);

    bindTo(Hart7);
    QVERIFY(identify());
    m_device->setDeviceInfo(QStringLiteral("slot_5_code"), 5);
    if (count.isValid())
        m_device->setDeviceInfo(QStringLiteral("dev_variables_count"), count);
    else
        m_device->removeDeviceInfo(QStringLiteral("dev_variables_count"));
    TraceLines trace(DebugQt::Error | DebugQt::Warning | DebugQt::Info);

    widget<QPushButton>("btnReadCfgFromDevice")->click();

    QByteArray codes;
    for (int slot = 0; slot < 16; ++slot) {
        const QString key = QStringLiteral("slot_%1_code").arg(slot);
        if (m_device->hasDeviceInfoParam(key))
            codes += char(m_device->getDeviceInfo(key).toInt());
    }
    QCOMPARE(codes, request);
    // A slot without codes leaves nothing to ask for: the device refuses.
    const QList<fieldsim::Request> frames = m_sim.requestFrames();
    const auto command9 = std::find_if(frames.cbegin(), frames.cend(),
                                       [](const fieldsim::Request &frame) { return frame.command == 9; });
    QVERIFY(command9 != frames.cend());
    QCOMPARE(command9->data, request);
    QCOMPARE(lastSteps(), request.isEmpty() ? 6 : 7);
    QVERIFY(m_device->hasDeviceInfoParam(QStringLiteral("dev_variables_count")) == count.isValid());
    QCOMPARE(trace.matching(QStringLiteral("Try command 9 to get %1 device variables").arg(count.toInt())).size(),
             1);
}

// ---------------------------------------------------------------- writing

void tst_DefaultDeviceWidget::write_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<QStringList>("changed");
    QTest::addColumn<int>("failingCommand");
    QTest::addColumn<QList<int>>("sent");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("maximum");

    const int none = -1;
    QTest::newRow("transfer function alone, no re-read")
            << Hart7 << QStringList { "conversion_function" } << none << QList<int> { 47 } << 1 << 1;
    QTest::newRow("PV unit, then sensor and range")
            << Hart7 << QStringList { "input_units" } << none << QList<int> { 44, 14, 15 } << 2 << 2;
    QTest::newRow("an assignment, then dynamic variables and classifications")
            << Hart7 << QStringList { "SV_dev_variable_code" } << none << QList<int> { 51, 3, 8 } << 2 << 2;
    QTest::newRow("a device variable's unit, then dynamic and device variables")
            << Hart7 << QStringList { "dev_variable_limits_unit_code" } << none << QList<int> { 53, 3, 9 } << 2 << 2;
    QTest::newRow("the range once and last")
            << Hart7 << QStringList { "range_min", "conversion_function", "range_max" } << none
            << QList<int> { 47, 35 } << 2 << 2;
    QTest::newRow("every kind, each re-read once")
            << Hart7
            << QStringList { "range_max", "input_units", "conversion_function", "PV_dev_variable_code",
                             "dev_variable_limits_unit_code" }
            << none << QList<int> { 44, 47, 51, 53, 35, 3, 8, 9, 14, 15 } << 6 << 6;
    QTest::newRow("HART 5: device variables are not asked for")
            << Hart5 << QStringList { "dev_variable_limits_unit_code" } << none << QList<int> { 53, 3 } << 2 << 2;
    QTest::newRow("a failed re-read leaves the extra step undone")
            << Hart7 << QStringList { "input_units" } << 14 << QList<int> { 44, 14, 15 } << 1 << 2;
    QTest::newRow("a failed write stops before the re-reads")
            << Hart7 << QStringList { "input_units", "conversion_function" } << 44 << QList<int> { 44 } << 0 << 3;
}

// A changed field writes its command; the PV unit, the assignments and a
// device variable's unit are followed by the re-reads they need, which
// count as the extra step only when they all succeed.
void tst_DefaultDeviceWidget::write()
{
    QFETCH(int, address);
    QFETCH(QStringList, changed);
    QFETCH(int, failingCommand);
    QFETCH(QList<int>, sent);
    QFETCH(int, steps);
    QFETCH(int, maximum);

    bindTo(address);
    QVERIFY(identify());
    assumeRead();

    auto *units = widget<QComboBox>("cmbInputUnits");
    auto *function = widget<QComboBox>("cmbTransferFunction");
    auto *variableUnits = widget<QComboBox>("cmbDevVariableUnits");
    auto *pvVariable = widget<QComboBox>("cmbPVDevVariable");
    auto *svVariable = widget<QComboBox>("cmbSVDevVariable");
    auto *rangeMin = widget<QDoubleSpinBox>("dspnRangeMin");
    auto *rangeMax = widget<QDoubleSpinBox>("dspnRangeMax");
    // The displays follow every field but the unit of a device variable,
    // which follows only once a variable is selected.
    m_device->setDeviceInfo(QStringLiteral("dev_variable_code"), 1);
    m_device->setDeviceInfo(QStringLiteral("dev_variable_limits_unit_code"), 32);
    track(QStringLiteral("dev_variable_limits_unit_code"), variableUnits);

    for (const QString &key : changed) {
        if (key == "input_units")
            units->setCurrentIndex(units->findData(6));
        else if (key == "conversion_function")
            function->setCurrentIndex(function->findData(1));
        else if (key == "dev_variable_limits_unit_code")
            variableUnits->setCurrentIndex(variableUnits->findData(33));
        else if (key == "PV_dev_variable_code")
            pvVariable->setCurrentIndex(pvVariable->findData(1));
        else if (key == "SV_dev_variable_code")
            svVariable->setCurrentIndex(svVariable->findData(0));
        else if (key == "range_min")
            rangeMin->setValue(-5.0);
        else if (key == "range_max")
            rangeMax->setValue(250.0);
    }
    QCOMPARE(m_editor->m_writeParameters, QSet<QString>(changed.cbegin(), changed.cend()));
    QVERIFY(widget<QPushButton>("btnWriteCfgInDevice")->isEnabled());
    if (failingCommand > 0)
        m_sim.injectFault(address, QJsonObject { { "command", failingCommand }, { "response_code", 6 } });
    QSignalSpy started(m_editor.get(), &DeviceWidget::init_progress_bar);
    m_user->answers = { QMessageBox::Yes };

    widget<QPushButton>("btnWriteCfgInDevice")->click();

    QCOMPARE(commands(), sent);
    QCOMPARE(started.size(), 1);
    QCOMPARE(started.first().at(1).toInt(), maximum);
    QCOMPARE(lastSteps(), steps);
    QCOMPARE(finalText().contains(QLatin1String("completed successfully")), steps == maximum);

    const QJsonObject device = m_sim.device(address);
    if (changed.contains("conversion_function") && steps > 0)
        QCOMPARE(device.value("transfer_function").toInt(), 1);
    if (changed.contains("input_units") && steps > 0)
        QCOMPARE(requestData(44), QByteArray::fromHex("06"));
    // The re-reads show what they brought.
    if (changed == QStringList { "input_units" } && steps == maximum) {
        QCOMPARE(widget<QLabel>("lbSensorUnit3")->text(), QStringLiteral("lb/inch2"));
        QCOMPARE(widget<QLabel>("lbUnitMaxRange")->text(), QStringLiteral("lb/inch2"));
    }
    if (changed.contains("dev_variable_limits_unit_code") && steps == maximum && address == Hart7) {
        QCOMPARE(widget<QTableWidget>("tableWidgetDV")->rowCount(), 4);
        QCOMPARE(variableUnits->currentIndex(), -1);
    }
    if (changed.contains("range_max"))
        QCOMPARE(device.value("range_max").toDouble(), 250.0);
    if (changed.contains("SV_dev_variable_code")) {
        QCOMPARE(requestData(51), QByteArray::fromHex("000002fa"));
        QCOMPARE(m_device->getDeviceInfo(QStringLiteral("SV_class_code")).toInt(), 65);
        QCOMPARE(widget<QLineEdit>("lbSVClass")->text(), QStringLiteral("Pressure"));
        QCOMPARE(svVariable->currentData().toInt(), 0);
    }
    if (changed.contains("PV_dev_variable_code"))
        QCOMPARE(requestData(51), QByteArray::fromHex("010102fa"));
    if (changed.contains("dev_variable_limits_unit_code"))
        QCOMPARE(requestData(53), QByteArray::fromHex("0121"));
    // What was written is no longer marked; what failed stays marked.
    QCOMPARE(m_editor->m_writeParameters.isEmpty(), steps > 0);
    QCOMPARE(widget<QPushButton>("btnWriteCfgInDevice")->isEnabled(), steps == 0);
}

void tst_DefaultDeviceWidget::unitListFollowsWrites_data()
{
    QTest::addColumn<QString>("changed");
    QTest::addColumn<QString>("then");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("text");

    QTest::newRow("a new PV unit, then a device variable selected")
            << "input_units" << "select" << 6 << "psi (lb/inch2)";
    QTest::newRow("a new PV unit, then another language") << "input_units" << "language" << 6 << "psi (lb/inch2)";
    QTest::newRow("the PV assigned to a temperature") << "PV_dev_variable_code" << "" << 32 << "\u00B0C";
}

// The PV unit list shows the unit the device holds after a write: a new
// unit stays when the list is built again, and a new assignment brings the
// list of the new classification with the new variable's unit.
void tst_DefaultDeviceWidget::unitListFollowsWrites()
{
    QFETCH(QString, changed);
    QFETCH(QString, then);
    QFETCH(int, unit);
    QFETCH(QString, text);

    bindTo(Hart7);
    QVERIFY(identify());
    QVERIFY(readConfiguration());
    auto *units = widget<QComboBox>("cmbInputUnits");
    if (changed == "input_units") {
        units->setCurrentIndex(units->findData(6));
    } else {
        auto *pvVariable = widget<QComboBox>("cmbPVDevVariable");
        pvVariable->setCurrentIndex(pvVariable->findData(1));
    }
    m_user->answers = { QMessageBox::Yes };
    widget<QPushButton>("btnWriteCfgInDevice")->click();
    QVERIFY2(completed(), qPrintable(finalText()));

    if (then == "select") {
        widget<QTableWidget>("tableWidgetDV")->setCurrentCell(1, 0);
        QCOMPARE(commands().last(), 54);
    } else if (then == "language") {
        QEvent languageChange(QEvent::LanguageChange);
        QCoreApplication::sendEvent(m_editor.get(), &languageChange);
    }
    QCOMPARE(units->currentData().toInt(), unit);
    QCOMPARE(units->currentText(), text);
    QVERIFY(m_editor->m_writeParameters.isEmpty());
}

void tst_DefaultDeviceWidget::listWithoutChoice_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("label");

    QTest::newRow("PV unit") << QByteArray("cmbInputUnits") << "input_units"
                             << QString::fromUtf8("Единицы измерения PV");
    QTest::newRow("transfer function") << QByteArray("cmbTransferFunction") << "conversion_function"
                                       << QString::fromUtf8("Функция преобразования");
    QTest::newRow("PV assignment") << QByteArray("cmbPVDevVariable") << "PV_dev_variable_code" << "PV";
    QTest::newRow("TV assignment") << QByteArray("cmbTVDevVariable") << "TV_dev_variable_code" << "TV";
    QTest::newRow("device variable unit") << QByteArray("cmbDevVariableUnits") << "dev_variable_limits_unit_code"
                                          << QString::fromUtf8("Единицы измерения");
}

// A list showing no choice refuses the write, naming the list as the form
// does rather than by its parameter.
void tst_DefaultDeviceWidget::listWithoutChoice()
{
    QFETCH(QByteArray, list);
    QFETCH(QString, key);
    QFETCH(QString, label);

    bindTo(Hart7);
    QVERIFY(identify());
    assumeRead();
    auto *combo = widget<QComboBox>(list.constData());
    track(key, combo);
    combo->setCurrentIndex(combo->count() - 1);
    combo->setCurrentIndex(-1);

    checkWriteRefusedWithoutChoice(label);
}

// Changed fields are marked at once, but the Write button waits until the
// configuration was read in this editor; an identification disables it.
void tst_DefaultDeviceWidget::writeButtonWaitsForRead()
{
    bindTo(Hart7);
    QVERIFY(identify());
    auto *function = widget<QComboBox>("cmbTransferFunction");
    auto *write = widget<QPushButton>("btnWriteCfgInDevice");
    m_device->setDeviceInfo(QStringLiteral("conversion_function"), 0);
    track(QStringLiteral("conversion_function"), function);

    function->setCurrentIndex(2);
    QCOMPARE(function->palette().color(QPalette::Text), QColor(Qt::blue));
    QCOMPARE(m_editor->m_writeParameters, QSet<QString> { "conversion_function" });
    QVERIFY(!write->isEnabled());

    QVERIFY(readConfiguration());
    QVERIFY(!write->isEnabled());
    function->setCurrentIndex(3);
    QVERIFY(write->isEnabled());

    emit m_editor->findChild<CommonWidget *>()->updateButtons(true);
    QVERIFY(!write->isEnabled());
    function->setCurrentIndex(4);
    QVERIFY(write->isEnabled());

    // A read refused because another operation runs still forgets the read.
    QVERIFY(m_editor->initProgressBar(QStringLiteral("other"), 1));
    widget<QPushButton>("btnReadCfgFromDevice")->click();
    m_editor->showFinalMessage(1);
    QVERIFY(commands().isEmpty());
    function->setCurrentIndex(5);
    QVERIFY(!write->isEnabled());
}

void tst_DefaultDeviceWidget::pollingKeepsWriteButton_data()
{
    QTest::addColumn<bool>("changedBefore");
    QTest::addColumn<bool>("editWhilePolled");
    QTest::addColumn<bool>("readWhilePolled");
    QTest::addColumn<bool>("enabledAfter");

    QTest::newRow("enabled") << true << false << false << true;
    QTest::newRow("disabled") << false << false << false << false;
    QTest::newRow("a field edited while polled") << false << true << false << true;
    QTest::newRow("a change read back while polled") << true << false << true << false;
}

// Polling disables the Write button, also for a field edited meanwhile,
// and its tool tip says why; afterwards the button follows the fields as
// they are then, with its own tool tip.
void tst_DefaultDeviceWidget::pollingKeepsWriteButton()
{
    QFETCH(bool, changedBefore);
    QFETCH(bool, editWhilePolled);
    QFETCH(bool, readWhilePolled);
    QFETCH(bool, enabledAfter);

    bindTo(Hart7);
    QVERIFY(identify());
    assumeRead();
    auto *write = widget<QPushButton>("btnWriteCfgInDevice");
    auto *function = widget<QComboBox>("cmbTransferFunction");
    track(QStringLiteral("conversion_function"), function);
    if (changedBefore)
        function->setCurrentIndex(1);
    QCOMPARE(write->isEnabled(), changedBefore);
    auto *measure = m_editor->findChild<MeasureWidget *>();
    QSignalSpy changed(m_editor.get(), &DeviceWidget::changed);
    const QString ownToolTip = write->toolTip();

    emit measure->startPeriod(false);
    QVERIFY(!write->isEnabled());
    QCOMPARE(write->toolTip(), pollingHoldsWriteHint());
    QVERIFY(widget<QPushButton>("btnReadCfgFromDevice")->isEnabled());
    if (editWhilePolled)
        function->setCurrentIndex(2);
    if (readWhilePolled)
        QVERIFY(readConfiguration());
    QVERIFY(!write->isEnabled());
    const int changes = changed.size();
    emit measure->startPeriod(true);
    QCOMPARE(write->isEnabled(), enabledAfter);
    QCOMPARE(write->toolTip(), ownToolTip);
    QCOMPARE(changed.size(), changes + 1);
}

// ------------------------------------------------------------- unit lists

void tst_DefaultDeviceWidget::unitsByClass_data()
{
    QTest::addColumn<int>("classCode");
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<QStringList>("ownNames");

    const QList<int> common { 0, 250, 251, 252, 253 };
    QTest::newRow("pressure") << 65 << common + QList<int> { 11, 12, 237, 10, 8, 7, 4, 1, 5, 2, 6 }
                              << QStringList { "Pa  (Pa)", "kPa (kPa)", "MPa (MPa)", "kgf/sm2 (kgf/sm2)",
                                               "mbar (mbar)", "bar (bar)", "mmWS (mmWS)", "inchWS (inchWS)",
                                               "mmHg (mmHg)", "inchHg (inchHg)", "psi (lb/inch2)" };
    QTest::newRow("temperature") << 64 << common + QList<int> { 32, 33, 35 }
                                 << QStringList { "\u00B0C", "\u00B0F", "\u00B0K" };
    QTest::newRow("turbidity") << 97 << common + QList<int> { 170, 171, 172 }
                               << QStringList { "FNU", "FTU", "NTU" };
    QTest::newRow("no units of its own") << 84 << common << QStringList();
}

// The units common to all classifications lead, then the classification's
// own, with no item current.
void tst_DefaultDeviceWidget::unitsByClass()
{
    QFETCH(int, classCode);
    QFETCH(QList<int>, codes);
    QFETCH(QStringList, ownNames);

    auto *combo = widget<QComboBox>("cmbInputUnits");
    combo->setCurrentIndex(3);
    QSignalSpy indexChanges(combo, &QComboBox::currentIndexChanged);
    m_editor->initComboBoxes(classCode, combo);

    QCOMPARE(itemCodes(combo), codes);
    QCOMPARE(itemTexts(combo).mid(5), ownNames);
    QCOMPARE(itemTexts(combo).first(5), (QStringList { "Null", "Not Used", "None", "Unknown", "Special" }));
    QCOMPARE(combo->currentIndex(), -1);
    QVERIFY(indexChanges.isEmpty());
}

// The whole list by number: a full fill keeps the current index, or no
// item current when none was, and an empty combo gets its first item
// current.
void tst_DefaultDeviceWidget::fullFillKeepsIndex()
{
    auto *units = widget<QComboBox>("cmbInputUnits");
    auto *variableUnits = widget<QComboBox>("cmbDevVariableUnits");
    auto *function = widget<QComboBox>("cmbTransferFunction");
    QCOMPARE(units->count(), 77);
    QCOMPARE(variableUnits->count(), 77);
    QCOMPARE(units->maxCount(), INT_MAX);
    QCOMPARE(units->currentText(), QStringLiteral("Null"));
    QCOMPARE(function->currentText(), QStringLiteral("Linear"));

    units->setCurrentIndex(30);
    m_editor->initComboBoxes(65, variableUnits);
    QCOMPARE(variableUnits->currentIndex(), -1);
    m_editor->initComboBoxes(0, nullptr);
    QCOMPARE(units->currentIndex(), 30);
    QCOMPARE(variableUnits->currentIndex(), -1);
    QCOMPARE(variableUnits->count(), 77);

    m_editor->initComboBoxes(0, units);
    QCOMPARE(units->count(), 77);
    QCOMPARE(units->currentIndex(), -1);
}

// Code 170 means a unit by classification: in the whole list the first one
// is found.
void tst_DefaultDeviceWidget::sharedUnitCode()
{
    bindTo(Hart7);
    auto *units = widget<QComboBox>("cmbInputUnits");
    m_device->setDeviceInfo(QStringLiteral("PV_unit_code"), 170);
    m_editor->showDeviceInfoInField(QStringLiteral("PV_unit_code"), units, true);
    QCOMPARE(units->currentText(), QStringLiteral("MOm"));
    QCOMPARE(units->currentIndex(), 24);

    m_editor->initComboBoxes(73, units);
    m_editor->showDeviceInfoInField(QStringLiteral("PV_unit_code"), units, true);
    QCOMPARE(units->currentText(), QStringLiteral("milligrams per liter"));
}

// Every unit the lists offer has its text beside the values, in the
// table, the labels and the other pages; only the codes that are no unit
// show none.
void tst_DefaultDeviceWidget::listedUnitsHaveTexts()
{
    const QList<int> noUnits { 0, 250, 251, 252, 253 };
    for (const QVariant &item : DefaultDeviceWidget::unitList()) {
        const QVariantMap unit = item.toMap();
        const int code = unit.value("id").toInt();
        if (noUnits.contains(code))
            continue;
        const QString text = Device::getUnitCodeText(code, unit.value("class").toInt());
        QVERIFY2(text != QStringLiteral("?") && !text.isEmpty(), qPrintable(unit.value("name").toString()));
    }
}

void tst_DefaultDeviceWidget::transferFunctions()
{
    const QVariantList list = DefaultDeviceWidget::transferFunctionList();
    QList<int> codes;
    QStringList names;
    for (const QVariant &item : list) {
        codes.append(item.toMap().value("id").toInt());
        names.append(item.toMap().value("name").toString());
    }
    QCOMPARE(codes, (QList<int> { 0, 1, 2, 3, 4, 5, 230, 250, 251, 252, 253 }));
    QCOMPARE(names, (QStringList { "Linear", "Square Root", "Square Root Third Power", "Square Root Fifth Power",
                                   "Special Curve", "Square", "Discrete (Switch)", "Not Used", "None", "Unknown",
                                   "Special" }));
    auto *combo = widget<QComboBox>("cmbTransferFunction");
    QCOMPARE(itemCodes(combo), codes);
    QCOMPARE(DefaultDeviceWidget::unitList().size(), 77);
}

// The lists follow the language and keep their indexes; the form, the read
// and write buttons and the appended tabs take the new texts.
void tst_DefaultDeviceWidget::languageChange()
{
    auto *units = widget<QComboBox>("cmbInputUnits");
    auto *function = widget<QComboBox>("cmbTransferFunction");
    units->setCurrentIndex(units->findData(11));
    const int megapascal = units->findData(237);
    const int inchHg = units->findData(2);
    function->setCurrentIndex(0);
    QSignalSpy changed(m_editor.get(), &DeviceWidget::changed);

    QTranslator russian;
    QVERIFY(russian.load(":/lang/ru_ru.qm"));
    QCoreApplication::installTranslator(&russian);
    QTRY_COMPARE(function->currentText(), QStringLiteral("Линейная"));
    QCOMPARE(units->currentText(), QStringLiteral("паскаль  (Па)"));
    QCOMPARE(units->itemText(megapascal), QStringLiteral("мегапаскаль (МПа)"));
    QCOMPARE(units->itemText(inchHg), QStringLiteral("дюймы ртутного столба (дюйм рт.ст.)"));
    QCOMPARE(units->itemText(units->findData(32)), QStringLiteral("\u00B0C"));
    QCOMPARE(widget<QPushButton>("btnReadCfgFromDevice")->text(), QStringLiteral("Прочитать из прибора"));
    QCOMPARE(widget<QPushButton>("btnWriteCfgInDevice")->text(), QStringLiteral("Записать в прибор"));
    QCOMPARE(tabTexts(widget<QTabWidget>("tabMainWidget")).mid(2),
             (QStringList { "Измерения", "Журнал HART", "Произвольная команда" }));
    QVERIFY(m_editor->m_writeParameters.isEmpty());

    QCoreApplication::removeTranslator(&russian);
    QTRY_COMPARE(function->currentText(), QStringLiteral("Linear"));
    QCOMPARE(units->currentText(), QStringLiteral("Pa  (Pa)"));
    QCOMPARE(widget<QTabWidget>("tabMainWidget")->tabText(2), QStringLiteral("Measurement"));
    QVERIFY(changed.isEmpty());
}

// ------------------------------------------------------------------- keys

void tst_DefaultDeviceWidget::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("traced");

    QTest::newRow("Ctrl+Shift+D") << int(Qt::Key_D) << true;
    QTest::newRow("Ctrl+Shift+F, the factory identity") << int(Qt::Key_F) << false;
    QTest::newRow("Ctrl+Shift+S") << int(Qt::Key_S) << false;
}

// Every key press travels on to the window; only Ctrl+Shift+D leaves a
// trace line, which names it.
void tst_DefaultDeviceWidget::keys()
{
    QFETCH(int, key);
    QFETCH(bool, traced);

    Window window;
    m_editor->setParent(&window);
    TraceLines trace(DebugQt::Error | DebugQt::Warning | DebugQt::Info);
    const Qt::KeyboardModifiers modifiers = Qt::ControlModifier | Qt::ShiftModifier;

    QTest::keyClick(widget<QPushButton>("btnReadCfgFromDevice"), Qt::Key(key), modifiers);

    QCOMPARE(window.keys, (QList<QKeyCombination> { QKeyCombination(modifiers, Qt::Key(key)) }));
    QCOMPARE(trace.matching(QStringLiteral("Hit Ctrl-Shift-D")).size(), traced ? 1 : 0);
    QVERIFY(trace.matching(QStringLiteral("Hit Ctrl-Shift-S")).isEmpty());
    m_editor->setParent(nullptr);
}

void tst_DefaultDeviceWidget::pollingAddressTypedBack_data()
{
    QTest::addColumn<bool>("checked");

    QTest::newRow("the address of the configuration") << false;
    QTest::newRow("the address the device reported") << true;
}

// The user types another polling address, leaves the field, and types the
// one that stood: the device is asked at its address again, and neither the
// field nor the device keeps the mark of a change.
void tst_DefaultDeviceWidget::pollingAddressTypedBack()
{
    QFETCH(bool, checked);

    bindTo(Hart7);
    auto *common = m_editor->findChild<CommonWidget *>();
    if (checked)
        field<QPushButton>(common, "btnCheck")->click();
    QCOMPARE(m_device->hasDeviceInfoParam(QStringLiteral("polling_address")), checked);
    QVERIFY(showEditorActive());
    auto *address = field<QSpinBox>(common, "spnPollingAddress");

    for (const char *typed : { "9", "0" }) {
        address->setFocus();
        QTRY_VERIFY(address->hasFocus());
        QTest::keyClick(address, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(address, QLatin1String(typed));
        QTest::keyClick(address, Qt::Key_Tab);
        const bool changed = typed[0] == '9';
        QCOMPARE(m_device->address(), changed ? 9 : Hart7);
        QCOMPARE(bool(m_device->m_tagState & Device::StateChanged), changed);
        QCOMPARE(m_editor->hasUnwrittenChanges(), changed);
        QCOMPARE(address->palette().color(QPalette::Text), QColor(changed ? Qt::blue : Qt::black));
    }
}

// ------------------------------------------------------------------- form

void tst_DefaultDeviceWidget::formWidgets_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("value");

    auto row = [](const char *name, const char *property, const QVariant &value) {
        QTest::addRow("%s.%s", name, property) << QString::fromLatin1(name) << QString::fromLatin1(property) << value;
    };
    // The Russian program gives every number a decimal comma.
    row("dspnFixedCurrent", "text", QStringLiteral("4,00"));
    row("dspnFixedCurrent", "minimum", 3.0);
    row("dspnFixedCurrent", "maximum", 21.0);
    row("dspnFixedCurrent", "decimals", 2);
    row("dspnMeasuringCurrent", "text", QStringLiteral("4,00"));
    row("dspnMeasuringCurrent", "minimum", 3.0);
    row("dspnMeasuringCurrent", "maximum", 21.0);
    row("dspnRangeMin", "decimals", 3);
    // Wide enough for the ranges of real instruments in any unit.
    row("dspnRangeMin", "minimum", -1.0e9);
    row("dspnRangeMax", "maximum", 1.0e9);
    row("spnSensorNumber", "readOnly", true);
    row("spnSensorNumber", "maximum", 16777215);
    row("spnVariableSensorNumber", "readOnly", true);
    row("spnVariableSensorNumber", "maximum", 99999999);
    row("dspnUSL", "readOnly", true);
    // The device variables' limits as wide and fine as the range.
    row("dspnUSL", "maximum", 1.0e9);
    row("dspnLSL", "minimum", -1.0e9);
    row("dspnMinSpan", "maximum", 1.0e9);
    row("dspnMinSpan", "decimals", 3);
    row("cmbInputUnits", "maxVisibleItems", 15);
    row("cmbDevVariableUnits", "maxCount", INT_MAX);
    row("lbPVClass", "readOnly", true);
    row("txtPVAlarmCode", "readOnly", true);
    row("txtDevVariableFamily", "readOnly", true);
    row("lbWriteProtection", "text", QString());
    row("lbSensorUnit1", "text", QStringLiteral("?"));
    row("lbLSLUnit", "text", QStringLiteral("?"));
    row("groupBox_13", "title", QStringLiteral("Сенсор"));
    row("groupBox", "title", QString());
    row("gpbxDevVariables", "title", QString());
    row("label_9", "text", QStringLiteral("Расширенный\nстатус:"));
    row("lbRangeMin", "text",
        QStringLiteral(" МИН значение PV для преобразования в выходной сигнал постоянного тока 4 мА:"));
    row("btnAdjust20mA", "text", QStringLiteral("Калибровка 20 мА"));
    row("btnReadCfgFromDevice", "text", QStringLiteral("Read from device"));
    row("btnWriteCfgInDevice", "text", QStringLiteral("Write in device"));
    row("tabRangeWidget", "currentIndex", 0);
    row("tabWidget", "currentIndex", 0);
    row("tableWidgetDV", "maximumHeight", 230);
    row("tableWidgetDV", "columnCount", 5);
    row("DefaultDeviceWidget", "minimumWidth", 600);
}

void tst_DefaultDeviceWidget::formWidgets()
{
    QFETCH(QString, name);
    QFETCH(QString, property);
    QFETCH(QVariant, value);

    QWidget *shown = name == QLatin1String("DefaultDeviceWidget") ? m_editor.get()
                                                                  : widget<QWidget>(qPrintable(name));
    const QVariant actual = shown->property(qPrintable(property));
    QVERIFY2(actual.isValid(), qPrintable(property));
    QCOMPARE(actual.toString(), value.toString());
    QCOMPARE(m_editor->objectName(), QStringLiteral("DefaultDeviceWidget"));
    QCOMPARE(tabTexts(widget<QTabWidget>("tabRangeWidget")),
             (QStringList { "Ввод значений", "Из первичной переменной прибора" }));
    QCOMPARE(tabTexts(widget<QTabWidget>("tabWidget")),
             (QStringList { "Динамические переменные", "Переменные устройства" }));
}

QTEST_MAIN(tst_DefaultDeviceWidget)
#include "tst_defaultdevicewidget.moc"
