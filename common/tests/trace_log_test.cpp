// The message-output object: information and errors reach the trace file as whole lines, errors
// reach the message display unchanged, and two threads never mix their lines.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/platform.h"
#include "common/tests/recording_sink.h"
#include "common/trace_line_queue.h"
#include "common/trace_log.h"

namespace {

// Runs the message-output object against a real file in the temporary folder and reads that file
// back, while recordShown collects in g_shown what would have been displayed. Comparing the two
// shows which kinds of message go to both places and which only to the file. The queue tests
// further down use no file: they push lines, empty the queue into a RecordingSink and compare what
// arrived. g_shown is shared by the tests, so SetUp has to empty it.
std::vector<std::wstring> g_shown;
void recordShown(void*, const wchar_t* text) { g_shown.push_back(text); }

class TraceLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::wstring base = std::filesystem::temp_directory_path().wstring();
    // The native temporary path has forward slashes, while the platform functions are given
    // backslash paths.
    for (auto& c : base)
      if (c == L'/') c = L'\\';
    // Some systems return the folder with a trailing separator; without this cut the path would
    // hold two in a row.
    if (!base.empty() && base.back() == L'\\') base.pop_back();
    path_ = base + L"\\ryn_trace_log_test.txt";
    platformDeleteFile(path_.c_str());
    g_shown.clear();
  }
  void TearDown() override { platformDeleteFile(path_.c_str()); }

  // The file's lines; a CR before the line feed (text mode on Windows) is part of the line end.
  std::vector<std::string> fileLines() {
    std::vector<std::string> lines;
    FILE* f = platformOpenFile(path_.c_str(), L"rb");
    if (!f) return lines;
    std::string line;
    // c is an int so that a 0xFF byte stays distinct from EOF.
    for (int c; (c = std::fgetc(f)) != EOF;) {
      if (c == '\n') {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        line.clear();
      } else {
        line += static_cast<char>(c);
      }
    }
    std::fclose(f);
    // Text still held in line here had no line feed after it.
    EXPECT_TRUE(line.empty()) << "every line ends with a line feed";
    return lines;
  }

  std::wstring path_;
};

}  // namespace

TEST_F(TraceLogTest, ErrorsAreShownAndWrittenAsWordedInformationOnlyWritten) {
  CDerivedSlout1 out(nullptr, path_.c_str(), 18, recordShown);
  EXPECT_EQ(0, out.infoWide(1, L"ryngInit: Version 10.0080"));
  EXPECT_EQ(0, out.infoNarrow(1, "narrow info"));
  EXPECT_EQ(0, out.errorWide(1, L"No available preset locations."));
  EXPECT_EQ(0, out.errorWide(2, L"You must delete a preset."));
  // Level 1 restarts the count at 1 and the level 2 call adds one, which gives 2.
  EXPECT_EQ(2, out.lineNumber());
  EXPECT_EQ(0, out.errorNarrow(1, "narrow error"));
  // The warning gets its prefix and goes to the file, but it is missing from the shown texts
  // below.
  EXPECT_EQ(0, out.warningWide(1, L"look"));
  const std::vector<std::string> expected = {"ryngInit: Version 10.0080",    "narrow info",
                                             "No available preset locations.", "You must delete a preset.",
                                             "narrow error",                 "Warning: look"};
  EXPECT_EQ(expected, fileLines());
  const std::vector<std::wstring> shown = {L"No available preset locations.", L"You must delete a preset.",
                                           L"narrow error"};
  EXPECT_EQ(shown, g_shown);
}

TEST_F(TraceLogTest, VendorZeroShowsNothingButStillWrites) {
  CDerivedSlout1 out(nullptr, path_.c_str(), 0, recordShown);
  EXPECT_EQ(0, out.errorWide(1, L"quiet"));
  EXPECT_TRUE(g_shown.empty());
  EXPECT_EQ(std::vector<std::string>{"quiet"}, fileLines());
}

TEST_F(TraceLogTest, LinesOfTwoThreadsNeverMix) {
  // No display function is given, so the threads share nothing but the output object and its file.
  CDerivedSlout1 out(nullptr, path_.c_str(), 18, nullptr);
  constexpr int kLines = 150;
  auto writer = [&](const wchar_t* text) {
    for (int i = 0; i < kLines; ++i) out.infoWide(1, text);
  };
  const std::wstring a(300, L'a'), b(300, L'b');
  // The threads hold bare pointers into a and b, so both must be joined before the strings go out
  // of scope.
  std::thread first(writer, a.c_str()), second(writer, b.c_str());
  first.join();
  second.join();
  const std::vector<std::string> lines = fileLines();
  // The writers ignore the status of their calls; a lost line shows up in this count of 300.
  ASSERT_EQ(2u * kLines, lines.size());
  for (const std::string& line : lines)
    EXPECT_TRUE(line == std::string(300, 'a') || line == std::string(300, 'b')) << line.substr(0, 40);
}

namespace {

// push takes a va_list, so a variadic wrapper is needed to call it with plain arguments.
void pushLine(TraceLineQueue& queue, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  queue.push(format, args);
  va_end(args);
}

}  // namespace

// The queue hands its lines over in order; lines that found it full are said once, by count, and
// the queue takes lines again once emptied.
TEST(TraceLineQueueTest, WritesQueuedLinesInOrderAndCountsWhatDidNotFit) {
  // Kept on the heap because the slots alone take 32 * 1024 wide characters, 64 KiB where wchar_t
  // has 16 bits.
  auto queue = std::make_unique<TraceLineQueue>();
  RecordingSink logger;
  // Pushes 35 lines into 32 slots, so the last three are dropped and the first 32 stay unchanged.
  for (int i = 0; i < TraceLineQueue::kLines + 3; ++i) pushLine(*queue, L"line %d", i);
  queue->writeTo(&logger);
  // The extra line is the report of the dropped ones, written after the queued lines.
  ASSERT_EQ(static_cast<size_t>(TraceLineQueue::kLines) + 1, logger.lines.size());
  for (int i = 0; i < TraceLineQueue::kLines; ++i) EXPECT_EQ(L"line " + std::to_wstring(i), logger.lines[i]);
  EXPECT_EQ(L"trace: 3 lines of the playback thread were dropped (the queue was full)", logger.lines.back());

  logger.lines.clear();
  // The report resets the count, so emptying the queue again writes nothing.
  queue->writeTo(&logger);
  EXPECT_TRUE(logger.lines.empty());
  // The 33rd accepted line goes into slot 32 % 32 = 0, so this also covers the reuse of a slot.
  pushLine(*queue, L"after %ls", L"emptying");
  queue->writeTo(&logger);
  EXPECT_EQ(std::vector<std::wstring>{L"after emptying"}, logger.lines);
}

// A line longer than a slot is cut, never written past the slot.
TEST(TraceLineQueueTest, ALongLineIsCutToItsSlot) {
  auto queue = std::make_unique<TraceLineQueue>();
  RecordingSink logger;
  const std::wstring longText(3 * TraceLineQueue::kLineUnits, L'x');
  pushLine(*queue, L"%ls", longText.c_str());
  queue->writeTo(&logger);
  ASSERT_EQ(1u, logger.lines.size());
  // Strictly less, since the terminator needs one unit of the slot.
  EXPECT_LT(logger.lines[0].size(), static_cast<size_t>(TraceLineQueue::kLineUnits));
}
