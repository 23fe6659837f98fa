#include "simulation_core.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace tessaro::sim {
namespace {

bool subject_matches(std::u16string_view rule, std::u16string_view subject) {
  if (rule.empty() || rule == subject) return true;
  return subject.size() > rule.size() && subject.ends_with(rule) && subject[subject.size() - rule.size() - 1] == u'\\';
}

}  // namespace

void SimulationCore::check_thread(Operation operation) const {
  if (std::this_thread::get_id() == run_thread_ || info(operation).callers == Callers::any_thread) return;
  const std::string_view name = operation_name(operation);
  std::fprintf(stderr, "simulated Windows: %.*s called from a thread other than the run's\n",
               static_cast<int>(name.size()), name.data());
  std::abort();
}

std::optional<std::uint32_t> SimulationCore::enter(Operation operation, std::u16string_view subject) {
  check_thread(operation);
  const std::lock_guard lock(mutex_);
  ++fallible_calls_;
  CallRecord record{operation, std::u16string(subject), true, std::nullopt};
  if (crash_at_ && fallible_calls_ >= *crash_at_) crashed_ = true;
  if (crashed_) {
    record.injected = crash_code;
  } else if (const auto planned = std::ranges::find(planned_, fallible_calls_, &PlannedFault::call);
             planned != planned_.end()) {
    record.injected = planned->code;
    if (planned->tries > 1) {
      rules_.push_back(Rule{record.operation, record.subject, planned->code, planned->tries - 1});
    }
  } else {
    for (Rule& rule : rules_) {
      if (rule.operation != operation || !subject_matches(rule.subject, subject)) continue;
      if (rule.remaining && *rule.remaining == 0) continue;
      if (rule.remaining) --*rule.remaining;
      record.injected = rule.code;
      break;
    }
  }
  const std::optional<std::uint32_t> injected = record.injected;
  calls_.push_back(std::move(record));
  if (throw_at_ && throw_at_->first == fallible_calls_) std::rethrow_exception(throw_at_->second);
  return injected;
}

void SimulationCore::note(Operation operation, std::u16string_view subject) {
  check_thread(operation);
  const std::lock_guard lock(mutex_);
  calls_.push_back(CallRecord{operation, std::u16string(subject), false, std::nullopt});
}

void SimulationCore::fail_call(std::size_t k, std::uint32_t code, std::size_t tries) {
  planned_.push_back(PlannedFault{k, code, tries});
}

void SimulationCore::fail_operation(Operation operation, std::u16string subject, std::uint32_t code,
                                    std::optional<std::size_t> times) {
  rules_.push_back(Rule{operation, std::move(subject), code, times});
}

void SimulationCore::crash_at(std::size_t k) { crash_at_ = k; }

void SimulationCore::throw_at_call(std::size_t k, std::exception_ptr exception) {
  throw_at_ = std::pair{k, std::move(exception)};
}

void SimulationCore::clear_faults() {
  rules_.clear();
  planned_.clear();
  crash_at_.reset();
  throw_at_.reset();
  crashed_ = false;
}

std::vector<std::string> SimulationCore::operations() const {
  std::vector<std::string> names;
  for (const CallRecord& call : calls_) names.emplace_back(operation_name(call.operation));
  return names;
}

std::size_t SimulationCore::count(Operation operation) const {
  return static_cast<std::size_t>(
      std::count_if(calls_.begin(), calls_.end(), [&](const CallRecord& c) { return c.operation == operation; }));
}

}  // namespace tessaro::sim
