#include "defaultdevicewidgettest.h"

#include <QDoubleSpinBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextEdit>
#include <QTranslator>

namespace {

const char *const DetailKeys[] = { "dev_variable_sensor", "dev_variable_limits_unit_code", "dev_variable_usl",
                                   "dev_variable_lsl",    "dev_variable_damping_value",    "dev_variable_span" };

QStringList headerTexts(const QTableWidget *table)
{
    QStringList texts;
    for (int column = 0; column < table->columnCount(); ++column)
        texts.append(table->horizontalHeaderItem(column)->text());
    return texts;
}

} // namespace

// The generic editor's variables: the PV, SV, TV and QV assignment lists
// and classifications, the table of device variables with the extended
// status, and the details of the selected device variable.
class tst_DefaultDeviceWidgetVariables : public QObject, private DefaultEditorFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void assignmentLists_data();
    void assignmentLists();
    void assignments();
    void table_data();
    void table();
    void extendedStatus_data();
    void extendedStatus();
    void details_data();
    void details();
    void detailsWhileBusy();
    void wideAndFineLimits();
    void languageChange();

private:
    // Slots as command 9 leaves them, the variables of the simulated device
    // in order; slot 3 lacks its class and unit. Slots without an answer
    // hold only the codes asked for.
    void setSlots(const QList<int> &codes, bool answered = true);
    QTableWidget *dvTable() const { return widget<QTableWidget>("tableWidgetDV"); }
};

void tst_DefaultDeviceWidgetVariables::initTestCase()
{
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
    showRussianNumbers();
}

void tst_DefaultDeviceWidgetVariables::init()
{
    QVERIFY(startEditor());
}

void tst_DefaultDeviceWidgetVariables::cleanup()
{
    QVERIFY(stopEditor());
}

void tst_DefaultDeviceWidgetVariables::setSlots(const QList<int> &codes, bool answered)
{
    for (const int code : codes) {
        const QString slot = QStringLiteral("slot_%1_").arg(code);
        m_device->setDeviceInfo(slot + "code", code);
        if (!answered)
            continue;
        m_device->setDeviceInfo(slot + "value", 20.0f + float(code) + 0.1f);
        m_device->setDeviceInfo(slot + "status", 0xC0);
        if (code == 3)
            continue;
        m_device->setDeviceInfo(slot + "class", code == 0 ? 65 : 64);
        m_device->setDeviceInfo(slot + "unit_code", code == 0 ? 12 : 32);
    }
}

// ------------------------------------------------------ assignment lists

void tst_DefaultDeviceWidgetVariables::assignmentLists_data()
{
    QTest::addColumn<QVariant>("count");
    QTest::addColumn<QList<int>>("pv");
    QTest::addColumn<QList<int>>("sv");
    QTest::addColumn<QList<int>>("tv");
    QTest::addColumn<QList<int>>("qv");

    const QList<int> unknown { 252 };
    QTest::newRow("negative") << QVariant(-1) << unknown << unknown << unknown << unknown;
    QTest::newRow("missing") << QVariant() << QList<int> { 252, 0 } << unknown << unknown << unknown;
    QTest::newRow("0") << QVariant(0) << QList<int> { 252, 0 } << unknown << unknown << unknown;
    QTest::newRow("1") << QVariant(1) << QList<int> { 252, 0, 1 } << unknown << unknown << unknown;
    const QList<int> upTo2 { 252, 0, 1, 2 };
    QTest::newRow("2") << QVariant(2) << upTo2 << upTo2 << unknown << unknown;
    const QList<int> upTo3 { 252, 0, 1, 2, 3 };
    QTest::newRow("3") << QVariant(3) << upTo3 << upTo3 << upTo3 << unknown;
    const QList<int> upTo5 { 252, 0, 1, 2, 3, 4, 5 };
    QTest::newRow("5") << QVariant(5) << upTo5 << upTo5 << upTo5 << upTo5;
}

