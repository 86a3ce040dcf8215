#include "editor/commonwidget.h"
#include "measure/measurewidget.h"
#include "quell7widgettest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>

#include <array>
#include <cmath>
#include <limits>

namespace {

// A command 33 answer as the poll thread hands it on; an invalid value is a
// slot that the answer did not fill.
QVariantMap reading(const QVariant &slot0, const QVariant &slot1, const QVariant &slot2,
                    const std::array<int, 3> &units)
{
    QVariantMap map { { "slot_3_value", QVariant() }, { "slot_3_unit_code", QVariant() },
                      { "statusCode", "00 00" }, { "statusText", QString() } };
    const QVariant values[] = { slot0, slot1, slot2 };
    for (int slot = 0; slot < 3; ++slot) {
        map.insert(QStringLiteral("slot_%1_value").arg(slot), values[slot]);
        map.insert(QStringLiteral("slot_%1_unit_code").arg(slot),
                   values[slot].isValid() ? QVariant(units[slot]) : QVariant());
    }
    return map;
}

QVariantMap failedReading()
{
    return { { "slot_0_value", 0.0 }, { "statusCode", QString() }, { "errorText", "Timeout***" } };
}

bool defined(const QVariant &value)
{
    return value.isValid() && std::isfinite(value.toFloat());
}

QColor textColour(QWidget *field)
{
    return field->palette().color(QPalette::Text);
}

const float Infinity = std::numeric_limits<float>::infinity();
const float NotANumber = std::numeric_limits<float>::quiet_NaN();
const QString Undefined = QStringLiteral("<p style=\"color: red; \">Undefined</p>");

} // namespace

// The pH analyser editor's live work against the simulated Quell-7: the
// buffer-solution graduation with its readings, saving a point and every
// way out of it; the input adjustment's readings and adjustments; and
// measurement polling beside the live readings. Single readings are handed
// to the editor directly.
class tst_Quell7WidgetGraduation : public QObject, private Quell7EditorFixture
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        showRussianNumbers();
        QVERIFY(startLine());
    }
    void cleanupTestCase() { stopLine(); }
    void init() { startEditor(); }
    void cleanup() { QVERIFY(stopEditor()); }

    void bufferReading_data();
    void bufferReading();
    void bufferPollFails();
    void readingsWithSpareBytes();
    void switchingPoints();
    void savePoint_data();
    void savePoint();
    void bufferValueSetDuringReadings_data();
    void bufferValueSetDuringReadings();
    void waysOutOfGraduation_data();
    void waysOutOfGraduation();
    void graduationInMetrology_data();
    void graduationInMetrology();
    void graduationHoldsTheEditor();

    void adjustReading_data();
    void adjustReading();
    void adjustPollFails();
    void adjustSteps_data();
    void adjustSteps();
    void storedPointBeyondField_data();
    void storedPointBeyondField();
    void pastedPointLimit_data();
    void pastedPointLimit();
    void pollersTogether_data();
    void pollersTogether();
    void adjustmentBesideLiveReadings();

private:
    // A graduation of that type started and the point's readings up to the
    // first one.
    void startBufferPoint(int type, int point);
    bool feed(const char *slot, const QVariantMap &reading);
};

void tst_Quell7WidgetGraduation::startBufferPoint(int type, int point)
{
    widget<QComboBox>("cmbGrdType")->setCurrentIndex(type);
    button("btnStartGraduation")->click();
    QVERIFY(!button("btnStopGraduation")->isHidden());
    button(point == 1 ? "btnStartPoint_1" : "btnStartPoint_2")->click();
    QCOMPARE(page(point == 1 ? "stackedWidgetPoint_1" : "stackedWidgetPoint_2"), 1);
    QTRY_VERIFY(!widget<QLineEdit>(point == 1 ? "txtU_p1" : "txtU_p2")->text().isEmpty());
    QVERIFY(m_device->isPolled());
}

// One reading handed to the editor as the poll thread's answers reach it.
bool tst_Quell7WidgetGraduation::feed(const char *slot, const QVariantMap &reading)
{
    return QMetaObject::invokeMethod(m_editor.get(), slot, Q_ARG(QVariantMap, reading));
}

// ------------------------------------------------------------ graduation

void tst_Quell7WidgetGraduation::bufferReading_data()
{
    QTest::addColumn<QVariant>("voltage");
    QTest::addColumn<QVariant>("ph");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("drift");
    QTest::addColumn<int>("colour");

    // After the simulated device's first reading of -1.2 mV.
    QTest::newRow("settled: drift 0.05") << QVariant(-1.25f) << QVariant(7.0f) << "" << "0,05" << int(Qt::darkGreen);
    QTest::newRow("drifting: 0.2") << QVariant(1.4f) << QVariant(7.0f) << "" << "0,20" << int(Qt::magenta);
    // A pH not measured shows none, so that it cannot be saved either.
    QTest::newRow("pH minus infinity") << QVariant(-1.25f) << QVariant(-Infinity) << Undefined << "0,05"
                                       << int(Qt::black);
    QTest::newRow("pH not a number") << QVariant(-1.25f) << QVariant(NotANumber) << Undefined << "0,05"
                                     << int(Qt::black);
    QTest::newRow("pH not measured") << QVariant(-1.25f) << QVariant() << Undefined << "0,05" << int(Qt::black);
    QTest::newRow("voltage not measured: no drift known") << QVariant() << QVariant(7.0f) << "" << ""
                                                          << int(Qt::magenta);
}

