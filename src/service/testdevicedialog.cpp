/*
 * Tests a device by running the commands listed in a table and collects error counts, a report and
 * a log. A choice in the template box fills the table, either with the device's read commands or
 * with the steps of a template. tableSteps() turns the rows into steps for m_runner, whose signals
 * bring errors and progress back to the same rows; row and step share one index, so unticked rows
 * are handed over too and the total row stands last. Events are processed during a test, so Start,
 * Continue and reject() ask isRunning() first.
 */
#include "service/testdevicedialog.h"

#include "core/debugqt.h"
#include "core/eventpump.h"
#include "core/utils.h"
#include "device/device.h"
#include "editor/logwidget.h"
#include "editor/loopcurrentrelease.h"
#include "editor/signalblocker.h"
#include "service/cyclesdelegate.h"
#include "service/testtemplateloader.h"
#include "shell/appsettings.h"
#include "shell/userdialogs.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLocale>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidgetItem>

namespace {

// Events run for at most this long after a log line or an error is shown,
// so that the dialog repaints while a test runs.
constexpr int EventPumpMs = 100;
constexpr int LogLinesLimit = 10000;
// The cycles first given to each read command of the device; the user can edit them in the table.
constexpr int ReadCommandCycles = 5;

// Stands in the Values cell of a step that writes; a double-click on the cell shows the values
// themselves.
const char ValuesMarker[] = " ... ";
const char TemplateFilter[] = "Reports (*.tpl);;All files (*.*)";
const char ReportFilter[] = "Reports (*.txt);;All files (*.*)";

QString key(const char *name)
{
    return QLatin1String(name);
}

// Letters and digits of any script pass, as QChar counts them; reportFileName() turns the rest
// into underscores.
bool fileNameCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-')
        || c == QLatin1Char('.');
}

} // namespace

TestDeviceDialog::TestDeviceDialog(QWidget *parent, Device *device)
    : QDialog(parent)
{
    setupUi(this);

    tableWidget->setColumnCount(ColumnCount);
    setTableHeaders();
    tableWidget->resizeColumnsToContents();
    tableWidget->setSelectionMode(QAbstractItemView::SingleSelection);
    tableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableWidget->setAlternatingRowColors(true);
    // A view does not take ownership of a delegate, so the table is made its parent and deletes
    // it.
    tableWidget->setItemDelegateForColumn(CyclesColumn, new CyclesDelegate(tableWidget));

    m_logWidget = new LogWidget(this);
    stackedWidgetLog->addWidget(m_logWidget);
    stackedWidgetLog->setCurrentWidget(m_logWidget);
    m_logWidget->setLinesCount(LogLinesLimit);

    // Continue is shown by stopTest(), after a run that was left unfinished.
    btnContinue->hide();
    connectRunner();
    setDevice(device);

    // Connected after setDevice(), so its first fill of the table does not reach onItemChanged();
    // the fill updates the Start button itself.
    connect(tableWidget, &QTableWidget::itemChanged, this, &TestDeviceDialog::onItemChanged);
    connect(tableWidget, &QTableWidget::itemDoubleClicked, this,
            &TestDeviceDialog::onItemDoubleClicked);
}

TestDeviceDialog::~TestDeviceDialog()
{
    // Messages that the device sends while it is restored must not reach a dialog being destroyed,
    // so the signals are disconnected first. The restore covers a dialog deleted without reject();
    // after an accepted reject() it is a second call.
    connectDevice(false);
    m_runner.restoreDevice();
}

void TestDeviceDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        // retranslateUi() sets the texts of the form, so those that the code sets are put back
        // after it: the headers, the button text that depends on m_hiddenUnchecked, and the first
        // entry of the box.
        retranslateUi(this);
        setTableHeaders();
        btnHiddenUnchecked->setText(m_hiddenUnchecked ? tr("Show unchecked rows")
                                                      : tr("Hidden unchecked rows"));
        if (cmbTemplates->count() > 0)
            cmbTemplates->setItemText(0, tr("Available read functions "));
    }
    QDialog::changeEvent(event);
}

// ------------------------------------------------------------- the device

