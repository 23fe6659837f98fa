#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "simulated_dialogs.h"
#include "simulated_process.h"
#include "simulated_progress_window.h"
#include "simulation_core.h"
#include "ui/dialog_ui.h"
#include "ui/quiet_ui.h"

namespace tessaro {
namespace {

class DialogUiTest : public testing::Test {
 protected:
  sim::SimulationCore core;
  sim::SimulatedProgressWindow window{core};
  sim::SimulatedDialogs dialogs{core, window};
  DialogUi ui{dialogs, "Tessaro einrichten"};
};

TEST_F(DialogUiTest, EachOperationShowsOneBoxWithItsStyleAndTheOwnCaption) {
  dialogs.answers = {idok, idok, idok};
  ui.confirm("Tessaro jetzt beenden?");
  ui.info("Tessaro wurde entfernt.");
  ui.error("Über den Fehler");
  ASSERT_EQ(dialogs.shown().size(), 3u);
  EXPECT_EQ(dialogs.shown()[0].text, "Tessaro jetzt beenden?");
  EXPECT_EQ(dialogs.shown()[0].style, 0x00010021u);
  EXPECT_EQ(dialogs.shown()[1].text, "Tessaro wurde entfernt.");
  EXPECT_EQ(dialogs.shown()[1].style, 0x00010040u);
  EXPECT_EQ(dialogs.shown()[2].text, "Über den Fehler");
  EXPECT_EQ(dialogs.shown()[2].style, 0x00010010u);
  for (const sim::ShownBox& box : dialogs.shown()) EXPECT_EQ(box.caption, "Tessaro einrichten");
}

struct Answer {
  int button;
  bool yes;
};

void PrintTo(const Answer& answer, std::ostream* out) { *out << "button " << answer.button; }

class DialogConfirm : public DialogUiTest, public testing::WithParamInterface<Answer> {};

TEST_P(DialogConfirm, IsYesOnlyForOk) {
  dialogs.answers = {GetParam().button};
  EXPECT_EQ(ui.confirm("Close Tessaro now?"), GetParam().yes);
}

// OK, Cancel (also the close button and Escape), a failed box, and buttons an OK/Cancel
// box does not have.
INSTANTIATE_TEST_SUITE_P(Buttons, DialogConfirm,
                         testing::Values(Answer{idok, true}, Answer{idcancel, false}, Answer{0, false},
                                         Answer{6, false}, Answer{7, false}));

TEST_F(DialogUiTest, AcknowledgementsReturnWhateverTheBoxAnswered) {
  dialogs.answers = {0, idcancel};
  ui.info("first");
  ui.error("second");
  EXPECT_EQ(dialogs.shown().size(), 2u);
}

class QuietUiTest : public testing::Test {
 protected:
  sim::SimulationCore core;
  sim::SimulatedProcess process{core};
  QuietUi ui{process};
};

TEST_F(QuietUiTest, QuestionsAreAnsweredYesWithoutOutput) {
  EXPECT_TRUE(ui.confirm("Close Tessaro now?"));
  EXPECT_EQ(process.standard_error(), "");
  EXPECT_EQ(process.standard_output(), "");
  EXPECT_EQ(core.count(sim::Operation::write_standard), 0u);
}

TEST_F(QuietUiTest, InfoAndErrorAreEachOneLineOnStandardErrorAlike) {
  ui.error("Tessaro could not be installed: payload damaged");
  ui.info("Tessaro wurde entfernt. Lösche den Ordner.");
  ui.info("");
  EXPECT_EQ(process.standard_error(),
            "Tessaro could not be installed: payload damaged\nTessaro wurde entfernt. Lösche den Ordner.\n\n");
  EXPECT_EQ(process.standard_output(), "");
}

TEST_F(QuietUiTest, AShortWriteIsContinuedUntilTheWholeLineIsOut) {
  process.standard_write_limit = 3;
  ui.error("still running");
  EXPECT_EQ(process.standard_error(), "still running\n");
  EXPECT_EQ(core.count(sim::Operation::write_standard), 5u);
}

TEST_F(QuietUiTest, WithoutStandardErrorNothingIsWrittenAndTheRunGoesOn) {
  process.has_standard_error = false;
  ui.error("lost");
  ui.info("lost too");
  EXPECT_EQ(core.count(sim::Operation::write_standard), 0u);
  EXPECT_EQ(process.standard_output(), "");
  EXPECT_TRUE(ui.confirm("still yes?"));
}

TEST_F(QuietUiTest, AFailingOrStuckStreamGivesTheLineUp) {
  core.fail_operation(sim::Operation::write_standard, u"stderr", 232, 1);  // ERROR_NO_DATA: the pipe is closing
  ui.error("first");
  EXPECT_EQ(process.standard_error(), "");
  EXPECT_EQ(core.count(sim::Operation::write_standard), 1u);

  process.standard_write_limit = 0;  // a stream that takes nothing
  ui.error("second");
  EXPECT_EQ(process.standard_error(), "");
  EXPECT_EQ(core.count(sim::Operation::write_standard), 2u);

  process.standard_write_limit.reset();
  ui.info("third");
  EXPECT_EQ(process.standard_error(), "third\n");
}

}  // namespace
}  // namespace tessaro
