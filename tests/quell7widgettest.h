#ifndef QUELL7WIDGETTEST_H
#define QUELL7WIDGETTEST_H

// Shared pieces of the pH analyser editor tests: the simulated Quell-7 of the
// example devices, identified once on one open line, a fresh editor and a
// scripted user for every test, and the look at the form, the status line
// and the requests sent.

#include "editortest.h"
#include "models/quell7widget.h"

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

// startLine() in initTestCase(), stopLine() in cleanupTestCase();
// startEditor() in init(), stopEditor() in cleanup().
class Quell7EditorFixture : protected EditorFixture<Editor>
{
protected:
    // The form's own widgets are looked for in its tabs first.
    Quell7EditorFixture() { m_formTabs = { "tabInputConfig", "tabGrd", "tabAdjust" }; }

    bool startLine()
    {
        DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
        if (!LineFixture::startLine(QStringLiteral(FIELDSIM_DEVICES)))
            return false;
        m_pristine = m_sim.device(Address);
        m_device = addIdentifiedDevice(QStringLiteral("Quell-7"), Address);
        if (!m_device)
            return false;
        m_identified = m_device->deviceInfo();
        return true;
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
        setValues(m_device, m_identified);
        m_device->m_tagState = 0;
        openIdentifiedEditor();
    }

    // True when the editor went with no operation running and the device
    // polled no more.
    bool stopEditor()
    {
        const bool idle = closeEditor();
        return idle && !m_device->isPolled();
    }

    void configure() { assumeConfiguration(configuration()); }

    // The input adjustment's measuring toggle switched on, up to its first
    // reading.
    void startAdjustReadings()
    {
        button("btnAdjustMeasurement")->click();
        QTRY_COMPARE(widget<QLabel>("lbAdjustU")->text(), widget<QLabel>("lbAdjustUUnits")->text());
        QVERIFY(m_device->isPolled());
    }

    QJsonObject m_pristine;
    QVariantMap m_identified;
};

#endif // QUELL7WIDGETTEST_H
