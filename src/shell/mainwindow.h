#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include "core/inputhold.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

class AppSettings;
class Device;
class MainDeviceWidget;
class Port;
class QComboBox;
class QLabel;
class QTreeWidgetItem;
class Server;
class ServerItem;
class Ui_MainWindow;

// The program's window: the tree of serial ports and devices beside the page
// of the current node (the help text for the top item, the port page for a
// port, the device's editor for a device). It owns the configuration tree,
// loads and saves the configuration file with a backup copy beside it, and
// runs the tool bar commands.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // How many editors of devices shown last stay made, whatever they hold.
    static constexpr int KeptEditors = 8;

    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    QList<Port *> ports() const;
    QStringList portNames() const;
    Port *portByName(const QString &name) const;
    Port *portBySerialName(const QString &serialName) const;

    // Adds the devices that the device search found, each to the port that
    // uses the serial device it answered on.
    void addFoundDevices(const QList<QVariantMap> &selection);

    bool okToContinue(bool askExit);
    bool loadConfigFile(const QString &fileName);
    bool saveConfigFile(const QString &fileName);
    bool backupConfigFile();
    bool rollbackBackupConfigFile();
    void serverModified();
    void updateActions();

signals:
    void firstEvent();
    // The window closes: every device editor stops its polling.
    void closeApplication();

public slots:
    void addItem();
    void deleteItem();
    void newTree(bool noQuestion);
    void newTree();
    void open();
    bool save();
    bool saveWithQuestion();
    bool saveAs();
    void changeSettings();
    void testDevice();
    void saveFactoryNumber();
    void help();
    void find();
    void currentTreeWidgetItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    void onLangSelectorIndexChanged(int index);
    void onServerLoaded();
    void onChanged();
    void onFirstEvent();
    // A signal ends the program: the status line says so, and so does a line
    // on standard error whatever the trace levels, while the devices are set
    // free.
    void showProgramEnding(int sig);
    // The display is gone and the window system ends the program
    // (ExitGuard): the same end as on a signal, told on standard error.
    void endWithoutDisplay();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void connectActions();
    void createServer();
    void createStatusBar();
    void addPortInTree(Port *port, bool select);
    void addDeviceInTree(Port *port, Device *device, bool select);
    MainDeviceWidget *createEditor(const QString &templateName);
    QWidget *pageOf(ServerItem *node);
    void showPage(QWidget *page);
    void dropIdleEditors(QWidget *leaving);
    void leaveEditorFor(QWidget *page);
    void updateDeviceStatusInTree(Device *device);
    void changeMarkChanged(Device *device);
    void markUnmodified();
    void updateServerStatusInTree(bool modified);
    void updateServerNameInTree();
    QTreeWidgetItem *topItem() const;
    ServerItem *currentNode() const;
    bool canRemove(ServerItem *node) const;
    QString freePortName(const QString &wanted) const;
    // What the user is about to do that closes archives.
    enum class Leaving { Removal, Closing };
    QStringList archiveBacklog(const QList<QWidget *> &pages) const;
    bool archiveBacklogMayGo(const QStringList &backlog, Leaving leaving);
    QStringList closeArchives(const QList<QWidget *> &pages);
    QStringList removePort(ServerItem *port);
    QStringList removeDevice(ServerItem *device);
    QStringList removePage(ServerItem *node);
    QStringList deletePage(QWidget *page);
    void reportLostArchiveLines(const QStringList &reports);
    void writeUnreadLostLines();
    QStringList removeAllPorts();
    void deleteTreeItem(QTreeWidgetItem *item);

    bool loadConfig();
    bool loadConfigData();
    void setDamagedConfigAside(bool loaded);
    void renameDamagedConfig(const QString &fileName, const QStringList &skipped);
    void copyDamagedConfig(const QString &fileName, const QByteArray &content, const QStringList &skipped);
    void keepUnreadableConfig(const QString &fileName, const QString &error);
    bool checkConfigFile(const QString &fileName, QString *reason) const;
    void setCurrentFile(const QString &fileName);
    void resetAllDeviceStatusAfterSave();
    void releaseFixedLoops();
    QString programEndingText() const;
    void endUnasked();
    void closeAfterOperations();
    void retryClose();
    void showError(const QString &title, const QString &text);
    void holdInputDuringOperations();
    void showInputNotice(InputHold::Notice notice, const QString &control);

    void applyAppSettings();
    void retranslateUi();
    void updateStatusBar();
    void updateWindowTitle();

    Ui_MainWindow *ui;
    AppSettings *m_settings;
    Server *m_rootServer;
    Server *m_server;
    QMap<ServerItem *, QTreeWidgetItem *> m_treeItems;
    // The page of each node: the help page, and a port's page or a device's
    // editor once the node has been shown (pageOf()). The stack holds the
    // page in front only; the others wait on the hidden shelf.
    QMap<ServerItem *, QWidget *> m_pages;
    QWidget *m_shelf;
    // The configuration as its file holds it (Server::save()).
    QVariantMap m_savedServer;
    // The device editors that left the front, the newest first.
    QList<QPointer<MainDeviceWidget>> m_recentEditors;
    // What each released editor showed beyond its device's state
    // (MainDeviceWidget::view()), for the editor made again.
    QHash<ServerItem *, QVariantMap> m_releasedViews;
    QLabel *m_statusLabel;
    QLabel *m_versionLabel;
    QComboBox *m_langSelector;
    QString m_curFile;
    QString m_appName;
    QString m_appTitle;
    // The file whose backup the last backupConfigFile() made; only its own
    // backup is ever restored over a file.
    QString m_backupOf;
    // A close request waits for the device operations to end.
    bool m_closePending = false;
    // The reports of lost archive lines in the box that stands now.
    QStringList m_unreadLostLines;
};

#endif // MAINWINDOW_H
