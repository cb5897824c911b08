#include "gui/dialogs/CommonDlg.h"

#include "base/admin/Accounts.h"
#include "base/comms/ControlUnitAbstract.h"
#include "base/comms/DataCenter.h"
#include "base/comms/TimerEntry.h"
#include "base/model/ElementTreeProxyModel.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "base/vocabulary/Characters.h"
#include "base/vocabulary/Velkor.h"
#include "gui/delegates/CharacterBound.h"
#include "gui/dialogs/AlarmConfirmPage.h"
#include "gui/map/GraphicsHelperClass.h"
#include "gui/platform/propertybrowser/QtTreePropertyBrowser.h"
#include "gui/properties/PropertySet.h"
#include "gui/properties/VariantManager.h"
#include "gui/session/RightsGate.h"
#include "gui/siteviews/SiteTrees.h"
#include "gui/stationwindows/Prompt.h"
#include "ui_CommonDlg.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

enum Page {
    UserPage,
    LoginPage,
    ActionPage,
    NodePage,
    WorkspacePage,
    AlarmPage,
    GlobalCommandPage,
    TimerPage,
    EnergizerPage
};

struct CommandChoice
{
    const char *text;
    Velkor::CommandSend command;
};

// The commands a map action button may send to an element, by element type.
QVector<CommandChoice> commandsFor(int nodeType)
{
    using namespace Velkor;
    switch (nodeType) {
    case NodeType::Workspace:
        return {{"All EnergizersActive", ActivateAllEnerg}, {"EnergizersHi/Lo", LowVoltageZoneAllEnerg},
                {"ClrAlms", ClrAlms}};
    case NodeType::Stage:
        return {{"SoundAlarmActive", SoundAlarmActive}, {"EnergizersActive", ActivateAllEnerg},
                {"EnergizersHi/Lo", LowVoltageZoneAllEnerg}, {"ClrAlms", ClrAlms}};
    case NodeType::Energizer:
        return {{"ActivateEnerg", ActivateEnerg},         {"ActivateEnergZone1", ActivateEnergZone1},
                {"ActivateEnergZone2", ActivateEnergZone2}, {"LowVoltageEnerg", LowVoltageEnerg},
                {"LowVoltageZone1", LowVoltageZone1},     {"LowVoltageZone2", LowVoltageZone2},
                {"ClrAlms", ClrAlms}};
    case NodeType::IOCard:
        return {{"ActivateRelay1", ActivateRelay1}, {"ActivateRelay2", ActivateRelay2},
                {"ActivateRelay3", ActivateRelay3}, {"ActivateRelay4", ActivateRelay4},
                {"ActivateRelay5", ActivateRelay5}, {"ActivateRelay6", ActivateRelay6},
                {"ActivateRelay7", ActivateRelay7}, {"ActivateRelay8", ActivateRelay8}};
    case NodeType::TWSUnit:
        return {{"SoundAlarmActive", SoundAlarmActive}, {"ClrAlms", ClrAlms}};
    default:
        return {};
    }
}

struct NodeKind
{
    const char *title;
    bool ElementTreeProxyModel::*flag;
    int requiredType;
    const char *name;
};

// The kinds of element the node selection page asks for, by the selectNode argument.
const NodeKind *nodeKindOf(int kind)
{
    static const NodeKind kinds[] = {
        {QT_TRANSLATE_NOOP("CommonDlg", "Select IOCard"), &ElementTreeProxyModel::showIOCards, NodeType::IOCard,
         "IOCard"},
        {QT_TRANSLATE_NOOP("CommonDlg", "Select Energizer"), &ElementTreeProxyModel::showEnergizers,
         NodeType::Energizer, "Energizer"},
        {QT_TRANSLATE_NOOP("CommonDlg", "Select Fence"), &ElementTreeProxyModel::showFence, NodeType::Line, "Fence"},
        {QT_TRANSLATE_NOOP("CommonDlg", "Select Sensor"), &ElementTreeProxyModel::showTautWire, NodeType::TWSensor,
         "Sensor"},
    };
    return kind >= 1 && kind <= 4 ? &kinds[kind - 1] : nullptr;
}

QString captionOf(const Node *node)
{
    return node ? node->data(0).toString() : QString();
}

} // namespace

