#ifndef MAINDEVICEWIDGET_H
#define MAINDEVICEWIDGET_H

#include "editor/devicewidget.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>

class CommandWidget;
class CommonWidget;
class LogWidget;
class MeasureWidget;
class PVWidget;
class QDoubleSpinBox;
class QLabel;
class QLayout;
class QPushButton;
class QTabWidget;

// Base of the model editors: the editor page of one device node of the tree.
//
// Writing: a model editor registers, for every parameter it writes, the
// input widget (m_mapWriteTagWidget) and the HART command that carries it
// (m_mapTagFunction). Fields the user changes are collected in
// m_writeParameters; getWriteFunctionsList() asks the user, copies the
// fields' values into the device's parameter map (a field standing for a
// device value beyond its range leaves that value) and gives the commands in
// the order they are written, and execWriteFunctionsByList() writes them as
// one operation.
//
// Polling: followPolling() holds writing while the measurement page polls
// the device (m_pollingHoldsWrites, set and cleared there only); the write
// rule hasChangesToWrite() reads it, as may a model editor that follows
// several pollers, and the write button follows the rule again once
// polling stops.
//
// Metrology: the model editors set m_adjustMode when the user starts a
// procedure and leave it with completeAdjust(). Whatever else ends the
// editor's work on the device (the program closing, a new identification or
// a device reset, another page shown in the window, the editor going away)
// takes the device out of its metrology mode here and lets go of a loop
// current that this program fixed on it, which the device itself keeps
// (Device::isLoopCurrentFixed()); a model editor learns of every end of its
// procedure through metrologyLeft() (the editor destroyed without the
// window's leaveBeforeDeletion() excepted).
class MainDeviceWidget : public DeviceWidget
{
    Q_OBJECT

public:
    enum AdjustMode {
        Resistance = 0,
        Voltage = 1,
        Temperature = 2,
        Current = 3,
        LinePoints = 4,
        Ranges = 5,
        Sensor = 6,
        NoAdjust = 7
    };
    Q_ENUM(AdjustMode)

    MainDeviceWidget(QWidget *parent, Device *device);
    ~MainDeviceWidget() override;

    // Attaches the editor to a device of a port: the device's communication
    // log and its port's serial name changes are relayed by the editor's own
    // signals, and every page learns of the device through deviceChanged().
    void setItem(Device *device);

    // Keeps m_writeParameters: a field of the write table joins it when it
    // is marked changed and leaves it when it is refilled or written.
    void setFieldColorModified(QWidget *widget, bool modified) override;

    // True when the configuration has been read; otherwise tells the user to
    // read it first.
    bool IsReadedConfig();

    // The write commands of the changed fields, ascending with the range
    // command 35 last, after the user agreed and the fields' values were
    // copied into the parameter map. Empty while an operation runs, for a
    // write-protected device, when the user declines, when a changed field
    // shows no value, or when a command to be written carries a parameter
    // never read, loaded or typed.
    QList<int> getWriteFunctionsList();
    // Writes the commands as one operation, stopping at the first failure;
    // with additional, execAdditionalActions() follows a complete write.
    void execWriteFunctionsByList(QList<int> list, bool additional);
    // The follow-up a model editor needs after some writes, run inside the
    // write operation; it counts as a step only when it returns true.
    virtual bool execAdditionalActions();
    // Leaves the editor's metrology procedure; the base runs completeAdjust().
    virtual void completeAdjustParameter();

    // The metrology and service operations, each one operation of its own.
    // setFixedCurrent(0) ends the fixed-current mode of the loop.
    bool setFixedCurrent(float mA);
    void onAdjust4mA_clicked(QDoubleSpinBox *spinBox);
    void onAdjust20mA_clicked(QDoubleSpinBox *spinBox);
    // Sends an access code; the device's verdict is then in "adjust_code".
    bool sendAdjustCode(float code);
    // Takes the device out of its metrology mode (code 0; in current mode
    // the loop released too, when it is fixed); false, the procedure kept,
    // when the device did not confirm it.
    bool completeAdjust();
    // 0 restores the manufacturer settings, 1 saves the present ones as such.
    bool manufacturerSettings(int mode);
    void restoreManufacturerSettings();
    void saveManufacturerSettings();
    // The present primary variable as lower or upper range value.
    void saveRangeMinByPV();
    void saveRangeMaxByPV();

