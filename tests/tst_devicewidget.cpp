/*
 * Tests the base class of the editor pages against a device fixture, with dialogs that record
 * their messages. The field tests put a value into the device's parameters, have a page fill a
 * widget from it, and compare what the widget, the page's signals and the device's changed flag
 * then show. The transaction tests start, step and end operations on a small tree of pages, some
 * of them over a simulated line on the fixture's port. Fixture, device and dialogs are made anew
 * by init() for each test row. cleanup() demands that no transaction is active and that the port's
 * lock is free, so a test that starts an operation has to end it or destroy its editor.
 */
#include "core/debugqt.h"
#include "devicetest.h"
#include "editor/dateinput.h"
#include "editor/devicewidget.h"
#include "editor/smallsymbolvalidator.h"
#include "editor/statuswidget.h"
#include "editor/unibaseinput.h"
#include "fakeuserdialogs.h"
#include "fieldsim.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QThread>
#include <QTranslator>
#include <QVBoxLayout>
#include <QtTest>

#include <atomic>
#include <limits>

namespace {

// A page that counts what its editor asks of it.
class Page : public DeviceWidget
{
public:
    // With valid set to false the page refuses whatever the base class says; with true the base
    // class decides.
    Page(QWidget *parent, Device *device, bool valid = true)
        : DeviceWidget(parent, device), m_valid(valid)
    {
    }

    bool isValid() override
    {
        // The count goes up before the flag is looked at, so a page that refuses is counted as
        // asked as well.
        ++asked;
        return m_valid && DeviceWidget::isValid();
    }
    // The call is not passed on to the base class, which is what hands it to child pages. Pages
    // set under a Page would therefore not be initialised through it.
    void initWidget() override { ++inits; }
    void showDeviceInfoInFields() override
    {
        DeviceWidget::showDeviceInfoInFields();
        ++fills;
    }

    int asked = 0;
    int inits = 0;
    int fills = 0;

private:
    bool m_valid;
};

// An editor as the model editors build one: the status line first, then
// the child pages.
struct Editor
{
    // The order matters: top exists before the members that take it as their parent, and the
    // signal goes out last, when the status line and both pages are attached and can receive it.
    explicit Editor(Device *device)
        : top(new DeviceWidget(nullptr, device))
    {
        status = new StatusWidget(top.get());
        top->setStatusWidget(status);
        pv = new Page(top.get(), device);
        common = new Page(top.get(), device);
        top->setChildWidget(pv, "PV");
        top->setChildWidget(common, "Common");
        emit top->deviceChanged(device);
    }

    // Owns the whole tree. The three raw pointers below are children of this widget and die with
    // it, so resetting an Editor ends them too.
    std::unique_ptr<DeviceWidget> top;
    StatusWidget *status;
    Page *pv;
    Page *common;
};

// Reads the dynamic variables of a device again and again, as the
// measurement page's poll thread does at each tick of its timer.
class PollThread : public QThread
{
public:
    static constexpr int TickMs = 20;

    explicit PollThread(Device *device) : m_device(device) {}

    // The stop flag is looked at between reads, never during one. After it is set the thread still
    // finishes the read it is in and sleeps up to one tick, so the owner has to wait() for it.
    void run() override
    {
        while (!stop) {
            if (m_device->readDevice(3))
                ++reads;
            else
                ++failures;
            msleep(TickMs);
        }
    }

    // The test's thread sets the flag and looks at the counters while run() is working, hence the
    // atomics.
    std::atomic<bool> stop { false };
    std::atomic<int> reads { 0 };
    std::atomic<int> failures { 0 };

private:
    // Not owned. The device has to outlive the thread's run, so the thread must be waited for
    // before the fixture is dropped.
    Device *m_device;
};

// Gives each kind a start value that its rows can tell from a filled one: index 2, 9, 1.25, 77,
// "keep". A row that expects the start value thus says that the field did not take what the device
// holds. The caller owns the result. A kind that matches no name ends as the checked check box,
// which is how "QCheckBox" gets its field.
QWidget *makeField(const QString &kind)
{
    if (kind == "QComboBox") {
        auto *combo = new QComboBox;
        // Item data and index are the same number here, so the value 1 selects index 1, while 7
        // matches no item.
        for (int i = 0; i < 3; ++i)
            combo->addItem(QString("item %1").arg(i), i);
        combo->setCurrentIndex(2);
        return combo;
    }
    if (kind == "QSpinBox") {
        auto *spin = new QSpinBox;
        spin->setRange(-1000, 1000);
        spin->setValue(9);
        return spin;
    }
    if (kind == "QDoubleSpinBox") {
        auto *spin = new QDoubleSpinBox;
        // A double spin box goes from 0 to 99.99 by default, so without this range the value 150
        // of one row would count as beyond it.
        spin->setRange(-1000, 1000);
        spin->setValue(1.25);
        return spin;
    }
    if (kind == "UniBaseInput") {
        auto *input = new UniBaseInput;
        input->setIntValue(77);
        return input;
    }
    if (kind == "QLineEdit")
        return new QLineEdit("keep");
    if (kind == "packed text") {
        auto *edit = new QLineEdit("KEEP");
        // The validator has the line edit as its parent and is deleted with it.
        edit->setValidator(new SmallSymbolValidator(edit));
        return edit;
    }
    if (kind == "DateInput") {
        auto *date = new DateInput;
        date->setDate(QDate(2001, 1, 1));
        return date;
    }
    if (kind == "QLabel")
        return new QLabel("keep");
    auto *check = new QCheckBox;
    // Starting checked makes a fill with 0 visible, and tells the third state of a missing value
    // from an untouched box.
    check->setChecked(true);
    return check;
}

// Turns what a field shows into text, so that one string column can hold the expected result of
// each kind. Spin box numbers are written without regard to the locale, 4.5 as "4.5", while line
// edits and labels give their text as it stands, decimal comma included. UniBaseInput is read
// through the line edit branch.
QString shownIn(QWidget *field)
{
    if (auto *combo = qobject_cast<QComboBox *>(field))
        return QString::number(combo->currentIndex());
    // An empty spin box shows no number, whatever value it keeps.
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(field); spin && spin->text().isEmpty())
        return QString();
    if (auto *spin = qobject_cast<QSpinBox *>(field))
        return QString::number(spin->value());
    if (auto *spin = qobject_cast<QDoubleSpinBox *>(field))
        return QString::number(spin->value());
    if (auto *date = qobject_cast<DateInput *>(field))
        return date->hasDate() ? date->date().toString(Qt::ISODate) : QString();
    if (auto *edit = qobject_cast<QLineEdit *>(field))
        return edit->text();
    if (auto *label = qobject_cast<QLabel *>(field))
        return label->text();
    // Whatever comes this far has to be a check box, as the cast is used without a test. A new
    // kind of field needs its own branch above.
    const Qt::CheckState state = qobject_cast<QCheckBox *>(field)->checkState();
    return state == Qt::PartiallyChecked ? "unknown" : state == Qt::Checked ? "checked" : "unchecked";
}

// The colour is how a page marks a field: black as filled, blue changed by the user, red for a
// device value beyond the range. The Active group is named explicitly, so the answer does not
// depend on whether the field's window is shown or active.
QColor textColour(QWidget *field)
{
    return field->palette().color(QPalette::Active, QPalette::Text);
}

// A spin box taking minimum to maximum; an integer one for no decimals.
QAbstractSpinBox *makeRangeField(double minimum, double maximum, int decimals)
{
    // Only a negative number selects the integer box; 0 gives a double spin box without decimals.
    if (decimals < 0) {
        auto *spin = new QSpinBox;
        spin->setRange(int(minimum), int(maximum));
        return spin;
    }
    auto *spin = new QDoubleSpinBox;
    // The decimals go first because setRange() rounds its limits to the decimals in force at that
    // moment.
    spin->setDecimals(decimals);
    spin->setRange(minimum, maximum);
    return spin;
}

// NaN is equal to nothing, itself included, so a test can compare it only by its text, "nan".
const float NotANumber = std::numeric_limits<float>::quiet_NaN();
const float Infinity = std::numeric_limits<float>::infinity();