CommonDlg::CommonDlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::CommonDlg)
{
    ui->setupUi(this);
    for (QLineEdit *name : {ui->edtUser, ui->edtWorkspaceCaption, ui->edtTaskName})
        CharacterBound::apply(name, Velkor::MaxNameLength);
    connect(ui->btnOK, SIGNAL(clicked()), this, SLOT(clickOK()));
    alarmPage = new AlarmConfirmPage(this, {ui->stackedWidget, ui->page_6, ui->alarmTable, ui->chkSoundOn});
    connect(alarmPage, &AlarmConfirmPage::writeUserActionLogList, this, &CommonDlg::writeUserActionLogList);
    connect(alarmPage, &AlarmConfirmPage::soundSwitched, this, &CommonDlg::soundSwitched);
}

CommonDlg::~CommonDlg()
{
    // Nobody may refresh a panel that has gone.
    if (energizerPanel)
        emit energizerPanelGoing(energizerPanel);
    delete ui;
}

QString CommonDlg::login()
{
    ui->stackedWidget->setCurrentIndex(LoginPage);
    ui->edtUseName->clear();
    ui->edtPassword->clear();
    setWindowTitle(QCoreApplication::applicationName());
    // As high as the page needs with the fonts at hand, never cut off: the other
    // pages, taller, do not count.
    for (int page = 0; page < ui->stackedWidget->count(); ++page) {
        if (page != LoginPage)
            ui->stackedWidget->widget(page)->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    }
    layout()->activate();
    setFixedHeight(std::max(140, sizeHint().height()));

    const bool confirmed = exec() == QDialog::Accepted;
    const QString name = ui->edtUseName->text();
    const QString password = ui->edtPassword->text();
    // The typed password has no further use; the dialog may outlive the login.
    ui->edtPassword->clear();
    m_loginRefused = false;
    if (!confirmed)
        return QString();
    if (!Accounts::checkLogin(name, password)) {
        m_loginRefused = true;
        reject();
        return QString();
    }
    accept();
    return name;
}

void CommonDlg::userProperties(int idUser, const RightsGate &rights)
{
    userId = idUser;
    ui->stackedWidget->setCurrentIndex(UserPage);
    ui->edtPass1->clear();
    ui->edtPass2->clear();
    if (idUser != 0) {
        setWindowTitle(tr("User editing"));
        Accounts::Fields stored;
        if (Accounts::readAccount(idUser, stored)) {
            // A longer name, stored before names were bounded, is shown whole: saving
            // it asks for a shorter one instead of cutting it without a word.
            CharacterBound::apply(ui->edtUser,
                                  std::max(Velkor::MaxNameLength, Velkor::characterCount(stored.name)));
            ui->edtUser->setText(stored.name);
            ui->chkActiveUser->setChecked(stored.active);
            // A number that names no role selects none: saving then asks for one
            // instead of quietly making the account an Installer.
            ui->cbRole->setCurrentIndex(stored.role >= 0 && stored.role < ui->cbRole->count() ? stored.role : -1);
        }
    } else {
        setWindowTitle(tr("Add new user"));
    }
    // A store that is refused (a name taken, the last user administrator) says why
    // and shows the page again with what was typed.
    while (exec() == QDialog::Accepted && !saveUser(rights)) {
    }
    // The typed passwords have no further use.
    ui->edtPass1->clear();
    ui->edtPass2->clear();
}

CommandAction CommonDlg::selectAction()
{
    ui->stackedWidget->setCurrentIndex(ActionPage);
    setWindowTitle(tr("Button action selecting"));
    setFixedHeight(400);
    setFixedWidth(500);

    proxy = new ElementTreeProxyModel(this);
    proxy->showDevices = true;
    proxy->setSourceModel(workspaceTreeModel);
    ui->treeTarget->setModel(proxy);
    ui->treeTarget->expandAll();
    // Follows the current row, whether the operator clicks or uses the keyboard, so
    // that the list always offers the commands of the row that becomes the target.
    connect(ui->treeTarget->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &CommonDlg::showCommands);
    // The list starts with the first top-level row's commands; that row is the target
    // until the operator picks another.
    ui->treeTarget->setCurrentIndex(proxy->index(0, 0));

    CommandAction action;
    if (exec() == QDialog::Rejected)
        return action;

    Node *node = proxyNode(ui->treeTarget->currentIndex());
    // The highlighted row is the operator's choice. The current item is not: the list
    // makes its first row current merely by taking the focus as the dialog closes.
    QListWidgetItem *chosen = ui->listAction->selectedItems().value(0);
    if (!chosen || !node) {
        setResult(QDialog::Rejected);
        return action;
    }
    action.node = node;
    if (node->type == NodeType::Workspace) {
        action.siteUuid = QUuid(node->data(2).toString());
    } else {
        ControlUnitAbstract *unit = theDataCenter ? theDataCenter->unitOfNode(node) : nullptr;
        if (unit)
            action.siteUuid = unit->siteUuid();
        const bool site = node->type == NodeType::Stage || node->type == NodeType::TWSUnit
                          || node->type == NodeType::TWNCUnit;
        action.devNo = site ? 0 : node->address();
    }
    action.command = Velkor::CommandSend(chosen->data(Qt::UserRole).toInt());
    return action;
}

