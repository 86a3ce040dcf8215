#include "service/finddevicedialog.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QPushButton>
#include <QVBoxLayout>

QPointer<FindDeviceDialog> FindDeviceDialog::m_instance;

FindDeviceDialog::FindDeviceDialog(QWidget *parent)
    : QDialog(parent)
    , m_buttonBox(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
{
    setObjectName(QStringLiteral("FindDeviceDialog"));
    resize(816, 550);
    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(m_buttonBox);
    // Nothing found yet, so there is nothing to accept.
    m_buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);
    connect(m_buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    retranslateUi();
}

FindDeviceDialog::~FindDeviceDialog() = default;

FindDeviceDialog *FindDeviceDialog::instance(QWidget *parent)
{
    if (!m_instance)
        m_instance = new FindDeviceDialog(parent);
    return m_instance;
}

QList<QVariantMap> FindDeviceDialog::userSelection() const
{
    return {};
}

void FindDeviceDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QDialog::changeEvent(event);
}

void FindDeviceDialog::retranslateUi()
{
    setWindowTitle(tr("Search device ..."));
}
