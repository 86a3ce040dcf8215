#include "shell/mainwindow.h"
#include "ui_mainwindow.h"

#include "shell/application.h"
#include "shell/appsettings.h"
#include "models/brisa1widget.h"
#include "core/debugqt.h"
#include "core/eventpump.h"
#include "core/inputhold.h"
#include "editor/devicewidget.h"
#include "editor/loopcurrentrelease.h"
#include "editor/maindevicewidget.h"
#include "core/quitrequest.h"
#include "core/standarderror.h"
#include "core/systemerror.h"
#include "core/utils.h"
#include "models/defaultdevicewidget.h"
#include "device/device.h"
#include "hartcomm/hartport.h"
#include "measure/pollthread.h"
#include "shell/deviceadddialog.h"
#include "service/factorynumberdialog.h"
#include "service/finddevicedialog.h"
#include "shell/helpviewer.h"
#include "tree/port.h"
#include "models/quell7widget.h"
#include "shell/rtuporteditor.h"
#include "tree/server.h"
#include "shell/settingsdialog.h"
#include "service/testdevicedialog.h"
#include "models/toron2widget.h"
#include "shell/userdialogs.h"
#include "shell/widgetjudge.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>

#include <string.h>

#include <utility>

namespace {

const char Version[] = "1.2.23";
const char HelpFile[] = ":/doc/tessel.txt";
// How often a close request that waits for the device operations looks again.
const int CloseRetryMs = 100;
// How long the status line says that input was not taken or was dropped:
// long enough to be read after the operation, which the user may have
// watched on the device rather than on the screen.
const int InputNoticeMs = 15000;
// The lines of a list that a box shows readably.
const int MaxListedLines = 20;

enum NodeType { ServerNode = 1, PortNode = 2, DeviceNode = 3 };

ServerItem *nodeOf(QTreeWidgetItem *item)
{
    return item ? item->data(0, Qt::UserRole).value<ServerItem *>() : nullptr;
}

// A file that was written as a configuration: it reads and parses as one
// JSON object.
bool readConfigObject(const QString &fileName, QJsonObject *object, QString *reason)
{
    // Opening a FIFO would wait for a writer for good.
    const QFileInfo info(fileName);
    if (info.exists() && !info.isFile()) {
        *reason = MainWindow::tr("the file is not a regular file");
        return false;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = MainWindow::tr("the file can't be read (%1)").arg(SystemError::translated(file.errorString()));
        return false;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError) {
        *reason = MainWindow::tr("the file is not a JSON document (%1)").arg(error.errorString());
        return false;
    }
    if (!document.isObject()) {
        *reason = MainWindow::tr("the file holds no ports");
        return false;
    }
    *object = document.object();
    return true;
}

bool isConfigFile(const QString &fileName)
{
    QJsonObject object;
    QString reason;
    return readConfigObject(fileName, &object, &reason);
}

// Whether a device of the port has this long address, from the configuration
// or from an identification in this run.
bool hasDeviceWithLongAddress(Port *port, const QByteArray &longAddress)
{
    if (longAddress.isEmpty())
        return false;
    const QList<Device *> devices = port->devices();
    for (Device *device : devices) {
        if (device->hartAddress() == longAddress
            || device->deviceInfo().value(QStringLiteral("address")).toByteArray() == longAddress)
            return true;
    }
    return false;
}

QByteArray fileContent(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The date and time now, as the program's language writes them.
QString currentTimeText()
{
    return QLocale(Application::language()).toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
}

// "<name>.damaged", or with a number when that is taken. A copy of content
// takes the name of one that already holds it: a damaged file met at every
// start is kept once.
QString freeDamagedName(const QString &fileName, const QByteArray &content = QByteArray())
{
    QString name = fileName + QLatin1String(".damaged");
    for (int number = 2; QFileInfo::exists(name); ++number) {
        if (!content.isEmpty() && fileContent(name) == content)
            return name;
        name = fileName + QStringLiteral(".damaged.%1").arg(number);
    }
    return name;
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui_MainWindow)
    , m_settings(AppSettings::instance())
    , m_rootServer(nullptr)
    , m_server(nullptr)
    , m_statusLabel(nullptr)
    , m_versionLabel(nullptr)
    , m_langSelector(nullptr)
    , m_shelf(nullptr)
{
    m_appName = tr("Tessel");
    m_appTitle = tr("Vantrel. ") + m_appName;
    ui->setupUi(this);
    m_shelf = new QWidget(ui->stackedWidget->parentWidget());
    m_shelf->hide();
    connectActions();
    holdInputDuringOperations();
    createServer();

    ui->mainTabWidget->setCurrentIndex(0);
    ui->treeWidget->header()->hide();
    ui->splitter->setStretchFactor(0, 0);
    ui->splitter->setStretchFactor(1, 5);
    connect(ui->treeWidget, &QTreeWidget::currentItemChanged, this, &MainWindow::currentTreeWidgetItemChanged);

    createStatusBar();
    connect(m_server, &Server::loaded, this, &MainWindow::onServerLoaded);
    loadConfig();
    retranslateUi();

    connect(this, &MainWindow::firstEvent, this, &MainWindow::onFirstEvent, Qt::QueuedConnection);
    emit firstEvent();
}

// The pages go first: each device editor stops and joins its threads while
// its device and port still exist.
MainWindow::~MainWindow()
{
    disconnect(ui->treeWidget, nullptr, this, nullptr);
    endUnasked();
    const QList<QWidget *> pages = m_pages.values();
    m_pages.clear();
    qDeleteAll(pages);
    m_treeItems.clear();
    delete m_rootServer;
    delete ui;
}

// ---------------------------------------------------------------- the tree

void MainWindow::createServer()
{
    auto *top = new QTreeWidgetItem(ui->treeWidget->invisibleRootItem());

    m_rootServer = new Server(nullptr);
    m_rootServer->setName(QStringLiteral("serverRoot"));
    m_server = new Server(m_rootServer);
    m_rootServer->insertChild(0, m_server);
    m_server->setName(tr("Ports & Devices"));

    top->setText(0, m_server->m_name);
    top->setData(0, Qt::UserRole, QVariant::fromValue<ServerItem *>(m_server));
    m_treeItems.insert(m_server, top);

    auto *helpPage = new HelpViewer(this, false);
    helpPage->setContentFromFile(QString::fromLatin1(HelpFile));
    m_pages.insert(m_server, helpPage);
    ui->stackedWidget->addWidget(helpPage);
    ui->stackedWidget->setCurrentWidget(helpPage);
}

void MainWindow::onServerLoaded()
{
    DQ_INFO;
    const QList<Port *> portList = m_server->ports();
    for (Port *port : portList) {
        // A program asked to end does not build the items of a large tree.
        if (QuitRequest::isRequested())
            break;
        addPortInTree(port, false);
        const QList<Device *> deviceList = port->devices();
        for (Device *device : deviceList)
            addDeviceInTree(port, device, false);
    }
    QTreeWidgetItem *top = topItem();
    top->setSelected(true);
    if (ui->treeWidget->currentItem() == top)
        currentTreeWidgetItemChanged(top, top);
    else
        ui->treeWidget->setCurrentItem(top);
    updateActions();
}

void MainWindow::addPortInTree(Port *port, bool select)
{
    QTreeWidgetItem *top = topItem();
    if (!top)
        return;
    auto *item = new QTreeWidgetItem(top);
    item->setText(0, port->m_name);
    item->setData(0, Qt::UserRole, QVariant::fromValue<ServerItem *>(port));
    m_treeItems.insert(port, item);
    top->setExpanded(true);
    item->setExpanded(true);

    if (select)
        ui->treeWidget->setCurrentItem(item);
}

void MainWindow::addDeviceInTree(Port *port, Device *device, bool select)
{
    QTreeWidgetItem *portItem = m_treeItems.value(port);
    if (!portItem)
        return;
    auto *item = new QTreeWidgetItem(portItem);
    item->setText(0, device->m_name);
    item->setData(0, Qt::UserRole, QVariant::fromValue<ServerItem *>(device));
    m_treeItems.insert(device, item);

    if (select)
        ui->treeWidget->setCurrentItem(item);
}

// The page of a port or a device is made when its node is shown: a large
// plant opens with its tree alone, and no page's widgets fill the event
// queue with their polish and layout requests while it loads. A port's page
// then stays with its node; a device's editor stays while it is in front,
// among the recent ones or holds something of the user's
// (dropIdleEditors()).
QWidget *MainWindow::pageOf(ServerItem *node)
{
    if (QWidget *page = m_pages.value(node))
        return page;
    if (node->type() == PortNode) {
        auto *page = new RTUPortEditor(this);
        m_pages.insert(node, page);
        page->setItem(node);
        connect(page, &RTUPortEditor::changed, this, &MainWindow::onChanged);
        return page;
    }
    if (node->type() != DeviceNode)
        return nullptr;
    auto *device = static_cast<Device *>(node);
    MainDeviceWidget *editor = createEditor(device->deviceTemplateName());
    if (!editor)
        return nullptr;
    m_pages.insert(device, editor);
    editor->setItem(device);
    editor->showDeviceInfoInFields();
    // An editor made again shows what the released one showed.
    editor->restoreView(m_releasedViews.take(device));
    // Connected only now: filling the editor reports no change, and what
    // the filled editor keeps in its device (its archive's settings) is
    // what an unmodified configuration holds.
    if (!isWindowModified())
        m_savedServer = m_server->save();
    connect(editor, &DeviceWidget::changed, this, &MainWindow::onChanged);
    connect(editor, &DeviceWidget::changeMarkChanged, this, [this, device] { changeMarkChanged(device); });
    connect(this, &MainWindow::closeApplication, editor, &MainDeviceWidget::closeApplication);
    return editor;
}

// The stack holds the page in front alone, and the other pages wait on the
// shelf beside it: a stack sizes itself by every page it holds and, at each
// change of its page, walks every widget under it; with each device shown
// every later selection would cost more.
void MainWindow::showPage(QWidget *page)
{
    QStackedWidget *stack = ui->stackedWidget;
    QWidget *front = stack->currentWidget();
    if (page == front)
        return;
    stack->addWidget(page);
    stack->setCurrentWidget(page);
    if (front) {
        stack->removeWidget(front);
        front->setParent(m_shelf);
    }
}

// The editor that left the front becomes the newest of the recent ones:
// going back and forth between a few devices makes no editor anew. Beyond
// the newest KeptEditors, an editor that holds nothing the user would lose
// goes, keeping only what it shows beyond its device's state (a few
// values), and is made again from the device and that view when its device
// is shown next; showing every device of a large plant then leaves no
// editor behind for each. No page goes while an operation of any editor
// runs.
void MainWindow::dropIdleEditors(QWidget *leaving)
{
    QWidget *front = ui->stackedWidget->currentWidget();
    m_recentEditors.removeIf([front](const QPointer<MainDeviceWidget> &editor) {
        return editor.isNull() || editor == front;
    });
    auto *editor = qobject_cast<MainDeviceWidget *>(leaving);
    if (editor && editor != front)
        m_recentEditors.prepend(editor);
    if (DeviceWidget::anyActiveTransaction())
        return;
    for (int index = KeptEditors; index < m_recentEditors.size();) {
        MainDeviceWidget *old = m_recentEditors.at(index);
        if (old->isIdle()) {
            m_recentEditors.removeAt(index);
            ServerItem *node = m_pages.key(old);
            const QVariantMap view = old->view();
            // An idle editor's archive holds no lines to lose.
            removePage(node);
            if (!view.isEmpty())
                m_releasedViews.insert(node, view);
        } else {
            ++index;
        }
    }
}

MainDeviceWidget *MainWindow::createEditor(const QString &templateName)
{
    if (templateName == QLatin1String("Toron-C") || templateName == QLatin1String("Sabre-C"))
        return new Toron2Widget(this);
    if (templateName == QLatin1String("Brisa-1C"))
        return new Brisa1Widget(this);
    if (templateName == QLatin1String("Quell-7"))
        return new Quell7Widget(this);
    if (templateName == QLatin1String("General"))
        return new DefaultDeviceWidget(this);
    return nullptr;
}

void MainWindow::updateDeviceStatusInTree(Device *device)
{
    QTreeWidgetItem *item = m_treeItems.value(device);
    if (!item)
        return;
    QFont font = item->font(0);
    font.setWeight(device->hartDeviceID().isEmpty() ? QFont::Normal : QFont::Bold);
    item->setFont(0, font);
    item->setText(0, device->m_name + QLatin1Char(' ') + device->deviceTagsStateToShortString()
                         + device->comment());

    QColor color = Qt::black;
    if (device->m_tagState & (Device::StateRead | Device::StateWritten)) {
        if (device->m_errorCount > 0)
            color = Qt::red;
        else if (device->m_state == ServerItem::StateSucceeded)
            color = Qt::darkGreen;
    }
    item->setForeground(0, color);
}

// A device's fields stand as they stood again: the window is unmodified
// again when no editor holds a change and the configuration is the one its
// file holds, as when the user brought a polling address back by hand.
void MainWindow::changeMarkChanged(Device *device)
{
    updateDeviceStatusInTree(device);
    if (!isWindowModified() || !m_server)
        return;
    const QList<Port *> portList = m_server->ports();
    for (const Port *port : portList) {
        const QList<Device *> deviceList = port->devices();
        for (const Device *each : deviceList) {
            if (each->m_tagState & Device::StateChanged)
                return;
        }
    }
    if (m_server->save() != m_savedServer)
        return;
    setWindowModified(false);
    updateServerStatusInTree(false);
    updateActions();
}

// The configuration as its file holds it, loaded or saved.
void MainWindow::markUnmodified()
{
    setWindowModified(false);
    updateServerStatusInTree(false);
    m_savedServer = m_server ? m_server->save() : QVariantMap();
}

void MainWindow::updateServerStatusInTree(bool modified)
{
    QTreeWidgetItem *top = topItem();
    if (!top)
        return;
    QFont font = top->font(0);
    font.setWeight(modified ? QFont::Bold : QFont::Normal);
    font.setItalic(modified);
    top->setFont(0, font);
}

// Only the item's text follows the language: the node keeps its name, so a
// saved current item still matches.
void MainWindow::updateServerNameInTree()
{
    if (QTreeWidgetItem *top = topItem())
        top->setText(0, tr("Ports & Devices"));
    updateServerStatusInTree(isWindowModified());
}

void MainWindow::currentTreeWidgetItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous)
{
    Q_UNUSED(previous)
    ServerItem *node = nodeOf(current);
    if (!node)
        return;
    QWidget *page = pageOf(node);
    switch (node->type()) {
    case DeviceNode:
        updateDeviceStatusInTree(static_cast<Device *>(node));
        break;
    case PortNode:
        if (auto *portPage = qobject_cast<RTUPortEditor *>(page))
            portPage->updateButtons();
        break;
    default:
        break;
    }
    const QPointer<QWidget> leaving = ui->stackedWidget->currentWidget();
    leaveEditorFor(page);
    // The user may have chosen another item while the editor left its device.
    if (ui->treeWidget->currentItem() != current)
        return;
    if (page)
        showPage(page);
    dropIdleEditors(leaving);
    updateActions();
}

// The user leaves the device of the editor in front: it ends its metrology
// procedure on the device before the page goes.
void MainWindow::leaveEditorFor(QWidget *page)
{
    auto *leaving = qobject_cast<MainDeviceWidget *>(ui->stackedWidget->currentWidget());
    if (leaving && leaving != page)
        leaving->leaveMetrology();
}

void MainWindow::onFirstEvent()
{
    DQ_INFO << m_settings->currentItemName;
    const QString saved = m_settings->currentItemName;
    if (saved.isEmpty())
        return;
    QTreeWidgetItem *found = nullptr;
    const QList<Port *> portList = m_server->ports();
    for (Port *port : portList) {
        if (m_server->m_name + QLatin1Char('/') + port->m_name == saved) {
            found = m_treeItems.value(port);
            break;
        }
        const QList<Device *> deviceList = port->devices();
        for (Device *device : deviceList) {
            if (port->m_name + QLatin1Char('/') + device->m_name == saved) {
                found = m_treeItems.value(device);
                break;
            }
        }
    }
    if (found) {
        found->setSelected(true);
        ui->treeWidget->setCurrentItem(found);
    }
}

QTreeWidgetItem *MainWindow::topItem() const
{
    return ui->treeWidget->topLevelItem(0);
}

ServerItem *MainWindow::currentNode() const
{
    return nodeOf(ui->treeWidget->currentItem());
}

QList<Port *> MainWindow::ports() const
{
    return m_server->ports();
}

QStringList MainWindow::portNames() const
{
    return m_server->portNames();
}

Port *MainWindow::portByName(const QString &name) const
{
    return m_server->portByName(name);
}

Port *MainWindow::portBySerialName(const QString &serialName) const
{
    const QList<Port *> portList = m_server->ports();
    for (Port *port : portList) {
        if (port->serialName() == serialName)
            return port;
    }
    return nullptr;
}

// ------------------------------------------------------ configuration files

bool MainWindow::loadConfig()
{
    DQ_INFO << "begin";
    m_settings->load();
    const bool loaded = loadConfigData();
    applyAppSettings();
    setDamagedConfigAside(loaded);
    DQ_INFO << "end";
    return loaded;
}

// A configuration file that did not load whole is kept before any save can
// overwrite it, and the user is told why and what was skipped: a file that
// gave nothing is renamed aside, one that loaded in part is copied aside.
// A file that cannot be read is left alone and stops being the current
// file, so that a save asks for a name. An empty file holds nothing to keep.
void MainWindow::setDamagedConfigAside(bool loaded)
{
    const QString fileName = AppSettings::cfg_fn();
    const QFileInfo info(fileName);
    if (!info.isFile() || info.size() == 0)
        return;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        keepUnreadableConfig(fileName, SystemError::translated(file.errorString()));
        return;
    }