void CommonDlg::showCommands(const QModelIndex &index)
{
    ui->listAction->clear();
    const Node *node = proxyNode(index);
    if (!index.isValid() || !node)
        return;
    for (const CommandChoice &choice : commandsFor(node->type)) {
        auto *item = new QListWidgetItem(QString::fromLatin1(choice.text), ui->listAction);
        item->setData(Qt::UserRole, int(choice.command));
    }
}

Node *CommonDlg::selectNode(int kind, const Node *site)
{
    proxy = new ElementTreeProxyModel(this);
    proxy->siteFilter = site;
    nodeKind = kind;
    ui->stackedWidget->setCurrentIndex(NodePage);
    if (const NodeKind *wanted = nodeKindOf(kind)) {
        proxy->*wanted->flag = true;
        setWindowTitle(tr(wanted->title));
    }
    // The flag is in place before the proxy first filters.
    proxy->setSourceModel(workspaceTreeModel);
    ui->treeView->setModel(proxy);
    ui->treeView->expandAll();
    if (exec() == QDialog::Rejected)
        return nullptr;
    return proxyNode(ui->treeView->currentIndex());
}

void CommonDlg::workspaceSetup(QString &caption, QString &backgroundImage)
{
    connect(ui->btnSelectImage, &QToolButton::clicked, this, &CommonDlg::selectFile);
    setWindowTitle(tr("Workspace setup"));
    setFixedHeight(300);
    setFixedWidth(440);
    ui->edtWorkspaceCaption->setText(caption);
    ui->stackedWidget->setCurrentIndex(WorkspacePage);
    if (exec() == QDialog::Rejected)
        return;
    caption = ui->edtWorkspaceCaption->text();
    backgroundImage = ui->edtFileName->text();
}

void CommonDlg::selectFile()
{
    ui->edtFileName->setText(Prompt::openFileName(ui->page_5, tr("Choose a file")));
}

int CommonDlg::globalCommand()
{
    setWindowTitle(tr("Global command"));
    ui->stackedWidget->setCurrentIndex(GlobalCommandPage);
    for (XYZ_SwitchButton *zoneSwitch : {ui->btnZ1OnOff, ui->btnZ2OnOff, ui->btnZ1HiLow, ui->btnZ2HiLow}) {
        zoneSwitch->setColor(Qt::red);
        zoneSwitch->setValue(true);
    }
    for (XYZ_SwitchButton *levelSwitch : {ui->btnZ1HiLow, ui->btnZ2HiLow}) {
        levelSwitch->setTextOn(tr("Hi"));
        levelSwitch->setTextOff(tr("Lo"));
    }
    if (exec() == QDialog::Rejected)
        return -1;
    return (ui->btnZ1OnOff->value() ? 1 : 0) | (ui->btnZ2OnOff->value() ? 2 : 0)
           | (ui->btnZ1HiLow->value() ? 4 : 0) | (ui->btnZ2HiLow->value() ? 8 : 0);
}

