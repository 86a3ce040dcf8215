/*
 * Drives a status line through the signals and calls of its editor and device, then reads back its
 * labels, progress bar, message boxes and cursor. init() builds a fresh set of fake dialogs,
 * device, editor and status line for a test, and cleanup() takes it down again. An operation runs
 * as initProgressBar(), some nextStep() calls and showFinalMessage(), which compares the steps
 * done with the total and reports the result. Device signals reach the line only for the device
 * last announced with deviceChanged.
 */
#include "core/debugqt.h"
#include "devicetest.h"
#include "editor/devicewidget.h"
#include "editor/statuswidget.h"
#include "fakeuserdialogs.h"

#include <QApplication>
#include <QSignalSpy>
#include <QtTest>

// The status and progress line under an editor: the status bytes, the log
// and error lines of the device, and the progress and result of the
// editor's operations.
class tst_StatusWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void statusBytes_data();
    void statusBytes();
    void logAndErrorLines();
    void finalMessage_data();
    void finalMessage();
    void failureWithoutDeviceShowsNoBox();
    void secondStartKeepsFirstTransaction();
    void popsOnlyItsOwnCursor();
    void pumpsEventsWhileBusy();
    void deviceChangeDisconnectsOldDevice();
    void languageChange();

private:
    std::unique_ptr<FakeUserDialogs> m_user;
    std::unique_ptr<DeviceFixture> m_fixture;
    // Borrowed from the fixture, so it is valid only until cleanup() resets m_fixture.
    TestDevice *m_device = nullptr;
    std::unique_ptr<DeviceWidget> m_editor;
    StatusWidget *m_status = nullptr;
};

void tst_StatusWidget::initTestCase()
{
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
}

void tst_StatusWidget::init()
{
    m_user = std::make_unique<FakeUserDialogs>();
    m_fixture = std::make_unique<DeviceFixture>();
    m_device = m_fixture->addTestDevice("General");
    m_editor = std::make_unique<DeviceWidget>(nullptr, m_device);
    m_status = new StatusWidget(m_editor.get());
    m_editor->setStatusWidget(m_status);
    // Announced only after setStatusWidget(), because the line has to be attached to the editor to
    // hear which device it should follow.
    emit m_editor->deviceChanged(m_device);
}

void tst_StatusWidget::cleanup()
{
    // The editor goes first because it was built on the fixture's device, and the fake dialogs go
    // last so that they outlive both.
    m_editor.reset();
    m_fixture.reset();
    m_user.reset();
    // The override cursor belongs to the application, not to the editor, so one left behind by an
    // operation would leak into the next test. Checking here covers the whole class.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void tst_StatusWidget::statusBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");

    // The rows fix the order of the colour choice. 82 00 is red because of its first byte, yet 82
    // 40 is magenta, so the 40 in the second byte wins over a nonzero first byte. A lone 20 is
    // judged without a second byte, and an empty array counts as no error and gives an empty green
    // paragraph.
    QTest::newRow("00 00") << QByteArray::fromHex("0000") << R"(<p style="color: green; font: bold;">00 00</p>)";
    QTest::newRow("00 40") << QByteArray::fromHex("0040") << R"(<p style="color: magenta;">00 40</p>)";
    QTest::newRow("82 00") << QByteArray::fromHex("8200") << R"(<p style="color: red; font: bold;">82 00</p>)";
    QTest::newRow("82 40") << QByteArray::fromHex("8240") << R"(<p style="color: magenta;">82 40</p>)";
    QTest::newRow("20 only") << QByteArray::fromHex("20") << R"(<p style="color: red; font: bold;">20</p>)";
    QTest::newRow("none") << QByteArray() << R"(<p style="color: green; font: bold;"></p>)";
}

void tst_StatusWidget::statusBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    emit m_device->deviceStatus("status text", bytes);
    QCOMPARE(m_status->lbStatus->text(), shown);
}

