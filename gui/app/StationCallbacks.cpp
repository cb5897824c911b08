#include "app/StationCallbacks.h"

#include "admin/UserRights.h"
#include "app/CurrentUser.h"
#include "app/MainWindow.h"
#include "comms/DataCenter.h"
#include "model/AlarmVisualizer.h"
#include "services/Configuration.h"
#include "services/widgets/CommonDlg.h"

void StationCallbacks::wireRouter(DataCenter &router)
{
    router.setCommandRight([] { return userHasRight(SendCommand, currentUserName); });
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