    QStringList skipped = m_settings->skippedAtLoad + m_server->skippedAtLoad();
    // A file that gave a tree was parsed as a configuration: only one that
    // gave none is parsed again to tell why.
    QJsonObject object;
    QString reason;
    if (m_settings->serverData.isEmpty() && !readConfigObject(fileName, &object, &reason)) {
        skipped = QStringList { reason };
        loaded = false;
    }
    if (skipped.isEmpty())
        return;
    const QByteArray content = file.readAll();
    file.close();
    if (loaded)
        copyDamagedConfig(fileName, content, skipped);
    else
        renameDamagedConfig(fileName, skipped);
}

void MainWindow::renameDamagedConfig(const QString &fileName, const QStringList &skipped)
{
    QString text = tr("Can't load the configuration from file '%1':\n%2")
                           .arg(fileName, UserDialogs::listText(skipped, MaxListedLines));
    const QString aside = freeDamagedName(fileName);
    if (QFile::rename(fileName, aside)) {
        text += QLatin1Char('\n') + tr("The file is kept as '%1'.").arg(aside);
    } else {
        text += QLatin1Char('\n') + tr("The file could not be kept aside; a save asks for a new file name.");
        setCurrentFile(QString());
    }
    DQ_WARN << text;
    showError(m_appName, text);
}

