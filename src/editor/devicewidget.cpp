#include "editor/devicewidget.h"

#include "core/debugqt.h"
#include "core/eventpump.h"
#include "core/utils.h"
#include "device/device.h"
#include "editor/dateinput.h"
#include "editor/signalblocker.h"
#include "editor/statuswidget.h"
#include "editor/unibaseinput.h"
#include "shell/userdialogs.h"
#include "tree/port.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextDocumentFragment>
#include <QToolBox>

#include <cmath>
#include <optional>

namespace {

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

// Significant digits of a device value that a field cannot show: those of
// a single-precision float.
constexpr int DeviceValueDigits = 7;

// What a spin box takes and how it shows a number.
struct SpinRange
{
    double minimum;
    double maximum;
    int decimals;
    QString suffix;
};

std::optional<SpinRange> spinRange(const QWidget *field)
{
    if (auto *spin = qobject_cast<const QSpinBox *>(field))
        return SpinRange { double(spin->minimum()), double(spin->maximum()), 0, spin->suffix() };
    if (auto *spin = qobject_cast<const QDoubleSpinBox *>(field))
        return SpinRange { spin->minimum(), spin->maximum(), spin->decimals(), spin->suffix() };
    return std::nullopt;
}

// A double spin box shows a value as a float rounded to its decimals, as
// the fill gives it: a value that rounds into its range fits.
bool fitsRange(const SpinRange &range, const QVariant &value)
{
    double shown = value.toDouble();
    if (range.decimals > 0) {
        shown = double(value.toFloat());
        if (std::isfinite(shown))
            shown = QString::number(shown, 'f', range.decimals).toDouble();
    }
    return shown >= range.minimum && shown <= range.maximum;
}

bool isIntegerType(const QVariant &value)
{
    return isNumber(value) && value.typeId() != QMetaType::Float && value.typeId() != QMetaType::Double;
}

// A spin box's text, or its number: none while it shows no number.
template<class SpinBox>
QVariant spinShown(const SpinBox *spin, bool asText)
{
    if (asText)
        return spin->cleanText();
    return spin->cleanText().isEmpty() ? QVariant() : QVariant(spin->value());
}

} // namespace

DeviceWidget::DeviceWidget(QWidget *parent, Device *device)
    : QWidget(parent)
    , m_tabMainWidget(nullptr)
    , m_device(device)
    , m_bIsModifyBlocking(false)
    , m_parentWidget(this)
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
    if (event->type() == QEvent::LanguageChange) {
        retranslateTabWidget();
        const QList<BeyondRange> beyondRange = m_beyondRange.values();
        for (const BeyondRange &held : beyondRange) {
            if (held.field)
                showBeyondRangeToolTip(held.field);
        }
    }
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

// The operation is marked before its start is announced: the status line
// runs the window's events while it shows the start, and what runs there
// must find this one running.
bool DeviceWidget::initProgressBar(const QString &title, int steps)
{
    DeviceWidget *top = topEditor();
    if (top->m_operation) {
        DQ_INFO << "refused:" << title;
        return false;
    }
    top->m_operation.emplace();
    top->m_keptTurns.emplace();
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
    // The line goes back before the result is shown: an error box may keep
    // the user reading.
    if (top)
        top->m_keptTurns.reset();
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
    m_operation.reset();
}

void DeviceWidget::operationEnded()
{
}

bool DeviceWidget::isActiveTransaction() const
{
    return topEditor()->m_operation.has_value();
}

bool DeviceWidget::anyActiveTransaction()
{
    return EventPump::operationRuns();
}

DeviceWidget::ExchangeGuard::ExchangeGuard() = default;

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

// Text fields and check boxes are not bound by name: several of them may
// show the parameter of an input field.
void DeviceWidget::showDeviceInfoInField(const QString &name, QWidget *widget, bool connect)
{
    if (!widget)
        return;
    const QByteArray className = widget->metaObject()->className();
    const bool input = className != "QLabel" && className != "QCheckBox";
    if (input && registerField(name, widget) && connect)
        connectField(widget);
    showFieldValue(widget, deviceValue(name));
}

