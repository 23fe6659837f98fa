#pragma once
// The Windows file rules that the setup leans on, as one table of cases over the file-system
// port. The same table runs on the host against the simulated volume and under Wine against
// the adapter on real files; each side gives the table a Volume.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "system/file_system_api.h"

namespace tessaro::contract {

// What a case starts from, below the case's own empty folder; paths are relative, "\"-separated.
struct Arrangement {
  std::vector<std::string> folders;
  std::vector<std::pair<std::string, std::string>> files;  // path, content
  std::vector<std::string> read_only;                      // files that carry the attribute
  std::vector<std::string> held;                           // files another process holds open without sharing
};

class Volume {
 public:
  virtual ~Volume() = default;
  // The port under test.
  virtual FileSystemApi& files() = 0;
  // The case's folder, which exists and is empty.
  virtual NativePath root() const = 0;
  // Makes what the arrangement names, without the port.
  virtual void arrange(const Arrangement& arrangement) = 0;
  // The other process lets go of every file it holds.
  virtual void release_held() = 0;
  // Whether the port is Wine's, which differs from Windows in a few places.
  virtual bool under_wine() const = 0;
};

// A fresh volume for one case; each side of the table defines it.
std::unique_ptr<Volume> make_volume();

}  // namespace tessaro::contract
