/*
 * Drives the editor's widgets by object name and checks what follows: the command numbers and data
 * bytes the simulator received, the state of the widgets and the messages put before the user.
 * openLinePoints() and openWizard() bring the editor to a starting page and clear the request log,
 * so later comparisons see only what the test itself causes. Device answers are shaped in two
 * ways: answerPoint() edits the stored behaviour of the simulated device and lasts, while the
 * tests count on injectFault() altering one answer. Most expected values are exact texts or bytes,
 * so number format, spacing and request order all matter.
 */
#include "brisa1widgettest.h"

#include <QComboBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>

namespace {

using B = QMessageBox::StandardButton;

// A row of the linearization table in the example device's MPa.
QString pointRow(const char *value)
{
    // The three spaces, the tab and the unit belong to the expected text, since rows are compared
    // whole; "0,4" becomes "   0,4\tMPa".
    return QStringLiteral("   %1\tMPa").arg(QLatin1String(value));
}

// A field counts as marked when its text colour is exactly blue, which the editor uses for a value
// changed but not yet written. Red, used for an impossible count, is therefore not marked.
bool marked(const QWidget *field)
{
    return field->palette().color(QPalette::Text) == QColor(Qt::blue);
}

} // namespace

// The metrology pages of the pressure transmitter editor against the
// simulated Brisa-1C: the linearization table, the temperature correction
// wizard and the sensor parameters, and how each is left.
class tst_Brisa1WidgetMetrology : public Brisa1Test
{
    Q_OBJECT

private slots:
    // Qt Test finds the private slots by name: initTestCase() runs once, init() and cleanup() run
    // around every data row, and a slot ending in _data fills the table of its namesake.
    void initTestCase();
    void init();
    void cleanup();

    void linePointsTable_data();
    void linePointsTable();
    void countAndUnits();
    void pointEditing();

    void correctionMode();
    void wizardPages();
    void savePoint_data();
    void savePoint();
    void leavingTheWizard_data();
    void leavingTheWizard();

    void sensorParameters_data();
    void sensorParameters();
    void unknownSensorUnit();

private:
    // The simulated device answers command 148 for this point so.
    void answerPoint(const char *point, QJsonObject behaviour);
    // The helpers stand outside the slots section, so Qt Test does not run them as tests. A failed
    // check inside one returns only from the helper; the calling test goes on with its next line.
    void openLinePoints(int count);
    void openWizard();
    QTableWidget *table() const { return widget<QTableWidget>("tableWidgetPoints"); }
    QString rowText(int row) const;
};

void tst_Brisa1WidgetMetrology::initTestCase()
{
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
    // The expected texts use a decimal comma, as in "2,5" or "65,5", so the number format has to
    // be set before the first editor is started.
    showRussianNumbers();
}

void tst_Brisa1WidgetMetrology::init()
{
    // A new start for each data row keeps marks, chosen pages and collected messages of one row
    // from reaching the next.
    startEditor();
}

void tst_Brisa1WidgetMetrology::cleanup()
{
    // The check sits in cleanup(), so an editor or line that does not stop properly fails the test
    // that has just run.
    QVERIFY(stopEditorAndLine());
}

// Adds one more answer to the match list of command 148, keyed by the point number in hex, such as
// "03". The other commands and the answers already listed are kept, because the whole set is read,
// extended and stored again.
void tst_Brisa1WidgetMetrology::answerPoint(const char *point, QJsonObject behaviour)
{
    // Qt's JSON objects and arrays are values, not references: each level taken out here is a
    // copy, so the changed list must be put back into its entry, and the entry into the commands,
    // before the device is updated.
    QJsonObject commands = m_sim.device(Address).value("commands").toObject();
    QJsonObject entry = commands.value("148").toObject();
    QJsonArray match = entry.value("match").toArray();
    behaviour.insert("request", QLatin1String(point));
    // Placed in front so that the new answer wins over an older one for the same point.
    // linePointsTable() relies on this when it repairs point 3 after making it fail.
    match.prepend(behaviour);
    entry.insert("match", match);
    commands.insert("148", entry);
    QVERIFY(m_sim.updateDevice(Address, QJsonObject { { "commands", commands } }));
}