void TestDeviceDialog::setDevice(Device *device)
{
    // A null pointer leaves the present device in place.
    if (!device)
        return;
    // Disconnecting first keeps messages of the former device out of the log, and prevents doubled
    // lines when the same device is set again.
    connectDevice(false);
    m_device = device;
    connectDevice(true);
    m_runner.setDevice(device);

    spnPollingAddress->setValue(device->address());
    const QByteArray address = device->getDeviceInfoByteArray(key("address"));
    // The prefix is added after toUpper(), so its x stays small while the hexadecimal digits
    // become capitals.
    txtFullAddress->setText(QLatin1String("0x")
                            + byteBufferToString(address).remove(QLatin1Char(' ')).toUpper());
    txtName->setText(device->m_name);
    // This comes last, because the files are checked against m_device and the table is filled from
    // its read commands.
    loadTestTemlates(QString());
}

// Both signals are connected and disconnected together, so a signal added to one branch has to be
// added to the other. Without a device there is nothing to do.
void TestDeviceDialog::connectDevice(bool connected)
{
    if (!m_device)
        return;
    if (connected) {
        connect(m_device, &Device::modbusMessage, this, &TestDeviceDialog::onShowLogMessage);
        connect(m_device, &Device::deviceError, this, &TestDeviceDialog::onAppendDeviceError);
    } else {
        disconnect(m_device, &Device::modbusMessage, this, &TestDeviceDialog::onShowLogMessage);
        disconnect(m_device, &Device::deviceError, this, &TestDeviceDialog::onAppendDeviceError);
    }
}

// Frame lines go to the log view alone; other lines are shown as well.
void TestDeviceDialog::onShowLogMessage(int addr, const QString &msg)
{
    if (!msg.contains(QLatin1String(" TX ")) && !msg.contains(QLatin1String(" RX ")))
        showMessage(msg, "black");
    m_logWidget->appendLogMessage(addr, msg);
    // Processing events repaints the window but also lets clicks in, so a slot of this dialog can
    // run while a test is under way.
    EventPump::process(EventPumpMs);
}

void TestDeviceDialog::onAppendDeviceError(QString errorText)
{
    // A line break in the error becomes " - ", so that the error takes one line; showMessage() by
    // itself would keep the break.
    showMessage(errorText.replace(QLatin1Char('\n'), QLatin1String(" - ")), "red");
    EventPump::process(EventPumpMs);
}

