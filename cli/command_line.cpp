/*
 * Turns command descriptions into a parser, error messages, help texts and a manual page, so that
 * a command's options and arguments are stated once. Invocation::parse builds a Qt parser from a
 * description, rejects what does not fit it, and keeps the values for the command's run function
 * to query. The help and manual functions walk the same descriptions and return text for the
 * caller to print. Usage errors go to standard error through one function, which hands back the
 * exit code. An Invocation keeps a pointer to its description, so the description must outlive it.
 */
#include "cli/command_line.h"

#include "media/export_session.h"

#include <QCommandLineParser>
#include <QStringList>

#include <algorithm>
#include <cstdio>

namespace vf::cli {
namespace {

// The manual page spells this name out by hand with escaped hyphens, so a new name has to be
// entered there too.
constexpr const char* kProgram = "videofilters-cli";

// What every command that writes OUT also takes.
const OptionDescription kOverwrite{"overwrite", nullptr,
                            "replace an OUT that exists, once the command has succeeded (without it such an OUT "
                            "is refused, exit 1)"};
const OptionDescription kHelp{"help", nullptr, "show this help"};

// Both parse and commandHelp take their list from here, so an option that is accepted is also
// listed. It works on a copy; the description itself stays as it was.
std::vector<OptionDescription> allOptions(const CommandDescription& desc) {
    std::vector<OptionDescription> options = desc.options;
    if (desc.writes) options.push_back(kOverwrite);
    options.push_back(kHelp);
    return options;
}

// The name is wrapped in std::string because comparing two const char* would compare addresses.
// Results look like "-h, --help", "--overwrite" or "--album NAME".
std::string optionLabel(const OptionDescription& option) {
    std::string label = std::string(option.name == std::string("help") ? "-h, --" : "--") + option.name;
    if (option.valueName) label += std::string(" ") + option.valueName;
    return label;
}

// An empty synopsis adds no trailing space. It may be empty but not null, since its first
// character is read.
std::string usageLine(const CommandDescription& desc) {
    return std::string("Usage: ") + kProgram + " " + desc.name + (*desc.synopsis ? " " : "") + desc.synopsis;
}

// Lines of "  LABEL  TEXT" with the texts lined up.
std::string columns(const std::vector<std::pair<std::string, std::string>>& rows) {
    // Two passes: the widest label first, then the padding. With "IN" and "OUT.png" the width is
    // 7, so "IN" gets 7 - 2 + 2 = 7 spaces and "OUT.png" gets 2, and both texts start in the same
    // column.
    size_t width = 0;
    for (const auto& [label, text] : rows) width = std::max(width, label.size());
    std::string out;
    for (const auto& [label, text] : rows) out += "  " + label + std::string(width - label.size() + 2, ' ') + text + "\n";
    return out;
}

// Text for roff: backslashes and hyphens escaped, no line taken for a request.
std::string roff(const std::string& text) {
    // Building a new string in one pass keeps the added backslashes from being escaped again:
    // "--start" becomes "\-\-start".
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else out += c;
    }
    // A leading dot or apostrophe would make roff read the line as a request; "\&" is a zero-width
    // character that prevents it. Only the start of the text is looked at, so a text with line
    // breaks inside is not covered.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

}  // namespace

// The result points into the command table, or is null for an unknown name, which a caller has to
// check unless the name is known to be there.
const CommandDescription* findCommand(const std::string& name) {
    for (const auto& desc : commandTable())
        if (name == desc.name) return &desc;
    return nullptr;
}

int usageError(const CommandDescription& desc, const std::string& message) {
    std::fprintf(stderr, "%s %s: %s\n%s\nRun '%s %s --help' for its options.\n", kProgram, desc.name, message.c_str(),
                 usageLine(desc).c_str(), kProgram, desc.name);
    return kUsageExitCode;
}

// The cli:: is needed: inside the class the plain name finds this member, which hides the free
// function with two parameters.
int Invocation::usageError(const std::string& message) const { return cli::usageError(*desc_, message); }

bool Invocation::refusesMovieName(const std::string& out) const {
    // Once this has returned false, the caller can dereference movieFileTypeForPath for the same
    // path, as runTrim does.
    if (media::movieFileTypeForPath(out)) return false;
    usageError(out + ": OUT must end in .mov (a QuickTime movie), .mp4 or .m4v (an MPEG-4 movie)");
    return true;
}

std::optional<Invocation> Invocation::parse(const CommandDescription& desc, const std::vector<std::string>& arguments,
                                            bool* helpAsked) {
    *helpAsked = false;
    // An empty result has two meanings: help was asked for, or the line was wrong and the error is
    // already printed. The caller tells them apart by helpAsked, which must not be null.
    const std::vector<OptionDescription> options = allOptions(desc);
    QCommandLineParser parser;
    for (const auto& option : options) {
        QStringList names{QString::fromLatin1(option.name)};
        if (option.name == std::string("help")) names.prepend(QStringLiteral("h"));
        // To Qt an empty value name means a switch, so a nullptr valueName becomes an empty string
        // here.
        parser.addOption(QCommandLineOption(names, QString::fromUtf8(option.description),
                                            option.valueName ? QString::fromLatin1(option.valueName) : QString()));
    }
    // The parser takes the first entry for the program's name.
    QStringList line{QString::fromLatin1(desc.name)};
    for (const auto& a : arguments) line.append(QString::fromStdString(a));
    // Qt's parse() only reports failure, whereas its process() would print its own message and end
    // the program, bypassing the shared wording and exit code.
    if (!parser.parse(line)) {
        cli::usageError(desc, parser.errorText().toStdString());
        return std::nullopt;
    }
    // Asked before required options and argument counts are checked, so "trim --help" works
    // without --start. An unknown option next to --help still fails above.
    if (parser.isSet(QStringLiteral("help"))) {
        *helpAsked = true;
        return std::nullopt;
    }
    Invocation invocation;
    invocation.desc_ = &desc;
    for (const QString& a : parser.positionalArguments()) invocation.args_.push_back(a.toStdString());
    for (const auto& option : options) {
        const QString name = QString::fromLatin1(option.name);
        if (!parser.isSet(name)) {
            if (option.required) {
                cli::usageError(desc, "--" + std::string(option.name) + " is required");
                return std::nullopt;
            }
            continue;
        }
        // A switch is stored with an empty string and an option that was not given is not stored
        // at all, which is how isSet and value tell the two apart.
        invocation.values_.emplace_back(option.name,
                                        option.valueName ? parser.value(name).toStdString() : std::string());
    }
    const int count = int(invocation.args_.size());
    // A negative maxArguments lifts the upper limit. With IN and OUT both wanted and one given,
    // the message reads "expects IN OUT (1 argument given)".
    if (count < desc.minArguments || (desc.maxArguments >= 0 && count > desc.maxArguments)) {
        std::string wanted;
        for (const auto& a : desc.arguments) wanted += (wanted.empty() ? "" : " ") + std::string(a.name);
        const std::string given = std::to_string(count) + (count == 1 ? " argument" : " arguments") + " given";
        cli::usageError(desc, wanted.empty() ? "takes no arguments (" + given + ")"
                                             : "expects " + wanted + " (" + given + ")");
        return std::nullopt;
    }
    return invocation;
}

bool Invocation::isSet(const char* option) const {
    return std::any_of(values_.begin(), values_.end(), [&](const auto& v) { return v.first == option; });
}

std::optional<std::string> Invocation::value(const char* option) const {
    for (const auto& [name, value] : values_)
        if (name == option) return value;
    return std::nullopt;
}

std::string commandHelp(const CommandDescription& desc) {
    std::string text = usageLine(desc) + "\n\n" + desc.summary + "\n";
    if (!desc.arguments.empty()) {
        std::vector<std::pair<std::string, std::string>> rows;
        for (const auto& a : desc.arguments) rows.emplace_back(a.name, a.description);
        text += "\nArguments:\n" + columns(rows);
    }
    // No test for emptiness as with the arguments above: allOptions always yields at least --help.
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& o : allOptions(desc)) rows.emplace_back(optionLabel(o), o.description);
    text += "\nOptions:\n" + columns(rows);
    return text;
}