// Leaves the editor on the linearization page with the given number of points and an empty request
// log.
void tst_Brisa1WidgetMetrology::openLinePoints(int count)
{
    configure();
    // Set after configure() and before the code is entered, because entering the page starts the
    // loading, which takes its number of points from this value.
    m_device->setDeviceInfo(QStringLiteral("line_points_count"), count);
    enterCode("btnStartLinePointAdjust", "80 00");
    QCOMPARE(page("stackedWidgetAdjust"), 3);
    m_sim.clearRequests();
}

// Leaves the editor on the first wizard page with an empty request log. The button check is a
// precondition: with a mode that does not correct, the button is disabled and click() would do
// nothing.
void tst_Brisa1WidgetMetrology::openWizard()
{
    configure();
    enterCode("btnStartTemperAdjust", "80 00");
    QCOMPARE(page("stackedWidgetAdjust"), 4);
    QVERIFY(button("btnAdjustT1T2")->isEnabled());
    button("btnAdjustT1T2")->click();
    QCOMPARE(page("stackedWidgetPT"), 1);
    m_sim.clearRequests();
}

QString tst_Brisa1WidgetMetrology::rowText(int row) const
{
    // A cell without an item gives a null string, which compares equal to an empty one. A row that
    // was not read thus matches its expected text whether its item is missing or merely blank.
    const QTableWidgetItem *item = table()->item(row, 0);
    return item ? item->text() : QString();
}

// ---------------------------------------------------- linearization table

void tst_Brisa1WidgetMetrology::linePointsTable_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QJsonObject>("thirdPoint");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("shownCount");
    QTest::addColumn<QString>("missing");

    // The five pressures of the example device, in point order; row index 0 belongs to point 1.
    const QStringList all { pointRow("0,4"), pointRow("0,8"), pointRow("1,2"), pointRow("1,6"), pointRow("2,5") };
    QStringList gap = all;
    gap[2].clear();
    QTest::newRow("five points") << 5 << QJsonObject() << all << "5" << "";
    QTest::newRow("the third fails") << 5 << QJsonObject { { "response_code", 6 } } << gap << "5" << "3";
    // The answer itself succeeds, but its first byte names point 2 while point 3 was asked for. It
    // has to be treated as missing, not stored in either row.
    QTest::newRow("the third answered as the second")
            << 5 << QJsonObject { { "data", "02 3f4ccccd" } } << gap << "5" << "3";
    QTest::newRow("no points") << 0 << QJsonObject() << QStringList() << "0" << "";
    // Twelve points are asked for and only five are answered, so the table keeps five rows and
    // points 6 to 12 are named as missing. The count is also above the limit of 11, which makes
    // this the row that goes through the correction by hand below.
    QTest::newRow("more points than the table holds")
            << 12 << QJsonObject() << all << "12" << "6, 7, 8, 9, 10, 11, 12";
}

