#pragma once
// One command line for every videofilters-cli command: each command is described once (its
// options, its arguments, what it does), and that description drives the parsing (Qt's
// QCommandLineParser), `COMMAND --help`, the error messages of a wrong command line (the same
// wording for every command, exit 2) and the manual page (`videofilters-cli man`).
#include <optional>
#include <string>
#include <vector>

#include <QString>

namespace vf::cli {

// The exit code of a wrong command line.
constexpr int kUsageExitCode = 2;

struct OptionDescription {
    const char* name;         // without the leading "--"
    const char* valueName;    // nullptr for a switch that takes no value
    const char* description;
    bool required = false;
};

struct ArgumentDescription {
    const char* name;  // "IN", "OUT", "IN..."
    const char* description;
};

class Invocation;

struct CommandDescription {
    const char* name;
    const char* synopsis;  // what follows the name in a usage line
    const char* summary;   // one sentence: what the command does
    std::vector<OptionDescription> options;
    std::vector<ArgumentDescription> arguments;
    int minArguments = 0;
    int maxArguments = 0;  // -1: any number
    int (*run)(const Invocation&) = nullptr;
    bool draws = false;   // needs Qt's GUI side (images, fonts, text), not just its core
    bool writes = false;  // writes OUT: takes --overwrite, and stops cleanly on Ctrl-C and SIGTERM
};

// Every command, in the order help lists them.
const std::vector<CommandDescription>& commandTable();
const CommandDescription* findCommand(const std::string& name);

// A command line read against its command's description.
class Invocation {
public:
    // Parses `arguments` (what follows the command's name). On a wrong command line returns
    // nothing after printing the error (see usageError); `helpAsked` is set for --help.
    static std::optional<Invocation> parse(const CommandDescription& desc, const std::vector<std::string>& arguments,
                                           bool* helpAsked);

    const CommandDescription& description() const { return *desc_; }
    const char* command() const { return desc_->name; }
    // The arguments that are not options, in order.
    const std::vector<std::string>& args() const { return args_; }
    bool isSet(const char* option) const;
    // The option's value (its last one when given twice), or nothing.
    std::optional<std::string> value(const char* option) const;

    // Prints "videofilters-cli COMMAND: MESSAGE", the usage line and where help is, on
    // standard error; returns kUsageExitCode.
    int usageError(const std::string& message) const;
    // For a command that writes a movie to OUT: OUT's extension names its container (.mp4 and
    // .m4v MPEG-4, .mov QuickTime); any other is a usage error, reported here (true then).
    bool refusesMovieName(const std::string& out) const;

private:
    const CommandDescription* desc_ = nullptr;
    std::vector<std::string> args_;
    std::vector<std::pair<std::string, std::string>> values_;  // option name, value ("" for a switch)
};

// "videofilters-cli COMMAND: MESSAGE" + usage + hint on standard error; returns kUsageExitCode.
int usageError(const CommandDescription& desc, const std::string& message);
// The text of `videofilters-cli COMMAND --help`.
std::string commandHelp(const CommandDescription& desc);
// The text of `videofilters-cli --help`.
std::string programHelp();
// The manual page (roff, section 1) of every command.
std::string manualPage(const char* version);

}  // namespace vf::cli