void CommonDlg::editTimer(TimerEntry &entry)
{
    connect(ui->btnSelectCard, &QPushButton::clicked, this, &CommonDlg::selectCard);
    setWindowTitle(tr("Timer setting"));
    ControlUnitAbstract *unit = theDataCenter ? theDataCenter->unitBySiteUuid(entry.siteUuid) : nullptr;
    if (Node *site = unit ? unit->siteNode() : nullptr) {
        ui->edtQX5->setText(captionOf(site));
        ui->edtQX5->setToolTip(site->data(2).toString());
    }
    ui->stackedWidget->setCurrentIndex(TimerPage);
    ui->edtTaskName->setText(entry.name);
    ui->tpFrom->setDateTime(entry.from);
    ui->tpTo->setDateTime(entry.to);
    ui->chkActive->setChecked(entry.active);
    ui->chckMon->setChecked(entry.dayMon);
    ui->chckTue->setChecked(entry.dayTue);
    ui->chckWed->setChecked(entry.dayWed);
    ui->chckThu->setChecked(entry.dayThu);
    ui->chckFri->setChecked(entry.dayFri);
    ui->chckSat->setChecked(entry.daySat);
    ui->chckSun->setChecked(entry.daySun);
    ui->edtCardNo->setText(QString::number(entry.devNo));
    ui->edtCardName->setText(entry.devName);
    if (entry.command >= Velkor::ActivateRelay1 && entry.command <= Velkor::ActivateRelay8)
        ui->spnRelayNo->setValue(entry.command - Velkor::ActivateRelay0);

    if (exec() == QDialog::Rejected)
        return;
    entry.name = ui->edtTaskName->text();
    entry.from = ui->tpFrom->dateTime();
    entry.to = ui->tpTo->dateTime();
    entry.active = ui->chkActive->isChecked();
    entry.dayMon = ui->chckMon->isChecked();
    entry.dayTue = ui->chckTue->isChecked();
    entry.dayWed = ui->chckWed->isChecked();
    entry.dayThu = ui->chckThu->isChecked();
    entry.dayFri = ui->chckFri->isChecked();
    entry.daySat = ui->chckSat->isChecked();
    entry.daySun = ui->chckSun->isChecked();
    entry.siteUuid = QUuid(ui->edtQX5->toolTip());
    entry.eqType = 3;
    entry.devNo = ui->edtCardNo->text().toInt();
    entry.devName = ui->edtCardName->text();
    entry.command = Velkor::CommandSend(Velkor::ActivateRelay0 + ui->spnRelayNo->value());
}

void CommonDlg::selectCard()
{
    CommonDlg cardDialog(this);
    if (Node *card = cardDialog.selectNode(1)) {
        const Node *site = card->parent();
        ui->edtQX5->setText(captionOf(site));
        ui->edtQX5->setToolTip(site ? site->data(2).toString() : QString());
        ui->edtCardName->setText(captionOf(card));
        ui->edtCardNo->setText(QString::number(card->address()));
    }
}

void CommonDlg::addAlarm(Node *stateRow)
{
    alarmPage->addAlarm(stateRow);
}

void CommonDlg::addLinkAlarm(const QString &text)
{
    alarmPage->addLinkAlarm(text);
}

void CommonDlg::keepAlarmPageOnTop(bool onTop)
{
    alarmPage->keepOnTop(onTop);
}

void CommonDlg::keyPressEvent(QKeyEvent *event)
{
    // Keys never close the dialog or press a default button; the one exception is
    // Return in the log-in page's password field. On the alarm pop-up Return, Enter
    // and Space press only the button the operator has moved to (Tab, after a click
    // on the pop-up), and Escape never dismisses unseen alarms.
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const int page = ui->stackedWidget->currentIndex();
    if (returnKey && page == LoginPage && ui->edtPassword->hasFocus())
        ui->btnOK->click();
}

void CommonDlg::clickOK()
{
    switch (ui->stackedWidget->currentIndex()) {
    case UserPage:
        if (passwordsAcceptable())
            accept();
        return;
    case NodePage:
        if (selectedNodeAcceptable())
            accept();
        return;
    case AlarmPage:
        alarmPage->confirm();
        return;
    default:
        accept();
    }
}

bool CommonDlg::passwordsAcceptable()
{
    const QString password = ui->edtPass1->text();
    // A text in either field means a new password, and the two must agree: a typed
    // repetition is never ignored because the first field was left empty.
    if (password != ui->edtPass2->text()) {
        Prompt::warning(this, tr("Error"), tr("Passwords does not match!"));
        return false;
    }
    // An existing user keeps the stored password when none is typed.
    if (password.isEmpty() && userId == 0) {
        Prompt::warning(this, tr("Error"), tr("Passwords can not be empty!"));
        return false;
    }
    return true;
}