// Texts from the device and file names are shown as they are, never read
// as markup; each line of the text is a line of the message. The message
// wraps within the window and never widens it: a word longer than the line
// (a long file path) is cut, and the tool tip holds the whole text. An
// empty text empties the message line.
void TestDeviceDialog::showMessage(const QString &text, const char *color)
{
    if (text.isEmpty()) {
        clearMessage();
        return;
    }
    // Escaping comes before the line breaks are put in, or the break tags themselves would be
    // shown as text. One arg() call fills both places, so a "%1" inside the text stays as it is.
    const QString html = QStringLiteral("<p style=\"color: %1;\">%2</p>")
                                 .arg(QLatin1String(color),
                                      text.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>")));
    lbError->setText(html);
    lbError->setToolTip(html);
}

void TestDeviceDialog::clearMessage()
{
    lbError->clear();
    lbError->setToolTip(QString());
}

// ------------------------------------------------------------- templates

// Every file that is not listed for a fault of its own is named, with the
// reason, in the message line; a file for another device is no fault.
void TestDeviceDialog::loadTestTemlates(const QString &folder)
{
    SignalBlocker blocker(tableWidget);
    // Emptying a filled box reports index -1, which on_cmbTemplates_currentIndexChanged() ignores.
    // The first entry added below then reports 0, which loads the read commands into the table.
    cmbTemplates->clear();
    // The first entry of an empty box becomes the current one: the table
    // shows the device's read commands.
    cmbTemplates->addItem(tr("Available read functions "));
    QStringList skipped;
    const QStringList folders = TestTemplateLoader::folders(AppSettings::instance()->testsPath, folder);
    for (const QString &dir : folders) {
        for (const QString &path : TestTemplateLoader::templateFiles(dir)) {
            const QString fault = appendTemplateData(path);
            if (!fault.isEmpty())
                skipped << fault;
        }
    }
    // As many as the message line shows readably.
    const int MaxShownLines = 10;
    showMessage(UserDialogs::listText(skipped, MaxShownLines), "red");
}

// Adds an accepted file to the box, with its content as the entry's data for
// on_cmbTemplates_currentIndexChanged(). The result is empty for such a file and for a template of
// another device; otherwise it is the fault text, which is logged here and shown by the caller.
QString TestDeviceDialog::appendTemplateData(const QString &path)
{
    TestTemplateLoader::Entry entry;
    QString reason;
    switch (TestTemplateLoader::load(m_device, path, entry, reason)) {
    case TestTemplateLoader::Accepted:
        cmbTemplates->addItem(entry.description, entry.device);
        return QString();
    case TestTemplateLoader::OtherTemplate:
        return QString();
    case TestTemplateLoader::FormatError:
    case TestTemplateLoader::MissingKey:
    case TestTemplateLoader::Refused:
        break;
    }
    const QString fault = tr("Test template %1 refused: %2").arg(path, reason);
    DQ_WARN << fault;
    return fault;
}

void TestDeviceDialog::on_cmbTemplates_currentIndexChanged(int index)
{
    if (index < 0)
        return;
    // A run of the former list of steps cannot be carried on with the new one.
    btnContinue->hide();
    SignalBlocker blocker(tableWidget);
    if (index == 0) {
        loadAvailableReadFunctions();
        spnCycles->setValue(1);
        // The read commands have no file to copy. m_template still holds the template chosen last,
        // so the button has to be off here.
        btnSaveAs->setEnabled(false);
    } else {
        m_template = cmbTemplates->itemData(index).toMap();
        // Only a real list is taken; any other type counts as no steps, which leaves the table
        // empty and Start disabled.
        const QVariant commands = m_template.value(key("commands"));
        loadTemplateInTable(commands.typeId() == QMetaType::QVariantList ? commands.toList()
                                                                        : QVariantList());
        btnSaveAs->setEnabled(m_template.contains(key("file_name")));
    }
    updateStartButton();
}

void TestDeviceDialog::on_btnOpenFrom_clicked()
{
    AppSettings *settings = AppSettings::instance();
    const QString folder =
        UserDialogs::instance()->existingDirectory(this, tr("Path for tests"), settings->testsPath);
    if (folder.isEmpty())
        return;
    // Stored before the reload, which takes the folder from the settings. A receiver of changed()
    // then finds both the setting and the box up to date.
    settings->testsPath = folder;
    loadTestTemlates(QString());
    emit changed();
}

// Only the two paths are handed to the loader, so ticks or cycles changed in the table do not get
// into the copy.
void TestDeviceDialog::on_btnSaveAs_clicked()
{
    UserDialogs *dialogs = UserDialogs::instance();
    const QString title = tr("Error copying the test template file");
    const QString source = m_template.value(key("file_name")).toString();
    // The file can have been moved or deleted since the box was filled, so it is looked for again
    // before the user is asked for a destination.
    if (source.isEmpty() || !QFileInfo::exists(source)) {
        dialogs->critical(this, title, tr("The test template file does not exist!"));
        return;
    }
    const QString destination =
        dialogs->saveFileName(this, tr("Save As..."), AppSettings::instance()->testsPath + QLatin1Char('/'),
                              QLatin1String(TemplateFilter));
    if (destination.isEmpty())
        return;
    QString error;
    if (!TestTemplateLoader::copyTemplate(source, destination, error)) {
        const QString text = tr("can't copy file '%1' to '%2', '%3'").arg(source, destination, error);
        DQ_WARN << text;
        dialogs->critical(this, title, text);
    }
}

// ------------------------------------------------------------- the table

void TestDeviceDialog::setTableHeaders()
{
    tableWidget->setHorizontalHeaderLabels({ tr("Cmd"), tr("Context"), tr("Values"), tr("Cycles"),
                                             tr("Error count"), tr("Error text") });
}

// Counts the rows that hold steps, without the total row that addTotalItem() puts last: 4 rows
// give 3 steps, and an empty table gives 0, not -1. Loops over the steps use this count to leave
// the total alone.
int TestDeviceDialog::stepRowCount() const
{
    return qMax(0, tableWidget->rowCount() - 1);
}

// Puts a new item into the cell; the table owns it and deletes the one it replaces. The value is
// stored as a variant, so a number stays a number and tableSteps() can read it back as one.
void TestDeviceDialog::setCell(int row, int column, const QVariant &value, bool editable)
{
    auto *item = new QTableWidgetItem;
    item->setData(Qt::DisplayRole, value);
    if (!editable)
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    if (column == ContextColumn)
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    tableWidget->setItem(row, column, item);
}

// Keeps each step map whole in the user data of its command cell, from which tableSteps() and
// onItemDoubleClicked() read it. An element that is not a map still gets a row, with command 0 and
// no description.
void TestDeviceDialog::loadTemplateInTable(const QList<QVariant> &steps)
{
    if (!m_device)
        return;
    tableWidget->setRowCount(0);
    for (const QVariant &element : steps) {
        const QVariantMap step =
            element.typeId() == QMetaType::QVariantMap ? element.toMap() : QVariantMap();
        const int row = tableWidget->rowCount();
        tableWidget->insertRow(row);

        auto *command = new QTableWidgetItem;
        command->setData(Qt::DisplayRole, step.value(key("number")).toInt());
        command->setData(Qt::UserRole, step);
        // The number can be ticked but not edited, since it has to stay that of the stored step.
        command->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        command->setCheckState(Qt::Checked);
        tableWidget->setItem(row, CmdColumn, command);

        // A missing or zero cycle count becomes 1. Other values, negative ones too, are entered as
        // they are and limited later in tableSteps().
        const int cycles = step.value(key("cycles")).toInt();
        setCell(row, ContextColumn, step.value(key("description")).toString(), false);
        setCell(row, ValuesColumn,
                TestRunner::isWriteStep(step) ? QLatin1String(ValuesMarker) : QString(), false);
        setCell(row, CyclesColumn, cycles == 0 ? 1 : cycles, true);
        setCell(row, ErrorCountColumn, 0, false);
        setCell(row, ErrorTextColumn, QString(), false);
    }
    // Added after the last step, because stepRowCount() takes the last row for the total.
    addTotalItem();
    tableWidget->resizeColumnsToContents();
    updateStartButton();
}

// Rows made here carry no step map, so tableSteps() gives them an empty object and a double-click
// on Values finds no parameters to show. Without a device the table is left as it was.
void TestDeviceDialog::loadAvailableReadFunctions()
{
    if (!m_device)
        return;
    tableWidget->setRowCount(0);
    for (int number : TestTemplateLoader::readCommands(m_device)) {
        const QString context = m_device->readFunContext(number);
        const int row = tableWidget->rowCount();
        tableWidget->insertRow(row);

        auto *command = new QTableWidgetItem;
        command->setData(Qt::DisplayRole, number);
        command->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        command->setCheckState(Qt::Checked);
        tableWidget->setItem(row, CmdColumn, command);

        setCell(row, ContextColumn, tr("reading %1").arg(context), false);
        setCell(row, ValuesColumn, QString(), true);
        setCell(row, CyclesColumn, ReadCommandCycles, true);
        setCell(row, ErrorCountColumn, 0, false);
        setCell(row, ErrorTextColumn, QString(), false);
    }
    addTotalItem();
    tableWidget->resizeColumnsToContents();
    updateStartButton();
}

// The total row gets no command cell and hence no check box. An empty table stays without the row,
// so that it keeps counting as zero steps.
void TestDeviceDialog::addTotalItem()
{
    const int row = tableWidget->rowCount();
    if (row == 0)
        return;
    tableWidget->insertRow(row);
    setCell(row, CyclesColumn, tr("Total:"), false);
    setCell(row, ErrorCountColumn, 0, false);
}

// Empties the results of an earlier run and leaves rows, ticks and cycles alone. The counts of the
// steps become empty texts, while the total becomes 0. In an empty table the total is looked up in
// row -1, where item() returns null.
void TestDeviceDialog::clearErrorColumns()
{
    for (int row = 0; row < stepRowCount(); ++row) {
        if (QTableWidgetItem *item = tableWidget->item(row, ErrorTextColumn))
            item->setText(QString());
        if (QTableWidgetItem *item = tableWidget->item(row, ErrorCountColumn))
            item->setText(QString());
    }
    if (QTableWidgetItem *total = tableWidget->item(tableWidget->rowCount() - 1, ErrorCountColumn))
        total->setData(Qt::DisplayRole, 0);
}

void TestDeviceDialog::onItemChanged(QTableWidgetItem *item)
{
    // The signal also comes for edited cycles and for the results that a run writes; only the
    // command cell, which holds the check box, matters here.
    if (!item || !item->tableWidget() || item->column() != CmdColumn)
        return;
    // After a cancel, a changed choice of steps withdraws the offer to continue that run.
    if (m_runner.isCanceled())
        btnContinue->hide();
    // While unticked rows are hidden, a row disappears as soon as its tick is removed.
    if (item->checkState() == Qt::Unchecked && m_hiddenUnchecked)
        tableWidget->hideRow(item->row());
    updateStartButton();
}

void TestDeviceDialog::onItemDoubleClicked(QTableWidgetItem *item)
{
    if (!item || item->column() != ValuesColumn)
        return;
    const QTableWidgetItem *command = tableWidget->item(item->row(), CmdColumn);
    if (!command)
        return;
    const QVariantMap parameters =
        command->data(Qt::UserRole).toMap().value(key("parameters")).toMap();
    // Reading steps without parameters have nothing to show, so the double-click passes without a
    // message.
    if (parameters.isEmpty())
        return;
    // Numbers as the program's language writes them; where its decimal
    // separator is the comma, the values are parted by semicolons.
    const QLocale shown = locale();
    // The values 1.5 and 2 thus read "1,5; 2" in such a language, where a comma between them could
    // be taken for a decimal one.
    const QString separator = shown.decimalPoint() == QLatin1String(",") ? QStringLiteral("; ")
                                                                           : QStringLiteral(", ");
    QStringList lines;
    // The map is sorted by its keys, so the lines come in that order and not in the order of the
    // template.
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
        QStringList values;
        // Each value of a secret parameter is shown as two asterisks, so the window gives away how
        // many there are but not what they are.
        const bool secret = m_device && m_device->isSecretParameter(it.key());
        for (const QVariant &value : it.value().toList())
            values.append(secret ? QStringLiteral("**") : localeValue(shown, value));
        const QString label = m_device ? m_device->parameterLabel(it.key()) : it.key();
        lines.append(label + QLatin1String(": ") + values.join(separator));
    }
    const QTableWidgetItem *context = tableWidget->item(item->row(), ContextColumn);
    const QString text = (context ? context->text() : QString()) + QLatin1String(":\n\n")
        + lines.join(QLatin1Char('\n'));
    UserDialogs::instance()->information(this, tr("Values"), text, QMessageBox::Cancel);
}

