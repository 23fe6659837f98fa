#include "simulated_restart_manager.h"

#include <algorithm>
#include <string>

namespace tessaro::sim {
namespace {

std::u16string session_text(std::size_t number) {
  const std::string digits = std::to_string(number);
  return std::u16string(digits.begin(), digits.end());
}

char16_t ascii_lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool same_path(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char16_t x, char16_t y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace

void SimulatedRestartManager::answer_more_data(std::size_t times, std::size_t from_session) {
  more_data_left_ = times;
  more_data_from_session_ = from_session;
}

RmUniqueProcess SimulatedRestartManager::process_of(std::size_t app) {
  return RmUniqueProcess{static_cast<std::uint32_t>(1000 + 4 * app), 0x01DB000000000000u + app};
}

bool SimulatedRestartManager::was_asked_to_close(std::size_t app) const {
  return app < asked_to_close_.size() && asked_to_close_[app].has_value();
}

bool SimulatedRestartManager::is_open(std::uint32_t session) const { return open_.contains(session); }

bool SimulatedRestartManager::has_closed(std::size_t app, std::uint32_t session) const {
  if (app >= asked_to_close_.size() || !asked_to_close_[app]) return false;
  const ScriptedApplication& scripted = applications[app];
  if (scripted.refuses || !scripted.closes_after_polls) return false;
  const std::size_t asked_at = *asked_to_close_[app];
  if (session <= asked_at) return false;
  const std::size_t poll = session - asked_at - 1;
  return poll >= *scripted.closes_after_polls;
}

std::vector<std::size_t> SimulatedRestartManager::affected(std::uint32_t session) const {
  const std::vector<NativePath>& registered = session_files_[session - 1];
  const std::vector<RmUniqueProcess>& processes = session_processes_[session - 1];
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < applications.size(); ++i) {
    const auto holds = [&](const NativePath& file) {
      return std::any_of(registered.begin(), registered.end(), [&](const NativePath& r) { return same_path(r, file); });
    };
    const std::vector<NativePath>& held = applications[i].files;
    const bool concerned = std::any_of(held.begin(), held.end(), holds) ||
                           std::find(processes.begin(), processes.end(), process_of(i)) != processes.end();
    if (concerned && !has_closed(i, session)) found.push_back(i);
  }
  return found;
}

Win32Result<> SimulatedRestartManager::rm_start_session(std::uint32_t& session,
                                                        std::span<char16_t, rm_session_key_units> key) {
  if (auto code = core_.enter(Operation::rm_start_session, session_text(sessions_started_ + 1))) {
    return std::unexpected(*code);
  }
  if (std::any_of(key.begin(), key.end(), [](char16_t unit) { return unit != 0; })) ++misuses_;
  ++sessions_started_;
  session = static_cast<std::uint32_t>(sessions_started_);
  session_files_.emplace_back();
  session_processes_.emplace_back();
  open_.insert(session);
  most_open_ = std::max(most_open_, open_.size());
  // A key of 32 hexadecimal digits, as the system hands out.
  std::u16string text = session_text(session);
  text.insert(0, rm_session_key_units - 1 - text.size(), u'0');
  std::copy(text.begin(), text.end(), key.begin());
  key.back() = u'\0';
  return {};
}

Win32Result<> SimulatedRestartManager::rm_register_resources(std::uint32_t session, std::span<const WideString> files,
                                                             std::span<const RmUniqueProcess> processes) {
  if (auto code = core_.enter(Operation::rm_register_resources, session_text(session))) return std::unexpected(*code);
  if (!is_open(session)) {
    ++misuses_;
    return std::unexpected(win32_error::invalid_handle);
  }
  std::vector<NativePath> paths;
  for (const WideString& file : files) paths.emplace_back(file.view());
  std::vector<NativePath>& registered = session_files_[session - 1];
  registered.insert(registered.end(), paths.begin(), paths.end());
  registrations_.push_back(std::move(paths));
  std::vector<RmUniqueProcess>& registered_processes = session_processes_[session - 1];
  registered_processes.insert(registered_processes.end(), processes.begin(), processes.end());
  process_registrations_.emplace_back(processes.begin(), processes.end());
  return {};
}

Win32Result<> SimulatedRestartManager::rm_get_list(std::uint32_t session, std::uint32_t& needed, std::uint32_t& count,
                                                   std::span<RmProcessInfo> apps, std::uint32_t& reboot_reasons) {
  if (auto code = core_.enter(Operation::rm_get_list, session_text(session))) return std::unexpected(*code);
  if (!is_open(session) || apps.size() != count) {
    ++misuses_;
    return std::unexpected(win32_error::invalid_parameter);
  }
  reboot_reasons = 0;
  const std::vector<std::size_t> found = affected(session);
  if (more_data_left_ > 0 && session >= more_data_from_session_) {
    --more_data_left_;
    needed = std::max(static_cast<std::uint32_t>(found.size()), count + 1);
    count = 0;
    return std::unexpected(win32_error::more_data);
  }
  needed = static_cast<std::uint32_t>(found.size());
  if (apps.size() < found.size()) {
    count = 0;
    return std::unexpected(win32_error::more_data);
  }
  for (std::size_t i = 0; i < found.size(); ++i) {
    const std::u16string& name = applications[found[i]].name;
    RmProcessInfo& entry = apps[i];
    entry.process = process_of(found[i]);
    entry.app_type = applications[found[i]].type;
    entry.app_name.fill(u'\0');
    std::copy_n(name.begin(), std::min(name.size(), entry.app_name.size()), entry.app_name.begin());
  }
  count = static_cast<std::uint32_t>(found.size()) + overstated_entries;
  return {};
}

void SimulatedRestartManager::rm_shutdown(std::uint32_t session) {
  core_.note(Operation::rm_shutdown, session_text(session));
  if (!is_open(session)) {
    ++misuses_;
    return;
  }
  shut_down_.push_back(session);
  asked_to_close_.resize(applications.size());
  for (std::size_t app : affected(session)) {
    if (!asked_to_close_[app]) asked_to_close_[app] = sessions_started_;
  }
}

void SimulatedRestartManager::rm_end_session(std::uint32_t session) {
  core_.note(Operation::rm_end_session, session_text(session));
  if (open_.erase(session) == 0) ++misuses_;
}

}  // namespace tessaro::sim
