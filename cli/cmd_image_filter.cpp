// image-filter: runs one filter of the library over a picture file.
//   image-filter NAME IN.png OUT.png           NAME: an effect ("CISepiaTone" or "SepiaTone")
//                                              or a colour filter tag 1000..1016
//   image-filter --contact-sheet IN.png OUT.png  every filter on IN, side by side, labelled
//                                              (the original first; no output is labelled so)
// Curves files for the tone-curve tags come from the app's bundle (resources/files/NAME.acv,
// or $VF_RESOURCES_DIR/files/NAME.acv).
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSaveFile>

#include <cstdio>
#include <optional>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/run_control.h"
#include "filters/effect_tables.h"
#include "filters/filter.h"
#include "platform/bundle.h"

namespace vf::cli {

namespace {

using filters::Expected;
using filters::Filter;

std::optional<int> colourFilterTag(const QString& name) {
    bool isNumber = false;
    const int tag = name.toInt(&isNumber);
    if (!isNumber) return std::nullopt;
    return tag;
}

// The curves files live in the app's bundle (files/NAME.acv; $VF_RESOURCES_DIR overrides it).
std::optional<QString> findCurvesFile(const QString& name) {
    const QString path = platform::Bundle::main().pathForResource(name, QStringLiteral("acv"));
    if (path.isEmpty()) return std::nullopt;
    return path;
}

Expected<Filter> filterNamed(const QString& name) {
    const auto tag = colourFilterTag(name);
    if (!tag) return filters::makeEffectFilter(name);
    QByteArray curves;
    if (const auto curvesName = filters::curvesFileNameForTag(*tag)) {
        const auto path = findCurvesFile(*curvesName);
        if (!path) {
            return Expected<Filter>::failure(
                QStringLiteral("curves file '%1.acv' not found (set VF_RESOURCES_DIR)").arg(*curvesName));
        }
        auto bytes = filters::readCurvesFile(*path);
        if (!bytes) return Expected<Filter>::failure(bytes.error());
        curves = *bytes;
    }
    return filters::makeColourFilter(*tag, curves);
}

// Writes `image` to `path` and gives the exit code. Written beside the target and renamed into
// place, so a reader never sees half a file and an interrupted or failed run leaves the old one.
int saveImage(const QImage& image, const QString& path) {
    QSaveFile out(path);
    const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    const bool written = out.open(QIODevice::WriteOnly) &&
                         image.save(&out, format.isEmpty() ? "png" : format.constData());
    // The picture is made in one go: an interrupt that came meanwhile is honoured here, before
    // the file gets its name (the unnamed one goes with `out`).
    if (interruptSignal()) return finishRun("image-filter", false, {});
    if (!written || !out.commit()) {
        std::fprintf(stderr, "videofilters-cli: cannot write '%s'\n", qPrintable(path));
        return 1;
    }
    return 0;
}

QImage loadImage(const QString& path) {
    QImage image(path);
    if (image.isNull()) std::fprintf(stderr, "videofilters-cli: cannot read picture '%s'\n", qPrintable(path));
    return image;
}

int runContactSheet(const QString& inPath, const QString& outPath) {
    const QImage input = loadImage(inPath);
    if (input.isNull()) return 1;
    struct Entry { QString label; QString name; };
    QList<Entry> entries{{QStringLiteral("Original"), {}}};
    for (int i = 0; i < filters::kEffectCount; ++i) {
        entries.append({QString::fromLatin1(filters::filterNames[static_cast<size_t>(i)]),
                        QString::fromLatin1(filters::CIFilterNames[static_cast<size_t>(i)])});
    }
    for (int tag = filters::kFirstColourFilterTag; tag <= filters::kLastColourFilterTag; ++tag) {
        entries.append({QStringLiteral("%1 %2").arg(tag).arg(filters::colourFilterDescription(tag)), QString::number(tag)});
    }
    constexpr int kColumns = 6;
    constexpr int kCellWidth = 240;
    constexpr int kLabelHeight = 22;
    const int cellHeight = kCellWidth * input.height() / std::max(1, input.width());
    // Each filter runs on the full picture and the result is scaled down, as the effects
    // editor's thumbnails are made.
    auto toCell = [&](const QImage& image) {
        return image.scaled(kCellWidth, cellHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    const int rowsCount = (static_cast<int>(entries.size()) + kColumns - 1) / kColumns;
    QImage sheet(kColumns * kCellWidth, rowsCount * (cellHeight + kLabelHeight), QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    QFont font = painter.font();
    font.setPixelSize(13);
    painter.setFont(font);
    int failures = 0;
    for (int i = 0; i < entries.size(); ++i) {
        const QPoint at((i % kColumns) * kCellWidth, (i / kColumns) * (cellHeight + kLabelHeight));
        QImage shown = toCell(input);
        QString label = entries[i].label;
        if (!entries[i].name.isEmpty()) {
            auto filter = filterNamed(entries[i].name);
            if (!filter) {
                std::fprintf(stderr, "videofilters-cli: %s\n", qPrintable(filter.error()));
                ++failures;
                label += QStringLiteral(" (unavailable)");
            } else {
                auto out = filter->apply(input);
                if (out.hasImage()) shown = toCell(out.image);
                else label += QStringLiteral(" (no output)");
            }
        }
        painter.drawImage(at, shown);
        painter.setPen(Qt::black);
        painter.drawText(QRect(at.x() + 4, at.y() + cellHeight, kCellWidth - 8, kLabelHeight),
                         Qt::AlignVCenter | Qt::AlignLeft, label);
    }
    painter.end();
    const int written = saveImage(sheet, outPath);
    return written != 0 ? written : (failures == 0 ? 0 : 1);
}

}  // namespace

int runImageFilter(const Args& args) {
    const bool contactSheet = args.isSet("contact-sheet");
    const std::vector<std::string>& files = args.args();
    if (files.size() != (contactSheet ? 2u : 3u))
        return args.usageError(contactSheet ? "--contact-sheet takes IN.png OUT.png, no NAME"
                                            : "expects NAME IN.png OUT.png, or --contact-sheet IN.png OUT.png");
    const QString name = contactSheet ? QString() : QString::fromStdString(files[0]);
    const QString inPath = QString::fromStdString(files[files.size() - 2]);
    const QString outPath = QString::fromStdString(files.back());
    if (!mayWriteOutput("image-filter", files.back())) return kOutputExistsExitCode;
    if (contactSheet) return runContactSheet(inPath, outPath);

    auto filter = filterNamed(name);
    if (!filter) return args.usageError(filter.error().toStdString());
    const QImage input = loadImage(inPath);
    if (input.isNull()) return 1;
    auto out = filter->apply(input);
    if (!out.hasImage()) {
        std::fprintf(stderr, "videofilters-cli: %s\n", qPrintable(out.noOutputReason));
        return 1;
    }
    return saveImage(out.image, outPath);
}

}  // namespace vf::cli