// Loading asks for every point; a point that fails or comes for another
// number leaves its row empty, is named in the final message and locks the
// units and a count the table can have. A count the table cannot have shows
// as the device holds it, in red, and stays open to be corrected.
void tst_Brisa1WidgetMetrology::linePointsTable()
{
    QFETCH(int, count);
    QFETCH(QJsonObject, thirdPoint);
    QFETCH(QStringList, rows);
    QFETCH(QString, shownCount);
    QFETCH(QString, missing);

    configure();
    m_device->setDeviceInfo(QStringLiteral("line_points_count"), count);
    if (!thirdPoint.isEmpty())
        answerPoint("03", thirdPoint);
    // The spies are created after configure(), so that its own progress is not counted.
    QSignalSpy started(m_editor.get(), &DeviceWidget::init_progress_bar);
    QSignalSpy steps(m_editor.get(), &DeviceWidget::next_step);

    enterCode("btnStartLinePointAdjust", "80 00");

    QCOMPARE(page("stackedWidgetAdjust"), 3);
    QCOMPARE(page("stackedWidgetLinePoints"), 0);
    // One command 170 for the code, then one 148 for each point, with no early stop at a failure.
    // With a count of 0 only the 170 remains.
    QCOMPARE(commands(), QList<int> { 170 } + QList<int>(count, 148));
    for (int point = 1; point <= count; ++point)
        QCOMPARE(m_sim.requestFrames().at(point).data, QByteArray(1, char(point)));
    // Two operations have started: entering the code and loading the table. The second is
    // announced even for a count of 0, with 0 steps.
    QCOMPARE(started.count(), 2);
    QCOMPARE(started.last().at(0).toString(), QStringLiteral("Linearization table loading"));
    QCOMPARE(started.last().at(1).toInt(), count);
    // One step comes from entering the code and one from each point read; failed points give none.
    // Five good points make 1 + 5 = 6, a failed third makes 1 + 4 = 5, and no points leave 1.
    QCOMPARE(steps.count(), 1 + int(rows.size() - rows.count(QString())));
    QCOMPARE(table()->rowCount(), rows.size());
    for (int row = 0; row < rows.size(); ++row)
        QCOMPARE(rowText(row), rows.at(row));
    QCOMPARE(widget<QLabel>("lbSensorRange")->text(), QStringLiteral("[0 - 2,5] MPa"));
    QCOMPARE(widget<QComboBox>("cmbCalibrateUnits")->currentText(), QStringLiteral("MPa (MPa)"));

    auto *points = widget<QSpinBox>("spnLinePoints");
    // An impossible count keeps the field open even when points are missing. So 12 is red and
    // enabled, 0 is red and enabled, and 5 with a missing third point is in normal colour and
    // disabled.
    const bool countValid = count >= 2 && count <= 11;
    QCOMPARE(points->text(), shownCount);
    QCOMPARE(points->palette().color(QPalette::Text) == QColor(Qt::red), !countValid);
    QCOMPARE(points->isEnabled(), missing.isEmpty() || !countValid);
    QCOMPARE(widget<QComboBox>("cmbCalibrateUnits")->isEnabled(), missing.isEmpty());
    QCOMPARE(completed(), missing.isEmpty());
    // Nothing missing means a silent success, which includes the device with 0 points. Such rows
    // end here, as there is nothing to reload.
    if (missing.isEmpty()) {
        QVERIFY(m_user->messages.isEmpty());
        return;
    }
    QCOMPARE(m_user->messages.size(), 1);
    QCOMPARE(m_user->messages.first().icon, QMessageBox::Critical);
    QCOMPARE(m_user->messages.first().title, QStringLiteral("Linearization table loading"));
    QCOMPARE(m_user->messages.first().text, QStringLiteral("Linearization points not read: %1.").arg(missing));
    // Only the row with 12 points comes here. The user puts in 5 and writes it, so the device
    // holds a possible count before the reload that follows.
    if (!countValid) {
        m_sim.clearRequests();
        points->setValue(5);
        button("btnSetLinePointsCount")->click();
        QCOMPARE(commands(), QList<int> { 137 });
        QCOMPARE(lastData(137), QByteArray::fromHex("05"));
        QVERIFY2(completed(), qPrintable(finalText()));
    }

    // Reload reads the configuration again and every point with it.
    m_sim.clearRequests();
    // Point 3 now answers properly under its own number, ahead of the faulty answer given earlier.
    answerPoint("03", QJsonObject { { "data", "03 3f99999a" } });
    // The editor's own copy is made wrong on purpose. Command 135 must bring back the device's 5;
    // if the stale 7 were used, seven requests would follow instead of five.
    m_device->setDeviceInfo(QStringLiteral("line_points_count"), 7);
    button("btnReload")->click();
    QCOMPARE(commands(), (QList<int> { 135, 148, 148, 148, 148, 148 }));
    QCOMPARE(rowText(2), pointRow("1,2"));
    QCOMPARE(points->text(), QStringLiteral("5"));
    QVERIFY(points->isEnabled());
    QVERIFY(completed());
}

