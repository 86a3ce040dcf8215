#include "core/debugqt.h"
#include "fakeuserdialogs.h"
#include "measure/plotter.h"
#include "measurepagetest.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <limits>

// The plot side of the measurement page: the view the first point opens,
// the whole-plot and follow modes, the range and step fields with Set
// range, "+" and "-", the held time-edge buttons, the order checks, the
// rebuild from the table and the trimming of old points.
class tst_MeasureWidgetPlot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void firstPointOpensView_data();
    void firstPointOpensView();
    void wholeRangeGrows();
    void userZoomEndsWholeRange();
    void followScrollsRight();
    void followScrollsToValue_data();
    void followScrollsToValue();
    void followLeavesCurveOutsideView();

    void stepFields_data();
    void stepFields();
    void setRange_data();
    void setRange();
    void setRangeRefusesReversedBounds();
    void plusAndMinus();
    void timeButtons();
    void orderChecks_data();
    void orderChecks();

    void curveBoxesRebuildFromTable();
    void showFullPlot();
    void oldPointsDropped();
};

namespace {

const QDate Day(2024, 5, 17);
const QDateTime Ten(Day, QTime(10, 0, 0));

Plotter *plotter(MeasureWidget &page)
{
    return page.findChild<Plotter *>();
}

PlotSettings view(MeasureWidget &page)
{
    return plotter(page)->getCurZoomPlotSettings();
}

double secs(const QDateTime &time)
{
    return double(time.toSecsSinceEpoch());
}

QVariantMap reply(const QDateTime &time, float pv, float sv = 0, float tv = 0, float qv = 0)
{
    return QVariantMap { { "PV", pv },
                         { "SV", sv },
                         { "TV", tv },
                         { "QV", qv },
                         { "output_current", 12.0f },
                         { "DateTime", time },
                         { "statusCode", "00 00" },
                         { "statusText", QString() } };
}

std::unique_ptr<MeasureWidget> newPage(int varCount = 1)
{
    auto page = std::make_unique<MeasureWidget>(nullptr, varCount);
    page->setReplyEventProcessing(false);
    page->onUpdateButtons(true);
    return page;
}

// Ends the whole-plot mode as the user does, by unchecking the button.
void followMode(MeasureWidget &page)
{
    auto *button = widget<QPushButton>(page, "btnShowFullPlot");
    QVERIFY(button->isChecked());
    button->click();
    QVERIFY(!button->isChecked());
}

PlotSettings makeView(double minX, double maxX, int numX, double minY, double maxY, int numY)
{
    PlotSettings v;
    v.minX = minX;
    v.maxX = maxX;
    v.numXTicks = numX;
    v.minY = minY;
    v.maxY = maxY;
    v.numYTicks = numY;
    return v;
}

} // namespace

void tst_MeasureWidgetPlot::initTestCase()
{
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
}

// ------------------------------------------------------------ the modes

void tst_MeasureWidgetPlot::firstPointOpensView_data()
{
    QTest::addColumn<bool>("afterClear");
    QTest::newRow("after construction") << false;
    QTest::newRow("after Clear") << true;
}

// The first point centres a view on its value, 10 units high (1 after
// Clear) and the period number of minutes wide; the fields follow it.
void tst_MeasureWidgetPlot::firstPointOpensView()
{
    QFETCH(bool, afterClear);

    auto page = newPage();
    FakeUserDialogs dialogs;
    widget<QSpinBox>(*page, "spnPeriod")->setValue(2);
    if (afterClear) {
        deliver(*page, reply(Ten.addDays(-1), 50.0f));
        dialogs.answers << QMessageBox::Yes;
        widget<QPushButton>(*page, "btnClear")->click();
    }
    deliver(*page, reply(Ten, 3.0f));

    const PlotSettings v = view(*page);
    QCOMPARE(v.minX, secs(Ten));
    QCOMPARE(v.maxX, secs(Ten) + 120);
    if (afterClear) {
        QVERIFY(v.minY <= 2.5 && v.maxY >= 3.5);
        QVERIFY(v.maxY - v.minY < 1.5);
    } else {
        QCOMPARE(v.minY, -2.0);
        QCOMPARE(v.maxY, 8.0);
    }
    QCOMPARE(widget<QDateTimeEdit>(*page, "dtViewMinX")->dateTime(), Ten);
    QCOMPARE(widget<QDoubleSpinBox>(*page, "dspnViewMinY")->value(), v.minY);
    QCOMPARE(widget<QDoubleSpinBox>(*page, "dspnMinY")->value(), 3.0);
    QCOMPARE(widget<QDoubleSpinBox>(*page, "dspnMaxY")->value(), 3.0);
    QCOMPARE(widget<QDateTimeEdit>(*page, "dtMinX")->dateTime(), Ten);
    QCOMPARE(widget<QDateTimeEdit>(*page, "dtMaxX")->dateTime(), Ten);
    QVERIFY(widget<QPushButton>(*page, "btnShowFullPlot")->isChecked());
}