void MainWindow::copyDamagedConfig(const QString &fileName, const QByteArray &content, const QStringList &skipped)
{
    QString text = tr("Parts of the configuration file '%1' were skipped:\n%2")
                           .arg(fileName, UserDialogs::listText(skipped, MaxListedLines));
    const QString aside = freeDamagedName(fileName, content);
    QString error;
    if (QFile::exists(aside) || writeFileAtomically(aside, content, &error)) {
        text += QLatin1Char('\n') + tr("A copy of the file is kept as '%1'.").arg(aside);
    } else {
        text += QLatin1Char('\n') + tr("The file could not be copied to '%1' (%2); a save asks for a new file name.")
                                          .arg(aside, error);
        setCurrentFile(QString());
    }
    DQ_WARN << text;
    showError(m_appName, text);
}

void MainWindow::keepUnreadableConfig(const QString &fileName, const QString &error)
{
    const QString reason = tr("the file can't be read (%1)").arg(error);
    const QString text = tr("Can't load the configuration from file '%1':\n%2").arg(fileName, reason)
            + QLatin1Char('\n') + tr("The file is left as it is; a save asks for a new file name.");
    setCurrentFile(QString());
    DQ_WARN << text;
    showError(m_appName, text);
}

bool MainWindow::loadConfigData()
{
    DQ_INFO << "begin";
    // The load traces at the configuration's own levels, and what it skips
    // is said in the configuration's own language.
    DebugQt::instance()->set_flags(m_settings->traceFlags());
    Application::setLanguage(m_settings->language);
    const bool loaded = m_server->load(m_settings->serverData);
    if (loaded)
        setCurrentFile(AppSettings::cfg_fn());
    DQ_INFO << "end";
    return loaded;
}