    // Ends the metrology procedure because the user leaves the editor (the
    // window shows another page, the program closes): the device is taken
    // out of its metrology mode and a fixed loop is released, with the status
    // line showing it, and the procedure ends even when the device did not
    // confirm. A loop that stays fixed is named in a box. Left while an
    // operation of the editor runs, the editor does all this once the
    // operation has ended, unless it is shown again before.
    void leaveMetrology();
    // The window is about to delete the editor (its device or port removed,
    // the tree replaced): the same end as leaveMetrology(), each command
    // waiting for its turn on the line behind a poll, before the editor
    // goes. A device that did not confirm the end of its procedure, or whose
    // loop stays fixed, is named in one box with the reason: the instrument
    // was left in metrology mode.
    void leaveBeforeDeletion();
    // The same where nobody can be asked and nothing shown: the editor goes
    // away without the window's leave, or the program ends on a signal or
    // without its display. The completion and the release are sent when the
    // line is free; while the window runs, a line in use is not waited for
    // (see mayEndOnLine()).
    void leaveMetrologyQuietly();

    // The editor holds nothing the user would lose with it: no operation,
    // poll or metrology procedure of it runs, this program keeps no loop
    // current of its device fixed, no field holds a change that was not
    // written, the measurement page has no results and its archive writer
    // no lines, and the command page holds nothing typed or received. The
    // window may then destroy the editor once another page is in front,
    // and make it again when the device is shown next: from the device,
    // which keeps its identity and values, and from view(). A model editor
    // with a procedure of its own adds it.
    virtual bool isIdle() const;
    // What the user sees of an idle editor beyond its device's state: the
    // identification accepted, the configuration read, the tab in front
    // and the measurement page's view (MeasureWidget::view()); empty when
    // it is what the editor showed when it was made, so that a large plant
    // keeps nothing for the devices only looked at. The window calls
    // restoreView() on every editor it makes, after its fields were
    // filled: an editor made again for the device takes the view of the
    // one released, and every editor's log page shows what the device
    // logged before it was made.
    QVariantMap view() const;
    void restoreView(const QVariantMap &view);
    // The archive lines the measurement page holds because writing them
    // failed (MeasureWidget::archiveBacklog()).
    QStringList archiveBacklog() const;
    // Stops polling and closes the archive as the editor goes: the reports
    // of the archive lines that could not be written.
    QStringList closeArchive();

signals:
    void appendLogMessage(int addr, QString msg);
    // The application is closing: the editor stops its device polling.
    void closeApplication();

public slots:
    // The identification page is about to forget the device's identity or
    // to reset the device, inside its own operation: the metrology
    // procedure ends and a fixed loop is released first.
    void onLeavingDevice();

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void operationEnded() override;

    // The shared pages of a model editor, as addStandardPages() made them.
    struct StandardPages
    {
        CommonWidget *common;
        MeasureWidget *measure;
    };

    // Builds the pages every model editor shows beside its own form: the
    // status line into statusLayout, the dynamic variables (m_pvWidget) and
    // identification pages side by side on stateTab, and the measurement,
    // log and command pages as the last tabs of tabs. They follow the
    // editor's device, buttons, changes and closing; the editor connects
    // the identification page's resetWidget() and updateButtons(bool) and
    // the measurement page's startPeriod(bool) to its own slots.
    StandardPages addStandardPages(QTabWidget *tabs, QWidget *stateTab, QLayout *statusLayout, int varCount,
                                   bool showAdditionalStatus, bool showSelfTest);
    // The rule of every write button: some changed field waits to be
    // written, the configuration has been read and the device is not
    // polled.
    bool hasChangesToWrite() const;
    // Enables the editor's write button as its rule says; the base has no
    // button.
    virtual void updateWriteButton();
    // Polling started (stopped false) or stopped: writing is held and the
    // metrology tab, if any, disabled; then both follow their rules again,
    // whatever was edited, read or written meanwhile.
    void followPolling(bool stopped, QWidget *metrologyTab);
    // The device's verdict on the access code just sent: true when it took
    // the code; otherwise the user is shown its answer.
    bool adjustCodeAccepted();
    // Fixes the loop at the field's current; the field then shows the
    // current the device fixed. A field that shows no current, or stands
    // for a device value beyond its range, is refused.
    bool setFixedCurrentFrom(QDoubleSpinBox *field);
    // Adds to the editor's fixed-current group the line that shows, while
    // this program holds the device's loop fixed, at which current.
    void showFixedLoopIn(QWidget *fixedCurrentGroup);
    // The output is trimmed only while the device drives the fixed current
    // of that end of the range: the field shows the current the device
    // reports, that end's trim button is enabled and the other end's not.
    void setCurrentForTrim(float mA, QDoubleSpinBox *shown, QPushButton *adjust, QPushButton *other);

