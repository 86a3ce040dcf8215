/*
 * Searches serial lines for HART devices and lets the user tick those to take over. Start runs
 * findDevices(), which opens the chosen ports one after another on a single channel and calls
 * probe() for the polling addresses; a device that answers gets a table row from
 * appendTabWidget(), completed by appendTagDescriptorDate(). The table is the store of the
 * results: userSelection() reads the ticked rows back, with the long address and the date taken
 * from the cells' user data. The scan runs inside the click handler and processes events, so OK
 * and Cancel are disabled until stopFind() settles them.
 */
#include "service/finddevicedialog.h"
#include "ui_finddevicedialog.h"

#include "core/debugqt.h"
#include "core/eventpump.h"
#include "core/utils.h"
#include "shell/userdialogs.h"
#include "tree/port.h"

#include <QComboBox>
#include <QDate>
#include <QEvent>
#include <QProgressDialog>
#include <QPushButton>

#include <memory>

namespace {

// The order must match the header labels set in the constructor; ColumnCount stays last, as it
// gives the table its number of columns.
enum Column {
    PortColumn,
    AddressColumn,
    LongAddressColumn,
    TemplateColumn,
    TagColumn,
    DescriptionColumn,
    DateColumn,
    ColumnCount
};

// Without a response time-out set, the channel's defaults apply.
const int DefaultResponseTimeout = 370;
const int DefaultByteTimeout = 50;

// modelTemplate() recognises device type codes under this manufacturer code alone, since another
// maker can use the same type code for a different device.
const int MakerCode = 0xE0;

// The window's events run for at most this long before an address is asked
// and after a device found is listed.
const int EventsBeforeProbeMs = 100;
const int EventsAfterListingMs = 50;

// Tag (6 bytes), descriptor (12) and day, month and year - 1900 of command 13.
const int TagDescriptorDateLength = 21;

// The choices for a device that modelTemplate() does not recognise. GeneralTemplate has to be
// among them: setCurrentText() on a box that cannot be edited ignores a text it does not hold, and
// the first entry, "Toron-C", would stay chosen.
const char *const Templates[] = { "Toron-C", "Sabre-C", "Brisa-1C", "Quell-7", "General" };
// The template of a device the program does not know: the generic editor
// sends no maker's commands to it.
const char GeneralTemplate[] = "General";

// Result cells cannot be edited, since userSelection() hands their texts on as the device's data.
// The table owns the item once it is set.
QTableWidgetItem *readOnlyItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

// A cell without an item gives an empty text; the tag and descriptor cells are in that state when
// command 13 fails.
QString cellText(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text() : QString();
}

} // namespace

// The QPointer turns null when the parent deletes the dialog, so instance() then creates a new one
// and does not return a dead pointer.
QPointer<FindDeviceDialog> FindDeviceDialog::m_instance;

FindDeviceDialog::FindDeviceDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_FindDeviceDialog)
{
    // setupUi() also connects the slots whose names start with on_ by those names, so renaming
    // such a slot or its widget breaks the connection without a compile error.
    ui->setupUi(this);
    QTableWidget *table = ui->tableWidget;
    table->setColumnCount(ColumnCount);
    table->setHorizontalHeaderLabels({ tr("Port"), tr("Address"), tr("Long Address"), tr("Template"),
                                       tr("Tag"), tr("Description"), tr("Date") });
    table->resizeColumnsToContents();
    table->setAlternatingRowColors(true);
    // Nothing found yet, so there is nothing to accept.
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);
    connect(ui->lstPorts, &QListWidget::itemSelectionChanged, this, &FindDeviceDialog::updateStartButton);
    connect(table, &QTableWidget::itemChanged, this, &FindDeviceDialog::updateOkButton);
    ui->spnAddrTo->setValue(15);
    // The field starts with the channel's own time-out. If that differs from the value the form
    // gave it, on_spnResponseTimeout_valueChanged() runs and sets the byte time-out as well.
    ui->spnResponseTimeout->setValue(m_hartPort.property("response_timeout").toInt());
}

FindDeviceDialog::~FindDeviceDialog()
{
    delete ui;
}

FindDeviceDialog *FindDeviceDialog::instance(QWidget *parent)
{
    // The parent counts only when the dialog is created; later calls ignore theirs.
    if (!m_instance)
        m_instance = new FindDeviceDialog(parent);
    m_instance->setupPorts();
    return m_instance;
}