// A reading of a measured point shows only what this answer measured; the
// drift since the previous reading colours the pH, and only a defined pH
// can be saved while the readings run.
void tst_Quell7WidgetGraduation::bufferReading()
{
    QFETCH(QVariant, voltage);
    QFETCH(QVariant, ph);
    QFETCH(QString, status);
    QFETCH(QString, drift);
    QFETCH(int, colour);

    startBufferPoint(0, 1);
    // The first reading always drifts; a drift of 2000 mV or more is not
    // shown.
    auto *phField = widget<QDoubleSpinBox>("dspnPH_p1");
    auto *voltageField = widget<QLineEdit>("txtU_p1");
    const QString millivolts = Device::getUnitCodeText(36, 0);
    QCOMPARE(voltageField->text(), "-1,20 " + millivolts);
    QCOMPARE(widget<QLineEdit>("txtT_p1")->text(), "25,30 " + Device::getUnitCodeText(32, 0));
    QCOMPARE(widget<QLabel>("lbDeltaU_1")->text(), QString());
    QCOMPARE(textColour(phField), QColor(Qt::magenta));
    QCOMPARE(phField->value(), 7.02);
    QCOMPARE(phField->suffix(), " " + Device::getUnitCodeText(59, 0));
    QVERIFY(button("btnSetPH_p1")->isEnabled());

    QVERIFY(feed("updateBufferInfoByResponsePT33", reading(QVariant(), voltage, ph, { 32, 36, 59 })));

    // The readings show numbers as the pH field beside them does.
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    QCOMPARE(widget<QLabel>("lbNan_p1")->text(), status);
    QCOMPARE(voltageField->text(),
             voltage.isValid() ? russian.toString(voltage.toFloat(), 'f', 2) + " " + millivolts : "Undefined");
    QCOMPARE(widget<QLineEdit>("txtT_p1")->text(), QStringLiteral("Undefined"));
    QCOMPARE(widget<QLabel>("lbDeltaU_1")->text(), drift);
    QCOMPARE(textColour(phField), QColor(Qt::GlobalColor(colour)));
    QCOMPARE(button("btnSetPH_p1")->isEnabled(), defined(ph));
    QCOMPARE(phField->cleanText(), defined(ph) ? QStringLiteral("7,00") : QString());
    QVERIFY(button("btnGetPH_p1")->isChecked());
    QVERIFY(m_device->isPolled());
}

// A failed poll ends the point's readings; what the field holds can be
// saved.
void tst_Quell7WidgetGraduation::bufferPollFails()
{
    startBufferPoint(0, 1);

    QVERIFY(feed("updateBufferInfoByResponsePT33", failedReading()));

    QCOMPARE(widget<QLabel>("lbNan_p1")->text(), QStringLiteral("<p style=\"color: red; \">Error</p>"));
    QVERIFY(!button("btnGetPH_p1")->isChecked());
    QCOMPARE(button("btnGetPH_p1")->text(), QStringLiteral("Start measurement"));
    QVERIFY(button("btnSetPH_p1")->isEnabled());
    QCOMPARE(textColour(widget<QDoubleSpinBox>("dspnPH_p1")), QColor(Qt::black));
    QVERIFY(!m_device->isPolled());
    QVERIFY(widget<QWidget>("tabAdjust")->isEnabled());
}

// A command 33 answer with a byte beyond its three slots, as a newer
// revision may send it, is read: the readings go on with its values.
void tst_Quell7WidgetGraduation::readingsWithSpareBytes()
{
    const QString answer = QStringLiteral("01 20 41a00000 04 24 bfc00000 06 3b 40d00000 ff");
    m_sim.injectFault(Address, QJsonObject { { "command", 33 }, { "data", answer } }, 1000);

    startBufferPoint(0, 1);

    QCOMPARE(widget<QLineEdit>("txtU_p1")->text(), "-1,50 " + Device::getUnitCodeText(36, 0));
    QCOMPARE(widget<QLineEdit>("txtT_p1")->text(), "20,00 " + Device::getUnitCodeText(32, 0));
    QCOMPARE(widget<QDoubleSpinBox>("dspnPH_p1")->value(), 6.5);
    QCOMPARE(widget<QLabel>("lbNan_p1")->text(), QString());
    QVERIFY(button("btnGetPH_p1")->isChecked());
    QVERIFY(m_device->isPolled());
    QCOMPARE(m_device->errorText(), QString());
}

