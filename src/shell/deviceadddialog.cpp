/*
 * Shows a fixed list of device templates in a table and lets the user tick one or more of them.
 * The constructor builds the widgets, fills the rows through fillTable() and appendInfo(), and
 * only then starts listening for item changes. From there on each change makes updateOkButton()
 * read the ticks again through userSelection(), which also gives the caller the result. The check
 * boxes in the table are the only record of the choice.
 */
#include "shell/deviceadddialog.h"

#include "core/debugqt.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

// Only pointers: the widgets belong to the dialog through Qt's parent chain, so deleting this
// struct does not delete them.
struct DeviceAddDialogUi
{
    QGridLayout *gridLayout;
    QTableWidget *tableWidget;
    QDialogButtonBox *buttonBox;
};

namespace {

// The order is shared with the header labels in the constructor and the key list in appendInfo();
// a new column has to be added in all three places.
enum Column { NameColumn, TemplateColumn, ProducerColumn, DescriptionColumn, VersionColumn,
              ColumnCount };

// The item has no owner until setItem() hands it to the table.
QTableWidgetItem *readOnlyItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

DeviceAddDialog::DeviceAddDialog(QWidget *parent)
    : QDialog(parent), ui(new DeviceAddDialogUi)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("DeviceAddDialog"));
    resize(900, 450);

    ui->gridLayout = new QGridLayout(this);
    ui->gridLayout->setObjectName(QStringLiteral("gridLayout"));
    ui->tableWidget = new QTableWidget(this);
    ui->tableWidget->setObjectName(QStringLiteral("tableWidget"));
    ui->gridLayout->addWidget(ui->tableWidget, 0, 0);
    ui->buttonBox = new QDialogButtonBox(Qt::Horizontal, this);
    ui->buttonBox->setObjectName(QStringLiteral("buttonBox"));
    ui->buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    ui->gridLayout->addWidget(ui->buttonBox, 1, 0);

    setWindowTitle(tr("Select device template..."));
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    QTableWidget *table = ui->tableWidget;
    // The columns must exist before the labels and the resize mode are set, as both apply to
    // existing columns.
    table->setColumnCount(ColumnCount);
    table->setHorizontalHeaderLabels({ tr("Name"), tr("Template"), tr("Producer"),
                                       tr("Description"), tr("Version") });
    // The highlighted row plays no part in the result; several rows can be ticked although only
    // one can be highlighted.
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setAlternatingRowColors(true);
    table->horizontalHeader()->setSectionResizeMode(DescriptionColumn, QHeaderView::Stretch);
    // appendInfo() fills a row cell by cell under a fixed row number. With sorting on, the row
    // could move after its first cell was set.
    table->setSortingEnabled(false);
    table->verticalHeader()->setDefaultSectionSize(table->verticalHeader()->minimumSectionSize());
    table->horizontalHeader()->setDefaultSectionSize(150);

    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);
    fillTable();
    // Connected after the filling, since each setItem() also reports a change and would run the
    // slot for every cell.
    connect(table, &QTableWidget::itemChanged, this, &DeviceAddDialog::updateOkButton);
}

DeviceAddDialog::~DeviceAddDialog()
{
    delete ui;
}

// The key is the name as shown, in the language of the program, while the value is the
// untranslated template id. The map is ordered by name, and if two ticked rows had the same name
// the lower one would win.
QMap<QString, QString> DeviceAddDialog::userSelection() const
{
    QMap<QString, QString> selection;
    const QTableWidget *table = ui->tableWidget;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem *name = table->item(row, NameColumn);
        if (!name || name->checkState() != Qt::Checked)
            continue;
        // Needs no null check because appendInfo() puts an item in every column of a row.
        const QString templateName = table->item(row, TemplateColumn)->text();
        DQ_INFO << name->text() << templateName;
        selection.insert(name->text(), templateName);
    }
    return selection;
}

// Qt sends LanguageChange when a translator is installed or removed. The title is looked up again
// before the base class handles the event.
void DeviceAddDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        setWindowTitle(tr("Select device template..."));
    QDialog::changeEvent(event);
}

// Unticking the last row disables the button again.
void DeviceAddDialog::updateOkButton()
{
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(!userSelection().isEmpty());
}

// The "id" values stay outside tr() because userSelection() returns them as template names, which
// must not vary with the language.
void DeviceAddDialog::fillTable()
{
    const QString version = tr("1.0");
    const QString maker = tr("Vantrel");
    const QString temperature = tr("Temperature converter");
    appendInfo({ { "name", tr("Toron-C") }, { "id", "Toron-C" }, { "producer", maker },
                 { "comment", temperature }, { "version", version } });
    appendInfo({ { "name", tr("Sabre-C") }, { "id", "Sabre-C" }, { "producer", maker },
                 { "comment", temperature }, { "version", version } });
    appendInfo({ { "name", tr("Brisa-1C") }, { "id", "Brisa-1C" }, { "producer", maker },
                 { "comment", tr("Pressure converter") }, { "version", version } });
    appendInfo({ { "name", tr("Quell-7") }, { "id", "Quell-7" }, { "producer", maker },
                 { "comment", tr("pH-meter") }, { "version", version } });
    appendInfo({ { "name", tr("General") }, { "id", "General" }, { "producer", tr("Anyone") },
                 { "comment", tr("Only universal and common (partly) functions") },
                 { "version", version } });
}

void DeviceAddDialog::appendInfo(const QVariantMap &info)
{
    QTableWidget *table = ui->tableWidget;
    const int row = table->rowCount();
    table->insertRow(row);

    QTableWidgetItem *name = readOnlyItem(info.value(QStringLiteral("name")).toString());
    name->setFlags(name->flags() | Qt::ItemIsUserCheckable);
    // A check box appears only once a state has been set, so even the unticked state has to be
    // given explicitly.
    name->setCheckState(Qt::Unchecked);
    table->setItem(row, NameColumn, name);

    // Starts at TemplateColumn, the name being set above: column 3 takes keys[2], "comment". A key
    // missing from the map gives an empty cell.
    const char *const keys[] = { "id", "producer", "comment", "version" };
    for (int column = TemplateColumn; column < ColumnCount; ++column) {
        const QString key = QLatin1String(keys[column - TemplateColumn]);
        table->setItem(row, column, readOnlyItem(info.value(key).toString()));
    }
}
