/*
 * Checks the arithmetic of a plot's visible range without drawing anything. The step functions
 * turn a wanted interval into a readable one; the axis adjustments take a sixth of the X span or a
 * fifth of the Y span as the wanted interval and move both edges outwards to multiples of the
 * step; scrolling shifts a view by whole intervals. The checks on a view start from a fresh
 * PlotSettings, so its defaults, 0..10 with 5 intervals on both axes, are part of what the
 * expected numbers rest on.
 */
#include "measure/plotsettings.h"

#include <QtTest>

#include <limits>

// The plot view: scrolling by grid intervals, the step tables of both axes
// and the rounding of a view to readable steps.
class tst_PlotSettings : public QObject
{
    Q_OBJECT

private slots:
    void scroll_data();
    void scroll();
    void timeStep_data();
    void timeStep();
    void valueStep_data();
    void valueStep();
    void adjustXAxis_data();
    void adjustXAxis();
    void adjustYAxis_data();
    void adjustYAxis();
    void spansThatCannotBeRounded_data();
    void spansThatCannotBeRounded();
};

void tst_PlotSettings::scroll_data()
{
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::addColumn<double>("minX");
    QTest::addColumn<double>("maxX");
    QTest::addColumn<double>("minY");
    QTest::addColumn<double>("maxY");

    // The default interval is 10 / 5 = 2 on both axes, so dx = 1 moves 0..10 to 2..12 and dx = -3
    // moves it to -6..4.
    QTest::newRow("one interval later") << 1 << 0 << 2.0 << 12.0 << 0.0 << 10.0;
    QTest::newRow("one interval down") << 0 << -1 << 0.0 << 10.0 << -2.0 << 8.0;
    QTest::newRow("several on both") << -3 << 2 << -6.0 << 4.0 << 4.0 << 14.0;
    QTest::newRow("nothing") << 0 << 0 << 0.0 << 10.0 << 0.0 << 10.0;
}

void tst_PlotSettings::scroll()
{
    QFETCH(int, dx);
    QFETCH(int, dy);
    QFETCH(double, minX);
    QFETCH(double, maxX);
    QFETCH(double, minY);
    QFETCH(double, maxY);

    PlotSettings view;
    view.scroll(dx, dy);
    QCOMPARE(view.minX, minX);
    QCOMPARE(view.maxX, maxX);
    QCOMPARE(view.minY, minY);
    QCOMPARE(view.maxY, maxY);
    QCOMPARE(view.numXTicks, 5);
    QCOMPARE(view.numYTicks, 5);
}

void tst_PlotSettings::timeStep_data()
{
    QTest::addColumn<double>("wanted");
    QTest::addColumn<double>("step");

    // The result is the largest step not above the wanted interval, with 1 s as the floor: 59
    // gives 30, not the nearer 60.
    QTest::newRow("below a second") << 0.5 << 1.0;
    QTest::newRow("one second") << 1.0 << 1.0;
    QTest::newRow("just below 2 s") << 1.99 << 1.0;
    QTest::newRow("5 s") << 5.0 << 5.0;
    QTest::newRow("16.7 s") << 100.0 / 6 << 15.0;
    QTest::newRow("59 s") << 59.0 << 30.0;
    QTest::newRow("60 s takes the finer row") << 60.0 << 60.0;
    QTest::newRow("just above a minute") << 60.5 << 60.0;
    QTest::newRow("2 min") << 120.0 << 120.0;
    QTest::newRow("19 min") << 1199.0 << 900.0;
    QTest::newRow("3600 s takes the finer row") << 3600.0 << 3600.0;
    QTest::newRow("just above an hour") << 3600.5 << 3600.0;
    QTest::newRow("just below 2 h") << 7199.0 << 3600.0;
    QTest::newRow("11.9 h") << 42999.0 << 39600.0;
    QTest::newRow("43200 s takes the finer row") << 43200.0 << 43200.0;
    QTest::newRow("just above 12 h") << 43200.5 << 43200.0;
    // A whole day still takes the 12 h step; day steps begin only above 86400, and a week gets no
    // coarser one.
    QTest::newRow("a day") << 86400.0 << 43200.0;
    QTest::newRow("just above a day") << 86400.5 << 86400.0;
    QTest::newRow("a week") << 604800.0 << 86400.0;
}