// One point is measured at a time, and its toggle says so, also after a
// change of language.
void tst_Quell7WidgetGraduation::switchingPoints()
{
    startBufferPoint(1, 1);
    QVERIFY(widget<QWidget>("grpboxPoint_2")->isEnabled());
    QVERIFY(!widget<QWidget>("tabAdjust")->isEnabled());
    QCOMPARE(lastData(33), QByteArray::fromHex("010406"));
    QCOMPARE(button("btnGetPH_p1")->text(), QStringLiteral(" Stop measurement"));

    button("btnStartPoint_2")->click();

    QVERIFY(!button("btnGetPH_p1")->isChecked());
    QCOMPARE(button("btnGetPH_p1")->text(), QStringLiteral("Start measurement"));
    QVERIFY(button("btnSetPH_p1")->isEnabled());
    QVERIFY(button("btnGetPH_p2")->isChecked());
    QTRY_VERIFY(!widget<QLineEdit>("txtU_p2")->text().isEmpty());
    QVERIFY(!widget<QWidget>("tabAdjust")->isEnabled());

    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(m_editor.get(), &change);
    QCOMPARE(button("btnGetPH_p2")->text(), QStringLiteral(" Stop measurement"));
    QCOMPARE(button("btnGetPH_p1")->text(), QStringLiteral("Start measurement"));

    button("btnGetPH_p2")->click();

    QVERIFY(!m_device->isPolled());
    QVERIFY(widget<QWidget>("tabAdjust")->isEnabled());
    QVERIFY(button("btnSetPH_p2")->isEnabled());
    QCOMPARE(button("btnGetPH_p2")->text(), QStringLiteral("Start measurement"));
}

void tst_Quell7WidgetGraduation::savePoint_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("point");
    QTest::addColumn<double>("typed");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QByteArray>("request");

    QTest::newRow("point 1 while measuring") << 0 << 1 << 0.0 << false
                                             << QByteArray::fromHex("0000") + floatBytes(7.02f);
    QTest::newRow("point 2, typed after the stop") << 1 << 2 << 9.18 << false
                                                   << QByteArray::fromHex("0101") + floatBytes(9.18f);
    QTest::newRow("refused") << 0 << 1 << 4.01 << true << QByteArray::fromHex("0000") + floatBytes(4.01f);
}

// Saving stops the readings and their poll under way first, writes the
// point with the field's value and re-reads the stored graduation
// whatever the write gave.
void tst_Quell7WidgetGraduation::savePoint()
{
    QFETCH(int, type);
    QFETCH(int, point);
    QFETCH(double, typed);
    QFETCH(bool, refused);
    QFETCH(QByteArray, request);

    startBufferPoint(type, point);
    QCOMPARE(widget<QWidget>("grpboxPoint_2")->isEnabled(), type == 1);
    const auto name = [point](const char *base) { return QByteArray(base) + (point == 1 ? "_p1" : "_p2"); };
    if (typed > 0) {
        button(name("btnGetPH"))->click();
        QVERIFY(!m_device->isPolled());
        widget<QDoubleSpinBox>(name("dspnPH"))->setValue(typed);
    }
    if (refused)
        m_sim.injectFault(Address, QJsonObject { { "command", 151 }, { "response_code", 6 } });
    QSignalSpy started(m_editor.get(), &DeviceWidget::init_progress_bar);
    bool polledAtStart = true;
    connect(m_editor.get(), &DeviceWidget::init_progress_bar, this,
            [&polledAtStart, this] { polledAtStart = m_device->isPolled(); });
    m_sim.clearRequests();

    button(name("btnSetPH"))->click();

    QVERIFY(!polledAtStart);
    QVERIFY(!button(name("btnGetPH"))->isChecked());
    const QList<int> sent = commands();
    QCOMPARE(sent.mid(sent.indexOf(151)), (QList<int> { 151, 150 }));
    QCOMPARE(lastData(151), request);
    QCOMPARE(started.size(), 1);
    QCOMPARE(started.first().at(1).toInt(), 3);
    QCOMPARE(completed(), !refused);
    QCOMPARE(widget<QLineEdit>("txtCurrentGrdType")->text(), QStringLiteral("2-point"));
    QCOMPARE(widget<QDoubleSpinBox>("dspnCurrentPH_1")->value(), 4.01);
    QCOMPARE(widget<QLabel>(name("lbNan"))->text(),
             refused ? QString() : QStringLiteral("<p style=\"color: green; \">Saved</p>"));
    QCOMPARE(widget<QDoubleSpinBox>("dspnGrdEi")->value(), refused ? 0.0 : -25.0);
    QCOMPARE(widget<QDoubleSpinBox>("dspnGrdS")->value(), refused ? 100.0 : 98.6);
    QCOMPARE(widget<QDoubleSpinBox>("dspnEi")->value(), refused ? 0.0 : -25.0);
    QCOMPARE(widget<QDoubleSpinBox>("dspnS")->value(), refused ? 100.0 : 98.6);
    QVERIFY(!m_device->isPolled());
}

