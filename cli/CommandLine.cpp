// The command-line program: its arguments, its commands, its exit codes.
#include "cli/CommandLine.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <fstream>
#include <istream>
#include <ostream>

#include "cli/Commands.h"
#include "cli/ConsoleSystem.h"
#include "cli/ExitCodes.h"
#include "cli/Reporter.h"
#include "cli/VersionText.h"
#include "platform/Utf.h"
#include "record/RecordingHidSystem.h"

namespace zrflash::cli {
namespace {

// This text is printed as the help footer. Each code listed matches an exit_code constant returned
// below.
constexpr const char* kExitCodes =
    "Exit codes:\n"
    "  0  done\n"
    "  1  the operation failed (the reason is printed)\n"
    "  2  usage error (also: a choice the command line leaves open, such as which instrument)\n"
    "  3  no instrument attached, or none matching --device\n"
    "  4  the backup could not be saved\n"
    "  5  the update failed and the instrument is marked as being updated: it needs a new update\n";

// An empty string means the option was not given, which yields nullopt. The on/off check limits
// the values, so anything other than "on" here is "off".
std::optional<bool> OnOff(const std::string& value) {
    if (value.empty()) return std::nullopt;
    return value == "on";
}

// The prompt goes to err so that out carries only results. End of input counts as no, and only
// "y", "Y" or "yes" count as yes; "Yes" does not.
bool AskUser(CliEnvironment& environment, const std::string& question) {
    environment.err << question << " [y/N] " << std::flush;
    std::string answer;
    if (!std::getline(environment.in, answer)) return false;
    return answer == "y" || answer == "Y" || answer == "yes";
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& arguments, CliEnvironment& environment) {
    CLI::App app{
        "zrflash-cli: updates the firmware of the ЖР-12 and ЖР-14 tweezers, saves and restores their "
        "settings, shows and sets their options.",
        "zrflash-cli"};
    app.footer(kExitCodes);
    // A command line may name at most one subcommand. fallthrough passes options a subcommand does
    // not know to the main app, so "update --device X" works.
    app.require_subcommand(0, 1);
    app.fallthrough();

    bool json = false;
    bool version = false;
    std::vector<std::string> simulateWords;
    std::string record;
    CommandOptions options;
    app.add_flag("--version", version, "the program's version and the firmware it carries");
    app.add_flag("--json", json, "one JSON object per line: results, and log lines and progress as they come");
    // expected(0, -1) lets --simulate stand with no words; count() below still tells it apart from
    // an absent option.
    auto* simulate = app.add_option("--simulate", simulateWords,
                                    "simulated instruments instead of the USB bus: [model=12|14] [version=C1.28] "
                                    "[flag=1|0x88] [count=N] [latency=MS]")
                         ->expected(0, -1);
    app.add_option("--device", options.device, "the instrument's path, or the beginning of its identification");
    app.add_option("--record", record, "writes every feature report exchanged to FILE, as JSON lines");

    auto* list = app.add_subcommand("list", "every instrument attached");
    auto* info = app.add_subcommand("info", "one instrument, with its options");
    auto* backup = app.add_subcommand("backup", "saves the instrument's settings to a backup file");
    backup->add_option("--out", options.out, "the file to write (it must not exist yet)");
    auto* restore = app.add_subcommand("restore", "writes a backup file's settings back into the instrument");
    restore->add_option("FILE", options.restoreFile, "the backup file")->required();
    restore->add_flag("--dry-run", options.dryRun, "shows what would change and writes nothing");
    restore->add_flag("--force", options.force, "accepts a backup named after another instrument");
    auto* update = app.add_subcommand("update", "updates the firmware, after saving the settings");
    update->add_flag("--yes", options.yes, "asks nothing");
    update->add_flag("--all", options.all, "every instrument attached, at once");
    auto* optionsCommand = app.add_subcommand("options", "shows or sets the three options");
    std::string autoSave;
    std::string menuSwap;
    std::string rcldSwap;
    const auto onOff = CLI::IsMember({"on", "off"});
    optionsCommand->add_option("--auto-save", autoSave, "saving the last mode at switch-off")->check(onOff);
    optionsCommand->add_option("--menu-swap", menuSwap, "swapped turns in the menu")->check(onOff);
    optionsCommand->add_option("--rcld-swap", rcldSwap, "swapped actions in the RCLD mode (shown, not changed)")
        ->check(onOff);
    auto* checksum = app.add_subcommand("checksum", "the firmware's 24-bit checksum");

    try {
        // CLI11's vector overload consumes arguments from the back, so the list is reversed to be
        // read in order.
        std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        // app.exit prints the help or the error message and returns 0 for a help request, which
        // maps to kDone. Every other outcome maps to kUsage.
        const int code = app.exit(error, environment.out, environment.err);
        return code == 0 ? exit_code::kDone : exit_code::kUsage;
    }

    Reporter reporter(environment.out, environment.err, json, environment.errIsTerminal);
    // --version is checked before the subcommand requirement, so it works on its own.
    if (version) {
        reporter.Result(VersionJson(), VersionText());
        return exit_code::kDone;
    }
    if (app.get_subcommands().empty()) {
        environment.err << app.help() << std::flush;
        return exit_code::kUsage;
    }
    options.autoSave = OnOff(autoSave);
    options.menuSwap = OnOff(menuSwap);
    options.rcldSwap = OnOff(rcldSwap);
    options.confirm = [&environment](const std::string& question) { return AskUser(environment, question); };

    std::unique_ptr<InstrumentBus> bus;
    if (simulate->count() > 0) {
        const auto settings = ParseSimulationSettings(simulateWords);
        // The variant holds a message when the simulation words cannot be parsed.
        if (const auto* message = std::get_if<std::string>(&settings)) {
            reporter.Error(*message);
            return exit_code::kUsage;
        }
        const auto instruments = BuildSimulatedInstruments(std::get<SimulationSettings>(settings));
        bus = environment.simulatedBus({instruments.begin(), instruments.end()});
    } else {
        bus = environment.usbBus();
    }
    ConsoleSystem system(environment.system);
    CliContext context{*bus, system, reporter, {}};
    std::ofstream recording;
    if (!record.empty()) {
        // A recording is one instrument's conversation, as a replay plays it back.
        if (list->parsed() || options.all) {
            reporter.Error("--record records one instrument: not with list or update --all");
            return exit_code::kUsage;
        }
        // The path is built from UTF-16 converted from the UTF-8 argument, so a non-ASCII file
        // name reaches the filesystem as typed.
        const std::filesystem::path path(platform::Utf8ToUtf16(record));
        std::error_code error;
        // When existence cannot be determined, the program refuses too.
        if (std::filesystem::exists(path, error) || error) {
            reporter.Error(record + " exists already; a recording never replaces a file");
            return exit_code::kFailed;
        }
        // Binary mode writes '\n' unchanged on every platform.
        recording.open(path, std::ios::binary);
        if (!recording) {
            reporter.Error(record + " cannot be written");
            return exit_code::kFailed;
        }
        // Each line goes out at once: a recording cut short by a pulled cable is still worth reading.
        context.wrapHid = [&recording](hid::HidSystem& inner, const std::u16string&) {
            return std::make_unique<record::RecordingHidSystem>(inner, [&recording](std::string_view line) {
                recording << line << '\n' << std::flush;
            });
        };
    }

    // require_subcommand lets at most one of the parsed checks below succeed; kUsage remains only
    // if none does.
    int exitCode = exit_code::kUsage;
    if (list->parsed()) exitCode = RunList(context);
    if (info->parsed()) exitCode = RunInfo(context, options);
    if (backup->parsed()) exitCode = RunBackup(context, options);
    if (restore->parsed()) exitCode = RunRestore(context, options);
    if (update->parsed()) exitCode = RunUpdate(context, options);
    if (optionsCommand->parsed()) exitCode = RunOptions(context, options);
    if (checksum->parsed()) exitCode = RunChecksum(context, options);
    // Any failed write leaves the stream in a failed state. Only a success is turned into kFailed;
    // another failure code is kept as it is.
    if (!record.empty() && !recording) {
        reporter.Error(record + ": the recording could not be written completely");
        if (exitCode == exit_code::kDone) exitCode = exit_code::kFailed;
    }
    return exitCode;
}

}  // namespace zrflash::cli
