#include "gui/app/StationCallbacks.h"

#include "base/comms/DataCenter.h"
#include "base/model/AlarmVisualizer.h"
#include "base/services/Configuration.h"
#include "gui/app/MainWindow.h"
#include "gui/common/CurrentUser.h"
#include "gui/dialogs/CommonDlg.h"

#include <QCoreApplication>

void StationCallbacks::wireRouter(DataCenter &router)
{
    // A refused command says so to whoever clicked it; the router audits it as refused.
    router.setCommandRight([] {
        return authorize(SendCommand, QCoreApplication::translate("StationCallbacks", "send commands"), theMainWindow);
    });
    router.setGlobalCommandQuestion([] {
        CommonDlg dialog(theMainWindow);
        return dialog.globalCommand();
    });
}

void StationCallbacks::wirePresentation(AlarmVisualizer &presentation)
{
    presentation.setConditionSource(
        [] { return theConfiguration ? theConfiguration->alarmConditions : QList<AlarmCondition>(); });
    presentation.setAlarmSensorModeQuestion(
        [](const Node *row) { return theDataCenter && theDataCenter->alarmSensorModeOf(row); });
}
