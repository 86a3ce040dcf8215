/*
 * Drives the generic editor against a simulated HART 7 device and checks three sides of each
 * action: the command bytes sent, the message boxes raised and what the fields or the parameter
 * map hold afterwards. A fresh editor is started before each data row and stopped after it, so no
 * adjust mode or stored value passes from one row to the next. A test binds the editor to the
 * device, mostly identifies it, then prepares dialog answers and simulator faults, and only then
 * clicks a button. That order matters, because the results are read straight after the click.
 */
#include "defaultdevicewidgettest.h"

#include <QDoubleSpinBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace {

using Button = QMessageBox::StandardButton;

// Serves two purposes: it makes request bytes readable when a comparison fails, and it gives the
// simulator the reply data of an injected fault as text. The byte 12 becomes "0c", with the
// leading zero kept.
QString hexOf(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

} // namespace

// The generic editor's analog-output side: the sensor and range groups, the
// fixed loop current and the way every exit releases it, the current and
// zero trims behind their questions, and the range ends from the PV.
class tst_DefaultDeviceWidgetOutput : public QObject, private DefaultEditorFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sensorAndRange_data();
    void sensorAndRange();
    void wideRange();
    void fixedCurrent();
    void leavingReleasesLoop_data();
    void leavingReleasesLoop();
    void currentTrim_data();
    void currentTrim();
    void zeroTrim_data();
    void zeroTrim();
    void rangeFromPV_data();
    void rangeFromPV();

private:
    // Returns the texts of the recorded messages with exactly this title, in the order they were
    // shown, so one comparison checks wording, number and order of the questions.
    QStringList messagesTitled(const QString &title) const;
};

void tst_DefaultDeviceWidgetOutput::initTestCase()
{
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
    // The expected texts below depend on this: numbers carry a decimal comma, as in "-50,5" or
    // "0,012 kPa".
    showRussianNumbers();
}

void tst_DefaultDeviceWidgetOutput::init()
{
    QVERIFY(startEditor());
}

void tst_DefaultDeviceWidgetOutput::cleanup()
{
    // Also runs after the row that destroys the editor itself, when m_editor and both spies are
    // already empty.
    QVERIFY(stopEditor());
}

QStringList tst_DefaultDeviceWidgetOutput::messagesTitled(const QString &title) const
{
    QStringList texts;
    for (const FakeUserDialogs::Message &message : std::as_const(m_user->messages)) {
        if (message.title == title)
            texts.append(message.text);
    }
    return texts;
}

// ------------------------------------------------------ sensor and range

void tst_DefaultDeviceWidgetOutput::sensorAndRange_data()
{
    // A QVariant, so that an invalid value can stand for a key the map does not have; an int
    // column could not tell that from 0.
    QTest::addColumn<QVariant>("protection");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<int>("alarm");
    QTest::addColumn<QString>("alarmText");

    const QString notice = QStringLiteral("write protection is enabled");
    // Each row pairs a protection state with an unrelated alarm code, so four rows cover four
    // cases of both. Only protection 1 gives a notice; alarm code 254 has no text and shows "?".
    QTest::newRow("protected") << QVariant(1) << notice << 239 << "Hold Last Output Value";
    QTest::newRow("not protected") << QVariant(0) << "" << 245 << "Manufacturer Specific";
    QTest::newRow("not applicable") << QVariant(250) << "" << 254 << "?";
    QTest::newRow("not known") << QVariant() << "" << 0 << "High";
}