// A page with one field of the kind bound to the device's "value" and
// filled from it, in the English program; what the field showed then.
struct FilledField
{
    FilledField(Device *device, const QString &kind, const QVariant &value)
        : page(nullptr, device)
        , field(makeField(kind))
    {
        // The parameter is set before the fill reads it, and the locale before the fill writes the
        // text. The fixed United States locale is also what makes typed texts such as "95.5" and
        // "6/18/2023" readable as a number and a date on a machine with another locale.
        device->setDeviceInfo("value", value);
        field->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        page.showDeviceInfoInField("value", field.get(), true);
        // Kept from the moment after the fill, as the text that a refilled or undone field has to
        // come back to.
        filled = shownIn(field.get());
    }

    // Members are destroyed in reverse order, so the field goes while the page that may be
    // connected to it still exists.
    DeviceWidget page;
    std::unique_ptr<QWidget> field;
    QString filled;
};

// Shows the field in a window of its own, with the keyboard focus.
void focus(QWidget *field)
{
    // The field has no parent, so showing it makes it a window. That window must be active before
    // setFocus() can give the field the keyboard. A check that fails in here leaves this helper
    // but not the test that called it.
    field->show();
    QApplication::setActiveWindow(field);
    QVERIFY(QTest::qWaitForWindowActive(field));
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
}

} // namespace

// The editor page base: the page tree, the transaction protocol with its
// status line and port handling, and the binding of fields to the device's
// parameters.
class tst_DeviceWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tabsGoIntoFirstTabWidget();
    void knownTabTitlesFollowLanguage();
    void childPagesAreAskedAndFilled();
    void deviceTagAndId();

    void fieldShowsParameter_data();
    void fieldShowsParameter();
    void numberInFieldLocale_data();
    void numberInFieldLocale();
    void userEditMarksFieldOncePerChange_data();
    void userEditMarksFieldOncePerChange();
    void userEditTakenBack_data();
    void userEditTakenBack();
    void valueBeyondRange_data();
    void valueBeyondRange();
    void beyondRangeMarkGoes_data();
    void beyondRangeMarkGoes();
    void typedNumberIsTheUsers_data();
    void typedNumberIsTheUsers();
    void beyondRangeInRussian();
    void nameIsWiredOnce();
    void loadComboBoxItems_data();
    void loadComboBoxItems();
    void loadComboBoxItemsWithItemData();
    void setFieldUsed();

    void secondStartRefusedFromAnyPage();
    void unattachedPageIsIndependent();
    void changedOnlyAfterErrors_data();
    void changedOnlyAfterErrors();
    void destroyedEditorFreesItsSlot();

    void lineClosedAfterTransaction_data();
    void lineClosedAfterTransaction();
    void lineStaysOpenWhileAnotherDeviceIsPolled();
    void closeWaitsForRunningTransaction();
    void samePortRefusalShowsBusyText();

private:
    // Only the tests that talk over the line call this; the others run with m_sim null.
    void startSimulator();

    // Created before the fixture and dropped after it, so the recorder is in place for the whole
    // life of the devices. Tests read the message boxes from its messages list.
    std::unique_ptr<FakeUserDialogs> m_user;
    std::unique_ptr<DeviceFixture> m_fixture;
    // Made by the fixture and not deleted here. The pointer is stale from the end of cleanup()
    // until the next init() sets it again.
    TestDevice *m_device = nullptr;
    std::unique_ptr<FieldSim> m_sim;
};

void tst_DeviceWidget::initTestCase()
{
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
}

void tst_DeviceWidget::init()
{
    m_user = std::make_unique<FakeUserDialogs>();
    m_fixture = std::make_unique<DeviceFixture>();
    m_device = m_fixture->addTestDevice("General");
}

void tst_DeviceWidget::cleanup()
{
    // Both checks need the fixture's port and so come before the resets. They turn an operation
    // left running by a test into a failure of that test, instead of a refused start in a later
    // one.
    QVERIFY(!DeviceWidget::anyActiveTransaction());
    QVERIFY(m_fixture->port()->m_transactionLock.isFree());
    // The fixture with its port goes before the simulator that stands at the other end of the
    // line.
    m_fixture.reset();
    m_sim.reset();
    m_user.reset();
}

// Tests with a second device set it to address 1, so the entry with that polling address has to
// stay.
static const char Devices[] = R"({
  "pacing": false,
  "devices": [
    { "polling_address": 0, "tag": "TT-100", "device_id": "00 00 10" },
    { "polling_address": 1, "tag": "TT-101", "device_id": "00 00 11" }
  ]
})";

void tst_DeviceWidget::startSimulator()
{
    m_sim = std::make_unique<FieldSim>();
    m_sim->setQuiet(true);
    // The port gets the simulator's path only after the start has succeeded. A failure here marks
    // the test as failed and leaves this helper, while the calling test goes on.
    QVERIFY2(m_sim->start(QString::fromLatin1(Devices)), qPrintable(m_sim->errorString()));
    QVERIFY(m_fixture->port()->setSerialName(m_sim->slavePath()));
}

// ----------------------------------------------------------------- page tree

void tst_DeviceWidget::tabsGoIntoFirstTabWidget()
{
    DeviceWidget editor(nullptr, nullptr);
    QTabWidget first;
    QTabWidget second;
    // The pages are declared after the tab widgets and so are destroyed before them. Each leaves
    // its tab widget in time; the other way round the tab widget would delete an object on the
    // stack.
    QWidget measurement;
    QWidget log;
    // The result is the index of the new tab. The tab widget of the first call is remembered: the
    // calls that follow name the second one, yet their pages become tabs 1 and 2 of the first.
    QCOMPARE(editor.setWidgetInTab(&measurement, &first, "Measurement"), 0);
    QCOMPARE(editor.setWidgetInTab(&log, &second, "Hart Log"), 1);
    QCOMPARE(first.count(), 2);
    QCOMPARE(second.count(), 0);
    QCOMPARE(first.tabText(1), QString("Hart Log"));
    // On the heap, since the tab widget it ends up in deletes it.
    auto *child = new Page(&editor, nullptr);
    QCOMPARE(editor.setChildWidgetInTab(child, &second, "Common"), 2);
    QCOMPARE(first.widget(2), child);
}

void tst_DeviceWidget::knownTabTitlesFollowLanguage()
{
    DeviceWidget editor(nullptr, nullptr);
    QTabWidget tabs;
    // Declared after the tab widget for the same reason as in the test above: the pages must be
    // gone before it.
    QWidget pages[5];
    // The last key is no known title. It has to come through the change of language as it is.
    const QStringList keys { "Measurement", "Hart Log", "Custom", "Metrologic", "Extra" };
    for (int i = 0; i < keys.size(); ++i)
        editor.setWidgetInTab(&pages[i], &tabs, keys.at(i));

    QTranslator russian;
    QVERIFY(russian.load(":/lang/ru_ru.qm"));
    QCoreApplication::installTranslator(&russian);
    QEvent event(QEvent::LanguageChange);
    // sendEvent() delivers the event before it returns, so the titles can be read at once without
    // running an event loop.
    QCoreApplication::sendEvent(&editor, &event);
    // The titles are collected first and compared after the translator is removed. A failing
    // comparison leaves the test at once and would otherwise leave the rest of the tests running
    // in Russian.
    QStringList titles;
    for (int i = 0; i < tabs.count(); ++i)
        titles.append(tabs.tabText(i));
    QCoreApplication::removeTranslator(&russian);

    QCOMPARE(titles, (QStringList { "Измерения", "Журнал HART", "Произвольная команда", "Метрология", "Extra" }));
}

void tst_DeviceWidget::childPagesAreAskedAndFilled()
{
    DeviceWidget editor(nullptr, nullptr);
    // With no child pages there is nothing to refuse, so the editor is valid.
    QVERIFY(editor.isValid());
    auto *invalid = new Page(&editor, nullptr, false);
    auto *valid = new Page(&editor, nullptr);
    editor.setChildWidget(invalid, "PV");
    editor.setChildWidget(valid, "Common");
    editor.setChildWidget(valid, "Common"); // once more: one entry

    QVERIFY(!editor.isValid());
    // The refusing page was attached first, and the other one is asked all the same: the answer
    // does not stop at the first refusal. A count of 1 for the second page also shows that
    // attaching it twice made one entry.
    QCOMPARE(invalid->asked, 1);
    QCOMPARE(valid->asked, 1);
    editor.initWidget();
    editor.showDeviceInfoInFields();
    // One call for each page makes 2; a double entry for the second page would make 3.
    QCOMPARE(invalid->inits + valid->inits, 2);
    QCOMPARE(invalid->fills + valid->fills, 2);
}