// "Unknown" and the device variables 0 to the device's count; SV, TV and
// QV only when the device has that many. Nothing is chosen and the lists
// wait, disabled, for the assignments.
void tst_DefaultDeviceWidgetVariables::assignmentLists()
{
    QFETCH(QVariant, count);
    QFETCH(QList<int>, pv);
    QFETCH(QList<int>, sv);
    QFETCH(QList<int>, tv);
    QFETCH(QList<int>, qv);

    const QList<QComboBox *> lists { widget<QComboBox>("cmbPVDevVariable"), widget<QComboBox>("cmbSVDevVariable"),
                                     widget<QComboBox>("cmbTVDevVariable"), widget<QComboBox>("cmbQVDevVariable") };
    // Without a device the lists are only emptied.
    m_editor->initDeviceVariableComboBoxes();
    for (QComboBox *list : lists) {
        QCOMPARE(list->count(), 0);
        QVERIFY(!list->isEnabled());
    }

    bindTo(Hart7);
    if (count.isValid())
        m_device->setDeviceInfo(QStringLiteral("dev_variables_count"), count);
    m_editor->initDeviceVariableComboBoxes();

    QCOMPARE(itemCodes(lists.at(0)), pv);
    QCOMPARE(itemCodes(lists.at(1)), sv);
    QCOMPARE(itemCodes(lists.at(2)), tv);
    QCOMPARE(itemCodes(lists.at(3)), qv);
    for (QComboBox *list : lists) {
        QCOMPARE(list->currentIndex(), -1);
        QVERIFY(!list->isEnabled());
        QCOMPARE(list->itemText(0), QStringLiteral("Unknown"));
    }
    if (pv.size() > 1)
        QCOMPARE(itemTexts(lists.at(0)).last(), QStringLiteral("Variable %1").arg(pv.last()));
    QCOMPARE(m_device->hasDeviceInfoParam(QStringLiteral("dev_variables_count")), count.isValid());
}

// An "Unknown" assignment cannot be changed; any other one can, also one
// the list does not offer. A list without an assignment keeps its state.
void tst_DefaultDeviceWidgetVariables::assignments()
{
    bindTo(Hart7);
    setValues(m_device, { { "dev_variables_count", 3 }, { "PV_dev_variable_code", 252 },
                          { "SV_dev_variable_code", 1 }, { "TV_dev_variable_code", 7 },
                          { "PV_class_code", 65 }, { "SV_class_code", 64 } });
    m_editor->showDeviceInfoInFields();

    auto *pv = widget<QComboBox>("cmbPVDevVariable");
    auto *sv = widget<QComboBox>("cmbSVDevVariable");
    auto *tv = widget<QComboBox>("cmbTVDevVariable");
    auto *qv = widget<QComboBox>("cmbQVDevVariable");
    QVERIFY(!pv->isEnabled());
    QCOMPARE(pv->currentText(), QStringLiteral("Unknown"));
    QVERIFY(sv->isEnabled());
    QCOMPARE(sv->currentText(), QStringLiteral("Variable 1"));
    QVERIFY(tv->isEnabled());
    QCOMPARE(tv->currentIndex(), -1);
    QVERIFY(!qv->isEnabled());
    QCOMPARE(widget<QLineEdit>("lbPVClass")->text(), QStringLiteral("Pressure"));
    QCOMPARE(widget<QLineEdit>("lbSVClass")->text(), QStringLiteral("Temperature"));
    // A classification the device never reported shows none.
    QCOMPARE(widget<QLineEdit>("lbTVClass")->text(), QString());
    // The display adds no keys to the parameter map.
    QVERIFY(!m_device->hasDeviceInfoParam(QStringLiteral("TV_class_code")));
    QVERIFY(!m_device->hasDeviceInfoParam(QStringLiteral("QV_dev_variable_code")));

    // Showing is no change; choosing is.
    QVERIFY(m_editor->m_writeParameters.isEmpty());
    sv->setCurrentIndex(sv->findData(3));
    QCOMPARE(m_editor->m_writeParameters, QSet<QString> { "SV_dev_variable_code" });
}

// ---------------------------------------------------------------- table

void tst_DefaultDeviceWidgetVariables::table_data()
{
    QTest::addColumn<QList<int>>("slotCodes");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<int>("rows");

    QTest::newRow("slots 0, 1 and 3: up to the gap") << QList<int> { 0, 1, 3 } << true << 2;
    QTest::newRow("ten slots: the eight of command 9") << QList<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 } << true << 8;
    QTest::newRow("none") << QList<int>() << true << 0;
    // The codes the editor asked for make no row without the device's
    // answer (a HART 5 device is never asked).
    QTest::newRow("asked, not answered") << QList<int> { 0, 1 } << false << 0;
}

