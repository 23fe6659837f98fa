#pragma once
// hold-file.exe as "another process" in a Wine test: it holds one file open without
// sharing until this object goes (it lets go when its standard input reaches its end).

#include <windows.h>

#include <string>
#include <string_view>

namespace tessaro {

// Wine shows the Unix file system as drive Z:.
inline std::wstring hold_file_program() {
  std::wstring path = L"Z:";
  for (const char c : std::string_view(TESSARO_HOLD_FILE_UNIX_PATH)) path.push_back(c == '/' ? L'\\' : c);
  return path;
}

class HeldFile {
 public:
  explicit HeldFile(const std::wstring& path) {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE child_input = nullptr;
    HANDLE child_output = nullptr;
    if (!CreatePipe(&child_input, &input_, &inherit, 0) || !CreatePipe(&output_, &child_output, &inherit, 0)) return;
    SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_input;
    startup.hStdOutput = child_output;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    const std::wstring program = hold_file_program();
    std::wstring command = L"\"" + program + L"\" \"" + path + L"\"";
    const BOOL started = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &startup, &process_);
    CloseHandle(child_input);
    CloseHandle(child_output);
    if (!started) return;
    // The helper says "held" once the file is open.
    std::string said;
    char c = 0;
    DWORD read = 0;
    while (said.size() < 16 && ReadFile(output_, &c, 1, &read, nullptr) && read == 1 && c != '\n') said.push_back(c);
    held_ = said == "held";
  }
  ~HeldFile() {
    CloseHandle(input_);  // end of input: the helper closes the file and ends
    if (process_.hProcess != nullptr) {
      WaitForSingleObject(process_.hProcess, 10'000);
      CloseHandle(process_.hProcess);
      CloseHandle(process_.hThread);
    }
    CloseHandle(output_);
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  bool held() const { return held_; }
  DWORD process_id() const { return process_.dwProcessId; }

 private:
  HANDLE input_ = nullptr;
  HANDLE output_ = nullptr;
  PROCESS_INFORMATION process_{};
  bool held_ = false;
};

}  // namespace tessaro