// In the whole-plot mode a constant signal leaves the view alone, a spike
// widens it, a point far right extends it; the mode stays on.
void tst_MeasureWidgetPlot::wholeRangeGrows()
{
    auto page = newPage();
    deliver(*page, reply(Ten, 3.0f));
    const PlotSettings first = view(*page);
    QSignalSpy zooms(plotter(*page), &Plotter::zoomChanged);
    for (int n = 1; n <= 3; ++n)
        deliver(*page, reply(Ten.addSecs(10 * n), 3.0f));
    QCOMPARE(zooms.count(), 0);

    deliver(*page, reply(Ten.addSecs(40), 50.0f));
    PlotSettings v = view(*page);
    QVERIFY2(v.maxY >= 50.0, qPrintable(QString::number(v.maxY)));
    QVERIFY(v.minY <= first.minY);
    QCOMPARE(v.minX, first.minX);

    deliver(*page, reply(Ten.addSecs(300), -20.0f));
    v = view(*page);
    QVERIFY(v.maxX >= secs(Ten) + 300);
    QVERIFY(v.minX <= secs(Ten));
    QVERIFY(v.minY <= -20.0);
    QVERIFY(v.maxY >= 50.0);
    QVERIFY(widget<QPushButton>(*page, "btnShowFullPlot")->isChecked());
    QCOMPARE(widget<QDoubleSpinBox>(*page, "dspnMinY")->value(), -20.0);
    QCOMPARE(widget<QDoubleSpinBox>(*page, "dspnMaxY")->value(), 50.0);
    QCOMPARE(widget<QDateTimeEdit>(*page, "dtMaxX")->dateTime(), Ten.addSecs(300));
}

// A view the user chose (rubber band, scroll) ends the whole-plot mode at
// the next point and stays.
void tst_MeasureWidgetPlot::userZoomEndsWholeRange()
{
    auto page = newPage();
    deliver(*page, reply(Ten, 3.0f));
    const PlotSettings zoomed = makeView(secs(Ten) - 100, secs(Ten) + 100, 4, -50, 50, 5);
    plotter(*page)->setCurZoomPlotSettings(zoomed);
    deliver(*page, reply(Ten.addSecs(5), 10.0f));

    QVERIFY(!widget<QPushButton>(*page, "btnShowFullPlot")->isChecked());
    const PlotSettings v = view(*page);
    QCOMPARE(v.minX, zoomed.minX);
    QCOMPARE(v.maxX, zoomed.maxX);
    QCOMPARE(v.minY, zoomed.minY);
    QCOMPARE(v.maxY, zoomed.maxY);
}

// Follow mode: a point at the right edge scrolls one step, a point ten
// steps beyond it one step too, and the next point of that curve none.
void tst_MeasureWidgetPlot::followScrollsRight()
{
    auto page = newPage();
    followMode(*page);
    deliver(*page, reply(Ten, 3.0f));
    QCOMPARE(view(*page).maxX, secs(Ten) + 60);
    const double step = 10;

    deliver(*page, reply(Ten.addSecs(60), 3.0f));
    QCOMPARE(view(*page).minX, secs(Ten) + step);
    QCOMPARE(view(*page).maxX, secs(Ten) + 60 + step);

    deliver(*page, reply(Ten.addSecs(70 + 10 * step), 3.0f));
    QCOMPARE(view(*page).maxX, secs(Ten) + 60 + 2 * step);

    deliver(*page, reply(Ten.addSecs(70 + 11 * step), 3.0f));
    QCOMPARE(view(*page).maxX, secs(Ten) + 60 + 2 * step);
}