// One read-only row per slot; the value only of a device identified in this
// run. The details of the variable selected before are dropped.
void tst_DefaultDeviceWidgetVariables::table()
{
    QFETCH(QList<int>, slotCodes);
    QFETCH(bool, answered);
    QFETCH(int, rows);

    bindTo(Hart7);
    setSlots(slotCodes, answered);
    for (const char *key : DetailKeys)
        m_device->setDeviceInfo(QLatin1String(key), 1);
    setValues(m_device, { { "dev_variable_code", 1 }, { "dev_variable_class", 64 }, { "dev_variable_family", 4 } });
    auto *units = widget<QComboBox>("cmbDevVariableUnits");
    units->setCurrentIndex(3);

    m_editor->showDeviceVariablesInfo();

    QCOMPARE(headerTexts(dvTable()), (QStringList { "Variable", "Class", "Value", "Units", "Status" }));
    QCOMPARE(dvTable()->rowCount(), rows);
    for (int row = 0; row < rows; ++row) {
        QTableWidgetItem *variable = dvTable()->item(row, 0);
        QCOMPARE(variable->text(), QStringLiteral("Variable %1").arg(slotCodes.at(row)));
        QCOMPARE(variable->data(Qt::UserRole).toInt(), row);
        for (int column = 0; column < 5; ++column)
            QVERIFY(!(dvTable()->item(row, column)->flags() & Qt::ItemIsEditable));
        QVERIFY(dvTable()->item(row, 2)->text().isEmpty());
    }
    if (rows > 1) {
        QCOMPARE(dvTable()->item(1, 1)->text(), QStringLiteral("Temperature"));
        QCOMPARE(dvTable()->item(1, 1)->textAlignment(), int(Qt::AlignCenter));
        QCOMPARE(dvTable()->item(1, 3)->text(), QStringLiteral("\u00B0C"));
        QCOMPARE(dvTable()->item(1, 4)->text(), QStringLiteral("Good | Not Limited"));
        QCOMPARE(dvTable()->item(1, 4)->textAlignment(), int(Qt::AlignLeft | Qt::AlignVCenter));

        QVERIFY(identify());
        m_editor->showDeviceVariablesInfo();
        QCOMPARE(dvTable()->item(1, 2)->text(), QStringLiteral("21,10"));
        QCOMPARE(dvTable()->item(1, 2)->textAlignment(), int(Qt::AlignCenter));
    }
    for (const char *key : DetailKeys)
        QVERIFY2(!m_device->hasDeviceInfoParam(QLatin1String(key)), key);
    for (const char *key : { "dev_variable_code", "dev_variable_class", "dev_variable_family" })
        QVERIFY2(m_device->hasDeviceInfoParam(QLatin1String(key)), key);
    QCOMPARE(units->currentIndex(), -1);
    QVERIFY(m_editor->m_writeParameters.isEmpty());
    // Reading the slots adds no keys to the parameter map.
    for (int slot = 0; slot < 10; ++slot)
        QCOMPARE(m_device->hasDeviceInfoParam(QStringLiteral("slot_%1_code").arg(slot)), slotCodes.contains(slot));
    QVERIFY(!m_device->hasDeviceInfoParam(QStringLiteral("slot_3_class")));
}

void tst_DefaultDeviceWidgetVariables::extendedStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("lines");

    const QString maintenance = QStringLiteral("*** Device requires maintenance.");
    const QString alarm = QStringLiteral("*** Device variable is in an Alarm state.");
    QTest::newRow("3: maintenance first") << 3 << QStringList { maintenance, alarm };
    QTest::newRow("1") << 1 << QStringList { maintenance };
    QTest::newRow("2") << 2 << QStringList { alarm };
    QTest::newRow("4: not shown") << 4 << QStringList();
    QTest::newRow("0") << 0 << QStringList();
    QTest::newRow("negative") << -1 << QStringList();
}

void tst_DefaultDeviceWidgetVariables::extendedStatus()
{
    QFETCH(int, status);
    QFETCH(QStringList, lines);

    bindTo(Hart7);
    auto *text = widget<QTextEdit>("txtExtendedStatus");
    text->setPlainText(QStringLiteral("old"));
    m_device->setDeviceInfo(QStringLiteral("extended_status"), status);
    m_editor->showDeviceVariablesInfo();
    QCOMPARE(text->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts), lines);
}