void tst_StatusWidget::logAndErrorLines()
{
    emit m_device->modbusMessage(0, "\nreading tag (cmd=13)...");
    const QString header = m_status->lbError->text();
    QCOMPARE(header, QString("<p style=\"color: black;\">\nreading tag (cmd=13)...</p>"));

    // The timed TX and RX lines must not replace the header, or the name of the running command
    // would vanish as soon as traffic starts.
    emit m_device->modbusMessage(0, "10:00:00.000 TX (0 ms): ff ff 82");
    emit m_device->modbusMessage(0, "10:00:00.100 RX (100 ms): ff ff 86");
    QCOMPARE(m_status->lbError->text(), header);

    // The label shows rich text, so the angle brackets must arrive escaped, or <bad> would be
    // taken for a tag and disappear. The line break becomes " - " to keep the error on one line.
    emit m_device->deviceError("error 4 executing cmd=13\n*** Checksum <bad>");
    QCOMPARE(m_status->lbError->text(),
             QString("<p style=\"color: red;\">error 4 executing cmd=13 - *** Checksum &lt;bad&gt;</p>"));
}

void tst_StatusWidget::finalMessage_data()
{
    QTest::addColumn<int>("stepsDone");
    QTest::addColumn<int>("finalSteps");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("errorText");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("boxTitle");
    QTest::addColumn<QString>("boxText");

    const QString none;
    // The test starts six steps, and success depends on the steps done, not on the number passed
    // at the end. Six done succeeds with 6 or 0, while five done fails even though 5 is passed.
    QTest::newRow("all steps") << 6 << 6 << "Check" << none << true << none << none;
    QTest::newRow("0 after all steps") << 6 << 0 << "Check" << none << true << none << none;
    // In the box a run of three asterisks becomes a line break and one asterisk, so the two
    // reasons stand on lines of their own.
    QTest::newRow("one short") << 5 << 5 << "Check" << "error 4 - ***Checksum***Cold start" << false << "Check"
                               << "error 4 - \n*Checksum\n*Cold start";
    QTest::newRow("0 after fewer steps") << 2 << 0 << "Check" << "Timeout" << false << "Check" << "Timeout";
    // "device name" is a marker, not the expected title: the device does not exist yet when the
    // rows are built, so finalMessage() puts in its real name.
    QTest::newRow("no title") << 1 << 1 << "" << "Timeout" << false << "device name" << "Timeout";
    // A stop that left no reason is not reported as "No error".
    QTest::newRow("no reason after reset") << 3 << 3 << "Check" << "No error" << false << "Check"
                                           << "The operation was stopped before all of its steps were done.";
    QTest::newRow("empty reason") << 3 << 3 << "Check" << "" << false << "Check"
                                  << "The operation was stopped before all of its steps were done.";
}

void tst_StatusWidget::finalMessage()
{
    QFETCH(int, stepsDone);
    QFETCH(int, finalSteps);
    QFETCH(QString, title);
    QFETCH(QString, errorText);
    QFETCH(bool, success);
    QFETCH(QString, boxTitle);
    QFETCH(QString, boxText);

    QVERIFY(m_editor->initProgressBar(title, 6));
    QCOMPARE(m_status->progressBar->maximum(), 6);
    QCOMPARE(m_device->errorText(), QString("No error"));
    for (int i = 0; i < stepsDone; ++i)
        m_editor->nextStep();
    QCOMPARE(m_status->progressBar->value(), stepsDone);
    // The reason is set after the start, once the check above has seen the device's text at "No
    // error". A row that expects success leaves it so.
    if (!success)
        m_device->setErrorText(errorText);
    m_editor->showFinalMessage(finalSteps);

    // The bar returns to zero after success and failure alike, ready for the next operation.
    QCOMPARE(m_status->progressBar->value(), 0);
    if (success) {
        QCOMPARE(m_status->lbError->text(), QString("<p style=\"color: green;\">completed successfully</p>"));
        QVERIFY(m_user->messages.isEmpty());
        return;
    }
    QCOMPARE(m_status->lbError->text(), QString("<p style=\"color: red;\">completed with errors</p>"));
    QCOMPARE(m_user->messages.size(), 1);
    const FakeUserDialogs::Message &box = m_user->messages.first();
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.title, boxTitle == "device name" ? m_device->m_name : boxTitle);
    QCOMPARE(box.text, boxText);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

void tst_StatusWidget::failureWithoutDeviceShowsNoBox()
{
    // Without a device there is no error text to show, so the failure appears in the line only and
    // no box opens.
    emit m_editor->deviceChanged(nullptr);
    QVERIFY(m_editor->initProgressBar("Write", 2));
    m_editor->showFinalMessage(1);
    QCOMPARE(m_status->lbError->text(), QString("<p style=\"color: red;\">completed with errors</p>"));
    QVERIFY(m_user->messages.isEmpty());
}

