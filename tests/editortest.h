#ifndef EDITORTEST_H
#define EDITORTEST_H

// Shared pieces of the editor tests: an editor on a device of the simulated
// line, a scripted user, and the look at the editor's form, its status line
// and the requests it sent.

#include "core/debugqt.h"
#include "editor/maindevicewidget.h"
#include "editor/statuswidget.h"
#include "fakeuserdialogs.h"
#include "linetest.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QtEndian>
#include <QtTest>

#include <memory>

// Finds a widget of a page's form by its object name.
template<class T>
T *field(QWidget *page, const char *name)
{
    T *widget = page->findChild<T *>(QLatin1String(name));
    if (!widget)
        qFatal("no widget %s", name);
    return widget;
}

// Numbers as the Russian program shows them: its language, Russian unless
// chosen otherwise, makes its locale the default one, which the editors'
// fields take. The texts stay the English sources (no catalogue loaded).
inline void showRussianNumbers()
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

// The tool tip of an editor's write button while the measurement page
// polls its device.
inline QString pollingHoldsWriteHint()
{
    return QStringLiteral("Writing waits while the device is polled: press Stop on the Measurement page.");
}

// A float as a request or a reply carries it.
inline QByteArray floatBytes(float value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

inline void setValues(Device *device, const QVariantMap &values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        device->setDeviceInfo(it.key(), it.value());
}

inline QSet<QString> nameSet(const QStringList &names)
{
    return QSet<QString>(names.cbegin(), names.cend());
}

// A widget of an editor's form as it starts: its class, and for a spin box
// its range and decimals, for a combo box its most visible items (0 leaves
// them unchecked) and item count, and the text it shows.
struct FormRow
{
    const char *name;
    const char *className;
    double minimum;
    double maximum;
    int decimals;
    const char *text;
};

// Keeps the key presses that its children left to it.
class KeyRecorder : public QWidget
{
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override { keys.append(event->key()); }
};

// How the user ends the edit of a field: with Tab, with Return, or with a
// click on a button, which takes the focus as a push button does or leaves
// it where it was as a tool button does.
enum class EditEnd { Tab, Return, Click, ClickWithoutFocus };
Q_DECLARE_METATYPE(EditEnd)

// The user, in an active window, over a spin box: selects all of it, types
// text or pastes it (nothing typed for an empty text: the user only passes
// through), ends the edit as said and clicks the button, which for the
// ends by key is clicked after them.
inline void editAndClick(QAbstractSpinBox *field, const QString &text, bool paste, EditEnd end,
                         QAbstractButton *button)
{
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    if (!text.isEmpty()) {
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        if (paste) {
            QGuiApplication::clipboard()->setText(text);
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClicks(field, text);
        }
    }
    switch (end) {
    case EditEnd::Tab:
    case EditEnd::Return:
        QTest::keyClick(field, end == EditEnd::Tab ? Qt::Key_Tab : Qt::Key_Return);
        button->click();
        break;
    case EditEnd::ClickWithoutFocus:
        button->setFocusPolicy(Qt::NoFocus);
        Q_FALLTHROUGH();
    case EditEnd::Click:
        QTest::mouseClick(button, Qt::LeftButton);
        break;
    }
}

// An editor of class Editor, which opens m_adjustMode and m_hasReadedConfig
// of its base to the tests, on m_device of the simulated line.
template<class Editor>
class EditorFixture : public LineFixture
{
public:
    // A new scripted user and a new editor, attached to m_device when there
    // is one.
    void openEditor()
    {
        m_user = std::make_unique<FakeUserDialogs>();
        m_editor = std::make_unique<Editor>();
        if (m_device)
            m_editor->setItem(m_device);
    }

    // The editor as an identification leaves it: its fields filled and the
    // device buttons on. Only what it sends from then on counts.
    void openIdentifiedEditor()
    {
        openEditor();
        m_editor->showDeviceInfoInFields();
        m_editor->onUpdateButtons(true);
        m_sim.clearRequests();
    }

    // The line with the devices, the device of the template identified at
    // its polling address, and the editor on it as an identification leaves
    // it.
    void startIdentifiedEditor(const QString &devices, const QString &templateName, int pollingAddress)
    {
        QVERIFY(startLine(devices));
        m_device = addIdentifiedDevice(templateName, pollingAddress);
        QVERIFY(m_device);
        openIdentifiedEditor();
    }

    // The editor shown as the active window: keys and focus then reach its
    // fields as they reach them from the user.
    bool showEditorActive()
    {
        m_editor->show();
        m_editor->activateWindow();
        return QTest::qWaitForWindowActive(m_editor.get());
    }

    // True when the editor went with no operation running. A metrology
    // procedure that a test left open goes with it unended.
    bool closeEditor()
    {
        if (m_editor)
            m_editor->m_adjustMode = MainDeviceWidget::NoAdjust;
        m_editor.reset();
        const bool idle = !DeviceWidget::anyActiveTransaction();
        m_user.reset();
        return idle;
    }

    // The editor, then the line, go; true as for closeEditor().
    bool stopEditorAndLine()
    {
        const bool idle = closeEditor();
        stopLine();
        m_device = nullptr;
        return idle;
    }

    // A widget of the editor by its object name, looked for first in the
    // tabs of m_formTabs: the shared pages use some of the form's names.
    template<class T>
    T *widget(const char *name) const
    {
        for (const char *tab : m_formTabs) {
            if (T *found = field<QWidget>(m_editor.get(), tab)->template findChild<T *>(QLatin1String(name)))
                return found;
        }
        return field<T>(m_editor.get(), name);
    }
    QPushButton *button(const char *name) const { return widget<QPushButton>(name); }
    int page(const char *stack) const { return widget<QStackedWidget>(stack)->currentIndex(); }

    QString finalText() const { return m_editor->template findChild<StatusWidget *>()->lbError->text(); }
    bool completed() const { return finalText().contains(QLatin1String("completed successfully")); }

    // The editor as a complete read of the configuration leaves it; the
    // read itself is tested against the line.
    void assumeConfiguration(const QVariantMap &values)
    {
        setValues(m_device, values);
        m_editor->m_hasReadedConfig = true;
        m_editor->showDeviceInfoInFields();
    }

    // A metrology start button, the code and the device's answer to it.
    void enterCode(const char *start, const char *answer)
    {
        button(start)->click();
        QCOMPARE(page("stackedWidgetAdjust"), 1);
        widget<QDoubleSpinBox>("dspnAdjustCode")->setValue(1234);
        m_sim.injectFault(m_device->address(),
                          QJsonObject { { "command", 170 }, { "data", QLatin1String(answer) } });
        button("btnCheckCode")->click();
    }

    // Every row of a form as the editor shows it.
    void checkForm(const QList<FormRow> &rows) const
    {
        for (const FormRow &row : rows) {
            auto *found = widget<QWidget>(row.name);
            QVERIFY2(found->metaObject()->className() == QByteArray(row.className), row.name);
            QString shown;
            if (auto *spin = qobject_cast<QDoubleSpinBox *>(found)) {
                QVERIFY2(spin->minimum() == row.minimum && spin->maximum() == row.maximum, row.name);
                QVERIFY2(spin->decimals() == row.decimals, row.name);
                shown = spin->text();
            } else if (auto *spin = qobject_cast<QSpinBox *>(found)) {
                QVERIFY2(spin->minimum() == int(row.minimum) && spin->maximum() == int(row.maximum), row.name);
                shown = spin->text();
            } else if (auto *combo = qobject_cast<QComboBox *>(found)) {
                QVERIFY2(row.minimum == 0 || combo->maxVisibleItems() == int(row.minimum), row.name);
                QVERIFY2(combo->maxCount() == int(row.maximum), row.name);
                shown = combo->currentText();
            } else if (auto *label = qobject_cast<QLabel *>(found)) {
                shown = label->text();
            } else if (auto *push = qobject_cast<QPushButton *>(found)) {
                shown = push->text();
            }
            QVERIFY2(shown == QString::fromUtf8(row.text),
                     qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(row.name), shown)));
        }
    }

    // Write in device with a list that shows no choice: nothing is sent,
    // and the refusal names the list by its label in the form.
    void checkWriteRefusedWithoutChoice(const QString &label)
    {
        m_user->answers = { QMessageBox::Yes };
        button("btnWriteCfgInDevice")->click();
        QVERIFY(commands().isEmpty());
        QCOMPARE(m_user->messages.last().text,
                 QStringLiteral("No value is chosen for \"%1\": nothing has been written.").arg(label));
    }

    // On the access code page of the metrology tab, in a window of its
    // own: keys the editor does not use reach the window, the code field
    // opens with the focus and its 0 selected, so that the code typed is
    // the code sent, the keypad's Enter does not check the code and Return
    // does.
    void checkAccessCodeKeys(int metrologyTab)
    {
        KeyRecorder window;
        m_editor->setParent(&window);
        const auto detach = qScopeGuard([this] { m_editor->setParent(nullptr); });
        m_editor->show();
        auto *code = widget<QDoubleSpinBox>("dspnAdjustCode");
        widget<QTabWidget>("tabMainWidget")->setCurrentIndex(metrologyTab);
        button("btnStartAdjust")->click();
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        QTest::keyClick(m_editor.get(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(!window.keys.isEmpty());
        QCOMPARE(window.keys.last(), int(Qt::Key_F));
        QVERIFY(commands().isEmpty());

        QTRY_COMPARE(QApplication::focusWidget(), code);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1234"));
        QTest::keyClick(code, Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY(commands().isEmpty());
        QTest::keyClick(code, Qt::Key_Return);
        QCOMPARE(commands(), QList<int> { 170 });
        QCOMPARE(lastData(170), floatBytes(1234.0f));
        QCOMPARE(page("stackedWidgetAdjust"), 2);
    }

    // The rows of a manufacturer settings test: the button, the user's
    // answer to its question and the data of command 192 it sends, empty
    // for none.
    static void addManufacturerSettingRows()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<QByteArray>("sent");

        QTest::newRow("save") << QByteArray("btnSaveManufacturerSettings") << QMessageBox::Yes << QByteArray("01");
        QTest::newRow("restore") << QByteArray("btnRestoreManufacturerSettings") << QMessageBox::Yes
                                 << QByteArray("00");
        QTest::newRow("save declined") << QByteArray("btnSaveManufacturerSettings") << QMessageBox::Cancel
                                       << QByteArray();
        QTest::newRow("restore declined") << QByteArray("btnRestoreManufacturerSettings") << QMessageBox::Cancel
                                          << QByteArray();
    }

    // A row of addManufacturerSettingRows(): the question, with Cancel as
    // its default, is the gate; no access code is asked and nothing reaches
    // the device without a yes.
    void checkManufacturerSetting()
    {
        QFETCH(QByteArray, name);
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(QByteArray, sent);

        m_user->answers = { answer };
        button(name.constData())->click();
        QCOMPARE(m_user->messages.size(), 1);
        QCOMPARE(m_user->messages.first().title, QStringLiteral("Manufacturer setting"));
        QCOMPARE(m_user->messages.first().defaultButton, QMessageBox::Cancel);
        QCOMPARE(commands(), sent.isEmpty() ? QList<int>() : QList<int> { 192 });
        if (!sent.isEmpty())
            QCOMPARE(lastData(192), QByteArray::fromHex(sent));
    }

    QList<const char *> m_formTabs;
    Device *m_device = nullptr;
    std::unique_ptr<FakeUserDialogs> m_user;
    std::unique_ptr<Editor> m_editor;
};

#endif // EDITORTEST_H