// How the user sets the buffer's pH in the point's field.
enum class BufferEntry { Nothing, TypedMeasuring, ArrowMeasuring, TypedStoppedThenMeasuring };
Q_DECLARE_METATYPE(BufferEntry)

void tst_Quell7WidgetGraduation::bufferValueSetDuringReadings_data()
{
    QTest::addColumn<BufferEntry>("entry");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<float>("written");

    // The live readings pass 7.02, then 7.10.
    QTest::newRow("nothing set: the live pH") << BufferEntry::Nothing << "7,10" << 7.10f;
    QTest::newRow("typed while measuring") << BufferEntry::TypedMeasuring << "6,86" << 6.86f;
    QTest::newRow("an arrow step while measuring") << BufferEntry::ArrowMeasuring << "8,02" << 8.02f;
    QTest::newRow("typed after a stop, measuring again") << BufferEntry::TypedStoppedThenMeasuring << "6,86"
                                                         << 6.86f;
}

// A buffer value the user set in the point's pH field stays there while
// the readings go on (their voltage, temperature and drift still show),
// and Save writes it; with nothing set the live pH is shown and written.
void tst_Quell7WidgetGraduation::bufferValueSetDuringReadings()
{
    QFETCH(BufferEntry, entry);
    QFETCH(QString, shown);
    QFETCH(float, written);

    startBufferPoint(0, 1);
    auto *phField = widget<QDoubleSpinBox>("dspnPH_p1");
    QCOMPARE(phField->cleanText(), QStringLiteral("7,02"));
    switch (entry) {
    case BufferEntry::Nothing:
        break;
    case BufferEntry::TypedMeasuring:
        phField->selectAll();
        QTest::keyClicks(phField, QStringLiteral("6,86"));
        break;
    case BufferEntry::ArrowMeasuring:
        QTest::keyClick(phField, Qt::Key_Up);
        break;
    case BufferEntry::TypedStoppedThenMeasuring:
        button("btnGetPH_p1")->click();
        QVERIFY(!m_device->isPolled());
        phField->selectAll();
        QTest::keyClicks(phField, QStringLiteral("6,86"));
        widget<QLineEdit>("txtU_p1")->clear();
        button("btnGetPH_p1")->click();
        QTRY_VERIFY(!widget<QLineEdit>("txtU_p1")->text().isEmpty());
        break;
    }

    QVERIFY(feed("updateBufferInfoByResponsePT33", reading(24.5f, -1.25f, 7.10f, { 32, 36, 59 })));

    QCOMPARE(phField->cleanText(), shown);
    const QString millivolts = Device::getUnitCodeText(36, 0);
    QCOMPARE(widget<QLineEdit>("txtU_p1")->text(), "-1,25 " + millivolts);
    QCOMPARE(widget<QLineEdit>("txtT_p1")->text(), "24,50 " + Device::getUnitCodeText(32, 0));
    QCOMPARE(widget<QLabel>("lbDeltaU_1")->text(), QStringLiteral("0,05"));
    QVERIFY(button("btnGetPH_p1")->isChecked());

    button("btnSetPH_p1")->click();

    QCOMPARE(lastData(151), QByteArray::fromHex("0000") + floatBytes(written));
    QVERIFY2(completed(), qPrintable(finalText()));
    QCOMPARE(widget<QLabel>("lbNan_p1")->text(), QStringLiteral("<p style=\"color: green; \">Saved</p>"));
    QCOMPARE(phField->cleanText(), shown);
}

void tst_Quell7WidgetGraduation::waysOutOfGraduation_data()
{
    QTest::addColumn<int>("way");
    QTest::addColumn<bool>("measuring");
    QTest::addColumn<QList<int>>("sent");

    QTest::newRow("stop button") << 0 << true << QList<int> { 150, 152 };
    QTest::newRow("another filter page") << 1 << true << QList<int>();
    QTest::newRow("a metrology procedure starts") << 2 << false << QList<int>();
    QTest::newRow("the program closes") << 3 << true << QList<int>();
}

