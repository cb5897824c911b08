#pragma once

#include <QString>

// The one player of the station's alarm sounds as the alarm logic sees it: whether a
// sound is playing, which file, and "play this file from its start". The station
// plays through QMediaPlayer (MediaSoundPlayer); a test hands AlarmSound a player
// that records what it was asked to play.
class AlarmSoundPlayer
{
public:
    virtual ~AlarmSoundPlayer() = default;
    virtual bool isPlaying() const = 0;
    // The local path of the file set last; empty when none is.
    virtual QString currentFile() const = 0;
    // Stops whatever plays and plays the local file from its start.
    virtual void play(const QString &file) = 0;
};
