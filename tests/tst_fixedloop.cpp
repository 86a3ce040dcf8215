#include "editor/commonwidget.h"
#include "editortest.h"
#include "modeleditor.h"

namespace {

enum WayOut { AnotherPage, NewIdentification, EditorGone, ProgramClosing };

} // namespace

// The loop current that an editor's fixed-current row fixes: each model
// editor shows it while it stays fixed, and every way out of the editor lets
// it go, with the simulated devices of the example file.
class tst_FixedLoop : public QObject, private LineFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void everyWayOutReleasesTheLoop_data();
    void everyWayOutReleasesTheLoop();
    void loopThatStaysFixedIsNamed_data();
    void loopThatStaysFixedIsNamed();

private:
    // The editor of the template on its identified device, as an
    // identification leaves it, with the loop fixed at 12 mA by its
    // fixed-current row; only what follows counts.
    void openEditorAndFixLoop(const QString &templateName, int address);
    QLabel *fixedLoopLabel() const { return m_editor->findChild<QLabel *>(QStringLiteral("lbFixedLoop")); }
    void leave(WayOut way);

    Device *m_device = nullptr;
    std::unique_ptr<FakeUserDialogs> m_user;
    std::unique_ptr<MainDeviceWidget> m_editor;
};

void tst_FixedLoop::initTestCase()
{
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
}

void tst_FixedLoop::cleanup()
{
    m_editor.reset();
    m_user.reset();
    stopLine();
    m_device = nullptr;
    QLocale::setDefault(QLocale::c());
}

void tst_FixedLoop::openEditorAndFixLoop(const QString &templateName, int address)
{
    QVERIFY(startLine(QStringLiteral(FIELDSIM_DEVICES)));
    m_device = addIdentifiedDevice(templateName, address);
    QVERIFY(m_device);
    m_user = std::make_unique<FakeUserDialogs>();
    m_editor = createEditor(templateName);
    m_editor->setItem(m_device);
    m_editor->showDeviceInfoInFields();
    emit m_editor->findChild<CommonWidget *>()->updateButtons(true);
    QVERIFY(fixedLoopLabel());
    QVERIFY(fixedLoopLabel()->isHidden());

    field<QDoubleSpinBox>(m_editor.get(), "dspnFixedCurrent")->setValue(12);
    field<QPushButton>(m_editor.get(), "btnSetFixedCurrent")->click();
    QCOMPARE(m_sim.device(address).value(QStringLiteral("fixed_current")).toDouble(), 12.0);
    QVERIFY(!fixedLoopLabel()->isHidden());
    // In the program's language, as the field beside it.
    QCOMPARE(fixedLoopLabel()->text(), "Loop current fixed at 12" + QLocale().decimalPoint() + "000 mA");
    m_sim.clearRequests();
}

void tst_FixedLoop::leave(WayOut way)
{
    switch (way) {
    case AnotherPage:
        // What the window does when it puts another page in front.
        m_editor->leaveMetrology();
        break;
    case NewIdentification:
        field<QPushButton>(m_editor->findChild<CommonWidget *>(), "btnCheck")->click();
        break;
    case EditorGone:
        m_editor.reset();
        break;
    case ProgramClosing:
        emit m_editor->closeApplication();
        break;
    }
}

void tst_FixedLoop::everyWayOutReleasesTheLoop_data()
{
    QTest::addColumn<QString>("templateName");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("way");

    const struct
    {
        const char *editor;
        const char *templateName;
        int address;
    } editors[] = { { "temperature", "Toron-C", 1 },
                    { "pressure", "Brisa-1C", 2 },
                    { "pH", "Quell-7", 3 },
                    { "generic", "General", 0 } };
    const struct
    {
        const char *name;
        WayOut way;
    } ways[] = { { "another page", AnotherPage },
                 { "a new identification", NewIdentification },
                 { "the editor going away", EditorGone },
                 { "the program closing", ProgramClosing } };
    for (const auto &editor : editors) {
        for (const auto &way : ways) {
            QTest::addRow("%s: %s", editor.editor, way.name)
                    << QString::fromLatin1(editor.templateName) << editor.address << int(way.way);
        }
    }
}

// The device ends with its loop free, through one command 40 with 0, sent
// first; no access code goes out, since no metrology procedure ran.
void tst_FixedLoop::everyWayOutReleasesTheLoop()
{
    QFETCH(QString, templateName);
    QFETCH(int, address);
    QFETCH(int, way);

    openEditorAndFixLoop(templateName, address);
    leave(WayOut(way));

    QVERIFY(!m_sim.device(address).contains(QStringLiteral("fixed_current")));
    QVERIFY(!m_device->isLoopCurrentFixed());
    QCOMPARE(frames(40).size(), 1);
    QCOMPARE(lastData(40), QByteArray(4, '\0'));
    QCOMPARE(commands().first(), 40);
    QVERIFY(!commands().contains(170));
    QVERIFY(m_user->messages.isEmpty());
    if (m_editor)
        QVERIFY(fixedLoopLabel()->isHidden());
}

void tst_FixedLoop::loopThatStaysFixedIsNamed_data()
{
    QTest::addColumn<int>("way");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("current");

    const QLocale c = QLocale::c();
    QTest::newRow("another page") << int(AnotherPage) << c << "12.000";
    QTest::newRow("a new identification") << int(NewIdentification) << c << "12.000";
    // The box writes the current as the fields of the program do.
    QTest::newRow("another page, in Russian") << int(AnotherPage) << QLocale(QLocale::Russian) << "12,000";
}

// A device that refuses the release keeps its loop fixed: a box names it
// and the editor still shows the current.
void tst_FixedLoop::loopThatStaysFixedIsNamed()
{
    QFETCH(int, way);
    QFETCH(QLocale, locale);
    QFETCH(QString, current);

    QLocale::setDefault(locale);
    openEditorAndFixLoop(QStringLiteral("General"), 0);
    // An identification may rename the device after the box.
    const QString name = m_device->fullName();
    m_sim.injectFault(0, QJsonObject { { "command", 40 }, { "response_code", 6 } });
    leave(WayOut(way));

    QCOMPARE(frames(40).size(), 1);
    QCOMPARE(m_sim.device(0).value(QStringLiteral("fixed_current")).toDouble(), 12.0);
    QVERIFY(m_device->isLoopCurrentFixed());
    QStringList named;
    for (const FakeUserDialogs::Message &message : std::as_const(m_user->messages)) {
        if (message.title == QLatin1String("Loop current"))
            named.append(message.text);
    }
    QCOMPARE(named.size(), 1);
    QVERIFY2(named.first().startsWith(QStringLiteral("The loop current of the device %1 is still fixed at %2 mA.\n"
                                                     "Releasing it failed: ")
                                              .arg(name, current)),
             qPrintable(named.first()));
    QVERIFY(!fixedLoopLabel()->isHidden());
}

QTEST_MAIN(tst_FixedLoop)
#include "tst_fixedloop.moc"
