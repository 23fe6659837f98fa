// The file rules' table against the simulated volume.

#include "file_system_contract.h"
#include "simulated_file_system.h"
#include "simulation_core.h"
#include "text/native_path.h"

namespace tessaro::contract {
namespace {

class SimulatedVolume final : public Volume {
 public:
  SimulatedVolume() { files_.add_directory(root_); }

  FileSystemApi& files() override { return files_; }
  NativePath root() const override { return root_; }
  void arrange(const Arrangement& arrangement) override {
    for (const std::string& folder : arrangement.folders) files_.add_directory(join_path(root_, folder));
    for (const auto& [name, content] : arrangement.files) files_.add_file(join_path(root_, name), content);
    for (const std::string& name : arrangement.read_only) {
      files_.set_attributes(join_path(root_, name), file_attribute::read_only);
    }
    for (const std::string& name : arrangement.held) files_.hold_open(join_path(root_, name));
    held_ = arrangement.held;
  }
  void release_held() override {
    for (const std::string& name : held_) files_.release(join_path(root_, name));
  }
  bool under_wine() const override { return false; }

 private:
  const NativePath root_ = u"C:\\Users\\Ann\\Cases";
  sim::SimulationCore core_;
  sim::SimulatedFileSystem files_{core_};
  std::vector<std::string> held_;
};

}  // namespace

std::unique_ptr<Volume> make_volume() { return std::make_unique<SimulatedVolume>(); }

}  // namespace tessaro::contract
