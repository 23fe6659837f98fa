#include "messages/reason_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "messages/catalogue.h"
#include "simulated_process.h"
#include "simulation_core.h"

namespace tessaro {
namespace {

constexpr std::uint32_t system_lookup = format_message_flags::from_system | format_message_flags::ignore_inserts;

class ErrorText : public testing::Test {
 protected:
  sim::SimulationCore core;
  sim::SimulatedProcess process{core};
};

struct InstallReason {
  InstallError error;
  std::string text;
};

void PrintTo(const InstallReason& reason, std::ostream* out) { *out << '"' << reason.text << '"'; }

class InstallReasonText : public ErrorText, public testing::WithParamInterface<InstallReason> {};

TEST_P(InstallReasonText, IsTheEnglishTextOfTheReason) {
  EXPECT_EQ(reason_text(process, GetParam().error), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    EveryReason, InstallReasonText,
    testing::Values(InstallReason{NewerInstalled{"2.0.0"}, "version 2.0.0 is installed already"},
                    InstallReason{NewerInstalled{""}, "version  is installed already"},
                    InstallReason{Cancelled{}, "cancelled"},
                    InstallReason{StillRunning{{"A", "B"}}, "still running: A, B"},
                    InstallReason{StillRunning{{"tessaro.exe"}}, "still running: tessaro.exe"},
                    InstallReason{StillRunning{{"A", "B", "C"}}, "still running: A, B, C"},
                    InstallReason{NoPayload{}, "this build carries no payload"},
                    InstallReason{BadPayload::format(FormatFault::MissingHeader), "payload format: missing header"},
                    InstallReason{BadPayload::format(FormatFault::Truncated), "payload format: truncated"},
                    InstallReason{BadPayload::format(FormatFault::Role), "payload format: role"},
                    InstallReason{BadPayload::format(FormatFault::Name), "payload format: name"},
                    InstallReason{BadPayload::format(FormatFault::TrailingBytes), "payload format: trailing bytes"},
                    InstallReason{BadPayload::format(FormatFault::RoleCounts),
                                  "payload format: needs one program and one uninstaller"},
                    InstallReason{BadPayload::format(FormatFault::NoProgram), "payload format: no program"},
                    InstallReason{BadPayload::format(FormatFault::NoUninstaller), "payload format: no uninstaller"},
                    InstallReason{BadPayload::damaged(), "payload damaged"},
                    InstallReason{BadPayload::wrong_size(), "payload file has the wrong size"},
                    InstallReason{UnusablePath{u"C:\\Users\\Ann\\tessaro"}, "unusable path C:\\Users\\Ann\\tessaro"},
                    // An unpaired surrogate shows as U+FFFD.
                    InstallReason{UnusablePath{std::u16string(u"C:\\a") + char16_t{0xD800} + u"b"},
                                  "unusable path C:\\a\xEF\xBF\xBD"
                                  "b"},
                    InstallReason{IoError::fault(IoFault::RunningListKeptChanging),
                                  "the list of running programs kept changing"},
                    InstallReason{IoError::os(5), "Access is denied. (os error 5)"},
                    InstallReason{FolderInTheWay{u"C:\\P\\tessaro\\lib.dll"},
                                  "folder C:\\P\\tessaro\\lib.dll stands where a file of the installation belongs"},
                    InstallReason{LinkInTheWay{u"C:\\P\\tessaro\\lib.dll"},
                                  "link C:\\P\\tessaro\\lib.dll stands where a file of the installation belongs"},
                    InstallReason{LinkInTheWay{u"C:\\P\\tessaro\\plugins", true},
                                  "link C:\\P\\tessaro\\plugins stands where a folder of the installation belongs"},
                    InstallReason{NotAFolder{u"C:\\P\\tessaro\\plugins"},
                                  "C:\\P\\tessaro\\plugins is not a folder, but a folder of the installation belongs "
                                  "there"},
                    InstallReason{UnreadableManifest{u"C:\\P\\tessaro\\tessaro-install.txt", IoError::os(5)},
                                  "the install manifest C:\\P\\tessaro\\tessaro-install.txt cannot be read: Access is "
                                  "denied. (os error 5)"},
                    InstallReason{Incomplete{Registration::UninstallEntry, IoError::os(5)},
                                  "the files are in place, but the uninstall entry is missing: Access is denied. (os "
                                  "error 5)"},
                    InstallReason{Incomplete{Registration::UrlProtocol, IoError::os(5)},
                                  "the files are in place, but the URL protocol registration is missing: Access is "
                                  "denied. (os error 5)"},
                    InstallReason{Incomplete{Registration::StartMenuShortcut, IoError::fault(IoFault::NoInterface)},
                                  "the files are in place, but the Start-menu shortcut is missing: no interface"}));

struct UninstallReason {
  UninstallError error;
  std::string text;
};

void PrintTo(const UninstallReason& reason, std::ostream* out) { *out << '"' << reason.text << '"'; }

class UninstallReasonText : public ErrorText, public testing::WithParamInterface<UninstallReason> {};

TEST_P(UninstallReasonText, IsTheEnglishTextOfTheReason) {
  EXPECT_EQ(reason_text(process, GetParam().error), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(EveryReason, UninstallReasonText,
                         testing::Values(UninstallReason{NoInstallation{}, "no installation in this folder"},
                                         UninstallReason{Cancelled{}, "cancelled"},
                                         UninstallReason{StillRunning{{"A", "B"}}, "still running: A, B"},
                                         UninstallReason{IoError::fault(IoFault::ProgramPathHasNoFolder),
                                                         "the program's path has no folder"},
                                         UninstallReason{IoError::os(2),
                                                         "The system cannot find the file specified. (os error 2)"},
                                         UninstallReason{UnreadableManifest{u"C:\\m.txt", IoError::os(2)},
                                                         "the install manifest C:\\m.txt cannot be read: The system "
                                                         "cannot find the file specified. (os error 2)"}));

TEST_F(ErrorText, AnUninstallReasonIsShownInEnglishInsideTheGermanMessage) {
  EXPECT_EQ(message(Lang::German, "installer.uninstall_failed", {{"reason", reason_text(process, NoInstallation{})}}),
            "Tessaro konnte nicht vollständig entfernt werden: no installation in this folder");
}

struct FaultText {
  IoFault fault;
  std::string text;
};

void PrintTo(const FaultText& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class IoFaultText : public ErrorText, public testing::WithParamInterface<FaultText> {};

TEST_P(IoFaultText, IsTheTextOfTheIoErrorAndAsksTheSystemNothing) {
  EXPECT_EQ(io_fault_text(GetParam().fault), GetParam().text);
  EXPECT_EQ(io_error_text(process, IoError::fault(GetParam().fault)), GetParam().text);
  EXPECT_TRUE(process.format_requests().empty());
}

INSTANTIATE_TEST_SUITE_P(
    EveryFault, IoFaultText,
    testing::Values(FaultText{IoFault::WriteTookNothing, "failed to write whole buffer"},
                    FaultText{IoFault::OutOfMemory, "out of memory"}, FaultText{IoFault::NoInterface, "no interface"},
                    FaultText{IoFault::NoKnownFolder, "no known folder"},
                    FaultText{IoFault::ProgramPathHasNoFolder, "the program's path has no folder"},
                    FaultText{IoFault::RunningListKeptChanging, "the list of running programs kept changing"},
                    FaultText{IoFault::ShortcutLeadsElsewhere, "the saved shortcut does not lead to the program"}));

struct Widening {
  StepError from;
  InstallError as_install;
  UninstallError as_uninstall;
};

void PrintTo(const Widening& widening, std::ostream* out) { *out << "reason #" << widening.from.index(); }

class StepErrorWidening : public testing::TestWithParam<Widening> {};

TEST_P(StepErrorWidening, KeepsTheReasonInTheInstallAndInTheUninstall) {
  EXPECT_EQ(widen<InstallError>(GetParam().from), GetParam().as_install);
  EXPECT_EQ(widen<UninstallError>(GetParam().from), GetParam().as_uninstall);
}

INSTANTIATE_TEST_SUITE_P(EveryReason, StepErrorWidening,
                         testing::Values(Widening{Cancelled{}, Cancelled{}, Cancelled{}},
                                         Widening{StillRunning{{"A", "B"}}, StillRunning{{"A", "B"}},
                                                  StillRunning{{"A", "B"}}},
                                         Widening{IoError::os(32), IoError::os(32), IoError::os(32)},
                                         Widening{IoError::fault(IoFault::RunningListKeptChanging),
                                                  IoError::fault(IoFault::RunningListKeptChanging),
                                                  IoError::fault(IoFault::RunningListKeptChanging)}));

TEST_F(ErrorText, AnOsErrorAsksTheSystemTableForItsTextAndDropsTheLineBreak) {
  EXPECT_EQ(os_error_text(process, 5), "Access is denied. (os error 5)");
  ASSERT_EQ(process.format_requests().size(), 1u);
  EXPECT_EQ(process.format_requests()[0], (sim::FormatMessageRequest{system_lookup, std::nullopt, 5, 2048}));
}

TEST_F(ErrorText, TrailingBlanksTabsAndLineBreaksAreRemovedAndNothingElse) {
  process.messages[{false, 1}] = u"  Two\tlines\r\nof text. \t\r\n \r\n";
  process.messages[{false, 4}] = u" \t\r\n";
  EXPECT_EQ(os_error_text(process, 1), "  Two\tlines\r\nof text. (os error 1)");
  EXPECT_EQ(os_error_text(process, 4), " (os error 4)");
}

TEST_F(ErrorText, AnNtStatusIsLookedUpWithoutItsMarkInTheNtdllTable) {
  process.messages[{true, 0xC0000022u}] = u"{Access Denied}\r\nA process has requested access.\r\n";
  const std::uint32_t code = 0xD0000022u;
  EXPECT_EQ(os_error_text(process, code), "{Access Denied}\r\nA process has requested access. (os error -805306334)");
  ASSERT_EQ(process.format_requests().size(), 1u);
  EXPECT_EQ(process.format_requests()[0],
            (sim::FormatMessageRequest{system_lookup | format_message_flags::from_hmodule,
                                       sim::SimulatedProcess::ntdll_module, 0xC0000022u, 2048}));
}

TEST_F(ErrorText, WithoutNtdllAnNtStatusIsLookedUpUnchangedInTheSystemTable) {
  process.ntdll_loaded = false;
  process.messages[{false, 0x10000005u}] = u"Marked code.\r\n";
  EXPECT_EQ(os_error_text(process, 0x10000005u), "Marked code. (os error 268435461)");
  ASSERT_EQ(process.format_requests().size(), 1u);
  EXPECT_EQ(process.format_requests()[0], (sim::FormatMessageRequest{system_lookup, std::nullopt, 0x10000005u, 2048}));
}

TEST_F(ErrorText, AnHresultShowsAsTheNegativeNumberItIs) {
  process.messages[{false, 0x80070057u}] = u"The parameter is incorrect.\r\n";
  EXPECT_EQ(io_error_text(process, IoError::os(0x80070057u)), "The parameter is incorrect. (os error -2147024809)");
}

TEST_F(ErrorText, AFailedLookupNamesTheCodeAndTheErrorOfTheLookup) {
  // Code 9999 is in no table: the simulated lookup fails with ERROR_MR_MID_NOT_FOUND.
  EXPECT_EQ(os_error_text(process, 9999), "OS Error 9999 (FormatMessageW() returned error 317) (os error 9999)");
  core.fail_operation(sim::Operation::format_message, u"", 8);
  EXPECT_EQ(os_error_text(process, 5), "OS Error 5 (FormatMessageW() returned error 8) (os error 5)");
  EXPECT_EQ(os_error_text(process, 0x80004005u),
            "OS Error -2147467259 (FormatMessageW() returned error 8) (os error -2147467259)");
}

TEST_F(ErrorText, AResultThatIsNotValidUtf16NamesTheCode) {
  const std::u16string unpaired_cases[] = {
      std::u16string(u"Bad ") + char16_t{0xD800} + u" text\r\n",  // a high surrogate without its pair
      std::u16string(u"Bad ") + char16_t{0xDC00} + u" text\r\n",  // a low surrogate alone
      std::u16string(u"Ends in ") + char16_t{0xD83D} + u"\r\n",   // a high surrogate at the very end
  };
  for (const std::u16string& text : unpaired_cases) {
    process.messages[{false, 5}] = text;
    EXPECT_EQ(os_error_text(process, 5), "OS Error 5 (FormatMessageW() returned invalid UTF-16) (os error 5)");
  }
}

TEST_F(ErrorText, ASurrogatePairIsValidText) {
  process.messages[{false, 5}] = std::u16string(u"Key ") + char16_t{0xD83D} + char16_t{0xDD11} + u"\r\n";
  EXPECT_EQ(os_error_text(process, 5), "Key \xF0\x9F\x94\x91 (os error 5)");
}

}  // namespace
}  // namespace tessaro