bool CommonDlg::saveUser(const RightsGate &rights)
{
    // The page may have stayed open while the right to administer users went: nothing
    // is stored, and the page closes.
    if (!rights.authorize(EditUsers, tr("administer users"), this)) {
        reject();
        return true;
    }
    const QString name = ui->edtUser->text();
    const Accounts::Fields fields{name, ui->edtPass1->text(), ui->chkActiveUser->isChecked(),
                                  ui->cbRole->currentIndex()};
    QString refusal;
    switch (Accounts::saveAccount(userId, fields)) {
    case Accounts::ChangeResult::Done:
        // Audited once stored, so the log never tells of a change that did not happen.
        emit writeUserActionLog(QStringLiteral("UserControl"),
                                (userId == 0 ? QStringLiteral("New user %1 added")
                                             : QStringLiteral("Properties of user %1 is changed"))
                                    .arg(name));
        return true;
    case Accounts::ChangeResult::EmptyName:
        refusal = tr("User name can not be empty!");
        break;
    case Accounts::ChangeResult::NameTooLong:
        refusal = tr("User name can be at most %1 characters long!").arg(Velkor::MaxNameLength);
        break;
    case Accounts::ChangeResult::Duplicate:
        refusal = tr("User with the name %1 already exists!").arg(name);
        break;
    case Accounts::ChangeResult::EmptyPassword:
        refusal = tr("Passwords can not be empty!");
        break;
    case Accounts::ChangeResult::UnknownRole:
        refusal = tr("Select the role of the user!");
        break;
    case Accounts::ChangeResult::LastUserAdministrator:
        refusal = tr("This is the last active user allowed to edit users:\n"
                     "it must stay active and keep that right.");
        break;
    case Accounts::ChangeResult::HashFailed:
    case Accounts::ChangeResult::StatementFailed:
        refusal = tr("The user could not be saved.");
        break;
    }
    Prompt::warning(this, tr("Error"), refusal);
    return false;
}

bool CommonDlg::selectedNodeAcceptable()
{
    const Node *node = proxyNode(ui->treeView->currentIndex());
    const NodeKind *wanted = nodeKindOf(nodeKind);
    const int requiredType = wanted ? wanted->requiredType : int(NodeType::IOCard);
    if (node && node->type == requiredType)
        return true;
    Prompt::warning(this, tr("Error"), tr("You must select %1").arg(wanted ? wanted->name : ""));
    return false;
}

Node *CommonDlg::proxyNode(const QModelIndex &proxyIndex) const
{
    if (!proxy || !proxyIndex.isValid())
        return nullptr;
    return TreeModel::nodeOf(proxy->mapToSource(proxyIndex));
}

void CommonDlg::showEnergizerProperty(QGraphicsItem *item)
{
    const GraphicsHelperClass *line = item ? GraphicsHelperClass::of(item) : nullptr;
    Node *element = line ? line->node() : nullptr;
    // The line hangs under a sector or gate, which hangs under its energizer.
    for (int step = 0; step < 2 && element; ++step)
        element = element->parent();
    if (!element || (element->type != NodeType::Energizer && element->type != NodeType::Gate))
        return;

    setWindowTitle(tr("Energizer property %1").arg(element->data(0).toString()));
    ui->verticalLayout->setContentsMargins(0, 0, 0, 0);
    ui->verticalLayout->setSpacing(0);
    setFixedWidth(250);
    setFixedHeight(450);
    ui->stackedWidget->setCurrentIndex(EnergizerPage);
    ui->btnOK->hide();
    ui->btnCancel->hide();
    delete ui->horizontalLayout;
    ui->horizontalLayout = nullptr;

    auto *browser = new QtTreePropertyBrowser(ui->page_9);
    energizerManager = std::make_unique<VariantManager>();
    PropertySet *panel = energizerPanel = new PropertySet(this);
    panel->currentNode = element;
    panel->browser = browser;
    panel->manager = energizerManager.get();
    connect(energizerManager.get(), &QtVariantPropertyManager::valueChanged, this,
            [this, panel](QtProperty *property, const QVariant &value) {
                emit energizerPanelEdited(panel, property, value);
            });

    auto *pageLayout = new QVBoxLayout(ui->page_9);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    pageLayout->addWidget(browser);

    // The page shows one element; once the element tree lets it go it may be
    // destroyed at any time, so the page goes first.
    if (workspaceTreeModel) {
        connect(workspaceTreeModel, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                &CommonDlg::closeIfElementLeaves);
        connect(workspaceTreeModel, &QAbstractItemModel::modelAboutToBeReset, this, &QWidget::close);
        connect(workspaceTreeModel, &QObject::destroyed, this, &QWidget::close);
    }
    setAttribute(Qt::WA_DeleteOnClose);
    show();
    emit energizerPanelShown(panel);
}

void CommonDlg::closeIfElementLeaves(const QModelIndex &parent, int first, int last)
{
    const auto *model = qobject_cast<const TreeModel *>(sender());
    const Node *element = energizerPanel ? energizerPanel->node() : nullptr;
    for (int row = first; model && element && row <= last; ++row) {
        const Node *leaving = model->nodeFromIndex(model->index(row, 0, parent));
        if (leaving && (leaving == element || leaving->isAncestorOf(element))) {
            close();
            return;
        }
    }
}
