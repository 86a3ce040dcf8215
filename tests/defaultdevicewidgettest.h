#ifndef DEFAULTDEVICEWIDGETTEST_H
#define DEFAULTDEVICEWIDGETTEST_H

// Shared pieces of the generic editor tests: the editor on a port whose line
// is the field-device simulator with two instruments of other makers, a
// scripted user, and the look at the status line and the requests sent.

#include "editor/commonwidget.h"
#include "editortest.h"
#include "models/defaultdevicewidget.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QTabWidget>

// A HART 7 transmitter with three device variables at polling address 0 and
// a HART 5 one at address 4, which knows neither command 8 nor command 9
// and says so.
inline const char DefaultEditorDevices[] = R"({
  "pacing": false,
  "devices": [
    { "polling_address": 0, "manufacturer_code": "0x3A", "device_type_code": "0x05", "device_id": "00 10 01",
      "universal_cmd_version": 7, "sensor_number": 4711,
      "range_unit_code": 12, "range_min": 0.0, "range_max": 100.0,
      "device_variables": [
        { "code": 0, "unit": 12, "value": 42.5, "class": 65 },
        { "code": 1, "unit": 32, "value": 23.1, "class": 64, "status": 192, "family": 4,
          "sensor_number": 3131, "usl": 150.0, "lsl": -40.0, "min_span": 5.0 },
        { "code": 2, "unit": 32, "value": 31.4, "class": 64 },
        { "code": 3, "unit": 39, "value": 12.0, "class": 0 }
      ],
      "dynamic_variables": [0, 1, 2, 250] },
    { "polling_address": 4, "manufacturer_code": "0x26", "device_type_code": "0x07", "device_id": "00 00 42",
      "universal_cmd_version": 5, "sensor_number": 17,
      "range_unit_code": 12, "range_min": -10.0, "range_max": 60.0,
      "device_variables": [
        { "code": 0, "unit": 12, "value": 7.5, "class": 65 },
        { "code": 1, "unit": 32, "value": 21.0, "class": 64 }
      ],
      "dynamic_variables": [0, 1, 250, 250],
      "commands": { "8": { "response_code": 64 }, "9": { "response_code": 64 } } }
  ]
})";

constexpr int Hart7 = 0;
constexpr int Hart5 = 4;

// The editor with the state and operations the tests look at.
class DefaultEditor : public DefaultDeviceWidget
{
public:
    using DefaultDeviceWidget::DefaultDeviceWidget;
    using DefaultDeviceWidget::initDeviceVariableComboBoxes;
    using DefaultDeviceWidget::showDeviceVariablesInfo;
    using DefaultDeviceWidget::showDynamicVariableInfo;
    using MainDeviceWidget::m_adjustMode;
    using MainDeviceWidget::m_hasReadedConfig;
    using MainDeviceWidget::m_writeParameters;
};

inline QList<int> itemCodes(const QComboBox *combo)
{
    QList<int> codes;
    for (int i = 0; i < combo->count(); ++i)
        codes.append(combo->itemData(i).toInt());
    return codes;
}

inline QStringList itemTexts(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts.append(combo->itemText(i));
    return texts;
}

inline QStringList tabTexts(const QTabWidget *tabs)
{
    QStringList texts;
    for (int i = 0; i < tabs->count(); ++i)
        texts.append(tabs->tabText(i));
    return texts;
}

// Set up and torn down around every test function: startEditor() in init(),
// stopEditor() in cleanup().
class DefaultEditorFixture : protected EditorFixture<DefaultEditor>
{
protected:
    // The form's own widgets are looked for in its configuration tab first.
    DefaultEditorFixture() { m_formTabs = { "tabInputConfig" }; }

    bool startEditor()
    {
        if (!startLine(QString::fromLatin1(DefaultEditorDevices)))
            return false;
        openEditor();
        m_finalSpy = std::make_unique<QSignalSpy>(m_editor.get(), &DeviceWidget::show_final_message);
        m_stepSpy = std::make_unique<QSignalSpy>(m_editor.get(), &DeviceWidget::next_step);
        return true;
    }

    bool stopEditor()
    {
        m_finalSpy.reset();
        m_stepSpy.reset();
        return stopEditorAndLine();
    }

    // The device at a polling address, bound and shown as the main window
    // does it.
    void bindTo(int pollingAddress)
    {
        m_device = addDevice(QStringLiteral("General"), pollingAddress);
        m_editor->setItem(m_device);
        m_editor->showDeviceInfoInFields();
    }

    // The short way: the device identifies itself and the identification
    // page reports it.
    bool identify()
    {
        if (!m_device->checkHartDevice(QString(), QString(), false))
            return false;
        emit m_editor->findChild<CommonWidget *>()->updateButtons(true);
        forgetExchanges();
        return widget<QPushButton>("btnReadCfgFromDevice")->isEnabled();
    }

    // True when every command of the read succeeded.
    bool readConfiguration()
    {
        widget<QPushButton>("btnReadCfgFromDevice")->click();
        const bool complete = lastSteps() == 7;
        forgetExchanges();
        return complete;
    }

    // What a read of the HART 7 device leaves, without its exchanges, shown
    // in the fields.
    void assumeRead()
    {
        setValues(m_device, {
                { "dev_variables_count", 3 }, { "PV_dev_variable_code", 0 }, { "SV_dev_variable_code", 1 },
                { "TV_dev_variable_code", 2 }, { "QV_dev_variable_code", 250 }, { "range_unit_code", 12 },
                { "range_min", 0.0f }, { "range_max", 100.0f },
        });
        m_editor->showDeviceInfoInFields();
        m_editor->m_hasReadedConfig = true;
    }

    void forgetExchanges()
    {
        m_sim.clearRequests();
        m_finalSpy->clear();
        m_stepSpy->clear();
    }

    // Makes a field of the write table follow the change tracking, as the
    // editor's displays do when they show the field's parameter.
    void track(const QString &key, QWidget *widget) { m_editor->showDeviceInfoInField(key, widget, true); }

    // The data of the first request of a command; empty when none came.
    QByteArray requestData(int command) const
    {
        const QList<fieldsim::Request> requests = frames(command);
        return requests.isEmpty() ? QByteArray() : requests.first().data;
    }

    // The steps an operation ended with when it gave their number, and the
    // steps counted as they were done.
    int lastSteps() const { return m_finalSpy->isEmpty() ? -1 : m_finalSpy->last().at(0).toInt(); }

    std::unique_ptr<QSignalSpy> m_finalSpy;
    std::unique_ptr<QSignalSpy> m_stepSpy;
};

#endif // DEFAULTDEVICEWIDGETTEST_H
