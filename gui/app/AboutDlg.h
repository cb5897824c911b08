#pragma once

#include <QDialog>

#include <functional>

namespace Ui {
class AboutDlg;
}

// The about box: the product's name and version, and links to the maker's web site
// and e-mail address, which the desktop opens in its browser or mail program unless
// the owner says no program may be started now (a locked screen).
class AboutDlg : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDlg(QWidget *parent = nullptr);
    ~AboutDlg() override;

    // Asked at each link; unset, links open.
    void setLinksAllowed(std::function<bool()> allowed) { m_linksAllowed = std::move(allowed); }

protected:
    // The box never blocks the station's other windows, even while exec() holds
    // the caller.
    void showEvent(QShowEvent *event) override;

private slots:
    void openLink(QString url);

private:
    Ui::AboutDlg *ui;
    std::function<bool()> m_linksAllowed;
};