void tst_DeviceWidget::deviceTagAndId()
{
    m_device->setDeviceInfo("tag", "TT-7");
    m_device->setDeviceInfo("deviceID", QByteArray::fromHex("010203"));
    DeviceWidget page(nullptr, m_device);
    QCOMPARE(page.deviceTag(), QString("TT-7"));
    // The bytes are taken over one to one as Latin-1 characters, so 01 02 03 gives a string of
    // three characters and not the hex text "010203".
    QCOMPARE(page.deviceID(), QString::fromLatin1(QByteArray::fromHex("010203")));
    // A page without a device is allowed and answers with an empty tag.
    DeviceWidget empty(nullptr, nullptr);
    QCOMPARE(empty.deviceTag(), QString());
}

// ------------------------------------------------------------- field binding

void tst_DeviceWidget::fieldShowsParameter_data()
{
    // One row for each pair of widget kind and value type. The shown column is what shownIn()
    // returns. Where it holds a start value of makeField(), such as 1.25, 77 or "keep", the row
    // says that this type is not taken and the field stays untouched.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QVariant>("value"); // invalid: the device never sent it
    QTest::addColumn<QString>("shown");

    const QVariant missing;
    QTest::newRow("combo int") << "QComboBox" << QVariant(1) << "1";
    // No item has 7 as its data, so the list ends without a selection instead of staying at its
    // start index 2.
    QTest::newRow("combo unknown") << "QComboBox" << QVariant(7) << "-1";
    // The value 0.0 finds the item whose data is the integer 0: the number counts, not its type.
    QTest::newRow("combo double") << "QComboBox" << QVariant(0.0) << "0";
    // Neither the device nor the file gave a value: no item is chosen.
    QTest::newRow("combo missing") << "QComboBox" << missing << "-1";
    QTest::newRow("spin int") << "QSpinBox" << QVariant(42) << "42";
    // Neither the device nor the file gave a value: no number is shown.
    QTest::newRow("spin missing") << "QSpinBox" << missing << "";
    QTest::newRow("dspin float") << "QDoubleSpinBox" << QVariant(4.5f) << "4.5";
    QTest::newRow("dspin double") << "QDoubleSpinBox" << QVariant(2.25) << "2.25";
    // A configuration file gives whole numbers back as 64-bit integers.
    QTest::newRow("dspin int") << "QDoubleSpinBox" << QVariant(3) << "3";
    QTest::newRow("dspin qlonglong") << "QDoubleSpinBox" << QVariant(Q_INT64_C(150)) << "150";
    // Text is not turned into a number for a double spin box, though UniBaseInput below does show
    // the text "12".
    QTest::newRow("dspin text") << "QDoubleSpinBox" << QVariant(QString("7")) << "1.25";
    QTest::newRow("dspin missing") << "QDoubleSpinBox" << missing << "";
    // Floating point values get three decimals in this field, whole numbers none.
    QTest::newRow("numeric float") << "UniBaseInput" << QVariant(4.5f) << "4.500";
    QTest::newRow("numeric double") << "UniBaseInput" << QVariant(1.5) << "1.500";
    QTest::newRow("numeric int") << "UniBaseInput" << QVariant(-1) << "-1";
    // This is 2^32 - 1, the largest number that 32 bits hold; read as a signed int it would show
    // as -1.
    QTest::newRow("numeric uint") << "UniBaseInput" << QVariant(4294967295u) << "4294967295";
    QTest::newRow("numeric qlonglong") << "UniBaseInput" << QVariant(Q_INT64_C(4294967295)) << "4294967295";
    // The field holds 32 bits: a wider value leaves it as it was.
    QTest::newRow("numeric qlonglong beyond 32 bits") << "UniBaseInput" << QVariant(Q_INT64_C(123456789012)) << "77";
    QTest::newRow("numeric qulonglong") << "UniBaseInput" << QVariant(Q_UINT64_C(5)) << "5";
    // Bytes show as upper-case hex digits after 0x with their leading zeros, two digits a byte: 00
    // 1f becomes 0x001F.
    QTest::newRow("numeric bytes") << "UniBaseInput" << QVariant(QByteArray::fromHex("001f")) << "0x001F";
    QTest::newRow("numeric text") << "UniBaseInput" << QVariant(QString("12")) << "12";
    QTest::newRow("numeric bool") << "UniBaseInput" << QVariant(true) << "77";
    // Neither the device nor the file gave a value: the field is empty.
    QTest::newRow("numeric missing") << "UniBaseInput" << missing << "";
    QTest::newRow("line bytes") << "QLineEdit" << QVariant(QByteArray::fromHex("0aff")) << "0x0AFF";
    QTest::newRow("line text") << "QLineEdit" << QVariant(QString("TT-101")) << "TT-101";
    QTest::newRow("line int") << "QLineEdit" << QVariant(5) << "keep";
    QTest::newRow("line missing") << "QLineEdit" << missing << "";
    QTest::newRow("date") << "DateInput" << QVariant(QDate(2020, 5, 17)) << "2020-05-17";
    QTest::newRow("date text") << "DateInput" << QVariant(QString("2021-02-03")) << "2021-02-03";
    // No date given: no date is shown, not the field's own.
    QTest::newRow("date missing") << "DateInput" << missing << "";
    QTest::newRow("label float") << "QLabel" << QVariant(4.5f) << "4.5";
    // A label shows six significant digits, so 12.3456789 is rounded to 12.3457, while 4.5 gets no
    // zeros added.
    QTest::newRow("label long float") << "QLabel" << QVariant(12.3456789) << "12.3457";
    QTest::newRow("label int") << "QLabel" << QVariant(3) << "3";
    QTest::newRow("label qlonglong") << "QLabel" << QVariant(Q_INT64_C(100)) << "100";
    // A label takes numbers here and leaves a text value alone, the reverse of the line edit,
    // which takes text and bytes but no number.
    QTest::newRow("label text") << "QLabel" << QVariant(QString("x")) << "keep";
    QTest::newRow("label missing") << "QLabel" << missing << "";
    QTest::newRow("check true") << "QCheckBox" << QVariant(true) << "checked";
    QTest::newRow("check 0") << "QCheckBox" << QVariant(0) << "unchecked";
    // Neither checked nor cleared: the box does not claim a value.
    QTest::newRow("check missing") << "QCheckBox" << missing << "unknown";
}

void tst_DeviceWidget::fieldShowsParameter()
{
    QFETCH(QString, kind);
    QFETCH(QVariant, value);
    QFETCH(QString, shown);

    // For a missing value the key is not set at all, instead of being set to an invalid value. The
    // comparison of the parameters at the end depends on this.
    if (value.isValid())
        m_device->setDeviceInfo("value", value);
    // Taken after the value is set and before the fill, so that a difference at the end can come
    // only from the fill.
    const QVariantMap before = m_device->deviceInfo();
    DeviceWidget page(nullptr, m_device);
    std::unique_ptr<QWidget> field(makeField(kind));
    // The spy is in place before the fill, which has to be silent: filling moves the widget as a
    // user would, but must neither mark the field nor set the device's changed flag.
    QSignalSpy changed(&page, &DeviceWidget::changed);

    page.showDeviceInfoInField("value", field.get(), true);
    QCOMPARE(shownIn(field.get()), shown);
    QCOMPARE(textColour(field.get()), QColor(Qt::black));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_device->m_tagState & Device::StateChanged, 0);
    // Filling never adds a key that the configuration would then save.
    QCOMPARE(m_device->deviceInfo(), before);
}

void tst_DeviceWidget::numberInFieldLocale_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("shown");

    QTest::newRow("label") << "QLabel" << QVariant(2.5f) << "2,5";
    // Russian text would normally group the digits as 12 345,5; the label leaves the group
    // separator out.
    QTest::newRow("label, no group separator") << "QLabel" << QVariant(-12345.5f) << "-12345,5";
    QTest::newRow("numeric field") << "UniBaseInput" << QVariant(1.6f) << "1,600";
}