void tst_PlotSettings::timeStep()
{
    QFETCH(double, wanted);
    QFETCH(double, step);
    QCOMPARE(PlotSettings::timeStep(wanted), step);
}

void tst_PlotSettings::valueStep_data()
{
    QTest::addColumn<double>("wanted");
    QTest::addColumn<double>("step");

    // Steps are 1, 2 or 5 times a power of ten, rounded down: 4.14 gives 2 rather than 5, and
    // 0.0123 gives 0.01.
    QTest::newRow("2 of 0..10") << 2.0 << 2.0;
    QTest::newRow("0.88") << 0.88 << 0.5;
    QTest::newRow("3.2") << 3.2 << 2.0;
    QTest::newRow("4.14") << 4.14 << 2.0;
    QTest::newRow("1") << 1.0 << 1.0;
    QTest::newRow("1.99") << 1.99 << 1.0;
    QTest::newRow("5") << 5.0 << 5.0;
    QTest::newRow("9.99") << 9.99 << 5.0;
    QTest::newRow("0.0123") << 0.0123 << 0.01;
    QTest::newRow("25000") << 25000.0 << 20000.0;
}

void tst_PlotSettings::valueStep()
{
    QFETCH(double, wanted);
    QFETCH(double, step);
    QCOMPARE(PlotSettings::valueStep(wanted), step);
}

void tst_PlotSettings::adjustXAxis_data()
{
    QTest::addColumn<double>("minX");
    QTest::addColumn<double>("maxX");
    QTest::addColumn<double>("adjustedMinX");
    QTest::addColumn<double>("adjustedMaxX");
    QTest::addColumn<int>("ticks");

    // 100 / 6 = 16.7 takes 15 s steps, 100 rises to 105, and 105 / 15 makes 7 intervals.
    QTest::newRow("0..100: step 15") << 0.0 << 100.0 << 0.0 << 105.0 << 7;
    QTest::newRow("30 s on a multiple of 5") << 1000.0 << 1030.0 << 1000.0 << 1030.0 << 6;
    // The 1 s step moves the edges to 10 and 14. That alone would make 4 intervals, but the count
    // is held at six or more, so here the grid lines do not all fall on whole seconds.
    QTest::newRow("3 s: half-second intervals") << 10.2 << 13.2 << 10.0 << 14.0 << 6;
    QTest::newRow("an hour of real time: step 600")
        << 1715940902.0 << 1715944502.0 << 1715940600.0 << 1715944800.0 << 7;
    // A sixth of 30 days takes day steps. The left edge, 1000 s into a day, falls back to 0 and
    // the right one goes on to day 31, so there are 31 intervals, not 30.
    QTest::newRow("30 days off the day edge") << 1000.0 << 2593000.0 << 0.0 << 2678400.0 << 31;
    // Edges round down and up, not towards zero: -100 / 15 = -6.67 becomes -7 steps, which is
    // -105.
    QTest::newRow("before the epoch") << -100.0 << 0.0 << -105.0 << 0.0 << 7;
}

void tst_PlotSettings::adjustXAxis()
{
    QFETCH(double, minX);
    QFETCH(double, maxX);
    QFETCH(double, adjustedMinX);
    QFETCH(double, adjustedMaxX);
    QFETCH(int, ticks);

    PlotSettings view;
    view.minX = minX;
    view.maxX = maxX;
    view.adjustXAxis();
    QCOMPARE(view.minX, adjustedMinX);
    QCOMPARE(view.maxX, adjustedMaxX);
    QCOMPARE(view.numXTicks, ticks);
    QCOMPARE(view.minY, 0.0);
    QCOMPARE(view.numYTicks, 5);
}

