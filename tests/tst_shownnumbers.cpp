#include "brisa1widgettest.h"
#include "shell/application.h"

#include <QApplication>
#include <QInputDialog>
#include <QTimer>

namespace {

// The user of the program's real input dialog: reads the number it shows
// at its start and presses OK on it.
class InputDialogUser : public FakeUserDialogs
{
public:
    double getDouble(QWidget *parent, const QString &title, const QString &label, double value, double minimum,
                     double maximum, int decimals, bool *ok) override
    {
        offered.append(value);
        auto *poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll] {
            auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            shown.append(dialog->findChild<QDoubleSpinBox *>()->text());
            dialog->accept();
            poll->deleteLater();
        });
        poll->start(10);
        return UserDialogs::getDouble(parent, title, label, value, minimum, maximum, decimals, ok);
    }

    QList<double> offered;
    QStringList shown;
};

} // namespace

// Numbers the program shows and then uses, in the program's language
// whatever the system's: the test runs on an English and on a Russian
// system. A number is never read back from the text that shows it.
class tst_ShownNumbers : public Brisa1Test
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void gainCorrectionOffersTheReading_data();
    void gainCorrectionOffersTheReading();
};

void tst_ShownNumbers::initTestCase()
{
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
    Application::loadTranslations(QStringLiteral(":/lang"));
}

void tst_ShownNumbers::cleanup()
{
    QVERIFY(stopEditorAndLine());
}

void tst_ShownNumbers::gainCorrectionOffersTheReading_data()
{
    QTest::addColumn<QString>("language");
    // The reading as the question and the input dialog show it.
    QTest::addColumn<QString>("reading");
    QTest::addColumn<QString>("unit");

    QTest::newRow("Russian") << "ru_RU" << "0,630" << QString::fromUtf8("МПа");
    QTest::newRow("English") << "en_US" << "0.630" << "MPa";
}

// No on the question about the reading of 0.63 MPa: the input dialog
// starts at that reading, shown as the question shows it, and OK sends it
// with command 142.
void tst_ShownNumbers::gainCorrectionOffersTheReading()
{
    QFETCH(QString, language);
    QFETCH(QString, reading);
    QFETCH(QString, unit);

    Application::setLanguage(language);
    startEditor();
    // The scripted user goes before the new one comes: it leaves no user
    // installed as it goes.
    m_user.reset();
    auto *user = new InputDialogUser;
    m_user.reset(user);
    user->answers = { QMessageBox::No };
    button("btnAdjustGain")->click();

    QCOMPARE(user->messages.size(), 1);
    QVERIFY2(user->messages.first().text.contains(QStringLiteral("=%1 %2\n").arg(reading, unit)),
             qPrintable(user->messages.first().text));
    QCOMPARE(user->offered.size(), 1);
    QCOMPARE(float(user->offered.first()), 0.63f);
    QCOMPARE(user->shown, QStringList { reading });
    QCOMPARE(commands(), (QList<int> { 3, 142 }));
    QCOMPARE(lastData(142), floatBytes(0.63f));
    QCOMPARE(finalText(),
             QCoreApplication::translate("StatusWidget", "<p style=\"color: green;\">completed successfully</p>"));
}

QTEST_MAIN(tst_ShownNumbers)
#include "tst_shownnumbers.moc"