// Every way out of a graduation stops its readings and returns the tab to
// rest; the write button follows the changed fields again.
void tst_Quell7WidgetGraduation::waysOutOfGraduation()
{
    QFETCH(int, way);
    QFETCH(bool, measuring);
    QFETCH(QList<int>, sent);

    configure();
    widget<QDoubleSpinBox>("dspnEi")->setValue(-20);
    auto *write = button("btnWriteCfgInDevice");
    QVERIFY(write->isEnabled());
    startBufferPoint(1, 1);
    QVERIFY(!write->isEnabled());
    if (!measuring)
        button("btnGetPH_p1")->click();
    QVERIFY(!write->isEnabled());
    QSignalSpy started(m_editor.get(), &DeviceWidget::init_progress_bar);
    m_sim.clearRequests();

    switch (way) {
    case 0:
        button("btnStopGraduation")->click();
        break;
    case 1:
        widget<QTabWidget>("tabWidget")->setCurrentIndex(1);
        break;
    case 2:
        button("btnStartAdjust")->click();
        QCOMPARE(page("stackedWidgetAdjust"), 1);
        break;
    case 3:
        emit m_editor->closeApplication();
        break;
    }

    QVERIFY(!m_device->isPolled());
    QList<int> after = commands();
    after.removeAll(33);
    QCOMPARE(after, sent);
    QCOMPARE(started.size(), sent.isEmpty() ? 0 : 1);
    if (!sent.isEmpty()) {
        QCOMPARE(started.first().at(1).toInt(), 3);
        QVERIFY2(completed(), qPrintable(finalText()));
    }
    QVERIFY(!button("btnGetPH_p1")->isChecked());
    QVERIFY(!button("btnGetPH_p2")->isChecked());
    QVERIFY(button("btnStartGraduation")->isEnabled());
    QVERIFY(widget<QComboBox>("cmbGrdType")->isEnabled());
    QVERIFY(button("btnStopGraduation")->isHidden());
    QVERIFY(!widget<QWidget>("grpboxPoint_1")->isEnabled());
    QVERIFY(!widget<QWidget>("grpboxPoint_2")->isEnabled());
    QCOMPARE(page("stackedWidgetPoint_1"), 0);
    QVERIFY(widget<QWidget>("tabAdjust")->isEnabled());
    QVERIFY(write->isEnabled());
}

void tst_Quell7WidgetGraduation::graduationInMetrology_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("completion");
    QTest::addColumn<bool>("starts");

    QTest::newRow("cancelled") << int(QMessageBox::Cancel) << "" << false;
    QTest::newRow("metrology left") << int(QMessageBox::Yes) << "00 00" << true;
    QTest::newRow("the device keeps its metrology mode") << int(QMessageBox::Yes) << "01" << false;
}

// A graduation starts only once the device has left its metrology mode;
// the input adjustment's readings have stopped before the graduation's
// start, and no reading of a point reaches the adjustment page.
void tst_Quell7WidgetGraduation::graduationInMetrology()
{
    QFETCH(int, answer);
    QFETCH(QString, completion);
    QFETCH(bool, starts);

    enterCode("btnStartURRAdjust", "80 00");
    startAdjustReadings();
    m_user->answers = { QMessageBox::StandardButton(answer) };
    if (!completion.isEmpty())
        m_sim.injectFault(Address, QJsonObject { { "command", 170 }, { "data", completion } });

    button("btnStartGraduation")->click();

    const FakeUserDialogs::Message question = m_user->messages.first();
    QCOMPARE(question.title, QStringLiteral("Adjustment"));
    QCOMPARE(question.text, QStringLiteral("You are in metrology mode and really want to start graduation?"));
    QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::Cancel);
    QCOMPARE(question.defaultButton, QMessageBox::Yes);
    QCOMPARE(question.escapeButton, QMessageBox::Cancel);
    QCOMPARE(!button("btnStopGraduation")->isHidden(), starts);
    QCOMPARE(widget<QWidget>("grpboxPoint_1")->isEnabled(), starts);
    QCOMPARE(button("btnAdjustMeasurement")->isChecked(), !starts);
    QCOMPARE(m_device->isPolled(), !starts);
    QCOMPARE(m_editor->m_adjustMode == MainDeviceWidget::NoAdjust, starts);
    if (!starts)
        return;
    QCOMPARE(page("stackedWidgetAdjust"), 0);
    auto *adjustStatus = widget<QLabel>("lbAdjustU");
    adjustStatus->clear();

    button("btnStartPoint_1")->click();

    QTRY_VERIFY(!widget<QLineEdit>("txtU_p1")->text().isEmpty());
    QCOMPARE(lastData(33), QByteArray::fromHex("010406"));
    QVERIFY(adjustStatus->text().isEmpty());
}

// ------------------------------------------------------ input adjustment

// A graduation under way is work of the user's: the window keeps the
// editor until it has ended.
void tst_Quell7WidgetGraduation::graduationHoldsTheEditor()
{
    configure();
    QVERIFY(m_editor->isIdle());
    button("btnStartGraduation")->click();
    QVERIFY(!m_editor->isIdle());
    button("btnStopGraduation")->click();
    QVERIFY2(completed(), qPrintable(finalText()));
    QVERIFY(m_editor->isIdle());
}

void tst_Quell7WidgetGraduation::adjustReading_data()
{
    QTest::addColumn<QVariant>("rc");
    QTest::addColumn<QVariant>("u");
    QTest::addColumn<QVariant>("rt");

    QTest::newRow("all measured") << QVariant(12.5f) << QVariant(-1.2f) << QVariant(109.9f);
    QTest::newRow("U not a number") << QVariant(12.5f) << QVariant(NotANumber) << QVariant(109.9f);
    QTest::newRow("Rt not measured") << QVariant(12.5f) << QVariant(-1.2f) << QVariant();
    QTest::newRow("Rc infinite") << QVariant(Infinity) << QVariant(-1.2f) << QVariant(109.9f);
}

