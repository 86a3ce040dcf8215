/*
 * Asks a device to release its loop current and, when that fails, reports the device and the
 * current still held. While the window runs the report is a warning box; at the program's end it
 * is a line on standard error. Both use stillFixedText(), so the wording is the same and differs
 * at most in the locale of the number. The text functions read the device without a null check, so
 * callers must pass one.
 */
#include "editor/loopcurrentrelease.h"

#include "core/quitrequest.h"
#include "core/standarderror.h"
#include "device/device.h"
#include "shell/userdialogs.h"

#include <QLocale>
#include <QWidget>

namespace {

// The headline names the device and its current; the reason of the failed
// exchange, if the device has one, follows on a line of its own.
QString loopText(const QString &headline, const QString &failure, Device *device, const QLocale &locale)
{
    // Both values go into one arg() call, so a "%2" inside a device name is not taken for a
    // placeholder. A current of 4 is written with three decimals, as 4.000 where the locale uses a
    // point.
    QString text = headline.arg(device->fullName(), locale.toString(device->fixedLoopCurrent(), 'f', 3));
    const QString error = device->errorText();
    if (!error.isEmpty())
        text += QLatin1Char('\n') + failure.arg(error);
    return text;
}

} // namespace

bool LoopCurrentRelease::release(QWidget *parent, Device *device)
{
    // Must stand before the release and lives until the return, so it also spans the warning box.
    // A null device counts as free.
    const QuitRequest::Exemption exemption;
    if (!device || device->releaseLoopCurrent())
        return true;
    reportStillFixed(parent, device);
    return false;
}

bool LoopCurrentRelease::releaseAtExit(Device *device)
{
    const QuitRequest::Exemption exemption;
    if (!device || device->releaseLoopCurrent())
        return true;
    StandardError::writeLine(stillFixedText(device, QLocale()).toUtf8());
    return false;
}

void LoopCurrentRelease::reportStillFixed(QWidget *parent, Device *device)
{
    const QLocale locale = parent ? parent->locale() : QLocale();
    UserDialogs::instance()->warning(parent, tr("Loop current"), stillFixedText(device, locale));
}

QString LoopCurrentRelease::stillFixedText(Device *device, const QLocale &locale)
{
    return loopText(tr("The loop current of the device %1 is still fixed at %2 mA."),
                    tr("Releasing it failed: %1"), device, locale);
}

QString LoopCurrentRelease::mayBeFixedText(Device *device, const QLocale &locale)
{
    return loopText(tr("The loop current of the device %1 may be fixed at %2 mA."),
                    tr("The device did not confirm it: %1"), device, locale);
}