void DeviceWidget::clearField(QWidget *widget)
{
    showValueInField(widget, QVariant());
}

void DeviceWidget::showValueInField(QWidget *widget, const QVariant &value)
{
    if (widget)
        showFieldValue(widget, value);
}

void DeviceWidget::connectField(QWidget *widget)
{
    if (auto *combo = qobject_cast<QComboBox *>(widget))
        connect(combo, &QComboBox::currentIndexChanged, this, &DeviceWidget::onComboBoxCurrentIndexChanged);
    else if (auto *spin = qobject_cast<QSpinBox *>(widget))
        connect(spin, &QSpinBox::valueChanged, this, &DeviceWidget::onSpnIntBoxValueChanged);
    else if (auto *doubleSpin = qobject_cast<QDoubleSpinBox *>(widget))
        connect(doubleSpin, &QDoubleSpinBox::valueChanged, this, &DeviceWidget::onSpnDoubleBoxValueChanged);
    else if (auto *dateEdit = qobject_cast<QDateEdit *>(widget))
        connect(dateEdit, &QDateEdit::dateChanged, this, &DeviceWidget::onDateEditBoxDateChanged);
    else if (auto *edit = qobject_cast<QLineEdit *>(widget))
        connect(edit, &QLineEdit::textChanged, this, &DeviceWidget::onTxtEditBoxTextChanged);
}

// A value neither the device nor the file gave (an invalid one) shows as
// none: no item chosen in a list, an empty number, text or date field, a
// check box neither checked nor cleared. The fill is no change of the user.
void DeviceWidget::showFieldValue(QWidget *widget, const QVariant &value)
{
    m_bIsModifyBlocking = true;
    forgetBeyondRange(widget);
    const QByteArray className = widget->metaObject()->className();
    const bool spinBox = className == "QSpinBox" || className == "QDoubleSpinBox";
    if (spinBox && isNumber(value) && !fitsRange(*spinRange(widget), value))
        holdBeyondRange(static_cast<QAbstractSpinBox *>(widget), value);
    else if (className == "QComboBox")
        showInList(static_cast<QComboBox *>(widget), value);
    else if (className == "QSpinBox")
        showInSpinBox(static_cast<QSpinBox *>(widget), value);
    else if (className == "QDoubleSpinBox")
        showInDoubleSpinBox(static_cast<QDoubleSpinBox *>(widget), value);
    else if (className == "UniBaseInput")
        showInNumberField(static_cast<UniBaseInput *>(widget), value);
    else if (className == "QLineEdit")
        showInTextField(static_cast<QLineEdit *>(widget), value);
    else if (className == "DateInput")
        showInDateField(static_cast<DateInput *>(widget), value);
    else if (className == "QLabel")
        showInLabel(static_cast<QLabel *>(widget), value);
    else if (className == "QCheckBox")
        showInCheckBox(static_cast<QCheckBox *>(widget), value);
    setFieldColorModified(widget, false);
    m_bIsModifyBlocking = false;
}

// The nearest limit stands for the device's value, which the tool tip
// gives; nothing stands for one that is no number.
void DeviceWidget::holdBeyondRange(QAbstractSpinBox *field, const QVariant &value)
{
    const SpinRange range = *spinRange(field);
    const double number = value.toDouble();
    const double limit = number > range.maximum ? range.maximum : range.minimum;
    if (std::isnan(number))
        field->clear();
    else if (auto *spin = qobject_cast<QSpinBox *>(field))
        spin->setValue(int(limit));
    else
        static_cast<QDoubleSpinBox *>(field)->setValue(limit);
    markBeyondRange(field, value);
}

