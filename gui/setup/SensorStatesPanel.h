#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

class QAbstractItemModel;
class QToolButton;
class QTreeView;
class SensorStatesProxyModel;
class TreeExpansion;

// What the two taut-wire state panels share: a tree of the units and their sensors
// or nodes, narrowed on request to active alarms and to the current workspace;
// disabled rows are never shown. The panels differ only in their form and the
// settings key of their header layout.
class SensorStatesPanel : public QWidget
{
    Q_OBJECT

public:
    ~SensorStatesPanel() override;

    // Filters the rows again after the model's rows changed in place; calls made in
    // one turn of the event loop filter once, on the next turn.
    void invalidate();

    // Caption of the current workspace, for the current-workspace filter.
    QString workspaceName;

public slots:
    void filtering();

protected:
    struct Controls
    {
        QTreeView *view;
        QToolButton *showAllAlarms;
        QToolButton *showCurrentWorkspace;
        QToolButton *showTable;
        QToolButton *printPreview;
    };

    SensorStatesPanel(QAbstractItemModel *model, const QString &settingsKey, QWidget *parent);
    // Called by the panel once its form is built.
    void setUpPanel(const Controls &controls);

private:
    void refilter();

    QPointer<QAbstractItemModel> model;
    SensorStatesProxyModel *proxy;
    QString m_settingsKey;
    Controls m_controls{};
    TreeExpansion *m_expansion = nullptr;
    QTimer m_refilterTimer;
};
