#include "editor/commonwidget.h"
#include "editor/unibaseinput.h"
#include "editortest.h"
#include "modeleditor.h"
#include "shell/application.h"

#include <QLineEdit>
#include <QToolTip>

namespace {

int polledAddress(const QString &templateName)
{
    const QStringList order { "General", "Toron-C", "Brisa-1C", "Quell-7" };
    return int(order.indexOf(templateName));
}

// How the user types a number: on the main keys, or on the numeric keypad,
// whose decimal key gives "." or "," by the layout.
enum Keys { MainKeys, Keypad };

void type(QWidget *field, const QString &text, Keys keys)
{
    if (auto *line = qobject_cast<QLineEdit *>(field))
        line->selectAll();
    else if (auto *spin = qobject_cast<QAbstractSpinBox *>(field))
        spin->selectAll();
    if (keys == MainKeys) {
        QTest::keyClicks(field, text);
        return;
    }
    for (const QChar c : text) {
        const Qt::Key key = c == '.' ? Qt::Key_Period : c == ',' ? Qt::Key_Comma : Qt::Key(Qt::Key_0 + c.digitValue());
        QTest::keyClick(field, key, Qt::KeypadModifier);
    }
}

const char WholeNumbersOnly[] = "Здесь можно ввести только целое число.";

} // namespace

Q_DECLARE_METATYPE(Keys)

// Numbers typed key by key into the fields of the Russian program, as a
// technician types them: a "." or the keypad's decimal key is the decimal
// separator like the comma, in every decimal field of every page, and the
// device gets the number typed; a field of whole numbers refuses a fraction
// with a word instead of reading "1.5" as 15.
class tst_DecimalInput : public QObject, private LineFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void decimalFieldWritesTypedNumber_data();
    void decimalFieldWritesTypedNumber();
    void numberFieldTakesEitherSeparator_data();
    void numberFieldTakesEitherSeparator();
    void wholeNumberFieldRefusesFraction_data();
    void wholeNumberFieldRefusesFraction();

private:
    // The editor of the template on its device of the example line,
    // identified by the editor's Check; only what follows counts.
    void openEditor(const QString &templateName);
    template<class T>
    T *editorField(const char *name) const { return field<T>(m_editor.get(), name); }

    Device *m_device = nullptr;
    std::unique_ptr<FakeUserDialogs> m_user;
    std::unique_ptr<MainDeviceWidget> m_editor;
};

void tst_DecimalInput::initTestCase()
{
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
    Application::loadTranslations(QStringLiteral(":/lang"));
    Application::setLanguage(QStringLiteral("ru_RU"));
    QCOMPARE(QLocale::system().decimalPoint(), QStringLiteral(","));
}

void tst_DecimalInput::cleanup()
{
    m_editor.reset();
    m_user.reset();
    stopLine();
    m_device = nullptr;
}

void tst_DecimalInput::openEditor(const QString &templateName)
{
    QVERIFY(startLine(QStringLiteral(FIELDSIM_DEVICES)));
    m_device = addDevice(templateName, polledAddress(templateName));
    QVERIFY(m_device);
    m_user = std::make_unique<FakeUserDialogs>();
    m_editor = createEditor(templateName);
    m_editor->setItem(m_device);
    m_editor->showDeviceInfoInFields();
    editorField<QPushButton>("btnCheck")->click();
    QVERIFY(!m_device->hartDeviceID().isEmpty());
    QVERIFY(m_user->messages.isEmpty());
    m_sim.clearRequests();
}

void tst_DecimalInput::decimalFieldWritesTypedNumber_data()
{
    QTest::addColumn<QString>("templateName");
    // A button that reads the configuration first, or none.
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("command");
    // Where the float lies in the request's data.
    QTest::addColumn<int>("offset");
    QTest::addColumn<float>("sent");

    QTest::newRow("damping, first page") << "Toron-C" << "" << "spnDampingTime" << "0.4" << MainKeys << "0,4 с."
                                         << "btnSaveDampingTime" << 34 << 0 << 0.4f;
    QTest::newRow("damping, keypad point") << "Quell-7" << "" << "spnDampingTime" << "0.4" << Keypad << "0,4 с."
                                           << "btnSaveDampingTime" << 34 << 0 << 0.4f;
    QTest::newRow("temperature upper range, configuration page")
            << "Toron-C" << "btnReadCfgFromDevice" << "dspnRangeMax" << "150.5" << MainKeys << "150,5"
            << "btnWriteCfgInDevice" << 35 << 1 << 150.5f;
    QTest::newRow("pressure upper range, keypad point")
            << "Brisa-1C" << "btnReadCfgFromDevice" << "dspnRangeMax" << "150.5" << Keypad << "150,5"
            << "btnWriteCfgInDevice" << 35 << 1 << 150.5f;
    QTest::newRow("fixed current, metrology page") << "Toron-C" << "" << "dspnFixedCurrent" << "12.5" << MainKeys
                                                   << "12,5" << "btnSetFixedCurrent" << 40 << 0 << 12.5f;
    QTest::newRow("fixed current, generic editor, keypad point")
            << "General" << "" << "dspnFixedCurrent" << "12.5" << Keypad << "12,5" << "btnSetFixedCurrent" << 40
            << 0 << 12.5f;
    QTest::newRow("fixed current, generic editor, keypad comma")
            << "General" << "" << "dspnFixedCurrent" << "12,5" << Keypad << "12,5" << "btnSetFixedCurrent" << 40
            << 0 << 12.5f;
}