// The count changes the table at once and is written by its own button,
// as are the units; neither reaches the device otherwise.
void tst_Brisa1WidgetMetrology::countAndUnits()
{
    // Starts from an impossible count, which the field shows although its normal range begins at
    // 2.
    openLinePoints(0);
    auto *points = widget<QSpinBox>("spnLinePoints");
    auto *units = widget<QComboBox>("cmbCalibrateUnits");
    QCOMPARE(points->text(), QStringLiteral("0"));

    // A count out of range is not written back.
    button("btnSetLinePointsCount")->click();
    QVERIFY(commands().isEmpty());
    QCOMPARE(m_user->messages.size(), 1);
    QCOMPARE(m_user->messages.first().title, QStringLiteral("Line points count saving"));
    QCOMPARE(m_user->messages.first().text,
             QStringLiteral("Choose from 2 to 11 linearization points: nothing has been written."));

    points->stepUp();
    // One step up from the shown 0 lands on 2, not on 1, and from then on the field has its
    // ordinary minimum.
    QCOMPARE(points->value(), 2);
    QCOMPARE(points->minimum(), 2);
    QCOMPARE(points->text(), QStringLiteral("2"));
    QVERIFY(marked(points));
    points->setValue(7);
    QCOMPARE(table()->rowCount(), 7);
    // Row index 6 is the seventh point: rows that the count adds start at zero in the current
    // units.
    QCOMPARE(rowText(6), QStringLiteral("   0,0\tMPa"));
    points->setValue(3);
    // Shrinking to 3 drops the rows beyond, and growing to 4 has to create the fourth anew with
    // its text, not leave an empty cell.
    QCOMPARE(table()->rowCount(), 3);
    points->setValue(4);
    QCOMPARE(rowText(3), QStringLiteral("   0,0\tMPa"));

    button("btnSetLinePointsCount")->click();
    QCOMPARE(commands(), QList<int> { 137 });
    // The one data byte is the count now in the field, 4; the values 7 and 3 set on the way were
    // never sent.
    QCOMPARE(lastData(137), QByteArray::fromHex("04"));
    QVERIFY2(completed(), qPrintable(finalText()));
    QVERIFY(!marked(points));

    // The rows and the free conversion range follow the units written.
    auto *freeRange = widget<QGroupBox>("grpbFreeRange");
    QCOMPARE(freeRange->title(), QStringLiteral("MPa"));
    units->setCurrentIndex(1);
    QVERIFY(marked(units));
    button("btnSetCalibrateUnits")->click();
    // The request carries the unit's code, 0c for kPa, and not its index in the list, which is 1.
    QCOMPARE(lastData(136), QByteArray::fromHex("0c"));
    QVERIFY(!marked(units));
    QCOMPARE(table()->rowCount(), 4);
    QCOMPARE(rowText(3), QStringLiteral("   0,0\tkPa"));
    QCOMPARE(freeRange->title(), QStringLiteral("kPa"));

    // A failed write keeps the mark and the units; a list without a choice
    // sends nothing.
    units->setCurrentIndex(2);
    // The list already stands at index 2 when the write fails. The rows must still say kPa, since
    // they follow the last units written and not the ones chosen.
    m_sim.injectFault(Address, QJsonObject { { "command", 136 }, { "response_code", 6 } });
    button("btnSetCalibrateUnits")->click();
    QVERIFY(marked(units));
    QCOMPARE(rowText(3), QStringLiteral("   0,0\tkPa"));
    units->setCurrentIndex(-1);
    m_sim.clearRequests();
    button("btnSetCalibrateUnits")->click();
    QVERIFY(commands().isEmpty());
    QCOMPARE(m_user->messages.last().text,
             QStringLiteral("No calibration units are chosen: nothing has been written."));

    // Leaving unmarks both.
    points->setValue(5);
    button("btnCompleteAdjustLinePoints")->click();
    QCOMPARE(page("stackedWidgetAdjust"), 0);
    QVERIFY(!marked(points));
    QVERIFY(!marked(units));
    // Removing the colour is not enough: the abandoned values must also leave the set of
    // parameters waiting to be written, or a later write could pick them up.
    QVERIFY(!m_editor->m_writeParameters.contains(QStringLiteral("calibrate_units")));
    QVERIFY(!m_editor->m_writeParameters.contains(QStringLiteral("line_points_count")));
}

