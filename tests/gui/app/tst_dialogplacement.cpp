#include "base/comms/DataCenter.h"
#include "base/database/AppDatabase.h"
#include "gui/admin/SettingDlg.h"
#include "gui/admin/UserAdminDlg.h"
#include "gui/app/AboutDlg.h"
#include "gui/app/ActionManagerDlg.h"
#include "gui/app/Startup.h"
#include "gui/dialogs/TimerDlg.h"
#include "gui/logs/UserActionLogDlg.h"
#include "gui/logs/VChartDlg.h"
#include "gui/logs/VoltageDiagrammsDlg.h"
#include "gui/session/RightsGate.h"
#include "gui/setup/SetupDlgTWNC.h"
#include "gui/setup/SetupDlgTWS.h"

#include "TestSupport.h"

#include <QDialog>
#include <QMainWindow>
#include <QtTest>

#include <functional>
#include <memory>

using DialogMaker = std::function<QDialog *(QWidget *owner)>;
Q_DECLARE_METATYPE(DialogMaker)

namespace {

template <typename Dialog>
DialogMaker maker()
{
    return [](QWidget *owner) -> QDialog * { return new Dialog(owner); };
}

// A privileged window, which asks `rights` before its effects.
template <typename Dialog>
DialogMaker gatedMaker(const RightsGate &rights)
{
    return [&rights](QWidget *owner) -> QDialog * { return new Dialog(rights, owner); };
}

} // namespace

// Windows whose place the station does not choose open centred on the window they
// belong to; none opens in the screen's corner over the main window's menu bar.
class TestDialogPlacement : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void dialogOpensCentredOnItsOwner_data();
    void dialogOpensCentredOnItsOwner();

private:
    std::unique_ptr<TempAppDir> m_dir;
    std::unique_ptr<DataCenter> m_center;
    const RightsGate m_rights;
};

void TestDialogPlacement::initTestCase()
{
    Startup::initResources();
    m_dir = std::make_unique<TempAppDir>();
    QVERIFY(m_dir->installDatabase());
    QCOMPARE(AppDatabase::open(m_dir->file(QStringLiteral("velkor.db"))), QString());
    m_center = std::make_unique<DataCenter>();
}

void TestDialogPlacement::cleanupTestCase()
{
    m_center.reset();
    AppDatabase::close();
    m_dir.reset();
}

void TestDialogPlacement::dialogOpensCentredOnItsOwner_data()
{
    QTest::addColumn<DialogMaker>("make");
    QTest::newRow("user administration") << gatedMaker<UserAdminDlg>(m_rights);
    QTest::newRow("user-action log") << gatedMaker<UserActionLogDlg>(m_rights);
    QTest::newRow("taut-wire set-up") << gatedMaker<SetupDlgTWS>(m_rights);
    QTest::newRow("node-controller set-up") << gatedMaker<SetupDlgTWNC>(m_rights);
    QTest::newRow("action manager") << maker<ActionManagerDlg>();
    QTest::newRow("about box") << maker<AboutDlg>();
    QTest::newRow("voltage diagrams") << maker<VoltageDiagrammsDlg>();
    QTest::newRow("voltage chart") << maker<VChartDlg>();
    QTest::newRow("settings") << gatedMaker<SettingDlg>(m_rights);
    QTest::newRow("schedule") << maker<TimerDlg>();
}

void TestDialogPlacement::dialogOpensCentredOnItsOwner()
{
    QFETCH(DialogMaker, make);
    // In the middle of the screen, where even the widest dialog fits centred on it.
    QMainWindow owner;
    owner.setGeometry(100, 90, 600, 420);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));

    std::unique_ptr<QDialog> dialog(make(&owner));
    // No larger than it must be: the screen's edge must not move it.
    dialog->resize(dialog->minimumSizeHint().expandedTo(QSize(300, 200)));
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    const QPoint offset = dialog->frameGeometry().center() - owner.frameGeometry().center();
    QVERIFY2(offset.manhattanLength() <= 4, qPrintable(QStringLiteral("%1, %2").arg(offset.x()).arg(offset.y())));
}

QTEST_MAIN(TestDialogPlacement)
#include "tst_dialogplacement.moc"