void tst_DecimalInput::decimalFieldWritesTypedNumber()
{
    QFETCH(QString, templateName);
    QFETCH(QString, read);
    QFETCH(QString, name);
    QFETCH(QString, typed);
    QFETCH(Keys, keys);
    QFETCH(QString, shown);
    QFETCH(QString, button);
    QFETCH(int, command);
    QFETCH(int, offset);
    QFETCH(float, sent);

    openEditor(templateName);
    if (!read.isEmpty()) {
        editorField<QPushButton>(qPrintable(read))->click();
        m_sim.clearRequests();
    }
    auto *number = editorField<QDoubleSpinBox>(qPrintable(name));
    type(number, typed, keys);
    QCOMPARE(number->text(), shown);

    m_user->answers = { QMessageBox::Yes };
    editorField<QPushButton>(qPrintable(button))->click();
    QCOMPARE(commands().value(0), command);
    QCOMPARE(frames(command).first().data.mid(offset, 4), floatBytes(sent));
}

void tst_DecimalInput::numberFieldTakesEitherSeparator_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<float>("value");

    QTest::newRow("point") << "0.4" << MainKeys << 0.4f;
    QTest::newRow("comma") << "0,4" << MainKeys << 0.4f;
    QTest::newRow("keypad point") << "150.5" << Keypad << 150.5f;
    QTest::newRow("keypad comma") << "12,5" << Keypad << 12.5f;
}

// The editors' own number field reads a fraction with either separator.
void tst_DecimalInput::numberFieldTakesEitherSeparator()
{
    QFETCH(QString, typed);
    QFETCH(Keys, keys);
    QFETCH(float, value);

    UniBaseInput input;
    type(&input, typed, keys);
    QCOMPARE(input.text(), typed);
    QCOMPARE(input.floatValue(), value);
    QVERIFY(input.isFraction());
}

void tst_DecimalInput::wholeNumberFieldRefusesFraction_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<QString>("button");
    // The button that takes the value and the box that refuses it; none
    // when the field refuses the key itself.
    QTest::addColumn<QString>("refusal");

    QTest::newRow("assembly number") << "txtAssemlblyNumber" << MainKeys << "btnSaveAssemblyNumber"
                                     << "Заводской номер сборки — целое число от 0 до 16777215: ничего не записано.";
    QTest::newRow("assembly number, keypad") << "txtAssemlblyNumber" << Keypad << "btnSaveAssemblyNumber"
                                             << "Заводской номер сборки — целое число от 0 до 16777215: ничего не "
                                                "записано.";
    QTest::newRow("byte of a command") << "txtByte" << MainKeys << "btnAddByte" << "Необходимо ввести целое значение!";
    QTest::newRow("integer of a command") << "txtInt" << Keypad << "btnAddInt" << "Необходимо ввести целое значение!";
    QTest::newRow("preamble count") << "spnPreamblesCount" << MainKeys << "" << "";
    QTest::newRow("polling address, keypad") << "spnPollingAddress" << Keypad << "" << "";
}

// "1.5" typed into a field of whole numbers: a number field keeps the
// fraction and the page refuses it with a word; a spin box refuses the
// point itself, saying why. Nothing reads it as 15 without a word.
void tst_DecimalInput::wholeNumberFieldRefusesFraction()
{
    QFETCH(QString, name);
    QFETCH(Keys, keys);
    QFETCH(QString, button);
    QFETCH(QString, refusal);

    openEditor(QStringLiteral("Toron-C"));
    auto *buffer = editorField<QLineEdit>("txtCmd");
    const QString bufferBefore = buffer->text();
    QWidget *whole = editorField<QWidget>(qPrintable(name));
    QToolTip::hideText();
    type(whole, QStringLiteral("1.5"), keys);

    if (refusal.isEmpty()) {
        QTRY_COMPARE(QToolTip::text(), QString::fromUtf8(WholeNumbersOnly));
        QCOMPARE(qobject_cast<QSpinBox *>(whole)->text(), QStringLiteral("15"));
        return;
    }
    QCOMPARE(qobject_cast<QLineEdit *>(whole)->text(), QStringLiteral("1.5"));
    m_user->answers = { QMessageBox::Yes };
    editorField<QPushButton>(qPrintable(button))->click();
    QCOMPARE(m_user->texts(), QStringList { refusal });
    QVERIFY(commands().isEmpty());
    QCOMPARE(buffer->text(), bufferBefore);
}

int main(int argc, char *argv[])
{
    // The program as a technician runs it: a Russian system, the Russian
    // catalogue and the application's own key handling.
    qputenv("LC_ALL", "ru_RU.UTF-8");
    Application app(argc, argv);
    tst_DecimalInput test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_decimalinput.moc"
