#include "ui/quiet_ui.h"

#include <algorithm>
#include <span>
#include <string>

namespace tessaro {

bool QuietUi::confirm(std::string_view) { return true; }

void QuietUi::info(std::string_view text) { write_line(text); }

// An error line looks exactly like an information line.
void QuietUi::error(std::string_view text) { write_line(text); }

void QuietUi::write_line(std::string_view text) {
  const std::optional<StdHandle> standard_error = process_.standard_handle(StandardStream::Error);
  if (!standard_error) return;
  const std::string line = std::string(text) + "\n";
  std::span<const std::byte> rest = std::as_bytes(std::span(line));
  // A message that cannot be written is given up: a failed write, or one that takes
  // nothing (a stream that would never drain), ends the loop instead of hanging the run.
  while (!rest.empty()) {
    const Win32Result<std::size_t> written = process_.write_standard(*standard_error, rest);
    if (!written || *written == 0) return;
    rest = rest.subspan(std::min(*written, rest.size()));
  }
}

}  // namespace tessaro