void tst_MeasureWidgetPlot::followScrollsToValue_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<bool>("scrolls");

    const float inf = std::numeric_limits<float>::infinity();
    QTest::newRow("inside") << 5.0f << false;
    QTest::newRow("drift near the bottom") << -1.5f << true;
    QTest::newRow("drift near the top") << 7.5f << true;
    QTest::newRow("spike down") << -95.0f << true;
    QTest::newRow("spike up") << 1.0e8f << true;
    QTest::newRow("infinity") << inf << false;
    QTest::newRow("minus infinity") << -inf << false;
    QTest::newRow("nan") << std::numeric_limits<float>::quiet_NaN() << false;
}

// Follow mode: a value within a third of a step of an edge scrolls the view
// at once, in one move, until the value lies at least that far inside; a
// value that is not a number moves nothing.
void tst_MeasureWidgetPlot::followScrollsToValue()
{
    QFETCH(float, value);
    QFETCH(bool, scrolls);

    auto page = newPage();
    followMode(*page);
    deliver(*page, reply(Ten, 3.0f));
    const PlotSettings before = view(*page);
    QCOMPARE(before.minY, -2.0);
    QCOMPARE(before.maxY, 8.0);

    QSignalSpy zooms(plotter(*page), &Plotter::zoomChanged);
    deliver(*page, reply(Ten.addSecs(10), value));
    const PlotSettings after = view(*page);
    QCOMPARE(zooms.count(), scrolls ? 1 : 0);
    QCOMPARE(after.numYTicks, before.numYTicks);
    QCOMPARE(after.maxY - after.minY, before.maxY - before.minY);
    if (scrolls) {
        const double tick = (after.maxY - after.minY) / after.numYTicks;
        QVERIFY(after.minY + tick / 3 <= value && value <= after.maxY - tick / 3);
        // One step less would not have been enough.
        QVERIFY(value < after.minY + tick / 3 + tick || value > after.maxY - tick / 3 - tick);
    } else {
        QCOMPARE(after.minY, before.minY);
    }
    QCOMPARE(after.minX, before.minX);
    QCOMPARE(widget<QDoubleSpinBox>(*page, "dspnMinY")->value(),
             std::isfinite(value) ? std::min(3.0, double(value)) : 3.0);
}

// A curve whose previous value already lay below the view does not pull
// the view down.
void tst_MeasureWidgetPlot::followLeavesCurveOutsideView()
{
    auto page = newPage();
    followMode(*page);
    deliver(*page, reply(Ten, 3.0f));
    const PlotSettings higher = makeView(secs(Ten), secs(Ten) + 60, 6, 10, 20, 5);
    plotter(*page)->setCurZoomPlotSettings(higher);
    deliver(*page, reply(Ten.addSecs(10), 3.5f));
    QCOMPARE(view(*page).minY, 10.0);
    QCOMPARE(view(*page).maxY, 20.0);
}

// ------------------------------------------------------ the range fields

void tst_MeasureWidgetPlot::stepFields_data()
{
    QTest::addColumn<double>("step");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<int>("days");
    QTest::addColumn<QTime>("time");

    QTest::newRow("a day in 8 steps") << 10800.0 << 8 << 0 << QTime(3, 0, 0);
    QTest::newRow("1 day 2:03:04") << 93784.0 << 2 << 1 << QTime(2, 3, 4);
    QTest::newRow("50 hours") << 180000.0 << 2 << 2 << QTime(2, 0, 0);
    QTest::newRow("half second dropped") << 90.5 << 2 << 0 << QTime(0, 1, 30);
}

