#include "gui/app/StationCallbacks.h"

#include "base/admin/UserRights.h"
#include "base/comms/DataCenter.h"
#include "base/model/AlarmVisualizer.h"
#include "base/services/Configuration.h"
#include "gui/app/MainWindow.h"
#include "gui/common/CurrentUser.h"
#include "gui/dialogs/CommonDlg.h"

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