// The groups show the parameter map: the sensor with its unit in the PV's
// classification, the range, the protection notice and the alarm selection,
// the transfer function, and the PV units of the PV's classification.
void tst_DefaultDeviceWidgetOutput::sensorAndRange()
{
    QFETCH(QVariant, protection);
    QFETCH(QString, notice);
    QFETCH(int, alarm);
    QFETCH(QString, alarmText);

    bindTo(Hart7);
    setValues(m_device, {
            { "sensor_range_min", -50.5f }, { "sensor_range_max", 200.25f }, { "sensor_minimum_range", 1.0f },
            { "sensor_number", 4711 }, { "sensor_unit_code", 12 }, { "PV_class_code", 65 },
            { "range_unit_code", 237 }, { "range_min", -0.1f }, { "range_max", 16.0f },
            { "conversion_function", 1 }, { "PV_unit_code", 237 }, { "PV_alarm_selection_code", alarm },
    });
    // The row without a value must leave the key out of the map, as the last check of this test
    // compares the key's presence with the validity of this value.
    if (protection.isValid())
        m_device->setDeviceInfo(QStringLiteral("write_protection"), protection);
    m_editor->showDeviceInfoInFields();

    QCOMPARE(widget<QLabel>("lbSensorRangeMin")->text(), QStringLiteral("-50,5"));
    QCOMPARE(widget<QLabel>("lbSensorRangeMax")->text(), QStringLiteral("200,25"));
    QCOMPARE(widget<QLabel>("lbSensorMinimumRange")->text(), QStringLiteral("1"));
    QCOMPARE(widget<QSpinBox>("spnSensorNumber")->value(), 4711);
    for (const char *name : { "lbSensorUnit1", "lbSensorUnit2", "lbSensorUnit3" })
        QCOMPARE(widget<QLabel>(name)->text(), QStringLiteral("kPa"));
    // The stored -0.1f widens to about -0.1000000015, too far from -0.1 for QCOMPARE's tolerance
    // on doubles. The check holds because a QDoubleSpinBox rounds a value to its decimals.
    QCOMPARE(widget<QDoubleSpinBox>("dspnRangeMin")->value(), -0.1);
    QCOMPARE(widget<QDoubleSpinBox>("dspnRangeMax")->value(), 16.0);
    QCOMPARE(widget<QLabel>("lbUnitMinRange")->text(), QStringLiteral("MPa"));
    QCOMPARE(widget<QLabel>("lbUnitMaxRange")->text(), QStringLiteral("MPa"));
    QCOMPARE(widget<QLabel>("lbWriteProtection")->text(), notice);
    QCOMPARE(widget<QLineEdit>("txtPVAlarmCode")->text(), alarmText);
    QCOMPARE(widget<QComboBox>("cmbTransferFunction")->currentData().toInt(), 1);
    auto *units = widget<QComboBox>("cmbInputUnits");
    // The count is that of the units offered for class 65, so adding a unit to that class changes
    // it.
    QCOMPARE(units->count(), 16);
    QCOMPARE(units->currentText(), QStringLiteral("MPa (MPa)"));

    // Showing is no change, and reading adds no keys to the map.
    QVERIFY(m_editor->m_writeParameters.isEmpty());
    QCOMPARE(m_device->hasDeviceInfoParam(QStringLiteral("write_protection")), protection.isValid());
}

// Ranges beyond a few thousand units are shown and written as they are.
void tst_DefaultDeviceWidgetOutput::wideRange()
{
    bindTo(Hart7);
    QVERIFY(identify());
    // Set after the identification, so the range under test stands whatever the identification
    // stored.
    setValues(m_device, { { "range_unit_code", 12 }, { "range_min", 0.0f }, { "range_max", 16000.0f } });
    m_editor->showDeviceInfoInFields();
    // Takes the place of reading the configuration, which keeps read commands out of the list
    // compared below.
    m_editor->m_hasReadedConfig = true;
    auto *rangeMin = widget<QDoubleSpinBox>("dspnRangeMin");
    auto *rangeMax = widget<QDoubleSpinBox>("dspnRangeMax");
    QCOMPARE(rangeMax->value(), 16000.0);

    rangeMin->setValue(-2500.5);
    // Both new ends are exact as floats: 1.0e7 lies below 2^24 and -2500.5 needs only a half. The
    // comparisons below therefore see no rounding.
    rangeMax->setValue(1.0e7);
    m_user->answers = { QMessageBox::Yes };
    button("btnWriteCfgInDevice")->click();

    QCOMPARE(commands(), QList<int> { 35 });
    // The request carries the unit code first (0x0c is 12, kPa), then the upper end and then the
    // lower one, not the order in which the fields were filled.
    QCOMPARE(hexOf(requestData(35)), hexOf(QByteArray::fromHex("0c") + floatBytes(1.0e7f) + floatBytes(-2500.5f)));
    QVERIFY2(completed(), qPrintable(finalText()));
    // Looks into the simulator itself, so the value must have been accepted and stored there, not
    // merely sent.
    QCOMPARE(m_sim.device(Hart7).value("range_max").toDouble(), 1.0e7);
}

// ---------------------------------------------------------- loop current