// A point is written only with a pressure taken for it, which the user may
// correct; the row shows the written value at once.
void tst_Brisa1WidgetMetrology::pointEditing()
{
    openLinePoints(5);
    auto *point = widget<QSpinBox>("spnPoint");
    auto *pressure = widget<QDoubleSpinBox>("dspnPressure");
    auto *adjust = button("btnAdjustLinePoint");
    // Moves the point away from 1 first, so that the check after the start shows that editing
    // resets it.
    point->setValue(3);

    button("btnStartEditLinePoints")->click();
    QCOMPARE(page("stackedWidgetLinePoints"), 1);
    QCOMPARE(point->value(), 1);
    QCOMPARE(point->maximum(), 5);
    QCOMPARE(table()->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(table()->currentRow(), 0);
    QCOMPARE(widget<QLabel>("lbCalibratePointUnit")->text(), QStringLiteral("MPa"));
    QVERIFY(!adjust->isEnabled());

    // A failed read leaves the point closed.
    m_sim.injectFault(Address, QJsonObject { { "command", 149 }, { "response_code", 6 } });
    button("btnGetPressure")->click();
    QVERIFY(!adjust->isEnabled());
    // The fault was spent on the first read, so the same button now gets the real pressure, 0.4,
    // and opens the point for writing.
    button("btnGetPressure")->click();
    QCOMPARE(pressure->value(), 0.4);
    QVERIFY(adjust->isEnabled());

    // A click on a row chooses its point without selecting through the
    // point field; another point shows no pressure until its own is read.
    emit table()->itemClicked(table()->item(3, 0));
    // Row index 3 is point 4. The signal is emitted directly, so the view does not move its own
    // current row; it stays at 0, which shows that setting the point field from a click does not
    // select a row in turn.
    QCOMPARE(point->value(), 4);
    QCOMPARE(table()->currentRow(), 0);
    QCOMPARE(pressure->text(), QString());
    QVERIFY(!adjust->isEnabled());

    point->setValue(2);
    // Set through the field itself, the point does move the table: point 2 selects row 1.
    QCOMPARE(table()->currentRow(), 1);
    button("btnGetPressure")->click();
    // The correction comes after the read, because changing the point or reading again would
    // replace it.
    pressure->setValue(10.5);
    QVERIFY(marked(pressure));
    m_sim.clearRequests();
    adjust->click();
    QCOMPARE(commands(), QList<int> { 138 });
    // The data is the point number followed by the pressure as a float. It is the corrected 10.5
    // that is sent, not the value read before.
    QCOMPARE(lastData(138), QByteArray::fromHex("02") + floatBytes(10.5f));
    QVERIFY2(completed(), qPrintable(finalText()));
    QCOMPARE(rowText(1), QStringLiteral("   10,5\tMPa"));
    // The neighbouring row keeps its own value: only the written point changes.
    QCOMPARE(rowText(2), pointRow("1,2"));
    QVERIFY(!marked(pressure));

    button("btnCompleteAdjustPoint")->click();
    QCOMPARE(page("stackedWidgetLinePoints"), 0);
    QCOMPARE(table()->selectionMode(), QAbstractItemView::NoSelection);
    QVERIFY(table()->selectedItems().isEmpty());
}

// ------------------------------------------------- temperature correction

// The wizard opens only for a mode that corrects; the mode is written by
// its own button.
void tst_Brisa1WidgetMetrology::correctionMode()
{
    configure();
    // Replaces the first answer to 139 with mode 0 and the temperatures -20 and 60. It has to be
    // in place before the code is entered, since opening the page sends that command.
    m_sim.injectFault(Address, QJsonObject { { "command", 139 }, { "data", "00 c1a00000 42700000" } });
    QSignalSpy started(m_editor.get(), &DeviceWidget::init_progress_bar);
    enterCode("btnStartTemperAdjust", "80 00");

    QCOMPARE(commands(), (QList<int> { 170, 139 }));
    QCOMPARE(started.last().at(0).toString(), QStringLiteral("Temperature correction mode reading"));
    QVERIFY2(completed(), qPrintable(finalText()));
    auto *mode = widget<QComboBox>("cmbTCorrectionMode");
    QCOMPARE(mode->currentIndex(), 0);
    QCOMPARE(widget<QDoubleSpinBox>("dspnCurrentT1")->value(), -20.0);
    QCOMPARE(widget<QDoubleSpinBox>("dspnCurrentT2")->value(), 60.0);
    QVERIFY(!button("btnAdjustT1T2")->isEnabled());

    mode->setCurrentIndex(1);
    QVERIFY(marked(mode));
    button("btnSetTCorrectMode")->click();
    QCOMPARE(started.last().at(0).toString(), QStringLiteral("Temperature correction mode saving"));
    QCOMPARE(lastData(140), QByteArray::fromHex("01"));
    QVERIFY(!marked(mode));
    // The button opened after the write: the editor goes by the mode the device accepted.
    QVERIFY(button("btnAdjustT1T2")->isEnabled());

    // Cancel in the wizard reads the device's correction again.
    button("btnAdjustT1T2")->click();
    button("btnNext")->click();
    m_sim.clearRequests();
    button("btnCancelT1T2")->click();
    QCOMPARE(commands(), QList<int> { 139 });
    QCOMPARE(page("stackedWidgetPT"), 0);
    // The injected mode 0 was for one answer only. This read returns what command 140 wrote, so
    // the mode is 1 even though the wizard was cancelled.
    QCOMPARE(mode->currentIndex(), 1);
}

// Save on the four point pages, Next on all but the last, Prev on all but
// the first; the walk stops at both ends.
void tst_Brisa1WidgetMetrology::wizardPages()
{
    struct Step
    {
        const char *button;
        int page;
        bool prev;
        bool next;
        bool save;
    };
    // Each row gives the button to click and the state expected after it; the first clicks nothing
    // and checks the start. The second row for page 5 and the second for page 0 click a button
    // that is already hidden. click() does not look at visibility, so the wizard itself has to
    // stay within its pages.
    const Step walk[] = {
        { nullptr, 0, false, true, false },    { "btnNext", 1, true, true, true },
        { "btnNext", 2, true, true, true },    { "btnNext", 3, true, true, false },
        { "btnNext", 4, true, true, true },    { "btnNext", 5, true, false, true },
        { "btnNext", 5, true, false, true },   { "btnPrev", 4, true, true, true },
        { "btnPrev", 3, true, true, false },   { "btnPrev", 2, true, true, true },
        { "btnPrev", 1, true, true, true },    { "btnPrev", 0, false, true, false },
        { "btnPrev", 0, false, true, false },
    };

    openWizard();
    QCOMPARE(widget<QDoubleSpinBox>("dspnT1")->value(), -20.0);
    QCOMPARE(widget<QDoubleSpinBox>("dspnT2")->value(), 60.0);
    for (const Step &step : walk) {
        if (step.button)
            button(step.button)->click();
        // Names the step in a failure, for example "btnNext to page 3", as the loop would
        // otherwise report the same line for every row.
        const QByteArray where = QByteArray(step.button ? step.button : "start") + " to page "
                + QByteArray::number(step.page);
        QVERIFY2(page("stackedWidgetT1T2") == step.page, where);
        // isHidden() tells whether the button itself was hidden, whereas isVisible() would also be
        // false if any parent were not shown.
        QVERIFY2(button("btnPrev")->isHidden() != step.prev, where);
        QVERIFY2(button("btnNext")->isHidden() != step.next, where);
        QVERIFY2(button("btnSaveT1T2")->isHidden() != step.save, where);
    }
    // Walking through the pages only turns them; nothing is sent before a save.
    QVERIFY(commands().isEmpty());
}

void tst_Brisa1WidgetMetrology::savePoint_data()
{
    // The number of clicks on Next is also the page reached. Page 3 has no save, so it is left out
    // here, and the step byte runs on without a gap: page 2 sends 01 and page 4 sends 02.
    QTest::addColumn<int>("next");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QByteArray>("sent");

    QTest::newRow("P1 at T1") << 1 << "P1T1 correction saving" << QByteArray::fromHex("00") + floatBytes(20);
    QTest::newRow("P2 at T1") << 2 << "P2T1 correction saving" << QByteArray::fromHex("01") + floatBytes(20);
    QTest::newRow("P1 at T2") << 4 << "P1T2 correction saving" << QByteArray::fromHex("02") + floatBytes(65.5);
    QTest::newRow("P2 at T2") << 5 << "P2T2 correction saving" << QByteArray::fromHex("03") + floatBytes(65.5);
}

// Each point page saves its step with the thermostat temperature typed
// for it; the pages show the temperatures as typed when reached.
void tst_Brisa1WidgetMetrology::savePoint()
{
    QFETCH(int, next);
    QFETCH(QString, title);
    QFETCH(QByteArray, sent);

    openWizard();
    // Both temperatures differ from the -20 and 60 the wizard opens with, so a request built from
    // the old values would be noticed.
    widget<QDoubleSpinBox>("dspnT1")->setValue(20);
    widget<QDoubleSpinBox>("dspnT2")->setValue(65.5);
    for (int i = 0; i < next; ++i)
        button("btnNext")->click();
    // Both labels are checked on every row, even after a single Next, so they must hold the typed
    // values before their pages are reached. The number is shown without needless decimals: 20,
    // but 65,5.
    QCOMPARE(widget<QLabel>("lbP2T1")->text(), QStringLiteral("in thermostat should be T1=20 °C"));
    QCOMPARE(widget<QLabel>("lbP1T2")->text(), QStringLiteral("in the thermostat should be T2=65,5 °C"));
    QSignalSpy started(m_editor.get(), &DeviceWidget::init_progress_bar);

    button("btnSaveT1T2")->click();

    QCOMPARE(commands(), QList<int> { 141 });
    QCOMPARE(lastData(141), sent);
    QCOMPARE(started.count(), 1);
    QCOMPARE(started.first().at(0).toString(), title);
    QCOMPARE(started.first().at(1).toInt(), 1);
    QVERIFY2(completed(), qPrintable(finalText()));
    QVERIFY(m_user->messages.isEmpty());
    // A save does not turn the page; going on is left to the user.
    QCOMPARE(page("stackedWidgetT1T2"), next);
}

void tst_Brisa1WidgetMetrology::leavingTheWizard_data()
{
    QTest::addColumn<int>("responseCode");
    QTest::addColumn<bool>("byButton");

    QTest::newRow("another temperature, then Complete") << 8 << true;
    QTest::newRow("another temperature, then the window leaves") << 8 << false;
    QTest::newRow("a failed point, then Complete") << 6 << true;
    QTest::newRow("a failed point, then the window leaves") << 6 << false;
}

// A temperature that differs from the one the device held is accepted and
// shown; whatever happened to the point, the device leaves its correction
// mode through the shared completion and the wizard starts again from its
// settings.
void tst_Brisa1WidgetMetrology::leavingTheWizard()
{
    QFETCH(int, responseCode);
    QFETCH(bool, byButton);

    openWizard();
    // Four clicks lead to page 4, the first point at T2, where the device held 60 and 65 is about
    // to be sent.
    for (int i = 0; i < 4; ++i)
        button("btnNext")->click();
    widget<QDoubleSpinBox>("dspnT2")->setValue(65);
    // Code 8 is to be taken as a success with a notice, code 6 as a failure. The same request is
    // sent in both cases.
    m_sim.injectFault(Address, QJsonObject { { "command", 141 }, { "response_code", responseCode } });

    button("btnSaveT1T2")->click();

    QCOMPARE(commands(), QList<int> { 141 });
    QCOMPARE(m_user->messages.size(), 1);
    const FakeUserDialogs::Message box = m_user->messages.first();
    QCOMPARE(box.title, QStringLiteral("P1T2 correction saving"));
    if (responseCode == 8) {
        QVERIFY2(completed(), qPrintable(finalText()));
        QCOMPARE(box.icon, QMessageBox::Information);
        QCOMPARE(box.text, QStringLiteral("Operation completed successfully!\n\nWritten temperature is different "
                                          "from previous value at this point.\nPrev = 60 °C - Current = 65 °C"));
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    } else {
        QVERIFY(!completed());
        QCOMPARE(box.icon, QMessageBox::Critical);
    }
    QCOMPARE(page("stackedWidgetT1T2"), 4);

    m_sim.clearRequests();
    if (byButton)
        button("btnCompleteT1T2Adjust")->click();
    else
        m_editor->leaveMetrology();

    // Both ways out must send exactly one 170, the same command that entering by code uses, and no
    // extra read or write.
    QCOMPARE(commands(), QList<int> { 170 });
    QCOMPARE(lastData(170), QByteArray(4, '\0'));
    QCOMPARE(int(m_editor->m_adjustMode), int(MainDeviceWidget::NoAdjust));
    QCOMPARE(page("stackedWidgetAdjust"), 0);
    QCOMPARE(page("stackedWidgetPT"), 0);
    QCOMPARE(page("stackedWidgetT1T2"), 0);
    // The fixed current belongs to another adjustment, so its button being enabled shows that the
    // editor is free for the next one.
    QVERIFY(button("btnSetFixedCurrent")->isEnabled());
}

// ------------------------------------------------------ sensor parameters

void tst_Brisa1WidgetMetrology::sensorParameters_data()
{
    QTest::addColumn<int>("refused");
    QTest::addColumn<bool>("unitChosen");
    QTest::addColumn<QList<int>>("sent");

    QTest::newRow("saved") << 0 << true << QList<int> { 49, 147 };
    QTest::newRow("49 refused") << 49 << true << QList<int> { 49 };
    // The second write fails after the first has gone through, so the device is left with the new
    // number and its old limits; the marks have to show exactly that.
    QTest::newRow("147 refused") << 147 << true << QList<int> { 49, 147 };
    QTest::newRow("no units chosen") << 0 << false << QList<int>();
}

// The page shows the sensor as the device reports it; a save writes the
// number first and the limits only after it, and unmarks what was written.
// Without units chosen nothing is written.
void tst_Brisa1WidgetMetrology::sensorParameters()
{
    QFETCH(int, refused);
    QFETCH(bool, unitChosen);
    QFETCH(QList<int>, sent);

    enterCode("btnStartSensorParam", "80 00");
    // The page reads the sensor with command 14 on entry, which is why configure() is not needed
    // first.
    QCOMPARE(commands(), (QList<int> { 170, 14 }));
    QCOMPARE(page("stackedWidgetAdjust"), 5);
    auto *number = widget<QSpinBox>("spnSensorNumberM");
    auto *units = widget<QComboBox>("cmbSensorUnits");
    auto *minimum = widget<QDoubleSpinBox>("dspnSensorMin");
    auto *maximum = widget<QDoubleSpinBox>("dspnSensorMax");
    auto *span = widget<QDoubleSpinBox>("dspnSensorRange");
    const QList<QWidget *> limits { units, minimum, maximum, span };
    QCOMPARE(number->value(), 9034);
    QCOMPARE(units->currentText(), QStringLiteral("MPa (MPa)"));
    QCOMPARE(maximum->value(), 2.5);
    QCOMPARE(span->value(), 0.1);
    QCOMPARE(minimum->suffix(), QStringLiteral(" MPa"));
    // Filling the fields from the device must not count as an edit.
    QVERIFY(!marked(number) && !marked(units) && !marked(maximum));

    number->setValue(9035);
    units->setCurrentIndex(unitChosen ? 1 : -1);
    minimum->setValue(-10);
    maximum->setValue(250);
    span->setValue(5);
    // The suffix follows the chosen units at once, before any write. With no choice there is no
    // unit to check.
    if (unitChosen)
        QCOMPARE(span->suffix(), QStringLiteral(" kPa"));
    QVERIFY(marked(number));
    for (QWidget *field : limits)
        QVERIFY(marked(field));
    if (refused)
        m_sim.injectFault(Address, QJsonObject { { "command", refused }, { "response_code", 7 } });
    m_sim.clearRequests();

    button("btnSaveSensorParam")->click();

    QCOMPARE(commands(), sent);
    QCOMPARE(completed(), refused == 0 && unitChosen);
    // The number loses its mark as soon as 49 succeeds, even if 147 is then refused, while the
    // limits keep theirs unless both writes succeed.
    QCOMPARE(marked(number), refused == 49 || !unitChosen);
    for (QWidget *field : limits)
        QCOMPARE(marked(field), refused != 0 || !unitChosen);
    if (!unitChosen) {
        QCOMPARE(m_user->messages.size(), 1);
        QCOMPARE(m_user->messages.first().title, QStringLiteral("Sensor parameters saving"));
        QCOMPARE(m_user->messages.first().text,
                 QStringLiteral("No sensor units are chosen: nothing has been written."));
        return;
    }
    // The number goes as three bytes with the highest first: 9035 is 00234b in hex.
    QCOMPARE(lastData(49), QByteArray::fromHex("00234b"));
    // After the unit code the upper limit comes before the lower one and the span last, an order
    // unlike that of the fields on the page.
    if (sent.contains(147))
        QCOMPARE(lastData(147), QByteArray::fromHex("0c") + floatBytes(250) + floatBytes(-10) + floatBytes(5));
}

// Units the list does not hold show as no choice and leave the suffixes.
void tst_Brisa1WidgetMetrology::unknownSensorUnit()
{
    enterCode("btnStartSensorParam", "80 00");
    // The first visit, with units the list knows, sets the suffixes to MPa. The code is changed
    // only after leaving, because the page reads the sensor again on entry.
    button("btnCompleteSensorParam")->click();
    QCOMPARE(page("stackedWidgetAdjust"), 0);
    QVERIFY(m_sim.updateDevice(Address, QJsonObject { { "sensor_unit_code", 99 } }));

    enterCode("btnStartSensorParam", "80 00");

    QCOMPARE(page("stackedWidgetAdjust"), 5);
    QCOMPARE(widget<QComboBox>("cmbSensorUnits")->currentIndex(), -1);
    for (const char *name : { "dspnSensorMin", "dspnSensorMax", "dspnSensorRange" })
        QCOMPARE(widget<QDoubleSpinBox>(name)->suffix(), QStringLiteral(" MPa"));
}

// Supplies main() with an application object fit for widgets. The moc file is included after it
// because the class with Q_OBJECT is defined in a source file, not in a header.
QTEST_MAIN(tst_Brisa1WidgetMetrology)
#include "tst_brisa1widgetmetrology.moc"
