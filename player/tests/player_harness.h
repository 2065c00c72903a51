// Runs player.exe in a folder of its own per test, with the components a test installs, and
// collects its exit code, output and the events a recording component writes.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "player/wav.h"


inline std::string readText(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();  // text-mode files of the player
    if (!line.empty() && line[0] != '#') out.push_back(line);
  }
  return out;
}

inline std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// A few sines, a different pitch per channel, interleaved; enough level for the DSPs to act on.
inline std::vector<float> music(size_t frames, unsigned channels) {
  std::vector<float> v(frames * channels);
  for (size_t i = 0; i < frames; ++i)
    for (unsigned c = 0; c < channels; ++c)
      v[i * channels + c] = 0.4f * std::sin(0.031f * static_cast<float>(i) * (1.0f + 0.3f * static_cast<float>(c)));
  return v;
}

struct RunResult {
  DWORD exit_code = 0xdeadbeef;
  std::string stderr_text;
  std::string stdout_text;
  std::vector<std::string> events;
};

// A fresh folder per test with an empty components folder; runs player.exe there.
class PlayerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    dir_ = std::wstring(temp) + L"ryn_player_test_" + wide(::testing::UnitTest::GetInstance()->current_test_info()->name());
    CreateDirectoryW(dir_.c_str(), nullptr);
    for (const wchar_t* stale : {L"chain.txt", L"out.wav"}) DeleteFileW(path(stale).c_str());
    CreateDirectoryW((dir_ + L"\\components").c_str(), nullptr);
  }

  // Copies a component DLL (a Z: path) into the components folder.
  void installComponent(const std::string& dll, const std::wstring& name) {
    ASSERT_TRUE(CopyFileW(wide(dll).c_str(), (dir_ + L"\\components\\" + name).c_str(), FALSE)) << dll;
  }

  std::wstring path(const std::wstring& name) const { return dir_ + L"\\" + name; }

  void writeFloatWav(const std::wstring& name, unsigned channels, unsigned rate, const std::vector<float>& samples) {
    FILE* f = _wfopen(path(name).c_str(), L"wb");
    ASSERT_NE(f, nullptr);
    WavWriter writer;
    ASSERT_TRUE(writer.open(f, channels, rate));
    ASSERT_TRUE(writer.write(samples.data(), samples.size() / channels));
    ASSERT_TRUE(writer.finish());
    std::fclose(f);
  }
  void writeBytes(const std::wstring& name, const std::vector<unsigned char>& bytes) {
    std::ofstream(path(name).c_str(), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }

  std::vector<float> readWav(const std::wstring& name, WavFormat& format) {
    FILE* f = _wfopen(path(name).c_str(), L"rb");
    if (f == nullptr) return {};
    WavReader reader;
    std::vector<float> samples;
    if (reader.open(f)) {
      format = reader.format();
      samples.resize(reader.frameCount() * format.channels);
      samples.resize(reader.read(samples.data(), reader.frameCount()) * format.channels);
    }
    std::fclose(f);
    return samples;
  }

  // Runs player.exe with the chain file of this test and args (and --exit-at-end while
  // exitAtEnd_ is set); bounded to 60 s. whileRunning, when given, is called once the player has
  // started, before waiting for it to end.
  RunResult run(const std::wstring& args, bool enable_on_init = false, const std::function<void()>& whileRunning = {}) {
    const std::wstring events = path(L"events.txt");
    DeleteFileW(events.c_str());
    SetEnvironmentVariableW(L"RYN_TEST_EVENTS", events.c_str());
    SetEnvironmentVariableW(L"RYN_TEST_ENABLE_ON_INIT", enable_on_init ? L"1" : nullptr);
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE err = CreateFileW(path(L"stderr.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    HANDLE out = CreateFileW(path(L"stdout.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdError = err;
    startup.hStdOutput = out;
    std::wstring command = L"\"" + wide(RYN_PLAYER_EXE) + L"\" --components \"" + path(L"components") + L"\" --chain \"" +
                           path(L"chain.txt") + L"\" " + (exitAtEnd_ ? L"--exit-at-end " : L"") + args;
    PROCESS_INFORMATION process = {};
    RunResult result;
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, dir_.c_str(), &startup, &process)) {
      if (whileRunning) whileRunning();
      if (WaitForSingleObject(process.hProcess, 60000) == WAIT_TIMEOUT) TerminateProcess(process.hProcess, 99);
      GetExitCodeProcess(process.hProcess, &result.exit_code);
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    }
    CloseHandle(err);
    CloseHandle(out);
    result.stderr_text = readText(path(L"stderr.txt"));
    result.stdout_text = readText(path(L"stdout.txt"));
    result.events = lines(readText(events));
    return result;
  }

  std::vector<std::string> chainFile() { return lines(readText(path(L"chain.txt"))); }

  std::wstring dir_;
  // Without it the player runs until whileRunning closes its main window.
  bool exitAtEnd_ = true;
};

inline bool contains(const std::vector<std::string>& events, const std::string& line) {
  for (const auto& e : events)
    if (e == line) return true;
  return false;
}
inline std::vector<std::string> startingWith(const std::vector<std::string>& events, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& e : events)
    if (e.rfind(prefix, 0) == 0) out.push_back(e);
  return out;
}
