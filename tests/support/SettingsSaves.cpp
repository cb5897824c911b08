/*
 * Makes the asynchronous save look like a plain call: written() registers a callback and runs the
 * event loop until it has answered.
 */
#include "SettingsSaves.h"

#include "base/settings/Configuration.h"

#include <QObject>
#include <QTest>

namespace SettingsSaves {

QString save(VelkorPalisor::Configuration &configuration)
{
    configuration.saveSettings();
    return written(configuration);
}

QString written(VelkorPalisor::Configuration &configuration)
{
    bool answered = false;
    QString problem;
    // The callback writes to the two locals above; declared after them, the context is destroyed
    // before them.
    QObject context;
    configuration.whenSettingsSaved(&context, [&answered, &problem](const QString &answer) {
        answered = true;
        problem = answer;
    });
    // A limit only against a hang: the answer comes with the writer's next event.
    if (!QTest::qWaitFor([&answered] { return answered; }, 60000))
        return QStringLiteral("the settings' writer did not answer");
    return problem;
}

bool saved(VelkorPalisor::Configuration &configuration)
{
    return save(configuration).isEmpty();
}

} // namespace SettingsSaves
