// What the command-line program says, and where: results and log lines on the standard output,
// progress and diagnostics on the standard error; with --json one JSON object per line on the
// standard output for everything, so that a bench can follow it. Callable from every thread.
#pragma once

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

namespace zrflash::cli {

class Reporter {
public:
    Reporter(std::ostream& out, std::ostream& err, bool json, bool progressBar)
        : out_(out), err_(err), json_(json), progressBar_(progressBar) {}

    bool Json() const { return json_; }
    // Several instruments at once: human lines name the instrument they are about.
    void SetSeveralDevices(bool several) { several_ = several; }

    void Log(const std::string& device, const std::string& line);
    void MessageBox(const std::string& device, const std::string& text);
    // phase: "backup", "upload" or "restore".
    void Progress(const std::string& device, const std::string& phase, int position, int maximum);
    // A command's result: the object with --json, else the text.
    void Result(const nlohmann::json& result, const std::string& text);
    // Why a command failed; with --json also an object {"error": ...}.
    void Error(const std::string& message);
    // A line for the user only (never with --json).
    void Note(const std::string& text);

private:
    void EndProgressLine();
    void Emit(const nlohmann::json& object);

    std::mutex mutex_;
    std::ostream& out_;
    std::ostream& err_;
    bool json_;
    bool progressBar_;
    bool several_ = false;
    bool progressLineOpen_ = false;
    // The last tenth reported per instrument and phase, for plain progress lines.
    std::map<std::string, int> lastTenth_;
};

}  // namespace zrflash::cli