void tst_PlotSettings::adjustYAxis_data()
{
    QTest::addColumn<double>("minY");
    QTest::addColumn<double>("maxY");
    QTest::addColumn<double>("adjustedMinY");
    QTest::addColumn<double>("adjustedMaxY");
    QTest::addColumn<int>("ticks");

    QTest::newRow("0..10 stays") << 0.0 << 10.0 << 0.0 << 10.0 << 5;
    // 4.4 / 5 = 0.88 takes steps of 0.5, so 0.3 falls to 0 and 4.7 rises to 5.
    QTest::newRow("0.3..4.7: step 0.5") << 0.3 << 4.7 << 0.0 << 5.0 << 10;
    // Adjusting twice is not the same as once: the 0..5 of the row above, put in again, wants 1
    // instead of 0.88 and ends with 5 intervals, not 10.
    QTest::newRow("0..5 again: step 1") << 0.0 << 5.0 << 0.0 << 5.0 << 5;
    QTest::newRow("-2.5..18.2: step 2") << -2.5 << 18.2 << -4.0 << 20.0 << 12;
    QTest::newRow("4..20: step 2") << 4.0 << 20.0 << 4.0 << 20.0 << 8;
    QTest::newRow("at least 5 intervals") << 0.0 << 1.0 << 0.0 << 1.0 << 5;
    QTest::newRow("large values") << 1e6 << 1.2e6 << 1e6 << 1.2e6 << 10;
}

void tst_PlotSettings::adjustYAxis()
{
    QFETCH(double, minY);
    QFETCH(double, maxY);
    QFETCH(double, adjustedMinY);
    QFETCH(double, adjustedMaxY);
    QFETCH(int, ticks);

    PlotSettings view;
    view.minY = minY;
    view.maxY = maxY;
    view.adjust();
    QCOMPARE(view.minY, adjustedMinY);
    QCOMPARE(view.maxY, adjustedMaxY);
    QCOMPARE(view.numYTicks, ticks);
    // The default X range 0..10 takes 1 s steps.
    QCOMPARE(view.minX, 0.0);
    // 10 / 6 = 1.67 takes 1 s steps: the edges stay, while the count goes from 5 to 10.
    QCOMPARE(view.maxX, 10.0);
    QCOMPARE(view.numXTicks, 10);
}

// Ranges without a finite, positive span stay as they were instead of
// turning into NaN edges or a grid without end.
void tst_PlotSettings::spansThatCannotBeRounded_data()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");

    QTest::newRow("empty") << 5.0 << 5.0;
    QTest::newRow("reversed") << 7.0 << 3.0;
    QTest::newRow("NaN edge") << nan << 3.0;
    QTest::newRow("infinite edge") << 0.0 << inf;
    // Both edges are finite, but their difference of 3e308 overflows to infinity, so looking at
    // the edges alone does not catch this range.
    QTest::newRow("span beyond double") << -1.5e308 << 1.5e308;
}

void tst_PlotSettings::spansThatCannotBeRounded()
{
    QFETCH(double, min);
    QFETCH(double, max);

    PlotSettings view;
    view.minX = view.minY = min;
    view.maxX = view.maxY = max;
    view.adjust();
    QCOMPARE(view.numXTicks, 5);
    QCOMPARE(view.numYTicks, 5);
    // NaN is not equal to itself, so an edge that stayed NaN needs isnan.
    QVERIFY(view.minX == min || (std::isnan(min) && std::isnan(view.minX)));
    QVERIFY(view.maxX == max);
    QVERIFY(view.minY == min || (std::isnan(min) && std::isnan(view.minY)));
    QVERIFY(view.maxY == max);
}

QTEST_MAIN(tst_PlotSettings)
#include "tst_plotsettings.moc"