// A number shows with the decimal separator of the field's locale, as a
// spin box beside it shows its own.
void tst_DeviceWidget::numberInFieldLocale()
{
    QFETCH(QString, kind);
    QFETCH(QVariant, value);
    QFETCH(QString, shown);

    m_device->setDeviceInfo("value", value);
    DeviceWidget page(nullptr, m_device);
    std::unique_ptr<QWidget> field(makeField(kind));
    // Set before the fill, as the fill is what writes the text in the field's locale.
    field->setLocale(QLocale(QLocale::Russian, QLocale::Russia));

    page.showDeviceInfoInField("value", field.get(), true);
    QCOMPARE(shownIn(field.get()), shown);
}

void tst_DeviceWidget::userEditMarksFieldOncePerChange_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("line edit") << "QLineEdit" << QVariant(QString("TT-101"));
    QTest::newRow("numeric field") << "UniBaseInput" << QVariant(12);
    QTest::newRow("combo box") << "QComboBox" << QVariant(1);
    QTest::newRow("spin box") << "QSpinBox" << QVariant(3);
    QTest::newRow("double spin box") << "QDoubleSpinBox" << QVariant(2.5);
    QTest::newRow("date") << "DateInput" << QVariant(QDate(2020, 5, 17));
}

void tst_DeviceWidget::userEditMarksFieldOncePerChange()
{
    QFETCH(QString, kind);
    QFETCH(QVariant, value);

    // The field is already filled and bound when the spy below is made, so the spy counts the
    // edits alone.
    FilledField filledField(m_device, kind, value);
    DeviceWidget &page = filledField.page;
    QWidget *field = filledField.field.get();
    QSignalSpy changed(&page, &DeviceWidget::changed);

    // Changes made through the widget's own functions count as edits of the user here, as the page
    // learns of them from the widget. The list goes from its filled index 1 to 0 and then to 2, so
    // both rounds are real changes. Line edits and UniBaseInput get one more digit.
    auto edit = [field](int round) {
        if (auto *combo = qobject_cast<QComboBox *>(field))
            combo->setCurrentIndex(round % 2 == 0 ? 0 : 2);
        else if (auto *spin = qobject_cast<QSpinBox *>(field))
            spin->stepUp();
        else if (auto *spin = qobject_cast<QDoubleSpinBox *>(field))
            spin->stepUp();
        else if (auto *date = qobject_cast<QDateEdit *>(field))
            date->setDate(date->date().addDays(1));
        else
            QTest::keyClick(field, Qt::Key_1);
    };
    edit(0);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(textColour(field), QColor(Qt::blue));
    QVERIFY(m_device->m_tagState & Device::StateChanged);
    // The field is already blue, and the signal still comes again for the second change.
    edit(1);
    QCOMPARE(changed.count(), 2);

    // A fill drops the edits without a signal: text, colour and the device's flag are back as they
    // were after the first fill.
    page.showDeviceInfoInField("value", field, true);
    QCOMPARE(shownIn(field), filledField.filled);
    QCOMPARE(textColour(field), QColor(Qt::black));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(m_device->m_tagState & Device::StateChanged, 0);
}

void tst_DeviceWidget::userEditTakenBack_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QVariant>("value");
    // Typed over the field's whole text and undone with Ctrl+Z; empty: the
    // value changed and changed back, a text field's typed at its end.
    QTest::addColumn<QString>("typed");
    // The keys typed bring the text back by hand: no undo.
    QTest::addColumn<bool>("byHand");
    // Written after the typing, as a write unmarks the field, then undone:
    // the field stands at what was written.
    QTest::addColumn<bool>("written");

    // The date rows are typed as month/day/year, which is the short form of the locale that
    // FilledField sets.
    const QVariant date(QDate(2023, 5, 17));
    const QVariant tag(QString("TT-101"));
    QTest::newRow("line edit") << "QLineEdit" << tag << "" << false << false;
    QTest::newRow("numeric field") << "UniBaseInput" << QVariant(12) << "" << false << false;
    QTest::newRow("combo box") << "QComboBox" << QVariant(1) << "" << false << false;
    QTest::newRow("spin box") << "QSpinBox" << QVariant(3) << "" << false << false;
    QTest::newRow("double spin box") << "QDoubleSpinBox" << QVariant(2.5) << "" << false << false;
    QTest::newRow("date") << "DateInput" << date << "" << false << false;
    QTest::newRow("line edit typed over") << "QLineEdit" << tag << "PT-7" << false << false;
    QTest::newRow("numeric field typed over") << "UniBaseInput" << QVariant(12) << "0x1F" << false << false;
    QTest::newRow("numeric field typed over, a key refused") << "UniBaseInput" << QVariant(12) << "1Fh" << false
                                                             << false;
    QTest::newRow("packed text typed over in small letters") << "packed text" << tag << "pump 7" << false << false;
    QTest::newRow("spin box typed over") << "QSpinBox" << QVariant(3) << "120" << false << false;
    QTest::newRow("double spin box typed over") << "QDoubleSpinBox" << QVariant(2.5) << "95.5" << false << false;
    QTest::newRow("date typed over") << "DateInput" << date << "6/18/2023" << false << false;
    QTest::newRow("date typed over in part") << "DateInput" << date << "6/18/20" << false << false;
    QTest::newRow("the same date typed over") << "DateInput" << date << "5/17/2023" << true << false;
    // The \b in a typed text stands for the Backspace key: the letter goes in and out again, and
    // the field ends as empty as it began.
    QTest::newRow("empty packed text, a letter typed and erased") << "packed text" << QVariant(QString()) << "x\b"
                                                                  << true << false;
    QTest::newRow("line edit, its own text typed over") << "QLineEdit" << tag << "TT-101" << true << false;
    // The first key already makes a difference: over the selected 12 it leaves "1", which marks
    // the field, and the second key makes "12" again, which unmarks it.
    QTest::newRow("numeric field, its own number typed over") << "UniBaseInput" << QVariant(12) << "12" << true
                                                              << false;
    // Another number first, erased: the spin box keeps the edits to undo.
    QTest::newRow("spin box, its own number typed over") << "QSpinBox" << QVariant(3) << "9\b3" << true << false;
    QTest::newRow("double spin box, its own number typed over") << "QDoubleSpinBox" << QVariant(2.5) << "9\b2.5"
                                                                << true << false;
    // The field is filled with 17 May, 18 June is typed and counts as written. The undo that
    // follows must leave 18 June standing and not go back to the filled date.
    QTest::newRow("date typed over, written") << "DateInput" << date << "6/18/2023" << false << true;
}

// A field the user changes and brings back to what it last stood at (a
// text typed and undone or erased, a number or a date stepped back or typed
// over again, a date undone however the spin box wrote its text meanwhile,
// back to the date written last) is as it stood: unmarked, with nothing to write, and its
// device no longer marked changed. A list counts every choice of the user,
// the one it was filled with too.
void tst_DeviceWidget::userEditTakenBack()
{
    QFETCH(QString, kind);
    QFETCH(QVariant, value);
    QFETCH(QString, typed);
    QFETCH(bool, byHand);
    QFETCH(bool, written);

    FilledField filledField(m_device, kind, value);
    DeviceWidget &page = filledField.page;
    QWidget *field = filledField.field.get();
    QSignalSpy changed(&page, &DeviceWidget::changed);
    QSignalSpy markChanged(&page, &DeviceWidget::changeMarkChanged);
    // The text that the field must show at the end. It starts as the filled one and moves to the
    // typed one when the row writes in between.
    QString stood = filledField.filled;

    auto *combo = qobject_cast<QComboBox *>(field);
    if (!typed.isEmpty()) {
        focus(field);
        // Select all, so that the typed text replaces what the field shows instead of adding to
        // it.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, typed);
        if (written) {
            // Leaving the field first lets a spin box finish its edit, so the text kept in stood
            // is the final one. Unmarking the field then does what a write does.
            field->clearFocus();
            page.setFieldColorModified(field, false);
            stood = shownIn(field);
            focus(field);
        }
        if (!byHand) {
            // Looked at before the undo: the typing alone must leave something to write, unless
            // the row has already written it.
            QCOMPARE(page.hasUnwrittenChanges(), !written);
            QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
        }
        field->clearFocus();
    } else if (combo) {
        // Both steps are choices that differ from the one before, 1 to 0 and back to 1. The list
        // ends where it was filled and stays marked.
        combo->setCurrentIndex(0);
        combo->setCurrentIndex(filledField.filled.toInt());
    } else if (auto *date = qobject_cast<QDateEdit *>(field)) {
        date->setDate(date->date().addDays(1));
        date->setDate(date->date().addDays(-1));
    } else if (auto *spin = qobject_cast<QAbstractSpinBox *>(field)) {
        // One step up and one down, 3 to 4 to 3, end at the filled number.
        spin->stepUp();
        spin->stepDown();
    } else {
        // The digit goes to the end of the text, "TT-101" to "TT-1011", and the undo takes it away
        // again.
        QTest::keyClick(field, Qt::Key_1);
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    }

    QCOMPARE(shownIn(field), stood);
    // The way there and back did signal changes; only the end state is as if nothing had happened.
    QVERIFY(!changed.isEmpty());
    QCOMPARE(textColour(field), QColor(combo ? Qt::blue : Qt::black));
    QCOMPARE(page.hasUnwrittenChanges(), combo != nullptr);
    QCOMPARE(bool(m_device->m_tagState & Device::StateChanged), combo != nullptr);
    // Two signals mean that the mark was set once and taken away once. A list is marked at its
    // first choice and stays so, which makes one.
    QCOMPARE(markChanged.count(), combo ? 1 : 2);
}