void MainWindow::setCurrentFile(const QString &fileName)
{
    QString error;
    if (!AppSettings::set_cfg_fn(fileName, &error))
        showError(m_appName, tr("Cannot write file %1: %2").arg(AppSettings::startup_fn(), error));
    markUnmodified();
    m_curFile = AppSettings::cfg_fn().isEmpty() ? QStringLiteral("Untitled") : AppSettings::cfg_fn();
    updateWindowTitle();
}

void MainWindow::open()
{
    DQ_INFO;
    if (!okToContinue(false))
        return;
    const QString fileName = UserDialogs::instance()->openFileName(this, tr("Open cfg.."), AppSettings::cfg_dir());
    if (fileName.isEmpty())
        return;
    // A file that does not load must not cost the configuration in use.
    QString reason;
    if (!checkConfigFile(fileName, &reason)) {
        showError(m_appName, tr("Can't load the configuration from file '%1':\n%2").arg(fileName, reason));
        return;
    }
    if (!archiveBacklogMayGo(archiveBacklog(m_pages.values()), Leaving::Removal))
        return;
    loadConfigFile(fileName);
    markUnmodified();
    updateActions();
    updateStatusBar();
}

// What the tree accepts: a JSON object whose "srv" holds at least one port.
bool MainWindow::checkConfigFile(const QString &fileName, QString *reason) const
{
    QJsonObject object;
    if (!readConfigObject(fileName, &object, reason))
        return false;
    if (object.value(QStringLiteral("srv")).toObject().value(QStringLiteral("ports")).toArray().isEmpty()) {
        *reason = tr("the file holds no ports");
        return false;
    }
    return true;
}

bool MainWindow::loadConfigFile(const QString &fileName)
{
    DQ_INFO << fileName;
    newTree(true);
    m_settings->loadConfig(fileName);
    if (!loadConfigData())
        return false;
    applyAppSettings();
    setDamagedConfigAside(true);
    topItem()->setExpanded(true);
    onFirstEvent();
    return true;
}

void MainWindow::newTree()
{
    newTree(false);
}

// The current file stays: the next save writes the empty tree over it.
// Without noQuestion the user is asked first whether a modified
// configuration and archive lines that could not be written may go.
void MainWindow::newTree(bool noQuestion)
{
    DQ_INFO << noQuestion;
    if (!noQuestion
        && (!okToContinue(false) || !archiveBacklogMayGo(archiveBacklog(m_pages.values()), Leaving::Removal)))
        return;
    // The pages go before the top item is put in front: the editor in
    // front ends its work on its device as every editor that goes does.
    const QStringList lost = removeAllPorts();
    QTreeWidgetItem *top = topItem();
    top->setSelected(true);
    ui->treeWidget->setCurrentItem(top);
    reportLostArchiveLines(lost);
    serverModified();
    updateActions();
}

// Everything below the top item goes, in time linear in the tree: the pages
// first, then the tree items at once, then each device before its port.
// Returns what the archives of the pages could not write.
QStringList MainWindow::removeAllPorts()
{
    QWidget *helpPage = m_pages.take(m_server);
    const QList<QWidget *> pages = m_pages.values();
    m_pages.clear();
    m_pages.insert(m_server, helpPage);
    m_releasedViews.clear();
    QStringList lost;
    for (QWidget *page : pages)
        lost += deletePage(page);

    QTreeWidgetItem *top = topItem();
    qDeleteAll(top->takeChildren());
    m_treeItems.clear();
    m_treeItems.insert(m_server, top);

    const QList<Port *> portList = m_server->ports();
    for (Port *port : portList) {
        const QList<Device *> deviceList = port->devices();
        for (Device *device : deviceList) {
            const QPointer<Device> removed(device);
            port->removeDevice(device->m_name);
            if (removed)
                QCoreApplication::sendPostedEvents(removed, QEvent::DeferredDelete);
        }
    }
    m_server->clear();
    return lost;
}

