#include "editor/devicewidget.h"

#include "core/debugqt.h"
#include "core/utils.h"
#include "device/device.h"
#include "editor/signalblocker.h"
#include "editor/statuswidget.h"
#include "editor/unibaseinput.h"
#include "tree/port.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>

namespace {

// Operations running in all editors together; GUI thread only.
int activeTransactions = 0;

// The tab titles that follow the language; other keys stay as they are.
const char *const TabTitles[] = {
    QT_TRANSLATE_NOOP("DeviceWidget", "Custom"),
    QT_TRANSLATE_NOOP("DeviceWidget", "Measurement"),
    QT_TRANSLATE_NOOP("DeviceWidget", "Metrologic"),
    QT_TRANSLATE_NOOP("DeviceWidget", "Hart Log"),
};

bool isFloatType(const QString &typeName)
{
    return typeName == QLatin1String("float") || typeName == QLatin1String("double");
}

QString byteArrayText(const QByteArray &bytes)
{
    return QLatin1String("0x") + byteBufferToString(bytes).remove(QLatin1Char(' ')).toUpper();
}

} // namespace

DeviceWidget::DeviceWidget(QWidget *parent, Device *device)
    : QWidget(parent)
    , m_tabMainWidget(nullptr)
    , m_device(device)
    , m_bIsModifyBlocking(false)
    , m_parentWidget(this)
    , m_activeTransaction(false)
    , m_statusWidget(nullptr)
{
}

// A page destroyed while its operation runs gives the slot back.
DeviceWidget::~DeviceWidget()
{
    endTransaction();
}

// ---------------------------------------------------------------- page tree

void DeviceWidget::setStatusWidget(StatusWidget *statusWidget)
{
    m_statusWidget = statusWidget;
}

void DeviceWidget::setChildWidget(DeviceWidget *child, const QString &key)
{
    m_parentWidget = this;
    child->m_parentWidget = this;
    m_includedWidgets.insert(child, key);

    connect(child, &DeviceWidget::init_progress_bar, this, &DeviceWidget::init_progress_bar,
            Qt::UniqueConnection);
    if (!m_statusWidget)
        return;
    connect(child, &DeviceWidget::init_progress_bar, m_statusWidget, &StatusWidget::onInitProgressBar,
            Qt::UniqueConnection);
    connect(child, &DeviceWidget::next_step, m_statusWidget, &StatusWidget::onNextStep,
            Qt::UniqueConnection);
    connect(child, &DeviceWidget::show_final_message, m_statusWidget, &StatusWidget::onShowFinalMessage,
            Qt::UniqueConnection);
}

int DeviceWidget::setWidgetInTab(QWidget *page, QTabWidget *tabWidget, const QString &key)
{
    if (!m_tabMainWidget)
        m_tabMainWidget = tabWidget;
    if (!m_tabMainWidget)
        return -1;
    const int index = m_tabMainWidget->addTab(page, key);
    m_tabWidgets.insert(page, key);
    return index;
}

int DeviceWidget::setChildWidgetInTab(DeviceWidget *child, QTabWidget *tabWidget, const QString &key)
{
    const int index = setWidgetInTab(child, tabWidget, key);
    m_parentWidget = this;
    child->m_parentWidget = this;
    m_includedWidgets.insert(child, key);
    return index;
}

void DeviceWidget::retranslateTabWidget()
{
    if (!m_tabMainWidget)
        return;
    for (auto it = m_tabWidgets.cbegin(); it != m_tabWidgets.cend(); ++it) {
        const int index = m_tabMainWidget->indexOf(it.key());
        if (index < 0)
            continue;
        for (const char *title : TabTitles) {
            if (it.value() == QLatin1String(title))
                m_tabMainWidget->setTabText(index, QCoreApplication::translate("DeviceWidget", title));
        }
    }
}

void DeviceWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateTabWidget();
    QWidget::changeEvent(event);
}

bool DeviceWidget::isValid()
{
    bool valid = true;
    for (auto it = m_includedWidgets.cbegin(); it != m_includedWidgets.cend(); ++it)
        valid = it.key()->isValid() && valid;
    return valid;
}

void DeviceWidget::initWidget()
{
    for (auto it = m_includedWidgets.cbegin(); it != m_includedWidgets.cend(); ++it) {
        if (it.key() != this)
            it.key()->initWidget();
    }
}

void DeviceWidget::showDeviceInfoInFields()
{
    for (auto it = m_includedWidgets.cbegin(); it != m_includedWidgets.cend(); ++it) {
        if (it.key() != this)
            it.key()->showDeviceInfoInFields();
    }
}

QString DeviceWidget::deviceTag() const
{
    return m_device ? m_device->getDeviceInfoString(QStringLiteral("tag")) : QString();
}

QString DeviceWidget::deviceID() const
{
    return m_device ? m_device->getDeviceInfoString(QStringLiteral("deviceID")) : QString();
}

// ------------------------------------------------------------- transactions

