// The plot widget's drawing, offscreen: a full redraw of four curves of
// 100 000 points each, and one point appended to them (drawn onto the
// existing picture). Prints the median and the
// spread of repeated runs and the machine's core count.
//
// Usage: plot_bench [redraws] [appends]

#include "measure/plotter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int Curves = 4;
constexpr int PointsPerCurve = 100000;
constexpr double Start = 1715940000; // seconds since the epoch
constexpr double Period = 1;         // one point a second

struct Figures
{
    double median;
    double low;
    double high;
};

Figures figures(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    const double median =
        values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    return { median, values.front(), values.back() };
}

double value(int curve, int i)
{
    return 25 * curve + 10 + 8 * std::sin(i / 300.0 + curve) + 2 * std::sin(i * 1.7);
}

void fill(Plotter &plotter)
{
    for (int curve = 0; curve < Curves; ++curve) {
        QVector<QPointF> points;
        points.reserve(PointsPerCurve);
        for (int i = 0; i < PointsPerCurve; ++i)
            points.append(QPointF(Start + i * Period, value(curve, i)));
        plotter.setCurveData(curve, points);
    }
}

PlotSettings wholeView(double span)
{
    PlotSettings view;
    view.minX = Start;
    view.maxX = Start + span;
    view.minY = 0;
    view.maxY = 100;
    view.adjust();
    return view;
}

Figures timeRedraws(Plotter &plotter, int count)
{
    std::vector<double> times;
    QElapsedTimer timer;
    for (int i = 0; i < count; ++i) {
        timer.start();
        plotter.refreshPixmap();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    return figures(times);
}

// With repaint, the widget is painted at once after each point (the
// program repaints only the changed rectangle, so this is an upper bound).
Figures timeAppends(Plotter &plotter, int count, bool repaint)
{
    std::vector<double> times;
    QElapsedTimer timer;
    for (int i = 0; i < count; ++i) {
        const int index = PointsPerCurve + i;
        const QPointF point(Start + index * Period, value(i % Curves, index));
        timer.start();
        plotter.addpendCurveData(i % Curves, point);
        if (repaint)
            plotter.repaint();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    return figures(times);
}

void print(const char *what, const Figures &f, const char *target)
{
    std::printf("%-52s median %8.3f ms  (min %.3f, max %.3f)%s\n", what, f.median, f.low, f.high,
                target);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int redraws = argc > 1 ? std::max(1, std::atoi(argv[1])) : 51;
    const int appends = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2001;

    Plotter plotter;
    plotter.resize(1000, 600);
    plotter.show();
    QElapsedTimer exposing;
    exposing.start();
    while (!plotter.windowHandle()->isExposed() && exposing.elapsed() < 5000)
        QCoreApplication::processEvents();
    fill(plotter);

    std::printf("plot_bench: %d curves x %d points, widget %dx%d, %d cores\n", Curves,
                PointsPerCurve, plotter.width(), plotter.height(), QThread::idealThreadCount());

    // The whole 100 000 s in view, line mode: no point markers.
    plotter.setPlotSettings(wholeView(PointsPerCurve * Period * 1.1));
    print("full redraw, lines, all points in view", timeRedraws(plotter, redraws),
          "  target < 20 ms");
    print("append one point, lines", timeAppends(plotter, appends, false), "  target < 1 ms");
    print("append one point, lines, whole widget repainted", timeAppends(plotter, appends, true),
          "");

    plotter.setDrawPolyline(false);
    plotter.refreshPixmap();
    print("full redraw, points, all points in view", timeRedraws(plotter, redraws), "");
    print("append one point, points", timeAppends(plotter, appends, false), "");

    // A 20-minute window at the end: lines with markers, the rest clipped.
    plotter.setDrawPolyline(true);
    PlotSettings recent = wholeView(1200);
    recent.minX = Start + PointsPerCurve * Period - 600;
    recent.maxX = recent.minX + 1200;
    plotter.setPlotSettings(recent);
    print("full redraw, lines and markers, 20 min in view", timeRedraws(plotter, redraws), "");
    print("append one point, lines and markers", timeAppends(plotter, appends, false), "");
    return 0;
}