void TestDeviceDialog::on_btnCheckAll_clicked()
{
    // Done before the ticks are set, because the handler shows only rows that are still unticked.
    // It also puts the flag and the button text right.
    if (m_hiddenUnchecked)
        on_btnHiddenUnchecked_clicked();
    for (int row = 0; row < stepRowCount(); ++row) {
        if (QTableWidgetItem *item = tableWidget->item(row, CmdColumn))
            item->setCheckState(Qt::Checked);
        tableWidget->showRow(row);
    }
}

void TestDeviceDialog::on_btnUncheckAll_clicked()
{
    // Each tick removed passes through onItemChanged(), which hides the row while hiding is on and
    // disables Start when the last tick goes.
    for (int row = 0; row < stepRowCount(); ++row) {
        if (QTableWidgetItem *item = tableWidget->item(row, CmdColumn))
            item->setCheckState(Qt::Unchecked);
    }
}

void TestDeviceDialog::on_btnHiddenUnchecked_clicked()
{
    // The flag still has its old value inside this loop: false hides the unticked rows, true shows
    // them again. Ticked rows are not touched.
    for (int row = 0; row < stepRowCount(); ++row) {
        const QTableWidgetItem *item = tableWidget->item(row, CmdColumn);
        if (item && item->checkState() == Qt::Unchecked)
            tableWidget->setRowHidden(row, !m_hiddenUnchecked);
    }
    m_hiddenUnchecked = !m_hiddenUnchecked;
    btnHiddenUnchecked->setChecked(m_hiddenUnchecked);
    btnHiddenUnchecked->setText(m_hiddenUnchecked ? tr("Show unchecked rows")
                                                  : tr("Hidden unchecked rows"));
}