void tst_DeviceWidget::valueBeyondRange_data()
{
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<int>("decimals"); // -1: an integer spin box
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QLocale::Language>("language");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("held"); // the device's value in the tool tip; empty: the field shows it

    const QLocale::Language russian = QLocale::Russian;
    const QLocale::Language english = QLocale::English;
    QTest::newRow("S above") << 80.0 << 120.0 << 2 << QVariant(125.0f) << russian << "120,00" << "125";
    QTest::newRow("S above, English") << 80.0 << 120.0 << 2 << QVariant(125.0f) << english << "120.00" << "125";
    QTest::newRow("S below") << 80.0 << 120.0 << 2 << QVariant(40.5f) << russian << "80,00" << "40,5";
    // The limits belong to the range, so exactly 120 is an ordinary value without a mark.
    QTest::newRow("S at its limit") << 80.0 << 120.0 << 2 << QVariant(120.0f) << russian << "120,00" << "";
    QTest::newRow("S infinite") << 80.0 << 120.0 << 2 << QVariant(Infinity) << russian << "120,00" << "inf";
    QTest::newRow("S minus infinite") << 80.0 << 120.0 << 2 << QVariant(-Infinity) << russian << "80,00" << "-inf";
    // NaN has no nearest limit, so the field is emptied, while the infinities above go to the
    // limit on their side.
    QTest::newRow("S not a number") << 80.0 << 120.0 << 2 << QVariant(NotANumber) << russian << "" << "nan";
    QTest::newRow("Rc point at 1000") << 0.0 << 999.9 << 1 << QVariant(1000.0f) << russian << "999,9" << "1000";
    // The comparison is made after rounding to the field's decimals: 999.94 becomes 999.9 and
    // fits, whereas 999.96 in the next row becomes 1000.0, which does not.
    QTest::newRow("Rc point rounding into the range")
            << 0.0 << 999.9 << 1 << QVariant(999.94f) << russian << "999,9" << "";
    QTest::newRow("Rc point rounding out of it")
            << 0.0 << 999.9 << 1 << QVariant(999.96f) << russian << "999,9" << "999,96";
    QTest::newRow("Rc point as a double") << 0.0 << 999.9 << 1 << QVariant(1500.25) << english << "999.9"
                                          << "1500.25";
    QTest::newRow("byte above") << 0.0 << 99.0 << -1 << QVariant(150) << russian << "99" << "150";
    QTest::newRow("byte below") << 3.0 << 20.0 << -1 << QVariant(2) << russian << "3" << "2";
    // The value has to be compared before it is narrowed to int: as an int it would be -1 and
    // would show as the lower limit 0 instead of the upper one.
    QTest::newRow("unsigned far above") << 0.0 << 16777215.0 << -1 << QVariant(4294967295u) << russian
                                        << "16777215" << "4294967295";
    QTest::newRow("whole number from a file") << 0.0 << 99.0 << -1 << QVariant(Q_INT64_C(300)) << english << "99"
                                              << "300";
}

// A value the field cannot take shows as the nearest limit (as nothing when
// it is no number), in red, with the device's value and the field's range
// in its tool tip in the field's locale; a write takes the device's value.
// The fill is no change of the user.
void tst_DeviceWidget::valueBeyondRange()
{
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(int, decimals);
    QFETCH(QVariant, value);
    QFETCH(QLocale::Language, language);
    QFETCH(QString, shown);
    QFETCH(QString, held);

    m_device->setDeviceInfo("value", value);
    DeviceWidget page(nullptr, m_device);
    std::unique_ptr<QAbstractSpinBox> field(makeRangeField(minimum, maximum, decimals));
    // Both the shown number and the tool tip depend on the locale, so it is set before the fill.
    field->setLocale(QLocale(language));
    QSignalSpy changed(&page, &DeviceWidget::changed);

    page.showDeviceInfoInField("value", field.get(), true);

    QCOMPARE(field->text(), shown);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_device->m_tagState & Device::StateChanged, 0);
    // The held column serves as a flag as well: empty means an ordinary value, with a black text,
    // no tool tip and the field's own number to write.
    QCOMPARE(page.showsValueBeyondRange(field.get()), !held.isEmpty());
    QCOMPARE(textColour(field.get()), QColor(held.isEmpty() ? Qt::black : Qt::red));
    const QLocale locale(language);
    // The limits in the tool tip have the field's decimals, and the -1 of an integer box counts as
    // 0.
    const int shownDecimals = qMax(decimals, 0);
    QString range = QStringLiteral("%1 to %2").arg(locale.toString(minimum, 'f', shownDecimals),
                                                   locale.toString(maximum, 'f', shownDecimals));
    // toString() groups the digits, 16 777 215, but the tool tip has them ungrouped. The Russian
    // separator is a no-break space, so the plain spaces around "to" stay.
    range.remove(locale.groupSeparator());
    const QString toolTip = QStringLiteral("The device holds %1, outside the range of this field: %2.");
    QCOMPARE(field->toolTip(), held.isEmpty() ? QString() : toolTip.arg(held, range));
    // For a value beyond the range this returns what the device holds and not the limit on the
    // screen, so a write does not silently change the parameter.
    const QVariant written = page.numberToWrite(field.get());
    if (held.isEmpty())
        QCOMPARE(written.toDouble(), field->text().replace(QLatin1Char(','), QLatin1Char('.')).toDouble());
    else
        QCOMPARE(written.toString(), value.toString());
}

void tst_DeviceWidget::beyondRangeMarkGoes_data()
{
    // The number picks the case of the switch in the test.
    QTest::addColumn<int>("way");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("marked");

    QTest::newRow("read again in range") << 0 << "110,00" << false;
    QTest::newRow("read again, no value") << 1 << "" << false;
    QTest::newRow("the user steps down") << 2 << "119,00" << true;
    // The text stays as typed, without a second decimal, because the edit has not ended when it is
    // compared.
    QTest::newRow("the user types a value") << 3 << "95,5" << true;
    QTest::newRow("read again beyond the other end") << 4 << "80,00" << false;
}

