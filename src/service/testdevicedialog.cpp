#include "service/testdevicedialog.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QVBoxLayout>

TestDeviceDialog::TestDeviceDialog(QWidget *parent, Device *device)
    : QDialog(parent)
    , m_device(device)
{
    setObjectName(QStringLiteral("TestDeviceDialog"));
    resize(1149, 771);
    auto *buttonBox = new QDialogButtonBox(QDialogButtonBox::Close, this);
    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(buttonBox);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    retranslateUi();
}

TestDeviceDialog::~TestDeviceDialog() = default;

void TestDeviceDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QDialog::changeEvent(event);
}

void TestDeviceDialog::retranslateUi()
{
    setWindowTitle(tr("Device testing"));
}
