// tessaro-pack: writes, lists and checks the payload container that the setup carries.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "container_writer.h"
#include "messages/reason_text.h"
#include "pack_list.h"
#include "payload/payload.h"
#include "payload/staging_pipeline.h"
#include "system/result.h"

namespace tessaro::pack {
namespace {

constexpr std::string_view usage = R"(usage:
  tessaro-pack create OUT LIST [ROLE PATH]...
      Writes the payload container OUT with the files named in LIST, then those of the
      ROLE PATH pairs that follow it, in that order. LIST has one entry a line, "ROLE PATH",
      with ROLE program, file or uninstaller and PATH relative to LIST's folder, which is
      also the entry's path in the install folder ("file plugins/a.dll"); or "tree PATH",
      every file below the folder PATH in name order, except those that a ROLE line names.
      Blank lines and lines starting with # are skipped. A PATH after LIST is taken as
      given, and its entry is named by its last component. Refuses what the setup would
      refuse, each fault on a line of its own naming the line, before anything is
      compressed.
  tessaro-pack check LIST [ROLE PATH]...
      Runs every check of create on the same arguments without compressing or writing
      anything; the files of the ROLE PATH pairs after LIST need not exist yet (the build
      makes them), those of LIST must be readable. Prints nothing when all is sound.
  tessaro-pack list PAYLOAD
      Prints one line per entry: role, path, size, stored size.
  tessaro-pack verify PAYLOAD
      Reads PAYLOAD as the setup does and inflates every entry; prints nothing when it is
      sound, else the setup's reason on standard error (exit code 1).
)";

constexpr int exit_failure = 1;
constexpr int exit_usage = 2;

int fail(const std::string& message) {
  std::cerr << "tessaro-pack: " << message << '\n';
  return exit_failure;
}

// The reason as the setup's failure message shows it.
int fail_with_reason(const BadPayload& reason) {
  std::cerr << bad_payload_text(reason) << '\n';
  return exit_failure;
}

// Content that goes nowhere fails by its stream, or because zlib was refused memory.
int fail_with_reason(const ContentError& reason) {
  if (const auto* bad = std::get_if<BadPayload>(&reason)) return fail_with_reason(*bad);
  std::cerr << io_fault_text(IoFault::OutOfMemory) << '\n';
  return exit_failure;
}

std::optional<std::vector<std::byte>> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  std::vector<std::byte> bytes(chars.size());
  std::ranges::transform(chars, bytes.begin(), [](char c) { return static_cast<std::byte>(c); });
  return bytes;
}

// Each fault on a line of its own.
int fail_with(const std::vector<PackError>& faults) {
  for (const PackError& fault : faults) fail(fault.message);
  return exit_failure;
}

enum class PairFiles { MustBeReadable, MayComeLater };

// The items of LIST and of the ROLE PATH pairs after it (the first pair is argument number
// first_pair), with every rule of the setup's reader applied and the files checked as
// readable before anything reads them whole.
Result<std::vector<PackItem>, std::vector<PackError>> checked_items(const std::string& list_path,
                                                                    std::span<const std::string_view> pairs,
                                                                    std::size_t first_pair, PairFiles pair_files) {
  auto items = read_pack_list(list_path);
  if (!items) return std::unexpected(std::vector{items.error()});
  if (pairs.size() % 2 != 0) {
    const std::string odd = "argument " + std::to_string(first_pair + pairs.size() - 1);
    return std::unexpected(std::vector{PackError{odd + ": expected ROLE PATH"}});
  }
  auto extra = items_from_arguments(pairs, first_pair);
  if (!extra) return std::unexpected(std::vector{extra.error()});
  const std::size_t listed = items->size();
  items->insert(items->end(), extra->begin(), extra->end());

  auto faults = check_items(*items, list_path);
  const std::size_t to_read = pair_files == PairFiles::MustBeReadable ? items->size() : listed;
  for (PackError& fault : check_files_readable(std::span(*items).first(to_read))) faults.push_back(std::move(fault));
  if (!faults.empty()) return std::unexpected(std::move(faults));
  return std::move(*items);
}

int create(const std::string& out_path, const std::string& list_path, std::span<const std::string_view> pairs) {
  const auto items = checked_items(list_path, pairs, 4, PairFiles::MustBeReadable);
  if (!items) return fail_with(items.error());
  const auto container = build_container(*items);
  if (!container) return fail(container.error().message);

  std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(container->data()), static_cast<std::streamsize>(container->size()));
  out.close();
  if (!out) {
    std::remove(out_path.c_str());
    return fail("cannot write " + out_path);
  }
  return 0;
}

int check(const std::string& list_path, std::span<const std::string_view> pairs) {
  const auto items = checked_items(list_path, pairs, 3, PairFiles::MayComeLater);
  return items ? 0 : fail_with(items.error());
}

// Reads and parses a container, then hands it to `use`, whose result is the exit code. The
// payload's entries are views into the bytes read, so they live only during `use`.
template <class Use>
int with_payload(const std::string& payload_path, Use use) {
  const auto bytes = read_bytes(payload_path);
  if (!bytes) return fail("cannot read " + payload_path);
  const auto payload = parse_payload(*bytes);
  if (!payload) return fail_with_reason(to_bad_payload(payload.error()));
  return use(*payload);
}

int list(const std::string& payload_path) {
  return with_payload(payload_path, [](const Payload& payload) {
    for (const PayloadEntry& e : payload.entries) {
      std::cout << role_word(e.role) << ' ' << e.name << ' ' << e.size << ' ' << e.stored_size << '\n';
    }
    return 0;
  });
}

int verify(const std::string& payload_path) {
  return with_payload(payload_path, [](const Payload& payload) {
    for (const PayloadEntry& e : payload.entries) {
      if (auto inflated = inflate_content(e, [](std::span<const std::byte>) {}); !inflated) {
        return fail_with_reason(inflated.error());
      }
    }
    return 0;
  });
}

int run(std::span<const std::string_view> args) {
  if (args.size() >= 3 && args[0] == "create")
    return create(std::string(args[1]), std::string(args[2]), args.subspan(3));
  if (args.size() >= 2 && args[0] == "check") return check(std::string(args[1]), args.subspan(2));
  if (args.size() == 2 && args[0] == "list") return list(std::string(args[1]));
  if (args.size() == 2 && args[0] == "verify") return verify(std::string(args[1]));
  std::cerr << usage;
  return exit_usage;
}

}  // namespace
}  // namespace tessaro::pack

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  return tessaro::pack::run(args);
}
