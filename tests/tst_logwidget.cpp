/*
 * Drives a LogWidget under a parent widget that is never shown, and reads the outcome from its
 * child widgets, which are looked up by object name. Messages go in through appendLogMessage() and
 * are compared as plain text or text blocks. init() builds a new dialog fake and a new view before
 * each test function, so lines, limits and queued answers do not carry over. Tests that save put
 * the file name into the fake first, because clicking the button asks for it at once.
 */
#include "core/debugqt.h"
#include "editor/logwidget.h"
#include "fakeuserdialogs.h"
#include "fulldisk.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>

// The communication log view: how messages become lines, the line limit,
// search, and saving the log to a file.
class tst_LogWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void messagesSplitAtMarkers_data();
    void messagesSplitAtMarkers();
    void lineLimit();
    void searchUpAndDown();
    void clearKeepsLimit();
    void saveWritesUtf8();
    void saveCancelledWritesNothing();
    void saveFailures_data();
    void saveFailures();

private:
    // An empty view gives a list holding one empty string, not an empty list, since split()
    // returns the whole text when it finds no separator.
    QStringList lines() const { return view()->toPlainText().split('\n'); }
    // findChild() needs both the type and the object name to match and gives null otherwise, so
    // renaming a widget in the view means changing the names here.
    QPlainTextEdit *view() const { return m_log->findChild<QPlainTextEdit *>("modbusLogTextEdit"); }
    QSpinBox *linesBox() const { return m_log->findChild<QSpinBox *>("spnLines"); }
    QPushButton *button(const char *name) const { return m_log->findChild<QPushButton *>(name); }

    std::unique_ptr<FakeUserDialogs> m_user;
    std::unique_ptr<QWidget> m_parent;
    LogWidget *m_log = nullptr;
};

void tst_LogWidget::initTestCase()
{
    DebugQt::instance(DebugQt::LayoutFlags | DebugQt::Error);
}

void tst_LogWidget::init()
{
    m_user = std::make_unique<FakeUserDialogs>();
    m_parent = std::make_unique<QWidget>();
    // The size is set before the view is created; lineLimit() expects the text edit to report the
    // same 7 points.
    QFont font = m_parent->font();
    font.setPointSize(7);
    m_parent->setFont(font);
    m_log = new LogWidget(m_parent.get());
}

void tst_LogWidget::cleanup()
{
    // The view goes before the fake, so the fake is still there for whatever the view does while
    // it is destroyed.
    m_parent.reset();
    m_user.reset();
}

void tst_LogWidget::messagesSplitAtMarkers_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("no marker") << "Success (processing time: 12ms)"
                               << QStringList { "Success (processing time: 12ms)" };
    // A marker with text before it starts a new line. The blank in front of it stays at the end of
    // the previous line, hence "error 4 reading " with a trailing space.
    QTest::newRow("two markers") << "error 4 reading *** Checksum is wrong! *** Cold start"
                                 << QStringList { "error 4 reading ", "*** Checksum is wrong! ", "*** Cold start" };
    // A message that begins with the marker stays one line, although two more markers follow in
    // it.
    QTest::newRow("marker first") << "*** SUCCESS *** read *** done"
                                  << QStringList { "*** SUCCESS *** read *** done" };
    // The marker's own break is added to the one already in the message, which leaves an empty
    // line between "status" and "*** busy".
    QTest::newRow("marker after a break") << "status\n*** busy"
                                          << QStringList { "status", "", "*** busy" };
    QTest::newRow("header with a break") << "\nreading tag (cmd=13)..."
                                         << QStringList { "", "reading tag (cmd=13)..." };
}

void tst_LogWidget::messagesSplitAtMarkers()
{
    QFETCH(QString, message);
    QFETCH(QStringList, expected);
    m_log->appendLogMessage(3, message);
    QCOMPARE(lines(), expected);
    QVERIFY(view()->textCursor().atEnd());
}

void tst_LogWidget::lineLimit()
{
    QCOMPARE(m_log->findChild<QLabel *>("label")->text(), QString("Lines:"));
    QCOMPARE(linesBox()->value(), 5000);
    QCOMPARE(view()->font().pointSize(), 7);

    for (int i = 0; i <= 5000; ++i)
        m_log->appendLogMessage(0, QString("line %1").arg(i));
    QCOMPARE(view()->blockCount(), 5000);
    QCOMPARE(view()->document()->firstBlock().text(), QString("line 1"));

    // A count of 100 is not taken over: both the box and the limit stay at 5000.
    m_log->setLinesCount(100);
    QCOMPARE(linesBox()->value(), 5000);
    QCOMPARE(view()->maximumBlockCount(), 5000);

    m_log->setLinesCount(10000);
    QCOMPARE(view()->maximumBlockCount(), 10000);
    // The 5000 lines kept so far and 3000 new ones make 8000, below the limit of 10000, so nothing
    // is dropped yet.
    for (int i = 0; i < 3000; ++i)
        m_log->appendLogMessage(0, QString("more %1").arg(i));
    QCOMPARE(view()->blockCount(), 8000);

    // Lowering the limit drops the oldest lines at once.
    linesBox()->setValue(6000);
    QCOMPARE(view()->blockCount(), 6000);
    QCOMPARE(view()->document()->lastBlock().text(), QString("more 2999"));
}

