/*
 * Starts child processes from an argument list and turns their outcome into a bool. One path runs
 * a command to its end and prints the captured output only on failure. The other keeps a process
 * open: a caller starts it, writes data in as many pieces as it needs, then finishes it to learn
 * the result. PNG shrinking uses the first path for optipng and its own QProcess for pngquant,
 * whose exit codes need finer reading.
 */
#include "tools/resgen/external.h"

#include <QFile>
#include <cstdio>

namespace vf::resgen {

bool runProgram(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(-1)) {
        std::fprintf(stderr, "resgen: cannot start %s\n", qPrintable(program));
        return false;
    }
    // Signals end of input at once, so a program that reads its standard input can't stall the
    // unlimited wait below.
    process.closeWriteChannel();
    process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "resgen: %s %s failed:\n%s\n", qPrintable(program), qPrintable(arguments.join(' ')),
                     process.readAll().constData());
        return false;
    }
    return true;
}

bool PipedProgram::start(const QString& program, const QStringList& arguments) {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Nothing here reads the program's standard output, so it is discarded; its errors still reach
    // the console.
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.start(program, arguments);
    if (!process_.waitForStarted(-1)) {
        std::fprintf(stderr, "resgen: cannot start %s\n", qPrintable(program));
        return false;
    }
    return true;
}

bool PipedProgram::write(const char* data, qint64 size) {
    if (process_.write(data, size) != size) return false;
    // Keep the pipe's buffer small: wait until the program has taken this frame.
    while (process_.bytesToWrite() > 0) {
        if (!process_.waitForBytesWritten(-1)) return false;
    }
    return true;
}

bool PipedProgram::write(const QByteArray& data) { return write(data.constData(), data.size()); }

bool PipedProgram::finish() {
    // The program sees end of input only now. Without this, one that reads to the end would keep
    // waiting, and so would the next line.
    process_.closeWriteChannel();
    process_.waitForFinished(-1);
    return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
}

bool optimisePng(const QString& path, bool lossy) {
    if (lossy) {
        // pngquant exits 99 when the quality floor can't be met; then the original stays.
        QProcess quant;
        quant.start(QStringLiteral("pngquant"), {QStringLiteral("--force"), QStringLiteral("--skip-if-larger"),
                                                 QStringLiteral("--speed"), QStringLiteral("1"),
                                                 QStringLiteral("--quality"), QStringLiteral("70-95"),
                                                 QStringLiteral("--strip"), QStringLiteral("--ext"),
                                                 QStringLiteral(".png"), path});
        quant.waitForFinished(-1);
        // 98 means the palette version came out larger under --skip-if-larger. The file then stays
        // as it was and optipng still runs.
        if (quant.exitStatus() != QProcess::NormalExit ||
            (quant.exitCode() != 0 && quant.exitCode() != 98 && quant.exitCode() != 99)) {
            std::fprintf(stderr, "resgen: pngquant failed on %s\n", qPrintable(path));
            return false;
        }
    }
    return runProgram(QStringLiteral("optipng"), {QStringLiteral("-quiet"), QStringLiteral("-o2"),
                                                  QStringLiteral("-strip"), QStringLiteral("all"), path});
}

}  // namespace vf::resgen