void TestDeviceDialog::on_spnCycles_valueChanged(int)
{
}

// ------------------------------------------------------------- the run

void TestDeviceDialog::connectRunner()
{
    connect(&m_runner, &TestRunner::reportEntry, txtReport, &QPlainTextEdit::appendPlainText);
    // The runner's entries come without a device address and are logged under 0.
    connect(&m_runner, &TestRunner::logEntry, m_logWidget,
            [this](const QString &text) { m_logWidget->appendLogMessage(0, text); });
    connect(&m_runner, &TestRunner::roundEntered, this, &TestDeviceDialog::onRoundEntered);
    connect(&m_runner, &TestRunner::roundLeft, this, &TestDeviceDialog::onRoundLeft);
    // The label and the value of the progress are dropped while no progress dialog is open.
    connect(&m_runner, &TestRunner::progressLabelChanged, this, [this](const QString &text) {
        if (m_progress)
            m_progress->setLabelText(text);
    });
    connect(&m_runner, &TestRunner::progressValueChanged, this, [this](int value) {
        if (m_progress)
            m_progress->setValue(value);
    });
    connect(&m_runner, &TestRunner::errorColumnsCleared, this, &TestDeviceDialog::clearErrorColumns);
    connect(&m_runner, &TestRunner::stepStarted, this, &TestDeviceDialog::onStepStarted);
    connect(&m_runner, &TestRunner::stepChanged, this, &TestDeviceDialog::onStepChanged);
    connect(&m_runner, &TestRunner::totalChanged, this, &TestDeviceDialog::onTotalChanged);
    connect(&m_runner, &TestRunner::stopped, this, &TestDeviceDialog::stopTest);
    // The runner learns of a click on Cancel through this query; with no progress dialog open the
    // answer is false.
    m_runner.setCancelQuery([this] { return m_progress && m_progress->wasCanceled(); });
}