// The current-range fields show the plot's view: its edges, the Y step
// (also as the spin step) and the X step in days and the rest.
void tst_MeasureWidgetPlot::stepFields()
{
    QFETCH(double, step);
    QFETCH(int, ticks);
    QFETCH(int, days);
    QFETCH(QTime, time);

    auto page = newPage();
    QCOMPARE(widget<QTimeEdit>(*page, "timeStepX")->time(), QTime(0, 0, 12));
    QCOMPARE(widget<QDoubleSpinBox>(*page, "dspnStepY")->value(), 1.0);

    plotter(*page)->setCurZoomPlotSettings(makeView(secs(Ten), secs(Ten) + step * ticks, ticks, -4, 6, 5));
    QCOMPARE(widget<QSpinBox>(*page, "spnStepXDays")->value(), days);
    QCOMPARE(widget<QTimeEdit>(*page, "timeStepX")->time(), time);
    QCOMPARE(widget<QDoubleSpinBox>(*page, "dspnStepY")->value(), 2.0);
    auto *minY = widget<QDoubleSpinBox>(*page, "dspnViewMinY");
    QCOMPARE(minY->value(), -4.0);
    QCOMPARE(minY->singleStep(), 2.0);
    QCOMPARE(widget<QDoubleSpinBox>(*page, "dspnViewMaxY")->value(), 6.0);
    QCOMPARE(widget<QDateTimeEdit>(*page, "dtViewMinX")->dateTime(), Ten);
    QCOMPARE(widget<QDateTimeEdit>(*page, "dtViewMaxX")->dateTime(),
             Ten.addSecs(qint64(std::trunc(step * ticks))));
}

void tst_MeasureWidgetPlot::setRange_data()
{
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<QTime>("stepX");
    QTest::addColumn<int>("stepDays");
    QTest::addColumn<double>("maxY");
    QTest::addColumn<double>("stepY");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<int>("numX");
    QTest::addColumn<double>("endY");
    QTest::addColumn<int>("numY");

    const QTime minute(0, 1, 0);
    QTest::newRow("a quarter step left adds a step")
        << Ten.addSecs(620) << minute << 0 << 10.3 << 1.0 << Ten.addSecs(660) << 11 << 11.0 << 11;
    QTest::newRow("less than a quarter step is dropped")
        << Ten.addSecs(610) << minute << 0 << 10.2 << 1.0 << Ten.addSecs(600) << 10 << 10.0 << 10;
    QTest::newRow("zero step is the view's (2 min)")
        << Ten.addSecs(620) << QTime(0, 0, 0) << 0 << 10.0 << 1.0 << Ten.addSecs(600) << 5 << 10.0 << 10;
    QTest::newRow("whole days")
        << Ten.addDays(4) << QTime(0, 0, 0) << 1 << 10.0 << 2.0 << Ten.addDays(4) << 4 << 10.0 << 5;
    QTest::newRow("span below one step gets the target count")
        << Ten.addSecs(30) << minute << 0 << 0.5 << 1.0 << Ten.addSecs(360) << 6 << 5.0 << 5;
    QTest::newRow("instrument range")
        << Ten.addSecs(600) << minute << 0 << 5.0e8 << 1.0e8 << Ten.addSecs(600) << 10 << 5.0e8 << 5;
}

// Set range takes the typed bounds and steps: the lower bounds as typed,
// the upper ones on whole steps; the fields then show the new view.
void tst_MeasureWidgetPlot::setRange()
{
    QFETCH(QDateTime, to);
    QFETCH(QTime, stepX);
    QFETCH(int, stepDays);
    QFETCH(double, maxY);
    QFETCH(double, stepY);
    QFETCH(QDateTime, end);
    QFETCH(int, numX);
    QFETCH(double, endY);
    QFETCH(int, numY);

    auto page = newPage();
    plotter(*page)->setCurZoomPlotSettings(makeView(secs(Ten), secs(Ten) + 1200, 10, 0, 10, 5));
    widget<QDateTimeEdit>(*page, "dtViewMinX")->setDateTime(Ten);
    widget<QDateTimeEdit>(*page, "dtViewMaxX")->setDateTime(to);
    widget<QTimeEdit>(*page, "timeStepX")->setTime(stepX);
    widget<QSpinBox>(*page, "spnStepXDays")->setValue(stepDays);
    widget<QDoubleSpinBox>(*page, "dspnViewMinY")->setValue(0.0);
    widget<QDoubleSpinBox>(*page, "dspnViewMaxY")->setValue(maxY);
    widget<QDoubleSpinBox>(*page, "dspnStepY")->setValue(stepY);
    widget<QPushButton>(*page, "btnSetRange")->click();

    const PlotSettings v = view(*page);
    QCOMPARE(v.minX, secs(Ten));
    QCOMPARE(v.maxX, secs(end));
    QCOMPARE(v.numXTicks, numX);
    QCOMPARE(v.minY, 0.0);
    QCOMPARE(v.maxY, endY);
    QCOMPARE(v.numYTicks, numY);
    QCOMPARE(widget<QDateTimeEdit>(*page, "dtViewMaxX")->dateTime(), end);
    QCOMPARE(widget<QDoubleSpinBox>(*page, "dspnViewMaxY")->value(), endY);
    QVERIFY(!widget<QPushButton>(*page, "btnShowFullPlot")->isChecked());
}