// The mark of a value beyond the range and its tool tip go once the field
// shows a number of its own, the field's own tool tip comes back, and a
// write takes that number; a change of the user marks the field changed.
void tst_DeviceWidget::beyondRangeMarkGoes()
{
    QFETCH(int, way);
    QFETCH(QString, shown);
    QFETCH(bool, marked);

    m_device->setDeviceInfo("steepness", 125.0f);
    DeviceWidget page(nullptr, m_device);
    QDoubleSpinBox field;
    field.setLocale(QLocale(QLocale::Russian));
    field.setRange(80, 120);
    // Set before the fill, as it is the text that the page has to put back when its own tool tip
    // goes.
    field.setToolTip("Electrode slope");
    page.showDeviceInfoInField("steepness", &field, true);
    QVERIFY(page.showsValueBeyondRange(&field));
    QSignalSpy changed(&page, &DeviceWidget::changed);

    switch (way) {
    case 0:
        m_device->setDeviceInfo("steepness", 110.0f);
        page.showDeviceInfoInField("steepness", &field, true);
        break;
    case 1:
        page.clearField(&field);
        break;
    case 2:
        // The step starts from the limit shown for 125, so 120 becomes 119.
        field.stepDown();
        break;
    case 3:
        QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(&field, "95,5");
        break;
    case 4:
        // The field goes from one mark straight to another: it must now show the lower limit, and
        // the tool tip must name 20 and no longer 125.
        m_device->setDeviceInfo("steepness", 20.0f);
        page.showDeviceInfoInField("steepness", &field, true);
        break;
    }

    QCOMPARE(field.text(), shown);
    const bool beyond = way == 4;
    QCOMPARE(page.showsValueBeyondRange(&field), beyond);
    QCOMPARE(textColour(&field), QColor(beyond ? Qt::red : marked ? Qt::blue : Qt::black));
    // Only whether a change was signalled is compared, since typing a text takes several keys.
    QCOMPARE(changed.isEmpty(), !marked);
    QCOMPARE(field.toolTip(),
             beyond ? QStringLiteral("The device holds 20, outside the range of this field: 80,00 to 120,00.")
                    : QStringLiteral("Electrode slope"));
    // After clearField() the field shows no number, so there is none to compare with.
    if (!shown.isEmpty())
        QCOMPARE(page.numberToWrite(&field).toDouble(), beyond ? 20.0 : field.value());
}

void tst_DeviceWidget::typedNumberIsTheUsers_data()
{
    QTest::addColumn<int>("decimals"); // -1: an integer spin box
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("bound"); // the field counts its changes
    QTest::addColumn<QString>("typed"); // empty: the user passes through
    QTest::addColumn<bool>("taken");

    QTest::newRow("the limit typed") << 2 << QVariant(125.0f) << true << "120" << true;
    QTest::newRow("the limit typed in a whole number") << -1 << QVariant(150) << true << "120" << true;
    QTest::newRow("the limit typed in a field not counting changes") << 2 << QVariant(125.0f) << false << "120"
                                                                      << true;
    // The emptied spin box keeps its minimum as its value.
    QTest::newRow("no number: the value the box keeps typed") << 2 << QVariant(NotANumber) << true << "80" << true;
    // With a range from 80 to 120 a lone 1 may be the beginning of 100 but is no value yet, so the
    // device's 125 stays the one to write.
    QTest::newRow("no number typed yet") << 2 << QVariant(125.0f) << true << "1" << false;
    QTest::newRow("passed through") << 2 << QVariant(125.0f) << true << "" << false;
}

// A number the user types into a field standing for a device value beyond
// its range is the user's even when it is the limit shown: the mark goes,
// the field counts as changed (when it counts changes) and a write takes
// that number, before the edit ends. Passing through the field, or typing
// no number, leaves the device's value to the write.
void tst_DeviceWidget::typedNumberIsTheUsers()
{
    QFETCH(int, decimals);
    QFETCH(QVariant, value);
    QFETCH(bool, bound);
    QFETCH(QString, typed);
    QFETCH(bool, taken);

    m_device->setDeviceInfo("value", value);
    DeviceWidget page(nullptr, m_device);
    auto *layout = new QVBoxLayout(&page);
    auto *field = makeRangeField(80, 120, decimals);
    layout->addWidget(field);
    // A second field that can take the focus, so that the Tab key further down has somewhere to
    // go.
    layout->addWidget(new QLineEdit);
    page.showDeviceInfoInField("value", field, bound);
    QVERIFY(page.showsValueBeyondRange(field));
    page.show();
    page.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&page));
    QSignalSpy changed(&page, &DeviceWidget::changed);

    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    // Without a typed text nothing is selected and no key is sent: the user merely enters and
    // leaves the field.
    if (!typed.isEmpty())
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, typed);

    QCOMPARE(page.showsValueBeyondRange(field), !taken);
    // One change for the three keys of "120": 1 and 12 are below the range and do not count, the
    // last key completes a number. A field that is not bound loses its mark without any signal.
    QCOMPARE(changed.count(), taken && bound ? 1 : 0);
    if (taken)
        QCOMPARE(page.numberToWrite(field).toDouble(), typed.toDouble());
    // Leaving ends the edit, at which point a spin box may rewrite its text. The checks are made
    // again to show that this neither brings the mark back nor counts a second change.
    QTest::keyClick(field, Qt::Key_Tab);
    QVERIFY(!field->hasFocus());

    QCOMPARE(page.showsValueBeyondRange(field), !taken);
    QCOMPARE(textColour(field), QColor(!taken ? Qt::red : bound ? Qt::blue : Qt::black));
    QCOMPARE(field->toolTip().isEmpty(), taken);
    QCOMPARE(changed.count(), taken && bound ? 1 : 0);
    if (taken)
        QCOMPARE(page.numberToWrite(field).toDouble(), typed.toDouble());
    else
        QCOMPARE(page.numberToWrite(field).toString(), value.toString());
    // The check before a write accepts the field exactly when the user has entered a number of
    // their own.
    QCOMPARE(page.fieldsHaveValuesInRange({ field }, "Adjustment"), taken);
}

// The tool tip follows the program's language; a reference value beyond
// the range is refused in it, naming the field.
void tst_DeviceWidget::beyondRangeInRussian()
{
    m_device->setDeviceInfo("adjust_Rc_p2", 1000.0f);
    DeviceWidget page(nullptr, m_device);
    auto *field = new QDoubleSpinBox(&page);
    field->setLocale(QLocale(QLocale::Russian));
    field->setDecimals(1);
    field->setRange(0, 999.9);
    // The suffix has to appear after each number in the tool tip and in the message.
    field->setSuffix(" kOhm");
    auto *label = new QLabel("Rc:", &page);
    // The message takes the field's name from the label that has it as its buddy, without the
    // colon: "Rc:" becomes «Rc».
    label->setBuddy(field);
    // The field is not bound here, so its changes would not be counted, yet it gets the mark and
    // the tool tip.
    page.showDeviceInfoInField("adjust_Rc_p2", field, false);
    QCOMPARE(field->toolTip(),
             QStringLiteral("The device holds 1000 kOhm, outside the range of this field: 0,0 kOhm to 999,9 kOhm."));

    QTranslator russian;
    QVERIFY(russian.load(":/lang/ru_ru.qm"));
    QCoreApplication::installTranslator(&russian);
    // Removes the translator even when a comparison fails and leaves the test early. The guard is
    // declared after the translator and so runs before the translator is destroyed.
    const auto restore = qScopeGuard([&russian] { QCoreApplication::removeTranslator(&russian); });
    QEvent languageChange(QEvent::LanguageChange);
    // The tool tip already on the field is written anew by this event; the value is not read
    // again.
    QCoreApplication::sendEvent(&page, &languageChange);
    QCOMPARE(field->toolTip(),
             QStringLiteral("В приборе записано 1000 kOhm — вне диапазона этого поля: от 0,0 kOhm до 999,9 kOhm."));

    QVERIFY(!page.fieldsHaveValuesInRange({ field }, "Rc adjustment"));
    QCOMPARE(m_user->messages.size(), 1);
    QCOMPARE(m_user->messages.first().title, QStringLiteral("Rc adjustment"));
    QCOMPARE(m_user->messages.first().text,
             QStringLiteral("Для «Rc» в приборе записано 1000 kOhm — вне диапазона поля: от 0,0 kOhm до 999,9 kOhm. "
                            "Введите значение для записи: ничего не записано."));
    // A number set in the program counts like one the user typed: the device's value no longer
    // stands behind the field, and the check passes.
    field->setValue(995);
    QVERIFY(page.fieldsHaveValuesInRange({ field }, "Rc adjustment"));
}

