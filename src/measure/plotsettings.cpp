/*
 * Does the arithmetic behind a plot view: moving it by grid intervals and widening its ranges to
 * readable steps. Adjusting an axis divides its span by the wanted number of intervals, picks a
 * step for the result and rounds both ends outwards to multiples of it. The axes are handled
 * independently, and a range that cannot be rounded keeps its ends and its tick count.
 */
#include "measure/plotsettings.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The fewest grid intervals that adjusting leaves on each axis.
constexpr int MinXTicks = 6;
constexpr int MinYTicks = 5;

constexpr double Minute = 60;
constexpr double Hour = 3600;
constexpr double HalfDay = 43200;
constexpr double Day = 86400;

const double SecondSteps[] = { 1, 2, 5, 10, 15, 20, 30, 60 };
const double MinuteSteps[] = { 60, 120, 300, 600, 900, 1200, 1800, 3600 };

template<size_t N>
double largestNotAbove(const double (&steps)[N], double d)
{
    double step = steps[0];
    for (double candidate : steps) {
        if (candidate <= d)
            step = candidate;
    }
    return step;
}

bool isSpan(double min, double max)
{
    return std::isfinite(min) && std::isfinite(max) && std::isfinite(max - min) && max > min;
}

// Widens min..max outwards to multiples of step and returns the number of
// steps between them, at least minTicks. Returns 0 and changes nothing when
// the rounded range would not be a finite, positive span that an int counts.
int roundOutwards(double &min, double &max, double step, int minTicks)
{
    const double lo = std::floor(min / step);
    const double hi = std::ceil(max / step);
    const double newMin = lo * step;
    const double newMax = hi * step;
    // Compared as a double before the cast below, since converting a value beyond int's range is
    // undefined.
    if (!isSpan(newMin, newMax) || hi - lo > std::numeric_limits<int>::max())
        return 0;
    min = newMin;
    max = newMax;
    return std::max(int(hi - lo), minTicks);
}

} // namespace

PlotSettings::PlotSettings()
    : minX(0), maxX(10), numXTicks(5), minY(0), maxY(10), numYTicks(5), targetYTicks(5),
      targetXTicks(6)
{
}

void PlotSettings::scroll(int dx, int dy)
{
    const double stepX = (maxX - minX) / numXTicks;
    minX += dx * stepX;
    maxX += dx * stepX;
    const double stepY = (maxY - minY) / numYTicks;
    minY += dy * stepY;
    maxY += dy * stepY;
}

void PlotSettings::adjust()
{
    adjustXAxis();
    adjustYAxis();
}

void PlotSettings::adjustXAxis()
{
    if (!isSpan(minX, maxX) || targetXTicks <= 0)
        return;
    // Example: 250..500 with 6 wanted intervals asks for 41.7 s, timeStep() gives 30 s, and the
    // range becomes 240..510 with 9 intervals.
    const double step = timeStep((maxX - minX) / targetXTicks);
    if (const int ticks = roundOutwards(minX, maxX, step, MinXTicks))
        numXTicks = ticks;
}

void PlotSettings::adjustYAxis()
{
    if (!isSpan(minY, maxY) || targetYTicks <= 0)
        return;
    const double step = valueStep((maxY - minY) / targetYTicks);
    // For an extremely small span the power of ten can underflow to 0, and roundOutwards() divides
    // by the step.
    if (step > 0 && std::isfinite(step)) {
        if (const int ticks = roundOutwards(minY, maxY, step, MinYTicks))
            numYTicks = ticks;
    }
}

double PlotSettings::timeStep(double d)
{
    if (d > Day)
        return Day;
    if (d > HalfDay)
        return HalfDay;
    if (d > Hour)
        return Hour * std::floor(d / Hour);
    if (d > Minute)
        return largestNotAbove(MinuteSteps, d);
    return largestNotAbove(SecondSteps, d);
}

double PlotSettings::valueStep(double d)
{
    // The power of ten at or below d: 30 gives p = 10, and the result is 20.
    const double p = std::pow(10.0, std::floor(std::log10(d)));
    if (d >= 5 * p)
        return 5 * p;
    if (d >= 2 * p)
        return 2 * p;
    return p;
}