DeviceWidget *DeviceWidget::topEditor() const
{
    return m_parentWidget ? m_parentWidget.data() : const_cast<DeviceWidget *>(this);
}

// The flag is set before the start is announced: the status line lets the
// window handle input while it shows the start, and an operation started
// from there must find this one running.
bool DeviceWidget::initProgressBar(const QString &title, int steps)
{
    DeviceWidget *top = topEditor();
    if (top->m_activeTransaction) {
        DQ_INFO << "refused:" << title;
        return false;
    }
    top->m_activeTransaction = true;
    ++activeTransactions;
    if (m_device)
        m_device->resetState();
    emit init_progress_bar(title, steps);
    return true;
}

void DeviceWidget::nextStep()
{
    emit next_step();
}

// The status line may keep the user busy with an error box here; the window
// deletes no page or device meanwhile, and the guards below hold if one goes.
void DeviceWidget::showFinalMessage(int steps)
{
    const QPointer<DeviceWidget> self(this);
    const QPointer<DeviceWidget> top(topEditor());
    const QPointer<Device> device(m_device);
    emit show_final_message(steps);
    if (top) {
        top->endTransaction();
        top->operationEnded();
    }
    if (!self || !device)
        return;
    if (device->m_errorCount > 0)
        emit changed();
    // The device's transactions have released the port: close the line
    // through the call that takes the port's lock itself.
    Port *port = device->port();
    if (port && port->property("close_port_after_transaction").toBool())
        port->closeLine();
}

void DeviceWidget::endTransaction()
{
    if (!m_activeTransaction)
        return;
    m_activeTransaction = false;
    --activeTransactions;
}

void DeviceWidget::operationEnded()
{
}

bool DeviceWidget::isActiveTransaction() const
{
    return topEditor()->m_activeTransaction;
}

bool DeviceWidget::anyActiveTransaction()
{
    return activeTransactions > 0;
}

DeviceWidget::ExchangeGuard::ExchangeGuard()
{
    ++activeTransactions;
}

DeviceWidget::ExchangeGuard::~ExchangeGuard()
{
    --activeTransactions;
}

// ------------------------------------------------------------ field binding

// Filling a field leaves the parameter map as it is: a name the device
// never sent does not become a key that the configuration would save.
QVariant DeviceWidget::deviceValue(const QString &name) const
{
    if (!m_device || !m_device->hasDeviceInfoParam(name))
        return QVariant();
    return m_device->getDeviceInfo(name);
}

bool DeviceWidget::registerField(const QString &name, QWidget *widget)
{
    if (m_inputFields.contains(name))
        return false;
    m_inputFields.insert(name, widget);
    return true;
}

void DeviceWidget::showDeviceInfoInField(const QString &name, QWidget *widget, bool connect)
{
    if (!widget)
        return;
    m_bIsModifyBlocking = true;
    const QVariant value = deviceValue(name);
    const QString typeName = QString::fromLatin1(value.typeName());
    const QByteArray className = widget->metaObject()->className();

    if (className == "QComboBox") {
        auto *combo = static_cast<QComboBox *>(widget);
        if (registerField(name, widget) && connect)
            QObject::connect(combo, &QComboBox::currentIndexChanged, this,
                             &DeviceWidget::onComboBoxCurrentIndexChanged);
        // A value neither the device nor the file gave leaves no item
        // chosen, as does one the list does not hold.
        int index = -1;
        if (value.isValid() && !value.isNull()) {
            const int wanted = value.toInt();
            for (int i = 0; i < combo->count() && index < 0; ++i) {
                const QVariant data = combo->itemData(i);
                if (data.isValid() && data.toInt() == wanted)
                    index = i;
            }
        }
        combo->setCurrentIndex(index);
    } else if (className == "QSpinBox") {
        // A value neither the device nor the file gave leaves the box empty
        // rather than showing a number it does not hold.
        auto *spin = static_cast<QSpinBox *>(widget);
        if (value.isValid())
            spin->setValue(value.toInt());
        else
            spin->clear();
        if (registerField(name, widget) && connect)
            QObject::connect(spin, &QSpinBox::valueChanged, this, &DeviceWidget::onSpnIntBoxValueChanged);
    } else if (className == "QDoubleSpinBox") {
        auto *spin = static_cast<QDoubleSpinBox *>(widget);
        if (registerField(name, widget) && connect)
            QObject::connect(spin, &QDoubleSpinBox::valueChanged, this,
                             &DeviceWidget::onSpnDoubleBoxValueChanged);
        if (isNumber(value))
            spin->setValue(value.toFloat());
        else if (!value.isValid())
            spin->clear();
    } else if (className == "UniBaseInput") {
        auto *input = static_cast<UniBaseInput *>(widget);
        if (registerField(name, widget) && connect)
            QObject::connect(input, &QLineEdit::textChanged, this, &DeviceWidget::onTxtEditBoxTextChanged);
        if (typeName == QLatin1String("QByteArray")) {
            input->setText(byteArrayText(value.toByteArray()));
        } else if (typeName.contains(QLatin1String("int"))) {
            // An unsigned value passes both tests and ends as unsigned.
            input->setIntValue(value.toInt());
            if (typeName.contains(QLatin1String("uint")))
                input->setUIntValue(value.toUInt());
        } else if (typeName.contains(QLatin1String("long"))) {
            input->setText(QString::number(value.toLongLong()));
        } else if (isFloatType(typeName)) {
            input->setText(QString::number(value.toFloat(), 'f', 3));
        } else if (typeName == QLatin1String("QString")) {
            input->setText(value.toString());
        }
    } else if (className == "QLineEdit") {
        auto *edit = static_cast<QLineEdit *>(widget);
        if (typeName == QLatin1String("QByteArray"))
            edit->setText(byteArrayText(value.toByteArray()));
        else if (typeName == QLatin1String("QString"))
            edit->setText(value.toString());
        if (registerField(name, widget) && connect)
            QObject::connect(edit, &QLineEdit::textChanged, this, &DeviceWidget::onTxtEditBoxTextChanged);
    } else if (className == "QDateEdit") {
        auto *dateEdit = static_cast<QDateEdit *>(widget);
        if (registerField(name, widget) && connect)
            QObject::connect(dateEdit, &QDateEdit::dateChanged, this, &DeviceWidget::onDateEditBoxDateChanged);
        const QDate date = value.toDate();
        if (date.isValid())
            dateEdit->setDate(date);
    } else if (className == "QLabel") {
        auto *label = static_cast<QLabel *>(widget);
        if (isNumber(value))
            label->setText(QString::number(value.toFloat(), 'g', 6));
        else if (!value.isValid())
            label->clear();
    } else if (className == "QCheckBox") {
        static_cast<QCheckBox *>(widget)->setChecked(value.toBool());
    }

    setFieldColorModified(widget, false);
    m_bIsModifyBlocking = false;
}