// The field shows the current the device fixed; a failure leaves the typed
// value, and leaving the fixed mode leaves the field alone.
void tst_DefaultDeviceWidgetOutput::fixedCurrent()
{
    bindTo(Hart7);
    QVERIFY(identify());
    auto *fixed = widget<QDoubleSpinBox>("dspnFixedCurrent");

    fixed->setValue(12.0);
    // Not a failure: the injected data replaces the reply, giving 11.98 for a request of 12. Only
    // with two different values can the test tell the device's answer from the typed number.
    m_sim.injectFault(Hart7, QJsonObject { { "command", 40 }, { "data", hexOf(floatBytes(11.98f)) } });
    button("btnSetFixedCurrent")->click();
    QCOMPARE(commands(), QList<int> { 40 });
    QCOMPARE(requestData(40), floatBytes(12.0f));
    QVERIFY2(completed(), qPrintable(finalText()));
    QCOMPARE(fixed->value(), 11.98);
    QCOMPARE(int(m_editor->m_adjustMode), int(MainDeviceWidget::Current));

    forgetExchanges();
    fixed->setValue(15.5);
    m_sim.injectFault(Hart7, QJsonObject { { "command", 40 }, { "response_code", 6 } });
    button("btnSetFixedCurrent")->click();
    QCOMPARE(commands(), QList<int> { 40 });
    QVERIFY(!completed());
    QCOMPARE(fixed->value(), 15.5);
    // The refusal concerns only the new value. The loop is still fixed from the first press, so
    // the mode has to stay Current for the editor to know there is something to release.
    QCOMPARE(int(m_editor->m_adjustMode), int(MainDeviceWidget::Current));

    // The second press comes when the mode is already NoAdjust and must still send command 40 with
    // 0: the button releases unconditionally, unlike closing, which sends nothing once the loop is
    // released.
    for (int press = 0; press < 2; ++press) {
        forgetExchanges();
        button("btnResetFixedCurrent")->click();
        QCOMPARE(commands(), QList<int> { 40 });
        QCOMPARE(requestData(40), floatBytes(0.0f));
        QVERIFY2(completed(), qPrintable(finalText()));
        QCOMPARE(fixed->value(), 15.5);
        QCOMPARE(int(m_editor->m_adjustMode), int(MainDeviceWidget::NoAdjust));
    }
}

void tst_DefaultDeviceWidgetOutput::leavingReleasesLoop_data()
{
    QTest::addColumn<QString>("way");
    // Only the beginning of the exchange, since an identification or a write may go on with
    // further commands. For the identification, 40 before 0 means the loop is released before the
    // device is addressed anew.
    QTest::addColumn<QList<int>>("first");

    QTest::newRow("closing the program") << "close" << QList<int> { 40 };
    QTest::newRow("a new identification") << "identify" << QList<int> { 40, 0 };
    QTest::newRow("the editor going away") << "destroy" << QList<int> { 40 };
    // The write asks first whether to leave the fixed mode.
    QTest::newRow("writing the configuration") << "write" << QList<int> { 40, 47 };
    QTest::newRow("released before") << "reset, close" << QList<int> { 40 };
}

// A fixed loop never stays fixed when the user leaves: every way out
// releases it, without any access code, as the device knows none.
void tst_DefaultDeviceWidgetOutput::leavingReleasesLoop()
{
    QFETCH(QString, way);
    QFETCH(QList<int>, first);

    bindTo(Hart7);
    QVERIFY(identify());
    assumeRead();
    button("btnSetFixedCurrent")->click();
    QVERIFY2(completed(), qPrintable(finalText()));
    // Drops the command 40 that fixed the loop, so the count below sees only the release.
    forgetExchanges();

    if (way == "close") {
        emit m_editor->closeApplication();
    } else if (way == "identify") {
        // The button belongs to the CommonWidget inside the editor, so it is looked up there and
        // not through the editor's own button() helper.
        field<QPushButton>(m_editor->findChild<CommonWidget *>(), "btnCheck")->click();
    } else if (way == "destroy") {
        // The spies watch the editor and go before it. From here on m_editor is null, which is why
        // the mode is checked only under a condition at the end.
        m_finalSpy.reset();
        m_stepSpy.reset();
        m_editor.reset();
    } else if (way == "write") {
        auto *function = widget<QComboBox>("cmbTransferFunction");
        // Chosen by its code, not its position. This change gives the write something to send, the
        // command 47 expected after the release.
        function->setCurrentIndex(function->findData(2));
        m_user->answers = { QMessageBox::Yes };
        button("btnWriteCfgInDevice")->click();
        QCOMPARE(m_user->messages.first().title, QStringLiteral("Adjustment"));
    } else {
        button("btnResetFixedCurrent")->click();
        emit m_editor->closeApplication();
    }

    const QList<int> sent = commands();
    // If fewer commands were sent than expected, mid() returns a shorter list and the comparison
    // fails without reading past the end.
    QCOMPARE(sent.mid(0, first.size()), first);
    QVERIFY(!sent.contains(170));
    // Exactly one release: in the "reset, close" row the button has sent it, and closing must not
    // add a second.
    QCOMPARE(sent.count(40), 1);
    QCOMPARE(requestData(40), floatBytes(0.0f));
    if (m_editor)
        QCOMPARE(int(m_editor->m_adjustMode), int(MainDeviceWidget::NoAdjust));
}

