#ifndef DEVICEWIDGET_H
#define DEVICEWIDGET_H

#include "core/eventpump.h"
#include "tree/turnlock.h"

#include <QDate>
#include <QHash>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <QWidget>

#include <optional>

class DateInput;
class Device;
class QAbstractSpinBox;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTabWidget;
class QToolBox;
class StatusWidget;
class UniBaseInput;

// Base of every device editor page. Pages form a tree: the editor of one
// device at the top, its child pages attached under a key, and plain tab
// pages whose titles follow the language. The editor and its child pages
// share one transaction slot: one device operation at a time, announced to
// the status line through init_progress_bar(), next_step() and
// show_final_message(). The page also binds its input fields to the
// parameters of its device: it fills them from the device's parameter map
// and marks the ones the user changed. A field whose value the device never
// gave nor the file held shows none (no item chosen, no number, text or
// date, a check box in its third state), and a write refuses a field that
// shows none rather than send a value nobody read, loaded or typed.
//
// A field counts as changed by the user while it shows something other
// than it showed when it last stood as in the device (after a fill, or
// after the page unmarked it once written). A user who brings it back in
// any way (an undo up to the fill's text, a value stepped back, an undo in
// a date field, which brings back the date it last stood at, keys typed
// and erased, the same number, date or text typed over) has the field as
// it stood, with its mark of a value beyond the range if it had one, and a
// write leaves it out. A spin box is compared by its number, a date field
// by its date, a line edit and a numeric field by their text. A spin box
// that stood for a device value beyond its range is compared by the text
// the user edits instead: a number typed or pasted there, confirmed with
// Return or stepped to is the user's even when it is the limit shown, and
// the field is back only once the user's edits are undone. A list counts
// every choice of the user as a change, the one it was filled with too. A
// field the page has switched off keeps what it stood at: nothing of it was
// written.
//
// The device carries the mark of a change (Device::StateChanged, the
// tree's "*") while a field of some page of its editor counts as changed:
// the editor sets it with the first such field and clears it as the last
// one is unmarked (taken back, written, filled again, switched off), and
// emits changeMarkChanged() each time; nothing else clears it.
//
// A spin box never shows a number other than the device's without a word.
// A value beyond its range (or not a number) is held for the field, which
// shows the nearest limit of its range (no number for NaN) in red with the
// device's value in its tool tip. A fill sets this state and the next fill
// clears it; so does any change of the field's value outside a fill, the
// user's or one the page makes, as the field then shows a number of its own,
// and a number the user types or pastes, even the limit shown, which
// counts as a change of the user; undoing the edit back to the text the
// fill showed sets it again. Passing through the field leaves the state.
// What a write takes from such a field is the device's value
// (numberToWrite()); a reference value of a metrology step is refused instead
// (fieldsHaveValuesInRange()).
class DeviceWidget : public QWidget
{
    Q_OBJECT

public:
    DeviceWidget(QWidget *parent, Device *device);
    ~DeviceWidget() override;

    // The page tree.
    void setStatusWidget(StatusWidget *statusWidget);
    void setChildWidget(DeviceWidget *child, const QString &key);
    int setWidgetInTab(QWidget *page, QTabWidget *tabWidget, const QString &key);
    int setChildWidgetInTab(DeviceWidget *child, QTabWidget *tabWidget, const QString &key);
    void retranslateTabWidget();

    // The transaction protocol: initProgressBar() first (false: an operation
    // of this editor is running, do nothing), nextStep() after each step that
    // succeeded, showFinalMessage() at the end, also after an early stop,
    // with the steps done or 0 for as far as the progress got.
    bool initProgressBar(const QString &title, int steps);
    void nextStep();
    void showFinalMessage(int steps);
    // A "transaction" of these two is a whole operation, from
    // initProgressBar() to showFinalMessage(), as the status line shows it:
    // not an EventPump::Transaction, which is one exchange on the line.
    // An operation of this editor or of its child pages runs.
    bool isActiveTransaction() const;
    // True while an operation of any editor (or a command page's exchange)
    // runs: the user's input to the window waits meanwhile (EventPump), and
    // the window keeps its pages.
    static bool anyActiveTransaction();

    // Counts an exchange that runs outside the transaction protocol (the
    // command page's Send) as a running operation while it lives: the
    // window's input waits, and it keeps its turn on the line as an
    // operation does.
    class ExchangeGuard
    {
    public:
        ExchangeGuard();

    private:
        EventPump::Operation m_operation;
        TurnLock::Keeping m_keeping;
    };

    QString deviceTag() const;
    QString deviceID() const;

    virtual bool isValid();
    virtual void initWidget();
    // Fills every field of the page and of its child pages from the device.
    virtual void showDeviceInfoInFields();

