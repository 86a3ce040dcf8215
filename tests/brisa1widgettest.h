#ifndef BRISA1WIDGETTEST_H
#define BRISA1WIDGETTEST_H

// Shared pieces of the pressure transmitter editor's tests: the editor on
// the simulated Brisa-1C of the example devices (polling address 2), found
// and identified as after an identification, and a scripted user.

#include "core/debugqt.h"
#include "device/device.h"
#include "fakeuserdialogs.h"
#include "fieldsim.h"
#include "models/brisa1widget.h"
#include "tree/port.h"
#include "tree/server.h"

#include <QDoubleSpinBox>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QtEndian>
#include <QtTest>

#include <memory>

// The editor with the state of its base open to the tests.
class Brisa1Editor : public Brisa1Widget
{
public:
    using Brisa1Widget::Brisa1Widget;
    using MainDeviceWidget::m_adjustMode;
    using MainDeviceWidget::m_hasReadedConfig;
    using MainDeviceWidget::m_writeParameters;
};

// What a complete read of the example Brisa-1C leaves in the parameter map.
inline QVariantMap brisa1Configuration()
{
    return { { "sensor_number", 9034 }, { "sensor_unit_code", 237 }, { "sensor_range_max", 2.5f },
             { "sensor_range_min", 0.0f }, { "sensor_minimum_range", 0.1f }, { "range_unit_code", 237 },
             { "range_max", 1.6f }, { "range_min", 0.0f }, { "write_protection", 0 },
             { "decimal_point_position", 2 }, { "average_count", 8 }, { "input_units", 237 },
             { "free_range_min", 0.0f }, { "free_range_max", 1.6f }, { "indicate_range_min", 0.0f },
             { "indicate_range_max", 1.6f }, { "calibrate_unit_code", 237 }, { "line_points_count", 5 } };
}

inline QByteArray floatBytes(float value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

class Brisa1Test : public QObject
{
protected:
    static constexpr int Address = 2;

    void startEditor()
    {
        QVERIFY2(m_sim.start(QStringLiteral(FIELDSIM_DEVICES)), qPrintable(m_sim.errorString()));
        m_sim.setPacing(false);
        m_server = std::make_unique<Server>(nullptr);
        Port *port = m_server->addPort(QStringLiteral("COM1"), -1);
        QVERIFY(port->setSerialName(m_sim.slavePath()));
        m_device = port->addDevice(QStringLiteral("device"), QStringLiteral("Brisa-1C"), -1);
        QVERIFY(m_device);
        m_device->setAddress(Address);
        QVERIFY(m_device->checkHartDevice(QString(), QString(), false));
        m_user = std::make_unique<FakeUserDialogs>();
        m_editor = std::make_unique<Brisa1Editor>(nullptr);
        m_editor->setItem(m_device);
        m_editor->showDeviceInfoInFields();
        // As after an identification.
        m_editor->onUpdateButtons(true);
        m_sim.clearRequests();
    }

    void stopEditor()
    {
        if (m_editor)
            m_editor->m_adjustMode = MainDeviceWidget::NoAdjust;
        m_editor.reset();
        QVERIFY(!DeviceWidget::anyActiveTransaction());
        m_user.reset();
        m_server.reset();
        m_sim.stop();
    }

    template<class T>
    T *widget(const char *name) const
    {
        T *found = m_editor->findChild<T *>(QLatin1String(name));
        if (!found)
            qFatal("no widget %s", name);
        return found;
    }
    QPushButton *button(const char *name) const { return widget<QPushButton>(name); }
    int page(const char *stack) const { return widget<QStackedWidget>(stack)->currentIndex(); }

    QList<int> commands() const
    {
        QList<int> list;
        for (const fieldsim::Request &request : m_sim.requestFrames())
            list.append(request.command);
        return list;
    }

    QByteArray lastData(int command) const
    {
        const QList<fieldsim::Request> requests = m_sim.requestFrames();
        for (auto it = requests.crbegin(); it != requests.crend(); ++it) {
            if (it->command == command)
                return it->data;
        }
        return QByteArray("none");
    }

    QString finalText() const { return widget<QLabel>("lbError")->text(); }
    bool completed() const { return finalText().contains(QLatin1String("completed successfully")); }

    // The editor as a complete read of the configuration leaves it; the
    // read itself is tested against the line.
    void configure()
    {
        const QVariantMap values = brisa1Configuration();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            m_device->setDeviceInfo(it.key(), it.value());
        m_editor->m_hasReadedConfig = true;
        m_editor->showDeviceInfoInFields();
    }

    // A metrology start button, the code and the device's answer to it.
    void enterCode(const char *start, const char *answer)
    {
        button(start)->click();
        QCOMPARE(page("stackedWidgetAdjust"), 1);
        widget<QDoubleSpinBox>("dspnAdjustCode")->setValue(1234);
        m_sim.injectFault(Address, QJsonObject { { "command", 170 }, { "data", QLatin1String(answer) } });
        button("btnCheckCode")->click();
    }

    FieldSim m_sim;
    std::unique_ptr<Server> m_server;
    Device *m_device = nullptr;
    std::unique_ptr<FakeUserDialogs> m_user;
    std::unique_ptr<Brisa1Editor> m_editor;
};

#endif // BRISA1WIDGETTEST_H
