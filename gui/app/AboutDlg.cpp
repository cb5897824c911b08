#include "gui/app/AboutDlg.h"

#include "gui/stationwindows/Prompt.h"
#include "ui_AboutDlg.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

// The maker's addresses are settings of the build (VELKOR_MAKER_WEBSITE and
// VELKOR_MAKER_EMAIL in CMake), so a reseller's build can carry its own.
#ifndef VELKOR_MAKER_WEBSITE
#error "VELKOR_MAKER_WEBSITE is set by the build"
#endif
#ifndef VELKOR_MAKER_EMAIL
#error "VELKOR_MAKER_EMAIL is set by the build"
#endif

AboutDlg::AboutDlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::AboutDlg)
{
    ui->setupUi(this);

    const QString website = QStringLiteral(VELKOR_MAKER_WEBSITE);
    const QString email = QStringLiteral(VELKOR_MAKER_EMAIL);
    ui->lblWebsite->setText(QStringLiteral("Website: <a href=\"%1\">%1</a>").arg(website.toHtmlEscaped()));
    connect(ui->lblWebsite, SIGNAL(linkActivated(QString)), this, SLOT(openLink(QString)));

    ui->lblName->setText(QStringLiteral("Velkor-palisor ") + QCoreApplication::applicationVersion());

    ui->lblEmail->setText(QStringLiteral("Email: <a href=\"mailto:%1?subject=Hello Velkor\">%1</a>")
                              .arg(email.toHtmlEscaped()));
    connect(ui->lblEmail, SIGNAL(linkActivated(QString)), this, SLOT(openLink(QString)));
}

AboutDlg::~AboutDlg()
{
    delete ui;
}

void AboutDlg::showEvent(QShowEvent *event)
{
    setWindowModality(Qt::NonModal);
    // The base centres the dialog on its owner.
    QDialog::showEvent(event);
}

void AboutDlg::openLink(QString url)
{
    // A browser or mail program started at a locked station would be a way out of it.
    if (m_linksAllowed && !m_linksAllowed()) {
        Prompt::information(this, windowTitle(), tr("While the screen is locked no other program is started."));
        return;
    }
    // Nothing to do when the desktop has no program for the link: the box stays as it is.
    QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode));
}
