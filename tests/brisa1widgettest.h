#ifndef BRISA1WIDGETTEST_H
#define BRISA1WIDGETTEST_H

// Shared pieces of the pressure transmitter editor's tests: the editor on
// the simulated Brisa-1C of the example devices (polling address 2), found
// and identified as after an identification, and a scripted user.

#include "editortest.h"
#include "models/brisa1widget.h"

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

class Brisa1Test : public QObject, protected EditorFixture<Brisa1Editor>
{
protected:
    static constexpr int Address = 2;

    void startEditor()
    {
        startIdentifiedEditor(QStringLiteral(FIELDSIM_DEVICES), QStringLiteral("Brisa-1C"), Address);
    }

    void configure() { assumeConfiguration(brisa1Configuration()); }
};

#endif // BRISA1WIDGETTEST_H
