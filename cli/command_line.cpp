#include "cli/command_line.h"

#include <QCommandLineParser>
#include <QStringList>

#include <algorithm>
#include <cstdio>

namespace vf::cli {
namespace {

constexpr const char* kProgram = "videofilters-cli";

// What every command that writes OUT also takes.
const OptionSpec kOverwrite{"overwrite", nullptr,
                            "replace an OUT that exists, once the command has succeeded (without it such an OUT "
                            "is refused, exit 1)"};
const OptionSpec kHelp{"help", nullptr, "show this help"};

std::vector<OptionSpec> allOptions(const CommandSpec& spec) {
    std::vector<OptionSpec> options = spec.options;
    if (spec.writes) options.push_back(kOverwrite);
    options.push_back(kHelp);
    return options;
}

std::string optionLabel(const OptionSpec& option) {
    std::string label = std::string(option.name == std::string("help") ? "-h, --" : "--") + option.name;
    if (option.valueName) label += std::string(" ") + option.valueName;
    return label;
}

std::string usageLine(const CommandSpec& spec) {
    return std::string("Usage: ") + kProgram + " " + spec.name + (*spec.synopsis ? " " : "") + spec.synopsis;
}

// Lines of "  LABEL  TEXT" with the texts lined up.
std::string columns(const std::vector<std::pair<std::string, std::string>>& rows) {
    size_t width = 0;
    for (const auto& [label, text] : rows) width = std::max(width, label.size());
    std::string out;
    for (const auto& [label, text] : rows) out += "  " + label + std::string(width - label.size() + 2, ' ') + text + "\n";
    return out;
}

// Text for roff: backslashes and hyphens escaped, no line taken for a request.
std::string roff(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else out += c;
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

}  // namespace

const CommandSpec* findCommand(const std::string& name) {
    for (const auto& spec : commandTable())
        if (name == spec.name) return &spec;
    return nullptr;
}

int usageError(const CommandSpec& spec, const std::string& message) {
    std::fprintf(stderr, "%s %s: %s\n%s\nRun '%s %s --help' for its options.\n", kProgram, spec.name, message.c_str(),
                 usageLine(spec).c_str(), kProgram, spec.name);
    return kUsageExitCode;
}

int Invocation::usageError(const std::string& message) const { return cli::usageError(*spec_, message); }

std::optional<Invocation> Invocation::parse(const CommandSpec& spec, const std::vector<std::string>& arguments,
                                            bool* helpAsked) {
    *helpAsked = false;
    const std::vector<OptionSpec> options = allOptions(spec);
    QCommandLineParser parser;
    for (const auto& option : options) {
        QStringList names{QString::fromLatin1(option.name)};
        if (option.name == std::string("help")) names.prepend(QStringLiteral("h"));
        parser.addOption(QCommandLineOption(names, QString::fromUtf8(option.description),
                                            option.valueName ? QString::fromLatin1(option.valueName) : QString()));
    }
    // The parser takes the first entry for the program's name.
    QStringList line{QString::fromLatin1(spec.name)};
    for (const auto& a : arguments) line.append(QString::fromStdString(a));
    if (!parser.parse(line)) {
        cli::usageError(spec, parser.errorText().toStdString());
        return std::nullopt;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        *helpAsked = true;
        return std::nullopt;
    }
    Invocation invocation;
    invocation.spec_ = &spec;
    for (const QString& a : parser.positionalArguments()) invocation.args_.push_back(a.toStdString());
    for (const auto& option : options) {
        const QString name = QString::fromLatin1(option.name);
        if (!parser.isSet(name)) {
            if (option.required) {
                cli::usageError(spec, "--" + std::string(option.name) + " is required");
                return std::nullopt;
            }
            continue;
        }
        invocation.values_.emplace_back(option.name,
                                        option.valueName ? parser.value(name).toStdString() : std::string());
    }
    const int count = int(invocation.args_.size());
    if (count < spec.minArguments || (spec.maxArguments >= 0 && count > spec.maxArguments)) {
        std::string wanted;
        for (const auto& a : spec.arguments) wanted += (wanted.empty() ? "" : " ") + std::string(a.name);
        const std::string given = std::to_string(count) + (count == 1 ? " argument" : " arguments") + " given";
        cli::usageError(spec, wanted.empty() ? "takes no arguments (" + given + ")"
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

std::string commandHelp(const CommandSpec& spec) {
    std::string text = usageLine(spec) + "\n\n" + spec.summary + "\n";
    if (!spec.arguments.empty()) {
        std::vector<std::pair<std::string, std::string>> rows;
        for (const auto& a : spec.arguments) rows.emplace_back(a.name, a.description);
        text += "\nArguments:\n" + columns(rows);
    }
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& o : allOptions(spec)) rows.emplace_back(optionLabel(o), o.description);
    text += "\nOptions:\n" + columns(rows);
    return text;
}

std::string programHelp() {
    std::string text = std::string("Usage: ") + kProgram + " COMMAND [OPTIONS] [ARGS]\n\nCommands:\n";
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& spec : commandTable()) rows.emplace_back(spec.name, spec.summary);
    text += columns(rows);
    text += std::string("\nOptions:\n") +
            columns({{"-h, --help", "show this help"}, {"--version", "show the version"}}) +
            "\n'" + kProgram + " COMMAND --help' shows a command's options and arguments.\n"
            "Commands that write OUT refuse an OUT that exists unless given --overwrite.\n"
            "Ctrl-C or SIGTERM stops a command: what it had half written is removed (exit 130).\n"
            "A wrong command line exits with 2.\n";
    return text;
}

std::string manualPage(const char* version) {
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
    for (const auto& spec : commandTable()) {
        page += std::string(".SS \"") + roff(spec.name) + (*spec.synopsis ? " " : "") + roff(spec.synopsis) +
                "\"\n" + roff(spec.summary) + "\n";
        for (const auto& a : spec.arguments) page += ".TP\n.I " + roff(a.name) + "\n" + roff(a.description) + "\n";
        for (const auto& o : spec.options) {
            if (o.name == std::string("help")) continue;
            page += ".TP\n.B " + roff(std::string("--") + o.name) +
                    (o.valueName ? std::string(" \\fI") + roff(o.valueName) + "\\fR" : std::string()) + "\n" +
                    roff(o.description) + "\n";
        }
        if (spec.writes) page += ".TP\n.B \\-\\-overwrite\n" + roff(kOverwrite.description) + "\n";
    }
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
