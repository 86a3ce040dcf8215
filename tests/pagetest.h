#ifndef PAGETEST_H
#define PAGETEST_H

// Shared pieces of the editor page tests: an editor as the model editors
// build one (the status line first, then the page), on a device of a port
// whose line is the field-device simulator, and a scripted user.

#include "devicetest.h"
#include "editor/devicewidget.h"
#include "editor/statuswidget.h"
#include "fakeuserdialogs.h"
#include "fieldsim.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

class PageFixture
{
public:
    // An editor without pages yet; start() brings the line up.
    PageFixture()
        : m_editor(new DeviceWidget(nullptr, nullptr))
    {
        device = m_devices.addTestDevice(QStringLiteral("General"));
        status = new StatusWidget(m_editor.get());
        m_editor->setStatusWidget(status);
    }

    ~PageFixture()
    {
        m_editor.reset();
    }

    bool start(const QString &devicesJson)
    {
        m_sim.setQuiet(true);
        if (!m_sim.start(devicesJson)) {
            qWarning() << m_sim.errorString();
            return false;
        }
        return m_devices.port()->setSerialName(m_sim.slavePath());
    }

    DeviceWidget *editor() const { return m_editor.get(); }
    Port *port() const { return m_devices.port(); }
    FieldSim &sim() { return m_sim; }

    // Attaches a page as the model editors do; its transactions then show
    // on the status line.
    void attach(DeviceWidget *page, const QString &key)
    {
        m_editor->setChildWidget(page, key);
    }

    // The editor announces its device to its pages.
    void bind()
    {
        emit m_editor->deviceChanged(device);
    }

    // The commands of the request frames the simulator received.
    QList<int> commands() const
    {
        QList<int> list;
        for (const fieldsim::Request &request : m_sim.requestFrames())
            list.append(request.command);
        return list;
    }

    fieldsim::Request lastRequest() const
    {
        const QList<fieldsim::Request> requests = m_sim.requestFrames();
        return requests.isEmpty() ? fieldsim::Request() : requests.last();
    }

    QString finalText() const { return status->lbError->text(); }
    bool completed() const { return finalText().contains(QLatin1String("completed successfully")); }

    FakeUserDialogs user;
    TestDevice *device;
    StatusWidget *status;

private:
    DeviceFixture m_devices;
    FieldSim m_sim;
    std::unique_ptr<DeviceWidget> m_editor;
};

// Finds a widget of a page's form by its object name.
template<class T>
T *field(QWidget *page, const char *name)
{
    T *widget = page->findChild<T *>(QLatin1String(name));
    if (!widget)
        qFatal("no widget %s", name);
    return widget;
}

#endif // PAGETEST_H