void TestDeviceDialog::updateStartButton()
{
    // A single ticked step is enough to start, and the search ends at the first one.
    bool checked = false;
    for (int row = 0; row < stepRowCount() && !checked; ++row) {
        const QTableWidgetItem *item = tableWidget->item(row, CmdColumn);
        checked = item && item->checkState() == Qt::Checked;
    }
    btnStart->setEnabled(checked);
}

void TestDeviceDialog::on_btnStart_clicked()
{
    // A click can arrive while a test processes events, and isRunning() turns it away.
    // confirmWrites() comes after the check of m_device, which it uses without a check of its own.
    if (m_runner.isRunning() || !m_device || !confirmWrites())
        return;
    // Close stays disabled until stopTest() enables it again.
    closeButtonEnabled(false);
    // This clears the report, so it has to come before the runner adds its first entry.
    appendStatisticHeader();
    prepareRun();
    m_runner.start();
    // However the run ended (cancelled, or without the step that lets the
    // loop go ticked), it leaves no loop fixed; Continue fixes it again.
    LoopCurrentRelease::release(this, m_device);
}

// Carries on a run that was left unfinished. Unlike Start it keeps the report and does not ask
// about the writes again. The steps are read anew from the table, together with the error counts
// reached so far.
void TestDeviceDialog::on_btnContinue_clicked()
{
    if (m_runner.isRunning() || !m_device)
        return;
    closeButtonEnabled(false);
    prepareRun();
    m_runner.resume();
    LoopCurrentRelease::release(this, m_device);
}