void tst_DeviceWidget::nameIsWiredOnce()
{
    m_device->setDeviceInfo("tag", QString("TT-101"));
    DeviceWidget page(nullptr, m_device);
    QLineEdit first;
    QLineEdit second;
    QLineEdit unwired;
    // The first call for a parameter name decides. The second field for "tag" is filled but its
    // edits are not counted, and "descriptor", first shown without counting, is not wired by the
    // later call that asks for it.
    page.showDeviceInfoInField("tag", &first, true);
    page.showDeviceInfoInField("tag", &second, true);
    page.showDeviceInfoInField("descriptor", &unwired, false);
    page.showDeviceInfoInField("descriptor", &unwired, true);
    QCOMPARE(second.text(), QString("TT-101"));
    QSignalSpy changed(&page, &DeviceWidget::changed);

    QTest::keyClick(&second, Qt::Key_X);
    QTest::keyClick(&unwired, Qt::Key_X);
    QCOMPARE(changed.count(), 0);
    QTest::keyClick(&first, Qt::Key_X);
    QCOMPARE(changed.count(), 1);
}

void tst_DeviceWidget::loadComboBoxItems_data()
{
    QTest::addColumn<int>("itemsBefore");
    QTest::addColumn<int>("indexBefore");
    QTest::addColumn<int>("indexAfter");

    QTest::newRow("index beyond the new items") << 6 << 5 << 0;
    QTest::newRow("index kept") << 6 << 1 << 1;
    // An index of -1 has two meanings: an empty box gets the first of the new items, while a box
    // that had items but no choice stays without one.
    QTest::newRow("empty combo box") << 0 << -1 << 0;
    // A list that showed no value (none was read) shows none in the new
    // language either.
    QTest::newRow("no selection") << 6 << -1 << -1;
}

void tst_DeviceWidget::loadComboBoxItems()
{
    QFETCH(int, itemsBefore);
    QFETCH(int, indexBefore);
    QFETCH(int, indexAfter);

    DeviceWidget page(nullptr, m_device);
    QComboBox combo;
    for (int i = 0; i < itemsBefore; ++i)
        combo.addItem(QString::number(i));
    page.showDeviceInfoInField("mode", &combo, true);
    // Set after the fill, which finds no "mode" in the device and would leave the list without a
    // choice. The spies come later still, so this step is not counted.
    combo.setCurrentIndex(indexBefore);
    QSignalSpy changed(&page, &DeviceWidget::changed);
    QSignalSpy indexChanged(&combo, &QComboBox::currentIndexChanged);

    page.loadComboBoxItems({ "a", "b", "c" }, &combo);
    QCOMPARE(combo.count(), 3);
    QCOMPARE(combo.currentIndex(), indexAfter);
    // The items get their position as data, which is what a parameter's value is matched against.
    QCOMPARE(combo.itemData(2), QVariant(2));
    QCOMPARE(changed.count(), 0);
    // Clearing and refilling moves the index several times inside the box, and none of it may
    // reach the page as a choice of the user. The block that hides it has to be lifted again
    // afterwards.
    QCOMPARE(indexChanged.count(), 0);
    QVERIFY(!combo.signalsBlocked());
}

void tst_DeviceWidget::loadComboBoxItemsWithItemData()
{
    DeviceWidget page(nullptr, m_device);
    QComboBox combo;
    combo.blockSignals(true); // a caller's own block outlives the refill
    // Incomplete entries still make an item, so the positions match the list: without a name the
    // text is empty, without an id the item has no data.
    const QVariantList units {
        QVariantMap { { "id", 32 }, { "name", "°C" } },
        QVariantMap { { "id", 33 } },
        QVariantMap { { "name", "K" } },
    };
    page.loadComboBoxItemsWithItemData(units, &combo);
    QCOMPARE(combo.count(), 3);
    QCOMPARE(combo.itemText(0), QString("°C"));
    QCOMPARE(combo.itemData(0), QVariant(32));
    QCOMPARE(combo.itemText(1), QString());
    QVERIFY(!combo.itemData(2).isValid());
    QVERIFY(combo.signalsBlocked());

    m_device->setDeviceInfo("PV_unit_code", 33);
    page.showDeviceInfoInField("PV_unit_code", &combo, true);
    // The code 33 is found through the item's data, although that item has no text.
    QCOMPARE(combo.currentIndex(), 1);
}

void tst_DeviceWidget::setFieldUsed()
{
    DeviceWidget page(nullptr, m_device);
    QLineEdit field;
    QLabel label;
    field.setEnabled(false);
    label.setEnabled(false);
    QSignalSpy changed(&page, &DeviceWidget::changed);

    // Bringing an unused field into use counts as a change, so it is marked for writing and
    // signalled. The repeated call below changes nothing and stays silent.
    page.setFieldUsed(&field, true, &label);
    QVERIFY(field.isEnabled() && !field.isHidden());
    QVERIFY(label.isEnabled() && !label.isHidden());
    QCOMPARE(textColour(&field), QColor(Qt::blue));
    QCOMPARE(changed.count(), 1);

    page.setFieldUsed(&field, true, &label);
    QCOMPARE(changed.count(), 1);

    // Taking the field out of use removes its mark as well, since there is nothing left to write,
    // and signals no change.
    page.setFieldUsed(&field, false, &label);
    QVERIFY(!field.isEnabled() && field.isHidden());
    QVERIFY(label.isHidden());
    QCOMPARE(textColour(&field), QColor(Qt::black));
    QCOMPARE(changed.count(), 1);
}

// -------------------------------------------------------------- transactions

void tst_DeviceWidget::secondStartRefusedFromAnyPage()
{
    Editor editor(m_device);
    QSignalSpy relayed(editor.top.get(), &DeviceWidget::init_progress_bar);

    // A start on a child page goes up to the top of the tree, which is why the signal is watched
    // on the top widget and why the sister page below sees the transaction too.
    QVERIFY(editor.pv->initProgressBar("Reading variables", 3));
    QCOMPARE(relayed.count(), 1);
    QVERIFY(QApplication::overrideCursor());
    editor.pv->nextStep();
    QVERIFY(editor.top->isActiveTransaction());
    QVERIFY(editor.common->isActiveTransaction());
    QVERIFY(DeviceWidget::anyActiveTransaction());

    // A start that goes through resets the device's error state, so this text serves as a
    // tell-tale for the refused ones.
    m_device->setErrorText("kept");
    QVERIFY(!editor.top->initProgressBar("Write", 5));
    QVERIFY(!editor.common->initProgressBar("Check", 6));
    QVERIFY(!editor.pv->initProgressBar("Again", 2));
    QCOMPARE(relayed.count(), 1);
    QCOMPARE(m_device->errorText(), QString("kept")); // the device was not touched
    // The refused starts asked for 5, 6 and 2 steps. The bar must still show the first operation,
    // at step 1 of 3.
    QCOMPARE(editor.status->progressBar->maximum(), 3);
    QCOMPARE(editor.status->progressBar->value(), 1);

    editor.pv->nextStep();
    editor.pv->nextStep();
    editor.pv->showFinalMessage(3);
    // The start reached the line twice, the cursor was pushed once.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QVERIFY(!editor.top->isActiveTransaction());
    // The sister page can start as soon as the first operation has ended. This one has to be ended
    // as well, or cleanup() fails.
    QVERIFY(editor.common->initProgressBar("Check", 6));
    editor.common->showFinalMessage(6);
}

void tst_DeviceWidget::unattachedPageIsIndependent()
{
    Editor editor(m_device);
    // Without a parent or a status line the page is a tree of its own, and the one-at-a-time rule
    // holds for each tree and not for the device.
    DeviceWidget loose(nullptr, m_device);
    QVERIFY(editor.top->initProgressBar("Write", 1));
    QVERIFY(loose.initProgressBar("Loose", 1));
    QVERIFY(loose.isActiveTransaction());
    loose.showFinalMessage(1);
    QVERIFY(editor.top->isActiveTransaction());
    // The static question covers the open trees together, so it stays true until the editor's
    // operation ends too.
    QVERIFY(DeviceWidget::anyActiveTransaction());
    editor.top->showFinalMessage(1);
}

void tst_DeviceWidget::changedOnlyAfterErrors_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<int>("changedCount");

    QTest::newRow("no error") << 0 << 0;
    QTest::newRow("one failed operation") << 1 << 1;
    // However many operations fail, the end of the transaction reports a single change.
    QTest::newRow("two failed operations") << 2 << 1;
}