void DeviceWidget::setFieldColorModified(QWidget *widget, bool modified)
{
    if (!widget)
        return;
    QPalette palette = widget->palette();
    palette.setBrush(QPalette::All, QPalette::Text, QBrush(modified ? Qt::blue : Qt::black));
    widget->setPalette(palette);
    if (!modified) {
        m_changedFields.remove(widget);
    } else if (m_device && !m_bIsModifyBlocking) {
        m_changedFields.insert(widget);
        m_device->m_tagState |= Device::StateChanged;
        emit changed();
    }
}

bool DeviceWidget::hasUnwrittenChanges() const
{
    if (!m_changedFields.isEmpty())
        return true;
    for (auto it = m_includedWidgets.cbegin(); it != m_includedWidgets.cend(); ++it) {
        if (it.key() != this && it.key()->hasUnwrittenChanges())
            return true;
    }
    return false;
}

void DeviceWidget::onWidgetStateChanged()
{
    setFieldColorModified(qobject_cast<QWidget *>(sender()), !m_bIsModifyBlocking);
}

void DeviceWidget::onComboBoxCurrentIndexChanged(int)
{
    onWidgetStateChanged();
}

void DeviceWidget::onSpnIntBoxValueChanged(int)
{
    onWidgetStateChanged();
}

void DeviceWidget::onSpnDoubleBoxValueChanged(double)
{
    onWidgetStateChanged();
}

void DeviceWidget::onTxtEditBoxTextChanged(QString)
{
    onWidgetStateChanged();
}

void DeviceWidget::onDateEditBoxDateChanged(QDate)
{
    onWidgetStateChanged();
}

// A list filled again (in another language, for another choice) keeps its
// choice, or no choice when it had none; a list filled for the first time
// starts on its first item.
void DeviceWidget::loadComboBoxItems(const QStringList &items, QComboBox *combo)
{
    QVariantList entries;
    for (int i = 0; i < items.size(); ++i)
        entries.append(QVariantMap { { QStringLiteral("name"), items.at(i) }, { QStringLiteral("id"), i } });
    loadComboBoxItemsWithItemData(entries, combo);
}

void DeviceWidget::loadComboBoxItemsWithItemData(const QVariantList &items, QComboBox *combo)
{
    const SignalBlocker blocker(combo);
    const bool filled = combo->count() > 0;
    const int previous = combo->currentIndex();
    combo->clear();
    for (const QVariant &item : items) {
        const QVariantMap map = item.toMap();
        combo->addItem(map.value(QStringLiteral("name")).toString(), map.value(QStringLiteral("id")));
    }
    if (filled)
        combo->setCurrentIndex(previous < combo->count() ? previous : 0);
}

void DeviceWidget::setFieldUsed(QWidget *widget, bool used, QLabel *label)
{
    if (!widget || widget->isEnabled() == used)
        return;
    widget->setEnabled(used);
    widget->setVisible(used);
    if (label) {
        label->setEnabled(used);
        label->setVisible(used);
    }
    setFieldColorModified(widget, used && !m_bIsModifyBlocking);
}