// The tool tip gives the device's value; a change of the field's value or
// text is watched.
void DeviceWidget::markBeyondRange(QAbstractSpinBox *field, const QVariant &value)
{
    m_beyondRange.insert(field, { field, value, field->toolTip(), QString() });
    showBeyondRangeToolTip(field);
    if (auto *spin = qobject_cast<QSpinBox *>(field))
        connect(spin, &QSpinBox::valueChanged, this, &DeviceWidget::onBeyondRangeFieldChanged, Qt::UniqueConnection);
    else
        connect(static_cast<QDoubleSpinBox *>(field), &QDoubleSpinBox::valueChanged, this,
                &DeviceWidget::onBeyondRangeFieldChanged, Qt::UniqueConnection);
    // Connected after the spin box itself: the slot sees the value the
    // spin box has taken from the text.
    if (auto *edit = field->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly))
        connect(edit, &QLineEdit::textChanged, this, &DeviceWidget::onBeyondRangeFieldEdited, Qt::UniqueConnection);
}

// The tool tip the field had comes back, unless the form has set another
// one since (in another language).
void DeviceWidget::forgetBeyondRange(QWidget *field)
{
    const auto held = m_beyondRange.constFind(field);
    if (held == m_beyondRange.cend())
        return;
    if (held->field == field && field->toolTip() == held->shownToolTip)
        field->setToolTip(held->formToolTip);
    m_beyondRange.erase(held);
}

void DeviceWidget::showBeyondRangeToolTip(QWidget *field)
{
    const auto held = m_beyondRange.find(field);
    if (held == m_beyondRange.end())
        return;
    if (field->toolTip() != held->shownToolTip)
        held->formToolTip = field->toolTip();
    const QStringList numbers = beyondRangeNumbers(field);
    held->shownToolTip = tr("The device holds %1, outside the range of this field: %2 to %3.")
                                 .arg(numbers.at(0), numbers.at(1), numbers.at(2));
    field->setToolTip(held->shownToolTip);
}

// The device's value and the field's limits, as the field writes numbers.
QStringList DeviceWidget::beyondRangeNumbers(const QWidget *field) const
{
    const QVariant value = m_beyondRange.value(const_cast<QWidget *>(field)).value;
    const SpinRange range = *spinRange(field);
    const QLocale locale = field->locale();
    const QString device = isIntegerType(value)
            ? localeNumber(locale, value.toDouble(), 'f', 0)
            : localeNumber(locale, value.toDouble(), 'g', DeviceValueDigits);
    return { device + range.suffix, localeNumber(locale, range.minimum, 'f', range.decimals) + range.suffix,
             localeNumber(locale, range.maximum, 'f', range.decimals) + range.suffix };
}

// A change outside a fill gives the field a number of its own.
void DeviceWidget::onBeyondRangeFieldChanged()
{
    auto *field = qobject_cast<QWidget *>(sender());
    if (m_bIsModifyBlocking || !field || !showsValueBeyondRange(field))
        return;
    forgetBeyondRange(field);
    paintField(field, m_changedFields.contains(field));
}

// A number the user typed or pasted is the field's own, the limit it shows
// as well. The spin box tells nobody of a text that leaves its value as it
// was; its change signal then goes out here, as the spin box itself sends
// it for a number confirmed with Return: the mark goes and the field counts
// as changed, as for any change of the user. The number is taken as soon as
// the text is one the field takes, so that a write from a button that takes
// no focus sees it; a text that is no number yet leaves the mark, and the
// field goes back to its limit when the edit ends. An undo back to the
// fill's text leaves the value as it was, and the spin box tells nobody:
// the field is then as the fill left it.
void DeviceWidget::onBeyondRangeFieldEdited()
{
    auto *edit = qobject_cast<QLineEdit *>(sender());
    auto *field = edit ? qobject_cast<QAbstractSpinBox *>(edit->parentWidget()) : nullptr;
    if (m_bIsModifyBlocking || !field)
        return;
    if (isBackToStanding(field, true)) {
        takeBackToStanding(field);
        return;
    }
    if (!edit->isModified() || !showsValueBeyondRange(field))
        return;
    QString text = edit->text();
    int position = edit->cursorPosition();
    if (field->validate(text, position) != QValidator::Acceptable)
        return;
    if (auto *spin = qobject_cast<QSpinBox *>(field))
        emit spin->valueChanged(spin->value());
    else if (auto *spin = qobject_cast<QDoubleSpinBox *>(field))
        emit spin->valueChanged(spin->value());
}