// Both codes have to match: 0xE0 with 0x92 gives "Sabre-C", while 0x92 from another manufacturer
// or an unlisted type under 0xE0 gives an empty string. appendTabWidget() takes the empty string
// as the sign to let the user choose. A code missing from the identity map arrives as 0 and
// matches nothing.
QString FindDeviceDialog::modelTemplate(int manufacturerCode, int deviceTypeCode)
{
    if (manufacturerCode != MakerCode)
        return QString();
    switch (deviceTypeCode) {
    case 0x91:
        return QStringLiteral("Toron-C");
    case 0x92:
        return QStringLiteral("Sabre-C");
    case 0x93:
        return QStringLiteral("Brisa-1C");
    case 0x94:
        return QStringLiteral("Quell-7");
    default:
        return QString();
    }
}

// ----------------------------------------------------------------- ports

void FindDeviceDialog::setSerialDevices(const QStringList &names)
{
    m_serialDevices = names;
    setupPorts();
}

void FindDeviceDialog::setBusySerialDevices(const QStringList &names)
{
    m_busySerialDevices = names;
    setupPorts();
}

void FindDeviceDialog::setupPorts()
{
    // Clearing the list drops the selection too, so the ports have to be chosen again after each
    // rebuild.
    ui->lstPorts->clear();
    const QStringList names = m_serialDevices.isEmpty() ? Port::devices_available() : m_serialDevices;
    for (const QString &name : names) {
        auto *item = new QListWidgetItem(name, ui->lstPorts);
        // Another channel holds the line open for a polled device.
        if (m_busySerialDevices.contains(name)) {
            // Without flags the item cannot be selected, so findDevices() does not get this port
            // from selectedItems().
            item->setFlags(Qt::NoItemFlags);
            item->setToolTip(tr("Busy: a device on this port is being polled."));
        }
    }
}

void FindDeviceDialog::on_btnRefreshPortList_clicked()
{
    setupPorts();
}

void FindDeviceDialog::updateStartButton()
{
    ui->btnStart->setEnabled(!ui->lstPorts->selectedItems().isEmpty());
}

// The byte time-out is half the response time-out: 400 gives 400 and 200. At 0 both defaults
// apply, 370 and 50. At 1 the response time-out is 1, but its half rounds down to 0, so the byte
// time-out is 50.
void FindDeviceDialog::on_spnResponseTimeout_valueChanged(int value)
{
    m_hartPort.setProperty("response_timeout", value > 0 ? value : DefaultResponseTimeout);
    m_hartPort.setProperty("byte_timeout", value / 2 > 0 ? value / 2 : DefaultByteTimeout);
}

// ------------------------------------------------------------------ scan

void FindDeviceDialog::on_btnStart_clicked()
{
    // The scan processes events, and OK or Cancel could otherwise act while findDevices() is still
    // running.
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);
    ui->buttonBox->button(QDialogButtonBox::Cancel)->setEnabled(false);
    ui->tableWidget->setRowCount(0);
    findDevices();
}

void FindDeviceDialog::findDevices()
{
    // The names are copied before the first probe, because events run during the scan and the list
    // may be rebuilt meanwhile.
    QStringList portNames;
    const QList<QListWidgetItem *> selected = ui->lstPorts->selectedItems();
    for (const QListWidgetItem *item : selected)
        portNames << item->text();
    // The range includes its end: "from 0 to 15" asks address 15 too, and
    // "from 3 to 3" asks address 3.
    const int from = ui->spnAddrFrom->value();
    // From 0 to 15 gives 16 probes a port, so two ports make a range of 32; a start above the end
    // gives 0 and not a negative maximum.
    const int perPort = qMax(0, ui->spnAddrTo->value() - from + 1);

    // The progress dialog belongs to this function and is deleted on return, after the last look
    // at wasCanceled() below.
    std::unique_ptr<QProgressDialog> progress(UserDialogs::instance()->progressDialog(
            this, tr("Scanning ..."), tr("Cancel"), 0, perPort * int(portNames.size())));
    progress->setFont(font());

    // Ports on which at least one address was asked; a port that did not open, or an empty range,
    // adds nothing.
    QStringList scannedPorts;
    int lastAddress = -1;
    for (int k = 0; k < portNames.size() && !progress->wasCanceled(); ++k) {
        const QString &portName = portNames.at(k);
        m_hartPort.setSerialName(portName);
        if (!m_hartPort.isOpen() && !m_hartPort.open()) {
            UserDialogs::instance()->critical(this, tr("Open port..."), m_hartPort.m_errorString);
            continue;
        }
        // The end of the range is read again before every probe.
        for (int address = from; address <= ui->spnAddrTo->value() && !progress->wasCanceled(); ++address) {
            // The step counts from the port's index, so a port that did not open leaves a gap and
            // the next still starts in its own place: with 16 addresses a port from 0, address 3
            // on the second port is 1 * 16 + 3 - 0 = 19.
            probe(progress.get(), k * perPort + address - from, address, portName);
            lastAddress = qMax(lastAddress, address);
            if (!scannedPorts.contains(portName))
                scannedPorts << portName;
        }
        // One channel serves all the ports, so the line is closed before the next name is set.
        m_hartPort.close();
    }

    ui->tableWidget->resizeColumnsToContents();
    stopFind();
    // A scan that ran to its end without a single answer says so; ports
    // that did not open have had their own message.
    if (!progress->wasCanceled() && !scannedPorts.isEmpty() && ui->tableWidget->rowCount() == 0)
        reportNothingFound(scannedPorts, from, lastAddress);
}

