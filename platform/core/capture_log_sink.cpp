/*
 * Answers queries by scanning the recorded lines; the Count overloads match a whole text or level,
 * ContainsSubstring a part of the text.
 */
#include "platform/core/capture_log_sink.h"

#include <algorithm>

namespace arena {

int CaptureLogSink::Count(std::string_view text) const {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const Line& line) { return line.text == text; }));
}

int CaptureLogSink::Count(LogLevel level) const {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const Line& line) { return line.level == level; }));
}

// An empty fragment matches any line, so the result is then true once something was logged.
bool CaptureLogSink::ContainsSubstring(std::string_view fragment) const {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const Line& line) { return line.text.find(fragment) != std::string::npos; });
}

}  // namespace arena
