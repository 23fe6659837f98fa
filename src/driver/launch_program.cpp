#include "driver/launch_program.h"

#include "system/result.h"
#include "text/native_path.h"
#include "text/wide_text.h"

namespace tessaro {

Result<void, IoError> launch_program(ProcessApi& process, const NativePath& path) {
  // The path is the application name, and in quotes the whole command line, so that a path
  // with blanks can never be read as another program followed by arguments.
  const NativePath command_line = u"\"" + path + u"\"";
  const NativePath working_directory = parent_folder(path).value_or(path);
  auto started = process.create_process(to_wide(path), to_wide(command_line), to_wide(working_directory));
  if (!started) return std::unexpected(IoError::os(started.error()));
  process.close_handle(started->process);
  process.close_handle(started->thread);
  return {};
}

}  // namespace tessaro