void tst_LogWidget::searchUpAndDown()
{
    for (const char *line : { "Try to check", "reading TAG (cmd=13)", "frame", "reading tag again", "end" })
        m_log->appendLogMessage(0, line);
    auto *search = m_log->findChild<QLineEdit *>("txtSearch");
    QVERIFY(!button("btnSearchUp")->isEnabled());
    QVERIFY(!button("btnSearchDown")->isEnabled());
    QTest::keyClicks(search, "t");
    QVERIFY(button("btnSearchUp")->isEnabled());
    QVERIFY(button("btnSearchDown")->isEnabled());
    search->setText("tag");

    // Appending left the cursor at the end, so the first step up meets the last "tag". The search
    // ignores case, which is why the next step finds "TAG".
    button("btnSearchUp")->click();
    QCOMPARE(view()->textCursor().block().text(), QString("reading tag again"));
    button("btnSearchUp")->click();
    QCOMPARE(view()->textCursor().block().text(), QString("reading TAG (cmd=13)"));
    // Nothing further up: the selection stays.
    button("btnSearchUp")->click();
    QCOMPARE(view()->textCursor().block().text(), QString("reading TAG (cmd=13)"));
    QCOMPARE(view()->textCursor().selectedText(), QString("TAG"));
    button("btnSearchDown")->click();
    QCOMPARE(view()->textCursor().block().text(), QString("reading tag again"));

    search->clear();
    QVERIFY(!button("btnSearchUp")->isEnabled());
    QVERIFY(!button("btnSearchDown")->isEnabled());
}

void tst_LogWidget::clearKeepsLimit()
{
    m_log->setLinesCount(7000);
    m_log->appendLogMessage(0, "one");
    button("btnClear")->click();
    QVERIFY(view()->toPlainText().isEmpty());
    QCOMPARE(view()->maximumBlockCount(), 7000);
}

void tst_LogWidget::saveWritesUtf8()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath("hart.log");
    QFile older(fileName);
    QVERIFY(older.open(QIODevice::WriteOnly));
    // The older content is longer than the log, so any of it left behind after the save would show
    // in the comparison.
    older.write(QByteArray(2000, 'o'));
    older.close();
    m_log->appendLogMessage(0, QString::fromUtf8("Проверка прибора"));
    m_log->appendLogMessage(0, "line *** two");
    m_user->fileNames << fileName;

    button("btnSaveAs")->click();
    QCOMPARE(m_user->captions, QStringList { "Save As..." });
    QCOMPARE(m_user->dirs, QStringList { QDir::current().absolutePath() + '/' });
    QCOMPARE(m_user->filters, QStringList { "Logs (*.log);;All files (*.*)" });
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QString::fromUtf8("Проверка прибора\nline \n*** two").toUtf8());
    QVERIFY(m_user->messages.isEmpty());
    QVERIFY(button("btnSaveAs")->isEnabled());
}

void tst_LogWidget::saveCancelledWritesNothing()
{
    m_log->appendLogMessage(0, "one");
    // No file name is queued, which stands for a cancelled dialog: it is asked once and no box
    // follows.
    button("btnSaveAs")->click();
    QCOMPARE(m_user->captions.size(), 1);
    QVERIFY(m_user->messages.isEmpty());
}

void tst_LogWidget::saveFailures_data()
{
    addUnwritableTargetRows();
}

// A log that cannot be written whole leaves what was there before, and a
// box names the file and the system's reason; the log view keeps its lines.
void tst_LogWidget::saveFailures()
{
    QTemporaryDir dir;
    UnwritableTarget file(dir.filePath("target"));
    if (!file.unavailable().isEmpty())
        QSKIP(qPrintable(file.unavailable()));
    m_log->appendLogMessage(0, "one line longer than a full disk takes");
    m_user->fileNames << file.fileName();
    {
        // The limit is held for the click alone. It is destroyed at the end of the block, before
        // the target and the messages are checked.
        const std::unique_ptr<FileSizeLimit> full = file.takeAllRoom();
        button("btnSaveAs")->click();
    }

    QVERIFY(file.isAsItWas());
    QCOMPARE(m_user->messages.size(), 1);
    const FakeUserDialogs::Message &box = m_user->messages.first();
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.title, file.text("Save report", "Сохранение журнала"));
    QCOMPARE(box.text, file.text("Cannot write log to file %1: %2", "Не удаётся записать журнал в файл %1: %2")
                           .arg(file.fileName(), file.reason()));
    QVERIFY(button("btnSaveAs")->isEnabled());
    QCOMPARE(lines(), QStringList { "one line longer than a full disk takes" });
}

QTEST_MAIN(tst_LogWidget)
#include "tst_logwidget.moc"