// -------------------------------------------------------------- details

void tst_DefaultDeviceWidgetVariables::details_data()
{
    QTest::addColumn<bool>("identified");
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("sensor");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("unitItems");
    QTest::addColumn<bool>("askedAgain");

    const QJsonObject none;
    // The device's own details, with the units of the variable's class.
    QTest::newRow("command 54 answers") << true << none << 2 << 3131 << "\u00B0C" << 8 << true;
    // Never asked again; the slot gives unit and class.
    QTest::newRow("command 54 not implemented")
            << true << QJsonObject { { "command", 54 }, { "response_code", 64 } } << 1 << 0 << "\u00B0C" << 8
            << false;
    // Asked again at the next selection; the map has no details now.
    QTest::newRow("command 54 fails otherwise")
            << true << QJsonObject { { "command", 54 }, { "response_code", 6 } } << 1 << 0 << "?" << 77 << true;
    // A device from the configuration file is not asked.
    QTest::newRow("device not identified") << false << none << -1 << 0 << "\u00B0C" << 8 << false;
}

// Selecting a device variable shows its details: from command 54 while the
// device is known and takes it, otherwise from its slot.
void tst_DefaultDeviceWidgetVariables::details()
{
    QFETCH(bool, identified);
    QFETCH(QJsonObject, fault);
    QFETCH(int, steps);
    QFETCH(int, sensor);
    QFETCH(QString, unit);
    QFETCH(int, unitItems);
    QFETCH(bool, askedAgain);

    bindTo(Hart7);
    if (identified)
        QVERIFY(identify());
    m_device->setDeviceInfo(QStringLiteral("dev_variable_code"), 5);
    setSlots({ 0, 1, 2, 3 });
    m_editor->showDeviceVariablesInfo();
    if (!fault.isEmpty())
        m_sim.injectFault(Hart7, fault);
    auto *units = widget<QComboBox>("cmbDevVariableUnits");

    dvTable()->setCurrentCell(1, 3);

    QCOMPARE(commands(), identified ? QList<int> { 54 } : QList<int>());
    if (identified)
        QCOMPARE(requestData(54), QByteArray::fromHex("01"));
    QCOMPARE(m_finalSpy->size(), steps > 0 ? 1 : 0);
    QCOMPARE(m_stepSpy->size(), qMax(steps, 0));
    if (steps > 0)
        QCOMPARE(completed(), steps == 2);
    QCOMPARE(m_device->getDeviceInfo(QStringLiteral("dev_variable_code")).toInt(), identified ? 1 : 5);
    QCOMPARE(widget<QSpinBox>("spnVariableSensorNumber")->value(), sensor);
    for (const char *name : { "lbLSLUnit", "lbUSLUnit", "lbSpanUnit" })
        QCOMPARE(widget<QLabel>(name)->text(), unit);
    QCOMPARE(units->count(), unitItems);
    if (unit != QLatin1String("?"))
        QCOMPARE(units->currentData().toInt(), 32);
    if (steps == 2) {
        QCOMPARE(widget<QDoubleSpinBox>("dspnUSL")->value(), 150.0);
        QCOMPARE(widget<QDoubleSpinBox>("dspnLSL")->value(), -40.0);
        QCOMPARE(widget<QDoubleSpinBox>("dspnMinSpan")->value(), 5.0);
        QCOMPARE(widget<QLineEdit>("txtDevVariableFamily")->text(), QStringLiteral("Temperature"));
    }
    // Showing the details marks nothing to be written.
    QVERIFY(m_editor->m_writeParameters.isEmpty());

    // The next selection; slot 3 has neither class nor unit.
    forgetExchanges();
    dvTable()->setCurrentCell(3, 0);
    QCOMPARE(commands(), askedAgain ? QList<int> { 54 } : QList<int>());
    QCOMPARE(m_finalSpy->isEmpty(), !askedAgain);
    if (!askedAgain) {
        QCOMPARE(m_device->getDeviceInfo(QStringLiteral("dev_variable_limits_unit_code")).toInt(), 255);
        QCOMPARE(m_device->getDeviceInfo(QStringLiteral("dev_variable_class")).toInt(), 0);
        QCOMPARE(units->count(), 77);
    }
}

