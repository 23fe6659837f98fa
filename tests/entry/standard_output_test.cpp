#include "entry/standard_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "simulated_process.h"
#include "simulation_core.h"

namespace tessaro {
namespace {

// A standard output that takes at most `limit` bytes per write, as a pipe may.
class LimitedWrites final : public ProcessApi {
 public:
  LimitedWrites(sim::SimulatedProcess& inner, std::size_t limit) : inner_(inner), limit_(limit) {}

  Win32Result<std::size_t> write_standard(StdHandle handle, std::span<const std::byte> bytes) override {
    ++writes;
    return inner_.write_standard(handle, bytes.first(std::min(bytes.size(), limit_)));
  }
  std::size_t writes = 0;

  Win32Result<std::vector<std::u16string>> command_line_arguments() override { return inner_.command_line_arguments(); }
  std::optional<StdHandle> standard_handle(StandardStream stream) override { return inner_.standard_handle(stream); }
  bool get_user_preferred_ui_languages(std::uint32_t flags, std::uint32_t& count,
                                       std::optional<std::span<char16_t>> buffer, std::uint32_t& size) override {
    return inner_.get_user_preferred_ui_languages(flags, count, buffer, size);
  }
  MutexResult create_mutex(const WideString& name) override { return inner_.create_mutex(name); }
  void close_handle(KernelHandle handle) override { inner_.close_handle(handle); }
  Win32Result<ProcessHandles> create_process(const WideString& application, const WideString& command_line,
                                             const WideString& working_directory) override {
    return inner_.create_process(application, command_line, working_directory);
  }
  Win32Result<NativePath> module_file_name() override { return inner_.module_file_name(); }
  std::optional<std::u16string> environment_variable(const WideString& name) override {
    return inner_.environment_variable(name);
  }
  Win32Result<NativePath> temp_path2() override { return inner_.temp_path2(); }
  Win32Result<NativePath> temp_path() override { return inner_.temp_path(); }
  std::uint32_t current_process_id() override { return inner_.current_process_id(); }
  void sleep(std::uint32_t milliseconds) override { inner_.sleep(milliseconds); }
  std::optional<ModuleHandle> module_handle(const WideString& name) override { return inner_.module_handle(name); }
  Win32Result<std::u16string> format_message(std::uint32_t flags, std::optional<ModuleHandle> module,
                                             std::uint32_t code, std::size_t buffer_units) override {
    return inner_.format_message(flags, module, code, buffer_units);
  }

 private:
  sim::SimulatedProcess& inner_;
  std::size_t limit_;
};

std::span<const std::byte> bytes_of(const std::string& text) { return std::as_bytes(std::span(text)); }

TEST(WriteStandardOutput, ShortWritesAreContinuedUntilEveryByteIsOut) {
  const std::string text = "line one\nline two\nend\n";
  for (const std::size_t limit : {1u, 5u, 22u, 23u, 1000u}) {
    sim::SimulationCore core;
    sim::SimulatedProcess process(core);
    LimitedWrites limited(process, limit);
    EXPECT_EQ(write_standard_output(limited, bytes_of(text)), StandardOutputResult::Written);
    EXPECT_EQ(process.standard_output(), text) << "limit " << limit;
    EXPECT_EQ(limited.writes, (text.size() + limit - 1) / limit);
  }
}

TEST(WriteStandardOutput, AWriteThatTakesNothingIsAFailureNotALoop) {
  sim::SimulationCore core;
  sim::SimulatedProcess process(core);
  LimitedWrites stuck(process, 0);
  EXPECT_EQ(write_standard_output(stuck, bytes_of("abc")), StandardOutputResult::WriteFailed);
  EXPECT_EQ(stuck.writes, 1u);
}

TEST(WriteStandardOutput, AFailureAfterPartOfTheTextIsAFailure) {
  sim::SimulationCore core;
  sim::SimulatedProcess process(core);
  LimitedWrites limited(process, 4);
  core.fail_call(2, win32_error::disk_full);  // the second write
  EXPECT_EQ(write_standard_output(limited, bytes_of("abcdefghij")), StandardOutputResult::WriteFailed);
  EXPECT_EQ(process.standard_output(), "abcd");
}

TEST(WriteStandardOutput, NoStandardOutputMeansNothingIsWritten) {
  sim::SimulationCore core;
  sim::SimulatedProcess process(core);
  process.has_standard_output = false;
  EXPECT_EQ(write_standard_output(process, bytes_of("abc")), StandardOutputResult::NoStandardOutput);
  EXPECT_EQ(core.count("write_standard"), 0u);
}

}  // namespace
}  // namespace tessaro
