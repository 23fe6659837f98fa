#include "entry/standard_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "simulated_process.h"
#include "simulation_core.h"

namespace tessaro {
namespace {

std::span<const std::byte> bytes_of(const std::string& text) { return std::as_bytes(std::span(text)); }

TEST(WriteStandardStream, ShortWritesAreContinuedUntilEveryByteIsOut) {
  const std::string text = "line one\nline two\nend\n";
  for (const std::size_t limit : {1u, 5u, 22u, 23u, 1000u}) {
    sim::SimulationCore core;
    sim::SimulatedProcess process(core);
    process.standard_write_limit = limit;  // as a pipe may take less than it is given
    EXPECT_EQ(write_standard_stream(process, StandardStream::Output, bytes_of(text)), StandardStreamResult::Written);
    EXPECT_EQ(process.standard_output(), text) << "limit " << limit;
    EXPECT_EQ(core.count(sim::Operation::write_standard), (text.size() + limit - 1) / limit);
  }
}

TEST(WriteStandardStream, AWriteThatTakesNothingIsAFailureNotALoop) {
  sim::SimulationCore core;
  sim::SimulatedProcess process(core);
  process.standard_write_limit = 0;
  EXPECT_EQ(write_standard_stream(process, StandardStream::Output, bytes_of("abc")), StandardStreamResult::WriteFailed);
  EXPECT_EQ(core.count(sim::Operation::write_standard), 1u);
}

TEST(WriteStandardStream, AFailureAfterPartOfTheTextIsAFailure) {
  sim::SimulationCore core;
  sim::SimulatedProcess process(core);
  process.standard_write_limit = 4;
  core.fail_call(2, win32_error::disk_full);  // the second write
  EXPECT_EQ(write_standard_stream(process, StandardStream::Output, bytes_of("abcdefghij")),
            StandardStreamResult::WriteFailed);
  EXPECT_EQ(process.standard_output(), "abcd");
}

TEST(WriteStandardStream, NoStandardOutputMeansNothingIsWritten) {
  sim::SimulationCore core;
  sim::SimulatedProcess process(core);
  process.has_standard_output = false;
  EXPECT_EQ(write_standard_stream(process, StandardStream::Output, bytes_of("abc")), StandardStreamResult::NoStream);
  EXPECT_EQ(core.count(sim::Operation::write_standard), 0u);
}

}  // namespace
}  // namespace tessaro