// Each quantity is judged by its own slot: an undefined one shows "nan" and
// no value, and only its own adjust buttons wait for a defined reading.
void tst_Quell7WidgetGraduation::adjustReading()
{
    QFETCH(QVariant, rc);
    QFETCH(QVariant, u);
    QFETCH(QVariant, rt);

    const struct
    {
        QVariant value;
        const char *field;
        const char *status;
        const char *units;
        QList<const char *> adjust;
    } quantities[] = {
        { rc, "dspnRc", "lbAdjustRc", "lbAdjustRcUnits", { "btnAdjustRc_p1", "btnAdjustRc_p2" } },
        { u, "dspnU", "lbAdjustU", "lbAdjustUUnits", { "btnAdjustU_p1", "btnAdjustU_p2" } },
        { rt, "dspnRt", "lbAdjustRt", "lbAdjustRtUnits", { "btnAdjustRt" } },
    };
    for (const auto &quantity : quantities) {
        for (const char *name : quantity.adjust)
            button(name)->setEnabled(!defined(quantity.value));
    }

    QVERIFY(feed("updateAdjustInfoByResponsePT33", reading(rc, u, rt, { 163, 36, 37 })));

    for (const auto &quantity : quantities) {
        const bool measured = defined(quantity.value);
        auto *field = widget<QDoubleSpinBox>(quantity.field);
        QCOMPARE(widget<QLabel>(quantity.status)->text(),
                 measured ? widget<QLabel>(quantity.units)->text() : "<p style=\"color: red; \">nan</p>");
        QCOMPARE(field->cleanText().isEmpty(), !measured);
        if (measured)
            QCOMPARE(float(field->value()), quantity.value.toFloat());
        for (const char *name : quantity.adjust)
            QVERIFY2(button(name)->isEnabled() == measured, name);
    }
}

// A failed poll stops the readings and gives every adjust button back.
void tst_Quell7WidgetGraduation::adjustPollFails()
{
    startAdjustReadings();
    const QList<const char *> adjust { "btnAdjustU_p1", "btnAdjustU_p2", "btnAdjustRc_p1", "btnAdjustRc_p2",
                                       "btnAdjustRt" };
    for (const char *name : adjust)
        button(name)->setEnabled(false);

    QVERIFY(feed("updateAdjustInfoByResponsePT33", failedReading()));

    for (const char *name : { "lbAdjustRc", "lbAdjustU", "lbAdjustRt" })
        QCOMPARE(widget<QLabel>(name)->text(), QStringLiteral("<p style=\"color: red; \">Err</p>"));
    QVERIFY(!button("btnAdjustMeasurement")->isChecked());
    QCOMPARE(button("btnAdjustMeasurement")->text(), QStringLiteral("Start measurement"));
    QVERIFY(!m_device->isPolled());
    for (const char *name : adjust)
        QVERIFY2(button(name)->isEnabled(), name);
}

void tst_Quell7WidgetGraduation::adjustSteps_data()
{
    QTest::addColumn<QByteArray>("adjust");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("steps");
    QTest::addColumn<bool>("refused");

    QTest::newRow("U at point 1") << QByteArray("btnAdjustU_p1") << QByteArray("dspnAdjustU_p1") << 1.5 << 172
                                  << QByteArray::fromHex("00") + floatBytes(1.5f) << 3 << false;
    QTest::newRow("U at point 2") << QByteArray("btnAdjustU_p2") << QByteArray("dspnAdjustU_p2") << 995.0 << 172
                                  << QByteArray::fromHex("01") + floatBytes(995) << 3 << false;
    QTest::newRow("Rc at point 2") << QByteArray("btnAdjustRc_p2") << QByteArray("dspnAdjustRc_p2") << 980.5 << 174
                                   << QByteArray::fromHex("01") + floatBytes(980.5f) << 3 << false;
    QTest::newRow("Rt") << QByteArray("btnAdjustRt") << QByteArray("dspnAdjustRt") << 100.5 << 173
                        << floatBytes(100.5f) << 2 << false;
    QTest::newRow("Rc refused") << QByteArray("btnAdjustRc_p1") << QByteArray("dspnAdjustRc_p1") << 1.0 << 174
                                << QByteArray::fromHex("00") + floatBytes(1) << 3 << true;
}