    // A byte the device reported; 0 for a key it never sent, which looking
    // at it does not add to the device's saved parameters.
    int storedByte(const QString &key) const;
    // The keyboard focus is on the widget or inside it.
    bool hasFocusIn(QWidget *widget) const;
    // A number as the editor's fields show numbers, in the program's
    // language: in messages about them too.
    QString numberText(double value, char format = 'g', int precision = 6) const;

    // Called whenever the metrology procedure has ended (m_adjustMode is
    // NoAdjust again): the model editor returns its metrology pages to their
    // start. The base does nothing.
    virtual void metrologyLeft();

    PVWidget *m_pvWidget;
    bool m_hasReadedConfig;
    // The device guards its metrology mode with an access code (command
    // 170), as the maker's instruments do. An editor of devices without one
    // clears it: ending its procedure then only releases the loop. A member
    // rather than a virtual, since the destructor reads it too.
    bool m_hasAccessCode;
    QMap<QString, QWidget *> m_mapWriteTagWidget;
    QMap<QString, int> m_mapTagFunction;
    QSet<QString> m_writeParameters;
    AdjustMode m_adjustMode;
    bool m_pollingHoldsWrites;

private:
    // A field's value as it is to be written, or why none is taken.
    enum class FieldValue { Taken, NotTaken, NoValue };

    struct RangeOperation
    {
        const char *question;
        const char *title;
        int command;
        const char *entry;
    };

    bool askToWrite();
    bool collectFieldValues(QMap<QString, QVariant> *values);
    bool carriedValuesHeld(const QSet<int> &commands, const QMap<QString, QVariant> &values,
                           const QString &title);
    FieldValue fieldValue(QWidget *widget, const QString &name, QVariant *value) const;
    void unmarkFieldsOf(int command);

    bool runMetrologyCommand(const QString &title, const QString &key, const QVariant &value,
                             int command, bool notify, const std::function<void()> &onSuccess = {},
                             const std::function<void()> &onFailure = {});
    bool setTrimCurrent(float mA);
    void explainTrimLoop(float mA);
    void adjustCurrent(QDoubleSpinBox *spinBox, const QString &title, const QString &key, int command);
    void confirmManufacturerSettings(const QString &text, int mode);
    void saveRangeByPV(const RangeOperation &operation);

    bool completionConfirmed();
    bool leaveDevice(bool reportLoop);
    void leaveAfterOperation();
    bool releaseLoop();
    bool releaseTrimLoop();
    bool holdsDevice() const;
    bool mayEndOnLine() const;
    bool sendMetrologyEnd(AdjustMode mode);
    void endMetrologyProcedure();
    void showFixedLoop();
    QVariantMap currentView() const;

    QLabel *m_fixedLoopLabel = nullptr;
    // The user left the editor while its operation ran.
    bool m_leftDuringOperation = false;
    MeasureWidget *m_measureWidget = nullptr;
    CommonWidget *m_commonWidget = nullptr;
    CommandWidget *m_commandWidget = nullptr;
    LogWidget *m_logWidget = nullptr;
    // What the editor showed when the window had made it.
    QVariantMap m_viewAsMade;
};

#endif // MAINDEVICEWIDGET_H
