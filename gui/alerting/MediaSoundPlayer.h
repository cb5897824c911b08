#pragma once

#include "gui/alerting/AlarmSoundPlayer.h"

#include <QPointer>

class QMediaPlayer;

// Alarm sounds through the main window's QMediaPlayer (GStreamer on Debian). A file
// that cannot be played is the player's business: it reports it through its own
// error signal and the next tick tries again.
class MediaSoundPlayer : public AlarmSoundPlayer
{
public:
    // The player stays its owner's; once it has gone nothing plays.
    explicit MediaSoundPlayer(QMediaPlayer *player);

    bool isPlaying() const override;
    QString currentFile() const override;
    void play(const QString &file) override;

private:
    QPointer<QMediaPlayer> m_player;
};