void FindDeviceDialog::reportNothingFound(const QStringList &portNames, int from, int to)
{
    const QString ports = portNames.join(QLatin1String(", "));
    // A single address is named once, not as a range. One arg() call fills all the places, so a
    // percent sign in a port name is not taken for a place marker.
    const QString text = from == to
            ? tr("No device answered on %1 at polling address %2.").arg(ports, QString::number(from))
            : tr("No device answered on %1 at polling addresses %2 to %3.")
                      .arg(ports, QString::number(from), QString::number(to));
    UserDialogs::instance()->information(this, windowTitle(), text);
}

// Asks one address and lists the device if it answers. A missing answer and one that cannot be
// parsed end alike, with a log line and no row, so that the scan goes on without a message.
void FindDeviceDialog::probe(QProgressDialog *progress, int step, int pollingAddress,
                             const QString &portName)
{
    progress->setLabelText(tr("Search by address %1 via %2 ...").arg(QString::number(pollingAddress), portName));
    progress->setValue(step);
    // Lets the progress dialog repaint and take a click on Cancel. The loop in findDevices() looks
    // at that click before the next address, so the present one is still asked.
    EventPump::process(EventsBeforeProbeMs);

    QByteArray reply;
    QVariantMap identity;
    if (!m_hartPort.sendZeroCommand(quint8(pollingAddress), reply, true)
        || !m_hartPort.parseCommandZeroResponse(reply, identity)) {
        DQ_INFO << m_hartPort.m_errorString;
        return;
    }
    appendTabWidget(pollingAddress, portName, identity);
    EventPump::process(EventsAfterListingMs);
}

void FindDeviceDialog::appendTabWidget(int pollingAddress, const QString &portName, QVariantMap &identity)
{
    QTableWidget *table = ui->tableWidget;
    const int row = table->rowCount();
    table->insertRow(row);

    QTableWidgetItem *port = readOnlyItem(portName);
    // The check box sits in the port cell, where updateOkButton(), userSelection() and
    // clearUserSelection() look for it. The flag alone shows no box; the item needs a check state
    // too.
    port->setFlags(port->flags() | Qt::ItemIsUserCheckable);
    port->setCheckState(Qt::Unchecked);
    table->setItem(row, PortColumn, port);

    QTableWidgetItem *address = readOnlyItem(QString::number(pollingAddress));
    address->setTextAlignment(Qt::AlignCenter);
    table->setItem(row, AddressColumn, address);

    const QByteArray longAddress = identity.value(QStringLiteral("address")).toByteArray();
    QTableWidgetItem *longAddressItem = readOnlyItem(byteBufferToString(longAddress).toUpper());
    // The raw bytes are kept beside the hexadecimal text, so that userSelection() need not parse
    // the text back.
    longAddressItem->setData(Qt::UserRole, longAddress);
    table->setItem(row, LongAddressColumn, longAddressItem);

    const QString model = modelTemplate(identity.value(QStringLiteral("manufacturer_code")).toInt(),
                                        identity.value(QStringLiteral("device_type_code")).toInt());
    if (!model.isEmpty()) {
        table->setItem(row, TemplateColumn, readOnlyItem(model));
    } else {
        // The box is a cell widget and the cell gets no item; by the missing item userSelection()
        // knows that it has to read the box.
        auto *templates = new QComboBox(table);
        for (const char *name : Templates)
            templates->addItem(QLatin1String(name));
        templates->setCurrentText(QLatin1String(GeneralTemplate));
        table->setCellWidget(row, TemplateColumn, templates);
    }

    appendTagDescriptorDate(row, longAddress);
}