// ----------------------------------------------------------------- trims

void tst_DefaultDeviceWidgetOutput::currentTrim_data()
{
    QTest::addColumn<bool>("upper");
    QTest::addColumn<double>("measured");
    QTest::addColumn<QList<Button>>("answers");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<QList<int>>("sent");

    // Compared character by character, including the spacing around "=", which differs between the
    // 4 mA and the 20 mA question.
    const QStringList lower { "Have you set fixed loop current value at 4 mA ?",
                              "Do you really want to set the measured current value=3,98 as 4 mA ?" };
    const QStringList upper { "Have you set fixed loop current value at 20 mA ?",
                              "Do you really want to set the measured current value =20,03 as 20 mA ?" };
    const QList<Button> yes { QMessageBox::Yes, QMessageBox::Yes };
    QTest::newRow("4 mA") << false << 3.98 << yes << lower << QList<int> { 45 };
    QTest::newRow("20 mA") << true << 20.03 << yes << upper << QList<int> { 46 };
    // Cancel at the first question ends the trim, so the second question, with the measured value,
    // never appears and nothing is sent.
    QTest::newRow("4 mA, loop not fixed") << false << 3.98 << QList<Button> { QMessageBox::Cancel }
                                          << lower.mid(0, 1) << QList<int>();
    QTest::newRow("20 mA, value not confirmed")
            << true << 20.03 << QList<Button> { QMessageBox::Yes, QMessageBox::Cancel } << upper << QList<int>();
}

// Two questions, Cancel by default, then the measured current goes to the
// device.
void tst_DefaultDeviceWidgetOutput::currentTrim()
{
    QFETCH(bool, upper);
    QFETCH(double, measured);
    QFETCH(QList<Button>, answers);
    QFETCH(QStringList, questions);
    QFETCH(QList<int>, sent);

    bindTo(Hart7);
    QVERIFY(identify());
    widget<QDoubleSpinBox>("dspnMeasuringCurrent")->setValue(measured);
    m_user->answers = answers;

    button(upper ? "btnAdjust20mA" : "btnAdjust4mA")->click();

    const QString title = upper ? QStringLiteral("20mA adjustment") : QStringLiteral("4mA adjustment");
    QCOMPARE(messagesTitled(title), questions);
    // Goes through all messages, not just those with the trim's title, so an unexpected extra box
    // with other buttons fails here too.
    for (const FakeUserDialogs::Message &message : std::as_const(m_user->messages)) {
        QCOMPARE(message.icon, QMessageBox::Warning);
        QCOMPARE(message.buttons, QMessageBox::StandardButtons(QMessageBox::Yes | QMessageBox::Cancel));
        QCOMPARE(message.defaultButton, QMessageBox::Cancel);
        QCOMPARE(message.escapeButton, QMessageBox::Cancel);
    }
    QCOMPARE(commands(), sent);
    if (!sent.isEmpty()) {
        // The field holds a double but the request carries a float, so 3.98 is narrowed first; the
        // map must then hold that same float.
        QCOMPARE(requestData(sent.first()), floatBytes(float(measured)));
        QVERIFY2(completed(), qPrintable(finalText()));
        const QString key = upper ? QStringLiteral("adjust_20mA") : QStringLiteral("adjust_4mA");
        QCOMPARE(m_device->getDeviceInfoFloat(key), float(measured));
    }
}