// While another operation runs nothing changes: command 53 still addresses
// the variable whose details are shown.
void tst_DefaultDeviceWidgetVariables::detailsWhileBusy()
{
    bindTo(Hart7);
    QVERIFY(identify());
    m_device->setDeviceInfo(QStringLiteral("dev_variable_code"), 2);
    setSlots({ 0, 1, 2 });
    m_editor->showDeviceVariablesInfo();
    widget<QSpinBox>("spnVariableSensorNumber")->setValue(77);

    QVERIFY(m_editor->initProgressBar(QStringLiteral("other"), 1));
    dvTable()->setCurrentCell(1, 0);
    m_editor->showFinalMessage(1);

    QVERIFY(commands().isEmpty());
    QCOMPARE(m_device->getDeviceInfo(QStringLiteral("dev_variable_code")).toInt(), 2);
    QCOMPARE(widget<QSpinBox>("spnVariableSensorNumber")->value(), 77);
}

// The limits of a device variable as wide and as fine as the device gives
// them: nothing is cut to the field's range or rounded away.
void tst_DefaultDeviceWidgetVariables::wideAndFineLimits()
{
    bindTo(Hart7);
    QVERIFY(identify());
    QJsonArray variables = m_sim.device(Hart7).value("device_variables").toArray();
    QJsonObject variable = variables.at(1).toObject();
    variable["usl"] = 16000000.0;
    variable["lsl"] = -16000000.0;
    variable["min_span"] = 0.004;
    variables[1] = variable;
    QVERIFY(m_sim.updateDevice(Hart7, QJsonObject { { "device_variables", variables } }));
    setSlots({ 0, 1 });
    m_editor->showDeviceVariablesInfo();

    dvTable()->setCurrentCell(1, 0);

    QVERIFY2(completed(), qPrintable(finalText()));
    QCOMPARE(widget<QDoubleSpinBox>("dspnUSL")->text(), QStringLiteral("16000000,000"));
    QCOMPARE(widget<QDoubleSpinBox>("dspnLSL")->text(), QStringLiteral("-16000000,000"));
    QCOMPARE(widget<QDoubleSpinBox>("dspnMinSpan")->text(), QStringLiteral("0,004"));
}

// The lists and the table are built anew in the new language from the
// parameter map, with nothing marked as changed and no device variable
// asked for.
void tst_DefaultDeviceWidgetVariables::languageChange()
{
    bindTo(Hart7);
    QVERIFY(identify());
    setValues(m_device, { { "dev_variables_count", 1 }, { "PV_dev_variable_code", 1 },
                          { "SV_dev_variable_code", 252 } });
    setSlots({ 0, 1 });
    m_editor->showDeviceInfoInFields();
    dvTable()->setCurrentCell(1, 0);
    QVERIFY2(completed(), qPrintable(finalText()));
    forgetExchanges();
    auto *pv = widget<QComboBox>("cmbPVDevVariable");
    QSignalSpy changed(m_editor.get(), &DeviceWidget::changed);

    QTranslator russian;
    QVERIFY(russian.load(":/lang/ru_ru.qm"));
    QCoreApplication::installTranslator(&russian);
    QTRY_COMPARE(pv->currentText(), QStringLiteral("Переменная 1"));
    QCOMPARE(pv->itemText(0), QStringLiteral("Неизвестно"));
    QVERIFY(pv->isEnabled());
    QVERIFY(!widget<QComboBox>("cmbSVDevVariable")->isEnabled());
    QCOMPARE(headerTexts(dvTable()), (QStringList { "Переменная", "Класс", "Значение", "Ед.изм", "Статус" }));
    QCOMPARE(dvTable()->rowCount(), 2);
    QCOMPARE(dvTable()->item(1, 0)->text(), QStringLiteral("Переменная 1"));

    QCoreApplication::removeTranslator(&russian);
    QTRY_COMPARE(pv->currentText(), QStringLiteral("Variable 1"));
    QVERIFY(m_editor->m_writeParameters.isEmpty());
    QVERIFY(changed.isEmpty());
    QVERIFY(commands().isEmpty());
    // Changes after the refill are the user's again.
    pv->setCurrentIndex(pv->findData(0));
    QCOMPARE(m_editor->m_writeParameters, QSet<QString> { "PV_dev_variable_code" });
}

QTEST_MAIN(tst_DefaultDeviceWidgetVariables)
#include "tst_defaultdevicewidgetvariables.moc"