void tst_StatusWidget::secondStartKeepsFirstTransaction()
{
    QVERIFY(m_editor->initProgressBar("First", 4));
    m_editor->nextStep();
    // A start that reaches the line while it is busy (a child page's start
    // arrives twice) changes nothing.
    emit m_editor->init_progress_bar("Second", 9);
    QCOMPARE(m_status->progressBar->maximum(), 4);
    QCOMPARE(m_status->progressBar->value(), 1);
    m_device->setErrorText("Timeout");
    // One step of four is done, so this fails and opens a box. Its title shows that "Second" did
    // not overwrite the stored title either.
    m_editor->showFinalMessage(0);
    QCOMPARE(m_user->messages.size(), 1);
    QCOMPARE(m_user->messages.first().title, QString("First"));
}

void tst_StatusWidget::popsOnlyItsOwnCursor()
{
    QVERIFY(m_editor->initProgressBar("Check", 1));
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    m_editor->nextStep();
    m_editor->showFinalMessage(1);
    QCOMPARE(QApplication::overrideCursor(), nullptr);

    // A final message without a start leaves someone else's cursor alone.
    QApplication::setOverrideCursor(Qt::CrossCursor);
    // The signal is emitted directly, with no initProgressBar() before it, so the line has pushed
    // no cursor of its own to pop.
    emit m_editor->show_final_message(0);
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
    // Removes the test's own cursor, since cleanup() requires that none is left.
    QApplication::restoreOverrideCursor();
}

void tst_StatusWidget::pumpsEventsWhileBusy()
{
    int delivered = 0;
    auto post = [&delivered, this] {
        // A queued call runs only when events are processed. The test never does that itself, so a
        // rise of the counter shows that the call under test pumped the event loop.
        QMetaObject::invokeMethod(m_status, [&delivered] { ++delivered; }, Qt::QueuedConnection);
    };
    post();
    QVERIFY(m_editor->initProgressBar("Check", 2));
    QCOMPARE(delivered, 1);
    post();
    m_editor->nextStep();
    QCOMPARE(delivered, 2);
    post();
    emit m_device->modbusMessage(0, "10:00:00.000 TX (0 ms): ff");
    QCOMPARE(delivered, 3);
    post();
    emit m_device->deviceError("Timeout");
    QCOMPARE(delivered, 4);
    post();
    m_editor->nextStep();
    // The last posted call may run in either nextStep() or the final message; the count is taken
    // after both.
    m_editor->showFinalMessage(2);
    QCOMPARE(delivered, 5);
}

void tst_StatusWidget::deviceChangeDisconnectsOldDevice()
{
    TestDevice *other = m_fixture->addTestDevice("General");
    emit m_editor->deviceChanged(other);
    // The old device still exists and emits, so only a dropped connection keeps the labels at
    // their initial texts. The error from the new device then shows that the line has moved over
    // rather than gone deaf.
    emit m_device->deviceError("old device");
    emit m_device->deviceStatus("", QByteArray::fromHex("8200"));
    QVERIFY(m_status->lbError->text().isEmpty());
    QCOMPARE(m_status->lbStatus->text(), QString("Status"));
    emit other->deviceError("new device");
    QCOMPARE(m_status->lbError->text(), QString("<p style=\"color: red;\">new device</p>"));
}

void tst_StatusWidget::languageChange()
{
    emit m_device->deviceError("Timeout");
    emit m_device->deviceStatus("", QByteArray::fromHex("0000"));
    QEvent event(QEvent::LanguageChange);
    // sendEvent() delivers at once, so the labels can be checked without running an event loop.
    // Retranslating puts the form's own texts back, which discards the status and error shown
    // before.
    QCoreApplication::sendEvent(m_status, &event);
    QCOMPARE(m_status->lbStatus->text(), QString("Status"));
    QCOMPARE(m_status->windowTitle(), QString("Form"));
    QVERIFY(m_status->lbError->text().isEmpty());
}

// Widgets and the override cursor need a full QApplication, which this macro creates.
QTEST_MAIN(tst_StatusWidget)
#include "tst_statuswidget.moc"
