#pragma once
// Runs the build-time helper programs (ffmpeg, pngquant, optipng) without a shell.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace vf::resgen {

// Runs the program to completion; prints its output and returns false when it fails.
bool runProgram(const QString& program, const QStringList& arguments);

// A program that reads raw data from its standard input (the ffmpeg encoder fed with frames).
class PipedProgram {
public:
    bool start(const QString& program, const QStringList& arguments);
    bool write(const QByteArray& data);
    bool write(const char* data, qint64 size);
    bool finish();  // closes the input and waits; false when the program failed

private:
    QProcess process_;
};

// Shrinks a PNG in place with a palette (pngquant) and lossless recompression (optipng).
// Pictures that lose visibly with a palette (large gradients) pass lossy = false.
bool optimisePng(const QString& path, bool lossy = true);

}  // namespace vf::resgen