// A test writes into the device: the user sees which steps do, and what
// they write, before it starts.
bool TestDeviceDialog::confirmWrites()
{
    // Unticked steps and steps that do not write are passed over; if none is left, the test starts
    // without a question. A line has the form "command - context: parameter, parameter", with the
    // labels that the device gives its parameters.
    QStringList lines;
    for (const TestRunner::Step &step : tableSteps()) {
        if (!step.checked || !TestRunner::isWriteStep(step.object))
            continue;
        const QStringList keys = step.object.value(key("parameters")).toMap().keys();
        QStringList names;
        for (const QString &name : keys)
            names.append(m_device->parameterLabel(name));
        lines.append(QStringLiteral("%1 - %2: %3")
                         .arg(QString::number(step.command), step.context,
                              names.join(QLatin1String(", "))));
    }
    if (lines.isEmpty())
        return true;
    const QString text = tr("These steps of the test write into the device:\n\n%1\n\nStart the test?")
                             .arg(lines.join(QLatin1Char('\n')));
    // Only Yes starts the test; any other way of leaving the question counts as a refusal.
    return UserDialogs::instance()->question(this, tr("Device testing"), text,
                                             QMessageBox::Yes | QMessageBox::Cancel,
                                             QMessageBox::NoButton, QMessageBox::Cancel)
        == QMessageBox::Yes;
}

// Hands the runner the table, the number of rounds and the pause as they stand now. Start and
// Continue both call it just before the runner goes on, so a later change in these fields waits
// for the next call.
void TestDeviceDialog::prepareRun()
{
    m_runner.setSteps(tableSteps());
    m_runner.setRounds(spnCycles->value());
    m_runner.setPause(spnPause->value());
}

// Each row before the total gives a step, an unticked one too, so that a step's place in the list
// is its row number. onStepStarted() and onStepChanged() rely on this to find the row again.
QList<TestRunner::Step> TestDeviceDialog::tableSteps() const
{
    QList<TestRunner::Step> steps;
    // A missing cell gives an invalid variant, which reads as 0 or as an empty text below.
    const auto value = [this](int row, int column) {
        const QTableWidgetItem *item = tableWidget->item(row, column);
        return item ? item->data(Qt::DisplayRole) : QVariant();
    };
    for (int row = 0; row < stepRowCount(); ++row) {
        const QTableWidgetItem *command = tableWidget->item(row, CmdColumn);
        TestRunner::Step step;
        step.checked = command && command->checkState() != Qt::Unchecked;
        step.command = value(row, CmdColumn).toInt();
        step.object = command ? command->data(Qt::UserRole).toMap() : QVariantMap();
        step.context = value(row, ContextColumn).toString();
        // The cell can be edited and a template can hold any number, so the count is limited on
        // both sides of zero. A text that is not a number reads as 0.
        step.cycles = qBound(-TestTemplateLoader::MaxCycles, value(row, CyclesColumn).toInt(),
                             TestTemplateLoader::MaxCycles);
        // Kept as a variant, because the cell holds a number or, after clearErrorColumns(), an
        // empty text.
        step.errorCount = value(row, ErrorCountColumn);
        step.errorText = value(row, ErrorTextColumn).toString();
        steps.append(step);
    }
    return steps;
}

void TestDeviceDialog::onRoundEntered(const QString &title, int maximum, int value)
{
    btnContinue->hide();
    // Each round gets a progress dialog of its own, and one left from an earlier round goes first.
    delete m_progress;
    m_progress = UserDialogs::instance()->progressDialog(this, title, tr("Cancel"), 0, maximum);
    m_progress->setFont(font());
    if (value > 0)
        m_progress->setValue(value);
}

void TestDeviceDialog::onRoundLeft()
{
    delete m_progress;
}

void TestDeviceDialog::onStepStarted(int row)
{
    tableWidget->scrollToItem(tableWidget->item(row, ContextColumn));
    tableWidget->selectRow(row);
}

// Copies the result of one step from the runner into its row, which has to be a valid index of the
// runner's list. With summarised false only the two cells change; with true the table also scrolls
// to the error text and fits the column and the row to it.
void TestDeviceDialog::onStepChanged(int row, bool summarised)
{
    const TestRunner::Step &step = m_runner.steps().at(row);
    QTableWidgetItem *count = tableWidget->item(row, ErrorCountColumn);
    QTableWidgetItem *text = tableWidget->item(row, ErrorTextColumn);
    if (!count || !text)
        return;
    count->setData(Qt::DisplayRole, step.errorCount);
    text->setText(step.errorText);
    if (!summarised)
        return;
    tableWidget->scrollToItem(text);
    if (!step.errorText.isEmpty())
        tableWidget->resizeColumnToContents(ErrorTextColumn);
    tableWidget->resizeRowToContents(row);
}