bool DeviceWidget::showsValueBeyondRange(const QWidget *field) const
{
    const auto held = m_beyondRange.constFind(const_cast<QWidget *>(field));
    return held != m_beyondRange.cend() && held->field == field;
}

QVariant DeviceWidget::numberToWrite(const QAbstractSpinBox *field) const
{
    if (showsValueBeyondRange(field))
        return m_beyondRange.value(const_cast<QAbstractSpinBox *>(field)).value;
    if (auto *spin = qobject_cast<const QSpinBox *>(field))
        return spin->value();
    if (auto *spin = qobject_cast<const QDoubleSpinBox *>(field))
        return spin->value();
    return QVariant();
}

// A value the list does not hold leaves no item chosen either.
void DeviceWidget::showInList(QComboBox *combo, const QVariant &value)
{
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
}

void DeviceWidget::showInSpinBox(QSpinBox *spin, const QVariant &value)
{
    if (value.isValid())
        spin->setValue(value.toInt());
    else
        spin->clear();
}

void DeviceWidget::showInDoubleSpinBox(QDoubleSpinBox *spin, const QVariant &value)
{
    if (isNumber(value))
        spin->setValue(value.toFloat());
    else if (!value.isValid())
        spin->clear();
}

void DeviceWidget::showInNumberField(UniBaseInput *input, const QVariant &value)
{
    const QString typeName = QString::fromLatin1(value.typeName());
    if (!value.isValid()) {
        input->clear();
    } else if (typeName == QLatin1String("QByteArray")) {
        input->setText(byteArrayText(value.toByteArray()));
    } else if (typeName.contains(QLatin1String("int"))) {
        // An unsigned value passes both tests and ends as unsigned.
        input->setIntValue(value.toInt());
        if (typeName.contains(QLatin1String("uint")))
            input->setUIntValue(value.toUInt());
    } else if (typeName.contains(QLatin1String("long"))) {
        input->setText(QString::number(value.toLongLong()));
    } else if (isFloatType(typeName)) {
        input->setText(localeNumber(input->locale(), value.toFloat(), 'f', 3));
    } else if (typeName == QLatin1String("QString")) {
        input->setText(value.toString());
    }
}

void DeviceWidget::showInTextField(QLineEdit *edit, const QVariant &value)
{
    if (!value.isValid())
        edit->clear();
    else if (value.typeId() == QMetaType::QByteArray)
        edit->setText(byteArrayText(value.toByteArray()));
    else if (value.typeId() == QMetaType::QString)
        edit->setText(value.toString());
}

// A date the device cannot keep (one from a file) shows as none, never as
// the nearest date the field takes.
void DeviceWidget::showInDateField(DateInput *dateEdit, const QVariant &value)
{
    dateEdit->showDate(value.toDate());
}

// A number shows with the separator of the label's locale, as the spin
// boxes beside it show theirs.
void DeviceWidget::showInLabel(QLabel *label, const QVariant &value)
{
    if (isNumber(value))
        label->setText(localeNumber(label->locale(), value.toFloat()));
    else if (!value.isValid())
        label->clear();
}

// The third state is kept for a value never read: the user's clicks only
// check and clear the box once a value is shown.
void DeviceWidget::showInCheckBox(QCheckBox *box, const QVariant &value)
{
    box->setTristate(!value.isValid());
    if (!value.isValid())
        box->setCheckState(Qt::PartiallyChecked);
    else
        box->setChecked(value.toBool());
}

