#ifndef LOOPCURRENTRELEASE_H
#define LOOPCURRENTRELEASE_H

#include <QCoreApplication>

class Device;
class QLocale;
class QWidget;

// Lets go of a loop current this program fixed, where the user leaves it:
// the device sends command 40 with 0 only while it marks its loop fixed
// (Device::releaseLoopCurrent()), and a loop that stays fixed is named to
// the user, since the control system reads a constant value from it. A way
// out is also taken while the program ends: the release goes out under the
// quit exemption.
class LoopCurrentRelease
{
    Q_DECLARE_TR_FUNCTIONS(LoopCurrentRelease)

public:
    // True when the device's loop is free afterwards.
    static bool release(QWidget *parent, Device *device);
    // The same as the program ends, on a signal or without its display: no
    // box can be shown any more, and a loop that stays fixed is named on
    // standard error, whatever the trace levels.
    static bool releaseAtExit(Device *device);
    // The box that names the device whose loop stays fixed, and the current.
    static void reportStillFixed(QWidget *parent, Device *device);
    // What that box says, for a box that says more.
    static QString stillFixedText(Device *device, const QLocale &locale);
    // What a box says of a loop that a request to fix it may have fixed
    // though the device did not confirm it (no answer in time), at the
    // current the device is marked with.
    static QString mayBeFixedText(Device *device, const QLocale &locale);
};

#endif // LOOPCURRENTRELEASE_H