// Each adjustment writes the reference value typed beside it and reads
// the stored points back, also when the device refused the value.
void tst_Quell7WidgetGraduation::adjustSteps()
{
    QFETCH(QByteArray, adjust);
    QFETCH(QByteArray, field);
    QFETCH(double, value);
    QFETCH(int, command);
    QFETCH(QByteArray, request);
    QFETCH(int, steps);
    QFETCH(bool, refused);

    widget<QDoubleSpinBox>(field.constData())->setValue(value);
    if (refused)
        m_sim.injectFault(Address, QJsonObject { { "command", command }, { "response_code", 6 } });
    QSignalSpy started(m_editor.get(), &DeviceWidget::init_progress_bar);

    button(adjust.constData())->click();

    QCOMPARE(commands(), (QList<int> { command, 171 }));
    QCOMPARE(lastData(command), request);
    QCOMPARE(started.size(), 1);
    QCOMPARE(started.first().at(1).toInt(), steps);
    QCOMPARE(completed(), !refused);
    QCOMPARE(widget<QLabel>("lbEiPoints")->text(), QStringLiteral("[ 0 : 1000]"));
    QCOMPARE(widget<QLabel>("lbRt")->text(), QStringLiteral("[ 100 ]"));
}

void tst_Quell7WidgetGraduation::storedPointBeyondField_data()
{
    QTest::addColumn<QByteArray>("adjust");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("typed"); // 0: nothing typed
    QTest::addColumn<QByteArray>("request"); // empty: nothing sent

    QTest::newRow("Rc at point 2, as stored") << QByteArray("btnAdjustRc_p2") << QByteArray("dspnAdjustRc_p2")
                                              << "999,9" << 0.0 << QByteArray();
    QTest::newRow("Rc at point 2, typed") << QByteArray("btnAdjustRc_p2") << QByteArray("dspnAdjustRc_p2")
                                          << "999,9" << 995.0 << QByteArray::fromHex("01") + floatBytes(995);
    QTest::newRow("U at point 2, as stored") << QByteArray("btnAdjustU_p2") << QByteArray("dspnAdjustU_p2")
                                             << "1000,0" << 0.0 << QByteArray::fromHex("01") + floatBytes(1000);
}

// The example analyser stores its Rc point 2 at 1000 kOhm, beyond the
// field's 999.9: the field says so before anything is written, and Adjust
// sends nothing until a reference value is typed. A stored point the
// field shows is sent as it stands.
void tst_Quell7WidgetGraduation::storedPointBeyondField()
{
    QFETCH(QByteArray, adjust);
    QFETCH(QByteArray, field);
    QFETCH(QString, shown);
    QFETCH(double, typed);
    QFETCH(QByteArray, request);

    enterCode("btnStartURRAdjust", "80 00");
    QCOMPARE(page("stackedWidgetAdjust"), 3);
    QCOMPARE(widget<QLabel>("lbRcPoints")->text(), QStringLiteral("[ 0 : 1000]"));
    auto *reference = widget<QDoubleSpinBox>(field.constData());
    QCOMPARE(reference->text(), shown);
    const bool beyond = field == "dspnAdjustRc_p2";
    QCOMPARE(textColour(reference), QColor(beyond ? Qt::red : Qt::black));
    QCOMPARE(reference->toolTip(),
             beyond ? QStringLiteral("The device holds 1000, outside the range of this field: 0,0 to 999,9.")
                    : QString());
    if (typed != 0)
        reference->setValue(typed);
    m_sim.clearRequests();

    button(adjust.constData())->click();

    if (request.isEmpty()) {
        QVERIFY(commands().isEmpty());
        QCOMPARE(m_user->texts(),
                 QStringList { "The device holds 1000 for \"Точка 2\", outside the range of the field: 0,0 to "
                               "999,9. Enter the value to send: nothing has been written." });
        return;
    }
    const int command = adjust.startsWith("btnAdjustRc") ? 174 : 172;
    QCOMPARE(commands(), (QList<int> { command, 171 }));
    QCOMPARE(lastData(command), request);
    QVERIFY(m_user->messages.isEmpty());
}

// ------------------------------------------------------------ pollers

void tst_Quell7WidgetGraduation::pastedPointLimit_data()
{
    QTest::addColumn<QString>("pasted"); // empty: the user passes through
    QTest::addColumn<EditEnd>("end");

    // Typed digit by digit, 999,9 passes through other numbers the field
    // takes; pasted, it comes at once.
    QTest::newRow("pasted, Tab") << "999,9" << EditEnd::Tab;
    QTest::newRow("pasted, Return") << "999,9" << EditEnd::Return;
    QTest::newRow("pasted, Adjust clicked") << "999,9" << EditEnd::Click;
    QTest::newRow("pasted, Adjust clicked without focus") << "999,9" << EditEnd::ClickWithoutFocus;
    QTest::newRow("passed through") << "" << EditEnd::Click;
}

// The Rc point 2 field stands for the device's 1000 kOhm as 999,9: the
// user's 999,9 pasted over it is the reference value Adjust sends; passing
// through the field gives none, and nothing is sent.
void tst_Quell7WidgetGraduation::pastedPointLimit()
{
    QFETCH(QString, pasted);
    QFETCH(EditEnd, end);

    enterCode("btnStartURRAdjust", "80 00");
    QVERIFY(showEditorActive());
    auto *reference = widget<QDoubleSpinBox>("dspnAdjustRc_p2");
    QCOMPARE(textColour(reference), QColor(Qt::red));
    m_sim.clearRequests();

    editAndClick(reference, pasted, true, end, button("btnAdjustRc_p2"));

    if (pasted.isEmpty()) {
        QVERIFY(commands().isEmpty());
        QCOMPARE(m_user->texts(),
                 QStringList { "The device holds 1000 for \"Точка 2\", outside the range of the field: 0,0 to "
                               "999,9. Enter the value to send: nothing has been written." });
        QCOMPARE(textColour(reference), QColor(Qt::red));
        return;
    }
    QCOMPARE(commands(), (QList<int> { 174, 171 }));
    QCOMPARE(lastData(174), QByteArray::fromHex("01") + floatBytes(999.9f));
    QVERIFY(m_user->messages.isEmpty());
}

