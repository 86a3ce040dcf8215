#ifndef PERIODTHREAD_H
#define PERIODTHREAD_H

#include "measure/pollthread.h"

#include <QVariantMap>

// The measurement page's poller: HART command 3 (dynamic variables and loop
// current) once per period, each answer handed to the GUI thread as a poll
// result map through responsePV():
//   success: "PV", "PVUnitCodeText", then "SV", "TV", "QV" with their
//            "...UnitCodeText" for each variable the answer delivered with a
//            unit code other than 250 (not used), "output_current",
//            "DateTime", "statusCode" ("00 40"), "statusText";
//   failure: "DateTime", "statusCode" (empty when no reply passed the
//            checks), "errorText"; no value at all.
class PeriodThread : public PollThread
{
    Q_OBJECT

public:
    explicit PeriodThread(QObject *parent = nullptr);
    ~PeriodThread() override;

    // Polls `device` every periodMs milliseconds, the first time at once.
    // A period of 0 changes nothing.
    void setDevice(Device *device, int periodMs);

signals:
    void responsePV(QVariantMap result);

protected:
    void poll() override;

private:
    static QVariantMap successMap(Device *device);
    static QVariantMap failureMap(Device *device);
};

#endif // PERIODTHREAD_H
