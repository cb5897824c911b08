/*
 * Hands the router and the alarm presentation lambdas that work out each answer when called, from
 * the rights, a dialog or the globals.
 */
#include "gui/app/StationCallbacks.h"

#include "base/comms/DataCenter.h"
#include "base/model/AlarmVisualizer.h"
#include "base/settings/Configuration.h"
#include "gui/dialogs/CommonDlg.h"
#include "gui/session/RightsGate.h"

#include <QCoreApplication>

// The lambdas copy `dialogParent` but hold `rights` by reference.
void StationCallbacks::wireRouter(DataCenter &router, const RightsGate &rights, DialogParent dialogParent)
{
    // A refused command says so to whoever clicked it; the router audits it as refused.
    router.setCommandRight([&rights, dialogParent] {
        return rights.authorize(SendCommand, QCoreApplication::translate("StationCallbacks", "send commands"),
                                dialogParent());
    });
    router.setGlobalCommandQuestion([dialogParent] {
        CommonDlg dialog(dialogParent());
        return dialog.globalCommand();
    });
}

void StationCallbacks::wirePresentation(AlarmVisualizer &presentation)
{
    // While no configuration exists the answer is null, as a member's address cannot be taken
    // through a null pointer.
    presentation.setConditionSource(
        [] { return theConfiguration ? &theConfiguration->alarmConditions : nullptr; });
    // Without a registry, no row counts as in alarm-sensor mode.
    presentation.setAlarmSensorModeQuestion(
        [](const Node *row) { return theDataCenter && theDataCenter->alarmSensorModeOf(row); });
}