// Bounds out of order make no grid: the view stays.
void tst_MeasureWidgetPlot::setRangeRefusesReversedBounds()
{
    auto page = newPage();
    const PlotSettings shown = makeView(secs(Ten), secs(Ten) + 600, 10, 0, 10, 5);
    plotter(*page)->setCurZoomPlotSettings(shown);
    QSignalSpy zooms(plotter(*page), &Plotter::zoomChanged);

    widget<QDateTimeEdit>(*page, "dtViewMaxX")->setDateTime(Ten.addSecs(-600));
    widget<QPushButton>(*page, "btnSetRange")->click();
    widget<QDateTimeEdit>(*page, "dtViewMaxX")->setDateTime(Ten.addSecs(600));
    widget<QDoubleSpinBox>(*page, "dspnViewMaxY")->setValue(-5.0);
    widget<QPushButton>(*page, "btnSetRange")->click();

    QCOMPARE(zooms.count(), 0);
    QCOMPARE(view(*page).maxX, shown.maxX);
    QCOMPARE(view(*page).maxY, shown.maxY);
    QVERIFY(widget<QPushButton>(*page, "btnShowFullPlot")->isChecked());
}

// "+" narrows the view by one step on each side, "-" widens it again.
void tst_MeasureWidgetPlot::plusAndMinus()
{
    auto page = newPage();
    plotter(*page)->setCurZoomPlotSettings(makeView(secs(Ten), secs(Ten) + 600, 10, 0, 10, 5));

    widget<QPushButton>(*page, "btnPlus")->click();
    PlotSettings v = view(*page);
    QCOMPARE(v.minX, secs(Ten) + 60);
    QCOMPARE(v.maxX, secs(Ten) + 540);
    QCOMPARE(v.numXTicks, 8);
    QCOMPARE(v.minY, 2.0);
    QCOMPARE(v.maxY, 8.0);
    QCOMPARE(v.numYTicks, 3);

    widget<QPushButton>(*page, "btnMinus")->click();
    v = view(*page);
    QCOMPARE(v.minX, secs(Ten));
    QCOMPARE(v.maxX, secs(Ten) + 600);
    QCOMPARE(v.numXTicks, 10);
    QCOMPARE(v.minY, 0.0);
    QCOMPARE(v.maxY, 10.0);
    QCOMPARE(v.numYTicks, 5);
}

// A click moves the time field by exactly one step of the view; a held
// button goes on moving it until it is released. The view stays.
void tst_MeasureWidgetPlot::timeButtons()
{
    auto page = newPage();
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    const PlotSettings hour = makeView(secs(Ten), secs(Ten) + 3600, 6, 0, 10, 5);
    plotter(*page)->setCurZoomPlotSettings(hour);
    auto *minField = widget<QDateTimeEdit>(*page, "dtViewMinX");
    auto *maxField = widget<QDateTimeEdit>(*page, "dtViewMaxX");
    auto *timer = widget<QTimer>(*page, "timeStepTimer");

    widget<QPushButton>(*page, "btnMinusMinTime")->click();
    QCOMPARE(minField->dateTime(), Ten.addSecs(-600));
    QVERIFY(!timer->isActive());
    widget<QPushButton>(*page, "btnPlusMinTime")->click();
    QCOMPARE(minField->dateTime(), Ten);

    auto *held = widget<QPushButton>(*page, "btnPlusMaxTime");
    QTest::mousePress(held, Qt::LeftButton);
    QCOMPARE(maxField->dateTime(), Ten.addSecs(4200));
    QTRY_VERIFY_WITH_TIMEOUT(maxField->dateTime() >= Ten.addSecs(3600 + 3 * 600), 5000);
    QTest::mouseRelease(held, Qt::LeftButton);
    QVERIFY(!timer->isActive());
    QCOMPARE(Ten.secsTo(maxField->dateTime()) % 600, 0);

    widget<QPushButton>(*page, "btnMinusMaxTime")->click();
    QCOMPARE(view(*page).maxX, hour.maxX);
    QCOMPARE(view(*page).minX, hour.minX);
}