void tst_Quell7WidgetGraduation::pollersTogether_data()
{
    QTest::addColumn<bool>("graduation");
    QTest::addColumn<bool>("measurementStopsFirst");

    QTest::newRow("graduation; measurement stops first") << true << true;
    QTest::newRow("graduation stops first") << true << false;
    // Its toggle is on the metrology tab, which the measurement holds.
    QTest::newRow("input adjustment; measurement stops first") << false << true;
}

// Measurement polling and live readings of the same device overlap: the
// identification comes back only when neither polls, writing and the
// metrology tab only when neither the measurement nor a graduation point
// polls; the input adjustment's readings leave the metrology tab, which
// they run on, usable.
void tst_Quell7WidgetGraduation::pollersTogether()
{
    QFETCH(bool, graduation);
    QFETCH(bool, measurementStopsFirst);

    configure();
    widget<QDoubleSpinBox>("dspnEi")->setValue(-20);
    auto *measure = m_editor->findChild<MeasureWidget *>();
    auto *startStop = measure->findChild<QPushButton *>("btnStartStop");
    auto *identify = m_editor->findChild<CommonWidget *>()->findChild<QPushButton *>("btnCheck");
    auto *metrology = widget<QWidget>("tabAdjust");
    auto *write = button("btnWriteCfgInDevice");
    QVERIFY(identify->isEnabled());
    if (graduation)
        startBufferPoint(0, 1);
    else
        startAdjustReadings();
    QVERIFY(!identify->isEnabled());
    QCOMPARE(metrology->isEnabled(), !graduation);
    measure->findChild<QCheckBox *>("chkPeriod")->setChecked(true);
    startStop->click();
    QVERIFY(startStop->isChecked());
    QVERIFY(!metrology->isEnabled());
    QVERIFY(!write->isEnabled());
    const auto stopReadings = [this, graduation] {
        button(graduation ? "btnGetPH_p1" : "btnAdjustMeasurement")->click();
    };

    if (measurementStopsFirst)
        startStop->click();
    else
        stopReadings();

    QVERIFY(m_device->isPolled());
    QVERIFY(!identify->isEnabled());
    const bool metrologyBack = measurementStopsFirst && !graduation;
    QCOMPARE(metrology->isEnabled(), metrologyBack);
    QCOMPARE(write->isEnabled(), metrologyBack);

    if (measurementStopsFirst)
        stopReadings();
    else
        startStop->click();

    QVERIFY(!startStop->isChecked());
    QVERIFY(!m_device->isPolled());
    QVERIFY(identify->isEnabled());
    QVERIFY(metrology->isEnabled());
    // A graduation still runs: nothing is written meanwhile.
    QCOMPARE(write->isEnabled(), !graduation);
}

// An adjustment beside the live readings keeps its turn for its own
// exchanges, and no longer: a reading due while the device takes its time
// over the written value waits until the read-back of the points is done,
// then comes at once.
void tst_Quell7WidgetGraduation::adjustmentBesideLiveReadings()
{
    const int slowReplyMs = 2000;
    const int responseTimeout = m_port->m_hart.property("response_timeout").toInt();
    m_port->m_hart.setProperty("response_timeout", slowReplyMs + 1000);
    const auto restore = qScopeGuard([this, responseTimeout] {
        m_port->m_hart.setProperty("response_timeout", responseTimeout);
    });
    startAdjustReadings();
    widget<QDoubleSpinBox>("dspnAdjustRt")->setValue(100.5);
    m_sim.injectFault(Address, QJsonObject { { "command", 173 }, { "reply_delay_ms", slowReplyMs } });
    m_sim.clearRequests();

    button("btnAdjustRt")->click();
    QElapsedTimer sinceEnd;
    sinceEnd.start();
    QVERIFY(completed());
    QTRY_VERIFY_WITH_TIMEOUT(commands().size() >= 3, 1000);
    const qint64 nextReadingMs = sinceEnd.elapsed();
    button("btnAdjustMeasurement")->click();

    QCOMPARE(commands().mid(0, 3), (QList<int> { 173, 171, 33 }));
    QVERIFY2(nextReadingMs < 800, qPrintable(QString::number(nextReadingMs)));
}

QTEST_MAIN(tst_Quell7WidgetGraduation)
#include "tst_quell7widgetgraduation.moc"