    // Field binding.
    void showDeviceInfoInField(const QString &name, QWidget *widget, bool connect);
    // Shows no value in the field, as for a parameter never read.
    void clearField(QWidget *widget);
    // Fills the field with a value that is no parameter of the device (a
    // live reading, the value another field holds) as a parameter fills it.
    void showValueInField(QWidget *widget, const QVariant &value);
    // The spin box stands for a device value beyond its range.
    bool showsValueBeyondRange(const QWidget *field) const;
    // What a write takes from a spin box: the device's value it stands
    // for, else the number it shows.
    QVariant numberToWrite(const QAbstractSpinBox *field) const;
    // The field shows a value: an item chosen in a list, a number, a date
    // or a text, a check box checked or cleared.
    static bool showsValue(const QWidget *field);
    // A one-line text field, which may hold an empty text as its value.
    static bool isTextField(const QWidget *field);
    // True when every field shows a value; otherwise the user is told,
    // under title, which one shows none, and nothing is to be written.
    bool fieldsHaveValues(const QList<QWidget *> &fields, const QString &title);
    // The same refusal for one field, named by its label or else by name;
    // without a field, by name.
    void refuseWithoutValue(QWidget *field, const QString &name, const QString &title);
    // For reference values that a metrology step sends as the user's: as
    // fieldsHaveValues(), and a field standing for a device value beyond its
    // range is named to the user with that value, since the page cannot
    // offer it; nothing is to be written then.
    bool fieldsHaveValuesInRange(const QList<QWidget *> &fields, const QString &title);
    virtual void setFieldColorModified(QWidget *widget, bool modified);
    // A field of this page or of a child page holds a change of the user
    // that was neither written nor refilled from the device since.
    bool hasUnwrittenChanges() const;
    virtual void onWidgetStateChanged();
    void loadComboBoxItems(const QStringList &items, QComboBox *combo);
    void loadComboBoxItemsWithItemData(const QVariantList &items, QComboBox *combo);
    void setFieldUsed(QWidget *widget, bool used, QLabel *label);

signals:
    void serialNameChanged();
    void deviceChanged(Device *device);
    void changed();
    void init_progress_bar(QString title, int steps);
    void next_step();
    void show_final_message(int steps);
    void resetWidget();
    void updateButtons(bool enabled);
    // The device's mark of a change came or went (emitted by the top
    // editor).
    void changeMarkChanged();

public slots:
    void onComboBoxCurrentIndexChanged(int index);
    void onSpnIntBoxValueChanged(int arg1);
    void onSpnDoubleBoxValueChanged(double arg1);
    void onTxtEditBoxTextChanged(QString text);
    void onDateEditBoxDateChanged(QDate date);

protected:
    void changeEvent(QEvent *event) override;
    // Called on the top editor when its operation has ended, before
    // showFinalMessage() returns; the base does nothing.
    virtual void operationEnded();

    QTabWidget *m_tabMainWidget;
    Device *m_device;
    QMap<DeviceWidget *, QString> m_includedWidgets;
    QMap<QWidget *, QString> m_tabWidgets;
    QMap<QString, QWidget *> m_inputFields;
    // The fields marked changed by the user, until they are marked again
    // as they stand in the device.
    QSet<QWidget *> m_changedFields;
    bool m_bIsModifyBlocking;
    // The top editor; a page that was never attached is its own.
    QPointer<DeviceWidget> m_parentWidget;
    // The running operation of the editor and its child pages.
    std::optional<EventPump::Operation> m_operation;
    // The running operation keeps its turn on the line until its result is
    // shown: polls wait for it rather than it for each round of polls.
    std::optional<TurnLock::Keeping> m_keptTurns;
    StatusWidget *m_statusWidget;

private slots:
    void onBeyondRangeFieldChanged();
    void onBeyondRangeFieldEdited();

private:
    // What a field showed when it last stood as in the device, compared as
    // the field's kind is (comparedShown()), and the device value beyond
    // its range it stood for, if any. Watched as BeyondRange is.
    struct Standing
    {
        QPointer<QWidget> field;
        QVariant shown;
        QVariant beyondRange;
    };

    // A device value that a spin box cannot show, and the tool tips the
    // field had before and has now. The field is watched: a widget made
    // later at the address of one that went holds nothing.
    struct BeyondRange
    {
        QPointer<QWidget> field;
        QVariant value;
        QString formToolTip;
        QString shownToolTip;
    };

    DeviceWidget *topEditor() const;
    void followChangesLeftToWrite();
    void endTransaction();
    QVariant deviceValue(const QString &name) const;
    bool registerField(const QString &name, QWidget *widget);
    void connectField(QWidget *widget);
    void showFieldValue(QWidget *widget, const QVariant &value);
    void holdBeyondRange(QAbstractSpinBox *field, const QVariant &value);
    void markBeyondRange(QAbstractSpinBox *field, const QVariant &value);
    void forgetBeyondRange(QWidget *field);
    void showBeyondRangeToolTip(QWidget *field);
    QStringList beyondRangeNumbers(const QWidget *field) const;
    void paintField(QWidget *widget, bool modified);
    static void showInList(QComboBox *combo, const QVariant &value);
    static void showInSpinBox(QSpinBox *spin, const QVariant &value);
    static void showInDoubleSpinBox(QDoubleSpinBox *spin, const QVariant &value);
    static void showInNumberField(UniBaseInput *input, const QVariant &value);
    static void showInTextField(QLineEdit *edit, const QVariant &value);
    static void showInDateField(DateInput *dateEdit, const QVariant &value);
    static void showInLabel(QLabel *label, const QVariant &value);
    static void showInCheckBox(QCheckBox *box, const QVariant &value);
    QString fieldLabel(QWidget *field, const QString &name) const;
    QString buddyLabelText(QWidget *field) const;
    static QString toolBoxPageTitle(QToolBox *toolBox, QWidget *field);
    static QVariant comparedShown(const QWidget *field, bool asText);
    void keepStanding(QWidget *field);
    bool isBackToStanding(const QWidget *field, bool userText) const;
    static bool holdsUserEdit(const QWidget *field);
    void takeBackToStanding(QWidget *field);

    // The spin boxes standing for a device value beyond their range: set
    // by a fill of such a value, cleared by the next fill, by a change of
    // the field's value outside a fill and by a number the user types, set
    // again when the user brings the field back to the fill's text; read
    // by the writes.
    QHash<QWidget *, BeyondRange> m_beyondRange;
    // The fields as they last stood in the device: set by every fill and
    // by the unmarking of a field in use, read by the change slots, which
    // take a field brought back to it as unchanged.
    QHash<QWidget *, Standing> m_standing;
};

#endif // DEVICEWIDGET_H
