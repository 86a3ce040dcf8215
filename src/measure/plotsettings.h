#ifndef PLOTSETTINGS_H
#define PLOTSETTINGS_H

// One view of the measurement plot: the visible time range (seconds since
// 1970-01-01 00:00:00 UTC) and value range, the number of grid intervals on
// each axis and the number of intervals that adjust() aims at. A plain value,
// copied freely.
class PlotSettings
{
public:
    PlotSettings();

    // Moves the view by whole grid intervals; positive dx shows later
    // times, positive dy larger values.
    void scroll(int dx, int dy);
    // Widens both ranges to readable steps (adjustXAxis, then adjustYAxis).
    void adjust();
    // Widens the time range to multiples of a time step and sets numXTicks.
    // A range that is not a finite, positive span is left as it is.
    void adjustXAxis();
    // Widens the value range to multiples of 1, 2 or 5 times a power of ten
    // and sets numYTicks. A range that is not a finite, positive span is
    // left as it is.
    void adjustYAxis();

    // The grid step of the time axis for a wanted step of d seconds: 1 s to
    // one minute in the steps of a clock face, then minutes up to an hour,
    // whole hours, 12 hours and a day.
    static double timeStep(double d);
    // The grid step of the value axis for a wanted step d: 1, 2 or 5 times
    // a power of ten, not above d.
    static double valueStep(double d);

    double minX;
    double maxX;
    int numXTicks;
    double minY;
    double maxY;
    int numYTicks;
    int targetYTicks;
    int targetXTicks;
};

#endif // PLOTSETTINGS_H
