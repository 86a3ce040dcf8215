#ifndef PAGETEST_H
#define PAGETEST_H

// Shared pieces of the editor page tests: an editor as the model editors
// build one (the status line first, then the page), on a device of a port
// whose line is the field-device simulator, and a scripted user.

#include "devicetest.h"
#include "editor/devicewidget.h"
#include "editortest.h"

#include <QSignalSpy>

class PageFixture : public LineFixture
{
public:
    // An editor without pages yet on a device of the port; startLine()
    // opens its line.
    PageFixture()
        : m_editor(new DeviceWidget(nullptr, nullptr))
    {
        device = addTestDevice(addPort(), QStringLiteral("General"));
        status = new StatusWidget(m_editor.get());
        m_editor->setStatusWidget(status);
    }

    ~PageFixture()
    {
        m_editor.reset();
        stopLine();
    }

    DeviceWidget *editor() const { return m_editor.get(); }
    Port *port() const { return m_port; }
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
    std::unique_ptr<DeviceWidget> m_editor;
};

#endif // PAGETEST_H
