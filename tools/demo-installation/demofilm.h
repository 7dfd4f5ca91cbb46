#pragma once

#include <QByteArray>
#include <QString>

// The welcome window's film "morve.mpg" (MPEG-1 video in an MPEG program stream, silent,
// three seconds), drawn here and encoded with FFmpeg's libraries; empty when the encoder
// refuses a step.
QByteArray encodeDemoFilm();

// The welcome window's animation "DUNX.AVI": a north arrow turning in its ring, written as
// an RLE8 clip by the program's own clip writer.
QByteArray encodeDemoAnimation();

// Writes both into the work directory at installation time, each only when missing. False
// when one cannot be made or written.
bool addDemoFilm(const QString &dbk);
