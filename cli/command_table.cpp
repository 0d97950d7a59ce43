// What each videofilters-cli command takes and does: the one description its parsing, its
// --help, its usage errors and the manual page are made from.
#include "cli/command_line.h"
#include "cli/commands.h"

namespace vf::cli {

namespace {

// Used by the rows that read one movie and have nothing more special to say about it. It is
// matched by position: IN comes first in those rows and the output follows, so swapping kIn and
// kOut in a row would swap what its help says without changing what the command reads.
const ArgumentDescription kIn{"IN", "the movie to read"};
// For rows whose synopsis says plain OUT. A row that promises a certain kind of file spells out
// its own operand instead, such as OUT.m4a in extract-audio and trim-audio or OUT.png in thumbnail
// and image-filter, so that the operand's name matches the synopsis of that row.
const ArgumentDescription kOut{"OUT", "the file to write"};

}  // namespace

// The two flags that end a row steer main(). The first, draws, selects a QGuiApplication instead
// of a QCoreApplication, so a command that handles images, fonts or text needs it true. The
// second, writes, makes main() catch interrupts and read --overwrite before the command runs. A
// new command that writes an OUT but leaves it false would start with the default signal handling
// and with overwriting not allowed. Probe, library and man have both flags false.
const std::vector<CommandDescription>& commandTable() {
    // A row reads: name, synopsis, summary, options, operands, fewest and most operands, function,
    // draws, writes. The counts cover operands only, not options: image-filter takes 2 to 3
    // because NAME is left out with --contact-sheet, and library takes 1 to 3, from 'list' to
    // 'album create NAME'. A most of -1, as in concat, sets no upper limit. In an option, a null
    // placeholder marks a switch without a value, and a final true marks it as required. Limits
    // such as 1000 to 1016 stand here only as words, so editing them does not change what a
    // command accepts.
    static const std::vector<CommandDescription> table = {
        {"probe", "FILE", "Prints what the media layer reads from a movie (duration, tracks, orientation) as JSON.",
         {}, {{"FILE", "the movie to read"}}, 1, 1, runProbe, false, false},
        {"export", "--preset PRESET --type TYPE [--range START:END] IN OUT",
         "Exports IN with one of the export presets, whole or a time range of it.",
         {{"preset", "PRESET", "highest, medium, m4a or passthrough", true},
          {"type", "TYPE", "the file type of OUT: mov, mp4 or m4a", true},
          {"range", "START:END", "only this window, in seconds (START < END)"}},
         {kIn, kOut}, 2, 2, runExport, false, true},
        {"trim", "--start SECONDS --end SECONDS IN OUT",
         "Cuts a window out of IN, copied where it can be, as the trim screen does (an OUT ending in .mp4 or .m4v "
         "is an MPEG-4 file, one ending in .mov a QuickTime movie).",
         {{"start", "SECONDS", "where the window starts", true}, {"end", "SECONDS", "where it ends", true}},
         {kIn, kOut}, 2, 2, runTrim, false, true},
        {"trim-video", "--start SECONDS --end SECONDS IN OUT",
         "The editing engine's trim: the window of IN re-encoded as an MPEG-4 movie at IN's own timescale (an end "
         "past the movie's end stops at the end).",
         {{"start", "SECONDS", "where the window starts", true}, {"end", "SECONDS", "where it ends", true}},
         {kIn, kOut}, 2, 2, runTrimVideo, true, true},
        {"crop", "--rect X,Y,W,H IN OUT", "Crops the upright picture to a rectangle, as the Ratio tool does.",
         {{"rect", "X,Y,W,H", "the rectangle, in pixels of the upright picture", true}}, {kIn, kOut}, 2, 2, runCrop,
         true, true},
        {"colour-filter", "--tag N IN OUT", "Renders IN through one of the colour filters.",
         {{"tag", "N", "the colour filter's tag, 1000 to 1016", true}}, {kIn, kOut}, 2, 2, runColourFilter, true,
         true},
        {"image-filter", "NAME|--contact-sheet IN.png OUT.png",
         "Runs one effect or colour filter over a picture, or every one of them side by side.",
         {{"contact-sheet", nullptr, "every filter on IN side by side, labelled, instead of one NAME"}},
         {{"NAME", "an effect (\"SepiaTone\" or \"CISepiaTone\") or a colour filter tag 1000 to 1016"},
          {"IN.png", "the picture to read"},
          {"OUT.png", "the picture to write"}},
         2, 3, runImageFilter, true, true},
        {"replace-audio", "--music SONG IN OUT",
         "Gives IN's picture SONG's sound, cut or padded with silence to the picture.",
         {{"music", "SONG", "the song whose sound is used", true}}, {kIn, kOut}, 2, 2, runReplaceAudio, false, true},
        {"merge-video-audio", "--audio SOUND IN OUT",
         "The editing engine's merge: IN's picture with the first part of SOUND's sound, cut to the picture's "
         "length.",
         {{"audio", "SOUND", "a movie or song whose sound is used", true}}, {kIn, kOut}, 2, 2, runMergeVideoAudio,
         true, true},
        {"extract-audio", "IN OUT.m4a", "Writes IN's whole sound.", {}, {kIn, {"OUT.m4a", "the sound file to write"}},
         2, 2, runExtractAudio, false, true},
        {"burn-in", "--overlay PICTURE IN OUT", "Stretches PICTURE over every frame and keeps IN's sound.",
         {{"overlay", "PICTURE", "the picture laid over the movie", true}}, {kIn, kOut}, 2, 2, runBurnIn, true, true},
        {"gif-overlay", "--gif FILE IN OUT",
         "Lays an animated GIF over every frame at 40 %, looping at its own pace, as the Magic tool does.",
         {{"gif", "FILE", "a GIF file, or one of the app's gif_1.gif to gif_10.gif by name", true}}, {kIn, kOut}, 2,
         2, runGifOverlay, true, true},
        {"speed", "--factor F IN OUT", "Plays IN F times as fast, sound and picture alike (sound at its pitch).",
         {{"factor", "F", "how many times as fast (0.5 plays at half speed)", true}}, {kIn, kOut}, 2, 2, runSpeed,
         true, true},
        {"concat", "IN... OUT", "Joins movies one after another, each upright.", {},
         {{"IN...", "the movies, in order"}, kOut}, 2, -1, runConcat, true, true},
        {"effect", "--name NAME IN OUT", "Runs every frame through one of the 21 effects.",
         {{"name", "NAME", "the effect (\"SepiaTone\" or \"CISepiaTone\")", true}}, {kIn, kOut}, 2, 2, runEffect,
         true, true},
        {"place", "--position 0-8 (--text T | --image PICTURE) IN OUT",
         "Lays a caption, an app sticker by name or a PNG/JPEG picture into one cell of a 3 x 3 grid over the "
         "picture.",
         {{"position", "0-8", "the cell, left to right, bottom row first", true},
          {"text", "T", "a caption"},
          {"image", "PICTURE", "a PNG or JPEG file, or an app sticker by name (b_1)"}},
         {kIn, kOut}, 2, 2, runPlace, true, true},
        {"transition", "--type N IN OUT", "Gives IN a one-second entrance (0-5 slide in, 6 fades in).",
         {{"type", "N", "the entrance, 0 to 6", true}}, {kIn, kOut}, 2, 2, runTransition, true, true},
        {"trim-audio", "--start SECONDS --end SECONDS IN OUT.m4a", "Writes the sound of a window of IN.",
         {{"start", "SECONDS", "where the window starts", true}, {"end", "SECONDS", "where it ends", true}},
         {kIn, {"OUT.m4a", "the sound file to write"}}, 2, 2, runTrimAudio, true, true},
        {"thumbnail", "[--time SECONDS] IN OUT.png",
         "Writes the picture of IN at a time (the first one by default), upright, as a PNG or JPEG file.",
         {{"time", "SECONDS", "when the picture is taken (default 0)"}},
         {kIn, {"OUT.png", "the picture to write"}}, 2, 2, runThumbnail, true, true},
        {"library", "ACTION [ARGS]",
         "Works on the app's own photo library ($XDG_DATA_HOME/videofilters/Library). Actions: "
         "'import FILE' copies a movie in; 'list' prints every movie as JSON; 'check' exits 1 with a report when "
         "the catalogue and the movie folder disagree; 'access [allow|deny|reset]' prints or changes the app's "
         "access to the library; 'album create NAME' makes an album; 'save FILE --album NAME' adds a movie to "
         "the album of that name, made when there is none.",
         {{"album", "NAME", "the album 'save' adds the movie to"}},
         {{"ACTION", "import, list, check, access, album or save"}, {"ARGS", "what the action takes"}}, 1, 3,
         runLibrary, false, false},
        {"man", "", "Prints this tool's manual page (roff, section 1).", {}, {}, 0, 0, runManualPage, false, false},
    };
    // The table is built on the first call and is constant afterwards, so its rows do not move and
    // a pointer to one, like the description main() holds while the command runs, stays good until
    // the program ends.
    return table;
}

}  // namespace vf::cli
