#include "gui/app/StationCallbacks.h"

#include "base/comms/DataCenter.h"
#include "base/model/AlarmVisualizer.h"
#include "base/settings/Configuration.h"
#include "gui/app/MainWindow.h"
#include "gui/dialogs/CommonDlg.h"
#include "gui/session/RightsGate.h"

#include <QCoreApplication>

void StationCallbacks::wireRouter(DataCenter &router, const RightsGate &rights)
{
    // A refused command says so to whoever clicked it; the router audits it as refused.
    router.setCommandRight([&rights] {
        return rights.authorize(SendCommand, QCoreApplication::translate("StationCallbacks", "send commands"),
                                theMainWindow);
    });
    router.setGlobalCommandQuestion([] {
        CommonDlg dialog(theMainWindow);
        return dialog.globalCommand();
    });
}

void StationCallbacks::wirePresentation(AlarmVisualizer &presentation)
{
    presentation.setConditionSource(
        [] { return theConfiguration ? &theConfiguration->alarmConditions : nullptr; });
    presentation.setAlarmSensorModeQuestion(
        [](const Node *row) { return theDataCenter && theDataCenter->alarmSensorModeOf(row); });
}