void tst_DeviceWidget::changedOnlyAfterErrors()
{
    QFETCH(int, failures);
    QFETCH(int, changedCount);

    Editor editor(m_device);
    m_device->updateState(ServerItem::LinkError); // before the start: reset by it
    QSignalSpy changed(editor.common, &DeviceWidget::changed);
    QVERIFY(editor.common->initProgressBar("Check", 2));
    for (int i = 0; i < failures; ++i)
        m_device->updateState(ServerItem::LinkError);
    editor.common->showFinalMessage(0);
    QCOMPARE(changed.count(), changedCount);
}

void tst_DeviceWidget::destroyedEditorFreesItsSlot()
{
    auto editor = std::make_unique<Editor>(m_device);
    QVERIFY(editor->common->initProgressBar("Check", 6));
    QVERIFY(DeviceWidget::anyActiveTransaction());
    // Stands in for closing the window in the middle of an operation, with no final message sent.
    // The destructors have to free the slot and give back the wait cursor.
    editor.reset();
    QVERIFY(!DeviceWidget::anyActiveTransaction());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

// ------------------------------------------------------- the port's line

void tst_DeviceWidget::lineClosedAfterTransaction_data()
{
    QTest::addColumn<QVariant>("closeAfter");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<bool>("openAfter");

    QTest::newRow("property absent") << QVariant() << false << true;
    QTest::newRow("kept open") << QVariant(false) << false << true;
    QTest::newRow("closed") << QVariant(true) << false << false;
    QTest::newRow("closed after a failure") << QVariant(true) << true << false;
}

void tst_DeviceWidget::lineClosedAfterTransaction()
{
    QFETCH(QVariant, closeAfter);
    QFETCH(bool, fails);
    QFETCH(bool, openAfter);

    startSimulator();
    Port *port = m_fixture->port();
    // Setting an invalid QVariant leaves the dynamic property absent, which is the first row's
    // case and counts as keeping the line open.
    port->setProperty("close_port_after_transaction", closeAfter);
    Editor editor(m_device);
    if (fails)
        m_sim->injectFault(0, QJsonObject { { "no_reply", true } });

    QVERIFY(editor.common->initProgressBar("Check", 1));
    const bool read = m_device->readDevice(0);
    QCOMPARE(read, !fails);
    if (read)
        editor.common->nextStep();
    // The read opens the line whether it gets a reply or not; what happens to it is decided when
    // the operation ends.
    QVERIFY(port->isOpened());
    editor.common->showFinalMessage(0);
    QCOMPARE(port->isOpened(), openAfter);
    QCOMPARE(m_user->messages.size(), fails ? 1 : 0);
}

void tst_DeviceWidget::lineStaysOpenWhileAnotherDeviceIsPolled()
{
    startSimulator();
    Port *port = m_fixture->port();
    port->setProperty("close_port_after_transaction", true);
    TestDevice *polled = m_fixture->addTestDevice("General");
    polled->setAddress(1);
    // One read before the thread starts shows that the second device answers at its address.
    QVERIFY(polled->readDevice(0));
    Editor editor(m_device);

    // This flag is what tells the end of an operation that somebody else still needs the line. It
    // is set before the thread starts and cleared after it has ended, so the two threads do not
    // touch it at the same time.
    polled->m_tagState |= Device::StatePolled;
    PollThread poll(polled);
    poll.start();
    // Ensures that the polling is really under way before the first operation starts.
    QTRY_VERIFY(poll.reads > 0);
    for (int round = 0; round < 2; ++round) {
        QVERIFY(editor.top->initProgressBar("Check", 1));
        QVERIFY2(m_device->readDevice(0), qPrintable(m_device->errorText()));
        editor.top->nextStep();
        editor.top->showFinalMessage(1);
        QVERIFY(port->isOpened());
    }
    const int readsBefore = poll.reads;
    // A further read after both rounds shows that the poll goes on over the line left open.
    QTRY_VERIFY(poll.reads > readsBefore);
    poll.stop = true;
    poll.wait();
    polled->m_tagState &= ~Device::StatePolled;
    // A poll read that lost its line to the end of an operation would have been counted here.
    QCOMPARE(poll.failures.load(), 0);

    // The same operation once more, now with nobody polling: this time the property takes effect
    // and the line is closed.
    QVERIFY(editor.top->initProgressBar("Check", 1));
    QVERIFY(m_device->readDevice(0));
    editor.top->showFinalMessage(0);
    QVERIFY(!port->isOpened());
}

// The line is closed through the port's lock: a transaction of another
// thread that runs on the line as an operation ends keeps its line to its
// end, and the line is closed after it.
void tst_DeviceWidget::closeWaitsForRunningTransaction()
{
    startSimulator();
    Port *port = m_fixture->port();
    port->setProperty("close_port_after_transaction", true);
    Editor editor(m_device);

    QVERIFY(editor.top->initProgressBar("Check", 1));
    std::atomic<bool> openAtItsEnd { false };
    // Starts at 0, so the acquire() in the test's thread blocks until the other thread holds the
    // port's lock and has opened the line.
    QSemaphore opened;
    QThread *transaction = QThread::create([port, &openAtItsEnd, &opened] {
        port->m_transactionLock.acquire();
        port->openHart();
        opened.release();
        // Long enough for the test's thread to reach the closing of the line while the lock is
        // still held.
        QThread::msleep(300);
        // Recorded before the lock is given back: from then on the waiting thread may close the
        // line at any moment.
        openAtItsEnd = port->isOpened();
        port->m_transactionLock.release();
    });
    transaction->start();
    opened.acquire();
    editor.top->showFinalMessage(1);
    // The thread works on variables of this function, so it has to be finished before they go. The
    // limit keeps a deadlock on the lock from hanging the test for good.
    QVERIFY(transaction->wait(5000));
    delete transaction;
    QVERIFY(openAtItsEnd);
    QVERIFY(!port->isOpened());
}

// An operation on another device of the port, started from input handled
// while this editor's operation holds the port, is refused at once; its
// editor shows the port's busy text and no error box.
void tst_DeviceWidget::samePortRefusalShowsBusyText()
{
    startSimulator();
    TestDevice *other = m_fixture->addTestDevice("General");
    other->setAddress(1);
    Editor first(m_device);
    Editor second(other);

    // Starts as true, so that an operation which never ran cannot pass for a refused one.
    bool otherResult = true;
    bool otherStarted = false;
    auto otherOperation = [&] {
        otherStarted = second.common->initProgressBar("Check", 1);
        otherResult = other->readDevice(0);
        if (otherResult)
            second.common->nextStep();
        second.common->showFinalMessage(0);
    };
    // Posted once the first operation holds the port: the status line's
    // event processing after the next log line runs it.
    QMetaObject::Connection posting = connect(m_device, &Device::modbusMessage, this, [&] {
        // The connection removes itself at the first log line, so the second operation is posted
        // once and its own log lines do not post it again.
        QObject::disconnect(posting);
        // Queued, so it does not run inside the signal but later from the event loop, while the
        // first operation still holds the port.
        QMetaObject::invokeMethod(second.common, otherOperation, Qt::QueuedConnection);
    });

    QVERIFY(first.top->initProgressBar("Check", 1));
    QVERIFY(m_device->readDevice(0));
    first.top->nextStep();
    first.top->showFinalMessage(1);

    // The start itself goes through, as the second editor is a tree of its own. It is the read
    // that the busy port refuses.
    QVERIFY(otherStarted);
    QVERIFY(!otherResult);
    const QString busy = m_fixture->port()->busyText();
    QCOMPARE(other->errorText(), busy);
    QCOMPARE(second.status->lbError->text(), QString("<p style=\"color: red;\">%1</p>").arg(busy));
    QVERIFY(m_user->messages.isEmpty());
    // The first operation ends as if nothing had come between.
    QCOMPARE(first.status->lbError->text(), QString("<p style=\"color: green;\">completed successfully</p>"));

    // Afterwards the other device is reached as usual.
    QVERIFY(second.common->initProgressBar("Check", 1));
    QVERIFY2(other->readDevice(0), qPrintable(other->errorText()));
    second.common->nextStep();
    second.common->showFinalMessage(0);
}

// Makes a QApplication, which the widgets need, and runs the private slots as tests. The moc file
// is included below because a class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(tst_DeviceWidget)
#include "tst_devicewidget.moc"
