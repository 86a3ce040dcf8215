#ifndef PERIODTHREAD33_H
#define PERIODTHREAD33_H

#include "measure/pollthread.h"

#include <QVariantMap>

#include <array>

// Live readings: HART command 33 (device variables) for up to four device
// variable codes once per period, each answer handed to the GUI thread
// through responsePeriodThrd33():
//   success: "slot_0_value" .. "slot_3_value" (float; invalid for a slot the
//            answer did not fill), "slot_0_unit_code" .. "slot_3_unit_code"
//            (int; the same), "statusCode" ("00 40"), "statusText";
//   failure: "slot_0_value" (0.0), "statusCode", "errorText".
class PeriodThread33 : public PollThread
{
    Q_OBJECT

public:
    // The code of a slot that is not used.
    static constexpr int UnusedSlot = 250;

    explicit PeriodThread33(QObject *parent = nullptr);
    ~PeriodThread33() override;

    // Polls `device` every periodMs milliseconds, the first time at once,
    // for the variables code0..code3; unused slots are UnusedSlot and come
    // after the used ones. A period of 0 changes nothing.
    void setDevice(Device *device, int periodMs, int code0, int code1, int code2, int code3);

signals:
    void responsePeriodThrd33(const QVariantMap &result);

protected:
    void poll() override;

private:
    static QVariantMap successMap(Device *device);
    static QVariantMap failureMap(Device *device);

    std::array<int, 4> m_slotCodes { UnusedSlot, UnusedSlot, UnusedSlot, UnusedSlot };
};

#endif // PERIODTHREAD33_H
