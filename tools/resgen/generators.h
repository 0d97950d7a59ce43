#pragma once
// One function per family of resources. Each writes into the resources folder laid out as the
// app's bundle reads it (images/, files/, fonts/).
#include <QString>

namespace vf::resgen {

struct Output {
    QString resources;  // <repo>/resources
    QString work;       // scratch folder for frames and intermediate files
    QString docs;       // <repo>/docs

    QString image(const QString& name) const;  // images/NAME.png, or images/NAME when it has an extension
    QString file(const QString& name) const;   // files/NAME
};

bool makeIcons(const Output& out);      // tool icons, Play/Pause, ic_more, app icon
bool makeScenes(const Output& out);     // homeBg, homeBgX, model
bool makeStickers(const Output& out);   // r_, l, ey_, e_, b_ families
bool makeCaptions(const Output& out);   // s_1 ... s_30 and Birthday.plist
bool makeGifs(const Output& out);       // gif_1 ... gif_10 and th_1 ... th_10
bool makeCurves(const Output& out);     // the .acv tone curves
bool makeMovies(const Output& out);     // sample.mov and sample-portrait.mov
bool makeSongs(const Output& out);      // Music/: the bundled songs (M4A with tags and a cover)
bool makeContactSheet(const Output& out);

}  // namespace vf::resgen
