// Shows one box of a DialogUi and prints what came back: "yes" or "no" for a question,
// "done" once an acknowledgement returned.
//   confirm_probe confirm|info|error CAPTION TEXT
#include <cstdio>
#include <string>
#include <vector>

#include "system/win32/dialogs.h"
#include "system/win32/process.h"
#include "text/wide_text.h"
#include "ui/dialog_ui.h"

int main() {
  tessaro::win32::Win32Process process;
  // The wide command line, so that captions and texts beyond ASCII arrive intact.
  const auto arguments = process.command_line_arguments();
  if (!arguments || arguments->size() != 4) {
    std::fputs("usage: confirm_probe confirm|info|error CAPTION TEXT\n", stderr);
    return 2;
  }
  std::vector<std::string> args;
  for (const std::u16string& argument : *arguments) args.push_back(tessaro::from_wide_lossy(argument));

  tessaro::win32::Win32Dialogs dialogs;
  tessaro::DialogUi ui(dialogs, args[2]);
  if (args[1] == "confirm") {
    std::puts(ui.confirm(args[3]) ? "yes" : "no");
  } else if (args[1] == "info") {
    ui.info(args[3]);
    std::puts("done");
  } else {
    ui.error(args[3]);
    std::puts("done");
  }
  std::fflush(stdout);
  return 0;
}
