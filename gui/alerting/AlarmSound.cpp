#include "gui/alerting/AlarmSound.h"

#include "base/model/AlarmStatus.h"
#include "base/model/Node.h"
#include "gui/alerting/AlarmSoundPlayer.h"

#include <QDir>

namespace {

enum class Heard { Not, AsWarning, AsCritical };

Heard heardAs(int status)
{
    switch (status) {
    case AlarmStatus::Warning:
        return Heard::AsWarning;
    case AlarmStatus::Critical:
    case AlarmStatus::Tamper:
    // A failed or off-line device (a lost link among them) is a fault, heard like
    // an alarm.
    case AlarmStatus::Failure:
    case AlarmStatus::OffLine:
        return Heard::AsCritical;
    default:
        return Heard::Not;
    }
}

QString soundFileFor(int status, const SoundPaths &paths)
{
    switch (heardAs(status)) {
    case Heard::AsWarning:
        return paths.warningSound;
    case Heard::AsCritical:
        return paths.criticalSound;
    case Heard::Not:
        break;
    }
    return QString();
}

bool samePath(const QString &a, const QString &b)
{
    return !a.isEmpty() && !b.isEmpty() && QDir::cleanPath(a) == QDir::cleanPath(b);
}

} // namespace

AlarmSound::AlarmSound(std::unique_ptr<AlarmSoundPlayer> player)
    : m_player(std::move(player))
{
}

AlarmSound::~AlarmSound() = default;

bool AlarmSound::isHeard(int status)
{
    return heardAs(status) != Heard::Not;
}

void AlarmSound::setPlayer(std::unique_ptr<AlarmSoundPlayer> player)
{
    m_player = std::move(player);
}

int AlarmSound::overallLevel(Node *node)
{
    Node *row = node->twin;
    if (!row)
        return AlarmStatus::OK;
    // An energizer's level is rebuilt from its record, as its state row shows it
    // after this tick; other devices keep theirs in column 1.
    return node->type == NodeType::Energizer ? row->updateEnergizerStatus() : row->status();
}

void AlarmSound::playAlarmSound(Node *node, int status, const SoundPaths &paths)
{
    const QString file = soundFileFor(status, paths);
    if (!node || file.isEmpty())
        return;
    if (!m_player->isPlaying()) {
        m_player->play(file);
        return;
    }
    // Restarting the playing file every second would never let it be heard out.
    if (samePath(m_player->currentFile(), file))
        return;
    // Each tick of a taut-wire sector sounds its own choice.
    if (node->type == NodeType::TWSector) {
        m_player->play(file);
        return;
    }
    const int level = overallLevel(node);
    const bool interrupts =
        level == AlarmStatus::Critical || (node->type == NodeType::Energizer && level == AlarmStatus::Tamper);
    if (interrupts && !samePath(m_player->currentFile(), paths.criticalSound))
        m_player->play(file);
}
