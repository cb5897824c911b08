#pragma once

#include "base/settings/SoundPaths.h"

#include <memory>

class AlarmSoundPlayer;
class Node;

// Chooses the warning or critical file of a sound alarm for an element's alarm level
// and plays it on the station's one player. A critical element cuts into a sound that
// is playing; anything else waits until the player is idle. The sound that is already
// playing is never started again from its beginning, whatever asks for it.
class AlarmSound
{
public:
    explicit AlarmSound(std::unique_ptr<AlarmSoundPlayer> player);
    ~AlarmSound();
    AlarmSound(const AlarmSound &) = delete;
    AlarmSound &operator=(const AlarmSound &) = delete;

    // `node` is the element the sound belongs to (an energizer, an I/O card, a
    // taut-wire sector), `status` the AlarmStatus level to sound.
    void playAlarmSound(Node *node, int status, const SoundPaths &paths);
    // Whether an element at the AlarmStatus level `status` sounds at all.
    static bool isHeard(int status);

    AlarmSoundPlayer &player() const { return *m_player; }
    // Plays through another player from now on (a test's, which records requests).
    void setPlayer(std::unique_ptr<AlarmSoundPlayer> player);

private:
    // The element's overall level now, which decides whether it may interrupt.
    static int overallLevel(Node *node);

    std::unique_ptr<AlarmSoundPlayer> m_player;
};