void tst_MeasureWidgetPlot::orderChecks_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("reversed");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    QTest::newRow("max time") << "dtViewMaxX" << true << "Max X value"
                              << "The entered value Max X (17.05.2024 10:00:00) less than Min X "
                                 "(17.05.2024 10:10:00)!";
    QTest::newRow("min time") << "dtViewMinX" << true << "Min X value"
                              << "The entered value Min X (17.05.2024 10:10:00) is greater than Max X "
                                 "(17.05.2024 10:00:00)!";
    QTest::newRow("max value") << "dspnViewMaxY" << true << "Max Y value"
                               << "The entered value Max Y (1.25) less than Min Y (5.5)!";
    QTest::newRow("min value") << "dspnViewMinY" << true << "Min Y value"
                               << "The entered value Min Y (5.5) is greater than Max Y (1.25)!";
    QTest::newRow("equal times pass") << "dtViewMaxX" << false << QString() << QString();
    QTest::newRow("equal values pass") << "dspnViewMinY" << false << QString() << QString();
}

// Finishing the edit of a bound out of order warns and keeps the value.
void tst_MeasureWidgetPlot::orderChecks()
{
    QFETCH(QString, field);
    QFETCH(bool, reversed);
    QFETCH(QString, title);
    QFETCH(QString, text);

    auto page = newPage();
    FakeUserDialogs dialogs;
    auto *minX = widget<QDateTimeEdit>(*page, "dtViewMinX");
    auto *maxX = widget<QDateTimeEdit>(*page, "dtViewMaxX");
    auto *minY = widget<QDoubleSpinBox>(*page, "dspnViewMinY");
    auto *maxY = widget<QDoubleSpinBox>(*page, "dspnViewMaxY");
    minX->setDateTime(reversed ? Ten.addSecs(600) : Ten);
    maxX->setDateTime(Ten);
    minY->setValue(reversed ? 5.5 : 1.25);
    maxY->setValue(1.25);
    QVERIFY(dialogs.messages.isEmpty());

    if (field.startsWith("dt"))
        emit widget<QDateTimeEdit>(*page, qPrintable(field))->editingFinished();
    else
        emit widget<QDoubleSpinBox>(*page, qPrintable(field))->editingFinished();

    if (!reversed) {
        QVERIFY(dialogs.messages.isEmpty());
        return;
    }
    QCOMPARE(dialogs.messages.size(), 1);
    const FakeUserDialogs::Message &box = dialogs.messages.first();
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.title, title);
    QCOMPARE(box.text, text);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Cancel));
    QCOMPARE(minY->value(), 5.5);
    QCOMPARE(minX->dateTime(), Ten.addSecs(600));
}

// ------------------------------------------------ rebuild and trimming