// Asks the device by its long address and fills the last three cells of its row. A failed command
// leaves them without items, a short reply gives them empty texts and an invalid date;
// userSelection() returns the same empty values for both.
void FindDeviceDialog::appendTagDescriptorDate(int row, const QByteArray &address)
{
    QByteArray reply;
    if (!m_hartPort.sendCommand(address, 13, QByteArray(), reply, true)) {
        DQ_INFO << m_hartPort.m_errorString;
        return;
    }

    // A reply too short to hold all three fields is not taken apart.
    QString tag;
    QString descriptor;
    QDate date;
    if (reply.size() >= TagDescriptorDateLength) {
        // HART packs four characters into three bytes, so 6 bytes hold a tag of 8 characters and
        // 12 a descriptor of 16.
        tag = m_hartPort.unpackAscii(reply.mid(0, 6));
        descriptor = m_hartPort.unpackAscii(reply.mid(6, 12));
        // Day, month and year arrive in this order: 15, 6, 124 make 15.06.2024. The cast keeps a
        // byte above 127 from turning negative where char is signed, so 130 gives 2030. An
        // impossible date leaves the QDate invalid, and its text is empty.
        date = QDate(1900 + quint8(reply.at(20)), quint8(reply.at(19)), quint8(reply.at(18)));
    } else {
        DQ_INFO << "command 13 reply of" << reply.size() << "bytes is too short";
    }

    QTableWidget *table = ui->tableWidget;
    table->setItem(row, TagColumn, readOnlyItem(tag));
    table->setItem(row, DescriptionColumn, readOnlyItem(descriptor));
    QTableWidgetItem *dateItem = readOnlyItem(date.toString(QStringLiteral("dd.MM.yyyy")));
    dateItem->setData(Qt::UserRole, date);
    table->setItem(row, DateColumn, dateItem);
}

void FindDeviceDialog::stopFind()
{
    // OK depends on the ticks, while Cancel comes back however the scan ended.
    updateOkButton();
    ui->buttonBox->button(QDialogButtonBox::Cancel)->setEnabled(true);
    m_hartPort.close();
    ui->tableWidget->resizeColumnsToContents();
}

// ------------------------------------------------------------- selection

void FindDeviceDialog::updateOkButton()
{
    // One tick is enough, so the search stops there; a row whose port cell has no item counts as
    // unticked.
    const QTableWidget *table = ui->tableWidget;
    bool ticked = false;
    for (int row = 0; row < table->rowCount() && !ticked; ++row) {
        const QTableWidgetItem *port = table->item(row, PortColumn);
        ticked = port && port->checkState() == Qt::Checked;
    }
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(ticked);
}

QList<QVariantMap> FindDeviceDialog::userSelection() const
{
    QList<QVariantMap> selection;
    const QTableWidget *table = ui->tableWidget;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem *port = table->item(row, PortColumn);
        if (!port || port->checkState() != Qt::Checked)
            continue;
        QString templateName = cellText(table, row, TemplateColumn);
        // A known model has its name in an item; otherwise the name is what the box shows now.
        // With neither, it stays empty.
        if (!table->item(row, TemplateColumn)) {
            if (auto *templates = qobject_cast<QComboBox *>(table->cellWidget(row, TemplateColumn)))
                templateName = templates->currentText();
        }
        const QTableWidgetItem *longAddress = table->item(row, LongAddressColumn);
        const QTableWidgetItem *date = table->item(row, DateColumn);
        selection.append({
                { QStringLiteral("port"), port->text() },
                { QStringLiteral("polling_address"), cellText(table, row, AddressColumn).toInt() },
                { QStringLiteral("address"), longAddress ? longAddress->data(Qt::UserRole).toByteArray() : QByteArray() },
                { QStringLiteral("template"), templateName },
                { QStringLiteral("tag"), cellText(table, row, TagColumn) },
                { QStringLiteral("descriptor"), cellText(table, row, DescriptionColumn) },
                { QStringLiteral("date"), date ? date->data(Qt::UserRole).toDate() : QDate() },
        });
    }
    return selection;
}

void FindDeviceDialog::clearUserSelection()
{
    QTableWidget *table = ui->tableWidget;
    for (int row = 0; row < table->rowCount(); ++row) {
        if (QTableWidgetItem *port = table->item(row, PortColumn))
            port->setCheckState(Qt::Unchecked);
    }
    // Each tick removed already reaches this slot through itemChanged; the call covers a table in
    // which nothing was ticked.
    updateOkButton();
}

void FindDeviceDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QDialog::changeEvent(event);
}
