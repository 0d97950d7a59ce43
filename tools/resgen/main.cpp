// vf_resgen: draws the app's resource bundle. Usage (generate.sh passes these):
//   vf_resgen --fonts <unpacked font packages> --resources <repo>/resources --docs <repo>/docs
//             --work <scratch folder> [fonts icons scenes stickers captions gifs curves movies songs sheet]
// With no part named, every part is made.
#include "tools/resgen/fonts.h"
#include "tools/resgen/generators.h"

#include <QDir>
#include <QGuiApplication>
#include <cstdio>
#include <functional>
#include <map>

namespace vf::resgen {

// Builds a path under images/ and creates nothing. A name without a dot gets .png, so "sun"
// becomes images/sun.png, while a dot anywhere in the name leaves it as given.
QString Output::image(const QString& name) const {
    const QString file = name.contains(QLatin1Char('.')) ? name : name + QStringLiteral(".png");
    return QDir(resources).filePath(QStringLiteral("images/") + file);
}

QString Output::file(const QString& name) const { return QDir(resources).filePath(QStringLiteral("files/") + name); }

}  // namespace vf::resgen

// Reads the options, loads the typefaces, checks the part names and then runs the chosen steps.
// Returns 2 for a bad command line, 1 when fonts or a step fail, and 0 on success.
int main(int argc, char** argv) {
    // Must come before QGuiApplication, which picks its platform plugin when constructed.
    // Offscreen lets the tool run without a display, and a value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    using namespace vf::resgen;

    Output out;
    QString fontRoot;
    QStringList parts;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // An option given last, without its value, falls through to the unknown option error.
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--fonts") && hasValue) fontRoot = args[++i];
        else if (a == QLatin1String("--resources") && hasValue) out.resources = args[++i];
        else if (a == QLatin1String("--work") && hasValue) out.work = args[++i];
        else if (a == QLatin1String("--docs") && hasValue) out.docs = args[++i];
        else if (a.startsWith(QLatin1String("--"))) {
            std::fprintf(stderr, "resgen: unknown option %s\n", qPrintable(a));
            return 2;
        } else parts << a;
    }
    // All four folders are required, even when the named parts use only some of them.
    if (fontRoot.isEmpty() || out.resources.isEmpty() || out.work.isEmpty() || out.docs.isEmpty()) {
        std::fprintf(stderr, "usage: vf_resgen --fonts DIR --resources DIR --docs DIR --work DIR [part ...]\n");
        return 2;
    }
    QDir().mkpath(out.work);

    Typefaces faces;
    if (!loadTypefaces(fontRoot, faces)) {
        std::fprintf(stderr, "resgen: the font packages under %s are incomplete\n", qPrintable(fontRoot));
        return 1;
    }

    // The table order is the run order, whatever order the command line uses: "movies gifs" still
    // makes gifs first. The lambdas capture by reference, so out and fontRoot must outlive the
    // table.
    const std::vector<std::pair<QString, std::function<bool()>>> steps = {
        {QStringLiteral("fonts"), [&] { return installBundleFonts(fontRoot, QDir(out.resources).filePath(QStringLiteral("fonts"))); }},
        {QStringLiteral("icons"), [&] { return makeIcons(out); }},
        {QStringLiteral("scenes"), [&] { return makeScenes(out); }},
        {QStringLiteral("stickers"), [&] { return makeStickers(out); }},
        {QStringLiteral("captions"), [&] { return makeCaptions(out); }},
        {QStringLiteral("gifs"), [&] { return makeGifs(out); }},
        {QStringLiteral("curves"), [&] { return makeCurves(out); }},
        {QStringLiteral("movies"), [&] { return makeMovies(out); }},
        {QStringLiteral("songs"), [&] { return makeSongs(out); }},
        {QStringLiteral("sheet"), [&] { return makeContactSheet(out); }},
    };
    // Every name is checked before any step runs, so a typing mistake in the last part does not
    // leave a half-made bundle.
    for (const QString& part : parts) {
        bool known = false;
        for (const auto& step : steps) known = known || step.first == part;
        if (!known) {
            std::fprintf(stderr, "resgen: unknown part %s\n", qPrintable(part));
            return 2;
        }
    }
    for (const auto& [name, run] : steps) {
        // Each step runs at most once, even if its name is repeated.
        if (!parts.isEmpty() && !parts.contains(name)) continue;
        std::printf("resgen: %s\n", qPrintable(name));
        // Shows the step name before long work starts, and ahead of any messages on stderr.
        std::fflush(stdout);
        // The first failure ends the run; files written by earlier steps stay in place.
        if (!run()) {
            std::fprintf(stderr, "resgen: %s failed\n", qPrintable(name));
            return 1;
        }
    }
    return 0;
}