bool DeviceWidget::showsValue(const QWidget *field)
{
    if (auto *combo = qobject_cast<const QComboBox *>(field))
        return combo->currentIndex() >= 0;
    if (auto *spin = qobject_cast<const QSpinBox *>(field))
        return !spin->cleanText().isEmpty();
    if (auto *doubleSpin = qobject_cast<const QDoubleSpinBox *>(field))
        return !doubleSpin->cleanText().isEmpty();
    if (auto *dateEdit = qobject_cast<const DateInput *>(field))
        return dateEdit->hasDate();
    if (auto *input = qobject_cast<const UniBaseInput *>(field))
        return input->hasValue();
    if (auto *edit = qobject_cast<const QLineEdit *>(field))
        return !edit->text().isEmpty();
    if (auto *box = qobject_cast<const QCheckBox *>(field))
        return box->checkState() != Qt::PartiallyChecked;
    return true;
}

bool DeviceWidget::isTextField(const QWidget *field)
{
    return qobject_cast<const QLineEdit *>(field) && !qobject_cast<const UniBaseInput *>(field);
}

bool DeviceWidget::fieldsHaveValues(const QList<QWidget *> &fields, const QString &title)
{
    for (QWidget *field : fields) {
        if (!showsValue(field)) {
            refuseWithoutValue(field, field->objectName(), title);
            return false;
        }
    }
    return true;
}

void DeviceWidget::refuseWithoutValue(QWidget *field, const QString &name, const QString &title)
{
    if (field)
        field->setFocus();
    const QString named = field ? fieldLabel(field, name) : name;
    UserDialogs::instance()->warning(this, title,
                                     tr("No value is chosen for \"%1\": nothing has been written.").arg(named));
}

bool DeviceWidget::fieldsHaveValuesInRange(const QList<QWidget *> &fields, const QString &title)
{
    if (!fieldsHaveValues(fields, title))
        return false;
    for (QWidget *field : fields) {
        if (!showsValueBeyondRange(field))
            continue;
        field->setFocus();
        const QStringList numbers = beyondRangeNumbers(field);
        UserDialogs::instance()->warning(
                this, title,
                tr("The device holds %1 for \"%2\", outside the range of the field: %3 to %4. Enter the value "
                   "to send: nothing has been written.")
                        .arg(numbers.at(0), fieldLabel(field, field->objectName()), numbers.at(1), numbers.at(2)));
        return false;
    }
    return true;
}

