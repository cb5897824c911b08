/*
 * Shows a filtered tree of unit and sensor states and keeps its header layout under a settings
 * key. The constructor puts the proxy over the model; setUpPanel must then run before filtering(),
 * which reads the controls and the expansion helper. Row changes reach the proxy through
 * invalidate() and a zero-interval timer.
 */
#include "gui/setup/SensorStatesPanel.h"

#include "base/model/SensorStatesProxyModel.h"
#include "gui/siteviews/PanelHeaderState.h"
#include "gui/siteviews/TreeExpansion.h"

#include <QHeaderView>
#include <QToolButton>
#include <QTreeView>

namespace {
constexpr int defaultNameWidth = 200;
}

SensorStatesPanel::SensorStatesPanel(QAbstractItemModel *model, const QString &settingsKey, QWidget *parent)
    : QWidget(parent)
    , model(model)
    , proxy(new SensorStatesProxyModel(this))
    , m_settingsKey(settingsKey)
{
    proxy->setSourceModel(model);
    m_refilterTimer.setSingleShot(true);
    m_refilterTimer.setInterval(0);
    connect(&m_refilterTimer, &QTimer::timeout, this, &SensorStatesPanel::refilter);
}

SensorStatesPanel::~SensorStatesPanel()
{
    // The view stays null when setUpPanel never ran, and then there is no layout to save.
    if (m_controls.view)
        PanelHeaderState::save(*m_controls.view->header(), m_settingsKey);
}

void SensorStatesPanel::setUpPanel(const Controls &controls)
{
    m_controls = controls;
    QHeaderView *header = controls.view->header();
    controls.view->setModel(proxy);
    m_expansion = new TreeExpansion(controls.view);
    if (!PanelHeaderState::restore(*header, m_settingsKey))
        header->resizeSection(0, defaultNameWidth);
    controls.printPreview->hide();
    controls.showTable->hide();
    connect(controls.showCurrentWorkspace, &QToolButton::clicked, this, &SensorStatesPanel::filtering);
    connect(controls.showAllAlarms, &QToolButton::clicked, this, &SensorStatesPanel::filtering);
    filtering();
}

void SensorStatesPanel::invalidate()
{
    if (!m_refilterTimer.isActive())
        m_refilterTimer.start();
}

void SensorStatesPanel::refilter()
{
    // Drops a pending timer run, so a direct call from filtering() is not followed by a second,
    // needless filtering.
    m_refilterTimer.stop();
    proxy->invalidate();
}

void SensorStatesPanel::filtering()
{
    proxy->filter = m_controls.showCurrentWorkspace->isChecked() ? workspaceName : QString();
    proxy->showAll = !m_controls.showAllAlarms->isChecked();
    refilter();
    m_expansion->start();
}