void tst_DefaultDeviceWidgetOutput::zeroTrim_data()
{
    QTest::addColumn<Button>("answer");
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("zeroSent");
    // A cancelled trim counts no step although the PV was read; a refused one counts the read
    // only, and a confirmed one the read and command 43.
    QTest::addColumn<int>("steps");

    const QJsonObject none;
    QTest::newRow("confirmed") << QMessageBox::Yes << none << true << true << 2;
    QTest::newRow("cancelled") << QMessageBox::Cancel << none << true << false << 0;
    QTest::newRow("the device refuses")
            << QMessageBox::Yes << QJsonObject { { "command", 43 }, { "response_code", 6 } } << true << true << 1;
    QTest::newRow("the PV cannot be read")
            << QMessageBox::Yes << QJsonObject { { "command", 3 }, { "response_code", 6 } } << false << false << 0;
}

// The present PV, read first, is quoted in the question; the read counts as
// the first of the trim's two steps (the steps counted here are the
// editor's, the PV page counts its read on its own).
void tst_DefaultDeviceWidgetOutput::zeroTrim()
{
    QFETCH(Button, answer);
    QFETCH(QJsonObject, fault);
    QFETCH(bool, asked);
    QFETCH(bool, zeroSent);
    QFETCH(int, steps);

    // JSON values are copies, so the changed variable is put back into the array and the whole
    // array into the device; the other variables stay as they were.
    QJsonArray variables = m_sim.device(Hart7).value("device_variables").toArray();
    QJsonObject pv = variables.at(0).toObject();
    pv.insert("value", 0.0123);
    variables.replace(0, pv);
    QVERIFY(m_sim.updateDevice(Hart7, QJsonObject { { "device_variables", variables } }));
    bindTo(Hart7);
    QVERIFY(identify());
    // Injected after the identification, so that the fault meets the trim's own commands 3 or 43.
    if (!fault.isEmpty())
        m_sim.injectFault(Hart7, fault);
    m_user->answers = { answer };

    button("btnAdjustZero")->click();

    const QStringList questions = messagesTitled(QStringLiteral("Zero adjustment"));
    QCOMPARE(questions.size(), asked ? 1 : 0);
    // The 0.0123 set above is quoted with three decimals, as 0,012.
    if (asked)
        QCOMPARE(questions.first(), QStringLiteral("Do you want to set current\nPrimary Variable value=0,012 kPa\nas "
                                                   "Zero Value ?"));
    else
        QCOMPARE(messagesTitled(QStringLiteral("Reading the primary variable")).size(), 1);
    QCOMPARE(commands().contains(43), zeroSent);
    QCOMPARE(m_stepSpy->size(), steps);
    // Command 43 leaves the editor in the refused case as well; the trim counts as completed only
    // when both steps were made.
    if (zeroSent)
        QCOMPARE(completed(), steps == 2);
}

// ------------------------------------------------------- range from PV

void tst_DefaultDeviceWidgetOutput::rangeFromPV_data()
{
    QTest::addColumn<bool>("upper");
    QTest::addColumn<Button>("answer");
    QTest::addColumn<QList<int>>("sent");

    // Command 3 reads the PV, 37 or 36 makes it the lower or upper end, and 15 reads the range
    // back for the field. Cancel stops after the first.
    QTest::newRow("lower, confirmed") << false << QMessageBox::Yes << QList<int> { 3, 37, 15 };
    QTest::newRow("upper, confirmed") << true << QMessageBox::Yes << QList<int> { 3, 36, 15 };
    QTest::newRow("upper, cancelled") << true << QMessageBox::Cancel << QList<int> { 3 };
}

// The present PV becomes a range end; the range field shows it.
void tst_DefaultDeviceWidgetOutput::rangeFromPV()
{
    QFETCH(bool, upper);
    QFETCH(Button, answer);
    QFETCH(QList<int>, sent);

    bindTo(Hart7);
    QVERIFY(identify());
    m_user->answers = { answer };

    button(upper ? "btnSaveMaxByPV" : "btnSaveMinByPV")->click();

    QCOMPARE(commands(), sent);
    QCOMPARE(messagesTitled(QStringLiteral("Setting the conversion range")).size(), 1);
    auto *field = widget<QDoubleSpinBox>(upper ? "dspnRangeMax" : "dspnRangeMin");
    // The test never types 42.5, so it can only have come from the device; after Cancel the field
    // keeps its 0.
    QCOMPARE(field->value(), answer == QMessageBox::Yes ? 42.5 : 0.0);
}

// The class is defined in this source file, so its moc output has to be included here, after the
// definition.
QTEST_MAIN(tst_DefaultDeviceWidgetOutput)
#include "tst_defaultdevicewidgetoutput.moc"