// A curve box rebuilds the plot from the table and shows it whole: QV's
// values count only while its box is checked; a value that is not a
// number was no measurement: a gap, in no range.
void tst_MeasureWidgetPlot::curveBoxesRebuildFromTable()
{
    auto page = newPage(4);
    for (int n = 0; n < 5; ++n)
        deliver(*page, reply(Ten.addSecs(n), 1.0f + n, 2.0f, 3.0f, 40.0f + n));
    auto *tabs = widget<QTabWidget>(*page, "tabWidget");
    auto *minY = widget<QDoubleSpinBox>(*page, "dspnMinY");
    auto *maxY = widget<QDoubleSpinBox>(*page, "dspnMaxY");
    QCOMPARE(tabs->currentIndex(), 0);

    widget<QCheckBox>(*page, "chkQV")->setChecked(true);
    QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("tabPlotter"));
    QCOMPARE(minY->value(), 1.0);
    QCOMPARE(maxY->value(), 44.0);
    PlotSettings v = view(*page);
    QVERIFY(v.minY < 1.0 && v.maxY > 44.0);
    QCOMPARE(v.minX, secs(Ten));
    QVERIFY(v.maxX >= secs(Ten) + 4);
    QCOMPARE(widget<QDateTimeEdit>(*page, "dtMaxX")->dateTime(), Ten.addSecs(4));

    widget<QCheckBox>(*page, "chkQV")->setChecked(false);
    QCOMPARE(maxY->value(), 5.0);
    widget<QCheckBox>(*page, "chkSV")->setChecked(true);
    QCOMPARE(minY->value(), 1.0);
    QCOMPARE(maxY->value(), 5.0);

    deliver(*page, reply(Ten.addSecs(5), std::numeric_limits<float>::infinity(), 2.0f));
    deliver(*page, reply(Ten.addSecs(6), std::numeric_limits<float>::quiet_NaN(), 2.0f));
    widget<QCheckBox>(*page, "chkTV")->setChecked(true);
    QCOMPARE(minY->value(), 0.0);
    QCOMPARE(maxY->value(), 5.0);
    const QVector<QPointF> pv = plotter(*page)->curveData(0);
    QCOMPARE(pv.size(), 7);
    QVERIFY(Plotter::isGap(pv.at(5)));
    QVERIFY(Plotter::isGap(pv.at(6)));

    // A flat range is opened by one unit on each side.
    auto flat = newPage(1);
    for (int n = 0; n < 3; ++n)
        deliver(*flat, reply(Ten.addSecs(n), 7.0f));
    widget<QCheckBox>(*flat, "chkPV")->setChecked(false);
    widget<QCheckBox>(*flat, "chkPV")->setChecked(true);
    v = view(*flat);
    QVERIFY2(v.minY < 6.01 && v.maxY > 7.99, qPrintable(QString("%1 %2").arg(v.minY).arg(v.maxY)));
}

// Checking "whole plot" after a zoom shows every point again with room
// around a flat signal, and restarts the zoom history.
void tst_MeasureWidgetPlot::showFullPlot()
{
    auto page = newPage();
    for (int n = 0; n < 4; ++n)
        deliver(*page, reply(Ten.addSecs(10 * n), 5.0f));
    plotter(*page)->setCurZoomPlotSettings(makeView(secs(Ten) + 100, secs(Ten) + 200, 5, 50, 60, 5));
    deliver(*page, reply(Ten.addSecs(40), 5.5f));
    auto *button = widget<QPushButton>(*page, "btnShowFullPlot");
    QVERIFY(!button->isChecked());

    button->click();
    QVERIFY(button->isChecked());
    const PlotSettings v = view(*page);
    QVERIFY(v.minX <= secs(Ten));
    QVERIFY(v.maxX >= secs(Ten) + 40);
    QVERIFY2(v.minY <= 4.0 && v.maxY >= 6.5, qPrintable(QString("%1 %2").arg(v.minY).arg(v.maxY)));
    QCOMPARE(plotter(*page)->getPlotSettings().minY, v.minY);
    QCOMPARE(widget<QDoubleSpinBox>(*page, "dspnViewMinY")->value(), v.minY);

    // The next point keeps the mode.
    deliver(*page, reply(Ten.addSecs(50), 5.2f));
    QVERIFY(button->isChecked());
}

// Beyond the point limit the plot drops its oldest points; the view and
// the start of the data range move to the oldest point kept.
void tst_MeasureWidgetPlot::oldPointsDropped()
{
    auto page = newPage();
    page->setMaxRowCount(5);
    for (int n = 0; n < 70; ++n)
        deliver(*page, reply(Ten.addSecs(n), 3.0f));
    QVERIFY(view(*page).minX > secs(Ten));
    const QDateTime oldest = widget<QDateTimeEdit>(*page, "dtMinX")->dateTime();
    QVERIFY2(oldest > Ten && oldest <= Ten.addSecs(60), qPrintable(oldest.toString()));
    QCOMPARE(widget<QDateTimeEdit>(*page, "dtMaxX")->dateTime(), Ten.addSecs(69));
    QVERIFY(widget<QPushButton>(*page, "btnShowFullPlot")->isChecked());
}

QTEST_MAIN(tst_MeasureWidgetPlot)
#include "tst_measurewidgetplot.moc"