// The text of the label whose buddy the field is, else the title of the
// tool box page or group box that holds it, as plain text without a
// colon; the name for a field the form names nowhere.
QString DeviceWidget::fieldLabel(QWidget *field, const QString &name) const
{
    QString text = buddyLabelText(field);
    for (QWidget *holder = field->parentWidget(); text.isEmpty() && holder; holder = holder->parentWidget()) {
        if (auto *group = qobject_cast<QGroupBox *>(holder))
            text = group->title();
        else if (auto *toolBox = qobject_cast<QToolBox *>(holder))
            text = toolBoxPageTitle(toolBox, field);
    }
    if (text.isEmpty())
        return name;
    if (Qt::mightBeRichText(text))
        text = QTextDocumentFragment::fromHtml(text).toPlainText();
    text = text.simplified();
    while (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text;
}

QString DeviceWidget::buddyLabelText(QWidget *field) const
{
    const QList<QLabel *> labels = findChildren<QLabel *>();
    for (const QLabel *label : labels) {
        if (label->buddy() == field)
            return label->text();
    }
    return QString();
}

QString DeviceWidget::toolBoxPageTitle(QToolBox *toolBox, QWidget *field)
{
    for (int i = 0; i < toolBox->count(); ++i) {
        if (toolBox->widget(i)->isAncestorOf(field))
            return toolBox->itemText(i);
    }
    return QString();
}

// Unmarked by a fill, by the page's own showing of a value or once
// written, the field stands as in the device; one switched off was not
// written.
void DeviceWidget::setFieldColorModified(QWidget *widget, bool modified)
{
    if (!widget)
        return;
    paintField(widget, modified);
    if (!modified) {
        const bool wasChanged = m_changedFields.remove(widget);
        if (m_bIsModifyBlocking || widget->isEnabled())
            keepStanding(widget);
        if (wasChanged)
            topEditor()->followChangesLeftToWrite();
    } else if (m_device && !m_bIsModifyBlocking) {
        m_changedFields.insert(widget);
        topEditor()->followChangesLeftToWrite();
        emit changed();
    }
}

// The device carries the mark while some page of its editor holds a change
// of the user; called on the top editor, which tells the window.
void DeviceWidget::followChangesLeftToWrite()
{
    if (!m_device)
        return;
    const bool left = hasUnwrittenChanges();
    if (left == bool(m_device->m_tagState & Device::StateChanged))
        return;
    if (left)
        m_device->m_tagState |= Device::StateChanged;
    else
        m_device->m_tagState &= ~Device::StateChanged;
    emit changeMarkChanged();
}

// The mark of a device value beyond the field's range goes before the
// mark of a change.
void DeviceWidget::paintField(QWidget *widget, bool modified)
{
    const Qt::GlobalColor colour = showsValueBeyondRange(widget) ? Qt::red : modified ? Qt::blue : Qt::black;
    QPalette palette = widget->palette();
    palette.setBrush(QPalette::All, QPalette::Text, QBrush(colour));
    widget->setPalette(palette);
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
    auto *field = qobject_cast<QWidget *>(sender());
    if (field && !m_bIsModifyBlocking && isBackToStanding(field, false))
        takeBackToStanding(field);
    else
        setFieldColorModified(field, !m_bIsModifyBlocking);
}

// What the rule of a change of the user compares; nothing for a kind it
// leaves out. A spin box is compared without the unit a page may set after
// a fill.
QVariant DeviceWidget::comparedShown(const QWidget *field, bool asText)
{
    if (auto *spin = qobject_cast<const QSpinBox *>(field))
        return spinShown(spin, asText);
    if (auto *spin = qobject_cast<const QDoubleSpinBox *>(field))
        return spinShown(spin, asText);
    if (auto *dateEdit = qobject_cast<const QDateEdit *>(field))
        return dateEdit->date();
    if (auto *edit = qobject_cast<const QLineEdit *>(field))
        return edit->text();
    return QVariant();
}

// A date field's undo comes back to the date it stands at now.
void DeviceWidget::keepStanding(QWidget *field)
{
    if (auto *dateEdit = qobject_cast<DateInput *>(field))
        dateEdit->keepShownDate();
    const QVariant beyondRange =
            showsValueBeyondRange(field) ? m_beyondRange.value(field).value : QVariant();
    const QVariant shown = comparedShown(field, beyondRange.isValid());
    if (shown.isValid())
        m_standing.insert(field, { field, shown, beyondRange });
    else
        m_standing.remove(field);
}

// A field is back however the user came to what it stood at: what it shows
// is what a write would send. Only a spin box that stood for a device value
// beyond its range is compared by the text the user edits, since there the
// limit it shows is not what a write sends: a number confirmed or stepped
// to is the user's, even when the spin box then writes it as the fill did,
// and so is a text the user typed or pasted, even the fill's own, until the
// user's edits are taken back.
bool DeviceWidget::isBackToStanding(const QWidget *field, bool userText) const
{
    const auto stood = m_standing.constFind(const_cast<QWidget *>(field));
    return stood != m_standing.cend() && stood->field == field && stood->beyondRange.isValid() == userText
            && comparedShown(field, userText) == stood->shown && !(userText && holdsUserEdit(field));
}

// The spin box's text holds an edit the user could still undo.
bool DeviceWidget::holdsUserEdit(const QWidget *field)
{
    const auto *edit = field->findChild<const QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
    return edit && edit->isUndoAvailable();
}

// The field is as it stood: unmarked, and standing again for the device's
// value beyond its range if it did.
void DeviceWidget::takeBackToStanding(QWidget *field)
{
    const QVariant beyondRange = m_standing.value(field).beyondRange;
    if (beyondRange.isValid() && !showsValueBeyondRange(field))
        markBeyondRange(static_cast<QAbstractSpinBox *>(field), beyondRange);
    setFieldColorModified(field, false);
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