void TestDeviceDialog::onTotalChanged(int errors)
{
    // The number passed is the whole total and replaces the old one. An empty table has no total
    // row, and the lookup in row -1 then gives null.
    QTableWidgetItem *total = tableWidget->item(tableWidget->rowCount() - 1, ErrorCountColumn);
    if (!total)
        return;
    total->setText(QString::number(errors));
    tableWidget->scrollToItem(total);
}

// Ends what Start or Continue began, on the runner's signal: Close works again and the last
// message is taken away. Continue is offered if the runner has not finished, and hidden otherwise.
void TestDeviceDialog::stopTest()
{
    closeButtonEnabled(true);
    tableWidget->resizeColumnsToContents();
    clearMessage();
    btnContinue->setVisible(!m_runner.isFinished());
}

void TestDeviceDialog::closeButtonEnabled(bool enabled)
{
    // button() returns null when the box has no Close button.
    if (QPushButton *close = buttonBox->button(QDialogButtonBox::Close))
        close->setEnabled(enabled);
}

// ------------------------------------------------------------- the report

void TestDeviceDialog::appendStatisticHeader()
{
    // The header takes name, address and number from the window's fields, as the user sees them.
    // The line break at its end leaves an empty line before the first entry of the runner.
    txtReport->clear();
    txtReport->appendPlainText(QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
    txtReport->appendPlainText(tr("Test device %1 address:%2 number:%3\n")
                                   .arg(txtName->text(), txtFullAddress->text(), txtNumber->text()));
}

// Suggests a name made of template, address and time. "Loop test 4/20", "0xE091000001" and 15 June
// 2024, 09:30 give "Loop_test_4_20_0xE091000001_240615_0930.txt". Two reports of one device and
// template within the same minute get the same name.
QString TestDeviceDialog::reportFileName(const QString &templateText, const QString &fullAddress,
                                         const QDateTime &time)
{
    QString name = QStringLiteral("%1_%2_%3")
                       .arg(templateText, fullAddress, time.toString(QStringLiteral("yyMMdd_hhmm")));
    // Done on the joined name, so spaces, slashes and colons from the template text cannot end up
    // in the path.
    for (QChar &c : name) {
        if (!fileNameCharacter(c))
            c = QLatin1Char('_');
    }
    return name + QLatin1String(".txt");
}

void TestDeviceDialog::on_btnSaveReport_clicked()
{
    UserDialogs *dialogs = UserDialogs::instance();
    // The suggested path starts in the program's working folder, not in the folder of the
    // templates.
    const QString folder = QDir(QStringLiteral("./")).absolutePath();
    const QString name = reportFileName(cmbTemplates->currentText(), txtFullAddress->text(),
                                        QDateTime::currentDateTime());
    const QString path = dialogs->saveFileName(this, tr("Save As..."), folder + QLatin1Char('/') + name,
                                               QLatin1String(ReportFilter));
    if (path.isEmpty())
        return;

    // The report replaces an older file only once it is written completely.
    QString error;
    if (!writeFileAtomically(path, txtReport->toPlainText().toUtf8(), &error)) {
        const QString text = tr("Cannot write the report to file %1: %2").arg(path, error);
        DQ_WARN << text;
        dialogs->critical(this, tr("Save report"), text);
        return;
    }
    // Set only after the report is written, so the field does not take the name of a file whose
    // writing failed.
    txtFilename->setText(path);
}

// ------------------------------------------------------------- closing

void TestDeviceDialog::reject()
{
    // A running test ends first: its progress dialog offers Cancel.
    if (m_runner.isRunning())
        return;
    // Disabling the Close button does not make the check above needless: Escape and the window's
    // own close button lead to reject() as well.
    const QMessageBox::StandardButton answer = UserDialogs::instance()->warning(
        this, tr("Device testing"), tr("Do you want to exit from test?"),
        QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::NoButton, QMessageBox::Cancel);
    if (answer != QMessageBox::Yes)
        return;
    // The device is restored first, then its loop is released, and only then does the dialog
    // close. Any answer other than Yes leaves device and dialog as they are.
    m_runner.restoreDevice();
    LoopCurrentRelease::release(this, m_device);
    QDialog::reject();
}
