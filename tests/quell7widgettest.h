#ifndef QUELL7WIDGETTEST_H
#define QUELL7WIDGETTEST_H

// Shared pieces of the pH analyser editor tests: the simulated Quell-7 of the
// example devices, identified once on one open line, a fresh editor and a
// scripted user for every test, and the look at the form, the status line
// and the requests sent.

#include "core/debugqt.h"
#include "device/device.h"
#include "fakeuserdialogs.h"
#include "fieldsim.h"
#include "models/quell7widget.h"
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

inline constexpr int Address = 3;

// The editor with the state of its base and its live readings open to the
// tests.
class Editor : public Quell7Widget
{
public:
    using Quell7Widget::Quell7Widget;
    using MainDeviceWidget::m_adjustMode;
    using MainDeviceWidget::m_hasReadedConfig;
    using MainDeviceWidget::m_writeParameters;
    using Quell7Widget::startLiveReadings;
    using Quell7Widget::stopLiveReadings;
};

// What a complete read of the example Quell-7 leaves in the parameter map.
inline QVariantMap configuration()
{
    return { { "input_units", 0 }, { "ei_isopotential_point", -25.0f }, { "steepness", 98.5f },
             { "phi_isopotential_point", 7.0f }, { "average_time_small_sig_ph", 5 },
             { "average_time_big_sig_ph", 1 }, { "big_sig_threshold_ph", 0.5f }, { "electrode_diag", 0 },
             { "t_measurement_mode", 0 }, { "ts_type", 0 }, { "ts_0", 100.0f }, { "t_for_correction", 0.0f },
             { "t_manual", 25.0f }, { "average_time_small_sig_t", 5 }, { "average_time_big_sig_t", 1 },
             { "big_sig_threshold_t", 0.5f }, { "indicate_range_min", 0.0f }, { "indicate_range_max", 14.0f },
             { "sensor_number", 5120 }, { "sensor_unit_code", 59 }, { "sensor_range_min", 0.0f },
             { "sensor_range_max", 14.0f }, { "sensor_minimum_range", 1.0f }, { "range_unit_code", 59 },
             { "range_min", 0.0f }, { "range_max", 14.0f }, { "write_protection", 0 } };
}

inline QByteArray floatBytes(float value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// startLine() in initTestCase(), stopLine() in cleanupTestCase();
// startEditor() in init(), stopEditor() in cleanup().
class Quell7EditorFixture
{
protected:
    bool startLine()
    {
        DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
        m_sim.setQuiet(true);
        if (!m_sim.start(QStringLiteral(FIELDSIM_DEVICES))) {
            qWarning() << m_sim.errorString();
            return false;
        }
        m_sim.setPacing(false);
        m_pristine = m_sim.device(Address);
        m_server = std::make_unique<Server>(nullptr);
        Port *port = m_server->addPort(QStringLiteral("COM1"), -1);
        if (!port->setSerialName(m_sim.slavePath()))
            return false;
        m_device = port->addDevice(QStringLiteral("device"), QStringLiteral("Quell-7"), -1);
        if (!m_device)
            return false;
        m_device->setAddress(Address);
        if (!m_device->checkHartDevice(QString(), QString(), false))
            return false;
        m_identified = m_device->deviceInfo();
        return true;
    }

    void stopLine()
    {
        m_server.reset();
        m_sim.stop();
    }

    // The device and the parameters as the identification left them.
    void startEditor()
    {
        m_sim.setDevice(Address, m_pristine);
        m_sim.clearFaults();
        const QStringList keys = m_device->deviceInfo().keys();
        for (const QString &key : keys) {
            if (!m_identified.contains(key))
                m_device->removeDeviceInfo(key);
        }
        for (auto it = m_identified.cbegin(); it != m_identified.cend(); ++it)
            m_device->setDeviceInfo(it.key(), it.value());
        m_device->m_tagState = 0;
        m_user = std::make_unique<FakeUserDialogs>();
        m_editor = std::make_unique<Editor>(nullptr);
        m_editor->setItem(m_device);
        m_editor->showDeviceInfoInFields();
        // As after an identification.
        m_editor->onUpdateButtons(true);
        m_sim.clearRequests();
    }

    // True when the editor went with no operation running and the device
    // polled no more.
    bool stopEditor()
    {
        if (m_editor)
            m_editor->m_adjustMode = MainDeviceWidget::NoAdjust;
        m_editor.reset();
        const bool idle = !DeviceWidget::anyActiveTransaction() && !m_device->isPolled();
        m_user.reset();
        return idle;
    }

    // The form's widget of that name; the pages the editor adds use some
    // of the same names.
    template<class T>
    T *widget(const char *name) const
    {
        T *found = nullptr;
        for (const char *tab : { "tabInputConfig", "tabGrd", "tabAdjust" }) {
            if (!found)
                found = m_editor->findChild<QWidget *>(QLatin1String(tab))->findChild<T *>(QLatin1String(name));
        }
        if (!found)
            found = m_editor->findChild<T *>(QLatin1String(name));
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
        const QVariantMap values = configuration();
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

    // The input adjustment's measuring toggle switched on, up to its first
    // reading.
    void startAdjustReadings()
    {
        button("btnAdjustMeasurement")->click();
        QTRY_COMPARE(widget<QLabel>("lbAdjustU")->text(), widget<QLabel>("lbAdjustUUnits")->text());
        QVERIFY(m_device->isPolled());
    }

    FieldSim m_sim;
    QJsonObject m_pristine;
    std::unique_ptr<Server> m_server;
    Device *m_device = nullptr;
    QVariantMap m_identified;
    std::unique_ptr<FakeUserDialogs> m_user;
    std::unique_ptr<Editor> m_editor;
};

#endif // QUELL7WIDGETTEST_H