bool MainWindow::okToContinue(bool askExit)
{
    UserDialogs *dialogs = UserDialogs::instance();
    if (isWindowModified()) {
        const QMessageBox::StandardButton answer = dialogs->message(
            this, QMessageBox::Warning, m_appName,
            tr("Configuration has been modified.\nDo you want to save your changes?"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes, QMessageBox::Cancel);
        if (answer == QMessageBox::Yes)
            return save();
        return answer == QMessageBox::No;
    }
    if (askExit) {
        const QMessageBox::StandardButton answer = dialogs->message(
            this, QMessageBox::Warning, m_appName, tr("Are you sure you want to exit the application ?"),
            QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel, QMessageBox::Cancel);
        return answer == QMessageBox::Yes;
    }
    return true;
}

bool MainWindow::saveWithQuestion()
{
    const QMessageBox::StandardButton answer = UserDialogs::instance()->message(
        this, QMessageBox::Warning, m_appName, tr("Do you want to save your configuration?"),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes, QMessageBox::Cancel);
    return answer == QMessageBox::Yes && save();
}

bool MainWindow::save()
{
    DQ_INFO;
    const QString fileName = AppSettings::cfg_fn();
    if (fileName.isEmpty())
        return saveAs();
    if (!backupConfigFile())
        return false;
    if (!saveConfigFile(fileName)) {
        rollbackBackupConfigFile();
        return false;
    }
    setCurrentFile(fileName);
    updateActions();
    resetAllDeviceStatusAfterSave();
    statusBar()->showMessage(tr("Configuration saved on %1").arg(currentTimeText()));
    return true;
}

// Writes a copy of the configuration; the window goes on with its file.
bool MainWindow::saveAs()
{
    DQ_INFO;
    const QString previous = AppSettings::cfg_fn();
    QString dir;
    if (!previous.isEmpty() && QFileInfo::exists(previous))
        dir = QFileInfo(previous).absolutePath();
    const QString fileName = UserDialogs::instance()->saveFileName(this, tr("Save As.."), dir);
    if (fileName.isEmpty())
        return false;
    if (!saveConfigFile(fileName)) {
        AppSettings::set_cfg_fn(previous);
        updateActions();
        return false;
    }
    setCurrentFile(previous);
    resetAllDeviceStatusAfterSave();
    statusBar()->showMessage(tr("Configuration saved on %1 in file %2")
                                 .arg(currentTimeText(), fileName));
    updateActions();
    return true;
}

bool MainWindow::saveConfigFile(const QString &fileName)
{
    DQ_INFO << fileName;
    m_settings->serverData = m_server->save();
    // The window's size and splitter go with every save; moving them is no
    // change of the configuration and marks nothing.
    m_settings->geometry = saveGeometry();
    m_settings->splitter = ui->splitter->saveState();
    if (ServerItem *node = currentNode()) {
        const QString parentName = node->m_parent ? node->m_parent->m_name : QString();
        m_settings->currentItemName = parentName + QLatin1Char('/') + node->m_name;
    }
    AppSettings::set_cfg_fn(fileName);
    QString reason;
    const bool saved = m_settings->save(&reason);
    if (!saved)
        showError(m_appName, tr("Config file write error!") + QLatin1Char('\n')
                                     + QStringLiteral("%1: %2").arg(fileName, reason));
    return saved;
}

// What the editors' fields hold is no part of the file: a change left to
// write keeps its mark.
void MainWindow::resetAllDeviceStatusAfterSave()
{
    const QList<Port *> portList = m_server->ports();
    for (Port *port : portList) {
        const QList<Device *> deviceList = port->devices();
        for (Device *device : deviceList) {
            device->clearFileData();
            device->m_tagState = Device::StateFromFile
                | (device->m_tagState & (Device::StateChanged | Device::StatePolled | Device::StateArchived));
            updateDeviceStatusInTree(device);
        }
    }
}

// Only a file that reads as a configuration replaces the backup: the backup
// of a file that is missing or was never a configuration stays as it is.
bool MainWindow::backupConfigFile()
{
    m_backupOf.clear();
    const QString fileName = AppSettings::cfg_fn();
    if (fileName.isEmpty())
        return false;
    if (!isConfigFile(fileName))
        return true;
    // The backup is replaced in one step: a copy that fails leaves the
    // older backup as it was.
    const QString backupName = fileName + QLatin1String(".bak");
    QFile file(fileName);
    QString error;
    bool copied = file.open(QIODevice::ReadOnly);
    if (!copied)
        error = SystemError::translated(file.errorString());
    else
        copied = writeFileAtomically(backupName, file.readAll(), &error);
    if (!copied) {
        const QString text = tr("can't copy file '%1' to '%2', '%3'").arg(fileName, backupName, error);
        DQ_INFO << text;
        showError(tr("Backup config file"), text);
        return false;
    }
    m_backupOf = fileName;
    return true;
}

// Restores the backup that the save just made, when the save changed the
// file. The file is replaced in one checked step, so a failure leaves it as
// it was rather than missing or cut short.
bool MainWindow::rollbackBackupConfigFile()
{
    const QString fileName = AppSettings::cfg_fn();
    if (fileName.isEmpty() || fileName != m_backupOf)
        return false;
    const QString backupName = fileName + QLatin1String(".bak");
    QFile backup(backupName);
    if (!backup.exists()) {
        showError(tr("Error"), tr("backup file '%1' not exists!").arg(backupName));
        return false;
    }
    QString errorText;
    if (!backup.open(QIODevice::ReadOnly)) {
        errorText = SystemError::translated(backup.errorString());
    } else {
        const QByteArray saved = backup.readAll();
        if (saved != fileContent(fileName))
            writeFileAtomically(fileName, saved, &errorText);
    }
    if (!errorText.isEmpty()) {
        const QString text = tr("can't copy file '%1' to '%2', '%3'").arg(backupName, fileName, errorText);
        DQ_INFO << text;
        showError(tr("Rollback config file"), text);
        return false;
    }
    return true;
}

// A backup that fails still marks the change: the save tries the backup
// again, so the change is never dropped without the question.
void MainWindow::serverModified()
{
    DQ_INFO;
    if (!isWindowModified())
        backupConfigFile();
    setWindowModified(true);
    updateServerStatusInTree(true);
    updateActions();
    updateStatusBar();
}

// A page names its own node: its operation may end while another node is
// in front.
void MainWindow::onChanged()
{
    DQ_INFO;
    setWindowModified(true);
    ServerItem *node = m_pages.key(qobject_cast<QWidget *>(sender()), currentNode());
    QTreeWidgetItem *item = m_treeItems.value(node);
    if (node && item) {
        if (node->type() == PortNode)
            item->setText(0, node->m_name);
        else if (node->type() == DeviceNode)
            updateDeviceStatusInTree(static_cast<Device *>(node));
    }
    serverModified();
}

// A close request that comes while a device operation runs (the window
// manager's close reaches the window even inside a transaction) opens no box:
// a box would hold the operation, and every poller of its line, until it is
// answered. The window says it closes afterwards, and then asks as usual,
// once what the user gave before the request has run and no box of it
// stands; what the user gives after the request waits for the answer and
// goes if the window closes (InputHold).
//
// Archive lines that could not be written are asked about before the
// configuration: the default keeps the window, so a technician who goes to
// free the disk answers nothing else, and no save onto that disk is tried
// first. Agreeing to lose them is agreeing to exit; the plain question
// whether to exit is not asked again. The archives are closed while the
// window still stands, and what they lost all the same is listed.
void MainWindow::closeEvent(QCloseEvent *event)
{
    if (DeviceWidget::anyActiveTransaction()) {
        event->ignore();
        closeAfterOperations();
        return;
    }
    const QStringList backlog = archiveBacklog(m_pages.values());
    const bool closes = archiveBacklogMayGo(backlog, Leaving::Closing) && okToContinue(backlog.isEmpty());
    InputHold::instance()->closeSettled(closes);
    if (!closes) {
        event->ignore();
        return;
    }
    emit closeApplication();
    releaseFixedLoops();
    reportLostArchiveLines(closeArchives(m_pages.values()));
    event->accept();
}

void MainWindow::closeAfterOperations()
{
    if (m_closePending)
        return;
    m_closePending = true;
    InputHold::instance()->closeAsked();
    statusBar()->showMessage(tr("The window closes when the running device operation has finished."));
    QTimer::singleShot(CloseRetryMs, this, &MainWindow::retryClose);
}

void MainWindow::retryClose()
{
    if (DeviceWidget::anyActiveTransaction() || InputHold::instance()->holdsInputBeforeClose()
        || QApplication::activeModalWidget()) {
        QTimer::singleShot(CloseRetryMs, this, &MainWindow::retryClose);
        return;
    }
    m_closePending = false;
    statusBar()->clearMessage();
    close();
}

// The editors have let go of their devices' loops; a device without an
// editor may still have one fixed (by a device test whose release failed).
void MainWindow::releaseFixedLoops()
{
    const QList<Port *> portList = m_server->ports();
    for (Port *port : portList) {
        const QList<Device *> deviceList = port->devices();
        for (Device *device : deviceList) {
            if (!qobject_cast<MainDeviceWidget *>(m_pages.value(device)))
                LoopCurrentRelease::release(this, device);
        }
    }
}

// Painted at once: the event loop is quitting, and the window stays while
// the devices are set free. Whoever started the program from a terminal
// reads there that another key is not needed; the key's echo may stand at
// the start of the line.
void MainWindow::showProgramEnding(int sig)
{
    const QString text = programEndingText();
    statusBar()->showMessage(text);
    statusBar()->repaint();
    const QByteArray start = StandardError::isTerminal() ? "\nSIG" : "SIG";
    StandardError::writeLine(start + sigabbrev_np(sig) + ": " + text.toUtf8());
    writeUnreadLostLines();
}

// Nothing can be shown any more: standard error alone says that the program
// ends, and why. The process ends at once afterwards, without the
// destructors of the pollers and of the serial lines, wherever they belong
// (the tree, a page's live readings, a search in progress): the pollers stop
// and every line closes here, so that no lock file names a serial device in
// use after it.
void MainWindow::endWithoutDisplay()
{
    StandardError::writeLine((tr("The connection to the display is lost.") + QLatin1Char(' ')
                              + programEndingText()).toUtf8());
    writeUnreadLostLines();
    endUnasked();
    const QuitRequest::Exemption exemption;
    PollThread::stopEvery();
    HartPort::closeEvery();
}

// The text holds whether or not a loop is fixed: an exchange that fixes one
// may still be under way.
QString MainWindow::programEndingText() const
{
    return tr("The program is ending: it first releases any loop current it fixed. Please wait.");
}

// An end nobody can be asked about: a signal, the display gone. The pages'
// polling stops and their archives close, the lines they could not write
// named on standard error whatever the trace levels; each editor takes its
// device out of its metrology mode; and every loop this program fixed is let
// go, also one fixed without an editor or abandoned in the middle of an
// exchange - all under the quit exemption, before the ports go. After the
// user's close, which did all this with its questions, nothing is left to do.
void MainWindow::endUnasked()
{
    const QList<QWidget *> pages = m_pages.values();
    const QStringList lost = closeArchives(pages);
    for (const QString &report : lost)
        StandardError::writeLine(report.toUtf8());
    for (QWidget *page : pages) {
        if (auto *editor = qobject_cast<MainDeviceWidget *>(page))
            editor->leaveMetrologyQuietly();
    }
    const QList<Port *> portList = m_server->ports();
    for (Port *port : portList) {
        const QList<Device *> deviceList = port->devices();
        for (Device *device : deviceList)
            LoopCurrentRelease::releaseAtExit(device);
    }
}

void MainWindow::showError(const QString &title, const QString &text)
{
    UserDialogs::instance()->message(this, QMessageBox::Critical, title, text);
}

// What the user gives the window while a device operation runs waits for
// its end (EventPump), and runs then if it still acts on what the user saw
// (WidgetJudge tells). The status line says that input waits as long as
// something the user gave during an operation waits, and for a while when
// input was not taken, naming the control that changed or could not take
// it, or was dropped with Escape.
void MainWindow::holdInputDuringOperations()
{
    winId();
    EventPump::holdInputOf(windowHandle());
    static const WidgetJudge judge;
    InputHold::instance()->setJudge(&judge);
    connect(InputHold::instance(), &InputHold::notice, this, &MainWindow::showInputNotice);
}

void MainWindow::showInputNotice(InputHold::Notice notice, const QString &control)
{
    const QString waiting = tr("A device operation is running: what you type or click takes effect when it has finished.");
    switch (notice) {
    case InputHold::Notice::InputWaits:
        statusBar()->showMessage(waiting);
        break;
    case InputHold::Notice::ControlChanged:
        statusBar()->showMessage(tr("Input given during or right after the operation was not taken: \"%1\" had "
                                    "changed meanwhile.")
                                         .arg(control),
                                 InputNoticeMs);
        break;
    case InputHold::Notice::ControlCouldNotTake:
        statusBar()->showMessage(tr("Input given during or right after the operation was not taken: \"%1\" could "
                                    "not take it.")
                                         .arg(control),
                                 InputNoticeMs);
        break;
    case InputHold::Notice::FocusMoved:
        statusBar()->showMessage(tr("Input given during or right after the operation was not taken: the focus had "
                                    "moved to \"%1\".")
                                         .arg(control),
                                 InputNoticeMs);
        break;
    case InputHold::Notice::InputNotTaken:
        statusBar()->showMessage(tr("Input given during or right after the operation was not taken: the window had "
                                    "changed or could not take it."),
                                 InputNoticeMs);
        break;
    case InputHold::Notice::InputDiscarded:
        statusBar()->showMessage(tr("Escape: input given during the operation is discarded."), InputNoticeMs);
        break;
    case InputHold::Notice::None:
        if (statusBar()->currentMessage() == waiting)
            statusBar()->clearMessage();
        break;
    }
}

// ---------------------------------------------------------------- commands

void MainWindow::connectActions()
{
    connect(ui->actionNew, &QAction::triggered, this, qOverload<>(&MainWindow::newTree));
    connect(ui->actionOpen, &QAction::triggered, this, &MainWindow::open);
    connect(ui->actionSave, &QAction::triggered, this, &MainWindow::saveWithQuestion);
    connect(ui->actionSaveAs, &QAction::triggered, this, &MainWindow::saveAs);
    connect(ui->actionFind, &QAction::triggered, this, &MainWindow::find);
    connect(ui->actionAdd, &QAction::triggered, this, &MainWindow::addItem);
    connect(ui->actionRemove, &QAction::triggered, this, &MainWindow::deleteItem);
    connect(ui->actionSettings, &QAction::triggered, this, &MainWindow::changeSettings);
    connect(ui->actionTest, &QAction::triggered, this, &MainWindow::testDevice);
    connect(ui->actionHelp, &QAction::triggered, this, &MainWindow::help);
}

// A port or device that is polled or archived keeps its node: its editor's
// threads are working on it.
bool MainWindow::canRemove(ServerItem *node) const
{
    if (!node)
        return false;
    if (node->type() == PortNode) {
        auto *port = static_cast<Port *>(node);
        return !port->hasArchivatedDevices() && !port->hasPeriodicallyRequestedDevices();
    }
    if (node->type() == DeviceNode)
        return !(static_cast<Device *>(node)->m_tagState & (Device::StatePolled | Device::StateArchived));
    return false;
}

void MainWindow::updateActions()
{
    ui->actionSave->setEnabled(isWindowModified());
    ServerItem *node = currentNode();
    const int type = node ? node->type() : 0;
    ui->actionAdd->setEnabled(type == ServerNode || type == PortNode);
    ui->actionRemove->setEnabled(canRemove(node));
    ui->actionTest->setEnabled(type == DeviceNode && canRemove(node)
                               && !static_cast<Device *>(node)->hartDeviceID().isEmpty());
}

// Every run ends as a structural change, also when nothing was added.
void MainWindow::addItem()
{
    DQ_INFO;
    ServerItem *node = currentNode();
    if (node && node->type() == ServerNode) {
        Port *port = m_server->addPort(QStringLiteral("Port %1").arg(m_server->portCount()), -1);
        addPortInTree(port, true);
    } else if (node && node->type() == PortNode) {
        auto *port = static_cast<Port *>(node);
        DeviceAddDialog dialog(this);
        dialog.setFont(m_settings->font);
        if (UserDialogs::instance()->exec(&dialog) == QDialog::Accepted) {
            const QMap<QString, QString> selection = dialog.userSelection();
            for (auto it = selection.cbegin(); it != selection.cend(); ++it) {
                if (Device *device = port->addDevice(it.key(), it.value(), -1))
                    addDeviceInTree(port, device, true);
            }
        }
    }
    serverModified();
}

void MainWindow::deleteItem()
{
    ServerItem *node = currentNode();
    if (!canRemove(node))
        return;
    QList<QWidget *> pages { m_pages.value(node) };
    if (node->type() == PortNode) {
        const QList<Device *> deviceList = static_cast<Port *>(node)->devices();
        for (Device *device : deviceList)
            pages.append(m_pages.value(device));
    }
    if (!archiveBacklogMayGo(archiveBacklog(pages), Leaving::Removal))
        return;
    reportLostArchiveLines(node->type() == PortNode ? removePort(node) : removeDevice(node));
}

// The lines the archives of the pages hold because writing them failed,
// one text a file with its count.
QStringList MainWindow::archiveBacklog(const QList<QWidget *> &pages) const
{
    QStringList backlog;
    for (QWidget *page : pages) {
        if (auto *editor = qobject_cast<MainDeviceWidget *>(page))
            backlog += editor->archiveBacklog();
    }
    return backlog;
}

// Removing editors whose archives hold lines that could not be written, or
// closing the window, loses those lines: the user is asked first, with each
// file and its count, and keeping them is the default. Nothing is asked
// while no archive holds such lines.
bool MainWindow::archiveBacklogMayGo(const QStringList &backlog, Leaving leaving)
{
    if (backlog.isEmpty())
        return true;
    const QString files = backlog.join(QLatin1Char('\n'));
    const QString text = leaving == Leaving::Closing
            ? tr("These archive lines could not be written yet:\n%1\n\n"
                 "Closing the window now loses them. Close all the same?")
                      .arg(files)
            : tr("These archive lines could not be written yet:\n%1\n\n"
                 "Removing the devices now loses them. Remove all the same?")
                      .arg(files);
    return UserDialogs::instance()->warning(this, tr("Archive lines not written"), text,
                                            QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::No)
            == QMessageBox::Yes;
}

// Stops the pages' polling and closes their archives: what the archives
// could not write, one report a file. An archive closed before reports
// nothing again.
QStringList MainWindow::closeArchives(const QList<QWidget *> &pages)
{
    QStringList lost;
    for (QWidget *page : pages) {
        if (auto *editor = qobject_cast<MainDeviceWidget *>(page))
            lost += editor->closeArchive();
    }
    return lost;
}

QStringList MainWindow::removeDevice(ServerItem *node)
{
    auto *device = static_cast<Device *>(node);
    DQ_INFO << device->m_name;
    const bool hadEditor = qobject_cast<MainDeviceWidget *>(m_pages.value(device));
    // The editor goes first, joining its threads while the device exists;
    // it lets go of the device's loop itself and names one that stays fixed.
    const QStringList lost = removePage(device);
    // A loop fixed without an editor is not left fixed behind a device the
    // tree no longer shows.
    if (!hadEditor)
        LoopCurrentRelease::release(this, device);
    deleteTreeItem(m_treeItems.take(device));
    // The port defers the deletion; it is carried out here, so that no device
    // outlives the port it refers to when that port goes next.
    const QPointer<Device> removed(device);
    device->port()->removeDevice(device->m_name);
    if (removed)
        QCoreApplication::sendPostedEvents(removed, QEvent::DeferredDelete);
    serverModified();
    return lost;
}

QStringList MainWindow::removePort(ServerItem *node)
{
    auto *port = static_cast<Port *>(node);
    DQ_INFO << port->m_name;
    QStringList lost = removePage(port);
    const QList<Device *> deviceList = port->devices();
    for (Device *device : deviceList)
        lost += removeDevice(device);
    deleteTreeItem(m_treeItems.take(port));
    m_server->removePort(port->m_name);
    serverModified();
    return lost;
}

// An editor that goes takes its archive with it: what the archive could
// not write by then is returned.
QStringList MainWindow::removePage(ServerItem *node)
{
    m_releasedViews.remove(node);
    QWidget *page = m_pages.take(node);
    if (!page)
        return QStringList();
    disconnect(page, nullptr, this, nullptr);
    return deletePage(page);
}

// Every page the window drops goes here. An editor first ends its work on
// its device as the user's leaving does, waiting for the line, while it may
// still be in front; a device left in metrology mode is named then. What
// the page's archive could not write is returned, one report a file.
QStringList MainWindow::deletePage(QWidget *page)
{
    if (auto *editor = qobject_cast<MainDeviceWidget *>(page))
        editor->leaveBeforeDeletion();
    const QStringList lost = closeArchives({ page });
    ui->stackedWidget->removeWidget(page);
    delete page;
    return lost;
}

// Every file with the lines it lost, in a box that shows them whole. An end
// that takes the box away unread (a signal, the display gone) names them on
// standard error instead: the archives are closed, and its own look finds
// nothing left to name.
void MainWindow::reportLostArchiveLines(const QStringList &reports)
{
    if (reports.isEmpty())
        return;
    m_unreadLostLines = reports;
    UserDialogs::instance()->warning(this, tr("Archive lines lost"), reports.join(QStringLiteral("\n\n")));
    m_unreadLostLines.clear();
}

void MainWindow::writeUnreadLostLines()
{
    const QStringList reports = std::exchange(m_unreadLostLines, {});
    for (const QString &report : reports)
        StandardError::writeLine(report.toUtf8());
}

void MainWindow::deleteTreeItem(QTreeWidgetItem *item)
{
    if (!item)
        return;
    if (QTreeWidgetItem *parentItem = item->parent())
        parentItem->removeChild(item);
    delete item;
}

void MainWindow::find()
{
    DQ_INFO;
    // The search drives the serial devices through a channel of its own; a
    // line that a polled device keeps open is not offered to it.
    QStringList busy;
    const QList<Port *> portList = m_server->ports();
    for (Port *port : portList) {
        if (port->closeLine() != Port::LineDone || port->hasPeriodicallyRequestedDevices())
            busy << port->serialName();
    }
    FindDeviceDialog *dialog = FindDeviceDialog::instance(this);
    dialog->setBusySerialDevices(busy);
    dialog->setFont(m_settings->font);
    if (UserDialogs::instance()->exec(dialog) != QDialog::Accepted)
        return;
    const QList<QVariantMap> selection = dialog->userSelection();
    dialog->clearUserSelection();
    addFoundDevices(selection);
}

void MainWindow::addFoundDevices(const QList<QVariantMap> &selection)
{
    DQ_INFO << selection.size();
    QTreeWidgetItem *previous = ui->treeWidget->currentItem();
    const bool selectNew = selection.size() == 1;
    int added = 0;
    for (const QVariantMap &found : selection) {
        const QString serialName = found.value(QStringLiteral("port")).toString();
        Port *port = portBySerialName(serialName);
        const QByteArray longAddress = found.value(QStringLiteral("address")).toByteArray();
        if (port && hasDeviceWithLongAddress(port, longAddress))
            continue;
        if (!port) {
            port = m_server->addPort(freePortName(serialName), -1);
            if (!port)
                continue;
            port->setSerialName(serialName);
            addPortInTree(port, false);
        }
        const int address = found.value(QStringLiteral("polling_address")).toInt();
        const QString templateName = found.value(QStringLiteral("template")).toString();
        Device *device = port->addDevice(templateName, templateName, -1);
        if (!device)
            continue;
        device->setAddress(address);
        device->setDeviceInfo(QStringLiteral("polling_address"), address);
        for (const char *key : { "address", "tag", "descriptor", "date" })
            device->setDeviceInfo(QLatin1String(key), found.value(QLatin1String(key)));
        device->updateDeviceName();
        addDeviceInTree(port, device, selectNew);
        ++added;
    }
    if (!selectNew)
        ui->treeWidget->setCurrentItem(previous ? previous : topItem());
    if (added > 0)
        serverModified();
}

// The wanted name when no port bears it, else the first free "Port %1".
QString MainWindow::freePortName(const QString &wanted) const
{
    QString name = wanted;
    for (int number = m_server->portCount(); m_server->portByName(ServerItem::validName(name)); ++number)
        name = QStringLiteral("Port %1").arg(number);
    return name;
}

void MainWindow::testDevice()
{
    ServerItem *node = currentNode();
    if (!node || node->type() != DeviceNode)
        return;
    auto *device = static_cast<Device *>(node);
    if (device->hartDeviceID().isEmpty())
        return;
    TestDeviceDialog dialog(this, device);
    connect(&dialog, &TestDeviceDialog::changed, this, &MainWindow::onChanged);
    UserDialogs::instance()->exec(&dialog);
    disconnect(&dialog, &TestDeviceDialog::changed, this, &MainWindow::onChanged);
}

// Each write of the dialog leaves in the parameter map the identity the
// device then reports, the one asked for or another: the editor shows it,
// and a changed one is to be saved with the configuration.
void MainWindow::saveFactoryNumber()
{
    ServerItem *node = currentNode();
    if (!node || node->type() != DeviceNode)
        return;
    auto *device = static_cast<Device *>(node);
    const QByteArray longAddress = device->hartAddress();
    FactoryNumberDialog dialog(this, device);
    UserDialogs::instance()->exec(&dialog);
    const bool changed = device->hartAddress() != longAddress;
    if (!dialog.m_bSaved && !changed)
        return;
    if (auto *editor = qobject_cast<DeviceWidget *>(m_pages.value(node)))
        editor->showDeviceInfoInFields();
    if (changed)
        onChanged();
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::ShiftModifier;
    if (event->key() == Qt::Key_F && (event->modifiers() & both) == both)
        saveFactoryNumber();
    else
        QMainWindow::keyPressEvent(event);
}

void MainWindow::changeSettings()
{
    DQ_INFO;
    SettingsDialog dialog(this);
    dialog.setFont(m_settings->font);
    dialog.setSettings(*m_settings);
    if (UserDialogs::instance()->exec(&dialog) != QDialog::Accepted)
        return;
    *m_settings = dialog.settings();
    // The window keeps its present size and splitter position.
    m_settings->geometry.clear();
    m_settings->splitter.clear();
    applyAppSettings();
    setWindowModified(true);
    updateActions();
}

void MainWindow::help()
{
    HelpViewer viewer(nullptr, true);
    viewer.setContentFromFile(QString::fromLatin1(HelpFile));
    viewer.setFont(m_settings->font);
    UserDialogs::instance()->exec(&viewer);
}

// ------------------------------------------------- settings, status, title

void MainWindow::applyAppSettings()
{
    DQ_INFO << "begin";
    DebugQt::instance()->set_flags(m_settings->traceFlags());
    Application::setLanguage(m_settings->language);
    {
        const QSignalBlocker blocker(m_langSelector);
        m_langSelector->setCurrentIndex(m_langSelector->findData(m_settings->language));
    }

    if (!m_settings->geometry.isEmpty())
        restoreGeometry(m_settings->geometry);
    if (!m_settings->splitter.isEmpty())
        ui->splitter->restoreState(m_settings->splitter);

    if (!m_settings->font.family().isEmpty()) {
        ui->mainTabWidget->setFont(m_settings->font);
        DQ_INFO << m_settings->font.toString();
    } else {
        m_settings->font = ui->mainTabWidget->font();
        DQ_INFO << "default font";
    }

    m_server->m_bPrimaryMaster = m_settings->bPrimaryMaster;
    DQ_INFO << "end";
}

void MainWindow::createStatusBar()
{
    m_statusLabel = new QLabel(this);
    m_statusLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_statusLabel->setIndent(50);
    m_versionLabel = new QLabel(this);

    // The language comes from the settings; the selector stays hidden.
    m_langSelector = new QComboBox(this);
    const QStringList languages = Application::availableLanguages();
    for (const QString &key : languages)
        m_langSelector->addItem(QLocale::languageToString(QLocale(key).language()), key);
    connect(m_langSelector, &QComboBox::currentIndexChanged, this, &MainWindow::onLangSelectorIndexChanged);

    statusBar()->addPermanentWidget(m_statusLabel);
    statusBar()->addPermanentWidget(m_versionLabel);
    statusBar()->addPermanentWidget(m_langSelector);
    m_langSelector->hide();
}

void MainWindow::onLangSelectorIndexChanged(int index)
{
    const QString key = m_langSelector->itemData(index).toString();
    Application::setLanguage(key);
    m_settings->language = key;
    setWindowModified(true);
}

void MainWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        retranslateUi();
    }
    QMainWindow::changeEvent(event);
}

void MainWindow::retranslateUi()
{
    updateServerNameInTree();
    m_versionLabel->setText(tr("Version: %1").arg(QLatin1String(Version)));
    updateStatusBar();
    updateWindowTitle();
}

void MainWindow::updateStatusBar()
{
    m_statusLabel->setText(tr("ports: %1, devices: %2").arg(m_server->portCount()).arg(m_server->deviceCount()));
}

void MainWindow::updateWindowTitle()
{
    m_appName = tr("Tessel");
    m_appTitle = tr("Vantrel. ") + m_appName;
    setWindowTitle(tr("%1 - [*]%2").arg(m_appTitle, m_curFile));
}

