// What the command-line program says, and where.
#include "cli/Reporter.h"

#include <algorithm>

namespace zrflash::cli {
namespace {

constexpr int kBarWidth = 40;

// Gives "[name] " only when several instruments are reported at once, e.g. device "A" gives "[A]
// ", so a single instrument's lines carry no prefix.
std::string Prefix(bool several, const std::string& device) { return several ? "[" + device + "] " : ""; }

}  // namespace

// dump(-1) writes the object compactly on one line, so each event is exactly one line; the flush
// lets a follower see it at once.
void Reporter::Emit(const nlohmann::json& object) {
    // Bytes from the instrument may not be valid UTF-8; they are replaced, never a reason to stop.
    out_ << object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n' << std::flush;
}

// The bar is redrawn with '\r' and never ends its own line, so any other output first closes that
// line instead of being written over the bar; callers already hold the mutex.
void Reporter::EndProgressLine() {
    if (!progressLineOpen_) return;
    err_ << '\n' << std::flush;
    progressLineOpen_ = false;
}

void Reporter::Log(const std::string& device, const std::string& line) {
    std::lock_guard lock(mutex_);
    if (json_) {
        Emit({{"event", "log"}, {"device", device}, {"line", line}});
        return;
    }
    EndProgressLine();
    out_ << Prefix(several_, device) << line << '\n' << std::flush;
}

void Reporter::MessageBox(const std::string& device, const std::string& text) {
    std::lock_guard lock(mutex_);
    if (json_) {
        Emit({{"event", "message_box"}, {"device", device}, {"text", text}});
        return;
    }
    EndProgressLine();
    err_ << Prefix(several_, device) << "message: " << text << '\n' << std::flush;
}

void Reporter::Progress(const std::string& device, const std::string& phase, int position, int maximum) {
    std::lock_guard lock(mutex_);
    if (json_) {
        Emit({{"event", "progress"},
              {"device", device},
              {"phase", phase},
              {"position", position},
              {"maximum", maximum}});
        return;
    }
    // Without a maximum there is nothing to divide by, so nothing is printed in the human forms.
    if (maximum <= 0) return;
    // Positions outside 0..maximum are pinned, e.g. 120 of 100 shows 100%.
    const int clamped = std::clamp(position, 0, maximum);
    if (progressBar_ && !several_) {
        // With kBarWidth 40, position 37 of 100 gives 37*40/100 = 14 '#' and 26 spaces, shown as
        // 37%.
        const int filled = clamped * kBarWidth / maximum;
        err_ << '\r' << phase << " [" << std::string(static_cast<std::size_t>(filled), '#')
             << std::string(static_cast<std::size_t>(kBarWidth - filled), ' ') << "] " << clamped * 100 / maximum
             << "% " << std::flush;
        progressLineOpen_ = true;
        return;
    }
    // Off a terminal, or with several instruments: a line at each tenth (a phase that starts
    // again goes back below the last one and is reported afresh).
    const int tenth = clamped * 10 / maximum;
    // The key joins device and phase, so each pair keeps its own last tenth; -1 makes the first
    // report print even at 0%.
    auto entry = lastTenth_.try_emplace(device + '\n' + phase, -1).first;
    // Repeated calls within the same tenth print nothing.
    if (tenth == entry->second) return;
    entry->second = tenth;
    err_ << Prefix(several_, device) << phase << ' ' << tenth * 10 << "%\n" << std::flush;
}

void Reporter::Result(const nlohmann::json& result, const std::string& text) {
    std::lock_guard lock(mutex_);
    if (json_) {
        Emit(result);
        return;
    }
    EndProgressLine();
    // The text is written as given, with no newline added; callers end it themselves.
    out_ << text << std::flush;
}

void Reporter::Error(const std::string& message) {
    std::lock_guard lock(mutex_);
    if (json_) {
        Emit({{"error", message}});
        return;
    }
    EndProgressLine();
    err_ << "zrflash-cli: " << message << '\n' << std::flush;
}

void Reporter::Note(const std::string& text) {
    std::lock_guard lock(mutex_);
    // Notes are dropped with --json, so the output stays one JSON object per line.
    if (json_) return;
    EndProgressLine();
    err_ << text << '\n' << std::flush;
}

}  // namespace zrflash::cli
