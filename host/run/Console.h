// What a run shows while it goes on. On a terminal, one progress line at the foot that rewrites itself in
// place and is never blank, with the lines that must be seen during the run (warnings, the plug-in's lines
// when asked for) written above it; anywhere else only those lines, plain, with no carriage return to
// garble a file or a pipe.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "model/Similarity.h"

class Console {
 public:
  using Clock = std::chrono::steady_clock;
  // Redrawing more often than this shows nothing a person could read and costs the run its time.
  static constexpr Clock::duration kRedrawEvery = std::chrono::milliseconds(100);

  // out: where the progress and the messages go; err: where the warnings go. live: out is a terminal to draw
  // the progress on; errOnSameTerminal: err shows on that terminal too, so that a warning is written over the
  // progress line rather than after it.
  Console(std::FILE* out, std::FILE* err, bool live, bool errOnSameTerminal,
          std::function<Clock::time_point()> now = Clock::now);
  // On standard output and standard error, live when wanted and standard output is a terminal.
  static Console standard(bool wanted);
  // Ends a progress line that is still open, so that what follows (an error) starts a line of its own.
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // The progress as of now. Drawn at once when nothing has been drawn yet or for kRedrawEvery, or when final
  // (the last step); otherwise kept for the next drawing.
  void progress(std::string text, bool final = false);
  // A line for out, above the progress line, which is redrawn below it at once.
  void message(std::string_view line);
  // A line for err, likewise.
  void warning(std::string_view line);
  // Leaves the latest progress on its line and ends the line, before the summary; messages after it are
  // plain lines.
  void finish();

 private:
  void draw();
  void above(std::FILE* to, std::string_view line);
  // Above the progress line where it is drawn on the same terminal, else a plain line.
  void lineTo(std::FILE* to, bool overProgress, std::string_view line);

  std::FILE* out_;
  std::FILE* err_;
  bool live_;
  bool errOnSameTerminal_;
  std::function<Clock::time_point()> now_;
  std::string text_;      // the latest progress
  bool drawn_ = false;    // the line at the foot shows a progress text
  bool current_ = false;  // and it is text_
  Clock::time_point lastDrawn_{};
};

// The progress of a run after a step at the plug-in's time `time`, as the console shows it: in seconds and
// in degrees about +z of the case's frame.
std::string stepProgress(long step, long steps, double time, const Similarity& map = {});

// What the plug-in writes on standard output during a run. All of it goes, byte for byte, into a file in the
// run's output folder, where thousands of report lines are no trouble; onto the console too only when
// asked, line by line as messages above the progress.
class PluginLog {
 public:
  // Creates the file; throws std::runtime_error naming it when it cannot be. echo: the console to show the
  // lines on too, or none.
  PluginLog(std::filesystem::path path, Console* echo);
  // Writes what is left, as far as it can: a run that ends in an error keeps the plug-in's last words.
  ~PluginLog();
  PluginLog(const PluginLog&) = delete;
  PluginLog& operator=(const PluginLog&) = delete;

  // Takes bytes as the plug-in wrote them; nothing is written until flush, so this never fails.
  void add(std::string_view bytes);
  // Writes what was added since the last flush to the file and the complete lines of it to the console.
  // Throws std::runtime_error naming the file when it cannot be written.
  void flush();
  // Flushes, shows a last line the plug-in left without its end, and closes the file; throws as flush.
  void close();

  const std::filesystem::path& path() const { return path_; }

 private:
  void write(std::string_view bytes);

  std::filesystem::path path_;
  Console* echo_;
  int fd_ = -1;
  std::string pending_;  // added, not yet written
  std::string partial_;  // written to the file, not yet shown: a line without its end so far
};