std::string programHelp() {
    std::string text = std::string("Usage: ") + kProgram + " COMMAND [OPTIONS] [ARGS]\n\nCommands:\n";
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& desc : commandTable()) rows.emplace_back(desc.name, desc.summary);
    text += columns(rows);
    // These two rows are written by hand because they belong to the program and not to a command
    // in the table.
    text += std::string("\nOptions:\n") +
            columns({{"-h, --help", "show this help"}, {"--version", "show the version"}}) +
            "\n'" + kProgram + " COMMAND --help' shows a command's options and arguments.\n"
            "Commands that write OUT refuse an OUT that exists unless given --overwrite.\n"
            "Ctrl-C or SIGTERM stops a command: what it had half written is removed (exit 130).\n"
            "A wrong command line exits with 2.\n";
    return text;
}

std::string manualPage(const char* version) {
    // The fixed text is already roff, with each backslash doubled for C++; only text from the
    // descriptions goes through roff(). The version is inserted as it is.
    std::string page = std::string(".TH VIDEOFILTERS\\-CLI 1 \"\" \"videofilters-cli ") + version +
                       "\" \"User Commands\"\n"
                       ".SH NAME\n"
                       "videofilters\\-cli \\- the Video Filters editor's renders and photo library from the "
                       "command line\n"
                       ".SH SYNOPSIS\n"
                       ".B videofilters\\-cli\n"
                       ".I COMMAND\n"
                       "[\\fIOPTIONS\\fR] [\\fIARGS\\fR]\n"
                       ".br\n"
                       ".B videofilters\\-cli\n"
                       ".I COMMAND\n"
                       ".B \\-\\-help\n"
                       ".SH DESCRIPTION\n"
                       "Runs one of the editor's renders on movie files, or works on the app's own photo library. "
                       "IN and OUT are files. Every command that writes OUT refuses an OUT that already exists "
                       "unless given \\fB\\-\\-overwrite\\fR, and then replaces it only once it has succeeded.\n"
                       ".SH COMMANDS\n";
    for (const auto& desc : commandTable()) {
        page += std::string(".SS \"") + roff(desc.name) + (*desc.synopsis ? " " : "") + roff(desc.synopsis) +
                "\"\n" + roff(desc.summary) + "\n";
        for (const auto& a : desc.arguments) page += ".TP\n.I " + roff(a.name) + "\n" + roff(a.description) + "\n";
        // This walks the command's own options, not allOptions, so --overwrite is added separately
        // after the loop and --help appears only in the synopsis.
        for (const auto& o : desc.options) {
            if (o.name == std::string("help")) continue;
            // The value name is set in italics outside roff(), which would escape the font
            // changes: --start with value S gives "\-\-start \fIS\fR".
            page += ".TP\n.B " + roff(std::string("--") + o.name) +
                    (o.valueName ? std::string(" \\fI") + roff(o.valueName) + "\\fR" : std::string()) + "\n" +
                    roff(o.description) + "\n";
        }
        if (desc.writes) page += ".TP\n.B \\-\\-overwrite\n" + roff(kOverwrite.description) + "\n";
    }
    // The exit codes are plain text here and in programHelp, so a change to a constant such as
    // kUsageExitCode has to be repeated in both.
    page +=
        ".SH EXIT STATUS\n"
        "0 on success; 1 when the command failed (a message says why) or OUT exists without "
        "\\fB\\-\\-overwrite\\fR; 2 for a wrong command line; 130 when stopped by Ctrl\\-C or SIGTERM (what it had "
        "half written is removed).\n"
        ".SH FILES\n"
        ".TP\n.I $XDG_DATA_HOME/videofilters/Library\n"
        "the app's photo library, which the \\fBlibrary\\fR command works on\n"
        ".SH SEE ALSO\n"
        ".BR videofilters (1)\n";
    return page;
}

}  // namespace vf::cli
